// The kitchen example planned with "ostra" through the command line: sound layouts with every piece, the shift
// plan on every cut, a defect left free, a piece too large for any sheet left over, remnants of remnant size, and
// the same output twice from a run that does not depend on the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Driver/uDmNxCommon.h"
#include "Json/uKvJsonText.h"
#include "Layout/uLayoutChecker.h"
#include "support/LayoutFixture.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "uNxOutputCheck.h"

namespace {

class OrlentEngineOstra : public testing::Test {
 protected:
  std::string Write(const std::string& aName, const std::string& aText) const {
    const std::string lPath = theHome.File(aName);
    std::ofstream(lPath, std::ios::binary) << aText;
    return lPath;
  }
  static TKvJson ReadJson(const std::string& aPath) {
    std::ifstream lStream(aPath, std::ios::binary);
    return TKvJsonText::Parse(std::string(std::istreambuf_iterator<char>(lStream), std::istreambuf_iterator<char>()));
  }
  // The kitchen example with its material planned by "ostra" under a cut excess of 10 mm, two shifts in all and
  // one per axis, without remnants. Its standard sheet comes in eight instead of four, so that a slower layout
  // (a sanitizer build on a loaded machine reaches less within the hard limit) still has a sheet for every piece.
  static TKvJson KitchenJob() {
    TKvJson lJob = ReadJson(std::string(ORLENT_EXAMPLES_DIR) + "/kitchen-cabinets.json");
    for (TKvJson& s : lJob["stock"])
      if (s["id"] == 100) s["quantity"] = 8;
    TKvJson& m = lJob["materials"][0];
    m["algorithm"] = "ostra";
    m["cutShift"] = {
        {"cutExcess", 10}, {"totalShiftsLimit", 2}, {"horizontalShiftsLimit", 1}, {"verticalShiftsLimit", 1}};
    m["reuseWaste"] = {{"enabled", false}};
    return lJob;
  }
  // The example configuration with aOstra as the "ostra" settings.
  std::string Config(const TKvJson& aOstra) const {
    TKvJson lConfig = ReadJson(std::string(ORLENT_EXAMPLES_DIR) + "/config.json");
    lConfig["internals"]["algorithms"]["ostra"] = aOstra;
    // The try's own limits bound these runs. The example's 4 s and 6 s for the whole variant and profile would cut a
    // run on a loaded machine or a sanitizer build before every sheet is planned; a minute only stops a runaway.
    for (TKvJson& lProfile : lConfig["profiles"])
      for (const char* lScope : {"variant", "profile"}) lProfile["limits"][lScope]["maxTime"]["limit"] = 60;
    return Write("ostra-config.json", lConfig.dump());
  }
  TProgramRun Run(const std::string& aConfig, const TKvJson& aJob) const {
    const std::string lInput = Write("ostra-job.json", aJob.dump());
    return RunProgram(
        ORLENT_ENGINE_PATH, {"-q", "-c:" + aConfig, "-i:" + lInput},
        {"XDG_DATA_HOME=" + theHome.Path(), "XDG_CONFIG_HOME=" + theHome.Path(), "KV_DYN_METHOD_SWITCH=1"});
  }
  // Runs aJob, expects a clean exit and sound layouts, and gives the document.
  TKvJson RunSound(const std::string& aConfig, const TKvJson& aJob) const {
    const TProgramRun lRun = Run(aConfig, aJob);
    EXPECT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
    EXPECT_EQ(lRun.theStderr, "");
    if (lRun.theStdout.empty())
      return TKvJsonText::Parse(R"({"cuttings": [], "statistics": {"leftPieces": [], "leftPieceCount": 0}})");
    const TLayoutFixture lFixture(aJob.dump());
    EXPECT_EQ(LayoutFaultsText(CheckOutputJson(lFixture.Module(), lRun.theStdout)), "no faults");
    return TKvJsonText::Parse(lRun.theStdout);
  }
  static std::int64_t Placed(const TKvJson& aOutput) {
    std::int64_t n = 0;
    for (const TKvJson& c : aOutput.at("cuttings"))
      n += c.at("quantity").get<std::int64_t>() * std::int64_t(c.at("pieces").size());
    return n;
  }
  static std::int64_t Demanded(const TKvJson& aJob) {
    std::int64_t n = 0;
    for (const TKvJson& p : aJob.at("pieces")) n += p.at("quantity").get<std::int64_t>();
    return n;
  }

  TTempDir theHome;
};

}  // namespace

