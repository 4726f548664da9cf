/*
 * Ranks finished tasks and keeps at most theMaxSolutions of them. CheckSolution wraps a task in a
 * note, widens the running ranges of the field figures, scores against those ranges, sorts, trims
 * the tail and rebuilds theBestSolutions, so both lists share one order with the best at index 0.
 * Scores are relative to the ranges, so older notes are rescored when a range grows, and
 * theScoreAdd makes up for a drop in the best reported score. When ranking by cost, the ranges
 * stay unused.
 */
#include "Driver/uKvBestSolutionsStore.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <fmt/format.h>

#include "Driver/uJob.h"
#include "Driver/uOptimization.h"
#include "Driver/uTask.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Layout/uUsedSheets.h"
#include "uZrExceptions.h"

namespace {

constexpr double cTwoTo63 = 9223372036854775808.0;

// weight x value / maximum, or the full weight when there is no maximum.
double PriorityTerm(double aWeight, std::int32_t aValue, std::int32_t aMax) {
  // A class with nothing wanted counts as fully served, which also avoids a division by zero. With
  // weight 10, a value of 30 out of 40 gives 7.5.
  if (aMax <= 0) return aWeight;
  return aWeight * double(aValue) / double(aMax);
}

// weight x (distance) / (max - min), or the full weight when the range is a single point.
double RangeTerm(double aWeight, double aDistance, double aMin, double aMax) {
  // Holds after the first result, when Widen has set both ends to the same value and the division
  // would be by zero. With weight 10, a distance of 200 in the range 100 to 500 gives 5.
  if (aMin == aMax) return aWeight;
  return aWeight * aDistance / (aMax - aMin);
}

// The two tests are independent because the first value put into an inverted starting range has to
// set both ends.
bool Widen(double& aMin, double& aMax, double aValue) {
  bool lChanged = false;
  if (aValue < aMin) {
    aMin = aValue;
    lChanged = true;
  }
  if (aValue > aMax) {
    aMax = aValue;
    lChanged = true;
  }
  return lChanged;
}

std::int32_t JobIndexOf(const TTask& aTask) {
  const TJob* lJob = aTask.GetJob();
  return lJob != nullptr ? lJob->JobIndex() : -1;
}

}  // namespace

TKvBestSolutionsStore::TKvBestSolutionsStore(std::int32_t aMaxSolutions, const TOptimization* aOptimization)
    : theOptimization(aOptimization), theMaxSolutions(std::max(1, aMaxSolutions)) {
  Initialize();
}

TKvBestSolutionsStore::~TKvBestSolutionsStore() = default;

void TKvBestSolutionsStore::Reset() {
  theBestSolutions.Clear();
  theTaskNotes.Clear();
  Initialize();
}

void TKvBestSolutionsStore::Initialize() {
  // The ranges start inverted, minimum above maximum, so the first result sets both ends. They
  // have to be widened before RangeTerm uses them.
  theMinField = theMinUsedField = theMinNotUsedField = theMinWasted = theMinRecycled = cTwoTo63;
  theMaxField = theMaxUsedField = theMaxNotUsedField = theMaxWasted = theMaxRecycled = -cTwoTo63;
  const TKvGlobalConfig* lConfig = KvGlobalConfig();
  theUseCost = lConfig != nullptr && lConfig->GetResults()->BestSolutionCriterion == bscCost;
  theBSR = TBestSolutionCriteria();
  const TInternals lDefaults;
  const TInternals& lInternals = lConfig != nullptr ? *lConfig->GetInternals() : lDefaults;
  if (!theUseCost) {
    if (lConfig != nullptr)
      lConfig->GetBestSolutionCriteria(theBSR);
    else
      theBSR = lInternals.BestSolutionCriteria;
  }
  theAllUsedWeightMax = lInternals.Priority.AllUsedWeightMax;
  theCriticalWeightMax = lInternals.Priority.CriticalWeightMax;
  theHighWeightMax = lInternals.Priority.HighWeightMax;
  theNormalWeightMax = lInternals.Priority.NormalWeightMax;
  thePriorityOffsetWeight = lInternals.Priority.StockPriorityNoteWeight;
  theMaxCount = theMaxNormalCount = theMaxHighCount = theMaxCriticalCount = 0;
  // Without an optimization the maxima stay 0, and CalcTaskNote then grants the full priority
  // weights.
  if (theOptimization != nullptr) {
    TKvPieceConfigList lFormats;
    theOptimization->CreateStartFormats(lFormats);
    const std::shared_ptr<IFormats>& lRepository = theOptimization->Module().Formats();
    for (const TKvPieceConfig& lItem : lFormats.Items()) {
      if (lItem.Count <= 0) continue;
      const std::shared_ptr<IFormat> lFormat = lRepository ? lRepository->GetById(lItem.Id) : nullptr;
      std::int32_t lPriority = lFormat ? lFormat->GetEffectivePriority() : FormatPriorityNormal;
      if (lPriority == FormatPriorityAuto) lPriority = FormatPriorityNormal;
      // theMaxCount adds up pieces, while the class sums add up priority times pieces: a format of
      // priority 5 wanted 4 times adds 4 to the first and 20 to the sum of its class.
      theMaxCount += lItem.Count;
      switch (PriorityClassOf(lPriority)) {
        case TKvPriorityClass::pcCritical: theMaxCriticalCount += lPriority * lItem.Count; break;
        case TKvPriorityClass::pcHigh: theMaxHighCount += lPriority * lItem.Count; break;
        case TKvPriorityClass::pcNormal: theMaxNormalCount += lPriority * lItem.Count; break;
      }
    }
  }
  theScoreAdd = 0;
}

