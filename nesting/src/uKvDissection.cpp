/*
 * Cuts an orthogonal region into pieces and the pieces into cells. KvDissect passes outlines
 * through three stages, chords, rightward rays and leftward rays, and each stage that finds a cut
 * rebuilds its outline and cuts as a FaceGraph and reads the faces back. KvRegionCells compares
 * the area of the pieces with that of the region before KvPieceCells slices them, which is how a
 * failed trace in an earlier stage comes to light. The turn rule of the graph depends on corner
 * tags, so tags and stage have to fit together.
 */
#include "uKvDissection.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

namespace {

// A horizontal cut. To is an existing corner in the chord stage and a newly made point on a
// vertical edge in the ray stages.
struct Chord {
  KvCornerPtr From;
  KvCornerPtr To;
};

// The graph of one stage, ordered by tag so that the faces come out the same on every run.
class FaceGraph {
 public:
  // aLargest sets the turn rule where a vertex has several ways out: the largest tag difference
  // for chords, the smallest for rays.
  explicit FaceGraph(bool aLargest) : theLargest(aLargest) {}

  // Adds one direction only. aV gets an entry even without a way out, so that Faces can spot a
  // dead end.
  void AddEdge(const KvOrthogonalCorner& aU, const KvOrthogonalCorner& aV) {
    theVertices[aU.Tag] = {aU.X, aU.Y, aU.Tag};
    theVertices[aV.Tag] = {aV.X, aV.Y, aV.Tag};
    theAdjacency[aU.Tag].insert(aV.Tag);
    theAdjacency.try_emplace(aV.Tag);
  }

  std::vector<std::vector<KvIntVertex>> Faces();

 private:
  std::vector<KvIntVertex> Trace(int32_t aU, int32_t aV);

