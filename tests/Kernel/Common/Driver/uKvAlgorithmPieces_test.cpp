/*
 * Checks the pieces an algorithm works on and the list that holds them, together with the list's
 * tables of sheet fits and of original and current demand. Searches by size, material, grain,
 * group and order must return the right position and write their output arguments only on a match.
 * Much of the rest concerns ownership: an owning list frees its pieces, a sharing list leaves
 * pieces added to it alone, and copying or assigning may have to duplicate them. Those tests count
 * living pieces through the use count of the format they share, so no other lasting reference to
 * that format may creep in while they count.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIBanding.h"
#include "Model/Objects/uBand.h"
#include "Model/Objects/uDevice.h"
#include "Model/Objects/uFormat.h"
#include "Model/Objects/uMaterial.h"
#include "support/KvModelTestSupport.h"
#include "uZrExceptions.h"

using KvModelTest::Outcome;

namespace {

using TPiece = TKvAlgorithmPiece;
// Masks built from the transformation flags; they are joined with | to allow several and tested
// one flag at a time through Allows.
constexpr auto kRotate = TPiece::TransformationBit(TPiece::CanRotate);
constexpr auto kMirror = TPiece::TransformationBit(TPiece::CanMirror);

// Each call makes a separate material with the same settings. Pieces that should match one request
// must share one result, while two calls give materials that IndexOf has to keep apart.
std::shared_ptr<TMaterial> SheetMaterial() {
  auto lMaterial = std::make_shared<TMaterial>();
  lMaterial->SetKind(mk2D);
  lMaterial->SetDevice(std::make_shared<TDevice>());
  return lMaterial;
}

// An aId of 0 means that the format keeps the id it was created with; tests that search by id pass
// their own.
std::shared_ptr<IFormat> NewFormat(const std::shared_ptr<IMaterial>& aMaterial, std::uint32_t aLength,
                                   std::uint32_t aWidth, TOrnaments aOrnaments, std::int32_t aPriority = 1,
                                   std::int64_t aId = 0) {
  auto lFormat = std::make_shared<TFormat>();
  if (aId != 0) lFormat->SetId(aId);
  lFormat->SetMaterial(aMaterial);
  lFormat->SetLength(aLength);
  lFormat->SetWidth(aWidth);
  lFormat->SetOrnament(aOrnaments);
  lFormat->SetPriority(aPriority);
  return lFormat;
}

// Returns a plain pointer that the caller must hand to an owning list or a smart pointer. The
// piece may be turned, in steps of 900, and has weight 1.
TPiece* NewPiece(const std::shared_ptr<IFormat>& aFormat, std::uint16_t aGroup = 0, std::uint16_t aOrder = 0) {
  return new TPiece(aFormat, false, 0, kRotate, 900, 1, aGroup, aOrder);
}

// The first member stays null because the exclusivity checks go by the id, the flag and the count
// of other sheets.
TKvAlgorithmSheetFit Fit(std::int64_t aId, bool aFitsOffered, std::int32_t aOthers) {
  return {nullptr, aId, aFitsOffered, aOthers};
}

TEST(AlgorithmPieceTest, StoresItsArgumentsAndCopiesTheGroupByReference) {
  const auto lFormat = NewFormat(SheetMaterial(), 600, 400, AllOrnaments);
  // The numbers all differ, so two swapped constructor arguments would show up in the checks
  // below. The negative weight shows that its sign is kept.
  TPiece lPiece(lFormat, true, 900, kRotate | kMirror, 450, -7, 3, 4);
  EXPECT_EQ(lPiece.GetFormat(), lFormat);
  EXPECT_TRUE(lPiece.GetMirrored());
  EXPECT_EQ(lPiece.GetRotation(), 900);
  EXPECT_TRUE(lPiece.Allows(TPiece::CanMirror));
  EXPECT_TRUE(lPiece.Allows(TPiece::CanRotate));
  EXPECT_EQ(lPiece.GetRotationStep(), 450);
  EXPECT_EQ(lPiece.GetWeight(), -7);
  EXPECT_EQ(lPiece.GetGroup(), 3);
  EXPECT_EQ(lPiece.GetOrder(), 4);
  EXPECT_FALSE(lPiece.GetIsVirtual());
  EXPECT_EQ(lPiece.GetPieceGroup(), nullptr);

  auto* lGroup = reinterpret_cast<TKvPieceGroup*>(&lPiece);  // any address stands for a group here
  // A piece is virtual exactly when it has a group, so setting the pointer is enough to switch the
  // answer. Copy and Assign carry the same pointer over.
  lPiece.SetPieceGroup(lGroup);
  EXPECT_TRUE(lPiece.IsVirtual());
  const TPiece lCopy(lPiece);
  EXPECT_EQ(lCopy.GetPieceGroup(), lGroup);
  EXPECT_EQ(lCopy.GetFormat(), lFormat);
  EXPECT_EQ(lCopy.GetAllowedTransformations(), kRotate | kMirror);

  // Starts with no format and an empty mask, so what it reports after Assign must have come from
  // lPiece.
  TPiece lOther(nullptr, false, 0, 0, 0, 0, 0, 0);
  EXPECT_FALSE(lOther.Allows(TPiece::CanRotate));
  lOther.Assign(lPiece);
  EXPECT_EQ(lOther.GetWeight(), -7);
  EXPECT_TRUE(lOther.IsVirtual());
}

TEST(AlgorithmPiecesTest, ExclusiveToTheOfferedSheetByTheFirstFitOfAFormat) {
  TKvAlgorithmPieces lPieces;
  EXPECT_FALSE(lPieces.GetHasSheetFits());
  EXPECT_FALSE(lPieces.IsExclusiveToOfferedSheet(0));
  // A format is exclusive when its first entry fits the offered sheet and no other. Format 2 fits
  // one other sheet and 3 misses the offered one. Format 4 has 5 others in its first entry, so its
  // better second entry does not help; format 5 passes on its first entry in spite of the second.
  const std::vector<TKvAlgorithmSheetFit> lFits = {Fit(1, true, 0), Fit(2, true, 1), Fit(3, false, 0), Fit(4, true, 5),
                                                   Fit(4, true, 0), Fit(5, true, 0), Fit(5, false, 0)};
  lPieces.SetSheetFits(lFits);
  EXPECT_TRUE(lPieces.GetHasSheetFits());
  EXPECT_EQ(lPieces.GetSheetFitCount(), 7);
  // Ids 6 and 0 have no entry at all, and a format without an entry is not exclusive.
  const std::vector<std::pair<std::int64_t, bool>> lCases = {{1, true}, {2, false}, {3, false}, {4, false},
                                                             {5, true}, {6, false}, {0, false}};
  for (const auto& [lId, lExclusive] : lCases) EXPECT_EQ(lPieces.IsExclusiveToOfferedSheet(lId), lExclusive) << lId;

  // One exclusive id is enough, wherever it stands: in {2, 3, 1} only the last one counts. An
  // empty list gives false.
  const std::vector<std::pair<std::vector<std::int64_t>, bool>> lAnyCases = {
      {{}, false}, {{2, 3, 4, 6}, false}, {{2, 3, 1}, true}, {{5}, true}};
  for (const auto& [lIds, lAny] : lAnyCases) EXPECT_EQ(lPieces.AnyExclusiveToOfferedSheet(lIds), lAny);

  lPieces.ClearSheetFits();
  EXPECT_FALSE(lPieces.GetHasSheetFits());
  EXPECT_EQ(lPieces.GetSheetFitCount(), 0);
  EXPECT_FALSE(lPieces.IsExclusiveToOfferedSheet(1));
  EXPECT_FALSE(lPieces.AnyExclusiveToOfferedSheet(std::vector<std::int64_t>{1, 5}));

  // An empty table still counts as set, unlike a cleared one. Both answer false for each format,
  // so only GetHasSheetFits tells them apart.
  lPieces.SetSheetFits({});
  EXPECT_TRUE(lPieces.GetHasSheetFits());
  EXPECT_FALSE(lPieces.IsExclusiveToOfferedSheet(1));
}

TEST(AlgorithmPiecesTest, DemandTablesAreCopiesAndTheirFlags) {
  const auto lMaterial = SheetMaterial();
  const auto lA = NewFormat(lMaterial, 600, 400, AllOrnaments);
  const auto lB = NewFormat(lMaterial, 300, 200, AllOrnaments);
  TKvAlgorithmPieces lPieces;
  // A count of zero and a missing format are valid rows; the tables keep them, so positions match
  // those of the caller's vector.
  std::vector<TKvAlgorithmDemandItem> lDemand = {{lA, 5}, {lB, 0}, {nullptr, 2}};
  lPieces.SetOriginalDemand(lDemand);
  lPieces.SetCurrentDemand(lDemand);
  // Changing and then emptying the source after both calls shows that the tables share nothing
  // with it: row 0 must still say 5.
  lDemand[0].Count = 99;
  lDemand.clear();
  EXPECT_TRUE(lPieces.GetHasCurrentDemand());
  ASSERT_EQ(lPieces.GetOriginalDemandCount(), 3);
  ASSERT_EQ(lPieces.GetCurrentDemandCount(), 3);
  EXPECT_EQ(lPieces.GetOriginalDemandItem(0).Format, lA);
  EXPECT_EQ(lPieces.GetOriginalDemandItem(0).Count, 5);
  EXPECT_EQ(lPieces.GetCurrentDemandItem(1).Count, 0);
  EXPECT_EQ(lPieces.GetCurrentDemandItem(2).Format, nullptr);
  // The row is taken by value, so changing it must leave the 5 in the table.
  TKvAlgorithmDemandItem lItem = lPieces.GetCurrentDemandItem(0);
  lItem.Count = 1;
  EXPECT_EQ(lPieces.GetCurrentDemandItem(0).Count, 5);

  // Reading outside the tables is a broken precondition, not a read of stray memory.
  const std::string lFailure = "EAssertionFailed";
  // Three rows make 0 to 2 valid, so -1 and 3 are the nearest positions outside. Only the start of
  // the outcome is compared, which ties the test to the exception type and not to its text.
  for (const std::int32_t lIndex : {-1, 3}) {
    EXPECT_EQ(Outcome([&] { lPieces.GetCurrentDemandItem(lIndex); }).substr(0, lFailure.size()), lFailure);
    EXPECT_EQ(Outcome([&] { lPieces.GetOriginalDemandItem(lIndex); }).substr(0, lFailure.size()), lFailure);
  }
  // No sheet fits were set in this test, so even position 0 is outside.
  EXPECT_EQ(Outcome([&] { lPieces.GetSheetFitItem(0); }).substr(0, lFailure.size()), lFailure);

  lPieces.SetOriginalDemand({});
  EXPECT_EQ(lPieces.GetOriginalDemandCount(), 0);
  lPieces.ClearCurrentDemand();
  EXPECT_FALSE(lPieces.GetHasCurrentDemand());
  EXPECT_EQ(lPieces.GetCurrentDemandCount(), 0);
  // As with the sheet fits, setting an empty demand raises the flag while clearing lowers it,
  // although the count is 0 both times.
  lPieces.SetCurrentDemand({});
  EXPECT_TRUE(lPieces.GetHasCurrentDemand());
}

// Two materials, pieces of one size in several groups and priorities: the table of rectangles asked for.
class AlgorithmPiecesIndexOfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    theMaterial = SheetMaterial();
    theOtherMaterial = SheetMaterial();
    // The position in this vector is also the position in thePieces, and the expected indexes in
    // the tests refer to it. A new format therefore belongs at the end.
    theFormats = {
        NewFormat(theMaterial, 600, 400, OrnamentBit(oNone), 1, 101),      // 0
        NewFormat(theMaterial, 600, 400, OrnamentBit(oNone), 10, 102),     // 1
        NewFormat(theMaterial, 600, 400, OrnamentBit(oByLength), 1, 103),  // 2, group 1
        NewFormat(theOtherMaterial, 700, 300, AllOrnaments, 100, 104),     // 3
        NewFormat(theMaterial, 700, 300, AllOrnaments, 5, 105),            // 4
        NewFormat(theMaterial, 700, 300, AllOrnaments, 5, 106),            // 5: equal priority, later
        NewFormat(theMaterial, 500, 500, AllOrnaments, 1, 107),            // 6, order 2
    };
    // Pairs of group and order, one for each format above, so both lists must keep the same
    // length.
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> lGroupOrder = {{0, 0}, {0, 0}, {1, 0}, {0, 0},
                                                                              {0, 0}, {0, 0}, {0, 2}};
    for (std::size_t lIndex = 0; lIndex < theFormats.size(); ++lIndex)
      thePieces.Add(NewPiece(theFormats[lIndex], lGroupOrder[lIndex].first, lGroupOrder[lIndex].second));
  }

  std::shared_ptr<TMaterial> theMaterial;
  std::shared_ptr<TMaterial> theOtherMaterial;
  std::vector<std::shared_ptr<IFormat>> theFormats;
  TKvAlgorithmPieces thePieces;
};

// theIndex is -1 when nothing may match. In that case theRotated is no expected result; it only
// fixes the value the flag starts from.
struct TIndexCase {
  std::string theName;
  bool theOtherMaterial;
  std::uint32_t theLength;
  std::uint32_t theWidth;
  TOrnament theOrnament;
  std::uint16_t theGroup;
  std::uint16_t theOrder;
  std::int32_t theIndex;
  bool theRotated;
};

TEST_F(AlgorithmPiecesIndexOfTest, FindsTheMatchOfHighestPriority) {
  // A request must agree in material, group, order, size and grain, and among the matches the
  // highest priority wins. For 600 x 400 without grain both 0 and 1 fit, and priority 10 beats 1.
  // Piece 3 has priority 100 but another material, so 700 x 300 goes to 4. Turning a piece also
  // turns its grain: piece 2 runs lengthwise, so it answers a request for width grain only as 400
  // x 600.
  const std::vector<TIndexCase> lCases = {
      {"higher priority wins as it lies", false, 600, 400, oNone, 0, 0, 1, false},
      {"higher priority wins turned", false, 400, 600, oNone, 0, 0, 1, true},
      {"grain not in the set", false, 600, 400, oByLength, 0, 0, -1, false},
      {"lengthwise piece, width grain as it lies", false, 600, 400, oByWidth, 1, 0, -1, false},
      {"lengthwise piece, width grain turned", false, 400, 600, oByWidth, 1, 0, 2, true},
      {"lengthwise piece, length grain", false, 600, 400, oByLength, 1, 0, 2, false},
      {"lengthwise piece, length grain turned", false, 400, 600, oByLength, 1, 0, -1, false},
      {"equal priorities: the first", false, 700, 300, oByWidth, 0, 0, 4, false},
      {"other material only its own piece", true, 300, 700, oNone, 0, 0, 3, true},
      {"order must match", false, 500, 500, oNone, 0, 0, -1, false},
      {"order matches", false, 500, 500, oNone, 0, 2, 6, false},
      {"group without pieces", false, 600, 400, oNone, 9, 0, -1, false},
      {"size of none", false, 600, 300, oNone, 0, 0, -1, false},
      {"zero size", false, 0, 0, oNone, 0, 0, -1, false},
  };
  for (const TIndexCase& lCase : lCases) {
    // Starts as the opposite of the expected value, so a match that forgets to write the flag
    // fails.
    bool lRotated = !lCase.theRotated;
    const auto lMaterial = lCase.theOtherMaterial ? theOtherMaterial : theMaterial;
    const std::int32_t lIndex = thePieces.IndexOf(lMaterial, lCase.theLength, lCase.theWidth, lCase.theOrnament,
                                                  lCase.theGroup, lCase.theOrder, lRotated);
    EXPECT_EQ(lIndex, lCase.theIndex) << lCase.theName;
    // aRotated is written only on a match.
    EXPECT_EQ(lRotated, lCase.theIndex >= 0 ? lCase.theRotated : !lCase.theRotated) << lCase.theName;
  }
}

TEST_F(AlgorithmPiecesIndexOfTest, ListFormTakesOnlyListedFormats) {
  struct TListCase {
    std::string theName;
    std::vector<std::int64_t> theList;
    std::uint32_t theLength;
    std::uint32_t theWidth;
    std::int32_t theIndex;
    std::int32_t theListIndex;
  };
  // The list holds format ids, and a match reports two positions, one among the pieces and one in
  // the list. In {50, 101, 102, 200} the winner is id 102, piece 1, at list position 2. For {106},
  // piece 4 has the same priority and comes earlier, but its id 105 is not listed, so piece 5 is
  // taken.
  const std::vector<TListCase> lCases = {
      {"both listed: higher priority", {50, 101, 102, 200}, 600, 400, 1, 2},
      {"only the lower one listed", {101, 200}, 600, 400, 0, 0},
      {"none listed", {1, 2, 3}, 600, 400, -1, -7},
      {"empty list", {}, 600, 400, -1, -7},
      {"the first of equal priorities that is listed", {106}, 300, 700, 5, 0},
  };
  for (const TListCase& lCase : lCases) {
    bool lRotated = false;
    // A value that no search returns, so finding it unchanged proves that a miss leaves the list
    // position alone.
    std::int32_t lListIndex = -7;
    EXPECT_EQ(thePieces.IndexOf(lCase.theList, theMaterial, lCase.theLength, lCase.theWidth, oNone, 0, 0, lRotated,
                                lListIndex),
              lCase.theIndex)
        << lCase.theName;
    EXPECT_EQ(lListIndex, lCase.theListIndex) << lCase.theName;
  }
}

TEST_F(AlgorithmPiecesIndexOfTest, MatchesTheCuttingSizeWithSurplusMarginAndBands) {
  // The list must not own its pieces here: they are locals of the test, and deleting them would be
  // invalid.
  TKvAlgorithmPieces lPieces(false);
  const auto lMaterial = SheetMaterial();
  // Net cutting: 600 x 400 grown by 2 x 10 surplus, less 2 x 30 margin.
  const auto lNet = NewFormat(lMaterial, 600, 400, AllOrnaments);
  lNet->SetSurplus(10);
  // Surplus and margin apply on both sides, so the cutting size is 600 + 20 - 60 = 560 by 400 + 20
  // - 60 = 360. A request for the plain 600 x 400 finds nothing.
  lNet->SetMargin(30);
  // Gross cutting with a 200 band on the west side.
  const auto lGrossMaterial = SheetMaterial();
  lGrossMaterial->SetCuttingDimensions(cdGross);
  lGrossMaterial->SetBandable(true);
  const auto lGross = NewFormat(lGrossMaterial, 800, 300, AllOrnaments);
  auto lBand = std::make_shared<TBand>();
  lBand->SetThickness(200);
  // A band on the west side adds to the length only: 800 + 200 = 1000, while the width stays 300.
  lGross->GetBanding()->SetWest(lBand);
  // A margin larger than the piece: the cutting size is negative and matches no request.
  const auto lNegative = NewFormat(lMaterial, 0, 0, AllOrnaments);
  lNegative->SetMargin(1);
  // None of these pieces allows a transformation, yet the request for 360 x 560 finds the first
  // one turned. IndexOf compares both positions without asking Allows.
  TPiece lNetPiece(lNet, false, 0, 0, 0, 0, 0, 0);
  TPiece lGrossPiece(lGross, false, 0, 0, 0, 0, 0, 0);
  TPiece lNegativePiece(lNegative, false, 0, 0, 0, 0, 0, 0);
  lPieces.Add(&lNetPiece);
  lPieces.Add(&lGrossPiece);
  lPieces.Add(&lNegativePiece);
  // Makes sure that the last case below tests what it claims. The total is 0 - 2 x 1 = -2, which a
  // plain conversion to 32 unsigned bits would turn into 4294967294 and match by mistake.
  ASSERT_EQ(lNegative->GetTotalLength(), -2);

  struct TSizeCase {
    std::shared_ptr<IMaterial> theMaterial;
    std::uint32_t theLength;
    std::uint32_t theWidth;
    std::int32_t theIndex;
  };
  const std::vector<TSizeCase> lCases = {
      {lMaterial, 600, 400, -1},      {lMaterial, 560, 360, 0},
      {lMaterial, 360, 560, 0},       {lGrossMaterial, 800, 300, -1},
      {lGrossMaterial, 1000, 300, 1}, {lMaterial, 4294967294u, 4294967294u, -1},  // -2 read as unsigned
  };
  for (const TSizeCase& lCase : lCases) {
    bool lRotated = false;
    EXPECT_EQ(lPieces.IndexOf(lCase.theMaterial, lCase.theLength, lCase.theWidth, oNone, 0, 0, lRotated),
              lCase.theIndex)
        << lCase.theLength << " x " << lCase.theWidth;
  }
}

TEST(AlgorithmPiecesTest, IndexOfPassesOverPiecesWithoutFormat) {
  const auto lMaterial = SheetMaterial();
  TKvAlgorithmPieces lPieces;
  // Keeps its place in the list, so the real match is reported at position 1 and not 0.
  lPieces.Add(new TPiece(nullptr, false, 0, 0, 0, 0, 0, 0));
  lPieces.Add(NewPiece(NewFormat(lMaterial, 600, 400, AllOrnaments)));
  bool lRotated = true;
  EXPECT_EQ(lPieces.IndexOf(lMaterial, 600, 400, oNone, 0, 0, lRotated), 1);
  EXPECT_FALSE(lRotated);
  // A null material must not pair up with the piece that has no format either.
  EXPECT_EQ(lPieces.IndexOf(nullptr, 600, 400, oNone, 0, 0, lRotated), -1);
}

// The pieces of one format alive anywhere: every piece holds the format once.
long LivePieces(const std::shared_ptr<IFormat>& aFormat) { return aFormat.use_count() - 1; }

TEST(AlgorithmPiecesTest, OwningListFreesItsPieces) {
  const auto lFormat = NewFormat(SheetMaterial(), 600, 400, AllOrnaments);
  {
    TKvAlgorithmPieces lPieces;
    EXPECT_TRUE(lPieces.GetOwnsObjects());
    for (int lIndex = 0; lIndex < 4; ++lIndex) lPieces.Add(NewPiece(lFormat));
    EXPECT_EQ(LivePieces(lFormat), 4);
    // Delete frees the piece, while Extract below hands it to the caller: the list then holds 2
    // pieces, but 3 are still alive.
    lPieces.Delete(0);
    EXPECT_EQ(LivePieces(lFormat), 3);
    std::unique_ptr<TPiece> lExtracted(lPieces.Extract(0));
    EXPECT_EQ(lPieces.GetCount(), 2);
    EXPECT_EQ(LivePieces(lFormat), 3);
    lExtracted.reset();
    lPieces.Clear();
    EXPECT_EQ(LivePieces(lFormat), 0);
    lPieces.Add(NewPiece(lFormat));
    // The demand row also holds the format, so the living pieces can be counted again only once
    // the list is gone. The zero after the block shows that both the piece and the row were
    // released.
    lPieces.SetCurrentDemand(std::vector<TKvAlgorithmDemandItem>{{lFormat, 1}});
  }
  EXPECT_EQ(LivePieces(lFormat), 0);
}

TEST(AlgorithmPiecesTest, JoinedEntriesLeaveAndTheFirstOfEachJoinGetsItsPiece) {
  const auto lFormat = NewFormat(SheetMaterial(), 600, 400, AllOrnaments);
  TKvAlgorithmPieces lPieces;
  std::vector<TPiece*> p;
  for (int lIndex = 0; lIndex < 6; ++lIndex) p.push_back(NewPiece(lFormat));
  for (TPiece* lPiece : p) lPieces.Add(lPiece);
  // p1 and p4 join into x, p2 and p3 into y, p5 leaves alone.
  auto x = std::unique_ptr<TPiece>(NewPiece(lFormat)), y = std::unique_ptr<TPiece>(NewPiece(lFormat));
  // Maps an entry to the piece that replaces it, or to null when it just leaves. The new piece
  // takes the place of its first entry in list order, whatever the order of the map: x stands
  // where p1 was and y where p2 was, which gives p0, x, y.
  const std::unordered_map<const TPiece*, TPiece*> lJoins{
      {p[4], x.get()}, {p[1], x.get()}, {p[2], y.get()}, {p[3], y.get()}, {p[5], nullptr}};
  lPieces.JoinEntries(lJoins);
  const std::vector<TPiece*> lWant{p[0], x.get(), y.get()};
  ASSERT_EQ(lPieces.GetCount(), 3);
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(lPieces[i], lWant[static_cast<std::size_t>(i)]);
  // The list holds the joined pieces now, the caller those that left.
  x.release();
  y.release();
  // JoinEntries takes entries out without freeing them, so p1 to p5 are deleted by hand. p0 stays
  // in the list and is left out of the loop.
  for (int lIndex = 1; lIndex < 6; ++lIndex) delete p[static_cast<std::size_t>(lIndex)];
  EXPECT_EQ(LivePieces(lFormat), 3);
  // A key that is no entry's piece leaves the list as it was.
  TPiece lStranger(lFormat, false, 0, kRotate, 900, 1, 0, 0);
  // One key is valid and one is not. The count must stay 3, so the call may not take out the valid
  // entry before it has found the bad one.
  const std::unordered_map<const TPiece*, TPiece*> lBad{{lPieces[0], nullptr}, {&lStranger, nullptr}};
  EXPECT_THROW(lPieces.JoinEntries(lBad), EAssertionFailed);
  EXPECT_EQ(lPieces.GetCount(), 3);
  // DeleteWhere frees what it takes out.
  lPieces.DeleteWhere([&](const TPiece* aPiece) { return aPiece != lWant[1]; });
  ASSERT_EQ(lPieces.GetCount(), 1);
  EXPECT_EQ(lPieces[0], lWant[1]);
  EXPECT_EQ(LivePieces(lFormat), 2);  // the stranger and the one left
}

TEST(AlgorithmPiecesTest, CopyAndAssignCopyPiecesWhenAListOwnsThem) {
  const auto lFormat = NewFormat(SheetMaterial(), 600, 400, AllOrnaments);
  const auto lDemandFormat = NewFormat(SheetMaterial(), 300, 200, AllOrnaments);  // keeps lFormat's count to pieces
  TPiece lLoose(lFormat, true, 900, kRotate, 900, 3, 1, 2);
  // The two sources carry different tables, fits and original demand here and current demand in
  // the sharing list, so the checks can tell which of them went along.
  TKvAlgorithmPieces lOwning;
  lOwning.Add(NewPiece(lFormat));
  lOwning.SetSheetFits(std::vector<TKvAlgorithmSheetFit>{Fit(lFormat->GetId(), true, 0)});
  lOwning.SetOriginalDemand(std::vector<TKvAlgorithmDemandItem>{{lDemandFormat, 2}});
  TKvAlgorithmPieces lSharing(false);
  lSharing.Add(&lLoose);
  lSharing.SetCurrentDemand(std::vector<TKvAlgorithmDemandItem>{{lDemandFormat, 1}});
  // The two are lLoose and the piece in lOwning; the counts below start from here.
  ASSERT_EQ(LivePieces(lFormat), 2);

  {
    // Copy of a sharing list shares its pieces.
    const TKvAlgorithmPieces lCopy(lSharing);
    EXPECT_FALSE(lCopy.GetOwnsObjects());
    EXPECT_EQ(lCopy.GetItems(0), &lLoose);
    EXPECT_TRUE(lCopy.GetHasCurrentDemand());
    EXPECT_FALSE(lCopy.GetHasSheetFits());
  }
  {
    // Copy of an owning list owns copies.
    const TKvAlgorithmPieces lCopy(lOwning);
    EXPECT_TRUE(lCopy.GetOwnsObjects());
    EXPECT_NE(lCopy.GetItems(0), lOwning.GetItems(0));
    EXPECT_TRUE(lCopy.IsExclusiveToOfferedSheet(lFormat->GetId()));
    EXPECT_EQ(lCopy.GetOriginalDemandCount(), 1);
    // The third is the piece made for the copy, and it goes with the copy at the end of the block.
    EXPECT_EQ(LivePieces(lFormat), 3);
  }
  EXPECT_EQ(LivePieces(lFormat), 2);
  {
    // Assign from an owning list into a sharing one still copies; the sharing list frees those copies.
    TKvAlgorithmPieces lTarget(false);
    lTarget.Add(&lLoose);
    lTarget.Assign(lOwning);
    // The flag stays false although this list now has copies to free, so GetOwnsObjects alone does
    // not say who frees the pieces.
    EXPECT_FALSE(lTarget.GetOwnsObjects());
    ASSERT_EQ(lTarget.GetCount(), 1);
    EXPECT_NE(lTarget.GetItems(0), lOwning.GetItems(0));
    EXPECT_TRUE(lTarget.GetHasSheetFits());
    EXPECT_FALSE(lTarget.GetHasCurrentDemand());
    EXPECT_EQ(LivePieces(lFormat), 3);
    // Its copy of that list copies what it holds: those pieces go with it.
    const TKvAlgorithmPieces lCopy(lTarget);
    // Sharing them would leave one list with pieces the other had freed. The four alive are
    // lLoose, the original and one copy in each of the two lists.
    EXPECT_NE(lCopy.GetItems(0), lTarget.GetItems(0));
    EXPECT_EQ(LivePieces(lFormat), 4);
  }
  EXPECT_EQ(LivePieces(lFormat), 2);
  EXPECT_EQ(lLoose.GetWeight(), 3);  // the loose piece was never freed
  {
    // Assign between sharing lists shares.
    TKvAlgorithmPieces lTarget(false);
    lTarget.Assign(lSharing);
    EXPECT_EQ(lTarget.GetItems(0), &lLoose);
    // Assign from a sharing list into an owning one copies.
    TKvAlgorithmPieces lOwningTarget;
    // An owning list frees what it holds, so it must not take over the address of lLoose, a local
    // of the test; it makes its own piece with the same values.
    lOwningTarget.Assign(lSharing);
    EXPECT_NE(lOwningTarget.GetItems(0), &lLoose);
    EXPECT_EQ(lOwningTarget.GetItems(0)->GetWeight(), 3);
    EXPECT_TRUE(lOwningTarget.GetItems(0)->GetMirrored());
  }
  EXPECT_EQ(LivePieces(lFormat), 2);
}

TEST(AlgorithmPiecesTest, AssignSurvivesSharingThePiecesItFrees) {
  const auto lFormat = NewFormat(SheetMaterial(), 600, 400, AllOrnaments);
  TKvAlgorithmPieces lOwning;
  lOwning.Add(new TPiece(lFormat, false, 0, kRotate, 900, 11, 0, 0));
  lOwning.Add(new TPiece(lFormat, false, 0, kRotate, 900, 22, 0, 0));
  TKvAlgorithmPieces lView(false);
  // The view holds the address of a piece owned by lOwning, the very list that is assigned to
  // next.
  lView.Add(lOwning.GetItems(1));
  // The owning list frees its pieces while taking over the view of them.
  lOwning.Assign(lView);
  ASSERT_EQ(lOwning.GetCount(), 1);
  EXPECT_EQ(lOwning.GetItems(0)->GetWeight(), 22);
  EXPECT_EQ(LivePieces(lFormat), 1);

  // Assigning a list to itself must not empty it first, as source and target are the same; one
  // piece with weight 22 remains.
  lOwning.Assign(lOwning);
  ASSERT_EQ(lOwning.GetCount(), 1);
  EXPECT_EQ(lOwning.GetItems(0)->GetWeight(), 22);
  EXPECT_EQ(LivePieces(lFormat), 1);
}

}  // namespace
