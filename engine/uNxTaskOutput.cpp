/*
 * Presents a task through the output interface by forwarding to the task's own calculations, and
 * adds up a whole result from any such view. Collect walks the used sheets, asks the view for the
 * figures of one sheet and sums them by material kind.
 */
#include "uNxTaskOutput.h"

#include "Driver/uTask.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uUsedFormats.h"
#include "Layout/uUsedSheets.h"

TUsedSheets& TNxTaskOutput::GetUsedSheets() { return theTask.GetUsedSheets(); }

void TNxTaskOutput::CalcFields(TUsedSheet& aUsedSheet, std::int64_t& aTotal, std::int64_t& aUsed, std::int64_t& aWasted,
                               std::int64_t& aRecyclable) {
  // One bit per material kind, all set, so the task leaves no sheet out because of its kind.
  constexpr TKvMaterialKinds lAllKinds = (1u << mkUnknown) | (1u << mk1D) | (1u << mk2D);
  theTask.CalcFields(aUsedSheet, aTotal, aUsed, aWasted, aRecyclable, lAllKinds);
}

void TNxTaskOutput::CalcLengths(TUsedSheet& aUsedSheet, std::int64_t& aTotal, std::int64_t& aUsed,
                                std::int64_t& aWasted, std::int64_t& aRecyclable) {
  theTask.CalcLengths(aUsedSheet, aTotal, aUsed, aWasted, aRecyclable);
}

void TNxTaskOutput::GetCutsInfo(TUsedSheet& aUsedSheet, std::int32_t& aCount, double& aLength) {
  theTask.GetCutsInfo(aUsedSheet, aCount, aLength);
}

TNxResultFigures TNxResultFigures::Collect(INxOutputTask& aTask) {
  TNxResultFigures lResult;
  TUsedSheets& lList = aTask.GetUsedSheets();
  for (std::int32_t i = 0; i < lList.Count(); ++i) {
    TUsedSheet& lUsed = *lList.GetItem(i);
    // One entry stands for n identical sheets, so each figure below is multiplied by n: a total of
    // 100 with quantity 3 adds 300.
    const std::int64_t n = lUsed.GetQuantity();
    const auto& lSheet = lUsed.GetSheet();
    const auto lMaterial = lSheet ? lSheet->GetMaterial() : nullptr;
    // A used sheet without a sheet or material, or of any kind other than mk2D, is measured by
    // length and counted as 1D.
    const bool l2D = lMaterial && lMaterial->GetKind() == mk2D;
    std::int64_t lTotal = 0, lUsedValue = 0, lWasted = 0, lRecyclable = 0;
    if (l2D)
      aTask.CalcFields(lUsed, lTotal, lUsedValue, lWasted, lRecyclable);
    else
      aTask.CalcLengths(lUsed, lTotal, lUsedValue, lWasted, lRecyclable);
    std::int32_t lCutCount = 0;
    double lCutLength = 0;
    aTask.GetCutsInfo(lUsed, lCutCount, lCutLength);
    TNxKindFigures& lSum = l2D ? lResult.Figures2D : lResult.Figures1D;
    lSum.Total += lTotal * n;
    lSum.Used += lUsedValue * n;
    lSum.Wasted += lWasted * n;
    lSum.Recyclable += lRecyclable * n;
    lSum.CutCount += lCutCount * n;
    lSum.CutLength += lCutLength * static_cast<double>(n);
    lResult.UsedStockQuantity += n;
    // Five placements on an entry of quantity 2 count as 10 pieces.
    lResult.PlacedPieceQuantity += static_cast<std::int64_t>(lUsed.GetUsedFormats().Count()) * n;
  }
  return lResult;
}
