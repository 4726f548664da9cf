/*
 * Searches for layouts that place same-stock groups in whole batches. ProveSameStockExactTargets
 * finds the greatest count of small groups by full search; SeedSameStockBatches then builds
 * layouts for the targets and puts them into theVariants as starting points, so the proof has to
 * run first if its results are to be used. Between BeginGroupingAlternatives and
 * EndGroupingAlternatives the best complete layout of each combination of group counts is kept for
 * publication. A separate lane tries the top-priority pieces without a group on a clone. Proof,
 * seeding and recording can each change the shared targets.
 */
#include "Ostra/Reuse/uKvOstraSameStockSearch.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Model/uKvOstraPiece.h"
#include "Ostra/Reuse/uKvOstraReuseRuns.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace {

// The format ids of the placed pieces, ascending.
std::vector<std::int64_t> PlacedFormatIds(const TKvOstraCandidate& aCandidate) {
  std::vector<std::int64_t> r;
  r.reserve(aCandidate.GetPieces().size());
  for (const TKvOstraCandidatePiece& p : aCandidate.GetPieces())
    r.push_back(p.GetPiece()->GetPiece()->GetFormat()->GetId());
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace

// ---- Grouping alternatives ----

void TKvOstraOptimizer::BeginGroupingAlternatives() {
  theGroupingAlternatives = std::make_unique<TKvGroupingAlternatives>();
}

void TKvOstraOptimizer::EndGroupingAlternatives() { theGroupingAlternatives.reset(); }

// The higher score wins. On equal scores the layout whose sorted format ids come first wins, so
// the choice does not depend on which was found first: ids 3, 5 beat 3, 7, and 3 alone beats 3, 5.
std::int32_t TKvOstraOptimizer::CompareGroupingAlternatives(const TKvOstraCandidate& aLeft,
                                                            const TKvOstraCandidate& aRight) const {
  const double lLeft = GetCandidateScore(aLeft), lRight = GetCandidateScore(aRight);
  if (lLeft != lRight) return lLeft > lRight ? 1 : -1;
  const std::vector<std::int64_t> a = PlacedFormatIds(aLeft), b = PlacedFormatIds(aRight);
  if (a == b) return 0;
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()) ? 1 : -1;
}

void TKvOstraOptimizer::RecordGroupingAlternative(const TKvOstraCandidate& aCandidate) {
  if (!theGroupingAlternatives) return;
  std::vector<std::int32_t>& lTargets = theSameStockTargets.Targets;
  const auto lGroups = static_cast<std::int32_t>(lTargets.size());
  // All groups are checked before a target is raised, so a layout refused here changes nothing. A
  // group may be left out but not placed in part: with a target of 3, counts of 1 and 2 are
  // refused. A single member is also refused when the group has several current members, unless
  // SingletonCapacity is set.
  for (std::int32_t g = 0; g < lGroups; ++g) {
    const std::int32_t lPlaced = aCandidate.GetSameStockGroupPlacedCount(g);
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
  std::string lKey;
  // One layout is kept per combination of counts: 4 pieces of group 0 and none of group 1 give the
  // key "4,0,". The commas keep 1 and 12 apart from 11 and 2.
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
    // Entries stored before a target rose may have become incomplete, so completeness is tested
    // again here.
    if (IsSameStockBatchComplete(c) && (lBest == nullptr || CompareGroupingAlternatives(c, *lBest) > 0)) lBest = &c;
  }
  if (lBest == nullptr) return;
  const double lScore = GetCandidateScore(*lBest);
  if (!IsBetterScore(theOnFoundBetterGate, lScore)) return;
  theBestScore = lScore;
  theOnFoundBetterGate = lScore;
  if (OnFoundBetter) {
    // A layout from the priority lane was built with the configuration of a clone that lives only
    // as long as that search, so the root configuration is set before the layout goes out.
    lBest->SetConfiguration(RootConfigurationPointer());
    OnFoundBetter(*lBest);
  }
}

