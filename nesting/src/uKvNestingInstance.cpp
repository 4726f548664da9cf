#include "uKvNestingInstance.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "uKvCellGrowth.h"
#include "uKvFixedPolygons.h"
#include "uKvNestingError.h"
#include "uKvOverlapSearch.h"
#include "uKvPathGeometry.h"
#include "uKvUsableWaste.h"

namespace {

double CheckedLength(const std::string& aName, double aValue) {
  return KvCheckCoordinate(KvRequireFinite(aName.c_str(), aValue));
}

// A length that is trimmed or taken away: finite first, then not below 0.
double CheckedExtent(const std::string& aName, double aValue) {
  return KvRequireNotNegative(aName.c_str(), CheckedLength(aName, aValue));
}

KvNestingGroup& Initialised(KvNestingGroup& aGroup) {
  if (!aGroup.IsInitialised()) throw KvNestingError("Group is not initialised");
  return aGroup;
}

// The usable rectangle inside the edgings, from a checked sheet.
KvRect SheetRectangle(const KvSheetSpec& aSheet) {
  KvCheckCoordinate(KvRequirePositive("Sheet width", aSheet.Width));
  KvCheckCoordinate(KvRequirePositive("Sheet length", aSheet.Length));
  CheckedExtent("Sheet edging north", aSheet.EdgingNorth);
  CheckedExtent("Sheet edging east", aSheet.EdgingEast);
  CheckedExtent("Sheet edging south", aSheet.EdgingSouth);
  CheckedExtent("Sheet edging west", aSheet.EdgingWest);
  return {aSheet.Width - aSheet.EdgingNorth, aSheet.Length - aSheet.EdgingEast, aSheet.EdgingSouth, aSheet.EdgingWest,
          (aSheet.Width - aSheet.EdgingNorth - aSheet.EdgingSouth) *
              (aSheet.Length - aSheet.EdgingEast - aSheet.EdgingWest)};
}

KvRect DefectRectangle(uint32_t aIndex, const KvDefectSpec& aDefect) {
  const std::string lName = KvFormat("Defect %u: ", aIndex);
  CheckedLength(lName + "top Y", aDefect.TopY);
  CheckedLength(lName + "left X", aDefect.LhsX);
  CheckedExtent(lName + "height", aDefect.Height);
  CheckedExtent(lName + "length", aDefect.Length);
  return {aDefect.TopY, aDefect.LhsX + aDefect.Length, aDefect.TopY - aDefect.Height, aDefect.LhsX,
          aDefect.Length * aDefect.Height};
}

int32_t GrainKindOf(int32_t aFlags) {
  if (aFlags & 1) return 0;
  if (aFlags & 2) return 1;
  return 2;
}

bool HasArea(const KvRect& aRect) { return aRect.Right > aRect.Left && aRect.Top > aRect.Bottom; }

void CheckEdges(const KvRect& aRect) {
  for (double lEdge : {aRect.Top, aRect.Right, aRect.Bottom, aRect.Left}) KvCheckCoordinate(lEdge);
}

// Marks the instance as running for the life of a Start; once the run has begun, its end clears the stop and pause
// flags, also on a failure. A Start refused before its run leaves the flags as they were.
class RunScope {
 public:
  RunScope(std::atomic<bool>& aRunning, std::atomic<uint8_t>& aStop, std::atomic<uint8_t>& aPause)
      : theRunning(aRunning), theStop(aStop), thePause(aPause) {
    if (theRunning.exchange(true)) throw KvNestingError("Instance is running");
  }
  ~RunScope() {
    if (theBegun) {
      theStop.store(0);
      thePause.store(0);
    }
    theRunning.store(false);
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

  void Begin() { theBegun = true; }

 private:
  std::atomic<bool>& theRunning;
  std::atomic<uint8_t>& theStop;
  std::atomic<uint8_t>& thePause;
  bool theBegun = false;
};

// The highest y of the placed outlines; the lowest double without pieces.
double UsedHeight(const KvLayout& aLayout) {
  double lHeight = -std::numeric_limits<double>::max();
  for (const KvPlacement& lPiece : aLayout.Pieces)
    lHeight = std::max(lHeight, KvBoundsOf(*lPiece.Outline).MaxY + lPiece.Y);
  return lHeight;
}

// The mean height of the placed outlines' bounds, weighted by their areas: below the same top, the lower the
// pieces have settled, the more room is left above them.
double SettledHeight(const KvLayout& aLayout) {
  double lMoment = 0.0;
  double lArea = 0.0;
  for (const KvPlacement& lPiece : aLayout.Pieces) {
    const KvBounds lBounds = KvBoundsOf(*lPiece.Outline);
    const double lPieceArea = KvSignedArea(*lPiece.Outline);
    lMoment += lPieceArea * (lPiece.Y + (lBounds.MinY + lBounds.MaxY) / 2.0);
    lArea += lPieceArea;
  }
  return lArea > 0.0 ? lMoment / lArea : 0.0;
}

// The search's work (see KvLayout::Work) that goes to passes over changed orders before pieces are moved: on the
// benchmark instances, 20 to 60 seconds of one core, by when the passes have found most of what they find.
constexpr double theHeadStart = 3e7;
// Then the share of the work that goes to moving placed pieces, the rest going to the passes. It grows with the
// lower layouts the moving search has found, f, as 1 - b / (f + 1). While the passes' own best layout is close to
// the best one, it is capped to leave the passes a part of the work: they still find layouts the moving search then
// lowers further. Once the moving search has got further ahead of them than that, the passes hardly catch up and
// the cap is lifted. After n attempts in a row that found nothing lower the share is divided by 1 + n / (f + 1), so
// that the passes have the time when moving gets nowhere.
constexpr double theMoveShare = 0.5;
constexpr double theMoveShareCap = 0.9;
// How close the passes are, as a part of the best layout's height above the bottom of the sheet.
constexpr double thePassesClose = 0.01;

struct MovingTally {
  double Found = 0.0;
  double Misses = 0.0;

