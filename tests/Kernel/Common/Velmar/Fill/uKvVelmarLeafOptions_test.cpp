/*
 * Tests how a strip option gets into a free rectangle of a partly filled roll: whether the
 * rectangle still stands, whether the strip may go there, and what carving or placing does to the
 * layout. A TFreeRectRef carries a kind, an index and its own copy of the rectangle, so it goes
 * stale once the layout changes. The first three tests run case tables on hand-built layouts. The
 * last takes collected references through LeafOptionAdmissible, then ApplyLeafOption on a clone,
 * and has VelmarCandidateFaults check the outcome.
 */
#include "Velmar/Fill/uKvVelmarLeafOptions.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "Velmar/Fill/uKvVelmarFillSpace.h"
#include "Velmar/Finish/uKvVelmarJudge.h"
#include "Velmar/Search/uKvVelmarStripCommit.h"
#include "support/VelmarCandidateChecker.h"

namespace {

// Roll 10000 x 2000: a strip 6000 x 1200 at the top left, free waste right of it (W0) and below it (W1), with the
// cuts between them.
TKvVelmarCandidate TwoFreeRects() {
  TKvVelmarCandidate lC = VelmarRoll(10000, 2000, false);
  lC.Material.Reusable.Enabled = false;
  AddStrips(lC, {{0, 0, 6000, 1200}});
  // Strip and waste must tile the roll: 7.2, 4.8 and 8 million add up to the 20 million of 10000 x
  // 2000.
  lC.Waste = {{6000, 0, 4000, 1200}, {0, 1200, 10000, 800}};
  lC.Cuts = {{vcdHorizontal, 0, 1200, 10000, 1200}, {vcdVertical, 6000, 0, 6000, 1200}};
  return lC;
}

// Takes only the corner from aRect; the strip's size comes from the other two arguments. That lets
// a case pass {6100, 0, 0, 0} just to move a strip off the corner.
TStripOption OptionAt(const TVelmarRect& aRect, std::int64_t aLength, std::int64_t aWidth) {
  TStripOption lOption;
  lOption.Strip = VelmarStrip(aRect.X, aRect.Y, aLength, aWidth);
  return lOption;
}

}  // namespace

TEST(VelmarLeafOptions, FreeRectStillPresentAsCollected) {
  // W1 ends at 7000; beyond it a one-step remnant and a stair of two steps fill the band below the strip.
  TKvVelmarCandidate lC = TwoFreeRects();
  lC.Waste[1].RectLength = 7000;
  lC.ReusableWaste.push_back({soRightAligned, {{7000, 1200, 1000, 300}}});
  lC.ReusableWaste.push_back({soRightAligned, {{7000, 1500, 3000, 500}, {8000, 1200, 2000, 300}}});
  struct TCase {
    const char* Name;
    TFreeRectRef Ref;
    bool Want;
  };
  // For frComposite the index picks a remnant, and -1 ties the reference to no single one. The
  // step at 8000 may grow down to 2000 because the step under it covers 8000 to 10000. Starting at
  // 7000 fails, since between 1200 and 1500 that part belongs to the other remnant. The first
  // union crosses W0, W1 and both remnants; the second runs 1000 into the strip.
  const TCase lCases[] = {
      {"waste as it is", {frWaste, 0, {6000, 0, 4000, 1200}}, true},
      {"waste changed since", {frWaste, 0, {6000, 0, 4000, 1100}}, false},
      {"waste index outside", {frWaste, 5, {6000, 0, 4000, 1200}}, false},
      {"one-step remnant", {frReusable, 0, {7000, 1200, 1000, 300}}, true},
      {"remnant of two steps", {frReusable, 1, {7000, 1500, 3000, 500}}, false},
      {"stair step extended down", {frComposite, 1, {8000, 1200, 2000, 800}}, true},
      {"stair step not spanning", {frComposite, 1, {7000, 1200, 3000, 800}}, false},
      {"stair step as a one-step remnant", {frComposite, 0, {7000, 1200, 1000, 300}}, false},
      {"union of free pieces", {frComposite, -1, {6000, 0, 4000, 1500}}, true},
      {"union over a strip", {frComposite, -1, {5000, 0, 2000, 1200}}, false},
  };
  for (const TCase& lCase : lCases) EXPECT_EQ(FreeRectStillPresent(&lC, lCase.Ref), lCase.Want) << lCase.Name;
  EXPECT_FALSE(FreeRectStillPresent(nullptr, lCases[0].Ref));
}

