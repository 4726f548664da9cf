#include "Shapes/uKvRightTriangleShape.h"

#include <gtest/gtest.h>

#include <memory>

#include "Model/Objects/uBand.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;

namespace {

TEST(RightTriangleShapeTest, ANewTriangleHasItsRightAngleBottomLeft) {
  TKvRightTriangleShape lNew;
  EXPECT_EQ(lNew.GetParamByName("rightAnglePos"), rapBottomLeft);
  // From text the position starts top left: a text without it gives top left.
  EXPECT_EQ(TKvRightTriangleShape("{}", TDefaultUnits{}).GetParamByName("rightAnglePos"), rapTopLeft);
  EXPECT_EQ(TKvRightTriangleShape(R"({"rightAnglePos":"topRight"})", TDefaultUnits{}).GetParamByName("rightAnglePos"),
            rapTopRight);
  // A copy takes the value copied.
  EXPECT_EQ(TKvRightTriangleShape(lNew).GetParamByName("rightAnglePos"), rapBottomLeft);
  EXPECT_EQ(CopyShape(std::make_shared<TKvRightTriangleShape>())->GetParamByName("rightAnglePos"), rapBottomLeft);
}

// A triangle on a piece of no width has no area: its corner list is still written, but it cannot be grown, and
// shrinking leaves it as it is.
TEST(RightTriangleShapeTest, ATriangleWithoutAreaIsWrittenButNotGrown) {
  TKvRightTriangleShape lShape;
  lShape.SetParamByName("rightAnglePos", rapTopLeft);
  EXPECT_EQ(lShape.GetNetPath(1000, 0, 0, 0), "M0.00,0.00 L1000.00,0.00 L0.00,0.00 Z");
  EXPECT_EQ(lShape.GetNetPath(1000, 0, 0, 10), "M0,0 L1000,0 L0,0 Z ");
  EXPECT_EQ(Outcome([&] { lShape.GetNetPath(1000, 0, 10, 0); }),
            "EArgumentException: Polygon must have at least three distinct points/lines");
  auto lBand = std::make_shared<TBand>();
  lBand->SetThickness(5);
  lShape.SetEdgeBandByName("hypoVeneerId", lBand);
  EXPECT_EQ(Outcome([&] { lShape.GetGrossPath(1000, 0, 0, 0); }),
            "EArgumentException: Polygon must have at least three distinct points/lines");
}

}  // namespace
