// Rectangles placed at positions on a sheet (pieces or free areas) with the list of piece sizes not yet placed:
// what the rectangle search builds for a candidate layout and scores by field, weight, free edges, bounding box
// and the quality of its leftovers.
#pragma once

#include <cstdint>
#include <vector>

#include "Engine/uRects.h"
#include "uZrIndexedList.h"

class TZrBinaryStream;

// One placed rectangle; a plain record so that an array copies as one block.
struct TRectOnPos {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Length = 0;      // extent along x
  std::int32_t Width = 0;       // extent along y
  std::int64_t EmptyField = 0;  // part of the field that nothing covers
  std::int64_t Weight = 0;
  std::uint16_t Group = 0;
  std::uint16_t Order = 0;
};
using PRectOnPos = TRectOnPos*;

// Left and top edges and the right and bottom edges (exclusive) of a rectangle.
struct TRectBounds {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;

  friend bool operator==(const TRectBounds&, const TRectBounds&) = default;
};

// Index faults and the bounding box of an empty array are assertion failures of "Kernel/Engine/uRectsOnPos".
class TRectsOnPos {
 public:
  TRectsOnPos() = default;
  // The rest list and the entries of aRectsOnPos (the buffer holds exactly the entries).
  TRectsOnPos(const TRectsOnPos& aRectsOnPos);
  TRectsOnPos& operator=(const TRectsOnPos& aOther);
  ~TRectsOnPos() = default;

  // Clears the rest list with the same aFree and empties the array; aFree also gives up the buffer.
  void Clear(bool aFree);
  void Assign(const TRectsOnPos& aOther);
  // Room for aCount entries in one step.
  void Reserve(std::int32_t aCount);

  std::int32_t Add(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth,
                   std::int64_t aEmptyField, std::int64_t aWeight, std::uint16_t aGroup, std::uint16_t aOrder);
  void Delete(std::int32_t aIdx);
  // The first entry at exactly this position and size, or -1.
  std::int32_t IndexOf(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth) const;
  // The first entry of this size in either orientation, or -1.
  std::int32_t Find(std::int32_t aLength, std::int32_t aWidth) const;
  // Sorts by length, descending, and lines the entries up along x from 0 (y is kept).
  void Sort1D();
  void Offset(std::int32_t aX, std::int32_t aY);

  // Sum of length x width of the entries lying wholly inside the rectangle.
  std::int64_t GetFieldInRect(std::int32_t aLeft, std::int32_t aTop, std::int32_t aLength, std::int32_t aWidth) const;
  // The length of the entries' edges that lie inside the aLength x aWidth sheet and are not shared with another
  // entry.
  std::int64_t GetBorder(std::int32_t aLength, std::int32_t aWidth) const;
  // The number of free edges (a side continued by a later entry counts once), the free edge length in aBorder.
  std::int64_t GetEdges(std::int32_t aLength, std::int32_t aWidth, std::int64_t& aBorder) const;
  TRectBounds GetBoundingBox() const;
  // The box with edges closer than aMinCutSize (but not equal) pushed one minimum cut size beyond the farther
  // one, so that the remaining strip can still be cut; aMinCutSize 0 gives the plain box.
  TRectBounds GetBoundingBox(std::int32_t aMinCutSize) const;

  PRectOnPos GetItem(std::int32_t aIdx);
  const TRectOnPos* GetItem(std::int32_t aIdx) const;
  void SetItem(std::int32_t aIdx, const TRectOnPos& aValue);
  // Sum of length x width - EmptyField.
  std::int64_t GetField() const;
  std::int64_t GetWeight() const;
  // Sum of length x width of the entries too small to reuse (shorter side below the first minimum or longer side
  // below the second), and of the others.
  std::int64_t WastedField(std::int32_t aMinShorterRecycleSize, std::int32_t aMinLongerRecycleSize) const;
  std::int64_t RecycledField(std::int32_t aMinShorterRecycleSize, std::int32_t aMinLongerRecycleSize) const;
  // The mean remnant quality of the entries (product of the quality of both sides against the sheet's shorter
  // side); 1 for an empty array.
  double CalcRecycledWasteQuality(std::int32_t aMinShorterSize, std::int32_t aMinLongerSize,
                                  std::int32_t aPrefShorterSize, std::int32_t aPrefLongerSize,
                                  std::int32_t aSheetLength, std::int32_t aSheetWidth) const;
  // zlib's CRC-32 from aCRC over the fields of the live entries (each at its own width, no padding): an in-run
  // fingerprint, never stored.
  std::int32_t GetCRC(std::int32_t aCRC) const;

  // The entries without weights and without the rest list, at the current module version; Load accepts the
  // older layouts as well and raises "Wrong module version!" (after emptying) for an unknown one.
  bool Save(TZrBinaryStream& aStream) const;
  bool Load(TZrBinaryStream& aStream);

  TRects& Rest() { return theRest; }
  const TRects& Rest() const { return theRest; }
  // The owned rest list becomes a copy of aValue.
  void SetRest(const TRects& aValue) { theRest.Assign(aValue); }
  std::int32_t Count() const { return theData.Count(); }
  std::int32_t Capacity() const { return theData.Capacity(); }

 private:
  using TList = TZrIndexedList<TRectOnPos, TZrListIndexAssert<"Kernel/Engine/uRectsOnPos">>;

  void Sort1DRange(std::int32_t aL, std::int32_t aR);

  TRects theRest;
  TList theData;
};
