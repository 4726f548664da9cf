#include "Velmar/Search/uKvVelmarStripSearch.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "Velmar/Search/uKvVelmarStripCommit.h"
#include "support/VelmarCandidateChecker.h"

namespace {

struct TBeltSpec {
  std::int64_t Length;
  std::int64_t Width;
  int Quantity;
  bool CanRotate;
};

TVelmarStripSearchResult RunSearch(TVelmarStripSearchFixture& aRun) {
  TKvVelmarOptimizer& lOptimizer = aRun.Start();
  TVelmarStripSearchResult lResult;
  const TVelmarStripSearchSetup lSetup = aRun.Setup();
  const std::vector<TPendingPiece> lPending = aRun.Pending();
  SearchStripStacks(lOptimizer, lSetup, lPending, static_cast<int>(lPending.size()), lResult);
  return lResult;
}

}  // namespace

// Four belts of half the roll's length and half its width fill it exactly: nothing is left over.
TEST(VelmarStripSearch, PerfectFitPlacesEveryBeltWithoutWaste) {
  TVelmarStripSearchFixture lRun;
  lRun.Roll.RollLength = 5000000;
  lRun.Roll.RollWidth = 160000;
  lRun.Belt(2500000, 80000, 4);
  const TVelmarStripSearchResult lResult = RunSearch(lRun);
  ASSERT_NE(lResult.Incumbent, nullptr);
  EXPECT_EQ(lResult.Incumbent->PlacedCount(), 4);
  EXPECT_TRUE(lResult.Incumbent->Waste.empty());
  EXPECT_TRUE(lResult.Incumbent->ReusableWaste.empty());
  EXPECT_EQ(VelmarCandidateFaults(*lResult.Incumbent), "");
}

// The best stack found for small rolls: how many belts it holds, and that the layout is sound and the same on a
// second run.
TEST(VelmarStripSearch, FindsTheFullestStackAndIsRepeatable) {
  struct TCase {
    const char* Name;
    std::vector<TBeltSpec> Belts;
    int Placed;
  };
  const std::vector<TCase> lCases = {
      {"two short belts in series, one long below", {{5000, 1000, 2, false}, {10000, 1000, 1, false}}, 3},
      {"one belt per strip, two strips across", {{6000, 800, 4, false}}, 2},
      {"only turned does it fit across", {{1500, 8000, 1, true}}, 1},
      {"too wide either way", {{3000, 2500, 1, false}}, 0},
      {"three widths, the widest pair wins", {{9000, 1200, 1, false}, {9000, 800, 1, false}, {9000, 900, 1, false}}, 2},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    std::string lFirstDump;
    for (int lRound = 0; lRound < 2; ++lRound) {
      TVelmarStripSearchFixture lRun;
      for (const TBeltSpec& lBelt : lCase.Belts) lRun.Belt(lBelt.Length, lBelt.Width, lBelt.Quantity, lBelt.CanRotate);
      const TVelmarStripSearchResult lResult = RunSearch(lRun);
      ASSERT_NE(lResult.Incumbent, nullptr);
      EXPECT_EQ(lResult.Incumbent->PlacedCount(), lCase.Placed);
      // An empty stack is handed back as it is; only a layout that holds strips is a finished one.
      if (lCase.Placed > 0) {
        EXPECT_EQ(VelmarCandidateFaults(*lResult.Incumbent), "");
      }
      const std::string lDump = DumpVelmarCandidate(*lResult.Incumbent);
      if (lRound == 0) lFirstDump = lDump;
      EXPECT_EQ(lDump, lFirstDump);
    }
  }
}

