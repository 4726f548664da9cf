// The strips that may go next into one free rectangle of a layout, for the recursive fill, the beam search and the
// from-empty search: a few pending belts as anchors, one strip per anchor and orientation (a solo belt grown into a
// series of belts of equal width, or a narrow blank grown into a narrow series), scored, ordered and cut to the
// run's option limit.
#pragma once

#include <vector>

#include "Velmar/Fill/uKvVelmarFillScore.h"
#include "Velmar/Fill/uKvVelmarRegret.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"
#include "Velmar/Search/uKvVelmarPlanning.h"

class TVelmarFillSpace;

// Whether some option's strip starts with a belt of aPiece.
bool OptionStartsWithPiece(const std::vector<TStripOption>& aOptions, const TKvVelmarPiece* aPiece);

class TVelmarFillOptionGenerator {
 public:
  // aRegret (may be null) is the run's regret state; it orders the options once it is prepared.
  TVelmarFillOptionGenerator(TKvVelmarOptimizer& aOptimizer, const TVelmarFillRules& aRules,
                             const TVelmarRegretState* aRegret)
      : theOpt(aOptimizer), theRules(aRules), theRegret(aRegret) {}

  // Appends the options for aRect of aCandidate built from aPending (which the options' remove indexes refer to),
  // then orders the whole list and cuts it to the run's option limit, also when a refused charge ended the choice
  // of anchors early. aRequiredOnly: the fill serves the caller's required anchor, whose options come first.
  void GenerateRecursiveFillOptions(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect,
                                    const std::vector<TPendingPiece>& aPending, bool aRequiredOnly,
                                    std::vector<TStripOption>& aOptions);
  // Whether aLeft goes before aRight in the list for aRect; computes the regret of both first once the regret
  // state is prepared.
  bool RecursiveFillOptionBefore(TStripOption& aLeft, TStripOption& aRight, const TVelmarRect& aRect,
                                 bool aRequiredOnly) const;

 private:
  struct TCall;
  class TScope;
  struct TBuild;

  bool Priority() const { return theRules.OptionalBelow > 0; }
  bool Qualifies(const TCall& aCall, int aIndex) const;
  void TryAnchor(TCall& aCall, int aIndex);
  void PlainAnchors(TCall& aCall);
  bool PriorityAnchors(TCall& aCall);
  bool ExclusiveAnchors(TCall& aCall);
  void AddRecursiveFillOption(TCall& aCall, bool aRotate, int aIndex);
  bool StartStrip(TCall& aCall, TBuild& aBuild, bool aRotate, int aIndex);
  void GrowNarrowSeries(TCall& aCall, TBuild& aBuild, TScope& aScope);
  void GrowSeries(TCall& aCall, TBuild& aBuild, TScope& aScope);
  bool FindNarrowSeriesOrientation(const TCall& aCall, const TPendingPiece& aReference, int aIndex,
                                   TPendingPiece& aEntry) const;
  void TrimToJoin(TCall& aCall, TBuild& aBuild) const;
  // The order once both options' regret is known.
  bool KnownRegretBefore(const TStripOption& aLeft, const TStripOption& aRight, bool aRequiredOnly) const;
  void OrderAndCut(const TVelmarRect& aRect, bool aRequiredOnly, std::vector<TStripOption>& aOptions) const;

  TKvVelmarOptimizer& theOpt;
  TVelmarFillRules theRules;
  const TVelmarRegretState* theRegret;
};
