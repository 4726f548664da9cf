/*
 * Checks the outlines, parameters, change events and JSON text of the polygon-based shapes built
 * by NewShape. A table of cases gives parameters and hand-worked corners; the parameterised tests
 * build a shape from each case and compare the texts of GetNetPath and GetGrossPath with those
 * corners. Grown and shrunk outlines are parsed back into points and measured against a separate
 * offset calculation, because their start corner and number of corners may differ from the table.
 * Edge bands come from a module that takes the place of the global dmNxCommon while a test runs,
 * so it has to exist before the shapes that use its bands. Later tests pin exact texts, sides that
 * fall on one line, error messages, reading on several threads and the save and load round trip.
 */
#include "Shapes/uKvPolygonShape.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Driver/uDmNxCommon.h"
#include "Input/uBandsJson.h"
#include "Interfaces/Objects/uIBand.h"
#include "Shapes/uKvClipper.h"
#include "Shapes/uKvLShape.h"
#include "Shapes/uKvOctagonShape.h"
#include "Shapes/uKvPathDataHelper.h"
#include "Shapes/uKvPolygon.h"
#include "Shapes/uKvRightTriangleShape.h"
#include "Shapes/uKvSlantRectangleShape.h"
#include "Shapes/uKvSlopeRectangleShape.h"
#include "Shapes/uKvTrapezoidShape.h"
#include "support/KvModelTestSupport.h"
#include "uZrPathData.h"

using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;

namespace {

// Coordinates in the shapes' own length unit, with y growing downward. The JSON test shows the
// scale: a stored 30000 is saved as 300.0 millimeters, so one unit is a hundredth of a millimeter.
struct TPoint {
  double X;
  double Y;
};
using TPoints = std::vector<TPoint>;

// Returns null for a kind that has no case here. Callers use the result without a check, so a new
// kind in one of the test tables needs its case here first.
std::shared_ptr<TKvPolygonShape> NewShape(TShapeType aKind) {
  switch (aKind) {
    case stSlantRectangle: return std::make_shared<TKvSlantRectangleShape>();
    case stSlopeRectangle: return std::make_shared<TKvSlopeRectangleShape>();
    case stTrapezoid: return std::make_shared<TKvTrapezoidShape>();
    case stL: return std::make_shared<TKvLShape>();
    case stRightTriangle: return std::make_shared<TKvRightTriangleShape>();
    case stOctagon: return std::make_shared<TKvOctagonShape>();
    default: return nullptr;
  }
}

// A shape with its parameters and the polygon the outline must follow, typed out from the corner tables.
struct TShapeCase {
  // Becomes part of the test name through CaseName, so it must be unique in the table and hold
  // only letters, digits and underscores, as GoogleTest demands.
  std::string Name;
  TShapeType Kind;
  // Set by name in the order listed. A parameter left out keeps the value of a new shape:
  // OctagonTwoCut omits brV and brH, so its bottom right corner stays square.
  std::vector<std::pair<std::string, int32_t>> Params;
  int32_t Length;
  int32_t Width;
  // Corners clockwise as seen on screen. Side k runs from point k to point k + 1, and the last
  // side returns to point 0. The direction matters: Area is positive and OffsetPolygon moves sides
  // outward only for this order. Repeated points are kept, as GetPoints returns them too.
  TPoints Points;
  // Entry k is the index of the edge that side k belongs to, so the list is as long as Points. In
  // SlantTopLeft side 0, from (0,200) to (800,0), belongs to edge 4, the slant, and side 4,
  // running up the left, to edge 0.
  std::vector<int32_t> EdgeOrder;

