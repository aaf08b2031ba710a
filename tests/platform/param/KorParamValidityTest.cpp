#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/param/KorParamPredicates_internal.h"
#include "platform/param/KorParamValidity_internal.h"

namespace {

using Verdict = KorParamValidity::Verdict;

struct ValidityCase {
  std::string name;
  std::vector<double> uv;
  std::vector<int> triangles;
  Verdict verdict;
};

class Validity : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(Validity, GivesTheFirstFault) {
  EXPECT_EQ(KorParamValidity(GetParam().uv, GetParam().triangles).GetVerdict(), GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Charts, Validity,
    ::testing::Values(
        ValidityCase{"square", {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 0, 2, 3}, Verdict::Valid},
        ValidityCase{"nan", {0, 0, 1, 0, NAN, 1, 0, 1}, {0, 1, 2, 0, 2, 3}, Verdict::NotFinite},
        ValidityCase{"nan_v", {0, 0, 1, 0, 1, NAN, 0, 1}, {0, 1, 2, 0, 2, 3}, Verdict::NotFinite},
        ValidityCase{"infinite", {0, 0, 1, 0, 1, 1, -INFINITY, 1}, {0, 1, 2, 0, 2, 3}, Verdict::NotFinite},
        // Finiteness is decided before orientation, whichever triangle comes first.
        ValidityCase{"flipped_then_nan", {0, 0, 1, 0, 1, 1, 0, NAN}, {0, 2, 1, 0, 2, 3}, Verdict::NotFinite},
        ValidityCase{"clockwise", {0, 0, 1, 0, 1, 1, 0, 1}, {0, 2, 1}, Verdict::Flipped},
        ValidityCase{"zero_area", {0, 0, 1, 1, 2, 2}, {0, 1, 2}, Verdict::Flipped},
        // Collinear up to the last bit: rounding says area 0 or worse; the exact sign says positive.
        ValidityCase{"sliver_just_positive", {0, 0, 1, 1e-17, 2, 0}, {0, 2, 1}, Verdict::Valid},
        ValidityCase{"overlap", {0, 0, 2, 0, 0, 2, 1, -1, 1, 3, -1, 1}, {0, 1, 2, 3, 4, 5}, Verdict::Overlapping}),
    [](const auto& info) { return info.param.name; });

// The fast evaluation cannot decide these; the exact one must.
TEST(KorParamPredicates, DecidesNearlyCollinearPointsExactly) {
  const double above = std::nextafter(0.5, 1.0), below = std::nextafter(0.5, 0.0);
  EXPECT_EQ(korparam::Orient2dSign(0.5, 0.5, 12.0, 12.0, 24.0, 24.0), 0);
  EXPECT_EQ(korparam::Orient2dSign(0.5, above, 12.0, 12.0, 24.0, 24.0), 1);
  EXPECT_EQ(korparam::Orient2dSign(0.5, below, 12.0, 12.0, 24.0, 24.0), -1);
  EXPECT_EQ(korparam::Orient2dSign(0.1, 0.1, 0.2, 0.2 + 1e-17, 0.3, 0.3),
            korparam::Orient2dSign(0.1, 0.1, 0.2, 0.2, 0.3, 0.3));
  EXPECT_EQ(korparam::Orient2dSign(1e-300, 0.0, 0.0, 1e-300, -1e-300, 0.0), 1);
}

}  // namespace

namespace {

// A strip of 2 x n triangles wound along an arc of `turn` radians, its radius
// growing slowly; past one full turn it lies over itself although every
// triangle stays counter-clockwise.
struct WoundStrip {
  std::vector<double> uv;
  std::vector<int> triangles;
  std::vector<std::vector<int>> loops;

  explicit WoundStrip(double turn, int n = 60) {
    for (int k = 0; k <= n; ++k) {
      const double a = turn * k / n, grow = 1.0 + 0.05 * a;
      uv.insert(uv.end(), {grow * std::cos(a), grow * std::sin(a), 1.5 * grow * std::cos(a), 1.5 * grow * std::sin(a)});
    }
    std::vector<int> loop;
    for (int k = 0; k < n; ++k) {
      const int inner = 2 * k, outer = 2 * k + 1;
      triangles.insert(triangles.end(), {inner, outer, inner + 2, outer, outer + 2, inner + 2});
    }
    // Outer side forward, inner side back: the triangles' own orientation.
    for (int k = 0; k <= n; ++k) loop.push_back(2 * k + 1);
    for (int k = n; k >= 0; --k) loop.push_back(2 * k);
    loops.push_back(loop);
  }
};

TEST(KorParamValidity, SeesAStripWoundOverItselfWithAndWithoutItsBoundary) {
  const WoundStrip once(1.5 * M_PI), twice(2.6 * M_PI);
  EXPECT_EQ(KorParamValidity(once.uv, once.triangles).GetVerdict(), Verdict::Valid);
  EXPECT_EQ(KorParamValidity(once.uv, once.triangles, &once.loops).GetVerdict(), Verdict::Valid);
  EXPECT_EQ(KorParamValidity(twice.uv, twice.triangles).GetVerdict(), Verdict::Overlapping);
  EXPECT_EQ(KorParamValidity(twice.uv, twice.triangles, &twice.loops).GetVerdict(), Verdict::Overlapping);
}

// Only the boundary decides in BoundaryOnly: an overlap is always refused,
// and a boundary that proves nothing (here a slit whose sides touch) refuses
// a chart that the triangles would accept.
TEST(KorParamValidity, BoundaryOnlyRefusesWhatTheBoundaryCannotProve) {
  using Overlaps = KorParamValidity::Overlaps;
  const WoundStrip once(1.5 * M_PI), twice(2.6 * M_PI);
  const KorParamValidity proved(once.uv, once.triangles, &once.loops, Overlaps::BoundaryOnly);
  EXPECT_TRUE(proved.IsValid());
  EXPECT_TRUE(proved.ProvedByBoundary());
  EXPECT_EQ(KorParamValidity(twice.uv, twice.triangles, &twice.loops, Overlaps::BoundaryOnly).GetVerdict(),
            Verdict::Overlapping);
  // A square slit from the middle of its lower side to its centre: vertices
  // 1 and 3 both lie at (1, 0).
  const std::vector<double> uv = {0, 0, 1, 0, 1, 1, 1, 0, 2, 0, 2, 2, 0, 2};
  const std::vector<int> triangles = {0, 1, 2, 0, 2, 6, 6, 2, 5, 5, 2, 4, 4, 2, 3};
  const std::vector<std::vector<int>> loops = {{0, 1, 2, 3, 4, 5, 6}};
  const KorParamValidity slit(uv, triangles, &loops);
  EXPECT_TRUE(slit.IsValid());
  EXPECT_FALSE(slit.ProvedByBoundary());
  EXPECT_EQ(KorParamValidity(uv, triangles, &loops, Overlaps::BoundaryOnly).GetVerdict(), Verdict::Overlapping);
}

// Two counter-clockwise loops prove nothing: the triangles decide.
TEST(KorParamValidity, FallsBackToTheTrianglesWhenTheLoopsProveNothing) {
  const WoundStrip once(1.5 * M_PI);
  std::vector<std::vector<int>> wrong = once.loops;
  wrong.push_back(std::vector<int>(once.loops[0].begin(), once.loops[0].begin() + 3));
  EXPECT_EQ(KorParamValidity(once.uv, once.triangles, &wrong).GetVerdict(), Verdict::Valid);
}

}  // namespace
