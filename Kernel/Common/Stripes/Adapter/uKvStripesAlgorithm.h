// The "stripes" algorithm: hands one stock sheet and the pieces still to place to the strip optimiser (transposed
// when the device cuts strips by length), runs it on the task worker's thread and turns every solution it
// publishes into the used sheet. Also the load check of its settings and of the materials and stock that use it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Driver/uKvAlgorithm.h"
#include "Json/uKvJsonValidation.h"
#include "Stripes/Search/uKvStripOptimizer.h"

class IFormat;
class ISheet;
class TTryConfig;

class TKvStripesAlgorithm : public TKvAlgorithm {
 public:
  static constexpr const char* cName = "stripes";

  // One algorithm piece behind an optimiser piece id, with the format's total length and width.
  struct TPieceInfo {
    std::shared_ptr<IFormat> Format;
    std::int32_t OrigLength = 0;
    std::int32_t OrigWidth = 0;
    bool Rotatable = false;
  };

  explicit TKvStripesAlgorithm(TKvWorkerThread* aThread);
  ~TKvStripesAlgorithm() override;

  void Reset() override;
  // Refuses cut excess, stock holes, segment shifts, a minimum edge distance on an edged side and edge cuts the
  // saw cannot make, in that order; then sets the optimiser up with the sheet, its defects, the cut rules, the
  // options of "stripes" and the try's time and search bounds, and the pieces (equal ones under one id).
  void Configure(const std::shared_ptr<ISheet>& aSheet, const TTryConfig& aTryConfig, const TKvAlgorithmPieces& aPieces,
                 std::int32_t aCutShiftTotalLimit) override;
  // The optimisation on the calling thread; publishes a solution the optimiser has not published before.
  void Run() override;
  void Cancel() override { theOptimizer->RequestCancel(); }
  void RequestSuspend() override { theOptimizer->RequestSuspend(); }
  // The cuts of a stripes layout come with the layout itself; a layout the driver has changed since (grouped pieces
  // laid out) gets the rectangles algorithm's guillotine cuts, the stripes' ends as the first level.
  void CalculateCuts(TUsedSheet& aUsedSheet, TCuts& aCuts, TCutDirection aPrefCutDir) override;

  // For the tests.
  TKvStripOptimizer& Optimizer() { return *theOptimizer; }
  bool RotateCW() const { return theRotateCW; }
  const std::unordered_map<std::int64_t, std::vector<TPieceInfo>>& PieceInfosById() const { return thePieceInfosById; }
  // Turns the optimiser's best solution into the used sheet (under the optimiser's read lock, taken by the
  // caller) and fires OnFoundBetter. An item whose piece id has no piece left raises EInvalidOpException.
  void PublishBestSolution();

 protected:
  void SetDefaults() override {}

 private:
  void ConfigureSheet(const ISheet& aSheet);
  void ConfigureCutRules(const ISheet& aSheet, const std::int32_t (&aMargins)[4]);
  void ConfigureOptions(const TTryConfig& aTryConfig);
  void ConfigurePieces(const TKvAlgorithmPieces& aPieces, bool aQuickMode);
  // The optimiser's progress event: step, combinations, a new solution, the base's OnProgress.
  void HandleInfoUpdate();
  void PublishIfNew();

  std::shared_ptr<ISheet> theSheet;
  const TTryConfig* theTryConfig = nullptr;
  const TKvAlgorithmPieces* thePieces = nullptr;
  std::unique_ptr<TKvStripOptimizer> theOptimizer;
  bool theRotateCW = false;
  std::int32_t theOrigSheetLength = 0;
  std::unordered_map<std::int64_t, std::vector<TPieceInfo>> thePieceInfosById;
  std::int32_t theLastPublishedSolutionGeneration = 0;
};

// The load check of "stripes": its settings section, and the materials and stock items that use it.
void StripesJsonLoadValidator(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aEntity,
                              const TKvJson& aJson, const TDefaultUnits& aUnits, TKvGlobalConfig* aSettings);
