/*
 * Keeps an array of placed rectangles next to the list of sizes not yet placed and works out
 * figures over the array on demand: areas, free edges, bounding boxes, leftover quality and a
 * checksum. None of these figures is cached, so changing an entry through GetItem or SetItem needs
 * no follow-up call. The border and edge figures both come from FreeSides, which compares one
 * entry with the others, so their cost grows with the square of the count; they count on entries
 * that touch but do not overlap. Save and Load stream the entries alone, and Load brings older
 * field orders and units into the present form before it hands them to Add.
 */
#include "Engine/uRectsOnPos.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "Base/uKvTools.h"
#include "uZrBinaryStream.h"
#include "uZrExceptions.h"

namespace {

// Right and Bottom are exclusive: X 10 with Length 5 gives 15, and a neighbour that touches there
// starts at X 15. The edge comparisons in this file therefore test for equality.
std::int32_t Right(const TRectOnPos& aRect) { return aRect.X + aRect.Length; }
std::int32_t Bottom(const TRectOnPos& aRect) { return aRect.Y + aRect.Width; }

// The shared length of the half-open ranges [aStart1, aEnd1) and [aStart2, aEnd2).
std::int64_t Overlap(std::int32_t aStart1, std::int32_t aEnd1, std::int32_t aStart2, std::int32_t aEnd2) {
  // Ranges [0, 10) and [6, 20) share 10 - 6 = 4; [0, 5) and [8, 9) would give -3, which the lower
  // bound turns into 0.
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::min(aEnd1, aEnd2)) - std::max(aStart1, aStart2));
}

// The free lengths of the four sides of entry i: its side minus what the sheet border and the touching entries
// cover.
struct TFreeSides {
  std::int64_t Left = 0;
  std::int64_t Right = 0;
  std::int64_t Top = 0;
  std::int64_t Bottom = 0;
};

// A side on the sheet border starts at 0, the others at their full length, and each touching entry
// then takes its overlap away. As entries do not overlap, two neighbours cannot take the same
// stretch twice. Entries that meet only at a corner have an overlap of 0 and change nothing.
TFreeSides FreeSides(const std::vector<TRectOnPos>& aData, size_t i, std::int32_t aLength, std::int32_t aWidth) {
  const TRectOnPos& a = aData[i];
  TFreeSides lSides;
  lSides.Left = a.X == 0 ? 0 : a.Width;
  lSides.Right = Right(a) == aLength ? 0 : a.Width;
  lSides.Top = a.Y == 0 ? 0 : a.Length;
  lSides.Bottom = Bottom(a) == aWidth ? 0 : a.Length;
  for (size_t j = 0; j < aData.size(); ++j) {
    if (j == i) continue;
    const TRectOnPos& b = aData[j];
    // With a at Y 0, Width 10, and b touching it from Y 4 to 14, the shared stretch is [4, 10), so
    // 6 is taken off and 4 of that side stays free.
    if (Right(b) == a.X) lSides.Left -= Overlap(a.Y, Bottom(a), b.Y, Bottom(b));
    if (b.X == Right(a)) lSides.Right -= Overlap(a.Y, Bottom(a), b.Y, Bottom(b));
    if (Bottom(b) == a.Y) lSides.Top -= Overlap(a.X, Right(a), b.X, Right(b));
    if (b.Y == Bottom(a)) lSides.Bottom -= Overlap(a.X, Right(a), b.X, Right(b));
  }
  return lSides;
}

// A stored length of an older layout in the current unit. The product wraps like the stored values always did
// rather than overflowing.
std::int32_t Scaled(std::int32_t aValue, std::uint32_t aFactor) {
  // Negative values survive the way through unsigned: -3 times 10 comes back as -30.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(aValue) * aFactor);
}

template <typename T>
unsigned char* Put(unsigned char* aTarget, const T& aValue) {
  // A byte copy works at any alignment of aTarget, which a typed store would not. The caller must
  // have sizeof(T) bytes left; the result is the place for the next field.
  std::memcpy(aTarget, &aValue, sizeof(T));
  return aTarget + sizeof(T);
}

}  // namespace

TRectsOnPos::TRectsOnPos(const TRectsOnPos& aRectsOnPos) : theRest(aRectsOnPos.theRest), theData(aRectsOnPos.theData) {}

TRectsOnPos& TRectsOnPos::operator=(const TRectsOnPos& aOther) {
  Assign(aOther);
  return *this;
}

void TRectsOnPos::Clear(bool aFree) {
  theRest.Clear(aFree);
  theData.Clear(aFree);
}

