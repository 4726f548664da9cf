#include "Velmar/Fill/uKvVelmarFillSpace.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "Kernel/Common/Velmar/VelmarTestLayouts.h"

namespace {

// A roll 10000 x 2000 with its optimiser and a layout of the same roll to free space in.
struct TFillSpaceRun : TVelmarStripSearchFixture {
  TKvVelmarCandidate Layout() const {
    TKvVelmarCandidate lC = VelmarRoll(Roll.RollLength, Roll.RollWidth, true);
    lC.Roll = Roll;
    lC.Material = Material;
    lC.Device = Device;
    return lC;
  }
  TVelmarFillSpace Space() { return TVelmarFillSpace(Start(), Rules); }
};

std::vector<TVelmarRect> RectsOf(const std::vector<TFreeRectRef>& aRefs) {
  std::vector<TVelmarRect> lRects;
  for (const TFreeRectRef& lRef : aRefs) lRects.push_back(lRef.Rect);
  return lRects;
}

}  // namespace

TEST(VelmarFillSpace, RemainingPendingSkipsPlacedUnitsAndPutsUrgentBeltsFirst) {
  TFillSpaceRun lRun;
  lRun.Config.OptionalPriorityBelow = 5;
  const TKvVelmarPiece& lSmallMandatory = lRun.Belt(1000, 200, 2, false, 1.0, 7);
  const TKvVelmarPiece& lBigOptional = lRun.Belt(5000, 900, 1, false, 1.0, 3);
  const TKvVelmarPiece& lBigMandatory = lRun.Belt(3000, 800, 3, false, 1.0, 7);
  TVelmarFillSpace lSpace = lRun.Space();
  TKvVelmarCandidate lC = lRun.Layout();
  lC.Strips.push_back(BeltStrip(lBigMandatory, 1, 0));
  lC.Strips.push_back(BeltStrip(lBigMandatory, 2, 800));

  std::vector<TPendingPiece> lPending = lSpace.BuildRemainingPending(lC);
  std::vector<std::pair<const TKvVelmarPiece*, int>> lGot;
  for (const TPendingPiece& lP : lPending) lGot.emplace_back(lP.Source, lP.OccurrenceSeq);
  const std::vector<std::pair<const TKvVelmarPiece*, int>> lWant = {
      {&lBigMandatory, 3}, {&lSmallMandatory, 1}, {&lSmallMandatory, 2}, {&lBigOptional, 1}};
  EXPECT_EQ(lGot, lWant);

  // While only belts without mandatory units are planned, the others are not pending.
  lRun.Optimizer->RunState().PieceFilterMode = 2;
  lPending = lSpace.BuildRemainingPending(lC);
  ASSERT_EQ(lPending.size(), 1U);
  EXPECT_EQ(lPending[0].Source, &lBigOptional);
}

TEST(VelmarFillSpace, LeftoverLengthRules) {
  struct TCase {
    const char* Name;
    std::int64_t EdgingRight;
    TVelmarEdgingCuts Cuts;
    std::int64_t Position;
    std::int64_t Leftover;
    bool Want;
  };
  // Kerf 10, minimum cut distance 50, edge distances 300 at the start and 200 at the end of the roll.
  const TCase lCases[] = {
      {"nothing left", 0, vecOptimal, 4000, 0, true},
      {"negative", 0, vecOptimal, 4000, -1, false},
      {"one kerf inside", 0, vecOptimal, 4000, 10, true},
      {"kerf and distance inside", 0, vecOptimal, 4000, 60, true},
      {"between kerf and distance", 0, vecOptimal, 4000, 30, false},
      {"start edge short", 0, vecOptimal, 0, 299, false},
      {"start edge enough", 0, vecOptimal, 0, 300, true},
      {"end edge short", 0, vecOptimal, 10000, 199, false},
      {"end edge enough", 0, vecOptimal, 10000, 200, true},
      {"edging end, optimal cuts", 500, vecOptimal, 9500, 30, true},
      {"edging end, fixed cuts", 500, vecHorizontalFirst, 9500, 30, false},
  };
  for (const TCase& lCase : lCases) {
    TFillSpaceRun lRun;
    lRun.Material.Kerf = 10;
    lRun.Device.MinCutDistance = 50;
    lRun.Device.EdgingCuts = lCase.Cuts;
    lRun.Roll.Edging.Right = lCase.EdgingRight;
    lRun.Material.MinEdgeDistance = {300, 200, 0, 0};
    lRun.Material.MinEdgeDistanceSet = {true, true, false, false};
    EXPECT_EQ(lRun.Space().LeftoverLengthOK(lCase.Position, lCase.Leftover), lCase.Want) << lCase.Name;
  }
}

