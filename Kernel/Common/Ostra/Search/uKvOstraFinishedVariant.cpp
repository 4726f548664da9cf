// The end of one branch of the search: a layout without an open segment is polished on copies, checked against
// the machine and the cut excess a last time, booked against the best figures and published.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "Base/uKvUnitScales.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "uZrExceptions.h"

// Income less cost including the boosts of both, plus the acceptance boost when the layout carries
// a grouping state.
double TKvOstraOptimizer::CandidateProfit(const TKvOstraCandidate& aCandidate) {
  double lProfit =
      aCandidate.GetIncome() + aCandidate.GetIncomeBoost() - aCandidate.GetCost() - aCandidate.GetCostBoost();
  if (const TKvSameStockGroupingState* lGrouping = aCandidate.GetSameStockGrouping())
    lProfit += lGrouping->AcceptanceBoost;
  return lProfit;
}

// Dropping shifts can disturb the layout, so it is normalised afterwards against the shift count
// that remains. A false result tells the caller to give up the copy.
bool TKvOstraOptimizer::RenormalizePolished(TKvOstraCandidate& aCandidate) {
  aCandidate.RemoveUnnecessaryShifts(false, false);
  return aCandidate.NormalizeLayoutAfterAction(false, aCandidate.GetTotalShiftCount());
}

// Failure is reported by an exception, never by a false result. The strict machine check takes the
// place of the overlap check when blade reach is enabled.
bool TKvOstraOptimizer::CheckFinalHandoff(TKvOstraCandidate& aCandidate, std::string_view aTag) {
  const TKvConfiguration& c = *aCandidate.GetConfiguration();
  if (c.BladeReachEnabled) {
    std::string lMessage;
    if (!aCandidate.CheckMachineFitSegLocalStrict(lMessage))
      throw Exception("Rule 0 machine-envelope backstop [" + std::string(aTag) +
                      "]: candidate reached final handoff invalid: " + lMessage);
  } else if (c.CutExcess > 0 && aCandidate.CheckCutExcessOverlapsPhys()) {
    throw Exception("Rule 0 cut-excess backstop [" + std::string(aTag) + "]: candidate reached final handoff invalid");
  }
  return true;
}

// Each step works on a copy of the working layout; a copy that is kept becomes the working layout (owned in
// aOwned), one that is not is dropped. aStopped tells that the search stopped between two steps.
void TKvOstraOptimizer::PolishFinished(TKvOstraCandidate*& aWork, std::unique_ptr<TKvOstraCandidate>& aOwned,
                                       bool& aStopped) {
  const TKvConfiguration& c = theConfiguration;
  // Takes over the copy and frees the one adopted before, so aWork must be read again after each
  // step.
  const auto lAdopt = [&](std::unique_ptr<TKvOstraCandidate>& aCopy) {
    aOwned = std::move(aCopy);
    aWork = aOwned.get();
  };
  // Set before the first step, so that each early return reports a stop; only the end of the
  // function clears it.
  aStopped = true;
  if (IsSearchStopDue()) return;
  auto lMerged = std::make_unique<TKvOstraCandidate>(*aWork);
  if (lMerged->MergeWasteSeparatedOnlyByWasteCut() > 0 && RenormalizePolished(*lMerged)) lAdopt(lMerged);
  lMerged.reset();

  if (IsSearchStopDue()) return;
  auto lTrimmed = std::make_unique<TKvOstraCandidate>(*aWork);
  lTrimmed->TrimRightReusableGaps();
  // An unchanged profit means the trim gained nothing, and the copy is dropped.
  if (CandidateProfit(*lTrimmed) != CandidateProfit(*aWork)) lAdopt(lTrimmed);
  lTrimmed.reset();

  // Tested on the working layout because the merge and the trim may have replaced it.
  if (c.CutExcess > 0 && aWork->CheckCutExcessOverlapsPhys())
    throw Exception("Rule 0 cut-excess backstop fired inside FinishedVariant");

  if (IsSearchStopDue()) return;
  if (c.MaxRecycleLongerDim > 0 || c.MaxRecycleShorterDim > 0) {
    auto lPromoted = std::make_unique<TKvOstraCandidate>(*aWork);
    lPromoted->PromotePlainWasteToRecyclable();
    bool lKeep = true;
    if (lPromoted->GetRecyclableWasteField() != aWork->GetRecyclableWasteField())
      lKeep = RenormalizePolished(*lPromoted);
    // Normalising may change the recyclable area again, hence the second comparison.
    if (lKeep && lPromoted->GetRecyclableWasteField() != aWork->GetRecyclableWasteField()) lAdopt(lPromoted);
  }

  if (IsSearchStopDue()) return;
  // The last checks run on one more copy that is always adopted, so after a full polish aWork
  // points into aOwned and no longer to the caller's layout.
  auto lChecked = std::make_unique<TKvOstraCandidate>(*aWork);
  if (c.BladeReachEnabled) {
    std::string lMessage;
    if (!lChecked->CheckMachineFitSegLocalStrict(lMessage))
      throw Exception("Rule 0 strict machine backstop before scoring: " + lMessage);
  } else if (c.CutExcess > 0 && !lChecked->ApplySolvedPhysicalPositions()) {
    throw Exception("Rule 0 physical-position backstop before scoring");
  }
  lAdopt(lChecked);
  aStopped = false;
}

