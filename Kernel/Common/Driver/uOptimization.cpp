/*
 * Drives one optimisation run over a module's pieces and stock: a ConfigureInput overload selects
 * the input, Start turns it into jobs with tasks, and repeated calls of Update carry them on until
 * all have finished. The selection is kept as ids and filters and applied to the module's lists
 * when a run starts, so the start lists follow the module's state at that moment. Start prepares
 * the algorithm classes the materials and sheets need; Finish, Clear, a failed start or the
 * destructor finalises them. Limits and stop requests come together in StopDue, whose answer
 * sticks until the next Start or Clear. Solutions live in a store that drops those of deleted
 * tasks through an event of the jobs.
 */
#include "Driver/uOptimization.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <set>
#include <utility>

#include "Base/uKvThreadBudget.h"
#include "Base/uZrUiProcess.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Lists/uIMaterials.h"
#include "Interfaces/Lists/uISheets.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIProject.h"
#include "Interfaces/Objects/uISheet.h"
#include "Settings/uKvGlobalConfig.h"
#include "Settings/uTryConfigs.h"
#include "uZrApplication.h"
#include "uZrExceptions.h"

namespace {

constexpr const char* cUnit = "Kernel/Common/uOptimization";

// Class-level hooks of one algorithm. Either may be empty: both are tested before they are called.
struct TAlgorithmLifecycle {
  TOptimization::TAlgorithmInitialize Initialize;
  TOptimization::TAlgorithmFinalize Finalize;
};

// A function-local static exists from its first use, so registrations made during static
// initialisation work in whatever order the units are initialised.
std::map<std::string, TAlgorithmLifecycle>& Lifecycles() {
  static std::map<std::string, TAlgorithmLifecycle> lMap;
  return lMap;
}

// Stands in -1 for a missing material, so that callers can look it up or compare it like any other
// id without a null check.
std::int64_t MaterialIdOf(const std::shared_ptr<IMaterial>& aMaterial) { return aMaterial ? aMaterial->GetId() : -1; }

}  // namespace

// The name has to equal the one under which the algorithm itself is registered, as the two are
// matched by name in PrepareAlgorithms. Registering a name again replaces both hooks.
void TOptimization::RegisterAlgorithmLifecycle(const std::string& aAlgorithmName, TAlgorithmInitialize aInitialize,
                                               TAlgorithmFinalize aFinalize) {
  Lifecycles()[aAlgorithmName] = {std::move(aInitialize), std::move(aFinalize)};
}

// The hooks are looked up again at finalisation, so a name removed between its Initialize and its
// Finalize gets no Finalize call.
void TOptimization::UnregisterAlgorithmLifecycle(const std::string& aAlgorithmName) {
  Lifecycles().erase(aAlgorithmName);
}

// The store is created before the jobs, because the handler bound in CreateJobs removes solutions
// from it.
TOptimization::TOptimization(TdmCommonBase& aModule, std::int32_t aMaxSolutions) : theModule(aModule) {
  theBestSolutionsStore = std::make_unique<TKvBestSolutionsStore>(aMaxSolutions, this);
  theJobs = CreateJobs();
}

TOptimization::~TOptimization() {
  // Unbound first, so that tasks destroyed together with the jobs no longer call back into an
  // object under destruction.
  UnbindJobs();
  theJobs.reset();
  // Non-empty only when a run was prepared and not finalised since. A failing Finalize is
  // swallowed, as an exception leaving a destructor would end the program.
  if (!theAlgorithmMap.empty()) {
    try {
      FinalizeAlgorithms();
    } catch (...) {
    }
  }
}

// ---- Input -----------------------------------------------------------------------------------------------------

