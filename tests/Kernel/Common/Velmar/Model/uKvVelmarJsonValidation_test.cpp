/*
 * Checks which velmar settings ValidateVelmarSettings accepts and the exact text it throws for
 * those it refuses. Table rows flow through Validate, which wraps a bare section in the root its
 * flavour reads, runs the validator and turns the outcome into a string, so a pass and a refusal
 * are compared in the same way. Two plain tests add what the table cannot express: a null root, a
 * missing or non-object section, and the path walk of ResolveVelmarJsonPath. The tests share no
 * mutable state, so their order does not matter.
 */
#include "Velmar/Model/uKvVelmarJsonValidation.h"

#include <string>

#include <gtest/gtest.h>

#include "uZrExceptions.h"

namespace {

// One case: the velmar section's JSON text, the flavour, and the message expected ("" when it passes).
struct TSettingsCase {
  // Becomes part of the test's name through the generator at the end, so it must be unique and
  // hold no spaces or punctuation.
  const char* Name;
  // Chooses both the path the section is put under and the flag given to the validator. The two
  // must agree, since each flavour ignores the other's path.
  bool IsConfiguration;
  const char* Section;
  const char* Message;
};

// Returns the thrown message, or an empty string when nothing is thrown. An exception of a type
// other than EArgumentException leaves the function and fails the test.
std::string Validate(const TSettingsCase& aCase) {
  // Parsed outside the try block, so an exception from a mistyped literal is not taken for a
  // validation message.
  const TKvJson lSection = TKvJson::parse(aCase.Section);
  const TKvJson lRoot = aCase.IsConfiguration ? TKvJson{{"internals", {{"algorithms", {{"velmar", lSection}}}}}}
                                              : TKvJson{{"algorithmData", {{"velmar", lSection}}}};
  try {
    ValidateVelmarSettings(&lRoot, TDefaultUnits{}, aCase.IsConfiguration);
  } catch (const EArgumentException& e) {
    return e.what();
  }
  return "";
}

constexpr const char* cCfg = "internals.algorithms.velmar.";
constexpr const char* cIn = "algorithmData.velmar.";

class VelmarSettingsTable : public testing::TestWithParam<TSettingsCase> {};

TEST_P(VelmarSettingsTable, ReportsTheFirstViolationWithItsKey) {
  const TSettingsCase& c = GetParam();
  // A passing case expects a bare empty string, without the prefix. Otherwise "rate: number is
  // outside its allowed range" in the input flavour becomes "algorithmData.velmar.rate: number is
  // outside its allowed range"; a band's field is reported without its list or index.
  const std::string lExpected = c.Message[0] == '\0' ? "" : std::string(c.IsConfiguration ? cCfg : cIn) + c.Message;
  EXPECT_EQ(Validate(c), lExpected);
}

// Rows sit on both sides of a limit: a multiplier of 1 passes and 1.01 fails, a rate of 100 passes
// and 100.5 fails. A maximum of 0 counts as not set, so a minimum of 200 with a maximum of 0
// passes while 200 with 100 fails. ObjectChecksRunFirst holds two violations and expects the one
// about the object kind.
const TSettingsCase cCases[] = {
    // The configuration flavour.
    {"EmptySectionPasses", true, "{}", ""},
    {"ObjectChecksRunFirst", true, R"({"value": 3, "narrowBlank": {"maxWidth": -1}})", "value: must be an object"},
    {"NegativeLength", true, R"({"narrowBlank": {"maxWidth": -1}})",
     "narrowBlank.maxWidth: must be a nonnegative length"},
    {"LengthWithUnitPasses", true, R"({"narrowBlank": {"maxWidth": "40cm"}})", ""},
    {"LengthThatIsNoLength", true, R"({"value": {"maxCogOffset": true}})",
     "value.maxCogOffset: must be a nonnegative length"},
    {"BooleanAsNumber", true, R"({"preferAreaFirst": 1})", "preferAreaFirst: must be a boolean"},
    {"DepthZeroFails", true, R"({"stockDfsMaxDepth": 0})", "stockDfsMaxDepth: integer is outside its allowed range"},
    {"FractionIsNoInteger", true, R"({"stockDfsBranchLimit": 2.5})",
     "stockDfsBranchLimit: integer is outside its allowed range"},
    {"FillDepthZeroPasses", true, R"({"recursiveFillMaxDepth": 0})", ""},
    {"NegativeWorkBudget", true, R"({"workBudget": -1})", "workBudget: integer is outside its allowed range"},
    {"MultiplierOnePasses", true, R"({"remnantValueMultiplier": 1})", ""},
    {"MultiplierAboveOne", true, R"({"remnantValueMultiplier": 1.01})",
     "remnantValueMultiplier: number is outside its allowed range"},
    {"MultiplierBelowZero", true, R"({"remnantValueMultiplier": -0.01})",
     "remnantValueMultiplier: number is outside its allowed range"},
    {"ScheduleMayBeNegative", true, R"({"value": {"fragmentationSched": [-1, 0.5]}})", ""},
    {"ScheduleNotAnArray", true, R"({"value": {"fragmentationSched": 1}})",
     "value.fragmentationSched: must be an array"},
    {"ScheduleOfTexts", true, R"({"value": {"fragmentationSched": [1, "2"]}})",
     "value.fragmentationSched: entries must be numbers"},
    {"SelectionModeOtherCase", true, R"({"pieceSelectionMode": "ByWeight"})",
     "pieceSelectionMode: must be byDimensions or byWeight"},
    {"SelectionModeByWeight", true, R"({"pieceSelectionMode": "byWeight"})", ""},
    // The input flavour.
    {"SpliceCodeNumber", false, R"({"splice": {"code": 12}})", "splice.code: must be a string"},
    {"MaxStepZeroPasses", false, R"({"reuseWaste": {"minStepLength": 200, "maxStepLength": 0}})", ""},
    {"MinAboveMax", false, R"({"reuseWaste": {"minStepLength": 200, "maxStepLength": 100}})",
     "reuseWaste.minStepLength: minimum exceeds maximum"},
    {"PenaltyScheduleNegative", false, R"({"reuseWaste": {"remnantPenaltySchedule": [1, -0.5]}})",
     "reuseWaste.remnantPenaltySchedule: entries must be finite numbers in the allowed range"},
    {"NegativeStepCount", false, R"({"reuseWaste": {"maxStepCount": -1}})",
     "reuseWaste.maxStepCount: integer is outside its allowed range"},
    {"LiftSafetyNotObject", false, R"({"reuseWaste": {"liftSafety": []}})", "reuseWaste.liftSafety: must be an object"},
    {"BandsNotAnArray", false, R"({"sizeProvisionBands": {}})", "sizeProvisionBands: must be an array"},
    {"BandNotAnObject", false, R"({"sizeProvisionBands": [{}, 3]})", "sizeProvisionBands: entries must be objects"},
    {"BandRateHundredPasses", false, R"({"sizeProvisionBands": [{"rate": 100, "lengthFrom": 5, "lengthTill": 0}]})",
     ""},
    {"BandRateAboveHundred", false, R"({"sizeProvisionBands": [{"rate": 100.5}]})",
     "rate: number is outside its allowed range"},
    {"BandBoundsSwapped", false, R"({"sizeProvisionBands": [{}, {"widthFrom": 30, "widthTill": 20}]})",
     "widthFrom: minimum exceeds maximum"},
    {"BandNegativeBound", false, R"({"sizeProvisionBands": [{"lengthTill": -1}]})",
     "lengthTill: must be a nonnegative length"},
};

INSTANTIATE_TEST_SUITE_P(Cases, VelmarSettingsTable, testing::ValuesIn(cCases),
                         [](const testing::TestParamInfo<TSettingsCase>& aInfo) { return aInfo.param.Name; });

TEST(VelmarSettingsValidation, PassesWithoutSectionAndRefusesASectionOfAnotherKind) {
  EXPECT_NO_THROW(ValidateVelmarSettings(nullptr, TDefaultUnits{}, true));
  const TKvJson lNoSection = TKvJson::parse(R"({"internals": {"algorithms": {"ostra": {}}}})");
  EXPECT_NO_THROW(ValidateVelmarSettings(&lNoSection, TDefaultUnits{}, true));
  const TKvJson lText = TKvJson::parse(R"({"algorithmData": {"velmar": "on"}})");
  try {
    ValidateVelmarSettings(&lText, TDefaultUnits{}, false);
    // FAIL returns from the test at once, so the checks after the catch block run only when the
    // section was refused.
    FAIL() << "a velmar section of text passed";
  } catch (const EArgumentException& e) {
    EXPECT_STREQ(e.what(), "algorithmData.velmar must be an object.");
  }
  // The configuration flavour does not look at an input item's data, nor the other way round.
  EXPECT_NO_THROW(ValidateVelmarSettings(&lText, TDefaultUnits{}, true));
}

// A missing last key yields nullptr, but stepping below the number at a.b throws. The message
// carries the whole requested path, a.b.c, with no flavour prefix.
TEST(VelmarSettingsValidation, PathWalkNamesTheBarePathUnderANonObject) {
  const TKvJson lValue = TKvJson::parse(R"({"a": {"b": 3}})");
  EXPECT_EQ(ResolveVelmarJsonPath(&lValue, "a.c"), nullptr);
  EXPECT_EQ(*ResolveVelmarJsonPath(&lValue, "a.b"), 3);
  try {
    ResolveVelmarJsonPath(&lValue, "a.b.c");
    FAIL() << "walked through a number";
  } catch (const EArgumentException& e) {
    EXPECT_STREQ(e.what(), "a.b.c: parent must be an object.");
  }
}

}  // namespace
