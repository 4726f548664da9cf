// The reuse-template phase of a run: the best template result is kept whatever the order of the templates, a
// better best from before stays, the templates not run and the work left open become reuse seeds; on several
// threads every budget slot comes back, a fault on one thread fails the phase with nothing merged once all ended,
// and a pause is answered. The end of a main search without a hard limit: each unit of the search (a root, or a variant
// that lay beneath the unit in progress) is given up after its expansions or its expansions without a better layout are
// used up; a better layout starts that count again; a hard limit, or a bound below 1, does not bound it so. The
// descent over the first-piece roots above the remnant-strip roots: which roots, how long, and only under a hard
// limit with strip roots.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "Base/uKvThreadBudget.h"
#include "Kernel/Common/Ostra/OstraSearchFixture.h"
#include "Kernel/Common/Ostra/OstraTestFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Reuse/uKvOstraReuseRuns.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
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

// The descent after the bootstrap phases covers the roots above the remnant-strip roots, for half the first
// phase's share of the hard limit.
TEST(OstraFirstPieceDescent, CoversTheRootsAboveTheStripRootsForHalfTheFirstPhasesShare) {
  struct TCase {
    const char* Name;
    std::int64_t HardLimitMs, OffsetMs;
    std::size_t Roots, StripBegin, StripEnd;
    std::size_t Descended;
    std::int64_t BudgetMs;
  };
  const std::vector<TCase> lCases = {
      {"strip roots at the bottom", 5000, 0, 114, 0, 18, 96, 500},
      {"the first phase's share capped", 30000, 0, 114, 0, 18, 96, 1000},
      {"one second", 1000, 0, 114, 0, 18, 96, 100},
      {"after the schedule offset", 6000, 1000, 114, 0, 18, 96, 500},
      {"roots beneath the strip roots stay out", 5000, 0, 20, 3, 10, 10, 500},
      {"no hard limit", 0, 0, 114, 0, 18, 0, 0},
      {"no strip roots", 5000, 0, 96, 0, 0, 0, 0},
      {"nothing above the strip roots", 5000, 0, 18, 0, 18, 0, 0},
      {"no time left to halve", 3, 0, 114, 0, 18, 0, 0},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.Name);
    const auto p = TKvOstraOptimizer::PlanFirstPieceDescent(DefaultTuning(), c.HardLimitMs, c.OffsetMs, c.Roots,
                                                            c.StripBegin, c.StripEnd);
    EXPECT_EQ(p.Roots, c.Descended);
    EXPECT_EQ(p.BudgetMs, c.BudgetMs);
  }
}

