/*
 * Builds a complete stripe layout out of one work list. FillStripes repeatedly asks
 * FindPieceForSegment for a piece at the current stripe position and places it, and without an
 * answer it closes the stripe, jumps past a defect or stops. Pieces leave the list only once they
 * are placed, so BuildStripeCandidate can report what remains as unplaced before it evaluates the
 * layout. The gap rule is not a parameter: BuildStripeCandidateBothGapModes sets StrictGap in the
 * thread state, where the piece search reads it.
 */
#include "Guillotine2D/Search/uKvGuillotine2DStripes.h"

#include <algorithm>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Finish/uKvGuillotine2DEvaluation.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "Guillotine2D/Search/uKvGuillotine2DPartition.h"
#include "Guillotine2D/Search/uKvGuillotine2DWorkPieces.h"

namespace g2d {

namespace {

// The stripe being filled.
struct TStripe {
  // X is the left edge, NextY the top of the next free place. Width 0 marks an empty stripe, which
  // the piece search takes as "no width fixed yet".
  std::int32_t X = 0;
  std::int32_t NextY = 0;
  std::int32_t Width = 0;
  std::int32_t Count = 0;
};

// The right edge + kerf of the defects across the column at aX (0: none), where an empty stripe may start anew.
std::int64_t PastDefects(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                         const TInnerArea& aInner, std::int32_t aX) {
  std::int64_t lBest = 0;
  for (const TGuillotineDefect& d : aDefects) {
    if (!(d.X <= aX && aX < std::int64_t{d.X} + d.Length)) continue;
    if (!(d.Y < aInner.Bottom && aInner.Top < std::int64_t{d.Y} + d.Width)) continue;
    const std::int64_t x = std::int64_t{d.X} + d.Length + aConfig.Kerf;
    // The nearest edge wins, so that little width is lost; a wider defect is dealt with in the
    // next round. With defects over 0..100 and 50..300 and kerf 4, column 60 yields 104 and column
    // 104 then yields 304.
    if (lBest == 0 || x < lBest) lBest = x;
  }
  return lBest;
}

// Fills stripes from left to right until the work list is used up or nothing more fits.
void FillStripes(const TGuillotineConfig& c, const std::vector<TGuillotinePiece>& aPieces,
                 const std::vector<TGuillotineDefect>& aDefects, std::vector<TWorkPiece>& aWork,
                 TGuillotineSolution& aSolution, bool aConservative, std::int32_t aLevel) {
  const TInnerArea lInner = InnerArea(c);
  TStripe s{lInner.Left, lInner.Top, 0, 0};
  const auto lClose = [&] {
    s.X = s.X + s.Width + c.Kerf;
    s.NextY = lInner.Top;
    s.Width = 0;
    s.Count = 0;
  };
  while (!aWork.empty()) {
    // An empty stripe needs two levels beyond aLevel. With aLevel 0 and a limit of 1 nothing can
    // be placed, so the whole list counts as rejected by depth.
    if (c.MaxCutDepth > 0 && c.MaxCutDepth < aLevel + 2) {
      aSolution.Counters.RejectedByDepth += static_cast<std::int32_t>(aWork.size());
      break;
    }
    const bool lOpen = s.Width > 0 && s.Count >= 1;
    // Stacking needs a third level: with aLevel 0 a limit of 2 gives one piece per stripe, a limit
    // of 3 allows stacks unless aConservative is set.
    if (lOpen && c.MaxCutDepth > 0 && (c.MaxCutDepth < aLevel + 3 || aConservative)) {
      lClose();
      continue;
    }
    ++aSolution.Counters.Attempts;
    ++ThreadState().WorkCounter;
    TSegmentCandidate lFound;
    if (s.X < lInner.Right && FindPieceForSegment(c, aDefects, aWork, aSolution.Counters, lFound, s.X, s.NextY,
                                                  lInner.Right, lInner.Bottom, s.Width)) {
      const TWorkPiece lPiece = aWork[static_cast<std::size_t>(lFound.Index)];
      const std::int32_t lDepth = s.Width == 0 ? aLevel + 1 : aLevel + 2;
      // A failed placement ends the filling before the erase, so the piece stays in the work list.
      if (!PlaceWorkPieceAtDepth(c, aPieces, aDefects, s.X, lFound.Y, lFound.Rotated, lDepth, lPiece, aSolution)) break;
      // Only the first piece changes the width, because the search refuses later pieces longer
      // than the stripe.
      s.Width = std::max(s.Width, lFound.Length);
      ++s.Count;
      // Counts from the found Y, as the search may have moved the piece down below a defect.
      s.NextY = lFound.Y + lFound.Width + c.Kerf;
      aWork.erase(aWork.begin() + lFound.Index);
      continue;
    }
    ++ThreadState().WorkCounter;
    if (s.Width > 0) {
      lClose();
      continue;
    }
    const std::int64_t x = s.X < lInner.Right ? PastDefects(c, aDefects, lInner, s.X) : 0;
    // Covers the 0 for "no defect" as well. Each jump must lead strictly to the right, otherwise
    // the loop would not end.
    if (x <= s.X || x >= lInner.Right) break;
    s.X = static_cast<std::int32_t>(x);
    s.NextY = lInner.Top;
  }
}

}  // namespace

bool PieceOrderAdmits(TGuillotinePieceOrderStrategy aConfigured, std::int32_t aCode) {
  switch (aConfigured) {
    case gposAll: return true;
    case gposLongestEdge: return aCode == 0 || aCode == 4;
    case gposArea: return aCode == 1;
    case gposShortestEdge: return aCode == 2;
    case gposPriorityArea: return aCode == 3;
    case gposRawLongestEdge: return aCode == 4;
  }
  return false;
}

bool BuildStripeCandidate(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                          const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                          TGuillotineSolution& aSolution, bool aConservative) {
  aSolution.Clear();
  aSolution.Status = "planning";
  if (aConfig.SheetLength < 1 || aConfig.SheetWidth < 1) {
    aSolution.Status = "error";
    aSolution.MessageText = "sheet dimensions are not positive";
    return false;
  }
  std::vector<TWorkPiece> lWork;
  BuildWorkPieces(aConfig, aPieces, lWork, aSolution.Counters);
  aSolution.Counters.CandidateCount = static_cast<std::int32_t>(lWork.size());
  const std::int32_t lLevel = EdgingTakesCutLevel(aConfig) ? 1 : 0;
  FillStripes(aConfig, aPieces, aDefects, lWork, aSolution, aConservative, lLevel);
  ++ThreadState().WorkCounter;
  if (aConfig.EnableRowResidualRefinement && !lWork.empty())
    FillBesidePlacements(aConfig, aPieces, aDefects, aConfig.Kerf, lWork, aSolution);
  for (const TWorkPiece& w : lWork) {
    // A work piece can carry several children, so the ids are listed per child and UnplacedCount
    // may exceed the number of work pieces left.
    for (const TWorkChild& lChild : w.Children) aSolution.UnplacedPieceIds.push_back(lChild.PieceId);
  }
  aSolution.Counters.PlacedCount = static_cast<std::int32_t>(aSolution.Placements.size());
  aSolution.Counters.UnplacedCount = static_cast<std::int32_t>(aSolution.UnplacedPieceIds.size());
  aSolution.MessageText = "stripe guillotine candidate";
  return EvaluateSolution(aConfig, aPieces, aDefects, false, false, &aSolution, aScorer);
}

bool BuildStripeCandidateBothGapModes(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                                      const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                                      TGuillotineSolution& aSolution, bool aConservative) {
  TGuillotineThreadState& lThread = ThreadState();
  bool lResult = false;
  {
    const TScopedThreadValue<bool> lGentle(lThread.StrictGap, false);
    lResult = BuildStripeCandidate(aConfig, aPieces, aDefects, aScorer, aSolution, aConservative);
  }
  // Without a positive gap both modes pass the same tests in the piece search, so a second run
  // would bring nothing new.
  if (aConfig.MinParallelGap > 0) {
    const TScopedThreadValue<bool> lStrict(lThread.StrictGap, true);
    TGuillotineSolution lStrictRun;
    // A valid strict run replaces a failed gentle one without comparison; if both fail, aSolution
    // keeps the gentle run's result.
    if (BuildStripeCandidate(aConfig, aPieces, aDefects, aScorer, lStrictRun, aConservative) &&
        (!lResult || IsBetterSolution(lStrictRun, aSolution))) {
      aSolution = std::move(lStrictRun);
      lResult = true;
    }
  }
  return lResult;
}

}  // namespace g2d
