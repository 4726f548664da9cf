/*
 * Tests TTryConfig, which holds the settings of one try, and TTryConfigs, the list that owns such
 * tries. The tests share one piece of process-wide state, the override of the DynMethodSwitch
 * default, which the environment and the fixture set to a fixed value. The stream tests do not
 * trust Save and Load to check each other: separate writers build the bytes of the current and the
 * older layouts, Load reads them, and the result is compared with a try built by hand. The list
 * tests at the end look at ownership, lookup by name and the numbering of active items.
 */
#include "Settings/uTryConfigs.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "uZrBinaryStream.h"
#include "uZrExceptions.h"

namespace {

// Every try in this program gets this default DynMethodSwitch instead of the machine's figure, so that no test
// waits for the CPU measurement or depends on its result.
constexpr double FixedDynMethodSwitch = 1.5;

// GoogleTest runs SetUp of a global environment once, before the first test of the run. It covers
// tests that do not use the fixture below, such as the benchmark test.
class TFixedDynMethodSwitch : public ::testing::Environment {
 public:
  void SetUp() override { TTryConfig::SetDynMethodSwitchOverride(FixedDynMethodSwitch); }
};

// The variable serves only to make the registration run during static initialisation, before main
// starts the tests; its value is not read, hence maybe_unused. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
[[maybe_unused]] const auto* const theFixedDynMethodSwitch =
    ::testing::AddGlobalTestEnvironment(new TFixedDynMethodSwitch);

// The override is static and outlives a test, and some tests change it. It is therefore set again
// on both sides of a test: SetUp gives a known start, and TearDown, which also runs after a failed
// ASSERT, hands the fixed value on to tests without this fixture.
class TTryConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { TTryConfig::SetDynMethodSwitchOverride(FixedDynMethodSwitch); }
  void TearDown() override { TTryConfig::SetDynMethodSwitchOverride(FixedDynMethodSwitch); }
};

using TTryConfigsTest = TTryConfigTest;

// Collects in memory the bytes that aWrite produces. The string is taken while lBinary is still
// alive, so this counts on the writes having reached lStream by then without a separate flush.
std::string Written(const std::function<void(TZrBinaryStream&)>& aWrite) {
  std::ostringstream lStream;
  TZrBinaryStream lBinary(lStream);
  aWrite(lBinary);
  return lStream.str();
}

// A false result of Save is recorded as a failure but does not stop the caller, which still gets
// whatever bytes were written.
std::string Saved(const TTryConfig& aTry) {
  return Written([&](TZrBinaryStream& aStream) { EXPECT_TRUE(aTry.Save(aStream)); });
}

// Loads aData into aTarget and expects every byte to have been read.
void LoadAll(const std::string& aData, TTryConfig& aTarget) {
  std::istringstream lStream(aData);
  TZrBinaryStream lBinary(lStream);
  EXPECT_TRUE(aTarget.Load(lBinary));
  // The position must equal the length exactly. After a failed read tellg gives -1, so this
  // catches a Load that ran past the end as well as one that stopped early.
  EXPECT_EQ(lStream.tellg(), static_cast<std::streamoff>(aData.size())) << "bytes left unread";
}

// The message of the Exception that loading aData raises, with its class name in front.
std::string LoadError(const std::string& aData, TTryConfig& aTarget) {
  std::istringstream lStream(aData);
  TZrBinaryStream lBinary(lStream);
  // The result of Load is ignored, since errors are expected as exceptions. An exception of a type
  // outside Exception is not caught here and fails the calling test. A Load that accepts the data
  // yields "(no error)", which matches none of the texts the tests expect.
  try {
    aTarget.Load(lBinary);
  } catch (const Exception& aError) {
    return aError.ClassName() + ": " + aError.Message();
  }
  return "(no error)";
}

TEST_F(TTryConfigTest, NewTryHasTheDefaults) {
  const TTryConfig lTry("First");
  EXPECT_EQ(lTry.theName, "First");
  EXPECT_TRUE(lTry.theActive);
  EXPECT_EQ(lTry.theMaxSheetCombs, 5000000);
  EXPECT_FALSE(lTry.theMaxSheetCombsOn);
  EXPECT_EQ(lTry.theMaxSheetTimeS, 60);
  EXPECT_FALSE(lTry.theMaxSheetTimeOn);
  EXPECT_EQ(lTry.theMaxTaskCombs, 50000000);
  EXPECT_FALSE(lTry.theMaxTaskCombsOn);
  EXPECT_EQ(lTry.theMaxTaskTimeS, 0);
  EXPECT_FALSE(lTry.theMaxTaskTimeOn);
  EXPECT_EQ(lTry.theMaxJobCombs, 50000000);
  EXPECT_FALSE(lTry.theMaxJobCombsOn);
  EXPECT_EQ(lTry.theMaxJobTimeS, 0);
  EXPECT_FALSE(lTry.theMaxJobTimeOn);
  EXPECT_EQ(lTry.theMinWastePercent, 0);
  EXPECT_FALSE(lTry.theMinWastePercentOn);
  // 0x00AF is binary 1010 1111: bits 0, 1, 2, 3, 5 and 7, which makes the six levels named at the
  // end of this line.
  EXPECT_EQ(lTry.theOptimizationLevels.ToWord(), 0x00AF);  // predict, last sheet, grouping, full fit, equal, adaptive
  EXPECT_TRUE(lTry.theOptimizationLevels.Contains(olAdaptive));
  EXPECT_FALSE(lTry.theOptimizationLevels.Contains(olOnlyFastMethod));
  EXPECT_FALSE(lTry.theOptimizationLevels.Contains(olAI));
  EXPECT_EQ(lTry.theDynMethodSwitch, FixedDynMethodSwitch);
  EXPECT_TRUE(lTry.theDynMethodSwitchOn);
  EXPECT_EQ(lTry.theLastPaneFastMet, 80);
  EXPECT_TRUE(lTry.theLastPaneFastMetOn);
  EXPECT_EQ(lTry.theSheetOrder, soFromLarge);
  EXPECT_FALSE(lTry.theSwitchSheetOrderThresholdOn);
  EXPECT_EQ(lTry.theSwitchSheetOrderThreshold, 20);
  EXPECT_FALSE(lTry.theSmallSheetTriesOn);
  EXPECT_EQ(lTry.theSmallSheetTries, 5);
  EXPECT_EQ(lTry.theRandomTries, 10);
  EXPECT_TRUE(lTry.theAdaptiveSheetOrderChangeOn);
  EXPECT_EQ(lTry.theAdaptiveSheetOrderChangeThreshold, 15);
  EXPECT_EQ(lTry.theAdaptiveSheetOrderChangeMaxTries, 3);
  EXPECT_EQ(lTry.theAdaptiveSheetOrderChangeMaxCycles, 1);
  EXPECT_EQ(lTry.theFirstTryDirection, tdAuto);
  // The largest 32-bit signed value, so by default the first step has in effect no limit on its
  // tries.
  EXPECT_EQ(lTry.theFirstStepTries, 2147483647);
  EXPECT_EQ(lTry.theNextStepTries, 1);
  EXPECT_EQ(lTry.theAiLevel, 0);
  EXPECT_EQ(lTry.theAdaptiveDepth, 5);
  EXPECT_EQ(EnumIdentifier(olAI), "olAI");
  // Nine levels take bits 0 to 8 of the word that ToWord returns. A new level changes this count
  // and, if it is put between the others, the meaning of words already stored in streams.
  EXPECT_EQ(EnumCount<TOptimizationLevel>(), 9u);
}

// The expected try comes from the constructor, so the test ties InitConfig to the constructor's
// defaults without listing them again. The changed fields are of several types: a 64-bit limit,
// the set of levels, a double and a plain integer.
TEST_F(TTryConfigTest, InitConfigRestoresTheSettingsButKeepsNameAndActive) {
  TTryConfig lTry("Kept");
  lTry.theActive = false;
  lTry.theMaxJobCombs = 1;
  lTry.theOptimizationLevels = {olAI};
  lTry.theDynMethodSwitch = 9;
  lTry.theAdaptiveDepth = 77;
  lTry.InitConfig();
  TTryConfig lExpected("Kept");
  lExpected.theActive = false;
  EXPECT_EQ(lTry, lExpected);
}

