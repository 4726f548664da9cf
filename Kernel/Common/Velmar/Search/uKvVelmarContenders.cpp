/*
 * Keeps a short list of alternative base layouts that could end up covering more mandatory units
 * than the incumbent. The free rectangles of a layout's strip stack show which sources could still
 * grow, and from that an optimistic planning vector, the potential, is estimated.
 * UpdateIncumbentPotential has to run with an incumbent before OfferBaseContender accepts
 * anything, since offers are measured against the tiers, total and unreached sources it stores. A
 * later incumbent normally also removes the contenders that no longer promise more than it does.
 */
#include "Velmar/Search/uKvVelmarContenders.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "Velmar/Finish/uKvVelmarJudge.h"
#include "Velmar/Model/uKvVelmarRecords.h"
#include "Velmar/Search/uKvVelmarFreeRects.h"
#include "Velmar/Search/uKvVelmarPlanning.h"

// Contenders need a priority threshold and no required anchor. On a holed roll they are also off
// when NoHoleCompletion is set.
bool VelmarContendersOn(const TKvVelmarOptimizer& aOptimizer) {
  if (!aOptimizer.OptionalPriorityMode() || aOptimizer.RequiredAnchor() != nullptr) return false;
  if (aOptimizer.Switches().NoBaseContenders) return false;
  return !(VelmarRollHasHoles(aOptimizer.Roll()) && aOptimizer.Switches().NoHoleCompletion);
}

namespace {

// A slice of the roll across its width, from Start to End in Y, occupied along its length up to
// Right in X.
struct TBand {
  std::int64_t Start = 0;
  std::int64_t End = 0;
  std::int64_t Right = 0;
};

// Members per source piece.
std::unordered_map<const TKvVelmarPiece*, std::int64_t> PlacedPerSource(const TKvVelmarCandidate& aCandidate) {
  // The key is the piece's address, so a lookup matches only when it uses the same piece object
  // that the members point at.
  std::unordered_map<const TKvVelmarPiece*, std::int64_t> lPlaced;
  for (const TVelmarStrip& lStrip : aCandidate.Strips)
    for (const TVelmarBlock& lBlock : lStrip.Blocks)
      for (const TVelmarStripMember& lMember : lBlock.Members)
        if (lMember.SourcePiece != nullptr) ++lPlaced[lMember.SourcePiece];
  return lPlaced;
}

// A source with no member in the layout has no map entry and counts as 0.
std::int64_t PlacedOf(const std::unordered_map<const TKvVelmarPiece*, std::int64_t>& aPlaced,
                      const TKvVelmarPiece* aSource) {
  const auto lIt = aPlaced.find(aSource);
  return lIt == aPlaced.end() ? 0 : lIt->second;
}

}  // namespace

// Each run of consecutive bands p to i yields one rectangle, from the farthest right end within
// the run to the usable edge. Example on a usable area of 1000 by 300: strips of width 100 at Y 0
// and 100 end at X 600 and 800, and the band from 200 to 300 is empty. The six candidates reduce
// to 200 by 300 across all bands and 1000 by 100 in the empty band, as the other four are no
// larger in either direction.
std::vector<TVelmarRect> StripStackFreeFrontier(const TKvVelmarCandidate& aCandidate) {
  const TVelmarInnerBounds lUsable = RollInnerBounds(aCandidate.Roll);
  std::vector<const TVelmarStrip*> lStrips;
  for (const TVelmarStrip& lStrip : aCandidate.Strips) lStrips.push_back(&lStrip);
  std::stable_sort(lStrips.begin(), lStrips.end(),
                   [](const TVelmarStrip* aA, const TVelmarStrip* aB) { return aA->Y < aB->Y; });
  std::vector<TBand> lBands;
  std::int64_t lTop = lUsable.MinY;
  for (const TVelmarStrip* lStrip : lStrips) {
    lBands.push_back({lStrip->Y, lStrip->Y + lStrip->StripWidth, lStrip->X + lStrip->StripLength});
    lTop = std::max(lTop, lStrip->Y + lStrip->StripWidth);
  }
  // Nothing lies beyond the last strip, so this band is free from MinX on. Without strips it is
  // the whole usable area.
  if (lTop < lUsable.MaxY) lBands.push_back({lTop, lUsable.MaxY, lUsable.MinX});
  std::vector<TVelmarRect> lCandidates;
  for (std::size_t p = 0; p < lBands.size(); ++p) {
    std::int64_t lReach = lUsable.MinX;
    for (std::size_t i = p; i < lBands.size(); ++i) {
      // The reach can only grow as the run widens, so a wider rectangle is never longer than a
      // narrower one with the same start.
      lReach = std::max(lReach, lBands[i].Right);
      if (lReach < lUsable.MaxX && lBands[i].End > lBands[p].Start)
        lCandidates.push_back({lReach, lBands[p].Start, lUsable.MaxX - lReach, lBands[i].End - lBands[p].Start});
    }
  }
  std::vector<TVelmarRect> lFrontier;
  for (std::size_t i = 0; i < lCandidates.size(); ++i) {
    const TVelmarRect& lR = lCandidates[i];
    bool lDominated = false;
    for (std::size_t j = 0; j < lCandidates.size() && !lDominated; ++j) {
      if (j == i) continue;
      const TVelmarRect& lO = lCandidates[j];
      const bool lCovers = lO.RectLength >= lR.RectLength && lO.RectWidth >= lR.RectWidth;
      const bool lEqual = lO.RectLength == lR.RectLength && lO.RectWidth == lR.RectWidth;
      // Only sizes are compared, not positions. Among equal sizes the earliest survives; without
      // the j < i test two equal rectangles would remove each other and that size would be lost.
      lDominated = lCovers && (!lEqual || j < i);
    }
    if (!lDominated) lFrontier.push_back(lR);
  }
  return lFrontier;
}

