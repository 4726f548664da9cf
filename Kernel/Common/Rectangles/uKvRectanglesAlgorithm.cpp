/*
 * Sets up a single-sheet combination search and turns its results back into pieces placed on the
 * real sheet. Configure translates sheet, material, device, try and pieces into settings of the
 * engine, and Run then starts the search. The engine reports through callbacks, and each better
 * combination goes through Publish, which rebuilds the used sheet from scratch. The search works
 * in coordinates of the trimmed area with the kerf added to every piece, so Publish takes the kerf
 * off, matches rectangles to pieces and shifts the result by the trims. The piece list passed to
 * Configure is kept by pointer and must stay alive as long as the search can publish.
 */
#include "Rectangles/uKvRectanglesAlgorithm.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/Objects/uISheetDefect.h"
#include "Layout/uCuts.h"
#include "Layout/uPlacedRectangleCuts.h"
#include "Layout/uUsedSheets.h"
#include "Settings/uTryConfigs.h"
#include "uZrExceptions.h"

namespace {

constexpr const char* cUnit = "Kernel/Engine/uKvRectanglesAlgorithm";
// Doubles as "no limit" for cut depths and cut lengths, which is why Less leaves it untouched.
constexpr std::int32_t cMaxInt = std::numeric_limits<std::int32_t>::max();

// Takes 64-bit terms, so the sum itself cannot overflow before it is brought into 32 bits. Calls
// with 0 as second term only narrow a value.
std::int32_t Add(std::int64_t a, std::int64_t b) { return TSheetCombinationOptimizer::SaturatedAdd(a, b); }

// The depth after d levels are taken off; no limit stays no limit.
std::int32_t Less(std::int32_t aDepth, std::int32_t aLevels) { return aDepth == cMaxInt ? cMaxInt : aDepth - aLevels; }

// With cdAny wanted every direction fits; otherwise the two must be equal.
bool Fits(TCutDirection aWanted, TCutDirection aForced) { return aWanted == cdAny || aWanted == aForced; }

// Bars are cut by length first; sheets in the direction the try asks for, else across the strips the device cuts,
// else along the longer side first.
void SetSearchDirections(TSheetCombinationOptimizer& e, const TTryConfig& aTryConfig, bool a1D, TStripCutting aStrips,
                         std::int32_t aLength, std::int32_t aWidth) {
  // For bars the direction of the try and the strip setting of the device are ignored, and the
  // number of first-step tries is not limited.
  if (a1D) {
    e.theIs1D = true;
    e.theFirstStepTries = cMaxInt;
    e.theOnlyBigToSmall = true;
    e.theFirstDirection = frm_ByLength;
    e.theSecondDirection = frm_ByWidth;
    return;
  }
  e.theIs1D = false;
  e.theFirstStepTries = aTryConfig.theFirstStepTries;
  e.theOnlyBigToSmall = false;
  bool lByLengthFirst = true;
  switch (aTryConfig.theFirstTryDirection) {
    case tdByLength: lByLengthFirst = true; break;
    case tdByWidth: lByLengthFirst = false; break;
    default:
      // Strips by length put frm_ByWidth first and strips by width put frm_ByLength first. Without
      // strips the size decides: 3000 by 2000 starts with frm_ByWidth, 2000 by 3000 with
      // frm_ByLength, and a square also with frm_ByLength.
      if (aStrips == scByLength)
        lByLengthFirst = false;
      else if (aStrips == scByWidth)
        lByLengthFirst = true;
      else
        lByLengthFirst = !(aWidth < aLength);
      break;
  }
  e.theFirstDirection = lByLengthFirst ? frm_ByLength : frm_ByWidth;
  e.theSecondDirection = lByLengthFirst ? frm_ByWidth : frm_ByLength;
}

// The optimisation levels of the try; the fast method from the start also when the pieces cover less of the sheet
// than the try's last-pane share.
void SetOptimizationLevels(TSheetCombinationOptimizer& e, const TTryConfig& aTryConfig, std::int32_t aLength,
                           std::int32_t aWidth, std::int64_t aPiecesField) {
  const TOptimizationLevels lLevels = aTryConfig.theOptimizationLevels;
  e.theDoPredict = lLevels.Contains(olPredict);
  e.theDoLastSheetOptimization = lLevels.Contains(olLastSheetOptimization);
  e.theDoFirstFullFit = lLevels.Contains(olFirstFullFit);
  e.theDoEqualAndMoreEqual = lLevels.Contains(olEqualAndMoreEqual);
  if (lLevels.Contains(olOnlyFastMethod)) {
    e.theInitFastMethod = true;
  } else {
    // Multiplied as doubles because the area of a large sheet can exceed 32 bits.
    const double lSheetField = static_cast<double>(aLength) * static_cast<double>(aWidth);
    // With a share of 50, a sheet of 3000 by 2000 and pieces covering 2,400,000, the test is 0.5 >
    // 0.4 and the fast method is on from the start. The check for a positive area comes first to
    // keep the division from a zero divisor.
    e.theInitFastMethod = aTryConfig.theLastPaneFastMetOn && lSheetField > 0 &&
                          aTryConfig.theLastPaneFastMet / 100.0 > static_cast<double>(aPiecesField) / lSheetField;
  }
  e.theElementSelectionStrategy = lLevels.Contains(olAI) ? essByWeight : essBySize;
}

}  // namespace

