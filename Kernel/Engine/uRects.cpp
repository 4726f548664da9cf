/*
 * Keeps a list of rectangle entries, each with a quantity, and picks from it the entry that best
 * fits a free space. Entries are added or merged, then sorted once by Prepare, which the searches
 * insist on; each successful search flags the orientation it returned, so repeating the call
 * yields the next best until the flags are cleared. Beside the list runs a table of the lowest
 * order per non-zero group, sorted by group, which decides which entries a search may take. Adding
 * and deleting keep that table in step with the list, and the reduced copies carry it over or
 * rebuild it.
 */
#include "Engine/uRects.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "Base/uKvTools.h"
#include "uZrExceptions.h"

namespace {

constexpr const char* cUnit = "Kernel/Engine/uRects";

// Widened before multiplying: 50000 x 50000 is 2,500,000,000, which no longer fits in 32 bits.
std::int64_t FieldKey(const TEnRect& aRect) { return static_cast<std::int64_t>(aRect.Length) * aRect.Width; }
std::int64_t WeightKey(const TEnRect& aRect) { return aRect.Weight; }

// Whether a candidate with extents (aX, aY) beats the best so far under the method; equal never does.
bool BetterExtents(TRectFindMethod aMethod, std::int32_t aX, std::int32_t aY, std::int32_t aBestX,
                   std::int32_t aBestY) {
  // By length, 40 x 10 beats 30 x 50, because the y extent counts only between equal x extents. By
  // width the same pair is decided the other way, 50 against 10.
  if (aMethod == frm_ByLength) return aX > aBestX || (aX == aBestX && aY > aBestY);
  return aY > aBestY || (aY == aBestY && aX > aBestX);
}

// A leftover gap can be cut off when it is within the maximum cut size of its direction or at least the minimum
// cut size.
bool Cuttable(std::int32_t aGap, std::int32_t aMaxCutSize, std::int32_t aMinCutSize) {
  // With a maximum of 3 and a minimum of 10, gaps of 2 and 12 pass and a gap of 5 fails. A gap of
  // 0 passes whenever the maximum is not negative.
  return aGap <= aMaxCutSize || aGap >= aMinCutSize;
}

// Copies the raw bytes and returns the position after them, so calls can be chained. memcpy is
// needed because the fields are packed without padding and a target may be unaligned.
template <typename T>
unsigned char* Put(unsigned char* aTarget, const T& aValue) {
  std::memcpy(aTarget, &aValue, sizeof(T));
  return aTarget + sizeof(T);
}

}  // namespace

TRects::TRects(const TRects& aRects)
    : theData(aRects.theData),
      thePrepared(aRects.thePrepared),
      theMinGroupOrder(aRects.theMinGroupOrder),
      theElementSelectionStrategy(aRects.theElementSelectionStrategy) {}

TRects& TRects::operator=(const TRects& aOther) {
  Assign(aOther);
  return *this;
}

void TRects::Assign(const TRects& aOther) {
  if (&aOther == this) return;
  theElementSelectionStrategy = aOther.theElementSelectionStrategy;
  thePrepared = aOther.thePrepared;
  theData = TList(aOther.theData);
  theMinGroupOrder = aOther.theMinGroupOrder;
}

// Returns the list with one piece fewer at aIdx, leaving aRects unchanged. An entry of quantity 2
// or more just loses one; otherwise the entry is left out, and the copy stays sorted because the
// others keep their sequence.
TRects TRects::CopyWithoutOne(const TRects& aRects, std::int32_t aIdx) {
  TRects lResult;
  lResult.theElementSelectionStrategy = aRects.theElementSelectionStrategy;
  lResult.thePrepared = aRects.thePrepared;
  const TEnRect& lRemoved = aRects.theData.At(aIdx);
  if (aRects.Count() == 1 && lRemoved.Count == 1) return lResult;
  if (lRemoved.Count < 2) {
    std::vector<TEnRect>& lData = lResult.theData.Items();
    lData.reserve(aRects.theData.Items().size() - 1);
    lData.insert(lData.end(), aRects.theData.begin(), aRects.theData.begin() + aIdx);
    lData.insert(lData.end(), aRects.theData.begin() + aIdx + 1, aRects.theData.end());
    lResult.theMinGroupOrder = aRects.theMinGroupOrder;
    std::uint16_t lMinOrder = 0;
    // The table was copied with the removed entry still counted. A new scan of the shortened list
    // is needed only if that entry held its group's lowest order; another entry may share that
    // order, and then the minimum stays.
    if (lRemoved.Group != 0 && lResult.MinGroupOrder(lRemoved.Group, lMinOrder) && lMinOrder == lRemoved.Order)
      lResult.RecalcGroupOrder(lRemoved.Group);
  } else {
    lResult.theData = aRects.theData;
    --lResult.theData.At(aIdx).Count;
    lResult.theMinGroupOrder = aRects.theMinGroupOrder;
  }
  return lResult;
}

