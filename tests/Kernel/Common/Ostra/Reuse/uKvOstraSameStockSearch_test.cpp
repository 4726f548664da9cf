// The grouping alternatives a same-stock run keeps and publishes, and the plan of the independent priority lane.
#include "Ostra/Reuse/uKvOstraSameStockSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Kernel/Common/Ostra/OstraTestFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Model/uKvOstraCandidatePiece.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "support/LayoutFixture.h"

namespace {

using namespace ostra_test;

// Formats 1 and 4 are 100 x 50 mm, format 5 is 200 x 100 mm, format 6 490 x 250 mm.
const char* const cInput = R"({
  "defaultUnits": {"length": "mm", "angle": "deg"},
  "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
  "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4}],
  "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 500, "quantity": 1}],
  "pieces": [
    {"id": 1, "materialId": 10, "length": 100, "width": 50, "quantity": 9},
    {"id": 4, "materialId": 10, "length": 100, "width": 50, "quantity": 9},
    {"id": 5, "materialId": 10, "length": 200, "width": 100, "quantity": 9},
    {"id": 6, "materialId": 10, "length": 490, "width": 250, "quantity": 9}
  ]
})";

class OstraSameStockSearchTest : public testing::Test {
 public:
  // An input piece of format aId; with a positive aGroup a member of that group (index aGroup - 7) of which
  // aCurrent members are still demanded.
  TKvOstraPiece* Add(std::int64_t aId, std::int32_t aGroup = 0, std::int32_t aCurrent = 0) {
    theAlgorithmPieces.Add(std::make_unique<TKvAlgorithmPiece>(theFixture.Piece(aId), false, 0, 0, 900, 1, 0, 0));
    thePieces.Add(std::make_unique<TKvOstraPiece>(theAlgorithmPieces[theAlgorithmPieces.GetCount() - 1]));
    TKvOstraPiece* p = thePieces[thePieces.Count() - 1];
    if (aGroup > 0) {
      p->SetSameStockGroupId(aGroup);
      p->SetSameStockGroupIndex(aGroup - 7);
      p->SetSameStockGroupMemberCount(aCurrent);
      p->SetSameStockGroupCurrentMemberCount(aCurrent);
      p->SetSameStockPhysicalMemberCount(1);
    }
    return p;
  }
  void Configure() {
    theConfig.SameStockGroupingEnabled = true;
    theOptimizer.Configure(theTry, theConfig, std::make_unique<TKvOstraPieces>(thePieces), 1, 0);
  }
  // A candidate with the optimiser's pieces aIndices placed, each at the corner of a fresh segment.
  std::unique_ptr<TKvOstraCandidate> Placed(const std::vector<std::int32_t>& aIndices) {
    const TKvOstraPieces& p = *theOptimizer.GetMyPieces();
    auto c = std::make_unique<TKvOstraCandidate>(p, &theOptimizer.GetConfiguration());
    for (const std::int32_t i : aIndices) {
      while (c->GetSegment() != nullptr &&
             (c->GetSegment()->GetLength() < p[i]->GetLength() || c->GetSegment()->GetWidth() < p[i]->GetWidth()))
        EXPECT_TRUE(c->CloseSegment());
      EXPECT_TRUE(c->AddPiece(p[i], 0, 0, false, cdVertical, false, 0)) << i;
      theOptimizer.RecordPlacedPiece(*c, i);
    }
    return c;
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> r;
    for (const auto& lEntry : *theOptimizer.GetGroupingAlternatives()) r.push_back(lEntry.first);
    return r;
  }

  TLayoutFixture theFixture{cInput};
  TKvAlgorithmPieces theAlgorithmPieces{true};
  TKvOstraPieces thePieces;
  TKvConfiguration theConfig = PlainConfiguration();
  TOptimizerConfig theTry;
  TKvOstraOptimizer theOptimizer;
};

}  // namespace