TKvRectanglesAlgorithm::TKvRectanglesAlgorithm(TKvWorkerThread* aThread)
    : TKvAlgorithm(aThread), theEngine(std::make_unique<TSheetCombinationOptimizer>(aThread)) {
  // The callbacks capture this object by its address. The engine is owned by the object, so it
  // does not outlive what the callbacks refer to.
  theEngine->OnSheetComplete = [this] { EngineSheetComplete(); };
  theEngine->OnProgress = [this] { EngineProgress(); };
  theEngine->OnFoundBetter = [this] { EngineFoundBetter(); };
  theEngine->OnReadyForSuspend = [this] { EngineReadyForSuspend(); };
  // Called from a constructor, this runs the version of this class, even if a derived class
  // overrides it. The engine already exists at this point, which SetDefaults needs.
  SetDefaults();
}

TKvRectanglesAlgorithm::~TKvRectanglesAlgorithm() = default;

void TKvRectanglesAlgorithm::SetDefaults() { theEngine->SetDefaults(); }

// Sheet, material and the pointers to try and pieces keep their values here; the next Configure
// replaces them.
void TKvRectanglesAlgorithm::Reset() {
  TKvAlgorithm::Reset();
  theEngine->Reset();
  theSearchFormats.Clear(true);
  ClearPieceKinds();
}

void TKvRectanglesAlgorithm::Run() { theEngine->Start(); }

void TKvRectanglesAlgorithm::Cancel() { theEngine->Cancel(); }

void TKvRectanglesAlgorithm::RequestSuspend() { theEngine->Pause(); }

std::vector<TSheetCombinationOptimizer::TBlockedArea> TKvRectanglesAlgorithm::BlockedAreas(const ISheet& aSheet,
                                                                                           const TTrimmedArea& aArea) {
  // Each area is held as its start and end corner, not as a position with a size.
  std::vector<TSheetCombinationOptimizer::TBlockedArea> lResult;
  // Defects reach this algorithm only where the kernel's choice allows it; they are no material to cut either.
  for (const std::shared_ptr<ISheetDefects>& lList : {aSheet.GetHoles(), aSheet.GetDefects()}) {
    // A missing list is caught by the loop condition and counts as empty.
    for (std::int32_t i = 0; lList && i < lList->GetCount(); ++i) {
      const std::shared_ptr<ISheetDefect> lRect = lList->GetItems(i);
      // Computed in 64 bits and left negative for now, so that the end below comes from the true
      // start. With West 10, a hole at 5 of length 20 gives x0 = -5 and x1 = 15, and is stored as
      // 0 to 15.
      const std::int64_t x0 = std::int64_t{lRect->GetPosX()} - aArea.West;
      const std::int64_t y0 = std::int64_t{lRect->GetPosY()} - aArea.North;
      const std::int64_t x1 = std::min<std::int64_t>(x0 + lRect->GetLength(), aArea.Length);
      const std::int64_t y1 = std::min<std::int64_t>(y0 + lRect->GetWidth(), aArea.Width);
      // Drops what lies wholly outside the area, and rectangles without extent. In an area of
      // length 1000, a hole starting at 1190 has its end clipped to 1000, so x0 >= x1 sorts it
      // out.
      if (x1 <= 0 || y1 <= 0 || x0 >= x1 || y0 >= y1) continue;
      lResult.push_back({static_cast<std::int32_t>(std::max<std::int64_t>(x0, 0)),
                         static_cast<std::int32_t>(std::max<std::int64_t>(y0, 0)), static_cast<std::int32_t>(x1),
                         static_cast<std::int32_t>(y1)});
    }
  }
  return lResult;
}

