/*
 * Checks three orderings that re-lay a finished layout so that its free ends form a stair: one for
 * stacked strips, one for stacks beside holes and one for segments laid side by side. The tests
 * compare strip positions right after the ordering; most then pass a copy through FinishedFaults,
 * which derives cuts and waste from the new positions before the checker judges them. Fixed
 * layouts pin down exact coordinates, and the random run covers combinations of roll size, edge
 * distance and holes.
 */
#include "Velmar/Stairs/uKvVelmarStairOrder.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "Velmar/Model/uKvVelmarPiece.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "support/VelmarCandidateChecker.h"

namespace {

// Follows the order of Strips, so a comparison also fails when the positions are right but the
// list is not in the expected order.
std::vector<TVelmarRect> StripRects(const TKvVelmarCandidate& aC) {
  std::vector<TVelmarRect> lRects;
  for (const TVelmarStrip& lS : aC.Strips) lRects.push_back(lS.Rect());
  return lRects;
}

// The cuts, waste and remnants of the re-stacked layout pass the checker.
std::string FinishedFaults(TKvVelmarCandidate aC) {
  ComputeCutsAndWaste(aC);
  return VelmarCandidateFaults(aC);
}

}  // namespace

//  y=0    SSSSSSSSSSSS........     6000
//         SSSSSSSSSS..........     5000
//         SSSSSSSS............     4000
//  y=3300 ....................     a free band of 300
TEST(VelmarStairOrder, StripsAreStackedByOccupiedLengthAndTheNarrowFreeBandMovesToTheTop) {
  struct TCase {
    std::string Name;
    bool Asc;
    bool OptionalEdging;
    // Compared with the free band of 3300 - 3000 = 300. At 500 the band is too narrow for the
    // bottom edge and the last strip moves down; at 300, equal to the band, the strips stay.
    std::int64_t BottomDistance;
    // Moving the last strip down opens a gap of 300 above it, so a cut distance of 400 keeps it in
    // place.
    std::int64_t MinCutDistance;
    bool NoBottomAlign;
    // The strip of length 4000 is 1000 wide and would be 1300 wide with the band added, over the
    // limit of 1200 used below. With 0 this limit plays no part.
    std::int64_t NarrowBlankMaxWidth;
    // Moving all strips down puts the band of 300 at the top edge. A distance of 400 there does
    // not allow that, so the last strip moves alone.
    std::int64_t TopDistance;
    std::vector<TVelmarRect> Strips;
  };
  const TVelmarRect l6{0, 0, 6000, 1000};
  const TVelmarRect l5{0, 1000, 5000, 1000};
  const TVelmarRect l4{0, 2000, 4000, 1000};
  // 3300 - 1000 = 2300 is the y at which a strip 1000 wide touches the bottom edge.
  const TVelmarRect l4Bottom{0, 2300, 4000, 1000};
  const std::vector<TCase> lCases = {
      {"longest first", false, false, 500, 0, false, 0, 0, {l6, l5, l4}},
      {"shortest first with asc", true, false, 500, 0, false, 0, 0, {{0, 0, 4000, 1000}, l5, {0, 2000, 6000, 1000}}},
      {"optional edging: the last strip goes to the bottom edge", false, true, 500, 0, false, 0, 0, {l6, l5, l4Bottom}},
      {"a free band wider than the edge distance stays", false, true, 300, 0, false, 0, 0, {l6, l5, l4}},
      {"a free band narrower than the cut distance stays", false, true, 500, 400, false, 0, 0, {l6, l5, l4}},
      {"bottom alignment switched off", false, true, 500, 0, true, 0, 0, {l6, l5, l4}},
      {"a narrow-blank last strip that cannot take the band: all to the bottom",
       false,
       true,
       500,
       0,
       false,
       1200,
       0,
       {{0, 300, 6000, 1000}, {0, 1300, 5000, 1000}, l4Bottom}},
      {"unless the top edge distance is wider than the band",
       false,
       true,
       500,
       0,
       false,
       1200,
       400,
       {l6, l5, l4Bottom}},
  };
  for (const TCase& lCase : lCases) {
    TKvVelmarCandidate lC = VelmarRoll(
        10000, 3300, true, TVelmarSwitches{.StairOrderAsc = lCase.Asc, .NoBottomAlign = lCase.NoBottomAlign});
    // The lengths 4000, 6000, 5000 are sorted in neither direction, so both orders have to move
    // strips.
    AddStrips(lC, {{0, 0, 4000, 1000}, {0, 1000, 6000, 1000}, {0, 2000, 5000, 1000}});
    // Marks the strip of length 4000 before sorting. The mark travels with the strip, which ends
    // up last when the longest goes first.
    lC.Strips[0].Blocks[0].Kind = bkNarrowBlank;
    lC.NarrowBlankMaxWidth = lCase.NarrowBlankMaxWidth;
    lC.Device.OptionalEdging = lCase.OptionalEdging;
    lC.Device.MinCutDistance = lCase.MinCutDistance;
    lC.Material.MinEdgeDistance = {0, 0, lCase.TopDistance, lCase.BottomDistance};
    // The distances count only together with these flags; top and bottom are the third and fourth
    // entries in both lists.
    lC.Material.MinEdgeDistanceSet = {false, false, true, true};
    SortStripsForStair(lC);
    EXPECT_EQ(StripRects(lC), lCase.Strips) << lCase.Name;
    EXPECT_EQ(FinishedFaults(lC), "") << lCase.Name;
  }
}

