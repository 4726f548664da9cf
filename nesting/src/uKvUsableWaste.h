// The usable waste rectangles of a layout: the free area of the sheet without slivers, each free region cut into
// cells, rectangles of whole cells grown in several random tries, and per region the try that the caller's score
// values highest.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "uKvNestingTypes.h"

// What the search reads of a run.
struct KvWasteInput {
  double Gap = 0.0;
  double MinShorterSide = 0.0;
  double MinLongerSide = 0.0;
  // Widened by the gap on every side, and the defects narrowed by it.
  KvRect Usable;
  std::vector<KvRect> Defects;
  // 100 x (2 x gap + minimum side), in hundredths of the length unit.
  int64_t MinShorterCell = 0;
  int64_t MinLongerCell = 0;
};

// The kept rectangles of every free region, shrunk by the gap: each lies inside the sheet without its edging and
// keeps the spacing from the placed outlines (given grown by the gap) and from the defects. No rectangle and no
// score call when the usable rectangle is smaller than the minimum sizes. A score that is not a finite number
// at least 0 counts as 0; without a score callback every rectangle is worth its area.
// The free regions: the usable rectangle without the staircases of the placed outlines (step aStep) and the
// defects, slivers thinner than 2 units and parts narrower than the minimum shorter side plus twice the gap
// removed, regions with holes cut open by vertical lines through their holes. Counter-clockwise rings.
KvPaths KvFreeRegions(const KvWasteInput& aInput, const std::vector<KvPaths>& aObstacles);

std::vector<KvRect> KvUsableWasteRectangles(const KvWasteInput& aInput, const std::vector<KvPaths>& aObstacles,
                                            std::mt19937& aRandom, const std::function<double(double, double)>& aScore);
