// The identities the "ostra" pre-grouping gives the formats of same-stock groups, the demand it refuses, and the
// blocks the task's grouping makes with them.
#include "Ostra/Reuse/uKvOstraPreGrouping.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Driver/uKvAlgorithmPieces.h"
#include "Driver/uKvPieceGroups.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "Json/uKvJsonText.h"
#include "Ostra/Model/uKvOstraSettings.h"
#include "Settings/uTryConfigs.h"
#include "support/KvConfigTestSupport.h"
#include "support/LayoutFixture.h"
#include "uZrExceptions.h"

namespace {

// The one turning mask given to each piece of the board demand, so pieces of formats 1 to 4 differ
// by nothing but their format.
constexpr auto kRotate = TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate);

// Formats 1 to 4 are of one size, so that without identities the grouping joins them: 1 and 3 of group 7, 2 of
// group 8, 4 of none. Format 5 is of group 9 on another material.
const char* const cInput = R"({"defaultUnits": {"length": "mm"},
  "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
  "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4},
                {"id": 11, "title": "Other", "kind": "2d", "thickness": 9, "deviceId": 1, "kerf": 4}],
  "stock": [{"id": 100, "materialId": 10, "length": 2000, "width": 1000, "quantity": 1}],
  "pieces": [
    {"id": 1, "materialId": 10, "length": 100, "width": 50, "quantity": 6, "algorithmData": {"ostra": {"groupId": 7}}},
    {"id": 2, "materialId": 10, "length": 100, "width": 50, "quantity": 6, "algorithmData": {"ostra": {"groupId": 8}}},
    {"id": 3, "materialId": 10, "length": 100, "width": 50, "quantity": 4, "algorithmData": {"ostra": {"groupId": 7}}},
    {"id": 4, "materialId": 10, "length": 100, "width": 50, "quantity": 3},
    {"id": 5, "materialId": 11, "length": 100, "width": 50, "quantity": 2, "algorithmData": {"ostra": {"groupId": 9}}}
  ]})";

using TIdentities = std::vector<std::pair<std::int64_t, std::string>>;

// Holds the pieces together with both demand snapshots, so a test fills thePieces first, may then
// swap the snapshots or options, and calls Build last. Options are not handed to the builder as an
// argument; they reach it through the installed configuration.
class OstraPreGroupingTest : public testing::Test {
 public:
  // The count is free of the format's own quantity, which lets a table state a demand such as
  // 2147483647 without making pieces for it.
  TKvAlgorithmDemandItem Item(std::int64_t aId, std::int32_t aCount) { return {theFixture.Piece(aId), aCount}; }
  // The pieces of the whole demand of the board (formats 1 to 4) in format order, and that demand as original and
  // current demand.
  void AddBoardDemand() {
    std::vector<TKvAlgorithmDemandItem> lDemand;
    for (const std::int64_t lId : {1, 2, 3, 4}) {
      // The quantities 6, 6, 4 and 3 give 19 pieces.
      const auto lCount = static_cast<std::int32_t>(theFixture.Piece(lId)->GetQuantity());
      lDemand.push_back(Item(lId, lCount));
      for (std::int32_t i = 0; i < lCount; ++i)
        thePieces.Add(std::make_unique<TKvAlgorithmPiece>(theFixture.Piece(lId), false, 0, kRotate, 900, 1, 0, 0));
    }
    // Format 5 enters the demand without any piece, since it belongs to the other material.
    lDemand.push_back(Item(5, 2));
    thePieces.SetOriginalDemand(lDemand);
    thePieces.SetCurrentDemand(lDemand);
  }
  std::shared_ptr<IMaterial> Material() const { return theFixture.Sheet(100)->GetMaterial(); }
  std::vector<TKvAlgorithmFormatIdentity> Build() {
    // The list starts with a leftover entry that no expected result contains, so a builder that
    // appended, or returned early without clearing, would fail the comparison.
    std::vector<TKvAlgorithmFormatIdentity> lIdentities = {{99, "stale"}};
    ostra::BuildPreGroupingIdentities(thePieces.GetOriginalDemand(), thePieces, Material(), TTryConfig(), lIdentities);
    return lIdentities;
  }
  TIdentities BuildPairs() {
    TIdentities r;
    for (const TKvAlgorithmFormatIdentity& i : Build()) r.emplace_back(i.FormatId, i.Identity);
    return r;
  }
  // An empty text means that nothing was refused. Only Exception is caught, so an error of an
  // unrelated type still fails the test.
  std::string Refusal() {
    try {
      Build();
    } catch (const Exception& e) {
      return e.what();
    }
    return "";
  }
  // The new object replaces all custom algorithm options, so a setting of one table case does not
  // leak into the next; "{}" leaves the ostra section without settings.
  void SetOstraOptions(const std::string& aSection) {
    theConfig.GetInternals()->CustomAlgorithmOptions = TKvJsonText::Parse(R"({"ostra": )" + aSection + "}");
  }
  // The group ids met in each block the grouping made.
  std::vector<std::set<std::int32_t>> BlockGroups() const {
    // One entry per listed piece that carries a block; plain pieces are skipped. A format without
    // a group counts as id 0, so a block mixing it with group 7 gives {0, 7}, while a set of size
    // one means an unmixed block.
    std::vector<std::set<std::int32_t>> r;
    for (std::int32_t i = 0; i < thePieces.GetCount(); ++i) {
      const TKvPieceGroup* g = thePieces[i]->GetPieceGroup();
      if (g == nullptr) continue;
      // The reference stays valid because the vector does not grow again until the members of this
      // block are read.
      std::set<std::int32_t>& lIds = r.emplace_back();
      for (std::int32_t j = 0; j < g->Count(); ++j)
        lIds.insert(ostra::ReadFormatGroupId(*g->GetItem(j)->GetPiece()->GetFormat()));
    }
    return r;
  }

