#include "uKvVelmarStripOptions.h"

#include <vector>

#include <gtest/gtest.h>

#include "VelmarStripSearchFixture.h"

namespace {

struct TBelt {
  std::int64_t Length;
  std::int64_t Width;
  int Quantity;
  bool CanRotate;
  double Price = 10.0;
};

// The ids of the belts that anchor the options (the first block's first member), in option order.
std::vector<std::int64_t> AnchorIds(const std::vector<TStripOption>& aOptions) {
  std::vector<std::int64_t> lIds;
  for (const TStripOption& lOption : aOptions) lIds.push_back(lOption.Strip.Blocks.at(0).Members.at(0).SourcePiece->Id);
  return lIds;
}

// An option of one member of aPiece, whose weight is the strip's weight.
TStripOption Option(double aScore, int aRemoved, const TKvVelmarPiece& aPiece) {
  TStripOption lOption;
  lOption.Score = aScore;
  lOption.RemoveIdx.assign(static_cast<std::size_t>(aRemoved), 0);
  TVelmarBlock lBlock;
  TVelmarStripMember lMember;
  lMember.SourcePiece = &aPiece;
  lBlock.Members.push_back(lMember);
  lOption.Strip.Blocks.push_back(lBlock);
  return lOption;
}

}  // namespace

// Which belts anchor the options of the first step, and how many options the step keeps.
TEST(VelmarStripOptions, AnchorsAndBreadth) {
  struct TCase {
    const char* Name;
    int FirstStepTries;
    bool Switched;
    std::vector<TBelt> Belts;
    std::vector<std::int64_t> Anchors;
  };
  const std::vector<TCase> lCases = {
      {"more tries than belts: both anchor", 3, false, {{4000, 900, 1, false}, {3000, 700, 1, false}}, {1, 2}},
      {"no tries still takes one anchor", 0, false, {{4000, 900, 2, false}, {3000, 700, 1, false}}, {1}},
      {"a square turnable belt is not tried turned", 1, false, {{1000, 1000, 1, true}}, {1}},
      {"an oblong turnable belt is tried both ways", 1, false, {{1500, 1000, 1, true}}, {1, 1}},
      {"after the method switch one anchor, one option", 3, true, {{4000, 900, 1, false}, {3000, 700, 1, false}}, {1}},
      // Belts 2 and 3 hold the same area in their width groups, more than belt 1: belt 2, met first, is the
      // dominant anchor.
      {"equal dominant groups: the first met wins",
       1,
       false,
       {{1000, 500, 1, false}, {4000, 600, 1, false}, {3000, 800, 1, false}},
       {1, 2}},
      // The dominant belt scores best and leads; the options of four anchors are cut to three.
      {"the breadth cuts the options",
       3,
       false,
       {{1000, 300, 1, false}, {1000, 400, 1, false}, {1000, 500, 1, false}, {9000, 600, 1, false, 50.0}},
       {4, 1, 2}},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TVelmarStripSearchFixture lRun;
    lRun.Config.FirstStepTries = lCase.FirstStepTries;
    for (const TBelt& lBelt : lCase.Belts)
      lRun.Belt(lBelt.Length, lBelt.Width, lBelt.Quantity, lBelt.CanRotate, lBelt.Price);
    TKvVelmarOptimizer& lOptimizer = lRun.Start();
    lOptimizer.RunState().DynMethodSwitched = lCase.Switched;
    TVelmarStripSearchResult lResult;
    const TVelmarStripSearchSetup lSetup = lRun.Setup();
    TVelmarStripStack lStack(lOptimizer, lSetup, lResult);
    TVelmarStripOptionGenerator lGenerator(lStack);
    std::vector<TStripOption> lOptions;
    lGenerator.GenerateStripOptions(lRun.Pending(), false, lOptions, 0);
    EXPECT_EQ(AnchorIds(lOptions), lCase.Anchors);
  }
}

// The heavier strip goes first whatever its score; weights within 1e-6 go by entries taken, then score; the rank
// methods put entries taken or score before the weight; the required anchor's options lead while it is short.
TEST(VelmarStripOptions, OptionOrder) {
  TVelmarStripSearchFixture lRun;
  const TKvVelmarPiece& lAnchor = lRun.Belt(1000, 100);
  TKvVelmarPiece& lHeavy = lRun.Belt(1000, 100);
  TKvVelmarPiece& lLight = lRun.Belt(1000, 100);
  TKvVelmarPiece& lAlmostLight = lRun.Belt(1000, 100);
  lHeavy.Weight = 3.0;
  lLight.Weight = 2.0;
  lAlmostLight.Weight = 2.0000005;
  TKvVelmarOptimizer& lOptimizer = lRun.Start();
  lOptimizer.SetRequiredAnchor(&lAnchor, 1, false);
  struct TCase {
    const char* Name;
    TStripOption A;
    TStripOption B;
    bool RequiredFirst;
    TStripRankMethod Rank;
    int Expected;
  };
  const std::vector<TCase> lCases = {
      {"heavier first", Option(1.0, 1, lHeavy), Option(9.0, 5, lLight), false, srWeight, -1},
      {"weights within 1e-6: more entries", Option(9.0, 1, lLight), Option(1.0, 2, lAlmostLight), false, srWeight, 1},
      {"same weight and entries: score", Option(2.0, 2, lLight), Option(1.0, 2, lLight), false, srWeight, -1},
      {"all equal", Option(1.0, 2, lLight), Option(1.0, 2, lLight), false, srWeight, 0},
      {"placed rank before weight", Option(1.0, 1, lHeavy), Option(1.0, 2, lLight), false, srPlaced, 1},
      {"score rank before weight", Option(5.0, 1, lLight), Option(1.0, 1, lHeavy), false, srScore, -1},
      {"required anchor leads", Option(1.0, 3, lHeavy), Option(0.0, 1, lAnchor), true, srWeight, 1},
      {"required anchor only while asked", Option(1.0, 3, lHeavy), Option(0.0, 1, lAnchor), false, srWeight, -1},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    EXPECT_EQ(CompareStripOptions(lOptimizer, lCase.A, lCase.B, lCase.RequiredFirst, false, lCase.Rank),
              lCase.Expected);
    EXPECT_EQ(CompareStripOptions(lOptimizer, lCase.B, lCase.A, lCase.RequiredFirst, false, lCase.Rank),
              -lCase.Expected);
  }
}

