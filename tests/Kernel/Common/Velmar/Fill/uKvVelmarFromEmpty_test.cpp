/*
 * Tests the search that builds a layout from an empty roll, from its helper functions up to a
 * whole run. The rectangle choice and the overlap check are called directly on hand-made lists.
 * The search tests share a fixture: they set configuration, switches and roll, then call Begin,
 * which wires optimiser, steps, finisher and search together. Further tests cover the bound that
 * prunes nodes, the conditions for entering the phase and the budgets it borrows. The last test
 * sends JSON jobs through the harness and recognises the phase by its trace line.
 */
#include "Velmar/Fill/uKvVelmarFromEmpty.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "Kernel/Common/Velmar/VelmarTestFillSteps.h"
#include "Velmar/Finish/uKvVelmarJudge.h"
#include "support/VelmarCandidateChecker.h"
#include "support/VelmarHarness.h"

namespace {

// Kind, index 0 and the certified flag are the same for each rectangle, so a choice can only be
// told by its position in the list, which is what ChooseFromEmptyRect returns.
TFreeRectRef Ref(std::int64_t aX, std::int64_t aY, std::int64_t aLength, std::int64_t aWidth) {
  return {frWaste, 0, {aX, aY, aLength, aWidth}, true};
}

TEST(VelmarFromEmptyRect, EachModeChoosesItsRectangle) {
  TVelmarReusableConfig lReusable;
  lReusable.Enabled = true;
  lReusable.MinLongerLength = 1000;
  lReusable.MinShorterLength = 500;
  // 0: 2000 x 400 at (0, 600); 1: 3000 x 1000 at (5000, 0); 2: 500 x 300 at (0, 1000); 3: 1500 x 600 at (2000, 0).
  const std::vector<TFreeRectRef> lRects{Ref(0, 600, 2000, 400), Ref(5000, 0, 3000, 1000), Ref(0, 1000, 500, 300),
                                         Ref(2000, 0, 1500, 600)};
  struct TCase {
    int Mode;
    int Chosen;
  };
  // In mode 0 rectangles 0 and 2 share X = 0, so Y decides: 600 before 1000. In mode 8 rectangles
  // 1 and 3 reach the remnant size of 1000 x 500, while 0 is only 400 wide. The larger of those
  // two, 1, is set aside, and of the rest 0 comes first by X and Y.
  const TCase lCases[] = {
      {0, 0},  // the smallest X, then Y
      {1, 1},  // the largest area
      {2, 2},  // the smallest area
      {3, 2},  // the narrowest
      {4, 1},  // the widest
      {5, 2},  // the shortest
      {6, 1},  // the longest
      {7, 3},  // the top one, then the smaller X: (2000, 0) before (5000, 0)
      {9, 0},  // an unknown mode counts as 0
      {8, 0},  // the largest remnant-sized one (1) is kept free while others are there
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Mode);
    EXPECT_EQ(ChooseFromEmptyRect(lRects, lCase.Mode, lReusable), lCase.Chosen);
  }
  EXPECT_EQ(ChooseFromEmptyRect({lRects[1]}, 8, lReusable), 0) << "alone, the remnant-sized one is chosen";
  // An empty list gives -1, since 0 would be read as a real position.
  EXPECT_EQ(ChooseFromEmptyRect({}, 0, lReusable), -1);
  // The lowest key wins, so mode 1 negates the area: 2000 x 400 becomes -800000. Mode 7 uses Y
  // alone. Mode 0 yields a key of 0 and leaves the choice to the comparison of X and Y.
  EXPECT_DOUBLE_EQ(FreeRectKey(lRects[0].Rect, 1), -800000.0);
  EXPECT_DOUBLE_EQ(FreeRectKey(lRects[0].Rect, 7), 600.0);
  EXPECT_DOUBLE_EQ(FreeRectKey(lRects[0].Rect, 0), 0.0);
}

TEST(VelmarFromEmpty, WasteRectanglesOverlapOnlyWithAPositiveCommonArea) {
  TKvVelmarCandidate lCandidate(TVelmarSwitches{});
  lCandidate.Waste = {{0, 0, 100, 100}, {100, 0, 100, 100}, {0, 100, 200, 50}};
  EXPECT_FALSE(WasteRectsOverlap(lCandidate));
  // The first three rectangles meet only along x = 100 and y = 100, where the common area is zero.
  // This one spans y from 50 to 110 and shares 10 x 50 with the second and 10 x 10 with the third.
  lCandidate.Waste.push_back({150, 50, 10, 60});
  EXPECT_TRUE(WasteRectsOverlap(lCandidate));
}

