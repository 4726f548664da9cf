// A root with a tall top-priority anchor, two top-priority pieces on the shelf below it and tall columns beside it.
#include "Ostra/Search/uKvOstraTallSeeds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kernel/Common/Ostra/OstraSearchFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace {

using namespace ostra_test;

std::string Describe(const TKvOstraCandidate& c) {
  std::string s;
  for (const auto& p : c.GetPieces())
    s += std::to_string(p.GetPosX()) + "," + std::to_string(p.GetPosY()) + " " + std::to_string(p.GetLength()) + "x" +
         std::to_string(p.GetWidth()) + ";";
  if (const TKvSegment* g = c.GetSegment())
    s += " open " + std::to_string(g->GetPosX()) + "," + std::to_string(g->GetPosY()) + " " +
         std::to_string(g->GetLength()) + "x" + std::to_string(g->GetWidth());
  s += " shifts " + std::to_string(c.GetTotalShiftCount()) + " v " + std::to_string(c.GetVertShiftCount());
  return s;
}

void UseLargeSheet(TSearchWorld& w) {
  w.theConfig.SheetLength = 280000;
  w.theConfig.SheetWidth = 207000;
  w.theConfig.SheetField = std::int64_t{280000} * 207000;
  w.theConfig.CutExcess = 1000;
}

// The anchor at the origin with the region right of it open (the area under it closed).
std::unique_ptr<TKvOstraCandidate> AnchorSeed(TSearchWorld& w) {
  auto r = w.Root();
  EXPECT_TRUE(r->AddPiece(&w.Piece(0), 0, 0, false, cdVertical, false, 0));
  w.theOptimizer.RecordPlacedPiece(*r, 0);
  EXPECT_TRUE(r->CloseSegment());
  return r;
}

TEST(OstraTallSeedsTest, RemainingShifts) {
  EXPECT_EQ(ostra::RemainingShifts(2, 0), 2);
  EXPECT_EQ(ostra::RemainingShifts(2, 3), 0);
  EXPECT_EQ(ostra::RemainingShifts(1073741822, 5), 1073741817);
  EXPECT_EQ(ostra::RemainingShifts(1073741823, 5), 1073741823);
  EXPECT_EQ(ostra::RemainingShifts(2147483647, 5), 1073741823);
}

struct TAnchorCase {
  const char* Name;
  std::int32_t Length, Width, Priority;
  TCutDirection Direction;
  bool Anchor;
};

// On the 2800 x 2070 mm sheet: at most 560 mm long, the shelf below it at most 724.5 mm high and the anchor at
// least 80 % of the sheet's height with it.
TEST(OstraTallSeedsTest, TallAnchorRoots) {
  const std::vector<TAnchorCase> lCases = {
      {"anchor", 40000, 170000, 3000, cdHorizontal, true},
      {"a fifth of the sheet long", 56000, 170000, 3000, cdHorizontal, true},
      {"longer than a fifth", 56001, 170000, 3000, cdHorizontal, false},
      {"below the top priority", 40000, 170000, 2499, cdHorizontal, false},
      {"under 80 % of the height with the shelf", 40000, 160000, 3000, cdHorizontal, false},
      {"shelf higher than 35 %", 40000, 130000, 3000, cdHorizontal, false},
      {"open segment not under it", 40000, 170000, 3000, cdVertical, false},
  };
  for (const TAnchorCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    TSearchWorld w;
    UseLargeSheet(w);
    w.Add(1, {t.Length, t.Width, false, t.Priority});
    w.Add(2, {10000, 10000, false, 0});
    w.Configure();
    auto r = w.Root();
    ASSERT_TRUE(r->AddPiece(&w.Piece(0), 0, 0, false, t.Direction, false, 0));
    w.theOptimizer.RecordPlacedPiece(*r, 0);
    EXPECT_EQ(w.theOptimizer.IsTallAnchorRoot(*r), t.Anchor) << Describe(*r);
  }
}

