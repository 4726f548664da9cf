#include "Velmar/Run/uKvVelmarResidual.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <ostream>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "Velmar/Finish/uKvVelmarFinalizeCopy.h"
#include "Velmar/Finish/uKvVelmarJudge.h"
#include "Velmar/Finish/uKvVelmarLayoutGates.h"
#include "Velmar/Run/uKvVelmarFinalists.h"
#include "Velmar/Search/uKvVelmarBaseTrace.h"
#include "Velmar/Search/uKvVelmarRequired.h"
#include "Velmar/Search/uKvVelmarStripCommit.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "Velmar/Stairs/uKvVelmarGuillotine.h"
#include "support/VelmarCandidateChecker.h"
#include "support/VelmarHarness.h"

namespace {

// The placement of the fill layer in its plainest form, for these tests: the strip must lie inside the leaf, which
// must still be the same waste rectangle or one-step remnant; the copy gets the strip and its cuts and waste anew.
TVelmarLeafRoutines PlainLeafRoutines() {
  TVelmarLeafRoutines lLeaf;
  lLeaf.Admissible = [](const TKvVelmarCandidate& aC, const TFreeRectRef& aRef, const TStripOption& aOption) {
    const TVelmarRect lR = aOption.Strip.Rect();
    const TVelmarRect& lF = aRef.Rect;
    const bool lPresent = aRef.Kind == frWaste ? aRef.Index < static_cast<int>(aC.Waste.size()) &&
                                                     aC.Waste[static_cast<std::size_t>(aRef.Index)] == lF
                                               : aRef.Index < static_cast<int>(aC.ReusableWaste.size());
    return lPresent && lR.X == lF.X && lR.Y == lF.Y && lR.RectLength <= lF.RectLength && lR.RectWidth <= lF.RectWidth &&
           CanAddGuillotineStrip(aC, &aOption.Strip);
  };
  lLeaf.Apply = [](TKvVelmarCandidate& aC, const TFreeRectRef&, const TStripOption& aOption) {
    TVelmarStrip lStrip = aOption.Strip;
    lStrip.GroupId = MaxStripGroupId(aC) + 1;
    aC.Strips.push_back(lStrip);
    return RebuildRecursiveCutsAndWaste(aC, false);
  };
  return lLeaf;
}

// A 10 m x 2 m roll under the threshold 5: a long mandatory belt A (priority 7) is the base's one strip; the
// mandatory belt B (priority 6) and the optional belt C (priority 3) are left, and both fit the free leaves.
struct VelmarResidual : ::testing::Test {
  VelmarResidual() {
    F.Config.OptionalPriorityBelow = 5;
    F.Config.RecursiveFillMaxDepth = 3;
    F.Config.RecursiveFillMaxRects = 6;
    A = &F.Belt(7000, 1200, 1, false, 40.0, 7);
    B = &F.Belt(2500, 600, 2, false, 20.0, 6);
    C = &F.Belt(2500, 500, 1, false, 90.0, 3);
  }

  void SetUp() override {
    F.Start();
    Pending = F.Pending();
    Base = F.Optimizer->NewCandidate();
    InitCandidateConfig(*Base, F.Roll, F.Material, F.Device, F.Config.Value, 0);
    Base->SetPieceCount(F.Pieces.TotalQuantity());
    Base->Strips.push_back(BeltStrip(*A, 1, 0));
    Base->Strips.back().GroupId = 1;
    ComputeCutsAndWaste(*Base);
    RescoreCandidate(*Base, F.Judge);
    Setup.Rules = &F.Rules;
    Setup.Judge = &F.Judge;
    Setup.Switches = &F.Switches;
    Setup.PlanningUnitTotal = F.Pieces.TotalQuantity();
    Setup.Leaf = PlainLeafRoutines();
  }