TVelmarContenders::TVelmarContenders(TKvVelmarOptimizer& aOptimizer, const TVelmarStripRules& aRules,
                                     const TVelmarJudgeSettings& aJudge, const TVelmarBaseTrace& aTrace)
    : theOptimizer(aOptimizer), theRules(aRules), theJudge(aJudge), theTrace(aTrace) {}

// The potential decides first, and the quality of the layouts as they stand only breaks a tie.
// Both contenders must therefore hold their layout when compared.
bool TVelmarContenders::ContenderBetter(const TBaseContender& aA, const TBaseContender& aB) const {
  const int lC = ComparePlanningVectors(aA.PotentialTiers, aB.PotentialTiers, aA.PotentialTotal, aB.PotentialTotal);
  if (lC != 0) return lC > 0;
  return IsBetterCandidate(aA.Cand.get(), aB.Cand.get(), theJudge);
}

// Tests a single further unit: with 3 units placed it asks whether unit 4 fits at least one free
// rectangle. An empty frontier gives false.
bool TVelmarContenders::NextFitsFrontier(const TKvVelmarPiece* aSource, std::int64_t aPlaced,
                                         const std::vector<TVelmarRect>& aFrontier) const {
  const TPendingPiece lNext = MakePendingPiece(*aSource, static_cast<int>(aPlaced + 1), false);
  const int lBelow = theOptimizer.Config().OptionalPriorityBelow;
  return std::any_of(aFrontier.begin(), aFrontier.end(),
                     [&](const TVelmarRect& aRect) { return PendingFitsFreeRect(theRules, lBelow, lNext, aRect); });
}

