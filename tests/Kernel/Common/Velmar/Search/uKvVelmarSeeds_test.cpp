/*
 * Checks the starting candidates built beside the ordinary search: one fills the width next to the
 * anchor by a knapsack choice, the other lays exclusive belts in a strip of their own. A builder
 * returns a candidate with a trace text, or null with the reason for skipping; an offer then takes
 * the candidate and either adds it to the contenders or drops it. TSeedRun supplies the roll, the
 * belts and the wiring for these steps. The last test follows the width-fill seed through a
 * complete harness run.
 */
#include "Velmar/Search/uKvVelmarSeeds.h"

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "Velmar/Finish/uKvVelmarJudge.h"
#include "support/VelmarCandidateChecker.h"
#include "support/VelmarHarness.h"

namespace {

TEST(VelmarWidthFillKnapsack, ChoosesTheMostValuableSetThatFitsTheQuantisedCapacity) {
  struct TCase {
    const char* Name;
    // Each item is a length and its value. Chosen holds indexes into this list.
    std::vector<TVelmarKnapsackItem> Items;
    std::int64_t Capacity;
    std::vector<int> Chosen;
    double Value;
  };
  // In the first row 400 + 600 fills 1000 for 13, while 500 + 400 gives just 11. In the third, two
  // lengths of 401 would really fit 900, but they weigh 5 steps each against a capacity of 9.
  // Rounding up can lose such a set, yet a chosen set never exceeds the capacity.
  const TCase lCases[] = {
      {"two that fill it beat one worth more", {{500, 6}, {400, 5}, {600, 8}}, 1000, {1, 2}, 13},
      {"one too long for the capacity is never taken", {{1200, 50}, {300, 1}}, 1000, {1}, 1},
      // 401 weighs 5 steps of 100, so two of them do not fit 900.
      {"lengths round up to whole steps", {{401, 3}, {401, 3}, {100, 1}}, 900, {0, 2}, 4},
      {"of two equal choices the first stays", {{500, 2}, {500, 2}}, 500, {0}, 2},
      {"no capacity, no choice", {{100, 1}}, 0, {}, 0},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    // A call subtracts its table from this allowance, so each case starts with a full one.
    std::int64_t lCellsLeft = cWidthFillCellLimit;
    TVelmarKnapsackResult lResult;
    ASSERT_TRUE(WidthFillKnapsack(lCase.Items, lCase.Capacity, lCellsLeft, lResult));
    EXPECT_EQ(lResult.Chosen, lCase.Chosen);
    EXPECT_DOUBLE_EQ(lResult.Value, lCase.Value);
  }
}

TEST(VelmarWidthFillKnapsack, ConsidersTheFirst512ItemsAndStopsAtTheCellLimit) {
  // Each length of 100 is less than one step of 123 and so weighs a whole step. The capacity of
  // 8130 steps has room for all 600, so only the item limit can stop at 512.
  const std::vector<TVelmarKnapsackItem> lItems(600, TVelmarKnapsackItem{100, 1.0});
  std::int64_t lCellsLeft = cWidthFillCellLimit;
  TVelmarKnapsackResult lResult;
  ASSERT_TRUE(WidthFillKnapsack(lItems, 1000000, lCellsLeft, lResult));
  // Steps of ceil(1000000 / 8192) = 123: room for all 600, yet only the first 512 are looked at.
  EXPECT_EQ(lResult.Step, 123);
  ASSERT_EQ(lResult.Chosen.size(), 512u);
  EXPECT_EQ(lResult.Chosen.back(), 511);
  // The table has one row per item considered and one column per step from 0 to 8130: 512 * 8131 =
  // 4163072 cells.
  EXPECT_EQ(lResult.Cells, 512 * (1000000 / 123 + 1));
  EXPECT_EQ(lCellsLeft, cWidthFillCellLimit - lResult.Cells);
  const std::int64_t lCells = lResult.Cells;
  // One cell fewer than the same table needs, so the call must refuse it before charging.
  std::int64_t lTooFew = lCells - 1;
  EXPECT_FALSE(WidthFillKnapsack(lItems, 1000000, lTooFew, lResult));
  EXPECT_EQ(lTooFew, lCells - 1) << "a refused table charges nothing";
}

// A roll 10000 x 2000 with a threshold of 5 and remnants from 1000 x 300. The anchor M (3000 x 800, mandatory)
// leaves 1200 across; a belt 1000 wide would leave a useless band of 200 there (the trap), while belts 1200 wide
// fill it exactly and belts 900 wide leave a remnant.
struct TSeedRun : TVelmarStripSearchFixture {
  // M is added first and gets id 1; later belts count on from there, which the anchor ids in the
  // traces rely on. Its priority of 7 is above the threshold of 5.
  TSeedRun() {
    Config.OptionalPriorityBelow = 5;
    Material.Reusable.Enabled = true;
    Material.Reusable.MinLongerLength = 1000;
    Material.Reusable.MinShorterLength = 300;
    Material.PricePerSqM = 1.0;
    M = &Belt(3000, 800, 1, false, 10.0, 7);
  }

