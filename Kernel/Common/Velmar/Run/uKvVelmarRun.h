// A belt-roll run from its start to its end (the optimiser's Run): the deadlines, the set-up of the pending belts,
// the search phases in their fixed order, the choice of the one layout handed over, and what the run reports when
// it ends, however it ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Velmar/Finish/uKvVelmarFinalizeCopy.h"
#include "Velmar/Model/uKvVelmarCandidate.h"

// The lines of the finalize profile: the run's time and its time past the hard deadline (-1 when not passed), the
// spacing test, and one line per profile slot.
std::vector<std::string> VelmarFinalizeProfileLines(std::int64_t aRunMs, std::int64_t aAfterHardMs,
                                                    const TVelmarCandidateFinisher& aFinisher);

// Whether a layout on a holed roll keeps its strips off the holes and its parts (blocks, plain waste, remnant steps,
// absorbed bands) add up to the usable area within 1.
bool HoledLayoutConsistent(const TKvVelmarCandidate* aCandidate);
