#include "Engine/uSheetCombinationOptimizer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <pthread.h>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/ZrCodecTestSupport.h"
#include "uZrApplication.h"

namespace {

constexpr std::int32_t cMaxInt = std::numeric_limits<std::int32_t>::max();

struct TPiece {
  std::int32_t Length, Width;
  bool CanRotate;
};

// Sets up the search as the rectangles algorithm does: sheet and pieces enlarged by one kerf, weight = area.
void Configure(TSheetCombinationOptimizer& aOpt, std::int32_t aLength, std::int32_t aWidth, std::int32_t aKerf,
               const std::vector<TPiece>& aPieces) {
  aOpt.SetSheetLength(aLength + aKerf);
  aOpt.SetSheetWidth(aWidth + aKerf);
  TRects lForms;
  for (const TPiece& p : aPieces)
    lForms.Add(p.Length + aKerf, p.Width + aKerf, 1, 0, static_cast<std::int64_t>(p.Length) * p.Width, 0, 0,
               p.CanRotate, false);
  aOpt.SetAvailableForms(lForms);
}

// Whether the rectangles inside the area can be cut apart by through-cuts, tried one line at a time.
bool Separable(const std::vector<TRectOnPos>& aRects, std::int32_t aLeft, std::int32_t aTop, std::int32_t aRight,
               std::int32_t aBottom) {
  if (aRects.size() <= 1) return true;
  for (int lVertical = 0; lVertical < 2; ++lVertical) {
    for (const TRectOnPos& c : aRects) {
      for (const std::int32_t lPos : {lVertical ? c.X : c.Y, lVertical ? c.X + c.Length : c.Y + c.Width}) {
        if (lPos <= (lVertical ? aLeft : aTop) || lPos >= (lVertical ? aRight : aBottom)) continue;
        std::vector<TRectOnPos> lBefore, lAfter;
        bool lCrosses = false;
        for (const TRectOnPos& r : aRects) {
          const std::int32_t lFrom = lVertical ? r.X : r.Y;
          const std::int32_t lTo = lVertical ? r.X + r.Length : r.Y + r.Width;
          if (lTo <= lPos)
            lBefore.push_back(r);
          else if (lFrom >= lPos)
            lAfter.push_back(r);
          else
            lCrosses = true;
        }
        if (lCrosses || lBefore.empty() || lAfter.empty()) continue;
        return lVertical
                   ? Separable(lBefore, aLeft, aTop, lPos, aBottom) && Separable(lAfter, lPos, aTop, aRight, aBottom)
                   : Separable(lBefore, aLeft, aTop, aRight, lPos) && Separable(lAfter, aLeft, lPos, aRight, aBottom);
      }
    }
  }
  return false;
}

bool Overlap(const TRectOnPos& a, const TRectOnPos& b) {
  return a.X < b.X + b.Length && b.X < a.X + a.Length && a.Y < b.Y + b.Width && b.Y < a.Y + a.Width;
}

// Checks a published combination against the pieces it came from; returns a text naming the first fault.
std::string CheckLayout(const TRectsOnPos& aComb, const TRectsOnPos& aWaste, std::int32_t aLength, std::int32_t aWidth,
                        std::int32_t aKerf, const std::vector<TPiece>& aPieces) {
  std::vector<TRectOnPos> lRects;
  std::multimap<std::pair<std::int32_t, std::int32_t>, bool> lPool;
  for (const TPiece& p : aPieces) lPool.insert({{p.Length, p.Width}, p.CanRotate});
  for (std::int32_t i = 0; i < aComb.Count(); ++i) {
    const TRectOnPos r = *aComb.GetItem(i);
    lRects.push_back(r);
    // The piece itself, without its kerf, must lie in the trimmed sheet.
    const std::int32_t lLength = r.Length - aKerf, lWidth = r.Width - aKerf;
    if (r.X < 0 || r.Y < 0 || r.X + lLength > aLength || r.Y + lWidth > aWidth)
      return fmt::format("piece {} at {},{} outside the sheet", i, r.X, r.Y);
    auto lIt = lPool.find({lLength, lWidth});
    if (lIt == lPool.end()) {
      lIt = lPool.find({lWidth, lLength});
      if (lIt != lPool.end() && !lIt->second) lIt = lPool.end();
    }
    if (lIt == lPool.end()) return fmt::format("piece {} ({}x{}) not in the input", i, lLength, lWidth);
    lPool.erase(lIt);
  }
  for (size_t i = 0; i < lRects.size(); ++i)
    for (size_t j = i + 1; j < lRects.size(); ++j) {
      const TRectOnPos& a = lRects[i];
      const TRectOnPos& b = lRects[j];
      // The pieces without kerf must keep the kerf apart in at least one direction.
      const bool lApartX = a.X + a.Length - aKerf + aKerf <= b.X || b.X + b.Length - aKerf + aKerf <= a.X;
      const bool lApartY = a.Y + a.Width - aKerf + aKerf <= b.Y || b.Y + b.Width - aKerf + aKerf <= a.Y;
      if (!lApartX && !lApartY) return fmt::format("pieces {} and {} closer than the kerf", i, j);
    }
  if (!Separable(lRects, 0, 0, aLength + aKerf, aWidth + aKerf)) return "not guillotine-separable";
  std::int64_t lField = 0;
  for (const TRectOnPos& r : lRects) lField += static_cast<std::int64_t>(r.Length) * r.Width;
  for (std::int32_t i = 0; i < aWaste.Count(); ++i) {
    const TRectOnPos& w = *aWaste.GetItem(i);
    if (w.X < 0 || w.Y < 0 || w.X + w.Length > aLength + aKerf || w.Y + w.Width > aWidth + aKerf)
      return fmt::format("waste {} outside the sheet", i);
    for (const TRectOnPos& r : lRects)
      if (Overlap(w, r)) return fmt::format("waste {} overlaps a piece", i);
    for (std::int32_t j = i + 1; j < aWaste.Count(); ++j)
      if (Overlap(w, *aWaste.GetItem(j))) return fmt::format("waste {} overlaps waste {}", i, j);
    lField += static_cast<std::int64_t>(w.Length) * w.Width;
  }
  if (lField != static_cast<std::int64_t>(aLength + aKerf) * (aWidth + aKerf)) return "pieces and waste do not tile";
  return {};
}

// Four pieces of half the sheet less the kerf: the sheet enlarged by one kerf takes them edge to edge.
TEST(TSheetCombinationOptimizer, PerfectFitPlacesEveryPieceAndStopsAtOnce) {
  for (const std::int32_t lKerf : {0, 400}) {
    SCOPED_TRACE(lKerf);
    const std::int32_t L = 280000, W = 207000;
    const std::vector<TPiece> lPieces(4, TPiece{(L - lKerf) / 2, (W - lKerf) / 2, false});
    TSheetCombinationOptimizer lOpt(nullptr);
    Configure(lOpt, L, W, lKerf, lPieces);
    lOpt.theInitStep1Tries = lOpt.theInitStep2Tries = 4;
    int lFound = 0, lComplete = 0;
    lOpt.OnFoundBetter = [&] { ++lFound; };
    lOpt.OnSheetComplete = [&] { ++lComplete; };
    lOpt.Start();
    EXPECT_EQ(lOpt.GetBestCombination().Count(), 4);
    EXPECT_EQ(lOpt.GetBestWaste().Count(), 0);
    EXPECT_EQ(lOpt.GetBestWasteField(), 0);
    EXPECT_EQ(lOpt.GetCombinationCount(), 1);
    EXPECT_EQ(lFound, 1);
    EXPECT_EQ(lComplete, 1);
    EXPECT_EQ(CheckLayout(lOpt.GetBestCombination(), lOpt.GetBestWaste(), L, W, lKerf, lPieces), "");
  }
}

// One piece kind in a quantity that fills the sheet nearly up: the search goes one level deeper per piece, and
// runs on a thread whose stack holds a few hundred frames at most.
TEST(TSheetCombinationOptimizer, SearchDepthDoesNotDependOnTheThreadStack) {
  const std::int32_t L = 280000, W = 207000, n = 15000;
  const std::vector<TPiece> lPieces(n, TPiece{1000, 1000, true});
  TSheetCombinationOptimizer lOpt(nullptr);
  Configure(lOpt, L, W, 0, lPieces);
  lOpt.theMaxCombs = 3;
  pthread_attr_t lAttr;
  ASSERT_EQ(pthread_attr_init(&lAttr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&lAttr, 256 * 1024), 0);
  pthread_t lThread;
  const auto lStart = [](void* aOpt) -> void* {
    static_cast<TSheetCombinationOptimizer*>(aOpt)->Start();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&lThread, &lAttr, lStart, &lOpt), 0);
  pthread_join(lThread, nullptr);
  pthread_attr_destroy(&lAttr);

