// The grown and shrunk ellipse outlines for a broad table of pieces and sampling settings. First their geometry:
// a closed curve whose points lie at the offset from the true ellipse, with chords within the bound. Then every
// byte, pinned: the sampling, thinning and writing may be made faster, never different. Each text is held by its
// length and its 64-bit FNV-1a hash, recorded from the straightforward generator (every point of every chord
// computed afresh, every distance by its root). The texts follow the platform's cos, sin and hypot: the hashes
// were taken with glibc 2.36 on x86-64 and are compared only there.
#include <gnu/libc-version.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Model/Objects/uBand.h"
#include "Shapes/uKvEllipse.h"
#include "Shapes/uKvEllipseShape.h"

namespace {

// Condenses a text to 64 bits so that a table row can pin an outline of over a hundred thousand
// characters. Any changed byte is meant to show, including a last decimal that the geometric
// checks would let through. With no characters the loop does not run and the starting value comes
// back, which is the hash in the rows whose Size is 0.
uint64_t Fnv1a(const std::string& aText) {
  uint64_t lHash = 14695981039346656037u;
  // The element type must stay unsigned: a signed char of 0x80 or above would be sign-extended
  // before the XOR and would change the upper bits of the hash as well.
  for (const unsigned char lChar : aText) {
    lHash ^= lChar;
    // The byte goes in before the multiplication; the other order is a different variant of the
    // hash and would match none of the pinned values. The product wraps modulo 2^64, which is well
    // defined for an unsigned type.
    lHash *= 1099511628211u;
  }
  return lHash;
}

// The C library whose cos, sin and hypot the pinned texts were made with, or why this one is not it.
std::optional<std::string> OtherLibm() {
#if defined(__x86_64__)
  // This asks the C library the test is running on, not the headers it was built with, so a binary
  // carried to another system is judged by the functions it really calls.
  const std::string lVersion = gnu_get_libc_version();
  // An empty result means that the hashes may be compared; a filled one is the message for the
  // skip. The match is exact, so a newer glibc skips the pinned texts too until they are recorded
  // again and this string is changed with them.
  if (lVersion == "2.36") return std::nullopt;
  return "the pinned texts were made with glibc 2.36 on x86-64; this is glibc " + lVersion;
#else
  return std::string("the pinned texts were made with glibc 2.36 on x86-64; this is another processor");
#endif
}

// A parsed point in the same units as the radii. Empty braces set both coordinates to 0, so a
// failed read does not leave an indeterminate value behind.
struct TVertex {
  double X, Y;
};

// The end points of the cubic segments of an outline "M x y C a b, c d, e f ... Z", or none when the text is not
// of that form.
std::optional<std::vector<TVertex>> OutlineVertices(std::string aText) {
  // Stream extraction stops at a comma, so the commas become spaces and the numbers can be read
  // one after another. The text was passed by value, so the caller's copy, which is also hashed or
  // quoted, stays as it was.
  std::replace(aText.begin(), aText.end(), ',', ' ');
  std::istringstream lIn(aText);
  std::string lWord;
  TVertex lStart{};
  // The command letter has to stand as a word of its own: "M 1 2" is accepted and "M1 2" is not.
  // The conditions run from left to right, so the numbers are read only after the letter has been
  // consumed.
  if (!(lIn >> lWord) || lWord != "M" || !(lIn >> lStart.X >> lStart.Y)) return std::nullopt;
  // The start point is stored as the first vertex. Segment i therefore runs from vertex i - 1 to
  // vertex i, which the chord loop in OffsetOutlineFault depends on.
  std::vector<TVertex> lVertices{lStart};
  // Each segment needs its own "C". The shorthand in which further coordinate groups follow a
  // single letter would put a number into lWord, end the loop and be refused below.
  while (lIn >> lWord && lWord == "C") {
    double lSkip = 0;
    TVertex lEnd{};
    // The four control coordinates are read only to get past them. The geometry is judged by the
    // end points alone, so the control points are held by the pinned texts and not by the distance
    // checks.
    if (!(lIn >> lSkip >> lSkip >> lSkip >> lSkip >> lEnd.X >> lEnd.Y)) return std::nullopt;
    lVertices.push_back(lEnd);
  }
  // After the loop lWord holds the word that stopped it, or still "C" when the text ran out, so a
  // missing "Z" is refused. Anything that can be read after the "Z", such as a second outline, is
  // refused as well. Three vertices mean a start and at least two segments, the least that can
  // leave a point and come back to it.
  if (lWord != "Z" || lIn >> lWord || lVertices.size() < 3) return std::nullopt;
  return lVertices;
}

// The distance of (aX, aY) to the ellipse with half axes aA and aB (either may be 0), by bisection for the
// foot point (the root of the foot-point equation in the first quadrant).
double DistanceToEllipse(double aA, double aB, double aX, double aY) {
  // The ellipse is symmetric about both axes, so folding the point into the first quadrant leaves
  // its distance unchanged. The result carries no sign: points inside and outside both give a
  // positive value, and a caller that needs the side has to work it out itself.
  double lX = std::abs(aX), lY = std::abs(aY);
  // From here on aA is the larger half axis. The coordinates have to be swapped together with the
  // axes, which mirrors the whole picture about the diagonal and keeps the distance; swapping only
  // one pair would measure against a different ellipse.
  if (aA < aB) {
    std::swap(aA, aB);
    std::swap(lX, lY);
  }
  // With a zero half axis the ellipse is the segment from -aA to aA. Beside it the distance is the
  // height, beyond it the distance to the end: for aA = 5 the point (8, 4) gives hypot(3, 4) = 5.
  // With both axes 0 the segment is a single point and the result is the distance to the origin,
  // as the first row of theDirectCases needs.
  if (aB == 0.0) return lX <= aA ? lY : std::hypot(lX - aA, lY);
  if (lY == 0.0) {
    // On the long axis the nearest point is the end of the axis only beyond (A² - B²) / A; nearer
    // the centre the foot lies off the axis. For A = 5 and B = 3 the limit is 3.2. The point at
    // 1.6 has its foot at X = 25 * 1.6 / 16 = 2.5 and Y = 3 * sqrt(0.75), about 2.6, so the
    // distance is about 2.75, while the end of the axis is 3.4 away.
    if (lX < (aA * aA - aB * aB) / aA) {
      // The divisor cannot be 0 here: for a circle the limit above is 0, and lX, an absolute
      // value, is never below it.
      const double lFootX = aA * aA * lX / (aA * aA - aB * aB);
      // Rounding can push the quotient slightly above 1. Without the lower bound of 0 the root
      // would then be NaN, and a comparison with NaN is false, so a fault would go unreported.
      return std::hypot(lFootX - lX, aB * std::sqrt(std::max(0.0, 1.0 - (lFootX / aA) * (lFootX / aA))));
    }
    return std::abs(lX - aA);
  }
  // On the short axis the foot is the end of that axis, from inside as well as from outside: the
  // curve is flattest there, with a radius of A² / B, which is at least B. Both points on an axis
  // are dealt with before the bisection, which can then count on lX and lY being above 0.
  if (lX == 0.0) return std::abs(lY - aB);
  // For a parameter t the candidate foot is (A²x / (t + A²), B²y / (t + B²)). lU and lV are its
  // coordinates divided by the half axes, so the result is 0 when the candidate is on the ellipse,
  // positive when it is outside and negative when it is inside. For t above -B² it falls steadily
  // as t grows, so there is just one root to find.
  const auto lF = [&](double aT) {
    const double lU = aA * lX / (aT + aA * aA), lV = aB * lY / (aT + aB * aB);
    return lU * lU + lV * lV - 1.0;
  };
  // At the low end lV is exactly 1 in exact arithmetic, so the function is positive there; at the
  // high end the two squares add up to at most 1, so it is 0 or below. The root is thus enclosed,
  // and t + B² stays positive throughout. For a circle of radius 5 and the point (6, 8) the ends
  // are 15 and 25, and the root is 25: the foot is (3, 4) and the distance 5.
  double lLow = -aB * aB + aB * lY, lHigh = -aB * aB + std::hypot(aA * lX, aB * lY);
  for (int i = 0; i < 200; ++i) {
    const double lMiddle = (lLow + lHigh) / 2.0;
    // Once the ends are neighbouring doubles, their mean rounds to one of them and further halving
    // changes nothing. The count of 200 is only an upper limit on the work.
    if (lMiddle <= lLow || lMiddle >= lHigh) break;
    (lF(lMiddle) > 0.0 ? lLow : lHigh) = lMiddle;
  }
  const double lT = (lLow + lHigh) / 2.0;
  // This is the foot minus the folded point. Both lie in the first quadrant of the possibly
  // swapped axes, so no swapping back is needed for a distance.
  return std::hypot(aA * aA * lX / (lT + aA * aA) - lX, aB * aB * lY / (lT + aB * aB) - lY);
}

// What an offset outline must be whatever the libm: closed; grown, every point at the offset from the true
// ellipse and, with both radii, chords no longer than the bound (when not thinned and the sampling depth allows
// it) whose middles stray from the offset curve by no more than the chord's sagitta and the thinning tolerance;
// shrunk, no point deeper inside than the offset. The empty text when all holds, else the first fault.
std::string OffsetOutlineFault(const std::string& aText, double aA, double aB, double aOffset, double aMaxChord,
                               bool aUseRdp, double aEpsilon) {
  const std::optional<std::vector<TVertex>> lVertices = OutlineVertices(aText);
  // Only the first 80 characters are quoted, which keeps the message readable for a long outline
  // and still shows the start of an "EXC:" text when an error arrives where an outline was
  // expected.
  if (!lVertices) return "not an outline of cubic segments: " + aText.substr(0, 80);
  const std::vector<TVertex>& lV = *lVertices;
  // The comparison can be exact because both ends come from written decimals: the same digits
  // always parse to the same double. A last segment that ends one written step away from the start
  // therefore counts as open.
  if (lV.front().X != lV.back().X || lV.front().Y != lV.back().Y) return "not closed";
  // Three decimals written, and (inward) the points of the cleaning rounded to 1/1000.
  const double lTolerance = 0.002 + 1e-12 * (aA + aB + std::abs(aOffset));
  const auto lAt = [](const TVertex& aVertex) {
    return "(" + std::to_string(aVertex.X) + ", " + std::to_string(aVertex.Y) + ")";
  };
  // A shrunk outline returns from within this branch, so the two-sided point check and the chord
  // checks further down apply to offsets of 0 and above only.
  if (aOffset < 0.0) {
    // Shrunk: no point lies deeper inside than the offset, give or take a chord's stray where the cleaning cut
    // the curve's self-overlaps (the loops that pass nearer the edge are kept: the points there are not checked
    // against the offset from below).
    const double lStray = aMaxChord / 2 + (aUseRdp ? std::max(aEpsilon, 0.0) : 0.0) + lTolerance;
    for (const TVertex& lPoint : lV) {
      const double lDistance = DistanceToEllipse(aA, aB, lPoint.X, lPoint.Y);
      // The offset is negative, so -aOffset is the permitted depth. For an offset of -200, chords
      // of 10 and a thinning tolerance of 0.5 the limit is 200 + 5 + 0.5 + 0.002, about 205.502.
      // The check has no lower side, since points nearer the edge are allowed here.
      if (lDistance > -aOffset + lStray)
        return "point " + lAt(lPoint) + " at " + std::to_string(lDistance) + " from the ellipse";
    }
    return {};
  }
  for (const TVertex& lPoint : lV) {
    const double lDistance = DistanceToEllipse(aA, aB, lPoint.X, lPoint.Y);
    // Here the check has two sides, and neither the chord nor the thinning tolerance widens it:
    // the points that are left after thinning still have to lie on the offset curve. The allowance
    // of 0.002 grows by 1e-12 of the size, which is about 0.00001 at a radius of 10^7.
    if (std::abs(lDistance - aOffset) > lTolerance)
      return "point " + lAt(lPoint) + " at " + std::to_string(lDistance) + " from the ellipse";
  }
  // The checks below divide by both half axes. With a zero radius the ellipse is a segment or a
  // point, and the outline is then judged by its vertices alone.
  if (aA <= 0.0 || aB <= 0.0) return {};
  // Thinning merges neighbouring chords into longer ones, so the length limit holds only without
  // it. It is also dropped when the outline is 10^5 chords or more in radius: with chords of 10 it
  // applies as long as the larger half axis plus the offset stays below 1000000.
  const bool lChordBound = !aUseRdp && std::max(aA, aB) + aOffset < aMaxChord * 1e5;
  // The sagitta of a sampled chord (at most aMaxChord) on the offset curve's tightest bend (radius B²/A + offset
  // for A >= B); thinning adds its tolerance to that.
  const double lBend = std::min(aA, aB) * std::min(aA, aB) / std::max(aA, aB) + aOffset;
  // For half axes 200 and 100 and an offset of 50, the tightest bend is 100² / 200 + 50 = 100, and
  // a chord of 10 strays by 100 - sqrt(10000 - 25), about 0.125. A chord of twice the bend or more
  // does not fit such an arc, so the whole radius is allowed. That choice also keeps the root away
  // from negative numbers and from the square of a chord of 1e200, which overflows to infinity.
  const double lSagitta = aMaxChord >= 2 * lBend ? lBend : lBend - std::sqrt(lBend * lBend - aMaxChord * aMaxChord / 4);
  // A tolerance below 0, as in the rows with -1, counts as 0; added as it stands it would narrow
  // the permitted band instead of widening it.
  const double lStray = lSagitta + (aUseRdp ? std::max(aEpsilon, 0.0) : 0.0) + lTolerance;
  // Starting at 1 pairs each vertex with the one before it. The closing segment is covered as
  // well, because the last vertex has already been shown to equal the first.
  for (std::size_t i = 1; i < lV.size(); ++i) {
    const double lLength = std::hypot(lV[i].X - lV[i - 1].X, lV[i].Y - lV[i - 1].Y);
    if (lChordBound && lLength > aMaxChord + lTolerance)
      return "chord of " + std::to_string(lLength) + " to " + lAt(lV[i]);
    const TVertex lMiddle{(lV[i].X + lV[i - 1].X) / 2, (lV[i].Y + lV[i - 1].Y) / 2};
    // Signed: a middle inside the ellipse (a chord of a thinned outline cutting across) counts below 0.
    const bool lInside = (lMiddle.X / aA) * (lMiddle.X / aA) + (lMiddle.Y / aB) * (lMiddle.Y / aB) < 1.0;
    // DistanceToEllipse has no sign, so the side is added here. Without it, the middle of a chord
    // cutting through the ellipse at a depth of 50 would look like one lying at an offset of 50
    // outside.
    const double lDistance = (lInside ? -1.0 : 1.0) * DistanceToEllipse(aA, aB, lMiddle.X, lMiddle.Y);
    // The offset curve of an ellipse bulges outward, so the middle of a chord between two of its
    // points can lie only on it or within it. The upper side therefore gets the writing tolerance
    // alone and the lower side the full stray. With the half axes 200 and 100, offset 50 and
    // chords of 10, without thinning, the middle has to lie between about 49.873 and 50.002.
    if (lDistance > aOffset + lTolerance || lDistance < aOffset - lStray)
      return "chord middle " + lAt(lMiddle) + " at " + std::to_string(lDistance) + " from the ellipse";
  }
  return {};
}

// The outline, or "EXC:" and the message of what it raised.
template <typename TFunction>
std::string OutlineOrError(TFunction aFunction) {
  // A refusal becomes ordinary text, so the tables can pin its wording by length and hash just
  // like an outline. An outline that OutlineVertices accepts starts with "M", so the prefix cannot
  // be mistaken for one. Only exceptions derived from std::exception are turned into text; others
  // pass through to the test framework.
  try {
    return aFunction();
  } catch (const std::exception& lError) {
    return std::string("EXC:") + lError.what();
  }
}

// One row describes a piece and the two texts it must give. The offset of the net outline is
// Surplus - Margin, and the gross outline adds Band to that.
struct TShapeCase {
  // Length and Width are whole axes, which the tests halve to get radii. By the sizes named for
  // the table below, 100 stands for 1 mm.
  int32_t Length, Width, Surplus, Margin;
  // 0 means that the shape gets no band at all, not a band of zero thickness.
  uint32_t Band;
  // These two pin what GetNetPath gives, or the text of its error. In the row 100 by 333 with a
  // margin of 300 the error is pinned: 50 - 300 leaves less than nothing of the smaller half axis.
  uint64_t NetHash;
  std::size_t NetSize;
  // The same pair for GetGrossPath. With Band 0 both outlines have the same offset, so the row
  // repeats the net values here.
  uint64_t GrossHash;
  std::size_t GrossSize;
};

// Sizes from 1 mm to 3 m in both orientations; grown, shrunk (down to 1 kernel length left of the smaller half
// axis, and beyond it: an error), with and without a band, plain ellipses where the offsets cancel.
constexpr TShapeCase theShapeCases[] = {
    {100, 100, 500, 200, 50, 0x22fbf1d8b431ca0cu, 3463, 0x15efd3d186a54754u, 3471},
    {100, 100, 0, 49, 0, 0x22cf76ad56b26c1fu, 185, 0x22cf76ad56b26c1fu, 185},
    {100, 333, 500, 200, 50, 0xa22dedc67ed69d28u, 5123, 0x585534af4570dbbdu, 5514},
    {100, 333, 0, 49, 0, 0x6b3354fb8fd0fb20u, 1963, 0x6b3354fb8fd0fb20u, 1963},
    {100, 1777, 500, 200, 50, 0x055e9b1020801f62u, 5861, 0xffb90973b5e6bb33u, 6268},
    {100, 1777, 0, 49, 0, 0x16b764af7c1f143fu, 3051, 0x16b764af7c1f143fu, 3051},
    {100, 12345, 500, 200, 50, 0xa4536532a0ea1e90u, 5989, 0x9fac8ee2d2ff5dd2u, 6673},
    {100, 12345, 0, 49, 0, 0x661e8ade104e214eu, 3894, 0x661e8ade104e214eu, 3894},
    {100, 60000, 500, 200, 50, 0xc2fa93dda2bae83au, 7727, 0xe4e394244b59f760u, 8219},
    {100, 60000, 0, 49, 0, 0xb3b7fa9dec7217a7u, 4545, 0xb3b7fa9dec7217a7u, 4545},
    {100, 200001, 500, 200, 50, 0x39668fc7d0fa3b24u, 7741, 0x6a01513cc0d6457eu, 8001},
    {100, 200001, 0, 49, 0, 0xc13e2a20d91953f0u, 4581, 0xc13e2a20d91953f0u, 4581},
    {100, 300000, 500, 200, 50, 0xba57df2773db69f4u, 7581, 0x65b96bb4d36aeaa2u, 7841},
    {100, 300000, 0, 49, 0, 0x7673fa0aef3681cfu, 5248, 0x7673fa0aef3681cfu, 5248},
    {333, 100, 500, 200, 50, 0x64d93ba3778a50ddu, 4979, 0xd37f2155f73ac2cbu, 5663},
    {333, 100, 0, 49, 0, 0x258c52c73c3266feu, 192, 0x258c52c73c3266feu, 192},
    {333, 333, 500, 200, 50, 0xbc763189f552cb59u, 6935, 0x9de577f7a2beee41u, 6951},
    {333, 333, 0, 49, 0, 0xb99b9440b2754fb2u, 3265, 0xb99b9440b2754fb2u, 3265},
    {333, 1777, 500, 200, 50, 0xbdb82a5ca9c83939u, 6672, 0x2e0378d105065ad4u, 6971},
    {333, 1777, 0, 49, 0, 0xf21d494f49e902abu, 3579, 0xf21d494f49e902abu, 3579},
    {333, 12345, 500, 200, 50, 0x4464ebb4658bf9a5u, 8749, 0xa7887ae3c83aaba1u, 9665},
    {333, 12345, 0, 49, 0, 0x6ddcfb7c1ffaf454u, 5490, 0x6ddcfb7c1ffaf454u, 5490},
    {333, 60000, 500, 200, 50, 0xc46161a9a40f8ce1u, 9431, 0x7afa85fdf1e9a5adu, 10159},
    {333, 60000, 0, 49, 0, 0xa70c084c869bd246u, 6465, 0xa70c084c869bd246u, 6465},
    {333, 200001, 500, 200, 50, 0xb07421b1b44780d7u, 9917, 0xa2523561d0f36229u, 10665},
    {333, 200001, 0, 49, 0, 0x0d14e2f5ecd82ba3u, 6961, 0x0d14e2f5ecd82ba3u, 6961},
    {333, 300000, 500, 200, 50, 0x6d5a4bc33a6195b7u, 10101, 0xe51db4fe63b204a9u, 10349},
    {333, 300000, 0, 49, 0, 0xad89a091c2159fe8u, 7476, 0xad89a091c2159fe8u, 7476},
    {1777, 100, 500, 200, 50, 0xc8257e6ddca0e36fu, 5846, 0xed18fd8fed90facbu, 5866},
    {1777, 100, 0, 49, 0, 0x5e08dc09c563206eu, 400, 0x5e08dc09c563206eu, 400},
    {1777, 333, 500, 200, 50, 0xb482dc4cddf16c4fu, 6922, 0xd9adf0e02cef97a9u, 7174},
    {1777, 333, 0, 49, 0, 0xc548c4c21b180b5au, 3785, 0xc548c4c21b180b5au, 3785},
    {1777, 1777, 500, 200, 50, 0xe03da8484bf9a029u, 7284, 0x58abd7b64f6f436fu, 7324},
    {1777, 1777, 0, 49, 0, 0x3513e46f0a262b96u, 6993, 0x3513e46f0a262b96u, 6993},
    {1777, 12345, 500, 200, 50, 0x03c455fe73266a77u, 11912, 0x5ba4055934128235u, 12172},
    {1777, 12345, 0, 49, 0, 0x0b5f280e3316c028u, 9848, 0x0b5f280e3316c028u, 9848},
    {1777, 60000, 500, 200, 50, 0xc0e34407c501f0a1u, 15146, 0xacab73ae4afbd267u, 15418},
    {1777, 60000, 0, 49, 0, 0xd272b9236234f25eu, 11558, 0xd272b9236234f25eu, 11558},
    {1777, 200001, 500, 200, 50, 0xc666b838d8d0c597u, 15392, 0x6e4fcef7f6558149u, 15932},
    {1777, 200001, 0, 49, 0, 0x733f02545c00593au, 12785, 0x733f02545c00593au, 12785},
    {1777, 300000, 500, 200, 50, 0x2505f25a9a949de9u, 16560, 0xad9e6890e7d3a3e9u, 16612},
    {1777, 300000, 0, 49, 0, 0xf0c732fb916e4e9du, 13252, 0xf0c732fb916e4e9du, 13252},
    {12345, 100, 500, 200, 50, 0xb92f0f4a4e63e3e2u, 5990, 0x3588e1378857c2f6u, 6674},
    {12345, 100, 0, 49, 0, 0x2f15b0ac31e1106au, 419, 0x2f15b0ac31e1106au, 419},
    {12345, 333, 500, 200, 50, 0x25474087cc4d31a2u, 8750, 0xb3f9a6e4f988ec64u, 9666},
    {12345, 333, 0, 49, 0, 0xd038b3492c74230du, 3335, 0xd038b3492c74230du, 3335},
    {12345, 1777, 500, 200, 50, 0x0902741d3fe78fc4u, 11912, 0xe285206ee476a71eu, 12172},
    {12345, 1777, 0, 49, 0, 0x9d6d0305865a5980u, 9848, 0x9d6d0305865a5980u, 9848},
    {12345, 12345, 500, 200, 50, 0x862941200f4be71eu, 15468, 0x6df90af8645d0c40u, 15468},
    {12345, 12345, 0, 49, 0, 0xec7ae9f93ff0cf39u, 15455, 0xec7ae9f93ff0cf39u, 15455},
    {12345, 60000, 500, 200, 50, 0xff6173ef2e970702u, 32510, 0x8734572270138f1au, 32754},
    {12345, 60000, 0, 49, 0, 0x328d2cd86343cb2eu, 30249, 0x328d2cd86343cb2eu, 30249},
    {12345, 200001, 500, 200, 50, 0xfb4e5ecb4a7f3492u, 35912, 0x7cdd69c9f950e542u, 36956},
    {12345, 200001, 0, 49, 0, 0xf2cec35af33989dfu, 33093, 0xf2cec35af33989dfu, 33093},
    {12345, 300000, 500, 200, 50, 0x22e04156bba28486u, 37876, 0xf9efb5773b2e35d0u, 39156},
    {12345, 300000, 0, 49, 0, 0x3ddcf93753d5e6a7u, 35180, 0x3ddcf93753d5e6a7u, 35180},
    {60000, 100, 500, 200, 50, 0x66a785c81ab0e05au, 7729, 0xee4d4b8a5a90295fu, 8221},
    {60000, 100, 0, 49, 0, 0x7d949114b5599932u, 427, 0x7d949114b5599932u, 427},
    {60000, 333, 500, 200, 50, 0xfc9871d076529708u, 9433, 0xc2ee2ba55a2fdd0bu, 10161},
    {60000, 333, 0, 49, 0, 0xeff9b06ed0dfa863u, 3380, 0xeff9b06ed0dfa863u, 3380},
    {60000, 1777, 500, 200, 50, 0xc6a836d081790dc4u, 15147, 0x6fef3898b468e7b3u, 15419},
    {60000, 1777, 0, 49, 0, 0x26495922b58f5578u, 10911, 0x26495922b58f5578u, 10911},
    {60000, 12345, 500, 200, 50, 0x07c4f2f713f21a3cu, 32511, 0xa15d137ed25be80du, 32755},
    {60000, 12345, 0, 49, 0, 0x39c947a1f4179cb4u, 30249, 0x39c947a1f4179cb4u, 30249},
    {60000, 60000, 500, 200, 50, 0x3f9823efefa9a5acu, 67161, 0x4faac0a2f7d2562fu, 67161},
    {60000, 60000, 0, 49, 0, 0xd4212683721f2b43u, 67148, 0xd4212683721f2b43u, 67148},
    {60000, 200001, 500, 200, 50, 0x52b4c7af321b542au, 67831, 0xba08e3a3a5944623u, 67847},
    {60000, 200001, 0, 49, 0, 0x3edf65a4b08f3d7cu, 67668, 0x3edf65a4b08f3d7cu, 67668},
    {60000, 300000, 500, 200, 50, 0x6605586157794f9cu, 78439, 0xa3cca71e73c7784fu, 78711},
    {60000, 300000, 0, 49, 0, 0x15689649ea37dec0u, 78154, 0x15689649ea37dec0u, 78154},
    {200001, 100, 500, 200, 50, 0xc403f39b37d1fb6fu, 7744, 0xe0675dc4d2947ee2u, 8004},
    {200001, 100, 0, 49, 0, 0x094a518ac96ec780u, 446, 0x094a518ac96ec780u, 446},
    {200001, 333, 500, 200, 50, 0x48ca935bd4dfa929u, 9920, 0x51e18d5e27ac6ec0u, 10668},
    {200001, 333, 0, 49, 0, 0x065ee6efc9aa7ee2u, 3412, 0x065ee6efc9aa7ee2u, 3412},
    {200001, 1777, 500, 200, 50, 0x5cd1b7ddb32846c5u, 15394, 0x0680e16906c1e70au, 15934},
    {200001, 1777, 0, 49, 0, 0x39f681477628fd9bu, 10851, 0x39f681477628fd9bu, 10851},
    {200001, 12345, 500, 200, 50, 0xd4ea44ab05e49253u, 35914, 0x8524e8b4730f77bau, 36958},
    {200001, 12345, 0, 49, 0, 0xe68168c02c107dbau, 33094, 0xe68168c02c107dbau, 33094},
    {200001, 60000, 500, 200, 50, 0xeff8ff9ad7e55efdu, 67832, 0xc4566e0aafa0d404u, 67848},
    {200001, 60000, 0, 49, 0, 0xeb3f14807f9be882u, 67668, 0xeb3f14807f9be882u, 67668},
    {200001, 200001, 500, 200, 50, 0xb617d7b3b5e4f05bu, 68494, 0xe5c0cd03cccd6970u, 68518},
    {200001, 200001, 0, 49, 0, 0xcd75177b0a58e962u, 68196, 0xcd75177b0a58e962u, 68196},
    {200001, 300000, 500, 200, 50, 0xd2116f6634d8f4b1u, 119730, 0x7a453089a9d2312cu, 120278},
    {200001, 300000, 0, 49, 0, 0x1f298fe10d4ca598u, 119311, 0x1f298fe10d4ca598u, 119311},
    {300000, 100, 500, 200, 50, 0xaad2acf3b9610d57u, 7584, 0xb5ff0b3f733bbce2u, 7844},
    {300000, 100, 0, 49, 0, 0x85a65ecf097712fcu, 446, 0x85a65ecf097712fcu, 446},
    {300000, 333, 500, 200, 50, 0x65bf23145769300du, 10104, 0xa7a1d378bdf40880u, 10352},
    {300000, 333, 0, 49, 0, 0x52393d966c778daeu, 3622, 0x52393d966c778daeu, 3622},
    {300000, 1777, 500, 200, 50, 0x0dd3a44144c2b683u, 16562, 0xc815cdcdacc2b2f6u, 16614},
    {300000, 1777, 0, 49, 0, 0x8dd39d9c54463064u, 11343, 0x8dd39d9c54463064u, 11343},
    {300000, 12345, 500, 200, 50, 0x45cdadaad99177bbu, 37878, 0xc80e5e431a7d10ecu, 39158},
    {300000, 12345, 0, 49, 0, 0x1eb4e4049f55d7e3u, 35180, 0x1eb4e4049f55d7e3u, 35180},
    {300000, 60000, 500, 200, 50, 0xba02e5c39e965c1bu, 78440, 0xf839d7510ac15770u, 78712},
    {300000, 60000, 0, 49, 0, 0x6057799bbced6080u, 78154, 0x6057799bbced6080u, 78154},
    {300000, 200001, 500, 200, 50, 0x0b7eef3d7b9a9025u, 119730, 0xb1fe8333de4a3bc8u, 120278},
    {300000, 200001, 0, 49, 0, 0xcbb0420f1c01652du, 119310, 0xcbb0420f1c01652du, 119310},
    {300000, 300000, 500, 200, 50, 0x31dce762544fee77u, 143246, 0x7ed58143c40e303cu, 143246},
    {300000, 300000, 0, 49, 0, 0xde06397cd0296f0du, 143233, 0xde06397cd0296f0du, 143233},
    {100, 333, 0, 0, 0, 0x3989cc55ce285e56u, 74, 0x3989cc55ce285e56u, 74},
    {100, 333, 500, 200, 0, 0xa22dedc67ed69d28u, 5123, 0xa22dedc67ed69d28u, 5123},
    {100, 333, 0, 0, 100, 0x3989cc55ce285e56u, 74, 0x40ce880b5dfadb8cu, 3403},
    {100, 333, 10, 0, 0, 0x7ac50400cb46bc69u, 2351, 0x7ac50400cb46bc69u, 2351},
    {100, 333, 0, 10, 0, 0xf2cc44b4283d5df6u, 1817, 0xf2cc44b4283d5df6u, 1817},
    {100, 333, 1, 0, 0, 0x5aeafd12fe2c5fc6u, 2438, 0x5aeafd12fe2c5fc6u, 2438},
    {100, 333, 0, 1, 0, 0xfbc6dba785b4db5eu, 2191, 0xfbc6dba785b4db5eu, 2191},
    {100, 333, 300, 0, 200, 0xa22dedc67ed69d28u, 5123, 0x066cee3f1f112b16u, 6971},
    {100, 333, 0, 300, 0, 0x51b634a9412efbd4u, 68, 0xcad429976449fe33u, 78},
    {100, 333, 0, 200, 100, 0x51b634a9412efbd4u, 68, 0xcad429976449fe33u, 78},
    {100, 333, 1000, 0, 0, 0xa3aca454df3d7492u, 7220, 0xa3aca454df3d7492u, 7220},
    {100, 333, 0, 0, 1, 0x3989cc55ce285e56u, 74, 0x5aeafd12fe2c5fc6u, 2438},
    {100, 333, 5, 3, 0, 0x47ce28eb4e3061e4u, 2438, 0x47ce28eb4e3061e4u, 2438},
    {100, 333, 3, 5, 1, 0x6117cd1b90310e2au, 2139, 0xfbc6dba785b4db5eu, 2191},
    {333, 100, 0, 0, 0, 0x95b4699b82815541u, 71, 0x95b4699b82815541u, 71},
    {333, 100, 500, 200, 0, 0x64d93ba3778a50ddu, 4979, 0x64d93ba3778a50ddu, 4979},
    {333, 100, 0, 0, 100, 0x95b4699b82815541u, 71, 0x9bc2cf5db9b4ed83u, 3399},
    {333, 100, 10, 0, 0, 0xfed3e65264e05f67u, 2253, 0xfed3e65264e05f67u, 2253},
    {333, 100, 0, 10, 0, 0x604c46d5f33ad32eu, 1814, 0x604c46d5f33ad32eu, 1814},
    {333, 100, 1, 0, 0, 0xd20007db4479de67u, 2033, 0xd20007db4479de67u, 2033},
    {333, 100, 0, 1, 0, 0xcce49d061839d168u, 1834, 0xcce49d061839d168u, 1834},
    {333, 100, 300, 0, 200, 0x64d93ba3778a50ddu, 4979, 0xd76ffa16dbc92e0bu, 6971},
    {333, 100, 0, 300, 0, 0x51b634a9412efbd4u, 68, 0xcad429976449fe33u, 78},
    {333, 100, 0, 200, 100, 0x51b634a9412efbd4u, 68, 0xcad429976449fe33u, 78},
    {333, 100, 1000, 0, 0, 0x2a9dcf89ca4f5ed9u, 7220, 0x2a9dcf89ca4f5ed9u, 7220},
    {333, 100, 0, 0, 1, 0x95b4699b82815541u, 71, 0xd20007db4479de67u, 2033},
    {333, 100, 5, 3, 0, 0x79bc477ca17a3fb4u, 2033, 0x79bc477ca17a3fb4u, 2033},
    {333, 100, 3, 5, 1, 0xd867b77e2444a79eu, 1834, 0xcce49d061839d168u, 1834},
    {12345, 60000, 0, 0, 0, 0x5e639b606f203299u, 88, 0x5e639b606f203299u, 88},
    {12345, 60000, 500, 200, 0, 0xff6173ef2e970702u, 32510, 0xff6173ef2e970702u, 32510},
    {12345, 60000, 0, 0, 100, 0x5e639b606f203299u, 88, 0xf112e5eb5c13ba4eu, 30774},
    {12345, 60000, 10, 0, 0, 0xd693aa5c20904ebau, 30262, 0xd693aa5c20904ebau, 30262},
    {12345, 60000, 0, 10, 0, 0xae60dda44519c46eu, 30253, 0xae60dda44519c46eu, 30253},
    {12345, 60000, 1, 0, 0, 0x191eadc0608f11c8u, 30506, 0x191eadc0608f11c8u, 30506},
    {12345, 60000, 0, 1, 0, 0x15060657a66ade9bu, 30509, 0x15060657a66ade9bu, 30509},
    {12345, 60000, 300, 0, 200, 0xff6173ef2e970702u, 32510, 0xada7bed55479e816u, 34214},
    {12345, 60000, 0, 300, 0, 0x1dd8a7b5ccc62bcfu, 29453, 0x1dd8a7b5ccc62bcfu, 29453},
    {12345, 60000, 0, 200, 100, 0xdf904523b78a5e24u, 29233, 0xd8a93b988625483fu, 29505},
    {12345, 60000, 1000, 0, 0, 0x4eca9a378458be00u, 34034, 0x4eca9a378458be00u, 34034},
    {12345, 60000, 0, 0, 1, 0x5e639b606f203299u, 88, 0x191eadc0608f11c8u, 30506},
    {12345, 60000, 5, 3, 0, 0x194b1720effbe55du, 30506, 0x194b1720effbe55du, 30506},
    {12345, 60000, 3, 5, 1, 0xa0c5943f028ea025u, 30509, 0x15060657a66ade9bu, 30509},
    {60000, 12345, 0, 0, 0, 0x2e90de15c4ed64a1u, 85, 0x2e90de15c4ed64a1u, 85},
    {60000, 12345, 500, 200, 0, 0x07c4f2f713f21a3cu, 32511, 0x07c4f2f713f21a3cu, 32511},
    {60000, 12345, 0, 0, 100, 0x2e90de15c4ed64a1u, 85, 0xfb7cdb1b5b9248b4u, 30775},
    {60000, 12345, 10, 0, 0, 0x23d07156af44eb78u, 30263, 0x23d07156af44eb78u, 30263},
    {60000, 12345, 0, 10, 0, 0x3326aadf515c2362u, 30253, 0x3326aadf515c2362u, 30253},
    {60000, 12345, 1, 0, 0, 0x6e1337d4abf7c1a4u, 30507, 0x6e1337d4abf7c1a4u, 30507},
    {60000, 12345, 0, 1, 0, 0xd7e4e908427f66a7u, 30509, 0xd7e4e908427f66a7u, 30509},
    {60000, 12345, 300, 0, 200, 0x07c4f2f713f21a3cu, 32511, 0xbfd33da2fffa57d8u, 34215},
    {60000, 12345, 0, 300, 0, 0x8f7523dabf3cffceu, 29453, 0x8f7523dabf3cffceu, 29453},
    {60000, 12345, 0, 200, 100, 0x125d200a43193efdu, 29233, 0x6e66270b2beac72fu, 29505},
    {60000, 12345, 1000, 0, 0, 0x568b2621fa1c9bf8u, 34035, 0x568b2621fa1c9bf8u, 34035},
    {60000, 12345, 0, 0, 1, 0x2e90de15c4ed64a1u, 85, 0x6e1337d4abf7c1a4u, 30507},
    {60000, 12345, 5, 3, 0, 0xd8db5f89be5295a9u, 30507, 0xd8db5f89be5295a9u, 30507},
    {60000, 12345, 3, 5, 1, 0x95a9a6c8e76d6fc2u, 30509, 0xd7e4e908427f66a7u, 30509},
    {300000, 200001, 0, 0, 0, 0xda8828cc50482d74u, 97, 0xda8828cc50482d74u, 97},
    {300000, 200001, 500, 200, 0, 0x0b7eef3d7b9a9025u, 119730, 0x0b7eef3d7b9a9025u, 119730},
    {300000, 200001, 0, 0, 100, 0xda8828cc50482d74u, 97, 0x00a42f42a77fe47bu, 119662},
    {300000, 200001, 10, 0, 0, 0xa1b654f8c0db6741u, 119338, 0xa1b654f8c0db6741u, 119338},
    {300000, 200001, 0, 10, 0, 0x37e6388360112f2fu, 119310, 0x37e6388360112f2fu, 119310},
    {300000, 200001, 1, 0, 0, 0xaecc338fe74ccc89u, 119318, 0xaecc338fe74ccc89u, 119318},
    {300000, 200001, 0, 1, 0, 0xe510266ba0338fb1u, 119310, 0xe510266ba0338fb1u, 119310},
    {300000, 200001, 300, 0, 200, 0x0b7eef3d7b9a9025u, 119730, 0x5481436cbef3e9adu, 120582},
    {300000, 200001, 0, 300, 0, 0xede5f27067be7943u, 118762, 0xede5f27067be7943u, 118762},
    {300000, 200001, 0, 200, 100, 0xf39aa8798450c32du, 119034, 0xaa71012adc18b77bu, 119302},
    {300000, 200001, 1000, 0, 0, 0x7620c5f4cb419fbfu, 121486, 0x7620c5f4cb419fbfu, 121486},
    {300000, 200001, 0, 0, 1, 0xda8828cc50482d74u, 97, 0xaecc338fe74ccc89u, 119318},
    {300000, 200001, 5, 3, 0, 0x98ddeb51600b520eu, 119322, 0x98ddeb51600b520eu, 119322},
    {300000, 200001, 3, 5, 1, 0xf99f7fcc5aa02ddau, 119310, 0xe510266ba0338fb1u, 119310},
    {200001, 300000, 0, 0, 0, 0x45ac6a8480270e88u, 97, 0x45ac6a8480270e88u, 97},
    {200001, 300000, 500, 200, 0, 0xd2116f6634d8f4b1u, 119730, 0xd2116f6634d8f4b1u, 119730},
    {200001, 300000, 0, 0, 100, 0x45ac6a8480270e88u, 97, 0x6fcf0a80e0e48323u, 119662},
    {200001, 300000, 10, 0, 0, 0x06899f8b81e8d8adu, 119338, 0x06899f8b81e8d8adu, 119338},
    {200001, 300000, 0, 10, 0, 0x27679cdafb8ab71au, 119311, 0x27679cdafb8ab71au, 119311},
    {200001, 300000, 1, 0, 0, 0x508e77045b39b2c5u, 119318, 0x508e77045b39b2c5u, 119318},
    {200001, 300000, 0, 1, 0, 0x045c3bf4d8f3877eu, 119311, 0x045c3bf4d8f3877eu, 119311},
    {200001, 300000, 300, 0, 200, 0xd2116f6634d8f4b1u, 119730, 0xd81f599b4f9eb2a5u, 120582},
    {200001, 300000, 0, 300, 0, 0x8a3829c3a66732e7u, 118763, 0x8a3829c3a66732e7u, 118763},
    {200001, 300000, 0, 200, 100, 0xf5fe76b8a20b5720u, 119035, 0x104813eac920f43du, 119303},
    {200001, 300000, 1000, 0, 0, 0x834ba3d5e09062fbu, 121486, 0x834ba3d5e09062fbu, 121486},
    {200001, 300000, 0, 0, 1, 0x45ac6a8480270e88u, 97, 0x508e77045b39b2c5u, 119318},
    {200001, 300000, 5, 3, 0, 0x3a04ff1d4ac51822u, 119322, 0x3a04ff1d4ac51822u, 119322},
    {200001, 300000, 3, 5, 1, 0x7357b955da76186bu, 119311, 0x045c3bf4d8f3877eu, 119311},
    {1777, 1777, 0, 0, 0, 0xb29cb446ea4838d1u, 76, 0xb29cb446ea4838d1u, 76},
    {1777, 1777, 500, 200, 0, 0xe03da8484bf9a029u, 7284, 0xe03da8484bf9a029u, 7284},
    {1777, 1777, 0, 0, 100, 0xb29cb446ea4838d1u, 76, 0x26cb6072497f1f88u, 6999},
    {1777, 1777, 10, 0, 0, 0xfce4ea13f6509502u, 6999, 0xfce4ea13f6509502u, 6999},
    {1777, 1777, 0, 10, 0, 0x9bb312933401a8fdu, 7001, 0x9bb312933401a8fdu, 7001},
    {1777, 1777, 1, 0, 0, 0x8bad52939bb77a08u, 6999, 0x8bad52939bb77a08u, 6999},
    {1777, 1777, 0, 1, 0, 0xa412d0665ee805a5u, 7001, 0xa412d0665ee805a5u, 7001},
    {1777, 1777, 300, 0, 200, 0xe03da8484bf9a029u, 7284, 0x6000c1da03a73dabu, 7388},
    {1777, 1777, 0, 300, 0, 0xda4be2e3fe09dcfdu, 6961, 0xda4be2e3fe09dcfdu, 6961},
    {1777, 1777, 0, 200, 100, 0x38d15c2e4554626cu, 6985, 0xdc09a46dc4e631b7u, 6993},
    {1777, 1777, 1000, 0, 0, 0x1d768f52604e3f50u, 15028, 0x1d768f52604e3f50u, 15028},
    {1777, 1777, 0, 0, 1, 0xb29cb446ea4838d1u, 76, 0x8bad52939bb77a08u, 6999},
    {1777, 1777, 5, 3, 0, 0xca2348592f122aeeu, 6999, 0xca2348592f122aeeu, 6999},
    {1777, 1777, 3, 5, 1, 0x670d938ede0e47f5u, 7001, 0xa412d0665ee805a5u, 7001},
};

// The shape's outlines use the sampling of the shape unit: chords of 10 and 0.4 radians, thinned to 0.5.
TEST(TKvEllipseOutlineFixtureTest, ShapeOutlinesLieAtTheOffsetOfTheEllipse) {
  for (const TShapeCase& lCase : theShapeCases) {
    // A new shape for each row, so that the band of one row cannot carry over into the next row
    // without one.
    TKvEllipseShape lShape;
    if (lCase.Band > 0) {
      // The thickness is set before the band is handed to the shape, so the shape never sees it
      // unset, whenever it reads it.
      auto lBand = std::make_shared<TBand>();
      lBand->SetThickness(lCase.Band);
      lShape.SetEdgeBandByName("veneerId", lBand);
    }
    SCOPED_TRACE(::testing::Message() << "L " << lCase.Length << " W " << lCase.Width << " surplus " << lCase.Surplus
                                      << " margin " << lCase.Margin << " band " << lCase.Band);
    // Dividing by 2.0 keeps the half of an odd size: 333 gives 166.5, where integer division would
    // give 166 and shift every expected distance by half a unit.
    const double lA = lCase.Length / 2.0, lB = lCase.Width / 2.0;
    // A surplus of 500 with a margin of 200 gives a net offset of 300, and a band of 50 makes the
    // gross offset 350. A margin larger than the surplus turns the offset negative and the outline
    // shrinks.
    const double lNetOffset = static_cast<double>(lCase.Surplus) - lCase.Margin;
    for (const auto& [lWhat, lOffset] : {std::pair{"net", lNetOffset}, std::pair{"gross", lNetOffset + lCase.Band}}) {
      // The init capture copies lWhat into a variable of the lambda's own, because C++17 does not
      // let a lambda capture a structured binding itself.
      const std::string lText = OutlineOrError([&, lWhat = lWhat] {
        // The comparison goes through std::string, as lWhat is a plain character pointer and
        // comparing two of those would compare addresses instead of letters.
        return std::string(lWhat) == "net"
                   ? lShape.GetNetPath(lCase.Length, lCase.Width, lCase.Surplus, lCase.Margin)
                   : lShape.GetGrossPath(lCase.Length, lCase.Width, lCase.Surplus, lCase.Margin);
      });
      // What the offset leaves of the smaller half axis decides which result is expected. A width
      // of 100 with a margin of 49 leaves 50 - 49 = 1, still an outline; a margin of 300 leaves
      // -250, an error. The halves and whole numbers used here are exact in binary, so comparing
      // with 0 needs no tolerance.
      const double lLeft = std::min(lA, lB) + lOffset;
      // An offset of 0 has to be tested first: it expects the very text of the plain ellipse, not
      // a sampled outline that merely lies close to it. In the row 100 by 333 with only a band of
      // 100, the net outline takes this branch and the gross one is checked as grown by 100.
      if (lOffset == 0.0)
        EXPECT_EQ(lText, TKvEllipse::GenerateEllipsePath(lA, lB)) << lWhat;
      else if (lLeft < 0.0)
        EXPECT_TRUE(lText.starts_with("EXC:")) << lWhat << ": " << lText.substr(0, 80);
      else if (lLeft == 0.0)
        EXPECT_EQ(lText, "") << lWhat;
      else
        EXPECT_EQ(OffsetOutlineFault(lText, lA, lB, lOffset, 10.0, true, 0.5), "") << lWhat;
    }
  }
}

TEST(TKvEllipseOutlineFixtureTest, ShapeOutlinesKeepTheirText) {
  // The last written digit can change with the rounding of cos, sin or hypot, so on another
  // library the hashes say nothing about the generator. The geometric test above has no such
  // condition and covers those platforms.
  if (const std::optional<std::string> lOther = OtherLibm()) GTEST_SKIP() << *lOther;
  // The same rows are set up in the same way as in the geometric test, so when both fail for a row
  // the outline has really moved; when only this one fails, the text has changed within the
  // tolerances.
  for (const TShapeCase& lCase : theShapeCases) {
    TKvEllipseShape lShape;
    if (lCase.Band > 0) {
      auto lBand = std::make_shared<TBand>();
      lBand->SetThickness(lCase.Band);
      lShape.SetEdgeBandByName("veneerId", lBand);
    }
    SCOPED_TRACE(::testing::Message() << "L " << lCase.Length << " W " << lCase.Width << " surplus " << lCase.Surplus
                                      << " margin " << lCase.Margin << " band " << lCase.Band);
    const std::string lNet =
        OutlineOrError([&] { return lShape.GetNetPath(lCase.Length, lCase.Width, lCase.Surplus, lCase.Margin); });
    // The length is compared before the hash because it tells more: a different length points to
    // added or dropped points or digits, while an equal length with a different hash means that
    // only characters have changed. Neither check stops the test, so a single run reports all rows
    // that differ.
    EXPECT_EQ(lNet.size(), lCase.NetSize) << "net";
    EXPECT_EQ(Fnv1a(lNet), lCase.NetHash) << "net";
    // The gross outline is requested from the same shape object after the net one, so the pinned
    // values also require that the first call leaves nothing behind that would alter the second.
    const std::string lGross =
        OutlineOrError([&] { return lShape.GetGrossPath(lCase.Length, lCase.Width, lCase.Surplus, lCase.Margin); });
    EXPECT_EQ(lGross.size(), lCase.GrossSize) << "gross";
    EXPECT_EQ(Fnv1a(lGross), lCase.GrossHash) << "gross";
  }
}

// The first seven fields are the arguments of GenerateOffsetEllipsePath in the order of the call.
// The long decimals carry enough digits to give back exactly the same double, and shortening one
// could change the sampled points and with them the hash.
struct TDirectCase {
  // The radii are half axes, unlike the whole Length and Width of TShapeCase. A negative Offset
  // shrinks the ellipse, and MaxAngle is in radians.
  double RadiiA, RadiiB, Offset, MaxChord, MaxAngle;
  bool UseRDP;
  // The distance by which thinning may let the outline stray. The rows also hold 0, -1 and 1e-300,
  // so that the handling of tolerances without any real width is pinned too.
  double EpsilonRDP;
  // Hash and length of the single text a row gives. A Size of 0 is a valid expectation: with radii
  // 3 and 2 and a tolerance of 1000000, thinning leaves nothing to write.
  uint64_t Hash;
  std::size_t Size;
};

// Other sampling settings: random radii (some 0), offsets (some near minus the smaller radius, some beyond),
// chords and angles, with and without thinning, tolerances of 0; then chords too long or too short to square
// safely, tolerances below 0 and tiny, and radii from 0 to 10^7.
constexpr TDirectCase theDirectCases[] = {
    {0, 0, 0.39212188216604449, 10, 0.40000000000000002, true, 0, 0x3c34a8a8d36d2486u, 701},
    {795.67005030293581, 16528.80941742568, -180.73494691593419, 191.2838399257304, 1.3911596608799646, false,
     4.6186907760021008, 0xb1a9ab21babc515cu, 30285},
    {7478.7365852418025, 3099.8896281169891, 45.704785129014454, 5.8445506585484122, 0.88159214209883507, true,
     1.9937201800132687, 0x2cf7095caca34061u, 8848},
    {16145.870515686092, 12542.072907549422, -931.81273012037309, 10, 1.6736279331189128, true, 4.1995962685493842,
     0x5b581f4072b4a107u, 10912},
    {1010.2338940044505, 16124.793784774649, 381.53704813444642, 73.123902305794417, 0.40000000000000002, true,
     3.4547396066197948, 0x983601a2d0e72025u, 5626},
    {2586.7267352336021, 16653.811614452494, -2584.5151284588828, 119.55554386490702, 1.0974834634622173, true,
     3.9748528250805677, 0x97d40c88316916f0u, 6471},
    {13969.773636856235, 16437.6676525363, -1235.5935317827407, 10, 2.4973789191316635, true, 4.5497885794917297,
     0x71b9bce8762140f4u, 9160},
    {13984.871474527377, 9699.1624947582186, -6598.6143862949511, 127.91302979926449, 0.40000000000000002, true,
     3.7964499735600614, 0x0601956f11f549b6u, 6955},
    {16747.647638144266, 7664.4131150204666, -7664.3942237406882, 87.792706921687724, 2.2164324681679681, true,
     1.8788022307880978, 0xedfe849a802b0687u, 185},
    {9865.2427027599424, 281.2860002622449, -128.62910710834583, 69.753480436965233, 2.392093166105798, true,
     4.6919968214209868, 0x6ee4859fbc539e4eu, 1242},
    {2010.8911294174075, 14708.185385033737, 431.35969350015375, 10, 0.40000000000000002, true, 3.5294287786510963,
     0x0452b438dcba41a4u, 7182},
    {0, 19035.317605370099, 463.92376611871344, 82.301171240569133, 1.0209039870349901, false, 3.8455418513058874,
     0x6cd351e094082911u, 83878},
    {6693.2972302510752, 1654.1918612727502, 247.91410326171604, 157.57328699083823, 2.1552219823423013, true,
     2.2199509601285361, 0x4c5a34966b1c7a52u, 6928},
    {15017.965327383816, 13158.13763920473, -13157.002670272534, 10, 1.9523994532496152, true, 0.2781841209710561,
     0x263b2f6558e17585u, 381},
    {1565.6465927799511, 1838.5138753821116, 36.388535503484945, 13.528837887534158, 0.40000000000000002, true,
     1.1215968724723588, 0xea6c9f30a78de42du, 7488},
    {3043.0801437003129, 0, 340.29544875745626, 25.628796449060481, 0.77950076500890264, true, 2.1898381820732298,
     0x7d812ffa03ddf59cu, 361},
    {2193.7973919465558, 6291.6635500589473, -1533.8693475127839, 10, 2.2858171643585248, true, 0, 0xa10c5b91d4885655u,
     165859},
    {1977.4742525073898, 18629.240801498247, -1436.1539999049326, 85.613813269787116, 0.81933606290673078, false,
     3.9405488515539848, 0x61227e6d580f979fu, 79366},
    {9066.752662919409, 1665.1742462837094, -1664.1849985211247, 38.824969711488329, 0.40000000000000002, true,
     4.1893264065858862, 0x063b9831c3af395cu, 196},
    {1234.1763359486849, 11084.917209032166, -350.6242712956257, 10, 1.3917097332145456, true, 4.74414411229042,
     0xe3c2aff126f423aau, 4189},
    {6895.8062586166625, 17689.039333253138, -4492.6042777719467, 198.89872818024907, 2.4035053467168952, true,
     4.708169490932347, 0x024fe4cdd5354044u, 6544},
    {7589.9025469144481, 8108.793583660824, -6351.5010843432219, 90.38154522581921, 2.297682198822018, true,
     2.8994958094140051, 0xc5cd7e66e1aa0e67u, 3938},
    {7562.7729977516728, 12448.054648457826, -1997.5068374243301, 10, 0.40000000000000002, true, 4.5669145533230147,
     0x7d29cfe42a60ca89u, 7814},
    {10642.305992950847, 10356.667992918656, -10356.302983583264, 128.91748472769098, 1.3434337089671371, false,
     0.38162490212053374, 0xf13451185f2a44f5u, 185},
    {0, 3051.808152124961, 39.753985627645861, 175.93458689467133, 0.492806798589841, true, 4.6147530108644146,
     0x3246696cfae16ec9u, 391},
    {15364.333175229647, 14069.785893902615, -1478.6825032260658, 182.67174948220961, 0.40000000000000002, true,
     1.1265531243747955, 0x15648c1f2573a9b1u, 16252},
    {8429.9594620221233, 3317.6620540098224, -3036.4028751863334, 168.05970710561505, 2.7471968998677694, true,
     3.4079573304069384, 0xbed5d05bcfb8b361u, 1816},
    {8185.4327728043172, 4442.9555061051351, -4440.6252954342781, 10, 2.2146630624467818, true, 4.293511078697521,
     0xefde9e9dce74491au, 203},
    {19450.242343519265, 8199.4837939819317, -3666.6259327586577, 147.81917846154883, 0.80746155102868622, false,
     3.8156652973186271, 0xecc5225ab9ec9515u, 41277},
    {18610.090783179428, 17493.83508784695, -18495.948640922255, 193.47420185453484, 0.40000000000000002, true,
     1.5149372110091681, 0x4f4335c9a883cb08u, 2912},
    {12180.51198166547, 3355.5570211019945, -140.85879497725227, 10, 2.1819129404053839, true, 0.32558772365625605,
     0x577cea65f40ef49fu, 23621},
    {10362.211643205548, 0, 297.74281475638458, 91.85544884872958, 1.7808028419619562, true, 1.5972762878036266,
     0x066b574b2278e3ccu, 314},
    {16396.725166065749, 1855.2326556239548, -1854.5705182624715, 95.081607451913271, 2.7531810004437949, true,
     4.9576785719832053, 0x9462ea3a09fef781u, 203},
    {156.53428025994378, 13100.504827525388, -72.247271618173556, 99.543392400809694, 2.374503781295465, false,
     4.0898041815707682, 0x31be27c2195ae6d2u, 41145},
    {7335.5854008833612, 2575.2906239010549, -2382.6306348783123, 4.6686895447993599, 1.9042964520790773, true,
     2.3930902539883347, 0x4f223e84124162f4u, 1576},
    {0, 4249.2483232336017, 132.73917003283867, 10, 0.57468892675209349, true, 4.4490512174895436, 0xb2efd5424225f78fu,
     409},
    {14323.006856485639, 1371.9270418708111, -1369.1659757295356, 41.37854496547142, 0.40000000000000002, true,
     2.3294077391420296, 0xd6731385ab0e0077u, 207},
    {15261.539632608519, 10647.559165882551, -5461.1111913170771, 47.408562733959499, 0.83517807238616415, true,
     0.084230379168146408, 0x7f8be348f6042197u, 50491},
    {8449.0298135428693, 940.43720948656664, -1032.1166063759099, 10, 0.9637618331271891, true, 2.2153082707288765,
     0x90ec5e9107ae4f5au, 5763},
    {3372.0514621147749, 6026.8998224810703, -2003.267102319061, 94.879714954596565, 2.1156205059398694, false,
     3.5032001033392102, 0x1925dd53157dbff0u, 17416},
    {11873.193749150987, 19458.710059204095, -4482.142252966727, 175.62407367331201, 0.40000000000000002, true,
     2.0716766266764157, 0xd0b38b450b1c3917u, 15918},
    {15961.597451615886, 2759.9880175897069, -2759.3076263686116, 10, 1.6020314921872423, true, 0, 0x68b74933998ffe20u,
     8010},
    {13894.463868823337, 4879.9191504117098, -4615.8700480339121, 158.13340690327072, 1.2220867634381043, true,
     2.1754046670441802, 0xe5539ea28da1e7c4u, 1372},
    {12527.862007033207, 13576.503464319047, -8331.4792213779474, 59.38795887545195, 2.9918815356103634, true,
     0.98637448797817595, 0xf2b8f2146974b11au, 15403},
    {11159.415669394311, 9462.5172462270202, -10302.813018007491, 10, 0.40000000000000002, true, 1.5626007837748512,
     0xcfbc372882639afbu, 6160},
    {11973.77501657119, 985.0411775178801, -563.08409961909501, 26.082314401174209, 0.087718393013503912, false,
     3.66057785777538, 0x86006ecc2fc655c4u, 130479},
    {5264.2420454192115, 14229.735732448682, -5261.7801146414549, 158.30563370064141, 1.8212219919055015, true,
     2.5200154791859575, 0x60fa8ff38d3912c1u, 8436},
    {8614.2587922892362, 0, 50.420742065122326, 10, 1.4647109363196851, true, 2.0019739074200369, 0x357d9006f7f7271eu,
     290},
    {0, 11743.634436399876, 222.07945726520177, 47.167724525593698, 0.40000000000000002, true, 3.1710583340400955,
     0x336c5b4f88272907u, 365},
    {4585.0335902991455, 5029.3964319455436, 371.3796453346722, 89.597232903608571, 0.25185449880664795, true,
     0.59898734024302414, 0xa7e9c783a2b70b20u, 15420},
    {15968.999374692159, 9891.2486563329458, -9889.0910373494335, 138.82183300351795, 0.95323001090830872, false,
     4.1828824178002151, 0x3fb8f37dffeded6cu, 592},
    {808.44839858308001, 12592.233691517757, -938.16660795727284, 148.48267452391056, 0.40000000000000002, true,
     1.9848300338456426, 0x7242879252abe1d6u, 6928},
    {10391.872887510002, 9284.302246826961, -3293.681929994651, 10, 2.5525535018301291, true, 1.580248898764516,
     0xfd6d07e14edc27f5u, 15463},
    {6316.8499891540669, 3347.6244814447473, -924.95802686147863, 163.73724843720387, 0.55658181969153797, true,
     0.17242191953104266, 0x54f840c6d7e322e2u, 12483},
    {10199.0231001804, 15566.020390563765, -4384.5687749872786, 188.06776589057162, 0.69160299586370044, true,
     3.9145374508658644, 0x0f7da09af9dfa62eu, 8606},
    {8227.8278016699733, 13886.070579008177, -8226.305819698151, 10, 0.40000000000000002, true, 1.4047988402245415,
     0xcc8ff1c65c0092b2u, 11340},
    {4371.4410716896164, 18475.310608299569, -774.39140521303398, 52.221851998452728, 0.68910356746690826, false,
     3.9670229822814496, 0xee2df3cc2127ced1u, 132229},
    {3541.2182959807196, 5883.0418201784814, -368.35309850888098, 89.517031102989023, 2.551037383890514, true,
     4.6979133090975411, 0xb4e0b0b5f6e8bf89u, 5763},
    {4496.9349102667911, 14272.217750083573, -1618.7721066535819, 182.67640329344732, 0.40000000000000002, true,
     2.4772145832434385, 0xa04b0b7eadf1308bu, 8301},
    {0, 4769.5618783368091, 1.943928245818463, 153.83228866384414, 1.8570023837138625, true, 3.5354777614902555,
     0x3ebac6148a74881du, 373},
    {0, 2, 1.5, 1000000000, 0.4, true, -1, 0x7954df9f5594e11au, 701},
    {0, 2, -1, 1000000000, 0.4, false, -1, 0xfdf67befd3d0516bu, 272},
    {1e-08, 2, 1.5, 1000000000, 0.4, true, -1, 0x7954df9f5594e11au, 701},
    {1e-08, 2, -1, 1000000000, 0.4, false, -1, 0xfdf67befd3d0516bu, 272},
    {3, 2, 1.5, 1000000000, 0.4, true, -1, 0xc8f759d3538879ebu, 701},
    {3, 2, -1, 1000000000, 0.4, false, -1, 0x4b6d44505d442ffdu, 702},
    {10000000, 2, 1.5, 1000000000, 0.4, true, -1, 0x1cb2ab633a98401bu, 1049},
    {10000000, 2, -1, 1000000000, 0.4, false, -1, 0x41527cba16f64cb4u, 740},
    {0, 2, 1.5, 9.9999999999999997e+199, 0.4, true, -1, 0x7954df9f5594e11au, 701},
    {0, 2, -1, 9.9999999999999997e+199, 0.4, false, -1, 0xfdf67befd3d0516bu, 272},
    {1e-08, 2, 1.5, 9.9999999999999997e+199, 0.4, true, -1, 0x7954df9f5594e11au, 701},
    {1e-08, 2, -1, 9.9999999999999997e+199, 0.4, false, -1, 0xfdf67befd3d0516bu, 272},
    {3, 2, 1.5, 9.9999999999999997e+199, 0.4, true, -1, 0xc8f759d3538879ebu, 701},
    {3, 2, -1, 9.9999999999999997e+199, 0.4, false, -1, 0x4b6d44505d442ffdu, 702},
    {10000000, 2, 1.5, 9.9999999999999997e+199, 0.4, true, -1, 0x1cb2ab633a98401bu, 1049},
    {10000000, 2, -1, 9.9999999999999997e+199, 0.4, false, -1, 0x41527cba16f64cb4u, 740},
    {0, 2, 1.5, 1000000000, 0.4, true, 0, 0x56e293a4b44d0473u, 313},
    {0, 2, -1, 1000000000, 0.4, false, 0, 0xfdf67befd3d0516bu, 272},
    {1e-08, 2, 1.5, 1000000000, 0.4, true, 0, 0x7954df9f5594e11au, 701},
    {1e-08, 2, -1, 1000000000, 0.4, false, 0, 0xfdf67befd3d0516bu, 272},
    {3, 2, 1.5, 1000000000, 0.4, true, 0, 0xc8f759d3538879ebu, 701},
    {3, 2, -1, 1000000000, 0.4, false, 0, 0x4b6d44505d442ffdu, 702},
    {10000000, 2, 1.5, 1000000000, 0.4, true, 0, 0x1cb2ab633a98401bu, 1049},
    {10000000, 2, -1, 1000000000, 0.4, false, 0, 0x41527cba16f64cb4u, 740},
    {0, 2, 1.5, 9.9999999999999997e+199, 0.4, true, 0, 0x56e293a4b44d0473u, 313},
    {0, 2, -1, 9.9999999999999997e+199, 0.4, false, 0, 0xfdf67befd3d0516bu, 272},
    {1e-08, 2, 1.5, 9.9999999999999997e+199, 0.4, true, 0, 0x7954df9f5594e11au, 701},
    {1e-08, 2, -1, 9.9999999999999997e+199, 0.4, false, 0, 0xfdf67befd3d0516bu, 272},
    {3, 2, 1.5, 9.9999999999999997e+199, 0.4, true, 0, 0xc8f759d3538879ebu, 701},
    {3, 2, -1, 9.9999999999999997e+199, 0.4, false, 0, 0x4b6d44505d442ffdu, 702},
    {10000000, 2, 1.5, 9.9999999999999997e+199, 0.4, true, 0, 0x1cb2ab633a98401bu, 1049},
    {10000000, 2, -1, 9.9999999999999997e+199, 0.4, false, 0, 0x41527cba16f64cb4u, 740},
    {0, 2, 1.5, 1000000000, 0.4, true, 1e-300, 0x56e293a4b44d0473u, 313},
    {0, 2, -1, 1000000000, 0.4, true, 1e-300, 0xfdf67befd3d0516bu, 272},
    {1e-08, 2, 1.5, 1000000000, 0.4, true, 1e-300, 0x7954df9f5594e11au, 701},
    {1e-08, 2, -1, 1000000000, 0.4, true, 1e-300, 0xfdf67befd3d0516bu, 272},
    {3, 2, 1.5, 1000000000, 0.4, true, 1e-300, 0xc8f759d3538879ebu, 701},
    {3, 2, -1, 1000000000, 0.4, true, 1e-300, 0x4b6d44505d442ffdu, 702},
    {10000000, 2, 1.5, 1000000000, 0.4, true, 1e-300, 0x1cb2ab633a98401bu, 1049},
    {10000000, 2, -1, 1000000000, 0.4, true, 1e-300, 0x41527cba16f64cb4u, 740},
    {0, 2, 1.5, 9.9999999999999997e+199, 0.4, true, 1e-300, 0x56e293a4b44d0473u, 313},
    {0, 2, -1, 9.9999999999999997e+199, 0.4, true, 1e-300, 0xfdf67befd3d0516bu, 272},
    {1e-08, 2, 1.5, 9.9999999999999997e+199, 0.4, true, 1e-300, 0x7954df9f5594e11au, 701},
    {1e-08, 2, -1, 9.9999999999999997e+199, 0.4, true, 1e-300, 0xfdf67befd3d0516bu, 272},
    {3, 2, 1.5, 9.9999999999999997e+199, 0.4, true, 1e-300, 0xc8f759d3538879ebu, 701},
    {3, 2, -1, 9.9999999999999997e+199, 0.4, true, 1e-300, 0x4b6d44505d442ffdu, 702},
    {10000000, 2, 1.5, 9.9999999999999997e+199, 0.4, true, 1e-300, 0x1cb2ab633a98401bu, 1049},
    {10000000, 2, -1, 9.9999999999999997e+199, 0.4, true, 1e-300, 0x41527cba16f64cb4u, 740},
    {0, 2, 1.5, 1000000000, 0.4, true, 1000000, 0xcbf29ce484222325u, 0},
    {0, 2, -1, 1000000000, 0.4, true, 1000000, 0xcbf29ce484222325u, 0},
    {1e-08, 2, 1.5, 1000000000, 0.4, true, 1000000, 0xcbf29ce484222325u, 0},
    {1e-08, 2, -1, 1000000000, 0.4, true, 1000000, 0xcbf29ce484222325u, 0},
    {3, 2, 1.5, 1000000000, 0.4, true, 1000000, 0xcbf29ce484222325u, 0},
    {3, 2, -1, 1000000000, 0.4, true, 1000000, 0xcbf29ce484222325u, 0},
    {10000000, 2, 1.5, 1000000000, 0.4, true, 1000000, 0x54af6e0d90025f56u, 206},
    {10000000, 2, -1, 1000000000, 0.4, true, 1000000, 0xcbf29ce484222325u, 0},
    {0, 2, 1.5, 9.9999999999999997e+199, 0.4, true, 1000000, 0xcbf29ce484222325u, 0},
    {0, 2, -1, 9.9999999999999997e+199, 0.4, true, 1000000, 0xcbf29ce484222325u, 0},
    {1e-08, 2, 1.5, 9.9999999999999997e+199, 0.4, true, 1000000, 0xcbf29ce484222325u, 0},
    {1e-08, 2, -1, 9.9999999999999997e+199, 0.4, true, 1000000, 0xcbf29ce484222325u, 0},
    {3, 2, 1.5, 9.9999999999999997e+199, 0.4, true, 1000000, 0xcbf29ce484222325u, 0},
    {3, 2, -1, 9.9999999999999997e+199, 0.4, true, 1000000, 0xcbf29ce484222325u, 0},
    {10000000, 2, 1.5, 9.9999999999999997e+199, 0.4, true, 1000000, 0x54af6e0d90025f56u, 206},
    {10000000, 2, -1, 9.9999999999999997e+199, 0.4, true, 1000000, 0xcbf29ce484222325u, 0},
};

// Calls the generator directly, so chord, angle and thinning vary from row to row, where the shape
// tests above are tied to one fixed sampling. It needs no particular C library, since it tests
// distances and not digits.
TEST(TKvEllipseOutlineFixtureTest, OffsetEllipsePathsLieAtTheOffsetOfTheEllipse) {
  // Counts the rows whose outline was really measured; the closing expectation depends on it.
  std::int32_t lChecked = 0;
  for (const TDirectCase& lCase : theDirectCases) {
    SCOPED_TRACE(::testing::Message() << "A " << lCase.RadiiA << " B " << lCase.RadiiB << " offset " << lCase.Offset
                                      << " chord " << lCase.MaxChord << " angle " << lCase.MaxAngle << " RDP "
                                      << lCase.UseRDP << " epsilon " << lCase.EpsilonRDP);
    const std::string lText = OutlineOrError([&] {
      return TKvEllipse::GenerateOffsetEllipsePath(lCase.RadiiA, lCase.RadiiB, lCase.Offset, lCase.MaxChord,
                                                   lCase.MaxAngle, lCase.UseRDP, lCase.EpsilonRDP);
    });
    // Refused settings and offsets that leave nothing are for the pinned texts below.
    if (lText.empty() || lText.starts_with("EXC:")) continue;
    // The count comes after the skip, so rows that end in an error or in an empty text do not add
    // to it.
    ++lChecked;
    // The checker expects half axes of 0 or more, as it orders them by size and divides by them,
    // so the radii go in as absolute values. The offset keeps its sign, because that sign selects
    // between the checks for grown and for shrunk outlines.
    EXPECT_EQ(OffsetOutlineFault(lText, std::abs(lCase.RadiiA), std::abs(lCase.RadiiB), lCase.Offset, lCase.MaxChord,
                                 lCase.UseRDP, lCase.EpsilonRDP),
              "");
  }
  // Without this expectation a generator that refused every row would pass, because each of them
  // would be skipped above.
  EXPECT_GT(lChecked, 40) << "most cases give an outline";
}

TEST(TKvEllipseOutlineFixtureTest, OffsetEllipsePathsKeepTheirText) {
  // The skip comes before the loop, so on another library no row is generated or compared at all.
  if (const std::optional<std::string> lOther = OtherLibm()) GTEST_SKIP() << *lOther;
  for (const TDirectCase& lCase : theDirectCases) {
    SCOPED_TRACE(::testing::Message() << "A " << lCase.RadiiA << " B " << lCase.RadiiB << " offset " << lCase.Offset
                                      << " chord " << lCase.MaxChord << " angle " << lCase.MaxAngle << " RDP "
                                      << lCase.UseRDP << " epsilon " << lCase.EpsilonRDP);
    // Nothing is filtered out here, unlike in the geometric test: error messages and empty texts
    // are compared as well. Rewording an exception that one of these rows triggers therefore
    // changes a pinned value.
    const std::string lText = OutlineOrError([&] {
      return TKvEllipse::GenerateOffsetEllipsePath(lCase.RadiiA, lCase.RadiiB, lCase.Offset, lCase.MaxChord,
                                                   lCase.MaxAngle, lCase.UseRDP, lCase.EpsilonRDP);
    });
    // For a row that leaves no outline, the expected length is 0 and the hash is the value Fnv1a
    // starts from, so an empty text passes only where the table asks for it.
    EXPECT_EQ(lText.size(), lCase.Size);
    EXPECT_EQ(Fnv1a(lText), lCase.Hash);
  }
}

}  // namespace
