#include "Velmar/Fill/uKvVelmarRecursiveFill.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "Velmar/Fill/uKvVelmarFillSpace.h"
#include "Velmar/Finish/uKvVelmarJudge.h"
#include "Velmar/Finish/uKvVelmarLayoutGates.h"
#include "Velmar/Search/uKvVelmarFreeRects.h"
#include "Velmar/Search/uKvVelmarStripCommit.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "support/VelmarCandidateChecker.h"

namespace {

// One solo strip at the rectangle's top left for the first pending entry of each belt that fits it unturned.
void SoloOptions(const TVelmarStripRules& aRules, const TVelmarRect& aRect, const std::vector<TPendingPiece>& aPending,
                 std::vector<TStripOption>& aOptions) {
  std::set<const TKvVelmarPiece*> lSeen;
  for (std::size_t i = 0; i < aPending.size(); ++i) {
    const TPendingPiece& lEntry = aPending[i];
    if (!lSeen.insert(lEntry.Source).second || !PendingFitsFreeRect(aRules, 0, lEntry, aRect)) continue;
    TStripOption lOption;
    lOption.Strip = BeltStrip(*lEntry.Source, lEntry.OccurrenceSeq, aRect.Y);
    lOption.Strip.X = aRect.X;
    lOption.RemoveIdx = {static_cast<int>(i)};
    lOption.Score = static_cast<double>(lEntry.EffLength * lEntry.EffWidth);
    aOptions.push_back(lOption);
  }
}

// A roll 10000 x 2000 whose finished layout holds belt A (6000 x 1200) at the top left; the other belts are pending.
struct TFillRun : TVelmarStripSearchFixture {
  explicit TFillRun(std::int64_t aWidthOfA = 1200) { A = &Belt(6000, aWidthOfA); }

  // Commits the base layout and sets the fill up; aPlanningUnits is the run's planning-unit total.
  void Begin(const TVelmarSwitches& aLayoutSwitches = {}) {
    Start();
    Optimizer = std::make_unique<TKvVelmarOptimizer>(Pieces, Config, Device, Material, Roll, OptimizerSwitches,
                                                     aLayoutSwitches);
    Optimizer->SetClock([this] { return Tick; });
    Optimizer->ResetRunState();
    TVelmarStripSearchResult lResult;
    const TVelmarStripSearchSetup lSetup = Setup();
    TVelmarStripStack lStack(*Optimizer, lSetup, lResult);
    lStack.Push(BeltStrip(*A, 1, 0));
    lStack.Commit(true, false);
    Base = CloneCandidate(*lResult.Incumbent, Judge);
    Finisher = std::make_unique<TVelmarCandidateFinisher>(Judge);
    FillSetup.Rules = &Rules;
    FillSetup.Judge = &Judge;
    FillSetup.Finisher = Finisher.get();
    FillSetup.PlanningUnitTotal = Pieces.TotalQuantity();
    FillSetup.Options = [this](const TKvVelmarCandidate&, const TVelmarRect& aRect,
                               const std::vector<TPendingPiece>& aPending, bool,
                               std::vector<TStripOption>& aOptions) { SoloOptions(Rules, aRect, aPending, aOptions); };
    Fill = std::make_unique<TVelmarRecursiveFill>(*Optimizer, FillSetup);
  }

  const TKvVelmarPiece* A = nullptr;
  std::unique_ptr<TVelmarOptimizerCandidate> Base;
  std::unique_ptr<TVelmarCandidateFinisher> Finisher;
  TVelmarRecursiveFillSetup FillSetup;
  std::unique_ptr<TVelmarRecursiveFill> Fill;
};

}  // namespace

// Two B fit right of A, C fits below it. Judged as a leaf only (depth 0), the fill keeps A alone; deeper it places
// every belt, and every layout it hands back is whole.
TEST(VelmarRecursiveFill, FillsTheFreeBandsUpToTheDepthLimit) {
  struct TCase {
    int Depth;
    int Placed;
  };
  for (const TCase lCase : {TCase{0, 1}, TCase{1, 2}, TCase{2, 3}, TCase{5, 4}}) {
    TFillRun lRun;
    lRun.Belt(3000, 500, 2);
    lRun.Belt(4000, 700, 1);
    lRun.Config.RecursiveFillMaxDepth = lCase.Depth;
    lRun.Begin();
    const std::unique_ptr<TVelmarOptimizerCandidate> lFilled = lRun.Fill->RunRecursiveFill(lRun.Base.get());
    ASSERT_NE(lFilled, nullptr) << lCase.Depth;
    EXPECT_EQ(lFilled->PlacedCount(), lCase.Placed) << lCase.Depth;
    EXPECT_EQ(VelmarCandidateFaults(*lFilled), "") << lCase.Depth;
    EXPECT_TRUE(lFilled->IsRecursiveLayout);
  }
}