void TOptimization::ConfigureInput(bool aAllowUseMoreThanAvailable, std::int32_t aMaxResultsPerMaterial) {
  // In this mode pieces are picked by material alone and this map stays empty: a piece added to a
  // listed material before Start takes part too.
  thePiecesToUse.clear();
  theMaterialInfoMap.clear();
  theMaterialsToUse.clear();
  if (const std::shared_ptr<IMaterials>& lMaterials = theModule.Materials())
    for (std::int32_t i = 0; i < lMaterials->GetCount(); ++i) {
      const std::shared_ptr<IMaterial> lMaterial = lMaterials->GetItems(i);
      if (lMaterial) theMaterialsToUse[lMaterial->GetId()] = lMaterial;
    }
  theUseStocks = usAll;
  theUsePieces = upSelectedMaterials;
  theAllowUseMoreThanAvailable = aAllowUseMoreThanAvailable;
  theMaxResultsPerMaterial = aMaxResultsPerMaterial;
}

// A piece takes part only if both its project and its material are listed. Null entries are
// ignored. A listed material stays in use even when no piece matches it, so its sheets still pass
// IsSheetUsed.
void TOptimization::ConfigureInput(const std::vector<std::shared_ptr<IProject>>& aProjects,
                                   const std::vector<std::shared_ptr<IMaterial>>& aMaterials,
                                   std::int32_t aMaxResultsPerMaterial, bool aAllowUseMoreThanAvailable,
                                   TUseStocks aUseStocks) {
  thePiecesToUse.clear();
  theMaterialInfoMap.clear();
  theMaterialsToUse.clear();
  std::set<std::int64_t> lProjects, lMaterials;
  for (const std::shared_ptr<IProject>& lProject : aProjects)
    if (lProject) lProjects.insert(lProject->GetId());
  for (const std::shared_ptr<IMaterial>& lMaterial : aMaterials)
    if (lMaterial) {
      lMaterials.insert(lMaterial->GetId());
      theMaterialsToUse[lMaterial->GetId()] = lMaterial;
    }
  if (const std::shared_ptr<IFormats>& lFormats = theModule.Formats())
    for (std::int32_t i = 0; i < lFormats->GetCount(); ++i) {
      const std::shared_ptr<IFormat> lFormat = lFormats->GetItems(i);
      // Without a material or a project the piece cannot match the selection, and the id lookups
      // below need both.
      if (!lFormat || !lFormat->GetMaterial() || !lFormat->GetProject()) continue;
      if (lMaterials.count(lFormat->GetMaterial()->GetId()) == 0) continue;
      if (lProjects.count(lFormat->GetProject()->GetId()) == 0) continue;
      thePiecesToUse[lFormat->GetId()] = lFormat;
    }
  theUseStocks = aUseStocks;
  theUsePieces = upSelectedPieces;
  theMaxResultsPerMaterial = aMaxResultsPerMaterial;
  theAllowUseMoreThanAvailable = aAllowUseMoreThanAvailable;
}

// The materials follow from the pieces here: exactly those of the given pieces are in use, which
// also decides the sheets. A piece given twice counts once, since the map is keyed by id; its
// quantity comes from the piece itself.
void TOptimization::ConfigureInput(const std::vector<std::shared_ptr<IFormat>>& aPieces,
                                   std::int32_t aMaxResultsPerMaterial, bool aAllowUseMoreThanAvailable,
                                   TUseStocks aUseStocks) {
  thePiecesToUse.clear();
  theMaterialInfoMap.clear();
  theMaterialsToUse.clear();
  for (const std::shared_ptr<IFormat>& lFormat : aPieces) {
    if (!lFormat || !lFormat->GetMaterial()) continue;
    thePiecesToUse[lFormat->GetId()] = lFormat;
    theMaterialsToUse[lFormat->GetMaterial()->GetId()] = lFormat->GetMaterial();
  }
  theUseStocks = aUseStocks;
  theUsePieces = upSelectedPieces;
  theMaxResultsPerMaterial = aMaxResultsPerMaterial;
  theAllowUseMoreThanAvailable = aAllowUseMoreThanAvailable;
}

