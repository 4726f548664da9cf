// The children of a variant: where a piece goes at the open segment's corner, its cut combinations and which of
// them the search's speed tries, the strips that spare a shift under cut excess, and the waste around defects.
#include "Ostra/Search/uKvOstraChildBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Kernel/Common/Ostra/OstraSearchFixture.h"
#include "Kernel/Common/Ostra/OstraTestFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace {

using namespace ostra_test;

bool PieceAt(const TKvOstraCandidate& c, std::int32_t x, std::int32_t y) {
  return std::any_of(c.GetPieces().begin(), c.GetPieces().end(),
                     [&](const TKvOstraCandidatePiece& p) { return p.GetPosX() == x && p.GetPosY() == y; });
}

bool WasteOf(const TKvOstraCandidate& c, std::int32_t x, std::int32_t l, std::int32_t w) {
  return std::any_of(c.GetWaste().begin(), c.GetWaste().end(),
                     [&](const TKvWaste& r) { return r.PosX == x && r.Length == l && r.Width == w; });
}

}  // namespace

TEST(OstraPlacementTest, APieceGoesToTheCornerWhenItLeavesNothingOrAStripOnEachSide) {
  struct TCase {
    const char* Name;
    std::int32_t Length, Width;
    bool Turns, Rotated, Fits;
  };
  // The usable sheet is 100000 x 50000; a strip needs the minimum cut width 1000 and a kerf 440.
  const TCase lCases[] = {
      {"the whole sheet", 100000, 50000, false, false, true},
      {"a strip left on both sides", 98560, 48560, false, false, true},
      {"a rest too narrow along", 98561, 40000, false, false, false},
      {"a rest too narrow across", 40000, 48561, false, false, false},
      {"longer than the segment", 100001, 40000, false, false, false},
      {"turned to fit", 40000, 60000, true, true, true},
      {"may not turn", 40000, 60000, false, true, false},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.Name);
    TSearchWorld w;
    w.theConfig.MinCutWidth = 1000;
    w.Add(1, {c.Length, c.Width, c.Turns});
    w.Configure();
    const auto lRoot = w.Root();
    TPlacement p{false, -1, -1, -1, -1};
    ASSERT_EQ(w.theOptimizer.TryPlaceAtSegmentOrigin(*lRoot, w.Piece(0), c.Rotated, p), c.Fits);
    if (!c.Fits) continue;
    EXPECT_EQ(p.Rotated, c.Rotated);
    EXPECT_EQ(p.UsedLength, c.Rotated ? c.Width : c.Length);
    EXPECT_EQ(p.UsedWidth, c.Rotated ? c.Length : c.Width);
    EXPECT_EQ(p.PosX, 0);
    EXPECT_EQ(p.PosY, 0);
  }
}

TEST(OstraPlacementTest, DefectsUnderThePieceAreCollectedOnce) {
  TSearchWorld w;
  w.theConfig.HasDefects = true;
  w.theConfig.Defects = {{5000, 1000, 6000, 2000}, {40000, 0, 41000, 100}, {0, 10000, 100, 10100}};
  w.Add(1, {30000, 10000, true});
  w.Configure();
  std::vector<std::int32_t> lHit{1};
  // Unturned the piece covers [0, 30000) x [0, 10000): the third defect starts on its edge.
  EXPECT_TRUE(w.theOptimizer.CollectPlacementDefects(w.Piece(0), {false, 30000, 10000, 0, 0}, lHit));
  EXPECT_EQ(lHit, (std::vector<std::int32_t>{1, 0}));
  lHit.clear();
  EXPECT_TRUE(w.theOptimizer.CollectPlacementDefects(w.Piece(0), {true, 10000, 30000, 0, 0}, lHit));
  EXPECT_EQ(lHit, (std::vector<std::int32_t>{0, 2}));
  lHit.clear();
  EXPECT_FALSE(w.theOptimizer.CollectPlacementDefects(w.Piece(0), {false, 30000, 10000, 0, 20000}, lHit));
  EXPECT_TRUE(lHit.empty());
}