// Strips with allowance 100 after them: a left one ending (with the allowance) at 3000 and a right one from 7000.
// The belt is 4000 long with allowance 100, so alone it needs 4100 and the 4000 gap only takes it joined.
TEST(VelmarFillSpace, SeriesJoinsGiveBackTheAllowanceBetweenStrips) {
  TFillSpaceRun lRun;
  TKvVelmarPiece& lNeighbour = lRun.Belt(2900, 500, 2);
  TKvVelmarPiece& lBelt = lRun.Belt(4000, 500, 1);
  TKvVelmarPiece& lOtherCode = lRun.Belt(4000, 500, 1);
  for (TKvVelmarPiece* lP : {&lNeighbour, &lBelt, &lOtherCode}) lP->SpliceSeriesAllowance = 100;
  lOtherCode.SpliceCode = "other";
  TVelmarFillSpace lSpace = lRun.Space();
  TKvVelmarCandidate lC = lRun.Layout();
  TVelmarStrip lLeft = BeltStrip(lNeighbour, 1, 0);
  lLeft.RightSpliceAllowance = 100;
  TVelmarStrip lRight = BeltStrip(lNeighbour, 2, 0);
  lRight.X = 7000;
  lRight.RightSpliceAllowance = 100;
  lC.Strips = {lRight, lLeft};
  const TVelmarRect lGap{3000, 0, 4000, 2000};

  const TSeriesRowContext lContext = FindSeriesNeighbours(lC, lGap);
  EXPECT_EQ(lContext.LeftIdx, 1);
  EXPECT_EQ(lContext.RightIdx, 0);
  EXPECT_EQ(lContext.LeftKey.Allowance, 100);
  const TPendingPiece lEntry = MakePendingPiece(lBelt, 1, false);
  EXPECT_FALSE(lSpace.PendingFitsFreeRect(lEntry, lGap));
  EXPECT_TRUE(lSpace.PendingFitsRectWithSeries(lEntry, lGap, lContext));
  EXPECT_FALSE(lSpace.PendingFitsRectWithSeries(MakePendingPiece(lOtherCode, 1, false), lGap, lContext));
  EXPECT_FALSE(lSpace.PendingFitsRectWithSeries(lEntry, lGap, TSeriesRowContext{}));
  EXPECT_TRUE(lSpace.AnyPendingFits(lC, lGap, {MakePendingPiece(lOtherCode, 1, false), lEntry}));

  // The strip of the option: 3900 long it joins the left neighbour (starting at its end) and leaves 100 before the
  // right one; 4100 long it bridges both, taking the left allowance and the gap; 4000 long it would leave nothing
  // before the right neighbour without filling the bridge, and is refused.
  TStripOption lOption;
  lOption.Strip = BeltStrip(lBelt, 1, 0);
  lOption.Strip.RightSpliceAllowance = 100;
  lOption.Strip.X = lGap.X;
  lOption.Strip.StripLength = 3900;
  ASSERT_TRUE(lSpace.SeriesExtensionOK(lOption, lGap, lC));
  EXPECT_EQ(lOption.ExtendLeftIdx, 1);
  EXPECT_EQ(lOption.ExtendRightIdx, -1);
  EXPECT_EQ(lOption.Strip.X, 2900);
  lOption.Strip.StripLength = 4100;
  ASSERT_TRUE(lSpace.SeriesExtensionOK(lOption, lGap, lC));
  EXPECT_EQ(lOption.ExtendLeftIdx, 1);
  EXPECT_EQ(lOption.ExtendRightIdx, 0);
  lOption.Strip.StripLength = 4000;
  EXPECT_FALSE(lSpace.SeriesExtensionOK(lOption, lGap, lC));
  TStripOption lOther;
  lOther.Strip = BeltStrip(lOtherCode, 1, 0);
  lOther.Strip.RightSpliceAllowance = 100;
  lOther.ExtendLeftIdx = 5;
  EXPECT_TRUE(lSpace.SeriesExtensionOK(lOther, lGap, lC));
  EXPECT_EQ(lOther.ExtendLeftIdx, -1);
}

