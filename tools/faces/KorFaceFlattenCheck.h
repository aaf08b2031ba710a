#pragma once

#include <map>
#include <memory>
#include <vector>

class KorFaceMesh;

// Internal to the face splitter: asks the host's parameterization operator
// whether it flattens one face, handing it the face with local vertex numbers
// the way a face chart will.
class KorFaceFlattenCheck {
 public:
  // Distortion at or below which the operator leaves its first map as it
  // is: its angles are far better than any it relaxes, so a first map within
  // these is also its full answer. The default settles nothing.
  struct Settled {
    double angleDistortion = 0.0;
    double maxAngleDistortion = 0.0;
    double areaDistortion = 0.0;
  };

  explicit KorFaceFlattenCheck(const KorFaceMesh& mesh);
  KorFaceFlattenCheck(const KorFaceMesh& mesh, Settled settled);

  // False when the operator refuses even one well-shaped triangle; its
  // verdicts on faces then say nothing about their shape.
  static bool OperatorWorks();

  // How the operator flattened a face: accepted when Run succeeded, every
  // vertex got finite coordinates and no triangle with an area came out
  // turned over; the distortion figures only then.
  struct Flattening {
    bool accepted = false;
    double meanAngleDistortion = 0.0;  // area-weighted, 1 for a conformal map
    double areaDistortion = 0.0;       // area-weighted mean of |log| of the area ratio
    double maxAngleDistortion = 0.0;   // of the worst triangle
    // Area of the convex hull of the flattened face, at the scale where the
    // flattened area equals the surface area: what the face takes up in a
    // packing, give or take its concave bays.
    double hullArea = 0.0;
    // The chart measured, u and v per vertex of the face in ascending order
    // of the mesh's vertex numbers; null when not accepted.
    std::shared_ptr<const std::vector<double>> chart;
  };

  // How much of the operator a flattening may use: all of it, or its first
  // map (conformal map or its repair) without the relaxation that polishes
  // the angles afterwards, which answers a trial merge with a sliver far
  // sooner; a face that would need the operator's embedding is then
  // refused, since unrelaxed that distorts far beyond any merge limit.
  // FirstMapUnlessRefused answers with the first map where the operator
  // accepts it and in Full where it refuses it: a folded conformal map may
  // still give a good chart through the embedding, while the relaxation of
  // an accepted first map beyond the settled limits was not seen to bring
  // it within them.
  enum class Effort { Full, FirstMap, FirstMapUnlessRefused };

  // face: a disk of usable triangles. A face asked again is answered from
  // memory: merges flatten the faces that refinement asks about next. A
  // FirstMap question about a face already flattened in Full gets that
  // answer, and a first map within the settled limits answers Full ones.
  Flattening Flatten(const std::vector<int>& face, Effort effort = Effort::Full) const;
  // The chart of `merged`, a disk of `large` and faces beside it, that keeps
  // `large`'s chart (as a flattening of it holds it) and places the other
  // vertices by the conformal map of the other triangles, measured like a
  // flattening; not accepted where that chart is not valid or too many
  // vertices are to be placed (KorChartExtender). A chart that exists, not
  // the operator's own answer for `merged`: it is not remembered.
  Flattening Extend(const std::vector<int>& merged, const std::vector<int>& large,
                    const std::vector<double>& largeChart) const;
  // The Full flattening of a face asked before, or null: free to ask.
  const Flattening* Known(const std::vector<int>& face) const;
  // As Flatten, without measuring.
  bool Accepts(const std::vector<int>& face) const;

 private:
  bool IsSettled(const Flattening& flattening) const;

  const KorFaceMesh& mesh_;
  Settled settled_;
  mutable std::map<std::vector<int>, Flattening> known_;          // in Full
  mutable std::map<std::vector<int>, Flattening> knownFirstMap_;  // in FirstMap
  mutable std::vector<int> localOf_;                              // per mesh vertex, -1 between calls
  mutable std::vector<int> triangleLocalOf_;                      // per mesh triangle, -1 between calls
};
