// The search that fills one stripe: a bounded depth-first search over guillotine placements of the pieces left
// into the stripe's free rectangles, with a branch deadline per depth, cuts under defects, and the cut rules of the
// best state found. One object per build; several builds may run on different threads at once.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Stripes/Model/uKvStripTypes.h"
#include "Stripes/Search/uKvStripOptimizer.h"
#include "Stripes/Search/uKvStripeCutRules.h"

class TKvStripeSearch {
 public:
  TKvStripeSearch(TKvStripOptimizer& aOpt, const std::vector<std::int32_t>& aUsedPieces, std::int32_t aWidth,
                  std::int32_t aStripeIndex, std::int32_t aStripeXOffset);

  // BuildStripeCandidate of the optimiser.
  bool Run(strip::TStripeCandidate& aCand);

 private:
  // One placement of a piece into the chosen free rectangle.
  struct TCandidate {
    std::int32_t PieceIndex = 0;
    std::int32_t W = 0;
    std::int32_t H = 0;
    std::int64_t Score = 0;
    double MlScore = 0.0;
    std::int32_t HeuristicRank = 0;
  };
  struct TDepths {
    std::int32_t Item = 0;
    std::int32_t Vertical = 0;
    std::int32_t Horizontal = 0;
    bool VerticalFirst = false;
  };
  struct TUndo {
    std::size_t FreeCount = 0;
    std::size_t ItemCount = 0;
    std::size_t CutCount = 0;
    std::size_t ForcedWasteCount = 0;
    std::int32_t VFirstCount = 0;
    std::int32_t Index = -1;
    strip::TFreeRect Rect;
  };

  bool CacheUnsafe() const;
  bool CachedUsable(const strip::TStripeCandidate& aCached, const TKvStripeCutRules& aRules) const;
  bool Finish(strip::TStripeCandidate& aCand) const;
  void SearchStripe(std::int32_t aDepth, std::int64_t aUsedArea);
  // Polling of cancellation and suspension; false when the search must end.
  bool Poll();
  void UpdateTier(std::int32_t aDepth, std::int64_t aNow);
  void ResetTier(std::int64_t aNow);
  std::int32_t ChooseFreeRect() const;
  void RefillGroupOrders();
  bool GroupGateOk(const strip::TPiece& aPiece) const;
  std::vector<TCandidate> Candidates(const strip::TFreeRect& aRect, std::int32_t aDepth, std::int32_t aBottomMin,
                                     bool aUseMl);
  void OrderCandidates(std::vector<TCandidate>& aCands, bool aUseMl) const;
  bool HeuristicBefore(const TCandidate& aA, const TCandidate& aB) const;
  bool FinalBefore(const TCandidate& aA, const TCandidate& aB, bool aUseMl) const;
  void Branch(std::int32_t aRectIndex, const std::vector<TCandidate>& aCands, std::int32_t aDepth,
              std::int64_t aUsedArea, std::int32_t aBranches, std::int64_t aDeadline);
  // Below the nearest defect in the rectangle: a cut under it, the part above given up, the part below kept free.
  void DefectSkip(std::int32_t aRectIndex, std::int32_t aDepth, std::int64_t aUsedArea);
  // No piece fits: the rectangle is cut under the defects it holds, or given up whole.
  void NoCandidate(std::int32_t aRectIndex, std::int32_t aDepth, std::int64_t aUsedArea);
  TDepths CutDepths(const strip::TFreeRect& aRect, std::int64_t aSx, std::int64_t aSy);
  bool DepthOk(const strip::TFreeRect& aRect, std::int64_t aSx, std::int64_t aSy);
  bool OverlapsDefect(std::int64_t aX, std::int64_t aY, std::int64_t aW, std::int64_t aH) const;
  std::int64_t PlaceCandidate(std::int32_t aRectIndex, const TCandidate& aCand, TUndo& aUndo);
  TUndo RemoveFreeRect(std::int32_t aIndex);
  void RestoreState(const TUndo& aUndo);
  void SaveBestState(std::int64_t aUsedArea);

  TKvStripOptimizer& theOpt;
  const std::vector<std::int32_t>& theUsedPieces;
  std::int32_t theWidth;
  std::int32_t theStripeIndex;
  std::int32_t theXOffset;
  TKvStripeCutRules theRules;
  strip::TStripeState theState;
  std::vector<std::int32_t> theRemaining;
  std::vector<std::int32_t> theUsage;
  strip::TStripeState theBest;
  std::int64_t theBestUsedArea = 0;
  std::vector<std::int32_t> theBestUsage;
  std::int64_t theStripeArea = 0;
  std::int64_t theCombinations = 0;
  bool theCancelled = false;
  bool theStop = false;
  std::uint32_t thePoll = 0;
  std::int32_t theImprovements = 0;
  TComplexityTier theTier = ctDefault;
  std::int64_t theNodes = 0;
  bool theFastDeterministic = false;
  std::unordered_map<std::int32_t, std::int32_t> theGroupMin;
};
