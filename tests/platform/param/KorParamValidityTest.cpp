#include "platform/param/KorParamValidity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/param/KorParamPredicates_internal.h"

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
  EXPECT_EQ(korparam::Orient2dSign(0.1, 0.1, 0.2, 0.2 + 1e-17, 0.3, 0.3), korparam::Orient2dSign(0.1, 0.1, 0.2, 0.2, 0.3, 0.3));
  EXPECT_EQ(korparam::Orient2dSign(1e-300, 0.0, 0.0, 1e-300, -1e-300, 0.0), 1);
}

}  // namespace
