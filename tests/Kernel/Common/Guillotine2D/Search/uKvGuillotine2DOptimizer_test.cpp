// The guillotine optimiser's input and plan checks: normalisation and its refusals, the input records, the cut
// gap and edge-margin rules, the placement and waste checks in their order, scoring, the per-thread values and the
// run's clock.
#include "Guillotine2D/Search/uKvGuillotine2DOptimizer.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "support/GuillotineLayout.h"
#include "uZrExceptions.h"

namespace {

using namespace g2d;

// The message of the exception of type E that aCall raises; fails the test when it raises nothing or another type.
template <class E>
std::string ThrownMessage(const std::function<void()>& aCall) {
  // The handler for E comes first and also takes types derived from E. Anything else derived from
  // std::exception ends in the second handler and counts as a failure.
  try {
    aCall();
  } catch (const E& lError) {
    return lError.what();
  } catch (const std::exception& lError) {
    // ADD_FAILURE does not leave the function, so an empty text is returned and the caller's
    // comparison fails as well, with this line naming the real cause.
    ADD_FAILURE() << "unexpected exception: " << lError.what();
    return {};
  }
  ADD_FAILURE() << "nothing raised";
  return {};
}

// Starts from the default configuration, so a test spells out only the settings it is about.
// Nothing is normalised here, and negative or oversized values stay as given.
TGuillotineConfig Sheet(std::int32_t aLength, std::int32_t aWidth, std::int32_t aKerf = 0) {
  TGuillotineConfig lConfig = DefaultGuillotineConfig();
  lConfig.SheetLength = aLength;
  lConfig.SheetWidth = aWidth;
  lConfig.Kerf = aKerf;
  return lConfig;
}

TEST(GuillotineNormalizeTest, RefusesWhatCannotBeCutAndMendsTheRest) {
  struct TCase {
    const char* theName;
    std::function<void(TGuillotineConfig&)> theSet;
    // Empty: passes.
    std::string theMessage;
    // Selects the expected type: ERangeError when true, EArgumentException otherwise. It has no
    // effect on a case with an empty message.
    bool theRange = false;
  };
  // The first two cases pass the upper limit of 2147483647: 2147483600 + 100 gives 2147483700, and
  // 2147483647 + 1 is one too many.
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
    // A fresh configuration with kerf 0 for each case, so a case that needs a kerf sets it itself.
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

  // One configuration with many values that are mended instead of refused. They are checked
  // together because none of them raises an exception.
  TGuillotineConfig lConfig = Sheet(-10, 500, -5);
  lConfig.AllowEdgeCuts = true;
  lConfig.EdgingRight = -3;
  lConfig.MaxCutDepth = -2;
  lConfig.BestSolutionCriterion = gbscSmallestWasteArea;
  lConfig.StockStructure = gsByLength;
  lConfig.TimeoutMS = 0;
  NormalizeConfig(lConfig);
  EXPECT_EQ(lConfig.SheetLength, 0);
  EXPECT_EQ(lConfig.Kerf, 0);
  // The table above has a case with edge cuts, a MinCutSize and kerf 0 that is refused. The
  // incompatibility is therefore checked before this switch is cleared for want of a kerf.
  EXPECT_FALSE(lConfig.AllowEdgeCuts) << "no kerf, so no kerf can run over the edge";
  EXPECT_EQ(lConfig.EdgingRight, 0);
  EXPECT_EQ(lConfig.MaxCutDepth, 0);
  EXPECT_EQ(lConfig.BestSolutionCriterion, gbscSmallestSheetArea) << "no reusable size to measure waste by";
  // The grain is dropped, as this configuration never turns on MaterialCanHaveStructure.
  // TPlanFixture sets both for its grained sheet.
  EXPECT_EQ(lConfig.StockStructure, gsNone);
  // After normalisation a timeout of 0 means 30 seconds, not an unlimited run. The clock test gets
  // an unlimited run only by writing 0 straight into FConfig.
  EXPECT_EQ(lConfig.TimeoutMS, 30000u);
}

TEST(GuillotineNormalizeTest, LengthsAndKerfAdditionsStayInside32Bits) {
  // The input is unsigned and may be larger than the signed type can hold. 2147483647 is the last
  // value that passes, and one more raises an error naming the field.
  EXPECT_EQ(ToGuillotineLength(2147483647u, "SheetLength"), 2147483647);
  EXPECT_EQ(ThrownMessage<ERangeError>([] { ToGuillotineLength(2147483648u, "SheetLength"); }),
            "SheetLength value 2147483648 exceeds the Guillotine signed 32-bit length range.");
  // The sum may reach the limit exactly: 2147483643 + 4 = 2147483647. Starting one higher is
  // refused instead of wrapping round to a negative coordinate.
  EXPECT_EQ(AddKerfChecked(2147483643, 4, "left edging"), 2147483647);
  EXPECT_EQ(ThrownMessage<ERangeError>([] { AddKerfChecked(2147483644, 4, "left edging"); }),
            "left edging coordinate after kerf exceeds the signed 32-bit range.");
  EXPECT_EQ(ThrownMessage<EArgumentException>([] { AddKerfChecked(-1, 4, "top edging"); }),
            "top edging coordinate and kerf must be greater than or equal to zero.");

  // A kerf is added only on sides that have edging: left 10 + 4 = 14 and bottom 500 - 6 - 4 = 490,
  // while the top stays at 0 and the right at 1000.
  TGuillotineConfig lConfig = Sheet(1000, 500, 4);
  lConfig.EdgingLeft = 10;
  lConfig.EdgingBottom = 6;
  const TInnerArea lInner = InnerArea(lConfig);
  EXPECT_EQ(lInner.Left, 14);
  EXPECT_EQ(lInner.Top, 0);
  EXPECT_EQ(lInner.Right, 1000);
  EXPECT_EQ(lInner.Bottom, 490);
}

TEST(GuillotineInputTest, PiecesAndDefectsAreStoredInTheirUsableForm) {
  TKvGuillotine2DOptimizer lOptimizer;
  // Quantity 0 here and length 0 in the next call are dropped without an error. The stored list
  // therefore starts with "c", and its indexes do not follow the calls.
  lOptimizer.AddPiece({"a", 100, 50, 0});
  lOptimizer.AddPiece({"b", 0, 50, 2});
  lOptimizer.AddPiece({"c", 100, 50, 2});
  lOptimizer.AddPiece({"d", 100, 50, 1, 0, true, GuillotineStructureBit(gsByLength)});
  ASSERT_EQ(lOptimizer.Pieces().size(), 2u);
  EXPECT_EQ(lOptimizer.Pieces()[0].Id, "c");
  EXPECT_EQ(lOptimizer.Pieces()[0].Structures, cAllGuillotineStructures) << "no grain given accepts every grain";
  EXPECT_EQ(lOptimizer.Pieces()[1].Structures, GuillotineStructureBit(gsByLength));

  // A negative size extends back from the given point: x = 100 with length -30 covers 70 to 100
  // and is stored as X 70, Length 30. The next one turns y = 20 with width -10 into Y 10, and the
  // one without length is dropped.
  lOptimizer.AddDefect({100, 20, -30, 10});
  lOptimizer.AddDefect({100, 20, 30, -10});
  lOptimizer.AddDefect({100, 20, 0, 10});
  ASSERT_EQ(lOptimizer.Defects().size(), 2u);
  EXPECT_EQ(lOptimizer.Defects()[0].X, 70);
  EXPECT_EQ(lOptimizer.Defects()[0].Length, 30);
  EXPECT_EQ(lOptimizer.Defects()[1].Y, 10);
  EXPECT_EQ(lOptimizer.Defects()[1].Width, 10);
}

// A vertical cut from (aX, aY1) to (aX, aY2). The kerf is not part of it: it takes up the material
// from aX to aX + kerf.
TGuillotineCut Vertical(std::int32_t aX, std::int32_t aY1 = 0, std::int32_t aY2 = 100) {
  return {gcoVertical, aX, aY1, aX, aY2};
}

TEST(GuillotineCutRulesTest, ParallelCutsLieAtZeroKerfOrBeyondTheGap) {
  struct TCase {
    const char* theName;
    TGuillotineCut theA, theB;
    // When set, a cut may start inside the kerf of the other one.
    bool theAllow;
    std::int32_t theMinGap;
    TParallelCutGap theCode;
    // The gap the call must report: the free material between the kerf of the first cut and the
    // second cut, or 0 where the result is decided without measuring one.
    std::int64_t theGap;
  };
  // With kerf 4 the cut at 100 uses up 100 to 104. A second cut at 106 leaves 106 - 104 = 2, below
  // the minimum of 5, and one at 109 leaves exactly 5, which is enough.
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
    // Starts at -1, which no case expects, so an output the call left unwritten would show.
    std::int64_t lGap = -1;
    EXPECT_EQ(CheckParallelCutGap(lCase.theA, lCase.theB, 4, lGap, lCase.theAllow, lCase.theMinGap), lCase.theCode);
    EXPECT_EQ(lGap, lCase.theGap);
  }
  std::int64_t lGap = 0;
  EXPECT_EQ(
      ThrownMessage<EArgumentException>([&] { CheckParallelCutGap(Vertical(1), Vertical(2), -1, lGap, false, 0); }),
      "Kerf and MinCutDistance must be greater than or equal to zero.");
}