double TKvOstraOptimizer::BookFinished(TKvOstraCandidate& aWork) {
  const TKvConfiguration& c = theConfiguration;
  const double lScore = GetCandidateScore(aWork);
  // Publishing has its own gate: a layout may improve the best score and still not be publishable.
  const bool lPublish = lScore > theOnFoundBetterGate && IsSameStockPublishable(aWork);
  // Either kind of progress leaves the fast methods and restarts their clock.
  if (lScore > theBestScore || lPublish) {
    theFastMethodSwitchMs = ElapsedMs();
    theFastMethod = false;
    theVeryFastMethod = false;
  }
  if (lScore > theBestScore) {
    theExpansionsSinceBetter = 0;
    theBestUsedField = static_cast<double>(aWork.GetUsedField());
    theBestUsedWeight = static_cast<double>(aWork.GetUsedWeight());
    theBestScore = lScore;
    theBestWaste = aWork.GetWasteField() + aWork.GetRecyclableWasteField();
    // A layout with remnants keeps the cost bounds: its remnants may be worth more than their material.
    if (aWork.GetRecyclableWaste().empty()) {
      // The waste area in square metres, the unit the price and the weight are given in.
      const double w = static_cast<double>(aWork.GetWasteField()) / KvUnitsPerSquareMeter;
      theBestCost = std::min(theBestCost, aWork.GetCost());
      theBestLayoutCost = std::min(theBestLayoutCost, aWork.GetCost() - aWork.GetReuseCostOffset());
      // Waste material plus its disposal by weight: 0.5 square metres at a price of 10, with 25 kg
      // per square metre and 0.2 per kg, cost 5 + 2.5 = 7.5.
      theBestPrunableCost =
          std::min(theBestPrunableCost, c.PricePerSqM * w + w * c.WeightOfSqM * c.UtilizationCostPerKg);
    }
  }
  if (theSearchTrace) TraceFinished(aWork, lScore, lScore > theBestScore, lPublish);
  if (lPublish) {
    // The gate rises even when no callback is set, so later layouts must beat this score.
    theOnFoundBetterGate = lScore;
    if (OnFoundBetter) {
      // The receiver gets the layout bound to the root configuration instead of the one it was
      // searched with.
      aWork.SetConfiguration(RootConfigurationPointer());
      OnFoundBetter(aWork);
    }
  }
  return lScore;
}

// Takes a closed layout through the final check, polishing, booking and the reflection attempt. A
// stop during polishing abandons it unbooked, although it has already been counted as a
// combination.
void TKvOstraOptimizer::FinishedVariant(TKvOstraCandidate& aCandidate) {
  if (aCandidate.Count() > 0) CheckFinalHandoff(aCandidate, "pre-fv");
  theCombinationCount.fetch_add(1, std::memory_order_relaxed);
  if (OnProgress) OnProgress();
  // An empty layout counts as a combination and reports progress, but has nothing to polish or
  // score.
  if (aCandidate.Count() == 0) return;

  TKvOstraCandidate* lWork = &aCandidate;
  std::unique_ptr<TKvOstraCandidate> lOwned;
  bool lStopped = false;
  PolishFinished(lWork, lOwned, lStopped);
  if (lStopped) return;
  // Recorded before the batch test, so layouts with an incomplete batch are noted too, though they
  // are not booked.
  RecordGroupingAlternative(*lWork);
  if (!IsSameStockBatchComplete(*lWork)) return;
  const double lScore = BookFinished(*lWork);
  // Comes after booking, as it needs the score of the polished layout.
  TryNearEndReflection(*lWork, lScore);
}

void TKvOstraOptimizer::TraceFinished(const TKvOstraCandidate& aWork, double aScore, bool aBetter,
                                      bool aPublished) const {
  theSearchTrace->Write(fmt::format("finished ms={} pieces={} score={:.6f} waste={} reusable={} better={} published={}",
                                    ElapsedMs(), aWork.Count(), aScore, aWork.GetWasteField(),
                                    aWork.GetRecyclableWasteField(), aBetter ? 1 : 0, aPublished ? 1 : 0));
}

// Gathers the counters for the profile file. The result of the write is ignored, so a file that
// fails does not affect the run.
void TKvOstraOptimizer::WriteRunProfile(bool aFailed) const noexcept {
  if (theProfileFileName.empty()) return;
  TKvOstraRunProfile lProfile;
  lProfile.ElapsedMs = ElapsedMs();
  // Relaxed loads suffice, as each counter is read for itself and orders no other data.
  lProfile.VariantsExpanded = theVariantsExpanded.load(std::memory_order_relaxed);
  lProfile.Combinations = theCombinationCount.load(std::memory_order_relaxed);
  lProfile.ValidationRejects = theValidationRejectCount.load(std::memory_order_relaxed);
  lProfile.SafetyNetRejects = theFvSafetyNetRejectCount.load(std::memory_order_relaxed);
  // A best score that is not finite stands for no layout booked yet.
  lProfile.HaveBest = std::isfinite(theBestScore);
  lProfile.BestScore = theBestScore;
  lProfile.BestWaste = theBestWaste;
  lProfile.Cancelled = theCancelled.load();
  lProfile.Failed = aFailed;
  if (theSearchTrace) {
    lProfile.TraceLines = theSearchTrace->LinesWritten();
    lProfile.TraceLinesDropped = theSearchTrace->LinesDropped();
  }
  WriteOstraRunProfile(theProfileFileName, lProfile);
}
