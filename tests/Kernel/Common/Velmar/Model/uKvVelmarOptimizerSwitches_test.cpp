/*
 * Checks how KV_VELMAR_ variables turn into optimizer switches and search fractions. The readers
 * take a lookup function instead of touching the process environment, so each case supplies its
 * own small map through Env and cannot disturb another. Flags are tested one variable at a time,
 * and the fraction list is tested through its own reader, ReadLnsFractions.
 */
#include "Velmar/Model/uKvVelmarOptimizerSwitches.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The returned function owns the map, and the pointers it hands out point into that map, so they
// are valid no longer than the function itself. An absent name gives nullptr, which differs from a
// name set to an empty text.
TVelmarGetEnv Env(std::map<std::string, std::string> aValues) {
  return [lValues = std::move(aValues)](const char* aName) -> const char* {
    const auto lIt = lValues.find(aName);
    return lIt == lValues.end() ? nullptr : lIt->second.c_str();
  };
}

}  // namespace

TEST(VelmarOptimizerSwitches, AnUnsetEnvironmentLeavesEveryFlagClear) {
  const TVelmarOptimizerSwitches lS = ReadVelmarOptimizerSwitches(Env({}));
  EXPECT_EQ(lS.LnsFractions, (std::vector<double>{0.67, 0.5, 0.34, 0.0}));
  EXPECT_FALSE(lS.CompletionReserve);
  EXPECT_FALSE(lS.NoBaseContenders);
  EXPECT_FALSE(lS.BaseTrace);
  EXPECT_FALSE(lS.RollCountFirst);
  EXPECT_FALSE(lS.SearchRemnantValue);
}

TEST(VelmarOptimizerSwitches, EachFlagNeedsItsExactValue) {
  struct TCase {
    const char* Name;
    const char* Value;
    // A pointer to member lets one loop check a different flag in each row.
    bool TVelmarOptimizerSwitches::*Flag;
    bool Expected;
  };
  // Near misses such as "00" and "1 " show that the text is neither parsed as a number nor
  // trimmed. KV_VELMAR_BASE_TRACE is graded: "1" sets BaseTrace alone, "2" sets BaseTraceDetailed
  // as well.
  const TCase lCases[] = {
      // The completion reserve is switched on by "0", not by "1".
      {"KV_VELMAR_COMPLETION_RESERVE", "0", &TVelmarOptimizerSwitches::CompletionReserve, true},
      {"KV_VELMAR_COMPLETION_RESERVE", "1", &TVelmarOptimizerSwitches::CompletionReserve, false},
      {"KV_VELMAR_ROOT_FIT_FILTER", "0", &TVelmarOptimizerSwitches::NoRootFitFilter, true},
      {"KV_VELMAR_ROOT_FIT_FILTER", "00", &TVelmarOptimizerSwitches::NoRootFitFilter, false},
      {"KV_VELMAR_SERIES_TRACE", "1", &TVelmarOptimizerSwitches::SeriesTrace, true},
      {"KV_VELMAR_SERIES_TRACE", "1 ", &TVelmarOptimizerSwitches::SeriesTrace, false},
      {"KV_VELMAR_BASE_CONTENDERS", "0", &TVelmarOptimizerSwitches::NoBaseContenders, true},
      {"KV_VELMAR_BASE_CONTENDERS", "first", &TVelmarOptimizerSwitches::BaseContendersFirst, true},
      {"KV_VELMAR_BASE_CONTENDERS", "First", &TVelmarOptimizerSwitches::BaseContendersFirst, false},
      {"KV_VELMAR_EXCLUSIVE_SEED_ANCHOR", "FIRST", &TVelmarOptimizerSwitches::ExclusiveSeedAnchorFirst, true},
      {"KV_VELMAR_EXCLUSIVE_SEED_ANCHOR", "firsts", &TVelmarOptimizerSwitches::ExclusiveSeedAnchorFirst, false},
      {"KV_VELMAR_BASE_TRACE", "1", &TVelmarOptimizerSwitches::BaseTrace, true},
      {"KV_VELMAR_BASE_TRACE", "1", &TVelmarOptimizerSwitches::BaseTraceDetailed, false},
      {"KV_VELMAR_BASE_TRACE", "2", &TVelmarOptimizerSwitches::BaseTrace, true},
      {"KV_VELMAR_BASE_TRACE", "2", &TVelmarOptimizerSwitches::BaseTraceDetailed, true},
      {"KV_VELMAR_ROLL_COUNT_FIRST", "1", &TVelmarOptimizerSwitches::RollCountFirst, true},
      {"KV_VELMAR_WEIGHT_DEFERRAL", "0", &TVelmarOptimizerSwitches::NoWeightDeferral, true},
      {"KV_VELMAR_HOLE_COMPLETION", "0", &TVelmarOptimizerSwitches::NoHoleCompletion, true},
      {"KV_VELMAR_SEARCH_REMVAL", "1", &TVelmarOptimizerSwitches::SearchRemnantValue, true},
      {"KV_VELMAR_SEARCH_REMVAL", "true", &TVelmarOptimizerSwitches::SearchRemnantValue, false},
  };
  for (const auto& lCase : lCases) {
    SCOPED_TRACE(std::string(lCase.Name) + "=" + lCase.Value);
    const TVelmarOptimizerSwitches lS = ReadVelmarOptimizerSwitches(Env({{lCase.Name, lCase.Value}}));
    EXPECT_EQ(lS.*lCase.Flag, lCase.Expected);
  }
}

TEST(VelmarOptimizerSwitches, LnsFractionsKeepTheItemsInZeroToOne) {
  const std::vector<double> cDefaults = {0.67, 0.5, 0.34, 0.0};
  struct TCase {
    const char* Value;
    std::vector<double> Expected;
  };
  // Items are split at commas, trimmed and judged one by one, keeping their order; both 0 and 1
  // are allowed. "0.3,2,x" keeps 0.3, and "0.5x,0.4" drops the first item whole rather than
  // reading 0.5 from it. When no item survives, as with "2", the defaults return.
  const TCase lCases[] = {
      {"0.3,2,x", {0.3}}, {"2", cDefaults},    {" 0.25 , 1 ,0", {0.25, 1.0, 0.0}},
      {"", cDefaults},    {"-0.1,0.9", {0.9}}, {"0.5x,0.4", {0.4}},
  };
  for (const auto& lCase : lCases) {
    SCOPED_TRACE(lCase.Value);
    EXPECT_EQ(ReadLnsFractions(Env({{"KV_VELMAR_LNS_FRACS", lCase.Value}})), lCase.Expected);
  }
}
