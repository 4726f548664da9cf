// One depth-first step and the run around it: segments too small for any piece are closed until the layout is
// finished, a step that places nothing moves the variant to its next segment, the waste bound, the roots, the order
// of the main search's roots, its pause answer, and runs from the roots to the end, refused, failing or cancelled.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Base/uKvThreadBudget.h"
#include "Kernel/Common/Ostra/OstraTestFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "uZrExceptions.h"

namespace {

using namespace ostra_test;

class OstraSearchTest : public testing::Test {
 public:
  // Piece 1 (600 x 300 mm) and aSmall pieces of 100 x 50 mm, none of them turning.
  void Configure(std::int32_t aSmall = 3) {
    theWorld.Add(1);
    for (std::int32_t i = 0; i < aSmall; ++i) theWorld.Add(2);
    ConfigureOptimizer();
  }
  // Configures the optimiser again with the pieces added so far and the current try.
  void ConfigureOptimizer() {
    theTry.FirstStepTries = DefaultTuning().DefaultFirstStepTries;
    theTry.NextStepTries = DefaultTuning().DefaultNextStepTries;
    theTry.BestSolutionCriteria = {0.8, 2.0};
    theOptimizer.Configure(theTry, theConfig, std::make_unique<TKvOstraPieces>(theWorld.thePieces), 1, 0);
    theOptimizer.theMaxThreads = 1;
    theOptimizer.OnFoundBetter = [this](const TKvOstraCandidate& c) { thePublished.push_back(c.Count()); };
    theOptimizer.OnFinished = [this] { ++theFinished; };
  }
  std::unique_ptr<TKvOstraCandidate> Root() const {
    return std::make_unique<TKvOstraCandidate>(*theOptimizer.GetMyPieces(), &theOptimizer.GetConfiguration());
  }

  TOstraWorld theWorld;
  TKvConfiguration theConfig = PlainConfiguration();
  TOptimizerConfig theTry;
  TKvOstraOptimizer theOptimizer;
  std::vector<std::int32_t> thePublished;
  int theFinished = 0;
};

}  // namespace

TEST_F(OstraSearchTest, SegmentsTooSmallForEveryPieceAreClosedUntilTheLayoutIsFinished) {
  Configure();
  auto c = Root();
  // Most of the sheet as waste: what is left is narrower than every piece.
  ASSERT_TRUE(c->AddWaste(100000, 49000, cdHorizontal, false));
  ASSERT_NE(c->GetSegment(), nullptr);
  EXPECT_TRUE(theOptimizer.ContinueVariant(*c, 1, false, false, 0));
  EXPECT_EQ(c->GetSegment(), nullptr);
  EXPECT_EQ(theOptimizer.GetCombinationCount(), 1);
  // A layout without pieces is counted, never published.
  EXPECT_TRUE(thePublished.empty());
}

TEST_F(OstraSearchTest, AFinishedVariantIsScoredAtOnce) {
  Configure();
  auto c = Root();
  ASSERT_TRUE(c->AddPiece(theOptimizer.GetMyPieces()->GetItem(0), 0, 0, false, cdVertical, false, 0));
  while (c->GetSegment() != nullptr) ASSERT_TRUE(c->CloseSegment());
  EXPECT_TRUE(theOptimizer.ContinueVariant(*c, 1, false, false, 0));
  EXPECT_EQ(thePublished, std::vector<std::int32_t>{1});
}

TEST_F(OstraSearchTest, TheRootsOfARunStartWithAPieceAndAreFirstLevel) {
  Configure();
  theOptimizer.PrepareRoots(false);
  ASSERT_FALSE(theOptimizer.Variants().empty());
  for (const auto& r : theOptimizer.Variants()) {
    EXPECT_EQ(r->Count(), 1);
    EXPECT_TRUE(r->GetFirstLevel());
  }
}

TEST_F(OstraSearchTest, TheMainRootsAreTheTallAnchorSeedTheStackFromItsTopAndTheReuseSeeds) {
  Configure();
  TKvOstraVariants& lStack = theOptimizer.Variants();
  std::vector<const TKvOstraCandidate*> lExpected;
  auto lTall = Root();
  lExpected.push_back(lTall.get());
  for (int i = 0; i < 3; ++i) lStack.push_back(Root());
  for (int i = 2; i >= 0; --i) lExpected.push_back(lStack[static_cast<std::size_t>(i)].get());
  TKvOstraVariants lSeeds;
  lSeeds.push_back(Root());
  lExpected.push_back(lSeeds.back().get());
  const TKvOstraVariants lRoots = theOptimizer.CollectMainRoots(lSeeds, lTall);
  std::vector<const TKvOstraCandidate*> lGot;
  for (const auto& r : lRoots) lGot.push_back(r.get());
  EXPECT_EQ(lGot, lExpected);
  EXPECT_TRUE(lStack.empty());
  EXPECT_TRUE(lSeeds.empty());
  EXPECT_EQ(lTall, nullptr);
}

