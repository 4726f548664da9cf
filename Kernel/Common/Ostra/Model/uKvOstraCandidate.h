// One candidate layout of a stock sheet in the "ostra" search: the placed pieces, the guillotine cuts with their
// junction points, plain and reusable waste, the free rectangles still to fill, the machine's cut shifts and
// physical positions, the running totals that score the layout, and the same-stock grouping progress. Copies
// share their cut objects by reference count until one of them changes a cut.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Base/uICommon.h"
#include "Ostra/Model/uKvOstraCandidatePiece.h"
#include "Ostra/Model/uKvOstraConfiguration.h"
#include "Ostra/Model/uKvOstraPieces.h"
#include "uZrExceptions.h"

class TKvAlgorithmPiece;

// The unit path that the candidate's assertion failures name.
inline constexpr std::string_view cOstraCandidateUnit = "Kernel/Common/uKvOstraCandidate";

// The side of a cut on which a meeting cut lies; clBoth when cuts meet it from both sides at one place.
enum TKvCutLocation : std::uint8_t { clBoth, clLeft, clTop, clRight, clBottom };
// The segment was left by an action that asked for excess waste in that direction.
enum TKvAddExcessWaste : std::uint8_t { aewNone, aewHorizontal, aewVertical };
// The axis of a machine shift.
enum TKvShiftDirection : std::uint8_t { sdVertical, sdHorizontal };

struct TKvCutPoint {
  std::int32_t Position = 0;  // x on a horizontal cut, y on a vertical one
  TKvCutLocation CutLocation = clBoth;
};

// A plain or reusable waste rectangle with its physical (shifted) corner.
struct TKvWaste {
  std::int32_t PosX = 0;
  std::int32_t PosY = 0;
  std::int32_t Length = 0;
  std::int32_t Width = 0;
  std::int32_t PhysPosX = 0;
  std::int32_t PhysPosY = 0;
  bool operator==(const TKvWaste&) const = default;
};

// Appends and returns the new index.
std::int32_t AppendWaste(std::vector<TKvWaste>& aList, const TKvWaste& aWaste);
// Removes one entry; an index outside the list does nothing.
void DeleteWasteAt(std::vector<TKvWaste>& aList, std::int32_t aIndex);

// A map of integer keys to integer values in two parallel arrays sorted by key.
struct TSortedIntMap {
  std::vector<std::int32_t> FKeys;
  std::vector<std::int32_t> FValues;
  std::int32_t FCount = 0;

  void Init(std::int32_t aCapacity);
  // True with the index when found; else false with the insert position.
  bool FindKey(std::int32_t aKey, std::int32_t& aIdx) const;
  // Adds aValue to the key's value; an absent key is inserted with aValue.
  void Add(std::int32_t aKey, std::int32_t aValue);
  // Adds every (key, value) of aEntries as Add would one by one, sorting them once instead of shifting the arrays
  // for each; aEntries is used up.
  void AddAll(std::vector<std::pair<std::int32_t, std::int32_t>>& aEntries);
  // Subtracts aValue and drops the entry at 0 or below; an absent key raises "Something is very wrong!".
  void Remove(std::int32_t aKey, std::int32_t aValue);
  bool TryGetValue(std::int32_t aKey, std::int32_t& aValue) const;
  void Clear() { FCount = 0; }
  std::int32_t Count() const { return FCount; }
  TSortedIntMap Clone() const { return *this; }
  // The smallest key; "No more data!" when empty.
  std::int32_t GetMinSize() const;
  bool GetAt(std::int32_t aIndex, std::int32_t& aKey, std::int32_t& aValue) const;
};

// A guillotine cut: where it lies in the layout and on the machine, the sorted points where perpendicular cuts
// meet it, and its shift. Shared between candidate copies by an atomic reference count; only a holder whose
// candidate has unshared its cuts writes it.
class TKvCut {
 public:
  TKvCut(std::int32_t aPosX, std::int32_t aPosY, TCutDirection aDirection, std::int32_t aLength);
  // Geometry, points and shift fields; a reference count of its own (1).
  TKvCut(const TKvCut& aOther);
  TKvCut& operator=(const TKvCut&) = delete;

  std::int32_t GetPosX() const { return thePosX; }
  std::int32_t GetPosY() const { return thePosY; }
  std::int32_t GetPhysPosX() const { return thePhysPosX; }
  std::int32_t GetPhysPosY() const { return thePhysPosY; }
  TCutDirection GetDirection() const { return theDirection; }
  std::int32_t GetLength() const { return theLength; }
  bool GetNeedShift() const { return theNeedShift; }
  bool GetPreserveWasteSeparation() const { return thePreserveWasteSeparation; }
  std::int32_t GetShiftDistance() const { return theShiftDistance; }
  std::int32_t GetExecutedShiftDistance() const { return theExecutedShiftDistance; }
  std::int32_t GetIndex() const { return theIndex; }
  std::int32_t GetRefCount() const { return theRefCount.load(std::memory_order_acquire); }

  // Horizontal cuts only (an assertion failure otherwise): the point at its sorted place; an existing point of
  // another location becomes clBoth.
  void AddPointX(std::int32_t aPosX, TKvCutLocation aCutLocation);
  // Vertical cuts only.
  void AddPointY(std::int32_t aPosY, TKvCutLocation aCutLocation);
  // Some point with aStartPosition <= Position < aEndPosition.
  bool HasPointsBetween(std::int32_t aStartPosition, std::int32_t aEndPosition) const;
  // Horizontal cuts only: the smallest point position above aPosX, at most aMaxX (aMaxX when none).
  std::int32_t FindClosestPointAtRight(std::int32_t aPosX, std::int32_t aMaxX) const;
  // Vertical cuts only: the same along y.
  std::int32_t FindClosestPointAtBottom(std::int32_t aPosY, std::int32_t aMaxY) const;
  // Index of the first point with Position >= aValue (PointCount when none).
  std::int32_t FindPointIndex(std::int32_t aValue) const;
  std::int32_t PointCount() const { return static_cast<std::int32_t>(thePoints.size()); }
  const TKvCutPoint& Point(std::int32_t aIndex) const;

