/*
 * Feeds small JSON "ostra" sections into an installed configuration and checks what the settings
 * code makes of them. Two paths are covered: the load validator, whose refusals are compared as
 * message texts, and the ostra:: readers, whose returned records are compared field by field. The
 * readers take a null configuration as "no options given" and return defaults, while the load
 * validator throws on null. Each test builds its own configuration, so no options carry over from
 * one case to the next.
 */
#include "Ostra/Model/uKvOstraSettings.h"

#include <gtest/gtest.h>

#include <string>

#include "Json/uKvJsonText.h"
#include "Settings/uKvGlobalConfig.h"
#include "support/KvConfigTestSupport.h"
#include "uZrExceptions.h"

namespace {

// The load check of the settings on an "ostra" section given as JSON text; the message, or "" when accepted.
std::string SettingsMessage(const std::string& aSection) {
  // The section is spliced in as raw text, so it must be a complete JSON value: "{}" becomes
  // {"ostra": {}}. Parsing happens before the try block, so a malformed test section fails the
  // test instead of passing for a refusal.
  KvConfigTest::TInstalledConfig lConfig;
  lConfig.GetInternals()->CustomAlgorithmOptions = TKvJsonText::Parse(R"({"ostra": )" + aSection + "}");
  try {
    // The document argument is an empty object, so the outcome depends on the options installed in
    // lConfig.
    OstraJsonLoadValidator(jvkSettings, nullptr, TKvJson::object(), KvDefaultUnits, &lConfig);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// Holds the installed configuration as a member, so the pointer handed to the readers stays valid
// for as long as the test keeps this object.
struct TOstraConfig {
  explicit TOstraConfig(const std::string& aSection) {
    theConfig.GetInternals()->CustomAlgorithmOptions = TKvJsonText::Parse(R"({"ostra": )" + aSection + "}");
  }
  KvConfigTest::TInstalledConfig theConfig;
};

}  // namespace

// Every rule of the settings with its message, and the values at the edges of each range that pass.
TEST(KvOstraSettings, TheLoadCheckRefusesEachBadOptionWithItsMessage) {
  // Messages are compared whole, including the prefix and the final full stop. The grouping
  // options are reported under "config.internals.algorithms.ostra.", the other options listed here
  // under "ostra.".
  struct TCase {
    const char* theSection;
    const char* theMessage;  // "": accepted
  };
  // The time limit follows from storing milliseconds in 32 bits: 2147483.647 s gives 2147483647
  // ms, the largest such value, and one millisecond more is refused. The bladeReach case gives
  // just minY: 2300 mm is 230000 in internal units, which equals the default maxY and leaves an
  // empty rectangle. The workspace case does not enable the machine, so the rectangles are checked
  // at load even then. A negative defectClusterThreshold is accepted, unlike the negative values
  // of its neighbours.
  const TCase lCases[] = {
      {"{}", ""},
      {R"({"sameStockGroupingBoost": 1.5})",
       "config.internals.algorithms.ostra.sameStockGroupingBoost must be a finite number from 0 through 1."},
      {R"({"sameStockGroupingBoost": 1, "sameStockGroupingOrphanPenalty": 0})", ""},
      {R"({"sameStockGroupingBoost": 1.0000001})",
       "config.internals.algorithms.ostra.sameStockGroupingBoost must be a finite number from 0 through 1."},
      {R"({"sameStockGroupingBoost": "0.5"})",
       "config.internals.algorithms.ostra.sameStockGroupingBoost must be a finite number from 0 through 1."},
      {R"({"sameStockGroupingEnabled": 1})",
       "config.internals.algorithms.ostra.sameStockGroupingEnabled must be true or false."},
      {R"({"sameStockGroupingWeight": -0.1})",
       "config.internals.algorithms.ostra.sameStockGroupingWeight must be a finite nonnegative number."},
      {R"({"sameStockGroupingExponent": 2.5})",
       "config.internals.algorithms.ostra.sameStockGroupingExponent must be an integer from 1 through 4."},
      {R"({"sameStockGroupingExponent": 0})",
       "config.internals.algorithms.ostra.sameStockGroupingExponent must be an integer from 1 through 4."},
      {R"({"sameStockGroupingFullOrNoneMaxMembers": 0})", ""},
      {R"({"sameStockGroupingFullOrNoneMaxMembers": 8})", ""},
      {R"({"sameStockGroupingFullOrNoneMaxMembers": 9})",
       "config.internals.algorithms.ostra.sameStockGroupingFullOrNoneMaxMembers must be an integer from 0 through "
       "8."},
      {R"({"mlPruneDenominator": 0})", "ostra.mlPruneDenominator must be > 0."},
      {R"({"mlPruneNumerator": -1})", "ostra.mlPruneNumerator must be >= 0."},
      {R"({"mlPruneMinKeep": 0})", "ostra.mlPruneMinKeep must be >= 1."},
      {R"({"maxThreads": -1})", "ostra.maxThreads must be >= 0."},
      {R"({"noSolutionRescue": {"stage1DeadlineDivisor": -2}})",
       "ostra.noSolutionRescue.stage1DeadlineDivisor must be >= 0."},
      {R"({"remnantValueMultiplier": -1})", "ostra.remnantValueMultiplier must be finite and >= 0."},
      {R"({"remnantBoundOptimismFactor": -1})", "ostra.remnantBoundOptimismFactor must be finite and >= 0."},
      {R"({"defectClusterAlpha": -0.5})", "ostra.defectClusterAlpha must be finite and >= 0."},
      {R"({"maxReuseStripSize": -1})", "ostra.maxReuseStripSize must be >= 0."},
      {R"({"defectClusterThreshold": -1})", ""},
      {R"({"hardTimeLimit": -1})", "ostra.hardTimeLimit must be >= 0."},
      {R"({"noSolutionRescue": {"minRemainingTime": 2147483.648}})",
       "ostra.noSolutionRescue.minRemainingTime is outside the supported millisecond range."},
      {R"({"tuning": {"bootstrapPhase1MaxTime": 2147483.647}})", ""},
      {R"({"tuning": {"bootstrapPhase1MaxTime": 2147483.648}})",
       "ostra.tuning.bootstrapPhase1MaxTime is outside the supported millisecond range."},
      {R"({"tuning": {"minRootSliceTime": -0.001}})",
       "ostra.tuning.minRootSliceTime is outside the supported millisecond range."},
      {R"({"machine": {"workspace": {"minX": 4000, "maxX": 3550}}})",
       "ostra.machine.workspace must have maxX>minX and maxY>minY."},
      {R"({"machine": {"enabled": true, "bladeReach": {"minY": 2300}}})",
       "ostra.machine.bladeReach must have maxX>minX and maxY>minY."},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theSection);
    EXPECT_EQ(SettingsMessage(c.theSection), c.theMessage);
  }
  // Wrong JSON types of the other options get the reader's own message, naming the option's path.
  EXPECT_NE(SettingsMessage(R"({"mlEmbedded": 1})").find("ostra.mlEmbedded"), std::string::npos);
  // Searches for the path alone, so the reader may word the rest freely. An accepted value would
  // return "" and fail here, which shows that 1.5 is not quietly rounded for an integer option.
  EXPECT_NE(SettingsMessage(R"({"tuning": {"fastElementComboLimit": 1.5}})").find("tuning.fastElementComboLimit"),
            std::string::npos);
  EXPECT_EQ(SettingsMessage(R"({})").empty(), true);
  // A missing configuration is an error for the load check, although the readers below accept
  // null.
  EXPECT_THROW(OstraJsonLoadValidator(jvkSettings, nullptr, TKvJson::object(), KvDefaultUnits, nullptr),
               EArgumentException);
}

// Without any options every reader gives the defaults; the enabled flag follows a weight given alone.
TEST(KvOstraSettings, DefaultsAndTheGroupingSwitch) {
  const TKvOstraSameStockOptions lNone = ostra::ReadSameStockOptions(nullptr);
  EXPECT_TRUE(lNone.Enabled);
  EXPECT_DOUBLE_EQ(lNone.Weight, 0.1);
  EXPECT_DOUBLE_EQ(lNone.Boost, 0.135);
  EXPECT_EQ(lNone.Exponent, 2);
  EXPECT_EQ(lNone.FullOrNoneMaxMembers, 4);
  struct TCase {
    const char* theSection;
    bool theEnabled;
  };
  // A weight of 0 switches grouping off and 0.2 leaves it on, but an explicit flag wins over the
  // weight: true holds even with weight 0, and false holds although the default weight is 0.1.
  const TCase lCases[] = {{R"({"sameStockGroupingWeight": 0})", false},
                          {R"({"sameStockGroupingWeight": 0.2})", true},
                          {R"({"sameStockGroupingWeight": 0, "sameStockGroupingEnabled": true})", true},
                          {R"({"sameStockGroupingEnabled": false})", false}};
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theSection);
    const TOstraConfig lConfig(c.theSection);
    EXPECT_EQ(ostra::ReadSameStockOptions(&lConfig.theConfig).Enabled, c.theEnabled);
  }
  EXPECT_EQ(ostra::ReadTuning(nullptr), DefaultTuning());
  // The order is numerator, denominator, minimum to keep.
  EXPECT_EQ(ostra::ReadMlPruneForConfigure(nullptr), (TKvOstraMlPrune{1, 3, 3}));
  // The time limit and thread count passed in are the run's own values, and they come back
  // unchanged when no option overrides them.
  const TKvOstraOptions lOptions = ostra::ReadOptions(nullptr, 12.5, 6);
  EXPECT_DOUBLE_EQ(lOptions.HardTimeLimitSeconds, 12.5);
  EXPECT_EQ(lOptions.MaxThreads, 6);
  EXPECT_DOUBLE_EQ(lOptions.RemnantBoundOptimismFactor, 0.6);
  EXPECT_TRUE(lOptions.MlEmbedded);
  const TKvOstraMachine lMachine = ostra::ReadMachine(nullptr, true);
  EXPECT_FALSE(lMachine.Enabled);
  // The order is minX, maxX, minY, maxY in hundredths of a millimetre, so 355000 stands for 3550
  // mm.
  EXPECT_EQ(lMachine.Workspace, (TKvOstraMachineRect{-15000, 355000, -7000, 230000}));
  EXPECT_EQ(lMachine.BladeReach, (TKvOstraMachineRect{-25000, 355000, -7000, 230000}));
}