// A roll with a hole at its start, and narrow belts cut as narrow blanks: the layouts stay sound, a row too short
// for every belt is jumped to the hole's band edge, and narrow belts share blanks of at most 300 (three belts), two
// blanks along one strip, which leaves room for the wide belt below.
TEST(VelmarStripSearch, HoledRollsAndNarrowBlanks) {
  struct TCase {
    const char* Name;
    std::function<void(TVelmarStripSearchFixture&)> Prepare;
    std::vector<TBeltSpec> Belts;
    int Placed;
    std::int64_t TopY;
  };
  const auto lHole = [](TVelmarStripSearchFixture& aRun) { aRun.Roll.Holes.push_back({0, 0, 3000, 600}); };
  const auto lNarrow = [](TVelmarStripSearchFixture& aRun) {
    aRun.Device.MinCutDistance = 300;
    aRun.Config.NarrowBlank.Enabled = true;
    aRun.Config.NarrowBlank.AllowSeries = true;
    aRun.Config.NarrowBlank.MaxWidth = 300;
  };
  const std::vector<TCase> lCases = {
      {"a belt fits beside the hole", lHole, {{7000, 600, 1, false}, {10000, 1400, 1, false}}, 2, 0},
      {"the row beside the hole is too short: jump to its band edge", lHole, {{10000, 600, 2, false}}, 2, 600},
      {"narrow belts in narrow blanks", lNarrow, {{4000, 100, 6, false}, {10000, 1500, 1, false}}, 7, 0},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TVelmarStripSearchFixture lRun;
    lCase.Prepare(lRun);
    for (const TBeltSpec& lBelt : lCase.Belts) lRun.Belt(lBelt.Length, lBelt.Width, lBelt.Quantity, lBelt.CanRotate);
    const TVelmarStripSearchResult lResult = RunSearch(lRun);
    ASSERT_NE(lResult.Incumbent, nullptr);
    EXPECT_EQ(lResult.Incumbent->PlacedCount(), lCase.Placed) << DumpVelmarCandidate(*lResult.Incumbent);
    EXPECT_EQ(VelmarCandidateFaults(*lResult.Incumbent), "");
    std::int64_t lTop = lRun.Roll.RollWidth;
    for (const TVelmarStrip& lStrip : lResult.Incumbent->Strips) lTop = std::min(lTop, lStrip.Y);
    EXPECT_EQ(lTop, lCase.TopY);
  }
}

// Nothing to place, or a run cancelled before the search: the empty stack is committed once and becomes the
// incumbent, an empty layout of the roll.
TEST(VelmarStripSearch, EmptyListOrCancelCommitsOneEmptyLeaf) {
  for (const bool lCancelled : {false, true}) {
    SCOPED_TRACE(lCancelled ? "cancelled" : "nothing pending");
    TVelmarStripSearchFixture lRun;
    if (lCancelled) lRun.Belt(5000, 1000, 2);
    lRun.Cancel = lCancelled;
    const TVelmarStripSearchResult lResult = RunSearch(lRun);
    EXPECT_EQ(lResult.Commits, 1);
    ASSERT_NE(lResult.Incumbent, nullptr);
    EXPECT_EQ(lResult.Incumbent->PlacedCount(), 0);
    EXPECT_TRUE(lResult.Incumbent->Strips.empty());
  }
}

// The ordinary mode books its scans, evaluations, blocks and copies on the meter; a third of the work the free
// search takes ends it after fewer leaves, and the best layout found until then is still handed back.
TEST(VelmarStripSearch, WorkBudgetBoundsTheSearch) {
  // The layouts refer to the belts of their run, so both runs live to the end of the test.
  TVelmarStripSearchFixture lFreeRun;
  TVelmarStripSearchFixture lBoundedRun;
  const auto lRunWith = [](TVelmarStripSearchFixture& aRun, std::int64_t aBudget, std::int64_t& aWork) {
    aRun.Config.WorkBudget = aBudget;
    aRun.Belt(3000, 400, 3);
    aRun.Belt(2000, 500, 3);
    aRun.Belt(4000, 300, 2);
    TVelmarStripSearchResult lResult = RunSearch(aRun);
    const TKvVelmarOptimizer& lOptimizer = *aRun.Optimizer;
    EXPECT_GT(lOptimizer.WorkScanElems(), 0);
    EXPECT_GT(lOptimizer.WorkEvalCalls(), 0);
    EXPECT_GT(lOptimizer.WorkBlocks(), 0);
    EXPECT_GT(lOptimizer.WorkCloneCost(), 0);
    aWork = lOptimizer.CurrentWorkConsumed();
    return lResult;
  };
  std::int64_t lFreeWork = 0;
  const TVelmarStripSearchResult lFree = lRunWith(lFreeRun, 0, lFreeWork);
  std::int64_t lBoundedWork = 0;
  const TVelmarStripSearchResult lBounded = lRunWith(lBoundedRun, lFreeWork / 3, lBoundedWork);
  EXPECT_LT(lBoundedWork, lFreeWork);
  EXPECT_LT(lBounded.Commits, lFree.Commits);
  ASSERT_NE(lBounded.Incumbent, nullptr);
  EXPECT_GT(lBounded.Incumbent->PlacedCount(), 0);
  EXPECT_EQ(VelmarCandidateFaults(*lBounded.Incumbent), "");
  ASSERT_NE(lFree.Incumbent, nullptr);
  EXPECT_GE(lFree.Incumbent->PlacedCount(), lBounded.Incumbent->PlacedCount());
  EXPECT_EQ(VelmarCandidateFaults(*lFree.Incumbent), "");
}

