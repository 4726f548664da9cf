// One step of the depth-first search: a variant is bounded, its small or forced segments are closed, and either it
// is finished or its children are built, ranked, thinned and pushed on the variant stack. With same-stock groups a
// variant that has started a group (or the empty first step) takes its children from the portfolio of group mates
// and ranked pieces.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "Base/uKvUnitScales.h"
#include "Driver/uKvAlgorithmPieces.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Model/uKvOstraCandidatePiece.h"
#include "Ostra/Search/uKvOstraLearnedPruning.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "uZrExceptions.h"

namespace {

// Largest 32-bit integer. It stands for a shift limit that is not set, for a rank a group does not
// have, and for the ceiling where counts are clamped.
constexpr std::int32_t cNoLimit = 2147483647;
// Slack in milliseconds that IsNearHardLimit adds to the elapsed time. With a hard limit of 10000,
// ordinary steps stop at 9900, group and beam expansions at 9850, and a direction beam no longer
// starts from 9750 on.
constexpr std::int64_t cGeneralMarginMs = 100;
constexpr std::int64_t cGroupMarginMs = 150;
constexpr std::int64_t cBeamMarginMs = 250;

bool CanRotate(const TKvOstraPiece& aPiece) { return aPiece.GetPiece()->MayTurnQuarter(); }

}  // namespace

// What one call builds: its children, the defects its placements ran into and its counters.
struct TKvOstraOptimizer::TSearchStep {
  explicit TSearchStep(TKvOstraCandidate& aCandidate) : Candidate(aCandidate) {}
  // A reference to the caller's variant, so the candidate has to outlive the step.
  TKvOstraCandidate& Candidate;
  std::int32_t StepTries = 0;
  bool Root = false;
  std::int64_t DeadlineMs = 0;
  bool Direction = false;
  bool SuperFilter = false;
  TKvOstraVariants Children;
  // Indices into the configuration's Defects, kept without duplicates by the merges here.
  // AddDefectChildren reorders them by distance before it uses them.
  std::vector<std::int32_t> Defects;
  // Gates the fallback builders and decides in ContinueVariant whether the parent is done. A child
  // pushed without raising it leaves the parent to be closed and continued as well.
  std::int32_t Found = 0;
  std::int32_t Rejected = 0;
};

// Higher score first, then lower cost, then more pieces.
bool TKvOstraOptimizer::RanksBefore(const TChildRank& a, const TChildRank& b) {
  // Full ties return false in both directions, which keeps this a strict ordering and lets the
  // stable sorts preserve the order in which children were built.
  if (a.Score != b.Score) return a.Score > b.Score;
  if (a.Cost != b.Cost) return a.Cost < b.Cost;
  return a.Count > b.Count;
}

// A deadline of 0 or less means the step has none, and only the general stop applies.
bool TKvOstraOptimizer::ShouldStopSearchStep(std::int64_t aDeadlineMs) {
  return IsSearchStopped() || (aDeadlineMs > 0 && ElapsedMs() >= aDeadlineMs);
}

// A hard limit of 0 or less switches the time test off. With a limit of 5000 and a margin of 100
// the answer turns true at 4900, before the limit itself, so that running work can still wind
// down.
bool TKvOstraOptimizer::IsNearHardLimit(std::int64_t aMarginMs) {
  return IsSearchStopped() || (theHardLimitMs > 0 && ElapsedMs() + aMarginMs >= theHardLimitMs);
}

// Counts the variant as dealt with and returns true, so ContinueVariant can return the result
// directly. The counter is atomic with relaxed order because no other data is published through
// it.
bool TKvOstraOptimizer::DropVariant() {
  theCombinationCount.fetch_add(1, std::memory_order_relaxed);
  if (OnProgress) OnProgress();
  return true;
}

// The cheap waste cost is tested first, and the two money bounds are computed only for a variant
// that exceeds it and that no exemption lets through.
bool TKvOstraOptimizer::PassesWasteBound(const TKvOstraCandidate& aCandidate) const {
  const TKvConfiguration& c = theConfiguration;
  const double lWasteM2 = static_cast<double>(aCandidate.GetWasteField()) / KvUnitsPerSquareMeter;
  // Material price plus disposal cost of the waste so far. For 2 square metres at a price of 10, a
  // weight of 5 and a disposal cost of 0.2 per kg this is 20 + 2 = 22.
  const double lPrunable = c.PricePerSqM * lWasteM2 + lWasteM2 * c.WeightOfSqM * c.UtilizationCostPerKg;
  if (lPrunable <= theBestPrunableCost || theHasSameStockGroups) return true;
  // With no pieces left and remnants reusable, the open segment has yet to be settled as waste or
  // remnant, so the waste so far does not decide.
  if (c.ReuseWaste && aCandidate.GetSegment() != nullptr && aCandidate.GetAvailablePieces().empty()) return true;
  // The bounds below are amounts of money and are compared with the best score only when that
  // score is ranked by cost.
  if (theTryConfig.BestSolutionCriterion != bscCost) return true;
  // One bound above the best score is enough to keep the variant. A variant whose bounds merely
  // equal the best score is dropped.
  return CalcCostBound(aCandidate) > theBestScore || CalcFinancialUpperBound(aCandidate) > theBestScore;
}

bool TKvOstraOptimizer::TryAddExcessStrip(TKvOstraCandidate& aCandidate, std::int32_t aLength, std::int32_t aWidth,
                                          TCutDirection aDirection) {
  // The strip is tried on a copy, so a refused strip leaves the caller's candidate untouched.
  // After a success the state has been swapped, and a segment pointer fetched earlier must be
  // fetched again.
  TKvOstraCandidate lCopy(aCandidate);
  if (!lCopy.AddWaste(aLength, aWidth, aDirection, false)) return false;
  aCandidate.SwapStateWith(lCopy);
  return true;
}