// Like CopyWithoutOne, but also drops entries larger than the one at aIdx. A rotatable entry must
// fit within the limit both ways round: against 100 x 50, an 80 x 40 entry stays if it cannot
// rotate and is dropped if it can, since 80 exceeds 50. The group table is built afresh from the
// entries kept, so a group's minimum can rise.
TRects TRects::CopyWithoutOneNotLargerThanIt(const TRects& aRects, std::int32_t aIdx) {
  TRects lResult;
  lResult.theElementSelectionStrategy = aRects.theElementSelectionStrategy;
  lResult.thePrepared = aRects.thePrepared;
  lResult.theData.Reserve(aRects.Count());
  const TEnRect& lLimit = aRects.theData.At(aIdx);
  for (std::int32_t i = 0; i < aRects.Count(); ++i) {
    TEnRect lRect = aRects.theData.At(i);
    if (i == aIdx) {
      if (lRect.Count < 2) continue;
      --lRect.Count;
    } else {
      const bool lFits = lRect.Length <= lLimit.Length && lRect.Width <= lLimit.Width;
      const bool lFitsRotated = !lRect.CanRotate || (lRect.Width <= lLimit.Length && lRect.Length <= lLimit.Width);
      if (!lFits || !lFitsRotated) continue;
    }
    lResult.theData.Add(lRect);
    lResult.NoteGroupOrder(lRect.Group, lRect.Order);
  }
  return lResult;
}

// Also withdraws the prepared state, without which Prepare would fail its assertion when the list
// is filled again.
void TRects::Clear(bool aFree) {
  theElementSelectionStrategy = essBySize;
  thePrepared = false;
  theData.Clear(aFree);
  theMinGroupOrder.clear();
  if (aFree) theMinGroupOrder.shrink_to_fit();
}

void TRects::ClearSearchFlags() {
  for (TEnRect& lRect : theData) lRect.SearchFlag = 0;
}

// Does not touch the group table; Add records the order right after calling this.
void TRects::Append(const TEnRect& aRect) {
  if (Count() == Capacity()) theData.Reserve(CalcAppendCapacity(Capacity(), Count() + 1, sizeof(TEnRect)));
  theData.Add(aRect);
}

void TRects::Reserve(std::int32_t aCount) {
  if (aCount > Capacity()) theData.Reserve(aCount);
}

// With aCheck, a matching entry absorbs the quantity and its index is returned; its group and
// order are equal, so the group table needs no update. Without it, equal rectangles may stand in
// several entries.
std::int32_t TRects::Add(std::int32_t aLength, std::int32_t aWidth, std::int32_t aCount, std::int64_t aWasteField,
                         std::int64_t aWeight, std::uint16_t aGroup, std::uint16_t aOrder, bool aCanRotate,
                         bool aCheck) {
  if (aCheck) {
    const std::int32_t lIdx = IndexOf(aLength, aWidth, aWasteField, aWeight, aGroup, aOrder, aCanRotate);
    if (lIdx >= 0) {
      theData.At(lIdx).Count += aCount;
      return lIdx;
    }
  }
  Append(TEnRect{aCount, aLength, aWidth, aWasteField, aWeight, aGroup, aOrder, aCanRotate, 0});
  NoteGroupOrder(aGroup, aOrder);
  return Count() - 1;
}

// A rotatable 30 x 20 also matches a stored 20 x 30 when all other attributes agree; a fixed one
// must match side for side. Quantity and search flag are not compared. Returns -1 when nothing
// matches.
std::int32_t TRects::IndexOf(std::int32_t aLength, std::int32_t aWidth, std::int64_t aWasteField, std::int64_t aWeight,
                             std::uint16_t aGroup, std::uint16_t aOrder, bool aCanRotate) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TEnRect& lRect = theData.At(i);
    if (lRect.Group != aGroup || lRect.Order != aOrder || lRect.CanRotate != aCanRotate || lRect.Weight != aWeight ||
        lRect.WasteField != aWasteField)
      continue;
    if (lRect.Length == aLength && lRect.Width == aWidth) return i;
    if (aCanRotate && lRect.Length == aWidth && lRect.Width == aLength) return i;
  }
  return -1;
}

