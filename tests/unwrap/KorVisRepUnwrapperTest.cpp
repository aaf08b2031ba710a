/*
 * Checks how KorVisRepUnwrapper drives its chart generator and packer: it switches reps to edit
 * mode, has charts made, bisects for a square ratio by packing repeatedly, writes the coordinates
 * and switches the reps back. Recording workers append their calls to one shared log, and their
 * hooks choose results, failures and exceptions. The tests can then compare call order, ratios and
 * mode switches as plain lists. The final tests run with default workers in place of recording
 * ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "platform/vis/Kor3DCustomRep.h"
#include "tests/support/RecordingWorkers.h"
#include "tests/support/TraceCapture.h"
#include "unwrap/KorVisRepUnwrapper.h"

namespace {

using korvis_test::CallLog;
using korvis_test::RecordingGenerator;
using korvis_test::RecordingPacker;
using korvis_test::RecordingSurfacicRep;
using korvis_test::TraceCapture;

class UnwrapperTest : public ::testing::Test {
 protected:
  UnwrapperTest() : packer(log), generator(log) {
    unwrapper.SetPacker(&packer);
    unwrapper.SetChartGenerator(&generator);
    reps.Append(&rep);
  }

  long Count(const std::string& call) const { return std::count(log.begin(), log.end(), call); }

  // Declared before the workers because their constructors receive it, and members are built in
  // order of declaration. The unwrapper comes after the workers it is given pointers to, so it is
  // destroyed before them.
  CallLog log;
  RecordingPacker packer;
  RecordingGenerator generator;
  KorVisRepUnwrapper unwrapper;
  RecordingSurfacicRep rep{true};
  list<Kor3DRep> reps;
};

struct BisectionCase {
  const char* name;
  float tolerance;
  bool fits;
  std::vector<float> ratios;
};

class BisectionTest : public UnwrapperTest, public ::testing::WithParamInterface<BisectionCase> {};

// The search starts between 1 and 3 and tries the middle, 2. A fit moves the upper bound down to
// 1.5, 1.25 and so on; a miss moves the lower bound up to 2.5, 2.75 and so on. It continues while
// the width exceeds the tolerance: for 0.01 the widths 2, 1, 0.5 down to 0.015625 make eight
// steps, and 0.0078125 ends it. With a tolerance of 1 the second width is no longer greater, so
// one step remains.
TEST_P(BisectionTest, TriesTheRatiosOfTheTolerance) {
  const BisectionCase& c = GetParam();
  packer.packResult = [&](float) { return c.fits ? S_OK : S_FALSE; };
  EXPECT_EQ(unwrapper.Unwrap(reps, 2.0f, c.tolerance), S_OK);
  EXPECT_EQ(packer.ratios, c.ratios);
  EXPECT_EQ(Count("Pack"), static_cast<long>(c.ratios.size()));
  // One question per packing, and one more after the loop for the final figures.
  EXPECT_EQ(Count("GetPackingEfficiency"), static_cast<long>(c.ratios.size()) + 1);
  EXPECT_EQ(log.back(), "SetGlobalTextureCoordinatesOnCharts");
}

INSTANTIATE_TEST_SUITE_P(
    Tolerances, BisectionTest,
    ::testing::Values(
        BisectionCase{"AllFit", 0.01f, true, {2.0f, 1.5f, 1.25f, 1.125f, 1.0625f, 1.03125f, 1.015625f, 1.0078125f}},
        BisectionCase{"NoneFit", 0.01f, false, {2.0f, 2.5f, 2.75f, 2.875f, 2.9375f, 2.96875f, 2.984375f, 2.9921875f}},
        BisectionCase{"OneStep", 1.5f, true, {2.0f}}, BisectionCase{"OneStepAtOne", 1.0f, false, {2.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnwrapperTest, CallsTheWorkersInOrder) {
  // A tolerance of 1.5 allows a single step, so the expected list holds one round of packing.
  ASSERT_EQ(unwrapper.Unwrap(reps, 3.0f, 1.5f), S_OK);
  const CallLog expected = {"GenerateCharts",
                            "SetChartCollection",
                            "SetSpacing",
                            "SetSquareRatio",
                            "Pack",
                            "GetPackingEfficiency",
                            "GetSquareRatio",
                            "GetPackingEfficiency",
                            "SetGlobalTextureCoordinatesOnCharts"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(packer.spacing, 3.0f);
}

TEST_F(UnwrapperTest, StepCountDependsOnTheToleranceAlone) {
  struct {
    float tolerance;
    size_t steps;
  } cases[] = {{0.01f, 8}, {std::ldexp(1.0f, -22), 23}, {0.5f, 2}};
  // With 2^-22 the widths run from 2^1 down to 2^-21, which is 23 steps. With 0.5 they are 2 and
  // 1.
  for (const auto& c : cases)
    for (bool fits : {true, false}) {
      // The recorder goes on adding to its list, so it is emptied before each run.
      packer.ratios.clear();
      packer.packResult = [&](float) { return fits ? S_OK : S_FALSE; };
      EXPECT_EQ(unwrapper.Unwrap(reps, 0.0f, c.tolerance), S_OK);
      EXPECT_EQ(packer.ratios.size(), c.steps) << c.tolerance << (fits ? " fits" : " grows");
    }
}

TEST_F(UnwrapperTest, ToleranceBelowFloatResolutionStillEnds) {
  // Near 3 adjacent floats are 2^-22 apart and near 1 they are 2^-23 apart, so halving a width of
  // 2 reaches neighbours after 23 or 24 steps. The middle then rounds to one of the bounds, and a
  // loop that looked at the width alone would run forever.
  for (float tolerance : {std::ldexp(1.0f, -23), 1e-30f, std::numeric_limits<float>::denorm_min()})
    for (bool fits : {true, false}) {
      packer.ratios.clear();
      packer.packResult = [&](float) { return fits ? S_OK : S_FALSE; };
      EXPECT_EQ(unwrapper.Unwrap(reps, 0.0f, tolerance), S_OK);
      EXPECT_LE(packer.ratios.size(), 24u);
      // Every ratio tried is new: the loop never repeats a step.
      std::vector<float> sorted = packer.ratios;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    }
}

TEST_F(UnwrapperTest, ToleranceOfTwoOrNaNPacksNothing) {
  // The starting width is 2, so none of these is exceeded, and a comparison with NaN is false.
  // Charts are made and handed over, but without a packing there is nothing to write, hence
  // E_FAIL.
  for (float tolerance : {2.0f, 5.0f, std::numeric_limits<float>::quiet_NaN()}) {
    log.clear();
    TraceCapture trace;
    EXPECT_EQ(unwrapper.Unwrap(reps, 1.0f, tolerance), E_FAIL);
    EXPECT_EQ(log, (CallLog{"GenerateCharts", "SetChartCollection", "SetSpacing"}));
    EXPECT_EQ(trace.Text(), "Packing Charts...\n");
    EXPECT_EQ(rep.GetEditMode(), 0);
  }
}

TEST_F(UnwrapperTest, BadArgumentsTouchNothing) {
  // The arguments are checked before any rep is switched or worker called. A spacing of zero is
  // valid, as the call after the loop shows.
  for (auto [spacing, tolerance] : {std::pair{-1.0f, 0.01f}, {0.0f, 0.0f}, {1.0f, -0.5f}}) {
    EXPECT_EQ(unwrapper.Unwrap(reps, spacing, tolerance), E_INVALIDARG);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(rep.editModeCalls.empty());
  }
  EXPECT_EQ(unwrapper.Unwrap(reps, 0.0f, 0.01f), S_OK);
  // The cast selects the overload for a single rep.
  EXPECT_EQ(unwrapper.Unwrap(static_cast<Kor3DRep*>(nullptr), 1.0f, 0.01f), E_INVALIDARG);
}

TEST_F(UnwrapperTest, SingleRepAlwaysUsesSpacing20AndTolerance001) {
  // The list form would refuse both values, but this form ignores them. Eight packings are what a
  // tolerance of 0.01 gives.
  EXPECT_EQ(unwrapper.Unwrap(&rep, -5.0f, 0.0f), S_OK);
  EXPECT_EQ(packer.spacing, 20.0f);
  EXPECT_EQ(packer.ratios.size(), 8u);
  EXPECT_EQ(rep.editModeCalls, (std::vector<int>{1, 0}));
}

TEST_F(UnwrapperTest, FitAndGrowthDecideWhichBoundMoves) {
  // The last step reporting S_FALSE still writes, and any non-negative result
  // other than S_FALSE counts as a fit.
  packer.packResult = [](float ratio) { return ratio < 1.2f ? S_FALSE : 2; };
  // Ratios 2, 1.5 and 1.25 fit and 1.125 does not; then come 1.1875, 1.21875, 1.203125 and finally
  // 1.1953125, which does not fit. The coordinates are written all the same.
  EXPECT_EQ(unwrapper.Unwrap(reps, 0.0f, 0.01f), S_OK);
  EXPECT_EQ(packer.ratios[1], 1.5f);
  EXPECT_EQ(log.back(), "SetGlobalTextureCoordinatesOnCharts");
}

TEST_F(UnwrapperTest, WritingResultIsTheResult) {
  packer.failAt = "SetGlobalTextureCoordinatesOnCharts";
  packer.failure = E_UNEXPECTED;
  EXPECT_EQ(unwrapper.Unwrap(reps, 0.0f, 0.5f), E_UNEXPECTED);
  EXPECT_EQ(rep.editModeCalls, (std::vector<int>{1, 0}));
}

TEST_F(UnwrapperTest, EditModeIsOnWhileChartsAreMadeAndOffAfter) {
  Kor3DCustomRep custom;
  RecordingSurfacicRep ready(false);
  reps.Append(&custom);
  reps.Append(&ready);
  int destroyed = 0;
  generator.destroyed = &destroyed;
  EXPECT_EQ(unwrapper.Unwrap(reps, 0.0f, 0.5f), S_OK);
  // The generator must find no surface that still needs edit mode: the fixture's rep has been
  // switched by then, and the other one did not need it.
  EXPECT_EQ(generator.needsEditModeSeen, (std::vector<bool>{false, false}));
  EXPECT_EQ(rep.editModeCalls, (std::vector<int>{1, 0}));
  EXPECT_TRUE(ready.editModeCalls.empty());
  EXPECT_EQ(destroyed, 2);
}

// Every way out after the reps were switched switches them back and destroys
// the charts made so far.
struct FailureCase {
  const char* failAt;
  bool throws;
};

class UnwrapFailureTest : public UnwrapperTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UnwrapFailureTest, RestoresRepsAndDestroysCharts) {
  int destroyed = 0;
  generator.destroyed = &destroyed;
  const std::string at = GetParam().failAt;
  // The reps must already be switched back when the charts go.
  bool switchedBackFirst = true;
  // The generator has its own fields for failing, while the packer is told the name of the call.
  // Even when the generator fails or throws, the two charts it has made must be destroyed.
  if (at == "GenerateCharts") {
    generator.result = E_OUTOFMEMORY;
    generator.throws = GetParam().throws;
  } else if (GetParam().throws) {
    packer.throwAt = at;
  } else {
    packer.failAt = at;
    packer.failure = E_OUTOFMEMORY;
  }
  // Runs as a chart is destroyed. The result is combined with the earlier one, so a single chart
  // destroyed too early keeps the flag false.
  generator.onChartDestroyed = [&] { switchedBackFirst = switchedBackFirst && rep.GetEditMode() == 0; };
  if (GetParam().throws)
    EXPECT_THROW(unwrapper.Unwrap(reps, 0.0f, 0.01f), std::bad_alloc);
  else
    EXPECT_EQ(unwrapper.Unwrap(reps, 0.0f, 0.01f), E_OUTOFMEMORY);
  EXPECT_TRUE(switchedBackFirst);
  EXPECT_EQ(rep.editModeCalls, (std::vector<int>{1, 0}));
  EXPECT_EQ(destroyed, 2);
  // The unwrapper is usable again afterwards.
  packer.failAt.clear();
  packer.throwAt.clear();
  generator.result = S_OK;
  generator.throws = false;
  EXPECT_EQ(unwrapper.Unwrap(reps, 0.0f, 0.5f), S_OK);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, UnwrapFailureTest,
                         ::testing::Values(FailureCase{"GenerateCharts", false}, FailureCase{"GenerateCharts", true},
                                           FailureCase{"SetChartCollection", false}, FailureCase{"SetSpacing", false},
                                           FailureCase{"SetSquareRatio", false}, FailureCase{"Pack", false},
                                           FailureCase{"SetGlobalTextureCoordinatesOnCharts", false},
                                           FailureCase{"SetSquareRatio", true}, FailureCase{"Pack", true},
                                           FailureCase{"SetGlobalTextureCoordinatesOnCharts", true}),
                         [](const auto& info) {
                           // Steps such as Pack appear twice in the list, so the suffix keeps the
                           // test names unique.
                           return std::string(info.param.failAt) + (info.param.throws ? "Throws" : "Fails");
                         });

TEST_F(UnwrapperTest, RepsBehindANullEntryAreLeftAloneAndTheOthersRestored) {
  RecordingSurfacicRep behind(true);
  list<Kor3DRep> withNull;
  // The null ends the walk over the list, both when switching on and when switching back, so the
  // rep behind it sees neither call. The unwrap still succeeds with what came before.
  withNull.Append(&rep);
  withNull.Append(nullptr);
  withNull.Append(&behind);
  EXPECT_EQ(unwrapper.Unwrap(withNull, 0.0f, 0.5f), S_OK);
  EXPECT_EQ(rep.editModeCalls, (std::vector<int>{1, 0}));
  EXPECT_FALSE(rep.NeedsEditMode() && rep.GetEditMode() == 1);
  EXPECT_TRUE(behind.editModeCalls.empty());
}

TEST_F(UnwrapperTest, RepThatDoesNotSwitchIsStillSwitchedBack) {
  // This rep records the switch but does not take it on. Switching back must therefore depend on
  // the attempt having been made, not on the mode the rep then reports.
  RecordingSurfacicRep stubborn(true, false);
  list<Kor3DRep> one;
  one.Append(&stubborn);
  unwrapper.Unwrap(one, 0.0f, 0.5f);
  EXPECT_EQ(stubborn.editModeCalls, (std::vector<int>{1, 0}));
}

TEST_F(UnwrapperTest, NullWorkersAreRefused) {
  EXPECT_EQ(unwrapper.SetPacker(nullptr), E_INVALIDARG);
  EXPECT_EQ(unwrapper.SetChartGenerator(nullptr), E_INVALIDARG);
  // The refused calls must leave the earlier workers in place: the counts below come from the
  // recorders set by the fixture.
  EXPECT_EQ(unwrapper.Unwrap(reps, 0.0f, 1.5f), S_OK);
  EXPECT_EQ(Count("GenerateCharts"), 1);
  EXPECT_EQ(Count("Pack"), 1);
}

TEST_F(UnwrapperTest, NegativeThreadCountIsRefused) {
  EXPECT_EQ(unwrapper.SetThreadCount(-1), E_INVALIDARG);
  // Zero is accepted as well; only the negative count is refused.
  for (int count : {0, 1, 4}) EXPECT_EQ(unwrapper.SetThreadCount(count), S_OK) << count;
  EXPECT_EQ(unwrapper.Unwrap(reps, 0.0f, 1.5f), S_OK);
  EXPECT_EQ(Count("GenerateCharts"), 1);
}

TEST_F(UnwrapperTest, TracesEveryStep) {
  TraceCapture trace;
  // A tolerance of 1 gives one step, so the whole text can be compared. The efficiency of 0.5
  // comes from the recording packer.
  ASSERT_EQ(unwrapper.Unwrap(reps, 0.0f, 1.0f), S_OK);
  EXPECT_EQ(trace.Text(),
            "Packing Charts...\n"
            "\titeration: 1\n"
            "\t\tleft: 1.000000\tright: 3.000000\n"
            "\t\tratio: 2.000000\n"
            "\t\tefficiency: 0.500000\n"
            "Iterative Packing SUCCEEDED:\n"
            "\t best ratio: 2.000000\n"
            "\t best efficiency: 0.500000\n");
}

TEST_F(UnwrapperTest, TracesOnlyWhenStageAndChannelAllow) {
  // Either switch alone is enough to silence the trace.
  for (auto [stage, channel] : {std::pair{false, true}, {true, false}}) {
    log.clear();
    TraceCapture trace(stage, channel);
    ASSERT_EQ(unwrapper.Unwrap(reps, 0.0f, 1.0f), S_OK);
    EXPECT_EQ(trace.Text(), "");
    // The packer is asked the same questions whether or not anything prints.
    EXPECT_EQ(Count("GetPackingEfficiency"), 2);
    EXPECT_EQ(Count("GetSquareRatio"), 1);
  }
}

TEST(UnwrapperDefaultsTest, EmptyListFailsInTheDefaultPacker) {
  for (int call = 0; call < 2; ++call) {
    KorVisRepUnwrapper unwrapper;
    list<Kor3DRep> empty;
    TraceCapture trace;
    // Only the heading is traced, because the default packer fails before any iteration is
    // reported.
    EXPECT_EQ(unwrapper.Unwrap(empty, 0.0f, 0.01f), E_FAIL);
    EXPECT_EQ(trace.Text(), "Packing Charts...\n");
  }
}

TEST(UnwrapperDefaultsTest, DefaultsStandInOnlyForTheCall) {
  CallLog log;
  RecordingGenerator generator(log);
  KorVisRepUnwrapper unwrapper;
  unwrapper.SetChartGenerator(&generator);
  RecordingSurfacicRep rep(false);
  list<Kor3DRep> reps;
  reps.Append(&rep);
  // The default packer places the generator's charts; the generator set by
  // the caller stays set for the next call.
  EXPECT_EQ(unwrapper.Unwrap(reps, 0.0f, 0.01f), S_OK);
  EXPECT_EQ(unwrapper.Unwrap(reps, 0.0f, 0.01f), S_OK);
  // The default packer does not write to this log, so the generator's two calls are all it holds.
  // Had the first run dropped the caller's generator, the second entry would be absent.
  EXPECT_EQ(log, (CallLog{"GenerateCharts", "GenerateCharts"}));
}

}  // namespace
