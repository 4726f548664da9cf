/*
 * Places a task's demanded pieces on stock sheets, one material after another. Start takes a
 * thread-budget slot and prepares a sheet-order strategy; DriveStrategy carries out the strategy's
 * actions and returns once one of them leaves a worker running. The owner then has to call Update
 * repeatedly: it takes over the worker's layouts and, when the run ends, judges the layout, books
 * its pieces and stock and drives the strategy on. Sequential attempts write straight into the
 * task's used sheets, search attempts into a separate list that reaches the result when an
 * incumbent is published. TerminalCleanup ends the run, frees worker and budget and publishes the
 * finished state.
 */
#include "Driver/uTask.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "Base/uKvStopQuery.h"
#include "Driver/uDmCommonBase.h"
#include "Driver/uJob.h"
#include "Driver/uKvPieceGroups.h"
#include "Driver/uKvSearchPieces.h"
#include "Driver/uKvSheetAttemptCache.h"
#include "Driver/uKvSheetOrderStrategy.h"
#include "Driver/uKvStockFit.h"
#include "Driver/uKvTaskWorker.h"
#include "Driver/uKvTaskWorkerPool.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Lists/uISheets.h"
#include "Interfaces/Objects/uIBand.h"
#include "Interfaces/Objects/uIBanding.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uIShape.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Layout/uCuts.h"
#include "Layout/uKerfFootprint.h"
#include "Layout/uUsedSheets.h"
#include "Layout/uWaste.h"
#include "Model/Lists/uFormats.h"
#include "Model/Lists/uSheets.h"
#include "Settings/uKvGlobalConfig.h"
#include "uZrApplication.h"
#include "uZrDebugOutput.h"
#include "uZrExceptions.h"
#include "uZrLog.h"

namespace {

constexpr const char* cUnit = "Kernel/Common/uTask";
// Cache replays in a row after which the driving loop hands back to the next update.
constexpr std::int32_t cMaxReplaysInRow = 500;
// The pieces of all running tasks together, at most (internals.maxRunningTaskPieces). The search of a sheet attempt
// holds a few hundred bytes for each piece it is handed, and every running task searches a sheet of its own: a job
// of a million pieces would need that many times the memory of one task at once. A task whose pieces would pass the
// bound waits until the running ones are done; one task always runs.
std::atomic<std::int64_t> gRunningTaskPieces{0};

// Without a global configuration the default of a freshly built TInternals applies. The cap at
// 2^62 keeps the cast to a signed value positive, however large the configured number is.
std::int64_t MaxRunningTaskPieces() {
  const TKvGlobalConfig* lConfig = KvGlobalConfig();
  const std::uint64_t lMost =
      lConfig != nullptr ? lConfig->GetInternals()->MaxRunningTaskPieces : TInternals().MaxRunningTaskPieces;
  return static_cast<std::int64_t>(std::min<std::uint64_t>(lMost, std::uint64_t(1) << 62));
}

// Books aPieces onto the running tasks' pieces; false when that passes the bound while other pieces are booked.
bool BookRunningPieces(std::int64_t aPieces) {
  // A compare-exchange loop, so two tasks that book at the same moment cannot both pass on the
  // same old total. A booking made here has to be given back with fetch_sub, either by
  // TryAcquireThreadBudgetSlot when it gets no slot or by ReleaseThreadBudgetSlot.
  const std::int64_t lMost = MaxRunningTaskPieces();
  std::int64_t lBooked = gRunningTaskPieces.load();
  for (;;) {
    // The bound is tested only while something is booked. With a bound of 1000000, a task of
    // 3000000 pieces passes when 0 are booked; a task of 10 pieces after it would make 3000010 and
    // is refused until the large one has given its pieces back.
    if (lBooked > 0 && lBooked + aPieces > lMost) return false;
    // When the exchange fails, lBooked holds the total another thread has just written, so the
    // next round tests the bound against the fresh number.
    if (gRunningTaskPieces.compare_exchange_weak(lBooked, lBooked + aPieces)) return true;
  }
}

// The text a failure is recorded with: "<class>: <message>" for an exception, else the step's fixed text.
std::string FailureText(const std::exception_ptr& aError, const std::string& aFixedText) {
  // The exception is thrown again so that the catch clauses can sort it by type. aError must hold
  // an exception; the callers pass std::current_exception() from inside a catch block. The
  // project's own class comes first because its class name is part of the text.
  try {
    std::rethrow_exception(aError);
  } catch (const Exception& lE) {
    return lE.ClassName() + ": " + lE.Message();
  } catch (const std::exception& lE) {
    return std::string("Exception: ") + lE.what();
  } catch (...) {
    return aFixedText;
  }
}

// Logs an error line; when the log itself fails, the line goes to the debug output.
void LogError(const std::string& aText) {
  try {
    ZrApplication().Log().Error(aText);
  } catch (...) {
    ZrDebugOutput(aText + "\n");
  }
}

// Null while there is no global configuration. The callers below each choose their own fallback
// for that case.
const TInternals* Internals() {
  const TKvGlobalConfig* lConfig = KvGlobalConfig();
  return lConfig == nullptr ? nullptr : lConfig->GetInternals();
}

// Formats with an effective priority below this number are optional. Anything under 1, including
// the 0 returned without a configuration, means that no piece is optional and all demand counts as
// mandatory.
std::int32_t OptionalBelow() {
  const TInternals* lI = Internals();
  return lI == nullptr ? 0 : lI->Priority.OptionalBelow;
}
std::int32_t MaxSheetRetries() {
  const TInternals* lI = Internals();
  return lI == nullptr ? TInternals().OrderGroups.MaxSheetRetries : lI->OrderGroups.MaxSheetRetries;
}
std::int32_t MaxConflictRetries() {
  const TInternals* lI = Internals();
  return lI == nullptr ? TInternals().OrderGroups.MaxConflictRetries : lI->OrderGroups.MaxConflictRetries;
}

// An automatic priority counts as the normal one, so comparisons with the optional threshold work
// on a real level and not on the marker value.
std::int32_t EffectivePriority(const IFormat& aFormat) {
  const std::int32_t lP = aFormat.GetEffectivePriority();
  return lP == FormatPriorityAuto ? FormatPriorityNormal : lP;
}

// Usable length and width of a sheet: its size less its trims.
void UsableSize(const ISheet& aSheet, std::int64_t& aLength, std::int64_t& aWidth) {
  aLength = aSheet.GetLength();
  aWidth = aSheet.GetWidth();
  if (const std::shared_ptr<IRectangle> lE = aSheet.GetEdging()) {
    // The two trims are added in 64 bits, so their sum cannot overflow. A length of 2800 with 10
    // at the west and 15 at the east leaves 2775. Trims larger than the sheet give a negative
    // result, which callers must clamp or compare as a signed value.
    aLength -= std::int64_t(lE->GetWest()) + lE->GetEast();
    aWidth -= std::int64_t(lE->GetNorth()) + lE->GetSouth();
  }
}

// The sizes are compared exactly as listed, without trying them turned. A caller that allows
// turning has to put the turned size into the list as an entry of its own, as CalcFreePieceSizes
// does.
bool AnySizeFits(const std::vector<TKvPieceSize>& aSizes, std::int64_t aLength, std::int64_t aWidth) {
  return std::any_of(aSizes.begin(), aSizes.end(), [&](const TKvPieceSize& aS) {
    return std::int64_t(aS.Length) <= aLength && std::int64_t(aS.Width) <= aWidth;
  });
}

// The value -1 stands for a missing sheet or a sheet without material, so callers can use the
// result as a map key without testing for null first.
std::int64_t MaterialIdOf(const std::shared_ptr<ISheet>& aSheet) {
  return aSheet && aSheet->GetMaterial() ? aSheet->GetMaterial()->GetId() : -1;
}

// Whether the format has a material and it is aMaterialId.
bool OfMaterial(const IFormat& aFormat, std::int64_t aMaterialId) {
  const std::shared_ptr<IMaterial> lMaterial = aFormat.GetMaterial();
  return lMaterial && lMaterial->GetId() == aMaterialId;
}

bool PlainShape(const IFormat& aFormat) {
  const std::shared_ptr<IShape> lShape = aFormat.GetShape();
  return !lShape || static_cast<int>(lShape->GetShapeType()) == 0;
}

// A demand entry as the search-piece builder takes it; of a format of another material only its group and order.
TKvSearchDemand SearchDemandOf(const TKvPieceConfig& aCfg, const IFormat& aFormat, std::int64_t aMaterialId,
                               const std::map<std::int64_t, double>& aWeightModifiers) {
  TKvSearchDemand lD;
  lD.FormatId = aCfg.Id;
  lD.Count = aCfg.Count;
  lD.Group = aFormat.GetGroup();
  lD.Order = aFormat.GetOrder();
  lD.OwnMaterial = OfMaterial(aFormat, aMaterialId);
  // A demand of another material stops here with its weight, size and priority fields at their
  // defaults; the builder gets it for its group and order.
  if (!lD.OwnMaterial) return lD;
  lD.Weight = aCfg.Weight;
  lD.Rotation = aCfg.Rotation;
  lD.Mirrored = aCfg.Mirrored;
  lD.FormatWeight = aFormat.GetWeight();
  lD.Field = aFormat.GetTotalField();
  lD.Priority = EffectivePriority(aFormat);
  // A weight modifier given to the task for this format takes precedence over the one stored with
  // the format itself.
  const auto lMod = aWeightModifiers.find(aCfg.Id);
  lD.WeightModifier = lMod != aWeightModifiers.end() ? lMod->second : aFormat.GetWeightModifier();
  lD.RotationStep = aFormat.GetRotationStep();
  lD.Ornaments = aFormat.GetOrnament();
  lD.PlainShape = PlainShape(aFormat);
  return lD;
}

// One stock entry as the sheet-order strategies see it; no occurrence token.
TKvSheetOccurrence OccurrenceOf(const ISheet& aSheet, std::int32_t aIndex) {
  TKvSheetOccurrence lO;
  lO.SheetId = aSheet.GetId();
  lO.MaterialId = aSheet.GetMaterial() ? aSheet.GetMaterial()->GetId() : -1;
  lO.OriginalIndex = aIndex;
  lO.Length = aSheet.GetLength();
  lO.Width = aSheet.GetWidth();
  std::int64_t lL = 0, lW = 0;
  UsableSize(aSheet, lL, lW);
  // Trims can exceed the sheet, and a negative size cast to unsigned would turn into a huge usable
  // one. Clamping to 0 first makes such a sheet one that nothing fits on.
  lO.ContentLength = static_cast<std::uint32_t>(std::max<std::int64_t>(0, lL));
  lO.ContentWidth = static_cast<std::uint32_t>(std::max<std::int64_t>(0, lW));
  lO.Field = aSheet.GetField();
  lO.Quantity = aSheet.GetAvailableQuantity();
  lO.Priority = aSheet.GetPriority();
  lO.StackSize = aSheet.GetStackSize();
  lO.StackCutting = aSheet.GetMaterial() && aSheet.GetMaterial()->GetStackCutting();
  lO.IsStandard = aSheet.IsStandard();
  lO.Ornament = aSheet.GetOrnament();
  return lO;
}

// The occurrences of the ids aSheets holds, in list order.
std::vector<TKvSheetOccurrence> OccurrencesOf(const std::shared_ptr<ISheets>& aSheets,
                                              const std::vector<std::int64_t>& aList) {
  // Ids that aSheets does not know are left out, but the index stored with an occurrence is its
  // position in aList. For the ids 5, 8, 6 with 8 unknown the result has two entries with the
  // indexes 0 and 2.
  std::vector<TKvSheetOccurrence> lResult;
  if (!aSheets) return lResult;
  lResult.reserve(aList.size());
  for (std::size_t i = 0; i < aList.size(); ++i)
    if (const std::shared_ptr<ISheet> lSheet = aSheets->GetById(aList[i]))
      lResult.push_back(OccurrenceOf(*lSheet, static_cast<std::int32_t>(i)));
  return lResult;
}

// The list is replaced, not merged. Ids that OccurrencesOf dropped on the way in are therefore
// gone from aList afterwards, and a null sheet collection empties it.
void WriteBack(const std::vector<TKvSheetOccurrence>& aOccurrences, std::vector<std::int64_t>& aList) {
  aList.clear();
  for (const TKvSheetOccurrence& lO : aOccurrences) aList.push_back(lO.SheetId);
}

}  // namespace

TTaskDateTime TaskDateTimeNow() {
  using namespace std::chrono;
  // Counts in days, with the time of day as the fraction. The system clock's epoch gives 25569.0,
  // and 43200 seconds later the result is 25569.5. The clock is read without any time-zone shift.
  const double lSeconds = duration<double>(system_clock::now().time_since_epoch()).count();
  return 25569.0 + lSeconds / 86400.0;
}

// The default for an optimization without a time limit. Infinity lets callers combine it with
// std::min, and CalcSheetBudget recognizes it as no limit through std::isfinite.
double IKvTaskOptimization::GetRemainingTimeS() const { return std::numeric_limits<double>::infinity(); }

void CalcFreePieceSizes(const std::shared_ptr<IFormats>& aFormats, const TKvPieceConfigList& aFreeFormats,
                        TKvPieceSizesPerMaterial& aSizes) {
  // Collects, per material, the sizes in which the still free pieces could lie on a sheet without
  // structure, with structure by width and with structure by length. PruneUnusableFreeSheets picks
  // one of the three lists by the sheet's ornament. Entries without count, format or material
  // contribute nothing, so a material without free pieces has no entry in the map.
  aSizes.clear();
  if (!aFormats) return;
  for (const TKvPieceConfig& lCfg : aFreeFormats.Items()) {
    if (lCfg.Count <= 0) continue;
    const std::shared_ptr<IFormat> lF = aFormats->GetById(lCfg.Id);
    if (!lF || !lF->GetMaterial()) continue;
    TKvMaterialPieceSizes& lM = aSizes[lF->GetMaterial()->GetId()];
    // A negative total size is raised to 0 before the cast to unsigned; otherwise it would become
    // a huge size that fits no sheet.
    const TKvPieceSize lAsIs{static_cast<std::uint32_t>(std::max(0, lF->GetTotalLength())),
                             static_cast<std::uint32_t>(std::max(0, lF->GetTotalWidth()))};
    const TKvPieceSize lTurned{lAsIs.Width, lAsIs.Length};
    TOrnaments lO = lF->GetOrnament();
    // An empty ornament set puts no limit on the piece, so it passes for either direction.
    const auto lHas = [&](TOrnament aO) { return lO == 0 || (lO & (1u << aO)) != 0; };
    const bool lCanTurn = lF->GetMaterial()->GetCanRotate();
    lM.NoStructure.push_back(lAsIs);
    // Turning on a sheet without structure depends on the material. The structured lists below do
    // not ask for it, because there the ornament of piece and sheet already fixes which way the
    // piece lies.
    if (lCanTurn) lM.NoStructure.push_back(lTurned);
    // A piece of 800 x 300 that allows only oByLength enters ByLength as 800 x 300 and ByWidth as
    // 300 x 800: on a sheet structured the other way it has to lie turned for its structure to run
    // along the sheet's. With an empty set it enters both lists both ways.
    if (lHas(oByWidth)) lM.ByWidth.push_back(lAsIs);
    if (lHas(oByLength)) lM.ByWidth.push_back(lTurned);
    if (lHas(oByLength)) lM.ByLength.push_back(lAsIs);
    if (lHas(oByWidth)) lM.ByLength.push_back(lTurned);
  }
}

// ---- Strategy state ------------------------------------------------------------------------------------------

struct TTask::TStrategyState {
  // Working state of the strategy for the material in progress, kept across calls because an
  // attempt spans many updates. theUsedSheets is the speculative list of search attempts;
  // theMaterialBaseline is the list as it was when the material began. Entries below
  // theBaselineUsedSheetCount belong to earlier materials and are not changed by this one.
  std::unique_ptr<TKvSheetOrderStrategy> theSheetOrderStrategy;
  TKvSheetOrderAction theAction;
  TKvSheetOrderSearchOptions theOptions;
  TUsedSheets theMaterialBaseline;
  TUsedSheets theUsedSheets;
  std::map<std::int64_t, bool> theCompletedMaterials;
  std::int64_t theMaterialId = -1;
  std::int32_t theBaselineUsedSheetCount = 0;
  bool theAttemptInFlight = false;
  TKvSheetOrderMetrics theLastAttemptMetrics;
  // One stock id can occur several times in the free list, so each entry gets a token of its own.
  // This map leads from the token to its occurrence, and the vector below lists the tokens not yet
  // consumed.
  std::map<std::int64_t, TKvSheetOccurrence> theOccurrences;
  std::vector<std::int64_t> theRemainingOccurrenceTokens;
  std::vector<std::int64_t> theExtraConsumedTokens;
  std::int32_t theTotalMaterialCount = 0;
  // The highest percentage GetProgress has returned in this run. It keeps the reported progress
  // from going back when an attempt is dropped or a trajectory restarts.
  float theProgressFloor = 0;
  std::int64_t theNextToken = 0;
  bool theRequeueMarked = false;
  TKvSheetAttemptCache theCache;
  // Set when a long row of cache replays gave control back without a worker running. Update looks
  // at it first, since nothing else would move the task on.
  bool theReplayResumePending = false;
  std::int32_t theReplaysInRow = 0;
  TKvPieceGroups theGroups;

  // Called before a run and by Assign. theOptions stays because it comes from the configuration at
  // construction, and theNextToken keeps counting so that tokens handed out later differ from
  // earlier ones.
  void ResetBookkeeping() {
    theSheetOrderStrategy.reset();
    theAction.Clear();
    theMaterialBaseline.Clear();
    theUsedSheets.Clear();
    theCompletedMaterials.clear();
    theMaterialId = -1;
    theBaselineUsedSheetCount = 0;
    theAttemptInFlight = false;
    theLastAttemptMetrics = TKvSheetOrderMetrics();
    theOccurrences.clear();
    theRemainingOccurrenceTokens.clear();
    theExtraConsumedTokens.clear();
    theTotalMaterialCount = 0;
    theProgressFloor = 0;
    theRequeueMarked = false;
    theCache.Clear();
    theReplayResumePending = false;
    theReplaysInRow = 0;
  }
  // Null when the strategy in use is of the other kind or when there is none. Much of the task
  // branches on this and on Search, as the two kinds keep their layouts in different lists.
  TKvSequentialSheetOrderStrategy* Sequential() const {
    return dynamic_cast<TKvSequentialSheetOrderStrategy*>(theSheetOrderStrategy.get());
  }
  TKvSearchSheetOrderStrategy* Search() const {
    return dynamic_cast<TKvSearchSheetOrderStrategy*>(theSheetOrderStrategy.get());
  }
};

// ---- Creation ----------------------------------------------------------------------------------------------------

TTask::TTask(std::int32_t aDepth, TJob* aJob, const TTryConfig* aTryConfig,
             const std::vector<std::int64_t>* aStartSheets, const TKvPieceConfigList* aStartFormats,
             const std::map<std::int64_t, double>* aWeightModifiers,
             const std::map<std::int64_t, std::int32_t>* aCutShiftTotalLimitPerMaterial) {
  Init(aDepth, aJob, aTryConfig, aStartSheets, aStartFormats, aWeightModifiers, aCutShiftTotalLimitPerMaterial);
}

