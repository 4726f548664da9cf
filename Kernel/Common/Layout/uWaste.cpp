/*
 * Keeps the leftover regions of one sheet, decides which are big enough to be reused, and totals
 * their fields as wasted or recycled. Regions from a layout or a stream enter through TWaste::Add,
 * which folds a plain rectangle into a plain one it overlaps, or cuts it up, so that shared area
 * is not counted twice. Reusability depends on the limits of the sheet's material, so the sheet
 * has to be set before regions are judged by size. Each region caches its field and listens to its
 * shape, dropping the cached value when size or outline changes.
 */
#include "Layout/uWaste.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "Base/uKvRect.h"
#include "Base/uKvTools.h"
#include "Interfaces/Objects/uIAnyShape.h"
#include "Interfaces/Objects/uILinearShape.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uISheet.h"
#include "Model/Lists/uSheetDefects.h"
#include "Model/Objects/uSheetDefect.h"
#include "Shapes/uKvAnyShape.h"
#include "Shapes/uKvPathDataHelper.h"
#include "Shapes/uKvRectangleShape.h"
#include "uZrBinaryStream.h"
#include "uZrExceptions.h"

namespace {

constexpr const char* cUnit = "Kernel/Common/uWaste";
// The layout that adds the holes of each region to the module's own.
constexpr std::uint16_t cWasteVersion = 66;

using TBox = TKvRect;

// Two overlapping rectangles cover exactly their bounding rectangle when one holds the other or both have the
// same extent along one axis.
bool UnionIsBoundingBox(const TBox& a, const TBox& b) {
  // The equal-extent tests hold only for rectangles that overlap; with a gap between them the
  // bounding rectangle would take in the gap. Example: 0..60 and 40..100 along the length, both
  // 0..50 across, join to exactly 100 x 50.
  return KvRectContains(a, b) || KvRectContains(b, a) || (a.Top == b.Top && a.Bottom == b.Bottom) ||
         (a.Left == b.Left && a.Right == b.Right);
}

// The part of aNew outside aOld as rectangles: the full-height columns left and right of the overlap, then the
// parts above and below it.
std::vector<TBox> Outside(const TBox& aNew, const TBox& aOld) {
  // The overlap; it must not be empty, so callers test for that first. Example: new 0,0-100,50 and
  // old 40,20-200,80 share 40,20-100,50. The parts are then the column 0,0-40,50 and the piece
  // 40,0-100,20, together 3200, which is 5000 less the shared 1800.
  const TBox lCommon{std::max(aNew.Left, aOld.Left), std::max(aNew.Top, aOld.Top), std::min(aNew.Right, aOld.Right),
                     std::min(aNew.Bottom, aOld.Bottom)};
  std::vector<TBox> lParts;
  if (aNew.Left < lCommon.Left) lParts.push_back({aNew.Left, aNew.Top, lCommon.Left, aNew.Bottom});
  if (lCommon.Right < aNew.Right) lParts.push_back({lCommon.Right, aNew.Top, aNew.Right, aNew.Bottom});
  // These two span only the width of the overlap, because the columns already hold the corners;
  // the parts therefore never overlap each other.
  if (aNew.Top < lCommon.Top) lParts.push_back({lCommon.Left, aNew.Top, lCommon.Right, lCommon.Top});
  if (lCommon.Bottom < aNew.Bottom) lParts.push_back({lCommon.Left, lCommon.Bottom, lCommon.Right, aNew.Bottom});
  return lParts;
}

// A null list and an empty one count alike: Load passes an empty list for a region stored without
// holes, and such a region must still be open to merging.
bool HasEntries(const std::shared_ptr<ISheetDefects>& aHoles) { return aHoles && aHoles->GetCount() > 0; }

// A stored length of an older layout in the current unit; the product wraps as the stored values always did.
std::int32_t Scaled(std::int32_t aValue, std::uint32_t aFactor) {
  // Multiplying as unsigned keeps an overflow defined; a signed product would be undefined
  // behaviour.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(aValue) * aFactor);
}

// Rebuilds a region's outline from its stored type and text. stNone gives null, which marks a
// plain rectangle; a type that cannot be rebuilt ends the load with an exception.
std::shared_ptr<IShape> ShapeFromStream(std::uint8_t aType, const std::string& aText) {
  switch (aType) {
    case stNone: return nullptr;
    case stLinear: return std::make_shared<TKvAngledLinearShape>(aText, KvDefaultUnits);
    case stAny: return std::make_shared<TKvAnyShape>(aText, KvDefaultUnits);
    case stRectangle: throw Exception("Not supported yet!");
    default: throw Exception("Unknown shape type!");
  }
}

}  // namespace

