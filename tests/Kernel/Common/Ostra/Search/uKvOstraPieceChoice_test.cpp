// The choosers of the piece tried next: the order in which each offers the orientations of the pieces left, the
// border matches of the later steps, and the record of what was tried.
#include "Ostra/Search/uKvOstraPieceChoice.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Kernel/Common/Ostra/OstraSearchFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace {

using namespace ostra_test;
using TChooser = std::int32_t (TKvOstraOptimizer::*)(TKvOstraCandidate&, TPlacement&, bool);

// Every offer of aChooser until it has none left, as "index" or "index r" for a turned orientation.
std::vector<std::string> Offers(TSearchWorld& aWorld, TKvOstraCandidate& aCandidate, TChooser aChooser, bool aPreferX) {
  std::vector<std::string> lOffers;
  for (int lGuard = 0; lGuard < 20; ++lGuard) {
    TPlacement p;
    const std::int32_t i = (aWorld.theOptimizer.*aChooser)(aCandidate, p, aPreferX);
    if (i < 0) break;
    EXPECT_EQ(p.PosX, aCandidate.GetSegment()->GetPosX());
    EXPECT_EQ(p.PosY, aCandidate.GetSegment()->GetPosY());
    lOffers.push_back(std::to_string(i) + (p.Rotated ? " r" : ""));
  }
  return lOffers;
}

using TOffers = std::vector<std::string>;

// Piece 0 fits nowhere; 1 is a 300 x 200 mm piece of priority 0, 2 a square of priority 5, 3 a 400 x 100 mm
// piece of priority 5 that may not turn. The prices keep this order in the list of pieces left.
class OstraPieceChoiceTest : public testing::Test {
 public:
  void SetUp() override {
    theWorld.Add(1, {120000, 10000, true, 0, 40});
    theWorld.Add(2, {30000, 20000, true, 0, 30});
    theWorld.Add(3, {20000, 20000, true, 5, 20});
    theWorld.Add(4, {40000, 10000, false, 5, 10});
  }
  TSearchWorld theWorld;
};

}  // namespace

TEST(OstraPieceChoiceOrderTest, EachChooserOffersEveryFittingOrientationOnceInItsOrder) {
  struct TCase {
    const char* Name;
    TChooser Chooser;
    bool PreferX;
    std::int64_t SquareWeight;
    TOffers Want;
  };
  const TCase lCases[] = {
      // The first piece that fits, whatever its priority; its orientations by the direction.
      {"first ai, along", &TKvOstraOptimizer::ChooseFirstPieceAi, true, 1, {"1", "1 r", "2", "2 r", "3"}},
      {"first ai, across", &TKvOstraOptimizer::ChooseFirstPieceAi, false, 1, {"1 r", "1", "2", "2 r", "3"}},
      // Priority first; among equals the direction (the longer piece along).
      {"first default", &TKvOstraOptimizer::ChooseFirstPieceDefault, true, 1, {"3", "2", "2 r", "1", "1 r"}},
      {"first default, across", &TKvOstraOptimizer::ChooseFirstPieceDefault, false, 1, {"2", "2 r", "3", "1 r", "1"}},
      // Priority, then weight before the direction.
      {"first equal", &TKvOstraOptimizer::ChooseFirstPieceEqual, true, 5, {"2", "2 r", "3", "1", "1 r"}},
      {"first equal, same weight", &TKvOstraOptimizer::ChooseFirstPieceEqual, true, 1, {"3", "2", "2 r", "1", "1 r"}},
      // No border cut meets the root's segment: priority, then the direction.
      {"next", &TKvOstraOptimizer::SelectNextPiece, true, 1, {"3", "2", "2 r", "1", "1 r"}},
      {"next adaptive", &TKvOstraOptimizer::SelectNextPieceAdaptive, true, 5, {"2", "2 r", "3", "1", "1 r"}},
      // Priority does not count, and on a tie the other orientation of the best piece replaces it: the turned
      // orientation of each piece comes first.
      {"next ai", &TKvOstraOptimizer::SelectNextPieceAi, true, 1, {"3", "1 r", "1", "2 r", "2"}},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.Name);
    TSearchWorld lWorld;
    lWorld.Add(1, {120000, 10000, true, 0, 40});
    lWorld.Add(2, {30000, 20000, true, 0, 30});
    lWorld.Add(3, {20000, 20000, true, 5, 20, c.SquareWeight});
    lWorld.Add(4, {40000, 10000, false, 5, 10});
    lWorld.Configure();
    ASSERT_TRUE(lWorld.theOptimizer.GetUsePriorityPrimary());
    const auto lRoot = lWorld.Root();
    EXPECT_EQ(Offers(lWorld, *lRoot, c.Chooser, c.PreferX), c.Want);
    // Nothing left: the state stays as it is, and a reset offers everything again.
    const std::vector<std::uint8_t> lTried = lWorld.theOptimizer.GetSearchState();
    TPlacement p{true, 7, 7, 7, 7};
    EXPECT_EQ((lWorld.theOptimizer.*c.Chooser)(*lRoot, p, c.PreferX), -1);
    EXPECT_EQ(lWorld.theOptimizer.GetSearchState(), lTried);
    EXPECT_EQ(p.PosX, 7);
    lWorld.theOptimizer.ResetSearchState();
    EXPECT_EQ(Offers(lWorld, *lRoot, c.Chooser, c.PreferX).size(), c.Want.size());
  }
}

