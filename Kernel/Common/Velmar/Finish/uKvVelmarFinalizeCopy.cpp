/*
 * Works on clones, so the source layout keeps its state whatever the finishing does to a copy.
 * FinalizeCandidateCopy finishes a first clone through FinishAndTest; one that is finished but
 * invalid goes on to the demotion, a refused one is dropped, and a fresh clone stripped of its
 * remnants is the last resort. The look-ahead comparisons take that same path, keep a number from
 * the copy and discard the rest. Profile slots and spacing counters are members updated without
 * locking, so one finisher must not be used by two threads at once.
 */
#include "Velmar/Finish/uKvVelmarFinalizeCopy.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "Velmar/Finish/uKvVelmarFinalize.h"
#include "Velmar/Model/uKvVelmarErrors.h"
#include "uZrApplication.h"
#include "uZrLog.h"

namespace {

// So low that adding the 1e-7 tolerance leaves the double unchanged: two layouts that both fail to
// finish compare as equal, and neither is reported better.
constexpr double cNoPreview = -1e300;

// The steady clock never runs backwards, so a change of the system time cannot produce a negative
// duration.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Elapsed milliseconds added to a counter on leaving the scope, when profiling.
class TMsScope {
 public:
  // With profiling off the sink is null and the clock is not read, neither here nor in the
  // destructor.
  TMsScope(bool aOn, std::int64_t& aSink) : theSink(aOn ? &aSink : nullptr), theStart(aOn ? NowMs() : 0) {}
  // A copy would add the same elapsed time a second time when it is destroyed.
  TMsScope(const TMsScope&) = delete;
  TMsScope& operator=(const TMsScope&) = delete;
  ~TMsScope() {
    if (theSink != nullptr) *theSink += NowMs() - theStart;
  }

 private:
  std::int64_t* theSink;
  std::int64_t theStart;
};

// Reuse switched off on a candidate for a scope, and on again however the scope ends.
class TReuseOff {
 public:
  // The earlier value is remembered rather than assumed true, so a candidate whose reuse was
  // already off stays off afterwards. The candidate is held by reference and must outlive this
  // object.
  explicit TReuseOff(TKvVelmarCandidate& aC) : theC(aC), theWas(aC.Material.Reusable.Enabled) {
    aC.Material.Reusable.Enabled = false;
  }
  TReuseOff(const TReuseOff&) = delete;
  TReuseOff& operator=(const TReuseOff&) = delete;
  ~TReuseOff() { theC.Material.Reusable.Enabled = theWas; }

