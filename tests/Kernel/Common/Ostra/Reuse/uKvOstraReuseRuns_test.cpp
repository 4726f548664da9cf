// Reuse-template runs: the time plan of their phase, the first step of a run in each of its forms, a seed resumed
// where it stopped, a seed whose time is over handed back whole, and a slice from the main search that never
// lowers the best figures.
#include "Ostra/Reuse/uKvOstraReuseRuns.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <vector>

#include "Kernel/Common/Ostra/OstraSearchFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Model/uKvOstraCandidatePiece.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "uZrExceptions.h"

namespace {

using namespace ostra_test;

// The search groups of the first placed piece of every candidate in aVariants, with the turned flag.
std::set<std::pair<std::int32_t, bool>> FirstPieces(const TKvOstraVariants& aVariants) {
  std::set<std::pair<std::int32_t, bool>> lResult;
  for (const auto& v : aVariants)
    if (!v->GetPieces().empty())
      lResult.insert({v->GetPieces().front().GetPiece()->SearchGroupId, v->GetPieces().front().GetRotated()});
  return lResult;
}

std::set<std::int32_t> Groups(const std::set<std::pair<std::int32_t, bool>>& aPieces) {
  std::set<std::int32_t> lResult;
  for (const auto& p : aPieces) lResult.insert(p.first);
  return lResult;
}

// Template runs of aWorld stop after their first step: what they leave open is the first step's children.
void StopAfterFirstStep(TSearchWorld& aWorld) {
  aWorld.theConfig.Tuning.ReuseBootstrapMaxIterations = 0;
  aWorld.theTry.BestSolutionCriterion = bscOptimal;
  aWorld.theTry.BestSolutionCriteria = {0.8, 2.0};
}

TKvReuseTemplateResult RunSeed(TSearchWorld& aWorld, std::unique_ptr<TKvReuseSeedCandidate> aSeed,
                               std::int64_t aTimeMs = 60000, std::int64_t aDeadlineMs = 0) {
  TKvReuseTemplateResult r;
  aWorld.theOptimizer.RunCooperativeReuseWork(std::move(aSeed), true, r, aTimeMs, aDeadlineMs);
  return r;
}

// Three search groups of different sizes.
void AddThreeGroups(TSearchWorld& aWorld) {
  aWorld.Add(1, {30000, 20000});
  aWorld.Add(2, {25000, 15000});
  aWorld.Add(3, {20000, 10000});
}

}  // namespace

TEST(OstraReusePhasePlanTest, Table) {
  struct TCase {
    const char* Name;
    std::int64_t HardLimit, Offset, Start;
    double Fraction;
    std::int32_t Templates;
    bool Groups;
    ostra::TReusePhasePlan Plan;
  };
  const std::vector<TCase> lCases = {
      {"a share of the hard limit, warm-up 2 s", 10000, 0, 1000, 0.4, 3, false, {4000, 1000, 3000, 3}},
      {"the share after the schedule offset", 10000, 2000, 3000, 0.4, 3, false, {3200, 800, 5000, 3}},
      {"no more than the hard limit leaves", 10000, 0, 8000, 0.4, 3, false, {2000, 500, 10000, 3}},
      {"a short warm-up for a small budget", 1000, 0, 100, 0.4, 1, false, {400, 200, 500, 1}},
      {"groups: no warm-up", 10000, 0, 1000, 0.4, 3, true, {4000, 1000, 0, 3}},
      {"no time share: no template runs", 10000, 0, 1000, 0.0, 3, false, {0, 0, 1000, 0}},
      {"no hard limit: 2 s", 0, 0, 700, 0.4, 3, false, {2000, 500, 2700, 3}},
      {"no hard limit with groups: no time limit", 0, 0, 700, 0.4, 3, true, {0, 0, 0, 3}},
      {"less than 1 ms a template: none runs", 0, 0, 700, 0.4, 2000, false, {2000, 0, 2700, 0}},
  };
  for (const TCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    const ostra::TReusePhasePlan p =
        ostra::PlanReusePhase(t.HardLimit, t.Offset, t.Start, t.Fraction, t.Templates, t.Groups);
    EXPECT_EQ(p.BudgetMs, t.Plan.BudgetMs);
    EXPECT_EQ(p.TimePerTemplateMs, t.Plan.TimePerTemplateMs);
    EXPECT_EQ(p.WarmupDeadlineMs, t.Plan.WarmupDeadlineMs);
    EXPECT_EQ(p.TemplateLimit, t.Plan.TemplateLimit);
  }
  // Three helpers for three templates: the budget as if each thread had one template more.
  EXPECT_EQ(ostra::ParallelTimePerTemplateMs(4000, 3, 3), 4000 * 4 / 7);
}

