// Roots that start with a row of two low pieces side by side across most of the sheet's length.
#include "Ostra/Search/uKvOstraRowSeeds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kernel/Common/Ostra/OstraSearchFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace {

using namespace ostra_test;

// A 2800 x 2070 mm sheet: a row pair spans at least 2100 mm.
void UseLargeSheet(TSearchWorld& w) {
  w.theConfig.SheetLength = 280000;
  w.theConfig.SheetWidth = 207000;
  w.theConfig.SheetField = std::int64_t{280000} * 207000;
}

std::string Describe(const TKvOstraCandidate& c) {
  std::string s;
  for (const auto& p : c.GetPieces())
    s += std::to_string(p.GetPosX()) + "," + std::to_string(p.GetPosY()) + " " + std::to_string(p.GetLength()) + "x" +
         std::to_string(p.GetWidth()) + " g" + std::to_string(p.GetPiece()->SearchGroupId) + ";";
  if (const TKvSegment* g = c.GetSegment())
    s += " open " + std::to_string(g->GetPosX()) + "," + std::to_string(g->GetPosY()) + " " +
         std::to_string(g->GetLength()) + "x" + std::to_string(g->GetWidth());
  return s;
}

// Piece aIndex at the origin; a horizontal first cut leaves the rest of its row open, a vertical one the rest of
// its column.
std::unique_ptr<TKvOstraCandidate> PieceRoot(TSearchWorld& w, std::int32_t aIndex,
                                             TCutDirection aDirection = cdHorizontal) {
  auto r = w.Root();
  EXPECT_TRUE(r->AddPiece(&w.Piece(aIndex), 0, 0, false, aDirection, false, 0));
  w.theOptimizer.RecordPlacedPiece(*r, aIndex);
  r->SetFirstLevel(true);
  return r;
}

const TFormatSpec cStrip{110000, 30000, false, 5};

struct TProfileCase {
  const char* Name;
  std::int32_t Strips = 20;  // strip-like pieces, each of a search group of its own
  std::int32_t Others = 0;   // 60000 x 60000 pieces, not strip-like
  std::int32_t TopPriority = 5;
  std::int32_t ZeroPriorityStrips = 0;  // strips of priority 0 among the first ones
  bool OneGroup = false;
  bool Moderate = true;
};

// The profile by its piece count, groups, priorities and shapes; a job that is not moderate gets no row seed.
TEST(OstraRowSeedsTest, ModerateProfile) {
  const std::vector<TProfileCase> lCases = {
      {"20 pieces", 20},
      {"19 pieces", 19, 0, 5, 0, false, false},
      {"32 pieces", 32},
      {"33 pieces", 33, 0, 5, 0, false, false},
      {"one search group", 20, 0, 5, 0, true, false},
      {"top priority 0", 20, 0, 0, 0, false, false},
      {"top priority 100", 20, 0, 100},
      {"top priority 101", 20, 0, 101, 0, false, false},
      {"half the pieces of priority 0", 20, 0, 5, 10},
      {"more than half of priority 0", 20, 0, 5, 11, false, false},
      {"half strip-like", 10, 10},
      {"less than half strip-like", 10, 11, 5, 0, false, false},
  };
  for (const TProfileCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    TSearchWorld w;
    UseLargeSheet(w);
    for (std::int32_t i = 0; i < t.Strips; ++i)
      w.Add(i < t.ZeroPriorityStrips ? 2 : 1,
            {cStrip.Length, cStrip.Width, false, i < t.ZeroPriorityStrips ? 0 : t.TopPriority, 0.0,
             t.OneGroup ? 1 : 1 + i});
    for (std::int32_t i = 0; i < t.Others; ++i) w.Add(3, {60000, 60000, false, t.TopPriority});
    w.Configure();
    EXPECT_EQ(w.theOptimizer.IsModerateProfile(), t.Moderate);
    TKvOstraVariants lRoots;
    lRoots.push_back(PieceRoot(w, t.Strips - 1));
    std::int32_t lAdded = 0, lDropped = 0;
    w.theOptimizer.AddModerateRowSeeds(lRoots, lAdded, lDropped);
    EXPECT_EQ(lRoots.size(), t.Moderate ? 2u : 1u);
    EXPECT_EQ(lAdded, t.Moderate ? 1 : 0);
  }
}

struct TSeedCase {
  const char* Name;
  std::int32_t Pieces = 20;
  std::int32_t Roots = 3;  // pieces 0, 1, ... each at the origin of a root of its own
  TFormatSpec Strip = cStrip;
  std::int32_t RootWidth = 30000;  // of the root pieces
  TCutDirection RootCut = cdHorizontal;
  bool TwoPieceRoot = false;
  std::int32_t Seeds = 0;
};