// Returns false only when a strip is called for and cannot be added. A segment that needs none, or
// is too small for one, gives true.
bool TKvOstraOptimizer::AddRequiredExcessStrip(TKvOstraCandidate& aCandidate) {
  const TKvConfiguration& c = theConfiguration;
  const TKvSegment* s = aCandidate.GetSegment();
  if (s == nullptr || s->GetAddExcessWaste() == aewNone) return true;
  const bool lVertical = s->GetAddExcessWaste() == aewVertical;
  // The overrun left after two kerfs, raised to the narrowest strip that can be cut. An overrun of
  // 50 with a kerf of 4 gives 42, or 60 if the minimum cut width is 60; an overrun of 6 gives -2
  // and no strip.
  std::int32_t lStrip = c.CutExcess - 2 * c.Kerf;
  if (lStrip > 0 && lStrip < c.MinCutWidth) lStrip = c.MinCutWidth;
  if (lStrip <= 0 || (lVertical ? s->GetLength() : s->GetWidth()) < lStrip) return true;
  // Length of the cut that separates the strip: a vertical strip runs along the segment's width, a
  // horizontal one along its length.
  const double X = lVertical ? s->GetWidth() : s->GetLength();
  const double U = c.UtilizationCostPerKg;
  const double W = c.WeightOfSqM;
  // Strip width at which material, disposal and the extra cut cost as much as one segment shift.
  // With a 2 m cut, shift cost 5, cut cost 0.5 per metre, price 10 per square metre and no
  // disposal cost, it is (5 - 1) / 20 = 0.2 m; a strip up to that width is worth adding.
  const double lBreakEven = std::nearbyint(
      (U * W * X * c.Kerf / KvUnitsPerSquareMeter + c.SegmentShiftCost - X * c.CutCostPerMeter / KvUnitsPerMeter) *
      KvUnitsPerMeter / (X * c.PricePerSqM / KvUnitsPerMeter + U * W * X / KvUnitsPerMeter));
  const std::int32_t lAxisLimit = lVertical ? c.CutShiftVertLimit : c.CutShiftHorzLimit;
  // When the axis allows no shift at all, the strip is added whatever it costs. Blade reach lifts
  // this condition.
  const bool lNoShift = !c.BladeReachEnabled && lAxisLimit == 0;
  // Counts the shift that would be needed now: with a total limit of 3 and 2 shifts made, 2 + 1
  // reaches the limit and the strip is added instead. A limit of 0 or cNoLimit counts as not set.
  const bool lTotalReached = c.ReuseWaste && c.CutShiftTotalLimit > 0 && c.CutShiftTotalLimit != cNoLimit &&
                             aCandidate.GetTotalShiftCount() + 1 >= c.CutShiftTotalLimit;
  if (!(lBreakEven >= lStrip || lNoShift || lTotalReached)) return true;
  return lVertical ? TryAddExcessStrip(aCandidate, lStrip, s->GetWidth(), cdVertical)
                   : TryAddExcessStrip(aCandidate, s->GetLength(), lStrip, cdHorizontal);
}

bool TKvOstraOptimizer::AddUnshiftableBorderStrips(TKvOstraCandidate& aCandidate) {
  const TKvConfiguration& c = theConfiguration;
  const TKvSegment* s = aCandidate.GetSegment();
  // Segments marked for excess waste belong to AddRequiredExcessStrip; this method handles the
  // unmarked ones, so a segment does not get a strip from both for the same mark.
  if (s == nullptr || s->GetAddExcessWaste() != aewNone || c.CutExcess <= 0 || c.BladeReachEnabled) return true;
  std::int32_t lStrip = c.CutExcess - 2 * c.Kerf;
  if (lStrip > 0 && lStrip < c.MinCutWidth) lStrip = c.MinCutWidth;
  // An overrun that the kerfs take up needs no strip.
  if (lStrip <= 0) return true;
  const TKvCut* lLeft = s->GetLeftCut();
  // The strip is needed when the vertical shifts are used up and the left cut, not already due for
  // a shift, has points along this segment's side. A cut lying on the trimmed edge is exempt if
  // there is an edging of at least 1.
  if (aCandidate.GetVertShiftCount() >= c.CutShiftVertLimit && lLeft != nullptr && !lLeft->GetNeedShift() &&
      (lLeft->GetPosX() != c.EdgingLeft || c.EdgingLeft < 1) &&
      lLeft->HasPointsBetween(s->GetPosY(), s->GetPosY() + s->GetWidth())) {
    if (!TryAddExcessStrip(aCandidate, lStrip, s->GetWidth(), cdVertical)) return false;
    // The strip has changed the open segment, so it is read again before the top side is examined.
    // The horizontal strip then spans the reduced length, and there may be no segment left.
    s = aCandidate.GetSegment();
    if (s == nullptr) return true;
  }
  const TKvCut* lTop = s->GetTopCut();
  if (aCandidate.GetHorzShiftCount() >= c.CutShiftHorzLimit && lTop != nullptr && !lTop->GetNeedShift() &&
      (lTop->GetPosY() != c.EdgingTop || c.EdgingTop < 1) &&
      lTop->HasPointsBetween(s->GetPosX(), s->GetPosX() + s->GetLength())) {
    if (!TryAddExcessStrip(aCandidate, s->GetLength(), lStrip, cdHorizontal)) return false;
  }
  return true;
}

// False when a segment could not be closed (the variant is dropped).
bool TKvOstraOptimizer::CloseUnusableSegments(TKvOstraCandidate& aCandidate) {
  // Each pass either stops at a segment that the smallest piece size could enter or closes the
  // segment and looks at the next one. Ending without any segment means the layout is complete.
  while (const TKvSegment* s = aCandidate.GetSegment()) {
    UpdateMethodSpeed(ElapsedMs());
    // Near the hard limit the segment stays open and the result is still true, so running out of
    // time does not count as a failed variant.
    if (IsNearHardLimit(cGeneralMarginMs)) return true;
    if (!aCandidate.GetAvailablePieces().empty()) {
      std::int32_t lSmallest = 0, lValue = 0;
      // Entry 0 is taken as the smallest size still needed. Available pieces without any size
      // contradict each other, hence the exception.
      if (!aCandidate.AvailableSizes().GetAt(0, lSmallest, lValue)) throw Exception("No more data!");
      // Both sides must reach the smallest size. With 300 as the smallest, a 2000 by 250 segment
      // is closed. Passing is necessary but not sufficient: the step may still find no piece for
      // the segment.
      if (s->GetLength() >= lSmallest && s->GetWidth() >= lSmallest) return true;
    } else if (theConfiguration.ReuseWaste && !IsNearHardLimit(cGeneralMarginMs) &&
               !aCandidate.IsCurrentSegmentReusable()) {
      // Without pieces left the segment is closed as it is, after a variant with a remnant that ends before a
      // defect.
      AddDefectRemnantVariants(aCandidate);
    }
    if (!aCandidate.CloseSegment()) return false;
  }
  return true;
}

