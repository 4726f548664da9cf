// The sheet-attempt cache: signatures that are equal for equal attempts and differ for any difference that
// matters, the configuration hash whatever order its maps give, and the store with its bounds, eviction order,
// pinned prefix and the layouts it answers with.
#include "Driver/uKvSheetAttemptCache.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Driver/uKvAlgorithm.h"
#include "Driver/uKvAlgorithmPieces.h"
#include "Driver/uKvPieceGroups.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uUsedSheets.h"
#include "support/LayoutFixture.h"
#include "uZrExceptions.h"

namespace {

// Transformation sets are bit masks. A piece built with kRotate may be turned but not mirrored,
// kMirror alone is the reverse, and a mask of 0 in the tables below allows neither.
constexpr auto kRotate = TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate);
constexpr auto kMirror = TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanMirror);

// Sizes are given in mm and become 100 internal units per mm: piece 1, 500 mm long, shows up as
// 50000 in the signatures below. With the kerf of 4 mm a second piece 1 beside it starts at 50400,
// and a second piece 2 at 40400.
const char* const cInput = R"({
  "defaultUnits": {"length": "mm"},
  "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
  "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                 "canRotate": true}],
  "stock": [{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 5},
            {"id": 200, "materialId": 10, "length": 2000, "width": 1000, "quantity": 5}],
  "pieces": [{"id": 1, "materialId": 10, "length": 500, "width": 300, "quantity": 40},
             {"id": 2, "materialId": 10, "length": 400, "width": 200, "quantity": 40}]
})";

// A second, independent FNV-1a to check the production hash against. The arithmetic is unsigned so
// that the products wrap modulo 2^64, and only the end result is cast to the signed key type.
std::int64_t ReferenceFnv(const std::u16string& aText) {
  std::uint64_t lHash = 14695981039346656037ull;
  for (char16_t lUnit : aText) {
    // Two rounds per UTF-16 unit, low byte first. The high byte is hashed even when it is zero, so
    // "ab" feeds four bytes and not two. Swapping the two lines would change the keys.
    lHash = (lHash ^ (lUnit & 0xFF)) * 1099511628211ull;
    lHash = (lHash ^ (lUnit >> 8)) * 1099511628211ull;
  }
  return static_cast<std::int64_t>(lHash);
}

// Holds the mutable state of an attempt: free demand, free stock and search pieces. The tests
// change these members between calls to turn an equal attempt into a different one, and View()
// presents whatever they hold at that moment.
class SheetAttemptCacheTest : public testing::Test {
 public:
  SheetAttemptCacheTest() {
    // Ten of each piece are free, and stock 100 is listed twice since the list has one id per free
    // sheet. Layouts from Solution() place at most as many pieces as that unless a test lowers the
    // count.
    theFree = {{1, 10, 0, false, 5, 0}, {2, 10, 0, false, 5, 0}};
    theSheets = {100, 100, 200};
    for (std::int32_t i = 0; i < 3; ++i)
      thePieces.Add(std::make_unique<TKvAlgorithmPiece>(theFixture.Piece(1), false, 0, kRotate, 900, 5, 0, 0));
  }

  // Builds a fresh view on the fixture's members. The search pieces are passed by address, so a
  // later Delete or Clear on thePieces also shows through a view taken earlier. The stable replay
  // fields keep their defaults, and tests that need them set them on the returned copy.
  TKvSheetAttemptView View() const {
    TKvSheetAttemptView lView;
    lView.StockSheetId = 100;
    lView.FreeSheets = theSheets;
    lView.FreeFormats = theFree;
    lView.SearchPieces = &thePieces;
    return lView;
  }
  // A layout on stock aSheet with aCount pieces 1.
  std::unique_ptr<TUsedSheet> Solution(std::int64_t aSheet = 100, std::int32_t aCount = 2) const {
    auto lUsed = std::make_unique<TUsedSheet>(nullptr, -1);
    lUsed->SetSheet(theFixture.Sheet(aSheet));
    // Lines the pieces up along the length, each 50000 long plus 400 of kerf: with three pieces
    // the starts are 0, 50400 and 100800. Six of them, the largest count used here, end at 302000.
    for (std::int32_t i = 0; i < aCount; ++i) lUsed->GetUsedFormats().Add(theFixture.Piece(1), i * 50400, 0, 0, false);
    return lUsed;
  }
  // Stores aSolution under the context text aContext and the input text aInput.
  void Store(TKvSheetAttemptCache& aCache, const std::string& aContext, const std::string& aInput, bool aPin,
             const TUsedSheet& aSolution, std::vector<std::string> aKeys = {}) {
    // Goes round PrepareAttempt and sets the signature texts by hand. The context text alone
    // decides the key and so the bucket, while the input text tells the entries within one bucket
    // apart. This lets a test fill one bucket or spread over hundreds without building real
    // attempts.
    aCache.SetCurrentAttempt(CalcSignatureKey(aContext), aContext, aInput, std::move(aKeys), false);
    aCache.StoreAttemptResult(aPin, &aSolution, View(), false, true);
  }

  // Declared first because the constructor takes the pieces from it. It is also destroyed last,
  // after thePieces that were made from its definitions.
  TLayoutFixture theFixture{cInput};
  std::vector<TKvAttemptPieceConfig> theFree;
  std::vector<std::int64_t> theSheets;
  TKvAlgorithmPieces thePieces{true};
};