void TRects::Delete(std::int32_t aIdx) {
  if (theData.At(aIdx).Count < 2)
    DeleteAll(aIdx);
  else
    --theData.At(aIdx).Count;
}

// Returns true when the whole entry went, which shifts the indexes of those behind it. From a
// quantity of 5, taking 2 leaves 3 and gives false; taking 5 or 7 removes the entry.
bool TRects::DeleteQuantity(std::int32_t aIdx, std::int32_t aCount) {
  TEnRect& lRect = theData.At(aIdx);
  if (aCount < lRect.Count) {
    lRect.Count -= aCount;
    return false;
  }
  DeleteAll(aIdx);
  return true;
}

// The entry is taken out before the minimum is recomputed, as the scan would otherwise still find
// it. It is held by value because its place in the list is gone by then.
void TRects::DeleteAll(std::int32_t aIdx) {
  const TEnRect lRemoved = theData.Extract(aIdx);
  std::uint16_t lMinOrder = 0;
  if (lRemoved.Group != 0 && MinGroupOrder(lRemoved.Group, lMinOrder) && lMinOrder == lRemoved.Order)
    RecalcGroupOrder(lRemoved.Group);
}

void TRects::Prepare(TElementSelectionStrategy aElementSelectionStrategy, const std::atomic<bool>* aCancel) {
  ZrAssert(!thePrepared, cUnit);
  theElementSelectionStrategy = aElementSelectionStrategy;
  if (Count() > 1) {
    if (aElementSelectionStrategy == essByWeight)
      QuickSort(0, Count() - 1, WeightKey, aCancel);
    else
      QuickSort(0, Count() - 1, FieldKey, aCancel);
  }
  // A raised cancel flag may have stopped the sort halfway, so the list then stays unprepared and
  // Prepare may be called again. The entries are all still there, since sorting only swaps them.
  thePrepared = aCancel == nullptr || !aCancel->load(std::memory_order_relaxed);
}

template <typename TKey>
void TRects::QuickSort(std::int32_t aL, std::int32_t aR, TKey aKey, const std::atomic<bool>* aCancel) {
  // Hoare's partition on the middle key, descending; the left part by recursion, the right one by the loop,
  // which is the order of the plain doubly recursive form.
  while (true) {
    if (aCancel != nullptr && aCancel->load(std::memory_order_relaxed)) return;
    // The pivot entry stops both scans in the first pass, so they stay in range and at least one
    // swap is made. That moves i and j inward, which makes both remaining parts shorter than the
    // range and guarantees an end.
    const std::int64_t lPivot = aKey(theData.At((aL + aR) / 2));
    std::int32_t i = aL;
    std::int32_t j = aR;
    do {
      while (aKey(theData.At(i)) > lPivot) ++i;
      while (aKey(theData.At(j)) < lPivot) --j;
      if (i <= j) {
        std::swap(theData.At(i), theData.At(j));
        ++i;
        --j;
      }
    } while (i < j);
    // The parts may share one entry: keys 1 2 3 become 3 2 1 with i and j both at the middle.
    // Sorting the left part first and then the right one from i still puts that entry in its
    // place.
    if (aL < j) QuickSort(aL, j, aKey, aCancel);
    if (i >= aR) return;
    aL = i;
  }
}

void TRects::SortByField() {
  if (Count() > 1) QuickSort(0, Count() - 1, FieldKey, nullptr);
}

void TRects::SortByWeight() {
  if (Count() > 1) QuickSort(0, Count() - 1, WeightKey, nullptr);
}

// An entry waits until its group has no lower order left: with orders 1 and 2 present, those of
// order 2 become eligible when the last entry of order 1 is deleted. Group 0 is unordered.
bool TRects::IsEligible(const TEnRect& aRect) const {
  if (aRect.Group == 0) return true;
  std::uint16_t lMinOrder = 0;
  return !MinGroupOrder(aRect.Group, lMinOrder) || aRect.Order <= lMinOrder;
}

