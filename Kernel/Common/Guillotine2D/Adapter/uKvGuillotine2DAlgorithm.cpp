/*
 * Connects the kernel's sheets and pieces to the guillotine optimizer and turns its solutions back
 * into used sheets. Configure has to come before Run: it refuses what the optimizer cannot handle,
 * builds the configuration and then loads pieces and defects. Loading merges equal pieces into
 * groups, and the group id leads PublishSolution back to the original formats. CalculateCuts works
 * apart from that state and derives cuts from a layout that already exists. The load validator
 * applies the limits on cut excess and stock holes while the data is being read.
 */
#include "Guillotine2D/Adapter/uKvGuillotine2DAlgorithm.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <string_view>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/Objects/uISheetDefect.h"
#include "Interfaces/uIKvAlgorithmSelection.h"
#include "Interfaces/uIKvProjectData.h"
#include "Layout/uCuts.h"
#include "Layout/uUsedFormats.h"
#include "Layout/uUsedSheets.h"
#include "Layout/uWaste.h"
#include "Settings/uKvGlobalConfig.h"
#include "Settings/uTryConfigs.h"

namespace {

constexpr const char* cSource = "Kernel/Common/Guillotine2D/uKvGuillotine2DAlgorithm.cpp";
constexpr const char* cDefectsInReusables = "allowDefectsInReusables";

// Callers pass __LINE__ themselves, so the exception names the line of the refusal and not this
// one.
[[noreturn]] void Refuse(const std::string& aMessage, std::int32_t aLine) {
  throw EKvGuillotineRefusal(aMessage, cSource, aLine);
}

// The form of std::equal with both ends makes texts of different length unequal. The casts are
// needed because std::tolower is undefined for negative char values.
bool SameText(std::string_view aA, std::string_view aB) {
  return std::equal(aA.begin(), aA.end(), aB.begin(), aB.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// A value without a name appears as its number, such as "#7", so the refusal still tells what was
// requested.
std::string StripCuttingName(TStripCutting aValue) {
  switch (aValue) {
    case scByLength: return "byLength";
    case scByWidth: return "byWidth";
    default: return fmt::format("#{}", static_cast<int>(aValue));
  }
}

// A missing list counts as an empty one.
bool HasItems(const std::shared_ptr<ISheetDefects>& aList) { return aList && aList->GetCount() > 0; }

// West, north, east, south of a side record; -1 (not set) for a missing one.
std::array<std::int32_t, 4> Sides(const std::shared_ptr<IRectangle>& aSides) {
  if (!aSides) return {-1, -1, -1, -1};
  return {aSides->GetWest(), aSides->GetNorth(), aSides->GetEast(), aSides->GetSouth()};
}

std::int32_t Length(std::uint32_t aValue, const char* aName) { return g2d::ToGuillotineLength(aValue, aName); }

// Both BuildConfig and LoadPieces ask here, so the structure setting of the sheet and the
// CanRotate flag of the pieces rest on the same rule. Outside 2D material no piece may turn.
bool PieceCanRotate(const IMaterial& aMaterial, const TKvAlgorithmPiece& aPiece) {
  return aMaterial.GetKind() == mk2D && aPiece.MayTurnQuarter();
}

// The edging and the effective minimum edge distance of each side, checked against each other and the part size.
void SetEdges(const ISheet& aSheet, const IMaterial& aMaterial, const IDevice& aDevice, TGuillotineConfig& c) {
  // A missing edging means 0, while a missing minimum distance stays -1, so that MinEdgeDistance
  // can tell "not set" from a real 0 when it chooses between sheet, material and device.
  const std::array<std::int32_t, 4> lEdging =
      aSheet.GetEdging() ? Sides(aSheet.GetEdging()) : std::array<std::int32_t, 4>{0, 0, 0, 0};
  const std::array<std::int32_t, 4> lOfSheet = Sides(aSheet.GetMinEdgeDistance());
  const std::array<std::int32_t, 4> lOfMaterial = Sides(aMaterial.GetMinEdgeDistance());
  const std::array<std::int32_t, 4> lOfDevice = Sides(aDevice.GetMinEdgeDistance());
  const char* const lNames[] = {"left", "top", "right", "bottom"};
  // The names and both pointer tables must keep the order of Sides: west, north, east, south. One
  // index then addresses the same side in all of them.
  std::int32_t* const lEdgings[] = {&c.EdgingLeft, &c.EdgingTop, &c.EdgingRight, &c.EdgingBottom};
  std::int32_t* const lMargins[] = {&c.EdgeCutMarginLeft, &c.EdgeCutMarginTop, &c.EdgeCutMarginRight,
                                    &c.EdgeCutMarginBottom};
  for (std::size_t s = 0; s < 4; ++s) *lEdgings[s] = lEdging[s];
  for (std::size_t s = 0; s < 4; ++s) {
    // The error is thrown again with the side in front, as in "MinEdgeDistance.top: ...", because
    // the selection does not receive the side.
    try {
      *lMargins[s] = KvAlgorithmSelection().MinEdgeDistance(lOfSheet[s], lOfMaterial[s], lOfDevice[s]);
    } catch (const EArgumentException& lError) {
      throw EArgumentException(fmt::format("MinEdgeDistance.{}: {}", lNames[s], lError.what()));
    }
    if (*lEdgings[s] > 0 && *lMargins[s] > 0)
      throw EArgumentException(fmt::format(
          "Sheet edging and effective MinEdgeDistance must not both be positive on the {} side.", lNames[s]));
  }
  for (std::size_t s = 0; s < 4; ++s) {
    if (*lEdgings[s] < 0)
      throw EArgumentException(
          fmt::format("Sheet edging on the {} side must be greater than or equal to zero.", lNames[s]));
    // An edging of 0 needs no cut and passes. With MinCutSize 5, an edging of 3 is refused and one
    // of 5 is accepted.
    if (c.MinCutSize >= 1 && *lEdgings[s] >= 1 && *lEdgings[s] < c.MinCutSize)
      throw EArgumentException(
          fmt::format("Sheet edging on the {} side is smaller than MinCutSize and cannot be cut out.", lNames[s]));
  }
}

// Device values other than the two named directions fall back to the free choice, gemOptimal or
// gfdAny.
void SetDevice(const IMaterial& aMaterial, const IDevice& d, TGuillotineConfig& c) {
  c.EdgeCutMode = d.GetEdgingCuts() == ecHorizontalFirst ? gemAlongLengthFirst
                  : d.GetEdgingCuts() == ecVerticalFirst ? gemAlongWidthFirst
                                                         : gemOptimal;
  c.CutLeftAndTopEdgesFirst = d.GetOriginEdgingCuts() == oecTwoFullCuts;
  const bool l2D = aMaterial.GetKind() == mk2D;
  // The depth limit and the two cut length limits below count for 2D material with their switch
  // on; otherwise the optimizer gets 0.
  c.MaxCutDepth = l2D && d.GetMaxCutDepthOn() ? Length(d.GetMaxCutDepth(), "MaxCutDepth") : 0;
  c.FirstCutDirection = d.GetFirstCutDirection() == cdHorizontal ? gfdHorizontal
                        : d.GetFirstCutDirection() == cdVertical ? gfdVertical
                                                                 : gfdAny;
  c.CountEdgingInCutDepth = d.GetMaxCutDepthIncludeSheetEdging();
  c.MaxHorizontalCutLength =
      l2D && d.GetMaxCutLengthByLengthOn() ? Length(d.GetMaxCutLengthByLength(), "MaxCutLengthByLength") : 0;
  c.MaxVerticalCutLength =
      l2D && d.GetMaxCutLengthByWidthOn() ? Length(d.GetMaxCutLengthByWidth(), "MaxCutLengthByWidth") : 0;
}

// The longer recycle size goes to the length and the shorter one to the width, so these limits
// describe a remnant by its sides and not by how it lies on the sheet.
void SetReusables(const IMaterial& m, TGuillotineConfig& c) {
  c.MinReusableLength = Length(m.GetEffectiveMinLongerRecycleSize(), "MinReusableLength");
  c.MinReusableWidth = Length(m.GetEffectiveMinShorterRecycleSize(), "MinReusableWidth");
  c.PreferredReusableLength = Length(m.GetEffectivePrefLongerRecycleSize(), "PreferredReusableLength");
  c.PreferredReusableWidth = Length(m.GetEffectivePrefShorterRecycleSize(), "PreferredReusableWidth");
  c.MaxReusableLength = Length(m.GetEffectiveMaxLongerRecycleSize(), "MaxReusableLength");
  c.MaxReusableWidth = Length(m.GetEffectiveMaxShorterRecycleSize(), "MaxReusableWidth");
}

// Without global settings, defects are allowed in reusables and the criterion is the optimal one.
// Criteria that are not listed also end as optimal.
void SetGlobal(const TKvGlobalConfig* aGlobal, TGuillotineConfig& c) {
  c.AllowDefectsInReusables =
      aGlobal ? aGlobal->GetAlgorithmOption(TKvGuillotine2DAlgorithm::cName, cDefectsInReusables, true) : true;
  const TBestSolutionCriterion lCriterion = aGlobal ? aGlobal->GetResults()->BestSolutionCriterion : bscOptimal;
  switch (lCriterion) {
    case bscSmallestSheetArea: c.BestSolutionCriterion = gbscSmallestSheetArea; break;
    case bscSmallestWasteArea: c.BestSolutionCriterion = gbscSmallestWasteArea; break;
    case bscCustom: c.BestSolutionCriterion = gbscCustom; break;
    case bscProductionTime: c.BestSolutionCriterion = gbscProductionTime; break;
    default: c.BestSolutionCriterion = gbscOptimal; break;
  }
  if (c.BestSolutionCriterion == gbscCustom && aGlobal) {
    TBestSolutionCriteria w;
    aGlobal->GetBestSolutionCriteria(w);
    // The values are assigned by position, so their order must match the members of
    // CustomCriteria.
    c.CustomCriteria = {w.WasteWeight, w.RecycledWeight,      w.UsedFieldWeight,   w.NotUsedWeight,
                        w.FieldWeight, w.LayoutQualityWeight, w.LayoutScoreWeight, w.WasteQualityWeight};
  }
}

void SetTry(const TTryConfig& t, TGuillotineConfig& c) {
  const TOptimizationLevels& lLevels = t.theOptimizationLevels;
  // The olAI level keeps the pieces in their given order. Otherwise they are selected by
  // dimensions, and only then may the recursive partition be switched on.
  c.PieceSelectionMode = lLevels.Contains(olAI) ? gpsmByOrder : gpsmByDimensions;
  c.EnableRecursivePartition = c.PieceSelectionMode == gpsmByDimensions &&
                               (lLevels.Contains(olEqualAndMoreEqual) || lLevels.Contains(olAdaptive));
  // Seconds become milliseconds, widened to 64 bits before the multiplication so that it cannot
  // overflow: 45 gives 45000. A limit of 0 or less becomes 1 ms, and without a limit 30000 ms
  // apply.
  c.TimeoutMS = t.theMaxSheetTimeOn
                    ? static_cast<std::uint32_t>(std::max<std::int64_t>(1, std::int64_t{t.theMaxSheetTimeS} * 1000))
                    : 30000;
  c.SearchPrecisionFirstLevel = std::max(1, t.theFirstStepTries);
  c.SearchPrecisionNextLevels = std::max(1, t.theNextStepTries);
  c.DynamicMethodSwitchEnabled = t.theDynMethodSwitchOn;
  // Seconds are rounded to whole milliseconds and then clamped while still a double, since
  // converting a value out of range to an integer is undefined. 0.25 gives 250 and 0 gives 1.
  const double lSwitchMs = std::nearbyint(t.theDynMethodSwitch * 1000.0);
  c.DynamicMethodSwitchThresholdMS = static_cast<std::uint32_t>(
      std::clamp(lSwitchMs, 1.0, static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace

TKvGuillotine2DAlgorithm::TKvGuillotine2DAlgorithm(TKvWorkerThread* aThread) : TKvAlgorithm(aThread) {
  // The qualified name makes plain that this class's version runs; a constructor cannot reach an
  // override in a derived class.
  TKvGuillotine2DAlgorithm::SetDefaults();
}

TKvGuillotine2DAlgorithm::~TKvGuillotine2DAlgorithm() = default;

void TKvGuillotine2DAlgorithm::SetDefaults() { theOptimizer.ResetControlRequests(); }

void TKvGuillotine2DAlgorithm::Reset() {
  theOptimizer.ResetControlRequests();
  TKvAlgorithm::Reset();
  theSheet.reset();
  theMaterial.reset();
  theDevice.reset();
  // The try configuration and the piece list are borrowed from the caller of Configure, so these
  // pointers are dropped and not deleted.
  theTryConfig = nullptr;
  thePieces = nullptr;
  ClearPieceInfos();
  theSolution.Clear();
  theOptimizer.FConfig = DefaultGuillotineConfig();
  theOptimizer.ClearPieces();
  theOptimizer.ClearDefects();
  theOptimizer.FScorer = nullptr;
}

// Configure and the load validator share this text, so the same problem reads alike at both
// points. Without a material the id is left out.
std::string TKvGuillotine2DAlgorithm::CutExcessMessage(const IMaterial* aMaterial) {
  const char* const lText = "Guillotine does not support cut excess (overrun); set material.cutShift.cutExcess to 0.";
  return aMaterial ? fmt::format("material {}: {}", aMaterial->GetId(), lText) : lText;
}

std::string TKvGuillotine2DAlgorithm::StockHolesMessage(const ISheet* aSheet) {
  const char* const lText = "Guillotine does not support stock holes; remove stock.holes from stock item";
  return aSheet ? fmt::format("{} {}.", lText, aSheet->GetId()) : fmt::format("{} (unknown).", lText);
}

// Works from its arguments alone, which lets CalculateCuts use it without a prior Configure.
// Settings that contradict each other end in an exception.
TGuillotineConfig TKvGuillotine2DAlgorithm::BuildConfig(const ISheet& aSheet, const TTryConfig& aTryConfig,
                                                        const TKvAlgorithmPieces& aPieces,
                                                        const TKvGlobalConfig* aGlobal) {
  const std::shared_ptr<IMaterial> lMaterial = aSheet.GetMaterial();
  if (!lMaterial) throw EArgumentNilException("Sheet material");
  const std::shared_ptr<IDevice> lDevice = lMaterial->GetDevice();
  if (!lDevice) throw EArgumentNilException("Material device");
  TGuillotineConfig c = DefaultGuillotineConfig();
  c.SheetLength = Length(aSheet.GetLength(), "SheetLength");
  c.SheetWidth = Length(aSheet.GetWidth(), "SheetWidth");
  c.Kerf = Length(lMaterial->GetKerf(), "Kerf");
  c.MinParallelGap = Length(lDevice->GetMinCutDistance(), "MinCutDistance");
  c.MinCutSize = Length(lDevice->GetMinCutSize(), "MinCutSize");
  c.AllowEdgeCuts = lMaterial->GetAllowEdgeCuts();
  if (c.AllowEdgeCuts && (c.MinParallelGap >= 1 || c.MinCutSize >= 1))
    throw EArgumentException("AllowEdgeCuts is incompatible with a positive MinCutDistance or MinCutSize");
  // SetEdges compares the edging with MinCutSize, so that field must already be filled.
  SetEdges(aSheet, *lMaterial, *lDevice, c);
  SetDevice(*lMaterial, *lDevice, c);
  SetReusables(*lMaterial, c);
  bool lLocked = false;
  // One piece that may not turn is enough to give the stock a structure along its length. An empty
  // piece list leaves it without one.
  for (std::int32_t i = 0; i < aPieces.GetCount(); ++i) lLocked = lLocked || !PieceCanRotate(*lMaterial, *aPieces[i]);
  c.MaterialCanHaveStructure = lLocked;
  c.StockStructure = lLocked ? gsByLength : gsNone;
  SetGlobal(aGlobal, c);
  SetTry(aTryConfig, c);
  return c;
}

// The try configuration and the pieces are kept as plain pointers, so they must outlive their use
// here. Strip cuts, cut excess and stock holes are refused before anything is loaded into the
// optimizer.
void TKvGuillotine2DAlgorithm::Configure(const std::shared_ptr<ISheet>& aSheet, const TTryConfig& aTryConfig,
                                         const TKvAlgorithmPieces& aPieces, std::int32_t /*aCutShiftTotalLimit*/) {
  if (!aSheet) throw EArgumentNilException("aSheet");
  theOptimizer.ResetControlRequests();
  theSheet = aSheet;
  theTryConfig = &aTryConfig;
  thePieces = &aPieces;
  theMaterial = aSheet->GetMaterial();
  if (!theMaterial) throw EArgumentNilException("Sheet material");
  theDevice = theMaterial->GetDevice();
  if (!theDevice) throw EArgumentNilException("Material device");
  if (theDevice->GetStripCuts() != scNone)
    Refuse(fmt::format("The Guillotine 2D algorithm does not support strip cutting, but the device for this material "
                       "requests stripCutting=\"{}\". Set the device stripCutting to \"none\" for material {}, or "
                       "route that material to an algorithm that implements strip cutting.",
                       StripCuttingName(theDevice->GetStripCuts()), theMaterial->GetId()),
           __LINE__);
  if (theMaterial->GetCutExcess() > 0) Refuse(CutExcessMessage(theMaterial.get()), __LINE__);
  if (HasItems(aSheet->GetHoles())) Refuse(StockHolesMessage(aSheet.get()), __LINE__);
  // The configuration must be in place before LoadPieces, which reads the selection mode,
  // MinCutSize and the structure setting from it.
  theOptimizer.FConfig = BuildConfig(*aSheet, aTryConfig, aPieces, KvGlobalConfig());
  LoadPieces();
  LoadDefects();
}

// Runs over the pieces twice: first to find the range of weights, then to convert each piece and
// join it to a group of equal ones. Each group goes to the optimizer as one piece with a quantity.
void TKvGuillotine2DAlgorithm::LoadPieces() {
  theOptimizer.ClearPieces();
  ClearPieceInfos();
  const TKvAlgorithmPieces& lPieces = *thePieces;
  const TGuillotineConfig& c = theOptimizer.FConfig;
  const TGuillotinePieceSelectionMode lMode = c.PieceSelectionMode;
  std::uint64_t lMin = 0, lMax = 0;
  for (std::int32_t i = 0; i < lPieces.GetCount(); ++i) {
    const auto w = static_cast<std::uint64_t>(std::max<std::int64_t>(0, lPieces[i]->GetWeight()));
    lMin = i == 0 ? w : std::min(lMin, w);
    lMax = i == 0 ? w : std::max(lMax, w);
  }
  const std::uint64_t lRange = lMax - lMin;
  // Maps the weights linearly to priorities from 1 to 500. Weights 10, 20 and 30 give 1, 250 and
  // 500; the middle one is 10 * 499 / 20 + 1 = 250.5, which default rounding takes to the even
  // number. Equal weights all give 1 and avoid a division by zero.
  const auto lPriority = [&](std::uint64_t aWeight) -> std::int32_t {
    if (lRange == 0) return 1;
    const double p = static_cast<double>(aWeight - lMin) * 499.0 / static_cast<double>(lRange) + 1.0;
    return p >= 500.0 ? 500 : p <= 1.0 ? 1 : static_cast<std::int32_t>(std::nearbyint(p));
  };
  std::vector<TPieceGroup> lGroups;
  for (std::int32_t i = 0; i < lPieces.GetCount(); ++i) {
    const TKvAlgorithmPiece& lPiece = *lPieces[i];
    // 900 and 2700 are the quarter turns, at which length and width change places: a 600 x 400
    // format enters as 400 x 600.
    const bool lRotated = lPiece.GetRotation() == 900 || lPiece.GetRotation() == 2700;
    const std::shared_ptr<IFormat>& lFormat = lPiece.GetFormat();
    TGuillotinePiece g;
    // The id is the position counted from 1. A group keeps the id of its first piece, so ids stay
    // unique among the groups.
    g.Id = std::to_string(i + 1);
    const std::int32_t lLength = Length(lFormat->GetTotalLength(), "Format length");
    const std::int32_t lWidth = Length(lFormat->GetTotalWidth(), "Format width");
    g.Length = lRotated ? lWidth : lLength;
    g.Width = lRotated ? lLength : lWidth;
    g.Quantity = 1;
    if (c.MinCutSize > 0 && (g.Length < c.MinCutSize || g.Width < c.MinCutSize))
      throw EArgumentException(
          fmt::format("Requested format {} ({} x {}) is smaller than MinCutSize {} and cannot be cut out.", i + 1,
                      g.Length, g.Width, c.MinCutSize));
    const auto lWeight = static_cast<std::uint64_t>(std::max<std::int64_t>(0, lPiece.GetWeight()));
    g.Priority = lPriority(lWeight);
    g.CanRotate = PieceCanRotate(*theMaterial, lPiece);
    // A locked piece fits only the structure by length, the one BuildConfig gives the stock. A
    // piece that may turn accepts both directions, and without a structured material there is no
    // restriction.
    g.Structures =
        !c.MaterialCanHaveStructure ? cAllGuillotineStructures
        : g.CanRotate
            ? static_cast<TGuillotineStructures>(GuillotineStructureBit(gsByLength) | GuillotineStructureBit(gsByWidth))
            : GuillotineStructureBit(gsByLength);
    g.Group = lPiece.GetGroup();
    g.Order = lPiece.GetOrder();
    const TPieceInfo lInfo{lFormat, lRotated, !g.CanRotate, lPiece.GetRotation(), i, lWeight, g.Priority};
    // Pieces join only when the optimizer could swap them freely. Priority counts in the weight
    // mode alone; elsewhere pieces of different weight may share a group.
    const auto lEqual = [&](const TPieceGroup& aGroup) {
      const TGuillotinePiece& o = aGroup.Piece;
      return o.Length == g.Length && o.Width == g.Width && o.Group == g.Group && o.Order == g.Order &&
             o.CanRotate == g.CanRotate && (lMode != gpsmByWeight || o.Priority == g.Priority);
    };
    TPieceGroup* lJoin = nullptr;
    // In order mode only the last group may grow, because joining an earlier one would change the
    // sequence. Pieces A A B A give the groups A x 2, B, A, while the other modes give A x 3, B.
    if (lMode == gpsmByOrder) {
      if (!lGroups.empty() && lEqual(lGroups.back())) lJoin = &lGroups.back();
    } else {
      const auto lAt = std::find_if(lGroups.begin(), lGroups.end(), lEqual);
      if (lAt != lGroups.end()) lJoin = &*lAt;
    }
    if (!lJoin) {
      lGroups.push_back({g, {lInfo}});
      continue;
    }
    ++lJoin->Piece.Quantity;
    if (lMode == gpsmByOrder) {
      lJoin->Infos.push_back(lInfo);
      continue;
    }
    // The group competes with the priority of its most important member.
    lJoin->Piece.Priority = std::max(lJoin->Piece.Priority, g.Priority);
    // Keeps the members by falling weight and, at equal weight, by rising position. Weights 5, 9,
    // 5 end in the order of positions 1, 0, 2, so the heaviest pieces are placed first when a plan
    // holds only part of the quantity.
    const auto lAt = std::find_if(lJoin->Infos.begin(), lJoin->Infos.end(), [&](const TPieceInfo& o) {
      return o.Weight < lInfo.Weight || (o.Weight == lInfo.Weight && o.RawIndex > lInfo.RawIndex);
    });
    lJoin->Infos.insert(lAt, lInfo);
  }
  for (TPieceGroup& lGroup : lGroups) {
    theOptimizer.AddPiece(lGroup.Piece);
    thePieceInfoById[lGroup.Piece.Id] = std::move(lGroup.Infos);
  }
}

// Defects from an earlier sheet are cleared first, so a sheet without a defect list leaves none
// behind.
void TKvGuillotine2DAlgorithm::LoadDefects() {
  theOptimizer.ClearDefects();
  const std::shared_ptr<ISheetDefects> lDefects = theSheet->GetDefects();
  if (!lDefects) return;
  for (std::int32_t i = 0; i < lDefects->GetCount(); ++i) {
    const std::shared_ptr<ISheetDefect> d = lDefects->GetItems(i);
    if (!d) continue;
    theOptimizer.AddDefect({Length(d->GetPosX(), "Defect X"), Length(d->GetPosY(), "Defect Y"),
                            Length(d->GetLength(), "Defect length"), Length(d->GetWidth(), "Defect width")});
  }
}

// Binds the optimizer's callbacks, runs it and reports the end on both the normal and the failing
// path. Solutions are published as they are found.
void TKvGuillotine2DAlgorithm::Run() {
  SetSteps(1);
  SetCurrentStep(0);
  SetCombinationCount(0);
  bool lPublished = false;
  theOptimizer.FOnProgress = [this](std::int32_t aCurrent, std::int32_t aTotal, std::int64_t aCandidates) {
    // Keeps the step below the total and both within 65535, so progress does not look complete too
    // early: 5 of 5 is shown as 5 of 6, and 70000 of 80000 as 65534 of 65535.
    const std::int32_t lCurrent = aCurrent <= 0 ? 0 : std::min(aCurrent, 65534);
    std::int32_t lTotal = std::max(aTotal, 1);
    if (lTotal <= lCurrent) lTotal = lCurrent + 1;
    SetCurrentStep(static_cast<std::uint32_t>(lCurrent));
    SetSteps(static_cast<std::uint32_t>(std::min(lTotal, 65535)));
    SetCombinationCount(static_cast<std::uint64_t>(std::max<std::int64_t>(aCandidates, 0)));
    DoProgress();
  };
  // The callback holds a reference to the local lPublished, so it must be unbound before Run is
  // left.
  theOptimizer.FOnFoundBetter = [this, &lPublished](const TGuillotineSolution& aSolution) {
    PublishSolution(aSolution);
    lPublished = true;
  };
  theOptimizer.FOnReadyForSuspend = [this] { DoReadyForSuspend(); };
  const auto lUnbind = [this] {
    theOptimizer.FOnProgress = nullptr;
    theOptimizer.FOnFoundBetter = nullptr;
    theOptimizer.FOnReadyForSuspend = nullptr;
  };
  try {
    // The final solution is published here only if no callback has done so, which avoids reporting
    // a result twice.
    if (theOptimizer.Optimize(&theSolution) && !lPublished) PublishSolution(theSolution);
  } catch (...) {
    // Listeners still get the finish signal before the exception travels on.
    lUnbind();
    DoFinished();
    throw;
  }
  lUnbind();
  // The closing total is the largest of the optimizer's step, the steps shown so far and 1, capped
  // at 65535. Setting the current step to the same number shows the run as complete.
  const std::int64_t lTotal =
      std::min<std::int64_t>(std::max<std::int64_t>({theOptimizer.FCurrentStep, GetSteps(), 1}), 65535);
  SetSteps(static_cast<std::uint32_t>(lTotal));
  SetCurrentStep(static_cast<std::uint32_t>(lTotal));
  SetCombinationCount(static_cast<std::uint64_t>(std::max<std::int64_t>(theOptimizer.FCandidateCount, 0)));
  DoProgress();
  DoFinished();
}

void TKvGuillotine2DAlgorithm::CalculateCuts(TUsedSheet& aUsedSheet, TCuts& aCuts, TCutDirection /*aPrefCutDir*/) {
  // A plan comes with its cuts. Only a layout that lost them (pieces planned as one block and placed one by one
  // afterwards) gets them here, from the cut builder on the layout as it lies; none when it cannot be cut.
  const std::shared_ptr<ISheet> lSheet = aUsedSheet.GetSheet();
  const TUsedFormats& lFormats = aUsedSheet.GetUsedFormats();
  if (!lSheet || lFormats.Count() == 0) return;
  // The pieces already lie in place and nothing is searched, so a default try configuration and an
  // empty piece list are enough. The empty list also leaves the stock without a structure.
  TGuillotineConfig c = BuildConfig(*lSheet, TTryConfig(), TKvAlgorithmPieces(), KvGlobalConfig());
  g2d::NormalizeConfig(c);
  std::vector<TGuillotinePiece> lPieces;
  TGuillotineSolution lPlan;
  for (std::int32_t i = 0; i < lFormats.Count(); ++i) {
    const TUsedFormat& f = *lFormats.GetItem(i);
    if (!f.theFormat) continue;
    // The sizes are swapped for quarter turns up front, so the piece and its placement agree and
    // the placement is entered as not rotated.
    const bool lTurned = f.theRotation == 900 || f.theRotation == 2700;
    const std::int32_t lLength = lTurned ? f.theFormat->GetTotalWidth() : f.theFormat->GetTotalLength();
    const std::int32_t lWidth = lTurned ? f.theFormat->GetTotalLength() : f.theFormat->GetTotalWidth();
    const std::string lId = std::to_string(i + 1);
    const std::int32_t lGroup = f.theFormat->GetGroup(), lOrder = f.theFormat->GetOrder();
    // Each layout entry becomes a piece of its own with quantity 1. The shared id ties it to the
    // placement added next.
    lPieces.push_back({lId, lLength, lWidth, 1, 0, true, cAllGuillotineStructures, lGroup, lOrder});
    lPlan.Placements.push_back({lId, lGroup, lOrder, f.thePosX, f.thePosY, lLength, lWidth, false, 0, 0});
  }
  std::vector<TGuillotineDefect> lDefects;
  if (const std::shared_ptr<ISheetDefects> lList = lSheet->GetDefects()) {
    for (std::int32_t i = 0; i < lList->GetCount(); ++i) {
      const std::shared_ptr<ISheetDefect> d = lList->GetItems(i);
      if (d)
        lDefects.push_back({Length(d->GetPosX(), "Defect X"), Length(d->GetPosY(), "Defect Y"),
                            Length(d->GetLength(), "Defect length"), Length(d->GetWidth(), "Defect width")});
    }
  }
  // This object must have a name to live until the end of the function; a temporary would be gone
  // before the cuts are built. It is declared after lPieces and so is destroyed before it.
  const g2d::TScopedMetricsPieceList lMetrics(lPieces);
  g2d::BuildWasteAndCuts(c, lPieces, lDefects, lPlan, false, false, false);
  // Clearing comes after the build, so an exception, or the early return for an empty layout,
  // leaves aCuts as it was. A failed construction leaves it empty.
  aCuts.Clear();
  if (lPlan.ConstructionFailed) return;
  for (const TGuillotineCut& lCut : lPlan.Cuts) aCuts.Add(-1)->SetLine(lCut.X1, lCut.Y1, lCut.X2, lCut.Y2);
  aCuts.RemoveDuplicates();
}

// Fills the used sheet from scratch on each call, since a run may publish several solutions one
// after another. Placements, waste and cuts are all in place before DoFoundBetter reports them.
void TKvGuillotine2DAlgorithm::PublishSolution(const TGuillotineSolution& aSolution) {
  TUsedSheet& lUsed = GetUsedSheet();
  lUsed.Clear();
  lUsed.SetSheet(theSheet);
  // Counts how many members of each group have been handed out. It is local, so each solution
  // starts again with the first, and a new entry begins at 0.
  std::map<std::string, std::size_t> lNext;
  TUsedFormats& lFormats = lUsed.GetUsedFormats();
  for (const TGuillotinePlacement& p : aSolution.Placements) {
    const auto lInfos = thePieceInfoById.find(p.PieceId);
    if (lInfos == thePieceInfoById.end() || lInfos->second.empty())
      throw EInvalidOpException(fmt::format("Guillotine adapter received a placement of unknown piece {}.", p.PieceId));
    std::size_t& lIndex = lNext[p.PieceId];
    // A placement beyond the group's members has no format left to stand for, so it ends in an
    // exception instead of using a piece twice.
    if (lIndex >= lInfos->second.size())
      throw EInvalidOpException(
          fmt::format("Guillotine adapter received more placements of piece {} than its quantity {}.", p.PieceId,
                      lInfos->second.size()));
    const TPieceInfo& lInfo = lInfos->second[lIndex++];
    std::uint16_t lRotation = lInfo.Rotation;
    // A locked piece keeps the rotation it came with, so a placement turned by the optimizer
    // contradicts its CanRotate flag.
    if (lInfo.GrainLocked) {
      if (p.Rotated)
        throw EInvalidOpException(
            fmt::format("Guillotine adapter received a rotated placement for grain-locked piece {} ({} x {}).",
                        p.PieceId, p.Length, p.Width));
    } else {
      const auto lLength = static_cast<std::int64_t>(lInfo.Format->GetTotalLength());
      const auto lWidth = static_cast<std::int64_t>(lInfo.Format->GetTotalWidth());
      // The rotation follows from comparing the placed size with the unturned format: 600 x 400
      // placed as 400 x 600 gives 900, and a square gives 0. If neither way matches, the two flags
      // decide: turned both before and by the optimizer, or not at all, gives 0.
      if (lLength == p.Length && lWidth == p.Width)
        lRotation = 0;
      else if (lLength == p.Width && lWidth == p.Length)
        lRotation = 900;
      else
        lRotation = lInfo.BaseRotated == p.Rotated ? 0 : 900;
    }
    lFormats.Add(lInfo.Format, p.X, p.Y, lRotation, false);
  }
  TWaste& lWaste = lUsed.GetWaste();
  lWaste.Clear();
  // Both reusable classes are stored as recyclable and pure waste is not. An unknown class throws,
  // so it cannot pass silently as recyclable.
  for (const TGuillotineWaste& w : aSolution.Waste) {
    if (w.WasteClass != gwcPureWaste && w.WasteClass != gwcReusableMin && w.WasteClass != gwcReusablePreferred)
      throw Exception("Unknown guillotine waste class.");
    lWaste.Add(w.X, w.Y, w.Length, w.Width, w.WasteClass == gwcPureWaste ? TWaste::irNo : TWaste::irYes);
  }
  for (const TGuillotineWaste& w : aSolution.ReusableWaste) lWaste.Add(w.X, w.Y, w.Length, w.Width, TWaste::irYes);
  TCuts& lCuts = lUsed.GetStoredCuts();
  lCuts.Clear();
  lCuts.SetCanOptimize(true);
  lCuts.SetCanRegenerate(false);
  for (const TGuillotineCut& lCut : aSolution.Cuts) lCuts.Add(-1)->SetLine(lCut.X1, lCut.Y1, lCut.X2, lCut.Y2);
  lCuts.RemoveDuplicates();
  // A solution without placements still replaces the used sheet's content, but it is not reported
  // as a better one.
  if (lFormats.Count() > 0) DoFoundBetter();
}

// ---- Registration and the load check ----

void GuillotineJsonLoadValidator(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aEntity,
                                 const TKvJson& /*aJson*/, const TDefaultUnits& /*aUnits*/,
                                 TKvGlobalConfig* aSettings) {
  const char* const lName = TKvGuillotine2DAlgorithm::cName;
  if (aKind == jvkSettings) {
    // The value is discarded, so the option is read for the effect of reading it alone, with the
    // same name and default as in SetGlobal.
    if (aSettings) (void)aSettings->GetAlgorithmOption(lName, cDefectsInReusables, true);
    return;
  }
  if (aKind == jvkMaterial) {
    const auto lMaterial = std::dynamic_pointer_cast<IMaterial>(aEntity);
    // At this stage only a material that names this algorithm itself can be judged. One that gets
    // it through the selection is checked with its stock items below.
    if (lMaterial && lMaterial->GetCutExcess() > 0 && SameText(lMaterial->GetAlgorithm(), lName))
      throw EArgumentException(TKvGuillotine2DAlgorithm::CutExcessMessage(lMaterial.get()));
    return;
  }
  if (aKind != jvkStock) return;
  const auto lSheet = std::dynamic_pointer_cast<ISheet>(aEntity);
  // The algorithm cannot be determined without a material and project data, so such a sheet passes
  // unchecked here.
  if (!lSheet || !lSheet->GetMaterial() || KvProjectData() == nullptr) return;
  // The choice itself refuses a sheet that needs this algorithm while its material forces another.
  if (!SameText(KvAlgorithmSelection().SheetAlgorithmName(lSheet), lName)) return;
  const std::shared_ptr<IMaterial> lMaterial = lSheet->GetMaterial();
  // Repeated for the sheet's material, because the selection may arrive at this algorithm although
  // the material does not name it.
  if (lMaterial->GetCutExcess() > 0)
    throw EArgumentException(TKvGuillotine2DAlgorithm::CutExcessMessage(lMaterial.get()));
  if (HasItems(lSheet->GetHoles())) throw EArgumentException(TKvGuillotine2DAlgorithm::StockHolesMessage(lSheet.get()));
}
