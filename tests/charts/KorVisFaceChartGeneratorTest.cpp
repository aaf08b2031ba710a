#include <gtest/gtest.h>

#include "charts/KorVisChart.h"
#include "charts/KorVisChartCollection.h"
#include "charts/KorVisFaceChartGenerator.h"
#include "platform/vis/Kor3DCustomRep.h"
#include "platform/vis/Kor3DFaceGP.h"
#include "platform/vis/Kor3DLineGP.h"
#include "platform/vis/KorRef.h"
#include "platform/vis/KorSurfacicRep.h"
#include "tests/support/TraceCapture.h"

namespace {

using korvis_test::TraceCapture;

// A triangle with `n` vertices' worth of floats, so charts can be told apart
// by their vertex count.
KorRef<Kor3DFaceGP> Face(int n) {
  Kor3DFaceGP::Geometry geometry;
  for (int i = 0; i < n; ++i) geometry.vertices.insert(geometry.vertices.end(), {float(i), float(i * i), 0.0f});
  geometry.normals.assign(geometry.vertices.size(), 0.0f);
  return KorRef<Kor3DFaceGP>::Adopt(new Kor3DFaceGP(geometry));
}

std::vector<int> VertexCounts(const KorVisChartCollection& collection) {
  std::vector<int> counts;
  for (int i = 0; i < collection.Size(); ++i) counts.push_back(collection[i]->GetVertexCount());
  return counts;
}

class GeneratorTest : public ::testing::Test {
 protected:
  KorVisFaceChartGenerator generator;
  KorVisChartCollection collection;
  list<Kor3DRep> reps;
};

TEST_F(GeneratorTest, EmptyListMakesNothing) {
  TraceCapture trace;
  EXPECT_EQ(generator.GenerateCharts(reps, &collection), S_OK);
  reps.Append(nullptr);
  EXPECT_EQ(generator.GenerateCharts(reps, &collection), S_OK);
  EXPECT_EQ(collection.Size(), 0);
  EXPECT_EQ(trace.Text(), "");
}

TEST_F(GeneratorTest, OneChartPerGPInOrderWithTraces) {
  Kor3DCustomRep custom;
  auto line = KorRef<Kor3DLineGP>::Adopt(new Kor3DLineGP({0, 0, 0}));
  custom.AddGP(Face(3).get());
  custom.AddGP(line.get());
  custom.AddGP(Face(5).get());
  KorSurfacicRep none;
  reps.Append(&custom);
  reps.Append(&none);
  TraceCapture trace;
  EXPECT_EQ(generator.GenerateCharts(reps, &collection), S_OK);
  EXPECT_EQ(VertexCounts(collection), (std::vector<int>{3, 0, 5}));
  EXPECT_EQ(trace.Text(),
            "Retrieved 3 GPs.\nCreating Charts...OK!\n"
            "Retrieved 0 GPs.\nCreating Charts...OK!\n");
}

TEST_F(GeneratorTest, RepOfAnotherKindEmptiesTheCollection) {
  Kor3DCustomRep custom;
  custom.AddGP(Face(3).get());
  custom.AddGP(Face(4).get());
  Kor3DRep other;
  reps.Append(&custom);
  reps.Append(&other);
  EXPECT_EQ(generator.GenerateCharts(reps, &collection), E_INVALIDARG);
  EXPECT_EQ(collection.Size(), 0);
}

TEST_F(GeneratorTest, RepStillNeedingEditModeKeepsEarlierCharts) {
  Kor3DCustomRep custom;
  custom.AddGP(Face(3).get());
  custom.AddGP(Face(4).get());
  KorSurfacicRep locked(true);
  locked.AddGP(Face(6).get());
  reps.Append(&custom);
  reps.Append(&locked);
  TraceCapture trace;
  EXPECT_EQ(generator.GenerateCharts(reps, &collection), E_INVALIDARG);
  EXPECT_EQ(VertexCounts(collection), (std::vector<int>{3, 4}));
  EXPECT_EQ(trace.Text(), "Retrieved 2 GPs.\nCreating Charts...OK!\n");
}

TEST_F(GeneratorTest, WalkStopsAtTheFirstNull) {
  KorSurfacicRep ready(false);
  ready.AddGP(Face(3).get());
  Kor3DCustomRep custom;
  custom.AddGP(Face(7).get());
  reps.Append(&ready);
  reps.Append(nullptr);
  reps.Append(&custom);
  EXPECT_EQ(generator.GenerateCharts(reps, &collection), S_OK);
  EXPECT_EQ(VertexCounts(collection), (std::vector<int>{3}));
}

}  // namespace