TEST_F(OrlentEngineOstra, TheKitchenExamplePlacesEveryPieceWithTheShiftPlanOnEveryCut) {
  const TKvJson lJob = KitchenJob();
  const TKvJson lOutput = RunSound(Config({{"hardTimeLimit", 2}}), lJob);
  ASSERT_FALSE(lOutput["cuttings"].empty());
  EXPECT_EQ(Placed(lOutput), Demanded(lJob));
  for (const TKvJson& c : lOutput["cuttings"]) {
    ASSERT_FALSE(c["cuts"].empty());
    for (const TKvJson& k : c["cuts"]) {
      EXPECT_TRUE(k.contains("needShift")) << k.dump();
      EXPECT_TRUE(k.contains("shiftDistance")) << k.dump();
    }
  }
}

// The diagnostic outputs named by the configuration: the last attempt's trace within its limit and its profile; a
// run without them writes neither.
TEST_F(OrlentEngineOstra, TheNamedDiagnosticOutputsAreWrittenBesideASoundResult) {
  const TKvJson lJob = KitchenJob();
  const std::string lProfile = theHome.File("ostra-profile.json"), lTrace = theHome.File("ostra-trace.txt");
  const TKvJson lOutput = RunSound(
      Config({{"hardTimeLimit", 1}, {"profileFile", lProfile}, {"searchTraceFile", lTrace}, {"searchTraceLimit", 5}}),
      lJob);
  EXPECT_EQ(Placed(lOutput), Demanded(lJob));
  const TKvJson lFigures = ReadJson(lProfile);
  EXPECT_GT(lFigures["variantsExpanded"].get<std::int64_t>(), 0);
  std::ifstream lTraceFile(lTrace);
  std::vector<std::string> lLines;
  for (std::string lLine; std::getline(lTraceFile, lLine);) lLines.push_back(lLine);
  EXPECT_FALSE(lLines.empty());
  EXPECT_LE(lLines.size(), 5u);
  EXPECT_EQ(lFigures["traceLines"].get<std::size_t>(), lLines.size());

  std::filesystem::remove(lProfile);
  std::filesystem::remove(lTrace);
  RunSound(Config({{"hardTimeLimit", 1}}), lJob);
  EXPECT_FALSE(std::filesystem::exists(lProfile));
  EXPECT_FALSE(std::filesystem::exists(lTrace));
}

TEST_F(OrlentEngineOstra, NoPieceLiesOnADefect) {
  TKvJson lJob = KitchenJob();
  const double x = 1200, y = 900, l = 200, w = 200;
  lJob["stock"][0]["defects"] = TKvJson::array({{{"x", x}, {"y", y}, {"length", l}, {"width", w}}});
  const TKvJson lOutput = RunSound(Config({{"hardTimeLimit", 2}}), lJob);
  EXPECT_EQ(Placed(lOutput), Demanded(lJob));
  for (const TKvJson& c : lOutput["cuttings"]) {
    if (c["stockItemId"] != 100) continue;
    for (const TKvJson& p : c["pieces"]) {
      // A turned piece lies with its width along the sheet's length.
      const bool lTurned = p["rotation"] != "0.000000rad";
      const double px = p["x"], py = p["y"];
      const double pl = p["bbox"][lTurned ? "width" : "length"], pw = p["bbox"][lTurned ? "length" : "width"];
      EXPECT_FALSE(px < x + l && x < px + pl && py < y + w && y < py + pw) << p.dump();
    }
  }
}

TEST_F(OrlentEngineOstra, APieceLargerThanEverySheetIsLeftOver) {
  TKvJson lJob = KitchenJob();
  lJob["pieces"].push_back({{"id", 99}, {"materialId", 10}, {"length", 3000}, {"width", 2500}, {"quantity", 1}});
  const TKvJson lOutput = RunSound(Config({{"hardTimeLimit", 2}}), lJob);
  EXPECT_EQ(Placed(lOutput), Demanded(lJob) - 1);
  ASSERT_EQ(lOutput["statistics"]["leftPieces"].size(), 1u);
  EXPECT_EQ(lOutput["statistics"]["leftPieceCount"], 1);
}

