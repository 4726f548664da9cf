// The search that moves placed pieces. Below the height of the best layout so far, the pieces may overlap; one
// piece at a time moves to the position and orientation where it overlaps the others least, each pair's overlap
// weighted, and the pairs that keep overlapping weigh more after every round (guided local search). The overlap of
// a pair is how deep the one's reference point lies inside their no-fit polygon. Once no pair overlaps, the layout
// is confirmed by clipping the outlines, handed out, and the height is lowered again. When only a small overlap is
// left and will not go away, the pieces are jammed against each other by the margin they keep while they move: the
// attempt goes on with a smaller margin. When the overlap does not go away, the search goes back to the best layout
// and lowers the height by less.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>

#include "uKvPlacement.h"

struct KvOverlapSearchHooks {
  // Asked before every move; the search ends when it gives false.
  std::function<bool()> GoOn;
  // Each layout without overlap lower than the ones before.
  std::function<void(const KvLayout&)> Found;
};

// Lowers the layout of the placed pieces of a start layout without overlap. Only the pieces placed there take
// part, in the orientations that were not found unplaceable there. The layouts handed out hold the pieces in the
// start layout's order; they have no occupied parts or regions.
class KvOverlapSearch {
 public:
  KvOverlapSearch(const KvPlacementSheet& aSheet, KvLayout aStart, std::mt19937& aRandom, KvOverlapSearchHooks aHooks);
  ~KvOverlapSearch();
  KvOverlapSearch(const KvOverlapSearch&) = delete;
  KvOverlapSearch& operator=(const KvOverlapSearch&) = delete;

  enum class Outcome { Lower, NotLower, Ended };
  // One attempt at a lower height, from the lowest layout so far: a lower layout was found (and handed out), none
  // was, or a hook has ended the search (as it ends a search without pieces).
  Outcome Attempt();
  // Goes on from another start layout without overlap (one a search of another kind has found), keeping how far
  // below the lowest layout the attempts go.
  void Restart(KvLayout aStart);
  // The points handed to the clipping so far, and a share of the points of the overlap tests: a measure of the
  // time spent that does not depend on the machine.
  uint64_t Work() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> theImpl;
};

// How deep the point lies inside the region (outer rings and holes, either sense of rotation, within aBounds): the
// distance to the nearest edge when it is inside, else 0.
double KvDepthInside(const KvPaths& aRegion, const KvBounds& aBounds, KvPoint aPoint);
