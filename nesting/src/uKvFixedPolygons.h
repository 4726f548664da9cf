// The nesting library's polygon operations: outlines in double coordinates are scaled by 1e8 to signed 64-bit
// fixed points, united, intersected, subtracted, clipped to a rectangle or offset by the clipping library under the
// NonZero fill rule, and scaled back. Also the union accumulator that unites many outlines neighbourhood by
// neighbourhood, a millisecond clock and two small helpers. The only unit of the library that sees the clipping
// library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uKvNestingTypes.h"

struct KvFixedPoint {
  int64_t X = 0;
  int64_t Y = 0;

  friend bool operator==(const KvFixedPoint&, const KvFixedPoint&) = default;
};

using KvFixedPath = std::vector<KvFixedPoint>;
using KvFixedPaths = std::vector<KvFixedPath>;

// The clipping library's rectangle: Top is the smaller y, Bottom the larger.
struct KvFixedRect {
  int64_t Left = 0;
  int64_t Top = 0;
  int64_t Right = 0;
  int64_t Bottom = 0;

  bool IsEmpty() const { return Bottom <= Top || Right <= Left; }
  friend bool operator==(const KvFixedRect&, const KvFixedRect&) = default;
};

// Fixed units per length unit.
inline constexpr double KvFixedScale = 1e8;

// aValue itself when its fixed value lies within the clipping library's range, else a refusal "Coordinate <aValue>
// is out of range" (so also for a value that is not a number).
double KvCheckCoordinate(double aValue);

// round(aValue * 1e8), halves away from zero; refused as KvCheckCoordinate refuses.
int64_t KvToFixed(double aValue);
KvFixedPoint KvToFixed(KvPoint aPoint);
KvFixedPaths KvToFixed(const KvPaths& aPaths);
// round(aValue * aFactor) as a signed 64-bit value, halves away from zero; a result outside that type is refused.
int64_t KvScaledRound(double aValue, double aFactor);
KvPoint KvToDouble(KvFixedPoint aPoint);
KvPaths KvToDouble(const KvFixedPaths& aPaths);
// The fixed rectangle of a rectangle record: left and right from its x edges, top from its bottom y and bottom from
// its top y.
KvFixedRect KvToFixedRect(const KvRect& aRect);

// The region of aSubject outside aClip.
KvPaths KvDifference(const KvPaths& aSubject, const KvPaths& aClip);
KvPaths KvIntersection(const KvPaths& aSubject, const KvPaths& aClip);
// The region covered by aPaths: outer rings counter-clockwise, holes clockwise.
KvPaths KvUnion(const KvPaths& aPaths);
// The union of both sets; when one of them is empty the other comes back as it is, without a clipping pass.
KvPaths KvUnionOfTwo(const KvPaths& aFirst, const KvPaths& aSecond);
// The part of aPaths inside aRect, united; empty without a clipping pass when the rectangle or aPaths is empty.
KvPaths KvRectClip(const KvPaths& aPaths, const KvRect& aRect);

// Closed outlines grown by aDelta fixed units (shrunk when negative) with unlimited miter joins; delta 0 gives a
// copy of the input.
KvFixedPaths KvOffsetClosed(const KvFixedPaths& aPaths, int64_t aDelta);
// Open outlines widened into bands of aDelta fixed units on each side, with miter joins (squared off beyond twice
// the delta, so that a line turning back on itself stays a thin band) and the band closed at its ends; delta 0
// gives a copy of the input.
KvFixedPaths KvOffsetOpen(const KvFixedPaths& aPaths, int64_t aDelta);

// Unites many closed outlines: the added outlines are split into the four quadrants of their common bounds, each
// quadrant is united on its own (split again up to the depth limit), and the partial unions are united last.
class KvUnionAccumulator {
 public:
  explicit KvUnionAccumulator(int32_t aDepthLimit) : theDepthLimit(aDepthLimit) {}

  void Add(const KvPath& aOutline);
  // The union of everything added; empty when nothing was.
  KvPaths Result() const;

 private:
  struct Entry {
    KvPath Outline;
    KvFixedPath Fixed;
    KvPoint Reference;
  };

  // The partial unions stay in fixed points; only the result goes back to doubles.
  KvFixedPaths Unite(const std::vector<int32_t>& aIndices, const KvBounds& aBounds, int32_t aDepth) const;

  int32_t theDepthLimit;
  KvBounds theBounds;
  std::vector<Entry> theEntries;
  std::vector<int32_t> theIndices;
};

// Milliseconds of a monotonic clock.
int64_t KvNowMs();

// aValue as "%f" cut after the first digit behind the point ("2.0", "3.1"; truncated, not rounded).
std::string KvDecimalText(double aValue);

// True when min(aC, aX) >= min(aD, aE) - aTolerance and max(aC, aX) >= max(aD, aE) - aTolerance.
bool KvSpanTest(double aTolerance, double aX, double aC, double aD, double aE);