// Builds a task around layouts that exist already. The list is assigned after Init, which creates
// it empty, and only then are the results per material counted.
TTask::TTask(std::int32_t aDepth, TJob* aJob, const TTryConfig* aTryConfig, const TUsedSheets& aUsedSheets,
             const std::vector<std::int64_t>* aStartSheets, const TKvPieceConfigList* aStartFormats,
             const std::map<std::int64_t, double>* aWeightModifiers,
             const std::map<std::int64_t, std::int32_t>* aCutShiftTotalLimitPerMaterial, bool aFinished) {
  Init(aDepth, aJob, aTryConfig, aStartSheets, aStartFormats, aWeightModifiers, aCutShiftTotalLimitPerMaterial);
  theUsedSheets->Assign(aUsedSheets);
  CountResultsPerMaterial();
  if (aFinished) {
    // A task created as finished has no run to end. The totals are calculated here, and the
    // publication state is set before the state changes, so a later TerminalCleanup, such as the
    // one in the destructor, returns at once.
    CalcTaskMoney();
    theFinishPublicationState = tfpsPublished;
    SetState(tsFinished);
  }
}

void TTask::Init(std::int32_t aDepth, TJob* aJob, const TTryConfig* aTryConfig,
                 const std::vector<std::int64_t>* aStartSheets, const TKvPieceConfigList* aStartFormats,
                 const std::map<std::int64_t, double>* aWeightModifiers,
                 const std::map<std::int64_t, std::int32_t>* aCutShiftTotalLimitPerMaterial) {
  // The guard is shared so that others can keep it beyond the task's life; the destructor
  // invalidates it before anything else.
  theLifetimeGuard = std::make_shared<TKvTaskLifetimeGuard>();
  theDepth = aDepth;
  theJob = aJob;
  theRestFormats = std::make_shared<TFormatsMemory>();
  theRestSheets = std::make_shared<TSheetsMemory>();
  if (aTryConfig != nullptr) theTryConfig = *aTryConfig;
  theSheetTryConfig = theTryConfig;
  theUsedSheets = std::make_unique<TUsedSheets>();
  if (aWeightModifiers != nullptr) theWeightModifiers = *aWeightModifiers;
  if (aCutShiftTotalLimitPerMaterial != nullptr)
    theCutShiftTotalLimitPerMaterial =
        std::make_unique<std::map<std::int64_t, std::int32_t>>(*aCutShiftTotalLimitPerMaterial);
  if (aStartSheets != nullptr) theStartSheets = *aStartSheets;
  if (aStartFormats != nullptr) theStartFormats.Assign(*aStartFormats);
  theStrategy = std::make_unique<TStrategyState>();
  if (const TInternals* lI = Internals()) {
    TKvSheetOrderSearchOptions& lO = theStrategy->theOptions;
    // Upper caps on the configured search effort, so a very large setting cannot raise the work of
    // the strategy beyond these figures. Smaller values are taken as they are.
    lO.MetaIterations = std::min(lI->SheetOrderSearch.MetaIterations, 200000);
    lO.EnableStockDfs = lI->SheetOrderSearch.EnableStockDfs;
    lO.OrderEvalBudget = std::min(lI->SheetOrderSearch.OrderEvalBudget, 100000);
    lO.BranchLimit = std::min(lI->SheetOrderSearch.BranchLimit, 1000);
    ApplySheetOrderStockSettings(lI->SheetOrderSearch, lO);
  }
  CountResultsPerMaterial();
}

std::unique_ptr<TTask> TTask::Copy(std::int32_t aDepth, TJob* aJob, const TTask& aOther,
                                   const std::vector<std::int64_t>* aStartSheets,
                                   const TKvPieceConfigList* aStartFormats,
                                   const std::map<std::int64_t, double>* aWeightModifiers,
                                   const std::map<std::int64_t, std::int32_t>* aCutShiftTotalLimitPerMaterial) {
  // Starts from an empty task with the same try configuration, takes over the state of the other
  // one and then applies the overrides that are given. A null pointer keeps what Assign copied,
  // while an empty list or map replaces it with nothing.
  auto lTask = std::make_unique<TTask>(aDepth, aJob, &aOther.theTryConfig, nullptr, nullptr, nullptr, nullptr);
  lTask->Assign(aOther);
  if (aStartSheets != nullptr) lTask->theStartSheets = *aStartSheets;
  if (aStartFormats != nullptr) lTask->theStartFormats.Assign(*aStartFormats);
  if (aWeightModifiers != nullptr) lTask->theWeightModifiers = *aWeightModifiers;
  if (aCutShiftTotalLimitPerMaterial != nullptr)
    lTask->theCutShiftTotalLimitPerMaterial =
        std::make_unique<std::map<std::int64_t, std::int32_t>>(*aCutShiftTotalLimitPerMaterial);
  // Has to come last: the overrides above change what the hash is made from, and Assign does not
  // carry the hash over.
  lTask->CalcConfigHash();
  return lTask;
}

TTask::~TTask() {
  // The guard goes first, so that its holders see the task as gone while the clean-up and the
  // observers below still run.
  theLifetimeGuard->Invalidate();
  try {
    // A task that was not finished yet goes through its normal ending here, including the finish
    // observers. Both calls are wrapped because an exception that leaves a destructor ends the
    // process.
    TerminalCleanup();
  } catch (...) {
    ZrDebugOutput("Task terminal cleanup failed while destroying the task\n");
  }
  try {
    theOnDestroy.Invoke(this);
  } catch (...) {
    ZrDebugOutput("Task destroy observer failed\n");
  }
  theJob = nullptr;
  theActualSheet = nullptr;
}

void TTask::Assign(const TTask& aOther) {
  if (&aOther == this) return;
  // The target must be fresh or taken back: not listed, waiting, not finished, without worker or
  // budget slot. The source may be finished but not running or in the middle of its clean-up.
  // Copying during live work would leave two tasks that believe they hold the same attempt.
  const bool lSelfIdle = theIndex < 0 && theState == tsWaiting && theFinishPublicationState == tfpsOpen &&
                         theWorker == nullptr && theThreadBudgetSlot.Granted() == 0;
  const bool lOtherIdle = aOther.theState != tsWorking && aOther.theWorker == nullptr &&
                          aOther.theThreadBudgetSlot.Granted() == 0 &&
                          aOther.theFinishPublicationState != tfpsFinishing;
  if (!lSelfIdle || !lOtherIdle) throw Exception("Cannot assign a task while it owns live controller work");
  // The strategy's state is not copied. Its layouts, tokens and cache belong to a run of this
  // task, and a start builds them anew.
  theStrategy->ResetBookkeeping();
  theTryConfig = aOther.theTryConfig;
  theUsedSheets->Assign(*aOther.theUsedSheets);
  theStars = aOther.theStars;
  theCost = aOther.theCost;
  theIncome = aOther.theIncome;
  theCostBoost = aOther.theCostBoost;
  theIncomeBoost = aOther.theIncomeBoost;
  theScore = aOther.theScore;
  theSelectionUtilityAdjustment = aOther.theSelectionUtilityAdjustment;
  theSelectionUtilityActive = aOther.theSelectionUtilityActive;
  theSelectionUtility = aOther.theSelectionUtility;
  theState = aOther.theState;
  theFailed = aOther.theFailed;
  theOutOfMemory = aOther.theOutOfMemory;
  theFailureMessage = aOther.theFailureMessage;
  // Derived from the copied state and not copied itself. A finished copy counts as published, so
  // its clean-up does nothing; in other states the copy stays open and can be run.
  theFinishPublicationState = theState == tsFinished ? tfpsPublished : tfpsOpen;
  for (std::int32_t i = 0; i < aOther.theRestFormats->GetCount(); ++i)
    theRestFormats->Add(aOther.theRestFormats->GetItems(i));
  for (std::int32_t i = 0; i < aOther.theRestSheets->GetCount(); ++i)
    theRestSheets->Add(aOther.theRestSheets->GetItems(i));
  theSheets = aOther.theSheets;
  theFormats = aOther.theFormats;
  theOptimization = aOther.theOptimization;
  theWorkerPool = aOther.theWorkerPool;
  theCumulativeCombinationCount = aOther.theCumulativeCombinationCount;
  theCurrentCombinationCount = aOther.theCurrentCombinationCount;
  theLastAttemptCombinationCount = 0;
  theLastReportedProgress = 0;
  theLastProgressNotificationTick = 0;
  theTotalTries = aOther.theTotalTries;
  theSearchPieces.Assign(aOther.theSearchPieces);
  theStartSheets = aOther.theStartSheets;
  theFreeSheets = aOther.theFreeSheets;
  theStartFormats.Assign(aOther.theStartFormats);
  theFreeFormats.Assign(aOther.theFreeFormats);
  theWeightModifiers = aOther.theWeightModifiers;
  theCutShiftTotalLimitPerMaterial =
      aOther.theCutShiftTotalLimitPerMaterial
          ? std::make_unique<std::map<std::int64_t, std::int32_t>>(*aOther.theCutShiftTotalLimitPerMaterial)
          : nullptr;
  theResultsPerMaterial = aOther.theResultsPerMaterial;
}

void TTask::CalcConfigHash() {
  // The hash covers the configuration key, the start stock, the start demand, the weight modifiers
  // and the cut-shift limits. Whether a limit map exists at all goes in separately, so no map and
  // an empty map give different texts. ReplayCachedAttempt makes the hash part of the context of a
  // cached attempt.
  std::vector<std::pair<std::int64_t, double>> lModifiers(theWeightModifiers.begin(), theWeightModifiers.end());
  std::vector<std::pair<std::int64_t, std::int32_t>> lLimits;
  if (theCutShiftTotalLimitPerMaterial)
    lLimits.assign(theCutShiftTotalLimitPerMaterial->begin(), theCutShiftTotalLimitPerMaterial->end());
  theConfigHash =
      CalcTaskConfigHash(BuildTaskConfigText(theTryConfig.GetKey(), theStartSheets, theStartFormats.Items(), lModifiers,
                                             theCutShiftTotalLimitPerMaterial != nullptr, lLimits));
}

void TTask::CountResultsPerMaterial() {
  // Adds to the counters without clearing them first, so a caller that wants a fresh count has to
  // clear the map. An entry with quantity 3 counts as three results.
  for (std::int32_t i = 0; i < theUsedSheets->Count(); ++i) {
    const TUsedSheet* lUsed = theUsedSheets->GetItem(i);
    theResultsPerMaterial[MaterialIdOf(lUsed->GetSheet())] += lUsed->GetQuantity();
  }
}

TKvTaskWorkerPool& TTask::WorkerPool() {
  // Falls back to the pool shared by the process when the task was given none.
  return theWorkerPool != nullptr ? *theWorkerPool : TKvTaskWorkerPool::Process();
}

void TTask::SetState(TTaskState aValue) {
  if (aValue == theState) return;
  const TTaskState lOld = theState;
  theState = aValue;
  // A failing observer is logged and goes no further, so a state change takes effect in any case.
  // TerminalCleanup and the driving code can therefore rely on the state after this call. SetIndex
  // below, in contrast, lets an exception of its observers through.
  try {
    theOnStateChange.Invoke(this, aValue, lOld);
  } catch (...) {
    LogError(fmt::format("Task {} state observer failed: {}", theNumber,
                         FailureText(std::current_exception(), "Unknown exception")));
  }
}

void TTask::SetIndex(std::int32_t aValue) {
  if (aValue == theIndex) return;
  const std::int32_t lOld = theIndex;
  theIndex = aValue;
  theOnIndexChange.Invoke(this, aValue, lOld);
}

const std::shared_ptr<ISheets>& TTask::GetSheets() const {
  // The lists can be read only from a finished task; before that the call throws.
  if (theState != tsFinished) throw Exception("Cannot get task sheets while it is not finished yet!");
  return theSheets;
}

const std::shared_ptr<IFormats>& TTask::GetFormats() const {
  if (theState != tsFinished) throw Exception("Cannot get task formats while it is not finished yet!");
  return theFormats;
}

// ---- Start and driving loop ------------------------------------------------------------------------------------

bool TTask::TryAcquireThreadBudgetSlot() {
  // A task that already holds a slot keeps it and books nothing a second time. Otherwise the
  // pieces are booked first and the slot taken second, and both must succeed.
  if (theThreadBudgetSlot.Granted() > 0) return true;
  // At least 1 is booked, so a task without pieces still counts as running in the test for other
  // booked pieces.
  const std::int64_t lPieces = std::max<std::int64_t>(theStartFormats.TotalCount(), 1);
  if (!BookRunningPieces(lPieces)) return false;
  TKvBudgetLease lSlot(1);
  if (lSlot.Granted() != 1) {
    // The pieces were booked before the slot was refused; without giving them back the shared
    // total would stay too high and hold up later tasks.
    gRunningTaskPieces.fetch_sub(lPieces);
    return false;
  }
  theThreadBudgetSlot = std::move(lSlot);
  // The booked number is remembered because the start formats could differ by the time of the
  // release; giving back a different number would shift the total for the whole process.
  theBookedPieces = lPieces;
  return true;
}

void TTask::ReleaseThreadBudgetSlot() {
  // Does nothing without a slot, so it may be called twice without taking the pieces off the
  // shared total again.
  if (theThreadBudgetSlot.Granted() == 0) return;
  theThreadBudgetSlot.Release();
  gRunningTaskPieces.fetch_sub(theBookedPieces);
  theBookedPieces = 0;
}

// Brings a task back to the beginning of a run, including one that has finished before. The order
// matters: the used sheets are cleared before the free pieces are rebuilt from them, and the open
// materials are counted once the free sheets and pieces are in place and after the strategy reset,
// which sets that number to 0.
void TTask::ResetRunState() {
  theFinishPublicationState = tfpsOpen;
  thePendingSheetReplacement.reset();
  theStrategy->ResetBookkeeping();
  theLastReportedProgress = 0;
  theLastProgressNotificationTick = 0;
  theTaskLimitReached = false;
  theSheetRetries.clear();
  theMaterialRetries.clear();
  theUsedSheets->Clear();
  theResultsPerMaterial.clear();
  theFreeSheets = theStartSheets;
  RebuildFreeFormats(*theUsedSheets);
  theStackSize = 0;
  theCumulativeCombinationCount = 0;
  theCurrentCombinationCount = 0;
  theSheetProgress = 0;
  theStrategy->theTotalMaterialCount = CountOpenMaterials();
  theActualSheet = nullptr;
  theActualSheetId = -1;
  theBreakSignaled = false;
  theFailed = false;
  theOutOfMemory = false;
  theFinishASAP = false;
  theFailureMessage.clear();
  // The clocks start last, so the time spent on the reset is not charged to the task's time limit.
  theStartTime = TaskDateTimeNow();
  theStartStamp.Update();
}

void TTask::Start() {
  // A missing slot is reported by an exception and leaves the task as it was. A caller that can
  // wait tries TryAcquireThreadBudgetSlot first, and this call then finds the slot already held.
  if (!TryAcquireThreadBudgetSlot()) throw Exception("No optimizer thread-budget slot is available");
  try {
    ResetRunState();
    SetState(tsWorking);
    theOnStart.Invoke(this);
  } catch (...) {
    theFailed = true;
    theFailureMessage = FailureText(std::current_exception(), "Unknown exception while initializing task");
  }
  if (theFailed) {
    TerminalCleanup();
    return;
  }
  bool lPrepared = false;
  try {
    lPrepared = PrepareSheetOrderStrategy();
  } catch (...) {
    theFailed = true;
    theBreakSignaled = true;
    theFailureMessage = FailureText(std::current_exception(), "Unknown exception while preparing sheet-order strategy");
  }
  // False means that there is nothing to place, that the task was stopped or that the preparation
  // failed. In each case the task finishes within Start, so observers can receive its end before
  // this call returns.
  if (lPrepared)
    DriveStrategy();
  else
    TerminalCleanup();
}

bool TTask::PrepareSheetOrderStrategy() { return PrepareNextMaterial(); }

bool TTask::PrepareNextMaterial() {
  // Chooses the next material and builds the strategy for it. Returns false when no material is
  // left with both free stock and free pieces, or when a stop came. On success the baseline, the
  // speculative list and the occurrence tokens are set up for the new material.
  TStrategyState& lS = *theStrategy;
  lS.theSheetOrderStrategy.reset();
  if (!theSheets || !theFormats) return false;
  const std::int32_t lOptionalBelow = OptionalBelow();
  // The first free stock item whose material is not done and still has pieces to place; whether a material has
  // pieces is counted once, not once for each of its stock items.
  std::shared_ptr<IMaterial> lMaterial;
  std::map<std::int64_t, bool> lHasPieces;
  for (const std::int64_t lSheetId : theFreeSheets) {
    const std::shared_ptr<ISheet> lSheet = theSheets->GetById(lSheetId);
    if (!lSheet || !lSheet->GetMaterial()) continue;
    const std::int64_t lMaterialId = lSheet->GetMaterial()->GetId();
    if (lS.theCompletedMaterials.count(lMaterialId) != 0) continue;
    const auto [lHas, lNew] = lHasPieces.try_emplace(lMaterialId, false);
    if (lNew) lHas->second = RemainingPieceCountOf(false, lMaterialId) > 0;
    if (!lHas->second) continue;
    lMaterial = lSheet->GetMaterial();
    break;
  }
  if (!lMaterial || PreparationStopped()) return false;

  TKvSheetOrderContext lContext;
  lContext.MaterialId = lMaterial->GetId();
  lContext.SheetOrder = theTryConfig.theSheetOrder;
  lContext.SmallSheetTriesOn = theTryConfig.theSmallSheetTriesOn;
  lContext.OptionalPriorityBelow = lOptionalBelow;
  lContext.HasStackCutting = lMaterial->GetStackCutting();
  lContext.MaterialKind = lMaterial->GetKind();
  lContext.Search = lS.theOptions;
  // The depth-first stock search replays its prefixes from the attempt cache.
  if (!theAttemptCacheEnabled) lContext.Search.EnableStockDfs = false;
  if (theTryConfig.theMaxTaskTimeOn && theTryConfig.theMaxTaskTimeS > 0)
    lContext.TimeLimitS = std::max(0.0, double(theTryConfig.theMaxTaskTimeS) - double(theStartStamp.GetDiffFromNowS()));
  if (theTryConfig.theMaxSheetTimeOn && theTryConfig.theMaxSheetTimeS > 0)
    lContext.SheetTimeCapS = theTryConfig.theMaxSheetTimeS;
  for (std::size_t i = 0; i < theFreeSheets.size(); ++i) {
    const std::shared_ptr<ISheet> lSheet = theSheets->GetById(theFreeSheets[i]);
    if (!lSheet || MaterialIdOf(lSheet) != lContext.MaterialId) continue;
    TKvSheetOccurrence lO = OccurrenceOf(*lSheet, static_cast<std::int32_t>(i));
    // Every free entry gets its own token, so a stock id listed three times becomes three
    // occurrences that can be consumed and requeued one by one.
    lO.OccurrenceToken = ++lS.theNextToken;
    lContext.Stock.push_back(lO);
    lS.theOccurrences[lO.OccurrenceToken] = lO;
    lS.theRemainingOccurrenceTokens.push_back(lO.OccurrenceToken);
  }
  const TKvStopQuery lStop = [this] { return StopDue(); };
  TKvStopPoll lPoll(&lStop);
  for (const TKvPieceConfig& lCfg : theFreeFormats.Items()) {
    // The stop is asked through a poll because a demand can have very many entries.
    // PreparationStopped then records the stop, so the caller sees the flag and ends the task.
    if (lPoll.Due() && PreparationStopped()) return false;
    if (lCfg.Count <= 0) continue;
    const std::shared_ptr<IFormat> lF = theFormats->GetById(lCfg.Id);
    if (!lF || !lF->GetMaterial() || lF->GetMaterial()->GetId() != lContext.MaterialId) continue;
    if (lF->GetGroup() != 0 || lF->GetOrder() != 0) lContext.HasGroupOrOrder = true;
    TKvSheetOrderDemand lD;
    lD.FormatId = lCfg.Id;
    lD.Count = lCfg.Count;
    lD.Length = static_cast<std::uint32_t>(std::max(0, lF->GetTotalLength()));
    lD.Width = static_cast<std::uint32_t>(std::max(0, lF->GetTotalWidth()));
    lD.Area = lF->GetTotalField();
    lD.Weight = lF->GetWeight();
    lD.EffectivePriority = EffectivePriority(*lF);
    lD.CanRotate = lMaterial->GetCanRotate();
    lD.Ornaments = lF->GetOrnament();
    lContext.Demand.push_back(lD);
  }
  // Snapshots of the result before the material adds anything. A search trajectory returns to this
  // list in RestoreMaterialBaseline, and the count separates the sheets of this material from
  // those placed before it.
  lContext.BaselineMetrics = MaterialMetrics(*theUsedSheets, lContext.MaterialId);
  lS.theMaterialId = lContext.MaterialId;
  lS.theMaterialBaseline.Assign(*theUsedSheets);
  lS.theUsedSheets.Assign(*theUsedSheets);
  lS.theBaselineUsedSheetCount = theUsedSheets->Count();
  lS.theSheetOrderStrategy = CreateSheetOrderStrategy(&lContext);
  return true;
}

