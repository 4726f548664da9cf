// Turning the best plan of the strip optimiser into its published solution: the stripes laid along the sheet (a
// heavy stripe at the far end), their items, cuts and waste collected, cuts that nothing holds dropped, touching
// waste merged, the edging trims added in sheet coordinates, the sizes checked, the trims ordered for the
// guillotine depth, and the exchange with the shared best solution.
#pragma once

#include <cstdint>
#include <vector>

#include "Stripes/Model/uKvStripTypes.h"

class TKvStripOptimizer;

class TKvStripFinish {
 public:
  TKvStripFinish() = delete;

  // Items, cuts and waste of the first aCount stripes of aPath in usable-area coordinates; aHeavyAtEnd tells
  // whether the last stripe laid is heavy. "BuildSolutionFromPath: ..." for two heavy stripes.
  static void BuildSolutionFromPath(const TKvStripOptimizer& aOpt, const std::vector<strip::TStripeCandidate>& aPath,
                                    std::int32_t aCount, bool& aHeavyAtEnd, strip::TSolution& aSolution,
                                    std::int64_t aUsedArea);
  // Moves aSolution into sheet coordinates and adds the edging trims; "FinalizeSolutionWithEdging: ..." for a
  // piece or waste below the minimum cut size.
  static void FinalizeSolutionWithEdging(const TKvStripOptimizer& aOpt, strip::TSolution& aSolution, bool aHeavyAtEnd);

  static void PublishBestPlan(TKvStripOptimizer& aOpt);
  // EArgumentNilException "aCompleteSolution"; EArgumentException "PublishSolution requires a private transaction
  // solution." for the best solution itself.
  static void PublishSolution(TKvStripOptimizer& aOpt, strip::TSolution* aCompleteSolution, std::int32_t aRemnantLength,
                              bool aCountGeneration, std::int64_t aWaste);
  static void ClearBestSolution(TKvStripOptimizer& aOpt);

 private:
  static void DropUnsupportedCuts(const TKvStripOptimizer& aOpt, strip::TSolution& aSolution);
  static void MergeWaste(const TKvStripOptimizer& aOpt, strip::TSolution& aSolution);
};
