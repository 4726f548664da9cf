// The strip search of a belt-roll run: strips stacked across the roll, one strip per depth, depth first, each one
// chosen from the strip options built around a few anchor belts. Every stack the search ends on becomes a layout
// candidate; it replaces the incumbent when it is better.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Velmar/Finish/uKvVelmarMeasures.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Search/uKvVelmarRunSetup.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"
#include "Velmar/Search/uKvVelmarStripCommit.h"

class TVelmarStripStack;

// Searches strip stacks from aPending (sorted by the run's pending order) starting at the top of the roll's usable
// width; aMandatoryLeft is the number of mandatory entries of aPending. The optimiser's run state and work meter
// must have been set up by the run.
void SearchStripStacks(TKvVelmarOptimizer& aOptimizer, const TVelmarStripSearchSetup& aSetup,
                       const std::vector<TPendingPiece>& aPending, int aMandatoryLeft,
                       TVelmarStripSearchResult& aResult);

// The hole band jump of a dead end on a holed roll, when the search goes on from the edge aBandEnd of the hole band
// it is in. The jump needs its filler when the last strip of aStack ends exactly at aUsedWidth and the band left
// between it and the edge is narrower than the device lets two parallel cuts lie (kerf and minimum cut distance):
// such a band cannot be cut off.
bool HoleJumpApplies(const TVelmarStripRules& aRules, const std::vector<TVelmarStrip>& aStack, std::int64_t aUsedWidth,
                     std::int64_t aBandEnd);
// The jump filler: aLast widened down to aBandEnd, and with it every block as wide as the strip (the waste below a
// narrower block grows instead), so that the band edge is the strip's bottom and the belts keep their places. False
// when the strip cannot carry the band: it has no block, a SET block (a SET is as wide as its belts), a narrow blank
// that would exceed the narrow-blank width, or the widened strip meets a hole.
bool PlaceHoleJump(const TVelmarStripRules& aRules, const TVelmarStrip& aLast, std::int64_t aBandEnd,
                   TVelmarStrip& aFilled);

// The filled strip in place of the last strip of a non-empty stack while this lives; when it goes, also when an
// exception leaves the branch, the strip is back as it was (the undo of the jump).
class TVelmarHoleJumpFiller {
 public:
  TVelmarHoleJumpFiller(TVelmarStripStack& aStack, TVelmarStrip aFilled);
  ~TVelmarHoleJumpFiller();
  TVelmarHoleJumpFiller(const TVelmarHoleJumpFiller&) = delete;
  TVelmarHoleJumpFiller& operator=(const TVelmarHoleJumpFiller&) = delete;

 private:
  TVelmarStripStack& theStack;
  TVelmarStrip theSaved;
};