bool TTask::SequentialAttemptInFlight() const {
  return theStrategy->theAttemptInFlight && theStrategy->Sequential() != nullptr;
}

bool TTask::SearchAttemptInFlight() const {
  return theStrategy->theAttemptInFlight && theStrategy->Search() != nullptr;
}

// Asks without changing anything, which is why it can serve as the stop query of grouping, worker
// preparation and polls. PreparationStopped is the counterpart that makes a stop permanent.
bool TTask::StopDue() const { return CheckTaskLimit() || (theOptimization != nullptr && theOptimization->StopDue()); }

bool TTask::PreparationStopped() {
  // Turns a due stop into the break flag once and notes whether the task's own limit was the
  // cause. That note later decides between satsTaskLimitReached and satsCancelled. Once set, the
  // flag stays for the rest of the run.
  if (!theBreakSignaled && StopDue()) {
    theBreakSignaled = true;
    theTaskLimitReached = CheckTaskLimit();
  }
  return theBreakSignaled;
}

bool TTask::CheckTaskLimit() const {
  // A limit counts only when it is switched on and greater than 0, so a switched-on limit of 0
  // does not end the task. Combinations or time alone is enough.
  if (theTryConfig.theMaxTaskCombsOn && theTryConfig.theMaxTaskCombs > 0 &&
      GetTotalCombinationCount() >= static_cast<std::uint64_t>(theTryConfig.theMaxTaskCombs))
    return true;
  return theTryConfig.theMaxTaskTimeOn && theTryConfig.theMaxTaskTimeS > 0 &&
         theStartStamp.GetDiffFromNowS() >= theTryConfig.theMaxTaskTimeS;
}

void TTask::DriveStrategy() {
  // Carries out one action after another until there is something to wait for. It returns with a
  // worker running, with a replay pause pending or with the task ended; CompleteWorkerResult and
  // Update call it again to continue. Exceptions of the strategy go to FailController, which ends
  // the task.
  TStrategyState& lS = *theStrategy;
  while (lS.theSheetOrderStrategy && !theBreakSignaled) {
    TKvSheetOrderAction& lAction = lS.theAction;
    bool lHasAction = false;
    try {
      lHasAction = lS.theSheetOrderStrategy->NextAction(lAction);
    } catch (...) {
      FailController(FailureText(std::current_exception(), "Unknown exception while advancing sheet-order strategy"));
      return;
    }
    if (!lHasAction) {
      // A strategy without further actions means that the material is done. FinishMaterial may
      // already have installed the strategy of the next material, and the loop goes on with that
      // one.
      if (FinishMaterial()) continue;
      return;
    }
    switch (lAction.Kind) {
      case soaBeginTrajectory:
        try {
          // The pinned cache entries beyond the prefix that the new trajectory shares with the
          // last one are dropped before the layouts go back to the baseline.
          lS.theCache.TruncatePinnedPrefix(lAction.StableReplayPrefixDepth);
          if (lAction.ResetToMaterialBaseline) RestoreMaterialBaseline();
        } catch (...) {
          FailController(
              FailureText(std::current_exception(), "Unknown exception while beginning strategy trajectory"));
          return;
        }
        break;
      case soaOptimizeStock:
        if (!RunOptimizeStockAction()) return;
        break;
      case soaPublishIncumbent: try { PublishIncumbent();
        } catch (...) {
          FailController(
              FailureText(std::current_exception(), "Unknown exception while publishing strategy incumbent"));
          return;
        }
        break;
      case soaFinishMaterial:
        if (!FinishMaterial()) return;
        break;
      default: break;
    }
  }
  // With a worker still running the clean-up has to wait: the worker is cancelled and Update ends
  // the task when its run is over.
  if (theBreakSignaled && theState != tsFinished && theWorker == nullptr) TerminalCleanup();
}

void TTask::StopAtTaskLimit() {
  theTaskLimitReached = true;
  // A failure while aborting is only logged, because the task is ending anyway and the clean-up
  // below must still run.
  try {
    theStrategy->theSheetOrderStrategy->AbortInFlight();
  } catch (...) {
    LogError(fmt::format("Task {} terminal cleanup failed: {}", theNumber,
                         FailureText(std::current_exception(), "Unknown exception while aborting limited task")));
  }
  TerminalCleanup();
}

void TTask::BeginStockAttempt() {
  TStrategyState& lS = *theStrategy;
  // Marks the attempt as open. CompleteStrategyAttempt accepts a result only while this flag is
  // set, and NextFreeSheetId then offers the stock that the action names and no other.
  lS.theAttemptInFlight = true;
  lS.theCache.SetStableReplayUnavailable(false);
  lS.theLastAttemptMetrics = TKvSheetOrderMetrics();
  theLastAttemptCombinationCount = 0;
  theFinishASAP = false;
  lS.theRequeueMarked = false;
}

bool TTask::RunOptimizeStockAction() {
  // Carries out one attempt as far as it goes without waiting. True means that the attempt was
  // settled at once and the driving loop may ask for the next action; false means that a worker is
  // running, a replay pause is pending or the task has ended.
  TStrategyState& lS = *theStrategy;
  TKvSheetOrderAction& lAction = lS.theAction;
  bool lLimited = false;
  try {
    lLimited = CheckTaskLimit();
  } catch (...) {
    FailController(FailureText(std::current_exception(), "Unknown exception while checking task limit"));
    return false;
  }
  if (lLimited) {
    StopAtTaskLimit();
    return false;
  }
  if (PreparationStopped()) {
    TerminalCleanup();
    return false;
  }
  BeginStockAttempt();
  // Taken before the attempt starts, because identical copies book their pieces inside
  // StartSheetAttempt. Comparing the two totals afterwards shows whether anything was placed
  // without a worker.
  const std::int64_t lPiecesBefore = theFreeFormats.TotalCount();
  bool lWorkerStarted = false;
  try {
    lWorkerStarted = StartSheetAttempt(lAction.AllowIdenticalCopy, lAction.Purpose);
  } catch (...) {
    // The worker may already be taken (an algorithm that cannot be created fails in its Prepare): the
    // controller failure gives it back and ends the task, which would otherwise wait for it forever.
    FailController(FailureText(std::current_exception(), "Unknown exception while starting algorithm worker"));
    return false;
  }
  if (theBreakSignaled && !theFailed) {
    // Stopped while the attempt was prepared: no worker runs, the task ends with what it has.
    TerminalCleanup();
    return false;
  }
  if (!theFailed) {
    try {
      const bool lReplayed = lS.theCache.GetReplayed();
      // A step that must repeat a known prefix has to come from the cache. A fresh search in its
      // place could give a different layout, and the branches compared after it would no longer
      // start from the same state.
      if (lAction.StableReplayRequired && !lAction.StableReplayNewNode && !lReplayed)
        throw EInvalidOpException("DFS prefix did not replay");
      if (lReplayed) return ContinueAfterReplay();
      lS.theReplaysInRow = 0;
      // StartSheetAttempt also returns true when it found nothing to do, and then sets
      // theFinishASAP. Only true without that flag means that a worker is running and the loop has
      // to wait for it.
      if (lWorkerStarted && !theFinishASAP) return false;
      lS.theCache.ClearCurrentAttempt();
      theFinishASAP = false;
      const bool lProgress = lS.Search() != nullptr || theFreeFormats.TotalCount() < lPiecesBefore;
      // No worker ran, so the result shows in the free pieces: 40 before and 32 after means that
      // copies took 8 and the attempt counts as accepted; an unchanged total is reported as no
      // result.
      CompleteStrategyAttempt(lProgress && theFreeFormats.TotalCount() < lPiecesBefore ? satsAccepted : satsNoResult);
      theSheetRetryDeferred = false;
    } catch (...) {
      FailController(FailureText(std::current_exception(), "Unknown exception while completing strategy action"));
      return false;
    }
  }
  if (theFailed && theWorker == nullptr) {
    TerminalCleanup();
    return false;
  }
  return !theFailed;
}

bool TTask::ContinueAfterReplay() {
  TStrategyState& lS = *theStrategy;
  // A replayed layout goes through the same judgement as one from a worker, then the loop
  // continues. After cMaxReplaysInRow of them control returns to the caller, so a long chain of
  // cache hits cannot keep the updates of other tasks waiting.
  lS.theCache.ClearCurrentAttempt();
  FinishStrategyAttempt();
  if (++lS.theReplaysInRow < cMaxReplaysInRow) return true;
  // After that many replays in a row the loop hands over to the next update.
  lS.theReplaysInRow = 0;
  lS.theReplayResumePending = true;
  // A better result that still waits to be published goes out before the pause, so observers do
  // not have to wait for the next update. The strategy must emit it as its very next action;
  // anything else is an error.
  if (TKvSearchSheetOrderStrategy* lSearch = lS.Search(); lSearch && lSearch->HasPendingPublication()) {
    if (!lS.theSheetOrderStrategy->NextAction(lS.theAction) || lS.theAction.Kind != soaPublishIncumbent)
      throw EInvalidOpException("Pending strategy publication was not emitted");
    PublishIncumbent();
  }
  return false;
}

bool TTask::FinishMaterial() {
  // Closes the material and moves on to the next one. True means that a new strategy is in place;
  // false means that the task has ended, whether regularly or by a failure. The material is marked
  // as completed before the preparation, which would otherwise choose it again.
  TStrategyState& lS = *theStrategy;
  try {
    if (lS.theMaterialId >= 0) lS.theCompletedMaterials[lS.theMaterialId] = true;
    lS.theSheetOrderStrategy.reset();
    lS.theAttemptInFlight = false;
    lS.theCache.Clear();
    lS.theMaterialId = -1;
    theActualSheet = nullptr;
    theActualSheetId = -1;
    if (PrepareNextMaterial()) return true;
  } catch (...) {
    FailController(FailureText(std::current_exception(), "Unknown exception while finishing sheet-order material"));
    return false;
  }
  TerminalCleanup();
  return false;
}

void TTask::PublishIncumbent() {
  TStrategyState& lS = *theStrategy;
  // Sequential layouts are written into the task's used sheets while they are found, so there is
  // nothing to copy for them.
  if (lS.theAction.PublishKind == sopkSequentialSheet) return;
  // The ids are collected before the assignment replaces the list. Observers then hear first of
  // the sheets that go and afterwards of the new ones, so they do not see old and new layouts of
  // the same material side by side.
  std::vector<std::int32_t> lDeleted;
  for (std::int32_t i = lS.theBaselineUsedSheetCount; i < theUsedSheets->Count(); ++i)
    lDeleted.push_back(theUsedSheets->GetItem(i)->GetId());
  theUsedSheets->Assign(lS.theUsedSheets);
  theActualSheet = nullptr;
  theActualSheetId = -1;
  for (const std::int32_t lId : lDeleted) theOnSheetDeleted.Invoke(this, lId);
  for (std::int32_t i = lS.theBaselineUsedSheetCount; i < theUsedSheets->Count(); ++i) {
    theOnNewSheet.Invoke(this);
    theOnFoundBetter.Invoke(this, theUsedSheets->GetItem(i)->GetId());
  }
}

void TTask::RestoreMaterialBaseline() {
  // Takes the material back to where it began, for a new trajectory of the search. The free pieces
  // are rebuilt before the free sheets, because RebuildFreeSheets keeps stock according to the
  // smallest piece still free. The counters per material are rebuilt from the baseline, which
  // still holds the sheets of earlier materials.
  TStrategyState& lS = *theStrategy;
  lS.theUsedSheets.Assign(lS.theMaterialBaseline);
  lS.theBaselineUsedSheetCount = lS.theUsedSheets.Count();
  RebuildFreeFormats(lS.theUsedSheets);
  RebuildFreeSheets();
  theResultsPerMaterial.clear();
  for (std::int32_t i = 0; i < lS.theUsedSheets.Count(); ++i) {
    const TUsedSheet* lUsed = lS.theUsedSheets.GetItem(i);
    theResultsPerMaterial[MaterialIdOf(lUsed->GetSheet())] += lUsed->GetQuantity();
  }
  theSheetRetries.clear();
  theMaterialRetries.clear();
  theStackSize = 0;
  theActualSheet = nullptr;
  theActualSheetId = -1;
}

void TTask::DrainTerminalPublication() {
  TStrategyState& lS = *theStrategy;
  // Saves the best result of a search that was interrupted before it could publish it. It has to
  // run while the strategy exists; TerminalCleanup therefore calls it before the step that resets
  // the strategy.
  TKvSearchSheetOrderStrategy* lSearch = lS.Search();
  if (lSearch == nullptr || !lSearch->HasPendingPublication()) return;
  lS.theAction.Clear();
  if (!lSearch->NextAction(lS.theAction) || lS.theAction.Kind != soaPublishIncumbent ||
      lS.theAction.PublishKind != sopkMaterialIncumbent)
    throw EInvalidOpException("Search strategy did not emit its pending terminal publication");
  PublishIncumbent();
}

TKvSheetOrderMetrics TTask::MaterialMetrics(const TUsedSheets& aList, std::int64_t aMaterialId) const {
  return MaterialMetrics(aList, aMaterialId, 0, aList.Count());
}

TKvSheetOrderMetrics TTask::MaterialMetrics(const TUsedSheets& aList, std::int64_t aMaterialId, std::int32_t aFrom,
                                            std::int32_t aTo) const {
  TKvSheetOrderMetrics lM;
  lM.Valid = true;
  // Covers the entries from aFrom up to but not including aTo, with both ends held inside the
  // list. The metrics are marked valid even when no sheet of the material is in the range, so an
  // empty result compares as zero and not as missing.
  for (std::int32_t i = std::max(aFrom, 0); i < std::min(aTo, aList.Count()); ++i) {
    const TUsedSheet* lUsed = aList.GetItem(i);
    if (MaterialIdOf(lUsed->GetSheet()) != aMaterialId) continue;
    AddSheetMetrics(*lUsed, lM);
  }
  return lM;
}

void TTask::AddSheetMetrics(const TUsedSheet& aUsed, TKvSheetOrderMetrics& aMetrics) const {
  // Adds one layout to running totals, each figure multiplied by the layout's quantity. Several
  // calls on the same metrics add up to the figures of a whole list, so a caller that wants a
  // single layout must pass fresh metrics.
  const std::int32_t lQ = aUsed.GetQuantity();
  const std::int32_t lOptionalBelow = OptionalBelow();
  const TUsedFormats& lFormats = aUsed.GetUsedFormats();
  for (std::int32_t j = 0; j < lFormats.Count(); ++j) {
    const TUsedFormat* lF = lFormats.GetItem(j);
    if (!lF || !lF->theFormat) continue;
    aMetrics.PlacedCount += lQ;
    aMetrics.PiecesArea += lF->theFormat->GetTotalField() * lQ;
    aMetrics.WeightScore += std::max(0.0, lF->theFormat->GetWeight()) * lQ;
    const std::int32_t lP = EffectivePriority(*lF->theFormat);
    aMetrics.PriorityScore += std::int64_t(lP) * lQ;
    // With a threshold of 3 a piece of priority 2 is optional and one of priority 3 mandatory. A
    // threshold below 1 makes every piece mandatory.
    if (lOptionalBelow < 1 || lP >= lOptionalBelow) {
      aMetrics.MandatoryPlacedCount += lQ;
      AddMandatoryPlacement(aMetrics.MandatoryPriorityTiers, lP, lQ);
    } else {
      aMetrics.OptionalPlacedCount += lQ;
    }
  }
  // Reusable remnants as the layout marks them.
  const TWaste& lWaste = aUsed.GetWaste();
  for (std::int32_t j = 0; j < lWaste.Count(); ++j) {
    const TWasteRect& lRect = lWaste.GetItem(j);
    if (!aUsed.IsReusable(lRect)) continue;
    aMetrics.ReusableWasteArea += std::int64_t(lRect.GetLength()) * lRect.GetWidth() * lQ;
    aMetrics.ReusableCount += lQ;
  }
  // The cuts the layout holds, computed once when it holds none (they stay with the layout).
  std::int32_t lCutCount = 0;
  double lCutLength = 0;
  try {
    // The const is cast away because calculating the cuts stores them in the layout.
    const_cast<TUsedSheet&>(aUsed).GetCutsInfo(lCutCount, lCutLength);
  } catch (const std::bad_alloc&) {
    throw;  // out of memory: the attempt fails rather than being judged on a part of its figures
  } catch (...) {
    lCutLength = 0;  // a layout whose cuts cannot be computed is judged without them
  }
  aMetrics.CutLength += std::llround(std::max(0.0, lCutLength)) * lQ;
  aMetrics.StockCount += lQ;
  if (aUsed.GetSheet()) aMetrics.UsableArea += aUsed.GetSheet()->GetField() * lQ;
  // Worked out from the totals so far and assigned, not added, so it is right after each further
  // layout. With 10 of usable area, 7 of pieces and 1 of reusable remnants, 2 are left; the lower
  // bound keeps overlapping figures from giving a negative waste.
  aMetrics.PlainWasteArea =
      std::max<std::int64_t>(0, aMetrics.UsableArea - aMetrics.PiecesArea - aMetrics.ReusableWasteArea);
  aMetrics.SelectionUtility += aUsed.GetSelectionUtilityAdjustment() * lQ;
  aMetrics.SelectionUtilityActive = aMetrics.SelectionUtilityActive || aUsed.GetSelectionUtilityActive();
  // The money the layout makes (as the task's totals count it), plus the placed piece area of this layout in
  // square metres, so that without prices the result that places more is the better one.
  double lMoney = (aUsed.GetIncome() + aUsed.GetIncomeBoost() - aUsed.GetCost() - aUsed.GetCostBoost()) * lQ;
  if (aUsed.GetSheet() && aUsed.GetSheet()->GetPriority() != 10) lMoney += aUsed.CalcStockPriorityAdjustment();
  // Summed again for this layout alone, because aMetrics.PiecesArea may already hold the pieces of
  // other layouts.
  std::int64_t lPiecesArea = 0;
  for (std::int32_t j = 0; j < lFormats.Count(); ++j)
    if (const TUsedFormat* lF = lFormats.GetItem(j); lF && lF->theFormat) lPiecesArea += lF->theFormat->GetTotalField();
  // Pieces covering two square metres on a layout of quantity 3 add 6 to the score, on top of the
  // money.
  aMetrics.Score += lMoney + double(lPiecesArea) * lQ / double(cKvSquareMetreArea);
}

