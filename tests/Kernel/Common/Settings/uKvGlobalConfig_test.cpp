/*
 * Checks the abstract configuration class through a minimal descendant: stored defaults, algorithm
 * options read by name, unit conversion, number formatting, change notification, printer settings
 * and the process-wide pointer. Tests that depend on settings call ReadGlobalConfig first, which
 * here stores the defaults, and then change single fields through the getters, whose pointers
 * reach the live records. Expected failures are compared as text, because Outcome turns a thrown
 * exception into its class and message. Internal lengths are hundredths of a millimetre and
 * internal areas are the square of that, which explains many expected numbers. Statements within a
 * test depend on their order, since later checks build on fields changed earlier.
 */
#include "Settings/uKvGlobalConfig.h"

#include <cmath>
#include <numbers>
#include <thread>
#include <type_traits>

#include <gtest/gtest.h>

#include "Settings/uTryConfigs.h"
#include "support/KvJsonTestSupport.h"

using namespace KvJsonTest;

namespace {

// Evaluated at compile time, so the build itself stops once the class could be instantiated
// directly.
static_assert(std::is_abstract_v<TKvGlobalConfig>, "reading, writing and the default tries belong to a descendant");

// The smallest descendant: it reads by storing the defaults, as the engine's configuration does first.
class TTestConfig : public TKvGlobalConfig {
 public:
  void ReadGlobalConfig() override {
    SetDefaults();
    ++theReads;
  }
  void WriteGlobalConfig() override { ++theWrites; }
  // Clearing first keeps the result at exactly one entry even when the list already held
  // something; the defaults test relies on that count and on the name.
  void AddDefaultTryConfigs(TTryConfigs& aTryConfigs) override {
    aTryConfigs.Clear();
    aTryConfigs.Add("Default");
  }

