#include "Velmar/Fill/uKvVelmarFillOptions.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "Velmar/Fill/uKvVelmarSeriesExtension.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "support/VelmarCandidateChecker.h"

namespace {

// A 10000 x 2000 roll, its fill rules and a layout of it (empty unless strips are given).
struct TFillOptionsRun : TVelmarStripSearchFixture {
  TFillOptionsRun() {
    Config.RecursiveFillMaxAnchors = 10;
    Config.RecursiveFillMaxOptions = 14;
  }
  void Begin(const std::vector<TVelmarStrip>& aStrips = {}) {
    Start();
    FillRules = {&Rules, &Switches, &Judge, Config.OptionalPriorityBelow};
    Layout = VelmarRoll(Roll.RollLength, Roll.RollWidth, true);
    Layout.Roll = Roll;
    Layout.Material = Material;
    Layout.Device = Device;
    Layout.Strips = aStrips;
    EXPECT_TRUE(RebuildRecursiveCutsAndWaste(Layout, false));
    Regret = std::make_unique<TVelmarRegretState>(*Optimizer, FillRules);
    Generator = std::make_unique<TVelmarFillOptionGenerator>(*Optimizer, FillRules, Regret.get());
  }
  std::vector<TStripOption> Generate(const TVelmarRect& aRect, const std::vector<TPendingPiece>& aPending,
                                     bool aRequiredOnly = false) {
    std::vector<TStripOption> lOptions;
    Generator->GenerateRecursiveFillOptions(Layout, aRect, aPending, aRequiredOnly, lOptions);
    return lOptions;
  }
  // No option goes before the one ahead of it.
  bool Ordered(std::vector<TStripOption>& aOptions, const TVelmarRect& aRect, bool aRequiredOnly = false) const {
    for (std::size_t i = 1; i < aOptions.size(); ++i)
      if (Generator->RecursiveFillOptionBefore(aOptions[i], aOptions[i - 1], aRect, aRequiredOnly)) return false;
    return true;
  }

  const TVelmarRect WholeRoll{0, 0, 10000, 2000};
  TVelmarFillRules FillRules;
  TKvVelmarCandidate Layout;
  std::unique_ptr<TVelmarRegretState> Regret;
  std::unique_ptr<TVelmarFillOptionGenerator> Generator;
};

// Per option: its remove indexes, and whether its first belt lies turned.
struct TOptionShape {
  std::vector<int> RemoveIdx;
  bool Turned = false;
  friend bool operator==(const TOptionShape&, const TOptionShape&) = default;
};

void PrintTo(const TOptionShape& aShape, std::ostream* aOut) {
  *aOut << "{";
  for (const int lIdx : aShape.RemoveIdx) *aOut << lIdx << " ";
  *aOut << (aShape.Turned ? "turned}" : "}");
}

std::vector<TOptionShape> Shapes(const std::vector<TStripOption>& aOptions) {
  std::vector<TOptionShape> lShapes;
  for (const TStripOption& lOption : aOptions)
    lShapes.push_back({lOption.RemoveIdx, lOption.Strip.Blocks.at(0).Members.at(0).Rotated});
  return lShapes;
}

std::vector<const TKvVelmarPiece*> FirstPieces(const std::vector<TStripOption>& aOptions) {
  std::vector<const TKvVelmarPiece*> lPieces;
  for (const TStripOption& lOption : aOptions) lPieces.push_back(lOption.Strip.Blocks.at(0).Members.at(0).SourcePiece);
  return lPieces;
}

}  // namespace

