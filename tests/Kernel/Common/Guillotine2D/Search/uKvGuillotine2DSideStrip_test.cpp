// The side-strip stack solver: the stack of turned long pieces with its side column, the header layouts and the
// reusable L layout whose cuts come from its own cut tree, the gates that keep it off, the work it counts and the
// driver's two entries, which share one run of it.
#include "Guillotine2D/Search/uKvGuillotine2DSideStrip.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Finish/uKvGuillotine2DEvaluation.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "support/GuillotineLayout.h"

namespace {

using namespace g2d;

constexpr TGuillotineStructures cAlong = GuillotineStructureBit(gsByLength);
constexpr TGuillotineStructures cAcross = GuillotineStructureBit(gsByWidth);

// A clock that stands still, so that the budget never runs out.
std::int64_t StillClock() { return 1000; }

struct TSideStripJob {
  TSideStripJob(std::int32_t aLength, std::int32_t aWidth, std::int32_t aKerf) {
    c.SheetLength = aLength;
    c.SheetWidth = aWidth;
    c.Kerf = aKerf;
  }
  TSideStripJob& Piece(std::int32_t aLength, std::int32_t aWidth, TGuillotineStructures aStructures = 0,
                       std::int32_t aCount = 1) {
    for (std::int32_t k = 0; k < aCount; ++k)
      p.push_back({std::to_string(p.size() + 1), aLength, aWidth, 1, 0, true,
                   aStructures == 0 ? cAllGuillotineStructures : aStructures, 0, 0});
    return *this;
  }
  // With the sheet's grain along its length, so that cAlong pieces only lie and cAcross pieces only stand.
  TSideStripJob& Grain() {
    c.MaterialCanHaveStructure = true;
    c.StockStructure = gsByLength;
    return *this;
  }
  bool Solve() {
    const std::int64_t lBefore = ThreadState().ExaminedCandidates;
    const bool lFound = SolveSideStripStack(c, p, d, nullptr, s, StillClock, &theL, &theHasL);
    theCounted = ThreadState().ExaminedCandidates - lBefore;
    return lFound;
  }
  std::string Faults(const TGuillotineSolution& aSolution) const {
    return LayoutFaultsText(TGuillotineLayoutCheck(c, p, d).Faults(aSolution));
  }