  int theReads = 0;
  int theWrites = 0;
};

// The outcome of a call returning a value: the value rendered, or the exception's class and message.
template <typename TCall>
std::string Result(TCall aCall) {
  // The call is made inside the lambda so that its exception is raised within Outcome; evaluating
  // it before passing it on would let the exception escape. If an expected exception does not
  // come, the failed comparison shows the rendered value instead.
  return Outcome([&] { return Render(aCall()); });
}

// The fields are first moved away from their defaults, because a field that already held its
// default could not show whether SetDefaults wrote it. The list of tries is the counterpart: it is
// filled beforehand and must come through unchanged.
TEST(TKvGlobalConfigTest, SetDefaultsRestoresTheRecordsAndKeepsTheTries) {
  TTestConfig lConfig;
  lConfig.AddDefaultTryConfigs(*lConfig.GetTryConfigs());
  // The count at the end only proves something if it starts at 1, so the test stops here
  // otherwise.
  ASSERT_EQ(lConfig.GetTryConfigs()->Count(), 1);

  // Change something in every record, then store the defaults over it.
  lConfig.GetConfig()->Precision = 4;
  lConfig.GetConfig()->Units = uInches;
  lConfig.GetInternet()->ProxyPort = 1;
  lConfig.GetUiSettings()->Scale = 3;
  lConfig.GetAcceptActions()->SaveLeftStocksDir.UseLastDir = false;
  lConfig.GetStartOptions()->AllowUseMoreStocksThanAvailable = true;
  lConfig.GetPrintProject()->FontSize = 1;
  lConfig.GetPrintLabels()->Columns = 1;
  lConfig.GetPrintLabels()->SetTextStyles(ltFooter, TKvFont{.Name = "Arial", .Size = 20});
  lConfig.GetImportExport()->ExportDir.LastDir = "/tmp";
  lConfig.GetResults()->BestSolutionCriterion = bscCost;
  lConfig.GetStats()->AllowSessionStats = true;
  lConfig.GetBackup()->LastManualBackupPath = "/tmp/b";
  lConfig.GetInternals()->WorkerPriority = tpHighest;
  // This setting is optional; the defaults must take it back to having no value at all, not to an
  // empty object, as the has_value check below requires.
  lConfig.GetInternals()->CustomAlgorithmOptions = TKvJsonText::Parse(R"({"stripes":{}})");
  lConfig.GetInternals()->CustomAlgorithmOptionUnits.Length = luInches;
  lConfig.ReadGlobalConfig();

  const TConfig& lC = *lConfig.GetConfig();
  EXPECT_EQ(lC.ConfigDone, 0);
  EXPECT_EQ(lC.QualityLevel, 2);
  EXPECT_TRUE(lC.UsingStockUpdates && lC.ReusingWaste && lC.VariousSizes && lC.Using1D && lC.Using2D);
  EXPECT_EQ(lC.PieceIdentification, piIdentifierAndDescription);
  EXPECT_EQ(lC.StockIdentification, siIdentifierAndDescription);
  EXPECT_EQ(lC.AutoStock2dIdTemplate, "R-%I");
  EXPECT_EQ(lC.AutoStock1dIdTemplate, "R-%I");
  EXPECT_EQ(lC.Units, uMillimeters);
  EXPECT_EQ(lC.Precision, 1);
  EXPECT_FALSE(lC.SeparateThousands);
  EXPECT_EQ(lC.ElementDimsOnLists, edGross);
  EXPECT_EQ(lC.LeftSlantMeasurement, smFromMiddleToRight);
  EXPECT_EQ(lC.RightSlantMeasurement, smFromMiddleToLeft);
  EXPECT_EQ(lC.CriticalPriorityWhenDaysLeft, 1.0);
  EXPECT_EQ(lC.HighPriorityWhenDaysLeft, 3.0);

  EXPECT_EQ(lConfig.GetInternet()->ProxyPort, 8080);
  EXPECT_EQ(lConfig.GetInternet()->CheckForNewVersionOncePerHours, 24);
  EXPECT_EQ(lConfig.GetUiSettings()->Scale, 1.1);
  EXPECT_EQ(lConfig.GetUiSettings()->LanguageId, 1033);
  EXPECT_EQ(lConfig.GetUiSettings()->ProjectsDateFilter, dfLastQuarter);
  EXPECT_EQ(lConfig.GetUiSettings()->SavePlotSimulationSpeed, 70);
  EXPECT_TRUE(lConfig.GetUiSettings()->HideRollbackedResults);
  EXPECT_TRUE(lConfig.GetAcceptActions()->SaveLeftStocksDir.UseLastDir);
  EXPECT_TRUE(lConfig.GetAcceptActions()->SaveReusableWaste);
  EXPECT_FALSE(lConfig.GetStartOptions()->AllowUseMoreStocksThanAvailable);
  EXPECT_EQ(lConfig.GetPrintProject()->FontSize, 10);
  EXPECT_EQ(lConfig.GetPrintProject()->Margin, 2.0);
  EXPECT_EQ(lConfig.GetPrintProject()->SchemaPieceIdentification, spiNoAndDescription);
  EXPECT_EQ(lConfig.GetImportExport()->ExportDir.LastDir, "");
  EXPECT_EQ(lConfig.GetResults()->BestSolutionCriterion, bscOptimal);
  EXPECT_EQ(lConfig.GetResults()->FilterMaxWaste, 10.0);
  EXPECT_FALSE(lConfig.GetStats()->AllowSessionStats);
  EXPECT_EQ(lConfig.GetBackup()->LastManualBackupPath, "");

  const TPrintLabels& lLabels = *lConfig.GetPrintLabels();
  EXPECT_EQ(lLabels.Columns, 3);
  EXPECT_EQ(lLabels.Rows, 8);
  EXPECT_EQ(lLabels.Width, 69.2);
  EXPECT_EQ(lLabels.FontSize, 14);
  EXPECT_EQ(lLabels.FontColor, KvColorBlack);
  EXPECT_TRUE(lLabels.WasteSheetNumber);
  EXPECT_FALSE(lLabels.WasteResultInfo);
  // Text styles: sizes by text, grey only for the footer.
  for (std::size_t i = 0; i < EnumCount<TLabelText>(); ++i) {
    const auto lText = static_cast<TLabelText>(i);
    // The checks in this loop share their source lines for all texts, so the trace is what tells
    // which text failed.
    SCOPED_TRACE(EnumIdentifier(lText));
    const TKvFont& lFont = lLabels.GetTextStyles(lText);
    const int lSize = lText == ltFormatNumber                                            ? 6
                      : (lText == ltDimensions || lText == ltBands || lText == ltFooter) ? 4
                                                                                         : 5;
    EXPECT_EQ(lFont.Size, lSize);
    EXPECT_EQ(lFont.Style, 0);
    EXPECT_EQ(lFont.Name, "Tahoma");
    EXPECT_EQ(lFont.Color, lText == ltFooter ? KvColorGrey : KvColorWindowText);
  }

  const TInternals& lI = *lConfig.GetInternals();
  EXPECT_EQ(lI.WorkerPriority, tpLower);
  EXPECT_EQ(lI.Grouping.BigBoundary, 0.4);
  EXPECT_EQ(lI.Grouping.MidBoundary, 0.15);
  EXPECT_EQ(lI.Grouping.BigLimit, 0.6);
  EXPECT_EQ(lI.Grouping.MidLimit, 0.3);
  EXPECT_EQ(lI.OrderGroups.MaxConflictRetries, 5);
  EXPECT_EQ(lI.OrderGroups.MaxSheetRetries, 10);
  EXPECT_EQ(lI.OrderGroups.SheetQuantityMultiplier, 2.0);
  // These eight default weights are also the bscCustom row of the next test, where the criterion
  // hands out this record. A changed default has to be changed in both places.
  EXPECT_EQ(lI.BestSolutionCriteria, (TBestSolutionCriteria{1.25, 0.25, 2.0, 0.0, 0.5, 0.005, 0.007, 0.03}));
  EXPECT_EQ(lI.EqualAndMoreEqual.BigThreshold, 0.35);
  EXPECT_EQ(lI.Adaptive.Threshold, 0.8);
  EXPECT_EQ(lI.Priority.AllUsedWeightMax, 15.0);
  EXPECT_EQ(lI.Priority.CriticalWeightMax, 12.0);
  EXPECT_EQ(lI.Priority.HighWeightMax, 3.5);
  EXPECT_EQ(lI.Priority.NormalWeightMax, 2.0);
  EXPECT_EQ(lI.Priority.StockPriorityWeight, 0.1);
  EXPECT_EQ(lI.Priority.StockPriorityBasis, spbGrossMoney);
  EXPECT_EQ(lI.Priority.StockPriorityNoteWeight, 0.1);
  EXPECT_EQ(lI.Priority.OptionalBelow, 0);
  EXPECT_EQ(lI.SheetOrderSearch.MetaIterations, 8);
  EXPECT_TRUE(lI.SheetOrderSearch.EnableStockDfs);
  EXPECT_EQ(lI.SheetOrderSearch.OrderEvalBudget, 24);
  EXPECT_EQ(lI.SheetOrderSearch.BranchLimit, 4);
  EXPECT_EQ(lI.SheetOrderSearch.LargeStockArea, 100.0);
  EXPECT_EQ(lI.SheetOrderSearch.HugeStockArea, 400.0);
  EXPECT_EQ(lI.SheetOrderSearch.LargeStockMinimumUse, 75);
  EXPECT_FALSE(lI.CustomAlgorithmOptions.has_value());
  EXPECT_EQ(lI.CustomAlgorithmOptionUnits, KvDefaultUnits);

  // The entry added before the defaults were stored is still there, at its old position.
  EXPECT_EQ(lConfig.GetTryConfigs()->Count(), 1);
  EXPECT_EQ(lConfig.GetTryConfigs()->IndexOf("Default"), 0);
}

// One configuration serves all cases and only the criterion changes between them. The bscCustom
// row can expect the default weights because nothing has altered the internals at that point.
TEST(TKvGlobalConfigTest, BestSolutionWeightsFollowTheCriterion) {
  TTestConfig lConfig;
  lConfig.ReadGlobalConfig();
  struct TCase {
    TBestSolutionCriterion theCriterion;
    TBestSolutionCriteria theWeights;
  };
  const TCase lCases[] = {
      {bscOptimal, {0, 0, 2.0, 0.8, 0.8, 0.15, 0.09, 0.15}},
      {bscSmallestSheetArea, {0, 0, 2.0, 0.5, 1.0, 0.3, 0.04, 0.15}},
      {bscSmallestWasteArea, {0, 0, 2.0, 1.0, 0.1, 0.3, 0.01, 0.5}},
      {bscCustom, {1.25, 0.25, 2.0, 0.0, 0.5, 0.005, 0.007, 0.03}},
      {bscProductionTime, {0, 0, 0.6, 0.5, 0.15, 0.5, 2.0, 0.1}},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(EnumIdentifier(lCase.theCriterion));
    lConfig.GetResults()->BestSolutionCriterion = lCase.theCriterion;
    // A fresh record for each case keeps weights of the previous criterion from being mistaken for
    // newly written ones.
    TBestSolutionCriteria lWeights;
    lConfig.GetBestSolutionCriteria(lWeights);
    EXPECT_EQ(lWeights, lCase.theWeights);
  }

  // Custom copies the live weights of the internals.
  lConfig.GetResults()->BestSolutionCriterion = bscCustom;
  // Only one weight is changed after the defaults were stored: 7.5 shows that the record is read
  // at the time of the call, and WasteWeight at 1.25 that its neighbour keeps the default.
  lConfig.GetInternals()->BestSolutionCriteria.LayoutScoreWeight = 7.5;
  TBestSolutionCriteria lWeights;
  lConfig.GetBestSolutionCriteria(lWeights);
  EXPECT_EQ(lWeights.LayoutScoreWeight, 7.5);
  EXPECT_EQ(lWeights.WasteWeight, 1.25);

  // Cost ranks by money and has no weights; the out record is left alone.
  lConfig.GetResults()->BestSolutionCriterion = bscCost;
  // The record still holds the custom weights with 7.5, so the copy would reveal even a partial
  // write made before the exception.
  const TBestSolutionCriteria lBefore = lWeights;
  // The method returns nothing, so Outcome is used directly with a marker text; "weights" would
  // appear in the comparison if no exception were thrown.
  EXPECT_EQ(Outcome([&] {
              lConfig.GetBestSolutionCriteria(lWeights);
              return std::string("weights");
            }),
            "Exception: Unknown best solution criterion!");
  EXPECT_EQ(lWeights, lBefore);
}

// googletest builds a new fixture object for each test, so options or units changed in one test do
// not reach the next.
class TKvGlobalConfigOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The defaults must be stored before the options are set, because storing them clears the
    // custom options.
    theConfig.ReadGlobalConfig();
    // Values come in pairs, one with a unit in its text and one as a plain number, so both ways of
    // reading are covered. "flat" is deliberately a number where a group of options is expected,
    // which the error test needs.
    theConfig.GetInternals()->CustomAlgorithmOptions = TKvJsonText::Parse(R"({
      "stripes": {"stripeWidthStep": "2cm", "plainStep": 12.5, "count": 3, "ratio": 0.5, "name": "wide",
                  "on": true, "limit": "1.5h", "plainLimit": 90, "share": "15%", "plainShare": 12.5,
                  "deep": {"x": 4}},
      "flat": 5
    })");
  }

  TTestConfig theConfig;
};