// ---- Independent priority lane ----

TKvIndependentPriorityLane TKvOstraOptimizer::PlanIndependentPriorityLane() {
  // A lane without pieces means that none is run. The top priority must stand clearly above the
  // next one: with a PriorityGapRatio of 2, a top of 90 over a second of 50 is refused because 90
  // < 100. A second priority of 0 or less skips this test.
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
  std::int32_t lSecond = std::numeric_limits<std::int32_t>::min();
  for (std::int32_t i = 0; i < n; ++i)
    if (const std::int32_t p = EffectivePiecePriority(lPieces.GetItem(i)); p < lMax) lSecond = std::max(lSecond, p);
  const TKvTuning& t = c.Tuning;
  if (n == 0 || lMax <= 0 || lMax == lMin) return lLane;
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
  // Half of the time left goes to the lane: a limit of 8000 ms with 2000 ms gone gives 3000 ms.
  const std::int64_t lTimeMs = (theHardLimitMs - ElapsedMs()) / 2;
  if (lCount < 2 || lCount >= n || lCount > lBound ||
      static_cast<double>(lField) > static_cast<double>(c.SheetField) * t.SuperTierFullFitRatio || lTimeMs <= 0) {
    lLane.Pieces.clear();
    return lLane;
  }
  lLane.TimeMs = lTimeMs;
  lLane.SuperPieceCount = lMax >= t.SuperPrioMaxPriority ? lCount : 0;
  return lLane;
}

// The lane on a clone of its own, on the calling thread: a reuse-template search from an empty sheet that holds
// only the lane's pieces. What it publishes beyond the gate goes out through this optimiser and counts as a
// grouping alternative; its best becomes this optimiser's when better, and the time it took moves the schedule on.
void TKvOstraOptimizer::SearchIndependentPriorityLane() {
  const TKvIndependentPriorityLane lLane = PlanIndependentPriorityLane();
  if (lLane.Pieces.empty()) return;
  const std::int64_t lStart = ElapsedMs();
  std::unique_ptr<TKvOstraOptimizer> lClone = CloneForParallelWorker();
  TKvOstraOptimizer& c = *lClone;
  c.theIndependentPriorityPieces.assign(static_cast<std::size_t>(theMyPieces->Count()), false);
  for (const std::int32_t i : lLane.Pieces) c.theIndependentPriorityPieces[static_cast<std::size_t>(i)] = true;
  c.theIndependentPriorityLaneCount = static_cast<std::int32_t>(lLane.Pieces.size());
  c.theSearchLaneDeadlineMs = lStart + lLane.TimeMs;
  c.theDominantPriorityReuseProfile = c.theTightReusableFrontierProfile = c.theBroadUltraTierProfile = false;
  c.theUltraTierSubsetProfile = c.theAllPositiveDominantTierLaneProfile = false;
  c.theSuperPieceCount = lLane.SuperPieceCount;
  c.theOnFoundBetterGate = theOnFoundBetterGate;
  // The layout is recorded before the gate is tested, so one that does not pass the gate can still
  // become a grouping alternative.
  c.OnFoundBetter = [this](const TKvOstraCandidate& aCandidate) {
    RecordGroupingAlternative(aCandidate);
    const double lScore = GetCandidateScore(aCandidate);
    if (!IsBetterScore(theOnFoundBetterGate, lScore)) return;
    theOnFoundBetterGate = lScore;
    if (OnFoundBetter) OnFoundBetter(aCandidate);
  };
  auto lRoot = std::make_unique<TKvOstraCandidate>(*theMyPieces, &c.theConfiguration);
  const std::vector<std::int32_t> lAvailable = lRoot->GetAvailablePieces();
  // Pieces outside the lane are marked as placed on the empty sheet, which keeps them out of the
  // search. The list is a copy, so marking does not change it under the loop.
  for (const std::int32_t i : lAvailable)
    if (!c.theIndependentPriorityPieces[static_cast<std::size_t>(i)]) c.RecordPlacedPiece(*lRoot, i);
  TKvReuseTemplateResult lResult;
  {
    const TKvCandidateThreadHookScope lHook(&TKvOstraOptimizer::IsStopDueHook, &c);
    c.RunOneReuseTemplate(*lRoot, lResult, lLane.TimeMs);
  }
  // The best figures and the counters are taken over; variants left open in Pending are dropped
  // with lResult.
  if (IsBetterScore(theBestScore, lResult.Best.Score)) SetBestFigures(lResult.Best);
  AddWorkerCounters(c);
  theSearchScheduleOffsetMs = ElapsedMs() - lStart;
}