TEST(VelmarFillSpace, SeriesExtensionRefusesALeftoverThatCannotBeCut) {
  TFillSpaceRun lRun;
  lRun.Material.Kerf = 10;
  lRun.Device.MinCutDistance = 50;
  TKvVelmarPiece& lNeighbour = lRun.Belt(2000, 500, 1);
  TVelmarFillSpace lSpace = lRun.Space();
  TKvVelmarCandidate lC = lRun.Layout();
  lC.Strips = {BeltStrip(lNeighbour, 1, 0)};
  struct TCase {
    std::int64_t Length;
    bool Want;
  };
  // The gap from 2000 is 3000 long: 2970 leaves 30 (neither a kerf nor kerf + distance), 2990 one kerf.
  for (const TCase lCase : {TCase{2970, false}, TCase{2990, true}, TCase{2940, true}, TCase{3001, false}}) {
    TStripOption lOption;
    lOption.Strip = BeltStrip(lNeighbour, 1, 0);
    lOption.Strip.StripLength = lCase.Length;
    EXPECT_EQ(lSpace.SeriesExtensionOK(lOption, {2000, 0, 3000, 2000}, lC), lCase.Want) << lCase.Length;
  }
}

TEST(VelmarFillSpace, SidesCertifiedByRollEdgeCutsAndHoles) {
  TFillSpaceRun lRun;
  TKvVelmarCandidate lC = lRun.Layout();
  lC.Roll.Holes = {{6000, 1000, 1000, 500}};
  const TVelmarRect lRect{4000, 1000, 2000, 1000};
  // Bottom on the roll edge; top covered by two cuts end to end; left by one cut; right by a hole's side.
  lC.Cuts = {{vcdHorizontal, 4000, 1000, 5000, 1000},
             {vcdHorizontal, 5000, 1000, 6000, 1000},
             {vcdVertical, 4000, 0, 4000, 2000},
             {vcdVertical, 6000, 1500, 6000, 2000}};
  EXPECT_TRUE(CompositeBoundaryCertified(lC, lRect));
  lC.Cuts[1].X1 = 5001;  // a gap of one along the top
  EXPECT_FALSE(CompositeBoundaryCertified(lC, lRect));
  lC.Cuts[1].X1 = 5000;
  lC.Cuts.pop_back();  // the right side's lower half uncovered
  EXPECT_FALSE(CompositeBoundaryCertified(lC, lRect));
}

// Plain waste rectangles of several sizes, a one-step remnant and a stair of two steps. Without a threshold the
// rectangles a belt fits come largest first; a stair step extended down its stair is a composite of that remnant.
TEST(VelmarFillSpace, FreeRectsOfWasteAndRemnantsLargestFirst) {
  TFillSpaceRun lRun;
  lRun.Belt(900, 300, 4);
  TVelmarFillSpace lSpace = lRun.Space();
  TKvVelmarCandidate lC = lRun.Layout();
  lC.Strips.push_back(VelmarStrip(0, 0, 3000, 2000));
  lC.Waste = {{3000, 0, 1000, 400}, {3000, 400, 500, 400}, {3000, 800, 2000, 1200}, {5000, 0, 1000, 200}};
  lC.ReusableWaste.push_back({soRightAligned, {{6000, 0, 4000, 1000}}});
  lC.ReusableWaste.push_back({soRightAligned, {{7000, 1500, 3000, 500}, {8000, 1000, 2000, 500}}});
  const std::vector<TPendingPiece> lPending = lSpace.BuildRemainingPending(lC);

  const std::vector<TFreeRectRef> lRects = lSpace.CollectFreeRects(lC, lPending, false);
  // The stair's lower step is no free rectangle of its own (it is a step of a larger remnant), its upper step
  // extended down the stair is; the two small waste rectangles the belt does not fit are left out.
  EXPECT_EQ(RectsOf(lRects),
            (std::vector<TVelmarRect>{
                {6000, 0, 4000, 1000}, {3000, 800, 2000, 1200}, {8000, 1000, 2000, 1000}, {3000, 0, 1000, 400}}));
  ASSERT_EQ(lRects.size(), 4U);
  EXPECT_EQ(lRects[0].Kind, frReusable);
  EXPECT_EQ(lRects[0].Index, 0);
  EXPECT_EQ(lRects[2].Kind, frComposite);
  EXPECT_EQ(lRects[2].Index, 1);
  EXPECT_EQ(lRects[3].Kind, frWaste);
  EXPECT_EQ(lRects[3].Index, 0);

  // A rectangle over a hole is never listed.
  TKvVelmarCandidate lHoled = lC;
  lHoled.Roll.Holes = {{6500, 200, 100, 100}};
  EXPECT_EQ(RectsOf(lSpace.CollectFreeRects(lHoled, lPending, false)).front(), (TVelmarRect{3000, 800, 2000, 1200}));

  lRun.Config.RecursiveFillMaxRects = 2;
  EXPECT_EQ(RectsOf(TVelmarFillSpace(lRun.Start(), lRun.Rules).CollectFreeRects(lC, lPending, false)),
            (std::vector<TVelmarRect>{{6000, 0, 4000, 1000}, {3000, 800, 2000, 1200}}));
}