// Tuning keys land in their own fields in the internal units: times in whole milliseconds (halves to even),
// lengths in hundredths of a millimetre, percentages; the renamed keys reach the right fields.
TEST(KvOstraSettings, TuningKeysFillTheirFieldsInInternalUnits) {
  // The two fractional times are exact in binary, so they land precisely on a half: 0.0625 s is
  // 62.5 ms and 0.1875 s is 187.5 ms. One must round down and the other up, so neither truncation
  // nor rounding halves up would satisfy both.
  const TOstraConfig lConfig(R"({"tuning": {
      "bootstrapPhase1TimeFraction": 0.5, "bootstrapPhase1MaxTime": 0.0625, "bootstrapPhase2MaxTime": 0.1875,
      "bootstrapPhase2RemainingTimeCap": 25, "tallSlotMinDim": 450, "tallSlotMinFill": 70,
      "topRowSideAutoPilotTimePercent": 3, "topRowSideAutoMinTime": 2, "defaultNextStepTries": 5,
      "topRowSideReserveCorridorPieces": false, "maxShiftSolveIterations": 99}})");
  const TKvTuning t = ostra::ReadTuning(&lConfig.theConfig);
  EXPECT_DOUBLE_EQ(t.BootstrapPhase1TimeFraction, 0.5);
  EXPECT_EQ(t.BootstrapPhase1MaxMs, 62);   // 62.5 to the even neighbour
  EXPECT_EQ(t.BootstrapPhase2MaxMs, 188);  // 187.5 likewise
  EXPECT_EQ(t.BootstrapPhase2RemainingTimePctCap, 25);
  EXPECT_EQ(t.TallSlotMinDim, 45000);
  EXPECT_EQ(t.TallSlotMinFillPct, 70);
  EXPECT_EQ(t.TopRowSideAutoPilotTimePct, 3);
  EXPECT_EQ(t.TopRowSideAutoMinTimeMs, 2000);
  EXPECT_EQ(t.DefaultNextStepTries, 5);
  EXPECT_FALSE(t.TopRowSideReserveCorridorPieces);
  EXPECT_EQ(t.MaxShiftSolveIterations, 99);
  // The flag must be set, because ApplyTuningDefaults would otherwise replace the whole record and
  // lose the values read here.
  EXPECT_TRUE(t.Initialized);
  // Everything not given keeps its default.
  EXPECT_EQ(t.MinRootSliceMs, DefaultTuning().MinRootSliceMs);
  // Unlike ApplyTuningDefaults, the reader does merge field by field: a partial section overrides
  // its own keys on top of the defaults.
  EXPECT_EQ(t.ParallelDrainQuantum, DefaultTuning().ParallelDrainQuantum);
}

