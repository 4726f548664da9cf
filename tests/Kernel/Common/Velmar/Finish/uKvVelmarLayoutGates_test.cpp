/*
 * Checks the gates that accept or reject a finished layout: the distance between parallel cuts,
 * the distance of cuts and waste bands from the roll's edges and holes, and whether the strips can
 * be separated by straight cuts. Tables of cases put each limit to the test from both sides. Each
 * gate is called directly first, then through the combined check, which has to agree with it. The
 * rolls run along x and y grows downwards from the top edge.
 */
#include "Velmar/Finish/uKvVelmarLayoutGates.h"

#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"

TEST(VelmarLayoutGates, ParallelCutSpacing) {
  struct TCase {
    const char* Name;
    std::int64_t Kerf;
    std::int64_t MinCutDistance;
    std::vector<TVelmarCut> Cuts;
    bool Ok;
  };
  const std::vector<TCase> lCases = {
      {"no minimum distance", 0, 0, {{vcdHorizontal, 0, 100, 500, 100}, {vcdHorizontal, 0, 101, 500, 101}}, true},
      {"closer than the minimum", 0, 50, {{vcdHorizontal, 0, 100, 500, 100}, {vcdHorizontal, 0, 149, 500, 149}}, false},
      {"at the minimum", 0, 50, {{vcdHorizontal, 0, 100, 500, 100}, {vcdHorizontal, 0, 150, 500, 150}}, true},
      {"one kerf apart", 10, 50, {{vcdVertical, 100, 0, 100, 500}, {vcdVertical, 110, 0, 110, 500}}, true},
      {"kerf and one", 10, 50, {{vcdVertical, 100, 0, 100, 500}, {vcdVertical, 111, 0, 111, 500}}, false},
      {"spans only touch", 0, 50, {{vcdVertical, 100, 0, 100, 500}, {vcdVertical, 120, 500, 120, 900}}, true},
      {"spans overlap by one", 0, 50, {{vcdVertical, 100, 0, 100, 500}, {vcdVertical, 120, 900, 120, 499}}, false},
      {"same line", 0, 50, {{vcdHorizontal, 0, 100, 500, 100}, {vcdHorizontal, 200, 100, 900, 100}}, true},
      {"crossing directions", 0, 50, {{vcdHorizontal, 0, 100, 500, 100}, {vcdVertical, 110, 0, 110, 500}}, true},
      // The sort by line puts the close pair next to each other whatever the list order.
      {"unsorted",
       0,
       50,
       {{vcdHorizontal, 0, 900, 500, 900}, {vcdHorizontal, 0, 100, 500, 100}, {vcdHorizontal, 0, 930, 500, 930}},
       false},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TKvVelmarCandidate lC = VelmarRoll(10000, 3000, false);
    lC.Material.Kerf = lCase.Kerf;
    lC.Device.MinCutDistance = lCase.MinCutDistance;
    lC.Cuts = lCase.Cuts;
    // The counters start afresh for each case, so one call has to show as exactly one, with a
    // reject only when the gate says no.
    TVelmarSpacingCounters lCounters;
    EXPECT_EQ(DerivedParallelCutSpacingOK(&lC, &lCounters), lCase.Ok);
    EXPECT_EQ(lCounters.Calls, 1);
    EXPECT_EQ(lCounters.Rejects, lCase.Ok ? 0 : 1);
    EXPECT_EQ(CandidateLayoutAcceptable(&lC), lCase.Ok);
  }
  // A missing layout passes the gates on their own; it is CandidateAcceptable that refuses it.
  EXPECT_TRUE(DerivedParallelCutSpacingOK(nullptr));
}