TEST(OstraComboTest, TheCombinationsFollowTheRoomLeftAndTheMethod) {
  const TCombo V{cdVertical, false}, VE{cdVertical, true}, H{cdHorizontal, false}, HE{cdHorizontal, true};
  struct TCase {
    const char* Name;
    ostra::TPlacementComboInput In;
    std::int32_t VertLimit;
    std::vector<TCombo> Want;
  };
  const TCase lCases[] = {
      {"room on both sides", {500, 500, 100, cdHorizontal}, 5, {H, HE, V, VE}},
      {"room beside only", {50, 500, 100, cdHorizontal}, 5, {V, VE}},
      {"room below only", {500, 50, 100, cdVertical}, 5, {H, HE}},
      {"no room: the preferred one", {50, 50, 100, cdVertical}, 5, {V, VE}},
      {"a tall slot keeps the rest beside whole", {500, 500, 100, cdVertical, false, true}, 5, {H, HE, V, VE}},
      {"a tall slot changes nothing when horizontal is preferred",
       {500, 500, 100, cdHorizontal, false, true},
       5,
       {H, HE, V, VE}},
      {"a column-first seed", {50, 50, 100, cdHorizontal, true}, 5, {V, VE, H, HE}},
      {"fast only: plain combinations", {500, 500, 100, cdVertical, false, false, true}, 5, {V, H}},
      {"fast only: excess waste where a shift is impossible",
       {500, 500, 100, cdVertical, false, false, true},
       0,
       {V, VE, H}},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.Name);
    TKvConfiguration lConfig = SearchConfiguration();
    lConfig.CutExcess = 1000;
    lConfig.CutShiftVertLimit = c.VertLimit;
    EXPECT_EQ(ostra::PlacementCombos(lConfig, c.In), c.Want);
  }
  EXPECT_EQ(ostra::WasteCombos(500, 500, 100, cdVertical), (std::vector<TCombo>{V, H}));
  EXPECT_EQ(ostra::WasteCombos(50, 50, 100, cdHorizontal), (std::vector<TCombo>{H}));
  EXPECT_EQ(ostra::WasteCombos(500, 50, 100, cdVertical), (std::vector<TCombo>{H}));
  // Below a 400 x 100 piece in a 1000 x 500 segment lies more than beside it.
  EXPECT_EQ(ostra::PreferredCutDirection(400, 100, 1000, 500, 4), cdVertical);
  EXPECT_EQ(ostra::PreferredCutDirection(400, 400, 1000, 500, 4), cdHorizontal);
}

TEST(OstraComboTest, TheSpeedOfTheSearchLimitsTheCombinationsTried) {
  using TOrder = std::vector<std::int32_t>;
  struct TCase {
    const char* Name;
    std::int32_t Count;
    bool FirstLevel, OnlyFast;
    std::int32_t Limit;
    bool Fast;
    TOrder Want;
  };
  const TCase lCases[] = {
      {"first level: all", 4, true, true, 1, true, {0, 1, 2, 3}},
      {"fast only, limit 1: the first plain one", 4, false, true, 1, false, {0}},
      {"fast only, limit 0 counts as 1", 2, false, true, 0, false, {0}},
      {"fast only, limit 2: both plain ones", 4, false, true, 2, false, {0, 2}},
      {"fast only, limit 3", 4, false, true, 3, false, {0, 2, 1}},
      {"fast only, limit 2 of 3", 3, false, true, 2, false, {0, 2}},
      {"fast only, limit at the count: all", 2, false, true, 2, false, {0, 1}},
      {"fast method: the first ones", 4, false, false, 2, true, {0, 1}},
      {"normal: all", 4, false, false, 1, false, {0, 1, 2, 3}},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ostra::TriedComboOrder(c.Count, c.FirstLevel, c.OnlyFast, c.Limit, c.Fast), c.Want);
  }
}

// ---- Children of a placement ----

