/*
 * Brings a layout's remnants, waste and cuts to their final form. Run dissolves remnants against
 * the step limits and derives the cuts; when reusable remnants are enabled it then repeats
 * find/merge passes, applies the shape stages and repeats terminal passes while they pay off. The
 * closing steps run in either case. Stages change the candidate in place and rely on layout
 * snapshots to notice a change or to take one back. Cuts follow from the rectangles, so they are
 * derived again after a stage that changed them.
 */
#include "Velmar/Finish/uKvVelmarFinalize.h"

#include <optional>

#include <fmt/format.h>

#include "Base/uKvUnitScales.h"
#include "Velmar/Finish/uKvVelmarFinalizeMeasures.h"
#include "Velmar/Finish/uKvVelmarRightFiller.h"
#include "Velmar/Finish/uKvVelmarSuggested.h"
#include "Velmar/Model/uKvVelmarErrors.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "Velmar/Stairs/uKvVelmarGuillotine.h"
#include "Velmar/Stairs/uKvVelmarPlainWasteStairs.h"
#include "Velmar/Stairs/uKvVelmarRemnantMerge.h"
#include "Velmar/Stairs/uKvVelmarStairJoin.h"
#include "Velmar/Stairs/uKvVelmarStairRules.h"
#include "Velmar/Stairs/uKvVelmarStairShapes.h"

// The order matters: the full set of cuts comes first, then those inside a stair are removed, and
// only then are missing separations added and loose ends closed, as both depend on which cuts
// remain.
void DeriveFinalCuts(TKvVelmarCandidate& aCandidate) {
  DeriveGuillotineCuts(aCandidate);
  for (const TVelmarStairWaste& lStair : aCandidate.ReusableWaste) RemoveStairInnerCuts(aCandidate, lStair);
  AddMissingSeparations(aCandidate);
  CloseDanglingCutEnds(aCandidate);
}

namespace {

constexpr int kMaxFindMergePasses = 8;
// The terminal passes end on their own (each kept pass raises the score, or lowers the tie-break at an equal
// score, or meets the budget once); this bound only guards against a score that rounding keeps from settling.
constexpr int kMaxTerminalPasses = 1000;

class TFinalizer {
 public:
  TFinalizer(TKvVelmarCandidate& aC, TVelmarFinalizeProbe& aStats) : theC(aC), theStats(aStats) {}

  void Run();

 private:
  // Records the stage in the probe before calling the observer, which therefore sees the layout as
  // the stage left it and a label that is already listed.
  void Stage(const char* aLabel) {
    theC.CheckpointStage(aLabel);
    theStats.Stages.emplace_back(aLabel);
    if (theStats.OnStage) theStats.OnStage(theC, theStats.Stages.back());
  }
  bool Unchanged(const TVelmarLayoutSnapshot& aSnapshot) const { return RemnantsAndWasteMatch(theC, aSnapshot); }
  void ShapeOperations();
  bool FindMergePass();
  bool FillerPaysOff(const TVelmarLayoutSnapshot& aSnapshot) const;
  void ShapeStages();
  void TerminalPasses();
  void TerminalPass();
  void Closing();

