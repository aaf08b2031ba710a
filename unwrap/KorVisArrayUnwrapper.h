#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "KorVisUnwrapExport.h"

// How KorVisArrayUnwrapper packs.
struct KorVisArrayOptions {
  enum class Packer {
    Shelf,  // rows of chart rectangles
    Dense,  // maximal rectangles, charts turned by 90 degrees where that packs better
    Shape,  // charts nested by their texels at `size`, `paddingTexels` apart
  };

  static constexpr double kDefaultPaddingTexels = 4.0;
  static constexpr int kDefaultSize = 1024;
  static constexpr int kLargestSize = 1 << 16;
  static constexpr float kDefaultTolerance = 0.01f;

  // Gap between charts in model units (the units of the positions); negative:
  // `paddingTexels` texels of a texture `size` texels wide.
  double spacing = -1.0;
  // At most a quarter of `size`.
  double paddingTexels = kDefaultPaddingTexels;
  // 1 to kLargestSize; the shape packer rasterises the charts at this size.
  int size = kDefaultSize;
  Packer packer = Packer::Dense;
  // Width (> 0) at which the search for the smallest square ends.
  float tolerance = kDefaultTolerance;
  // Threads that build the charts (0: one per hardware thread, 1: the
  // caller's alone); the result is the same for any count.
  int threads = 0;
  // Also measure each chart's distortion (about as costly as the unwrap).
  bool measureDistortion = false;
};

// Why an unwrap gave no coordinates.
enum class KorVisArrayStatus {
  Ok,
  NoTriangles,        // zero triangles
  BadArraySize,       // positions not 3 per vertex, triangles not 3 per triangle, faces not 1 per triangle
  IndexOutOfRange,    // a triangle names a vertex outside 0..vertexCount-1
  NonFinitePosition,  // a coordinate is NaN or infinite
  BadFaceNumber,      // a face number outside 0..triangleCount-1
  BadOptions,         // an option outside its range
  NoSurface,          // every triangle is degenerate: no area to unwrap
  UnwrapFailed,       // the splitter or the module failed (the message says how)
  OutOfMemory,
};

// Figures of one face, by face number.
struct KorVisArrayFace {
  enum class Flattening {
    None,        // no triangles, no chart
    Operator,    // the parameterization operator's (a conformal map, or its bijective embedding)
    Projection,  // the operator refused the face: its projection onto its mean plane
  };

  int triangles = 0;
  Flattening flattening = Flattening::None;
  // Triangle area on the surface, in model units squared.
  double surfaceArea = 0.0;
  // Triangle area in the unit texture square.
  double textureArea = 0.0;
  // With measureDistortion, else 0: the mean ratio of the larger to the
  // smaller singular value (1: angles kept), the mean |log| of the area share
  // ratio (0: areas kept), and triangles that turn the other way.
  double meanAngleDistortion = 0.0;
  double areaDistortion = 0.0;
  int flippedTriangles = 0;
};

// What an unwrap gave.
struct KorVisArrayResult {
  KorVisArrayStatus status = KorVisArrayStatus::Ok;
  // One sentence for the user when status is not Ok; empty otherwise.
  std::string message;
  // Texture coordinates per corner: u, v for each of the 3 corners of each
  // triangle (6 floats per triangle, in the triangles' order), every one in
  // [0, 1]. A vertex shared by two faces thus takes one (u, v) in each.
  std::vector<float> uvs;
  // One face number per triangle: the caller's, or the splitter's (numbered
  // from 0); -1 for a triangle that names one vertex twice, which no face can
  // hold (its corners take the coordinates its vertices have elsewhere, or 0).
  std::vector<int> faceOfTriangle;
  // Indexed by face number; a number no triangle carries has zero figures.
  std::vector<KorVisArrayFace> faces;
  // The charts' triangle area in the unit square (the share of texels a
  // chart can use).
  double coverage = 0.0;
  // The chart rectangles' share of the packer's square.
  float efficiency = 0.0f;
  // The gap between charts that was used, in model units (0 for the shape
  // packer, which keeps paddingTexels itself).
  double spacing = 0.0;
  int chartCount = 0;

  bool Ok() const { return status == KorVisArrayStatus::Ok; }
};

// Unwraps a triangle mesh given as plain arrays into one square texture,
// with the module's chart generator and packers: no reps or GPs needed.
// Each face becomes one chart that keeps its orientation (a triangle that
// turns counter-clockwise on the surface, seen from where its right-hand
// normal points, turns counter-clockwise in (u, v)). The same input and
// options give the same bytes, whatever the thread count. Never throws.
class KORVISUNWRAP_EXPORT KorVisArrayUnwrapper {
 public:
  explicit KorVisArrayUnwrapper(KorVisArrayOptions options = {});

  // positions: x, y, z as floats per vertex (vertex n is floats 3n..3n+2).
  // triangles: 3 vertex numbers per triangle, counted from 0.
  // faceOfTriangle: null, or one face number per triangle in
  //   0..triangleCount-1; null lets the face splitter cut the mesh into
  //   disk-shaped faces (pass coincident vertices under one number).
  KorVisArrayResult Unwrap(const float* positions, std::size_t vertexCount, const int* triangles,
                           std::size_t triangleCount, const int* faceOfTriangle = nullptr) const;
  // The same with arrays of 3 floats per vertex and 3 ints per triangle;
  // faceOfTriangle null or empty: the splitter decides.
  KorVisArrayResult Unwrap(const std::vector<float>& positions, const std::vector<int>& triangles,
                           const std::vector<int>* faceOfTriangle = nullptr) const;

  const KorVisArrayOptions& Options() const { return options_; }

 private:
  KorVisArrayOptions options_;
};
