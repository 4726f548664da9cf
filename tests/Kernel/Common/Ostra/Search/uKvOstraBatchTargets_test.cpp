// The batch targets of same-stock groups and the capacity bounds that lower them.
#include "Ostra/Search/uKvOstraBatchTargets.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Driver/uKvAlgorithmPieces.h"
#include "Kernel/Common/Ostra/OstraTestFixture.h"
#include "support/LayoutFixture.h"

namespace {

using namespace ostra_test;

// Formats on the 1000 x 500 mm board: 1 is 600 x 300, 2 is 100 x 50, 3 is 100 x 400 mm.
const char* const cInput = R"({"defaultUnits": {"length": "mm"},
  "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
  "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4}],
  "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 500, "quantity": 1}],
  "pieces": [{"id": 1, "materialId": 10, "length": 600, "width": 300, "quantity": 9},
             {"id": 2, "materialId": 10, "length": 100, "width": 50, "quantity": 9},
             {"id": 3, "materialId": 10, "length": 100, "width": 400, "quantity": 12}]})";

class OstraBatchTargetsTest : public testing::Test {
 public:
  // aCount pieces of format aId in group index aGroup (id 7 + index), whose current demand is aCurrent.
  void AddGroup(std::int64_t aId, std::int32_t aCount, std::int32_t aGroup, std::int32_t aCurrent) {
    for (std::int32_t i = 0; i < aCount; ++i) {
      thePieceList.Add(std::make_unique<TKvAlgorithmPiece>(theFixture.Piece(aId), false, 0, 0, 900, 1, 0, 0));
      TKvOstraPiece* p =
          thePieces[thePieces.Add(std::make_unique<TKvOstraPiece>(thePieceList[thePieceList.GetCount() - 1]))];
      p->SetSameStockGroupId(7 + aGroup);
      p->SetSameStockGroupIndex(aGroup);
      p->SetSameStockGroupMemberCount(aCount);
      p->SetSameStockGroupCurrentMemberCount(aCurrent);
      p->SetSameStockPhysicalMemberCount(1);
    }
  }

  TLayoutFixture theFixture{cInput};
  TKvAlgorithmPieces thePieceList{true};
  TKvOstraPieces thePieces;
  TKvConfiguration theConfig = PlainConfiguration();
};

}  // namespace

TEST_F(OstraBatchTargetsTest, WithoutGroupsThereAreNoTargets) {
  AddGroup(2, 3, 0, 3);
  const TKvSameStockBatchTargets t = BuildSameStockBatchTargets(theConfig, thePieces, false);
  EXPECT_TRUE(t.Targets.empty());
  EXPECT_TRUE(t.PublicationSafe.empty());
}

// Per group: the members the current demand still holds, lowered to what one sheet can take.
TEST_F(OstraBatchTargetsTest, TargetsAreTheMembersASheetCanTake) {
  AddGroup(1, 3, 0, 3);    // 600 x 300 mm: one per sheet
  AddGroup(2, 4, 1, 4);    // 100 x 50 mm: all four fit
  AddGroup(2, 5, 2, 2);    // only two are still demanded
  AddGroup(3, 12, 3, 12);  // 100 x 400 mm upright in a 500 mm band: a row of (1000 + 4) div (100 + 4) = 9
  const TKvSameStockBatchTargets t = BuildSameStockBatchTargets(theConfig, thePieces, true);
  EXPECT_EQ(t.Targets, (std::vector<std::int32_t>{1, 4, 2, 9}));
  EXPECT_EQ(t.SingletonCapacity, (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(t.PublicationSafe, (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(t.Exact, (std::vector<bool>{false, false, false, false}));

  // Edging narrows the usable sheet: with 80 mm of it along the length (920 + 4) div 104 = 8 stand in the row.
  theConfig.EdgingLeft = 4000;
  theConfig.EdgingRight = 4000;
  EXPECT_EQ(BuildSameStockBatchTargets(theConfig, thePieces, true).Targets[3], 8);
}

// A defect that leaves no room beside it for a member blocks its stretch of the row.
TEST_F(OstraBatchTargetsTest, DefectsAcrossTheBandSplitTheRow) {
  AddGroup(3, 12, 0, 12);
  theConfig.HasDefects = true;
  struct TCase {
    const char* theName;
    TKvDefect theDefect;
    std::int32_t theTarget;
  };
  const TCase lCases[] = {
      // 450..550 mm blocked: (450 + 4) div 104 = 4 before it and 4 after it.
      {"blocking", {45000, 5000, 55000, 25000}, 8},
      // 20 mm across leaves 480 mm beside it, room for a 400 mm member.
      {"thin", {45000, 20000, 55000, 22000}, 9},
      {"at the start", {0, 0, 20800, 50000}, 7},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    theConfig.Defects = {c.theDefect};
    EXPECT_EQ(BuildSameStockBatchTargets(theConfig, thePieces, true).Targets[0], c.theTarget);
  }
}
