// The rules the series builders of the strip search share: the row a position lies on (where it starts, how far
// its band reaches, how much length it has), whether a block still fits along it, the score of a strip option,
// and which pending belts may join a series, in which orientation.
#pragma once

#include <cstdint>
#include <vector>

#include "Velmar/Search/uKvVelmarStripBlocks.h"

// The row of a position: its start along the roll (right of the holes on a holed roll), the end of its band
// across the roll (the next hole edge on a holed roll) and the length from its start to the inner end of the roll.
struct TVelmarPositionRow {
  std::int64_t StartX = 0;
  std::int64_t BandEndY = 0;
  std::int64_t UsableLength = 0;
};

std::int64_t RowStartX(const TVelmarRollConfig& aRoll, std::int64_t aY);
std::int64_t RowBandEndY(const TVelmarRollConfig& aRoll, std::int64_t aY);
TVelmarPositionRow PositionRow(const TVelmarRollConfig& aRoll, std::int64_t aY);
// Whether a block of production length aLength fits after the running length aX with the right splice allowance
// aAllowance on a row of aUsableLength.
bool BlockFitsAlongRow(std::int64_t aUsableLength, std::int64_t aX, std::int64_t aLength, std::int64_t aAllowance);
// The score of a strip option with the value sum aValueSum: its weight and values less the uncovered strip area and
// the cuts it needs (the row's length, and its width when the strip ends short of the row's end).
double StripWasteCost(const TVelmarStripRules& aRules, const TVelmarStrip& aStrip, double aValueSum,
                      std::int64_t aUsableLength);
// The member totals the score reads: a builder that grows a strip block by block keeps them as it goes (adding the
// members in the strip's order gives the same sums) instead of walking the whole strip for every score.
struct TVelmarStripTotals {
  double Weight = 0.0;
  std::int64_t MembersArea = 0;
  void Add(const TVelmarBlock& aBlock);
};
// The same score from the strip's sizes and its totals.
double StripWasteCost(const TVelmarStripRules& aRules, const TVelmarStrip& aStrip, const TVelmarStripTotals& aTotals,
                      double aValueSum, std::int64_t aUsableLength);

// The strip-end gate keeps the ends of the strips of a working stack apart by the machine's minimum cut distance
// (ends exactly one kerf apart share a cut). It is on with a minimum cut distance, a working stack and unless
// switched off (aSwitchedOff).
bool StripEndGateActive(const TVelmarStripRules& aRules, const std::vector<TVelmarStrip>* aStack, bool aSwitchedOff);
// Whether aStrip, placed at aX, would end too close to the end of another strip of the stack.
bool StripEndTooClose(const TVelmarStripRules& aRules, const std::vector<TVelmarStrip>& aStack,
                      const TVelmarStrip& aStrip, std::int64_t aX);
// Whether no two strips of the stack end too close to each other.
bool StripEndsSpaced(const TVelmarStripRules& aRules, const std::vector<TVelmarStrip>& aStack);

// The entry as it lies (or turned, when aAllowRotated) with width aWidth.
bool SeriesWidthMatch(const TPendingPiece& aEntry, bool aAllowRotated, TPendingPiece& aOriented, std::int64_t aWidth);
// The reference's sizes and production length aLength: as it lies when its sizes match there, else turned.
bool SetSeriesMatch(const TPendingPiece& aEntry, const TPendingPiece& aReference, TPendingPiece& aOriented,
                    std::int64_t aLength);
// The reference's sizes and production length aLength, as it lies, failing that turned.
bool SplicedSeriesMatch(const TPendingPiece& aEntry, const TPendingPiece& aReference, TPendingPiece& aOriented,
                        std::int64_t aLength);
// Width aWidth and production length aLength as it lies; turned only when the belt cannot lie as stored.
bool LengthWidthMatch(const TPendingPiece& aEntry, TPendingPiece& aOriented, std::int64_t aWidth, std::int64_t aLength);
// A narrow belt of the reference's length (and width, unless widths may differ) with the same splice settings
// (unless they may differ).
bool NarrowSeriesEntryMatches(const TVelmarStripRules& aRules, const TPendingPiece& aReference,
                              const TPendingPiece& aEntry);
bool NarrowSeriesEntryMatchesEitherWay(const TVelmarStripRules& aRules, const TPendingPiece& aReference,
                                       const TPendingPiece& aEntry, TPendingPiece& aOriented);
