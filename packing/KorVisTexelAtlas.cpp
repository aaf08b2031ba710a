#include "packing/KorVisTexelAtlas.h"

#include <algorithm>
#include <cstddef>

#include "packing/KorVisBitRows_internal.h"

void KorVisTexelAtlas::Reset(int size, bool underOverhangs) {
  size_ = size;
  underOverhangs_ = underOverhangs;
  words_ = (size + 63) / 64;
  bits_.assign(static_cast<std::size_t>(words_) * static_cast<std::size_t>(size), 0);
  skyline_.assign(static_cast<std::size_t>(size), 0);
  pockets_.clear();
}

bool KorVisTexelAtlas::Taken(int x, int y) const { return (Row(y)[x >> 6] >> (x & 63)) & 1; }

int KorVisTexelAtlas::NextFree(int y, int from, int last, int length) const {
  const std::uint64_t* row = Row(y);
  int start = from;
  while (start <= last && start + length <= size_) {
    const int taken = korvis_bits::NextSetBit(row, start + length, start);
    if (taken == start + length) return start;
    start = korvis_bits::NextClearBit(row, size_, taken + 1);
  }
  return -1;
}

// Each run in turn moves x to the first place where it fits; the place is
// found once every run fits at the same x.
int KorVisTexelAtlas::FindX(const std::vector<KorVisChartRaster::Run>& runs, int y, int xLow, int xHigh) const {
  if (xLow > xHigh) return -1;
  const std::size_t n = runs.size();
  int x = xLow;
  std::size_t fitting = 0;
  for (std::size_t k = 0; fitting < n; k = (k + 1 == n ? 0 : k + 1)) {
    const KorVisChartRaster::Run& run = runs[k];
    const int start = NextFree(y + run.row, x + run.start, xHigh + run.start, run.length);
    if (start < 0) return -1;
    const int next = start - run.start;
    if (next != x) {
      x = next;
      fitting = 1;
    } else {
      ++fitting;
    }
  }
  return x;
}

void KorVisTexelAtlas::FindSpot(const KorVisChartRaster& raster, int xLow, int xHigh, int yLow, int yHigh,
                                bool byMiddle, Spot* best) const {
  if (xLow > xHigh || yLow > yHigh) return;
  FindOnSkyline(raster, xLow, xHigh, yLow, yHigh, byMiddle, best);
  FindInPockets(raster, xLow, xHigh, yLow, yHigh, byMiddle, best);
}

