// The counted list of piece sizes that the rectangle search works with: how many pieces of each size are still
// to be placed, with their waste field, weight, group and order, and the search marks of the current run.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "uZrIndexedList.h"

// Marks of an entry: sfByLength = already handed out in its own orientation, sfByWidth = handed out rotated.
enum TSearchFlag : std::uint8_t { sfByLength = 0, sfByWidth = 1 };
// A set of TSearchFlag in one byte: bit 0 sfByLength, bit 1 sfByWidth.
using TSearchFlags = std::uint8_t;

constexpr TSearchFlags SearchFlagBit(TSearchFlag aFlag) { return static_cast<TSearchFlags>(1u << aFlag); }

enum TElementSelectionStrategy : std::uint8_t { essBySize = 0, essByWeight = 1 };
enum TRectFindMethod : std::int32_t { frm_ByLength = 0, frm_ByWidth = 1 };

// One piece size; a plain record so that a list copies as one block.
struct TEnRect {
  std::int32_t Count = 0;   // pieces of this size still in the list
  std::int32_t Length = 0;  // extent along x when not rotated
  std::int32_t Width = 0;   // extent along y when not rotated
  std::int64_t WasteField = 0;
  std::int64_t Weight = 0;
  std::uint16_t Group = 0;  // 0 = no group
  std::uint16_t Order = 0;  // order within the group
  bool CanRotate = false;
  TSearchFlags SearchFlag = 0;
};
using PEnRect = TEnRect*;

// The pieces of one group are handed out in order: an entry of a group is eligible for a search only while its
// order is the smallest order among the group's live entries. The searches need a prepared (sorted) list.
// Index faults, a second Prepare and a search on an unprepared list are assertion failures of
// "Kernel/Engine/uRects"; the list is then unchanged.
class TRects {
 public:
  TRects() = default;
  // Strategy, prepared flag, entries (the buffer holds exactly the entries) and group orders of aRects.
  TRects(const TRects& aRects);
  TRects& operator=(const TRects& aOther);
  ~TRects() = default;

  // aRects with one piece of entry aIdx taken away (the entry goes when it was the last piece).
  static TRects CopyWithoutOne(const TRects& aRects, std::int32_t aIdx);
  // As CopyWithoutOne, keeping only the entries that fit into entry aIdx in every orientation they may take.
  static TRects CopyWithoutOneNotLargerThanIt(const TRects& aRects, std::int32_t aIdx);

  // Back to an empty, unprepared list with strategy essBySize; aFree also gives up the buffer.
  void Clear(bool aFree);
  void Assign(const TRects& aOther);
  void ClearSearchFlags();
  // Room for aCount entries in one step, for a list whose size is known before it is filled.
  void Reserve(std::int32_t aCount);

  // With aCheck an equal entry (IndexOf) takes the pieces; otherwise a new entry is appended. Returns its index.
  std::int32_t Add(std::int32_t aLength, std::int32_t aWidth, std::int32_t aCount, std::int64_t aWasteField,
                   std::int64_t aWeight, std::uint16_t aGroup, std::uint16_t aOrder, bool aCanRotate, bool aCheck);
  // The first entry with equal group, order, rotation flag, weight, waste field and size (a rotatable entry
  // also matches the exchanged size), or -1.
  std::int32_t IndexOf(std::int32_t aLength, std::int32_t aWidth, std::int64_t aWasteField, std::int64_t aWeight,
                       std::uint16_t aGroup, std::uint16_t aOrder, bool aCanRotate) const;
  // One piece less; the entry goes with its last piece.
  void Delete(std::int32_t aIdx);
  // aCount pieces less; true when the entry went (aCount at least its count).
  bool DeleteQuantity(std::int32_t aIdx, std::int32_t aCount);
  // Removes the entry with all its pieces.
  void DeleteAll(std::int32_t aIdx);

  // Allowed once: stores the strategy and sorts, descending, by weight (essByWeight) or by field (essBySize). A
  // cancel that aCancel reports ends the sort early and leaves the list unprepared (in an order of no meaning).
  void Prepare(TElementSelectionStrategy aElementSelectionStrategy, const std::atomic<bool>* aCancel = nullptr);
  // The best eligible entry that fits into aSizeX x aSizeY and leaves cuttable gaps (a gap is cuttable when it
  // is at most the maximum cut size of its direction or at least aMinCutSize), or -1. frm_ByLength prefers the
  // larger extent along x, frm_ByWidth along y; the first of equal candidates wins. The entry found gets its
  // search mark and aRotated its orientation.
  std::int32_t FindBySize(std::int32_t aSizeX, std::int32_t aSizeY, TRectFindMethod aMethod, std::int32_t aMinCutSize,
                          std::int32_t aHorzMaxCutSize, std::int32_t aVertMaxCutSize, bool& aRotated);
  // FindBySize preferring the larger weight first.
  std::int32_t FindByWeight(std::int32_t aSizeX, std::int32_t aSizeY, TRectFindMethod aMethod, std::int32_t aMinCutSize,
                            std::int32_t aHorzMaxCutSize, std::int32_t aVertMaxCutSize, bool& aRotated);
  void SortByField();
  void SortByWeight();

  // The smallest length or width of all entries; 2147483647 for an empty list.
  std::int32_t GetMinEdge() const;
  PEnRect GetItem(std::int32_t aIdx);
  const TEnRect* GetItem(std::int32_t aIdx) const;
  // Overwrites the entry; the group orders are not touched.
  void SetItem(std::int32_t aIdx, const TEnRect& aValue);
  // Sum of count x length x width.
  std::int64_t GetField() const;
  // zlib's CRC-32 from aCRC over the fields of the live entries (each at its own width, no padding): a
  // fingerprint of a search state within one run, never stored.
  std::int32_t GetCRC(std::int32_t aCRC) const;

  std::int32_t Count() const { return theData.Count(); }
  std::int32_t Capacity() const { return theData.Capacity(); }
  bool Prepared() const { return thePrepared; }
  TElementSelectionStrategy ElementSelectionStrategy() const { return theElementSelectionStrategy; }
  // The smallest order of aGroup among the live entries, false when the group has none (or is 0).
  bool MinGroupOrder(std::uint16_t aGroup, std::uint16_t& aOrder) const;

 private:
  // Group to smallest order, sorted by group: one block, copied with the entries.
  using TGroupOrders = std::vector<std::pair<std::uint16_t, std::uint16_t>>;
  using TList = TZrIndexedList<TEnRect, TZrListIndexAssert<"Kernel/Engine/uRects">>;

  void Append(const TEnRect& aRect);
  void NoteGroupOrder(std::uint16_t aGroup, std::uint16_t aOrder);
  // Recomputes the smallest order of aGroup over the live entries after one of them went.
  void RecalcGroupOrder(std::uint16_t aGroup);
  bool IsEligible(const TEnRect& aRect) const;
  template <bool ByWeight>
  std::int32_t Find(std::int32_t aSizeX, std::int32_t aSizeY, TRectFindMethod aMethod, std::int32_t aMinCutSize,
                    std::int32_t aHorzMaxCutSize, std::int32_t aVertMaxCutSize, bool& aRotated);
  template <typename TKey>
  void QuickSort(std::int32_t aL, std::int32_t aR, TKey aKey, const std::atomic<bool>* aCancel);

  TList theData;
  bool thePrepared = false;
  TGroupOrders theMinGroupOrder;
  TElementSelectionStrategy theElementSelectionStrategy = essBySize;
};
