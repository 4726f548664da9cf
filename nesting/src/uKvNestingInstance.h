// A nesting instance: one run of a group's shapes on one sheet. It keeps its own copies of the group's settings,
// the options, the callbacks and the sheet (usable rectangle and defects moved by the gap), the pieces in the order
// added, the stop and pause flags and the progress counter that other threads may touch while Start runs, and the
// best result with its usable waste rectangles.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "uKvNestingGroup.h"
#include "uKvNestingTypes.h"
#include "uKvNoFitPolygon.h"
#include "uKvOverlapSearch.h"
#include "uKvPlacement.h"

// A defect as the caller gives it: the rectangle from (LhsX, TopY - Height) to (LhsX + Length, TopY).
struct KvDefectSpec {
  double TopY = 0.0;
  double LhsX = 0.0;
  double Height = 0.0;
  double Length = 0.0;
};

// The sheet as the caller gives it: X along its length, Y along its width.
struct KvSheetSpec {
  int64_t Id = 0;
  double Width = 0.0;
  double Length = 0.0;
  double EdgingNorth = 0.0;
  double EdgingEast = 0.0;
  double EdgingSouth = 0.0;
  double EdgingWest = 0.0;
  int32_t GrainFlags = 0;
  std::vector<KvDefectSpec> Defects;
};

// The caller's callbacks with its user data bound; an empty one is not called.
struct KvCallbacks {
  std::function<void()> OnComplete;
  std::function<void()> OnFoundBetter;
  std::function<void()> OnProgress;
  std::function<void()> OnReadyForSuspend;
  std::function<double(double, double)> OnCalcUsableWasteRectangleScore;
};

// A placed piece as the interface hands it out.
struct KvResultPiece {
  int64_t Key = 0;
  double X = 0.0;
  double Y = 0.0;
  double Angle = 0.0;
  bool Mirrored = false;
};

class KvNestingInstance {
 public:
  // Refused when the group is not initialised, for sheet numbers that are not finite or out of range, for a width
  // or length that is not greater than 0 and for a negative edging or defect height or length.
  KvNestingInstance(KvNestingGroup& aGroup, const std::array<int32_t, 4>& aOptions, KvCallbacks aCallbacks,
                    const KvSheetSpec& aSheet);
  ~KvNestingInstance();
  KvNestingInstance(const KvNestingInstance&) = delete;
  KvNestingInstance& operator=(const KvNestingInstance&) = delete;

  // Appends a piece of a registered shape; refused for an unknown shape and while the instance runs.
  void AddPiece(int64_t aShapeId, int64_t aPieceKey);
  // Prepares the sheet's free region and runs the pieces on the calling thread; refused while the instance runs.
  // Placement mode 1 places the pieces once in their order; any other mode searches piece orders and orientations
  // (see Run). Ends with the usable waste rectangles and OnComplete, then clears the stop and pause flags.
  void Start();
  // The clock of the no-fit polygons' deadlines; set before Start.
  void SetClock(KvClock aClock) { thePlacementSheet.Clock = std::move(aClock); }
  void Stop() { theStopFlag.store(1); }
  void Pause() { thePauseFlag.store(1); }
  bool IsRunning() const { return theRunning.load(); }
  // Low 32 bits: pieces taken up by the current run; high 32 bits: runs finished.
  uint64_t Progress() const;

  int32_t ResultPieceCount() const { return static_cast<int32_t>(theResultPieces.size()); }
  // Refused for an index outside the result.
  KvResultPiece ResultPiece(int32_t aIndex) const;
  int32_t WasteRectangleCount() const { return static_cast<int32_t>(theWasteRectangles.size()); }
  KvRect WasteRectangle(int32_t aIndex) const;

  KvNestingGroup& Group() const { return theGroup; }
  double Gap() const { return theGap; }
  const std::array<int32_t, 4>& Options() const { return theOptions; }
  const std::string& SheetId() const { return theSheetId; }
  // The usable rectangle widened by the gap and the defects narrowed by it; areas as before the gap.
  const KvRect& UsableRectangle() const { return theUsable; }
  const std::vector<KvRect>& Defects() const { return theDefects; }
  // The placed pieces of the best result, in placing order.
  const std::vector<KvPlacement>& ResultPlacements() const { return theResultPieces; }
  // 0, 1 or 2, from the sheet's grain flags.
  int32_t GrainKind() const { return theGrainKind; }
  // The area where pieces may lie, prepared by Start.
  const KvPaths& FreeRegion() const { return theFreeRegion; }
  // The smallest cell sizes of the waste search, in hundredths of the length unit, rounded up.
  int64_t MinShorterCell() const { return theMinShorterCell; }
  int64_t MinLongerCell() const { return theMinLongerCell; }
  bool StopRequested() const { return theStopFlag.load() != 0; }
  bool PauseRequested() const { return thePauseFlag.load() != 0; }

 private:
  struct Piece {
    std::string Key;
    const KvShape* Shape = nullptr;
  };

  void Run();
  void RunGreedy();
  void RunSearch();
  // One pass over the pieces in aOrder from index aFrom on (aLayout holds those before), each limited to the
  // orientation of its index in aOrientations (all with SIZE_MAX). Returns false when stopped.
  bool PlacePass(const std::vector<size_t>& aOrder, const std::vector<size_t>& aOrientations, KvLayout& aLayout,
                 bool aPublish, size_t aFrom = 0);
  KvOverlapSearchHooks MovingHooks();
  void AnswerPause();
  // Changes the order or an orientation at random; returns the first index changed.
  size_t Mutate(std::vector<size_t>& aOrder, std::vector<size_t>& aOrientations);
  void ComputeWaste();
  KvPaths BuildFreeRegion() const;
  void CheckIndex(int32_t aIndex, size_t aCount) const;

  KvNestingGroup& theGroup;
  double theGap;
  std::array<int32_t, 4> theOptions;
  KvCallbacks theCallbacks;
  std::atomic<uint8_t> theStopFlag{0};
  std::atomic<uint8_t> thePauseFlag{0};
  std::atomic<bool> theRunning{false};
  std::string theSheetId;
  KvRect theUsable;
  std::vector<KvRect> theDefects;
  int32_t theGrainKind = 2;
  std::vector<Piece> thePieces;
  KvPaths theFreeRegion;
  KvPlacementSheet thePlacementSheet;
  KvLayout theLayout;
  std::vector<KvPlacement> theResultPieces;
  std::vector<KvRect> theWasteRectangles;
  // The two halves of the progress counter, advanced separately with no carry between them.
  std::atomic<uint32_t> thePiecesTried{0};
  std::atomic<uint32_t> theRunsFinished{0};
  std::mt19937 theRandom{0};
  int64_t theMinShorterCell = 0;
  int64_t theMinLongerCell = 0;
};
