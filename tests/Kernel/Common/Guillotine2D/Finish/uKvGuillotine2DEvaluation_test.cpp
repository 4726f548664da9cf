// Evaluation of planned guillotine layouts: the signature that spares a rebuild, the ranking of two solutions,
// the merge of neighbouring waste and the improvement passes.
#include "Guillotine2D/Finish/uKvGuillotine2DEvaluation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "support/GuillotineLayout.h"

namespace {

using namespace g2d;

// Keeps a configuration, its pieces and a solution in step, so a test can lay out pieces by hand
// and run only the evaluation on them.
struct TLayout {
  TLayout(std::int32_t aLength, std::int32_t aWidth, std::int32_t aKerf) {
    c.SheetLength = aLength;
    c.SheetWidth = aWidth;
    c.Kerf = aKerf;
  }
  // Adds a piece of quantity 1 together with its one placement, both under the next number as id,
  // starting at "1". It checks neither the sheet bounds nor overlaps, which lets a test build an
  // impossible layout. Returning the object allows chained calls.
  TLayout& Place(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth) {
    const std::string lId = std::to_string(p.size() + 1);
    p.push_back({lId, aLength, aWidth, 1, 0, true, cAllGuillotineStructures, 0, 0});
    TGuillotinePlacement q;
    q.PieceId = lId;
    q.X = aX;
    q.Y = aY;
    q.Length = aLength;
    q.Width = aWidth;
    s.Placements.push_back(q);
    return *this;
  }
  // Evaluates without defects and with no scorer of its own. The solution is changed in place, so
  // a second call starts from the cuts and the signature left by the first.
  bool Evaluate() { return EvaluateSolution(c, p, {}, false, false, &s, nullptr); }
  std::string Faults() const { return LayoutFaultsText(TGuillotineLayoutCheck(c, p, {}).Faults(s)); }