// Only layouts whose started groups reached their targets are kept, one per combination of placed counts, the
// better one of equal counts; nothing is kept while the run keeps no alternatives.
TEST_F(OstraSameStockSearchTest, AlternativesAreKeptPerCombinationOfCompleteGroups) {
  theTry.BestSolutionCriteria = {0.8, 2.0};
  for (int i = 0; i < 2; ++i) Add(1, 7, 2);
  for (int i = 0; i < 2; ++i) Add(5, 8, 2);
  Add(4);
  Add(1);
  Configure();
  ASSERT_EQ(theOptimizer.GetSameStockTargets().Targets, (std::vector<std::int32_t>{2, 2}));
  theOptimizer.RecordGroupingAlternative(*Placed({0, 1}));
  EXPECT_EQ(theOptimizer.GetGroupingAlternatives(), nullptr);

  theOptimizer.BeginGroupingAlternatives();
  theOptimizer.RecordGroupingAlternative(*Placed({0}));        // group 7 below its target
  theOptimizer.RecordGroupingAlternative(*Placed({0, 1, 2}));  // group 8 below its target
  EXPECT_TRUE(Keys().empty());
  theOptimizer.RecordGroupingAlternative(*Placed({0, 1}));
  theOptimizer.RecordGroupingAlternative(*Placed({0, 1, 2, 3}));
  theOptimizer.RecordGroupingAlternative(*Placed({5}));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"0,0,", "2,0,", "2,2,"}));

  // Of equal scores the one with the smaller format ids stays: piece 4 (format 4) does not replace piece 5
  // (format 1), but the other way round it does.
  theOptimizer.RecordGroupingAlternative(*Placed({4}));
  const auto& lAlternatives = *theOptimizer.GetGroupingAlternatives();
  EXPECT_EQ(lAlternatives.at("0,0,")->GetPieces()[0].GetPiece()->GetPiece()->GetFormat()->GetId(), 1);
  theOptimizer.EndGroupingAlternatives();
  theOptimizer.BeginGroupingAlternatives();
  theOptimizer.RecordGroupingAlternative(*Placed({4}));
  theOptimizer.RecordGroupingAlternative(*Placed({5}));
  EXPECT_EQ(
      theOptimizer.GetGroupingAlternatives()->at("0,0,")->GetPieces()[0].GetPiece()->GetPiece()->GetFormat()->GetId(),
      1);
  // A better score replaces the stored one.
  theOptimizer.RecordGroupingAlternative(*Placed({0, 1, 5}));
  theOptimizer.RecordGroupingAlternative(*Placed({0, 1, 4, 5}));
  EXPECT_EQ(theOptimizer.GetGroupingAlternatives()->at("2,0,")->Count(), 4);
  theOptimizer.RecordGroupingAlternative(*Placed({0, 1, 5}));
  EXPECT_EQ(theOptimizer.GetGroupingAlternatives()->at("2,0,")->Count(), 4);
}

