#include "packing/KorVisChartWriting_internal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

namespace korvis_packing {

float PackingEfficiency(const KorVisChartCollection* collection, float side) {
  if (collection == nullptr || side == 0.0f) return 0.0f;
  return collection->GetTotalArea() / (side * side);
}

HRESULT WriteChartCoordinates(KorVisChart& chart, int count, const ChartPlacement& placement, double side,
                              bool clampToUnit) {
  std::unique_ptr<float[]> coords(new float[static_cast<std::size_t>(count) * 3]);
  double x = 0.0;
  double y = 0.0;
  for (int j = 0; j < count; ++j) {
    const HRESULT result = chart.GetUV(j, &x, &y);
    if (result < 0) return result;
    // A chart whose local coordinates are not finite (a degenerate
    // flattening) would hand its surface garbage: refuse it instead.
    if (!std::isfinite(x) || !std::isfinite(y)) return E_FAIL;
    // Summed at the scale of the whole square in float, the offset would
    // round a sliver's corners onto one another; in double it cannot.
    double u = (placement.cos * x - placement.sin * y + placement.x) / side;
    double v = (placement.sin * x + placement.cos * y + placement.y) / side;
    if (clampToUnit) {
      u = std::min(1.0, std::max(0.0, u));
      v = std::min(1.0, std::max(0.0, v));
    }
    float* vertex = coords.get() + static_cast<std::size_t>(j) * 3;
    vertex[0] = static_cast<float>(u);
    vertex[1] = static_cast<float>(v);
    vertex[2] = 0.0f;
    if (!std::isfinite(vertex[0]) || !std::isfinite(vertex[1])) return E_FAIL;
  }
  return chart.SetTextureCoordinates(coords.get());
}

}  // namespace korvis_packing
