/*
 * Checks three functions that match pieces against stock: whether one piece fits one sheet or bar,
 * how often each sheet id occurs in a list, and how many free sheets other than the offered one
 * each piece could use. PieceFitsSheet is tested alone, on a table of sizes and grains. The
 * BuildSheetFits tests build on the same size and grain rules and add the free counts. Two helpers
 * turn the returned records into plain values, so that a whole result is compared in one step,
 * order included.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Driver/uKvStockFit.h"

namespace {

// An empty set restricts nothing: such a piece goes on every valid grain, just as one that names
// all three does.
constexpr TOrnaments kAny = 0;
constexpr TOrnaments kLengthOnly = OrnamentBit(oByLength);
constexpr TOrnaments kWidthOnly = OrnamentBit(oByWidth);
constexpr TOrnaments kNoneOnly = OrnamentBit(oNone);
// 2^40 has its low 32 bits all zero, so a size cut to 32 bits anywhere on the way would read as 0
// and fail the case that must fit.
constexpr std::int64_t kHuge = std::int64_t{1} << 40;

// The braces in the table fill these in order. A piece reads id, length, width, allowed grains; a
// stock reads its grain, length, width, free count.
struct TFitCase {
  std::string theName;
  TMaterialKind theKind;
  TKvStockFitPiece thePiece;
  TKvStockFitStock theStock;
  bool theFits;
};

// Turning a piece swaps its sides and its relation to the grain. A 500 x 300 piece bound to length
// grain fits a 400 x 600 sheet with width grain: turned, 300 lies along the 400 and 500 along the
// 600, and the grain then runs along the piece's length. On the same sheet with length grain the
// turn that the size needs puts the grain across the piece, so it is refused.
TEST(StockFitTest, PieceFitsSheetBySizeAndGrain) {
  // Sizes of zero or less never fit, except that bars leave widths out altogether: a piece 900
  // wide fits a bar 10 wide. An unknown kind is held to the sheet rules. Limits are inclusive, so
  // equal sizes fit and one unit more does not.
  const std::vector<TFitCase> lCases = {
      {"zero piece length", mk2D, {1, 0, 300, kAny}, {oNone, 600, 400, 1}, false},
      {"zero piece length on a bar", mk1D, {1, 0, 0, kAny}, {oNone, 3000, 0, 1}, false},
      {"zero sheet length", mk2D, {1, 500, 300, kAny}, {oNone, 0, 400, 1}, false},
      {"negative sheet length", mk1D, {1, 500, 0, kAny}, {oNone, -3000, 0, 1}, false},
      {"zero piece width on sheets", mk2D, {1, 500, 0, kAny}, {oNone, 600, 400, 1}, false},
      {"zero sheet width", mk2D, {1, 500, 300, kAny}, {oNone, 600, 0, 1}, false},
      {"negative piece width", mk2D, {1, 500, -1, kAny}, {oNone, 600, 400, 1}, false},
      {"bar of equal length", mk1D, {1, 3000, 900, kLengthOnly}, {oNone, 3000, 10, 1}, true},
      {"bar one unit too long", mk1D, {1, 3000, 10, kAny}, {oByLength, 2999, 900, 1}, false},
      {"bar with widths of 0", mk1D, {1, 100, 0, kAny}, {oNone, 3000, 0, 1}, true},
      {"unknown kind checks widths", mkUnknown, {1, 500, 700, kAny}, {oNone, 600, 600, 1}, false},
      {"unknown kind as sheet", mkUnknown, {1, 500, 300, kAny}, {oNone, 600, 400, 1}, true},
      {"exact size", mk2D, {1, 600, 400, kAny}, {oNone, 600, 400, 1}, true},
      {"too big either way", mk2D, {1, 601, 400, kAny}, {oNone, 600, 600, 1}, false},
      {"lengthwise-only turned onto width grain", mk2D, {1, 500, 300, kLengthOnly}, {oByWidth, 400, 600, 1}, true},
      {"lengthwise-only as it lies on length grain", mk2D, {1, 500, 300, kLengthOnly}, {oByLength, 600, 400, 1}, true},
      {"lengthwise-only would need turning", mk2D, {1, 500, 300, kLengthOnly}, {oByLength, 400, 600, 1}, false},
      {"lengthwise-only as it lies on width grain", mk2D, {1, 500, 300, kLengthOnly}, {oByWidth, 600, 400, 1}, false},
      {"lengthwise-only on an ungrained sheet", mk2D, {1, 500, 300, kLengthOnly}, {oNone, 600, 400, 1}, false},
      {"widthwise-only as it lies on width grain", mk2D, {1, 500, 300, kWidthOnly}, {oByWidth, 600, 400, 1}, true},
      {"widthwise-only turned onto length grain", mk2D, {1, 500, 300, kWidthOnly}, {oByLength, 400, 600, 1}, true},
      {"widthwise-only would need turning", mk2D, {1, 500, 300, kWidthOnly}, {oByWidth, 400, 600, 1}, false},
      {"ungrained-only on a grained sheet", mk2D, {1, 500, 300, kNoneOnly}, {oByLength, 600, 400, 1}, false},
      {"ungrained-only turned on an ungrained sheet", mk2D, {1, 500, 300, kNoneOnly}, {oNone, 400, 600, 1}, true},
      {"any grain as it lies", mk2D, {1, 500, 300, kAny}, {oNone, 600, 400, 1}, true},
      {"any grain turned", mk2D, {1, 500, 300, kAny}, {oNone, 400, 600, 1}, true},
      {"any grain turned on length grain", mk2D, {1, 500, 300, kAny}, {oByLength, 400, 600, 1}, true},
      {"all three named turned on width grain", mk2D, {1, 500, 300, AllOrnaments}, {oByWidth, 400, 600, 1}, true},
      {"sizes beyond 32 bits", mk2D, {1, kHuge, kHuge - 1, kAny}, {oNone, kHuge, kHuge, 1}, true},
      {"sizes beyond 32 bits, one unit over", mk2D, {1, kHuge + 1, 1, kAny}, {oNone, kHuge, kHuge, 1}, false},
      {"sheet grain out of range", mk2D, {1, 500, 300, kAny}, {static_cast<TOrnament>(7), 600, 400, 1}, false},
      {"no free occurrences do not matter here", mk2D, {1, 500, 300, kAny}, {oNone, 600, 400, 0}, true},
  };
  // A failed expectation does not end the loop, so one run reports every wrong row by its name.
  for (const TFitCase& lCase : lCases)
    EXPECT_EQ(PieceFitsSheet(lCase.theKind, lCase.thePiece, lCase.theStock), lCase.theFits) << lCase.theName;
}

// Standard pairs can be compared and printed by the test library as they are, which keeps the
// expected lists short.
std::vector<std::pair<std::int64_t, std::int32_t>> Pairs(const std::vector<TKvSheetIdCount>& aCounts) {
  std::vector<std::pair<std::int64_t, std::int32_t>> lResult;
  for (const TKvSheetIdCount& lCount : aCounts) lResult.emplace_back(lCount.SheetId, lCount.Count);
  return lResult;
}

// The order is part of the result: 7, 5, 7, 5, 1 gives 7, 5, 1 and not a sorted list.
TEST(StockFitTest, CountSheetIdsKeepsTheOrderOfFirstOccurrence) {
  using TPairs = std::vector<std::pair<std::int64_t, std::int32_t>>;
  // Zero, negative ids and ids beyond 32 bits are counted like any other; no value is set apart as
  // "no sheet".
  const std::vector<std::pair<std::vector<std::int64_t>, TPairs>> lCases = {
      {{}, {}},
      {{5, 7, 5}, {{5, 2}, {7, 1}}},
      {{3, 3, 3}, {{3, 3}}},
      {{7, 5, 7, 5, 1}, {{7, 2}, {5, 2}, {1, 1}}},
      {{0, -1, 0, 10000000000}, {{0, 2}, {-1, 1}, {10000000000, 1}}},
  };
  for (const auto& [lIds, lExpected] : lCases) EXPECT_EQ(Pairs(CountSheetIds(lIds)), lExpected) << lIds.size();
}

// 50 rounds over 1000 ids make 50000 entries. The ids run downwards, so first occurrence puts 1000
// in front, where a result sorted upwards would start with 1.
TEST(StockFitTest, CountSheetIdsOfALongList) {
  std::vector<std::int64_t> lIds;
  for (int lRound = 0; lRound < 50; ++lRound)
    for (std::int64_t lId = 1000; lId > 0; --lId) lIds.push_back(lId);
  const auto lCounts = CountSheetIds(lIds);
  // Has to stop the test on a mismatch, since front and back of an empty vector are undefined.
  ASSERT_EQ(lCounts.size(), 1000u);
  EXPECT_EQ(lCounts.front().SheetId, 1000);
  EXPECT_EQ(lCounts.back().SheetId, 1);
  for (const TKvSheetIdCount& lCount : lCounts) EXPECT_EQ(lCount.Count, 50);
}

// Holds the compared part of a fit without its Format pointer. The defaulted equality lets whole
// vectors be compared.
struct TBuildResult {
  std::int64_t theFormatId;
  bool theFitsOffered;
  std::int32_t theOthers;
  bool theExclusive;
  friend bool operator==(const TBuildResult&, const TBuildResult&) = default;
};

// Also checks for each fit that Format is still null: BuildSheetFits reports the id alone. The
// check has to be an EXPECT, as an ASSERT cannot be used in a function that returns a value.
std::vector<TBuildResult> Results(const std::vector<TKvAlgorithmSheetFit>& aFits) {
  std::vector<TBuildResult> lResult;
  for (const TKvAlgorithmSheetFit& lFit : aFits) {
    EXPECT_EQ(lFit.Format, nullptr);
    lResult.push_back({lFit.FormatId, lFit.FitsOfferedSheet, lFit.OtherFreeSheetCount, lFit.GetExclusive()});
  }
  return lResult;
}

// The offered sheet is not part of the count: piece 12 fits it and all three other stocks with
// free sheets, and gets 3 + 2 + 5 = 10, not 11.
TEST(StockFitTest, BuildSheetFitsCountsTheOtherFreeSheetsEachPieceFits) {
  const TKvStockFitStock lOffered{oByLength, 1000, 500, 1};
  const std::vector<TKvStockFitStock> lOthers = {
      {oByLength, 2000, 1000, 3},   // every piece that fits the offered sheet fits here
      {oByLength, 800, 800, 2},     // the 900 x 400 piece does not fit
      {oByLength, 5000, 5000, 0},   // nothing free
      {oByLength, 5000, 5000, -4},  // a broken count counts as nothing free
      {oByWidth, 500, 1000, 5},     // grain across: lengthwise pieces only turned
  };
  const std::vector<TKvStockFitPiece> lPieces = {
      {11, 900, 400, kLengthOnly},  // 3 (first) + 5 (turned onto width grain)
      {12, 700, 300, kAny},         // 3 + 2 + 5
      {13, 3000, 3000, kAny},       // fits only the stock with nothing free
      {14, 9000, 9000, kAny},       // fits no sheet
      {15, 600, 400, kWidthOnly},   // offered sheet only as it lies, against its grain; turned on the others: 3 + 2
      {16, 0, 100, kAny},           // zero size
  };
  // Every piece gets one entry in input order, even if it fits nothing. Pieces 13, 14 and 16 have
  // no other sheet and still are not exclusive, because exclusive also requires a fit on the
  // offered sheet.
  const std::vector<TBuildResult> lExpected = {
      {11, true, 8, false},  {12, true, 10, false}, {13, false, 0, false},
      {14, false, 0, false}, {15, false, 5, false}, {16, false, 0, false},
  };
  EXPECT_EQ(Results(BuildSheetFits(mk2D, lPieces, lOffered, lOthers)), lExpected);
}

// The 2500 bar piece fits the offered 3000; the 6000 bar has none free and the 2000 bar is too
// short, so it is exclusive. The 1500 piece also finds the four bars of 2000. The 3001 piece
// misses the offered bar by one unit.
TEST(StockFitTest, BuildSheetFitsMarksPiecesThatOnlyTheOfferedSheetTakes) {
  const TKvStockFitStock lOffered{oNone, 3000, 0, 1};
  const std::vector<TKvStockFitStock> lOthers = {{oNone, 6000, 0, 0}, {oNone, 2000, 0, 4}};
  const std::vector<TKvStockFitPiece> lPieces = {{1, 2500, 0, kAny}, {2, 1500, 0, kAny}, {3, 3001, 0, kAny}};
  const std::vector<TBuildResult> lExpected = {{1, true, 0, true}, {2, true, 4, false}, {3, false, 0, false}};
  EXPECT_EQ(Results(BuildSheetFits(mk1D, lPieces, lOffered, lOthers)), lExpected);
  EXPECT_TRUE(BuildSheetFits(mk1D, {}, lOffered, lOthers).empty());
  // With no other stock, every piece that fits the offered bar becomes exclusive.
  EXPECT_EQ(Results(BuildSheetFits(mk1D, lPieces, lOffered, {})),
            (std::vector<TBuildResult>{{1, true, 0, true}, {2, true, 0, true}, {3, false, 0, false}}));
}

// Two maximum counts and 7 add up to 4294967301. A wrapping 32-bit sum would end at 5; the count
// has to stay at the maximum, so that many free sheets never look like few or none.
TEST(StockFitTest, BuildSheetFitsHoldsLargeCountsAtTheInt32Maximum) {
  constexpr std::int32_t lMax = std::numeric_limits<std::int32_t>::max();
  const TKvStockFitStock lOffered{oNone, 1000, 1000, 1};
  const std::vector<TKvStockFitStock> lOthers = {
      {oNone, 1000, 1000, lMax}, {oNone, 1000, 1000, lMax}, {oNone, 1000, 1000, 7}};
  const auto lFits = BuildSheetFits(mk2D, std::vector<TKvStockFitPiece>{{1, 10, 10, kAny}}, lOffered, lOthers);
  ASSERT_EQ(lFits.size(), 1u);
  EXPECT_EQ(lFits[0].OtherFreeSheetCount, lMax);
  EXPECT_FALSE(lFits[0].GetExclusive());
}

}  // namespace
