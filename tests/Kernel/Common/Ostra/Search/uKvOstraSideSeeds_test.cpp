// Roots that start with two equal side columns, and with a long top-row piece beside them.
#include "Ostra/Search/uKvOstraSideSeeds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kernel/Common/Ostra/OstraSearchFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace {

using namespace ostra_test;

// A 2800 x 2070 mm sheet: a side column stands at least 1449 mm tall.
void UseLargeSheet(TSearchWorld& w, std::int32_t aWidth = 207000) {
  w.theConfig.SheetLength = 280000;
  w.theConfig.SheetWidth = aWidth;
  w.theConfig.SheetField = std::int64_t{280000} * aWidth;
}

const TFormatSpec cColumn{30000, 150000, false, 5};
const TFormatSpec cTopRow{150000, 30000, false, 3};
const TFormatSpec cFiller{20000, 20000, false, 0};

// A root with piece aIndex at the sheet's origin, the first cut along the sheet's width.
std::unique_ptr<TKvOstraCandidate> ColumnRoot(TSearchWorld& w, std::int32_t aIndex) {
  auto r = w.Root();
  EXPECT_TRUE(r->AddPiece(&w.Piece(aIndex), 0, 0, false, cdVertical, false, 0));
  w.theOptimizer.RecordPlacedPiece(*r, aIndex);
  r->SetFirstLevel(true);
  return r;
}

std::string Describe(const TKvOstraCandidate& c) {
  std::string s;
  for (const auto& p : c.GetPieces())
    s += std::to_string(p.GetPosX()) + "," + std::to_string(p.GetPosY()) + " " + std::to_string(p.GetLength()) + "x" +
         std::to_string(p.GetWidth()) + ";";
  if (const TKvSegment* g = c.GetSegment())
    s += " open " + std::to_string(g->GetPosX()) + "," + std::to_string(g->GetPosY()) + " " +
         std::to_string(g->GetLength()) + "x" + std::to_string(g->GetWidth());
  return s;
}

struct TSideCase {
  const char* Name;
  TFormatSpec TopRow = cTopRow;
  bool HasTopRow = true;
  std::int32_t Fillers = 8;
  std::int32_t FillerPriority = 0;
  std::int32_t SheetWidth = 207000;
  std::int32_t MaxSideSeeds = 8;
  bool SecondColumnOtherGroup = false;
  bool RootPerColumn = false;
  std::vector<std::int32_t> SeedPieceCounts;  // of the seeds appended, in order
};

