// The reuse strip layouts: the strip comes back as one offcut behind one full-length cut, what shuts a strip off,
// the list of strip sizes a pass tries, and the acceptance that measures a strip layout against the best so far.
#include "Guillotine2D/Search/uKvGuillotine2DReuseStrip.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "support/GuillotineLayout.h"

namespace {

using namespace g2d;

// A sheet of 2800 x 2070 mm with a kerf of 4.4 mm, offcuts from 400 x 200 mm, and a light demand.
struct TStripJob {
  TStripJob() {
    theConfig.SheetLength = 280000;
    theConfig.SheetWidth = 207000;
    theConfig.Kerf = 440;
    theConfig.MinReusableLength = 40000;
    theConfig.MinReusableWidth = 20000;
    thePieces = {{"1", 72000, 56000, 3, 0, true, cAllGuillotineStructures, 0, 0},
                 {"2", 45000, 30000, 4, 0, true, cAllGuillotineStructures, 0, 0}};
  }
  bool Build(TGuillotineSolution& aSolution, bool aAlongRight, std::int32_t aSize, std::int32_t aSpan = 40000) const {
    return BuildPreallocatedReuseStripCandidate(theConfig, thePieces, theDefects, nullptr, aSolution, aAlongRight,
                                                aSize, aSpan);
  }
  TGuillotineConfig theConfig;
  std::vector<TGuillotinePiece> thePieces;
  std::vector<TGuillotineDefect> theDefects;
};

//  +----------------------+-+------+
//  |  stripes             | |      |   the pieces planned left of the separating cut, the strip on the right (or
//  |                      | | strip|   along the bottom) kept whole as one offcut
//  +----------------------+-+------+
TEST(GuillotineReuseStripTest, TheStripComesBackAsOneOffcutBehindOneCut) {
  for (const bool lAlongRight : {true, false}) {
    SCOPED_TRACE(lAlongRight ? "right" : "bottom");
    const TStripJob j;
    const std::int32_t lSize = 60000;
    TGuillotineSolution s;
    ASSERT_TRUE(j.Build(s, lAlongRight, lSize)) << s.MessageText;
    EXPECT_EQ(s.MessageText, "preallocated reuse strip candidate");
    EXPECT_EQ(s.Status, "ok");
    EXPECT_EQ(LayoutFaultsText(TGuillotineLayoutCheck(j.theConfig, j.thePieces, {}).Faults(s)), "no faults");
    EXPECT_TRUE(s.UnplacedPieceIds.empty());
    const TGuillotineWaste lStrip = lAlongRight ? TGuillotineWaste{280000 - lSize, 0, lSize, 207000}
                                                : TGuillotineWaste{0, 207000 - lSize, 280000, lSize};
    EXPECT_TRUE(std::any_of(s.ReusableWaste.begin(), s.ReusableWaste.end(), [&](const TGuillotineWaste& w) {
      return w.X == lStrip.X && w.Y == lStrip.Y && w.Length == lStrip.Length && w.Width == lStrip.Width &&
             w.WasteClass != gwcPureWaste;
    }));
    const TGuillotineCut lCut = s.Cuts.front();
    EXPECT_EQ(lCut.Orientation, lAlongRight ? gcoVertical : gcoHorizontal);
    EXPECT_EQ(lAlongRight ? lCut.X1 : lCut.Y1, (lAlongRight ? 280000 : 207000) - lSize - 440);
    EXPECT_EQ(CutLength(lCut), lAlongRight ? 207000 : 280000);
    for (const TGuillotinePlacement& p : s.Placements) {
      EXPECT_FALSE(RectsOverlap(p.X, p.Y, p.Length, p.Width, lStrip.X, lStrip.Y, lStrip.Length, lStrip.Width));
    }
  }
}

TEST(GuillotineReuseStripTest, WhatShutsAStripOff) {
  struct TCase {
    const char* theName;
    std::function<void(TStripJob&)> theSet;
    bool theAlongRight;
    bool theFound;
  };
  // Edging on the right only: the rest of the sheet needs no trim cut, so the layout can be built at all.
  const auto lHeavyEdged = [](TStripJob& j) {
    j.theConfig.EdgingRight = 1000;
    j.thePieces[0].Quantity = 8;
  };
  const TCase lCases[] = {
      {"right", [](TStripJob&) {}, true, true},
      {"bottom", [](TStripJob&) {}, false, true},
      {"demand above 35 % on an edged sheet", lHeavyEdged, true, false},
      {"the same demand with a defect",
       [&](TStripJob& j) {
         lHeavyEdged(j);
         j.theDefects.push_back({1000, 1000, 1000, 1000});
       },
       true, true},
      {"the same demand without edging", [](TStripJob& j) { j.thePieces[0].Quantity = 8; }, true, true},
      {"first cut horizontal, right strip", [](TStripJob& j) { j.theConfig.FirstCutDirection = gfdHorizontal; }, true,
       false},
      {"first cut horizontal, bottom strip", [](TStripJob& j) { j.theConfig.FirstCutDirection = gfdHorizontal; }, false,
       true},
      {"first cut vertical, bottom strip", [](TStripJob& j) { j.theConfig.FirstCutDirection = gfdVertical; }, false,
       false},
      {"a piece in an order group", [](TStripJob& j) { j.thePieces[1].Group = 4; }, true, false},
      {"pieces chosen by their order", [](TStripJob& j) { j.theConfig.PieceSelectionMode = gpsmByOrder; }, true, false},
      {"a strip below the offcut width", [](TStripJob& j) { j.theConfig.MinReusableWidth = 70000; }, true, false},
      // Edging on the left cut off by its own trim cut first: the rest of the sheet has an edge cut, no strip layout.
      {"a trim cut on the rest of the sheet",
       [](TStripJob& j) {
         j.theConfig.EdgingLeft = 1000;
         j.theConfig.EdgeCutMode = gemAlongLengthFirst;
       },
       true, false},
      {"edging on the left trimmed with the pieces", [](TStripJob& j) { j.theConfig.EdgingLeft = 1000; }, true, true},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    TStripJob j;
    c.theSet(j);
    TGuillotineSolution s;
    EXPECT_EQ(j.Build(s, c.theAlongRight, 60000), c.theFound) << s.MessageText;
    if (c.theFound) {
      EXPECT_EQ(LayoutFaultsText(TGuillotineLayoutCheck(j.theConfig, j.thePieces, j.theDefects).Faults(s)),
                "no faults");
    } else {
      EXPECT_EQ(s.Status, "planning");
      EXPECT_TRUE(s.Placements.empty());
    }
  }
  TStripJob j;
  TGuillotineSolution s;
  EXPECT_FALSE(j.Build(s, true, 60000, 0));
  EXPECT_FALSE(j.Build(s, true, 0));
}

TEST(GuillotineReuseStripTest, TheSizesAPassTries) {
  struct TCase {
    const char* theName;
    std::function<void(TGuillotineConfig&)> theSet;
    std::vector<std::int32_t> theSizes;
  };
  const TCase lCases[] = {
      {"minimum only", [](TGuillotineConfig& c) { c.ReusePreallocationSizeStrategy = grpsMinimumOnly; }, {20000}},
      // The preferred size lies within 100 of the minimum: the first one added stays.
      {"narrow",
       [](TGuillotineConfig& c) {
         c.ReusePreallocationSizeStrategy = grpsNarrow;
         c.PreferredReusableLength = 50000;
         c.PreferredReusableWidth = 20100;
       },
       {20000, 25000, 30000, 35000}},
      {"preferred unset", [](TGuillotineConfig& c) { c.ReusePreallocationSizeStrategy = grpsPreferredOnly; }, {}},
      {"wide",
       [](TGuillotineConfig& c) { c.ReusePreallocationSizeStrategy = grpsWide; },
       {50000, 30000, 40000, 70000, 69000}},
      {"no minimum length", [](TGuillotineConfig& c) { c.MinReusableLength = cGuillotineNoSize; }, {}},
      {"a zero minimum length", [](TGuillotineConfig& c) { c.MinReusableLength = 0; }, {}},
      {"disabled", [](TGuillotineConfig& c) { c.ReusePreallocationMode = grpmDisabled; }, {}},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    TStripJob j;
    c.theSet(j.theConfig);
    EXPECT_EQ(ReuseStripSizes(j.theConfig, nullptr), c.theSizes);
  }
  // Beside a finished layout the sizes that fill the room on its right and below it come last.
  TStripJob j;
  j.theConfig.ReusePreallocationSizeStrategy = grpsMinimumOnly;
  TGuillotineSolution lBest;
  lBest.Status = "ok";
  lBest.Placements.push_back({"1", 0, 0, 0, 0, 200000, 150000});
  EXPECT_EQ(ReuseStripSizes(j.theConfig, &lBest), (std::vector<std::int32_t>{20000, 79560, 56560}));
  j.theConfig.ReusePreallocationMode = grpmBottomOnly;
  EXPECT_EQ(ReuseStripSizes(j.theConfig, &lBest), (std::vector<std::int32_t>{20000, 56560}));
}

TGuillotineSolution Scored(double aNote, std::int32_t aPlaced, std::int64_t aUsed, std::int64_t aWaste,
                           const char* aMessage = "preallocated reuse strip candidate") {
  TGuillotineSolution s;
  s.Status = "ok";
  s.MessageText = aMessage;
  s.Note = s.Score = aNote;
  s.Metrics.PlacementCount = aPlaced;
  s.Metrics.UsedField = aUsed;
  s.Metrics.WastedField = aWaste;
  return s;
}

// A strip layout that places fewer pieces, or less piece area, than the best never replaces it, whatever its note.
TEST(GuillotineReuseStripTest, AStripLayoutMustPlaceAsMuchAsTheBest) {
  struct TCase {
    const char* theName;
    TGuillotineSolution theCandidate;
    bool theReplaces;
  };
  const TCase lCases[] = {
      {"higher note, as much placed", Scored(2.0, 10, 5000, 100), true},
      {"level note, less waste", Scored(1.0, 10, 5000, 90), true},
      {"level note, more waste", Scored(1.0, 10, 5000, 110), false},
      {"lower note", Scored(0.5, 12, 6000, 10), false},
      {"higher note, a piece fewer", Scored(9.0, 9, 5000, 10), false},
      {"higher note, less piece area", Scored(9.0, 10, 4999, 10), false},
  };
  TGuillotineConfig lConfig;
  lConfig.EnableFinalStripOrientationPack = false;
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    TReuseStripAcceptance lAcceptance;
    bool lHasBest = true;
    TGuillotineSolution lBest = Scored(1.0, 10, 5000, 100, "stripe guillotine candidate");
    EXPECT_EQ(lAcceptance.Consider(lConfig, {}, {}, nullptr, lHasBest, lBest, c.theCandidate), c.theReplaces);
    EXPECT_EQ(lBest.Note, c.theReplaces ? c.theCandidate.Note : 1.0);
  }
  // Without a best the first layout is taken as it is.
  TReuseStripAcceptance lAcceptance;
  bool lHasBest = false;
  TGuillotineSolution lBest;
  EXPECT_TRUE(lAcceptance.Consider(lConfig, {}, {}, nullptr, lHasBest, lBest, Scored(0.1, 1, 1, 1)));
  EXPECT_TRUE(lHasBest);
}

