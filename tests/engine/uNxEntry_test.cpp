/*
 * Runs NxApplyUnitSwitches over a table in which one unit switch at a time gets a value, and
 * compares three outcomes: the returned default units, the display units left in the global
 * configuration and the text written to the error stream. An empty value keeps the base unit in
 * silence. An unknown value keeps it too, but with a warning, and letter case counts, so "CM" is
 * unknown. Centimetres and inches given as length also become the display units; the other rows
 * end with millimetres.
 */
#include "uNxEntry.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "uNxGlobalConfig.h"

namespace {

TEST(NxApplyUnitSwitches, EachSwitchValueSelectsItsUnits) {
  struct TCase {
    const char* theSwitch;  // "-lu" and so on
    std::string theValue;
    TDefaultUnits theExpected;
    TUnits theDisplayUnits;
    std::string theWarning;
  };
  // What no switch gives; every case differs from it in one unit.
  const TDefaultUnits lBase{tuSeconds, puDefault,  luMillimeters, fuSquareMillimeters,
                            auRadians, pruDefault, wuKilograms};
  // Applies the change to a copy, so lBase stays as it is for the rows that follow.
  const auto lWith = [&](auto aChange) {
    TDefaultUnits lUnits = lBase;
    aChange(lUnits);
    return lUnits;
  };
  const TCase lCases[] = {
      {"-lu", "", lBase, uMillimeters, ""},
      {"-lu", "um", lWith([](TDefaultUnits& u) { u.Length = luMicrometers; }), uMillimeters, ""},
      {"-lu", "cm", lWith([](TDefaultUnits& u) { u.Length = luCentimeters; }), uCentimeters, ""},
      {"-lu", "in", lWith([](TDefaultUnits& u) { u.Length = luInches; }), uInches, ""},
      {"-lu", "CM", lBase, uMillimeters, "Warning: Unknown length units \"CM\"! Using mm.\n"},
      {"-fu", "sqft", lWith([](TDefaultUnits& u) { u.Field = fuSquareFeet; }), uMillimeters, ""},
      {"-fu", "m2", lBase, uMillimeters, "Warning: Unknown field units \"m2\"! Using mm\u00b2.\n"},
      {"-au", "deg", lWith([](TDefaultUnits& u) { u.Angle = auDegrees; }), uMillimeters, ""},
      {"-au", "grad", lBase, uMillimeters, "Warning: Unknown angle units \"grad\"! Using radians.\n"},
      {"-tu", "h", lWith([](TDefaultUnits& u) { u.Time = tuHours; }), uMillimeters, ""},
      {"-tu", "min", lBase, uMillimeters, "Warning: Unknown time units \"min\"! Using seconds.\n"},
      {"-wu", "toz", lWith([](TDefaultUnits& u) { u.Weight = wuTroyOunces; }), uMillimeters, ""},
      {"-wu", "t", lWith([](TDefaultUnits& u) { u.Weight = wuTons; }), uMillimeters, ""},
      {"-wu", "kgs", lBase, uMillimeters, "Warning: Unknown weight units \"kgs\"! Using kilograms.\n"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(std::string(lCase.theSwitch) + " " + lCase.theValue);
    TNxEntrySwitches lSwitches;
    // The chain below yields a reference to the chosen field, so the assignment lands in lSwitches
    // itself; a name it does not list falls through to the weight field.
    const std::string lSwitch = lCase.theSwitch;
    (lSwitch == "-lu"   ? lSwitches.theLengthUnits
     : lSwitch == "-fu" ? lSwitches.theFieldUnits
     : lSwitch == "-au" ? lSwitches.theAngleUnits
     : lSwitch == "-tu" ? lSwitches.theTimeUnits
                        : lSwitches.theWeightUnits) = lCase.theValue;
    TNxGlobalConfig lConfig("");
    lConfig.GetConfig()->Units = uInches;  // as a configuration file may have said
    // The display units must start out different from the expected ones, or a call that left them
    // alone would pass: the "in" row starts from centimetres, the others from inches.
    if (lCase.theDisplayUnits == uInches) lConfig.GetConfig()->Units = uCentimeters;
    std::ostringstream lErr;
    EXPECT_EQ(NxApplyUnitSwitches(lSwitches, lConfig, lErr), lCase.theExpected);
    EXPECT_EQ(lConfig.GetConfig()->Units, lCase.theDisplayUnits);
    EXPECT_EQ(lErr.str(), lCase.theWarning);
  }
}

}  // namespace