// A hole at the roll start from y 1000 to 2000: the band beside it is re-stacked on its own, its strips right of
// the hole; a band whose strips do not fit between its top and the next hole edge keeps them as they are.
TEST(VelmarStairOrder, HoledRollIsReStackedBandByBand) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  lC.Roll.Holes.push_back({0, 1000, 1500, 1000});
  // The hole edges give the bands 0..1000, 1000..2000 and 2000..3000. In the middle band the strip
  // of 7000 goes above the one of 5000, and both move from x 2000 to the hole's right edge at
  // 1500. The outer bands hold one strip each, so nothing changes there but the place in the list.
  AddStrips(lC, {{0, 2000, 3000, 1000}, {2000, 1000, 5000, 500}, {0, 0, 4000, 1000}, {2000, 1500, 7000, 500}});
  SortHoledStripsForStair(lC);
  EXPECT_EQ(StripRects(lC),
            (std::vector<TVelmarRect>{
                {0, 0, 4000, 1000}, {1500, 1000, 7000, 500}, {1500, 1500, 5000, 500}, {0, 2000, 3000, 1000}}));
  EXPECT_EQ(FinishedFaults(lC), "");

  TKvVelmarCandidate lFull = VelmarRoll(10000, 3000, true);
  lFull.Roll.Holes.push_back({0, 1000, 1500, 1000});
  // The two strips need 500 + 500 = 1000, but from the band's top at y 1200 to the hole edge at
  // 2000 there are only 800. They stay, although the longer one lies below the shorter.
  AddStrips(lFull, {{1500, 1200, 5000, 500}, {1500, 1700, 7000, 500}});
  const std::vector<TVelmarRect> lBefore = StripRects(lFull);
  SortHoledStripsForStair(lFull);
  EXPECT_EQ(StripRects(lFull), lBefore);
  EXPECT_EQ(FinishedFaults(lFull), "");
}

TEST(VelmarStairOrder, EachOrderingLeavesTheOtherLayoutKindAlone) {
  TKvVelmarCandidate lSegments = VelmarRoll(10000, 3000, true);
  lSegments.IsSegmentLayout = true;
  // The second segment is longer than the first, so an ordering that took these for stacked strips
  // would swap them.
  AddStrips(lSegments, {{0, 0, 2000, 800}, {2000, 0, 3000, 1200}});
  const std::vector<TVelmarRect> lBefore = StripRects(lSegments);
  SortStripsForStair(lSegments);
  // Added after the first call, so that the holed ordering has a hole to work with. It starts at x
  // 9000, clear of the segments, which end at 5000.
  lSegments.Roll.Holes.push_back({9000, 0, 1000, 500});
  SortHoledStripsForStair(lSegments);
  EXPECT_EQ(StripRects(lSegments), lBefore);

  TKvVelmarCandidate lStrips = VelmarRoll(10000, 3000, true);
  // The second strip is wider, so an ordering by width would move it if it ignored the layout
  // kind.
  AddStrips(lStrips, {{0, 0, 2000, 800}, {0, 800, 3000, 1200}});
  EXPECT_FALSE(SortSegmentsByWidthForStair(lStrips));
  EXPECT_EQ(StripRects(lStrips), (std::vector<TVelmarRect>{{0, 0, 2000, 800}, {0, 800, 3000, 1200}}));
}