TTask* TKvBestSolutionsStore::GetItem(std::int32_t aIndex) const { return theBestSolutions.At(aIndex); }

// The reference is good until the note is dropped by the trim in CheckSolution, by RemoveSolution
// or by Reset.
const TTaskNote& TKvBestSolutionsStore::GetNote(std::int32_t aIndex) const { return *theTaskNotes.At(aIndex); }

std::int32_t TKvBestSolutionsStore::IndexOf(const TTask* aTask) const {
  for (std::int32_t i = 0; i < GetCount(); ++i)
    if (theBestSolutions.At(i) == aTask) return i;
  return -1;
}

bool TKvBestSolutionsStore::TaskUsesSelectionUtility(const TTask& aTask) {
  const TUsedSheets& lList = aTask.GetUsedSheets();
  for (std::int32_t i = 0; i < lList.Count(); ++i)
    if (lList.GetItem(i)->GetSelectionUtilityActive()) return true;
  return false;
}

// Scans theBestSolutions, so the ranking rule follows what that list holds at the moment;
// CheckSolution and RemoveSolution therefore update it before they sort.
bool TKvBestSolutionsStore::AnySelectionUtility() const {
  return std::any_of(theBestSolutions.begin(), theBestSolutions.end(),
                     [](const TTask* aTask) { return aTask != nullptr && TaskUsesSelectionUtility(*aTask); });
}

double TKvBestSolutionsStore::GetBestNote() const {
  if (theTaskNotes.Empty()) return theScoreAdd;
  const TTaskNote& lFirst = *theTaskNotes.At(0);
  if (AnySelectionUtility() && lFirst.Task != nullptr) return lFirst.Task->GetSelectionUtility();
  return FinalScore(lFirst) + theScoreAdd;
}

double TKvBestSolutionsStore::FinalScore(const TTaskNote& aNote) const {
  return aNote.FinalScore(thePriorityOffsetWeight);
}

std::unique_ptr<TTaskNote> TKvBestSolutionsStore::CreateTaskNote(TTask* aTask) const {
  auto lNote = std::make_unique<TTaskNote>(aTask, theUseCost);
  // A higher score ranks first, and the cheaper result is the better one.
  if (theUseCost) lNote->Score = -lNote->Score;
  return lNote;
}