TEST(VelmarLeafOptions, AdmissibilityOfAStripInAFreeRect) {
  // Both references repeat index and rectangle from TwoFreeRects. If the two drift apart, the
  // cases that want false still pass, but for the wrong reason.
  const TFreeRectRef lRight{frWaste, 0, {6000, 0, 4000, 1200}};
  const TFreeRectRef lBelow{frWaste, 1, {0, 1200, 10000, 800}};
  struct TCase {
    const char* Name;
    TFreeRectRef Ref;
    TStripOption Option;
    std::function<void(TKvVelmarCandidate&, TStripOption&)> Change;
    bool Want;
  };
  // A distance of 0 leaves its side unset. The returned function captures by value because it runs
  // after these arguments are gone.
  const auto lEdges = [](std::int64_t aLeft, std::int64_t aRight, std::int64_t aTop, std::int64_t aBottom) {
    return [=](TKvVelmarCandidate& aC, TStripOption&) {
      aC.Material.MinEdgeDistance = {aLeft, aRight, aTop, aBottom};
      aC.Material.MinEdgeDistanceSet = {aLeft > 0, aRight > 0, aTop > 0, aBottom > 0};
    };
  };
  const auto lNone = [](TKvVelmarCandidate&, TStripOption&) {};
  const auto lMinCut = [](TKvVelmarCandidate& aC, TStripOption&) { aC.Device.MinCutDistance = 300; };
  // The numbers sit right at the limits. An allowance of 51 on 3950 makes 4001, one over the
  // rectangle's 4000. A length of 3700 ends at 9700, only 300 from the roll's end where 500 is
  // asked; 3500 leaves exactly 500 and passes. A 200-wide strip breaks the cut distance of 300
  // below the cut at 1200, but not at the roll's top, where no other cut lies above it.
  const std::vector<TCase> lCases = {
      {"at the corner", lRight, OptionAt(lRight.Rect, 3000, 1000), lNone, true},
      {"not at the corner", lRight, OptionAt({6100, 0, 0, 0}, 3000, 1000), lNone, false},
      {"longer than the rectangle", lRight, OptionAt(lRight.Rect, 4001, 1000), lNone, false},
      {"splice allowance too long", lRight, OptionAt(lRight.Rect, 3950, 1000),
       [](TKvVelmarCandidate&, TStripOption& aO) { aO.Strip.RightSpliceAllowance = 51; }, false},
      {"rectangle gone", lRight, OptionAt(lRight.Rect, 3000, 1000),
       [](TKvVelmarCandidate& aC, TStripOption&) { aC.Waste[0].RectLength = 3000; }, false},
      {"meets other waste", lRight, OptionAt(lRight.Rect, 3000, 1000),
       [](TKvVelmarCandidate& aC, TStripOption&) {
         aC.Waste.push_back({8000, 500, 100, 100});
       },
       false},
      {"narrow strip mid-roll", lBelow, OptionAt(lBelow.Rect, 3000, 200), lMinCut, false},
      {"narrow strip with narrow belts", lBelow, OptionAt(lBelow.Rect, 3000, 200),
       [](TKvVelmarCandidate& aC, TStripOption& aO) {
         aC.Device.MinCutDistance = 300;
         aO.Strip.Blocks[0].ContainsNarrowPieces = true;
       },
       true},
      {"narrow strip at the roll top", lRight, OptionAt(lRight.Rect, 3000, 200), lMinCut, true},
      {"cut too near the top edge", lRight, OptionAt(lRight.Rect, 3000, 200), lEdges(0, 0, 300, 0), false},
      {"cut too near the end", lRight, OptionAt(lRight.Rect, 3700, 1000), lEdges(0, 500, 0, 0), false},
      {"cut far enough from the end", lRight, OptionAt(lRight.Rect, 3500, 1000), lEdges(0, 500, 0, 0), true},
      {"bottom sliver on the roll's edge", lBelow, OptionAt(lBelow.Rect, 3000, 600), lEdges(0, 0, 0, 300), true},
      {"narrow blank wider than allowed", lBelow, OptionAt(lBelow.Rect, 3000, 600),
       [](TKvVelmarCandidate& aC, TStripOption& aO) {
         // The blank's 600 is within the limit of 700 by itself; with the 200 left below it, it
         // comes to 800.
         aC.Material.MinEdgeDistance.Bottom = 300;
         aC.Material.MinEdgeDistanceSet.Bottom = true;
         aC.NarrowBlankMaxWidth = 700;
         aO.Strip.Blocks[0].Kind = bkNarrowBlank;
       },
       false},
  };
  // Change alters both layout and option, so each case starts from a new layout and a copy of its
  // option.
  for (const TCase& lCase : lCases) {
    TKvVelmarCandidate lC = TwoFreeRects();
    TStripOption lOption = lCase.Option;
    lCase.Change(lC, lOption);
    EXPECT_EQ(LeafOptionAdmissible(lC, lCase.Ref, lOption), lCase.Want) << lCase.Name;
  }
  // A certified rectangle skips the overlap test, never the edge tests.
  TKvVelmarCandidate lC = TwoFreeRects();
  lC.Waste.push_back({8000, 500, 100, 100});
  TFreeRectRef lCertified = lRight;
  lCertified.BoundaryCertified = true;
  // The same piece of waste made the uncertified reference fail in the table above.
  EXPECT_TRUE(LeafOptionAdmissible(lC, lCertified, OptionAt(lRight.Rect, 3000, 1000)));
  TStripOption lNearEnd = OptionAt(lRight.Rect, 3700, 1000);
  lEdges(0, 500, 0, 0)(lC, lNearEnd);
  EXPECT_FALSE(LeafOptionAdmissible(lC, lCertified, lNearEnd));
}