TKvSheetAttemptView TTask::AttemptView() const {
  // Describes the current attempt to the cache. The view points to theSearchPieces, and its
  // functions capture the task and the strategy, so it is meant for the call at hand and must not
  // be kept beyond them.
  const TStrategyState& lS = *theStrategy;
  const TKvSheetOrderAction& lAction = lS.theAction;
  TKvSheetAttemptView lView;
  lView.StockSheetId = lAction.Stock.SheetId;
  lView.StableReplayRequired = lAction.StableReplayRequired;
  lView.StableReplayNewNode = lAction.StableReplayNewNode;
  lView.StableReplayPrefixDepth = lAction.StableReplayPrefixDepth;
  lView.StableReplayPrefixIndex = lAction.StableReplayPrefixIndex;
  lView.FreeSheets = theFreeSheets;
  lView.FreeFormats = theFreeFormats.Items();
  lView.SearchPieces = &theSearchPieces;
  lView.PassesCaptureGate = [this](const TUsedSheet& aSolution) { return PassesSearchCaptureGate(aSolution); };
  // The comparison of two layouts is set only for a search strategy. It measures each layout on
  // its own, from empty metrics.
  if (const TKvSearchSheetOrderStrategy* lSearch = lS.Search())
    lView.SearchMetricsBetterThan = [this, lSearch](const TUsedSheet& aCandidate, const TUsedSheet& aBest) {
      TKvSheetOrderMetrics lCandidate, lBest;
      lCandidate.Valid = lBest.Valid = true;
      AddSheetMetrics(aCandidate, lCandidate);
      AddSheetMetrics(aBest, lBest);
      return lSearch->SearchMetricsBetterThan(lCandidate, lBest);
    };
  return lView;
}

bool TTask::PlacesExclusiveMandatoryPiece(const TUsedSheet* aUsedSheet) const {
  // Without calculated sheet fits nothing is known about where else a piece could go, and the
  // answer is no. Otherwise the mandatory formats on the layout are looked up among those that fit
  // only the sheet on offer.
  if (aUsedSheet == nullptr || !theSearchPieces.GetHasSheetFits()) return false;
  std::vector<std::int64_t> lIds;
  const TUsedFormats& lFormats = aUsedSheet->GetUsedFormats();
  for (std::int32_t i = 0; i < lFormats.Count(); ++i)
    if (const TUsedFormat* lF = lFormats.GetItem(i); lF && lF->theFormat && IsMandatoryFormat(lF->theFormat))
      lIds.push_back(lF->theFormat->GetId());
  return theSearchPieces.AnyExclusiveToOfferedSheet(lIds);
}

bool TTask::PassesSearchCaptureGate(const TUsedSheet& aSolution) const {
  const TStrategyState& lS = *theStrategy;
  // The candidate is not in the speculative list here, so all layouts added since the baseline
  // count as earlier ones. FinishStrategyAttempt asks the same question for a layout that is in
  // the list and has to leave it out.
  const TKvSheetOrderMetrics lPrior =
      MaterialMetrics(lS.theUsedSheets, lS.theMaterialId, lS.theBaselineUsedSheetCount, lS.theUsedSheets.Count());
  TKvSheetOrderMetrics lAttempt;
  lAttempt.Valid = true;
  AddSheetMetrics(aSolution, lAttempt);
  return TKvSearchSheetOrderStrategy::PassesCaptureGate(lS.theAction, lAttempt, lPrior, lS.theOptions,
                                                        PlacesExclusiveMandatoryPiece(&aSolution));
}

void TTask::FinishSearchWorkerResult() {
  TStrategyState& lS = *theStrategy;
  // Compares the time the worker really took with the window it was given and smooths the result
  // into theAttemptUtilization. CalcSheetTimeWindow passes that figure on, so windows that are
  // regularly not used up influence the later ones.
  if (!theSheetWorkerStartStamp.IsEmpty() && theSheetWorkerWindowS > 0)
    theAttemptUtilization = SmoothedEfficiency(
        theSheetWorkerWindowS, static_cast<double>(theSheetWorkerStartStamp.GetDiffFromNowS()), theAttemptUtilization);
  // The result is stored before the attempt is finished. Finishing can delete the layout and takes
  // its pieces off the free list, and the cached entry has to describe the state the attempt
  // started from.
  const TKvSheetAttemptView lView = AttemptView();
  lS.theCache.StoreAttemptResult(lS.theAction.StableReplayRequired && lS.theAction.StableReplayNewNode, theActualSheet,
                                 lView, theBreakSignaled, SearchAttemptInFlight());
  FinishStrategyAttempt();
}

void TTask::FinishStrategyAttempt() {
  TStrategyState& lS = *theStrategy;
  // Judges the layout of a search attempt, from a worker or from the cache, and reports the status
  // to the strategy. An accepted layout stays in the speculative list and its pieces leave the
  // free list; in the other cases it is dropped and the free pieces remain as they were.
  lS.theLastAttemptMetrics = TKvSheetOrderMetrics();
  const auto lDrop = [&] {
    lS.theUsedSheets.DeleteById(theActualSheet->GetId());
    theActualSheet = nullptr;
    theActualSheetId = -1;
  };
  // After a stop the layout is dropped without being judged, as it may be unfinished. The strategy
  // gets the status first and is then told to abort.
  if (theBreakSignaled) {
    if (theActualSheet != nullptr) lDrop();
    CompleteStrategyAttempt(theTaskLimitReached ? satsTaskLimitReached : satsCancelled);
    if (lS.theSheetOrderStrategy) lS.theSheetOrderStrategy->AbortInFlight();
    return;
  }
  if (theActualSheet != nullptr && theActualSheet->GetUsedFormats().Count() == 0) {
    // The stock id is read before the drop, because the layout no longer exists when the message
    // is written.
    const std::int64_t lStockId = theActualSheet->GetSheet() ? theActualSheet->GetSheet()->GetId() : theActualSheetId;
    lDrop();
    try {
      ZrApplication().Log().Error(
          fmt::format("Task {} discarded an empty speculative layout for stock {}", theNumber, lStockId));
    } catch (...) {
      ZrDebugOutput("Failed to log a discarded empty speculative layout\n");
    }
  }
  std::uint8_t lStatus = satsNoResult;
  if (theActualSheet != nullptr) {
    // The attempt's own layout is already in the list. Its index ends the range of earlier
    // layouts, so the gate does not compare the attempt with figures that contain it.
    const std::int32_t lIndex = lS.theUsedSheets.FindById(theActualSheet->GetId());
    const TKvSheetOrderMetrics lPrior =
        MaterialMetrics(lS.theUsedSheets, lS.theMaterialId, lS.theBaselineUsedSheetCount, lIndex);
    TKvSheetOrderMetrics lAttempt;
    lAttempt.Valid = true;
    AddSheetMetrics(*theActualSheet, lAttempt);
    const TKvSheetAttemptView lView = AttemptView();
    if (TKvSheetAttemptCache::FitsCurrentStock(theActualSheet, lView) &&
        TKvSearchSheetOrderStrategy::PassesCaptureGate(lS.theAction, lAttempt, lPrior, lS.theOptions,
                                                       PlacesExclusiveMandatoryPiece(theActualSheet))) {
      TakePlacedPieces(*theActualSheet, 1);
      ++theResultsPerMaterial[lS.theMaterialId];
      theTryNo = 0;
      lStatus = satsAccepted;
    } else {
      lDrop();
      lStatus = satsRejected;
    }
  }
  CompleteStrategyAttempt(lStatus);
}

std::int32_t TTask::CalcSheetTimeWindow() const {
  // Result 0 means that no window applies. A window needs an open attempt, a task time limit and a
  // strategy that shares the remaining time. The sheet time limit is the cap when one is set,
  // otherwise the whole task time.
  const TStrategyState& lS = *theStrategy;
  if (!lS.theSheetOrderStrategy || !lS.theAttemptInFlight) return 0;
  // The window shares what is left of the task's time among the attempts the strategy still plans.
  if (!theTryConfig.theMaxTaskTimeOn || theTryConfig.theMaxTaskTimeS <= 0) return 0;
  if (!lS.theSheetOrderStrategy->UsesRemainingTimeWindow()) return 0;
  const std::int32_t lCap = theTryConfig.theMaxSheetTimeOn && theTryConfig.theMaxSheetTimeS > 0
                                ? theTryConfig.theMaxSheetTimeS
                                : theTryConfig.theMaxTaskTimeS;
  const TKvSheetTimeWindow lWindow{double(theTryConfig.theMaxTaskTimeS), double(theStartStamp.GetDiffFromNowS())};
  std::vector<double> lDurations, lWeights;
  lS.theSheetOrderStrategy->RemainingWork(lDurations, lWeights);
  TKvSheetTimeCapRequest lRequest;
  lRequest.Windows = std::span<const TKvSheetTimeWindow>(&lWindow, 1);
  lRequest.PlannedAttempts = lS.theSheetOrderStrategy->EstimateRemainingAttempts();
  lRequest.ExtraAttempts = lS.theSheetOrderStrategy->GetContext().OtherMaterialAttempts;
  lRequest.Efficiency = theAttemptUtilization;
  lRequest.Weights = lWeights;
  lRequest.Durations = lDurations;
  lRequest.CapS = lCap;
  return SheetTimeCap(lRequest);
}

double TTask::GetRemainingTimeS() const {
  // The tightest of the limits of optimization, job and task; infinity when none is set. The
  // result can be negative once a limit has passed. The task's own limit joins in only after the
  // start stamp is set.
  double lRemaining = theOptimization ? theOptimization->GetRemainingTimeS() : std::numeric_limits<double>::infinity();
  if (theJob) lRemaining = std::min(lRemaining, theJob->GetRemainingTimeS());
  if (theTryConfig.theMaxTaskTimeOn && theTryConfig.theMaxTaskTimeS > 0 && !theStartStamp.IsEmpty())
    lRemaining = std::min(lRemaining, double(theTryConfig.theMaxTaskTimeS) - double(theStartStamp.GetDiffFromNowS()));
  return lRemaining;
}

TKvSheetBudget TTask::CalcSheetBudget(const ISheet& aSheet) const {
  TKvSheetBudgetRequest lRequest;
  lRequest.DynMethodSwitchS = theTryConfig.theDynMethodSwitchOn ? theTryConfig.theDynMethodSwitch : 0.0;
  lRequest.RemainingS = GetRemainingTimeS();
  // Elapsed time and areas matter only under a time limit, so they are filled in only for a finite
  // remainder. theFreePieceArea comes from FillSearchPieces, which must have run for this sheet
  // before.
  if (std::isfinite(lRequest.RemainingS)) {
    lRequest.TaskElapsedS = double(theStartStamp.GetDiffFromNowS());
    lRequest.SheetArea = double(aSheet.GetLength()) * double(aSheet.GetWidth());
    lRequest.PieceArea = theFreePieceArea;
  }
  return TKvSheetTimeBudget::SheetBudget(lRequest);
}

std::int32_t TTask::RemainingPieceCountOf(bool aMandatoryOnly, std::int64_t aMaterialId) const {
  if (!theFormats) return 0;
  const std::int32_t lOptionalBelow = OptionalBelow();
  // Summed in 64 bits and cut to the largest 32-bit value at the end, so an enormous demand
  // reports a very large count and not a negative one.
  std::int64_t lCount = 0;
  for (const TKvPieceConfig& lCfg : theFreeFormats.Items()) {
    if (lCfg.Count <= 0) continue;
    const std::shared_ptr<IFormat> lF = theFormats->GetById(lCfg.Id);
    if (!lF || !OfMaterial(*lF, aMaterialId)) continue;
    if (aMandatoryOnly && lOptionalBelow >= 1 && EffectivePriority(*lF) < lOptionalBelow) continue;
    lCount += lCfg.Count;
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(lCount, INT32_MAX));
}

void TTask::CompleteStrategyAttempt(std::uint8_t aStatus) {
  TStrategyState& lS = *theStrategy;
  // Without an open attempt the call does nothing, so a path that has already settled its attempt
  // cannot report it a second time.
  if (!lS.theSheetOrderStrategy || !lS.theAttemptInFlight) return;
  TKvSheetOrderAttemptResult lResult;
  lResult.Status = static_cast<TKvSheetAttemptStatus>(aStatus);
  lResult.RemainingTotalCount = RemainingPieceCountOf(false, lS.theMaterialId);
  // Without optional pieces every piece is mandatory.
  lResult.RemainingMandatoryCount =
      OptionalBelow() >= 1 ? RemainingPieceCountOf(true, lS.theMaterialId) : lResult.RemainingTotalCount;
  lResult.StableReplayUnavailable = lS.theCache.GetStableReplayUnavailable();
  // Search attempts are measured on the speculative list from the baseline onwards, sequential
  // ones on the task's own list. theActualSheet must still point to the layout for an accepted
  // attempt, so it may be reset only after this call.
  const TUsedSheets& lList = lS.Search() != nullptr ? lS.theUsedSheets : *theUsedSheets;
  lResult.CumulativeMetrics =
      lS.Search() != nullptr ? MaterialMetrics(lList, lS.theMaterialId, lS.theBaselineUsedSheetCount, lList.Count())
                             : MaterialMetrics(lList, lS.theMaterialId);
  TKvSheetOrderMetrics lAttempt;
  lAttempt.Valid = true;
  if (theActualSheet != nullptr && aStatus == satsAccepted) AddSheetMetrics(*theActualSheet, lAttempt);
  lResult.AttemptMetrics = lAttempt;
  lS.theLastAttemptMetrics = lAttempt;
  lResult.WorkConsumed = theLastAttemptCombinationCount;
  // The state certificate serves the search strategy's stock search; the sequential strategy reads none of it.
  if (lS.Sequential() == nullptr) {
    std::vector<TKvAttemptPieceConfig> lFree(theFreeFormats.Items().begin(), theFreeFormats.Items().end());
    const TKvAttemptStateCertificate lCert = BuildAttemptStateCertificate(lFree, theFreeSheets);
    lResult.StateCertificateAvailable = lCert.Available;
    lResult.RemainingDemandKey = lCert.RemainingDemandKey;
    lResult.RemainingStockKey = lCert.RemainingStockKey;
    for (const TKvAttemptPieceConfig& lD : lCert.RemainingDemand)
      lResult.RemainingDemandCertificate.push_back({lD.Id, lD.Count, lD.Rotation, lD.Mirrored, lD.Weight, lD.Order});
    lResult.RemainingStockCertificate = lCert.RemainingStock;
  }
  // The attempt is closed before the strategy receives the result, so code that runs during
  // CompleteAttempt no longer finds an attempt in flight.
  lS.theAttemptInFlight = false;
  lS.theCache.SetStableReplayUnavailable(false);
  theLastAttemptCombinationCount = 0;
  lS.theSheetOrderStrategy->CompleteAttempt(lResult);
}

void TTask::CollectExtraTokens(std::int32_t aCount) {
  TStrategyState& lS = *theStrategy;
  lS.theExtraConsumedTokens.clear();
  const TKvSheetOccurrence& lStock = lS.theAction.Stock;
  std::int32_t lNeeded =
      aCount - static_cast<std::int32_t>(std::count(theFreeSheets.begin(), theFreeSheets.end(), lStock.SheetId));
  if (lNeeded <= 0) return;
  auto& lTokens = lS.theRemainingOccurrenceTokens;
  if (auto lOwn = std::find(lTokens.begin(), lTokens.end(), lStock.OccurrenceToken); lOwn != lTokens.end()) {
    lTokens.erase(lOwn);
    --lNeeded;
  }
  for (auto lIt = lTokens.begin(); lNeeded > 0 && lIt != lTokens.end();) {
    const auto lOcc = lS.theOccurrences.find(*lIt);
    if (lOcc != lS.theOccurrences.end() && lOcc->second.SheetId == lStock.SheetId) {
      lS.theExtraConsumedTokens.push_back(*lIt);
      lIt = lTokens.erase(lIt);
      --lNeeded;
    } else {
      ++lIt;
    }
  }
}

void TTask::ConsumeExtraTokens() {
  TStrategyState& lS = *theStrategy;
  // Tells the sequential strategy which further occurrences the stack copies used up. The callers
  // do this after CompleteStrategyAttempt and before driving on, so the next action cannot name
  // stock that is gone.
  if (lS.theExtraConsumedTokens.empty()) return;
  if (TKvSequentialSheetOrderStrategy* lSeq = lS.Sequential()) lSeq->ConsumeOccurrenceTokens(lS.theExtraConsumedTokens);
  lS.theExtraConsumedTokens.clear();
}

void TTask::RequeueOccurrence() {
  TStrategyState& lS = *theStrategy;
  const TKvSheetOccurrence& lStock = lS.theAction.Stock;
  auto& lTokens = lS.theRemainingOccurrenceTokens;
  // The token is put back only when it is missing, so an occurrence cannot appear twice among the
  // remaining ones.
  if (std::find(lTokens.begin(), lTokens.end(), lStock.OccurrenceToken) == lTokens.end())
    lTokens.push_back(lStock.OccurrenceToken);
  if (TKvSequentialSheetOrderStrategy* lSeq = lS.Sequential()) lSeq->RequeueOccurrence(lStock);
}

void TTask::RebuildStrategyRemainingStock() {
  TStrategyState& lS = *theStrategy;
  TKvSequentialSheetOrderStrategy* lSeq = lS.Sequential();
  if (lSeq == nullptr) return;
  // The occurrences still free: per sheet id as many of its remaining tokens as free entries are left.
  std::map<std::int64_t, std::int32_t> lFree;
  // Matches tokens with entries. With free sheets 7, 7, 9 and three remaining tokens of stock 7,
  // the first two are kept and the third is dropped. The occurrence of the current action is
  // skipped, as its attempt is over.
  for (const std::int64_t lId : theFreeSheets) ++lFree[lId];
  std::vector<TKvSheetOccurrence> lRemaining;
  std::vector<std::int64_t> lKept;
  for (const std::int64_t lToken : lS.theRemainingOccurrenceTokens) {
    const auto lOcc = lS.theOccurrences.find(lToken);
    if (lOcc == lS.theOccurrences.end() || lOcc->second.OccurrenceToken == lS.theAction.Stock.OccurrenceToken) continue;
    std::int32_t& lLeft = lFree[lOcc->second.SheetId];
    if (lLeft <= 0) continue;
    --lLeft;
    lRemaining.push_back(lOcc->second);
    lKept.push_back(lToken);
  }
  lS.theRemainingOccurrenceTokens = lKept;
  // The strategy gets the shortened stock together with the sheet order of the try configuration,
  // which it needs to arrange the new list.
  lSeq->ReplaceRemainingStock(lRemaining, theTryConfig.theSheetOrder, theTryConfig.theSmallSheetTriesOn);
}

// ---- Sheet attempt -----------------------------------------------------------------------------------------------

TUsedSheets& TTask::AttemptUsedSheets() {
  // Search attempts must not touch the task's result before they are published, so the worker's
  // layouts go into the speculative list for them.
  return SearchAttemptInFlight() ? theStrategy->theUsedSheets : *theUsedSheets;
}

std::int64_t TTask::SheetMaterialId(std::int64_t aSheetId) const {
  return theSheets ? MaterialIdOf(theSheets->GetById(aSheetId)) : -1;
}

bool TTask::IsMandatoryFormat(const std::shared_ptr<IFormat>& aFormat) const {
  const std::int32_t lBelow = OptionalBelow();
  // With a threshold set, a missing format is not mandatory; without one the format is not even
  // looked at.
  return lBelow < 1 || (aFormat && EffectivePriority(*aFormat) >= lBelow);
}

std::int32_t TTask::MandatoryPlacementCount(const TUsedSheet* aUsedSheet) const {
  if (aUsedSheet == nullptr) return 0;
  std::int32_t lCount = 0;
  const TUsedFormats& lFormats = aUsedSheet->GetUsedFormats();
  for (std::int32_t i = 0; i < lFormats.Count(); ++i) {
    const TUsedFormat* lF = lFormats.GetItem(i);
    // Counts placements and not formats: a layout of quantity 2 that holds the same mandatory
    // format three times gives 6.
    if (lF && lF->theFormat && IsMandatoryFormat(lF->theFormat)) lCount += aUsedSheet->GetQuantity();
  }
  return lCount;
}

