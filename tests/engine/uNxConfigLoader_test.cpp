/*
 * Feeds JSON texts and special streams to the configuration loader and compares the settings it
 * stores, or the message it fails with. A fixture holds one configuration with the defaults and
 * turns a load into "ok" or an error text, so most checks are a load followed by reads of the
 * settings. The configuration keeps its state between loads of one test, so tests that load
 * repeatedly set the defaults again where earlier values would disturb them. Two stream buffers
 * imitate a huge stream and a pipe, and a recording validator shows when validators are called and
 * what they get.
 */
#include "uNxConfigLoader.h"

#include <limits>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Json/uKvJsonValidation.h"
#include "Settings/uTryConfigs.h"
#include "support/DynMethodSwitchHold.h"
#include "uNxGlobalConfig.h"
#include "uZrExceptions.h"

namespace {

// The default scope of the fixture's loads. cpData is not in it; the scope test shows that cpData
// alone reads none of the groups checked there.
const TNxConfigParts EveryPart{cpConfig, cpPaths, cpProfiles, cpInternals};

// A configuration with the defaults stored, as the engine's read starts.
class TNxConfigLoaderTest : public testing::Test {
 protected:
  // Each test gets a new fixture, so this gives every test the same start whatever the ones before
  // it loaded.
  void SetUp() override { theConfig.SetDefaults(); }

  // Loads aText through the stream overload; "ok" or the exception's message.
  std::string Load(const std::string& aText, TNxConfigParts aScope = EveryPart) {
    // Only the library's Exception becomes text; an error of another type leaves the helper and
    // fails the test. Values stored before a failure stay in theConfig.
    std::istringstream lStream(aText);
    try {
      return TNxConfigLoader::Load(lStream, theConfig, aScope) ? "ok" : "false";
    } catch (const Exception& lError) {
      return lError.Message();
    }
  }
  // Refers into the list of theConfig. Call it again after another load, since reading "profiles"
  // replaces what the list held.
  const TTryConfig& Try(int aIndex) { return theConfig.GetTryConfigs()->GetItem(aIndex); }

  // Members are built in the order of their declaration, so this is in place before theConfig is
  // constructed and is destroyed after it. Swapping the two lines would lose that.
  const TDynMethodSwitchHold theSwitch{1.5};
  TNxGlobalConfig theConfig{""};
};

TEST_F(TNxConfigLoaderTest, MalformedConfigurationsFailWithTheirMessage) {
  struct TCase {
    const char* theJson;
    const char* theMessage;
  };
  // A message gives the path to the value, with an index for array items, as in
  // profiles[1].active; checks on a finished try name just its own setting. The edge values are
  // one step outside the range: 2147483648 is one above the largest 32-bit signed number,
  // 4294967296 is 2 to the power of 32. 1e308 minutes no longer fits a double once multiplied by
  // 60, and the load must refuse it instead of converting it.
  const TCase lCases[] = {
      // The document.
      {"not json", "Configuration must be a valid JSON object."},
      {"", "Configuration must be a valid JSON object."},
      {"[1,2]", "Configuration must be a valid JSON object."},
      {R"({"version":"3"})", "version: expected TJSONNumber."},
      // Groups of the wrong kind.
      {R"({"version":3,"profiles":{}})", "profiles: expected TJSONArray."},
      {R"({"version":3,"profiles":[5]})", "profiles[0]: expected TJSONObject."},
      {R"({"version":3,"internals":[]})", "internals: expected TJSONObject."},
      {R"({"version":3,"internals":{"grouping":3}})", "internals.grouping: expected TJSONObject."},
      {R"({"version":2,"config":5})", "config: expected TJSONObject."},
      {R"({"version":2,"backup":"x"})", "backup: expected TJSONObject."},
      {R"({"version":2,"defaultUnits":"mm"})", "defaultUnits: expected TJSONObject."},
      {R"({"TryConfigs":{}})", "TryConfigs: expected TJSONArray."},
      // Values: the messages name the path from the top.
      {R"({"version":2,"config":{"precision":3.0}})",
       "config.precision: expected an integer within the Integer range."},
      {R"({"version":2,"results":{"bestSolutionCriterion":"Cost"}})",
       "results.bestSolutionCriterion: unknown enum value \"Cost\"."},
      {R"({"version":2,"defaultUnits":{"length":"MM"}})", "length: unknown enum value \"MM\"."},
      {R"({"version":3,"profiles":[{"name":"a"},{"active":"yes"}]})", "profiles[1].active: expected a boolean."},
      {R"({"version":3,"profiles":[{"limits":{"single":"none"}}]})",
       "profiles[0].limits.single.maxCombinations.enabled: expected a JSON object."},
      {R"({"Config":{"Units":"cm"}})", "Config.Units: unknown enum value \"cm\"."},
      // Try validation, in its order.
      {R"({"version":3,"profiles":[{"limits":{"single":{"maxTime":{"enabled":true,"limit":0}}}}]})",
       "single.maxTime must be positive when enabled."},
      {R"({"version":3,"profiles":[{"limits":{"single":{"maxCombinations":{"limit":-1}}}}]})",
       "single.maxCombinations must not be negative."},
      {R"({"version":3,"profiles":[{"limits":{"profile":{"maxCombinations":{"enabled":true,"limit":0}}}}]})",
       "profile.maxCombinations must be positive when enabled."},
      {R"({"version":2,"profiles":[{"limits":{"maxTime":{"enabled":true}}}]})",
       "variant.maxTime must be positive when enabled."},
      {R"({"version":3,"profiles":[{"limits":{"single":{"goodEnoughWaste":{"limit":"101%"}}}}]})",
       "goodEnoughWaste must be between 0 and 100."},
      {R"({"version":3,"profiles":[{"stockOrder":{"order":{"switchToSmall":{"minWaste":101}}}}]})",
       "switchToSmall.minWaste must be between 0 and 100."},
      {R"({"version":3,"profiles":[{"advanced":{"fastMethodForLastStockItems":{"threshold":-1}}}]})",
       "fastMethodForLastStockItems.threshold must be between 0 and 100."},
      {R"({"version":3,"profiles":[{"stockOrder":{"order":{"randomDrawCount":-1}}}]})",
       "randomDrawCount must not be negative."},
      {R"({"version":3,"profiles":[{"advanced":{"searchPrecision":{"nextLevels":-1}}}]})",
       "searchPrecision.nextLevels must not be negative."},
      {R"({"version":3,"profiles":[{"algorithms":{"adaptive":{"level":-2}}}]})",
       "adaptive.level must not be negative."},
      {R"({"version":3,"profiles":[{"algorithms":{"ai":{"enabled":true,"level":5}}}]})",
       "algorithms.ai.level must be between 0 and 4."},
      {R"({"version":3,"profiles":[{"advanced":{"dynamicMethodSwitch":{"threshold":-0.5}}}]})",
       "dynamicMethodSwitch.threshold must not be negative."},
      {R"({"TryConfigs":[{"AiLevel":7}]})", "algorithms.ai.level must be between 0 and 4."},
      // Time limits in whole seconds.
      {R"({"version":3,"profiles":[{"limits":{"single":{"maxTime":{"limit":-1}}}}]})",
       "Time limit must be non-negative and within the supported seconds range."},
      {R"({"version":3,"profiles":[{"limits":{"variant":{"maxTime":{"limit":2147483648}}}}]})",
       "Time limit must be non-negative and within the supported seconds range."},
      {R"({"version":3,"defaultUnits":{"time":"m"},"profiles":[{"limits":{"profile":{"maxTime":{"limit":1e308}}}}]})",
       "Time limit must be non-negative and within the supported seconds range."},
      {R"({"TryConfigs":[{"MaxPaneTime":1e300}]})",
       "Time limit must be non-negative and within the supported seconds range."},
      // Internals.
      {R"({"version":3,"internals":{"priority":{"stockPriorityWeight":-0.1}}})",
       "internals.priority.stockPriorityWeight and stockPriorityNoteWeight must not be negative (0 = stock priority "
       "ignored by the score)."},
      {R"({"version":3,"internals":{"priority":{"stockPriorityNoteWeight":-1}}})",
       "internals.priority.stockPriorityWeight and stockPriorityNoteWeight must not be negative (0 = stock priority "
       "ignored by the score)."},
      {R"({"version":3,"internals":{"priority":{"optionalBelow":"3"}}})",
       "internals.priority.optionalBelow must be a non-negative integer (0 = optional pieces disabled)."},
      {R"({"version":3,"internals":{"priority":{"optionalBelow":3.0}}})",
       "internals.priority.optionalBelow must be a non-negative integer within the 32-bit range (0 = optional pieces "
       "disabled)."},
      {R"({"version":3,"internals":{"priority":{"optionalBelow":4294967296}}})",
       "internals.priority.optionalBelow must be a non-negative integer within the 32-bit range (0 = optional pieces "
       "disabled)."},
      {R"({"version":3,"internals":{"priority":{"optionalBelow":-1}}})",
       "internals.priority.optionalBelow must be a non-negative integer within the 32-bit range (0 = optional pieces "
       "disabled)."},
      {R"({"version":3,"internals":{"algorithms":"none"}})", "internals.algorithms: expected TJSONObject."},
      {R"({"version":2,"printLabels":{"textStyles":{"ltFooter":{"color":"#999999"}}}})",
       "printLabels.textStyles.ltFooter.color: expected a colour as a decimal number or hexadecimal digits after "
       "\"0x\"."},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theJson);
    // A failed load keeps what it had stored, so the defaults are set again to give each case the
    // same start.
    theConfig.SetDefaults();
    EXPECT_EQ(Load(lCase.theJson), lCase.theMessage);
  }
}