// Scans the whole list, trying each eligible entry upright and, if allowed, rotated. Between
// equals the first one tried wins, so list order and the upright position decide. Returns -1 and
// leaves aRotated untouched when nothing qualifies.
template <bool ByWeight>
std::int32_t TRects::Find(std::int32_t aSizeX, std::int32_t aSizeY, TRectFindMethod aMethod, std::int32_t aMinCutSize,
                          std::int32_t aHorzMaxCutSize, std::int32_t aVertMaxCutSize, bool& aRotated) {
  ZrAssert(thePrepared, cUnit);
  if (aMethod != frm_ByLength && aMethod != frm_ByWidth) return -1;
  // Starting from weight 0 lets an entry of weight 0 still win by its extents, whereas one of
  // negative weight is never chosen by weight.
  std::int32_t lBestX = 0;
  std::int32_t lBestY = 0;
  std::int64_t lBestWeight = 0;
  std::int32_t lResult = -1;
  bool lRotated = false;
  const auto lTry = [&](std::int32_t aIdx, const TEnRect& aRect, std::int32_t aX, std::int32_t aY, bool aRot) {
    bool lBetter;
    if constexpr (ByWeight)
      lBetter =
          aRect.Weight > lBestWeight || (aRect.Weight == lBestWeight && BetterExtents(aMethod, aX, aY, lBestX, lBestY));
    else
      lBetter = BetterExtents(aMethod, aX, aY, lBestX, lBestY);
    if (!lBetter) return;
    // Checked before the best is replaced, so a large candidate that leaves an uncuttable gap does
    // not displace a smaller one that can be cut.
    if (!Cuttable(aSizeX - aX, aHorzMaxCutSize, aMinCutSize) || !Cuttable(aSizeY - aY, aVertMaxCutSize, aMinCutSize))
      return;
    lBestX = aX;
    lBestY = aY;
    lBestWeight = aRect.Weight;
    lResult = aIdx;
    lRotated = aRot;
  };
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TEnRect& lRect = theData.At(i);
    if (!IsEligible(lRect)) continue;
    // The flag bits stand for orientations already returned, upright for sfByLength and rotated
    // for sfByWidth, whatever aMethod is.
    if ((lRect.SearchFlag & SearchFlagBit(sfByLength)) == 0 && lRect.Length <= aSizeX && lRect.Width <= aSizeY)
      lTry(i, lRect, lRect.Length, lRect.Width, false);
    if (lRect.CanRotate && (lRect.SearchFlag & SearchFlagBit(sfByWidth)) == 0 && lRect.Width <= aSizeX &&
        lRect.Length <= aSizeY)
      lTry(i, lRect, lRect.Width, lRect.Length, true);
  }
  if (lResult < 0) return -1;
  aRotated = lRotated;
  TEnRect& lFound = theData.At(lResult);
  // Both orientations of a rotatable square are the same placement, so both bits are set;
  // otherwise the next search would return it a second time.
  if (lFound.Length == lFound.Width && lFound.CanRotate)
    lFound.SearchFlag = SearchFlagBit(sfByLength) | SearchFlagBit(sfByWidth);
  else
    lFound.SearchFlag |= SearchFlagBit(lRotated ? sfByWidth : sfByLength);
  return lResult;
}

std::int32_t TRects::FindBySize(std::int32_t aSizeX, std::int32_t aSizeY, TRectFindMethod aMethod,
                                std::int32_t aMinCutSize, std::int32_t aHorzMaxCutSize, std::int32_t aVertMaxCutSize,
                                bool& aRotated) {
  return Find<false>(aSizeX, aSizeY, aMethod, aMinCutSize, aHorzMaxCutSize, aVertMaxCutSize, aRotated);
}

std::int32_t TRects::FindByWeight(std::int32_t aSizeX, std::int32_t aSizeY, TRectFindMethod aMethod,
                                  std::int32_t aMinCutSize, std::int32_t aHorzMaxCutSize, std::int32_t aVertMaxCutSize,
                                  bool& aRotated) {
  return Find<true>(aSizeX, aSizeY, aMethod, aMinCutSize, aHorzMaxCutSize, aVertMaxCutSize, aRotated);
}

// An empty list gives the largest 32-bit value, not 0.
std::int32_t TRects::GetMinEdge() const {
  std::int32_t lResult = std::numeric_limits<std::int32_t>::max();
  for (const TEnRect& lRect : theData) lResult = std::min({lResult, lRect.Length, lRect.Width});
  return lResult;
}

PEnRect TRects::GetItem(std::int32_t aIdx) { return &theData.At(aIdx); }

const TEnRect* TRects::GetItem(std::int32_t aIdx) const { return &theData.At(aIdx); }

void TRects::SetItem(std::int32_t aIdx, const TEnRect& aValue) { theData.At(aIdx) = aValue; }