void TRectsOnPos::Assign(const TRectsOnPos& aOther) {
  if (&aOther == this) return;
  theRest.Assign(aOther.theRest);
  theData = TList(aOther.theData);
}

std::int32_t TRectsOnPos::Add(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth,
                              std::int64_t aEmptyField, std::int64_t aWeight, std::uint16_t aGroup,
                              std::uint16_t aOrder) {
  // Growth happens on a full buffer only. A caller that has reserved enough never gets here, which
  // the sheet search uses to keep its array in place.
  if (Count() == Capacity()) theData.Reserve(CalcAppendCapacity(Capacity(), Count() + 1, sizeof(TRectOnPos)));
  return theData.Add(TRectOnPos{aX, aY, aLength, aWidth, aEmptyField, aWeight, aGroup, aOrder});
}

void TRectsOnPos::Reserve(std::int32_t aCount) {
  // A request at or below the present capacity does nothing, so Reserve cannot shrink the buffer.
  if (aCount > Capacity()) theData.Reserve(aCount);
}

void TRectsOnPos::Delete(std::int32_t aIdx) { theData.Delete(aIdx); }

std::int32_t TRectsOnPos::IndexOf(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TRectOnPos& lRect = theData.At(i);
    if (lRect.X == aX && lRect.Y == aY && lRect.Length == aLength && lRect.Width == aWidth) return i;
  }
  return -1;
}

std::int32_t TRectsOnPos::Find(std::int32_t aLength, std::int32_t aWidth) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TRectOnPos& lRect = theData.At(i);
    if ((lRect.Length == aLength && lRect.Width == aWidth) || (lRect.Length == aWidth && lRect.Width == aLength))
      return i;
  }
  return -1;
}

void TRectsOnPos::Sort1DRange(std::int32_t aL, std::int32_t aR) {
  // Descending by length; the smaller part by recursion, the other by the loop. Two entries are put in order
  // directly.
  const auto lLen = [this](std::int32_t aIdx) { return theData.At(aIdx).Length; };
  while (aL < aR) {
    if (aR - aL == 1) {
      if (lLen(aL) < lLen(aR)) std::swap(theData.At(aL), theData.At(aR));
      return;
    }
    // The pivot is kept as a length, not as an index, because the swaps below may move the entry
    // it came from.
    const std::int32_t lPivot = lLen((aL + aR) / 2);
    std::int32_t i = aL;
    std::int32_t j = aR;
    do {
      while (lLen(i) > lPivot) ++i;
      while (lLen(j) < lPivot) --j;
      // Entries equal to the pivot stop both scans, which keeps i and j inside the range; they may
      // be swapped too, so equal lengths can change their order. Lengths 3, 9, 5 have pivot 9: the
      // first swap gives 9, 3, 5, and the remaining pair is then put in order as 9, 5, 3.
      if (j >= i) {
        if (i != j) std::swap(theData.At(i), theData.At(j));
        ++i;
        --j;
      }
    } while (j >= i);
    // Recursing into the smaller part keeps the recursion depth near the base-2 logarithm of the
    // count, even when the pivots split badly.
    if (j - aL < aR - i) {
      Sort1DRange(aL, j);
      aL = i;
    } else {
      Sort1DRange(i, aR);
      aR = j;
    }
  }
}

void TRectsOnPos::Sort1D() {
  if (Count() > 1) Sort1DRange(0, Count() - 1);
  // Positions follow from the sorted order, so this must come after the sort: lengths 9, 5, 3 get
  // X 0, 9 and 14.
  std::int32_t lX = 0;
  for (TRectOnPos& lRect : theData) {
    lRect.X = lX;
    lX += lRect.Length;
  }
}

void TRectsOnPos::Offset(std::int32_t aX, std::int32_t aY) {
  for (TRectOnPos& lRect : theData) {
    lRect.X += aX;
    lRect.Y += aY;
  }
}

std::int64_t TRectsOnPos::GetFieldInRect(std::int32_t aLeft, std::int32_t aTop, std::int32_t aLength,
                                         std::int32_t aWidth) const {
  // The far edges are built in 64 bits, so a query reaching past the 32-bit range does not
  // overflow. An entry that sticks out on one side adds nothing, not its inner part: one from 5 to
  // 15 is ignored for a query from 0 to 10.
  const std::int64_t lRight = static_cast<std::int64_t>(aLeft) + aLength;
  const std::int64_t lBottom = static_cast<std::int64_t>(aTop) + aWidth;
  std::int64_t lResult = 0;
  for (const TRectOnPos& lRect : theData)
    if (lRect.X >= aLeft && lRect.Y >= aTop && static_cast<std::int64_t>(lRect.X) + lRect.Length <= lRight &&
        static_cast<std::int64_t>(lRect.Y) + lRect.Width <= lBottom)
      lResult += static_cast<std::int64_t>(lRect.Length) * lRect.Width;
  return lResult;
}