TEST_F(TNxConfigLoaderTest, AFailureKeepsWhatWasReadBeforeIt) {
  // The document holds two errors, and the one in "profiles" is reported although "internals"
  // stands first in the text: the loader's own order counts, not that of the keys.
  EXPECT_EQ(Load(R"({"version":3,"internals":{"workerPriority":"idle","grouping":{"bigLimit":"x"}},
                     "profiles":[{"name":"first"},{"name":"second","algorithms":{"ai":{"level":9}}}]})"),
            "algorithms.ai.level must be between 0 and 4.");
  // "profiles" comes before "internals": the first profile was added, the internals were never reached.
  ASSERT_EQ(theConfig.GetTryConfigs()->Count(), 1);
  // The profile with the bad level is not in the list at all, so a try is added only after its
  // checks have passed.
  EXPECT_EQ(Try(0).theName, "first");
  // Still the default, although the document says "idle": a load that fails leaves the groups
  // after the error untouched.
  EXPECT_EQ(theConfig.GetInternals()->WorkerPriority, tpLower);
}

// Sets the keys of a version 3 profile to distinct values where it can, so that two settings
// swapped by the loader would show. Minutes as default time unit separate plain numbers, which are
// converted, from texts such as "4s" that bring their own unit.
TEST_F(TNxConfigLoaderTest, Version3ProfilesMapEveryKey) {
  ASSERT_EQ(Load(R"({"version":3,"defaultUnits":{"time":"m"},"profiles":[{
      "name":"all","active":false,
      "algorithms":{"deduction":true,"lastStockItem":false,"grouping":true,"fast":true,"balance":true,
                    "adaptive":{"enabled":true,"level":7},"ai":{"enabled":true,"level":3}},
      "limits":{"single":{"maxCombinations":{"enabled":true,"limit":6000000000},"maxTime":{"enabled":true,"limit":1.5},
                          "goodEnoughWaste":{"enabled":true,"limit":"7%"}},
                "variant":{"maxTime":{"enabled":true,"limit":"2.5s"},"maxCombinations":{"enabled":true,"limit":7}},
                "profile":{"maxCombinations":{"enabled":false,"limit":8},"maxTime":{"enabled":true,"limit":"3.5s"}}},
      "stockOrder":{"order":{"direction":"fromSmall","switchToSmall":{"enabled":true,"minWaste":30},
                             "randomOrders":{"enabled":true,"count":6},"randomDrawCount":11},
                    "adaptiveOrder":{"enabled":false,"minWaste":16,"maxTries":4,"maxCycles":2}},
      "advanced":{"dynamicMethodSwitch":{"enabled":false,"threshold":"4s"},
                  "fastMethodForLastStockItems":{"enabled":false,"threshold":70},
                  "searchDirection":"byWidth","searchPrecision":{"firstLevel":9,"nextLevels":3}}}]})"),
            "ok");
  ASSERT_EQ(theConfig.GetTryConfigs()->Count(), 1);
  const TTryConfig& lTry = Try(0);
  EXPECT_EQ(lTry.theName, "all");
  EXPECT_FALSE(lTry.theActive);
  // Six of the seven algorithm switches are on and give six levels; "lastStockItem" is false and
  // adds none. The enumeration does not use the names of the JSON keys, so the mapping can be seen
  // just by comparing the whole set.
  EXPECT_EQ(lTry.theOptimizationLevels,
            (TOptimizationLevels{olPredict, olGrouping, olOnlyFastMethod, olEqualAndMoreEqual, olAdaptive, olAI}));
  EXPECT_EQ(lTry.theAdaptiveDepth, 7);
  EXPECT_EQ(lTry.theAiLevel, 3);
  EXPECT_TRUE(lTry.theMaxSheetCombsOn);
  // More than 32 bits can hold, so the count must pass through the load as a 64-bit number.
  EXPECT_EQ(lTry.theMaxSheetCombs, 6000000000);
  EXPECT_TRUE(lTry.theMaxSheetTimeOn);
  EXPECT_EQ(lTry.theMaxSheetTimeS, 90);  // 1.5 in the default unit, minutes
  EXPECT_TRUE(lTry.theMinWastePercentOn);
  // Percentages may be given as a text with a percent sign, "7%", or as a plain number, as the
  // version 2 test does.
  EXPECT_EQ(lTry.theMinWastePercent, 7);
  EXPECT_TRUE(lTry.theMaxTaskTimeOn);
  // The "s" in the text overrides the default minutes, which would have given 150. Rounding half
  // up would make this 3, while 3.5 becomes 4 under either rule, so this is the value that pins
  // down the rounding.
  EXPECT_EQ(lTry.theMaxTaskTimeS, 2);  // 2.5 s rounds to even
  EXPECT_TRUE(lTry.theMaxTaskCombsOn);
  EXPECT_EQ(lTry.theMaxTaskCombs, 7);
  EXPECT_FALSE(lTry.theMaxJobCombsOn);
  // The limit is stored although it is switched off, so the number is still there when the limit
  // is enabled later.
  EXPECT_EQ(lTry.theMaxJobCombs, 8);
  EXPECT_TRUE(lTry.theMaxJobTimeOn);
  EXPECT_EQ(lTry.theMaxJobTimeS, 4);  // 3.5 s rounds to even
  EXPECT_EQ(lTry.theSheetOrder, soFromSmall);
  EXPECT_TRUE(lTry.theSwitchSheetOrderThresholdOn);
  EXPECT_EQ(lTry.theSwitchSheetOrderThreshold, 30);
  EXPECT_TRUE(lTry.theSmallSheetTriesOn);
  EXPECT_EQ(lTry.theSmallSheetTries, 6);
  EXPECT_EQ(lTry.theRandomTries, 11);
  EXPECT_FALSE(lTry.theAdaptiveSheetOrderChangeOn);
  EXPECT_EQ(lTry.theAdaptiveSheetOrderChangeThreshold, 16);
  EXPECT_EQ(lTry.theAdaptiveSheetOrderChangeMaxTries, 4);
  EXPECT_EQ(lTry.theAdaptiveSheetOrderChangeMaxCycles, 2);
  EXPECT_FALSE(lTry.theDynMethodSwitchOn);
  // Its own unit counts here too: 4 seconds and not the 240 that four minutes would make.
  EXPECT_EQ(lTry.theDynMethodSwitch, 4.0);
  EXPECT_FALSE(lTry.theLastPaneFastMetOn);
  EXPECT_EQ(lTry.theLastPaneFastMet, 70);
  EXPECT_EQ(lTry.theFirstTryDirection, tdByWidth);
  EXPECT_EQ(lTry.theFirstStepTries, 9);
  EXPECT_EQ(lTry.theNextStepTries, 3);
}