  // Builds a new shape on each call, so bands that one test or one loop pass puts on the edges do
  // not show up in the next.
  std::shared_ptr<TKvPolygonShape> Make() const {
    auto lShape = NewShape(Kind);
    for (const auto& [lName, lValue] : Params) lShape->SetParamByName(lName, lValue);
    return lShape;
  }
};

constexpr int32_t L = 1000, W = 500;

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. The outline suite, the thread test and the JSON round trip all walk it, which means
// a new entry is covered by each of them.
const std::vector<TShapeCase>& ShapeCases() {
  // For the slant rectangle and the L the lengths are what remains of a side, not what is cut
  // away. SlantTopLeft has V = 300 and H = 200 on 1000 x 500, so the slant runs from (0, 500 - 300
  // = 200) to (1000 - 200 = 800, 0). The octagon works the other way round: tlH = 60 puts the
  // first corner at (60,0), and blV = 110 puts one at (0, 500 - 110 = 390).
  static const std::vector<TShapeCase> lCases = {
      {"SlantTopLeft",
       stSlantRectangle,
       {{"vertLength", 300}, {"horzLength", 200}, {"slantCorner", scTopLeft}},
       L,
       W,
       {{0, 200}, {800, 0}, {1000, 0}, {1000, 500}, {0, 500}},
       {4, 1, 2, 3, 0}},
      {"SlantTopRight",
       stSlantRectangle,
       {{"vertLength", 300}, {"horzLength", 200}, {"slantCorner", scTopRight}},
       L,
       W,
       {{0, 0}, {200, 0}, {1000, 200}, {1000, 500}, {0, 500}},
       {1, 4, 2, 3, 0}},
      {"SlantBottomRight",
       stSlantRectangle,
       {{"vertLength", 300}, {"horzLength", 200}, {"slantCorner", scBottomRight}},
       L,
       W,
       {{0, 0}, {1000, 0}, {1000, 300}, {200, 500}, {0, 500}},
       {1, 2, 4, 3, 0}},
      {"SlantBottomLeft",
       stSlantRectangle,
       {{"vertLength", 300}, {"horzLength", 200}, {"slantCorner", scBottomLeft}},
       L,
       W,
       {{0, 0}, {1000, 0}, {1000, 500}, {800, 500}, {0, 300}},
       {1, 2, 3, 4, 0}},
      {"SlopeDownToRight",
       stSlopeRectangle,
       {{"toWidth", 300}, {"slopeDirection", sdDownToRight}},
       L,
       W,
       {{0, 0}, {1000, 200}, {1000, 500}, {0, 500}},
       {1, 2, 3, 0}},
      {"SlopeDownToLeft",
       stSlopeRectangle,
       {{"toWidth", 300}, {"slopeDirection", sdDownToLeft}},
       L,
       W,
       {{0, 200}, {1000, 0}, {1000, 500}, {0, 500}},
       {1, 2, 3, 0}},
      {"Trapezoid",
       stTrapezoid,
       {{"leftSlopeLength", 100}, {"rightSlopeLength", 200}},
       L,
       W,
       {{100, 0}, {800, 0}, {1000, 500}, {0, 500}},
       {1, 2, 3, 0}},
      {"LTopLeft",
       stL,
       {{"vertLength", 300}, {"horzLength", 400}, {"recessedCorner", rcTopLeft}},
       L,
       W,
       {{600, 0}, {1000, 0}, {1000, 500}, {0, 500}, {0, 200}, {600, 200}},
       {1, 2, 3, 0, 4, 5}},
      {"LTopRight",
       stL,
       {{"vertLength", 300}, {"horzLength", 400}, {"recessedCorner", rcTopRight}},
       L,
       W,
       {{0, 0}, {400, 0}, {400, 200}, {1000, 200}, {1000, 500}, {0, 500}},
       {1, 5, 4, 2, 3, 0}},
      {"LBottomRight",
       stL,
       {{"vertLength", 300}, {"horzLength", 400}, {"recessedCorner", rcBottomRight}},
       L,
       W,
       {{0, 0}, {1000, 0}, {1000, 300}, {400, 300}, {400, 500}, {0, 500}},
       {1, 2, 4, 5, 3, 0}},
      {"LBottomLeft",
       stL,
       {{"vertLength", 300}, {"horzLength", 400}, {"recessedCorner", rcBottomLeft}},
       L,
       W,
       {{0, 0}, {1000, 0}, {1000, 500}, {600, 500}, {600, 300}, {0, 300}},
       {1, 2, 3, 5, 4, 0}},
      {"TriangleTopLeft",
       stRightTriangle,
       {{"rightAnglePos", rapTopLeft}},
       L,
       W,
       {{0, 0}, {1000, 0}, {0, 500}},
       {1, 2, 0}},
      {"TriangleTopRight",
       stRightTriangle,
       {{"rightAnglePos", rapTopRight}},
       L,
       W,
       {{0, 0}, {1000, 0}, {1000, 500}},
       {1, 0, 2}},
      {"TriangleBottomRight",
       stRightTriangle,
       {{"rightAnglePos", rapBottomRight}},
       L,
       W,
       {{1000, 0}, {1000, 500}, {0, 500}},
       {0, 1, 2}},
      {"TriangleBottomLeft",
       stRightTriangle,
       {{"rightAnglePos", rapBottomLeft}},
       L,
       W,
       {{0, 0}, {1000, 500}, {0, 500}},
       {2, 1, 0}},
      {"OctagonAllCut",
       stOctagon,
       {{"tlV", 50}, {"tlH", 60}, {"trV", 70}, {"trH", 80}, {"brV", 90}, {"brH", 100}, {"blV", 110}, {"blH", 120}},
       L,
       W,
       {{60, 0}, {920, 0}, {1000, 70}, {1000, 410}, {900, 500}, {120, 500}, {0, 390}, {0, 50}},
       {1, 5, 2, 6, 3, 7, 0, 4}},
      // Uncut corners repeat their point; a corner with one zero leg is square.
      {"OctagonTwoCut",
       stOctagon,
       {{"tlV", 50}, {"tlH", 0}, {"trV", 100}, {"trH", 100}, {"blV", 0}, {"blH", 80}},
       L,
       W,
       {{0, 0}, {900, 0}, {1000, 100}, {1000, 500}, {1000, 500}, {0, 500}, {0, 500}, {0, 0}},
       {1, 5, 2, 6, 3, 7, 0, 4}},
      // Consecutive sides on one line: the slant (or the recess) lies along an outer side.
      {"SlantHEqualsL",
       stSlantRectangle,
       {{"vertLength", 300}, {"horzLength", 1000}, {"slantCorner", scTopLeft}},
       L,
       W,
       {{0, 200}, {0, 0}, {1000, 0}, {1000, 500}, {0, 500}},
       {4, 1, 2, 3, 0}},
      {"SlantVEqualsW",
       stSlantRectangle,
       {{"vertLength", 500}, {"horzLength", 200}, {"slantCorner", scTopRight}},
       L,
       W,
       {{0, 0}, {200, 0}, {1000, 0}, {1000, 500}, {0, 500}},
       {1, 4, 2, 3, 0}},
      {"SlantVEqualsWTopLeft",
       stSlantRectangle,
       {{"vertLength", 500}, {"horzLength", 200}, {"slantCorner", scTopLeft}},
       L,
       W,
       {{0, 0}, {800, 0}, {1000, 0}, {1000, 500}, {0, 500}},
       {4, 1, 2, 3, 0}},
      {"SlantHEqualsLTopRight",
       stSlantRectangle,
       {{"vertLength", 300}, {"horzLength", 1000}, {"slantCorner", scTopRight}},
       L,
       W,
       {{0, 0}, {1000, 0}, {1000, 200}, {1000, 500}, {0, 500}},
       {1, 4, 2, 3, 0}},
      {"SlantHEqualsLBottomRight",
       stSlantRectangle,
       {{"vertLength", 300}, {"horzLength", 1000}, {"slantCorner", scBottomRight}},
       L,
       W,
       {{0, 0}, {1000, 0}, {1000, 300}, {1000, 500}, {0, 500}},
       {1, 2, 4, 3, 0}},
      {"SlantVEqualsWBottomRight",
       stSlantRectangle,
       {{"vertLength", 500}, {"horzLength", 200}, {"slantCorner", scBottomRight}},
       L,
       W,
       {{0, 0}, {1000, 0}, {1000, 500}, {200, 500}, {0, 500}},
       {1, 2, 4, 3, 0}},
      {"SlantVEqualsWBottomLeft",
       stSlantRectangle,
       {{"vertLength", 500}, {"horzLength", 200}, {"slantCorner", scBottomLeft}},
       L,
       W,
       {{0, 0}, {1000, 0}, {1000, 500}, {800, 500}, {0, 500}},
       {1, 2, 3, 4, 0}},
      {"SlantBothFull",
       stSlantRectangle,
       {{"vertLength", 500}, {"horzLength", 1000}, {"slantCorner", scBottomRight}},
       L,
       W,
       {{0, 0}, {1000, 0}, {1000, 500}, {1000, 500}, {0, 500}},
       {1, 2, 4, 3, 0}},
      {"SlantHEqualsLBottomLeft",
       stSlantRectangle,
       {{"vertLength", 300}, {"horzLength", 1000}, {"slantCorner", scBottomLeft}},
       L,
       W,
       {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}, {0, 300}},
       {1, 2, 3, 4, 0}},
      {"LHEqualsL",
       stL,
       {{"vertLength", 300}, {"horzLength", 1000}, {"recessedCorner", rcTopRight}},
       L,
       W,
       {{0, 0}, {1000, 0}, {1000, 200}, {1000, 200}, {1000, 500}, {0, 500}},
       {1, 5, 4, 2, 3, 0}},
      {"LVEqualsW",
       stL,
       {{"vertLength", 500}, {"horzLength", 400}, {"recessedCorner", rcBottomLeft}},
       L,
       W,
       {{0, 0}, {1000, 0}, {1000, 500}, {600, 500}, {600, 500}, {0, 500}},
       {1, 2, 3, 5, 4, 0}},
      {"LHEqualsLTopLeft",
       stL,
       {{"vertLength", 300}, {"horzLength", 1000}, {"recessedCorner", rcTopLeft}},
       L,
       W,
       {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}, {0, 200}, {0, 200}},
       {1, 2, 3, 0, 4, 5}},
      {"LVEqualsWTopLeft",
       stL,
       {{"vertLength", 500}, {"horzLength", 400}, {"recessedCorner", rcTopLeft}},
       L,
       W,
       {{600, 0}, {1000, 0}, {1000, 500}, {0, 500}, {0, 0}, {600, 0}},
       {1, 2, 3, 0, 4, 5}},
      {"LVEqualsWTopRight",
       stL,
       {{"vertLength", 500}, {"horzLength", 400}, {"recessedCorner", rcTopRight}},
       L,
       W,
       {{0, 0}, {400, 0}, {400, 0}, {1000, 0}, {1000, 500}, {0, 500}},
       {1, 5, 4, 2, 3, 0}},
      {"LVEqualsWBottomRight",
       stL,
       {{"vertLength", 500}, {"horzLength", 400}, {"recessedCorner", rcBottomRight}},
       L,
       W,
       {{0, 0}, {1000, 0}, {1000, 500}, {400, 500}, {400, 500}, {0, 500}},
       {1, 2, 4, 5, 3, 0}},
      {"LHEqualsLBottomLeft",
       stL,
       {{"vertLength", 300}, {"horzLength", 1000}, {"recessedCorner", rcBottomLeft}},
       L,
       W,
       {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}, {0, 300}, {0, 300}},
       {1, 2, 3, 5, 4, 0}},
      {"LBothFull",
       stL,
       {{"vertLength", 500}, {"horzLength", 1000}, {"recessedCorner", rcTopLeft}},
       L,
       W,
       {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}, {0, 0}, {0, 0}},
       {1, 2, 3, 0, 4, 5}},
      {"LHEqualsLBottomRight",
       stL,
       {{"vertLength", 300}, {"horzLength", 1000}, {"recessedCorner", rcBottomRight}},
       L,
       W,
       {{0, 0}, {1000, 0}, {1000, 300}, {1000, 300}, {1000, 500}, {0, 500}},
       {1, 2, 4, 5, 3, 0}},
  };
  return lCases;
}

std::string CaseName(const testing::TestParamInfo<TShapeCase>& aInfo) { return aInfo.param.Name; }
// GoogleTest finds this overload because it stands in the same namespace as the type. Without it a
// failing case would be printed as raw bytes.
void PrintTo(const TShapeCase& aCase, std::ostream* aStream) { *aStream << aCase.Name; }

// ---- An independent oracle of the grown polygon --------------------------------------------------------------

double Cross(TPoint aA, TPoint aB) { return aA.X * aB.Y - aA.Y * aB.X; }

// Signed area by the shoelace formula: positive for corners running clockwise on screen, negative
// for the reverse, so comparing areas also compares direction. The triangle (0,0), (1000,0),
// (0,500) sums to 500000 and gives 250000. A repeated corner adds nothing, and an empty list gives
// 0.
double Area(const TPoints& aPoints) {
  double lSum = 0.0;
  for (std::size_t i = 0; i < aPoints.size(); ++i) lSum += Cross(aPoints[i], aPoints[(i + 1) % aPoints.size()]);
  return lSum / 2.0;
}

struct TBounds {
  double Left, Top, Right, Bottom;
};