struct TColumnCase {
  const char* Name;
  std::int32_t ShiftLimit;
  std::int32_t FillerSize;  // a piece that fits under a lower column stops the columns there
  std::vector<std::int32_t> ColumnX;
  std::int32_t VertShifts;
};

// Three columns of 2000 mm and three of 1800 mm right of a 2000 mm anchor in a 2070 mm high region: the first
// column steps down from the region's height, the fourth from the third. A step without a shift left has an
// excess strip (1.2 mm) and a kerf before it; with one shift the larger step is shifted.
TEST(OstraTallSeedsTest, TallColumnsStepDown) {
  const std::vector<TColumnCase> lCases = {
      {"no shifts", 0, 40000, {41000, 71440, 101880, 132880, 163320, 193760}, 0},
      {"one shift", 1, 40000, {41000, 71440, 101880, 132320, 162760, 193200}, 1},
      {"two shifts", 2, 40000, {40440, 70880, 101320, 131760, 162200, 192640}, 1},
      {"no limit", 2147483647, 40000, {40440, 70880, 101320, 131760, 162200, 192640}, 1},
      {"a piece fits under the lower column", 0, 10000, {41000, 71440, 101880}, 0},
  };
  for (const TColumnCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    TSearchWorld w;
    UseLargeSheet(w);
    w.theConfig.CutShiftVertLimit = w.theConfig.CutShiftTotalLimit = t.ShiftLimit;
    w.Add(1, {40000, 200000, false, 3000, 10});
    for (std::int32_t i = 0; i < 3; ++i) w.Add(3, {30000, 200000, false, 3000, 5});
    for (std::int32_t i = 0; i < 3; ++i) w.Add(4, {30000, 180000, false, 3000, 5});
    w.Add(5, {t.FillerSize, t.FillerSize, false, 0});
    w.Configure();
    auto s = AnchorSeed(w);
    std::int32_t lDropped = 0;
    w.theOptimizer.ExtendSeedWithTallColumns(s, lDropped);
    SCOPED_TRACE(Describe(*s));
    ASSERT_EQ(s->Count(), 1 + static_cast<std::int32_t>(t.ColumnX.size()));
    for (std::size_t i = 0; i < t.ColumnX.size(); ++i) {
      EXPECT_EQ(s->GetPiece(static_cast<std::int32_t>(i) + 1).GetPosX(), t.ColumnX[i]);
      EXPECT_EQ(s->GetPiece(static_cast<std::int32_t>(i) + 1).GetPosY(), 0);
    }
    EXPECT_EQ(s->GetVertShiftCount(), t.VertShifts);
  }
}

}  // namespace

