// The exported functions of the library: each one turns its handle and records into the library's own objects and
// values, and no error leaves it; a failure becomes the calling thread's error text and the call's failure value.

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "orlent_nesting.h"
#include "uKvNestingError.h"
#include "uKvNestingGroup.h"
#include "uKvNestingInstance.h"

namespace {

// The calling thread's text of its last failure; empty after a call that succeeded.
thread_local char theLastError[1024];

// The body's result, with the error text emptied; a failure's text kept and aFailure instead. A callback made
// during the body may have left a text of its own calls: the text is emptied after the body as well.
template <typename TResult, typename TBody>
TResult Guarded(TResult aFailure, TBody&& aBody) noexcept {
  theLastError[0] = '\0';
  try {
    TResult lResult = aBody();
    theLastError[0] = '\0';
    return lResult;
  } catch (const std::exception& lError) {
    std::snprintf(theLastError, sizeof theLastError, "%s", lError.what());
  } catch (...) {
    std::snprintf(theLastError, sizeof theLastError, "Unknown error");
  }
  return aFailure;
}

template <typename TBody>
void Guarded(TBody&& aBody) noexcept {
  Guarded(0, [&] {
    aBody();
    return 0;
  });
}

enum class HandleKind { Group, Instance };

// The handles the library gave out and has not freed, with their kinds. Every call looks its handle up here before
// it follows it, so that a handle of the other kind, a destroyed one or one never given out is refused. The lock is
// held for the look-up only, except where a call's whole work is as short (Stop, Pause, GetProgress, and the
// creation of an instance, which counts itself in its group) and must not meet a destroy of its handle halfway.
class HandleRegistry {
 public:
  HandleRegistry() = default;
  HandleRegistry(const HandleRegistry&) = delete;
  HandleRegistry& operator=(const HandleRegistry&) = delete;
  ~HandleRegistry();
  void Add(const void* aHandle, HandleKind aKind) { theHandles.emplace(aHandle, aKind); }
  void Remove(const void* aHandle) { theHandles.erase(aHandle); }
  // Refused with the reason when aHandle is not a live handle of aKind; the caller holds Lock().
  void Check(const void* aHandle, HandleKind aKind) const;
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(theMutex); }

 private:
  std::mutex theMutex;
  std::unordered_map<const void*, HandleKind> theHandles;
};

const char* KindName(HandleKind aKind) { return aKind == HandleKind::Group ? "nesting group" : "nesting instance"; }

void HandleRegistry::Check(const void* aHandle, HandleKind aKind) const {
  if (!aHandle) throw KvNestingError("Null handle");
  const auto lEntry = theHandles.find(aHandle);
  if (lEntry == theHandles.end()) throw KvNestingError(KvFormat("Unknown %s handle", KindName(aKind)));
  if (lEntry->second != aKind)
    throw KvNestingError(KvFormat("Handle is a %s, not a %s", KindName(lEntry->second), KindName(aKind)));
}

// Set once the registry is destroyed (the library unloaded, or the process ending): a call that comes later, from a
// caller freeing its handles at the end, is refused without touching it. A plain flag, so that it outlives the
// registry.
std::atomic<bool> theRegistryGone{false};

HandleRegistry::~HandleRegistry() { theRegistryGone = true; }

// A static of the library rather than a block on the heap, so that unloading the library frees it.
HandleRegistry& Registry() {
  static HandleRegistry theRegistry;
  if (theRegistryGone) throw KvNestingError("The nesting library is being unloaded");
  return theRegistry;
}

// The live group or instance behind a handle, for a caller that holds the registry's lock.
KvNestingGroup& LockedGroupOf(TNestingGroup* aGroup) {
  Registry().Check(aGroup, HandleKind::Group);
  return *reinterpret_cast<KvNestingGroup*>(aGroup);
}

KvNestingInstance& LockedInstanceOf(TNestingInstance* aInstance) {
  Registry().Check(aInstance, HandleKind::Instance);
  return *reinterpret_cast<KvNestingInstance*>(aInstance);
}

KvNestingGroup& GroupOf(TNestingGroup* aGroup) {
  const auto lLock = Registry().Lock();
  return LockedGroupOf(aGroup);
}

KvNestingInstance& InstanceOf(TNestingInstance* aInstance) {
  const auto lLock = Registry().Lock();
  return LockedInstanceOf(aInstance);
}

void RequireRecord(const void* aRecord, const char* aText) {
  if (!aRecord) throw KvNestingError(aText);
}

void RequireList(const void* aList, uint32_t aCount, const char* aWhat) {
  if (!aList && aCount > 0) throw KvNestingError(KvFormat("%s is null but count is %u", aWhat, aCount));
}

}  // namespace

