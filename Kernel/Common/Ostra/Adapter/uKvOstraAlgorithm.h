// The "ostra" algorithm as the task worker sees it: it refuses what the family cannot honour, turns the sheet,
// its material and device, the try, the settings and the pieces into the optimiser's input, and passes cancel and
// pause requests on.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "Driver/uKvAlgorithm.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

class IDevice;
class IMaterial;
class ISheet;
class TKvOstraSameStockDemand;
class TTryConfig;

class TKvOstraAlgorithm : public TKvAlgorithm {
 public:
  static constexpr const char* cName = "ostra";
  // The unit named in the texts of refusals that are assertion failures.
  static constexpr const char* cUnit = "Kernel/Common/uKvOstraAlgorithm";

  explicit TKvOstraAlgorithm(TKvWorkerThread* aThread);
  ~TKvOstraAlgorithm() override;

  void Reset() override;
  // Refuses stack cutting, edge cuts, stock holes, a cut distance and edge distances (assertion failures), edging
  // strips narrower than a cut and bad settings (plain exceptions); then configures the optimiser.
  void Configure(const std::shared_ptr<ISheet>& aSheet, const TTryConfig& aTryConfig, const TKvAlgorithmPieces& aPieces,
                 std::int32_t aCutShiftTotalLimit) override;
  // Runs the search on the calling thread: progress, better layouts (exported), the end and pause readiness
  // reach the task worker through this algorithm's events.
  void Run() override;
  void Cancel() override { theOptimizer.Cancel(); }
  void RequestSuspend() override { theOptimizer.RequestSuspend(); }
  // The cuts of a layout of this algorithm are the ones stored with it: aCuts stays as it is.
  void CalculateCuts(TUsedSheet& aUsedSheet, TCuts& aCuts, TCutDirection aPrefCutDir) override {}

  // Publishes aCandidate as the used sheet: a copy of it gets its shift plan settled and checked against the
  // machine, and the layout is built apart; the used sheet is replaced only when every step succeeded, so after
  // a failure ("Cannot export ...", "Unexpected cut direction!") it holds the layout before. OnFoundBetter fires
  // for a layout with pieces. One export at a time, from any thread.
  void ExportCandidate(const TKvOstraCandidate& aCandidate);

  TKvOstraOptimizer& GetOptimizer() { return theOptimizer; }
  bool GetCostCriterion() const { return theCostCriterion; }

 private:
  void ReadGeometry(TKvConfiguration& c);
  void ReadCostsAndShifts(TKvConfiguration& c, std::int32_t aCutShiftTotalLimit, const TKvGlobalConfig* aGlobal);
  TOptimizerConfig BuildOptimizerConfig(const TKvGlobalConfig* aGlobal);
  std::unique_ptr<TKvOstraPieces> BuildPieces(std::uint64_t& aTotalWeight, std::int64_t& aTotalField,
                                              TKvOstraSameStockDemand* aDemand) const;
  void BuildLayout(const TKvOstraCandidate& aCandidate, TUsedSheet& aUsed) const;
  // The combination count and the steps of the optimiser, the steps scaled into 16 bits.
  void CopyProgress();

  std::shared_ptr<ISheet> theSheet;
  const TTryConfig* theTryConfig = nullptr;
  const TKvAlgorithmPieces* thePieces = nullptr;
  std::shared_ptr<IMaterial> theMaterial;
  std::shared_ptr<IDevice> theDevice;
  TKvOstraOptimizer theOptimizer;
  // Serialises the publication of layouts.
  std::mutex theFoundBetterLock;
  bool theCostCriterion = false;
};

// Whether the task may repeat a finished used sheet on more stock of its kind: not while same-stock grouping is
// on and one of its pieces belongs to a group (their demand is counted per sheet). Raises the group-id errors.
bool OstraSheetQuantityCopyPolicy(const TUsedSheet& aUsedSheet);