// The central filter for pieces: start list, total count and area estimate all go through it, so
// they agree on what takes part.
bool TOptimization::IsPieceUsed(const std::shared_ptr<IFormat>& aFormat) const {
  if (!aFormat || aFormat->GetQuantity() == 0) return false;
  if (theUsePieces == upSelectedPieces) return thePiecesToUse.count(aFormat->GetId()) != 0;
  return theMaterialsToUse.count(MaterialIdOf(aFormat->GetMaterial())) != 0;
}

// The material test comes first and holds for every stock mode; the mode then narrows by standard
// or non-standard sheets. A sheet with nothing available still passes if use beyond the stock is
// allowed and its area is positive.
bool TOptimization::IsSheetUsed(const std::shared_ptr<ISheet>& aSheet) const {
  if (!aSheet || theMaterialsToUse.count(MaterialIdOf(aSheet->GetMaterial())) == 0) return false;
  switch (theUseStocks) {
    case usAll: break;
    case usStandardOnly:
      if (!aSheet->IsStandard()) return false;
      break;
    case usNonStandardOnly:
      if (aSheet->IsStandard()) return false;
      break;
  }
  return GetSheetQuantityToUse(aSheet) > 0;
}

// May return zero or less when nothing is available and no extra sheets are allowed; callers test
// for that. Only the upper end is clamped.
std::int32_t TOptimization::GetSheetQuantityToUse(const std::shared_ptr<ISheet>& aSheet) const {
  if (!aSheet) return 0;
  // Computed in 64 bits, as areas and the sum with the extra sheets can exceed 32 bits.
  std::int64_t lQuantity = aSheet->GetAvailableQuantity();
  if (theAllowUseMoreThanAvailable && aSheet->GetField() > 0) {
    // Enough further sheets to take every piece of the material by area, and one more for the waste.
    std::int64_t lArea = 0;
    const std::int64_t lMaterial = MaterialIdOf(aSheet->GetMaterial());
    if (const std::shared_ptr<IFormats>& lFormats = theModule.Formats())
      for (std::int32_t i = 0; i < lFormats->GetCount(); ++i) {
        const std::shared_ptr<IFormat> lFormat = lFormats->GetItems(i);
        if (IsPieceUsed(lFormat) && MaterialIdOf(lFormat->GetMaterial()) == lMaterial)
          lArea += lFormat->GetTotalField() * std::int64_t(lFormat->GetQuantity());
      }
    // Division rounded up, plus one. With a piece area of 1000 and a sheet area of 300, (1000 +
    // 299) / 300 gives 4, plus 1 makes 5; with 2 available the result is 7. The positive sheet
    // area checked above keeps the divisor from being zero.
    lQuantity += (lArea + aSheet->GetField() - 1) / aSheet->GetField() + 1;
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(lQuantity, INT32_MAX));
}

// Each quantity is clamped just as in CreateStartFormats, while the 64-bit total leaves room for
// the sum over many pieces.
std::int64_t TOptimization::GetPieceQuantityToUse() const {
  std::int64_t lTotal = 0;
  if (const std::shared_ptr<IFormats>& lFormats = theModule.Formats())
    for (std::int32_t i = 0; i < lFormats->GetCount(); ++i) {
      const std::shared_ptr<IFormat> lFormat = lFormats->GetItems(i);
      if (IsPieceUsed(lFormat)) lTotal += std::min<std::uint32_t>(lFormat->GetQuantity(), INT32_MAX);
    }
  return lTotal;
}

// Lists a sheet's id once per usable copy. With 5 pieces in all and 100 copies in stock, the id
// appears 5 times. Without pieces each usable sheet is still listed once.
std::vector<std::int64_t> TOptimization::CreateStartSheets() const {
  std::vector<std::int64_t> lResult;
  // Every stock item a run takes carries at least one piece: more occurrences of one item than there are pieces
  // are never taken, and listing them would only cost memory and time.
  const std::int64_t lMost = std::max<std::int64_t>(1, GetPieceQuantityToUse());
  if (const std::shared_ptr<ISheets>& lSheets = theModule.Sheets())
    for (std::int32_t i = 0; i < lSheets->GetCount(); ++i) {
      const std::shared_ptr<ISheet> lSheet = lSheets->GetItems(i);
      if (!IsSheetUsed(lSheet)) continue;
      // IsSheetUsed has ensured a quantity above zero, so the conversion to an unsigned size below
      // cannot wrap.
      const std::int64_t lQuantity = std::min<std::int64_t>(GetSheetQuantityToUse(lSheet), lMost);
      lResult.insert(lResult.end(), static_cast<std::size_t>(lQuantity), lSheet->GetId());
    }
  return lResult;
}

