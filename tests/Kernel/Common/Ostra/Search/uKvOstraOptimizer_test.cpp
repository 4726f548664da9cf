// The optimiser's state and configuration: search groups, piece statistics and profiles, the try budget, the
// method switch, clones and their flags, and the classic score.
#include "Ostra/Search/uKvOstraOptimizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Driver/uKvAlgorithmPieces.h"
#include "Driver/uKvPieceGroup.h"
#include "Interfaces/Objects/uISheet.h"
#include "Kernel/Common/Ostra/OstraTestFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "uZrExceptions.h"

namespace {

using namespace ostra_test;

class OstraOptimizerTest : public testing::Test {
 public:
  // An input piece of project piece aId with the given transformations and weight.
  TKvOstraPiece* Add(std::int64_t aId, TKvAlgorithmPiece::TTransformations aTransformations = 0,
                     std::int64_t aWeight = 1) {
    theWorld.theAlgorithmPieces.Add(std::make_unique<TKvAlgorithmPiece>(theWorld.theFixture.Piece(aId), false, 0,
                                                                        aTransformations, 900, aWeight, 0, 0));
    theWorld.thePieces.Add(
        std::make_unique<TKvOstraPiece>(theWorld.theAlgorithmPieces[theWorld.theAlgorithmPieces.GetCount() - 1]));
    return theWorld.thePieces[theWorld.thePieces.Count() - 1];
  }

  // Configures theOptimizer with copies of the pieces added so far.
  void Configure(std::uint64_t aTotalWeight = 1, std::int64_t aTotalField = 0) {
    theOptimizer.Configure(theTry, theConfig, std::make_unique<TKvOstraPieces>(theWorld.thePieces), aTotalWeight,
                           aTotalField);
  }

  TOstraWorld theWorld;
  TKvConfiguration theConfig = PlainConfiguration();
  TOptimizerConfig theTry = DefaultTries();
  TKvOstraOptimizer theOptimizer;

  static TOptimizerConfig DefaultTries() {
    TOptimizerConfig t;
    t.FirstStepTries = DefaultTuning().DefaultFirstStepTries;
    t.NextStepTries = DefaultTuning().DefaultNextStepTries;
    t.BestSolutionCriteria = {0.8, 2.0};
    return t;
  }
};

}  // namespace

// Pieces of one format and one turning freedom share their ids; another turning freedom is another size, another
// format another size and another search group.
TEST_F(OstraOptimizerTest, SizeIdsAndSearchGroupsFollowFormatAndTurning) {
  const auto lRotate = TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate);
  const auto lMirror = TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanMirror);
  Add(2);
  Add(2);
  Add(2, lRotate);
  Add(3);
  Add(2, lMirror);  // the mirror bit is not part of either key
  Add(2, 0, 5);     // another weight: the same size, another search group
  Configure();
  const TKvOstraPieces& p = *theOptimizer.GetMyPieces();
  ASSERT_EQ(p.Count(), 6);
  const std::int32_t lSize[] = {0, 0, 1, 2, 0, 0};
  const std::int32_t lGroup[] = {0, 0, 1, 2, 0, 3};
  for (std::int32_t i = 0; i < p.Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p[i]->SameSizeId, lSize[i]);
    EXPECT_EQ(p[i]->SearchGroupId, lGroup[i]);
  }
  EXPECT_EQ(theOptimizer.GetSearchGroupCount(), 4);
  EXPECT_EQ(theOptimizer.GetSearchState().size(), 4u);
  EXPECT_TRUE(theOptimizer.GetOwnsMyPieces());
}

// The priority statistics and the profiles that follow from them.
TEST_F(OstraOptimizerTest, PrioritiesGiveTheProfiles) {
  // Piece 1 of 600 x 300 mm dominates with priority 6000 over the rest at 0.
  theWorld.theFixture.Piece(1)->SetPriority(6000);
  theConfig.ReuseWaste = true;
  Add(1);
  Add(2);
  Add(3);
  Configure();
  EXPECT_TRUE(theOptimizer.GetUsePriorityPrimary());
  EXPECT_TRUE(theOptimizer.GetDominantPriorityReuseProfile());
  EXPECT_DOUBLE_EQ(theOptimizer.GetTotalPriorityBoost(), 6000 * 20 / 100.0);
  EXPECT_EQ(theOptimizer.GetSuperPieceCount(), 1);
  EXPECT_FALSE(theOptimizer.GetBroadUltraTierProfile()) << "one super piece is below the broad tier's minimum";

  // Without reuse there is no dominant reuse profile.
  theConfig.ReuseWaste = false;
  Configure();
  EXPECT_FALSE(theOptimizer.GetDominantPriorityReuseProfile());
  EXPECT_TRUE(theOptimizer.GetUsePriorityPrimary());
}

