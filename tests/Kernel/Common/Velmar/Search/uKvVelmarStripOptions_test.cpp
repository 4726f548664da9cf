#include "Velmar/Search/uKvVelmarStripOptions.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "support/VelmarCandidateChecker.h"
#include "support/VelmarHarness.h"
#include "uZrExceptions.h"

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

// The stages of a growing strip reach the collector uncopied and are judged and booked as the same strips offered
// whole: the stage ending 50 after the strip below is dropped unbooked, a tie keeps the earlier stage, and the stage
// handed over is the option. While a stage is owed nothing else may reach the collector.
TEST(VelmarStripOptions, TheCollectorJudgesTheStagesOfAGrowingStripAsOffers) {
  struct TStage {
    std::int64_t Length;
    int Belts;
    double Score;
  };
  const std::vector<TStage> lStages = {{3000, 1, 0.5}, {3050, 2, 9.0}, {6000, 2, 2.0}, {9000, 3, 2.0}, {12000, 4, 1.0}};
  std::vector<std::string> lResults;
  for (const bool lStaged : {false, true}) {
    TVelmarStripSearchFixture lRun;
    lRun.Device.MinCutDistance = 100;
    lRun.Roll.RollLength = 20000;
    const TKvVelmarPiece& lBelt = lRun.Belt(3000, 500, 3);
    TKvVelmarOptimizer& lOptimizer = lRun.Start();
    TVelmarStripSearchResult lResult;
    const TVelmarStripSearchSetup lSetup = lRun.Setup();
    TVelmarStripStack lStack(lOptimizer, lSetup, lResult);
    lStack.Push(BeltStrip(lBelt, 1, 0));
    std::vector<TStripOption> lOptions;
    TVelmarStripOfferCollector lCollector(lStack, lOptions);
    ASSERT_TRUE(lCollector.TakesStages());
    const auto lStrip = [](std::int64_t aLength) {
      TVelmarStrip lS;
      lS.Y = 500;
      lS.StripLength = aLength;
      lS.StripWidth = 500;
      return lS;
    };
    lCollector.Offer(lStrip(2000), {0}, 1.0);  // kept before the growing strip
    int lOwed = -1;
    for (int lI = 0; lI < static_cast<int>(lStages.size()); ++lI) {
      const TStage& lStage = lStages[static_cast<std::size_t>(lI)];
      const std::vector<int> lTaken(static_cast<std::size_t>(lStage.Belts), 1);
      if (!lStaged) {
        lCollector.Offer(lStrip(lStage.Length), lTaken, lStage.Score);
      } else if (lCollector.OfferStage(lStrip(lStage.Length), lTaken, lStage.Score)) {
        lOwed = lI;
      }
    }
    if (lStaged) {
      ASSERT_EQ(lOwed, 2);
      EXPECT_THROW(lCollector.EmitKept(), EInvalidOpException);
      EXPECT_THROW(lCollector.Offer(lStrip(2000), {0}, 5.0), EInvalidOpException);
      EXPECT_THROW(lCollector.ClearKept(), EInvalidOpException);
      lCollector.SettleStage(lStrip(6000), std::vector<int>(2, 1));
      EXPECT_THROW(lCollector.SettleStage(lStrip(6000), {}), EInvalidOpException);
    }
    lCollector.EmitKept();
    ASSERT_EQ(lOptions.size(), 1u);
    lResults.push_back(fmt::format("{} {} {} blocks {}", lOptions[0].Strip.StripLength, lOptions[0].RemoveIdx.size(),
                                   lOptions[0].Score, lOptimizer.WorkBlocks()));
  }
  EXPECT_EQ(lResults[0], "6000 2 2 blocks 11");
  EXPECT_EQ(lResults[1], lResults[0]);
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

namespace {

// A residual leaf of a run under the threshold 5 whose required anchor is still short: the strip stack hands each
// required-anchor checkpoint to a leaf evaluator that answers as told and notes the width of the strip it saw.
struct TRequiredLeafRun {
  std::vector<std::string> Lines;  // the required trace, without its prefix
  std::vector<std::int64_t> CheckpointWidths;
  std::vector<TStripOption> Options;
};

TRequiredLeafRun GenerateAtRequiredLeaf(TVelmarStripSearchFixture& aRun, const TKvVelmarPiece* aAnchor,
                                        const std::vector<TPendingPiece>& aPending, const TVelmarRect& aLeaf,
                                        int aCheckpoint, const TVelmarLeafRound* aRound = nullptr) {
  TRequiredLeafRun lOut;
  TKvVelmarOptimizer& lOptimizer = aRun.Start();
  lOptimizer.SetTraceSink([&lOut](const std::string& aLine) {
    const std::string lPrefix = "KV_VELMAR_REQUIRED_TRACE ";
    if (aLine.rfind(lPrefix, 0) == 0) lOut.Lines.push_back(aLine.substr(lPrefix.size()));
  });
  if (aAnchor != nullptr) lOptimizer.SetRequiredAnchor(aAnchor, 1, false);
  TVelmarRunState& lState = lOptimizer.RunState();
  lState.ResidualPhase = true;
  lState.ResidualMode = true;
  lState.ResidualPending = &aPending;
  lState.ResidualBaseUnits = 3;
  lState.ResidualRequiredAnchorMode = aAnchor != nullptr;
  TVelmarStripSearchResult lResult;
  const TVelmarStripSearchSetup lSetup = aRun.Setup();
  TVelmarStripStack lStack(lOptimizer, lSetup, lResult);
  lStack.SetLeafEvaluator([&lOut, aCheckpoint](TVelmarStrip& aStrip, const std::vector<int>&, bool) {
    lOut.CheckpointWidths.push_back(aStrip.StripWidth);
    return aCheckpoint;
  });
  TVelmarStripOptionGenerator(lStack).GenerateLeafOptions(aPending, lOut.Options, aLeaf, aRound);
  return lOut;
}

bool Holds(const std::vector<std::string>& aLines, const std::string& aStart) {
  return std::any_of(aLines.begin(), aLines.end(),
                     [&aStart](const std::string& aLine) { return aLine.rfind(aStart, 0) == 0; });
}

}  // namespace

// In the residual rounds the required anchor R (1.5 m x 1 m, turnable) is looked up and tried alone at the leaf,
// natural first: a rejected try lets R's own strips be the options of the leaf and ends the call; a try that commits
// or stops ends it with no options; where R fits only turned, the turned try and strips follow; where it fits
// neither way, or is not pending, the ordinary anchors supply the options (the mandatory belt Y, 1 m x 0.5 m, after
// its own checkpoint).
TEST(VelmarStripOptions, TheRequiredAnchorIsTriedAloneAtTheLeafFirst) {
  struct TCase {
    const char* Name;
    TVelmarRect Leaf;
    int Checkpoint;
    bool AnchorPending;
    std::vector<std::int64_t> CheckpointWidths;  // of the tries at the leaf: R 1000 natural, 1500 turned, Y 500
    bool AnchorOptionsOnly;                      // every option holds R; else none does
    std::vector<std::string> Traced;
    std::vector<std::string> NotTraced;
  };
  const std::vector<TCase> lCases = {
      {"rejected natural: R's strips",
       {0, 0, 10000, 2000},
       vloRejected,
       true,
       {1000},
       true,
       {"required_option_lookup result=found index=2 source=3", "required_option orientation=natural fit=1",
        "required_option_checkpoint orientation=natural result=rejected",
        "required_option_continuation orientation=natural options="},
       {"required_option orientation=rotated"}},
      {"committed natural: nothing more",
       {0, 0, 10000, 2000},
       vloCommitted,
       true,
       {1000},
       true,
       {"required_option_checkpoint orientation=natural result=committed"},
       {"required_option_continuation", "required_option orientation=rotated"}},
      {"stopped natural: nothing more",
       {0, 0, 10000, 2000},
       vloStopped,
       true,
       {1000},
       true,
       {"required_option_checkpoint orientation=natural result=stopped"},
       {"required_option_continuation", "required_option orientation=rotated"}},
      {"too long natural: turned",
       {0, 0, 1200, 2000},
       vloRejected,
       true,
       {1500},
       true,
       {"required_option orientation=natural fit=0", "required_option orientation=rotated fit=1",
        "required_option_checkpoint orientation=rotated result=rejected",
        "required_option_continuation orientation=rotated options="},
       {"required_option_checkpoint orientation=natural"}},
      {"fits neither way: the ordinary anchors",
       {0, 0, 1200, 900},
       vloRejected,
       true,
       {500},
       false,
       {"required_option orientation=natural fit=0", "required_option orientation=rotated fit=0"},
       {"required_option_checkpoint"}},
      {"not pending: the ordinary anchors",
       {0, 0, 1200, 900},
       vloRejected,
       false,
       {500},
       false,
       {"required_option_lookup result=not-found"},
       {"required_option orientation"}},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TVelmarStripSearchFixture lRun;
    lRun.Config.OptionalPriorityBelow = 5;
    lRun.Switches.RequiredTrace = true;
    lRun.Belt(4000, 600, 1, false, 10.0, 6);
    lRun.Belt(1000, 500, 1, false, 10.0, 8);
    const TKvVelmarPiece& lAnchor = lRun.Belt(1500, 1000, 2, true, 10.0, 8);
    std::vector<TPendingPiece> lPending = lRun.Pending();
    if (!lCase.AnchorPending) lPending.resize(2);
    const TRequiredLeafRun lOut = GenerateAtRequiredLeaf(lRun, &lAnchor, lPending, lCase.Leaf, lCase.Checkpoint);
    EXPECT_EQ(lOut.CheckpointWidths, lCase.CheckpointWidths) << ::testing::PrintToString(lOut.Lines);
    for (const std::string& lLine : lCase.Traced) EXPECT_TRUE(Holds(lOut.Lines, lLine)) << lLine;
    for (const std::string& lLine : lCase.NotTraced) EXPECT_FALSE(Holds(lOut.Lines, lLine)) << lLine;
    const bool lStopped = lCase.Checkpoint != vloRejected;
    EXPECT_EQ(lOut.Options.empty(), lStopped);
    const bool lTurned = lCase.CheckpointWidths == std::vector<std::int64_t>{1500};
    for (const TStripOption& lOption : lOut.Options) {
      const TVelmarStripMember& lFirst = lOption.Strip.Blocks.at(0).Members.at(0);
      EXPECT_EQ(lFirst.SourcePiece == &lAnchor, lCase.AnchorOptionsOnly);
      if (lCase.AnchorOptionsOnly) {
        EXPECT_EQ(lFirst.Rotated, lTurned);
      }
    }
  }
}

// The required trace stays silent when its switch is off; the anchor's options are the same.
TEST(VelmarStripOptions, TheRequiredOptionTraceNeedsItsSwitch) {
  std::vector<std::size_t> lCounts;
  for (const bool lTrace : {true, false}) {
    TVelmarStripSearchFixture lRun;
    lRun.Config.OptionalPriorityBelow = 5;
    lRun.Switches.RequiredTrace = lTrace;
    lRun.Belt(4000, 600, 1, false, 10.0, 6);
    const TKvVelmarPiece& lAnchor = lRun.Belt(1500, 1000, 2, true, 10.0, 8);
    const TRequiredLeafRun lOut =
        GenerateAtRequiredLeaf(lRun, &lAnchor, lRun.Pending(), {0, 0, 10000, 2000}, vloRejected);
    EXPECT_EQ(lOut.Lines.empty(), !lTrace);
    lCounts.push_back(lOut.Options.size());
  }
  EXPECT_GT(lCounts[0], 0U);
  EXPECT_EQ(lCounts[0], lCounts[1]);
}

namespace {

TVelmarPlanningTiers Tiers(std::initializer_list<std::pair<const int, std::int64_t>> aTiers) { return aTiers; }

TStripOption WithRegret(TStripOption aOption, std::optional<TVelmarPlanningTiers> aTiers) {
  aOption.RegretTotal = 0;
  if (aTiers)
    for (const auto& lTier : *aTiers) aOption.RegretTotal += lTier.second;
  aOption.RegretTiers = std::move(aTiers);
  aOption.RegretKnown = true;
  return aOption;
}

}  // namespace

// Ordered by regret, the option that makes fewer mandatory belts impossible goes first, counted from the highest
// planning priority down, before the required anchor and the weight; equal regret falls through to the other keys,
// and without the regret order the regret is not looked at.
TEST(VelmarStripOptions, RegretOrderComesFirst) {
  TVelmarStripSearchFixture lRun;
  const TKvVelmarPiece& lAnchor = lRun.Belt(1000, 100);
  TKvVelmarPiece& lHeavy = lRun.Belt(1000, 100);
  TKvVelmarPiece& lLight = lRun.Belt(1000, 100);
  lHeavy.Weight = 3.0;
  lLight.Weight = 2.0;
  TKvVelmarOptimizer& lOptimizer = lRun.Start();
  lOptimizer.SetRequiredAnchor(&lAnchor, 1, false);
  const TVelmarPlanningTiers lEmpty;
  struct TCase {
    const char* Name;
    TStripOption A;
    TStripOption B;
    bool RegretOrdered;
    int Expected;
  };
  const std::vector<TCase> lCases = {
      {"less regret first, whatever the weight", WithRegret(Option(1.0, 1, lLight), Tiers({})),
       WithRegret(Option(1.0, 1, lHeavy), Tiers({{6, 1}})), true, -1},
      {"the higher tier decides before the total", WithRegret(Option(1.0, 1, lHeavy), Tiers({{7, 1}})),
       WithRegret(Option(1.0, 1, lLight), Tiers({{6, 3}})), true, 1},
      {"regret before the required anchor", WithRegret(Option(1.0, 1, lAnchor), Tiers({{6, 1}})),
       WithRegret(Option(1.0, 1, lLight), Tiers({})), true, 1},
      {"equal regret: the weight", WithRegret(Option(1.0, 1, lLight), Tiers({{6, 2}})),
       WithRegret(Option(1.0, 1, lHeavy), Tiers({{6, 2}})), true, 1},
      {"no regret computed compares as none", WithRegret(Option(1.0, 1, lLight), std::nullopt),
       WithRegret(Option(1.0, 1, lHeavy), Tiers({})), true, 1},
      {"not ordered by regret: the weight", WithRegret(Option(1.0, 1, lHeavy), Tiers({{6, 5}})),
       WithRegret(Option(1.0, 1, lLight), Tiers({})), false, -1},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    const TVelmarPlanningTiers* lRegret = lCase.RegretOrdered ? &lEmpty : nullptr;
    EXPECT_EQ(CompareStripOptions(lOptimizer, lCase.A, lCase.B, true, false, srWeight, lRegret), lCase.Expected);
    EXPECT_EQ(CompareStripOptions(lOptimizer, lCase.B, lCase.A, true, false, srWeight, lRegret), -lCase.Expected);
  }
}

// The options of a residual leaf are ordered by the regret the round prepared only in the required-anchor mode:
// the strips of the mandatory belt H, which lead by planning, carry regret here and go after those of the optional
// belt O (pending first, so that it may anchor); without prepared regret, or without a required anchor, the order
// stays as it was.
TEST(VelmarStripOptions, LeafOptionsFollowTheRoundsRegretInTheRequiredAnchorMode) {
  struct TCase {
    const char* Name;
    bool Anchor;
    bool Regret;
    bool MandatoryFirst;
  };
  const std::vector<TCase> lCases = {
      {"required anchor, regret prepared", true, true, false},
      {"required anchor, no regret", true, false, true},
      {"no required anchor", false, true, true},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TVelmarStripSearchFixture lRun;
    lRun.Config.OptionalPriorityBelow = 5;
    lRun.Belt(2000, 500, 1, false, 10.0, 3);
    const TKvVelmarPiece& lMandatory = lRun.Belt(3000, 600, 2, false, 10.0, 6);
    // The anchor is not pending at this leaf.
    const TKvVelmarPiece& lAnchor = lRun.Belt(1500, 1000, 1, false, 10.0, 8);
    std::vector<TPendingPiece> lPending = lRun.Pending();
    lPending.pop_back();
    const auto lHoldsMandatory = [&](const TStripOption& aOption) {
      return aOption.Strip.Blocks.at(0).Members.at(0).SourcePiece == &lMandatory;
    };
    const TVelmarPlanningTiers lEmpty;
    TVelmarLeafRound lRound;
    lRound.HasBest = [] { return false; };
    lRound.EmptyTiers = &lEmpty;
    int lRegretCalls = 0;
    if (lCase.Regret) {
      lRound.Regret = [&](const TVelmarRect& aLeaf, TStripOption& aOption) {
        ++lRegretCalls;
        EXPECT_EQ(aLeaf, (TVelmarRect{0, 0, 10000, 2000}));
        const std::int64_t lRegret = lHoldsMandatory(aOption) ? 1 : 0;
        aOption.RegretTiers = Tiers({{6, lRegret}});
        aOption.RegretTotal = lRegret;
      };
    }
    const TRequiredLeafRun lOut = GenerateAtRequiredLeaf(lRun, lCase.Anchor ? &lAnchor : nullptr, lPending,
                                                         {0, 0, 10000, 2000}, vloRejected, &lRound);
    ASSERT_GE(lOut.Options.size(), 2U);
    EXPECT_EQ(lHoldsMandatory(lOut.Options.front()), lCase.MandatoryFirst);
    EXPECT_EQ(lRegretCalls > 0, lCase.Anchor && lCase.Regret);
  }
}

// A whole run with a required anchor, coverage safety and the required trace: on a 10 m x 2 m roll the strip of the
// anchor A (1.5 m wide) leaves no room across for the mandatory belt B, so the strip search keeps B's layout as its
// private seed, and at the free leaf beside B the residual round's options begin with A tried alone there, whose
// checkpoint becomes the round's best and is committed.
TEST(VelmarStripOptions, TheResidualRoundTriesTheRequiredAnchorAloneFirst) {
  const nlohmann::json lJson = RequiredAnchorJob();
  std::vector<std::string> lLines;
  TVelmarHarnessOptions lOptions = RequiredAnchorOptions(lLines);
  const TVelmarHarnessResult lResult = RunVelmarHarnessJob(ReadVelmarHarnessJob(lJson), lOptions);
  // The lines in the order they must come, each after the one before.
  const std::vector<std::string> lInOrder = {
      "round_leaf depth=0 leaf=0 kind=0 x=250000 y=0 length=750000 width=200000",
      "required_option_lookup result=found index=0 source=1",
      "required_option orientation=natural fit=1",
      "required_option_checkpoint orientation=natural result=committed",
      "round_options depth=0 leaf=0 count=0 round_best=1 stopped=0",
      "round_commit depth=0 placed=2 required=1 mandatory_remaining=0",
  };
  auto lAt = lLines.begin();
  for (const std::string& lText : lInOrder) {
    lAt = std::find_if(lAt, lLines.end(), [&lText](const std::string& aLine) {
      return aLine.rfind("KV_VELMAR_REQUIRED_TRACE " + lText, 0) == 0;
    });
    ASSERT_NE(lAt, lLines.end()) << lText << "\n" << ::testing::PrintToString(lLines);
  }
  ASSERT_NE(lResult.Candidate, nullptr);
  EXPECT_EQ(lResult.Candidate->PlacedCount(), 2) << lResult.Dump;
  EXPECT_EQ(VelmarCandidateFaults(*lResult.Candidate), "");
}
