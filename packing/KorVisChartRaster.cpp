#include "packing/KorVisChartRaster.h"

#include <algorithm>
#include <cmath>

#include "packing/KorVisBitRows_internal.h"

namespace {

// The x range of the segment p-q inside the horizontal slab [y0, y1], merged
// into [*low, *high].
void ClipEdge(const double* p, const double* q, double y0, double y1, double* low, double* high) {
  if (p[1] == q[1]) {
    if (p[1] < y0 || p[1] > y1) return;
    *low = std::min({*low, p[0], q[0]});
    *high = std::max({*high, p[0], q[0]});
    return;
  }
  const double ta = (y0 - p[1]) / (q[1] - p[1]);
  const double tb = (y1 - p[1]) / (q[1] - p[1]);
  const double from = std::max(0.0, std::min(ta, tb));
  const double to = std::min(1.0, std::max(ta, tb));
  if (from > to) return;
  const double xa = p[0] + from * (q[0] - p[0]);
  const double xb = p[0] + to * (q[0] - p[0]);
  *low = std::min({*low, xa, xb});
  *high = std::max({*high, xa, xb});
}

}  // namespace

void KorVisChartRaster::Clear() {
  width_ = height_ = padding_ = words_ = 0;
  originX_ = originY_ = 0.0;
  bits_.clear();
  runs_.clear();
  columnTop_.clear();
  dilatedBottom_.clear();
  dilatedWidest_.clear();
  restingColumns_.clear();
  narrowestDilatedRow_ = 0;
  highestDilatedBottom_ = 0;
}

bool KorVisChartRaster::Build(const Shape& shape, double cos, double sin, double texel, int padding, int limit) {
  Clear();
  cos_ = cos;
  sin_ = sin;
  const bool rectangle = shape.triangles.empty();
  const double corners[8] = {0.0, 0.0, shape.width, 0.0, shape.width, shape.height, 0.0, shape.height};
  const double* xy = rectangle ? corners : shape.xy.data();
  const std::size_t count = rectangle ? 4 : shape.xy.size() / 2;
  if (count == 0 || !(texel > 0.0)) return false;

  // Turned points, then measured in texels from the raster's corner.
  std::vector<double> points(2 * count);
  double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
  for (std::size_t i = 0; i < count; ++i) {
    const double x = cos * xy[2 * i] - sin * xy[2 * i + 1];
    const double y = sin * xy[2 * i] + cos * xy[2 * i + 1];
    points[2 * i] = x;
    points[2 * i + 1] = y;
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
  }
  // The chart starts a little inside its first texels, so that touching
  // never reaches into the row or column before them.
  originX_ = minX - 2.0 * kTouch * texel;
  originY_ = minY - 2.0 * kTouch * texel;
  const double columns = std::floor((maxX - originX_) / texel + kTouch) + 1.0;
  const double rows = std::floor((maxY - originY_) / texel + kTouch) + 1.0;
  if (!(columns <= limit && rows <= limit)) {
    Clear();
    return false;
  }
  width_ = static_cast<int>(columns);
  height_ = static_cast<int>(rows);
  padding_ = padding;
  words_ = (width_ + 63) / 64;
  bits_.assign(static_cast<std::size_t>(words_) * static_cast<std::size_t>(height_), 0);
  for (std::size_t i = 0; i < count; ++i) {
    points[2 * i] = (points[2 * i] - originX_) / texel;
    points[2 * i + 1] = (points[2 * i + 1] - originY_) / texel;
  }

  static const int kRectangle[6] = {0, 1, 2, 0, 2, 3};
  const int* triangles = rectangle ? kRectangle : shape.triangles.data();
  const std::size_t corners3 = rectangle ? 6 : shape.triangles.size();
  for (std::size_t t = 0; t + 2 < corners3; t += 3)
    FillTriangle(&points[2 * static_cast<std::size_t>(triangles[t])],
                 &points[2 * static_cast<std::size_t>(triangles[t + 1])],
                 &points[2 * static_cast<std::size_t>(triangles[t + 2])]);
  CollectDilatedRuns();
  MeasureColumns();
  return true;
}

// Cell (i, j) of the base covers [x0 + i t, x0 + (i + 1) t) × [y0 + j t,
// ...); turned by (x, y) -> (-y, x) it is cell (H - 1 - j, i) of a raster
// whose corner is (-y0 - H t, x0).
bool KorVisChartRaster::BuildQuarterTurn(const KorVisChartRaster& base, double texel, int limit) {
  Clear();
  if (base.width_ == 0 || base.height_ > limit || base.width_ > limit) return false;
  cos_ = -base.sin_;
  sin_ = base.cos_;
  width_ = base.height_;
  height_ = base.width_;
  padding_ = base.padding_;
  words_ = (width_ + 63) / 64;
  originX_ = -base.originY_ - base.height_ * texel;
  originY_ = base.originX_;
  bits_.assign(static_cast<std::size_t>(words_) * static_cast<std::size_t>(height_), 0);
  for (int j = 0; j < base.height_; ++j) {
    const int column = base.height_ - 1 - j;
    korvis_bits::ForEachRun(base.Row(j), base.width_, [&](int begin, int end) {
      for (int i = begin; i < end; ++i)
        bits_[static_cast<std::size_t>(i) * words_ + static_cast<std::size_t>(column >> 6)] |= std::uint64_t{1}
                                                                                               << (column & 63);
    });
  }
  CollectDilatedRuns();
  MeasureColumns();
  return true;
}