// Planning with optional belts: both mandatory belts are placed although the optional ones are worth far more; the
// dead ends give up the least urgent entries first, so the optional belts are left to the phases after the search.
TEST(VelmarStripSearch, PriorityPlanningPlacesMandatoryBeltsFirst) {
  TVelmarStripSearchFixture lRun;
  lRun.Config.OptionalPriorityBelow = 3;
  const TKvVelmarPiece& lMandatory = lRun.Belt(6000, 900, 2, false, 1.0, 5);
  lRun.Belt(6000, 900, 3, false, 90.0, 1);
  lRun.Belt(3000, 200, 1, false, 5.0, 1);
  const TVelmarStripSearchResult lResult = RunSearch(lRun);
  ASSERT_NE(lResult.Incumbent, nullptr);
  int lMandatoryPlaced = 0;
  for (const TVelmarStrip& lStrip : lResult.Incumbent->Strips)
    for (const TVelmarBlock& lBlock : lStrip.Blocks)
      for (const TVelmarStripMember& lMember : lBlock.Members) lMandatoryPlaced += lMember.SourcePiece == &lMandatory;
  EXPECT_EQ(lMandatoryPlaced, 2);
  EXPECT_EQ(lResult.Incumbent->PlacedCount(), 2);
  EXPECT_EQ(VelmarCandidateFaults(*lResult.Incumbent), "");
  EXPECT_FALSE(lResult.HardExhausted);
}

// A long roll and a long list (every entry an anchor): two heavy wide belts come first and rank first, then 400
// light sorter belts whose SET series hold dozens of them. The search stops while it builds the options of the first
// position, before it has any layout, once the offers have booked 300 blocks (inside the first sorter's SET series):
// by a cancel (the end of a roll's own time share reaches the run so), by the end of its time, or by its work
// budget spent at the same point. The roll still gets a layout, and it holds the sorter strip reached, not only the
// heavy belts of the first option.
TEST(VelmarStripSearch, AStopInTheFirstPositionHandsOverTheFullestOptionReached) {
  enum TStop { sCancel, sTime, sBudget };
  std::int64_t lWorkAtStop = 0;
  for (const TStop lStop : {sCancel, sTime, sBudget}) {
    SCOPED_TRACE(lStop == sCancel ? "cancel" : lStop == sTime ? "time" : "budget");
    TVelmarStripSearchFixture lRun;
    lRun.Roll.RollLength = 5000000;
    lRun.Roll.RollWidth = 120000;
    lRun.Config.FirstStepTries = 402;
    lRun.Belt(420000, 51000, 2).Weight = 500.0;
    const TKvVelmarPiece& lSorter = lRun.Belt(180000, 20000, 400);
    if (lStop == sBudget) lRun.Config.WorkBudget = lWorkAtStop;
    TKvVelmarOptimizer& lOptimizer = lRun.Start();
    lOptimizer.RunState().SoftDeadline = 5000;
    bool lStopped = false;
    lOptimizer.SetOnWorkProgress([&](std::int64_t aWork) {
      if (lStopped || lStop == sBudget || lOptimizer.WorkBlocks() < 300) return;
      lStopped = true;
      lWorkAtStop = aWork;
      if (lStop == sCancel) lRun.Cancel = true;
      if (lStop == sTime) lRun.Tick = 6000;
    });
    TVelmarStripSearchResult lResult;
    const std::vector<TPendingPiece> lPending = lRun.Pending();
    SearchStripStacks(lOptimizer, lRun.Setup(), lPending, static_cast<int>(lPending.size()), lResult);
    EXPECT_TRUE(lStop == sBudget || lStopped);
    ASSERT_NE(lResult.Incumbent, nullptr);
    int lSorters = 0;
    for (const TVelmarStrip& lStrip : lResult.Incumbent->Strips)
      for (const TVelmarBlock& lBlock : lStrip.Blocks)
        for (const TVelmarStripMember& lMember : lBlock.Members) lSorters += lMember.SourcePiece == &lSorter;
    EXPECT_GE(lSorters, 30);
    EXPECT_EQ(VelmarCandidateFaults(*lResult.Incumbent), "");
  }
}