// A contact is taken off both entries that share it. Two 10 x 10 entries at X 0 and X 10 on the
// top border of a 100 x 100 sheet give 10 for the first (bottom) and 20 for the second (right and
// bottom), 30 together.
std::int64_t TRectsOnPos::GetBorder(std::int32_t aLength, std::int32_t aWidth) const {
  std::int64_t lResult = 0;
  const std::vector<TRectOnPos>& lData = theData.Items();
  for (size_t i = 0; i < lData.size(); ++i) {
    const TFreeSides lSides = FreeSides(lData, i, aLength, aWidth);
    lResult += lSides.Left + lSides.Right + lSides.Top + lSides.Bottom;
  }
  return lResult;
}

// For those same two entries the result is 2 edges with a border of 30: the first one's bottom
// goes on in the second, so the bottom line counts once, and the second one's right side is the
// other edge. Looking at later entries only is what keeps a line through several entries from
// being counted for each of them.
std::int64_t TRectsOnPos::GetEdges(std::int32_t aLength, std::int32_t aWidth, std::int64_t& aBorder) const {
  aBorder = 0;
  std::int64_t lEdges = 0;
  const std::vector<TRectOnPos>& lData = theData.Items();
  for (size_t i = 0; i < lData.size(); ++i) {
    const TRectOnPos& a = lData[i];
    const TFreeSides lSides = FreeSides(lData, i, aLength, aWidth);
    aBorder += lSides.Left + lSides.Right + lSides.Top + lSides.Bottom;
    // A side continued by a later entry is counted with that entry's side.
    bool lLeftGoesOn = false, lRightGoesOn = false, lTopGoesOn = false, lBottomGoesOn = false;
    for (size_t k = i + 1; k < lData.size(); ++k) {
      const TRectOnPos& b = lData[k];
      if (Bottom(b) == a.Y || b.Y == Bottom(a)) {
        lLeftGoesOn = lLeftGoesOn || b.X == a.X;
        lRightGoesOn = lRightGoesOn || Right(b) == Right(a);
      }
      if (Right(b) == a.X || b.X == Right(a)) {
        lTopGoesOn = lTopGoesOn || b.Y == a.Y;
        lBottomGoesOn = lBottomGoesOn || Bottom(b) == Bottom(a);
      }
    }
    lEdges += (lSides.Left > 0 && !lLeftGoesOn) + (lSides.Right > 0 && !lRightGoesOn) +
              (lSides.Top > 0 && !lTopGoesOn) + (lSides.Bottom > 0 && !lBottomGoesOn);
  }
  return lEdges;
}

TRectBounds TRectsOnPos::GetBoundingBox() const {
  const TRectOnPos& lFirst = theData.At(0);
  TRectBounds lBox{lFirst.X, lFirst.Y, Right(lFirst), Bottom(lFirst)};
  for (const TRectOnPos& lRect : theData) {
    lBox.Left = std::min(lBox.Left, lRect.X);
    lBox.Top = std::min(lBox.Top, lRect.Y);
    lBox.Right = std::max(lBox.Right, Right(lRect));
    lBox.Bottom = std::max(lBox.Bottom, Bottom(lRect));
  }
  return lBox;
}

