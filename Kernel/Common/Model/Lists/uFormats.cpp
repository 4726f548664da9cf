/*
 * Holds the searches, totals and project handling of format repositories, and the in-memory
 * repository that copies formats from another one. Two kinds of search treat a format and its
 * quarter turn as the same: one compares whole formats, the other matches a total size within a
 * given set of ids. Both report through aRotated which way the match lies. Turning swaps length
 * with width and the two ornament directions, and moves the edge bands round, so these helpers
 * must agree with one another. Loading by project works only in repositories that override
 * LoadByProject with a real source, since the in-memory one throws.
 */
#include "Model/Lists/uFormats.h"

#include <algorithm>

#include "Interfaces/Objects/uIBanding.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIProject.h"
#include "Interfaces/Objects/uIShape.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Model/Objects/uFormat.h"

namespace {

// A format without a project counts as project 0, so two such formats match each other.
int64_t ProjectId(const IFormat& aFormat) {
  const auto lProject = aFormat.GetProject();
  return lProject ? lProject->GetId() : 0;
}

TOrnament Turned(TOrnament aOrnament) {
  switch (aOrnament) {
    case oByWidth: return oByLength;
    case oByLength: return oByWidth;
    default: return aOrnament;
  }
}

// Every member turned by 90 degrees: by width and by length swap.
TOrnaments Turned(TOrnaments aOrnaments) {
  // A set holding both directions comes out unchanged, and a set with only by width becomes one
  // with only by length. Bits other than the three named here are dropped.
  TOrnaments lResult = aOrnaments & OrnamentBit(oNone);
  if (aOrnaments & OrnamentBit(oByWidth)) lResult |= OrnamentBit(oByLength);
  if (aOrnaments & OrnamentBit(oByLength)) lResult |= OrnamentBit(oByWidth);
  return lResult;
}

// What both orientations compare alike; the materials are compared by id.
bool SameCommon(const IFormat& aHeld, const IFormat& aGiven) {
  // Both formats must have a material and algorithm data. Quantity is not compared, so formats
  // that differ only in how many are wanted still match.
  return ProjectId(aHeld) == ProjectId(aGiven) && aHeld.GetMaterial()->GetId() == aGiven.GetMaterial()->GetId() &&
         aHeld.GetSurplus() == aGiven.GetSurplus() && aHeld.GetMargin() == aGiven.GetMargin() &&
         aHeld.GetRotationStep() == aGiven.GetRotationStep() && aHeld.GetRotation() == aGiven.GetRotation() &&
         aHeld.GetMirror() == aGiven.GetMirror() && aHeld.GetIdentifier() == aGiven.GetIdentifier() &&
         aHeld.GetDescription() == aGiven.GetDescription() && aHeld.GetColor() == aGiven.GetColor() &&
         aHeld.GetPriority() == aGiven.GetPriority() && aHeld.GetGroup() == aGiven.GetGroup() &&
         aHeld.GetOrder() == aGiven.GetOrder() && aHeld.GetSellingPrice() == aGiven.GetSellingPrice() &&
         aHeld.GetStorageCost() == aGiven.GetStorageCost() &&
         aHeld.GetAlgorithmData()->IsSame(aGiven.GetAlgorithmData());
}

bool SameShape(const IFormat& aHeld, const IFormat& aGiven) {
  const auto lHeld = aHeld.GetShape();
  const auto lGiven = aGiven.GetShape();
  // The pointer test also covers two formats without a shape.
  return lHeld == lGiven || (lHeld && lHeld->IsSame(lGiven));
}

// The held bands side by side with the given ones, or turned by 180 degrees.
bool SameBandsAsItLies(const IBanding& aHeld, const IBanding& aGiven) {
  return (aHeld.GetWest() == aGiven.GetWest() && aHeld.GetEast() == aGiven.GetEast() &&
          aHeld.GetNorth() == aGiven.GetNorth() && aHeld.GetSouth() == aGiven.GetSouth()) ||
         (aHeld.GetWest() == aGiven.GetEast() && aHeld.GetEast() == aGiven.GetWest() &&
          aHeld.GetNorth() == aGiven.GetSouth() && aHeld.GetSouth() == aGiven.GetNorth());
}

// The held bands as the given ones after one of the two quarter turns.
bool SameBandsTurned(const IBanding& aHeld, const IBanding& aGiven) {
  // In the first alternative the given north band arrives on the west side, a counterclockwise
  // turn; in the second the given south band does, a clockwise one. All four sides must fit the
  // same turn, so a mirrored arrangement is not accepted on that ground.
  return (aHeld.GetWest() == aGiven.GetNorth() && aHeld.GetEast() == aGiven.GetSouth() &&
          aHeld.GetNorth() == aGiven.GetEast() && aHeld.GetSouth() == aGiven.GetWest()) ||
         (aHeld.GetWest() == aGiven.GetSouth() && aHeld.GetEast() == aGiven.GetNorth() &&
          aHeld.GetNorth() == aGiven.GetWest() && aHeld.GetSouth() == aGiven.GetEast());
}

bool SameAsItLies(const IFormat& aHeld, const IFormat& aGiven) {
  return aHeld.GetLength() == aGiven.GetLength() && aHeld.GetWidth() == aGiven.GetWidth() &&
         aHeld.GetOrnament() == aGiven.GetOrnament() && SameCommon(aHeld, aGiven) && SameShape(aHeld, aGiven) &&
         SameBandsAsItLies(*aHeld.GetBanding(), *aGiven.GetBanding());
}

bool SameTurned(const IFormat& aHeld, const IFormat& aGiven) {
  // A given 1000 by 600 matches a held 600 by 1000. Formats with a shape are left out, because
  // nothing here turns a shape.
  return aHeld.GetLength() == aGiven.GetWidth() && aHeld.GetWidth() == aGiven.GetLength() && !aHeld.GetShape() &&
         !aGiven.GetShape() && aHeld.GetOrnament() == Turned(aGiven.GetOrnament()) && SameCommon(aHeld, aGiven) &&
         SameBandsTurned(*aHeld.GetBanding(), *aGiven.GetBanding());
}

bool FitsTotalSize(const IFormat& aFormat, int32_t aLength, int32_t aWidth, TOrnament aOrnament) {
  // The format holds a set of permitted ornaments while the caller asks for one, so a single
  // shared bit is enough.
  return aFormat.GetTotalWidth() == aWidth && aFormat.GetTotalLength() == aLength && !aFormat.GetShape() &&
         (aFormat.GetOrnament() & OrnamentBit(aOrnament)) != 0;
}

}  // namespace