 private:
  TKvVelmarCandidate& theC;
  bool theWas;
};

// The first span may run in either direction, the second must be ascending. Spans that only touch
// do not overlap: (10, 0) against (10, 20) compares 10 < 10 and gives false.
bool SpansOverlap(std::int64_t aA0, std::int64_t aA1, std::int64_t aB0, std::int64_t aB1) {
  return std::max(std::min(aA0, aA1), aB0) < std::min(std::max(aA0, aA1), aB1);
}

// Every cut closer to a parallel one than the machine allows, once for each such neighbour.
std::vector<TVelmarCut> OffendingCuts(const TKvVelmarCandidate& aC) {
  std::vector<TVelmarCut> lOut;
  const std::int64_t lKerf = aC.Material.Kerf;
  // Distances are measured between cut lines, so the kerf is added to the required gap. With a
  // kerf of 30 and a minimum of 100 the limit is 130: a distance of 129 offends, 130 does not.
  const std::int64_t lLimit = lKerf + aC.Device.MinCutDistance;
  if (aC.Device.MinCutDistance <= 0) return lOut;
  for (std::size_t lI = 0; lI < aC.Cuts.size(); ++lI) {
    for (std::size_t lJ = lI + 1; lJ < aC.Cuts.size(); ++lJ) {
      const TVelmarCut& lA = aC.Cuts[lI];
      const TVelmarCut& lB = aC.Cuts[lJ];
      if (lA.Direction != lB.Direction) continue;
      const TVelmarCutInterval lIa = VelmarCutInterval(lA);
      const TVelmarCutInterval lIb = VelmarCutInterval(lB);
      const std::int64_t lD = std::llabs(lIa.Line - lIb.Line);
      // Two distances below the limit are let through: 0, cuts on the same line, and exactly one
      // kerf. The cuts must also run side by side over some stretch; spans that merely meet at an
      // end do not count.
      if (lD > 0 && lD < lLimit && lD != lKerf && std::max(lIa.Span0, lIb.Span0) < std::min(lIa.Span1, lIb.Span1)) {
        lOut.push_back(lA);
        lOut.push_back(lB);
      }
    }
  }
  return lOut;
}

// True when the cut lies exactly on one of the step's two edges parallel to it and shares some
// length with that edge. A cut through the middle of the step, or one a little beside it, does not
// match. Only the first end gives the line, which relies on horizontal cuts having equal Y and
// vertical ones equal X at both ends.
bool CutAlongStep(const TVelmarCut& aCut, const TVelmarRect& aStep) {
  if (aCut.Direction == vcdHorizontal) {
    return (aCut.Y1 == aStep.Y || aCut.Y1 == aStep.Bottom()) && SpansOverlap(aCut.X1, aCut.X2, aStep.X, aStep.End());
  }
  return (aCut.X1 == aStep.X || aCut.X1 == aStep.End()) && SpansOverlap(aCut.Y1, aCut.Y2, aStep.Y, aStep.Bottom());
}

void DefaultWarn(const std::string& aMessage) { ZrApplication().Log().Warning(aMessage); }

}  // namespace

// The order of the words decides when a kind holds several: "finalized-score-plain-waste-fallback"
// counts in slot 2, because "fallback" is tried last. Slot 0 takes the kinds without a known word,
// hence the + 1.
int VelmarFinalizeSlotOf(const std::string& aKind) {
  static constexpr const char* cWords[] = {"projected-reuse", "finalized-score",  "locked-late-fill",
                                           "fewer-remnants",  "mandatory-safety", "fallback"};
  for (int lI = 0; lI < 6; ++lI) {
    if (aKind.find(cWords[lI]) != std::string::npos) return lI + 1;
  }
  return 0;
}

const char* VelmarFinalizeSlotName(int aSlot) {
  static constexpr const char* cNames[cVelmarFinalizeSlots] = {
      "emit",           "projected-reuse",    "finalized-score", "locked-late-fill",
      "fewer-remnants", "mandatory-observer", "emit-fallback"};
  return aSlot >= 0 && aSlot < cVelmarFinalizeSlots ? cNames[aSlot] : "";
}

// The settings are kept by reference, so they must outlive the finisher, and later changes to them
// take effect in the next call.
TVelmarCandidateFinisher::TVelmarCandidateFinisher(const TVelmarJudgeSettings& aSettings, TFinish aFinish, TWarn aWarn)
    : theSettings(aSettings), theFinish(std::move(aFinish)), theWarn(std::move(aWarn)) {
  // The lambda is needed because a std::function with one parameter cannot use the default probe
  // argument of FinalizeReusableStairs.
  if (!theFinish) theFinish = [](TKvVelmarCandidate& aC) { FinalizeReusableStairs(aC); };
  if (!theWarn) theWarn = DefaultWarn;
}

bool TVelmarCandidateFinisher::LayoutValid(const TKvVelmarCandidate* aCandidate) {
  return CandidateAcceptable(aCandidate, SpacingCounters());
}

// The leading :: selects the free function; without it the name would find this one-argument
// member and the call would not compile.
bool TVelmarCandidateFinisher::DerivedParallelCutSpacingOK(const TKvVelmarCandidate* aCandidate) {
  return ::DerivedParallelCutSpacingOK(aCandidate, SpacingCounters());
}