// A sheet without area: no density, no area-based profile, and a classic score of 0 rather than a division by 0.
TEST_F(OstraOptimizerTest, ASheetWithoutAreaRatesNothing) {
  theWorld.theFixture.Piece(1)->SetPriority(3000);
  theWorld.theFixture.Piece(3)->SetPriority(3000);
  Add(1);
  Add(2);
  Add(3);
  Add(3);
  theConfig.SheetField = 0;
  Configure();
  EXPECT_FALSE(theOptimizer.GetBroadUltraTierProfile());
  EXPECT_FALSE(theOptimizer.GetUltraTierSubsetProfile());
  EXPECT_FALSE(theOptimizer.GetConfiguration().IgnorePriorityBoostInSearchCredit);
  TKvConfiguration lCandidateConfig = PlainConfiguration();
  TKvOstraCandidate c(*theOptimizer.GetMyPieces(), &lCandidateConfig);
  ASSERT_TRUE(c.AddPiece(theOptimizer.GetMyPieces()->GetItem(0), 0, 0, false, cdVertical, false, 0));
  EXPECT_EQ(theOptimizer.CalcClassicScore(c), 0.0);
  // With the area back, three super pieces within the sheet make the broad tier.
  theConfig.SheetField = PlainConfiguration().SheetField;
  Configure();
  EXPECT_TRUE(theOptimizer.GetBroadUltraTierProfile());
}

// The classic score: used share of the sheet by the weights; the weighted form under the grouping levels, and
// the area form when the pieces weigh nothing.
TEST_F(OstraOptimizerTest, TheClassicScoreRatesTheUsedArea) {
  TKvOstraPiece* lPiece = Add(1);
  Add(3);
  struct TCase {
    const char* theName;
    TOptimizationLevels theLevels;
    std::uint64_t theTotalWeight;
    double theUsedPart;  // t
  };
  const double lShare = 1800000000.0 / 5000000000.0;  // 600 x 300 mm of 1000 x 500 mm
  const double lTotalField = 1800000000.0 + 800000000.0;
  // The piece weighs 1 of 2; x = (total field / sheet field) * 1 / 2.
  const double x = lTotalField / 5000000000.0 / 2.0;
  const TCase lCases[] = {
      {"plain levels", {}, 2, lShare},
      {"grouping levels", {olEqualAndMoreEqual}, 2, 1.0 / (1.0 + std::exp(-x))},
      {"learned order", {olAI}, 2, 1.0 / (1.0 + std::exp(-x))},
      {"no weight", {olAdaptive}, 0, lShare},
  };
  for (const TCase& k : lCases) {
    SCOPED_TRACE(k.theName);
    theTry.OptimizationLevels = k.theLevels;
    Configure(k.theTotalWeight, static_cast<std::int64_t>(lTotalField));
    TKvOstraCandidate c(theWorld.thePieces, &theConfig);
    ASSERT_TRUE(c.AddPiece(lPiece, 0, 0, false, cdVertical, false, 0));
    ASSERT_EQ(c.GetUsedWeight(), 1);
    EXPECT_DOUBLE_EQ(theOptimizer.CalcClassicScore(c), lShare * 0.8 + k.theUsedPart * 2.0);
    EXPECT_DOUBLE_EQ(theOptimizer.GetCandidateScore(c), theOptimizer.CalcClassicScore(c));
  }
  theTry.BestSolutionCriterion = bscCost;
  Configure();
  TKvOstraCandidate c(theWorld.thePieces, &theConfig);
  EXPECT_DOUBLE_EQ(theOptimizer.GetCandidateScore(c), c.GetScore());
}

// The try budget changes only while the tries are at the defaults.
TEST_F(OstraOptimizerTest, TheTryBudgetWidensOnlyDefaultTries) {
  theWorld.theFixture.Piece(1)->SetPriority(10);
  Add(1);
  Add(2);
  Add(2);
  theConfig.PreserveInputOrder = true;
  const std::int64_t lMoreThanASheet = theConfig.SheetField + 1;
  Configure(1, lMoreThanASheet);
  // Input order with mixed priorities: first step max(min(80, 2 x 2 groups), 20), next max(8 div 3, 3).
  EXPECT_EQ(theOptimizer.GetTryConfig().FirstStepTries, 20);
  EXPECT_EQ(theOptimizer.GetTryConfig().NextStepTries, 3);

  theTry.FirstStepTries = 7;
  Configure(1, lMoreThanASheet);
  EXPECT_EQ(theOptimizer.GetTryConfig().FirstStepTries, 7);
  EXPECT_EQ(theOptimizer.GetTryConfig().NextStepTries, DefaultTuning().DefaultNextStepTries);
}

