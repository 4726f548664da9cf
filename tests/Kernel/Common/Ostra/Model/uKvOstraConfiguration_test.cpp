// The tuning record: every constant gets its default, and a record that is already initialised is kept whole.
#include "Ostra/Model/uKvOstraConfiguration.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

// The field list macro expands the check once per field, so the defaults, the zero count and the
// declared field count of 128 are held against the same list.
TEST(OstraTuning, DefaultTuningFillsEveryConstant) {
  const TKvTuning lTuning = DefaultTuning();
  EXPECT_TRUE(lTuning.Initialized);
  EXPECT_EQ(cKvTuningFieldCount, 128);
  // Every constant holds its listed default; only BoundedSearchMaxPieces defaults to 0.
  int lChecked = 0, lZero = 0;
// The cast brings each listed default to the type of its field before comparing. Testing against
// aType{} makes a false flag count as zero, just like a numeric 0.
#define CHECK_DEFAULT_(aType, aName, aDefault)                      \
  EXPECT_EQ(lTuning.aName, static_cast<aType>(aDefault)) << #aName; \
  ++lChecked;                                                       \
  if (lTuning.aName == aType{}) ++lZero;
  KV_OSTRA_TUNING_FIELDS(CHECK_DEFAULT_)
#undef CHECK_DEFAULT_
  EXPECT_EQ(lChecked, 128);
  // Together with the next check this pins down which field is zero: a second default of 0 or
  // false would make the count 2.
  EXPECT_EQ(lZero, 1);
  EXPECT_EQ(lTuning.BoundedSearchMaxPieces, 0);
}

TEST(OstraTuning, SpotValuesOfTheDefaults) {
  const TKvTuning t = DefaultTuning();
  using TValue = std::variant<double, std::int32_t, bool>;
  // Two variants are equal only when they hold the same alternative, so the expected literals fix
  // the type too. PriorityBoostThreshold needs 500000.0 because a plain 500000 would be stored as
  // an integer and differ from a double.
  const struct {
    const char* Name;
    TValue Actual;
    TValue Expected;
  } lCases[] = {
      {"BootstrapPhase1TimeFraction", t.BootstrapPhase1TimeFraction, 0.2},
      {"BootstrapPhase2MaxMs", t.BootstrapPhase2MaxMs, 2400},
      {"ReuseBootstrapMaxIterations", t.ReuseBootstrapMaxIterations, 500000},
      {"PriorityBoostThreshold", t.PriorityBoostThreshold, 500000.0},
      {"LayoutPenaltyAdjacencyWeight", t.LayoutPenaltyAdjacencyWeight, 0.4},
      {"LayoutPenaltyShiftWeight", t.LayoutPenaltyShiftWeight, 0.6},
      {"ModerateProfileStripLongDimMin", t.ModerateProfileStripLongDimMin, 100000},
      {"TopRowSideRequireTightUltra", t.TopRowSideRequireTightUltra, true},
      {"TopRowSideAutoCorridor", t.TopRowSideAutoCorridor, true},
      {"TopRowSideReserveCorridorPieces", t.TopRowSideReserveCorridorPieces, true},
      {"ParallelDrainQuantum", t.ParallelDrainQuantum, 4096},
      {"MaxShiftSolveIterations", t.MaxShiftSolveIterations, 8000},
  };
  for (const auto& c : lCases) EXPECT_EQ(c.Actual, c.Expected) << c.Name;
}

TEST(OstraTuning, ApplyTuningDefaultsReplacesOnlyUninitialisedRecords) {
  TKvTuning lZero{};
  ApplyTuningDefaults(lZero);
  EXPECT_EQ(lZero, DefaultTuning());

  // Initialised but otherwise empty: kept exactly, no field-by-field merge.
  TKvTuning lKept{};
  lKept.Initialized = true;
  lKept.MinRootSliceMs = 7;
  ApplyTuningDefaults(lKept);
  TKvTuning lExpected{};
  lExpected.Initialized = true;
  lExpected.MinRootSliceMs = 7;
  EXPECT_EQ(lKept, lExpected);
  // A field-by-field merge would have put the default of 8000 here.
  EXPECT_EQ(lKept.MaxShiftSolveIterations, 0);
}

}  // namespace