  // Declared first, so the configuration is installed before the project is loaded and outlives
  // the members below.
  KvConfigTest::TInstalledConfig theConfig;
  TLayoutFixture theFixture{cInput};
  TKvAlgorithmPieces thePieces{true};
  TKvPieceGroups theGroups;
};

}  // namespace

// One identity per format of a group still demanded, in the order of the pieces, however many pieces share it.
TEST_F(OstraPreGroupingTest, EachGroupedFormatGetsItsGroupAsIdentityOnce) {
  AddBoardDemand();
  // The 16 pieces of formats 1 to 3 collapse into three entries; format 4 has no group.
  EXPECT_EQ(BuildPairs(), (TIdentities{{1, "7"}, {2, "8"}, {3, "7"}}));

  struct TCase {
    const char* theName;
    std::vector<TKvAlgorithmDemandItem> theOriginal;
    std::vector<TKvAlgorithmDemandItem> theCurrent;
    const char* theOptions;
    TIdentities theExpected;
  };
  // The 19 pieces stay the same in all cases. That is why format 3 is expected with group 8 gone
  // although neither snapshot names it: its pieces are present and its group 7 is still demanded
  // through format 1.
  const TCase lCases[] = {
      {"grouping off", {Item(1, 6)}, {Item(1, 6)}, R"({"sameStockGroupingEnabled": false})", {}},
      {"no group in the demand", {Item(4, 3)}, {Item(4, 3)}, "{}", {}},
      {"a group of the other material only", {Item(5, 2)}, {Item(5, 2)}, "{}", {}},
      {"group 8 no longer demanded", {Item(1, 6), Item(2, 6)}, {Item(1, 1), Item(2, 0)}, "{}", {{1, "7"}, {3, "7"}}},
      {"a group of one member", {Item(2, 1)}, {Item(2, 1)}, "{}", {{2, "8"}}},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    SetOstraOptions(c.theOptions);
    thePieces.SetOriginalDemand(c.theOriginal);
    thePieces.SetCurrentDemand(c.theCurrent);
    EXPECT_EQ(BuildPairs(), c.theExpected);
  }
}