void TKvBestSolutionsStore::CalcTaskNote(TTaskNote& aNote) const {
  if (theUseCost) return;
  double lB = 0;
  // Placing all pieces earns the full weights outright. Otherwise the critical part earns
  // theAllUsedWeightMax when critical pieces are not wanted or all placed, and a share of
  // theCriticalWeightMax when some are missing: 30 of 40 gives three quarters of it.
  if (aNote.PlacedCount == theMaxCount) {
    lB = theAllUsedWeightMax + theHighWeightMax + theNormalWeightMax;
  } else {
    const double lC = (theMaxCriticalCount <= 0 || theMaxCriticalCount == aNote.CriticalPriority)
                          ? theAllUsedWeightMax
                          : theCriticalWeightMax * double(aNote.CriticalPriority) / double(theMaxCriticalCount);
    lB = lC + PriorityTerm(theHighWeightMax, aNote.HighPriority, theMaxHighCount) +
         PriorityTerm(theNormalWeightMax, aNote.NormalPriority, theMaxNormalCount);
  }
  double lS = lB;
  // With positive weights, less waste, recycled, unused and total field scores higher, so these
  // distances are measured from the maximum; used field scores higher when larger and is measured
  // from the minimum. The figures of aNote must already lie inside the ranges, or a term leaves
  // the span from 0 to its weight.
  lS += RangeTerm(theBSR.WasteWeight, theMaxWasted - double(aNote.Wasted), theMinWasted, theMaxWasted);
  lS += RangeTerm(theBSR.RecycledWeight, theMaxRecycled - double(aNote.Recycled), theMinRecycled, theMaxRecycled);
  lS += RangeTerm(theBSR.NotUsedWeight, theMaxNotUsedField - double(aNote.NotUsed()), theMinNotUsedField,
                  theMaxNotUsedField);
  lS += RangeTerm(theBSR.UsedFieldWeight, double(aNote.UsedField) - theMinUsedField, theMinUsedField, theMaxUsedField);
  lS += RangeTerm(theBSR.FieldWeight, theMaxField - double(aNote.Field), theMinField, theMaxField);
  aNote.Score = lS + theBSR.LayoutQualityWeight * aNote.LayoutQuality + theBSR.LayoutScoreWeight * aNote.LayoutScore +
                theBSR.WasteQualityWeight * aNote.WasteQuality;
}

bool TKvBestSolutionsStore::NoteBefore(const TTaskNote& aLeft, const TTaskNote& aRight) const {
  // A result that places more pieces is the better one, whatever its other figures: the score weighs the placed
  // pieces against the stock, and a short plan that uses less stock could otherwise win.
  if (aLeft.PlacedCount != aRight.PlacedCount) return aLeft.PlacedCount > aRight.PlacedCount;
  // One stored task with an active selection utility switches the comparison for all notes that
  // have a task; equal utilities fall through to the score.
  if (AnySelectionUtility() && aLeft.Task != nullptr && aRight.Task != nullptr) {
    const double lL = aLeft.Task->GetSelectionUtility(), lR = aRight.Task->GetSelectionUtility();
    if (lL != lR) return lL > lR;
  }
  const double lL = FinalScore(aLeft), lR = FinalScore(aRight);
  if (lL != lR) return lL > lR;
  // Equal scores are settled by job index and then task index, so the order does not depend on
  // which task finished first. A missing job or task counts as -1.
  const std::int32_t lJobL = aLeft.Task ? JobIndexOf(*aLeft.Task) : -1;
  const std::int32_t lJobR = aRight.Task ? JobIndexOf(*aRight.Task) : -1;
  if (lJobL != lJobR) return lJobL < lJobR;
  const std::int32_t lTaskL = aLeft.Task ? aLeft.Task->GetIndex() : -1;
  const std::int32_t lTaskR = aRight.Task ? aRight.Task->GetIndex() : -1;
  return lTaskL < lTaskR;
}

void TKvBestSolutionsStore::SortNotes() {
  std::stable_sort(theTaskNotes.begin(), theTaskNotes.end(),
                   [this](const std::unique_ptr<TTaskNote>& aL, const std::unique_ptr<TTaskNote>& aR) {
                     return NoteBefore(*aL, *aR);
                   });
}