// True means the variant needs no more work from the caller: it was dropped, finished, expanded or
// the search stopped. False means its segment was closed without a find and the same candidate
// goes on with its next one.
bool TKvOstraOptimizer::ContinueVariant(TKvOstraCandidate& aCandidate, std::int32_t aStepTries, bool aDirection,
                                        bool aRoot, std::int64_t aDeadlineMs) {
  if (IsSearchStopped()) return true;
  if (!PassesWasteBound(aCandidate)) return DropVariant();
  // The strips shrink the segment, so they come before CloseUnusableSegments, which judges the
  // size that is really left for pieces.
  if (!AddRequiredExcessStrip(aCandidate) || !AddUnshiftableBorderStrips(aCandidate)) return DropVariant();
  if (!CloseUnusableSegments(aCandidate)) return DropVariant();
  if (aCandidate.GetSegment() == nullptr) {
    FinishedVariant(aCandidate);
    return true;
  }
  TSearchStep lStep(aCandidate);
  lStep.StepTries = aStepTries;
  lStep.Root = aRoot;
  lStep.DeadlineMs = aDeadlineMs;
  // Reads the open segment's size, so it must stay below the check that a segment exists.
  lStep.Direction = StepDirection(aCandidate, aDirection, aRoot);
  lStep.SuperFilter = SuperPriorityFilterOn(aCandidate);
  ResetSearchState();
  // With one search group left there is nothing to rank, so its front piece can stand for the
  // whole group. A root takes the general branch.
  if (!aRoot && aCandidate.GetAvailableGroups().size() == 1 && !aCandidate.GetAvailableGroupPieces().empty())
    ExpandSingleGroup(lStep);
  else
    ExpandGroups(lStep);
  if (!aRoot) AddFallbackChildren(lStep);
  // On a stop the children built so far are released with the step and do not reach the variant
  // stack.
  if (IsSearchStopped()) return true;
  CloseAsReusableRemnant(lStep);
  RankAndPushChildren(lStep);
  if (aRoot || lStep.Found > 0) return true;
  // Nothing was found for this segment, so the candidate itself closes it and moves on. Children
  // that did not count as found are already on the stack as alternatives.
  if (!aCandidate.CloseSegment()) return DropVariant();
  if (aCandidate.GetSegment() != nullptr) return false;
  FinishedVariant(aCandidate);
  return true;
}

// False works by length, true by width. A root uses the direction its caller passes, yet the
// switch still runs for it, so an unknown setting throws there too.
bool TKvOstraOptimizer::StepDirection(const TKvOstraCandidate& aCandidate, bool aDirection, bool aRoot) const {
  bool lDirection = false;
  switch (theTryConfig.FirstTryDirection) {
    case tdByLength: lDirection = false; break;
    case tdByWidth: lDirection = true; break;
    // Follows the longer side: a 1000 by 2000 segment gives true, a square one gives false.
    case tdAuto: lDirection = aCandidate.GetSegment()->GetLength() < aCandidate.GetSegment()->GetWidth(); break;
    default: throw Exception("Unknown first try direction!");
  }
  return aRoot ? aDirection : lDirection;
}

// While on, the filter admits only pieces of the top priority. It stays on until the variant has
// placed as many of them as theSuperPieceCount: with 3 such pieces and 2 placed it is on, with
// none at all it is off.
bool TKvOstraOptimizer::SuperPriorityFilterOn(const TKvOstraCandidate& aCandidate) const {
  if (!theBroadUltraTierProfile && !aCandidate.GetUltraTierStrictRoot()) return false;
  std::int32_t lSuper = 0;
  for (const TKvOstraCandidatePiece& p : aCandidate.GetPieces())
    if (EffectivePiecePriority(p.GetPiece()) >= theConfiguration.Tuning.SuperPrioMaxPriority) ++lSuper;
  return lSuper < theSuperPieceCount;
}

// Marks the whole search group in both orientations, not just the one piece. The choosing loops
// depend on this to get a different group from their next call.
void TKvOstraOptimizer::MarkGroupTried(std::int32_t aPieceIdx) {
  const std::int32_t lGroup = (*theMyPieces)[aPieceIdx]->SearchGroupId;
  theSearchState[static_cast<std::size_t>(lGroup)] = sfOriginal | sfRotated;
}

// Branch for a variant with one search group left: its next piece at the segment origin, in the orientations
// that fit, an exact fit preferred.
void TKvOstraOptimizer::ExpandSingleGroup(TSearchStep& aStep) {
  const TKvConfiguration& c = theConfiguration;
  TKvOstraCandidate& lCandidate = aStep.Candidate;
  const TKvSegment* s = lCandidate.GetSegment();
  const std::int32_t lIdx = lCandidate.GetAvailableGroupPieces().front();
  TKvOstraPiece* lPiece = (*theMyPieces)[lIdx];
  // What remains beside the piece must be nothing or hold a kerf plus a strip that can be cut.
  // With a kerf of 4 and a minimum of 20, a rest of 0 or 24 passes and 10 does not.
  const auto lRestOk = [&](std::int32_t aRest) { return aRest == 0 || aRest >= c.MinCutWidth + c.Kerf; };
  const auto lFits = [&](std::int32_t aL, std::int32_t aW) {
    return lRestOk(s->GetLength() - aL) && lRestOk(s->GetWidth() - aW) && aL <= s->GetLength() && aW <= s->GetWidth();
  };
  const std::int32_t L = lPiece->GetLength(), W = lPiece->GetWidth();
  const bool lOriginalFits = lFits(L, W);
  // Matching one side of the segment exactly makes this orientation the preferred one. If both
  // orientations match, the original wins, because the rotated test below excludes that case.
  const bool lOriginalPreferred = lOriginalFits && (s->GetLength() == L || s->GetWidth() == W);
  const bool lRotatedFits = CanRotate(*lPiece) && lFits(W, L);
  const bool lRotatedPreferred = lRotatedFits && !lOriginalPreferred && (s->GetLength() == W || s->GetWidth() == L);
  bool lTryOriginal = lOriginalFits && !lRotatedPreferred;
  bool lTryRotated = lRotatedFits && !lOriginalPreferred;
  if (lTryOriginal && lTryRotated && !lOriginalPreferred && !lRotatedPreferred &&
      theTryConfig.OptimizationLevels.Contains(olOnlyFastMethod)) {
    // The fast method keeps one orientation, judged by the area beside the piece. In a segment
    // 1000 wide with kerf 4, a 600 by 400 piece gives (1000 - 400 - 4) * 600 = 357600 against
    // (1000 - 600 - 4) * 400 = 158400, so the original stays. Doubles keep the products from
    // overflowing 32 bits.
    const bool lOriginalBetter =
        static_cast<double>(s->GetWidth() - W - c.Kerf) * L >= static_cast<double>(s->GetWidth() - L - c.Kerf) * W;
    lTryOriginal = lOriginalBetter;
    lTryRotated = !lOriginalBetter;
  }
  for (const bool lRotated : {false, true}) {
    if (!(lRotated ? lTryRotated : lTryOriginal)) continue;
    // Only the rotated pass checks the step deadline, so an original orientation is still tried
    // when the deadline has already passed.
    if (lRotated && ShouldStopSearchStep(aStep.DeadlineMs)) break;
    UpdateMethodSpeed(ElapsedMs());
    TPlacement p{lRotated, lRotated ? W : L, lRotated ? L : W, s->GetPosX(), s->GetPosY()};
    if (IsNearHardLimit(cGeneralMarginMs)) continue;
    // A placement that hits a defect is not built. The defects it hit are recorded, and
    // AddDefectChildren later offers waste around them.
    if (c.HasDefects && CollectPlacementDefects(*lPiece, p, aStep.Defects)) continue;
    AddPlacementVariants(aStep.Children, lCandidate, *lPiece, lIdx, p, aStep.Found, aStep.Rejected, false);
  }
}

