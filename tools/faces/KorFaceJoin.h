#pragma once

#include <vector>

class KorFaceMesh;

// Internal to the face splitter: whether two faces that are each a disk (with
// holes, as KorFaceTopology answers Disk) join into one, found from the
// smaller face, its corners and the boundary loops through them. Joining a
// sliver to a face of ten thousand triangles then costs the sliver and the
// length of the loops it meets, not a pass over the large face.
class KorFaceJoin {
 public:
  // owner: the face of each mesh triangle (-1 for none), numbered by the
  // caller; read at each question, so it may change between them.
  KorFaceJoin(const KorFaceMesh& mesh, const std::vector<int>& owner);

  // The boundary loops of faces `small` and `large` joined, given the
  // smaller one's triangles and the loops of each, when the joined face is a
  // disk as KorFaceTopology answers it; -1 otherwise.
  int JoinedLoops(const std::vector<int>& smallTriangles, int small, int smallLoops, int large, int largeLoops) const;

 private:
  // The corner of `triangle` at `vertex`.
  int CornerOf(int triangle, int vertex) const;
  bool InJoin(int triangle) const;
  bool OneFanAt(int vertex) const;
  int LoopsThrough(const std::vector<int>& vertices, bool joined) const;

  const KorFaceMesh& mesh_;
  const std::vector<int>& owner_;
  // The two faces of the question being answered.
  mutable int small_ = -1;
  mutable int large_ = -1;
};
