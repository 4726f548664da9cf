/*
 * Translates a sheet, its material and device, the try and the global settings into one
 * TKvConfiguration plus an optimiser configuration and a piece list, then runs the optimiser and
 * turns its candidates into used sheets. Configure does the translation and refuses unsupported
 * input with exceptions; it has to come before Run, which hooks the optimiser's events up to those
 * of the base class. Each better candidate travels from the optimiser through ExportCandidate and
 * BuildLayout into the used sheet. The criterion flag set during Configure is read again at
 * export, where it decides whether a grouping boost takes part in the selection.
 */
#include "Ostra/Adapter/uKvOstraAlgorithm.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/Objects/uISheetDefect.h"
#include "Layout/uCuts.h"
#include "Layout/uUsedFormats.h"
#include "Layout/uUsedSheets.h"
#include "Layout/uWaste.h"
#include "Model/Objects/uSheet.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Model/uKvOstraCandidatePiece.h"
#include "Ostra/Model/uKvOstraSettings.h"
#include "Ostra/Reuse/uKvOstraPreGrouping.h"
#include "Ostra/Reuse/uKvOstraSameStockDemand.h"
#include "Ostra/Search/uKvOstraLearnedScore.h"
#include "Settings/uKvGlobalConfig.h"
#include "Settings/uTryConfigs.h"
#include "uZrExceptions.h"
#include "uZrSystem.h"

namespace {

// The largest 32-bit signed value serves twice: as the cap for lengths in ToLength and as the
// limit that stands for no limit in LimitOrNone.
constexpr std::int32_t cNoLimit = 2147483647;

// Clamps before the cast, so a large unsigned size cannot turn negative: 3000000000 becomes
// 2147483647, while 2500 stays 2500.
std::int32_t ToLength(std::uint32_t aValue) {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(aValue, cNoLimit));
}

// Only negative values mean no limit. Zero is kept as a real limit, so -1 gives 2147483647 but 0
// gives 0.
std::int32_t LimitOrNone(std::int32_t aLimit) { return aLimit < 0 ? cNoLimit : aLimit; }

}  // namespace

TKvOstraAlgorithm::TKvOstraAlgorithm(TKvWorkerThread* aThread) : TKvAlgorithm(aThread) {}

TKvOstraAlgorithm::~TKvOstraAlgorithm() = default;

// Drops the shared references and the two borrowed pointers along with the optimiser's state.
// BuildLayout and the Read methods dereference theSheet, so Configure must run again before the
// next search.
void TKvOstraAlgorithm::Reset() {
  TKvAlgorithm::Reset();
  theMaterial.reset();
  theDevice.reset();
  theSheet.reset();
  theTryConfig = nullptr;
  thePieces = nullptr;
  theOptimizer.Reset();
}

