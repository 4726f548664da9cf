// The environment switches of the belt-roll optimiser that are read once, when the optimiser unit starts: the
// large-neighbourhood fractions and the feature flags. One snapshot is taken; each optimiser holds a copy, and
// tests build their own snapshots instead of changing the environment.
#pragma once

#include <functional>
#include <vector>

// A flag is set only when its variable holds exactly the text given (case-sensitive unless said); an unset
// variable leaves every flag clear.
struct TVelmarOptimizerSwitches {
  // KV_VELMAR_LNS_FRACS: the fractions in 0..1 given (comma-separated), else 0.67, 0.5, 0.34, 0.0.
  std::vector<double> LnsFractions;
  bool SeriesTrace = false;               // KV_VELMAR_SERIES_TRACE = "1"
  bool LateFillDepthCap = false;          // KV_VELMAR_LATE_FILL_DEPTH_CAP = "1"
  bool NoBaseContenders = false;          // KV_VELMAR_BASE_CONTENDERS = "0"
  bool BaseContendersFirst = false;       // KV_VELMAR_BASE_CONTENDERS = "first"
  bool NoWidthFillSeed = false;           // KV_VELMAR_WIDTH_FILL_SEED = "0"
  bool CompletionReserve = false;         // KV_VELMAR_COMPLETION_RESERVE = "0" switches the reserve on
  bool NoRootFitFilter = false;           // KV_VELMAR_ROOT_FIT_FILTER = "0"
  bool NoStripEndGate = false;            // KV_VELMAR_STRIP_END_GATE = "0"
  bool NoFinalistRescue = false;          // KV_VELMAR_FINALIST_RESCUE = "0"
  bool NoExclusiveSeed = false;           // KV_VELMAR_EXCLUSIVE_SEED = "0"
  bool ExclusiveSeedAnchorFirst = false;  // KV_VELMAR_EXCLUSIVE_SEED_ANCHOR = "first" in any case
  bool NoSoleHostCredit = false;          // KV_VELMAR_SOLE_HOST_CREDIT = "0"
  bool NoHoleCompletion = false;          // KV_VELMAR_HOLE_COMPLETION = "0"
  bool NoFillRegret = false;              // KV_VELMAR_FILL_REGRET = "0"
  bool NoResidualSeed = false;            // KV_VELMAR_RESIDUAL_SEED = "0"
  bool RollCountFirst = false;            // KV_VELMAR_ROLL_COUNT_FIRST = "1"
  bool NoWeightDeferral = false;          // KV_VELMAR_WEIGHT_DEFERRAL = "0"
  bool BaseTraceDetailed = false;         // KV_VELMAR_BASE_TRACE = "2"
  bool BaseTrace = false;                 // KV_VELMAR_BASE_TRACE = "1" or "2"
  // KV_VELMAR_SEARCH_REMVAL = "1": the constructor refuses large-machine costs with it. Nothing changes the
  // environment while the program runs, so it is part of the same snapshot.
  bool SearchRemnantValue = false;
};

using TVelmarGetEnv = std::function<const char*(const char*)>;

// The fractions of KV_VELMAR_LNS_FRACS: each item trimmed and parsed as a decimal number with "."; the items in 0..1
// in order, or the defaults when none is left.
std::vector<double> ReadLnsFractions(const TVelmarGetEnv& aGetEnv);
// The fractions first, then the flags.
TVelmarOptimizerSwitches ReadVelmarOptimizerSwitches(const TVelmarGetEnv& aGetEnv);
// The process's snapshot, read from the environment at the first call (the start-up registration makes it).
const TVelmarOptimizerSwitches& VelmarOptimizerStartupSwitches();
// A decimal number with "." as separator, the whole text after trimming; false for anything else.
bool ParseVelmarDecimal(const char* aText, double& aValue);