// An empty list returns the huge start values with left and right swapped over, so an outline that
// could not be parsed fails the comparison of bounds as well.
TBounds Bounds(const TPoints& aPoints) {
  TBounds lBounds{1e300, 1e300, -1e300, -1e300};
  for (const TPoint& lPoint : aPoints) {
    lBounds.Left = std::min(lBounds.Left, lPoint.X);
    lBounds.Top = std::min(lBounds.Top, lPoint.Y);
    lBounds.Right = std::max(lBounds.Right, lPoint.X);
    lBounds.Bottom = std::max(lBounds.Bottom, lPoint.Y);
  }
  return lBounds;
}

// Every side (from point i to point i + 1) moved outward (to the left in the y-down frame) by its offset: each
// corner where two moved sides meet; sides on one line with the same offset are one side, with different
// offsets they are joined by a step.
TPoints OffsetPolygon(const TPoints& aPoints, const std::vector<double>& aOffsets) {
  struct TSide {
    // For a top side running right, U is (1,0) and N is (0,-1), which points up, out of the piece,
    // because y grows downward.
    TPoint S, U, N;  // start, unit direction, outward unit normal
    // The distance to move along N; a negative value moves the side into the piece.
    double O;
  };
  std::vector<TSide> lSides;
  for (std::size_t i = 0; i < aPoints.size(); ++i) {
    const TPoint lS = aPoints[i], lE = aPoints[(i + 1) % aPoints.size()];
    const double lLength = std::hypot(lE.X - lS.X, lE.Y - lS.Y);
    // A repeated corner makes a side with no direction, and dividing by its length would give no
    // usable unit vector. Dropping it leaves its neighbours meeting at the same point. The offset
    // is looked up by i, the index before dropping, so the remaining sides keep their own offsets.
    if (lLength < 1e-9) continue;
    const TPoint lU{(lE.X - lS.X) / lLength, (lE.Y - lS.Y) / lLength};
    lSides.push_back({lS, lU, {lU.Y, -lU.X}, aOffsets[i]});
  }
  TPoints lResult;
  for (std::size_t i = 0; i < lSides.size(); ++i) {
    // Adding the size before subtracting 1 keeps the unsigned index from wrapping at i = 0, where
    // the previous side is the last one. With no sides left the loop body does not run, so there
    // is no modulo by zero.
    const TSide& lA = lSides[(i + lSides.size() - 1) % lSides.size()];
    const TSide& lB = lSides[i];
    const TPoint lJoint = lB.S;
    // Both directions are unit vectors, so the cross product is the sine of the turn. Near zero
    // the two lines have no single meeting point and the division further down would blow up. With
    // equal offsets the corner is simply left out, so the result can have fewer corners than the
    // input.
    if (std::fabs(Cross(lA.U, lB.U)) < 1e-12) {
      if (std::fabs(lA.O - lB.O) > 1e-9) {
        lResult.push_back({lJoint.X + lA.N.X * lA.O, lJoint.Y + lA.N.Y * lA.O});
        lResult.push_back({lJoint.X + lB.N.X * lB.O, lJoint.Y + lB.N.Y * lB.O});
      }
      continue;
    }
    // lJoint + nA*oA + s*uA lies on the moved side B: (p - (lJoint + nB*oB)) x uB = 0.
    const TPoint lPa{lJoint.X + lA.N.X * lA.O, lJoint.Y + lA.N.Y * lA.O};
    const TPoint lPb{lJoint.X + lB.N.X * lB.O, lJoint.Y + lB.N.Y * lB.O};
    // Traced for the corner (1000,0) with both sides moved by 10: the top side passes through lPa
    // = (1000,-10) and the right side through lPb = (1010,0). The difference (10,10) crossed with
    // (0,1) is 10, the divisor is 1, so lS = 10 and the new corner is (1010,-10).
    const double lS = Cross({lPb.X - lPa.X, lPb.Y - lPa.Y}, lB.U) / Cross(lA.U, lB.U);
    lResult.push_back({lPa.X + lA.U.X * lS, lPa.Y + lA.U.Y * lS});
  }
  return lResult;
}

// The same distance for each side; the tests pass 10 for growth and -10 for shrinking.
TPoints OffsetPolygon(const TPoints& aPoints, double aOffset) {
  return OffsetPolygon(aPoints, std::vector<double>(aPoints.size(), aOffset));
}

// Returns 0 for a side between repeated corners. MovedMidpoint divides by this length, so its
// caller has to skip such sides.
double SideLength(const TPoints& aPoints, std::size_t aSide) {
  const TPoint lA = aPoints[aSide], lB = aPoints[(aSide + 1) % aPoints.size()];
  return std::hypot(lB.X - lA.X, lB.Y - lA.Y);
}

// The middle of side aSide moved outward by aMove.
TPoint MovedMidpoint(const TPoints& aPoints, std::size_t aSide, double aMove) {
  const TPoint lA = aPoints[aSide], lB = aPoints[(aSide + 1) % aPoints.size()];
  const double lLength = SideLength(aPoints, aSide);
  // The normal is (dy, -dx) over the length, the same outward direction as in OffsetPolygon. A
  // right side from (1000,0) to (1000,500) moved by 5 gives (1005,250).
  return {(lA.X + lB.X) / 2 + (lB.Y - lA.Y) / lLength * aMove, (lA.Y + lB.Y) / 2 - (lB.X - lA.X) / lLength * aMove};
}

// The distance from aPoint to the nearest side of the closed polygon.
double DistanceToOutline(TPoint aPoint, const TPoints& aPolygon) {
  // Also the result for an empty polygon, so a check for a small distance fails when the outline
  // could not be read.
  double lBest = 1e300;
  for (std::size_t i = 0; i < aPolygon.size(); ++i) {
    const TPoint lA = aPolygon[i], lB = aPolygon[(i + 1) % aPolygon.size()];
    const double lDx = lB.X - lA.X, lDy = lB.Y - lA.Y, lSquare = lDx * lDx + lDy * lDy;
    // Position of the foot of the perpendicular along the side, from 0 at its start to 1 at its
    // end. Clamping makes a point beyond an end measure to the corner instead of to the endless
    // line. A side without length counts as a point, which avoids 0 / 0.
    const double lT =
        lSquare == 0 ? 0 : std::clamp(((aPoint.X - lA.X) * lDx + (aPoint.Y - lA.Y) * lDy) / lSquare, 0.0, 1.0);
    lBest = std::min(lBest, std::hypot(aPoint.X - (lA.X + lT * lDx), aPoint.Y - (lA.Y + lT * lDy)));
  }
  return lBest;
}

// ---- The outline text read back --------------------------------------------------------------------------------

// The one closed contour of an outline text; fails the test for anything else.
TPoints OutlinePolygon(const std::string& aText) {
  const TZrPathData lPath(aText);
  TPoints lPoints;
  EXPECT_GE(lPath.Count(), 4u) << aText;
  // An EXPECT does not end the function, so it has to return here: with an empty path Count() - 1
  // would wrap around in the index of the last entry. Four entries are the least for a contour,
  // namely the move, two lines and the close. Callers get an empty list.
  if (lPath.Count() < 4) return lPoints;
  EXPECT_EQ(lPath[0].Kind, TZrPathPointKind::MoveTo) << aText;
  // Writing the bound as i + 1 leaves out the closing entry, which carries no corner. A second
  // contour would show up as an entry that is not a LineTo and fail the test.
  for (std::size_t i = 0; i + 1 < lPath.Count(); ++i) {
    if (i > 0) {
      EXPECT_EQ(lPath[i].Kind, TZrPathPointKind::LineTo) << aText;
    }
    lPoints.push_back({lPath[i].Point.X, lPath[i].Point.Y});
  }
  EXPECT_EQ(lPath[lPath.Count() - 1].Kind, TZrPathPointKind::Close) << "outline not closed: " << aText;
  return lPoints;
}

// Compares area and extent rather than corner by corner, so it does not matter where the outline
// starts or whether a corner on a straight line was dropped.
void ExpectSameGeometry(const std::string& aText, const TPoints& aExpected, double aTolerance) {
  const TPoints lActual = OutlinePolygon(aText);
  double lPerimeter = 0.0;
  for (std::size_t i = 0; i < aExpected.size(); ++i) {
    const TPoint lA = aExpected[i], lB = aExpected[(i + 1) % aExpected.size()];
    lPerimeter += std::hypot(lB.X - lA.X, lB.Y - lA.Y);
  }
  // If each side may be off by the tolerance, the area may be off by about tolerance times
  // perimeter. For a rectangle of 1020 x 520 and a tolerance of 0.06 that allows 3080 * 0.06 =
  // 184.8 on an area of 530400.
  EXPECT_NEAR(Area(lActual), Area(aExpected), aTolerance * lPerimeter) << aText;
  const TBounds lGot = Bounds(lActual), lWant = Bounds(aExpected);
  EXPECT_NEAR(lGot.Left, lWant.Left, aTolerance) << aText;
  EXPECT_NEAR(lGot.Top, lWant.Top, aTolerance) << aText;
  EXPECT_NEAR(lGot.Right, lWant.Right, aTolerance) << aText;
  EXPECT_NEAR(lGot.Bottom, lWant.Bottom, aTolerance) << aText;
}