// Reads through theSheet, theMaterial and theDevice without null checks, because Configure has set
// and checked them before the call. Lengths that come unsigned pass through ToLength.
void TKvOstraAlgorithm::ReadGeometry(TKvConfiguration& c) {
  const ISheet& s = *theSheet;
  c.Kerf = ToLength(theMaterial->GetKerf());
  c.MinCutWidth = ToLength(theDevice->GetMinCutSize());
  c.EdgingCuts = theDevice->GetEdgingCuts();
  c.EdgingFullLeftTopCuts = theDevice->GetOriginEdgingCuts() == oecTwoFullCuts;
  c.SheetLength = ToLength(s.GetLength());
  c.SheetWidth = ToLength(s.GetWidth());
  // A sheet without an edging rectangle leaves the four edging fields at the defaults of the
  // configuration.
  if (const std::shared_ptr<IRectangle> e = s.GetEdging()) {
    c.EdgingLeft = e->GetWest();
    c.EdgingTop = e->GetNorth();
    c.EdgingRight = e->GetEast();
    c.EdgingBottom = e->GetSouth();
  }
  // An edging of zero means no strip on that side and passes. With MinCutWidth 20, an EdgingLeft
  // of 15 throws, while 0 and 20 are accepted. A MinCutWidth of zero switches the whole check off.
  if (c.MinCutWidth > 0) {
    const std::pair<const char*, std::int32_t> lSides[] = {{"EdgingLeft", c.EdgingLeft},
                                                           {"EdgingRight", c.EdgingRight},
                                                           {"EdgingTop", c.EdgingTop},
                                                           {"EdgingBottom", c.EdgingBottom}};
    for (const auto& [lName, lEdging] : lSides)
      if (lEdging > 0 && lEdging < c.MinCutWidth)
        throw EArgumentException(
            fmt::format("{} ({}) < MinCutWidth ({}): LAYOUT_RULES rule 45 forbids sub-MinCutWidth edge-trim strips.",
                        lName, lEdging, c.MinCutWidth));
  }
  const IMaterial& m = *theMaterial;
  c.ReuseWaste = m.GetReuseWaste();
  c.MinRecycleLongerDim = ToLength(m.GetEffectiveMinLongerRecycleSize());
  c.MinRecycleShorterDim = ToLength(m.GetEffectiveMinShorterRecycleSize());
  c.MaxRecycleLongerDim = ToLength(m.GetEffectiveMaxLongerRecycleSize());
  c.MaxRecycleShorterDim = ToLength(m.GetEffectiveMaxShorterRecycleSize());
  c.PrefRecycleLongerDim = ToLength(m.GetEffectivePrefLongerRecycleSize());
  c.PrefRecycleShorterDim = ToLength(m.GetEffectivePrefShorterRecycleSize());
  // Fixed to false, since Configure has already refused materials that allow edge cuts.
  c.AllowEdgeCuts = false;
  // One factor is widened before the multiplication, as the product can exceed 32 bits: 60000 x
  // 40000 gives 2400000000, above 2147483647.
  c.SheetField = std::int64_t{c.SheetLength} * c.SheetWidth;
}

// Combines the rates of material and device by adding them, while weight, price multiplier,
// expected usage and cut excess come from the material alone. The shift limits are written first
// and may be replaced by the machine model further down, so that order matters.
void TKvOstraAlgorithm::ReadCostsAndShifts(TKvConfiguration& c, std::int32_t aCutShiftTotalLimit,
                                           const TKvGlobalConfig* aGlobal) {
  const IMaterial& m = *theMaterial;
  const IDevice& d = *theDevice;
  c.SheetPriority = PriorityToWeightFactor(theSheet->GetPriority());
  c.WeightOfSqM = m.GetWeightOfSqM();
  c.PricePerSqM = GetStockPricePerSqM(theSheet);
  // Both parts count per metre: 0.50 from the material and 0.25 from the device give 0.75.
  c.CutCostPerMeter = m.GetCutCostPerMeter() + d.GetCutCostPerMeter();
  c.ReuseCost = m.GetReuseCost() + d.GetReuseCost();
  c.UtilizationCostPerKg = m.GetUtilizationCostPerKg() + d.GetUtilizationCost();
  c.SegmentShiftCost = m.GetSegmentShiftCost() + d.GetSegmentShiftCost();
  c.PriceToCostMultiplier = m.GetPriceToCostMultiplier();
  c.ReusableWasteExpectedUsage = m.GetReusableWasteExpectedUsage();

  c.CutExcess = m.GetCutExcess();
  // A negative total limit is no limit, as for the limits per axis.
  c.CutShiftTotalLimit = LimitOrNone(aCutShiftTotalLimit);
  c.CutShiftHorzLimit = LimitOrNone(theSheet->GetEffectiveCutShiftHorzLimit());
  c.CutShiftVertLimit = LimitOrNone(theSheet->GetEffectiveCutShiftVertLimit());
  // With the machine model disabled, the workspace and blade reach fields are not written and the
  // limits per axis read above stay in force. When it is enabled, the rectangles are checked
  // before they are copied.
  const TKvOstraMachine lMachine = ostra::ReadMachine(aGlobal, false);
  c.BladeReachEnabled = lMachine.Enabled;
  if (lMachine.Enabled) {
    ostra::CheckMachineRects(lMachine, true);
    c.WorkspaceMinX = lMachine.Workspace.MinX;
    c.WorkspaceMaxX = lMachine.Workspace.MaxX;
    c.WorkspaceMinY = lMachine.Workspace.MinY;
    c.WorkspaceMaxY = lMachine.Workspace.MaxY;
    c.BladeReachMinX = lMachine.BladeReach.MinX;
    c.BladeReachMaxX = lMachine.BladeReach.MaxX;
    c.BladeReachMinY = lMachine.BladeReach.MinY;
    c.BladeReachMaxY = lMachine.BladeReach.MaxY;
    // The machine model takes the place of the limits per axis.
    c.CutShiftHorzLimit = c.CutShiftVertLimit = cNoLimit;
  }
}

