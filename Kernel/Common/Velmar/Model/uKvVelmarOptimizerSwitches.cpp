/*
 * Collects optimizer settings from environment variables into one record. The caller passes the
 * lookup function, and ReadVelmarOptimizerSwitches sends it every variable name, parsing the
 * fraction list through ReadLnsFractions and comparing the flags as text.
 * VelmarOptimizerStartupSwitches runs the same reader on std::getenv and keeps the result, so
 * later changes to the environment do not reach that record.
 */
#include "Velmar/Model/uKvVelmarOptimizerSwitches.h"

#include <strings.h>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The null test has to come before strcmp. The value is not trimmed, so "1 " does not match "1".
bool Holds(const TVelmarGetEnv& aGetEnv, const char* aName, const char* aText) {
  const char* lValue = aGetEnv(aName);
  return lValue != nullptr && std::strcmp(lValue, aText) == 0;
}

std::string_view Trimmed(std::string_view aText) {
  const auto lFirst = aText.find_first_not_of(" \t\r\n");
  // Blank text must leave here, because substr would throw for a start of npos.
  if (lFirst == std::string_view::npos) return {};
  const auto lLast = aText.find_last_not_of(" \t\r\n");
  return aText.substr(lFirst, lLast - lFirst + 1);
}

bool ParseDecimal(std::string_view aText, double& aValue) {
  const std::string_view lText = Trimmed(aText);
  if (lText.empty()) return false;
  const char* lBegin = lText.data();
  // from_chars accepts a leading minus but no plus, so the plus is skipped by hand.
  if (*lBegin == '+') ++lBegin;
  const char* lEnd = lText.data() + lText.size();
  const auto lResult = std::from_chars(lBegin, lEnd, aValue, std::chars_format::fixed);
  // The end check refuses trailing text: "0.5x" parses as 0.5 but stops at the x. aValue may
  // already be overwritten then, so callers must not use it after false.
  return lResult.ec == std::errc() && lResult.ptr == lEnd;
}

}  // namespace

bool ParseVelmarDecimal(const char* aText, double& aValue) { return aText != nullptr && ParseDecimal(aText, aValue); }

// For "0.8, ,0.25,2" the result is 0.8 and 0.25: the blank item fails to parse and 2 is out of
// range. Duplicates are kept.
std::vector<double> ReadLnsFractions(const TVelmarGetEnv& aGetEnv) {
  std::vector<double> lFractions;
  if (const char* lValue = aGetEnv("KV_VELMAR_LNS_FRACS")) {
    std::string_view lRest(lValue);
    while (true) {
      const auto lComma = lRest.find(',');
      double lItem = -1.0;
      // A failed parse can still leave a number in lItem, so it is put back to -1, which the range
      // test below drops.
      if (!ParseDecimal(lRest.substr(0, lComma), lItem)) lItem = -1.0;
      if (lItem >= 0.0 && lItem <= 1.0) lFractions.push_back(lItem);
      if (lComma == std::string_view::npos) break;
      lRest.remove_prefix(lComma + 1);
    }
  }
  if (lFractions.empty()) lFractions = {0.67, 0.5, 0.34, 0.0};
  return lFractions;
}

TVelmarOptimizerSwitches ReadVelmarOptimizerSwitches(const TVelmarGetEnv& aGetEnv) {
  TVelmarOptimizerSwitches lS;
  lS.LnsFractions = ReadLnsFractions(aGetEnv);
  lS.SeriesTrace = Holds(aGetEnv, "KV_VELMAR_SERIES_TRACE", "1");
  lS.LateFillDepthCap = Holds(aGetEnv, "KV_VELMAR_LATE_FILL_DEPTH_CAP", "1");
  lS.NoBaseContenders = Holds(aGetEnv, "KV_VELMAR_BASE_CONTENDERS", "0");
  // Shares its variable with NoBaseContenders, so at most one of the two flags can be set.
  lS.BaseContendersFirst = Holds(aGetEnv, "KV_VELMAR_BASE_CONTENDERS", "first");
  lS.NoWidthFillSeed = Holds(aGetEnv, "KV_VELMAR_WIDTH_FILL_SEED", "0");
  lS.CompletionReserve = Holds(aGetEnv, "KV_VELMAR_COMPLETION_RESERVE", "0");
  lS.NoRootFitFilter = Holds(aGetEnv, "KV_VELMAR_ROOT_FIT_FILTER", "0");
  lS.NoStripEndGate = Holds(aGetEnv, "KV_VELMAR_STRIP_END_GATE", "0");
  lS.NoFinalistRescue = Holds(aGetEnv, "KV_VELMAR_FINALIST_RESCUE", "0");
  lS.NoExclusiveSeed = Holds(aGetEnv, "KV_VELMAR_EXCLUSIVE_SEED", "0");
  const char* lAnchor = aGetEnv("KV_VELMAR_EXCLUSIVE_SEED_ANCHOR");
  lS.ExclusiveSeedAnchorFirst = lAnchor != nullptr && strcasecmp(lAnchor, "first") == 0;
  lS.NoSoleHostCredit = Holds(aGetEnv, "KV_VELMAR_SOLE_HOST_CREDIT", "0");
  lS.NoHoleCompletion = Holds(aGetEnv, "KV_VELMAR_HOLE_COMPLETION", "0");
  lS.NoFillRegret = Holds(aGetEnv, "KV_VELMAR_FILL_REGRET", "0");
  lS.NoResidualSeed = Holds(aGetEnv, "KV_VELMAR_RESIDUAL_SEED", "0");
  lS.RollCountFirst = Holds(aGetEnv, "KV_VELMAR_ROLL_COUNT_FIRST", "1");
  lS.NoWeightDeferral = Holds(aGetEnv, "KV_VELMAR_WEIGHT_DEFERRAL", "0");
  lS.BaseTraceDetailed = Holds(aGetEnv, "KV_VELMAR_BASE_TRACE", "2");
  // Must follow the detailed flag, since "2" switches on both.
  lS.BaseTrace = lS.BaseTraceDetailed || Holds(aGetEnv, "KV_VELMAR_BASE_TRACE", "1");
  lS.SearchRemnantValue = Holds(aGetEnv, "KV_VELMAR_SEARCH_REMVAL", "1");
  return lS;
}

const TVelmarOptimizerSwitches& VelmarOptimizerStartupSwitches() {
  // A function-local static: read once, at the first call, also when threads race for it.
  static const TVelmarOptimizerSwitches cSnapshot =
      ReadVelmarOptimizerSwitches([](const char* aName) { return std::getenv(aName); });
  return cSnapshot;
}
