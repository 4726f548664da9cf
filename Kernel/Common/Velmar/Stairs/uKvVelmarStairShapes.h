// Three reshapings of the right-aligned stairs of a finished roll layout: moving the part of a lower stair's bottom
// step that lies under an upper stair into the upper one, absorbing plain waste that fills the notch left of an
// upper step, and lengthening a step over a narrower waste lip left of it. Each one keeps the stairs valid, leaves
// no cut inside a step it forms or along the joint of two of its steps, and is switched off by its own switch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Velmar/Model/uKvVelmarCandidate.h"

// With longer and shorter the larger and smaller side: within the positive maximum sides of the remnant rules.
bool FitsMaxSides(const TVelmarReusableConfig& aReusable, std::int64_t aA, std::int64_t aB);
// True when at least one pair of stairs was rebalanced.
bool BalanceStairBottoms(TKvVelmarCandidate& aCandidate);
// True when at least one notch was absorbed.
bool AbsorbStairNotches(TKvVelmarCandidate& aCandidate);
// True when at least one lip was taken.
bool ExtendStepsOverLipWaste(TKvVelmarCandidate& aCandidate);

// Runs aTry over the stairs until a sweep changes nothing; each change starts a new sweep.
template <typename TTry>
bool SweepStairs(TKvVelmarCandidate& aC, TTry aTry) {
  bool lAny = false;
  for (bool lChanged = true; lChanged;) {
    lChanged = false;
    for (std::size_t lI = 0; lI < aC.ReusableWaste.size() && !lChanged; ++lI) lChanged = aTry(lI);
    lAny = lAny || lChanged;
  }
  return lAny;
}