void TKvOstraOptimizer::ExpandGroups(TSearchStep& aStep) {
  if (!aStep.Root && !IsNearHardLimit(cGeneralMarginMs)) {
    AddCorridorReliefVariant(aStep.Children, aStep.Candidate, aStep.Found, aStep.Rejected);
    AddSameSpanVariants(aStep.Children, aStep.Candidate, aStep.Found, aStep.Rejected);
  }
  const TKvTuning& t = theConfiguration.Tuning;
  // The portfolio takes over once a group has been started, or at the root of an empty layout,
  // where it can start one.
  if (theHasSameStockGroups && aStep.StepTries > 0 &&
      (aStep.Candidate.HasOpenSameStockGroup() || (aStep.Root && aStep.Candidate.Count() == 0))) {
    RunSameStockPortfolio(aStep);
    return;
  }
  // Trying both directions costs more, so the beam is kept for automatic direction with enough
  // pieces, no priority regime in force, and at least the beam margin of time left.
  if (theTryConfig.FirstTryDirection == tdAuto && aStep.StepTries > 0 && LaneSize() >= t.AutoDirectionBeamMinPieces &&
      !theUsePriorityPrimary && !theBroadUltraTierProfile && !aStep.Candidate.GetUltraTierStrictRoot() &&
      !ShouldStopSearchStep(aStep.DeadlineMs) && !IsNearHardLimit(cBeamMarginMs)) {
    RunDirectionBeam(aStep);
    return;
  }
  std::int32_t lTried = 0;
  while (lTried < aStep.StepTries && !ShouldStopSearchStep(aStep.DeadlineMs)) {
    UpdateMethodSpeed(ElapsedMs());
    TPlacement p;
    const std::int32_t lIdx = ChooseNextPiece(aStep.Candidate, p, aStep.Direction);
    if (lIdx < 0) break;
    MarkGroupTried(lIdx);
    TKvOstraPiece* lPiece = (*theMyPieces)[lIdx];
    // The group is already marked, so skipping it cannot bring it back, and it uses up none of the
    // step's tries.
    if (aStep.SuperFilter && EffectivePiecePriority(lPiece) < t.SuperPrioMaxPriority) continue;
    ++lTried;
    if (IsNearHardLimit(cGeneralMarginMs)) break;
    AddPieceVariants(aStep.Children, aStep.Candidate, *lPiece, lIdx, p.Rotated, aStep.Defects, aStep.Found,
                     aStep.Rejected, false);
  }
}

// A dry run of the piece choice: it lists up to StepTries groups in the order they would be tried,
// without building any variant.
std::vector<TKvOstraOptimizer::TAutoRankedGroup> TKvOstraOptimizer::RankGroups(TSearchStep& aStep, bool aDirection) {
  // Ranking marks groups as tried. Restoring the marks at the end lets the caller rank the other
  // direction, or plan its attempts, from the same starting point.
  const std::vector<std::uint8_t> lSaved = theSearchState;
  std::vector<TAutoRankedGroup> lRanked;
  for (std::int32_t i = 0; i < aStep.StepTries && !ShouldStopSearchStep(aStep.DeadlineMs); ++i) {
    TPlacement p;
    const std::int32_t lIdx =
        aStep.Root ? ChooseFirstPiece(aStep.Candidate, p, aDirection) : ChooseNextPiece(aStep.Candidate, p, aDirection);
    if (lIdx < 0) break;
    MarkGroupTried(lIdx);
    if (aStep.SuperFilter &&
        EffectivePiecePriority((*theMyPieces)[lIdx]) < theConfiguration.Tuning.SuperPrioMaxPriority) {
      // Takes back the loop's increment, so a filtered piece does not use up a rank. The loop
      // still moves on because the group has been marked.
      --i;
      continue;
    }
    // Both ranks start as absent; RunDirectionBeam fills in those that apply.
    lRanked.push_back({lIdx, p, cNoLimit, cNoLimit});
  }
  theSearchState = lSaved;
  return lRanked;
}

// Ranks the groups in both directions, merges the lists by search group, expands each entry and
// keeps the best. If one direction ranks A, B and the other B, C, the merged list is A, B, C, and
// B carries both ranks.
void TKvOstraOptimizer::RunDirectionBeam(TSearchStep& aStep) {
  std::vector<TAutoRankedGroup> lMerged = RankGroups(aStep, aStep.Direction);
  for (std::size_t i = 0; i < lMerged.size(); ++i) lMerged[i].HistoricalRank = static_cast<std::int32_t>(i);
  const std::vector<TAutoRankedGroup> lOther = RankGroups(aStep, !aStep.Direction);
  for (std::size_t i = 0; i < lOther.size(); ++i) {
    const std::int32_t lGroup = (*theMyPieces)[lOther[i].PieceIdx]->SearchGroupId;
    const auto lFound = std::find_if(lMerged.begin(), lMerged.end(), [&](const TAutoRankedGroup& g) {
      return (*theMyPieces)[g.PieceIdx]->SearchGroupId == lGroup;
    });
    if (lFound != lMerged.end()) {
      // A group known from the step's own direction keeps that placement; the other direction only
      // adds its rank.
      lFound->AlternateRank = static_cast<std::int32_t>(i);
    } else {
      lMerged.push_back(lOther[i]);
      lMerged.back().AlternateRank = static_cast<std::int32_t>(i);
    }
  }
  struct TExpansion {
    std::size_t Ranked = 0;
    TKvOstraVariants Variants;
    // Worse than any real child, so the first variant of the expansion replaces it.
    TChildRank Best{-1e308, 1e308, -1};
  };
  std::vector<TExpansion> lExpansions;
  for (std::size_t i = 0; i < lMerged.size(); ++i) {
    if (ShouldStopSearchStep(aStep.DeadlineMs) || IsNearHardLimit(cGroupMarginMs)) break;
    const TAutoRankedGroup& g = lMerged[i];
    TExpansion e;
    e.Ranked = i;
    std::vector<std::int32_t> lDefects;
    std::int32_t lFound = 0, lRejected = 0;
    AddPieceVariants(e.Variants, aStep.Candidate, *(*theMyPieces)[g.PieceIdx], g.PieceIdx, g.Placement.Rotated,
                     lDefects, lFound, lRejected, false);
    // Only groups ranked in the step's own direction mark themselves as tried and feed the
    // counters and defects. Groups from the other direction add children but do not hold back the
    // fallback builders, which look at Found.
    if (g.HistoricalRank != cNoLimit) {
      MarkGroupTried(g.PieceIdx);
      for (std::int32_t d : lDefects)
        if (std::find(aStep.Defects.begin(), aStep.Defects.end(), d) == aStep.Defects.end()) aStep.Defects.push_back(d);
      aStep.Found += lFound;
      aStep.Rejected += lRejected;
    }
    if (e.Variants.empty()) continue;
    for (const auto& v : e.Variants) {
      const TChildRank r = ChildRank(*v);
      if (RanksBefore(r, e.Best)) e.Best = r;
    }
    lExpansions.push_back(std::move(e));
  }
  std::stable_sort(lExpansions.begin(), lExpansions.end(), [&](const TExpansion& a, const TExpansion& b) {
    if (RanksBefore(a.Best, b.Best)) return true;
    if (RanksBefore(b.Best, a.Best)) return false;
    // Equal expansions keep the order of the step's own direction. Groups found only in the other
    // one hold cNoLimit here and come after them.
    return lMerged[a.Ranked].HistoricalRank < lMerged[b.Ranked].HistoricalRank;
  });
  // The limit counts expansions, not children: each expansion taken contributes all of its
  // variants. A negative number of tries is treated as 0.
  const std::size_t lTake =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(aStep.StepTries, 0)), lExpansions.size());
  for (std::size_t i = 0; i < lTake; ++i)
    for (auto& v : lExpansions[i].Variants) aStep.Children.push_back(std::move(v));
}