bool TTask::MandatoryPiecesRemain() const {
  // Without optional pieces this is true even when no piece is left. Callers have to test for an
  // empty demand themselves or, as StartNextSheet does, rely on the attempt to find out that there
  // is nothing to place.
  if (OptionalBelow() < 1) return true;
  for (const TKvPieceConfig& lCfg : theFreeFormats.Items())
    if (lCfg.Count >= 1 && theFormats && IsMandatoryFormat(theFormats->GetById(lCfg.Id))) return true;
  return false;
}

std::int32_t TTask::CountOpenMaterials() const {
  if (!theSheets || !theFormats) return 0;
  // Counts the materials that have both free stock and free mandatory pieces. GetProgress divides
  // by this number, so it is taken once at the start of the run and not while materials are being
  // used up.
  std::set<std::int64_t> lSheetMaterials;
  for (const std::int64_t lId : theFreeSheets) lSheetMaterials.insert(SheetMaterialId(lId));
  std::set<std::int64_t> lOpen;
  for (const TKvPieceConfig& lCfg : theFreeFormats.Items()) {
    if (lCfg.Count < 1) continue;
    const std::shared_ptr<IFormat> lF = theFormats->GetById(lCfg.Id);
    if (!lF || !lF->GetMaterial() || !IsMandatoryFormat(lF)) continue;
    if (lSheetMaterials.count(lF->GetMaterial()->GetId()) != 0) lOpen.insert(lF->GetMaterial()->GetId());
  }
  return static_cast<std::int32_t>(lOpen.size());
}

void TTask::RebuildFreeFormats(const TUsedSheets& aUsedSheets) {
  // Starts from the full demand and takes off what the given layouts hold. The quantity matters: a
  // layout of quantity 3 removes its pieces three times.
  theFreeFormats.Assign(theStartFormats);
  theFreeFormats.SortByOrder();
  for (std::int32_t i = 0; i < aUsedSheets.Count(); ++i)
    TakePlacedPieces(*aUsedSheets.GetItem(i), aUsedSheets.GetItem(i)->GetQuantity());
}

void TTask::TakePlacedPieces(const TUsedSheet& aUsedSheet, std::int32_t aTimes) {
  const TUsedFormats& lFormats = aUsedSheet.GetUsedFormats();
  for (std::int32_t i = 0; i < lFormats.Count(); ++i) {
    const TUsedFormat* lF = lFormats.GetItem(i);
    // One call for each placement. A layout with four pieces of format 5 and aTimes 2 makes four
    // calls that remove 2 each, 8 pieces together.
    if (lF && lF->theFormat) theFreeFormats.DeleteById(lF->theFormat->GetId(), aTimes);
  }
}

void TTask::RebuildFreeSheets() {
  // Derives the free stock anew from the start list instead of undoing single steps. Entries used
  // by a layout are left out, as is stock too small for every free piece of its material. The
  // order of the start list is kept.
  theFreeSheets.clear();
  if (!theSheets || !theFormats) return;
  // Smallest piece sides per material of the free pieces.
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> lSmallest;
  for (const TKvPieceConfig& lCfg : theFreeFormats.Items()) {
    if (lCfg.Count <= 0) continue;
    const std::shared_ptr<IFormat> lF = theFormats->GetById(lCfg.Id);
    if (!lF || !lF->GetMaterial()) continue;
    // The short and the long side are minimized separately. Pieces of 500 x 300 and 900 x 100 give
    // 100 and 500, a size that no piece has. A sheet below it fits none of them; one above it may
    // still turn out useless later.
    const std::int64_t lA = std::min(lF->GetTotalLength(), lF->GetTotalWidth());
    const std::int64_t lB = std::max(lF->GetTotalLength(), lF->GetTotalWidth());
    auto [lIt, lNew] = lSmallest.try_emplace(lF->GetMaterial()->GetId(), lA, lB);
    if (!lNew) {
      lIt->second.first = std::min(lIt->second.first, lA);
      lIt->second.second = std::min(lIt->second.second, lB);
    }
  }
  // Each start entry is one stock item; the items the result holds already are not free.
  std::map<std::int64_t, std::int32_t> lUsed;
  // While a strategy exists, its speculative list tells which stock is taken; without one it is
  // the task's own result.
  const TUsedSheets& lList = theStrategy->theAttemptInFlight || theStrategy->theSheetOrderStrategy
                                 ? theStrategy->theUsedSheets
                                 : *theUsedSheets;
  for (std::int32_t i = 0; i < lList.Count(); ++i)
    if (lList.GetItem(i)->GetSheet()) lUsed[lList.GetItem(i)->GetSheet()->GetId()] += lList.GetItem(i)->GetQuantity();
  for (const std::int64_t lId : theStartSheets) {
    // Each used quantity cancels one start entry. With stock 7 listed three times and used twice,
    // the first two entries are skipped and the third stays free.
    if (std::int32_t& lU = lUsed[lId]; lU > 0) {
      --lU;
      continue;
    }
    const std::shared_ptr<ISheet> lSheet = theSheets->GetById(lId);
    const auto lSizes = lSmallest.find(MaterialIdOf(lSheet));
    if (lSizes == lSmallest.end()) continue;
    std::int64_t lL = 0, lW = 0;
    UsableSize(*lSheet, lL, lW);
    if (std::min(lL, lW) >= lSizes->second.first && std::max(lL, lW) >= lSizes->second.second)
      theFreeSheets.push_back(lId);
  }
}

std::int64_t TTask::NextFreeSheetId() {
  // Returns -1 when no stock can be used. INT32_MAX stands for no limit on the results per
  // material.
  const std::int32_t lLimit = theOptimization ? theOptimization->GetMaxResultsPerMaterial() : INT32_MAX;
  const auto lLimitReached = [&](std::int64_t aSheetId) {
    if (lLimit == INT32_MAX) return false;
    const auto lIt = theResultsPerMaterial.find(SheetMaterialId(aSheetId));
    return lIt != theResultsPerMaterial.end() && lIt->second >= lLimit;
  };
  // In a strategy attempt the action has fixed the stock, and a different sheet would falsify the
  // strategy's account. The stock is therefore taken as named or not at all.
  if (theStrategy->theAttemptInFlight && theStrategy->theSheetOrderStrategy) {
    const std::int64_t lId = theStrategy->theAction.Stock.SheetId;
    if (std::find(theFreeSheets.begin(), theFreeSheets.end(), lId) == theFreeSheets.end()) return -1;
    return lLimitReached(lId) ? -1 : lId;
  }
  while (!theFreeSheets.empty() && lLimitReached(theFreeSheets.front())) theFreeSheets.erase(theFreeSheets.begin());
  return theFreeSheets.empty() ? -1 : theFreeSheets.front();
}

void TTask::PruneUnusableFreeSheets() {
  if (!theSheets || theFreeSheets.empty()) return;
  TKvPieceSizesPerMaterial lSizes;
  if (theOptimization)
    theOptimization->CalcPieceSizes(theFormats, theFreeFormats, lSizes);
  else
    CalcFreePieceSizes(theFormats, theFreeFormats, lSizes);
  std::set<std::int64_t> lSeen;
  // Runs backwards while std::erase takes out all entries of an id, so the index can end up behind
  // the end. For 4, 9, 4, 4 with 4 unusable, the first step leaves only 9; the indexes 2 and 1 are
  // then skipped and index 0 tests the 9.
  for (std::size_t i = theFreeSheets.size(); i-- > 0;) {
    if (i >= theFreeSheets.size()) continue;
    const std::int64_t lId = theFreeSheets[i];
    if (!lSeen.insert(lId).second) continue;
    const std::shared_ptr<ISheet> lSheet = theSheets->GetById(lId);
    bool lUsable = false;
    if (lSheet) {
      const auto lM = lSizes.find(MaterialIdOf(lSheet));
      if (lM != lSizes.end()) {
        std::int64_t lL = 0, lW = 0;
        UsableSize(*lSheet, lL, lW);
        // The structure of the sheet chooses the list to test against, as a piece may lie
        // differently depending on it. Stock without a sheet or without free pieces of its
        // material stays unusable and is removed.
        switch (lSheet->GetOrnament()) {
          case oNone: lUsable = AnySizeFits(lM->second.NoStructure, lL, lW); break;
          case oByWidth: lUsable = AnySizeFits(lM->second.ByWidth, lL, lW); break;
          case oByLength: lUsable = AnySizeFits(lM->second.ByLength, lL, lW); break;
          default: throw Exception("Unknown sheet structure!");
        }
      }
    }
    if (!lUsable) std::erase(theFreeSheets, lId);
  }
}

bool TTask::TryIdenticalCopy(const std::shared_ptr<ISheet>& aSheet, const std::string& aAlgorithmName) {
  // Repeats the latest layout on the same stock without a new search, by raising its quantity.
  // Only that latest layout is considered: when it does not qualify, the search for an older one
  // is not continued. True means that at least one copy was made and its stock and pieces are
  // booked.
  TUsedSheets& lList = *theUsedSheets;
  for (std::int32_t i = lList.Count(); i-- > 0;) {
    TUsedSheet* lUsed = lList.GetItem(i);
    if (!lUsed->GetSheet() || lUsed->GetSheet()->GetId() != aSheet->GetId()) continue;
    if (!TKvAlgorithm::CanCopySheetQuantity(aAlgorithmName, *lUsed) || lUsed->GetSelectionUtilityActive()) return false;
    if (MandatoryPlacementCount(lUsed) <= 0 && OptionalBelow() >= 1) return false;
    std::map<std::int64_t, std::int32_t> lPlacements;
    const TUsedFormats& lFormats = lUsed->GetUsedFormats();
    for (std::int32_t j = 0; j < lFormats.Count(); ++j)
      if (const TUsedFormat* lF = lFormats.GetItem(j); lF && lF->theFormat) ++lPlacements[lF->theFormat->GetId()];
    if (lPlacements.empty()) return false;
    std::int32_t lCopies = INT32_MAX;
    for (const auto& [lId, lCount] : lPlacements)
      lCopies = std::min(lCopies, theFreeFormats.GetPieceCountById(lId) / lCount);
    std::int32_t lMade = 0;
    for (std::int32_t c = 0; c < lCopies; ++c) {
      const auto lEntry = std::find(theFreeSheets.begin(), theFreeSheets.end(), aSheet->GetId());
      // The pieces may allow more copies than there are sheets of this stock, so the loop ends
      // with the last entry.
      if (lEntry == theFreeSheets.end()) break;
      theFreeSheets.erase(lEntry);
      lUsed->SetQuantity(lUsed->GetQuantity() + 1);
      for (const auto& [lId, lCount] : lPlacements) theFreeFormats.DeleteById(lId, lCount);
      ++theResultsPerMaterial[MaterialIdOf(aSheet)];
      ++lMade;
    }
    return lMade > 0;
  }
  return false;
}

bool TTask::StackPieces(std::int32_t aStackSize) {
  // Cutting a stack yields every placed piece once per sheet, so one search piece has to stand for
  // aStackSize real ones. Formats with fewer pieces than that cannot fill a stack and are dropped;
  // false means that this holds for all of them and the list is unchanged.
  std::map<const IFormat*, std::int32_t> lCounts;
  for (std::int32_t i = 0; i < theSearchPieces.GetCount(); ++i) ++lCounts[theSearchPieces[i]->GetFormat().get()];
  std::map<const IFormat*, std::int32_t> lToUse;
  for (const auto& [lF, lCount] : lCounts)
    if (lCount >= aStackSize) lToUse[lF] = (lCount / aStackSize) * aStackSize;
  if (lToUse.empty()) return false;
  theStackSize = aStackSize;
  std::int64_t lSum = 0;
  for (std::int32_t i = 0; i < theSearchPieces.GetCount();) {
    TKvAlgorithmPiece* lPiece = theSearchPieces[i];
    const auto lIt = lToUse.find(lPiece->GetFormat().get());
    if (lIt == lToUse.end() || lIt->second <= 0) {
      theSearchPieces.Delete(i);
      continue;
    }
    const std::int32_t lLeft = lIt->second--;
    // For six pieces lLeft runs from 6 to 1. The pieces at 6, 5, 3 and 2 are deleted and leave
    // their weight in lSum, and those at 4 and 1 stay and take the sum over. The index moves on
    // only for a kept piece, because a deletion brings the next one to the same place.
    if ((lLeft - 1) % aStackSize != 0) {
      lSum += lPiece->GetWeight();
      theSearchPieces.Delete(i);
      continue;
    }
    lPiece->SetWeight(lPiece->GetWeight() + lSum);
    lSum = 0;
    ++i;
  }
  return true;
}

void TTask::ComputeSheetFits(const std::shared_ptr<ISheet>& aSheet, const std::shared_ptr<IMaterial>& aMaterial) {
  theSearchPieces.ClearSheetFits();
  // The fits serve strategy attempts; elsewhere they stay cleared. They tell for each free format
  // whether it fits the sheet on offer and which other stock would take it.
  if (!theStrategy->theAttemptInFlight || !theStrategy->theSheetOrderStrategy) return;
  const auto lStockOf = [](const ISheet& aS, std::int32_t aCount) {
    std::int64_t lL = 0, lW = 0;
    UsableSize(aS, lL, lW);
    return TKvStockFitStock{aS.GetOrnament(), lL, lW, aCount};
  };
  std::vector<TKvStockFitStock> lOthers;
  // The entry of the sheet on offer has already been taken off the free list by StartSheetAttempt,
  // so it is not counted among the other stock. Further entries of the same id are.
  for (const TKvSheetIdCount& lC : CountSheetIds(theFreeSheets)) {
    const std::shared_ptr<ISheet> lS = theSheets->GetById(lC.SheetId);
    if (lS && MaterialIdOf(lS) == aMaterial->GetId()) lOthers.push_back(lStockOf(*lS, lC.Count));
  }
  std::vector<TKvStockFitPiece> lPieces;
  std::vector<std::shared_ptr<IFormat>> lFormats;
  std::unordered_set<std::int64_t> lSeen;
  lSeen.reserve(theFreeFormats.Items().size());
  for (const TKvPieceConfig& lCfg : theFreeFormats.Items()) {
    if (lCfg.Count <= 0 || !lSeen.insert(lCfg.Id).second) continue;
    std::shared_ptr<IFormat> lF = theFormats->GetById(lCfg.Id);
    if (!lF || !OfMaterial(*lF, aMaterial->GetId())) continue;
    const auto [lLength, lWidth] = std::pair{lF->GetTotalLength(), lF->GetTotalWidth()};
    lPieces.push_back({lCfg.Id, lLength, lWidth, lF->GetOrnament()});
    lFormats.push_back(std::move(lF));
  }
  std::vector<TKvAlgorithmSheetFit> lFits =
      BuildSheetFits(aMaterial->GetKind(), lPieces, lStockOf(*aSheet, 1), lOthers);
  // Fits and formats are matched by position, since lPieces and lFormats were filled side by side.
  // A step that skips a piece must skip its format as well.
  for (std::size_t i = 0; i < lFits.size() && i < lFormats.size(); ++i) lFits[i].Format = std::move(lFormats[i]);
  theSearchPieces.TakeSheetFits(std::move(lFits));
}

bool TTask::StartSheetAttempt(bool aAllowIdenticalCopy, TSheetOptimizationPurpose aPurpose) {
  // Prepares one sheet and starts the worker for it. True ends the caller's search for something
  // to do: a worker is running, or theFinishASAP says that nothing is left. False means that this
  // sheet was settled without a worker, by copies, a replay, a failed stack or a stop, and the
  // caller has to look at the flags.
  TStrategyState& lS = *theStrategy;
  ResetSheetClocks();
  const bool lStrategyAttempt = lS.theSheetOrderStrategy && lS.theAttemptInFlight;
  // A strategy has its own view of the stock, which must not shrink behind its back. Pruning is
  // therefore left to attempts outside of one.
  if (!lStrategyAttempt) PruneUnusableFreeSheets();
  const std::int64_t lSheetId = NextFreeSheetId();
  if (lSheetId < 0) {
    theFinishASAP = true;
    return true;
  }
  const std::shared_ptr<ISheet> lSheet = theSheets->GetById(lSheetId);
  if (!lSheet) throw EListError("Item not found");
  const std::shared_ptr<IMaterial> lMaterial = lSheet->GetMaterial();
  if (!lMaterial) throw EArgumentNilException("Material");
  theActualSheetId = lSheetId;
  const std::string lAlgorithmName = TdmCommonBase::GetSheetAlgorithmName(lSheet);

  // Copies come before the stock entry is taken and the pieces are listed, because
  // TryIdenticalCopy takes its own entries off the free list. A stacked layout is not copied here.
  if (aAllowIdenticalCopy && theStackSize == 0 && TryIdenticalCopy(lSheet, lAlgorithmName)) return false;

  // Only one entry is removed, even when the stock is listed several times. PrepareStack and
  // TakeStackCopies count on this when they look for the other sheets of a stack.
  if (const auto lEntry = std::find(theFreeSheets.begin(), theFreeSheets.end(), lSheetId);
      lEntry != theFreeSheets.end())
    theFreeSheets.erase(lEntry);
  lS.theGroups.Clear();
  // Each step of the preparation may take long for many pieces: the stop is asked after each.
  const TKvSearchPieceSet lPieces = FillSearchPieces(*lSheet, *lMaterial);
  if (PreparationStopped()) return false;
  if (!PrepareStack(*lSheet, *lMaterial, lSheetId)) return false;

  if (theSearchPieces.GetCount() > 0) {
    ComputeSheetFits(lSheet, lMaterial);
    if (PreparationStopped()) return false;
    GroupSearchPieces(*lSheet, lMaterial, lAlgorithmName);
    if (PreparationStopped()) return false;
    const std::int32_t lCutShift = CutShiftTotalLimit(*lMaterial);
    // The cache is asked only after the pieces, the stack and the groups are complete, as they are
    // part of the state a cached attempt is compared with.
    if (ReplayCachedAttempt(lAlgorithmName, lSheetId, lCutShift, aPurpose)) return false;
    return StartWorker(lSheet, lAlgorithmName, lCutShift, aPurpose);
  }

  // No piece can go on this sheet now. If a group limit was the reason, the stock is queued again
  // for later. If there is demand of other materials, false lets the caller try further stock;
  // otherwise the task has nothing more to do here.
  if (lPieces.GroupLimited) RetrySheetLater(lSheetId);
  if (lPieces.Foreign) return false;
  theFinishASAP = true;
  return true;
}

void TTask::ResetSheetClocks() {
  theSheetStartTime = TaskDateTimeNow();
  theSheetStartStamp.Update();
  theSheetTimeWindowS = 0;
  theSheetBudget = TKvSheetBudget();
  // The worker's own clock stays empty until StartWorker sets it, so the time for grouping and
  // preparation does not count against the window or the budget. The sheet clock above does
  // include it.
  theSheetWorkerStartStamp.SetValue(0);
  theSheetWorkerWindowS = 0;
  theSheetRetryDeferred = false;
}

