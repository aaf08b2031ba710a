#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "charts/KorVisChart.h"
#include "charts/KorVisChartCollection.h"
#include "fuzz/KorFuzzCheck.h"
#include "fuzz/KorFuzzInput.h"
#include "fuzz/KorFuzzTargets.h"
#include "packing/KorVisBBoxChartPacker.h"
#include "packing/KorVisMaxRectsChartPacker.h"

namespace {

constexpr const char* kTarget = "packer";

// The unwrapper's bisection over the square ratio in [1, 3] at its usual
// tolerance of 0.01 takes this many steps.
constexpr int kBisectionSteps = 8;

// Lengths past this are left out of the checks that assume the sums of a
// packing stay finite.
constexpr float kSaneLength = 1e15f;

// What the harness knows of one chart, kept apart from the chart itself,
// which the collection owns and deletes.
struct ChartRecord {
  float width = 0.0f;
  float height = 0.0f;
  float area = 0.0f;
  std::vector<std::pair<double, double>> local;
  bool refusesNegative = false;
  int failingUV = -1;
  HRESULT textureResult = S_OK;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  int writes = 0;
  std::vector<float> coordinates;  // the last array handed over
};

// A chart of any size, with any local coordinates, that reports what the
// packer does to it.
class FuzzChart : public KorVisChart {
 public:
  explicit FuzzChart(ChartRecord& record) : record_(record) {}

  float GetWidth() override { return record_.width; }
  float GetHeight() override { return record_.height; }
  float GetArea() override { return record_.area; }
  int GetVertexCount() override { return static_cast<int>(record_.local.size()); }
  HRESULT GetUV(int index, double* u, double* v) override {
    if (index == record_.failingUV) return E_FAIL;
    if (index < 0 || static_cast<std::size_t>(index) >= record_.local.size()) return E_INVALIDARG;
    *u = record_.local[static_cast<std::size_t>(index)].first;
    *v = record_.local[static_cast<std::size_t>(index)].second;
    return S_OK;
  }
  HRESULT SetOffset(float u, float v) override {
    if (record_.refusesNegative && (0.0f > u || 0.0f > v)) return E_INVALIDARG;
    record_.offsetX = u;
    record_.offsetY = v;
    return S_OK;
  }
  HRESULT GetOffset(float* u, float* v) override {
    *u = record_.offsetX;
    *v = record_.offsetY;
    return S_OK;
  }
  HRESULT SetTextureCoordinates(const float* coords) override {
    ++record_.writes;
    record_.coordinates.assign(coords, coords + 3 * record_.local.size());
    return record_.textureResult;
  }

 private:
  ChartRecord& record_;
};

ChartRecord ReadChart(KorFuzzInput& input) {
  ChartRecord chart;
  const std::uint8_t flags = input.Byte();
  chart.width = input.Length();
  chart.height = input.Length();
  // Mostly the portrait orientation every real chart has.
  if ((flags & 1) == 0 && chart.width > chart.height) std::swap(chart.width, chart.height);
  chart.area = (flags & 2) == 0 ? chart.width * chart.height : input.Length();
  const unsigned vertices = input.Below(6);
  for (unsigned k = 0; k < vertices; ++k) {
    if ((flags & 4) == 0) {
      // Inside the rectangle, as the chart contract has it.
      const double fx = input.Below(5) / 4.0;
      const double fy = input.Below(5) / 4.0;
      chart.local.emplace_back(fx * chart.width, fy * chart.height);
    } else {
      const double x = input.Coordinate();
      chart.local.emplace_back(x, input.Coordinate());
    }
  }
  chart.refusesNegative = (flags & 8) != 0;
  if ((flags & 16) != 0) chart.failingUV = static_cast<int>(input.Below(6));
  if ((flags & 32) != 0) chart.textureResult = (flags & 64) != 0 ? E_FAIL : S_FALSE;
  return chart;
}

bool Finite(float value) { return std::isfinite(value); }

// Sizes and local coordinates as the chart contract wants them: finite, not
// negative, 0 <= width <= height, local points inside the rectangle, and
// nothing at all for an empty chart.
bool MeetsContract(const ChartRecord& chart) {
  if (!Finite(chart.width) || !Finite(chart.height) || !Finite(chart.area)) return false;
  if (chart.local.empty() && (chart.width != 0.0f || chart.height != 0.0f || chart.area != 0.0f)) return false;
  if (!(chart.width >= 0.0f && chart.width <= chart.height && chart.height <= kSaneLength && chart.area >= 0.0f))
    return false;
  for (const auto& [x, y] : chart.local)
    if (!(x >= 0.0 && x <= chart.width && y >= 0.0 && y <= chart.height)) return false;
  return true;
}

std::string Chart(std::size_t i) { return "chart " + std::to_string(i); }

// After a successful Pack of charts that meet the contract: every placed
// rectangle lies in the first quadrant and no two overlap.
void CheckPlacement(const std::vector<ChartRecord>& charts) {
  float extent = 1.0f;
  for (const ChartRecord& c : charts)
    if (!c.local.empty()) extent = std::max({extent, c.offsetX + c.width, c.offsetY + c.height});
  const float slack = 1e-5f * extent;
  for (std::size_t i = 0; i < charts.size(); ++i) {
    const ChartRecord& a = charts[i];
    if (a.local.empty()) continue;
    KOR_FUZZ_EXPECT(a.offsetX >= 0.0f && a.offsetY >= 0.0f, kTarget,
                    Chart(i) + " placed at (" + std::to_string(a.offsetX) + ", " + std::to_string(a.offsetY) + ")");
    for (std::size_t j = i + 1; j < charts.size(); ++j) {
      const ChartRecord& b = charts[j];
      if (b.local.empty()) continue;
      const float dx = std::min(a.offsetX + a.width, b.offsetX + b.width) - std::max(a.offsetX, b.offsetX);
      const float dy = std::min(a.offsetY + a.height, b.offsetY + b.height) - std::max(a.offsetY, b.offsetY);
      KOR_FUZZ_EXPECT(!(dx > slack && dy > slack), kTarget, Chart(i) + " and " + Chart(j) + " overlap");
    }
  }
}

}  // namespace

