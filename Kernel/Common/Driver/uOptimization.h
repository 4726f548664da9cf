// The optimisation of the process: which pieces and stock take part, the algorithms they need, one job per active
// try, the global limits, and the ranking and selection of the best task. Its owner (the engine) drives it from
// one thread: ConfigureInput, Start, then Update and CheckLimits until it is no longer in progress.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/uKvEnumInfo.h"
#include "Base/uKvStopQuery.h"
#include "Driver/uDmCommonBase.h"
#include "Driver/uJob.h"
#include "Driver/uKvBestSolutionsStore.h"
#include "Driver/uTask.h"
#include "uHighResTimer.h"

class IFormat;
class IMaterial;
class IProject;
class ISheet;

KV_DECLARE_ENUM(TUseStocks, usAll, usStandardOnly, usNonStandardOnly);
KV_DECLARE_ENUM(TUsePieces, upSelectedMaterials, upSelectedPieces);

// What the optimisation knows of one material that takes part.
struct TMaterialInfo {
  std::shared_ptr<IMaterial> Material;
  // The algorithm the material asks for.
  std::string AlgorithmName;
  std::int32_t PieceCount = 0;
  std::int32_t SheetCount = 0;
};

using TMaterialSizes = TKvPieceSizesPerMaterial;

class TOptimization : public IKvTaskOptimization {
 public:
  using TOnOptimizationEvent = std::function<void(TOptimization* aSender)>;
  // Class-level preparation of an algorithm for one run (Initialize with the start formats) and its end.
  using TAlgorithmInitialize = std::function<void(const TKvPieceConfigList& aStartFormats)>;
  using TAlgorithmFinalize = std::function<void()>;

  // The kept tasks of the best-solutions store.
  static constexpr std::int32_t DefaultMaxSolutions = 10;

  explicit TOptimization(TdmCommonBase& aModule, std::int32_t aMaxSolutions = DefaultMaxSolutions);
  ~TOptimization() override;
  TOptimization(const TOptimization&) = delete;
  TOptimization& operator=(const TOptimization&) = delete;

  // The class-level operations of an algorithm class, by algorithm name (either may be empty).
  static void RegisterAlgorithmLifecycle(const std::string& aAlgorithmName, TAlgorithmInitialize aInitialize,
                                         TAlgorithmFinalize aFinalize);
  static void UnregisterAlgorithmLifecycle(const std::string& aAlgorithmName);

  // ---- Input ----
  // Every material of the module, every stock item, every piece of those materials.
  void ConfigureInput(bool aAllowUseMoreThanAvailable, std::int32_t aMaxResultsPerMaterial);
  // The pieces of the given projects whose material is one of aMaterials; the stock of aMaterials by aUseStocks.
  void ConfigureInput(const std::vector<std::shared_ptr<IProject>>& aProjects,
                      const std::vector<std::shared_ptr<IMaterial>>& aMaterials, std::int32_t aMaxResultsPerMaterial,
                      bool aAllowUseMoreThanAvailable, TUseStocks aUseStocks);
  // The given pieces (null ones skipped); the materials to use are theirs; the stock of those by aUseStocks.
  void ConfigureInput(const std::vector<std::shared_ptr<IFormat>>& aPieces, std::int32_t aMaxResultsPerMaterial,
                      bool aAllowUseMoreThanAvailable, TUseStocks aUseStocks);
  bool IsPieceUsed(const std::shared_ptr<IFormat>& aFormat) const;
  bool IsSheetUsed(const std::shared_ptr<ISheet>& aSheet) const;
  // The stock item's available quantity; with more than available allowed, enough extra occurrences besides
  // to hold the pieces of its material by area.
  std::int32_t GetSheetQuantityToUse(const std::shared_ptr<ISheet>& aSheet) const;
  // The quantities of the pieces that take part, summed.
  std::int64_t GetPieceQuantityToUse() const;
  // One id per occurrence, in repository order: each stock item GetSheetQuantityToUse times, but never more often
  // than GetPieceQuantityToUse (and at least once).
  std::vector<std::int64_t> CreateStartSheets() const;
  // One entry (id, quantity) per piece that takes part, in repository order.
  void CreateStartFormats(TKvPieceConfigList& aFormats) const;
  // Copies of aFormats and aSheets when given, else the lists built by the two operations above.
  void CreateStartFormatsAndSheets(const TKvPieceConfigList* aFormats, const std::vector<std::int64_t>* aSheets,
                                   std::vector<std::int64_t>& aStartSheets, TKvPieceConfigList& aStartFormats) const;
  void CalcPieceSizes();
  const TMaterialSizes& GetMaterialSizes() const { return theMaterialSizes; }

  // ---- IKvTaskOptimization ----
  std::int32_t GetMaxResultsPerMaterial() const override;
  void CalcPieceSizes(const std::shared_ptr<IFormats>& aFormats, const TKvPieceConfigList& aFreeFormats,
                      TKvPieceSizesPerMaterial& aSizes) const override;
  // The time limit (SetMaxTimeS) less the time since Start; infinity without a limit or before Start.
  double GetRemainingTimeS() const override;
  // Whether the run is to stop now: stopped already, its combination or time limit reached, or the stop query
  // says so. Once true it stays true until the next Start. The steps of a run ask it between their parts (and
  // loops every few thousand passes), so that a limit falls due on time also while a step prepares; the next
  // CheckLimits then stops the run.
  bool StopDue() const override;