// ---- Same-stock portfolio ----

namespace {

// A negative index means no group, and a group of one has no mate to wait for.
bool IsSameStockMember(const TKvOstraPiece& aPiece) {
  return aPiece.GetSameStockGroupIndex() >= 0 && aPiece.GetSameStockGroupMemberCount() >= 2;
}

// Open means started but not complete: at least one member placed and at least one still to come.
bool IsGroupOpen(const TKvOstraCandidate& aCandidate, std::int32_t aGroup) {
  return aCandidate.GetSameStockGroupPlacedCount(aGroup) > 0 && aCandidate.GetSameStockGroupRemainingCount(aGroup) > 0;
}

void MergeDefects(std::vector<std::int32_t>& aInto, const std::vector<std::int32_t>& aFrom) {
  for (const std::int32_t d : aFrom)
    if (std::find(aInto.begin(), aInto.end(), d) == aInto.end()) aInto.push_back(d);
}

}  // namespace

ostra::TGroupMateBounds ostra::GroupMateBounds(std::int32_t aMaxMembers, std::int32_t aTries, std::size_t aChildren) {
  // One unit for each four members, rounded up and at least 1: 6 members give (6 + 3) / 4 = 2. All
  // four bounds grow with it.
  const std::int64_t f = std::max<std::int64_t>(1, (std::int64_t{aMaxMembers} + 3) / 4);
  const std::int64_t e = aTries > 0 ? 8 * std::int64_t{std::min(4, aTries)} : 4;
  const std::int64_t lChildren = static_cast<std::int64_t>(std::min<std::size_t>(aChildren, cNoLimit));
  // For 5 children, 3 tries and f = 2, e is 24 and the product 240, which lies between the floor
  // of 16 and the cap of 384. Without tries e falls to 4, giving 40.
  const std::int64_t lBudget = std::min(192 * f, std::max<std::int64_t>(16, lChildren * e * f));
  return {static_cast<std::int32_t>(lBudget), static_cast<std::int32_t>(8 * f), static_cast<std::int32_t>(96 * f),
          static_cast<std::int32_t>(48 * f)};
}

// The original orientation has precedence; the rotated one is tested only when it fails.
bool TKvOstraOptimizer::TryPlaceEitherOrientation(const TKvOstraCandidate& aCandidate, const TKvOstraPiece& aPiece,
                                                  TPlacement& aPlacement) const {
  return TryPlaceAtSegmentOrigin(aCandidate, aPiece, false, aPlacement) ||
         TryPlaceAtSegmentOrigin(aCandidate, aPiece, true, aPlacement);
}

// The mates of the groups the variant has started come first, up to the step's tries: one per group, then any
// further ones, each through its entry of the normal ranking when it has one. Every ranked entry left follows.
std::vector<TKvOstraOptimizer::TGroupedAttempt> TKvOstraOptimizer::PlanGroupedAttempts(TSearchStep& aStep) {
  const TKvOstraCandidate& lCandidate = aStep.Candidate;
  // RankGroups has put the marks back, so each entry that is really used gets marked again below.
  const std::vector<TAutoRankedGroup> lRanked = RankGroups(aStep, aStep.Direction);
  std::vector<bool> lUsed(lRanked.size(), false);
  std::vector<TGroupedAttempt> lAttempts;
  const auto lTries = static_cast<std::size_t>(std::max(aStep.StepTries, 0));
  const auto lSearchGroup = [&](std::int32_t aPieceIdx) { return (*theMyPieces)[aPieceIdx]->SearchGroupId; };
  // The first walk gives every open group one attempt before any gets a second. The second walk
  // adds members from further search groups. With 3 tries, group 1 holding search groups a and b
  // and group 2 holding c, the plan is a, c, b.
  for (const bool lFirstWalk : {true, false}) {
    for (const std::int32_t lIdx : lCandidate.GetAvailableGroupPieces()) {
      if (lAttempts.size() >= lTries) break;
      const TKvOstraPiece& lPiece = *(*theMyPieces)[lIdx];
      const std::int32_t g = lPiece.GetSameStockGroupIndex();
      if (!IsSameStockMember(lPiece) || !IsGroupOpen(lCandidate, g)) continue;
      const bool lTaken = std::any_of(lAttempts.begin(), lAttempts.end(), [&](const TGroupedAttempt& a) {
        return a.SameStockGroupIndex == g && (lFirstWalk || lSearchGroup(a.PieceIdx) == lPiece.SearchGroupId);
      });
      if (lTaken) continue;
      // Looks for an unused ranked entry that agrees in both search group and same-stock group.
      // Using that entry up keeps the closing loop from planning the same work twice.
      std::size_t j = 0;
      while (j < lRanked.size() && (lUsed[j] || lSearchGroup(lRanked[j].PieceIdx) != lPiece.SearchGroupId ||
                                    (*theMyPieces)[lRanked[j].PieceIdx]->GetSameStockGroupIndex() != g))
        ++j;
      TPlacement p;
      if (j < lRanked.size()) {
        lUsed[j] = true;
        MarkGroupTried(lRanked[j].PieceIdx);
        lAttempts.push_back({true, true, lRanked[j].PieceIdx, lRanked[j].Placement, g});
      } else if (TryPlaceEitherOrientation(lCandidate, lPiece, p)) {
        lAttempts.push_back({true, false, lIdx, p, g});
      }
    }
  }
  // These entries are not held to the tries, so the plan can be about twice as long as the step
  // allows. RunSameStockPortfolio cuts it back after the expansion.
  for (std::size_t j = 0; j < lRanked.size(); ++j) {
    if (lUsed[j]) continue;
    MarkGroupTried(lRanked[j].PieceIdx);
    const std::int32_t g = (*theMyPieces)[lRanked[j].PieceIdx]->GetSameStockGroupIndex();
    lAttempts.push_back({false, true, lRanked[j].PieceIdx, lRanked[j].Placement, g});
  }
  return lAttempts;
}