TEST_F(TKvGlobalConfigOptionsTest, OptionsAreReadByTrimmedNamesWithTheirUnits) {
  // A const view of the fixture's object: the getters work on it, and changes made through
  // theConfig are seen by the next call.
  const TKvGlobalConfig& lConfig = theConfig;
  // 2 cm are 20 mm, and at 100 internal units per millimetre that gives 2000. The spaces around
  // the name are ignored, as are the tab and line break in the next check.
  EXPECT_EQ(lConfig.GetAlgorithmLength("stripes", " stripeWidthStep ", 0), 2000);
  EXPECT_EQ(lConfig.GetAlgorithmLength("\tstripes ", "stripeWidthStep\n", 0), 2000);
  EXPECT_EQ(lConfig.GetAlgorithmOption("stripes", "count", 0), 3);
  EXPECT_EQ(lConfig.GetAlgorithmOption("stripes", "ratio", 0.0), 0.5);
  EXPECT_EQ(lConfig.GetAlgorithmOption("stripes", "name", "narrow"), "wide");
  EXPECT_EQ(lConfig.GetAlgorithmOption("stripes", "on", false), true);
  // Times come back in seconds: 1.5 h × 3600 = 5400.
  EXPECT_EQ(lConfig.GetAlgorithmTime("stripes", "limit", 0.0), 5400.0);
  EXPECT_EQ(lConfig.GetAlgorithmPercent("stripes", "share", 0), 15);
  // An option name may reach deeper.
  EXPECT_EQ(lConfig.GetAlgorithmOption("stripes", "deep.x", 0), 4);

  // Plain numbers are taken in the option units: by default mm, seconds, percent.
  EXPECT_EQ(lConfig.GetAlgorithmLength("stripes", "plainStep", 0), 1250);
  EXPECT_EQ(lConfig.GetAlgorithmTime("stripes", "plainLimit", 0.0), 90.0);
  // The percentage is a whole number, so 12.5 comes back as 12; rounding the half upwards would
  // give 13.
  EXPECT_EQ(lConfig.GetAlgorithmPercent("stripes", "plainShare", 0), 12);
  // New units take effect on the next read without storing the options again. 12.5 now means
  // centimetres, 12.5 × 1000 = 12500, and 90 means minutes, 90 × 60 = 5400 seconds.
  theConfig.GetInternals()->CustomAlgorithmOptionUnits.Length = luCentimeters;
  theConfig.GetInternals()->CustomAlgorithmOptionUnits.Time = tuMinutes;
  EXPECT_EQ(lConfig.GetAlgorithmLength("stripes", "plainStep", 0), 12500);
  EXPECT_EQ(lConfig.GetAlgorithmLength("stripes", "stripeWidthStep", 0), 2000);  // a unit text keeps its unit
  EXPECT_EQ(lConfig.GetAlgorithmTime("stripes", "plainLimit", 0.0), 5400.0);
}

