#include "Velmar/Run/uKvVelmarRun.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Velmar/Search/uKvVelmarFreeRects.h"
#include "support/RunProgram.h"
#include "support/VelmarCandidateChecker.h"
#include "support/VelmarHarness.h"
#include "uZrExceptions.h"

namespace {

std::string FixturePath(const std::string& aName) { return std::string(ORLENT_TEST_DATA_DIR) + "/velmar/" + aName; }

nlohmann::json FixtureJson(const std::string& aName) {
  std::ifstream lIn(FixturePath(aName));
  return nlohmann::json::parse(lIn);
}

TVelmarHarnessResult RunJson(const nlohmann::json& aJson, const TVelmarHarnessOptions& aOptions = {}) {
  return RunVelmarHarnessJob(ReadVelmarHarnessJob(aJson), aOptions);
}

TVelmarHarnessResult RunFixture(const std::string& aName, const TVelmarHarnessOptions& aOptions = {}) {
  return RunJson(FixtureJson(aName), aOptions);
}

// A clock that moves one millisecond at every reading.
TVelmarTickClock SteppingClock() {
  auto lTick = std::make_shared<std::uint64_t>(1000);
  return [lTick] { return ++*lTick; };
}

class VelmarRunFixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(VelmarRunFixtures, HandOverOneLayoutThatPassesTheCheckerAndReportTheFinalWork) {
  const TVelmarHarnessResult lResult = RunFixture(GetParam());
  ASSERT_EQ(lResult.FoundBetterCalls, 1);
  ASSERT_NE(lResult.Candidate, nullptr);
  EXPECT_GT(lResult.Candidate->PlacedCount(), 0);
  EXPECT_EQ(VelmarCandidateFaults(*lResult.Candidate), "");
  ASSERT_FALSE(lResult.Progress.empty());
  EXPECT_EQ(lResult.Progress.back(), lResult.WorkConsumed);
}

INSTANTIATE_TEST_SUITE_P(Jobs, VelmarRunFixtures,
                         ::testing::Values("perfect-fit.json", "belts-10m.json", "holed-roll.json", "wide-belts.json",
                                           "priority-belts.json", "narrow-blanks.json", "edged-roll.json"));

int PlacedOf(const TKvVelmarCandidate& aCandidate, std::int64_t aPieceId) {
  int lCount = 0;
  for (const TVelmarStrip& lS : aCandidate.Strips) {
    for (const TVelmarBlock& lB : lS.Blocks) {
      for (const TVelmarStripMember& lM : lB.Members)
        lCount += lM.SourcePiece != nullptr && lM.SourcePiece->Id == aPieceId;
    }
  }
  return lCount;
}

// Belts 1 and 2 are mandatory and all fit the roll together; belt 3 is optional, heavier and worth more.
TEST(VelmarRun, WithAThresholdEveryMandatoryBeltThatFitsIsPlaced) {
  const TVelmarHarnessResult lResult = RunFixture("priority-belts.json");
  ASSERT_NE(lResult.Candidate, nullptr);
  EXPECT_EQ(PlacedOf(*lResult.Candidate, 1), 3) << lResult.Dump;
  EXPECT_EQ(PlacedOf(*lResult.Candidate, 2), 2) << lResult.Dump;
}

// The set-up deadline is the absolute hard deadline; once it has passed the run ends quietly, before any search.
TEST(VelmarRun, ASetUpDeadlineThatHasPassedEndsTheRunWithoutSearchOrHandOver) {
  nlohmann::json lJson = FixtureJson("priority-belts.json");
  lJson["optimizer"]["timeoutHardDeadlineTick"] = 500;
  TVelmarHarnessOptions lOptions;
  lOptions.Clock = SteppingClock();
  const TVelmarHarnessResult lResult = RunJson(lJson, lOptions);
  EXPECT_EQ(lResult.FoundBetterCalls, 0);
  EXPECT_EQ(lResult.WorkConsumed, 0);
}

// The clock passes the run's deadline as soon as the search has done any work: the stop is heard while the options
// of the first position are built, before any layout exists. The roll still closes with the strip those options
// reached instead of an empty layout.
TEST(VelmarRun, ATimeShareThatEndsInTheFirstStripSearchStillHandsOverItsBestStrip) {
  nlohmann::json lJson = FixtureJson("belts-10m.json");
  lJson["optimizer"].erase("workBudget");
  lJson["optimizer"]["timeoutMs"] = 1000;
  lJson["optimizer"]["timeoutHardCapMs"] = 1000;
  auto lOptimizer = std::make_shared<TKvVelmarOptimizer*>(nullptr);
  TVelmarHarnessOptions lOptions;
  lOptions.BeforeRun = [lOptimizer](TKvVelmarOptimizer& aOptimizer) { *lOptimizer = &aOptimizer; };
  lOptions.Clock = [lOptimizer]() -> std::uint64_t {
    return *lOptimizer != nullptr && (*lOptimizer)->CurrentWorkConsumed() > 0 ? 1000000 : 1000;
  };
  const TVelmarHarnessResult lResult = RunJson(lJson, lOptions);
  ASSERT_EQ(lResult.FoundBetterCalls, 1);
  ASSERT_NE(lResult.Candidate, nullptr);
  EXPECT_GT(lResult.Candidate->PlacedCount(), 0) << lResult.Dump;
  EXPECT_EQ(VelmarCandidateFaults(*lResult.Candidate), "");
}

TEST(VelmarRun, TheRequiredTraceTellsWhatTheRunStartsWith) {
  nlohmann::json lJson = FixtureJson("priority-belts.json");
  lJson["optimizer"]["mandatoryCoverageSafety"] = true;
  lJson["env"] = {{"KV_VELMAR_REQUIRED_TRACE", "1"}};
  std::vector<std::string> lLines;
  TVelmarHarnessOptions lOptions;
  lOptions.Trace = [&lLines](const std::string& aLine) { lLines.push_back(aLine); };
  lOptions.BeforeRun = [](TKvVelmarOptimizer& aOptimizer) {
    aOptimizer.SetRequiredAnchor(&aOptimizer.Pieces()[1], 1, false);
  };
  RunJson(lJson, lOptions);
  ASSERT_FALSE(lLines.empty());
  EXPECT_EQ(lLines[0],
            "KV_VELMAR_REQUIRED_TRACE run_begin required_source=2 required_min=1 threshold=5 offered_mandatory=5 "
            "offered_optional=6 mixed=1 total=11");
}

TEST(VelmarRun, FourHalfRollBeltsFillTheRollWithNoWasteAndNoRemnant) {
  const TVelmarHarnessResult lResult = RunFixture("perfect-fit.json");
  ASSERT_NE(lResult.Candidate, nullptr);
  EXPECT_EQ(lResult.Candidate->PlacedCount(), 4);
  EXPECT_TRUE(lResult.Candidate->Waste.empty()) << lResult.Dump;
  EXPECT_TRUE(lResult.Candidate->ReusableWaste.empty()) << lResult.Dump;
}

// With the time limits off, the method switch off and no switch set, the run follows the work meter alone.
// With optimal edging cuts the edging behind the strip is not cut off on its own: the remnants there take it, and the
// finished layout keeps them (it is not replaced by its plain-waste form).
TEST(VelmarRun, OnAnEdgedRollTheRemnantsThatTakeTheEdgingAreKept) {
  const TVelmarHarnessResult lResult = RunFixture("edged-roll.json");
  ASSERT_NE(lResult.Candidate, nullptr);
  const TKvVelmarCandidate& lC = *lResult.Candidate;
  EXPECT_EQ(VelmarCandidateFaults(lC), "");
  ASSERT_EQ(lC.ReusableWaste.size(), 2U);
  const TVelmarRect lUnder{0, 52200, 285000, 47800};
  const TVelmarRect lBehind{285000, 0, 215000, 100000};
  EXPECT_EQ(lC.ReusableWaste[0].Steps, std::vector<TVelmarRect>{lUnder});
  EXPECT_EQ(lC.ReusableWaste[1].Steps, std::vector<TVelmarRect>{lBehind});
}

TEST(VelmarRun, TheDumpIsTheSameInTwoProcessesAndInTwoRunsAtOnce) {
  const std::string lPath = FixturePath("belts-10m.json");
  const TProgramRun lFirst = RunProgram(ORLENT_VELMAR_HARNESS, {lPath});
  const TProgramRun lSecond = RunProgram(ORLENT_VELMAR_HARNESS, {lPath});
  ASSERT_EQ(lFirst.theExitCode, 0) << lFirst.theStderr;
  ASSERT_EQ(lSecond.theExitCode, 0) << lSecond.theStderr;
  EXPECT_NE(lFirst.theStdout.find("found=1"), std::string::npos);
  EXPECT_EQ(lFirst.theStdout, lSecond.theStdout);
  EXPECT_EQ(lFirst.theStderr, "");

  std::string lThreadDumps[2];
  std::thread lA([&] { lThreadDumps[0] = RunFixture("belts-10m.json").Dump; });
  std::thread lB([&] { lThreadDumps[1] = RunFixture("belts-10m.json").Dump; });
  lA.join();
  lB.join();
  EXPECT_EQ(lThreadDumps[0], lFirst.theStdout);
  EXPECT_EQ(lThreadDumps[1], lFirst.theStdout);
}

TEST(VelmarRun, ACancelFromAnotherThreadEndsTheRunWithTheBestLayoutSoFar) {
  const TVelmarHarnessResult lFull = RunFixture("belts-10m.json");
  ASSERT_GT(lFull.Progress.size(), 2u);
  std::atomic<bool> lCancel{false};
  TVelmarHarnessOptions lOptions;
  lOptions.Cancel = &lCancel;
  // Once half the work of a whole run is done, another thread sets the flag.
  lOptions.OnProgress = [&lCancel, lHalf = lFull.WorkConsumed / 2](std::int64_t aWork) {
    if (aWork >= lHalf && !lCancel.load()) std::thread([&lCancel] { lCancel.store(true); }).join();
  };
  const TVelmarHarnessResult lCancelled = RunFixture("belts-10m.json", lOptions);
  EXPECT_TRUE(lCancel.load());
  EXPECT_LT(lCancelled.WorkConsumed, lFull.WorkConsumed);
  ASSERT_EQ(lCancelled.FoundBetterCalls, 1);
  EXPECT_EQ(VelmarCandidateFaults(*lCancelled.Candidate), "");
}

TEST(VelmarRun, ACancelBeforeTheStartSearchesNothingAndHandsNothingOver) {
  std::atomic<bool> lCancel{true};
  TVelmarHarnessOptions lOptions;
  lOptions.Cancel = &lCancel;
  const TVelmarHarnessResult lResult = RunFixture("belts-10m.json", lOptions);
  EXPECT_EQ(lResult.FoundBetterCalls, 0);
  EXPECT_EQ(lResult.WorkConsumed, 0);
  EXPECT_EQ(lResult.Dump, "found=0\nwork=0\n");
}

TEST(VelmarRun, ASecondRunOfOneOptimizerIsRefused) {
  std::unique_ptr<TVelmarHarnessJob> lJob = ReadVelmarHarnessJobFile(FixturePath("wide-belts.json"));
  TVelmarHarnessOptions lOptions;
  int lCalls = 0;
  lOptions.BeforeRun = [&lCalls](TKvVelmarOptimizer& aOptimizer) {
    aOptimizer.SetOnFoundBetter([&lCalls](const TKvVelmarCandidate&) { ++lCalls; });
    aOptimizer.Run();
  };
  EXPECT_THROW(RunVelmarHarnessJob(*lJob, lOptions), EInvalidOpException);
  EXPECT_EQ(lCalls, 1);
}

TEST(VelmarRun, BadInputIsRefusedWithItsMessageBeforeAnySearch) {
  struct TCase {
    const char* Name;
    nlohmann::json::json_pointer Field;
    nlohmann::json Value;
    std::string Message;
  };
  const TCase lCases[] = {
      {"kerf", nlohmann::json::json_pointer("/material/kerf"), 50,
       "material.kerf is 0.500 mm. Velmar does not support a kerf (cuts are ideal lines); set material.kerf to 0."},
      {"no orientation", nlohmann::json::json_pointer("/pieces/0/spliceBeltReduction"), 300000,
       "piece 1.algorithmData.velmar.splice has no allowed orientation with a positive effective production "
       "length."},
      {"order group", nlohmann::json::json_pointer("/pieces/1/group"), 2,
       "piece 2: Velmar does not support order groups (group=2, order=0). Set the piece's group and order to 0, or "
       "assign the material to an algorithm that sequences order groups (LAYOUT_RULES rule 82: reject, never "
       "ignore)."},
      {"defects", nlohmann::json::json_pointer("/roll/defects"), nlohmann::json::array({1, 2}),
       "stock 7 has 2 defect(s). Velmar does not support stock defects; remove stock.defects or select another "
       "algorithm. Stock holes (stock.holes) remain supported."},
      {"mistyped length", nlohmann::json::json_pointer("/pieces/0/length"), "long",
       "job.pieces[0].length must be an integer."},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    nlohmann::json lJson = FixtureJson("belts-10m.json");
    lJson[lCase.Field] = lCase.Value;
    int lRuns = 0;
    TVelmarHarnessOptions lOptions;
    lOptions.BeforeRun = [&lRuns](TKvVelmarOptimizer&) { ++lRuns; };
    try {
      RunJson(lJson, lOptions);
      ADD_FAILURE() << "accepted";
    } catch (const EArgumentException& lError) {
      EXPECT_EQ(std::string(lError.what()), lCase.Message);
    }
    EXPECT_EQ(lRuns, 0);
  }
}

TEST(VelmarRun, WithOnlyOptionalBeltsOnOfferNothingIsSearchedOrHandedOver) {
  nlohmann::json lJson = FixtureJson("wide-belts.json");
  lJson["optimizer"]["optionalPriorityBelow"] = 5;
  const TVelmarHarnessResult lResult = RunJson(lJson);
  EXPECT_EQ(lResult.FoundBetterCalls, 0);
  EXPECT_EQ(lResult.WorkConsumed, 0);
}

TEST(VelmarRun, ALayoutMissingTheRequiredAnchorIsNeverHandedOver) {
  nlohmann::json lJson = FixtureJson("wide-belts.json");
  // A belt longer than the roll: no layout can hold it.
  lJson["pieces"].push_back({{"id", 9}, {"length", 950000}, {"width", 10000}, {"quantity", 1}});
  EXPECT_EQ(RunJson(lJson).FoundBetterCalls, 1);
  TVelmarHarnessOptions lOptions;
  lOptions.BeforeRun = [](TKvVelmarOptimizer& aOptimizer) {
    aOptimizer.SetRequiredAnchor(&aOptimizer.Pieces()[3], 1, false);
  };
  EXPECT_EQ(RunJson(lJson, lOptions).FoundBetterCalls, 0);
}

std::vector<std::string> TraceOf(nlohmann::json aJson, const TVelmarHarnessOptions& aBase = {}) {
  std::vector<std::string> lLines;
  TVelmarHarnessOptions lOptions = aBase;
  lOptions.Trace = [&lLines](const std::string& aLine) { lLines.push_back(aLine); };
  RunJson(aJson, lOptions);
  return lLines;
}

TEST(VelmarRun, TheFinalizeProfileTellsTheRunTimeTheSpacingTestAndEverySlot) {
  nlohmann::json lJson = FixtureJson("wide-belts.json");
  lJson["env"] = {{"KV_VELMAR_FINALIZE_PROFILE", "1"}};
  TVelmarHarnessOptions lOptions;
  lOptions.Clock = SteppingClock();
  const std::vector<std::string> lLines = TraceOf(lJson, lOptions);
  ASSERT_EQ(lLines.size(), 2u + cVelmarFinalizeSlots);
  EXPECT_EQ(lLines[0].rfind("KV_VELMAR_FINALIZE_PROFILE run_ms=", 0), 0u) << lLines[0];
  EXPECT_NE(lLines[0].find(" after_hard_ms=-1"), std::string::npos) << lLines[0];
  EXPECT_EQ(lLines[1].rfind("KV_VELMAR_FINALIZE_PROFILE spacing_calls=", 0), 0u) << lLines[1];
  EXPECT_EQ(lLines[2].rfind("KV_VELMAR_FINALIZE_PROFILE kind=emit calls=", 0), 0u) << lLines[2];
  EXPECT_EQ(lLines.back().rfind("KV_VELMAR_FINALIZE_PROFILE kind=emit-fallback calls=", 0), 0u) << lLines.back();

  // Past a hard deadline of 5 ms the run tells by how much.
  lJson["optimizer"]["timeoutHardCapMs"] = 5;
  const std::vector<std::string> lLate = TraceOf(lJson, lOptions);
  ASSERT_FALSE(lLate.empty());
  EXPECT_EQ(lLate[0].find(" after_hard_ms=-1"), std::string::npos) << lLate[0];
}

TEST(VelmarRun, TheBaseTraceTellsWhatTheStripSearchFound) {
  nlohmann::json lJson = FixtureJson("belts-10m.json");
  lJson["env"] = {{"KV_VELMAR_BASE_TRACE", "1"}};
  const std::vector<std::string> lLines = TraceOf(lJson);
  ASSERT_FALSE(lLines.empty());
  EXPECT_EQ(lLines[0].rfind("BASE_TRACE t=", 0), 0u);
  EXPECT_NE(lLines[0].find(" dfs_done placed="), std::string::npos) << lLines[0];
  EXPECT_TRUE(TraceOf(FixtureJson("belts-10m.json")).empty());
}

}  // namespace