// Copies the search settings of the try and the solution criterion of the global configuration. As
// a side effect it sets theCostCriterion, which BuildLayout needs later. A missing global
// configuration ends in an exception here.
TOptimizerConfig TKvOstraAlgorithm::BuildOptimizerConfig(const TKvGlobalConfig* aGlobal) {
  const TTryConfig& t = *theTryConfig;
  TOptimizerConfig o;
  o.FirstStepTries = t.theFirstStepTries;
  o.NextStepTries = t.theNextStepTries;
  o.DynMethodSwitchOn = t.theDynMethodSwitchOn;
  o.DynMethodSwitchSeconds = t.theDynMethodSwitch;
  o.FirstTryDirection = t.theFirstTryDirection;
  o.OptimizationLevels = t.theOptimizationLevels;
  if (aGlobal == nullptr) throw EArgumentNilException("Global configuration");
  o.BestSolutionCriterion = aGlobal->GetResults()->BestSolutionCriterion;
  theCostCriterion = o.BestSolutionCriterion == bscCost;
  // The weights for unused and used field are read only when cost is not the criterion; otherwise
  // the optimiser configuration keeps its defaults for them.
  if (!theCostCriterion) {
    TBestSolutionCriteria lWeights;
    aGlobal->GetBestSolutionCriteria(lWeights);
    o.BestSolutionCriteria = {lWeights.NotUsedWeight, lWeights.UsedFieldWeight};
  }
  return o;
}

// Wraps each algorithm piece, sums weight and field over all of them, and orders the list for the
// search. Both totals are set to zero first, so the caller's earlier values do not count.
std::unique_ptr<TKvOstraPieces> TKvOstraAlgorithm::BuildPieces(std::uint64_t& aTotalWeight, std::int64_t& aTotalField,
                                                               TKvOstraSameStockDemand* aDemand) const {
  std::vector<std::unique_ptr<TKvOstraPiece>> lPieces;
  aTotalWeight = 0;
  aTotalField = 0;
  for (std::int32_t i = 0; i < thePieces->GetCount(); ++i) {
    TKvAlgorithmPiece* a = thePieces->GetItems(i);
    lPieces.push_back(std::make_unique<TKvOstraPiece>(a));
    // The grouping data is attached while the pieces are still visited in input order, before the
    // sort below. A null aDemand means that no grouping is wanted.
    if (aDemand) aDemand->AssignMetadata(*lPieces.back());
    aTotalWeight += static_cast<std::uint64_t>(a->GetWeight());
    aTotalField += a->GetFormat()->GetTotalField();
  }
  const TOptimizationLevels l = theTryConfig->theOptimizationLevels;
  // With olAI the input order is kept, in step with PreserveInputOrder in Configure. Otherwise the
  // pieces go from large to small, by weight for the two levels named here and by total field for
  // the rest.
  if (!l.Contains(olAI)) {
    const bool lByWeight = l.Contains(olEqualAndMoreEqual) || l.Contains(olAdaptive);
    const auto lKey = [lByWeight](const std::unique_ptr<TKvOstraPiece>& p) {
      return lByWeight ? static_cast<double>(p->GetPiece()->GetWeight())
                       : static_cast<double>(p->GetPiece()->GetFormat()->GetTotalField());
    };
    // The stable sort keeps equal pieces in input order: fields 500, 900, 500 become 900, then the
    // first 500, then the second.
    std::stable_sort(lPieces.begin(), lPieces.end(), [&](const auto& a, const auto& b) { return lKey(a) > lKey(b); });
  }
  auto lList = std::make_unique<TKvOstraPieces>();
  for (std::unique_ptr<TKvOstraPiece>& p : lPieces) lList->Add(std::move(p));
  return lList;
}

