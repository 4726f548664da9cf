/*
 * Implements the strip types that carry state: emptying and swapping a solution, making the nested
 * rollout scratch on demand, and the set of 128-bit keys. The set stores a key as two adjacent
 * words and reads a pair of zeros as an empty slot. Add looks the key up, grows the table if
 * needed and only then calls Insert, which does not look for duplicates.
 */
#include "Stripes/Model/uKvStripTypes.h"

#include <algorithm>
#include <utility>

namespace strip {

void TSolution::Clear() {
  Items.clear();
  Cuts.clear();
  Waste.clear();
  UsedArea = 0;
  RemnantLength = 0;
}

void TSolution::SwapContents(TSolution* aOther) {
  if (aOther == nullptr || aOther == this) return;
  std::swap(Items, aOther->Items);
  std::swap(Cuts, aOther->Cuts);
  std::swap(Waste, aOther->Waste);
  std::swap(UsedArea, aOther->UsedArea);
  std::swap(RemnantLength, aOther->RemnantLength);
}

TBuildScratch& TBuildScratch::EnsureRolloutScratch() {
  if (!theRolloutScratch) {
    theRolloutScratch = std::make_unique<TBuildScratch>();
    theRolloutScratch->InRollout = true;
  }
  return *theRolloutScratch;
}

namespace {

constexpr std::int32_t cInitialSlots = 256;
constexpr std::int32_t cMinSlots = 16;

}  // namespace

TUInt128HashSet::TUInt128HashSet() : theSlots(static_cast<std::size_t>(cInitialSlots) * 2, 0) {}

void TUInt128HashSet::Clear() {
  std::fill(theSlots.begin(), theSlots.end(), 0);
  theCount = 0;
  theZero = false;
}

// Steps of 1, 2, 3 and so on reach each slot when the slot count is a power of two, so the loop
// ends as long as one slot is free.
void TUInt128HashSet::Insert(std::uint64_t aLow, std::uint64_t aHigh) {
  const auto lMask = static_cast<std::uint32_t>(SlotCount() - 1);
  std::uint32_t lSlot = (static_cast<std::uint32_t>(aLow) ^ static_cast<std::uint32_t>(aLow >> 32)) & lMask;
  for (std::uint32_t lStep = 1;; ++lStep) {
    std::uint64_t& lLow = theSlots[2 * static_cast<std::size_t>(lSlot)];
    std::uint64_t& lHigh = theSlots[2 * static_cast<std::size_t>(lSlot) + 1];
    if (lLow == 0 && lHigh == 0) {
      lLow = aLow;
      lHigh = aHigh;
      ++theCount;
      return;
    }
    lSlot = (lSlot + lStep) & lMask;
  }
}

void TUInt128HashSet::Grow() {
  std::vector<std::uint64_t> lOld;
  lOld.swap(theSlots);
  // The old word count, 512 for 256 slots, becomes the new slot count, which doubles the table.
  const std::size_t lSlots = std::max<std::size_t>(lOld.size(), static_cast<std::size_t>(cMinSlots));
  theSlots.assign(lSlots * 2, 0);
  theCount = 0;
  for (std::size_t i = 0; i + 1 < lOld.size(); i += 2)
    if (lOld[i] != 0 || lOld[i + 1] != 0) Insert(lOld[i], lOld[i + 1]);
}

bool TUInt128HashSet::Add(std::uint64_t aLow, std::uint64_t aHigh) {
  // The zero key would look like an empty slot, so a flag holds it.
  if (aLow == 0 && aHigh == 0) {
    const bool lHeld = theZero;
    theZero = true;
    return lHeld;
  }
  const auto lMask = static_cast<std::uint32_t>(SlotCount() - 1);
  std::uint32_t lSlot = (static_cast<std::uint32_t>(aLow) ^ static_cast<std::uint32_t>(aLow >> 32)) & lMask;
  for (std::uint32_t lStep = 1;; ++lStep) {
    const std::uint64_t lLow = theSlots[2 * static_cast<std::size_t>(lSlot)];
    const std::uint64_t lHigh = theSlots[2 * static_cast<std::size_t>(lSlot) + 1];
    if (lLow == 0 && lHigh == 0) break;
    if (lLow == aLow && lHigh == aHigh) return true;
    lSlot = (lSlot + lStep) & lMask;
  }
  // With 256 slots the 192nd key triggers growth: 4 * 192 >= 3 * 256.
  if (4 * (static_cast<std::int64_t>(theCount) + 1) >= 3 * static_cast<std::int64_t>(SlotCount())) Grow();
  Insert(aLow, aHigh);
  return false;
}

}  // namespace strip
