#pragma once

#include <array>
#include <vector>

class KorFaceMesh;

// Internal to the face splitter: what one face looks like when its triangles
// are glued by their vertex numbers, as the flattening will see them.
class KorFaceTopology {
 public:
  enum class Verdict {
    Disk,               // connected, manifold, no handles, at least one boundary loop
    Empty,              // no triangles
    CutInside,          // a seam or a winding flip between two of its triangles
    NonManifoldEdge,    // an edge of three or more of its triangles
    Disconnected,       // more than one glued component
    NonManifoldVertex,  // two fans of triangles meet at one vertex
    ClosedOrHandles,    // no boundary, or a handle
  };

  // Work arrays over the mesh's triangles and vertices, kept by callers that
  // check many faces so that each check costs only the face's size. All
  // entries are -1 between checks.
  struct Scratch {
    std::vector<int> localOfTriangle;
    std::vector<int> localOfVertex;
  };

  // triangles: usable triangle numbers of `mesh`, each once.
  KorFaceTopology(const KorFaceMesh& mesh, const std::vector<int>& triangles);
  KorFaceTopology(const KorFaceMesh& mesh, const std::vector<int>& triangles, Scratch& scratch);

  Verdict GetVerdict() const { return verdict_; }
  // Two triangles that must end up in different faces (both sides of the bad
  // edge, one of each fan at the bad vertex); {-1, -1} when the verdict names
  // no such pair.
  const std::array<int, 2>& GetSeparatedPair() const { return separated_; }
  // The glued components, for Disconnected; empty otherwise.
  const std::vector<std::vector<int>>& GetComponents() const { return components_; }
  // V - E + F and the number of boundary loops; only meaningful once the face
  // is connected and manifold.
  int GetEulerCharacteristic() const { return euler_; }
  int GetBoundaryLoopCount() const { return boundaryLoops_; }

 private:
  void Classify(const KorFaceMesh& mesh, const std::vector<int>& triangles, Scratch& scratch);

  Verdict verdict_ = Verdict::Empty;
  std::array<int, 2> separated_{-1, -1};
  std::vector<std::vector<int>> components_;
  int euler_ = 0;
  int boundaryLoops_ = 0;
};