std::int64_t TRects::GetField() const {
  std::int64_t lResult = 0;
  for (const TEnRect& lRect : theData) lResult += static_cast<std::int64_t>(lRect.Count) * FieldKey(lRect);
  return lResult;
}

// Continues from aCRC, so several lists can be chained, and an empty list returns aCRC unchanged.
// The result depends on the sequence of the entries and on their search flags, so sorting or
// searching can change it.
std::int32_t TRects::GetCRC(std::int32_t aCRC) const {
  // Must equal the sum of the Put calls below. Fields are written one by one to keep the struct's
  // padding bytes, whose content is undefined, out of the sum.
  constexpr size_t cEntryBytes = 3 * sizeof(std::int32_t) + 2 * sizeof(std::int64_t) + 2 * sizeof(std::uint16_t) +
                                 sizeof(bool) + sizeof(TSearchFlags);
  // The entries are laid out in blocks, each block given to the CRC in one call.
  constexpr size_t cBlockEntries = 128;
  // Going through the unsigned type keeps a negative aCRC from being sign-extended where uLong has
  // 64 bits.
  uLong lCRC = static_cast<std::uint32_t>(aCRC);
  unsigned char lBytes[cEntryBytes * cBlockEntries];
  size_t lUsed = 0;
  for (const TEnRect& lRect : theData) {
    unsigned char* p = lBytes + lUsed;
    p = Put(p, lRect.Count);
    p = Put(p, lRect.Length);
    p = Put(p, lRect.Width);
    p = Put(p, lRect.WasteField);
    p = Put(p, lRect.Weight);
    p = Put(p, lRect.Group);
    p = Put(p, lRect.Order);
    p = Put(p, static_cast<std::uint8_t>(lRect.CanRotate ? 1 : 0));
    Put(p, lRect.SearchFlag);
    lUsed += cEntryBytes;
    // Met exactly, because the buffer holds a whole number of entries.
    if (lUsed == sizeof(lBytes)) {
      lCRC = crc32(lCRC, lBytes, static_cast<uInt>(lUsed));
      lUsed = 0;
    }
  }
  if (lUsed > 0) lCRC = crc32(lCRC, lBytes, static_cast<uInt>(lUsed));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(lCRC));
}

// Binary search, which relies on the table being sorted by group. False leaves aOrder as it was.
bool TRects::MinGroupOrder(std::uint16_t aGroup, std::uint16_t& aOrder) const {
  const auto lFound = std::lower_bound(theMinGroupOrder.begin(), theMinGroupOrder.end(), aGroup,
                                       [](const auto& aEntry, std::uint16_t aKey) { return aEntry.first < aKey; });
  if (lFound == theMinGroupOrder.end() || lFound->first != aGroup) return false;
  aOrder = lFound->second;
  return true;
}

// Inserting at the lower bound keeps the table sorted. It can only lower a minimum; raising one
// after a removal is left to RecalcGroupOrder.
void TRects::NoteGroupOrder(std::uint16_t aGroup, std::uint16_t aOrder) {
  if (aGroup == 0) return;
  const auto lFound = std::lower_bound(theMinGroupOrder.begin(), theMinGroupOrder.end(), aGroup,
                                       [](const auto& aEntry, std::uint16_t aKey) { return aEntry.first < aKey; });
  if (lFound == theMinGroupOrder.end() || lFound->first != aGroup)
    theMinGroupOrder.insert(lFound, {aGroup, aOrder});
  else if (aOrder < lFound->second)
    lFound->second = aOrder;
}

// Call it after the list has changed. If orders 1, 2 and 4 lose the 1, the minimum becomes 2; a
// group with no entries left loses its row.
void TRects::RecalcGroupOrder(std::uint16_t aGroup) {
  const auto lFound = std::lower_bound(theMinGroupOrder.begin(), theMinGroupOrder.end(), aGroup,
                                       [](const auto& aEntry, std::uint16_t aKey) { return aEntry.first < aKey; });
  if (lFound == theMinGroupOrder.end() || lFound->first != aGroup) return;
  bool lAny = false;
  std::uint16_t lMin = 0;
  for (const TEnRect& lRect : theData)
    if (lRect.Group == aGroup && (!lAny || lRect.Order < lMin)) {
      lMin = lRect.Order;
      lAny = true;
    }
  if (lAny)
    lFound->second = lMin;
  else
    theMinGroupOrder.erase(lFound);
}