TEST_F(TTryConfigTest, CopyAndAssignTakeEveryField) {
  TTryConfig lSource("Source");
  lSource.theActive = false;
  // Above the 32-bit range, so a copy through a narrower integer would change it.
  lSource.theMaxTaskCombs = 6000000000;
  lSource.theDynMethodSwitch = 0.125;
  lSource.theFirstTryDirection = tdByWidth;
  lSource.theAdaptiveDepth = 9;
  const TTryConfig lCopy(lSource);
  EXPECT_EQ(lCopy, lSource);
  TTryConfig lTarget("Target");
  lTarget.Assign(lSource);
  EXPECT_EQ(lTarget, lSource);
  // Name and active flag are checked on their own as well, because they are not settings in the
  // sense of GetKey and Diff, yet Assign must take them.
  EXPECT_EQ(lTarget.theName, "Source");
  EXPECT_FALSE(lTarget.theActive);
}

// The override stands for the machine's figure: the same range applies to it.
TEST_F(TTryConfigTest, DynMethodSwitchDefaultIsTheOverrideWithinItsRange) {
  // The range runs from 0.3 to 10 with both ends included: 0.1 and -4.0 are raised to 0.3, 25.0 is
  // lowered to 10.0, and 2.25 passes unchanged. Exact comparison is fine here because a limit or
  // the given number comes back without arithmetic. The last override, -4.0, stays set until
  // TearDown.
  const std::vector<std::pair<double, double>> lCases = {{0.1, 0.3},   {0.3, 0.3},   {2.25, 2.25},
                                                         {10.0, 10.0}, {25.0, 10.0}, {-4.0, 0.3}};
  for (const auto& [lOverride, lExpected] : lCases) {
    TTryConfig::SetDynMethodSwitchOverride(lOverride);
    EXPECT_EQ(TTryConfig::CalcDynMethodSwitch(), lExpected) << lOverride;
    EXPECT_EQ(TTryConfig("T").theDynMethodSwitch, lExpected) << lOverride;
  }
  // NaN compares false with both ends of a range, so it cannot be brought into it and has to be
  // refused instead.
  EXPECT_THROW(TTryConfig::SetDynMethodSwitchOverride(std::numeric_limits<double>::quiet_NaN()),
               EArgumentOutOfRangeException);
}

// Blanks around the number are allowed, but the rest of the text must be one number: a unit, a
// decimal comma or a second number makes the whole text invalid. "nan" and "inf" are refused too,
// although the C library's own parser accepts them. A refusal is an empty optional, not an
// exception.
TEST_F(TTryConfigTest, OverrideTextIsAFiniteNumber) {
  EXPECT_EQ(TTryConfig::ParseDynMethodSwitch("2.5"), 2.5);
  EXPECT_EQ(TTryConfig::ParseDynMethodSwitch(" 0.75\n"), 0.75);
  EXPECT_EQ(TTryConfig::ParseDynMethodSwitch("3"), 3.0);
  EXPECT_EQ(TTryConfig::ParseDynMethodSwitch("1e1"), 10.0);
  for (const char* lBad : {"", "  ", "abc", "1.5s", "1,5", "nan", "inf", "1.5 2"})
    EXPECT_EQ(TTryConfig::ParseDynMethodSwitch(lBad), std::nullopt) << '"' << lBad << '"';
}