TEST(SheetAttemptSignatureTest, KeyIsFnv1aOverUtf16CodeUnits) {
  EXPECT_EQ(CalcSignatureKey("ab"), ReferenceFnv(u"ab"));
  // The UTF-8 text is hashed as UTF-16: the two bytes of the umlaut become one unit and the four
  // bytes of the emoji a surrogate pair. With the hyphen that makes the length of 4 expected next.
  EXPECT_EQ(CalcSignatureKey("\xC3\xA4-\xF0\x9F\x98\x80"), ReferenceFnv(u"\u00E4-\U0001F600"));
  EXPECT_EQ(SignatureTextLength("\xC3\xA4-\xF0\x9F\x98\x80"), 4);
  const std::vector<std::string> lItems{"1:2", "3"};
  // A fingerprint is the hash of the items joined with commas, so the key of {"1:2", "3"} can be
  // reproduced from the plain text.
  EXPECT_EQ(CalcFingerprintKey(lItems), CalcSignatureKey("1:2,3"));
  // Turns a budget in bytes into a number of characters. 128 bytes leave room for none, 132 for
  // one, and a huge budget is held at the largest 32-bit integer instead of overflowing it.
  EXPECT_EQ(SignatureCharLimit(128), 0);
  EXPECT_EQ(SignatureCharLimit(132), 1);
  EXPECT_EQ(SignatureCharLimit(~0ull), 2147483647);
}

TEST(SheetAttemptSignatureTest, BoundedBuilderGrowsToItsLimitAndStopsAtTheFirstRefusal) {
  TKvBoundedSignatureBuilder lWide(1000);
  EXPECT_EQ(lWide.GetCapacity(), 256);
  // 300 characters do not fit the first 256, so the capacity doubles to 512. The next 400 need 700
  // in all, and the step to 1024 is cut to the limit of 1000.
  ASSERT_TRUE(lWide.TryAppend(std::string(300, 'x')));
  EXPECT_EQ(lWide.GetCapacity(), 512);
  ASSERT_TRUE(lWide.TryAppend(std::string(400, 'x')));
  EXPECT_EQ(lWide.GetCapacity(), 1000);  // doubling would pass the limit

  TKvBoundedSignatureBuilder lNarrow(20);
  EXPECT_TRUE(lNarrow.TryAppend("0123456789"));
  // 10 characters are in and 11 more would make 21, one above the limit. The refusal is sticky:
  // the single "x" after it would fit, but accepting it would give a text with a gap in the
  // middle, which could equal the signature of another attempt.
  EXPECT_FALSE(lNarrow.TryAppend("01234567890"));
  EXPECT_FALSE(lNarrow.TryAppend("x"));  // overflowed for good
  // Starts with a value so that the test sees the failed take clear it. A caller that ignores the
  // result gets an empty text, not a stale one.
  std::string lText = "old";
  EXPECT_FALSE(lNarrow.TryTake(lText));
  EXPECT_EQ(lText, "");
  // A negative limit acts as zero: the empty text is still accepted, a single character is not.
  TKvBoundedSignatureBuilder lNegative(-5);
  EXPECT_TRUE(lNegative.TryAppend(""));
  EXPECT_FALSE(lNegative.TryAppend("a"));
}

TEST(SheetAttemptSignatureTest, ContextSignatureNamesAlgorithmSheetConfigurationAndOptions) {
  // The name comes with blanks and a capital on purpose. It is trimmed and put in lower case
  // before it enters the text, so spellings of the same algorithm share their cache entries.
  TKvAttemptContext lContext{"  Rectangles ", 100, "0A1B", 5, 2, 1};
  std::string lText;
  ASSERT_TRUE(TryBuildContextSignature(lContext, lText, 1000));
  EXPECT_EQ(lText, "sheet-layout-context-v1|algorithm:rectangles|sheet:100|cfg:0A1B|shift:5|stack:2|purpose:1");
  // A name longer than the limit: no signature, so the attempt goes uncached.
  EXPECT_FALSE(TryBuildContextSignature(lContext, lText, 10));
  EXPECT_EQ(lText, "");
  // Here the name fits but the rest does not: the text up to "sheet:100" has 54 characters, and
  // "|cfg:0A1B" takes it to 63. Running out at a later part is refused just like running out at
  // the first.
  EXPECT_FALSE(TryBuildContextSignature(lContext, lText, 60));
  // An algorithm that ignores the purpose leaves it out.
  TKvAlgorithm::RegisterSheetOptimizationPurposeSupport("plain-test", false);
  lContext.AlgorithmName = "plain-test";
  ASSERT_TRUE(TryBuildContextSignature(lContext, lText, 1000));
  EXPECT_EQ(lText, "sheet-layout-context-v1|algorithm:plain-test|sheet:100|cfg:0A1B|shift:5|stack:2");
  // Policies are registered through static calls and outlive the test object, so the name is taken
  // out again to keep later tests unaffected.
  TKvAlgorithm::UnregisterPolicies("plain-test");
}

