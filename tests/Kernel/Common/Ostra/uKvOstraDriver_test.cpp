// The reuse-template phase of a run: the best template result is kept whatever the order of the templates, a
// better best from before stays, the templates not run and the work left open become reuse seeds; on several
// threads every budget slot comes back, a fault on one thread fails the phase with nothing merged once all ended,
// and a pause is answered.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <set>
#include <vector>

#include "OstraSearchFixture.h"
#include "uKvOstraCandidate.h"
#include "uKvOstraOptimizer.h"
#include "uKvOstraReuseRuns.h"
#include "uKvThreadBudget.h"
#include "uZrExceptions.h"

namespace {

using namespace ostra_test;

const TKvOstraBestFigures cNoBest{
    -std::numeric_limits<double>::infinity(), 2147483647.0, 2147483647.0, 2147483647.0, 0.0, 0.0, 2147483647};

// Six pieces of 300 x 200 mm; a template is the empty sheet or the sheet with a 600 mm remnant strip cut off, where
// only two pieces fit.
class OstraReusePhaseTest : public testing::Test {
 public:
  void SetUp() override {
    w.theTry.BestSolutionCriterion = bscOptimal;
    w.theTry.BestSolutionCriteria = {0.8, 2.0};
    w.theConfig.Tuning.ReuseBootstrapMaxIterations = 3000;
    w.theConfig.ReuseWaste = true;
    w.theConfig.MinRecycleShorterDim = w.theConfig.MinRecycleLongerDim = 10000;
    for (int i = 0; i < 6; ++i) w.Add(1, {30000, 20000});
  }
  void Configure(std::int32_t aMaxThreads) {
    w.Configure();
    w.theOptimizer.theMaxThreads = aMaxThreads;
    w.theOptimizer.StartRunClock();
  }
  TKvOstraVariants Templates(const std::vector<bool>& aStrips) const {
    TKvOstraVariants lResult;
    for (const bool lStrip : aStrips) {
      auto t = w.Root();
      if (lStrip) {
        EXPECT_TRUE(t->AllocateReuseStrip(cdVertical, 60000));
      }
      EXPECT_NE(t->GetSegment(), nullptr);
      lResult.push_back(std::move(t));
    }
    return lResult;
  }
  // The best score after a phase over aStrips from aBefore.
  double PhaseBest(const std::vector<bool>& aStrips, const TKvOstraBestFigures& aBefore = cNoBest) {
    w.theOptimizer.SetBestFigures(aBefore);
    TKvOstraVariants lTemplates = Templates(aStrips), lSeeds;
    w.theOptimizer.RunReuseTemplatePhase(lTemplates, lSeeds);
    EXPECT_TRUE(lTemplates.empty());
    return w.theOptimizer.GetBestScore();
  }

  TSearchWorld w;
};

class OstraReusePhaseThreadTest : public OstraReusePhaseTest {
 public:
  void SetUp() override {
    OstraReusePhaseTest::SetUp();
    theSavedBudget = TKvThreadBudget::GetBudget();
    TKvThreadBudget::SetBudget(4);
    Configure(4);
    w.theOptimizer.OnReuseTemplateThreadStart = [this](std::int32_t aSlot) {
      {
        std::lock_guard lLock(theSlotsLock);
        theSlots.insert(aSlot);
      }
      if (aSlot == theFailingSlot) throw Exception("worker fault");
    };
    w.theOptimizer.OnFoundBetter = [this](const TKvOstraCandidate& c) {
      const double s = w.theOptimizer.GetCandidateScore(c);
      EXPECT_GT(s, theLastPublished.load());
      theLastPublished = s;
    };
  }
  void TearDown() override { TKvThreadBudget::SetBudget(theSavedBudget); }

  std::int32_t theSavedBudget = 0;
  std::int32_t theFailingSlot = -1;
  std::mutex theSlotsLock;
  std::set<std::int32_t> theSlots;
  std::atomic<double> theLastPublished{-std::numeric_limits<double>::infinity()};
};

}  // namespace

TEST_F(OstraReusePhaseTest, TheBestTemplateResultIsKeptInAnyOrder) {
  Configure(1);
  const double lFull = PhaseBest({false});
  const double lStrip = PhaseBest({true});
  ASSERT_GT(lFull, lStrip);
  EXPECT_EQ(PhaseBest({false, true}), lFull) << "the better result first";
  EXPECT_EQ(PhaseBest({true, false}), lFull);
  // A better best from before the phase stays, with all its figures.
  const TKvOstraBestFigures lBefore{lFull + 1.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6};
  EXPECT_EQ(PhaseBest({false, true}, lBefore), lFull + 1.0);
  EXPECT_EQ(w.theOptimizer.GetBestWaste(), 6);
  EXPECT_FALSE(w.theOptimizer.GetTryConfig().OptimizationLevels.Contains(olOnlyFastMethod));
}