// Each attempt is expanded on its own; a mate of a started group keeps only the children that placed it. Past the
// first piece of a layout, the attempts whose best child ranks highest (profit, then cost, then pieces) give the
// step's children.
void TKvOstraOptimizer::RunSameStockPortfolio(TSearchStep& aStep) {
  TKvOstraCandidate& lCandidate = aStep.Candidate;
  const std::vector<TGroupedAttempt> lAttempts = PlanGroupedAttempts(aStep);
  std::vector<TGroupedExpansion> lExpansions;
  for (std::size_t i = 0; i < lAttempts.size(); ++i) {
    if (ShouldStopSearchStep(aStep.DeadlineMs) || IsNearHardLimit(cGroupMarginMs)) break;
    const TGroupedAttempt& a = lAttempts[i];
    TGroupedExpansion e;
    e.AttemptIdx = static_cast<std::int32_t>(i);
    std::int32_t lFound = 0, lRejected = 0;
    AddPieceVariants(e.Variants, lCandidate, *(*theMyPieces)[a.PieceIdx], a.PieceIdx, a.Placement.Rotated,
                     e.CollidingDefects, lFound, lRejected, false);
    if (a.IsNormalCoverage) {
      // Runs before the best child is chosen, so layouts that continue or complete a newly started
      // group count in this attempt's rank.
      ExpandNewlyOpenedGroupMates(e.Variants, aStep, lFound);
      MergeDefects(aStep.Defects, e.CollidingDefects);
    } else {
      const std::int32_t lPlaced = lCandidate.GetSameStockGroupPlacedCount(a.SameStockGroupIndex);
      e.Variants.erase(std::remove_if(e.Variants.begin(), e.Variants.end(),
                                      [&](const auto& v) {
                                        return v->GetSameStockGroupPlacedCount(a.SameStockGroupIndex) <= lPlaced;
                                      }),
                       e.Variants.end());
    }
    aStep.Found += lFound;
    aStep.Rejected += lRejected;
    if (e.Variants.empty()) continue;
    TChildRank lBest{e.BestScore, e.BestCost, e.BestCount};
    for (const auto& v : e.Variants) {
      // Attempts compete by profit here, while the children they yield are ranked again by
      // ChildRank before they are pushed.
      const TChildRank r{CandidateProfit(*v), v->GetLayoutCost(), v->Count()};
      if (RanksBefore(r, lBest)) lBest = r;
    }
    e.BestScore = lBest.Score;
    e.BestCost = lBest.Cost;
    e.BestCount = lBest.Count;
    lExpansions.push_back(std::move(e));
  }
  std::size_t lTake = lExpansions.size();
  // For an empty layout every expansion is kept, in the order planned. Later steps sort them and
  // keep at most StepTries.
  if (lCandidate.Count() > 0) {
    std::stable_sort(
        lExpansions.begin(), lExpansions.end(), [](const TGroupedExpansion& a, const TGroupedExpansion& b) {
          return RanksBefore({a.BestScore, a.BestCost, a.BestCount}, {b.BestScore, b.BestCost, b.BestCount});
        });
    lTake = std::min(lTake, static_cast<std::size_t>(std::max(aStep.StepTries, 0)));
  }
  for (std::size_t i = 0; i < lTake; ++i)
    for (auto& v : lExpansions[i].Variants) aStep.Children.push_back(std::move(v));
}

// Lists the groups that the child has started and its parent had not, each once. A group the child
// has already completed is left out.
std::vector<std::int32_t> TKvOstraOptimizer::NewlyOpenedGroups(const TKvOstraCandidate& aChild,
                                                               const TKvOstraCandidate& aParent) const {
  std::vector<std::int32_t> lGroups;
  for (const std::int32_t lIdx : aChild.GetAvailableGroupPieces()) {
    const TKvOstraPiece& lPiece = *(*theMyPieces)[lIdx];
    const std::int32_t g = lPiece.GetSameStockGroupIndex();
    if (!IsSameStockMember(lPiece) || aParent.GetSameStockGroupPlacedCount(g) > 0 || !IsGroupOpen(aChild, g) ||
        std::find(lGroups.begin(), lGroups.end(), g) != lGroups.end())
      continue;
    lGroups.push_back(g);
  }
  return lGroups;
}

void TKvOstraOptimizer::ExpandNewlyOpenedGroupMates(TKvOstraVariants& aList, TSearchStep& aStep, std::int32_t& aFound) {
  const std::int32_t lMaxMembers = theConfiguration.SameStockGroupingFullOrNoneMaxMembers;
  TGroupMateBudget lBudget{ostra::GroupMateBounds(lMaxMembers, aStep.StepTries, aList.size()).Budget};
  // The size is read afresh on each pass, so appended layouts are visited too. A large group can
  // thus gain one member per visit until the budget, shared by the whole list, runs out.
  for (std::size_t i = 0; i < aList.size() && lBudget.Left > 0; ++i) {
    // The list grows below; the child itself does not move.
    const TKvOstraCandidate& lChild = *aList[i];
    for (const std::int32_t g : NewlyOpenedGroups(lChild, aStep.Candidate)) {
      if (lBudget.Left <= 0 || ShouldStopSearchStep(aStep.DeadlineMs) || IsNearHardLimit(cGroupMarginMs)) return;
      const std::int32_t n = lChild.GetSameStockGroupOriginalMemberCount(g);
      // With a maximum of 6, a group of 4 is completed or given up, while a pair needs just one
      // mate and a group of 9 is extended member by member.
      if (n > 2 && n <= lMaxMembers)
        CompleteGroupFullOrNone(aList, lChild, g, lBudget, aStep, aFound);
      else
        AddNextGroupMate(aList, lChild, g, lBudget, aStep, aFound);
    }
  }
}