// Checks the input, fills a local configuration step by step and hands it to the optimiser at the
// end. The addresses of aTryConfig and aPieces are stored, not copies, so both must stay alive
// while this object may use them. The sheet leads to the material and the material to the device,
// hence the order of the null checks.
void TKvOstraAlgorithm::Configure(const std::shared_ptr<ISheet>& aSheet, const TTryConfig& aTryConfig,
                                  const TKvAlgorithmPieces& aPieces, std::int32_t aCutShiftTotalLimit) {
  if (!aSheet) throw EArgumentNilException("aSheet");
  theSheet = aSheet;
  theTryConfig = &aTryConfig;
  thePieces = &aPieces;
  theMaterial = aSheet->GetMaterial();
  if (!theMaterial) throw EArgumentNilException("Sheet material");
  theDevice = theMaterial->GetDevice();
  if (!theDevice) throw EArgumentNilException("Material device");
  if (theMaterial->GetStackCutting()) ZrAssertionFailure(ostra::StackCuttingMessage(), cUnit);
  if (theMaterial->GetAllowEdgeCuts()) ZrAssertionFailure(ostra::EdgeCutsMessage(), cUnit);
  if (const std::shared_ptr<ISheetDefects> lHoles = aSheet->GetHoles(); lHoles && lHoles->GetCount() > 0)
    ZrAssertionFailure(ostra::StockHolesMessage(aSheet->GetId()), cUnit);

  const TKvGlobalConfig* lGlobal = KvGlobalConfig();
  TKvConfiguration c;
  c.Tuning = ostra::ReadTuning(lGlobal);
  if (theDevice->GetMinCutDistance() != 0)
    ZrAssertionFailure("Ostra optimizer does not support MinCutDistance; it must be unset.", cUnit);
  if (ostra::FirstNonZeroEdgeDistanceSide(*aSheet, *theMaterial) != nullptr)
    ZrAssertionFailure("Ostra optimizer does not support nonzero effective MinEdgeDistance values.", cUnit);
  ReadGeometry(c);

  const TKvOstraSameStockOptions lSameStock = ostra::ReadSameStockOptions(lGlobal);
  // A try without a time limit passes 0.0 to ReadOptions.
  const double lTryLimit = aTryConfig.theMaxSheetTimeOn ? aTryConfig.theMaxSheetTimeS : 0.0;
  const TKvOstraOptions lOptions = ostra::ReadOptions(lGlobal, lTryLimit, ZrSystem().NumberOfCPUs());
  c.RemnantBoundOptimismFactor = lOptions.RemnantBoundOptimismFactor;
  c.SameStockGroupingWeight = lSameStock.Weight;
  c.SameStockGroupingBoost = lSameStock.Boost;
  c.SameStockGroupingExponent = lSameStock.Exponent;
  c.SameStockGroupingOrphanPenalty = lSameStock.OrphanPenalty;
  c.SameStockGroupingFullOrNoneMaxMembers = lSameStock.FullOrNoneMaxMembers;
  c.SameStockGroupingEnabled = lSameStock.Enabled;
  // Takes the same condition as BuildPieces. A candidate would otherwise sort the pieces again by
  // credit and lose the order that BuildPieces had kept.
  c.PreserveInputOrder = aTryConfig.theOptimizationLevels.Contains(olAI);
  ReadCostsAndShifts(c, aCutShiftTotalLimit, lGlobal);

  c.MaxReuseStripSize = lOptions.MaxReuseStripSize;
  c.DefectClusterThreshold = lOptions.DefectClusterThreshold;
  c.DefectClusterAlpha = lOptions.DefectClusterAlpha;
  c.AllowDefectsInReusables = lOptions.AllowDefectsInReusables;
  c.UniformPriorityWideningEnabled = lOptions.UniformPriorityWidening;
  c.HardTimeLimitSeconds = lOptions.HardTimeLimitSeconds;
  c.NoSolutionRescueStage0DeadlineNum = lOptions.NoSolutionRescueStage0DeadlineNum;
  c.NoSolutionRescueStage0DeadlineDen = lOptions.NoSolutionRescueStage0DeadlineDen;
  c.NoSolutionRescueStage1DeadlineDivisor = lOptions.NoSolutionRescueStage1DeadlineDivisor;
  c.NoSolutionRescueMinRemainingMs = lOptions.NoSolutionRescueMinRemainingMs;
  // Each defect is turned from position and size into two corners: position 100, 200 with length
  // 50 and width 30 becomes 100, 200, 150, 230. Null entries are skipped, and so do not count for
  // HasDefects.
  if (const std::shared_ptr<ISheetDefects> lDefects = aSheet->GetDefects()) {
    for (std::int32_t i = 0; i < lDefects->GetCount(); ++i) {
      const std::shared_ptr<ISheetDefect> d = lDefects->GetItems(i);
      if (!d) continue;
      const auto x = static_cast<std::int32_t>(d->GetPosX()), y = static_cast<std::int32_t>(d->GetPosY());
      c.Defects.push_back(
          {x, y, x + static_cast<std::int32_t>(d->GetLength()), y + static_cast<std::int32_t>(d->GetWidth())});
    }
  }
  c.HasDefects = !c.Defects.empty();

  const TOptimizerConfig lOptimizerConfig = BuildOptimizerConfig(lGlobal);
  // Grouping is active only when the demand holds a group of more than one member.
  std::optional<TKvOstraSameStockDemand> lDemand;
  if (!aPieces.GetOriginalDemand().empty()) lDemand.emplace(aPieces, *theMaterial, c.SameStockGroupingEnabled);
  // The flag has to be cleared before the configuration goes to the optimiser, because candidates
  // read it to decide whether to register groups. Dropping lDemand also makes BuildPieces skip the
  // metadata.
  if (!lDemand || !lDemand->IsActive()) {
    c.SameStockGroupingEnabled = false;
    lDemand.reset();
  }
  std::uint64_t lTotalWeight = 0;
  std::int64_t lTotalField = 0;
  std::unique_ptr<TKvOstraPieces> lPieces = BuildPieces(lTotalWeight, lTotalField, lDemand ? &*lDemand : nullptr);
  const TKvOstraMlPrune lPrune = ostra::ReadMlPruneForConfigure(lGlobal);
  ostra::SetMlEmbedded(lOptions.MlEmbedded);
  theOptimizer.SetMlPruneRatio(lPrune.Numerator, lPrune.Denominator, lPrune.MinKeep);
  // Ownership of the piece list moves to the optimiser here; the totals computed by BuildPieces go
  // with it.
  theOptimizer.Configure(lOptimizerConfig, c, std::move(lPieces), lTotalWeight, lTotalField);
  theOptimizer.theMaxThreads = lOptions.MaxThreads;
  theOptimizer.theCallingThreadBudgeted = true;
  theOptimizer.theProfileFileName = lOptions.ProfileFileName;
  theOptimizer.theSearchTraceFileName = lOptions.SearchTraceFileName;
  theOptimizer.theSearchTraceLimit = lOptions.SearchTraceLimit;
  theOptimizer.theRootPieceBudget = lOptions.RootPieceBudget;
}

