/*
 * Keeps the pieces placed on a sheet as a list of entries, each sharing a format and holding its
 * position, its rotation in tenths of a degree and its mirroring. An entry may still be without a
 * format: totals, the overall bounds, remapping and detaching skip it, while saving and the
 * geometry of a single item require one. The material decides through its device whether true
 * shapes count, and perimeter, bounds and outline ask the same helper so that they agree. Streams
 * hold format ids instead of formats, so loading needs a map from id to format filled beforehand.
 */
#include "Layout/uUsedFormats.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "Base/uKvTools.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIProject.h"
#include "Interfaces/Objects/uIShape.h"
#include "Model/Lists/uKvRepository.h"
#include "Model/Objects/uFormat.h"
#include "Shapes/uKvPathDataHelper.h"
#include "uZrBinaryStream.h"
#include "uZrExceptions.h"
#include "uZrPathData.h"

namespace {

constexpr const char* cUnit = "Kernel/Common/uUsedFormats";
// Held in 64 bits so that sums such as count plus addition can be compared with it before anything
// is narrowed to 32 bits.
constexpr std::int64_t cMaxCount = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t cMinCopyCapacity = 32;

// A bound of single precision as a whole length, rounded outwards and kept within 32 bits.
std::int32_t ToLength(double aValue) {
  // The clamp has to come before the cast, because converting a double outside the 32-bit range to
  // an integer is undefined.
  return static_cast<std::int32_t>(std::clamp(aValue, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                              static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

// Left and top go down, right and bottom go up, so the whole rectangle always contains the real
// one: -0.2 to 10.1 becomes -1 to 11.
TRectBounds RoundedOutwards(const TZrRectF& aRect) {
  return {ToLength(std::floor(aRect.Left)), ToLength(std::floor(aRect.Top)), ToLength(std::ceil(aRect.Right)),
          ToLength(std::ceil(aRect.Bottom))};
}

// The shape path is built already turned and mirrored, and only then moved to the entry's
// position. The rotation goes from tenths of a degree to radians: 900 gives 90 degrees, that is pi
// / 2. The entry must have a format.
TZrPathData Outline(const TUsedFormat& aEntry, bool aTrueShape) {
  const double lRotation = aEntry.theRotation * 0.1 * std::numbers::pi / 180.0;
  TZrPathData lPath(aEntry.theFormat->GetShapePath(lRotation, aEntry.theMirrored, true, !aTrueShape));
  lPath.Translate(aEntry.thePosX, aEntry.thePosY);
  return lPath;
}

// A stored length of an older layout in the current unit; the product wraps as the stored values always did.
std::int32_t Scaled(std::int32_t aValue, std::uint32_t aFactor) {
  // The multiplication is done unsigned because signed overflow would be undefined. Negative
  // values still come out right: -5 with factor 10 gives -50.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(aValue) * aFactor);
}

}  // namespace

std::uint32_t UsedFormatColor(std::int64_t aFormatId) {
  // The remainder is taken before the absolute value, which keeps the index within 0 to 19 and
  // avoids negating the smallest 64-bit id, which has no positive counterpart. Id -43 gives -3 and
  // so colour 3.
  return UsedFormatColors[static_cast<size_t>(std::llabs(aFormatId % 20))];
}

// Which ability of the device counts depends on the kind of material: cutting any shape for mk2D,
// cutting slants for all others. Without a material or a device the answer is false.
bool IsTrueShapeMode(const std::shared_ptr<IMaterial>& aMaterial) {
  if (!aMaterial) return false;
  const std::shared_ptr<IDevice> lDevice = aMaterial->GetDevice();
  if (!lDevice) return false;
  return aMaterial->GetKind() == mk2D ? lDevice->GetCanCutAnyShapes() : lDevice->GetCanCutSlants();
}

// The entries are copied but their formats stay shared with the source; DetachFormats is the way
// to get separate ones. An empty source reserves nothing.
TUsedFormats::TUsedFormats(const TUsedFormats& aOther) {
  if (aOther.theData.Empty()) return;
  theData.Reserve(std::max(aOther.Count(), cMinCopyCapacity));
  theData.Items().insert(theData.end(), aOther.theData.begin(), aOther.theData.end());
}

TUsedFormats& TUsedFormats::operator=(const TUsedFormats& aOther) {
  Assign(aOther);
  return *this;
}

void TUsedFormats::Clear(bool aFree) { theData.Clear(aFree); }

void TUsedFormats::Assign(const TUsedFormats& aOther) {
  if (&aOther == this) return;
  // The copy is finished before the swap, so a failure while copying leaves this list as it was.
  TUsedFormats lCopy(aOther);
  std::swap(theData, lCopy.theData);
}

// The pointer leads into the list's own storage, so do not keep it across calls that add, insert
// or delete entries.
PUsedFormat TUsedFormats::GetItem(std::int32_t aIdx) { return &theData.At(aIdx); }

const TUsedFormat* TUsedFormats::GetItem(std::int32_t aIdx) const { return &theData.At(aIdx); }

void TUsedFormats::Reserve(std::int64_t aNeeded) {
  if (aNeeded <= Capacity()) return;
  // The request is capped before the cast so that it cannot wrap to a negative number; a request
  // above the 32-bit range is then caught by the comparison below, which uses the uncapped value.
  const std::int32_t lCapacity = CalcAppendCapacity(
      Capacity(), static_cast<std::int32_t>(std::min<std::int64_t>(aNeeded, INT32_MAX)), sizeof(TUsedFormat));
  if (lCapacity < aNeeded) throw ERangeError("Used-format capacity overflow");
  theData.Reserve(lCapacity);
}

std::int32_t TUsedFormats::Add(const std::shared_ptr<IFormat>& aFormat, std::int32_t aPosX, std::int32_t aPosY,
                               std::uint16_t aRotation, bool aMirrored) {
  if (Count() >= cMaxCount) throw ERangeError("Used-format count overflow");
  Reserve(static_cast<std::int64_t>(Count()) + 1);
  return theData.Add(TUsedFormat{aFormat, aPosX, aPosY, aRotation, aMirrored});
}

void TUsedFormats::Replace(std::int32_t aIndex, const std::shared_ptr<IFormat>& aFormat, std::int32_t aPosX,
                           std::int32_t aPosY, std::uint16_t aRotation, bool aMirrored) {
  theData.At(aIndex) = TUsedFormat{aFormat, aPosX, aPosY, aRotation, aMirrored};
}

void TUsedFormats::Delete(std::int32_t aIndex) { theData.Delete(aIndex); }

// Replaces one entry by aCount empty ones in the same place. With 5 entries, index 2 and aCount 3,
// entries 2 to 4 are empty, the former entry 3 moves to 5 and the count is 7. With aCount 1 the
// entry is just emptied.
void TUsedFormats::DeleteAndInsertEmpty(std::int32_t aIndex, std::int32_t aCount) {
  theData.CheckIndex(aIndex);
  if (aCount < 1 || static_cast<std::int64_t>(Count()) + aCount - 1 > cMaxCount)
    throw EArgumentOutOfRangeException("aCount");
  // Index, count and capacity are all settled before the entry is overwritten, so a refused call
  // changes nothing.
  Reserve(static_cast<std::int64_t>(Count()) + aCount - 1);
  theData.At(aIndex) = TUsedFormat{};
  theData.Items().insert(theData.begin() + aIndex + 1, static_cast<size_t>(aCount - 1), TUsedFormat{});
}

// Appends empty entries and returns the index of the first, to be filled through Replace or
// GetItem. For aCount 0 the result equals Count() and names no entry.
std::int32_t TUsedFormats::AddMore(std::int32_t aCount) {
  if (aCount < 0 || static_cast<std::int64_t>(Count()) + aCount > cMaxCount)
    throw EArgumentOutOfRangeException("aCount");
  const std::int32_t lFirst = Count();
  Reserve(static_cast<std::int64_t>(lFirst) + aCount);
  theData.Items().resize(static_cast<size_t>(lFirst) + static_cast<size_t>(aCount));
  return lFirst;
}

void TUsedFormats::Offset(std::int32_t aX, std::int32_t aY) {
  for (TUsedFormat& lEntry : theData) {
    lEntry.thePosX += aX;
    lEntry.thePosY += aY;
  }
}

std::int64_t TUsedFormats::CalcField() const {
  std::int64_t lResult = 0;
  for (const TUsedFormat& lEntry : theData)
    if (lEntry.theFormat) lResult += lEntry.theFormat->GetTotalField();
  return lResult;
}

double TUsedFormats::CalcPerimeter(const std::shared_ptr<IMaterial>& aMaterial) const {
  const bool lTrueShape = IsTrueShapeMode(aMaterial);
  double lResult = 0.0;
  for (const TUsedFormat& lEntry : theData) {
    if (!lEntry.theFormat) continue;
    // The path is taken unturned, unmirrored and unplaced, since none of these changes its length.
    if (lTrueShape)
      lResult += PathLength(TZrPathData(lEntry.theFormat->GetShapePath(0.0, false, true, false)), 10);
    else
      lResult += 2.0 * lEntry.theFormat->GetTotalLength() + 2.0 * lEntry.theFormat->GetTotalWidth();
  }
  return lResult;
}

void TUsedFormats::CalcBoundingBox(const std::shared_ptr<IMaterial>& aMaterial, std::int32_t& aLeft, std::int32_t& aTop,
                                   std::int32_t& aRight, std::int32_t& aBottom) const {
  aLeft = aTop = aRight = aBottom = 0;
  // The union of the entries' bounds: rounding outwards keeps the union's extremes, and a piece whose bounds are
  // exact needs no outline, which for thousands of pieces is most of the cost.
  bool lAny = false;
  TRectBounds lAll;
  for (std::int32_t i = 0; i < Count(); ++i) {
    if (!theData.At(i).theFormat) continue;
    const TRectBounds lBounds = CalcItemBounds(aMaterial, i);
    // The first bounds are taken over as they are. Starting the union from zeros would pull the
    // origin in: a single piece from 100 to 200 would seem to begin at 0.
    if (!lAny) {
      lAll = lBounds;
      lAny = true;
      continue;
    }
    lAll.Left = std::min(lAll.Left, lBounds.Left);
    lAll.Top = std::min(lAll.Top, lBounds.Top);
    lAll.Right = std::max(lAll.Right, lBounds.Right);
    lAll.Bottom = std::max(lAll.Bottom, lBounds.Bottom);
  }
  if (!lAny) return;
  aLeft = lAll.Left;
  aTop = lAll.Top;
  aRight = lAll.Right;
  aBottom = lAll.Bottom;
}

// True when position and total size alone give the bounds: a quarter turn and either no shape or a
// rectangle. It does not look at the material, so CalcItemBounds rules out true-shape mode itself.
bool TUsedFormats::IsItemBoundsExact(std::int32_t aIndex) const {
  const TUsedFormat& lEntry = *GetItem(aIndex);
  ZrAssert(lEntry.theFormat != nullptr, cUnit);
  if (lEntry.theRotation % 900 != 0) return false;
  const std::shared_ptr<IShape> lShape = lEntry.theFormat->GetShape();
  return !lShape || lShape->GetShapeType() == stNone || lShape->GetShapeType() == stRectangle;
}

TRectBounds TUsedFormats::CalcItemBounds(const std::shared_ptr<IMaterial>& aMaterial, std::int32_t aIndex) const {
  const TUsedFormat& lEntry = *GetItem(aIndex);
  ZrAssert(lEntry.theFormat != nullptr, cUnit);
  const bool lTrueShape = IsTrueShapeMode(aMaterial);
  if (!lTrueShape && IsItemBoundsExact(aIndex)) {
    std::int32_t lLength = lEntry.theFormat->GetTotalLength();
    std::int32_t lWidth = lEntry.theFormat->GetTotalWidth();
    // Odd quarter turns exchange length and width: 2700 gives 3 and swaps, 1800 gives 2 and does
    // not. The position is the left top corner of the piece as turned, so it needs no correction.
    if ((lEntry.theRotation / 900) % 4 % 2 == 1) std::swap(lLength, lWidth);
    return {lEntry.thePosX, lEntry.thePosY, lEntry.thePosX + lLength, lEntry.thePosY + lWidth};
  }
  TZrRectF lRect;
  CalcPathBounds(Outline(lEntry, lTrueShape), lRect);
  return RoundedOutwards(lRect);
}

std::string TUsedFormats::GetItemOutline(const std::shared_ptr<IMaterial>& aMaterial, std::int32_t aIndex) const {
  const TUsedFormat& lEntry = *GetItem(aIndex);
  ZrAssert(lEntry.theFormat != nullptr, cUnit);
  return Outline(lEntry, IsTrueShapeMode(aMaterial)).GetData();
}

// Switches the entries to the map's formats with the same ids. A missing id throws when it is
// reached, with the entries before it already switched.
void TUsedFormats::RemapFormats(const TFormatMap& aFormatMap) {
  for (TUsedFormat& lEntry : theData) {
    if (!lEntry.theFormat) continue;
    const auto lFound = aFormatMap.find(lEntry.theFormat->GetId());
    if (lFound == aFormatMap.end()) throw Exception("Piece not found in map!");
    lEntry.theFormat = lFound->second;
  }
}

// Gives the entries formats of their own, one copy per id, added to aFormats with a quantity that
// counts its uses: three entries of id 7 end up sharing one copy with quantity 3. Both maps are
// read and extended, so passing the same maps for several lists carries the copies and their
// counts on.
void TUsedFormats::DetachFormats(const std::shared_ptr<IFormats>& aFormats, TFormatMap& aFormatMap,
                                 TProjectMap& aProjectMap) {
  for (TUsedFormat& lEntry : theData) {
    if (!lEntry.theFormat) continue;
    const std::int64_t lId = lEntry.theFormat->GetId();
    if (const auto lFound = aFormatMap.find(lId); lFound != aFormatMap.end()) {
      lFound->second->SetQuantity(lFound->second->GetQuantity() + 1);
      lEntry.theFormat = lFound->second;
      continue;
    }
    std::shared_ptr<IProject> lProject;
    if (const std::shared_ptr<IProject> lSourceProject = lEntry.theFormat->GetProject()) {
      const std::int64_t lProjectId = lSourceProject->GetId();
      // Projects are cloned once per id, so pieces of one project still share one project after
      // detaching.
      if (const auto lKnown = aProjectMap.find(lProjectId); lKnown != aProjectMap.end()) {
        lProject = lKnown->second;
      } else {
        lProject = lSourceProject->Clone();
        lProject->SetId(lProjectId);
        aProjectMap.emplace(lProjectId, lProject);
      }
    }
    const auto lCopy = std::make_shared<TFormat>(*lEntry.theFormat);
    // The copy carries the source's id, the same one it is filed under in the map, so a later
    // search by the entry's id finds it.
    lCopy->SetId(lId);
    lCopy->SetQuantity(1);
    lCopy->SetProcessedQuantity(0);
    lCopy->SetProject(lProject);
    aFormats->Add(lCopy);
    aFormatMap.emplace(lId, lCopy);
    lEntry.theFormat = lCopy;
  }
}

// The order and widths of these fields must match what Load reads for its newest versions; a
// change here needs a new version branch there.
bool TUsedFormats::Save(TZrBinaryStream& aStream) const {
  aStream.WriteModuleVersion();
  aStream.WriteInteger(Count());
  for (const TUsedFormat& lEntry : theData) {
    // An entry never filled has no format to name.
    ZrAssert(lEntry.theFormat != nullptr, cUnit);
    aStream.WriteInt64(lEntry.theFormat->GetId());
    aStream.WriteInteger(lEntry.thePosX);
    aStream.WriteInteger(lEntry.thePosY);
    aStream.WriteWord(lEntry.theRotation);
    aStream.WriteBoolean(lEntry.theMirrored);
  }
  return true;
}

bool TUsedFormats::Load(TZrBinaryStream& aStream, const TFormatMap& aFormatMap) {
  Clear(true);
  const std::uint16_t lVersion =
      aStream.ReadModuleVersionInRanges({{5, 12}, {20, 28}, {29, 31}, {32, 40}, {41, 54}, {55, ZrModuleVersion}});
  const std::int32_t lCount = aStream.ReadInteger();
  // Positions were whole millimetres in the first layout and tenths of a millimetre up to version 54.
  const std::uint32_t lFactor = lVersion == 5 ? 100 : lVersion <= 54 ? 10 : 1;
  for (std::int32_t i = 0; i < lCount; ++i) {
    std::int64_t lId = 0;
    std::int32_t lX = 0, lY = 0;
    std::uint16_t lRotation = 0;
    bool lMirrored = false;
    if (lVersion <= 28) {
      // The value is not used, but it must be read to bring the stream to the id, which was 32
      // bits wide in these versions.
      aStream.ReadInteger();
      lId = aStream.ReadInteger();
    } else {
      lId = aStream.ReadInt64();
    }
    // Up to version 31 Y was stored before X.
    if (lVersion <= 31) {
      lY = aStream.ReadInteger();
      lX = aStream.ReadInteger();
    } else {
      lX = aStream.ReadInteger();
      lY = aStream.ReadInteger();
    }
    if (lVersion <= 54) {
      // Older versions knew only a yes or no for the quarter turn, which becomes 900 or 0; the
      // mirror flag follows from version 41 on and is false before that.
      lRotation = aStream.ReadBoolean() ? 900 : 0;
      if (lVersion >= 41) lMirrored = aStream.ReadBoolean();
    } else {
      lRotation = aStream.ReadWord();
      lMirrored = aStream.ReadBoolean();
    }
    const auto lFound = aFormatMap.find(lId);
    // An unknown id ends the loading with an exception. The former entries are gone by then and
    // those read so far remain in the list.
    if (lFound == aFormatMap.end()) throw EListError("Item not found");
    Add(lFound->second, Scaled(lX, lFactor), Scaled(lY, lFactor), lRotation, lMirrored);
  }
  return true;
}