TEST(GuillotineCutRulesTest, EdgeMarginsKeepCutsOffUnedgedSides) {
  // The left side has a margin and no edging, the right side has edging and no margin, so the two
  // kinds of limit can be told apart. MinCutSize applies to both.
  TGuillotineConfig lConfig = Sheet(1000, 500, 4);
  lConfig.EdgeCutMarginLeft = 10;
  lConfig.EdgingRight = 20;
  lConfig.MinCutSize = 5;
  EXPECT_FALSE(CutRespectsEdgeMargins(lConfig, false, 3, 0, 500)) << "closer to the left edge than its margin";
  EXPECT_TRUE(CutRespectsEdgeMargins(lConfig, false, 0, 0, 500)) << "a cut on the edge itself leaves nothing";
  EXPECT_TRUE(CutRespectsEdgeMargins(lConfig, false, 10, 0, 500));
  // The rest on the right is counted after the kerf: 1000 - 991 - 4 = 5 just meets MinCutSize,
  // while a cut at 993 leaves 3 and one at 998 would need material up to 1002.
  EXPECT_TRUE(CutRespectsEdgeMargins(lConfig, false, 991, 0, 500)) << "the edged side needs only MinCutSize";
  EXPECT_FALSE(CutRespectsEdgeMargins(lConfig, false, 993, 0, 500)) << "a 3-unit rest on the right";
  EXPECT_FALSE(CutRespectsEdgeMargins(lConfig, false, 998, 0, 500)) << "the kerf runs over the edge";
  EXPECT_FALSE(CutRespectsEdgeMargins(lConfig, false, 100, 50, 50)) << "no span";
  // The second argument is true for a horizontal cut, so 3 is a distance from the top here. That
  // side has neither margin nor edging, and 3 is still less than 5.
  EXPECT_TRUE(CutRespectsEdgeMargins(lConfig, true, 3, 0, 1000) == false) << "MinCutSize holds on every side";
}

