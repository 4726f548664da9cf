#include "Velmar/Fill/uKvVelmarRegret.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"

namespace {

// A 10000 x 2000 roll holding a full-width strip 4000 long and a strip 3000 long and 1200 wide beside it: the free
// space is the band under the second strip and the rest of the roll. Belts of priority 7 are mandatory, those of
// priority 3 optional.
struct TRegretRun : TVelmarStripSearchFixture {
  TRegretRun() { Config.OptionalPriorityBelow = 5; }
  void Begin() {
    Start();
    Optimizer->SetTraceSink([this](const std::string& aLine) { Trace.push_back(aLine); });
    FillRules = {&Rules, &Switches, &Judge, Config.OptionalPriorityBelow};
    BaseTrace = std::make_unique<TVelmarBaseTrace>(*Optimizer, Tick);
    State = std::make_unique<TVelmarRegretState>(*Optimizer, FillRules, BaseTrace.get());
    Layout = VelmarRoll(Roll.RollLength, Roll.RollWidth, true);
    Layout.Roll = Roll;
    Layout.Material = Material;
    Layout.Device = Device;
    Layout.Strips = {VelmarStrip(0, 0, 4000, 2000), VelmarStrip(4000, 0, 3000, 1200)};
    EXPECT_TRUE(RebuildRecursiveCutsAndWaste(Layout, false));
    EXPECT_EQ(Layout.Waste, (std::vector<TVelmarRect>{Band, Rest}));
  }
  // A strip of aPiece at aX on the free rest's top, taking the pending entries aRemove.
  static TStripOption Option(const TKvVelmarPiece& aPiece, std::int64_t aX, std::vector<int> aRemove) {
    TStripOption lOption;
    lOption.Strip = BeltStrip(aPiece, 1, 0);
    lOption.Strip.X = aX;
    lOption.RemoveIdx = std::move(aRemove);
    return lOption;
  }
  std::vector<const TKvVelmarPiece*> Exclusive(const TVelmarRect& aLeaf) const {
    const auto* lList = State->ExclusivePieces(aLeaf);
    return lList != nullptr ? *lList : std::vector<const TKvVelmarPiece*>{};
  }

  const TVelmarRect Band{4000, 1200, 3000, 800};
  const TVelmarRect Rest{7000, 0, 3000, 2000};
  TVelmarFillRules FillRules;
  std::unique_ptr<TVelmarBaseTrace> BaseTrace;
  std::unique_ptr<TVelmarRegretState> State;
  TKvVelmarCandidate Layout;
  std::vector<std::string> Trace;
};

TFreeRectRef Leaf(const TVelmarRect& aRect) { return {frWaste, 0, aRect, false}; }

}  // namespace

TEST(VelmarRegret, ExclusivePiecesFitOneLeafAndNoOtherFreeSpace) {
  TRegretRun lRun;
  lRun.OptimizerSwitches.BaseTraceDetailed = true;
  lRun.OptimizerSwitches.BaseTrace = true;
  const TKvVelmarPiece& lBoth = lRun.Belt(2500, 700, 2, false, 1.0, 7);
  const TKvVelmarPiece& lRestOnly = lRun.Belt(2800, 1500, 2, false, 1.0, 7);
  const TKvVelmarPiece& lNowhere = lRun.Belt(5000, 500, 1, false, 1.0, 7);
  lRun.Begin();
  const std::vector<TPendingPiece> lPending = lRun.Pending();

  // Both rectangles leaves: the belt fitting both is exclusive to none.
  lRun.State->Prepare(&lRun.Layout, {Leaf(lRun.Band), Leaf(lRun.Rest)}, &lPending);
  ASSERT_TRUE(lRun.State->Prepared());
  EXPECT_EQ(lRun.State->PreparedPending(), &lPending);
  EXPECT_TRUE(lRun.Exclusive(lRun.Band).empty());
  EXPECT_EQ(lRun.Exclusive(lRun.Rest), std::vector<const TKvVelmarPiece*>{&lRestOnly});
  EXPECT_EQ(lRun.State->ExclusivePieces({7000, 0, 3000, 1999}), nullptr);
  EXPECT_EQ(lRun.Trace.size(), 1U);
  EXPECT_NE(lRun.Trace[0].find("regret_exclusive leaf x=7000 y=0 length=3000 width=2000 source=2"), std::string::npos);

  // Only the rest a leaf: the belt that also fits the band (plain waste) is still not exclusive.
  lRun.State->Prepare(&lRun.Layout, {Leaf(lRun.Rest)}, &lPending);
  EXPECT_EQ(lRun.Exclusive(lRun.Rest), std::vector<const TKvVelmarPiece*>{&lRestOnly});
  (void)lBoth;
  (void)lNowhere;

  lRun.State->Reset();
  EXPECT_FALSE(lRun.State->Prepared());
  EXPECT_EQ(lRun.State->ExclusivePieces(lRun.Rest), nullptr);
}

