// Outline texts of an ellipse centred at (0, 0): the plain ellipse as two SVG half arcs, and the ellipse
// grown or shrunk by a distance, whose outline is no ellipse, sampled and written as a smooth closed curve.
#pragma once

#include <string>

class TKvEllipse {
 public:
  TKvEllipse() = delete;

  // "M 0,-B A A,B 0 0,1 0,B A A,B 0 0,1 0,-B Z" with two decimals: from the top point through the right to
  // the bottom point and back.
  static std::string GenerateEllipsePath(double aRadiiA, double aRadiiB);

  // The ellipse with x radius aRadiiA and y radius aRadiiB, every point moved by aOffset along its outward
  // normal. Sampled so that no chord is longer than aMaxChord nor spans more than aMaxAngle of the
  // parameter, optionally thinned (Ramer-Douglas-Peucker, tolerance aEpsilonRDP); an inward offset is cleaned
  // of its self-overlaps by a union and the piece around the centre is kept. Written as "M x y" and one
  // " C" cubic segment per point with three decimals, then " Z"; the empty text when nothing is left.
  // Non-finite values, or aMaxChord / aMaxAngle not above 0, raise EArgumentOutOfRangeException.
  static std::string GenerateOffsetEllipsePath(double aRadiiA, double aRadiiB, double aOffset, double aMaxChord,
                                               double aMaxAngle, bool aUseRDP, double aEpsilonRDP);
};
