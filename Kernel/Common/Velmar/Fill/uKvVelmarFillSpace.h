// The free space of a finished roll layout that further strips may fill: the belts still to place, the free
// rectangles (plain waste, one-step remnants, a stair step extended down its stair, unions of free pieces) in the
// order the fill tries them, and the strips of the same width and splice beside a free rectangle that a new strip
// may join into one series.
#pragma once

#include <cstdint>
#include <vector>

#include "Velmar/Model/uKvVelmarCandidate.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"

// The series key of a solo or series strip of one splice code without narrow blanks; false when it has none.
bool SeriesNeighbourKeyOf(const TVelmarStrip& aStrip, TSeriesNeighbourKey& aKey);
bool SameSeriesKey(const TSeriesNeighbourKey& aA, const TSeriesNeighbourKey& aB);
// The strips on aRect's top line that end where it starts (left) or start where it ends (right), each the first
// with a series key.
TSeriesRowContext FindSeriesNeighbours(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect);
// Every step of the remnant that meets aRect across the roll spans its whole length, and together they cover its
// whole width.
bool RemnantStepsCoverRect(const TVelmarStairWaste& aRemnant, const TVelmarRect& aRect);
// All four sides of aRect lie on the roll's edge or are covered without a gap by cuts and hole edges on their line.
bool CompositeBoundaryCertified(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect);

// The free-space questions of one run: its belts, its threshold, its rules and its limit on free rectangles.
class TVelmarFillSpace {
 public:
  TVelmarFillSpace(const TKvVelmarOptimizer& aOptimizer, const TVelmarStripRules& aRules)
      : theOpt(aOptimizer), theRules(aRules) {}

  // The occurrences of the belts the piece filter admits that the layout has not placed: the more urgent belt
  // first, then the larger area; a stable order.
  std::vector<TPendingPiece> BuildRemainingPending(const TKvVelmarCandidate& aCandidate) const;
  bool PendingFitsFreeRect(const TPendingPiece& aPending, const TVelmarRect& aRect) const;
  // Fits on its own, or joined to a neighbour of the same width, splice code and allowance, which gives back the
  // allowance between them.
  bool PendingFitsRectWithSeries(const TPendingPiece& aPending, const TVelmarRect& aRect,
                                 const TSeriesRowContext& aContext) const;
  bool AnyPendingFits(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect,
                      const std::vector<TPendingPiece>& aPending) const;
  // Whether a length left over in a row, touching aPosition, can be cut off there.
  bool LeftoverLengthOK(std::int64_t aPosition, std::int64_t aLeftover) const;
  // Sets the option's join indexes (and moves its strip) when its strip joins a neighbour of aRect; false when a
  // join leaves a leftover that cannot be cut. A strip without a series key joins nothing and passes.
  bool SeriesExtensionOK(TStripOption& aOption, const TVelmarRect& aRect, const TKvVelmarCandidate& aCandidate) const;
  // 1 when more urgent belts fit aA than aB (counted per priority), -1 the other way, 0 without a threshold.
  int CompareRectsByFitTiers(const TVelmarRect& aA, const TVelmarRect& aB,
                             const std::vector<TPendingPiece>& aPending) const;
  // The free rectangles some pending belt fits, ordered by the belts they take and then by area, at most the run's
  // limit, and with aCollectComposites the best union of free pieces after them when it takes a better belt than any
  // single one. Each carries whether its sides are certified.
  std::vector<TFreeRectRef> CollectFreeRects(const TKvVelmarCandidate& aCandidate,
                                             const std::vector<TPendingPiece>& aPending, bool aCollectComposites) const;

 private:
  struct TComposite;
  int OptionalBelow() const { return theOpt.Config().OptionalPriorityBelow; }
  bool ClearOfStrips(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect) const;
  const TPendingPiece* BestFitting(const TVelmarRect& aRect, const std::vector<const TPendingPiece*>& aSources,
                                   const TVelmarRect* aNotA, const TVelmarRect* aNotB) const;
  bool BetterPiece(const TPendingPiece* aA, const TPendingPiece* aB) const;
  void OfferUnion(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aUnion, const TVelmarRect& aA,
                  const TVelmarRect& aB, const std::vector<const TPendingPiece*>& aSources,
                  const std::vector<TFreeRectRef>& aListed, std::vector<TVelmarRect>& aTried, TComposite& aBest) const;
  void OrderAndCut(std::vector<TFreeRectRef>& aRects, const std::vector<TPendingPiece>& aPending) const;

  const TKvVelmarOptimizer& theOpt;
  const TVelmarStripRules& theRules;
};