TEST_F(OstraPieceChoiceTest, APieceThatMayNotTurnIsMarkedTriedOnlyUnturned) {
  theWorld.Configure();
  const auto lRoot = theWorld.Root();
  TPlacement p;
  ASSERT_EQ(theWorld.theOptimizer.ChooseFirstPieceDefault(*lRoot, p, true), 3);
  const std::int32_t lGroup = theWorld.Piece(3).SearchGroupId;
  EXPECT_EQ(theWorld.theOptimizer.GetSearchState()[static_cast<std::size_t>(lGroup)], sfOriginal);
  EXPECT_FALSE(p.Rotated);
}

// Both ends of the list hold pieces of one size: among orientations of that size the one giving the larger grid
// comes first, against the direction; a different piece at the end switches that off.
TEST(OstraPieceChoiceGridTest, UniformEndsRankBySizeGridBeforeTheDirection) {
  for (const bool lUniform : {true, false}) {
    SCOPED_TRACE(lUniform);
    TSearchWorld w;
    w.Add(1, {30000, 20000, true, 0, 20});
    w.Add(2, {30000, 20000, true, 0, 10});
    if (!lUniform) w.Add(3, {5000, 5000, true, 0, 1});
    w.Configure();
    const auto lRoot = w.Root();
    TPlacement p;
    // Unturned 3 x 2 pieces fit the sheet, turned 4 x 1: across, the direction alone would turn it.
    ASSERT_EQ(w.theOptimizer.ChooseFirstPieceEqual(*lRoot, p, false), 0);
    EXPECT_EQ(p.Rotated, !lUniform);
  }
}

// A segment below a 300 mm piece whose cut meets the segment's top border at x = 300 mm: in a later step a piece
// 300 mm long ends there and is preferred to one of a higher priority.
TEST(OstraPieceChoiceBorderTest, LaterStepsPreferPiecesEndingWhereCutsMeetTheBorder) {
  TSearchWorld w;
  w.Add(1, {30000, 20000, false, 0, 50});
  w.Add(2, {30000, 10000, false, 0, 20});
  w.Add(3, {35000, 10000, false, 5, 10});
  w.Configure();
  auto c = w.Root();
  ASSERT_TRUE(c->AddPiece(&w.Piece(0), 0, 0, false, cdHorizontal, false, 0));
  w.theOptimizer.RecordPlacedPiece(*c, 0);
  // The rest of the row becomes waste; the segment below the row is next.
  ASSERT_EQ(c->GetSegment()->GetPosX(), 30440);
  ASSERT_TRUE(c->AddWaste(c->GetSegment()->GetLength(), c->GetSegment()->GetWidth(), cdHorizontal, false));
  ASSERT_EQ(c->GetSegment()->GetPosY(), 20440);
  const ostra::TSegmentBorderEnds lEnds = ostra::SegmentBorderEnds(*c, true);
  EXPECT_EQ(lEnds.Top, 30000);
  EXPECT_EQ(lEnds.Bottom, 100000);
  EXPECT_EQ(lEnds.Left, 50000);
  EXPECT_EQ(ostra::BorderMatches(lEnds, 0, 20440, 30000, 10000), 1);
  EXPECT_EQ(ostra::BorderMatches(lEnds, 0, 20440, 100000, 29560), 3);

  TPlacement p;
  EXPECT_EQ(w.theOptimizer.SelectNextPiece(*c, p, true), 1);
  EXPECT_EQ(w.theOptimizer.SelectNextPiece(*c, p, true), 2);
  w.theOptimizer.ResetSearchState();
  EXPECT_EQ(w.theOptimizer.SelectNextPieceAdaptive(*c, p, true), 1);
  w.theOptimizer.ResetSearchState();
  EXPECT_EQ(w.theOptimizer.SelectNextPieceAi(*c, p, true), 1);
  // The first step does not look at the borders.
  w.theOptimizer.ResetSearchState();
  EXPECT_EQ(w.theOptimizer.ChooseFirstPieceDefault(*c, p, true), 2);
}

// Three pieces of a top priority that fit the sheet together put the search into lookahead mode: among equal
// priorities the piece worth more comes before the direction, and in later steps before the border matches.
// Keeping the input order turns the mode off.
TEST(OstraPieceChoiceLookaheadTest, TheValueOfAPieceRanksBeforeTheDirectionAndTheBorders) {
  for (const bool lPreserveOrder : {false, true}) {
    SCOPED_TRACE(lPreserveOrder);
    TSearchWorld w;
    w.theConfig.PreserveInputOrder = lPreserveOrder;
    w.Add(1, {10000, 10000, false, 3000, 30});   // worth the most
    w.Add(2, {40000, 10000, false, 3000, 10});   // the longest
    w.Add(3, {100000, 10000, false, 3000, 20});  // as long as the sheet: two border matches
    w.Add(4, {5000, 5000, false, 0, 1});
    w.Configure();
    ASSERT_TRUE(w.theOptimizer.GetBroadUltraTierProfile());
    const auto lRoot = w.Root();
    // Kept in input order, the list starts with the longest; otherwise the most valuable leads.
    TPlacement p;
    EXPECT_EQ(w.theOptimizer.ChooseFirstPieceDefault(*lRoot, p, true), lPreserveOrder ? 2 : 0);
    w.theOptimizer.ResetSearchState();
    EXPECT_EQ(w.theOptimizer.SelectNextPiece(*lRoot, p, true), lPreserveOrder ? 2 : 0);
  }
}