  const TRectsOnPos& lBest = lOpt.GetBestCombination();
  ASSERT_EQ(lBest.Count(), n);
  // Every piece on its own cell of the 10 mm grid, inside the sheet.
  std::vector<bool> lCells(static_cast<size_t>(L / 1000) * (W / 1000), false);
  for (std::int32_t i = 0; i < n; ++i) {
    const TRectOnPos& r = *lBest.GetItem(i);
    ASSERT_TRUE(r.X % 1000 == 0 && r.Y % 1000 == 0 && r.Length == 1000 && r.Width == 1000) << i;
    ASSERT_TRUE(r.X >= 0 && r.Y >= 0 && r.X + r.Length <= L && r.Y + r.Width <= W) << i;
    const size_t lCell = static_cast<size_t>(r.Y / 1000) * (L / 1000) + static_cast<size_t>(r.X / 1000);
    ASSERT_FALSE(lCells[lCell]) << "two pieces at " << r.X << "," << r.Y;
    lCells[lCell] = true;
  }
}

struct TRandomCase {
  std::int32_t Length, Width, Kerf;
  std::vector<TPiece> Pieces;
};

TRandomCase RandomCase(std::uint32_t aSeed) {
  std::mt19937 lRandom(aSeed);
  const auto lIn = [&](std::int32_t a, std::int32_t b) {
    return std::uniform_int_distribution<std::int32_t>(a, b)(lRandom);
  };
  TRandomCase c;
  c.Length = lIn(2000, 300000);
  c.Width = lIn(2000, 220000);
  c.Kerf = lIn(0, 3) == 0 ? 0 : lIn(1, 500);
  const std::int32_t lSizes = lIn(1, 6);
  std::vector<TPiece> lKinds;
  for (std::int32_t i = 0; i < lSizes; ++i)
    lKinds.push_back(
        {lIn(c.Length / 20 + 1, c.Length / 2 + 1), lIn(c.Width / 20 + 1, c.Width / 2 + 1), lIn(0, 1) == 1});
  const std::int32_t n = lIn(1, 30);
  for (std::int32_t i = 0; i < n; ++i) c.Pieces.push_back(lKinds[static_cast<size_t>(lIn(0, lSizes - 1))]);
  return c;
}