TEST_F(SheetAttemptCacheTest, InputSignatureIsStableAndSeesEveryDifference) {
  // Signs with a generous text limit and the real byte budget, so a failure to build is a test
  // error here. The search pieces are read from the fixture at each call, which lets the later
  // steps change them in between.
  auto lSign = [&](const std::vector<std::int64_t>& aSheets, const std::vector<TKvAttemptPieceConfig>& aFree,
                   const std::string& aContext = "ctx") {
    std::string lText;
    EXPECT_TRUE(
        TryBuildInputSignature(aContext, 1 << 20, lText, cSheetAttemptSignatureBudget, aSheets, aFree, &thePieces));
    return lText;
  };
  const std::vector<TKvAttemptPieceConfig> lFree{
      {2, 5, 0, false, 7, 0}, {1, 3, 900, true, 9, 1}, {3, 0, 0, false, 1, 0}};
  // The order is mixed on purpose. In the text the stock ids are sorted with duplicates kept, the
  // demand is sorted by id, and id 3 is absent because its count is 0.
  const std::string lBase = lSign({200, 100, 100}, lFree);
  // The cut keeps the 8 characters of "|pieces:" and the 9 of "f1:50000:" after it, hence 17. The
  // rest of the piece text is left out of the comparison.
  EXPECT_EQ(lBase.substr(0, lBase.find("|pieces:") + 17),
            "ctx|input-v1|stock:100,100,200|demand:1:3:900:1:9:1,2:5:0:0:7:0|pieces:f1:50000:");
  // The same free stock and demand in other orders.
  EXPECT_EQ(lSign({100, 200, 100}, {lFree[2], lFree[1], lFree[0]}), lBase);

  struct TCase {
    const char* theName;
    std::function<void(std::vector<std::int64_t>&, std::vector<TKvAttemptPieceConfig>&)> theChange;
  };
  // The indices refer to the unsorted list above: f[0] is id 2, f[1] is id 1 and f[2] is the id 3
  // with count 0. Raising that count to 1 adds an item to the signature that was missing before.
  const TCase lCases[] = {
      {"stock id", [](auto& s, auto&) { s[0] = 300; }},
      {"one stock less", [](auto& s, auto&) { s.pop_back(); }},
      {"count", [](auto&, auto& f) { f[0].Count = 4; }},
      {"rotation", [](auto&, auto& f) { f[1].Rotation = 0; }},
      {"mirrored", [](auto&, auto& f) { f[1].Mirrored = false; }},
      {"weight", [](auto&, auto& f) { f[0].Weight = 8; }},
      {"order", [](auto&, auto& f) { f[0].Order = 2; }},
      {"a piece config becoming free", [](auto&, auto& f) { f[2].Count = 1; }},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    // Fresh copies for each case, so that exactly one change stands between the compared texts and
    // a field missing from the signature cannot hide behind another.
    std::vector<std::int64_t> lSheets{200, 100, 100};
    std::vector<TKvAttemptPieceConfig> lChanged = lFree;
    lCase.theChange(lSheets, lChanged);
    EXPECT_NE(lSign(lSheets, lChanged), lBase);
  }
  EXPECT_NE(lSign({200, 100, 100}, lFree, "ctx2"), lBase);
  // The search pieces count too: a piece turned, or one piece less.
  thePieces.Add(std::make_unique<TKvAlgorithmPiece>(theFixture.Piece(1), false, 900, kRotate, 900, 5, 0, 0));
  const std::string lMore = lSign({200, 100, 100}, lFree);
  EXPECT_NE(lMore, lBase);
  thePieces.Delete(thePieces.GetCount() - 1);
  // Taking the added piece away gives the first text again, character for character. The signature
  // depends on the present contents only and not on what was signed before.
  EXPECT_EQ(lSign({200, 100, 100}, lFree), lBase);
  // Budgets too small for the parts give no signature.
  std::string lText;
  EXPECT_FALSE(TryBuildInputSignature("ctx", 1 << 20, lText, 4096, theSheets, theFree, &thePieces));
  // With a limit of 20 characters the text already fails in the stock list, since
  // "ctx|input-v1|stock:100" has 22. The call before it fails on the byte budget instead, with
  // ample characters.
  EXPECT_FALSE(TryBuildInputSignature("ctx", 20, lText, cSheetAttemptSignatureBudget, theSheets, theFree, &thePieces));
}

TEST_F(SheetAttemptCacheTest, GroupedPiecesSignWithTheirMembers) {
  thePieces.Clear();
  for (std::int32_t i = 0; i < 8; ++i)
    thePieces.Add(std::make_unique<TKvAlgorithmPiece>(theFixture.Piece(2), false, 0, kRotate, 900, 5, 0, 0));
  std::string lPlain;
  ASSERT_TRUE(
      TryBuildInputSignature("ctx", 1 << 20, lPlain, cSheetAttemptSignatureBudget, theSheets, theFree, &thePieces));
  TKvPieceGroups lGroups;
  lGroups.Prepare(theFixture.Sheet(100)->GetMaterial(), thePieces);
  // The eight equal pieces give one block. Group changes thePieces itself, so the same list is
  // signed before and after.
  ASSERT_EQ(lGroups.Group(*theFixture.Sheet(100), 8, 25), 1);
  std::string lGrouped;
  ASSERT_TRUE(
      TryBuildInputSignature("ctx", 1 << 20, lGrouped, cSheetAttemptSignatureBudget, theSheets, theFree, &thePieces));
  EXPECT_NE(lGrouped, lPlain);
  EXPECT_NE(lGrouped.find("|pieces:v:"), std::string::npos);
  // A block signs with its member count and then the members with their place in the block. The
  // second piece 2 lies at 40400, its length of 40000 plus the kerf of 400, so blocks arranged
  // differently differ in text.
  EXPECT_NE(lGrouped.find(":1[8;2:0:0:0:0;2:40400:0:0:0"), std::string::npos) << lGrouped;
  // The source keys are those of the members, the same as without the block.
  std::vector<std::string> lKeys;
  ASSERT_TRUE(TryBuildSourcePieceKeys("ctx", lGrouped, lKeys, cSheetAttemptSignatureBudget, &thePieces));
  ASSERT_EQ(lKeys.size(), 8u);
  // Starts with the id and the size in internal units, 400 mm x 200 mm. There is one key per
  // member, eight in all, although the list now holds a block; that keeps keys from grouped and
  // ungrouped attempts comparable.
  EXPECT_EQ(lKeys[0], "2:40000:20000:0:0:2:900:5:0:0");
  EXPECT_FALSE(TryBuildSourcePieceKeys("ctx", lGrouped, lKeys, 1000, &thePieces));
  lGroups.Clear();
}

