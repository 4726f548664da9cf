#include "Shapes/uKvGeometry2D.h"

#include <cmath>

#include "uZrExceptions.h"

namespace {

TZrPointF Moved(TZrPointF aPoint, const TKvVector2D& aV) {
  return {static_cast<float>(aPoint.X + aV.X), static_cast<float>(aPoint.Y + aV.Y)};
}

}  // namespace

TKvVector2D TKvVector2D::CreateFromPoints(TZrPointF aA, TZrPointF aB) {
  return {static_cast<double>(aB.X) - aA.X, static_cast<double>(aB.Y) - aA.Y};
}

double TKvVector2D::Length() const { return std::sqrt(X * X + Y * Y); }

TKvVector2D TKvVector2D::Normalize() const {
  const double lLength = Length();
  if (lLength == 0.0) throw EInvalidOpException("Cannot normalize a zero-length vector.");
  return {X / lLength, Y / lLength};
}

TKvLine2D TKvLine2D::Offset(const TKvVector2D& aV) const { return {Moved(StartPoint, aV), Moved(EndPoint, aV)}; }

bool TKvLine2D::Intersect(const TKvLine2D& aLine, TZrPointF& aIntersectionPoint) const {
  const double lX1 = StartPoint.X, lY1 = StartPoint.Y, lX2 = EndPoint.X, lY2 = EndPoint.Y;
  const double lX3 = aLine.StartPoint.X, lY3 = aLine.StartPoint.Y, lX4 = aLine.EndPoint.X, lY4 = aLine.EndPoint.Y;
  const double lDen = (lX1 - lX2) * (lY3 - lY4) - (lY1 - lY2) * (lX3 - lX4);
  if (std::fabs(lDen) < 1e-12) return false;
  const double lT = ((lX1 - lX3) * (lY3 - lY4) - (lY1 - lY3) * (lX3 - lX4)) / lDen;
  aIntersectionPoint = {static_cast<float>(lX1 + lT * (lX2 - lX1)), static_cast<float>(lY1 + lT * (lY2 - lY1))};
  return true;
}
