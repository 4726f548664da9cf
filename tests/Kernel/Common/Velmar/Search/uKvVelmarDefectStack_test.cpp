#include "Velmar/Search/uKvVelmarDefectStack.h"

#include <ostream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "Velmar/Run/uKvVelmarRun.h"
#include "support/VelmarCandidateChecker.h"
#include "support/VelmarHarness.h"

namespace {

// Three holes side by side from the top edge, each one to the right less deep: a staircase at the top-left.
const TVelmarRect cStairHoles[] = {{0, 0, 1000, 900}, {1000, 0, 1000, 600}, {2000, 0, 1000, 300}};

struct VelmarDefectStack : ::testing::Test {
  VelmarDefectStack() {
    F.Roll.Holes.assign(std::begin(cStairHoles), std::end(cStairHoles));
    F.Material.Reusable.Enabled = true;
  }

  TVelmarDefectStack Build() {
    F.Start();
    TVelmarCandidateFinisher lFinisher(F.Judge);
    return BuildDefectStackCandidate(*F.Optimizer, F.Rules, F.Judge, lFinisher, F.Pieces.TotalQuantity());
  }

  TVelmarStripSearchFixture F;
};

bool OverlapsAHole(const TKvVelmarCandidate& aCandidate) {
  for (const TVelmarStrip& lStrip : aCandidate.Strips)
    for (const TVelmarRect& lHole : aCandidate.Roll.Holes)
      if (RectsOverlap(lStrip.Rect(), lHole)) return true;
  return false;
}

// The most urgent belt goes first, then the longer runs; each strip starts right of the step of its band, and the
// stack stops at the first belt that no longer fits across.
TEST_F(VelmarDefectStack, StacksTheBeltsMostUrgentAndLongestFirstRightOfTheHolesOfEachBand) {
  F.Config.OptionalPriorityBelow = 5;
  const TKvVelmarPiece& lShortUrgent = F.Belt(4000, 300, 1, false, 10.0, 8);
  const TKvVelmarPiece& lLong = F.Belt(7500, 400, 1, false, 10.0, 6);
  const TKvVelmarPiece& lWide = F.Belt(6000, 900, 1, false, 10.0, 6);
  F.Belt(5000, 500, 1, false, 10.0, 6);  // 1600 of the width is taken: the stack ends here
  F.Belt(3000, 100, 1, false, 10.0, 6);  // it would still fit, but comes after the end
  const TVelmarDefectStack lStack = Build();
  ASSERT_NE(lStack.Layout, nullptr);
  ASSERT_NE(lStack.Finished, nullptr);
  std::vector<std::tuple<const TKvVelmarPiece*, std::int64_t, std::int64_t>> lPlaced;
  for (const TVelmarStrip& lStrip : lStack.Layout->Strips)
    lPlaced.emplace_back(lStrip.Blocks.at(0).Members.at(0).SourcePiece, lStrip.X, lStrip.Y);
  std::sort(lPlaced.begin(), lPlaced.end(),
            [](const auto& aA, const auto& aB) { return std::get<2>(aA) < std::get<2>(aB); });
  const std::vector<std::tuple<const TKvVelmarPiece*, std::int64_t, std::int64_t>> lExpected = {
      {&lShortUrgent, 3000, 0}, {&lLong, 2000, 300}, {&lWide, 1000, 700}};
  EXPECT_EQ(lPlaced, lExpected);
  EXPECT_FALSE(OverlapsAHole(*lStack.Finished));
  EXPECT_TRUE(HoledLayoutConsistent(lStack.Finished.get()));
  EXPECT_EQ(VelmarCandidateFaults(*lStack.Finished), "");
}

// A belt whose run does not fit the length left beside the holes of its band is passed over; the next one that fits
// takes the place.
TEST_F(VelmarDefectStack, ABeltTooLongForItsBandIsPassedOver) {
  const TKvVelmarPiece& lTooLong = F.Belt(9000, 200);
  const TKvVelmarPiece& lFits = F.Belt(6000, 200);
  const TVelmarDefectStack lStack = Build();
  ASSERT_NE(lStack.Layout, nullptr);
  ASSERT_EQ(lStack.Layout->Strips.size(), 1U);
  EXPECT_EQ(lStack.Layout->Strips[0].Blocks.at(0).Members.at(0).SourcePiece, &lFits);
  EXPECT_NE(&lTooLong, &lFits);
}

struct TNoStackCase {
  const char* Name;
  bool Holes;
  bool Reusable;
  bool BaselineHoles;
};

// Test names show the case.
void PrintTo(const TNoStackCase& aCase, std::ostream* aOut) { *aOut << aCase.Name; }

class VelmarDefectStackCases : public ::testing::TestWithParam<TNoStackCase> {};

TEST_P(VelmarDefectStackCases, IsBuiltOnlyOnAHoledRollWithRemnantsAndWithoutTheBaselineSwitch) {
  const TNoStackCase& lCase = GetParam();
  TVelmarStripSearchFixture lF;
  if (lCase.Holes) lF.Roll.Holes.assign(std::begin(cStairHoles), std::end(cStairHoles));
  lF.Material.Reusable.Enabled = lCase.Reusable;
  lF.LayoutSwitches.BaselineHoles = lCase.BaselineHoles;
  lF.Belt(5000, 400, 2);
  lF.Start();
  TVelmarCandidateFinisher lFinisher(lF.Judge);
  const TVelmarDefectStack lStack =
      BuildDefectStackCandidate(*lF.Optimizer, lF.Rules, lF.Judge, lFinisher, lF.Pieces.TotalQuantity());
  const bool lBuilt = lCase.Holes && lCase.Reusable && !lCase.BaselineHoles;
  EXPECT_EQ(lStack.Layout != nullptr, lBuilt) << lCase.Name;
  EXPECT_EQ(lStack.Finished != nullptr, lBuilt) << lCase.Name;
}

INSTANTIATE_TEST_SUITE_P(Rolls, VelmarDefectStackCases,
                         ::testing::Values(TNoStackCase{"holed", true, true, false},
                                           TNoStackCase{"no holes", false, true, false},
                                           TNoStackCase{"remnants off", true, false, false},
                                           TNoStackCase{"baseline switch", true, true, true}));

nlohmann::json StairRollJob() {
  return nlohmann::json::parse(R"({
    "roll": {"id": 4, "length": 600000, "width": 160000,
             "holes": [{"x": 0, "y": 0, "length": 30000, "width": 90000},
                       {"x": 30000, "y": 0, "length": 30000, "width": 60000},
                       {"x": 60000, "y": 0, "length": 30000, "width": 30000}]},
    "material": {"pricePerSqM": 10.0, "cutCostPerMeter": 0.1,
                 "reusable": {"enabled": true, "allowStairs": true, "minLongerLength": 50000,
                              "minShorterLength": 20000, "valueFactor": 0.5}},
    "optimizer": {"workBudget": 5000000, "firstStepTries": 2, "nextStepTries": 2},
    "pieces": [
      {"id": 1, "length": 400000, "width": 30000, "quantity": 3, "price": 30.0, "weight": 2.0},
      {"id": 2, "length": 250000, "width": 25000, "quantity": 3, "price": 18.0, "weight": 1.0, "canRotate": true}
    ]
  })");
}

// Through the whole run, with and without the baseline: what is handed over keeps off the holes and adds up.
TEST(VelmarDefectStackRun, OnAStaircaseOfTopLeftHolesNoStripCoversAHoleAndTheLayoutAddsUp) {
  for (const char* lBaseline : {"0", "1"}) {
    nlohmann::json lJson = StairRollJob();
    lJson["env"] = {{"KV_VELMAR_BASELINE_HOLES", lBaseline}};
    const TVelmarHarnessResult lResult = RunVelmarHarnessJob(ReadVelmarHarnessJob(lJson));
    ASSERT_NE(lResult.Candidate, nullptr) << lBaseline;
    EXPECT_GT(lResult.Candidate->PlacedCount(), 0) << lBaseline;
    EXPECT_FALSE(OverlapsAHole(*lResult.Candidate)) << lResult.Dump;
    EXPECT_TRUE(HoledLayoutConsistent(lResult.Candidate.get())) << lResult.Dump;
    EXPECT_EQ(VelmarCandidateFaults(*lResult.Candidate), "") << lResult.Dump;
  }
}

}  // namespace
