/*
 * Lays a uniform grid over the bounding boxes of the triangles that have an interior, so that only
 * pairs sharing a cell are compared. The constructor computes boxes and orientations, picks a cell
 * size and packs the triangle numbers of the cells into one array with an offset per cell.
 * Counting walks that array and leaves the exact test to pairs that pass the box checks. It reads
 * the coordinates and corners again through the stored references, so neither may change in
 * between.
 */
#include "platform/param/KorParamOverlapGrid_internal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/param/KorParamPredicates_internal.h"

namespace {

// +1 when the corners of triangle t turn counter-clockwise, -1 clockwise, 0 degenerate.
int TriangleSign(const std::vector<double>& uv, const int* t) {
  return korparam::Orient2dSign(uv[2 * t[0]], uv[2 * t[0] + 1], uv[2 * t[1]], uv[2 * t[1] + 1], uv[2 * t[2]],
                                uv[2 * t[2] + 1]);
}

// True when some edge line of `a` (counter-clockwise when `signA` is +1)
// leaves all of `b` on its outer side or on it.
bool EdgeSeparates(const std::vector<double>& uv, const int* a, int signA, const int* b) {
  // Two triangles have disjoint interiors exactly when an edge line of one separates them, so
  // Overlap asks this for both orders of the pair. Multiplying by signA makes the inner side
  // positive for a clockwise triangle too. A triangle entered twice overlaps its copy, since the
  // third corner lies inside each edge.
  for (int k = 0; k < 3; ++k) {
    const int p = a[k], q = a[(k + 1) % 3];
    bool separated = true;
    for (int j = 0; j < 3 && separated; ++j) {
      const int r = b[j];
      if (r == p || r == q) continue;  // a shared corner lies on the line
      separated = signA * korparam::Orient2dSign(uv[2 * p], uv[2 * p + 1], uv[2 * q], uv[2 * q + 1], uv[2 * r],
                                                 uv[2 * r + 1]) <=
                  0;
    }
    if (separated) return true;
  }
  return false;
}

}  // namespace

KorParamOverlapGrid::KorParamOverlapGrid(const std::vector<double>& uv, const std::vector<int>& triangles)
    : uv_(uv), triangles_(triangles) {
  const std::size_t count = triangles.size() / 3;
  boxes_.resize(count);
  double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};
  for (std::size_t t = 0; t < count; ++t) {
    Box& box = boxes_[t];
    bool finite = true;
    for (int d = 0; d < 2; ++d) {
      box.low[d] = HUGE_VAL;
      box.high[d] = -HUGE_VAL;
      for (int k = 0; k < 3; ++k) {
        const double x = uv[2 * static_cast<std::size_t>(triangles[3 * t + k]) + d];
        finite = finite && std::isfinite(x);
        box.low[d] = std::min(box.low[d], x);
        box.high[d] = std::max(box.high[d], x);
      }
    }
    // Sign 0 also keeps a non-finite triangle out of the common extent, which one infinite
    // coordinate would spoil.
    box.sign = finite ? TriangleSign(uv, &triangles[3 * t]) : 0;
    if (box.sign == 0) continue;
    members_.push_back(static_cast<int>(t));
    for (int d = 0; d < 2; ++d) {
      low[d] = std::min(low[d], box.low[d]);
      high[d] = std::max(high[d], box.high[d]);
    }
  }
  if (members_.empty()) {
    // Two equal offsets describe the default single cell as empty, so counting returns 0.
    cellStart_.assign(2, 0);
    return;
  }
  origin_[0] = low[0];
  origin_[1] = low[1];
  const double width = high[0] - low[0], height = high[1] - low[1];
  const double members = static_cast<double>(members_.size());
  // About two triangles per cell for an even mesh; coarser when big
  // triangles would be entered into too many cells.
  cellSize_ = std::sqrt(width * height / members) * 1.5;
  // The product of the sides can underflow or overflow although each side is an ordinary number:
  // two sides of 1e-200 give 0. The longer side divided by the count then serves instead.
  if (!(cellSize_ > 0.0) || !std::isfinite(cellSize_)) cellSize_ = std::max(width, height) / members;
  if (!(cellSize_ > 0.0) || !std::isfinite(cellSize_)) cellSize_ = 1.0;
  const double entryLimit = 16.0 * members + 1024.0;
  for (;;) {
    // The cap comes before the conversion to int because a long thin extent could give a quotient
    // beyond its range. For 100 triangles over 10 by 10 the cell size is 1.5, giving 7 columns and
    // 7 rows, 49 cells against a cap of 416.
    columns_ = static_cast<int>(std::min(width / cellSize_ + 1.0, 4.0 * members + 16.0));
    rows_ = static_cast<int>(std::min(height / cellSize_ + 1.0, 4.0 * members + 16.0));
    if (static_cast<double>(columns_) * rows_ > 4.0 * members + 16.0) {
      cellSize_ *= 2.0;
      continue;
    }
    double entries = 0.0;
    for (int t : members_) {
      const Box& box = boxes_[t];
      entries += static_cast<double>(CellX(box.high[0]) - CellX(box.low[0]) + 1) *
                 static_cast<double>(CellY(box.high[1]) - CellY(box.low[1]) + 1);
    }
    if (entries <= entryLimit || (columns_ == 1 && rows_ == 1)) break;
    cellSize_ *= 2.0;
  }

  for (int t : members_) {
    Box& box = boxes_[t];
    box.cellLow[0] = CellX(box.low[0]);
    box.cellLow[1] = CellY(box.low[1]);
    box.cellHigh[0] = CellX(box.high[0]);
    box.cellHigh[1] = CellY(box.high[1]);
  }
  // The first pass counts each cell's entries one slot further on, the prefix sum makes offsets of
  // them, and the second pass uses the offsets as write positions. Counts 2, 0, 3 become 0, 2, 2,
  // 5, and the fill leaves 2, 2, 5, 5 until the shift restores them.
  cellStart_.assign(static_cast<std::size_t>(columns_) * rows_ + 1, 0);
  for (int pass = 0; pass < 2; ++pass) {
    for (int t : members_) {
      const Box& box = boxes_[t];
      for (int y = box.cellLow[1]; y <= box.cellHigh[1]; ++y)
        for (int x = box.cellLow[0]; x <= box.cellHigh[0]; ++x) {
          const std::size_t cell = static_cast<std::size_t>(y) * columns_ + x;
          if (pass == 0)
            ++cellStart_[cell + 1];
          else
            cellTriangles_[static_cast<std::size_t>(cellStart_[cell]++)] = t;
        }
    }
    if (pass == 0) {
      for (std::size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
      cellTriangles_.resize(static_cast<std::size_t>(cellStart_.back()));
    } else {
      // The fill advanced each start to the next cell's; shift them back.
      for (std::size_t c = cellStart_.size() - 1; c > 0; --c) cellStart_[c] = cellStart_[c - 1];
      cellStart_[0] = 0;
    }
  }
}