namespace {

struct TShelfCase {
  const char* Name;
  std::vector<std::int32_t> AnchorHeights;  // one root per anchor, in list order
  std::vector<double> AnchorPrices;
  std::int32_t VertShiftLimit = 0;
  std::int32_t CutExcess = 1000;
  std::int32_t DominantMaxPieces = 5;
  std::int32_t SeedAnchor = -1;  // the root the seed grows from; -1: none
};

// Anchors 400 mm long at the origin above a shelf; on the shelf a 300 x 300 mm piece (the first, by its price) and
// a 2450 x 320 mm one, higher, so that the cut between them would need a shift: without a vertical shift the
// second stands one clearance (10 mm) after the first, beyond an excess strip. Eight 300 x 1650 mm columns go
// right of the anchor; 80 x 80 mm fillers of priority 0 fit under the first shelf piece only below a 1660 mm
// anchor, which then gives no seed.
TEST(OstraTallSeedsTest, BottomShelfSeed) {
  const std::vector<TShelfCase> lCases = {
      {"one root", {172000}, {10}, 0, 1000, 5, 0},
      {"the plan of the dearer anchor fails, the next one is built", {172000, 166000}, {10, 20}, 0, 1000, 5, 0},
      {"the dearer anchor's plan first", {172000, 172000}, {10, 20}, 0, 1000, 5, 1},
      {"a 20 mm clearance", {172000}, {10}, 0, 2000, 5, 0},
      {"a shift puts the second piece a kerf after the first", {172000}, {10}, 1, 1000, 5, -1},
      {"cut excess of two kerfs", {172000}, {10}, 0, 880, 5, -1},
      {"no more top-priority pieces than the dominant tier", {172000}, {10}, 0, 1000, 12, -1},
  };
  for (const TShelfCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    TSearchWorld w;
    UseLargeSheet(w);
    w.theConfig.CutExcess = t.CutExcess;
    w.theConfig.CutShiftVertLimit = t.VertShiftLimit;
    w.theConfig.Tuning.DominantPriorityMaxPieces = t.DominantMaxPieces;
    for (std::size_t i = 0; i < t.AnchorHeights.size(); ++i)
      w.Add(static_cast<std::int64_t>(1 + i), {40000, t.AnchorHeights[i], false, 3000, t.AnchorPrices[i]});
    const std::int32_t lFirst = w.thePieces.Count();
    w.Add(3, {30000, 30000, false, 3000, 8});
    w.Add(4, {245000, 32000, false, 3000, 6});
    for (std::int32_t i = 0; i < 8; ++i) w.Add(5, {30000, 165000, false, 3000, 5});
    for (std::int32_t i = 0; i < 2; ++i) w.Add(6, {8000, 8000, false, 0});
    w.Configure();
    ASSERT_EQ(w.theOptimizer.GetSuperPieceCount(), lFirst + 10);
    ASSERT_TRUE(w.theOptimizer.GetUltraTierSubsetProfile());
    TKvOstraVariants lRoots;
    for (std::int32_t i = 0; i < lFirst; ++i) {
      auto r = w.Root();
      ASSERT_TRUE(r->AddPiece(&w.Piece(i), 0, 0, false, cdHorizontal, false, 0));
      w.theOptimizer.RecordPlacedPiece(*r, i);
      r->SetFirstLevel(true);
      ASSERT_TRUE(w.theOptimizer.IsTallAnchorRoot(*r)) << Describe(*r);
      lRoots.push_back(std::move(r));
    }
    std::int32_t lAdded = 0, lDropped = 0;
    const auto lSeed = w.theOptimizer.BuildTallAnchorBottomShelfSeed(lRoots, lAdded, lDropped);
    ASSERT_EQ(lSeed != nullptr, t.SeedAnchor >= 0);
    EXPECT_EQ(lAdded, t.SeedAnchor >= 0 ? 1 : 0);
    if (!lSeed) continue;
    SCOPED_TRACE(Describe(*lSeed));
    EXPECT_TRUE(lSeed->GetFirstLevel());
    EXPECT_TRUE(lSeed->GetUltraTierStrictRoot());
    EXPECT_EQ(lSeed->GetVertShiftCount(), 0);
    ASSERT_GE(lSeed->Count(), 4);
    EXPECT_EQ(lSeed->GetPiece(0).GetPiece(), &w.Piece(t.SeedAnchor));
    const TKvOstraCandidatePiece &a = lSeed->GetPiece(1), &b = lSeed->GetPiece(2);
    EXPECT_EQ(a.GetPiece(), &w.Piece(lFirst));
    EXPECT_EQ(b.GetPiece(), &w.Piece(lFirst + 1));
    EXPECT_EQ(a.GetPosY(), 172440);
    EXPECT_EQ(b.GetPosY(), 172440);
    EXPECT_EQ(a.GetPosX(), 0);
    EXPECT_EQ(b.GetPosX(), 30000 + t.CutExcess);
    // Then the columns (the other anchor among them) right of the anchor, from its top.
    for (std::int32_t i = 3; i < lSeed->Count(); ++i) {
      EXPECT_EQ(lSeed->GetPiece(i).GetPosY(), 0);
      EXPECT_GE(lSeed->GetPiece(i).GetPosX(), 40440);
    }
  }
}

}  // namespace