// ---- Run ----

void TKvOstraAlgorithm::CopyProgress() {
  // A negative count is raised to zero, since the cast to unsigned would turn it into a huge
  // number.
  SetCombinationCount(static_cast<std::uint64_t>(std::max<std::int64_t>(0, theOptimizer.GetCombinationCount())));
  std::int32_t lCurrent = 0, lSteps = 0;
  theOptimizer.GetProgressSnapshot(lCurrent, lSteps);
  // Step counts that fit into 16 bits go out unchanged. This branch also takes zero steps, which
  // keeps the division below from dividing by zero.
  if (lSteps < 65536) {
    SetSteps(static_cast<std::uint32_t>(lSteps));
    SetCurrentStep(static_cast<std::uint32_t>(lCurrent));
    return;
  }
  // Scales with rounding to nearest, in 64 bits because the product overflows 32. With 50000 of
  // 200000 steps, (50000 * 65535 + 100000) / 200000 gives 16384 of 65535. The minimum below holds
  // the result at 65535 if the current step runs past the total.
  const std::int64_t lScaled = (std::int64_t{lCurrent} * 65535 + lSteps / 2) / lSteps;
  SetSteps(65535);
  SetCurrentStep(static_cast<std::uint32_t>(std::min<std::int64_t>(lScaled, 65535)));
}