TEST_F(TNxConfigLoaderTest, AProfileStartsAsANewTryWithItsLevelsRebuiltFromItsKeys) {
  ASSERT_EQ(Load(R"({"version":3,"profiles":[{"name":"bare"}]})"), "ok");
  TTryConfig lExpected("bare");
  lExpected.theOptimizationLevels = {};  // absent level keys leave every level out
  // Compares the whole try, so a field the loader set without being asked would show, whichever it
  // is. Apart from the levels, a profile with just a name must equal a newly constructed try of
  // that name.
  EXPECT_EQ(Try(0), lExpected);
}

// The groups "single", "variant" and "profile" carry enabled limits of 0, which version 3 refuses.
// That the load ends with "ok" already shows that version 2 does not read them.
TEST_F(TNxConfigLoaderTest, Version2UsesItsOwnLimitNames) {
  // Version 2 knows no task combinations, job limits or "single"/"variant" groups.
  ASSERT_EQ(Load(R"({"version":2,"profiles":[{
      "limits":{"maxCombinations":{"enabled":true,"limit":11},"maxTimeSingle":{"enabled":true,"limit":12},
                "goodEnoughWaste":{"enabled":true,"limit":13},"maxTime":{"enabled":true,"limit":14},
                "single":{"maxTime":{"enabled":true,"limit":0}},
                "variant":{"maxCombinations":{"enabled":true,"limit":0}},
                "profile":{"maxTime":{"enabled":true,"limit":0}}}}]})"),
            "ok");
  const TTryConfig& lTry = Try(0);
  EXPECT_TRUE(lTry.theMaxSheetCombsOn);
  EXPECT_EQ(lTry.theMaxSheetCombs, 11);
  // Two similar keys go to different limits: "maxTimeSingle" with 12 lands here, in the time for a
  // sheet, and "maxTime" with 14 in the time for the task below.
  EXPECT_EQ(lTry.theMaxSheetTimeS, 12);
  EXPECT_EQ(lTry.theMinWastePercent, 13);
  EXPECT_EQ(lTry.theMaxTaskTimeS, 14);
  // Would be true if the skipped "variant" group had been read, as that one enables the limit.
  EXPECT_FALSE(lTry.theMaxTaskCombsOn);
  EXPECT_FALSE(lTry.theMaxJobTimeOn);
  // And version 3 ignores the version 2 names.
  ASSERT_EQ(Load(R"({"version":3,"profiles":[{"limits":{"maxCombinations":{"enabled":true,"limit":0}}}]})"), "ok");
  // An enabled limit of 0 would have failed the load, so the old key was passed over and not just
  // overruled.
  EXPECT_FALSE(Try(0).theMaxSheetCombsOn);
}