 private:
  friend class TKvOstraCandidate;
  void AddPoint(std::int32_t aPosition, TKvCutLocation aCutLocation);

  std::int32_t thePosX;
  std::int32_t thePosY;
  std::int32_t thePhysPosX;
  std::int32_t thePhysPosY;
  TCutDirection theDirection;
  std::int32_t theLength;
  std::vector<TKvCutPoint> thePoints;
  bool theNeedShift = false;
  bool thePreserveWasteSeparation = false;
  std::int32_t theShiftDistance = 0;
  std::int32_t theExecutedShiftDistance = 0;
  std::int32_t theIndex = 0;
  std::atomic<std::int32_t> theRefCount{1};
};

// A free rectangle of the layout with the cuts that bound it (references into the candidate's cuts) and the
// offset between layout and physical coordinates of what is placed in it.
class TKvSegment {
 public:
  TKvSegment(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aLength, std::int32_t aWidth);
  TKvSegment(const TKvSegment&) = default;
  TKvSegment& operator=(const TKvSegment&) = default;

  std::int32_t GetPosX() const { return thePosX; }
  std::int32_t GetPosY() const { return thePosY; }
  std::int32_t GetLength() const { return theLength; }
  std::int32_t GetWidth() const { return theWidth; }
  std::int64_t GetField() const { return theField; }
  TKvCut* GetLeftCut() const { return theLeftCut; }
  TKvCut* GetTopCut() const { return theTopCut; }
  TKvCut* GetRightCut() const { return theRightCut; }
  TKvCut* GetBottomCut() const { return theBottomCut; }
  TKvAddExcessWaste GetAddExcessWaste() const { return theAddExcessWaste; }
  std::int32_t GetShiftDeltaX() const { return theShiftDeltaX; }
  std::int32_t GetShiftDeltaY() const { return theShiftDeltaY; }

 private:
  friend class TKvOstraCandidate;
  std::int32_t thePosX;
  std::int32_t thePosY;
  std::int32_t theLength;
  std::int32_t theWidth;
  std::int64_t theField;
  TKvCut* theLeftCut = nullptr;
  TKvCut* theTopCut = nullptr;
  TKvCut* theRightCut = nullptr;
  TKvCut* theBottomCut = nullptr;
  TKvAddExcessWaste theAddExcessWaste = aewNone;
  std::int32_t theShiftDeltaX = 0;
  std::int32_t theShiftDeltaY = 0;
};

// Same-stock grouping progress; the arrays are indexed by the group index.
struct TKvSameStockGroupingState {
  std::vector<std::int32_t> Placed;
  std::vector<std::int32_t> Remaining;
  std::vector<std::int32_t> OriginalMemberCount;
  std::vector<std::int32_t> CurrentMemberCount;
  std::vector<double> PrizePerMemberPair;
  double Prize = 0.0;
  std::vector<double> MeanCredit;
  std::vector<double> PlacedCredit;
  std::vector<double> RemainingCredit;
  double AcceptanceBoost = 0.0;
  double ExplorationBoost = 0.0;
};

// Records of the physical-position machinery.
enum TSplitOverrunDir : std::uint8_t { sodLeft, sodTop, sodRight, sodBottom };
struct TKvSolverLayoutCut {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Len = 0;
  bool IsH = false;
  bool NeedShift = false;
};
struct TSplitPointRec {
  std::int32_t Pos = 0;
  TSplitOverrunDir Dir = sodLeft;
};
struct TSplitCutGeometry {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Len = 0;
  TCutDirection Direction = cdHorizontal;
};
struct TSegmentStep {
  bool IsH = false;
  bool Far = false;
  std::int32_t SplitCutIndex = 0;
};
struct TPhysSegment {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t L = 0;
  std::int32_t W = 0;
  std::vector<TSegmentStep> Steps;
};
struct TOwnerRect {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t L = 0;
  std::int32_t W = 0;
};
struct TMaterialPathGeometry {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t L = 0;
  std::int32_t W = 0;
  bool Damageable = false;
};
// The caches hold their arrays behind shared, immutable pointers: a copy of the candidate shares them, and a
// candidate that rebuilds a cache makes new arrays instead of writing into shared ones.
template <typename T>
using TKvSharedArray = std::shared_ptr<const std::vector<T>>;
struct TSplitPointCache {
  bool Valid = false;
  std::int32_t Kerf = 0;
  TKvSharedArray<TSplitCutGeometry> Cuts;
  TKvSharedArray<std::vector<TSplitPointRec>> Points;
};
struct TCutPathTopologyCache {
  bool Valid = false;
  std::int32_t SheetLength = 0;
  std::int32_t SheetWidth = 0;
  std::int32_t Kerf = 0;
  TKvSharedArray<TSplitCutGeometry> Cuts;
  TKvSharedArray<TPhysSegment> Segments;
  TKvSharedArray<std::vector<TSegmentStep>> CutSteps;
  TKvSharedArray<TOwnerRect> CutOwnerRects;
  bool MaterialPathsValid = false;
  TKvSharedArray<TMaterialPathGeometry> Materials;
  TKvSharedArray<std::int32_t> MaterialOwnerSegments;
  TKvSharedArray<std::vector<TSegmentStep>> MaterialSteps;
};

