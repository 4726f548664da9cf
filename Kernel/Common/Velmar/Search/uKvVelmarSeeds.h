// The two constructive seed layouts of a belt-roll run beside its strip search: the width-fill seed, which fills the
// width left beside the most urgent mandatory belt with a knapsack choice of belts of one width, and the exclusive
// seed, which lays the belts exclusive to this roll in a strip of their own. A seed that differs from the incumbent
// and from every contender joins the contenders as one more finalist.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Velmar/Finish/uKvVelmarFinalizeCopy.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"
#include "Velmar/Search/uKvVelmarContenders.h"
#include "Velmar/Search/uKvVelmarRunSetup.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"

// The knapsack's limits: belts per width group, capacity steps, the smallest step and the cells of all tables.
inline constexpr int cWidthFillGroupLimit = 512;
inline constexpr std::int64_t cWidthFillCapacitySteps = 8192;
inline constexpr std::int64_t cWidthFillMinStep = 100;
inline constexpr std::int64_t cWidthFillCellLimit = 24000000;

struct TVelmarKnapsackItem {
  std::int64_t Length = 0;
  double Value = 0.0;
};

struct TVelmarKnapsackResult {
  // Indexes into the items, ascending.
  std::vector<int> Chosen;
  double Value = 0.0;
  std::int64_t Step = 0;
  std::int64_t Cells = 0;
};

// The 0/1 choice of items whose lengths fit aCapacity with the greatest summed value: the capacity is quantised in
// steps of ceil(capacity / 8192), at least 100, an item weighs ceil(length / step), and a state improves only by
// more than 1e-9. At most the first 512 items are considered. aCellsLeft is the share of the table limit still
// free; false (nothing charged) when this table would pass it.
bool WidthFillKnapsack(const std::vector<TVelmarKnapsackItem>& aItems, std::int64_t aCapacity, std::int64_t& aCellsLeft,
                       TVelmarKnapsackResult& aResult);

// What the seeds read of their run. The pointers are not owned and must outlive the call.
struct TVelmarSeedSetup {
  const TVelmarStripRules* Rules = nullptr;
  const TVelmarJudgeSettings* Judge = nullptr;
  TVelmarCandidateFinisher* Finisher = nullptr;
  int PlanningUnitTotal = 0;
  // Fills the free leaves of a layout with further strips, keeping its own; null (or a null answer): no extension.
  std::function<std::unique_ptr<TVelmarOptimizerCandidate>(const TVelmarOptimizerCandidate&)> FillLeaves;
};

// Whether the run builds a seed: a threshold, no required anchor or pending preservation, no coverage safety or
// mixed-safety mode, the seed's switch not "0", and on a holed roll only with hole completion.
bool VelmarSeedAllowed(const TKvVelmarOptimizer& aOptimizer, const TVelmarOffer& aOffer, bool aExclusive);

// The width-fill seed of aPending (the run's sorted list), or null; aText gets the skip reason or the "built ..."
// line.
std::unique_ptr<TVelmarOptimizerCandidate> BuildWidthFillSeed(TKvVelmarOptimizer& aOptimizer,
                                                              const TVelmarSeedSetup& aSetup,
                                                              const std::vector<TPendingPiece>& aPending,
                                                              std::string& aText);

// The exclusive seed, or null with the skip reason in aText; aTrace gets the "built ..." and "extended ..." lines
// and aAnchor the belt the seed is anchored on.
std::unique_ptr<TVelmarOptimizerCandidate> BuildExclusiveSeedCandidate(
    TKvVelmarOptimizer& aOptimizer, const TVelmarSeedSetup& aSetup, const std::vector<TPendingPiece>& aPending,
    const TKvVelmarCandidate* aIncumbent, std::string& aText, std::vector<std::string>& aTrace,
    const TKvVelmarPiece*& aAnchor);

// Some member of some block of some strip of the candidate comes from aPiece.
bool CandidatePlacesPiece(const TKvVelmarCandidate* aCandidate, const TKvVelmarPiece* aPiece);

// Offers a seed to the finalists: kept as a new contender at the end of the list (aSeed becomes null), or dropped
// (no incumbent, the incumbent's placement or, for the exclusive seed, its anchor belt, a contender's placement).
// aText gets what the base trace prints after the seed's label.
bool OfferSeedCandidate(std::unique_ptr<TVelmarOptimizerCandidate>& aSeed, const TKvVelmarPiece* aExclusiveBelt,
                        const TKvVelmarCandidate* aIncumbent, TVelmarContenders& aContenders, std::string& aText);

// The seeds' share of a run: the width-fill seed before the strip search (with the completion reserve after it),
// the exclusive seed after it, and both offered to the finalists. The references are not owned.
class TVelmarSeedPhase {
 public:
  TVelmarSeedPhase(TKvVelmarOptimizer& aOptimizer, const TVelmarSeedSetup& aSetup, const TVelmarBaseTrace& aTrace,
                   const TVelmarOffer& aOffer);
  void BuildWidthFill(const std::vector<TPendingPiece>& aPending);
  // Whether the offer after the strip search has anything to do.
  bool OfferWanted() const { return theWidthFill != nullptr || theExclusiveOn; }
  void BuildExclusiveAndOffer(const std::vector<TPendingPiece>& aPending, const TKvVelmarCandidate* aIncumbent,
                              TVelmarContenders& aContenders);

 private:
  void Trace(const std::string& aText) const { theTrace.Write(aText); }

  TKvVelmarOptimizer& theOptimizer;
  const TVelmarSeedSetup& theSetup;
  const TVelmarBaseTrace& theTrace;
  bool theWidthFillOn;
  bool theExclusiveOn;
  std::unique_ptr<TVelmarOptimizerCandidate> theWidthFill;
};