// Each root of one low piece offers its row pairs; one seed per pair of search groups in either order.
TEST(OstraRowSeedsTest, SeedsByTheirConditions) {
  const std::vector<TSeedCase> lCases = {
      // Root 0 takes piece 1 beside it, roots 1 and 2 take piece 0: the pair of roots 0 and 1 counts once.
      {"three roots", 20, 3, cStrip, 30000, cdHorizontal, false, 2},
      {"20 roots give at most 16 seeds", 32, 20, cStrip, 30000, cdHorizontal, false, 16},
      // 2 x 1000 mm and a kerf: under three quarters of the sheet's length.
      {"row too short", 20, 3, {100000, 30000, false, 5}, 30000, cdHorizontal, false, 0},
      {"root pieces as wide as a row piece may be", 20, 3, cStrip, 45000, cdHorizontal, false, 2},
      {"root pieces wider than a row piece", 20, 3, cStrip, 45001, cdHorizontal, false, 0},
      {"column under the root piece", 20, 3, cStrip, 30000, cdVertical, false, 0},
      {"root with two pieces", 20, 1, cStrip, 30000, cdHorizontal, true, 0},
  };
  for (const TSeedCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    TSearchWorld w;
    UseLargeSheet(w);
    for (std::int32_t i = 0; i < t.Pieces; ++i)
      w.Add(i < t.Roots ? 2 : 1, {t.Strip.Length, i < t.Roots ? t.RootWidth : t.Strip.Width, false, 5, 0.0, 1 + i});
    w.Configure();
    TKvOstraVariants lRoots;
    for (std::int32_t i = 0; i < t.Roots; ++i) lRoots.push_back(PieceRoot(w, i, t.RootCut));
    if (t.TwoPieceRoot) {
      ASSERT_TRUE(lRoots[0]->AddPiece(&w.Piece(5), 0, 0, false, cdHorizontal, false, 0));
      w.theOptimizer.RecordPlacedPiece(*lRoots[0], 5);
    }
    w.theOptimizer.Variants().push_back(w.Root());
    std::int32_t lAdded = 0, lDropped = 0;
    w.theOptimizer.AddModerateRowSeeds(lRoots, lAdded, lDropped);
    ASSERT_EQ(lRoots.size(), static_cast<std::size_t>(t.Roots + t.Seeds));
    EXPECT_EQ(lAdded, t.Seeds);
    for (std::int32_t i = t.Roots; i < t.Roots + t.Seeds; ++i) {
      const TKvOstraCandidate& s = *lRoots[static_cast<std::size_t>(i)];
      SCOPED_TRACE(Describe(s));
      ASSERT_EQ(s.Count(), 2);
      EXPECT_TRUE(s.GetFirstLevel());
      EXPECT_EQ(s.GetPiece(1).GetPosY(), 0);
      EXPECT_EQ(s.GetPiece(1).GetPosX(), t.Strip.Length + 440);
    }
    // The stack of the search is the one it was before.
    ASSERT_EQ(w.theOptimizer.Variants().size(), 1u);
    EXPECT_EQ(w.theOptimizer.Variants().back()->Count(), 0);
  }
}

// The seeds follow the roots narrowest row first, whatever the order of their roots.
TEST(OstraRowSeedsTest, NarrowestRowFirst) {
  TSearchWorld w;
  UseLargeSheet(w);
  w.Add(2, {130000, 30000, false, 5, 0.0, 50});
  w.Add(3, {120000, 30000, false, 5, 0.0, 60});
  for (std::int32_t i = 0; i < 20; ++i) w.Add(1, {cStrip.Length, cStrip.Width, false, 5, 0.0, 1 + i});
  w.Configure();
  TKvOstraVariants lRoots;
  lRoots.push_back(PieceRoot(w, 0));
  lRoots.push_back(PieceRoot(w, 1));
  lRoots.push_back(PieceRoot(w, 2));
  std::int32_t lAdded = 0, lDropped = 0;
  w.theOptimizer.AddModerateRowSeeds(lRoots, lAdded, lDropped);
  // Roots 0 and 1 take each other beside them (one seed), root 2 takes piece 0.
  ASSERT_EQ(lRoots.size(), 5u);
  std::vector<std::int64_t> lSpans;
  for (std::size_t i = 3; i < lRoots.size(); ++i) lSpans.push_back(ostra::RowSpan(*lRoots[i]));
  EXPECT_EQ(lSpans, (std::vector<std::int64_t>{240440, 250440})) << Describe(*lRoots[3]);
  EXPECT_EQ(lRoots[3]->GetPiece(0).GetPiece(), &w.Piece(2));
}

TEST(OstraRowSeedsTest, RowSpan) {
  TSearchWorld w;
  UseLargeSheet(w);
  for (std::int32_t i = 0; i < 2; ++i) w.Add(1, cStrip);
  w.Configure();
  EXPECT_EQ(ostra::RowSpan(*w.Root()), 0);
  auto r = PieceRoot(w, 0);
  EXPECT_EQ(ostra::RowSpan(*r), 110000);
  ASSERT_TRUE(r->AddPiece(&w.Piece(1), 0, 0, false, cdHorizontal, false, 0));
  EXPECT_EQ(ostra::RowSpan(*r), 220440);
}

}  // namespace