  TVelmarStripSearchFixture F;
  const TKvVelmarPiece* A = nullptr;
  const TKvVelmarPiece* B = nullptr;
  const TKvVelmarPiece* C = nullptr;
  std::vector<TPendingPiece> Pending;
  std::unique_ptr<TVelmarOptimizerCandidate> Base;
  TVelmarResidualSetup Setup;
};

int Placed(const TKvVelmarCandidate& aCandidate, const TKvVelmarPiece* aPiece) {
  int lCount = 0;
  for (const TVelmarStrip& lS : aCandidate.Strips)
    for (const TVelmarBlock& lB : lS.Blocks)
      for (const TVelmarStripMember& lM : lB.Members) lCount += lM.SourcePiece == aPiece ? 1 : 0;
  return lCount;
}

TEST_F(VelmarResidual, TheMandatoryBeltsTheBaseLeftGoIntoItsFreeLeavesAndItsStripStays) {
  TVelmarResidualSearch lSearch(*F.Optimizer, Setup);
  const std::unique_ptr<TVelmarOptimizerCandidate> lResult = lSearch.Search(Base.get(), &Pending);
  ASSERT_NE(lResult, nullptr);
  EXPECT_EQ(Placed(*lResult, A), 1);
  EXPECT_EQ(Placed(*lResult, B), 2);
  EXPECT_EQ(lResult->Strips.at(0).Rect(), Base->Strips.at(0).Rect());
  EXPECT_EQ(VelmarCandidateFaults(*lResult), "");
  EXPECT_TRUE(IsBetterCandidate(lResult.get(), Base.get(), F.Judge));
  // The run's residual flags are back as they were.
  const TVelmarRunState& lRun = F.Optimizer->RunState();
  EXPECT_FALSE(lRun.ResidualMode);
  EXPECT_FALSE(lRun.ResidualPhase);
  EXPECT_EQ(lRun.ResidualPending, nullptr);
}

// With a required preservation every layout carries its verdict, and the copies of the residual search keep it.
TEST_F(VelmarResidual, UnderARequiredPreservationTheCopiesKeepTheBasesVerdict) {
  TKvVelmarOptimizer& lOpt = *F.Optimizer;
  // B is the anchor the base misses; A, which the base places, must stay.
  lOpt.SetRequiredAnchor(B, 1, false);
  lOpt.AddRequiredPreservation(A, 1);
  lOpt.RunState().PreservationSwitch = true;
  ASSERT_TRUE(lOpt.RequiredPreservationActive());
  F.Judge.RequiredPreservationActive = true;
  F.Judge.RequiredTest = [&lOpt](const TKvVelmarCandidate& aC) { return RequiredConditionsMet(lOpt, &aC); };
  Base->RequiredPreservationKnown = true;
  Base->RequiredPreservationMet = true;
  std::unique_ptr<TVelmarOptimizerCandidate> lResult;
  ASSERT_NO_THROW(lResult = TVelmarResidualSearch(lOpt, Setup).Search(Base.get(), &Pending));
  ASSERT_NE(lResult, nullptr);
  EXPECT_EQ(Placed(*lResult, B), 2);
  EXPECT_TRUE(lResult->RequiredPreservationKnown);
  EXPECT_TRUE(lResult->RequiredPreservationMet);
}

// The mandatory safety over a base that leaves the two mandatory B out: the base goes to OnMandatoryBase as it is, and
// OnFoundBetter hears the safety's own layout, which places both B beside A's strip and no optional belt. When the
// late-fill verdict refuses that layout, or the roll has holes (no search), OnFoundBetter hears the finished base.
TEST_F(VelmarResidual, TheMandatorySafetyHandsOverItsLayoutWhenTheVerdictTakesIt) {
  struct TCase {
    const char* Name;
    bool RealVerdict;
    bool Holes;
    int WantB;
  };
  for (const TCase& lCase : {TCase{"the verdict takes it", true, false, 2}, TCase{"refused", false, false, 0},
                             TCase{"a holed roll", true, true, 0}}) {
    SCOPED_TRACE(lCase.Name);
    if (lCase.Holes) {
      F.Roll.Holes = {{9900, 1900, 100, 100}};
      SetUp();
    }
    TVelmarCandidateFinisher lFinisher(F.Judge);
    TVelmarFinalistSetup lFinalSetup;
    lFinalSetup.Judge = &F.Judge;
    lFinalSetup.Finisher = &lFinisher;
    TVelmarFinalists lFinalists(*F.Optimizer, lFinalSetup);
    std::vector<int> lBasePlaced;
    std::unique_ptr<TKvVelmarCandidate> lHeard;
    F.Optimizer->SetOnMandatoryBase([&](const TKvVelmarCandidate& aC) { lBasePlaced.push_back(aC.PlacedCount()); });
    F.Optimizer->SetOnFoundBetter(
        [&](const TKvVelmarCandidate& aC) { lHeard = std::make_unique<TKvVelmarCandidate>(aC); });
    RunMandatorySafety(*F.Optimizer, Setup, lFinisher, Base.get(), Pending,
                       [&](std::unique_ptr<TVelmarOptimizerCandidate>& aFill, const TVelmarOptimizerCandidate* aBase) {
                         return lCase.RealVerdict && lFinalists.LateFillVerdict(aFill, aBase);
                       });
    EXPECT_EQ(lBasePlaced, std::vector<int>{1});
    ASSERT_NE(lHeard, nullptr);
    EXPECT_EQ(Placed(*lHeard, A), 1);
    EXPECT_EQ(Placed(*lHeard, B), lCase.WantB);
    EXPECT_EQ(Placed(*lHeard, C), 0);
    EXPECT_EQ(VelmarCandidateFaults(*lHeard), "");
  }
}

// The same run with remnants kept (a free part at least 1000 across is one) and the base trace switch on.
struct VelmarResidualTrace : VelmarResidual {
  VelmarResidualTrace() {
    F.Material.Reusable.Enabled = true;
    F.Material.Reusable.MinShorterLength = 1000;
    F.OptimizerSwitches.BaseTrace = true;
  }
};

// The required trace lists every free leaf of the seed (with the base trace on) and sums up every round; the lines
// are written only while the required trace is on, the seed's leaves only while the base trace is on too.
TEST_F(VelmarResidualTrace, TheSeedsLeavesAndEveryRoundAreTracedOnlyWithTheirSwitches) {
  const TVelmarBaseTrace lBaseTrace(*F.Optimizer, 0);
  const std::regex lWaste("^KV_VELMAR_REQUIRED_TRACE   seed_waste x=\\d+ y=\\d+ length=\\d+ width=\\d+$");
  const std::regex lStep(
      "^KV_VELMAR_REQUIRED_TRACE   seed_reusable\\[(\\d+)\\] step x=\\d+ y=\\d+ length=\\d+ width=\\d+$");
  const std::regex lRound(
      "^KV_VELMAR_REQUIRED_TRACE residual_round depth=(\\d+) placed=(\\d+) pending=(\\d+) leaves=(\\d+) stopped=0$");
  const std::regex lSeed("^KV_VELMAR_REQUIRED_TRACE residual_seed leaves waste=(\\d+) reusable=(\\d+)$");
  struct TCase {
    const char* Name;
    bool RequiredTrace;
    bool BaseTrace;
  };
  for (const TCase& lCase : {TCase{"both switches", true, true}, TCase{"the required trace alone", true, false},
                             TCase{"the base trace alone", false, true}}) {
    SCOPED_TRACE(lCase.Name);
    std::vector<std::string> lLines;
    F.Optimizer->SetTraceSink([&lLines](const std::string& aLine) { lLines.push_back(aLine); });
    Setup.RequiredTrace = lCase.RequiredTrace;
    Setup.BaseTrace = lCase.BaseTrace ? &lBaseTrace : nullptr;
    const std::unique_ptr<TVelmarOptimizerCandidate> lResult =
        TVelmarResidualSearch(*F.Optimizer, Setup).Search(Base.get(), &Pending);
    ASSERT_NE(lResult, nullptr);
    int lWastes = 0;
    int lSteps = 0;
    std::size_t lSeedWaste = 0;
    std::size_t lSeedReusable = 0;
    // depth, placed, pending and leaves of every round summed up
    std::vector<std::vector<unsigned long>> lRounds;
    for (const std::string& lLine : lLines) {
      std::smatch lMatch;
      lWastes += std::regex_match(lLine, lWaste) ? 1 : 0;
      if (std::regex_match(lLine, lMatch, lStep)) {
        ++lSteps;
        EXPECT_LT(std::stoul(lMatch[1]), lSeedReusable) << lLine;
      }
      if (std::regex_match(lLine, lMatch, lSeed)) {
        lSeedWaste = std::stoul(lMatch[1]);
        lSeedReusable = std::stoul(lMatch[2]);
      }
      if (std::regex_match(lLine, lMatch, lRound))
        lRounds.push_back({std::stoul(lMatch[1]), std::stoul(lMatch[2]), std::stoul(lMatch[3]), std::stoul(lMatch[4])});
    }
    if (!lCase.RequiredTrace) {
      EXPECT_TRUE(lLines.empty()) << ::testing::PrintToString(lLines);
      continue;
    }
    ASSERT_GT(lSeedWaste + lSeedReusable, 0u) << ::testing::PrintToString(lLines);
    EXPECT_EQ(lWastes, lCase.BaseTrace ? static_cast<int>(lSeedWaste) : 0) << ::testing::PrintToString(lLines);
    EXPECT_EQ(lSteps > 0, lCase.BaseTrace && lSeedReusable > 0) << ::testing::PrintToString(lLines);
    // The first round starts from the base's one belt with B, B and C pending; a round is summed up after its
    // leaves were searched, before its best is judged.
    ASSERT_FALSE(lRounds.empty()) << ::testing::PrintToString(lLines);
    EXPECT_EQ(lRounds.front()[0], 0u);
    EXPECT_EQ(lRounds.front()[1], 1u);
    EXPECT_EQ(lRounds.front()[2], 3u);
    EXPECT_GT(lRounds.front()[3], 0u);
    for (std::size_t i = 1; i < lRounds.size(); ++i) EXPECT_EQ(lRounds[i][0], i);
  }
}

TEST_F(VelmarResidual, NothingIsSearchedWithoutRoundsALeafRoutineOrAMandatoryBeltLeft) {
  TVelmarResidualSearch lSearch(*F.Optimizer, Setup);
  F.Optimizer->MutableConfig().RecursiveFillMaxDepth = 0;
  EXPECT_EQ(lSearch.Search(Base.get(), &Pending), nullptr);
  F.Optimizer->MutableConfig().RecursiveFillMaxDepth = 3;
  const std::vector<TPendingPiece> lOnlyOptional{Pending.front(), Pending.back()};  // A (placed) and C
  EXPECT_EQ(lSearch.Search(Base.get(), &lOnlyOptional), nullptr);
  EXPECT_EQ(lSearch.Search(nullptr, &Pending), nullptr);
  Setup.Leaf.Apply = nullptr;
  EXPECT_EQ(TVelmarResidualSearch(*F.Optimizer, Setup).Search(Base.get(), &Pending), nullptr);
}

TEST(VelmarResidualCommit, TheRoundsBestIsCommittedOnlyWithProgressAndNeverWithFewerRequiredAnchors) {
  struct TCase {
    bool PendingKnown;
    int OldMandatory, NewMandatory, OldRequired, NewRequired;
    bool Short;
    const char* Reason;  // null: committed
  };
  const TCase lCases[] = {
      {true, 3, 2, 0, 0, false, nullptr},
      {false, 3, 2, 0, 0, false, "nil-pending"},
      {true, 3, -1, 0, 0, false, "negative-mandatory"},
      {true, 3, 3, 0, 0, false, "mandatory-no-progress"},
      {true, 3, 4, 0, 0, false, "mandatory-no-progress"},
      {true, 3, 2, 2, 1, false, "required-regression"},
      {true, 3, 2, 1, 1, true, "required-no-progress"},
      {true, 3, 2, 1, 2, true, nullptr},
      {true, 3, 0, 1, 1, false, nullptr},
  };
  for (const TCase& lC : lCases) {
    const char* lReason = ResidualRoundRejectReason(lC.PendingKnown, lC.OldMandatory, lC.NewMandatory, lC.OldRequired,
                                                    lC.NewRequired, lC.Short);
    EXPECT_EQ(std::string(lReason != nullptr ? lReason : "commit"), std::string(lC.Reason ? lC.Reason : "commit"))
        << lC.OldMandatory << "->" << lC.NewMandatory << " required " << lC.OldRequired << "->" << lC.NewRequired;
  }
}

// One option evaluated at the leaf below A's strip, in the residual mode, after another option may have become the
// round's best.
struct TLeafCase {
  const char* Name;
  std::vector<int> Remove;  // indexes of the pending list A1 B1 B2 C1
  bool OptionalOnly;
  std::function<void(TVelmarLeafRoutines&)> Routines;
  std::vector<int> FirstRemove;  // evaluated before, when not empty
  int Result;
  const char* Checkpoint;
  // A required anchor (index of its belt, -1: none), its minimum, and the anchors the base places.
  int Anchor = -1;
  int AnchorMin = 0;
  int BaseRequired = 0;
};

// Test names show the case.
void PrintTo(const TLeafCase& aCase, std::ostream* aOut) { *aOut << aCase.Name; }

class VelmarResidualLeaf : public VelmarResidual, public ::testing::WithParamInterface<TLeafCase> {};

TEST_P(VelmarResidualLeaf, EachVerdictHasItsCheckpointAndTheStripComesBackAsItWas) {
  const TLeafCase& lCase = GetParam();
  if (lCase.Routines) lCase.Routines(Setup.Leaf);
  if (lCase.Anchor >= 0) {
    TKvVelmarOptimizer& lOpt = *F.Optimizer;
    lOpt.SetRequiredAnchor(&F.Pieces[lCase.Anchor], lCase.AnchorMin, false);
    F.Judge.RequiredTest = [&lOpt](const TKvVelmarCandidate& aC) { return RequiredConditionsMet(lOpt, &aC); };
  }
  TVelmarRunState& lRun = F.Optimizer->RunState();
  lRun.ResidualMode = true;
  lRun.ResidualPhase = true;
  lRun.ResidualPending = &Pending;
  lRun.ResidualBaseUnits = 3;
  // The waste below the strip.
  const auto lBelow = std::find_if(Base->Waste.begin(), Base->Waste.end(),
                                   [](const TVelmarRect& aR) { return aR.X == 0 && aR.Y == 1200; });
  ASSERT_NE(lBelow, Base->Waste.end()) << VelmarCandidateFaults(*Base);
  const TVelmarRect lLeaf = *lBelow;
  const auto lIndex = static_cast<int>(lBelow - Base->Waste.begin());
  TVelmarResidualSearch lSearch(*F.Optimizer, Setup);
  lSearch.SetLeaf(Base.get(), &Pending, {frWaste, lIndex, lLeaf, false}, 3, lCase.BaseRequired, 3, lCase.OptionalOnly);
  TVelmarStrip lStrip = BeltStrip(*B, 1, 0);
  lStrip.GroupId = 42;
  lStrip.X = 5;
  if (!lCase.FirstRemove.empty()) {
    TVelmarStrip lFirst = BeltStrip(*B, 1, 0);
    ASSERT_EQ(lSearch.EvaluateOptionAtLeaf(lFirst, &lCase.FirstRemove, false), vloCommitted)
        << lSearch.LastCheckpoint();
  }
  EXPECT_EQ(lSearch.EvaluateOptionAtLeaf(lStrip, &lCase.Remove, false), lCase.Result) << lCase.Name;
  EXPECT_EQ(lSearch.LastCheckpoint(), lCase.Checkpoint) << lCase.Name;
  EXPECT_EQ(lStrip.GroupId, 42) << lCase.Name;
  EXPECT_EQ(lStrip.X, 5) << lCase.Name;
  EXPECT_EQ(lStrip.Y, 0) << lCase.Name;
  if (lCase.Result == vloCommitted) {
    ASSERT_NE(lSearch.RoundBest(), nullptr);
    EXPECT_EQ(lSearch.RoundBestRemaining(), 2);
    EXPECT_EQ(lSearch.RoundBestPending()->size(), Pending.size() - lCase.Remove.size());
    EXPECT_EQ(VelmarCandidateFaults(*lSearch.RoundBest()), "");
  }
}

// The regret of the n-th option evaluated: aFirst for the first, aLater for every later one.
std::function<void(TVelmarLeafRoutines&)> RegretInTurn(std::int64_t aFirst, std::int64_t aLater) {
  return [aFirst, aLater](TVelmarLeafRoutines& aL) {
    auto lCalls = std::make_shared<int>(0);
    aL.Regret.Option = [lCalls, aFirst, aLater](const TVelmarRect&, TStripOption& aOption) {
      const std::int64_t lRegret = (*lCalls)++ == 0 ? aFirst : aLater;
      aOption.RegretTiers = TVelmarPlanningTiers{{6, lRegret}};
      aOption.RegretTotal = lRegret;
    };
  };
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, VelmarResidualLeaf,
    ::testing::Values(
        TLeafCase{"no removal", {}, false, nullptr, {}, vloRejected, "rejected invalid-input"},
        TLeafCase{"an index named twice", {1, 1}, false, nullptr, {}, vloRejected, "rejected invalid-remove-index"},
        TLeafCase{"an index past the end", {4}, false, nullptr, {}, vloRejected, "rejected invalid-remove-index"},
        TLeafCase{"only an optional belt", {3}, false, nullptr, {}, vloRejected, "rejected no-mandatory-removal"},
        TLeafCase{"a mandatory belt at an optional leaf",
                  {1},
                  true,
                  nullptr,
                  {},
                  vloRejected,
                  "rejected invalid-optional-progress"},
        TLeafCase{"the fill layer refuses the place",
                  {1},
                  false,
                  [](TVelmarLeafRoutines& aL) { aL.Admissible = [](auto&, auto&, auto&) { return false; }; },
                  {},
                  vloRejected,
                  "rejected option-inadmissible"},
        TLeafCase{"the series join has a gap",
                  {1},
                  false,
                  [](TVelmarLeafRoutines& aL) { aL.SeriesExtension = [](auto&, auto&, auto&) { return false; }; },
                  {},
                  vloRejected,
                  "rejected series-extension-gap"},
        TLeafCase{"the placement fails",
                  {1},
                  false,
                  [](TVelmarLeafRoutines& aL) { aL.Apply = [](auto&, auto&, auto&) { return false; }; },
                  {},
                  vloRejected,
                  "rejected apply"},
        TLeafCase{"the first branch", {1}, false, nullptr, {}, vloCommitted, "committed round-best-installed"},
        TLeafCase{"the same branch again", {1}, false, nullptr, {1}, vloRejected, "rejected not-better-round-best"},
        TLeafCase{"more regret than the best",
                  {1},
                  false,
                  RegretInTurn(0, 1),
                  {1},
                  vloRejected,
                  "rejected more-regret-than-round-best"},
        TLeafCase{"less regret than the best, the score equal",
                  {1},
                  false,
                  RegretInTurn(1, 0),
                  {1},
                  vloCommitted,
                  "committed round-best-installed"},
        TLeafCase{"the anchor is another belt",
                  {1},
                  false,
                  nullptr,
                  {},
                  vloRejected,
                  "rejected no-required-progress",
                  0,
                  1,
                  1},
        TLeafCase{"one more anchor, still short",
                  {1},
                  false,
                  nullptr,
                  {},
                  vloCommitted,
                  "committed round-best-installed",
                  1,
                  2,
                  0},
        TLeafCase{"the anchor met by count but not in the layout",
                  {1},
                  false,
                  nullptr,
                  {},
                  vloRejected,
                  "rejected required-full-not-better-base",
                  1,
                  2,
                  1}));

}  // namespace

