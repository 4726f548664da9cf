// How the fill layer rates a strip laid into a free rectangle: the rectangles it leaves beside and below it, the
// order of the cuts that part them, and the score of the strip with the from-empty tunings (location, piece order
// and stranded remnants) on top of its money terms.
#pragma once

#include <cstdint>
#include <vector>

#include "Velmar/Finish/uKvVelmarMeasures.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"
#include "Velmar/Search/uKvVelmarRunSetup.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"

// What the fill layer reads of its run; every pointer is set by the run and outlives the calls.
struct TVelmarFillRules {
  const TVelmarStripRules* Strip = nullptr;
  const TVelmarRunSwitches* Switches = nullptr;
  const TVelmarJudgeSettings* Judge = nullptr;
  int OptionalBelow = 0;
};

// Whether the cut along the strip's width comes first, so the band below the strip runs the whole length of aArea;
// otherwise the part right of the strip takes the whole width.
bool WidthBandFirst(int aCutRule, const TVelmarRect& aArea, std::int64_t aStripWidth, std::int64_t aLength);
// The rectangles of aArea left beside a strip of aStripWidth by aLength at its top left corner, in the cut order
// aBandFirst gives: band first, the band below and then the part right of the strip; else the other way round.
// Only parts of positive size are listed.
std::vector<TVelmarRect> StripLeftoverRects(const TVelmarRect& aArea, std::int64_t aStripWidth, std::int64_t aLength,
                                            bool aBandFirst);

// The share of aArea the strip fills by the location rule, at most 1; aUsableWidth is the roll's usable width.
double LocationFillRatio(int aLocationRule, std::int64_t aUsableWidth, const TVelmarRect& aArea,
                         const TVelmarStrip& aStrip, std::int64_t aLength);
double PieceOrderBonus(int aPieceOrder, const TVelmarStrip& aStrip);
// What the leftovers that no pending belt fits are worth as remnants (negative for the ones only fit to throw away).
double LeftoverRemnantValue(const TVelmarFillRules& aRules, const TVelmarRect& aArea, const TVelmarStrip& aStrip,
                            const std::vector<TPendingPiece>* aPending, std::int64_t aLength);
// The score of a strip laid into aArea: members, weight, aPriceSum, search bonus, less its waste and cut costs, plus
// the terms of the tunings set. aJoined: the strip joins a series neighbour, so its allowance is not its own.
double RecursiveFillOptionScore(const TVelmarFillRules& aRules, const TVelmarRect& aArea, const TVelmarStrip& aStrip,
                                const std::vector<TPendingPiece>* aPending, bool aJoined, double aPriceSum);