namespace {

// A seeded job: a roll of 3 to 12 m by 1 to 2.5 m, sometimes with a top-left hole and top and bottom edging, and 2 to
// 6 belt types, some turnable, some narrow.
nlohmann::json SeededJob(unsigned aSeed) {
  std::mt19937 lRng(aSeed);
  const auto lPick = [&lRng](std::int64_t aLow, std::int64_t aHigh) {
    return std::uniform_int_distribution<std::int64_t>(aLow, aHigh)(lRng);
  };
  nlohmann::json lJob = FixtureJson("belts-10m.json");
  lJob["roll"]["length"] = lPick(3, 12) * 100000;
  lJob["roll"]["width"] = lPick(10, 25) * 10000;
  if (lPick(0, 2) == 0) lJob["roll"]["holes"] = {{{"x", 0}, {"y", 0}, {"length", 40000}, {"width", 30000}}};
  if (lPick(0, 2) == 0) lJob["roll"]["edging"] = {{"top", 1000}, {"bottom", 1000}};
  lJob["optimizer"]["workBudget"] = 2000000;
  lJob["pieces"] = nlohmann::json::array();
  const std::int64_t lTypes = lPick(2, 6);
  for (std::int64_t lI = 0; lI < lTypes; ++lI) {
    const std::int64_t lWidth = lPick(0, 4) == 0 ? lPick(5, 15) * 1000 : lPick(2, 9) * 10000;
    lJob["pieces"].push_back({{"id", lI + 1},
                              {"length", lPick(5, 40) * 10000},
                              {"width", lWidth},
                              {"quantity", lPick(1, 6)},
                              {"price", static_cast<double>(lPick(5, 90))},
                              {"weight", static_cast<double>(lPick(1, 9))},
                              {"canRotate", lPick(0, 1) == 1}});
  }
  return lJob;
}

// The same jobs with a threshold: belts of planning priority 3 are optional, those of 7 mandatory.
nlohmann::json SeededPriorityJob(unsigned aSeed) {
  nlohmann::json lJob = SeededJob(aSeed);
  lJob["optimizer"]["optionalPriorityBelow"] = 5;
  for (std::size_t lI = 0; lI < lJob["pieces"].size(); ++lI)
    lJob["pieces"][lI]["planningPriority"] = lI % 3 == 1 ? 3 : 7;
  return lJob;
}

TEST(VelmarRun, SeededJobsHandOverLayoutsThatPassTheCheckerTheSameEachTime) {
  int lFound = 0;
  for (unsigned lSeed = 1; lSeed <= 60; ++lSeed) {
    for (const bool lThreshold : {false, true}) {
      SCOPED_TRACE(testing::Message() << "seed " << lSeed << (lThreshold ? " with a threshold" : ""));
      const nlohmann::json lJob = lThreshold ? SeededPriorityJob(lSeed) : SeededJob(lSeed);
      const TVelmarHarnessResult lResult = RunJson(lJob);
      EXPECT_LE(lResult.FoundBetterCalls, 1);
      EXPECT_EQ(RunJson(lJob).Dump, lResult.Dump);
      if (lResult.Candidate) {
        ++lFound;
        EXPECT_EQ(VelmarCandidateFaults(*lResult.Candidate), "") << lJob.dump();
      }
    }
  }
  // Each of these jobs has a belt that fits its roll, and a mandatory one among them.
  EXPECT_EQ(lFound, 120);
}

// Under the threshold 5 (priorities 7 mandatory, 3 optional) a layout that places an optional belt leaves no
// mandatory belt out that would still fit one of its free rectangles (plain waste or a remnant step).
TEST(VelmarRun, NoLayoutPlacesAnOptionalBeltWhileAMandatoryOneThatFitsStaysOut) {
  int lWithOptional = 0;
  for (unsigned lSeed = 1; lSeed <= 60; ++lSeed) {
    SCOPED_TRACE(testing::Message() << "seed " << lSeed);
    const nlohmann::json lJob = SeededPriorityJob(lSeed);
    const TVelmarHarnessResult lResult = RunJson(lJob);
    if (!lResult.Candidate) continue;
    const TKvVelmarCandidate& lC = *lResult.Candidate;
    bool lOptionalPlaced = false;
    for (std::size_t lP = 0; lP < lJob["pieces"].size(); ++lP) {
      if (lJob["pieces"][lP]["planningPriority"] == 3 && PlacedOf(lC, lJob["pieces"][lP]["id"]) > 0)
        lOptionalPlaced = true;
    }
    if (!lOptionalPlaced) continue;
    ++lWithOptional;
    std::vector<TVelmarRect> lFree = lC.Waste;
    for (const TVelmarStairWaste& lStair : lC.ReusableWaste)
      lFree.insert(lFree.end(), lStair.Steps.begin(), lStair.Steps.end());
    TVelmarStripRules lRules;
    lRules.Roll = lC.Roll;
    lRules.Material = lC.Material;
    lRules.Device = lC.Device;
    const TKvVelmarPieces& lPieces = lResult.Job->Pieces;
    for (int lP = 0; lP < lPieces.Count(); ++lP) {
      const TKvVelmarPiece& lPiece = lPieces[lP];
      if (lPiece.PlanningPriority < 5 || PlacedOf(lC, lPiece.Id) >= lPiece.Quantity) continue;
      for (const TVelmarRect& lRect : lFree)
        EXPECT_FALSE(PendingFitsFreeRect(lRules, 5, MakePendingPiece(lPiece, 1, false), lRect))
            << "belt " << lPiece.Id << " fits " << lRect.X << "," << lRect.Y << " " << lRect.RectLength << "x"
            << lRect.RectWidth << "\n"
            << lResult.Dump;
    }
  }
  EXPECT_GT(lWithOptional, 0);
}

// With a threshold the strip search keeps base contenders, and the run hands over the winner among them and the
// incumbent; switched off, no contender is kept and the incumbent is the only finalist.
TEST(VelmarRun, BaseContendersBecomeFinalistsOfThresholdRuns) {
  int lWithContenders = 0;
  for (unsigned lSeed = 1; lSeed <= 60; ++lSeed) {
    SCOPED_TRACE(testing::Message() << "seed " << lSeed);
    nlohmann::json lJob = SeededPriorityJob(lSeed);
    lJob["env"] = {{"KV_VELMAR_BASE_TRACE", "1"}};
    const auto lHas = [](const std::vector<std::string>& aLines, const std::string& aText) {
      for (const std::string& lLine : aLines)
        if (lLine.find(aText) != std::string::npos) return true;
      return false;
    };
    const std::vector<std::string> lLines = TraceOf(lJob);
    // Contenders kept to the end of the strip search (a later incumbent may drop them all).
    if (!lHas(lLines, " dfs_done ") || lHas(lLines, " contenders=0 ")) continue;
    ++lWithContenders;
    EXPECT_TRUE(lHas(lLines, " finalist kind=incumbent ")) << lJob.dump();
    EXPECT_TRUE(lHas(lLines, " select winner=")) << lJob.dump();
    const TVelmarHarnessResult lResult = RunJson(lJob);
    ASSERT_NE(lResult.Candidate, nullptr);
    EXPECT_EQ(VelmarCandidateFaults(*lResult.Candidate), "");
    // The seeds join the finalists as contenders of their own; without them and the base contenders the
    // incumbent is alone.
    lJob["env"]["KV_VELMAR_BASE_CONTENDERS"] = "0";
    lJob["env"]["KV_VELMAR_WIDTH_FILL_SEED"] = "0";
    lJob["env"]["KV_VELMAR_EXCLUSIVE_SEED"] = "0";
    const std::vector<std::string> lOff = TraceOf(lJob);
    EXPECT_FALSE(lHas(lOff, " contender_kept ")) << lJob.dump();
    EXPECT_FALSE(lHas(lOff, " select winner=")) << lJob.dump();
  }
  EXPECT_GT(lWithContenders, 0);
}

}  // namespace