// ---- Budgets of the batch searches ----

namespace ostra {

// The proof ends after 500 ms or at an eighth of the hard limit, whichever is earlier. With a
// limit of 10000 ms that is 1250 for a start at 1000; for a start at 2000 it already lies in the
// past, and the proof loop returns at once.
std::int64_t ExactTargetBudgetEndMs(std::int64_t aNowMs, std::int64_t aHardLimitMs) {
  if (aHardLimitMs <= 0) return cNoDeadlineMs;
  return std::min(aNowMs + 500, aHardLimitMs / 8);
}

// Seeding is bounded even without a hard limit. With a limit of 6000 ms and a start at 300 it ends
// at 1500, a quarter of the limit.
std::int64_t BatchSeedBudgetEndMs(std::int64_t aNowMs, std::int64_t aHardLimitMs) {
  const std::int64_t lEnd = aNowMs + 2000;
  return aHardLimitMs > 0 ? std::min(lEnd, aHardLimitMs / 4) : lEnd;
}

// Shares the time left evenly among the groups still to come, at least 1 ms each: from 100 to 1100
// with 4 groups left gives 350. The callers ask anew for each group, so time that one group does
// not use goes to those after it.
std::int64_t GroupShareDeadlineMs(std::int64_t aNowMs, std::int64_t aEndMs, std::int32_t aGroupsLeft) {
  if (aEndMs == cNoDeadlineMs) return cNoDeadlineMs;
  return aNowMs + std::max<std::int64_t>((aEndMs - aNowMs) / std::max(aGroupsLeft, 1), 1);
}

}  // namespace ostra

// ---- Exact batch targets ----

namespace {

// Counted per group, this limit bounds a proof even when there is no hard limit and so no
// deadline.
constexpr std::int64_t cExactNodeLimit = 50000;
constexpr std::int32_t cKeptBatchLayouts = 16;
constexpr std::int32_t cBeamExpansionLimit = 20000;
constexpr std::size_t cBeamWidth = 64;

// Whether every open segment of a copy of aCandidate can be closed.
bool CanCloseAllSegments(const TKvOstraCandidate& aCandidate) {
  if (aCandidate.GetSegment() == nullptr) return true;
  TKvOstraCandidate lCopy(aCandidate);
  while (lCopy.GetSegment() != nullptr)
    if (!lCopy.CloseSegment()) return false;
  return true;
}

// The text that tells layouts apart: each placed piece (search group, place, size), each cut and the open segment.
std::string LayoutSignature(const TKvOstraCandidate& aCandidate) {
  // Pieces are named by SearchGroupId and not by index, so swapping two pieces of one search group
  // between the same places gives the same text. The order of the lists counts: the same places
  // listed in another order give another text.
  std::string s;
  for (const TKvOstraCandidatePiece& p : aCandidate.GetPieces())
    s += fmt::format("p{}:{},{},{},{};", p.GetPiece()->SearchGroupId, p.GetPosX(), p.GetPosY(), p.GetLength(),
                     p.GetWidth());
  for (const TKvCut* k : aCandidate.GetCuts())
    s += fmt::format("c{}:{},{},{};", static_cast<int>(k->GetDirection()), k->GetPosX(), k->GetPosY(), k->GetLength());
  if (const TKvSegment* g = aCandidate.GetSegment())
    s += fmt::format("s{},{},{},{}", g->GetPosX(), g->GetPosY(), g->GetLength(), g->GetWidth());
  return s;
}

}  // namespace