// Scales by 100 so that the two decimals of the outline text become whole numbers; -2.5 turns into
// -250. A probe point and the polygon it is tested against must both pass through here, or they
// would be in different scales.
TKvPath64 ToPath64(const TPoints& aPoints) {
  TKvPath64 lPath;
  for (const TPoint& lPoint : aPoints)
    lPath.push_back(
        {static_cast<int64_t>(std::llround(lPoint.X * 100)), static_cast<int64_t>(std::llround(lPoint.Y * 100))});
  return lPath;
}

// The gross outline holds the net one: no smaller, and every corner of the net outline inside or on it.
void ExpectContains(const std::string& aGross, const std::string& aNet) {
  const TPoints lGross = OutlinePolygon(aGross), lNet = OutlinePolygon(aNet);
  // The areas can be practically equal, since a band on an edge whose sides have no length adds
  // nothing, as with edge 4 in LHEqualsL. The slack of 1.0 absorbs the rounding of the two texts
  // in that case.
  EXPECT_GE(Area(lGross), Area(lNet) - 1.0) << aGross << " / " << aNet;
  const TKvPath64 lGrossPath = ToPath64(lGross);
  // A corner on a side both outlines share may round to just outside.
  for (const TPoint& lPoint : lNet)
    EXPECT_TRUE(KvPointInPolygon(ToPath64({lPoint}).front(), lGrossPath) != TKvPointInPolygonResult::Outside ||
                DistanceToOutline(lPoint, lGross) < 0.06)
        << lPoint.X << "," << lPoint.Y << " outside " << aGross;
}

// Rebuilds the text form that is compared character by character: each pair is followed by a
// space, so the text ends in a space and Z. The spelling must stay in step with the literal texts
// in OutlinesOfTheDocumentedPieces.
std::string TwoDecimals(const TPoints& aPoints) {
  std::string lText;
  for (std::size_t i = 0; i < aPoints.size(); ++i)
    lText += fmt::format("{}{:.2f},{:.2f} ", i ? 'L' : 'M', aPoints[i].X, aPoints[i].Y);
  return lText + "Z";
}

// ---- Bands from the kernel data module -------------------------------------------------------------------------

class TBandModule {
 public:
  // Remembers the module that was current and puts its own in place, so bands added by a test stay
  // out of the previous one. The global is not locked, so this object is created before any thread
  // starts.
  TBandModule() : thePrevious(dmNxCommon) { dmNxCommon = &theModule; }
  // The body runs before the members are destroyed, so the global does not point at a dying
  // module. Several of these objects may nest as long as they end in reverse order of creation.
  ~TBandModule() { dmNxCommon = thePrevious; }

  // The id is the number that the JSON text holds for an edge. The thickness is in the same unit
  // as the lengths: a band of 5 moves a side exactly as far as a surplus of 5.
  std::shared_ptr<IBand> AddBand(int64_t aId, uint32_t aThickness) {
    auto lBand = theModule.RawBands()->CreateBand();
    lBand->SetId(aId);
    lBand->SetThickness(aThickness);
    theModule.RawBands()->Add(lBand);
    return lBand;
  }

 private:
  TdmNxCommon theModule;
  TdmNxCommon* thePrevious;
};

// ---- The outline of every shape --------------------------------------------------------------------------------

class PolygonShapeOutlineTest : public testing::TestWithParam<TShapeCase> {
 protected:
  // GoogleTest creates a new fixture for each test and each case, so the fixed ids 7, 9 and 100
  // onward do not pile up. As a member it also outlives the shapes, which are locals of the test
  // bodies.
  TBandModule theBands;
};

TEST_P(PolygonShapeOutlineTest, CornerPointsAndSidesFollowTheCornerTable) {
  const TShapeCase& lCase = GetParam();
  const auto lShape = lCase.Make();
  const TZrPolygonF lPoints = lShape->GetPoints(lCase.Length, lCase.Width);
  // This must be an ASSERT, because the loop below indexes both lists with the same i.
  ASSERT_EQ(lPoints.size(), lCase.Points.size());
  for (std::size_t i = 0; i < lPoints.size(); ++i) {
    // Exact comparison works here because the corners are whole numbers of at most 1000, which a
    // float holds without rounding.
    EXPECT_EQ(lPoints[i].X, lCase.Points[i].X) << i;
    EXPECT_EQ(lPoints[i].Y, lCase.Points[i].Y) << i;
  }
  EXPECT_EQ(lShape->GetEdgeOrder(), lCase.EdgeOrder);
  // Without growth the outline is the corner polygon itself, repeated corners included.
  EXPECT_EQ(lShape->GetNetPath(lCase.Length, lCase.Width, 0, 0), TwoDecimals(lCase.Points));
  // Only the difference of surplus and margin counts: 25 - 25 leaves the corners where they are.
  EXPECT_EQ(lShape->GetNetPath(lCase.Length, lCase.Width, 25, 25), TwoDecimals(lCase.Points));
  EXPECT_EQ(lShape->GetGrossPath(lCase.Length, lCase.Width, 0, 0), TwoDecimals(lCase.Points));
}

TEST_P(PolygonShapeOutlineTest, SurplusGrowsEverySideAndMarginShrinksIt) {
  const TShapeCase& lCase = GetParam();
  const auto lShape = lCase.Make();
  // Surplus 30 less margin 20 is a growth of 10, which is the offset given to the oracle.
  const std::string lGrown = lShape->GetNetPath(lCase.Length, lCase.Width, 30, 20);
  EXPECT_EQ(lGrown.back(), 'Z');
  ExpectSameGeometry(lGrown, OffsetPolygon(lCase.Points, 10.0), 0.06);

  // Surplus 0 less margin 10 is -10. A negative difference leads to the other text form,
  // recognisable by the space after the Z, and the result is held to a tighter tolerance than the
  // grown one.
  const std::string lShrunk = lShape->GetNetPath(lCase.Length, lCase.Width, 0, 10);
  EXPECT_EQ(lShrunk.substr(lShrunk.size() - 2), "Z ") << "shrinking writes the path-data text form";
  ExpectSameGeometry(lShrunk, OffsetPolygon(lCase.Points, -10.0), 0.011);
}

TEST_P(PolygonShapeOutlineTest, TheSameBandOnEveryEdgeGrowsLikeASurplus) {
  const TShapeCase& lCase = GetParam();
  const auto lShape = lCase.Make();
  const auto lBand = theBands.AddBand(7, 5);
  for (int32_t i = 0; i < lShape->GetEdgeCount(); ++i) lShape->SetEdgeBandByIndex(i, lBand);
  EXPECT_EQ(lShape->GetGrossPath(lCase.Length, lCase.Width, 0, 0), lShape->GetNetPath(lCase.Length, lCase.Width, 5, 0));
  // Band 5 and surplus 3 act as a single move of 8. The texts are compared as strings, so even the
  // start corner and the rounding have to agree with a plain surplus of 8.
  EXPECT_EQ(lShape->GetGrossPath(lCase.Length, lCase.Width, 3, 0), lShape->GetNetPath(lCase.Length, lCase.Width, 8, 0));
  // Margin beyond the band thickness: shrunk by the difference.
  EXPECT_EQ(lShape->GetGrossPath(lCase.Length, lCase.Width, 0, 15),
            lShape->GetNetPath(lCase.Length, lCase.Width, 0, 10));
  // Margin equal to the band: the nominal polygon.
  EXPECT_EQ(lShape->GetGrossPath(lCase.Length, lCase.Width, 0, 5), TwoDecimals(lCase.Points));
}