// Per-thread state of the candidate code: the abort hook that long computations poll, the nesting depth of the
// minimal-plan normalisation, the abort flag, the solver's scratch, the four-slot overlimit failure cache and the
// last shift plans solved.
using TKvCandidateAbortFunction = bool (*)(void* aData);
struct TKvCandidateThreadHook {
  TKvCandidateAbortFunction Function = nullptr;
  void* Data = nullptr;
};
struct TKvOverlimitCacheEntry {
  const TKvConfiguration* Configuration = nullptr;
  std::vector<std::int32_t> Key;
};
// A shift plan solved: the layout it was solved for (as the overlimit key tells it), whether it came out clean, and
// the amount of each shift in cut order.
struct TKvShiftSolveCacheEntry {
  const TKvConfiguration* Configuration = nullptr;
  std::uint64_t Hash = 0;
  std::vector<std::int32_t> Key;
  bool Clean = false;
  std::vector<std::int32_t> Amounts;
};
struct TKvCandidateThreadState {
  TKvCandidateThreadHook Hook;
  std::int32_t AbortableDepth = 0;
  bool AbortFlag = false;
  std::vector<std::int32_t> SolverScratch;
  TKvOverlimitCacheEntry OverlimitCache[4];
  std::int32_t OverlimitCacheIndex = 0;
  // How often the overlimit cache answered a match on this thread (instrumentation).
  std::int64_t OverlimitCacheHits = 0;
  // The minimal-plan reduction and the commit gate solve the same layout again and again (the layout it ends with
  // is solved three times in a row): the last plans solved answer those at once.
  TKvShiftSolveCacheEntry ShiftSolveCache[16];
  std::int32_t ShiftSolveCacheIndex = 0;
  std::int64_t ShiftSolveCacheHits = 0;
};
// The calling thread's state.
TKvCandidateThreadState& CandidateThreadState();
// Installs a hook for the calling thread; the previous one comes back in aSaved and as the result.
TKvCandidateThreadHook SetCandidateThreadHook(TKvCandidateThreadHook& aSaved, TKvCandidateAbortFunction aFunction,
                                              void* aData);
// Installs a hook on the calling thread for its own lifetime and puts the previous one back at its end.
class TKvCandidateThreadHookScope {
 public:
  TKvCandidateThreadHookScope(TKvCandidateAbortFunction aFunction, void* aData) {
    SetCandidateThreadHook(theSaved, aFunction, aData);
  }
  ~TKvCandidateThreadHookScope() {
    TKvCandidateThreadHook lOurs;
    SetCandidateThreadHook(lOurs, theSaved.Function, theSaved.Data);
  }
  TKvCandidateThreadHookScope(const TKvCandidateThreadHookScope&) = delete;
  TKvCandidateThreadHookScope& operator=(const TKvCandidateThreadHookScope&) = delete;

 private:
  TKvCandidateThreadHook theSaved;
};
// Empties the calling thread's scratch and overlimit cache.
void ClearCandidateThreadScratch();
// "non-Exception object <type>" for the object being handled when it is no exception, "non-Exception object"
// when none is being handled.
std::string FormatNonExceptionObject();

// The shifts of one segment-local computation, and the first move derived from them (internal to the candidate).
struct TKvShiftModel;
struct TKvFirstMove;
struct TKvCutLineIndex;

class TKvOstraCandidate {
 public:
  using TSegmentList = std::vector<std::unique_ptr<TKvSegment>>;

  // A root candidate over all of aAvailablePieces, with the usable sheet inside the edging strips as its current
  // segment and its edging cuts made. EArgumentException "Usable sheet remnant %dx%d violates MinCutSize %d" when
  // the usable sheet is too small, and the edging errors of AddEdgingCuts.
  TKvOstraCandidate(const TKvOstraPieces& aAvailablePieces, const TKvConfiguration* aConfiguration);
  // A copy for branching: everything is its own except the cut objects, which both candidates share.
  TKvOstraCandidate(const TKvOstraCandidate& aOther);
  TKvOstraCandidate& operator=(const TKvOstraCandidate&) = delete;
  virtual ~TKvOstraCandidate();

  // Exchanges the layout state (not the configuration, the solve flag, machine-fit and first-move fields).
  void SwapStateWith(TKvOstraCandidate& aOther);
  // Empties the layout and the piece bookkeeping.
  void Clear();
  // An assertion failure for a null configuration.
  void SetConfiguration(const TKvConfiguration* aConfiguration);
  void ClearSplitPointCache();

  // Building (all work on the current segment; false when the action does not fit). A failed AddPiece,
  // AddWaste or AllocateReuseStrip leaves the candidate changed half-way: apply them to a copy.
  // aPosX and aPosY are informational: a piece always goes to the current segment's corner.
  bool AddPiece(TKvOstraPiece* aPiece, std::int32_t aPosX, std::int32_t aPosY, bool aRotated,
                TCutDirection aCutDirection, bool aAddExcessWaste, std::int32_t aRowHeight);
  bool AddWaste(std::int32_t aLength, std::int32_t aWidth, TCutDirection aCutDirection, bool aAddExcessWaste);
  // These two leave the candidate unchanged when they fail.
  bool SplitCurrentSegment(std::int32_t aFirstSize, TCutDirection aDirection);
  bool CloseSegment();
  bool AllocateReuseStrip(TCutDirection aDirection, std::int32_t aStripSize);
  bool CanFitInOpenSegment(std::int32_t aLength, std::int32_t aWidth) const;
  bool IsCurrentSegmentReusable() const;
  TKvWaste GetWasteRectWithEdging(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aLength,
                                  std::int32_t aWidth) const;
  bool CanClassifyWasteWithEdging(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aLength,
                                  std::int32_t aWidth) const;
  double CalcLayoutPenalty() const;