// An upper-level estimate, not a layout: a source whose next unit fits is credited with its full
// quantity, otherwise with what is placed. False means the potential is unknown, either for a null
// candidate or because the scan could not be charged to the work meter; the outputs are then
// empty.
bool TVelmarContenders::CandidateCompletionPotential(const TKvVelmarCandidate* aCandidate, TVelmarPlanningTiers& aTiers,
                                                     std::int64_t& aTotal, TUnreached* aUnreached) {
  aTiers.clear();
  aTotal = 0;
  if (aUnreached != nullptr) aUnreached->clear();
  if (aCandidate == nullptr) return false;
  const int lBelow = theOptimizer.Config().OptionalPriorityBelow;
  const auto lPlaced = PlacedPerSource(*aCandidate);
  std::vector<const TKvVelmarPiece*> lSources;
  const TKvVelmarPieces& lPieces = theOptimizer.Pieces();
  for (int i = 0; i < lPieces.Count(); ++i) {
    const TKvVelmarPiece* lPiece = &lPieces[i];
    if (PieceFilterAccepts(theOptimizer, lPiece) && MandatoryPlanningUnits(theOptimizer, lPiece) > 0)
      lSources.push_back(lPiece);
  }
  if (!theOptimizer.ChargeScanElements(static_cast<std::int64_t>(lSources.size()))) return false;
  // The order decides who gets the area budget first: higher planning rank, then the smaller
  // piece, so that equal ranks yield more units from the same area.
  std::stable_sort(lSources.begin(), lSources.end(), [lBelow](const TKvVelmarPiece* aA, const TKvVelmarPiece* aB) {
    const int lC = ComparePiecePlanning(aA, aB, lBelow);
    if (lC != 0) return lC > 0;
    return aA->PieceLength * aA->PieceWidth < aB->PieceLength * aB->PieceWidth;
  });
  const std::vector<TVelmarRect> lFrontier = StripStackFreeFrontier(*aCandidate);
  if (theTrace.Detailed()) {
    for (std::size_t i = 0; i < lFrontier.size(); ++i) {
      const TVelmarRect& lR = lFrontier[i];
      theTrace.Write(
          fmt::format("  frontier[{}] x={} y={} length={} width={}", i, lR.X, lR.Y, lR.RectLength, lR.RectWidth));
    }
  }
  // One area budget is shared by all sources, which keeps the credited units from exceeding the
  // usable area in sum. It starts from the whole roll because units already placed are charged
  // too.
  std::int64_t lBudget = CalcRollUsableArea(aCandidate->Roll);
  std::int64_t lOptional = 0;
  for (const TKvVelmarPiece* lSource : lSources) {
    const std::int64_t lQuantity = lSource->Quantity;
    // Placed units beyond the ordered quantity earn no credit.
    const std::int64_t lM = std::min(PlacedOf(lPlaced, lSource), lQuantity);
    std::int64_t lUnits = lQuantity;
    if (lM < lQuantity) {
      const bool lFits = NextFitsFrontier(lSource, lM, lFrontier);
      if (theTrace.Detailed()) {
        theTrace.Write(fmt::format("  source={} {}x{} placed={}/{} fits={}", lSource->Id, lSource->PieceLength,
                                   lSource->PieceWidth, lM, lQuantity, lFits ? 1 : 0));
      }
      if (!lFits) {
        lUnits = lM;
        // Recorded with the number placed, so that ContenderEligible can later tell whether
        // another layout gets further with this source.
        if (aUnreached != nullptr) (*aUnreached)[lSource] = lM;
      }
    }
    const std::int64_t lArea = lSource->PieceLength * lSource->PieceWidth;
    // With 1000 of area left, a source of area 300 and 5 units is credited 3 and leaves 100. A
    // later source with smaller pieces can still use that rest.
    for (std::int64_t u = 0; u < lUnits && lArea <= lBudget; ++u) {
      lBudget -= lArea;
      ClassifyPlanningPiece(lSource, lBelow, &aTiers, lOptional, aTotal, 1);
    }
  }
  return true;
}

// A cheap test before the full potential is computed: the candidate must improve on at least one
// source where the incumbent is stuck, by placing more of it or by leaving room for its next unit.
// If the incumbent is stuck nowhere, no candidate qualifies.
bool TVelmarContenders::ContenderEligible(const TKvVelmarCandidate* aCandidate) const {
  if (aCandidate == nullptr || theUnreached.empty()) return false;
  const auto lPlaced = PlacedPerSource(*aCandidate);
  std::vector<TVelmarRect> lFrontier;
  bool lFrontierKnown = false;
  // The map's order is not fixed; the answer does not depend on it.
  for (const auto& [lSource, lIncumbentPlaced] : theUnreached) {
    const std::int64_t lV = PlacedOf(lPlaced, lSource);
    if (lV > lIncumbentPlaced) return true;
    if (lV >= lSource->Quantity) continue;
    // The frontier is built once, and only when a source cannot be decided by its counts alone.
    if (!lFrontierKnown) {
      lFrontier = StripStackFreeFrontier(*aCandidate);
      lFrontierKnown = true;
    }
    if (NextFitsFrontier(lSource, lV, lFrontier)) return true;
  }
  return false;
}

