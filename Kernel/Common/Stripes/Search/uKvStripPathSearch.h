// The depth-first search over sequences of stripes laid one after another along the sheet: each node's stripes are
// built when the node is first reached, every path that cannot grow is judged against the search's best, and
// states reached before (the same stripes in another order) or that cannot beat the best are skipped.
#pragma once

#include <cstdint>
#include <vector>

#include "Stripes/Model/uKvStripTypes.h"

class TKvStripOptimizer;

class TKvStripPathSearch {
 public:
  TKvStripPathSearch(TKvStripOptimizer& aOpt, const std::vector<strip::TStripeCandidate>& aRoots,
                     strip::TBuildScratch& aScratch);

  // Takes root candidates from the optimiser's shared queue until it is empty, a cancellation is requested or the
  // time is up.
  void Run();

 private:
  struct TNode {
    std::vector<std::int32_t> UsedPieces;
    std::int32_t UsedWidth = 0;
    std::int64_t UsedArea = 0;
    std::int32_t StripeCount = 0;
    bool HasCands = false;
    std::vector<strip::TStripeCandidate> Cands;
    std::int32_t NextIndex = 0;
  };

  bool TimeUp() const;
  // The suspension handshake and the cancel flag; true when the root is to be left.
  bool PollStop(std::uint64_t aIteration);
  void UpdateSheetTier(std::int32_t aDepth);
  void SearchRoot(const strip::TStripeCandidate& aRoot);
  // One step from the node at aDepth: builds its stripes or descends into the next one; false when it is done.
  void Step(std::int32_t& aDepth);
  void Descend(std::int32_t& aDepth, const strip::TStripeCandidate& aCand, std::int32_t aIndex);
  bool Pruned(const TNode& aNode, const strip::TStripeCandidate& aCand) const;
  bool Visited(const TNode& aChild);
  void Evaluate(const TNode& aNode, std::int32_t aDepth);
  std::int64_t Occupied(const TNode& aNode) const;
  bool Heavy(const strip::TStripeCandidate& aCand) const;

  TKvStripOptimizer& o;
  const std::vector<strip::TStripeCandidate>& theRoots;
  strip::TBuildScratch& theScratch;
  std::vector<TNode> theStack;
  std::vector<strip::TStripeCandidate> thePath;
  std::vector<std::int32_t> theChoices;
  strip::TUInt128HashSet theVisited;
  std::uint64_t theIterations = 0;
  bool theCancelled = false;
};
