#pragma once

#include <vector>

class KorFaceMesh;

// Internal to the face splitter: grows charts over the Smooth edges of a mesh
// from seeds, each bounded by a normal cone, then moves the seeds to their
// charts' centres and regrows all charts at once for a few rounds, so that
// charts come out compact and their borders follow the curvature.
class KorChartGrower {
 public:
  struct Settings {
    double normalConeDegrees;
    double compactness;  // weight of the squared distance to the seed, in chart radii
    int rounds;          // regrowing rounds after the first greedy growth
  };

  KorChartGrower(const KorFaceMesh& mesh, Settings settings);

  // One sorted triangle list per chart; triangles that are not usable belong
  // to none.
  std::vector<std::vector<int>> Grow();

 private:
  struct Chart;

  void GrowGreedily(std::vector<Chart>& charts);
  void GrowOne(int seed, int chart);
  void Regrow(std::vector<Chart>& charts);
  void Summarize(std::vector<Chart>& charts) const;
  bool FitsCone(int triangle, const double* axis) const;

  const KorFaceMesh& mesh_;
  Settings settings_;
  double coneCosine_;
  std::vector<int> chartOf_;
  std::vector<int> triedBy_;
};