TEST(OstraReuseRunsTest, ATemplateWithoutAnOpenSegmentIsRefused) {
  TSearchWorld w;
  w.Add(1, {});
  w.Configure();
  auto lTemplate = w.Root();
  ASSERT_TRUE(lTemplate->CloseSegment());
  ASSERT_EQ(lTemplate->GetSegment(), nullptr);
  TKvReuseTemplateResult r;
  try {
    w.theOptimizer.RunOneReuseTemplate(*lTemplate, r, 0);
    FAIL() << "run";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(std::string(e.Message()).find("caller must filter unassigned-segment templates"), std::string::npos);
  }
  EXPECT_THROW(RunSeed(w, std::make_unique<TKvReuseSeedCandidate>(*lTemplate)), EAssertionFailed);
}

// One piece left: each orientation that fits, none for a piece that fits neither way (which leaves the best
// figures started over); a complete seed is not handed back.
TEST(OstraReuseRunsTest, AOneGroupTemplateTriesEachOrientationThatFits) {
  struct TCase {
    const char* Name;
    TFormatSpec Piece;
    std::set<std::pair<std::int32_t, bool>> FirstPieces;
  };
  const std::vector<TCase> lCases = {
      {"fits both ways", {30000, 20000, true}, {{0, false}, {0, true}}},
      {"may not turn", {30000, 20000, false}, {{0, false}}},
      {"fits neither way", {120000, 60000, true}, {}},
  };
  for (const TCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    TSearchWorld w;
    StopAfterFirstStep(w);
    w.Add(1, t.Piece);
    w.Configure();
    const TKvReuseTemplateResult r = RunSeed(w, std::make_unique<TKvReuseSeedCandidate>(*w.Root()));
    EXPECT_EQ(FirstPieces(r.Pending), t.FirstPieces);
    for (const auto& v : r.Pending) EXPECT_EQ(dynamic_cast<const TKvReuseSeedCandidate*>(v.get()), nullptr);
    if (t.FirstPieces.empty()) {
      EXPECT_EQ(r.Best.Score, -std::numeric_limits<double>::infinity());
    }
    EXPECT_FALSE(w.theOptimizer.GetFastMethod());
    EXPECT_FALSE(w.theOptimizer.GetVeryFastMethod());
  }
}

// A seed goes on with the first pieces it has not tried: the groups it marked stay out, and the tries it counted
// count against the first step's tries.
TEST(OstraReuseRunsTest, AResumedSeedNeverRepeatsAFirstPiece) {
  TSearchWorld w;
  StopAfterFirstStep(w);
  w.theTry.FirstStepTries = 2;
  AddThreeGroups(w);
  w.Configure();
  const auto lFirst = Groups(FirstPieces(RunSeed(w, std::make_unique<TKvReuseSeedCandidate>(*w.Root())).Pending));
  ASSERT_EQ(lFirst.size(), 2u);
  struct TCase {
    const char* Name;
    std::int32_t Tries, Counted;
    std::size_t NewGroups;
  };
  const std::vector<TCase> lCases = {
      {"one try left", 2, 1, 1},
      {"tries left, but one group", 3, 0, 1},
      {"no try left", 2, 2, 0},
  };
  for (const TCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    w.theTry.FirstStepTries = t.Tries;
    w.Configure();
    auto lSeed = std::make_unique<TKvReuseSeedCandidate>(*w.Root());
    lSeed->SeedInitialized = true;
    lSeed->SeedPieceTries = t.Counted;
    lSeed->SeedSearchState.assign(3, 0);
    for (const std::int32_t g : lFirst) lSeed->SeedSearchState[static_cast<std::size_t>(g)] = sfOriginal | sfRotated;
    const TKvReuseTemplateResult r = RunSeed(w, std::move(lSeed));
    const auto lGroups = Groups(FirstPieces(r.Pending));
    EXPECT_EQ(lGroups.size(), t.NewGroups);
    for (const std::int32_t g : lGroups) EXPECT_EQ(lFirst.count(g), 0u) << g;
    for (const auto& v : r.Pending) EXPECT_EQ(dynamic_cast<const TKvReuseSeedCandidate*>(v.get()), nullptr);
  }
}

