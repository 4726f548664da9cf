/*
 * Turns an outline with slanted edges into an axis-parallel one, and that into linked corners and
 * segments. KvStaircaseOutline works in length units; KvIntegerOutline rounds a path to hundredths
 * and squares what rounding left slanted. KvMakeOrthogonalPolygon relies on such axis-parallel
 * vertices and builds its lists through KvCornerList and KvSegmentList, which share corner objects
 * by pointer. Rings are closed implicitly: the last point joins the first by index wrap-around,
 * and nothing is kept between calls.
 */
#include "uKvOrthogonalOutline.h"

#include <algorithm>
#include <cmath>

#include "uKvFixedPolygons.h"
#include "uKvPathGeometry.h"

namespace {

// More steps than this on one edge are no finer for the search (a step is never below a hundredth).
constexpr double theMostSteps = 10000.0;

// Appends everything after aPrev, which the caller's previous edge has to supply. For aDx = 3, aDy
// = -1 and aStep = 0.5 the count is floor(2 x 1 / 0.5) = 4, each step 0.75 across and 0.25 down.
// Neither delta may be zero.
void AppendSteps(KvPath& aOut, KvPoint aPrev, double aDx, double aDy, double aStep) {
  double lSteps = aStep > 0.0 ? std::floor(2.0 * std::min(std::fabs(aDx), std::fabs(aDy)) / aStep) : theMostSteps;
  // The inner max keeps the upper bound at 1 or more: std::clamp needs ordered bounds, and a zero
  // count would divide by zero below.
  lSteps = std::clamp(
      lSteps, 1.0, std::min(theMostSteps, std::max(1.0, std::floor(100.0 * std::min(std::fabs(aDx), std::fabs(aDy))))));
  const int lCount = static_cast<int>(lSteps);
  const double lUx = aDx / lCount;
  const double lUy = aDy / lCount;
  for (int lJ = 0; lJ < lCount; ++lJ) {
    // A falling edge goes across first, a rising one goes up or down first; this puts the corner
    // left of the direction of travel in all four quadrants.
    if (aDy / aDx < 0.0) {
      aOut.push_back({aPrev.X + (lJ + 1) * lUx, aPrev.Y + lJ * lUy});
    } else {
      aOut.push_back({aPrev.X + lJ * lUx, aPrev.Y + (lJ + 1) * lUy});
    }
    aOut.push_back({aPrev.X + (lJ + 1) * lUx, aPrev.Y + (lJ + 1) * lUy});
  }
}

}  // namespace

KvPath KvStaircaseOutline(const KvPath& aOutline, double aStep) {
  KvPath lOut;
  const size_t lCount = aOutline.size();
  for (size_t lIndex = 0; lIndex < lCount; ++lIndex) {
    const KvPoint lPrev = aOutline[(lIndex + lCount - 1) % lCount];
    const KvPoint lCur = aOutline[lIndex];
    const double lDx = lCur.X - lPrev.X;
    const double lDy = lCur.Y - lPrev.Y;
    if (std::fabs(lDx) <= KvTolerance) {
      // Taking the x already emitted makes the edge exactly vertical despite a deviation within
      // the tolerance. Only the first edge has no emitted point to follow.
      lOut.push_back(lOut.empty() ? lCur : KvPoint{lOut.back().X, lCur.Y});
    } else if (std::fabs(lDy) <= KvTolerance) {
      lOut.push_back(lOut.empty() ? lCur : KvPoint{lCur.X, lOut.back().Y});
    } else {
      AppendSteps(lOut, lPrev, lDx, lDy, aStep);
    }
  }
  return lOut;
}

std::vector<KvIntVertex> KvIntegerOutline(const KvPath& aOutline) {
  std::vector<KvIntVertex> lRounded;
  for (const KvPoint& lPoint : aOutline) {
    const KvIntVertex lVertex{KvScaledRound(lPoint.X, 100.0), KvScaledRound(lPoint.Y, 100.0), 0};
    // Rounding may leave an edge slanted by a unit: it gets a corner, the x of the edge before.
    if (!lRounded.empty() && lRounded.back().X != lVertex.X && lRounded.back().Y != lVertex.Y)
      lRounded.push_back({lVertex.X, lRounded.back().Y, 0});
    lRounded.push_back(lVertex);
  }
  if (lRounded.size() > 1 && lRounded.back().X != lRounded.front().X && lRounded.back().Y != lRounded.front().Y)
    lRounded.push_back({lRounded.front().X, lRounded.back().Y, 0});
  // Tags are given after the extra corners are in and before vertices are dropped, so they count
  // inserted corners and may have gaps later.
  for (size_t lIndex = 0; lIndex < lRounded.size(); ++lIndex)
    lRounded[lIndex].Tag = static_cast<int32_t>(2 * (lIndex + 1));
  const size_t lCount = lRounded.size();
  std::vector<KvIntVertex> lVertices;
  // Starts at the second point, so the first one comes last in the result.
  for (size_t lStep = 1; lStep <= lCount; ++lStep) {
    const KvIntVertex& lV = lRounded[lStep % lCount];
    const KvIntVertex& lP = lRounded[(lStep - 1) % lCount];
    const KvIntVertex& lQ = lRounded[(lStep + 1) % lCount];
    if ((lV.X == lP.X && lV.X == lQ.X) || (lV.Y == lP.Y && lV.Y == lQ.Y)) continue;
    lVertices.push_back(lV);
  }
  return lVertices;
}

