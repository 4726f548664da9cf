/*
 * Keeps the ordered defect list and reports its changes. Add and Delete are the two places that
 * fire events, and Assign, Clear and Remove go through them, so listeners hear of each entry
 * singly. Only the copying constructor fills the list directly.
 */
#include "Model/Lists/uSheetDefects.h"

#include "Model/Objects/uSheetDefect.h"
#include "uZrExceptions.h"

namespace {

std::vector<std::shared_ptr<ISheetDefect>> CopyEntries(const ISheetDefects& aOther) {
  std::vector<std::shared_ptr<ISheetDefect>> lCopies;
  const int32_t lCount = aOther.GetCount();
  lCopies.reserve(static_cast<size_t>(lCount));
  for (int32_t i = 0; i < lCount; ++i) lCopies.push_back(std::make_shared<TSheetDefect>(*aOther.GetItems(i)));
  return lCopies;
}

}  // namespace

TSheetDefects::TSheetDefects(const ISheetDefects& aOther) : theList(CopyEntries(aOther)) {}

void TSheetDefects::Assign(const ISheetDefects& aOther) {
  // The copies are taken before the own entries go, so that a list assigned from itself keeps its entries.
  std::vector<std::shared_ptr<ISheetDefect>> lCopies = CopyEntries(aOther);
  Clear();
  for (const auto& lCopy : lCopies) Add(lCopy);
}

void TSheetDefects::Clear() {
  // Runs from the end so that the remaining indexes stay valid: three entries are reported as
  // removed at 2, 1 and 0.
  for (int32_t i = GetCount() - 1; i >= 0; --i) Delete(i);
}

void TSheetDefects::Add(const std::shared_ptr<ISheetDefect>& aDefect) {
  if (!aDefect) throw EArgumentNilException("aDefect");
  theList.Add(aDefect);
  // Fires after the entry is stored, so handlers find it at the reported index.
  theOnAdd.Invoke(this, aDefect, GetCount() - 1);
}

void TSheetDefects::Delete(int32_t aIndex) {
  // The local reference keeps the defect alive for the handlers, which run when the list no longer
  // holds it.
  const std::shared_ptr<ISheetDefect> lDefect = theList.Extract(aIndex);
  theOnRemove.Invoke(this, lDefect, aIndex);
}

void TSheetDefects::Remove(const std::shared_ptr<ISheetDefect>& aDefect) { Delete(IndexOf(aDefect)); }

int32_t TSheetDefects::IndexOf(const std::shared_ptr<ISheetDefect>& aDefect) const { return theList.IndexOf(aDefect); }

// Matches position and size exactly; a defect that merely overlaps the area is not found.
std::shared_ptr<ISheetDefect> TSheetDefects::Find(uint32_t aPosX, uint32_t aPosY, uint32_t aLength,
                                                  uint32_t aWidth) const {
  for (const auto& lDefect : theList)
    if (lDefect->GetPosX() == aPosX && lDefect->GetPosY() == aPosY && lDefect->GetLength() == aLength &&
        lDefect->GetWidth() == aWidth)
      return lDefect;
  return nullptr;
}

std::shared_ptr<ISheetDefect> TSheetDefects::GetItems(int32_t aIndex) const { return theList.At(aIndex); }