// One band at a time: every side of that edge moves by the band's thickness plus the surplus, every other side
// by the surplus alone (shrunk when the margin is larger). The moved side keeps its full length: where it meets
// a side at an angle other than a right one, the band's strip stands out a little at its end.
TEST_P(PolygonShapeOutlineTest, ABandOnOneEdgeMovesOnlyItsSides) {
  const TShapeCase& lCase = GetParam();
  const auto lBand = theBands.AddBand(9, 5);
  for (int32_t lEdge = 0; lEdge < NewShape(lCase.Kind)->GetEdgeCount(); ++lEdge) {
    SCOPED_TRACE(fmt::format("edge {}", lEdge));
    // A new shape for each edge, since a band set in an earlier pass would otherwise still be
    // there and move a second edge.
    const auto lShape = lCase.Make();
    lShape->SetEdgeBandByIndex(lEdge, lBand);
    // Nominal length of the sides that belong to this edge. It stays 0 when they have collapsed to
    // a point, and the band is then expected to add next to nothing.
    double lBandedLength = 0.0;
    for (std::size_t k = 0; k < lCase.Points.size(); ++k)
      if (lCase.EdgeOrder[k] == lEdge) lBandedLength += SideLength(lCase.Points, k);

    for (const auto& [lSurplus, lMargin] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {10, 0}, {0, 3}, {0, 10}}) {
      SCOPED_TRACE(fmt::format("surplus {} margin {}", lSurplus, lMargin));
      const double lDelta = lSurplus - lMargin;
      const std::string lGross = lShape->GetGrossPath(lCase.Length, lCase.Width, lSurplus, lMargin);
      const std::string lNet = lShape->GetNetPath(lCase.Length, lCase.Width, lSurplus, lMargin);
      // The text form follows the sign of surplus minus margin alone. With margin 3 the banded
      // side still moves outward by 5 - 3 = 2, yet the text ends like a shrunk outline.
      if (lDelta < 0) {
        EXPECT_EQ(lGross.substr(lGross.size() - 2), "Z ");
      }
      const TPoints lOutline = OutlinePolygon(lGross);
      for (std::size_t k = 0; k < lCase.Points.size(); ++k) {
        if (SideLength(lCase.Points, k) < 1e-9) continue;
        // With margin 3 and band 5 the banded side moves by -3 + 5 = 2 and the others by -3.
        // Testing the middle of each side keeps clear of the ends, where the band's strip may
        // stand out and the corners are harder to predict.
        const double lMove = lDelta + (lCase.EdgeOrder[k] == lEdge ? 5.0 : 0.0);
        EXPECT_LT(DistanceToOutline(MovedMidpoint(lCase.Points, k, lMove), lOutline), 0.06)
            << "side " << k << ": " << lGross;
      }
      ExpectContains(lGross, lNet);
      const double lAdded = Area(lOutline) - Area(OutlinePolygon(lNet));
      // The band should add about its thickness times the length it covers. For the slant of
      // SlantTopLeft that is 5 * 824.6 = 4123, so between roughly 3298 and 5048 is accepted. The
      // spread covers the strip's ends and sides that surplus or margin made longer or shorter;
      // the extra 100 leaves room when the length is 0.
      EXPECT_GE(lAdded, 0.8 * 5.0 * lBandedLength) << lGross;
      EXPECT_LE(lAdded, 1.2 * 5.0 * lBandedLength + 100.0) << lGross;
    }
  }
}

// Every edge banded with its own thickness (edge i: 2 + i): the gross outline is the corner polygon with each
// side's thickness taken from the edge the corner table names for it. Surplus beyond the thinnest band's
// shortfall grows with the bands in one step; a margin that the thinnest band does not make up for shrinks the
// banded polygon afterwards.
TEST_P(PolygonShapeOutlineTest, DistinctBandsFollowTheEdgeOrderOfTheCornerTable) {
  const TShapeCase& lCase = GetParam();
  const auto lShape = lCase.Make();
  for (int32_t i = 0; i < lShape->GetEdgeCount(); ++i)
    lShape->SetEdgeBandByIndex(i, theBands.AddBand(100 + i, static_cast<uint32_t>(2 + i)));
  TZrPolygonF lCorners;
  for (const TPoint& lPoint : lCase.Points)
    lCorners.push_back({static_cast<float>(lPoint.X), static_cast<float>(lPoint.Y)});

  // The thinnest band is 2, on edge 0. A margin of 2 is the limit at which no side has to move
  // inward, 3 lies just beyond it and 20 far beyond.
  const std::vector<std::pair<int32_t, int32_t>> lGrowths = {{0, 0}, {10, 0}, {0, 2}, {0, 3}, {0, 20}};
  for (const auto& [lSurplus, lMargin] : lGrowths) {
    SCOPED_TRACE(fmt::format("surplus {} margin {}", lSurplus, lMargin));
    const double lDelta = lSurplus - lMargin;
    std::vector<double> lOffsets;
    // Margin 2 gives offsets equal to the edge index, from 0 up, in one step. Margin 3 would give
    // -1 for edge 0, so the offsets stay at 2, 3, 4 and so on, and the whole -3 is applied
    // afterwards.
    for (int32_t lEdge : lCase.EdgeOrder) lOffsets.push_back(2.0 + lEdge + (lDelta + 2.0 >= 0.0 ? lDelta : 0.0));
    TZrPolygonF lBanded;
    // The expected text is made with the same polygon routines as the shapes use. What this test
    // pins down is therefore which thickness goes to which side and the order of the steps; the
    // geometry itself is checked against the oracle in the other tests.
    TKvPolygon::GrowPolygon(lCorners, lOffsets, lBanded);
    std::string lExpected = TKvPolygon::BuildSvgPath(lBanded);
    if (lDelta + 2.0 < 0.0) {
      TZrPathData lPathData;
      lPathData.MoveTo(lBanded.front());
      for (std::size_t i = 1; i < lBanded.size(); ++i) lPathData.LineTo(lBanded[i]);
      lPathData.ClosePath();
      // Shrinking has to come after the bands have been added, and the text then comes from the
      // path data rather than from BuildSvgPath, which formats numbers differently.
      InflatePath(lPathData, 100.0, static_cast<float>(lDelta));
      lExpected = lPathData.GetData();
    }
    const std::string lGross = lShape->GetGrossPath(lCase.Length, lCase.Width, lSurplus, lMargin);
    EXPECT_EQ(lGross, lExpected);
    ExpectContains(lGross, lShape->GetNetPath(lCase.Length, lCase.Width, lSurplus, lMargin));
  }
}

// Runs each test of the suite once per table entry, under names that end in the case name, such as
// SlantTopLeft.
INSTANTIATE_TEST_SUITE_P(Shapes, PolygonShapeOutlineTest, testing::ValuesIn(ShapeCases()), CaseName);

// ---- Texts as they are written ---------------------------------------------------------------------------------