// What counts is that the tight key is present, not its value: false turns the corridor off just
// as true does. A corridor key given explicitly decides for itself, and with neither key both
// defaults stay true.
TEST(KvOstraSettings, ATightUltraDemandGivenAloneTurnsTheCorridorOff) {
  struct TCase {
    const char* theTuning;
    bool theTight;
    bool theCorridor;
  };
  const TCase lCases[] = {
      {"{}", true, true},
      {R"({"topRowSideRequireTightUltra": true})", true, false},
      {R"({"topRowSideRequireTightUltra": false})", false, false},
      {R"({"topRowSideRequireTightUltra": true, "topRowSideAutoCorridor": true})", true, true},
      {R"({"topRowSideAutoCorridor": false})", true, false},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theTuning);
    const TOstraConfig lConfig(std::string(R"({"tuning": )") + c.theTuning + "}");
    const TKvTuning t = ostra::ReadTuning(&lConfig.theConfig);
    EXPECT_EQ(t.TopRowSideRequireTightUltra, c.theTight);
    EXPECT_EQ(t.TopRowSideAutoCorridor, c.theCorridor);
  }
}

// At configuration the learned-pruning values are checked without the final full stop, -1 counts as not set,
// and the machine rectangles have their one text.
TEST(KvOstraSettings, TheConfigurationStepHasItsOwnWording) {
  // theRatio is compared only for accepted cases, so the refused ones leave it empty.
  struct TCase {
    const char* theSection;
    const char* theMessage;
    TKvOstraMlPrune theRatio;
  };
  // A numerator of -1 falls back to the default 1, giving {1, 3, 9}, while -2 is refused. The load
  // check differs here, since it refuses -1 as well. A numerator of 0 is a real value and is kept.
  const TCase lCases[] = {
      {R"({"mlPruneDenominator": 0})", "ostra.mlPruneDenominator must be > 0", {}},
      {R"({"mlPruneNumerator": -2})", "ostra.mlPruneNumerator must be >= 0", {}},
      {R"({"mlPruneMinKeep": 0})", "ostra.mlPruneMinKeep must be >= 1", {}},
      {R"({"mlPruneNumerator": -1, "mlPruneMinKeep": 9})", "", {1, 3, 9}},
      {R"({"mlPruneNumerator": 0, "mlPruneDenominator": 5})", "", {0, 5, 3}},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theSection);
    const TOstraConfig lConfig(c.theSection);
    std::string lMessage;
    // Assigned only when the reader returns; after a refusal it keeps its initial value, which is
    // why the comparison below depends on an empty message.
    TKvOstraMlPrune lRatio;
    try {
      lRatio = ostra::ReadMlPruneForConfigure(&lConfig.theConfig);
    } catch (const Exception& e) {
      lMessage = e.what();
    }
    EXPECT_EQ(lMessage, c.theMessage);
    if (lMessage.empty()) {
      EXPECT_EQ(lRatio, c.theRatio);
    }
  }
  TKvOstraMachine lMachine;
  // Equal edges make the workspace empty, the closest case to a valid one, so the comparison must
  // be strict.
  lMachine.Workspace.MaxY = lMachine.Workspace.MinY;
  try {
    ostra::CheckMachineRects(lMachine, true);
    // Without this line a call that throws nothing would let the test pass silently.
    ADD_FAILURE() << "an empty workspace was accepted";
  } catch (const EArgumentException& e) {
    EXPECT_STREQ(e.what(), "ostra.machine rects must have maxX>minX and maxY>minY");
  }
  // The rectangles of a disabled machine are read only when asked for.
  const TOstraConfig lDisabled(R"({"machine": {"workspace": {"minX": 4000}}})");
  // With false the given minX is ignored and the default stays; with true 4000 mm becomes 400000.
  // That lies beyond the default maxX of 355000, yet ReadMachine returns it: the reader converts,
  // and judging the rectangle is left to CheckMachineRects.
  EXPECT_EQ(ostra::ReadMachine(&lDisabled.theConfig, false).Workspace.MinX, -15000);
  EXPECT_EQ(ostra::ReadMachine(&lDisabled.theConfig, true).Workspace.MinX, 400000);
}