  bool theLargest;
  std::map<int32_t, KvIntVertex> theVertices;
  std::map<int32_t, std::set<int32_t>> theAdjacency;
};

// Uses up the edges, so a second call returns nothing. A single vertex without a way out gives an
// empty list for the whole graph.
std::vector<std::vector<KvIntVertex>> FaceGraph::Faces() {
  std::vector<std::vector<KvIntVertex>> lFaces;
  for (auto& [lTag, lOut] : theAdjacency) {
    if (lOut.empty()) return {};
  }
  for (auto& [lTag, lOut] : theAdjacency) {
    while (!lOut.empty()) {
      // The tag goes in by value, because Trace erases the set entry it was read from.
      std::vector<KvIntVertex> lFace = Trace(lTag, *lOut.begin());
      if (!lFace.empty()) lFaces.push_back(std::move(lFace));
    }
  }
  return lFaces;
}

// Follows edges from aU through aV until it is back at aU. A dead end or a face of fewer than four
// corners returns empty, but the edges walked stay removed, which is what lets the loop in Faces
// end.
std::vector<KvIntVertex> FaceGraph::Trace(int32_t aU, int32_t aV) {
  theAdjacency[aU].erase(aV);
  std::vector<int32_t> lFace{aU, aV};
  int32_t lPrevious = aU;
  int32_t lCurrent = aV;
  for (;;) {
    std::set<int32_t>& lOut = theAdjacency[lCurrent];
    int32_t lChosen = 0;
    bool lFound = false;
    int64_t lBest = 0;
    for (int32_t lNext : lOut) {
      // Turning straight back along the other direction of a cut would fold the face flat.
      if (lNext == lPrevious) continue;
      const int64_t lDifference = std::llabs(static_cast<int64_t>(lNext) - lCurrent);
      // At tag 20 with ways to 19 and 30, the smallest rule takes 19 and the largest 30. On a tie
      // the lower tag wins, as the set runs upwards and the comparison is strict.
      if (!lFound || (theLargest ? lDifference > lBest : lDifference < lBest)) {
        lChosen = lNext;
        lBest = lDifference;
        lFound = true;
      }
    }
    if (!lFound) return {};
    lOut.erase(lChosen);
    if (lChosen == lFace.front()) {
      if (lFace.size() < 4) return {};
      std::vector<KvIntVertex> lOutline;
      for (int32_t lTag : lFace) lOutline.push_back(theVertices[lTag]);
      return lOutline;
    }
    lFace.push_back(lChosen);
    lPrevious = lCurrent;
    lCurrent = lChosen;
  }
}

std::vector<Chord> ChordSearch(const KvOrthogonalPolygon& aRegion) {
  std::vector<KvCornerPtr> lRight, lLeft;
  for (const KvCornerPtr& lCorner : aRegion.ConvexCorners)
    (lCorner->Horizontal == 3 ? lRight : lLeft).push_back(lCorner);
  const auto lByX = [](const KvCornerPtr& aA, const KvCornerPtr& aB) { return aA->X < aB->X; };
  std::stable_sort(lRight.begin(), lRight.end(), lByX);
  std::stable_sort(lLeft.begin(), lLeft.end(), lByX);
  std::vector<Chord> lChords;
  for (const KvCornerPtr& lP : lRight) {
    int64_t lLimit = INT64_MAX;
    for (const KvSegmentPtr& lSegment : aRegion.VerticalSegments) {
      const int64_t lLow = std::min(lSegment->Start->Y, lSegment->End->Y);
      const int64_t lHigh = std::max(lSegment->Start->Y, lSegment->End->Y);
      // The first edge that matches sets the limit, so this relies on VerticalSegments running by
      // rising x. For a corner at (100, 50) and an edge at x 400 from y 0 to 200 the limit is 399.
      // The strict y test lets edges that merely end on the line pass, including the corner's own.
      if (lSegment->Start->X > lP->X && lLow < lP->Y && lP->Y < lHigh) {
        lLimit = lSegment->Start->X - 1;
        break;
      }
    }
    // lLeft runs by rising x, so the first match is the nearest partner.
    for (const KvCornerPtr& lR : lLeft) {
      if (lR->Y == lP->Y && lR->X > lP->X && lR->X <= lLimit) {
        lChords.push_back({lP, lR});
        break;
      }
    }
  }
  return lChords;
}

std::vector<std::vector<KvIntVertex>> ChordPieces(const KvOrthogonalPolygon& aRegion) {
  const std::vector<Chord> lChords = ChordSearch(aRegion);
  if (lChords.empty()) return {aRegion.Vertices};
  FaceGraph lGraph(true);
  for (const KvSegmentPtr& lSegment : aRegion.Segments) lGraph.AddEdge(*lSegment->Start, *lSegment->End);
  // Outline edges run one way but cuts run both ways, so the faces above and below a cut can each
  // use it.
  for (const Chord& lChord : lChords) {
    lGraph.AddEdge(*lChord.From, *lChord.To);
    lGraph.AddEdge(*lChord.To, *lChord.From);
  }
  return lGraph.Faces();
}

// One ray stage: rightwards casts from the reflex corners whose horizontal edge leaves towards -x.
std::vector<std::vector<KvIntVertex>> RayPieces(const std::vector<KvIntVertex>& aPiece, bool aRightwards) {
  // Corners are worked out afresh, since a reflex corner of the region may no longer be one in a
  // piece that was cut there.
  const KvOrthogonalPolygon lPolygon = KvMakeOrthogonalPolygon(aPiece);
  std::vector<KvCornerPtr> lCorners;
  for (const KvCornerPtr& lCorner : lPolygon.ConvexCorners)
    if (lCorner->Horizontal == (aRightwards ? 3 : 1)) lCorners.push_back(lCorner);
  std::stable_sort(lCorners.begin(), lCorners.end(),
                   [](const KvCornerPtr& aA, const KvCornerPtr& aB) { return aA->X < aB->X; });
  std::vector<KvSegmentPtr> lVertical = lPolygon.VerticalSegments;
  // The scan below stops at the first edge ahead, so a leftward cast needs the edges from right to
  // left.
  if (!aRightwards) {
    std::reverse(lCorners.begin(), lCorners.end());
    std::reverse(lVertical.begin(), lVertical.end());
  }
  std::vector<Chord> lChords;
  for (const KvCornerPtr& lC : lCorners) {
    for (const KvSegmentPtr& lSegment : lVertical) {
      const KvOrthogonalCorner& lA = *lSegment->Start;
      const KvOrthogonalCorner& lB = *lSegment->End;
      const bool lAhead = aRightwards ? lA.X > lC->X : lA.X < lC->X;
      if (lAhead && std::min(lA.Y, lB.Y) < lC->Y && lC->Y < std::max(lA.Y, lB.Y)) {
        auto lHit = std::make_shared<KvOrthogonalCorner>();
        lHit->X = lA.X;
        lHit->Y = lC->Y;
        // A tag one below the corner's gives a difference of 1, the least two tags can have, so
        // the smallest rule favours the ray over the outline.
        lHit->Tag = lC->Tag - 1;
        lChords.push_back({lC, lHit});
        break;
      }
    }
  }
  if (lChords.empty()) return {aPiece};
  FaceGraph lGraph(false);
  for (const KvSegmentPtr& lSegment : lPolygon.Segments) {
    if (!lSegment->Vertical) {
      lGraph.AddEdge(*lSegment->Start, *lSegment->End);
      continue;
    }
    // A vertical edge is split at every ray that ends on it. Unsplit, the end point would be tied
    // to its ray alone and the trace would stop there.
    std::vector<KvOrthogonalCorner> lPoints{*lSegment->Start, *lSegment->End};
    const int64_t lLow = std::min(lSegment->Start->Y, lSegment->End->Y);
    const int64_t lHigh = std::max(lSegment->Start->Y, lSegment->End->Y);
    for (const Chord& lChord : lChords)
      if (lChord.To->X == lSegment->Start->X && lLow < lChord.To->Y && lChord.To->Y < lHigh)
        lPoints.push_back(*lChord.To);
    std::stable_sort(lPoints.begin(), lPoints.end(),
                     [](const KvOrthogonalCorner& aA, const KvOrthogonalCorner& aB) { return aA.Y < aB.Y; });
    // The parts must keep the direction of the outline: an edge from y 300 down to 0 with hits at
    // 100 and 200 becomes 300-200, 200-100 and 100-0.
    if (lSegment->Start->Y > lSegment->End->Y) std::reverse(lPoints.begin(), lPoints.end());
    for (size_t lIndex = 0; lIndex + 1 < lPoints.size(); ++lIndex) lGraph.AddEdge(lPoints[lIndex], lPoints[lIndex + 1]);
  }
  for (const Chord& lChord : lChords) {
    lGraph.AddEdge(*lChord.From, *lChord.To);
    lGraph.AddEdge(*lChord.To, *lChord.From);
  }
  return lGraph.Faces();
}

// Twice the signed area by the shoelace sum, which avoids halving in integers: a counter-clockwise
// square of side 10 gives 200, a clockwise one -200.
int64_t Area2(const std::vector<KvIntVertex>& aRing) {
  int64_t lSum = 0;
  for (size_t lIndex = 0; lIndex < aRing.size(); ++lIndex) {
    const KvIntVertex& lP = aRing[lIndex];
    const KvIntVertex& lQ = aRing[(lIndex + 1) % aRing.size()];
    lSum += lP.X * lQ.Y - lQ.X * lP.Y;
  }
  return lSum;
}

// The x ranges of the ring inside the band between aLow and aHigh (no vertex strictly inside it), by crossings
// of its vertical edges at the band's middle.
std::vector<std::pair<int64_t, int64_t>> BandIntervals(const std::vector<KvIntVertex>& aRing, int64_t aLow,
                                                       int64_t aHigh) {
  std::vector<int64_t> lCrossings;
  for (size_t lIndex = 0; lIndex < aRing.size(); ++lIndex) {
    const KvIntVertex& lP = aRing[lIndex];
    const KvIntVertex& lQ = aRing[(lIndex + 1) % aRing.size()];
    if (lP.X != lQ.X) continue;
    if (std::min(lP.Y, lQ.Y) <= aLow && std::max(lP.Y, lQ.Y) >= aHigh) lCrossings.push_back(lP.X);
  }
  std::sort(lCrossings.begin(), lCrossings.end());
  std::vector<std::pair<int64_t, int64_t>> lIntervals;
  // Sorted crossings pair up as entry and exit: 0, 30, 70 and 100 give the ranges 0-30 and 70-100.
  // Pairs of equal x have no width and are dropped.
  for (size_t lIndex = 0; lIndex + 1 < lCrossings.size(); lIndex += 2)
    if (lCrossings[lIndex] < lCrossings[lIndex + 1]) lIntervals.push_back({lCrossings[lIndex], lCrossings[lIndex + 1]});
  return lIntervals;
}

}  // namespace