// Breadth first over the layouts that place one more member each pass; a layout without members left joins aList,
// the others are dropped when the passes, the expansions or the frontier run out.
void TKvOstraOptimizer::CompleteGroupFullOrNone(TKvOstraVariants& aList, const TKvOstraCandidate& aChild,
                                                std::int32_t aGroup, TGroupMateBudget& aBudget, TSearchStep& aStep,
                                                std::int32_t& aFound) {
  // Only the bounds that do not depend on the number of children are used here, so 0 is passed;
  // the shared budget comes from the caller.
  const ostra::TGroupMateBounds lBounds =
      ostra::GroupMateBounds(theConfiguration.SameStockGroupingFullOrNoneMaxMembers, aStep.StepTries, 0);
  const auto lFrontierCap = static_cast<std::size_t>(lBounds.Frontier);
  std::int32_t lExpansions = 0;
  TKvOstraVariants lFrontier;
  // The search works from a copy, because the child itself stays in aList as an alternative to the
  // completed layouts.
  lFrontier.push_back(std::make_unique<TKvOstraCandidate>(aChild));
  for (std::int32_t lPass = 0; lPass < lBounds.Passes && !lFrontier.empty(); ++lPass) {
    TKvOstraVariants lNext;
    for (const auto& f : lFrontier) {
      const std::int32_t lPlaced = f->GetSameStockGroupPlacedCount(aGroup);
      for (const std::int32_t lIdx : f->GetAvailableGroupPieces()) {
        TKvOstraPiece& lPiece = *(*theMyPieces)[lIdx];
        if (lPiece.GetSameStockGroupIndex() != aGroup) continue;
        // Leaving here abandons the unfinished layouts but keeps the completed ones already in
        // aList.
        if (ShouldStopSearchStep(aStep.DeadlineMs) || IsNearHardLimit(cGroupMarginMs) ||
            lExpansions >= lBounds.Expansions || aBudget.Left <= 0)
          return;
        TPlacement p;
        // Tested before the budget is charged, so a member that fits in neither orientation costs
        // nothing.
        if (!TryPlaceEitherOrientation(*f, lPiece, p)) continue;
        ++lExpansions;
        --aBudget.Left;
        TKvOstraVariants lResults;
        std::vector<std::int32_t> lDefects;
        std::int32_t lFound = 0, lRejected = 0;
        AddPieceVariants(lResults, *f, lPiece, lIdx, p.Rotated, lDefects, lFound, lRejected, false);
        for (auto& r : lResults) {
          // Layouts that did not place another member are dropped; otherwise a pass could carry
          // them on without getting nearer to a full group.
          if (r->GetSameStockGroupPlacedCount(aGroup) <= lPlaced) continue;
          if (r->GetSameStockGroupRemainingCount(aGroup) == 0) {
            aList.push_back(std::move(r));
            ++aFound;
          } else if (lNext.size() < lFrontierCap) {
            lNext.push_back(std::move(r));
          }
        }
      }
    }
    lFrontier = std::move(lNext);
  }
}

// The first member of the group that can follow at the open segment gives the layouts that place it.
void TKvOstraOptimizer::AddNextGroupMate(TKvOstraVariants& aList, const TKvOstraCandidate& aChild, std::int32_t aGroup,
                                         TGroupMateBudget& aBudget, TSearchStep& aStep, std::int32_t& aFound) {
  const std::int32_t lPlaced = aChild.GetSameStockGroupPlacedCount(aGroup);
  for (const std::int32_t lIdx : aChild.GetAvailableGroupPieces()) {
    TKvOstraPiece& lPiece = *(*theMyPieces)[lIdx];
    if (lPiece.GetSameStockGroupIndex() != aGroup) continue;
    if (aBudget.Left <= 0 || ShouldStopSearchStep(aStep.DeadlineMs) || IsNearHardLimit(cGroupMarginMs)) return;
    // Charged before the expansion, so members that yield no layout use up budget as well.
    --aBudget.Left;
    TKvOstraVariants lGrandchildren;
    std::vector<std::int32_t> lDefects;
    std::int32_t lFound = 0, lRejected = 0;
    AddPieceVariants(lGrandchildren, aChild, lPiece, lIdx, false, lDefects, lFound, lRejected, false);
    if (lGrandchildren.empty()) continue;
    for (auto& v : lGrandchildren) {
      if (v->GetSameStockGroupPlacedCount(aGroup) <= lPlaced) continue;
      aList.push_back(std::move(v));
      ++aFound;
    }
    // The first member that yields any layouts ends the search, even if the test above kept none
    // of them.
    return;
  }
}

TKvOstraOptimizer::TChildRank TKvOstraOptimizer::ChildRank(const TKvOstraCandidate& aChild) const {
  const double lScore =
      IsUniformReuseStripRoot(aChild) ? EstimateOptimisticScore(&aChild) : EstimateSameStockOptimisticScore(aChild);
  return {lScore, aChild.GetLayoutCost(), aChild.Count()};
}

std::int32_t TKvOstraOptimizer::BoundedSearchLimit() const {
  const TKvTuning& t = theConfiguration.Tuning;
  // A positive tuning value takes precedence over the limit derived from the tries.
  if (t.BoundedSearchMaxPieces >= 1) return t.BoundedSearchMaxPieces;
  // Unlimited tries stand at the largest integer: their sum stays there.
  const std::int64_t lTries = std::int64_t{theTryConfig.FirstStepTries} + theTryConfig.NextStepTries;
  // The sum is formed in 64 bits so that an unlimited value plus more tries does not wrap. Two
  // zeros give 1.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(lTries, 1, cNoLimit));
}

// The builders that run after the piece loop when the variant is not a root: a reusable strip, the extension by
// the next pieces, an edge-aligned piece and a remnant stripe for a reusable segment, the relief of a used-up
// shift limit, and the waste options around the defects that placements ran into.
void TKvOstraOptimizer::AddFallbackChildren(TSearchStep& aStep) {
  const TKvConfiguration& c = theConfiguration;
  TKvOstraCandidate& lCandidate = aStep.Candidate;
  const TKvSegment* s = lCandidate.GetSegment();
  const auto lNear = [&] { return IsNearHardLimit(cGeneralMarginMs); };
  // The segment must be wide enough for a remnant's longer side and must keep room beyond the
  // strip. With length 3000, kerf 4, minimum cut 20 and strip 500, 2976 exceeds 500 and the strip
  // is tried.
  if (c.ReuseWaste && c.MaxRecycleShorterDim > 0 && lCandidate.Count() > 0 && s != nullptr && !lNear() &&
      s->GetWidth() >= c.MinRecycleLongerDim && s->GetLength() - c.Kerf - c.MinCutWidth > c.MaxRecycleShorterDim) {
    auto lCopy = std::make_unique<TKvOstraCandidate>(lCandidate);
    // Kept only if the strip was really recorded as a new recyclable remnant. Found is not raised,
    // so the builders below still run.
    if (lCopy->AddWaste(c.MaxRecycleShorterDim, s->GetWidth(), cdVertical, false) &&
        lCopy->GetRecyclableWaste().size() > lCandidate.GetRecyclableWaste().size() && aStep.Found == 0)
      aStep.Children.push_back(std::move(lCopy));
  }
  // From here on each builder runs only while the ones before it found nothing, so their order is
  // their priority.
  if (aStep.Found == 0 && !lNear())
    ExpandNextPieces(aStep.Children, lCandidate, aStep.Direction, aStep.Defects, aStep.Found, aStep.Rejected,
                     aStep.DeadlineMs, false);
  if (aStep.Found == 0 && !lNear() && lCandidate.IsCurrentSegmentReusable()) {
    TPlacement p;
    std::int32_t lIdx = -1;
    if (FindEdgeAlignedPlacement(lCandidate, p, lIdx, aStep.Defects, aStep.Direction) && !lNear())
      AddPlacementVariants(aStep.Children, lCandidate, *(*theMyPieces)[lIdx], lIdx, p, aStep.Found, aStep.Rejected,
                           false);
  }
  if (aStep.Found == 0 && !lNear() && lCandidate.IsCurrentSegmentReusable())
    AddRemnantStripeVariant(aStep.Children, lCandidate, aStep.Found, aStep.Rejected, aStep.Direction);
  if (aStep.Found == 0 && !lNear() && BoundedSearchLimit() < LaneSize() && c.CutExcess > 0 &&
      lCandidate.GetTotalShiftCount() >= c.CutShiftTotalLimit && CanStillMeetSameStockTargets(lCandidate)) {
    // Earlier builders have left groups marked as tried; this last attempt has to be offered them
    // again.
    ResetSearchState();
    const std::size_t lBefore = aStep.Children.size();
    ExpandNextPieces(aStep.Children, lCandidate, aStep.Direction, aStep.Defects, aStep.Found, aStep.Rejected,
                     aStep.DeadlineMs, true);
    // Taken only after the expansion, since growing the vector invalidates iterators. Starting at
    // the old size confines the removal to new children that placed no further piece.
    const auto lFirst = aStep.Children.begin() + static_cast<std::ptrdiff_t>(lBefore);
    aStep.Children.erase(
        std::remove_if(lFirst, aStep.Children.end(), [&](const auto& v) { return v->Count() <= lCandidate.Count(); }),
        aStep.Children.end());
  }
  if (!lNear() && theDominantPriorityReuseProfile && aStep.Found > 0)
    AddReusableRemnantVariants(aStep.Children, lCandidate, aStep.Rejected);
  // The fast method spends time on defects only when nothing else was found.
  if (!lNear() && c.HasDefects && (!theFastMethod || aStep.Found == 0)) AddDefectChildren(aStep);
}