namespace {

// With mandatory coverage safety the run first gives the finished base to OnMandatoryBase and the safety's result
// (a residual layout, or else the finished base) to OnFoundBetter, then hands over as usual.
TEST(VelmarResidualRun, TheMandatorySafetyTellsTheEventsItsBaseAndItsResult) {
  std::ifstream lIn(std::string(ORLENT_TEST_DATA_DIR) + "/velmar/priority-belts.json");
  nlohmann::json lJson = nlohmann::json::parse(lIn);
  lJson["optimizer"]["mandatoryCoverageSafety"] = true;
  int lBaseCalls = 0;
  std::string lBaseFaults;
  TVelmarHarnessOptions lOptions;
  lOptions.BeforeRun = [&](TKvVelmarOptimizer& aOptimizer) {
    aOptimizer.SetOnMandatoryBase([&](const TKvVelmarCandidate& aBase) {
      ++lBaseCalls;
      lBaseFaults += VelmarCandidateFaults(aBase);
      EXPECT_GT(aBase.PlacedCount(), 0);
    });
  };
  const TVelmarHarnessResult lResult = RunVelmarHarnessJob(ReadVelmarHarnessJob(lJson), lOptions);
  EXPECT_EQ(lBaseCalls, 1);
  EXPECT_EQ(lBaseFaults, "");
  EXPECT_EQ(lResult.FoundBetterCalls, 2);
  ASSERT_NE(lResult.Candidate, nullptr);
  EXPECT_EQ(VelmarCandidateFaults(*lResult.Candidate), "");
  // Without the safety neither event hears of it.
  lJson["optimizer"]["mandatoryCoverageSafety"] = false;
  lBaseCalls = 0;
  EXPECT_EQ(RunVelmarHarnessJob(ReadVelmarHarnessJob(lJson), lOptions).FoundBetterCalls, 1);
  EXPECT_EQ(lBaseCalls, 0);
}

// A 10 m x 2 m roll, both belts mandatory: the strip of A (1.5 m wide) leaves no room across for B, so the strip
// search places A alone; B fits beside A's strip, where the residual search puts it.
TEST(VelmarResidualRun, TheMandatoryBeltTheStripSearchLeftIsPlacedBesideTheIncumbentsStrip) {
  const nlohmann::json lJob = nlohmann::json::parse(R"({
    "roll": {"id": 8, "length": 1000000, "width": 200000},
    "material": {"pricePerSqM": 10.0, "cutCostPerMeter": 0.1},
    "optimizer": {"workBudget": 40000000, "firstStepTries": 2, "nextStepTries": 2, "optionalPriorityBelow": 5,
                  "recursiveFillMaxDepth": 3, "recursiveFillMaxRects": 6},
    "env": {"KV_VELMAR_BASE_TRACE": "1"},
    "pieces": [
      {"id": 1, "length": 700000, "width": 150000, "quantity": 1, "price": 80.0, "planningPriority": 7},
      {"id": 2, "length": 250000, "width": 80000, "quantity": 1, "price": 20.0, "planningPriority": 7}
    ]
  })");
  std::vector<std::string> lLines;
  TVelmarHarnessOptions lOptions;
  lOptions.Trace = [&lLines](const std::string& aLine) { lLines.push_back(aLine); };
  const TVelmarHarnessResult lResult = RunVelmarHarnessJob(ReadVelmarHarnessJob(lJob), lOptions);
  ASSERT_NE(lResult.Candidate, nullptr);
  EXPECT_EQ(lResult.Candidate->PlacedCount(), 2) << lResult.Dump;
  EXPECT_EQ(VelmarCandidateFaults(*lResult.Candidate), "");
  const auto lHas = [&lLines](const std::string& aText) {
    return std::any_of(lLines.begin(), lLines.end(),
                       [&aText](const std::string& aLine) { return aLine.find(aText) != std::string::npos; });
  };
  EXPECT_TRUE(lHas("dfs_done placed=1 ")) << ::testing::PrintToString(lLines);
  EXPECT_TRUE(lHas("incumbent_residual placed=1 -> 2")) << ::testing::PrintToString(lLines);
}

}  // namespace