// The depth-first proof of one group: the best count found with its layout, and why it ended.
struct TKvOstraOptimizer::TExactProof {
  std::int32_t Group = 0;
  std::int32_t Target = 0;
  std::int64_t DeadlineMs = 0;
  std::int64_t Nodes = 0;
  // Set when the node limit, the deadline or a stop ended the search early; BestCount is then a
  // count that was reached, not the greatest possible.
  bool Aborted = false;
  std::int32_t BestCount = 0;
  std::unique_ptr<TKvOstraCandidate> BestLayout;
};

// The proof tries pieces only at the origin of the open segment, so it is used only for plain
// sheets: no defects, blade reach or reusable waste, the cutting allowances at 0, and no virtual
// piece in the job.
bool TKvOstraOptimizer::IsSimpleSheetForExactTargets() const {
  const TKvConfiguration& c = theConfiguration;
  if (c.HasDefects || c.BladeReachEnabled || c.ReuseWaste || c.CutExcess != 0 || c.Kerf != 0 || c.MinCutWidth != 0)
    return false;
  for (std::int32_t i = 0; i < theMyPieces->Count(); ++i)
    if (theMyPieces->GetItem(i)->GetPiece()->IsVirtual()) return false;
  return true;
}

// Each call is one node: it keeps its layout if that holds more of the group than the best, then
// branches over the group's available pieces in both orientations and with both cut directions,
// each on a copy. Once the target is reached or the proof is aborted, the loops of all outer calls
// return too.
void TKvOstraOptimizer::SearchExactBatch(TExactProof& aProof, const TKvOstraCandidate& aCandidate) {
  if (++aProof.Nodes > cExactNodeLimit || IsSearchStopped() || ElapsedMs() >= aProof.DeadlineMs) {
    aProof.Aborted = true;
    return;
  }
  const std::int32_t lPlaced = aCandidate.GetSameStockGroupPlacedCount(aProof.Group);
  // A count is credited only if the rest of the sheet can be closed; otherwise the layout could
  // not be finished.
  if (lPlaced > aProof.BestCount && CanCloseAllSegments(aCandidate)) {
    aProof.BestCount = lPlaced;
    aProof.BestLayout = std::make_unique<TKvOstraCandidate>(aCandidate);
  }
  if (aProof.BestCount >= aProof.Target || aCandidate.GetSegment() == nullptr) return;
  const std::vector<std::int32_t> lAvailable = aCandidate.GetAvailablePieces();
  for (const std::int32_t i : lAvailable) {
    TKvOstraPiece& p = *theMyPieces->GetItem(i);
    if (p.GetSameStockGroupIndex() != aProof.Group) continue;
    for (const bool lRotated : {false, true}) {
      TPlacement lPlace;
      if (!TryPlaceAtSegmentOrigin(aCandidate, p, lRotated, lPlace)) continue;
      for (const TCutDirection lDirection : {cdHorizontal, cdVertical}) {
        TKvOstraCandidate lChild(aCandidate);
        if (!lChild.AddPiece(&p, lPlace.PosX, lPlace.PosY, lRotated, lDirection, false, 0)) continue;
        RecordPlacedPiece(lChild, i);
        SearchExactBatch(aProof, lChild);
        if (aProof.Aborted || aProof.BestCount >= aProof.Target) return;
      }
    }
  }
  // The last branch leaves the open segment without a further piece and goes on with what follows.
  // Without it, layouts that need a piece in a later segment would be missed and the count would
  // prove nothing.
  TKvOstraCandidate lClosed(aCandidate);
  if (lClosed.CloseSegment()) SearchExactBatch(aProof, lClosed);
}