TEST(SheetAttemptSignatureTest, ConfigHashDoesNotDependOnMapOrder) {
  const std::vector<std::int64_t> lSheets{100, 200};
  const std::vector<TKvAttemptPieceConfig> lStart{{1, 3, 0, false, 7, 0}};
  const std::vector<std::pair<std::int64_t, double>> lModifiers{{5, 1.5}, {2, 0.25}, {9, 2.0}};
  const std::vector<std::pair<std::int64_t, double>> lShuffled{{9, 2.0}, {5, 1.5}, {2, 0.25}};
  const std::vector<std::pair<std::int64_t, std::int32_t>> lLimits{{20, 3}, {10, 4}};
  const std::vector<std::pair<std::int64_t, std::int32_t>> lLimitsShuffled{{10, 4}, {20, 3}};
  const std::string lText = BuildTaskConfigText("try", lSheets, lStart, lModifiers, true, lLimits);
  // Modifiers and limits are sorted by id, while the name, the sheets and the start counts stand
  // as passed. Numbers are written without needless decimals, so 2.0 becomes "9=2".
  EXPECT_EQ(lText, "try|100;200|1:3:0:0:7:0|2=0.25;5=1.5;9=2|10=4;20=3");
  EXPECT_EQ(BuildTaskConfigText("try", lSheets, lStart, lShuffled, true, lLimitsShuffled), lText);
  // With the flag off the limits part disappears together with its separator, so a configuration
  // without limits does not read like one with an empty list.
  EXPECT_EQ(BuildTaskConfigText("try", lSheets, lStart, lModifiers, false, {}),
            "try|100;200|1:3:0:0:7:0|2=0.25;5=1.5;9=2");
  const std::string lHash = CalcTaskConfigHash(lText);
  EXPECT_EQ(lHash.size(), 40u);
  EXPECT_EQ(CalcTaskConfigHash(BuildTaskConfigText("try", lSheets, lStart, lShuffled, true, lLimitsShuffled)), lHash);
  // Only the modifier of id 2 differs, 0.5 for 0.25, which is enough for another hash.
  const std::vector<std::pair<std::int64_t, double>> lOther{{5, 1.5}, {2, 0.5}, {9, 2.0}};
  EXPECT_NE(CalcTaskConfigHash(BuildTaskConfigText("try", lSheets, lStart, lOther, true, lLimits)), lHash);
}

TEST_F(SheetAttemptCacheTest, AStoredResultAnswersTheSameAttemptWithItsLayout) {
  TKvSheetAttemptCache lCache;
  const TKvAttemptContext lContext{"rectangles", 100, "CFG", 0, 0, 0};
  ASSERT_TRUE(lCache.PrepareAttempt(lContext, View()));
  // A key other than 0 marks an attempt as current. PrepareAttempt sets it, and storing or
  // replaying takes it away, which is why the steps below prepare again before each round.
  EXPECT_NE(lCache.GetKey(), 0);
  EXPECT_EQ(lCache.GetKey(), CalcSignatureKey(lCache.GetContextSignature()));
  // No layout replay support is registered for this algorithm name, so only an attempt with equal
  // signatures can be answered.
  EXPECT_FALSE(lCache.GetAllowLayoutReplay());
  const auto lSolution = Solution();
  lCache.StoreAttemptResult(false, lSolution.get(), View(), false, true);
  EXPECT_EQ(lCache.GetEntryCount(), 1);
  EXPECT_EQ(lCache.GetKey(), 0);  // the current attempt is taken
  EXPECT_EQ(lCache.GetSignatureBytes(),
            lCache
                .FindBucket(CalcSignatureKey("sheet-layout-context-v1|algorithm:rectangles|sheet:100|cfg:CFG|shift:0|"
                                             "stack:0|purpose:0"))
                ->front()
                ->GetRetainedSignatureBytes());
  // A layout is charged 4096 bytes plus 256 for each placed piece, here 4608 for two. The charge
  // is a flat estimate, so the budget does not hinge on real allocation sizes.
  EXPECT_EQ(lCache.GetLayoutChargeBytes(), 4096u + 2 * 256u);

  TUsedSheets lStrategySheets;
  // The cache shows its layout as const and the callback makes the copy that the strategy keeps.
  // The cached entry stays in place for later hits.
  auto lAdopt = [&](const TUsedSheet& aCached) -> const TUsedSheet* { return lStrategySheets.AddCopy(&aCached, -1); };
  ASSERT_TRUE(lCache.PrepareAttempt(lContext, View()));
  ASSERT_TRUE(lCache.TryReplayCachedAttempt(View(), lAdopt));
  ASSERT_EQ(lStrategySheets.Count(), 1);
  EXPECT_TRUE(lStrategySheets.GetItem(0)->Compare(*lSolution));
  EXPECT_EQ(lCache.GetHits(), 1u);
  EXPECT_TRUE(lCache.GetReplayed());
  EXPECT_EQ(lCache.GetKey(), 0);

  // Not replayed: another stock sheet offered, fewer pieces free than the layout places, another input.
  ASSERT_TRUE(lCache.PrepareAttempt(lContext, View()));
  TKvSheetAttemptView lOtherStock = View();
  lOtherStock.StockSheetId = 200;
  EXPECT_FALSE(lCache.TryReplayCachedAttempt(lOtherStock, lAdopt));
  // The signatures are not rebuilt here, so they still equal the stored ones. The refusal comes
  // from checking the layout against the view: it places two pieces and one is free.
  theFree[0].Count = 1;
  EXPECT_FALSE(lCache.TryReplayCachedAttempt(View(), lAdopt));
  theFree[0].Count = 10;
  // One search piece less changes the input text but not the context, so the bucket is found and
  // no entry in it matches.
  thePieces.Delete(0);
  ASSERT_TRUE(lCache.PrepareAttempt(lContext, View()));
  EXPECT_FALSE(lCache.TryReplayCachedAttempt(View(), lAdopt));
  EXPECT_EQ(lStrategySheets.Count(), 1);
  EXPECT_EQ(lCache.GetHits(), 1u);
  // Nothing stored for an attempt broken off, or for one whose layout does not fit the stock.
  lCache.StoreAttemptResult(false, lSolution.get(), View(), true, true);
  ASSERT_TRUE(lCache.PrepareAttempt(lContext, View()));
  // A layout on stock 200 offered while the view is for stock 100. It is dropped without an error
  // because the result is not to be pinned.
  const auto lForeign = Solution(200);
  lCache.StoreAttemptResult(false, lForeign.get(), View(), false, true);
  EXPECT_EQ(lCache.GetEntryCount(), 1);
}