namespace {

// With a required anchor, coverage safety and the required trace, the residual phase says which base it searched
// and what it returned, and the residual search its rounds. On a 10 m x 2 m roll the strip of the anchor A (1.5 m
// wide) leaves no room across for the mandatory belt B: the strip search keeps B's layout, which leaves A a certified
// place, as its private seed, and the residual search puts A there.
TEST(VelmarResidualRun, TheRequiredTraceFollowsTheResidualPhaseFromItsBaseToItsReturn) {
  const nlohmann::json lJson = RequiredAnchorJob();
  std::vector<std::string> lLines;
  TVelmarHarnessOptions lOptions = RequiredAnchorOptions(lLines);
  // Every reading of the clock is a millisecond later.
  std::uint64_t lTick = 0;
  lOptions.Clock = [&lTick] { return ++lTick; };
  const TVelmarHarnessResult lResult = RunVelmarHarnessJob(ReadVelmarHarnessJob(lJson), lOptions);
  const auto lFirst = [&lLines](const std::string& aStart) {
    const std::string lPrefix = "KV_VELMAR_REQUIRED_TRACE " + aStart;
    const auto lIt = std::find_if(lLines.begin(), lLines.end(),
                                  [&lPrefix](const std::string& aLine) { return aLine.rfind(lPrefix, 0) == 0; });
    return lIt == lLines.end() ? -1 : static_cast<int>(lIt - lLines.begin());
  };
  const int lSelect = lFirst("residual_select base=private base_placed=1 base_required=0");
  ASSERT_GE(lSelect, 0) << ::testing::PrintToString(lLines);
  EXPECT_GT(lFirst("residual_entry "), lSelect);
  EXPECT_GT(lFirst("round_commit depth=0 placed=2 required=1 mandatory_remaining=0"), lSelect)
      << ::testing::PrintToString(lLines);
  const int lReturn = lFirst("residual_return result=candidate placed=2 required=1 base=private");
  EXPECT_GT(lReturn, lSelect);
  // After the late fill, the time each completion phase took: the strip search, the residual phase, the late fill.
  const int lReserve = lFirst("completion_reserve ");
  ASSERT_GT(lReserve, lReturn);
  std::smatch lMatch;
  const std::string& lLine = lLines[static_cast<std::size_t>(lReserve)];
  ASSERT_TRUE(std::regex_search(lLine, lMatch,
                                std::regex("^KV_VELMAR_REQUIRED_TRACE completion_reserve dfs_ms=(\\d+) "
                                           "residual_ms=(\\d+) late_fill_ms=(\\d+)$")))
      << lLine;
  EXPECT_GT(std::stoll(lMatch[1]), 0);
  EXPECT_GT(std::stoll(lMatch[2]), 0);
  EXPECT_GT(std::stoll(lMatch[3]), 0);
  ASSERT_NE(lResult.Candidate, nullptr);
  EXPECT_EQ(lResult.Candidate->PlacedCount(), 2) << lResult.Dump;
  EXPECT_EQ(VelmarCandidateFaults(*lResult.Candidate), "");
}

}  // namespace