// A piece whose trace fails simply drops out of the result, so a caller has to check the coverage
// itself, as KvRegionCells does.
std::vector<std::vector<KvIntVertex>> KvDissect(const KvOrthogonalPolygon& aRegion) {
  std::vector<std::vector<KvIntVertex>> lResult;
  for (const std::vector<KvIntVertex>& lFirst : ChordPieces(aRegion))
    for (const std::vector<KvIntVertex>& lSecond : RayPieces(lFirst, true))
      for (std::vector<KvIntVertex>& lThird : RayPieces(lSecond, false)) lResult.push_back(std::move(lThird));
  return lResult;
}

std::vector<KvIntBox> KvPieceCells(const std::vector<KvIntVertex>& aPiece, const std::vector<KvSegmentPtr>& aHorizontal,
                                   const std::vector<int64_t>& aXs) {
  const KvIntBox lBox = KvIntBoxOf(aPiece);
  std::set<int64_t> lYs{lBox.MinY, lBox.MaxY};
  // Every corner's y becomes a band limit, which meets the condition of BandIntervals that no
  // vertex lies strictly inside a band.
  for (const KvIntVertex& lVertex : aPiece) lYs.insert(lVertex.Y);
  // A segment cuts the full width of the piece even if its own x range lies elsewhere. Pieces side
  // by side thus get matching bands, and an east-west link in KvBuildCellSet needs equal near and
  // far y.
  for (const KvSegmentPtr& lSegment : aHorizontal)
    if (lSegment->Start->Y > lBox.MinY && lSegment->Start->Y < lBox.MaxY) lYs.insert(lSegment->Start->Y);
  std::vector<KvIntBox> lCells;
  for (auto lLow = lYs.begin(), lHigh = std::next(lYs.begin()); lHigh != lYs.end(); ++lLow, ++lHigh) {
    for (const auto& [lLeft, lRight] : BandIntervals(aPiece, *lLow, *lHigh)) {
      std::set<int64_t> lCuts{lLeft, lRight};
      for (int64_t lX : aXs)
        if (lX > lLeft && lX < lRight) lCuts.insert(lX);
      // With a range of 0-100 and x values 40 and 100, the cuts are 0, 40 and 100 and give two
      // cells. An x on the border adds nothing.
      for (auto lA = lCuts.begin(), lB = std::next(lCuts.begin()); lB != lCuts.end(); ++lA, ++lB)
        lCells.push_back({*lB, *lA, *lHigh, *lLow, (*lB - *lA) * (*lHigh - *lLow)});
    }
  }
  return lCells;
}

std::vector<KvIntBox> KvRegionCells(const KvOrthogonalPolygon& aRegion) {
  std::vector<std::vector<KvIntVertex>> lPieces = KvDissect(aRegion);
  // Sums doubled areas without their sign, so the winding of a piece does not matter; both sides
  // of the comparison below are doubled.
  int64_t lCovered = 0;
  for (const std::vector<KvIntVertex>& lPiece : lPieces) lCovered += std::llabs(Area2(lPiece));
  // Faces that do not add up to the region (a graph the tracing could not walk) give way to the region itself.
  if (lPieces.empty() || lCovered != std::llabs(Area2(aRegion.Vertices))) lPieces = {aRegion.Vertices};
  std::vector<KvIntBox> lCells;
  for (const std::vector<KvIntVertex>& lPiece : lPieces) {
    const KvIntBox lBox = KvIntBoxOf(lPiece);
    // The two x values are the piece's own box limits, which cannot lie strictly inside a range,
    // so here the vertical edges alone decide the cuts in x.
    for (const KvIntBox& lCell : KvPieceCells(lPiece, aRegion.HorizontalSegments, {lBox.MinX, lBox.MaxX}))
      lCells.push_back(lCell);
  }
  return lCells;
}
