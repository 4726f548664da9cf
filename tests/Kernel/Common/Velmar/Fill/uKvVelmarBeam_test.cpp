/*
 * Checks the beam fill at three levels: the helpers that compute cut-offs and order a level, the
 * search on one small roll, and whole harness jobs run with and without the beam. In the search
 * tests a TBeamRun owns the belts, judge, finisher and steps that the search setup points at.
 * Begin therefore comes before Layout and before the search is built, and the run must outlive the
 * layouts made from it. Layouts the beam produces go through VelmarCandidateFaults, and quality
 * comparisons only ask that the other layout is not better, so a tie passes.
 */
#include "Velmar/Fill/uKvVelmarBeam.h"

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "Kernel/Common/Velmar/VelmarTestFillSteps.h"
#include "Velmar/Finish/uKvVelmarJudge.h"
#include "Velmar/Search/uKvVelmarStripCommit.h"
#include "support/VelmarCandidateChecker.h"
#include "support/VelmarHarness.h"

namespace {

// A pair's flag is true for a cut-off in Y and false for one in X. With both directions the pairs
// are grouped by fraction, X before Y, not by direction. The odd length pins the rounding: 0.5 of
// 10001 is 5000.5 and gives 5001.
TEST(VelmarLnsCutoffs, EachFractionCutsAlongTheRollAcrossItOrBoth) {
  TVelmarRollConfig lRoll;
  lRoll.RollLength = 10001;
  lRoll.RollWidth = 2000;
  const std::vector<double> lFracs{0.5, 0.0};
  EXPECT_EQ(VelmarLnsCutoffs(lFracs, 0, lRoll), (std::vector<TVelmarLnsCutoff>{{false, 5001}, {false, 0}}));
  EXPECT_EQ(VelmarLnsCutoffs(lFracs, 1, lRoll), (std::vector<TVelmarLnsCutoff>{{true, 1000}, {true, 0}}));
  EXPECT_EQ(VelmarLnsCutoffs(lFracs, 2, lRoll),
            (std::vector<TVelmarLnsCutoff>{{false, 5001}, {true, 1000}, {false, 0}, {true, 0}}));
  // 0.34 of 10001 is 3400.34 and gives 3400, so the value is rounded to the nearest unit and not
  // always up. The mode 7 acts here like mode 0.
  EXPECT_EQ(VelmarLnsCutoffs({0.34}, 7, lRoll), (std::vector<TVelmarLnsCutoff>{{false, 3400}}));
}

TEST(VelmarBeamLevel, TheHigherProjectionGoesFirstAndEqualStatesKeepTheirOrder) {
  std::vector<TBeamState> lLevel;
  for (const double lProj : {1.0, 3.0, 2.0, 3.0}) {
    TBeamState lState;
    lState.Cand = std::make_unique<TKvVelmarCandidate>(TVelmarSwitches{});
    // The piece count serves as a tag for the original position, 0 to 3, because the states
    // themselves are moved by the sort.
    lState.Cand->SetPieceCount(static_cast<int>(lLevel.size()));
    lState.Proj = lProj;
    lLevel.push_back(std::move(lState));
  }
  SortBeamLevel(lLevel, 0);
  std::vector<int> lOrder;
  for (const TBeamState& lState : lLevel) lOrder.push_back(lState.Cand->PieceCount());
  // States 1 and 3 tie at projection 3.0 and stay in that order; an unstable sort could swap them.
  EXPECT_EQ(lOrder, (std::vector<int>{1, 3, 2, 0}));
}

// A roll 10000 x 2000 without a threshold: belts A (3000 x 1000, two of them) and B (2000 x 500, three); the base
// layout holds one A in a strip at the top.
struct TBeamRun : TVelmarStripSearchFixture {
  TBeamRun() {
    Config.RecursiveFillMaxDepth = 4;
    // The pointer to A is kept while B is added, so Belt must return references that stay valid
    // when another belt follows.
    A = &Belt(3000, 1000, 2);
    B = &Belt(2000, 500, 3);
  }