TEST_F(OstraOptimizerTest, TheHardLimitAndTheMethodSwitch) {
  Add(2);
  struct TCase {
    double theSeconds;
    std::int64_t theMs;
  };
  for (const TCase c : {TCase{1.5, 1500}, TCase{0.0, 0}, TCase{-1.0, 0}, TCase{0.0025, 2}}) {
    theConfig.HardTimeLimitSeconds = c.theSeconds;
    Configure();
    EXPECT_EQ(theOptimizer.GetHardLimitMs(), c.theMs) << c.theSeconds;
  }
  // Switching after 2 s, no grace before the first step of a 10 s limit (7 % of it = 700 ms) passes.
  theTry.DynMethodSwitchOn = true;
  theTry.DynMethodSwitchSeconds = 2.0;
  theConfig.HardTimeLimitSeconds = 10.0;
  Configure();
  EXPECT_DOUBLE_EQ(theOptimizer.GetFastMethodSwitchLimitS(), 2.0);
  theOptimizer.UpdateMethodSpeed(2500);
  EXPECT_TRUE(theOptimizer.GetFastMethod());
  EXPECT_FALSE(theOptimizer.GetVeryFastMethod());
  theOptimizer.UpdateMethodSpeed(4500);
  EXPECT_FALSE(theOptimizer.GetVeryFastMethod()) << "2 s since the fast method began is not past the limit";
  theOptimizer.UpdateMethodSpeed(4501);
  EXPECT_TRUE(theOptimizer.GetVeryFastMethod());
  // Without the switch nothing moves.
  theTry.DynMethodSwitchOn = false;
  Configure();
  theOptimizer.UpdateMethodSpeed(1000000);
  EXPECT_FALSE(theOptimizer.GetFastMethod());
}

// Same-stock groups need a group with more than one current member; a group without current members is refused.
TEST_F(OstraOptimizerTest, SameStockGroupsNeedCurrentMembers) {
  theConfig.SameStockGroupingEnabled = true;
  TKvOstraPiece* p = Add(2);
  Add(2);
  p->SetSameStockGroupId(7);
  p->SetSameStockGroupIndex(0);
  p->SetSameStockGroupMemberCount(2);
  p->SetSameStockPhysicalMemberCount(2);
  p->SetSameStockGroupCurrentMemberCount(1);
  Configure();
  EXPECT_FALSE(theOptimizer.GetHasSameStockGroups());
  EXPECT_FALSE(theOptimizer.GetConfiguration().SameStockGroupingEnabled);

  p->SetSameStockGroupCurrentMemberCount(2);
  Configure();
  EXPECT_TRUE(theOptimizer.GetHasSameStockGroups());
  EXPECT_TRUE(theOptimizer.GetConfiguration().SameStockGroupingEnabled);
  // The group's values are part of the search signature: the grouped piece is a search group of its own.
  EXPECT_NE(theOptimizer.GetMyPieces()->GetItem(0)->SearchGroupId,
            theOptimizer.GetMyPieces()->GetItem(1)->SearchGroupId);
  EXPECT_FALSE(theOptimizer.UseMlScoring()) << "groups without an independent lane rank by hand";
  EXPECT_EQ(theOptimizer.GetSameStockTargets().Targets, (std::vector<std::int32_t>{2}));
  EXPECT_EQ(theOptimizer.CloneForParallelWorker()->GetSameStockTargets().Targets, (std::vector<std::int32_t>{2}));

  p->SetSameStockGroupCurrentMemberCount(0);
  try {
    Configure();
    ADD_FAILURE() << "a group without current members was accepted";
  } catch (const EInvalidOpException& e) {
    EXPECT_STREQ(e.what(), "Same-stock grouping requires current physical demand metadata.");
  }
  EXPECT_TRUE(theOptimizer.GetOwnsMyPieces()) << "the pieces are owned even after the refusal";
}

