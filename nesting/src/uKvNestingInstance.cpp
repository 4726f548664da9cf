#include "uKvNestingInstance.h"

#include <charconv>
#include <system_error>

#include "uKvFixedPolygons.h"
#include "uKvNestingError.h"
#include "uKvPathGeometry.h"

namespace {

double CheckedLength(const std::string& aName, double aValue) {
  return KvCheckCoordinate(KvRequireFinite(aName.c_str(), aValue));
}

KvNestingGroup& Initialised(KvNestingGroup& aGroup) {
  if (!aGroup.IsInitialised()) throw KvNestingError("Group is not initialised");
  return aGroup;
}

// The usable rectangle inside the edgings, from a checked sheet.
KvRect SheetRectangle(const KvSheetSpec& aSheet) {
  KvCheckCoordinate(KvRequirePositive("Sheet width", aSheet.Width));
  KvCheckCoordinate(KvRequirePositive("Sheet length", aSheet.Length));
  CheckedLength("Sheet edging north", aSheet.EdgingNorth);
  CheckedLength("Sheet edging east", aSheet.EdgingEast);
  CheckedLength("Sheet edging south", aSheet.EdgingSouth);
  CheckedLength("Sheet edging west", aSheet.EdgingWest);
  return {aSheet.Width - aSheet.EdgingNorth, aSheet.Length - aSheet.EdgingEast, aSheet.EdgingSouth, aSheet.EdgingWest,
          (aSheet.Width - aSheet.EdgingNorth - aSheet.EdgingSouth) *
              (aSheet.Length - aSheet.EdgingEast - aSheet.EdgingWest)};
}

KvRect DefectRectangle(uint32_t aIndex, const KvDefectSpec& aDefect) {
  const std::string lName = KvFormat("Defect %u: ", aIndex);
  CheckedLength(lName + "top Y", aDefect.TopY);
  CheckedLength(lName + "left X", aDefect.LhsX);
  CheckedLength(lName + "height", aDefect.Height);
  CheckedLength(lName + "length", aDefect.Length);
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
  theMinShorterCell = KvScaledRound(2.0 * theGap + lSettings.MinShorterSide, 100.0);
  theMinLongerCell = KvScaledRound(2.0 * theGap + lSettings.MinLongerSide, 100.0);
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
  Run();
  if (theCallbacks.OnComplete) theCallbacks.OnComplete();
}

uint64_t KvNestingInstance::Progress() const {
  return (static_cast<uint64_t>(theRunsFinished.load()) << 32) | thePiecesTried.load();
}

KvResultPiece KvNestingInstance::ResultPiece(int32_t aIndex) const {
  CheckIndex(aIndex, theResultPieces.size());
  const KvPlacedPiece& lPiece = theResultPieces[static_cast<size_t>(aIndex)];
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

// The pieces in their order: a pause is answered before the next piece, a stop ends the run there. Placing a piece
// is the placement core's part, which this run does not have yet: every piece is taken up and left out.
void KvNestingInstance::Run() {
  if (thePieces.empty()) return;
  for (size_t lIndex = 0; lIndex < thePieces.size(); ++lIndex) {
    if (thePauseFlag.exchange(0) != 0 && theCallbacks.OnReadyForSuspend) theCallbacks.OnReadyForSuspend();
    if (theStopFlag.load() != 0) break;
    thePiecesTried.fetch_add(1);
  }
  theRunsFinished.fetch_add(1);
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