TRectBounds TRectsOnPos::GetBoundingBox(std::int32_t aMinCutSize) const {
  if (aMinCutSize <= 0) return GetBoundingBox();
  const TRectOnPos& lFirst = theData.At(0);
  TRectBounds lBox{lFirst.X, lFirst.Y, Right(lFirst), Bottom(lFirst)};
  // lR and lB hold the real farthest edges, while the box may already hold a pushed one. Comparing
  // new edges with the box instead would add one push on top of another.
  std::int32_t lR = lBox.Right;
  std::int32_t lB = lBox.Bottom;
  // The far edge of the box against a new edge aEdge when the farthest edge so far is aFar.
  const auto lPush = [aMinCutSize](std::int32_t aCurrent, std::int32_t aFar, std::int32_t aEdge) {
    // With a minimum of 10 and a farthest edge of 100, an edge at 95 moves the box to 110, an edge
    // at 105 moves it to 115, one at 130 sets it to 130, and one at exactly 100 leaves it alone.
    if (aFar >= aEdge) return aEdge < aFar && aFar < aEdge + aMinCutSize ? aFar + aMinCutSize : aCurrent;
    return aEdge >= aFar + aMinCutSize ? aEdge : aEdge + aMinCutSize;
  };
  for (std::int32_t i = 1; i < Count(); ++i) {
    const TRectOnPos& lRect = theData.At(i);
    lBox.Left = std::min(lBox.Left, lRect.X);
    lBox.Top = std::min(lBox.Top, lRect.Y);
    // The box is worked out before lR and lB take in the new edge; the other way round, the edge
    // would be compared with itself.
    lBox.Right = lPush(lBox.Right, lR, Right(lRect));
    lBox.Bottom = lPush(lBox.Bottom, lB, Bottom(lRect));
    lR = std::max(lR, Right(lRect));
    lB = std::max(lB, Bottom(lRect));
  }
  return lBox;
}

// The pointer leads into the array's own buffer, so an Add that grows it makes the pointer stale.
PRectOnPos TRectsOnPos::GetItem(std::int32_t aIdx) { return &theData.At(aIdx); }

const TRectOnPos* TRectsOnPos::GetItem(std::int32_t aIdx) const { return &theData.At(aIdx); }

void TRectsOnPos::SetItem(std::int32_t aIdx, const TRectOnPos& aValue) { theData.At(aIdx) = aValue; }

std::int64_t TRectsOnPos::GetField() const {
  std::int64_t lResult = 0;
  for (const TRectOnPos& lRect : theData)
    lResult += static_cast<std::int64_t>(lRect.Length) * lRect.Width - lRect.EmptyField;
  return lResult;
}

std::int64_t TRectsOnPos::GetWeight() const {
  std::int64_t lResult = 0;
  for (const TRectOnPos& lRect : theData) lResult += lRect.Weight;
  return lResult;
}

// The test is the exact opposite of the one in RecycledField, so for the same minimums both sums
// together give the whole area. With minimums 200 and 500, an entry of 300 x 400 counts as wasted
// because its longer side is below 500.
std::int64_t TRectsOnPos::WastedField(std::int32_t aMinShorterRecycleSize, std::int32_t aMinLongerRecycleSize) const {
  std::int64_t lResult = 0;
  for (const TRectOnPos& lRect : theData) {
    // std::minmax returns references here; they point into lRect's fields and stay valid for this
    // pass of the loop.
    const auto [lShorter, lLonger] = std::minmax(lRect.Length, lRect.Width);
    if (lShorter < aMinShorterRecycleSize || lLonger < aMinLongerRecycleSize)
      lResult += static_cast<std::int64_t>(lRect.Length) * lRect.Width;
  }
  return lResult;
}

std::int64_t TRectsOnPos::RecycledField(std::int32_t aMinShorterRecycleSize, std::int32_t aMinLongerRecycleSize) const {
  std::int64_t lResult = 0;
  for (const TRectOnPos& lRect : theData) {
    const auto [lShorter, lLonger] = std::minmax(lRect.Length, lRect.Width);
    if (lShorter >= aMinShorterRecycleSize && lLonger >= aMinLongerRecycleSize)
      lResult += static_cast<std::int64_t>(lRect.Length) * lRect.Width;
  }
  return lResult;
}

double TRectsOnPos::CalcRecycledWasteQuality(std::int32_t aMinShorterSize, std::int32_t aMinLongerSize,
                                             std::int32_t aPrefShorterSize, std::int32_t aPrefLongerSize,
                                             std::int32_t aSheetLength, std::int32_t aSheetWidth) const {
  // This keeps the mean below from dividing by zero and gives a layout without leftovers the value
  // 1.
  if (theData.Empty()) return 1.0;
  const auto lSheet = static_cast<std::uint32_t>(std::min(aSheetLength, aSheetWidth));
  double lSum = 0.0;
  for (const TRectOnPos& lRect : theData) {
    const auto [lShorter, lLonger] = std::minmax(lRect.Length, lRect.Width);
    lSum += CalcWasteSizeQuality(static_cast<std::uint32_t>(lShorter), static_cast<std::uint32_t>(aMinShorterSize),
                                 static_cast<std::uint32_t>(aPrefShorterSize), lSheet) *
            CalcWasteSizeQuality(static_cast<std::uint32_t>(lLonger), static_cast<std::uint32_t>(aMinLongerSize),
                                 static_cast<std::uint32_t>(aPrefLongerSize), lSheet);
  }
  return lSum / static_cast<double>(Count());
}