// Priority planning on a long pending list: the options of every position cost a charge per entry looked at, so a
// search that only went deeper after building all options of a node would spend the budget before its first whole
// stack and keep a single belt (so it does with this budget). An option of two or more mandatory belts is tried one
// level deeper as soon as it is built, so the first stack is whole: the roll is filled with the mandatory belts.
TEST(VelmarStripSearch, PriorityPlanningReachesAWholeStackBeforeTheBudgetIsSpent) {
  TVelmarStripSearchFixture lRun;
  lRun.Roll.RollLength = 50000;
  lRun.Roll.RollWidth = 8000;
  lRun.Config.OptionalPriorityBelow = 3;
  lRun.Config.WorkBudget = 1000000;
  const TKvVelmarPiece& lMandatory = lRun.Belt(10000, 1000, 40, false, 1.0, 5);
  lRun.Belt(10000, 1000, 60, false, 9.0, 1);
  const TVelmarStripSearchResult lResult = RunSearch(lRun);
  ASSERT_NE(lResult.Incumbent, nullptr);
  int lMandatoryPlaced = 0;
  for (const TVelmarStrip& lStrip : lResult.Incumbent->Strips)
    for (const TVelmarBlock& lBlock : lStrip.Blocks)
      for (const TVelmarStripMember& lMember : lBlock.Members) lMandatoryPlaced += lMember.SourcePiece == &lMandatory;
  EXPECT_EQ(lMandatoryPlaced, 40);
  EXPECT_TRUE(lRun.Optimizer->RunState().OptionCommitted);
  EXPECT_EQ(VelmarCandidateFaults(*lResult.Incumbent), "");
}

namespace {

// Everything of a strip the search may change: its place, its sizes, its group and each block's width and kind.
std::string StripText(const TVelmarStrip& aStrip) {
  std::string lText = fmt::format("{} ({},{},{},{}) +{}:", aStrip.GroupId, aStrip.X, aStrip.Y, aStrip.StripLength,
                                  aStrip.StripWidth, aStrip.RightSpliceAllowance);
  for (const TVelmarBlock& lBlock : aStrip.Blocks) {
    lText += fmt::format(" [{} {}x{} k{}", lBlock.OffsetX, lBlock.BlockLength, lBlock.BlockWidth,
                         static_cast<int>(lBlock.Kind));
    for (const TVelmarStripMember& lMember : lBlock.Members)
      lText += fmt::format(" m{},{} {}x{}", lMember.OffsetX, lMember.OffsetY, lMember.MemberLen, lMember.MemberWid);
    lText += "]";
  }
  return lText;
}

std::string StackText(const TVelmarStripStack& aStack) {
  std::string lText;
  for (const TVelmarStrip& lStrip : aStack.Strips()) lText += StripText(lStrip) + "\n";
  return lText;
}

}  // namespace

