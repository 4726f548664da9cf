// Children that cut a reusable remnant off the open segment: from sizes (far and near end, each size once per
// direction, the branch limit, the gates) and before a defect.
#include "Ostra/Reuse/uKvOstraRemnantVariants.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "Kernel/Common/Ostra/OstraSearchFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace {

using namespace ostra_test;

// A job the remnant strips apply to: one urgent piece and seven plain ones, each a 1000 x 50 mm row of the sheet,
// remnants worth 100 per square metre, at least 150 x 300 mm.
struct TRemnantWorld : TSearchWorld {
  explicit TRemnantWorld(const std::function<void(TKvConfiguration&)>& aChange = {}) {
    theConfig.ReuseWaste = true;
    theConfig.PricePerSqM = 100;
    theConfig.ReusableWasteExpectedUsage = 1.0;
    theConfig.MinRecycleShorterDim = 15000;
    theConfig.MinRecycleLongerDim = 30000;
    if (aChange) aChange(theConfig);
    Add(1, {100000, 5000, false, 6000});
    for (std::int64_t i = 2; i <= 8; ++i) Add(i, {100000, 5000, false});
    Configure();
  }
  // A root with three rows placed: the open segment is the 1000 x 336.8 mm below them.
  std::unique_ptr<TKvOstraCandidate> Started() {
    auto c = Root();
    for (std::int32_t i = 0; i < 3; ++i) {
      EXPECT_TRUE(c->AddPiece(&Piece(i), c->GetSegment()->GetPosX(), c->GetSegment()->GetPosY(), false, cdHorizontal,
                              false, 0));
      theOptimizer.RecordPlacedPiece(*c, i);
    }
    return c;
  }
};

using TRect = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>;

// The reusable strips a child has that its parent has not.
std::vector<TRect> NewStrips(const TKvOstraCandidate& aParent, const TKvOstraCandidate& aChild) {
  std::vector<TRect> lNew;
  for (const TKvWaste& w : aChild.GetRecyclableWaste()) {
    bool lOld = false;
    for (const TKvWaste& o : aParent.GetRecyclableWaste()) lOld = lOld || o == w;
    if (!lOld) lNew.emplace_back(w.PosX, w.PosY, w.Length, w.Width);
  }
  return lNew;
}

}  // namespace

TEST(OstraRemnantVariantsTest, EachSizeIsBranchedOncePerDirectionAtBothEnds) {
  // The least shorter side equals the room the next row leaves below it, so that size comes twice.
  TRemnantWorld w2([&](TKvConfiguration& k) {
    k.MinRecycleShorterDim = 33680 - 5000 - k.Kerf;
    k.Tuning.MaxReuseRemnantBranches = 1000;
  });
  auto c2 = w2.Started();
  const TKvSegment& s = *c2->GetSegment();
  ASSERT_EQ(s.GetWidth(), 33680);
  TKvOstraVariants lList;
  std::int32_t lRejected = 0;
  w2.theOptimizer.AddReusableRemnantVariants(lList, *c2, lRejected);
  ASSERT_FALSE(lList.empty());
  std::set<TRect> lSeen;
  bool lNear = false, lFar = false;
  for (const auto& lChild : lList) {
    const std::vector<TRect> lNew = NewStrips(*c2, *lChild);
    ASSERT_EQ(lNew.size(), 1u);
    EXPECT_TRUE(lSeen.insert(lNew[0]).second) << "a strip made twice";
    const auto [x, y, l, wd] = lNew[0];
    lNear = lNear || (x == s.GetPosX() && y == s.GetPosY());
    lFar = lFar || x + l == s.GetPosX() + s.GetLength() || y + wd == s.GetPosY() + s.GetWidth();
  }
  EXPECT_TRUE(lNear);
  EXPECT_TRUE(lFar);
}

TEST(OstraRemnantVariantsTest, OneBranchIsTheFarStripOfTheLargestVerticalSize) {
  TRemnantWorld w([](TKvConfiguration& k) { k.Tuning.MaxReuseRemnantBranches = 1; });
  auto c = w.Started();
  const TKvSegment& s = *c->GetSegment();
  TKvOstraVariants lList;
  std::int32_t lRejected = 0;
  w.theOptimizer.AddReusableRemnantVariants(lList, *c, lRejected);
  ASSERT_EQ(lList.size(), 1u);
  const std::vector<TRect> lNew = NewStrips(*c, *lList[0]);
  ASSERT_EQ(lNew.size(), 1u);
  const auto [x, y, l, wd] = lNew[0];
  // Without a largest remnant size the segment's shorter side caps the strip.
  const std::int32_t lSize = std::min(std::min(s.GetLength(), s.GetWidth()), s.GetLength() - w.theConfig.Kerf);
  EXPECT_EQ(l, lSize);
  EXPECT_EQ(x + l, s.GetPosX() + s.GetLength());
  EXPECT_EQ(y, s.GetPosY());
  EXPECT_EQ(wd, s.GetWidth());
}

