// The self-check of a finished candidate: one broken layout per check, each with the exact text it reports.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Kernel/Common/Ostra/OstraTestFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"

namespace {

using namespace ostra_test;

// Holds the world, one piece and a plain configuration, and builds the two starting layouts. A
// test takes a layout that is consistent, breaks one thing in it after it is finished, and
// compares the whole text the validation returns, where an empty string means no finding.
class OstraValidationTest : public testing::Test {
 public:
  // The plain case finished: piece (0,0 60000x30000), waste under it and right of it, cuts V(60000) and H(30000).
  std::unique_ptr<TKvOstraCandidate> Finished(const TKvConfiguration& aConfig) {
    // The candidate keeps the address of the configuration and reads it again later, so aConfig
    // must outlive it and a change to aConfig shows in the next validation.
    auto c = std::make_unique<TKvOstraCandidate>(theWorld.thePieces, &aConfig);
    // EXPECT is used because the ASSERT macros return void and cannot stand in a function with a
    // result.
    EXPECT_TRUE(c->AddPiece(thePiece, 0, 0, false, cdVertical, false, 0));
    EXPECT_TRUE(c->CloseSegment());
    EXPECT_TRUE(c->CloseSegment());
    return c;
  }
  // A sheet of two plain wastes side by side, without a cut between them unless one is added.
  std::unique_ptr<TKvOstraCandidate> TwoWastes(const TKvConfiguration& aConfig) {
    auto c = std::make_unique<TKvOstraCandidate>(theWorld.thePieces, &aConfig);
    // The fourth argument is the width and the fifth the length. The two wastes fill the 100000 x
    // 50000 sheet exactly and leave no room for a kerf at x=50000.
    c->RecordWaste(0, 0, true, 50000, 50000);
    c->RecordWaste(50000, 0, true, 50000, 50000);
    return c;
  }