TEST(OstraPlacementVariantsTest, EachCombinationThatPlacesThePieceIsAChildAndTheParentStaysAsItWas) {
  TSearchWorld w;
  w.theTry.OptimizationLevels = TOptimizationLevels{olOnlyFastMethod};
  w.theConfig.Tuning.FastElementComboLimit = 1;
  w.Add(1, {30000, 20000, true});
  w.Add(2, {20000, 20000, true});
  w.Configure();
  auto lRoot = w.Root();
  const std::string lBefore = Describe(*lRoot);
  TPlacement p;
  ASSERT_TRUE(w.theOptimizer.TryPlaceAtSegmentOrigin(*lRoot, w.Piece(0), false, p));
  TKvOstraVariants lList;
  std::int32_t lFound = 0, lRejected = 0;
  // On the first level every combination is tried.
  w.theOptimizer.AddPlacementVariants(lList, *lRoot, w.Piece(0), 0, p, lFound, lRejected, false);
  EXPECT_EQ(lFound, 2);
  EXPECT_EQ(lRejected, 0);
  ASSERT_EQ(lList.size(), 2u);
  for (const auto& c : lList) {
    EXPECT_TRUE(PieceAt(*c, 0, 0));
    EXPECT_EQ(c->GetAvailablePieces(), (std::vector<std::int32_t>{1}));
  }
  EXPECT_NE(lList[0]->GetSegment()->GetPosX(), lList[1]->GetSegment()->GetPosX());
  EXPECT_EQ(Describe(*lRoot), lBefore);
  // Below the first level the fast-only method with a limit of 1 tries the first plain combination only.
  lRoot->SetFirstLevel(false);
  TKvOstraVariants lStack;
  lFound = 0;
  w.theOptimizer.PushPlacementVariants(lStack, *lRoot, w.Piece(0), 0, p, lFound, lRejected);
  EXPECT_EQ(lFound, 1);
  EXPECT_EQ(lStack.size(), 1u);
}

TEST(OstraPlacementVariantsTest, ASquarePieceThatFitsIsNotTriedTurned) {
  for (const bool lSquare : {true, false}) {
    SCOPED_TRACE(lSquare);
    TSearchWorld w;
    w.Add(1, {20000, lSquare ? 20000 : 19000, true});
    w.Configure();
    const auto lRoot = w.Root();
    TKvOstraVariants lList, lStack;
    std::int32_t lFound = 0, lRejected = 0;
    std::vector<std::int32_t> lDefects;
    w.theOptimizer.AddPieceVariants(lList, *lRoot, w.Piece(0), 0, false, lDefects, lFound, lRejected, false);
    w.theOptimizer.PushPieceVariants(lStack, *lRoot, w.Piece(0), 0, false, lDefects, lFound, lRejected);
    // Two directions each with and without the excess: four children per orientation.
    EXPECT_EQ(lList.size(), lSquare ? 4u : 8u);
    EXPECT_EQ(lStack.size(), lList.size());
  }
}

// In budget mode a placement is tried only beside a border cut without a shift that leaves room along it for an
// excess strip: the root of a sheet without edging has no border cuts; a left edging strip cut first gives one.
TEST(OstraPlacementVariantsTest, TheBudgetModeNeedsABorderCutWithRoomForAStrip) {
  struct TCase {
    const char* Name;
    bool Budget;
    std::int32_t EdgingLeft;
    std::int32_t Length;
    bool Some;
  };
  const TCase lCases[] = {
      {"no budget", false, 0, 30000, true},
      {"no border cut", true, 0, 30000, false},
      {"room beside the edging cut", true, 1000, 30000, true},
      {"no room for a strip along it", true, 1000, 98560 - 1120, false},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.Name);
    TSearchWorld w;
    w.theConfig.CutExcess = 2000;
    w.theConfig.CutShiftTotalLimit = 0;
    w.theConfig.EdgingLeft = c.EdgingLeft;
    w.theConfig.EdgingCuts = ecVerticalFirst;
    w.Add(1, {c.Length, 20000, false});
    w.Configure();
    const auto lRoot = w.Root();
    TKvOstraVariants lList;
    std::int32_t lFound = 0, lRejected = 0;
    std::vector<std::int32_t> lDefects;
    w.theOptimizer.AddPieceVariants(lList, *lRoot, w.Piece(0), 0, false, lDefects, lFound, lRejected, c.Budget);
    EXPECT_EQ(!lList.empty(), c.Some);
  }
}