// The options whose default comes from the run, and the bound factor that follows the multiplier.
TEST(KvOstraSettings, GeneralOptionsAndTheirRunDefaults) {
  const TOstraConfig lConfig(R"({"remnantValueMultiplier": 0.8, "hardTimeLimit": 1.5, "maxThreads": 0,
      "maxReuseStripSize": 120, "noSolutionRescue": {"minRemainingTime": 0.0625}, "mlEmbedded": false})");
  // The run offers 30 seconds and 8 threads, and both are overridden. A maxThreads of 0 counts as
  // given, so it must not fall back to 8.
  const TKvOstraOptions o = ostra::ReadOptions(&lConfig.theConfig, 30.0, 8);
  EXPECT_DOUBLE_EQ(o.RemnantValueMultiplier, 0.8);
  // The factor is not in the section, so it takes the multiplier's 0.8 instead of the 0.6 returned
  // when there are no options at all.
  EXPECT_DOUBLE_EQ(o.RemnantBoundOptimismFactor, 0.8);
  EXPECT_DOUBLE_EQ(o.HardTimeLimitSeconds, 1.5);
  EXPECT_EQ(o.MaxThreads, 0);
  // Lengths are given in millimetres and kept in hundredths, so 120 becomes 12000.
  EXPECT_EQ(o.MaxReuseStripSize, 12000);
  EXPECT_EQ(o.NoSolutionRescueMinRemainingMs, 62);  // 62.5 ms to the even neighbour
  EXPECT_FALSE(o.MlEmbedded);
}