namespace {

// A mixed run (an optional belt on offer) whose strip search places only the most urgent belt A: the two mandatory
// belts B and C of different widths fit only beside A's strip, one round each. The rounds of the residual phase go
// on past the depth limit of one round while they place mandatory belts; the mandatory-safety search, in the
// residual mode, keeps to it.
TEST(VelmarResidualRun, TheRoundsOfAMixedRunGoOnPastTheDepthLimitWhileTheyPlaceMandatoryBelts) {
  nlohmann::json lJob = nlohmann::json::parse(R"({
    "roll": {"id": 8, "length": 1000000, "width": 200000},
    "material": {"pricePerSqM": 10.0, "cutCostPerMeter": 0.1},
    "optimizer": {"workBudget": 40000000, "firstStepTries": 2, "nextStepTries": 2, "optionalPriorityBelow": 5,
                  "recursiveFillMaxDepth": 1, "recursiveFillMaxRects": 6},
    "env": {"KV_VELMAR_BASE_TRACE": "1"},
    "pieces": [
      {"id": 1, "length": 700000, "width": 150000, "quantity": 1, "price": 80.0, "planningPriority": 9},
      {"id": 2, "length": 250000, "width": 80000, "quantity": 1, "price": 20.0, "planningPriority": 7},
      {"id": 3, "length": 250000, "width": 90000, "quantity": 1, "price": 20.0, "planningPriority": 7},
      {"id": 4, "length": 100000, "width": 30000, "quantity": 1, "price": 1.0, "planningPriority": 1}
    ]
  })");
  std::vector<std::string> lLines;
  TVelmarHarnessOptions lOptions;
  lOptions.Trace = [&lLines](const std::string& aLine) { lLines.push_back(aLine); };
  const TVelmarHarnessResult lResult = RunVelmarHarnessJob(ReadVelmarHarnessJob(lJob), lOptions);
  ASSERT_NE(lResult.Candidate, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Placed(*lResult.Candidate, &lResult.Job->Pieces[i]), 1) << i << lResult.Dump;
  EXPECT_EQ(VelmarCandidateFaults(*lResult.Candidate), "");
  const auto lHas = [&lLines](const std::string& aText) {
    return std::any_of(lLines.begin(), lLines.end(),
                       [&aText](const std::string& aLine) { return aLine.find(aText) != std::string::npos; });
  };
  EXPECT_TRUE(lHas("incumbent_residual placed=1 -> 3")) << ::testing::PrintToString(lLines);
}

}  // namespace

