// Vector outlines: a list of move, line, cubic-curve and close points in single precision, read from and
// written as SVG path text, transformed by affine matrices, measured and flattened into closed polygons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TZrPointF {
  float X = 0.0f;
  float Y = 0.0f;

  friend bool operator==(const TZrPointF&, const TZrPointF&) = default;
};

struct TZrRectF {
  float Left = 0.0f;
  float Top = 0.0f;
  float Right = 0.0f;
  float Bottom = 0.0f;

  float Width() const { return Right - Left; }
  float Height() const { return Bottom - Top; }
  friend bool operator==(const TZrRectF&, const TZrRectF&) = default;
};

struct TZrPoint64 {
  int64_t X = 0;
  int64_t Y = 0;

  friend bool operator==(const TZrPoint64&, const TZrPoint64&) = default;
};

// An affine transform of row vectors: x' = x M11 + y M21 + M31, y' = x M12 + y M22 + M32.
struct TZrMatrix {
  double M11 = 1.0, M12 = 0.0;
  double M21 = 0.0, M22 = 1.0;
  double M31 = 0.0, M32 = 0.0;

  static TZrMatrix Scaling(double aX, double aY) { return {aX, 0.0, 0.0, aY, 0.0, 0.0}; }
  static TZrMatrix Translation(double aX, double aY) { return {1.0, 0.0, 0.0, 1.0, aX, aY}; }
  // About the origin; with y pointing down a positive angle turns x towards y (clockwise on screen).
  static TZrMatrix Rotation(double aRadians);
};

enum class TZrPathPointKind : std::uint8_t { MoveTo, LineTo, CurveTo, Close };

// A curve is three consecutive CurveTo points (two control points, then the end point); a Close point holds the
// start of the contour it closes.
struct TZrPathPoint {
  TZrPathPointKind Kind = TZrPathPointKind::MoveTo;
  TZrPointF Point;

  friend bool operator==(const TZrPathPoint&, const TZrPathPoint&) = default;
};

using TZrPolygonF = std::vector<TZrPointF>;
using TZrPolygon64 = std::vector<TZrPoint64>;

class TZrPathData {
 public:
  // The chord tolerance, in path units, that the kernel flattens its outlines with.
  static constexpr float DefaultFlatness = 2.5f;

  TZrPathData() = default;
  // SetData of aText.
  explicit TZrPathData(std::string_view aText);

  // Replaces the content by the outline of SVG path text: commands M L H V C S Q T A Z and their relative
  // (lower-case) forms, implicit repeats, numbers with exponents and without separators where the grammar
  // allows ("1-2", ".5.5"). Arcs and quadratic curves become cubic curves; an arc keeps its end point exactly.
  // Empty or blank text gives an empty path. Malformed text raises EConvertError naming the 1-based position
  // of the fault ("Invalid path data at position 5: number expected."); the content is then unchanged.
  void SetData(std::string_view aText);
  // The text form: "M" x "," y, "L" x "," y, "C" with three x,y pairs, "Z"; each command with its pairs and
  // each pair followed by one space, for example "M10,20 L30.5,40 Z ". Coordinates in general decimal form
  // with up to 15 significant digits (0.1f is 0.100000001490116, 1e-5f is 9.99999974737875E-6).
  std::string GetData() const;

  bool IsEmpty() const { return thePoints.empty(); }
  std::size_t Count() const { return thePoints.size(); }
  const TZrPathPoint& operator[](std::size_t aIndex) const { return thePoints[aIndex]; }
  const std::vector<TZrPathPoint>& Points() const { return thePoints; }
  // The position the next segment starts from: the last point, or (0, 0) for an empty path.
  TZrPointF LastPoint() const;

  void Clear() { thePoints.clear(); }
  // A line or curve on an empty path or after a close first moves to the current position. A close without
  // an open contour is ignored. Coordinates must be finite, else ERangeError.
  void MoveTo(TZrPointF aPoint);
  void LineTo(TZrPointF aPoint);
  void CurveTo(TZrPointF aControl1, TZrPointF aControl2, TZrPointF aEnd);
  void ClosePath();
  // Appends the points of aOther.
  void AddPath(const TZrPathData& aOther);

  // Every point transformed. A coordinate that leaves single precision raises ERangeError; the content is then
  // unchanged.
  void ApplyMatrix(const TZrMatrix& aMatrix);
  void Scale(double aX, double aY) { ApplyMatrix(TZrMatrix::Scaling(aX, aY)); }
  void Translate(double aX, double aY) { ApplyMatrix(TZrMatrix::Translation(aX, aY)); }
  void Rotate(double aRadians) { ApplyMatrix(TZrMatrix::Rotation(aRadians)); }

  // The rectangle around all points, control points included; (0, 0, 0, 0) for an empty path.
  TZrRectF GetBounds() const;

  // One polygon per contour with at least two points, each explicitly closed (its last point equals its first),
  // open contours too. Curves are cut into chords that stay within aFlatness of the curve (at most 1024 chords
  // per curve, so the output is bounded by the input). aFlatness must be positive and finite, else
  // EArgumentOutOfRangeException.
  std::vector<TZrPolygonF> FlattenToPolygons(float aFlatness = DefaultFlatness) const;
  // The same polygons in integer lengths: every point multiplied by aScale and taken to the nearest integer
  // (ties to even), the closing repetition of the first point dropped, and only polygons of 3 or more points
  // kept. A value outside the 64-bit range raises ERangeError.
  std::vector<TZrPolygon64> FlattenToIntPolygons(float aFlatness, double aScale) const;

  friend bool operator==(const TZrPathData&, const TZrPathData&) = default;

 private:
  void Add(TZrPathPointKind aKind, TZrPointF aPoint);
  void StartSegment();

  std::vector<TZrPathPoint> thePoints;
};
