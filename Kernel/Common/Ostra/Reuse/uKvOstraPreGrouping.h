// The pre-grouping policy of the "ostra" family: before the task joins identical pieces into blocks, each format of
// a same-stock group gets its group as identity, so that blocks never mix groups.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "Driver/uKvAlgorithm.h"

class IMaterial;
class TKvAlgorithmPieces;
class TTryConfig;

namespace ostra {

// Fills aIdentities (emptied first) with one identity per format of aCurrentPieces whose group is in the original
// and the current demand of aMaterial: the format's id and its group id as decimal text. None with same-stock
// grouping off or without groups. Refuses what the adapter refuses of the demand ("Original task demand contains
// a missing format.", the Integer-range messages, "Same-stock virtual wrapper mixes distinct group identities.",
// "Ostra pre-grouping requires a current material-demand snapshot.", "Current task demand contains a missing
// format.") and bad same-stock settings. The try is not read.
void BuildPreGroupingIdentities(std::span<const TKvAlgorithmDemandItem> aOriginalDemand,
                                const TKvAlgorithmPieces& aCurrentPieces, const std::shared_ptr<IMaterial>& aMaterial,
                                const TTryConfig& aTryConfig, std::vector<TKvAlgorithmFormatIdentity>& aIdentities);

}  // namespace ostra