TEST(PolygonShapeTextTest, OutlinesOfTheDocumentedPieces) {
  struct TCase {
    std::string Name;
    TShapeType Kind;
    std::vector<std::pair<std::string, int32_t>> Params;
    // The exact net outline for 1000 x 500 without surplus or margin. Entries with few or no
    // parameters also pin the defaults: a new triangle has its right angle at the bottom left, and
    // a new octagon writes each of its four square corners twice.
    std::string Net;
  };
  const std::vector<TCase> lCases = {
      {"slant top left",
       stSlantRectangle,
       {{"vertLength", 300}, {"horzLength", 200}},
       "M0.00,200.00 L800.00,0.00 L1000.00,0.00 L1000.00,500.00 L0.00,500.00 Z"},
      {"slope down to right",
       stSlopeRectangle,
       {{"toWidth", 300}},
       "M0.00,0.00 L1000.00,200.00 L1000.00,500.00 L0.00,500.00 Z"},
      {"trapezoid",
       stTrapezoid,
       {{"leftSlopeLength", 100}, {"rightSlopeLength", 200}},
       "M100.00,0.00 L800.00,0.00 L1000.00,500.00 L0.00,500.00 Z"},
      {"L recessed top right",
       stL,
       {{"vertLength", 300}, {"horzLength", 400}, {"recessedCorner", rcTopRight}},
       "M0.00,0.00 L400.00,0.00 L400.00,200.00 L1000.00,200.00 L1000.00,500.00 L0.00,500.00 Z"},
      {"new right triangle", stRightTriangle, {}, "M0.00,0.00 L1000.00,500.00 L0.00,500.00 Z"},
      {"octagon without cuts",
       stOctagon,
       {},
       "M0.00,0.00 L1000.00,0.00 L1000.00,0.00 L1000.00,500.00 L1000.00,500.00 L0.00,500.00 L0.00,500.00 L0.00,0.00 Z"},
      {"negative slope length",
       stTrapezoid,
       {{"leftSlopeLength", -1}, {"rightSlopeLength", 3}},
       "M-1.00,0.00 L997.00,0.00 L1000.00,500.00 L0.00,500.00 Z"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    auto lShape = NewShape(lCase.Kind);
    for (const auto& [lName, lValue] : lCase.Params) lShape->SetParamByName(lName, lValue);
    EXPECT_EQ(lShape->GetNetPath(1000, 500, 0, 0), lCase.Net);
  }
}

TEST(PolygonShapeTextTest, GrowingAndShrinkingTheSlantRectangle) {
  TKvSlantRectangleShape lShape;
  lShape.SetParamByName("vertLength", 300);
  lShape.SetParamByName("horzLength", 200);
  // Grown by 10 through the polygon routines: two decimals, the clipping library's start point.
  const std::string lGrown = lShape.GetNetPath(1000, 500, 10, 0);
  const TPoints lExpected = OffsetPolygon({{0, 200}, {800, 0}, {1000, 0}, {1000, 500}, {0, 500}}, 10.0);
  // Only the three right-angled corners land on whole numbers, so they are searched for literally.
  // The ends of the slant do not, and are left to the comparison of area and bounds. The search is
  // by content because the start corner is not fixed by the table.
  EXPECT_NE(lGrown.find("1010.00,510.00 "), std::string::npos) << lGrown;
  EXPECT_NE(lGrown.find("-10.00,510.00 "), std::string::npos) << lGrown;
  EXPECT_NE(lGrown.find("1010.00,-10.00 "), std::string::npos) << lGrown;
  ExpectSameGeometry(lGrown, lExpected, 0.06);
  // Shrunk by 10: in the path-data text form, whole numbers without decimals.
  const std::string lShrunk = lShape.GetNetPath(1000, 500, 0, 10);
  // The space after the number matters: without it 990,490 would also match a value with decimals
  // behind it.
  EXPECT_NE(lShrunk.find("990,490 "), std::string::npos) << lShrunk;
  EXPECT_NE(lShrunk.find("10,490 "), std::string::npos) << lShrunk;
  EXPECT_EQ(lShrunk.substr(lShrunk.size() - 2), "Z ");
}

TEST(PolygonShapeTextTest, AHypotenuseBandMovesOnlyTheHypotenuse) {
  TBandModule lModule;
  TKvRightTriangleShape lShape;
  lShape.SetParamByName("rightAnglePos", rapTopLeft);
  lShape.SetEdgeBandByName("hypoVeneerId", lModule.AddBand(3, 20));
  const TPoints lGross = OutlinePolygon(lShape.GetGrossPath(1000, 500, 0, 0));
  const TBounds lBounds = Bounds(lGross);
  EXPECT_NEAR(lBounds.Left, 0.0, 0.05);
  EXPECT_NEAR(lBounds.Top, 0.0, 0.05);
  // The legs stay; the hypotenuse's ends slide out along them by 20 / sin of the angles at its ends.
  EXPECT_NEAR(lBounds.Right, 1000.0 + 20.0 * std::hypot(1000.0, 500.0) / 500.0, 0.05);
  // The hypotenuse is 1118.03 long, so the outline reaches 1000 + 44.72 to the right and 500 +
  // 22.36 downward. The flatter angle, at the right end, gives the longer slide.
  EXPECT_NEAR(lBounds.Bottom, 500.0 + 20.0 * std::hypot(1000.0, 500.0) / 1000.0, 0.05);
}

// ---- Sides on one line -----------------------------------------------------------------------------------------

TEST(PolygonShapeCollinearTest, SidesRunningOnInOneLineGrowAsOneSide) {
  TBandModule lModule;
  // H = L at the top-left corner: the slant runs down the left side; the piece is the full rectangle.
  TKvSlantRectangleShape lSlant;
  lSlant.SetParamByName("vertLength", 300);
  lSlant.SetParamByName("horzLength", 1000);
  ExpectSameGeometry(lSlant.GetNetPath(1000, 500, 10, 0), {{-10, -10}, {1010, -10}, {1010, 510}, {-10, 510}}, 0.06);
  // A band on the slant only: the upper 200 of the left side stand out by its thickness, with a step.
  lSlant.SetEdgeBandByName("slantVeneerId", lModule.AddBand(4, 5));
  const TPoints lGross = OutlinePolygon(lSlant.GetGrossPath(1000, 500, 0, 0));
  // Full rectangle of 500000 plus a strip of 5 x 200, which makes 501000. The strip is 200 long
  // because V = 300 leaves that much of the left side to the slant.
  EXPECT_NEAR(Area(lGross), 1000.0 * 500.0 + 5.0 * 200.0, 1.0);
  EXPECT_NEAR(Bounds(lGross).Left, -5.0, 0.05);
  // Both probes lie 2.5 outside the left side, half the band's thickness. The one at y = 100 is
  // beside the banded upper part and must be covered; the one at y = 400 is beside the bare lower
  // part and must not be.
  EXPECT_NE(KvPointInPolygon(ToPath64({{-2.5, 100}}).front(), ToPath64(lGross)), TKvPointInPolygonResult::Outside);
  EXPECT_EQ(KvPointInPolygon(ToPath64({{-2.5, 400}}).front(), ToPath64(lGross)), TKvPointInPolygonResult::Outside);

  // L-shape with H = L and V = W: no recess at all.
  TKvLShape lL;
  lL.SetParamByName("vertLength", 500);
  lL.SetParamByName("horzLength", 1000);
  // Relies on the four corner values being consecutive, from rcTopLeft up to rcBottomLeft. With
  // nothing cut away, the corner chosen must make no difference.
  for (int32_t lCorner = rcTopLeft; lCorner <= rcBottomLeft; ++lCorner) {
    lL.SetParamByName("recessedCorner", lCorner);
    ExpectSameGeometry(lL.GetNetPath(1000, 500, 10, 0), {{-10, -10}, {1010, -10}, {1010, 510}, {-10, 510}}, 0.06);
  }
}

TEST(PolygonShapeCollinearTest, SidesThatTurnBackStillCannotBeGrown) {
  // V = 0 turns the bottom of the L back on itself: a zero-width recess wall, no outline to grow.
  TKvLShape lL;
  lL.SetParamByName("horzLength", 400);
  lL.SetParamByName("recessedCorner", rcTopRight);
  // Without growth the corners are written as they are, so even an outline that runs to (1000,500)
  // and straight back along the bottom gives a text. Only the growth below needs the sides to meet
  // at proper corners.
  EXPECT_EQ(lL.GetNetPath(1000, 500, 0, 0),
            "M0.00,0.00 L400.00,0.00 L400.00,500.00 L1000.00,500.00 L1000.00,500.00 L0.00,500.00 Z");
  // Outcome returns the exception's class and message as one text, or "ok" when nothing is thrown,
  // so a change in either one fails the test.
  EXPECT_EQ(Outcome([&] { lL.GetNetPath(1000, 500, 10, 0); }),
            "EArgumentException: Failed intersection at edges 2 & 3");
}

// ---- Parameters, edges and their messages ---------------------------------------------------------------------

TEST(PolygonShapeParamTest, TablesOfParametersAndEdges) {
  struct TCase {
    TShapeType Kind;
    std::string Params;  // name:caption:kind per parameter
    std::string Edges;   // name:caption per edge
  };
  const std::vector<TCase> lCases = {
      {stSlantRectangle, "vertLength:V:0 horzLength:H:0 slantCorner::3",
       "leftVeneerId:L topVeneerId:T rightVeneerId:R bottomVeneerId:B slantVeneerId:S"},
      {stSlopeRectangle, "toWidth:W2:0 slopeDirection::3",
       "leftVeneerId:L topVeneerId:T rightVeneerId:R bottomVeneerId:B"},
      {stTrapezoid, "leftSlopeLength:LS:0 rightSlopeLength:RS:0",
       "leftVeneerId:L topVeneerId:T rightVeneerId:R bottomVeneerId:B"},
      {stL, "vertLength:V:0 horzLength:H:0 recessedCorner::3",
       "leftVeneerId:L topVeneerId:T rightVeneerId:R bottomVeneerId:B recessHorzVeneerId:H recessVertVeneerId:V"},
      {stRightTriangle, "rightAnglePos::3", "vertVeneerId:A horzVeneerId:B hypoVeneerId:C"},
      {stOctagon, "tlV:TLV:0 tlH:TLH:0 trV:TRV:0 trH:TRH:0 brV:BRV:0 brH:BRH:0 blV:BLV:0 blH:BLH:0",
       "leftVeneerId:L topVeneerId:T rightVeneerId:R bottomVeneerId:B topLeftVeneerId:TL topRightVeneerId:TR "
       "bottomRightVeneerId:BR bottomLeftVeneerId:BL"},
  };
  for (const TCase& lCase : lCases) {
    const auto lShape = NewShape(lCase.Kind);
    EXPECT_EQ(lShape->GetShapeType(), lCase.Kind);
    std::string lParams, lEdges, lName, lCaption;
    TShapeParamKind lKind;
    bool lEnabled = false;
    for (int32_t i = 0; i < lShape->GetParamCount(); ++i) {
      lShape->GetParamInfo(i, lName, lCaption, lKind, lEnabled);
      EXPECT_TRUE(lEnabled);
      // A new shape: lengths 0, enumerations at their first value, except the triangle's right angle.
      EXPECT_EQ(lShape->GetParamByIndex(i), lCase.Kind == stRightTriangle ? rapBottomLeft : 0) << lName;
      // The kind is written as its number: 0 goes with the lengths and 3 with the enumerations in
      // the table above.
      lParams += fmt::format("{}{}:{}:{}", i ? " " : "", lName, lCaption, static_cast<int>(lKind));
    }
    for (int32_t i = 0; i < lShape->GetEdgeCount(); ++i) {
      lShape->GetEdgeInfo(i, lName, lCaption, lEnabled);
      EXPECT_TRUE(lEnabled);
      lEdges += fmt::format("{}{}:{}", i ? " " : "", lName, lCaption);
      EXPECT_EQ(lShape->GetEdgeBandByName(lName), nullptr);
    }
    EXPECT_EQ(lParams, lCase.Params);
    EXPECT_EQ(lEdges, lCase.Edges);
    // An index equal to the count is the first one past the end, so this catches a bound that is
    // off by one.
    EXPECT_EQ(Outcome([&] { lShape->GetParamInfo(lShape->GetParamCount(), lName, lCaption, lKind, lEnabled); }),
              "EArgumentOutOfRangeException: Unknown parameter index!");
    EXPECT_EQ(Outcome([&] { lShape->GetParamByIndex(lShape->GetParamCount()); }),
              "EArgumentOutOfRangeException: Unknown parameter index!");
    EXPECT_EQ(Outcome([&] { lShape->SetParamByIndex(-1, 1); }),
              "EArgumentOutOfRangeException: Unknown parameter index!");
    EXPECT_EQ(Outcome([&] { lShape->GetEdgeInfo(lShape->GetEdgeCount(), lName, lCaption, lEnabled); }),
              fmt::format("EArgumentOutOfRangeException: Edge index out of bounds ({})", lShape->GetEdgeCount()));
    // Names are matched with case: the capital V makes the name unknown even for the shapes that
    // do have vertLength.
    EXPECT_EQ(Outcome([&] { lShape->SetParamByName("VertLength", 1); }), "Exception: Unknown shape parameter!");
    EXPECT_EQ(Outcome([&] { lShape->SetEdgeBandByName("LeftVeneerId", nullptr); }), "Exception: Unknown shape edge!");
  }
}

TEST(PolygonShapeParamTest, EnumerationSettersCheckTheirRange) {
  struct TCase {
    TShapeType Kind;
    std::string Name;
    int32_t Value;
    std::string Outcome;
  };
  const std::string lRange = "EArgumentOutOfRangeException: ";
  const std::vector<TCase> lCases = {
      {stSlantRectangle, "slantCorner", 3, "ok"},
      {stSlantRectangle, "slantCorner", 4, lRange + "Slant corner value out of range!"},
      {stSlantRectangle, "slantCorner", -1, lRange + "Slant corner value out of range!"},
      {stSlopeRectangle, "slopeDirection", 1, "ok"},
      {stSlopeRectangle, "slopeDirection", 2, lRange + "Slope direction value out of range!"},
      {stL, "recessedCorner", 3, "ok"},
      {stL, "recessedCorner", 4, lRange + "Recessed corner value out of range!"},
      {stRightTriangle, "rightAnglePos", 0, "ok"},
      {stRightTriangle, "rightAnglePos", 4, lRange + "Right angle position value out of range!"},
      {stRightTriangle, "rightAnglePos", -7, lRange + "Right angle position value out of range!"},
      // Lengths are not checked.
      {stSlantRectangle, "vertLength", -5, "ok"},
      {stOctagon, "brH", 2000000000, "ok"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name + " " + std::to_string(lCase.Value));
    const auto lShape = NewShape(lCase.Kind);
    // Read before the change because the starting value depends on the shape. A new triangle
    // starts at rapBottomLeft, so setting its rightAnglePos to 0 is a real change.
    const int32_t lBefore = lShape->GetParamByName(lCase.Name);
    TChangeCounter lChanges(lShape->GetOnChange());
    EXPECT_EQ(Outcome([&] { lShape->SetParamByName(lCase.Name, lCase.Value); }), lCase.Outcome);
    // An event is expected only when the value is both accepted and different. A refused value
    // must leave the old one in place and fire nothing.
    const bool lStored = lCase.Outcome == "ok" && lCase.Value != lBefore;
    EXPECT_EQ(lShape->GetParamByName(lCase.Name), lCase.Outcome == "ok" ? lCase.Value : lBefore);
    EXPECT_EQ(lChanges.Count(), lStored ? 1 : 0);
  }
  // The right triangle knows only index 0, whatever the value.
  TKvRightTriangleShape lTriangle;
  // Index and value are both wrong here, and the message about the index shows that the index is
  // checked first.
  EXPECT_EQ(Outcome([&] { lTriangle.SetParamByIndex(1, 9); }), lRange + "Unknown parameter index!");
}

TEST(PolygonShapeParamTest, SettersFireOnlyForChangedValues) {
  TBandModule lModule;
  TKvOctagonShape lShape;
  TChangeCounter lChanges(lShape.GetOnChange());
  lShape.SetParamByName("trV", 0);
  // Take returns the count and starts again from zero, so each check sees only what happened since
  // the previous one.
  EXPECT_EQ(lChanges.Take(), 0);
  lShape.SetParamByName("trV", 40);
  lShape.SetParamByName("trV", 40);
  EXPECT_EQ(lChanges.Take(), 1);
  // The cast turns the shape's address into a pointer to the interface, the type the sender is
  // compared as. An interface part may sit at a different address than the object itself.
  EXPECT_EQ(lChanges.Sender(), static_cast<IKvObject*>(&lShape));
  const auto lBand = lModule.AddBand(5, 1);
  lShape.SetEdgeBandByName("topRightVeneerId", lBand);
  // Edge 5 is the same edge as topRightVeneerId, so this sets the band it already has. The single
  // event counted below comes from the call by name.
  lShape.SetEdgeBandByIndex(5, lBand);
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(lShape.GetEdgeBandByIndex(5), lBand);
  // Asking for outlines changes nothing.
  lShape.GetNetPath(1000, 500, 10, 0);
  lShape.GetGrossPath(1000, 500, 0, 10);
  EXPECT_EQ(lChanges.Take(), 0);
}

// Outlines of every shape asked for on several threads at once: each thread gets what one thread alone gets,
// and the parameters and bands stay as they were.
TEST(PolygonShapeParamTest, OutlinesOfOneShapeMayBeReadOnSeveralThreads) {
  TBandModule lModule;
  const auto lBand = lModule.AddBand(41, 4);
  for (const TShapeCase& lCase : ShapeCases()) {
    SCOPED_TRACE(lCase.Name);
    const auto lShape = lCase.Make();
    // With only the last edge banded, net and gross texts differ wherever that edge has length, so
    // a thread that received the wrong one of the two would be noticed.
    lShape->SetEdgeBandByIndex(lShape->GetEdgeCount() - 1, lBand);
    const std::string lSaved = lShape->SaveToString(luDefault, auDegrees);
    const std::vector<std::pair<int32_t, int32_t>> lGrowths = {{0, 0}, {20, 5}, {0, 8}, {0, 2}};
    // Filled in pairs on a single thread before the others start: the net text of growth i is at 2
    // * i and the gross text at 2 * i + 1.
    std::vector<std::string> lExpected;
    for (const auto& [lSurplus, lMargin] : lGrowths) {
      lExpected.push_back(lShape->GetNetPath(L, W, lSurplus, lMargin));
      lExpected.push_back(lShape->GetGrossPath(L, W, lSurplus, lMargin));
    }
    TChangeCounter lChanges(lShape->GetOnChange());
    // One counter per thread. Each thread writes only its own element, so no lock is needed, and
    // the results are checked on the main thread.
    std::vector<int> lMismatches(4, 0);
    std::vector<std::thread> lThreads;
    for (std::size_t lThread = 0; lThread < lMismatches.size(); ++lThread)
      lThreads.emplace_back([&, lThread] {
        for (int lRound = 0; lRound < 10; ++lRound)
          for (std::size_t i = 0; i < lGrowths.size(); ++i) {
            // Each thread starts at a different growth, so different outlines are worked out on
            // the same shape at the same time. Thread 1 begins with {20, 5}, whose expected texts
            // are at 2 and 3.
            const auto [lSurplus, lMargin] = lGrowths[(i + lThread) % lGrowths.size()];
            const std::size_t lAt = 2 * ((i + lThread) % lGrowths.size());
            if (lShape->GetNetPath(L, W, lSurplus, lMargin) != lExpected[lAt]) ++lMismatches[lThread];
            if (lShape->GetGrossPath(L, W, lSurplus, lMargin) != lExpected[lAt + 1]) ++lMismatches[lThread];
          }
      });
    // Joining has to come before the counters are read and before the locals that the threads hold
    // by reference go away. Destroying a thread that was not joined would end the program.
    for (std::thread& lThread : lThreads) lThread.join();
    EXPECT_EQ(lMismatches, std::vector<int>(4, 0));
    EXPECT_EQ(lChanges.Count(), 0);
    EXPECT_EQ(lShape->SaveToString(luDefault, auDegrees), lSaved);
  }
}

// ---- JSON text -------------------------------------------------------------------------------------------------

TEST(PolygonShapeJsonTest, SavedTextNamesEveryParameterAndEdge) {
  TBandModule lModule;
  TKvSlantRectangleShape lShape;
  lShape.SetParamByName("vertLength", 30000);
  lShape.SetParamByName("horzLength", 25);
  lShape.SetParamByName("slantCorner", scBottomLeft);
  lShape.SetEdgeBandByName("slantVeneerId", lModule.AddBand(12, 100));
  // Checks the text as a whole, so the order of the keys counts as well. Lengths are converted (25
  // becomes 0.25), the enumeration is written by name, a band by its id and an edge without a band
  // as null.
  EXPECT_EQ(lShape.SaveToString(luMillimeters, auDegrees),
            R"({"vertLength":300.0,"horzLength":0.25,"slantCorner":"bottomLeft","veneers":{"leftVeneerId":null,)"
            R"("topVeneerId":null,"rightVeneerId":null,"bottomVeneerId":null,"slantVeneerId":12}})");
  TKvRightTriangleShape lTriangle;
  EXPECT_EQ(
      lTriangle.SaveToString(luMillimeters, auDegrees),
      R"({"rightAnglePos":"bottomLeft","veneers":{"vertVeneerId":null,"horzVeneerId":null,"hypoVeneerId":null}})");
}

// Every shape loads back what it saved, with and without bands.
TEST(PolygonShapeJsonTest, EveryShapeLoadsBackItsOwnText) {
  TBandModule lModule;
  const auto lBandA = lModule.AddBand(21, 50), lBandB = lModule.AddBand(22, 100);
  for (const TShapeCase& lCase : ShapeCases()) {
    SCOPED_TRACE(lCase.Name);
    const auto lShape = lCase.Make();
    for (const bool lWithBands : {false, true}) {
      // Edges 0 and 4 get band A, edges 2 and 6 get band B and the odd ones stay empty, so one
      // text mixes two ids with nulls. The pass without bands has to come first, because the same
      // shape is used for both.
      if (lWithBands)
        for (int32_t i = 0; i < lShape->GetEdgeCount(); i += 2) lShape->SetEdgeBandByIndex(i, i % 4 ? lBandB : lBandA);
      for (const TLengthUnits lUnits : {luDefault, luMillimeters, luInches}) {
        const std::string lText = lShape->SaveToString(lUnits, auDegrees);
        // Into a shape holding other values: every parameter and edge is read.
        const auto lLoaded = NewShape(lCase.Kind);
        // With a band on each edge beforehand, a null in the text has to clear it, or IsSame below
        // would fail.
        for (int32_t i = 0; i < lLoaded->GetEdgeCount(); ++i) lLoaded->SetEdgeBandByIndex(i, lBandB);
        // Picks a value that differs from the saved one. Both 1 and 2 are also valid for the
        // triangle, whose first parameter is an enumeration that refuses values above 3.
        lLoaded->SetParamByIndex(0, lShape->GetParamByIndex(0) == 1 ? 2 : 1);
        ASSERT_TRUE(lLoaded->LoadFromString(lText, lUnits, auDegrees)) << lText;
        EXPECT_TRUE(lLoaded->IsSame(lShape)) << lText;
        EXPECT_EQ(lLoaded->SaveToString(lUnits, auDegrees), lText);
        // The class table's constructor from text and CopyShape give the same shape.
        const auto lCreated = ShapeClasses[lCase.Kind]->CreateFromString(lText, TDefaultUnits{.Length = lUnits});
        EXPECT_TRUE(lCreated->IsSame(lShape)) << lText;
        EXPECT_TRUE(CopyShape(lShape)->IsSame(lShape));
      }
    }
  }
}

TEST(PolygonShapeJsonTest, EnumerationNamesOnLoad) {
  struct TCase {
    TShapeType Kind;
    std::string Text;
    bool Loads;
    // Serves two purposes: for a text that loads it is the expected result, and for one that is
    // refused it is set beforehand and must still be there afterwards.
    int32_t Value;  // of the enumeration parameter after loading
  };
  // A missing enumeration is set to its first value and does not keep the current one: the empty
  // object turns a new triangle from rapBottomLeft to rapTopLeft. Names must match exactly, so
  // other case, a trailing space or a number makes the load fail.
  const std::vector<TCase> lCases = {
      {stSlantRectangle, R"({"slantCorner":"bottomRight"})", true, scBottomRight},
      {stSlantRectangle, R"({"vertLength":10})", true, scTopLeft},
      {stSlantRectangle, R"({"slantCorner":"BottomRight"})", false, scBottomLeft},
      {stSlantRectangle, R"({"slantCorner":2})", false, scBottomLeft},
      {stSlopeRectangle, R"({"slopeDirection":"downToLeft"})", true, sdDownToLeft},
      {stSlopeRectangle, R"({"slopeDirection":"up"})", false, sdDownToRight},
      {stL, R"({"recessedCorner":"topRight","vertLength":"3mm"})", true, rcTopRight},
      {stL, R"({"recessedCorner":"top"})", false, rcBottomLeft},
      {stRightTriangle, R"({})", true, rapTopLeft},
      {stRightTriangle, R"({"rightAnglePos":"bottomLeft "})", false, rapTopRight},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Text);
    const auto lShape = NewShape(lCase.Kind);
    std::string lName, lCaption;
    TShapeParamKind lKind;
    bool lEnabled;
    int32_t lEnumIndex = 0;
    for (int32_t i = 0; i < lShape->GetParamCount(); ++i) {
      lShape->GetParamInfo(i, lName, lCaption, lKind, lEnabled);
      // Each kind used in this table has a single enumeration parameter, so the search finds it
      // wherever it stands; for the L it is index 2.
      if (lKind == spkEnum) lEnumIndex = i;
    }
    if (!lCase.Loads) lShape->SetParamByIndex(lEnumIndex, lCase.Value);
    EXPECT_EQ(lShape->LoadFromString(lCase.Text, luMillimeters, auDegrees), lCase.Loads);
    EXPECT_EQ(lShape->GetParamByIndex(lEnumIndex), lCase.Value);
    if (!lCase.Loads) {
      // The same text that makes LoadFromString return false makes CreateFromString throw, as it
      // has no shape to return.
      EXPECT_EQ(Outcome([&] { ShapeClasses[lCase.Kind]->CreateFromString(lCase.Text, TDefaultUnits{}); }),
                "Exception: Failed to load shape from string!");
    }
  }
}