extern "C" {

TNestingGroup* CreateNestingGroup(const TGroupParams* aParams) {
  return Guarded<TNestingGroup*>(nullptr, [&] {
    RequireRecord(aParams, "Group parameters are null");
    const KvGroupSettings lSettings{
        aParams->theKerf,          aParams->theMinCutDistance,       aParams->theMinShorterSide,
        aParams->theMinLongerSide, aParams->thePreferredShorterSide, aParams->thePreferredLongerSide,
        aParams->theQualityLevel};
    auto lGroup = std::make_unique<KvNestingGroup>(lSettings);
    const auto lLock = Registry().Lock();
    Registry().Add(lGroup.get(), HandleKind::Group);
    return reinterpret_cast<TNestingGroup*>(lGroup.release());
  });
}

void InitializeNestingGroup(TNestingGroup* aGroup) {
  Guarded([&] { GroupOf(aGroup).Initialize(); });
}

void DestroyNestingGroup(TNestingGroup* aGroup) {
  Guarded([&] {
    if (!aGroup) return;
    std::unique_ptr<KvNestingGroup> lGroup;
    {
      const auto lLock = Registry().Lock();
      KvNestingGroup& lLive = LockedGroupOf(aGroup);
      if (lLive.InstanceCount() > 0)
        throw KvNestingError(KvFormat("Group still has %d instances", lLive.InstanceCount()));
      Registry().Remove(&lLive);
      lGroup.reset(&lLive);
    }
  });
}

void AddShape(TNestingGroup* aGroup, const TShapeRec* aShape) {
  Guarded([&] {
    KvNestingGroup& lGroup = GroupOf(aGroup);
    RequireRecord(aShape, "Shape record is null");
    lGroup.AddShape({aShape->theId, aShape->theOffset, aShape->theOrientationVariants, aShape->theRotationStep,
                     aShape->theMirroringAllowed != 0});
  });
}

void AddShapePathFromPathPoints(TNestingGroup* aGroup, int64_t aShapeId, const TKvAPIPathPoint* aPoints,
                                uint32_t aCount, uint8_t aIsHole) {
  Guarded([&] {
    KvNestingGroup& lGroup = GroupOf(aGroup);
    RequireList(aPoints, aCount, "Path point list");
    std::vector<KvPathPoint> lPoints;
    lPoints.reserve(aCount);
    for (uint32_t lIndex = 0; lIndex < aCount; ++lIndex)
      lPoints.push_back(
          {aPoints[lIndex].thePathPointKind, {aPoints[lIndex].thePoint.theX, aPoints[lIndex].thePoint.theY}});
    lGroup.AddContour(aShapeId, lPoints, aIsHole != 0);
  });
}

void AddShapePathFromVertexPoints(TNestingGroup* aGroup, int64_t aShapeId, const TKvAPIPoint* aPoints, uint32_t aCount,
                                  uint8_t aIsHole) {
  Guarded([&] {
    KvNestingGroup& lGroup = GroupOf(aGroup);
    RequireList(aPoints, aCount, "Vertex point list");
    std::vector<KvPoint> lPoints;
    lPoints.reserve(aCount);
    for (uint32_t lIndex = 0; lIndex < aCount; ++lIndex)
      lPoints.push_back({aPoints[lIndex].theX, aPoints[lIndex].theY});
    lGroup.AddContour(aShapeId, lPoints, aIsHole != 0);
  });
}

TNestingInstance* CreateNestingInstance(TNestingGroup* aGroup, const TOptions* aOptions, const TCallbacks* aCallbacks,
                                        const TSheetRec* aSheet) {
  return Guarded<TNestingInstance*>(nullptr, [&] {
    const auto lLock = Registry().Lock();
    KvNestingGroup& lGroup = LockedGroupOf(aGroup);
    RequireRecord(aOptions, "Options are null");
    RequireRecord(aCallbacks, "Callbacks are null");
    RequireRecord(aSheet, "Sheet record is null");
    const TKvAPISheetDefect* lDefects = aSheet->theDefects;
    const uint32_t lDefectCount = aSheet->theDefectCount;
    RequireList(lDefects, lDefectCount, "Defect list");

    KvCallbacks lCallbacks;
    void* const lUserData = aCallbacks->theUserData;
    if (TNestingEvent lEvent = aCallbacks->OnComplete)
      lCallbacks.OnComplete = [lEvent, lUserData] { lEvent(lUserData); };
    if (TNestingEvent lEvent = aCallbacks->OnFoundBetter)
      lCallbacks.OnFoundBetter = [lEvent, lUserData] { lEvent(lUserData); };
    if (TNestingEvent lEvent = aCallbacks->OnProgress)
      lCallbacks.OnProgress = [lEvent, lUserData] { lEvent(lUserData); };
    if (TNestingEvent lEvent = aCallbacks->OnReadyForSuspend)
      lCallbacks.OnReadyForSuspend = [lEvent, lUserData] { lEvent(lUserData); };
    if (TNestingWasteScore lScore = aCallbacks->OnCalcUsableWasteRectangleScore)
      lCallbacks.OnCalcUsableWasteRectangleScore = [lScore, lUserData](double aSide1, double aSide2) {
        return lScore(lUserData, aSide1, aSide2);
      };

    KvSheetSpec lSheet{aSheet->theId,          aSheet->theWidth,      aSheet->theLength,
                       aSheet->theEdgingNorth, aSheet->theEdgingEast, aSheet->theEdgingSouth,
                       aSheet->theEdgingWest,  aSheet->theGrainFlags, {}};
    lSheet.Defects.reserve(lDefectCount);
    for (uint32_t lIndex = 0; lIndex < lDefectCount; ++lIndex)
      lSheet.Defects.push_back(
          {lDefects[lIndex].theTopY, lDefects[lIndex].theLhsX, lDefects[lIndex].theHeight, lDefects[lIndex].theLength});
    const std::array<int32_t, 4> lOptions{aOptions->thePlacementMode, aOptions->theOption2, aOptions->theOption3,
                                          aOptions->theOption4};
    auto lInstance = std::make_unique<KvNestingInstance>(lGroup, lOptions, std::move(lCallbacks), lSheet);
    Registry().Add(lInstance.get(), HandleKind::Instance);
    return reinterpret_cast<TNestingInstance*>(lInstance.release());
  });
}

void AddPiece(TNestingInstance* aInstance, int64_t aShapeId, int64_t aPieceKey) {
  Guarded([&] { InstanceOf(aInstance).AddPiece(aShapeId, aPieceKey); });
}

void Start(TNestingInstance* aInstance) {
  Guarded([&] { InstanceOf(aInstance).Start(); });
}

void Stop(TNestingInstance* aInstance) {
  Guarded([&] {
    const auto lLock = Registry().Lock();
    LockedInstanceOf(aInstance).Stop();
  });
}

void Pause(TNestingInstance* aInstance) {
  Guarded([&] {
    const auto lLock = Registry().Lock();
    LockedInstanceOf(aInstance).Pause();
  });
}

void GetProgress(TNestingInstance* aInstance, uint64_t* aProgress) {
  Guarded([&] {
    const auto lLock = Registry().Lock();
    const KvNestingInstance& lInstance = LockedInstanceOf(aInstance);
    RequireRecord(aProgress, "Output record is null");
    *aProgress = lInstance.Progress();
  });
}

int32_t GetResultPiecesCount(TNestingInstance* aInstance) {
  return Guarded(-1, [&] { return InstanceOf(aInstance).ResultPieceCount(); });
}

void GetResultPiece(TNestingInstance* aInstance, int32_t aIndex, TResultPiece* aPiece) {
  Guarded([&] {
    const KvNestingInstance& lInstance = InstanceOf(aInstance);
    RequireRecord(aPiece, "Output record is null");
    const KvResultPiece lPiece = lInstance.ResultPiece(aIndex);
    aPiece->theKey = lPiece.Key;
    aPiece->theX = lPiece.X;
    aPiece->theY = lPiece.Y;
    aPiece->theAngle = lPiece.Angle;
    aPiece->theMirrored = lPiece.Mirrored ? 1 : 0;
  });
}

int32_t GetUsableWasteRectanglesCount(TNestingInstance* aInstance) {
  return Guarded(-1, [&] { return InstanceOf(aInstance).WasteRectangleCount(); });
}

void GetUsableWasteRectangle(TNestingInstance* aInstance, int32_t aIndex, TUsableWasteRect* aRect) {
  Guarded([&] {
    const KvNestingInstance& lInstance = InstanceOf(aInstance);
    RequireRecord(aRect, "Output record is null");
    const KvRect lRect = lInstance.WasteRectangle(aIndex);
    aRect->theRightX = lRect.Right;
    aRect->theLeftX = lRect.Left;
    aRect->theTopY = lRect.Top;
    aRect->theBottomY = lRect.Bottom;
  });
}

void DestroyNestingInstance(TNestingInstance* aInstance) {
  Guarded([&] {
    if (!aInstance) return;
    std::unique_ptr<KvNestingInstance> lInstance;
    {
      const auto lLock = Registry().Lock();
      KvNestingInstance& lLive = LockedInstanceOf(aInstance);
      if (lLive.IsRunning()) throw KvNestingError("Instance is running");
      Registry().Remove(&lLive);
      lInstance.reset(&lLive);
    }
  });
}

const char* NestingGetLastError(void) { return theLastError; }

}  // extern "C"
