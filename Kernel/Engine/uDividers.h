// Guillotine division of placed rectangles: whether a layout can be cut apart by straight through-cuts within
// the device's depth and cut-length limits, and the waste rectangles such a division leaves.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Base/uICommon.h"
#include "Engine/uRectsOnPos.h"
#include "uZrIndexedList.h"

// The division found for one sub-area: its waste (none for an area that could not be divided).
struct TWasteHistoryEntry {
  std::int32_t theLeft = 0;
  std::int32_t theTop = 0;
  std::int32_t theLength = 0;
  std::int32_t theWidth = 0;
  std::int32_t theCutDepth = 0;
  TCutDirection theCutDirection = cdAny;
  TCutDirection theFirstCutDir = cdAny;
  std::unique_ptr<TRectsOnPos> theWaste;
};

// Every coordinate in full, so that no two sub-areas of any sheet share a key.
struct TWasteHistoryKey {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Length = 0;
  std::int32_t Width = 0;
  TCutDirection CutDirection = cdAny;

  friend bool operator==(const TWasteHistoryKey&, const TWasteHistoryKey&) = default;
};

struct TWasteHistoryKeyHash {
  std::size_t operator()(const TWasteHistoryKey& aKey) const noexcept;
};

// Divisions of sub-areas already made, keyed by the area and the direction of the cuts that bound it.
class TWasteHistory {
 public:
  static TWasteHistoryKey MakeKey(std::int32_t aLeft, std::int32_t aTop, std::int32_t aLength, std::int32_t aWidth,
                                  TCutDirection aCutDirection) {
    return {aLeft, aTop, aLength, aWidth, aCutDirection};
  }

  // Stores a copy of aWaste (none when aWaste is null) unless the key is taken; true when it was added.
  bool Add(std::int32_t aLeft, std::int32_t aTop, const TRectsOnPos* aWaste, TCutDirection aFirstCutDir,
           std::int32_t aCutDepth, TCutDirection aCutDirection, std::int32_t aLength, std::int32_t aWidth);
  // The entry under the key, or null.
  const TWasteHistoryEntry* Find(std::int32_t aLeft, std::int32_t aTop, TCutDirection aCutDirection,
                                 std::int32_t aWidth, std::int32_t aLength) const;
  void Clear() { theEntries.clear(); }
  std::int32_t Count() const { return static_cast<std::int32_t>(theEntries.size()); }

 private:
  std::unordered_map<TWasteHistoryKey, TWasteHistoryEntry, TWasteHistoryKeyHash> theEntries;
};

// A candidate cut line: at Position (x of a vertical line, y of a horizontal one), from Start over Extent.
struct TDividerLine {
  std::int32_t Position = 0;
  std::int32_t Start = 0;
  std::int32_t Extent = 0;
  std::uint8_t Type = 0;  // 0 horizontal, 1 vertical
  std::int64_t Note = 0;

  friend bool operator==(const TDividerLine&, const TDividerLine&) = default;
};

// The candidate cut lines inside one rectangle. The buffer is kept by Clear. Index faults are assertion failures
// of "Kernel/Engine/uDividers".
class TDividerList {
 public:
  TDividerList() = default;
  explicit TDividerList(std::int32_t aCapacity) { theItems.Reserve(aCapacity); }

  void Clear() { theItems.Clear(); }
  void Add(const TDividerLine& aLine) { theItems.Add(aLine); }
  const TDividerLine& GetItem(std::int32_t aIdx) const { return theItems.At(aIdx); }
  std::int32_t Count() const { return theItems.Count(); }
  std::int32_t Capacity() const { return theItems.Capacity(); }
  bool HasOfType(std::uint8_t aType) const;
  void RemoveOfType(std::uint8_t aType);
  // Ascending note; equal notes keep their order.
  void SortByNote();
  // Ascending x of the line (its position when vertical, its start when horizontal), then y.
  void SortByX();
  // Ascending y of the line (its position when horizontal, its start when vertical), then x.
  void SortByY();

  // Replaces the list with the through-cuts of the area aLeft, aTop, aLength x aWidth along the edges of the
  // rectangles of aComb that lie wholly inside it: vertical lines at left edges other than the area's left edge
  // and at right edges inside the area (only when a vertical cut may be as long as aWidth), horizontal ones
  // likewise; no line crosses the inside of a rectangle and each position appears once. The note is the
  // position. Returns the number of rectangles inside.
  std::int32_t FindInRect(const TRectsOnPos& aComb, std::int32_t aLeft, std::int32_t aTop, std::int32_t aLength,
                          std::int32_t aWidth, std::int32_t aMaxHorzCutLength, std::int32_t aMaxVertCutLength);

