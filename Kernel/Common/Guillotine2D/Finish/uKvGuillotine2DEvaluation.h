// How a planned guillotine layout becomes a finished, scored solution, how two solutions compare, and the passes
// that try to improve a finished one (merged waste, repacked strips and rows, pieces slid to the far edges).
#pragma once

#include <cstdint>
#include <vector>

#include "Guillotine2D/Model/uKvGuillotine2DTypes.h"

namespace g2d {

// Builds the cuts and waste unless they were built for this very layout (the signature), fills the metrics against
// the registered unfiltered piece list and the score; "ok" and true on success. On a failed build false; the
// failure reaches aSolution only while it is still "planning". aSearch lets the cut builder search, aExact lets
// it search a segment's first action.
bool EvaluateSolution(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                      const std::vector<TGuillotineDefect>& aDefects, bool aSearch, bool aExact,
                      TGuillotineSolution* aSolution, const TGuillotineScorer& aScorer);
// The 64-bit hash of everything the cuts of a layout depend on; never 0.
std::uint64_t ComputeCutsSignature(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                                   const TGuillotineSolution& aSolution, bool aSearch, bool aExact);
// The unplaced ids of aSolution counted again against aPieces (one per demanded unit without a placement), and its
// counters: aCandidates pieces considered, the placed and the unplaced ones.
void RecordCandidateCounts(const std::vector<TGuillotinePiece>& aPieces, std::int32_t aCandidates,
                           TGuillotineSolution& aSolution);
// aA is better than aB: a higher note (beyond 0.0001), or level notes and less waste.
bool IsBetterSolution(const TGuillotineSolution& aA, const TGuillotineSolution& aB);

// Joins neighbouring waste rectangles that no cut separates, never a reusable one into pure waste.
void MergeAdjacentWaste(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                        TGuillotineSolution& aSolution);

// The improvement passes: each replaces aSolution only by a better evaluated solution.
void MergeWastePostProcess(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                           const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aSolution,
                           const TGuillotineScorer& aScorer);
void TryStripOrientationPack(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                             const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aSolution,
                             const TGuillotineScorer& aScorer);
void TryRowRepackForLayoutQuality(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                                  const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aSolution,
                                  const TGuillotineScorer& aScorer);
void TrySlidePlacementsToFarEdges(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                                  const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aSolution,
                                  const TGuillotineScorer& aScorer);

}  // namespace g2d
