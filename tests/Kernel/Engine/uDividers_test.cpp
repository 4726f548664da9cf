/*
 * Tests how a rectangular area with placed pieces is divided by straight cuts from edge to edge,
 * and what waste remains. It covers three layers: the history of earlier results found by
 * position, size and cut direction, the list of candidate cut lines, and the divider itself, with
 * its limits on cut depth and cut length and its cancel flag. Results are turned into sorted
 * tuples before comparison, because the order in which boxes or lines are found does not matter.
 */
#include "Engine/uDividers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

namespace {

// Stands for "no limit" wherever a cut length or a cut depth is passed.
constexpr std::int32_t cMaxInt = std::numeric_limits<std::int32_t>::max();

using TBox = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>;

// A box is x, y, length along x and width along y. Note that Divide and the history's Find take
// the width before the length.
TRectsOnPos Layout(const std::vector<TBox>& aBoxes) {
  TRectsOnPos lResult;
  for (const auto& [x, y, l, w] : aBoxes) lResult.Add(x, y, l, w, 0, 0, 0, 0);
  return lResult;
}

std::vector<TBox> Boxes(const TRectsOnPos& aRects) {
  std::vector<TBox> lResult;
  for (std::int32_t i = 0; i < aRects.Count(); ++i) {
    const TRectOnPos& r = *aRects.GetItem(i);
    lResult.emplace_back(r.X, r.Y, r.Length, r.Width);
  }
  std::sort(lResult.begin(), lResult.end());
  return lResult;
}

// Type 0 is a horizontal line whose position is a y, type 1 a vertical line whose position is an
// x.
std::vector<std::tuple<std::uint8_t, std::int32_t>> Lines(const TDividerList& aList) {
  std::vector<std::tuple<std::uint8_t, std::int32_t>> lResult;
  for (std::int32_t i = 0; i < aList.Count(); ++i)
    lResult.emplace_back(aList.GetItem(i).Type, aList.GetItem(i).Position);
  std::sort(lResult.begin(), lResult.end());
  return lResult;
}

// The key once packed left + top * 2^18 and length + width * 2^18, so sheets beyond 2621.44 mm shared keys.
TEST(TWasteHistory, KeysUseFullCoordinatesAndTheCutDirection) {
  TWasteHistory lHistory;
  const TRectsOnPos lA = Layout({{0, 0, 1, 1}});
  const TRectsOnPos lB = Layout({{0, 0, 2, 2}});
  // The key is made of the position, the second direction and the size. The first direction and
  // the depth before it are only stored with the entry.
  EXPECT_TRUE(lHistory.Add(262144, 0, &lA, cdHorizontal, 3, cdHorizontal, 100, 50));
  EXPECT_TRUE(lHistory.Add(0, 1, &lB, cdHorizontal, 3, cdHorizontal, 100, 50));
  EXPECT_TRUE(lHistory.Add(0, 0, &lA, cdHorizontal, 3, cdHorizontal, 262144, 0));
  EXPECT_TRUE(lHistory.Add(0, 0, &lB, cdHorizontal, 3, cdHorizontal, 0, 1));
  EXPECT_TRUE(lHistory.Add(0, 0, nullptr, cdHorizontal, 3, cdVertical, 0, 1));
  // Differs from the second entry in waste, first direction and depth, but has the same key. The
  // checks on lSecond below show that the older entry stays as it was.
  EXPECT_FALSE(lHistory.Add(0, 1, &lA, cdVertical, 1, cdHorizontal, 100, 50)) << "the key is taken";
  EXPECT_EQ(lHistory.Count(), 5);

  const TWasteHistoryEntry* lFirst = lHistory.Find(262144, 0, cdHorizontal, 50, 100);
  const TWasteHistoryEntry* lSecond = lHistory.Find(0, 1, cdHorizontal, 50, 100);
  ASSERT_NE(lFirst, nullptr);
  ASSERT_NE(lSecond, nullptr);
  EXPECT_EQ(Boxes(*lFirst->theWaste), Boxes(lA));
  EXPECT_EQ(Boxes(*lSecond->theWaste), Boxes(lB));
  EXPECT_EQ(lSecond->theCutDepth, 3);
  EXPECT_EQ(Boxes(*lHistory.Find(0, 0, cdHorizontal, 0, 262144)->theWaste), Boxes(lA));
  EXPECT_EQ(Boxes(*lHistory.Find(0, 0, cdHorizontal, 1, 0)->theWaste), Boxes(lB));
  // An entry may hold null as its waste, so finding an entry and having waste are separate
  // questions. The next line shows the other case, where no entry exists at all.
  EXPECT_EQ(lHistory.Find(0, 0, cdVertical, 1, 0)->theWaste, nullptr);
  EXPECT_EQ(lHistory.Find(0, 0, cdAny, 1, 0), nullptr);
  lHistory.Clear();
  EXPECT_EQ(lHistory.Find(0, 1, cdHorizontal, 50, 100), nullptr);
}

TEST(TDividerList, FindInRectProposesFreeEdgesInsideTheArea) {
  TDividerList lList;
  // Two pieces side by side at the area's left edge, a third below the first one.
  const TRectsOnPos lComb = Layout({{0, 0, 40, 30}, {40, 0, 20, 50}, {0, 30, 40, 20}, {500, 500, 10, 10}});
  // The last two arguments limit the length of horizontal and of vertical cuts. The piece at 500,
  // 500 lies outside the 100 by 80 area and adds no line.
  EXPECT_EQ(lList.FindInRect(lComb, 0, 0, 100, 80, cMaxInt, cMaxInt), 3);
  // No vertical line at x 0 (the area's edge); y 30 crosses the second piece, y 50 is free.
  EXPECT_EQ(Lines(lList), (std::vector<std::tuple<std::uint8_t, std::int32_t>>{{0, 50}, {1, 40}, {1, 60}}));
  EXPECT_TRUE(lList.HasOfType(0));
  lList.RemoveOfType(0);
  EXPECT_FALSE(lList.HasOfType(0));
  EXPECT_EQ(lList.Count(), 2);

  // Vertical cuts longer than allowed are not proposed, nor horizontal ones.
  lList.FindInRect(lComb, 0, 0, 100, 80, cMaxInt, 79);
  // A vertical line would run over the full width of 80, one more than allowed. The lines of the
  // earlier search are gone as well, so each search starts with an empty list.
  EXPECT_EQ(Lines(lList), (std::vector<std::tuple<std::uint8_t, std::int32_t>>{{0, 50}}));
  // Now the horizontal line is too long, as it would need the full length of 100.
  lList.FindInRect(lComb, 0, 0, 100, 80, 99, cMaxInt);
  EXPECT_EQ(Lines(lList), (std::vector<std::tuple<std::uint8_t, std::int32_t>>{{1, 40}, {1, 60}}));
  // A sub-area whose pieces fill it edge to edge has no inner line.
  lList.FindInRect(lComb, 0, 0, 40, 50, cMaxInt, cMaxInt);
  // The line at y 30 is free in this smaller area, because the piece that blocked it starts at x
  // 40, on the area's edge. The lines at x 40 and y 50 fall on the edge and drop out.
  EXPECT_EQ(Lines(lList), (std::vector<std::tuple<std::uint8_t, std::int32_t>>{{0, 30}}));
}

TEST(TDividerList, SortsByNoteAndPosition) {
  TDividerList lList;
  // The first number is the line's position, the second its start along the other axis, and the
  // last two are type and note.
  lList.Add({30, 0, 10, 1, 2});
  lList.Add({10, 5, 10, 0, 3});
  lList.Add({20, 0, 10, 1, 1});
  lList.SortByNote();
  EXPECT_EQ(lList.GetItem(0).Position, 20);
  lList.SortByX();  // x of the horizontal line is its start, 5
  EXPECT_EQ(lList.GetItem(0).Position, 10);
  EXPECT_EQ(lList.GetItem(1).Position, 20);
  lList.SortByY();  // y of vertical lines is 0, of the horizontal one 10
  EXPECT_EQ(lList.GetItem(2).Position, 10);
}

// First is the direction demanded for the first cut, with cdAny leaving the choice open, and Pref
// is the one to try first in that case. UsedFirst is what Divide must report back, and it is
// compared only for divisible cases.
struct TDivideCase {
  const char* Name;
  std::vector<TBox> Pieces;
  std::int32_t Length, Width;
  std::int32_t Depth;
  TCutDirection First, Pref;
  bool Divisible;
  TCutDirection UsedFirst;
};

// Top strip: two columns of two pieces at different heights (three stages); bottom strip: one piece.
const std::vector<TBox> cThreeStages = {{0, 0, 5, 2}, {0, 2, 5, 3}, {5, 0, 5, 3}, {5, 3, 5, 2}, {0, 5, 10, 5}};
// Four arms turn around a middle square, so each inner line at 1 or 2 runs into a piece and no cut
// can go from edge to edge.
const std::vector<TBox> cPinwheel = {{0, 0, 2, 1}, {2, 0, 1, 2}, {1, 2, 2, 1}, {0, 1, 1, 2}, {1, 1, 1, 1}};
const std::vector<TBox> cGrid = {{0, 0, 5, 5}, {5, 0, 5, 5}, {0, 5, 5, 5}, {5, 5, 5, 5}};

TEST(TDivider, DividesWithinTheCutDepth) {
  // Depth counts the changes of direction after the first stage. The grid needs one change.
  // cThreeStages needs a cut at y 5, then x 5, then y 2 and y 3, so two changes. No vertical cut
  // passes its bottom strip, so demanding vertical first uses up one more level.
  const std::vector<TDivideCase> lCases = {
      {"grid, two stages", cGrid, 10, 10, 1, cdAny, cdVertical, true, cdVertical},
      {"grid, one stage is not enough", cGrid, 10, 10, 0, cdAny, cdHorizontal, false, cdAny},
      {"three stages, depth 1", cThreeStages, 10, 10, 1, cdAny, cdVertical, false, cdAny},
      {"three stages, depth 2", cThreeStages, 10, 10, 2, cdAny, cdVertical, true, cdHorizontal},
      {"three stages, vertical first costs a level", cThreeStages, 10, 10, 2, cdVertical, cdVertical, false, cdAny},
      {"three stages, vertical first, depth 3", cThreeStages, 10, 10, 3, cdVertical, cdVertical, true, cdHorizontal},
      {"pinwheel", cPinwheel, 3, 3, cMaxInt, cdAny, cdHorizontal, false, cdAny},
      {"overlap", {{0, 0, 5, 5}, {4, 4, 5, 5}}, 10, 10, cMaxInt, cdAny, cdHorizontal, false, cdAny},
      {"outside the area", {{0, 0, 5, 5}, {6, 0, 5, 5}}, 10, 10, cMaxInt, cdAny, cdHorizontal, false, cdAny},
      {"empty area", {}, 10, 10, 0, cdAny, cdHorizontal, true, cdHorizontal},
  };
  for (const TDivideCase& c : lCases) {
    TDivider lDivider;
    lDivider.theMaxCutDepth = c.Depth;
    TCutDirection lFirst = c.First;
    TRectsOnPos lWaste;
    EXPECT_EQ(lDivider.Divide(0, 0, lFirst, c.Pref, Layout(c.Pieces), c.Width, c.Length, lWaste), c.Divisible)
        << c.Name;
    if (c.Divisible) {
      EXPECT_EQ(lFirst, c.UsedFirst) << c.Name;
      // Waste and pieces together must fill the area exactly, so waste that is lost or counted
      // twice shows up. The sums use 64 bits because a product of two lengths can exceed 32.
      std::int64_t lField = lWaste.GetField();
      for (const auto& [x, y, l, w] : c.Pieces) lField += static_cast<std::int64_t>(l) * w;
      EXPECT_EQ(lField, static_cast<std::int64_t>(c.Length) * c.Width) << c.Name;
    } else {
      EXPECT_EQ(lWaste.Count(), 0) << c.Name;
    }
    // Both histories must be empty once Divide returns, whether it succeeded or not, so that no
    // result carries over to the next call.
    EXPECT_EQ(lDivider.theWasteHistory.Count(), 0) << c.Name;
    EXPECT_EQ(lDivider.theDepthHistory.Count(), 0) << c.Name;
  }
}

TEST(TDivider, WasteIsAsLargeAsTheCutsLeaveIt) {
  TDivider lDivider;
  TRectsOnPos lWaste;
  TCutDirection lFirst = cdAny;
  // The cut at y 3 runs over the full length and leaves 10 by 7 below it. The cut at x 4 then
  // leaves 6 by 3 beside the piece. With vertical first, the larger rest is 6 by 10 on the right
  // instead.
  ASSERT_TRUE(lDivider.Divide(0, 0, lFirst, cdHorizontal, Layout({{0, 0, 4, 3}}), 10, 10, lWaste));
  EXPECT_EQ(lFirst, cdHorizontal);
  EXPECT_EQ(Boxes(lWaste), (std::vector<TBox>{{0, 3, 10, 7}, {4, 0, 6, 3}}));
  lFirst = cdAny;
  // lWaste still holds the two boxes of the first call, so this also shows that Divide replaces
  // the contents and does not append.
  ASSERT_TRUE(lDivider.Divide(0, 0, lFirst, cdVertical, Layout({{0, 0, 4, 3}}), 10, 10, lWaste));
  EXPECT_EQ(lFirst, cdVertical);
  EXPECT_EQ(Boxes(lWaste), (std::vector<TBox>{{0, 3, 4, 7}, {4, 0, 6, 10}}));
  // Through-cuts that are too long are not made: the first cut must then be vertical.
  lDivider.theMaxHorzCutLength = 9;
  // Divide writes the direction it used into this variable, so it must be reset, or the last
  // result would become a demand.
  lFirst = cdAny;
  // A horizontal cut across the sheet needs 10 and only 9 is allowed. After the vertical cut at x
  // 4 the horizontal one is just 4 long.
  ASSERT_TRUE(lDivider.Divide(0, 0, lFirst, cdHorizontal, Layout({{0, 0, 4, 3}}), 10, 10, lWaste));
  EXPECT_EQ(lFirst, cdVertical);
  // A sheet beyond 2621.44 mm in internal units with pieces along it.
  lDivider.theMaxHorzCutLength = cMaxInt;
  lFirst = cdAny;
  // The first two pieces fill the top strip, as 262144 + 17856 = 280000. The third is 1 high,
  // which leaves 279900 by 1 beside it and 207000 - 101 = 206899 below.
  ASSERT_TRUE(lDivider.Divide(0, 0, lFirst, cdHorizontal,
                              Layout({{0, 0, 262144, 100}, {262144, 0, 17856, 100}, {0, 100, 100, 1}}), 207000, 280000,
                              lWaste));
  EXPECT_EQ(Boxes(lWaste), (std::vector<TBox>{{0, 101, 280000, 206899}, {100, 100, 279900, 1}}));
}

TEST(TDivider, StopsWhenCancelled) {
  std::atomic<bool> lCancelled{true};
  TDivider lDivider;
  // The divider keeps the address and looks at the flag during the work, so clearing it later
  // takes effect without another call. The flag is declared first and therefore outlives the
  // divider.
  lDivider.SetCancelFlag(&lCancelled);
  TRectsOnPos lWaste;
  TCutDirection lFirst = cdAny;
  // The grid can be divided, so false comes from the flag alone. A caller cannot tell it from an
  // indivisible layout by the result.
  EXPECT_FALSE(lDivider.Divide(0, 0, lFirst, cdHorizontal, Layout(cGrid), 10, 10, lWaste));
  lCancelled = false;
  EXPECT_TRUE(lDivider.Divide(0, 0, lFirst, cdHorizontal, Layout(cGrid), 10, 10, lWaste));
}

}  // namespace