std::int32_t TRectsOnPos::GetCRC(std::int32_t aCRC) const {
  constexpr size_t cEntryBytes = 4 * sizeof(std::int32_t) + 2 * sizeof(std::int64_t) + 2 * sizeof(std::uint16_t);
  // The entries are laid out in blocks, each block given to the CRC in one call.
  constexpr size_t cBlockEntries = 128;
  // Going through the unsigned type keeps a negative start value from spreading its sign bits
  // where uLong is wider than 32 bits.
  uLong lCRC = static_cast<std::uint32_t>(aCRC);
  // An entry takes 16 + 16 + 4 = 36 bytes and a block 4608. Copying field by field leaves out the
  // record's padding, whose bytes could differ between equal entries.
  unsigned char lBytes[cEntryBytes * cBlockEntries];
  size_t lUsed = 0;
  for (const TRectOnPos& lRect : theData) {
    unsigned char* p = lBytes + lUsed;
    p = Put(p, lRect.X);
    p = Put(p, lRect.Y);
    p = Put(p, lRect.Length);
    p = Put(p, lRect.Width);
    p = Put(p, lRect.EmptyField);
    p = Put(p, lRect.Weight);
    p = Put(p, lRect.Group);
    Put(p, lRect.Order);
    lUsed += cEntryBytes;
    // The buffer size is a multiple of the entry size, so it fills up exactly and no entry is
    // split over two blocks.
    if (lUsed == sizeof(lBytes)) {
      lCRC = crc32(lCRC, lBytes, static_cast<uInt>(lUsed));
      lUsed = 0;
    }
  }
  // The last, partly filled block. For an empty array no call is made and aCRC comes back
  // unchanged.
  if (lUsed > 0) lCRC = crc32(lCRC, lBytes, static_cast<uInt>(lUsed));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(lCRC));
}

// The order of the writes is the layout that Load reads for the newest version. A field added or
// moved here needs a matching version branch there.
bool TRectsOnPos::Save(TZrBinaryStream& aStream) const {
  aStream.WriteModuleVersion();
  aStream.WriteInteger(Count());
  for (const TRectOnPos& lRect : theData) {
    aStream.WriteInteger(lRect.X);
    aStream.WriteInteger(lRect.Y);
    aStream.WriteInteger(lRect.Length);
    aStream.WriteInteger(lRect.Width);
    aStream.WriteInt64(lRect.EmptyField);
    aStream.WriteWord(lRect.Group);
    aStream.WriteWord(lRect.Order);
  }
  return true;
}

bool TRectsOnPos::Load(TZrBinaryStream& aStream) {
  // Clearing comes before the version check, so a refused stream leaves the object empty. The rest
  // list is emptied too and is not read back.
  Clear(true);
  const std::uint16_t lVersion =
      aStream.ReadModuleVersionInRanges({{5, 12}, {20, 31}, {32, 53}, {54, 54}, {55, ZrModuleVersion}});
  const std::int32_t lCount = aStream.ReadInteger();
  // Lengths were whole millimetres in the first layout and tenths of a millimetre up to version 54.
  const std::uint32_t lFactor = lVersion == 5 ? 100 : lVersion <= 54 ? 10 : 1;
  for (std::int32_t i = 0; i < lCount; ++i) {
    TRectOnPos lRect;
    // These layouts hold y before x and width before length, so the order of the reads matters and
    // not just their targets.
    if (lVersion <= 31) {
      lRect.Y = aStream.ReadInteger();
      lRect.X = aStream.ReadInteger();
      lRect.Width = aStream.ReadInteger();
      lRect.Length = aStream.ReadInteger();
    } else {
      lRect.X = aStream.ReadInteger();
      lRect.Y = aStream.ReadInteger();
      lRect.Length = aStream.ReadInteger();
      lRect.Width = aStream.ReadInteger();
    }
    // Older versions leave the field at 0. It is passed on unscaled, which fits because versions
    // that carry it have a factor of 1.
    if (lVersion >= 56) lRect.EmptyField = aStream.ReadInt64();
    if (lVersion >= 54) {
      lRect.Group = aStream.ReadWord();
      lRect.Order = aStream.ReadWord();
    }
    Add(Scaled(lRect.X, lFactor), Scaled(lRect.Y, lFactor), Scaled(lRect.Length, lFactor), Scaled(lRect.Width, lFactor),
        lRect.EmptyField, 0, lRect.Group, lRect.Order);
  }
  return true;
}
