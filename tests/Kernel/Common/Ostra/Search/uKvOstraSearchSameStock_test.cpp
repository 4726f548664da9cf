// The depth-first step of a job with a same-stock group: a piece that opens the group at the first step brings the
// rest of a small group onto the same sheet in one go (layouts with the group only in part are not offered) or,
// for a larger group or with the full-or-none size at 0, one more member at a time; the bounds of that work; and the
// next member of a started group tried beside the piece the choice ranks first.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "Driver/uKvAlgorithmPieces.h"
#include "Kernel/Common/Ostra/OstraTestFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "support/LayoutFixture.h"

namespace {

using namespace ostra_test;

// Format 4 is 100 x 50 mm (the group's members: eight of them stack across the 500 mm of the sheet), format 5
// 200 x 100 mm (outside the group), on a 1000 x 500 mm sheet.
const char* const cInput = R"({
  "defaultUnits": {"length": "mm", "angle": "deg"},
  "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
  "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4}],
  "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 500, "quantity": 1}],
  "pieces": [
    {"id": 4, "materialId": 10, "length": 100, "width": 50, "quantity": 8},
    {"id": 5, "materialId": 10, "length": 200, "width": 100, "quantity": 1}
  ]
})";

class OstraSearchSameStockTest : public testing::Test {
 public:
  // aMembers pieces of format 4 in group 7 (index 0), all of them still demanded, and one piece of format 5
  // outside it; groups of up to aFullOrNone members are placed all or nothing.
  void Configure(std::int32_t aMembers, std::int32_t aFullOrNone) {
    thePieces.Clear();
    theAlgorithmPieces.Clear();
    for (std::int32_t i = 0; i < aMembers; ++i) {
      TKvOstraPiece* p = Add(4);
      p->SetSameStockGroupId(7);
      p->SetSameStockGroupIndex(0);
      p->SetSameStockGroupMemberCount(aMembers);
      p->SetSameStockGroupCurrentMemberCount(aMembers);
      p->SetSameStockPhysicalMemberCount(1);
    }
    Add(5);
    theConfig.SameStockGroupingEnabled = true;
    theConfig.SameStockGroupingFullOrNoneMaxMembers = aFullOrNone;
    theOptimizer.Reset();
    theOptimizer.Configure(theTry, theConfig, std::make_unique<TKvOstraPieces>(thePieces), 1, 0);
  }
  TKvOstraPiece* Add(std::int64_t aId) {
    theAlgorithmPieces.Add(std::make_unique<TKvAlgorithmPiece>(theFixture.Piece(aId), false, 0, 0, 900, 1, 0, 0));
    thePieces.Add(std::make_unique<TKvOstraPiece>(theAlgorithmPieces[theAlgorithmPieces.GetCount() - 1]));
    return thePieces[thePieces.Count() - 1];
  }
  // The group's placed count in each child of the first step from an empty sheet, in the order the step pushed
  // them.
  std::vector<std::int32_t> FirstStepGroupCounts() {
    theOptimizer.Variants().clear();
    auto lRoot = std::make_unique<TKvOstraCandidate>(*theOptimizer.GetMyPieces(), &theOptimizer.GetConfiguration());
    EXPECT_TRUE(theOptimizer.ContinueVariant(*lRoot, 4, false, true, 0));
    std::vector<std::int32_t> lCounts;
    for (const auto& v : theOptimizer.Variants()) lCounts.push_back(v->GetSameStockGroupPlacedCount(0));
    theOptimizer.Variants().clear();
    return lCounts;
  }

  TLayoutFixture theFixture{cInput};
  TKvAlgorithmPieces theAlgorithmPieces{true};
  TKvOstraPieces thePieces;
  TKvConfiguration theConfig = PlainConfiguration();
  TOptimizerConfig theTry = [] {
    TOptimizerConfig t;
    t.FirstStepTries = DefaultTuning().DefaultFirstStepTries;
    t.NextStepTries = DefaultTuning().DefaultNextStepTries;
    t.BestSolutionCriteria = {0.8, 2.0};
    return t;
  }();
  TKvOstraOptimizer theOptimizer;
};

}  // namespace

