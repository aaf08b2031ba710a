#pragma once

// The one chart stand-in of the tests and benchmarks: a chart with given
// size and vertices that records what a packer does to it (or, unrecorded,
// only where it was put), and a generator that hands a fixed set of such
// charts to the unwrapper.

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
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
  StandInChart(float width, float height) : StandInChart(width, height, Vertices{}, 4, true) {}
  StandInChart(float width, float height, Vertices vertices)
      : StandInChart(width, height, std::move(vertices), static_cast<int>(vertices.size()), true) {}
  ~StandInChart() override {
    if (!extras_) return;
    if (extras_->destroyed != nullptr) ++*extras_->destroyed;
    if (extras_->onDestroy) extras_->onDestroy();
  }
  StandInChart(const StandInChart&) = delete;
  StandInChart& operator=(const StandInChart&) = delete;

  // A chart with 0 vertices (width, height and area 0).
  static StandInChart* Empty() { return new StandInChart(0.0f, 0.0f, Vertices{}); }
  // A width x height rectangle that records no calls, for the large sets of
  // the benchmarks: it is as compact as a chart can be, so that the timings
  // are the packer's. It keeps its offset, its last coordinates and its
  // height reads all the same.
  static StandInChart* Unrecorded(float width, float height) {
    return new StandInChart(width, height, Vertices{}, 4, false);
  }

  StandInChart& WithArea(float area) {
    area_ = area;
    return *this;
  }
  // GetUV(index) answers `result` instead of the vertex.
  StandInChart& FailingUVAt(int index, HRESULT result) {
    More().failingUV = index;
    More().uvResult = result;
    return *this;
  }
  StandInChart& WithTextureResult(HRESULT result) {
    More().textureResult = result;
    return *this;
  }
  // Negative offsets refused with E_INVALIDARG, as the face chart does.
  StandInChart& RefusingNegativeOffsets() {
    More().refuseNegative = true;
    return *this;
  }
  // Adds one to `*counter` when the chart is destroyed.
  StandInChart& CountingDestructionIn(int* counter) {
    More().destroyed = counter;
    return *this;
  }
  // Calls `hook` when the chart is destroyed.
  StandInChart& OnDestroy(std::function<void()> hook) {
    More().onDestroy = std::move(hook);
    return *this;
  }

  // Null for an unrecorded chart.
  std::shared_ptr<ChartLog> Log() const { return extras_ ? extras_->log : nullptr; }
  float OffsetX() const { return offsetX_; }
  float OffsetY() const { return offsetY_; }
  // Counted on recorded charts only.
  int HeightReads() const { return extras_ ? extras_->heightReads : 0; }
  // The coordinates last written (u, v, 0 per vertex); zeros before that.
  std::vector<float> Coordinates() const {
    if (extras_ && !extras_->manyCoordinates.empty()) return extras_->manyCoordinates;
    return std::vector<float>(fewCoordinates_.begin(), fewCoordinates_.begin() + 3 * vertexCount_);
  }

  float GetWidth() override {
    Record("GetWidth");
    return width_;
  }
  float GetHeight() override {
    if (extras_) {
      Record("GetHeight");
      ++extras_->heightReads;
    }
    return height_;
  }
  float GetArea() override {
    Record("GetArea");
    return area_;
  }
  int GetVertexCount() override {
    Record("GetVertexCount");
    return vertexCount_;
  }
  HRESULT GetUV(int index, double* u, double* v) override {
    if (extras_) {
      Record("GetUV");
      if (index == extras_->failingUV) return extras_->uvResult;
      if (!extras_->vertices.empty()) {
        if (index < 0 || index >= vertexCount_) return E_INVALIDARG;
        *u = extras_->vertices[static_cast<std::size_t>(index)].first;
        *v = extras_->vertices[static_cast<std::size_t>(index)].second;
        return S_OK;
      }
    }
    if (index < 0 || index >= vertexCount_) return E_INVALIDARG;
    *u = (index == 1 || index == 2) ? width_ : 0.0f;
    *v = index >= 2 ? height_ : 0.0f;
    return S_OK;
  }
  HRESULT SetOffset(float u, float v) override {
    Record("SetOffset");
    if (extras_ && extras_->refuseNegative && (u < 0.0f || v < 0.0f)) return E_INVALIDARG;
    offsetX_ = u;
    offsetY_ = v;
    if (extras_ && extras_->log) extras_->log->offsets.emplace_back(u, v);
    return S_OK;
  }
  HRESULT GetOffset(float* u, float* v) override {
    Record("GetOffset");
    *u = offsetX_;
    *v = offsetY_;
    return S_OK;
  }
  HRESULT SetTextureCoordinates(const float* coords) override {
    if (!extras_) {
      std::copy(coords, coords + fewCoordinates_.size(), fewCoordinates_.begin());
      return S_OK;
    }
    Record("SetTextureCoordinates");
    const float* end = coords + 3 * vertexCount_;
    if (!extras_->manyCoordinates.empty())
      std::copy(coords, end, extras_->manyCoordinates.begin());
    else
      std::copy(coords, end, fewCoordinates_.begin());
    if (extras_->log) extras_->log->coordinates.emplace_back(coords, end);
    return extras_->textureResult;
  }

 private:
  static constexpr std::size_t kInlineVertices = 4;

  // What only some charts use, held apart so that the unrecorded rectangles
  // stay small.
  struct Extras {
    std::shared_ptr<ChartLog> log;       // null: no calls recorded
    Vertices vertices;                   // empty: the four corners
    std::vector<float> manyCoordinates;  // with more vertices than fit inline
    int failingUV = -1;
    HRESULT uvResult = S_OK;
    HRESULT textureResult = S_OK;
    bool refuseNegative = false;
    int heightReads = 0;
    int* destroyed = nullptr;
    std::function<void()> onDestroy;
  };

  // No vertices given with a count of 4: the corners.
  StandInChart(float width, float height, Vertices vertices, int vertexCount, bool recorded)
      : width_(width), height_(height), area_(width * height), vertexCount_(vertexCount) {
    if (!vertices.empty()) More().vertices = std::move(vertices);
    if (recorded) More().log = std::make_shared<ChartLog>();
    if (vertexCount_ > static_cast<int>(kInlineVertices)) More().manyCoordinates.assign(3 * vertexCount_, 0.0f);
  }

  Extras& More() {
    if (!extras_) extras_ = std::make_unique<Extras>();
    return *extras_;
  }
  void Record(const char* call) {
    if (extras_ && extras_->log) extras_->log->calls.emplace_back(call);
  }

  float width_;
  float height_;
  float area_;
  int vertexCount_;
  float offsetX_ = 0.0f;
  float offsetY_ = 0.0f;
  std::array<float, 3 * kInlineVertices> fewCoordinates_{};
  std::unique_ptr<Extras> extras_;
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