bool KorVisChartRaster::SameTexels(const KorVisChartRaster& other) const {
  return width_ == other.width_ && height_ == other.height_ && padding_ == other.padding_ && bits_ == other.bits_;
}

void KorVisChartRaster::MeasureColumns() {
  std::vector<int> lowest(static_cast<std::size_t>(width_), height_);
  columnTop_.assign(static_cast<std::size_t>(width_), 0);
  for (int r = 0; r < height_; ++r)
    korvis_bits::ForEachRun(Row(r), width_, [&](int begin, int end) {
      for (int u = begin; u < end; ++u) {
        lowest[static_cast<std::size_t>(u)] = std::min(lowest[static_cast<std::size_t>(u)], r);
        columnTop_[static_cast<std::size_t>(u)] = r + 1;
      }
    });
  // Dilated column c gathers undilated columns c - 2p .. c; an undilated
  // row r reaches down to dilated row r.
  const int p = padding_;
  dilatedBottom_.assign(static_cast<std::size_t>(width_ + 2 * p), -1);
  restingColumns_.clear();
  highestDilatedBottom_ = 0;
  for (int c = 0; c < width_ + 2 * p; ++c) {
    int bottom = height_;
    for (int u = std::max(0, c - 2 * p); u <= std::min(width_ - 1, c); ++u)
      bottom = std::min(bottom, lowest[static_cast<std::size_t>(u)]);
    if (bottom == height_) {
      // A column without texels (between parts of a chart) bounds nothing.
      highestDilatedBottom_ = kNoBound;
      continue;
    }
    dilatedBottom_[static_cast<std::size_t>(c)] = bottom;
    highestDilatedBottom_ = std::max(highestDilatedBottom_, bottom);
    restingColumns_.push_back(c);
  }
  std::stable_sort(restingColumns_.begin(), restingColumns_.end(), [this](int a, int b) {
    return dilatedBottom_[static_cast<std::size_t>(a)] < dilatedBottom_[static_cast<std::size_t>(b)];
  });
}

// Every texel the closed triangle, grown by kTouch, meets: per row of
// texels, the x range of the triangle within the row's slab.
void KorVisChartRaster::FillTriangle(const double* a, const double* b, const double* c) {
  const double low = std::min({a[1], b[1], c[1]}) - kTouch;
  const double high = std::max({a[1], b[1], c[1]}) + kTouch;
  const int firstRow = std::max(0, static_cast<int>(std::floor(low)));
  const int lastRow = std::min(height_ - 1, static_cast<int>(std::floor(high)));
  for (int j = firstRow; j <= lastRow; ++j) {
    const double y0 = j - kTouch, y1 = j + 1 + kTouch;
    double xLow = HUGE_VAL, xHigh = -HUGE_VAL;
    ClipEdge(a, b, y0, y1, &xLow, &xHigh);
    ClipEdge(b, c, y0, y1, &xLow, &xHigh);
    ClipEdge(c, a, y0, y1, &xLow, &xHigh);
    if (!(xLow <= xHigh)) continue;
    const int from = std::max(0, static_cast<int>(std::floor(xLow - kTouch)));
    const int to = std::min(width_, static_cast<int>(std::floor(xHigh + kTouch)) + 1);
    korvis_bits::SetBits(&bits_[static_cast<std::size_t>(j) * words_], from, to);
  }
}

// Dilation by the padding: each row's runs widened by the padding on both
// sides, then each dilated row the union of the 2 × padding + 1 widened rows
// it reaches.
void KorVisChartRaster::CollectDilatedRuns() {
  const int p = padding_;
  const int wide = width_ + 2 * p;
  const int wideWords = (wide + 63) / 64;
  std::vector<std::uint64_t> widened(static_cast<std::size_t>(wideWords) * height_, 0);
  for (int r = 0; r < height_; ++r) {
    std::uint64_t* target = &widened[static_cast<std::size_t>(r) * wideWords];
    korvis_bits::ForEachRun(Row(r), width_,
                            [&](int begin, int end) { korvis_bits::SetBits(target, begin, end + 2 * p); });
  }
  std::vector<std::uint64_t> dilated(static_cast<std::size_t>(wideWords), 0);
  for (int j = 0; j < height_ + 2 * p; ++j) {
    std::fill(dilated.begin(), dilated.end(), 0);
    const int first = std::max(0, j - 2 * p), last = std::min(height_ - 1, j);
    for (int r = first; r <= last; ++r)
      for (int k = 0; k < wideWords; ++k) dilated[k] |= widened[static_cast<std::size_t>(r) * wideWords + k];
    int widest = 0;
    korvis_bits::ForEachRun(dilated.data(), wide, [&](int begin, int end) {
      runs_.push_back({j, begin, end - begin});
      widest = std::max(widest, end - begin);
    });
    dilatedWidest_.push_back(widest);
  }
  narrowestDilatedRow_ = dilatedWidest_.empty() ? 0 : *std::min_element(dilatedWidest_.begin(), dilatedWidest_.end());
  // The longest runs reject a place soonest.
  std::stable_sort(runs_.begin(), runs_.end(), [](const Run& x, const Run& y) { return x.length > y.length; });
}