// The machine's figure, once: the environment's text when it is a number, else the measurement. Each case runs in
// a child process whose figure is forgotten first, so that what earlier tests found does not stand in for it.
TEST_F(TTryConfigTest, EnvironmentFigureStandsForTheMeasurement) {
  // The child inherits the fixed override from SetUp, so it must be removed with nullopt before
  // the machine's figure can show. The steps run as follows: " 2.5 " gives 2.5, the text "40" is
  // not looked at while 2.5 is remembered, and after forgetting, 40 is read and lowered to 10. The
  // environment variable and the forgotten figure change in the child alone, and _Exit passes the
  // verdict to the parent as the exit code.
  EXPECT_EXIT(
      {
        TTryConfig::ForgetMachineDynMethodSwitch();
        setenv("KV_DYN_METHOD_SWITCH", " 2.5 ", 1);
        TTryConfig::SetDynMethodSwitchOverride(std::nullopt);
        const bool lTaken = TTryConfig::CalcDynMethodSwitch() == 2.5 && TTryConfig("T").theDynMethodSwitch == 2.5;
        setenv("KV_DYN_METHOD_SWITCH", "40", 1);  // read once: a later text changes nothing
        const bool lKept = TTryConfig::CalcDynMethodSwitch() == 2.5;
        TTryConfig::ForgetMachineDynMethodSwitch();  // until it is forgotten
        std::_Exit(lTaken && lKept && TTryConfig::CalcDynMethodSwitch() == 10.0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // Here the out-of-range text is the first one the process reads, so the limit of 10 has to apply
  // without an earlier figure in place.
  EXPECT_EXIT(
      {
        TTryConfig::ForgetMachineDynMethodSwitch();
        setenv("KV_DYN_METHOD_SWITCH", "40", 1);
        TTryConfig::SetDynMethodSwitchOverride(std::nullopt);
        std::_Exit(TTryConfig::CalcDynMethodSwitch() == 10.0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The workload must survive the optimiser: 10^8 integer divisions alone take far more than 10 ms on any
// machine, while a folded loop takes none. The priority of the process is left as it was. Nothing here
// depends on the machine's figure beyond that floor.
TEST(TTryConfigBenchmarkTest, MeasurementDoesItsWorkAtTheProcessPriority) {
  // getpriority can return -1 as a valid priority, so the return value alone does not reveal an
  // error. errno is cleared first and checked afterwards; without the clearing, a value left by an
  // earlier call could fail the test.
  errno = 0;
  const int lNiceBefore = getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  // A lower bound only: an upper one would make the test depend on the speed and load of the
  // machine.
  EXPECT_GE(TTryConfig::MeasureCpuBenchmark(), 10);
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), lNiceBefore);
}

// The key has 34 values separated by semicolons, with flags as 1 or 0 and enumerations as their
// numbers. In the default key 175 is the levels word 0x00AF, 1500 is the switch of 1.5 in
// thousandths, and the 2 before 2147483647 is tdAuto. The string is fixed by position, so a new or
// moved setting changes the key of an otherwise unchanged try.
TEST_F(TTryConfigTest, KeyListsTheSettingsInOrder) {
  EXPECT_EQ(TTryConfig("Default").GetKey(),
            "5000000;0;60;0;50000000;0;0;0;50000000;0;0;0;0;0;175;1500;1;80;1;0;0;20;0;5;10;1;15;3;1;2;2147483647;"
            "1;0;5");
  // Every value in its own place: each field distinct.
  TTryConfig lTry("Other");
  // Flags can only be 1 or 0, so most are told apart by the distinct numbers around them. The
  // large value also shows that the key prints 64 bits.
  lTry.theMaxSheetCombs = 6000000000;
  lTry.theMaxSheetCombsOn = true;
  lTry.theMaxSheetTimeS = 2;
  lTry.theMaxSheetTimeOn = true;
  lTry.theMaxTaskCombs = 3;
  lTry.theMaxTaskCombsOn = true;
  lTry.theMaxTaskTimeS = 4;
  lTry.theMaxTaskTimeOn = true;
  lTry.theMaxJobCombs = 5;
  lTry.theMaxJobCombsOn = true;
  lTry.theMaxJobTimeS = 6;
  lTry.theMaxJobTimeOn = true;
  lTry.theMinWastePercent = -7;
  lTry.theMinWastePercentOn = true;
  // The order in the braces does not matter: olPredict is bit 0 and olAI bit 8, so the key holds 1
  // + 256 = 257.
  lTry.theOptimizationLevels = {olAI, olPredict};
  lTry.theDynMethodSwitch = 0.008;
  lTry.theDynMethodSwitchOn = false;
  lTry.theLastPaneFastMet = 9;
  lTry.theLastPaneFastMetOn = false;
  lTry.theSheetOrder = soAllPermutations;
  // In the key the flag of this pair comes before its number, as in "4;1;11". The stream layouts
  // further down write the number first, so one order cannot be derived from the other.
  lTry.theSwitchSheetOrderThresholdOn = true;
  lTry.theSwitchSheetOrderThreshold = 11;
  lTry.theSmallSheetTriesOn = true;
  lTry.theSmallSheetTries = 12;
  lTry.theRandomTries = 13;
  lTry.theAdaptiveSheetOrderChangeOn = false;
  lTry.theAdaptiveSheetOrderChangeThreshold = 14;
  lTry.theAdaptiveSheetOrderChangeMaxTries = 15;
  lTry.theAdaptiveSheetOrderChangeMaxCycles = 16;
  lTry.theFirstTryDirection = tdByWidth;
  lTry.theFirstStepTries = 17;
  lTry.theNextStepTries = 18;
  lTry.theAiLevel = 19;
  lTry.theAdaptiveDepth = 20;
  EXPECT_EQ(lTry.GetKey(), "6000000000;1;2;1;3;1;4;1;5;1;6;1;-7;1;257;8;0;9;0;4;1;11;1;12;13;0;14;15;16;1;17;18;19;20");
}

// 1.0625 and 1.1875 are exact in binary, so they give true ties: 1062.5 goes down to the even 1062
// and 1187.5 goes up to the even 1188. Rounding halves upward would give 1063 for the first, and
// cutting off would give 1187 for the second. 0.0004 and 0.0016 are ordinary rounding, to 0 and 2.
TEST_F(TTryConfigTest, KeyRoundsThousandthsOfTheSwitchToEven) {
  const std::vector<std::pair<double, std::string>> lCases = {{1.0625, "1062"}, {1.1875, "1188"}, {2.0, "2000"},
                                                              {0.3, "300"},     {0.0004, "0"},    {0.0016, "2"}};
  for (const auto& [lSeconds, lExpected] : lCases) {
    TTryConfig lTry("T");
    lTry.theDynMethodSwitch = lSeconds;
    const std::string lKey = lTry.GetKey();
    // The 16th value.
    size_t lPos = 0;
    // Each pass moves just beyond the next semicolon, so after 15 passes lPos stands at the start
    // of the 16th value. That value is not the last one, so the search for its closing semicolon
    // succeeds.
    for (int i = 0; i < 15; ++i) lPos = lKey.find(';', lPos) + 1;
    EXPECT_EQ(lKey.substr(lPos, lKey.find(';', lPos) - lPos), lExpected) << lSeconds;
  }
}

// The tries differ in name and active flag alone. Diff is called both ways because it does not
// treat its two sides alike.
TEST_F(TTryConfigTest, NameAndActiveAreNotSettings) {
  TTryConfig lFirst("One");
  TTryConfig lSecond("Two");
  lSecond.theActive = false;
  lFirst.theOptimizationLevels.Include(olAI);  // so that every rule of Diff is looked at
  lSecond.theOptimizationLevels.Include(olAI);
  EXPECT_EQ(lFirst.GetKey(), lSecond.GetKey());
  EXPECT_EQ(lFirst.Diff(lSecond), 0);
  EXPECT_EQ(lSecond.Diff(lFirst), 0);
}

// One row of the table below. theExpected is the exact mask Diff must return, not just bits it
// must contain. theKeyDiffers is separate because the two comparisons disagree in both directions:
// the key lists settings that Diff passes over when they have no effect, while Diff notices
// changes of the switch that the key rounds away.
struct TDiffCase {
  const char* theWhat;
  std::function<void(TTryConfig&)> theBoth;    // applied to both tries first
  std::function<void(TTryConfig&)> theChange;  // then to the second only
  uint16_t theExpected;
  bool theKeyDiffers = true;
};

TEST_F(TTryConfigTest, DiffMarksTheGroupThatChanged) {
  const auto lNone = [](TTryConfig&) {};
  // A limit counts as changed even when its flag is off in both tries. The details of the sheet
  // order count only under the order that uses them: the threshold for soFromLarge, the small
  // sheet tries for soFromSmall, the random tries for soRandom. For the switch, 1.5 + 0.00001 is
  // beyond Diff's tolerance of a millionth but still 1500 in the key, so Diff reports it while the
  // keys stay equal.
  const std::vector<TDiffCase> lCases = {
      {"sheet combs, both off", lNone, [](TTryConfig& t) { t.theMaxSheetCombs = 1; }, TTryConfig::DiffSheetCombs},
      {"sheet combs flag", lNone, [](TTryConfig& t) { t.theMaxSheetCombsOn = true; }, TTryConfig::DiffSheetCombs},
      {"sheet time", lNone, [](TTryConfig& t) { t.theMaxSheetTimeS = 61; }, TTryConfig::DiffSheetTime},
      {"sheet time flag", lNone, [](TTryConfig& t) { t.theMaxSheetTimeOn = true; }, TTryConfig::DiffSheetTime},
      {"task combs", lNone, [](TTryConfig& t) { t.theMaxTaskCombs = 1; }, TTryConfig::DiffTaskCombs},
      {"task combs flag", lNone, [](TTryConfig& t) { t.theMaxTaskCombsOn = true; }, TTryConfig::DiffTaskCombs},
      {"task time", lNone, [](TTryConfig& t) { t.theMaxTaskTimeS = 1; }, TTryConfig::DiffTaskTime},
      {"task time flag", lNone, [](TTryConfig& t) { t.theMaxTaskTimeOn = true; }, TTryConfig::DiffTaskTime},
      {"job combs", lNone, [](TTryConfig& t) { t.theMaxJobCombs = 1; }, TTryConfig::DiffJobCombs},
      {"job combs flag", lNone, [](TTryConfig& t) { t.theMaxJobCombsOn = true; }, TTryConfig::DiffJobCombs},
      {"job time", lNone, [](TTryConfig& t) { t.theMaxJobTimeS = 1; }, TTryConfig::DiffJobTime},
      {"job time flag", lNone, [](TTryConfig& t) { t.theMaxJobTimeOn = true; }, TTryConfig::DiffJobTime},
      {"min waste", lNone, [](TTryConfig& t) { t.theMinWastePercent = 3; }, TTryConfig::DiffMinWaste},
      {"min waste flag", lNone, [](TTryConfig& t) { t.theMinWastePercentOn = true; }, TTryConfig::DiffMinWaste},
      {"levels", lNone, [](TTryConfig& t) { t.theOptimizationLevels.Exclude(olGrouping); },
       TTryConfig::DiffOptimizationLevels},
      {"switch within a millionth", lNone, [](TTryConfig& t) { t.theDynMethodSwitch += 0.0000005; }, 0, false},
      {"switch beyond a millionth", lNone, [](TTryConfig& t) { t.theDynMethodSwitch += 0.00001; },
       TTryConfig::DiffDynMethodSwitch, false},
      {"switch by a thousandth", lNone, [](TTryConfig& t) { t.theDynMethodSwitch += 0.001; },
       TTryConfig::DiffDynMethodSwitch},
      {"switch flag", lNone, [](TTryConfig& t) { t.theDynMethodSwitchOn = false; }, TTryConfig::DiffDynMethodSwitch},
      {"last pane", lNone, [](TTryConfig& t) { t.theLastPaneFastMet = 79; }, TTryConfig::DiffLastPaneFastMet},
      {"last pane flag", lNone, [](TTryConfig& t) { t.theLastPaneFastMetOn = false; }, TTryConfig::DiffLastPaneFastMet},
      {"sheet order", lNone, [](TTryConfig& t) { t.theSheetOrder = soCustom; }, TTryConfig::DiffSheetOrder},
      {"from large: threshold", lNone, [](TTryConfig& t) { t.theSwitchSheetOrderThreshold = 1; },
       TTryConfig::DiffSheetOrder},
      {"from large: threshold flag", lNone, [](TTryConfig& t) { t.theSwitchSheetOrderThresholdOn = true; },
       TTryConfig::DiffSheetOrder},
      {"from large: small tries", lNone, [](TTryConfig& t) { t.theSmallSheetTriesOn = true; }, 0},
      {"from large: random tries", lNone, [](TTryConfig& t) { t.theRandomTries = 1; }, 0},
      {"from small: small tries", [](TTryConfig& t) { t.theSheetOrder = soFromSmall; },
       [](TTryConfig& t) { t.theSmallSheetTries = 1; }, TTryConfig::DiffSheetOrder},
      {"from small: small tries flag", [](TTryConfig& t) { t.theSheetOrder = soFromSmall; },
       [](TTryConfig& t) { t.theSmallSheetTriesOn = true; }, TTryConfig::DiffSheetOrder},
      {"from small: threshold", [](TTryConfig& t) { t.theSheetOrder = soFromSmall; },
       [](TTryConfig& t) { t.theSwitchSheetOrderThreshold = 1; }, 0},
      {"random: random tries", [](TTryConfig& t) { t.theSheetOrder = soRandom; },
       [](TTryConfig& t) { t.theRandomTries = 1; }, TTryConfig::DiffSheetOrder},
      {"random: small tries", [](TTryConfig& t) { t.theSheetOrder = soRandom; },
       [](TTryConfig& t) { t.theSmallSheetTries = 1; }, 0},
      {"custom: random tries", [](TTryConfig& t) { t.theSheetOrder = soCustom; },
       [](TTryConfig& t) { t.theRandomTries = 1; }, 0},
      {"permutations: threshold", [](TTryConfig& t) { t.theSheetOrder = soAllPermutations; },
       [](TTryConfig& t) { t.theSwitchSheetOrderThresholdOn = true; }, 0},
      {"adaptive order change", lNone,
       [](TTryConfig& t) {
         // All four fields change at once and Diff still returns 0, as no group covers them. The
         // keys do differ, so equal masks do not mean equal keys.
         t.theAdaptiveSheetOrderChangeOn = false;
         t.theAdaptiveSheetOrderChangeThreshold = 1;
         t.theAdaptiveSheetOrderChangeMaxTries = 1;
         t.theAdaptiveSheetOrderChangeMaxCycles = 7;
       },
       0},
      {"direction", lNone, [](TTryConfig& t) { t.theFirstTryDirection = tdByLength; },
       TTryConfig::DiffFirstTryDirection},
      {"first step", lNone, [](TTryConfig& t) { t.theFirstStepTries = 1; }, TTryConfig::DiffFirstStepTries},
      {"next step", lNone, [](TTryConfig& t) { t.theNextStepTries = 2; }, TTryConfig::DiffNextStepTries},
      {"depth, both adaptive", lNone, [](TTryConfig& t) { t.theAdaptiveDepth = 6; }, TTryConfig::DiffAdaptiveDepth},
      {"depth, neither adaptive", [](TTryConfig& t) { t.theOptimizationLevels.Exclude(olAdaptive); },
       [](TTryConfig& t) { t.theAdaptiveDepth = 6; }, 0},
      {"depth, only the second adaptive", [](TTryConfig& t) { t.theOptimizationLevels.Exclude(olAdaptive); },
       [](TTryConfig& t) {
         // The depth counts only when both tries have olAdaptive. The first one lacks it here, so
         // the changed depth adds no bit and just the change of levels is reported.
         t.theOptimizationLevels.Include(olAdaptive);
         t.theAdaptiveDepth = 6;
       },
       TTryConfig::DiffOptimizationLevels},
      {"AI level, both AI", [](TTryConfig& t) { t.theOptimizationLevels.Include(olAI); },
       [](TTryConfig& t) { t.theAiLevel = 2; }, TTryConfig::DiffAiLevel},
      {"AI level, neither AI", lNone, [](TTryConfig& t) { t.theAiLevel = 2; }, 0},
      {"AI level, only the other AI", lNone,
       [](TTryConfig& t) {
         // Unlike the depth, the AI level is compared as soon as the argument of Diff has olAI, so
         // this case sets two bits: one for the levels and one for 2 against the default 0.
         t.theOptimizationLevels.Include(olAI);
         t.theAiLevel = 2;
       },
       TTryConfig::DiffOptimizationLevels | TTryConfig::DiffAiLevel},
      {"several", lNone,
       [](TTryConfig& t) {
         // Three unrelated groups, to show that their bits are combined and that the search does
         // not stop at the first difference.
         t.theMaxSheetCombs = 1;
         t.theMaxJobTimeOn = true;
         t.theNextStepTries = 3;
       },
       TTryConfig::DiffSheetCombs | TTryConfig::DiffJobTime | TTryConfig::DiffNextStepTries},
  };
  for (const TDiffCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theWhat);
    TTryConfig lFirst("A");
    lCase.theBoth(lFirst);
    // The copy is taken after theBoth has run, so the two tries differ by theChange and nothing
    // else. lFirst is the side Diff is called on and lSecond its argument, which matters for the
    // rows about the AI level.
    TTryConfig lSecond(lFirst);
    lCase.theChange(lSecond);
    EXPECT_EQ(lFirst.Diff(lSecond), lCase.theExpected);
    EXPECT_EQ(lFirst.GetKey() != lSecond.GetKey(), lCase.theKeyDiffers);
  }
}

// Whether the AI level counts is decided by the argument's levels alone, so Diff is not symmetric.
TEST_F(TTryConfigTest, DiffOfTheAiLevelLooksAtTheArgumentOnly) {
  // The AI levels are 0 and 4 in both calls, yet the second call leaves the bit out because its
  // argument has no olAI. A caller that swaps the two sides can therefore get a different mask.
  TTryConfig lPlain("Plain");
  TTryConfig lAi("AI");
  lAi.theOptimizationLevels.Include(olAI);
  lAi.theAiLevel = 4;
  EXPECT_EQ(lPlain.Diff(lAi), TTryConfig::DiffOptimizationLevels | TTryConfig::DiffAiLevel);
  EXPECT_EQ(lAi.Diff(lPlain), TTryConfig::DiffOptimizationLevels);
}

TEST_F(TTryConfigTest, GeneticSizesByLevelAndCores) {
  const std::vector<int32_t> lPopulations = {20, 50, 80, 140, 200};
  // Each row is a number of cores with the individuals for levels 0 to 4. The row for one core
  // holds the base sizes, and the others round these up to a multiple of the cores: at level 2, 25
  // becomes 28 for 4 cores, 27 for 3 and 32 for 16. With 64 cores every base size ends at 64. Zero
  // cores gives the same sizes as one.
  const std::vector<std::pair<int32_t, std::vector<int32_t>>> lIndividuals = {
      {1, {15, 20, 25, 30, 40}}, {4, {16, 20, 28, 32, 40}},  {16, {16, 32, 32, 32, 48}},
      {3, {15, 21, 27, 30, 42}}, {64, {64, 64, 64, 64, 64}}, {0, {15, 20, 25, 30, 40}},
  };
  TTryConfig lTry("GA");
  for (int32_t lLevel = 0; lLevel <= 4; ++lLevel) {
    lTry.theAiLevel = lLevel;
    EXPECT_EQ(lTry.GetGaPopulations(), lPopulations[lLevel]) << lLevel;
    for (const auto& [lCores, lExpected] : lIndividuals)
      EXPECT_EQ(lTry.GetGaIndividuals(lCores), lExpected[lLevel]) << lCores << " cores, level " << lLevel;
  }
  // The values just outside 0 to 4. All three ways of asking for a size must refuse them,
  // including GetGaIndividuals without a given number of cores.
  for (const int32_t lLevel : {5, -1}) {
    lTry.theAiLevel = lLevel;
    for (const auto& lSize : std::vector<std::function<int32_t()>>{[&] { return lTry.GetGaPopulations(); },
                                                                   [&] { return lTry.GetGaIndividuals(4); },
                                                                   [&] { return lTry.GetGaIndividuals(); }}) {
      try {
        lSize();
        // Reached only if no exception came. ADD_FAILURE records the failure without leaving the
        // test, so the remaining calls are still tried.
        ADD_FAILURE() << "no error for level " << lLevel;
      } catch (const Exception& aError) {
        // The class name is compared exactly, so an exception of a derived class would not pass.
        EXPECT_EQ(aError.ClassName(), "Exception");
        EXPECT_EQ(aError.Message(), "Unknown AI level!");
      }
    }
  }
}

// A try in which no field has its default, and none equals another field of the same type.
TTryConfig Distinctive() {
  // The name has letters outside ASCII, so its length in bytes is greater than its number of
  // characters. A stream that mixed up the two would not restore it.
  TTryConfig lTry("Zkouška ř €");
  lTry.theActive = false;
  lTry.theMaxSheetCombs = 5000000000;
  lTry.theMaxSheetCombsOn = true;
  // This and the other extreme values below fill the whole width of their types, both signs
  // included, so a field that is written too narrow or loses its sign comes back changed.
  lTry.theMaxSheetTimeS = std::numeric_limits<int32_t>::max();
  lTry.theMaxSheetTimeOn = true;
  lTry.theMaxTaskCombs = std::numeric_limits<int64_t>::max();
  lTry.theMaxTaskCombsOn = true;
  lTry.theMaxTaskTimeS = 3600;
  lTry.theMaxTaskTimeOn = true;
  lTry.theMaxJobCombs = std::numeric_limits<int64_t>::min();
  lTry.theMaxJobCombsOn = true;
  lTry.theMaxJobTimeS = 7200;
  lTry.theMaxJobTimeOn = true;
  lTry.theMinWastePercent = std::numeric_limits<int32_t>::min();
  lTry.theMinWastePercentOn = true;
  // 0xF301 sets bits 0 and 8, which are levels, and bits 9 and 12 to 15, which are not. These
  // extra bits must survive saving and loading, not be masked off.
  lTry.theOptimizationLevels = TOptimizationLevels::FromWord(0xF301);  // bits without a level too
  // One third has no finite binary form and uses the full precision of a double, so a detour
  // through a shorter type would show.
  lTry.theDynMethodSwitch = 1.0 / 3.0;
  lTry.theDynMethodSwitchOn = false;
  lTry.theLastPaneFastMet = 81;
  lTry.theLastPaneFastMetOn = false;
  lTry.theSheetOrder = soAllPermutations;
  lTry.theSwitchSheetOrderThresholdOn = true;
  lTry.theSwitchSheetOrderThreshold = 21;
  lTry.theSmallSheetTriesOn = true;
  lTry.theSmallSheetTries = 6;
  lTry.theRandomTries = 11;
  lTry.theAdaptiveSheetOrderChangeOn = false;
  lTry.theAdaptiveSheetOrderChangeThreshold = 16;
  lTry.theAdaptiveSheetOrderChangeMaxTries = 4;
  lTry.theAdaptiveSheetOrderChangeMaxCycles = 2;
  lTry.theFirstTryDirection = tdByWidth;
  lTry.theFirstStepTries = 9;
  lTry.theNextStepTries = 8;
  lTry.theAiLevel = 3;
  lTry.theAdaptiveDepth = 7;
  return lTry;
}

// The current layout, written element by element.
void WriteCurrentLayout(TZrBinaryStream& s, uint16_t aVersion, const TTryConfig& t) {
  // Serves as a second, independent description of what Save writes, so a change of order or width
  // in Save fails the comparison of bytes. The version is a parameter because the same layout is
  // also tried under numbers from 55 to 64.
  s.WriteWord(aVersion);
  s.WriteString(t.theName);
  s.WriteBoolean(t.theActive);
  s.WriteInt64(t.theMaxSheetCombs);
  s.WriteBoolean(t.theMaxSheetCombsOn);
  s.WriteInteger(t.theMaxSheetTimeS);
  s.WriteBoolean(t.theMaxSheetTimeOn);
  s.WriteInt64(t.theMaxTaskCombs);
  s.WriteBoolean(t.theMaxTaskCombsOn);
  s.WriteInteger(t.theMaxTaskTimeS);
  s.WriteBoolean(t.theMaxTaskTimeOn);
  s.WriteInt64(t.theMaxJobCombs);
  s.WriteBoolean(t.theMaxJobCombsOn);
  s.WriteInteger(t.theMaxJobTimeS);
  s.WriteBoolean(t.theMaxJobTimeOn);
  s.WriteInteger(t.theMinWastePercent);
  s.WriteBoolean(t.theMinWastePercentOn);
  s.WriteExtended(t.theDynMethodSwitch);
  s.WriteBoolean(t.theDynMethodSwitchOn);
  s.WriteInteger(t.theLastPaneFastMet);
  s.WriteBoolean(t.theLastPaneFastMetOn);
  // The sheet order takes a whole integer here, while the first direction further down is a single
  // byte. Swapping the two widths would shift the fields after them.
  s.WriteInteger(t.theSheetOrder);
  s.WriteInteger(t.theSwitchSheetOrderThreshold);
  s.WriteBoolean(t.theSwitchSheetOrderThresholdOn);
  s.WriteInteger(t.theSmallSheetTries);
  s.WriteBoolean(t.theSmallSheetTriesOn);
  s.WriteInteger(t.theRandomTries);
  s.WriteBoolean(t.theAdaptiveSheetOrderChangeOn);
  s.WriteInteger(t.theAdaptiveSheetOrderChangeThreshold);
  s.WriteInteger(t.theAdaptiveSheetOrderChangeMaxTries);
  s.WriteInteger(t.theAdaptiveSheetOrderChangeMaxCycles);
  s.WriteByte(t.theFirstTryDirection);
  s.WriteInteger(t.theFirstStepTries);
  s.WriteInteger(t.theNextStepTries);
  s.WriteInteger(t.theAiLevel);
  s.WriteInteger(t.theAdaptiveDepth);
  // The levels word closes the stream, here as in the legacy layouts, although GetKey puts it in
  // the middle, just before the switch.
  s.WriteWord(t.theOptimizationLevels.ToWord());
}

TEST_F(TTryConfigTest, SaveWritesTheCurrentLayoutAndLoadRestoresEveryField) {
  const TTryConfig lSource = Distinctive();
  const std::string lSaved = Saved(lSource);
  // Comparing the raw bytes first means that an error made alike in Save and Load cannot cancel
  // itself out.
  EXPECT_EQ(lSaved, Written([&](TZrBinaryStream& s) { WriteCurrentLayout(s, 65, lSource); }));
  ASSERT_GE(lSaved.size(), 2u);
  // Version 65 is 0x41, and the low byte comes first in the stream. The length 2 has to be given,
  // because otherwise the string would end at the zero byte.
  EXPECT_EQ(lSaved.substr(0, 2), std::string("\x41\x00", 2));

  TTryConfig lLoaded("Before");
  LoadAll(lSaved, lLoaded);
  EXPECT_EQ(lLoaded, lSource);
  EXPECT_EQ(lLoaded.theMaxSheetCombs, 5000000000);
  EXPECT_EQ(lLoaded.theDynMethodSwitch, 1.0 / 3.0);  // the extended form holds every double exactly
  // Checked on its own so that the bits without a level are seen to return even if the comparison
  // of two tries were to overlook them.
  EXPECT_EQ(lLoaded.theOptimizationLevels.ToWord(), 0xF301);
  EXPECT_EQ(lLoaded.GetKey(), lSource.GetKey());
}

// The older layouts, element by element, from the fields of a source try. Times of the old limit block are in
// minutes.
void WriteOldLimits(TZrBinaryStream& s, const TTryConfig& t) {
  // Combinations are cut to 32 bits and seconds to whole minutes, so the source must hold values
  // that survive this: 120 s is written as 2 and comes back as 120, but 90 s would come back as
  // 60. The block ends with the task time; its flag follows from the caller.
  s.WriteInteger(static_cast<int32_t>(t.theMaxSheetCombs));
  s.WriteBoolean(t.theMaxSheetCombsOn);
  s.WriteInteger(t.theMaxSheetTimeS / 60);
  s.WriteBoolean(t.theMaxSheetTimeOn);
  s.WriteInteger(t.theMaxTaskTimeS / 60);
}

void WriteOldOrder(TZrBinaryStream& s, const TTryConfig& t) {
  // Begins with the flag of the switch, not its value, because the value has two forms depending
  // on the version and is written by the caller just before.
  s.WriteBoolean(t.theDynMethodSwitchOn);
  s.WriteInteger(t.theLastPaneFastMet);
  s.WriteBoolean(t.theLastPaneFastMetOn);
  s.WriteInteger(t.theSheetOrder);
  s.WriteInteger(t.theSwitchSheetOrderThreshold);
  s.WriteBoolean(t.theSwitchSheetOrderThresholdOn);
  s.WriteInteger(t.theSmallSheetTries);
  s.WriteBoolean(t.theSmallSheetTriesOn);
  s.WriteInteger(t.theRandomTries);
  s.WriteBoolean(t.theAdaptiveSheetOrderChangeOn);
  s.WriteInteger(t.theAdaptiveSheetOrderChangeThreshold);
  s.WriteInteger(t.theAdaptiveSheetOrderChangeMaxTries);
  s.WriteInteger(t.theAdaptiveSheetOrderChangeMaxCycles);
}

// Load must read these values and drop them. ExpectedFromLegacy takes nothing from them, so if one
// landed in a field the comparison would fail.
constexpr int32_t Ignored = 0x5A5A5A5A;  // values of settings that are gone

// Three families of layouts: from 36, from 20 to 35, and below 20, with small variations inside
// them. A version that no layout has, such as 13, would still produce bytes here, so the caller
// must choose the number sensibly.
void WriteLegacyLayout(TZrBinaryStream& s, uint16_t v, const TTryConfig& t) {
  s.WriteWord(v);
  s.WriteString(t.theName);
  if (v >= 36) {
    s.WriteBoolean(t.theActive);
    WriteOldLimits(s, t);
    s.WriteBoolean(t.theMaxTaskTimeOn);
    s.WriteInteger(t.theMinWastePercent);
    s.WriteBoolean(t.theMinWastePercentOn);
    // Up to 48 the switch is a whole number and a fraction is cut off; from 49 on it is a double
    // in extended form.
    if (v <= 48)
      s.WriteInteger(static_cast<int32_t>(t.theDynMethodSwitch));
    else
      s.WriteExtended(t.theDynMethodSwitch);
    WriteOldOrder(s, t);
    s.WriteByte(t.theFirstTryDirection);
    s.WriteInteger(t.theFirstStepTries);
    s.WriteInteger(t.theNextStepTries);
    s.WriteInteger(t.theAiLevel);
    s.WriteInteger(t.theAdaptiveDepth);
    // Versions 36 to 44 carry one more integer between the depth and the levels word.
    if (v < 45) s.WriteInteger(Ignored);
  } else if (v >= 20) {
    s.WriteBoolean(t.theActive);
    WriteOldLimits(s, t);
    s.WriteBoolean(t.theMaxTaskTimeOn);
    s.WriteInteger(t.theMinWastePercent);
    s.WriteBoolean(t.theMinWastePercentOn);
    s.WriteInteger(static_cast<int32_t>(t.theDynMethodSwitch));
    WriteOldOrder(s, t);
    // Before 34 the direction is a yes or no for tdByWidth. tdAuto would be written as false and
    // read back as tdByLength, so the cases below 34 do not use it.
    if (v >= 34)
      s.WriteByte(t.theFirstTryDirection);
    else
      s.WriteBoolean(t.theFirstTryDirection == tdByWidth);
    s.WriteInteger(t.theFirstStepTries);
    s.WriteInteger(t.theNextStepTries);
    // Stands where the layouts from 36 on keep the AI level. In this family the value is not taken
    // over, so the AI level of the loaded try stays as it was.
    s.WriteInteger(Ignored);
    s.WriteInteger(t.theAdaptiveDepth);
    if (v >= 34) {
      s.WriteInteger(Ignored);
      s.WriteInteger(Ignored);
    }
  } else {
    // In this family only version 12 stores the active flag; 6 to 11 leave it out.
    if (v == 12) s.WriteBoolean(t.theActive);
    WriteOldLimits(s, t);
    s.WriteBoolean(t.theMaxTaskTimeOn);
    s.WriteInteger(t.theMinWastePercent);
    s.WriteBoolean(t.theMinWastePercentOn);
    s.WriteInteger(static_cast<int32_t>(t.theDynMethodSwitch));
    s.WriteBoolean(t.theDynMethodSwitchOn);
    s.WriteInteger(t.theLastPaneFastMet);
    s.WriteBoolean(t.theLastPaneFastMetOn);
    // The sheet order is one flag here: true for soFromLarge, false for soFromSmall. The other
    // orders cannot be expressed.
    s.WriteBoolean(t.theSheetOrder == soFromLarge);
    s.WriteBoolean(t.theFirstTryDirection == tdByWidth);
    s.WriteInteger(t.theFirstStepTries);
    // Version 6 has no number for the next step and goes straight on to the levels word.
    if (v >= 7) s.WriteInteger(t.theNextStepTries);
  }
  s.WriteWord(t.theOptimizationLevels.ToWord());
}

// What a layout of the old limit and order blocks carries over from the source.
void TakeOldLimits(TTryConfig& e, const TTryConfig& t) {
  // Task combinations and the job limits are left out on purpose: the old layouts have no place
  // for them, so they keep the value of the try loaded into. The switch is included although
  // WriteOldLimits does not write it, since all three families store it close by.
  e.theMaxSheetCombs = t.theMaxSheetCombs;
  e.theMaxSheetCombsOn = t.theMaxSheetCombsOn;
  e.theMaxSheetTimeS = t.theMaxSheetTimeS;
  e.theMaxSheetTimeOn = t.theMaxSheetTimeOn;
  e.theMaxTaskTimeS = t.theMaxTaskTimeS;
  e.theMaxTaskTimeOn = t.theMaxTaskTimeOn;
  e.theMinWastePercent = t.theMinWastePercent;
  e.theMinWastePercentOn = t.theMinWastePercentOn;
  e.theDynMethodSwitch = t.theDynMethodSwitch;
}

void TakeOldOrder(TTryConfig& e, const TTryConfig& t) {
  // Mirrors WriteOldOrder field by field, so the two have to be changed together.
  e.theDynMethodSwitchOn = t.theDynMethodSwitchOn;
  e.theLastPaneFastMet = t.theLastPaneFastMet;
  e.theLastPaneFastMetOn = t.theLastPaneFastMetOn;
  e.theSheetOrder = t.theSheetOrder;
  e.theSwitchSheetOrderThreshold = t.theSwitchSheetOrderThreshold;
  e.theSwitchSheetOrderThresholdOn = t.theSwitchSheetOrderThresholdOn;
  e.theSmallSheetTries = t.theSmallSheetTries;
  e.theSmallSheetTriesOn = t.theSmallSheetTriesOn;
  e.theRandomTries = t.theRandomTries;
  e.theAdaptiveSheetOrderChangeOn = t.theAdaptiveSheetOrderChangeOn;
  e.theAdaptiveSheetOrderChangeThreshold = t.theAdaptiveSheetOrderChangeThreshold;
  e.theAdaptiveSheetOrderChangeMaxTries = t.theAdaptiveSheetOrderChangeMaxTries;
  e.theAdaptiveSheetOrderChangeMaxCycles = t.theAdaptiveSheetOrderChangeMaxCycles;
}

TTryConfig ExpectedFromLegacy(uint16_t v, const TTryConfig& aBefore, const TTryConfig& t) {
  // Starts from the try as it was before loading, not from the defaults, because a field that the
  // version lacks must be left alone by Load.
  TTryConfig e = aBefore;
  e.theName = t.theName;
  if (v >= 12) e.theActive = t.theActive;
  TakeOldLimits(e, t);
  if (v >= 20) {
    TakeOldOrder(e, t);
    e.theAdaptiveDepth = t.theAdaptiveDepth;
    // The loaded value counts from 36 on. Versions 20 to 35 have a number in that place, but it is
    // discarded.
    if (v >= 36) e.theAiLevel = t.theAiLevel;
  } else {
    // Below 20 the layout has none of the thresholds, small sheet tries, random tries or adaptive
    // settings, so just these four order fields are taken.
    e.theDynMethodSwitchOn = t.theDynMethodSwitchOn;
    e.theLastPaneFastMet = t.theLastPaneFastMet;
    e.theLastPaneFastMetOn = t.theLastPaneFastMetOn;
    e.theSheetOrder = t.theSheetOrder;
  }
  e.theFirstTryDirection = t.theFirstTryDirection;
  e.theFirstStepTries = t.theFirstStepTries;
  if (v >= 7) e.theNextStepTries = t.theNextStepTries;
  e.theOptimizationLevels = t.theOptimizationLevels;
  return e;
}

struct TLegacyCase {
  uint16_t theVersion;
  TSheetOrder theSheetOrder;   // the layouts below 20 know only the first two
  TTryDirection theDirection;  // the layouts below 34 only the first two
};

TEST_F(TTryConfigTest, LoadReadsEveryOlderLayout) {
  // The versions sit on both sides of the points where a layout changes, for example 6 and 7, 11
  // and 12, 33 and 34, 44 and 45, 48 and 49. The orders and directions vary too, within what the
  // version can store.
  const std::vector<TLegacyCase> lCases = {
      {6, soFromSmall, tdByLength},  {7, soFromLarge, tdByWidth},  {10, soFromSmall, tdByWidth},
      {11, soFromLarge, tdByLength}, {12, soFromSmall, tdByWidth}, {20, soRandom, tdByLength},
      {27, soFromLarge, tdByWidth},  {33, soFromSmall, tdByWidth}, {34, soAllPermutations, tdAuto},
      {35, soRandom, tdByLength},    {36, soFromLarge, tdByWidth}, {44, soRandom, tdAuto},
      {45, soFromSmall, tdByLength}, {48, soRandom, tdByWidth},    {49, soAllPermutations, tdByLength},
      {54, soRandom, tdByWidth},
  };
  // The try loaded into: every field differs from the source's.
  TTryConfig lBefore("Before");
  // soCustom appears in none of the cases and the AI level of the source is 3, so a field that was
  // wrongly kept or wrongly overwritten can be told apart.
  lBefore.theSheetOrder = soCustom;
  lBefore.theAiLevel = 1;
  for (const TLegacyCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theVersion);
    TTryConfig lSource = Distinctive();
    lSource.theMaxSheetCombs = 123456;  // old layouts hold 32 bits
    lSource.theMaxSheetTimeS = 120;     // and whole minutes
    lSource.theMaxTaskTimeS = 180;
    lSource.theMinWastePercent = 7;
    lSource.theOptimizationLevels = TOptimizationLevels::FromWord(0x0121);
    // Versions up to 48 need a whole number, since 2.75 would be stored as 2. From 49 on the
    // fraction proves that the extended form is read.
    lSource.theDynMethodSwitch = lCase.theVersion <= 48 ? 4.0 : 2.75;
    lSource.theSheetOrder = lCase.theSheetOrder;
    lSource.theFirstTryDirection = lCase.theDirection;

    const std::string lData = Written([&](TZrBinaryStream& s) { WriteLegacyLayout(s, lCase.theVersion, lSource); });
    // A fresh copy for each case, so a field loaded by one version cannot hide that the next one
    // fails to set it.
    TTryConfig lLoaded = lBefore;
    LoadAll(lData, lLoaded);
    EXPECT_EQ(lLoaded, ExpectedFromLegacy(lCase.theVersion, lBefore, lSource));
  }
  // The current layout is accepted from 55 on.
  for (const uint16_t lVersion : {55, 60, 64}) {
    SCOPED_TRACE(lVersion);
    const TTryConfig lSource = Distinctive();
    TTryConfig lLoaded = lBefore;
    LoadAll(Written([&](TZrBinaryStream& s) { WriteCurrentLayout(s, lVersion, lSource); }), lLoaded);
    // This layout stores the whole try, so the result must equal the source and nothing of lBefore
    // may remain.
    EXPECT_EQ(lLoaded, lSource);
  }
}

// The example of version 10: the sheet time was kept in minutes, and there was no AI level.
TEST_F(TTryConfigTest, Version10KeptTheSheetTimeInMinutes) {
  // The bytes are spelled out with plain numbers and do not use WriteLegacyLayout, so this test
  // still holds if that helper and Load were wrong in the same way.
  const std::string lData = Written([](TZrBinaryStream& s) {
    s.WriteWord(10);
    s.WriteString("Old");
    s.WriteInteger(1000);  // sheet combinations
    s.WriteBoolean(true);
    s.WriteInteger(2);  // sheet time, minutes
    s.WriteBoolean(true);
    s.WriteInteger(3);  // task time, minutes
    s.WriteBoolean(false);
    s.WriteInteger(4);  // minimum waste
    s.WriteBoolean(true);
    s.WriteInteger(5);  // switch
    s.WriteBoolean(false);
    s.WriteInteger(60);  // last pane
    s.WriteBoolean(false);
    s.WriteBoolean(false);  // from small
    s.WriteBoolean(true);   // by width
    s.WriteInteger(7);
    s.WriteInteger(8);
    s.WriteWord(0x0003);
  });
  TTryConfig lTry("Before");
  // Both values differ from the defaults of a new try. Version 10 stores neither of them, so
  // finding them unchanged after loading shows that Load does not reset what it does not read.
  lTry.theAiLevel = 4;
  lTry.theActive = false;
  LoadAll(lData, lTry);
  EXPECT_EQ(lTry.theName, "Old");
  EXPECT_FALSE(lTry.theActive);
  EXPECT_EQ(lTry.theMaxSheetCombs, 1000);
  EXPECT_EQ(lTry.theMaxSheetTimeS, 120);
  EXPECT_EQ(lTry.theMaxTaskTimeS, 180);
  EXPECT_EQ(lTry.theMinWastePercent, 4);
  EXPECT_EQ(lTry.theDynMethodSwitch, 5.0);
  EXPECT_EQ(lTry.theLastPaneFastMet, 60);
  EXPECT_EQ(lTry.theSheetOrder, soFromSmall);
  EXPECT_EQ(lTry.theFirstTryDirection, tdByWidth);
  EXPECT_EQ(lTry.theFirstStepTries, 7);
  EXPECT_EQ(lTry.theNextStepTries, 8);
  // The word 0x0003 has bits 0 and 1 set, which are these two levels.
  EXPECT_EQ(lTry.theOptimizationLevels, (TOptimizationLevels{olPredict, olLastSheetOptimization}));
  EXPECT_EQ(lTry.theAiLevel, 4);
  // Task combinations are not in this layout either, so the default of the new try remains.
  EXPECT_EQ(lTry.theMaxTaskCombs, 50000000);
}

TEST_F(TTryConfigTest, UnknownVersionsAreRefused) {
  // The version word of a good stream is cut off and replaced, so the data after it is complete
  // and the number alone is the cause of the error.
  const std::string lRest = Saved(Distinctive()).substr(2);
  // Below the oldest layout (0 and 5), in the gap between 12 and 20 (13 and 19), one above the
  // current 65, and the largest number a word can hold.
  for (const uint16_t lVersion : {0, 5, 13, 19, 66, 0xFFFF}) {
    SCOPED_TRACE(lVersion);
    const std::string lData = Written([&](TZrBinaryStream& s) { s.WriteWord(lVersion); }) + lRest;
    TTryConfig lTry("Before");
    EXPECT_EQ(LoadError(lData, lTry), "Exception: Wrong module version!");
    // The version has to be checked before the first field is assigned, so that a refused stream
    // leaves the try as it was.
    EXPECT_EQ(lTry, TTryConfig("Before"));
  }
}

TEST_F(TTryConfigTest, ShortStreamsRaiseTheReadError) {
  TTryConfig lSource = Distinctive();
  lSource.theMaxSheetTimeS = 120;
  lSource.theMaxTaskTimeS = 60;
  // One stream for the current layout and one from each of two older families. Their values do not
  // matter here, only their lengths, so it does no harm that the old writers cut the large numbers
  // of the source.
  const std::vector<std::string> lStreams = {Saved(lSource),
                                             Written([&](TZrBinaryStream& s) { WriteLegacyLayout(s, 20, lSource); }),
                                             Written([&](TZrBinaryStream& s) { WriteLegacyLayout(s, 6, lSource); })};
  for (const std::string& lData : lStreams) {
    // Cuts the stream at every length from nothing to one byte short of complete. The cuts fall
    // inside values as well as between them, and a partly read value must raise the error too.
    // What the try holds afterwards is not checked.
    for (size_t lSize = 0; lSize < lData.size(); ++lSize) {
      TTryConfig lTry("Before");
      // ASSERT instead of EXPECT, so one faulty length does not repeat itself for hundreds of
      // others.
      ASSERT_EQ(LoadError(lData.substr(0, lSize), lTry), "EZrBinaryStream: Error reading file!") << lSize;
    }
  }
}

// A try whose destruction is counted, to see which items the list frees.
class TCountedTry : public TTryConfig {
 public:
  // The counter belongs to the caller and must outlive the item. That is why the test below
  // declares it outside the block in which the list lives.
  explicit TCountedTry(std::string aName, int& aFreed) : TTryConfig(std::move(aName)), theFreed(&aFreed) {}
  ~TCountedTry() override { ++*theFreed; }

 private:
  int* theFreed;
};

TEST_F(TTryConfigsTest, TheListFreesWhatItReplacesDeletesAndClears) {
  int lFreed = 0;
  {
    // Add puts a plain try in the slot, which SetItem then replaces with a counted one. Freeing
    // the plain tries does not show in lFreed; the number counts TCountedTry items alone.
    TTryConfigs lList;
    EXPECT_EQ(lList.Add("Slot"), 0);
    lList.SetItem(0, std::make_unique<TCountedTry>("First", lFreed));
    lList.SetItem(0, std::make_unique<TCountedTry>("Second", lFreed));
    EXPECT_EQ(lFreed, 1);  // the replaced item
    EXPECT_EQ(lList.Count(), 1);
    EXPECT_EQ(lList[0].theName, "Second");

    lList.Add("Other");
    lList.SetItem(1, std::make_unique<TCountedTry>("Third", lFreed));
    // Frees "Second", the second counted item to go, and moves "Third" from index 1 to 0.
    lList.Delete(0);
    EXPECT_EQ(lFreed, 2);
    EXPECT_EQ(lList[0].theName, "Third");

    lList.Add("Fourth");
    lList.SetItem(1, std::make_unique<TCountedTry>("Fourth", lFreed));
    // Frees "Third" and "Fourth" together, which takes the count from 2 to 4.
    lList.Clear();
    EXPECT_EQ(lFreed, 4);
    EXPECT_EQ(lList.Count(), 0);

    lList.Add("Last");
    lList.SetItem(0, std::make_unique<TCountedTry>("Last", lFreed));
    // A null item is refused before the old one is released: the count stays at 4, and "Last"
    // lives on until the list itself is destroyed.
    EXPECT_THROW(lList.SetItem(0, nullptr), EArgumentNilException);
    EXPECT_EQ(lFreed, 4);
  }
  EXPECT_EQ(lFreed, 5);  // the list's destructor
}

TEST_F(TTryConfigsTest, AddFindsByExactNameAndAddTryCopies) {
  TTryConfigs lList;
  // Add returns the index of the name, whether it was new or already there, so a caller cannot
  // tell the two apart from the result.
  EXPECT_EQ(lList.Add("Fast"), 0);
  EXPECT_EQ(lList.Add("Deep"), 1);
  EXPECT_EQ(lList.Add("Fast"), 0);  // existing: nothing added
  EXPECT_EQ(lList.Count(), 2);
  EXPECT_EQ(lList.Items(1), TTryConfig("Deep"));  // with the defaults

  EXPECT_EQ(lList.IndexOf("Deep"), 1);
  EXPECT_EQ(lList.IndexOf("deep"), -1);
  EXPECT_EQ(lList.IndexOf(""), -1);
  // The pointer leads to the item in the list, not to a copy, so it must not be used after that
  // item is deleted or replaced.
  EXPECT_EQ(lList.FindByName("Deep"), &lList[1]);
  EXPECT_EQ(lList.FindByName("FAST"), nullptr);

  TTryConfig lOwn("Fast");
  lOwn.theAiLevel = 3;
  // AddTry does not look for the name, so the list can hold duplicates. Lookups by name then reach
  // just the first, and the later one must be addressed by index.
  EXPECT_EQ(lList.AddTry(lOwn), 2);  // a copy, even under a name the list has
  lOwn.theAiLevel = 4;
  EXPECT_EQ(lList[2].theAiLevel, 3);
  EXPECT_EQ(lList.IndexOf("Fast"), 0);  // the first of that name

  lList.Delete(0);
  // Deleting moves the later items down by one: the copy that was at 2 is now at 1 and, with the
  // original gone, is the first of its name.
  EXPECT_EQ(lList.IndexOf("Fast"), 1);
  EXPECT_EQ(lList.GetItem(0).theName, "Deep");

  for (const int32_t lIdx : {-1, 2}) EXPECT_THROW(lList.GetItem(lIdx), EArgumentOutOfRangeException) << lIdx;
  EXPECT_THROW(lList.Delete(2), EArgumentOutOfRangeException);
  EXPECT_THROW(lList.SetItem(2, std::make_unique<TTryConfig>("X")), EArgumentOutOfRangeException);
  // The refused calls above have neither removed nor added anything.
  EXPECT_EQ(lList.Count(), 2);
}

TEST_F(TTryConfigsTest, ActiveItemsCountOnlyActiveTries) {
  TTryConfigs lList;
  EXPECT_EQ(lList.ActiveCount(), 0);
  EXPECT_EQ(lList.GetActiveItem(0), nullptr);
  for (const char* lName : {"A", "B", "C", "D", "E"}) lList.Add(lName);
  // The list hands out references to its items, so the flag is changed in place. Only B and E stay
  // active.
  lList[0].theActive = false;
  lList[2].theActive = false;
  lList[3].theActive = false;
  EXPECT_EQ(lList.ActiveCount(), 2);
  ASSERT_NE(lList.GetActiveItem(0), nullptr);
  // The index counts active items and not places in the list: 0 is B at place 1, and 1 is E at
  // place 4. The ASSERT before it is needed because the pointer is dereferenced here.
  EXPECT_EQ(lList.GetActiveItem(0)->theName, "B");
  ASSERT_NE(lList.ActiveItems(1), nullptr);
  EXPECT_EQ(lList.ActiveItems(1)->theName, "E");
  // An index outside the active items gives nullptr, in contrast to GetItem, which throws. Callers
  // have to test the pointer.
  EXPECT_EQ(lList.GetActiveItem(2), nullptr);
  EXPECT_EQ(lList.GetActiveItem(-1), nullptr);
}

}  // namespace
