#include "Velmar/Run/uKvVelmarRun.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "Velmar/Fill/uKvVelmarBeam.h"
#include "Velmar/Fill/uKvVelmarFillSpace.h"
#include "Velmar/Fill/uKvVelmarFromEmpty.h"
#include "Velmar/Fill/uKvVelmarLeafOptions.h"
#include "Velmar/Fill/uKvVelmarRecursiveFill.h"
#include "Velmar/Finish/uKvVelmarJudge.h"
#include "Velmar/Finish/uKvVelmarLayoutGates.h"
#include "Velmar/Model/uKvVelmarInput.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Run/uKvVelmarFinalists.h"
#include "Velmar/Run/uKvVelmarResidual.h"
#include "Velmar/Search/uKvVelmarBaseTrace.h"
#include "Velmar/Search/uKvVelmarContenders.h"
#include "Velmar/Search/uKvVelmarDefectStack.h"
#include "Velmar/Search/uKvVelmarRequired.h"
#include "Velmar/Search/uKvVelmarRunSetup.h"
#include "Velmar/Search/uKvVelmarSeeds.h"
#include "Velmar/Search/uKvVelmarSegmentLayout.h"
#include "Velmar/Search/uKvVelmarStripSearch.h"
#include "uZrExceptions.h"

namespace {

// The candidates the search hands back are held as optimiser candidates; one of the plain kind is copied into one.
std::unique_ptr<TVelmarOptimizerCandidate> AsOptimizerCandidate(std::unique_ptr<TKvVelmarCandidate> aCandidate,
                                                                const TVelmarJudgeSettings& aJudge) {
  if (!aCandidate) return nullptr;
  if (auto* lOwn = dynamic_cast<TVelmarOptimizerCandidate*>(aCandidate.get())) {
    aCandidate.release();
    return std::unique_ptr<TVelmarOptimizerCandidate>(lOwn);
  }
  return CloneCandidate(*aCandidate, aJudge);
}

// One run of one optimiser. The candidates it builds are its own and go when it ends; the optimiser keeps the run
// state and the work meter the search shares.
class TVelmarRun {
 public:
  explicit TVelmarRun(TKvVelmarOptimizer& aOptimizer) : theOpt(aOptimizer) {}

  void Execute();

 private:
  bool Stopped() { return theOpt.OptionalPriorityMode() ? theOpt.StopRequested() : theOpt.SearchShouldStop(); }
  void BaseTrace(const std::string& aText) const;
  void RequiredTrace(const std::string& aText) const;
  void Body();
  bool SetUp(std::vector<TPendingPiece>& aPending, int& aMandatoryEntries);
  void SearchStrips(const std::vector<TPendingPiece>& aPending, int aMandatoryEntries);
  void SetUpSeeds();
  void OfferSeeds(const std::vector<TPendingPiece>& aPending);
  void FinalizeIncumbent();
  TVelmarResidualSetup ResidualSetup() const;
  void SearchResidual(const std::vector<TPendingPiece>& aPending);
  void MandatorySafety(const std::vector<TPendingPiece>& aPending);
  TVelmarFinalistSetup FinalistSetup() const;
  void ChooseFinalist();
  void OfferDefectStack();
  void LaySegments();
  void SetUpFill();
  // Takes aResult as the layout of its form when it is better, and as the best when better still.
  void TakeFormResult(std::unique_ptr<TVelmarOptimizerCandidate> aResult,
                      std::unique_ptr<TVelmarOptimizerCandidate>& aForm);
  void SearchBeams();
  void RepairStrips();
  void RestartFromEmpty();
  void FinalizeBothForms();
  void HandOver();
  void EndOfRun();
  // Keeps the finished copy of aSource as the layout to hand over when it is better than the one kept.
  void OfferFinal(const TVelmarOptimizerCandidate* aSource, const std::string& aKind, bool aAlways);