void TKvRectanglesAlgorithm::CalcCutDepth(const IDevice& aDevice, const ISheet& aSheet, std::int32_t& aMaxCutDepth,
                                          TCutDirection& aFirstCutDirection) {
  const bool lLimited = aDevice.GetMaxCutDepthOn();
  const std::int32_t lDepth = lLimited ? Add(aDevice.GetMaxCutDepth(), 0) : cMaxInt;
  const TCutDirection lWanted = aDevice.GetFirstCutDirection();
  // The result counts the levels after the first cut, so one level goes to that cut: a device
  // limit of 4 gives 3. This stays the answer wherever the code below finds no trim that matters.
  aMaxCutDepth = Less(lDepth, 1);
  aFirstCutDirection = lWanted;
  // If the device does not count the trims, the edging has no influence on depth or direction.
  if (!aDevice.GetMaxCutDepthIncludeSheetEdging()) return;
  const std::shared_ptr<IRectangle> lEdging = aSheet.GetEdging();
  if (!lEdging) return;
  const bool lNorth = lEdging->GetNorth() > 0;
  const bool lWest = lEdging->GetWest() > 0;
  const bool lSouth = lEdging->GetSouth() > 0;
  const bool lEast = lEdging->GetEast() > 0;
  // A trim direction used before the first cut of the trimmed area costs a level, unless that first cut runs in
  // the same direction (it continues the trim's level).
  const auto lForce = [&](TCutDirection aForced) {
    aFirstCutDirection = aForced;
    aMaxCutDepth = Less(lDepth, Fits(lWanted, aForced) ? 1 : 2);
  };
  switch (aDevice.GetEdgingCuts()) {
    case ecOptimal:
      if (aDevice.GetOriginEdgingCuts() != oecTwoFullCuts && !lLimited) return;
      // Only the trims at the origin, North and West, are looked at in this mode; South and East
      // alone leave the values set above. With both origin trims a limit of 4 gives 2, and the
      // wanted direction is kept.
      if (lNorth && lWest) {
        // Both origin trims: the later one continues into the first cut, the earlier one takes a level.
        aMaxCutDepth = Less(lDepth, 2);
      } else if (lNorth) {
        lForce(cdHorizontal);
      } else if (lWest) {
        lForce(cdVertical);
      }
      return;
    case ecHorizontalFirst:
    case ecVerticalFirst: {
      const bool lHorizontalFirst = aDevice.GetEdgingCuts() == ecHorizontalFirst;
      // Unlike the optimal mode, trims on the far sides count here as well.
      const bool lHorzTrims = lNorth || lSouth;
      const bool lVertTrims = lWest || lEast;
      const TCutDirection lFirst = lHorizontalFirst ? cdHorizontal : cdVertical;
      const TCutDirection lSecond = lHorizontalFirst ? cdVertical : cdHorizontal;
      const bool lFirstTrims = lHorizontalFirst ? lHorzTrims : lVertTrims;
      const bool lSecondTrims = lHorizontalFirst ? lVertTrims : lHorzTrims;
      // Example with horizontal trims first, a North and an East trim and a limit of 5: if any or
      // a vertical first cut is wanted, it becomes vertical and the depth is 3; if a horizontal
      // one is wanted, it stays horizontal and the depth is 2.
      if (lFirstTrims && lSecondTrims) {
        // Two trim levels; the first cut continues the second one or needs a third level.
        aFirstCutDirection = Fits(lWanted, lSecond) ? lSecond : lWanted;
        aMaxCutDepth = Less(lDepth, Fits(lWanted, lSecond) ? 2 : 3);
      } else if (lFirstTrims) {
        lForce(lFirst);
      } else if (lSecondTrims) {
        lForce(lSecond);
      }
      return;
    }
  }
}

