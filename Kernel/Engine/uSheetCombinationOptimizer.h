// The single-sheet combination search: which of the candidate pieces to cut from one rectangular sheet, and where,
// by guillotine cuts within the device limits, scored by total weight and then by the quality of the remnants.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "Base/uICommon.h"
#include "Engine/uDividers.h"
#include "Engine/uRects.h"
#include "Engine/uRectsOnPos.h"
#include "Engine/uStack.h"

class TKvWorkerThread;

// A set of 64-bit keys in one flat open-addressed table (linear probing, key 0 stored as 1). The table starts
// small and doubles while it stays below load 0.6, up to 2^aMaxBits slots; Clear keeps the table.
class TStateHistory {
 public:
  explicit TStateHistory(std::int32_t aInitialBits = 16, std::int32_t aMaxBits = 23);

  // True when aKey was not yet in the set (it is then added). A set at its largest size and load 0.6 is cleared
  // before the key goes in: it forgets rather than refuse a key it never saw.
  bool Insert(std::uint64_t aKey);
  bool Contains(std::uint64_t aKey) const;
  void Clear();
  // Back to the initial size.
  void Release();
  std::int64_t Count() const { return theCount; }
  std::size_t SlotCount() const { return theSlots.size(); }
  std::size_t MemoryBytes() const { return theSlots.capacity() * sizeof(std::uint64_t); }

 private:
  void Grow();

  std::vector<std::uint64_t> theSlots;
  std::uint64_t theMask = 0;
  std::int64_t theCount = 0;
  std::int32_t theInitialBits;
  std::int32_t theMaxBits;
};

// Lengths are integers in the kernel's unit, areas 64-bit. Every piece and the sheet come enlarged by one kerf,
// so that pieces placed edge to edge keep the kerf between them. Start runs the whole search on the calling
// thread; Cancel and Pause may be called from any thread.
class TSheetCombinationOptimizer : private TDividerSettings {
 public:
  using TEvent = std::function<void()>;

  // States visited by the search are remembered up to this many keys; above it the history starts again.
  static constexpr std::int64_t cMaxHistoryKeys = 4999999;

  explicit TSheetCombinationOptimizer(TKvWorkerThread* aThread);
  TSheetCombinationOptimizer(const TSheetCombinationOptimizer&) = delete;
  TSheetCombinationOptimizer& operator=(const TSheetCombinationOptimizer&) = delete;

  void SetDefaults();
  // Clears the cancel flag, the history, the divider, the best and actual combinations and the forms; then the
  // defaults.
  void Reset();
  void Cancel() { theCancelled.store(true, std::memory_order_relaxed); }
  void Pause() { theSuspendRequested.store(true, std::memory_order_relaxed); }
  bool GetCancelled() const { return theCancelled.load(std::memory_order_relaxed); }
  // Searches the sheet: OnFoundBetter then OnProgress for each better combination, OnProgress after each
  // alternative of the top level, OnReadyForSuspend for a pause request, OnSheetComplete at the end.
  void Start();

  // a + b clamped to the Integer range: a size that stands for "none qualifies" (the largest integer) stays so
  // when a kerf is added.
  static std::int32_t SaturatedAdd(std::int64_t a, std::int64_t b);

  // Size setters clamp to the Integer range; Start hands the settings on to the divider.
  void SetSheetLength(std::int64_t aValue);
  void SetSheetWidth(std::int64_t aValue);
  void SetMinShorterRecycleSize(std::int64_t aValue);
  void SetMinLongerRecycleSize(std::int64_t aValue);
  void SetPrefShorterRecycleSize(std::int64_t aValue);
  void SetPrefLongerRecycleSize(std::int64_t aValue);
  void SetMinCutSize(std::int64_t aValue);
  void SetMaxCutSizeAtRightEdge(std::int64_t aValue);
  void SetMaxCutSizeAtBottomEdge(std::int64_t aValue);
  void SetStripCutting(TStripCutting aValue);
  void SetMaxHorzCutLength(std::int64_t aValue);
  void SetMaxVertCutLength(std::int64_t aValue);
  // Changes of cut direction allowed after the first cut (the largest integer: no limit).
  void SetMaxCutDepth(std::int64_t aValue);
  // A copy of aForms; one rectangle per piece or counted entries, each enlarged by the kerf.
  void SetAvailableForms(const TRects& aForms);
  // Regions of the sheet without material (its holes), in the search's terms: [X0, X1) x [Y0, Y1). No piece is
  // laid over one; the kerf that the piece sizes include may (a cut through a hole cuts nothing). Areas that meet a
  // hole are also split along its edges, so that the search can lay pieces beside it.
  struct TBlockedArea {
    std::int32_t X0, Y0, X1, Y1;
  };
  void SetBlockedAreas(std::vector<TBlockedArea> aAreas, std::int32_t aKerf);
  const std::vector<TBlockedArea>& GetBlockedAreas() const { return theBlocked; }
  // In seconds; 0 turns the switch off (the search then keeps its tries and methods).
  void SetReduceStepsSwitchLimit(double aSeconds) { theReduceStepsSwitchLimit = aSeconds; }
  void SetFastMethodSwitchLimit(double aSeconds) { theFastMethodSwitchLimit = aSeconds; }
  void SetVeryFastMethodSwitchLimit(double aSeconds) { theVeryFastMethodSwitchLimit = aSeconds; }
  double GetReduceStepsSwitchLimit() const { return theReduceStepsSwitchLimit; }
  double GetFastMethodSwitchLimit() const { return theFastMethodSwitchLimit; }
  double GetVeryFastMethodSwitchLimit() const { return theVeryFastMethodSwitchLimit; }