TEST(OstraReuseRunsTest, ASeedWhoseTimeIsOverIsHandedBackWhole) {
  TSearchWorld w;
  AddThreeGroups(w);
  w.Configure();
  w.theOptimizer.StartRunClock(TKvOstraOptimizer::TClock::now() - std::chrono::seconds(5));
  auto lSeed = std::make_unique<TKvReuseSeedCandidate>(*w.Root());
  const TKvReuseSeedCandidate* lRaw = lSeed.get();
  const TKvReuseTemplateResult r = RunSeed(w, std::move(lSeed), 0, 1000);
  ASSERT_EQ(r.Pending.size(), 1u);
  EXPECT_EQ(r.Pending.front().get(), lRaw);
  EXPECT_FALSE(lRaw->SeedInitialized);
  EXPECT_EQ(r.Pending.front()->GetConfiguration(), &w.theOptimizer.GetConfiguration());
  // Cooperative work without any time is handed back the same way.
  const TKvReuseTemplateResult lNoTime = RunSeed(w, std::make_unique<TKvReuseSeedCandidate>(*w.Root()), 0, 0);
  ASSERT_EQ(lNoTime.Pending.size(), 1u);
  EXPECT_NE(dynamic_cast<const TKvReuseSeedCandidate*>(lNoTime.Pending.front().get()), nullptr);
}

// From the main search: a better best before stays, nothing below it is published, and the slice's open work
// lands on the variant stack; a slice that finds a first best keeps it.
TEST(OstraReuseRunsTest, ASliceFromTheMainSearchNeverLowersTheBest) {
  for (const bool lBestBefore : {true, false}) {
    SCOPED_TRACE(lBestBefore ? "a best before" : "no best before");
    TSearchWorld w;
    w.theTry.BestSolutionCriterion = bscOptimal;
    w.theTry.BestSolutionCriteria = {0.8, 2.0};
    AddThreeGroups(w);
    w.Configure();
    int lPublished = 0;
    w.theOptimizer.OnFoundBetter = [&](const TKvOstraCandidate&) { ++lPublished; };
    TKvOstraBestFigures lBest{1e9, 1.0, 2.0, 3.0, 4.0, 5.0, 6};
    if (lBestBefore) w.theOptimizer.SetBestFigures(lBest);
    w.theOptimizer.StartRunClock();
    w.theOptimizer.ContinueReuseSeed(std::make_unique<TKvReuseSeedCandidate>(*w.Root()), 10000);
    EXPECT_FALSE(w.theOptimizer.GetTryConfig().OptimizationLevels.Contains(olOnlyFastMethod));
    if (lBestBefore) {
      EXPECT_EQ(w.theOptimizer.GetBestScore(), 1e9);
      EXPECT_EQ(w.theOptimizer.GetBestWaste(), 6);
      EXPECT_EQ(w.theOptimizer.GetOnFoundBetterGate(), 1e9);
      EXPECT_EQ(lPublished, 0);
    } else {
      EXPECT_TRUE(w.theOptimizer.HasBestScore());
      EXPECT_GT(lPublished, 0);
    }
  }
}

// The main search hands a popped seed to its own first step: with one first-step try only one group starts the
// variants left, where a plain step would try several.
TEST(OstraReuseRunsTest, TheMainSearchContinuesASeedAsASeed) {
  TSearchWorld w;
  StopAfterFirstStep(w);
  w.theTry.FirstStepTries = 1;
  w.theTry.NextStepTries = 5;
  AddThreeGroups(w);
  w.Configure();
  w.theOptimizer.StartRunClock();
  w.theOptimizer.Variants().push_back(std::make_unique<TKvReuseSeedCandidate>(*w.Root()));
  EXPECT_FALSE(w.theOptimizer.IsDeferrableFinancialWork(w.theOptimizer.Variants().back().get()));
  w.theOptimizer.DrainVariants(1);
  EXPECT_EQ(Groups(FirstPieces(w.theOptimizer.Variants())).size(), 1u);
  w.theOptimizer.Variants().clear();
  w.theOptimizer.Variants().push_back(w.Root());
  w.theOptimizer.DrainVariants(1);
  EXPECT_GT(Groups(FirstPieces(w.theOptimizer.Variants())).size(), 1u) << "a plain step";
}
