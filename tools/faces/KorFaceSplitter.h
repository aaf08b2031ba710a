#pragma once

#include <string>
#include <vector>

// How a plain mesh is cut into faces. Angles are in degrees.
struct KorFaceSplitOptions {
  enum class Mode {
    // Cut at seams and sharp edges, grow compact charts inside the regions
    // between them, and merge small charts into neighbours (also across sharp
    // edges) where the merged face stays flat enough and a disk. With the
    // operator, also merge neighbours it flattens well together and split
    // faces it flattens badly.
    Auto,
    // Cut at seams and sharp edges only; a region is split further only when
    // it is not a disk or the parameterization operator refuses it.
    SharpEdgesOnly,
  };

  static constexpr double kDefaultSharpAngleDegrees = 30.0;
  static constexpr double kDefaultNormalConeDegrees = 60.0;
  static constexpr double kDefaultSharpMergeConeDegrees = 40.0;
  static constexpr double kDefaultCompactness = 0.5;
  static constexpr int kDefaultMinimumFaceTriangles = 16;
  static constexpr double kDefaultMergeAngleDistortion = 1.1;
  static constexpr double kDefaultMergeAreaDistortion = 0.25;
  static constexpr double kDefaultSplitAngleDistortion = 1.5;
  static constexpr int kDefaultMaximumRefinementRounds = 12;
  static constexpr long long kDefaultMaximumTriangles = 20'000'000;

  Mode mode = Mode::Auto;
  // An edge whose two triangles' normals differ by more than this is sharp:
  // faces end there, except where Auto merges small faces across it.
  double sharpAngleDegrees = kDefaultSharpAngleDegrees;
  // Auto: how far a triangle normal may stray from the mean normal of the
  // face it joins.
  double normalConeDegrees = kDefaultNormalConeDegrees;
  // Auto: small faces merge across sharp edges only while the merged face's
  // normals stay within this cone (two sides of a box lie 45 degrees from
  // their mean normal; neighbouring facets of a coarse sphere far less).
  double sharpMergeConeDegrees = kDefaultSharpMergeConeDegrees;
  // Auto: weight of the distance to a chart's seed against its normal
  // deviation when charts grow; 0 grows by normals alone, larger values give
  // rounder charts.
  double compactness = kDefaultCompactness;
  // Auto: faces with fewer triangles are merged into a neighbour when the
  // result keeps the limits above.
  int minimumFaceTriangles = kDefaultMinimumFaceTriangles;
  // Auto: neighbouring faces between the same sharp edges merge where the
  // operator flattens them together with at most this mean angle distortion
  // (ratio of the singular values, 1 for a conformal map) ...
  double mergeAngleDistortion = kDefaultMergeAngleDistortion;
  // ... and at most this area distortion (mean |log| of the ratio of
  // flattened to surface area shares).
  double mergeAreaDistortion = kDefaultMergeAreaDistortion;
  // Auto: faces that the operator flattens with a larger mean angle distortion
  // are split like the faces it refuses.
  double splitAngleDistortion = kDefaultSplitAngleDistortion;
  // Run the host's parameterization operator on every face and split the faces
  // it refuses, for at most this many rounds. 0 skips the operator, and with
  // it the merges and splits by distortion above.
  int maximumRefinementRounds = kDefaultMaximumRefinementRounds;
  // Larger meshes are refused with TooLarge.
  long long maximumTriangles = kDefaultMaximumTriangles;
};

// Why a split gave no faces.
enum class KorFaceSplitStatus {
  Ok,
  EmptyMesh,          // no triangles
  BadArraySize,       // positions not a multiple of 3, triangles not of 3, seam ids not one per corner
  IndexOutOfRange,    // a triangle names a vertex outside 0..vertexCount-1
  NonFinitePosition,  // a coordinate of a used vertex is NaN or infinite
  TooLarge,           // more triangles than the options allow
  BadOptions,         // an angle outside (0, 180], a negative count or weight, a distortion limit below 1 or 0
};

// The faces of a split.
struct KorFaceSplitResult {
  KorFaceSplitStatus status = KorFaceSplitStatus::Ok;
  // One sentence for the user when status is not Ok; empty otherwise.
  std::string message;
  // Number of faces; face ids run from 0 to faceCount - 1.
  int faceCount = 0;
  // One entry per input triangle: its face id, or -1 for a triangle that names
  // one vertex twice (it encloses nothing and no face can hold it). Empty when
  // status is not Ok.
  std::vector<int> faceOfTriangle;
  // Faces that the parameterization operator still refused after the last
  // refinement round (each is a disk all the same). 0 when the operator was
  // not run; every face when it refuses even a single triangle.
  int refusedFaceCount = 0;

  bool Ok() const { return status == KorFaceSplitStatus::Ok; }
};

// Splits a triangle mesh without parts into faces that are each a topological
// disk, or a disk with holes: connected, edge- and vertex-manifold,
// consistently wound, with at least one boundary loop and no handles, taking
// the face's triangles with the input's vertex numbers. Within a face all
// corners of one vertex carry the same seam id, so a face built from the
// file's own (unwelded) vertices has the same shape. Edges of three or more
// triangles and edges whose triangles are wound against each other are cut
// like seams. Deterministic: the same input gives the same faces. Never throws
// except for memory exhaustion.
class KorFaceSplitter {
 public:
  explicit KorFaceSplitter(KorFaceSplitOptions options = {});

  // positions: x, y, z per vertex (vertex n is floats 3n..3n+2).
  // triangles: 3 vertex numbers per triangle, counted from 0. Triangles are
  //   neighbours only where they share two vertex numbers, so pass coincident
  //   vertices under one number (a welded mesh) and mark the file's seams with
  //   cornerSeamIds instead.
  // cornerSeamIds: optional, one per corner (3 per triangle, in the order of
  //   `triangles`). Corners of one vertex whose normals or texture coordinates
  //   differ in the file carry different ids; an edge whose two triangles give
  //   either end vertex different ids is a seam; its two triangles always end
  //   up in different faces.
  KorFaceSplitResult Split(const std::vector<float>& positions, const std::vector<int>& triangles,
                           const std::vector<int>* cornerSeamIds = nullptr) const;

  const KorFaceSplitOptions& Options() const { return options_; }

 private:
  KorFaceSplitOptions options_;
};