// ---- Strips that spare a shift ----

// A 300 x 400 mm piece at the corner with waste below it; the open segment right of its cut is next. A piece put
// there is cut free by a horizontal cut whose overrun of 10 mm runs back through the kerf into the first piece,
// unless the cut on the segment's left is a shift cut, or a 1.2 mm waste strip keeps the piece off that cut.
class OstraShiftReliefTest : public testing::Test {
 public:
  void Build(double aShiftCost, std::int32_t aVertLimit, std::int32_t aSecondLength) {
    theWorld.theConfig.CutExcess = 1000;
    theWorld.theConfig.SegmentShiftCost = aShiftCost;
    theWorld.theConfig.CutShiftVertLimit = aVertLimit;
    theWorld.Add(1, {30000, 40000, false, 0, 20});
    theWorld.Add(2, {aSecondLength, 20000, false, 0, 10});
    theWorld.Configure();
    theParent = theWorld.Root();
    ASSERT_TRUE(theParent->AddPiece(&theWorld.Piece(0), 0, 0, false, cdVertical, false, 0));
    theWorld.theOptimizer.RecordPlacedPiece(*theParent, 0);
    ASSERT_TRUE(theParent->AddWaste(30000, theParent->GetSegment()->GetWidth(), cdVertical, false));
    ASSERT_EQ(theParent->GetSegment()->GetPosX(), 30440);
    theParent->SetFirstLevel(false);
    ASSERT_TRUE(theWorld.theOptimizer.TryPlaceAtSegmentOrigin(*theParent, theWorld.Piece(1), false, thePlacement));
  }
  void Expand() {
    theWorld.theOptimizer.AddPlacementVariants(theList, *theParent, theWorld.Piece(1), 1, thePlacement, theFound,
                                               theRejected, false);
  }
  std::int32_t Count(bool (*aTest)(const TKvOstraCandidate&)) const {
    return static_cast<std::int32_t>(
        std::count_if(theList.begin(), theList.end(), [&](const auto& c) { return aTest(*c); }));
  }

  TSearchWorld theWorld;
  std::unique_ptr<TKvOstraCandidate> theParent;
  TPlacement thePlacement;
  TKvOstraVariants theList;
  std::int32_t theFound = 0, theRejected = 0;
};

// The strip beside the left cut, with nothing placed in the child: 1000 - 2 x 440 wide, the segment's width.
bool IsStripOnly(const TKvOstraCandidate& c) { return c.Count() == 1 && WasteOf(c, 30440, 120, 50000); }
bool IsPlacedBeyondStrip(const TKvOstraCandidate& c) {
  return c.Count() == 2 && WasteOf(c, 30440, 120, 50000) && PieceAt(c, 31000, 0);
}
bool IsPlacedAtTheCut(const TKvOstraCandidate& c) { return c.Count() == 2 && PieceAt(c, 30440, 0); }

TEST_F(OstraShiftReliefTest, AKeptChildWhoseLeftCutNowShiftsGetsAStripSiblingWhereTheStripIsCheaper) {
  Build(100.0, 2147483647, 20000);
  Expand();
  EXPECT_GE(theFound, 1);
  EXPECT_GE(Count(IsPlacedAtTheCut), 1);
  for (const auto& c : theList)
    if (IsPlacedAtTheCut(*c)) {
      EXPECT_GE(c->GetVertShiftCount(), 1);
    }
  EXPECT_GE(Count(IsStripOnly), 1);
}

TEST_F(OstraShiftReliefTest, NoStripWhereTheShiftIsCheaper) {
  Build(0.0, 2147483647, 20000);
  Expand();
  EXPECT_GE(Count(IsPlacedAtTheCut), 1);
  EXPECT_EQ(Count(IsStripOnly), 0);
}