  std::int32_t GetSheetLength() const { return theSheetLength; }
  std::int32_t GetSheetWidth() const { return theSheetWidth; }
  std::int32_t GetMinShorterRecycleSize() const { return theMinShorterRecycleSize; }
  std::int32_t GetMinLongerRecycleSize() const { return theMinLongerRecycleSize; }
  std::int32_t GetPrefShorterRecycleSize() const { return thePrefShorterRecycleSize; }
  std::int32_t GetPrefLongerRecycleSize() const { return thePrefLongerRecycleSize; }
  std::int32_t GetMinCutSize() const { return theMinCutSize; }
  std::int32_t GetMaxCutSizeAtRightEdge() const { return theMaxCutSizeAtRightEdge; }
  std::int32_t GetMaxCutSizeAtBottomEdge() const { return theMaxCutSizeAtBottomEdge; }
  TStripCutting GetStripCutting() const { return theStripCutting; }
  std::int32_t GetMaxHorzCutLength() const { return theMaxHorzCutLength; }
  std::int32_t GetMaxVertCutLength() const { return theMaxVertCutLength; }
  std::int32_t GetMaxCutDepth() const { return theMaxCutDepth; }
  const TRects& GetAvailableForms() const { return theAvailableForms; }

  // Results of the last Start (valid in OnFoundBetter and after Start).
  const TRectsOnPos& GetBestCombination() const { return theBestCombination; }
  const TRectsOnPos& GetBestWaste() const { return theBestWaste; }
  TCutDirection GetBestFirstCutDirection() const { return theBestFirstCutDirection; }
  std::int64_t GetBestNote1() const { return theBestNote1; }
  std::int64_t GetBestNote3() const { return theBestNote3; }
  double GetBestNote4() const { return theBestNote4; }
  std::int64_t GetBestWasteField() const { return theBestWasteField; }
  std::int64_t GetBestUsedField() const { return theBestUsedField; }
  double GetBestWastePercent() const { return theBestWastePercent; }
  std::int64_t GetCombinationCount() const { return theCombinationCount; }
  std::int32_t GetSteps() const { return theSteps; }
  std::int32_t GetCurrentStep() const { return theCurrentStep; }
  // The tries and methods as the search left them (the time switches change them).
  std::int32_t GetStep1Tries() const { return theStep1Tries; }
  std::int32_t GetStep2Tries() const { return theStep2Tries; }
  bool GetFastMethod() const { return theFastMethod; }
  bool GetVeryFastMethod() const { return theVeryFastMethod; }
  // Figures of the last Start.
  std::int64_t GetDivideCount() const { return theDivideCount; }
  // Free areas the search looked at (each passed the stop checks once).
  std::int64_t GetLevelCount() const { return theGuardCalls; }
  // Complete combinations that the divider could not cut apart within the limits.
  std::int64_t GetRejectedCount() const { return theRejectedCount; }
  std::int64_t GetHistoryCount() const { return theHistory.Count(); }
  std::size_t GetHistoryBytes() const { return theHistory.MemoryBytes(); }
  TKvWorkerThread* GetThread() const { return theThread; }

  // Search options, read by Start.
  std::int32_t theInitStep1Tries = 1;
  std::int32_t theInitStep2Tries = 1;
  TRectFindMethod theFirstDirection = frm_ByWidth;
  TRectFindMethod theSecondDirection = frm_ByLength;
  std::int32_t theFirstStepTries = std::numeric_limits<std::int32_t>::max();
  bool theIs1D = false;
  bool theOnlyBigToSmall = false;
  TCutDirection theFirstCutDirection = cdAny;
  std::int64_t theMaxCombs = 0;  // 0: no limit
  TElementSelectionStrategy theElementSelectionStrategy = essBySize;
  bool theDoPredict = true;
  bool theDoLastSheetOptimization = true;
  bool theDoFirstFullFit = true;
  bool theDoEqualAndMoreEqual = false;
  bool theInitFastMethod = false;
  bool theInitVeryFastMethod = false;
  // Each alternative of the top level starts again with the initial tries and methods.
  bool theDynamicResetOnTopLevel = false;