TEST_F(TNxConfigLoaderTest, AnEmptyProfilesArrayEmptiesTheTryList) {
  // The list needs entries before the loads; with an empty one, a missing key and an empty array
  // would look the same.
  theConfig.AddDefaultTryConfigs(*theConfig.GetTryConfigs());
  ASSERT_EQ(Load(R"({"version":3})"), "ok");
  EXPECT_EQ(theConfig.GetTryConfigs()->Count(), 11);  // absent: unchanged
  ASSERT_EQ(Load(R"({"version":3,"profiles":[]})"), "ok");
  EXPECT_EQ(theConfig.GetTryConfigs()->Count(), 0);
}

// Loads the general groups of version 2 in one document and reads them back group by group. Most
// keys differ from their setting in name or nesting, as "proxy.host" and ProxyHost do, so a
// changed mapping shows up as one failed line.
TEST_F(TNxConfigLoaderTest, GeneralGroupsOfVersion2) {
  ASSERT_EQ(Load(R"({"version":2,
      "config":{"configDone":2,"branch":"b","qualityLevel":1,"reusingWaste":false,"using1D":false,
                "pieceIdentification":"barcodeAndDescription","stockIdentification":"siDescriptionOnly",
                "autoStockIdTemplate":"S-%I","units":"uInches","precision":3,"separateThousands":true,
                "elementDimsOnLists":"net","leftSlantMeasurement":"fromLeft","highPriorityWhenDaysLeft":5.5},
      "internet":{"proxy":{"enabled":true,"host":"proxy.local","port":3128},
                  "checkForNewVersion":{"atStart":false,"periodically":{"enabled":false,"period":"90m"}}},
      "ui":{"languageId":1045,"scale":1.25,"projectsDateFilter":"dfEverything","usePreviewColors":true},
      "acceptActions":{"saveResult":false,"updateStocks":false,
                       "saveUnusedPiecesDir":{"useLastDir":false,"defaultDir":"/d","lastDir":"/l"},
                       "prefferedHandlers":{"saveUnusedPieces":"csv"}},
      "startOptions":{"allowUseMoreStocksThanAvailable":true},
      "printProject":{"printer":{"device":"P1"},"margins":{"auto":{"enabled":false},"manual":{"left":4.5}},
                      "font":{"family":"Arial","size":12},"options":{"singlePieceSheetOrder":"spsoSheetIdentifier",
                      "schemaPieceIdentification":"spiIdentifier","justScheme":true}},
      "printLabels":{"font":{"color":"#ff8000","style":"fsBold,fsItalic"},"layout":{"columns":4,"width":70.5},
                     "options":{"order":"ploByFormatIds"},"pieces":{"zpl":{"enabled":true,"codeTemplate":"^XA"}},
                     "waste":{"enabled":true,"sheetInfo":false},"footer":{"text":"f"},
                     "textStyles":{"ltFooter":{"size":9,"style":["fsUnderline"],"color":"0x00FF00"},
                                   "ltBands":{"color":"255"}}},
      "importExport":{"exportDir":{"lastDir":"/e"},"prefferedHandlers":{"exportResult":"pdf"}},
      "results":{"filter":{"maxWaste":12.5,"includeRecyclableWaste":true},"bestSolutionCriterion":"cost",
                 "prefferedPlotter":"svg"},
      "stats":{"allowSessionStats":true},
      "backup":{"lastManualBackupPath":"/not/read"}})"),
            "ok");
  const TConfig& lC = *theConfig.GetConfig();
  EXPECT_EQ(lC.ConfigDone, 2);
  EXPECT_EQ(lC.Branch, "b");
  EXPECT_EQ(lC.QualityLevel, 1);
  EXPECT_FALSE(lC.ReusingWaste);
  EXPECT_FALSE(lC.Using1D);
  EXPECT_EQ(lC.PieceIdentification, piBarcodeAndDescription);
  EXPECT_EQ(lC.StockIdentification, siDescriptionOnly);
  // Version 2 has a single template key, which fills both this setting and the next one. Version 1
  // has a key for each.
  EXPECT_EQ(lC.AutoStock2dIdTemplate, "S-%I");
  EXPECT_EQ(lC.AutoStock1dIdTemplate, "S-%I");
  EXPECT_EQ(lC.Units, uInches);
  EXPECT_EQ(lC.Precision, 3);
  EXPECT_TRUE(lC.SeparateThousands);
  EXPECT_EQ(lC.ElementDimsOnLists, edNet);
  EXPECT_EQ(lC.LeftSlantMeasurement, smFromLeft);
  EXPECT_EQ(lC.HighPriorityWhenDaysLeft, 5.5);

  const TInternet& lI = *theConfig.GetInternet();
  EXPECT_TRUE(lI.ProxyEnabled);
  EXPECT_EQ(lI.ProxyHost, "proxy.local");
  EXPECT_EQ(lI.ProxyPort, 3128);
  EXPECT_FALSE(lI.CheckForNewVersionAtStart);
  EXPECT_FALSE(lI.CheckForNewVersionOncePerOn);
  // The period may carry a unit, and "90m" is turned into hours before it is rounded. Rounding
  // down would give 1.
  EXPECT_EQ(lI.CheckForNewVersionOncePerHours, 2);  // 1.5 h, rounded to even

  EXPECT_EQ(theConfig.GetUiSettings()->LanguageId, 1045);
  EXPECT_EQ(theConfig.GetUiSettings()->Scale, 1.25);
  EXPECT_EQ(theConfig.GetUiSettings()->ProjectsDateFilter, dfEverything);
  EXPECT_TRUE(theConfig.GetUiSettings()->UsePreviewColors);

  const TAcceptActions& lA = *theConfig.GetAcceptActions();
  EXPECT_FALSE(lA.SaveResult);
  EXPECT_FALSE(lA.UpdateStocks);
  // Not named in the document, so it keeps its default while its neighbours in the same group
  // change.
  EXPECT_TRUE(lA.MarkUsedElements);
  EXPECT_FALSE(lA.SaveUnusedPiecesDir.UseLastDir);
  EXPECT_EQ(lA.SaveUnusedPiecesDir.DefaultDir, "/d");
  EXPECT_EQ(lA.SaveUnusedPiecesDir.LastDir, "/l");
  EXPECT_EQ(lA.PrefferedSaveUnusedPiecesHandler, "csv");
  EXPECT_TRUE(theConfig.GetStartOptions()->AllowUseMoreStocksThanAvailable);

  const TPrintProject& lP = *theConfig.GetPrintProject();
  EXPECT_EQ(lP.PrinterDevice, "P1");
  EXPECT_FALSE(lP.AutoMargins);
  EXPECT_EQ(lP.LeftMargin, 4.5);
  EXPECT_EQ(lP.FontName, "Arial");
  EXPECT_EQ(lP.FontSize, 12);
  EXPECT_EQ(lP.SinglePieceSheetOrder, spsoSheetIdentifier);
  EXPECT_EQ(lP.SchemaPieceIdentification, spiIdentifier);
  EXPECT_TRUE(lP.JustScheme);

  const TPrintLabels& lL = *theConfig.GetPrintLabels();
  // "#ff8000" is read as red, green, blue from the highest byte down. This key takes the "#" form,
  // while the colours under "textStyles" refuse it, as the table of malformed texts shows.
  EXPECT_EQ(lL.FontColor, 0xFF8000);
  // The style is a bit set with one bit for each enumeration value. The names come as one text
  // with commas here and as a JSON array in "textStyles"; both forms end in the same kind of mask.
  EXPECT_EQ(lL.FontStyle, (1 << fsBold) | (1 << fsItalic));
  EXPECT_EQ(lL.Columns, 4);
  EXPECT_EQ(lL.Width, 70.5);
  EXPECT_EQ(lL.Order, ploByFormatIds);
  EXPECT_TRUE(lL.FormatUseZpl);
  EXPECT_EQ(lL.FormatCodeTemplate, "^XA");
  EXPECT_TRUE(lL.Waste);
  EXPECT_FALSE(lL.WasteSheetInfo);
  EXPECT_EQ(lL.FooterText, "f");
  EXPECT_EQ(lL.GetTextStyles(ltFooter).Size, 9);
  EXPECT_EQ(lL.GetTextStyles(ltFooter).Style, 1 << fsUnderline);
  // Text styles take hexadecimal digits after "0x" or a decimal number as text, so "255" in the
  // next line is 255 and not 0x255.
  EXPECT_EQ(lL.GetTextStyles(ltFooter).Color, 0x00FF00);
  EXPECT_EQ(lL.GetTextStyles(ltBands).Color, 255);
  EXPECT_EQ(lL.GetTextStyles(ltBands).Size, 4);  // what is absent stays

  EXPECT_EQ(theConfig.GetImportExport()->ExportDir.LastDir, "/e");
  EXPECT_EQ(theConfig.GetImportExport()->PrefferedExportResultHandler, "pdf");
  const TResults& lR = *theConfig.GetResults();
  EXPECT_EQ(lR.FilterMaxWaste, 12.5);
  EXPECT_TRUE(lR.FilterIncludeRecyclableWaste);
  EXPECT_EQ(lR.BestSolutionCriterion, bscCost);
  EXPECT_EQ(lR.PrefferedPlotter, "svg");
  EXPECT_TRUE(theConfig.GetStats()->AllowSessionStats);
  // The document does give a path, but the value is left alone: the group must be an object, as a
  // text in its place is refused, yet its content is not taken over.
  EXPECT_EQ(theConfig.GetBackup()->LastManualBackupPath, "");
}