// At x the raster rests on the skyline at y(x) = max over its dilated
// columns c of skyline[x + c] - bottom[c]. That is at least the window's
// highest skyline less the highest bottom, which passes over most x at once.
void KorVisTexelAtlas::FindOnSkyline(const KorVisChartRaster& raster, int xLow, int xHigh, int yLow, int yHigh,
                                     bool byMiddle, Spot* best) const {
  const int columns = raster.Width() + 2 * raster.Padding();
  const int tall0 = raster.Height() + 2 * raster.Padding();
  const int tall = byMiddle ? tall0 / 2 : tall0;
  const int slack = raster.HighestDilatedBottom();
  // The lowest y that could still beat *best.
  const auto boundOf = [&]() { return best->Found() ? std::min(yHigh, best->top - tall) : yHigh; };
  // Sliding maximum of the skyline over windows [x, x + columns).
  windowMax_.assign(static_cast<std::size_t>(xHigh - xLow + 1), 0);
  deque_.clear();
  std::size_t head = 0;
  for (int c = xLow; c < xHigh + columns; ++c) {
    while (deque_.size() > head &&
           skyline_[static_cast<std::size_t>(deque_.back())] <= skyline_[static_cast<std::size_t>(c)])
      deque_.pop_back();
    deque_.push_back(c);
    const int x = c - columns + 1;
    if (x < xLow) continue;
    while (deque_[head] < x) ++head;
    windowMax_[static_cast<std::size_t>(x - xLow)] = skyline_[static_cast<std::size_t>(deque_[head])];
  }
  const auto restingY = [&](int x, int bound) {
    int y = yLow;
    for (const int c : raster.RestingColumns()) {
      y = std::max(y, skyline_[static_cast<std::size_t>(x + c)] - raster.DilatedBottom(c));
      if (y > bound) break;
    }
    return y;
  };
  // The lowest window first: its resting height bounds the rest well.
  const int lowest =
      xLow + static_cast<int>(std::min_element(windowMax_.begin(), windowMax_.end()) - windowMax_.begin());
  const auto waste = [&](int x, int y) {
    long long shut = 0;
    for (int c = 0; c < columns; ++c) {
      const int bottom = raster.DilatedBottom(c);
      if (bottom >= 0) shut += y + bottom - skyline_[static_cast<std::size_t>(x + c)];
    }
    return shut;
  };
  const auto consider = [&](int x, int y) {
    if (y > boundOf()) return;
    // Only a place as high and as far left as the best needs its waste.
    if (best->Found() && y + tall == best->top && x > best->x) return;
    const long long shut = waste(x, y);
    if (best->Below(x, y + tall, shut)) *best = Spot{x, y, y + tall, shut};
  };
  consider(lowest, restingY(lowest, boundOf()));
  for (int x = xLow; x <= xHigh; ++x) {
    const int bound = boundOf();
    if (windowMax_[static_cast<std::size_t>(x - xLow)] - slack > bound) continue;
    consider(x, restingY(x, bound));
  }
}

void KorVisTexelAtlas::FindInPockets(const KorVisChartRaster& raster, int xLow, int xHigh, int yLow, int yHigh,
                                     bool byMiddle, Spot* best) const {
  const int wide = raster.Width() + 2 * raster.Padding();
  const int tall0 = raster.Height() + 2 * raster.Padding();
  const int tall = byMiddle ? tall0 / 2 : tall0;
  const int widest = raster.Runs().front().length;
  for (const Pocket& pocket : pockets_) {
    const int bound = best->Found() ? std::min(yHigh, best->top - tall) : yHigh;
    if (pocket.y0 > bound) break;
    if (pocket.longestRun < widest || pocket.x1 - pocket.x0 < wide || pocket.y1 - pocket.y0 < tall0) continue;
    const int top = std::min(bound, pocket.y1 - tall0);
    const int left = std::max(xLow, pocket.x0);
    const int right = std::min(xHigh, pocket.x1 - wide);
    for (int y = std::max(yLow, pocket.y0); y <= top; ++y) {
      y = NextRowsThatHold(pocket, raster, y, top);
      if (y < 0) break;
      // A place in a pocket shuts nothing in.
      const bool tie = best->Found() && y + tall == best->top;
      const int x = FindX(raster.Runs(), y, left, tie ? std::min(right, best->x) : right);
      if (x < 0) continue;
      if (best->Below(x, y + tall, 0)) *best = Spot{x, y, y + tall, 0};
      break;
    }
  }
}

int KorVisTexelAtlas::LongestRunWithin(int y, int x0, int x1) const {
  const std::uint64_t* row = Row(y);
  int longest = 0;
  int position = x0;
  while (position < x1) {
    const int taken = std::min(x1, korvis_bits::NextSetBit(row, size_, position));
    longest = std::max(longest, taken - position);
    if (taken >= x1) break;
    position = korvis_bits::NextClearBit(row, size_, taken + 1);
  }
  return longest;
}

void KorVisTexelAtlas::MeasurePocket(Pocket& pocket, int y0, int y1) const {
  pocket.rowRuns.resize(static_cast<std::size_t>(pocket.y1 - pocket.y0));
  for (int y = std::max(y0, pocket.y0); y < std::min(y1, pocket.y1); ++y)
    pocket.rowRuns[static_cast<std::size_t>(y - pocket.y0)] = LongestRunWithin(y, pocket.x0, pocket.x1);
  pocket.longestRun = *std::max_element(pocket.rowRuns.begin(), pocket.rowRuns.end());
}

