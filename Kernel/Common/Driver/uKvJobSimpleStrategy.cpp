/*
 * Turns the sheet order of a job's try into waiting tasks and reports the job's progress over
 * them. Start works on copies of the host's start sheets: a TSpawner has PrepareStartSheets sort
 * each copy, remembers the orders already seen, and hands the ids with the start formats to the
 * host. Custom and all-permutations orders skip the sorting. PreparationStepsFor must agree with
 * the number of IncProgress calls Start makes for the same try, so a change to one needs the same
 * change in the other.
 */
#include "Driver/uKvJobSimpleStrategy.h"

#include <algorithm>
#include <set>
#include <vector>

#include "Base/uZrUiProcess.h"
#include "Driver/uKvSheetOrderStrategy.h"
#include "Interfaces/Lists/uISheets.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "uZrExceptions.h"

namespace {

// The occurrences of the ids, with the sheet data the sorts look at.
std::vector<TKvSheetOccurrence> Occurrences(const std::shared_ptr<ISheets>& aSheets,
                                            const std::vector<std::int64_t>& aIds,
                                            std::vector<std::int64_t>& aUnknown) {
  std::vector<TKvSheetOccurrence> lResult;
  for (std::size_t i = 0; i < aIds.size(); ++i) {
    const std::shared_ptr<ISheet> lSheet = aSheets ? aSheets->GetById(aIds[i]) : nullptr;
    if (!lSheet) {
      // Without a sheet there is nothing to sort by, so the id is set aside in its input order for
      // the caller to put back.
      aUnknown.push_back(aIds[i]);
      continue;
    }
    TKvSheetOccurrence lO;
    // Tokens count positions from 1, so repeated ids stay distinct: ids 7, 7 give tokens 1 and 2
    // with original indexes 0 and 1.
    lO.OccurrenceToken = static_cast<std::int64_t>(i) + 1;
    lO.SheetId = aIds[i];
    lO.MaterialId = lSheet->GetMaterial() ? lSheet->GetMaterial()->GetId() : 0;
    lO.OriginalIndex = static_cast<std::int32_t>(i);
    lO.Length = lSheet->GetLength();
    lO.Width = lSheet->GetWidth();
    std::int64_t lL = lSheet->GetLength(), lW = lSheet->GetWidth();
    if (const std::shared_ptr<IRectangle> lE = lSheet->GetEdging()) {
      // Widening the first operand makes the whole sum 64-bit, so two large edgings cannot
      // overflow.
      lL -= std::int64_t(lE->GetWest()) + lE->GetEast();
      lW -= std::int64_t(lE->GetNorth()) + lE->GetSouth();
    }
    // An edging larger than the sheet leaves a negative size, which would wrap to a huge unsigned
    // value: length 100 with edgings of 60 and 60 gives -20, stored as 0.
    lO.ContentLength = static_cast<std::uint32_t>(std::max<std::int64_t>(0, lL));
    lO.ContentWidth = static_cast<std::uint32_t>(std::max<std::int64_t>(0, lW));
    lO.Field = lSheet->GetField();
    lO.Quantity = lSheet->GetAvailableQuantity();
    lO.Priority = lSheet->GetPriority();
    lO.StackSize = lSheet->GetStackSize();
    lO.StackCutting = lSheet->GetMaterial() && lSheet->GetMaterial()->GetStackCutting();
    lO.IsStandard = lSheet->IsStandard();
    lO.Ornament = lSheet->GetOrnament();
    lResult.push_back(lO);
  }
  return lResult;
}

}  // namespace

bool PrepareStartSheets(const std::shared_ptr<ISheets>& aSheets, std::vector<std::int64_t>& aIds, TSheetOrder aOrder,
                        bool aSmallSheetTriesOn) {
  std::vector<std::int64_t> lUnknown;
  std::vector<TKvSheetOccurrence> lOccurrences = Occurrences(aSheets, aIds, lUnknown);
  const bool lResult = TKvSequentialSheetOrderStrategy::SortSheets(lOccurrences, aOrder, aSmallSheetTriesOn);
  // The ids are rebuilt even when the sort returns false, so the caller has a usable list either
  // way.
  aIds.clear();
  for (const TKvSheetOccurrence& lO : lOccurrences) aIds.push_back(lO.SheetId);
  aIds.insert(aIds.end(), lUnknown.begin(), lUnknown.end());
  return lResult;
}

bool TKvSimpleJobStrategy::Handles(const TTryConfig&) { return true; }

