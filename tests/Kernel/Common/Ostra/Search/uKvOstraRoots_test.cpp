// The roots of a run on many kinds of piece: a stopped run builds none, the first-piece roots stop at the budget of
// piece entries (the first ones of the unbounded run), and the sorted size map of a root is built as the entries
// one by one would build it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "Kernel/Common/Ostra/OstraSearchFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace {

using namespace ostra_test;

// aKinds search groups of one piece each (the same 100 x 50 mm format, told apart by their weights) and a first
// try for every group, as the tries of a job have by default.
void AddKinds(TSearchWorld& aWorld, std::int32_t aKinds) {
  for (std::int32_t i = 0; i < aKinds; ++i) aWorld.Add(1, {10000, 5000, true, 0, 0.0, 1 + i});
  aWorld.theTry.FirstStepTries = std::numeric_limits<std::int32_t>::max();
}

// The pieces that the roots of one placed piece begin with, from the bottom of the stack (the order of the tries).
std::vector<std::int32_t> FirstPieces(TKvOstraOptimizer& aOptimizer) {
  std::vector<std::int32_t> lFirst;
  for (const auto& r : aOptimizer.Variants()) {
    if (r->Count() != 1) continue;
    const TKvOstraPiece* p = r->GetPieces().front().GetPiece();
    for (std::int32_t i = 0; i < aOptimizer.GetMyPieces()->Count(); ++i)
      if (aOptimizer.GetMyPieces()->GetItem(i) == p && std::find(lFirst.begin(), lFirst.end(), i) == lFirst.end())
        lFirst.push_back(i);
  }
  return lFirst;
}

}  // namespace

TEST(OstraRootsTest, AStoppedRunBuildsNoRootsForItsFirstPieces) {
  TSearchWorld lWorld;
  AddKinds(lWorld, 200);
  lWorld.Configure();
  ASSERT_EQ(lWorld.theOptimizer.GetSearchGroupCount(), 200);
  lWorld.theOptimizer.Cancel();
  lWorld.theOptimizer.PrepareRoots(false);
  EXPECT_TRUE(lWorld.theOptimizer.Variants().empty());
}

TEST(OstraRootsTest, TheFirstPieceRootsStopAtTheBudgetOfPieceEntries) {
  TSearchWorld lAll;
  AddKinds(lAll, 60);
  lAll.Configure();
  lAll.theOptimizer.PrepareRoots(false);
  const std::vector<std::int32_t> lAllFirst = FirstPieces(lAll.theOptimizer);
  ASSERT_EQ(lAllFirst.size(), 60u);

  // Room for the lists of ten roots of 60 pieces each: the first ten tries of the unbounded run.
  TSearchWorld lBounded;
  AddKinds(lBounded, 60);
  lBounded.Configure();
  lBounded.theOptimizer.theRootPieceBudget = 60 * 10 + 59;
  EXPECT_EQ(lBounded.theOptimizer.RootTries(), 10);
  lBounded.theOptimizer.PrepareRoots(false);
  EXPECT_EQ(FirstPieces(lBounded.theOptimizer), std::vector<std::int32_t>(lAllFirst.begin(), lAllFirst.begin() + 10));

  // A budget below one root's list still leaves one try.
  lBounded.theOptimizer.theRootPieceBudget = 1;
  EXPECT_EQ(lBounded.theOptimizer.RootTries(), 1);
  lBounded.theOptimizer.theRootPieceBudget = TKvOstraOptimizer::cDefaultRootPieceBudget;
  EXPECT_EQ(lBounded.theOptimizer.RootTries(), TKvOstraOptimizer::cDefaultRootPieceBudget / 60);
}

TEST(OstraRootsTest, TheSizeMapTakesAllEntriesAsOneByOne) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::int32_t, std::int32_t>> Before;
    std::vector<std::pair<std::int32_t, std::int32_t>> Entries;
  };
  const TCase lCases[] = {
      {"empty", {}, {}},
      {"unsorted with repeated keys", {}, {{30, 1}, {10, 2}, {30, 4}, {20, 8}, {10, 16}}},
      {"into a map that has keys", {{15, 1}, {30, 2}}, {{30, 4}, {5, 8}, {40, 16}, {15, 32}}},
      {"more keys than the capacity", {}, {{9, 1}, {8, 1}, {7, 1}, {6, 1}, {5, 1}, {4, 1}, {3, 1}}},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.Name);
    TSortedIntMap lOneByOne, lAll;
    lOneByOne.Init(4);
    lAll.Init(4);
    for (const auto& [k, v] : c.Before) {
      lOneByOne.Add(k, v);
      lAll.Add(k, v);
    }
    for (const auto& [k, v] : c.Entries) lOneByOne.Add(k, v);
    auto lEntries = c.Entries;
    lAll.AddAll(lEntries);
    ASSERT_EQ(lAll.Count(), lOneByOne.Count());
    for (std::int32_t i = 0; i < lAll.Count(); ++i) {
      std::int32_t lKey = 0, lValue = 0, lWantKey = 0, lWantValue = 0;
      ASSERT_TRUE(lAll.GetAt(i, lKey, lValue));
      ASSERT_TRUE(lOneByOne.GetAt(i, lWantKey, lWantValue));
      EXPECT_EQ(lKey, lWantKey);
      EXPECT_EQ(lValue, lWantValue);
    }
  }
}
