// The measures the remnant finishing judges its stages by: a fingerprint of the remnants and plain waste, the cut
// length, the score and tie-break of the remnant result, and exact snapshots of the finished lists.
#pragma once

#include <cstdint>
#include <vector>

#include "Velmar/Model/uKvVelmarCandidate.h"

// Copies of the four finished lists of a candidate.
struct TVelmarLayoutSnapshot {
  std::vector<TVelmarStairWaste> Stairs;
  std::vector<TVelmarRect> Waste;
  std::vector<TVelmarRect> Absorbed;
  std::vector<TVelmarCut> Cuts;
};

// A weighted sum (wrapping) of the remnants and plain waste; cuts and absorbed bands do not enter it. Equal
// fingerprints do not prove equal results: a rectangle moved by (+19, -17) keeps it, so "unchanged" is decided
// by the exact comparisons below.
std::int64_t LayoutSignature(const TKvVelmarCandidate& aCandidate);
std::int64_t TotalCutLength(const std::vector<TVelmarCut>& aCuts);
// Smaller is better: the handling of the remnants, the cutting and the large-machine setups.
double RemnantTiebreak(const TKvVelmarCandidate& aCandidate);
// Larger is better: the remnants' worth less the tie-break.
double RemnantScore(const TKvVelmarCandidate& aCandidate);

TVelmarLayoutSnapshot TakeLayoutSnapshot(const TKvVelmarCandidate& aCandidate);
void RestoreLayoutSnapshot(TKvVelmarCandidate& aCandidate, const TVelmarLayoutSnapshot& aSnapshot);
bool StairsEqual(const TVelmarStairWaste& aA, const TVelmarStairWaste& aB);
// All four lists equal, in order.
bool MatchesSnapshot(const TKvVelmarCandidate& aCandidate, const TVelmarLayoutSnapshot& aSnapshot);
// The remnants and plain waste equal, in order (what a stage may change).
bool RemnantsAndWasteMatch(const TKvVelmarCandidate& aCandidate, const TVelmarLayoutSnapshot& aSnapshot);
