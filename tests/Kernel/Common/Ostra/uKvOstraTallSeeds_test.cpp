// A root with a tall top-priority anchor, two top-priority pieces on the shelf below it and tall columns beside it.
#include "uKvOstraTallSeeds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OstraSearchFixture.h"
#include "uKvOstraCandidate.h"
#include "uKvOstraOptimizer.h"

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