// Ordinary mode: every fitting entry anchors, both ways where it may turn, and grows into a series of its width;
// the list goes by score, ties in the order built, and is cut to the option limit.
TEST(VelmarFillOptions, AnchorsSeriesAndTheOptionLimit) {
  struct TCase {
    const char* Name;
    int MaxAnchors;
    int MaxOptions;
    bool Lazy;
    std::vector<TOptionShape> Want;
  };
  // Pending: two units of a fixed 3000 x 500 belt, one square 1000 x 1000 belt that may turn, one belt too long.
  const TCase lCases[] = {
      {"all anchors", 10, 14, false, {{{0, 1}}, {{1, 0}}, {{2}}, {{2}, true}}},
      {"one anchor", 1, 14, false, {{{0, 1}}}},
      {"no anchor limit still tries one", 0, 14, false, {{{0, 1}}}},
      {"cut to two", 10, 2, false, {{{0, 1}}, {{1, 0}}}},
      {"no options", 10, 0, false, {}},
      {"lazy series stay single", 10, 14, true, {{{0}}, {{1}}, {{2}}, {{2}, true}}},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TFillOptionsRun lRun;
    lRun.Config.RecursiveFillMaxAnchors = lCase.MaxAnchors;
    lRun.Config.RecursiveFillMaxOptions = lCase.MaxOptions;
    lRun.Switches.SeriesGrouping = lCase.Lazy ? 2 : 0;
    lRun.Belt(3000, 500, 2, false, 10.0);
    lRun.Belt(1000, 1000, 1, true, 4.0);
    lRun.Belt(20000, 500, 1);
    lRun.Begin();
    std::vector<TStripOption> lOptions = lRun.Generate(lRun.WholeRoll, lRun.Pending());
    EXPECT_EQ(Shapes(lOptions), lCase.Want);
    EXPECT_TRUE(lRun.Ordered(lOptions, lRun.WholeRoll));
    for (const TStripOption& lOption : lOptions) {
      EXPECT_EQ(lOption.Strip.X, 0);
      EXPECT_EQ(lOption.Strip.Y, 0);
      EXPECT_EQ(lOption.ExtendLeftIdx, -1);
      EXPECT_FALSE(lOption.RegretKnown);
    }
  }
}

TEST(VelmarFillOptions, SeriesStripGeometryAndWork) {
  TFillOptionsRun lRun;
  lRun.Config.RecursiveFillMaxAnchors = 1;
  lRun.Belt(3000, 500, 4, false, 10.0);
  lRun.Begin();
  const std::vector<TPendingPiece> lPending = lRun.Pending();
  // 3000 x 500 in a 7000 long rectangle: a series of two, 1000 left.
  const TVelmarRect lRect{3000, 500, 7000, 1500};
  std::vector<TStripOption> lOptions = lRun.Generate(lRect, lPending);
  ASSERT_EQ(lOptions.size(), 1U);
  const TVelmarStrip& lStrip = lOptions[0].Strip;
  EXPECT_EQ(lStrip.Kind, skSeries);
  EXPECT_EQ((TVelmarRect{lStrip.X, lStrip.Y, lStrip.StripLength, lStrip.StripWidth}),
            (TVelmarRect{3000, 500, 6000, 500}));
  ASSERT_EQ(lStrip.Blocks.size(), 2U);
  EXPECT_EQ(lStrip.Blocks[1].OffsetX, 3000);
  EXPECT_EQ(lOptions[0].RemoveIdx, (std::vector<int>{0, 1}));
  EXPECT_DOUBLE_EQ(lOptions[0].Score, RecursiveFillOptionScore(lRun.FillRules, lRect, lStrip, &lPending, false, 20.0));
  // The ordinary mode books the scans once per call and once per orientation built, one evaluation per
  // orientation built and one block per entry taken.
  EXPECT_EQ(lRun.Optimizer->WorkScanElems(), 8);
  EXPECT_EQ(lRun.Optimizer->WorkEvalCalls(), 1);
  EXPECT_EQ(lRun.Optimizer->WorkBlocks(), 2);
}