// A clone shares the pieces and the derived state, has its own best state and flags, and sees the cancel and the
// suspend request of the optimiser it came from.
TEST_F(OstraOptimizerTest, ClonesShareThePiecesAndSeeTheRootsFlags) {
  Add(1);
  Add(3);
  theConfig.HardTimeLimitSeconds = 3;
  Configure();
  theOptimizer.SetMlPruneRatio(2, 5, 4);
  theOptimizer.theMaxThreads = 4;
  const std::unique_ptr<TKvOstraOptimizer> lClone = theOptimizer.CloneForParallelWorker();
  EXPECT_EQ(lClone->GetMyPieces(), theOptimizer.GetMyPieces());
  EXPECT_FALSE(lClone->GetOwnsMyPieces());
  EXPECT_EQ(lClone->GetParentForCancel(), &theOptimizer);
  EXPECT_EQ(lClone->GetProgressOwner(), &theOptimizer);
  EXPECT_EQ(lClone->GetHardLimitMs(), 3000);
  EXPECT_EQ(lClone->GetMlPruneRatio(), (TKvOstraMlPrune{2, 5, 4}));
  EXPECT_EQ(lClone->theMaxThreads, 4);
  EXPECT_EQ(lClone->GetSearchState().size(), theOptimizer.GetSearchState().size());
  EXPECT_EQ(lClone->RootConfigurationPointer(), &theOptimizer.GetConfiguration());
  EXPECT_FALSE(lClone->HasBestScore());

  EXPECT_FALSE(lClone->IsSuspendRequested());
  theOptimizer.RequestSuspend();
  EXPECT_TRUE(lClone->IsSuspendRequested());
  theOptimizer.ClearSuspendRequest();
  EXPECT_FALSE(lClone->IsSuspendRequested());

  lClone->Cancel();
  EXPECT_TRUE(lClone->IsCancelled());
  EXPECT_FALSE(theOptimizer.IsCancelled()) << "a worker's own cancel stays its own";
  const std::unique_ptr<TKvOstraOptimizer> lOther = theOptimizer.CloneForParallelWorker();
  theOptimizer.Cancel();
  EXPECT_TRUE(lOther->IsCancelled());

  // Reset clears the flags and lets go of the pieces.
  theOptimizer.Reset();
  EXPECT_FALSE(theOptimizer.IsCancelled());
  EXPECT_EQ(theOptimizer.GetMyPieces(), nullptr);
  EXPECT_EQ(theOptimizer.GetMlPruneRatio(), (TKvOstraMlPrune{1, 3, 3}));
}

// The minimum kept changes only with a positive value; a clone copies the ratio.
TEST_F(OstraOptimizerTest, ThePruneRatioKeepsItsMinimumWithoutAPositiveOne) {
  theOptimizer.SetMlPruneRatio(0, 7, 0);
  EXPECT_EQ(theOptimizer.GetMlPruneRatio(), (TKvOstraMlPrune{0, 7, 3}));
  theOptimizer.SetMlPruneRatio(1, 2, -5);
  EXPECT_EQ(theOptimizer.GetMlPruneRatio(), (TKvOstraMlPrune{1, 2, 3}));
}

// Cancel and suspend requests come from other threads while workers poll them through their root.
TEST_F(OstraOptimizerTest, FlagsSetFromAnotherThreadReachEveryClone) {
  Add(2);
  Configure();
  const std::unique_ptr<TKvOstraOptimizer> lClone = theOptimizer.CloneForParallelWorker();
  std::thread lController([&] {
    theOptimizer.RequestSuspend();
    theOptimizer.Cancel();
  });
  while (!lClone->IsCancelled()) std::this_thread::yield();
  EXPECT_TRUE(lClone->IsSuspendRequested());
  lController.join();
}

