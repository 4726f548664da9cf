#include "Model/Lists/uStandardSheets.h"

#include <algorithm>

#include "Interfaces/Objects/uIRectangle.h"
#include "Model/Objects/uStandardSheet.h"
#include "uZrExceptions.h"

namespace {

// A side of the entry's edging matches when it is set (not negative) and equal to the requested width.
bool SideMatches(int32_t aSide, uint32_t aWanted) { return aSide >= 0 && static_cast<uint32_t>(aSide) == aWanted; }

}  // namespace

TStandardSheets::TStandardSheets(const IStandardSheets& aOther) {
  const int32_t lCount = aOther.Count();
  theList.Reserve(lCount);
  for (int32_t lIndex = 0; lIndex < lCount; ++lIndex)
    theList.Add(std::make_shared<TStandardSheet>(*aOther.Items(lIndex)));
}

void TStandardSheets::Assign(const IStandardSheets& aOther) {
  // The copies are taken before the list is emptied, so that assigning a list to itself keeps its entries.
  std::vector<std::shared_ptr<IStandardSheet>> lCopies;
  const int32_t lCount = aOther.Count();
  lCopies.reserve(lCount);
  for (int32_t lIndex = 0; lIndex < lCount; ++lIndex)
    lCopies.push_back(std::make_shared<TStandardSheet>(*aOther.Items(lIndex)));
  Clear();
  for (const auto& lCopy : lCopies) Add(lCopy);
}

void TStandardSheets::Clear() {
  for (int32_t lIndex = Count() - 1; lIndex >= 0; --lIndex) DeleteByIndex(lIndex);
}

void TStandardSheets::Add(const std::shared_ptr<IStandardSheet>& aStandardSheet) {
  if (!aStandardSheet) throw EArgumentNilException("aStandardSheet");
  if (aStandardSheet->GetId() < 0) {
    int64_t lMaxId = 0;
    for (const auto& lEntry : theList) lMaxId = std::max(lMaxId, lEntry->GetId());
    aStandardSheet->SetId(lMaxId + 1);
  }
  theList.Add(aStandardSheet);
  theOnAdd.Invoke(this, aStandardSheet, Count() - 1);
}

void TStandardSheets::DeleteByIndex(int32_t aIndex) {
  const std::shared_ptr<IStandardSheet> lEntry = theList.Extract(aIndex);
  theOnRemove.Invoke(this, lEntry, aIndex);
}

void TStandardSheets::Remove(const std::shared_ptr<IStandardSheet>& aStandardSheet) {
  DeleteByIndex(IndexOf(aStandardSheet));
}

int32_t TStandardSheets::IndexOf(const std::shared_ptr<IStandardSheet>& aStandardSheet) const {
  return theList.IndexOf(aStandardSheet);
}

std::shared_ptr<IStandardSheet> TStandardSheets::Find(uint32_t aLength, uint32_t aWidth, const TOrnament* aOrnament,
                                                      uint32_t aWest, uint32_t aNorth, uint32_t aEast,
                                                      uint32_t aSouth) const {
  for (const auto& lEntry : theList) {
    if (lEntry->GetLength() != aLength || lEntry->GetWidth() != aWidth) continue;
    if (aOrnament && lEntry->GetOrnament() != *aOrnament) continue;
    const auto lEdging = lEntry->GetEdging();
    if (SideMatches(lEdging->GetWest(), aWest) && SideMatches(lEdging->GetNorth(), aNorth) &&
        SideMatches(lEdging->GetEast(), aEast) && SideMatches(lEdging->GetSouth(), aSouth))
      return lEntry;
  }
  return nullptr;
}

std::shared_ptr<IStandardSheet> TStandardSheets::FindMatching(uint32_t aLength, uint32_t aWidth, TOrnament aOrnament,
                                                              uint32_t aWest, uint32_t aNorth, uint32_t aEast,
                                                              uint32_t aSouth) const {
  return Find(aLength, aWidth, &aOrnament, aWest, aNorth, aEast, aSouth);
}

std::shared_ptr<IStandardSheet> TStandardSheets::FindMatchingAnyOrnament(uint32_t aLength, uint32_t aWidth,
                                                                         uint32_t aWest, uint32_t aNorth,
                                                                         uint32_t aEast, uint32_t aSouth) const {
  return Find(aLength, aWidth, nullptr, aWest, aNorth, aEast, aSouth);
}

bool TStandardSheets::CheckUniqueName(const std::string& aTitle, const std::shared_ptr<IStandardSheet>& aExcept) const {
  return std::none_of(theList.begin(), theList.end(), [&](const std::shared_ptr<IStandardSheet>& aEntry) {
    return aEntry != aExcept && aEntry->GetTitle() == aTitle;
  });
}

std::shared_ptr<IStandardSheet> TStandardSheets::Items(int32_t aIndex) const { return theList.At(aIndex); }
