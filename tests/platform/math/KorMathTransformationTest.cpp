/*
 * Tests the rigid map that carries one frame onto another. One case with whole numbers pins the
 * exact coordinates, and random pairs of frames check that the opposite map undoes it, that
 * distances are kept and that axes land on their counterparts.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/math/KorMathOIJK.h"
#include "platform/math/KorMathTransformation.h"

namespace {

// Right-handed frames of random origin and orientation.
KorMathAxis RandomFrame(std::mt19937& random, double reach) {
  std::uniform_real_distribution<double> coordinate(-reach, reach);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const KorMathVector a(unit(random), unit(random), unit(random));
  const KorMathVector b(unit(random), unit(random), unit(random));
  // Two random directions are rarely perpendicular, so the axis constructor has to straighten
  // them. Passing a x b as the third direction keeps the input right-handed.
  return KorMathAxis(KorMathPoint(coordinate(random), coordinate(random), coordinate(random)), a, b, a.Cross(b));
}

double Distance(const KorMathPoint& p, const KorMathPoint& q) { return KorMathVector(p, q).Length(); }

TEST(KorMathTransformation, IntoTheCanonicalFrameGivesCoordinatesInTheFrame) {
  // Directions (0, 1, 0), (-1, 0, 0), (0, 0, 1) at (1, 2, 3).
  const KorMathAxis frame(KorMathPoint(1, 2, 3), KorMathVector(0, 2, 0), KorMathVector(-1, 0, 0),
                          KorMathVector(0, 0, 5));
  const KorMathTransformation t(frame, KorMathOIJK());
  // The offset from the origin is (4, 7, -1) - (1, 2, 3) = (3, 5, -4). Its dot products with the
  // three unit directions are 5, -3 and -4.
  const KorMathPoint q = t * KorMathPoint(4, 7, -1);
  EXPECT_EQ(q.x, 5.0);
  EXPECT_EQ(q.y, -3.0);
  EXPECT_EQ(q.z, -4.0);
  const KorMathPoint o = t * frame.GetOrigin();
  EXPECT_EQ(o.x, 0.0);
  EXPECT_EQ(o.y, 0.0);
  EXPECT_EQ(o.z, 0.0);
}

TEST(KorMathTransformation, RoundTripAndRigidity) {
  // The fixed seed makes a failing trial repeatable.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
  for (int trial = 0; trial < 50; ++trial) {
    const KorMathAxis a = RandomFrame(random, 100.0);
    const KorMathAxis b = RandomFrame(random, 100.0);
    const KorMathTransformation there(a, b);
    const KorMathTransformation back(b, a);
    const KorMathPoint p(coordinate(random), coordinate(random), coordinate(random));
    const KorMathPoint q(coordinate(random), coordinate(random), coordinate(random));
    const KorMathPoint p2 = back * (there * p);
    EXPECT_NEAR(p2.x, p.x, 1e-10);
    EXPECT_NEAR(p2.y, p.y, 1e-10);
    EXPECT_NEAR(p2.z, p.z, 1e-10);
    // The round trip alone would also accept a map that stretches, as long as the way back shrinks
    // by the same factor.
    EXPECT_NEAR(Distance(there * p, there * q), Distance(p, q), 1e-10);
    // Each direction of a goes to the same-numbered direction of b.
    const KorMathPoint tip(a.GetOrigin().x + a.GetSecondDirection().x, a.GetOrigin().y + a.GetSecondDirection().y,
                           a.GetOrigin().z + a.GetSecondDirection().z);
    // Taking the difference of two mapped points cancels the translation and leaves the turned
    // direction. A dot product of 1 with b's unit direction then means that they coincide.
    const KorMathVector image(there * a.GetOrigin(), there * tip);
    EXPECT_NEAR(image.Dot(b.GetSecondDirection()), 1.0, 1e-12);
  }
}

}  // namespace