TEST_F(TNxConfigLoaderTest, EnumerationsAcceptTheirIdentifierOrExactlyTheirJsonName) {
  // The identifier is matched without regard to case, the JSON name letter by letter. That is why
  // "BSCCOST" passes here, while "Cost" is among the malformed values.
  for (const char* lName : {"cost", "bscCost", "BSCCOST"}) {
    // Without this the value stored for the name before would satisfy the check even if the
    // present one were ignored.
    theConfig.SetDefaults();
    ASSERT_EQ(Load(std::string(R"({"version":2,"results":{"bestSolutionCriterion":")") + lName + "\"}}"), "ok")
        << lName;
    EXPECT_EQ(theConfig.GetResults()->BestSolutionCriterion, bscCost) << lName;
  }
}

// Changes at least one key in several groups of the internals, with values that differ from what
// an untouched configuration holds. The centimetres of the load must also reach the algorithm
// options, which are converted when they are asked for.
TEST_F(TNxConfigLoaderTest, InternalsKeepTheAlgorithmOptionsInTheLoadsUnits) {
  ASSERT_EQ(Load(R"({"version":3,"defaultUnits":{"length":"cm"},"internals":{
      "workerPriority":"critical","grouping":{"bigBoundary":0.5},"orderGroups":{"maxSheetRetries":12},
      "bestSolutionCriteria":{"wasteWeight":1.5,"wasteQualityWeight":0.5},"equalAndMoreEqual":{"bigThreshold":0.4},
      "adaptive":{"threshold":0.7},
      "priority":{"highWeightMax":4.5,"stockPriorityWeight":0,"stockPriorityBasis":"costAndIncome","optionalBelow":3},
      "sheetOrderSearch":{"metaIterations":9,"enableStockDfs":false,"largeStockArea":120.5,"hugeStockArea":500,
                          "largeStockMinimumUse":60},
      "algorithms":{"stripes":{"stripeWidthStep":2}}}})"),
            "ok");
  const TInternals& lI = *theConfig.GetInternals();
  EXPECT_EQ(lI.WorkerPriority, tpTimeCritical);
  EXPECT_EQ(lI.Grouping.BigBoundary, 0.5);
  // Absent from a group that is given, so it keeps its default: groups are merged key by key and
  // not replaced as a whole.
  EXPECT_EQ(lI.Grouping.MidBoundary, 0.15);
  EXPECT_EQ(lI.OrderGroups.MaxSheetRetries, 12);
  EXPECT_EQ(lI.BestSolutionCriteria.WasteWeight, 1.5);
  EXPECT_EQ(lI.BestSolutionCriteria.WasteQualityWeight, 0.5);
  EXPECT_EQ(lI.EqualAndMoreEqual.BigThreshold, 0.4);
  EXPECT_EQ(lI.Adaptive.Threshold, 0.7);
  EXPECT_EQ(lI.Priority.HighWeightMax, 4.5);
  // Zero is a valid weight and must be stored as such; the first value to be refused is a negative
  // one.
  EXPECT_EQ(lI.Priority.StockPriorityWeight, 0.0);
  EXPECT_EQ(lI.Priority.StockPriorityBasis, spbCostAndIncome);
  EXPECT_EQ(lI.Priority.OptionalBelow, 3);
  EXPECT_EQ(lI.SheetOrderSearch.MetaIterations, 9);
  EXPECT_FALSE(lI.SheetOrderSearch.EnableStockDfs);
  EXPECT_EQ(lI.SheetOrderSearch.LargeStockArea, 120.5);
  EXPECT_EQ(lI.SheetOrderSearch.HugeStockArea, 500.0);
  EXPECT_EQ(lI.SheetOrderSearch.LargeStockMinimumUse, 60);
  // The unit is kept along with the options, because they remain plain JSON numbers until somebody
  // asks for a length.
  EXPECT_EQ(lI.CustomAlgorithmOptionUnits.Length, luCentimeters);
  // The options are read in the units of the load: 2 cm.
  EXPECT_EQ(theConfig.GetAlgorithmLength("stripes", "stripeWidthStep", 0), 2000);
}