// Must run to its end before Run. The engine object is reused from one configuration to the next,
// so the settings are written in both branches of a choice, including the "off" values.
void TKvRectanglesAlgorithm::Configure(const std::shared_ptr<ISheet>& aSheet, const TTryConfig& aTryConfig,
                                       const TKvAlgorithmPieces& aPieces, std::int32_t /*aCutShiftTotalLimit*/) {
  ZrAssert(aSheet != nullptr && aSheet->GetMaterial() != nullptr, cUnit);
  theSheet = aSheet;
  theTryConfig = &aTryConfig;
  // Only the address is kept; IndexPieces and Publish read the pieces through it during the
  // search.
  thePieces = &aPieces;
  // The index belongs to the previous pieces. Emptying it makes the next Publish build it again;
  // otherwise rectangles would be matched to old piece numbers.
  ClearPieceKinds();
  theMaterial = aSheet->GetMaterial();
  const std::shared_ptr<IDevice> lDevice = theMaterial->GetDevice();
  const bool l2D = theMaterial->GetKind() == mk2D;
  const bool l1D = theMaterial->GetKind() == mk1D;
  theKerf = Add(theMaterial->GetKerf(), 0);
  theCanRotate = l2D;
  theArea = CalcTrimmedArea(*aSheet);

  theSearchFormats.Clear(false);
  theSearchFormats.Reserve(aPieces.GetCount());
  // A stop leaves the search configured in part; it is then not run.
  TKvStopPoll lStop(GetStopQuery());
  for (std::int32_t i = 0; i < aPieces.GetCount(); ++i) {
    if (lStop.Due()) return;
    const TKvAlgorithmPiece& lPiece = *aPieces.GetItems(i);
    const std::shared_ptr<IFormat>& lFormat = lPiece.GetFormat();
    // The material is compared by identity, so an equal but separate material object fails the
    // assertion.
    ZrAssert(lFormat != nullptr && lFormat->GetMaterial() == theMaterial, cUnit);
    const std::uint16_t lRotation = lPiece.GetRotation();
    // Rotations are in tenths of a degree: 900 is a quarter turn.
    ZrAssert(lRotation == 0 || lRotation == 900 || lRotation == 1800 || lRotation == 2700, cUnit);
    // The kerf is added to both sides of a piece, so that neighbours in the search already leave
    // room for the cut between them. With a kerf of 4, a piece of 500 by 300 is searched as 504 by
    // 304, and Publish takes the 4 off again.
    std::int32_t lLength = Add(lFormat->GetTotalLength(), theKerf);
    std::int32_t lWidth = Add(lFormat->GetTotalWidth(), theKerf);
    // The search gets the piece as it lies after its own rotation; OrientedSize must swap in the
    // same cases, or Publish would not find the piece again.
    if (lRotation == 900 || lRotation == 2700) std::swap(lLength, lWidth);
    theSearchFormats.Add(lLength, lWidth, 1, 0, lPiece.GetWeight(), lPiece.GetGroup(), lPiece.GetOrder(),
                         l2D && lPiece.MayTurnQuarter(), false);
  }
  ZrAssert(theSearchFormats.Count() > 0, cUnit);

  TSheetCombinationOptimizer& e = *theEngine;
  e.SetSheetLength(theArea.Length);
  e.SetSheetWidth(theArea.Width);
  e.SetAvailableForms(theSearchFormats);
  e.SetBlockedAreas(BlockedAreas(*aSheet, theArea), theKerf);

  // A material may come without a device. Then there is no strip cutting, no limit on depth or
  // length of cuts, and the trims count as ecOptimal.
  const TStripCutting lStrips = lDevice ? lDevice->GetStripCuts() : scNone;
  SetSearchDirections(e, aTryConfig, l1D, lStrips, theArea.Length, theArea.Width);
  e.theInitStep1Tries = aTryConfig.theNextStepTries;
  e.theInitStep2Tries = aTryConfig.theNextStepTries;

  // With the switch off all three limits are 0, which the search takes as "never".
  const double lSwitch = aTryConfig.theDynMethodSwitchOn ? aTryConfig.theDynMethodSwitch : 0.0;
  // The limit for reducing steps is a third of the other two: a switch value of 30 gives 10, 30
  // and 30.
  e.SetReduceStepsSwitchLimit(lSwitch / 3.0);
  e.SetFastMethodSwitchLimit(lSwitch);
  e.SetVeryFastMethodSwitchLimit(lSwitch);

  // A material that keeps no remnants reports the largest integer; the saturated sum keeps that meaning.
  e.SetMinShorterRecycleSize(Add(theMaterial->GetEffectiveMinShorterRecycleSize(), theKerf));
  e.SetMinLongerRecycleSize(Add(theMaterial->GetEffectiveMinLongerRecycleSize(), theKerf));
  e.SetPrefShorterRecycleSize(Add(theMaterial->GetEffectivePrefShorterRecycleSize(), theKerf));
  e.SetPrefLongerRecycleSize(Add(theMaterial->GetEffectivePrefLongerRecycleSize(), theKerf));

  if (theMaterial->GetAllowEdgeCuts()) {
    e.SetMaxCutSizeAtRightEdge(theKerf);
    // Bars get no allowance at the bottom edge, as they are divided along their length only.
    e.SetMaxCutSizeAtBottomEdge(l2D ? theKerf : 0);
    e.SetMinCutSize(0);
  } else {
    e.SetMaxCutSizeAtRightEdge(0);
    e.SetMaxCutSizeAtBottomEdge(0);
    // Sizes in the search carry the kerf, so the minimum does too: 20 with a kerf of 4 becomes 24.
    // Without a device it is the kerf alone.
    e.SetMinCutSize(Add(lDevice ? lDevice->GetMinCutSize() : 0, theKerf));
  }

  std::int32_t lDepth = cMaxInt;
  TCutDirection lFirstCut = cdAny;
  // Applies to sheets on a device with a depth limit. In other cases the depth stays unlimited and
  // the first cut stays cdAny, which also decides the order of the trims at the end of this
  // method.
  if (l2D && lDevice && lDevice->GetMaxCutDepthOn()) CalcCutDepth(*lDevice, *aSheet, lDepth, lFirstCut);
  e.SetMaxCutDepth(lDepth);
  e.theFirstCutDirection = lFirstCut;

  e.SetMaxHorzCutLength(l2D && lDevice && lDevice->GetMaxCutLengthByLengthOn()
                            ? Add(lDevice->GetMaxCutLengthByLength(), theKerf)
                            : cMaxInt);
  e.SetMaxVertCutLength(l2D && lDevice && lDevice->GetMaxCutLengthByWidthOn()
                            ? Add(lDevice->GetMaxCutLengthByWidth(), theKerf)
                            : cMaxInt);
  e.SetStripCutting(lStrips);
  // 0 is the value for the limit being switched off; a negative setting is raised to it.
  e.theMaxCombs = aTryConfig.theMaxSheetCombsOn ? std::max<std::int64_t>(0, aTryConfig.theMaxSheetCombs) : 0;

  SetOptimizationLevels(e, aTryConfig, theArea.Length, theArea.Width, theSearchFormats.GetField());

  // The trim strips follow the order in which the device trims.
  const TEdgingCuts lEdgingCuts = lDevice ? lDevice->GetEdgingCuts() : ecOptimal;
  // In the optimal mode the horizontal trims go first unless the first cut is vertical.
  // AddTrimWaste lays its strips by this flag.
  theHorizontalTrimsFirst = lEdgingCuts == ecHorizontalFirst || (lEdgingCuts == ecOptimal && lFirstCut != cdVertical);
}

