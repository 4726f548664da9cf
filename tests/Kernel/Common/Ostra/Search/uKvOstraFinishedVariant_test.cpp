// The end of a branch: a layout without an open segment is counted, booked against the best figures and published
// when it beats the last published score; the last machine check stops a layout the machine cannot cut.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/Common/Ostra/OstraTestFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "uZrExceptions.h"

namespace {

using namespace ostra_test;

// Feeds hand-built finished layouts straight to FinishedVariant, without running a search. The
// callbacks record what is published. The layouts use theLayoutConfig and the optimiser theConfig,
// two separate objects with equal settings, so that a test can tell by address which one a
// candidate points to.
class OstraFinishedVariantTest : public testing::Test {
 public:
  void SetUp() override {
    // Tests refer to these pieces by index 0, 1 and 2, so changing the order of the calls changes
    // their layouts.
    theWorld.Add(1);
    theWorld.Add(3);
    theWorld.Add(2);
    theTry.BestSolutionCriteria = {0.8, 2.0};
  }
  // Kept out of SetUp so that a test can change the configurations first, as the remnant test
  // does.
  void Configure() {
    theOptimizer.Configure(theTry, theConfig, std::make_unique<TKvOstraPieces>(theWorld.thePieces), 1, 0);
    theOptimizer.OnProgress = [this] { ++theProgress; };
    // Keeps only the used field and the configuration pointer, so nothing here depends on how long
    // the published candidate lives.
    theOptimizer.OnFoundBetter = [this](const TKvOstraCandidate& c) {
      thePublished.push_back(c.GetUsedField());
      thePublishedConfiguration = c.GetConfiguration();
    };
  }
  // A finished layout of the given pieces (indexes into the world's pieces), each placed at the open corner.
  std::unique_ptr<TKvOstraCandidate> Finished(const std::vector<std::int32_t>& aPieces) {
    // The candidate holds a pointer to theLayoutConfig, so later changes to that object also reach
    // layouts that are already finished.
    auto c = std::make_unique<TKvOstraCandidate>(theWorld.thePieces, &theLayoutConfig);
    for (std::int32_t i : aPieces) EXPECT_TRUE(c->AddPiece(theWorld.thePieces[i], 0, 0, false, cdVertical, false, 0));
    // The cap of 20 keeps a segment that never closes from looping forever; the check after the
    // loop reports one left open.
    for (int i = 0; c->GetSegment() && i < 20; ++i) EXPECT_TRUE(c->CloseSegment());
    EXPECT_EQ(c->GetSegment(), nullptr);
    return c;
  }

  // Members are destroyed in reverse order, so the world and both configurations outlive the
  // optimiser declared after them.
  TOstraWorld theWorld;
  TKvConfiguration theConfig = PlainConfiguration();
  TKvConfiguration theLayoutConfig = PlainConfiguration();
  TOptimizerConfig theTry;
  TKvOstraOptimizer theOptimizer;
  int theProgress = 0;
  std::vector<std::int64_t> thePublished;
  const TKvConfiguration* thePublishedConfiguration = nullptr;
};

}  // namespace

TEST_F(OstraFinishedVariantTest, ABetterLayoutIsBookedAndPublishedAndAWorseOneOnlyCounted) {
  Configure();
  auto lSmall = Finished({1});
  auto lLarge = Finished({1, 2});
  auto lEmpty = Finished({});

  theOptimizer.FinishedVariant(*lSmall);
  ASSERT_EQ(thePublished.size(), 1u);
  EXPECT_EQ(thePublished[0], lSmall->GetUsedField());
  // The published layout is a polished copy that points to the optimiser's own configuration.
  EXPECT_EQ(thePublishedConfiguration, theOptimizer.RootConfigurationPointer());
  EXPECT_EQ(lSmall->GetConfiguration(), &theLayoutConfig);
  const double lSmallScore = theOptimizer.GetBestScore();
  EXPECT_EQ(lSmallScore, theOptimizer.GetCandidateScore(*lSmall));
  // Publishing moves the gate to the published score; the next layout has to beat it.
  EXPECT_EQ(theOptimizer.GetOnFoundBetterGate(), lSmallScore);
  EXPECT_EQ(theOptimizer.GetBestUsedField(), static_cast<double>(lSmall->GetUsedField()));
  EXPECT_EQ(theOptimizer.GetBestWaste(), lSmall->GetWasteField() + lSmall->GetRecyclableWasteField());
  // Lengths are in hundredths of a millimetre, so a square metre is 100000 x 100000 = 1e10 units.
  // The prunable cost prices the plain waste only, whereas the best waste above includes the
  // recyclable part.
  const double w = static_cast<double>(lSmall->GetWasteField()) / 1e10;
  EXPECT_DOUBLE_EQ(theOptimizer.GetBestPrunableCost(), theConfig.PricePerSqM * w);
  EXPECT_EQ(theOptimizer.GetBestCost(), lSmall->GetCost());

  theOptimizer.FinishedVariant(*lLarge);
  ASSERT_EQ(thePublished.size(), 2u);
  EXPECT_GT(theOptimizer.GetBestScore(), lSmallScore);

  // The same layout again and an empty one: counted, nothing booked or published.
  const double lBest = theOptimizer.GetBestScore();
  // Its score is now below the gate set by the larger layout, so it only raises the counters.
  theOptimizer.FinishedVariant(*lSmall);
  theOptimizer.FinishedVariant(*lEmpty);
  EXPECT_EQ(thePublished.size(), 2u);
  EXPECT_EQ(theOptimizer.GetBestScore(), lBest);
  EXPECT_EQ(theOptimizer.GetCombinationCount(), 4);
  EXPECT_EQ(theProgress, 4);
}

