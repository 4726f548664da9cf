// The recursive partition strategy of the guillotine optimiser: the best work piece goes into the top-left corner
// of a free rectangle, two guillotine cuts split off the rest to its right and below it, and both parts are filled
// the same way, with a bounded look-ahead over the first choices. Also the filler that puts leftover work pieces
// into the room beside placed ones.
#pragma once

#include <cstdint>
#include <vector>

#include "Guillotine2D/Model/uKvGuillotine2DTypes.h"

namespace g2d {

// A work piece in one orientation for a rectangle's top-left corner, with its score (higher first).
struct TPieceCandidate {
  std::int32_t Index = 0;
  std::int32_t Orient = 0;
  std::int32_t L = 0;
  std::int32_t W = 0;
  std::int64_t Area = 0;
  std::int64_t Score = 0;
};

// Every placeable (work piece, orientation) for the rectangle's top-left corner, best first; equal scores keep the
// order of the work list.
std::size_t CollectPieceCandidatesForRect(const TGuillotineConfig& aConfig,
                                          const std::vector<TGuillotineDefect>& aDefects,
                                          const std::vector<TWorkPiece>& aWork, const TSegmentRect& aRect,
                                          std::vector<TPieceCandidate>& aCandidates);
bool PickBestCandidateForRect(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                              const std::vector<TWorkPiece>& aWork, const TSegmentRect& aRect,
                              TPieceCandidate& aCandidate);
// The rectangles right of and below a piece of aL x aW in the corner of aRect: with aVerticalFirst the right one
// runs the full height, else the bottom one runs the full width.
void SplitRemainder(std::int32_t aL, std::int32_t aW, bool aVerticalFirst, const TSegmentRect& aRect,
                    std::int32_t aKerf, TSegmentRect& aRight, TSegmentRect& aBottom);

// How one rectangle of a partition is filled: a forced first work piece (index into the work list, -1 none; its
// orientation 1 is turned), the depth budget of the look-ahead (greedy at 0), whether it searches at all, the
// split of the rest and the cut level of the rectangle (its pieces lie one deeper).
struct TPartitionCall {
  std::int32_t ForcedOrient = 0;
  std::int32_t ForcedIndex = -1;
  std::int32_t DepthBudget = 0;
  bool SearchOn = true;
  bool VerticalFirst = true;
  std::int32_t Level = 0;
};

// Fills aRect from aWork by the recursive partition; placed work pieces leave aWork. The look-ahead keeps
// aWidthFirst work pieces at level 0 and aWidthNext below, and turns greedy once aClock reaches aDeadline (0: none).
void PartitionRect(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                   const std::vector<TGuillotineDefect>& aDefects, const TGuillotineClock& aClock,
                   std::int64_t aDeadline, std::int32_t aWidthNext, std::int32_t aWidthFirst,
                   const TPartitionCall& aCall, const TSegmentRect& aRect, std::vector<TWorkPiece>& aWork,
                   TGuillotineSolution& aSolution);

// The strategy: true when the layout evaluated ("recursive partition candidate"). aForcedInputIndex >= 0 puts that
// input piece first (aForcedOrient 1: turned); aWidth < 1 and aTimeMs < 1 take the configured search width and
// method-switch time. aClock reads milliseconds for the deadlines. The look-ahead turns greedy at the method
// switch, and in any case at aOuterDeadline (a clock reading; 0: none), so that the run's time limit holds even
// without the method switch.
bool TryRecursivePartitionCandidate(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                                    const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                                    TGuillotineSolution& aSolution, bool aVerticalFirst, std::int32_t aForcedInputIndex,
                                    std::int32_t aForcedOrient, std::int32_t aWidth, std::int32_t aTimeMs,
                                    const TGuillotineClock& aClock, std::int64_t aOuterDeadline = 0);

// Puts work pieces into the room to the right of placements, inside the column their X starts; aGap is the
// distance kept after each placement. A spot is taken only when the layout with it can still be cut (depth limit,
// release order of ordered groups, smallest part). Placed work pieces leave aWork.
void FillBesidePlacements(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                          const std::vector<TGuillotineDefect>& aDefects, std::int32_t aGap,
                          std::vector<TWorkPiece>& aWork, TGuillotineSolution& aSolution);

// Places a work piece as PlaceWorkPiece does, its placements at cut depth aDepth.
bool PlaceWorkPieceAtDepth(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                           const std::vector<TGuillotineDefect>& aDefects, std::int32_t aX, std::int32_t aY,
                           bool aTurned, std::int32_t aDepth, const TWorkPiece& aWorkPiece,
                           TGuillotineSolution& aSolution);

}  // namespace g2d
