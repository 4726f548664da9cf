/*
 * Environment variables are turned into a set of flags through a lookup function passed in, so the
 * same reading code serves the process environment or any other source. The process-wide snapshot
 * is built from that reader on first use and then shared. The trace counters are separate from it
 * and belong to their object, and the stair comparer depends only on its arguments.
 */
#include "Velmar/Model/uKvVelmarSwitches.h"

#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace {

// The match is exact, so "true", "ASC" or "1 " leaves a switch off. Null must be ruled out before
// strcmp.
bool Holds(const std::function<const char*(const char*)>& aGetEnv, const char* aName, const char* aText) {
  const char* lValue = aGetEnv(aName);
  return lValue != nullptr && std::strcmp(lValue, aText) == 0;
}

}  // namespace

TVelmarSwitches ReadVelmarSwitches(const std::function<const char*(const char*)>& aGetEnv) {
  TVelmarSwitches lS;
  lS.StairOrderAsc = Holds(aGetEnv, "KV_VELMAR_STAIRORDER", "asc");
  lS.NoStairBalance = Holds(aGetEnv, "KV_VELMAR_NO_STAIR_BALANCE", "1");
  lS.NoNotchAbsorb = Holds(aGetEnv, "KV_VELMAR_NO_NOTCH_ABSORB", "1");
  lS.NoFillerStep = Holds(aGetEnv, "KV_VELMAR_NO_FILLER_STEP", "1");
  lS.NoLipWaste = Holds(aGetEnv, "KV_VELMAR_NO_LIP_WASTE", "1");
  lS.NoEdgeWeld = Holds(aGetEnv, "KV_VELMAR_NO_EDGE_WELD", "1");
  lS.NoSugSearch = Holds(aGetEnv, "KV_VELMAR_NO_SUG_SEARCH", "1");
  lS.NoRemnBudget = Holds(aGetEnv, "KV_VELMAR_NO_REMN_BUDGET", "1");
  lS.NoEdgeGate = Holds(aGetEnv, "KV_VELMAR_NO_EDGE_GATE", "1");
  lS.NoSuggestedScore = Holds(aGetEnv, "KV_VELMAR_NO_SUGGESTED_SCORE", "1");
  lS.BaselineHoles = Holds(aGetEnv, "KV_VELMAR_BASELINE_HOLES", "1");
  lS.NoBottomAlign = Holds(aGetEnv, "KV_VELMAR_NO_BOTTOM_ALIGN", "1");
  lS.SugTrace = Holds(aGetEnv, "KV_VELMAR_SUG_TRACE", "1");
  return lS;
}

const TVelmarSwitches& VelmarStartupSwitches() {
  // A function-local static is initialised once, also when threads race for it.
  static const TVelmarSwitches cSnapshot = ReadVelmarSwitches([](const char* aName) { return std::getenv(aName); });
  // Later changes to the environment go unnoticed, and the reference stays valid while the program
  // runs.
  return cSnapshot;
}

// A linear search over a vector keeps the keys in order of first appearance, which a sorted map
// would lose.
void TVelmarCogTrace::Count(int aKey) {
  for (auto& lEntry : theEntries) {
    if (lEntry.first == aKey) {
      ++lEntry.second;
      return;
    }
  }
  theEntries.emplace_back(aKey, 1);
}

// Known keys add up in place and new ones go to the end: {1:2, 4:1} merged with {4:3, 2:1} gives
// {1:2, 4:4, 2:1}.
void TVelmarCogTrace::Merge(const TVelmarCogTrace& aOther) {
  for (const auto& [lKey, lCount] : aOther.theEntries) {
    bool lFound = false;
    for (auto& lEntry : theEntries) {
      if (lEntry.first == lKey) {
        lEntry.second += lCount;
        lFound = true;
        break;
      }
    }
    if (!lFound) theEntries.emplace_back(lKey, lCount);
  }
  theAltLines.insert(theAltLines.end(), aOther.theAltLines.begin(), aOther.theAltLines.end());
}

std::vector<std::string> TVelmarCogTrace::Lines() const {
  std::vector<std::string> lLines;
  lLines.reserve(theEntries.size());
  for (const auto& [lKey, lCount] : theEntries) lLines.push_back(fmt::format("COGTRACE {} {}", lKey, lCount));
  return lLines;
}

// Lengths 300 and 200 give -1, or 1 with aAscending.
int CompareStairStripLengths(std::int64_t aA, std::int64_t aB, bool aAscending) {
  if (aA == aB) return 0;
  const int lResult = aA > aB ? -1 : 1;
  return aAscending ? -lResult : lResult;
}