int KorFuzzPacker(const std::uint8_t* data, std::size_t size) {
  KorFuzzInput input(data, size);
  const float spacing = input.Length();
  const unsigned count = input.Below(17);
  std::vector<ChartRecord> records;
  records.reserve(count);
  for (unsigned k = 0; k < count; ++k) records.push_back(ReadChart(input));
  // Read last, so that inputs from before the dense packer keep their meaning.
  const unsigned kind = input.Below(3);

  bool sane = Finite(spacing) && spacing >= 0.0f && spacing <= kSaneLength;
  // With every area its rectangle's, charts that do not overlap fill at most
  // the whole square.
  bool exactAreas = true;
  for (const ChartRecord& c : records) {
    sane = sane && MeetsContract(c);
    exactAreas = exactAreas && c.area == c.width * c.height;
  }

  if (std::getenv("KOR_FUZZ_DESCRIBE") != nullptr) {
    std::fprintf(stderr, "%s packer, spacing %g, %s\n", kind == 0 ? "shelf" : (kind == 1 ? "dense" : "dense upright"),
                 static_cast<double>(spacing), sane ? "charts meet the contract" : "charts break the contract");
    for (std::size_t i = 0; i < records.size(); ++i)
      std::fprintf(stderr, "chart %zu: %.9g x %.9g area %.9g, %zu vertices\n", i, static_cast<double>(records[i].width),
                   static_cast<double>(records[i].height), static_cast<double>(records[i].area),
                   records[i].local.size());
  }

  KorVisChartCollection collection;
  for (ChartRecord& record : records) collection.Append(new FuzzChart(record));
  sane = sane && Finite(collection.GetTotalArea()) && collection.GetTotalArea() > 0.0f;

  // The shelf packer, or the dense one with or without turning charts: a
  // turned chart's rectangle is not the one its sizes give, so the placement
  // is checked only where no chart turns. The dense packer clamps what it
  // writes to the square.
  std::unique_ptr<KorVisChartPacker> packerOwner;
  if (kind == 0) {
    packerOwner = std::make_unique<KorVisBBoxChartPacker>();
  } else {
    auto dense = std::make_unique<KorVisMaxRectsChartPacker>();
    dense->SetAllowRotation(kind == 1);
    packerOwner = std::move(dense);
  }
  KorVisChartPacker& packer = *packerOwner;
  const bool checkPlacement = kind != 1;
  const float coordinateLimit = kind == 0 ? 1.5f : 1.0f;
  KOR_FUZZ_EXPECT(packer.SetChartCollection(&collection) == S_OK, kTarget, "SetChartCollection failed");
  const HRESULT spacingResult = packer.SetSpacing(spacing);
  KOR_FUZZ_EXPECT(spacingResult == (0.0f > spacing ? E_INVALIDARG : S_OK), kTarget, "SetSpacing answered wrongly");
  const float usedSpacing = spacingResult == S_OK ? spacing : 0.0f;

  float left = 1.0f;
  float right = 3.0f;
  bool packed = true;
  for (int step = 0; step < kBisectionSteps && packed; ++step) {
    const float ratio = static_cast<float>(static_cast<double>(left + right) * 0.5);
    KOR_FUZZ_EXPECT(packer.SetSquareRatio(ratio) == S_OK && packer.GetSquareRatio() == ratio, kTarget,
                    "SetSquareRatio refused a ratio in (1, 3)");
    const HRESULT result = packer.Pack();
    KOR_FUZZ_EXPECT(result == S_OK || result == S_FALSE || result == E_FAIL, kTarget,
                    "Pack answered " + std::to_string(result));
    if (count == 0) KOR_FUZZ_EXPECT(result == E_FAIL, kTarget, "Pack of no charts did not fail");
    // With every area its rectangle's, a positive total means a chart of
    // positive extent, which both packers can always place.
    if (sane && exactAreas) KOR_FUZZ_EXPECT(result >= 0, kTarget, "Pack failed on charts that meet the contract");
    packed = result >= 0;
    if (!packed) break;
    const float efficiency = packer.GetPackingEfficiency();
    if (sane) {
      if (checkPlacement) CheckPlacement(records);
      KOR_FUZZ_EXPECT(efficiency >= 0.0f && (!exactAreas || efficiency <= 1.0001f), kTarget,
                      "efficiency " + std::to_string(efficiency) + " without overlap");
    }
    if (result == S_FALSE)
      left = ratio;
    else
      right = ratio;
  }

  for (ChartRecord& record : records) record.writes = 0;
  const HRESULT written = packer.SetGlobalTextureCoordinatesOnCharts();
  if (std::getenv("KOR_FUZZ_DESCRIBE") != nullptr) {
    std::fprintf(stderr, "spacing %g, write %d, efficiency %g\n", static_cast<double>(spacing),
                 static_cast<int>(written), static_cast<double>(packer.GetPackingEfficiency()));
    for (std::size_t i = 0; i < records.size(); ++i) {
      const ChartRecord& c = records[i];
      std::fprintf(stderr, "chart %zu: %g x %g area %g at (%g, %g):", i, static_cast<double>(c.width),
                   static_cast<double>(c.height), static_cast<double>(c.area), static_cast<double>(c.offsetX),
                   static_cast<double>(c.offsetY));
      for (std::size_t k = 0; k < c.local.size(); ++k)
        std::fprintf(stderr, " (%g, %g)->(%g, %g)", c.local[k].first, c.local[k].second,
                     k < c.coordinates.size() / 3 ? static_cast<double>(c.coordinates[3 * k]) : 0.0,
                     k < c.coordinates.size() / 3 ? static_cast<double>(c.coordinates[3 * k + 1]) : 0.0);
      std::fprintf(stderr, "\n");
    }
  }
  if (!packed || written < 0) return 0;

  // A write reported as success reached every chart and handed over only
  // finite coordinates, whatever the charts. With charts that meet the
  // contract, each with its rectangle's area, every coordinate is a point of
  // the square. The shelf packer clamps nothing: a chart touching the right
  // edge, or one of height 0 resting on the top row's shelf, passes 1 by half
  // the spacing over the side, and the side holds the first chart of
  // positive height with its spacing.
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ChartRecord& c = records[i];
    KOR_FUZZ_EXPECT(c.writes == 1, kTarget,
                    Chart(i) + " got " + std::to_string(c.writes) + " arrays from a successful write");
    KOR_FUZZ_EXPECT(c.failingUV < 0 || c.failingUV >= static_cast<int>(c.local.size()), kTarget,
                    Chart(i) + " failed GetUV but the write succeeded");
    KOR_FUZZ_EXPECT(c.textureResult >= 0, kTarget, Chart(i) + " refused its coordinates but the write succeeded");
    for (std::size_t k = 0; k < c.coordinates.size(); ++k)
      KOR_FUZZ_EXPECT(Finite(c.coordinates[k]), kTarget,
                      Chart(i) + " coordinate " + std::to_string(k) + " is not finite after a successful write");
    if (!sane || !exactAreas) continue;
    for (std::size_t k = 0; k < c.coordinates.size(); ++k) {
      const float value = c.coordinates[k];
      const float limit = k % 3 == 2 ? 0.0f : coordinateLimit;
      KOR_FUZZ_EXPECT(Finite(value) && value >= -1e-5f && value <= limit + 1e-5f, kTarget,
                      Chart(i) + " coordinate " + std::to_string(k) + " is " + std::to_string(value) + " (spacing " +
                          std::to_string(usedSpacing) + ")");
    }
  }
  return 0;
}