TEST(TSheetCombinationOptimizer, RandomInputsGiveValidGuillotineLayouts) {
  for (std::uint32_t lSeed = 1; lSeed <= 200; ++lSeed) {
    const TRandomCase c = RandomCase(lSeed);
    std::mt19937 lRandom(lSeed * 7919u);
    TSheetCombinationOptimizer lOpt(nullptr);
    Configure(lOpt, c.Length, c.Width, c.Kerf, c.Pieces);
    lOpt.theMaxCombs = 300;
    lOpt.theInitStep1Tries = 1 + lRandom() % 3;
    lOpt.theInitStep2Tries = 1 + lRandom() % 3;
    lOpt.theFirstCutDirection = static_cast<TCutDirection>(lRandom() % 3);
    lOpt.SetMaxCutDepth(lRandom() % 2 ? cMaxInt : static_cast<std::int32_t>(lRandom() % 3));
    lOpt.SetStripCutting(lRandom() % 4 == 0 ? static_cast<TStripCutting>(1 + lRandom() % 2) : scNone);
    lOpt.SetMaxCutSizeAtRightEdge(c.Kerf);
    lOpt.SetMaxCutSizeAtBottomEdge(c.Kerf);
    lOpt.theElementSelectionStrategy = lRandom() % 2 ? essBySize : essByWeight;
    lOpt.theDoEqualAndMoreEqual = lRandom() % 2 == 0;
    lOpt.theOnlyBigToSmall = lRandom() % 5 == 0;
    if (lRandom() % 4 == 0) lOpt.SetMinCutSize(c.Kerf + static_cast<std::int32_t>(lRandom() % 3000));
    // A third of the sheets have holes, the first one often at the corner.
    std::vector<TSheetCombinationOptimizer::TBlockedArea> lHoles;
    if (lRandom() % 3 == 0) {
      for (std::uint32_t h = 1 + lRandom() % 3; h > 0; --h) {
        const std::int32_t x =
            lHoles.empty() && lRandom() % 2 == 0 ? 0 : static_cast<std::int32_t>(lRandom() % c.Length);
        const std::int32_t y = static_cast<std::int32_t>(lRandom() % c.Width);
        lHoles.push_back({x, y, x + 1 + static_cast<std::int32_t>(lRandom() % (c.Length / 3 + 1)),
                          y + 1 + static_cast<std::int32_t>(lRandom() % (c.Width / 3 + 1))});
      }
      lOpt.SetBlockedAreas(lHoles, c.Kerf);
    }
    int lFound = 0;
    lOpt.OnFoundBetter = [&] {
      ++lFound;
      const std::string lFault =
          CheckLayout(lOpt.GetBestCombination(), lOpt.GetBestWaste(), c.Length, c.Width, c.Kerf, c.Pieces);
      EXPECT_EQ(lFault, "") << "seed " << lSeed;
      for (std::int32_t i = 0; i < lOpt.GetBestCombination().Count(); ++i) {
        const TRectOnPos& r = *lOpt.GetBestCombination().GetItem(i);
        for (const auto& b : lHoles)
          EXPECT_FALSE(r.X < b.X1 && b.X0 < r.X + r.Length - c.Kerf && r.Y < b.Y1 && b.Y0 < r.Y + r.Width - c.Kerf)
              << "seed " << lSeed << ": piece " << i << " over a hole";
      }
    };
    lOpt.Start();
    EXPECT_LE(lOpt.GetCombinationCount(), 300) << "seed " << lSeed;
    // The search lays out only what the divider can cut apart.
    EXPECT_EQ(lOpt.GetRejectedCount(), 0) << "seed " << lSeed;

    if (HasFailure()) break;
  }
}

