// The same-stock groups learned from a task's demand, the metadata of the pieces, and the refusals of demand that
// does not add up.
#include "Ostra/Reuse/uKvOstraSameStockDemand.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "Ostra/Adapter/uKvOstraAlgorithm.h"
#include "Ostra/Model/uKvOstraPiece.h"
#include "Settings/uTryConfigs.h"
#include "support/KvConfigTestSupport.h"
#include "support/LayoutFixture.h"
#include "uZrExceptions.h"

namespace {

// Pieces 1 and 2 of group 7 (price 10 and 20, priority 50 on piece 2), piece 3 of group 8, piece 4 of none; piece
// 5 of group 7 on another material.
const char* const cInput = R"({"defaultUnits": {"length": "mm"},
  "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
  "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4},
                {"id": 11, "title": "Other", "kind": "2d", "thickness": 9, "deviceId": 1, "kerf": 4}],
  "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 500, "quantity": 1}],
  "pieces": [
    {"id": 1, "materialId": 10, "length": 100, "width": 50, "quantity": 2, "algorithmData": {"ostra": {"groupId": 7}}},
    {"id": 2, "materialId": 10, "length": 200, "width": 50, "quantity": 1, "priority": 50,
     "algorithmData": {"ostra": {"groupId": 7}}},
    {"id": 3, "materialId": 10, "length": 300, "width": 50, "quantity": 1, "algorithmData": {"ostra": {"groupId": 8}}},
    {"id": 4, "materialId": 10, "length": 400, "width": 50, "quantity": 1},
    {"id": 5, "materialId": 11, "length": 100, "width": 50, "quantity": 9, "algorithmData": {"ostra": {"groupId": 7}}}
  ]})";

class OstraSameStockDemandTest : public testing::Test {
 public:
  OstraSameStockDemandTest() {
    theFixture.Piece(1)->SetSellingPrice(10);
    theFixture.Piece(2)->SetSellingPrice(20);
    theFixture.Piece(2)->SetStorageCost(4);
  }
  TKvAlgorithmDemandItem Item(std::int64_t aId, std::int32_t aCount) { return {theFixture.Piece(aId), aCount}; }
  TKvAlgorithmPiece* AddPiece(std::int64_t aId) {
    thePieces.Add(std::make_unique<TKvAlgorithmPiece>(theFixture.Piece(aId), false, 0, 0, 900, 1, 0, 0));
    return thePieces[thePieces.GetCount() - 1];
  }
  const IMaterial& Material() { return *theFixture.Sheet(100)->GetMaterial(); }

  std::string Refusal(bool aEnabled = true) {
    try {
      TKvOstraSameStockDemand lDemand(thePieces, Material(), aEnabled);
    } catch (const Exception& e) {
      return e.what();
    }
    return "";
  }

  KvConfigTest::TInstalledConfig theConfig;
  TLayoutFixture theFixture{cInput};
  TKvAlgorithmPieces thePieces{true};
};

}  // namespace

// Groups count the members of the board's formats in both demands, with value (capped at the price) and credit.
TEST_F(OstraSameStockDemandTest, GroupsAddUpTheDemandOfTheirFormats) {
  const std::vector<TKvAlgorithmDemandItem> lOriginal = {Item(1, 2), Item(2, 1), Item(3, 1), Item(4, 5), Item(5, 9)};
  const std::vector<TKvAlgorithmDemandItem> lCurrent = {Item(1, 1), Item(2, 1), Item(5, 9)};
  thePieces.SetOriginalDemand(lOriginal);
  thePieces.SetCurrentDemand(lCurrent);
  const TKvOstraSameStockDemand d(thePieces, Material(), true);
  EXPECT_TRUE(d.IsActive());
  const auto& c = d.GetContexts();
  ASSERT_EQ(c.size(), 2u);
  const TOstraSameStockGroupContext& g7 = c.at(7);
  EXPECT_EQ(g7.MemberCount, 3);
  EXPECT_EQ(g7.CurrentMemberCount, 2);
  // Piece 1: credit and value 10 each; piece 2: credit 20 + 10 - 4 = 26, value capped at 20.
  EXPECT_DOUBLE_EQ(g7.CreditSum, 2 * 10 + 26);
  EXPECT_DOUBLE_EQ(g7.Value, 2 * 10 + 20);
  EXPECT_EQ(g7.Index, -1);
  EXPECT_EQ(c.at(8).MemberCount, 1);

  // Groups of one member, or grouping switched off, make no active grouping.
  const std::vector<TKvAlgorithmDemandItem> lSingles = {Item(1, 1), Item(3, 1)};
  thePieces.SetOriginalDemand(lSingles);
  EXPECT_FALSE(TKvOstraSameStockDemand(thePieces, Material(), true).IsActive());
  thePieces.SetOriginalDemand(lOriginal);
  EXPECT_FALSE(TKvOstraSameStockDemand(thePieces, Material(), false).IsActive());
}

