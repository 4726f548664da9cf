/*
 * Counts how often the anchor belt is placed and tells whether a layout meets the caller's
 * obligations. The anchor counts build up from strip to strip list to candidate, and
 * RequiredConditionsMet joins the anchor test with the preservation verdict. That verdict is not
 * worked out here: it is read from the optimiser candidate's cache, which must be filled first.
 * The copy functions raise per-slot counts of preserved belts in a vector the caller has sized.
 */
#include "Velmar/Search/uKvVelmarRequired.h"

#include <algorithm>
#include <limits>

int AnchorCountInStrip(const TKvVelmarOptimizer& aOptimizer, const TVelmarStrip* aStrip) {
  const TKvVelmarPiece* lAnchor = aOptimizer.RequiredAnchor();
  if (lAnchor == nullptr || aStrip == nullptr) return 0;
  int lCount = 0;
  // The anchor is matched by pointer, so an equal belt held in another object does not count.
  for (const auto& lBlock : aStrip->Blocks)
    for (const auto& lMember : lBlock.Members)
      if (lMember.SourcePiece == lAnchor) ++lCount;
  return lCount;
}

int AnchorCountInStrips(const TKvVelmarOptimizer& aOptimizer, const std::vector<TVelmarStrip>* aStrips) {
  if (aOptimizer.RequiredAnchor() == nullptr || aStrips == nullptr) return 0;
  int lCount = 0;
  for (const auto& lStrip : *aStrips) lCount += AnchorCountInStrip(aOptimizer, &lStrip);
  return lCount;
}

int AnchorCountInCandidate(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate* aCandidate) {
  return aCandidate == nullptr ? 0 : AnchorCountInStrips(aOptimizer, &aCandidate->Strips);
}

bool RequiredAnchorSatisfied(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate* aCandidate) {
  // A null candidate fails even when no anchor is required.
  if (aCandidate == nullptr) return false;
  if (aOptimizer.RequiredAnchor() == nullptr) return true;
  return AnchorCountInCandidate(aOptimizer, aCandidate) >= aOptimizer.RequiredAnchorMinPlaced();
}

bool RequiredPreservationMet(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate* aCandidate) {
  if (aCandidate == nullptr) return false;
  // This comes before the cast, so a plain candidate without a cache is accepted while
  // preservation is inactive.
  if (!aOptimizer.RequiredPreservationActive()) return true;
  const auto* lCached = dynamic_cast<const TVelmarOptimizerCandidate*>(aCandidate);
  if (lCached == nullptr) throw EInvalidOpException("Required preservation candidate has no optimizer cache");
  if (!lCached->RequiredPreservationKnown)
    throw EInvalidOpException("Required preservation candidate cache is not initialized");
  return lCached->RequiredPreservationMet;
}

bool RequiredConditionsMet(const TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate* aCandidate) {
  // The anchor is tested first, so a candidate short of it returns false before a missing cache
  // could raise.
  if (!RequiredAnchorSatisfied(aOptimizer, aCandidate)) return false;
  return !aOptimizer.RequiredPreservationActive() || RequiredPreservationMet(aOptimizer, aCandidate);
}

bool RequiredAnchorStillShort(const TKvVelmarOptimizer& aOptimizer, const std::vector<TVelmarStrip>* aStrips) {
  // In residual mode the stored flag decides alone and aStrips is not looked at.
  if (aOptimizer.RunState().ResidualMode) return aOptimizer.RunState().ResidualRequiredAnchorMode;
  return aOptimizer.RequiredAnchor() != nullptr &&
         AnchorCountInStrips(aOptimizer, aStrips) < aOptimizer.RequiredAnchorMinPlaced();
}

TVelmarBlock CloneBlockCountingPreserved(const TKvVelmarOptimizer& aOptimizer, const TVelmarBlock& aBlock,
                                         std::vector<int>& aCounts) {
  for (const auto& lMember : aBlock.Members) {
    const int lSlot = aOptimizer.RequiredPreservationSlot(lMember.SourcePiece);
    if (lSlot < 0) continue;
    // aCounts needs an element for every slot the members use. Counts raised before this exception
    // stay raised.
    if (lSlot >= static_cast<int>(aCounts.size()))
      throw EArgumentOutOfRangeException("Required preservation index is outside candidate cache");
    if (aCounts[lSlot] < std::numeric_limits<int>::max()) ++aCounts[lSlot];
  }
  return aBlock;
}

TVelmarStrip CloneStripCountingPreserved(const TKvVelmarOptimizer& aOptimizer, const TVelmarStrip& aStrip,
                                         std::vector<int>& aCounts) {
  // The block copies are discarded; the calls serve only to raise aCounts, and the strip is then
  // copied whole.
  for (const auto& lBlock : aStrip.Blocks) CloneBlockCountingPreserved(aOptimizer, lBlock, aCounts);
  return aStrip;
}

void MoveAnchorEntriesToFront(const TKvVelmarOptimizer& aOptimizer, std::vector<TPendingPiece>* aPending, int aLimit) {
  const TKvVelmarPiece* lAnchor = aOptimizer.RequiredAnchor();
  if (lAnchor == nullptr || aPending == nullptr || aLimit <= 0) return;
  for (int i = 0; i < aLimit && i < static_cast<int>(aPending->size()); ++i) {
    const auto lFrom = std::find_if(aPending->begin() + i, aPending->end(),
                                    [lAnchor](const TPendingPiece& aEntry) { return aEntry.Source == lAnchor; });
    if (lFrom == aPending->end()) return;
    // Rotating instead of swapping keeps the other entries in order. With anchor X and a limit of
    // 2, A B X C X becomes X A B C X and then X X A B C.
    std::rotate(aPending->begin() + i, lFrom, lFrom + 1);
  }
}