TEST_F(OstraShiftReliefTest, APlacementThatNeedsAForbiddenShiftIsMadeBeyondAStrip) {
  Build(0.0, 0, 20000);
  Expand();
  EXPECT_EQ(Count(IsPlacedAtTheCut), 0);
  EXPECT_GE(Count(IsPlacedBeyondStrip), 1);
  EXPECT_GE(theRejected, 1);
  for (const auto& c : theList) EXPECT_EQ(c->GetTotalShiftCount(), 0);
}

TEST_F(OstraShiftReliefTest, WhenThePieceNoLongerFitsBeyondTheStripABoundedSearchKeepsTheStrip) {
  // The second piece fills the segment's length, so after the strip it no longer fits.
  Build(0.0, 0, 69560);
  Expand();
  EXPECT_EQ(Count(IsPlacedBeyondStrip), 0);
  EXPECT_GE(Count(IsStripOnly), 1);
}

// ---- Waste and defects ----

TEST(OstraDefectWasteTest, TheWasteSizesAroundADefectInTheirOrder) {
  using TSizes = std::vector<ostra::TWasteSize>;
  // A defect over [300, 400) x [100, 200) mm in a segment of 1000 x 500 at (0, 0), kerf 4, widened to 50.
  const TKvDefect d{30000, 10000, 40000, 20000};
  EXPECT_EQ(ostra::DefectWasteSizes(0, 0, 100000, 50000, d, 400, 5000, true), (TSizes{{30000, 19600},
                                                                                      {39600, 10000},
                                                                                      {30000, 50000},
                                                                                      {100000, 10000},
                                                                                      {100000, 19600},
                                                                                      {39600, 50000},
                                                                                      {39600, 19600},
                                                                                      {100000, 50000}}));
  EXPECT_EQ(ostra::DefectWasteSizes(0, 0, 100000, 50000, d, 400, 5000, false),
            (TSizes{{100000, 19600}, {39600, 50000}, {39600, 19600}, {100000, 50000}}));
  // Widening to 25000 changes the narrow ones; one side past the segment is cut back to it, an empty one dropped.
  EXPECT_EQ(
      ostra::DefectWasteSizes(0, 0, 100000, 50000, d, 400, 25000, false),
      (TSizes{{100000, 19600}, {100000, 25000}, {39600, 50000}, {39600, 19600}, {39600, 25000}, {100000, 50000}}));
  const TKvDefect lAbove{30000, -5000, 40000, 0};
  EXPECT_EQ(ostra::DefectWasteSizes(0, 0, 100000, 50000, lAbove, 400, 0, false),
            (TSizes{{39600, 50000}, {100000, 50000}}));
}

TEST(OstraDefectWasteTest, TheOptionBudgetFollowsTheMethod) {
  struct TCase {
    const char* Name;
    std::int32_t MaxOptions;
    bool Fast;
    std::int32_t FastDivisor;
    bool Some;
  };
  const TCase lCases[] = {
      {"no options", 0, false, 2, false},
      {"some", 3, false, 2, true},
      {"fast: divided", 4, true, 2, true},
      {"fast: a divisor above the limit", 3, true, 4, false},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.Name);
    TSearchWorld w;
    w.theConfig.HasDefects = true;
    w.theConfig.Defects = {{30000, 10000, 40000, 20000}};
    w.theConfig.Tuning.DefectWasteMaxOptions = c.MaxOptions;
    w.theConfig.Tuning.DefectWasteFastDivisor = c.FastDivisor;
    w.theTry.DynMethodSwitchOn = true;
    w.Add(1, {20000, 10000, true});
    w.Configure();
    if (c.Fast) w.theOptimizer.UpdateMethodSpeed(1);
    ASSERT_EQ(w.theOptimizer.GetFastMethod(), c.Fast);
    const auto lRoot = w.Root();
    lRoot->SetFirstLevel(false);
    TKvOstraVariants lList, lStack;
    std::int32_t lFound = 0, lRejected = 0;
    w.theOptimizer.AddDefectWasteOptions(lList, *lRoot, 0, lFound, lRejected);
    w.theOptimizer.PushDefectWasteOptions(lStack, *lRoot, 0);
    EXPECT_EQ(!lList.empty(), c.Some);
    EXPECT_EQ(!lStack.empty(), c.Some);
    EXPECT_EQ(lFound, static_cast<std::int32_t>(lList.size()));
  }
}

