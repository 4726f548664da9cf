/*
 * Keeps an ordered list of piece pointers, each with a flag that says whether this list frees the
 * piece, next to the demand and sheet-fit tables. Adding, inserting and copying place entries
 * through AddEntry, which also settles who frees a piece when the insertion fails. Delete,
 * DeleteWhere and Clear free held pieces, while Extract and JoinEntries hand them to the caller.
 * Both IndexOf forms run the same Search, which leaves the list unchanged.
 */
#include "Driver/uKvAlgorithmPieces.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "Interfaces/Objects/uIFormat.h"
#include "uZrExceptions.h"

namespace {

constexpr const char* cUnit = "Kernel/Common/uKvAlgorithmPieces";

// A quarter turn swaps grain along the width with grain along the length; other values come back
// unchanged, so oNone still matches oNone.
TOrnament Turned(TOrnament aOrnament) {
  switch (aOrnament) {
    case oByWidth: return oByLength;
    case oByLength: return oByWidth;
    default: return aOrnament;
  }
}

bool HasOrnament(TOrnaments aSet, TOrnament aOrnament) {
  return aOrnament >= oNone && aOrnament <= oByLength && (aSet & OrnamentBit(aOrnament)) != 0;
}

// Returns a copy, which Delete and Extract rely on: they erase the entry and still read what it
// held.
template <typename T>
T ItemAt(const std::vector<T>& aItems, std::int32_t aIndex) {
  ZrAssert(aIndex >= 0 && static_cast<std::size_t>(aIndex) < aItems.size(), cUnit);
  return aItems[static_cast<std::size_t>(aIndex)];
}

}  // namespace

TKvAlgorithmPiece::TKvAlgorithmPiece(std::shared_ptr<IFormat> aFormat, bool aMirrored, std::uint16_t aRotation,
                                     TTransformations aAllowedTransformations, std::uint16_t aRotationStep,
                                     std::int64_t aWeight, std::uint16_t aGroup, std::uint16_t aOrder)
    : theFormat(std::move(aFormat)),
      theMirrored(aMirrored),
      theRotation(aRotation),
      theAllowedTransformations(aAllowedTransformations),
      theRotationStep(aRotationStep),
      theWeight(aWeight),
      theGroup(aGroup),
      theOrder(aOrder) {}

TKvAlgorithmPieces::TKvAlgorithmPieces(const TKvAlgorithmPieces& aOther) : theOwnsObjects(aOther.theOwnsObjects) {
  CopyTables(aOther);
  AddPiecesOf(aOther, theOwnsObjects);
}

void TKvAlgorithmPieces::Assign(const TKvAlgorithmPieces& aOther) {
  if (&aOther == this) return;
  // The new entries are made before the old ones go: aOther may share pieces that this list frees.
  TKvAlgorithmPieces lNew(theOwnsObjects);
  lNew.CopyTables(aOther);
  // When either list owns its pieces they are duplicated, because a shared object could be freed
  // by one list while the other still points to it.
  lNew.AddPiecesOf(aOther, theOwnsObjects || aOther.theOwnsObjects);
  // The swaps cannot fail, so an exception while lNew was being built leaves this list as it was.
  // lNew then carries the old entries away and its destructor frees the held ones. theOwnsObjects
  // is not swapped: the target keeps its own mode.
  std::swap(theItems, lNew.theItems);
  std::swap(theOriginalDemand, lNew.theOriginalDemand);
  std::swap(theCurrentDemand, lNew.theCurrentDemand);
  std::swap(theHasCurrentDemand, lNew.theHasCurrentDemand);
  std::swap(theSheetFits, lNew.theSheetFits);
  std::swap(theHasSheetFits, lNew.theHasSheetFits);
}

void TKvAlgorithmPieces::CopyTables(const TKvAlgorithmPieces& aOther) {
  theOriginalDemand = aOther.theOriginalDemand;
  theCurrentDemand = aOther.theCurrentDemand;
  theHasCurrentDemand = aOther.theHasCurrentDemand;
  theSheetFits = aOther.theSheetFits;
  theHasSheetFits = aOther.theHasSheetFits;
}