// Call this whenever the incumbent changes, as the stored potential is the bar for later offers. A
// null incumbent blocks further offers but leaves the list as it is.
void TVelmarContenders::UpdateIncumbentPotential(const TKvVelmarCandidate* aIncumbent) {
  theHasIncumbent = aIncumbent != nullptr;
  if (aIncumbent == nullptr) return;
  theKnown = CandidateCompletionPotential(aIncumbent, theTiers, theTotal, &theUnreached);
  // Without a known potential there is no bar to compare with, so the kept contenders go and
  // offers are refused until a later update succeeds.
  if (!theKnown) {
    theUnreached.clear();
    theList.clear();
    theTrace.Write("incumbent potential=unknown contenders=cleared");
    return;
  }
  theTrace.Write(fmt::format("incumbent placed={} strips={} potential=[{}] unreached_sources={}",
                             aIncumbent->PlacedCount(), aIncumbent->Strips.size(), FormatTierVector(theTiers, theTotal),
                             theUnreached.size()));
  if (theOptimizer.Switches().BaseContendersFirst) return;
  // Walking backwards keeps the indices still to be visited valid after an erase. A contender that
  // merely equals the new incumbent's potential is dropped as well.
  for (std::size_t i = theList.size(); i-- > 0;) {
    const TBaseContender& lC = theList[i];
    if (ComparePlanningVectors(lC.PotentialTiers, theTiers, lC.PotentialTotal, theTotal) >= 1) continue;
    theTrace.Write(fmt::format("contender_dropped placed={} potential=[{}]", lC.Cand->PlacedCount(),
                               FormatTierVector(lC.PotentialTiers, lC.PotentialTotal)));
    theList.erase(theList.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void TVelmarContenders::Add(TBaseContender aContender) {
  theList.push_back(std::move(aContender));
  // The argument has been moved from, so the trace has to read the stored contender.
  const TBaseContender& lC = theList.back();
  theTrace.Write(fmt::format("contender_kept placed={} strips={} potential=[{}] contenders={}", lC.Cand->PlacedCount(),
                             lC.Cand->Strips.size(), FormatTierVector(lC.PotentialTiers, lC.PotentialTotal),
                             theList.size()));
}

// Takes ownership only when the candidate is kept; on every refusal the caller's pointer still
// holds it.
void TVelmarContenders::OfferBaseContender(std::unique_ptr<TKvVelmarCandidate>& aCandidate) {
  if (!aCandidate || !theHasIncumbent || !theKnown) return;
  TBaseContender lNew;
  // In this mode the first single-strip candidate with a known potential is kept, without
  // comparing it to the incumbent, and nothing follows it.
  if (theOptimizer.Switches().BaseContendersFirst) {
    if (!theList.empty() || aCandidate->Strips.size() != 1) return;
    if (!CandidateCompletionPotential(aCandidate.get(), lNew.PotentialTiers, lNew.PotentialTotal, nullptr)) return;
    theTrace.Write(fmt::format("contender_kept(diag-first) placed={} potential=[{}]", aCandidate->PlacedCount(),
                               FormatTierVector(lNew.PotentialTiers, lNew.PotentialTotal)));
    lNew.Cand = std::move(aCandidate);
    theList.push_back(std::move(lNew));
    return;
  }
  if (!ContenderEligible(aCandidate.get())) return;
  if (!CandidateCompletionPotential(aCandidate.get(), lNew.PotentialTiers, lNew.PotentialTotal, nullptr)) return;
  // Being eligible is not enough: one stuck source may be gained at the cost of others, so the
  // whole vector must be strictly better than the incumbent's.
  if (ComparePlanningVectors(lNew.PotentialTiers, theTiers, lNew.PotentialTotal, theTotal) <= 0) return;
  for (TBaseContender& lKept : theList) {
    // A candidate matching a kept one in its placed pieces competes with that one alone, so
    // variants of the same set cannot fill the list.
    if (!SamePlacedPieces(lKept.Cand.get(), aCandidate.get())) continue;
    // The kept layout carries its own potential.
    if (IsBetterCandidate(aCandidate.get(), lKept.Cand.get(), theJudge)) {
      lKept.Cand = std::move(aCandidate);
      lKept.PotentialTiers = std::move(lNew.PotentialTiers);
      lKept.PotentialTotal = lNew.PotentialTotal;
    }
    return;
  }
  // ContenderBetter reads the layout through the contender, so it moves in before the comparison
  // and is handed back below if it loses.
  lNew.Cand = std::move(aCandidate);
  if (static_cast<int>(theList.size()) < cCapacity) {
    Add(std::move(lNew));
    return;
  }
  // Finds the weakest kept contender; on a tie the earlier one stays chosen.
  std::size_t lWorst = 0;
  for (std::size_t i = 1; i < theList.size(); ++i)
    if (ContenderBetter(theList[lWorst], theList[i])) lWorst = i;
  if (!ContenderBetter(lNew, theList[lWorst])) {
    aCandidate = std::move(lNew.Cand);
    return;
  }
  // This refers into the list, so it must be traced before the erase invalidates it.
  const TBaseContender& lOut = theList[lWorst];
  theTrace.Write(fmt::format("contender_replaced placed={} potential=[{}]", lOut.Cand->PlacedCount(),
                             FormatTierVector(lOut.PotentialTiers, lOut.PotentialTotal)));
  theList.erase(theList.begin() + static_cast<std::ptrdiff_t>(lWorst));
  Add(std::move(lNew));
}