void TKvOstraOptimizer::ProveSameStockExactTargets() {
  theSameStockExactSeeds.clear();
  if (!theHasSameStockGroups || !IsSimpleSheetForExactTargets()) return;
  TKvSameStockBatchTargets& t = theSameStockTargets;
  const auto lGroups = static_cast<std::int32_t>(t.Targets.size());
  const std::int64_t lEnd = ostra::ExactTargetBudgetEndMs(ElapsedMs(), theHardLimitMs);
  for (std::int32_t g = 0; g < lGroups; ++g) {
    const std::int64_t lNow = ElapsedMs();
    if (IsSearchStopped() || lNow >= lEnd) return;
    std::int32_t lPieces = 0, lCurrent = 0;
    for (std::int32_t i = 0; i < theMyPieces->Count(); ++i)
      if (const TKvOstraPiece& p = *theMyPieces->GetItem(i); p.GetSameStockGroupIndex() == g) {
        ++lPieces;
        lCurrent = p.GetSameStockGroupCurrentMemberCount();
      }
    // Only groups with 2 to 8 input pieces are searched, because the branches multiply with each
    // piece. A target of 1 or less leaves no batch to find.
    if (lPieces < 2 || lPieces > 8 || t.Targets[g] <= 1) continue;
    TExactProof lProof;
    lProof.Group = g;
    lProof.Target = t.Targets[g];
    lProof.DeadlineMs = ostra::GroupShareDeadlineMs(lNow, lEnd, lGroups - g);
    SearchExactBatch(lProof, TKvOstraCandidate(*theMyPieces, &theConfiguration));
    // With a target of 4, a complete search that finds 3 lowers the target to 3 and marks it
    // exact; an aborted one that found 3 leaves the 4 standing.
    if (lProof.Aborted && lProof.BestCount != lProof.Target) continue;
    t.Targets[g] = lProof.BestCount;
    t.Exact[g] = true;
    // One member is the group's capacity only if all current members took part in the proof; with
    // fewer input pieces the result says nothing about the others.
    t.SingletonCapacity[g] = lPieces == lCurrent && lProof.BestCount == 1;
    if (lProof.BestCount > 1) theSameStockExactSeeds.push_back(std::move(lProof.BestLayout));
  }
}

// ---- Batch seeds ----

// The layouts of one group the seeding keeps: the best placed count with up to 16 closable layouts of it, the
// layouts seen, and the level of the beam being built.
struct TKvOstraOptimizer::TBatchSeeds {
  std::int32_t Group = 0;
  std::int32_t Target = 0;
  std::int64_t DeadlineMs = 0;
  std::int32_t BestCount = 0;
  TKvOstraVariants Best;
  std::int32_t AtTarget = 0;
  std::unordered_set<std::string> Seen;
  TKvOstraVariants NextLevel;
};

bool TKvOstraOptimizer::BatchSeedTimeLeft(const TBatchSeeds& aSeeds) {
  return !IsSearchStopped() && ElapsedMs() < aSeeds.DeadlineMs;
}

// The signature is tested first, so a layout met twice is neither kept nor expanded again. A
// higher count empties the list of the best: after 5 layouts of 3 pieces, the first closable one
// of 4 replaces them all. Beyond 16 layouts of the same count no more are kept, but those below
// the target can still be expanded.
void TKvOstraOptimizer::RecordBatchSeed(TBatchSeeds& aSeeds, const TKvOstraCandidate& aCandidate) {
  if (!aSeeds.Seen.insert(LayoutSignature(aCandidate)).second) return;
  const std::int32_t p = aCandidate.GetSameStockGroupPlacedCount(aSeeds.Group);
  if (p > 1 && p >= aSeeds.BestCount && (p > aSeeds.BestCount || aSeeds.Best.size() < cKeptBatchLayouts) &&
      CanCloseAllSegments(aCandidate)) {
    if (p > aSeeds.BestCount) {
      aSeeds.Best.clear();
      aSeeds.BestCount = p;
    }
    aSeeds.Best.push_back(std::make_unique<TKvOstraCandidate>(aCandidate));
    if (p == aSeeds.Target) ++aSeeds.AtTarget;
  }
  if (p < aSeeds.Target && aCandidate.GetSegment() != nullptr)
    aSeeds.NextLevel.push_back(std::make_unique<TKvOstraCandidate>(aCandidate));
}

