// The tests a finished roll layout must pass before the search may keep it: edge-to-edge separability, no two
// parallel cuts closer than the machine allows, and no plain waste band or cut too close to a roll edge on either
// axis.
#pragma once

#include <cstdint>
#include <vector>

#include "Velmar/Model/uKvVelmarCandidate.h"

// A cut as the line it runs on and the span it covers along that line.
struct TVelmarCutInterval {
  std::int64_t Line = 0;
  std::int64_t Span0 = 0;
  std::int64_t Span1 = 0;
};

// What the spacing test cost, counted only when the caller asks for it.
struct TVelmarSpacingCounters {
  std::int64_t Calls = 0;
  std::int64_t Rejects = 0;
  std::int64_t Ms = 0;
};

TVelmarCutInterval VelmarCutInterval(const TVelmarCut& aCut);
// Sorts aIntervals by line, then span; false when two lines closer than kerf + minimum cut distance (and not exactly
// one kerf apart, the two sides of one cut) overlap along a positive length.
bool CutIntervalsSpaced(std::vector<TVelmarCutInterval>& aIntervals, std::int64_t aKerf, std::int64_t aMinCutDistance);
// True for no candidate and without a minimum cut distance.
bool DerivedParallelCutSpacingOK(const TKvVelmarCandidate* aCandidate, TVelmarSpacingCounters* aCounters = nullptr);
// The width axis: plain waste bands along the top and bottom edges, horizontal cuts near them or near a hole.
bool EdgeGateOK(const TKvVelmarCandidate* aCandidate);
// The length axis: plain waste bands at the start and end of the roll, vertical cuts near them.
bool LengthEdgeGateOK(const TKvVelmarCandidate* aCandidate);
bool CandidateDecomposable(const TKvVelmarCandidate* aCandidate);
// Spacing, then the width gate, then the length gate, stopping at the first that fails.
bool CandidateLayoutAcceptable(const TKvVelmarCandidate* aCandidate, TVelmarSpacingCounters* aCounters = nullptr);
bool CandidateAcceptable(const TKvVelmarCandidate* aCandidate, TVelmarSpacingCounters* aCounters = nullptr);