  // ---- Run ----
  void BindJobs(TJobs& aJobs);
  void UnbindJobs();
  std::unique_ptr<TJobs> CreateJobs();
  // EAssertionFailed without a global configuration, without tries or without an active try.
  void Start();
  // Exception "It should never happen!" for a nested call.
  void Update();
  void Stop();
  void Pause();
  void Resume();
  void CheckLimits();
  void MarkTasks();
  bool SelectBestTask();
  void DeleteNotActiveTasks();
  void RemoveEmptyJobs();
  void Clear();

  // ---- State ----
  TdmCommonBase& Module() const { return theModule; }
  TJobs& GetJobs() { return *theJobs; }
  const TJobs& GetJobs() const { return *theJobs; }
  TKvBestSolutionsStore& GetBestSolutionsStore() { return *theBestSolutionsStore; }
  const TKvBestSolutionsStore& GetBestSolutionsStore() const { return *theBestSolutionsStore; }
  bool GetInProgress() const { return theInProgress; }
  bool GetBreakSignaled() const { return theBreakSignaled; }
  // The custom stock order (sheet ids) for tries with soCustom.
  std::vector<std::int64_t>& GetSheetOrder() { return theSheetOrder; }
  const std::vector<std::int64_t>& GetSheetOrder() const { return theSheetOrder; }
  // The start formats built by Start.
  const TKvPieceConfigList& GetStartFormats() const { return theStartFormats; }
  const std::map<std::string, TdmCommonBase::TAlgorithmFactory>& GetAlgorithmMap() const { return theAlgorithmMap; }
  // A stop asked from outside the run (an interrupt, a cancelled job), put to the question by StopDue.
  void SetStopQuery(TKvStopQuery aQuery) { theStopQuery = std::move(aQuery); }
  void SetMaxCombs(std::int64_t aValue) { theMaxCombs = aValue; }
  void SetMaxTimeS(std::int64_t aValue) { theMaxTimeS = aValue; }
  std::int64_t GetMaxCombs() const { return theMaxCombs; }
  std::int64_t GetMaxTimeS() const { return theMaxTimeS; }
  // Seconds on the steady clock since Start.
  double GetElapsedS() const;
  TTaskDateTime GetStartTime() const { return theStartTime; }
  bool GetAllowUseMoreThanAvailable() const { return theAllowUseMoreThanAvailable; }
  TUseStocks GetUseStocks() const { return theUseStocks; }
  TUsePieces GetUsePieces() const { return theUsePieces; }
  const std::map<std::int64_t, std::shared_ptr<IMaterial>>& GetMaterialsToUse() const { return theMaterialsToUse; }
  const std::map<std::int64_t, TMaterialInfo>& GetMaterialInfoMap() const { return theMaterialInfoMap; }

  void SetOnStart(TOnOptimizationEvent aHandler) { theOnStart = std::move(aHandler); }
  void SetOnFinish(TOnOptimizationEvent aHandler) { theOnFinish = std::move(aHandler); }

 private:
  // Finalizes a map left by an earlier run, then builds the map and initialises its classes.
  void PrepareAlgorithms();
  // Finalize of every class of the map (all of them, the first failure raised after), the map emptied.
  void FinalizeAlgorithms();
  // FinalizeAlgorithms when a start fails: its own failure gives way to the start's.
  void FinalizeAfterFailedStart() noexcept;
  void Finish();

  TdmCommonBase& theModule;
  // The store goes after the jobs: the jobs tell it when their tasks go.
  std::unique_ptr<TKvBestSolutionsStore> theBestSolutionsStore;
  std::unique_ptr<TJobs> theJobs;
  std::map<std::int64_t, std::shared_ptr<IFormat>> thePiecesToUse;
  std::map<std::int64_t, std::shared_ptr<IMaterial>> theMaterialsToUse;
  std::map<std::int64_t, TMaterialInfo> theMaterialInfoMap;
  TMaterialSizes theMaterialSizes;
  TUseStocks theUseStocks = usAll;
  TUsePieces theUsePieces = upSelectedMaterials;
  bool theAllowUseMoreThanAvailable = false;
  std::int32_t theMaxResultsPerMaterial = 0;
  std::vector<std::int64_t> theSheetOrder;
  TKvPieceConfigList theStartFormats;
  std::map<std::string, TdmCommonBase::TAlgorithmFactory> theAlgorithmMap;
  std::int64_t theMaxCombs = 0;
  std::int64_t theMaxTimeS = 0;
  TTaskDateTime theStartTime = 0;
  THighResTimer theStartStamp;
  bool theInProgress = false;
  bool theBreakSignaled = false;
  TKvStopQuery theStopQuery;
  mutable bool theStopDue = false;
  bool theUpdating = false;
  TOnOptimizationEvent theOnStart;
  TOnOptimizationEvent theOnFinish;
};
