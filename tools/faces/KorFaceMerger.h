#pragma once

#include <vector>

class KorFaceFlattenCheck;
class KorFaceMesh;

// Internal to the face splitter: merges small faces into neighbours, smallest
// first, wherever the merged face stays within its normal cone and a disk.
class KorFaceMerger {
 public:
  struct Settings {
    int minimumTriangles;      // faces with fewer triangles look for a neighbour
    double smoothConeDegrees;  // limit when the two share a Smooth edge
    double sharpConeDegrees;   // limit when they meet at Sharp edges only
  };

  KorFaceMerger(const KorFaceMesh& mesh, Settings settings);

  // When neighbours may merge by how the operator flattens them.
  struct FlatteningLimits {
    // Only pairs whose merged normals stay within this cone are tried: by a
    // bound joined from the two faces' cones, or by their own normals where
    // these lie within a hemisphere.
    double coneDegrees;
    double angleDistortion;     // largest mean angle distortion of the merged face
    double maxAngleDistortion;  // largest angle distortion of any of its triangles
    double areaDistortion;      // largest area distortion of the merged face
    double hullSlack;           // the merged hull may exceed the two apart by this share of the smaller
    int maximumTrials;          // flattenings tried at most
  };

  // faces: sorted triangle lists, each a disk; stays so.
  void Merge(std::vector<std::vector<int>>& faces) const;

  // Merges neighbours that share Smooth edges, or Sharp ones when either is
  // small, the flattest pair first, wherever the merged face is a disk that
  // the operator flattens within the limits and that takes no more room in a
  // packing (by convex hull) than the two apart.
  void MergeByFlattening(std::vector<std::vector<int>>& faces, const KorFaceFlattenCheck& check,
                         const FlatteningLimits& limits) const;

 private:
  // One pass of MergeByFlattening, extending large faces' charts to small
  // neighbours where `extending`; answers whether it gave faces back.
  bool MergePass(std::vector<std::vector<int>>& faces, const KorFaceFlattenCheck& check, const FlatteningLimits& limits,
                 bool extending) const;

  const KorFaceMesh& mesh_;
  Settings settings_;
};
