/*
 * Turns a list of boxes into linked cells and grows rectangles of whole cells from them.
 * KvBuildCellSet has to run first, since growth moves along the links it sets. KvGrowTry then
 * shuffles the seeds and lets one Growing at a time choose a side, take its strip and update the
 * strips beside it until all four sides are closed. The shared state is the Used flag of the
 * cells, which keeps accepted rectangles apart and must be cleared before the set serves another
 * try.
 */
#include "uKvCellGrowth.h"

#include <algorithm>
#include <limits>

namespace {

// Marks a side that cannot grow. Totals start at 0 and add up cell areas, so this lowest value
// stands apart from a real total.
constexpr int64_t theClosed = std::numeric_limits<int64_t>::min();

enum Corner { NorthEast = 0, NorthWest = 1, SouthEast = 2, SouthWest = 3 };

// Start and End name the corner cells behind the first and last entry of a side's strip; Walk is
// the index into Links that leads from one to the other.
struct SideWiring {
  Corner Start;
  Corner End;
  int Walk;
};

// North and south walk east along their side, east and west walk south.
constexpr SideWiring theWiring[4] = {
    {NorthWest, NorthEast, 1}, {NorthEast, SouthEast, 2}, {SouthWest, SouthEast, 1}, {NorthWest, SouthWest, 2}};

// Holds bare pointers, so the cell set must outlive it. The strip of an open side has one outer
// cell per row or column of the rectangle, and its total is their summed area.
class Growing {
 public:
  explicit Growing(const KvCellPtr& aSeed) : theBox(aSeed->Box) {
    theCovered.push_back(aSeed.get());
    theCorners.fill(aSeed.get());
    for (int lSide = 0; lSide < 4; ++lSide) Compute(lSide);
  }

  void Grow(int aFlag, std::mt19937& aRandom);
  const KvIntBox& Box() const { return theBox; }
  void Free() {
    for (KvCell* lCell : theCovered) lCell->Used = false;
  }

 private:
  int32_t Length(int aSide) const { return aSide % 2 == 0 ? theColumns : theRows; }
  static KvCell* Neighbour(KvCell* aCell, int aDirection) {
    const KvCellPtr lNext = aCell->Links[static_cast<size_t>(aDirection)].lock();
    return lNext ? lNext.get() : nullptr;
  }
  void Close(int aSide) {
    theStrips[aSide].clear();
    theTotals[aSide] = theClosed;
  }
  void Compute(int aSide);
  void Extend(int aSide, KvCell* aFrom, bool aToFront);
  void Take(int aSide);
  int Choose(int aFlag, std::mt19937& aRandom) const;