  TGuillotineConfig c;
  std::vector<TGuillotinePiece> p;
  std::vector<TGuillotineDefect> d;
  TGuillotineSolution s;
  TGuillotineSolution theL;
  bool theHasL = false;
  std::int64_t theCounted = 0;
};

// 10000 x 5000, kerf 10: four standing pieces of 4800 x 800 (a stack 3230 wide at the left edge) and three lying
// pieces of 6000 x 1500, one under the other in the 6760 to the stack's right.
//
//   +--+--+--+--+----------------+
//   |  |  |  |  |     6000       |
//   |  |  |  |  +----------------+
//   |  |  |  |  |                |
//   |  |  |  |  +----------------+
//   |  |  |  |  |                |
//   +--+--+--+--+----------------+
TSideStripJob StackJob() {
  TSideStripJob lJob(10000, 5000, 10);
  lJob.Grain().Piece(4800, 800, cAcross, 4).Piece(6000, 1500, cAlong, 3);
  return lJob;
}

// 10000 x 5000, kerf 10, offcuts from 2000 x 1000: a header of 6000 x 1500 under a top row of two 3000 x 700, a side
// column of one 2000 x 1500 below it and three 2700 x 2000 standing to its right; the strip right of them stays
// whole as a reusable offcut, and so does the room under the side column.
//
//   +-------+-------+-------+----+
//   |  top row      |       |    |
//   +---------------+       |    |
//   |   header      |       |strip
//   +----+--+---+---+---+   |    |
//   |col |  |   |   |   |   |    |
//   +----+  |   |   |   |   |    |
//   |rest|  |   |   |   |   |    |
//   +----+--+---+---+---+---+----+
TSideStripJob ReusableLJob() {
  TSideStripJob lJob(10000, 5000, 10);
  lJob.c.MinReusableLength = 2000;
  lJob.c.MinReusableWidth = 1000;
  lJob.Grain()
      .Piece(2995, 700, cAlong, 2)
      .Piece(6000, 1500, cAlong)
      .Piece(2000, 1500, cAlong)
      .Piece(2780, 1990, cAcross, 2);
  return lJob;
}

std::size_t CountStanding(const TGuillotineSolution& aSolution) {
  std::size_t lCount = 0;
  for (const TGuillotinePlacement& q : aSolution.Placements) lCount += q.Rotated ? 1 : 0;
  return lCount;
}

TEST(GuillotineSideStripTest, LongNarrowPiecesStandAsAStackBesideASideColumn) {
  TSideStripJob lJob = StackJob();
  ASSERT_TRUE(lJob.Solve());
  const TGuillotineSolution& s = lJob.s;
  EXPECT_EQ(s.MessageText, "side-strip stack candidate");
  EXPECT_EQ(s.Status, "ok");
  EXPECT_EQ(s.Placements.size(), 7u);
  EXPECT_TRUE(s.UnplacedPieceIds.empty());
  EXPECT_EQ(CountStanding(s), 4u);
  EXPECT_EQ(s.Counters.CandidateCount, 7);
  EXPECT_EQ(s.Counters.PlacedCount, 7);
  EXPECT_EQ(lJob.Faults(s), "no faults");
  // No reusable sizes: no reusable L layout.
  EXPECT_FALSE(lJob.theHasL);
  EXPECT_GT(lJob.theCounted, 0);
}

TEST(GuillotineSideStripTest, TheReusableLLayoutKeepsItsStripAndProvesItsCuts) {
  TSideStripJob lJob = ReusableLJob();
  ASSERT_TRUE(lJob.Solve());
  ASSERT_TRUE(lJob.theHasL);
  const TGuillotineSolution& l = lJob.theL;
  EXPECT_EQ(l.MessageText, "side-strip reusable L candidate");
  EXPECT_EQ(l.Status, "ok");
  EXPECT_EQ(l.Placements.size(), 6u);
  EXPECT_EQ(lJob.Faults(l), "no faults");
  // The strip along the right side, as high as the sheet, is a reusable offcut.
  bool lStrip = false;
  for (const TGuillotineWaste& w : l.ReusableWaste)
    lStrip = lStrip || (w.X + w.Length == lJob.c.SheetLength && w.Y == 0 && w.Width == lJob.c.SheetWidth);
  EXPECT_TRUE(lStrip);
  EXPECT_GT(l.Metrics.RecycledField, 0);
  EXPECT_FALSE(l.Cuts.empty());
  // The solver's own best is the better of that layout and the header and stack layouts.
  EXPECT_TRUE(lJob.s.MessageText == "side-strip reusable L candidate" ||
              lJob.s.MessageText == "side-strip stack candidate");
  EXPECT_FALSE(IsBetterSolution(l, lJob.s));
}

TEST(GuillotineSideStripTest, TheReusableLLayoutsCutTreeKeepsEdgingAndCutDistance) {
  // The sheet 30 larger each way, so that the layout fits inside the edging and its kerf.
  struct TCase {
    const char* theName;
    std::function<void(TGuillotineConfig&)> theSet;
  };
  const TCase lCases[] = {
      {"edging left and top", [](TGuillotineConfig& c) { c.EdgingLeft = c.EdgingTop = 20; }},
      {"edging right and bottom", [](TGuillotineConfig& c) { c.EdgingRight = c.EdgingBottom = 20; }},
      {"cut distance", [](TGuillotineConfig& c) { c.MinParallelGap = 100; }},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    TSideStripJob lJob = ReusableLJob();
    lJob.c.SheetLength += 30;
    lJob.c.SheetWidth += 30;
    lCase.theSet(lJob.c);
    NormalizeConfig(lJob.c);
    lJob.Solve();
    ASSERT_TRUE(lJob.theHasL);
    EXPECT_EQ(lJob.theL.Placements.size(), 6u);
    EXPECT_EQ(lJob.Faults(lJob.theL), "no faults");
  }
}

TEST(GuillotineSideStripTest, TheReusableLLayoutNeedsReusableSizesAndNoCutLimits) {
  struct TCase {
    const char* theName;
    std::function<void(TGuillotineConfig&)> theSet;
  };
  const TCase lCases[] = {
      {"no reusable sizes", [](TGuillotineConfig& c) { c.MinReusableLength = c.MinReusableWidth = cGuillotineNoSize; }},
      {"reusable length 0", [](TGuillotineConfig& c) { c.MinReusableLength = 0; }},
      {"cut depth", [](TGuillotineConfig& c) { c.MaxCutDepth = 3; }},
      {"cut length along X", [](TGuillotineConfig& c) { c.MaxHorizontalCutLength = 20000; }},
      {"cut length along Y", [](TGuillotineConfig& c) { c.MaxVerticalCutLength = 20000; }},
      {"edging cut first", [](TGuillotineConfig& c) {
         c.EdgingLeft = 20;
         c.EdgeCutMode = gemAlongLengthFirst;
       }}};
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    TSideStripJob lJob = ReusableLJob();
    lCase.theSet(lJob.c);
    lJob.Solve();
    EXPECT_FALSE(lJob.theHasL);
    EXPECT_NE(lJob.s.MessageText, "side-strip reusable L candidate");
  }
}

