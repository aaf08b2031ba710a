#pragma once

#include <vector>

#include "unwrap/KorVisChartGenerator.h"

class KorVisChart;

// Gives a later unwrap of the same reps the charts an earlier one built.
// Everything of a chart but its offset is fixed when it is built, so a copy
// of its sizes and local coordinates stands in for building it again: the
// second unwrap of a padding refinement then only packs.
//
// Capture the charts of the first unwrap as its packer receives them (in the
// generator's order: reps in list order, GPs in rep order); GenerateCharts
// then appends, for GP j of rep i, a chart with the captured sizes and local
// coordinates, the offset (0, 0), and the coordinates handed on to that GP
// as the module's face chart hands them.
class KorSnapshotChartGenerator : public KorVisChartGenerator {
 public:
  KorSnapshotChartGenerator();
  ~KorSnapshotChartGenerator() override;

  // Replaces what was captured with a copy of `charts`, in order.
  void Capture(const std::vector<KorVisChart*>& charts);
  bool HasCharts() const { return !snapshots_.empty(); }

  // E_UNEXPECTED when the reps hold another number of GPs than were
  // captured, or a rep is not a surfacic rep. Prints the trace lines of the
  // module's own generator.
  HRESULT GenerateCharts(const list<Kor3DRep>& reps, KorVisChartCollection* collection) override;

  // The sizes and local coordinates of one chart.
  struct Snapshot {
    float width = 0.0f;
    float height = 0.0f;
    float area = 0.0f;
    int vertexCount = 0;
    bool hasCoordinates = false;  // GetUV answers; x, y per vertex below
    std::vector<float> coordinates;
  };

 private:
  std::vector<Snapshot> snapshots_;
};