// ---- TWasteRect ------------------------------------------------------------------------------------------------

TWasteRect::TWasteRect(TWaste* aParent, std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth,
                       bool aIsReusable, const std::shared_ptr<IShape>& aShape, const std::string& aIdentifier,
                       std::int64_t aRecycledSheetId, const std::shared_ptr<ISheetDefects>& aHoles)
    : theParent(aParent),
      theX(aX),
      theY(aY),
      theLength(aLength),
      theWidth(aWidth),
      theShape(aShape),
      theHoles(aHoles ? std::make_shared<TSheetDefects>(*aHoles) : std::make_shared<TSheetDefects>()),
      theIsReusable(aIsReusable),
      theIdentifier(aIdentifier),
      theRecycledSheetId(aRecycledSheetId) {
  // The hole list is created even when none is passed, so theHoles is never null and the field,
  // path and save code can use it unchecked.
  Subscribe();
}

// The copy shares the shape object with aOther but gets its own hole list and its own
// subscription. The reusable flag is taken over as it stands, not judged again.
TWasteRect::TWasteRect(TWaste* aParent, const TWasteRect& aOther)
    : TWasteRect(aParent, aOther.theX, aOther.theY, aOther.theLength, aOther.theWidth, aOther.theIsReusable,
                 aOther.theShape, aOther.theIdentifier, aOther.theRecycledSheetId, aOther.theHoles) {
  // The delegated constructor knows nothing of the cached field; carrying it over saves computing
  // a shape's path field again.
  theField = aOther.theField;
  theFieldReady = aOther.theFieldReady;
}

// The shape is shared and may outlive the region, while the handler holds a bare pointer to the
// region; it has to be removed here or a later change would call into freed memory.
TWasteRect::~TWasteRect() { Unsubscribe(); }

// Creates the handler even without a shape, since SetShape later attaches this same handler to
// whatever shape it is given.
void TWasteRect::Subscribe() {
  // The handler refers to the region by address only; the region removes it before it goes.
  theOnShapeChangeHandler = std::make_shared<TNotifyEventHandler>([this]() {
    // A changed outline has another field as well.
    theFieldReady = false;
    UpdateReusable();
  });
  if (theShape) theShape->GetOnChange().Add(theOnShapeChangeHandler);
}

void TWasteRect::Unsubscribe() {
  if (theShape && theOnShapeChangeHandler) theShape->GetOnChange().Remove(theOnShapeChangeHandler);
}

// Judges by size and shape alone, so it replaces a flag that was set explicitly through irYes or
// irNo. A region without a shape needs a parent whose sheet has a material, otherwise the
// assertion in IsReusableWasteSize fails.
void TWasteRect::UpdateReusable() {
  theIsReusable =
      IsReusableWasteSize(theLength, theWidth, theShape, theParent ? theParent->GetSheet() : std::shared_ptr<ISheet>());
}

void TWasteRect::SizeChanged() {
  theFieldReady = false;
  UpdateReusable();
}

void TWasteRect::SetLength(std::int32_t aValue) {
  // An unchanged value must leave early: going on would judge the region again and could overturn
  // an explicitly given flag.
  if (aValue == theLength) return;
  theLength = aValue;
  SizeChanged();
}

void TWasteRect::SetWidth(std::int32_t aValue) {
  if (aValue == theWidth) return;
  theWidth = aValue;
  SizeChanged();
}

void TWasteRect::SetShape(const std::shared_ptr<IShape>& aValue) {
  if (aValue == theShape) return;
  // Has to run while theShape is still the old one; afterwards the old shape could no longer be
  // reached and would keep notifying this region.
  Unsubscribe();
  theShape = aValue;
  if (theShape) theShape->GetOnChange().Add(theOnShapeChangeHandler);
  SizeChanged();
}

std::int64_t TWasteRect::GetField() {
  if (theFieldReady) return theField;
  if (theShape) {
    // With a shape the outline alone determines the field; the holes are subtracted only for plain
    // rectangles.
    theField = CalcPathField(GetShapePathAsString());
  } else {
    // Widened before multiplying, as the product of two 32-bit lengths can exceed 32 bits.
    // Example: 1000 x 500 with one hole of 100 x 100 gives 500000 - 10000 = 490000.
    std::int64_t lField = static_cast<std::int64_t>(theLength) * theWidth;
    for (std::int32_t i = 0; i < theHoles->GetCount(); ++i) {
      const std::shared_ptr<ISheetDefect> lHole = theHoles->GetItems(i);
      lField -= static_cast<std::int64_t>(lHole->GetLength()) * lHole->GetWidth();
    }
    theField = std::max<std::int64_t>(lField, 0);
  }
  theFieldReady = true;
  return theField;
}

