// The environment switches of the roll layout model, taken as one snapshot at start-up, and the counters of the
// centre-of-gravity trace, which each optimiser owns for itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Every switch is off unless its variable holds exactly the text that switches it.
struct TVelmarSwitches {
  bool StairOrderAsc = false;   // KV_VELMAR_STAIRORDER = "asc"
  bool NoStairBalance = false;  // KV_VELMAR_NO_STAIR_BALANCE = "1"
  bool NoNotchAbsorb = false;   // KV_VELMAR_NO_NOTCH_ABSORB = "1"
  bool NoFillerStep = false;    // KV_VELMAR_NO_FILLER_STEP = "1"
  bool NoLipWaste = false;      // KV_VELMAR_NO_LIP_WASTE = "1"
  bool NoEdgeWeld = false;      // KV_VELMAR_NO_EDGE_WELD = "1"
  bool NoSugSearch = false;     // KV_VELMAR_NO_SUG_SEARCH = "1"
  bool NoRemnBudget = false;    // KV_VELMAR_NO_REMN_BUDGET = "1"
  // Nothing changes the environment during a run, so these are part of the same snapshot.
  bool NoEdgeGate = false;        // KV_VELMAR_NO_EDGE_GATE = "1"
  bool NoSuggestedScore = false;  // KV_VELMAR_NO_SUGGESTED_SCORE = "1"
  bool BaselineHoles = false;     // KV_VELMAR_BASELINE_HOLES = "1"
  bool NoBottomAlign = false;     // KV_VELMAR_NO_BOTTOM_ALIGN = "1"
  bool SugTrace = false;          // KV_VELMAR_SUG_TRACE = "1"
};

// Reads the switches through aGetEnv (a null result is an unset variable).
TVelmarSwitches ReadVelmarSwitches(const std::function<const char*(const char*)>& aGetEnv);
// The process's snapshot, read from the environment once, at the first call.
const TVelmarSwitches& VelmarStartupSwitches();

// Where a stair validity check was asked; the trace counts its refusals by this fixed number.
enum class TVelmarStairSite : int {
  EmitRect = 1,
  RightRemnantChain = 2,
  EndRegionExtend = 3,
  EndRegionL = 4,
  UndersizedJoin = 5,
  StackedStairs = 6,
  ProtrudingStep = 7,
  Growth = 8,
  SideBySideMerge = 9,
  PairMerge = 10,
  BottomStair = 11,
  EdgeWeld = 12,
  HoledStairs = 13,
  Other = 99,
};

// Counts of the stair refusals that only the lift or centre-of-gravity rule caused, keyed by site in order of
// first appearance, and the lines of the accepted alternatives. One optimiser owns one; the counts of several merge
// by key, their lines one after the other.
class TVelmarCogTrace {
 public:
  void Count(int aKey);
  void Merge(const TVelmarCogTrace& aOther);
  const std::vector<std::pair<int, std::int64_t>>& Entries() const { return theEntries; }
  // One "COGTRACE key count" line per key, in recording order.
  std::vector<std::string> Lines() const;
  // The lines of the accepted centre-of-gravity alternatives, in order.
  void AddLine(std::string aLine) { theAltLines.push_back(std::move(aLine)); }
  const std::vector<std::string>& AlternativeLines() const { return theAltLines; }

 private:
  std::vector<std::pair<int, std::int64_t>> theEntries;
  std::vector<std::string> theAltLines;
};

// Stair strip comparer: the longer occupied length first (-1), or the shorter with aAscending; 0 on a tie.
int CompareStairStripLengths(std::int64_t aA, std::int64_t aB, bool aAscending);
