// The base contenders of a belt-roll run: up to two layouts beside the incumbent that place fewer or other belts
// but could still complete more mandatory belts in their free area. The incumbent's completion potential drops the
// contenders it matches; a new base layout enters, replaces the worse of two, or is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Velmar/Finish/uKvVelmarMeasures.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"
#include "Velmar/Search/uKvVelmarBaseTrace.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"

// Whether a run keeps base contenders: a threshold, no required anchor, not switched off, and on a holed roll only
// while hole completion is on.
bool VelmarContendersOn(const TKvVelmarOptimizer& aOptimizer);

// The free area beside a strip stack: for every run of consecutive bands (strip rows by rising Y, and the band
// below the lowest strip), the rectangle right of the farthest strip end to the usable end; rectangles another one
// covers in both sides are dropped (of two equal ones the earlier stays).
std::vector<TVelmarRect> StripStackFreeFrontier(const TKvVelmarCandidate& aCandidate);

class TVelmarContenders {
 public:
  static constexpr int cCapacity = 2;
  // Belts per source that a potential found it could not complete, with the count placed.
  using TUnreached = std::unordered_map<const TKvVelmarPiece*, std::int64_t>;

  // The references are not owned and must outlive the keeper.
  TVelmarContenders(TKvVelmarOptimizer& aOptimizer, const TVelmarStripRules& aRules, const TVelmarJudgeSettings& aJudge,
                    const TVelmarBaseTrace& aTrace);

  // Recomputes the potential of the new incumbent (not owned) and drops the contenders it matches or beats; an
  // unknown potential clears them all.
  void UpdateIncumbentPotential(const TKvVelmarCandidate* aIncumbent);
  // Offers a base layout; when the list keeps it, aCandidate becomes null.
  void OfferBaseContender(std::unique_ptr<TKvVelmarCandidate>& aCandidate);
  bool ContenderBetter(const TBaseContender& aA, const TBaseContender& aB) const;
  // What the layout could still complete: every mandatory source (by planning rank, then smaller first) as often as
  // its quantity when its next belt fits the free frontier, else as often as placed, within the usable area. False
  // (nothing known) for a null layout or a refused scan charge.
  bool CandidateCompletionPotential(const TKvVelmarCandidate* aCandidate, TVelmarPlanningTiers& aTiers,
                                    std::int64_t& aTotal, TUnreached* aUnreached);
  // Whether the layout places more of a source the incumbent could not complete, or still has room for its next one.
  bool ContenderEligible(const TKvVelmarCandidate* aCandidate) const;

  std::vector<TBaseContender>& List() { return theList; }
  const std::vector<TBaseContender>& List() const { return theList; }
  bool IncumbentPotentialKnown() const { return theKnown; }
  const TVelmarPlanningTiers& IncumbentTiers() const { return theTiers; }
  std::int64_t IncumbentTotal() const { return theTotal; }
  const TUnreached& Unreached() const { return theUnreached; }

 private:
  bool NextFitsFrontier(const TKvVelmarPiece* aSource, std::int64_t aPlaced,
                        const std::vector<TVelmarRect>& aFrontier) const;
  void Add(TBaseContender aContender);

  TKvVelmarOptimizer& theOptimizer;
  const TVelmarStripRules& theRules;
  const TVelmarJudgeSettings& theJudge;
  const TVelmarBaseTrace& theTrace;
  std::vector<TBaseContender> theList;
  bool theHasIncumbent = false;
  TVelmarPlanningTiers theTiers;
  std::int64_t theTotal = 0;
  bool theKnown = false;
  TUnreached theUnreached;
};