// A group of more than two members and at most the full-or-none size comes as a whole: the children hold the
// opening member alone or every member, never a part of the group beyond the first. A group above that size (or
// any group with the size at 0) gets its members one at a time, so children with two members appear. The same
// step repeats child for child.
TEST_F(OstraSearchSameStockTest, TheFullOrNoneSizeDecidesWhetherAnOpenedGroupIsCompletedAtOnce) {
  struct TCase {
    const char* theName;
    std::int32_t theMembers;
    std::int32_t theFullOrNone;
    bool theWhole;
  };
  const TCase lCases[] = {
      {"three of at most three", 3, 3, true},    {"four of at most four", 4, 4, true},
      {"five of at most eight", 5, 8, true},     {"four with the size off", 4, 0, false},
      {"four above at most three", 4, 3, false}, {"five above at most four", 5, 4, false},
      {"eight above at most four", 8, 4, false},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    Configure(c.theMembers, c.theFullOrNone);
    const std::vector<std::int32_t> lCounts = FirstStepGroupCounts();
    const std::set<std::int32_t> lSeen(lCounts.begin(), lCounts.end());
    // The piece outside the group and the opening member each give children.
    EXPECT_EQ(lSeen.count(0), 1u);
    EXPECT_EQ(lSeen.count(1), 1u);
    if (c.theWhole) {
      EXPECT_EQ(lSeen.count(c.theMembers), 1u);
      EXPECT_EQ(*lSeen.rbegin(), c.theMembers);
      EXPECT_EQ(lSeen.size(), 3u) << "a part of the group beyond its first member";
    } else {
      EXPECT_EQ(lSeen.count(2), 1u);
    }
    EXPECT_EQ(FirstStepGroupCounts(), lCounts);
  }
}

// The work is bounded in expansions: 192 in all per attempt for up to four members allowed, less with few children
// or tries, at least 16; one completion takes at most 8 passes, 96 expansions and 48 layouts per pass. Every four
// more members allowed add a step.
TEST(KvOstraGroupMateBounds, TheCompletionOfOpenedGroupsIsBoundedByTheFullOrNoneSize) {
  struct TCase {
    std::int32_t theMaxMembers, theTries;
    std::size_t theChildren;
    ostra::TGroupMateBounds theExpected;
  };
  const TCase lCases[] = {
      {0, 4, 1, {32, 8, 96, 48}},     {4, 4, 1, {32, 8, 96, 48}},
      {4, 8, 2, {64, 8, 96, 48}},     {4, 4, 10, {192, 8, 96, 48}},
      {4, 1, 1, {16, 8, 96, 48}},     {4, 0, 3, {16, 8, 96, 48}},
      {4, 2, 0, {16, 8, 96, 48}},     {5, 4, 1, {64, 16, 192, 96}},
      {8, 4, 10, {384, 16, 192, 96}}, {8, 4, std::size_t{1} << 40, {384, 16, 192, 96}},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(testing::Message() << "at most " << c.theMaxMembers << ", tries " << c.theTries << ", children "
                                    << c.theChildren);
    const ostra::TGroupMateBounds b = ostra::GroupMateBounds(c.theMaxMembers, c.theTries, c.theChildren);
    EXPECT_EQ(b.Budget, c.theExpected.Budget);
    EXPECT_EQ(b.Passes, c.theExpected.Passes);
    EXPECT_EQ(b.Expansions, c.theExpected.Expansions);
    EXPECT_EQ(b.Frontier, c.theExpected.Frontier);
  }
}

// A variant that has started the group, with one try per step: the piece choice ranks the piece outside the group
// first (same size, higher priority), yet the started group's next member is tried beside it, and the better
// profit of the two decides which children the step keeps.
TEST_F(OstraSearchSameStockTest, AStartedGroupsNextMemberIsTriedBesideThePieceRankedFirst) {
  struct TCase {
    const char* theName;
    double theMemberPrice;
    double theOtherPrice;
    std::int64_t theExpectedFormat;
  };
  const TCase lCases[] = {
      {"the member is worth more", 10.0, 0.0, 4},
      {"the other piece is worth more", 0.0, 100.0, 5},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    theFixture.Piece(5)->SetLength(10000);
    theFixture.Piece(5)->SetWidth(5000);
    theFixture.Piece(5)->SetPriority(50);
    theFixture.Piece(5)->SetSellingPrice(c.theOtherPrice);
    theFixture.Piece(4)->SetSellingPrice(c.theMemberPrice);
    Configure(4, 4);
    auto lVariant = std::make_unique<TKvOstraCandidate>(*theOptimizer.GetMyPieces(), &theOptimizer.GetConfiguration());
    ASSERT_TRUE(lVariant->AddPiece(theOptimizer.GetMyPieces()->GetItem(0), 0, 0, false, cdVertical, false, 0));
    theOptimizer.RecordPlacedPiece(*lVariant, 0);
    ASSERT_TRUE(lVariant->HasOpenSameStockGroup());
    theOptimizer.Variants().clear();
    EXPECT_TRUE(theOptimizer.ContinueVariant(*lVariant, 1, false, false, 0));
    ASSERT_FALSE(theOptimizer.Variants().empty());
    for (const auto& v : theOptimizer.Variants()) {
      ASSERT_EQ(v->Count(), 2);
      EXPECT_EQ(v->GetPieces().back().GetPiece()->GetPiece()->GetFormat()->GetId(), c.theExpectedFormat);
      EXPECT_EQ(v->GetSameStockGroupPlacedCount(0), c.theExpectedFormat == 4 ? 2 : 1);
    }
  }
}
