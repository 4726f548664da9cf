#include "Model/Lists/uSheets.h"

#include <algorithm>

#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Model/Objects/uSheet.h"
#include "Model/Objects/uSheetDefect.h"

namespace {

bool HasDefectsOrHoles(const ISheet& aSheet) {
  return aSheet.GetDefects()->GetCount() > 0 || aSheet.GetHoles()->GetCount() > 0;
}

TOrnament Turned(TOrnament aOrnament) {
  switch (aOrnament) {
    case oByWidth: return oByLength;
    case oByLength: return oByWidth;
    default: return aOrnament;
  }
}

// What both orientations compare alike.
bool SameCommon(const std::shared_ptr<ISheet>& aHeld, const std::shared_ptr<ISheet>& aGiven) {
  return aHeld->GetDescription() == aGiven->GetDescription() && aHeld->GetPriority() == aGiven->GetPriority() &&
         aHeld->GetStackSize() == aGiven->GetStackSize() && aHeld->GetMaterial() == aGiven->GetMaterial() &&
         SameStockCosts(aHeld, aGiven);
}

bool SameAsItLies(const std::shared_ptr<ISheet>& aHeld, const std::shared_ptr<ISheet>& aGiven) {
  if (aHeld->GetWidth() != aGiven->GetWidth() || aHeld->GetLength() != aGiven->GetLength() ||
      aHeld->GetOrnament() != aGiven->GetOrnament() ||
      aHeld->GetCutShiftHorzLimit() != aGiven->GetCutShiftHorzLimit() ||
      aHeld->GetCutShiftVertLimit() != aGiven->GetCutShiftVertLimit() || !SameCommon(aHeld, aGiven))
    return false;
  const auto lHeld = aHeld->GetEdging();
  const auto lGiven = aGiven->GetEdging();
  return lHeld->GetWest() == lGiven->GetWest() && lHeld->GetEast() == lGiven->GetEast() &&
         lHeld->GetNorth() == lGiven->GetNorth() && lHeld->GetSouth() == lGiven->GetSouth();
}

bool SameTurned(const std::shared_ptr<ISheet>& aHeld, const std::shared_ptr<ISheet>& aGiven) {
  if (aHeld->GetWidth() != aGiven->GetLength() || aHeld->GetLength() != aGiven->GetWidth() ||
      aHeld->GetOrnament() != Turned(aGiven->GetOrnament()) ||
      aHeld->GetCutShiftHorzLimit() != aGiven->GetCutShiftVertLimit() ||
      aHeld->GetCutShiftVertLimit() != aGiven->GetCutShiftHorzLimit() || !SameCommon(aHeld, aGiven))
    return false;
  const auto lHeld = aHeld->GetEdging();
  const auto lGiven = aGiven->GetEdging();
  return lHeld->GetWest() == lGiven->GetNorth() && lHeld->GetEast() == lGiven->GetSouth() &&
         lHeld->GetNorth() == lGiven->GetEast() && lHeld->GetSouth() == lGiven->GetWest();
}

}  // namespace

std::shared_ptr<ISheet> TSheetsBase::CreateSheet() { return std::make_shared<TSheet>(); }

std::shared_ptr<ISheetDefect> TSheetsBase::CreateDefect() { return std::make_shared<TSheetDefect>(); }

int32_t TSheetsBase::CalcMaxLength() const {
  uint32_t lMax = 0;
  for (const auto& lSheet : List()) lMax = std::max(lMax, lSheet->GetLength());
  return static_cast<int32_t>(lMax);
}

int32_t TSheetsBase::TotalQuantity() const {
  int64_t lTotal = 0;
  for (const auto& lSheet : List()) lTotal += std::max(lSheet->GetQuantity(), 0);
  return static_cast<int32_t>(lTotal);
}

int64_t TSheetsBase::TotalArea() const {
  int64_t lTotal = 0;
  for (const auto& lSheet : List())
    lTotal += static_cast<int64_t>(std::max(lSheet->GetQuantity(), 0)) * lSheet->GetLength() * lSheet->GetWidth();
  return lTotal;
}

int32_t TSheetsBase::IndexOf(const std::shared_ptr<ISheet>& aSheet, int64_t aExcludeId, bool& aRotated) const {
  if (!aSheet) throw EArgumentNilException("aSheet");
  if (HasDefectsOrHoles(*aSheet)) return -1;
  const auto& lList = List();
  for (size_t lIndex = 0; lIndex < lList.size(); ++lIndex) {
    const auto& lHeld = lList[lIndex];
    if (lHeld->GetId() == aExcludeId || HasDefectsOrHoles(*lHeld)) continue;
    if (SameAsItLies(lHeld, aSheet)) {
      aRotated = false;
      return static_cast<int32_t>(lIndex);
    }
    if (SameTurned(lHeld, aSheet)) {
      aRotated = true;
      return static_cast<int32_t>(lIndex);
    }
  }
  return -1;
}

TSheetsMemory::TSheetsMemory(const ISheets& aOther) {
  const int32_t lCount = aOther.GetCount();
  for (int32_t lIndex = 0; lIndex < lCount; ++lIndex) {
    const auto lOther = aOther.GetItems(lIndex);
    const auto lCopy = CreateSheet();
    lCopy->SetId(lOther->GetId());
    lCopy->Assign(*lOther);
    Add(lCopy);
  }
}