  TKvVelmarOptimizer& theOpt;
  std::uint64_t theStart = 0;
  TVelmarRunSwitches theSwitches;
  TVelmarJudgeSettings theJudge;
  TVelmarStripRules theRules;
  std::unique_ptr<TVelmarCandidateFinisher> theFinisher;
  bool theRequiredTrace = false;
  int thePieceCount = 0;
  TVelmarOffer theOffer;
  // The strip search ended on its hard work cap or hard deadline; the layout it kept apart for a required anchor.
  bool theHardExhausted = false;
  std::unique_ptr<TKvVelmarCandidate> thePrivateSeed;
  std::unique_ptr<TVelmarBaseTrace> theBaseTrace;
  TVelmarSeedSetup theSeedSetup;
  std::unique_ptr<TVelmarSeedPhase> theSeeds;
  // The base contenders the strip search keeps; null when the run keeps none.
  std::unique_ptr<TVelmarContenders> theContenders;
  // The recursive fill of the run (also the late fill of the finalists).
  std::unique_ptr<TVelmarRunFill> theFill;
  // Forms a later phase replaced, kept while the run may still point at them.
  std::vector<std::unique_ptr<TVelmarOptimizerCandidate>> theRetired;
  // The best layout of the strip form (the incumbent) and of the segment form, and the better of the two.
  std::unique_ptr<TVelmarOptimizerCandidate> theIncumbent;
  std::unique_ptr<TVelmarOptimizerCandidate> theSegment;
  const TVelmarOptimizerCandidate* theBest = nullptr;
  // The steps and setting of the beam, repair and from-empty searches.
  TVelmarFillSteps theFillSteps;
  TVelmarFillSearchSetup theSearchSetup;
  // The finished layout to hand over and the layout it was finished from.
  std::unique_ptr<TVelmarOptimizerCandidate> theFinal;
  const TVelmarOptimizerCandidate* theFinalSource = nullptr;
};

void TVelmarRun::BaseTrace(const std::string& aText) const {
  if (!theOpt.Switches().BaseTrace) return;
  theOpt.WriteTrace(fmt::format("BASE_TRACE t={} {}", theOpt.NowTick() - theStart, aText));
}

void TVelmarRun::RequiredTrace(const std::string& aText) const {
  if (theRequiredTrace) theOpt.WriteTrace("KV_VELMAR_REQUIRED_TRACE " + aText);
}

void TVelmarRun::Execute() {
  theStart = theOpt.NowTick();
  BeginRunDeadlines(theOpt, theStart);
  const TVelmarGetEnv& lGetEnv = theOpt.RunGetEnv();
  theSwitches = lGetEnv ? ReadVelmarRunSwitches(lGetEnv, theOpt.Config().OptimizationPurpose)
                        : ReadVelmarRunSwitches([](const char* aName) { return std::getenv(aName); },
                                                theOpt.Config().OptimizationPurpose);
  TVelmarRunState& lRun = theOpt.RunState();
  lRun.FinalizeProfile = theSwitches.FinalizeProfile;
  lRun.AnchorMethod = theSwitches.AnchorMethod;
  theJudge = VelmarJudgeSettingsOf(theOpt, theSwitches);
  theRules = VelmarStripRulesOf(theOpt);
  theFinisher = std::make_unique<TVelmarCandidateFinisher>(theJudge);
  theBaseTrace = std::make_unique<TVelmarBaseTrace>(theOpt, theStart);
  if (VelmarContendersOn(theOpt))
    theContenders = std::make_unique<TVelmarContenders>(theOpt, theRules, theJudge, *theBaseTrace);
  try {
    Body();
  } catch (...) {
    EndOfRun();
    throw;
  }
  EndOfRun();
}

void TVelmarRun::Body() {
  std::vector<TPendingPiece> lPending;
  int lMandatoryEntries = 0;
  if (!SetUp(lPending, lMandatoryEntries)) return;
  theFill = std::make_unique<TVelmarRunFill>(theOpt, theRules, theSwitches, theJudge, *theFinisher, theBaseTrace.get(),
                                             thePieceCount);
  SetMainDeadline(theOpt, theStart);
  // Phase 1: the sole-host credit scope.
  theJudge.SoleHostScope = ComputeSoleHostCreditScope(theOpt.Pieces(), theJudge, [this](const TKvVelmarPiece& aPiece) {
    return PieceFitsRollConfig(aPiece, theOpt.Roll());
  });
  if (theJudge.SoleHostScope) BaseTrace("sole_host_credit active");
  // Phase 2: the width-fill seed; the exclusive seed follows the strip search, whose incumbent both are offered
  // against.
  SetUpSeeds();
  theOpt.NotePhase("seeds");
  if (!Stopped()) theSeeds->BuildWidthFill(lPending);
  // Phase 3: the strip search.
  theOpt.NotePhase("strip-search");
  const std::uint64_t lDfsStart = theOpt.NowTick();
  if (!Stopped()) SearchStrips(lPending, lMandatoryEntries);
  OfferSeeds(lPending);
  // Phase 4: the residual search over the incumbent and the contenders; phase 5: the mandatory safety (its late
  // fill is the finalists').
  theOpt.NotePhase("residual");
  const std::uint64_t lResidualStart = theOpt.NowTick();
  SearchResidual(lPending);
  MandatorySafety(lPending);
  // Phase 6: the finalists (the incumbent and the base contenders), each late-filled, and their winner; on a holed
  // roll the baseline stack of belts around the holes.
  theOpt.NotePhase("finalists");
  const std::uint64_t lLateFillStart = theOpt.NowTick();
  ChooseFinalist();
  RequiredTrace(fmt::format("completion_reserve dfs_ms={} residual_ms={} late_fill_ms={}", lResidualStart - lDfsStart,
                            lLateFillStart - lResidualStart, theOpt.NowTick() - lLateFillStart));
  if (VelmarRollHasHoles(theOpt.Roll())) OfferDefectStack();
  // Phase 7: the segment layout, only without a threshold.
  theOpt.NotePhase("segment");
  if (theOpt.Config().OptionalPriorityBelow < 1 && !Stopped()) LaySegments();
  // Phase 8: the recursive fill of both forms.
  theOpt.NotePhase("recursive-fill");
  if (!Stopped())
    RecursiveFillPhase(theOpt, theFill->Fill(), *theFinisher, {theIncumbent, theSegment, theBest, theRetired});
  // Phases 9 and 10: the beam fill and the large-neighbourhood repair of both forms, in the ordinary mode only.
  SetUpFill();
  if (theOpt.Config().OptionalPriorityBelow < 1) {
    theOpt.NotePhase("beam");
    if (theSwitches.Beam) SearchBeams();
    theOpt.NotePhase("repair");
    RepairStrips();
  }
  // Phase 11: the from-empty restart under budgets of its own.
  theOpt.NotePhase("from-empty");
  RestartFromEmpty();
  // Phase 12: both forms finished.
  theOpt.NotePhase("finish");
  FinalizeBothForms();
  HandOver();
}

bool TVelmarRun::SetUp(std::vector<TPendingPiece>& aPending, int& aMandatoryEntries) {
  const TVelmarOptimizerConfig& lConfig = theOpt.Config();
  const bool lThreshold = theOpt.OptionalPriorityMode();
  const bool lActiveSetup = lThreshold && theOpt.RunState().AbsoluteSetupDeadlineEnabled;
  const bool lSafety = RunMandatoryCoverageSafety(theOpt);
  theRequiredTrace = lSafety && theOpt.RequiredAnchor() != nullptr && theSwitches.RequiredTrace;
  const TVelmarOffer lOffer = CountOfferedUnits(theOpt, lActiveSetup);
  theOffer = lOffer;
  if (lOffer.DeadlineHit) return false;
  thePieceCount = static_cast<int>(std::min<std::int64_t>(lOffer.Total, std::numeric_limits<int>::max()));
  if (theRequiredTrace) {
    RequiredTrace(fmt::format(
        "run_begin required_source={} required_min={} threshold={} offered_mandatory={} offered_optional={} "
        "mixed={} total={}",
        theOpt.RequiredAnchor()->Id, theOpt.RequiredAnchorMinPlaced(), lConfig.OptionalPriorityBelow, lOffer.Mandatory,
        lOffer.Optional, lOffer.Mixed() ? 1 : 0, lOffer.Total));
  }
  // With a threshold and only optional units on offer there is nothing to search for.
  if (lThreshold && lOffer.Mandatory == 0 && lOffer.Optional > 0) return false;
  aPending = BuildPendingList(theOpt, lSafety, aMandatoryEntries);
  if (!SortRunPending(theOpt, aPending, lActiveSetup)) return false;
  return ChargeRequiredSourceSetup(theOpt);
}

void TVelmarRun::SearchStrips(const std::vector<TPendingPiece>& aPending, int aMandatoryEntries) {
  TVelmarStripSearchSetup lSetup;
  lSetup.Rules = &theRules;
  lSetup.Judge = &theJudge;
  lSetup.Switches = &theSwitches;
  lSetup.PlanningUnitTotal = thePieceCount;
  lSetup.PrivatePrefix = RunMandatoryCoverageSafety(theOpt);
  lSetup.Contenders = theContenders.get();
  TVelmarStripSearchResult lResult;
  SearchStripStacks(theOpt, lSetup, aPending, aMandatoryEntries, lResult);
  theIncumbent = AsOptimizerCandidate(std::move(lResult.Incumbent), theJudge);
  theBest = theIncumbent.get();
  theHardExhausted = lResult.HardExhausted;
  thePrivateSeed = std::move(lResult.PrivateSeed);
  if (!theIncumbent) {
    BaseTrace("dfs_done placed=none");
    return;
  }
  BaseTrace(fmt::format("dfs_done placed={} hard_expired={} hard_exhausted={} contenders={} work={}",
                        theIncumbent->PlacedCount(), theOpt.HardDeadlineCapReached() ? 1 : 0,
                        lResult.HardExhausted ? 1 : 0, theContenders ? theContenders->List().size() : 0,
                        theOpt.CurrentWorkConsumed()));
}

void TVelmarRun::SetUpSeeds() {
  theSeedSetup.Rules = &theRules;
  theSeedSetup.Judge = &theJudge;
  theSeedSetup.Finisher = theFinisher.get();
  theSeedSetup.PlanningUnitTotal = thePieceCount;
  theSeedSetup.FillLeaves = [this](const TVelmarOptimizerCandidate& aSeed) {
    return theFill->Fill().RunRecursiveFill(&aSeed);
  };
  theSeeds = std::make_unique<TVelmarSeedPhase>(theOpt, theSeedSetup, *theBaseTrace, theOffer);
}

// A kept seed joins the contenders, which the run then keeps even when the strip search kept none.
void TVelmarRun::OfferSeeds(const std::vector<TPendingPiece>& aPending) {
  if (!theSeeds->OfferWanted()) return;
  if (!theContenders) theContenders = std::make_unique<TVelmarContenders>(theOpt, theRules, theJudge, *theBaseTrace);
  theSeeds->BuildExclusiveAndOffer(aPending, theIncumbent.get(), *theContenders);
}

void TVelmarRun::OfferFinal(const TVelmarOptimizerCandidate* aSource, const std::string& aKind, bool aAlways) {
  std::unique_ptr<TVelmarOptimizerCandidate> lCopy;
  if (!theFinisher->FinalizeCandidateCopy(aSource, lCopy, aKind)) return;
  if (!aAlways && !IsBetterCandidate(lCopy.get(), theFinal.get(), theJudge)) return;
  theFinal = std::move(lCopy);
  theFinalSource = aSource;
}

void TVelmarRun::FinalizeIncumbent() {
  if (!theIncumbent) return;
  const bool lHoledBaseline = VelmarRollHasHoles(theOpt.Roll()) && theOpt.LayoutSwitches().BaselineHoles;
  OfferFinal(theIncumbent.get(), lHoledBaseline ? "finalize-holed-roll" : "finalize-reusable-stairs", true);
}

TVelmarResidualSetup TVelmarRun::ResidualSetup() const {
  TVelmarResidualSetup lSetup;
  lSetup.Rules = &theRules;
  lSetup.Judge = &theJudge;
  lSetup.Switches = &theSwitches;
  lSetup.BaseTrace = theBaseTrace.get();
  lSetup.PlanningUnitTotal = thePieceCount;
  lSetup.OrdinaryIncumbent = theIncumbent.get();
  lSetup.RequiredTrace = theRequiredTrace;
  lSetup.HardExhausted = theHardExhausted;
  lSetup.Mixed = theOffer.Mixed();
  // The fill layer's placement, with its series joins.
  lSetup.Leaf.Admissible = [this](const TKvVelmarCandidate& aC, const TFreeRectRef& aRect, const TStripOption& aO) {
    return LeafOptionAdmissible(aC, aRect, aO);
  };
  lSetup.Leaf.Apply = [this](TKvVelmarCandidate& aC, const TFreeRectRef& aRect, const TStripOption& aO) {
    return ApplyLeafOption(aC, aRect, aO, theOpt);
  };
  lSetup.Leaf.Regret = theFill->Setup().Regret;
  lSetup.Leaf.SeriesExtension = [this](const TKvVelmarCandidate& aC, const TFreeRectRef& aRect, TStripOption& aO) {
    return TVelmarFillSpace(theOpt, theRules).SeriesExtensionOK(aO, aRect.Rect, aC);
  };
  return lSetup;
}

void TVelmarRun::SearchResidual(const std::vector<TPendingPiece>& aPending) {
  if (!theOpt.OptionalPriorityMode() || !theIncumbent || Stopped()) return;
  std::unique_ptr<TVelmarOptimizerCandidate> lBetter =
      ResidualPhase(theOpt, ResidualSetup(), theIncumbent.get(), thePrivateSeed.get(), theContenders.get(), aPending);
  if (!lBetter) return;
  theIncumbent = std::move(lBetter);
  theBest = theIncumbent.get();
}

void TVelmarRun::MandatorySafety(const std::vector<TPendingPiece>& aPending) {
  if (!theOpt.OptionalPriorityMode() || !RunMandatoryCoverageSafety(theOpt) || !theIncumbent) return;
  const TVelmarResidualSetup lSetup = ResidualSetup();
  const TVelmarFinalistSetup lFinalistSetup = FinalistSetup();
  TVelmarFinalists lFinalists(theOpt, lFinalistSetup);
  RunMandatorySafety(
      theOpt, lSetup, *theFinisher, theIncumbent.get(), aPending,
      [&lFinalists](std::unique_ptr<TVelmarOptimizerCandidate>& aFill, const TVelmarOptimizerCandidate* aBase) {
        return lFinalists.LateFillVerdict(aFill, aBase);
      });
}

TVelmarFinalistSetup TVelmarRun::FinalistSetup() const {
  TVelmarFinalistSetup lSetup;
  lSetup.Judge = &theJudge;
  lSetup.Finisher = theFinisher.get();
  lSetup.Trace = theBaseTrace.get();
  lSetup.Contenders = theContenders.get();
  lSetup.LateFill = LateFillOn(theOpt, theOffer, theSwitches);
  lSetup.LateFillForced = theSwitches.LateFillForced == 1;
  lSetup.OfferedMandatory = theOffer.Mandatory;
  lSetup.OfferedOptional = theOffer.Optional;
  return lSetup;
}

// Each finalist's late fill is the recursive fill of its free area. Without contenders or a late fill the incumbent
// is finished as the only finalist.
void TVelmarRun::ChooseFinalist() {
  if (!theIncumbent) return;
  TVelmarFinalistSetup lSetup = FinalistSetup();
  lSetup.Fill = [this](const TVelmarOptimizerCandidate& aBase) { return theFill->Fill().LateFillCandidate(aBase); };
  TVelmarFinalists lFinalists(theOpt, lSetup);
  std::unique_ptr<TVelmarOptimizerCandidate> lWinner;
  if (!lFinalists.SelectFinalist(theIncumbent.get(), lWinner)) {
    FinalizeIncumbent();
    return;
  }
  theFinal = std::move(lWinner);
  theFinalSource = theIncumbent.get();
}

// The baseline stack of a holed roll takes the incumbent's place when its finished copy keeps off the holes, adds up
// and is better than the finished layout kept so far.
void TVelmarRun::OfferDefectStack() {
  TVelmarDefectStack lStack = BuildDefectStackCandidate(theOpt, theRules, theJudge, *theFinisher, thePieceCount);
  if (!lStack.Layout || !HoledLayoutConsistent(lStack.Finished.get())) return;
  const TKvVelmarCandidate* lKept =
      theFinal ? static_cast<const TKvVelmarCandidate*>(theFinal.get()) : theIncumbent.get();
  if (!IsBetterCandidate(lStack.Finished.get(), lKept, theJudge)) return;
  theIncumbent = std::move(lStack.Layout);
  theBest = theIncumbent.get();
  theFinal = std::move(lStack.Finished);
  theFinalSource = theIncumbent.get();
}

void TVelmarRun::LaySegments() {
  std::unique_ptr<TVelmarOptimizerCandidate> lSegment =
      BuildSegmentLayout(theOpt, theRules, theJudge, {theSwitches.RotFollow, theSwitches.SkipFollow}, thePieceCount);
  if (!lSegment) return;
  if (!Stopped()) {
    std::unique_ptr<TVelmarOptimizerCandidate> lStair = WidthStairSegmentCopy(*lSegment, theJudge);
    if (lStair && theFinisher->IsBetterByFinalizedPreview(lStair.get(), lSegment.get())) lSegment = std::move(lStair);
  }
  theSegment = std::move(lSegment);
  if (theFinisher->IsBetterForIncumbent(theSegment.get(), theBest)) theBest = theSegment.get();
}

void TVelmarRun::SetUpFill() {
  theFillSteps = VelmarRunFillSteps(theOpt, theRules, theFill->Setup());
  theSearchSetup.Judge = &theJudge;
  theSearchSetup.Finisher = theFinisher.get();
  theSearchSetup.Steps = &theFillSteps;
  theSearchSetup.PlanningUnitTotal = thePieceCount;
  theSearchSetup.BeamWidth = theSwitches.BeamWidth;
}

void TVelmarRun::TakeFormResult(std::unique_ptr<TVelmarOptimizerCandidate> aResult,
                                std::unique_ptr<TVelmarOptimizerCandidate>& aForm) {
  if (!aResult || !theFinisher->IsBetterForIncumbent(aResult.get(), aForm.get())) return;
  if (aForm) theRetired.push_back(std::move(aForm));
  aForm = std::move(aResult);
  if (theFinisher->IsBetterForIncumbent(aForm.get(), theBest)) theBest = aForm.get();
}

void TVelmarRun::SearchBeams() {
  for (std::unique_ptr<TVelmarOptimizerCandidate>* lForm : {&theIncumbent, &theSegment}) {
    if (Stopped() || !*lForm) continue;
    TVelmarBeamSearch lBeam(theOpt, theSearchSetup);
    TakeFormResult(lBeam.RunReuseAwareBeam(lForm->get()), *lForm);
  }
}

// One repair per cut-off of the large-neighbourhood fractions and form.
void TVelmarRun::RepairStrips() {
  for (const TVelmarLnsCutoff& lCut :
       VelmarLnsCutoffs(theOpt.Switches().LnsFractions, theSwitches.LnsAxis, theOpt.Roll())) {
    for (std::unique_ptr<TVelmarOptimizerCandidate>* lForm : {&theIncumbent, &theSegment}) {
      if (Stopped()) return;
      if (!*lForm) continue;
      TVelmarBeamSearch lBeam(theOpt, theSearchSetup);
      TakeFormResult(lBeam.RunStripRemovalRepair(lForm->get(), lCut.ByY, lCut.Cutoff), *lForm);
    }
  }
}

// The phase's budgets are its own, so the stop test is the search's, under them.
void TVelmarRun::RestartFromEmpty() {
  if (!FromEmptyPhaseAllowed(theOpt, theSwitches, theOffer.Total)) return;
  std::unique_ptr<TVelmarOptimizerCandidate> lResult;
  {
    TVelmarFromEmptyBudgetScope lBudgets(theOpt, theSwitches);
    TVelmarFromEmptySearch lSearch(theOpt, theSearchSetup, theRules, theSwitches);
    lResult = lSearch.RunFromEmpty(theBest);
  }
  TakeFormResult(std::move(lResult), theSegment);
}

void TVelmarRun::FinalizeBothForms() {
  // On a holed roll the segment form competes only when its parts add up.
  const bool lSegmentCompetes =
      theSegment && (!VelmarRollHasHoles(theOpt.Roll()) || HoledLayoutConsistent(theSegment.get()));
  const std::pair<const TVelmarOptimizerCandidate*, const char*> lForms[] = {
      {lSegmentCompetes ? theSegment.get() : nullptr, "finalize-reusable-stairs-segment"},
      {theIncumbent.get(), "finalize-reusable-stairs-strip"}};
  for (const auto& [lSource, lKind] : lForms) {
    if (lSource == nullptr || lSource == theFinalSource) continue;
    if (theSwitches.NoFinalizeBoth && lSource != theBest) continue;
    OfferFinal(lSource, lKind, false);
  }
  if (!theFinal && theBest != nullptr) OfferFinal(theBest, "finalize-reusable-stairs-fallback", true);
}

void TVelmarRun::HandOver() {
  if (!theFinal) return;
  if (theOpt.RequiredAnchor() != nullptr && !RequiredConditionsMet(theOpt, theFinal.get())) return;
  if (theOpt.OnFoundBetter()) theOpt.OnFoundBetter()(*theFinal);
}

void TVelmarRun::EndOfRun() {
  theOpt.PublishWorkProgress();
  theOpt.NotePhase("end");
  if (theSwitches.FinalizeProfile && theFinisher) {
    const std::uint64_t lNow = theOpt.NowTick();
    const std::uint64_t lCap = theOpt.RunState().HardDeadlineCap;
    const std::int64_t lAfterHard = lCap != 0 && lNow >= lCap ? static_cast<std::int64_t>(lNow - lCap) : -1;
    for (const std::string& lLine :
         VelmarFinalizeProfileLines(static_cast<std::int64_t>(lNow - theStart), lAfterHard, *theFinisher))
      theOpt.WriteTrace(lLine);
  }
  theFinal.reset();
  thePrivateSeed.reset();
  theSeeds.reset();
  theRetired.clear();
  theSegment.reset();
  theIncumbent.reset();
  theFill.reset();
  theBest = nullptr;
  theFinalSource = nullptr;
}

}  // namespace