// The key text of a piece: its own figures, and for a block each member's place and text, each led by its length.
TEST_F(OstraOptimizerTest, PieceSignaturesSpellThePieceAndItsMembers) {
  EXPECT_EQ(ostra::PieceSignature(nullptr), "N");
  const auto lRotate = TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate);
  Add(1, lRotate, 3);
  theWorld.theFixture.Piece(1)->SetStorageCost(2.5);
  const TKvAlgorithmPiece& a = *theWorld.theAlgorithmPieces[0];
  const std::string lPlain = "L{60000,30000,2,3,20,2.5,0,0,0,900,0,0}";
  EXPECT_EQ(ostra::PieceSignature(&a), lPlain);

  TKvPieceGroup lBlock(theWorld.theFixture.Sheet(100)->GetMaterial(), 60000, 60400, 0, true);
  lBlock.Add(std::make_unique<TKvPieceGroupItem>(std::make_unique<TKvAlgorithmPiece>(a), 0, 0, 0, false));
  lBlock.Add(std::make_unique<TKvPieceGroupItem>(std::make_unique<TKvAlgorithmPiece>(a), 0, 30400, 900, true));
  TKvAlgorithmPiece lVirtual(lBlock.GetGroupFormat(), false, 0, 0, 900, 6, 0, 0);
  lVirtual.SetPieceGroup(&lBlock);
  const std::string lSignature = ostra::PieceSignature(&lVirtual);
  const std::string lMembers = "7:0,0,0,0" + std::to_string(lPlain.size()) + ":" + lPlain + "13:0,30400,900,1" +
                               std::to_string(lPlain.size()) + ":" + lPlain + "]";
  ASSERT_EQ(lSignature.rfind("V{", 0), 0u) << lSignature;
  EXPECT_EQ(lSignature.substr(lSignature.size() - lMembers.size()), lMembers);
  EXPECT_NE(lSignature.find("}["), std::string::npos);
  // The block is searched with its highest member priority.
  theWorld.theFixture.Piece(1)->SetPriority(40);
  EXPECT_EQ(ostra::PiecePriorityForSearch(&lVirtual), 40);
}

// A started group counts as a complete batch only at its target; members that no longer fit the open segment do
// not count towards reaching it.
TEST_F(OstraOptimizerTest, BatchesAreCompleteAtTheirTarget) {
  theConfig.SameStockGroupingEnabled = true;
  // A 1000 x 300 mm sheet takes two of the 400 x 200 mm members.
  theConfig.SheetWidth = 30000;
  theConfig.SheetField = std::int64_t{100000} * 30000;
  for (int i = 0; i < 3; ++i) {
    TKvOstraPiece* p = Add(3);
    p->SetSameStockGroupId(7);
    p->SetSameStockGroupIndex(0);
    p->SetSameStockGroupMemberCount(3);
    p->SetSameStockGroupCurrentMemberCount(3);
    p->SetSameStockPhysicalMemberCount(1);
  }
  Configure();
  ASSERT_TRUE(theOptimizer.GetHasSameStockGroups());
  ASSERT_EQ(theOptimizer.GetSameStockTargets().Targets, (std::vector<std::int32_t>{2}));
  const TKvOstraPieces& p = *theOptimizer.GetMyPieces();
  TKvOstraCandidate c(p, &theOptimizer.GetConfiguration());
  EXPECT_TRUE(theOptimizer.IsSameStockBatchComplete(c)) << "no group started";
  EXPECT_TRUE(theOptimizer.CanStillMeetSameStockTargets(c));
  ASSERT_TRUE(c.AddPiece(p[0], 0, 0, false, cdVertical, false, 0));
  EXPECT_FALSE(theOptimizer.IsSameStockBatchComplete(c));
  EXPECT_FALSE(theOptimizer.IsSameStockPublishable(c));
  // Past the strip below the first member the open segment holds the second one.
  TKvOstraCandidate lNext(c);
  while (lNext.GetSegment() && lNext.GetSegment()->GetWidth() < p[1]->GetWidth()) ASSERT_TRUE(lNext.CloseSegment());
  ASSERT_NE(lNext.GetSegment(), nullptr);
  EXPECT_TRUE(theOptimizer.CanStillMeetSameStockTargets(lNext));
  ASSERT_TRUE(lNext.AddPiece(p[1], 0, 0, false, cdVertical, false, 0));
  EXPECT_TRUE(theOptimizer.IsSameStockBatchComplete(lNext));
  EXPECT_TRUE(theOptimizer.IsSameStockPublishable(lNext));
  // With every segment closed the second member cannot come any more.
  TKvOstraCandidate lClosed(c);
  while (lClosed.GetSegment()) ASSERT_TRUE(lClosed.CloseSegment());
  EXPECT_FALSE(theOptimizer.CanStillMeetSameStockTargets(lClosed));
}

