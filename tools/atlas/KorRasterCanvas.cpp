#include "tools/atlas/KorRasterCanvas.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kGrid = 8;  // samples per pixel along each axis
constexpr double kMostDashes = 1e6;

// ceil(value) held to [low, high]; NaN gives `low`.
long CeilWithin(double value, long low, long high) {
  if (!(value > static_cast<double>(low))) return low;
  if (!(value < static_cast<double>(high))) return high;
  return static_cast<long>(std::ceil(value));
}

// Where the line at height `y` enters and leaves a convex polygon of
// `count` corners (x, y each). An edge holds the heights from its upper end
// up to, not including, its lower end, so that shapes sharing an edge share
// no sample and leave none out.
bool Span(const double* corners, int count, double y, double& left, double& right) {
  int crossings = 0;
  for (int k = 0; k < count; ++k) {
    const double x0 = corners[2 * k], y0 = corners[2 * k + 1];
    const double x1 = corners[2 * ((k + 1) % count)], y1 = corners[2 * ((k + 1) % count) + 1];
    if (!((y0 <= y && y < y1) || (y1 <= y && y < y0))) continue;
    const double x = x0 + (y - y0) * (x1 - x0) / (y1 - y0);
    left = crossings == 0 ? x : std::min(left, x);
    right = crossings == 0 ? x : std::max(right, x);
    ++crossings;
  }
  return crossings >= 2;
}

// How many of a pixel's sample columns (or rows) lie in [from, to).
int SamplesWithin(long pixel, long from, long to) {
  return static_cast<int>(std::max(0L, std::min(to, kGrid * pixel + kGrid) - std::max(from, kGrid * pixel)));
}

}  // namespace

KorRasterCanvas::KorRasterCanvas(int size)
    : size_(size), pixels_(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 3) {}

void KorRasterCanvas::Clear(const Colour& colour) {
  for (std::size_t at = 0; at < pixels_.size(); at += 3)
    for (std::size_t c = 0; c < 3; ++c) pixels_[at + c] = Channel(colour[c]);
}

void KorRasterCanvas::FillRectangle(double x, double y, double width, double height, const Colour& colour) {
  const long grid = static_cast<long>(kGrid) * size_;
  const double x0 = std::min(x, x + width), x1 = std::max(x, x + width);
  const double y0 = std::min(y, y + height), y1 = std::max(y, y + height);
  // The samples in the rectangle, in sample units; a pixel's coverage is
  // its columns inside times its rows inside.
  const long fromColumn = CeilWithin(x0 * kGrid - 0.5, 0, grid), toColumn = CeilWithin(x1 * kGrid - 0.5, 0, grid);
  const long fromRow = CeilWithin(y0 * kGrid - 0.5, 0, grid), toRow = CeilWithin(y1 * kGrid - 0.5, 0, grid);
  if (fromColumn >= toColumn || fromRow >= toRow) return;
  for (long j = fromRow / kGrid; j <= (toRow - 1) / kGrid; ++j) {
    const int rows = SamplesWithin(j, fromRow, toRow);
    for (long i = fromColumn / kGrid; i <= (toColumn - 1) / kGrid; ++i)
      BlendPixel(static_cast<std::size_t>(j) * size_ + i, colour, rows * SamplesWithin(i, fromColumn, toColumn));
  }
}

void KorRasterCanvas::StrokeRectangle(double x, double y, double width, double height, const Colour& colour,
                                      double lineWidth, const std::vector<double>& dash) {
  const double corners[5][2] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}, {x, y}};
  const double lengths[4] = {std::abs(width), std::abs(height), std::abs(width), std::abs(height)};
  if (!std::isfinite(lengths[0]) || !std::isfinite(lengths[1])) return;
  double pattern = 0.0;
  for (double length : dash) pattern += std::max(0.0, length);
  // Far more dashes than any picture has pixels would only take time.
  if (2.0 * (lengths[0] + lengths[1]) > kMostDashes * pattern) pattern = 0.0;
  // The pieces of each side that are drawn, as distances along it; the
  // dashes run on round the corners.
  std::vector<std::pair<double, double>> pieces[4];
  std::size_t dashIndex = 0;
  double dashLeft = dash.empty() ? 0.0 : std::max(0.0, dash[0]);
  for (int side = 0; side < 4; ++side) {
    if (!(pattern > 0.0)) {
      pieces[side].push_back({0.0, lengths[side]});
      continue;
    }
    for (double at = 0.0; at < lengths[side];) {
      const double stop = std::min(at + dashLeft, lengths[side]);
      if (dashIndex % 2 == 0 && stop > at) pieces[side].push_back({at, stop});
      // A dash too short to move on from here counts as used up.
      dashLeft = stop > at ? dashLeft - (stop - at) : 0.0;
      at = stop;
      if (dashLeft <= 0.0) {
        dashIndex = (dashIndex + 1) % dash.size();
        dashLeft = std::max(0.0, dash[dashIndex]);
      }
    }
  }
  const double half = 0.5 * lineWidth;
  std::vector<Samples> samples;
  for (int side = 0; side < 4; ++side) {
    if (!(lengths[side] > 0.0)) continue;
    const int previous = (side + 3) % 4, next = (side + 1) % 4;
    const bool fromCorner = !pieces[previous].empty() && pieces[previous].back().second == lengths[previous];
    const bool toCorner = !pieces[next].empty() && pieces[next].front().first == 0.0;
    const double ux = (corners[side + 1][0] - corners[side][0]) / lengths[side];
    const double uy = (corners[side + 1][1] - corners[side][1]) / lengths[side];
    for (auto [from, to] : pieces[side]) {
      // A line that runs on round a corner has its mitre there: at a right
      // angle, each side reaching half the line width past the corner.
      if (from == 0.0 && fromCorner) from -= half;
      if (to == lengths[side] && toCorner) to += half;
      const double ax = corners[side][0] + ux * from, ay = corners[side][1] + uy * from;
      const double bx = corners[side][0] + ux * to, by = corners[side][1] + uy * to;
      const double nx = -uy * half, ny = ux * half;
      const double quad[8] = {ax + nx, ay + ny, bx + nx, by + ny, bx - nx, by - ny, ax - nx, ay - ny};
      SampleQuad(quad, samples);
    }
  }
  Blend(samples, colour);
}