// Two columns (pieces 0 and 1), the top-row piece, the fillers; the roots hold column 0 (and column 1).
TEST(OstraSideSeedsTest, SeedsByTheirConditions) {
  const std::vector<TSideCase> lCases = {
      {"pair and top row", cTopRow, true, 8, 0, 207000, 8, false, false, {2, 3}},
      {"no top-row piece", cTopRow, false, 9, 0, 207000, 8, false, false, {2}},
      {"top-row piece under half the open length", {100000, 30000, false, 3}, true, 8, 0, 207000, 8, false, false, {2}},
      {"top-row piece too wide", {150000, 35001, false, 3}, true, 8, 0, 207000, 8, false, false, {2}},
      {"one side seed allowed", cTopRow, true, 8, 0, 207000, 1, false, false, {2}},
      {"priority not ranked first", cTopRow, true, 8, 5, 207000, 8, false, false, {}},
      {"9 pieces", cTopRow, true, 6, 0, 207000, 8, false, false, {}},
      {"10 pieces", cTopRow, true, 7, 0, 207000, 8, false, false, {2, 3}},
      {"32 pieces", cTopRow, true, 29, 0, 207000, 8, false, false, {2, 3}},
      {"33 pieces", cTopRow, true, 30, 0, 207000, 8, false, false, {}},
      // 61560 left under the column: not closed, so the root has nothing right of it.
      {"too much under the column", cTopRow, true, 8, 0, 212000, 8, false, false, {}},
      {"both columns as roots, one group", cTopRow, true, 8, 0, 207000, 8, false, true, {2, 3}},
      {"both columns as roots, two groups", cTopRow, true, 8, 0, 207000, 8, true, true, {2, 3}},
  };
  for (const TSideCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    TSearchWorld w;
    UseLargeSheet(w, t.SheetWidth);
    w.theConfig.Tuning.ModerateSideSeedMaxSideSeeds = t.MaxSideSeeds;
    w.Add(1, cColumn);
    TFormatSpec lSecond = cColumn;
    if (t.SecondColumnOtherGroup) lSecond.Priority = 6;
    w.Add(t.SecondColumnOtherGroup ? 4 : 1, lSecond);
    if (t.HasTopRow) w.Add(2, t.TopRow);
    for (std::int32_t i = 0; i < t.Fillers; ++i) w.Add(3, {cFiller.Length, cFiller.Width, false, t.FillerPriority});
    w.Configure();
    if (t.SecondColumnOtherGroup) {
      ASSERT_NE(w.Piece(0).SearchGroupId, w.Piece(1).SearchGroupId);
    }
    TKvOstraVariants lRoots;
    lRoots.push_back(ColumnRoot(w, 0));
    if (t.RootPerColumn) lRoots.push_back(ColumnRoot(w, 1));
    const std::size_t lRootCount = lRoots.size();
    std::int32_t lAdded = 0, lDropped = 0;
    w.theOptimizer.AddModerateSideSeeds(lRoots, lAdded, lDropped);
    ASSERT_EQ(lRoots.size(), lRootCount + t.SeedPieceCounts.size());
    EXPECT_EQ(lAdded, static_cast<std::int32_t>(t.SeedPieceCounts.size()));
    for (std::size_t i = 0; i < t.SeedPieceCounts.size(); ++i) {
      const TKvOstraCandidate& s = *lRoots[lRootCount + i];
      SCOPED_TRACE(Describe(s));
      ASSERT_EQ(s.Count(), t.SeedPieceCounts[i]);
      EXPECT_TRUE(s.GetFirstLevel());
      // Columns side by side from the origin, the top-row piece right of them on the top row.
      EXPECT_EQ(s.GetPiece(1).GetPosX(), 30440);
      EXPECT_EQ(s.GetPiece(1).GetPosY(), 0);
      EXPECT_EQ(s.GetSegment()->GetPosY(), 0);
      if (s.Count() == 3) {
        EXPECT_EQ(s.GetPiece(2).GetPiece(), &w.Piece(2));
        EXPECT_EQ(s.GetPiece(2).GetPosX(), 60880);
        EXPECT_EQ(s.GetPiece(2).GetPosY(), 0);
      }
    }
  }
}

// Ten columns of search groups of their own beside the root's column offer nine pairs: eight become seeds by
// default, all nine under a higher cap.
TEST(OstraSideSeedsTest, AtMostEightSideSeedsByDefault) {
  for (const std::int32_t lCap : {8, 20}) {
    SCOPED_TRACE(lCap);
    TSearchWorld w;
    UseLargeSheet(w);
    if (lCap != 8) w.theConfig.Tuning.ModerateSideSeedMaxSideSeeds = lCap;
    for (std::int32_t i = 0; i < 10; ++i) w.Add(1, {cColumn.Length, cColumn.Width, false, 5, 0.0, 1 + i});
    for (std::int32_t i = 0; i < 8; ++i) w.Add(3, cFiller);
    w.Configure();
    TKvOstraVariants lRoots;
    lRoots.push_back(ColumnRoot(w, 0));
    std::int32_t lAdded = 0, lDropped = 0;
    w.theOptimizer.AddModerateSideSeeds(lRoots, lAdded, lDropped);
    EXPECT_EQ(lAdded, lCap == 8 ? 8 : 9);
    EXPECT_EQ(lRoots.size(), 1u + static_cast<std::size_t>(lAdded));
  }
}

TEST(OstraSideSeedsTest, PairKeysIgnoreTheOrder) {
  EXPECT_EQ(ostra::SearchGroupPairKey(3, 5), "3:5");
  EXPECT_EQ(ostra::SearchGroupPairKey(5, 3), "3:5");
  EXPECT_EQ(ostra::SearchGroupPairKey(7, 7), "7:7");
}

// A stop request ends the family before its first seed; the roots stay as they were.
TEST(OstraSideSeedsTest, AStopLeavesTheRoots) {
  TSearchWorld w;
  UseLargeSheet(w);
  w.Add(1, cColumn);
  w.Add(1, cColumn);
  for (std::int32_t i = 0; i < 8; ++i) w.Add(3, cFiller);
  w.Configure();
  TKvOstraVariants lRoots;
  lRoots.push_back(ColumnRoot(w, 0));
  w.theOptimizer.Cancel();
  std::int32_t lAdded = 0, lDropped = 0;
  w.theOptimizer.AddModerateSideSeeds(lRoots, lAdded, lDropped);
  EXPECT_EQ(lRoots.size(), 1u);
  EXPECT_EQ(lAdded, 0);
}

}  // namespace
