// The quality table: a real job of every algorithm family run by the engine program under a combination limit on
// one processor, so that its layout is the same on any machine and under any load, and its figures held to the
// references stored in reference.json beside this file. A figure worse than its reference fails the case with the
// job, the figure, the reference and the difference; a better one passes and is reported, so that the reference can
// be raised in the same change. Every layout also passes the kernel's layout checker.
#include <sched.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine_run.h"

namespace {

namespace fs = std::filesystem;
using bench::TJson;

struct TQualityCase {
  const char* theName;       // the key of its reference
  const char* theExample;    // the job in examples/
  const char* theAlgorithm;  // every material of the job is set to it
  std::int64_t theCombinations;
  std::int64_t theQuantityFactor = 1;  // every piece's and every stock item's quantity times this
};

// A few jobs per family, the smallest set that tells the families apart: each example as it is and with its
// quantities multiplied, on its own family and on the families that take the same stock; each runs within a second
// or two.
const TQualityCase cCases[] = {
    {"rectangles_kitchen_cabinets", "kitchen-cabinets", "rectangles", 20000},
    {"rectangles_kitchen_cabinets_x3", "kitchen-cabinets", "rectangles", 20000, 3},
    {"guillotine2D_offcuts_with_defects", "offcuts-with-defects", "guillotine2D", 20000},
    {"guillotine2D_kitchen_cabinets", "kitchen-cabinets", "guillotine2D", 20000},
    {"guillotine2D_shelving_grain", "shelving-grain", "guillotine2D", 2000000},
    {"stripes_shelving_grain", "shelving-grain", "stripes", 20000},
    {"stripes_kitchen_cabinets", "kitchen-cabinets", "stripes", 20000},
    {"stripes_shelving_grain_x3", "shelving-grain", "stripes", 20000, 3},
    {"ostra_kitchen_cabinets", "kitchen-cabinets", "ostra", 20000},
    {"ostra_kitchen_cabinets_x2", "kitchen-cabinets", "ostra", 20000, 2},
    {"ostra_shelving_grain", "shelving-grain", "ostra", 20000},
    {"linear_aluminium_frames", "aluminium-frames", "linear", 20000},
    {"linear_aluminium_frames_x3", "aluminium-frames", "linear", 20000, 3},
    {"anyShapes_any_shapes", "any-shapes", "any-shapes", 20000},
    {"anyShapes_any_shapes_x2", "any-shapes", "any-shapes", 20000, 2},
    {"velmar_belt_roll", "belt-roll", "velmar", 2000000},
    {"velmar_belt_roll_x2", "belt-roll", "velmar", 2000000, 2},
};

// The example's workshop try with its time limits and its switch by time taken out: the combination limit alone
// ends the run.
TJson CaseConfig(std::int64_t aCombinations) {
  return TJson::parse(fmt::format(R"({{"version": 3, "profiles": [{{
    "name": "quality", "active": true,
    "algorithms": {{"deduction": true, "lastStockItem": true, "grouping": true,
                    "adaptive": {{"enabled": true, "level": 1}}}},
    "limits": {{"single": {{"maxCombinations": {{"enabled": true, "limit": {}}}}}}},
    "advanced": {{"dynamicMethodSwitch": {{"enabled": false}}}}}}]}})",
                                  aCombinations));
}

// How a figure compares: which way is better, and how far it may move before it counts (the output's rounding).
struct TFigure {
  const char* theName;
  bool theHigherIsBetter;
  double theTolerance;
};
const TFigure cFigures[] = {
    {"stock", false, 0.0},   {"placed", true, 0.0},       {"waste", false, 0.01},
    {"density", true, 1e-6}, {"usedLength", false, 0.01},
};

// The figures of an output document: stock items cut, pieces placed, waste (area of sheets, length of bars), the
// share of the stock the pieces use and, on sheets and rolls, how far along its stock the layout reaches.
TJson Figures(const TJson& aOutput) {
  const TJson& lStatistics = aOutput.at("statistics");
  const TJson& l2d = lStatistics.at("2d");
  const TJson& l1d = lStatistics.at("1d");
  std::int64_t lStock = 0;
  for (const TJson& lCutting : aOutput.at("cuttings")) lStock += lCutting.at("quantity").get<std::int64_t>();
  const bool lBars = l1d.at("length").get<double>() > 0;
  const double lField = lBars ? l1d.at("length").get<double>() : l2d.at("field").get<double>();
  const double lUsed = lBars ? l1d.at("usedLength").get<double>() : l2d.at("usedField").get<double>();
  TJson lFigures = TJson::object();
  lFigures["stock"] = lStock;
  lFigures["placed"] = lStatistics.at("usedPieceCount");
  lFigures["waste"] = lBars ? l1d.at("wasteLength") : l2d.at("wasteField");
  lFigures["density"] = lField > 0 ? std::round(lUsed / lField * 1e6) / 1e6 : 0.0;
  // On sheets and rolls: how far along its stock the layout reaches (a bar's length is its stock count's business).
  if (!lBars) lFigures["usedLength"] = bench::GreatestPieceEnd(aOutput);
  return lFigures;
}

