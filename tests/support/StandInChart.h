#pragma once

// A chart with given size and vertices that records what a packer does to it,
// and a generator that hands a fixed set of such charts to the unwrapper.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "charts/KorVisChart.h"
#include "charts/KorVisChartCollection.h"
#include "platform/system/KorResult.h"
#include "unwrap/KorVisChartGenerator.h"

namespace korvis_test {

// What happened to a stand-in chart. Shared, so that it outlives the chart
// when a collection deletes it.
struct ChartLog {
  std::vector<std::string> calls;                // operation names, in order
  std::vector<std::pair<float, float>> offsets;  // every SetOffset accepted
  std::vector<std::vector<float>> coordinates;   // every SetTextureCoordinates array
};

// Local vertex positions: x, y pairs.
using Vertices = std::vector<std::pair<double, double>>;

// The four corners of a width x height rectangle.
inline Vertices Corners(float width, float height) {
  return {{0.0, 0.0}, {width, 0.0}, {width, height}, {0.0, height}};
}

class StandInChart : public KorVisChart {
 public:
  // Vertices default to the four corners; area defaults to width * height.
  StandInChart(float width, float height) : StandInChart(width, height, Corners(width, height)) {}
  StandInChart(float width, float height, Vertices vertices)
      : width_(width),
        height_(height),
        area_(width * height),
        vertices_(std::move(vertices)),
        log_(std::make_shared<ChartLog>()) {}

  // A chart with 0 vertices (width, height and area 0).
  static StandInChart* Empty() { return new StandInChart(0.0f, 0.0f, Vertices{}); }

  StandInChart& WithArea(float area) {
    area_ = area;
    return *this;
  }
  // GetUV(index) answers `result` instead of the vertex.
  StandInChart& FailingUVAt(int index, HRESULT result) {
    failingUV_ = index;
    uvResult_ = result;
    return *this;
  }
  StandInChart& WithTextureResult(HRESULT result) {
    textureResult_ = result;
    return *this;
  }
  // Negative offsets refused with E_INVALIDARG, as the face chart does.
  StandInChart& RefusingNegativeOffsets() {
    refuseNegative_ = true;
    return *this;
  }

  std::shared_ptr<ChartLog> Log() const { return log_; }
  float OffsetX() const { return offsetX_; }
  float OffsetY() const { return offsetY_; }

  float GetWidth() override {
    log_->calls.emplace_back("GetWidth");
    return width_;
  }
  float GetHeight() override {
    log_->calls.emplace_back("GetHeight");
    return height_;
  }
  float GetArea() override {
    log_->calls.emplace_back("GetArea");
    return area_;
  }
  int GetVertexCount() override {
    log_->calls.emplace_back("GetVertexCount");
    return static_cast<int>(vertices_.size());
  }
  HRESULT GetUV(int index, double* u, double* v) override {
    log_->calls.emplace_back("GetUV");
    if (index == failingUV_) return uvResult_;
    if (index < 0 || static_cast<std::size_t>(index) >= vertices_.size()) return E_INVALIDARG;
    *u = vertices_[static_cast<std::size_t>(index)].first;
    *v = vertices_[static_cast<std::size_t>(index)].second;
    return S_OK;
  }
  HRESULT SetOffset(float u, float v) override {
    log_->calls.emplace_back("SetOffset");
    if (refuseNegative_ && (u < 0.0f || v < 0.0f)) return E_INVALIDARG;
    offsetX_ = u;
    offsetY_ = v;
    log_->offsets.emplace_back(u, v);
    return S_OK;
  }
  HRESULT GetOffset(float* u, float* v) override {
    log_->calls.emplace_back("GetOffset");
    *u = offsetX_;
    *v = offsetY_;
    return S_OK;
  }
  HRESULT SetTextureCoordinates(const float* coords) override {
    log_->calls.emplace_back("SetTextureCoordinates");
    log_->coordinates.emplace_back(coords, coords + vertices_.size() * 3);
    return textureResult_;
  }

 private:
  float width_;
  float height_;
  float area_;
  Vertices vertices_;
  std::shared_ptr<ChartLog> log_;
  float offsetX_ = 0.0f;
  float offsetY_ = 0.0f;
  int failingUV_ = -1;
  HRESULT uvResult_ = S_OK;
  HRESULT textureResult_ = S_OK;
  bool refuseNegative_ = false;
};

// Width x height of one rectangle.
struct ChartSize {
  float width;
  float height;
};

// Appends one stand-in chart per size to `collection`; returns their logs in
// the order appended.
inline std::vector<std::shared_ptr<ChartLog>> AppendStandIns(KorVisChartCollection& collection,
                                                             const std::vector<ChartSize>& sizes) {
  std::vector<std::shared_ptr<ChartLog>> logs;
  for (const ChartSize& size : sizes) {
    auto* chart = new StandInChart(size.width, size.height);
    logs.push_back(chart->Log());
    collection.Append(chart);
  }
  return logs;
}

// A generator that appends a stand-in chart per size, whatever the reps, and
// keeps the charts' logs so that they can be read after the unwrap.
class StandInChartGenerator : public KorVisChartGenerator {
 public:
  explicit StandInChartGenerator(std::vector<ChartSize> sizes) : sizes_(std::move(sizes)) {}

  HRESULT GenerateCharts(const list<Kor3DRep>& /*reps*/, KorVisChartCollection* collection) override {
    logs_ = AppendStandIns(*collection, sizes_);
    return S_OK;
  }

  const std::vector<std::shared_ptr<ChartLog>>& Logs() const { return logs_; }

 private:
  std::vector<ChartSize> sizes_;
  std::vector<std::shared_ptr<ChartLog>> logs_;
};

}  // namespace korvis_test
