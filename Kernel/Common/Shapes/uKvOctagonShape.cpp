/*
 * Turns eight leg lengths into the corner points of a rectangle with cut corners and names the
 * edge that lies on each side. The legs are reached by index through GetParam and SetParam, so the
 * parameter table, both switches and the leg fields must keep one order. GetEdgeOrder is tied to
 * GetPoints in the same way: entry k is a row of the edge table and belongs to the side from point
 * k to the next.
 */
#include "Shapes/uKvOctagonShape.h"

#include <array>

#include "uZrExceptions.h"

namespace {

constexpr std::array<TKvShapeParamDef, 8> theParamTable{{
    {"tlV", "TLV", spkLength},
    {"tlH", "TLH", spkLength},
    {"trV", "TRV", spkLength},
    {"trH", "TRH", spkLength},
    {"brV", "BRV", spkLength},
    {"brH", "BRH", spkLength},
    {"blV", "BLV", spkLength},
    {"blH", "BLH", spkLength},
}};

constexpr std::array<TKvShapeEdgeDef, 8> theEdgeTable{{
    {"leftVeneerId", "L"},
    {"topVeneerId", "T"},
    {"rightVeneerId", "R"},
    {"bottomVeneerId", "B"},
    {"topLeftVeneerId", "TL"},
    {"topRightVeneerId", "TR"},
    {"bottomRightVeneerId", "BR"},
    {"bottomLeftVeneerId", "BL"},
}};

// The legs of one corner as the outline uses them: a corner is cut only when both legs are non-zero.
struct TLegs {
  int64_t V;
  int64_t H;
};

// Without the zeroing, top left legs V 0 and H 50 would give a flat corner side from (0, 0) to
// (50, 0), which puts the corner's band on part of the top side.
TLegs CutLegs(int32_t aVertical, int32_t aHorizontal) {
  if (aVertical == 0 || aHorizontal == 0) return {0, 0};
  return {aVertical, aHorizontal};
}

}  // namespace

TKvOctagonShape::TKvOctagonShape() : TKvPolygonShape(theParamTable, theEdgeTable) {}

TKvOctagonShape::TKvOctagonShape(const IShape& aOther) : TKvOctagonShape() { Assign(aOther); }

TKvOctagonShape::TKvOctagonShape(const std::string& aString, const TDefaultUnits& aDefUnits) : TKvOctagonShape() {
  LoadOrFail(aString, aDefUnits);
}

// The legs are normalised into locals, never written back: outlines only read the shape.
TZrPolygonF TKvOctagonShape::GetPoints(int32_t aLength, int32_t aWidth) const {
  const int64_t lL = aLength, lW = aWidth;
  const TLegs lTL = CutLegs(theTLVLength, theTLHLength), lTR = CutLegs(theTRVLength, theTRHLength);
  const TLegs lBR = CutLegs(theBRVLength, theBRHLength), lBL = CutLegs(theBLVLength, theBLHLength);
  // An uncut corner still gives two points, equal ones, so the list keeps eight entries to match
  // GetEdgeOrder. For 1000 x 500 with top left legs V 100 and H 200 it starts at (200, 0) and ends
  // at (0, 100).
  return {Corner(lTL.H, 0),       Corner(lL - lTR.H, 0), Corner(lL, lTR.V),     Corner(lL, lW - lBR.V),
          Corner(lL - lBR.H, lW), Corner(lBL.H, lW),     Corner(0, lW - lBL.V), Corner(0, lTL.V)};
}

// Clockwise from the top side (1), each straight side followed by the cut at its end: 5 is top
// right.
std::vector<int32_t> TKvOctagonShape::GetEdgeOrder() const { return {1, 5, 2, 6, 3, 7, 0, 4}; }

int32_t TKvOctagonShape::GetParam(int32_t aIndex) const {
  switch (aIndex) {
    case 0: return theTLVLength;
    case 1: return theTLHLength;
    case 2: return theTRVLength;
    case 3: return theTRHLength;
    case 4: return theBRVLength;
    case 5: return theBRHLength;
    case 6: return theBLVLength;
    case 7: return theBLHLength;
  }
  throw EArgumentOutOfRangeException("Unknown parameter index!");
}

void TKvOctagonShape::SetParam(int32_t aIndex, int32_t aValue) {
  switch (aIndex) {
    case 0: theTLVLength = aValue; return;
    case 1: theTLHLength = aValue; return;
    case 2: theTRVLength = aValue; return;
    case 3: theTRHLength = aValue; return;
    case 4: theBRVLength = aValue; return;
    case 5: theBRHLength = aValue; return;
    case 6: theBLVLength = aValue; return;
    case 7: theBLHLength = aValue; return;
  }
  throw EArgumentOutOfRangeException("Unknown parameter index!");
}