TKvSearchPieceSet TTask::FillSearchPieces(const ISheet& aSheet, const IMaterial& aMaterial) {
  theSearchPieces.Clear();
  theSearchPieces.ClearSheetFits();
  std::vector<TKvSearchDemand> lDemand;
  std::vector<std::shared_ptr<IFormat>> lFormats;
  std::optional<std::int64_t> lMissing;
  theFreePieceArea = 0;
  for (const TKvPieceConfig& lCfg : theFreeFormats.Items()) {
    // Only a count of 0 is skipped. A negative one still reaches the builder but adds nothing to
    // the area.
    if (lCfg.Count == 0) continue;
    std::shared_ptr<IFormat> lF = theFormats->GetById(lCfg.Id);
    if (!lF) {
      lMissing = lCfg.Id;
      break;
    }
    // Adds up the free pieces of all materials, not only of this sheet's, since the time budget
    // shares the remaining time of the whole task.
    if (lCfg.Count > 0) theFreePieceArea += double(lF->GetTotalField()) * lCfg.Count;
    lDemand.push_back(SearchDemandOf(lCfg, *lF, aMaterial.GetId(), theWeightModifiers));
    lFormats.push_back(std::move(lF));
  }
  const TKvSearchSheet lSheet{aMaterial.GetKind(), aMaterial.GetCanRotate(), aMaterial.GetCanMirror(),
                              aSheet.GetOrnament()};
  // The entries before a missing format are built first: a weight fault among them is the one reported.
  TKvSearchPieceSet lSet = BuildSearchPieces(lSheet, lDemand);
  if (lMissing) throw Exception(fmt::format("Current task demand references missing format {}.", *lMissing));
  // One piece per unit of quantity: a stop leaves the list short, and the attempt is then given up.
  const TKvStopQuery lStop = [this] { return StopDue(); };
  TKvStopPoll lPoll(&lStop);
  for (const TKvSearchPiece& lP : lSet.Pieces)
    for (std::int32_t c = 0; c < lP.Count; ++c) {
      if (lPoll.Due()) return lSet;
      theSearchPieces.Add(std::make_unique<TKvAlgorithmPiece>(lFormats[lP.Demand], lP.Mirrored, lP.Rotation, lP.Allowed,
                                                              lP.RotationStep, lP.Weight, lP.Group, lP.Order));
    }
  return lSet;
}

bool TTask::PrepareStack(const ISheet& aSheet, const IMaterial& aMaterial, std::int64_t aSheetId) {
  // True lets the attempt go on, either as a stack or as a single sheet when the material or the
  // stock asks for no stack.
  theStackSize = 0;
  if (!aMaterial.GetStackCutting() || aSheet.GetStackSize() < 2 || !aSheet.IsStandard()) return true;
  const std::int32_t lStack = static_cast<std::int32_t>(aSheet.GetStackSize());
  // The current entry is already off the list, so a stack of 4 needs 3 more. When the sheets or
  // the pieces do not suffice, all entries of this stock are removed, because a later attempt
  // would meet the same shortage.
  const bool lEnough = std::count(theFreeSheets.begin(), theFreeSheets.end(), aSheetId) >= lStack - 1;
  if (lEnough && StackPieces(lStack)) return true;
  theStackSize = 0;
  std::erase(theFreeSheets, aSheetId);
  return false;
}

bool TTask::PreGroupingAsked(std::int64_t aMaterialId) const {
  // Any format of the material still demanded that carries algorithm data asks: had only the first one decided, a
  // job whose first piece carries none would join grouped pieces into blocks with any other.
  for (const TKvPieceConfig& lCfg : theFreeFormats.Items()) {
    if (lCfg.Count == 0) continue;
    const std::shared_ptr<IFormat> lF = theFormats->GetById(lCfg.Id);
    if (!lF || !lF->GetMaterial() || lF->GetMaterial()->GetId() != aMaterialId) continue;
    // Missing data and an empty object both count as no algorithm data.
    const std::string lData = lF->GetAlgorithmData() ? lF->GetAlgorithmData()->GetData() : std::string();
    if (!lData.empty() && lData != "{}") return true;
  }
  return false;
}

std::vector<TKvAlgorithmFormatIdentity> TTask::PreGroupingIdentities(const std::shared_ptr<IMaterial>& aMaterial,
                                                                     const std::string& aAlgorithmName) {
  std::vector<TKvAlgorithmFormatIdentity> lIdentities;
  // An empty result means that there are no identities to respect. That is the case when the
  // algorithm has no such policy or no demanded format of the material carries algorithm data.
  if (!TKvAlgorithm::HasPreGroupingPolicy(aAlgorithmName) || !PreGroupingAsked(aMaterial->GetId())) return lIdentities;
  const auto lDemandOf = [&](const TKvPieceConfigList& aList, const char* aMessage) {
    std::vector<TKvAlgorithmDemandItem> lDemand;
    for (const TKvPieceConfig& lCfg : aList.Items()) {
      if (lCfg.Count <= 0) continue;
      const std::shared_ptr<IFormat> lF = theFormats->GetById(lCfg.Id);
      // The message is chosen at run time, so fmt::runtime is needed to get past the compile-time
      // check of the format string.
      if (!lF) throw Exception(fmt::format(fmt::runtime(aMessage), lCfg.Id));
      if (lF->GetMaterial() && lF->GetMaterial()->GetId() == aMaterial->GetId()) lDemand.push_back({lF, lCfg.Count});
    }
    return lDemand;
  };
  const auto lOriginal = lDemandOf(theStartFormats, "Original task demand references missing format {}.");
  theSearchPieces.SetCurrentDemand(lDemandOf(theFreeFormats, "Current task demand references missing format {}."));
  // The original demand joins the search pieces only when identities could be built, while the
  // current one is set in either case.
  if (TKvAlgorithm::TryBuildPreGroupingIdentities(aAlgorithmName, lOriginal, theSearchPieces, aMaterial, theTryConfig,
                                                  lIdentities))
    theSearchPieces.SetOriginalDemand(lOriginal);
  return lIdentities;
}

void TTask::GroupSearchPieces(const ISheet& aSheet, const std::shared_ptr<IMaterial>& aMaterial,
                              const std::string& aAlgorithmName) {
  // Comes before the two exits below, because the call also stores the demand with the search
  // pieces. An algorithm that does no grouping here still needs it.
  const std::vector<TKvAlgorithmFormatIdentity> lIdentities = PreGroupingIdentities(aMaterial, aAlgorithmName);
  if (!TKvAlgorithm::AlgorithmGroupsPieces(aAlgorithmName)) return;
  // The kinds of identical pieces only serve the grouping: a try without it makes no blocks (and none to reduce).
  if (!theTryConfig.theOptimizationLevels.Contains(olGrouping)) return;
  TStrategyState& lS = *theStrategy;
  const TKvStopQuery lStop = [this] { return StopDue(); };
  lS.theGroups.Prepare(aMaterial, theSearchPieces, lIdentities, &lStop);
  // A stop leaves the kinds of pieces incomplete. The groups must not be built on them, and the
  // caller sees the same flag and gives up the attempt.
  if (PreparationStopped()) return;
  if (!theTryConfig.theDynMethodSwitchOn || lS.theGroups.NeedGrouping(aSheet))
    lS.theGroups.Group(aSheet, cDefaultMaxGroupPieces, cDefaultMaxGroupFieldPercent, &lStop);
  lS.theGroups.Reduce(aSheet);
}

std::int32_t TTask::CutShiftTotalLimit(const IMaterial& aMaterial) const {
  // A material without a limit stays without one, even when the task carries a value for it. The
  // task's value can only replace a limit that exists.
  if (aMaterial.GetCutShiftTotalLimit() <= 0) return 0;
  if (theCutShiftTotalLimitPerMaterial) {
    const auto lIt = theCutShiftTotalLimitPerMaterial->find(aMaterial.GetId());
    if (lIt != theCutShiftTotalLimitPerMaterial->end()) return lIt->second;
  }
  return aMaterial.GetCutShiftTotalLimit();
}

bool TTask::ReplayCachedAttempt(const std::string& aAlgorithmName, std::int64_t aSheetId, std::int32_t aCutShift,
                                TSheetOptimizationPurpose aPurpose) {
  TStrategyState& lS = *theStrategy;
  // Cleared first, so that a miss leaves no layout of an earlier attempt behind. Only search
  // attempts use the cache; for others the call ends here with false and a worker runs.
  theActualSheet = nullptr;
  lS.theCache.ClearCurrentAttempt();
  if (!SearchAttemptInFlight() || !theAttemptCacheEnabled) return false;
  const TKvSheetAttemptView lView = AttemptView();
  const TKvAttemptContext lContext{aAlgorithmName, aSheetId,     theConfigHash,
                                   aCutShift,      theStackSize, static_cast<std::int32_t>(aPurpose)};
  if (lS.theCache.PrepareAttempt(lContext, lView) &&
      lS.theCache.TryReplayCachedAttempt(lView, [&](const TUsedSheet& aSolution) -> const TUsedSheet* {
        // The cached layout enters the speculative list as a copy, just as a worker's layout
        // would. From there FinishStrategyAttempt treats both alike.
        theActualSheet = lS.theUsedSheets.AddCopy(&aSolution, -1);
        return theActualSheet;
      })) {
    theLastAttemptCombinationCount = 0;
    theCurrentCombinationCount = 0;
    ++theAttemptCacheHits;
    return true;
  }
  // A pinned step has no fallback. Searching anew could give another layout than the one its
  // branch was built on, so the miss is an error.
  if (lS.theAction.StableReplayRequired && !lS.theAction.StableReplayNewNode)
    throw EInvalidOpException("Pinned DFS prefix cache miss");
  return false;
}

bool TTask::StartWorker(const std::shared_ptr<ISheet>& aSheet, const std::string& aAlgorithmName,
                        std::int32_t aCutShift, TSheetOptimizationPurpose aPurpose) {
  TStrategyState& lS = *theStrategy;
  // The worker of an earlier preparation is used again if the task still holds one. From here on
  // it belongs to the task until ReleaseWorker.
  if (theWorker == nullptr) theWorker = WorkerPool().AllocateWorker();
  if (lS.theCache.GetKey() != 0) {
    lS.theCache.CountMiss();
    ++theAttemptCacheMisses;
  }
  // The configuration for the sheet is rewritten below, and a worker that is still busy with the
  // previous one must not see it change.
  if (!theWorker->IsIdle()) throw Exception("Sheet try configuration rewritten while the worker is not idle");
  theSheetTryConfig = theTryConfig;
  theSheetTimeWindowS = CalcSheetTimeWindow();
  // A calculated window takes the place of the sheet time limit in the worker's copy of the
  // configuration. theTryConfig itself is left alone, so the next sheet starts from the original
  // values again.
  if (theSheetTimeWindowS > 0) theSheetTryConfig.theMaxSheetTimeS = theSheetTimeWindowS;
  // Under a time limit the attempt takes its share of the time left and switches its method sooner.
  theSheetBudget = CalcSheetBudget(*aSheet);
  if (theSheetBudget.WindowS > 0) {
    if (theSheetTryConfig.theDynMethodSwitchOn) theSheetTryConfig.theDynMethodSwitch = theSheetBudget.DynMethodSwitchS;
    if (theSheetBudget.FastMethod) theSheetTryConfig.theOptimizationLevels.Include(olOnlyFastMethod);
  }
  const TKvStopQuery lStop = [this] { return StopDue(); };
  theWorker->Prepare(aSheet, aAlgorithmName, theSheetTryConfig, theSearchPieces, 1, aCutShift, aPurpose, &lStop);
  // Preparing many pieces can take long enough for a stop to arrive. The worker has not been
  // started yet and goes straight back to the pool.
  if (PreparationStopped()) {
    ReleaseWorker();
    return false;
  }
  // The time the attempt is expected to use: the calculated window, else the sheet limit, else 0
  // for none. GetProgress and the utilization measurement divide by it or compare with it.
  theSheetWorkerWindowS = theSheetTimeWindowS >= 1         ? theSheetTimeWindowS
                          : theTryConfig.theMaxSheetTimeOn ? theTryConfig.theMaxSheetTimeS
                                                           : 0;
  theSheetWorkerStartStamp.Update();
  theWorker->Start();
  ++theWorkerRunCount;
  // A task can be paused between two sheets, when it has no worker. The new one is paused at once
  // so that the pause holds.
  if (theSuspended) theWorker->Pause();
  return true;
}

void TTask::RetrySheetLater(std::int64_t aSheetId) {
  // The number of retries per stock is limited; without that, a sheet that keeps failing on its
  // group limit would come round forever.
  if (theFreeSheets.empty() || theSheetRetries[aSheetId] >= MaxSheetRetries()) return;
  ++theSheetRetries[aSheetId];
  theFreeSheets.push_back(aSheetId);
  std::size_t lMoves = 0;
  const std::size_t lMaxMoves = theFreeSheets.size() - 1;
  // Turns the list until another stock is at the front. From 7, 7, 9, 7 two moves make 9, 7, 7, 7.
  // At most size - 1 moves are made, which is enough to have seen every entry.
  while (lMoves < lMaxMoves && theFreeSheets.front() == aSheetId) {
    std::rotate(theFreeSheets.begin(), theFreeSheets.begin() + 1, theFreeSheets.end());
    ++lMoves;
  }
  // All entries are the same stock, so there is nothing to try in between and a retry would meet
  // the same situation. The list is emptied. Otherwise the flag tells StartNextSheet that an
  // unshortened list is no standstill.
  if (lMoves == lMaxMoves && theFreeSheets.front() == aSheetId)
    theFreeSheets.clear();
  else
    theSheetRetryDeferred = true;
}

void TTask::StartNextSheet(bool aAllowIdenticalCopy) {
  bool lAllow = aAllowIdenticalCopy;
  // Goes through the free stock outside of a strategy until a worker runs. Copies are tried only
  // in the first round. A round that neither shortened the list nor queued a retry has made no
  // progress, and the loop ends instead of repeating it.
  while (MandatoryPiecesRemain() && !theFreeSheets.empty()) {
    const std::size_t lBefore = theFreeSheets.size();
    if (StartSheetAttempt(lAllow, sopNormal)) return;
    if (theBreakSignaled) break;
    lAllow = false;
    if (theFreeSheets.size() >= lBefore && !theSheetRetryDeferred) break;
  }
  theFinishASAP = true;
}

void TTask::EndSheetAttempt() {
  // A suspended worker is resumed before the cancel, so it can reach the point where it notices
  // it. Only the attempt ends here; its result comes in through Update as usual.
  if (theSuspended) Resume();
  if (theWorker != nullptr) theWorker->Cancel();
}

void TTask::CalcTaskMoney() {
  theUsedSheets->CalcMoneyAndScore(theIncome, theCost, theIncomeBoost, theCostBoost, theScore);
  // The utility adjustments are summed here by quantity, as CalcMoneyAndScore does not return
  // them. The selection utility is the score plus that sum.
  theSelectionUtilityAdjustment = 0;
  theSelectionUtilityActive = false;
  for (std::int32_t i = 0; i < theUsedSheets->Count(); ++i) {
    const TUsedSheet* lU = theUsedSheets->GetItem(i);
    theSelectionUtilityAdjustment += lU->GetQuantity() * lU->GetSelectionUtilityAdjustment();
    theSelectionUtilityActive = theSelectionUtilityActive || lU->GetSelectionUtilityActive();
  }
  theSelectionUtility = theScore + theSelectionUtilityAdjustment;
}

void TTask::DeleteCurrentSheet(bool aDiscard) {
  if (theActualSheet == nullptr) return;
  // The id is read first, because the deletion ends the life of the layout and the observers still
  // need it.
  const std::int32_t lId = theActualSheet->GetId();
  TUsedSheets* lList = theActualSheet->GetList();
  if (lList != nullptr) lList->DeleteById(lId);
  theActualSheetId = -1;
  theActualSheet = nullptr;
  // Without aDiscard the stock stays used up: its entry was removed when the attempt began and is
  // not put back. With it the free list is rebuilt from the start stock, which makes the sheet
  // available again.
  if (aDiscard) RebuildFreeSheets();
  theOnSheetDeleted.Invoke(this, lId);
}

// ---- Worker result ----------------------------------------------------------------------------------------------

void TTask::CompleteWorkerResult() {
  // Decides what follows from a successful run. The caller must have released the worker before,
  // since most paths start the next attempt from here. The depth counts nested calls, and its
  // guard lowers it again on every way out, exceptions included.
  ++theCompletionDepth;
  struct TDepth {
    std::int32_t& theDepth;
    ~TDepth() { --theDepth; }
  } lDepth{theCompletionDepth};
  const std::int32_t lOptionalBelow = OptionalBelow();

  if (SearchAttemptInFlight()) {
    CompleteSearchWorkerResult();
    return;
  }
  const bool lSequential = SequentialAttemptInFlight();
  if (theBreakSignaled) {
    CompleteBrokenAttempt(lSequential, lOptionalBelow);
    return;
  }
  DiscardEmptyLayout();
  if (theActualSheet != nullptr) {
    CompletePublishedSheet(lSequential, lOptionalBelow);
    return;
  }

  // The worker left no layout.
  std::erase(theFreeSheets, theActualSheetId);
  if (lSequential) {
    CompleteStrategyAttempt(satsNoResult);
    ConsumeExtraTokens();
    RebuildStrategyRemainingStock();
    DriveStrategy();
  } else if (theFreeSheets.empty()) {
    TerminalCleanup();
  } else {
    StartNextSheet(true);
  }
}

void TTask::CompleteSearchWorkerResult() {
  try {
    FinishSearchWorkerResult();
  } catch (...) {
    // In a nested call the failure is passed on, so that only the outermost call runs
    // FailController and the task is not ended twice.
    if (theCompletionDepth > 1) throw;
    FailController(FailureText(std::current_exception(), "Unknown exception while finalizing strategy worker result"));
    return;
  }
  if (theBreakSignaled) {
    TerminalCleanup();
    return;
  }
  DriveStrategy();
}

void TTask::CompleteBrokenAttempt(bool aSequential, std::int32_t aOptionalBelow) {
  if (aSequential) {
    // A layout with a mandatory piece is kept; so is any layout when no piece is optional.
    if (theActualSheet != nullptr && theActualSheet->GetUsedFormats().Count() > 0 &&
        (MandatoryPlacementCount(theActualSheet) > 0 || aOptionalBelow < 1)) {
      TakePlacedPieces(*theActualSheet, 1);
      ++theResultsPerMaterial[MaterialIdOf(theActualSheet->GetSheet())];
      theMaterialRetries[MaterialIdOf(theActualSheet->GetSheet())] = 0;
      theTryNo = 0;
      // Reset without deleting the layout, which stays in the result. GetProgress leaves out one
      // sheet of theActualSheet as unfinished, and CompleteStrategyAttempt adds no attempt figures
      // without it.
      theActualSheet = nullptr;
      theActualSheetId = -1;
    } else {
      DeleteCurrentSheet(false);
    }
    CompleteStrategyAttempt(theTaskLimitReached ? satsTaskLimitReached : satsCancelled);
    theStrategy->theSheetOrderStrategy->AbortInFlight();
  }
  TerminalCleanup();
}

void TTask::DiscardEmptyLayout() {
  if (theActualSheet == nullptr || theActualSheet->GetUsedFormats().Count() != 0) return;
  const std::int32_t lId = theActualSheet->GetId();
  const std::int64_t lStockId = theActualSheet->GetSheet() ? theActualSheet->GetSheet()->GetId() : theActualSheetId;
  theActualSheet->GetList()->DeleteById(lId);
  theActualSheet = nullptr;
  // The stock id is kept although the layout is gone, because CompleteWorkerResult goes on to
  // remove the stock with this id from the free list.
  theActualSheetId = lStockId;
  try {
    ZrApplication().Log().Warning(
        fmt::format("Task {} discarded an empty layout published for stock {}", theNumber, lStockId));
  } catch (...) {
    ZrDebugOutput("Failed to log a discarded empty layout\n");
  }
  theOnSheetDeleted.Invoke(this, lId);
}