// The diagnostic outputs: off by default, file names taken as given, the trace limit -1 (the tuning's default) or
// more.
TEST(KvOstraSettings, DiagnosticOutputs) {
  const TKvOstraOptions lDefaults = ostra::ReadOptions(nullptr, 0.0, 0);
  EXPECT_EQ(lDefaults.ProfileFileName, "");
  EXPECT_EQ(lDefaults.SearchTraceFileName, "");
  EXPECT_EQ(lDefaults.SearchTraceLimit, -1);
  const TOstraConfig lSet(R"({"profileFile": "/tmp/p.json", "searchTraceFile": "t.txt", "searchTraceLimit": 0})");
  const TKvOstraOptions o = ostra::ReadOptions(&lSet.theConfig, 0.0, 0);
  EXPECT_EQ(o.ProfileFileName, "/tmp/p.json");
  EXPECT_EQ(o.SearchTraceFileName, "t.txt");
  // Zero is a limit of its own and must stay distinct from -1, which leaves the choice to the
  // tuning.
  EXPECT_EQ(o.SearchTraceLimit, 0);
  // The first integer below the permitted -1, so this fixes the lower edge of the range.
  const TOstraConfig lBelow(R"({"searchTraceLimit": -2})");
  try {
    ostra::ReadOptions(&lBelow.theConfig, 0.0, 0);
    ADD_FAILURE() << "a limit of -2 was accepted";
  } catch (const EArgumentException& e) {
    EXPECT_STREQ(e.what(), "ostra.searchTraceLimit must be >= -1 (-1: the tuning's default).");
  }
}

// The roots' budget of piece entries: 4,000,000 unless set, at least 1.
TEST(KvOstraSettings, RootPieceBudget) {
  EXPECT_EQ(ostra::ReadOptions(nullptr, 0.0, 0).RootPieceBudget, 4000000);
  const TOstraConfig lSet(R"({"rootPieceBudget": 12})");
  // A small budget is taken as it stands, not raised towards the default.
  EXPECT_EQ(ostra::ReadOptions(&lSet.theConfig, 0.0, 0).RootPieceBudget, 12);
  // Zero is refused outright; it is not read as "unlimited" or as "use the default".
  const TOstraConfig lZero(R"({"rootPieceBudget": 0})");
  try {
    ostra::ReadOptions(&lZero.theConfig, 0.0, 0);
    ADD_FAILURE() << "a budget of 0 was accepted";
  } catch (const EArgumentException& e) {
    EXPECT_STREQ(e.what(), "ostra.rootPieceBudget must be >= 1.");
  }
}