TEST(VelmarLeafOptions, CarvingLeavesTheOutsideParts) {
  struct TCase {
    const char* Name;
    TVelmarRect Carved;
    std::vector<TVelmarRect> Left;
  };
  // The parts above and below keep the full length of 5000; those left and right get only the
  // carved height. The comparison also fixes their order: above, below, left, right. Empty parts
  // are dropped, and touching at 5000 is no overlap.
  const std::vector<TCase> lCases = {
      {"middle",
       {2000, 500, 1000, 500},
       {{0, 0, 5000, 500}, {0, 1000, 5000, 1000}, {0, 500, 2000, 500}, {3000, 500, 2000, 500}}},
      {"corner", {0, 0, 1000, 500}, {{0, 500, 5000, 1500}, {1000, 0, 4000, 500}}},
      {"whole", {0, 0, 5000, 2000}, {}},
      {"beside", {5000, 0, 1000, 500}, {{0, 0, 5000, 2000}}},
  };
  for (const TCase& lCase : lCases) {
    TKvVelmarCandidate lC = VelmarRoll(10000, 2000, false);
    lC.Material.Reusable.Enabled = false;
    lC.Waste = {{0, 0, 5000, 2000}};
    CarveFreeRect(lC, lCase.Carved);
    EXPECT_EQ(lC.Waste, lCase.Left) << lCase.Name;
  }
  // A remnant step carved away goes, and a remnant without steps with it.
  TKvVelmarCandidate lC = VelmarRoll(10000, 2000, false);
  lC.ReusableWaste.push_back({soRightAligned, {{6000, 1000, 4000, 1000}, {8000, 0, 2000, 1000}}});
  CarveFreeRect(lC, {8000, 0, 2000, 1000});
  ASSERT_EQ(lC.ReusableWaste.size(), 1U);
  EXPECT_EQ(lC.ReusableWaste[0].Steps, (std::vector<TVelmarRect>{{6000, 1000, 4000, 1000}}));
  CarveFreeRect(lC, {6000, 1000, 4000, 1000});
  EXPECT_TRUE(lC.ReusableWaste.empty());
}

namespace {

// A finished layout of belt A (6000 x 1200) at the top left, and belt B (3000 x 500) still to place.
struct TLeafRun : TVelmarStripSearchFixture {
  // A, B and C keep the addresses of the fixture's belts, so references from earlier Belt calls
  // must stay valid. C stays pending along with B.
  TLeafRun() {
    A = &Belt(6000, 1200);
    B = &Belt(3000, 500);
    C = &Belt(3000, 1200);
    Start();
    TVelmarStripSearchResult lResult;
    const TVelmarStripSearchSetup lSetup = Setup();
    TVelmarStripStack lStack(*Optimizer, lSetup, lResult);
    lStack.Push(BeltStrip(*A, 1, 0));
    lStack.Commit(true, false);
    // The incumbent is moved out because lResult ends with the constructor. A fatal assertion
    // cannot stand in a constructor, so the test checks Base for null itself.
    Base = std::move(lResult.Incumbent);
  }
  const TKvVelmarPiece* A = nullptr;
  const TKvVelmarPiece* B = nullptr;
  const TKvVelmarPiece* C = nullptr;
  std::unique_ptr<TKvVelmarCandidate> Base;
};

}  // namespace