TEST_F(TNxConfigLoaderTest, TheScopeSelectsTheGroupsThatAreRead) {
  // Holds one telling value for each part, all different from the defaults, so each row of the
  // table can say which groups were read and which were skipped.
  const std::string lDocument = R"({"version":3,"config":{"precision":3},
      "acceptActions":{"saveUnusedPiecesDir":{"lastDir":"/p"}},"results":{"bestSolutionCriterion":"cost"},
      "profiles":[{"name":"p"}],"internals":{"workerPriority":"idle"}})";
  struct TCase {
    const char* theName;
    TNxConfigParts theScope;
    int thePrecision;
    const char* theLastDir;
    int theTries;
    TThreadPriority thePriority;
  };
  // The numbers are what a configuration holds after the load: precision 1, an empty folder, no
  // tries and tpLower stand for "not read". The row with folders and general settings differs from
  // the one with general settings alone just in the folder, which therefore needs both parts.
  const TCase lCases[] = {
      {"data", {cpData}, 1, "", 0, tpLower},
      {"config", {cpConfig}, 3, "", 0, tpLower},
      // Folders sit inside the general groups of version 2: alone they read nothing.
      {"paths", {cpPaths}, 1, "", 0, tpLower},
      {"config and paths", {cpConfig, cpPaths}, 3, "/p", 0, tpLower},
      {"profiles", {cpProfiles}, 1, "", 1, tpLower},
      {"internals", {cpInternals}, 1, "", 0, tpIdle},
      {"the engine's", {cpPaths, cpProfiles, cpInternals}, 1, "", 1, tpIdle},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    theConfig.SetDefaults();
    // Tries of the case before would spoil the rows that expect none, so the list is emptied along
    // with the return to the defaults.
    theConfig.GetTryConfigs()->Clear();
    ASSERT_EQ(Load(lDocument, lCase.theScope), "ok");
    EXPECT_EQ(theConfig.GetConfig()->Precision, lCase.thePrecision);
    // The results belong to the general groups, so the criterion is read exactly in the rows where
    // the precision is: 3 goes with bscCost, 1 with the default.
    EXPECT_EQ(theConfig.GetResults()->BestSolutionCriterion, lCase.thePrecision == 3 ? bscCost : bscOptimal);
    EXPECT_EQ(theConfig.GetAcceptActions()->SaveUnusedPiecesDir.LastDir, lCase.theLastDir);
    EXPECT_EQ(theConfig.GetTryConfigs()->Count(), lCase.theTries);
    EXPECT_EQ(theConfig.GetInternals()->WorkerPriority, lCase.thePriority);
  }
}

