// Roots with a long top-row piece and side columns added right of it one after another, optionally with pieces
// kept back for a corridor under the top-row piece.
#include "Ostra/Search/uKvOstraTopRowSeeds.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Kernel/Common/Ostra/OstraSearchFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace {

using namespace ostra_test;

const TFormatSpec cTopRow{150000, 30000, false, 3};
const TFormatSpec cFiller{20000, 20000, false, 0};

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

struct TTopRowCase {
  const char* Name;
  bool AutoCorridor = false;  // the defaults: the tight profile asked for, the auto corridor on
  std::int32_t Columns = 3;
  bool Corridor = false;  // the pairs and single pieces of a corridor (and a cut excess of 10 mm)
  std::int32_t Fillers = 6;
  std::int32_t TopRowRoots = 1;
  std::int64_t HardLimitMs = 0;
  std::vector<std::int32_t> SeedPieceCounts;  // in the root list, or in the corridor list with AutoCorridor
};

// Piece 0 (and 1) the top-row piece, then the columns, the corridor pieces and the fillers, on a 2800 x 2070 mm
// sheet; a root holds a top-row piece at the origin with the area under it closed.
TEST(OstraTopRowSeedsTest, SeedsByTheirConditions) {
  const std::vector<TTopRowCase> lCases = {
      {"three columns", false, 3, false, 6, 1, 0, {2, 3, 4}},
      {"two top-row roots of one group", false, 3, false, 5, 2, 0, {2, 3, 4}},
      {"9 pieces", false, 3, false, 5, 1, 0, {}},
      {"10 pieces", false, 3, false, 6, 1, 0, {2, 3, 4}},
      {"33 pieces", false, 3, false, 29, 1, 0, {}},
      {"auto corridor without corridor pieces", true, 4, false, 6, 1, 0, {}},
      {"auto corridor", true, 4, true, 1, 1, 0, {2, 3, 4, 5}},
      {"auto corridor, columns fill 70 %", true, 3, true, 2, 1, 0, {}},
      {"auto corridor, too little time", true, 4, true, 1, 1, 14999, {}},
      {"auto corridor, time enough", true, 4, true, 1, 1, 15000, {2, 3, 4, 5}},
  };
  for (const TTopRowCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    TSearchWorld w;
    w.theConfig.SheetLength = 280000;
    w.theConfig.SheetWidth = 207000;
    w.theConfig.SheetField = std::int64_t{280000} * 207000;
    w.theConfig.Tuning.TopRowSideRequireTightUltra = t.AutoCorridor;
    if (t.Corridor) w.theConfig.CutExcess = 1000;
    for (std::int32_t i = 0; i < t.TopRowRoots; ++i) w.Add(1, cTopRow);
    for (std::int32_t i = 0; i < t.Columns; ++i) w.Add(2, {30000, 150000, t.Corridor, 5});
    if (t.Corridor) {
      w.Add(3, {60000, 3000, false});
      w.Add(3, {60000, 3000, false});
      w.Add(4, {40000, 10000, false});
      w.Add(4, {40000, 10000, false});
      w.Add(5, {50000, 20000, true});
    }
    for (std::int32_t i = 0; i < t.Fillers; ++i) w.Add(6, cFiller);
    w.Configure();
    w.theOptimizer.SetHardLimitMs(t.HardLimitMs);
    TKvOstraVariants lRoots, lCorridor;
    for (std::int32_t i = 0; i < t.TopRowRoots; ++i) {
      auto r = w.Root();
      ASSERT_TRUE(r->AddPiece(&w.Piece(i), 0, 0, false, cdVertical, false, 0));
      w.theOptimizer.RecordPlacedPiece(*r, i);
      ASSERT_TRUE(r->CloseSegment());
      ASSERT_EQ(r->GetSegment()->GetPosX(), 150440);
      lRoots.push_back(std::move(r));
    }
    std::int32_t lAdded = 0, lDropped = 0;
    w.theOptimizer.AddTopRowSideSeeds(lRoots, lAdded, lDropped, lCorridor);
    const TKvOstraVariants& lOut = t.AutoCorridor ? lCorridor : lRoots;
    const std::size_t lFirst = t.AutoCorridor ? 0 : static_cast<std::size_t>(t.TopRowRoots);
    EXPECT_EQ(t.AutoCorridor ? lRoots.size() : lCorridor.size(), t.AutoCorridor ? lFirst + t.TopRowRoots : 0u);
    ASSERT_EQ(lOut.size(), lFirst + t.SeedPieceCounts.size());
    EXPECT_EQ(lAdded, static_cast<std::int32_t>(t.SeedPieceCounts.size()));
    for (std::size_t i = 0; i < t.SeedPieceCounts.size(); ++i) {
      const TKvOstraCandidate& s = *lOut[lFirst + i];
      SCOPED_TRACE(Describe(s));
      ASSERT_EQ(s.Count(), t.SeedPieceCounts[i]);
      EXPECT_TRUE(s.GetFirstLevel());
      // The columns stand side by side right of the top-row piece.
      for (std::int32_t k = 1; k < s.Count(); ++k) {
        EXPECT_EQ(s.GetPiece(k).GetPosX(), 150440 + (k - 1) * 30440);
        EXPECT_EQ(s.GetPiece(k).GetPosY(), 0);
        EXPECT_EQ(s.GetPiece(k).GetWidth(), 150000);
      }
    }
  }
}

}  // namespace

namespace {

// The pilot searches the corridor seeds briefly; they join the variant stack only when the best score rose enough.
TEST(OstraTopRowSeedsTest, PilotKeepsTheSeedsThatPaid) {
  struct TCase {
    const char* Name;
    std::int32_t TimePct;
    double BestBefore;  // -inf: none
    bool Joined;
  };
  const double lNone = -std::numeric_limits<double>::infinity();
  for (const TCase& t : {TCase{"first best", 1, lNone, true}, TCase{"no rise over the best", 1, 1e12, false},
                         TCase{"no pilot time", 0, lNone, false}}) {
    SCOPED_TRACE(t.Name);
    TSearchWorld w;
    w.theConfig.Tuning.TopRowSideAutoPilotTimePct = t.TimePct;
    w.Add(1, {30000, 20000, false});
    w.Add(2, {20000, 20000, false});
    w.Configure();
    w.theOptimizer.StartRunClock();
    w.theOptimizer.SetBestScore(t.BestBefore);
    TKvOstraVariants lSeeds;
    lSeeds.push_back(w.Root());
    lSeeds.push_back(w.Root());
    w.theOptimizer.Variants().push_back(w.Root());
    const TKvOstraCandidate* lBelow = w.theOptimizer.Variants().back().get();
    w.theOptimizer.RunTopRowSidePilot(lSeeds);
    const TKvOstraVariants& v = w.theOptimizer.Variants();
    ASSERT_EQ(v.size(), t.Joined ? 3u : 1u);
    EXPECT_EQ(v.front().get(), lBelow);
    EXPECT_EQ(lSeeds.size(), t.Joined ? 0u : 2u);
    EXPECT_FALSE(w.theOptimizer.GetFastMethod());
  }
}

}  // namespace