// The late fill goes on past the depth limit along its first branch, unless told to keep to it.
TEST(VelmarRecursiveFill, LateFillFollowsOneBranchPastTheDepthLimit) {
  for (const bool lCap : {false, true}) {
    TFillRun lRun;
    lRun.Belt(3000, 500, 2);
    lRun.Belt(4000, 700, 1);
    lRun.Config.RecursiveFillMaxDepth = 1;
    lRun.OptimizerSwitches.LateFillDepthCap = lCap;
    lRun.Begin();
    const std::unique_ptr<TVelmarOptimizerCandidate> lFilled = lRun.Fill->LateFillCandidate(*lRun.Base);
    ASSERT_NE(lFilled, nullptr) << lCap;
    EXPECT_EQ(lFilled->PlacedCount(), lCap ? 2 : 4) << lCap;
    EXPECT_EQ(VelmarCandidateFaults(*lFilled), "") << lCap;
    EXPECT_EQ(lFilled->PieceCount(), 4);
  }
  // Nothing that can stand: no late fill.
  TFillRun lRun;
  lRun.Belt(9000, 900, 1);
  lRun.Config.RecursiveFillMaxDepth = 3;
  lRun.Begin();
  EXPECT_EQ(lRun.Fill->LateFillCandidate(*lRun.Base), nullptr);
}

// Each copy costs the run's planning units less the pending ones plus one clone unit: booked directly without a
// threshold; with one, charged first, and a refused charge ends the node with nothing placed.
TEST(VelmarRecursiveFill, EveryCopyIsChargedBeforeItIsMade) {
  for (const bool lPriority : {false, true}) {
    TFillRun lRun;
    lRun.Belt(3000, 500, 1);
    lRun.Config.RecursiveFillMaxDepth = 2;
    lRun.Config.OptionalPriorityBelow = lPriority ? 1 : 0;
    lRun.Begin();
    TKvVelmarOptimizer& lOpt = *lRun.Optimizer;
    const std::int64_t lBefore = lOpt.WorkCloneCost();
    if (lPriority) lOpt.MutableConfig().WorkBudget = lOpt.CurrentWorkConsumed() + cVelmarCloneWeight;
    const std::unique_ptr<TVelmarOptimizerCandidate> lFilled = lRun.Fill->RunRecursiveFill(lRun.Base.get());
    ASSERT_NE(lFilled, nullptr);
    // Two planning units on offer, one pending: two clone units for each copy, one in each free rectangle.
    EXPECT_EQ(lOpt.WorkCloneCost() - lBefore, lPriority ? 0 : 4);
    EXPECT_EQ(lFilled->PlacedCount(), lPriority ? 1 : 2);
  }
}

// A (6000 x 1500) at the top left leaves 4000 x 1500 right of it and a 10000 x 500 band below it. B (3000 x 400)
// fits both for the same score; the larger rectangle comes first, but it lies past A, where B would lengthen the used
// part of the roll to 9000. The fill lays B into the band below A instead, under every depth that tries a belt.
TEST(VelmarRecursiveFill, AnEqualChoiceKeepsTheBeltNearTheStartOfTheRoll) {
  for (const int lDepth : {1, 5}) {
    TFillRun lRun(1500);
    const TKvVelmarPiece& lB = lRun.Belt(3000, 400, 1);
    lRun.Config.RecursiveFillMaxDepth = lDepth;
    lRun.Begin();
    const std::vector<TFreeRectRef> lRects = TVelmarFillSpace(*lRun.Optimizer, lRun.Rules)
                                                 .CollectFreeRects(*lRun.Base, {MakePendingPiece(lB, 1, false)}, false);
    ASSERT_GE(lRects.size(), 2u);
    ASSERT_EQ(lRects[0].Rect.X, 6000) << "the rectangle past A must come first for the fixture to show the order";
    const std::unique_ptr<TVelmarOptimizerCandidate> lFilled = lRun.Fill->RunRecursiveFill(lRun.Base.get());
    ASSERT_NE(lFilled, nullptr) << lDepth;
    ASSERT_EQ(lFilled->PlacedCount(), 2) << lDepth;
    EXPECT_EQ(VelmarCandidateFaults(*lFilled), "") << lDepth;
    std::int64_t lUsed = 0;
    for (const TVelmarStrip& lStrip : lFilled->Strips) lUsed = std::max(lUsed, lStrip.End());
    EXPECT_EQ(lUsed, 6000) << lDepth << "\n" << DumpVelmarCandidate(*lFilled);
  }
}

