#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "uKvFixedPolygons.h"
#include "uKvNestingGroup.h"
#include "uKvOverlapSearch.h"
#include "uKvPathGeometry.h"
#include "uKvPlacement.h"

namespace {

KvPath Rectangle(double aWidth, double aHeight) { return {{0, 0}, {aWidth, 0}, {aWidth, aHeight}, {0, aHeight}}; }

TEST(KvOverlapSearch, DepthIsTheDistanceToTheNearestEdgeInsideTheRegion) {
  // A frame 10 x 10 with a hole from 4 to 6; the hole ring either way round.
  const KvPath lOuter = Rectangle(10, 10);
  const KvPath lHole{{4, 4}, {4, 6}, {6, 6}, {6, 4}};
  const struct {
    KvPoint thePoint;
    double theDepth;
  } lCases[] = {
      {{1, 5}, 1.0},    // nearest the left side
      {{3, 5}, 1.0},    // nearest the hole
      {{2, 2}, 2.0},    // a corner of the frame
      {{5, 5}, 0.0},    // in the hole
      {{12, 5}, 0.0},   // outside
      {{5, 0}, 0.0},    // on the boundary
      {{-1, -1}, 0.0},  // outside the bounds
  };
  for (const KvPaths& lRegion : {KvPaths{lOuter, lHole}, KvPaths{lOuter, KvReverse(lHole)}}) {
    const KvBounds lBounds = KvBoundsOf(lRegion);
    for (const auto& lCase : lCases)
      EXPECT_NEAR(KvDepthInside(lRegion, lBounds, lCase.thePoint), lCase.theDepth, 1e-12)
          << lCase.thePoint.X << ", " << lCase.thePoint.Y;
  }
}

class KvOverlapSearchTest : public ::testing::Test {
 protected:
  KvOverlapSearchTest() {
    theGroup = std::make_unique<KvNestingGroup>(KvGroupSettings{0.0, 0.0, 1e9, 1e9, 0.0, 0.0, 0});
    const std::vector<std::pair<int64_t, KvPath>> lShapes{{1, {{0, 0}, {60, 0}, {60, 20}, {20, 20}, {20, 60}, {0, 60}}},
                                                          {2, Rectangle(35, 25)},
                                                          {3, {{0, 0}, {50, 0}, {25, 40}}}};
    for (const auto& [lId, lPath] : lShapes) {
      theGroup->AddShape({lId, 0.0, 0b100, 90.0, false});
      theGroup->AddContour(lId, lPath, false);
    }
    theGroup->Initialize();
  }

  KvPlacementSheet Sheet(const std::vector<KvRect>& aDefects = {}) const {
    KvPlacementSheet lSheet;
    lSheet.Group = theGroup.get();
    lSheet.Usable = {1000, 150, 0, 0, 150000};
    lSheet.Defects = aDefects;
    lSheet.Clock = KvSteadyClock();
    lSheet.Key = KvPlacementSheetKey(lSheet.Usable, aDefects);
    return lSheet;
  }

  // The pieces placed one after the other where each scores best, around the defects.
  KvLayout Greedy(const KvPlacementSheet& aSheet) const {
    KvPaths lDefects;
    for (const KvRect& lDefect : aSheet.Defects) lDefects.push_back(KvRectPath(lDefect));
    KvLayout lLayout = KvStartLayout(aSheet, KvDifference({KvRectPath(aSheet.Usable)}, lDefects));
    for (int lPiece = 0; lPiece < 15; ++lPiece) {
      std::optional<KvPlacement> lPlacement =
          KvPlacePiece(aSheet, lLayout, std::to_string(lPiece), theGroup->Shape(1 + lPiece % 3));
      if (lPlacement) KvAddToLayout(lLayout, std::move(*lPlacement));
    }
    return lLayout;
  }

  // The layouts found by a search of at most aAttempts attempts and at most aMoves moves in all; with aFirst, it
  // ends at the first layout found.
  std::vector<KvLayout> Search(const KvPlacementSheet& aSheet, const KvLayout& aStart, int aAttempts,
                               int aMoves = 1 << 30, bool aFirst = false) const {
    std::vector<KvLayout> lFound;
    std::mt19937 lRandom(0);
    int lMoves = 0;
    KvOverlapSearch lSearch(
        aSheet, aStart, lRandom,
        {[&] { return ++lMoves <= aMoves; }, [&](const KvLayout& aLayout) { lFound.push_back(aLayout); }});
    for (int lAttempt = 0; lAttempt < aAttempts && !(aFirst && !lFound.empty()); ++lAttempt)
      if (lSearch.Attempt() == KvOverlapSearch::Outcome::Ended) break;
    return lFound;
  }