// B goes into each free rectangle the collection gives, by the derivation and (where the rectangle's sides are
// cuts) directly; every result is a whole layout.
TEST(VelmarLeafOptions, ApplyPlacesTheStripAndKeepsTheLayoutWhole) {
  TLeafRun lRun;
  ASSERT_NE(lRun.Base, nullptr);
  ASSERT_EQ(VelmarCandidateFaults(*lRun.Base), "");
  const TVelmarFillSpace lSpace(*lRun.Optimizer, lRun.Rules);
  const std::vector<TPendingPiece> lPending = lSpace.BuildRemainingPending(*lRun.Base);
  ASSERT_EQ(lPending.size(), 2U);
  const std::vector<TFreeRectRef> lRects = lSpace.CollectFreeRects(*lRun.Base, lPending, false);
  ASSERT_FALSE(lRects.empty());
  int lDirect = 0;
  for (const TFreeRectRef& lRect : lRects) {
    for (const bool lCertified : {false, true}) {
      // The direct way is tried only where the collection certified the sides; setting the flag
      // elsewhere would claim cuts that are not there.
      if (lCertified && !lRect.BoundaryCertified) continue;
      TFreeRectRef lRef = lRect;
      lRef.BoundaryCertified = lCertified;
      lDirect += lCertified ? 1 : 0;
      TStripOption lOption;
      lOption.Strip = BeltStrip(*lRun.B, 1, lRef.Rect.Y);
      lOption.Strip.X = lRef.Rect.X;
      lOption.RemoveIdx = {0};
      ASSERT_TRUE(LeafOptionAdmissible(*lRun.Base, lRef, lOption));
      // Applying changes the layout, so each pass gets its own clone and Base keeps holding A
      // alone.
      std::unique_ptr<TVelmarOptimizerCandidate> lChild = CloneCandidate(*lRun.Base, lRun.Judge);
      ASSERT_TRUE(ApplyLeafOption(*lChild, lRef, lOption, *lRun.Optimizer));
      EXPECT_EQ(lChild->PlacedCount(), 2);
      EXPECT_EQ(VelmarCandidateFaults(*lChild), "") << lCertified;
      // The placement used the rectangle: the same option does not stand there again.
      EXPECT_FALSE(LeafOptionAdmissible(*lChild, lRef, lOption));
    }
  }
  // Without a certified rectangle the loop would pass and never try the direct way.
  EXPECT_GT(lDirect, 0);
  // C is as wide as A and shares its splice: joined to A's strip it stands and merges into one series strip; B, of
  // another width, cannot join.
  const auto lRightIt = std::find_if(lRects.begin(), lRects.end(),
                                     [](const TFreeRectRef& aRef) { return aRef.Rect.X == 6000 && aRef.Rect.Y == 0; });
  ASSERT_NE(lRightIt, lRects.end());
  const TFreeRectRef& lRight = *lRightIt;
  TStripOption lJoin;
  lJoin.Strip = BeltStrip(*lRun.C, 1, 0);
  lJoin.Strip.X = 6000;
  // Index of A's strip in Base; it ends at 6000, just where C begins.
  lJoin.ExtendLeftIdx = 0;
  EXPECT_TRUE(LeafOptionAdmissible(*lRun.Base, lRight, lJoin));
  std::unique_ptr<TVelmarOptimizerCandidate> lJoined = CloneCandidate(*lRun.Base, lRun.Judge);
  ASSERT_TRUE(ApplyLeafOption(*lJoined, lRight, lJoin, *lRun.Optimizer));
  ASSERT_EQ(lJoined->Strips.size(), 1U);
  EXPECT_EQ(lJoined->Strips[0].Kind, skSeries);
  // 6000 of A plus 3000 of C: one strip, though two belts count as placed.
  EXPECT_EQ(lJoined->Strips[0].StripLength, 9000);
  EXPECT_EQ(lJoined->PlacedCount(), 2);
  EXPECT_EQ(VelmarCandidateFaults(*lJoined), "");
  // The copy keeps the join to A, but B is 500 wide against 1200. Unjoined, B was admitted at this
  // corner in the loop above, so the join alone causes the refusal.
  TStripOption lNoJoin = lJoin;
  lNoJoin.Strip = BeltStrip(*lRun.B, 1, 0);
  lNoJoin.Strip.X = 6000;
  EXPECT_FALSE(LeafOptionAdmissible(*lRun.Base, lRight, lNoJoin));
  std::unique_ptr<TVelmarOptimizerCandidate> lChild = CloneCandidate(*lRun.Base, lRun.Judge);
  // ApplyLeafOption refuses the bad join by itself, even when the caller has not asked
  // LeafOptionAdmissible first.
  EXPECT_FALSE(ApplyLeafOption(*lChild, lRight, lNoJoin, *lRun.Optimizer));
}