// Templates not run become seeds of their own; the work the runs left open joins them as plain variants.
TEST_F(OstraReusePhaseTest, WhatIsLeftBecomesReuseSeeds) {
  struct TCase {
    const char* Name;
    double TimeFraction;
    std::int32_t Iterations;
    bool Seeds;
  };
  const std::vector<TCase> lCases = {
      {"no time for templates", 0.0, 3000, true},
      {"runs that stop after their first step", 0.4, 0, false},
  };
  for (const TCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    w.theConfig.HardTimeLimitSeconds = 100;
    w.theConfig.Tuning.ReuseBootstrapTimeFraction = t.TimeFraction;
    w.theConfig.Tuning.ReuseBootstrapMaxIterations = t.Iterations;
    Configure(1);
    TKvOstraVariants lTemplates = Templates({false, true}), lSeeds;
    w.theOptimizer.RunReuseTemplatePhase(lTemplates, lSeeds);
    if (t.Seeds) {
      ASSERT_EQ(lSeeds.size(), 2u);
    } else {
      EXPECT_GT(lSeeds.size(), 2u);
    }
    for (const auto& s : lSeeds) {
      const bool lSeed = dynamic_cast<const TKvReuseSeedCandidate*>(s.get()) != nullptr;
      EXPECT_EQ(lSeed, t.Seeds);
      EXPECT_EQ(s->Count(), t.Seeds ? 0 : 1);
      EXPECT_EQ(s->GetConfiguration(), &w.theOptimizer.GetConfiguration());
      if (!lSeed) {
        EXPECT_FALSE(s->GetFirstLevel());
      }
    }
  }
}

TEST_F(OstraReusePhaseThreadTest, TemplatesOnFourThreadsGiveEveryBudgetSlotBack) {
  const std::int32_t lAvailable = TKvThreadBudget::GetAvailableWorkers();
  w.theOptimizer.Variants().push_back(w.Root());
  const TKvOstraCandidate* lMarker = w.theOptimizer.Variants().back().get();
  EXPECT_GT(PhaseBest({false, true, true, false, true}), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(theSlots, (std::set<std::int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(TKvThreadBudget::GetAvailableWorkers(), lAvailable);
  ASSERT_EQ(w.theOptimizer.Variants().size(), 1u);
  EXPECT_EQ(w.theOptimizer.Variants().back().get(), lMarker);
  EXPECT_GT(w.theOptimizer.GetVariantsExpanded(), 0);
}

TEST_F(OstraReusePhaseThreadTest, AFaultOnOneThreadFailsThePhaseWithNothingMerged) {
  theFailingSlot = 2;
  const std::int32_t lAvailable = TKvThreadBudget::GetAvailableWorkers();
  const TKvOstraBestFigures lBefore{-5.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6};
  w.theOptimizer.SetBestFigures(lBefore);
  TKvOstraVariants lTemplates = Templates({false, true, false, true}), lSeeds;
  try {
    w.theOptimizer.RunReuseTemplatePhase(lTemplates, lSeeds);
    FAIL() << "the phase went on";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Reuse-template worker: Exception: worker fault");
  }
  EXPECT_EQ(theSlots.size(), 4u);
  EXPECT_EQ(TKvThreadBudget::GetAvailableWorkers(), lAvailable);
  EXPECT_EQ(w.theOptimizer.GetBestScore(), -5.0);
  EXPECT_EQ(w.theOptimizer.GetBestWaste(), 6);
  EXPECT_TRUE(lSeeds.empty());
  EXPECT_TRUE(lTemplates.empty());
}

TEST_F(OstraReusePhaseThreadTest, APauseDuringThePhaseIsAnswered) {
  std::atomic<int> lAnswers{0};
  w.theOptimizer.OnReadyForSuspend = [&] { ++lAnswers; };
  w.theOptimizer.RequestSuspend();
  PhaseBest({false, true, true, false});
  EXPECT_EQ(lAnswers, 1);
  EXPECT_FALSE(w.theOptimizer.IsSuspendRequested());
}