TEST_F(TNxConfigLoaderTest, AFileWithoutVersionIsReadByTheVersion1Keys) {
  // Besides the version 1 keys the text holds groups from later versions, "config", "results",
  // "profiles" and "internals", with other values. They are there to be ignored, since a text
  // without "version" must not be read by the later rules.
  const std::string lDocument = R"({
      "FilterMaxWaste":7.5,"BestSolutionCriterion":"smallestWasteArea","ProxyHost":"h","ProxyPort":81,
      "CheckForNewVersionOncePerHours":12,"AutoDeleteWorseTries":true,"LanguageId":1031,
      "Config":{"Precision":2,"Units":"uCentimeters","AutoStockIdTemplate":"T-%I","AutoStock1dIdTemplate":"L-%I",
                "HighPriorityWhenDaysLeft":9},
      "AcceptActions":{"SaveResult":false,"DeleteUsedStocks":false},
      "StartOptions":{"AllowUseMoreStocksThanAvailable":true},
      "ImportDir":{"UseLastDir":false,"DefaultDir":"/import"},
      "PrintProjectFontName":"Courier","PrintProjectSchemaPieceIdentification":"spiDescription",
      "PrintLabelsColumns":2,"PrintLabelsWasteZplFile":"w.zpl","PrintLabelsFontStyle":["fsStrikeOut"],
      "PrintLabelsTextStyles":{"ltProject":{"size":11}},
      "PrefferedExportHandler":"xls","SavePlotSimulationSpeed":40,
      "TryConfigs":[{"Name":"old","Active":false,"MaxCombs":123,"MaxCombsOn":true,"MaxPaneTime":2.5,
                     "MaxPaneTimeOn":true,"MaxTime":"1m","MaxTimeOn":true,"MinWastePercent":5,
                     "DynMethodSwitch":0.75,"LastPaneFastMet":60,"SheetOrder":"soRandom",
                     "SwitchSheetOrderThreshold":25,"SmallSheetTries":4,"RandomTries":8,
                     "AdaptiveSheetOrderChangeThreshold":12,"AdaptiveSheetOrderChangeMaxCycles":3,
                     "FirstTryDirection":"byLength","FirstStepTries":6,"NextStepTries":2,
                     "OptimizationLevels":["olGrouping","olAI"],"AiLevel":2,"AdaptiveDepth":4}],
      "config":{"precision":5},"results":{"bestSolutionCriterion":"cost"},
      "profiles":[{"name":"ignored"},{"name":"too"}],"internals":{"workerPriority":"idle"}})";
  ASSERT_EQ(Load(lDocument), "ok");
  EXPECT_EQ(theConfig.GetResults()->FilterMaxWaste, 7.5);
  // Comes from the top-level key. The value "cost" in the lower-case "results" group would show
  // here if that group were read.
  EXPECT_EQ(theConfig.GetResults()->BestSolutionCriterion, bscSmallestWasteArea);
  EXPECT_EQ(theConfig.GetInternet()->ProxyHost, "h");
  EXPECT_EQ(theConfig.GetInternet()->ProxyPort, 81);
  EXPECT_EQ(theConfig.GetInternet()->CheckForNewVersionOncePerHours, 12);
  EXPECT_TRUE(theConfig.GetUiSettings()->AutoDeleteWorseTries);
  EXPECT_EQ(theConfig.GetUiSettings()->LanguageId, 1031);
  EXPECT_EQ(theConfig.GetUiSettings()->SavePlotSimulationSpeed, 40);
  // From "Config" and not from "config", which says 5: the two keys differ in case alone, so the
  // names have to be matched exactly.
  EXPECT_EQ(theConfig.GetConfig()->Precision, 2);
  EXPECT_EQ(theConfig.GetConfig()->Units, uCentimeters);
  EXPECT_EQ(theConfig.GetConfig()->AutoStock2dIdTemplate, "T-%I");
  EXPECT_EQ(theConfig.GetConfig()->AutoStock1dIdTemplate, "L-%I");
  EXPECT_EQ(theConfig.GetConfig()->HighPriorityWhenDaysLeft, 3.0);  // not a version 1 key
  EXPECT_TRUE(theConfig.GetAcceptActions()->SaveResult);            // nor this one
  EXPECT_FALSE(theConfig.GetAcceptActions()->DeleteUsedStocks);
  EXPECT_TRUE(theConfig.GetStartOptions()->AllowUseMoreStocksThanAvailable);
  EXPECT_FALSE(theConfig.GetImportExport()->ImportDir.UseLastDir);
  EXPECT_EQ(theConfig.GetImportExport()->ImportDir.DefaultDir, "/import");
  EXPECT_EQ(theConfig.GetImportExport()->PrefferedExportHandler, "xls");
  EXPECT_EQ(theConfig.GetPrintProject()->FontName, "Courier");
  EXPECT_EQ(theConfig.GetPrintProject()->SchemaPieceIdentification, spiDescription);
  EXPECT_EQ(theConfig.GetPrintLabels()->Columns, 2);
  EXPECT_EQ(theConfig.GetPrintLabels()->WasteZplFile, "w.zpl");
  EXPECT_EQ(theConfig.GetPrintLabels()->FontStyle, 1 << fsStrikeOut);
  EXPECT_EQ(theConfig.GetPrintLabels()->GetTextStyles(ltProject).Size, 11);
  EXPECT_EQ(theConfig.GetInternals()->WorkerPriority, tpLower);  // version 1 has no internals

  // "TryConfigs" has one entry and the ignored "profiles" two, so the count tells which array was
  // read.
  ASSERT_EQ(theConfig.GetTryConfigs()->Count(), 1);
  const TTryConfig& lTry = Try(0);
  EXPECT_EQ(lTry.theName, "old");
  EXPECT_FALSE(lTry.theActive);
  EXPECT_EQ(lTry.theMaxSheetCombs, 123);
  EXPECT_TRUE(lTry.theMaxSheetCombsOn);
  // A plain number in the default unit: 2.5 seconds become 2, since halves go to the even
  // neighbour.
  EXPECT_EQ(lTry.theMaxSheetTimeS, 2);  // seconds, rounded to even
  EXPECT_TRUE(lTry.theMaxSheetTimeOn);
  // Version 1 accepts a unit in the text as well, and "1m" gives 60 seconds.
  EXPECT_EQ(lTry.theMaxTaskTimeS, 60);
  EXPECT_TRUE(lTry.theMaxTaskTimeOn);
  EXPECT_EQ(lTry.theMinWastePercent, 5);
  EXPECT_EQ(lTry.theDynMethodSwitch, 0.75);
  EXPECT_EQ(lTry.theLastPaneFastMet, 60);
  EXPECT_EQ(lTry.theSheetOrder, soRandom);
  EXPECT_EQ(lTry.theSwitchSheetOrderThreshold, 25);
  EXPECT_EQ(lTry.theSmallSheetTries, 4);
  EXPECT_EQ(lTry.theRandomTries, 8);
  EXPECT_EQ(lTry.theAdaptiveSheetOrderChangeThreshold, 12);
  EXPECT_EQ(lTry.theAdaptiveSheetOrderChangeMaxCycles, 3);
  EXPECT_EQ(lTry.theFirstTryDirection, tdByLength);
  EXPECT_EQ(lTry.theFirstStepTries, 6);
  EXPECT_EQ(lTry.theNextStepTries, 2);
  // Version 1 lists the levels by their identifiers, where later versions have a switch for each
  // algorithm.
  EXPECT_EQ(lTry.theOptimizationLevels, (TOptimizationLevels{olGrouping, olAI}));
  EXPECT_EQ(lTry.theAiLevel, 2);
  EXPECT_EQ(lTry.theAdaptiveDepth, 4);

  // The folder objects of version 1 are top-level keys: the paths part alone reads them.
  theConfig.SetDefaults();
  ASSERT_EQ(Load(lDocument, {cpPaths}), "ok");
  EXPECT_EQ(theConfig.GetImportExport()->ImportDir.DefaultDir, "/import");
  // Still the default, so a load limited to the paths leaves out the general settings of the same
  // document.
  EXPECT_EQ(theConfig.GetConfig()->Precision, 1);
}

// A stream that claims to hold more than the loader accepts; reading it would fail the test.
class THugeStreamBuf : public std::streambuf {
 protected:
  // Answers a seek to the end with 2147483648, one above the largest 32-bit signed number, so a
  // caller that measures the stream by its positions sees that size without any data behind it. A
  // seek by 0 from the current position returns the position unchanged, which is what tellg needs.
  pos_type seekoff(off_type aOffset, std::ios_base::seekdir aDir, std::ios_base::openmode) override {
    const off_type lBase = aDir == std::ios_base::end   ? off_type{2147483648}
                           : aDir == std::ios_base::cur ? off_type(thePosition)
                                                        : off_type{0};
    return thePosition = pos_type(lBase + aOffset);
  }
  // Accepts any position without a check, so that a reader can return to where it started after
  // measuring the stream.
  pos_type seekpos(pos_type aPosition, std::ios_base::openmode) override { return thePosition = aPosition; }
  // The stream asks for data here because no read area has been set. The failure is recorded, and
  // the end of the stream is reported so that the reader stops at once instead of waiting for two
  // gigabytes.
  int_type underflow() override {
    ADD_FAILURE() << "the stream was read";
    return traits_type::eof();
  }

 private:
  // The only state: seeks move it, and no data is kept.
  pos_type thePosition = 0;
};

// A stream without positions, as a pipe is.
class TUnseekableStreamBuf : public std::streambuf {
 public:
  // The text is moved into the member first and the read area is laid over that copy, so the
  // pointers stay valid as long as the object does; copying it or changing the text would break
  // them. Seeks are not overridden, so those of the base class report failure and tellg gives -1.
  explicit TUnseekableStreamBuf(std::string aText) : theText(std::move(aText)) {
    setg(theText.data(), theText.data(), theText.data() + theText.size());
  }