// A layout placing more members than the target raises it; the best score and costs start over, and layouts at
// the old target are no longer complete, so the publication takes the raised one.
TEST_F(OstraSameStockSearchTest, MoreMembersThanTheTargetRaiseItAndTheBestStartsOver) {
  theTry.BestSolutionCriteria = {0.8, 2.0};
  for (int i = 0; i < 3; ++i) Add(1, 7, 2);
  Add(5);
  Configure();
  ASSERT_EQ(theOptimizer.GetSameStockTargets().Targets, (std::vector<std::int32_t>{2}));
  theOptimizer.BeginGroupingAlternatives();
  const std::unique_ptr<TKvOstraCandidate> lTwoAndOther = Placed({0, 1, 3});
  theOptimizer.RecordGroupingAlternative(*lTwoAndOther);
  theOptimizer.SetBestScore(5.0);
  theOptimizer.SetBestPrunableCost(3.0);
  theOptimizer.RecordGroupingAlternative(*Placed({0, 1, 2}));
  EXPECT_EQ(theOptimizer.GetSameStockTargets().Targets, (std::vector<std::int32_t>{3}));
  EXPECT_EQ(theOptimizer.GetBestScore(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(theOptimizer.GetBestPrunableCost(), 2147483647.0);
  EXPECT_EQ(theOptimizer.GetBestCost(), 2147483647.0);
  EXPECT_EQ(theOptimizer.GetBestLayoutCost(), 2147483647.0);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"2,", "3,"}));

  // "2," scores higher (it also holds the larger piece 3) but is no longer complete.
  ASSERT_GT(theOptimizer.GetCandidateScore(*lTwoAndOther), theOptimizer.GetCandidateScore(*Placed({0, 1, 2})));
  std::vector<std::int32_t> lPublished;
  theOptimizer.OnFoundBetter = [&](const TKvOstraCandidate& c) { lPublished.push_back(c.Count()); };
  theOptimizer.PublishBestGroupingAlternative();
  EXPECT_EQ(lPublished, (std::vector<std::int32_t>{3}));
  const double lScore = theOptimizer.GetCandidateScore(*Placed({0, 1, 2}));
  EXPECT_EQ(theOptimizer.GetBestScore(), lScore);
  EXPECT_EQ(theOptimizer.GetOnFoundBetterGate(), lScore);
  // Published once: the gate holds the score now.
  theOptimizer.PublishBestGroupingAlternative();
  EXPECT_EQ(lPublished.size(), 1u);
}

// The lane: the pieces outside every group at the top priority, far enough above the next priority, few and small
// enough, with half the time left to the hard limit.
TEST_F(OstraSameStockSearchTest, TheIndependentLaneTakesTheTopPriorityPiecesOutsideTheGroups) {
  struct TCase {
    const char* theName;
    std::int32_t theTopPriority = 100;
    std::int32_t theSecondPriority = 5;  // of format 5's ungrouped piece
    std::int32_t theLanePieces = 2;
    bool theCost = true;
    std::int64_t theHardLimitMs = 10000;
    bool thePreserveOrder = false;
    std::int32_t theBound = 0;
    double theFitRatio = 0.85;
    std::size_t theExpected = 2;
    std::int32_t theSuperPieces = 0;
  };
  const TCase lCases[] = {
      {"lane of two"},
      {"super priority", 3000, 5, 2, true, 10000, false, 0, 0.85, 2, 2},
      {"second too close", 100, 6, 2, true, 10000, false, 0, 0.85, 0},
      {"no positive second", 100, 0, 2, true, 10000, false, 0, 0.85, 2},
      {"one lane piece", 100, 5, 1, true, 10000, false, 0, 0.85, 0},
      {"not the cost criterion", 100, 5, 2, false, 10000, false, 0, 0.85, 0},
      {"no hard limit", 100, 5, 2, true, 0, false, 0, 0.85, 0},
      {"input order kept", 100, 5, 2, true, 10000, true, 0, 0.85, 0},
      {"bound of one", 100, 5, 2, true, 10000, false, 1, 0.85, 0},
      {"bound of three", 100, 5, 3, true, 10000, false, 3, 0.85, 3},
      {"too large for the sheet", 100, 5, 2, true, 10000, false, 0, 0.0001, 0},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    thePieces.Clear();
    theAlgorithmPieces.Clear();
    theFixture.Piece(1)->SetPriority(0);
    theFixture.Piece(4)->SetPriority(c.theTopPriority);
    theFixture.Piece(5)->SetPriority(c.theSecondPriority);
    Add(1, 7, 2);
    Add(1, 7, 2);
    Add(5);
    for (std::int32_t i = 0; i < c.theLanePieces; ++i) Add(4);
    theTry.BestSolutionCriterion = c.theCost ? bscCost : bscOptimal;
    theTry.FirstStepTries = DefaultTuning().DefaultFirstStepTries;
    theTry.NextStepTries = DefaultTuning().DefaultNextStepTries;
    theConfig.PreserveInputOrder = c.thePreserveOrder;
    theConfig.Tuning.BoundedSearchMaxPieces = c.theBound;
    theConfig.Tuning.SuperTierFullFitRatio = c.theFitRatio;
    Configure();
    theOptimizer.SetHardLimitMs(c.theHardLimitMs);
    theOptimizer.StartRunClock();
    const TKvIndependentPriorityLane lLane = theOptimizer.PlanIndependentPriorityLane();
    ASSERT_EQ(lLane.Pieces.size(), c.theExpected);
    if (c.theExpected == 0) continue;
    for (std::size_t i = 0; i < lLane.Pieces.size(); ++i) EXPECT_EQ(lLane.Pieces[i], static_cast<std::int32_t>(3 + i));
    EXPECT_LE(lLane.TimeMs, 5000);
    EXPECT_GT(lLane.TimeMs, 4000);
    EXPECT_EQ(lLane.SuperPieceCount, c.theSuperPieces);
  }
}

