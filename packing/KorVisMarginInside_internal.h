#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include "charts/KorVisChart.h"
#include "charts/KorVisChartCollection.h"
#include "platform/system/KorResult.h"

// The shelf packer places charts without turning them in a square of side S
// measured from (0, 0) and keeps half its spacing s around each chart, so its
// own coordinates carry that margin past 1. Callers that want every
// coordinate in [0, 1] write (local + offset + s / 2) / (S + s) instead.
// Header only: the module compiles it, and so does the tool, which sees no
// more of the module than its exported classes.

namespace korvis_packing {

// The packing square's side, in the charts' units, from what the packer
// interface gives (efficiency = total area / side²); 0 while the efficiency
// is not positive.
inline double SideFromEfficiency(float totalArea, float efficiency) {
  return efficiency > 0.0f ? std::sqrt(double(totalArea) / double(efficiency)) : 0.0;
}

// Hands every chart of `collection` its coordinates with the margin inside,
// each formed in double and rounded once. `*side` comes in as the side from
// the efficiency and leaves as the side of the unit square written, S + s,
// S being widened to the farthest chart corner. E_UNEXPECTED (nothing
// written, `*side` unchanged) without a positive side or at a null chart;
// E_UNEXPECTED at a chart without vertices, a failing GetUV's result, E_FAIL
// for a local coordinate that is not finite, or a chart's failing
// SetTextureCoordinates result, each ending the writing with the earlier
// charts written.
inline HRESULT WriteWithMarginInside(const KorVisChartCollection& collection, float spacing, double* side) {
  if (!(*side > 0.0)) return E_UNEXPECTED;
  const int n = collection.Size();
  // The side from the efficiency carries the float rounding of both; no chart
  // may reach past the square it is divided by.
  double square = *side;
  for (int i = 0; i < n; ++i) {
    KorVisChart* chart = collection[i];
    if (chart == nullptr) return E_UNEXPECTED;
    float x = 0.0f, y = 0.0f;
    chart->GetOffset(&x, &y);
    square = std::max({square, double(x) + chart->GetWidth(), double(y) + chart->GetHeight()});
  }
  const double half = 0.5 * double(spacing);
  *side = square + double(spacing);
  for (int i = 0; i < n; ++i) {
    KorVisChart& chart = *collection[i];
    const int count = chart.GetVertexCount();
    if (count <= 0) return E_UNEXPECTED;
    float x = 0.0f, y = 0.0f;
    chart.GetOffset(&x, &y);
    // Zeroed: the third float of every vertex stays 0.
    std::unique_ptr<float[]> coords(new float[3 * static_cast<std::size_t>(count)]());
    for (int j = 0; j < count; ++j) {
      double u = 0.0, v = 0.0;
      const HRESULT result = chart.GetUV(j, &u, &v);
      if (result < 0) return result;
      if (!std::isfinite(u) || !std::isfinite(v)) return E_FAIL;
      // Local coordinates lie in [0, width] x [0, height]; the clamp only
      // catches the last bit of a value at the square's edge. The shelf
      // packer never turns a chart, so the orientation is kept.
      coords[3 * static_cast<std::size_t>(j)] = static_cast<float>(std::clamp((u + x + half) / *side, 0.0, 1.0));
      coords[3 * static_cast<std::size_t>(j) + 1] = static_cast<float>(std::clamp((v + y + half) / *side, 0.0, 1.0));
    }
    const HRESULT result = chart.SetTextureCoordinates(coords.get());
    if (result < 0) return result;
  }
  return S_OK;
}

}  // namespace korvis_packing