// Builds one layout from an empty sheet: each step puts the first fitting piece of the group at
// the segment origin, in the asked orientation or else turned, or closes the segment. The step
// limit ends the run in any case; 5 pieces allow 18 steps.
void TKvOstraOptimizer::RunGreedyBatch(TBatchSeeds& aSeeds, bool aRotated, TCutDirection aDirection) {
  auto c = std::make_unique<TKvOstraCandidate>(*theMyPieces, &theConfiguration);
  std::int32_t lPieces = 0;
  for (std::int32_t i = 0; i < theMyPieces->Count(); ++i)
    lPieces += theMyPieces->GetItem(i)->GetSameStockGroupIndex() == aSeeds.Group ? 1 : 0;
  for (std::int32_t lStep = 0; lStep < lPieces * 2 + 8; ++lStep) {
    if (c->GetSegment() == nullptr || c->GetSameStockGroupPlacedCount(aSeeds.Group) >= aSeeds.Target ||
        !BatchSeedTimeLeft(aSeeds))
      break;
    std::unique_ptr<TKvOstraCandidate> lNext;
    const std::vector<std::int32_t> lAvailable = c->GetAvailablePieces();
    for (const std::int32_t i : lAvailable) {
      TKvOstraPiece& p = *theMyPieces->GetItem(i);
      if (p.GetSameStockGroupIndex() != aSeeds.Group) continue;
      TPlacement lPlace;
      if (!TryPlaceAtSegmentOrigin(*c, p, aRotated, lPlace) && !TryPlaceAtSegmentOrigin(*c, p, !aRotated, lPlace))
        continue;
      std::vector<std::int32_t> lDefects;
      if (theConfiguration.HasDefects && CollectPlacementDefects(p, lPlace, lDefects)) continue;
      lNext = std::make_unique<TKvOstraCandidate>(*c);
      if (lNext->AddPiece(&p, lPlace.PosX, lPlace.PosY, lPlace.Rotated, aDirection, false, 0)) {
        RecordPlacedPiece(*lNext, i);
        break;
      }
      lNext.reset();
    }
    if (!lNext) {
      // Nothing of the group goes here: the segment is closed, and a segment that cannot be closed ends the run.
      lNext = std::make_unique<TKvOstraCandidate>(*c);
      if (!lNext->CloseSegment()) break;
    }
    c = std::move(lNext);
  }
  // The result is recorded however the run ended; short of the target and with a segment still
  // open, it also enters the first level of the beam.
  RecordBatchSeed(aSeeds, *c);
}