std::shared_ptr<IFormat> TFormatsBase::CreateFormat() { return std::make_shared<TFormat>(); }

int32_t TFormatsBase::CalcMaxLength() const {
  uint32_t lMax = 0;
  for (const auto& lFormat : List()) lMax = std::max(lMax, lFormat->GetLength());
  return static_cast<int32_t>(lMax);
}

int32_t TFormatsBase::TotalQuantity() const {
  int64_t lTotal = 0;
  for (const auto& lFormat : List()) lTotal += lFormat->GetQuantity();
  return static_cast<int32_t>(lTotal);
}

int64_t TFormatsBase::TotalArea() const {
  int64_t lTotal = 0;
  // The quantity is widened before multiplying: 1000 pieces of 3,000,000 give 3,000,000,000, more
  // than a signed 32-bit product can hold.
  for (const auto& lFormat : List()) lTotal += static_cast<int64_t>(lFormat->GetQuantity()) * lFormat->GetTotalField();
  return lTotal;
}

std::shared_ptr<IFormats> TFormatsBase::GetByProject(const std::shared_ptr<IProject>& aProject) {
  const auto lResult = std::make_shared<TFormatsMemory>();
  // A loaded project supplies its formats itself. Otherwise, also for a null project,
  // LoadByProject has to fill the result, which throws in the in-memory repository.
  if (aProject && aProject->GetLoaded())
    aProject->GetFormats(*lResult, *this, false);
  else
    LoadByProject(aProject, lResult);
  return lResult;
}

void TFormatsBase::UnloadByProject(const std::shared_ptr<IProject>& aProject) {
  // Runs from the end so that a deletion does not shift the entries still to be visited.
  for (int32_t lIndex = GetCount() - 1; lIndex >= 0; --lIndex) {
    // Copies the pointer rather than referring to the list entry, which keeps the format alive
    // while it is being deleted.
    const std::shared_ptr<IFormat> lFormat = List()[lIndex];
    if (lFormat->GetProject() == aProject) DoDelete(lIndex, lFormat, true);
  }
}

void TFormatsBase::UnloadFormat(const std::shared_ptr<IFormat>& aFormat) { DoDelete(IndexOf(aFormat), aFormat, true); }

int32_t TFormatsBase::IndexOf(const std::shared_ptr<IFormat>& aFormat, int64_t aExcludeId, bool& aRotated) const {
  if (!aFormat) throw EArgumentNilException("aFormat");
  const auto& lList = List();
  for (size_t lIndex = 0; lIndex < lList.size(); ++lIndex) {
    const IFormat& lHeld = *lList[lIndex];
    if (lHeld.GetId() == aExcludeId) continue;
    // The unturned comparison comes first, so a square format that matches both ways is reported
    // as not rotated. When nothing matches, aRotated keeps the caller's value.
    if (SameAsItLies(lHeld, *aFormat)) {
      aRotated = false;
      return static_cast<int32_t>(lIndex);
    }
    if (SameTurned(lHeld, *aFormat)) {
      aRotated = true;
      return static_cast<int32_t>(lIndex);
    }
  }
  return -1;
}