void TOptimization::CreateStartFormats(TKvPieceConfigList& aFormats) const {
  aFormats.Clear();
  if (const std::shared_ptr<IFormats>& lFormats = theModule.Formats())
    for (std::int32_t i = 0; i < lFormats->GetCount(); ++i) {
      const std::shared_ptr<IFormat> lFormat = lFormats->GetItems(i);
      if (!IsPieceUsed(lFormat)) continue;
      aFormats.Add(lFormat->GetId(),
                   static_cast<std::int32_t>(std::min<std::uint32_t>(lFormat->GetQuantity(), INT32_MAX)));
    }
}

// Each list is replaced independently: a null pointer means the configured input, while a given
// list is taken as it is, without the piece and sheet filters.
void TOptimization::CreateStartFormatsAndSheets(const TKvPieceConfigList* aFormats,
                                                const std::vector<std::int64_t>* aSheets,
                                                std::vector<std::int64_t>& aStartSheets,
                                                TKvPieceConfigList& aStartFormats) const {
  if (aFormats != nullptr)
    aStartFormats.Assign(*aFormats);
  else
    CreateStartFormats(aStartFormats);
  aStartSheets = aSheets != nullptr ? *aSheets : CreateStartSheets();
}

void TOptimization::CalcPieceSizes() {
  theMaterialSizes.clear();
  TKvPieceConfigList lFormats;
  CreateStartFormats(lFormats);
  CalcFreePieceSizes(theModule.Formats(), lFormats, theMaterialSizes);
}

// Zero or a negative setting means no limit, expressed as the largest value so that callers can
// compare without a special case.
std::int32_t TOptimization::GetMaxResultsPerMaterial() const {
  return theMaxResultsPerMaterial > 0 ? theMaxResultsPerMaterial : INT32_MAX;
}

void TOptimization::CalcPieceSizes(const std::shared_ptr<IFormats>& aFormats, const TKvPieceConfigList& aFreeFormats,
                                   TKvPieceSizesPerMaterial& aSizes) const {
  CalcFreePieceSizes(aFormats, aFreeFormats, aSizes);
}

// ---- Jobs ------------------------------------------------------------------------------------------------------

std::unique_ptr<TJobs> TOptimization::CreateJobs() {
  auto lJobs = std::make_unique<TJobs>(this);
  BindJobs(*lJobs);
  return lJobs;
}

void TOptimization::BindJobs(TJobs& aJobs) {
  // The optimisation notices a finished job at its next Update; the bound events keep the store in step with
  // tasks that leave a job.
  aJobs.OnDeleteTask().Add(this, [this](TJob*, TTask* aTask) { theBestSolutionsStore->RemoveSolution(aTask); });
}

// Removes the handler by the same owner pointer that BindJobs registered it with.
void TOptimization::UnbindJobs() {
  if (theJobs) theJobs->OnDeleteTask().Remove(this);
}

// ---- Run -------------------------------------------------------------------------------------------------------