TEST_F(OstraFinishedVariantTest, ALayoutAboveTheGateButBelowTheBestIsPublishedWithoutTouchingTheBest) {
  Configure();
  // Raises the best score alone and leaves the gate where it was, which separates the two
  // comparisons: the layout passes the gate but cannot become the best.
  theOptimizer.SetBestScore(1e12);
  auto c = Finished({0});
  theOptimizer.FinishedVariant(*c);
  EXPECT_EQ(thePublished.size(), 1u);
  EXPECT_EQ(theOptimizer.GetBestScore(), 1e12);
  EXPECT_EQ(theOptimizer.GetBestUsedField(), 0.0);
  EXPECT_EQ(theOptimizer.GetOnFoundBetterGate(), theOptimizer.GetCandidateScore(*c));
}

TEST_F(OstraFinishedVariantTest, ANewBestWithARemnantKeepsTheCostBounds) {
  // Both configurations get the same remnant settings, so the layout and the optimiser judge
  // leftovers alike.
  for (TKvConfiguration* c : {&theConfig, &theLayoutConfig}) {
    c->ReuseWaste = true;
    c->MinRecycleLongerDim = c->MinRecycleShorterDim = 10000;
    c->MaxRecycleLongerDim = c->MaxRecycleShorterDim = 2147483647;
    c->PrefRecycleLongerDim = c->PrefRecycleShorterDim = 2147483647;
  }
  Configure();
  auto c = Finished({1});
  // Without a remnant the layout would take the ordinary path, where the best cost becomes the
  // layout's own, and the test would prove nothing.
  ASSERT_FALSE(c->GetRecyclableWaste().empty());
  // Read before the call; all three bounds are compared with this one value, so they also have to
  // start out equal.
  const double lCostBound = theOptimizer.GetBestCost();
  theOptimizer.FinishedVariant(*c);
  EXPECT_TRUE(theOptimizer.HasBestScore());
  EXPECT_EQ(thePublished.size(), 1u);
  EXPECT_EQ(theOptimizer.GetBestCost(), lCostBound);
  EXPECT_EQ(theOptimizer.GetBestLayoutCost(), lCostBound);
  EXPECT_EQ(theOptimizer.GetBestPrunableCost(), lCostBound);
}

TEST_F(OstraFinishedVariantTest, AStoppedSearchCountsTheLayoutOnlyOnceSomethingWasPublished) {
  Configure();
  theOptimizer.Cancel();
  auto c = Finished({0});
  // Before the first publication a reached layout is always finished, even when the search is cancelled.
  theOptimizer.FinishedVariant(*c);
  EXPECT_EQ(thePublished.size(), 1u);
  // One piece more than the published layout, so that the stop request and not a poor score is
  // what holds it back.
  auto lBetter = Finished({0, 2});
  theOptimizer.FinishedVariant(*lBetter);
  EXPECT_EQ(thePublished.size(), 1u);
  EXPECT_EQ(theOptimizer.GetCombinationCount(), 2);
}

TEST_F(OstraFinishedVariantTest, ALayoutOutsideTheMachineEnvelopeStopsTheSearch) {
  Configure();
  auto c = Finished({0});
  // Set only after the layout is finished, so its piece is placed under the plain settings and the
  // last check is the first to meet the 10 mm envelope.
  theLayoutConfig.BladeReachEnabled = true;
  theLayoutConfig.WorkspaceMaxX = theLayoutConfig.WorkspaceMaxY = 1000;
  theLayoutConfig.BladeReachMaxX = theLayoutConfig.BladeReachMaxY = 1000;
  try {
    theOptimizer.FinishedVariant(*c);
    FAIL() << "no backstop";
  } catch (const Exception& e) {
    // Only the fixed start of the message is compared; the detail after it may vary.
    EXPECT_EQ(
        e.Message().rfind("Rule 0 machine-envelope backstop [pre-fv]: candidate reached final handoff invalid: ", 0),
        0u)
        << e.Message();
  }
  // The check comes before any bookkeeping: the rejected layout is neither published nor counted.
  EXPECT_TRUE(thePublished.empty());
  EXPECT_EQ(theOptimizer.GetCombinationCount(), 0);
}