TEST(OstraRemnantVariantsTest, NoChildUnlessEveryGateHolds) {
  struct TCase {
    const char* Name;
    std::function<void(TKvConfiguration&)> Change;
    std::int32_t Placed;
    bool Children = false;
  };
  const std::vector<TCase> lCases = {
      {"every gate holds", [](TKvConfiguration&) {}, 3, true},
      {"no reuse", [](TKvConfiguration& k) { k.ReuseWaste = false; }, 3},
      {"too few pieces", [](TKvConfiguration& k) { k.Tuning.ReuseRemnantMinPieces = 9; }, 3},
      {"too few placed", [](TKvConfiguration&) {}, 2},
      {"enough remnants", [](TKvConfiguration& k) { k.Tuning.ReuseRemnantMaxReusableCount = 0; }, 3},
      {"lift too small", [](TKvConfiguration& k) { k.Tuning.MinReusableLiftThreshold = 1e9; }, 3},
  };
  for (const TCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    TRemnantWorld w(t.Change);
    auto c = w.Root();
    for (std::int32_t i = 0; i < t.Placed; ++i) {
      ASSERT_TRUE(c->AddPiece(&w.Piece(i), c->GetSegment()->GetPosX(), c->GetSegment()->GetPosY(), false, cdHorizontal,
                              false, 0));
      w.theOptimizer.RecordPlacedPiece(*c, i);
    }
    TKvOstraVariants lList;
    std::int32_t lRejected = 0;
    w.theOptimizer.AddReusableRemnantVariants(lList, *c, lRejected);
    EXPECT_EQ(!lList.empty(), t.Children);
    if (!t.Children) {
      EXPECT_EQ(lRejected, 0);
    }
  }
  // Without an urgent piece the job has no dominant priority.
  TSearchWorld w;
  w.theConfig.ReuseWaste = true;
  for (std::int64_t i = 1; i <= 8; ++i) w.Add(i, {10000, 5000, true});
  w.Configure();
  EXPECT_FALSE(w.theOptimizer.GetDominantPriorityReuseProfile());
}

TEST(OstraDefectRemnantDepthsTest, Table) {
  struct TCase {
    const char* Name;
    std::int32_t MaxShorter, MaxLonger, MinLonger, Clear, Along, Other;
    std::vector<std::int32_t> Depths;
  };
  // Least shorter side 10000 throughout.
  const std::vector<TCase> lCases = {
      {"no clear depth", 0, 0, 0, 0, 50000, 100000, {}},
      {"clear to the end", 0, 0, 0, 50000, 50000, 100000, {}},
      {"plain", 0, 0, 0, 20000, 50000, 100000, {20000}},
      {"cut to the shorter limit", 15000, 0, 0, 20000, 50000, 100000, {15000}},
      {"below the least side", 0, 0, 0, 9000, 50000, 100000, {}},
      // Across a 12000 side the strip lies the other way: 30000 is its longer side.
      {"a second depth as the longer side", 25000, 30000, 0, 40000, 50000, 12000, {25000, 30000}},
      {"second equal to the first", 0, 0, 0, 40000, 50000, 12000, {40000}},
      {"second above the shorter limit across", 11000, 30000, 0, 40000, 50000, 12000, {11000}},
      {"second below the least longer side", 25000, 30000, 35000, 40000, 50000, 12000, {25000}},
  };
  for (const TCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    TKvConfiguration c;
    c.MaxRecycleShorterDim = t.MaxShorter;
    c.MaxRecycleLongerDim = t.MaxLonger;
    c.MinRecycleLongerDim = t.MinLonger;
    EXPECT_EQ(ostra::DefectRemnantDepths(c, t.Clear, t.Along, t.Other, 10000), t.Depths);
  }
}

// A defect inside the open segment gives strips along the top and the left that end a kerf before it; one that
// only touches the segment's edge gives none.
TEST(OstraDefectRemnantVariantsTest, StripsEndAKerfBeforeAnOverlappingDefect) {
  for (const bool lTouching : {false, true}) {
    SCOPED_TRACE(lTouching);
    TRemnantWorld w([&](TKvConfiguration& k) {
      k.HasDefects = true;
      k.Defects = {lTouching ? TKvDefect{100000, 20000, 101000, 21000} : TKvDefect{40000, 30000, 41000, 31000}};
    });
    const auto c = w.Root();
    const std::int32_t n = w.theOptimizer.AddDefectRemnantVariants(*c);
    EXPECT_EQ(n, static_cast<std::int32_t>(w.theOptimizer.Variants().size()));
    if (lTouching) {
      EXPECT_EQ(n, 0);
      continue;
    }
    std::set<TRect> lStrips;
    for (const auto& lChild : w.theOptimizer.Variants())
      for (const TRect& r : NewStrips(*c, *lChild)) lStrips.insert(r);
    const std::int32_t k = w.theConfig.Kerf;
    EXPECT_EQ(lStrips, (std::set<TRect>{{0, 0, 100000, 30000 - k}, {0, 0, 40000 - k, 50000}}));
  }
}

// A depth-first step of a dominant-priority job offers remnant strips across the open segment beside its
// placements.
TEST(OstraRemnantVariantsTest, ADepthFirstStepOffersTheRemnantStrips) {
  TRemnantWorld w;
  auto c = w.Started();
  const TKvSegment s = *c->GetSegment();
  const TKvOstraCandidate lBefore(*c);
  w.theOptimizer.ContinueVariant(*c, 4, false, false, 0);
  bool lStrip = false;
  for (const auto& v : w.theOptimizer.Variants())
    for (const auto& [x, y, l, wd] : NewStrips(lBefore, *v))
      lStrip = lStrip || (y == s.GetPosY() && wd == s.GetWidth() && l < s.GetLength());
  EXPECT_TRUE(lStrip);
}