void TOptimization::PrepareAlgorithms() {
  // A map left by a run that did not finish (its owner never cleared it) is finalised, not dropped: an algorithm
  // class keeps its class-level state until its Finalize.
  FinalizeAlgorithms();
  // Keyed by id, so many pieces of one material give one entry. Only materials that have pieces in
  // the start list get here, which also limits the sheets considered below.
  std::map<std::int64_t, std::shared_ptr<IMaterial>> lMaterials;
  const std::shared_ptr<IFormats>& lFormats = theModule.Formats();
  for (const TKvPieceConfig& lItem : theStartFormats.Items()) {
    const std::shared_ptr<IFormat> lFormat = lFormats ? lFormats->GetById(lItem.Id) : nullptr;
    if (lFormat && lFormat->GetMaterial()) lMaterials[lFormat->GetMaterial()->GetId()] = lFormat->GetMaterial();
  }
  for (const auto& [lId, lMaterial] : lMaterials) {
    TMaterialInfo& lInfo = theMaterialInfoMap[lId];
    lInfo.Material = lMaterial;
    lInfo.AlgorithmName = TdmCommonBase::GetAlgorithmName(lMaterial);
    // An unregistered algorithm is still recorded by name in the material's info, but gets no
    // entry in the map and so no Initialize or Finalize.
    if (TdmCommonBase::IsAlgorithmRegistered(lInfo.AlgorithmName))
      theAlgorithmMap[lInfo.AlgorithmName] = TdmCommonBase::GetAlgorithmClass(lInfo.AlgorithmName);
  }
  if (const std::shared_ptr<ISheets>& lSheets = theModule.Sheets())
    for (std::int32_t i = 0; i < lSheets->GetCount(); ++i) {
      const std::shared_ptr<ISheet> lSheet = lSheets->GetItems(i);
      if (!lSheet || lMaterials.count(MaterialIdOf(lSheet->GetMaterial())) == 0) continue;
      if (GetSheetQuantityToUse(lSheet) <= 0) continue;
      // Counts stock items, not copies: an item with 20 copies adds one.
      ++theMaterialInfoMap[MaterialIdOf(lSheet->GetMaterial())].SheetCount;
      // A sheet can name an algorithm of its own, which is prepared in addition to that of its
      // material.
      const std::string lName = TdmCommonBase::GetSheetAlgorithmName(lSheet);
      if (!lName.empty() && TdmCommonBase::IsAlgorithmRegistered(lName))
        theAlgorithmMap[lName] = TdmCommonBase::GetAlgorithmClass(lName);
    }
  // The map is complete before the first Initialize runs, and each class is initialised once
  // however many materials share it. If one throws, finalisation still walks the whole map, so a
  // Finalize must also cope with a class whose Initialize was not reached.
  for (const auto& [lName, lClass] : theAlgorithmMap) {
    const auto lIt = Lifecycles().find(lName);
    if (lIt != Lifecycles().end() && lIt->second.Initialize) lIt->second.Initialize(theStartFormats);
  }
}

// The map is emptied before any hook runs, so a second call, or one made from within a hook, finds
// nothing to do.
void TOptimization::FinalizeAlgorithms() {
  // Every class is finalised, also after one of them failed; the first failure is raised afterwards.
  const std::map<std::string, TdmCommonBase::TAlgorithmFactory> lMap = std::exchange(theAlgorithmMap, {});
  std::exception_ptr lFirst;
  for (const auto& [lName, lClass] : lMap) {
    const auto lIt = Lifecycles().find(lName);
    if (lIt == Lifecycles().end() || !lIt->second.Finalize) continue;
    try {
      lIt->second.Finalize();
    } catch (...) {
      if (!lFirst) lFirst = std::current_exception();
    }
  }
  if (lFirst) std::rethrow_exception(lFirst);
}

void TOptimization::FinalizeAfterFailedStart() noexcept {
  try {
    FinalizeAlgorithms();
  } catch (...) {
    // The failure of the start is the one that is raised.
  }
}

// The flag is cleared before the callback, so the handler sees the run as ended and a later Update
// does not finish it again. The classes are finalised only after the handler returns, so it can
// still use their state.
void TOptimization::Finish() {
  theInProgress = false;
  if (theOnFinish) theOnFinish(this);
  FinalizeAlgorithms();
}

