#include "uKvRightTriangleShape.h"

#include <gtest/gtest.h>

#include <memory>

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

}  // namespace
