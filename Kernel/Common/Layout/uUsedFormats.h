// The pieces placed on one used sheet: for each placement the format and where and how it lies, with the fields,
// perimeters and bounds computed from them, the rebinding to other format objects and the binary form.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/uRectsOnPos.h"
#include "uZrIndexedList.h"

class IFormat;
class IFormats;
class IMaterial;
class IProject;
class TZrBinaryStream;

// Format id to format, and project id to project: the maps of the rebinding and of loading.
using TFormatMap = std::map<std::int64_t, std::shared_ptr<IFormat>>;
using TProjectMap = std::map<std::int64_t, std::shared_ptr<IProject>>;

// One placement. The list holds the reference on the format; an entry not yet filled has none.
struct TUsedFormat {
  std::shared_ptr<IFormat> theFormat;
  std::int32_t thePosX = 0;
  std::int32_t thePosY = 0;
  std::uint16_t theRotation = 0;  // tenths of a degree, 900 = a quarter turn
  bool theMirrored = false;
};
using PUsedFormat = TUsedFormat*;

// The fill colours of the layout pictures (ARGB): a placement takes entry |format id mod 20|.
inline constexpr std::array<std::uint32_t, 20> UsedFormatColors{
    0xFFB3E0DC, 0xFFD4A5A5, 0xFFABC4FF, 0xFFB5EAEA, 0xFFFFE3E3, 0xFFFFD6A5, 0xFFA2D2FF,
    0xFFB8F2E6, 0xFFC2B8A3, 0xFFE1FFB1, 0xFFBEA8D7, 0xFFF6D8AE, 0xFFD1E8E2, 0xFFE3B5A4,
    0xFFAAC7D8, 0xFFC4F4C1, 0xFFEFBBFF, 0xFFD8D9C9, 0xFFB7A7F2, 0xFFF5A3B1};
std::uint32_t UsedFormatColor(std::int64_t aFormatId);

// True-shape mode of a layout: on sheet material (mk2D) the device cuts any shapes, on any other material it
// cuts slants. Outlines then keep their own offset and perimeters follow them; otherwise outlines are moved to
// the placement's origin and perimeters are those of the cutting rectangles. False without material or device.
bool IsTrueShapeMode(const std::shared_ptr<IMaterial>& aMaterial);

// Index faults are assertion failures of "Kernel/Common/uUsedFormats". The buffer grows by the steps of the
// record-buffer rule and shrinks only by Clear(true).
class TUsedFormats {
 public:
  TUsedFormats() = default;
  // Capacity max(count, 32) with a copy of every entry; a copy of an empty list holds no buffer.
  TUsedFormats(const TUsedFormats& aOther);
  TUsedFormats& operator=(const TUsedFormats& aOther);
  ~TUsedFormats() = default;

  // Gives up every format reference; aFree also gives up the buffer.
  void Clear(bool aFree);
  void Assign(const TUsedFormats& aOther);

  PUsedFormat GetItem(std::int32_t aIdx);
  const TUsedFormat* GetItem(std::int32_t aIdx) const;
  std::int32_t Count() const { return theData.Count(); }
  std::int32_t Capacity() const { return theData.Capacity(); }

  // Appends a placement; ERangeError "Used-format count overflow" at 2147483647 entries.
  std::int32_t Add(const std::shared_ptr<IFormat>& aFormat, std::int32_t aPosX, std::int32_t aPosY,
                   std::uint16_t aRotation, bool aMirrored);
  void Replace(std::int32_t aIndex, const std::shared_ptr<IFormat>& aFormat, std::int32_t aPosX, std::int32_t aPosY,
               std::uint16_t aRotation, bool aMirrored);
  void Delete(std::int32_t aIndex);
  // Replaces the entry by aCount empty entries (the later ones move back). EArgumentOutOfRangeException "aCount"
  // for aCount < 1 or a count beyond 2147483647.
  void DeleteAndInsertEmpty(std::int32_t aIndex, std::int32_t aCount);
  // Appends aCount empty entries, to be filled by Replace, and returns the index of the first.
  // EArgumentOutOfRangeException "aCount" for aCount < 0 or a count beyond 2147483647.
  std::int32_t AddMore(std::int32_t aCount);
  void Offset(std::int32_t aX, std::int32_t aY);

  // Sum of the formats' TotalField.
  std::int64_t CalcField() const;
  // Along the outlines in true-shape mode (10 chords per curve), else 2 x (TotalLength + TotalWidth) each.
  double CalcPerimeter(const std::shared_ptr<IMaterial>& aMaterial) const;
  // The exact bounds of all outlines, rounded outwards; all 0 for an empty list.
  void CalcBoundingBox(const std::shared_ptr<IMaterial>& aMaterial, std::int32_t& aLeft, std::int32_t& aTop,
                       std::int32_t& aRight, std::int32_t& aBottom) const;
  // The cutting rectangle of a plain placement turned by quarter turns outside true-shape mode, else the
  // outline's bounds rounded outwards.
  TRectBounds CalcItemBounds(const std::shared_ptr<IMaterial>& aMaterial, std::int32_t aIndex) const;
  // Quarter turns only and a format without shape, or of shape type stNone or stRectangle.
  bool IsItemBoundsExact(std::int32_t aIndex) const;
  // The entry's outline as path text on the sheet: the format's outline with totals, turned and mirrored as
  // placed, normalised outside true-shape mode, moved by the position.
  std::string GetItemOutline(const std::shared_ptr<IMaterial>& aMaterial, std::int32_t aIndex) const;

  // Every entry to the map's format of the same id; an id missing from the map raises "Piece not found in map!".
  void RemapFormats(const TFormatMap& aFormatMap);
  // Every entry to a private copy of its format (id, project id kept; quantity = placements of it), collected in
  // aFormats and the maps.
  void DetachFormats(const std::shared_ptr<IFormats>& aFormats, TFormatMap& aFormatMap, TProjectMap& aProjectMap);

  // The placements by format id, at the current module version; Load takes the formats from aFormatMap (a
  // missing id raises EListError "Item not found"; the entries read before stay) and reads the older layouts.
  bool Save(TZrBinaryStream& aStream) const;
  bool Load(TZrBinaryStream& aStream, const TFormatMap& aFormatMap);

 private:
  // Makes room for aNeeded entries at the steps of the growth rule.
  void Reserve(std::int64_t aNeeded);

  TZrIndexedList<TUsedFormat, TZrListIndexAssert<"Kernel/Common/uUsedFormats">> theData;
};