void TOptimization::Start() {
  TKvThreadBudget::SetBudget(0);
  // Clear the previous run.
  theJobs->Clear();
  // Follows the clearing of the jobs, whose deleted tasks may still take their solutions out of
  // the store.
  theBestSolutionsStore->Reset();
  theMaterialInfoMap.clear();
  theBreakSignaled = false;
  theStopDue = false;
  theStartTime = TaskDateTimeNow();
  theStartStamp.Update();
  theInProgress = true;
  if (theOnStart) theOnStart(this);

  TKvGlobalConfig* lConfig = KvGlobalConfig();
  ZrAssert(lConfig != nullptr && lConfig->GetTryConfigs() != nullptr && lConfig->GetTryConfigs()->Count() > 0, cUnit);
  TTryConfigs& lTries = *lConfig->GetTryConfigs();

  // Has to precede PrepareAlgorithms, which derives the materials from this list and hands it to
  // each Initialize.
  CreateStartFormats(theStartFormats);
  CalcPieceSizes();
  try {
    PrepareAlgorithms();
  } catch (...) {
    // The classes prepared before the failure (and the failed one, whose Finalize takes what it left) end now.
    FinalizeAfterFailedStart();
    throw;
  }

  const TKvJobStrategyRegistry& lRegistry = TKvJobStrategyRegistry::Default();
  std::int32_t lSteps = 0;
  for (std::int32_t i = 0; i < lTries.Count(); ++i) lSteps += lRegistry.PreparationStepsFor(lTries[i]);
  TZrUiProcess::BeginProcess("Optimization", "Preparing optimization...", lSteps);
  std::int32_t lTaskCount = 0;
  try {
    // A try whose job would start after the stop fell due gets none.
    for (std::int32_t i = 0; i < lTries.Count() && !StopDue(); ++i) {
      if (!lTries[i].theActive) continue;
      TJob* lJob = theJobs->CreateJob(lTries[i]);
      lJob->Start();
      lTaskCount += lJob->TaskCount();
    }
  } catch (...) {
    // The process must be ended on the failure path as well: Update returns at once for as long as
    // one is in progress.
    TZrUiProcess::EndProcess();
    FinalizeAfterFailedStart();
    throw;
  }
  TZrUiProcess::EndProcess();
  ZrAssert(lTries.ActiveCount() > 0, cUnit);
  // No task, for instance because the stop fell due before the first job, means nothing to wait
  // for. The finish handler is then called before Start returns.
  if (lTaskCount == 0) Finish();
}

void TOptimization::Update() {
  if (TZrUiProcess::InProgress()) return;
  if (theUpdating) throw Exception("It should never happen!");
  // A stop that fell due while a step prepared is given before the tasks go on: their workers end at once.
  if (theInProgress && !theBreakSignaled && StopDue()) Stop();
  // Guards against re-entry: a handler called during the jobs' update that calls Update again gets
  // the exception instead of changing the jobs midway. It is reset on both ways out, or every
  // later call would throw.
  theUpdating = true;
  try {
    theJobs->Update();
  } catch (...) {
    theUpdating = false;
    throw;
  }
  theUpdating = false;
  // A task that ran out of memory stops the run: the tasks after it would need as much and fail one by one. The
  // results found so far stay.
  if (theInProgress && !theBreakSignaled) {
    // One such task is enough. Stop sets the break signal, so the following updates skip this
    // search and the error is logged once per run.
    for (std::int32_t i = 0; i < theJobs->Count(); ++i) {
      if (!theJobs->GetItem(i)->GetOutOfMemory()) continue;
      ZrApplication().Log().Error("A task ran out of memory: the optimization stops.");
      Stop();
      break;
    }
  }
  // Also ends a stopped run: Stop itself does not finish it, the run is over once all jobs report
  // that they have.
  if (theInProgress && theJobs->AllFinished()) Finish();
}

double TOptimization::GetElapsedS() const {
  if (theStartStamp.IsEmpty()) return 0.0;
  return static_cast<double>(theStartStamp.GetDiffFromNowS());
}