// Installs the event handlers anew for each run. They capture this, so the object must outlive any
// call the optimiser makes to them. Progress is copied before the event is raised, so a listener
// reads current numbers.
void TKvOstraAlgorithm::Run() {
  theOptimizer.OnProgress = [this] {
    CopyProgress();
    DoProgress();
  };
  theOptimizer.OnFoundBetter = [this](const TKvOstraCandidate& aCandidate) { ExportCandidate(aCandidate); };
  // The counters are copied once more, so that the listeners of the end see the final state and
  // not that of the last progress event.
  theOptimizer.OnFinished = [this] {
    CopyProgress();
    DoFinished();
  };
  theOptimizer.OnReadyForSuspend = [this] { DoReadyForSuspend(); };
  theOptimizer.Run();
}

// ---- Export ----

void TKvOstraAlgorithm::BuildLayout(const TKvOstraCandidate& aCandidate, TUsedSheet& aUsed) const {
  // Work is done on a copy, because settling the shifts changes the candidate and the search may
  // still need the original.
  TKvOstraCandidate lCopy(aCandidate);
  lCopy.RemoveUnnecessaryShifts(true, true);
  if (!lCopy.ApplySolvedPhysicalPositions()) throw Exception("Cannot export an unsolvable shift plan");
  std::string lMachineMessage;
  if (!lCopy.CheckMachineFitSegLocalStrict(lMachineMessage))
    throw Exception("Cannot export machine-infeasible layout: " + lMachineMessage);
  // The positions are solved again after the strict machine check, so the pieces, waste and cuts
  // read below come from a solve that follows it.
  if (!lCopy.ApplySolvedPhysicalPositions()) throw Exception("Cannot export the canonical shift plan");

  aUsed.SetSheet(theSheet);
  TUsedFormats& lFormats = aUsed.GetUsedFormats();
  for (const TKvOstraCandidatePiece& p : lCopy.GetPieces()) {
    const std::shared_ptr<IFormat>& f = p.GetPiece()->GetPiece()->GetFormat();
    // A square format's extents tell nothing: whether it lies turned is the piece's own turn and the candidate's
    // (a square written as turned would cross the grain of a material that forbids turning).
    const bool lSquare = f->GetTotalLength() == f->GetTotalWidth();
    // For a square, two quarter turns cancel out: an own rotation of 2700 leaves 900 after the
    // modulo, and if the candidate has turned the piece as well, the result is not turned. For
    // other formats the extents decide: an 800 x 500 format placed as 500 x 800 is turned.
    const bool lTurned = lSquare ? ((p.GetPiece()->GetPiece()->GetRotation() % 1800) == 900) != p.GetRotated()
                                 : p.GetLength() == f->GetTotalWidth() && p.GetWidth() == f->GetTotalLength();
    lFormats.Add(f, p.GetPosX(), p.GetPosY(), lTurned ? 900 : 0, false);
  }
  TWaste& lWaste = aUsed.GetWaste();
  for (const TKvWaste& w : lCopy.GetRecyclableWaste()) lWaste.Add(w.PosX, w.PosY, w.Length, w.Width, TWaste::irYes);
  for (const TKvWaste& w : lCopy.GetWaste()) lWaste.Add(w.PosX, w.PosY, w.Length, w.Width, TWaste::irNo);
  TCuts& lCuts = aUsed.GetStoredCuts();
  // Both flags go off because the stored cuts are the layout's own cutting plan, which
  // CalculateCuts leaves alone as well.
  lCuts.SetCanOptimize(false);
  lCuts.SetCanRegenerate(false);
  for (const TKvCut* k : lCopy.GetCuts()) {
    const std::int32_t x = k->GetPosX(), y = k->GetPosY();
    TCut* lCut = lCuts.Add(-1);
    // A cut holds a start and a length, a stored line two end points: a horizontal cut at 100, 50
    // with length 300 becomes the line from 100, 50 to 400, 50.
    if (k->GetDirection() == cdHorizontal) {
      lCut->SetLine(x, y, x + k->GetLength(), y);
    } else if (k->GetDirection() == cdVertical) {
      lCut->SetLine(x, y, x, y + k->GetLength());
    } else {
      throw Exception("Unexpected cut direction!");
    }
    lCut->SetNeedShift(k->GetNeedShift());
    lCut->SetShiftDistance(k->GetExecutedShiftDistance());
  }
  aUsed.SetTechnologicalWasteField(0);
  // The edging and kerf fields are calculated by aUsed itself, so this comes after its sheet,
  // formats, waste and cuts have been filled.
  aUsed.SetEdgingWasteField(aUsed.CalcEdgingWasteField());
  aUsed.SetKerfWasteField(aUsed.CalcKerfWasteField());
  // The candidate's cost is joined by the extraction cost of the sheet, which is added at export
  // only.
  aUsed.SetCost(theSheet->GetExtractionCost() + lCopy.GetCost());
  aUsed.SetIncome(lCopy.GetIncome());
  aUsed.SetCostBoost(lCopy.GetCostBoost());
  aUsed.SetIncomeBoost(lCopy.GetIncomeBoost());
  // The grouping boost affects the selection only under the cost criterion and with an active
  // group. In the other cases the adjustment is zero and marked inactive.
  const bool lUtility = theCostCriterion && lCopy.HasActiveSameStockGrouping();
  aUsed.SetSelectionUtilityAdjustment(lUtility ? lCopy.GetSameStockAcceptanceBoost() : 0.0);
  aUsed.SetSelectionUtilityActive(lUtility);
}