// The cost bound adds the material value of the open segment (here the whole 1000 x 500 mm sheet, 0.5 m^2) only
// when every remnant condition holds; otherwise it is the score and the credit left.
TEST_F(OstraOptimizerTest, TheCostBoundCountsTheOpenSegmentAsARemnantOnlyWhenItCanBecomeOne) {
  Add(1);
  struct TCase {
    const char* theName;
    bool theReuse;
    bool theHasRemnant;
    std::int32_t theMinPlaced;
    double theAreaRatio;
    std::int32_t theMinShorter;
    std::int32_t theMinLonger;
    double theOptimism;
  };
  // 10 per m^2 x factor 0.5 x 0.5 m^2.
  const TCase lCases[] = {
      {"every condition holds", true, true, 0, 2.0, 50000, 100000, 2.5},
      {"reuse off", false, true, 0, 2.0, 50000, 100000, 0.0},
      {"no remnant made yet", true, false, 0, 2.0, 50000, 100000, 0.0},
      {"too few pieces placed", true, true, 1, 2.0, 50000, 100000, 0.0},
      {"segment not below the sheet share", true, true, 0, 1.0, 50000, 100000, 0.0},
      {"shorter side below the remnant minimum", true, true, 0, 2.0, 50001, 100000, 0.0},
      {"longer side below the remnant minimum", true, true, 0, 2.0, 50000, 100001, 0.0},
  };
  theTry.BestSolutionCriterion = bscCost;
  for (const TCase& k : lCases) {
    SCOPED_TRACE(k.theName);
    theConfig.ReuseWaste = k.theReuse;
    theConfig.Tuning.ReuseBoundMinPlacedPieces = k.theMinPlaced;
    theConfig.Tuning.ReuseBoundMaxSegmentAreaRatio = k.theAreaRatio;
    theConfig.MinRecycleShorterDim = k.theMinShorter;
    theConfig.MinRecycleLongerDim = k.theMinLonger;
    theConfig.RemnantBoundOptimismFactor = 0.5;
    Configure();
    TKvOstraCandidate c(theWorld.thePieces, &theConfig);
    if (k.theHasRemnant) c.LoadLayoutForSolver({Rect(0, 0, 100, 100)}, {}, {});
    ASSERT_NE(c.GetSegment(), nullptr);
    ASSERT_GT(c.GetRemainingPositiveCredit(), 0.0);
    EXPECT_DOUBLE_EQ(theOptimizer.CalcCostBound(c), c.GetScore() + c.GetRemainingPositiveCredit() + k.theOptimism);
  }
}

// The uniform capacity of 400 x 200 mm pieces (kerf 4 mm) in the open segment, the whole sheet here.
TEST_F(OstraOptimizerTest, TheUniformCapacityCombinesARowOrColumnWithAGridBesideIt) {
  const auto lRotate = TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate);
  struct TCase {
    const char* theName;
    std::int32_t theSheetLength;
    std::int32_t theSheetWidth;
    bool theTurns;
    std::int32_t theCopies;
    std::int32_t theExpected;
  };
  const TCase lCases[] = {
      // One lengthwise (400 x 200) and three turned ones beside it beat either grid of three.
      {"mixed row", 62000, 62000, true, 5, 4},
      {"no turning", 62000, 62000, false, 5, 3},
      {"cut to the pieces left", 62000, 62000, true, 2, 2},
      // Turned pieces are 400 mm across, so a turned row does not fit 300 mm.
      {"a row that does not fit across", 50000, 30000, true, 5, 1},
      {"plain grid", 100000, 50000, false, 10, 4},
      {"nothing fits", 30000, 30000, true, 3, 0},
  };
  for (const TCase& k : lCases) {
    SCOPED_TRACE(k.theName);
    theWorld.thePieces.Clear();
    for (std::int32_t i = 0; i < k.theCopies; ++i) Add(3, k.theTurns ? lRotate : 0);
    theConfig.SheetLength = k.theSheetLength;
    theConfig.SheetWidth = k.theSheetWidth;
    theConfig.SheetField = std::int64_t{k.theSheetLength} * k.theSheetWidth;
    Configure();
    TKvOstraCandidate c(*theOptimizer.GetMyPieces(), &theConfig);
    EXPECT_EQ(theOptimizer.EstimateUniformPieceCapacity(c), k.theExpected);
  }
  // Two kinds of piece left, or no open segment: no estimate.
  Add(1, lRotate);
  Configure();
  TKvOstraCandidate lMixed(*theOptimizer.GetMyPieces(), &theConfig);
  EXPECT_EQ(theOptimizer.EstimateUniformPieceCapacity(lMixed), 0);
  theWorld.thePieces.Clear();
  Add(3);
  Configure();
  TKvOstraCandidate lClosed(*theOptimizer.GetMyPieces(), &theConfig);
  ASSERT_TRUE(lClosed.PrepareLoadedLayoutAsComplete());
  EXPECT_EQ(theOptimizer.EstimateUniformPieceCapacity(lClosed), 0);
}
