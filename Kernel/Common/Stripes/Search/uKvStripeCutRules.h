// The cut rules of one stripe at its place on the sheet: sizes of items and waste, distances between parallel
// cuts, the edge-cut margins, cuts to the sheet's edges and the edge trims; and the waste of a stripe cut back to
// its final width.
#pragma once

#include <cstdint>
#include <vector>

#include "Stripes/Model/uKvStripTypes.h"

class TKvStripOptimizer;

class TKvStripeCutRules {
 public:
  // A stripe of aWidth starting aXOffset into the usable length.
  TKvStripeCutRules(const TKvStripOptimizer& aOpt, std::int32_t aWidth, std::int32_t aXOffset);

  // The rules hold for the state; aWaste, when given, replaces the waste built from its free and forced rectangles.
  bool StateCutRulesOk(const strip::TStripeState& aState, const std::vector<strip::TWasteRect>* aWaste) const;
  // A cached candidate may stand at this stripe's place.
  bool CleanCachedCandidateRulesOk(const strip::TStripeCandidate& aCand) const;
  // The free and forced rectangles as waste ending at aFinalWidth, classified by the recycle sizes.
  std::vector<strip::TWasteRect> BuildWaste(const std::vector<strip::TFreeRect>& aFree,
                                            const std::vector<strip::TFreeRect>& aForced,
                                            std::int32_t aFinalWidth) const;
  // Nothing in the optimiser's settings calls for the rules to be checked.
  bool NothingToCheck() const;

 private:
  struct TNormCut {
    bool IsVertical;
    std::int64_t Pos;
    std::int64_t S1;
    std::int64_t S2;
  };
  // The margins of edges without edging, judged at aPhysical (sheet coordinates).
  bool MarginOk(bool aVertical, std::int64_t aPhysical) const;
  bool CutToEdgesOk(bool aVertical, std::int64_t aPos) const;
  bool ParallelCutOk(std::int64_t aP1, std::int64_t aP2) const;
  bool AddNormCut(std::vector<TNormCut>& aKept, const TNormCut& aCut, std::int64_t aMarginPos) const;
  bool CachedCutToEdgesOk(std::int64_t aX) const;
  // Steps over the state's cuts: each supported one clipped to aExtent and kept when it keeps its distances.
  bool StateCutsOk(const strip::TStripeState& aState, const std::vector<strip::TWasteRect>& aWaste,
                   std::int64_t aExtent, std::int64_t aXo, std::vector<TNormCut>& aKept) const;
  bool TrimsOk(const strip::TStripeState& aState, std::int64_t aExtent, std::int64_t aXo, bool aTrailing,
               std::vector<TNormCut>& aKept) const;

  const TKvStripOptimizer& theOpt;
  std::int32_t theWidth;
  std::int32_t theXOffset;
};
