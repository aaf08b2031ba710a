#pragma once

#include <vector>

class KorFaceMesh;

// Internal to the face splitter: merges small faces into neighbours, smallest
// first, wherever the merged face stays within its normal cone and a disk.
class KorFaceMerger {
 public:
  struct Settings {
    int minimumTriangles;       // faces with fewer triangles look for a neighbour
    double smoothConeDegrees;   // limit when the two share a Smooth edge
    double sharpConeDegrees;    // limit when they meet at Sharp edges only
  };

  KorFaceMerger(const KorFaceMesh& mesh, Settings settings);

  // faces: sorted triangle lists, each a disk; stays so.
  void Merge(std::vector<std::vector<int>>& faces) const;

 private:
  const KorFaceMesh& mesh_;
  Settings settings_;
};