TEST(VelmarFillSpace, WithAThresholdARectangleForAnUrgentBeltComesFirst) {
  for (const int lBelow : {0, 5}) {
    TFillSpaceRun lRun;
    lRun.Config.OptionalPriorityBelow = lBelow;
    lRun.Belt(900, 900, 1, false, 1.0, 7);
    lRun.Belt(3000, 700, 1, false, 1.0, 3);
    TVelmarFillSpace lSpace = lRun.Space();
    TKvVelmarCandidate lC = lRun.Layout();
    lC.Strips.push_back(VelmarStrip(0, 0, 3000, 2000));
    lC.Waste = {{3000, 0, 3200, 800}, {7000, 0, 1000, 1000}};
    const std::vector<TVelmarRect> lWant = lBelow > 0 ? std::vector<TVelmarRect>{lC.Waste[1], lC.Waste[0]}
                                                      : std::vector<TVelmarRect>{lC.Waste[0], lC.Waste[1]};
    EXPECT_EQ(RectsOf(lSpace.CollectFreeRects(lC, lSpace.BuildRemainingPending(lC), false)), lWant) << lBelow;
    EXPECT_EQ(lSpace.CompareRectsByFitTiers(lC.Waste[1], lC.Waste[0], lSpace.BuildRemainingPending(lC)),
              lBelow > 0 ? 1 : 0);
  }
}

// Two free squares side by side, neither wide enough for the long belt their union takes. The union is appended
// after the list is cut (one entry beyond the limit) only when its belt beats the best belt of a single square.
TEST(VelmarFillSpace, BestCompositeOfTwoFreePiecesIsAppendedWhenItTakesABetterBelt) {
  struct TCase {
    double LongPrice;
    bool Want;
  };
  for (const TCase lCase : {TCase{50.0, true}, TCase{5.0, false}}) {
    TFillSpaceRun lRun;
    lRun.Config.RecursiveFillMaxRects = 1;
    lRun.Belt(500, 500, 1, false, 10.0);
    lRun.Belt(1800, 800, 1, false, lCase.LongPrice);
    TVelmarFillSpace lSpace = lRun.Space();
    TKvVelmarCandidate lC = lRun.Layout();
    AddStrips(lC, {{0, 0, 3000, 2000}, {5000, 0, 5000, 2000}, {3000, 1000, 2000, 1000}});
    lC.Waste = {{3000, 0, 1000, 1000}, {4000, 0, 1000, 1000}};
    lC.Cuts = {{vcdVertical, 3000, 0, 3000, 2000},
               {vcdVertical, 5000, 0, 5000, 2000},
               {vcdHorizontal, 3000, 1000, 5000, 1000}};
    const std::vector<TFreeRectRef> lRects = lSpace.CollectFreeRects(lC, lSpace.BuildRemainingPending(lC), true);
    ASSERT_EQ(lRects.size(), lCase.Want ? 2U : 1U) << lCase.LongPrice;
    EXPECT_EQ(lRects[0].Rect, lC.Waste[0]);
    EXPECT_FALSE(lRects[0].BoundaryCertified);  // nothing cuts between the two squares
    // Without composites the same layout lists the square alone.
    EXPECT_EQ(lSpace.CollectFreeRects(lC, lSpace.BuildRemainingPending(lC), false).size(), 1U);
    if (!lCase.Want) continue;
    EXPECT_EQ(lRects[1].Kind, frComposite);
    EXPECT_EQ(lRects[1].Index, -1);
    EXPECT_EQ(lRects[1].Rect, (TVelmarRect{3000, 0, 2000, 1000}));
    EXPECT_TRUE(lRects[1].BoundaryCertified);
  }
}