// A whole run: with a largest remnant width the width ladder's roots lie beneath the first-piece roots, and under a
// hard limit those get their descent; without the hard limit, or without a largest width (no ladder), none.
TEST_F(OstraReusePhaseTest, TheFirstPieceRootsDescendOnlyAboveStripRootsUnderAHardLimit) {
  struct TCase {
    std::int32_t MaxShorter;
    double HardLimitS;
    bool Descends;
  };
  for (const TCase& c : {TCase{30000, 2, true}, TCase{30000, 0, false}, TCase{0, 2, false}}) {
    SCOPED_TRACE(testing::Message() << "largest width " << c.MaxShorter << ", hard limit " << c.HardLimitS);
    w.theConfig.MaxRecycleShorterDim = c.MaxShorter;
    w.theConfig.HardTimeLimitSeconds = c.HardLimitS;
    Configure(1);
    w.theOptimizer.theCallingThreadBudgeted = true;
    w.theOptimizer.Run();
    EXPECT_TRUE(w.theOptimizer.HasBestScore());
    EXPECT_EQ(w.theOptimizer.GetFirstPieceDescentIterations() > 0, c.Descends);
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

// A whole run with remnants: the root preparation's templates go through the phase on four threads, and every
// budget slot comes back.
TEST_F(OstraReusePhaseThreadTest, ARunWithRemnantsSearchesItsTemplatesOnFourThreads) {
  w.theConfig.HardTimeLimitSeconds = 2;
  Configure(4);
  w.theOptimizer.theCallingThreadBudgeted = true;
  const std::int32_t lAvailable = TKvThreadBudget::GetAvailableWorkers();
  w.theOptimizer.Run();
  EXPECT_EQ(theSlots, (std::set<std::int32_t>{0, 1, 2, 3}));
  EXPECT_GT(w.theOptimizer.GetReuseTemplatesRun(), 1);
  EXPECT_TRUE(w.theOptimizer.HasBestScore());
  EXPECT_EQ(TKvThreadBudget::GetAvailableWorkers(), lAvailable);
}

namespace {

using namespace ostra_test;

// An optimiser over twelve small pieces (with aMixed also two larger ones, so that a better layout comes some 90
// expansions after the first), a tree far larger than any bound below, on one thread.
struct TBudgetRun {
  using TBounds = TKvOstraOptimizer::TUnitBounds;
  // aBounds: the two bounds of a unit (the defaults are the ones every run gets).
  explicit TBudgetRun(TBounds aBounds = {}, bool aMixed = false) {
    if (aMixed) {
      theWorld.Add(1);
      theWorld.Add(3);
    }
    for (int i = 0; i < 12; ++i) theWorld.Add(2);
    TOptimizerConfig lTry;
    lTry.FirstStepTries = DefaultTuning().DefaultFirstStepTries;
    lTry.NextStepTries = DefaultTuning().DefaultNextStepTries;
    lTry.BestSolutionCriteria = {0.8, 2.0};
    theOptimizer.Configure(lTry, theConfig, std::make_unique<TKvOstraPieces>(theWorld.thePieces), 1, 0);
    theOptimizer.theMaxThreads = 1;
    theOptimizer.theUnitBounds = aBounds;
    theOptimizer.OnFoundBetter = [this](const TKvOstraCandidate&) {
      thePublishedAt.push_back(theOptimizer.GetVariantsExpanded());
    };
  }
  // aCount fresh roots on the variant stack, the first of them on top.
  void PushRoots(int aCount) {
    for (int i = 0; i < aCount; ++i)
      theOptimizer.Variants().push_back(
          std::make_unique<TKvOstraCandidate>(*theOptimizer.GetMyPieces(), &theOptimizer.GetConfiguration()));
  }

  TOstraWorld theWorld;
  TKvConfiguration theConfig = PlainConfiguration();
  TKvOstraOptimizer theOptimizer;
  // The expansions made when each better layout was published.
  std::vector<std::int64_t> thePublishedAt;
};

}  // namespace

// A best that no layout beats: every expansion counts against both bounds from the start of its unit. The last row
// is the bounds every run gets.
TEST(OstraUnitBudget, EachUnitEndsWhenOneOfItsBoundsIsUsedUp) {
  struct TCase {
    std::optional<TBudgetRun::TBounds> Bounds;
    std::int64_t PerUnit;
  };
  const TCase lCases[] = {{TBudgetRun::TBounds{0, 5}, 5},
                          {TBudgetRun::TBounds{7, 0}, 7},
                          {TBudgetRun::TBounds{3, 5}, 3},
                          {TBudgetRun::TBounds{9, 4}, 4},
                          {std::nullopt, 100}};
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.Bounds ? testing::Message() << c.Bounds->Expansions << " / " << c.Bounds->SinceBetter
                          : testing::Message() << "defaults");
    TBudgetRun r(c.Bounds.value_or(TBudgetRun::TBounds{}));
    r.theOptimizer.SetBestScore(1e300);
    r.PushRoots(2);
    r.theOptimizer.DrainVariants(1000000);
    EXPECT_TRUE(r.theOptimizer.Variants().empty());
    EXPECT_EQ(r.theOptimizer.GetVariantsExpanded(), 2 * c.PerUnit);
    EXPECT_EQ(r.theOptimizer.GetBestScore(), 1e300);
  }
}

// A variant beneath the roots that is no root itself (a seed left by an earlier phase) is a unit of its own.
TEST(OstraUnitBudget, AVariantBeneathTheUnitInProgressStartsAUnitOfItsOwn) {
  TBudgetRun r({0, 5});
  r.theOptimizer.SetBestScore(1e300);
  r.PushRoots(2);
  r.theOptimizer.Variants().front()->SetFirstLevel(false);
  r.theOptimizer.DrainVariants(1000000);
  EXPECT_TRUE(r.theOptimizer.Variants().empty());
  EXPECT_EQ(r.theOptimizer.GetVariantsExpanded(), 10);
}