TEST(OstraDefectWasteTest, OneOptionGivesTheWasteAcrossTheSegmentDownToTheDefect) {
  TSearchWorld w;
  w.theConfig.HasDefects = true;
  w.theConfig.Defects = {{30000, 10000, 40000, 20000}};
  w.theConfig.Tuning.DefectWasteMaxOptions = 1;
  w.Add(1, {20000, 10000, true});
  w.Configure();
  const auto lRoot = w.Root();
  TKvOstraVariants lList;
  std::int32_t lFound = 0, lRejected = 0;
  w.theOptimizer.AddDefectWasteOptions(lList, *lRoot, 0, lFound, lRejected);
  ASSERT_FALSE(lList.empty());
  for (const auto& c : lList) {
    ASSERT_EQ(c->GetWaste().size(), 1u);
    EXPECT_EQ(c->GetWaste()[0].Length, 100000);
    EXPECT_EQ(c->GetWaste()[0].Width, 19560);
    EXPECT_EQ(c->Count(), 0);
  }
}

// Past a defect ending at (395.6, 195.6) mm the waste grows to the piece sizes left until those pieces could fill
// the rest beside and below it: 700 x 310 mm for a single 700 x 310 mm piece. The fast method, having cut the option
// budget, leaves that option out.
TEST(OstraDefectWasteTest, TheSizedOptionGrowsTheWasteToThePieceSizesLeft) {
  for (const bool lFast : {false, true}) {
    SCOPED_TRACE(lFast);
    TSearchWorld w;
    w.theConfig.HasDefects = true;
    w.theConfig.Defects = {{30000, 10000, 40000, 20000}};
    w.theConfig.Tuning.DefectWasteMaxOptions = 20;
    w.theTry.DynMethodSwitchOn = true;
    w.Add(1, {70000, 31000, false});
    w.Configure();
    if (lFast) w.theOptimizer.UpdateMethodSpeed(1);
    const auto lRoot = w.Root();
    lRoot->SetFirstLevel(false);
    TKvOstraVariants lStack;
    w.theOptimizer.PushDefectWasteOptions(lStack, *lRoot, 0);
    EXPECT_FALSE(lStack.empty());
    const bool lSized =
        std::any_of(lStack.begin(), lStack.end(), [](const auto& c) { return WasteOf(*c, 0, 70000, 31000); });
    EXPECT_EQ(lSized, !lFast);
  }
}

TEST(OstraDefectWasteTest, AStripUpToTheDefectAsWideAsTheNarrowestPieceBesideIt) {
  struct TCase {
    const char* Name;
    std::int32_t MaxShorter;
    bool Fits;
    std::int32_t Strip, Alt;
  };
  // The defect ends at x = 400 mm (a strip 395.6 mm long) and y = 200 mm; pieces 150 and 300 mm wide fit beside.
  const TCase lCases[] = {
      {"no remnant limit", 0, true, 30000, 0},
      {"a remnant below", 15000, true, 30000, 34560},
      {"the strip would reach into the remnant", 20000, true, 30000, 0},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.Name);
    TSearchWorld w;
    w.theConfig.HasDefects = true;
    w.theConfig.Defects = {{30000, 10000, 40000, 20440}};
    w.theConfig.MaxRecycleShorterDim = c.MaxShorter;
    w.Add(1, {60001, 45000, false});  // too long beside the strip
    w.Add(2, {30000, 15000, true});   // turned: 300 mm wide
    w.Add(3, {10000, 15000, false});  // not below the defect's end
    w.Configure();
    const auto lRoot = w.Root();
    std::int32_t lAlt = -1, lStrip = -1, lLength = -1;
    ASSERT_EQ(w.theOptimizer.FindDefectStripWidths(*lRoot, 0, lAlt, lStrip, lLength), c.Fits);
    EXPECT_EQ(lLength, 39560);
    EXPECT_EQ(lStrip, c.Strip);
    EXPECT_EQ(lAlt, c.Alt);
  }
}
