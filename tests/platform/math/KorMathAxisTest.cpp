/*
 * Tests how an orthonormal right-handed frame is built from an origin and up to three given
 * directions. A shared helper checks unit lengths, right angles and handedness, and the cases then
 * compare the result with their input. They run from the canonical frame through perpendicular
 * directions to input that is zero, parallel, not finite or extremely short.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/math/KorMathAxis.h"
#include "platform/math/KorMathOIJK.h"

namespace {

void ExpectOrthonormalRightHanded(const KorMathAxis& axis) {
  const KorMathVector& e1 = axis.GetFirstDirection();
  const KorMathVector& e2 = axis.GetSecondDirection();
  const KorMathVector& e3 = axis.GetThirdDirection();
  EXPECT_NEAR(e1.Length(), 1.0, 1e-14);
  EXPECT_NEAR(e2.Length(), 1.0, 1e-14);
  EXPECT_NEAR(e3.Length(), 1.0, 1e-14);
  EXPECT_NEAR(e1.Dot(e2), 0.0, 1e-14);
  EXPECT_NEAR(e1.Dot(e3), 0.0, 1e-14);
  EXPECT_NEAR(e2.Dot(e3), 0.0, 1e-14);
  // The triple product is +1 for a right-handed frame and -1 for a mirrored one; the checks above
  // pass for both.
  EXPECT_NEAR(e1.Cross(e2).Dot(e3), 1.0, 1e-14);
}

// Cosine of the angle between a and b.
double Alignment(const KorMathVector& a, const KorMathVector& b) { return a.Dot(b) / (a.Length() * b.Length()); }

TEST(KorMathAxis, CanonicalFrame) {
  const KorMathOIJK oijk;
  EXPECT_EQ(oijk.GetOrigin().x, 0.0);
  EXPECT_EQ(oijk.GetOrigin().y, 0.0);
  EXPECT_EQ(oijk.GetOrigin().z, 0.0);
  EXPECT_EQ(oijk.GetFirstDirection().x, 1.0);
  EXPECT_EQ(oijk.GetSecondDirection().y, 1.0);
  EXPECT_EQ(oijk.GetThirdDirection().z, 1.0);
  ExpectOrthonormalRightHanded(oijk);
}

TEST(KorMathAxis, OrthogonalDirectionsKeepTheirWayAtUnitLength) {
  // The three directions are perpendicular and already right-handed: (0, 0, 1) x (-1, 0, 0) = (0,
  // -1, 0). So each can survive with only its length changed.
  const KorMathVector first(0.0, 0.0, 3.0), second(-2.0, 0.0, 0.0), third(0.0, -0.5, 0.0);
  const KorMathAxis axis(KorMathPoint(1, 2, 3), first, second, third);
  EXPECT_EQ(axis.GetOrigin().y, 2.0);
  EXPECT_EQ(axis.GetFirstDirection().z, 1.0);
  EXPECT_EQ(axis.GetSecondDirection().x, -1.0);
  EXPECT_EQ(axis.GetThirdDirection().y, -1.0);
  ExpectOrthonormalRightHanded(axis);
}

// The flags set how strictly a direction is compared: first and third must keep their exact way,
// the second only its side.
struct DegenerateCase {
  const char* name;
  KorMathVector first, second, third;
  bool keepsFirst, keepsSecond, keepsThird;  // which given directions survive
};

TEST(KorMathAxis, MissingDirectionsAreCompleted) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const KorMathVector zero;
  // The dot product is 2 * 1 + 1 * (-2) + 0 = 0, so a pair of these needs no correction.
  const KorMathVector down(0, 0, -1), tilted(1, -2, 0.5), across(2, 1, 0);
  // A second direction parallel to the third has nothing left once that part is removed, so it
  // counts as missing. Squaring 1e-300 underflows to zero, so the tiny directions survive only if
  // lengths are computed without plain squares.
  const DegenerateCase cases[] = {
      {"OnlyThird", zero, zero, down, false, false, true},
      {"OnlySecond", zero, tilted, zero, false, true, false},
      {"OnlyFirst", tilted, zero, zero, true, false, false},
      {"FirstAndThird", across, zero, tilted, true, false, true},
      {"FirstAndSecond", across, tilted, zero, true, true, false},
      {"NoneUsable", zero, KorMathVector(nan, 0, 0), KorMathVector(inf, 0, 0), false, false, false},
      {"SecondAlongThird", zero, tilted.Scaled(3.0), tilted, false, false, true},
      {"TinyDirections", KorMathVector(0, 0, 1e-300), KorMathVector(0, -1e-300, 0), KorMathVector(1e-300, 0, 0), true,
       true, true},
  };
  for (const DegenerateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const KorMathAxis axis(KorMathPoint(), c.first, c.second, c.third);
    ExpectOrthonormalRightHanded(axis);
    if (c.keepsFirst) {
      EXPECT_NEAR(Alignment(axis.GetFirstDirection(), c.first), 1.0, 1e-12);
    }
    if (c.keepsThird) {
      EXPECT_NEAR(Alignment(axis.GetThirdDirection(), c.third), 1.0, 1e-12);
    }
    // The second loses only its part along the third.
    if (c.keepsSecond) {
      // A positive cosine only demands less than 90 degrees between the given and the final
      // direction.
      EXPECT_GT(Alignment(axis.GetSecondDirection(), c.second), 0.0);
    }
  }
}

}  // namespace
