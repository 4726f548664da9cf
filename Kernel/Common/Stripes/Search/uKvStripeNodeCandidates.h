// The stripes that may follow a node of the stripe-sequence search: stripe widths proposed from steps, pieces,
// defects and pieces side by side; one candidate built per width; one kept per final width; ordered by the stripe
// preference, the learned width score and greedy rollouts; cut to the number a node keeps.
#pragma once

#include <cstdint>
#include <vector>

#include "Stripes/Model/uKvStripTypes.h"
#include "Stripes/Search/uKvStripOptimizer.h"

class TKvStripeNodeBuilder {
 public:
  TKvStripeNodeBuilder(TKvStripOptimizer& aOpt, const std::vector<std::int32_t>& aUsedPieces, std::int32_t aAvail,
                       std::int32_t aXOffset, strip::TBuildScratch& aScratch, std::int32_t aStripeIndex);

  // BuildStripeCandidatesForNode of the optimiser.
  void Run(std::vector<strip::TStripeCandidate>& aCands);

  // The steps of Run, open to tests; each proposal goes to the scratch's Widths.
  // EArgumentOutOfRangeException when the available length does not fit the width-index arrays.
  void PrepareScratch();
  // The smallest extent along the sheet of a piece left that fits; 0 when there is none.
  std::int32_t MinWidth() const;
  void ProposeStepWidths(std::int32_t aStep, std::int32_t aMinW);
  void ProposePieceWidths();
  void ProposeDefectWidths();
  void AddComboWidthsSameVertical(std::int32_t aMinW, std::int32_t aAvail);
  // The node's tier after the rules of the first stripes, front-loading and rollout ranking.
  TComplexityTier NodeTier() const { return theTier; }

 private:
  void Propose(std::int64_t aWidth);
  void ProposeAll(std::int32_t aMinW, bool aBatch, std::int32_t aWidthTime, std::size_t aListLimit);
  std::vector<strip::TStripeCandidate> OnePerFinalWidth() const;
  void Order(std::vector<strip::TStripeCandidate>& aCands, std::int32_t aKeep) const;
  void Rollouts(std::vector<strip::TStripeCandidate>& aCands, std::int32_t& aKeep);
  bool LearnedScoreOn() const;

  TKvStripOptimizer& theOpt;
  const std::vector<std::int32_t>& theUsedPieces;
  std::int32_t theAvail;
  std::int32_t theXOffset;
  strip::TBuildScratch& theScratch;
  std::int32_t theStripeIndex;
  std::vector<std::int32_t> theRemaining;
  TComplexityTier theTier = ctDefault;
  bool theFrontLoad = false;
  bool theRolloutRank = false;
};