bool TVelmarCandidateFinisher::DemoteCutSpacingReusables(TKvVelmarCandidate* aCandidate) {
  // Demotion is tried only when cut spacing is what fails: a layout that cannot be separated, or
  // that breaks an edge gate, would not be helped by giving up remnants. The null test must stay
  // first, since the later tests use the candidate.
  if (aCandidate == nullptr || aCandidate->ReusableWaste.empty() || !CandidateDecomposable(aCandidate) ||
      !EdgeGateOK(aCandidate) || !LengthEdgeGateOK(aCandidate) || DerivedParallelCutSpacingOK(aCandidate)) {
    return false;
  }
  TKvVelmarCandidate& lC = *aCandidate;
  const std::vector<TVelmarCut> lOffending = OffendingCuts(lC);
  if (lOffending.empty()) return false;
  bool lDemoted = false;
  // Running from the back keeps the indices still to be visited correct after an erase.
  for (std::size_t lI = lC.ReusableWaste.size(); lI-- > 0;) {
    const TVelmarStairWaste& lStair = lC.ReusableWaste[lI];
    const bool lHit = std::any_of(lStair.Steps.begin(), lStair.Steps.end(), [&](const TVelmarRect& aStep) {
      return std::any_of(lOffending.begin(), lOffending.end(),
                         [&](const TVelmarCut& aCut) { return CutAlongStep(aCut, aStep); });
    });
    if (!lHit) continue;
    // The steps are copied before the erase, because lStair refers into the list being changed.
    // Every step becomes a waste rectangle of its own, so the area stays accounted for.
    lC.Waste.insert(lC.Waste.end(), lStair.Steps.begin(), lStair.Steps.end());
    lC.ReusableWaste.erase(lC.ReusableWaste.begin() + static_cast<std::ptrdiff_t>(lI));
    lDemoted = true;
  }
  if (!lDemoted) return false;
  // The suggestions belonged to the remnants before the demotion and must not survive it.
  lC.SuggestedReusable.clear();
  // From here on the candidate has changed even if the result is false or the finishing throws, so
  // the caller must then discard it, as FinalizeCandidateCopy does by replacing its copy.
  theFinish(lC);
  if (!LayoutValid(&lC)) return false;
  RescoreCandidate(lC, theSettings);
  return true;
}

// The order matters: validity and area balance can only be judged on the finished lists, and
// scores are worth computing only for a copy that passed both. Invalid means finished but failing
// a gate, so the demotion may still work on it; Refused means an exception stopped the work.
// Exceptions other than the two caught here go through to the caller.
TVelmarCandidateFinisher::TFinishResult TVelmarCandidateFinisher::FinishAndTest(TKvVelmarCandidate& aCopy,
                                                                                const std::string& aKind,
                                                                                const char* aStage) {
  try {
    theFinish(aCopy);
    if (!LayoutValid(&aCopy)) return TFinishResult::Invalid;
    UnreusedAreaConservation(aCopy);
  } catch (const EVelmarCapExceeded& lE) {
    Warn(aCopy, aKind, aStage, lE);
    return TFinishResult::Refused;
  } catch (const EVelmarAreaConservation& lE) {
    Warn(aCopy, aKind, aStage, lE);
    return TFinishResult::Refused;
  }
  RescoreCandidate(aCopy, theSettings);
  return TFinishResult::Valid;
}

void TVelmarCandidateFinisher::Warn(const TKvVelmarCandidate& aCopy, const std::string& aKind, const char* aStage,
                                    const Exception& aError) {
  theWarn(fmt::format("Velmar roll {}: {} of a \"{}\" copy refused ({}): {}", aCopy.Roll.Id, aStage, aKind,
                      aError.ClassName(), aError.Message()));
}

