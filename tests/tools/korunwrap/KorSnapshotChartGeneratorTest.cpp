/*
 * Checks that charts captured in one unwrapping pass can replace the charts a later pass would
 * build from the faces. A first pass at one spacing fills the snapshots through the recording
 * packer; a second pass hands them to the unwrapper as its chart generator. Its coordinates and
 * trace must equal those of a fresh model whose charts are built from its faces. Capture has to
 * come first, and the replayed reps must have the GPs that were captured, or the pass returns
 * E_UNEXPECTED.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packing/KorVisBBoxChartPacker.h"
#include "packing/KorVisMaxRectsChartPacker.h"
#include "platform/vis/KorSurfacicRep.h"
#include "tests/support/CadLikeModels.h"
#include "tests/support/TraceCapture.h"
#include "tools/korunwrap/KorRecordingPacker.h"
#include "tools/korunwrap/KorSnapshotChartGenerator.h"
#include "unwrap/KorVisRepUnwrapper.h"

namespace {

// A box with a hole, a capped cylinder and a fillet: planar, curved and
// holed faces, charts of many sizes.
struct Model {
  // The list is given the address of this object's own rep, so a Model is passed by reference and
  // not copied.
  Model() {
    for (auto& face : korvis_test::BoxWithHole()) faces.push_back(face);
    for (auto& face : korvis_test::CappedCylinder()) faces.push_back(face);
    faces.push_back(korvis_test::FilletStrip());
    for (auto& face : faces) rep.AddGP(face.get());
    reps.Append(&rep);
  }
  std::vector<std::vector<float>> Coordinates() const {
    std::vector<std::vector<float>> coordinates;
    for (const auto& face : faces) coordinates.push_back(face->GetTextureCoordinates());
    return coordinates;
  }
  // Members are destroyed in reverse order, so the list and the rep go before the faces whose
  // pointers they were given.
  std::vector<KorRef<Kor3DFaceGP>> faces;
  KorSurfacicRep rep;
  list<Kor3DRep> reps;
};

// A null `capture` records nothing, and a null `generator` leaves the unwrapper its own. Packers
// and unwrapper are new on each call, so only the model and the snapshots carry anything from one
// pass to the next.
template <class Packer>
HRESULT Unwrap(Model& model, float spacing, KorSnapshotChartGenerator* capture, KorVisChartGenerator* generator) {
  Packer inner;
  KorRecordingPacker packer(inner);
  packer.CaptureChartsInto(capture);
  KorVisRepUnwrapper unwrapper(&packer);
  if (generator != nullptr) unwrapper.SetChartGenerator(generator);
  return unwrapper.Unwrap(model.reps, spacing, 0.01f);
}

template <class Packer>
void ExpectSameCoordinatesAsRebuiltCharts() {
  // `captured` is unwrapped twice and `rebuilt` once, at the second spacing only. Equality
  // therefore also shows that nothing of the pass at 0.5 remains in the coordinates or the
  // snapshots.
  Model captured, rebuilt;
  KorSnapshotChartGenerator snapshots;
  ASSERT_EQ(Unwrap<Packer>(captured, 0.5f, &snapshots, nullptr), S_OK);
  ASSERT_TRUE(snapshots.HasCharts());
  ASSERT_EQ(Unwrap<Packer>(captured, 0.25f, nullptr, &snapshots), S_OK);
  ASSERT_EQ(Unwrap<Packer>(rebuilt, 0.25f, nullptr, nullptr), S_OK);
  EXPECT_EQ(captured.Coordinates(), rebuilt.Coordinates());
}

TEST(KorSnapshotChartGenerator, GivesTheShelfPackerWhatRebuiltChartsGive) {
  ExpectSameCoordinatesAsRebuiltCharts<KorVisBBoxChartPacker>();
}

TEST(KorSnapshotChartGenerator, GivesTheDensePackerWhatRebuiltChartsGive) {
  ExpectSameCoordinatesAsRebuiltCharts<KorVisMaxRectsChartPacker>();
}

// The trace of a pass on snapshots reads as that of a pass that builds the
// charts again.
TEST(KorSnapshotChartGenerator, TracesAsTheModulesGenerator) {
  Model captured, rebuilt;
  KorSnapshotChartGenerator snapshots;
  ASSERT_EQ(Unwrap<KorVisBBoxChartPacker>(captured, 0.5f, &snapshots, nullptr), S_OK);
  std::string fromSnapshots, fromFaces;
  {
    // Tracing starts after the capturing pass, and each block ends its capture before the next
    // begins, so each text holds one pass.
    korvis_test::TraceCapture trace;
    ASSERT_EQ(Unwrap<KorVisBBoxChartPacker>(captured, 0.25f, nullptr, &snapshots), S_OK);
    fromSnapshots = trace.Text();
  }
  {
    korvis_test::TraceCapture trace;
    ASSERT_EQ(Unwrap<KorVisBBoxChartPacker>(rebuilt, 0.25f, nullptr, nullptr), S_OK);
    fromFaces = trace.Text();
  }
  const std::string rep = "Retrieved " + std::to_string(rebuilt.faces.size()) + " GPs.\nCreating Charts...OK!\n";
  // Requiring this text at the very start keeps two empty traces from passing as equal.
  EXPECT_EQ(fromFaces.rfind(rep, 0), 0u) << fromFaces;
  EXPECT_EQ(fromSnapshots, fromFaces);
}

TEST(KorSnapshotChartGenerator, RefusesRepsWithOtherGPsThanCaptured) {
  Model model;
  KorSnapshotChartGenerator snapshots;
  ASSERT_EQ(Unwrap<KorVisBBoxChartPacker>(model, 0.5f, &snapshots, nullptr), S_OK);
  Model larger;
  larger.faces.push_back(korvis_test::FilletStrip());
  // The extra strip has to join the rep as well as `faces`, since the unwrapper sees only the
  // rep's GPs.
  larger.rep.AddGP(larger.faces.back().get());
  EXPECT_EQ(Unwrap<KorVisBBoxChartPacker>(larger, 0.5f, nullptr, &snapshots), E_UNEXPECTED);
}

TEST(KorSnapshotChartGenerator, WithoutCaptureRefusesAnyGP) {
  Model model;
  KorSnapshotChartGenerator nothing;
  EXPECT_FALSE(nothing.HasCharts());
  EXPECT_EQ(Unwrap<KorVisBBoxChartPacker>(model, 0.5f, nullptr, &nothing), E_UNEXPECTED);
}

}  // namespace
