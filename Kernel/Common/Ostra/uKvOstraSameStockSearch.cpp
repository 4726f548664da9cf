/*
 * Keeps the best variant for each combination of placed same-stock group counts, plans a separate
 * search for the top-priority pieces, and computes time budgets. Between the Begin and End calls,
 * RecordGroupingAlternative filters variants, may raise the shared group targets, and stores the
 * winners under a key of counts. PublishBestGroupingAlternative picks the best stored one and
 * reports it, so it has to run before the End call drops the map.
 */
#include "uKvOstraSameStockSearch.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "uIFormat.h"
#include "uKvAlgorithmPieces.h"
#include "uKvOstraCandidate.h"
#include "uKvOstraOptimizer.h"
#include "uKvOstraPiece.h"

namespace {

// The format ids of the placed pieces, ascending.
std::vector<std::int64_t> PlacedFormatIds(const TKvOstraCandidate& aCandidate) {
  std::vector<std::int64_t> r;
  r.reserve(aCandidate.GetPieces().size());
  for (const TKvOstraCandidatePiece& p : aCandidate.GetPieces())
    r.push_back(p.GetPiece()->GetPiece()->GetFormat()->GetId());
  // Sorting makes two variants with the same formats equal, whatever order they were placed in.
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace

// ---- Grouping alternatives ----

void TKvOstraOptimizer::BeginGroupingAlternatives() {
  // Replaces any earlier map with an empty one; a null pointer means that recording is off.
  theGroupingAlternatives = std::make_unique<TKvGroupingAlternatives>();
}

void TKvOstraOptimizer::EndGroupingAlternatives() { theGroupingAlternatives.reset(); }

std::int32_t TKvOstraOptimizer::CompareGroupingAlternatives(const TKvOstraCandidate& aLeft,
                                                            const TKvOstraCandidate& aRight) const {
  const double lLeft = GetCandidateScore(aLeft), lRight = GetCandidateScore(aRight);
  if (lLeft != lRight) return lLeft > lRight ? 1 : -1;
  const std::vector<std::int64_t> a = PlacedFormatIds(aLeft), b = PlacedFormatIds(aRight);
  if (a == b) return 0;
  // On equal scores the smaller id sequence wins, {3, 7} over {3, 9}, so the choice does not hang
  // on which variant was found first.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()) ? 1 : -1;
}

void TKvOstraOptimizer::RecordGroupingAlternative(const TKvOstraCandidate& aCandidate) {
  if (!theGroupingAlternatives) return;
  std::vector<std::int32_t>& lTargets = theSameStockTargets.Targets;
  const auto lGroups = static_cast<std::int32_t>(lTargets.size());
  for (std::int32_t g = 0; g < lGroups; ++g) {
    const std::int32_t lPlaced = aCandidate.GetSameStockGroupPlacedCount(g);
    // A group must be left out or reach its target; with a target of 3, a count of 1 or 2 rejects
    // the variant. All groups pass this test before the next loop raises a target.
    if (lPlaced > 0 && lPlaced < lTargets[g]) return;
    if (lPlaced == 1 && !theSameStockTargets.SingletonCapacity[g] && GroupHasSeveralCurrentMembers(g)) return;
  }
  bool lRaised = false;
  for (std::int32_t g = 0; g < lGroups; ++g) {
    const std::int32_t lPlaced = aCandidate.GetSameStockGroupPlacedCount(g);
    if (lPlaced <= lTargets[g]) continue;
    lTargets[g] = lPlaced;
    lRaised = true;
  }
  // Bests measured against the lower targets are no bests any more.
  if (lRaised) {
    theBestScore = -std::numeric_limits<double>::infinity();
    theBestCost = theBestLayoutCost = theBestPrunableCost = 2147483647.0;
  }
  if (!IsSameStockBatchComplete(aCandidate)) return;
  // Counts of 2, 0 and 3 give the key "2,0,3,"; the comma keeps 1 and 12 apart from 11 and 2.
  std::string lKey;
  for (std::int32_t g = 0; g < lGroups; ++g) lKey += fmt::format("{},", aCandidate.GetSameStockGroupPlacedCount(g));
  std::unique_ptr<TKvOstraCandidate>& lStored = (*theGroupingAlternatives)[lKey];
  if (!lStored || CompareGroupingAlternatives(aCandidate, *lStored) > 0)
    lStored = std::make_unique<TKvOstraCandidate>(aCandidate);
}

void TKvOstraOptimizer::PublishBestGroupingAlternative() {
  if (!theGroupingAlternatives) return;
  TKvOstraCandidate* lBest = nullptr;
  for (const auto& lEntry : *theGroupingAlternatives) {
    TKvOstraCandidate& c = *lEntry.second;
    // Targets can rise after an entry was stored, so completeness is tested again here.
    if (IsSameStockBatchComplete(c) && (lBest == nullptr || CompareGroupingAlternatives(c, *lBest) > 0)) lBest = &c;
  }
  if (lBest == nullptr) return;
  const double lScore = GetCandidateScore(*lBest);
  if (!IsBetterScore(theOnFoundBetterGate, lScore)) return;
  theBestScore = lScore;
  // Score and gate move together, so a later variant is measured against this one.
  theOnFoundBetterGate = lScore;
  if (OnFoundBetter) {
    lBest->SetConfiguration(RootConfigurationPointer());
    OnFoundBetter(*lBest);
  }
}

// ---- Independent priority lane ----

TKvIndependentPriorityLane TKvOstraOptimizer::PlanIndependentPriorityLane() {
  // Returns an empty lane unless a few independent pieces of the highest priority stand clearly
  // apart from the rest and time is left for them.
  TKvIndependentPriorityLane lLane;
  const TKvConfiguration& c = theConfiguration;
  if (!theHasSameStockGroups || c.PreserveInputOrder || theTryConfig.BestSolutionCriterion != bscCost ||
      theHardLimitMs <= 0 || IsSearchStopped())
    return lLane;
  const TKvOstraPieces& lPieces = *theMyPieces;
  const std::int32_t n = lPieces.Count();
  std::int32_t lMin = std::numeric_limits<std::int32_t>::max(), lMax = std::numeric_limits<std::int32_t>::min();
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t p = EffectivePiecePriority(lPieces.GetItem(i));
    lMin = std::min(lMin, p);
    lMax = std::max(lMax, p);
  }
  // The highest priority below the top one, with which the gap is measured.
  std::int32_t lSecond = std::numeric_limits<std::int32_t>::min();
  for (std::int32_t i = 0; i < n; ++i)
    if (const std::int32_t p = EffectivePiecePriority(lPieces.GetItem(i)); p < lMax) lSecond = std::max(lSecond, p);
  const TKvTuning& t = c.Tuning;
  if (n == 0 || lMax <= 0 || lMax == lMin) return lLane;
  // With a ratio of 2, a top priority of 100 against 60 fails because 120 would be needed. A
  // second priority of 0 or less needs no gap.
  if (lSecond > 0 && static_cast<double>(lMax) < static_cast<double>(lSecond) * t.PriorityGapRatio) return lLane;
  std::int64_t lField = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const TKvOstraPiece& p = *lPieces.GetItem(i);
    if (p.GetPiece()->IsVirtual() || p.GetSameStockGroupId() > 0 || EffectivePiecePriority(&p) != lMax) continue;
    lLane.Pieces.push_back(i);
    lField += p.GetField();
  }
  const std::int32_t lBound = t.BoundedSearchMaxPieces >= 1
                                  ? t.BoundedSearchMaxPieces
                                  : std::max(1, theTryConfig.FirstStepTries + theTryConfig.NextStepTries);
  const auto lCount = static_cast<std::int32_t>(lLane.Pieces.size());
  // Half of the remaining time: a limit of 10000 with 4000 elapsed gives 3000.
  const std::int64_t lTimeMs = (theHardLimitMs - ElapsedMs()) / 2;
  // A lane needs at least two pieces and must leave some out; it must also stay within the piece
  // bound and the allowed share of the sheet.
  if (lCount < 2 || lCount >= n || lCount > lBound ||
      static_cast<double>(lField) > static_cast<double>(c.SheetField) * t.SuperTierFullFitRatio || lTimeMs <= 0) {
    lLane.Pieces.clear();
    return lLane;
  }
  lLane.TimeMs = lTimeMs;
  lLane.SuperPieceCount = lMax >= t.SuperPrioMaxPriority ? lCount : 0;
  return lLane;
}