// ---- Events of the search ----

void TKvRectanglesAlgorithm::CopyCounters() {
  // The search's counts are signed; a negative one would wrap in the unsigned counters.
  const std::int32_t lSteps = std::max(0, theEngine->GetSteps());
  SetSteps(static_cast<std::uint32_t>(lSteps));
  // Kept within 0 and the number of steps: step 7 of 5 is reported as 5. The upper bound was made
  // non-negative above, as std::clamp needs a lower bound that is not greater than the upper.
  SetCurrentStep(static_cast<std::uint32_t>(std::clamp(theEngine->GetCurrentStep(), 0, lSteps)));
  SetCombinationCount(static_cast<std::uint64_t>(std::max<std::int64_t>(0, theEngine->GetCombinationCount())));
}

void TKvRectanglesAlgorithm::EngineSheetComplete() {
  // The counters are copied before the event is raised, so that a listener reads the figures of
  // this moment.
  CopyCounters();
  DoFinished();
}

void TKvRectanglesAlgorithm::EngineProgress() {
  CopyCounters();
  DoProgress();
}

void TKvRectanglesAlgorithm::EngineFoundBetter() {
  CopyCounters();
  // The used sheet has to be filled before the event, because listeners are told of a better
  // result that they may read at once.
  Publish();
  DoFoundBetter();
}