TEST_F(TKvGlobalConfigOptionsTest, MissingOptionsGiveTheDefaultAndMalformedOnesNameThePath) {
  const TKvGlobalConfig& lConfig = theConfig;
  // A default is returned exactly as given: -7 is already an internal length and is not scaled by
  // 100. A missing group, such as "linear" below, is treated like a missing option.
  EXPECT_EQ(lConfig.GetAlgorithmLength("stripes", "missing", -7), -7);
  EXPECT_EQ(lConfig.GetAlgorithmLength("linear", "stripeWidthStep", 11), 11);
  EXPECT_EQ(lConfig.GetAlgorithmOption("stripes", "deep.missing", "kept"), "kept");
  EXPECT_EQ(lConfig.GetAlgorithmOption("linear", "on", true), true);

  // The type of the default selects what is expected in the JSON: 1 asks for an integer, false for
  // a boolean, "x" for a string. The path in the message shows the name already trimmed.
  EXPECT_EQ(Result([&] { return lConfig.GetAlgorithmOption("stripes", " name", 1); }),
            "EConvertError: stripes.name: expected TJSONNumber.");
  // The same 0.5 is readable with a default of 0.0; with an integer default it is refused, not
  // rounded.
  EXPECT_EQ(Result([&] { return lConfig.GetAlgorithmOption("stripes", "ratio", 1); }),
            "EConvertError: stripes.ratio: expected an integer within the Integer range.");
  EXPECT_EQ(Result([&] { return lConfig.GetAlgorithmOption("stripes", "count", false); }),
            "EConvertError: stripes.count: expected a boolean.");
  EXPECT_EQ(Result([&] { return lConfig.GetAlgorithmOption("stripes", "count", "x"); }),
            "EConvertError: stripes.count: expected TJSONString.");
  EXPECT_EQ(Result([&] { return lConfig.GetAlgorithmLength("stripes", "name", 0); }),
            "EConvertError: stripes.name: invalid length value.");
  EXPECT_EQ(Result([&] { return lConfig.GetAlgorithmTime("stripes", "on", 0.0); }),
            "EConvertError: stripes.on: invalid time value.");
  // "flat" exists but is the number 5, so looking inside it is an error, unlike the absent
  // "linear", which yields the default.
  EXPECT_EQ(Result([&] { return lConfig.GetAlgorithmOption("flat", "x", 0); }),
            "EConvertError: flat.x: expected a JSON object.");

  // Names longer than the key's inline room.
  const std::string lLong(120, 'a');
  // This replaces the whole set of options. The 120-character name must appear uncut in the error
  // message and must also find its value in the successful read after it.
  theConfig.GetInternals()->CustomAlgorithmOptions = TKvJson{{lLong, {{"o", "x"}}}};
  EXPECT_EQ(Result([&] { return lConfig.GetAlgorithmOption(lLong, "o", 0); }),
            "EConvertError: " + lLong + ".o: expected TJSONNumber.");
  EXPECT_EQ(lConfig.GetAlgorithmOption(lLong, "o", ""), "x");

  // Without options nothing is read at all, so not even an odd name fails.
  theConfig.GetInternals()->CustomAlgorithmOptions.reset();
  // Reading "name" as an integer failed above and so did looking inside "flat"; with the options
  // gone both simply give their defaults.
  EXPECT_EQ(lConfig.GetAlgorithmOption("stripes", "name", 3), 3);
  EXPECT_EQ(lConfig.GetAlgorithmLength("flat", "x", 9), 9);
  EXPECT_EQ(lConfig.GetAlgorithmOption("", "", "d"), "d");
}

