#include "packing/KorVisMaxRectsBin.h"

#include <algorithm>
#include <limits>

namespace {

using Rect = KorVisMaxRectsBin::Rect;

bool Contains(const Rect& outer, const Rect& inner) {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

}  // namespace

KorVisMaxRectsBin::KorVisMaxRectsBin() = default;

KorVisMaxRectsBin::~KorVisMaxRectsBin() = default;

void KorVisMaxRectsBin::Reset(double side) {
  x0s.clear();
  y0s.clear();
  x1s.clear();
  y1s.clear();
  Append(0.0, 0.0, side, side);
}

void KorVisMaxRectsBin::Append(double x0, double y0, double x1, double y1) {
  x0s.push_back(x0);
  y0s.push_back(y0);
  x1s.push_back(x1);
  y1s.push_back(y1);
}

void KorVisMaxRectsBin::Remove(std::size_t index) {
  x0s[index] = x0s.back();
  y0s[index] = y0s.back();
  x1s[index] = x1s.back();
  y1s[index] = y1s.back();
  x0s.pop_back();
  y0s.pop_back();
  x1s.pop_back();
  y1s.pop_back();
}

std::size_t KorVisMaxRectsBin::FreeCount() const { return x0s.size(); }

KorVisMaxRectsBin::Rect KorVisMaxRectsBin::FreeRectangle(std::size_t index) const {
  return {x0s[index], y0s[index], x1s[index], y1s[index]};
}

bool KorVisMaxRectsBin::FindPosition(double w, double h, bool allowRotation, Position* position) const {
  double bestShort = std::numeric_limits<double>::infinity();
  double bestLong = bestShort;
  std::size_t best = x0s.size();
  bool bestRotated = false;
  // Ties go to the lowest, then leftmost corner, so that the choice never
  // depends on the order in which the free rectangles happen to be stored.
  const auto consider = [&](std::size_t i, double width, double height, bool rotated) {
    if (!(x0s[i] + width <= x1s[i] && y0s[i] + height <= y1s[i])) return;
    const double leftX = x1s[i] - (x0s[i] + width);
    const double leftY = y1s[i] - (y0s[i] + height);
    const double shortSide = std::min(leftX, leftY);
    const double longSide = std::max(leftX, leftY);
    bool better = shortSide < bestShort || (shortSide == bestShort && longSide < bestLong);
    if (!better && shortSide == bestShort && longSide == bestLong)
      better = y0s[i] < y0s[best] || (y0s[i] == y0s[best] && x0s[i] < x0s[best]);
    if (better) {
      bestShort = shortSide;
      bestLong = longSide;
      best = i;
      bestRotated = rotated;
    }
  };
  const bool tryTurned = allowRotation && w != h;
  for (std::size_t i = 0; i < x0s.size(); ++i) {
    consider(i, w, h, false);
    if (tryTurned) consider(i, h, w, true);
  }
  if (best == x0s.size()) return false;
  *position = {x0s[best], y0s[best], bestRotated, {x0s[best], y0s[best], x1s[best], y1s[best]}};
  return true;
}

bool KorVisMaxRectsBin::FindLargest(double w, double h, Position* position) const {
  double bestArea = -1.0;
  std::size_t best = x0s.size();
  for (std::size_t i = 0; i < x0s.size(); ++i) {
    if (!(x0s[i] + w <= x1s[i] && y0s[i] + h <= y1s[i])) continue;
    const double area = (x1s[i] - x0s[i]) * (y1s[i] - y0s[i]);
    const bool better =
        area > bestArea || (area == bestArea && (y0s[i] < y0s[best] || (y0s[i] == y0s[best] && x0s[i] < x0s[best])));
    if (better) {
      bestArea = area;
      best = i;
    }
  }
  if (best == x0s.size()) return false;
  *position = {x0s[best], y0s[best], false, {x0s[best], y0s[best], x1s[best], y1s[best]}};
  return true;
}

void KorVisMaxRectsBin::Place(const Rect& placed) {
  const double px0 = placed.x0;
  const double py0 = placed.y0;
  const double px1 = placed.x1;
  const double py1 = placed.y1;
  fresh.clear();
  touching.clear();
  const std::size_t count = x0s.size();
  // Closed overlap first, without branches: most free rectangles are far
  // away.
  if (hits.size() < count) hits.resize(count);
  std::size_t hitCount = 0;
  for (std::size_t i = 0; i < count; ++i) {
    hits[hitCount] = i;
    hitCount +=
        static_cast<std::size_t>(int{x0s[i] <= px1} & int{px0 <= x1s[i]} & int{y0s[i] <= py1} & int{py0 <= y1s[i]});
  }
  // Backwards, so that removing by swapping with the last one never moves a
  // rectangle still to visit.
  for (std::size_t k = hitCount; k-- > 0;) {
    const std::size_t i = hits[k];
    const double sx0 = x0s[i], sy0 = y0s[i], sx1 = x1s[i], sy1 = y1s[i];
    if (!(sx0 < px1 && px0 < sx1 && sy0 < py1 && py0 < sy1)) {
      touching.push_back({sx0, sy0, sx1, sy1});
      continue;
    }
    // The parts left, right, below and above the placed rectangle, each as
    // wide or tall as the free one.
    if (px0 > sx0) fresh.push_back({sx0, sy0, px0, sy1});
    if (px1 < sx1) fresh.push_back({px1, sy0, sx1, sy1});
    if (py0 > sy0) fresh.push_back({sx0, sy0, sx1, py0});
    if (py1 < sy1) fresh.push_back({sx0, py1, sx1, sy1});
    Remove(i);
  }
  PruneFresh();
}

void KorVisMaxRectsBin::DropNarrowerThan(double shortSide) {
  std::size_t i = 0;
  while (i < x0s.size()) {
    if (std::min(x1s[i] - x0s[i], y1s[i] - y0s[i]) < shortSide)
      Remove(i);
    else
      ++i;
  }
}

// Only the new pieces need checking: each lies inside a former free
// rectangle, so none of the untouched ones can lie inside a new piece without
// having lain inside that former one. And a free rectangle that holds a new
// piece without overlapping the placed one must end exactly on the placed
// one's edge, where the piece ends: it touches the placed rectangle.
void KorVisMaxRectsBin::PruneFresh() {
  for (std::size_t a = 0; a < fresh.size(); ++a) {
    const Rect& candidate = fresh[a];
    bool contained = false;
    for (std::size_t b = 0; b < fresh.size() && !contained; ++b) {
      // Of two equal pieces the later one stays.
      if (b != a && Contains(fresh[b], candidate) && !(b < a && Contains(candidate, fresh[b]))) contained = true;
    }
    for (std::size_t k = 0; k < touching.size() && !contained; ++k) contained = Contains(touching[k], candidate);
    if (!contained) Append(candidate.x0, candidate.y0, candidate.x1, candidate.y1);
  }
}