 private:
  std::string theText;
};

TEST_F(TNxConfigLoaderTest, TheStreamIsReadFromItsPositionWithinTheSizeLimit) {
  // "garbage" has seven characters, so position 7 is the opening brace. A loader that went back to
  // the start would meet text that is no JSON and fail.
  std::istringstream lStream(R"(garbage{"version":3,"profiles":[{"name":"after the position"}]})");
  lStream.seekg(7);
  ASSERT_TRUE(TNxConfigLoader::Load(lStream, theConfig, EveryPart));
  EXPECT_EQ(Try(0).theName, "after the position");

  // The buffer is declared before the stream that uses it, and so is destroyed after it. With no
  // size to be had in advance, the loader must read this one to its end.
  TUnseekableStreamBuf lPipeBuffer(R"({"version":3,"profiles":[{"name":"piped"}]})");
  std::istream lPipe(&lPipeBuffer);
  ASSERT_TRUE(TNxConfigLoader::Load(lPipe, theConfig, EveryPart));
  EXPECT_EQ(Try(0).theName, "piped");

  THugeStreamBuf lHugeBuffer;
  std::istream lHuge(&lHugeBuffer);
  // Two things can go wrong and each has its own failure: the loader may accept the stream, which
  // reaches the line after the call, or may read from it before looking at the size, which the
  // buffer reports.
  try {
    TNxConfigLoader::Load(lHuge, theConfig, EveryPart);
    ADD_FAILURE() << "a stream beyond the limit was loaded";
  } catch (const Exception& lError) {
    EXPECT_EQ(lError.Message(), "Configuration stream size is outside the supported range.");
  }
}

// What the configuration validators saw; they record only while a test arms them.
struct TSettingsCalls {
  bool theArmed = false;
  int theCount = 0;
  // The kind and the entity flag start with the opposite of what the test expects, so a record
  // that was not filled in cannot pass for a correct call.
  TKvJsonValidationKind theKind = jvkDevice;
  bool theEntityGiven = true;
  TKvJson theJson;
  TDefaultUnits theUnits;
  // Kept for comparing the address. It belongs to the fixture of the running test and must not be
  // used once that is gone.
  TKvGlobalConfig* theSettings = nullptr;
  // -1 stands for a call without settings or no call at all, because 0 would be a proper count for
  // an empty list.
  int theTriesSeen = -1;
};

// The validator gets no context of its own, so it and the test meet in this one object. It is
// created on first use, which makes the order of initialisation irrelevant.
TSettingsCalls& SettingsCalls() {
  static TSettingsCalls lCalls;
  return lCalls;
}

// Records the call first and may refuse the document afterwards, so a refused load counts as a
// call as well. The refusal needs the exact text "bad" at internals.algorithms.test; each key is
// looked up before it is indexed, so documents without that section pass.
void SettingsValidator(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aEntity, const TKvJson& aJson,
                       const TDefaultUnits& aUnits, TKvGlobalConfig* aSettings) {
  TSettingsCalls& lCalls = SettingsCalls();
  // The registration is not taken back in this test, so other loads in the same process can still
  // arrive here. Unarmed, they are neither recorded nor refused.
  if (!lCalls.theArmed) return;
  ++lCalls.theCount;
  lCalls.theKind = aKind;
  lCalls.theEntityGiven = aEntity != nullptr;
  lCalls.theJson = aJson;
  lCalls.theUnits = aUnits;
  lCalls.theSettings = aSettings;
  // Counted during the call, since this is what shows whether the profiles were already in place
  // when the validator ran.
  lCalls.theTriesSeen = aSettings != nullptr ? aSettings->GetTryConfigs()->Count() : -1;
  // A validator checks its own section of internals.algorithms.
  if (aJson.contains("internals") && aJson["internals"].contains("algorithms") &&
      aJson["internals"]["algorithms"].contains("test") && aJson["internals"]["algorithms"]["test"] == "bad")
    throw Exception("internals.algorithms.test: refused by its validator.");
}

// Goes through three outcomes: a good load calls the validator once with the finished settings,
// loads that fail on their own do not call it, and a refusal by the validator reaches the caller
// like any other load error.
TEST_F(TNxConfigLoaderTest, ValidatorsRunOnceAfterASuccessfulReadAndNotAfterAFailedOne) {
  RegisterJsonLoadValidator("test-settings", SettingsValidator);
  // The reset also switches the recording off, so it has to come before the arming.
  SettingsCalls() = TSettingsCalls();
  SettingsCalls().theArmed = true;

  const std::string lGood = R"({"version":3,"defaultUnits":{"time":"h"},"profiles":[{"name":"a"},{"name":"b"}]})";
  ASSERT_EQ(Load(lGood), "ok");
  EXPECT_EQ(SettingsCalls().theCount, 1);
  EXPECT_EQ(SettingsCalls().theKind, jvkSettings);
  // A load of settings concerns no single object, so the validator gets the configuration instead
  // and a null entity.
  EXPECT_FALSE(SettingsCalls().theEntityGiven);
  // The validator sees the document as parsed, including the keys the loader itself does not know.
  EXPECT_EQ(SettingsCalls().theJson, TKvJsonText::Parse(lGood));
  EXPECT_EQ(SettingsCalls().theUnits.Time, tuHours);
  EXPECT_EQ(SettingsCalls().theSettings, &theConfig);
  EXPECT_EQ(SettingsCalls().theTriesSeen, 2);  // after the whole read

  // Only the counter is cleared. The recorder must stay armed, or the zero expected below would
  // hold even if the validator were called.
  SettingsCalls().theCount = 0;
  EXPECT_EQ(Load(R"({"version":3,"profiles":[{"algorithms":{"ai":{"level":8}}}]})"),
            "algorithms.ai.level must be between 0 and 4.");
  // Fails on the document itself, while the load before fails on a value in the middle of the
  // read. Neither may get as far as the validators.
  EXPECT_EQ(Load("[]"), "Configuration must be a valid JSON object.");
  EXPECT_EQ(SettingsCalls().theCount, 0);

  // A refusal by a validator is the load's failure.
  EXPECT_EQ(Load(R"({"version":3,"internals":{"algorithms":{"test":"bad"}}})"),
            "internals.algorithms.test: refused by its validator.");
  // Disarms the recorder for the tests that follow and drops the pointer to theConfig, which ends
  // with this test.
  SettingsCalls() = TSettingsCalls();
}

}  // namespace