TEST(VelmarRegret, NothingIsPreparedWithoutPriorityRegretOrPayment) {
  struct TCase {
    const char* Name;
    int OptionalBelow;
    bool RegretOff;
    bool Cancelled;
  };
  const TCase lCases[] = {
      {"no optional priority", 0, false, false},
      {"regret switched off", 5, true, false},
      {"scan charge refused", 5, false, true},
  };
  for (const TCase& lCase : lCases) {
    TRegretRun lRun;
    lRun.Config.OptionalPriorityBelow = lCase.OptionalBelow;
    lRun.OptimizerSwitches.NoFillRegret = lCase.RegretOff;
    const TKvVelmarPiece& lRestOnly = lRun.Belt(2800, 1500, 2, false, 1.0, 7);
    const TKvVelmarPiece& lSmall = lRun.Belt(1000, 600, 1, false, 1.0, 7);
    lRun.Begin();
    lRun.Cancel = lCase.Cancelled;
    const std::vector<TPendingPiece> lPending = lRun.Pending();
    lRun.State->Prepare(&lRun.Layout, {Leaf(lRun.Rest)}, &lPending);
    EXPECT_FALSE(lRun.State->Prepared()) << lCase.Name;
    // The option still gets its regret fields: known, nothing lost.
    TStripOption lOption = TRegretRun::Option(lSmall, 7000, {2});
    lRun.State->OptionRegret(lRun.Rest, lOption);
    EXPECT_TRUE(lOption.RegretKnown) << lCase.Name;
    ASSERT_TRUE(lOption.RegretTiers.has_value()) << lCase.Name;
    EXPECT_TRUE(lOption.RegretTiers->empty()) << lCase.Name;
    EXPECT_EQ(lOption.RegretTotal, 0) << lCase.Name;
    (void)lRestOnly;
  }
}

TEST(VelmarRegret, OptionRegretCountsTheMandatoryUnitsItShutsOut) {
  struct TCase {
    const char* Name;
    int ExclusivePriority;   // of the 2800 x 1500 belt, two units pending
    std::int64_t OptLength;  // the option's belt, placed at the rest's top left
    std::int64_t OptWidth;
    int OptPriority;
    int ExtendRight;  // the option joins a strip on its right: it then ends at the roll's end
    std::int64_t WantTotal;
  };
  const TCase lCases[] = {
      // The band below the strip (2900 x 1600) still takes the belt.
      {"fits the band below", 7, 2900, 400, 7, -1, 0},
      // Neither the part right of the strip (2000 x 2000) nor the band below (1000 x 1400) takes it.
      {"shut out, equal rank", 7, 1000, 600, 7, -1, 2},
      // The option's belt ranks higher, and the exclusive belt in the leaf would leave no room for it either.
      {"forgiven: it would crowd out the higher belt", 7, 1000, 600, 9, -1, 0},
      // The higher belt (1000 x 400) would still fit under the exclusive one (2800 x 500 left there).
      {"higher belt would fit beside it", 7, 1000, 400, 9, -1, 2},
      {"optional belts never count", 3, 1000, 600, 7, -1, 0},
      // Joined on the right, only the gap in front of the strip is left (100 long), not the band below it.
      {"right join leaves only the gap", 7, 2900, 400, 7, 0, 2},
  };
  for (const TCase& lCase : lCases) {
    TRegretRun lRun;
    const TKvVelmarPiece& lExclusive = lRun.Belt(2800, 1500, 2, false, 1.0, lCase.ExclusivePriority);
    const TKvVelmarPiece& lPlaced = lRun.Belt(lCase.OptLength, lCase.OptWidth, 1, false, 1.0, lCase.OptPriority);
    lRun.Begin();
    const std::vector<TPendingPiece> lPending = lRun.Pending();
    lRun.State->Prepare(&lRun.Layout, {Leaf(lRun.Rest)}, &lPending);
    ASSERT_EQ(lRun.Exclusive(lRun.Rest), std::vector<const TKvVelmarPiece*>{&lExclusive}) << lCase.Name;
    const std::int64_t lX = lCase.ExtendRight >= 0 ? 10000 - lCase.OptLength : 7000;
    TStripOption lOption = TRegretRun::Option(lPlaced, lX, {2});
    lOption.ExtendRightIdx = lCase.ExtendRight;
    lRun.State->OptionRegret(lRun.Rest, lOption);
    EXPECT_EQ(lOption.RegretTotal, lCase.WantTotal) << lCase.Name;
    const TVelmarPlanningTiers lWant =
        lCase.WantTotal > 0 ? TVelmarPlanningTiers{{7, lCase.WantTotal}} : TVelmarPlanningTiers{};
    EXPECT_EQ(lRun.State->TiersOf(&lOption), lWant) << lCase.Name;
    // Computed once: a second call keeps what the first found.
    lOption.RegretTotal = 99;
    lRun.State->OptionRegret(lRun.Rest, lOption);
    EXPECT_EQ(lOption.RegretTotal, 99) << lCase.Name;
    // Another rectangle than a prepared leaf has no exclusive belts.
    TStripOption lElsewhere = TRegretRun::Option(lPlaced, 4000, {2});
    lRun.State->OptionRegret(lRun.Band, lElsewhere);
    EXPECT_EQ(lElsewhere.RegretTotal, 0) << lCase.Name;
  }
}