void TKvRectanglesAlgorithm::EngineReadyForSuspend() { DoReadyForSuspend(); }

void TKvRectanglesAlgorithm::Publish() {
  TUsedSheet& lUsed = GetUsedSheet();
  // Nothing is carried over from an earlier combination; formats and waste are both rebuilt below.
  lUsed.Clear();
  lUsed.SetSheet(theSheet);

  // Each placed rectangle stands for one piece of its size (less the kerf), group and order, of equal weight where
  // there is one; the piece keeps the orientation it came with, plus the quarter turn the search gave it.
  const TRectsOnPos& lBest = theEngine->GetBestCombination();
  const TKvAlgorithmPieces& lPieces = *thePieces;
  // The index is built at the first better combination and reused by later ones. An index once
  // built has at least its end mark in theKindStart, so empty means "not built yet".
  if (theKindStart.empty()) IndexPieces();
  // Marks are by piece number and last for this call only, so that one piece is not placed twice
  // on the sheet.
  std::vector<bool> lTaken(static_cast<std::size_t>(lPieces.GetCount()), false);
  // Each publication starts with all pieces free, so the marks are set back to the start of their
  // kinds.
  for (std::size_t k = 0; k < theKindKeys.size(); ++k) theKindFirstFree[k] = theKindStart[k];
  TUsedFormats& lFormats = lUsed.GetUsedFormats();
  for (std::int32_t r = 0; r < lBest.Count(); ++r) {
    const TRectOnPos& lRect = *lBest.GetItem(r);
    const std::int64_t lLength = std::int64_t{lRect.Length} - theKerf;
    const std::int64_t lWidth = std::int64_t{lRect.Width} - theKerf;
    // The sides are sorted as in IndexPieces, so a turned rectangle leads to the same kind: 500 by
    // 300 and 300 by 500 both give (300, 500).
    const TPieceKey lKey{lRect.Group, lRect.Order, std::min(lLength, lWidth), std::max(lLength, lWidth)};
    const auto lKind = std::lower_bound(theKindKeys.begin(), theKindKeys.end(), lKey);
    // lower_bound returns the first key that is not smaller, which can be another key; hence the
    // test for equality.
    if (lKind == theKindKeys.end() || *lKind != lKey) continue;
    const std::size_t lKindIndex = static_cast<std::size_t>(lKind - theKindKeys.begin());
    // A reference, so that the progress made here is kept for the next rectangle of the same kind
    // and taken pieces at the front are not walked over again.
    std::size_t& lFirstFree = theKindFirstFree[lKindIndex];
    const std::size_t lEnd = theKindStart[lKindIndex + 1];
    while (lFirstFree < lEnd && lTaken[static_cast<std::size_t>(theKindPieces[lFirstFree])]) ++lFirstFree;
    std::int32_t lMatch = -1;
    bool lTurned = false;
    // The first pass accepts only a piece of the same weight, the second any free piece of the
    // kind that fits.
    for (int lPass = 0; lPass < 2 && lMatch < 0; ++lPass) {
      for (std::size_t k = lFirstFree; k < lEnd; ++k) {
        const std::int32_t i = theKindPieces[k];
        // Still needed behind the first free piece, since the weight test can take pieces from the
        // middle of a kind.
        if (lTaken[static_cast<std::size_t>(i)]) continue;
        const TKvAlgorithmPiece& lPiece = *lPieces.GetItems(i);
        if (lPass == 0 && lPiece.GetWeight() != lRect.Weight) continue;
        const auto [lPieceLength, lPieceWidth] = OrientedSize(lPiece);
        // The unturned position is tested first, so a square piece does not get a needless quarter
        // turn.
        if (lPieceLength == lLength && lPieceWidth == lWidth) {
          lTurned = false;
        } else if (theCanRotate && lPiece.MayTurnQuarter() && lPieceLength == lWidth && lPieceWidth == lLength) {
          lTurned = true;
        } else {
          continue;
        }
        lMatch = i;
        break;
      }
    }
    if (lMatch < 0) continue;
    lTaken[static_cast<std::size_t>(lMatch)] = true;
    const TKvAlgorithmPiece& lPiece = *lPieces.GetItems(lMatch);
    // The remainder keeps the angle below a full turn: a piece at 2700 that is turned by 900 ends
    // at 0.
    const auto lRotation = static_cast<std::uint16_t>((lPiece.GetRotation() + (lTurned ? 900 : 0)) % 3600);
    lFormats.Add(lPiece.GetFormat(), lRect.X, lRect.Y, lRotation, lPiece.GetMirrored());
  }

  // The waste of the search includes the kerf behind it.
  TWaste& lWaste = lUsed.GetWaste();
  lWaste.Assign(theEngine->GetBestWaste(), theSheet);
  // Runs backwards because deleting an entry moves the later ones up, and those have been handled
  // already.
  for (std::int32_t w = lWaste.Count() - 1; w >= 0; --w) {
    TWasteRect& lRect = lWaste.GetItem(w);
    const std::int32_t lLength = lRect.GetLength() - theKerf;
    const std::int32_t lWidth = lRect.GetWidth() - theKerf;
    // A waste strip no wider than the kerf is used up by the cut: 4 less a kerf of 4 leaves 0, and
    // the entry goes.
    if (lLength < 1 || lWidth < 1) {
      lWaste.Delete(w);
      continue;
    }
    lRect.SetLength(lLength);
    lRect.SetWidth(lWidth);
  }
  // From the corner of the trimmed area to the corner of the sheet. This has to come before
  // AddTrimWaste, whose strips are already in sheet coordinates and must not be shifted.
  lFormats.Offset(theArea.West, theArea.North);
  lWaste.Offset(theArea.West, theArea.North);
  AddTrimWaste(theArea);
}

