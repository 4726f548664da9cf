// The checks every roll layout candidate of the belt-roll model must pass once its cuts, waste and remnants are
// derived: the roll is covered once, every remnant is acceptable, no cut runs through material it must not cut or
// along the joint of two steps of one remnant, and every cut ends on something.
#pragma once

#include <string>
#include <vector>

#include "Velmar/Model/uKvVelmarCandidate.h"

// Strips (with the waste inside them), plain waste, absorbed bands, remnant steps and holes cover the roll once.
std::vector<std::string> CheckVelmarCover(const TKvVelmarCandidate& aCandidate);
// Every remnant passes the stair acceptance.
std::vector<std::string> CheckVelmarRemnants(const TKvVelmarCandidate& aCandidate);
// No cut crosses a strip (other than between its blocks), a remnant step or a hole, and the cut derivation accepts
// the layout.
std::vector<std::string> CheckVelmarCutCrossings(const TKvVelmarCandidate& aCandidate);
// No cut runs along an edge two steps of one remnant share.
std::vector<std::string> CheckVelmarStepJoints(const TKvVelmarCandidate& aCandidate);
// Every cut end lies on the roll edge, on another cut or on a hole's edge.
std::vector<std::string> CheckVelmarCutEnds(const TKvVelmarCandidate& aCandidate);
// All of the above, each fault a line.
std::vector<std::string> CheckVelmarCandidate(const TKvVelmarCandidate& aCandidate);
// The faults and the candidate's dump, empty when there are no faults (for EXPECT_EQ(..., "")).
std::string VelmarCandidateFaults(const TKvVelmarCandidate& aCandidate);