  // Members are initialized in the order they are declared, so theWorld has to stand before
  // thePiece, which is added to it.
  TOstraWorld theWorld;
  TKvOstraPiece* thePiece = theWorld.Add(1);
  TKvConfiguration theConfig = PlainConfiguration();
};

TEST_F(OstraValidationTest, EachCheckReportsItsFirstFinding) {
  struct TCase {
    const char* Name;
    std::function<std::string()> Run;
    std::string Expected;
  };
  TKvConfiguration lKerfless = theConfig;
  // A cut without kerf has no area. At 400 a cut at x=50000 would cover 50000 to 50400 and overlap
  // the second waste before the later checks matter.
  lKerfless.Kerf = 0;
  TKvConfiguration lLimits = theConfig;
  // The lambdas hold the configurations above by reference and run only in the loop below, so each
  // case that uses lLimits has to reset it first.
  const TCase lCases[] = {
      {"cut out of the sheet",
       [&] {
         auto c = Finished(theConfig);
         // The kerf of 400 makes this cut reach from y=-400 to 0. It is rectangle 5 because the
         // piece, two wastes and two cuts take 0 to 4.
         c->AddCut(0, -400, 100, cdHorizontal);
         return c->ValidateFinishedCandidate();
       },
       "Rectangle 5 out of bounds: (0,-400)-(100,0) sheet=(100000,50000)"},
      {"cut through the piece",
       [&] {
         auto c = Finished(theConfig);
         c->AddCut(30000, 0, 1000, cdVertical);
         return c->ValidateFinishedCandidate();
       },
       "Overlap between rect 0 (0,0)-(60000,30000) and rect 5 (30000,0)-(30400,1000)"},
      {"totals that disagree without a hole",
       [&] {
         static TKvConfiguration lField = theConfig;
         lField = theConfig;
         auto c = Finished(theConfig);
         // The computed waste is the sheet field less the used field: 5000000001 - 1800000000 =
         // 3200000001. The tracked total still comes from the old field, and no rectangle moved,
         // so no gap is found.
         lField.SheetField += 1;
         c->SetConfiguration(&lField);
         return c->ValidateFinishedCandidate();
       },
       "Coverage mismatch: tracked=3200000000 computed=3200000001"},
      {"a shift over the total limit, which no plan needs",
       [&] {
         lLimits = theConfig;
         auto c = Finished(theConfig);
         lLimits.CutShiftTotalLimit = 0;
         c->SetConfiguration(&lLimits);
         // The shift is set after the segments are closed, since the gate run on closing would
         // drop it. GetCuts()[0] is the vertical cut, which the shift text counts from one as cut
         // 1.
         c->SetCutNeedShift(c->GetCuts()[0], true);
         return c->ValidateFinishedCandidate();
       },
       "Total shifts 1 > limit 0; Unnecessary shift at cut 1 (60000,0 dir=1 len=50000): clearing NeedShift leaves "
       "the segment-local layout clean"},
      {"a horizontal shift over its limit",
       [&] {
         // This reset also removes the total limit of 0 from the case before, which would
         // otherwise add its own finding.
         lLimits = theConfig;
         auto c = Finished(theConfig);
         lLimits.CutShiftHorzLimit = 0;
         c->SetConfiguration(&lLimits);
         c->SetCutNeedShift(c->GetCuts()[1], true);
         return c->ValidateFinishedCandidate();
       },
       "Horizontal shifts 1 > limit 0; Unnecessary shift at cut 2 (0,30000 dir=0 len=60000): clearing NeedShift "
       "leaves the segment-local layout clean"},
      {"waste narrower than the minimum cut width",
       [&] {
         static TKvConfiguration lWide = theConfig;
         lWide = theConfig;
         auto c = Finished(theConfig);
         // The waste under the piece is 50000 - 30400 = 19600 wide, just below this minimum, while
         // the right one at 39600 still passes.
         lWide.MinCutWidth = 20000;
         c->SetConfiguration(&lWide);
         return c->ValidateFinishedCandidate();
       },
       "Waste 0 (0,30400 60000x19600): width 19600 < MinCutWidth 20000"},
      {"piece on a defect",
       [&] {
         static TKvConfiguration lDefects = theConfig;
         lDefects = theConfig;
         auto c = Finished(theConfig);
         lDefects.HasDefects = true;
         lDefects.Defects = {{59000, 100, 59100, 200}};
         c->SetConfiguration(&lDefects);
         return c->ValidateFinishedCandidate();
       },
       "Piece 0 (0,0 60000x30000) overlaps with a defect"},
      {"tracked shift count behind the cuts",
       [&] {
         auto c = Finished(theConfig);
         c->SetCutNeedShift(c->GetCuts()[0], true);
         // The order matters: the sync takes the set flag into the tracked count, and clearing the
         // flag afterwards leaves that count at 1 while a recount finds 0.
         c->SyncShiftTrackingWithCuts(false);
         c->SetCutNeedShift(c->GetCuts()[0], false);
         return c->ValidateFinishedCandidate();
       },
       "TotalShiftCount mismatch: tracked=1 recounted=0"},
      {"piece in an edging strip",
       [&] {
         static TKvConfiguration lEdging = theConfig;
         lEdging = theConfig;
         auto c = Finished(theConfig);
         lEdging.EdgingTop = 100;
         c->SetConfiguration(&lEdging);
         return c->ValidateFinishedCandidate();
       },
       "Piece 0 (0,0 60000x30000) intersects top edging strip (width 100)"},
      {"remnant below the minimum remnant size",
       [&] {
         static TKvConfiguration lReuse = theConfig;
         lReuse = theConfig;
         lReuse.ReuseWaste = true;
         lReuse.MinRecycleLongerDim = 40000;
         lReuse.MinRecycleShorterDim = 25000;
         auto c = Finished(lReuse);
         // Only the right waste qualifies, with 50000 >= 40000 and 39600 >= 25000; the lower one
         // has a shorter side of 19600. Raising the longer minimum afterwards makes the kept
         // remnant too small.
         EXPECT_EQ(c->GetRecyclableWaste().size(), 1u);
         lReuse.MinRecycleLongerDim = 60000;
         return c->ValidateFinishedCandidate();
       },
       "Recyclable waste 0 (60400,0 39600x50000): longer dim 50000 < MinRecycleLongerDim 60000"},
      {"side without a cut", [&] { return TwoWastes(theConfig)->ValidateFinishedCandidate(); },
       "Waste 0 (0,0 50000x50000): right side at x=50000 not bounded by cut"},
      {"cut that touches nothing",
       [&] {
         auto c = std::make_unique<TKvOstraCandidate>(theWorld.thePieces, &lKerfless);
         // This one waste covers the whole sheet, so the coverage agrees and the cut at x=50000
         // runs through its inside, along none of its sides.
         c->RecordWaste(0, 0, true, 50000, 100000);
         c->AddCut(50000, 10000, 100, cdVertical);
         return c->ValidateFinishedCandidate();
       },
       "Cut 0 at (50000,10000) length=100 direction=1 has no adjacent piece/waste"},
      {"collinear cuts",
       [&] {
         auto c = TwoWastes(lKerfless);
         c->AddCut(50000, 0, 50000, cdVertical);
         // The second cut spans y=20000 to 30000, wholly within the first one's 0 to 50000.
         c->AddCut(50000, 20000, 10000, cdVertical);
         return c->ValidateFinishedCandidate();
       },
       "Collinear cuts 0 and 1 overlap at Pos=50000 (AllowEdgeCuts=False)"},
  };
  for (const TCase& c : lCases) EXPECT_EQ(c.Run(), c.Expected) << c.Name;
  // The same two wastes with the cut between them pass, and with edge cuts allowed collinear cuts do too.
  auto lCut = TwoWastes(lKerfless);
  lCut->AddCut(50000, 0, 50000, cdVertical);
  EXPECT_EQ(lCut->ValidateFinishedCandidate(), "");
  TKvConfiguration lEdgeCuts = lKerfless;
  lEdgeCuts.AllowEdgeCuts = true;
  auto lTwice = TwoWastes(lEdgeCuts);
  lTwice->AddCut(50000, 0, 50000, cdVertical);
  lTwice->AddCut(50000, 20000, 10000, cdVertical);
  EXPECT_EQ(lTwice->ValidateFinishedCandidate(), "");
}

TEST_F(OstraValidationTest, ShiftsOverTheLimitsFailTheCommitGate) {
  // Without cut excess a shift is never needed: the gate drops it before the limits count.
  auto c = std::make_unique<TKvOstraCandidate>(theWorld.thePieces, &theConfig);
  ASSERT_TRUE(c->AddPiece(thePiece, 0, 0, false, cdVertical, false, 0));
  c->SetCutNeedShift(c->GetCuts()[0], true);
  ASSERT_TRUE(c->NormalizeLayoutAfterAction(true, 0));
  EXPECT_EQ(c->GetTotalShiftCount(), 0);
  EXPECT_FALSE(c->GetCuts()[0]->GetNeedShift());
  // Both segments are still open, so no waste is charged yet: 1.1 for the cuts and 0.044 for their
  // kerf, with nothing added for the dropped shift.
  EXPECT_NEAR(c->GetCost(), 1.1 + 0.044 + 0.0, 1e-9);
  // A limit below zero cannot be met even by no shift: the layout fails, and the same layout under the same
  // configuration fails again from the thread's cache.
  TKvConfiguration lNegative = theConfig;
  lNegative.CutShiftVertLimit = -1;
  c->SetConfiguration(&lNegative);
  // The counter belongs to the thread and may already have been raised by earlier tests, so only
  // its growth is compared.
  const std::int64_t lHits = CandidateThreadState().OverlimitCacheHits;
  EXPECT_FALSE(c->NormalizeLayoutAfterAction(true, 0));
  EXPECT_EQ(CandidateThreadState().OverlimitCacheHits, lHits);
  EXPECT_FALSE(c->NormalizeLayoutAfterAction(true, 0));
  // Without a shift in the layout, repeating the failure does not count as a cache hit.
  EXPECT_EQ(CandidateThreadState().OverlimitCacheHits, lHits);
  c->SetCutNeedShift(c->GetCuts()[0], true);
  EXPECT_FALSE(c->NormalizeLayoutAfterAction(true, 0));
  EXPECT_FALSE(c->NormalizeLayoutAfterAction(true, 0));
  // With a shift set, the first failure finds no match and the second matches it, so the two calls
  // add one hit.
  EXPECT_EQ(CandidateThreadState().OverlimitCacheHits, lHits + 1);
  // Drops the remembered failure so that later tests on this thread start with an empty cache.
  ClearCandidateThreadScratch();
}

}  // namespace