  TGuillotineConfig c;
  std::vector<TGuillotinePiece> p;
  TGuillotineSolution s;
};

TEST(GuillotineEvaluationTest, AnUnchangedLayoutKeepsItsCutsAndAChangedOneIsRebuilt) {
  TLayout l(1000, 600, 4);
  // The second piece starts at 404, the first one's length of 400 plus the kerf of 4.
  l.Place(0, 0, 400, 300).Place(404, 0, 400, 300);
  ASSERT_TRUE(l.Evaluate());
  EXPECT_EQ(l.s.Status, "ok");
  EXPECT_NE(l.s.CutsBuiltSignature, 0u);
  EXPECT_EQ(l.Faults(), "no faults");
  // A marker cut survives a second evaluation: nothing was rebuilt.
  const auto lMarked = [&] {
    // Depth 9 serves as the mark, as two pieces side by side need far fewer levels of cuts.
    return std::any_of(l.s.Cuts.begin(), l.s.Cuts.end(), [](const TGuillotineCut& c) { return c.Depth == 9; });
  };
  const auto lMark = [&] { l.s.Cuts.push_back({gcoVertical, 1, 1, 1, 2, 9, false}); };
  lMark();
  ASSERT_TRUE(l.Evaluate());
  EXPECT_TRUE(lMarked());
  // Another depth limit, a moved placement, and a layout without any cuts are built anew.
  l.c.MaxCutDepth = 5;
  ASSERT_TRUE(l.Evaluate());
  EXPECT_FALSE(lMarked());
  lMark();
  // Moves the second piece from 404 to 500, still clear of the first, so the rebuild succeeds.
  l.s.Placements[1].X = 500;
  ASSERT_TRUE(l.Evaluate());
  EXPECT_FALSE(lMarked());
  // Taken after the rebuild has dropped the marker, so it counts real cuts only.
  const std::size_t lCuts = l.s.Cuts.size();
  // Placements and limits stay the same here, so the signature alone would call the layout
  // unchanged; the missing cuts must force the rebuild.
  l.s.Cuts.clear();
  l.s.Waste.clear();
  l.s.ReusableWaste.clear();
  ASSERT_TRUE(l.Evaluate());
  EXPECT_EQ(l.s.Cuts.size(), lCuts);
  EXPECT_EQ(l.Faults(), "no faults");
}

TEST(GuillotineEvaluationTest, AFailedBuildReachesOnlyAPlanningSolution) {
  // Overlapping placements cannot be cut.
  TLayout l(1000, 600, 0);
  // The first piece reaches to 400 and the second starts at 300, so they share a strip 100 long.
  l.Place(0, 0, 400, 300).Place(300, 0, 400, 300);
  EXPECT_FALSE(l.Evaluate());
  EXPECT_TRUE(l.s.ConstructionFailed);
  EXPECT_FALSE(l.s.MessageText.empty());
  // The counterpart: this solution was evaluated successfully before it is spoiled, and the later
  // failure is reported by the return value alone, leaving its message and flag as they were.
  TLayout lOk(1000, 600, 0);
  lOk.Place(0, 0, 400, 300);
  ASSERT_TRUE(lOk.Evaluate());
  lOk.s.Placements.push_back(l.s.Placements[1]);
  // lOk knows only piece "1", so the borrowed placement takes that id; its size is the same 400 x
  // 300.
  lOk.s.Placements.back().PieceId = "1";
  lOk.s.MessageText = "kept";
  EXPECT_FALSE(lOk.Evaluate());
  EXPECT_EQ(lOk.s.MessageText, "kept");
  EXPECT_FALSE(lOk.s.ConstructionFailed);
}

TEST(GuillotineEvaluationTest, NotesWithinATenThousandthAreRankedByWaste) {
  TGuillotineSolution a, b;
  // The notes differ by 0.00005, which counts as a tie, so the smaller waste of b wins. At 1.0002
  // the gap is 0.0002 and the higher note wins despite more waste.
  a.Note = 1.00005;
  b.Note = 1.0;
  a.Metrics.WastedField = 10;
  b.Metrics.WastedField = 5;
  EXPECT_FALSE(IsBetterSolution(a, b));
  EXPECT_TRUE(IsBetterSolution(b, a));
  a.Note = 1.0002;
  EXPECT_TRUE(IsBetterSolution(a, b));
}

TEST(GuillotineEvaluationTest, WasteMergesOnlyAcrossNoCutAndNeverIntoPureWaste) {
  TGuillotineConfig c;
  c.SheetLength = 1000;
  c.SheetWidth = 1000;
  // Waste counts as reusable from 300 x 300 on.
  c.MinReusableLength = 300;
  c.MinReusableWidth = 300;
  struct TCase {
    const char* theName;
    TGuillotineWaste theA, theB;
    bool theAReusable, theBReusable;
    std::vector<TGuillotineCut> theCuts;
    // The counts expected after the merge. Two 100 x 50 strips become one of 200 x 50, unless the
    // cut at height 20 runs through both; two reusable 400 x 400 squares become one of 400 x 800.
    std::size_t theWaste, theReusable;
  };
  const TCase lCases[] = {
      {"two pure pieces side by side", {0, 0, 100, 50}, {100, 0, 100, 50}, false, false, {}, 1, 0},
      {"across a cut", {0, 0, 100, 50}, {100, 0, 100, 50}, false, false, {{gcoHorizontal, 0, 20, 300, 20}}, 2, 0},
      {"reusable with a sliver stays apart", {0, 0, 400, 400}, {400, 0, 10, 50}, true, false, {}, 1, 1},
      {"two reusable halves", {0, 0, 400, 400}, {0, 400, 400, 400}, true, true, {}, 0, 1},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    TGuillotineSolution s;
    (lCase.theAReusable ? s.ReusableWaste : s.Waste).push_back(lCase.theA);
    (lCase.theBReusable ? s.ReusableWaste : s.Waste).push_back(lCase.theB);
    s.Cuts = lCase.theCuts;
    MergeAdjacentWaste(c, {}, s);
    EXPECT_EQ(s.Waste.size(), lCase.theWaste);
    EXPECT_EQ(s.ReusableWaste.size(), lCase.theReusable);
  }
}

TEST(GuillotineEvaluationTest, ImprovementPassesKeepOnlyBetterLayouts) {
  // Four pieces in a column down the left: the repacks and the slide may change them, never for the worse.
  TLayout l(2000, 1000, 4);
  // Each piece starts one kerf of 4 after the one before: 200 + 4 = 204, 404 + 4 = 408, 558 + 4 =
  // 562.
  l.Place(0, 0, 300, 200).Place(0, 204, 300, 200).Place(0, 408, 250, 150).Place(0, 562, 250, 150);
  l.c.MinReusableLength = 500;
  l.c.MinReusableWidth = 400;
  ASSERT_TRUE(l.Evaluate());
  // The passes run in sequence on the same solution, each starting from what the previous one
  // left.
  for (int lPass = 0; lPass < 4; ++lPass) {
    SCOPED_TRACE(lPass);
    TGuillotineSolution lBefore = l.s;
    switch (lPass) {
      case 0: TryStripOrientationPack(l.c, l.p, {}, l.s, nullptr); break;
      case 1: TryRowRepackForLayoutQuality(l.c, l.p, {}, l.s, nullptr); break;
      case 2: TrySlidePlacementsToFarEdges(l.c, l.p, {}, l.s, nullptr); break;
      default: MergeWastePostProcess(l.c, l.p, {}, l.s, nullptr); break;
    }
    EXPECT_EQ(l.s.Status, "ok");
    // A pass may lower the note by up to 0.05, measured against the layout it was given and not
    // against the first one.
    EXPECT_GE(l.s.Note, lBefore.Note - 0.05);
    EXPECT_EQ(l.s.Placements.size(), 4u);
    EXPECT_EQ(l.Faults(), "no faults");
  }
}

}  // namespace
