#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The texels one chart covers at one orientation, for the shape packer.
// Internal to the module.
//
// The chart is turned about its local origin by the angle whose cosine and
// sine are given (a rotation, never a reflection), then laid on a grid of
// square texels whose lower-left corner lies just below and left of the
// turned chart's smallest coordinates. A texel is covered when a triangle
// touches it, its boundary included, with a margin of kTouch texels that
// outlasts the rounding of the written float coordinates: so coverage is
// conservative. The covered texels, dilated by the padding (a square of
// 2 × padding + 1 texels around each), are kept as runs for fit tests.
class KorVisChartRaster {
 public:
  // The margin, in texels, by which a triangle reaches beyond its own edges.
  static constexpr double kTouch = 1.0 / 256.0;

  // A chart as the packer reads it.
  struct Shape {
    std::vector<double> xy;      // local x, y per vertex
    std::vector<int> triangles;  // 3 vertex numbers per triangle; empty: the rectangle stands in
    double width = 0.0;
    double height = 0.0;
  };

  // A horizontal run of dilated texels: row and first column relative to
  // the dilated raster's lower-left corner, which lies `padding` texels
  // below and left of the undilated one.
  struct Run {
    int row;
    int start;
    int length;
  };

  // Rasterises `shape` turned by (cos, sin) at `texel` model units per
  // texel. False, leaving the raster empty, when the undilated raster would
  // be wider or taller than `limit` texels.
  bool Build(const Shape& shape, double cos, double sin, double texel, int padding, int limit);
  // The raster of `base` turned a quarter counter-clockwise: the same texel
  // squares turned, so just as conservative. False, leaving the raster
  // empty, when `base` is empty or the turned raster would pass `limit`.
  bool BuildQuarterTurn(const KorVisChartRaster& base, double texel, int limit);

  // The undilated raster's size in texels.
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Padding() const { return padding_; }
  // Row r (0 at the bottom) of the undilated raster: Words() words, bit i of
  // word k being texel column 64k + i.
  const std::uint64_t* Row(int r) const { return &bits_[static_cast<std::size_t>(r) * words_]; }
  int Words() const { return words_; }
  // The dilated raster's runs, longest first.
  const std::vector<Run>& Runs() const { return runs_; }
  // Per row of the dilated raster (Height() + 2 × Padding() of them), its
  // longest run, 0 for a row without.
  int DilatedWidest(int row) const { return dilatedWidest_[static_cast<std::size_t>(row)]; }
  // The least DilatedWidest over the dilated rows.
  int NarrowestDilatedRow() const { return narrowestDilatedRow_; }
  // Per column of the undilated raster, 1 + its highest covered row (0 for
  // a column with none).
  int ColumnTop(int column) const { return columnTop_[static_cast<std::size_t>(column)]; }
  // Per column of the dilated raster (Width() + 2 × Padding() of them), its
  // lowest covered row, or -1 for a column with none.
  int DilatedBottom(int column) const { return dilatedBottom_[static_cast<std::size_t>(column)]; }
  // The dilated columns with texels, lowest DilatedBottom first: those decide
  // soonest how high the raster must rest.
  const std::vector<int>& RestingColumns() const { return restingColumns_; }
  // The highest DilatedBottom, or kNoBound when a dilated column has none.
  static constexpr int kNoBound = 1 << 29;
  int HighestDilatedBottom() const { return highestDilatedBottom_; }
  // Whether `other` covers exactly the same texels.
  bool SameTexels(const KorVisChartRaster& other) const;
  // The turned chart's coordinates at the undilated raster's lower-left
  // corner.
  double OriginX() const { return originX_; }
  double OriginY() const { return originY_; }
  double Cos() const { return cos_; }
  double Sin() const { return sin_; }

 private:
  void Clear();
  void FillTriangle(const double* a, const double* b, const double* c);
  void CollectDilatedRuns();
  void MeasureColumns();

  int width_ = 0;
  int height_ = 0;
  int padding_ = 0;
  int words_ = 0;
  double originX_ = 0.0;
  double originY_ = 0.0;
  double cos_ = 1.0;
  double sin_ = 0.0;
  std::vector<std::uint64_t> bits_;
  std::vector<Run> runs_;
  std::vector<int> columnTop_;
  std::vector<int> dilatedBottom_;
  std::vector<int> dilatedWidest_;
  std::vector<int> restingColumns_;
  int narrowestDilatedRow_ = 0;
  int highestDilatedBottom_ = 0;
};
