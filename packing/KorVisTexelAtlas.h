#pragma once

#include <cstdint>
#include <vector>

#include "packing/KorVisChartRaster.h"

// Which texels of the shape packer's grid are taken, and the search for the
// lowest place where a chart's dilated raster meets none of them. Internal
// to the module.
//
// The grid is `size` texels on a side, rows of bits from the bottom. Two
// kinds of place are searched. Above the skyline (per column, the row above
// its highest taken texel) every texel is free, so a raster rests there as
// low as its dilated bottom profile allows; that finds charts that nest
// from above, as an L in an L or a comb in a comb. Below it, only pockets
// are searched: the free texels inside the rectangle of a placed chart that
// has any (a ring's hole, the inside of a C), and optionally those under a
// chart's overhang, where a raster is tested texel by texel, each run
// leaping to the next free stretch long enough for it; rows whose free runs
// are all shorter than the raster's are passed over first.
class KorVisTexelAtlas {
 public:
  // The lower-left corner of a dilated raster in the grid.
  // Spots compare by the height of the raster placed there, then by x, then
  // by the free texels it would shut in under itself on the skyline (which
  // turn of a chart rests best at one place). The height is that of its top,
  // or of its middle for the searches asked to go by the middle: that rule
  // lets tall turns of a chart win more often.
  struct Spot {
    int x = -1;
    int y = -1;
    int top = -1;  // y + the dilated raster's height, or half of it by the middle
    long long waste = 0;
    bool Found() const { return y >= 0; }
    bool Below(int otherX, int otherTop, long long otherWaste) const {
      if (!Found() || otherTop != top) return !Found() || otherTop < top;
      return otherX != x ? otherX < x : otherWaste < waste;
    }
  };

  // A size × size grid with every texel free. With `underOverhangs` the free
  // texels a chart shuts in under itself on the skyline are searched as well,
  // which costs time with many charts.
  void Reset(int size, bool underOverhangs);
  int Size() const { return size_; }

  // Moves *best to the lowest, then leftmost, spot with its x in [xLow,
  // xHigh] and y in [yLow, yHigh] where the dilated raster meets no taken
  // texel and that lies below *best, if there is one; lowest by the top of
  // the raster, or by its middle with `byMiddle` (the same rule for every
  // call on one *best). The raster must lie inside the grid at every spot of
  // the range.
  void FindSpot(const KorVisChartRaster& raster, int xLow, int xHigh, int yLow, int yHigh, bool byMiddle,
                Spot* best) const;

  // Takes the raster's own (undilated) texels, its dilated lower-left corner
  // at (x, y).
  void Place(const KorVisChartRaster& raster, int x, int y);

  // Whether texel (x, y) is taken.
  bool Taken(int x, int y) const;

 private:
  // A placed chart's rectangle in the grid, [x0, x1) × [y0, y1), with free
  // texels inside it; per row from y0 the longest free run within it, and
  // the longest of all.
  struct Pocket {
    int x0, y0, x1, y1;
    int longestRun;
    std::vector<int> rowRuns;
  };

  const std::uint64_t* Row(int y) const { return &bits_[static_cast<std::size_t>(y) * words_]; }
  // The smallest start in [from, last] of `length` free texels in row y, or
  // -1.
  int NextFree(int y, int from, int last, int length) const;
  // The smallest x in [xLow, xHigh] at which every run, moved by (x, y),
  // covers free texels only, or -1.
  int FindX(const std::vector<KorVisChartRaster::Run>& runs, int y, int xLow, int xHigh) const;
  void FindOnSkyline(const KorVisChartRaster& raster, int xLow, int xHigh, int yLow, int yHigh, bool byMiddle,
                     Spot* best) const;
  void FindInPockets(const KorVisChartRaster& raster, int xLow, int xHigh, int yLow, int yHigh, bool byMiddle,
                     Spot* best) const;
  int LongestRunWithin(int y, int x0, int x1) const;
  // Measures the rows of `pocket` in [y0, y1) anew, then its longest run.
  void MeasurePocket(Pocket& pocket, int y0, int y1) const;
  // The least y' in [y, last] at which every row of the dilated raster finds
  // a free run as long as its own in the pocket's rows, or -1.
  static int NextRowsThatHold(const Pocket& pocket, const KorVisChartRaster& raster, int y, int last);
  void UpdatePockets(int x0, int y0, int x1, int y1, int padding, int floor);

  int size_ = 0;
  int words_ = 0;
  std::vector<std::uint64_t> bits_;
  std::vector<int> skyline_;  // per column: 1 + the highest taken row, 0 when none is taken
  std::vector<Pocket> pockets_;
  bool underOverhangs_ = false;
  // Working storage of FindOnSkyline.
  mutable std::vector<int> windowMax_;
  mutable std::vector<int> deque_;
};
