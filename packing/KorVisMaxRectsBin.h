#pragma once

#include <cstddef>
#include <vector>

// The free space of one square as the set of its maximal free rectangles,
// for placing rectangles one by one (best short side fit). Internal to the
// module.
//
// Invariant: no free rectangle contains another, and every free rectangle is
// a maximal empty axis-aligned rectangle of the square minus the rectangles
// placed so far (less those dropped by DropNarrowerThan, whose later pieces
// may then stay without being maximal).
class KorVisMaxRectsBin {
 public:
  // An axis-aligned rectangle by its lower-left (x0, y0) and upper-right
  // (x1, y1) corners. Corners are kept as given, never recomputed from an
  // extent, so that neighbouring rectangles share their edges exactly.
  struct Rect {
    double x0, y0, x1, y1;
  };

  // Where a rectangle goes: its lower-left corner, whether it is turned by
  // 90° (then it takes h x w), and the free rectangle it goes into (whose
  // lower-left corner that is).
  struct Position {
    double x, y;
    bool rotated;
    Rect space;
  };

  KorVisMaxRectsBin();
  virtual ~KorVisMaxRectsBin();

  // Empties the square of side `side` (> 0); keeps the storage.
  void Reset(double side);

  // The free rectangle that leaves the shortest leftover side for a w x h
  // rectangle (and, when `allowRotation`, for h x w), ties broken by the
  // longer leftover side, then by the lower, then the more left corner.
  // "Holds" is exact: the corner (x + w, y + h), as the caller computes it,
  // lies in the free rectangle. False when no free rectangle holds it either
  // way.
  bool FindPosition(double w, double h, bool allowRotation, Position* position) const;

  // The free rectangle of the largest area that holds a w x h rectangle
  // upright (ties to the lower, then the more left corner); false when none
  // does.
  bool FindLargest(double w, double h, Position* position) const;

  // Marks `placed` as occupied: splits every free rectangle it overlaps into
  // the maximal rectangles around it and drops those contained in others.
  void Place(const Rect& placed);

  // Forgets the free rectangles whose shorter side is below `shortSide`:
  // space that no rectangle still to come can use.
  void DropNarrowerThan(double shortSide);

  std::size_t FreeCount() const;
  // Free rectangle `index` < FreeCount(), in no promised order.
  Rect FreeRectangle(std::size_t index) const;

 private:
  void Append(double x0, double y0, double x1, double y1);
  void Remove(std::size_t index);
  void PruneFresh();

  // Free rectangles as parallel arrays, corners (x0, y0)-(x1, y1), so that
  // the scans over all of them stay tight.
  std::vector<double> x0s, y0s, x1s, y1s;
  // Working lists of Place, kept to spare allocations.
  std::vector<Rect> fresh;
  std::vector<Rect> touching;
  std::vector<std::size_t> hits;
};