// A with a 1-unit band above it under a top edge distance of 100. The fill rebuilds the layout: with the edge gate
// the band is absorbed; with KV_VELMAR_NO_EDGE_GATE = "1" the sliver stands as plain waste, which the gate would
// refuse, and the fill still places the belt.
TEST(VelmarRecursiveFill, NoEdgeGateLetsATopSliverStand) {
  const auto lTopSliver = [](const TKvVelmarCandidate& aC) {
    for (const TVelmarRect& lW : aC.Waste)
      if (lW.Y == 0 && lW.RectWidth == 1) return true;
    return false;
  };
  for (const bool lNoGate : {false, true}) {
    TFillRun lRun;
    lRun.Belt(3000, 500, 1);
    lRun.Config.RecursiveFillMaxDepth = 2;
    lRun.Material.MinEdgeDistance.Top = 100;
    lRun.Material.MinEdgeDistanceSet.Top = true;
    TVelmarSwitches lSwitches;
    lSwitches.NoEdgeGate = lNoGate;
    lRun.Begin(lSwitches);
    TVelmarOptimizerCandidate& lBase = *lRun.Base;
    lBase.Strips[0].Y = 1;
    ComputeCutsAndWaste(lBase);
    RescoreCandidate(lBase, lRun.Judge);
    const std::unique_ptr<TVelmarOptimizerCandidate> lFilled = lRun.Fill->RunRecursiveFill(&lBase);
    ASSERT_NE(lFilled, nullptr) << lNoGate;
    EXPECT_EQ(lFilled->PlacedCount(), 2) << lNoGate;
    EXPECT_EQ(lTopSliver(*lFilled), lNoGate) << DumpVelmarCandidate(*lFilled);
    TVelmarOptimizerCandidate lGated = *lFilled;
    lGated.Switches.NoEdgeGate = false;
    EXPECT_EQ(CandidateLayoutAcceptable(&lGated), !lNoGate);
  }
}

TEST(VelmarRecursiveFill, SegmentStripsSortableForStairs) {
  struct TCase {
    const char* Name;
    std::vector<TVelmarRect> Strips;
    bool Segment;
    bool Want;
  };
  const std::vector<TCase> lCases = {
      {"side by side from the start", {{0, 0, 3000, 500}, {3000, 0, 2000, 800}}, true, true},
      {"given out of order", {{3000, 0, 2000, 800}, {0, 0, 3000, 500}}, true, true},
      {"not a segment layout", {{0, 0, 3000, 500}, {3000, 0, 2000, 800}}, false, false},
      {"one strip", {{0, 0, 3000, 500}}, true, false},
      {"a gap between", {{0, 0, 3000, 500}, {3100, 0, 2000, 800}}, true, false},
      {"one below the top", {{0, 0, 3000, 500}, {3000, 500, 2000, 800}}, true, false},
  };
  for (const TCase& lCase : lCases) {
    TKvVelmarCandidate lC = VelmarRoll(10000, 2000, false);
    AddStrips(lC, lCase.Strips);
    lC.IsSegmentLayout = lCase.Segment;
    EXPECT_EQ(CanSortTopLevelSegmentsForStair(&lC), lCase.Want) << lCase.Name;
  }
  EXPECT_FALSE(CanSortTopLevelSegmentsForStair(nullptr));
}

// A (6000 x 1500) and C (3500 x 500) stack across the roll; B (3000 x 1000) fits only right of A, where no strip of
// the strip search goes. The run's fill places it; judged as a leaf only, the run leaves it out.
TEST(VelmarRecursiveFill, TheRunFillsAFreeBandWithARemainingBelt) {
  std::vector<int> lPlaced;
  for (const int lDepth : {0, 5}) {
    TVelmarStripSearchFixture lRun;
    lRun.Belt(6000, 1500);
    lRun.Belt(3000, 1000);
    lRun.Belt(3500, 500);
    lRun.Config.RecursiveFillMaxDepth = lDepth;
    lRun.Config.RecursiveFillMaxRects = 6;
    lRun.Config.RecursiveFillMaxAnchors = 10;
    lRun.Config.RecursiveFillMaxOptions = 14;
    TKvVelmarOptimizer& lOpt = lRun.Start();
    lOpt.SetRunEnvironment([](const char*) -> const char* { return nullptr; });
    std::unique_ptr<TKvVelmarCandidate> lLayout;
    lOpt.SetOnFoundBetter(
        [&](const TKvVelmarCandidate& aLayout) { lLayout = std::make_unique<TKvVelmarCandidate>(aLayout); });
    lOpt.Run();
    ASSERT_NE(lLayout, nullptr) << lDepth;
    EXPECT_EQ(VelmarCandidateFaults(*lLayout), "") << lDepth;
    lPlaced.push_back(lLayout->PlacedCount());
  }
  EXPECT_EQ(lPlaced, (std::vector<int>{2, 3}));
}
