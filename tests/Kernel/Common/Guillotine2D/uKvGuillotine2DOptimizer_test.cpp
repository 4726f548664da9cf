// The guillotine optimiser's input and plan checks: normalisation and its refusals, the input records, the cut
// gap and edge-margin rules, the placement and waste checks in their order, scoring, the per-thread values and the
// run's clock.
#include "uKvGuillotine2DOptimizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "uZrExceptions.h"

namespace {

using namespace g2d;

// The message of the exception of type E that aCall raises; fails the test when it raises nothing or another type.
template <class E>
std::string ThrownMessage(const std::function<void()>& aCall) {
  // Clause order matters: E is caught by reference, so types derived from E count as E, and only
  // then does the std::exception clause report a wrong type. Something thrown that is no
  // std::exception passes through both clauses to the caller.
  try {
    aCall();
  } catch (const E& lError) {
    return lError.what();
  } catch (const std::exception& lError) {
    ADD_FAILURE() << "unexpected exception: " << lError.what();
    return {};
  }
  // Reached only when aCall returned normally. ADD_FAILURE is used because the fatal FAIL() works
  // only in functions returning void; the empty string returned here then also fails the caller's
  // comparison with the expected message.
  ADD_FAILURE() << "nothing raised";
  return {};
}

// Starts from the library defaults, so a test names only the fields it depends on. The result is
// not normalised; a test that needs the mended form calls NormalizeConfig itself.
TGuillotineConfig Sheet(std::int32_t aLength, std::int32_t aWidth, std::int32_t aKerf = 0) {
  TGuillotineConfig lConfig = DefaultGuillotineConfig();
  lConfig.SheetLength = aLength;
  lConfig.SheetWidth = aWidth;
  lConfig.Kerf = aKerf;
  return lConfig;
}

// Two kinds of bad input are told apart: values that raise an exception with a fixed message, run
// from the table, and values that are quietly replaced, checked on one configuration at the end.
TEST(GuillotineNormalizeTest, RefusesWhatCannotBeCutAndMendsTheRest) {
  struct TCase {
    const char* theName;
    // Changes a fresh 1000 x 500 configuration with kerf 0, so a case holds only its deviation and
    // nothing carries over to the next one.
    std::function<void(TGuillotineConfig&)> theSet;
    // Empty: passes.
    std::string theMessage;
    // Picks the expected exception type: ERangeError for sums that leave 32 bits,
    // EArgumentException for settings that contradict each other or are negative.
    bool theRange = false;
  };
  // The first case sums to 2147483700, above the limit 2147483647; the second exceeds it by
  // exactly 1. The last case keeps kerf 0 and is still refused, although a missing kerf alone
  // merely switches AllowEdgeCuts off further below: the refusal has to come before that mending.
  const std::vector<TCase> lCases = {
      {"length plus kerf leaves 32 bits", [](TGuillotineConfig& c) { c.SheetLength = 2147483600, c.Kerf = 100; },
       "sheet coordinate plus kerf exceeds the signed 32-bit range", true},
      {"width plus kerf leaves 32 bits", [](TGuillotineConfig& c) { c.SheetWidth = 2147483647, c.Kerf = 1; },
       "sheet coordinate plus kerf exceeds the signed 32-bit range", true},
      {"negative gap", [](TGuillotineConfig& c) { c.MinParallelGap = -1; },
       "MinCutDistance must be greater than or equal to zero"},
      {"negative min cut size", [](TGuillotineConfig& c) { c.MinCutSize = -1; },
       "MinCutSize must be greater than or equal to zero"},
      {"left edging below min cut size", [](TGuillotineConfig& c) { c.EdgingLeft = 3, c.MinCutSize = 5; },
       "left edging is smaller than MinCutSize and cannot be cut out"},
      {"bottom edging below min cut size", [](TGuillotineConfig& c) { c.EdgingBottom = 3, c.MinCutSize = 5; },
       "bottom edging is smaller than MinCutSize and cannot be cut out"},
      {"edging 3 without min cut size", [](TGuillotineConfig& c) { c.EdgingLeft = 3; }, ""},
      {"edging and margin on one side", [](TGuillotineConfig& c) { c.EdgingTop = 10, c.EdgeCutMarginTop = 5; },
       "positive edging and EdgeCutMargin cannot be configured on the same side"},
      {"edging and margin on different sides", [](TGuillotineConfig& c) { c.EdgingTop = 10, c.EdgeCutMarginLeft = 5; },
       ""},
      {"edge cuts with a gap", [](TGuillotineConfig& c) { c.AllowEdgeCuts = true, c.Kerf = 4, c.MinParallelGap = 1; },
       "AllowEdgeCuts is incompatible with a positive MinCutDistance or MinCutSize"},
      {"edge cuts with a min cut size", [](TGuillotineConfig& c) { c.AllowEdgeCuts = true, c.MinCutSize = 1; },
       "AllowEdgeCuts is incompatible with a positive MinCutDistance or MinCutSize"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    TGuillotineConfig lConfig = Sheet(1000, 500);
    lCase.theSet(lConfig);
    if (lCase.theMessage.empty()) {
      EXPECT_NO_THROW(NormalizeConfig(lConfig));
    } else if (lCase.theRange) {
      EXPECT_EQ(ThrownMessage<ERangeError>([&] { NormalizeConfig(lConfig); }), lCase.theMessage);
    } else {
      EXPECT_EQ(ThrownMessage<EArgumentException>([&] { NormalizeConfig(lConfig); }), lCase.theMessage);
    }
  }

  // Negative sizes are raised to 0 instead of refused. The kerf of -5 also drives a second change:
  // once it is 0, AllowEdgeCuts is cleared, so the kerf has to be mended before the flag is looked
  // at. MinParallelGap and MinCutSize get no such leniency, as the table above shows.
  TGuillotineConfig lConfig = Sheet(-10, 500, -5);
  lConfig.AllowEdgeCuts = true;
  lConfig.EdgingRight = -3;
  lConfig.MaxCutDepth = -2;
  lConfig.BestSolutionCriterion = gbscSmallestWasteArea;
  lConfig.StockStructure = gsByLength;
  // Normalisation turns 0 into the default of 30000 ms. A 0 written straight into a configuration
  // that is not normalised means no time limit instead, which the clock test relies on.
  lConfig.TimeoutMS = 0;
  NormalizeConfig(lConfig);
  EXPECT_EQ(lConfig.SheetLength, 0);
  EXPECT_EQ(lConfig.Kerf, 0);
  EXPECT_FALSE(lConfig.AllowEdgeCuts) << "no kerf, so no kerf can run over the edge";
  EXPECT_EQ(lConfig.EdgingRight, 0);
  EXPECT_EQ(lConfig.MaxCutDepth, 0);
  EXPECT_EQ(lConfig.BestSolutionCriterion, gbscSmallestSheetArea) << "no reusable size to measure waste by";
  EXPECT_EQ(lConfig.StockStructure, gsNone);
  EXPECT_EQ(lConfig.TimeoutMS, 30000u);
}

// Walks along the upper limit of the signed 32-bit range: the largest value passes and one more
// raises. The caller's label goes into the message, so the texts depend on the second or third
// argument.
TEST(GuillotineNormalizeTest, LengthsAndKerfAdditionsStayInside32Bits) {
  EXPECT_EQ(ToGuillotineLength(2147483647u, "SheetLength"), 2147483647);
  EXPECT_EQ(ThrownMessage<ERangeError>([] { ToGuillotineLength(2147483648u, "SheetLength"); }),
            "SheetLength value 2147483648 exceeds the Guillotine signed 32-bit length range.");
  // 2147483643 + 4 is exactly 2147483647, the last sum that fits; starting one higher must raise
  // rather than wrap round.
  EXPECT_EQ(AddKerfChecked(2147483643, 4, "left edging"), 2147483647);
  EXPECT_EQ(ThrownMessage<ERangeError>([] { AddKerfChecked(2147483644, 4, "left edging"); }),
            "left edging coordinate after kerf exceeds the signed 32-bit range.");
  EXPECT_EQ(ThrownMessage<EArgumentException>([] { AddKerfChecked(-1, 4, "top edging"); }),
            "top edging coordinate and kerf must be greater than or equal to zero.");

  // An edging costs its own width plus one kerf, and a side without edging costs nothing. Left is
  // 10 + 4 = 14 and Bottom is 500 - 6 - 4 = 490, while Top and Right stay on the sheet edge at 0
  // and 1000.
  TGuillotineConfig lConfig = Sheet(1000, 500, 4);
  lConfig.EdgingLeft = 10;
  lConfig.EdgingBottom = 6;
  const TInnerArea lInner = InnerArea(lConfig);
  EXPECT_EQ(lInner.Left, 14);
  EXPECT_EQ(lInner.Top, 0);
  EXPECT_EQ(lInner.Right, 1000);
  EXPECT_EQ(lInner.Bottom, 490);
}

// Records that could never be used are dropped on entry, so indices into Pieces() and Defects()
// count only the stored ones: "a" has quantity 0 and "b" has length 0, which leaves "c" at index
// 0.
TEST(GuillotineInputTest, PiecesAndDefectsAreStoredInTheirUsableForm) {
  TKvGuillotine2DOptimizer lOptimizer;
  lOptimizer.AddPiece({"a", 100, 50, 0});
  lOptimizer.AddPiece({"b", 0, 50, 2});
  lOptimizer.AddPiece({"c", 100, 50, 2});
  lOptimizer.AddPiece({"d", 100, 50, 1, 0, true, GuillotineStructureBit(gsByLength)});
  ASSERT_EQ(lOptimizer.Pieces().size(), 2u);
  EXPECT_EQ(lOptimizer.Pieces()[0].Id, "c");
  EXPECT_EQ(lOptimizer.Pieces()[0].Structures, cAllGuillotineStructures) << "no grain given accepts every grain";
  EXPECT_EQ(lOptimizer.Pieces()[1].Structures, GuillotineStructureBit(gsByLength));

  // A negative extent runs back from its start point and is stored turned round: from 100 by -30
  // becomes X 70 with length 30, and from 20 by -10 becomes Y 10 with width 10. The third defect
  // has no length and is dropped.
  lOptimizer.AddDefect({100, 20, -30, 10});
  lOptimizer.AddDefect({100, 20, 30, -10});
  lOptimizer.AddDefect({100, 20, 0, 10});
  ASSERT_EQ(lOptimizer.Defects().size(), 2u);
  EXPECT_EQ(lOptimizer.Defects()[0].X, 70);
  EXPECT_EQ(lOptimizer.Defects()[0].Length, 30);
  EXPECT_EQ(lOptimizer.Defects()[1].Y, 10);
  EXPECT_EQ(lOptimizer.Defects()[1].Width, 10);
}

// A vertical cut holds the same X at both ends; the two Y values are its span, 0 to 100 unless
// given.
TGuillotineCut Vertical(std::int32_t aX, std::int32_t aY1 = 0, std::int32_t aY2 = 100) {
  return {gcoVertical, aX, aY1, aX, aY2};
}

// The gap is the distance between the two positions less the kerf, which is 4 throughout. Cuts at
// 100 and 106 leave 6 - 4 = 2, below a minimum of 5; at 109 they leave exactly 5 and pass. A
// distance of 4 means the kerfs touch, which is legal without a minimum gap. Cuts whose spans
// share no more than an end point do not restrict each other.
TEST(GuillotineCutRulesTest, ParallelCutsLieAtZeroKerfOrBeyondTheGap) {
  struct TCase {
    const char* theName;
    TGuillotineCut theA, theB;
    bool theAllow;
    std::int32_t theMinGap;
    TParallelCutGap theCode;
    std::int64_t theGap;
  };
  const std::vector<TCase> lCases = {
      {"kerfs touch", Vertical(100), Vertical(104), false, 0, pcgNone, 0},
      {"inside the kerf", Vertical(100), Vertical(102), false, 0, pcgInsideKerf, 0},
      {"inside the kerf, allowed", Vertical(100), Vertical(102), true, 0, pcgNone, 0},
      {"below the gap", Vertical(100), Vertical(106), false, 5, pcgBelowMinGap, 2},
      {"beyond the gap", Vertical(100), Vertical(109), false, 5, pcgNone, 5},
      {"same line, other segment", Vertical(100, 0, 100), Vertical(100, 50, 150), false, 0, pcgCollinear, 0},
      {"same segment", Vertical(100), Vertical(100), false, 0, pcgNone, 0},
      {"spans only touch", Vertical(100, 0, 50), Vertical(102, 50, 100), false, 0, pcgNone, 0},
      {"crossing orientations", Vertical(100), TGuillotineCut{gcoHorizontal, 0, 102, 200, 102}, false, 0, pcgNone, 0},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    // Starts at a value that no case expects, so the comparison below also proves that the check
    // writes the gap on each outcome, including those where it finds nothing wrong.
    std::int64_t lGap = -1;
    EXPECT_EQ(CheckParallelCutGap(lCase.theA, lCase.theB, 4, lGap, lCase.theAllow, lCase.theMinGap), lCase.theCode);
    EXPECT_EQ(lGap, lCase.theGap);
  }
  std::int64_t lGap = 0;
  EXPECT_EQ(
      ThrownMessage<EArgumentException>([&] { CheckParallelCutGap(Vertical(1), Vertical(2), -1, lGap, false, 0); }),
      "Kerf and MinCutDistance must be greater than or equal to zero.");
}

// The arguments after the configuration are the direction (true for a horizontal cut), the
// position of the cut and its span. A cut takes up the kerf beyond its position, so the rest on
// the far side is the sheet size less position and kerf.
TEST(GuillotineCutRulesTest, EdgeMarginsKeepCutsOffUnedgedSides) {
  TGuillotineConfig lConfig = Sheet(1000, 500, 4);
  lConfig.EdgeCutMarginLeft = 10;
  lConfig.EdgingRight = 20;
  lConfig.MinCutSize = 5;
  EXPECT_FALSE(CutRespectsEdgeMargins(lConfig, false, 3, 0, 500)) << "closer to the left edge than its margin";
  EXPECT_TRUE(CutRespectsEdgeMargins(lConfig, false, 0, 0, 500)) << "a cut on the edge itself leaves nothing";
  EXPECT_TRUE(CutRespectsEdgeMargins(lConfig, false, 10, 0, 500));
  // 991 + 4 = 995 leaves 5 units, exactly MinCutSize. At 993 only 3 remain, and at 998 the kerf
  // would end at 1002 on a sheet 1000 long.
  EXPECT_TRUE(CutRespectsEdgeMargins(lConfig, false, 991, 0, 500)) << "the edged side needs only MinCutSize";
  EXPECT_FALSE(CutRespectsEdgeMargins(lConfig, false, 993, 0, 500)) << "a 3-unit rest on the right";
  EXPECT_FALSE(CutRespectsEdgeMargins(lConfig, false, 998, 0, 500)) << "the kerf runs over the edge";
  EXPECT_FALSE(CutRespectsEdgeMargins(lConfig, false, 100, 50, 50)) << "no span";
  EXPECT_TRUE(CutRespectsEdgeMargins(lConfig, true, 3, 0, 1000) == false) << "MinCutSize holds on every side";
}

// A 1000 x 500 sheet trimmed by 10 on the left (kerf 4: usable from 14), one defect, piece "a" 100 x 50 twice
// and piece "g" that keeps its grain on a grained sheet.
struct TPlanFixture {
  // The plan checks get this configuration as it stands. NormalizeConfig would refuse it, because
  // the left edging of 10 is below MinCutSize 20, so do not add a normalising step here without
  // changing the numbers. The defect covers X 500 to 530 and Y 200 to 230, and the cases below are
  // placed around it.
  TPlanFixture() {
    theConfig = Sheet(1000, 500, 4);
    theConfig.EdgingLeft = 10;
    theConfig.MinCutSize = 20;
    theConfig.MaterialCanHaveStructure = true;
    theConfig.StockStructure = gsByLength;
    thePieces = {{"a", 100, 50, 2, 0, true, cAllGuillotineStructures},
                 {"g", 100, 50, 1, 0, true, GuillotineStructureBit(gsByLength)}};
    theDefects = {{500, 200, 30, 30}};
  }
  // The size is that of both fixture pieces, with the sides swapped when turned. The id is not
  // looked up, so a test can place an unknown piece or spoil single fields afterwards.
  TGuillotinePlacement Place(const std::string& aId, std::int32_t aX, std::int32_t aY, bool aRotated = false) const {
    TGuillotinePlacement lPlacement;
    lPlacement.PieceId = aId;
    lPlacement.X = aX;
    lPlacement.Y = aY;
    lPlacement.Length = aRotated ? 50 : 100;
    lPlacement.Width = aRotated ? 100 : 50;
    lPlacement.Rotated = aRotated;
    return lPlacement;
  }

  TGuillotineConfig theConfig;
  std::vector<TGuillotinePiece> thePieces;
  std::vector<TGuillotineDefect> theDefects;
};

// The first failing check decides the message, and the cases are built to show that order. The
// unknown id "zz" also appears in the size and bounds cases: were the piece looked up earlier,
// they would report an unknown piece instead.
TEST(GuillotinePlanChecksTest, PlacementsAreCheckedInTheirOrder) {
  TPlanFixture f;
  struct TCase {
    const char* theName;
    std::function<TGuillotinePlacement(const TPlanFixture&)> thePlacement;
    std::string theMessage;
  };
  // With "a" at (14, 0) already placed.
  const std::vector<TCase> lCases = {
      {"smaller than MinCutSize",
       [](const TPlanFixture& x) {
         auto p = x.Place("zz", 0, 0);
         p.Width = 10;
         return p;
       },
       "planned placement is smaller than MinCutSize"},
      {"in the edging", [](const TPlanFixture& x) { return x.Place("zz", 10, 100); },
       "planned placement outside inner sheet bounds"},
      {"past the far side", [](const TPlanFixture& x) { return x.Place("zz", 901, 100); },
       "planned placement outside inner sheet bounds"},
      {"unknown piece", [](const TPlanFixture& x) { return x.Place("zz", 300, 100); },
       "planned placement references unknown piece"},
      {"size not the piece's",
       [](const TPlanFixture& x) {
         auto p = x.Place("A", 300, 100);
         p.Length = 90;
         return p;
       },
       "planned placement dimensions do not match piece definition"},
      {"grain turned across", [](const TPlanFixture& x) { return x.Place("g", 300, 100, true); },
       "planned placement structure orientation violation"},
      {"over a defect", [](const TPlanFixture& x) { return x.Place("A", 450, 190); },
       "planned placement overlaps defect"},
      {"over the placed piece", [](const TPlanFixture& x) { return x.Place("a", 60, 20); },
       "planned placement overlaps existing placement"},
      {"two units beside it", [](const TPlanFixture& x) { return x.Place("a", 116, 0); },
       "planned placement violates kerf spacing"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    TGuillotineSolution lSolution;
    ASSERT_TRUE(TryAddPlacement(f.theConfig, f.thePieces, f.theDefects, f.Place("a", 14, 0), lSolution));
    EXPECT_FALSE(TryAddPlacement(f.theConfig, f.thePieces, f.theDefects, lCase.thePlacement(f), lSolution));
    EXPECT_EQ(lSolution.MessageText, lCase.theMessage);
    // A refusal sets the message but adds nothing; the one placement is the seed.
    EXPECT_EQ(lSolution.Placements.size(), 1u);
  }

  // Neighbours may touch or stand at least a kerf apart; only the distances between are refused.
  // The second "a" runs from 114 to 214 and "g" starts at 218. The refused third "a" at 300 lies
  // free of everything, so only its quantity of 2 can stop it.
  TGuillotineSolution lSolution;
  ASSERT_TRUE(TryAddPlacement(f.theConfig, f.thePieces, f.theDefects, f.Place("a", 14, 0), lSolution));
  EXPECT_TRUE(TryAddPlacement(f.theConfig, f.thePieces, f.theDefects, f.Place("a", 114, 0), lSolution)) << "touching";
  EXPECT_FALSE(TryAddPlacement(f.theConfig, f.thePieces, f.theDefects, f.Place("a", 300, 0), lSolution));
  EXPECT_EQ(lSolution.MessageText, "planned placement exceeds available quantity");
  EXPECT_TRUE(TryAddPlacement(f.theConfig, f.thePieces, f.theDefects, f.Place("g", 218, 0), lSolution))
      << "four units apart, one kerf between";
}

// Each case overlaps just the thing it is named for, so its message identifies the check that
// fired. The seeds also show that waste may touch a placement: the plain waste starts at Y 50,
// where piece "a" ends.
TEST(GuillotinePlanChecksTest, WasteIsCheckedInItsOrder) {
  TPlanFixture f;
  // Needed for the defect case, as the flag decides whether reusable waste may contain a defect.
  // The end of the test switches it on and the same rectangle is accepted.
  f.theConfig.AllowDefectsInReusables = false;
  struct TCase {
    const char* theName;
    TGuillotineWaste theWaste;
    bool theReusable;
    std::string theMessage;
  };
  // With "a" at (14, 0), plain waste at (14, 50) and reusable waste at (200, 0).
  const std::vector<TCase> lCases = {
      {"smaller than MinCutSize", {300, 300, 10, 100}, false, "planned waste rectangle is smaller than MinCutSize"},
      {"past the sheet", {950, 300, 100, 100}, false, "planned waste outside sheet bounds"},
      {"reusable over a defect",
       {400, 150, 200, 200, gwcReusableMin, true},
       true,
       "planned reusable waste overlaps defect"},
      {"over a placement", {50, 0, 100, 20}, false, "planned waste overlaps placement"},
      {"over plain waste", {50, 60, 100, 20}, true, "planned waste overlaps plain waste"},
      {"over reusable waste", {250, 50, 100, 100}, false, "planned waste overlaps reusable waste"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    TGuillotineSolution lSolution;
    ASSERT_TRUE(TryAddPlacement(f.theConfig, f.thePieces, f.theDefects, f.Place("a", 14, 0), lSolution));
    ASSERT_TRUE(TryAddWaste(f.theConfig, f.theDefects, lSolution, false, {14, 50, 100, 100}));
    ASSERT_TRUE(TryAddWaste(f.theConfig, f.theDefects, lSolution, true, {200, 0, 100, 100, gwcReusableMin}));
    EXPECT_FALSE(TryAddWaste(f.theConfig, f.theDefects, lSolution, lCase.theReusable, lCase.theWaste));
    EXPECT_EQ(lSolution.MessageText, lCase.theMessage);
    // Counts both lists together, so a refused rectangle cannot slip into the other one; the two
    // are the seeds.
    EXPECT_EQ(lSolution.Waste.size() + lSolution.ReusableWaste.size(), 2u);
  }
  TGuillotineSolution lSolution;
  f.theConfig.AllowDefectsInReusables = true;
  EXPECT_TRUE(TryAddWaste(f.theConfig, f.theDefects, lSolution, true, {400, 150, 200, 200, gwcReusableMin, true}));
}

// Covers the two operations that change several things at once. If any part is refused, the plan
// must look as it did before the call, apart from the message.
TEST(GuillotinePlanChecksTest, WorkPiecesAndReplacementsAreAllOrNothing) {
  TPlanFixture f;
  f.thePieces[0].Quantity = 3;
  // A composite of three "a" units stacked across the width: 3 x 50 = 150, with the children at
  // offsets 50 and 100.
  TWorkPiece lWork = MakeWorkPiece(f.thePieces[0], 0);
  lWork.VirtualPiece = true;
  lWork.Width = 150;
  lWork.Children.push_back({"a", 0, 0, 0, 50, 100, 50, false, 0});
  lWork.Children.push_back({"a", 0, 0, 0, 100, 100, 50, false, 0});
  TGuillotineSolution lSolution;
  // Uses up one of the three units. The composite needs three more, so it fails only at its last
  // one, after two have already been accepted; those two have to be taken back, which leaves the
  // single placement.
  ASSERT_TRUE(TryAddPlacement(f.theConfig, f.thePieces, f.theDefects, f.Place("a", 500, 0), lSolution));
  EXPECT_FALSE(PlaceWorkPiece(f.theConfig, f.thePieces, f.theDefects, 14, 0, false, lWork, lSolution))
      << "the third child exceeds the quantity";
  EXPECT_EQ(lSolution.MessageText, "planned placement exceeds available quantity");
  EXPECT_EQ(lSolution.Placements.size(), 1u);
  lSolution.Placements.clear();
  // Turning the composite swaps the offsets as well: the child at 100 across the width lands at X
  // 14 + 100 = 114, with Y unchanged.
  ASSERT_TRUE(PlaceWorkPiece(f.theConfig, f.thePieces, f.theDefects, 14, 0, true, lWork, lSolution));
  ASSERT_EQ(lSolution.Placements.size(), 3u);
  EXPECT_EQ(lSolution.Placements[2].X, 114) << "turned with the work piece";
  EXPECT_TRUE(lSolution.Placements[2].Rotated);

  // Dresses the plan up as a finished one, to show what each replacement does to cuts and status.
  lSolution.Cuts.push_back(Vertical(300));
  lSolution.Status = "ok";
  EXPECT_FALSE(ReplacePlacement(f.theConfig, f.thePieces, f.theDefects, f.Place("a", 450, 190), 0, lSolution));
  EXPECT_EQ(lSolution.Status, "ok") << "a refused replacement leaves the plan as it was";
  EXPECT_EQ(lSolution.Cuts.size(), 1u);
  // All three units are placed already, so this passes only because the replaced placement does
  // not count against the quantity. The cuts belonged to the old layout; they are dropped and the
  // status goes back to planning, so cuts must be built again afterwards.
  EXPECT_TRUE(ReplacePlacement(f.theConfig, f.thePieces, f.theDefects, f.Place("a", 600, 300), 0, lSolution));
  EXPECT_EQ(lSolution.Placements[0].X, 600);
  EXPECT_EQ(lSolution.Status, "planning");
  EXPECT_TRUE(lSolution.Cuts.empty());
}

// Fixes the default weights as literal numbers; a change of weights has to be made here too. With
// 60 of 100 used and the whole weighted piece area placed, the three area terms give 2.0 + 0.8 +
// 0.48 = 3.28, and the quality terms add 0.075 + 0.09 + 0.15 for a total of 3.595.
TEST(GuillotineScoreTest, GoldenNumbers) {
  TGuillotineConfig lConfig = DefaultGuillotineConfig();
  TGuillotineScoreMetrics lMetrics;
  lMetrics.SheetField = 100;
  lMetrics.UsedField = 60;
  lMetrics.TotalWeightedPieceField = 60.0;
  lMetrics.PlacedWeightedPieceField = 60.0;
  lMetrics.LayoutQuality = 0.5;
  lMetrics.LayoutScore = 1.0;
  lMetrics.WasteQuality = 1.0;
  TGuillotineScoreBreakdown lScore;
  TKvGuillotine2DOptimizer::DefaultScore(lConfig, lMetrics, lScore);
  EXPECT_DOUBLE_EQ(lScore.UsedFieldTerm + lScore.NotUsedTerm + lScore.FieldTerm, 2.0 + 0.8 + 0.8 * 0.6);
  EXPECT_DOUBLE_EQ(lScore.Score, 2.0 + 0.8 + 0.8 * 0.6 + 0.5 * 0.15 + 0.09 + 0.15);
  EXPECT_DOUBLE_EQ(lScore.Note, lScore.Score);
  lMetrics.AllUsedPriorityBonus = 30.0;
  TKvGuillotine2DOptimizer::DefaultScore(lConfig, lMetrics, lScore);
  EXPECT_DOUBLE_EQ(lScore.PriorityTerm, 0.1) << "clamped";

  lConfig.BestSolutionCriterion = gbscNoReuse;
  // Clears every metric, including the sheet area, so the ratios would otherwise divide by zero.
  lMetrics = {};
  lMetrics.WastedField = 10;
  TKvGuillotine2DOptimizer::DefaultScore(lConfig, lMetrics, lScore);
  EXPECT_DOUBLE_EQ(lScore.WasteTerm, 1.0) << "no sheet area: every ratio is 0";
  lConfig.BestSolutionCriterion = gbscCustom;
  // WastedField is still 10 here, but its custom weight is zero and it adds nothing. The bonus of
  // 15 already yields 0.1, the same as 30 did above.
  lMetrics.SheetField = 100;
  lMetrics.AllUsedPriorityBonus = 15.0;
  TKvGuillotine2DOptimizer::DefaultScore(lConfig, lMetrics, lScore);
  EXPECT_DOUBLE_EQ(lScore.Score, 0.1) << "all-zero custom weights leave the priority term";

  // With the same three limits the quality rises with the size: 0.3 at 2000, 0.65 at 5000 and
  // nearly 1 at 90000, which is why that value is compared with a tolerance.
  EXPECT_DOUBLE_EQ(WasteSizeQuality(5000, 2000, 5000, 100000), 0.65);
  EXPECT_NEAR(WasteSizeQuality(90000, 2000, 5000, 100000), 1.0, 1e-3);
  EXPECT_DOUBLE_EQ(WasteSizeQuality(2000, 2000, 5000, 100000), 0.3);
  EXPECT_DOUBLE_EQ(WasteSizeQuality(0, cGuillotineNoSize, 0, 1), 1.0);
  EXPECT_DOUBLE_EQ(PriorityFactor(0), 1.0);
  EXPECT_DOUBLE_EQ(PriorityFactor(100), 6.5);
  // The integer form of the same factor in thousandths: 6.5 becomes 6500.
  EXPECT_EQ(PriorityWeightMilli(100), 6500);
}

// A cluster costs the area of the box round its defects. The first two lie 40 apart, below both
// cut limits, and share a box from X 10 to 70, so 60 x 10 = 600; the third stands alone with 100.
// In the 15 x 15 rectangle only a 5 x 5 corner of the first defect remains.
TEST(GuillotineScoreTest, DefectsCloserThanTheCutLimitFormOneCluster) {
  TGuillotineConfig lConfig = Sheet(1000, 1000);
  lConfig.MaxVerticalCutLength = 50;
  lConfig.MaxHorizontalCutLength = 80;
  const std::vector<TGuillotineDefect> lDefects = {{10, 10, 10, 10}, {60, 10, 10, 10}, {300, 300, 10, 10}};
  std::int32_t lClusters = 0;
  EXPECT_EQ(DefectClusterOverhead(lConfig, lDefects, {0, 0, 500, 500}, lClusters), 60 * 10 + 10 * 10);
  EXPECT_EQ(lClusters, 2);
  EXPECT_EQ(DefectClusterOverhead(lConfig, lDefects, {0, 0, 15, 15}, lClusters), 25) << "clipped to the rectangle";
  EXPECT_EQ(lClusters, 1);
}

TEST(GuillotineThreadStateTest, ScopedValuesComeBackOnEveryWayOut) {
  const std::vector<TGuillotinePiece> lOuter = {{"outer", 10, 10, 1}};
  const std::vector<TGuillotinePiece> lInner = {{"inner", 10, 10, 1}};
  // Addresses are compared, not contents: the call hands back either its own argument or the
  // registered list itself. A registered list therefore has to outlive its scope object.
  EXPECT_EQ(&MetricsPieceList(lInner), &lInner) << "nothing registered";
  {
    TScopedMetricsPieceList lOuterScope(lOuter);
    EXPECT_EQ(&MetricsPieceList(lInner), &lOuter);
    try {
      // Both scopes are left by the exception, not by reaching the end of the block, so the
      // restoring has to happen in their destructors.
      TScopedMetricsPieceList lInnerScope(lInner);
      TScopedThreadValue<std::int32_t> lCode(ThreadState().PieceOrderCode, 4);
      EXPECT_EQ(ThreadState().PieceOrderCode, 4);
      throw std::runtime_error("strategy failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(&MetricsPieceList(lInner), &lOuter) << "the outer registration is back after the exception";
    EXPECT_EQ(ThreadState().PieceOrderCode, 0);
    // Another thread sees nothing of it.
    const std::vector<TGuillotinePiece>* lSeen = &lOuter;
    // Starts out pointing at the outer list, so the check passes only if the thread really found
    // no registration of its own. The join comes before lSeen is read, which keeps the two threads
    // from touching it at once.
    std::thread([&] { lSeen = &MetricsPieceList(lInner); }).join();
    EXPECT_EQ(lSeen, &lInner);
  }
  EXPECT_EQ(ThreadState().MetricsPieces, nullptr);
}

// Time moves only when lNow is changed, as the clock reads it by reference, so the test needs no
// waiting. Started at 1000 with a limit of 50, the run ends at 1050.
TEST(GuillotineClockTest, DeadlinesReadTheInjectedClock) {
  TKvGuillotine2DOptimizer lOptimizer;
  std::int64_t lNow = 1000;
  lOptimizer.SetClock([&] { return lNow; });
  lOptimizer.FConfig.TimeoutMS = 50;
  lOptimizer.StartStopwatch();
  lNow += 20;
  EXPECT_EQ(lOptimizer.ElapsedMS(), 20);
  EXPECT_EQ(lOptimizer.Deadline(), 1050);
  EXPECT_FALSE(lOptimizer.StopRequested());
  // The clock now stands at 1050, exactly on the limit, which already counts as expired.
  // Deadline() returns the current time plus 1 rather than a moment that has been reached.
  lNow += 30;
  EXPECT_EQ(lOptimizer.Deadline(), 1051) << "at least one millisecond ahead";
  EXPECT_TRUE(lOptimizer.StopRequested());
  // 0 stands for no limit: Deadline() returns 0 and elapsed time no longer stops the run.
  // Cancelling still does, independently of the timeout.
  lOptimizer.FConfig.TimeoutMS = 0;
  EXPECT_EQ(lOptimizer.Deadline(), 0);
  EXPECT_FALSE(lOptimizer.StopRequested());
  lOptimizer.Cancel();
  EXPECT_TRUE(lOptimizer.StopRequested());
}

// A request stays pending until the next CheckSuspendPoint(), which runs the callback once and
// uses the request up. Without a request the check does nothing.
TEST(GuillotineClockTest, SuspendRequestsAreTakenOnceAndNotAfterCancel) {
  TKvGuillotine2DOptimizer lOptimizer;
  int lCalls = 0;
  lOptimizer.FOnReadyForSuspend = [&] { ++lCalls; };
  lOptimizer.CheckSuspendPoint();
  lOptimizer.RequestSuspend();
  lOptimizer.CheckSuspendPoint();
  lOptimizer.CheckSuspendPoint();
  EXPECT_EQ(lCalls, 1);
  // The request comes first and is still pending when the run is cancelled; the cancel wins, so a
  // cancelled run does not stop to wait. ResetControlRequests() then clears the cancel flag.
  lOptimizer.RequestSuspend();
  lOptimizer.Cancel();
  lOptimizer.CheckSuspendPoint();
  EXPECT_EQ(lCalls, 1);
  lOptimizer.ResetControlRequests();
  EXPECT_FALSE(lOptimizer.GetCancelled());
}

}  // namespace