// A null entry has nothing to duplicate and is carried over as a null pointer that is not held, so
// count and order match those of aOther.
void TKvAlgorithmPieces::AddPiecesOf(const TKvAlgorithmPieces& aOther, bool aCopy) {
  theItems.reserve(theItems.size() + aOther.theItems.size());
  for (const TEntry& lEntry : aOther.theItems) {
    // A piece aOther holds goes with aOther, so it is copied in any case.
    if ((aCopy || lEntry.theHeld) && lEntry.thePiece)
      Add(std::make_unique<TKvAlgorithmPiece>(*lEntry.thePiece));
    else
      AddEntry(GetCount(), lEntry.thePiece, false);
  }
}

TKvAlgorithmPiece* TKvAlgorithmPieces::GetItems(std::int32_t aIndex) const { return ItemAt(theItems, aIndex).thePiece; }

void TKvAlgorithmPieces::AddEntry(std::int32_t aIndex, TKvAlgorithmPiece* aPiece, bool aHeld) {
  ZrAssert(aIndex >= 0 && aIndex <= GetCount(), cUnit);
  try {
    theItems.insert(theItems.begin() + aIndex, TEntry{aPiece, aHeld});
  } catch (...) {
    // The caller has already given up a held piece, such as the pointer released in Add, so it is
    // freed here when the vector cannot grow. A piece that is not held stays with its owner.
    if (aHeld) delete aPiece;
    throw;
  }
}

std::int32_t TKvAlgorithmPieces::Add(TKvAlgorithmPiece* aPiece) {
  AddEntry(GetCount(), aPiece, theOwnsObjects);
  return GetCount() - 1;
}

std::int32_t TKvAlgorithmPieces::Add(std::unique_ptr<TKvAlgorithmPiece> aPiece) {
  // GetCount() passes the range check in AddEntry, so once released the piece either enters the
  // list or is freed by the handler there.
  AddEntry(GetCount(), aPiece.release(), true);
  return GetCount() - 1;
}

void TKvAlgorithmPieces::Insert(std::int32_t aIndex, TKvAlgorithmPiece* aPiece) {
  AddEntry(aIndex, aPiece, theOwnsObjects);
}

void TKvAlgorithmPieces::Delete(std::int32_t aIndex) {
  const TEntry lEntry = ItemAt(theItems, aIndex);
  // The entry goes before its piece is freed, so this entry does not point to a freed piece at any
  // moment.
  theItems.erase(theItems.begin() + aIndex);
  if (lEntry.theHeld) delete lEntry.thePiece;
}

TKvAlgorithmPiece* TKvAlgorithmPieces::Extract(std::int32_t aIndex) {
  const TEntry lEntry = ItemAt(theItems, aIndex);
  theItems.erase(theItems.begin() + aIndex);
  return lEntry.thePiece;
}

std::int32_t TKvAlgorithmPieces::IndexOfPiece(const TKvAlgorithmPiece* aPiece) const {
  const auto lFound = std::find_if(theItems.begin(), theItems.end(),
                                   [aPiece](const TEntry& aEntry) { return aEntry.thePiece == aPiece; });
  return lFound == theItems.end() ? -1 : static_cast<std::int32_t>(lFound - theItems.begin());
}

// The new order is built aside and swapped in at the end. With entries A, B, C, D and joins A to G
// and C to G, the result is G, B, D: G takes the place of A, and C leaves without a successor.
void TKvAlgorithmPieces::JoinEntries(const std::unordered_map<const TKvAlgorithmPiece*, TKvAlgorithmPiece*>& aJoins) {
  std::vector<TEntry> lItems;
  lItems.reserve(theItems.size());
  std::unordered_set<const TKvAlgorithmPiece*> lPlaced;
  std::size_t lLeaving = 0;
  for (const TEntry& lEntry : theItems) {
    const auto lJoin = aJoins.find(lEntry.thePiece);
    if (lJoin == aJoins.end()) {
      lItems.push_back(lEntry);
      continue;
    }
    // Counts entries, not keys, so the check below expects each joined piece to stand in the list
    // once.
    ++lLeaving;
    // A key mapped to null just leaves. For a piece already placed, insert reports false, which
    // keeps the joined piece from being entered, and later freed, twice.
    if (lJoin->second != nullptr && lPlaced.insert(lJoin->second).second)
      lItems.push_back(TEntry{lJoin->second, theOwnsObjects});
  }
  ZrAssert(lLeaving == aJoins.size(), cUnit);
  // An entry has no destructor that frees its piece, so dropping the old vector leaves the
  // replaced pieces intact for the caller.
  theItems.swap(lItems);
}

