// Rectangles of whole cells: the cells of a free region linked to their neighbours in the four compass directions,
// and the try of the waste search that grows a rectangle from every free seed cell, in a shuffled order, strip by
// strip until no side can grow, keeping those that reach the minimum sizes. A side once closed stays closed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "uKvNestingTypes.h"
#include "uKvOrthogonalOutline.h"

struct KvCell {
  KvIntBox Box;
  bool Used = false;
  // North, east, south, west; weak, within one cell set.
  std::array<std::weak_ptr<KvCell>, 4> Links;
};

using KvCellPtr = std::shared_ptr<KvCell>;

// The cells of one region with their links and the seed order, which every try shuffles further.
struct KvCellSet {
  std::vector<KvCellPtr> Cells;
  std::vector<int32_t> Order;
  int64_t MinCellOne = 0;
  int64_t MinCellTwo = 0;
};

// A value drawn evenly from 0 to aCount - 1 (aCount > 0): 32-bit values are drawn until one lies below the largest
// multiple of aCount, so that every remainder is equally likely.
uint32_t KvBoundedDraw(std::mt19937& aRandom, uint32_t aCount);

// The cells linked east-west where they touch along their whole height (same near and far y), north-south where
// they touch along their whole width (same left and right x): a strip of linked cells is then always a rectangle.
// The list ends ordered by right x, then far y.
KvCellSet KvBuildCellSet(const std::vector<KvIntBox>& aBoxes, int64_t aMinCellOne, int64_t aMinCellTwo);

// One try: seeds shuffled, a rectangle grown from every free seed (flag 0: the side with the largest strip area,
// the first of equal ones; flag 1: a random open side), accepted when its shorter side reaches the smaller minimum
// and its longer side the larger one. The accepted rectangles in length units (top, right, bottom, left, area);
// every cell is free again afterwards.
std::vector<KvRect> KvGrowTry(KvCellSet& aSet, int aFlag, std::mt19937& aRandom);