  // Cuts and waste.
  TKvCut* AddCut(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aLength, TCutDirection aDirection);
  std::int32_t RecordWaste(std::int32_t aPosX, std::int32_t aPosY, bool aForcePlain, std::int32_t aWidth,
                           std::int32_t aLength);
  bool SatisfiesMinCutWidth(std::int32_t aLength, std::int32_t aWidth) const;
  bool IsRectFree(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aWidth, std::int32_t aLength) const;
  bool IsReusableWasteRect(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aWidth, std::int32_t aLength) const;
  TKvCut* FindHorzCutAt(std::int32_t aX, std::int32_t aY) const;
  TKvCut* FindVertCutAt(std::int32_t aX, std::int32_t aY) const;
  void UpdateSegmentBorderCuts(TKvSegment& aSegment) const;
  void RecalcFields();
  bool AllPartsSatisfyMinCutWidth() const;
  // Copies the shared cuts before a change.
  void UnshareCuts();
  void SetCutNeedShift(TKvCut* aCut, bool aValue);
  void RenumberCuts();
  // Removes one plain waste rectangle from the list (the totals stay as they were).
  void DeleteWasteAt(std::int32_t aIndex) { ::DeleteWasteAt(theWaste, aIndex); }

  // Waste fields, quality, segments.
  std::int64_t CalcRecycledField() const { return theRecyclableWasteField; }
  std::int64_t CalcWastedField() const;
  double CalcWasteQuality() const;
  // Requires a current segment (an assertion failure otherwise).
  void GetSegmentBorderCuts(TKvCut*& aLeftCut, TKvCut*& aTopCut, TKvCut*& aRightCut, TKvCut*& aBottomCut);
  void SelectNextSegment();

  // Scores and same-stock queries.
  double GetScore() const;
  double GetExplorationScore() const;
  double GetLayoutCost() const { return theCost - theReuseCostOffset; }
  std::int32_t Count() const { return static_cast<std::int32_t>(thePieces.size()); }
  // EArgumentOutOfRangeException for an index outside the placed pieces.
  const TKvOstraCandidatePiece& GetPiece(std::int32_t aIndex) const;
  TSortedIntMap& AvailableSizes() { return theAvailableSizes; }
  // The optimiser books every placed piece in these: the pieces and groups still to place, and their credit (the
  // positive credit drops only by a positive amount).
  std::vector<std::int32_t>& AvailablePieces() { return theAvailablePieces; }
  std::vector<std::int32_t>& AvailableGroups() { return theAvailableGroups; }
  std::vector<std::int32_t>& AvailableGroupPieces() { return theAvailableGroupPieces; }
  void LowerRemainingCredit(double aCredit) {
    theRemainingCredit -= aCredit;
    if (aCredit > 0) theRemainingPositiveCredit -= aCredit;
  }
  bool HasActiveSameStockGrouping() const;
  double GetSameStockAcceptanceBoost() const;
  double GetSameStockExplorationBonus() const;
  double GetSameStockGroupingHeadroom() const;
  std::int32_t GetSameStockGroupPlacedCount(std::int32_t aGroupIndex) const;
  std::int32_t GetSameStockGroupRemainingCount(std::int32_t aGroupIndex) const;
  std::int32_t GetSameStockGroupOriginalMemberCount(std::int32_t aGroupIndex) const;
  bool HasOpenSameStockGroup() const;
  void RemoveAvailablePieceGrouping(const TKvOstraPiece* aPiece);
  static double CalcSameStockPieceCredit(const TKvAlgorithmPiece* aPiece);
  double CalcGroupPrize(std::int32_t aGroupIndex) const;
  double CalcGroupAcceptanceValue(std::int32_t aGroupIndex) const;
  double GetReusableWasteExpectedUsage() const;
  // The value (income) and the cost of a reusable rectangle of aArea square metres with aClusterCount defect
  // clusters of aDefectArea square metres.
  void CalcReusableWasteValue(std::int32_t aClusterCount, double aDefectArea, double aArea, double& aValue,
                              double& aCost) const;
  bool FindGoodWasteSize(std::int32_t aMinLength, std::int32_t aMaxLength, std::int32_t aMinWidth,
                         std::int32_t aMaxWidth, std::int32_t& aLength, std::int32_t& aWidth) const;

  // Physical positions. The full-side model moves everything beyond a shift cut across the whole sheet; the
  // segment-local model moves only what lies beyond the cut inside the region it split, by amounts that its
  // solver raises until no overrun reaches a piece or a reusable rectangle and nothing protected overlaps.
  void ComputePhysicalPositions() { ComputePhysicalPositionsFullSide(); }
  void ComputePhysicalPositionsFullSide();
  void ComputePhysicalPositionsSegLocal(bool aForceSolve, bool aStampPositions);
  // Whether the segment-local plan of the current shift flags is unsolvable for a reason the solver cannot remove:
  // an overrun box of a cut that meets cut aCutIndex overlaps damageable material, and every shift moves both of
  // them or neither, so no amount parts them. False tells nothing.
  bool HasFixedOverrunDamageNear(std::int32_t aCutIndex);
  bool ApplySolvedPhysicalPositions();
  bool CheckCutExcessOverlapsPhysSegLocal();
  bool CheckCutExcessOverlapsPhys();
  bool CheckCutExcessOverlapsPhysFullSide() const;
  std::int32_t IndexOfCutGeometry(TCutDirection aDirection, std::int32_t aPosX, std::int32_t aPosY,
                                  std::int32_t aLength) const;
  bool HasSequentialCutOverrunDamage() { return CheckCutExcessOverlapsPhys(); }
  bool HasSequentialCutOverrunDamageFullSide() { return CheckCutExcessOverlapsPhys(); }
  // Loads an outside layout (reusable rectangles as the damageable material) into a candidate without cuts (an
  // assertion failure otherwise); the layout's positions become its physical positions.
  void LoadLayoutForSolver(const std::vector<TKvWaste>& aDamageable, const std::vector<TKvWaste>& aWaste,
                           const std::vector<TKvSolverLayoutCut>& aCuts);
  // Drops the open segments and counts the loaded shift cuts.
  bool PrepareLoadedLayoutAsComplete();