// Formats 3, 5 and 8 (seven pieces) of one same-stock group are cut together from one used sheet, although the
// material's first format carries no algorithm data.
TEST_F(OrlentEngineOstra, PiecesOfOneSameStockGroupShareOneSheet) {
  TKvJson lJob = KitchenJob();
  for (TKvJson& p : lJob["pieces"])
    if (p["id"] == 3 || p["id"] == 5 || p["id"] == 8) p["algorithmData"] = {{"ostra", {{"groupId", 7}}}};
  const TKvJson lOutput = RunSound(Config({{"hardTimeLimit", 2}}), lJob);
  EXPECT_EQ(Placed(lOutput), Demanded(lJob));
  std::vector<std::int64_t> lGroupedPerCutting;
  for (const TKvJson& c : lOutput["cuttings"]) {
    std::int64_t n = 0;
    for (const TKvJson& p : c["pieces"]) n += p["pieceId"] == 3 || p["pieceId"] == 5 || p["pieceId"] == 8 ? 1 : 0;
    if (n > 0) lGroupedPerCutting.push_back(n * c["quantity"].get<std::int64_t>());
  }
  EXPECT_EQ(lGroupedPerCutting, std::vector<std::int64_t>{7});
}

// With the example's remnants (at least 200 x 500 mm) and the two pieces of format 5 in one same-stock group: every
// piece placed in sound layouts, every usable remnant of remnant size, and both grouped pieces on one used sheet.
TEST_F(OrlentEngineOstra, WithRemnantsEveryPieceIsPlacedAndEveryRemnantHasRemnantSize) {
  TKvJson lJob = KitchenJob();
  lJob["materials"][0]["reuseWaste"] =
      ReadJson(std::string(ORLENT_EXAMPLES_DIR) + "/kitchen-cabinets.json")["materials"][0]["reuseWaste"];
  for (TKvJson& p : lJob["pieces"])
    if (p["id"] == 5) p["algorithmData"] = {{"ostra", {{"groupId", 7}}}};
  const TKvJson lOutput = RunSound(Config({{"hardTimeLimit", 2}}), lJob);
  EXPECT_EQ(Placed(lOutput), Demanded(lJob));
  std::int64_t lUsable = 0;
  std::vector<std::int64_t> lGroupedPerCutting;
  for (const TKvJson& c : lOutput["cuttings"]) {
    for (const TKvJson& r : c["rest"]) {
      if (!r["usable"].get<bool>()) continue;
      ++lUsable;
      const double a = r["length"].get<double>(), b = r["width"].get<double>();
      EXPECT_GE(std::min(a, b), 200.0) << r.dump();
      EXPECT_GE(std::max(a, b), 500.0) << r.dump();
    }
    std::int64_t n = 0;
    for (const TKvJson& p : c["pieces"]) n += p["pieceId"] == 5 ? 1 : 0;
    if (n > 0) lGroupedPerCutting.push_back(n * c["quantity"].get<std::int64_t>());
  }
  EXPECT_GT(lUsable, 0);
  EXPECT_EQ(lGroupedPerCutting, std::vector<std::int64_t>{2});
}

// One thread, no time limit and no switch of method by time: nothing in the search depends on the clock. Three
// pieces, so that the search without a limit ends soon.
TEST_F(OrlentEngineOstra, ARunThatDoesNotDependOnTheClockGivesTheSameOutputTwice) {
  TKvJson lJob = KitchenJob();
  TKvJson lPieces = TKvJson::array();
  for (TKvJson& p : lJob["pieces"])
    if (p["id"] == 1 || p["id"] == 7 || p["id"] == 8) {
      p["quantity"] = 1;
      lPieces.push_back(p);
    }
  lJob["pieces"] = lPieces;
  TKvJson lConfig = ReadJson(std::string(ORLENT_EXAMPLES_DIR) + "/config.json");
  TKvJson& lProfile = lConfig["profiles"][0];
  lProfile["advanced"]["dynamicMethodSwitch"]["enabled"] = false;
  for (const char* lLimit : {"single", "variant", "profile"}) lProfile["limits"][lLimit]["maxTime"]["enabled"] = false;
  lConfig["internals"]["algorithms"]["ostra"] = {{"maxThreads", 1}};
  const std::string lConfigPath = Write("clockless.json", lConfig.dump());
  TKvJson lFirst = RunSound(lConfigPath, lJob);
  TKvJson lSecond = RunSound(lConfigPath, lJob);
  EXPECT_EQ(Placed(lFirst), Demanded(lJob));
  for (TKvJson* d : {&lFirst, &lSecond}) {
    d->erase("optimizationDate");
    d->erase("optimizationTimeMs");
  }
  EXPECT_EQ(lFirst.dump(), lSecond.dump());
}