namespace {

// A small roll job under a fill depth of 1, with the material and search settings the phase jobs share; aPieces
// are the belts, and aOptimizer adds to the shared search settings.
nlohmann::json PhaseJob(std::int64_t aLength, std::int64_t aWidth, const char* aPieces,
                        const nlohmann::json& aOptimizer = nlohmann::json::object()) {
  nlohmann::json lJob = nlohmann::json::parse(R"({
    "material": {"pricePerSqM": 10.0, "cutCostPerMeter": 0.1,
                 "reusable": {"enabled": true, "minLongerLength": 50000, "minShorterLength": 20000,
                              "valueFactor": 0.5}},
    "optimizer": {"workBudget": 3000000, "recursiveFillMaxDepth": 1, "recursiveFillMaxRects": 6,
                  "recursiveFillMaxAnchors": 10, "recursiveFillMaxOptions": 14}
  })");
  lJob["roll"] = {{"id", 1}, {"length", aLength}, {"width", aWidth}};
  lJob["optimizer"].update(aOptimizer);
  lJob["pieces"] = nlohmann::json::parse(aPieces);
  return lJob;
}

// A 6 m x 1.4 m roll with four belt types (15 belts): the strip search and the fill place 4, which leaves the later
// phases room to do better.
nlohmann::json FourTypesJob() {
  return PhaseJob(600000, 140000, R"([
      {"id": 1, "length": 350000, "width": 30000, "quantity": 5, "price": 6.0, "canRotate": true},
      {"id": 2, "length": 210000, "width": 50000, "quantity": 2, "price": 65.0, "canRotate": true},
      {"id": 3, "length": 300000, "width": 40000, "quantity": 2, "price": 86.0},
      {"id": 4, "length": 380000, "width": 80000, "quantity": 6, "price": 6.0}
    ])");
}