std::vector<KvCornerPtr> KvCornerList(const std::vector<KvIntVertex>& aVertices) {
  std::vector<KvCornerPtr> lCorners;
  const size_t lCount = aVertices.size();
  for (size_t lK = 0; lK < lCount; ++lK) {
    const KvIntVertex& lP = aVertices[lK];
    const KvIntVertex& lV = aVertices[(lK + 1) % lCount];
    const KvIntVertex& lQ = aVertices[(lK + 2) % lCount];
    auto lCorner = std::make_shared<KvOrthogonalCorner>();
    lCorner->X = lV.X;
    lCorner->Y = lV.Y;
    lCorner->Tag = lV.Tag;
    // Positive for a right turn: (0,0), (0,100), (200,100) gives 100 x 200 - 0 = 20000. The
    // products are taken in double, where they cannot overflow int64_t.
    const double lTurn = static_cast<double>(lV.Y - lP.Y) * static_cast<double>(lQ.X - lV.X) -
                         static_cast<double>(lQ.Y - lV.Y) * static_cast<double>(lV.X - lP.X);
    lCorner->Convex = lTurn >= 0.0 ? 1 : 0;
    // One neighbour shares this x, so the sum compares just the other one with the corner. In the
    // example above, 0 + 200 > 0 gives 1.
    lCorner->Horizontal = lP.X + lQ.X > 2 * lV.X ? 1 : 3;
    lCorner->Vertical = lP.Y + lQ.Y > 2 * lV.Y ? 0 : 2;
    lCorners.push_back(std::move(lCorner));
  }
  return lCorners;
}

std::vector<KvSegmentPtr> KvSegmentList(const std::vector<KvCornerPtr>& aCorners) {
  std::vector<KvSegmentPtr> lSegments;
  for (size_t lK = 0; lK < aCorners.size(); ++lK) {
    const KvCornerPtr& lStart = aCorners[lK];
    const KvCornerPtr& lEnd = aCorners[(lK + 1) % aCorners.size()];
    lSegments.push_back(std::make_shared<KvOrthogonalSegment>(KvOrthogonalSegment{lStart, lEnd, lStart->Y != lEnd->Y}));
  }
  return lSegments;
}

KvOrthogonalPolygon KvMakeOrthogonalPolygon(std::vector<KvIntVertex> aVertices) {
  KvOrthogonalPolygon lPolygon;
  lPolygon.Vertices = std::move(aVertices);
  const std::vector<KvCornerPtr> lCorners = KvCornerList(lPolygon.Vertices);
  for (const KvCornerPtr& lCorner : lCorners)
    if (lCorner->Convex == 1) lPolygon.ConvexCorners.push_back(lCorner);
  lPolygon.Segments = KvSegmentList(lCorners);
  for (const KvSegmentPtr& lSegment : lPolygon.Segments) {
    if (lSegment->Vertical) {
      // Horizontal segments between two non-convex corners enter neither sorted list and stay only
      // in Segments.
      lPolygon.VerticalSegments.push_back(lSegment);
    } else if (lSegment->Start->Convex == 1 || lSegment->End->Convex == 1) {
      lPolygon.HorizontalSegments.push_back(lSegment);
    }
  }
  // Stable, so segments at the same height keep their order along the outline.
  std::stable_sort(lPolygon.HorizontalSegments.begin(), lPolygon.HorizontalSegments.end(),
                   [](const KvSegmentPtr& aA, const KvSegmentPtr& aB) { return aA->Start->Y < aB->Start->Y; });
  std::stable_sort(lPolygon.VerticalSegments.begin(), lPolygon.VerticalSegments.end(),
                   [](const KvSegmentPtr& aA, const KvSegmentPtr& aB) { return aA->Start->X < aB->Start->X; });
  return lPolygon;
}

KvIntBox KvIntBoxOf(const std::vector<KvIntVertex>& aPoints) {
  KvIntBox lBox;
  for (const KvIntVertex& lPoint : aPoints) {
    lBox.MaxX = std::max(lBox.MaxX, lPoint.X);
    lBox.MinX = std::min(lBox.MinX, lPoint.X);
    lBox.MaxY = std::max(lBox.MaxY, lPoint.Y);
    lBox.MinY = std::min(lBox.MinY, lPoint.Y);
  }
  // Without points the limits keep their extreme start values, whose difference would overflow.
  if (!aPoints.empty()) lBox.Area = (lBox.MaxX - lBox.MinX) * (lBox.MaxY - lBox.MinY);
  return lBox;
}