// A roll 10000 x 2000 without a threshold, with the from-empty purpose: belts A (3000 x 1000, two) and B
// (2000 x 500, three).
struct TFromEmptyRun : TVelmarStripSearchFixture {
  // The five belts cover 9000000 of the roll's 20000000 and their prices add up to 35, so a layout
  // holding all of them is within reach.
  TFromEmptyRun() {
    Config.OptimizationPurpose = vopFromEmpty;
    Config.FirstStepTries = 2;
    Config.NextStepTries = 2;
    Material.PricePerSqM = 1.0;
    A = &Belt(3000, 1000, 2, false, 10.0);
    B = &Belt(2000, 500, 3, false, 5.0);
  }

  // Start comes first because it provides the optimiser that takes the trace sink. Fill then
  // receives the addresses of members, and the search is made last, from the completed Fill. The
  // sink captures this, so the fixture must not move afterwards.
  TKvVelmarOptimizer& Begin() {
    TKvVelmarOptimizer& lOpt = Start();
    Optimizer->SetTraceSink([this](const std::string& aLine) { Trace.push_back(aLine); });
    Steps = TestFillSteps(Pieces);
    Finisher = std::make_unique<TVelmarCandidateFinisher>(Judge);
    Fill.Judge = &Judge;
    Fill.Finisher = Finisher.get();
    Fill.Steps = &Steps;
    Fill.PlanningUnitTotal = Pieces.TotalQuantity();
    Search = std::make_unique<TVelmarFromEmptySearch>(lOpt, Fill, Rules, Switches);
    return lOpt;
  }

  TKvVelmarPiece* A = nullptr;
  TKvVelmarPiece* B = nullptr;
  TVelmarFillSteps Steps;
  std::unique_ptr<TVelmarCandidateFinisher> Finisher;
  TVelmarFillSearchSetup Fill;
  // Declared after Steps, Finisher and Fill, so it is destroyed before them: members go in reverse
  // order, and the search was built from pointers to the others.
  std::unique_ptr<TVelmarFromEmptySearch> Search;
  std::vector<std::string> Trace;
};

TEST(VelmarFromEmpty, BuildsALayoutFromTheEmptyRollAndTracesIt) {
  TFromEmptyRun lRun;
  lRun.Switches.FromEmptyTrace = true;
  lRun.Begin();
  const std::unique_ptr<TVelmarOptimizerCandidate> lEmpty = lRun.Search->EmptyCandidate();
  // The whole roll is one free rectangle. It may be listed as waste or as a remnant, hence the sum
  // of both lists.
  ASSERT_EQ(lEmpty->Waste.size() + lEmpty->ReusableWaste.size(), 1u);
  const std::unique_ptr<TVelmarOptimizerCandidate> lResult = lRun.Search->RunFromEmpty(nullptr);
  ASSERT_NE(lResult, nullptr);
  EXPECT_EQ(lResult->PlacedCount(), 5) << DumpVelmarCandidate(*lResult);
  EXPECT_EQ(VelmarCandidateFaults(*lResult), "");
  ASSERT_EQ(lRun.Trace.size(), 1u);
  // Searching backwards from position 0 matches only at the start of the line, which leaves the
  // text after remn= open. With a null incumbent the base is -1e30, printed here with the digits
  // of its nearest double.
  EXPECT_EQ(lRun.Trace[0].rfind("FE rollW=2000 rollL=10000 pend=5 incBase=-1000000000000000019884624838656.0 -> "
                                "placed=5 remn=",
                                0),
            0u)
      << lRun.Trace[0];
}

TEST(VelmarFromEmpty, WithoutFirstStepTriesTheRootStillTriesOneOption) {
  TFromEmptyRun lRun;
  lRun.Config.FirstStepTries = 0;
  lRun.Config.NextStepTries = 0;
  lRun.Begin();
  const std::unique_ptr<TVelmarOptimizerCandidate> lResult = lRun.Search->RunFromEmpty(nullptr);
  ASSERT_NE(lResult, nullptr);
  // Limits of 0 taken literally would expand nothing and return the empty roll. One placed belt is
  // enough to show that the root tried an option.
  EXPECT_GT(lResult->PlacedCount(), 0);
  EXPECT_EQ(VelmarCandidateFaults(*lResult), "");
}

