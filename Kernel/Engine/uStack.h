// The pending free areas of the combination search: each frame is an area still to be filled, with the cut
// direction and depth it was laid out with and the size limit of the pieces that may still go into it.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/uICommon.h"
#include "uZrIndexedList.h"

// One pending area. The frame of a finished area (FullFitLevel >= 0) is a mark, no area: when the search takes
// it off the stack, every area laid out by that search level has been filled.
struct TPieceStackItem {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  std::int32_t Length = 0;  // extent along x
  std::int32_t Width = 0;   // extent along y
  // Direction of the cuts that bound the area; cuts in this direction cost no depth, cdAny: both are free.
  TCutDirection CutDirection = cdAny;
  // Changes of cut direction still allowed inside the area.
  std::int32_t CutDepth = 0;
  // Only pieces that fit into MaxLength x MaxWidth in every orientation they may take go into the area.
  std::int32_t MaxLength = 0;
  std::int32_t MaxWidth = 0;
  // Size of the area as it was laid out (before narrow off-cuts were given away).
  std::int32_t LaidLength = 0;
  std::int32_t LaidWidth = 0;
  std::int32_t FullFitLevel = -1;

  friend bool operator==(const TPieceStackItem&, const TPieceStackItem&) = default;
};

// A flat array of frames: Push and Pop work at the end and keep the buffer, so that a search that pushes and
// pops in turn allocates only while it reaches a new depth. Index faults are assertion failures of
// "Kernel/Engine/uStack".
class TPieceStack {
 public:
  TPieceStack() = default;
  TPieceStack(const TPieceStack& aStack) = default;
  TPieceStack& operator=(const TPieceStack& aStack) = default;

  void Push(const TPieceStackItem& aItem) { theItems.Add(aItem); }
  // The top frame, taken off; raises EInvalidOpException "The piece stack is empty!" on an empty stack.
  TPieceStackItem Pop();
  const TPieceStackItem& GetItem(std::int32_t aIdx) const { return theItems.At(aIdx); }
  void SetItem(std::int32_t aIdx, const TPieceStackItem& aItem) { theItems.At(aIdx) = aItem; }
  bool GetEmpty() const { return theItems.Empty(); }
  std::int32_t Count() const { return theItems.Count(); }
  // Keeps the buffer.
  // Keeps the buffer, unless aFree.
  void Clear(bool aFree = false) { theItems.Clear(aFree); }
  void Reserve(std::int32_t aCapacity) { theItems.Reserve(aCapacity); }

 private:
  TZrIndexedList<TPieceStackItem, TZrListIndexAssert<"Kernel/Engine/uStack">> theItems;
};
