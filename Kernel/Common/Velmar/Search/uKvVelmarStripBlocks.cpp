/*
 * Turns pending belts into the blocks of a strip and holds the size tests that go with them. No
 * state is kept between calls: limits come from the rules passed in, and the results are return
 * values or a block appended to the caller's strip. Solo, SET and narrow-blank builders share the
 * same steps: append an empty block, place members in it with their spliced lengths, then set the
 * block's own length and width. The builders test no limits themselves, so a caller has to ask the
 * checks here before it builds.
 */
#include "Velmar/Search/uKvVelmarStripBlocks.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "Velmar/Model/uKvVelmarInput.h"
#include "uZrExceptions.h"

void InitCandidateConfig(TKvVelmarCandidate& aCandidate, const TVelmarRollConfig& aRoll,
                         const TVelmarMaterialConfig& aMaterial, const TVelmarDeviceConfig& aDevice,
                         const TVelmarValueConfig& aValue, std::int64_t aNarrowBlankMaxWidth) {
  aCandidate.Roll = aRoll;
  aCandidate.Material = aMaterial;
  aCandidate.Device = aDevice;
  aCandidate.ValueConfig = aValue;
  aCandidate.NarrowBlankMaxWidth = aNarrowBlankMaxWidth;
}

std::int64_t EntryProductionLength(const TPendingPiece& aEntry) {
  if (aEntry.Source == nullptr) return 0;
  std::int64_t lLength = 0;
  if (!EffectiveProductionLength(lLength, aEntry.Source->SpliceBeltReduction, aEntry.Source->SpliceBeltAllowance,
                                 aEntry.EffLength)) {
    return 0;
  }
  return lLength;
}

// The roll width is a limit only while optional edging is on; a width equal to it still fits.
bool FitsOptionalEdgingWidth(const TVelmarStripRules& aRules, std::int64_t aWidth) {
  return !aRules.Device.OptionalEdging || aWidth <= aRules.Roll.RollWidth;
}

// With a minimum of 300, a length of 120 becomes 300 and 500 stays 500. A length of 0 stays 0, so
// a failed or missing length is not turned into a real one.
std::int64_t AtLeastMinCutDistance(const TVelmarStripRules& aRules, std::int64_t aLength) {
  const std::int64_t lMin = aRules.Device.MinCutDistance;
  return lMin > 0 && aLength > 0 && aLength < lMin ? lMin : aLength;
}

bool SetBlockWidthChecked(const TPendingPiece& aEntry, int aCount, std::int64_t& aWidth) {
  aWidth = 0;
  if (aCount <= 0 || aEntry.EffWidth <= 0) return false;
  // A single belt takes neither extra, so it needs no source piece.
  if (aCount == 1) {
    aWidth = aEntry.EffWidth;
    return true;
  }
  if (aEntry.Source == nullptr) return false;
  const std::int64_t lPer = aEntry.Source->SetPerBeltExtra;
  const std::int64_t lBase = aEntry.Source->SetBaseExtra;
  if (lPer < 0 || lBase < 0) return false;
  std::int64_t lBelts = 0;
  std::int64_t lExtras = 0;
  std::int64_t lSum = 0;
  // Base extra counts once, per-belt extra once per gap: 3 belts of 100 with 5 per belt and a base
  // of 20 give 300 + 10 + 20 = 330. The count is widened to 64 bits before multiplying, and each
  // step is tested for overflow.
  if (__builtin_mul_overflow(static_cast<std::int64_t>(aCount), aEntry.EffWidth, &lBelts) ||
      __builtin_mul_overflow(static_cast<std::int64_t>(aCount - 1), lPer, &lExtras) ||
      __builtin_add_overflow(lBelts, lExtras, &lSum) || __builtin_add_overflow(lSum, lBase, &aWidth)) {
    // The overflow builtins store the wrapped result even when they report failure, so it is
    // cleared here.
    aWidth = 0;
    return false;
  }
  return true;
}

// The comparison is strict: a belt exactly as wide as the minimum cut distance is not narrow.
// Without a positive minimum no belt is.
bool IsNarrowBlankEntry(const TVelmarStripRules& aRules, const TPendingPiece& aEntry) {
  return aRules.NarrowBlank.Enabled && aRules.Device.MinCutDistance > 0 && aEntry.EffWidth > 0 &&
         aEntry.EffWidth < aRules.Device.MinCutDistance;
}