void TKvOstraOptimizer::AddDefectChildren(TSearchStep& aStep) {
  const TKvConfiguration& c = theConfiguration;
  const TKvTuning& t = c.Tuning;
  // A single defect keeps this cap whatever the method; the cap of the chosen method applies from
  // two defects on.
  std::int32_t lCap = t.MaxDefectsVeryFastMethod;
  if (aStep.Defects.size() >= 2) {
    const TKvSegment* s = aStep.Candidate.GetSegment();
    const std::int64_t lX = s->GetPosX(), lY = s->GetPosY();
    std::stable_sort(aStep.Defects.begin(), aStep.Defects.end(), [&](std::int32_t a, std::int32_t b) {
      const TKvDefect& da = c.Defects[static_cast<std::size_t>(a)];
      const TKvDefect& db = c.Defects[static_cast<std::size_t>(b)];
      // Squared distance from the segment origin to the defect's lower corner, in 64 bits to avoid
      // overflow: offsets of 3000 and 4000 give 25000000. The nearest defects come first, so the
      // cap drops the farthest.
      const auto lD = [&](const TKvDefect& d) { return (d.MinX - lX) * (d.MinX - lX) + (d.MinY - lY) * (d.MinY - lY); };
      return lD(da) < lD(db);
    });
    lCap = theVeryFastMethod ? t.MaxDefectsVeryFastMethod
                             : (theFastMethod ? t.MaxDefectsFastMethod : t.MaxDefectsNormalMethod);
  }
  const std::size_t lCount = std::min<std::size_t>(aStep.Defects.size(), static_cast<std::size_t>(std::max(lCap, 0)));
  for (std::size_t i = 0; i < lCount && !IsNearHardLimit(cGeneralMarginMs); ++i)
    AddDefectWasteOptions(aStep.Children, aStep.Candidate, aStep.Defects[i], aStep.Found, aStep.Rejected);
}

void TKvOstraOptimizer::CloseAsReusableRemnant(TSearchStep& aStep) {
  const TKvConfiguration& c = theConfiguration;
  TKvOstraCandidate& lCandidate = aStep.Candidate;
  // Offers leaving the segment whole as an alternative to children that fill it. With nothing
  // found it is not needed, because ContinueVariant then closes the segment itself.
  if (aStep.Found == 0 || theHasSameStockGroups || aStep.Root || lCandidate.Count() == 0 || !c.ReuseWaste ||
      lCandidate.GetSegment() == nullptr || !lCandidate.IsCurrentSegmentReusable())
    return;
  try {
    auto lCopy = std::make_unique<TKvOstraCandidate>(lCandidate);
    if (!lCopy->CloseSegment() || IsSearchStopped()) return;
    if (lCopy->GetSegment() != nullptr)
      theVariants.push_back(std::move(lCopy));
    else
      FinishedVariant(*lCopy);
  } catch (...) {
    aStep.Children.clear();
    throw;
  }
}

void TKvOstraOptimizer::RankAndPushChildren(TSearchStep& aStep) {
  TKvOstraVariants& lChildren = aStep.Children;
  // The children of an empty root keep the order in which they were built.
  if (lChildren.size() >= 2 && (!aStep.Root || aStep.Candidate.Count() > 0)) {
    std::vector<std::pair<TChildRank, std::unique_ptr<TKvOstraCandidate>>> lRanked;
    lRanked.reserve(lChildren.size());
    for (auto& v : lChildren) {
      // Each rank is computed once and stored, so the sort does not repeat the estimates for every
      // comparison.
      const TChildRank r = ChildRank(*v);
      lRanked.emplace_back(r, std::move(v));
    }
    std::stable_sort(lRanked.begin(), lRanked.end(),
                     [](const auto& a, const auto& b) { return RanksBefore(a.first, b.first); });
    for (std::size_t i = 0; i < lRanked.size(); ++i) lChildren[i] = std::move(lRanked[i].second);
    // Called once all children are back in the list, so the observer sees them in their final
    // order and before any pruning.
    if (OnRankedChild)
      for (const auto& v : lChildren) OnRankedChild(*v);
  }
  if (UseMlScoring()) {
    const std::int32_t lDrop = ostra::MlPruneDropCount(static_cast<std::int32_t>(lChildren.size()),
                                                       theConfiguration.Tuning.MlRerankMinVariants, GetMlPruneRatio());
    const std::int32_t lParentCount = aStep.Candidate.Count();
    // Relies on the ranked order. The test tells children that placed a piece from those that only
    // added waste, and the result is the number of children left at the front of the list.
    const std::size_t lKept = ostra::ThinRankedChildren(lChildren, static_cast<std::size_t>(std::max(lDrop, 0)),
                                                        [&](const auto& v) { return v->Count() > lParentCount; });
    lChildren.resize(lKept);
  }
  // Pushed in reverse so that the best child ends on top of the stack: ranked A, B, C go on as C,
  // B, A.
  for (auto it = lChildren.rbegin(); it != lChildren.rend(); ++it) theVariants.push_back(std::move(*it));
  lChildren.clear();
}
