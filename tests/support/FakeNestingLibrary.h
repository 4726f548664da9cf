// A stand-in for the nesting library: a function table that logs every call with the byte image of the records it
// is given, hands out scripted results, fires the callbacks of a run as a test scripts them, and counts calls on
// instances that were already destroyed. Install() makes it the table of the "any-shapes" algorithm.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "AnyShapes/uKvNestingLibrary.h"
#include "orlent_nesting.h"

namespace FakeNesting {

// One nesting instance of the fake.
struct TInstance {
  // A copy of the caller's table taken at creation, so Start can fire the callbacks after the
  // caller's own record is gone.
  TCallbacks Callbacks{};
  TSheetRec Sheet{};
  // Copied from the sheet record at creation. Sheet.theDefects keeps the caller's pointer, so a
  // script that runs later reads the defects from here.
  std::vector<TKvAPISheetDefect> Defects;
  std::vector<std::int64_t> Keys;
  // Atomic, so a Stop from another thread can set it while Start is still inside its script.
  std::atomic<bool> StopRequested{false};
};

// What the fake knows of the run; one per process, reset by Install.
struct TState {
  // Not recursive: Record, Image and Live lock it themselves, so a function that holds it has to
  // release it before it calls one of them.
  std::mutex Lock;
  std::vector<std::string> Log;
  // The byte images of the records, in call order: "<call>" -> bytes.
  std::vector<std::pair<std::string, std::string>> Images;
  // Ids of the shapes of all groups together; AddPiece looks a shape up here without regard to its
  // group.
  std::set<std::int64_t> Shapes;
  std::set<void*> LiveInstances;
  std::int32_t GroupCount = 0;
  std::atomic<std::int32_t> DeadInstanceCalls{0};
  std::atomic<std::int32_t> StopCalls{0};
  // Scripted results of every instance.
  std::vector<TResultPiece> Pieces;
  std::vector<TUsableWasteRect> Waste;
  // What Start does with the instance; the default fires found-better and complete once each.
  std::function<void(TInstance&)> OnStart;
  // Silences the log only: images, counters and the set of live instances are still kept.
  bool Quiet = false;
};

// The table's functions carry no pointer to the fake, so they all reach their shared data through
// this one object, created on first use.
inline TState& State() {
  static TState lState;
  return lState;
}

// One text per thread: an error has to be read on the thread whose call failed, before that thread
// makes another call that clears it.
inline std::string& LastError() {
  thread_local std::string lText;
  return lText;
}

// Copies the record as it lies in memory, padding included. Pointer fields show up as addresses;
// what they point to is not in the image.
template <typename TRecord>
std::string Bytes(const TRecord& aRecord) {
  return std::string(reinterpret_cast<const char*>(&aRecord), sizeof(TRecord));
}

inline void Record(const std::string& aEntry) {
  TState& s = State();
  if (s.Quiet) return;
  const std::lock_guard lGuard(s.Lock);
  s.Log.push_back(aEntry);
}

inline void Image(const std::string& aCall, std::string aBytes) {
  TState& s = State();
  const std::lock_guard lGuard(s.Lock);
  s.Images.emplace_back(aCall, std::move(aBytes));
}

// The instance when it lives; a call on a destroyed one is counted.
inline TInstance* Live(TNestingInstance* aInstance) {
  // Looks the address up before anything is read through it, so a destroyed instance is counted
  // and never dereferenced. Callers get null and have to stop there.
  TState& s = State();
  const std::lock_guard lGuard(s.Lock);
  if (s.LiveInstances.count(aInstance) == 0) {
    ++s.DeadInstanceCalls;
    return nullptr;
  }
  return reinterpret_cast<TInstance*>(aInstance);
}

inline TNestingGroup* CreateNestingGroup(const TGroupParams* aParams) {
  LastError().clear();
  Record("CreateNestingGroup");
  Image("CreateNestingGroup", Bytes(*aParams));
  // The handle is just the running number, 1 for the first group after Install, cast to a pointer.
  // It is never null and must not be dereferenced.
  return reinterpret_cast<TNestingGroup*>(static_cast<std::intptr_t>(++State().GroupCount));
}
inline void AddShape(TNestingGroup*, const TShapeRec* aShape) {
  LastError().clear();
  Record(fmt::format("AddShape {}", aShape->theId));
  Image("AddShape", Bytes(*aShape));
  const std::lock_guard lGuard(State().Lock);
  State().Shapes.insert(aShape->theId);
}
inline void AddShapePathFromPathPoints(TNestingGroup*, std::int64_t aShapeId, const TKvAPIPathPoint* aPoints,
                                       std::uint32_t aCount, std::uint8_t aIsHole) {
  LastError().clear();
  Record(fmt::format("AddShapePathFromPathPoints {} count {} flag {}", aShapeId, aCount, aIsHole));
  // Images the whole array in one entry: 4 points give 4 * sizeof(TKvAPIPathPoint) bytes. A test
  // recovers the count by dividing the size.
  Image("AddShapePathFromPathPoints",
        std::string(reinterpret_cast<const char*>(aPoints), aCount * sizeof(TKvAPIPathPoint)));
}
inline void InitializeNestingGroup(TNestingGroup*) {
  LastError().clear();
  Record("InitializeNestingGroup");
}
inline void DestroyNestingGroup(TNestingGroup*) {
  LastError().clear();
  Record("DestroyNestingGroup");
}
inline TNestingInstance* CreateNestingInstance(TNestingGroup*, const TOptions* aOptions, const TCallbacks* aCallbacks,
                                               const TSheetRec* aSheet) {
  LastError().clear();
  Record("CreateNestingInstance");
  Image("TOptions", Bytes(*aOptions));
  Image("TSheetRec", Bytes(*aSheet));
  // Owned by the fake until DestroyNestingInstance deletes it; the caller holds only the cast
  // address.
  auto* lInstance = new TInstance;
  lInstance->Callbacks = *aCallbacks;
  lInstance->Sheet = *aSheet;
  lInstance->Defects.assign(aSheet->theDefects, aSheet->theDefects + aSheet->theDefectCount);
  // Locked only now, because Record and Image above take the same mutex and would block on it.
  const std::lock_guard lGuard(State().Lock);
  State().LiveInstances.insert(lInstance);
  return reinterpret_cast<TNestingInstance*>(lInstance);
}
inline void AddPiece(TNestingInstance* aInstance, std::int64_t aShapeId, std::int64_t aKey) {
  LastError().clear();
  TInstance* lInstance = Live(aInstance);
  if (lInstance == nullptr) return;
  // Logged before the shape is checked, so a refused piece has a log entry although its key is
  // missing from Keys.
  Record(fmt::format("AddPiece {} {}", aShapeId, aKey));
  bool lKnown = false;
  {
    const std::lock_guard lGuard(State().Lock);
    lKnown = State().Shapes.count(aShapeId) != 0;
  }
  // The failure is reported through the error text alone, as the function returns nothing; callers
  // have to ask NestingGetLastError after the call.
  if (!lKnown) {
    LastError() = fmt::format("Unknown shape id {}", aShapeId);
    return;
  }
  lInstance->Keys.push_back(aKey);
}
inline void Start(TNestingInstance* aInstance) {
  LastError().clear();
  TInstance* lInstance = Live(aInstance);
  if (lInstance == nullptr) return;
  Record("Start");
  // Runs on the calling thread and without the lock, so a script may itself call Stop or the
  // result functions. Start returns when the script does.
  if (State().OnStart) {
    State().OnStart(*lInstance);
  } else {
    const TCallbacks& c = lInstance->Callbacks;
    if (c.OnFoundBetter) c.OnFoundBetter(c.theUserData);
    if (c.OnComplete) c.OnComplete(c.theUserData);
  }
  // Cleared after the run and not before it, so a Stop that arrives ahead of Start is still
  // visible to the script.
  lInstance->StopRequested = false;
}
inline void Stop(TNestingInstance* aInstance) {
  // Counted before the check for a live instance, so StopCalls includes stops sent to destroyed
  // ones. Stops are not logged.
  ++State().StopCalls;
  if (TInstance* lInstance = Live(aInstance)) lInstance->StopRequested = true;
}
inline void Pause(TNestingInstance* aInstance) {
  if (Live(aInstance) != nullptr) Record("Pause");
}
inline void GetProgress(TNestingInstance* aInstance, std::uint64_t* aProgress) {
  LastError().clear();
  // The value is wider than 32 bits, with 5 in the upper half and 7 in the lower: a caller that
  // keeps only 32 bits gets 7. For a destroyed instance the output stays untouched.
  if (Live(aInstance) != nullptr) *aProgress = 0x500000007ull;
}
inline std::int32_t GetResultPiecesCount(TNestingInstance* aInstance) {
  LastError().clear();
  // A destroyed instance yields -1, which a caller can tell from a run with 0 pieces.
  return Live(aInstance) != nullptr ? static_cast<std::int32_t>(State().Pieces.size()) : -1;
}
inline void GetResultPiece(TNestingInstance* aInstance, std::int32_t aIndex, TResultPiece* aPiece) {
  LastError().clear();
  // at() throws std::out_of_range for an index past the scripted pieces; a negative index becomes
  // a huge unsigned one and throws too.
  if (Live(aInstance) != nullptr) *aPiece = State().Pieces.at(static_cast<std::size_t>(aIndex));
}
inline std::int32_t GetUsableWasteRectanglesCount(TNestingInstance* aInstance) {
  LastError().clear();
  return Live(aInstance) != nullptr ? static_cast<std::int32_t>(State().Waste.size()) : -1;
}
inline void GetUsableWasteRectangle(TNestingInstance* aInstance, std::int32_t aIndex, TUsableWasteRect* aRect) {
  LastError().clear();
  if (Live(aInstance) != nullptr) *aRect = State().Waste.at(static_cast<std::size_t>(aIndex));
}
inline void DestroyNestingInstance(TNestingInstance* aInstance) {
  LastError().clear();
  // Null is let through before Live sees it, so it does not count as a call on a dead instance.
  if (aInstance == nullptr) return;
  TInstance* lInstance = Live(aInstance);
  if (lInstance == nullptr) return;
  Record("DestroyNestingInstance");
  {
    const std::lock_guard lGuard(State().Lock);
    // Taken out of the set before the delete, so a second destroy finds no entry and is counted in
    // DeadInstanceCalls.
    State().LiveInstances.erase(aInstance);
  }
  delete lInstance;
}
inline const char* NestingGetLastError() { return LastError().c_str(); }

inline TKvNestingFunctions Functions() {
  TKvNestingFunctions f;
  f.CreateNestingGroup = &CreateNestingGroup;
  f.AddShape = &AddShape;
  f.AddShapePathFromPathPoints = &AddShapePathFromPathPoints;
  f.InitializeNestingGroup = &InitializeNestingGroup;
  f.DestroyNestingGroup = &DestroyNestingGroup;
  f.CreateNestingInstance = &CreateNestingInstance;
  f.AddPiece = &AddPiece;
  f.Start = &Start;
  f.Stop = &Stop;
  f.Pause = &Pause;
  f.GetProgress = &GetProgress;
  f.GetResultPiecesCount = &GetResultPiecesCount;
  f.GetResultPiece = &GetResultPiece;
  f.GetUsableWasteRectanglesCount = &GetUsableWasteRectanglesCount;
  f.GetUsableWasteRectangle = &GetUsableWasteRectangle;
  f.DestroyNestingInstance = &DestroyNestingInstance;
  f.NestingGetLastError = &NestingGetLastError;
  return f;
}

// Resets the fake and makes it the algorithm's table.
inline void Install() {
  TState& s = State();
  {
    // LiveInstances is left as it is: an instance that outlives the reset can still be destroyed
    // without counting as dead.
    const std::lock_guard lGuard(s.Lock);
    s.Log.clear();
    s.Images.clear();
    s.Shapes.clear();
    s.GroupCount = 0;
    s.Pieces.clear();
    s.Waste.clear();
    s.OnStart = nullptr;
    s.Quiet = false;
  }
  s.DeadInstanceCalls = 0;
  s.StopCalls = 0;
  TKvNestingLibrary::SetFunctions(Functions());
}

// The log entries that begin with aPrefix.
inline std::vector<std::string> Calls(const std::string& aPrefix) {
  TState& s = State();
  const std::lock_guard lGuard(s.Lock);
  std::vector<std::string> lResult;
  // A plain prefix match: "AddShape" also finds the AddShapePathFromPathPoints entries, while
  // "AddShape " with the space finds only the shapes.
  for (const std::string& lEntry : s.Log)
    if (lEntry.rfind(aPrefix, 0) == 0) lResult.push_back(lEntry);
  return lResult;
}

// Unlike Calls, this wants the exact name. The two records of CreateNestingInstance are filed
// under "TOptions" and "TSheetRec", not under the call's name.
inline std::vector<std::string> Images(const std::string& aCall) {
  TState& s = State();
  const std::lock_guard lGuard(s.Lock);
  std::vector<std::string> lResult;
  for (const auto& [lCall, lBytes] : s.Images)
    if (lCall == aCall) lResult.push_back(lBytes);
  return lResult;
}

}  // namespace FakeNesting