  // Machine envelope: all true with it off. The message of the first failure is left in aMsg and in
  // GetMachineFitMsg. The strict form also tests the first move and overlaps in the machine frame, and may move
  // the first vertical shift cut earlier; promotion and redesignation may change the cut order for good.
  bool CheckMachineFitSegLocal(std::string& aMsg);
  bool CheckMachineFitSegLocalStrict(std::string& aMsg);
  bool CheckShiftAreaPhys();
  void RefreshShiftAreaTrackingFromPhysical();
  bool PromoteFirstMoveCut(std::int32_t aSlot);
  bool ReproveWithFirstMove(std::int32_t aSlot);
  bool TryRedesignateFirstMove();

  // Shift plan.
  bool NormalizeLayoutAfterAction(bool aAppendOnly, std::int32_t aPriorShiftCount);
  bool SyncShiftTrackingWithCuts(bool aEnforceLimits);
  bool IsShiftFeasible(std::int32_t aVertShiftCount, std::int32_t aHorzShiftCount) const { return true; }
  bool IsShiftFeasibleForTotal(std::int32_t aTotalSC, std::int32_t aHorzSC, std::int32_t aVertSC) const;
  bool RunMachineCommitGate();
  // Makes a border cut of the current segment a shift cut (an assertion failure without a current segment) and
  // runs the commit gate; the shift stays added when the gate fails.
  bool ApplyBorderShift(TKvCut* aCut, TKvShiftDirection aDirection);
  bool TrySetCutNeedShift(TKvCut* aCut);
  bool AssembleRequiredActionShifts();
  bool HasUnresolvedReusableWasteShiftRequirements() const;
  bool EnsureReusableWasteShifts();
  bool RepairExcessOverlaps();
  // A meeting cut made from the other side would overrun through the cut into a reusable rectangle or a piece.
  bool WouldCutBeRequiredByReusableWaste(const TKvCut* aCut) const;
  bool WouldCutBeRequiredByPiece(const TKvCut* aCut, bool aStrict) const;
  bool NormalizeMinimalShiftPlan();
  void RemoveUnnecessaryShifts(bool aOutputMode, bool aStampFinalPositions);
  bool FindUnnecessaryShift(std::int32_t& aCutIndex) const;
  bool MatchesOverlimitFailureCache() const;
  void RememberOverlimitFailure() const;
  bool HasWasteBelowMinCutWidth() const;
  std::string ValidateSegmentLocalShiftPlan(bool aActive);

  // The full self-check of a finished layout: "" when valid, else the first finding.
  std::string ValidateFinishedCandidate();

  // Polish of a finished layout. Merging removes every cut that only separates two waste rectangles of matching
  // extent and joins them (recyclable when the joined one qualifies), keeping the shift plan within its limits;
  // the number of merges. Merging stops after 1000 passes with a report on standard error.
  std::int32_t MergeWasteSeparatedOnlyByWasteCut();
  // Moves the cut before a full-height reusable strip at the right end of the sheet as far left as the pieces and
  // the other waste allow; the change is kept only when it raises the score.
  void TrimRightReusableGaps();
  // Gives the cuts whose overrun endangers reusable waste their shift, or demotes the waste to plain waste when
  // the limits do not allow it; the number of demoted rectangles. Demotions do not lower MaxShiftedX/Y again.
  std::int32_t RepairRecyclableWasteShiftViolations(bool aExactMachineGate);
  // Makes aWaste, the reusable rectangle just appended, safe against cut excess by shifts or by cutting a plain
  // strip off it, the cheaper way first; aWaste receives the shrunk rectangle. False leaves the state as it was.
  bool RepairMergedReusableOverrun(TKvWaste& aWaste);
  bool TryFixMergedReusableOverrunByShifts(const TKvWaste& aWaste);
  // aWaste must be the last reusable rectangle.
  bool TryFixMergedReusableOverrunByShrink(TKvWaste& aWaste);
  // Turns plain waste into reusable waste where the recycle limits allow, whole or by splitting off a reusable
  // part with a new cut. A maximum of 0 or less is no limit.
  void PromotePlainWasteToRecyclable();
  // Whether aWaste, added as reusable waste, would be damaged by cut excess.
  bool WouldRecyclablePromotionViolateExcess(const TKvWaste& aWaste);