// The test's thread on one processor of those it may use while the engine starts: the engine counts its processors
// from what it inherits, so it runs one task at a time with one thread in every search.
class TOneProcessor {
 public:
  TOneProcessor() {
    if (sched_getaffinity(0, sizeof theSaved, &theSaved) != 0) return;
    cpu_set_t lOne;
    CPU_ZERO(&lOne);
    for (int lCpu = 0; lCpu < CPU_SETSIZE; ++lCpu)
      if (CPU_ISSET(lCpu, &theSaved)) {
        CPU_SET(lCpu, &lOne);
        break;
      }
    theSet = sched_setaffinity(0, sizeof lOne, &lOne) == 0;
  }
  ~TOneProcessor() {
    if (theSet) sched_setaffinity(0, sizeof theSaved, &theSaved);
  }
  TOneProcessor(const TOneProcessor&) = delete;
  TOneProcessor& operator=(const TOneProcessor&) = delete;
  bool IsSet() const { return theSet; }

 private:
  cpu_set_t theSaved{};
  bool theSet = false;
};

const TJson& References() {
  static const TJson lReferences = TJson::parse(bench::ReadFile(ORLENT_QUALITY_REFERENCE));
  return lReferences;
}

void PrintTo(const TQualityCase& aCase, std::ostream* aOut) { *aOut << aCase.theName; }

class QualityTable : public testing::TestWithParam<TQualityCase> {};

TEST_P(QualityTable, HoldsItsReference) {
  const TQualityCase& lCase = GetParam();
  const TJson& lCases = References().at("cases");
  const TJson lReference = lCases.contains(lCase.theName) ? lCases.at(lCase.theName) : TJson::object();
  TJson lInput =
      TJson::parse(bench::ReadFile(fs::path(ORLENT_EXAMPLES_DIR) / (std::string(lCase.theExample) + ".json")));
  for (TJson& lMaterial : lInput.at("materials")) lMaterial["algorithm"] = lCase.theAlgorithm;
  for (const char* lList : {"pieces", "stock"})
    for (TJson& lItem : lInput.at(lList))
      lItem["quantity"] = lItem.value("quantity", std::int64_t{1}) * lCase.theQuantityFactor;
  const fs::path lFolder = fs::temp_directory_path() / fmt::format("orlent-quality-{}-{}", lCase.theName, getpid());
  fs::remove_all(lFolder);
  fs::create_directories(lFolder / "home");
  const std::string lInputText = lInput.dump(2);
  bench::WriteFile(lFolder / "input.json", lInputText);
  bench::WriteFile(lFolder / "config.json", CaseConfig(lCase.theCombinations).dump(2));
  bench::TProcessResult lRun;
  {
    const TOneProcessor lOne;
    ASSERT_TRUE(lOne.IsSet()) << "the test cannot keep the engine on one processor";
    lRun = bench::RunEngine(ORLENT_ENGINE_PATH,
                            {"-q", "-c:" + (lFolder / "config.json").string(),
                             "-i:" + (lFolder / "input.json").string(), "-o:" + (lFolder / "output.json").string()},
                            lFolder, 120);
  }
  ASSERT_TRUE(lRun.theStarted && !lRun.theTimedOut && lRun.theSignal == 0 && lRun.theExitCode == 0)
      << lCase.theName << ": the engine ended with exit code " << lRun.theExitCode << ", signal " << lRun.theSignal
      << (lRun.theTimedOut ? " (timed out)" : "") << "; its files are in " << lFolder;
  const std::string lOutputText = bench::ReadFile(lFolder / "output.json");
  const TJson lFigures = Figures(TJson::parse(lOutputText));
  std::cout << "quality figures of " << lCase.theName << ": " << lFigures.dump() << std::endl;

  std::vector<std::string> lFaults;
  bench::CheckWithKernel(lInputText, lOutputText, 20, lFaults);
  for (const std::string& lFault : lFaults) ADD_FAILURE() << lCase.theName << ": layout fault: " << lFault;

  for (const TFigure& lFigure : cFigures) {
    if (!lReference.contains(lFigure.theName) || !lFigures.contains(lFigure.theName)) continue;
    const double lWas = lReference.at(lFigure.theName).get<double>();
    const double lIs = lFigures.at(lFigure.theName).get<double>();
    const double lGain = lFigure.theHigherIsBetter ? lIs - lWas : lWas - lIs;
    if (lGain < -lFigure.theTolerance)
      ADD_FAILURE() << fmt::format("{} ({} on examples/{}.json): {} is {:g}, its reference {:g}: worse by {:g}",
                                   lCase.theName, lCase.theAlgorithm, lCase.theExample, lFigure.theName, lIs, lWas,
                                   std::fabs(lIs - lWas));
    else if (lGain > lFigure.theTolerance)
      std::cout << fmt::format("{}: {} is {:g}, better than its reference {:g}: raise the reference", lCase.theName,
                               lFigure.theName, lIs, lWas)
                << std::endl;
  }
  if (!HasFailure()) fs::remove_all(lFolder);
}

INSTANTIATE_TEST_SUITE_P(Families, QualityTable, testing::ValuesIn(cCases),
                         [](const testing::TestParamInfo<TQualityCase>& aInfo) { return aInfo.param.theName; });

// Every case has its reference, and every reference a case: a case added without one, or one left behind, shows.
TEST(QualityReferences, NameEveryCaseOnce) {
  const TJson& lCases = References().at("cases");
  EXPECT_TRUE(References().contains("commit")) << "the references do not say at which commit they were taken";
  std::size_t lFound = 0;
  for (const TQualityCase& lCase : cCases) {
    EXPECT_TRUE(lCases.contains(lCase.theName)) << lCase.theName << " has no reference";
    lFound += lCases.contains(lCase.theName) ? 1 : 0;
  }
  EXPECT_EQ(lFound, lCases.size()) << "reference.json holds references of cases the table no longer has";
}

}  // namespace