  TKvVelmarCandidate& theC;
  TVelmarFinalizeProbe& theStats;
};

void TFinalizer::ShapeOperations() {
  JoinSingleStepRemnantsIntoStairs(theC);
  BalanceStairBottoms(theC);
  AbsorbStairNotches(theC);
  ExtendStepsOverLipWaste(theC);
  AbsorbRightFillerRemnants(theC);
}

// Weighs the remnant area gained against the extra cutting. Half a square metre more at a price of
// 20 and a value factor of 0.5 gains 5; two metres more cut at 1.5 cost 3, so the filler stays.
// Unless NoSuggestedScore is set, the gain is zero and only a shorter cut length pays. Stairs are
// paired by index, so the caller must make sure that both lists have the same size.
bool TFinalizer::FillerPaysOff(const TVelmarLayoutSnapshot& aSnapshot) const {
  double lGain = 0.0;
  if (theC.Switches.NoSuggestedScore) {
    const double lRate = theC.Material.PricePerSqM * theC.Material.Reusable.ValueFactor;
    for (std::size_t lI = 0; lI < theC.ReusableWaste.size(); ++lI) {
      const std::int64_t lDelta = theC.ReusableWaste[lI].TotalArea() - aSnapshot.Stairs[lI].TotalArea();
      lGain += static_cast<double>(lDelta) / KvUnitsPerSquareMeter * lRate;
    }
  }
  const double lCutCost = theC.Device.CutCostPerMeter + theC.Material.CutCostPerMeter;
  const std::int64_t lMore = TotalCutLength(theC.Cuts) - TotalCutLength(aSnapshot.Cuts);
  return lGain - static_cast<double>(lMore) / KvUnitsPerMeter * lCutCost > 1e-7;
}

// One find/merge pass; false when the passes stop.
bool TFinalizer::FindMergePass() {
  ++theStats.FindMergePasses;
  const TVelmarLayoutSnapshot lStart = TakeLayoutSnapshot(theC);
  FindStairsInPlainWaste(theC);
  MergeAdjacentRightAlignedReusables(theC, true);
  Stage("finalize-find/merge");
  bool lUnchangedByMerge = Unchanged(lStart);
  bool lFillerRan = false;
  std::optional<TVelmarLayoutSnapshot> lFiller;
  std::optional<TVelmarLayoutSnapshot> lAfterFiller;
  // With several remnants the filler runs before the boundary and promote steps. A single remnant
  // gets its turn further down, and only if the rest of the pass changed nothing.
  if (theC.ReusableWaste.size() > 1) {
    lFillerRan = true;
    ExtendStairsIntoRightWaste(theC, lUnchangedByMerge, lFiller);
    Stage("finalize-right-filler");
    // Taken whenever lFiller is set, which is what allows the later test of lFiller to guard the
    // use of lAfterFiller.
    if (lFiller) lAfterFiller = TakeLayoutSnapshot(theC);
  }
  AbsorbBoundaryWaste(theC);
  Stage("finalize-boundary-absorb");
  theC.PromoteWasteToReusable();
  Stage("finalize-promote");
  if (!lFillerRan && theC.ReusableWaste.size() == 1 && Unchanged(lStart)) {
    lUnchangedByMerge = true;
    ExtendStairsIntoRightWaste(theC, true, lFiller);
    Stage("finalize-right-filler-single");
    if (lFiller) lAfterFiller = TakeLayoutSnapshot(theC);
  }
  // A pass that ends where it began would only repeat itself, so the passes stop here.
  if (Unchanged(lStart)) return false;
  const bool lFillerLast = lFiller && Unchanged(*lAfterFiller);
  // Has to come before FillerPaysOff, which compares the cut length of the layout as it now
  // stands.
  DeriveFinalCuts(theC);
  // The filler can be judged and undone only when it is the sole change of the pass: nothing
  // changed before it, nothing after it, and the number of stairs is the same. Otherwise going
  // back to its snapshot would also discard other work. After undoing it the passes stop, as the
  // next one would start from the same layout.
  if (lUnchangedByMerge && lFiller && lFiller->Stairs.size() == theC.ReusableWaste.size() && lFillerLast &&
      !FillerPaysOff(*lFiller)) {
    theC.ReusableWaste = lFiller->Stairs;
    theC.Waste = lFiller->Waste;
    theC.Cuts = lFiller->Cuts;
    theStats.FillerUndone = true;
    return false;
  }
  return true;
}

void TFinalizer::ShapeStages() {
  theC.PromoteWasteToReusable();
  const TVelmarLayoutSnapshot lBeforeShapes = TakeLayoutSnapshot(theC);
  MergeAdjacentRightAlignedReusables(theC, false);
  ShapeOperations();
  Stage("finalize-shape-ops");
  if (!Unchanged(lBeforeShapes)) DeriveFinalCuts(theC);

  const TVelmarLayoutSnapshot lBeforeCapMerge = TakeLayoutSnapshot(theC);
  MergeAdjacentRightAlignedReusables(theC, true);
  Stage("finalize-cap-aware-merge");
  const TVelmarReusableConfig& lR = theC.Material.Reusable;
  if ((lR.LiftSafety.Enabled || lR.MaxCogOffset > 0) && lR.CogAlternatives) {
    // Clears the flag on leaving the block, also when a merge throws, so that later stages do not
    // run with the alternatives on.
    struct TActive {
      TKvVelmarCandidate& C;
      explicit TActive(TKvVelmarCandidate& aC) : C(aC) { C.CogAlternativesActive = true; }
      ~TActive() { C.CogAlternativesActive = false; }
    } lActive(theC);
    MergeAdjacentRightAlignedReusables(theC, true);
    JoinSingleStepRemnantsIntoStairs(theC);
    AbsorbRightFillerRemnants(theC);
    Stage("finalize-cog-alternatives");
  }
  // The merge of the cap-aware stage keeps the cuts itself; they are derived again after any change here, with or
  // without the centre-of-gravity stage.
  if (!Unchanged(lBeforeCapMerge)) DeriveFinalCuts(theC);
}

// Runs the whole find, merge and shape sequence once more and then applies the remnant budget.
// When the budget changes the layout, the cuts are derived a second time. The suggested remnants
// are rebuilt last so that they match the layout the caller scores next.
void TFinalizer::TerminalPass() {
  ++theStats.TerminalPasses;
  FindStairsInPlainWaste(theC);
  MergeAdjacentRightAlignedReusables(theC, true);
  AbsorbBoundaryWaste(theC);
  theC.PromoteWasteToReusable();
  MergeAdjacentRightAlignedReusables(theC, true);
  ShapeOperations();
  MergeAdjacentRightAlignedReusables(theC, true);
  Stage("finalize-terminal-promote");
  DeriveFinalCuts(theC);
  AbsorbEdgeInfeasibleBands(theC, false);
  BuildSuggestedReusables(theC);
  if (ApplyRemnantBudget(theC)) {
    DeriveFinalCuts(theC);
    AbsorbEdgeInfeasibleBands(theC, false);
  }
  Stage("finalize-terminal-budget");
  BuildSuggestedReusables(theC);
}

void TFinalizer::TerminalPasses() {
  const int lCap = theC.Material.Reusable.MaxRemnantsPerSheet;
  TVelmarLayoutSnapshot lSnapshot;
  // Each round keeps the state before its pass, and the last snapshot is restored after the loop,
  // so the pass that brought no gain is dropped. With a cap of 3 and 5 remnants, the first pass is
  // kept even at a lower score because it meets the budget; if the second gains nothing, the
  // layout with at most 3 remnants is restored.
  for (int lPass = 0; lPass < kMaxTerminalPasses; ++lPass) {
    AbsorbEdgeInfeasibleBands(theC, true);
    BuildSuggestedReusables(theC);
    const double lB1 = RemnantScore(theC);
    const double lT1 = RemnantTiebreak(theC);
    // A cap below 1 means that there is no budget.
    const bool lOverBudget =
        !theC.Switches.NoRemnBudget && lCap >= 1 && static_cast<int>(theC.ReusableWaste.size()) > lCap;
    lSnapshot = TakeLayoutSnapshot(theC);
    TerminalPass();
    const double lB2 = RemnantScore(theC);
    const double lT2 = RemnantTiebreak(theC);
    const bool lChanged = !MatchesSnapshot(theC, lSnapshot);
    const bool lImproved = lChanged && (lB2 > lB1 + 1e-7 || (lB2 >= lB1 && lT1 > lT2));
    const int lCount = static_cast<int>(theC.ReusableWaste.size());
    // A pass that started over the budget must end within it; otherwise the layout is refused by
    // throwing instead of being rolled back.
    if (lOverBudget && lCount > lCap) {
      throw EVelmarCapExceeded(fmt::format("terminal remnant budget failed hard cap: {} > {}", lCount, lCap));
    }
    if (!lImproved && !lOverBudget) break;
  }
  RestoreLayoutSnapshot(theC, lSnapshot);
  BuildSuggestedReusables(theC);
  Stage("finalize-terminal-rollback");
}

// Also runs when reusable remnants are disabled. The gate goes off before the last absorbing and
// folding, and the check comes last so that it sees the finished waste.
void TFinalizer::Closing() {
  theC.ReuseSliverGateArmed = false;
  AbsorbEdgeInfeasibleBands(theC, true);
  if (FoldNarrowBlankEdgeBands(theC)) {
    DeriveFinalCuts(theC);
    AbsorbEdgeInfeasibleBands(theC, false);
  }
  BuildSuggestedReusables(theC);
  CheckNarrowBlankEdgeWaste(theC);
}

void TFinalizer::Run() {
  DissolveRemnantsForStepLimits(theC);
  DeriveFinalCuts(theC);
  if (theC.Material.Reusable.Enabled) {
    theC.ReuseSliverGateArmed = true;
    // The bound reads the count in the probe, so the full eight passes are available only to a
    // probe that starts at zero.
    while (theStats.FindMergePasses < kMaxFindMergePasses && FindMergePass()) {
    }
    ShapeStages();
    TerminalPasses();
  }
  Closing();
}

}  // namespace

// Without a caller's probe a local one takes the records, so the stages can write to it without
// testing for null.
void FinalizeReusableStairs(TKvVelmarCandidate& aCandidate, TVelmarFinalizeProbe* aProbe) {
  TVelmarFinalizeProbe lProbe;
  TFinalizer(aCandidate, aProbe != nullptr ? *aProbe : lProbe).Run();
}