// Starts from the open layouts the greedy runs left in NextLevel. Each round expands a layout by
// every fitting piece of the group and by closing its segment; RecordBatchSeed sorts out the
// results and fills the next level. The search ends with 16 layouts at the target, after 20000
// expansions, at the deadline or when a level is empty.
void TKvOstraOptimizer::ExpandBatchBeam(TBatchSeeds& aSeeds) {
  TKvOstraVariants lFrontier = std::move(aSeeds.NextLevel);
  aSeeds.NextLevel.clear();
  std::int32_t lExpansions = 0;
  const auto lOutOfBudget = [&] {
    return aSeeds.AtTarget >= cKeptBatchLayouts || lExpansions >= cBeamExpansionLimit || !BatchSeedTimeLeft(aSeeds);
  };
  while (!lFrontier.empty() && !lOutOfBudget()) {
    for (const std::unique_ptr<TKvOstraCandidate>& f : lFrontier) {
      if (lOutOfBudget()) break;
      const std::vector<std::int32_t> lAvailable = f->GetAvailablePieces();
      for (const std::int32_t i : lAvailable) {
        TKvOstraPiece& p = *theMyPieces->GetItem(i);
        TPlacement lPlace;
        if (p.GetSameStockGroupIndex() != aSeeds.Group ||
            (!TryPlaceAtSegmentOrigin(*f, p, false, lPlace) && !TryPlaceAtSegmentOrigin(*f, p, true, lPlace)))
          continue;
        ++lExpansions;
        TKvOstraVariants lChildren;
        std::vector<std::int32_t> lDefects;
        std::int32_t lFound = 0, lRejected = 0;
        AddPieceVariants(lChildren, *f, p, i, false, lDefects, lFound, lRejected, false);
        for (const std::unique_ptr<TKvOstraCandidate>& lChild : lChildren) RecordBatchSeed(aSeeds, *lChild);
      }
      TKvOstraCandidate lClosed(*f);
      if (lClosed.CloseSegment()) RecordBatchSeed(aSeeds, lClosed);
    }
    const std::int32_t g = aSeeds.Group;
    // More pieces of the group come first, then less used field, then fewer cuts. The stable sort
    // leaves full ties in the order in which they were found, which decides who stays among the
    // 64.
    std::stable_sort(aSeeds.NextLevel.begin(), aSeeds.NextLevel.end(), [g](const auto& a, const auto& b) {
      const std::int32_t pa = a->GetSameStockGroupPlacedCount(g), pb = b->GetSameStockGroupPlacedCount(g);
      if (pa != pb) return pa > pb;
      if (a->GetUsedField() != b->GetUsedField()) return a->GetUsedField() < b->GetUsedField();
      return a->GetCuts().size() < b->GetCuts().size();
    });
    if (aSeeds.NextLevel.size() > cBeamWidth) aSeeds.NextLevel.resize(cBeamWidth);
    lFrontier = std::move(aSeeds.NextLevel);
    aSeeds.NextLevel.clear();
  }
}

void TKvOstraOptimizer::SeedGroupBatches(std::int32_t aGroup, std::int64_t aDeadlineMs, TKvOstraVariants& aSeeds) {
  TKvSameStockBatchTargets& t = theSameStockTargets;
  TBatchSeeds s;
  s.Group = aGroup;
  s.Target = t.Targets[aGroup];
  s.DeadlineMs = aDeadlineMs;
  for (const bool lRotated : {false, true})
    for (const TCutDirection lDirection : {cdHorizontal, cdVertical}) RunGreedyBatch(s, lRotated, lDirection);
  ExpandBatchBeam(s);
  std::int32_t lCurrent = 0;
  for (std::int32_t i = 0; i < theMyPieces->Count(); ++i)
    if (const TKvOstraPiece& p = *theMyPieces->GetItem(i); p.GetSameStockGroupIndex() == aGroup)
      lCurrent = p.GetSameStockGroupCurrentMemberCount();
  // A group whose target is below its current members, and not exact, takes the count really
  // reached. With 8 members, a target of 5 and a best of 4, the target becomes 4 and
  // PublicationSafe false; the comparison has to come before the target is overwritten.
  if (t.Targets[aGroup] < lCurrent && s.BestCount > 1 && !t.Exact[aGroup]) {
    t.PublicationSafe[aGroup] = s.BestCount == t.Targets[aGroup];
    t.Targets[aGroup] = s.BestCount;
  }
  // Layouts that miss the target are not passed on: with 8 members, a target of 8 and a best of 6,
  // the target stays 8 and the layouts are dropped.
  if (t.Targets[aGroup] == s.BestCount)
    for (std::unique_ptr<TKvOstraCandidate>& b : s.Best) aSeeds.push_back(std::move(b));
}