  TEvent OnSheetComplete;
  TEvent OnFoundBetter;
  TEvent OnProgress;
  TEvent OnReadyForSuspend;

 private:
  using TClock = std::chrono::steady_clock;

  // One counted entry of the candidate pieces.
  struct TForm {
    std::int32_t Length, Width;
    std::int64_t EmptyField, Weight, Field;
    std::int32_t Group;  // dense index, -1 for none
    std::uint16_t GroupId, Order;
    bool CanRotate;
    std::int32_t Count;
  };
  // A piece to place at the corner of the area, or (Form -1) a split of the area into the part at the corner of
  // SizeX x SizeY and the rest, both filled later.
  struct TCandidate {
    std::int32_t Form;
    std::int32_t SizeX, SizeY;
    bool Rotated;
  };
  struct TLevel {
    std::int64_t WasteAtEntry;
    bool Full;
  };
  // What the last-sheet score needs of one placed piece: the free length of each side (left, right, top, bottom;
  // the sheet border and touching pieces cover the rest) and how many later pieces continue that side's line.
  struct TPieceEdges {
    std::int64_t Free[4];
    std::int32_t GoesOn[4];
  };
  // The lines of a placed piece, kept apart so that the search for touching pieces reads little memory.
  struct TPieceLines {
    std::int32_t Left, Top, Right, Bottom;
  };
  // The figures of a piece before a later piece changed them, to be put back when that piece goes.
  struct TEdgesUndo {
    std::int32_t Piece;
    TPieceEdges Edges;
  };
  // Per piece of the actual combination: the totals before it came and where its undo entries begin.
  struct TEdgesMark {
    std::int64_t Edges, Border;
    std::int32_t UndoBegin;
  };

  // One step of the search in progress: the completion of the combination below a level (Solve), or the filling
  // of one free area with each of its candidates in turn (Fill). The steps live on theCalls, not on the thread's
  // stack, so that the depth of the search (up to the number of pieces) is bounded by memory only.
  enum TCallKind : std::uint8_t { ckSolve, ckFill };
  enum TCallPhase : std::uint8_t {
    cpEnter,
    cpNextDirection,
    cpNextCandidate,
    cpPlaced,
    cpLeaveEmpty,
    cpEmptyDone,
    cpReturn
  };
  struct TCall {
    TCallKind Kind;
    TCallPhase Phase;
    std::int32_t Level;
    // Solve: the frame taken off the area stack, put back on return; Fill: the area.
    TPieceStackItem Item;
    // Fill: the directions tried, the tries and the candidates of the current direction.
    TRectFindMethod Dirs[2];
    std::int32_t DirCount, Dir, Tries1, Tries2, Candidate, CandidateCount;
    size_t CandidateBegin;
    std::int64_t FoundBefore;
    bool Placed;
    // Fill: what the placed candidate changed, put back when it goes.
    TCandidate Current;
    TRectFindMethod Method;
    std::int64_t WasteBefore;
    std::int32_t Chances, CapLength, CapWidth, Pushed;
  };

  void BuildForms();
  // The end of Start, also of a run cancelled before its search: the work lists go, OnSheetComplete fires.
  void EndStart();
  // Gives up the buffers of the work lists, which hold memory for every piece of the largest search so far: the
  // optimizer is kept for later searches, and a search that failed may have left them full.
  void FreeWorkLists();
  // Runs the steps on theCalls until none is left.
  void Search();
  void CallSolve(std::int32_t aLevel);
  void CallFill(const TPieceStackItem& aItem, std::int32_t aLevel);
  void SolveStep();
  void FillStep();
  // The checks on entering an area; false when the area is not searched.
  bool FillEnter(TCall& aCall);
  // Gathers the candidates of the next direction; false when no direction is left.
  bool NextDirection(TCall& aCall);
  // Places the next candidate of the current direction; false when none is left.
  bool NextCandidate(TCall& aCall);
  // Whether a piece of net size aLength x aWidth at aX, aY lies over a blocked area.
  bool Blocked(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth) const;
  // The splits of the area along the edges of the blocked areas inside it that run across it in aMethod's first
  // cut direction.
  void GatherSplits(const TPieceStackItem& aItem, TRectFindMethod aMethod);
  void PlaceEnter(TCall& aCall);
  void PlaceLeave(TCall& aCall);
  bool Guard();
  bool Prune();
  void Gather(const TPieceStackItem& aItem, TRectFindMethod aMethod, std::int32_t aKeep);
  bool Remainders(const TPieceStackItem& aItem, std::int32_t aSizeX, std::int32_t aSizeY, TRectFindMethod aMethod,
                  TPieceStackItem& aRight, TPieceStackItem& aBelow) const;
  void TakeForm(std::int32_t aForm);
  void ReturnForm(std::int32_t aForm);
  void UpdateGroupMin(std::int32_t aGroup);
  void PushFrame(const TPieceStackItem& aItem);
  void PopFrame();
  void Evaluate();
  // The last-sheet score of the actual combination: its area x its free edges / its free edge length, from the
  // edge figures kept up to date while pieces come and go (the same values as TRectsOnPos::GetEdges, without a
  // pass over all pairs of pieces at every level).
  // The figures follow the combination only while the score is asked for: the pieces not yet counted in are
  // added then.
  std::int64_t ActualLastSheetScore();
  // Counts piece aPiece of the actual combination (all before it counted already) into the edge figures, or takes
  // the last piece counted out again.
  void AddPieceEdges(std::int32_t aPiece);
  void RemovePieceEdges();
  // aField x aEdges / aBorder rounded down; the largest 64-bit value for no border.
  static std::int64_t ScoreOf(std::int64_t aField, std::int64_t aEdges, std::int64_t aBorder);
  std::uint64_t StateKey(const TPieceStackItem& aItem, std::int32_t aTries1, std::int32_t aTries2) const;
  void Fire(const TEvent& aEvent) const {
    if (aEvent) aEvent();
  }

