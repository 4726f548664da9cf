// The small plane vector and line records that the polygon growing is built on. Points are the outline
// points of the shapes (single precision, kernel lengths, y downwards); vectors and line arithmetic are doubles.
#pragma once

#include "uZrPathData.h"

struct TKvVector2D {
  double X = 0.0;
  double Y = 0.0;

  static TKvVector2D Create(double aX, double aY) { return {aX, aY}; }
  // aB - aA.
  static TKvVector2D CreateFromPoints(TZrPointF aA, TZrPointF aB);

  double Length() const;
  // The vector of length 1 in the same direction; a zero-length vector raises EInvalidOpException.
  TKvVector2D Normalize() const;
  double Dot(const TKvVector2D& aV) const { return X * aV.X + Y * aV.Y; }
  // (-Y, X).
  TKvVector2D Perp() const { return {-Y, X}; }
  TKvVector2D Add(const TKvVector2D& aV) const { return {X + aV.X, Y + aV.Y}; }
  TKvVector2D Subtract(const TKvVector2D& aV) const { return {X - aV.X, Y - aV.Y}; }
  TKvVector2D Multiply(double aScalar) const { return {X * aScalar, Y * aScalar}; }

  friend bool operator==(const TKvVector2D&, const TKvVector2D&) = default;
};

struct TKvLine2D {
  TZrPointF StartPoint;
  TZrPointF EndPoint;

  static TKvLine2D Create(TZrPointF aA, TZrPointF aB) { return {aA, aB}; }
  // The line with both points moved by aV.
  TKvLine2D Offset(const TKvVector2D& aV) const;
  // The crossing of the two infinite lines through the segments; false, with aIntersectionPoint untouched,
  // when they are parallel (the cross product of their directions below 1e-12 in magnitude).
  bool Intersect(const TKvLine2D& aLine, TZrPointF& aIntersectionPoint) const;
};