  // State.
  const TKvConfiguration* GetConfiguration() const { return theConfiguration; }
  bool GetFirstLevel() const { return theFirstLevel; }
  void SetFirstLevel(bool aValue) { theFirstLevel = aValue; }
  bool GetColumnFirstReuseSeed() const { return theColumnFirstReuseSeed; }
  void SetColumnFirstReuseSeed(bool aValue) { theColumnFirstReuseSeed = aValue; }
  bool GetUltraTierStrictRoot() const { return theUltraTierStrictRoot; }
  void SetUltraTierStrictRoot(bool aValue) { theUltraTierStrictRoot = aValue; }
  const std::vector<TKvOstraCandidatePiece>& GetPieces() const { return thePieces; }
  const std::vector<TKvCut*>& GetCuts() const { return theCuts; }
  const std::vector<TKvCut*>& GetHorzCuts() const { return theHorzCuts; }
  const std::vector<TKvCut*>& GetVertCuts() const { return theVertCuts; }
  bool GetCutsShared() const { return theCutsShared; }
  const std::vector<TKvWaste>& GetRecyclableWaste() const { return theRecyclableWaste; }
  const std::vector<TKvWaste>& GetWaste() const { return theWaste; }
  const TSegmentList& GetSegments() const { return theSegments; }
  const TKvSegment* GetSegment() const { return theSegment.get(); }
  const std::string& GetMachineFitMsg() const { return theMachineFitMsg; }
  bool GetMachineFitXViolation() const { return theMachineFitXViolation; }
  std::int32_t GetFirstMoveReproveStage() const { return theFirstMoveReproveStage; }
  std::int32_t GetTotalShiftCount() const { return theTotalShiftCount; }
  std::int32_t GetHorzShiftCount() const { return theHorzShiftCount; }
  std::int32_t GetVertShiftCount() const { return theVertShiftCount; }
  std::int32_t GetMaxShiftedX() const { return theMaxShiftedX; }
  std::int32_t GetMaxShiftedY() const { return theMaxShiftedY; }
  std::int64_t GetUsedField() const { return theUsedField; }
  std::int64_t GetUsedWeight() const { return theUsedWeight; }
  std::int64_t GetWasteField() const { return theWasteField; }
  std::int64_t GetWastedField() const { return theWastedField; }
  std::int64_t GetRecyclableWasteField() const { return theRecyclableWasteField; }
  std::int64_t GetCutsLength() const { return theCutsLength; }
  double GetCost() const { return theCost; }
  double GetIncome() const { return theIncome; }
  double GetCostBoost() const { return theCostBoost; }
  double GetIncomeBoost() const { return theIncomeBoost; }
  double GetRemainingCredit() const { return theRemainingCredit; }
  double GetRemainingPositiveCredit() const { return theRemainingPositiveCredit; }
  double GetReuseCostOffset() const { return theReuseCostOffset; }
  bool GetHasAllocatedReuseStrip() const { return theHasAllocatedReuseStrip; }
  bool GetSegLocalSolveClean() const { return theSegLocalSolveClean; }
  const std::vector<std::int32_t>& GetAvailablePieces() const { return theAvailablePieces; }
  const std::vector<std::int32_t>& GetAvailableGroups() const { return theAvailableGroups; }
  const std::vector<std::int32_t>& GetAvailableGroupPieces() const { return theAvailableGroupPieces; }
  const TSortedIntMap& GetAvailableSizes() const { return theAvailableSizes; }
  const TKvSameStockGroupingState* GetSameStockGrouping() const { return theSameStockGrouping.get(); }
  const TSplitPointCache& GetSplitPointCache() const { return theSplitPointCache; }
  const TCutPathTopologyCache& GetCutPathTopologyCache() const { return theCutPathTopologyCache; }

  // What the learned pruning of the search reads: the parent's values and the last action.
  double MlParentScore = 0.0;
  double MlParentCost = 0.0;
  double MlParentLayoutCost = 0.0;
  std::int64_t MlParentWasteField = 0;
  std::int32_t MlParentCount = 0;
  std::int32_t MlParentRecyclableCount = 0;
  std::int32_t MlLastActionKind = 0;
  std::int32_t MlLastPieceLength = 0;
  std::int32_t MlLastPieceWidth = 0;
  bool MlLastRotated = false;
  std::int32_t MlLastCutDirection = 0;
  bool MlLastAddExcessWaste = false;

 private:
  struct TRect {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t L = 0;
    std::int32_t W = 0;
  };

  const TKvConfiguration& Cfg() const { return *theConfiguration; }
  static void Check(bool aCondition, std::string_view aMessage, TZrSourceLocation aWhere = {});

  // Create.
  void InitAvailablePieces(const TKvOstraPieces& aPieces);
  void AddEdgingCuts();
  void MakeEdgingCut(std::int32_t aSide, std::int32_t aStart, std::int32_t aSpan);
  void RegisterSameStockPiece(const TKvOstraPiece& aPiece);
  static void AccumulatePieceCredit(const TKvAlgorithmPiece* aPiece, double& aTotal, bool aApplyBoost,
                                    double& aPositiveTotal);
  double PlainCredit(const TKvAlgorithmPiece* aPiece) const;

  // Building.
  bool PlacePiece(TKvOstraPiece* aPiece, bool aRotated, TCutDirection aCutDirection, bool aAddExcessWaste,
                  std::int32_t aRowHeight, bool aForcePlain);
  bool CheckPieceGroupSizes(const TKvAlgorithmPiece* aPiece, bool aRotated) const;
  // A cut an action is about to make, in the order it will be made.
  struct TPlannedCut {
    std::int32_t X, Y, Length;
    TCutDirection Direction;
  };
  std::int32_t RowHeight(std::int32_t aW, std::int32_t aRowHeight) const;
  // The cuts that split the rest of the current segment off a piece of extents aL x aW placed at its corner.
  std::vector<TPlannedCut> SeparatingCuts(std::int32_t aL, std::int32_t aW, std::int32_t aRowHeight,
                                          TCutDirection aDirection) const;
  // The cuts between the members of a piece group placed at the current segment's corner.
  std::vector<TPlannedCut> GroupInnerCuts(const TKvOstraPiece& aGroup, bool aRotated) const;
  // Makes a shift cut of every border cut of the current segment through which the overrun of one of the group's
  // cuts would reach a piece or a reusable rectangle beyond it; the limits are left to the action's gate.
  void PlanGroupCutShifts(const TKvOstraPiece* aPiece, bool aRotated, TCutDirection aCutDirection,
                          std::int32_t aRowHeight);
  bool OverrunReachesMaterial(bool aHorizontal, std::int64_t aLine, std::int64_t aFrom, std::int64_t aTo) const;
  void SplitVertical(std::int32_t aL, std::int32_t aW, bool aAddExcessWaste, TKvSegment*& aBelow, TKvSegment*& aRight);
  bool SplitHorizontal(std::int32_t aL, std::int32_t aW, std::int32_t aRowHeight, bool aAddExcessWaste,
                       TKvSegment*& aBelow, TKvSegment*& aRight);
  void PlacePieceOrGroup(TKvOstraPiece* aPiece, bool aRotated);
  void AddPlacedPiece(TKvOstraPiece* aPiece, std::int32_t aX, std::int32_t aY, bool aRotated, bool aOwns);
  void RecordSameStockPlacement(const TKvOstraPiece& aPiece);
  void ConsumeSameStockRemaining(const TKvOstraPiece& aPiece);
  bool FinishAction(std::int32_t aPriorShiftCount);
  bool WasteWholeSegment(bool aForcePlain);
  bool TryCloseAsWaste(bool aForcePlain);
  bool TryCloseWithStrip(bool aHorizontal, std::int32_t aStrip);
  TKvSegment* AppendSegment(std::int32_t aX, std::int32_t aY, std::int32_t aL, std::int32_t aW);
  bool AddEdgingCutsBesideRect(std::int32_t aX, std::int32_t aY, std::int32_t aL, std::int32_t aW, bool aForcePlain);
  bool MakeStripBeside(std::int32_t aSide, std::int32_t aStart, std::int32_t aSpan, bool aForcePlain);
  TRect ExtendRectToEdging(TRect aRect) const;
  void ExtendXToEdging(std::int32_t& aX, std::int32_t& aLength) const;
  void ExtendYToEdging(std::int32_t& aY, std::int32_t& aWidth) const;
  bool LeftStripOpen() const;
  bool TopStripOpen() const;
  std::int32_t CountDefectClusters(const TRect& aRect, std::int64_t& aArea) const;
  bool IntersectsDefect(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth) const;
  void AdoptState(TKvOstraCandidate& aCopy);