void TKvAlgorithmPieces::DeleteWhere(const std::function<bool(const TKvAlgorithmPiece*)>& aWhich) {
  // The predicate runs once per entry, so an entry's piece is freed exactly when the entry goes.
  const auto lEnd = std::remove_if(theItems.begin(), theItems.end(), [&aWhich](const TEntry& aEntry) {
    if (!aWhich(aEntry.thePiece)) return false;
    // Until the erase below, the vector may still contain pointers to freed pieces, so aWhich must
    // not look into this list.
    if (aEntry.theHeld) delete aEntry.thePiece;
    return true;
  });
  theItems.erase(lEnd, theItems.end());
}

void TKvAlgorithmPieces::Clear() {
  std::vector<TEntry> lItems;
  std::swap(lItems, theItems);
  for (const TEntry& lEntry : lItems)
    if (lEntry.theHeld) delete lEntry.thePiece;
}

void TKvAlgorithmPieces::SetOriginalDemand(std::span<const TKvAlgorithmDemandItem> aDemand) {
  theOriginalDemand.assign(aDemand.begin(), aDemand.end());
}

void TKvAlgorithmPieces::SetCurrentDemand(std::span<const TKvAlgorithmDemandItem> aDemand) {
  theCurrentDemand.assign(aDemand.begin(), aDemand.end());
  // Set for an empty aDemand too, so a demand for nothing can be told from no demand at all.
  theHasCurrentDemand = true;
}

void TKvAlgorithmPieces::ClearCurrentDemand() {
  theCurrentDemand.clear();
  theHasCurrentDemand = false;
}

void TKvAlgorithmPieces::SetSheetFits(std::span<const TKvAlgorithmSheetFit> aFits) {
  theSheetFits.assign(aFits.begin(), aFits.end());
  theHasSheetFits = true;
}

void TKvAlgorithmPieces::TakeSheetFits(std::vector<TKvAlgorithmSheetFit>&& aFits) {
  theSheetFits = std::move(aFits);
  theHasSheetFits = true;
}

void TKvAlgorithmPieces::ClearSheetFits() {
  theSheetFits.clear();
  theHasSheetFits = false;
}

TKvAlgorithmDemandItem TKvAlgorithmPieces::GetCurrentDemandItem(std::int32_t aIndex) const {
  return ItemAt(theCurrentDemand, aIndex);
}

TKvAlgorithmDemandItem TKvAlgorithmPieces::GetOriginalDemandItem(std::int32_t aIndex) const {
  return ItemAt(theOriginalDemand, aIndex);
}

TKvAlgorithmSheetFit TKvAlgorithmPieces::GetSheetFitItem(std::int32_t aIndex) const {
  return ItemAt(theSheetFits, aIndex);
}

// The first entry with the id decides, even if a later one differs. Fitting the offered sheet with
// 0 other free sheets gives true, with 2 others false.
bool TKvAlgorithmPieces::IsExclusiveToOfferedSheet(std::int64_t aFormatId) const {
  if (!theHasSheetFits) return false;
  const auto lFit = std::find_if(theSheetFits.begin(), theSheetFits.end(),
                                 [aFormatId](const TKvAlgorithmSheetFit& aFit) { return aFit.FormatId == aFormatId; });
  return lFit != theSheetFits.end() && lFit->GetExclusive();
}