TEST(GuillotineSideStripTest, GatesKeepTheSolverOffAndTheCounterTellsWhatItSkipped) {
  // 23 standing pieces of 4000 x 120 on 10000 x 5000 cover 22 % of it: too many for the subset search, too little
  // for the header layouts. Three of 4000 x 500 make a stack area below 12 %, 5 x 2^3 masks skipped.
  struct TCase {
    const char* theName;
    std::function<void(TSideStripJob&)> theSet;
    bool theFound;
    std::int64_t theCounted;
  };
  const TCase lCases[] = {
      {"a defect",
       [](TSideStripJob& j) {
         j.d.push_back({9000, 100, 50, 50});
       },
       false, 0},
      {"a piece with an order group", [](TSideStripJob& j) { j.p[3].Group = 2; }, false, 0},
      {"selection by order", [](TSideStripJob& j) { j.c.PieceSelectionMode = gpsmByOrder; }, false, 0},
      {"selection by weight", [](TSideStripJob& j) { j.c.PieceSelectionMode = gpsmByWeight; }, false, 0},
      {"demand below a fifth",
       [](TSideStripJob& j) {
         j.p.clear();
         j.Piece(4800, 800, cAcross, 2);
       },
       false, 0},
      {"23 stack pieces",
       [](TSideStripJob& j) {
         j.p.clear();
         j.Piece(4000, 120, cAcross, 23);
       },
       false, 484},
      {"a stack area below 12 %",
       [](TSideStripJob& j) {
         j.p.clear();
         j.Piece(6500, 400, cAcross, 3).Piece(6000, 1500, cAlong, 1);
         j.c.SheetWidth = 8000;
       },
       false, 40},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    TSideStripJob lJob = StackJob();
    lCase.theSet(lJob);
    EXPECT_EQ(lJob.Solve(), lCase.theFound);
    EXPECT_EQ(lJob.theCounted, lCase.theCounted);
    EXPECT_TRUE(lJob.s.Placements.empty());
    EXPECT_EQ(lJob.s.Status, "planning");
    EXPECT_FALSE(lJob.theHasL);
  }
}

TEST(GuillotineSideStripTest, AStackFrom20To48PercentOfTheWidthIsTriedInFiveOrders) {
  // Four standing pieces of 4000 on 10000 x 5000 without kerf, which cannot lie and so head no layout: every subset
  // whose width lies in [2000, 4800] gets one attempt per column order.
  struct TCase {
    std::int32_t theWidth;
    std::int64_t theCounted;
  };
  const TCase lCases[] = {
      {1200, 5 * (6 + 4 + 1)},  // two, three and all four: the last exactly 48 %
      {1201, 5 * (6 + 4)},      // all four are 4804 wide
      {1000, 5 * (6 + 4 + 1)},  // two are exactly 20 %
      {999, 5 * (4 + 1)},       // two are 1998 wide
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theWidth);
    TSideStripJob lJob(10000, 5000, 0);
    lJob.Grain().Piece(4000, lCase.theWidth, cAcross, 4);
    lJob.Solve();
    EXPECT_EQ(lJob.theCounted, lCase.theCounted);
  }
}

TEST(GuillotineSideStripTest, ABudgetSpentAtOnceStillCountsTheHeaderSearch) {
  // A clock 1000 ms further on at every reading: the header-pair search stops before its first header and counts
  // every pair it leaves, n x (n + 1); what is found before that stays.
  TSideStripJob lJob = StackJob();
  std::int64_t lNow = 0;
  const TGuillotineClock lRunaway = [&] { return lNow += 1000; };
  const std::int64_t lBefore = ThreadState().ExaminedCandidates;
  EXPECT_TRUE(SolveSideStripStack(lJob.c, lJob.p, lJob.d, nullptr, lJob.s, lRunaway));
  EXPECT_EQ(lJob.s.MessageText, "side-strip stack candidate");
  // The four stack pieces give 15 masks, fewer than the subset search runs before it reads the clock.
  const std::int64_t lCounted = ThreadState().ExaminedCandidates - lBefore;
  EXPECT_GE(lCounted, 7 * 8);
  EXPECT_LE(lCounted, 7 * 8 + 5 * 15);
}

// The optimiser's driver takes the solver's layouts: on a job made for the reusable L layout, under the default
// criterion, it ends on that layout.
TEST(GuillotineSideStripTest, TheDriverOffersTheSolversLayouts) {
  TSideStripJob lJob = ReusableLJob();
  TKvGuillotine2DOptimizer lOptimizer;
  lOptimizer.FConfig = lJob.c;
  for (const TGuillotinePiece& p : lJob.p) lOptimizer.AddPiece(p);
  TGuillotineSolution s;
  ASSERT_TRUE(lOptimizer.Optimize(&s)) << s.MessageText;
  EXPECT_EQ(s.Placements.size(), 6u);
  EXPECT_EQ(lJob.Faults(s), "no faults");
  EXPECT_EQ(s.MessageText, "side-strip reusable L candidate");
}

}  // namespace