std::unique_ptr<TVelmarOptimizerCandidate> TVelmarCandidateFinisher::PlainWasteCopy(
    const TVelmarOptimizerCandidate& aSource, TVelmarFinalizeSlot& aSlot, const std::string& aKind) {
  TMsScope lTime(theSettings.FinalizeProfile, aSlot.PlainMs);
  // The clone is taken from the source again, not from the copy that failed, so nothing of the
  // failed attempt is carried over.
  std::unique_ptr<TVelmarOptimizerCandidate> lCopy = CloneCandidate(aSource, theSettings);
  for (const TVelmarStairWaste& lStair : lCopy->ReusableWaste) {
    lCopy->Waste.insert(lCopy->Waste.end(), lStair.Steps.begin(), lStair.Steps.end());
  }
  lCopy->ReusableWaste.clear();
  lCopy->SuggestedReusable.clear();
  ++aSlot.PlainAttempts;
  TFinishResult lResult = TFinishResult::Invalid;
  {
    // The inner block ends the switch-off before the copy is returned, so the caller gets a layout
    // with its original reuse setting. Finishing, testing and rescoring all run while it is off.
    TReuseOff lOff(*lCopy);
    lResult = FinishAndTest(*lCopy, aKind, "the plain-waste fallback");
  }
  if (lResult != TFinishResult::Valid) return nullptr;
  ++aSlot.PlainValid;
  return lCopy;
}

bool TVelmarCandidateFinisher::FinalizeCandidateCopy(const TVelmarOptimizerCandidate* aSource,
                                                     std::unique_ptr<TVelmarOptimizerCandidate>& aResult,
                                                     const std::string& aKind, std::string* aFinalKind) {
  // The old result is destroyed before the source is read, so aSource must not be the object
  // aResult owns.
  aResult.reset();
  TVelmarFinalizeSlot& lSlot = theProfile[static_cast<std::size_t>(VelmarFinalizeSlotOf(aKind))];
  if (theSettings.FinalizeProfile) ++lSlot.Calls;
  // The total covers every way tried, including a demotion, whose time appears in neither the
  // primary nor the plain-waste counter.
  TMsScope lTotal(theSettings.FinalizeProfile, lSlot.TotalMs);
  // A source whose own cuts are already too close is turned down at once, without a finishing or a
  // fallback.
  if (aSource == nullptr || !DerivedParallelCutSpacingOK(aSource)) return false;
  std::unique_ptr<TVelmarOptimizerCandidate> lCopy;
  bool lOk = false;
  {
    TMsScope lPrimary(theSettings.FinalizeProfile, lSlot.PrimaryMs);
    lCopy = CloneCandidate(*aSource, theSettings);
    const TFinishResult lResult = FinishAndTest(*lCopy, aKind, "the finishing");
    lOk = lResult == TFinishResult::Valid;
    // A refused copy is half finished: it is dropped, so no demotion can start from it.
    if (lResult == TFinishResult::Refused) lCopy.reset();
  }
  std::string lKind = aKind;
  if (!lOk) {
    ++lSlot.Rejects;
    bool lDemoted = false;
    try {
      // After a refusal lCopy is null, which the demotion answers with false, so control passes
      // straight to the plain-waste copy.
      lDemoted = DemoteCutSpacingReusables(lCopy.get());
    } catch (const EVelmarCapExceeded& lE) {
      Warn(*aSource, aKind, "the cut-spacing demotion", lE);
    }
    if (lDemoted) {
      lKind += "-cut-spacing-demotion";
    } else {
      // The assignment also frees a copy that the demotion left partly changed.
      lCopy = PlainWasteCopy(*aSource, lSlot, aKind);
      if (lCopy == nullptr) return false;
      // The suffix records the way taken: "projected-reuse-net" becomes
      // "projected-reuse-net-plain-waste-fallback".
      lKind += "-plain-waste-fallback";
    }
  }
  aResult = std::move(lCopy);
  if (aFinalKind != nullptr) *aFinalKind = lKind;
  return true;
}