  KvIntBox theBox;
  std::vector<KvCell*> theCovered;
  std::array<KvCell*, 4> theCorners{};
  int32_t theRows = 1;
  int32_t theColumns = 1;
  std::array<std::vector<KvCell*>, 4> theStrips;
  std::array<int64_t, 4> theTotals{};
};

// Steps along the edge cells from the Start corner and gathers the outer neighbour of each. One
// missing or used neighbour closes the whole side, so no partial strip is left behind.
void Growing::Compute(int aSide) {
  theStrips[aSide].clear();
  theTotals[aSide] = 0;
  KvCell* lCurrent = theCorners[theWiring[aSide].Start];
  while (static_cast<int32_t>(theStrips[aSide].size()) < Length(aSide)) {
    KvCell* lNext = lCurrent ? Neighbour(lCurrent, aSide) : nullptr;
    if (!lNext || lNext->Used) return Close(aSide);
    theStrips[aSide].push_back(lNext);
    theTotals[aSide] += lNext->Box.Area;
    lCurrent = Neighbour(lCurrent, theWiring[aSide].Walk);
  }
}

// Adds one cell to an open strip instead of rebuilding it. The end matters because Take reads the
// new corners from front and back: after a step north, the east strip, listed from north to south,
// gets its new cell at the front.
void Growing::Extend(int aSide, KvCell* aFrom, bool aToFront) {
  if (theTotals[aSide] == theClosed) return;
  KvCell* lNext = aFrom ? Neighbour(aFrom, aSide) : nullptr;
  if (!lNext || lNext->Used) return Close(aSide);
  if (aToFront) {
    theStrips[aSide].insert(theStrips[aSide].begin(), lNext);
  } else {
    theStrips[aSide].push_back(lNext);
  }
  theTotals[aSide] += lNext->Box.Area;
}

void Growing::Take(int aSide) {
  std::vector<KvCell*>& lStrip = theStrips[aSide];
  for (KvCell* lCell : lStrip) {
    lCell->Used = true;
    theCovered.push_back(lCell);
  }
  // The corners move before the strip is cleared and before Compute, which starts from them. With
  // a single column the strip has one cell, which becomes both corners.
  theCorners[theWiring[aSide].Start] = lStrip.front();
  theCorners[theWiring[aSide].End] = lStrip.back();
  lStrip.clear();
  (aSide % 2 == 0 ? theRows : theColumns) += 1;
  const KvIntBox& lOuter = theCorners[theWiring[aSide].Start]->Box;
  if (aSide == 0) theBox.MaxY = lOuter.MaxY;
  if (aSide == 1) theBox.MaxX = lOuter.MaxX;
  if (aSide == 2) theBox.MinY = lOuter.MinY;
  if (aSide == 3) theBox.MinX = lOuter.MinX;
  Compute(aSide);
  // The sides beside the taken one gain the cell beyond their new corner.
  if (aSide == 1) {
    Extend(0, theCorners[NorthEast], false);
    Extend(2, theCorners[SouthEast], false);
  } else if (aSide == 2) {
    Extend(1, theCorners[SouthEast], false);
    Extend(3, theCorners[SouthWest], false);
  } else if (aSide == 0) {
    Extend(1, theCorners[NorthEast], true);
    Extend(3, theCorners[NorthWest], true);
  } else {
    Extend(0, theCorners[NorthWest], true);
    Extend(2, theCorners[SouthWest], true);
  }
}

int Growing::Choose(int aFlag, std::mt19937& aRandom) const {
  if (aFlag == 0) {
    int lBest = -1;
    // The strict comparison keeps the first of equal totals: with 50, 80, 80 and a closed west
    // side the result is 1.
    for (int lSide = 0; lSide < 4; ++lSide)
      if (theTotals[lSide] != theClosed && (lBest < 0 || theTotals[lSide] > theTotals[lBest])) lBest = lSide;
    return lBest;
  }
  std::array<int, 4> lSides{0, 1, 2, 3};
  // At least three values are drawn even when every side is closed, so returning early would
  // change what the shared generator gives to later seeds.
  for (uint32_t lI = 1; lI < 4; ++lI) {
    const uint32_t lJ = KvBoundedDraw(aRandom, lI + 1);
    if (lJ != lI) std::swap(lSides[lI], lSides[lJ]);
  }
  for (int lSide : lSides)
    if (theTotals[lSide] != theClosed) return lSide;
  return -1;
}

void Growing::Grow(int aFlag, std::mt19937& aRandom) {
  for (int lSide = Choose(aFlag, aRandom); lSide >= 0; lSide = Choose(aFlag, aRandom)) Take(lSide);
}

}  // namespace

uint32_t KvBoundedDraw(std::mt19937& aRandom, uint32_t aCount) {
  for (;;) {
    // For aCount 3, 4294967295 / 3 is 1431655765 with remainder 0, so just the value 4294967295 is
    // refused. For 4 the remainder is 3, the range divides evenly and the first draw is taken.
    const uint32_t lValue = static_cast<uint32_t>(aRandom());
    if (lValue / aCount < 4294967295u / aCount || 4294967295u % aCount == aCount - 1) return lValue % aCount;
  }
}

