// The driver of one guillotine optimisation: filters what cannot be cut, runs the candidate strategies in their
// fixed order on the sheet and on its transposed copy, keeps the best by the acceptance rules, post-processes the
// winner and plans again without a piece that made cut building fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Guillotine2D/Search/uKvGuillotine2DOptimizer.h"
#include "Guillotine2D/Search/uKvGuillotine2DReuseStrip.h"

namespace g2d {

// The layouts that keep a reusable offcut by design (only merged, never repacked, at the end).
bool IsReuseStrategyCandidate(const TGuillotineSolution& aSolution);

class TGuillotineDriver {
 public:
  explicit TGuillotineDriver(TKvGuillotine2DOptimizer& aOptimizer);

  bool Optimize(TGuillotineSolution* aSolution);

  // The measures the acceptance rules use, over the working piece list and the inner area.
  bool IsLargePiece(const TGuillotinePiece& aPiece) const;
  std::int32_t LargePieceCount(const TGuillotineSolution& aSolution) const;
  bool IsBigShortSide(const TGuillotinePiece& aPiece) const;
  std::int32_t RemainingSheetsBound(const TGuillotineSolution& aSolution) const;
  std::int64_t UnplacedBigShortSideSum(const TGuillotineSolution& aSolution) const;
  bool HasTallAnchorPiece() const;
  // Whether aCandidate replaces aBest (both evaluated).
  bool Accepts(const TGuillotineSolution& aBest, const TGuillotineSolution& aCandidate) const;
  void SetRemainingSheetsMode(bool aValue) { theRemainingSheetsMode = aValue; }

 private:
  struct TFamily {
    bool HasBest = false;
    TGuillotineSolution Best;
  };

  void ResetRun();
  void FilterPieces();
  void MoveToUnplaceable(std::size_t aIndex);
  void MoveLaterOrders(std::int32_t aGroup, std::int32_t aOrder);
  bool DropBlamedPiece();
  void SearchPass(TGuillotineSolution& aSolution);
  void VerticalFamily();
  void VerticalRefinements();
  void RecursivePartition();
  void RefinePartitionWithLargePieces(std::int32_t aTimeMs, std::int32_t aWidth);
  void HorizontalFamily();
  void VerticalStripe(std::int32_t aCode, bool aVariant, bool aWithConservative);
  void HorizontalStripe(std::int32_t aCode, bool aVariant, bool aWithConservative);
  bool FinishTransposedStripe(const TGuillotineSolution& aSource, TGuillotineSolution& aTarget);
  void NoSolution(TGuillotineSolution& aSolution) const;
  void PostProcess(TGuillotineSolution& aSolution);
  void RefineCutLength(TGuillotineSolution& aSolution, bool aSearch);
  void FinishSolution(TGuillotineSolution& aSolution);
  bool Passed(bool aResult);
  void ConsiderCandidate(TFamily& aFamily, TGuillotineSolution& aCandidate, bool aForce);
  void ConsiderCandidate(bool& aHasBest, TGuillotineSolution& aBest, TGuillotineSolution& aCandidate, bool aForce);
  bool Stopped() { return theOptimizer.StopRequested(); }
  std::int32_t InnerWidth() const;
  std::int32_t InnerHeight() const;

  // The fixed layout families, each through its own unit.
  bool TryTallAnchorFrameCandidate(TGuillotineSolution& aSolution, bool& aPlacedLargePiece);
  bool BuildDenseSplitStackCandidate(TGuillotineSolution& aSolution);
  bool TryDefectAlignedBottomReusableCandidate(TGuillotineSolution& aSolution, std::int64_t aDeadline);
  // The side-strip stack solver; the reusable L layout it found on the way waits for the entry after it.
  bool SolveSideStripStack(TGuillotineSolution& aSolution);
  // The reusable L layout of this pass's side-strip solver call, when that call did not return it already.
  bool TrySideStripReusableLCandidate(TGuillotineSolution& aSolution);
  // The reuse strip pass, judged by its own acceptance against the vertical family's best.
  void RunReuseStripPass();
  void ConsiderReuseStripCandidate(const TGuillotineSolution& aCandidate);

  TKvGuillotine2DOptimizer& theOptimizer;
  TGuillotineConfig& theConfig;
  std::vector<TGuillotinePiece>& thePieces;
  const std::vector<TGuillotineDefect>& theDefects;
  std::vector<TGuillotinePiece> theUnfiltered;
  std::vector<TGuillotinePiece> theTransposedUnfiltered;
  std::vector<TGuillotinePiece> theUnplaceable;
  TGuillotineConfig theTransposedConfig;
  std::vector<TGuillotinePiece> theTransposedPieces;
  std::vector<TGuillotineDefect> theTransposedDefects;
  // The candidate slots, in the order the retry looks for a piece to blame.
  TGuillotineSolution theVertical, theVerticalConservative, theHorizontal, theHorizontalConservative, theHorizontalRaw,
      theHorizontalRawConservative;
  TGuillotineSolution theScratch;
  TFamily theVerticalBest;
  TFamily theHorizontalBest;
  bool theRemainingSheetsMode = false;
  bool theTallAnchorSucceeded = false;
  TGuillotineSolution theSideStripL;
  bool theHasSideStripL = false;
  TReuseStripAcceptance theReuseStripAcceptance;
};

}  // namespace g2d