  // Fill receives raw pointers to members of this object, so a run must not be copied or moved
  // after this call. Changes to Config and the belts belong before it, because the steps are built
  // from Pieces here.
  TKvVelmarOptimizer& Begin(int aWidth = 8) {
    TKvVelmarOptimizer& lOpt = Start();
    Steps = TestFillSteps(Pieces);
    Finisher = std::make_unique<TVelmarCandidateFinisher>(Judge);
    Fill.Judge = &Judge;
    Fill.Finisher = Finisher.get();
    Fill.Steps = &Steps;
    Fill.PlanningUnitTotal = Pieces.TotalQuantity();
    Fill.BeamWidth = aWidth;
    return lOpt;
  }

  std::unique_ptr<TVelmarOptimizerCandidate> Layout(const std::vector<TVelmarStrip>& aStrips) {
    TVelmarStripSearchResult lResult;
    const TVelmarStripSearchSetup lSetup = Setup();
    {
      // The stack lives in its own block, so whatever its destructor does is over before the
      // incumbent is cloned. The clone is what survives, as lResult is local.
      TVelmarStripStack lStack(*Optimizer, lSetup, lResult);
      for (const TVelmarStrip& lStrip : aStrips) lStack.Push(lStrip);
      lStack.Commit(true, true);
    }
    return CloneCandidate(*lResult.Incumbent, Judge);
  }