bool TKvAlgorithmPieces::AnyExclusiveToOfferedSheet(std::span<const std::int64_t> aFormatIds) const {
  return std::any_of(aFormatIds.begin(), aFormatIds.end(),
                     [this](std::int64_t aId) { return IsExclusiveToOfferedSheet(aId); });
}

std::int32_t TKvAlgorithmPieces::IndexOf(const std::shared_ptr<IMaterial>& aMaterial, std::uint32_t aLength,
                                         std::uint32_t aWidth, TOrnament aOrnament, std::uint16_t aGroup,
                                         std::uint16_t aOrder, bool& aRotated) const {
  return Search(nullptr, aMaterial, aLength, aWidth, aOrnament, aGroup, aOrder, aRotated, nullptr);
}

std::int32_t TKvAlgorithmPieces::IndexOf(std::span<const std::int64_t> aList,
                                         const std::shared_ptr<IMaterial>& aMaterial, std::uint32_t aLength,
                                         std::uint32_t aWidth, TOrnament aOrnament, std::uint16_t aGroup,
                                         std::uint16_t aOrder, bool& aRotated, std::int32_t& aListIndex) const {
  return Search(&aList, aMaterial, aLength, aWidth, aOrnament, aGroup, aOrder, aRotated, &aListIndex);
}

std::int32_t TKvAlgorithmPieces::Search(const std::span<const std::int64_t>* aList,
                                        const std::shared_ptr<IMaterial>& aMaterial, std::uint32_t aLength,
                                        std::uint32_t aWidth, TOrnament aOrnament, std::uint16_t aGroup,
                                        std::uint16_t aOrder, bool& aRotated, std::int32_t* aListIndex) const {
  std::int32_t lResult = -1;
  std::int32_t lBestPriority = 1;
  // The lengths are compared in 64 bits: a request beyond the 32-bit signed range never matches a cutting size.
  const std::int64_t lLength = aLength;
  const std::int64_t lWidth = aWidth;
  for (std::size_t lIndex = 0; lIndex < theItems.size(); ++lIndex) {
    const TKvAlgorithmPiece* lPiece = theItems[lIndex].thePiece;
    if (!lPiece || !lPiece->GetFormat()) continue;
    const IFormat& lFormat = *lPiece->GetFormat();
    if (lPiece->GetGroup() != aGroup || lPiece->GetOrder() != aOrder || lFormat.GetMaterial() != aMaterial) continue;
    const std::int32_t lPriority = lFormat.GetEffectivePriority();
    // On equal priority the earlier entry stays, so matching pieces with priorities 3, 5, 5 yield
    // index 1.
    if (lResult >= 0 && lPriority <= lBestPriority) continue;
    std::int32_t lPosition = -1;
    if (aList) {
      const auto lId = std::lower_bound(aList->begin(), aList->end(), lFormat.GetId());
      if (lId == aList->end() || *lId != lFormat.GetId()) continue;
      lPosition = static_cast<std::int32_t>(lId - aList->begin());
    }
    const std::int64_t lTotalLength = lFormat.GetTotalLength();
    const std::int64_t lTotalWidth = lFormat.GetTotalWidth();
    const TOrnaments lOrnaments = lFormat.GetOrnament();
    bool lRotated;
    // The unturned position is tried first, so a square that matches both ways is reported as not
    // rotated. A request of length 800 and width 500 matches a format of length 500 and width 800
    // by turning; if its grain is oByLength, the format must then allow oByWidth.
    if (lWidth == lTotalWidth && lLength == lTotalLength && HasOrnament(lOrnaments, aOrnament))
      lRotated = false;
    else if (lLength == lTotalWidth && lWidth == lTotalLength && HasOrnament(lOrnaments, Turned(aOrnament)))
      lRotated = true;
    else
      continue;
    // The outputs are written together after all tests have passed, so they describe the entry in
    // lResult; a later match of higher priority overwrites them.
    aRotated = lRotated;
    if (aListIndex) *aListIndex = lPosition;
    lBestPriority = lPriority;
    lResult = static_cast<std::int32_t>(lIndex);
  }
  return lResult;
}