  static double Top(const KvLayout& aLayout) {
    double lTop = 0.0;
    for (const KvPlacement& lPiece : aLayout.Pieces) lTop = std::max(lTop, KvBoundsOf(KvPlacedOutline(lPiece)).MaxY);
    return lTop;
  }

  // Every piece of the start, inside the usable rectangle, clear of the others and of the obstacles.
  static void ExpectClear(const KvLayout& aLayout, const KvLayout& aStart, const KvRect& aUsable,
                          const std::vector<KvRect>& aObstacles) {
    ASSERT_EQ(aLayout.Pieces.size(), aStart.Pieces.size());
    for (size_t lFirst = 0; lFirst < aLayout.Pieces.size(); ++lFirst) {
      EXPECT_EQ(aLayout.Pieces[lFirst].Key, aStart.Pieces[lFirst].Key);
      const KvPaths lOutline = KvPlacedOutline(aLayout.Pieces[lFirst]);
      const KvBounds lBounds = KvBoundsOf(lOutline);
      EXPECT_GE(lBounds.MinX, aUsable.Left - 1e-6);
      EXPECT_LE(lBounds.MaxX, aUsable.Right + 1e-6);
      EXPECT_GE(lBounds.MinY, aUsable.Bottom - 1e-6);
      for (const KvRect& lObstacle : aObstacles)
        EXPECT_LT(std::fabs(KvSignedArea(KvIntersection(lOutline, {KvRectPath(lObstacle)}))), 1e-4) << lFirst;
      for (size_t lSecond = lFirst + 1; lSecond < aLayout.Pieces.size(); ++lSecond)
        EXPECT_LT(std::fabs(KvSignedArea(KvIntersection(lOutline, KvPlacedOutline(aLayout.Pieces[lSecond])))), 1e-4)
            << lFirst << " / " << lSecond;
    }
  }