void TKvBestSolutionsStore::CheckSolution(TTask* aTask) {
  ZrAssert(aTask != nullptr && aTask->GetState() == tsFinished, "Kernel/Common/uKvBestSolutionsStore");
  // Minus infinity switches off the correction at the end when there is no earlier score to hold.
  // Otherwise, with 80 reported before and a newcomer that places more pieces but reads 75,
  // theScoreAdd grows by 5.
  const double lReportedBefore = theTaskNotes.Empty() || AnySelectionUtility() ? -INFINITY : GetBestNote();
  std::unique_ptr<TTaskNote> lOwned = CreateTaskNote(aTask);
  TTaskNote& lNote = *lOwned;
  // Moving the unique_ptr leaves the note itself in place, so lNote stays usable up to the trim,
  // which may delete this very note.
  theTaskNotes.Add(std::move(lOwned));
  theBestSolutions.Add(aTask);
  if (!theUseCost) {
    bool lChanged = false;
    // Widen changes the ranges, and |= runs each call; a short-circuiting || would leave the later
    // ranges unwidened.
    lChanged |= Widen(theMinField, theMaxField, double(lNote.Field));
    lChanged |= Widen(theMinUsedField, theMaxUsedField, double(lNote.UsedField));
    lChanged |= Widen(theMinNotUsedField, theMaxNotUsedField, double(lNote.NotUsed()));
    lChanged |= Widen(theMinWasted, theMaxWasted, double(lNote.Wasted));
    lChanged |= Widen(theMinRecycled, theMaxRecycled, double(lNote.Recycled));
    if (lChanged && theTaskNotes.Count() > 1) {
      // Takes the best of the older notes under the old ranges. The new note stands last and is
      // left out, as CalcTaskNote has not scored it yet.
      double lBefore = -INFINITY;
      for (std::int32_t i = 0; i + 1 < theTaskNotes.Count(); ++i)
        lBefore = std::max(lBefore, FinalScore(*theTaskNotes.At(i)));
      double lAfter = -INFINITY;
      for (const std::unique_ptr<TTaskNote>& lN : theTaskNotes) {
        CalcTaskNote(*lN);
        if (lN.get() != &lNote) lAfter = std::max(lAfter, FinalScore(*lN));
      }
      // If the wider ranges lower the best older score from 80 to 72, theScoreAdd grows by 8, so
      // the reported value does not fall just because the scale changed.
      if (lAfter < lBefore) theScoreAdd += lBefore - lAfter;
    } else {
      CalcTaskNote(lNote);
    }
  }
  SortNotes();
  while (theTaskNotes.Count() > theMaxSolutions) theTaskNotes.Delete(theTaskNotes.Count() - 1);
  SortNotes();
  theBestSolutions.Clear();
  for (const std::unique_ptr<TTaskNote>& lN : theTaskNotes) theBestSolutions.Add(lN->Task);
  // A result that places more pieces comes first even with a lower score; the reported best still never falls.
  if (!theUseCost && !AnySelectionUtility() && GetBestNote() < lReportedBefore)
    theScoreAdd += lReportedBefore - GetBestNote();
}

void TKvBestSolutionsStore::RemoveSolution(const TTask* aTask) {
  const auto lIt = std::find_if(theTaskNotes.begin(), theTaskNotes.end(),
                                [&](const std::unique_ptr<TTaskNote>& aN) { return aN->Task == aTask; });
  if (lIt == theTaskNotes.end()) return;
  theTaskNotes.Items().erase(lIt);
  // Has to happen before SortNotes: if the removed task was the last with an active selection
  // utility, the others are ranked by score again. The ranges and theScoreAdd keep what the
  // removed result contributed.
  std::erase(theBestSolutions.Items(), aTask);
  SortNotes();
  theBestSolutions.Clear();
  for (const std::unique_ptr<TTaskNote>& lN : theTaskNotes) theBestSolutions.Add(lN->Task);
}

void TKvBestSolutionsStore::SaveTaskNote(const TTaskNote& aNote, const std::string& aFileName) const {
  // Binary mode keeps each line end a single "\n" on Windows too, and trunc discards the content
  // of an existing file.
  std::ofstream lFile(aFileName, std::ios::binary | std::ios::trunc);
  if (!lFile) throw EFCreateError(fmt::format("Cannot create file \"{}\".", aFileName));
  const auto lLine = [&](const char* aName, double aValue) { lFile << fmt::format("{}: {:.6f}\n", aName, aValue); };
  lLine("field", double(aNote.Field));
  lLine("usedField", double(aNote.UsedField));
  lLine("notUsedField", double(aNote.NotUsed()));
  lLine("wasteField", double(aNote.Wasted));
  lLine("recycledField", double(aNote.Recycled));
  lLine("layoutQuality", aNote.LayoutQuality);
  lLine("layoutScore", aNote.LayoutScore);
  lLine("wasteQuality", aNote.WasteQuality);
  lFile << "Start formats:\n";
  if (aNote.Task != nullptr)
    for (const TKvPieceConfig& lItem : aNote.Task->GetStartFormats().Items())
      lFile << fmt::format("{}: {} (rotation {}, mirrored {}, weight {}, order {})\n", lItem.Id, lItem.Count,
                           lItem.Rotation, lItem.Mirrored ? 1 : 0, lItem.Weight, lItem.Order);
  if (!lFile) throw EFCreateError(fmt::format("Cannot write file \"{}\".", aFileName));
}