// A roll with a hole 600 wide at its start: the row beside it (7000 long) takes only the belt A, 550 wide, and the
// two long belts fit only from the hole's band edge down. When the 50 left between A's strip and the band edge is
// narrower than the device cuts two lines apart, a free band there would put A's bottom cut too close to the edge
// below, and no stack with A could stand: A's strip takes the band instead (its belt keeps its width), and all three
// belts are placed. A band as wide as the cut distance stays free. When A is a narrow blank that cannot grow by the
// band, the stack ends with A alone.
TEST(VelmarStripSearch, ANarrowBandAboveAHoleBandEdgeIsTakenByTheStripAbove) {
  struct TCase {
    const char* Name;
    std::int64_t HoleWidth;
    std::int64_t MinCutDistance;
    std::int64_t BeltWidth;
    std::int64_t NarrowMaxWidth;  // 0: belts are not cut as narrow blanks
    int Placed;
    std::int64_t TopStripWidth;
    bool WasteAboveEdge;
  };
  const std::vector<TCase> lCases = {
      {"a band narrower than the cut distance goes to the strip above", 600, 100, 550, 0, 3, 600, false},
      {"a band just narrower than the cut distance", 600, 51, 550, 0, 3, 600, false},
      {"a band as wide as the cut distance stays free", 600, 50, 550, 0, 3, 550, true},
      {"without a cut distance the band stays free", 600, 0, 550, 0, 3, 550, true},
      {"a narrow blank that may grow by the band takes it", 150, 100, 80, 150, 3, 150, false},
      {"a narrow blank that may not grow by the band ends the stack", 150, 100, 80, 120, 1, 100, true},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TVelmarStripSearchFixture lRun;
    lRun.Roll.Holes.push_back({0, 0, 3000, lCase.HoleWidth});
    lRun.Device.MinCutDistance = lCase.MinCutDistance;
    if (lCase.NarrowMaxWidth > 0) {
      lRun.Config.NarrowBlank.Enabled = true;
      lRun.Config.NarrowBlank.MaxWidth = lCase.NarrowMaxWidth;
    }
    const TKvVelmarPiece& lA = lRun.Belt(7000, lCase.BeltWidth, 1);
    lRun.Belt(10000, 700, 2);
    const TVelmarStripSearchResult lResult = RunSearch(lRun);
    ASSERT_NE(lResult.Incumbent, nullptr);
    const TKvVelmarCandidate& lLayout = *lResult.Incumbent;
    EXPECT_EQ(lLayout.PlacedCount(), lCase.Placed) << DumpVelmarCandidate(lLayout);
    EXPECT_EQ(VelmarCandidateFaults(lLayout), "");
    const auto lTop = std::find_if(lLayout.Strips.begin(), lLayout.Strips.end(),
                                   [](const TVelmarStrip& aStrip) { return aStrip.Y == 0; });
    ASSERT_NE(lTop, lLayout.Strips.end()) << DumpVelmarCandidate(lLayout);
    EXPECT_EQ(lTop->StripWidth, lCase.TopStripWidth) << StripText(*lTop);
    ASSERT_EQ(lTop->Blocks.size(), 1u);
    ASSERT_EQ(lTop->Blocks[0].Members.size(), 1u);
    EXPECT_EQ(lTop->Blocks[0].Members[0].SourcePiece, &lA);
    EXPECT_EQ(lTop->Blocks[0].Members[0].MemberWid, lCase.BeltWidth);
    const bool lWasteAbove = std::any_of(lLayout.Waste.begin(), lLayout.Waste.end(), [&](const TVelmarRect& aW) {
      return aW.Y == lTop->Bottom() && aW.Y < lCase.HoleWidth;
    });
    EXPECT_EQ(lWasteAbove, lCase.WasteAboveEdge) << DumpVelmarCandidate(lLayout);
  }
}