TEST_F(TKvGlobalConfigOptionsTest, ConcurrentReadersSeeTheSameOptions) {
  const TKvGlobalConfig& lConfig = theConfig;
  std::vector<std::thread> lThreads;
  // Each thread has its own element, and the vector gets its full size before the threads start,
  // so no element is shared or moved while they count.
  std::vector<int> lWrong(4, 0);
  // The index is captured by value because the loop variable changes while the threads run. What
  // is captured by reference outlives them, since they are joined within this test.
  for (int t = 0; t < 4; ++t)
    lThreads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // The three reads cover a text with a unit, a plain string and a missing option, so both
        // found and absent keys are looked up concurrently.
        if (lConfig.GetAlgorithmLength("stripes", "stripeWidthStep", 0) != 2000) ++lWrong[t];
        if (lConfig.GetAlgorithmOption("stripes", "name", "") != "wide") ++lWrong[t];
        if (lConfig.GetAlgorithmOption("stripes", "missing", 1.5) != 1.5) ++lWrong[t];
      }
    });
  // Joining has to precede the comparison, which reads the counters, and the end of the vector,
  // since destroying a thread that is still joinable ends the program.
  for (std::thread& lThread : lThreads) lThread.join();
  EXPECT_EQ(lWrong, std::vector<int>(4, 0));
}

TEST(TKvGlobalConfigTest, DisplayConversionsByUnit) {
  TTestConfig lConfig;
  lConfig.ReadGlobalConfig();
  struct TCase {
    TUnits theUnits;
    double theLength;         // of the internal length 2540
    std::int32_t theFromOne;  // the internal length of 1 unit
    double theField;          // of the internal area 64516000000
    std::int64_t theFieldFromOne;
  };
  // An inch is 25.4 mm, or 2540 internal units, so a square inch is 2540 × 2540 = 6451600. The
  // area 64516000000 is therefore 10000 square inches, or 64516000000 / 10000 = 6451600 mm². It
  // exceeds 32 bits, which is why areas use the 64-bit type.
  const TCase lCases[] = {
      {uMillimeters, 25.4, 100, 6451600.0, 10000},
      {uCentimeters, 2.54, 1000, 64516.0, 1000000},
      {uInches, 1.0, 2540, 10000.0, 6451600},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(EnumIdentifier(lCase.theUnits));
    lConfig.GetConfig()->Units = lCase.theUnits;
    EXPECT_DOUBLE_EQ(lConfig.CalcLengthToUnit(2540), lCase.theLength);
    EXPECT_DOUBLE_EQ(lConfig.CalcLengthToUnit(2540.0), lCase.theLength);
    EXPECT_EQ(lConfig.CalcLengthFromUnit(1.0), lCase.theFromOne);
    // The way back rounds to a whole number, so the result can be compared exactly even where the
    // displayed value has no exact binary form.
    EXPECT_EQ(lConfig.CalcLengthFromUnit(lCase.theLength), 2540);
    EXPECT_DOUBLE_EQ(lConfig.CalcFieldToUnit(std::int64_t{64516000000}), lCase.theField);
    EXPECT_DOUBLE_EQ(lConfig.CalcFieldToUnit(64516000000.0), lCase.theField);
    EXPECT_EQ(lConfig.CalcFieldFromUnit(1.0), lCase.theFieldFromOne);
    EXPECT_EQ(lConfig.CalcFieldFromUnit(lCase.theField), 64516000000);
  }

  // Rounding half to even, and the limits of the integer types.
  lConfig.GetConfig()->Units = uMillimeters;
  // Eighths are exact in binary, so these are real halves: 12.5 goes to 12, 37.5 to 38 and -12.5
  // to -12. The area further down is 0.00004 × 10000 = 0.4, which rounds to 0.
  EXPECT_EQ(lConfig.CalcLengthFromUnit(0.125), 12);
  EXPECT_EQ(lConfig.CalcLengthFromUnit(0.375), 38);
  EXPECT_EQ(lConfig.CalcLengthFromUnit(-0.125), -12);
  EXPECT_EQ(lConfig.CalcFieldFromUnit(0.00004), 0);
  EXPECT_EQ(lConfig.CalcFieldFromUnit(1e12), 10000000000000000);  // beyond 32 bits
  // 3e7 mm would be 3000000000 internal units, more than the 2147483647 a 32-bit length can hold;
  // it must throw and not wrap round.
  EXPECT_EQ(Result([&] { return lConfig.CalcLengthFromUnit(3e7); }),
            "ERangeError: length: value is outside the supported integer range.");
  EXPECT_EQ(Result([&] { return lConfig.CalcFieldFromUnit(1e30); }),
            "ERangeError: field: value is outside the supported integer range.");
  // NaN compares false with any limit, so it is reported as not finite and not as out of range.
  EXPECT_EQ(Result([&] { return lConfig.CalcFieldFromUnit(NAN); }),
            "EConvertError: field: value is not a finite number.");

  // 3 matches none of the units used above. Both directions of conversion and the formatting must
  // refuse it; the human readable functions do so with a message of their own.
  lConfig.GetConfig()->Units = static_cast<TUnits>(3);
  EXPECT_EQ(Result([&] { return lConfig.CalcLengthToUnit(1); }), "Exception: Unknown Unit!");
  EXPECT_EQ(Result([&] { return lConfig.CalcLengthFromUnit(1); }), "Exception: Unknown Unit!");
  EXPECT_EQ(Result([&] { return lConfig.CalcFieldToUnit(1); }), "Exception: Unknown Unit!");
  EXPECT_EQ(Result([&] { return lConfig.CalcFieldFromUnit(1); }), "Exception: Unknown Unit!");
  EXPECT_EQ(Result([&] { return lConfig.FormatLength(1); }), "Exception: Unknown Unit!");
  EXPECT_EQ(Result([&] { return lConfig.HumanReadableLength(1); }), "Exception: Unknown measurement unit!");
  EXPECT_EQ(Result([&] { return lConfig.HumanReadableField(1); }), "Exception: Unknown measurement unit!");
}

