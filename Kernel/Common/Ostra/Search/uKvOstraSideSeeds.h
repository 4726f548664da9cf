// Roots that start with side columns: narrow pieces standing across most of the sheet's width, side by side at the
// start of the sheet, for jobs of moderate size ranked by priority. They are members of the optimiser
// (uKvOstraSideSeeds.cpp); here are the tests and keys they share.
#pragma once

#include <cstdint>
#include <string>

class TKvOstraCandidate;
class TKvOstraCandidatePiece;

namespace ostra {

// The candidate's open segment starts on aPiece's row at least a kerf right of it.
bool IsOpenRightOf(const TKvOstraCandidate& aCandidate, const TKvOstraCandidatePiece& aPiece, std::int32_t aKerf);
// Two search groups as "smaller:larger", so that either order gives one key.
std::string SearchGroupPairKey(std::int32_t aFirst, std::int32_t aSecond);

}  // namespace ostra