int KorParamOverlapGrid::CellX(double x) const {
  // The index never decreases as x grows, which CountOverlaps relies on. Clamping puts what lies
  // beyond a capped column count into the last column.
  const double cell = (x - origin_[0]) / cellSize_;
  return static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(columns_ - 1)));
}

int KorParamOverlapGrid::CellY(double y) const {
  const double cell = (y - origin_[1]) / cellSize_;
  return static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(rows_ - 1)));
}

bool KorParamOverlapGrid::Overlap(int a, int b) const {
  const int* ta = &triangles_[3 * static_cast<std::size_t>(a)];
  const int* tb = &triangles_[3 * static_cast<std::size_t>(b)];
  return !EdgeSeparates(uv_, ta, boxes_[static_cast<std::size_t>(a)].sign, tb) &&
         !EdgeSeparates(uv_, tb, boxes_[static_cast<std::size_t>(b)].sign, ta);
}

long long KorParamOverlapGrid::CountOverlaps(long long limit) const {
  long long found = 0;
  for (int y = 0; y < rows_; ++y)
    for (int x = 0; x < columns_; ++x) {
      const std::size_t cell = static_cast<std::size_t>(y) * columns_ + x;
      // Overlapping boxes both cover their deciding cell, so no pair is missed: low cells (2, 3)
      // and (4, 1) meet in cell (4, 3).
      for (int i = cellStart_[cell]; i < cellStart_[cell + 1]; ++i) {
        const Box& p = boxes_[cellTriangles_[i]];
        for (int j = i + 1; j < cellStart_[cell + 1]; ++j) {
          const Box& q = boxes_[cellTriangles_[j]];
          const double lowX = std::max(p.low[0], q.low[0]), lowY = std::max(p.low[1], q.low[1]);
          // Boxes that only touch cannot hold overlapping interiors.
          if (!(lowX < std::min(p.high[0], q.high[0]) && lowY < std::min(p.high[1], q.high[1]))) continue;
          // Each pair is decided in the one cell that holds the low corner of
          // the boxes' intersection (cells grow with coordinates, so that is
          // the larger of the two low cells).
          if (std::max(p.cellLow[0], q.cellLow[0]) != x || std::max(p.cellLow[1], q.cellLow[1]) != y) continue;
          // The costly exact test comes last. A limit of 1 makes this a yes or no question.
          if (Overlap(cellTriangles_[i], cellTriangles_[j]) && ++found >= limit) return found;
        }
      }
    }
  return found;
}
