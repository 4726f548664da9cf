// The checks every plan of the guillotine optimiser goes through, the cut builder that turns placements into
// ordered guillotine cuts, waste and reusable waste, and the figures and score of a finished layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Guillotine2D/Model/uKvGuillotine2DTypes.h"

namespace g2d {

// ---- Plan checks -------------------------------------------------------------------------------------------------
// They never raise on a bad plan: they return false and leave the reason in the solution's MessageText.

bool TryAddPlacement(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                     const std::vector<TGuillotineDefect>& aDefects, const TGuillotinePlacement& aPlacement,
                     TGuillotineSolution& aSolution);
// Replaces the placement at aIndex when the new one passes the checks against all the others.
bool ReplacePlacement(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                      const std::vector<TGuillotineDefect>& aDefects, const TGuillotinePlacement& aPlacement,
                      std::size_t aIndex, TGuillotineSolution& aSolution);
// Places every child of a work piece at (aX, aY), turned with it when aTurned: all of them or none.
bool PlaceWorkPiece(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                    const std::vector<TGuillotineDefect>& aDefects, std::int32_t aX, std::int32_t aY, bool aTurned,
                    const TWorkPiece& aWorkPiece, TGuillotineSolution& aSolution);
bool TryAddWaste(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                 TGuillotineSolution& aSolution, bool aReusable, const TGuillotineWaste& aWaste);
// Back to "planning": cuts, waste and figures dropped; placements and counters kept.
void InvalidatePlan(TGuillotineSolution& aSolution);
// The first piece of that id, compared without regard to case; nullptr when there is none.
const TGuillotinePiece* FindPiece(const std::vector<TGuillotinePiece>& aPieces, const std::string& aId);
bool SameId(const std::string& aA, const std::string& aB);
void AddCutUnique(TGuillotineSolution& aSolution, TGuillotineCutOrientation aOrientation, std::int32_t aPosition,
                  std::int32_t aStart, std::int32_t aEnd, std::int32_t aDepth, bool aIsEdgeCut);
// One id per demanded unit that has no placement.
void RecordUnplacedIds(const std::vector<TGuillotinePiece>& aPieces, TGuillotineSolution& aSolution);
bool AtLeastSize(std::int32_t aLength, std::int32_t aWidth, std::int32_t aMinLength, std::int32_t aMinWidth);
bool WithinSize(std::int32_t aLength, std::int32_t aWidth, std::int32_t aMaxLength, std::int32_t aMaxWidth);
TGuillotineWasteClass ReusableClass(const TGuillotineConfig& aConfig, std::int32_t aLength, std::int32_t aWidth);

// ---- Cuts and waste ----------------------------------------------------------------------------------------------

// Builds the cuts, waste and reusable waste of the solution's placements and proves the layout can be cut: on
// success Status "ok" with metrics; on failure ConstructionFailed with the reason in MessageText (and the piece to
// blame in ConstructionFailedPieceId where there is one). aSearch lets the cut-plan search and the cut-order
// variants run, aVariants tries the other cut orders after a successful build, aExact lets the cut-plan search
// choose a segment's first action.
void BuildWasteAndCuts(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                       const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aSolution, bool aSearch,
                       bool aVariants, bool aExact);
// The release order of ordered piece groups along the solution's cuts; false with the reason in aMessage.
bool CheckOrderSequence(const TGuillotineConfig& aConfig, const TGuillotineSolution& aSolution, std::string& aMessage);
// The calls after which the exhaustive cut-plan search gives up on a segment.
constexpr std::int32_t cCutPlanSearchCallLimit = 20000;

// ---- Evaluation --------------------------------------------------------------------------------------------------

void ComputeMetrics(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                    const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aSolution);
void ApplyScore(const TGuillotineConfig& aConfig, const TGuillotineScorer& aScorer, TGuillotineSolution& aSolution);

// The weights of a built-in criterion (the custom one has none of its own).
TGuillotineScoreCriteria DefaultCriteria(TGuillotineBestSolutionCriterion aCriterion);
// The sum of the nine clamped score terms; higher is better. Note = Score.
void DefaultScore(const TGuillotineConfig& aConfig, const TGuillotineScoreMetrics& aMetrics,
                  TGuillotineScoreBreakdown& aBreakdown);

}  // namespace g2d