// The pass builds one layout per size, side, cut order and piece order: with one size, both sides, the five cut
// orders and the five piece orders of an open piece order, 50; none without offcut sizes; a stop ends it at once.
TEST(GuillotineReuseStripTest, ThePassTriesEverySideCutOrderAndPieceOrderOfASize) {
  struct TCase {
    const char* theName;
    std::function<void(TGuillotineConfig&)> theSet;
    std::int32_t theStopAfter;
    std::int32_t theBuilds;
  };
  const TCase lCases[] = {
      {"both sides", [](TGuillotineConfig&) {}, -1, 50},
      {"right only", [](TGuillotineConfig& c) { c.ReusePreallocationMode = grpmRightOnly; }, -1, 25},
      {"by area only: the running order", [](TGuillotineConfig& c) { c.PieceOrderStrategy = gposArea; }, -1, 10},
      {"no minimum length", [](TGuillotineConfig& c) { c.MinReusableLength = cGuillotineNoSize; }, -1, 0},
      {"a zero minimum length", [](TGuillotineConfig& c) { c.MinReusableLength = 0; }, -1, 0},
      {"switched off", [](TGuillotineConfig& c) { c.EnableReuseStripPreallocation = false; }, -1, 0},
      {"stopped after the first", [](TGuillotineConfig&) {}, 1, 1},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    TStripJob j;
    j.theConfig.ReusePreallocationSizeStrategy = grpsMinimumOnly;
    c.theSet(j.theConfig);
    std::int32_t lBuilds = 0, lOffered = 0;
    const TReuseStripPassHooks lHooks{[&] { return c.theStopAfter >= 0 && lBuilds >= c.theStopAfter; },
                                      [&](bool aResult) {
                                        ++lBuilds;
                                        return aResult;
                                      },
                                      [&](const TGuillotineSolution& s) {
                                        ++lOffered;
                                        EXPECT_EQ(s.MessageText, "preallocated reuse strip candidate");
                                      }};
    RunReuseStripPass(j.theConfig, j.thePieces, j.theDefects, nullptr, nullptr, lHooks);
    EXPECT_EQ(lBuilds, c.theBuilds);
    EXPECT_EQ(lOffered, c.theBuilds);
  }
}

}  // namespace
