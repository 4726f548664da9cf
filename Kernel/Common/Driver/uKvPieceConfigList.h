// A list of piece configurations: which format, how many pieces, in which orientation, with which weight and
// order. A task keeps its start demand and its free demand in such lists.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "uZrIndexedList.h"

class TZrBinaryStream;

// One entry: format id, piece count, rotation (tenths of a degree), mirrored, weight (0 = the format's) and order.
struct TKvPieceConfig {
  std::int64_t Id = 0;
  std::int32_t Count = 0;
  std::uint16_t Rotation = 0;
  bool Mirrored = false;
  std::int64_t Weight = 0;
  std::int32_t Order = 0;
};

class TKvPieceConfigList {
 public:
  TKvPieceConfigList() = default;

  std::int32_t Count() const { return theItems.Count(); }
  TKvPieceConfig& GetItem(std::int32_t aIndex);
  const TKvPieceConfig& GetItem(std::int32_t aIndex) const;
  TKvPieceConfig& operator[](std::int32_t aIndex) { return GetItem(aIndex); }
  const TKvPieceConfig& operator[](std::int32_t aIndex) const { return GetItem(aIndex); }
  std::span<const TKvPieceConfig> Items() const { return theItems.Items(); }

  std::int32_t Add(const TKvPieceConfig& aItem);
  std::int32_t Add(std::int64_t aId, std::int32_t aCount, std::uint16_t aRotation = 0, bool aMirrored = false,
                   std::int64_t aWeight = 0, std::int32_t aOrder = 0);
  void Assign(const TKvPieceConfigList& aOther) { theItems = aOther.theItems; }
  void Clear() { theItems.Clear(); }
  void Delete(std::int32_t aIndex);

  // The pieces still held under the id, summed over its entries (counts below 0 count as 0).
  std::int32_t GetPieceCountById(std::int64_t aId) const;
  // Takes aCount pieces of the id off, from the first entries that hold some; returns the pieces taken.
  std::int32_t DeleteById(std::int64_t aId, std::int32_t aCount = 1);
  // Sum of the positive counts.
  std::int64_t TotalCount() const;
  // Stable sort by order (ascending).
  void SortByOrder();

  // The list as job and task files hold it: the count, then per entry the id (64 bits), count, rotation,
  // mirrored, weight and order.
  void Save(TZrBinaryStream& aStream) const;
  // Replaces the list by one read in that form; aWideIds false reads ids of 32 bits (older task files). A count
  // that the rest of the stream cannot hold raises the stream's read error.
  void Load(TZrBinaryStream& aStream, bool aWideIds = true);

 private:
  using TList = TZrIndexedList<TKvPieceConfig, TZrListIndexAssert<"Kernel/Common/uKvPieceConfigList">>;

  TList theItems;
};