  double Share(bool aPassesClose) const {
    const double lGrown = 1.0 - theMoveShare / (Found + 1.0);
    return (aPassesClose ? std::min(theMoveShareCap, lGrown) : lGrown) / (1.0 + Misses / (Found + 1.0));
  }
  void Count(bool aLower) {
    Misses = aLower ? 0.0 : Misses + 1.0;
    Found += aLower ? 1.0 : 0.0;
  }
};

// The height of a layout above the bottom of the sheet, each piece left out counting as the sheet's height.
double TakenHeight(const KvLayout& aLayout, size_t aPieces, const KvRect& aUsable) {
  const double lSheetHeight = aUsable.Top - aUsable.Bottom;
  const double lHeight = aLayout.Pieces.empty() ? 0.0 : UsedHeight(aLayout) - aUsable.Bottom;
  return lHeight + static_cast<double>(aPieces - aLayout.Pieces.size()) * lSheetHeight;
}

// How many passes back the search compares a changed layout with.
constexpr size_t theAcceptanceHistory = 500;

// What the search minimises: the height used, a little of the settled height, and for each piece left out as much
// as the whole sheet.
double SearchCost(const KvLayout& aLayout, size_t aPieces, double aSheetHeight) {
  const double lHeight = aLayout.Pieces.empty() ? 0.0 : UsedHeight(aLayout) + 0.01 * SettledHeight(aLayout);
  return lHeight + static_cast<double>(aPieces - aLayout.Pieces.size()) * aSheetHeight;
}

// More pieces placed, or as many lower down; at the same height, settled lower.
bool IsBetter(const KvLayout& aLayout, const KvLayout& aThan) {
  if (aLayout.Pieces.size() != aThan.Pieces.size()) return aLayout.Pieces.size() > aThan.Pieces.size();
  const double lHeight = UsedHeight(aLayout);
  const double lThan = UsedHeight(aThan);
  if (std::fabs(lHeight - lThan) > KvTolerance) return lHeight < lThan;
  return SettledHeight(aLayout) < SettledHeight(aThan) - KvTolerance;
}

// Hundredths rounded up (within a millionth): a rectangle of whole hundredths that reaches the threshold is never
// below the size it stands for.
int64_t CeilHundredths(double aValue) {
  KvScaledRound(aValue, 100.0);
  return static_cast<int64_t>(std::ceil(aValue * 100.0 - 1e-6));
}

}  // namespace

KvNestingInstance::KvNestingInstance(KvNestingGroup& aGroup, const std::array<int32_t, 4>& aOptions,
                                     KvCallbacks aCallbacks, const KvSheetSpec& aSheet)
    : theGroup(Initialised(aGroup)),
      theGap(aGroup.Gap()),
      theOptions(aOptions),
      theCallbacks(std::move(aCallbacks)),
      theSheetId(std::to_string(aSheet.Id)),
      theUsable(SheetRectangle(aSheet)),
      theGrainKind(GrainKindOf(aSheet.GrainFlags)) {
  theDefects.reserve(aSheet.Defects.size());
  for (uint32_t lIndex = 0; lIndex < aSheet.Defects.size(); ++lIndex) {
    // Narrowed by the gap on every side; one narrower than twice the gap comes out inverted and is kept so.
    KvRect& lDefect = theDefects.emplace_back(DefectRectangle(lIndex, aSheet.Defects[lIndex]));
    lDefect.Top -= theGap;
    lDefect.Right -= theGap;
    lDefect.Bottom += theGap;
    lDefect.Left += theGap;
  }
  // Widened by the gap: a piece's outline grown by the gap may reach that far.
  theUsable.Top += theGap;
  theUsable.Right += theGap;
  theUsable.Bottom -= theGap;
  theUsable.Left -= theGap;
  // The moved edges are the ones the clipping sees.
  CheckEdges(theUsable);
  for (const KvRect& lDefect : theDefects) CheckEdges(lDefect);
  const KvGroupSettings& lSettings = aGroup.Settings();
  theMinShorterCell = CeilHundredths(2.0 * theGap + lSettings.MinShorterSide);
  theMinLongerCell = CeilHundredths(2.0 * theGap + lSettings.MinLongerSide);
  thePlacementSheet.Group = &theGroup;
  thePlacementSheet.Usable = theUsable;
  thePlacementSheet.Defects = theDefects;
  thePlacementSheet.GrainKind = theGrainKind;
  // Options 3 and 4: the time limits of the no-fit polygons' further loops between pieces and against defects.
  thePlacementSheet.PieceTimeLimitMs = std::max(aOptions[2], 0);
  thePlacementSheet.DefectTimeLimitMs = std::max(aOptions[3], 0);
  thePlacementSheet.Clock = KvSteadyClock();
  thePlacementSheet.Key = KvPlacementSheetKey(theUsable, theDefects);
  theGroup.InstanceCreated();
}

KvNestingInstance::~KvNestingInstance() { theGroup.InstanceDestroyed(); }

void KvNestingInstance::AddPiece(int64_t aShapeId, int64_t aPieceKey) {
  if (IsRunning()) throw KvNestingError("Instance is running");
  const KvShape& lShape = theGroup.Shape(aShapeId);
  thePieces.push_back({std::to_string(aPieceKey), &lShape});
}

void KvNestingInstance::Start() {
  RunScope lScope(theRunning, theStopFlag, thePauseFlag);
  KvPaths lFreeRegion = BuildFreeRegion();
  lScope.Begin();
  theFreeRegion = std::move(lFreeRegion);
  thePiecesTried.store(0);
  theRunsFinished.store(0);
  theResultPieces.clear();
  theWasteRectangles.clear();
  theLayout = KvLayout{};
  Run();
  if (theCallbacks.OnComplete) theCallbacks.OnComplete();
}

uint64_t KvNestingInstance::Progress() const {
  return (static_cast<uint64_t>(theRunsFinished.load()) << 32) | thePiecesTried.load();
}

KvResultPiece KvNestingInstance::ResultPiece(int32_t aIndex) const {
  CheckIndex(aIndex, theResultPieces.size());
  const KvPlacement& lPiece = theResultPieces[static_cast<size_t>(aIndex)];
  KvResultPiece lResult{0, lPiece.X, lPiece.Y, lPiece.Orientation.Orientation.Angle,
                        lPiece.Orientation.Orientation.Mirrored};
  const char* lEnd = lPiece.Key.data() + lPiece.Key.size();
  const auto [lStop, lError] = std::from_chars(lPiece.Key.data(), lEnd, lResult.Key);
  if (lError == std::errc::result_out_of_range)
    throw KvNestingError(KvFormat("Piece key %s is out of range", lPiece.Key.c_str()));
  if (lError != std::errc() || lStop != lEnd)
    throw KvNestingError(KvFormat("Piece key \"%s\" is not a number", lPiece.Key.c_str()));
  return lResult;
}

KvRect KvNestingInstance::WasteRectangle(int32_t aIndex) const {
  CheckIndex(aIndex, theWasteRectangles.size());
  return theWasteRectangles[static_cast<size_t>(aIndex)];
}

void KvNestingInstance::AnswerPause() {
  if (thePauseFlag.exchange(0) != 0 && theCallbacks.OnReadyForSuspend) theCallbacks.OnReadyForSuspend();
}

void KvNestingInstance::Run() {
  if (thePieces.empty()) return;
  if (theOptions[0] == 1) {
    RunGreedy();
  } else {
    RunSearch();
  }
  ComputeWaste();
}

bool KvNestingInstance::PlacePass(const std::vector<size_t>& aOrder, const std::vector<size_t>& aOrientations,
                                  KvLayout& aLayout, bool aPublish, size_t aFrom) {
  bool lCompleted = true;
  for (size_t lIndex = aFrom; lIndex < aOrder.size(); ++lIndex) {
    AnswerPause();
    if (theStopFlag.load() != 0) {
      lCompleted = false;
      break;
    }
    thePiecesTried.fetch_add(1);
    const Piece& lPiece = thePieces[aOrder[lIndex]];
    if (aLayout.UnplaceableShapes.count(lPiece.Shape->Id)) continue;
    std::vector<size_t> lOrientations;
    if (aOrientations[lIndex] != SIZE_MAX) lOrientations.push_back(aOrientations[lIndex]);
    std::optional<KvPlacement> lPlacement =
        KvPlacePiece(thePlacementSheet, aLayout, lPiece.Key, *lPiece.Shape, lOrientations);
    if (!lPlacement) {
      // A limited orientation that fails says nothing about the others.
      if (lOrientations.empty()) aLayout.UnplaceableShapes.insert(lPiece.Shape->Id);
      continue;
    }
    KvAddToLayout(aLayout, std::move(*lPlacement));
    if (!aPublish) continue;
    theResultPieces = aLayout.Pieces;
    if (theCallbacks.OnFoundBetter) theCallbacks.OnFoundBetter();
    if (theCallbacks.OnProgress) theCallbacks.OnProgress();
  }
  theRunsFinished.fetch_add(1);
  return lCompleted;
}

// The engine's mode: the pieces once, in the order added, each where it scores best.
void KvNestingInstance::RunGreedy() {
  std::vector<size_t> lOrder(thePieces.size());
  for (size_t lIndex = 0; lIndex < lOrder.size(); ++lIndex) lOrder[lIndex] = lIndex;
  theLayout = KvStartLayout(thePlacementSheet, theFreeRegion);
  PlacePass(lOrder, std::vector<size_t>(lOrder.size(), SIZE_MAX), theLayout, true);
}

// The second mode: the first pass takes the pieces in the order added, the second by decreasing area; every later
// pass changes the current order at random (two pieces of different shapes swapped, one piece moved to another
// place, or one piece held to one orientation or freed again) and becomes the current one when it costs no more
// than the current one, or than the current one did a number of passes before: late acceptance, which lets the
// search cross ridges between plateaus. Once the passes have had a head start, they take turns with the attempts
// of the search that moves placed pieces (below the best height, overlap allowed, until none is left), each taking
// the round while its share of the work is behind; the moving search goes on from the best layout when a pass beats
// it, as far below it as it had got. A layout better than the best so far (more pieces placed, or as many lower down,
// or as high and settled lower) is published. Option 2 is the number of rounds, a pass or an attempt each (until Stop
// when below 1).
void KvNestingInstance::RunSearch() {
  std::vector<size_t> lAdded(thePieces.size());
  for (size_t lIndex = 0; lIndex < lAdded.size(); ++lIndex) lAdded[lIndex] = lIndex;
  std::vector<size_t> lByArea = lAdded;
  std::stable_sort(lByArea.begin(), lByArea.end(), [&](size_t aFirst, size_t aSecond) {
    return KvSignedArea(thePieces[aFirst].Shape->Outline) > KvSignedArea(thePieces[aSecond].Shape->Outline);
  });
  std::vector<size_t> lOrder = lAdded;
  std::vector<size_t> lOrientations(lOrder.size(), SIZE_MAX);
  KvLayout lCurrent;
  const int64_t lPasses = theOptions[1];
  bool lHaveBest = false;
  const double lSheetHeight = theUsable.Top - theUsable.Bottom;
  double lCurrentCost = 0.0;
  // The costs of the current layout over the last passes.
  std::vector<double> lHistory(theAcceptanceHistory);
  std::unique_ptr<KvOverlapSearch> lMoving;
  bool lCanMove = true;
  uint64_t lPassWork = 0;
  MovingTally lTally;
  // The lowest of the passes' own layouts (see TakenHeight).
  double lPassesBest = std::numeric_limits<double>::max();
  const auto lMovingTurn = [&](int64_t aPass) {
    if (aPass < 2 || !lCanMove || static_cast<double>(lPassWork) < theHeadStart) return false;
    const double lBest = TakenHeight(theLayout, thePieces.size(), theUsable);
    const double lShare = lTally.Share(lPassesBest <= (1.0 + thePassesClose) * lBest);
    const double lMoved = lMoving ? static_cast<double>(lMoving->Work()) : 0.0;
    return lMoved * (1.0 - lShare) <= (static_cast<double>(lPassWork) - theHeadStart) * lShare;
  };
  const KvOverlapSearchHooks lHooks = MovingHooks();
  for (int64_t lPass = 0; lPasses < 1 || lPass < lPasses; ++lPass) {
    if (lMovingTurn(lPass)) {
      if (!lMoving) lMoving = std::make_unique<KvOverlapSearch>(thePlacementSheet, theLayout, theRandom, lHooks);
      const KvOverlapSearch::Outcome lOutcome = lMoving->Attempt();
      if (lOutcome == KvOverlapSearch::Outcome::Ended) {
        if (theStopFlag.load() != 0) return;
        lCanMove = false;
      }
      lTally.Count(lOutcome == KvOverlapSearch::Outcome::Lower);
      theRunsFinished.fetch_add(1);
      if (theCallbacks.OnProgress) theCallbacks.OnProgress();
      continue;
    }
    std::vector<size_t> lTryOrder = lPass == 1 ? lByArea : lOrder;
    std::vector<size_t> lTryOrientations = lOrientations;
    // A changed pass places again from its first change only: the pieces before lie as in the current layout.
    size_t lFrom = 0;
    if (lPass > 1) lFrom = std::min(Mutate(lTryOrder, lTryOrientations), lCurrent.Settled);
    KvLayout lLayout = lFrom > 0 ? KvSettledLayout(lCurrent, lFrom) : KvStartLayout(thePlacementSheet, theFreeRegion);
    if (!PlacePass(lTryOrder, lTryOrientations, lLayout, false, lFrom)) {
      // Stopped in the first pass: its partial layout is the result.
      if (!lHaveBest) {
        theLayout = std::move(lLayout);
        theResultPieces = theLayout.Pieces;
      }
      return;
    }
    lPassWork += lLayout.Work;
    lPassesBest = std::min(lPassesBest, TakenHeight(lLayout, thePieces.size(), theUsable));
    const double lCost = SearchCost(lLayout, thePieces.size(), lSheetHeight);
    if (!lHaveBest) std::fill(lHistory.begin(), lHistory.end(), lCost);
    double& lPast = lHistory[static_cast<size_t>(lPass) % lHistory.size()];
    if (!lHaveBest || lCost <= lCurrentCost || lCost <= lPast) {
      lOrder = lTryOrder;
      lOrientations = lTryOrientations;
      lCurrent = lLayout;
      lCurrentCost = lCost;
    }
    lPast = lCurrentCost;
    if (!lHaveBest || IsBetter(lLayout, theLayout)) {
      lHaveBest = true;
      theLayout = std::move(lLayout);
      theResultPieces = theLayout.Pieces;
      if (theCallbacks.OnFoundBetter) theCallbacks.OnFoundBetter();
      if (lMoving) {
        lMoving->Restart(theLayout);
        lCanMove = true;
      }
    }
    if (theCallbacks.OnProgress) theCallbacks.OnProgress();
  }
}

// Each move takes up a piece and answers Pause and Stop; each lower layout found is published.
KvOverlapSearchHooks KvNestingInstance::MovingHooks() {
  KvOverlapSearchHooks lHooks;
  lHooks.GoOn = [this] {
    AnswerPause();
    if (theStopFlag.load() != 0) return false;
    thePiecesTried.fetch_add(1);
    return true;
  };
  lHooks.Found = [this](const KvLayout& aLayout) {
    if (!IsBetter(aLayout, theLayout)) return;
    theLayout = aLayout;
    theResultPieces = theLayout.Pieces;
    if (theCallbacks.OnFoundBetter) theCallbacks.OnFoundBetter();
  };
  return lHooks;
}

size_t KvNestingInstance::Mutate(std::vector<size_t>& aOrder, std::vector<size_t>& aOrientations) {
  const uint32_t lCount = static_cast<uint32_t>(aOrder.size());
  const auto lShapeAt = [&](uint32_t aIndex) { return thePieces[aOrder[aIndex]].Shape; };
  const uint32_t lKind = lCount < 2 ? 2 : KvBoundedDraw(theRandom, 3);
  if (lKind < 2) {
    const uint32_t lFirst = KvBoundedDraw(theRandom, lCount);
    // Two pieces of one shape held alike change nothing: a few draws for another.
    uint32_t lSecond = lFirst;
    for (int lTry = 0; lTry < 8 && (lSecond == lFirst || (lShapeAt(lSecond) == lShapeAt(lFirst) &&
                                                          aOrientations[lSecond] == aOrientations[lFirst]));
         ++lTry)
      lSecond = KvBoundedDraw(theRandom, lCount);
    if (lSecond != lFirst) {
      if (lKind == 0) {
        std::swap(aOrder[lFirst], aOrder[lSecond]);
        std::swap(aOrientations[lFirst], aOrientations[lSecond]);
      } else {
        // The piece at lFirst moves to lSecond, the ones between close up.
        const auto lRotate = [&](std::vector<size_t>& aList) {
          if (lFirst < lSecond)
            std::rotate(aList.begin() + lFirst, aList.begin() + lFirst + 1, aList.begin() + lSecond + 1);
          else
            std::rotate(aList.begin() + lSecond, aList.begin() + lFirst, aList.begin() + lFirst + 1);
        };
        lRotate(aOrder);
        lRotate(aOrientations);
      }
      return std::min(lFirst, lSecond);
    }
  }
  const uint32_t lIndex = KvBoundedDraw(theRandom, lCount);
  const KvShape& lShape = *lShapeAt(lIndex);
  const uint32_t lChoices = static_cast<uint32_t>(lShape.Orientations[static_cast<size_t>(theGrainKind)].size());
  // One more choice than orientations: the last frees the piece again.
  const uint32_t lChoice = KvBoundedDraw(theRandom, lChoices + 1);
  aOrientations[lIndex] = lChoice == lChoices ? SIZE_MAX : lChoice;
  return lIndex;
}

void KvNestingInstance::ComputeWaste() {
  KvWasteInput lInput{theGap,
                      theGroup.Settings().MinShorterSide,
                      theGroup.Settings().MinLongerSide,
                      theUsable,
                      theDefects,
                      theMinShorterCell,
                      theMinLongerCell};
  std::vector<KvPaths> lObstacles;
  for (const KvPlacement& lPiece : theResultPieces) lObstacles.push_back(KvPlacedOutline(lPiece));
  theWasteRectangles =
      KvUsableWasteRectangles(lInput, lObstacles, theRandom, theCallbacks.OnCalcUsableWasteRectangleScore);
}

// The usable rectangle without the defects; an inverted defect covers nothing, an inverted sheet leaves nothing.
KvPaths KvNestingInstance::BuildFreeRegion() const {
  if (!HasArea(theUsable)) return {};
  KvPaths lDefects;
  for (const KvRect& lDefect : theDefects)
    if (HasArea(lDefect)) lDefects.push_back(KvRectPath(lDefect));
  return KvDifference({KvRectPath(theUsable)}, lDefects);
}

void KvNestingInstance::CheckIndex(int32_t aIndex, size_t aCount) const {
  if (aIndex < 0 || static_cast<size_t>(aIndex) >= aCount)
    throw KvNestingError(KvFormat("Index %d out of range (count %d)", aIndex, static_cast<int32_t>(aCount)));
}