KvCellSet KvBuildCellSet(const std::vector<KvIntBox>& aBoxes, int64_t aMinCellOne, int64_t aMinCellTwo) {
  KvCellSet lSet;
  lSet.MinCellOne = aMinCellOne;
  lSet.MinCellTwo = aMinCellTwo;
  for (const KvIntBox& lBox : aBoxes) lSet.Cells.push_back(std::make_shared<KvCell>(KvCell{lBox, false, {}}));
  std::vector<KvCellPtr>& lCells = lSet.Cells;
  // Two stable sorts, minor key first, order the cells by far y and then by right x, which puts
  // cells of one row next to each other in the list.
  std::stable_sort(lCells.begin(), lCells.end(),
                   [](const KvCellPtr& aA, const KvCellPtr& aB) { return aA->Box.MaxX < aB->Box.MaxX; });
  std::stable_sort(lCells.begin(), lCells.end(),
                   [](const KvCellPtr& aA, const KvCellPtr& aB) { return aA->Box.MaxY < aB->Box.MaxY; });
  for (size_t lIndex = 0; lIndex + 1 < lCells.size(); ++lIndex) {
    const KvCellPtr& lR = lCells[lIndex];
    const KvCellPtr& lS = lCells[lIndex + 1];
    if (lR->Box.MaxY == lS->Box.MaxY && lR->Box.MinY == lS->Box.MinY && lR->Box.MaxX == lS->Box.MinX) {
      lR->Links[1] = lS;
      lS->Links[3] = lR;
    }
  }
  // Stability keeps the far y order among equal right x, so stacked cells become list neighbours.
  // The links refer to cells, not positions, and survive the reordering.
  std::stable_sort(lCells.begin(), lCells.end(),
                   [](const KvCellPtr& aA, const KvCellPtr& aB) { return aA->Box.MaxX < aB->Box.MaxX; });
  for (size_t lIndex = 0; lIndex + 1 < lCells.size(); ++lIndex) {
    const KvCellPtr& lR = lCells[lIndex];
    const KvCellPtr& lS = lCells[lIndex + 1];
    if (lR->Box.MaxX == lS->Box.MaxX && lR->Box.MinX == lS->Box.MinX && lR->Box.MaxY == lS->Box.MinY) {
      lR->Links[0] = lS;
      lS->Links[2] = lR;
    }
  }
  for (size_t lIndex = 0; lIndex < lCells.size(); ++lIndex) lSet.Order.push_back(static_cast<int32_t>(lIndex));
  return lSet;
}

std::vector<KvRect> KvGrowTry(KvCellSet& aSet, int aFlag, std::mt19937& aRandom) {
  std::vector<int32_t>& lOrder = aSet.Order;
  for (uint32_t lI = 1; lI < lOrder.size(); ++lI) {
    const uint32_t lJ = KvBoundedDraw(aRandom, lI + 1);
    if (lJ != lI) std::swap(lOrder[lI], lOrder[lJ]);
  }
  std::vector<Growing> lAccepted;
  const int64_t lSmall = std::min(aSet.MinCellOne, aSet.MinCellTwo);
  const int64_t lLarge = std::max(aSet.MinCellOne, aSet.MinCellTwo);
  for (int32_t lIndex : lOrder) {
    const KvCellPtr& lSeed = aSet.Cells[static_cast<size_t>(lIndex)];
    if (lSeed->Used) continue;
    // The constructor covers the seed without marking it, so it is marked here.
    lSeed->Used = true;
    Growing lRectangle(lSeed);
    lRectangle.Grow(aFlag, aRandom);
    const int64_t lW = lRectangle.Box().MaxX - lRectangle.Box().MinX;
    const int64_t lH = lRectangle.Box().MaxY - lRectangle.Box().MinY;
    // With minimums 500 and 1000, a box of 1200 by 500 passes in either orientation, while 600 by
    // 900 fails on its longer side.
    if (std::min(lW, lH) >= lSmall && std::max(lW, lH) >= lLarge) {
      lAccepted.push_back(std::move(lRectangle));
    } else {
      lRectangle.Free();
    }
  }
  std::vector<KvRect> lRects;
  // Accepted rectangles hold their cells until every seed has been tried. A return before this
  // loop would leave those cells used for the next try.
  for (Growing& lRectangle : lAccepted) {
    const KvIntBox& lBox = lRectangle.Box();
    const double lTop = static_cast<double>(lBox.MaxY) * 0.01;
    const double lRight = static_cast<double>(lBox.MaxX) * 0.01;
    const double lBottom = static_cast<double>(lBox.MinY) * 0.01;
    const double lLeft = static_cast<double>(lBox.MinX) * 0.01;
    lRects.push_back({lTop, lRight, lBottom, lLeft, (lRight - lLeft) * (lTop - lBottom)});
    lRectangle.Free();
  }
  return lRects;
}