// The size of the piece as it lies after its own rotation, without the kerf.
std::pair<std::int64_t, std::int64_t> TKvRectanglesAlgorithm::OrientedSize(const TKvAlgorithmPiece& aPiece) {
  std::int64_t lLength = aPiece.GetFormat()->GetTotalLength();
  std::int64_t lWidth = aPiece.GetFormat()->GetTotalWidth();
  if (aPiece.GetRotation() == 900 || aPiece.GetRotation() == 2700) std::swap(lLength, lWidth);
  return {lLength, lWidth};
}

void TKvRectanglesAlgorithm::ClearPieceKinds() {
  theKindKeys.clear();
  theKindStart.clear();
  theKindPieces.clear();
  theKindFirstFree.clear();
}

// Sorts pairs of key and piece number and then cuts the sorted run into kinds. If pieces 0 and 2
// share the smaller key and piece 1 has a larger one, theKindPieces becomes 0, 2, 1 and
// theKindStart becomes 0, 2, 3.
void TKvRectanglesAlgorithm::IndexPieces() {
  ClearPieceKinds();
  std::vector<std::pair<TPieceKey, std::int32_t>> lKeyed;
  lKeyed.reserve(static_cast<std::size_t>(thePieces->GetCount()));
  for (std::int32_t i = 0; i < thePieces->GetCount(); ++i) {
    const TKvAlgorithmPiece& lPiece = *thePieces->GetItems(i);
    const auto [lLength, lWidth] = OrientedSize(lPiece);
    lKeyed.push_back(
        {TPieceKey{lPiece.GetGroup(), lPiece.GetOrder(), std::min(lLength, lWidth), std::max(lLength, lWidth)}, i});
  }
  // By key, and within a kind in the order of the pieces.
  std::sort(lKeyed.begin(), lKeyed.end());
  theKindPieces.reserve(lKeyed.size());
  for (std::size_t j = 0; j < lKeyed.size(); ++j) {
    // A key that differs from the one before opens a new kind at this position.
    if (j == 0 || lKeyed[j].first != lKeyed[j - 1].first) {
      theKindKeys.push_back(lKeyed[j].first);
      theKindStart.push_back(j);
    }
    theKindPieces.push_back(lKeyed[j].second);
  }
  // An end mark, so that theKindStart[k + 1] is valid for the last kind too.
  theKindStart.push_back(lKeyed.size());
  // Only the size matters here; Publish sets the values before it uses them.
  theKindFirstFree.assign(theKindKeys.size(), 0);
}