TEST_F(OstraSearchTest, ARunPlacesEveryPieceAndEndsOnce) {
  Configure();
  const std::int32_t lBudget = TKvThreadBudget::GetAvailableWorkers();
  theOptimizer.Run();
  ASSERT_FALSE(thePublished.empty());
  EXPECT_EQ(thePublished.back(), theOptimizer.GetMyPieces()->Count());
  EXPECT_EQ(theFinished, 1);
  EXPECT_EQ(theOptimizer.GetCurrentStep(), theOptimizer.GetSteps());
  EXPECT_TRUE(theOptimizer.Variants().empty());
  EXPECT_EQ(TKvThreadBudget::GetAvailableWorkers(), lBudget);
}

TEST_F(OstraSearchTest, APauseRequestedBeforeTheRunIsAnsweredByTheMainSearch) {
  Configure();
  int lAnswers = 0;
  theOptimizer.OnReadyForSuspend = [&] { ++lAnswers; };
  theOptimizer.RequestSuspend();
  theOptimizer.Run();
  EXPECT_EQ(lAnswers, 1);
  EXPECT_FALSE(theOptimizer.IsSuspendRequested());
}

TEST_F(OstraSearchTest, AFailingPublicationEndsTheRunWithItsText) {
  Configure();
  theOptimizer.OnFoundBetter = [](const TKvOstraCandidate&) { throw Exception("Unexpected cut direction!"); };
  try {
    theOptimizer.Run();
    FAIL() << "the run went on";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unexpected cut direction!");
  }
  EXPECT_EQ(theFinished, 0);
  EXPECT_TRUE(theOptimizer.Variants().empty());
}

TEST_F(OstraSearchTest, ACancelledRunStillEnds) {
  Configure();
  theOptimizer.Cancel();
  theOptimizer.Run();
  EXPECT_EQ(theFinished, 1);
  EXPECT_TRUE(theOptimizer.IsCancelled());
}

TEST_F(OstraSearchTest, AnUnknownTryDirectionIsRefusedBeforeAnyRoot) {
  theTry.FirstTryDirection = static_cast<TTryDirection>(7);
  Configure();
  try {
    theOptimizer.Run();
    FAIL() << "no refusal";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unknown first try direction!");
  }
  EXPECT_EQ(theFinished, 0);
}

// Waste above the best layout's prunable waste cost drops a variant only under the cost criterion, and only when
// neither its cost bound nor its money bound can reach the best score.
TEST_F(OstraSearchTest, TheWasteBoundDropsOnlyCostVariantsThatCannotReachTheBest) {
  struct TCase {
    const char* Name;
    TBestSolutionCriterion Criterion;
    double BestScore;
    bool Kept;
  };
  const TCase kCases[] = {
      {"cost, the credit left reaches the best", bscCost, -1e9, true},
      {"cost, nothing reaches the best", bscCost, 1e12, false},
      {"another criterion never drops", bscOptimal, 1e12, true},
  };
  Configure();
  for (const TCase& k : kCases) {
    SCOPED_TRACE(k.Name);
    theTry.BestSolutionCriterion = k.Criterion;
    theOptimizer.Reset();
    ConfigureOptimizer();
    theOptimizer.SetBestScore(k.BestScore);
    theOptimizer.SetBestPrunableCost(0.0);
    auto c = Root();
    ASSERT_TRUE(c->AddWaste(20000, 50000, cdVertical, false));
    const std::int64_t lCombinations = theOptimizer.GetCombinationCount();
    EXPECT_TRUE(theOptimizer.ContinueVariant(*c, 2, false, false, 0));
    EXPECT_EQ(!theOptimizer.Variants().empty(), k.Kept);
    EXPECT_EQ(theOptimizer.GetCombinationCount() - lCombinations, k.Kept ? 0 : 1);
    theOptimizer.Variants().clear();
  }
}

// A 450 x 300 mm waste with a cut across the sheet below it leaves a 546 x 300 mm segment beside it that the
// 600 x 300 mm piece does not fit: the step closes it and answers false, the candidate now open below.
TEST_F(OstraSearchTest, AStepThatPlacesNothingMovesTheVariantToItsNextSegment) {
  Configure(0);
  auto c = Root();
  ASSERT_TRUE(c->AddWaste(45000, 30000, cdHorizontal, false));
  ASSERT_EQ(c->GetSegment()->GetLength(), 54600);
  EXPECT_FALSE(theOptimizer.ContinueVariant(*c, 2, false, false, 0));
  ASSERT_NE(c->GetSegment(), nullptr);
  EXPECT_EQ(c->GetSegment()->GetPosY(), 30400);
  EXPECT_TRUE(theOptimizer.Variants().empty());
  EXPECT_EQ(theOptimizer.GetCombinationCount(), 0);
}