// A run of many different pieces that would take very long to finish.
std::vector<TPiece> ManyPieces(std::int32_t aCount, std::uint32_t aSeed) {
  std::mt19937 lRandom(aSeed);
  std::vector<TPiece> lPieces;
  for (std::int32_t i = 0; i < aCount; ++i)
    lPieces.push_back({static_cast<std::int32_t>(10000 + lRandom() % 60000),
                       static_cast<std::int32_t>(8000 + lRandom() % 50000), true});
  return lPieces;
}

TEST(TSheetCombinationOptimizer, CancelFromAnotherThreadEndsTheSearch) {
  TSheetCombinationOptimizer lOpt(nullptr);
  Configure(lOpt, 280000, 207000, 400, ManyPieces(60, 5));
  lOpt.theInitStep1Tries = lOpt.theInitStep2Tries = 4;
  lOpt.SetReduceStepsSwitchLimit(0);
  lOpt.SetFastMethodSwitchLimit(0);
  lOpt.SetVeryFastMethodSwitchLimit(0);
  std::atomic<bool> lSuspendSeen{false};
  lOpt.OnReadyForSuspend = [&] { lSuspendSeen = true; };
  std::promise<void> lFirst;
  std::atomic<bool> lSignalled{false};
  lOpt.OnFoundBetter = [&] {
    if (!lSignalled.exchange(true)) lFirst.set_value();
  };
  auto lRun = std::async(std::launch::async, [&] { lOpt.Start(); });
  ASSERT_EQ(lFirst.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  lOpt.Pause();
  while (!lSuspendSeen && lRun.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
  }
  EXPECT_TRUE(lSuspendSeen.load());
  lOpt.Cancel();
  ASSERT_EQ(lRun.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the search did not stop";
  EXPECT_GT(lOpt.GetBestCombination().Count(), 0);
  // A cancelled optimiser does not search again until it is reset.
  lOpt.Start();
  EXPECT_EQ(lOpt.GetCombinationCount(), 0);
  lOpt.Reset();
  EXPECT_FALSE(lOpt.GetCancelled());
}

// A cancel that comes while the pieces are sorted and counted ends the run before its search: nothing is tried,
// nothing published, and the end of the sheet is reported once.
TEST(TSheetCombinationOptimizer, ACancelDuringThePreparationEndsTheRunBeforeTheSearch) {
  TSheetCombinationOptimizer lOpt(nullptr);
  Configure(lOpt, 280000, 207000, 400, ManyPieces(60, 5));
  std::int32_t lBetter = 0, lComplete = 0;
  lOpt.OnFoundBetter = [&] { ++lBetter; };
  lOpt.OnSheetComplete = [&] { ++lComplete; };
  lOpt.Cancel();
  lOpt.Start();
  EXPECT_FALSE(lOpt.GetAvailableForms().Prepared()) << "the sort did not stop";
  EXPECT_EQ(lOpt.GetCombinationCount(), 0);
  EXPECT_EQ(lOpt.GetBestCombination().Count(), 0);
  EXPECT_EQ(lBetter, 0);
  EXPECT_EQ(lComplete, 1);
}

// With the dynamic method switch off the three limits are 0: the tries and methods then stay as configured and
// the run ends by its combination limit.
TEST(TSheetCombinationOptimizer, SwitchLimitsOfZeroNeverFire) {
  struct TCase {
    double Limit;
    bool Fires;
  };
  for (const TCase& c : {TCase{0.0, false}, TCase{1e-9, true}}) {
    SCOPED_TRACE(c.Limit);
    TSheetCombinationOptimizer lOpt(nullptr);
    Configure(lOpt, 280000, 207000, 400, ManyPieces(30, 11));
    lOpt.theInitStep1Tries = lOpt.theInitStep2Tries = 3;
    lOpt.SetReduceStepsSwitchLimit(c.Limit);
    lOpt.SetFastMethodSwitchLimit(c.Limit);
    lOpt.SetVeryFastMethodSwitchLimit(c.Limit);
    lOpt.theMaxCombs = 3000;
    lOpt.Start();
    // Fired at once, the switches leave one alternative per level: the weakest search, over at once.
    if (c.Fires)
      EXPECT_LT(lOpt.GetCombinationCount(), 3000);
    else
      EXPECT_EQ(lOpt.GetCombinationCount(), 3000);
    EXPECT_EQ(lOpt.GetStep1Tries(), c.Fires ? 1 : 3);
    EXPECT_EQ(lOpt.GetStep2Tries(), c.Fires ? 1 : 3);
    EXPECT_EQ(lOpt.GetFastMethod(), c.Fires);
  }
}

TEST(TSheetCombinationOptimizer, CombinationLimitIs64Bit) {
  const std::vector<TPiece> lPieces = ManyPieces(8, 3);
  struct TCase {
    std::int64_t Limit;
    std::int64_t Expected;  // -1: the search ends by itself, above 5 combinations
  };
  for (const TCase& c : {TCase{1, 1}, TCase{5, 5}, TCase{(std::int64_t{1} << 32) + 5, -1}, TCase{0, -1}}) {
    TSheetCombinationOptimizer lOpt(nullptr);
    Configure(lOpt, 100000, 80000, 0, lPieces);
    lOpt.theInitStep1Tries = lOpt.theInitStep2Tries = 2;
    lOpt.theMaxCombs = c.Limit;
    lOpt.Start();
    if (c.Expected >= 0)
      EXPECT_EQ(lOpt.GetCombinationCount(), c.Expected) << c.Limit;
    else
      EXPECT_GT(lOpt.GetCombinationCount(), 5) << c.Limit;
  }
}

TEST(TSheetCombinationOptimizer, SizesSaturateAtTheIntegerMaximum) {
  EXPECT_EQ(TSheetCombinationOptimizer::SaturatedAdd(cMaxInt, 400), cMaxInt);
  EXPECT_EQ(TSheetCombinationOptimizer::SaturatedAdd(cMaxInt - 400, 400), cMaxInt);
  EXPECT_EQ(TSheetCombinationOptimizer::SaturatedAdd(1000, 400), 1400);
  TSheetCombinationOptimizer lOpt(nullptr);
  lOpt.SetMinShorterRecycleSize(std::int64_t{cMaxInt} + 400);
  lOpt.SetMinLongerRecycleSize(std::int64_t{cMaxInt} + 400);
  lOpt.SetPrefShorterRecycleSize(std::int64_t{cMaxInt} + 400);
  lOpt.SetPrefLongerRecycleSize(std::int64_t{cMaxInt} + 400);
  lOpt.SetMaxHorzCutLength(std::int64_t{cMaxInt} + 400);
  EXPECT_EQ(lOpt.GetMinShorterRecycleSize(), cMaxInt);
  EXPECT_EQ(lOpt.GetPrefLongerRecycleSize(), cMaxInt);
  EXPECT_EQ(lOpt.GetMaxHorzCutLength(), cMaxInt);
  // No remnant qualifies, and the search still runs over the whole sheet.
  Configure(lOpt, 100000, 80000, 400, {{30000, 20000, false}});
  lOpt.Start();
  ASSERT_EQ(lOpt.GetBestCombination().Count(), 1);
  EXPECT_EQ(lOpt.GetBestWaste().WastedField(lOpt.GetMinShorterRecycleSize(), lOpt.GetMinLongerRecycleSize()),
            lOpt.GetBestWasteField());
}

TEST(TSheetCombinationOptimizer, SheetBeyondBothCutLengthsYieldsNothing) {
  auto& lCapture = ZrCodecTest::TZrLogCapture::Instance();
  lCapture.Clear();
  const TZrLogLevel lLevel = ZrApplication().Log().LogLevel();
  ZrApplication().Log().SetLogLevel(TZrLogLevel::llInfo);
  TSheetCombinationOptimizer lOpt(nullptr);
  Configure(lOpt, 100000, 80000, 0, {{1000, 1000, false}});
  lOpt.SetMaxHorzCutLength(99999);
  lOpt.SetMaxVertCutLength(79999);
  int lComplete = 0;
  lOpt.OnSheetComplete = [&] { ++lComplete; };
  lOpt.Start();
  ZrApplication().Log().SetLogLevel(lLevel);
  EXPECT_EQ(lOpt.GetBestCombination().Count(), 0);
  EXPECT_EQ(lOpt.GetCombinationCount(), 0);
  EXPECT_EQ(lComplete, 1);
  int lInfos = 0;
  for (const auto& lLine : lCapture.Lines())
    if (lLine.theMessage ==
        "Optimization of sheet 100000x80000 failed because both dimentions exceed the maximum cut length!")
      ++lInfos;
  EXPECT_EQ(lInfos, 1);
}

TEST(TSheetCombinationOptimizer, RespectsLimitsOfTheDevice) {
  struct TCase {
    const char* Name;
    std::int32_t Depth;
    TCutDirection First;
    std::int32_t HorzCut;
    TCutDirection Expected;
  };
  // Strips of 3 pieces each along the length; the second strip shorter.
  const std::vector<TPiece> lPieces = {{30000, 20000, false},
                                       {30000, 20000, false},
                                       {30000, 20000, false},
                                       {25000, 15000, false},
                                       {25000, 15000, false}};
  for (const TCase& c : {TCase{"two stages, horizontal first", 1, cdHorizontal, cMaxInt, cdHorizontal},
                         TCase{"two stages, vertical first", 1, cdVertical, cMaxInt, cdVertical},
                         TCase{"horizontal cuts too short", cMaxInt, cdAny, 99999, cdVertical}}) {
    TSheetCombinationOptimizer lOpt(nullptr);
    Configure(lOpt, 100000, 80000, 0, lPieces);
    lOpt.SetMaxCutDepth(c.Depth);
    lOpt.theFirstCutDirection = c.First;
    lOpt.SetMaxHorzCutLength(c.HorzCut);
    lOpt.theInitStep1Tries = lOpt.theInitStep2Tries = 2;
    lOpt.Start();
    EXPECT_EQ(lOpt.GetBestCombination().Count(), 5) << c.Name;
    EXPECT_EQ(lOpt.GetBestFirstCutDirection(), c.Expected) << c.Name;
    TDivider lCheck;
    lCheck.theMaxCutDepth = c.Depth;
    lCheck.theMaxHorzCutLength = c.HorzCut;
    TCutDirection lFirst = c.First;
    TRectsOnPos lWaste;
    EXPECT_TRUE(lCheck.Divide(0, 0, lFirst, cdHorizontal, lOpt.GetBestCombination(), 80000, 100000, lWaste)) << c.Name;
    EXPECT_EQ(CheckLayout(lOpt.GetBestCombination(), lOpt.GetBestWaste(), 100000, 80000, 0, lPieces), "") << c.Name;
  }
}

TEST(TSheetCombinationOptimizer, GroupOrderAndHeavierPiecesComeFirst) {
  // Only one of the two pieces fits; the heavier one wins regardless of size.
  TSheetCombinationOptimizer lOpt(nullptr);
  lOpt.SetSheetLength(1000);
  lOpt.SetSheetWidth(1000);
  TRects lForms;
  lForms.Add(900, 900, 1, 0, 10, 0, 0, false, false);
  lForms.Add(800, 800, 1, 0, 50, 0, 0, false, false);
  lOpt.SetAvailableForms(lForms);
  lOpt.Start();
  ASSERT_EQ(lOpt.GetBestCombination().Count(), 1);
  EXPECT_EQ(lOpt.GetBestCombination().GetItem(0)->Length, 800);
  EXPECT_EQ(lOpt.GetBestNote1(), 50);

  // Of a group, the piece with the smaller order goes first: the big one (order 2) cannot go without the small.
  TRects lGroup;
  lGroup.Add(900, 900, 1, 0, 100, 7, 2, false, false);
  lGroup.Add(200, 200, 1, 0, 1, 7, 1, false, false);
  lOpt.Reset();
  lOpt.SetSheetLength(1000);
  lOpt.SetSheetWidth(1000);
  lOpt.SetAvailableForms(lGroup);
  lOpt.Start();
  ASSERT_EQ(lOpt.GetBestCombination().Count(), 1);
  EXPECT_EQ(lOpt.GetBestCombination().GetItem(0)->Length, 200);
}

// A bar: pieces along its length, the rest behind the last piece must be cuttable.
TEST(TSheetCombinationOptimizer, OneDimensionalRestMustBeCuttable) {
  for (const auto& [lMinCut, lWeight] : {std::pair{0, 450}, std::pair{60000, 440}}) {
    TSheetCombinationOptimizer lOpt(nullptr);
    lOpt.SetSheetLength(500000);
    lOpt.SetSheetWidth(10000);
    TRects lForms;
    for (const std::int32_t lLength : {200000, 150000, 100000, 90000})
      lForms.Add(lLength, 10000, 1, 0, lLength / 1000, 0, 0, false, false);
    lOpt.SetAvailableForms(lForms);
    lOpt.theIs1D = true;
    lOpt.theOnlyBigToSmall = true;
    lOpt.theFirstDirection = frm_ByLength;
    lOpt.theSecondDirection = frm_ByWidth;
    lOpt.SetMinCutSize(lMinCut);
    lOpt.SetMaxCutSizeAtRightEdge(400);
    lOpt.theInitStep1Tries = lOpt.theInitStep2Tries = 4;
    lOpt.Start();
    EXPECT_EQ(lOpt.GetBestNote1(), lWeight) << lMinCut;
    ASSERT_EQ(lOpt.GetBestWaste().Count(), 1) << lMinCut;
    EXPECT_EQ(lOpt.GetBestWaste().GetItem(0)->Length, 500000 - lWeight * 1000) << lMinCut;
    EXPECT_EQ(lOpt.GetBestFirstCutDirection(), cdVertical);
  }
}

// Two pieces each of aKinds sizes between 100 x 80 and aMaxLength x aMaxWidth (in 1/100 mm), rotatable, weight
// = area, on a 2800 x 2070 mm sheet with a 4 mm kerf; wide tries (4 and 3), no time switches.
void ConfigureWide(TSheetCombinationOptimizer& aOpt, std::int32_t aKinds, std::int32_t aPerKind,
                   std::int32_t aMaxLength, std::int32_t aMaxWidth, std::uint32_t aSeed) {
  constexpr std::int32_t cKerf = 400;
  std::mt19937 lRandom(aSeed);
  TRects lForms;
  for (std::int32_t k = 0; k < aKinds; ++k) {
    const auto l = static_cast<std::int32_t>(10000 + lRandom() % static_cast<std::uint32_t>(aMaxLength - 10000));
    const auto w = static_cast<std::int32_t>(8000 + lRandom() % static_cast<std::uint32_t>(aMaxWidth - 8000));
    for (std::int32_t i = 0; i < aPerKind; ++i)
      lForms.Add(l + cKerf, w + cKerf, 1, 0, static_cast<std::int64_t>(l) * w, 0, 0, true, false);
  }
  aOpt.SetSheetLength(280000 + cKerf);
  aOpt.SetSheetWidth(207000 + cKerf);
  aOpt.SetMaxCutSizeAtRightEdge(cKerf);
  aOpt.SetMaxCutSizeAtBottomEdge(cKerf);
  aOpt.SetAvailableForms(lForms);
  aOpt.theInitStep1Tries = 4;
  aOpt.theInitStep2Tries = 3;
  aOpt.SetReduceStepsSwitchLimit(0);
  aOpt.SetFastMethodSwitchLimit(0);
  aOpt.SetVeryFastMethodSwitchLimit(0);
}

std::uint64_t LayoutHash(const TRectsOnPos& aComb) {
  std::uint64_t h = 1469598103934665603ULL;
  for (std::int32_t i = 0; i < aComb.Count(); ++i) {
    const TRectOnPos& r = *aComb.GetItem(i);
    for (const std::int64_t v : {std::int64_t{r.X}, std::int64_t{r.Y}, std::int64_t{r.Length}, std::int64_t{r.Width}}) {
      h ^= static_cast<std::uint64_t>(v);
      h *= 1099511628211ULL;
    }
  }
  return h;
}

// Many small pieces, all of which fit: the last-sheet pruning works at nearly every level. The results were
// recorded when the score was still computed from the whole combination at each level; the search must find the
// same layout, piece by piece.
TEST(TSheetCombinationOptimizer, WideTriesWithLastSheetPruningKeepTheirResult) {
  struct TCase {
    std::int32_t Kinds, PerKind, MaxLength, MaxWidth;
    std::uint32_t Seed;
    std::int64_t Weight, Note3, WasteField;
    std::uint64_t Layout;
  };
  const TCase lCases[] = {
      {20, 2, 50000, 40000, 4, 34169862162, 1105587, 23041927438, 0x56201352d4b9faa7ULL},
      {12, 3, 50000, 40000, 9, 30983802210, 948039, 26329199390, 0x776e2847e5ac0d77ULL},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.Seed);
    TSheetCombinationOptimizer lOpt(nullptr);
    ConfigureWide(lOpt, c.Kinds, c.PerKind, c.MaxLength, c.MaxWidth, c.Seed);
    lOpt.theMaxCombs = 3000;
    lOpt.Start();
    EXPECT_EQ(lOpt.GetCombinationCount(), 3000);
    EXPECT_EQ(lOpt.GetBestCombination().Count(), c.Kinds * c.PerKind);
    EXPECT_EQ(lOpt.GetBestNote1(), c.Weight);
    EXPECT_EQ(lOpt.GetBestNote3(), c.Note3);
    EXPECT_EQ(lOpt.GetBestWasteField(), c.WasteField);
    EXPECT_EQ(lOpt.GetBestFirstCutDirection(), cdHorizontal);
    EXPECT_EQ(LayoutHash(lOpt.GetBestCombination()), c.Layout);
  }
}

// The last-sheet score kept up to date piece by piece equals the score of the whole combination at every better
// combination found, for layouts with many shared edges and lines.
TEST(TSheetCombinationOptimizer, LastSheetScoreMatchesTheWholeCombination) {
  for (std::uint32_t lSeed = 1; lSeed <= 6; ++lSeed) {
    SCOPED_TRACE(lSeed);
    TSheetCombinationOptimizer lOpt(nullptr);
    ConfigureWide(lOpt, 4 + 2 * static_cast<std::int32_t>(lSeed), 1 + lSeed % 3, 30000 + 10000 * (lSeed % 3),
                  25000 + 8000 * (lSeed % 2), lSeed);
    if (lSeed % 2 == 0) lOpt.theElementSelectionStrategy = essByWeight;
    lOpt.theMaxCombs = 150;
    std::int32_t lChecked = 0;
    lOpt.OnFoundBetter = [&] {
      const TRectsOnPos& b = lOpt.GetBestCombination();
      std::int64_t lBorder = 0;
      const std::int64_t lEdges = b.GetEdges(lOpt.GetSheetLength(), lOpt.GetSheetWidth(), lBorder);
      const std::int64_t lExpected =
          lBorder == 0 ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(std::floor(static_cast<long double>(b.GetField()) * lEdges /
                                                              static_cast<long double>(lBorder)));
      EXPECT_EQ(lOpt.GetBestNote3(), lExpected) << b.Count();
      ++lChecked;
    };
    lOpt.Start();
    EXPECT_GT(lChecked, 1);
  }
}

TEST(TStateHistory, KeepsDistinctKeysAndStartsAgainWhenFull) {
  TStateHistory lSet(4, 6);
  EXPECT_TRUE(lSet.Insert(0));
  EXPECT_FALSE(lSet.Insert(0));
  EXPECT_TRUE(lSet.Contains(0));
  for (std::uint64_t k = 1; k < 38; ++k) EXPECT_TRUE(lSet.Insert(k << 40)) << k;
  EXPECT_EQ(lSet.SlotCount(), 64u);
  for (std::uint64_t k = 1; k < 38; ++k) EXPECT_TRUE(lSet.Contains(k << 40)) << k;
  // Past load 0.6 of its largest size the set forgets what it had instead of refusing a new key.
  EXPECT_TRUE(lSet.Insert(12345));
  EXPECT_TRUE(lSet.Contains(12345));
  EXPECT_EQ(lSet.Count(), 1);
  lSet.Clear();
  EXPECT_FALSE(lSet.Contains(12345));

  // Keys that differ only above bit 32 stay apart.
  TStateHistory lWide;
  EXPECT_TRUE(lWide.Insert(0x100000001ULL));
  EXPECT_TRUE(lWide.Insert(0x200000001ULL));
  EXPECT_FALSE(lWide.Contains(1));
}

}  // namespace