TEST_F(SheetAttemptCacheTest, AliasesBeyondTheBoundAreStoredOnlyWhenPinned) {
  TKvSheetAttemptCache lCache;
  const auto lSolution = Solution();
  // The 33 inputs share one context and so one bucket. The bucket takes 32, and the last one,
  // "in32", is dropped; older aliases are not pushed out for it.
  for (std::int32_t i = 0; i < 33; ++i) Store(lCache, "ctx", fmt::format("in{}", i), false, *lSolution);
  EXPECT_EQ(lCache.GetEntryCount(), 32);
  // A pinned result has to be found again later, so it may exceed the bound of the bucket.
  Store(lCache, "ctx", "in32", true, *lSolution);
  EXPECT_EQ(lCache.GetEntryCount(), 33);
  EXPECT_EQ(lCache.GetPinnedDepth(), 1);
}

TEST_F(SheetAttemptCacheTest, EqualSignaturesStoreNothingOrReplaceWhenPinned) {
  TKvSheetAttemptCache lCache;
  const auto lFirst = Solution(100, 1);
  const auto lSecond = Solution(100, 2);
  Store(lCache, "ctx", "in", false, *lFirst);
  // The entry is kept as it was: the charge still belongs to the layout with one piece. A pinned
  // store under the same signatures does replace it, as the higher charge after it shows.
  Store(lCache, "ctx", "in", false, *lSecond);
  ASSERT_EQ(lCache.GetEntryCount(), 1);
  EXPECT_EQ(lCache.GetLayoutChargeBytes(), 4096u + 256u);
  Store(lCache, "ctx", "in", true, *lSecond);
  ASSERT_EQ(lCache.GetEntryCount(), 1);
  EXPECT_EQ(lCache.GetLayoutChargeBytes(), 4096u + 512u);
  EXPECT_EQ(lCache.GetPinned(0)->GetStableReplayPinCount(), 1);
  EXPECT_EQ(lCache.GetPinned(0)->GetSolution().GetUsedFormats().Count(), 2);
  // The entry is pinned now, and earlier steps rely on its layout. Another layout under the same
  // signatures is refused instead of being swapped in beneath them.
  try {
    Store(lCache, "ctx", "in", true, *lFirst);
    FAIL() << "no error";
  } catch (const EInvalidOpException& lError) {
    EXPECT_STREQ(lError.what(), "Pinned DFS alias is stale");
  }
  EXPECT_EQ(lCache.GetEntryCount(), 1);
  // A pinned result that cannot be cached at all is an error; an unpinned one is simply dropped.
  lCache.ClearCurrentAttempt();
  EXPECT_THROW(lCache.StoreAttemptResult(true, lFirst.get(), View(), false, true), EInvalidOpException);
  EXPECT_NO_THROW(lCache.StoreAttemptResult(false, lFirst.get(), View(), false, true));
}