void TKvOstraOptimizer::ContinueBatchSeed(const TKvOstraCandidate& aSeed) {
  const std::int64_t lNow = ElapsedMs();
  const std::int64_t lDeadline = theHardLimitMs > 0 ? std::min(lNow + 40, theHardLimitMs) : lNow + 40;
  auto lStart = std::make_unique<TKvOstraCandidate>(aSeed);
  // The rest of a batch stays off the sheet: the continuation fills it with other pieces only.
  const std::vector<std::int32_t> lAvailable = lStart->GetAvailablePieces();
  for (const std::int32_t i : lAvailable)
    if (const TKvOstraPiece& p = *theMyPieces->GetItem(i);
        p.GetSameStockGroupIndex() >= 0 && p.GetSameStockGroupCurrentMemberCount() > 1)
      RecordPlacedPiece(*lStart, i);
  // The loop below works on theVariants, so the outer list is set aside and put back at the end;
  // what the continuation left open is dropped then.
  TKvOstraVariants lOuter = std::move(theVariants);
  theVariants.clear();
  theVariants.push_back(std::move(lStart));
  const std::int32_t lTries = std::max(8, theTryConfig.NextStepTries);
  for (std::int32_t lStep = 0; lStep < 64 && !theVariants.empty(); ++lStep) {
    if (IsSearchStopped() || ElapsedMs() >= lDeadline) break;
    std::unique_ptr<TKvOstraCandidate> v = std::move(theVariants.back());
    theVariants.pop_back();
    // A variant that is not done goes back to the end of the list, where the next step takes it up
    // again.
    if (!ContinueVariant(*v, lTries, false, false, lDeadline)) theVariants.push_back(std::move(v));
  }
  theVariants = std::move(lOuter);
}

void TKvOstraOptimizer::SeedSameStockBatches() {
  if (!theHasSameStockGroups) return;
  const auto lGroups = static_cast<std::int32_t>(theSameStockTargets.Targets.size());
  const std::int64_t lEnd = ostra::BatchSeedBudgetEndMs(ElapsedMs(), theHardLimitMs);
  TKvOstraVariants lSeeds;
  for (std::int32_t g = 0; g < lGroups; ++g) {
    const std::int64_t lNow = ElapsedMs();
    if (IsSearchStopped() || lNow >= lEnd) break;
    if (theSameStockTargets.Targets[g] <= 1) continue;
    SeedGroupBatches(g, ostra::GroupShareDeadlineMs(lNow, lEnd, lGroups - g), lSeeds);
  }
  for (std::unique_ptr<TKvOstraCandidate>& e : theSameStockExactSeeds)
    lSeeds.push_back(std::make_unique<TKvOstraCandidate>(*e));
  // The empty sheet is a start too, so the later search is not bound to the seeds. It holds no
  // pieces and therefore skips the finishing below.
  lSeeds.push_back(std::make_unique<TKvOstraCandidate>(*theMyPieces, &theConfiguration));
  for (const std::unique_ptr<TKvOstraCandidate>& lSeed : lSeeds) {
    if (lSeed->Count() > 0) {
      // A seed is used in three ways, each on its own copy: closed and reported as finished,
      // filled by a short continuation, and left in theVariants for the later search. One that
      // cannot be closed is not reported, but still goes the other two ways.
      TKvOstraCandidate lFinished(*lSeed);
      bool lClosed = true;
      while (lClosed && lFinished.GetSegment() != nullptr) lClosed = lFinished.CloseSegment();
      if (lClosed) FinishedVariant(lFinished);
      if (!IsSearchStopped()) ContinueBatchSeed(*lSeed);
    }
    auto lRoot = std::make_unique<TKvOstraCandidate>(*lSeed);
    lRoot->SetFirstLevel(false);
    theVariants.push_back(std::move(lRoot));
  }
}