// Gives the outline as path text in the region's own coordinates, starting at 0,0 whatever theX
// and theY are. A shape supplies its own outline; only a plain rectangle gets its holes appended
// as further closed subpaths.
std::string TWasteRect::GetShapePathAsString() const {
  if (theShape) {
    if (const auto lLinear = std::dynamic_pointer_cast<ILinearShape>(theShape))
      return Build1DShape(theLength, theWidth, lLinear->GetLeftAngle(), lLinear->GetRightAngle(), 0.0, false);
    if (const auto lAny = std::dynamic_pointer_cast<IAnyShape>(theShape)) return lAny->GetPath();
    throw Exception("Unexpected shape type!");
  }
  std::string lResult =
      fmt::format("M0,0 H{:.2f} V{:.2f} H0 Z", static_cast<double>(theLength), static_cast<double>(theWidth));
  for (std::int32_t i = 0; i < theHoles->GetCount(); ++i) {
    const std::shared_ptr<ISheetDefect> lHole = theHoles->GetItems(i);
    // Computed in 64 bits so that position plus size cannot wrap. A hole at 10,20 of 30 x 40
    // becomes "M10,20 H40 V60 H10 Z".
    const std::int64_t lX = lHole->GetPosX(), lY = lHole->GetPosY();
    fmt::format_to(std::back_inserter(lResult), " M{},{} H{} V{} H{} Z", lX, lY, lX + lHole->GetLength(),
                   lY + lHole->GetWidth(), lX);
  }
  return lResult;
}

// ---- TWaste ----------------------------------------------------------------------------------------------------

TWaste::TWaste(const std::shared_ptr<ISheet>& aSheet) : theSheet(aSheet) {}

// Copies region by region without going through Add, so nothing is merged or judged again and the
// indexes match those of aOther.
TWaste::TWaste(const TWaste& aOther) : theSheet(aOther.theSheet) {
  theItems.Reserve(aOther.Count());
  for (const auto& lRect : aOther.theItems) theItems.Add(std::make_unique<TWasteRect>(this, *lRect));
}

TWaste::TWaste(const TRectsOnPos& aRectsOnPos, const std::shared_ptr<ISheet>& aSheet) : theSheet(aSheet) {
  for (std::int32_t i = 0; i < aRectsOnPos.Count(); ++i) {
    const TRectOnPos* lRect = aRectsOnPos.GetItem(i);
    // Going through Add means overlapping rectangles are merged or split, so indexes and count
    // need not match aRectsOnPos. irMaybe makes the size decide, which requires a sheet with a
    // material.
    Add(lRect->X, lRect->Y, lRect->Length, lRect->Width, irMaybe);
  }
}

void TWaste::Assign(const TWaste& aOther) {
  if (&aOther == this) return;
  // The full copy is made first, so a failure while copying leaves this list untouched.
  TWaste lCopy(aOther);
  theItems.Clear();
  theSheet = lCopy.theSheet;
  for (auto& lRect : lCopy.theItems) {
    // The regions move over by pointer and keep their address, so their shape handlers stay valid.
    // Only the parent must be redirected, since lCopy is about to go and UpdateReusable asks the
    // parent for the sheet.
    lRect->theParent = this;
    theItems.Add(std::move(lRect));
  }
}

void TWaste::Assign(const TRectsOnPos& aRectsOnPos, const std::shared_ptr<ISheet>& aSheet) {
  theItems.Clear();
  // Must precede the loop, because Add judges the new regions by this sheet's material.
  theSheet = aSheet;
  for (std::int32_t i = 0; i < aRectsOnPos.Count(); ++i) {
    const TRectOnPos* lRect = aRectsOnPos.GetItem(i);
    Add(lRect->X, lRect->Y, lRect->Length, lRect->Width, irMaybe);
  }
}

void TWaste::SetSheet(const std::shared_ptr<ISheet>& aValue) {
  if (aValue == theSheet) return;
  // The flags of existing regions were decided with the old sheet's material, so the sheet may
  // change only while the list is empty.
  ZrAssert(theItems.Empty(), cUnit);
  theSheet = aValue;
}