TEST(VelmarLayoutGates, EdgeGates) {
  struct TCase {
    const char* Name;
    TVelmarEdging MinEdge;
    std::vector<TVelmarRect> Waste;
    std::vector<TVelmarCut> Cuts;
    // Width stands for the top and bottom edges, Length for the start and end of the roll.
    bool Width;
    bool Length;
  };
  // The values stand in the order left, right, top, bottom, so each of these sets a distance for
  // one edge alone.
  const TVelmarEdging lTop{0, 0, 50, 0};
  const TVelmarEdging lBottom{0, 0, 0, 50};
  const TVelmarEdging lStart{50, 0, 0, 0};
  const TVelmarEdging lEnd{0, 50, 0, 0};
  // A band counts when it lies within 1 of its edge and does not reach the opposite one; it fails
  // when narrower than 50. Cuts fail strictly inside the distance: 49 from the top, or 3000 - 2951
  // = 49 from the bottom. A cut exactly on the edge passes.
  const std::vector<TCase> lCases = {
      {"a one-unit band along the top", lTop, {{0, 0, 10000, 1}}, {}, false, true},
      {"a band as wide as the distance", lTop, {{0, 0, 10000, 50}}, {}, true, true},
      {"a top band within 1 of the edge", lTop, {{0, 1, 5000, 20}}, {}, false, true},
      {"a narrow bottom band", lBottom, {{0, 2980, 10000, 20}}, {}, false, true},
      {"a full-width rectangle is no band", lBottom, {{0, 0, 20, 3000}}, {}, true, true},
      {"a narrow band at the start", lStart, {{0, 0, 20, 3000}}, {}, true, false},
      {"a start band that runs to the end", lStart, {{0, 0, 10000, 20}}, {}, true, true},
      {"a narrow band at the end", lEnd, {{9980, 0, 20, 3000}}, {}, true, false},
      {"a horizontal cut near the top", lTop, {}, {{vcdHorizontal, 0, 49, 10000, 49}}, false, true},
      {"a horizontal cut on the edge", lTop, {}, {{vcdHorizontal, 0, 0, 10000, 0}}, true, true},
      {"a horizontal cut near the bottom", lBottom, {}, {{vcdHorizontal, 0, 2951, 10000, 2951}}, false, true},
      {"a vertical cut near the start", lStart, {}, {{vcdVertical, 49, 0, 49, 3000}}, true, false},
      {"a vertical cut near the end", lEnd, {}, {{vcdVertical, 9951, 0, 9951, 3000}}, true, false},
      {"vertical cuts are the length gate's", lTop, {}, {{vcdVertical, 10, 0, 10, 3000}}, true, true},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TKvVelmarCandidate lC = VelmarRoll(10000, 3000, false);
    lC.Material.MinEdgeDistance = lCase.MinEdge;
    lC.Material.MinEdgeDistanceSet = {true, true, true, true};
    lC.Waste = lCase.Waste;
    lC.Cuts = lCase.Cuts;
    EXPECT_EQ(EdgeGateOK(&lC), lCase.Width);
    EXPECT_EQ(LengthEdgeGateOK(&lC), lCase.Length);
    EXPECT_EQ(CandidateLayoutAcceptable(&lC), lCase.Width && lCase.Length);
    // The switch turns off both gates, including for layouts that have just failed.
    lC.Switches.NoEdgeGate = true;
    EXPECT_TRUE(EdgeGateOK(&lC));
    EXPECT_TRUE(LengthEdgeGateOK(&lC));
  }
  EXPECT_TRUE(EdgeGateOK(nullptr));
  EXPECT_TRUE(LengthEdgeGateOK(nullptr));
}

// A horizontal cut closer under a hole than the top distance breaks the width gate; one clear of it does not.
TEST(VelmarLayoutGates, HorizontalCutUnderAHole) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, false);
  // The hole ends at y = 500. A cut at 520 is 20 below it and fails, while 550 is exactly the
  // distance and passes. The last cut starts at x = 1000, where the hole ends, so they share no
  // length and 520 is allowed.
  lC.Roll.Holes = {{0, 0, 1000, 500}};
  lC.Material.MinEdgeDistance = {0, 0, 50, 0};
  lC.Material.MinEdgeDistanceSet = {true, true, true, true};
  lC.Cuts = {{vcdHorizontal, 0, 520, 5000, 520}};
  EXPECT_FALSE(EdgeGateOK(&lC));
  lC.Cuts = {{vcdHorizontal, 0, 550, 5000, 550}};
  EXPECT_TRUE(EdgeGateOK(&lC));
  lC.Cuts = {{vcdHorizontal, 1000, 520, 5000, 520}};
  EXPECT_TRUE(EdgeGateOK(&lC));
}

TEST(VelmarLayoutGates, AcceptableNeedsASeparableLayout) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, false);
  // The line y = 1000 runs between the two strips from edge to edge, so one cut separates them.
  AddStrips(lC, {{0, 0, 6000, 1000}, {0, 1000, 3000, 1000}});
  EXPECT_TRUE(CandidateAcceptable(&lC));
  // A pinwheel of four strips around a hole in the middle has no edge-to-edge cut.
  TKvVelmarCandidate lPinwheel = VelmarRoll(3000, 3000, false);
  // Every candidate line hits a strip: x = 1000 the first, x = 2000 the third, y = 1000 the second
  // and y = 2000 the fourth.
  AddStrips(lPinwheel, {{0, 0, 2000, 1000}, {2000, 0, 1000, 2000}, {1000, 2000, 2000, 1000}, {0, 1000, 1000, 2000}});
  EXPECT_FALSE(CandidateDecomposable(&lPinwheel));
  EXPECT_FALSE(CandidateAcceptable(&lPinwheel));
  EXPECT_FALSE(CandidateAcceptable(nullptr));
}
