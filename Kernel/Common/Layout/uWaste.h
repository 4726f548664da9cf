// The waste of a used sheet: the regions of the stock sheet that no piece occupies (plain rectangles, possibly
// with stock holes inside, or shaped offcuts), each with its reusability as a remnant, field and identifier.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/uNotifyEvent.h"
#include "Engine/uRectsOnPos.h"
#include "uZrIndexedList.h"

class IShape;
class ISheet;
class ISheetDefects;
class TWaste;
class TZrBinaryStream;

// One waste region. Holes are relative to the region's corner; a shape is the outline of a shaped region. The
// reusable flag follows every change of size or shape (and every change event of the shape) through the
// parent list's sheet.
class TWasteRect {
 public:
  // The holes are a copy of aHoles (an empty list without them).
  TWasteRect(TWaste* aParent, std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth,
             bool aIsReusable, const std::shared_ptr<IShape>& aShape, const std::string& aIdentifier,
             std::int64_t aRecycledSheetId, const std::shared_ptr<ISheetDefects>& aHoles);
  // Every value of aOther (holes copied, the shape shared) under aParent.
  TWasteRect(TWaste* aParent, const TWasteRect& aOther);
  TWasteRect(const TWasteRect&) = delete;
  TWasteRect& operator=(const TWasteRect&) = delete;
  ~TWasteRect();

  TWaste* GetParent() const { return theParent; }
  std::int32_t GetX() const { return theX; }
  void SetX(std::int32_t aValue) { theX = aValue; }
  std::int32_t GetY() const { return theY; }
  void SetY(std::int32_t aValue) { theY = aValue; }
  std::int32_t GetLength() const { return theLength; }
  void SetLength(std::int32_t aValue);
  std::int32_t GetWidth() const { return theWidth; }
  void SetWidth(std::int32_t aValue);
  const std::shared_ptr<IShape>& GetShape() const { return theShape; }
  void SetShape(const std::shared_ptr<IShape>& aValue);
  // Never empty.
  const std::shared_ptr<ISheetDefects>& GetHoles() const { return theHoles; }
  bool GetIsReusable() const { return theIsReusable; }
  void SetIsReusable(bool aValue) { theIsReusable = aValue; }
  const std::string& GetIdentifier() const { return theIdentifier; }
  void SetIdentifier(const std::string& aValue) { theIdentifier = aValue; }
  // -1 for none.
  std::int64_t GetRecycledSheetId() const { return theRecycledSheetId; }
  void SetRecycledSheetId(std::int64_t aValue) { theRecycledSheetId = aValue; }

  // With a shape the area of its outline; without, length x width less the holes' fields (0 when negative).
  // Kept until the size or the shape changes.
  std::int64_t GetField();
  // The region relative to its corner: a linear shape's bar, an any-shape's own path, or the rectangle
  // "M0,0 H<length> V<width> H0 Z" followed by one figure per hole. "Unexpected shape type!" for other shapes.
  std::string GetShapePathAsString() const;

 private:
  friend class TWaste;

  void Subscribe();
  void Unsubscribe();
  void SizeChanged();
  void UpdateReusable();

  TWaste* theParent;
  std::int32_t theX;
  std::int32_t theY;
  std::int32_t theLength;
  std::int32_t theWidth;
  std::shared_ptr<IShape> theShape;
  std::shared_ptr<ISheetDefects> theHoles;
  bool theIsReusable;
  std::int64_t theField = 0;
  bool theFieldReady = false;
  std::string theIdentifier;
  std::int64_t theRecycledSheetId;
  std::shared_ptr<TNotifyEventHandler> theOnShapeChangeHandler;
};

// The owning list of the waste regions of one used sheet.
class TWaste {
 public:
  enum TIsReusable : std::uint8_t { irNo = 0, irYes = 1, irMaybe = 2 };

  explicit TWaste(const std::shared_ptr<ISheet>& aSheet = nullptr);
  // The same sheet and a copy of every region.
  TWaste(const TWaste& aOther);
  // The placed rectangles of aRectsOnPos added in order as plain regions of undecided reusability.
  TWaste(const TRectsOnPos& aRectsOnPos, const std::shared_ptr<ISheet>& aSheet);
  TWaste& operator=(const TWaste&) = delete;
  ~TWaste() = default;