TEST(PolygonShapeJsonTest, AssignAndCopyTakeEveryValue) {
  TBandModule lModule;
  const auto lBand = lModule.AddBand(31, 10);
  TKvLShape lSource;
  lSource.SetParamByName("vertLength", 120);
  lSource.SetParamByName("horzLength", 340);
  lSource.SetParamByName("recessedCorner", rcBottomRight);
  lSource.SetEdgeBandByName("recessVertVeneerId", lBand);
  const auto lCopy = std::make_shared<TKvLShape>(lSource);
  // The copy refers to the same band object as the source, not to a duplicate of it.
  EXPECT_EQ(lCopy->GetEdgeBandByName("recessVertVeneerId"), lBand);
  EXPECT_EQ(lCopy->GetNetPath(1000, 500, 0, 0), lSource.GetNetPath(1000, 500, 0, 0));
  EXPECT_EQ(lCopy->GetGrossPath(1000, 500, 0, 0), lSource.GetGrossPath(1000, 500, 0, 0));

  TKvLShape lTarget;
  TChangeCounter lChanges(lTarget.GetOnChange());
  lTarget.Assign(lSource);
  // An L has three parameters and six edges, but only values that differ from the target's fire.
  // The five edges without a band on either side stay silent.
  EXPECT_EQ(lChanges.Take(), 4);  // three parameters and one band
  EXPECT_EQ(Outcome([&] { lTarget.Assign(TKvOctagonShape()); }), "Exception: Shapes not compatible!");
  EXPECT_EQ(lChanges.Take(), 0);
}

}  // namespace