TEST(TKvGlobalConfigTest, NumberPatternsFollowPrecisionAndSeparation) {
  TTestConfig lConfig;
  lConfig.ReadGlobalConfig();
  EXPECT_EQ(lConfig.LengthFormat(), "0.0");
  EXPECT_EQ(lConfig.ShortLengthFormat(), "0.#");
  // The smallest value is one step of the last decimal, 10 to the power of minus Precision: 0.1
  // here, 0.01 for 2 and 1 for 0.
  EXPECT_DOUBLE_EQ(lConfig.MinLengthValue(), 0.1);

  lConfig.GetConfig()->Precision = 2;
  lConfig.GetConfig()->SeparateThousands = true;
  EXPECT_EQ(lConfig.LengthFormat(), "###,###,###,###,##0.00");
  EXPECT_EQ(lConfig.ShortLengthFormat(), "###,###,###,###,##0.##");
  // Areas have no pattern of their own; they follow the length settings for decimals and for
  // grouping.
  EXPECT_EQ(lConfig.FieldFormat(), lConfig.LengthFormat());
  EXPECT_EQ(lConfig.ShortFieldFormat(), lConfig.ShortLengthFormat());
  EXPECT_EQ(lConfig.LengthPrecision(), 2);
  EXPECT_EQ(lConfig.FieldPrecision(), 2);
  EXPECT_DOUBLE_EQ(lConfig.MinLengthValue(), 0.01);

  lConfig.GetConfig()->Precision = 0;
  lConfig.GetConfig()->SeparateThousands = false;
  // Without decimals there is no point and nothing optional, so the short and the full pattern are
  // the same.
  EXPECT_EQ(lConfig.LengthFormat(), "0");
  EXPECT_EQ(lConfig.ShortLengthFormat(), "0");
  EXPECT_DOUBLE_EQ(lConfig.MinLengthValue(), 1.0);
}

TEST(TKvGlobalConfigTest, FormatsUseThePatternsAndTheSeparators) {
  TTestConfig lConfig;
  lConfig.ReadGlobalConfig();
  // Decimal and thousand separators are swapped against the default ones, so a formatter that
  // ignored these settings would fail.
  lConfig.SetFormatSettings({.DecimalSeparator = ",", .ThousandSeparator = "."});
  lConfig.GetConfig()->Precision = 2;
  // 1500 internal units are 15 mm. The full form keeps both decimals, while the short form in the
  // next check drops the zeros together with the separator.
  EXPECT_EQ(lConfig.FormatLength(1500), "15,00");
  EXPECT_EQ(lConfig.FormatLength(1500, true), "15");
  EXPECT_EQ(lConfig.FormatLength(1525.0, true), "15,25");
  EXPECT_EQ(lConfig.FormatLength(123456789), "1234567,89");
  lConfig.GetConfig()->SeparateThousands = true;
  EXPECT_EQ(lConfig.FormatLength(123456789), "1.234.567,89");
  EXPECT_EQ(lConfig.FormatLength(-150), "-1,50");
  // Areas: 2.5 m² in mm², in the length patterns.
  EXPECT_EQ(lConfig.FormatField(std::int64_t{25000000000}), "2.500.000,00");
  lConfig.GetConfig()->Units = uCentimeters;
  // In square centimetres this is 25000000000 / 1000000 = 25000. The dot in "25.000" is the
  // thousand separator; the short form has dropped the decimals.
  EXPECT_EQ(lConfig.FormatField(25000000000.0, true), "25.000");
  lConfig.GetConfig()->Units = uInches;
  EXPECT_EQ(lConfig.FormatLength(3810), "1,50");

  // Default separators return, but Precision is still 2. The angles nevertheless show at most one
  // decimal, so they do not follow that setting: 12.25 becomes 12.3, and 1 radian, about 57.296
  // degrees, becomes 57.3.
  lConfig.SetFormatSettings({});
  EXPECT_EQ(lConfig.FormatDegrees(90.0, true), "90°");
  EXPECT_EQ(lConfig.FormatDegrees(90.0), "90.0°");
  EXPECT_EQ(lConfig.FormatDegrees(12.25, true), "12.3°");
  EXPECT_EQ(lConfig.FormatRadians(std::numbers::pi / 4, true), "45°");
  EXPECT_EQ(lConfig.FormatRadians(1.0), "57.3°");
}

