// A block of identical pieces laid out as a grid with the kerf between neighbours and handled as one virtual piece
// by the algorithms; each item remembers where its member lies inside the block.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "uZrIndexedList.h"

class IFormat;
class IMaterial;
class TKvAlgorithmPiece;

// One member of a block: its piece (owned) and how it lies in the block's own frame.
class TKvPieceGroupItem {
 public:
  // Takes ownership of aPiece (the creator extracts it from its list first).
  TKvPieceGroupItem(std::unique_ptr<TKvAlgorithmPiece> aPiece, std::int32_t aPosX, std::int32_t aPosY,
                    std::uint16_t aRotation, bool aMirrored);
  ~TKvPieceGroupItem();
  TKvPieceGroupItem(const TKvPieceGroupItem&) = delete;
  TKvPieceGroupItem& operator=(const TKvPieceGroupItem&) = delete;

  TKvAlgorithmPiece* GetPiece() const { return thePiece.get(); }
  // Hands the piece back (to the list it came from); the item then holds none.
  std::unique_ptr<TKvAlgorithmPiece> ReleasePiece() { return std::move(thePiece); }
  // Top-left corner of the member's cutting rectangle inside the block.
  std::int32_t GetPosX() const { return thePosX; }
  std::int32_t GetPosY() const { return thePosY; }
  // Tenths of a degree, as the member lies in the block.
  std::uint16_t GetRotation() const { return theRotation; }
  bool GetMirrored() const { return theMirrored; }

 private:
  std::unique_ptr<TKvAlgorithmPiece> thePiece;
  std::int32_t thePosX;
  std::int32_t thePosY;
  std::uint16_t theRotation;
  bool theMirrored;
};

// The block: an owning list of its members and a format of its own, whose cutting size is the block size.
class TKvPieceGroup {
 public:
  // An empty block of aLength x aWidth; its format is new, of aMaterial, quantity 1, with the surplus and margin
  // that the material gives it compensated so that its cutting size is the block size.
  TKvPieceGroup(const std::shared_ptr<IMaterial>& aMaterial, std::int32_t aLength, std::int32_t aWidth,
                std::int64_t aWaste, bool aRegular);
  ~TKvPieceGroup();
  TKvPieceGroup(const TKvPieceGroup&) = delete;
  TKvPieceGroup& operator=(const TKvPieceGroup&) = delete;

  std::int32_t Count() const { return theItems.Count(); }
  // The caller keeps aIndex within 0 and Count() - 1 (an assertion failure otherwise).
  TKvPieceGroupItem* GetItem(std::int32_t aIndex) const;
  TKvPieceGroupItem* operator[](std::int32_t aIndex) const { return GetItem(aIndex); }
  std::int32_t Add(std::unique_ptr<TKvPieceGroupItem> aItem);
  // Takes the items out (their pieces with them) and leaves the block empty.
  std::vector<std::unique_ptr<TKvPieceGroupItem>> ExtractItems();

  const std::shared_ptr<IFormat>& GetGroupFormat() const { return theGroupFormat; }
  std::int32_t GetLength() const { return theLength; }
  std::int32_t GetWidth() const { return theWidth; }
  std::int64_t GetField() const { return theField; }
  // Summed weight of the members; set by the creator once they are added.
  std::int64_t GetWeight() const { return theWeight; }
  void SetWeight(std::int64_t aValue) { theWeight = aValue; }
  std::int64_t GetWaste() const { return theWaste; }
  bool GetIsRegular() const { return theRegular; }

 private:
  TZrIndexedList<std::unique_ptr<TKvPieceGroupItem>, TZrListIndexAssert<"Kernel/Common/uKvPieceGroup">> theItems;
  std::shared_ptr<IFormat> theGroupFormat;
  std::int32_t theLength;
  std::int32_t theWidth;
  std::int64_t theField;
  std::int64_t theWeight = 0;
  std::int64_t theWaste;
  bool theRegular;
};
