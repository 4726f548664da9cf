// The stripe strategy: stripes as wide as their first piece, depth limits, defects across the left column and the
// two gap modes.
#include "Guillotine2D/Search/uKvGuillotine2DStripes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "support/GuillotineLayout.h"

namespace {

using namespace g2d;

struct TStripeJob {
  TStripeJob(std::int32_t aLength, std::int32_t aWidth, std::int32_t aKerf) {
    c.SheetLength = aLength;
    c.SheetWidth = aWidth;
    c.Kerf = aKerf;
  }
  TStripeJob& Piece(std::int32_t aLength, std::int32_t aWidth, std::int32_t aQuantity = 1, std::int32_t aGroup = 0,
                    std::int32_t aOrder = 0) {
    p.push_back(
        {std::to_string(p.size() + 1), aLength, aWidth, aQuantity, 0, true, cAllGuillotineStructures, aGroup, aOrder});
    return *this;
  }
  bool Build(bool aConservative = false) {
    NormalizeConfig(c);
    return BuildStripeCandidate(c, p, d, nullptr, s, aConservative);
  }
  std::string Faults() const { return LayoutFaultsText(TGuillotineLayoutCheck(c, p, d).Faults(s)); }
  // The distinct X at which placements begin: one per stripe.
  std::size_t Stripes() const {
    std::vector<std::int32_t> lXs;
    for (const TGuillotinePlacement& q : s.Placements) AddUniqueInt(lXs, q.X);
    return lXs.size();
  }