TEST(VelmarRegret, AnOptionTakingEveryPendingUnitLosesNothing) {
  TRegretRun lRun;
  const TKvVelmarPiece& lExclusive = lRun.Belt(2800, 1500, 1, false, 1.0, 7);
  lRun.Begin();
  const std::vector<TPendingPiece> lPending = lRun.Pending();
  lRun.State->Prepare(&lRun.Layout, {Leaf(lRun.Rest)}, &lPending);
  TStripOption lOption = TRegretRun::Option(lExclusive, 7000, {0});
  lRun.State->OptionRegret(lRun.Rest, lOption);
  EXPECT_EQ(lOption.RegretTotal, 0);
  // The same strip with an index that is no pending entry takes nothing: the one unit is lost.
  TStripOption lStale = TRegretRun::Option(lExclusive, 7000, {5});
  lRun.State->OptionRegret(lRun.Rest, lStale);
  EXPECT_EQ(lStale.RegretTotal, 1);
}

TEST(VelmarRegret, CrowdingOutTriesBothOrientations) {
  TRegretRun lRun;
  // In a 3000 x 2000 leaf: lying, the 2800 x 1500 belt leaves 2800 x 500 below it; turned it does not fit.
  const TKvVelmarPiece& lBig = lRun.Belt(2800, 1500, 1, true);
  const TKvVelmarPiece& lFitsBelow = lRun.Belt(2000, 500);
  const TKvVelmarPiece& lTooWide = lRun.Belt(2000, 600);
  // 1800 x 1900 leaves bands 100 wide below it lying, 200 wide turned: only turned may a 150-wide belt follow.
  const TKvVelmarPiece& lTurnable = lRun.Belt(1800, 1900, 1, true);
  const TKvVelmarPiece& lFixed = lRun.Belt(1800, 1900);
  const TKvVelmarPiece& lThin = lRun.Belt(1850, 150);
  lRun.Begin();
  const TVelmarRect lLeaf{0, 0, 3000, 2000};
  EXPECT_FALSE(PlacementCrowdsOut(lRun.FillRules, lBig, lFitsBelow, lLeaf));
  EXPECT_TRUE(PlacementCrowdsOut(lRun.FillRules, lBig, lTooWide, lLeaf));
  EXPECT_FALSE(PlacementCrowdsOut(lRun.FillRules, lTurnable, lThin, lLeaf));
  EXPECT_TRUE(PlacementCrowdsOut(lRun.FillRules, lFixed, lThin, lLeaf));
  // A belt that fits the leaf in neither orientation crowds out anything.
  EXPECT_TRUE(PlacementCrowdsOut(lRun.FillRules, lBig, lFitsBelow, {0, 0, 2000, 1000}));
}