TWasteRect& TWaste::GetItem(std::int32_t aIndex) { return *theItems.At(aIndex); }

const TWasteRect& TWaste::GetItem(std::int32_t aIndex) const { return *theItems.At(aIndex); }

void TWaste::Delete(std::int32_t aIndex) { theItems.Delete(aIndex); }

std::int32_t TWaste::Append(std::unique_ptr<TWasteRect> aRect) { return theItems.Add(std::move(aRect)); }

// irYes and irNo overrule the size limits and need no sheet; irMaybe applies the limits and does.
bool TWaste::DecideReusable(std::int32_t aLength, std::int32_t aWidth, TIsReusable aIsReusable,
                            const std::shared_ptr<IShape>& aShape) const {
  switch (aIsReusable) {
    case irNo: return false;
    case irYes: return true;
    case irMaybe: return IsReusableWasteSize(aLength, aWidth, aShape, theSheet);
  }
  throw Exception("Unknown reusable flag!");
}

// Returns the index of the region that took the rectangle: the enlarged existing one, the first of
// several parts, or a newly appended one. Regions with a shape or holes are neither merged nor
// split, because a bounding rectangle could not describe them.
std::int32_t TWaste::Add(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth,
                         TIsReusable aIsReusable, const std::shared_ptr<IShape>& aShape, const std::string& aIdentifier,
                         std::int64_t aRecycledSheetId, const std::shared_ptr<ISheetDefects>& aHoles) {
  if (!aShape && !HasEntries(aHoles)) {
    const TBox lNew = KvRectOf(aX, aY, aLength, aWidth);
    for (std::int32_t i = 0; i < Count(); ++i) {
      TWasteRect& lOld = *theItems.At(i);
      if (lOld.theShape || HasEntries(lOld.theHoles)) continue;
      const TBox lBox = KvRectOf(lOld.theX, lOld.theY, lOld.theLength, lOld.theWidth);
      if (!KvRectsOverlap(lNew, lBox)) continue;
      if (UnionIsBoundingBox(lNew, lBox)) {
        const std::int64_t lLeft = std::min(lNew.Left, lBox.Left), lTop = std::min(lNew.Top, lBox.Top);
        const auto lLength = static_cast<std::int32_t>(std::max(lNew.Right, lBox.Right) - lLeft);
        const auto lWidth = static_cast<std::int32_t>(std::max(lNew.Bottom, lBox.Bottom) - lTop);
        // Position is set directly, as it affects neither field nor flag; the size goes through
        // the setters so that the cached field is dropped. The existing region keeps its
        // identifier and recycled sheet id.
        lOld.theX = static_cast<std::int32_t>(lLeft);
        lOld.theY = static_cast<std::int32_t>(lTop);
        lOld.SetLength(lLength);
        lOld.SetWidth(lWidth);
        // When the old region already held the new one, both setters return early, so the flag is
        // settled here. The size decides, whatever aIsReusable says.
        lOld.theIsReusable = IsReusableWasteSize(lLength, lWidth, nullptr, theSheet);
        return i;
      }
      // The bounding rectangle would cover area of neither region (possibly pieces): only the new region's part
      // outside the existing one is added, each part as a region of its own.
      if (aIsReusable != irNo && aIsReusable != irYes && aIsReusable != irMaybe)
        throw Exception("Unknown reusable flag!");
      std::int32_t lResult = -1;
      for (const TBox& lPart : Outside(lNew, lBox)) {
        // Each part runs through the whole check again, since it may overlap further regions and
        // be merged or split once more.
        const std::int32_t lIndex = Add(static_cast<std::int32_t>(lPart.Left), static_cast<std::int32_t>(lPart.Top),
                                        static_cast<std::int32_t>(lPart.Right - lPart.Left),
                                        static_cast<std::int32_t>(lPart.Bottom - lPart.Top), aIsReusable, nullptr,
                                        aIdentifier, aRecycledSheetId, nullptr);
        if (lResult < 0) lResult = lIndex;
      }
      return lResult;
    }
  }
  const bool lReusable = DecideReusable(aLength, aWidth, aIsReusable, aShape);
  return Append(std::make_unique<TWasteRect>(this, aX, aY, aLength, aWidth, lReusable, aShape, aIdentifier,
                                             aRecycledSheetId, aHoles));
}