TEST_F(SheetAttemptCacheTest, EvictionTakesTheOldestBucketsAndNeverPinnedEntries) {
  TKvSheetAttemptCache lCache;
  const auto lSolution = Solution();
  for (std::int32_t i = 0; i < 600; ++i) Store(lCache, fmt::format("ctx{}", i), "in", false, *lSolution);
  EXPECT_EQ(lCache.GetEntryCount(), 512);
  // 600 contexts for 512 places: the 88 oldest, ctx0 to ctx87, are gone, and ctx88 is the oldest
  // left.
  EXPECT_EQ(lCache.FindBucket(CalcSignatureKey("ctx87")), nullptr);
  EXPECT_NE(lCache.FindBucket(CalcSignatureKey("ctx88")), nullptr);
  EXPECT_NE(lCache.FindBucket(CalcSignatureKey("ctx599")), nullptr);

  // Fill the cache with pinned entries: the next pinned result finds no room and is reported unavailable.
  TKvSheetAttemptCache lPinned;
  for (std::int32_t i = 0; i < 512; ++i) Store(lPinned, fmt::format("p{}", i), "in", true, *lSolution);
  ASSERT_EQ(lPinned.GetPinnedDepth(), 512);
  // With nothing left to evict, an unpinned result is dropped and the unavailable flag stays off.
  // Only the pinned one after it raises the flag, because its caller counts on a later replay.
  Store(lPinned, "late", "in", false, *lSolution);
  EXPECT_EQ(lPinned.GetEntryCount(), 512);
  EXPECT_FALSE(lPinned.GetStableReplayUnavailable());
  Store(lPinned, "late", "in", true, *lSolution);
  EXPECT_EQ(lPinned.GetEntryCount(), 512);
  EXPECT_TRUE(lPinned.GetStableReplayUnavailable());
  EXPECT_NE(lPinned.FindBucket(CalcSignatureKey("p0")), nullptr);

  // The pinned depth is 512, so 0 to 512 are valid and both values lie just outside. A prefix can
  // be shortened but not extended by this call.
  for (std::int32_t lDepth : {-1, 513}) {
    try {
      lPinned.TruncatePinnedPrefix(lDepth);
      FAIL() << lDepth;
    } catch (const EInvalidOpException& lError) {
      EXPECT_STREQ(lError.what(), "Invalid DFS cache prefix depth");
    }
  }
  lPinned.TruncatePinnedPrefix(512);  // only re-checks the bounds
  EXPECT_EQ(lPinned.GetPinnedDepth(), 512);
  // Gives up the pins at positions 500 to 511. Their entries stay cached but may be evicted from
  // now on, while position 499 keeps its pin.
  lPinned.TruncatePinnedPrefix(500);
  EXPECT_EQ(lPinned.GetPinned(499)->GetStableReplayPinCount(), 1);
  // Now the oldest unpinned entries give way: p500 (pinned first of the twelve set free) goes first.
  Store(lPinned, "late", "in", true, *lSolution);
  EXPECT_EQ(lPinned.GetEntryCount(), 512);
  EXPECT_EQ(lPinned.FindBucket(CalcSignatureKey("p500")), nullptr);
  EXPECT_NE(lPinned.FindBucket(CalcSignatureKey("p501")), nullptr);
  // Even a direct removal is refused for a pinned entry, and p0 is still within the prefix of 500.
  EXPECT_THROW(lPinned.RemoveCachedAttempt(lPinned.FindBucket(CalcSignatureKey("p0")), 0), EInvalidOpException);
  EXPECT_THROW(lPinned.RemoveCachedAttempt(nullptr, 0), EArgumentOutOfRangeException);
  EXPECT_THROW(lPinned.PinCachedAttempt(nullptr), EArgumentNilException);
}

TEST_F(SheetAttemptCacheTest, StableReplayFollowsThePinnedPrefix) {
  TKvSheetAttemptCache lCache;
  const TKvAttemptContext lContext{"rectangles", 100, "CFG", 0, 0, 0};
  TKvSheetAttemptView lNew = View();
  lNew.StableReplayRequired = true;
  lNew.StableReplayNewNode = true;
  TUsedSheets lSheets;
  auto lAdopt = [&](const TUsedSheet& aCached) -> const TUsedSheet* { return lSheets.AddCopy(&aCached, -1); };

  // A new node that is not cached yet runs and is stored pinned.
  ASSERT_TRUE(lCache.PrepareAttempt(lContext, lNew));
  // A miss for a new node is a normal answer. It leaves the attempt current, so the store below
  // can use its signatures and pin the result.
  EXPECT_FALSE(lCache.TryReplayCachedAttempt(lNew, lAdopt));
  const auto lSolution = Solution();
  lCache.StoreAttemptResult(true, lSolution.get(), lNew, false, true);
  ASSERT_EQ(lCache.GetPinnedDepth(), 1);

  // Replaying the existing node answers from the pinned entry.
  TKvSheetAttemptView lExisting = lNew;
  lExisting.StableReplayNewNode = false;
  // For an existing node the depth must equal the number of pins held, and the index, 0 by
  // default, names the pin to answer from. No further pin is added.
  lExisting.StableReplayPrefixDepth = 1;
  ASSERT_TRUE(lCache.PrepareAttempt(lContext, lExisting));
  EXPECT_TRUE(lCache.TryReplayCachedAttempt(lExisting, lAdopt));
  EXPECT_EQ(lCache.GetPinnedDepth(), 1);
  // An exact hit for a new node pins the entry once more.
  TKvSheetAttemptView lNewAgain = lNew;
  // The new pin goes to the end of the prefix, so for a new node depth and index must both equal
  // the present depth of 1.
  lNewAgain.StableReplayPrefixDepth = lNewAgain.StableReplayPrefixIndex = 1;
  ASSERT_TRUE(lCache.PrepareAttempt(lContext, lNewAgain));
  EXPECT_TRUE(lCache.TryReplayCachedAttempt(lNewAgain, lAdopt));
  EXPECT_EQ(lCache.GetPinnedDepth(), 2);
  // The depth counts pins and not entries: positions 0 and 1 refer to the same entry, whose own
  // count is 2. It can be evicted only after both are released.
  EXPECT_EQ(lCache.GetPinned(1)->GetStableReplayPinCount(), 2);

  struct TCase {
    const char* theMessage;
    std::function<void(TKvSheetAttemptView&)> theView;
  };
  // Two pins are held at this point. The cases break one condition each: a depth other than 2, a
  // new node not at the end, an index of 2 where 0 and 1 exist, and a pinned layout that no longer
  // fits the free pieces.
  const TCase lCases[] = {
      {"DFS cache prefix depth mismatch", [](auto& v) { v.StableReplayPrefixDepth = 1; }},
      {"DFS new-node cache index mismatch",
       [](auto& v) {
         v.StableReplayPrefixDepth = 2;
         v.StableReplayPrefixIndex = 1;
       }},
      {"DFS cache prefix index out of range",
       [](auto& v) {
         v.StableReplayNewNode = false;
         v.StableReplayPrefixDepth = 2;
         v.StableReplayPrefixIndex = 2;
       }},
      {"Pinned DFS cache entry is missing",
       [&](auto& v) {
         v.StableReplayNewNode = false;
         v.StableReplayPrefixDepth = 2;
         // Changes the fixture's list and not the view, which works because the view refers to
         // that list. The loop puts the count back after each case.
         theFree[0].Count = 1;
       }},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theMessage);
    TKvSheetAttemptView lView = lNew;
    lCase.theView(lView);
    ASSERT_TRUE(lCache.PrepareAttempt(lContext, lView));
    try {
      lCache.TryReplayCachedAttempt(lView, lAdopt);
      ADD_FAILURE() << "no error";
    } catch (const EInvalidOpException& lError) {
      EXPECT_STREQ(lError.what(), lCase.theMessage);
    }
    theFree[0].Count = 10;
  }
  TKvSheetAttemptView lMissing = lExisting;
  lMissing.StableReplayPrefixDepth = 2;
  lMissing.StockSheetId = 200;
  ASSERT_TRUE(lCache.PrepareAttempt({"rectangles", 200, "CFG", 0, 0, 0}, lMissing));
  // Index 0 holds a result for stock 100 and the attempt asks for stock 200. An existing node
  // without its matching entry is an error, since running it anew could give another layout.
  EXPECT_THROW(lCache.TryReplayCachedAttempt(lMissing, lAdopt), EInvalidOpException);
  // A new node whose signature cannot be built is reported unavailable.
  ASSERT_FALSE(lCache.PrepareAttempt({std::string(300000, 'a'), 100, "CFG", 0, 0, 0}, lNewAgain));
  EXPECT_TRUE(lCache.GetStableReplayUnavailable());
}

