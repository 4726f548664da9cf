// The quality table: a real job of every algorithm family run by the engine program under a combination limit on
// one processor, so that its layout is the same on any machine and under any load, and its figures held to the
// references stored in reference.json beside this file. A figure worse than its reference fails the case with the
// job, the figure, the reference and the difference; a better one passes and is reported, so that the reference can
// be raised in the same change. Every layout also passes the kernel's layout checker.
//
// The table's cases on the public benchmark instances read them, at run time, from the folder the build names in
// ORLENT_BENCH_DATA, each turned into a job as the instance runners turn it, and hold their figures to
// bench-data-reference.json; without that folder they are skipped, so that the table runs on the repository alone.
#include <sched.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine_run.h"
#include "instance_documents.h"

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

// How the files of an instance set become a job: by the converter of the runner that reads that set.
enum class TInstanceSet { Glass, Bars, Shapes, Rectangles };

struct TBenchDataCase {
  const char* theName;      // the key of its reference
  TInstanceSet theSet;      // how its files are read
  const char* theFolder;    // under the bench-data folder
  const char* theInstance;  // its file name without the suffix (a glass or rectangle set: without "_items.csv")
  const char* theAlgorithm;
  std::int64_t theCombinations;
  // The glass jumbos, with their hundreds of defects, send the guillotine search into its searches bounded by time
  // budgets of their own besides the combination limit: the jumbos used and the pieces placed are the same from run
  // to run, where the pieces lie on a jumbo is not, so that how far along the stock the layout reaches is not held.
  bool theLayoutOnSheetVaries = false;
};

// A few public instances per family, the small ones, each within a few seconds: the glass jumbos with defects and
// stacks, bin packing bars of several sets, irregular strips and rectangle bins.
const TBenchDataCase cBenchDataCases[] = {
    {"guillotine2D_roadef2018_A1", TInstanceSet::Glass, "rect2d/roadef2018", "A1", "guillotine2D", 20000, true},
    {"guillotine2D_roadef2018_A5", TInstanceSet::Glass, "rect2d/roadef2018", "A5", "guillotine2D", 20000, true},
    {"linear_N1C1W1_A", TInstanceSet::Bars, "onedim", "N1C1W1_A", "linear", 20000},
    {"linear_Falkenauer_t60_00", TInstanceSet::Bars, "onedim", "Falkenauer_t60_00", "linear", 20000},
    {"linear_Schwerin1_BPP1", TInstanceSet::Bars, "onedim", "Schwerin1_BPP1", "linear", 20000},
    {"linear_Waescher_TEST0005", TInstanceSet::Bars, "onedim", "Waescher_TEST0005", "linear", 20000},
    {"anyShapes_fu", TInstanceSet::Shapes, "nesting", "fu", "any-shapes", 20000},
    {"anyShapes_jakobs1", TInstanceSet::Shapes, "nesting", "jakobs1", "any-shapes", 20000},
    {"anyShapes_albano", TInstanceSet::Shapes, "nesting", "albano", "any-shapes", 20000},
    {"rectangles_Class_01_2bp_40_1", TInstanceSet::Rectangles, "rect2d/berkey1987", "Class_01.2bp_40_1", "rectangles",
     20000},
    {"stripes_Class_07_2bp_40_1", TInstanceSet::Rectangles, "rect2d/martello1998", "Class_07.2bp_40_1", "stripes",
     20000},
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
    {"density", true, 1e-6}, {"usedLength", false, 0.01}, {"stripLength", false, 0.01},
};

// Which figures a job has besides the common ones (see Figures).
struct TFigureSet {
  bool theStrip = false;                // the strip length
  bool theLayoutOnSheetVaries = false;  // no usedLength
};