  // Starts the optimizer and connects the seed set-up to it. Add the belts and set the roll first:
  // the planning total is taken here and would not include belts added later. The set-up holds
  // plain pointers into this fixture, so it must not outlive it.
  TKvVelmarOptimizer& Begin() {
    TKvVelmarOptimizer& lOpt = Start();
    Finisher = std::make_unique<TVelmarCandidateFinisher>(Judge);
    Seed.Rules = &Rules;
    Seed.Judge = &Judge;
    Seed.Finisher = Finisher.get();
    Seed.PlanningUnitTotal = Pieces.TotalQuantity();
    return lOpt;
  }

  // Builds the seed from a pending list made for this call. The text receives the build line, or
  // the reason when the result is null.
  std::unique_ptr<TVelmarOptimizerCandidate> WidthFill(std::string& aText) {
    return BuildWidthFillSeed(*Optimizer, Seed, Pending(), aText);
  }

  TKvVelmarPiece* M = nullptr;
  std::unique_ptr<TVelmarCandidateFinisher> Finisher;
  TVelmarSeedSetup Seed;
};

TEST(VelmarWidthFillSeed, FillsTheWidthBesideTheAnchorWithTheMostValuableWidthGroup) {
  TSeedRun lRun;
  // Beside M it leaves 2000 - 800 - 1000 = 200, less than the 300 a remnant needs.
  lRun.Belt(2000, 1000, 1, false, 10.0, 7);  // the trap
  lRun.Belt(2500, 1200, 3, false, 10.0, 7);  // exact: three of them, 7500 long, worth 30
  // It leaves 1200 - 900 = 300, exactly the smallest remnant width, so this group is allowed too
  // and is beaten only on value.
  lRun.Belt(4000, 900, 2, false, 10.0, 7);   // remnant below: two of them, worth 20
  lRun.Begin();
  std::string lText;
  const std::unique_ptr<TVelmarOptimizerCandidate> lSeed = lRun.WidthFill(lText);
  ASSERT_NE(lSeed, nullptr) << lText;
  // The score is read back from the seed, so the line is checked without fixing the scoring
  // formula.
  EXPECT_EQ(lText,
            "built trap_width=1000 seed_width=1200 code=default belts=3 strip_len=7500 value=30.0000 groups=2 score=" +
                fmt::format("{:.4f}", lSeed->Score()));
  // M and the three belts of 1200; the trap belt is not among them.
  EXPECT_EQ(lSeed->PlacedCount(), 4);
  EXPECT_EQ(VelmarCandidateFaults(*lSeed), "");
}

TEST(VelmarWidthFillSeed, SkipsWithItsReason) {
  struct TCase {
    const char* Name;
    std::vector<std::vector<std::int64_t>> Belts;  // length, width, quantity, priority
    const char* Reason;
  };
  // The first row leaves 0 or 300, so there is no trap. In the second, 800 + 1300 = 2100 exceeds
  // the roll width of 2000. In the third the trap belt is the only one that fits, so no group is
  // left to fill the width.
  const TCase lCases[] = {
      {"every width fills exactly or leaves a remnant", {{2500, 1200, 2, 7}, {4000, 900, 1, 7}}, "skip=no-trap"},
      {"nothing fits beside the anchor", {{2500, 1300, 2, 7}}, "skip=no-eligible-belt"},
      {"a trap but no width that fits", {{2000, 1000, 1, 7}}, "skip=no-width-fit-group trap_width=1000"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TSeedRun lRun;
    for (const auto& lB : lCase.Belts)
      lRun.Belt(lB[0], lB[1], static_cast<int>(lB[2]), false, 10.0, static_cast<int>(lB[3]));
    lRun.Begin();
    std::string lText;
    EXPECT_EQ(lRun.WidthFill(lText), nullptr);
    EXPECT_EQ(lText, lCase.Reason);
  }
  TSeedRun lOptionalOnly;
  // Priority 3 is below the threshold of 5, so the only belt becomes optional. It has to change
  // before Begin.
  lOptionalOnly.M->PlanningPriority = 3;
  lOptionalOnly.Begin();
  std::string lText;
  EXPECT_EQ(lOptionalOnly.WidthFill(lText), nullptr);
  EXPECT_EQ(lText, "skip=no-mandatory");
}

TEST(VelmarWidthFillSeed, AGroupOf600EqualBeltsConsidersOnlyItsFirst512) {
  TSeedRun lRun;
  // All 600 belts would need 600000, so a roll this long leaves the item limit as the only reason
  // to stop at 512.
  lRun.Roll.RollLength = 1000000;
  lRun.Belt(2000, 1000, 1, false, 10.0, 7);
  lRun.Belt(1000, 1200, 600, false, 1.0, 7);
  lRun.Begin();
  std::string lText;
  const std::unique_ptr<TVelmarOptimizerCandidate> lSeed = lRun.WidthFill(lText);
  ASSERT_NE(lSeed, nullptr) << lText;
  // The spaces at both ends keep the search from matching part of a longer number.
  EXPECT_NE(lText.find(" belts=512 strip_len=512000 "), std::string::npos) << lText;
  EXPECT_EQ(lSeed->PlacedCount(), 513);
}

TEST(VelmarSeedOffer, ASeedJoinsTheContendersOnlyWhenItPlacesOtherBelts) {
  TSeedRun lRun;
  lRun.Belt(2000, 1000, 1, false, 10.0, 7);
  lRun.Belt(2500, 1200, 3, false, 10.0, 7);
  TKvVelmarOptimizer& lOpt = lRun.Begin();
  TVelmarBaseTrace lTrace(lOpt, 0);
  TVelmarContenders lContenders(lOpt, lRun.Rules, lRun.Judge, lTrace);
  std::string lText;
  std::unique_ptr<TVelmarOptimizerCandidate> lSeed = lRun.WidthFill(lText);
  ASSERT_NE(lSeed, nullptr) << lText;
  // An offer takes the seed over, as the null check below shows even for a dropped one. This copy
  // serves as the incumbent and as the source of each later seed.
  const std::unique_ptr<TVelmarOptimizerCandidate> lSame = CloneCandidate(*lSeed, lRun.Judge);
  // Taken now because the seed is gone after the first offer.
  const std::string lPlaced = fmt::format("placed=4 score={:.4f}", lSeed->Score());

  EXPECT_FALSE(OfferSeedCandidate(lSeed, nullptr, lSame.get(), lContenders, lText));
  EXPECT_EQ(lText, lPlaced + " dropped=same-as-incumbent");
  EXPECT_EQ(lSeed, nullptr);
  EXPECT_TRUE(lContenders.List().empty());

  lSeed = CloneCandidate(*lSame, lRun.Judge);
  // Without an incumbent to compare with, the seed is dropped and not accepted by default.
  EXPECT_FALSE(OfferSeedCandidate(lSeed, nullptr, nullptr, lContenders, lText));
  EXPECT_EQ(lText, lPlaced + " dropped=no-incumbent");

  std::unique_ptr<TVelmarOptimizerCandidate> lOther = CloneCandidate(*lSame, lRun.Judge);
  // Without its last strip the incumbent places other belts than the seed, which is what lets the
  // seed in.
  lOther->Strips.pop_back();
  lSeed = CloneCandidate(*lSame, lRun.Judge);
  EXPECT_TRUE(OfferSeedCandidate(lSeed, nullptr, lOther.get(), lContenders, lText));
  // The reported number is one higher than the size of the contender list, which holds just this
  // seed.
  EXPECT_EQ(lText, lPlaced + " kept finalists=2");
  ASSERT_EQ(lContenders.List().size(), 1u);
  // The same seed again still differs from the incumbent, but now matches a contender, so the list
  // does not grow.
  lSeed = CloneCandidate(*lSame, lRun.Judge);
  EXPECT_FALSE(OfferSeedCandidate(lSeed, nullptr, lOther.get(), lContenders, lText));
  EXPECT_EQ(lText, lPlaced + " dropped=same-as-contender");
  EXPECT_EQ(lContenders.List().size(), 1u);
}

TEST(VelmarExclusiveSeed, LaysTheExclusiveBeltsInAStripOfTheirOwn) {
  TSeedRun lRun;
  // Added before the larger belt, so that the order of adding cannot explain why the larger one
  // leads.
  TKvVelmarPiece& lSmall = lRun.Belt(2000, 700, 1, false, 10.0, 7);
  TKvVelmarPiece& lLarge = lRun.Belt(3000, 700, 2, false, 10.0, 7);
  lSmall.ExclusiveToRoll = true;
  lLarge.ExclusiveToRoll = true;
  TKvVelmarOptimizer& lOpt = lRun.Begin();
  std::string lText;
  std::vector<std::string> lTrace;
  const TKvVelmarPiece* lAnchor = nullptr;
  std::unique_ptr<TVelmarOptimizerCandidate> lSeed =
      BuildExclusiveSeedCandidate(lOpt, lRun.Seed, lRun.Pending(), nullptr, lText, lTrace, lAnchor);
  ASSERT_NE(lSeed, nullptr) << lText;
  // The larger belts lead; all three go end to end.
  EXPECT_EQ(lAnchor, &lLarge);
  // One line for the seed and one for the attempt to extend it. All three exclusive belts are
  // already placed (3000 + 3000 + 2000 = 8000), so the extension adds nothing and is dropped.
  ASSERT_EQ(lTrace.size(), 2u);
  EXPECT_EQ(lTrace[0].rfind("built anchor=3 anchor_len=3000 width=700 belts=3 strip_len=8000 exclusive=3 placed=3 ", 0),
            0u)
      << lTrace[0];
  EXPECT_EQ(lTrace[1], "extended anchor=3 not_added=0 dropped=nothing-added");
  EXPECT_EQ(VelmarCandidateFaults(*lSeed), "");

  // An incumbent that places every exclusive belt leaves nothing to seed; one that places the anchor belt drops it.
  lTrace.clear();
  EXPECT_EQ(BuildExclusiveSeedCandidate(lOpt, lRun.Seed, lRun.Pending(), lSeed.get(), lText, lTrace, lAnchor), nullptr);
  EXPECT_EQ(lText, "skip=incumbent-places-all exclusive=3");
  TVelmarBaseTrace lBase(lOpt, 0);
  TVelmarContenders lContenders(lOpt, lRun.Rules, lRun.Judge, lBase);
  std::unique_ptr<TVelmarOptimizerCandidate> lIncumbent = CloneCandidate(*lSeed, lRun.Judge);
  // Keeps just the first block, which holds a large belt because those lead.
  lIncumbent->Strips[0].Blocks.resize(1);
  // Naming the anchor belt makes the offer stricter: the seed places more belts than this
  // incumbent, but is dropped because the incumbent already places that belt.
  EXPECT_FALSE(OfferSeedCandidate(lSeed, &lLarge, lIncumbent.get(), lContenders, lText));
  EXPECT_NE(lText.find(" dropped=incumbent-places-belt"), std::string::npos) << lText;
}

TEST(VelmarExclusiveSeed, SkipsWithoutExclusiveBeltsOrWhenNoneFitsTheRoll) {
  TSeedRun lRun;
  // With 2500 it is wider than the roll of 2000, so it cannot be laid even once it is marked as
  // exclusive.
  TKvVelmarPiece& lWide = lRun.Belt(2000, 2500, 1, false, 10.0, 7);
  lRun.Begin();
  std::string lText;
  std::vector<std::string> lTrace;
  const TKvVelmarPiece* lAnchor = nullptr;
  EXPECT_EQ(BuildExclusiveSeedCandidate(*lRun.Optimizer, lRun.Seed, lRun.Pending(), nullptr, lText, lTrace, lAnchor),
            nullptr);
  EXPECT_EQ(lText, "skip=no-exclusive-belt");
  // Marked after Begin; the next call still sees it and gets past the first reason.
  lWide.ExclusiveToRoll = true;
  EXPECT_EQ(BuildExclusiveSeedCandidate(*lRun.Optimizer, lRun.Seed, lRun.Pending(), nullptr, lText, lTrace, lAnchor),
            nullptr);
  EXPECT_EQ(lText, "skip=no-plain-strip exclusive=1 covered=0");
}

// A threshold job whose most urgent belt leaves 100000 across: a belt 85000 wide would leave a band no belt or
// remnant takes, two belts 100000 wide fill it. With the completion reserve on, a main deadline that is the hard cap
// moves to three quarters of the time left.
TEST(VelmarSeedRun, TheRunBuildsTheWidthFillSeedOffersItAndKeepsAReserve) {
  // Beside belt 1 the roll leaves 160000 - 60000 = 100000. Belt 2 would leave 15000, under the
  // smallest remnant side of 20000. Two of belt 3 fill the width and are 500000 long, within the
  // roll's 600000.
  const nlohmann::json lJob = {
      {"roll", {{"id", 1}, {"length", 600000}, {"width", 160000}}},
      {"material",
       {{"pricePerSqM", 10.0},
        {"cutCostPerMeter", 0.1},
        {"reusable",
         {{"enabled", true}, {"minLongerLength", 50000}, {"minShorterLength", 20000}, {"valueFactor", 0.5}}}}},
      {"optimizer",
       {{"firstStepTries", 3},
        {"nextStepTries", 2},
        {"optionalPriorityBelow", 5},
        {"timeoutMs", 100000},
        {"timeoutHardCapMs", 100000}}},
      {"pieces",
       {{{"id", 1}, {"length", 280000}, {"width", 60000}, {"quantity", 1}, {"price", 50.0}, {"planningPriority", 9}},
        {{"id", 2}, {"length", 200000}, {"width", 85000}, {"quantity", 1}, {"price", 30.0}, {"planningPriority", 7}},
        {{"id", 3}, {"length", 250000}, {"width", 100000}, {"quantity", 2}, {"price", 40.0}, {"planningPriority", 7}}}},
      {"env", {{"KV_VELMAR_BASE_TRACE", "1"}, {"KV_VELMAR_COMPLETION_RESERVE", "0"}}}};
  std::vector<std::string> lLines;
  TVelmarHarnessOptions lOptions;
  // The clock stands still, so no deadline can pass during the run, however slow the machine.
  lOptions.Clock = [] { return std::uint64_t{5000}; };
  // Appends to the list by reference, so lLines must outlive the options and be cleared before
  // they are used for another run.
  lOptions.Trace = [&lLines](const std::string& aLine) { lLines.push_back(aLine); };
  const TVelmarHarnessResult lResult = RunVelmarHarnessJob(ReadVelmarHarnessJob(lJob), lOptions);
  std::vector<std::string> lSeedLines;
  for (const std::string& lLine : lLines)
    if (lLine.find(" width_fill_seed ") != std::string::npos) lSeedLines.push_back(lLine);
  // One line comes from building the seed and one from offering it; the full trace is printed if
  // the number differs.
  ASSERT_EQ(lSeedLines.size(), 2u) << ::testing::PrintToString(lLines);
  EXPECT_NE(lSeedLines[0].find(" width_fill_seed built trap_width=85000 seed_width=100000 code=default belts=2 "
                               "strip_len=500000 "),
            std::string::npos)
      << lSeedLines[0];
  EXPECT_NE(lSeedLines[0].find(" completion_reserve_ms=25000"), std::string::npos) << lSeedLines[0];
  // Belt 1 and the two belts of 100000.
  EXPECT_NE(lSeedLines[1].find(" width_fill_seed placed=3 "), std::string::npos) << lSeedLines[1];
  ASSERT_NE(lResult.Candidate, nullptr);
  EXPECT_EQ(VelmarCandidateFaults(*lResult.Candidate), "");

  // Switched off, the seed is not built.
  nlohmann::json lOff = lJob;
  // The first job leaves this switch unset and does build the seed, so it is on by default and
  // takes a 0 to turn off.
  lOff["env"]["KV_VELMAR_WIDTH_FILL_SEED"] = "0";
  lLines.clear();
  RunVelmarHarnessJob(ReadVelmarHarnessJob(lOff), lOptions);
  for (const std::string& lLine : lLines) EXPECT_EQ(lLine.find("width_fill_seed"), std::string::npos) << lLine;
}

}  // namespace