bool TTask::RequeueForGroupedPieces(std::int64_t aMaterialId, std::int64_t aStockId) {
  // Holds a layout back when it contains no grouped piece, grouped pieces of its material are
  // still free and different stock is available. All three must hold; without other stock a wait
  // would change nothing.
  bool lFreeGrouped = false;
  for (const TKvPieceConfig& lCfg : theFreeFormats.Items()) {
    if (lCfg.Count <= 0) continue;
    const std::shared_ptr<IFormat> lF = theFormats->GetById(lCfg.Id);
    if (lF && lF->GetGroup() != 0 && lF->GetMaterial() && lF->GetMaterial()->GetId() == aMaterialId)
      lFreeGrouped = true;
  }
  bool lPlacedGrouped = false;
  const TUsedFormats& lFormats = theActualSheet->GetUsedFormats();
  for (std::int32_t i = 0; i < lFormats.Count(); ++i)
    if (const TUsedFormat* lF = lFormats.GetItem(i); lF && lF->theFormat && lF->theFormat->GetGroup() != 0)
      lPlacedGrouped = true;
  const bool lOtherStock =
      std::any_of(theFreeSheets.begin(), theFreeSheets.end(), [&](std::int64_t aId) { return aId != aStockId; });
  if (!lFreeGrouped || lPlacedGrouped || !lOtherStock) return false;
  // The stock goes to the end and the list is turned until another stock is in front. The retry
  // counter of the material limits how often this can happen, and theRequeueMarked makes
  // CompleteRejectedSheet return the occurrence to the strategy.
  theFreeSheets.push_back(aStockId);
  for (std::size_t m = 0; m + 1 < theFreeSheets.size() && theFreeSheets.front() == aStockId; ++m)
    std::rotate(theFreeSheets.begin(), theFreeSheets.begin() + 1, theFreeSheets.end());
  ++theMaterialRetries[aMaterialId];
  theStrategy->theRequeueMarked = true;
  return true;
}

void TTask::CompletePublishedSheet(bool aSequential, std::int32_t aOptionalBelow) {
  // Settles a layout that the worker left in the task's own list. Stock and pieces are booked only
  // after it has passed the mandatory test, the wait for grouped pieces and the observers, so a
  // rejected layout has nothing to undo on the piece list.
  TStrategyState& lS = *theStrategy;
  const std::int64_t lMaterialId = MaterialIdOf(theActualSheet->GetSheet());
  const std::int64_t lStockId = theActualSheet->GetSheet() ? theActualSheet->GetSheet()->GetId() : theActualSheetId;
  // With optional pieces in play, a layout made up of optional ones alone does not justify a
  // sheet.
  bool lRejected = aOptionalBelow >= 1 && MandatoryPlacementCount(theActualSheet) == 0;
  bool lDiscard = false;
  // A layout without any grouped piece waits while grouped pieces and other stock remain, a limited number of times.
  if (!lRejected && theMaterialRetries[lMaterialId] < MaxConflictRetries())
    lRejected = RequeueForGroupedPieces(lMaterialId, lStockId);
  if (!lRejected && (!aSequential || lS.theAction.InvokeCompletionCallback)) {
    theOnSheetComplete.Invoke(this, theActualSheet, lDiscard, lRejected);
    if (thePendingSheetReplacement) {
      if (lRejected) {
        thePendingSheetReplacement.reset();
      } else {
        // A prepared replacement takes the layout's place in the list, so the pointer and the
        // stock id have to be renewed. After a rejection the replacement is thrown away, because
        // its layout is deleted.
        theActualSheet = theActualSheet->GetList()->ReplaceWithPrepared(theActualSheet, thePendingSheetReplacement);
        theActualSheetId = theActualSheet->GetSheet() ? theActualSheet->GetSheet()->GetId() : -1;
      }
    }
  }
  if (lRejected) {
    CompleteRejectedSheet(aSequential, lDiscard);
    return;
  }
  MergeWithEqualEarlierSheet();
  ++theResultsPerMaterial[lMaterialId];
  theMaterialRetries[lMaterialId] = 0;
  theTryNo = 0;
  // One sheet is booked here, also after a merge that has raised the quantity of an earlier
  // layout. The further sheets of a stack follow in TakeStackCopies.
  TakePlacedPieces(*theActualSheet, 1);
  // The strategy is asked again even when pieces or stock have run out, because further materials
  // may follow and it is DriveStrategy that moves on to them.
  if (theFreeFormats.TotalCount() == 0 || theFreeSheets.empty()) {
    if (aSequential) {
      CompleteStrategyAttempt(satsAccepted);
      ConsumeExtraTokens();
      DriveStrategy();
    } else {
      TerminalCleanup();
    }
    return;
  }
  TakeStackCopies(aSequential, lMaterialId, lStockId);
  if (aSequential) {
    CompleteStrategyAttempt(satsAccepted);
    ConsumeExtraTokens();
    DriveStrategy();
  } else if (MandatoryPiecesRemain()) {
    StartNextSheet(true);
  } else {
    TerminalCleanup();
  }
}

void TTask::CompleteRejectedSheet(bool aSequential, bool aDiscard) {
  // The layout goes first, so the figures reported to the strategy no longer contain it.
  // Afterwards its stock is either rebuilt, when it was discarded, or queued again, when it was
  // only put off; in other cases it stays consumed.
  DeleteCurrentSheet(aDiscard);
  if (!aSequential) {
    StartNextSheet(false);
    return;
  }
  CompleteStrategyAttempt(satsRejected);
  ConsumeExtraTokens();
  if (aDiscard)
    RebuildStrategyRemainingStock();
  else if (theStrategy->theRequeueMarked)
    RequeueOccurrence();
  DriveStrategy();
}

void TTask::MergeWithEqualEarlierSheet() {
  // Kept: an equal earlier layout takes one more quantity instead.
  for (std::int32_t i = 0; i < theUsedSheets->Count(); ++i) {
    TUsedSheet* lEarlier = theUsedSheets->GetItem(i);
    // The search stops at the layout itself, since only earlier ones can take it over and it would
    // otherwise be equal to itself.
    if (lEarlier == theActualSheet) break;
    if (lEarlier->Compare(*theActualSheet)) {
      lEarlier->SetQuantity(lEarlier->GetQuantity() + 1);
      DeleteCurrentSheet(false);
      // theActualSheet points to the earlier layout from here on, so the bookings that follow,
      // such as the quantity of a stack, go to the layout that is kept.
      theActualSheet = lEarlier;
      theActualSheetId = lEarlier->GetSheet() ? lEarlier->GetSheet()->GetId() : -1;
      break;
    }
  }
}

void TTask::TakeStackCopies(bool aSequential, std::int64_t aMaterialId, std::int64_t aStockId) {
  // Counted before entries are removed, as CollectExtraTokens compares this number with what is
  // left afterwards.
  const std::int32_t lLeft =
      static_cast<std::int32_t>(std::count(theFreeSheets.begin(), theFreeSheets.end(), aStockId));
  if (theStackSize <= 0) return;
  // One sheet of the stack is booked already. A stack of 4 takes 3 further entries, raises the
  // quantity by 3 and books the pieces of the layout three more times. PrepareStack has checked
  // that the entries are there.
  for (std::int32_t k = 0; k < theStackSize - 1; ++k) {
    const auto lEntry = std::find(theFreeSheets.begin(), theFreeSheets.end(), aStockId);
    if (lEntry == theFreeSheets.end()) throw Exception("This should not happen!");
    theFreeSheets.erase(lEntry);
  }
  theActualSheet->SetQuantity(theActualSheet->GetQuantity() + theStackSize - 1);
  TakePlacedPieces(*theActualSheet, theStackSize - 1);
  theResultsPerMaterial[aMaterialId] += theStackSize - 1;
  if (aSequential) CollectExtraTokens(lLeft);
}

// ---- Update and limits -------------------------------------------------------------------------------------------

void TTask::Stop() {
  if (theState == tsFinished) return;
  theBreakSignaled = true;
  if (theSuspended) Resume();
  // With a worker running, the task ends only when Update sees the cancelled run finish. Without
  // one there is nothing to wait for and the clean-up runs within this call. A finished task is
  // left alone.
  if (theWorker != nullptr)
    theWorker->Cancel();
  else
    TerminalCleanup();
}

void TTask::Pause() {
  if (theState != tsWorking || theSuspended) return;
  // Without a worker only the flag is set; StartWorker then pauses the next worker right after its
  // start.
  if (theWorker != nullptr) theWorker->Pause();
  theSuspended = true;
}

void TTask::Resume() {
  if (theState != tsWorking || !theSuspended) return;
  theSuspended = false;
  if (theWorker != nullptr && theWorker->IsSuspended()) theWorker->Resume();
}

void TTask::CheckLimits() {
  // Has to be called regularly by the owner while the task runs. A limit of the task stops it as a
  // whole, while a limit of the sheet ends the current attempt and the task goes on with what that
  // attempt has found.
  if (theState != tsWorking) return;
  const TTryConfig& lT = theTryConfig;
  if (lT.theMaxTaskCombsOn && lT.theMaxTaskCombs > 0 &&
      GetTotalCombinationCount() >= static_cast<std::uint64_t>(lT.theMaxTaskCombs)) {
    theTaskLimitReached = true;
    Stop();
    return;
  }
  if (lT.theMaxTaskTimeOn && lT.theMaxTaskTimeS > 0 && theStartStamp.GetDiffFromNowS() >= lT.theMaxTaskTimeS) {
    theTaskLimitReached = true;
    Stop();
    return;
  }
  if (theWorker == nullptr) return;
  if (lT.theMaxSheetCombsOn && lT.theMaxSheetCombs > 0 &&
      theCurrentCombinationCount >= static_cast<std::uint64_t>(lT.theMaxSheetCombs)) {
    EndSheetAttempt();
    return;
  }
  // The sheet limit runs from the beginning of the preparation, the window and the budget from the
  // start of the worker. Whichever is reached first ends the attempt.
  const bool lSheetTime =
      lT.theMaxSheetTimeOn && lT.theMaxSheetTimeS > 0 && theSheetStartStamp.GetDiffFromNowS() >= lT.theMaxSheetTimeS;
  const bool lWindow = theSheetTimeWindowS > 0 && !theSheetWorkerStartStamp.IsEmpty() &&
                       theSheetWorkerStartStamp.GetDiffFromNowS() >= theSheetTimeWindowS;
  // The budget of a time limit ends an attempt only once it has a layout to keep.
  const bool lBudget = theSheetBudget.WindowS > 0 && theActualSheet != nullptr && !theSheetWorkerStartStamp.IsEmpty() &&
                       theSheetWorkerStartStamp.GetDiffFromNowS() >= theSheetBudget.WindowS;
  if (lSheetTime || lWindow || lBudget) EndSheetAttempt();
}

void TTask::TakeWorkerSolutions(bool aRunning) {
  // Takes over the worker's layouts until it has no newer one. The first layout of an attempt is
  // added to the list and later ones replace it, so an attempt occupies one entry at most.
  TStrategyState& lS = *theStrategy;
  const bool lSearch = SearchAttemptInFlight();
  TUsedSheets& lList = AttemptUsedSheets();
  TKvPieceGroups* lGroups = lS.theGroups.Count() > 0 ? &lS.theGroups : nullptr;
  const TKvPrepareUsedSheetCopy lPrepare = [lGroups](TUsedSheet& aCopy) {
    // The worker may have placed blocks of several pieces. They are split up again in the copy, so
    // the task's lists hold single pieces whose formats can be counted and booked.
    if (lGroups != nullptr) lGroups->Ungroup(aCopy);
  };
  for (;;) {
    bool lTaken = false;
    const bool lNew = theActualSheet == nullptr;
    if (lNew)
      lTaken = theWorker->SafeAddPreparedCopySolution(lList, lPrepare, theActualSheet);
    else
      lTaken = theWorker->SafeReplacePreparedCopySolution(lList, theActualSheet, lPrepare);
    if (!lTaken) break;
    // A layout in the speculative list is not announced as new, because the search may still drop
    // it; PublishIncumbent does that for the layouts that remain.
    if (lNew && !lSearch) theOnNewSheet.Invoke(this);
    if (!lNew) theOnFoundBetter.Invoke(this, theActualSheet->GetId());
    if (aRunning && theTryConfig.theMinWastePercentOn && theTryConfig.theMinWastePercent > 0) {
      std::int64_t lTotal = 0, lUsed = 0, lWasted = 0, lRecyclable = 0;
      theActualSheet->CalcStockFields(lTotal, lUsed, lWasted, lRecyclable);
      // Good enough ends the attempt early: with a bound of 5 percent, a waste of 3 on a stock
      // field of 100 is sufficient. This is asked only while the worker runs, as there is nothing
      // to cancel afterwards.
      if (lTotal > 0 && lWasted * 100.0 / lTotal <= theTryConfig.theMinWastePercent) EndSheetAttempt();
    }
  }
}

void TTask::PublishProgress(float aSheetProgress) {
  const float lProgress = GetProgress();
  theOnProgress.Invoke(this, lProgress, aSheetProgress);
}

void TTask::ReleaseWorker() {
  if (theWorker == nullptr) return;
  TKvTaskWorker* lWorker = theWorker;
  // The task lets go of the worker before anything that can wait or fail, so a second call finds
  // none and cannot return the same worker twice.
  theWorker = nullptr;
  if (lWorker->GetWorkerState() == TKvTaskWorker::sWorking) {
    // A running worker cannot go back idle: it is stopped and taken back once its run is over, but only for as
    // long as a shutdown waits for a worker. An algorithm that ignores the cancel is left running; its worker
    // stays busy in the pool, whose shutdown takes it back or leaves it alone.
    if (lWorker->IsSuspended()) lWorker->Resume();
    lWorker->Cancel();
    const TKvTaskWorkerPool::TDuration lTimeout = TKvTaskWorkerPool::ConfiguredShutdownTimeout();
    const auto lDeadline = std::chrono::steady_clock::now() + lTimeout;
    while (lWorker->GetWorkerState() == TKvTaskWorker::sWorking && std::chrono::steady_clock::now() < lDeadline)
      THighResTimer::SleepMs(1);
    if (lWorker->GetWorkerState() == TKvTaskWorker::sWorking) {
      LogError(
          fmt::format("Task {} left task worker {} running: its algorithm \"{}\" did not stop within {:g} s "
                      "of the cancel; the worker pool takes it back at its shutdown.",
                      theNumber, lWorker->GetWorkerNo(), lWorker->GetAlgorithmName(),
                      std::chrono::duration<double>(lTimeout).count()));
      return;
    }
  }
  // Done takes a finished worker out of its finished state before the pool gets it back.
  if (lWorker->GetWorkerState() == TKvTaskWorker::sFinished) lWorker->Done();
  WorkerPool().ReleaseWorker(lWorker);
}

void TTask::Update() {
  // One step of the running task, to be called repeatedly by its owner. A pending replay pause or
  // a requested finish comes first and ends the call. Otherwise the worker's status is read, new
  // layouts are taken over, progress is reported and, at the end of a run, its result is settled.
  TStrategyState& lS = *theStrategy;
  if (lS.theReplayResumePending) {
    lS.theReplayResumePending = false;
    try {
      DriveStrategy();
      PublishProgress(theSheetProgress);
    } catch (...) {
      FailController(FailureText(std::current_exception(), "Unknown exception while publishing replay progress"));
    }
    return;
  }
  if (theFinishASAP) {
    theFinishASAP = false;
    TerminalCleanup();
    return;
  }
  if (theWorker == nullptr) return;
  if (theBreakSignaled) theWorker->Cancel();
  if (!theSuspended && theWorker->IsSuspended()) theWorker->Resume();
  std::int32_t lCount = 0;
  float lSheetProgress = 0;
  std::uint64_t lCombinations = 0;
  bool lFinished = false;
  TKvTaskWorkerOutcome lOutcome = twoNone;
  std::string lFailure;
  theWorker->SafeGetStatus(lCount, lSheetProgress, lCombinations, lFinished, lOutcome, lFailure);
  theCurrentCombinationCount = lCombinations;
  theSheetProgress = lSheetProgress;
  // A running worker's layouts are taken at any time. After the end they count only if the run
  // succeeded and the task has not failed meanwhile.
  if (!lFinished || (lOutcome == twoSucceeded && !theFailed)) {
    try {
      TakeWorkerSolutions(!lFinished);
    } catch (...) {
      FailController(FailureText(std::current_exception(), "Unknown exception while publishing algorithm result"));
      return;
    }
  }
  try {
    PublishProgress(lSheetProgress);
  } catch (...) {
    FailController(FailureText(std::current_exception(), "Unknown exception while publishing algorithm progress"));
    return;
  }
  if (!lFinished) return;
  // Moves the count of the finished run from the current to the cumulative figure, so it is not
  // held in both. The attempt's share is kept for the work reported to the strategy.
  theLastAttemptCombinationCount = theCurrentCombinationCount;
  theCumulativeCombinationCount += theCurrentCombinationCount;
  theCurrentCombinationCount = 0;
  theSheetProgress = 0;
  if (lOutcome == twoSucceeded && !theFailed) {
    // Released before the result is settled, because CompleteWorkerResult usually starts the next
    // sheet and StartWorker needs an idle worker.
    ReleaseWorker();
    try {
      CompleteWorkerResult();
    } catch (...) {
      FailController(
          FailureText(std::current_exception(), "Unknown exception while completing algorithm worker result"));
    }
    return;
  }
  theFailureMessage = lFailure.empty() ? std::string("Algorithm worker completed without a valid outcome") : lFailure;
  theFailed = true;
  // Has to be read before the release below, after which the task no longer knows the worker.
  theOutOfMemory = theWorker->GetRunOutOfMemory();
  theBreakSignaled = true;
  try {
    ReleaseWorker();
    if (theActualSheet != nullptr) {
      const std::int32_t lId = theActualSheet->GetId();
      const bool lSearch = SearchAttemptInFlight();
      theActualSheet->GetList()->DeleteById(lId);
      theActualSheet = nullptr;
      theActualSheetId = -1;
      // Speculative layouts were not announced as new, so their removal is not announced either.
      if (!lSearch) theOnSheetDeleted.Invoke(this, lId);
    }
    LogError(fmt::format("Task {} algorithm worker failed: {}", theNumber, theFailureMessage));
  } catch (...) {
    LogError(fmt::format("Task {} failure cleanup also failed: {}", theNumber,
                         FailureText(std::current_exception(), "Unknown exception during task failure cleanup")));
  }
  TerminalCleanup();
}

// ---- Failures and clean-up -------------------------------------------------------------------------------------

void TTask::FailController(const std::string& aFailureMessage) {
  // Called from a catch block, the exception in progress is thrown once more to find out whether
  // memory ran out. Without an exception in progress a bare throw would end the process, hence the
  // test.
  if (std::current_exception()) {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      theOutOfMemory = true;
    } catch (...) {
    }
  }
  theFailed = true;
  theFailureMessage = aFailureMessage;
  theBreakSignaled = true;
  if (theWorker != nullptr) {
    bool lIdle = false;
    try {
      lIdle = theWorker->IsIdle();
    } catch (...) {
      RecordCleanupFailure(
          FailureText(std::current_exception(), "Unknown exception while handling controller worker failure"));
    }
    // Three cases: an idle worker is given back, one that was only prepared is marked as failed
    // and given back, and a running one is cancelled. In the last case the function returns
    // without clean-up, and Update ends the task when the run is over.
    if (!lIdle) {
      if (theWorker->TryFailIdlePreparation(aFailureMessage)) {
        ReleaseWorker();
      } else {
        if (theSuspended) {
          try {
            theWorker->Resume();
          } catch (...) {
            LogError(fmt::format("Task {} could not resume worker after controller failure: {}", theNumber,
                                 FailureText(std::current_exception(), "Unknown exception")));
          }
        }
        theSuspended = false;
        theWorker->Cancel();
        return;
      }
    } else {
      try {
        ReleaseWorker();
      } catch (...) {
        RecordCleanupFailure(
            FailureText(std::current_exception(), "Unknown exception while releasing idle controller worker"));
      }
    }
  }
  try {
    if (theStrategy->theSheetOrderStrategy) theStrategy->theSheetOrderStrategy->AbortInFlight();
  } catch (...) {
    RecordCleanupFailure(
        FailureText(std::current_exception(), "Unknown exception while aborting failed sheet-order strategy"));
  }
  LogError(fmt::format("Task {} controller failed after worker completion: {}", theNumber, theFailureMessage));
  TerminalCleanup();
}

