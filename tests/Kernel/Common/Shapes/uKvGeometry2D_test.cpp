/*
 * Checks vector and line arithmetic on small numbers that can be worked out by hand. Points are
 * single precision while vectors are built from doubles, and a line is moved by a vector.
 * Normalizing a zero vector raises an error, whereas parallel lines are reported through a false
 * result.
 */
#include <gtest/gtest.h>

#include "Shapes/uKvGeometry2D.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;

namespace {

TEST(TKvVector2DTest, ArithmeticOnTwoPoints) {
  const TKvVector2D lV = TKvVector2D::CreateFromPoints({1.0f, 2.0f}, {4.0f, 6.0f});
  EXPECT_EQ(lV, TKvVector2D::Create(3.0, 4.0));
  EXPECT_DOUBLE_EQ(lV.Length(), 5.0);
  EXPECT_EQ(lV.Normalize(), TKvVector2D::Create(0.6, 0.8));
  // A quarter turn that maps (x, y) to (-y, x).
  EXPECT_EQ(lV.Perp(), TKvVector2D::Create(-4.0, 3.0));
  EXPECT_DOUBLE_EQ(lV.Dot(lV.Perp()), 0.0);
  // 3 * 2 + 4 * -1 = 2.
  EXPECT_DOUBLE_EQ(lV.Dot({2.0, -1.0}), 2.0);
  EXPECT_EQ(lV.Add({1.0, -1.0}), TKvVector2D::Create(4.0, 3.0));
  EXPECT_EQ(lV.Subtract({1.0, -1.0}), TKvVector2D::Create(2.0, 5.0));
  EXPECT_EQ(lV.Multiply(-0.5), TKvVector2D::Create(-1.5, -2.0));
}

TEST(TKvVector2DTest, NormalizingAZeroVectorFails) {
  EXPECT_EQ(Outcome([] {
              (void)TKvVector2D::CreateFromPoints({7.5f, 1.0f}, {7.5f, 1.0f}).Normalize();
            }),
            "EInvalidOpException: Cannot normalize a zero-length vector.");
  // The shortest distance two single-precision points can have is still a direction.
  const TKvVector2D lTiny = TKvVector2D::CreateFromPoints({0.0f, 0.0f}, {0.0f, 1e-45f}).Normalize();
  // The squared length, about 2e-90, fits a double but would vanish in single precision.
  EXPECT_EQ(lTiny, TKvVector2D::Create(0.0, 1.0));
}

TEST(TKvLine2DTest, OffsetMovesBothPoints) {
  const TKvLine2D lLine = TKvLine2D::Create({0.0f, 0.0f}, {10.0f, 5.0f}).Offset({-1.5, 2.0});
  EXPECT_EQ(lLine.StartPoint, (TZrPointF{-1.5f, 2.0f}));
  EXPECT_EQ(lLine.EndPoint, (TZrPointF{8.5f, 7.0f}));
}

TEST(TKvLine2DTest, IntersectsTheInfiniteLinesAndRefusesParallelOnes) {
  struct TCase {
    const char* theName;
    TKvLine2D theA, theB;
    bool theHit;
    TZrPointF thePoint;
  };
  const TCase lCases[] = {
      {"crossing segments", {{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}, true, {5, 5}},
      {"beyond both segments", {{0, 0}, {1, 0}}, {{5, 1}, {5, 2}}, true, {5, 0}},
      {"reversed direction", {{10, 10}, {0, 0}}, {{10, 0}, {0, 10}}, true, {5, 5}},
      {"parallel", {{0, 0}, {10, 0}}, {{0, 1}, {10, 1}}, false, {-1, -1}},
      {"same line", {{0, 0}, {10, 0}}, {{20, 0}, {30, 0}}, false, {-1, -1}},
      {"opposite directions on one line", {{0, 0}, {10, 0}}, {{10, 0}, {0, 0}}, false, {-1, -1}},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    // The refused cases expect this start value back, so Intersect must leave the point alone when
    // it returns false. In the second case the lines meet at (5, 0), outside both segments.
    TZrPointF lPoint{-1.0f, -1.0f};
    EXPECT_EQ(lCase.theA.Intersect(lCase.theB, lPoint), lCase.theHit);
    EXPECT_FLOAT_EQ(lPoint.X, lCase.thePoint.X);
    EXPECT_FLOAT_EQ(lPoint.Y, lCase.thePoint.Y);
  }
}

}  // namespace
