// Roots that start with a long, low piece on the top row and side columns right of it, one after another, each
// step kept as a root; optionally with a corridor of pieces kept back under the top-row piece. They are members of
// the optimiser (uKvOstraTopRowSeeds.cpp); here is the key that tells their layouts apart.
#pragma once

#include <string>

class TKvOstraCandidate;

namespace ostra {

// The search groups of the placed pieces in placement order, joined by ":"; empty without pieces.
std::string SearchGroupSequenceKey(const TKvOstraCandidate& aCandidate);

}  // namespace ostra