TEST(VelmarFromEmpty, AnIncumbentNoLayoutCanReachPrunesEveryNode) {
  TFromEmptyRun lRun;
  lRun.Switches.FromEmptyTrace = true;
  lRun.Begin();
  std::unique_ptr<TVelmarOptimizerCandidate> lRich = lRun.Search->EmptyCandidate();
  // All pending belts together are worth 35, so no node below the root can come near this income.
  lRich->Income = 1e6;
  const std::unique_ptr<TVelmarOptimizerCandidate> lResult = lRun.Search->RunFromEmpty(lRich.get());
  // The root is the only node taken: nothing below it can pass the bound.
  ASSERT_NE(lResult, nullptr);
  // The search returns the untouched root here, not null, so a caller has to look at the placed
  // count.
  EXPECT_EQ(lResult->PlacedCount(), 0);
  EXPECT_EQ(lRun.Search->Nodes(), 1);
  // The bound: all pending prices and the layout's income, less the area the pending belts leave uncovered.
  const std::unique_ptr<TVelmarOptimizerCandidate> lEmpty = lRun.Search->EmptyCandidate();
  // 20000000 - 6000000 - 3000000 leaves 11000000 uncovered, as if each pending belt had been
  // placed.
  const double lLeftSqM = AreaToSqM(10000 * 2000 - 2 * 3000 * 1000 - 3 * 2000 * 500);
  EXPECT_DOUBLE_EQ(lRun.Search->FromEmptyUpperBound(*lEmpty, lRun.Steps.RemainingPending(*lEmpty)),
                   2 * 10.0 + 3 * 5.0 - lLeftSqM * 1.0 - lEmpty->CuttingCost);
}

TEST(VelmarFromEmpty, ThePhaseRunsOnlyForItsPurposeWithoutThresholdHolesOrTooManyUnits) {
  struct TCase {
    const char* Name;
    TVelmarOptimizationPurpose Purpose;
    int Threshold;
    bool Hole;
    bool HolesSwitch;
    std::int64_t Offered;
    bool Allowed;
  };
  // Each refused case breaks one condition and meets the others. 40 units are the last accepted
  // count and 41 the first refused. The count is passed separately, so it need not match the
  // fixture's five belts.
  const TCase lCases[] = {
      {"the from-empty purpose", vopFromEmpty, 0, false, false, 40, true},
      {"the normal purpose", vopNormal, 0, false, false, 5, false},
      {"a threshold", vopFromEmpty, 5, false, false, 5, false},
      {"more units than allowed", vopFromEmpty, 0, false, false, 41, false},
      {"a holed roll", vopFromEmpty, 0, true, false, 5, false},
      {"a holed roll with its switch", vopFromEmpty, 0, true, true, 5, true},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TFromEmptyRun lRun;
    lRun.Config.OptimizationPurpose = lCase.Purpose;
    lRun.Config.OptionalPriorityBelow = lCase.Threshold;
    if (lCase.Hole) lRun.Roll.Holes = {{0, 0, 500, 500}};
    lRun.Switches.FromEmptyOnHoles = lCase.HolesSwitch;
    lRun.Begin();
    EXPECT_EQ(FromEmptyPhaseAllowed(*lRun.Optimizer, lRun.Switches, lCase.Offered), lCase.Allowed);
  }
}

