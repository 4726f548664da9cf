#include "uKvOverlapSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uKvCellGrowth.h"
#include "uKvFeasibleRegion.h"
#include "uKvFixedPolygons.h"
#include "uKvPathGeometry.h"
#include "uKvShapePreparation.h"

namespace {

bool IsInside(const KvPaths& aRegion, KvPoint aPoint) {
  bool lInside = false;
  for (const KvPath& lPath : aRegion) {
    const size_t lCount = lPath.size();
    if (lCount < 3) continue;
    for (size_t lIndex = 0, lPrevious = lCount - 1; lIndex < lCount; lPrevious = lIndex++) {
      const KvPoint& lA = lPath[lIndex];
      const KvPoint& lB = lPath[lPrevious];
      if ((lA.Y > aPoint.Y) != (lB.Y > aPoint.Y) && aPoint.X < (lB.X - lA.X) * (aPoint.Y - lA.Y) / (lB.Y - lA.Y) + lA.X)
        lInside = !lInside;
    }
  }
  return lInside;
}

double DistanceToEdges(const KvPaths& aRegion, KvPoint aPoint) {
  double lBest = std::numeric_limits<double>::max();
  for (const KvPath& lPath : aRegion) {
    const size_t lCount = lPath.size();
    for (size_t lIndex = 0, lPrevious = lCount - 1; lIndex < lCount; lPrevious = lIndex++) {
      const KvPoint& lA = lPath[lPrevious];
      const KvPoint& lB = lPath[lIndex];
      const double lDx = lB.X - lA.X;
      const double lDy = lB.Y - lA.Y;
      const double lLength = lDx * lDx + lDy * lDy;
      double lT = lLength > 0.0 ? ((aPoint.X - lA.X) * lDx + (aPoint.Y - lA.Y) * lDy) / lLength : 0.0;
      lT = std::clamp(lT, 0.0, 1.0);
      const double lX = lA.X + lT * lDx - aPoint.X;
      const double lY = lA.Y + lT * lDy - aPoint.Y;
      lBest = std::min(lBest, lX * lX + lY * lY);
    }
  }
  return lBest == std::numeric_limits<double>::max() ? 0.0 : std::sqrt(lBest);
}

// A uniform draw from [0, 1), the same from every standard library.
double UnitDraw(std::mt19937& aRandom) { return static_cast<double>(aRandom()) / 4294967296.0; }

struct Nfp {
  std::shared_ptr<const KvPaths> Paths;
  KvBounds Bounds;
  uint64_t Points = 0;
};

uint64_t PointCount(const KvPaths& aPaths) {
  uint64_t lCount = 0;
  for (const KvPath& lPath : aPaths) lCount += lPath.size();
  return lCount;
}

// An oriented shape that pieces of the search may take.
struct Oriented {
  const KvShape* Shape = nullptr;
  KvShapeOrientation Orientation;
  std::string Key;
  std::shared_ptr<const KvPaths> Outline;
  KvPoint Reference;
  KvBounds Bounds;
  // The positions of the reference point on the sheet clear of the defects, and those at which the outline
  // overlaps a defect or comes closer than the margin (of the first and of the squeezed level).
  std::shared_ptr<const KvPaths> Region;
  Nfp Defects[2];
  double Extent = 0.0;
};

// A piece of the search: its placement in the start layout, the oriented shapes it may take, the one it takes and
// where its reference point lies.
struct Item {
  const KvPlacement* Source = nullptr;
  std::vector<size_t> Choices;
  size_t Oriented = 0;
  KvPoint Position;
};

// How much lower than the best layout the first attempt goes, and the least step, as parts of its height.
constexpr double theFirstStep = 0.02;
constexpr double theLeastStep = 0.001;
// Rounds without a lower total overlap before the height of an attempt is raised, and how often it is raised (by
// half of what the attempt took) before the attempt is given up.
constexpr int theStallRounds = 40;
constexpr int theRaises = 3;
// Positions drawn over the whole range and near the piece, per orientation, when no position is free.
constexpr int theWideDraws = 24;
constexpr int theNearDraws = 24;
// The moves an item makes without looking for a free position after it found none.
constexpr int theFreeSkipsAfterNone = 3;
// The least step of the downhill walk, as a part of the piece's extent.
constexpr double theLeastWalk = 1e-8;
// The overlap (a depth, in the unit of length) that counts as none, absolute like the other tolerances of the
// library; and the margin every no-fit polygon is grown by, larger, so that a layout whose depths are all within
// the tolerance has pieces that lie apart.
constexpr double theOverlapTolerance = 2e-4;
constexpr double theMargin = 2.0 * theOverlapTolerance;
// Stuck with a total overlap at most this, the pieces are jammed in a chain, each pressing on the next by about the
// margin: the attempt goes on with the margin and the tolerance divided by the squeeze, so that the pieces may lie
// that much closer.
constexpr double theSqueezeTotal = 0.05;
constexpr double theSqueeze = 8.0;
constexpr double theMargins[2] = {theMargin, theMargin / theSqueeze};
// The overlap area a confirmed layout may show between two outlines (the orbit's own tolerance).
constexpr double theAreaTolerance = 1e-4;
// A point of an overlap test costs about this part of a point handed to the clipping.
constexpr uint64_t theScanShare = 20;

class Search {
 public:
  Search(const KvPlacementSheet& aSheet, const KvLayout& aStart, std::mt19937& aRandom,
         const KvOverlapSearchHooks& aHooks);
  // Takes the pieces of the start layout (which may have changed) as the best layout so far.
  void Reset();
  KvOverlapSearch::Outcome Step();
  uint64_t Work() const { return theWork; }