// Without a best the count waits for the first layout; every better layout starts it again, so under the bounds
// every run gets the unit ends exactly 100 expansions after the last one (and not 100 after the first).
TEST(OstraUnitBudget, ABetterLayoutStartsTheCountAgain) {
  TBudgetRun r({}, true);
  r.PushRoots(1);
  r.theOptimizer.DrainVariants(1000000);
  ASSERT_GE(r.thePublishedAt.size(), 2u);
  EXPECT_EQ(r.theOptimizer.GetVariantsExpanded(), r.thePublishedAt.back() + 100);
  EXPECT_TRUE(r.theOptimizer.Variants().empty());
}

// With a hard limit the search is bounded by time alone: the step quantum ends the drain, the unit goes on.
TEST(OstraUnitBudget, AHardLimitLeavesTheUnitsUnbounded) {
  TBudgetRun r({3, 3});
  r.theOptimizer.SetHardLimitMs(3600 * 1000);
  r.theOptimizer.SetBestScore(1e300);
  r.PushRoots(2);
  r.theOptimizer.DrainVariants(40);
  EXPECT_EQ(r.theOptimizer.GetVariantsExpanded(), 40);
  EXPECT_GT(r.theOptimizer.Variants().size(), 1u);
}

// The phase-2 tuning keys set the second bootstrap phase only: the main search keeps its own bounds.
TEST(OstraUnitBudget, ThePhaseTwoTuningLeavesTheMainSearchBoundsAlone) {
  TBudgetRun r;
  TKvConfiguration lConfig = PlainConfiguration();
  lConfig.Tuning.BootstrapPhase2MaxRootIterations = 3;
  lConfig.Tuning.BootstrapPhase2MaxRootPostBootIterations = 3;
  r.theOptimizer.Configure(r.theOptimizer.GetTryConfig(), lConfig,
                           std::make_unique<TKvOstraPieces>(r.theWorld.thePieces), 1, 0);
  r.theOptimizer.theMaxThreads = 1;
  r.theOptimizer.SetBestScore(1e300);
  r.PushRoots(1);
  r.theOptimizer.DrainVariants(1000000);
  EXPECT_EQ(r.theOptimizer.GetVariantsExpanded(), 100);
}

// A reuse seed's step searches its template with a best of its own: each expansion of that search counts against
// the unit, the search stops where the unit is used up, and the seed's own layouts (none beats the run's best) do
// not start the count again. The seed and what its step opened are given up with the unit. Unbounded, the step and
// its children make some 400 expansions here.
TEST(OstraUnitBudget, AReuseSeedsTemplateSearchCountsAgainstItsUnit) {
  struct TCase {
    TBudgetRun::TBounds Bounds;
    std::int64_t Expanded;
  };
  for (const TCase& c : {TCase{{0, 1}, 1}, TCase{{0, 10}, 10}, TCase{{0, 100}, 100}, TCase{{60, 0}, 60}}) {
    SCOPED_TRACE(testing::Message() << c.Bounds.Expansions << " / " << c.Bounds.SinceBetter);
    TBudgetRun r(c.Bounds, true);
    r.theOptimizer.StartRunClock();
    r.theOptimizer.SetBestScore(1e300);
    r.theOptimizer.Variants().push_back(std::make_unique<TKvReuseSeedCandidate>(
        TKvOstraCandidate(*r.theOptimizer.GetMyPieces(), &r.theOptimizer.GetConfiguration())));
    r.theOptimizer.DrainVariants(1000000);
    EXPECT_TRUE(r.theOptimizer.Variants().empty());
    EXPECT_EQ(r.theOptimizer.GetVariantsExpanded(), c.Expanded);
    EXPECT_EQ(r.theOptimizer.GetBestScore(), 1e300);
    EXPECT_TRUE(r.thePublishedAt.empty());
  }
}