int KorVisTexelAtlas::NextRowsThatHold(const Pocket& pocket, const KorVisChartRaster& raster, int y, int last) {
  const int tall = raster.Height() + 2 * raster.Padding();
  const int narrowest = raster.NarrowestDilatedRow();
  while (y <= last) {
    const int* runs = &pocket.rowRuns[static_cast<std::size_t>(y - pocket.y0)];
    int r = 0;
    while (r < tall && runs[r] >= raster.DilatedWidest(r)) ++r;
    if (r == tall) return y;
    // A row that holds no row of the raster bars every place over it.
    y = runs[r] < narrowest ? y + r + 1 : y + 1;
  }
  return -1;
}

// Pockets the new texels reach shrink, and go once no chart could fit them;
// the new chart's own rectangle becomes one if it has room inside.
void KorVisTexelAtlas::UpdatePockets(int x0, int y0, int x1, int y1, int padding, int floor) {
  const int smallest = 2 * padding + 1;
  std::size_t kept = 0;
  for (std::size_t k = 0; k < pockets_.size(); ++k) {
    Pocket& pocket = pockets_[k];
    if (pocket.x0 < x1 && x0 < pocket.x1 && pocket.y0 < y1 && y0 < pocket.y1) MeasurePocket(pocket, y0, y1);
    if (pocket.longestRun >= smallest) {
      if (kept != k) pockets_[kept] = std::move(pocket);
      ++kept;
    }
  }
  pockets_.resize(kept);
  if ((x1 - x0) < smallest || (y1 - y0) < smallest) return;
  Pocket own{x0, floor, x1, y1, 0, {}};
  MeasurePocket(own, floor, y1);
  if (own.longestRun < smallest) return;
  // Kept lowest first, so that the search can stop early.
  const auto at = std::upper_bound(pockets_.begin(), pockets_.end(), own,
                                   [](const Pocket& a, const Pocket& b) { return a.y0 < b.y0; });
  pockets_.insert(at, std::move(own));
}

void KorVisTexelAtlas::Place(const KorVisChartRaster& raster, int x, int y) {
  const int ux = x + raster.Padding();
  const int uy = y + raster.Padding();
  const int shift = ux & 63;
  for (int r = 0; r < raster.Height(); ++r) {
    const std::uint64_t* source = raster.Row(r);
    std::uint64_t* target = &bits_[static_cast<std::size_t>(uy + r) * words_ + static_cast<std::size_t>(ux >> 6)];
    const int last = ((ux + raster.Width() - 1) >> 6) - (ux >> 6);
    for (int k = 0; k <= last; ++k) {
      std::uint64_t word = 0;
      if (k < raster.Words()) word = source[k] << shift;
      if (shift != 0 && k > 0) word |= source[k - 1] >> (64 - shift);
      target[k] |= word;
    }
  }
  // Free texels that the chart shuts in under itself on the skyline, as
  // tall as the smallest dilated raster at least, belong to its room as
  // well: a pocket under an overhang, which may reach over other charts.
  int floor = uy;
  const int smallest = 2 * raster.Padding() + 1;
  for (int u = 0; u < raster.Width() && underOverhangs_; ++u) {
    const int sky = skyline_[static_cast<std::size_t>(ux + u)];
    const int bottom = raster.DilatedBottom(u + raster.Padding());
    if (bottom >= 0 && uy + bottom - sky >= smallest) floor = std::min(floor, sky);
  }
  for (int u = 0; u < raster.Width(); ++u) {
    const int top = raster.ColumnTop(u);
    if (top > 0)
      skyline_[static_cast<std::size_t>(ux + u)] = std::max(skyline_[static_cast<std::size_t>(ux + u)], uy + top);
  }
  UpdatePockets(ux, uy, ux + raster.Width(), uy + raster.Height(), raster.Padding(), floor);
}