  TKvVelmarPiece* A = nullptr;
  TKvVelmarPiece* B = nullptr;
  TVelmarFillSteps Steps;
  std::unique_ptr<TVelmarCandidateFinisher> Finisher;
  TVelmarFillSearchSetup Fill;
};

TEST(VelmarBeamSearch, FillsTheFreeAreaAndAWiderBeamIsNoWorse) {
  // The runs outlive the loop: their layouts point at their belts.
  std::unique_ptr<TBeamRun> lRuns[2];
  // Declared after lRuns and so destroyed before it, which keeps the belts alive as long as the
  // layouts pointing at them.
  std::unique_ptr<TVelmarOptimizerCandidate> lResults[2];
  std::size_t lPeak = 0;
  for (const int lWidth : {1, 8}) {
    // The comparison serves as the index: width 1 uses slot 0 and width 8 slot 1.
    lRuns[lWidth == 8] = std::make_unique<TBeamRun>();
    TBeamRun& lRun = *lRuns[lWidth == 8];
    lRun.Begin(lWidth);
    const std::unique_ptr<TVelmarOptimizerCandidate> lBase = lRun.Layout({BeltStrip(*lRun.A, 1, 0)});
    TVelmarBeamSearch lBeam(*lRun.Optimizer, lRun.Fill);
    std::unique_ptr<TVelmarOptimizerCandidate> lResult = lBeam.RunReuseAwareBeam(lBase.get());
    ASSERT_NE(lResult, nullptr);
    EXPECT_GT(lResult->PlacedCount(), lBase->PlacedCount());
    EXPECT_EQ(VelmarCandidateFaults(*lResult), "");
    EXPECT_GT(lRun.Optimizer->WorkCloneCost(), 0) << "every copy is charged";
    if (lWidth == 8) lPeak = lBeam.PeakLevelStates();
    lResults[lWidth == 8] = std::move(lResult);
  }
  // Width 1 must not beat width 8; equal layouts pass.
  EXPECT_FALSE(IsBetterCandidate(lResults[0].get(), lResults[1].get(), lRuns[1]->Judge));
  EXPECT_GT(lPeak, 8u) << "a level grows past the beam width before it is cut";
}

TEST(VelmarBeamSearch, DoesNothingWithAThreshold) {
  TBeamRun lRun;
  lRun.Config.OptionalPriorityBelow = 5;
  lRun.Begin();
  const std::unique_ptr<TVelmarOptimizerCandidate> lBase = lRun.Layout({BeltStrip(*lRun.A, 1, 0)});
  TVelmarBeamSearch lBeam(*lRun.Optimizer, lRun.Fill);
  std::unique_ptr<TVelmarOptimizerCandidate> lBest;
  // The base places one of the five units, leaving one A and three B, so the null result does not
  // come from a lack of belts.
  lBeam.SearchReuseAwareBeam(*lBase, lRun.Steps.RemainingPending(*lBase), lBest, false);
  EXPECT_EQ(lBest, nullptr);
  EXPECT_EQ(lBeam.RunReuseAwareBeam(lBase.get()), nullptr);
  // Zero states shows that both entry points stop before searching, rather than searching and
  // dropping the result.
  EXPECT_EQ(lBeam.StatesMade(), 0);
}

// A strip goes when its start is at or past the cut-off: the strip of B at Y 1000 goes at 1000 and
// stays at 1001.
TEST(VelmarStripRemovalRepair, RemovesTheStripsFromTheCutoffAndRefillsTheirArea) {
  TBeamRun lRun;
  lRun.Begin();
  const std::unique_ptr<TVelmarOptimizerCandidate> lBase =
      lRun.Layout({BeltStrip(*lRun.A, 1, 0), BeltStrip(*lRun.B, 1, 1000)});
  TVelmarBeamSearch lBeam(*lRun.Optimizer, lRun.Fill);
  // Beyond every strip nothing is removed and nothing searched.
  EXPECT_EQ(lBeam.RunStripRemovalRepair(lBase.get(), false, 1), nullptr);
  // Both strips start at X 0 and reach well past X 1, yet a cut-off at X 1 keeps them, so the
  // start counts and not the end.
  EXPECT_EQ(lBeam.RunStripRemovalRepair(lBase.get(), true, 1001), nullptr);
  EXPECT_EQ(lBeam.StatesMade(), 0);
  // From Y 1000 the strip of B goes; the strip of A stays and the freed band is filled again.
  const std::unique_ptr<TVelmarOptimizerCandidate> lByY = lBeam.RunStripRemovalRepair(lBase.get(), true, 1000);
  ASSERT_NE(lByY, nullptr);
  EXPECT_EQ(VelmarCandidateFaults(*lByY), "");
  // Putting back a single belt would only equal the base's two, so the refill has to place at
  // least two.
  EXPECT_GT(lByY->PlacedCount(), lBase->PlacedCount());
  EXPECT_NE(std::find_if(lByY->Strips.begin(), lByY->Strips.end(),
                         [](const TVelmarStrip& aS) { return aS.X == 0 && aS.Y == 0 && aS.StripLength == 3000; }),
            lByY->Strips.end());
  // A cut-off at 0 removes everything: the roll is filled from scratch.
  const std::unique_ptr<TVelmarOptimizerCandidate> lAll = lBeam.RunStripRemovalRepair(lBase.get(), false, 0);
  ASSERT_NE(lAll, nullptr);
  EXPECT_EQ(VelmarCandidateFaults(*lAll), "");
  EXPECT_GT(lAll->PlacedCount(), 0);
}

// With the same budget the run with the beam fill hands over a layout no worse than the run without it, on jobs
// without a threshold, where the beam runs; each layout passes the checker.
TEST(VelmarBeamRun, TheBeamFillNeverMakesTheRunWorse) {
  TVelmarJudgeSettings lJudge;
  for (const char* lName : {"belts-10m.json", "wide-belts.json", "perfect-fit.json", "edged-roll.json",
                            "holed-roll.json", "narrow-blanks.json"}) {
    SCOPED_TRACE(lName);
    std::ifstream lIn(std::string(ORLENT_TEST_DATA_DIR) + "/velmar/" + lName);
    nlohmann::json lJob = nlohmann::json::parse(lIn);
    // These limits replace the job file's own, and both runs share them.
    lJob["optimizer"]["recursiveFillMaxDepth"] = 5;
    lJob["optimizer"]["recursiveFillMaxRects"] = 6;
    lJob["optimizer"]["recursiveFillMaxAnchors"] = 10;
    lJob["optimizer"]["recursiveFillMaxOptions"] = 14;
    const TVelmarHarnessResult lPlain = RunVelmarHarnessJob(ReadVelmarHarnessJob(lJob));
    // Set only after the plain run, since both runs use the same lJob. Other env entries of the
    // job are kept.
    lJob["env"]["KV_VELMAR_BEAM"] = "1";
    const TVelmarHarnessResult lBeam = RunVelmarHarnessJob(ReadVelmarHarnessJob(lJob));
    ASSERT_NE(lPlain.Candidate, nullptr);
    ASSERT_NE(lBeam.Candidate, nullptr);
    EXPECT_EQ(VelmarCandidateFaults(*lBeam.Candidate), "");
    EXPECT_FALSE(IsBetterCandidate(lPlain.Candidate.get(), lBeam.Candidate.get(), lJudge)) << lPlain.Dump << "\n"
                                                                                           << lBeam.Dump;
  }
}

// Seeded jobs without a threshold, the fill phases at their usual limits: with the beam fill every layout handed
// over passes the checker and is no worse than the one without it.
TEST(VelmarBeamRun, SeededJobsWithTheBeamFillPassTheChecker) {
  TVelmarJudgeSettings lJudge;
  for (unsigned lSeed = 1; lSeed <= 30; ++lSeed) {
    SCOPED_TRACE(testing::Message() << "seed " << lSeed);
    // Each seed starts its own generator, so a failing seed can be repeated alone. The standard
    // does not fix how the distribution maps the numbers, so another standard library may produce
    // other jobs.
    std::mt19937 lRng(lSeed);
    const auto lPick = [&lRng](std::int64_t aLow, std::int64_t aHigh) {
      return std::uniform_int_distribution<std::int64_t>(aLow, aHigh)(lRng);
    };
    // Braced lists are evaluated left to right, so the draws have a fixed order; an added draw
    // changes everything drawn after it. Every third seed sets fromEmpty.
    nlohmann::json lJob = {
        {"roll", {{"id", 1}, {"length", lPick(3, 12) * 100000}, {"width", lPick(10, 25) * 10000}}},
        {"material",
         {{"pricePerSqM", 10.0},
          {"cutCostPerMeter", 0.1},
          {"reusable",
           {{"enabled", true}, {"minLongerLength", 50000}, {"minShorterLength", 20000}, {"valueFactor", 0.5}}}}},
        {"optimizer",
         {{"workBudget", 3000000},
          {"recursiveFillMaxDepth", 5},
          {"recursiveFillMaxRects", 6},
          {"recursiveFillMaxAnchors", 10},
          {"recursiveFillMaxOptions", 14},
          {"fromEmpty", lSeed % 3 == 0}}},
        {"pieces", nlohmann::json::array()}};
    // About one job in three gets a hole at the roll's origin. The outer braces make an array with
    // one object.
    if (lPick(0, 2) == 0) lJob["roll"]["holes"] = {{{"x", 0}, {"y", 0}, {"length", 40000}, {"width", 30000}}};
    const std::int64_t lTypes = lPick(2, 5);
    for (std::int64_t lI = 0; lI < lTypes; ++lI) {
      // A belt can be up to 400000 long while a roll may be only 300000, so some belts may not fit
      // at all.
      lJob["pieces"].push_back({{"id", lI + 1},
                                {"length", lPick(5, 40) * 10000},
                                {"width", lPick(2, 9) * 10000},
                                {"quantity", lPick(1, 6)},
                                {"price", static_cast<double>(lPick(5, 90))},
                                {"canRotate", lPick(0, 1) == 1}});
    }
    const TVelmarHarnessResult lPlain = RunVelmarHarnessJob(ReadVelmarHarnessJob(lJob));
    // Assigned after the plain run, which has neither key; the second run differs from it by both.
    lJob["env"] = {{"KV_VELMAR_BEAM", "1"}, {"KV_VELMAR_FE_HOLES", "1"}};
    const TVelmarHarnessResult lBeam = RunVelmarHarnessJob(ReadVelmarHarnessJob(lJob));
    ASSERT_NE(lBeam.Candidate, nullptr) << lJob.dump();
    EXPECT_EQ(VelmarCandidateFaults(*lBeam.Candidate), "") << lJob.dump();
    // The plain run may end without a layout, and then there is nothing to compare; the beam run
    // must always deliver one.
    if (lPlain.Candidate) {
      EXPECT_FALSE(IsBetterCandidate(lPlain.Candidate.get(), lBeam.Candidate.get(), lJudge)) << lJob.dump();
    }
  }
}

}  // namespace