int32_t TFormatsBase::IndexOf(std::span<const int64_t> aIds, const std::shared_ptr<IMaterial>& aMaterial,
                              int32_t aLength, int32_t aWidth, TOrnament aOrnament, bool& aRotated,
                              int32_t& aPosition) const {
  int32_t lResult = -1;
  int32_t lBestPriority = 0;
  const auto& lList = List();
  for (size_t lIndex = 0; lIndex < lList.size(); ++lIndex) {
    const IFormat& lFormat = *lList[lIndex];
    if (lFormat.GetMaterial() != aMaterial) continue;
    // The binary search needs aIds in ascending order; in an unsorted span, ids that are present
    // could be missed.
    const auto lId = std::lower_bound(aIds.begin(), aIds.end(), lFormat.GetId());
    if (lId == aIds.end() || *lId != lFormat.GetId()) continue;
    // Only a strictly higher priority replaces the current match, so the earlier format wins a
    // tie: fitting formats with priorities 1, 3 and 3 give the second. The first fit is taken
    // whatever its priority.
    const bool lBetter = lResult < 0 || lFormat.GetEffectivePriority() > lBestPriority;
    if (!lBetter) continue;
    bool lRotated = false;
    // The size is tried as given before it is turned, and the ornament turns along with it. Total
    // sizes are used here, unlike in Find, which compares plain length and width.
    if (FitsTotalSize(lFormat, aLength, aWidth, aOrnament))
      lRotated = false;
    else if (FitsTotalSize(lFormat, aWidth, aLength, Turned(aOrnament)))
      lRotated = true;
    else
      continue;
    lResult = static_cast<int32_t>(lIndex);
    lBestPriority = lFormat.GetEffectivePriority();
    aRotated = lRotated;
    // This is the place within aIds, not within the repository: with ids 4, 9 and 15, a match on
    // id 9 gives 1. Like aRotated, it is written only when a format is accepted.
    aPosition = static_cast<int32_t>(lId - aIds.begin());
  }
  return lResult;
}

std::shared_ptr<IFormat> TFormatsBase::Find(int32_t aLength, int32_t aWidth, bool& aRotated) const {
  for (const auto& lFormat : List()) {
    if (lFormat->GetShape()) continue;
    // Widening to 64 bits compares the unsigned length with the signed argument by value; in 32
    // bits, -1 would equal 4294967295.
    const int64_t lLength = lFormat->GetLength();
    const int64_t lWidth = lFormat->GetWidth();
    if (lLength == aLength && lWidth == aWidth) {
      aRotated = false;
      return lFormat;
    }
    if (lLength == aWidth && lWidth == aLength) {
      aRotated = true;
      return lFormat;
    }
  }
  return nullptr;
}

TFormatsMemory::TFormatsMemory(const IFormats& aOther) {
  const int32_t lCount = aOther.GetCount();
  for (int32_t lIndex = 0; lIndex < lCount; ++lIndex) {
    const auto lOther = aOther.GetItems(lIndex);
    const auto lCopy = CreateFormat();
    // The copy gets the source's id before Add, so it enters the repository under that id.
    lCopy->SetId(lOther->GetId());
    lCopy->Assign(*lOther, nullptr);
    Add(lCopy);
  }
}

void TFormatsMemory::LoadByProject(const std::shared_ptr<IProject>&, const std::shared_ptr<IFormats>&) {
  throw Exception("Does not make sense!");
}

void TFormatsMemory::LoadByProject(const std::shared_ptr<IProject>&) { throw Exception("Does not make sense!"); }

void TFormatsMemory::Assign(const IFormats& aOther) {
  // The copies are taken first, so that assigning the repository to itself keeps its formats.
  std::vector<std::shared_ptr<IFormat>> lCopies;
  const int32_t lCount = aOther.GetCount();
  lCopies.reserve(lCount);
  for (int32_t lIndex = 0; lIndex < lCount; ++lIndex)
    lCopies.push_back(std::make_shared<TFormat>(*aOther.GetItems(lIndex), nullptr));
  // Clearing has to wait until the copies exist, since aOther may be this very repository.
  Clear();
  for (const auto& lCopy : lCopies) Add(lCopy);
}

void TFormatsMemory::Clear() {
  // Deletes one by one through DeleteByIndex, last first, so the remaining indexes stay valid; an
  // empty repository skips the loop.
  for (int32_t lIndex = GetCount() - 1; lIndex >= 0; --lIndex) DeleteByIndex(lIndex);
}
