/*
 * Checks that an octagon treats a corner with just one leg as square, and that asking for outlines
 * leaves the shape unchanged. Legs are set by name, outlines are compared as text, and the legs
 * are read back afterwards. The last test repeats this from several threads sharing one shape.
 */
#include "Shapes/uKvOctagonShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Model/Objects/uBand.h"

namespace {

TEST(OctagonShapeTest, ACornerWithOneZeroLegIsSquareAndTheLegsStayAsSet) {
  TKvOctagonShape lShape;
  lShape.SetParamByName("tlV", 50);
  lShape.SetParamByName("blH", 80);
  lShape.SetParamByName("brH", 30);
  lShape.SetParamByName("brV", 40);
  const std::string lSaved = lShape.SaveToString(luMillimeters, auDegrees);
  // The ungrown outline has eight points even where corners are square, which then appear twice.
  // The bottom-right cut runs from 500 - 40 = 460 on the right side to 1000 - 30 = 970 on the
  // bottom.
  EXPECT_EQ(lShape.GetNetPath(1000, 500, 0, 0),
            "M0.00,0.00 L1000.00,0.00 L1000.00,0.00 L1000.00,460.00 L970.00,500.00 L0.00,500.00 L0.00,500.00 "
            "L0.00,0.00 Z");
  // The texts are dropped; these calls only give the shape a chance to change before its legs are
  // read back.
  lShape.GetNetPath(1000, 500, 10, 0);
  lShape.GetGrossPath(1000, 500, 0, 10);
  // Outlines only read the shape: the one-legged corners keep their values.
  EXPECT_EQ(lShape.GetParamByName("tlV"), 50);
  EXPECT_EQ(lShape.GetParamByName("blH"), 80);
  EXPECT_EQ(lShape.GetParamByName("brH"), 30);
  EXPECT_EQ(lShape.SaveToString(luMillimeters, auDegrees), lSaved);
}

TEST(OctagonShapeTest, UncutCornersGrowAsTheRectangle) {
  TKvOctagonShape lShape;
  lShape.SetParamByName("trV", 70);  // one leg only: still square
  // The repeated corners drop out when growing; the result is the rectangle grown by 10.
  const std::string lGrown = lShape.GetNetPath(1000, 500, 10, 0);
  for (const char* lCorner : {"-10.00,-10.00 ", "1010.00,-10.00 ", "1010.00,510.00 ", "-10.00,510.00 "})
    EXPECT_NE(lGrown.find(lCorner), std::string::npos) << lGrown;
  // Each point is written with one comma, so four commas mean four points.
  EXPECT_EQ(std::count(lGrown.begin(), lGrown.end(), ','), 4) << lGrown;
}

// Outlines of one octagon asked for on several threads at once all agree and change nothing.
TEST(OctagonShapeTest, OutlinesMayBeReadOnSeveralThreads) {
  TKvOctagonShape lShape;
  const std::vector<std::pair<std::string, int32_t>> lLegs = {{"tlV", 50}, {"tlH", 0},  {"trV", 60}, {"trH", 60},
                                                              {"brV", 0},  {"brH", 90}, {"blV", 40}, {"blH", 30}};
  // Top left and bottom right have one zero leg each, the corners where an outline that altered
  // the legs would show.
  for (const auto& [lName, lValue] : lLegs) lShape.SetParamByName(lName, lValue);
  auto lBand = std::make_shared<TBand>();
  lBand->SetThickness(4);
  lShape.SetEdgeBandByName("topRightVeneerId", lBand);
  // Reference texts are taken before the first thread starts.
  const std::string lNet = lShape.GetNetPath(1000, 500, 20, 5);
  const std::string lGross = lShape.GetGrossPath(1000, 500, 0, 8);

  std::vector<std::thread> lThreads;
  // Each thread counts in its own element and the vector never grows, so no lock is needed.
  std::vector<int> lMismatches(8, 0);
  for (int lThread = 0; lThread < 8; ++lThread)
    lThreads.emplace_back([&, lThread] {
      for (int i = 0; i < 50; ++i) {
        if (lShape.GetNetPath(1000, 500, 20, 5) != lNet) ++lMismatches[lThread];
        if (lShape.GetGrossPath(1000, 500, 0, 8) != lGross) ++lMismatches[lThread];
      }
    });
  for (std::thread& lThread : lThreads) lThread.join();
  EXPECT_EQ(lMismatches, std::vector<int>(8, 0));
  for (const auto& [lName, lValue] : lLegs) EXPECT_EQ(lShape.GetParamByName(lName), lValue) << lName;
}

}  // namespace