TEST_F(OstraPreGroupingTest, DemandThatDoesNotAddUpIsRefused) {
  AddBoardDemand();
  // A demand that is accepted on its own, so each refused case has a single cause.
  const std::vector<TKvAlgorithmDemandItem> lGroup = {Item(1, 6)};
  struct TCase {
    const char* theName;
    std::vector<TKvAlgorithmDemandItem> theOriginal;
    std::vector<TKvAlgorithmDemandItem> theCurrent;  // empty: no current demand
    const char* theOptions;
    const char* theMessage;
  };
  // Formats 1 and 3 share group 7, so 2147483647 + 1 passes the 32-bit limit in the group's sum
  // although each count fits by itself. For the original demand the message names format 3, the
  // one that tips the sum. The setting 9 lies just above the largest value allowed.
  const TCase lCases[] = {
      {"missing original format",
       {Item(1, 6), {nullptr, 1}},
       lGroup,
       "{}",
       "Original task demand contains a missing format."},
      {"no current demand", lGroup, {}, "{}", "Ostra pre-grouping requires a current material-demand snapshot."},
      {"missing current format", lGroup, {{nullptr, 1}}, "{}", "Current task demand contains a missing format."},
      {"original overflow",
       {Item(1, 2147483647), Item(3, 1)},
       lGroup,
       "{}",
       "format 3: same-stock group member count exceeds Integer range."},
      {"current overflow",
       lGroup,
       {Item(1, 2147483647), Item(3, 1)},
       "{}",
       "Current same-stock group member count exceeds Integer range."},
      {"bad setting", lGroup, lGroup, R"({"sameStockGroupingFullOrNoneMaxMembers": 9})",
       "config.internals.algorithms.ostra.sameStockGroupingFullOrNoneMaxMembers must be an integer from 0 through "
       "8."},
      {"a current group the original demand lacks is passed by", lGroup, {Item(1, 6), Item(2, 1)}, "{}", ""},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    SetOstraOptions(c.theOptions);
    thePieces.SetOriginalDemand(c.theOriginal);
    // The snapshot of the preceding case is still set here, so having none needs an explicit
    // clear.
    if (c.theCurrent.empty()) {
      thePieces.ClearCurrentDemand();
    } else {
      thePieces.SetCurrentDemand(c.theCurrent);
    }
    EXPECT_EQ(Refusal(), c.theMessage);
  }
}

// With the identities the grouping joins formats of one group (1 and 3) but never group 7 with group 8 or with
// pieces of no group; without them it joins all four formats, and a block led by group 7 holding a piece of no
// group is refused.
TEST_F(OstraPreGroupingTest, BlocksMadeWithTheIdentitiesKeepGroupsApart) {
  AddBoardDemand();
  // The identities are taken while the pieces are still ungrouped, because Build also checks the
  // blocks it finds among them.
  const std::vector<TKvAlgorithmFormatIdentity> lIdentities = Build();
  theGroups.Prepare(Material(), thePieces, lIdentities);
  // Without a block the loops below would check nothing and pass.
  ASSERT_GT(theGroups.Group(*theFixture.Sheet(100)), 0);
  const std::vector<std::set<std::int32_t>> lBlocks = BlockGroups();
  ASSERT_FALSE(lBlocks.empty());
  bool lBothFormatsOfSeven = false;
  for (const std::set<std::int32_t>& b : lBlocks) EXPECT_EQ(b.size(), 1u);
  for (std::int32_t i = 0; i < thePieces.GetCount(); ++i)
    if (const TKvPieceGroup* g = thePieces[i]->GetPieceGroup()) {
      // Unmixed blocks alone would also result if formats were never joined, so at least one block
      // must hold exactly formats 1 and 3.
      std::set<std::int64_t> lFormats;
      for (std::int32_t j = 0; j < g->Count(); ++j) lFormats.insert(g->GetItem(j)->GetPiece()->GetFormat()->GetId());
      lBothFormatsOfSeven |= lFormats == std::set<std::int64_t>{1, 3};
    }
  EXPECT_TRUE(lBothFormatsOfSeven);

  // The blocks of the first grouping are dissolved so that the second one starts from loose pieces
  // and BlockGroups sees only its result.
  theGroups.Ungroup();
  theGroups.Prepare(Material(), thePieces);
  ASSERT_GT(theGroups.Group(*theFixture.Sheet(100)), 0);
  const std::vector<std::set<std::int32_t>> lMixed = BlockGroups();
  ASSERT_EQ(lMixed.size(), 1u);
  EXPECT_EQ(lMixed[0], (std::set<std::int32_t>{0, 7, 8}));
  // Both demand snapshots are unchanged since the first, accepted Build, so this refusal comes
  // from the mixed block now among the pieces.
  EXPECT_EQ(Refusal(), "Same-stock virtual wrapper mixes distinct group identities.");
}