void TKvOstraAlgorithm::ExportCandidate(const TKvOstraCandidate& aCandidate) {
  // The lock is held through building, assigning and the event. A listener of DoFoundBetter must
  // therefore not export again on the same thread, as std::mutex is not recursive.
  std::lock_guard lGuard(theFoundBetterLock);
  TUsedSheet lBuilt(nullptr, -1);
  BuildLayout(aCandidate, lBuilt);
  GetUsedSheet().Assign(lBuilt);
  if (GetUsedSheet().GetUsedFormats().Count() > 0) DoFoundBetter();
}

bool OstraSheetQuantityCopyPolicy(const TUsedSheet& aUsedSheet) {
  // With grouping switched off, the answer is yes without a look at the formats.
  if (!ostra::ReadSameStockOptions(KvGlobalConfig()).Enabled) return true;
  const TUsedFormats& lFormats = aUsedSheet.GetUsedFormats();
  for (std::int32_t i = 0; i < lFormats.Count(); ++i) {
    const TUsedFormat* f = lFormats.GetItem(i);
    // Entries without a format are skipped, and a group id of zero or less means no group. One
    // grouped piece is enough to forbid the copy.
    if (f->theFormat && ostra::ReadFormatGroupId(*f->theFormat) > 0) return false;
  }
  return true;
}