// A 1000 x 500 sheet trimmed by 10 on the left (kerf 4: usable from 14), one defect, piece "a" 100 x 50 twice
// and piece "g" that keeps its grain on a grained sheet.
struct TPlanFixture {
  // Do not normalise this configuration: an edging of 10 with MinCutSize 20 would be refused. The
  // checks under test take it as it stands.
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
  // Both pieces measure 100 x 50, so one helper serves them and any unknown id. Turning swaps the
  // sides to 50 x 100. The coordinates count from the sheet's corner, not from the usable area.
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

TEST(GuillotinePlanChecksTest, PlacementsAreCheckedInTheirOrder) {
  TPlanFixture f;
  struct TCase {
    const char* theName;
    // Builds the placement from the fixture when the case runs, so a case can start from a proper
    // placement and spoil one value.
    std::function<TGuillotinePlacement(const TPlanFixture&)> thePlacement;
    std::string theMessage;
  };
  // With "a" at (14, 0) already placed.
  const std::vector<TCase> lCases = {
      {"smaller than MinCutSize",
       [](const TPlanFixture& x) {
         // This placement breaks several rules at once: width 10 is below 20, (0, 0) lies in the
         // edging and "zz" is unknown. The message shows which check comes first.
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
         // The capital letter is intended: ids are matched without regard to case, so this finds
         // piece "a" and gets as far as the size check.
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
    // Occupies x from 14 to 114 and y from 0 to 50. The last cases aim at this rectangle: (60, 20)
    // lies inside it, and x = 116 leaves 2 where the kerf needs 4.
    ASSERT_TRUE(TryAddPlacement(f.theConfig, f.thePieces, f.theDefects, f.Place("a", 14, 0), lSolution));
    EXPECT_FALSE(TryAddPlacement(f.theConfig, f.thePieces, f.theDefects, lCase.thePlacement(f), lSolution));
    EXPECT_EQ(lSolution.MessageText, lCase.theMessage);
    // A refused placement leaves its message in the solution but does not join the list.
    EXPECT_EQ(lSolution.Placements.size(), 1u);
  }

  TGuillotineSolution lSolution;
  ASSERT_TRUE(TryAddPlacement(f.theConfig, f.thePieces, f.theDefects, f.Place("a", 14, 0), lSolution));
  // A distance of exactly 0 is accepted, as is one of at least a kerf. Only what lies between,
  // such as the 2 units above, is refused.
  EXPECT_TRUE(TryAddPlacement(f.theConfig, f.thePieces, f.theDefects, f.Place("a", 114, 0), lSolution)) << "touching";
  // The position is free. Both copies of "a" are already placed, so this third one fails on the
  // quantity alone.
  EXPECT_FALSE(TryAddPlacement(f.theConfig, f.thePieces, f.theDefects, f.Place("a", 300, 0), lSolution));
  EXPECT_EQ(lSolution.MessageText, "planned placement exceeds available quantity");
  EXPECT_TRUE(TryAddPlacement(f.theConfig, f.thePieces, f.theDefects, f.Place("g", 218, 0), lSolution))
      << "four units apart, one kerf between";
}

TEST(GuillotinePlanChecksTest, WasteIsCheckedInItsOrder) {
  TPlanFixture f;
  // Needed for the case with the defect. At the end the same rectangle is offered with the switch
  // on and must pass.
  f.theConfig.AllowDefectsInReusables = false;
  struct TCase {
    const char* theName;
    TGuillotineWaste theWaste;
    // Whether the rectangle is offered as reusable or as plain waste. Either kind is refused over
    // a placement or over waste that is already listed.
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
    // Takes x from 14 to 114 and y from 50 to 150, directly below the placement. Touching it is no
    // overlap.
    ASSERT_TRUE(TryAddWaste(f.theConfig, f.theDefects, lSolution, false, {14, 50, 100, 100}));
    ASSERT_TRUE(TryAddWaste(f.theConfig, f.theDefects, lSolution, true, {200, 0, 100, 100, gwcReusableMin}));
    EXPECT_FALSE(TryAddWaste(f.theConfig, f.theDefects, lSolution, lCase.theReusable, lCase.theWaste));
    EXPECT_EQ(lSolution.MessageText, lCase.theMessage);
    // One plain and one reusable rectangle from the setup: the refused one is in neither list.
    EXPECT_EQ(lSolution.Waste.size() + lSolution.ReusableWaste.size(), 2u);
  }
  TGuillotineSolution lSolution;
  f.theConfig.AllowDefectsInReusables = true;
  // The rectangle covers 400 to 600 by 150 to 350 and with it the defect at (500, 200). Only the
  // switch differs from the refused case.
  EXPECT_TRUE(TryAddWaste(f.theConfig, f.theDefects, lSolution, true, {400, 150, 200, 200, gwcReusableMin, true}));
}

TEST(GuillotinePlanChecksTest, WorkPiecesAndReplacementsAreAllOrNothing) {
  TPlanFixture f;
  // Exactly enough for one work piece, which consists of the base piece and two children.
  f.thePieces[0].Quantity = 3;
  TWorkPiece lWork = MakeWorkPiece(f.thePieces[0], 0);
  lWork.VirtualPiece = true;
  // Three pieces of width 50 on top of each other. The children start at 50 and 100 below the
  // base, with no kerf between them.
  lWork.Width = 150;
  lWork.Children.push_back({"a", 0, 0, 0, 50, 100, 50, false, 0});
  lWork.Children.push_back({"a", 0, 0, 0, 100, 100, 50, false, 0});
  TGuillotineSolution lSolution;
  ASSERT_TRUE(TryAddPlacement(f.theConfig, f.thePieces, f.theDefects, f.Place("a", 500, 0), lSolution));
  // One copy is placed already, so the work piece would bring the total to 4 of 3. The parts that
  // still fit must be taken back as well, which the unchanged size of 1 below proves.
  EXPECT_FALSE(PlaceWorkPiece(f.theConfig, f.thePieces, f.theDefects, 14, 0, false, lWork, lSolution))
      << "the third child exceeds the quantity";
  EXPECT_EQ(lSolution.MessageText, "planned placement exceeds available quantity");
  EXPECT_EQ(lSolution.Placements.size(), 1u);
  lSolution.Placements.clear();
  ASSERT_TRUE(PlaceWorkPiece(f.theConfig, f.thePieces, f.theDefects, 14, 0, true, lWork, lSolution));
  ASSERT_EQ(lSolution.Placements.size(), 3u);
  // Turning swaps the offsets too: the child 100 below the base moves 100 to the right, to 14 +
  // 100 = 114.
  EXPECT_EQ(lSolution.Placements[2].X, 114) << "turned with the work piece";
  EXPECT_TRUE(lSolution.Placements[2].Rotated);

  // A cut and a finished status are entered by hand, so that it can be seen whether a replacement
  // leaves them alone or throws them away.
  lSolution.Cuts.push_back(Vertical(300));
  lSolution.Status = "ok";
  EXPECT_FALSE(ReplacePlacement(f.theConfig, f.thePieces, f.theDefects, f.Place("a", 450, 190), 0, lSolution));
  EXPECT_EQ(lSolution.Status, "ok") << "a refused replacement leaves the plan as it was";
  EXPECT_EQ(lSolution.Cuts.size(), 1u);
  EXPECT_TRUE(ReplacePlacement(f.theConfig, f.thePieces, f.theDefects, f.Place("a", 600, 300), 0, lSolution));
  EXPECT_EQ(lSolution.Placements[0].X, 600);
  // The old cuts do not belong to the moved piece, so an accepted replacement drops them and sets
  // the plan back. The cuts have to be built again.
  EXPECT_EQ(lSolution.Status, "planning");
  EXPECT_TRUE(lSolution.Cuts.empty());
}

TEST(GuillotineScoreTest, GoldenNumbers) {
  TGuillotineConfig lConfig = DefaultGuillotineConfig();
  TGuillotineScoreMetrics lMetrics;
  // Used over sheet field gives the ratio 0.6 that appears in the expected sum. All the demand is
  // placed, since both weighted fields are 60.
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
  // Adds up to 3.595. LayoutQuality 0.5 enters with a weight of 0.15, that is 0.075.
  EXPECT_DOUBLE_EQ(lScore.Score, 2.0 + 0.8 + 0.8 * 0.6 + 0.5 * 0.15 + 0.09 + 0.15);
  EXPECT_DOUBLE_EQ(lScore.Note, lScore.Score);
  lMetrics.AllUsedPriorityBonus = 30.0;
  TKvGuillotine2DOptimizer::DefaultScore(lConfig, lMetrics, lScore);
  EXPECT_DOUBLE_EQ(lScore.PriorityTerm, 0.1) << "clamped";

  lConfig.BestSolutionCriterion = gbscNoReuse;
  // Clears the sheet field along with the rest, so the wasted 10 has nothing to be divided by. The
  // ratio counts as 0 and the waste term keeps its full value instead of becoming infinite.
  lMetrics = {};
  lMetrics.WastedField = 10;
  TKvGuillotine2DOptimizer::DefaultScore(lConfig, lMetrics, lScore);
  EXPECT_DOUBLE_EQ(lScore.WasteTerm, 1.0) << "no sheet area: every ratio is 0";
  lConfig.BestSolutionCriterion = gbscCustom;
  lMetrics.SheetField = 100;
  // A bonus of 15 already gives the 0.1 at which the bonus of 30 was held above.
  lMetrics.AllUsedPriorityBonus = 15.0;
  TKvGuillotine2DOptimizer::DefaultScore(lConfig, lMetrics, lScore);
  EXPECT_DOUBLE_EQ(lScore.Score, 0.1) << "all-zero custom weights leave the priority term";

  // The curve starts at 0.3 for the minimum size of 2000, reaches 0.65 at 5000 and comes close to
  // 1 for a piece nearly as large as the sheet. Without a minimum size the quality is 1.
  EXPECT_DOUBLE_EQ(WasteSizeQuality(5000, 2000, 5000, 100000), 0.65);
  EXPECT_NEAR(WasteSizeQuality(90000, 2000, 5000, 100000), 1.0, 1e-3);
  EXPECT_DOUBLE_EQ(WasteSizeQuality(2000, 2000, 5000, 100000), 0.3);
  EXPECT_DOUBLE_EQ(WasteSizeQuality(0, cGuillotineNoSize, 0, 1), 1.0);
  EXPECT_DOUBLE_EQ(PriorityFactor(0), 1.0);
  EXPECT_DOUBLE_EQ(PriorityFactor(100), 6.5);
  // The same factor in thousandths as a whole number: 6.5 becomes 6500.
  EXPECT_EQ(PriorityWeightMilli(100), 6500);
}

TEST(GuillotineScoreTest, DefectsCloserThanTheCutLimitFormOneCluster) {
  TGuillotineConfig lConfig = Sheet(1000, 1000);
  lConfig.MaxVerticalCutLength = 50;
  lConfig.MaxHorizontalCutLength = 80;
  // The first two lie 60 - 20 = 40 apart, less than either cut limit, so no strip between them is
  // worth a cut. The third is far away from both.
  const std::vector<TGuillotineDefect> lDefects = {{10, 10, 10, 10}, {60, 10, 10, 10}, {300, 300, 10, 10}};
  std::int32_t lClusters = 0;
  // A cluster counts with its bounding box: x from 10 to 70 and y from 10 to 20 give 600, and the
  // lone defect adds 100.
  EXPECT_EQ(DefectClusterOverhead(lConfig, lDefects, {0, 0, 500, 500}, lClusters), 60 * 10 + 10 * 10);
  EXPECT_EQ(lClusters, 2);
  // Only the part of the first defect from 10 to 15 on both axes lies inside, which is 5 x 5. The
  // other two are outside and form no cluster.
  EXPECT_EQ(DefectClusterOverhead(lConfig, lDefects, {0, 0, 15, 15}, lClusters), 25) << "clipped to the rectangle";
  EXPECT_EQ(lClusters, 1);
}

TEST(GuillotineThreadStateTest, ScopedValuesComeBackOnEveryWayOut) {
  const std::vector<TGuillotinePiece> lOuter = {{"outer", 10, 10, 1}};
  const std::vector<TGuillotinePiece> lInner = {{"inner", 10, 10, 1}};
  // Compares addresses, not contents: the function hands back the very list it was given, or the
  // registered one, without a copy.
  EXPECT_EQ(&MetricsPieceList(lInner), &lInner) << "nothing registered";
  {
    TScopedMetricsPieceList lOuterScope(lOuter);
    // A registered list wins over the argument, so code deep inside a build counts against the
    // outer list whatever it passes.
    EXPECT_EQ(&MetricsPieceList(lInner), &lOuter);
    try {
      // Scopes may be nested. The exception destroys them in reverse order, so the order code is
      // restored first and then the outer list, not an empty registration.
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
    // The join comes before lSeen is read, so the threads do not race. The new thread has its own
    // state with nothing registered and gets the argument back.
    std::thread([&] { lSeen = &MetricsPieceList(lInner); }).join();
    EXPECT_EQ(lSeen, &lInner);
  }
  EXPECT_EQ(ThreadState().MetricsPieces, nullptr);
}

TEST(GuillotineClockTest, DeadlinesReadTheInjectedClock) {
  TKvGuillotine2DOptimizer lOptimizer;
  std::int64_t lNow = 1000;
  // Captures the variable by reference, so changing lNow below moves the optimiser's time.
  lOptimizer.SetClock([&] { return lNow; });
  lOptimizer.FConfig.TimeoutMS = 50;
  lOptimizer.StartStopwatch();
  lNow += 20;
  EXPECT_EQ(lOptimizer.ElapsedMS(), 20);
  // A point on the clock, not a duration: the start at 1000 plus the timeout of 50.
  EXPECT_EQ(lOptimizer.Deadline(), 1050);
  EXPECT_FALSE(lOptimizer.StopRequested());
  lNow += 30;
  // The time now stands at 1050, exactly the limit. The deadline is moved to 1051 so that it is
  // never in the past, while StopRequested reports the end all the same.
  EXPECT_EQ(lOptimizer.Deadline(), 1051) << "at least one millisecond ahead";
  EXPECT_TRUE(lOptimizer.StopRequested());
  lOptimizer.FConfig.TimeoutMS = 0;
  // With a timeout of 0 the value 0 means that there is no deadline. It must not be read as a time
  // long past.
  EXPECT_EQ(lOptimizer.Deadline(), 0);
  EXPECT_FALSE(lOptimizer.StopRequested());
  lOptimizer.Cancel();
  // Cancelling works without any time limit as well.
  EXPECT_TRUE(lOptimizer.StopRequested());
}

TEST(GuillotineClockTest, SuspendRequestsAreTakenOnceAndNotAfterCancel) {
  TKvGuillotine2DOptimizer lOptimizer;
  int lCalls = 0;
  lOptimizer.FOnReadyForSuspend = [&] { ++lCalls; };
  // No request has been made yet, so this call must pass without calling back.
  lOptimizer.CheckSuspendPoint();
  lOptimizer.RequestSuspend();
  lOptimizer.CheckSuspendPoint();
  // The first check used up the request, so the second one finds nothing and the count stays at 1.
  lOptimizer.CheckSuspendPoint();
  EXPECT_EQ(lCalls, 1);
  lOptimizer.RequestSuspend();
  lOptimizer.Cancel();
  // A request is waiting, but the run is cancelled: it should end and not stop to wait, so there
  // is no second callback.
  lOptimizer.CheckSuspendPoint();
  EXPECT_EQ(lCalls, 1);
  lOptimizer.ResetControlRequests();
  EXPECT_FALSE(lOptimizer.GetCancelled());
}

// ---- Cuts and waste ----------------------------------------------------------------------------------------------

// A plan built by hand: a sheet, one piece per placement (id = its number, quantity 1, its size) and defects.
struct TPlan {
  TPlan(std::int32_t aLength, std::int32_t aWidth, std::int32_t aKerf) : theConfig(Sheet(aLength, aWidth, aKerf)) {}
  // Appends straight to the solution without the checks of TryAddPlacement, so a test can also
  // build plans that are too tight or cannot be cut. Piece and placement get the same index in
  // their lists.
  TPlan& Place(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth, std::int32_t aGroup = 0,
               std::int32_t aOrder = 0) {
    const std::string lId = std::to_string(thePieces.size() + 1);
    thePieces.push_back({lId, aLength, aWidth, 1, 0, true, cAllGuillotineStructures, aGroup, aOrder});
    TGuillotinePlacement p;
    p.PieceId = lId;
    p.X = aX;
    p.Y = aY;
    p.Length = aLength;
    p.Width = aWidth;
    p.Group = aGroup;
    p.Order = aOrder;
    theSolution.Placements.push_back(p);
    return *this;
  }
  // Normalises the configuration and builds the cuts and waste; true when the build succeeded.
  bool Build(bool aSearch = false, bool aVariants = false, bool aExact = false) {
    // Works on theConfig itself, so the checker later sees the normalised values. Calling Build
    // again is allowed and builds anew from the same placements.
    NormalizeConfig(theConfig);
    BuildWasteAndCuts(theConfig, thePieces, theDefects, theSolution, aSearch, aVariants, aExact);
    return !theSolution.ConstructionFailed && theSolution.Status == "ok";
  }
  // Judges the plan by the configuration as it stands now. A test can tighten a limit after Build
  // and see whether the old cuts still meet it.
  std::string CheckerFaults() const {
    return LayoutFaultsText(TGuillotineLayoutCheck(theConfig, thePieces, theDefects).Faults(theSolution));
  }

  TGuillotineConfig theConfig;
  std::vector<TGuillotinePiece> thePieces;
  std::vector<TGuillotineDefect> theDefects;
  TGuillotineSolution theSolution;
};

// The part of a cut that the tests compare. Equality lets whole lists be compared in one check,
// and the stream operator makes a mismatch readable.
struct TCutText {
  TGuillotineCutOrientation theOrientation;
  std::int32_t theX1, theY1, theX2, theY2, theDepth;
  bool operator==(const TCutText&) const = default;
};

// Keeps the order of the cuts, so a comparison also fixes the sequence in which the parts come
// apart.
std::vector<TCutText> CutsOf(const TGuillotineSolution& aSolution) {
  std::vector<TCutText> lCuts;
  for (const TGuillotineCut& c : aSolution.Cuts) lCuts.push_back({c.Orientation, c.X1, c.Y1, c.X2, c.Y2, c.Depth});
  return lCuts;
}

// Writes a cut as V(804,0)-(804,600)@1, with the depth after the sign. It sits in the namespace of
// TCutText because that is where the test library's printer looks for it.
std::ostream& operator<<(std::ostream& aStream, const TCutText& c) {
  return aStream << (c.theOrientation == gcoVertical ? "V" : "H") << "(" << c.theX1 << "," << c.theY1 << ")-("
                 << c.theX2 << "," << c.theY2 << ")@" << c.theDepth;
}

// Two pieces side by side at the top of a 1000 x 600 sheet (kerf 4), the rest reusable, a defect in the strip on the
// right:
//   +---------+---------+....+
//   |    1    |    2    |    .
//   +---------+---------+  x .   x: defect at (900,450)
//   :      reusable     :    .
//   +-------------------+....+
// The strip right of x = 804 comes off first (the longer cut), then the strip below both pieces, then the pieces.
TEST(GuillotineCutBuilderTest, HandMadePlanWithADefectBecomesOrderedCutsAndWaste) {
  for (bool lDefectsInReusables : {true, false}) {
    SCOPED_TRACE(lDefectsInReusables ? "defects allowed in reusables" : "no defects in reusables");
    TPlan lPlan(1000, 600, 4);
    // The strip on the right is only 192 long, less than 200, but still counts as reusable: turned
    // round, its 600 x 192 meets 200 x 100.
    lPlan.theConfig.MinReusableLength = 200;
    lPlan.theConfig.MinReusableWidth = 100;
    lPlan.theConfig.AllowDefectsInReusables = lDefectsInReusables;
    lPlan.theDefects = {{900, 450, 20, 20}};
    lPlan.Place(0, 0, 400, 300).Place(404, 0, 400, 300);
    ASSERT_TRUE(lPlan.Build()) << lPlan.theSolution.MessageText;
    const TGuillotineSolution& s = lPlan.theSolution;
    EXPECT_EQ(CutsOf(s), (std::vector<TCutText>{{gcoVertical, 804, 0, 804, 600, 1},
                                                {gcoHorizontal, 0, 300, 804, 300, 2},
                                                {gcoVertical, 400, 0, 400, 300, 3}}));
    // The defect moves the strip between the lists. If defects are allowed, it is reusable
    // together with the part below the pieces; otherwise it is the only plain waste. It comes
    // first because it is cut off first.
    const std::vector<TGuillotineWaste>& lStrip = lDefectsInReusables ? s.ReusableWaste : s.Waste;
    ASSERT_EQ(lStrip.size(), 1u + (lDefectsInReusables ? 1u : 0u));
    // The cut at 804 uses up 4 units, so the strip starts at 808 and keeps 1000 - 808 = 192.
    EXPECT_EQ(lStrip[0].X, 808);
    EXPECT_EQ(lStrip[0].Length, 192);
    EXPECT_EQ(lStrip[0].Width, 600);
    EXPECT_TRUE(lStrip[0].HasDefect);
    EXPECT_EQ(lStrip[0].WasteClass, lDefectsInReusables ? gwcReusableMin : gwcPureWaste);
    // The part below the pieces holds no defect and is the last reusable entry in both runs. It
    // starts after the kerf at 304 and keeps 600 - 304 = 296.
    const TGuillotineWaste& lBelow = s.ReusableWaste.back();
    EXPECT_EQ(lBelow.Y, 304);
    EXPECT_EQ(lBelow.Length, 804);
    EXPECT_EQ(lBelow.Width, 296);
    EXPECT_FALSE(lBelow.HasDefect);
    // Counts the strip that would be large enough but was turned into plain waste because of its
    // defect.
    EXPECT_EQ(s.Counters.ReusableDowngradedByDefect, lDefectsInReusables ? 0 : 1);
    EXPECT_EQ(s.Metrics.CutLength, 600 + 804 + 300);
    EXPECT_EQ(s.Metrics.DefectField, 400);
    EXPECT_EQ(lDefectsInReusables ? s.Metrics.ReusableOverDefectField : s.Metrics.WasteOverDefectField, 400);
    EXPECT_EQ(lPlan.CheckerFaults(), "no faults");
    // Without the cut between the pieces the checker finds them in one part.
    lPlan.theSolution.Cuts.pop_back();
    EXPECT_NE(lPlan.CheckerFaults().find("not-guillotine"), std::string::npos) << lPlan.CheckerFaults();
  }
}

TEST(GuillotineCutBuilderTest, MetricsCountDemandAgainstTheRegisteredPieceList) {
  TPlan lPlan(1000, 600, 4);
  lPlan.Place(0, 0, 400, 300);
  std::vector<TGuillotinePiece> lUnfiltered = lPlan.thePieces;
  // Piece "9" is unknown to the builder, just as a piece filtered out before the search would be.
  // Only the registered list knows about it.
  lUnfiltered.push_back({"9", 3, 3, 2});
  {
    TScopedMetricsPieceList lRegistered(lUnfiltered);
    ASSERT_TRUE(lPlan.Build()) << lPlan.theSolution.MessageText;
  }
  // One placed copy and two missing ones: the demand is taken from the registered list, not from
  // the one handed to the builder.
  EXPECT_EQ(lPlan.theSolution.Metrics.PieceCount, 3);
  EXPECT_EQ(lPlan.theSolution.Metrics.TotalPieceField, 400 * 300 + 2 * 9);
  EXPECT_EQ(lPlan.theSolution.UnplacedPieceIds, (std::vector<std::string>{"9", "9"}));
  // Two copies are missing, so there is no bonus for having used all pieces.
  EXPECT_EQ(lPlan.theSolution.Metrics.AllUsedPriorityBonus, 0.0);
  // The scope has ended, so the same plan is counted against its own list. The second build must
  // also replace the unplaced ids of the first.
  ASSERT_TRUE(lPlan.Build());
  EXPECT_EQ(lPlan.theSolution.Metrics.PieceCount, 1) << "nothing registered: the given list";
  EXPECT_TRUE(lPlan.theSolution.UnplacedPieceIds.empty());
}

TEST(GuillotineCutBuilderTest, EdgingCutsLieAtTheEdgingAndKerf) {
  for (TGuillotineEdgingCutMode lMode : {gemAlongLengthFirst, gemAlongWidthFirst, gemOptimal}) {
    SCOPED_TRACE(static_cast<int>(lMode));
    TPlan lPlan(1000, 500, 4);
    lPlan.theConfig.EdgingRight = 10;
    lPlan.theConfig.EdgeCutMode = lMode;
    // Fills the usable area: 1000 - 10 for the edging - 4 for the kerf = 986. The one cut needed
    // lies at its right edge, and the waste starts after the kerf at 990.
    lPlan.Place(0, 0, 986, 500);
    ASSERT_TRUE(lPlan.Build()) << lPlan.theSolution.MessageText;
    ASSERT_EQ(lPlan.theSolution.Cuts.size(), 1u);
    const TGuillotineCut& lCut = lPlan.theSolution.Cuts[0];
    EXPECT_EQ(lCut.X1, 986);
    EXPECT_EQ(lCut.IsEdgeCut, lMode != gemOptimal) << "with the optimal mode the segment solver trims the edging";
    ASSERT_EQ(lPlan.theSolution.Waste.size(), 1u);
    EXPECT_EQ(lPlan.theSolution.Waste[0].X, 990);
    EXPECT_EQ(lPlan.theSolution.Waste[0].Length, 10);
    EXPECT_EQ(lPlan.CheckerFaults(), "no faults");
  }
  // Edging on every side cut first along the length: top, bottom, then left and right between them.
  TPlan lPlan(1000, 500, 4);
  lPlan.theConfig.EdgingLeft = lPlan.theConfig.EdgingTop = lPlan.theConfig.EdgingRight = lPlan.theConfig.EdgingBottom =
      10;
  lPlan.theConfig.EdgeCutMode = gemAlongLengthFirst;
  // With 10 of edging and a kerf of 4 on all sides the usable area runs from 14 to 986 and from 14
  // to 486.
  lPlan.Place(14, 14, 972, 472);
  ASSERT_TRUE(lPlan.Build()) << lPlan.theSolution.MessageText;
  // The two horizontal cuts run over the full length. The vertical ones come later and only span
  // what is left between them, from 14 to 486. Edging cuts carry depth 0.
  EXPECT_EQ(CutsOf(lPlan.theSolution), (std::vector<TCutText>{{gcoHorizontal, 0, 10, 1000, 10, 0},
                                                              {gcoHorizontal, 0, 486, 1000, 486, 0},
                                                              {gcoVertical, 10, 14, 10, 486, 0},
                                                              {gcoVertical, 986, 14, 986, 486, 0}}));
  EXPECT_EQ(lPlan.CheckerFaults(), "no faults");
}

TEST(GuillotineCutBuilderTest, PlannedCutsKeepTheirGapsAndEdgeMargins) {
  struct TCase {
    const char* theName;
    std::function<void(TPlan&)> theSet;
    // Empty: the build succeeds and the checker passes the plan.
    std::string theMessage;
    // The piece id the failed build blames. It stays empty where the failure cannot be pinned on
    // one piece, and then there is nothing a retry could leave out.
    std::string theBlamed;
  };
  const std::vector<TCase> lCases = {
      {"cuts 6 apart below the minimum gap",
       [](TPlan& p) {
         p.theConfig.MinParallelGap = 5;
         // The middle piece is 2 wide, which puts cuts at 400 and 406. The kerf of the first ends
         // at 404, so 2 of the required 5 remain.
         p.Place(0, 0, 400, 500).Place(404, 0, 2, 500).Place(410, 0, 590, 500);
       },
       "planned cut violates minimum parallel gap: new 0 (406,0)-(406,500), existing 0 (400,0)-(400,500), gap 2", "2"},
      {"cuts 9 apart keep the minimum gap",
       [](TPlan& p) {
         p.theConfig.MinParallelGap = 5;
         // Three units more than in the case above: the cuts at 400 and 409 leave 409 - 404 = 5,
         // exactly the minimum.
         p.Place(0, 0, 400, 500).Place(404, 0, 5, 500).Place(413, 0, 587, 500);
       },
       "", ""},
      {"a cut 3 from an unedged side with margin 10",
       [](TPlan& p) {
         p.theConfig.EdgeCutMarginLeft = 10;
         // The piece starts at 7, so the cut that frees it lies one kerf before it at 3. Starting
         // at 14, as in the next case, moves the cut to 10.
         p.Place(7, 0, 993, 500);
       },
       "planned cut violates left edge size/margin: vertical cut at X=3, distance 3, minimum 10", "1"},
      {"a cut at the margin",
       [](TPlan& p) {
         p.theConfig.EdgeCutMarginLeft = 10;
         p.Place(14, 0, 986, 500);
       },
       "", ""},
      {"a kerf over the sheet edge", [](TPlan& p) { p.Place(0, 0, 998, 500); },
       "planned cut kerf overflows sheet edge without edge-cut overflow", "1"},
      {"a kerf over the sheet edge, allowed",
       [](TPlan& p) {
         p.theConfig.AllowEdgeCuts = true;
         // The kerf would run from 998 to 1002, past the sheet's end at 1000. Only AllowEdgeCuts
         // lets it do so.
         p.Place(0, 0, 998, 500);
       },
       "", ""},
      {"a 3-unit strip between two cuts",
       [](TPlan& p) {
         p.theConfig.MinCutSize = 5;
         // One cut frees the left piece at 500, the other lies one kerf before the right piece at
         // 507. What is left between them runs from 504 to 507 and is narrower than 5.
         p.Place(0, 0, 500, 500).Place(511, 0, 489, 500);
       },
       "planned cut creates a child rectangle smaller than MinCutSize: (504,0)-(507,500)", ""},
      {"a cut longer than the saw cuts",
       [](TPlan& p) {
         p.theConfig.MaxVerticalCutLength = 400;
         p.Place(0, 0, 500, 500).Place(504, 0, 496, 500);
       },
       "planned cut violates cut length limit", ""},
      {"a gap narrower than the kerf", [](TPlan& p) { p.Place(0, 0, 500, 500).Place(506, 0, 494, 500); },
       "active guillotine leaf is not exactly one placement: (504,0)-(1000,500)", ""},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    TPlan lPlan(1000, 500, 4);
    lCase.theSet(lPlan);
    // Kept in a variable because success and failure check different things afterwards.
    const bool lBuilt = lPlan.Build();
    if (lCase.theMessage.empty()) {
      EXPECT_TRUE(lBuilt) << lPlan.theSolution.MessageText;
      EXPECT_EQ(lPlan.CheckerFaults(), "no faults");
    } else {
      EXPECT_FALSE(lBuilt);
      EXPECT_TRUE(lPlan.theSolution.ConstructionFailed);
      EXPECT_EQ(lPlan.theSolution.MessageText, lCase.theMessage);
      EXPECT_EQ(lPlan.theSolution.ConstructionFailedPieceId, lCase.theBlamed);
      // A failed build does not leave the status "ok" behind, so a caller cannot take the plan for
      // a finished one.
      EXPECT_EQ(lPlan.theSolution.Status, "planning");
    }
  }
}

// Two rows whose pieces do not line up in columns: a first vertical cut level, then the rows, then the pieces in
// them, three levels against a limit of two.
//   +-----------+------+
//   |     1     |   2  |
//   +-----+-----+------+
//   |  3  |      4     |
//   +-----+------------+
TEST(GuillotineCutBuilderTest, DepthLimitUndoesTheMainBuildAndTriesTheFallbacks) {
  TPlan lPlan(1000, 1000, 0);
  // The vertical first level counts even when nothing is cut on it. The cut between the rows
  // therefore has depth 2 and the cuts between the pieces depth 3.
  lPlan.theConfig.FirstCutDirection = gfdVertical;
  lPlan.Place(0, 0, 600, 500).Place(600, 0, 400, 500).Place(0, 500, 300, 500).Place(300, 500, 700, 500);
  lPlan.theConfig.MaxCutDepth = 3;
  ASSERT_TRUE(lPlan.Build()) << lPlan.theSolution.MessageText;
  EXPECT_EQ(CutsOf(lPlan.theSolution), (std::vector<TCutText>{{gcoHorizontal, 0, 500, 1000, 500, 2},
                                                              {gcoVertical, 600, 0, 600, 500, 3},
                                                              {gcoVertical, 300, 500, 300, 1000, 3}}));
  EXPECT_EQ(lPlan.CheckerFaults(), "no faults");
  lPlan.theConfig.MaxCutDepth = 2;
  // The plan still holds the cuts built under the limit of 3. Only the limit was lowered, so the
  // checker must object before anything is built again.
  EXPECT_NE(lPlan.CheckerFaults().find("cut-depth"), std::string::npos) << "the checker holds the plan to the limit";
  EXPECT_FALSE(lPlan.Build());
  EXPECT_EQ(lPlan.theSolution.MessageText, "fallback cuts exceed max cut depth");
  EXPECT_TRUE(lPlan.theSolution.Cuts.size() > 0) << "the last fallback's cuts are left for the caller to see";
}

// Two strips of rows on a 2800 x 2070 mm sheet (kerf 4.4 mm, offcuts from 300 x 200 mm reusable), within three cut
// levels; no row reaches its strip's end:
//   +--+--+--+--+...  +--+--+.....
//   |  |  |  |  |  .  |  |  |    .
//   +--+--+--+--+  .  +--+--+.....
//   |  |  |  |  |...  .
//   +--+--+--+--+     .
// The plain solver trims the whole layout first and runs out of levels, and the fallbacks cut across pieces; the
// exhaustive search, which knows the limit, cuts the strips apart first.
TEST(GuillotineCutBuilderTest, TheCutPlanSearchFindsATreeWithinTheDepthLimit) {
  TPlan lPlan(280000, 207000, 440);
  lPlan.theConfig.MaxCutDepth = 3;
  lPlan.theConfig.MinReusableLength = 30000;
  lPlan.theConfig.MinReusableWidth = 20000;
  // Length 0 is a placeholder that gets its value from lLengths a few lines below. The positions
  // already contain those lengths: 0 + 30164 + 440 = 30604 and 30604 + 30364 + 440 = 61408.
  for (std::int32_t lX : {0, 30604, 61408, 86469}) lPlan.Place(lX, 0, 0, 81456);
  for (std::int32_t lX : {0, 27717, 48253, 73319}) lPlan.Place(lX, 81896, 0, 80821);
  lPlan.Place(140000, 0, 27166, 94562).Place(167606, 0, 24870, 94562);
  const std::int32_t lLengths[] = {30164, 30364, 24621, 22584, 27277, 20096, 24626, 26457};
  // Piece and placement have to change together, and the first eight entries of both lists are the
  // two rows of the left strip. The pieces of the right strip follow them and keep their sizes.
  for (std::size_t i = 0; i < 8; ++i) lPlan.theSolution.Placements[i].Length = lPlan.thePieces[i].Length = lLengths[i];
  // The failing build works on a copy, so the search below starts from an untouched plan.
  TPlan lPlain = lPlan;
  EXPECT_FALSE(lPlain.Build());
  EXPECT_EQ(lPlain.theSolution.MessageText, "planned cut overlaps placement");
  ASSERT_TRUE(lPlan.Build(true, false, true)) << lPlan.theSolution.MessageText;
  for (const TGuillotineCut& lCut : lPlan.theSolution.Cuts) EXPECT_LE(lCut.Depth, 3);
  EXPECT_EQ(lPlan.CheckerFaults(), "no faults");
}

TEST(GuillotineCutBuilderTest, OrderGroupsComeFreeInTheirOrder) {
  // Group 5: order 1 on the left above a free piece, order 2 on the right; the first cut frees order 2.
  TPlan lLate(1000, 300, 0);
  // The first cut at x = 500 sets the right piece free at event 1. The second, at y = 150, frees
  // the left one at event 2, which is too late for order 1.
  lLate.Place(0, 0, 500, 150, 5, 1).Place(500, 0, 500, 300, 5, 2).Place(0, 150, 500, 150);
  EXPECT_FALSE(lLate.Build());
  EXPECT_EQ(lLate.theSolution.MessageText,
            "order group sequence violation: group 5 order 1 exits at event 2 after order 2");

  TPlan lInOrder(1000, 300, 0);
  // The same layout with the two order numbers swapped: now order 1 is the piece that the first
  // cut frees.
  lInOrder.Place(0, 0, 500, 150, 5, 2).Place(500, 0, 500, 300, 5, 1).Place(0, 150, 500, 150);
  ASSERT_TRUE(lInOrder.Build()) << lInOrder.theSolution.MessageText;
  EXPECT_EQ(lInOrder.CheckerFaults(), "no faults");

  // The replay on hand-made cuts: order 2 comes free at cut 3, order 1 at cut 4.
  TGuillotineSolution lSolution;
  const TGuillotineConfig lConfig = Sheet(1000, 300);
  // The values after the id are group, order, position and size. Piece 2 is bounded by the cuts at
  // 500 and 750, and piece 1 needs the cuts at 250 and y = 150.
  lSolution.Placements = {{"1", 5, 1, 0, 0, 250, 150}, {"2", 5, 2, 500, 0, 250, 300}};
  lSolution.Cuts = {{gcoVertical, 250, 0, 250, 300},
                    {gcoVertical, 500, 0, 500, 300},
                    {gcoVertical, 750, 0, 750, 300},
                    {gcoHorizontal, 0, 150, 250, 150}};
  std::string lMessage;
  EXPECT_FALSE(CheckOrderSequence(lConfig, lSolution, lMessage));
  EXPECT_EQ(lMessage, "order group sequence violation: group 5 order 1 exits at event 4 after order 2");
  // The cuts stay the same and only the orders are swapped, so the sequence fits.
  lSolution.Placements[1].Order = 1;
  lSolution.Placements[0].Order = 2;
  EXPECT_TRUE(CheckOrderSequence(lConfig, lSolution, lMessage)) << lMessage;
  // Without the cut at y = 150 piece 1 remains in a part of 250 x 300, which is twice its size, so
  // it never counts as free.
  lSolution.Cuts.pop_back();
  EXPECT_FALSE(CheckOrderSequence(lConfig, lSolution, lMessage));
  EXPECT_EQ(lMessage, "order-sequence construction replay could not match a placement to a guillotine leaf");
  // The cut covers only 250 of a sheet 1000 long. No part has that length yet, so it does not go
  // right through any part.
  lSolution.Cuts = {{gcoHorizontal, 0, 150, 250, 150}};
  EXPECT_FALSE(CheckOrderSequence(lConfig, lSolution, lMessage));
  EXPECT_EQ(lMessage, "order-sequence construction replay could not match a cut to a guillotine leaf");
}

// Two pieces stacked at the left whose right edges lie 18 apart, kerf 40:
//   +--------+.......+
//   |   1    |       .
//   +--------+-+     .   a trim at x = 518 would leave piece 1 no room for its own cut (500 + 40 > 518),
//   |   2      |     .   so the rows come apart first and each is trimmed on its own
//   +----------+.....+
TEST(GuillotineCutBuilderTest, NoTrimCloserThanAKerfPastAPieceEdge) {
  TPlan lPlan(1000, 600, 40);
  // The second piece starts one kerf below the first, at 200 + 40, so the cut between the rows has
  // exactly the room it needs.
  lPlan.Place(0, 0, 500, 200).Place(0, 240, 518, 200);
  ASSERT_TRUE(lPlan.Build()) << lPlan.theSolution.MessageText;
  EXPECT_EQ(lPlan.CheckerFaults(), "no faults");
}

TEST(GuillotineCutBuilderTest, AWholeSheetPieceNeedsNoCuts) {
  TPlan lPlan(1000, 500, 4);
  lPlan.Place(0, 0, 1000, 500);
  ASSERT_TRUE(lPlan.Build()) << lPlan.theSolution.MessageText;
  EXPECT_TRUE(lPlan.theSolution.Cuts.empty());
  EXPECT_TRUE(lPlan.theSolution.Waste.empty());
  EXPECT_EQ(lPlan.CheckerFaults(), "no faults");
}

// A grid of pieces of three sizes in rows with ragged ends, with defects in the free area: every switch of the
// builder gives a plan the checker passes, and the exhaustive search gives up on the large segments.
TEST(GuillotineCutBuilderTest, EverySwitchGivesACheckedPlan) {
  TPlan lPlan(28000, 20700, 44);
  lPlan.theConfig.MinReusableLength = 3000;
  lPlan.theConfig.MinReusableWidth = 2000;
  lPlan.theDefects = {{26000, 19000, 300, 300}, {27000, 1000, 200, 500}};
  std::int32_t lY = 0;
  for (std::int32_t lRow = 0; lRow < 6; ++lRow) {
    // Row heights of 2000, 2500 and 3000 repeat. With the kerfs the six rows end at 15264, which
    // leaves the area around the first defect free.
    const std::int32_t lHeight = 2000 + 500 * (lRow % 3);
    std::int32_t lX = 0;
    // Rows have 5, 6 or 7 pieces. The longest ends at x = 26864, just before the defect at 27000,
    // so changing a count or length here can push a piece onto it.
    for (std::int32_t lColumn = 0; lColumn < 5 + lRow % 3; ++lColumn) {
      const std::int32_t lLength = 3000 + 700 * ((lRow + lColumn) % 3);
      // Every second piece is 600 lower than its row, so after the kerf a strip 556 high stays
      // below it, too narrow to be reusable.
      lPlan.Place(lX, lY, lLength, lColumn % 2 == 0 ? lHeight : lHeight - 600);
      lX += lLength + 44;
    }
    lY += lHeight + 44;
  }
  struct TSwitches {
    bool theSearch, theVariants, theExact;
  };
  for (const TSwitches& lSwitches : {TSwitches{false, false, false}, TSwitches{true, true, false},
                                     TSwitches{true, false, true}, TSwitches{true, true, true}}) {
    SCOPED_TRACE(testing::Message() << lSwitches.theSearch << lSwitches.theVariants << lSwitches.theExact);
    TPlan lCopy = lPlan;
    // The counter belongs to the thread and may already hold searches of earlier builds, so only
    // its growth is compared.
    const std::int64_t lCapped = ThreadState().CutPlanSearchesCapped;
    ASSERT_TRUE(lCopy.Build(lSwitches.theSearch, lSwitches.theVariants, lSwitches.theExact))
        << lCopy.theSolution.MessageText;
    EXPECT_EQ(lCopy.CheckerFaults(), "no faults");
    if (lSwitches.theExact) {
      EXPECT_GT(ThreadState().CutPlanSearchesCapped, lCapped);
    }
  }
  // The other cut orders replace a build only by one that wastes no more, keeps no less and cuts no more.
  const auto lArea = [](const std::vector<TGuillotineWaste>& aList) {
    std::int64_t lSum = 0;
    for (const TGuillotineWaste& w : aList) lSum += RectArea(w.Length, w.Width);
    return lSum;
  };
  for (bool lExact : {false, true}) {
    TPlan lOne = lPlan;
    TPlan lAll = lPlan;
    ASSERT_TRUE(lOne.Build(true, false, lExact));
    ASSERT_TRUE(lAll.Build(true, true, lExact));
    // All three must hold at once: more variants may only improve the plan or leave it equal, and
    // a gain in one value does not excuse a loss in another.
    EXPECT_LE(lArea(lAll.theSolution.Waste), lArea(lOne.theSolution.Waste));
    EXPECT_GE(lArea(lAll.theSolution.ReusableWaste), lArea(lOne.theSolution.ReusableWaste));
    EXPECT_LE(lAll.theSolution.Metrics.CutLength, lOne.theSolution.Metrics.CutLength);
  }
}

// Random guillotine layouts under random saw settings: whatever the builder accepts, the layout checker accepts too,
// and most layouts are accepted.
void SplitRandomly(TPlan& aPlan, std::mt19937& aRandom, std::int32_t aX, std::int32_t aY, std::int32_t aRight,
                   std::int32_t aBottom, std::int32_t aLevel) {
  // Splits the part in two at a random place and goes on with both halves, so every layout can be
  // taken apart by cuts that run right through. The direction changes with each level.
  const std::int32_t lKerf = aPlan.theConfig.Kerf;
  const std::int32_t lMin = 40;
  const auto lPick = [&](std::int32_t aLow, std::int32_t aHigh) {
    return std::uniform_int_distribution<std::int32_t>(aLow, aHigh)(aRandom);
  };
  const bool lVertical = aLevel % 2 == 0;
  const std::int32_t lLo = lVertical ? aX : aY;
  const std::int32_t lHi = lVertical ? aRight : aBottom;
  // Both halves need at least 40 besides the kerf: with kerf 4 a side of 84 can be split at one
  // place only. Even where there is room, two draws in ten end the splitting early.
  if (aLevel < 4 && lHi - lLo >= 2 * lMin + lKerf && lPick(0, 9) < 8) {
    const std::int32_t lCut = lPick(lLo + lMin, lHi - lMin - lKerf);
    if (lVertical) {
      SplitRandomly(aPlan, aRandom, aX, aY, lCut, aBottom, aLevel + 1);
      // The second half starts behind the kerf, so neighbouring pieces are exactly one kerf apart
      // wherever no waste lies between them.
      SplitRandomly(aPlan, aRandom, lCut + lKerf, aY, aRight, aBottom, aLevel + 1);
    } else {
      SplitRandomly(aPlan, aRandom, aX, aY, aRight, lCut, aLevel + 1);
      SplitRandomly(aPlan, aRandom, aX, lCut + lKerf, aRight, aBottom, aLevel + 1);
    }
    return;
  }
  // A piece in the corner of its part, the rest (none, or more than two kerfs and MinCutSize) left as waste.
  const auto lShrink = [&](std::int32_t aSize) {
    const std::int32_t lSpare = 2 * lKerf + std::max(aPlan.theConfig.MinCutSize, 5);
    // Returns how much to take off a side. With kerf 4 the spare is 2 * 4 + 5 = 13, so a side
    // below 53 stays whole, and a longer one loses at least 13 but keeps at least 40.
    return lPick(0, 2) == 0 || aSize < lMin + lSpare ? 0 : lPick(lSpare, aSize - lMin);
  };
  // The language does not fix which size argument draws first, so the same seed can give another
  // layout with another compiler. The test relies on the share of accepted plans, not on single
  // seeds.
  aPlan.Place(aX, aY, aRight - aX - lShrink(aRight - aX), aBottom - aY - lShrink(aBottom - aY));
}

TEST(GuillotineCutBuilderTest, WhatTheBuilderAcceptsTheCheckerAccepts) {
  std::int32_t lBuilt = 0;
  const std::int32_t lPlans = 80;
  for (std::uint32_t lSeed = 1; lSeed <= static_cast<std::uint32_t>(lPlans); ++lSeed) {
    SCOPED_TRACE(testing::Message() << "seed " << lSeed);
    std::mt19937 lRandom(lSeed);
    const auto lPick = [&](std::int32_t aLow, std::int32_t aHigh) {
      return std::uniform_int_distribution<std::int32_t>(aLow, aHigh)(lRandom);
    };
    TPlan lPlan(1000, 700, lPick(0, 1) * 4);
    TGuillotineConfig& c = lPlan.theConfig;
    c.MinCutSize = lPick(0, 1) * 5;
    c.MinParallelGap = lPick(0, 1) * 3;
    // The 0 is listed twice, so half of the draws take it and a quarter each take 3 and 4.
    c.MaxCutDepth = std::vector<std::int32_t>{0, 0, 3, 4}[lPick(0, 3)];
    c.FirstCutDirection = static_cast<TGuillotineFirstCutDirection>(lPick(0, 2));
    c.CutOrderStrategy = static_cast<TGuillotineCutOrderStrategy>(lPick(0, 4));
    if (lPick(0, 1)) {
      // Must not be less than MinCutSize, which is at most 5 here, otherwise Build would raise an
      // exception instead of reporting a failure.
      c.EdgingRight = c.EdgingBottom = 10;
      c.EdgeCutMode = static_cast<TGuillotineEdgingCutMode>(lPick(0, 2));
    } else {
      c.EdgeCutMarginLeft = lPick(0, 1) * 10;
    }
    if (lPick(0, 1)) c.MinReusableLength = c.MinReusableWidth = 150;
    // Taken after edging and kerf are settled, as both move the borders of the usable area.
    const TInnerArea lInner = InnerArea(c);
    // The last argument is the starting level. A horizontal first cut starts at level 1, so the
    // first split is horizontal and at most three levels follow instead of four.
    SplitRandomly(lPlan, lRandom, lInner.Left, lInner.Top, lInner.Right, lInner.Bottom,
                  c.FirstCutDirection == gfdHorizontal);
    const bool lSearch = lPick(0, 1) != 0;
    // One draw turns all three search switches on or off together. A refused plan is no error as
    // long as it gives a reason.
    if (!lPlan.Build(lSearch, lSearch, lSearch)) {
      EXPECT_FALSE(lPlan.theSolution.MessageText.empty());
      continue;
    }
    ++lBuilt;
    EXPECT_EQ(lPlan.CheckerFaults(), "no faults");
  }
  // Keeps the test from passing on refusals alone: at least 40 of the 80 plans must be built and
  // so have gone through the checker.
  EXPECT_GE(lBuilt, lPlans / 2);
}

}  // namespace