TEST_F(SheetAttemptCacheTest, PlacementsAreAdmittedByTheRotationRulesOfThePieces) {
  struct TCase {
    TKvAlgorithmPiece::TTransformations theAllowed;
    std::uint16_t theStep;
    std::uint16_t thePieceRotation;
    bool thePieceMirrored;
    std::uint16_t thePlacedRotation;
    bool thePlacedMirrored;
    bool theAdmitted;
  };
  // A turn is admitted when it is a whole number of steps from the piece's own rotation: 900 is
  // two steps of 450, and 2700 plus 900 comes round to 0. With step 0 or without the rotate bit
  // only the piece's own rotation passes.
  const TCase lCases[] = {
      {kRotate, 450, 0, false, 900, false, true},  {kRotate, 0, 0, false, 900, false, false},
      {kRotate, 0, 0, false, 0, false, true},      {kRotate, 900, 2700, false, 0, false, true},
      {kRotate, 900, 0, false, 450, false, false}, {0, 900, 0, false, 900, false, false},
      {0, 900, 900, false, 900, false, true},      {0, 0, 0, false, 0, true, false},
      {kMirror, 0, 0, false, 0, true, true},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(testing::Message() << int(lCase.theAllowed) << " step " << lCase.theStep << " placed "
                                    << lCase.thePlacedRotation);
    thePieces.Clear();
    thePieces.Add(std::make_unique<TKvAlgorithmPiece>(
        theFixture.Piece(1), lCase.thePieceMirrored, lCase.thePieceRotation, lCase.theAllowed, lCase.theStep, 5, 0, 0));
    TUsedSheet lUsed(nullptr, -1);
    lUsed.SetSheet(theFixture.Sheet(100));
    lUsed.GetUsedFormats().Add(theFixture.Piece(1), 0, 0, lCase.thePlacedRotation, lCase.thePlacedMirrored);
    EXPECT_EQ(TKvSheetAttemptCache::MatchesSearchPieces(lUsed, View()), lCase.theAdmitted);
  }
  // More placements of a format than pieces of it.
  auto lTwo = Solution(100, 2);
  // The last case left a single search piece, and the layout places two.
  EXPECT_FALSE(TKvSheetAttemptCache::MatchesSearchPieces(*lTwo, View()));
}

TEST_F(SheetAttemptCacheTest, LayoutReplayReusesACachedLayoutThatFitsTheCurrentPieces) {
  TKvAlgorithm::RegisterSheetLayoutReplaySupport("replay-test");
  TKvSheetAttemptCache lCache;
  const TKvAttemptContext lContext{"replay-test", 100, "CFG", 0, 0, 0};
  // Stored while three pieces 1 were searched.
  ASSERT_TRUE(lCache.PrepareAttempt(lContext, View()));
  ASSERT_TRUE(lCache.GetAllowLayoutReplay());
  // One key for each piece searched. Layout replay works from these keys, so they are kept along
  // with the signatures.
  EXPECT_EQ(lCache.GetSourcePieceKeys().size(), 3u);
  const auto lSolution = Solution(100, 2);
  lCache.StoreAttemptResult(false, lSolution.get(), View(), false, true);
  // Now two pieces are searched: another input, but the layout of two pieces still fits.
  thePieces.Delete(0);
  TUsedSheets lSheets;
  auto lAdopt = [&](const TUsedSheet& aCached) -> const TUsedSheet* { return lSheets.AddCopy(&aCached, -1); };
  TKvSheetAttemptView lRefusing = View();
  // The gate has its say after the layout has been found to fit, so a cached layout that the
  // current step would reject is not replayed.
  lRefusing.PassesCaptureGate = [](const TUsedSheet&) { return false; };
  ASSERT_TRUE(lCache.PrepareAttempt(lContext, lRefusing));
  EXPECT_FALSE(lCache.TryReplayCachedAttempt(lRefusing, lAdopt));
  ASSERT_TRUE(lCache.PrepareAttempt(lContext, View()));
  ASSERT_TRUE(lCache.TryReplayCachedAttempt(View(), lAdopt));
  EXPECT_EQ(lCache.GetLayoutReplayHits(), 1u);
  // Stored under the current signatures at once: the next equal attempt is an exact hit.
  EXPECT_EQ(lCache.GetEntryCount(), 2);
  ASSERT_TRUE(lCache.PrepareAttempt(lContext, View()));
  ASSERT_TRUE(lCache.TryReplayCachedAttempt(View(), lAdopt));
  EXPECT_EQ(lCache.GetLayoutReplayHits(), 1u);
  // A layout replay counts as a hit as well: one replay and one exact hit make 2, while the replay
  // counter stays at 1.
  EXPECT_EQ(lCache.GetHits(), 2u);
  // One piece searched: the cached layouts of two pieces need more than there are.
  thePieces.Delete(0);
  ASSERT_TRUE(lCache.PrepareAttempt(lContext, View()));
  EXPECT_FALSE(lCache.TryReplayCachedAttempt(View(), lAdopt));
  TKvAlgorithm::UnregisterPolicies("replay-test");
}