bool TVelmarCandidateFinisher::FinalizeCandidateInPlace(std::unique_ptr<TVelmarOptimizerCandidate>& aCandidate,
                                                        const std::string& aKind) {
  // A separate result pointer is needed because FinalizeCandidateCopy clears its output first,
  // which would destroy the candidate being read. On failure aCandidate keeps its old layout.
  std::unique_ptr<TVelmarOptimizerCandidate> lResult;
  if (!FinalizeCandidateCopy(aCandidate.get(), lResult, aKind)) return false;
  aCandidate = std::move(lResult);
  return true;
}

bool TVelmarCandidateFinisher::ProjectedReuseNet(const TVelmarOptimizerCandidate& aCandidate, double& aNet) {
  aNet = 0.0;
  std::unique_ptr<TVelmarOptimizerCandidate> lCopy;
  if (!FinalizeCandidateCopy(&aCandidate, lCopy, "projected-reuse-net")) return false;
  // Both figures come from the rescoring of the finished copy, not from the candidate passed in,
  // whose own figures stay as they are.
  aNet = lCopy->IncomeBoost - lCopy->ReuseHandlingCost;
  return true;
}

double TVelmarCandidateFinisher::FinalizedScorePreview(const TVelmarOptimizerCandidate* aCandidate) {
  std::unique_ptr<TVelmarOptimizerCandidate> lCopy;
  if (!FinalizeCandidateCopy(aCandidate, lCopy, "finalized-score-preview")) return cNoPreview;
  return SearchScore(*lCopy);
}

// Candidate and best are each finished on a copy, so one call can cost two full finishings. A
// candidate that cannot be finished never wins, and a best that cannot be finished loses to one
// that can. The ranking, the value and the final tie-break read the unfinished layouts; only the
// two nets come from finished copies.
bool TVelmarCandidateFinisher::IsBetterByProjectedReuse(const TVelmarOptimizerCandidate* aCandidate,
                                                        const TVelmarOptimizerCandidate* aBest) {
  if (aCandidate == nullptr) return false;
  if (theSettings.RequiredTest) {
    if (!theSettings.RequiredTest(*aCandidate)) return false;
    if (aBest != nullptr && !theSettings.RequiredTest(*aBest)) return true;
  }
  double lNet = 0.0;
  if (!ProjectedReuseNet(*aCandidate, lNet)) return false;
  if (aBest == nullptr) return true;
  double lBestNet = 0.0;
  if (!ProjectedReuseNet(*aBest, lBestNet)) return true;
  const int lOrder = CompareCandidates(*aCandidate, *aBest, theSettings);
  if (lOrder != 0) return lOrder > 0;
  // Remnant worth and handling are left out here, because they are compared separately through the
  // nets.
  auto lValue = [](const TKvVelmarCandidate& aC) { return aC.Income - aC.WasteCost - aC.CuttingCost; };
  const double lD = lValue(*aCandidate) - lValue(*aBest);
  if (std::abs(lD) > 1e-7) return lD > 0;
  // Reached only when the values agree within 1e-7: with equal values, nets of 12.5 and 12.0
  // decide for the candidate.
  if (std::abs(lNet - lBestNet) > 1e-7) return lNet > lBestNet;
  return CandidateTieBreak(*aCandidate, *aBest);
}

bool TVelmarCandidateFinisher::IsBetterForIncumbent(const TVelmarOptimizerCandidate* aCandidate,
                                                    const TVelmarOptimizerCandidate* aBest) {
  return theSettings.ReuseLookahead ? IsBetterByProjectedReuse(aCandidate, aBest)
                                    : IsBetterCandidate(aCandidate, aBest, theSettings);
}

bool TVelmarCandidateFinisher::IsBetterByFinalizedPreview(const TVelmarOptimizerCandidate* aCandidate,
                                                          const TVelmarOptimizerCandidate* aBest) {
  // Scores are compared only between layouts of the same pieces, so the preview measures the
  // arrangement and not a different choice of pieces. A null on either side also ends here.
  if (!SamePlacedPieces(aCandidate, aBest)) return false;
  return FinalizedScorePreview(aBest) + 1e-7 < FinalizedScorePreview(aCandidate);
}