// A 6 m x 2.1 m roll with five belt types (25 belts).
nlohmann::json FiveTypesJob() {
  return PhaseJob(600000, 210000, R"([
      {"id": 1, "length": 130000, "width": 50000, "quantity": 6, "price": 10.0},
      {"id": 2, "length": 130000, "width": 50000, "quantity": 5, "price": 31.0, "canRotate": true},
      {"id": 3, "length": 60000, "width": 90000, "quantity": 4, "price": 63.0, "canRotate": true},
      {"id": 4, "length": 360000, "width": 50000, "quantity": 4, "price": 16.0, "canRotate": true},
      {"id": 5, "length": 190000, "width": 20000, "quantity": 6, "price": 39.0, "canRotate": true}
    ])");
}

// A 5 m x 1.3 m roll under the threshold 5 (priorities 7 mandatory, 3 optional).
nlohmann::json ThresholdJob() {
  return PhaseJob(500000, 130000, R"([
      {"id": 1, "length": 260000, "width": 50000, "quantity": 2, "price": 67.0, "canRotate": true,
       "planningPriority": 3},
      {"id": 2, "length": 350000, "width": 60000, "quantity": 4, "price": 38.0, "planningPriority": 7},
      {"id": 3, "length": 120000, "width": 70000, "quantity": 5, "price": 27.0, "planningPriority": 3},
      {"id": 4, "length": 200000, "width": 50000, "quantity": 6, "price": 51.0, "planningPriority": 7},
      {"id": 5, "length": 180000, "width": 60000, "quantity": 3, "price": 5.0, "canRotate": true, "planningPriority": 7}
    ])",
                  {{"optionalPriorityBelow", 5}});
}