TEST_F(SheetAttemptCacheTest, TotalsStayWithinTheBoundsAndMatchTheEntries) {
  TKvSheetAttemptCache lCache;
  // A fixed seed, so a failure can be repeated with the same steps.
  std::mt19937 lRandom(7);
  std::vector<std::unique_ptr<TUsedSheet>> lSolutions;
  for (std::int32_t lCount = 1; lCount <= 6; ++lCount) lSolutions.push_back(Solution(100, lCount));
  std::set<std::string> lContexts;
  for (std::int32_t lStep = 0; lStep < 4000; ++lStep) {
    const std::uint32_t lWhat = lRandom() % 10;
    if (lWhat == 0 && lCache.GetPinnedDepth() > 0) {
      // The remainder is below the present depth, so each truncation releases at least one pin and
      // the argument stays valid.
      lCache.TruncatePinnedPrefix(static_cast<std::int32_t>(lRandom() % lCache.GetPinnedDepth()));
      continue;
    }
    const std::string lContext = fmt::format("c{}", lRandom() % 300);
    // Long inputs so that the signature budget binds too.
    const std::string lInput = std::string(lRandom() % 4000, 'i') + std::to_string(lRandom() % 40);
    lContexts.insert(lContext);
    try {
      // Value 1 of ten stores pinned, the others unpinned. A pinned store may meet a pinned entry
      // with another layout; that error is expected and must leave the totals correct too.
      Store(lCache, lContext, lInput, lWhat == 1, *lSolutions[lRandom() % lSolutions.size()]);
    } catch (const EInvalidOpException& lError) {
      EXPECT_STREQ(lError.what(), "Pinned DFS alias is stale");
    }
    ASSERT_LE(lCache.GetEntryCount(), cSheetAttemptEntryBound);
    ASSERT_LE(lCache.GetSignatureBytes(), cSheetAttemptSignatureBudget);
    ASSERT_LE(lCache.GetLayoutChargeBytes(), cSheetAttemptLayoutBudget);
  }
  std::int32_t lEntries = 0;
  std::uint64_t lSignatureBytes = 0, lLayoutBytes = 0;
  // The entries are counted again through the buckets. The contexts are kept in a set because
  // visiting a name twice would count its bucket twice.
  for (const std::string& lContext : lContexts) {
    if (const auto* lBucket = lCache.FindBucket(CalcSignatureKey(lContext))) {
      for (const auto& lEntry : *lBucket) {
        ++lEntries;
        lSignatureBytes += lEntry->GetRetainedSignatureBytes();
        lLayoutBytes += lEntry->GetRetainedLayoutChargeBytes();
      }
    }
  }
  EXPECT_EQ(lEntries, lCache.GetEntryCount());
  EXPECT_EQ(lSignatureBytes, lCache.GetSignatureBytes());
  EXPECT_EQ(lLayoutBytes, lCache.GetLayoutChargeBytes());
  EXPECT_GT(lCache.GetEntryCount(), 0);
}

TEST_F(SheetAttemptCacheTest, StateCertificateIsSortedAndOrderFree) {
  const std::vector<TKvAttemptPieceConfig> lFree{
      {2, 5, 0, false, 7, 0}, {1, 3, 0, false, 9, 1}, {4, 0, 0, false, 1, 0}};
  const std::vector<std::int64_t> lSheets{200, 100};
  const TKvAttemptStateCertificate lCert = BuildAttemptStateCertificate(lFree, lSheets);
  ASSERT_TRUE(lCert.Available);
  // Id 4 has a count of 0 and is left out, which is why the other list further down can omit it
  // and still get the same key.
  ASSERT_EQ(lCert.RemainingDemand.size(), 2u);
  EXPECT_EQ(lCert.RemainingDemand[0].Id, 1);
  EXPECT_EQ(lCert.RemainingStock, (std::vector<std::int64_t>{100, 200}));
  EXPECT_EQ(lCert.RemainingStockKey, CalcSignatureKey("100,200"));
  EXPECT_EQ(lCert.RemainingDemandKey, CalcSignatureKey("1:3:0:0:9:1,2:5:0:0:7:0"));
  const TKvAttemptStateCertificate lOther = BuildAttemptStateCertificate(
      std::vector<TKvAttemptPieceConfig>{lFree[1], lFree[0]}, std::vector<std::int64_t>{100, 200});
  EXPECT_EQ(lOther.RemainingDemandKey, lCert.RemainingDemandKey);
  EXPECT_EQ(lOther.RemainingStockKey, lCert.RemainingStockKey);
  std::vector<std::int64_t> lIds;
  std::int64_t lKey = 0;
  // The budget covers the id list itself: 40 bytes are too few for two ids and 48 are enough.
  EXPECT_FALSE(TryBuildFreeStockFingerprint(lSheets, 40, lIds, lKey));
  EXPECT_TRUE(TryBuildFreeStockFingerprint(lSheets, 48, lIds, lKey));
}

}  // namespace