// The lane runs alone on the sheet: every layout published holds lane pieces only and is kept as a grouping
// alternative, the lane's best becomes the run's and the schedule starts after the lane; a gate above everything
// the lane reaches lets nothing out (and keeps nothing) but still takes its best; without a lane nothing happens.
TEST_F(OstraSameStockSearchTest, TheIndependentLaneSearchesItsPiecesAlone) {
  struct TCase {
    const char* theName;
    std::int32_t theLanePieces;
    double theGate;
    bool theRuns;
    bool thePublishes;
  };
  const TCase lCases[] = {
      {"a lane of two", 2, -std::numeric_limits<double>::infinity(), true, true},
      {"a gate above the lane", 2, 1e12, true, false},
      {"no lane", 1, -std::numeric_limits<double>::infinity(), false, false},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    thePieces.Clear();
    theAlgorithmPieces.Clear();
    theFixture.Piece(1)->SetPriority(0);
    theFixture.Piece(4)->SetPriority(100);
    theFixture.Piece(5)->SetPriority(5);
    Add(1, 7, 2);
    Add(1, 7, 2);
    Add(5);
    for (std::int32_t i = 0; i < c.theLanePieces; ++i) Add(4);
    theTry.BestSolutionCriterion = bscCost;
    theTry.FirstStepTries = DefaultTuning().DefaultFirstStepTries;
    theTry.NextStepTries = DefaultTuning().DefaultNextStepTries;
    Configure();
    theOptimizer.SetHardLimitMs(4000);
    theOptimizer.SetOnFoundBetterGate(c.theGate);
    theOptimizer.SetBestScore(-std::numeric_limits<double>::infinity());
    theOptimizer.StartRunClock();
    theOptimizer.BeginGroupingAlternatives();
    int lPublished = 0;
    theOptimizer.OnFoundBetter = [&](const TKvOstraCandidate& aCandidate) {
      ++lPublished;
      for (const TKvOstraCandidatePiece& p : aCandidate.GetPieces())
        EXPECT_EQ(p.GetPiece()->GetPiece()->GetFormat()->GetId(), 4);
    };
    const std::int64_t lExpanded = theOptimizer.GetVariantsExpanded();
    // The fixture's optimiser is reused across the cases, so the offset an earlier lane left stays until a run.
    const std::int64_t lOffsetBefore = theOptimizer.GetSearchScheduleOffsetMs();
    theOptimizer.SearchIndependentPriorityLane();
    EXPECT_EQ(lPublished > 0, c.thePublishes);
    EXPECT_EQ(theOptimizer.HasBestScore(), c.theRuns);
    EXPECT_EQ(theOptimizer.GetGroupingAlternatives()->empty(), !c.thePublishes);
    EXPECT_EQ(theOptimizer.GetVariantsExpanded() > lExpanded, c.theRuns);
    EXPECT_EQ(theOptimizer.GetOnFoundBetterGate() == c.theGate, !c.thePublishes);
    if (c.theRuns) {
      EXPECT_LE(theOptimizer.GetSearchScheduleOffsetMs(), theOptimizer.ElapsedMs());
    } else {
      EXPECT_EQ(theOptimizer.GetSearchScheduleOffsetMs(), lOffsetBefore);
    }
    EXPECT_FALSE(theOptimizer.IsCancelled());
    theOptimizer.EndGroupingAlternatives();
  }
}

