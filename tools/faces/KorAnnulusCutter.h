#pragma once

#include <vector>

class KorFaceMesh;

// Internal to the face splitter: cuts a face with two or more boundary loops
// (a band, an open tube, a disk with holes) into strips along shortest seams,
// where flattening it whole would squeeze one loop against the other.
class KorAnnulusCutter {
 public:
  explicit KorAnnulusCutter(const KorFaceMesh& mesh);

  // face: a sorted list of usable triangles glued into a disk with holes.
  // Cuts along two vertex-disjoint edge paths from the loop of the face's
  // lowest boundary vertex number to the loop nearest to it: the shortest
  // path there, and the shortest one from the first loop's vertex farthest
  // from it. Answers the pieces (sorted, each connected, at least two), or
  // nothing when the face has fewer than two loops or the paths do not
  // separate it. Ties in length go to the lower vertex number.
  std::vector<std::vector<int>> Cut(const std::vector<int>& face);

 private:
  struct Arc {
    int from;
    int to;
    int edge;
  };
  struct Path {
    std::vector<int> vertices;  // local vertex numbers, from the end to the start
    std::vector<int> edges;     // mesh edge numbers
  };

  void Number(const std::vector<int>& face);
  void Clear(const std::vector<int>& face);
  // Dijkstra over the face's edges from `sources`, never entering a vertex
  // with blocked_ set; stops at the first vertex of loop `target` (any loop
  // but the sources' when target is -1) and answers the path back from it,
  // or runs to the end and answers no path when target is -2.
  Path Shortest(const std::vector<int>& sources, int sourceLoop, int target);
  std::vector<std::vector<int>> Pieces(const std::vector<int>& face, const Path& first, const Path& second);

  const KorFaceMesh& mesh_;
  std::vector<int> localOf_;   // per mesh vertex, -1 outside the face
  std::vector<int> edgeUses_;  // per mesh edge: the face's slots on it
  std::vector<char> edgeCut_;  // per mesh edge
  std::vector<int> vertices_;  // mesh vertex of each local one
  std::vector<int> loopOf_;    // per local vertex: its loop, -1 inside
  std::vector<int> arcStart_;  // arcs_[arcStart_[v]..arcStart_[v+1]) leave local vertex v
  std::vector<Arc> arcs_;
  std::vector<double> distance_;
  std::vector<int> previous_;  // arc that reached each local vertex, -1 for sources
  std::vector<char> blocked_;
};
