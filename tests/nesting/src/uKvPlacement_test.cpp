/*
 * Runs the placement code on small sheets and checks which pieces are placed, where, and whether a
 * run can be repeated. Most tests build a group of shapes with GroupOf, give a KvNestingInstance
 * its pieces, call Start and read the results once it returns; one drives KvPlacePiece and
 * KvAddToLayout directly, to take up a pass again at a chosen piece. The instances of a KvRunsTest
 * share one group, on several threads as well, while each has its own pieces and results.
 * Positions are compared exactly where two runs must agree and with a tolerance where they are
 * checked against geometry.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "uKvFixedPolygons.h"
#include "uKvNestingInstance.h"
#include "uKvPathGeometry.h"
#include "uKvPlacement.h"

namespace {

// Counter-clockwise from a lower left corner at the origin, so the position of an unturned piece
// is where that corner lands.
KvPath Rectangle(double aWidth, double aHeight) { return {{0, 0}, {aWidth, 0}, {aWidth, aHeight}, {0, aHeight}}; }

// A sheet without edging whose usable rectangle is aLength (X) by aWidth (Y).
KvSheetSpec Sheet(double aLength, double aWidth, int32_t aGrainFlags = 4) {
  // The spec takes the width before the length, the reverse of the parameters here. The empty list
  // at the end means no defects.
  return {1, aWidth, aLength, 0.0, 0.0, 0.0, 0.0, aGrainFlags, {}};
}

// A ready group in which all shapes share the same variants and the same angle step. Shapes and
// contours go in first and Initialize comes last.
std::unique_ptr<KvNestingGroup> GroupOf(double aKerf, const std::vector<std::pair<int64_t, KvPath>>& aShapes,
                                        int32_t aVariants = 0b100, double aStep = 0.0) {
  auto lGroup = std::make_unique<KvNestingGroup>(KvGroupSettings{aKerf, 0.0, 1e9, 1e9, 0.0, 0.0, 0});
  for (const auto& [lId, lPath] : aShapes) {
    lGroup->AddShape({lId, 0.0, aVariants, aStep, false});
    // An empty path leaves the shape without a contour: the group knows its id, but there is
    // nothing to place.
    if (!lPath.empty()) lGroup->AddContour(lId, lPath, false);
  }
  lGroup->Initialize();
  return lGroup;
}

// The placed outlines (grown by the gap) overlap nowhere and lie inside the usable rectangle widened by the gap.
void ExpectValidLayout(const KvNestingInstance& aInstance) {
  // With no pieces nothing below is checked, so a test that needs some has to check the count
  // itself.
  const std::vector<KvPlacement>& lPieces = aInstance.ResultPlacements();
  const KvRect& lUsable = aInstance.UsableRectangle();
  for (size_t lFirst = 0; lFirst < lPieces.size(); ++lFirst) {
    const KvPaths lOutline = KvPlacedOutline(lPieces[lFirst]);
    const KvBounds lBounds = KvBoundsOf(lOutline);
    EXPECT_GE(lBounds.MinX, lUsable.Left - 1e-5);
    EXPECT_LE(lBounds.MaxX, lUsable.Right + 1e-5);
    EXPECT_GE(lBounds.MinY, lUsable.Bottom - 1e-5);
    EXPECT_LE(lBounds.MaxY, lUsable.Top + 1e-5);
    // Each pair is compared once. Pieces that only touch share no area; the small limit leaves
    // room for rounding along common edges.
    for (size_t lSecond = lFirst + 1; lSecond < lPieces.size(); ++lSecond)
      EXPECT_LT(std::fabs(KvSignedArea(KvIntersection(lOutline, KvPlacedOutline(lPieces[lSecond])))), 1e-3)
          << lFirst << " / " << lSecond;
  }
}

// Keeps the order of the result indices, which SameBytes relies on: it compares the lists piece by
// piece.
std::vector<KvResultPiece> Results(const KvNestingInstance& aInstance) {
  std::vector<KvResultPiece> lResults;
  for (int32_t lIndex = 0; lIndex < aInstance.ResultPieceCount(); ++lIndex)
    lResults.push_back(aInstance.ResultPiece(lIndex));
  return lResults;
}

bool SameBytes(const std::vector<KvResultPiece>& aFirst, const std::vector<KvResultPiece>& aSecond) {
  if (aFirst.size() != aSecond.size()) return false;
  for (size_t lIndex = 0; lIndex < aFirst.size(); ++lIndex) {
    const KvResultPiece& lA = aFirst[lIndex];
    const KvResultPiece& lB = aSecond[lIndex];
    // Comparing the bytes of X and Y is stricter than ==: it tells 0.0 from -0.0.
    if (lA.Key != lB.Key || std::memcmp(&lA.X, &lB.X, sizeof(double)) != 0 ||
        std::memcmp(&lA.Y, &lB.Y, sizeof(double)) != 0 || lA.Angle != lB.Angle || lA.Mirrored != lB.Mirrored)
      return false;
  }
  return true;
}

TEST(KvPlacement, PieceAsLongAsTheSheetIsPlacedWithAndWithoutGap) {
  for (double lKerf : {0.0, 4.0}) {
    auto lGroup = GroupOf(lKerf, {{1, Rectangle(1000, 200)}});
    // The first two of the four numbers are the mode and the number of passes, as lUsedHeight at
    // the end names them.
    KvNestingInstance lInstance(*lGroup, {1, 1, 250, 250}, {}, Sheet(1000, 500));
    // The shape's id comes first, then the key by which the piece is found again in the results.
    lInstance.AddPiece(1, 1);
    lInstance.Start();
    ASSERT_EQ(lInstance.ResultPieceCount(), 1) << lKerf;
    const KvResultPiece lPiece = lInstance.ResultPiece(0);
    EXPECT_NEAR(lPiece.X, 0.0, 1e-6);
    // With a kerf of 4 the piece still has to fit: its outline grows by the gap, but so does the
    // usable rectangle. 1000 on 1000 leaves no slack, and the reported corner stays at the origin.
    EXPECT_NEAR(lPiece.Y, 0.0, 1e-6);
  }
}

TEST(KvPlacement, TenSquaresFillARowExactly) {
  auto lGroup = GroupOf(0.0, {{1, Rectangle(100, 100)}});
  KvNestingInstance lInstance(*lGroup, {1, 1, 250, 250}, {}, Sheet(1000, 100));
  for (int lPiece = 0; lPiece < 10; ++lPiece) lInstance.AddPiece(1, lPiece);
  // Ten times 100 is the whole length of 1000, so a gap of any size between two squares would push
  // the last one off the sheet.
  lInstance.Start();
  ASSERT_EQ(lInstance.ResultPieceCount(), 10);
  std::vector<double> lXs;
  for (const KvResultPiece& lPiece : Results(lInstance)) lXs.push_back(lPiece.X);
  // The order in which the row is filled is left open; sorted, the corners must lie at 0, 100, ...
  // 900.
  std::sort(lXs.begin(), lXs.end());
  for (size_t lIndex = 0; lIndex < lXs.size(); ++lIndex) EXPECT_NEAR(lXs[lIndex], 100.0 * lIndex, 1e-5);
  ExpectValidLayout(lInstance);
}

TEST(KvPlacement, GrainedPieceTurnsOnlyWhereItsGrainAllows) {
  // 500 x 300 with grain along its length only (variant 0).
  auto lGroup = GroupOf(0.0, {{1, Rectangle(500, 300)}}, 0b001);
  const struct {
    double theLength, theWidth;
    int32_t theGrainFlags;
    bool thePlaced;
    bool theTurned;
  } lCases[] = {
      {400, 600, 2, true, true},    // grain along the sheet's width: turned
      {600, 400, 1, true, false},   // along its length: as it is
      {400, 600, 1, false, false},  // along its length but too short: it would have to turn
  };
  // The piece is 500 long. On a length of 400 it fits only turned, as 300 x 500 in 400 x 600, so
  // the first and third cases differ in nothing but the grain flag.
  for (const auto& lCase : lCases) {
    KvNestingInstance lInstance(*lGroup, {1, 1, 250, 250}, {},
                                Sheet(lCase.theLength, lCase.theWidth, lCase.theGrainFlags));
    lInstance.AddPiece(1, 1);
    lInstance.Start();
    ASSERT_EQ(lInstance.ResultPieceCount(), lCase.thePlaced ? 1 : 0) << lCase.theLength;
    // Nothing was placed, so there is no first result to read.
    if (!lCase.thePlaced) continue;
    const double lAngle = lInstance.ResultPiece(0).Angle;
    // A rectangle covers the same area turned by 90 or by 270 degrees, so either angle counts as
    // turned.
    EXPECT_EQ(lAngle == 90.0 || lAngle == 270.0, lCase.theTurned) << lAngle;
    ExpectValidLayout(lInstance);
  }
}

TEST(KvPlacement, PiecesThatFitNowhereAreLeftOutAndCounted) {
  auto lGroup = GroupOf(0.0, {{1, Rectangle(600, 10)}, {2, {}}, {3, Rectangle(50, 50)}});
  int lFoundBetter = 0;
  KvCallbacks lCallbacks;
  lCallbacks.OnFoundBetter = [&] { ++lFoundBetter; };
  KvNestingInstance lInstance(*lGroup, {1, 1, 250, 250}, std::move(lCallbacks), Sheet(500, 500));
  for (int lPiece = 0; lPiece < 5; ++lPiece) lInstance.AddPiece(1, lPiece);
  lInstance.AddPiece(2, 10);
  lInstance.AddPiece(3, 11);
  lInstance.Start();
  // The lower 32 bits count all pieces added, placed or not: 5 + 1 + 1 = 7. The upper 32 bits hold
  // 1 here.
  EXPECT_EQ(lInstance.Progress(), (uint64_t{1} << 32) | 7);
  ASSERT_EQ(lInstance.ResultPieceCount(), 1);
  EXPECT_EQ(lInstance.ResultPiece(0).Key, 11);
  // Pieces left out report nothing; the one call belongs to the piece with key 11.
  EXPECT_EQ(lFoundBetter, 1);
}

TEST(KvPlacement, MixedShapesGiveAValidLayout) {
  const KvPath lL{{0, 0}, {60, 0}, {60, 20}, {20, 20}, {20, 60}, {0, 60}};
  const KvPath lTriangle{{0, 0}, {50, 0}, {25, 40}};
  auto lGroup = GroupOf(2.0, {{1, lL}, {2, lTriangle}, {3, Rectangle(30, 15)}}, 0b100, 90.0);
  KvNestingInstance lInstance(*lGroup, {1, 1, 250, 250}, {}, {1, 200, 200, 0, 0, 0, 0, 4, {{120, 80, 30, 30}}});
  for (int lPiece = 0; lPiece < 12; ++lPiece) lInstance.AddPiece(1 + lPiece % 3, lPiece);
  lInstance.Start();
  // A lower bound instead of the exact count of 12, so that the test holds the layout to being
  // valid and reasonably full, not to one particular arrangement.
  EXPECT_GE(lInstance.ResultPieceCount(), 8);
  ExpectValidLayout(lInstance);
  // Clear of the defect (narrowed by the gap, the outlines grown by it).
  const KvRect& lDefect = lInstance.Defects()[0];
  for (const KvPlacement& lPiece : lInstance.ResultPlacements())
    EXPECT_LT(std::fabs(KvSignedArea(KvIntersection(KvPlacedOutline(lPiece), {KvRectPath(lDefect)}))), 1e-3);
}

// A layout does not depend on the unit of length: the same pieces, kerf, sheet and defect with every length scaled
// up give the same pieces in the same order and orientations, at the scaled positions. (Scaled down, a kerf of 1 or
// less counts as none.)
TEST(KvPlacement, ScalingEveryLengthScalesTheLayout) {
  // Builds group, sheet and pieces afresh for each scale, so that no state passes from one run to
  // the next.
  const auto lRun = [](double aScale) {
    const auto lScaled = [aScale](KvPath aPath) {
      // The path is taken by value, so the unscaled shapes stay as they are.
      for (KvPoint& lPoint : aPath) lPoint = {lPoint.X * aScale, lPoint.Y * aScale};
      return aPath;
    };
    const KvPath lL{{0, 0}, {60, 0}, {60, 20}, {20, 20}, {20, 60}, {0, 60}};
    const KvPath lTriangle{{0, 0}, {50, 0}, {25, 40}};
    // The kerf has to grow with the shapes, or the gaps would weigh less at larger scales and the
    // layouts could differ.
    auto lGroup = GroupOf(2.0 * aScale, {{1, lScaled(lL)}, {2, lScaled(lTriangle)}, {3, lScaled(Rectangle(30, 15))}},
                          0b100, 90.0);
    const double lS = aScale;
    KvNestingInstance lInstance(*lGroup, {1, 1, 250, 250}, {},
                                {1, 300 * lS, 200 * lS, 0, 0, 0, 0, 4, {{120 * lS, 80 * lS, 30 * lS, 30 * lS}}});
    for (int lPiece = 0; lPiece < 15; ++lPiece) lInstance.AddPiece(1 + lPiece % 3, lPiece);
    lInstance.Start();
    return Results(lInstance);
  };
  const std::vector<KvResultPiece> lUnit = lRun(1.0);
  // All 15 pieces must fit, so that the comparison covers every one of them.
  ASSERT_EQ(lUnit.size(), 15u);
  for (double lScale : {10.0, 100.0, 1000.0}) {
    const std::vector<KvResultPiece> lScaled = lRun(lScale);
    ASSERT_EQ(lScaled.size(), lUnit.size()) << lScale;
    for (size_t lIndex = 0; lIndex < lUnit.size(); ++lIndex) {
      EXPECT_EQ(lScaled[lIndex].Key, lUnit[lIndex].Key) << lScale << " #" << lIndex;
      EXPECT_EQ(lScaled[lIndex].Angle, lUnit[lIndex].Angle) << lScale << " #" << lIndex;
      EXPECT_EQ(lScaled[lIndex].Mirrored, lUnit[lIndex].Mirrored) << lScale << " #" << lIndex;
      // Divided back to the unit scale before comparing: at a scale of 1000 the tolerance of 1e-4
      // allows a shift of 0.1 in sheet lengths.
      EXPECT_NEAR(lScaled[lIndex].X / lScale, lUnit[lIndex].X, 1e-4) << lScale << " #" << lIndex;
      EXPECT_NEAR(lScaled[lIndex].Y / lScale, lUnit[lIndex].Y, 1e-4) << lScale << " #" << lIndex;
    }
  }
}

// A pass taken up again after its first pieces places the rest as the whole pass did; a piece that fits nowhere
// ends the settled part, since the layouts after it depend on what was found not to fit.
TEST(KvPlacement, SettledLayoutGoesOnAsTheWholePass) {
  // Shape 3 is 400 long and the sheet 300 x 200, so it fits in neither direction; it is the one
  // that ends the settled part.
  auto lGroup = GroupOf(
      2.0,
      {{1, {{0, 0}, {60, 0}, {60, 20}, {20, 20}, {20, 60}, {0, 60}}}, {2, Rectangle(35, 25)}, {3, Rectangle(400, 10)}},
      0b100, 90.0);
  KvPlacementSheet lSheet;
  lSheet.Group = lGroup.get();
  // Top, right, bottom, left and area: 300 along X, 200 along Y, 60000 in all.
  lSheet.Usable = {200, 300, 0, 0, 60000};
  lSheet.Clock = KvSteadyClock();
  // Computed from the usable rectangle, so it has to come after that is set.
  lSheet.Key = KvPlacementSheetKey(lSheet.Usable, {});
  // Places the shapes from index aFrom on. The index serves as the key, so a piece gets the same
  // key whether the pass starts at 0 or is taken up later.
  const auto lPlace = [&](KvLayout& aLayout, const std::vector<int64_t>& aShapes, size_t aFrom) {
    for (size_t lIndex = aFrom; lIndex < aShapes.size(); ++lIndex) {
      const KvShape& lShape = lGroup->Shape(aShapes[lIndex]);
      std::optional<KvPlacement> lPlacement = KvPlacePiece(lSheet, aLayout, std::to_string(lIndex), lShape);
      // A shape that fits nowhere is recorded in the layout instead of being added to it, so the
      // layout then has fewer pieces than shapes tried.
      if (lPlacement)
        KvAddToLayout(aLayout, std::move(*lPlacement));
      else
        aLayout.UnplaceableShapes.insert(lShape.Id);
    }
  };
  const struct {
    std::vector<int64_t> theShapes;
    // In the first case all nine shapes fit and all are settled; in the second the shape at index
    // 3 does not, which leaves the three before it.
    size_t theSettled;
  } lCases[] = {{{1, 2, 1, 2, 2, 1, 2, 1, 2}, 9}, {{1, 2, 1, 3, 2, 1, 2}, 3}};
  for (const auto& lCase : lCases) {
    KvLayout lWhole = KvStartLayout(lSheet, {KvRectPath(lSheet.Usable)});
    lPlace(lWhole, lCase.theShapes, 0);
    EXPECT_EQ(lWhole.Settled, lCase.theSettled);
    for (size_t lFrom : {size_t{1}, size_t{3}, lCase.theSettled}) {
      KvLayout lAgain = KvSettledLayout(lWhole, lFrom);
      ASSERT_EQ(lAgain.Pieces.size(), std::min(lFrom, lCase.theSettled));
      // The number of pieces can serve as the index of the next shape only because nothing was
      // left out within the settled part. Past a shape that did not fit, it would lag behind by
      // one.
      lPlace(lAgain, lCase.theShapes, lAgain.Pieces.size());
      ASSERT_EQ(lAgain.Pieces.size(), lWhole.Pieces.size()) << lFrom;
      for (size_t lIndex = 0; lIndex < lWhole.Pieces.size(); ++lIndex) {
        EXPECT_EQ(lAgain.Pieces[lIndex].Key, lWhole.Pieces[lIndex].Key) << lFrom;
        EXPECT_EQ(lAgain.Pieces[lIndex].Orientation.Key, lWhole.Pieces[lIndex].Orientation.Key) << lFrom;
        // Equal without a tolerance: the resumed pass must make the same computations, not just
        // similar ones.
        EXPECT_EQ(lAgain.Pieces[lIndex].X, lWhole.Pieces[lIndex].X) << lFrom;
        EXPECT_EQ(lAgain.Pieces[lIndex].Y, lWhole.Pieces[lIndex].Y) << lFrom;
      }
    }
  }
}

// The parameter is the mode, so each test runs once with the plain pass and once with the search.
class KvRunsTest : public ::testing::TestWithParam<int32_t> {
 protected:
  KvRunsTest()
      : theGroup(GroupOf(0.0, {{1, {{0, 0}, {60, 0}, {60, 20}, {20, 20}, {20, 60}, {0, 60}}}, {2, Rectangle(35, 25)}},
                         0b100, 90.0)) {}

  // Every call gives the same 14 pieces, keys 100 to 113 with the two shapes in turn, on the same
  // group. Instances therefore differ only in their callbacks.
  std::unique_ptr<KvNestingInstance> Instance(KvCallbacks aCallbacks = {}) {
    auto lInstance = std::make_unique<KvNestingInstance>(*theGroup, std::array<int32_t, 4>{GetParam(), 3, 250, 250},
                                                         std::move(aCallbacks), Sheet(300, 200));
    for (int lPiece = 0; lPiece < 14; ++lPiece) lInstance->AddPiece(1 + lPiece % 2, 100 + lPiece);
    return lInstance;
  }

  std::unique_ptr<KvNestingGroup> theGroup;
};

TEST_P(KvRunsTest, FreshInstancesGiveTheSameBytes) {
  auto lFirst = Instance();
  lFirst->Start();
  // This instance is new but the group is not: whatever the first run left in the group must not
  // change the result.
  auto lSecond = Instance();
  lSecond->Start();
  EXPECT_GT(lFirst->ResultPieceCount(), 0);
  EXPECT_TRUE(SameBytes(Results(*lFirst), Results(*lSecond)));
  ExpectValidLayout(*lFirst);
}

TEST_P(KvRunsTest, FourThreadsGiveTheSerialResults) {
  auto lSerial = Instance();
  lSerial->Start();
  const std::vector<KvResultPiece> lExpected = Results(*lSerial);
  std::vector<std::unique_ptr<KvNestingInstance>> lInstances;
  // All instances exist before the first thread starts, since the threads hold references to
  // elements of this vector and it must not grow under them.
  for (int lThread = 0; lThread < 4; ++lThread) lInstances.push_back(Instance());
  std::vector<std::thread> lThreads;
  for (auto& lInstance : lInstances) lThreads.emplace_back([&lInstance] { lInstance->Start(); });
  for (std::thread& lThread : lThreads) lThread.join();
  for (auto& lInstance : lInstances) EXPECT_TRUE(SameBytes(Results(*lInstance), lExpected));
}

TEST_P(KvRunsTest, StopFromAnotherThreadEndsTheRunWithAValidPartialResult) {
  std::atomic<int> lCompleted{0};
  std::atomic<int> lFound{0};
  std::atomic<bool> lStopped{false};
  KvCallbacks lCallbacks;
  lCallbacks.OnComplete = [&] { ++lCompleted; };
  // The first result waits for the Stop, so that it comes while the run goes on, however quick the run.
  lCallbacks.OnFoundBetter = [&] {
    // Counted before the wait, because the stopper waits for this count; the other way round, both
    // threads would wait for ever. Once the flag is set, later results pass straight through.
    ++lFound;
    while (!lStopped.load()) std::this_thread::yield();
  };
  auto lInstance = Instance(std::move(lCallbacks));
  // Also watches for completion, so that a run that finds nothing does not leave this thread
  // waiting and the join below hanging.
  std::thread lStopper([&] {
    while (lFound.load() == 0 && lCompleted.load() == 0) std::this_thread::yield();
    lInstance->Stop();
    // Set only after Stop has returned, so the run cannot go on before the request is in.
    lStopped.store(true);
  });
  lInstance->Start();
  lStopper.join();
  // A stopped run still reports completion, exactly once, and the request is cleared by the time
  // Start returns.
  EXPECT_EQ(lCompleted.load(), 1);
  EXPECT_FALSE(lInstance->StopRequested());
  EXPECT_EQ(lInstance->Progress() >> 32 >= 1, true);
  ExpectValidLayout(*lInstance);
}

TEST_P(KvRunsTest, PauseIsAnsweredOnceAndTheSamePieceGoesOn) {
  int lSuspends = 0;
  KvCallbacks lCallbacks;
  lCallbacks.OnReadyForSuspend = [&] { ++lSuspends; };
  auto lPaused = Instance(std::move(lCallbacks));
  // Asked for before the run begins, so the request has to last until Start. Nothing here resumes
  // the run: it goes on once the callback returns.
  lPaused->Pause();
  lPaused->Start();
  EXPECT_EQ(lSuspends, 1);
  auto lPlain = Instance();
  lPlain->Start();
  EXPECT_TRUE(SameBytes(Results(*lPaused), Results(*lPlain)));
}

INSTANTIATE_TEST_SUITE_P(BothModes, KvRunsTest, ::testing::Values(1, 2));

// The search starts from the engine's pass over the pieces in the order added and keeps the best it finds: never
// higher up, and with enough passes lower down on a mix that the order matters for.
TEST(KvPlacement, SearchIsNeverWorseThanTheEnginePass) {
  auto lGroup = GroupOf(0.0,
                        {{1, {{0, 0}, {60, 0}, {60, 20}, {20, 20}, {20, 60}, {0, 60}}},
                         {2, Rectangle(35, 25)},
                         {3, {{0, 0}, {50, 0}, {25, 40}}}},
                        0b100, 90.0);
  const auto lUsedHeight = [&](int32_t aMode, int32_t aPasses) {
    // A sheet 150 long and 1000 wide has room for all 15 pieces, so layouts differ in how far up
    // they reach, not in how many pieces they hold.
    KvNestingInstance lInstance(*lGroup, {aMode, aPasses, 250, 250}, {}, Sheet(150, 1000));
    for (int lPiece = 0; lPiece < 15; ++lPiece) lInstance.AddPiece(1 + lPiece % 3, lPiece);
    lInstance.Start();
    EXPECT_EQ(lInstance.ResultPieceCount(), 15);
    ExpectValidLayout(lInstance);
    // The highest edge of any placed outline, the measure by which the layouts are compared.
    double lTop = 0.0;
    for (const KvPlacement& lPiece : lInstance.ResultPlacements())
      lTop = std::max(lTop, KvBoundsOf(KvPlacedOutline(lPiece)).MaxY);
    return lTop;
  };
  const double lEngine = lUsedHeight(1, 1);
  // A single pass may only equal the engine's, hence the allowance for rounding; 200 passes must
  // come out lower by more than a whole unit.
  EXPECT_LE(lUsedHeight(2, 1), lEngine + 1e-9);
  EXPECT_LT(lUsedHeight(2, 200), lEngine - 1.0);
}

}  // namespace