 private:
  TZrIndexedList<TDividerLine, TZrListIndexAssert<"Kernel/Engine/uDividers">> theItems;
  std::vector<std::int32_t> theScratch;
};

// The sheet and the device limits of a division; the combination search is set up with the same values and hands
// them on to its divider.
struct TDividerSettings {
  std::int32_t theSheetLength = 0;
  std::int32_t theSheetWidth = 0;
  std::int32_t theMinShorterRecycleSize = 0;
  std::int32_t theMinLongerRecycleSize = 0;
  std::int32_t thePrefShorterRecycleSize = 0;
  std::int32_t thePrefLongerRecycleSize = 0;
  std::int32_t theMinCutSize = 0;
  std::int32_t theMaxCutSizeAtRightEdge = 0;
  std::int32_t theMaxCutSizeAtBottomEdge = 0;
  TStripCutting theStripCutting = scNone;
  std::int32_t theMaxHorzCutLength = std::numeric_limits<std::int32_t>::max();
  std::int32_t theMaxVertCutLength = std::numeric_limits<std::int32_t>::max();
  std::int32_t theMaxCutDepth = std::numeric_limits<std::int32_t>::max();
};

// Divides a layout into guillotine stages. An area cut in one direction may be cut further in that direction
// without using depth; each change of direction uses one level of theMaxCutDepth (the changes allowed after the
// first cut). The division takes every through-cut of the current direction at once, which needs the fewest
// levels; only a free first direction leaves a choice, tried in the preferred direction first.
class TDivider : public TDividerSettings {
 public:
  // Whether aComb (rectangles in sheet coordinates) inside the area aLeft, aTop, aLength x aWidth can be cut
  // apart. On success aWaste holds the empty parts of the division, each as large as the cuts leave it, and
  // aFirstCutDir the direction of the first cut; aFirstCutDir cdAny on entry leaves the first direction free,
  // aPrefCutDir is then tried first. A rectangle outside the area, an overlap, too little depth, a cut longer
  // than allowed or a raised cancel flag give false.
  bool Divide(std::int32_t aLeft, std::int32_t aTop, TCutDirection& aFirstCutDir, TCutDirection aPrefCutDir,
              const TRectsOnPos& aComb, std::int32_t aWidth, std::int32_t aLength, TRectsOnPos& aWaste);
  // Empties both histories.
  void Clear();

  void SetSettings(const TDividerSettings& aSettings) { static_cast<TDividerSettings&>(*this) = aSettings; }
  // Polled during a division; null for none.
  void SetCancelFlag(const std::atomic<bool>* aCancelled) { theCancelled = aCancelled; }

  TWasteHistory theWasteHistory;
  TWasteHistory theDepthHistory;
  std::chrono::steady_clock::time_point theStartDate;
  std::chrono::steady_clock::time_point theLastFoundDate;

 private:
  enum TSplit { spNoLines, spFailed, spDone };
  struct TGroup {
    std::int32_t Begin, End, From, To;
  };

  bool DivideArea(std::int32_t aLeft, std::int32_t aTop, std::int32_t aLength, std::int32_t aWidth,
                  TCutDirection aCutDir, std::int32_t aDepth, std::int32_t aBegin, std::int32_t aEnd,
                  TRectsOnPos& aWaste, std::int32_t aLevel);
  TSplit SplitArea(std::int32_t aLeft, std::int32_t aTop, std::int32_t aLength, std::int32_t aWidth,
                   TCutDirection aCutDir, std::int32_t aDepth, std::int32_t aBegin, std::int32_t aEnd,
                   TRectsOnPos& aWaste, std::int32_t aLevel);
  bool Cancelled() const { return theCancelled != nullptr && theCancelled->load(std::memory_order_relaxed); }

  const std::atomic<bool>* theCancelled = nullptr;
  TCutDirection thePrefCutDir = cdHorizontal;
  TCutDirection theUsedFirstCut = cdAny;
  bool theUseHistory = false;
  std::vector<TRectOnPos> thePieces;
  std::vector<std::int32_t> theIdx;
  std::vector<std::vector<TGroup>> theGroups;  // one list per nesting level, kept between divisions
};