// Each later phase on a job where its layout is the one handed over: the run with the phase beats the same run
// without it (the phases after it switched off in both, so the gain is the phase's own), both layouts pass the
// checker, and where the phase traces its result the trace says it was taken.
TEST(VelmarRun, EachLaterPhaseWinsOnItsJob) {
  using TEnv = std::map<std::string, std::string>;
  struct TCase {
    const char* Name;
    nlohmann::json Job;
    TEnv Without;
    TEnv With;
    bool FromEmptyPurpose;  // the run with the phase has the from-empty purpose
    std::vector<std::string> Traced;
  };
  const std::string cNoRepair = "KV_VELMAR_LNS_FRACS";
  const TCase lCases[] = {
      {"the late fill of the finalists",
       FourTypesJob(),
       {{cNoRepair, "1"}, {"KV_VELMAR_LATE_FILL", "0"}},
       {{cNoRepair, "1"}, {"KV_VELMAR_LATE_FILL", "1"}},
       false,
       {" late_fill_verdict base_placed=", " accept=1"}},
      {"the beam fill", FourTypesJob(), {{cNoRepair, "1"}}, {{cNoRepair, "1"}, {"KV_VELMAR_BEAM", "1"}}, false, {}},
      {"the strip-removal repair", FiveTypesJob(), {{cNoRepair, "1"}}, {}, false, {}},
      {"the from-empty restart", FourTypesJob(), {}, {}, true, {"FE rollW=140000 rollL=600000 pend=15 "}},
      {"the width-fill seed",
       ThresholdJob(),
       {{"KV_VELMAR_WIDTH_FILL_SEED", "0"}},
       {},
       false,
       {" width_fill_seed placed=", " kept finalists=", " select winner=contender "}},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    nlohmann::json lWithout = lCase.Job;
    nlohmann::json lWith = lCase.Job;
    lWithout["env"] = lCase.Without;
    lWith["env"] = lCase.With;
    lWith["env"]["KV_VELMAR_BASE_TRACE"] = "1";
    lWith["env"]["KV_VELMAR_FE_TRACE"] = "1";
    if (lCase.FromEmptyPurpose) lWith["optimizer"]["fromEmpty"] = true;
    std::vector<std::string> lLines;
    TVelmarHarnessOptions lOptions;
    lOptions.Trace = [&lLines](const std::string& aLine) { lLines.push_back(aLine); };
    const TVelmarHarnessResult lOff = RunJson(lWithout);
    const TVelmarHarnessResult lOn = RunJson(lWith, lOptions);
    ASSERT_NE(lOff.Candidate, nullptr);
    ASSERT_NE(lOn.Candidate, nullptr);
    EXPECT_EQ(VelmarCandidateFaults(*lOff.Candidate), "") << lOff.Dump;
    EXPECT_EQ(VelmarCandidateFaults(*lOn.Candidate), "") << lOn.Dump;
    EXPECT_GE(lOn.Candidate->PlacedCount(), lOff.Candidate->PlacedCount());
    EXPECT_GT(lOn.Candidate->Score(), lOff.Candidate->Score() + 1e-7) << lOff.Dump << "\n" << lOn.Dump;
    for (const std::string& lText : lCase.Traced) {
      EXPECT_TRUE(std::any_of(lLines.begin(), lLines.end(),
                              [&lText](const std::string& aLine) { return aLine.find(lText) != std::string::npos; }))
          << lText << "\n"
          << ::testing::PrintToString(lLines);
    }
  }
}

}  // namespace