// The figures of an output document: stock items cut, pieces placed, waste (area of sheets, length of bars), the
// share of the stock the pieces use and, on sheets and rolls, how far along its stock the layout reaches. On a strip
// (a sheet as long as the strip is high and wide enough for every piece) also how far across it the outlines reach:
// the length of strip used, which the sheet's own figures do not show.
TJson Figures(const TJson& aOutput, const TFigureSet& aSet) {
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
  if (!lBars && !aSet.theLayoutOnSheetVaries) lFigures["usedLength"] = bench::GreatestPieceEnd(aOutput);
  if (aSet.theStrip) lFigures["stripLength"] = std::round(bench::nesting::UsedLength(aOutput).first * 100) / 100;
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

TJson ReadReferences(const char* aPath) { return TJson::parse(bench::ReadFile(aPath)); }

const TJson& ExampleReferences() {
  static const TJson lReferences = ReadReferences(ORLENT_QUALITY_REFERENCE);
  return lReferences;
}

const TJson& BenchDataReferences() {
  static const TJson lReferences = ReadReferences(ORLENT_BENCH_DATA_REFERENCE);
  return lReferences;
}

TJson ReferenceOf(const TJson& aReferences, const std::string& aName) {
  const TJson& lCases = aReferences.at("cases");
  return lCases.contains(aName) ? lCases.at(aName) : TJson::object();
}

// What one run of a job gave: its figures, the layout checker's faults and the figures worse than the reference.
struct TCaseRun {
  TJson theFigures;
  std::vector<std::string> theFaults;
  std::vector<std::string> theWorse;
  fs::path theFolder;
};

// The figures of aFigures worse than aReference, each as "<figure> is <value>, its reference <value>: worse by <d>";
// the better ones are printed.
std::vector<std::string> WorseFigures(const std::string& aName, const TJson& aFigures, const TJson& aReference) {
  std::vector<std::string> lWorse;
  for (const TFigure& lFigure : cFigures) {
    if (!aReference.contains(lFigure.theName) || !aFigures.contains(lFigure.theName)) continue;
    const double lWas = aReference.at(lFigure.theName).get<double>();
    const double lIs = aFigures.at(lFigure.theName).get<double>();
    const double lGain = lFigure.theHigherIsBetter ? lIs - lWas : lWas - lIs;
    if (lGain < -lFigure.theTolerance)
      lWorse.push_back(fmt::format("{} is {:g}, its reference {:g}: worse by {:g}", lFigure.theName, lIs, lWas,
                                   std::fabs(lIs - lWas)));
    else if (lGain > lFigure.theTolerance)
      std::cout << fmt::format("{}: {} is {:g}, better than its reference {:g}: raise the reference", aName,
                               lFigure.theName, lIs, lWas)
                << std::endl;
  }
  return lWorse;
}

// One run of aInput (its materials already set) by the engine program under aCombinations on one processor.
void RunOnce(const std::string& aName, const std::string& aInputText, std::int64_t aCombinations,
             const TFigureSet& aSet, const TJson& aReference, TCaseRun& aRun) {
  aRun.theFolder = fs::temp_directory_path() / fmt::format("orlent-quality-{}-{}", aName, getpid());
  const fs::path& lFolder = aRun.theFolder;
  fs::remove_all(lFolder);
  fs::create_directories(lFolder / "home");
  bench::WriteFile(lFolder / "input.json", aInputText);
  bench::WriteFile(lFolder / "config.json", CaseConfig(aCombinations).dump(2));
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
      << aName << ": the engine ended with exit code " << lRun.theExitCode << ", signal " << lRun.theSignal
      << (lRun.theTimedOut ? " (timed out)" : "") << "; its files are in " << lFolder;
  const std::string lOutputText = bench::ReadFile(lFolder / "output.json");
  aRun.theFigures = Figures(TJson::parse(lOutputText), aSet);
  std::cout << "quality figures of " << aName << ": " << aRun.theFigures.dump() << std::endl;
  bench::CheckWithKernel(aInputText, lOutputText, 20, aRun.theFaults);
  aRun.theWorse = WorseFigures(aName, aRun.theFigures, aReference);
}

// A few searches also step down by the time they take (see the README), so a job whose figures came out worse runs
// again before they count: a change that made it worse does so on every run.
constexpr int cRunsBeforeWorseCounts = 3;

// One job of the table: aInput with every material set to aAlgorithm, run by the engine program under aCombinations
// on one processor, its layout checked and its figures held to aReference. aJob names the case and where its job
// comes from in a failure; aSet says which figures it has.
void RunAndHold(const std::string& aName, const std::string& aJob, TJson aInput, const char* aAlgorithm,
                std::int64_t aCombinations, const TFigureSet& aSet, const TJson& aReference) {
  for (TJson& lMaterial : aInput.at("materials")) lMaterial["algorithm"] = aAlgorithm;
  const std::string lInputText = aInput.dump(2);
  TCaseRun lRun;
  for (int lAttempt = 1; lAttempt <= cRunsBeforeWorseCounts; ++lAttempt) {
    lRun = TCaseRun{};
    RunOnce(aName, lInputText, aCombinations, aSet, aReference, lRun);
    if (::testing::Test::HasFatalFailure()) return;
    for (const std::string& lFault : lRun.theFaults) ADD_FAILURE() << aName << ": layout fault: " << lFault;
    if (!lRun.theFaults.empty() || lRun.theWorse.empty()) break;
    if (lAttempt < cRunsBeforeWorseCounts)
      std::cout << aName << ": run " << lAttempt << " came out worse (" << lRun.theWorse.front() << "); again"
                << std::endl;
  }
  for (const std::string& lWorse : lRun.theWorse) ADD_FAILURE() << aJob << ": " << lWorse;
  if (!::testing::Test::HasFailure()) fs::remove_all(lRun.theFolder);
}

void PrintTo(const TQualityCase& aCase, std::ostream* aOut) { *aOut << aCase.theName; }

class QualityTable : public testing::TestWithParam<TQualityCase> {};

TEST_P(QualityTable, HoldsItsReference) {
  const TQualityCase& lCase = GetParam();
  TJson lInput =
      TJson::parse(bench::ReadFile(fs::path(ORLENT_EXAMPLES_DIR) / (std::string(lCase.theExample) + ".json")));
  for (const char* lList : {"pieces", "stock"})
    for (TJson& lItem : lInput.at(lList))
      lItem["quantity"] = lItem.value("quantity", std::int64_t{1}) * lCase.theQuantityFactor;
  RunAndHold(lCase.theName,
             fmt::format("{} ({} on examples/{}.json)", lCase.theName, lCase.theAlgorithm, lCase.theExample),
             std::move(lInput), lCase.theAlgorithm, lCase.theCombinations, TFigureSet{},
             ReferenceOf(ExampleReferences(), lCase.theName));
}

INSTANTIATE_TEST_SUITE_P(Families, QualityTable, testing::ValuesIn(cCases),
                         [](const testing::TestParamInfo<TQualityCase>& aInfo) { return aInfo.param.theName; });

// The instance as its runner makes it into a job.
TJson BenchDataInput(const TBenchDataCase& aCase, const fs::path& aData) {
  const fs::path lFolder = aData / aCase.theFolder;
  const std::string lInstance = aCase.theInstance;
  switch (aCase.theSet) {
    case TInstanceSet::Glass:
      return TJson::parse(bench::roadef2018::InputDocument(bench::roadef2018::LoadInstance(lFolder, lInstance)));
    case TInstanceSet::Bars:
      return TJson::parse(
          bench::onedim::InputDocument(bench::onedim::LoadInstance(lFolder / (lInstance + ".txt")), true));
    case TInstanceSet::Shapes: return bench::nesting::ReadInstance(lFolder / (lInstance + ".json")).Input;
    case TInstanceSet::Rectangles: {
      // Bin packing sets: identical sheets, all items, turned pieces allowed.
      const std::string lSet = fs::path(aCase.theFolder).filename().string();
      const bench::rect2d::TSetInfo lInfo{lSet.c_str(), false, false};
      return TJson::parse(
          bench::rect2d::InputDocument(bench::rect2d::LoadInstance(lFolder, lInstance, lInfo), true, ""));
    }
  }
  throw std::logic_error("unknown instance set");
}

void PrintTo(const TBenchDataCase& aCase, std::ostream* aOut) { *aOut << aCase.theName; }

class QualityTableBenchData : public testing::TestWithParam<TBenchDataCase> {};

TEST_P(QualityTableBenchData, HoldsItsReference) {
  const TBenchDataCase& lCase = GetParam();
  const fs::path lData = ORLENT_BENCH_DATA;
  if (lData.empty())
    GTEST_SKIP() << "the cases on the public instances run when the build names their folder: cmake "
                    "-DORLENT_BENCH_DATA=/path/to/bench-data, then ctest -L quality";
  ASSERT_TRUE(fs::is_directory(lData / lCase.theFolder))
      << lCase.theName << ": no folder " << (lData / lCase.theFolder) << " (ORLENT_BENCH_DATA is " << lData << ")";
  TJson lInput;
  try {
    lInput = BenchDataInput(lCase, lData);
  } catch (const std::exception& lError) {
    FAIL() << lCase.theName << ": cannot read " << lCase.theFolder << "/" << lCase.theInstance << ": " << lError.what();
  }
  RunAndHold(
      lCase.theName,
      fmt::format("{} ({} on bench-data {}/{})", lCase.theName, lCase.theAlgorithm, lCase.theFolder, lCase.theInstance),
      std::move(lInput), lCase.theAlgorithm, lCase.theCombinations,
      TFigureSet{lCase.theSet == TInstanceSet::Shapes, lCase.theLayoutOnSheetVaries},
      ReferenceOf(BenchDataReferences(), lCase.theName));
}

INSTANTIATE_TEST_SUITE_P(BenchData, QualityTableBenchData, testing::ValuesIn(cBenchDataCases),
                         [](const testing::TestParamInfo<TBenchDataCase>& aInfo) { return aInfo.param.theName; });

// Every case has its reference, and every reference a case: a case added without one, or one left behind, shows.
// The bench-data references are held to their cases without the instances.
TEST(QualityReferences, NameEveryCaseOnce) {
  std::vector<std::string> lExamples, lBenchData;
  for (const TQualityCase& lCase : cCases) lExamples.push_back(lCase.theName);
  for (const TBenchDataCase& lCase : cBenchDataCases) lBenchData.push_back(lCase.theName);
  const struct {
    const char* theFile;
    const TJson& theReferences;
    const std::vector<std::string>& theNames;
  } lTables[] = {{"reference.json", ExampleReferences(), lExamples},
                 {"bench-data-reference.json", BenchDataReferences(), lBenchData}};
  for (const auto& lTable : lTables) {
    SCOPED_TRACE(lTable.theFile);
    const TJson& lCases = lTable.theReferences.at("cases");
    EXPECT_TRUE(lTable.theReferences.contains("commit")) << "the references do not say at which commit they were taken";
    std::size_t lFound = 0;
    for (const std::string& lName : lTable.theNames) {
      EXPECT_TRUE(lCases.contains(lName)) << lName << " has no reference";
      lFound += lCases.contains(lName) ? 1 : 0;
    }
    EXPECT_EQ(lFound, lCases.size()) << lTable.theFile << " holds references of cases the table no longer has";
  }
}

}  // namespace