std::int32_t TKvSimpleJobStrategy::PreparationStepsFor(const TTryConfig& aTryConfig) {
  switch (aTryConfig.theSheetOrder) {
    // Counts attempts, not tasks: Start advances the progress for a repeated order too, though it
    // spawns nothing for it.
    case soFromSmall: return aTryConfig.theSmallSheetTriesOn ? aTryConfig.theSmallSheetTries : 1;
    case soFromLarge:
    case soCustom:
    case soAllPermutations: return 1;
    case soRandom: return aTryConfig.theRandomTries;
  }
  throw Exception("Unknown sheet order!");
}

namespace {

// Prepares and spawns the tasks of one Start.
class TSpawner {
 public:
  explicit TSpawner(TKvJobStrategyHost& aHost) : theHost(aHost) {}

  // Orders a copy of the start sheets for the try; whether the order is one not spawned before (always true
  // for orders that have no alternatives to compare with).
  bool Prepare(const std::shared_ptr<ISheets>& aSheets, std::vector<std::int64_t>& aIds) {
    const TTryConfig& lTry = theHost.GetTryConfig();
    // Each attempt sorts a fresh copy of the start sheets, not the result of the attempt before.
    aIds = theHost.GetStartSheets();
    const bool lSorted = PrepareStartSheets(aSheets, aIds, lTry.theSheetOrder, lTry.theSmallSheetTriesOn);
    // When the sort returns false the set is left untouched, so that order is not recorded as
    // spawned.
    return lSorted && theSpawned.insert(aIds).second;
  }
  void Spawn(const std::vector<std::int64_t>& aIds) { theHost.SpawnTask(aIds, theHost.GetStartFormats()); }

 private:
  TKvJobStrategyHost& theHost;
  std::set<std::vector<std::int64_t>> theSpawned;
};

}  // namespace

void TKvSimpleJobStrategy::Start() {
  TTryConfig& lTry = FHost->GetTryConfig();
  const std::shared_ptr<ISheets> lSheets = FHost->GetSheetsRepository();
  TSpawner lSpawner(*FHost);
  std::vector<std::int64_t> lIds;
  switch (lTry.theSheetOrder) {
    case soFromLarge:
      lSpawner.Prepare(lSheets, lIds);
      lSpawner.Spawn(lIds);
      TZrUiProcess::IncProgress();
      return;
    case soFromSmall:
      if (lTry.theSmallSheetTriesOn) {
        for (std::int32_t i = 0; i < lTry.theSmallSheetTries; ++i) {
          const bool lNew = lSpawner.Prepare(lSheets, lIds);
          // The first attempt spawns even when Prepare returns false, so a try with at least one
          // attempt gets a task. Three attempts giving orders A, A, B spawn two tasks and advance
          // the progress three times.
          if (lNew || i == 0) lSpawner.Spawn(lIds);
          TZrUiProcess::IncProgress();
        }
      } else {
        lSpawner.Prepare(lSheets, lIds);
        lSpawner.Spawn(lIds);
        TZrUiProcess::IncProgress();
      }
      return;
    case soRandom: {
      // lTry refers to the host's own try, so the saved order is put back on the normal path and
      // when a spawn throws.
      const TSheetOrder lSaved = lTry.theSheetOrder;
      try {
        lTry.theSheetOrder = soRandom;
        for (std::int32_t i = 0; i < lTry.theRandomTries; ++i) {
          // The result is ignored here: a random order that comes up twice is spawned twice,
          // keeping one task per try.
          lSpawner.Prepare(lSheets, lIds);
          lSpawner.Spawn(lIds);
          TZrUiProcess::IncProgress();
        }
      } catch (...) {
        lTry.theSheetOrder = lSaved;
        throw;
      }
      lTry.theSheetOrder = lSaved;
      return;
    }
    case soCustom:
    case soAllPermutations:
      lSpawner.Spawn(FHost->GetStartSheets());
      TZrUiProcess::IncProgress();
      return;
  }
  throw Exception("Unknown sheet order!");
}

float TKvSimpleJobStrategy::ScaleProgress(float aRawWork) {
  // Skipped and removed finished tasks stay in the divisor, so deleting a finished task does not
  // shrink the total. With 2 tasks, 1 skipped and 1 removed, a raw work of 3 gives 75 percent.
  const std::int64_t lSum =
      std::int64_t(FHost->TaskCount()) + FHost->GetSkippedTasks() + FHost->GetRemovedFinishedTaskCount();
  if (lSum <= 0) return 0.0f;
  return static_cast<float>(double(aRawWork) * 100.0 / double(lSum));
}
