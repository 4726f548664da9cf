/*
 * Holds piece entries in an indexed list, counts and takes pieces by format id, and reads and
 * writes the list as a binary stream. Several entries may share an id, so the lookups by id walk
 * the whole list. An entry whose pieces are used up stays in place with count 0, which keeps the
 * indexes of the others valid.
 */
#include "Driver/uKvPieceConfigList.h"

#include <algorithm>

#include "uZrBinaryStream.h"
#include "uZrExceptions.h"

TKvPieceConfig& TKvPieceConfigList::GetItem(std::int32_t aIndex) { return theItems.At(aIndex); }

const TKvPieceConfig& TKvPieceConfigList::GetItem(std::int32_t aIndex) const { return theItems.At(aIndex); }

std::int32_t TKvPieceConfigList::Add(const TKvPieceConfig& aItem) { return theItems.Add(aItem); }

std::int32_t TKvPieceConfigList::Add(std::int64_t aId, std::int32_t aCount, std::uint16_t aRotation, bool aMirrored,
                                     std::int64_t aWeight, std::int32_t aOrder) {
  return Add(TKvPieceConfig{aId, aCount, aRotation, aMirrored, aWeight, aOrder});
}

void TKvPieceConfigList::Delete(std::int32_t aIndex) { theItems.Delete(aIndex); }

std::int32_t TKvPieceConfigList::GetPieceCountById(std::int64_t aId) const {
  std::int64_t lCount = 0;
  for (const TKvPieceConfig& lItem : theItems)
    if (lItem.Id == aId && lItem.Count > 0) lCount += lItem.Count;
  // Summed in 64 bits and capped at INT32_MAX, so many large entries cannot turn the result
  // negative.
  return static_cast<std::int32_t>(std::min<std::int64_t>(lCount, INT32_MAX));
}

std::int32_t TKvPieceConfigList::DeleteById(std::int64_t aId, std::int32_t aCount) {
  std::int32_t lTaken = 0;
  for (TKvPieceConfig& lItem : theItems) {
    if (lTaken >= aCount) break;
    if (lItem.Id != aId || lItem.Count <= 0) continue;
    // Takes what this entry can give, up to what is still wanted. Counts 2, 0, 5 with 4 wanted
    // become 0, 0, 3; with 10 wanted all become 0 and 7 is returned.
    const std::int32_t lNow = std::min(lItem.Count, aCount - lTaken);
    lItem.Count -= lNow;
    lTaken += lNow;
  }
  return lTaken;
}

std::int64_t TKvPieceConfigList::TotalCount() const {
  std::int64_t lCount = 0;
  for (const TKvPieceConfig& lItem : theItems)
    if (lItem.Count > 0) lCount += lItem.Count;
  return lCount;
}

void TKvPieceConfigList::SortByOrder() {
  std::stable_sort(theItems.begin(), theItems.end(),
                   [](const TKvPieceConfig& aA, const TKvPieceConfig& aB) { return aA.Order < aB.Order; });
}

// Ids are written with 64 bits, so this output must be loaded with aWideIds true. The field order
// has to match Load.
void TKvPieceConfigList::Save(TZrBinaryStream& aStream) const {
  aStream.WriteInteger(Count());
  for (const TKvPieceConfig& lItem : theItems) {
    aStream.WriteInt64(lItem.Id);
    aStream.WriteInteger(lItem.Count);
    aStream.WriteWord(lItem.Rotation);
    aStream.WriteBoolean(lItem.Mirrored);
    aStream.WriteInt64(lItem.Weight);
    aStream.WriteInteger(lItem.Order);
  }
}

void TKvPieceConfigList::Load(TZrBinaryStream& aStream, bool aWideIds) {
  // The argument is the size of one entry in bytes, 27 with wide ids and 23 without; it must
  // follow any change to the fields read below.
  const std::int32_t lCount = aStream.ReadCount((aWideIds ? 8 : 4) + 4 + 2 + 1 + 8 + 4);
  std::vector<TKvPieceConfig> lItems;
  for (std::int32_t i = 0; i < lCount; ++i) {
    TKvPieceConfig lItem;
    lItem.Id = aWideIds ? aStream.ReadInt64() : aStream.ReadInteger();
    lItem.Count = aStream.ReadInteger();
    lItem.Rotation = aStream.ReadWord();
    lItem.Mirrored = aStream.ReadBoolean();
    lItem.Weight = aStream.ReadInt64();
    lItem.Order = aStream.ReadInteger();
    lItems.push_back(lItem);
  }
  // The entries are gathered aside first, so a read that throws leaves the present list as it was.
  theItems = TList(std::move(lItems));
}