  // Cuts.
  void RecordCutPoints(TKvCut& aCut);
  void ReleaseCut(TKvCut* aCut);
  void ReleaseAllCuts();
  TKvCut* CutAt(std::int32_t aIndex) const { return theCuts[static_cast<std::size_t>(aIndex)]; }

  // Shift plan and physical positions.
  void StampLayoutPositions(bool aResetSegments);
  void CountShiftCuts(std::int32_t& aTotal, std::int32_t& aHorz, std::int32_t& aVert) const;
  std::vector<std::int32_t> OverlimitKey() const;
  std::vector<TSplitCutGeometry> CutGeometries() const;
  bool CutGeometryUnchanged(const TKvSharedArray<TSplitCutGeometry>& aCached) const;
  void EnsureCutPathTopology();
  void EnsureMaterialPaths();
  void EnsureSplitPoints();
  TKvShiftModel BuildShiftModel(bool aAmountsFromCuts) const;
  bool SolveShiftAmounts(TKvShiftModel& aModel);
  void StampShiftModel(const TKvShiftModel& aModel);
  void RaiseShiftedExtent();
  // With an index the meeting cuts are looked up instead of scanned.
  bool CutProtects(const TKvCut& aCut, std::int32_t aX, std::int32_t aY, std::int32_t aL, std::int32_t aW,
                   const TKvCutLineIndex* aIndex = nullptr) const;
  bool AddRequiredShift(std::int32_t aCutIndex, bool aLimitTest);
  bool AddShiftsProtecting(const TKvCutLineIndex& aIndex, std::int32_t aX, std::int32_t aY, std::int32_t aL,
                           std::int32_t aW, bool aLimitTest);

  // Machine envelope and first move.
  TKvFirstMove FindFirstMove(const TKvShiftModel& aModel) const;
  std::int32_t FirstMoveBlock(std::int32_t aX, const TOwnerRect& aOwner, std::int32_t aBefore) const;
  bool SpansOwnerHeight(std::int32_t aCut) const;
  std::int32_t FirstVerticalShiftCut() const;
  void MoveCutTo(std::int32_t aFrom, std::int32_t aTo);
  bool IsUsableFirstMove(std::int32_t aIndex) const;
  std::int32_t FirstMoveSlot(std::int32_t aCut) const;
  bool StrictReorder();
  void PromoteToFirstMove(std::int32_t aCut);
  void FirstMoveWork();
  std::string MachineFrameOverlap(const TKvShiftModel& aModel, const TKvFirstMove& aFirst) const;
  std::string EnvelopeViolation(const TKvShiftModel& aModel, const TKvFirstMove& aFirst, const char* aLabel,
                                std::int32_t aX, std::int32_t aY, std::int32_t aL, std::int32_t aW);
  std::string BladeReachViolation(const TKvShiftModel& aModel, const TKvFirstMove& aFirst, std::int32_t aCut);
  void EvalMachineFitSegLocal(const TKvShiftModel& aModel);

  // Validation stages.
  std::string ValidateRectangles() const;
  std::string ValidateAreaBalance() const;
  std::string ValidateShiftStage();
  std::string ValidateWasteSizes() const;
  std::string ValidateDefectsAndCounters() const;
  std::string ValidateEdgingAndRecyclable() const;
  std::string ValidateSidesBounded() const;
  std::string ValidateCutsTouch() const;
  std::string ValidateCollinearCuts() const;
  bool SideBounded(bool aVertical, std::int32_t aPos, std::int32_t aFrom, std::int32_t aTo) const;