// The budgets on the run clock: the seeding never takes more than 2000 ms and under a hard limit of 4000 ms ends by
// 1000 ms; the exact proof takes at most 500 ms and an eighth of the limit; each group gets an equal share of what
// is left, at least 1 ms, also once the end has passed.
TEST(KvOstraSameStockBudgets, TheBatchSearchesShareTheirTimeByTheHardLimit) {
  struct TCase {
    std::int64_t theNow, theHardLimit, theSeedEnd, theExactEnd;
  };
  const TCase lCases[] = {
      {0, 4000, 1000, 500},    {0, 0, 2000, ostra::cNoDeadlineMs},
      {100, 60000, 2100, 600}, {900, 4000, 1000, 500},
      {1200, 4000, 1000, 500}, {0, 2000, 500, 250},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(testing::Message() << "now " << c.theNow << ", limit " << c.theHardLimit);
    EXPECT_EQ(ostra::BatchSeedBudgetEndMs(c.theNow, c.theHardLimit), c.theSeedEnd);
    EXPECT_LE(ostra::BatchSeedBudgetEndMs(c.theNow, c.theHardLimit) - c.theNow, 2000);
    EXPECT_EQ(ostra::ExactTargetBudgetEndMs(c.theNow, c.theHardLimit), c.theExactEnd);
  }
  EXPECT_EQ(ostra::GroupShareDeadlineMs(0, 1000, 3), 333);
  EXPECT_EQ(ostra::GroupShareDeadlineMs(333, 1000, 2), 666);
  EXPECT_EQ(ostra::GroupShareDeadlineMs(990, 1000, 20), 991);
  EXPECT_EQ(ostra::GroupShareDeadlineMs(1200, 1000, 2), 1201);
  EXPECT_EQ(ostra::GroupShareDeadlineMs(0, ostra::cNoDeadlineMs, 4), ostra::cNoDeadlineMs);
}

// The exact proof runs on a simple sheet only, for groups of 2 to 8 pieces, within its budget on the run clock; a
// proven target is exact and its layout an exact seed.
TEST_F(OstraSameStockSearchTest, ExactTargetsAreProvenOnlyOnASimpleSheetForSmallGroups) {
  struct TCase {
    const char* theName;
    std::int32_t thePieces;
    std::int32_t theKerf;
    std::int64_t theRunTimeMs;  // of the run clock when the proof starts, under a hard limit of 4000 ms
    bool theExact;
  };
  const TCase lCases[] = {
      {"two pieces", 2, 0, 0, true},     {"eight pieces", 8, 0, 0, true},
      {"nine pieces", 9, 0, 0, false},   {"two pieces with a kerf", 2, 400, 0, false},
      {"budget over", 2, 0, 600, false},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theName);
    thePieces.Clear();
    theAlgorithmPieces.Clear();
    for (std::int32_t i = 0; i < c.thePieces; ++i) Add(5, 7, c.thePieces);
    Add(4);
    theConfig.Kerf = c.theKerf;
    Configure();
    ASSERT_EQ(theOptimizer.GetSameStockTargets().Targets, (std::vector<std::int32_t>{c.thePieces}));
    theOptimizer.SetHardLimitMs(4000);
    theOptimizer.StartRunClock(TKvOstraOptimizer::TClock::now() - std::chrono::milliseconds(c.theRunTimeMs));
    theOptimizer.ProveSameStockExactTargets();
    EXPECT_EQ(theOptimizer.GetSameStockTargets().Exact[0], c.theExact);
    EXPECT_EQ(theOptimizer.GetSameStockTargets().Targets[0], c.thePieces);
    ASSERT_EQ(theOptimizer.GetSameStockExactSeeds().size(), c.theExact ? 1u : 0u);
    if (c.theExact) {
      EXPECT_EQ(theOptimizer.GetSameStockExactSeeds()[0]->GetSameStockGroupPlacedCount(0), c.thePieces);
    }
  }
}

