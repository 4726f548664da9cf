// Roots that stand one piece in a first vertical strip wide enough for the cut excess.
#include "Ostra/Search/uKvOstraCutExcessSeeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/Common/Ostra/OstraSearchFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace {

using namespace ostra_test;

struct TSeedCase {
  const char* Name;
  std::vector<TFormatSpec> Formats;  // one input piece each, format ids from 1
  std::int32_t CutExcess = 1000;
  bool PreserveInputOrder = false;
  std::int32_t SheetWidth = 50000;
  // (piece index, turned) of every seed in order
  std::vector<std::pair<std::int32_t, bool>> Seeds;
};

// The long piece that only fits lying right of the strip (60000 > the sheet's 50000 width).
const TFormatSpec cLong{60000, 20000, false};

TEST(OstraCutExcessSeedsTest, SeedsByTheirConditions) {
  const std::vector<TSeedCase> lCases = {
      {"standing piece", {{10000, 40000, false}, cLong}, 1000, false, 50000, {{0, false}}},
      {"lying piece turned", {{40000, 10000, true}, cLong}, 1000, false, 50000, {{0, true}}},
      {"lying piece that may not turn", {{40000, 10000, false}, cLong}, 1000, false, 50000, {}},
      {"square", {{20000, 20000, true}, cLong}, 1000, false, 50000, {}},
      {"cut excess equal to the kerf", {{10000, 40000, false}, cLong}, 440, false, 50000, {}},
      {"cut excess below the kerf", {{10000, 40000, false}, cLong}, 200, false, 50000, {}},
      {"input order kept", {{10000, 40000, false}, cLong}, 1000, true, 50000, {}},
      {"no piece needs the long part", {{10000, 40000, false}, {40000, 20000, false}}, 1000, false, 50000, {}},
      {"long piece too long for the room", {{10000, 40000, false}, {88561, 20000, false}}, 1000, false, 50000, {}},
      {"long piece just fits the room",
       {{10000, 40000, false}, {88560, 20000, false}},
       1000,
       false,
       50000,
       {{0, false}}},
      {"piece taller than the sheet", {{10000, 40000, false}, cLong}, 1000, false, 35000, {}},
      {"rest below the piece too narrow", {{10000, 49700, false}, cLong}, 1000, false, 50000, {}},
      {"one group, one seed", {{10000, 40000, false}, {10000, 40000, false}, cLong}, 1000, false, 50000, {{0, false}}},
      // gap 9560: a 39999 wide piece leaves a strip of 49999, one of 40000 half the sheet.
      {"strip just shorter than half",
       {{39999, 45000, false}, {45001, 20000, false}},
       10000,
       false,
       45000,
       {{0, false}}},
      {"strip of half the sheet", {{40000, 45000, false}, {45001, 20000, false}}, 10000, false, 45000, {}},
  };
  for (const TSeedCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    TSearchWorld w;
    std::int64_t lId = 1;
    for (const TFormatSpec& f : t.Formats) w.Add(lId++, f);
    w.theConfig.CutExcess = t.CutExcess;
    w.theConfig.PreserveInputOrder = t.PreserveInputOrder;
    w.theConfig.SheetWidth = t.SheetWidth;
    w.theConfig.SheetField = std::int64_t{w.theConfig.SheetLength} * t.SheetWidth;
    w.Configure();
    TKvOstraVariants lSeeds;
    w.theOptimizer.AddCutExcessSeeds(lSeeds);
    ASSERT_EQ(lSeeds.size(), t.Seeds.size());
    for (std::size_t i = 0; i < lSeeds.size(); ++i) {
      const TKvOstraCandidate& s = *lSeeds[i];
      ASSERT_EQ(s.Count(), 1);
      const TKvOstraCandidatePiece& p = s.GetPiece(0);
      EXPECT_EQ(p.GetPiece(), &w.Piece(t.Seeds[i].first));
      EXPECT_EQ(p.GetRotated(), t.Seeds[i].second);
      EXPECT_EQ(p.GetPosX(), 0);
      EXPECT_EQ(p.GetPosY(), 0);
      // The open segment starts right of the strip: piece, kerf, gap, kerf.
      const std::int32_t lGap = std::max(0, t.CutExcess - 440);
      ASSERT_NE(s.GetSegment(), nullptr);
      EXPECT_EQ(s.GetSegment()->GetPosX(), p.GetLength() + 440 + lGap + 440);
      EXPECT_EQ(s.GetSegment()->GetPosY(), 0);
      EXPECT_EQ(s.GetTotalShiftCount(), 0);
      EXPECT_TRUE(s.GetFirstLevel());
      const auto& lLeft = s.GetAvailablePieces();
      EXPECT_EQ(std::count(lLeft.begin(), lLeft.end(), t.Seeds[i].first), 0);
    }
  }
}

// The first step's tries bound the seeds; a stop request ends the family before its first seed.
TEST(OstraCutExcessSeedsTest, TriesAndStopBoundTheSeeds) {
  for (const bool lStop : {false, true}) {
    SCOPED_TRACE(lStop);
    TSearchWorld w;
    w.Add(1, {10000, 40000, false});
    w.Add(2, {12000, 40000, false});
    w.Add(3, {14000, 40000, false});
    w.Add(4, cLong);
    w.theConfig.CutExcess = 1000;
    w.theTry.FirstStepTries = 2;
    w.Configure();
    ASSERT_EQ(w.theOptimizer.GetTryConfig().FirstStepTries, 2);
    if (lStop) w.theOptimizer.Cancel();
    TKvOstraVariants lSeeds;
    w.theOptimizer.AddCutExcessSeeds(lSeeds);
    ASSERT_EQ(lSeeds.size(), lStop ? 0u : 2u);
    for (std::size_t i = 0; i < lSeeds.size(); ++i)
      EXPECT_EQ(lSeeds[i]->GetPiece(0).GetPiece(), &w.Piece(static_cast<std::int32_t>(i)));
  }
}

}  // namespace

namespace {

// The seeds go under the variants already on the stack, which keep their order.
TEST(OstraCutExcessSeedsTest, SeedsGoUnderTheStack) {
  TSearchWorld w;
  w.Add(1, {10000, 40000, false});
  w.Add(2, {12000, 40000, false});
  w.Add(3, cLong);
  w.theConfig.CutExcess = 1000;
  w.Configure();
  TKvOstraVariants& v = w.theOptimizer.Variants();
  v.push_back(w.Root());
  v.push_back(w.Root());
  const TKvOstraCandidate *a = v[0].get(), *b = v[1].get();
  w.theOptimizer.PushCutExcessSeeds();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0]->GetPiece(0).GetPiece(), &w.Piece(0));
  EXPECT_EQ(v[1]->GetPiece(0).GetPiece(), &w.Piece(1));
  EXPECT_EQ(v[2].get(), a);
  EXPECT_EQ(v[3].get(), b);
}

}  // namespace