  // Finished-layout polish: bookkeeping, merging, trimming, remnant repairs and promotion.
  struct TTotals {
    std::int64_t WasteField, WastedField, RecyclableWasteField, CutsLength;
    double Cost, Income, ReuseCostOffset;
    std::int32_t TotalShifts, HorzShifts, VertShifts, MaxShiftedX, MaxShiftedY;
  };
  struct TWasteRef {
    bool Recyclable = false;
    std::int32_t Index = -1;
  };
  // A merge decided but not made: the cut, its neighbours, the joined rectangle, its border cuts (top, bottom,
  // left, right) with their new shift needs, and the new shift counts.
  struct TMergePlan {
    TKvCut* Cut = nullptr;
    TWasteRef Before, After;
    TRect Joined;
    bool Recyclable = false;
    TKvCut* Border[4] = {nullptr, nullptr, nullptr, nullptr};
    bool Need[4] = {false, false, false, false};
    std::int32_t Total = 0, Horz = 0, Vert = 0;
  };
  // A trim decided on the original, built on a copy.
  struct TTrimPlan {
    std::int32_t S = 0, T = 0, B = 0, X = 0, CutStart = 0, CutEnd = 0, FirstCutIndex = 0;
    bool NeedShift = false;
  };
  TTotals SaveTotals() const;
  void RestoreTotals(const TTotals& aTotals);
  std::vector<std::vector<TKvCutPoint>> SaveCutPoints() const;
  void RestoreCutPoints(const std::vector<std::vector<TKvCutPoint>>& aPoints);
  void ApplyPlainAmounts(const TKvWaste& aWaste, int aSign);
  void RecyclableAmounts(const TKvWaste& aWaste, double& aValue, double& aCost) const;
  void ApplyRecyclableAmounts(const TKvWaste& aWaste, int aSign);
  void ApplyCutAmounts(std::int32_t aLength, bool aNeedShift, int aSign);
  void DetachCut(TKvCut* aCut);
  void DropCutsFrom(std::size_t aCount);
  void AddShift(TKvCut* aCut, int aSign);
  bool TryMergeWasteAt(std::int32_t aCutIndex);
  bool FindMergeNeighbours(const TKvCut& aCut, TMergePlan& aPlan) const;
  bool FindMergeBorderCuts(TMergePlan& aPlan) const;
  bool BorderCutNeedsShift(const TMergePlan& aPlan, std::int32_t aSide) const;
  bool PlanMergeShifts(TMergePlan& aPlan);
  void CommitMerge(TMergePlan& aPlan);
  void ReportMergeRunaway(std::int32_t aPasses, std::int32_t aMerges) const;
  void CollectEndangeringCuts(const TKvWaste& aWaste, std::vector<TKvCut*>& aCuts) const;
  bool RepairRecyclableAt(std::int32_t aIndex, bool aExactMachineGate, std::int32_t& aTotal, std::int32_t& aHorz,
                          std::int32_t& aVert);
  void DemoteRecyclableAt(std::int32_t aIndex);
  double EstimateShrinkCost(const TKvWaste& aWaste) const;
  std::int32_t FindDamagedSide(const TKvWaste& aWaste) const;
  bool ApplyShrink(TKvWaste& aWaste, std::int32_t aSide);
  bool PromoteWholeAt(std::int32_t aIndex);
  bool TrySplitPromotionAt(std::int32_t aIndex, bool aAlongLength, std::int32_t aSize);
  bool PromoteSplitAt(std::int32_t aIndex);
  bool PlanTrim(TTrimPlan& aPlan) const;
  bool TrimPlanFits(TTrimPlan& aPlan) const;
  bool BuildTrimmedVariant(const TTrimPlan& aPlan);
  void CutBackTrimmedWaste(std::int32_t aS);
  std::int32_t CutBackTrimmedCuts(std::int32_t aS);

  const TKvConfiguration* theConfiguration;
  bool theFirstLevel = true;
  bool theColumnFirstReuseSeed = false;
  bool theUltraTierStrictRoot = false;
  std::vector<std::int32_t> theAvailablePieces;
  std::vector<std::int32_t> theAvailableGroups;
  std::vector<std::int32_t> theAvailableGroupPieces;
  TSortedIntMap theAvailableSizes;
  std::vector<TKvOstraCandidatePiece> thePieces;
  std::vector<TKvCut*> theCuts;
  std::vector<TKvCut*> theHorzCuts;
  std::vector<TKvCut*> theVertCuts;
  // Set on both sides of a copy; the original is marked through a const reference.
  mutable bool theCutsShared = false;
  std::vector<TKvWaste> theRecyclableWaste;
  std::vector<TKvWaste> theWaste;
  TSegmentList theSegments;
  std::unique_ptr<TKvSegment> theSegment;
  std::int32_t theTotalShiftCount = 0;
  std::int32_t theHorzShiftCount = 0;
  std::int32_t theVertShiftCount = 0;
  std::int32_t theMaxShiftedX = 0;
  std::int32_t theMaxShiftedY = 0;
  std::int64_t theUsedField = 0;
  std::int64_t theUsedWeight = 0;
  std::int64_t theWasteField = 0;
  std::int64_t theWastedField = 0;
  std::int64_t theRecyclableWasteField = 0;
  std::int64_t theCutsLength = 0;
  double theCost = 0.0;
  double theIncome = 0.0;
  double theCostBoost = 0.0;
  double theIncomeBoost = 0.0;
  double theRemainingCredit = 0.0;
  double theRemainingPositiveCredit = 0.0;
  std::unique_ptr<TKvSameStockGroupingState> theSameStockGrouping;
  double theReuseCostOffset = 0.0;
  bool theHasAllocatedReuseStrip = false;
  bool theSegLocalSolveClean = false;
  bool theEvalMachineFit = false;
  bool theMachineFitStrict = false;
  bool theMachineFitOrderChanged = false;
  bool theMachineFitOk = false;
  std::string theMachineFitMsg;
  bool theMachineFitXViolation = false;
  std::int32_t theFirstMovePromotePlus1 = 0;
  std::vector<std::int32_t> theFirstMoveCandidates;
  std::int32_t theFirstMoveReproveStage = 0;
  TSplitPointCache theSplitPointCache;
  TCutPathTopologyCache theCutPathTopologyCache;
};
