// The blocks of a strip and the size rules its builders test: solo belts, SET blocks of belts side by side,
// narrow blanks of narrow belts one above the other, the widths and lengths they take, and when two pending belts
// may go into one SET or one series.
#pragma once

#include <cstdint>
#include <vector>

#include "Velmar/Model/uKvVelmarCandidate.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"

// What the strip builders read of their run: the roll, its material and machine, the narrow-blank and
// production-order settings.
struct TVelmarStripRules {
  TVelmarRollConfig Roll;
  TVelmarMaterialConfig Material;
  TVelmarDeviceConfig Device;
  TVelmarNarrowBlankConfig NarrowBlank;
  TVelmarProductionOrderConfig ProductionOrder;
};

void InitCandidateConfig(TKvVelmarCandidate& aCandidate, const TVelmarRollConfig& aRoll,
                         const TVelmarMaterialConfig& aMaterial, const TVelmarDeviceConfig& aDevice,
                         const TVelmarValueConfig& aValue, std::int64_t aNarrowBlankMaxWidth);

// The spliced length of the entry: what it takes along the roll with its belt's splice reduction and allowance; 0
// when that fails or the entry has no belt.
std::int64_t EntryProductionLength(const TPendingPiece& aEntry);

bool FitsOptionalEdgingWidth(const TVelmarStripRules& aRules, std::int64_t aWidth);
// A positive length below the minimum cut distance is raised to it.
std::int64_t AtLeastMinCutDistance(const TVelmarStripRules& aRules, std::int64_t aLength);
// The width of aCount belts of the entry side by side in a SET; false on no width, a negative extra or an overflow.
bool SetBlockWidthChecked(const TPendingPiece& aEntry, int aCount, std::int64_t& aWidth);
bool IsNarrowBlankEntry(const TVelmarStripRules& aRules, const TPendingPiece& aEntry);
bool NarrowBlankWidthAllowed(const TVelmarStripRules& aRules, std::int64_t aWidth);
bool SetCompatible(const TVelmarStripRules& aRules, const TPendingPiece& aA, const TPendingPiece& aB);
bool SetSizeAllowed(const TVelmarStripRules& aRules, std::int64_t aWidth, std::int64_t aLength);
bool ReusableSizeOK(const TVelmarStripRules& aRules, std::int64_t aLength, std::int64_t aWidth);
std::int64_t NarrowSeriesTrimAllowance(const TVelmarStripRules& aRules, const std::vector<TPendingPiece>& aEntries);
// The belts' widths with the trim allowance, at least the minimum cut distance.
std::int64_t NarrowSeriesWidth(const TVelmarStripRules& aRules, const std::vector<TPendingPiece>& aEntries);
std::int64_t NarrowSeriesMaxLength(const std::vector<TPendingPiece>& aEntries);
std::int64_t NarrowSeriesMaxSpliceAllowance(const std::vector<TPendingPiece>& aEntries);
// Each builder appends the block to aStrip and returns it; the block sits at aOffsetX in the strip.
TVelmarBlock& BuildSoloBlock(TVelmarStrip& aStrip, const TPendingPiece& aEntry, std::int64_t aOffsetX);
TVelmarBlock& BuildSetBlock(TVelmarStrip& aStrip, const std::vector<TPendingPiece>& aEntries, std::int64_t aOffsetX);
TVelmarBlock& BuildNarrowBlankBlock(const TVelmarStripRules& aRules, TVelmarStrip& aStrip,
                                    const std::vector<TPendingPiece>& aEntries, std::int64_t aMinWidth,
                                    std::int64_t aOffsetX);
// The entries of aPending at the indexes, as they lie; an index outside the list raises EListError.
TVelmarBlock& BuildSetBlockFromIndexes(TVelmarStrip& aStrip, const std::vector<TPendingPiece>& aPending,
                                       const std::vector<int>& aIndexes, std::int64_t aOffsetX);