  TKvWorkerThread* theThread;
  std::atomic<bool> theCancelled{false};
  std::atomic<bool> theSuspendRequested{false};
  TRectsOnPos theBestCombination;
  std::int64_t theBestNote1 = 0;
  std::int64_t theBestNote3 = 0;
  double theBestNote4 = 0.0;
  TRectsOnPos theBestWaste;
  std::int64_t theBestWasteField = 0;
  std::int64_t theBestUsedField = 0;
  TCutDirection theBestFirstCutDirection = cdAny;
  std::int32_t theNote3Chances = 3;
  TRects theAvailableForms;
  std::vector<TBlockedArea> theBlocked;
  std::int32_t theBlockedKerf = 0;
  std::int32_t theStep1Tries = 1;
  std::int32_t theStep2Tries = 1;
  TClock::time_point theReduceStepsSwitch;
  double theReduceStepsSwitchLimit = 10.0;
  std::int32_t theSteps = 0;
  std::int32_t theCurrentStep = 0;
  std::int64_t theCombinationCount = 0;
  TRectsOnPos theActualCombination;
  TDivider theDivider;
  bool theFastMethod = false;
  TClock::time_point theFastMethodSwitch;
  double theFastMethodSwitchLimit = 10.0;
  bool theVeryFastMethod = false;
  TClock::time_point theVeryFastMethodSwitch;
  double theVeryFastMethodSwitchLimit = 10.0;
  TStateHistory theHistory;
  double theBestWastePercent = 0.0;

  // State of one Start.
  bool theHasBest = false;
  bool theStopped = false;
  std::vector<TForm> theForms;
  std::vector<std::int32_t> theGroupMembers;  // form indices by group, each group sorted by order
  std::vector<std::int32_t> theGroupStart;    // group g owns theGroupMembers[theGroupStart[g], theGroupStart[g+1])
  std::vector<std::int32_t> theGroupMinOrder;
  std::vector<TCandidate> theCandidates;
  std::vector<TLevel> theLevels;
  std::vector<TCall> theCalls;
  TPieceStack theStack;
  std::vector<std::uint64_t> theStackHash;
  std::uint64_t theFormsHash = 0;
  std::int32_t thePieceCount = 0;
  std::int32_t theMinEdge = 0;
  std::int32_t theSearchWidth = 0;
  std::int32_t theStepTries = 0;
  std::int32_t theCapLength = 0;
  std::int32_t theCapWidth = 0;
  double theMaxDensity = 0.0;
  std::int64_t theSheetField = 0;
  std::int64_t theActualWeight = 0;
  std::int64_t theActualField = 0;
  std::int64_t theRemainingWeight = 0;
  std::int64_t theWasteSoFar = 0;
  std::int64_t theFoundCount = 0;
  std::int64_t theDivideCount = 0;
  std::int64_t theRejectedCount = 0;
  std::int64_t theGuardCalls = 0;
  TCutDirection theTopCutDir = cdAny;
  TCutDirection theTopDirection = cdHorizontal;
  std::int32_t theTopDepth = 0;
  TRectsOnPos theScratchWaste;
  std::vector<TPieceEdges> thePieceEdges;  // one per piece of the actual combination
  std::vector<TPieceLines> thePieceLines;
  std::vector<TEdgesMark> theEdgesMarks;
  std::vector<TEdgesUndo> theEdgesUndo;
  std::int32_t theEdgesCounted = 0;  // leading pieces of the actual combination in the figures
  std::int64_t theActualEdges = 0;
  std::int64_t theActualBorder = 0;
};