std::vector<std::string> VelmarFinalizeProfileLines(std::int64_t aRunMs, std::int64_t aAfterHardMs,
                                                    const TVelmarCandidateFinisher& aFinisher) {
  std::vector<std::string> lLines;
  lLines.push_back(fmt::format("KV_VELMAR_FINALIZE_PROFILE run_ms={} after_hard_ms={}", aRunMs, aAfterHardMs));
  const TVelmarSpacingCounters& lSpacing = aFinisher.Spacing();
  lLines.push_back(fmt::format("KV_VELMAR_FINALIZE_PROFILE spacing_calls={} spacing_rejects={} spacing_ms={}",
                               lSpacing.Calls, lSpacing.Rejects, lSpacing.Ms));
  for (int lSlot = 0; lSlot < cVelmarFinalizeSlots; ++lSlot) {
    const TVelmarFinalizeSlot& lS = aFinisher.Profile()[static_cast<std::size_t>(lSlot)];
    lLines.push_back(fmt::format(
        "KV_VELMAR_FINALIZE_PROFILE kind={} calls={} rejects={} plain_attempts={} plain_valid={} total_ms={} "
        "primary_ms={} plain_ms={}",
        VelmarFinalizeSlotName(lSlot), lS.Calls, lS.Rejects, lS.PlainAttempts, lS.PlainValid, lS.TotalMs, lS.PrimaryMs,
        lS.PlainMs));
  }
  return lLines;
}