  TGuillotineConfig c;
  std::vector<TGuillotinePiece> p;
  std::vector<TGuillotineDefect> d;
  TGuillotineSolution s;
};

TEST(GuillotineStripesTest, StripesAreAsWideAsTheirFirstPiece) {
  TStripeJob j(1000, 500, 5);
  j.Piece(300, 200).Piece(250, 100, 2).Piece(200, 150, 2);
  ASSERT_TRUE(j.Build()) << j.s.MessageText;
  EXPECT_EQ(j.s.MessageText, "stripe guillotine candidate");
  EXPECT_TRUE(j.s.UnplacedPieceIds.empty());
  for (const TGuillotinePlacement& q : j.s.Placements) {
    const auto lFirst = std::find_if(j.s.Placements.begin(), j.s.Placements.end(),
                                     [&](const TGuillotinePlacement& o) { return o.X == q.X; });
    EXPECT_LE(q.Length, lFirst->Length);
  }
  EXPECT_EQ(j.Faults(), "no faults");
}

TEST(GuillotineStripesTest, DepthLimits) {
  // Depth 2 without an edging level: one piece per stripe; conservative: the same under any limit.
  TStripeJob j(1000, 500, 0);
  j.Piece(100, 100, 6);
  j.c.MaxCutDepth = 2;
  ASSERT_TRUE(j.Build());
  EXPECT_EQ(j.Stripes(), j.s.Placements.size());
  EXPECT_EQ(j.Faults(), "no faults");
  j.c.MaxCutDepth = 5;
  ASSERT_TRUE(j.Build(true));
  EXPECT_EQ(j.Stripes(), j.s.Placements.size());
  // Depth 1 with the edging as a level: nothing can come off.
  j.c.MaxCutDepth = 1;
  j.c.EdgingLeft = 10;
  j.c.CountEdgingInCutDepth = true;
  j.c.EdgeCutMode = gemAlongLengthFirst;
  j.Build();
  EXPECT_TRUE(j.s.Placements.empty());
  EXPECT_EQ(j.s.Counters.RejectedByDepth, 6);
}

TEST(GuillotineStripesTest, TheFillerTakesOnlySpotsTheCutsCanHonour) {
  // Stripe 1 is the 400 x 1000 piece; stripe 2 holds 600 x 500 over 300 x 500, and the last piece is left for the
  // filler, 300 wide beside the 300 x 500 one. Lower than its row, it needs a fourth cut below it.
  struct TCase {
    std::int32_t theDepthLimit;
    std::int32_t theLastWidth;
    bool thePlaced;
  };
  for (const TCase& t : {TCase{3, 400, false}, TCase{3, 500, true}, TCase{0, 400, true}, TCase{4, 400, true}}) {
    SCOPED_TRACE(::testing::Message() << "depth limit " << t.theDepthLimit << ", last piece 250 x " << t.theLastWidth);
    const TScopedThreadValue<bool> lUnturnedFirst(ThreadState().PieceOrderVariant, false);
    TStripeJob j(1000, 1000, 0);
    j.Piece(400, 1000).Piece(600, 500).Piece(300, 500).Piece(250, t.theLastWidth);
    j.c.MaxCutDepth = t.theDepthLimit;
    ASSERT_TRUE(j.Build()) << j.s.MessageText;
    EXPECT_EQ(j.s.Placements.size(), t.thePlaced ? 4u : 3u);
    EXPECT_EQ(j.s.UnplacedPieceIds, t.thePlaced ? std::vector<std::string>{} : std::vector<std::string>{"4"});
    EXPECT_EQ(j.Faults(), "no faults");
  }
}

TEST(GuillotineStripesTest, TheFillerKeepsTheReleaseOrderOfAGroup) {
  // Stripe 1: 300 x 900 over 200 x 100; stripe 2: orders 1 and 2 of group 7. The last piece fits only beside the
  // 200 x 100 piece, in the stripe that comes off first: as order 3 of the group it would come free too early.
  for (const std::int32_t lGroup : {7, 0}) {
    SCOPED_TRACE(::testing::Message() << "last piece in group " << lGroup);
    const TScopedThreadValue<bool> lUnturnedFirst(ThreadState().PieceOrderVariant, false);
    TStripeJob j(700, 1000, 0);
    j.Piece(300, 900).Piece(400, 500, 1, 7, 1).Piece(400, 500, 1, 7, 2).Piece(200, 100);
    j.Piece(100, 100, 1, lGroup, lGroup == 0 ? 0 : 3);
    ASSERT_TRUE(j.Build()) << j.s.MessageText;
    EXPECT_EQ(j.s.UnplacedPieceIds, lGroup == 0 ? std::vector<std::string>{} : std::vector<std::string>{"5"});
    EXPECT_EQ(j.Faults(), "no faults");
  }
}

TEST(GuillotineStripesTest, ADefectAcrossTheLeftColumnMovesTheFirstStripe) {
  TStripeJob j(1000, 500, 4);
  j.Piece(200, 300, 2);
  j.d = {{0, 100, 120, 250}};
  ASSERT_TRUE(j.Build()) << j.s.MessageText;
  ASSERT_FALSE(j.s.Placements.empty());
  const std::int32_t lFirstX =
      std::min_element(j.s.Placements.begin(), j.s.Placements.end(), [](auto& a, auto& b) { return a.X < b.X; })->X;
  EXPECT_EQ(lFirstX, 124);
  EXPECT_EQ(j.Faults(), "no faults");
  // Nothing fits anywhere: everything unplaced.
  TStripeJob lNone(1000, 500, 4);
  lNone.Piece(2000, 300);
  lNone.Build();
  EXPECT_EQ(lNone.s.UnplacedPieceIds, std::vector<std::string>{"1"});
  TStripeJob lFlat(1000, 0, 4);
  lFlat.Piece(100, 100);
  EXPECT_FALSE(lFlat.Build());
  EXPECT_EQ(lFlat.s.Status, "error");
  EXPECT_EQ(lFlat.s.MessageText, "sheet dimensions are not positive");
}

TEST(GuillotineStripesTest, WithACutDistanceTheStrictRunWinsOnlyWhenBetter) {
  TStripeJob j(1000, 500, 4);
  j.Piece(300, 200).Piece(290, 150).Piece(100, 100, 3);
  NormalizeConfig(j.c);
  TGuillotineSolution lBoth, lPlain;
  ASSERT_TRUE(BuildStripeCandidateBothGapModes(j.c, j.p, j.d, nullptr, lBoth, false)) << lBoth.MessageText;
  ASSERT_TRUE(BuildStripeCandidate(j.c, j.p, j.d, nullptr, lPlain, false));
  EXPECT_EQ(lBoth.Placements.size(), lPlain.Placements.size());
  j.c.MinParallelGap = 30;
  ASSERT_TRUE(BuildStripeCandidateBothGapModes(j.c, j.p, j.d, nullptr, j.s, false));
  EXPECT_EQ(j.Faults(), "no faults");
  EXPECT_FALSE(ThreadState().StrictGap);
}

TEST(GuillotineStripesTest, PieceOrderStrategyAdmitsItsCodes) {
  EXPECT_TRUE(PieceOrderAdmits(gposAll, 2));
  EXPECT_TRUE(PieceOrderAdmits(gposLongestEdge, 4));
  EXPECT_FALSE(PieceOrderAdmits(gposLongestEdge, 1));
  EXPECT_TRUE(PieceOrderAdmits(gposPriorityArea, 3));
  EXPECT_FALSE(PieceOrderAdmits(gposRawLongestEdge, 0));
}

}  // namespace