bool NarrowBlankWidthAllowed(const TVelmarStripRules& aRules, std::int64_t aWidth) {
  return aWidth > 0 && (aRules.NarrowBlank.MaxWidth <= 0 || aWidth <= aRules.NarrowBlank.MaxWidth);
}

// Compares codes and orders only, not sizes; equal widths and lengths are left to the caller.
bool SetCompatible(const TVelmarStripRules& aRules, const TPendingPiece& aA, const TPendingPiece& aB) {
  const TKvVelmarPiece* lA = aA.Source;
  const TKvVelmarPiece* lB = aB.Source;
  if (lA == nullptr || lB == nullptr || !lA->AllowSet || !lB->AllowSet || lA->SetCode != lB->SetCode) return false;
  return !aRules.ProductionOrder.EnforceSameOrder || lA->ProductionOrderId == lB->ProductionOrderId;
}

bool SetSizeAllowed(const TVelmarStripRules& aRules, std::int64_t aWidth, std::int64_t aLength) {
  if (aWidth <= 0 || aLength <= 0) return false;
  const TVelmarMaterialConfig& lM = aRules.Material;
  if (lM.SetMaxLimitedLength <= 0 && lM.SetMaxLimitedWidth <= 0 && lM.SetUnlimitedLengthMaxWidth <= 0) return true;
  // This test must precede the length limit, since a narrow enough SET may have any length. With
  // an unlimited-length width of 200, a length limit of 5000 and a width limit of 800, 150 x 9000
  // passes here, 300 x 9000 fails on length and 300 x 4000 passes.
  if (lM.SetUnlimitedLengthMaxWidth > 0 && aWidth <= lM.SetUnlimitedLengthMaxWidth) return true;
  if (lM.SetMaxLimitedLength > 0 && aLength > lM.SetMaxLimitedLength) return false;
  return !(lM.SetMaxLimitedWidth > 0 && aWidth > lM.SetMaxLimitedWidth);
}

// Takes length before width, the reverse of SetSizeAllowed.
bool ReusableSizeOK(const TVelmarStripRules& aRules, std::int64_t aLength, std::int64_t aWidth) {
  return IsUsableReusableRect(aRules.Material.Reusable, aLength, aWidth);
}

std::int64_t NarrowSeriesTrimAllowance(const TVelmarStripRules& aRules, const std::vector<TPendingPiece>& aEntries) {
  const TVelmarNarrowBlankConfig& lN = aRules.NarrowBlank;
  if (lN.LengthTrimThreshold <= 0 || aEntries.empty()) return aRules.Roll.NarrowBlankTrimAllowance;
  const auto lShortest =
      std::min_element(aEntries.begin(), aEntries.end(),
                       [](const TPendingPiece& aA, const TPendingPiece& aB) { return aA.EffLength < aB.EffLength; });
  // The shortest belt decides for the whole series, by its length before splicing; one equal to
  // the threshold counts as long. Adding a shorter belt can therefore change the allowance, so the
  // width has to be worked out again from the full list.
  return lShortest->EffLength < lN.LengthTrimThreshold ? lN.ShortBeltTrimAllowance : lN.LongBeltTrimAllowance;
}

std::int64_t NarrowSeriesWidth(const TVelmarStripRules& aRules, const std::vector<TPendingPiece>& aEntries) {
  std::int64_t lWidth = NarrowSeriesTrimAllowance(aRules, aEntries);
  for (const TPendingPiece& lEntry : aEntries) lWidth += lEntry.EffWidth;
  // Belts of 40 and 50 with an allowance of 10 need 100; a minimum cut distance of 150 raises that
  // to 150.
  return std::max(lWidth, aRules.Device.MinCutDistance);
}

std::int64_t NarrowSeriesMaxLength(const std::vector<TPendingPiece>& aEntries) {
  std::int64_t lMax = 0;
  for (const TPendingPiece& lEntry : aEntries) lMax = std::max(lMax, EntryProductionLength(lEntry));
  return lMax;
}

std::int64_t NarrowSeriesMaxSpliceAllowance(const std::vector<TPendingPiece>& aEntries) {
  std::int64_t lMax = 0;
  for (const TPendingPiece& lEntry : aEntries) {
    if (lEntry.Source != nullptr) lMax = std::max(lMax, lEntry.Source->SpliceSeriesAllowance);
  }
  return lMax;
}