void TKvRectanglesAlgorithm::AddTrimWaste(const TTrimmedArea& aArea) {
  const std::int32_t lLength = Add(theSheet->GetLength(), 0);
  const std::int32_t lWidth = Add(theSheet->GetWidth(), 0);
  // The part of the sheet the pieces may cover; around it lie the trims (with the kerf of their cuts).
  const std::int32_t x0 = std::clamp(aArea.West, 0, lLength);
  const std::int32_t y0 = std::clamp(aArea.North, 0, lWidth);
  // The area includes the kerf behind its last piece, which is taken off here. With West 10,
  // Length 2984, a kerf of 4 and a sheet of 3000, x1 is 2990 and the East strip is 10 long. The
  // lower bound x0 keeps the middle part from getting a negative size.
  const std::int32_t x1 = std::clamp(Add(std::int64_t{aArea.West} + aArea.Length, -std::int64_t{theKerf}), x0, lLength);
  const std::int32_t y1 = std::clamp(Add(std::int64_t{aArea.North} + aArea.Width, -std::int64_t{theKerf}), y0, lWidth);
  TWaste& lWaste = GetUsedSheet().GetWaste();
  const auto lAdd = [&](std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth) {
    // Strips that have shrunk to nothing by the clamping are left out.
    if (aLength > 0 && aWidth > 0) lWaste.Add(aX, aY, aLength, aWidth, TWaste::irNo);
  };
  // The strips laid first run across the whole sheet and take the corners; the others fill only
  // the span between them, so no area is counted twice.
  if (theHorizontalTrimsFirst) {
    if (aArea.North > 0) lAdd(0, 0, lLength, y0);
    if (aArea.South > 0) lAdd(0, y1, lLength, lWidth - y1);
    if (aArea.West > 0) lAdd(0, y0, x0, y1 - y0);
    if (aArea.East > 0) lAdd(x1, y0, lLength - x1, y1 - y0);
  } else {
    if (aArea.West > 0) lAdd(0, 0, x0, lWidth);
    if (aArea.East > 0) lAdd(x1, 0, lLength - x1, lWidth);
    if (aArea.North > 0) lAdd(x0, 0, x1 - x0, y0);
    if (aArea.South > 0) lAdd(x0, y1, x1 - x0, lWidth - y1);
  }
}

// ---- Cuts ----

void TKvRectanglesAlgorithm::CalculateCuts(TUsedSheet& aUsedSheet, TCuts& aCuts, TCutDirection aPrefCutDir) {
  PlacedRectangleCuts(aUsedSheet, aCuts, aPrefCutDir);
}