// The filler's rules on their own: the band must be narrower than kerf and cut distance together and lie right under
// the last strip; a strip widens with its full-width blocks, a narrower block keeps its width, and a strip that
// cannot carry the band is refused.
TEST(VelmarStripSearch, TheHoleJumpFillerWidensOnlyAStripThatCanCarryTheBand) {
  TVelmarStripSearchFixture lRun;
  const TKvVelmarPiece& lWide = lRun.Belt(7000, 550, 1);
  const TKvVelmarPiece& lNarrow = lRun.Belt(6000, 500, 1);
  lRun.Device.MinCutDistance = 100;
  lRun.Material.Kerf = 10;
  lRun.Config.NarrowBlank.MaxWidth = 580;
  lRun.Start();
  const TVelmarStripRules& lRules = lRun.Rules;
  const TVelmarStrip lSolo = BeltStrip(lWide, 1, 0);

  struct TApplies {
    const char* Name;
    std::vector<TVelmarStrip> Stack;
    std::int64_t UsedWidth;
    std::int64_t BandEnd;
    bool Applies;
  };
  const std::vector<TApplies> lApplies = {
      {"no strip on the stack", {}, 0, 50, false},
      {"a band narrower than kerf and cut distance", {lSolo}, 550, 659, true},
      {"a band as wide as kerf and cut distance", {lSolo}, 550, 660, false},
      {"the node lies below the last strip (a jump before)", {lSolo}, 600, 650, false},
  };
  for (const TApplies& lCase : lApplies) {
    SCOPED_TRACE(lCase.Name);
    EXPECT_EQ(HoleJumpApplies(lRules, lCase.Stack, lCase.UsedWidth, lCase.BandEnd), lCase.Applies);
  }

  TVelmarStrip lMixed = lSolo;
  BuildSoloBlock(lMixed, MakePendingPiece(lNarrow, 1, false), 7000);
  lMixed.StripLength = 13000;
  TVelmarStrip lSet = lSolo;
  lSet.Blocks[0].Kind = bkSet;
  TVelmarStrip lBlank = lSolo;
  lBlank.Blocks[0].Kind = bkNarrowBlank;
  TVelmarStrip lEmpty = lSolo;
  lEmpty.Blocks.clear();
  TVelmarStripRules lHoled = lRules;
  lHoled.Roll.Holes.push_back({5000, 560, 500, 100});
  struct TPlace {
    const char* Name;
    const TVelmarStripRules* Rules;
    TVelmarStrip Last;
    std::int64_t BandEnd;
    bool Placed;
    std::vector<std::int64_t> BlockWidths;
  };
  const std::vector<TPlace> lPlaces = {
      {"a solo strip takes the band", &lRules, lSolo, 600, true, {600}},
      {"a narrower block keeps its width", &lRules, lMixed, 600, true, {600, 500}},
      {"a narrow blank within its width", &lRules, lBlank, 580, true, {580}},
      {"a narrow blank past its width", &lRules, lBlank, 581, false, {}},
      {"a SET is as wide as its belts", &lRules, lSet, 600, false, {}},
      {"a strip without blocks", &lRules, lEmpty, 600, false, {}},
      {"a hole in the band", &lHoled, lSolo, 600, false, {}},
  };
  for (const TPlace& lCase : lPlaces) {
    SCOPED_TRACE(lCase.Name);
    TVelmarStrip lFilled;
    ASSERT_EQ(PlaceHoleJump(*lCase.Rules, lCase.Last, lCase.BandEnd, lFilled), lCase.Placed);
    if (!lCase.Placed) continue;
    EXPECT_EQ(lFilled.Y, lCase.Last.Y);
    EXPECT_EQ(lFilled.Bottom(), lCase.BandEnd);
    std::vector<std::int64_t> lWidths;
    for (const TVelmarBlock& lBlock : lFilled.Blocks) lWidths.push_back(lBlock.BlockWidth);
    EXPECT_EQ(lWidths, lCase.BlockWidths);
    // The belts keep their places and sizes.
    TVelmarStrip lBack = lFilled;
    lBack.StripWidth = lCase.Last.StripWidth;
    for (std::size_t i = 0; i < lBack.Blocks.size(); ++i) lBack.Blocks[i].BlockWidth = lCase.Last.Blocks[i].BlockWidth;
    EXPECT_EQ(StripText(lBack), StripText(lCase.Last));
  }
}

// While the filler lives the stack's last strip is the filled one; afterwards the stack is exactly as it was, also
// when an exception leaves the branch, so the search goes on from the same stack.
TEST(VelmarStripSearch, TheHoleJumpFillerIsUndoneOnEveryWayOut) {
  TVelmarStripSearchFixture lRun;
  const TKvVelmarPiece& lA = lRun.Belt(7000, 550, 1);
  const TKvVelmarPiece& lB = lRun.Belt(8000, 400, 1);
  lRun.Device.MinCutDistance = 100;
  TKvVelmarOptimizer& lOptimizer = lRun.Start();
  const TVelmarStripSearchSetup lSetup = lRun.Setup();
  TVelmarStripSearchResult lResult;
  TVelmarStripStack lStack(lOptimizer, lSetup, lResult);
  lStack.Push(BeltStrip(lA, 1, 0));
  lStack.Push(BeltStrip(lB, 1, 550));
  const std::string lBefore = StackText(lStack);
  for (const bool lThrow : {false, true}) {
    SCOPED_TRACE(lThrow ? "an exception leaves the branch" : "the branch returns");
    TVelmarStrip lFilled;
    ASSERT_TRUE(PlaceHoleJump(lRun.Rules, lStack.Strips().back(), 1000, lFilled));
    try {
      const TVelmarHoleJumpFiller lFiller(lStack, lFilled);
      ASSERT_EQ(lStack.Count(), 2);
      EXPECT_EQ(lStack.Strips().back().StripWidth, 450);
      EXPECT_EQ(lStack.Strips().back().GroupId, 2);
      if (lThrow) throw std::runtime_error("branch failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(StackText(lStack), lBefore);
  }
  lStack.Pop();
  lStack.Pop();
  EXPECT_THROW(TVelmarHoleJumpFiller(lStack, BeltStrip(lA, 1, 0)), EInvalidOpException);
  EXPECT_EQ(lStack.Count(), 0);
}