// The seeding finds layouts of the whole batch and hands them to the search as root variants beside an empty one;
// each is also finished once and continued with the other pieces. A target no layout reaches comes down to what was
// found, not publication-safe.
TEST_F(OstraSameStockSearchTest, BatchSeedsBecomeRootsAndLowerATargetNoLayoutReaches) {
  for (int i = 0; i < 3; ++i) Add(1, 7, 3);
  Add(4);
  theTry.BestSolutionCriteria = {0.8, 2.0};
  Configure();
  std::int32_t lMostPublished = 0;
  theOptimizer.OnFoundBetter = [&](const TKvOstraCandidate& c) {
    lMostPublished = std::max(lMostPublished, c.Count());
  };
  theOptimizer.SeedSameStockBatches();
  // A seed continued with the piece outside the group gives the whole layout.
  EXPECT_EQ(lMostPublished, 4);
  const TKvOstraVariants& lRoots = theOptimizer.Variants();
  ASSERT_GE(lRoots.size(), 2u);
  EXPECT_EQ(lRoots.back()->Count(), 0);
  for (std::size_t i = 0; i + 1 < lRoots.size(); ++i) {
    EXPECT_EQ(lRoots[i]->GetSameStockGroupPlacedCount(0), 3);
    EXPECT_FALSE(lRoots[i]->GetFirstLevel());
  }
  EXPECT_GT(theOptimizer.GetCombinationCount(), static_cast<std::int64_t>(lRoots.size() - 1));
  EXPECT_EQ(theOptimizer.GetSameStockTargets().Targets, (std::vector<std::int32_t>{3}));

  // Two 490 x 250 mm members fit side by side, a third does not; four are demanded.
  thePieces.Clear();
  theAlgorithmPieces.Clear();
  for (int i = 0; i < 3; ++i) Add(6, 7, 4);
  Configure();
  ASSERT_EQ(theOptimizer.GetSameStockTargets().Targets, (std::vector<std::int32_t>{3}));
  theOptimizer.Variants().clear();
  theOptimizer.SeedSameStockBatches();
  EXPECT_EQ(theOptimizer.GetSameStockTargets().Targets, (std::vector<std::int32_t>{2}));
  EXPECT_FALSE(theOptimizer.GetSameStockTargets().PublicationSafe[0]);
  ASSERT_GE(theOptimizer.Variants().size(), 2u);
  EXPECT_EQ(theOptimizer.Variants()[0]->GetSameStockGroupPlacedCount(0), 2);
}

// Under a hard limit of 4000 ms the seeding ends at 1000 ms of run time: started later, it seeds no group and
// leaves the empty root alone.
TEST_F(OstraSameStockSearchTest, SeedingUnderAHardLimitOf4000MsEndsAt1000Ms) {
  for (int i = 0; i < 3; ++i) Add(1, 7, 3);
  Configure();
  theOptimizer.SetHardLimitMs(4000);
  theOptimizer.StartRunClock(TKvOstraOptimizer::TClock::now() - std::chrono::milliseconds(1000));
  theOptimizer.SeedSameStockBatches();
  ASSERT_EQ(theOptimizer.Variants().size(), 1u);
  EXPECT_EQ(theOptimizer.Variants()[0]->Count(), 0);
  EXPECT_EQ(theOptimizer.GetCombinationCount(), 0);
}