void KorRasterCanvas::FillTriangles(const std::vector<double>& corners, const Colour& colour) {
  const unsigned char value[3] = {Channel(colour[0]), Channel(colour[1]), Channel(colour[2])};
  for (std::size_t t = 0; t + 6 <= corners.size(); t += 6) {
    const double* triangle = corners.data() + t;
    const double top = std::min({triangle[1], triangle[3], triangle[5]});
    const double bottom = std::max({triangle[1], triangle[3], triangle[5]});
    // Rows whose centre line crosses the triangle, then the pixels whose
    // centre lies in the span.
    for (long j = CeilWithin(top - 0.5, 0, size_), end = CeilWithin(bottom - 0.5, 0, size_); j < end; ++j) {
      double left = 0.0, right = 0.0;
      if (!Span(triangle, 3, static_cast<double>(j) + 0.5, left, right)) continue;
      const long from = CeilWithin(left - 0.5, 0, size_), to = CeilWithin(right - 0.5, 0, size_);
      for (long i = from; i < to; ++i)
        std::copy(value, value + 3, pixels_.begin() + 3 * (static_cast<std::ptrdiff_t>(j) * size_ + i));
    }
  }
}

void KorRasterCanvas::StrokeSegments(const std::vector<double>& ends, const Colour& colour, double lineWidth) {
  const double half = 0.5 * lineWidth;
  std::vector<Samples> samples;
  for (std::size_t s = 0; s + 4 <= ends.size(); s += 4) {
    const double ax = ends[s], ay = ends[s + 1], bx = ends[s + 2], by = ends[s + 3];
    const double length = std::hypot(bx - ax, by - ay);
    // A segment of no length has no direction to cut its ends square to.
    if (!(length > 0.0) || !std::isfinite(length)) continue;
    const double nx = -(by - ay) / length * half, ny = (bx - ax) / length * half;
    const double quad[8] = {ax + nx, ay + ny, bx + nx, by + ny, bx - nx, by - ny, ax - nx, ay - ny};
    SampleQuad(quad, samples);
  }
  Blend(samples, colour);
}

void KorRasterCanvas::SampleQuad(const double (&quad)[8], std::vector<Samples>& samples) const {
  const long grid = static_cast<long>(kGrid) * size_;
  const double top = std::min({quad[1], quad[3], quad[5], quad[7]});
  const double bottom = std::max({quad[1], quad[3], quad[5], quad[7]});
  for (long r = CeilWithin(top * kGrid - 0.5, 0, grid), end = CeilWithin(bottom * kGrid - 0.5, 0, grid); r < end; ++r) {
    double left = 0.0, right = 0.0;
    if (!Span(quad, 4, (static_cast<double>(r) + 0.5) / kGrid, left, right)) continue;
    const long from = CeilWithin(left * kGrid - 0.5, 0, grid), to = CeilWithin(right * kGrid - 0.5, 0, grid);
    const int shift = kGrid * static_cast<int>(r % kGrid);
    for (long column = from; column < to;) {
      const long pixel = column / kGrid;
      const long stop = std::min(to, kGrid * pixel + kGrid);
      const std::uint64_t row = (std::uint64_t{1} << (stop - kGrid * pixel)) - (std::uint64_t{1} << (column % kGrid));
      samples.push_back(
          {static_cast<std::size_t>(r / kGrid) * static_cast<std::size_t>(size_) + static_cast<std::size_t>(pixel),
           row << shift});
      column = stop;
    }
  }
}

void KorRasterCanvas::Blend(std::vector<Samples>& samples, const Colour& colour) {
  std::sort(samples.begin(), samples.end(), [](const Samples& a, const Samples& b) { return a.pixel < b.pixel; });
  for (std::size_t k = 0; k < samples.size();) {
    std::uint64_t bits = 0;
    const std::size_t pixel = samples[k].pixel;
    for (; k < samples.size() && samples[k].pixel == pixel; ++k) bits |= samples[k].bits;
    BlendPixel(pixel, colour, __builtin_popcountll(bits));
  }
}

void KorRasterCanvas::BlendPixel(std::size_t pixel, const Colour& colour, int coverage) {
  // A pixel wholly in or out is the blend's own result, without the sums.
  if (coverage <= 0) return;
  unsigned char* target = pixels_.data() + 3 * pixel;
  if (coverage >= kGrid * kGrid) {
    for (std::size_t c = 0; c < 3; ++c) target[c] = Channel(colour[c]);
    return;
  }
  const int alpha = (coverage * 255 + kGrid * kGrid / 2) / (kGrid * kGrid);
  for (std::size_t c = 0; c < 3; ++c)
    target[c] = static_cast<unsigned char>((Channel(colour[c]) * alpha + target[c] * (255 - alpha) + 127) / 255);
}