void TTask::RecordCleanupFailure(const std::string& aText) {
  theFailed = true;
  theBreakSignaled = true;
  // The first failure message is kept, as later ones are often its consequences. They still go to
  // the log.
  if (theFailureMessage.empty()) theFailureMessage = aText;
  LogError(fmt::format("Task {} terminal cleanup failed: {}", theNumber, aText));
}

void TTask::TerminalCleanup() {
  // Runs once per run: the first call closes the publication state, and calls that come from
  // observers or from the destructor return here. ResetRunState opens it again for a new start.
  if (theFinishPublicationState != tfpsOpen) return;
  const TTaskState lPrevious = theState;
  theFinishPublicationState = tfpsFinishing;
  TStrategyState& lS = *theStrategy;
  // Each step has its own guard, so a failure in one is recorded and the others still run. A
  // failing release of the worker, for example, must not keep the budget slot from other tasks.
  const auto lStep = [&](const char* aText, const auto& aBody) {
    try {
      aBody();
    } catch (...) {
      RecordCleanupFailure(FailureText(std::current_exception(), aText));
    }
  };
  // The order of the steps matters. The pending incumbent needs the strategy, so it is published
  // before the strategy is reset, and the totals are calculated after that, when the result is
  // complete. The finished state follows once worker and slot are free.
  lStep("Unknown exception while draining terminal strategy publication", [&] { DrainTerminalPublication(); });
  lStep("Unknown exception during task terminal cleanup", [&] {
    theFreeSheets.clear();
    lS.theGroups.Clear();
    theSearchPieces.Clear();
    theSearchPieces.ClearSheetFits();
    thePendingSheetReplacement.reset();
    if (lS.theSheetOrderStrategy) lS.theSheetOrderStrategy->AbortInFlight();
    lS.theSheetOrderStrategy.reset();
    lS.theAttemptInFlight = false;
    lS.theCache.Clear();
    lS.theReplayResumePending = false;
  });
  lStep("Unknown exception while releasing task worker", [&] { ReleaseWorker(); });
  lStep("Unknown exception while releasing thread budget", [&] { ReleaseThreadBudgetSlot(); });
  lStep("Unknown exception while calculating task totals", [&] { CalcTaskMoney(); });
  lStep("Unknown exception while recording task end time", [&] { theEndTime = TaskDateTimeNow(); });
  lStep("Unknown exception while publishing finished state", [&] { SetState(tsFinished); });
  lStep("Unknown exception while publishing terminal progress", [&] { theOnProgress.Invoke(this, 100.0f, 100.0f); });
  theFinishPublicationState = tfpsPublished;
  // Outside of the guarded steps and with the state already published, so an observer may look at
  // the finished task or start it again. An exception from here goes to the caller.
  theOnFinish.Invoke(this, lPrevious);
}

// ---- Statistics and result access --------------------------------------------------------------------------------

float TTask::GetProgress() {
  // Returns a percentage that does not fall during a run and stays at 99.9 or below until the task
  // has finished. It is the larger of two figures: the share of the task's limits used up and the
  // share of the work done.
  if (theState == tsFinished) return 100.0f;
  const auto lClamp = [](double aV) { return std::clamp(aV, 0.0, 1.0); };
  double lTaskLimit = 0;
  if (theTryConfig.theMaxTaskCombsOn && theTryConfig.theMaxTaskCombs > 0)
    lTaskLimit = std::max(lTaskLimit, lClamp(double(GetTotalCombinationCount()) / theTryConfig.theMaxTaskCombs));
  if (theTryConfig.theMaxTaskTimeOn && theTryConfig.theMaxTaskTimeS > 0 && !theStartStamp.IsEmpty())
    lTaskLimit = std::max(lTaskLimit, lClamp(double(theStartStamp.GetDiffFromNowS()) / theTryConfig.theMaxTaskTimeS));
  double lResult = 0;
  const std::int64_t lTotal = theStartFormats.TotalCount();
  if (lTotal == 0) {
    lResult = lTaskLimit;
  } else {
    std::int64_t lPlaced = 0;
    for (std::int32_t i = 0; i < theUsedSheets->Count(); ++i) {
      const TUsedSheet* lU = theUsedSheets->GetItem(i);
      // The sheet still being worked on is left out of the placed pieces; its part comes in
      // through lAttempt below. When it was merged into an earlier layout, only one of that
      // layout's quantity is left out.
      lPlaced += std::int64_t(lU->GetQuantity() - (lU == theActualSheet ? 1 : 0)) * lU->GetUsedFormats().Count();
    }
    const double lPlacedFraction = lClamp(double(lPlaced) / double(lTotal));
    double lAttempt = 0;
    if (theState == tsWorking && theWorker != nullptr) {
      double lSheetLimit = 0;
      if (theTryConfig.theMaxSheetCombsOn && theTryConfig.theMaxSheetCombs > 0)
        lSheetLimit = lClamp(double(theCurrentCombinationCount) / theTryConfig.theMaxSheetCombs);
      const std::int32_t lWindow = theSheetWorkerWindowS > 0 ? theSheetWorkerWindowS : 0;
      if (lWindow > 0 && !theSheetWorkerStartStamp.IsEmpty())
        lSheetLimit = std::max(lSheetLimit, lClamp(double(theSheetWorkerStartStamp.GetDiffFromNowS()) / lWindow));
      lAttempt = std::max(double(theSheetProgress) / 100.0, lSheetLimit);
      if (!SearchAttemptInFlight())
        lAttempt = std::max(lAttempt, 0.2 * std::min(double(theSheetStartStamp.GetDiffFromNowS()) / 60.0, 1.0));
    }
    const std::int32_t lMaterials = theStrategy->theTotalMaterialCount;
    if (lMaterials > 0 && theStrategy->theSheetOrderStrategy) {
      const double lDone = double(theStrategy->theCompletedMaterials.size()) +
                           theStrategy->theSheetOrderStrategy->Progress(static_cast<float>(lAttempt));
      // With 4 materials, 1 of them completed and the current one half done, the result is 1.5 /
      // 4, or 37.5 percent.
      lResult = std::max(lTaskLimit, lDone / lMaterials);
    } else {
      // Without a strategy the attempt moves the value only a little. Half of the pieces placed
      // and an attempt at 0.4 give 0.5 + 0.4 * 0.5 / 10 = 0.52. The cap of 0.95 leaves room for
      // the finish.
      const double lBlend = std::min(0.95, lPlacedFraction + lAttempt * (1.0 - lPlacedFraction) / 10.0);
      lResult = std::max(lBlend, lTaskLimit);
    }
  }
  float lPercent = static_cast<float>(std::min(lResult * 100.0, 99.9));
  lPercent = std::max(lPercent, theStrategy->theProgressFloor);
  theStrategy->theProgressFloor = lPercent;
  theLastReportedProgress = lPercent;
  return lPercent;
}

void TTask::CalcFields(const TUsedSheet& aUsedSheet, std::int64_t& aTotal, std::int64_t& aUsed, std::int64_t& aWasted,
                       std::int64_t& aRecyclable, TKvMaterialKinds aMaterialKinds) {
  aTotal = aUsed = aWasted = aRecyclable = 0;
  const std::shared_ptr<ISheet>& lSheet = aUsedSheet.GetSheet();
  if (!lSheet || !lSheet->GetMaterial()) return;
  // The kinds are a bit set. A sheet whose material kind is not in it contributes zeros, so the
  // totals over several sheets can be limited to certain kinds.
  if ((aMaterialKinds & (1u << lSheet->GetMaterial()->GetKind())) == 0) return;
  if (!aUsedSheet.CalcStockFields(aTotal, aUsed, aWasted, aRecyclable)) NoteInconsistentHoleStatistics(aUsedSheet);
}

void TTask::CalcFields(std::int64_t& aTotal, std::int64_t& aUsed, std::int64_t& aWasted, std::int64_t& aRecyclable,
                       TKvMaterialKinds aMaterialKinds) {
  aTotal = aUsed = aWasted = aRecyclable = 0;
  for (std::int32_t i = 0; i < theUsedSheets->Count(); ++i) {
    const TUsedSheet* lU = theUsedSheets->GetItem(i);
    std::int64_t lT = 0, lUs = 0, lW = 0, lR = 0;
    // The figures are those of one sheet; the quantity is applied here, so a layout of quantity 3
    // counts three times.
    CalcFields(*lU, lT, lUs, lW, lR, aMaterialKinds);
    aTotal += lT * lU->GetQuantity();
    aUsed += lUs * lU->GetQuantity();
    aWasted += lW * lU->GetQuantity();
    aRecyclable += lR * lU->GetQuantity();
  }
}

void TTask::GetCutsInfo(TUsedSheet& aUsedSheet, std::int32_t& aCount, double& aLength) {
  aUsedSheet.GetCutsInfo(aCount, aLength);
}

void TTask::NoteInconsistentHoleStatistics(const TUsedSheet& aUsedSheet) {
  const std::int64_t lStockId = aUsedSheet.GetSheet() ? aUsedSheet.GetSheet()->GetId() : -1;
  // The statistics may be asked for many times, so each stock is logged once in the task's
  // lifetime; the insertion into the map tells whether it is the first time.
  if (!theHoleStatisticsLogged.try_emplace(lStockId, true).second) return;
  try {
    ZrApplication().Log().Warning(fmt::format(
        "Task {}: cutting of stock {} is invalid for its holes (a piece over a stock hole, or more used and usable "
        "area than the stock's material); its statistics are reported on the gross stock field",
        theNumber, lStockId));
  } catch (...) {
    ZrDebugOutput("Failed to log inconsistent hole statistics\n");
  }
}

bool TTask::IsFiltered() const { return theUsedSheets->IsFiltered(); }

void TTask::Filter(double aMaxWaste, bool aIncludeRecyclableWaste) {
  theUsedSheets->Filter(aMaxWaste, aIncludeRecyclableWaste);
  theOnFilterSheets.Invoke(this);
}

void TTask::ClearFilter() {
  theUsedSheets->ClearFilter();
  theOnFilterSheets.Invoke(this);
}

void TTask::Activate() { theOnActivate.Invoke(this); }
void TTask::Activated() { theOnActivate.Invoke(this); }
void TTask::Deactivated() { theOnDeactivate.Invoke(this); }

// ---- Further statistics and result access -----------------------------------------------------------------------

void TTask::CalcLengths(const TUsedSheet& aUsedSheet, std::int64_t& aTotal, std::int64_t& aUsed, std::int64_t& aWasted,
                        std::int64_t& aRecyclable) {
  aTotal = aUsed = aWasted = aRecyclable = 0;
  const std::shared_ptr<ISheet>& lSheet = aUsedSheet.GetSheet();
  if (!lSheet || !lSheet->GetMaterial() || lSheet->GetMaterial()->GetKind() != mk1D) return;
  // A bar's fields are its lengths times its width: a mitred piece uses the area of its outline, so neighbours
  // sharing a slanted cut are not counted twice, and the waste is what the pieces and the remnants leave.
  const std::int32_t lWidth = lSheet->GetWidth();
  // The width is the divisor below, so a bar without one yields zeros.
  if (lWidth <= 0) return;
  std::int64_t lTotal = 0, lUsed = 0, lWasted = 0, lRecyclable = 0;
  if (!aUsedSheet.CalcStockFields(lTotal, lUsed, lWasted, lRecyclable)) NoteInconsistentHoleStatistics(aUsedSheet);
  // A bar field of 300000 at a width of 50 gives a length of 6000. Used and recyclable lengths
  // come out of the same division by width in Calc1DLengths, which returns the waste as its
  // result.
  aTotal = lTotal / lWidth;
  aWasted = Calc1DLengths(lWidth, aUsed, aRecyclable, aTotal, lUsed, lRecyclable);
}

void TTask::CalcLengths(std::int64_t& aTotal, std::int64_t& aUsed, std::int64_t& aWasted, std::int64_t& aRecyclable) {
  aTotal = aUsed = aWasted = aRecyclable = 0;
  for (std::int32_t i = 0; i < theUsedSheets->Count(); ++i) {
    const TUsedSheet* lU = theUsedSheets->GetItem(i);
    std::int64_t lT = 0, lUs = 0, lW = 0, lR = 0;
    CalcLengths(*lU, lT, lUs, lW, lR);
    aTotal += lT * lU->GetQuantity();
    aUsed += lUs * lU->GetQuantity();
    aWasted += lW * lU->GetQuantity();
    aRecyclable += lR * lU->GetQuantity();
  }
}

void TTask::GetCutsInfo(const std::shared_ptr<IMaterial>& aMaterial, std::int32_t& aCount, double& aLength) {
  theUsedSheets->GetCutsInfo(aMaterial, aCount, aLength);
}

void TTask::GetBandInfo(const TUsedSheet& aUsedSheet, const std::shared_ptr<IBand>& aBand, std::int32_t& aCount,
                        double& aLength) {
  aCount = 0;
  aLength = 0;
  if (!aBand) return;
  const auto lSame = [&](const std::shared_ptr<IBand>& aSide) {
    // The same band can be present as two objects, so the id decides when the pointers differ.
    return aSide && (aSide == aBand || aSide->GetId() == aBand->GetId());
  };
  const TUsedFormats& lFormats = aUsedSheet.GetUsedFormats();
  for (std::int32_t i = 0; i < lFormats.Count(); ++i) {
    const TUsedFormat* lF = lFormats.GetItem(i);
    if (!lF || !lF->theFormat) continue;
    const std::shared_ptr<IBanding> lBanding = lF->theFormat->GetBanding();
    if (!lBanding) continue;
    // North and south run along the piece's length, west and east along its width.
    const double lLength = lF->theFormat->GetLength(), lWidth = lF->theFormat->GetWidth();
    // Each side that carries the band counts by itself. A piece of 800 x 300 with the band at
    // north, south and west gives a count of 3 and a length of 800 + 800 + 300 = 1900.
    for (const auto& [lSide, lSideLength] :
         {std::pair{lBanding->GetNorth(), lLength}, std::pair{lBanding->GetSouth(), lLength},
          std::pair{lBanding->GetWest(), lWidth}, std::pair{lBanding->GetEast(), lWidth}}) {
      if (!lSame(lSide)) continue;
      ++aCount;
      aLength += lSideLength;
    }
  }
}

void TTask::GetBandInfo(const std::shared_ptr<IBand>& aBand, std::int32_t& aCount, double& aLength) {
  aCount = 0;
  aLength = 0;
  for (std::int32_t i = 0; i < theUsedSheets->Count(); ++i) {
    const TUsedSheet* lU = theUsedSheets->GetItem(i);
    std::int32_t lCount = 0;
    double lLength = 0;
    GetBandInfo(*lU, aBand, lCount, lLength);
    aCount += lCount * lU->GetQuantity();
    aLength += lLength * lU->GetQuantity();
  }
}

void TTask::RemapFormatsAndSheets(const std::map<std::int64_t, std::shared_ptr<IFormat>>& aFormatMap,
                                  const std::map<std::int64_t, std::shared_ptr<ISheet>>& aSheetMap) {
  theUsedSheets->RemapFormatsAndSheets(aFormatMap, aSheetMap);
  // New lists are built and put in place at the end, so the old ones stay as they were. An item
  // without a counterpart in the map, or with a null one, is taken over unchanged.
  auto lFormats = std::make_shared<TFormatsMemory>();
  for (std::int32_t i = 0; i < theRestFormats->GetCount(); ++i) {
    const std::shared_ptr<IFormat> lF = theRestFormats->GetItems(i);
    const auto lIt = aFormatMap.find(lF->GetId());
    lFormats->Add(lIt != aFormatMap.end() && lIt->second ? lIt->second : lF);
  }
  auto lSheets = std::make_shared<TSheetsMemory>();
  for (std::int32_t i = 0; i < theRestSheets->GetCount(); ++i) {
    const std::shared_ptr<ISheet> lS = theRestSheets->GetItems(i);
    const auto lIt = aSheetMap.find(lS->GetId());
    lSheets->Add(lIt != aSheetMap.end() && lIt->second ? lIt->second : lS);
  }
  theRestFormats = lFormats;
  theRestSheets = lSheets;
}

void TTask::DetachFormatsAndSheets() {
  auto lFormats = std::make_shared<TFormatsMemory>();
  auto lSheets = std::make_shared<TSheetsMemory>();
  TFormatMap lFormatMap;
  TSheetMap lSheetMap;
  TProjectMap lProjectMap;
  // The used sheets fill the new lists with the objects they refer to from now on, and these lists
  // then become the task's rest lists. The maps are needed only during the call.
  theUsedSheets->DetachFormatsAndSheets(lFormats, lSheets, lFormatMap, lSheetMap, lProjectMap);
  theRestFormats = lFormats;
  theRestSheets = lSheets;
}

void TTask::ResetCuts() {
  // Only the stored cuts are dropped, the layouts remain. The next request for cut information has
  // to calculate them again.
  for (std::int32_t i = 0; i < theUsedSheets->Count(); ++i) theUsedSheets->GetItem(i)->GetStoredCuts().Clear();
}

// ---- Sheet lists -------------------------------------------------------------------------------------------------

void TTask::SplitSheetList(const std::shared_ptr<ISheets>& aSheets, const std::vector<std::int64_t>& aList,
                           std::vector<std::int64_t>& aNormal, std::vector<std::int64_t>& aExtra) {
  // This and the functions below lend the sequential strategy's ordering to plain id lists: ids
  // become occurrences, the strategy arranges them, and the ids are written back. The occurrences
  // carry no token, so the results are fit for ordering but not for keeping account of consumed
  // stock.
  std::vector<TKvSheetOccurrence> lNormal, lExtra;
  TKvSequentialSheetOrderStrategy::SplitSheetList(OccurrencesOf(aSheets, aList), lNormal, lExtra);
  WriteBack(lNormal, aNormal);
  WriteBack(lExtra, aExtra);
}

void TTask::SortSheetsFromLarge(const std::shared_ptr<ISheets>& aSheets, std::vector<std::int64_t>& aList,
                                const TTryConfig&) {
  std::vector<TKvSheetOccurrence> lList = OccurrencesOf(aSheets, aList);
  TKvSequentialSheetOrderStrategy::SortSheetsFromLarge(lList);
  WriteBack(lList, aList);
}

bool TTask::SortSheetsFromSmall(const std::shared_ptr<ISheets>& aSheets, std::vector<std::int64_t>& aList,
                                const TTryConfig& aTryConfig) {
  std::vector<TKvSheetOccurrence> lList = OccurrencesOf(aSheets, aList);
  // The strategy's answer is passed through unchanged, and the list is written back whatever it
  // says.
  const bool lResult = TKvSequentialSheetOrderStrategy::SortSheetsFromSmall(lList, aTryConfig.theSmallSheetTriesOn);
  WriteBack(lList, aList);
  return lResult;
}

void TTask::SortSheetsRandom(const std::shared_ptr<ISheets>& aSheets, std::vector<std::int64_t>& aList,
                             const TTryConfig&) {
  std::vector<TKvSheetOccurrence> lList = OccurrencesOf(aSheets, aList);
  TKvSequentialSheetOrderStrategy::SortSheetsRandom(lList);
  WriteBack(lList, aList);
}

bool TTask::SortSheets(const std::shared_ptr<ISheets>& aSheets, std::vector<std::int64_t>& aList,
                       const TTryConfig& aTryConfig) {
  std::vector<TKvSheetOccurrence> lList = OccurrencesOf(aSheets, aList);
  const bool lResult =
      TKvSequentialSheetOrderStrategy::SortSheets(lList, aTryConfig.theSheetOrder, aTryConfig.theSmallSheetTriesOn);
  WriteBack(lList, aList);
  return lResult;
}
