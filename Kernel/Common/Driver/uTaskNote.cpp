/*
 * Condenses a task's result into the figures FinalScore works with. The constructor takes one of
 * two routes: it copies the task's cost into Score, or it walks the used sheets and gathers areas,
 * priority sums and two averages weighted by sheet quantity. On the second route Score stays 0
 * here, so FinalScore gives 0 until a score is set.
 */
#include "Driver/uTaskNote.h"

#include <cmath>
#include <map>

#include "Driver/uTask.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uUsedFormats.h"
#include "Layout/uUsedSheets.h"

// The tests run from the highest threshold down, because a critical priority would also pass the
// test for high.
TKvPriorityClass PriorityClassOf(std::int32_t aPriority) {
  if (aPriority >= FormatPriorityCritical) return TKvPriorityClass::pcCritical;
  if (aPriority >= FormatPriorityHigh) return TKvPriorityClass::pcHigh;
  return TKvPriorityClass::pcNormal;
}

namespace {
// The automatic priority is a marker, not an amount, so it is replaced before it enters a sum.
std::int32_t PriorityOf(const std::shared_ptr<IFormat>& aFormat) {
  const std::int32_t lP = aFormat->GetEffectivePriority();
  return lP == FormatPriorityAuto ? FormatPriorityNormal : lP;
}
}  // namespace

TTaskNote::TTaskNote(TTask* aTask, bool aUseCost) : Task(aTask) {
  if (aTask == nullptr) return;
  if (aUseCost) {
    Score = aTask->GetCost();
    return;
  }
  const TKvMaterialKinds lKinds = static_cast<TKvMaterialKinds>((1u << mk1D) | (1u << mk2D));
  aTask->CalcFields(Field, UsedField, Wasted, Recycled, lKinds);
  TUsedSheets& lUsedSheets = aTask->GetUsedSheets();
  // What is left of each stock item's quantity as the used sheets take it.
  std::map<std::int64_t, double> lAvailable;
  double lWeighted = 0.0, lOffsets = 0.0;
  std::int64_t lCount = 0;
  for (std::int32_t i = 0; i < lUsedSheets.Count(); ++i) {
    TUsedSheet& lUsed = *lUsedSheets.GetItem(i);
    const std::int32_t lQ = lUsed.GetQuantity();
    const std::shared_ptr<ISheet>& lSheet = lUsed.GetSheet();
    double lWeight = 1.0;
    if (lSheet) {
      auto lIt = lAvailable.find(lSheet->GetId());
      if (lIt == lAvailable.end()) lIt = lAvailable.emplace(lSheet->GetId(), lSheet->GetAvailableQuantity()).first;
      // The test comes before this sheet's quantity is taken off. With 3 in stock and used sheets
      // of 2, 2 and 1, the weights are 1.0, 1.0 and 0.85, and Availability is 4.85 / 5 = 0.97.
      if (lIt->second < 1.0) lWeight -= 0.15;
      lOffsets += TUsedSheet::StockPriorityOffset(lSheet->GetPriority()) * lQ;
      lIt->second -= lQ;
    }
    lWeighted += lQ * lWeight;
    lCount += lQ;
    const TUsedFormats& lFormats = lUsed.GetUsedFormats();
    for (std::int32_t f = 0; f < lFormats.Count(); ++f) {
      const std::shared_ptr<IFormat>& lFormat = lFormats.GetItem(f)->theFormat;
      PlacedCount += lQ;
      if (!lFormat) {
        NormalPriority += FormatPriorityNormal * lQ;
        continue;
      }
      const std::int32_t lP = PriorityOf(lFormat);
      switch (PriorityClassOf(lP)) {
        case TKvPriorityClass::pcCritical: CriticalPriority += lP * lQ; break;
        case TKvPriorityClass::pcHigh: HighPriority += lP * lQ; break;
        case TKvPriorityClass::pcNormal: NormalPriority += lP * lQ; break;
      }
    }
  }
  // Without used sheets the defaults 1.0 and 0.0 stay, and no division by zero takes place.
  if (lCount > 0) {
    Availability = lWeighted / double(lCount);
    PriorityOffset = lOffsets / double(lCount);
  }
  LayoutQuality = lUsedSheets.CalcLayoutQuality();
  LayoutScore = lUsedSheets.CalcLayoutScore();
  WasteQuality = lUsedSheets.CalcWasteQuality();
}

double TTaskNote::FinalScore(double aPriorityOffsetWeight) const {
  double lS = Score * Availability;
  // The absolute value makes a positive offset raise a negative score too: -200 with offset 0.5
  // and weight 0.1 becomes -190, not -210.
  if (PriorityOffset != 0.0) lS += aPriorityOffsetWeight * PriorityOffset * std::fabs(lS);
  return lS;
}
