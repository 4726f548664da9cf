// The "any-shapes" algorithm: places pieces of any outline on one stock sheet by driving the nesting library. The
// class keeps one nesting group per material for a whole optimisation (Initialize, Finalize); every attempt on a
// sheet is one nesting instance, created by Configure and destroyed at the end of Run, whose results become the
// used sheet. Stop and pause requests from other threads reach the library only while its run is live.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "AnyShapes/uKvNestingLibrary.h"
#include "Driver/uKvAlgorithm.h"
#include "orlent_nesting.h"

class ISheet;
class TKvAlgorithmPiece;
class TKvPieceConfigList;
class TTryConfig;

class TKvAnyShapeAlgorithm : public TKvAlgorithm {
 public:
  static constexpr const char* cName = "any-shapes";

  enum TState : std::uint8_t { sIdle, sStarted, sCanceled };

  explicit TKvAnyShapeAlgorithm(TKvWorkerThread* aThread);
  // Destroys an instance that a Configure left without Run.
  ~TKvAnyShapeAlgorithm() override;

  // Refused (assertion) while a run is under way; destroys an instance that a Configure left without Run.
  void Reset() override;
  // Creates the nesting instance of the sheet in its material's group and adds the pieces (the key of each is its
  // index in the list); an instance left by an earlier Configure is destroyed first. A sheet whose material has no
  // group raises EListError.
  void Configure(const std::shared_ptr<ISheet>& aSheet, const TTryConfig& aTryConfig, const TKvAlgorithmPieces& aPieces,
                 std::int32_t aCutShiftTotalLimit) override;
  // Starts the library on the calling thread (not after a Cancel that came after Configure), then destroys the
  // instance and fires OnFinished. A failure of the library or of a callback leaves after the instance was
  // destroyed, without OnFinished. "Algorithm already started!" while another Run is under way.
  void Run() override;
  // Stop and Pause of the library's instance while its run is live; Cancel also marks the attempt cancelled.
  void Cancel() override;
  void RequestSuspend() override;
  // The outlines of the placed pieces (turned, mirrored and grown by surplus and margin) and of the waste, as
  // straight and curved cuts; the cuts on the sheet border and repeated ones dropped.
  void CalculateCuts(TUsedSheet& aUsedSheet, TCuts& aCuts, TCutDirection aPrefCutDir) override;

  // ---- Class level: the nesting groups of one optimisation ----
  // One group per material on "any-shapes" among the formats of aPieces, every such format's shape in it once;
  // then every group initialised. A material whose device cannot cut any shapes is refused; a format whose
  // outline has no contour of three points or more is left out with a warning (its pieces are never placed).
  // Called with groups in place: an assertion failure. A failure destroys the groups made so far.
  static void Initialize(const TKvPieceConfigList& aPieces);
  // Destroys every group; nothing to do without groups.
  static void Finalize();
  // For the tests: the groups and the formats in them.
  static std::int32_t GroupCount();
  static bool HasShape(std::int64_t aFormatId);

  // For the tests.
  TState GetState() const;
  bool HasInstance() const;

 protected:
  void SetDefaults() override {}

 private:
  enum TControl : std::uint8_t { cStop, cPause };

  // The library's callbacks, each a plain function of the adapter as user data.
  static void CallbackComplete(void* aUserData);
  static void CallbackFoundBetter(void* aUserData);
  static void CallbackProgress(void* aUserData);
  static void CallbackReadyForSuspend(void* aUserData);
  static double CallbackWasteScore(void* aUserData, double aSide1, double aSide2);
  // Runs aHandler for a callback: its first failure is kept and stops the run, later callbacks do nothing.
  template <typename THandler>
  static void Guarded(void* aUserData, THandler&& aHandler);

  void HandleResult(bool aWithWaste);
  void HandleProgress();
  double WasteScore(double aSide1, double aSide2) const;
  // Turns the library's best result into the used sheet; false (the used sheet unchanged) when it holds no piece.
  bool ReadNestingResult(bool aWithWaste);
  void AddNestingPieces();
  void ControlNestingInstance(TControl aControl);
  // Destroys the instance once no stop or pause call is in flight; the state goes back to idle. Raises the
  // library's failure of the destruction unless aQuiet.
  void CloseNestingInstance(bool aQuiet);

  TKvNestingFunctions theLibrary;
  TNestingInstance* theInstance = nullptr;
  TState theState = sIdle;
  // Guards theInstance, theState, theControlCalls, theRunActive, theRunning and theClosing.
  mutable std::mutex theLifecycleLock;
  // Signalled (under the lock) when theControlCalls falls to 0.
  std::condition_variable theControlsIdle;
  std::int32_t theControlCalls = 0;
  bool theRunActive = false;
  bool theRunning = false;
  bool theClosing = false;
  std::shared_ptr<ISheet> theSheet;
  const TTryConfig* theTryConfig = nullptr;
  const TKvAlgorithmPieces* thePieces = nullptr;
  // The pieces whose indexes are the keys given to the library.
  std::vector<TKvAlgorithmPiece*> theMyPieces;
  // The first failure inside a callback of the current run (the run's thread only).
  std::exception_ptr theCallbackFailure;
};
