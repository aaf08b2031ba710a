#pragma once

#include <vector>

#include "tools/faces/KorFaceTopology.h"

class KorFaceMesh;

// Internal to the face splitter: cuts faces into pieces until every piece is
// a disk. A face is a sorted list of usable triangle numbers.
class KorFaceRefiner {
 public:
  explicit KorFaceRefiner(const KorFaceMesh& mesh);

  // Replaces every face that is not a disk (or a disk with holes) by disks
  // made of its triangles. Ends on every input: each cut leaves pieces
  // strictly smaller than the face, and a single triangle is a disk.
  void MakeDisks(std::vector<std::vector<int>>& faces);

  // The face cut into two or more connected pieces, grown over its edges from
  // two triangles far apart. The face needs at least two triangles.
  std::vector<std::vector<int>> SplitInTwo(const std::vector<int>& face);

 private:
  std::vector<std::vector<int>> Repair(const std::vector<int>& face, const KorFaceTopology& topology);
  std::vector<std::vector<int>> GrowFrom(const std::vector<int>& face, int seedA, int seedB);
  int Farthest(const std::vector<int>& face, int from);
  // Geodesic flooding from the seeds over the edges inside the face; writes
  // owner_ (index of the seed, -1 when unreached) and distance_.
  void Flood(const std::vector<int>& face, const std::vector<int>& seeds);

  const KorFaceMesh& mesh_;
  std::vector<char> member_;
  std::vector<int> owner_;
  std::vector<double> distance_;
  KorFaceTopology::Scratch scratch_;
};