// The collector keeps the better strip of a group (equal planning: the greater score, the earlier on a tie), books
// the entries taken as blocks, and drops a strip that would end too close to the end of a strip on the stack.
TEST(VelmarStripOptions, CollectorKeepsTheBestOfAGroup) {
  TVelmarStripSearchFixture lRun;
  lRun.Device.MinCutDistance = 100;
  const TKvVelmarPiece& lBelt = lRun.Belt(3000, 500, 3);
  TKvVelmarOptimizer& lOptimizer = lRun.Start();
  TVelmarStripSearchResult lResult;
  const TVelmarStripSearchSetup lSetup = lRun.Setup();
  TVelmarStripStack lStack(lOptimizer, lSetup, lResult);
  TVelmarStrip lBelow;
  lBelow.StripLength = 3000;
  lBelow.StripWidth = 500;
  BuildSoloBlock(lBelow, MakePendingPiece(lBelt, 1, false), 0);
  lStack.Push(lBelow);
  std::vector<TStripOption> lOptions;
  TVelmarStripOfferCollector lCollector(lStack, lOptions);
  const auto lStrip = [&](std::int64_t aLength) {
    TVelmarStrip lS;
    lS.Y = 500;
    lS.StripLength = aLength;
    lS.StripWidth = 500;
    return lS;
  };
  lCollector.Offer(lStrip(6000), {1, 2}, 1.0);
  lCollector.Offer(lStrip(6001), {1}, 2.0);
  lCollector.Offer(lStrip(6002), {2}, 2.0);
  lCollector.Offer(lStrip(3050), {1}, 9.0);  // ends 50 after the strip below
  lCollector.EmitKept();
  lCollector.EmitKept();
  ASSERT_EQ(lOptions.size(), 1u);
  EXPECT_EQ(lOptions[0].Strip.StripLength, 6001);
  EXPECT_EQ(lOptimizer.WorkBlocks(), 4);
  lCollector.Offer(lStrip(6000), {1}, 1.0);
  lCollector.ClearKept();
  lCollector.EmitKept();
  EXPECT_EQ(lOptions.size(), 1u);
}

// A work budget that runs out at any point of the option choice still leaves the options ordered and no more of
// them than the search breadth (three tries here).
TEST(VelmarStripOptions, SpentBudgetStillOrdersAndCutsTheOptions) {
  const auto lRunWith = [](std::int64_t aBudget, std::vector<TStripOption>& aOptions, std::int64_t& aWork) {
    TVelmarStripSearchFixture lRun;
    lRun.Config.FirstStepTries = 3;
    lRun.Config.WorkBudget = aBudget;
    for (int i = 0; i < 6; ++i) lRun.Belt(1000 + 500 * i, 300 + 50 * i, 2, true, 1.0 + i);
    TKvVelmarOptimizer& lOptimizer = lRun.Start();
    TVelmarStripSearchResult lResult;
    const TVelmarStripSearchSetup lSetup = lRun.Setup();
    TVelmarStripStack lStack(lOptimizer, lSetup, lResult);
    TVelmarStripOptionGenerator lGenerator(lStack);
    aOptions.clear();
    lGenerator.GenerateStripOptions(lRun.Pending(), false, aOptions, 0);
    aWork = lOptimizer.CurrentWorkConsumed();
    for (std::size_t i = 1; i < aOptions.size(); ++i)
      if (CompareStripOptions(lOptimizer, aOptions[i - 1], aOptions[i], false, false, srWeight) > 0) return false;
    return true;
  };
  std::vector<TStripOption> lOptions;
  std::int64_t lFullWork = 0;
  ASSERT_TRUE(lRunWith(0, lOptions, lFullWork));
  ASSERT_EQ(lOptions.size(), 3U);
  int lCutShort = 0;
  for (std::int64_t lBudget = 0; lBudget < lFullWork; lBudget += lFullWork / 300 + 1) {
    SCOPED_TRACE(lBudget);
    std::int64_t lWork = 0;
    EXPECT_TRUE(lRunWith(lBudget + 1, lOptions, lWork));
    EXPECT_LE(lOptions.size(), 3U);
    if (lWork < lFullWork && !lOptions.empty()) ++lCutShort;
  }
  EXPECT_GT(lCutShort, 0);
}