 private:
  size_t OrientedIndex(const KvShape& aShape, const KvShapeOrientation& aOrientation);
  const Nfp& PairNfp(size_t aStationary, size_t aOrbiting);
  KvPoint Shift(const Item& aItem) const;
  double Top(const std::vector<Item>& aItems) const;
  double PairDepth(size_t aFixed, size_t aOriented, KvPoint aPosition);
  double SheetDepth(size_t aOriented, KvPoint aPosition) const;
  double Cost(size_t aItem, size_t aOriented, KvPoint aPosition);
  void Refresh(size_t aItem);
  double Overlap(size_t aItem) const;
  double Total() const;
  bool FreeMove(size_t aItem);
  bool TriedFreeMove(size_t aItem);
  void DrawnMove(size_t aItem);
  double Descend(size_t aItem, size_t aOriented, KvPoint& aPosition, double aCost);
  void RaiseWeights();
  bool SetLimit(double aLimit);
  bool Attempt(double aLimit, double aBestTop);
  bool Confirmed() const;
  KvLayout Layout() const;

  const KvPlacementSheet& theSheet;
  const KvLayout& theStart;
  std::mt19937& theRandom;
  const KvOverlapSearchHooks& theHooks;
  bool theEnded = false;
  double theStep = theFirstStep;
  uint64_t theWork = 0;
  std::vector<Oriented> theOriented;
  std::map<std::string, size_t> theOrientedIndex;
  // By level: the first, and the squeezed one with the smaller margin.
  std::vector<std::optional<Nfp>> theNfps[2];
  int theLevel = 0;
  double theTolerance = theOverlapTolerance;
  std::vector<Item> theBest;
  std::vector<Item> theItems;
  // The inner-fit ranges of the oriented shapes below the height of the attempt.
  std::vector<std::optional<KvInnerFit>> theFits;
  // Pair depths and weights by item pair (n x n), the sheet's by item.
  std::vector<double> theDepths;
  std::vector<double> theWeights;
  std::vector<double> theSheetDepths;
  std::vector<double> theSheetWeights;
  // By item: how many of its next moves go without looking for a free position, after it found none.
  std::vector<int> theFreeSkips;
};

Search::Search(const KvPlacementSheet& aSheet, const KvLayout& aStart, std::mt19937& aRandom,
               const KvOverlapSearchHooks& aHooks)
    : theSheet(aSheet), theStart(aStart), theRandom(aRandom), theHooks(aHooks) {
  Reset();
}

void Search::Reset() {
  theBest.clear();
  for (const KvPlacement& lPlacement : theStart.Pieces) {
    Item lItem;
    lItem.Source = &lPlacement;
    lItem.Oriented = OrientedIndex(*lPlacement.Shape, lPlacement.Orientation);
    for (const KvShapeOrientation& lOrientation :
         lPlacement.Shape->Orientations[static_cast<size_t>(theSheet.GrainKind)]) {
      if (theStart.UnplaceableOrientations.count(KvShapeKey(lPlacement.Shape->Id, lOrientation.Key))) continue;
      const size_t lIndex = OrientedIndex(*lPlacement.Shape, lOrientation);
      if (!theOriented[lIndex].Region->empty()) lItem.Choices.push_back(lIndex);
    }
    if (std::find(lItem.Choices.begin(), lItem.Choices.end(), lItem.Oriented) == lItem.Choices.end())
      lItem.Choices.push_back(lItem.Oriented);
    const Oriented& lOriented = theOriented[lItem.Oriented];
    lItem.Position = {lPlacement.X + lOriented.Reference.X, lPlacement.Y + lOriented.Reference.Y};
    theBest.push_back(std::move(lItem));
  }

  // The no-fit polygons made so far are kept while no oriented shape is new.
  const size_t lPairs = theOriented.size() * theOriented.size();
  for (std::vector<std::optional<Nfp>>& lNfps : theNfps)
    if (lNfps.size() != lPairs) lNfps.assign(lPairs, std::nullopt);
  const size_t lCount = theBest.size();
  theDepths.assign(lCount * lCount, 0.0);
  theWeights.assign(lCount * lCount, 1.0);
  theSheetDepths.assign(lCount, 0.0);
  theSheetWeights.assign(lCount, 1.0);
}

size_t Search::OrientedIndex(const KvShape& aShape, const KvShapeOrientation& aOrientation) {
  const std::string lKey = KvShapeKey(aShape.Id, aOrientation.Key);
  const auto lFound = theOrientedIndex.find(lKey);
  if (lFound != theOrientedIndex.end()) return lFound->second;
  Oriented lOriented;
  lOriented.Shape = &aShape;
  lOriented.Orientation = aOrientation;
  lOriented.Key = lKey;
  lOriented.Outline = theSheet.Group->Cache(0).Get(lKey);
  lOriented.Reference = KvReferencePoint(lOriented.Outline->front());
  lOriented.Bounds = KvBoundsOf(*lOriented.Outline);
  lOriented.Region = KvSheetRegion(theSheet, lKey, *lOriented.Outline);
  // The defects are obstacles that keep the margin as pieces do.
  KvPaths lDefects;
  for (const KvRect& lDefect : theSheet.Defects) {
    if (!(lDefect.Right > lDefect.Left && lDefect.Top > lDefect.Bottom)) continue;
    const KvPaths lNfp = KvObstacleNfp(lDefect, *lOriented.Outline, theSheet.DefectTimeLimitMs, theSheet.Clock);
    lDefects.insert(lDefects.end(), lNfp.begin(), lNfp.end());
  }
  const KvFixedPaths lUnited = lDefects.empty() ? KvFixedPaths{} : KvToFixed(KvUnion(lDefects));
  for (int lLevel = 0; lLevel < 2; ++lLevel) {
    Nfp& lGrown = lOriented.Defects[lLevel];
    lGrown.Paths = std::make_shared<const KvPaths>(
        lDefects.empty() ? KvPaths{} : KvToDouble(KvOffsetClosed(lUnited, KvToFixed(theMargins[lLevel]))));
    lGrown.Bounds = KvBoundsOf(*lGrown.Paths);
    lGrown.Points = PointCount(*lGrown.Paths);
  }
  lOriented.Extent =
      std::max(lOriented.Bounds.MaxX - lOriented.Bounds.MinX, lOriented.Bounds.MaxY - lOriented.Bounds.MinY);
  theOriented.push_back(std::move(lOriented));
  theOrientedIndex.emplace(lKey, theOriented.size() - 1);
  return theOriented.size() - 1;
}

// The positions of the moving shape's reference point, against the fixed shape lying as in the outline cache, at
// which the two overlap or come closer than the margin. Both ways round, a pair goes by one no-fit polygon (the one
// with the lower index stationary, turned about for the other way), so that the two pieces always agree on their
// overlap.
const Nfp& Search::PairNfp(size_t aFixed, size_t aMoving) {
  std::optional<Nfp>& lEntry = theNfps[theLevel][aFixed * theOriented.size() + aMoving];
  if (lEntry) return *lEntry;
  Nfp lNfp;
  if (aFixed <= aMoving) {
    const Oriented& lFixed = theOriented[aFixed];
    const Oriented& lMoving = theOriented[aMoving];
    const std::shared_ptr<const KvPaths> lExact =
        KvPairNoFitPolygon(theSheet, lFixed.Key, *lFixed.Outline, lMoving.Key, *lMoving.Outline);
    lNfp.Paths = std::make_shared<const KvPaths>(
        lExact->empty() ? KvPaths{} : KvToDouble(KvOffsetClosed(KvToFixed(*lExact), KvToFixed(theMargins[theLevel]))));
  } else {
    // The fixed reference point overlaps where it lies in the other way's polygon about the moving one: the moving
    // reference point overlaps in that polygon turned about and moved by both reference points.
    const KvPaths& lOther = *PairNfp(aMoving, aFixed).Paths;
    const KvPoint lReferences{theOriented[aFixed].Reference.X + theOriented[aMoving].Reference.X,
                              theOriented[aFixed].Reference.Y + theOriented[aMoving].Reference.Y};
    KvPaths lTurned;
    lTurned.reserve(lOther.size());
    for (const KvPath& lPath : lOther) {
      KvPath& lPoints = lTurned.emplace_back();
      lPoints.reserve(lPath.size());
      for (const KvPoint& lPoint : lPath) lPoints.push_back({lReferences.X - lPoint.X, lReferences.Y - lPoint.Y});
    }
    lNfp.Paths = std::make_shared<const KvPaths>(std::move(lTurned));
  }
  lNfp.Bounds = KvBoundsOf(*lNfp.Paths);
  lNfp.Points = PointCount(*lNfp.Paths);
  theNfps[theLevel][aFixed * theOriented.size() + aMoving] = std::move(lNfp);
  return *theNfps[theLevel][aFixed * theOriented.size() + aMoving];
}

KvPoint Search::Shift(const Item& aItem) const {
  const KvPoint& lReference = theOriented[aItem.Oriented].Reference;
  return {aItem.Position.X - lReference.X, aItem.Position.Y - lReference.Y};
}

double Search::Top(const std::vector<Item>& aItems) const {
  double lTop = -std::numeric_limits<double>::max();
  for (const Item& lItem : aItems) lTop = std::max(lTop, Shift(lItem).Y + theOriented[lItem.Oriented].Bounds.MaxY);
  return lTop;
}

// The depth of the piece of oriented shape aOriented with its reference point at aPosition in the fixed item.
double Search::PairDepth(size_t aFixed, size_t aOriented, KvPoint aPosition) {
  const Item& lFixed = theItems[aFixed];
  const Nfp& lNfp = PairNfp(lFixed.Oriented, aOriented);
  const KvPoint lShift = Shift(lFixed);
  const KvPoint lPoint{aPosition.X - lShift.X, aPosition.Y - lShift.Y};
  if (lPoint.X <= lNfp.Bounds.MinX || lPoint.X >= lNfp.Bounds.MaxX || lPoint.Y <= lNfp.Bounds.MinY ||
      lPoint.Y >= lNfp.Bounds.MaxY)
    return 0.0;
  theWork += lNfp.Points / theScanShare;
  return KvDepthInside(*lNfp.Paths, lNfp.Bounds, lPoint);
}

double Search::SheetDepth(size_t aOriented, KvPoint aPosition) const {
  const Nfp& lDefects = theOriented[aOriented].Defects[theLevel];
  if (lDefects.Points == 0) return 0.0;
  return KvDepthInside(*lDefects.Paths, lDefects.Bounds, aPosition);
}

double Search::Cost(size_t aItem, size_t aOriented, KvPoint aPosition) {
  const size_t lCount = theItems.size();
  double lCost = theSheetWeights[aItem] * SheetDepth(aOriented, aPosition);
  for (size_t lOther = 0; lOther < lCount; ++lOther)
    if (lOther != aItem) lCost += theWeights[aItem * lCount + lOther] * PairDepth(lOther, aOriented, aPosition);
  return lCost;
}

void Search::Refresh(size_t aItem) {
  const size_t lCount = theItems.size();
  const Item& lItem = theItems[aItem];
  theSheetDepths[aItem] = SheetDepth(lItem.Oriented, lItem.Position);
  for (size_t lOther = 0; lOther < lCount; ++lOther) {
    if (lOther == aItem) continue;
    const double lDepth = PairDepth(lOther, lItem.Oriented, lItem.Position);
    theDepths[aItem * lCount + lOther] = lDepth;
    theDepths[lOther * lCount + aItem] = lDepth;
  }
}

double Search::Overlap(size_t aItem) const {
  const size_t lCount = theItems.size();
  double lOverlap = theSheetDepths[aItem];
  for (size_t lOther = 0; lOther < lCount; ++lOther) lOverlap += theDepths[aItem * lCount + lOther];
  return lOverlap;
}

double Search::Total() const {
  double lTotal = 0.0;
  for (double lDepth : theDepths) lTotal += lDepth;
  for (double lDepth : theSheetDepths) lTotal += lDepth;
  return lTotal;
}

// Moves the item to the lowest position (the leftmost of those) where it overlaps nothing, over its orientations;
// false when there is none.
bool Search::FreeMove(size_t aItem) {
  Item& lItem = theItems[aItem];
  std::optional<std::pair<size_t, KvPoint>> lBest;
  for (size_t lOriented : lItem.Choices) {
    const std::optional<KvInnerFit>& lFit = theFits[lOriented];
    if (!lFit) continue;
    const KvPaths lRegion{lFit->Path()};
    const KvBounds lReach = KvBoundsOf(lRegion);
    KvPaths lForbidden = *theOriented[lOriented].Defects[theLevel].Paths;
    for (size_t lOther = 0; lOther < theItems.size(); ++lOther) {
      if (lOther == aItem) continue;
      const Nfp& lNfp = PairNfp(theItems[lOther].Oriented, lOriented);
      const KvPoint lShift = Shift(theItems[lOther]);
      if (lNfp.Bounds.MinX + lShift.X > lReach.MaxX || lNfp.Bounds.MaxX + lShift.X < lReach.MinX ||
          lNfp.Bounds.MinY + lShift.Y > lReach.MaxY || lNfp.Bounds.MaxY + lShift.Y < lReach.MinY)
        continue;
      const KvPaths lMoved = KvTranslate(*lNfp.Paths, lShift);
      lForbidden.insert(lForbidden.end(), lMoved.begin(), lMoved.end());
    }
    theWork += PointCount(lRegion) + PointCount(lForbidden);
    const KvPaths lFree = lForbidden.empty() ? lRegion : KvDifference(lRegion, lForbidden);
    for (const KvPath& lPath : lFree)
      for (const KvPoint& lVertex : lPath) {
        const KvPoint lPosition = lFit->Clamp(lVertex);
        if (lBest && (lPosition.Y > lBest->second.Y + KvTolerance ||
                      (lPosition.Y >= lBest->second.Y - KvTolerance && lPosition.X >= lBest->second.X)))
          continue;
        double lDepth = SheetDepth(lOriented, lPosition);
        for (size_t lOther = 0; lOther < theItems.size() && lDepth <= theTolerance; ++lOther)
          if (lOther != aItem) lDepth += PairDepth(lOther, lOriented, lPosition);
        if (lDepth <= theTolerance) lBest = std::make_pair(lOriented, lPosition);
      }
  }
  if (!lBest) return false;
  lItem.Oriented = lBest->first;
  lItem.Position = lBest->second;
  return true;
}

// FreeMove, unless the item found no free position on one of its last moves: looking for one takes most of the
// time of a round and mostly finds none, so an item that found none leaves out its next few tries. The room left
// changes as the other pieces move, so it looks again after those.
bool Search::TriedFreeMove(size_t aItem) {
  if (theFreeSkips[aItem] > 0) {
    --theFreeSkips[aItem];
    return false;
  }
  if (FreeMove(aItem)) return true;
  theFreeSkips[aItem] = theFreeSkipsAfterNone;
  return false;
}

// Walks the position along x and y in shrinking steps while the weighted overlap falls; returns the overlap.
double Search::Descend(size_t aItem, size_t aOriented, KvPoint& aPosition, double aCost) {
  const KvInnerFit& lFit = *theFits[aOriented];
  double lStep = 0.1 * theOriented[aOriented].Extent;
  const double lLeast = std::max(theTolerance, theLeastWalk * theOriented[aOriented].Extent);
  static constexpr KvPoint theDirections[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (int lRound = 0; lRound < 400 && lStep > lLeast && aCost > 0.0; ++lRound) {
    bool lMoved = false;
    for (const KvPoint& lDirection : theDirections) {
      const KvPoint lTry = lFit.Clamp({aPosition.X + lStep * lDirection.X, aPosition.Y + lStep * lDirection.Y});
      const double lCost = Cost(aItem, aOriented, lTry);
      if (lCost < aCost) {
        aPosition = lTry;
        aCost = lCost;
        lMoved = true;
        break;
      }
    }
    if (!lMoved) lStep *= 0.5;
  }
  return aCost;
}

// Moves the item to the position and orientation of least weighted overlap among positions drawn at random (over
// the whole range and near the item), each of the best two walked downhill; stays when none is better.
void Search::DrawnMove(size_t aItem) {
  Item& lItem = theItems[aItem];
  size_t lBestOriented = lItem.Oriented;
  KvPoint lBestPosition = lItem.Position;
  double lBestCost = Cost(aItem, lItem.Oriented, lItem.Position);
  const KvPoint lHere = lItem.Position;
  for (size_t lOriented : lItem.Choices) {
    const std::optional<KvInnerFit>& lFit = theFits[lOriented];
    if (!lFit) continue;
    std::vector<std::pair<double, KvPoint>> lDrawn;
    if (lOriented == lItem.Oriented) lDrawn.emplace_back(lBestCost, lHere);
    const double lReach = theOriented[lOriented].Extent;
    for (int lDraw = 0; lDraw < theWideDraws + theNearDraws; ++lDraw) {
      KvPoint lPosition;
      if (lDraw < theWideDraws) {
        lPosition = {lFit->LowX + UnitDraw(theRandom) * (lFit->HighX - lFit->LowX),
                     lFit->LowY + UnitDraw(theRandom) * (lFit->HighY - lFit->LowY)};
      } else {
        lPosition = {lHere.X + (UnitDraw(theRandom) - 0.5) * lReach, lHere.Y + (UnitDraw(theRandom) - 0.5) * lReach};
      }
      lPosition = lFit->Clamp(lPosition);
      lDrawn.emplace_back(Cost(aItem, lOriented, lPosition), lPosition);
    }
    const size_t lKeep = std::min<size_t>(2, lDrawn.size());
    std::partial_sort(lDrawn.begin(), lDrawn.begin() + static_cast<std::ptrdiff_t>(lKeep), lDrawn.end(),
                      [](const auto& aFirst, const auto& aSecond) { return aFirst.first < aSecond.first; });
    for (size_t lIndex = 0; lIndex < lKeep; ++lIndex) {
      KvPoint lPosition = lDrawn[lIndex].second;
      const double lCost = Descend(aItem, lOriented, lPosition, lDrawn[lIndex].first);
      if (lCost < lBestCost) {
        lBestCost = lCost;
        lBestOriented = lOriented;
        lBestPosition = lPosition;
      }
    }
  }
  lItem.Oriented = lBestOriented;
  lItem.Position = lBestPosition;
}

// Every pair that overlaps weighs more, by its overlap against the largest.
void Search::RaiseWeights() {
  double lLargest = 0.0;
  for (double lDepth : theDepths) lLargest = std::max(lLargest, lDepth);
  for (double lDepth : theSheetDepths) lLargest = std::max(lLargest, lDepth);
  if (lLargest <= 0.0) return;
  for (size_t lIndex = 0; lIndex < theDepths.size(); ++lIndex)
    if (theDepths[lIndex] > theTolerance) theWeights[lIndex] += theDepths[lIndex] / lLargest;
  for (size_t lIndex = 0; lIndex < theSheetDepths.size(); ++lIndex)
    if (theSheetDepths[lIndex] > theTolerance) theSheetWeights[lIndex] += theSheetDepths[lIndex] / lLargest;
}

// The inner-fit ranges below aLimit, and every item brought into them; false when some item fits in no orientation.
bool Search::SetLimit(double aLimit) {
  KvRect lRange = theSheet.Usable;
  lRange.Top = aLimit;
  theFits.assign(theOriented.size(), std::nullopt);
  for (size_t lIndex = 0; lIndex < theOriented.size(); ++lIndex)
    theFits[lIndex] = KvInnerFitRectangle(lRange, *theOriented[lIndex].Outline);
  for (Item& lItem : theItems) {
    if (!theFits[lItem.Oriented]) {
      const auto lFits = std::find_if(lItem.Choices.begin(), lItem.Choices.end(),
                                      [&](size_t aOriented) { return theFits[aOriented].has_value(); });
      if (lFits == lItem.Choices.end()) return false;
      lItem.Oriented = *lFits;
    }
    lItem.Position = theFits[lItem.Oriented]->Clamp(lItem.Position);
  }
  return true;
}

// From the best layout with every piece brought below aLimit: true when the overlap went away and the layout holds.
bool Search::Attempt(double aLimit, double aBestTop) {
  if (!theHooks.GoOn()) {
    theEnded = true;
    return false;
  }
  theItems = theBest;
  theLevel = 0;
  theTolerance = theOverlapTolerance;
  if (!SetLimit(aLimit)) return false;
  std::fill(theWeights.begin(), theWeights.end(), 1.0);
  std::fill(theSheetWeights.begin(), theSheetWeights.end(), 1.0);
  theFreeSkips.assign(theItems.size(), 0);
  for (size_t lIndex = 0; lIndex < theItems.size(); ++lIndex) Refresh(lIndex);
  double lLeast = Total();
  int lStalled = 0;
  int lRaised = 0;
  std::vector<size_t> lOverlapping;
  for (;;) {
    lOverlapping.clear();
    for (size_t lIndex = 0; lIndex < theItems.size(); ++lIndex)
      if (Overlap(lIndex) > theTolerance) lOverlapping.push_back(lIndex);
    if (lOverlapping.empty()) return Confirmed();
    for (size_t lIndex = lOverlapping.size(); lIndex > 1; --lIndex)
      std::swap(lOverlapping[lIndex - 1], lOverlapping[KvBoundedDraw(theRandom, static_cast<uint32_t>(lIndex))]);
    for (size_t lIndex : lOverlapping) {
      if (!theHooks.GoOn()) {
        theEnded = true;
        return false;
      }
      if (Overlap(lIndex) <= theTolerance) continue;
      if (!TriedFreeMove(lIndex)) DrawnMove(lIndex);
      Refresh(lIndex);
    }
    const double lTotal = Total();
    if (lTotal < 0.99 * lLeast) {
      lLeast = lTotal;
      lStalled = 0;
    } else if (++lStalled > theStallRounds && theLevel == 0 && lTotal <= theSqueezeTotal) {
      // Jammed: the pieces may lie closer, from where they are now.
      theLevel = 1;
      theTolerance = theOverlapTolerance / theSqueeze;
      theFreeSkips.assign(theItems.size(), 0);
      for (size_t lIndex = 0; lIndex < theItems.size(); ++lIndex) Refresh(lIndex);
      lLeast = Total();
      lStalled = 0;
    } else if (lStalled > theStallRounds) {
      // Stuck: a little more room, half of what was taken, from where the pieces are now.
      if (++lRaised > theRaises) return false;
      aLimit += 0.5 * (aBestTop - aLimit);
      SetLimit(aLimit);
      theFreeSkips.assign(theItems.size(), 0);
      for (size_t lIndex = 0; lIndex < theItems.size(); ++lIndex) Refresh(lIndex);
      lLeast = Total();
      lStalled = 0;
    }
    RaiseWeights();
  }
}

// The outlines where they lie pairwise clear of each other and of the defects, up to a band of the overlap
// tolerance along the shorter outline.
bool Search::Confirmed() const {
  std::vector<KvPaths> lPlaced;
  std::vector<KvBounds> lBounds;
  for (const Item& lItem : theItems) {
    lPlaced.push_back(KvTranslate(*theOriented[lItem.Oriented].Outline, Shift(lItem)));
    lBounds.push_back(KvBoundsOf(lPlaced.back()));
  }
  const auto lApart = [](const KvBounds& aFirst, const KvBounds& aSecond) {
    return aFirst.MaxX <= aSecond.MinX || aSecond.MaxX <= aFirst.MinX || aFirst.MaxY <= aSecond.MinY ||
           aSecond.MaxY <= aFirst.MinY;
  };
  for (size_t lFirst = 0; lFirst < lPlaced.size(); ++lFirst) {
    for (size_t lSecond = lFirst + 1; lSecond < lPlaced.size(); ++lSecond) {
      if (lApart(lBounds[lFirst], lBounds[lSecond])) continue;
      if (std::fabs(KvSignedArea(KvIntersection(lPlaced[lFirst], lPlaced[lSecond]))) > theAreaTolerance) return false;
    }
    for (const KvRect& lDefect : theSheet.Defects) {
      if (!(lDefect.Right > lDefect.Left && lDefect.Top > lDefect.Bottom)) continue;
      if (std::fabs(KvSignedArea(KvIntersection(lPlaced[lFirst], {KvRectPath(lDefect)}))) > theAreaTolerance)
        return false;
    }
  }
  return true;
}

KvLayout Search::Layout() const {
  KvLayout lLayout;
  lLayout.UnplaceableShapes = theStart.UnplaceableShapes;
  lLayout.UnplaceableOrientations = theStart.UnplaceableOrientations;
  for (const Item& lItem : theBest) {
    const Oriented& lOriented = theOriented[lItem.Oriented];
    const KvPoint lShift = Shift(lItem);
    lLayout.Pieces.push_back(
        {lItem.Source->Key, lItem.Source->Shape, lOriented.Orientation, lOriented.Outline, lShift.X, lShift.Y});
  }
  return lLayout;
}

KvOverlapSearch::Outcome Search::Step() {
  if (theEnded || theBest.empty()) return KvOverlapSearch::Outcome::Ended;
  const double lBottom = theSheet.Usable.Bottom;
  const double lTop = Top(theBest);
  const bool lFound = Attempt(lBottom + (lTop - lBottom) * (1.0 - theStep), lTop);
  if (theEnded) return KvOverlapSearch::Outcome::Ended;
  if (!lFound) {
    theStep = std::max(theLeastStep, theStep * 0.5);
    return KvOverlapSearch::Outcome::NotLower;
  }
  theBest = theItems;
  theHooks.Found(Layout());
  return KvOverlapSearch::Outcome::Lower;
}

}  // namespace

double KvDepthInside(const KvPaths& aRegion, const KvBounds& aBounds, KvPoint aPoint) {
  if (aPoint.X <= aBounds.MinX || aPoint.X >= aBounds.MaxX || aPoint.Y <= aBounds.MinY || aPoint.Y >= aBounds.MaxY)
    return 0.0;
  return IsInside(aRegion, aPoint) ? DistanceToEdges(aRegion, aPoint) : 0.0;
}

struct KvOverlapSearch::Impl {
  Impl(const KvPlacementSheet& aSheet, KvLayout aStart, std::mt19937& aRandom, KvOverlapSearchHooks aHooks)
      : Start(std::move(aStart)), Hooks(std::move(aHooks)), Body(aSheet, Start, aRandom, Hooks) {}

  KvLayout Start;
  KvOverlapSearchHooks Hooks;
  Search Body;
};

KvOverlapSearch::KvOverlapSearch(const KvPlacementSheet& aSheet, KvLayout aStart, std::mt19937& aRandom,
                                 KvOverlapSearchHooks aHooks)
    : theImpl(std::make_unique<Impl>(aSheet, std::move(aStart), aRandom, std::move(aHooks))) {}

KvOverlapSearch::~KvOverlapSearch() = default;

KvOverlapSearch::Outcome KvOverlapSearch::Attempt() { return theImpl->Body.Step(); }

void KvOverlapSearch::Restart(KvLayout aStart) {
  theImpl->Start = std::move(aStart);
  theImpl->Body.Reset();
}

uint64_t KvOverlapSearch::Work() const { return theImpl->Body.Work(); }