bool HoledLayoutConsistent(const TKvVelmarCandidate* aCandidate) {
  if (aCandidate == nullptr) return false;
  std::int64_t lSum = 0;
  for (const TVelmarStrip& lStrip : aCandidate->Strips) {
    const TVelmarRect lRect = lStrip.Rect();
    for (const TVelmarRect& lHole : aCandidate->Roll.Holes) {
      if (RectsOverlap(lRect, lHole)) return false;
    }
    for (const TVelmarBlock& lBlock : lStrip.Blocks) lSum += lBlock.BlockLength * lBlock.BlockWidth;
  }
  const auto lAddRects = [&lSum](const std::vector<TVelmarRect>& aRects) {
    for (const TVelmarRect& lR : aRects) lSum += lR.RectLength * lR.RectWidth;
  };
  lAddRects(aCandidate->Waste);
  lAddRects(aCandidate->AbsorbedWaste);
  for (const TVelmarStairWaste& lStair : aCandidate->ReusableWaste) lAddRects(lStair.Steps);
  const std::int64_t lDiff = lSum - CalcRollUsableArea(aCandidate->Roll);
  return lDiff >= -1 && lDiff <= 1;
}

void TKvVelmarOptimizer::Run() {
  if (theRunStarted) throw EInvalidOpException("The optimizer has already run; a run is made once per optimizer");
  theRunStarted = true;
  TVelmarRun(*this).Execute();
}