  void Assign(const TWaste& aOther);
  void Assign(const TRectsOnPos& aRectsOnPos, const std::shared_ptr<ISheet>& aSheet);

  // Adds a region and returns the index of the region that now holds (the first part of) its area. A plain new
  // region (no shape, no holes) that overlaps a plain region of the list with a positive area is merged into it
  // when their union is exactly their bounding rectangle (the grown region's reusability then follows its new
  // size); otherwise its part outside that region is added as separate rectangles with the requested
  // reusability: two where the existing region covers a corner or crosses it, three where it reaches into one
  // side only. irMaybe decides by size; another value raises "Unknown reusable flag!".
  std::int32_t Add(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth, TIsReusable aIsReusable,
                   const std::shared_ptr<IShape>& aShape = nullptr, const std::string& aIdentifier = {},
                   std::int64_t aRecycledSheetId = -1, const std::shared_ptr<ISheetDefects>& aHoles = nullptr);
  // The first region at exactly this position and size, or -1.
  std::int32_t IndexOf(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth) const;
  // The first region of this size in either orientation, or -1.
  std::int32_t Find(std::int32_t aLength, std::int32_t aWidth) const;
  // Moves every region's corner (holes and shapes are relative to it).
  void Offset(std::int32_t aX, std::int32_t aY);
  // Sum of the fields of the regions lying wholly inside the rectangle.
  std::int64_t GetFieldInRect(std::int32_t aLeft, std::int32_t aTop, std::int32_t aLength, std::int32_t aWidth);
  // The rectangle around all regions; (2147483647, 2147483647, 0, 0) for an empty list.
  TRectBounds GetBoundingBox() const;
  std::int64_t GetField();
  // The fields of the regions that are shaped or not reusable, and of the others; the stored flags decide, the
  // sizes are not used.
  std::int64_t WastedField(std::int32_t aMinShorterRecycleSize, std::int32_t aMinLongerRecycleSize);
  std::int64_t RecycledField(std::int32_t aMinShorterRecycleSize, std::int32_t aMinLongerRecycleSize);

  // Module version 66: the regions with their holes. Load reads that and the older layouts without holes;
  // "Wrong module version!" (after emptying) for an unknown one, "Not supported yet!" and "Unknown shape type!"
  // for shape types a region cannot have.
  bool Save(TZrBinaryStream& aStream) const;
  bool Load(TZrBinaryStream& aStream);

  const std::shared_ptr<ISheet>& GetSheet() const { return theSheet; }
  // Only while the list is empty (an assertion failure otherwise).
  void SetSheet(const std::shared_ptr<ISheet>& aValue);

  std::int32_t Count() const { return theItems.Count(); }
  // Index faults are assertion failures of "Kernel/Common/uWaste".
  TWasteRect& GetItem(std::int32_t aIndex);
  const TWasteRect& GetItem(std::int32_t aIndex) const;
  TWasteRect& operator[](std::int32_t aIndex) { return GetItem(aIndex); }
  const TWasteRect& operator[](std::int32_t aIndex) const { return GetItem(aIndex); }
  void Delete(std::int32_t aIndex);
  void Clear() { theItems.Clear(); }

 private:
  std::int32_t Append(std::unique_ptr<TWasteRect> aRect);
  bool DecideReusable(std::int32_t aLength, std::int32_t aWidth, TIsReusable aIsReusable,
                      const std::shared_ptr<IShape>& aShape) const;

  std::shared_ptr<ISheet> theSheet;
  TZrIndexedList<std::unique_ptr<TWasteRect>, TZrListIndexAssert<"Kernel/Common/uWaste">> theItems;
};

// Whether a waste region aLength x aWidth of the sheet is worth keeping as a remnant under the material's
// effective minimum recycle sizes: a region with a shape never is; on sheet material both sides count, on any
// other material only the length. The sheet must have a material.
bool IsReusableWasteSize(std::int32_t aLength, std::int32_t aWidth, const std::shared_ptr<IShape>& aShape,
                         const std::shared_ptr<ISheet>& aSheet);
