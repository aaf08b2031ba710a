#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/param/KorParamOperator.h"
#include "platform/param/KorParamRelaxationBudget_internal.h"
#include "tests/support/OffReader.h"

namespace {

using korvis_test::TestMesh;

int Flatten(const TestMesh& mesh) {
  std::vector<int> triangles = mesh.triangles;
  std::vector<double> coords = mesh.coords;
  KorParamOperator op(triangles.data(), nullptr, coords.data(), mesh.TriangleCount(), mesh.VertexCount(), 1);
  return op.Run(nullptr);
}

TEST(KorParamRelaxationBudget, CapsStepsByTriangleStepsAndNests) {
  EXPECT_EQ(KorParamRelaxationBudget::Steps(1000, 100), 100);
  {
    const KorParamRelaxationBudget outer(20'000);
    EXPECT_EQ(KorParamRelaxationBudget::Steps(1000, 100), 20);
    EXPECT_EQ(KorParamRelaxationBudget::Steps(100, 100), 100);
    {
      const KorParamRelaxationBudget inner(0);
      EXPECT_EQ(KorParamRelaxationBudget::Steps(1, 100), 0);
      EXPECT_TRUE(KorParamRelaxationBudget::RelaxesNothing());
    }
    EXPECT_EQ(KorParamRelaxationBudget::Steps(1000, 100), 20);
    EXPECT_FALSE(KorParamRelaxationBudget::RelaxesNothing());
  }
  EXPECT_EQ(KorParamRelaxationBudget::Steps(1000, 100), 100);
  EXPECT_FALSE(KorParamRelaxationBudget::RelaxesNothing());
}

// three_peaks folds under the conformal map and flattens only from the
// embedding, which is of use only once relaxed; the plane flattens exactly
// on the conformal map. A budget of nothing refuses the first and keeps the
// second, and the operator is whole again once the budget ends.
TEST(KorParamRelaxationBudget, NoBudgetRefusesOnlyWhatNeedsTheEmbedding) {
  const TestMesh peaks = korvis_test::ReadOff(std::string(KORVIS_TEST_MESHES_DIR) + "/three_peaks.off");
  const TestMesh plane = korvis_test::ReadOff(std::string(KORVIS_TEST_MESHES_DIR) + "/plane.off");
  ASSERT_GT(peaks.TriangleCount(), 0);
  ASSERT_GT(plane.TriangleCount(), 0);
  {
    const KorParamRelaxationBudget none(0);
    EXPECT_NE(Flatten(peaks), 0);
    EXPECT_EQ(Flatten(plane), 0);
  }
  EXPECT_EQ(Flatten(peaks), 0);
}

}  // namespace