std::int32_t TWaste::IndexOf(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TWasteRect& r = *theItems.At(i);
    if (r.theX == aX && r.theY == aY && r.theLength == aLength && r.theWidth == aWidth) return i;
  }
  return -1;
}

// Unlike IndexOf, ignores the position and accepts the size turned by 90 degrees; the first match
// wins, -1 means none.
std::int32_t TWaste::Find(std::int32_t aLength, std::int32_t aWidth) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TWasteRect& r = *theItems.At(i);
    if ((r.theLength == aLength && r.theWidth == aWidth) || (r.theLength == aWidth && r.theWidth == aLength)) return i;
  }
  return -1;
}

// Moves the regions without touching cached fields or flags, as neither depends on position.
void TWaste::Offset(std::int32_t aX, std::int32_t aY) {
  for (const auto& lRect : theItems) {
    lRect->theX += aX;
    lRect->theY += aY;
  }
}

// Counts a region only when it lies entirely inside the area; one that sticks out contributes
// nothing, not even its inner part.
std::int64_t TWaste::GetFieldInRect(std::int32_t aLeft, std::int32_t aTop, std::int32_t aLength, std::int32_t aWidth) {
  const TBox lArea = KvRectOf(aLeft, aTop, aLength, aWidth);
  std::int64_t lResult = 0;
  for (const auto& lRect : theItems)
    if (KvRectContains(lArea, KvRectOf(lRect->theX, lRect->theY, lRect->theLength, lRect->theWidth)))
      lResult += lRect->GetField();
  return lResult;
}

TRectBounds TWaste::GetBoundingBox() const {
  // Start values for the minimum and maximum search. An empty list returns them unchanged, with
  // Left greater than Right, so callers must check Count before using the box as an extent.
  TRectBounds lBox{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(), 0, 0};
  for (const auto& lRect : theItems) {
    lBox.Left = std::min(lBox.Left, lRect->theX);
    lBox.Top = std::min(lBox.Top, lRect->theY);
    lBox.Right = std::max(lBox.Right, lRect->theX + lRect->theLength);
    lBox.Bottom = std::max(lBox.Bottom, lRect->theY + lRect->theWidth);
  }
  return lBox;
}

std::int64_t TWaste::GetField() {
  std::int64_t lResult = 0;
  for (const auto& lRect : theItems) lResult += lRect->GetField();
  return lResult;
}

// A region with a shape counts as wasted even when it was added with irYes. RecycledField tests
// the exact opposite, so the two sums together equal GetField.
std::int64_t TWaste::WastedField(std::int32_t, std::int32_t) {
  std::int64_t lResult = 0;
  for (const auto& lRect : theItems)
    if (lRect->theShape || !lRect->theIsReusable) lResult += lRect->GetField();
  return lResult;
}

std::int64_t TWaste::RecycledField(std::int32_t, std::int32_t) {
  std::int64_t lResult = 0;
  for (const auto& lRect : theItems)
    if (!lRect->theShape && lRect->theIsReusable) lResult += lRect->GetField();
  return lResult;
}

// The order and types of the writes must match the newest branch of Load. Neither the sheet nor
// the cached fields are stored.
bool TWaste::Save(TZrBinaryStream& aStream) const {
  aStream.WriteModuleVersion(cWasteVersion);
  aStream.WriteInteger(Count());
  for (const auto& lRect : theItems) {
    aStream.WriteInteger(lRect->theX);
    aStream.WriteInteger(lRect->theY);
    aStream.WriteInteger(lRect->theLength);
    aStream.WriteInteger(lRect->theWidth);
    // Stores the decision already made; Load turns it into irYes or irNo, so later changes to the
    // material's limits do not alter a region that is simply appended on loading.
    aStream.WriteBoolean(lRect->theIsReusable);
    aStream.WriteString(lRect->theIdentifier);
    aStream.WriteInt64(lRect->theRecycledSheetId);
    // Type and text are written for plain regions too, because Load reads both without a
    // condition.
    aStream.WriteByte(lRect->theShape ? static_cast<std::uint8_t>(lRect->theShape->GetShapeType()) : 0);
    aStream.WriteString(lRect->theShape ? lRect->theShape->SaveToString(luMillimeters, auRadians) : std::string());
    const std::shared_ptr<ISheetDefects>& lHoles = lRect->theHoles;
    aStream.WriteInteger(lHoles->GetCount());
    for (std::int32_t i = 0; i < lHoles->GetCount(); ++i) {
      const std::shared_ptr<ISheetDefect> lHole = lHoles->GetItems(i);
      aStream.WriteCardinal(lHole->GetPosX());
      aStream.WriteCardinal(lHole->GetPosY());
      aStream.WriteCardinal(lHole->GetLength());
      aStream.WriteCardinal(lHole->GetWidth());
    }
  }
  return true;
}