namespace {

// Through a run: KV_VELMAR_REQUIRED_TRACE (with coverage safety and a required anchor) turns the round summaries on,
// and KV_VELMAR_BASE_TRACE beside it the seed's leaves; the anchor A fills its private seed's free leaf in one round.
TEST(VelmarResidualRun, TheSeedLeavesNeedTheBaseTraceBesideTheRequiredTrace) {
  nlohmann::json lJob = RequiredAnchorJob();
  const auto lCount = [](const std::vector<std::string>& aLines, const std::string& aStart) {
    return std::count_if(aLines.begin(), aLines.end(), [&aStart](const std::string& aLine) {
      return aLine.rfind("KV_VELMAR_REQUIRED_TRACE " + aStart, 0) == 0;
    });
  };
  for (const bool lBaseTrace : {false, true}) {
    SCOPED_TRACE(lBaseTrace ? "with the base trace" : "the required trace alone");
    lJob["env"] = {{"KV_VELMAR_REQUIRED_TRACE", "1"}};
    if (lBaseTrace) lJob["env"]["KV_VELMAR_BASE_TRACE"] = "1";
    std::vector<std::string> lLines;
    const TVelmarHarnessOptions lOptions = RequiredAnchorOptions(lLines);
    const TVelmarHarnessResult lResult = RunVelmarHarnessJob(ReadVelmarHarnessJob(lJob), lOptions);
    ASSERT_NE(lResult.Candidate, nullptr);
    EXPECT_EQ(lResult.Candidate->PlacedCount(), 2) << lResult.Dump;
    EXPECT_GE(lCount(lLines, "residual_round depth=0 placed=1 pending=1 "), 1) << ::testing::PrintToString(lLines);
    EXPECT_EQ(lCount(lLines, "  seed_waste x=") + lCount(lLines, "  seed_reusable[") > 0, lBaseTrace)
        << ::testing::PrintToString(lLines);
  }
}

}  // namespace