TEST(VelmarFromEmpty, ThePhaseBudgetsAreRaisedAndPutBackAlsoOnAnException) {
  TFromEmptyRun lRun;
  lRun.Config.WorkBudget = 1000;
  lRun.Config.WorkBudgetHardCap = 5000;
  lRun.Config.DynMethodSwitchWork = 300;
  lRun.Switches.FromEmptyFactor = 6;
  lRun.Switches.FromEmptyWallMs = 4000;
  TKvVelmarOptimizer& lOpt = lRun.Begin();
  lOpt.RunState().SoftDeadline = lRun.Tick + 100000;
  lOpt.RunState().HardDeadlineCap = lRun.Tick + 3000;
  lOpt.AddDirectWork(0, 0, 2);  // 350 units consumed
  try {
    TVelmarFromEmptyBudgetScope lScope(lOpt, lRun.Switches);
    // The allowance of 6 x 1000 is added to the work already used; counted from zero, part of it
    // would be spent on entry. The sum of 6350 exceeds the cap.
    EXPECT_EQ(lOpt.Config().WorkBudget, 5000) << "350 + 6000, held to the hard cap";
    // The added 3000 is half of 6 x 1000, and 3350 stays below the hard cap.
    EXPECT_EQ(lOpt.Config().DynMethodSwitchWork, 350 + 3000);
    // The deadline is set from the current tick, not extended from the old one: it moves from
    // 100000 ahead to 3000 ahead.
    EXPECT_EQ(lOpt.RunState().SoftDeadline, lRun.Tick + 3000) << "now + 4000, held to the hard deadline cap";
    // Thrown while the scope is alive, so its destructor runs during unwinding and the old values
    // are back before the handler is entered.
    throw std::runtime_error("inside the phase");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(lOpt.Config().WorkBudget, 1000);
  EXPECT_EQ(lOpt.Config().DynMethodSwitchWork, 300);
  EXPECT_EQ(lOpt.RunState().SoftDeadline, lRun.Tick + 100000);
  // Without a budget or a main deadline there is nothing to raise.
  lOpt.MutableConfig().WorkBudget = 0;
  // Zero stands for no limit. Adding to it would put a limit on a run that has none, and the hard
  // deadline cap still set above must not turn into a soft deadline.
  lOpt.RunState().SoftDeadline = 0;
  {
    TVelmarFromEmptyBudgetScope lScope(lOpt, lRun.Switches);
    EXPECT_EQ(lOpt.Config().WorkBudget, 0);
    EXPECT_EQ(lOpt.RunState().SoftDeadline, 0u);
  }
}

// Through the run: the from-empty phase writes its summary line only for its purpose, up to 40 units on offer and
// on a roll without holes (unless they are allowed), and its layout competes with the others.
TEST(VelmarFromEmptyRun, ThePhaseRunsOnlyWhereItMay) {
  struct TCase {
    const char* Name;
    bool Purpose;
    int Quantity;
    bool Hole;
    bool HolesSwitch;
    bool Runs;
  };
  const TCase lCases[] = {
      {"its purpose", true, 10, false, false, true},
      {"the normal purpose", false, 10, false, false, false},
      {"41 units", true, 41, false, false, false},
      {"a holed roll", true, 10, true, false, false},
      {"a holed roll with the switch", true, 10, true, true, true},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    // The first piece takes the quantity less the 4 of the second, so the units on offer equal
    // Quantity: 6 + 4 = 10 or 37 + 4 = 41. The trace variable is set in each job because the
    // summary line is the evidence counted below.
    nlohmann::json lJob = {
        {"roll", {{"id", 1}, {"length", 600000}, {"width", 160000}}},
        {"material", {{"pricePerSqM", 10.0}, {"cutCostPerMeter", 0.1}}},
        {"optimizer",
         {{"workBudget", 2000000},
          {"fromEmpty", lCase.Purpose},
          {"recursiveFillMaxDepth", 5},
          {"recursiveFillMaxRects", 6},
          {"recursiveFillMaxAnchors", 10},
          {"recursiveFillMaxOptions", 14}}},
        {"pieces",
         {{{"id", 1}, {"length", 150000}, {"width", 40000}, {"quantity", lCase.Quantity - 4}, {"price", 20.0}},
          {{"id", 2}, {"length", 90000}, {"width", 30000}, {"quantity", 4}, {"price", 9.0}}}},
        {"env", {{"KV_VELMAR_FE_TRACE", "1"}}}};
    if (lCase.Hole) lJob["roll"]["holes"] = {{{"x", 0}, {"y", 0}, {"length", 20000}, {"width", 20000}}};
    if (lCase.HolesSwitch) lJob["env"]["KV_VELMAR_FE_HOLES"] = "1";
    std::vector<std::string> lLines;
    TVelmarHarnessOptions lOptions;
    // The sink writes into lLines by reference, so the vector has to outlive the harness run.
    lOptions.Trace = [&lLines](const std::string& aLine) { lLines.push_back(aLine); };
    const TVelmarHarnessResult lResult = RunVelmarHarnessJob(ReadVelmarHarnessJob(lJob), lOptions);
    int lSummaries = 0;
    // Each comparison yields 0 or 1, so the sum counts the summary lines. The prefix stops before
    // the number of pending units.
    for (const std::string& lLine : lLines) lSummaries += lLine.rfind("FE rollW=160000 rollL=600000 pend=", 0) == 0;
    // Exactly one line is wanted, so a phase entered twice would fail too.
    EXPECT_EQ(lSummaries, lCase.Runs ? 1 : 0) << ::testing::PrintToString(lLines);
    ASSERT_NE(lResult.Candidate, nullptr);
    // The layout must be free of faults also where the phase is refused and the result comes from
    // the rest of the run.
    EXPECT_EQ(VelmarCandidateFaults(*lResult.Candidate), "");
  }
}

}  // namespace