TEST(TKvGlobalConfigTest, HumanReadableValuesPickTheirUnit) {
  TTestConfig lConfig;
  lConfig.ReadGlobalConfig();
  lConfig.SetFormatSettings({});
  struct TCase {
    TUnits theUnits;
    // One number is read both as a length and as an area: 929030400 is 30480 feet at 30480 units
    // per foot, and also 30480 × 30480, exactly one square foot.
    std::int64_t theValue;
    bool theShort;
    std::string theLength;
    std::string theField;
  };
  // Metric lengths change from millimetres to metres at 100000 units: 99999 gives "999.99 mm" and
  // 100000 gives "1 m". Zero and the negative value are shown in metres. The long form has three
  // fixed decimals, and thousands are grouped although SeparateThousands is off by default. An
  // area too small to show appears as zero without a sign, even for -500.
  const TCase lCases[] = {
      {uMillimeters, 50000, true, "500 mm", "0 m²"},    {uMillimeters, 50000, false, "500.000 mm", "0.000 m²"},
      {uMillimeters, 250000, true, "2.5 m", "0 m²"},    {uMillimeters, 0, true, "0 m", "0 m²"},
      {uMillimeters, -500, true, "-0.005 m", "0 m²"},   {uCentimeters, 99999, true, "999.99 mm", "0 m²"},
      {uCentimeters, 100000, true, "1 m", "0 m²"},      {uMillimeters, 15000000000, true, "150,000 m", "1.5 m²"},
      {uInches, 2540, true, "1 in", "0 ft²"},           {uInches, 45720, false, "1.500 ft", "0.000 ft²"},
      {uInches, 929030400, true, "30,480 ft", "1 ft²"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(fmt::format("{} {} {}", EnumIdentifier(lCase.theUnits), lCase.theValue, lCase.theShort));
    lConfig.GetConfig()->Units = lCase.theUnits;
    EXPECT_EQ(lConfig.HumanReadableLength(lCase.theValue, lCase.theShort), lCase.theLength);
    // The overload for floating values must choose the same unit and text as the integer one.
    EXPECT_EQ(lConfig.HumanReadableLength(static_cast<double>(lCase.theValue), lCase.theShort), lCase.theLength);
    EXPECT_EQ(lConfig.HumanReadableField(lCase.theValue, lCase.theShort), lCase.theField);
  }
}

TEST(KvFormatFloatTest, PatternsRoundAndGroup) {
  const TKvFormatSettings lDot;
  // This thousand separator takes three bytes in UTF-8, so separators have to be handled as
  // strings and not as single characters.
  const TKvFormatSettings lSpace{.DecimalSeparator = ",", .ThousandSeparator = "\u202f"};
  struct TCase {
    std::string_view thePattern;
    double theValue;
    std::string theExpected;
  };
  // A 0 in the pattern forces a digit and a # shows it only when needed. Rounding may lengthen the
  // whole part, as 9.96 becomes 10.0, and text in either kind of quotes is copied as it stands.
  // Halves go away from zero here, whereas the conversions to internal units round them to even.
  const TCase lCases[] = {
      {"0.00", 0.125, "0.13"},  // half away from zero at the decimal place
      {"0.00", -0.125, "-0.13"},
      {"0.00", 2.675, "2.67"},  // the double lies below the half
      {"0.##", 1.5, "1.5"},
      {"0.##", 2.0, "2"},
      {"0.0#", 2.0, "2.0"},
      {"0", 999.5, "1000"},
      {"0.0", 9.96, "10.0"},
      {"0", -0.4, "0"},  // no sign on a zero
      {"0.000", 1e-7, "0.000"},
      {"0", 1e20, "100000000000000000000"},
      {"###,##0", 1234567.0, "1,234,567"},
      {"###,##0", 123.0, "123"},
      {"###,##0", -1234.0, "-1,234"},
      {"00", 5.0, "05"},
      {"#0.#\"°\"", 90.0, "90°"},
      {"'x='0", 3.0, "x=3"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(fmt::format("{} {}", lCase.thePattern, lCase.theValue));
    EXPECT_EQ(KvFormatFloat(lCase.thePattern, lCase.theValue, lDot), lCase.theExpected);
  }
  EXPECT_EQ(KvFormatFloat("###,##0.00", 1234567.891, lSpace), "1\u202f234\u202f567,89");
}

TEST(TKvGlobalConfigTest, OnChangeReachesEveryHandlerWithTheConfiguration) {
  TTestConfig lConfig;
  std::vector<std::pair<int, void*>> lCalls;
  int lFirst = 0, lSecond = 0;
  // The address of the local variable identifies the handler, and Remove below takes the same
  // address; the value of the variable plays no part.
  lConfig.OnChange().Add(&lFirst, [&](void* aSender) { lCalls.emplace_back(1, aSender); });
  lConfig.OnChange().Add(&lSecond, [&](void* aSender) { lCalls.emplace_back(2, aSender); });
  lConfig.Changed();
  // The sender arrives as an untyped pointer, so it is compared with the address of the base class
  // part, which need not equal that of a descendant in general.
  TKvGlobalConfig* lBase = &lConfig;
  // Both handlers are expected in the order in which they were added.
  EXPECT_EQ(lCalls, (std::vector<std::pair<int, void*>>{{1, lBase}, {2, lBase}}));
  lConfig.OnChange().Remove(&lFirst);
  lCalls.clear();
  lConfig.Changed();
  EXPECT_EQ(lCalls, (std::vector<std::pair<int, void*>>{{2, lBase}}));
}

TEST(TKvGlobalConfigTest, PrinterSettingsRoundTripThroughTheStore) {
  const std::shared_ptr<IZrKeyStore> lStore = ZrCreateMemoryKeyStore();
  TTestConfig lConfig;
  lConfig.SetSettingsStore(lStore, "3.7");
  // The path is built from the version given to SetSettingsStore, the print context, and the
  // device, driver and port joined by commas.
  const std::string lKey = "SOFTWARE\\Brisold\\Orlent\\3.7\\Print Project\\HP,winspool,LPT1:";
  // The 9 is a marker: a read that returns false must leave the caller's buffer as it was.
  std::vector<std::uint8_t> lRead = {9};

  EXPECT_FALSE(lConfig.GetPrinterSettings(PC_PROJECT, "HP", "winspool", "LPT1:", lRead));
  EXPECT_FALSE(lStore->KeyExists("SOFTWARE"));  // reading creates nothing
  EXPECT_EQ(lRead, std::vector<std::uint8_t>{9});

  // The zero in the middle shows that the block is treated as binary data and does not end at a
  // zero byte.
  const std::vector<std::uint8_t> lBlock = {1, 2, 0, 255};
  lConfig.SetPrinterSettings(PC_PROJECT, "HP", "winspool", "LPT1:", lBlock);
  // The next check dereferences the value read from this key, so the test stops here if the key
  // was not created.
  ASSERT_TRUE(lStore->KeyExists(lKey));
  EXPECT_EQ(lStore->ReadValue(lKey, "Size")->theInteger, 4);
  ASSERT_TRUE(lConfig.GetPrinterSettings(PC_PROJECT, "HP", "winspool", "LPT1:", lRead));
  EXPECT_EQ(lRead, lBlock);
  // The labels and other printers have settings of their own.
  EXPECT_FALSE(lConfig.GetPrinterSettings(PC_LABELS, "HP", "winspool", "LPT1:", lRead));
  EXPECT_FALSE(lConfig.GetPrinterSettings(PC_PROJECT, "HP", "winspool", "LPT2:", lRead));
  lConfig.SetPrinterSettings(PC_LABELS, "HP", "winspool", "LPT1:", {7});
  ASSERT_TRUE(lConfig.GetPrinterSettings(PC_LABELS, "HP", "winspool", "LPT1:", lRead));
  EXPECT_EQ(lRead, std::vector<std::uint8_t>{7});

  // A size of 0 means none; a block shorter than the size is incomplete (nothing is made up for the printer),
  // a longer one does not fit.
  TZrKeyValue lSize;
  lSize.theKind = TZrValueKind::vkInteger;
  lSize.theInteger = 0;
  ASSERT_TRUE(lStore->WriteValue(lKey, "Size", lSize));
  EXPECT_FALSE(lConfig.GetPrinterSettings(PC_PROJECT, "HP", "winspool", "LPT1:", lRead));
  lRead = {9};
  // The stored block has 4 bytes. Claims of 6 and of the largest signed 32-bit number both exceed
  // it, so the read returns false and the marker stays.
  for (const std::int64_t lClaimed : {6, 0x7FFFFFFF}) {
    lSize.theInteger = lClaimed;
    ASSERT_TRUE(lStore->WriteValue(lKey, "Size", lSize));
    EXPECT_FALSE(lConfig.GetPrinterSettings(PC_PROJECT, "HP", "winspool", "LPT1:", lRead)) << lClaimed;
    EXPECT_EQ(lRead, std::vector<std::uint8_t>{9});
  }
  // Now the 4 stored bytes exceed the claimed 2; this case throws, in contrast to the too short
  // block, which only returns false.
  lSize.theInteger = 2;
  ASSERT_TRUE(lStore->WriteValue(lKey, "Size", lSize));
  EXPECT_EQ(Result([&] { return lConfig.GetPrinterSettings(PC_PROJECT, "HP", "winspool", "LPT1:", lRead); }),
            "ERegistryException: Failed to get data for 'Settings'");

  // 2 is neither the project nor the labels context used above; reading and writing must both
  // refuse it.
  const auto lOther = static_cast<TPrintContext>(2);
  EXPECT_EQ(Result([&] { return lConfig.GetPrinterSettings(lOther, "HP", "winspool", "LPT1:", lRead); }),
            "Exception: Unknown print context!");
  EXPECT_EQ(Outcome([&] {
              lConfig.SetPrinterSettings(lOther, "HP", "winspool", "LPT1:", lBlock);
              return std::string("written");
            }),
            "Exception: Unknown print context!");
}

TEST(TKvGlobalConfigTest, TheProcessWideConfigurationIsSetByTheEntry) {
  // Holds only while nothing else in the same process has left a configuration set, which is also
  // why the pointer is reset at the end.
  EXPECT_EQ(KvGlobalConfig(), nullptr);
  TTestConfig lConfig;
  SetKvGlobalConfig(&lConfig);
  TKvGlobalConfig* lSeen = nullptr;
  // Read from another thread to show that the pointer is shared by the process and not kept per
  // thread. The join comes first, so lSeen is complete when it is compared.
  std::thread([&] { lSeen = KvGlobalConfig(); }).join();
  EXPECT_EQ(lSeen, &lConfig);
  // The configuration is a local object; without this reset the process-wide pointer would outlive
  // it and dangle.
  SetKvGlobalConfig(nullptr);
  EXPECT_EQ(KvGlobalConfig(), nullptr);
}

}  // namespace