// Pieces of an active group get its figures and the group's index in the order the pieces meet the groups; pieces
// of no group or of a group of one get none.
TEST_F(OstraSameStockDemandTest, PiecesOfAnActiveGroupGetItsMetadata) {
  const std::vector<TKvAlgorithmDemandItem> lOriginal = {Item(1, 2), Item(2, 1), Item(3, 1), Item(4, 1)};
  thePieces.SetOriginalDemand(lOriginal);
  thePieces.SetCurrentDemand(lOriginal);
  TKvOstraSameStockDemand d(thePieces, Material(), true);
  std::vector<std::unique_ptr<TKvOstraPiece>> lPieces;
  for (const std::int64_t lId : {4, 2, 1, 3}) {
    lPieces.push_back(std::make_unique<TKvOstraPiece>(AddPiece(lId)));
    d.AssignMetadata(*lPieces.back());
  }
  EXPECT_EQ(lPieces[0]->GetSameStockMetadata(), nullptr);
  const TSameStockMetadata* m = lPieces[1]->GetSameStockMetadata();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GroupId, 7);
  EXPECT_EQ(m->GroupIndex, 0);
  EXPECT_EQ(m->GroupMemberCount, 3);
  EXPECT_EQ(m->CurrentMemberCount, 3);
  EXPECT_EQ(m->PhysicalMemberCount, 1);
  EXPECT_DOUBLE_EQ(m->GroupValue, 40);
  EXPECT_EQ(lPieces[2]->GetSameStockGroupIndex(), 0);
  EXPECT_EQ(lPieces[3]->GetSameStockMetadata(), nullptr) << "group 8 has one member";
}

TEST_F(OstraSameStockDemandTest, DemandThatDoesNotAddUpIsRefused) {
  const std::vector<TKvAlgorithmDemandItem> lGroup = {Item(1, 2)};
  struct TCase {
    const char* theName;
    std::vector<TKvAlgorithmDemandItem> theOriginal;
    std::vector<TKvAlgorithmDemandItem> theCurrent;  // empty: no current demand
    const char* theMessage;
  };
  const TCase lCases[] = {
      {"missing original format",
       {Item(1, 2), {nullptr, 1}},
       lGroup,
       "Original task demand contains a missing format."},
      {"no current demand", lGroup, {}, "Ostra same-stock grouping requires a current material-demand snapshot."},
      {"missing current format", lGroup, {{nullptr, 1}}, "Current task demand contains a missing format."},
      {"current group unknown", lGroup, {Item(3, 1)}, "Current same-stock group is absent from original task demand."},
      {"overflow",
       {Item(1, 2147483647), Item(2, 1)},
       lGroup,
       "format 2: same-stock group member count exceeds Integer range."},
      {"fine", lGroup, lGroup, ""},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    thePieces.SetOriginalDemand(c.theOriginal);
    if (c.theCurrent.empty()) {
      thePieces.ClearCurrentDemand();
    } else {
      thePieces.SetCurrentDemand(c.theCurrent);
    }
    EXPECT_EQ(Refusal(), c.theMessage);
  }
  // A piece of a group the current demand no longer holds.
  const std::vector<TKvAlgorithmDemandItem> lOther = {Item(4, 1)};
  thePieces.SetOriginalDemand(lGroup);
  thePieces.SetCurrentDemand(lOther);
  TKvOstraSameStockDemand d(thePieces, Material(), true);
  TKvOstraPiece lPiece(AddPiece(1));
  try {
    d.AssignMetadata(lPiece);
    ADD_FAILURE() << "a piece beyond the current demand got metadata";
  } catch (const EInvalidOpException& e) {
    EXPECT_STREQ(e.what(), "Eligible same-stock pieces exceed the current material-demand snapshot.");
  }
}

// Through the adapter: a demand with a group of two makes the optimiser see same-stock groups; without demand the
// grouping stays off whatever the setting says.
TEST_F(OstraSameStockDemandTest, TheAdapterTurnsGroupingOnOnlyForActiveGroups) {
  TTryConfig lTry;
  TKvOstraAlgorithm lAlgorithm(nullptr);
  AddPiece(1);
  AddPiece(1);
  AddPiece(4);
  lAlgorithm.Configure(theFixture.Sheet(100), lTry, thePieces, 3);
  EXPECT_FALSE(lAlgorithm.GetOptimizer().GetConfiguration().SameStockGroupingEnabled);
  EXPECT_FALSE(lAlgorithm.GetOptimizer().GetHasSameStockGroups());
  const std::vector<TKvAlgorithmDemandItem> lDemand = {Item(1, 2), Item(4, 1)};
  thePieces.SetOriginalDemand(lDemand);
  thePieces.SetCurrentDemand(lDemand);
  lAlgorithm.Configure(theFixture.Sheet(100), lTry, thePieces, 3);
  EXPECT_TRUE(lAlgorithm.GetOptimizer().GetConfiguration().SameStockGroupingEnabled);
  EXPECT_TRUE(lAlgorithm.GetOptimizer().GetHasSameStockGroups());
  std::int32_t lGrouped = 0;
  const TKvOstraPieces& p = *lAlgorithm.GetOptimizer().GetMyPieces();
  for (std::int32_t i = 0; i < p.Count(); ++i) lGrouped += p[i]->GetSameStockGroupId() == 7 ? 1 : 0;
  EXPECT_EQ(lGrouped, 2);
}