  std::unique_ptr<KvNestingGroup> theGroup;
};

// Each layout handed out is lower than the one before and holds: the same pieces, none overlapping another or a
// defect. The search gets below the greedy layout, around a defect as well.
TEST_F(KvOverlapSearchTest, FoundLayoutsAreLowerAndClear) {
  for (const std::vector<KvRect>& lDefects : {std::vector<KvRect>{}, std::vector<KvRect>{{70, 90, 30, 60, 1200}}}) {
    const KvPlacementSheet lSheet = Sheet(lDefects);
    const KvLayout lStart = Greedy(lSheet);
    ASSERT_EQ(lStart.Pieces.size(), 15u);
    const std::vector<KvLayout> lFound = Search(lSheet, lStart, lDefects.empty() ? 6 : 30, 1 << 30, !lDefects.empty());
    ASSERT_FALSE(lFound.empty()) << lDefects.size();
    double lTop = Top(lStart);
    for (const KvLayout& lLayout : lFound) {
      EXPECT_LT(Top(lLayout), lTop - 1e-9);
      lTop = Top(lLayout);
      ExpectClear(lLayout, lStart, lSheet.Usable, lDefects);
    }
  }
}

// The same seed gives the same layouts, to the bit; a search stopped before its first move hands out none.
TEST_F(KvOverlapSearchTest, SameSeedSameLayoutsAndStopBeforeAnyMove) {
  const KvPlacementSheet lSheet = Sheet();
  const KvLayout lStart = Greedy(lSheet);
  const std::vector<KvLayout> lFirst = Search(lSheet, lStart, 10);
  const std::vector<KvLayout> lSecond = Search(lSheet, lStart, 10);
  ASSERT_EQ(lFirst.size(), lSecond.size());
  for (size_t lLayout = 0; lLayout < lFirst.size(); ++lLayout)
    for (size_t lPiece = 0; lPiece < lFirst[lLayout].Pieces.size(); ++lPiece) {
      const KvPlacement& lA = lFirst[lLayout].Pieces[lPiece];
      const KvPlacement& lB = lSecond[lLayout].Pieces[lPiece];
      EXPECT_EQ(lA.Orientation.Key, lB.Orientation.Key);
      EXPECT_EQ(std::memcmp(&lA.X, &lB.X, sizeof(double)), 0);
      EXPECT_EQ(std::memcmp(&lA.Y, &lB.Y, sizeof(double)), 0);
    }
  EXPECT_TRUE(Search(lSheet, lStart, 10, 0).empty());
}

// A search restarted from another layout, here one with more pieces than it started with, goes on from that
// layout: what it finds is lower than it and holds all of its pieces, clear of each other.
TEST_F(KvOverlapSearchTest, RestartGoesOnFromTheNewLayout) {
  const KvPlacementSheet lSheet = Sheet();
  const KvLayout lFull = Greedy(lSheet);
  KvLayout lPart = lFull;
  lPart.Pieces.resize(10);
  std::mt19937 lRandom(0);
  std::vector<KvLayout> lFound;
  KvOverlapSearch lSearch(lSheet, lPart, lRandom,
                          {[] { return true; }, [&](const KvLayout& aLayout) { lFound.push_back(aLayout); }});
  for (int lAttempt = 0; lAttempt < 3; ++lAttempt) lSearch.Attempt();
  lFound.clear();
  lSearch.Restart(lFull);
  for (int lAttempt = 0; lAttempt < 6 && lFound.empty(); ++lAttempt) lSearch.Attempt();
  ASSERT_FALSE(lFound.empty());
  EXPECT_LT(Top(lFound.front()), Top(lFull) - 1e-9);
  ExpectClear(lFound.front(), lFull, lSheet.Usable, {});
}

// Searches on four threads fill the group's caches together and find what one search finds alone.
TEST_F(KvOverlapSearchTest, FourThreadsGiveTheSerialLayouts) {
  const KvPlacementSheet lSheet = Sheet();
  const KvLayout lStart = Greedy(lSheet);
  std::vector<std::vector<KvLayout>> lFound(4);
  std::vector<std::thread> lThreads;
  for (std::vector<KvLayout>& lLayouts : lFound)
    lThreads.emplace_back([&, lOut = &lLayouts] { *lOut = Search(lSheet, lStart, 4); });
  for (std::thread& lThread : lThreads) lThread.join();
  const std::vector<KvLayout> lSerial = Search(lSheet, lStart, 4);
  EXPECT_FALSE(lSerial.empty());
  for (const std::vector<KvLayout>& lLayouts : lFound) {
    ASSERT_EQ(lLayouts.size(), lSerial.size());
    for (size_t lLayout = 0; lLayout < lLayouts.size(); ++lLayout)
      for (size_t lPiece = 0; lPiece < lSerial[lLayout].Pieces.size(); ++lPiece) {
        EXPECT_EQ(lLayouts[lLayout].Pieces[lPiece].X, lSerial[lLayout].Pieces[lPiece].X);
        EXPECT_EQ(lLayouts[lLayout].Pieces[lPiece].Y, lSerial[lLayout].Pieces[lPiece].Y);
      }
  }
}

// Five strips fit side by side only closer to each other than the search keeps pieces while it moves them: the
// search still finds the row below the layout with one strip on top.
TEST(KvOverlapSearch, FindsARowThatFitsOnlyCloserThanTheMargin) {
  KvNestingGroup lGroup(KvGroupSettings{0.0, 0.0, 1e9, 1e9, 0.0, 0.0, 0});
  lGroup.AddShape({1, 0.0, 0b100, 180.0, false});
  lGroup.AddContour(1, Rectangle(100, 10), false);
  lGroup.Initialize();
  KvPlacementSheet lSheet;
  lSheet.Group = &lGroup;
  lSheet.Usable = {1000, 500.0005, 0, 0, 500.0005 * 1000};
  lSheet.Clock = KvSteadyClock();
  lSheet.Key = KvPlacementSheetKey(lSheet.Usable, {});
  KvLayout lStart = KvStartLayout(lSheet, {KvRectPath(lSheet.Usable)});
  for (int lPiece = 0; lPiece < 5; ++lPiece) {
    std::optional<KvPlacement> lPlacement = KvPlacePiece(lSheet, lStart, std::to_string(lPiece), lGroup.Shape(1));
    ASSERT_TRUE(lPlacement);
    KvAddToLayout(lStart, std::move(*lPlacement));
  }
  lStart.Pieces[4].X = 0.0;
  lStart.Pieces[4].Y = 10.0;
  std::mt19937 lRandom(0);
  std::vector<KvLayout> lFound;
  KvOverlapSearch lSearch(lSheet, lStart, lRandom,
                          {[] { return true; }, [&](const KvLayout& aLayout) { lFound.push_back(aLayout); }});
  for (int lAttempt = 0; lAttempt < 4 && lFound.empty(); ++lAttempt) lSearch.Attempt();
  ASSERT_FALSE(lFound.empty());
  // Below the start's top of 20, no strip lies on another.
  for (const KvPlacement& lPiece : lFound.front().Pieces) EXPECT_LT(KvBoundsOf(KvPlacedOutline(lPiece)).MaxY, 19.9);
  for (size_t lFirst = 0; lFirst < 5; ++lFirst)
    for (size_t lSecond = lFirst + 1; lSecond < 5; ++lSecond)
      EXPECT_LT(std::fabs(KvSignedArea(KvIntersection(KvPlacedOutline(lFound.front().Pieces[lFirst]),
                                                      KvPlacedOutline(lFound.front().Pieces[lSecond])))),
                1e-4);
}

}  // namespace