// Segments of widths 800, 1200 and 1000 go 1200, 1000, 800 from the left edging; two neighbours of one width and
// splice code could join as a series, so then nothing moves.
TEST(VelmarStairOrder, SegmentsAreLaidWiderFirstUnlessNeighboursWouldFormASeries) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  lC.IsSegmentLayout = true;
  // The first and third entries are the left and top edging, so segments start at x 100 and y 50.
  lC.Roll.Edging = {100, 0, 50, 0};
  AddStrips(lC, {{100, 50, 2000, 800}, {2100, 50, 3000, 1200}, {5100, 50, 2500, 1000}});
  ASSERT_TRUE(SortSegmentsByWidthForStair(lC));
  // Each segment starts where the one before it ends: 100 + 3000 = 3100, then 3100 + 2500 = 5600.
  EXPECT_EQ(StripRects(lC),
            (std::vector<TVelmarRect>{{100, 50, 3000, 1200}, {3100, 50, 2500, 1000}, {5600, 50, 2000, 800}}));
  std::vector<int> lGroups;
  for (const TVelmarStrip& lS : lC.Strips) lGroups.push_back(lS.GroupId);
  // The group ids must follow the new order from left to right.
  EXPECT_EQ(lGroups, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(FinishedFaults(lC), "");

  // The blocks below hold the address of this piece, so it is declared before the candidate and
  // outlives it.
  TKvVelmarPiece lPiece(1, 2000, 1000, 1, 0, 1.0, false, 1.0, 0.0);
  TKvVelmarCandidate lSeries = VelmarRoll(10000, 3000, true);
  lSeries.IsSegmentLayout = true;
  // The two segments of width 1000 are kept apart by the one of 800. Widest first would give 1000,
  // 1000, 800 and make them neighbours.
  AddStrips(lSeries, {{0, 0, 2000, 1000}, {2000, 0, 3000, 800}, {5000, 0, 2500, 1000}});
  for (const std::size_t lI : {0U, 2U}) {
    lSeries.Strips[lI].Blocks[0].Members.push_back({&lPiece, 0, 0, 2000, 1000, false});
  }
  const std::vector<TVelmarRect> lBefore = StripRects(lSeries);
  EXPECT_FALSE(SortSegmentsByWidthForStair(lSeries));
  EXPECT_EQ(StripRects(lSeries), lBefore);
}

// Random stacks, some under optional edging with a bottom edge distance, some beside a hole at the roll start: the
// re-stacked strips never overlap each other or a hole, and the finished layouts pass the checker.
TEST(VelmarStairOrder, RandomReStackedLayoutsPassTheChecker) {
  int lMoved = 0;
  for (const bool lHoles : {false, true}) {
    for (unsigned lSeed = 1; lSeed <= 200; ++lSeed) {
      // One generator per seed, so the seed in the failure message is enough to rebuild a failing
      // layout in the same build.
      std::mt19937 lRng(lSeed);
      std::uniform_int_distribution<int> lPick(0, 3);
      // Gives rolls 5000 to 8000 long and 1500 to 3000 wide.
      TKvVelmarCandidate lC = VelmarRoll(1000 * (5 + lPick(lRng)), 500 * (3 + lPick(lRng)), lPick(lRng) > 0);
      lC.Device.OptionalEdging = lPick(lRng) < 2;
      lC.Device.MinCutDistance = lPick(lRng) == 0 ? 150 : 0;
      lC.Material.MinEdgeDistance = {0, 0, 0, 100 * (1 + lPick(lRng))};
      lC.Material.MinEdgeDistanceSet = {false, false, false, true};
      std::int64_t lStartX = 0;
      if (lHoles) {
        // The hole covers the middle third of the roll width and the first 500 of its length; the
        // strips then start at x 500, right of it.
        lC.Roll.Holes.push_back({0, lC.Roll.RollWidth / 3, 500, lC.Roll.RollWidth / 3});
        lStartX = 500;
      }
      AddRandomStrips(lC, lRng, lStartX);
      // Has to be taken between filling the roll and sorting, or the count of moved layouts means
      // nothing.
      const std::vector<TVelmarRect> lBefore = StripRects(lC);
      if (lHoles) {
        SortHoledStripsForStair(lC);
      } else {
        SortStripsForStair(lC);
      }
      lMoved += StripRects(lC) != lBefore ? 1 : 0;
      ASSERT_EQ(FinishedFaults(lC), "") << "seed " << lSeed << (lHoles ? " with a hole" : "");
    }
  }
  // A layout that was not moved proves little about re-stacking, so more than 100 of the 400 must
  // really have changed.
  EXPECT_GT(lMoved, 100);
}