TEST(VelmarFillOptions, NarrowBeltsStackIntoANarrowBlank) {
  TFillOptionsRun lRun;
  lRun.Device.MinCutDistance = 300;
  lRun.Config.NarrowBlank.Enabled = true;
  lRun.Config.NarrowBlank.MaxWidth = 500;
  lRun.Config.RecursiveFillMaxAnchors = 1;
  const TKvVelmarPiece& lNarrow = lRun.Belt(2000, 120, 5);
  lRun.Belt(2500, 120, 1);  // another length: not in the same narrow series
  lRun.Begin();
  std::vector<TStripOption> lOptions = lRun.Generate({0, 0, 10000, 1000}, lRun.Pending());
  ASSERT_EQ(lOptions.size(), 1U);
  const TVelmarStrip& lStrip = lOptions[0].Strip;
  EXPECT_EQ(lStrip.Kind, skNarrowBlank);
  ASSERT_EQ(lStrip.Blocks.size(), 1U);
  EXPECT_EQ(lStrip.Blocks[0].Kind, bkNarrowBlank);
  // Four belts of 120 make 480; a fifth would pass the narrow blank's maximum width.
  EXPECT_EQ(lOptions[0].RemoveIdx, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(lStrip.StripWidth, 480);
  EXPECT_EQ(lStrip.StripLength, 2000);
  for (const TVelmarStripMember& lMember : lStrip.Blocks[0].Members) EXPECT_EQ(lMember.SourcePiece, &lNarrow);
}

// A strip beside a strip of its series key joins it; the blocks at its end go until the length left over can be
// cut, and an anchor whose single block still leaves a bad leftover gives no option.
TEST(VelmarFillOptions, JoinedSeriesLoseBlocksUntilTheLeftoverCanBeCut) {
  TFillOptionsRun lRun;
  lRun.Roll.MinEdgeDistance.Right = 400;
  lRun.Roll.MinEdgeDistanceSet.Right = true;
  lRun.Material.Kerf = 10;
  lRun.Device.MinCutDistance = 50;
  TKvVelmarPiece& lBelt = lRun.Belt(2500, 500, 4);
  lBelt.SpliceSeriesAllowance = 200;
  TVelmarStrip lLeft = BeltStrip(lBelt, 1, 0);
  lLeft.RightSpliceAllowance = 200;
  lRun.Config.RecursiveFillMaxAnchors = 1;
  lRun.Begin({lLeft});
  std::vector<TPendingPiece> lPending = lRun.Pending();
  lPending.erase(lPending.begin());  // the first unit is placed
  // Three more blocks would end 300 before the roll's end, closer than its edge distance: two are kept.
  const TVelmarRect lRow{2700, 0, 7300, 500};
  std::vector<TStripOption> lOptions = lRun.Generate(lRow, lPending);
  ASSERT_EQ(lOptions.size(), 1U);
  const TStripOption& lOption = lOptions[0];
  EXPECT_EQ(lOption.ExtendLeftIdx, 0);
  EXPECT_EQ(lOption.Strip.X, 2500);
  EXPECT_EQ(lOption.Strip.StripLength, 5000);
  EXPECT_EQ(lOption.RemoveIdx, (std::vector<int>{0, 1}));
  EXPECT_EQ(lOption.Strip.Kind, skSeries);
  // Committed, the row holds one series strip of three belts and the layout stands.
  TKvVelmarCandidate lFilled = lRun.Layout;
  ASSERT_TRUE(CommitSeriesExtension(lFilled, {frWaste, 0, lRow, false}, lOption, *lRun.Optimizer));
  ASSERT_EQ(lFilled.Strips.size(), 1U);
  EXPECT_EQ(lFilled.Strips[0].StripLength, 7500);
  EXPECT_EQ(VelmarCandidateFaults(lFilled), "");

  // 2530 long: one block leaves 30, more than a kerf and less than a kerf and the cut distance.
  EXPECT_TRUE(lRun.Generate({2700, 0, 2530, 500}, lPending).empty());
}

// With an optional-priority threshold only the most urgent fitting belts anchor; a belt without mandatory units
// anchors once per belt; the exclusive belts of a prepared leaf get options of their own.
TEST(VelmarFillOptions, PriorityModeAnchorsTheMostUrgentBelts) {
  TFillOptionsRun lRun;
  lRun.Config.OptionalPriorityBelow = 5;
  const TKvVelmarPiece& lUrgent = lRun.Belt(3000, 400, 2, false, 1.0, 9);
  const TKvVelmarPiece& lMandatory = lRun.Belt(3000, 400, 1, false, 1.0, 7);
  const TKvVelmarPiece& lOptional = lRun.Belt(3000, 400, 1, false, 1.0, 3);
  lRun.Begin();
  const std::vector<TPendingPiece> lPending = lRun.Pending();
  std::vector<TStripOption> lOptions = lRun.Generate(lRun.WholeRoll, lPending);
  EXPECT_EQ(FirstPieces(lOptions), (std::vector<const TKvVelmarPiece*>{&lUrgent, &lUrgent}));

  // On an empty roll every belt is exclusive to the one leaf: the two others get options too, and the regret of
  // each option decides the order.
  lRun.Regret->Prepare(&lRun.Layout, {{frWaste, 0, lRun.WholeRoll, false}}, &lPending);
  ASSERT_TRUE(lRun.Regret->Prepared());
  lOptions = lRun.Generate(lRun.WholeRoll, lPending);
  std::vector<const TKvVelmarPiece*> lFirst = FirstPieces(lOptions);
  EXPECT_EQ(std::count(lFirst.begin(), lFirst.end(), &lUrgent), 2);
  EXPECT_EQ(std::count(lFirst.begin(), lFirst.end(), &lMandatory), 1);
  EXPECT_EQ(std::count(lFirst.begin(), lFirst.end(), &lOptional), 1);
  for (const TStripOption& lOption : lOptions) EXPECT_TRUE(lOption.RegretKnown);
  EXPECT_TRUE(lRun.Ordered(lOptions, lRun.WholeRoll));

  // Only optional belts pending: each belt anchors once.
  TFillOptionsRun lOnlyOptional;
  lOnlyOptional.Config.OptionalPriorityBelow = 5;
  lOnlyOptional.Belt(3000, 400, 2, false, 1.0, 3);
  lOnlyOptional.Belt(2000, 400, 2, false, 1.0, 2);
  lOnlyOptional.Switches.SeriesGrouping = 2;
  lOnlyOptional.Begin();
  lOptions = lOnlyOptional.Generate(lOnlyOptional.WholeRoll, lOnlyOptional.Pending());
  std::vector<int> lAnchors;
  for (const TStripOption& lOption : lOptions) lAnchors.push_back(lOption.RemoveIdx.front());
  std::sort(lAnchors.begin(), lAnchors.end());
  EXPECT_EQ(lAnchors, (std::vector<int>{0, 2}));
}

// The required anchor's entry is tried beyond the anchor limit, and its options lead when the fill serves it.
TEST(VelmarFillOptions, RequiredAnchorIsTriedAndLeads) {
  TFillOptionsRun lRun;
  lRun.Config.RecursiveFillMaxAnchors = 1;
  lRun.Belt(6000, 800, 1, false, 50.0);
  const TKvVelmarPiece& lRequired = lRun.Belt(1000, 300, 1, false, 1.0);
  lRun.Begin();
  lRun.Optimizer->SetRequiredAnchor(&lRequired, 1, false);
  std::vector<TStripOption> lOptions = lRun.Generate(lRun.WholeRoll, lRun.Pending(), true);
  EXPECT_EQ(Shapes(lOptions), (std::vector<TOptionShape>{{{1}}, {{0}}}));
  // Not serving the anchor: the anchor limit holds and the belt is not looked for.
  lOptions = lRun.Generate(lRun.WholeRoll, lRun.Pending(), false);
  EXPECT_EQ(Shapes(lOptions), (std::vector<TOptionShape>{{{0}}}));
}

// A work budget that runs out at any point of the choice of anchors still leaves the list ordered and no longer
// than the option limit.
TEST(VelmarFillOptions, RefusedChargeStillOrdersAndCutsTheList) {
  const auto lRunWith = [](std::int64_t aBudget, std::vector<TStripOption>& aOptions, std::int64_t& aWork) {
    TFillOptionsRun lRun;
    lRun.Config.OptionalPriorityBelow = 5;
    lRun.Config.RecursiveFillMaxOptions = 2;
    lRun.Config.WorkBudget = aBudget;
    lRun.Switches.SeriesGrouping = 2;
    for (int i = 0; i < 6; ++i) lRun.Belt(1000 + 500 * i, 400, 1, true, 1.0 + i, 7);
    lRun.Begin();
    aOptions = lRun.Generate(lRun.WholeRoll, lRun.Pending());
    aWork = lRun.Optimizer->CurrentWorkConsumed();
    return lRun.Ordered(aOptions, lRun.WholeRoll);
  };
  std::vector<TStripOption> lOptions;
  std::int64_t lFullWork = 0;
  ASSERT_TRUE(lRunWith(0, lOptions, lFullWork));
  ASSERT_EQ(lOptions.size(), 2U);
  int lCutShort = 0;
  for (std::int64_t lBudget = 0; lBudget < lFullWork; lBudget += 97) {
    std::int64_t lWork = 0;
    SCOPED_TRACE(lBudget);
    EXPECT_TRUE(lRunWith(lBudget + 1, lOptions, lWork));
    EXPECT_LE(lOptions.size(), 2U);
    if (lWork < lFullWork) ++lCutShort;
  }
  EXPECT_GT(lCutShort, 0);
}

// Between two strips of its series key a belt bridges them only when it fills the gap exactly with the left strip's
// allowance; a shorter one joins the left strip alone, a longer one fits nowhere.
TEST(VelmarFillOptions, BridgeNeedsAnExactFit) {
  struct TCase {
    std::int64_t Length;
    int WantLeft;
    int WantRight;
  };
  // The gap is 2000 long; the left strip's allowance 200.
  const TCase lCases[] = {{2200, 0, 1}, {1500, 0, -1}, {2100, -2, -2}, {2300, -2, -2}};
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Length);
    TFillOptionsRun lRun;
    lRun.Material.Kerf = 10;
    lRun.Device.MinCutDistance = 50;
    TKvVelmarPiece& lPlaced = lRun.Belt(2500, 500, 2);
    TKvVelmarPiece& lGapBelt = lRun.Belt(lCase.Length, 500, 1);
    for (TKvVelmarPiece* lPiece : {&lPlaced, &lGapBelt}) lPiece->SpliceSeriesAllowance = 200;
    TVelmarStrip lLeft = BeltStrip(lPlaced, 1, 0);
    TVelmarStrip lRight = BeltStrip(lPlaced, 2, 0);
    lRight.X = 4700;
    lLeft.RightSpliceAllowance = lRight.RightSpliceAllowance = 200;
    lRun.Begin({lLeft, lRight});
    const std::vector<TPendingPiece> lPending{MakePendingPiece(lGapBelt, 1, false)};
    const TVelmarRect lGap{2700, 0, 2000, 500};
    std::vector<TStripOption> lOptions = lRun.Generate(lGap, lPending);
    if (lCase.WantLeft == -2) {
      EXPECT_TRUE(lOptions.empty());
      continue;
    }
    ASSERT_EQ(lOptions.size(), 1U);
    EXPECT_EQ(lOptions[0].ExtendLeftIdx, lCase.WantLeft);
    EXPECT_EQ(lOptions[0].ExtendRightIdx, lCase.WantRight);
    TKvVelmarCandidate lFilled = lRun.Layout;
    ASSERT_TRUE(CommitSeriesExtension(lFilled, {frWaste, 0, lGap, false}, lOptions[0], *lRun.Optimizer));
    EXPECT_EQ(lFilled.Strips.size(), lCase.WantRight >= 0 ? 1U : 2U);
    EXPECT_EQ(VelmarCandidateFaults(lFilled), "");
  }
}