// Infinity without a time limit or before the first start. Past the limit the result turns
// negative.
double TOptimization::GetRemainingTimeS() const {
  if (theMaxTimeS == 0 || theStartStamp.IsEmpty()) return std::numeric_limits<double>::infinity();
  return double(theMaxTimeS) - GetElapsedS();
}

// Once true, the answer is latched until Start or Clear, even if the stop query would say no
// later. A limit of zero means none. The query is asked last, and only while neither limit has
// been reached.
bool TOptimization::StopDue() const {
  if (theBreakSignaled || theStopDue) return true;
  if (theMaxCombs != 0 && theJobs->GetCombinationCount() >= static_cast<std::uint64_t>(theMaxCombs))
    theStopDue = true;
  else if (theMaxTimeS != 0 && GetElapsedS() >= double(theMaxTimeS))
    theStopDue = true;
  else if (theStopQuery && theStopQuery())
    theStopDue = true;
  return theStopDue;
}

// Limits of the whole run come first; those of the jobs matter only while the run goes on.
void TOptimization::CheckLimits() {
  if (StopDue()) {
    Stop();
    return;
  }
  theJobs->CheckLimits();
}

// The signal is set before the jobs are stopped, so that StopDue already answers true for whatever
// runs meanwhile.
void TOptimization::Stop() {
  theBreakSignaled = true;
  theJobs->Stop();
}

void TOptimization::Pause() { theJobs->Pause(); }
void TOptimization::Resume() { theJobs->Resume(); }

// Ranks the tasks of all jobs together and gives 3 stars to the best, one fewer at each step down
// in placed count or final score, never below 0. Tasks placing 10, 10, 9, 8, 7 and 6 pieces get 3,
// 3, 2, 1, 0 and 0 stars if the first two also tie in score.
void TOptimization::MarkTasks() {
  std::vector<std::unique_ptr<TTaskNote>> lNotes;
  for (std::int32_t j = 0; j < theJobs->Count(); ++j) {
    TJob& lJob = *theJobs->GetItem(j);
    for (std::int32_t t = 0; t < lJob.TaskCount(); ++t) {
      std::unique_ptr<TTaskNote> lNote = theBestSolutionsStore->CreateTaskNote(lJob.GetTask(t));
      theBestSolutionsStore->CalcTaskNote(*lNote);
      lNotes.push_back(std::move(lNote));
    }
  }
  // Stable, so tasks that rank equal keep the order of their jobs and of the tasks within them.
  std::stable_sort(lNotes.begin(), lNotes.end(),
                   [this](const std::unique_ptr<TTaskNote>& aL, const std::unique_ptr<TTaskNote>& aR) {
                     return theBestSolutionsStore->NoteBefore(*aL, *aR);
                   });
  std::int32_t lStars = 3;
  for (std::size_t i = 0; i < lNotes.size(); ++i) {
    if (i > 0 && (lNotes[i]->PlacedCount != lNotes[i - 1]->PlacedCount ||
                  theBestSolutionsStore->FinalScore(*lNotes[i]) != theBestSolutionsStore->FinalScore(*lNotes[i - 1])))
      lStars = std::max(0, lStars - 1);
    lNotes[i]->Task->SetStars(lStars);
  }
}

bool TOptimization::SelectBestTask() { return theJobs->SelectBestTask(); }

void TOptimization::DeleteNotActiveTasks() {
  theJobs->DeleteNotActiveTasks();
  // Stars are relative to the tasks present, so the remaining ones are ranked anew.
  MarkTasks();
}

void TOptimization::RemoveEmptyJobs() { theJobs->RemoveEmptyJobs(); }

// Drops the results and the state of the run but keeps the configured input, so a following Start
// works on the same selection.
void TOptimization::Clear() {
  theJobs->Clear();
  theBestSolutionsStore->Reset();
  theStartFormats.Clear();
  theMaterialInfoMap.clear();
  theMaterialSizes.clear();
  FinalizeAlgorithms();
  theInProgress = false;
  theBreakSignaled = false;
  theStopDue = false;
}