// ---- Budgets of the batch searches ----

namespace ostra {

std::int64_t ExactTargetBudgetEndMs(std::int64_t aNowMs, std::int64_t aHardLimitMs) {
  if (aHardLimitMs <= 0) return cNoDeadlineMs;
  // The result is a point in time, not a duration: with a limit of 60000, a start at 1000 ends at
  // 1500, while a start at 9000 gives 7500, which has already passed.
  return std::min(aNowMs + 500, aHardLimitMs / 8);
}

std::int64_t BatchSeedBudgetEndMs(std::int64_t aNowMs, std::int64_t aHardLimitMs) {
  const std::int64_t lEnd = aNowMs + 2000;
  // Without a hard limit the end is still 2000 ms away; with one it never lies beyond a quarter of
  // the limit.
  return aHardLimitMs > 0 ? std::min(lEnd, aHardLimitMs / 4) : lEnd;
}

std::int64_t GroupShareDeadlineMs(std::int64_t aNowMs, std::int64_t aEndMs, std::int32_t aGroupsLeft) {
  if (aEndMs == cNoDeadlineMs) return cNoDeadlineMs;
  // At 1000 with the end at 4000 and three groups left, this group may run until 2000. The share
  // is at least 1 ms, even when the end has passed.
  return aNowMs + std::max<std::int64_t>((aEndMs - aNowMs) / std::max(aGroupsLeft, 1), 1);
}

}  // namespace ostra