namespace {

TVelmarStripMember MemberOf(const TPendingPiece& aEntry, std::int64_t aOffsetY) {
  return {aEntry.Source, 0, aOffsetY, EntryProductionLength(aEntry), aEntry.EffWidth, aEntry.Rotated};
}

// The reference points into aStrip.Blocks; finish with it before appending another block.
TVelmarBlock& AppendBlock(TVelmarStrip& aStrip, TVelmarBlockKind aKind, std::int64_t aOffsetX) {
  TVelmarBlock& lBlock = aStrip.Blocks.emplace_back();
  lBlock.Kind = aKind;
  lBlock.OffsetX = aOffsetX;
  return lBlock;
}

// Members one above the other from y = 0, each followed by aGap; the block as long as its longest member.
void StackMembers(TVelmarBlock& aBlock, const std::vector<TPendingPiece>& aEntries, std::int64_t aGap) {
  std::int64_t lY = 0;
  for (const TPendingPiece& lEntry : aEntries) {
    aBlock.Members.push_back(MemberOf(lEntry, lY));
    aBlock.BlockLength = std::max(aBlock.BlockLength, aBlock.Members.back().MemberLen);
    // Widths of 100 with a gap of 5 put members at 0, 105 and 210. The gap after the last member
    // enters no result, as the callers set BlockWidth themselves.
    lY += lEntry.EffWidth + aGap;
  }
}

}  // namespace

TVelmarBlock& BuildSoloBlock(TVelmarStrip& aStrip, const TPendingPiece& aEntry, std::int64_t aOffsetX) {
  TVelmarBlock& lBlock = AppendBlock(aStrip, bkSolo, aOffsetX);
  lBlock.Members.push_back(MemberOf(aEntry, 0));
  lBlock.BlockLength = lBlock.Members.back().MemberLen;
  lBlock.BlockWidth = aEntry.EffWidth;
  return lBlock;
}

TVelmarBlock& BuildSetBlock(TVelmarStrip& aStrip, const std::vector<TPendingPiece>& aEntries, std::int64_t aOffsetX) {
  TVelmarBlock& lBlock = AppendBlock(aStrip, bkSet, aOffsetX);
  // An empty list still leaves a SET block without members in the strip.
  if (aEntries.empty()) return lBlock;
  const TKvVelmarPiece* lFirst = aEntries.front().Source;
  StackMembers(lBlock, aEntries, lFirst != nullptr ? lFirst->SetPerBeltExtra : 0);
  // Width and gap both come from the first entry, while the offsets add up each entry's own width,
  // so the two agree only for entries of equal width.
  lBlock.BlockWidth = SetBlockWidth(aEntries.front(), static_cast<int>(aEntries.size()));
  return lBlock;
}

TVelmarBlock& BuildNarrowBlankBlock(const TVelmarStripRules& aRules, TVelmarStrip& aStrip,
                                    const std::vector<TPendingPiece>& aEntries, std::int64_t aMinWidth,
                                    std::int64_t aOffsetX) {
  TVelmarBlock& lBlock = AppendBlock(aStrip, bkNarrowBlank, aOffsetX);
  StackMembers(lBlock, aEntries, 0);
  // The trim allowance enters the block width only, not the member offsets. aMinWidth can widen
  // the blank, for instance to match an earlier one in the row, but never narrows it.
  lBlock.BlockWidth = std::max(NarrowSeriesWidth(aRules, aEntries), aMinWidth);
  return lBlock;
}

TVelmarBlock& BuildSetBlockFromIndexes(TVelmarStrip& aStrip, const std::vector<TPendingPiece>& aPending,
                                       const std::vector<int>& aIndexes, std::int64_t aOffsetX) {
  std::vector<TPendingPiece> lEntries;
  // Entries are collected in full before the block is appended, so a bad index throws with aStrip
  // unchanged. Repeated indexes are not filtered and would place the same entry twice.
  lEntries.reserve(aIndexes.size());
  for (const int lIndex : aIndexes) {
    if (lIndex < 0 || lIndex >= static_cast<int>(aPending.size())) {
      throw EListError(fmt::format("List index out of bounds ({})", lIndex));
    }
    lEntries.push_back(aPending[static_cast<std::size_t>(lIndex)]);
  }
  return BuildSetBlock(aStrip, lEntries, aOffsetX);
}
