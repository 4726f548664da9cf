// The value types of the nesting library's geometry: points, closed outlines and the five-double rectangle.
// Coordinates are doubles in the caller's length unit, x to the right and y up.
#pragma once

#include <limits>
#include <vector>

struct KvPoint {
  double X = 0.0;
  double Y = 0.0;

  friend bool operator==(const KvPoint&, const KvPoint&) = default;
};

// A closed ring; the closing edge from the last point back to the first is implicit.
using KvPath = std::vector<KvPoint>;
// Outlines: the outer contour first, then its holes, once normalised.
using KvPaths = std::vector<KvPath>;

// The usable area of a sheet, a defect or a waste rectangle. Area is kept as computed, not derived from the edges.
struct KvRect {
  double Top = 0.0;
  double Right = 0.0;
  double Bottom = 0.0;
  double Left = 0.0;
  double Area = 0.0;

  friend bool operator==(const KvRect&, const KvRect&) = default;
};

// Bounds of points: greatest and least x and y. An empty set of points leaves the starting values, greatest at the
// lowest finite double and least at the largest.
struct KvBounds {
  double MaxX = -std::numeric_limits<double>::max();
  double MinX = std::numeric_limits<double>::max();
  double MaxY = -std::numeric_limits<double>::max();
  double MinY = std::numeric_limits<double>::max();

  void Add(KvPoint aPoint) {
    if (aPoint.X > MaxX) MaxX = aPoint.X;
    if (aPoint.X < MinX) MinX = aPoint.X;
    if (aPoint.Y > MaxY) MaxY = aPoint.Y;
    if (aPoint.Y < MinY) MinY = aPoint.Y;
  }
  friend bool operator==(const KvBounds&, const KvBounds&) = default;
};