// Replaces the regions but keeps the current sheet. Layouts below version 54 carry no reusable
// flag, so for plain regions the sheet and its material must be set beforehand.
bool TWaste::Load(TZrBinaryStream& aStream) {
  theItems.Clear();
  const std::uint16_t lVersion =
      aStream.ReadModuleVersionInRanges({{5, 12}, {20, 31}, {32, 36}, {37, 54}, {55, cWasteVersion}});
  const std::int32_t lCount = aStream.ReadInteger();
  // Lengths were whole millimetres in the first layout and tenths of a millimetre up to version 54.
  const std::uint32_t lFactor = lVersion == 5 ? 100 : lVersion <= 54 ? 10 : 1;
  for (std::int32_t i = 0; i < lCount; ++i) {
    std::int32_t lX = 0, lY = 0;
    // Up to version 31 the Y coordinate came first.
    if (lVersion <= 31) {
      lY = aStream.ReadInteger();
      lX = aStream.ReadInteger();
    } else {
      lX = aStream.ReadInteger();
      lY = aStream.ReadInteger();
    }
    const std::int32_t lLength = aStream.ReadInteger();
    const std::int32_t lWidth = aStream.ReadInteger();
    TIsReusable lReusable = irMaybe;
    std::string lIdentifier;
    std::int64_t lRecycledSheetId = -1;
    std::shared_ptr<IShape> lShape;
    std::shared_ptr<TSheetDefects> lHoles;
    if (lVersion >= 37) {
      // Versions 37 to 53 have the identifier but no flag; irMaybe stays and the size decides.
      if (lVersion >= 54) lReusable = aStream.ReadBoolean() ? irYes : irNo;
      lIdentifier = aStream.ReadString();
      lRecycledSheetId = aStream.ReadInt64();
      if (lVersion >= 41) {
        const std::uint8_t lType = aStream.ReadByte();
        const std::string lText = aStream.ReadString();
        lShape = ShapeFromStream(lType, lText);
      }
    }
    if (lVersion >= cWasteVersion) {
      const std::int32_t lHoleCount = aStream.ReadInteger();
      lHoles = std::make_shared<TSheetDefects>();
      for (std::int32_t j = 0; j < lHoleCount; ++j) {
        const auto lHole = std::make_shared<TSheetDefect>();
        lHole->SetPosX(aStream.ReadCardinal());
        lHole->SetPosY(aStream.ReadCardinal());
        lHole->SetLength(aStream.ReadCardinal());
        lHole->SetWidth(aStream.ReadCardinal());
        lHoles->Add(lHole);
      }
    }
    // Add may merge or split stored regions that overlap, so Count can differ from lCount. Scaling
    // example: 25 in version 5 and 250 in version 40 both become 2500. Holes need none, as they
    // exist only from version 66 on, where the factor is 1.
    Add(Scaled(lX, lFactor), Scaled(lY, lFactor), Scaled(lLength, lFactor), Scaled(lWidth, lFactor), lReusable, lShape,
        lIdentifier, lRecycledSheetId, lHoles);
  }
  return true;
}

bool IsReusableWasteSize(std::int32_t aLength, std::int32_t aWidth, const std::shared_ptr<IShape>& aShape,
                         const std::shared_ptr<ISheet>& aSheet) {
  // Comes before the assertion, so a region with a shape is refused without needing a sheet.
  if (aShape) return false;
  ZrAssert(aSheet && aSheet->GetMaterial(), cUnit);
  const std::shared_ptr<IMaterial> lMaterial = aSheet->GetMaterial();
  const std::int64_t lMinShorter = lMaterial->GetEffectiveMinShorterRecycleSize();
  const std::int64_t lMinLonger = lMaterial->GetEffectiveMinLongerRecycleSize();
  // For 2D material both limits apply in either orientation and are inclusive. With limits 100 and
  // 500, 120 x 500 and 500 x 120 pass, while 600 x 80 fails on its shorter side. For other kinds
  // only the length counts, against the longer limit.
  if (lMaterial->GetKind() == mk2D)
    return std::min(aLength, aWidth) >= lMinShorter && std::max(aLength, aWidth) >= lMinLonger;
  return aLength >= lMinLonger;
}
