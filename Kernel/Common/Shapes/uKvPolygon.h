// Growing a shape's corner polygon outward, by one distance or by one distance per side, and writing a
// polygon as SVG path text with two decimals.
#pragma once

#include <string>
#include <vector>

#include "uZrPathData.h"

class TKvPolygon {
 public:
  TKvPolygon() = delete;

  // The polygon (implicitly closed, listed so that the left of each side in the y-down frame is outside)
  // with every side moved outward by aOffset. Sides shorter than 0.0001 are dropped; neighbouring sides that
  // run on in the same direction become one side. Raises EArgumentException for fewer than three points or
  // distinct sides, and for neighbouring sides that turn back on each other ("Failed intersection at edges
  // 0 & 1", numbered among the kept sides). A polygon that cleans up to nothing gives an empty aResult.
  static void GrowPolygon(const TZrPolygonF& aPoints, double aOffset, TZrPolygonF& aResult);
  // The same with side i (from point i to point i + 1, the last back to point 0) moved by aOffsets[i]. Two
  // neighbouring sides on one line with different offsets are joined by a step square to them. The offsets
  // are meant to be zero or positive.
  static void GrowPolygon(const TZrPolygonF& aPoints, const std::vector<double>& aOffsets, TZrPolygonF& aResult);

  // "M" x "," y " " for the first point, "L" x "," y " " for each further one, then "Z"; two decimals,
  // independent of the locale. An empty polygon gives the empty text.
  static std::string BuildSvgPath(const TZrPolygonF& aPoints);
};
