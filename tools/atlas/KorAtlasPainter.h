#pragma once

#include <array>
#include <ostream>
#include <vector>

#include "tools/atlas/KorAtlasCanvas.h"
#include "tools/io/KorModel.h"

// What the atlas picture shows besides the charts.
struct KorAtlasPaintOptions {
  static constexpr int kDefaultSize = 1024;

  // Width and height of the picture in pixels; the picture is the texture's
  // unit square, v pointing up.
  int size = kDefaultSize;
  // The packing square in texture coordinates: lower-left corner and side.
  // A side of 0 draws none.
  double squareOrigin = 0.0;
  double squareSide = 0.0;
  // Half the spacing in texture units: each chart's rectangle is shown grown
  // by it, so that the gutters between charts show. 0 draws none.
  double halfSpacing = 0.0;
};

// Draws the unwrapped faces into the texture square: each chart's triangles
// filled in its face's colour from the model, or else in its own (the
// chart's number picks it from a fixed palette), its boundary stroked anti-aliased, the packing square dashed
// and the chart rectangles with their spacing in light grey. The pixels are
// our own rasteriser's and the PNG is zlib's, so that running out of memory
// anywhere is std::bad_alloc and never a picture silently different.
// Deterministic: the same faces and options give the same bytes.
class KorAtlasPainter {
 public:
  explicit KorAtlasPainter(KorAtlasPaintOptions options = {});

  // Faces without uvs are skipped. Throws std::bad_alloc when memory runs
  // out, std::runtime_error for a size out of range or a failed write.
  void WritePng(const std::vector<const KorModel*>& models, std::ostream& out) const;
  void WriteSvg(const std::vector<const KorModel*>& models, std::ostream& out) const;
  // Draws the picture on `canvas`, `options.size` pixels square.
  void Paint(const std::vector<const KorModel*>& models, KorAtlasCanvas& canvas) const;

  // The colour of chart `index` (0-based over all models' faces), RGB in
  // [0, 1].
  static std::array<double, 3> ChartColour(int index);

 private:
  KorAtlasPaintOptions options_;
};
