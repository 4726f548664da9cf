// The reuse strip layouts of the guillotine optimiser, for light demand: a strip of offcut size is kept free along
// the right or the bottom edge, the stripes plan the pieces on the rest of the sheet, and the strip comes back as
// one reusable offcut behind a single full-length cut. The pass tries a list of strip sizes, each with every cut
// order and several piece orders, and judges each layout against a post-processed copy of the best so far.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Guillotine2D/Model/uKvGuillotine2DTypes.h"

namespace g2d {

constexpr const char* cReuseStripMessage = "preallocated reuse strip candidate";

// The layout with a strip of aStripSize along the right edge (aAlongRight) or the bottom edge, aReuseSpan being
// the strip's least useful length ("preallocated reuse strip candidate"); false without one. aSolution is then
// cleared.
bool BuildPreallocatedReuseStripCandidate(const TGuillotineConfig& aConfig,
                                          const std::vector<TGuillotinePiece>& aPieces,
                                          const std::vector<TGuillotineDefect>& aDefects,
                                          const TGuillotineScorer& aScorer, TGuillotineSolution& aSolution,
                                          bool aAlongRight, std::int32_t aStripSize, std::int32_t aReuseSpan);

// The strip sizes a pass tries, in their order: those of the configured size strategy, then, when aBest is a
// finished layout, those that would fill the room beside it on each side the pass uses. Empty when the pass does
// not run (no reusable sizes, no usable area, no side).
std::vector<std::int32_t> ReuseStripSizes(const TGuillotineConfig& aConfig, const TGuillotineSolution* aBest);

// The acceptance of the pass: a strip layout replaces the best only when it places as many pieces and as much
// piece area as the best after its final improvement passes, and scores higher (or level with less waste).
class TReuseStripAcceptance {
 public:
  // The best has changed outside: its improved copy is made again when next needed.
  void Invalidate() { theCurrent = false; }
  // Whether aBest changed (to aCandidate, or to its own improved copy).
  bool Consider(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer, bool& aHasBest,
                TGuillotineSolution& aBest, const TGuillotineSolution& aCandidate);

 private:
  bool theCurrent = false;
  TGuillotineSolution theReference;
};

// What the pass needs of the run that holds it.
struct TReuseStripPassHooks {
  // The run's time limit or cancellation has come.
  std::function<bool()> StopRequested;
  // Lets a suspension happen between two layouts; returns its argument.
  std::function<bool(bool)> Passed;
  // Offers a built layout to the run's acceptance.
  std::function<void(const TGuillotineSolution&)> Consider;
};

// The pass over the sizes, both sides, the cut orders and piece orders; aBest is the best layout so far (nullptr:
// none).
void RunReuseStripPass(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                       const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                       const TGuillotineSolution* aBest, const TReuseStripPassHooks& aHooks);

}  // namespace g2d
