// Whole-sheet plans of the strip optimiser: the greedy rollout that judges a stripe by filling the rest of the sheet
// after it, the greedy and one-stripe plans that seed the search, the checks of a path of stripes laid along the
// sheet (defects, and every cut rule over the whole sheet), and the record of the best plan.
#pragma once

#include <cstdint>
#include <vector>

#include "Stripes/Model/uKvStripTypes.h"

class TKvStripOptimizer;

class TKvStripPlans {
 public:
  TKvStripPlans() = delete;

  static std::int64_t RolloutScore(TKvStripOptimizer& aOpt, const std::vector<std::int32_t>& aUsedPieces,
                                   std::int32_t aAvail, strip::TBuildScratch& aScratch,
                                   const strip::TStripeCandidate& aCand, std::int32_t aXOffset,
                                   std::int32_t aStripeIndex);
  static bool SeedGreedyPlan(TKvStripOptimizer& aOpt, const std::vector<std::int32_t>& aUsedPieces);
  static bool SeedOneStripePlan(TKvStripOptimizer& aOpt, const std::vector<strip::TStripeCandidate>& aCands);
  static bool PathAvoidsDefects(const TKvStripOptimizer& aOpt, const std::vector<strip::TStripeCandidate>& aPath,
                                std::int32_t aCount);
  static bool PathRespectsCutRules(const TKvStripOptimizer& aOpt, const std::vector<strip::TStripeCandidate>& aPath,
                                   std::int32_t aCount);
  static void RecordBestPlan(TKvStripOptimizer& aOpt, const std::vector<strip::TStripeCandidate>& aPath,
                             std::int32_t aCount, std::int64_t aUsedArea);

 private:
  // The remnant after the last stripe is nothing, a kerf, or at least the minimum cut size beyond it.
  static bool RemnantOk(const TKvStripOptimizer& aOpt, std::int64_t aRemnant);
  // The remnant less its kerf, as the search keeps it.
  static std::int32_t KeptRemnant(const TKvStripOptimizer& aOpt, std::int64_t aRemnant);
  // The plan's stripes in the order they lie on the sheet; false for two or more heavy stripes.
  static bool PhysicalOrder(const TKvStripOptimizer& aOpt, const std::vector<strip::TStripeCandidate>& aPath,
                            std::int32_t aCount, std::vector<const strip::TStripeCandidate*>& aOrder);
  static bool IsHeavy(const TKvStripOptimizer& aOpt, const strip::TStripeCandidate& aCand);
  // Accepts a plan as the search's first best: last-sheet mode for a complete one, then the best values and plan.
  static bool Accept(TKvStripOptimizer& aOpt, const std::vector<strip::TStripeCandidate>& aPlan, std::int64_t aUsedArea,
                     std::int64_t aLengthUsed, std::int64_t aRemnant, bool aComplete,
                     bool aRefuseIncompleteInLastSheetMode);
};
