// The "velmar" algorithm as the task worker sees it: one try on one roll handed to the belt-roll optimiser. The unit
// also holds what the adapter is built from: the belts of a try, a found roll layout written as a used sheet (placed
// formats, waste, stair remnants as one reusable region with holes, cuts, money and the technological waste), and
// the publication that replaces the adapter's layout only by one that places a piece.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Driver/uKvAlgorithm.h"
#include "Velmar/Model/uKvVelmarCandidate.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"

class IDevice;
class IFormat;
class IMaterial;
class ISheet;
class TKvAlgorithmPieces;
class TKvVelmarPieces;
class TUsedSheet;
struct TVelmarMaterialConfig;

using TVelmarFormatsById = std::unordered_map<std::int64_t, std::shared_ptr<IFormat>>;

// What an export needs besides the layout: the roll's stock sheet and the formats of the run's belts, looked up
// first among those the piece list was built from, then among those of the try's pieces (either may be null).
struct TVelmarExportContext {
  std::shared_ptr<ISheet> Sheet;
  const TVelmarFormatsById* RunFormats = nullptr;
  const TVelmarFormatsById* TryFormats = nullptr;
};

// The belts of a try's pieces (virtual pieces of piece groups taken apart into their members, recursively): equal
// pieces (format, turned in its input, free to turn on a 2D material, weight) merged into one belt with a quantity,
// each with the material's splice and SET settings and its format's own algorithmData.velmar overrides, the weights
// rescaled to 1..500. aRunFormats is refilled with the formats of the belts by id. No pieces: an empty list.
std::unique_ptr<TKvVelmarPieces> BuildVelmarPieces(const TKvAlgorithmPieces* aPieces,
                                                   const TVelmarMaterialConfig& aMaterial, bool aMaterialIs2D,
                                                   TVelmarFormatsById& aRunFormats);
// The formats of the try's pieces themselves (a piece group's own format, not its members') by id.
TVelmarFormatsById VelmarTryFormats(const TKvAlgorithmPieces* aPieces);

// The bounding rectangle of a stair remnant's steps and the empty cells inside it as holes, each relative to the
// rectangle's corner and one row band high (runs of empty cells along X joined); no step: all zero.
void StairBoundsAndHoles(const std::vector<TVelmarRect>& aSteps, TVelmarRect& aBounds,
                         std::vector<TVelmarRect>& aHoles);

// Writes aLayout into aSheet (cleared first) and answers whether it places at least one format. A value that does
// not fit the used sheet's 32 bits raises "Velmar layout value %d does not fit the used sheet"; a placed belt whose
// id names no format of the run raises "Velmar layout names piece %d, which is not among the pieces of this run"
// (EInvalidOpException each).
bool ExportVelmarLayout(const TKvVelmarCandidate& aLayout, const TVelmarExportContext& aContext, TUsedSheet& aSheet);

// Exports into a new used sheet and, when that places a format, lets it replace aPublished and answers true;
// otherwise aPublished stays as it was, aWarn (the application log when empty) gets a warning and the answer is
// false.
bool PublishVelmarLayout(const TKvVelmarCandidate& aLayout, const TVelmarExportContext& aContext,
                         TUsedSheet& aPublished, const std::function<void(const std::string&)>& aWarn = {});

class TKvVelmarAlgorithm : public TKvAlgorithm {
 public:
  static constexpr const char* cName = "velmar";

  explicit TKvVelmarAlgorithm(TKvWorkerThread* aThread);
  ~TKvVelmarAlgorithm() override;

  // Forgets the sheet, the try and the pieces; clears the cancel and suspend requests and the purpose.
  void Reset() override;
  // sopNormal, sopRefine and sopFromEmpty choose the optimiser's purpose; any other value leaves it as it is.
  void SetSheetOptimizationPurpose(TSheetOptimizationPurpose aPurpose) override;
  // Keeps the sheet, its material and device, the try and the pieces (the cut-shift limit is not used) and clears
  // a cancel request of an earlier run; a cancel after Configure holds for the next Run.
  void Configure(const std::shared_ptr<ISheet>& aSheet, const TTryConfig& aTryConfig, const TKvAlgorithmPieces& aPieces,
                 std::int32_t aCutShiftTotalLimit) override;
  // Builds the records and the belts, refuses what the optimiser cannot honour, runs it and publishes every better
  // layout; OnProgress and OnFinished fire at the end. A cancel requested before Run ends it there, without a
  // layout. Refusals and failures of the optimiser pass on (no OnFinished then).
  void Run() override;
  void Cancel() override { theCancelRequested.store(true, std::memory_order_release); }
  void RequestSuspend() override { theSuspendRequested.store(true, std::memory_order_release); }
  // The layouts of this algorithm carry their cuts: aCuts stays as it is.
  void CalculateCuts(TUsedSheet& aUsedSheet, TCuts& aCuts, TCutDirection aPrefCutDir) override {}

  // What the optimiser reports its consumed work to: the combination count follows it; OnProgress fires at the
  // first report of a run and then at most once every 100 ms of the clock; a suspension requested while no
  // cancel is pending is cleared and OnReadyForSuspend fires.
  void WorkProgress(std::int64_t aWork);
  // The millisecond clock of the progress throttle and of the optimiser (the steady clock unless set).
  void SetClock(TVelmarTickClock aClock) { theClock = std::move(aClock); }
  TVelmarOptimizationPurpose GetOptimizationPurpose() const { return theOptimizationPurpose; }
  bool IsSuspendRequested() const { return theSuspendRequested.load(std::memory_order_acquire); }

 protected:
  void SetDefaults() override;

 private:
  void RunOptimizer(const TKvVelmarPieces& aBelts, const TVelmarDeviceConfig& aDevice,
                    const TVelmarMaterialConfig& aMaterial, const TVelmarRollConfig& aRoll,
                    const TVelmarOptimizerConfig& aConfig);
  void FinishRun();

  std::shared_ptr<ISheet> theSheet;
  const TTryConfig* theTryConfig = nullptr;
  const TKvAlgorithmPieces* thePieces = nullptr;
  std::shared_ptr<IMaterial> theMaterial;
  std::shared_ptr<IDevice> theDevice;
  TVelmarOptimizationPurpose theOptimizationPurpose = vopNormal;
  std::atomic<bool> theCancelRequested{false};
  std::atomic<bool> theSuspendRequested{false};
  bool theProgressFired = false;
  std::uint64_t theLastWorkProgressTick = 0;
  TVelmarTickClock theClock = VelmarSteadyTickMs;
  // The formats of the running try's belts by id.
  TVelmarFormatsById theRunFormats;
};
