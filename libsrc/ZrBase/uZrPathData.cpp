/*
 * Turns SVG-style path text into a list of tagged points and back, and transforms, measures and
 * flattens that list. SetData runs a TPathReader over the text, and the reader appends to
 * thePoints through MoveTo, LineTo, CurveTo and ClosePath. A cubic takes three consecutive CurveTo
 * entries, and a Close entry repeats the start of its contour. GetData and the flattening step
 * through the list by these rules, so a contour has to begin with a move and a curve has to stay
 * whole. Coordinates are computed in double and stored as finite floats.
 */
#include "uZrPathData.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <system_error>

#include <fmt/format.h>

#include "uZrExceptions.h"

namespace {

// Bounds the points made from one cubic; a curve that needs more chords is drawn with this many
// and may miss the requested flatness.
constexpr int MaxCurveChords = 1024;

// Working vector in double, so that sums and reflections are rounded to float only when a point is
// stored.
struct TVec {
  double X = 0.0;
  double Y = 0.0;
};

TVec operator+(TVec aA, TVec aB) { return {aA.X + aB.X, aA.Y + aB.Y}; }
TVec operator-(TVec aA, TVec aB) { return {aA.X - aB.X, aA.Y - aB.Y}; }
TVec operator*(double aK, TVec aV) { return {aK * aV.X, aK * aV.Y}; }

TVec ToVec(TZrPointF aPoint) { return {aPoint.X, aPoint.Y}; }

// The test follows the cast because a finite double such as 1e39 becomes infinite as a float.
// aPoint is written even when the result is false.
bool ToPointF(double aX, double aY, TZrPointF& aPoint) {
  aPoint = {static_cast<float>(aX), static_cast<float>(aY)};
  return std::isfinite(aPoint.X) && std::isfinite(aPoint.Y);
}

void CheckFinite(TZrPointF aPoint) {
  if (!std::isfinite(aPoint.X) || !std::isfinite(aPoint.Y)) throw ERangeError("Path coordinate out of range.");
}

// Bernstein form of the curve: at aT = 0.5 the four points weigh 1/8, 3/8, 3/8 and 1/8.
TVec CubicAt(TVec aP0, TVec aP1, TVec aP2, TVec aP3, double aT) {
  const double lS = 1.0 - aT;
  const double lA = lS * lS * lS, lB = 3.0 * lS * lS * aT, lC = 3.0 * lS * aT * aT, lD = aT * aT * aT;
  return {lA * aP0.X + lB * aP1.X + lC * aP2.X + lD * aP3.X, lA * aP0.Y + lB * aP1.Y + lC * aP2.Y + lD * aP3.Y};
}

// Chords for a cubic so that none strays more than aFlatness from the curve: on a parameter step h the chord
// error is at most h^2/8 max|B''|, and max|B''| <= 6 max(|P0 - 2P1 + P2|, |P1 - 2P2 + P3|).
int CurveChords(TVec aP0, TVec aP1, TVec aP2, TVec aP3, double aFlatness) {
  const TVec lD1 = aP0 - 2.0 * aP1 + aP2;
  const TVec lD2 = aP1 - 2.0 * aP2 + aP3;
  const double lBend = std::max(std::hypot(lD1.X, lD1.Y), std::hypot(lD2.X, lD2.Y));
  // With h = 1/n the bound becomes 0.75 * bend / n^2 <= flatness, solved here for n. The cubic
  // (0,0) (0,100) (100,100) (100,0) has a bend of 141.4; at flatness 0.25 that gives sqrt(424.3) =
  // 20.6, so 21 chords.
  const double lChords = std::ceil(std::sqrt(0.75 * lBend / aFlatness));
  if (!(lChords < MaxCurveChords)) return MaxCurveChords;  // also for a non-finite bend
  // Evenly spaced points on a straight line have no bend and give 0, but one chord is still
  // needed.
  return std::max(1, static_cast<int>(lChords));
}

// Shortest form of a single-precision value with up to 15 significant digits: fixed notation for decimal
// exponents -4 to 14, else mantissa, "E" and the exponent ("1.5E-7", "2E20"). Zero of either sign is "0".
std::string FormatCoord(float aValue) {
  const double lValue = aValue;
  // Catches -0 as well, which compares equal to 0 and would otherwise keep its sign.
  if (lValue == 0.0) return "0";
  char lBuffer[40];
  const auto lResult = std::to_chars(lBuffer, lBuffer + sizeof(lBuffer), lValue, std::chars_format::scientific, 14);
  const std::string_view lText(lBuffer, lResult.ptr - lBuffer);  // "-d.dddddddddddddde+xx"
  const bool lNegative = lText.front() == '-';
  // Relies on a finite value, since the text of an infinity has no exponent to find; Add and
  // ApplyMatrix reject non-finite coordinates.
  const std::size_t lE = lText.find('e');
  std::string lDigits;
  for (char lChar : lText.substr(0, lE))
    if (lChar >= '0' && lChar <= '9') lDigits += lChar;
  int lExponent = 0;
  // from_chars accepts a minus but no plus, so "e+02" is read from the "0" and "e-05" from the
  // "-".
  std::from_chars(lText.data() + lE + (lText[lE + 1] == '+' ? 2 : 1), lText.data() + lText.size(), lExponent);
  while (lDigits.size() > 1 && lDigits.back() == '0') lDigits.pop_back();

  std::string lOut = lNegative ? "-" : "";
  if (lExponent < -4 || lExponent >= 15) {
    lOut += lDigits[0];
    if (lDigits.size() > 1) lOut += '.' + lDigits.substr(1);
    lOut += 'E';
    lOut += std::to_string(lExponent);
  } else if (lExponent < 0) {
    // 0.03125 has the digits "3125" and exponent -2, so one zero goes in between: "0.03125".
    lOut += "0." + std::string(static_cast<std::size_t>(-lExponent - 1), '0') + lDigits;
  } else {
    // 1500 has the digits "15" and exponent 3, so it is padded to four digits; 12.5 has "125" and
    // exponent 1, so the point goes after two.
    const auto lIntDigits = static_cast<std::size_t>(lExponent) + 1;
    if (lDigits.size() <= lIntDigits) {
      lOut += lDigits + std::string(lIntDigits - lDigits.size(), '0');
    } else {
      lOut += lDigits.substr(0, lIntDigits) + '.' + lDigits.substr(lIntDigits);
    }
  }
  return lOut;
}

// The blank at the end separates this pair from the next pair or letter; the reader also accepts
// it at the end of the text.
void AppendPair(std::string& aText, TZrPointF aPoint) {
  aText += FormatCoord(aPoint.X);
  aText += ',';
  aText += FormatCoord(aPoint.Y);
  aText += ' ';
}

bool IsWhite(char aChar) { return aChar == ' ' || aChar == '\t' || aChar == '\n' || aChar == '\r' || aChar == '\f'; }
bool IsDigit(char aChar) { return aChar >= '0' && aChar <= '9'; }
bool IsNumberStart(char aChar) { return IsDigit(aChar) || aChar == '.' || aChar == '+' || aChar == '-'; }
bool IsCommand(char aChar) {
  return aChar != 0 && std::string_view("MmLlHhVvCcSsQqTtAaZz").find(aChar) != std::string_view::npos;
}

// One pass over the text, no recursion; the outline goes into aPath through its builders.
class TPathReader {
 public:
  TPathReader(std::string_view aText, TZrPathData& aPath) : theText(aText), thePath(aPath) {}

  void Run() {
    SkipWhite();
    if (AtEnd()) return;
    // A relative first move works like an absolute one, because theCurrent starts at (0,0).
    if (Peek() != 'M' && Peek() != 'm') Fail(thePos, "path must start with a move command");
    char lCommand = 0;
    while (true) {
      // After a close only blanks are skipped, so a comma there is reported as an unexpected
      // character.
      const bool lClosed = lCommand == 'Z' || lCommand == 'z';
      bool lComma = false;  // a comma only separates arguments
      if (lCommand == 0 || lClosed) {
        SkipWhite();
      } else {
        lComma = SkipCommaWhite();
      }
      if (AtEnd()) {
        // A comma promises another argument, so "M1,2," fails here and "M1,2,L3,4" fails at the
        // letter.
        if (lComma) Fail(thePos, "number expected");
        return;
      }
      const char lChar = Peek();
      if (IsCommand(lChar)) {
        if (lComma) Fail(thePos, "number expected");
        lCommand = lChar;
        ++thePos;
        RunCommand(lCommand, true);
        // Further pairs after a move are lines: "M0,0 10,0 10,10" is one move and two lines.
        if (lCommand == 'M') lCommand = 'L';
        if (lCommand == 'm') lCommand = 'l';
      } else if (IsNumberStart(lChar) && lCommand != 0 && !lClosed) {
        RunCommand(lCommand, false);  // an implicit repeat of the last command
      } else {
        Fail(thePos, "unexpected character " + Quoted(lChar));
      }
    }
  }

 private:
  bool AtEnd() const { return thePos >= theText.size(); }
  char Peek() const { return theText[thePos]; }

  // Positions in messages count from 1. The exception leaves through SetData, which then drops the
  // partly built path.
  [[noreturn]] void Fail(std::size_t aPos, const std::string& aWhat) const {
    throw EConvertError(fmt::format("Invalid path data at position {}: {}.", aPos + 1, aWhat));
  }

  static std::string Quoted(char aChar) {
    // Unsigned, so that bytes from 0x80 up are shown as hex instead of comparing as negative.
    const auto lByte = static_cast<unsigned char>(aChar);
    if (lByte >= 0x20 && lByte < 0x7F) return fmt::format("'{}'", aChar);
    return fmt::format("0x{:02X}", lByte);
  }

  void SkipWhite() {
    while (!AtEnd() && IsWhite(Peek())) ++thePos;
  }

  // Blanks, at most one comma, blanks; true when there was a comma.
  bool SkipCommaWhite() {
    SkipWhite();
    if (AtEnd() || Peek() != ',') return false;
    ++thePos;
    SkipWhite();
    return true;
  }

  // A number in single precision at the current position: sign, digits with an optional fraction, optional
  // exponent. An "e" without digits after it is not part of the number.
  double ReadNumber() {
    const std::size_t lStart = thePos;
    if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++thePos;
    const std::size_t lIntStart = thePos;
    while (!AtEnd() && IsDigit(Peek())) ++thePos;
    bool lHasDigits = thePos > lIntStart;
    if (!AtEnd() && Peek() == '.') {
      // Only one point belongs to a number, so "1.5.5" reads as 1.5 and then .5.
      const std::size_t lFracStart = ++thePos;
      while (!AtEnd() && IsDigit(Peek())) ++thePos;
      lHasDigits = lHasDigits || thePos > lFracStart;
    }
    if (!lHasDigits) Fail(lStart, "number expected");
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      const std::size_t lMark = thePos++;
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++thePos;
      const std::size_t lExpStart = thePos;
      while (!AtEnd() && IsDigit(Peek())) ++thePos;
      // Goes back to the "e", which the caller then meets as the next character.
      if (thePos == lExpStart) thePos = lMark;
    }
    // from_chars does not accept a leading plus.
    const std::size_t lFrom = theText[lStart] == '+' ? lStart + 1 : lStart;
    double lValue = 0.0;
    const auto lResult = std::from_chars(theText.data() + lFrom, theText.data() + thePos, lValue);
    // Rounds to float before the range test: 1e39 fits a double but fails here, while 1e-50
    // becomes 0.
    const auto lSingle = static_cast<float>(lValue);
    if (lResult.ec != std::errc() || !std::isfinite(lSingle)) Fail(lStart, "number out of range");
    return lSingle;
  }

  // For an implicit repeat Run has already skipped the separator and seen the start of a number,
  // so the skip here finds nothing and a second comma is not let through.
  double ReadArg(bool aFirst) {
    if (aFirst) {
      SkipWhite();
    } else {
      SkipCommaWhite();
    }
    return ReadNumber();
  }

  TVec ReadPair(bool aFirst, bool aRelative) {
    const double lX = ReadArg(aFirst);
    const double lY = ReadArg(false);
    // theCurrent moves only when a command finishes its segment, so all pairs of a relative curve
    // count from the same point: from (100,50), "c10,0 20,0 30,0" ends at (130,50).
    return aRelative ? theCurrent + TVec{lX, lY} : TVec{lX, lY};
  }

  bool ReadFlag() {
    SkipCommaWhite();
    if (AtEnd() || (Peek() != '0' && Peek() != '1')) Fail(thePos, "arc flag expected");
    // Takes exactly one character, because flags may be written without separators: in "0110,10"
    // the flags are 0 and 1 and the end point is (10,10).
    return theText[thePos++] == '1';
  }

  TZrPointF Store(TVec aPoint) const {
    TZrPointF lPoint;
    // Reports where the command's arguments start, since the coordinate may be a sum or a
    // reflection and not one number of the text.
    if (!ToPointF(aPoint.X, aPoint.Y, lPoint)) Fail(theArgsPos, "coordinate out of range");
    return lPoint;
  }

  void Cubic(TVec aC1, TVec aC2, TVec aEnd) {
    thePath.CurveTo(Store(aC1), Store(aC2), Store(aEnd));
    // Keeps the unrounded end point, so float rounding does not add up over a run of relative
    // commands. Callers must derive their control points from theCurrent before this call.
    theCurrent = aEnd;
  }

  // aFirst: the arguments follow the command letter (blanks allowed, no comma).
  void RunCommand(char aCommand, bool aFirst) {
    theArgsPos = thePos;
    const bool lRelative = aCommand >= 'a' && aCommand <= 'z';
    // Stays 0 for moves, lines, arcs and closes, which makes a following 'S' or 'T' start without
    // a reflection.
    char lCurve = 0;  // 'C' or 'Q' when this command leaves a control point to reflect
    switch (aCommand) {
      case 'M':
      case 'm': {
        const TVec lPoint = ReadPair(aFirst, lRelative);
        thePath.MoveTo(Store(lPoint));
        theCurrent = theStart = lPoint;
        break;
      }
      case 'L':
      case 'l': {
        const TVec lPoint = ReadPair(aFirst, lRelative);
        thePath.LineTo(Store(lPoint));
        theCurrent = lPoint;
        break;
      }
      case 'H':
      case 'h': {
        const double lX = ReadArg(aFirst);
        const TVec lPoint{lRelative ? theCurrent.X + lX : lX, theCurrent.Y};
        thePath.LineTo(Store(lPoint));
        theCurrent = lPoint;
        break;
      }
      case 'V':
      case 'v': {
        const double lY = ReadArg(aFirst);
        const TVec lPoint{theCurrent.X, lRelative ? theCurrent.Y + lY : lY};
        thePath.LineTo(Store(lPoint));
        theCurrent = lPoint;
        break;
      }
      case 'C':
      case 'c': {
        const TVec lC1 = ReadPair(aFirst, lRelative);
        const TVec lC2 = ReadPair(false, lRelative);
        const TVec lEnd = ReadPair(false, lRelative);
        Cubic(lC1, lC2, lEnd);
        theControl = lC2;
        lCurve = 'C';
        break;
      }
      case 'S':
      case 's': {
        const TVec lC2 = ReadPair(aFirst, lRelative);
        const TVec lEnd = ReadPair(false, lRelative);
        // Mirrors the last control point in the current point for a smooth join: with the current
        // point (10,0) and control (10,10) it is (10,-10). After anything but a cubic, a quadratic
        // included, the current point itself is used.
        const TVec lC1 = theLastCurve == 'C' ? 2.0 * theCurrent - theControl : theCurrent;
        Cubic(lC1, lC2, lEnd);
        theControl = lC2;
        lCurve = 'C';
        break;
      }
      case 'Q':
      case 'q': {
        const TVec lControl = ReadPair(aFirst, lRelative);
        const TVec lEnd = ReadPair(false, lRelative);
        Quadratic(lControl, lEnd);
        lCurve = 'Q';
        break;
      }
      case 'T':
      case 't': {
        const TVec lEnd = ReadPair(aFirst, lRelative);
        // Without a preceding quadratic the control point equals the start, which draws a straight
        // line; it is still remembered, so the next 'T' reflects it.
        const TVec lControl = theLastCurve == 'Q' ? 2.0 * theCurrent - theControl : theCurrent;
        Quadratic(lControl, lEnd);
        lCurve = 'Q';
        break;
      }
      case 'A':
      case 'a': {
        const double lRx = ReadArg(aFirst);
        const double lRy = ReadArg(false);
        const double lAngle = ReadArg(false);
        const bool lLarge = ReadFlag();
        const bool lSweep = ReadFlag();
        const TVec lEnd = ReadPair(false, lRelative);
        Arc(lRx, lRy, lAngle, lLarge, lSweep, lEnd);
        break;
      }
      default:  // 'Z', 'z'
        thePath.ClosePath();
        // Matches the point that ClosePath stores, so a segment after the close continues from the
        // start of the contour.
        theCurrent = theStart;
        break;
    }
    theLastCurve = lCurve;
  }

  void Quadratic(TVec aControl, TVec aEnd) {
    // Degree elevation: each cubic control point lies two thirds of the way from an end point to
    // the quadratic one, which gives the same curve. It has to precede Cubic, which moves
    // theCurrent.
    const TVec lC1 = theCurrent + (2.0 / 3.0) * (aControl - theCurrent);
    const TVec lC2 = aEnd + (2.0 / 3.0) * (aControl - aEnd);
    Cubic(lC1, lC2, aEnd);
    // Remembers the quadratic control point, not the cubic ones, because that is what 'T'
    // reflects.
    theControl = aControl;
  }

  // The elliptical arc from the current point to aEnd as at most four cubic curves of a quarter turn or less
  // (endpoint to centre parameterisation; radii too small for the chord are scaled up).
  void Arc(double aRx, double aRy, double aAngleDeg, bool aLarge, bool aSweep, TVec aEnd) {
    const TVec lStart = theCurrent;
    if (lStart.X == aEnd.X && lStart.Y == aEnd.Y) return;
    double lRx = std::fabs(aRx), lRy = std::fabs(aRy);
    const double lPhi = std::fmod(aAngleDeg, 360.0) * std::numbers::pi / 180.0;
    const double lCos = std::cos(lPhi), lSin = std::sin(lPhi);
    const double lDx = (lStart.X - aEnd.X) / 2.0, lDy = (lStart.Y - aEnd.Y) / 2.0;
    // Half the chord, turned into the axes of the ellipse; the centre is first found in this
    // frame.
    const double lX1 = lCos * lDx + lSin * lDy;
    const double lY1 = -lSin * lDx + lCos * lDy;
    // A zero radius gives a straight line and would otherwise divide by zero below.
    if (lRx == 0.0 || lRy == 0.0 || (lX1 == 0.0 && lY1 == 0.0)) {
      thePath.LineTo(Store(aEnd));
      theCurrent = aEnd;
      return;
    }
    // Above 1 the ellipse cannot reach both ends. Radii of 5 for a chord of 20 give 100/25 = 4, so
    // both are doubled to 10 and the arc becomes a half circle.
    const double lLambda = (lX1 * lX1) / (lRx * lRx) + (lY1 * lY1) / (lRy * lRy);
    if (lLambda > 1.0) {
      lRx *= std::sqrt(lLambda);
      lRy *= std::sqrt(lLambda);
    }
    const double lRx2 = lRx * lRx, lRy2 = lRy * lRy;
    const double lDen = lRx2 * lY1 * lY1 + lRy2 * lX1 * lX1;
    // After scaling the numerator is about 0, and rounding can make it slightly negative; max
    // keeps the root real.
    double lCoef = lDen > 0.0 ? std::sqrt(std::max(0.0, (lRx2 * lRy2 - lDen) / lDen)) : 0.0;
    // Two centres fit the ends and radii, and the sign picks one. From (0,0) to (10,10) with radii
    // 10, a small arc with sweep has its centre at (0,10), one without sweep at (10,0).
    if (aLarge == aSweep) lCoef = -lCoef;
    const double lCxp = lCoef * lRx * lY1 / lRy;
    const double lCyp = -lCoef * lRy * lX1 / lRx;
    const TVec lCentre{lCos * lCxp - lSin * lCyp + (lStart.X + aEnd.X) / 2.0,
                       lSin * lCxp + lCos * lCyp + (lStart.Y + aEnd.Y) / 2.0};
    const double lTheta1 = std::atan2((lY1 - lCyp) / lRy, (lX1 - lCxp) / lRx);
    const double lTheta2 = std::atan2((-lY1 - lCyp) / lRy, (-lX1 - lCxp) / lRx);
    double lDelta = lTheta2 - lTheta1;
    // The difference of two atan2 results is within one full turn, so one correction gives it the
    // sign of the sweep: from 170 to -170 degrees with sweep is -340 + 360 = 20.
    if (aSweep && lDelta < 0.0) lDelta += 2.0 * std::numbers::pi;
    if (!aSweep && lDelta > 0.0) lDelta -= 2.0 * std::numbers::pi;
    // Has to come before the cast to int, which is undefined for a NaN.
    if (!std::isfinite(lDelta)) Fail(theArgsPos, "coordinate out of range");
    // The small deduction keeps a quarter turn that rounding made slightly too large from being
    // split in two.
    const double lQuarters = std::ceil(std::fabs(lDelta) / (std::numbers::pi / 2.0) - 1e-9);
    const int lSegments = std::clamp(static_cast<int>(lQuarters), 1, 4);
    const double lStep = lDelta / lSegments;
    // Length of the control arms relative to the tangent, about 0.5523 for a quarter turn. It is
    // negative for a negative step, so the arms follow the direction of travel.
    const double lK = 4.0 / 3.0 * std::tan(lStep / 4.0);
    const auto lPointAt = [&](double aT) {
      const double lX = lRx * std::cos(aT), lY = lRy * std::sin(aT);
      return TVec{lCentre.X + lCos * lX - lSin * lY, lCentre.Y + lSin * lX + lCos * lY};
    };
    const auto lTangentAt = [&](double aT) {
      const double lX = -lRx * std::sin(aT), lY = lRy * std::cos(aT);
      return TVec{lCos * lX - lSin * lY, lSin * lX + lCos * lY};
    };
    double lT = lTheta1;
    TVec lFrom = lStart;
    for (int lIndex = 0; lIndex < lSegments; ++lIndex) {
      const double lNext = lIndex + 1 == lSegments ? lTheta1 + lDelta : lT + lStep;
      // The last piece ends exactly at the given point instead of a computed one, so the outline
      // stays joined.
      const TVec lTo = lIndex + 1 == lSegments ? aEnd : lPointAt(lNext);
      Cubic(lFrom + lK * lTangentAt(lT), lTo - lK * lTangentAt(lNext), lTo);
      lFrom = lTo;
      lT = lNext;
    }
  }

  // A view, not a copy: the text has to outlive the reader, which SetData uses only within one
  // statement.
  std::string_view theText;
  TZrPathData& thePath;
  std::size_t thePos = 0;
  std::size_t theArgsPos = 0;
  TVec theCurrent;
  TVec theStart;
  // Valid only while theLastCurve is set: the second control point after 'C', the quadratic one
  // after 'Q'.
  TVec theControl;
  char theLastCurve = 0;
};

}  // namespace

TZrMatrix TZrMatrix::Rotation(double aRadians) {
  double lCos = std::cos(aRadians), lSin = std::sin(aRadians);
  // A quarter turn is exact: cos(pi / 2) is 6e-17 in doubles, which would leave coordinates such as 3.6e-12 where
  // a turned outline has 0.
  constexpr double cSnap = 1e-12;
  // The other value becomes exactly 1 or -1, so the snapped matrix still turns without scaling.
  if (std::abs(lCos) < cSnap) {
    lCos = 0.0;
    lSin = lSin < 0 ? -1.0 : 1.0;
  } else if (std::abs(lSin) < cSnap) {
    lSin = 0.0;
    lCos = lCos < 0 ? -1.0 : 1.0;
  }
  return {lCos, lSin, -lSin, lCos, 0.0, 0.0};
}

TZrPathData::TZrPathData(std::string_view aText) { SetData(aText); }

void TZrPathData::SetData(std::string_view aText) {
  // Parses into a separate path and swaps at the end, so invalid text leaves the present outline
  // unchanged.
  TZrPathData lPath;
  TPathReader(aText, lPath).Run();
  thePoints.swap(lPath.thePoints);
}

// Writes absolute M, L, C and Z only; shorthand, quadratics and arcs come back as the lines and
// cubics they were stored as. 15 digits are enough to read the same floats again.
std::string TZrPathData::GetData() const {
  std::string lText;
  for (std::size_t lIndex = 0; lIndex < thePoints.size(); ++lIndex) {
    const TZrPathPoint& lPoint = thePoints[lIndex];
    switch (lPoint.Kind) {
      case TZrPathPointKind::MoveTo:
        lText += 'M';
        AppendPair(lText, lPoint.Point);
        break;
      case TZrPathPointKind::LineTo:
        lText += 'L';
        AppendPair(lText, lPoint.Point);
        break;
      case TZrPathPointKind::CurveTo:
        lText += 'C';
        AppendPair(lText, lPoint.Point);
        AppendPair(lText, thePoints[lIndex + 1].Point);
        AppendPair(lText, thePoints[lIndex + 2].Point);
        // Skips the other two entries of the curve; the loop itself steps past the third.
        lIndex += 2;
        break;
      case TZrPathPointKind::Close: lText += "Z "; break;
    }
  }
  return lText;
}

// After a close this is the start of the closed contour, because ClosePath stores it there.
TZrPointF TZrPathData::LastPoint() const { return thePoints.empty() ? TZrPointF{} : thePoints.back().Point; }

void TZrPathData::Add(TZrPathPointKind aKind, TZrPointF aPoint) {
  CheckFinite(aPoint);
  thePoints.push_back({aKind, aPoint});
}

void TZrPathData::StartSegment() {
  // Gives a segment after a close, or on an empty path, its own move, which ClosePath and
  // FlattenToPolygons rely on.
  if (thePoints.empty() || thePoints.back().Kind == TZrPathPointKind::Close) MoveTo(LastPoint());
}

void TZrPathData::MoveTo(TZrPointF aPoint) { Add(TZrPathPointKind::MoveTo, aPoint); }

void TZrPathData::LineTo(TZrPointF aPoint) {
  // Checked before StartSegment, so a rejected point does not leave a lone move behind.
  CheckFinite(aPoint);
  StartSegment();
  Add(TZrPathPointKind::LineTo, aPoint);
}

void TZrPathData::CurveTo(TZrPointF aControl1, TZrPointF aControl2, TZrPointF aEnd) {
  // All three are checked before the first is added, so a bad coordinate cannot leave part of a
  // curve in the list.
  CheckFinite(aControl1);
  CheckFinite(aControl2);
  CheckFinite(aEnd);
  StartSegment();
  Add(TZrPathPointKind::CurveTo, aControl1);
  Add(TZrPathPointKind::CurveTo, aControl2);
  Add(TZrPathPointKind::CurveTo, aEnd);
}

void TZrPathData::ClosePath() {
  // Closing twice adds nothing, and an empty path has no contour to close.
  if (thePoints.empty() || thePoints.back().Kind == TZrPathPointKind::Close) return;
  auto lStart = thePoints.rbegin();
  while (lStart->Kind != TZrPathPointKind::MoveTo) ++lStart;  // every contour begins with a move
  Add(TZrPathPointKind::Close, lStart->Point);
}

void TZrPathData::AddPath(const TZrPathData& aOther) {
  thePoints.insert(thePoints.end(), aOther.thePoints.begin(), aOther.thePoints.end());
}

void TZrPathData::ApplyMatrix(const TZrMatrix& aMatrix) {
  // Works on a copy, so a coordinate that overflows leaves the path as it was. Close entries are
  // transformed too and stay equal to their contour's start.
  std::vector<TZrPathPoint> lPoints(thePoints);
  for (TZrPathPoint& lPoint : lPoints) {
    const double lX = lPoint.Point.X, lY = lPoint.Point.Y;
    if (!ToPointF(lX * aMatrix.M11 + lY * aMatrix.M21 + aMatrix.M31, lX * aMatrix.M12 + lY * aMatrix.M22 + aMatrix.M32,
                  lPoint.Point))
      throw ERangeError("Path coordinate out of range.");
  }
  thePoints.swap(lPoints);
}

// Control points count as well, so the box encloses the curve but can be larger: the cubic (0,0)
// (0,100) (100,100) (100,0) rises to 75, while Bottom is 100.
TZrRectF TZrPathData::GetBounds() const {
  if (thePoints.empty()) return {};
  const TZrPointF lFirst = thePoints.front().Point;
  TZrRectF lRect{lFirst.X, lFirst.Y, lFirst.X, lFirst.Y};
  for (const TZrPathPoint& lPoint : thePoints) {
    if (lPoint.Kind == TZrPathPointKind::Close) continue;
    lRect.Left = std::min(lRect.Left, lPoint.Point.X);
    lRect.Top = std::min(lRect.Top, lPoint.Point.Y);
    lRect.Right = std::max(lRect.Right, lPoint.Point.X);
    lRect.Bottom = std::max(lRect.Bottom, lPoint.Point.Y);
  }
  return lRect;
}

std::vector<TZrPolygonF> TZrPathData::FlattenToPolygons(float aFlatness) const {
  // Written as a negation so that a NaN is refused too.
  if (!(aFlatness > 0.0f) || !std::isfinite(aFlatness))
    throw EArgumentOutOfRangeException("The flatness must be a positive number.");
  std::vector<TZrPolygonF> lPolygons;
  TZrPolygonF lContour;
  const auto lFinish = [&] {
    // Drops a lone move and closes open contours by repeating the first point: "M0,0 L10,0" gives
    // three points. With nothing collected it does nothing, so running it after a close and again
    // at the end is harmless.
    if (lContour.size() >= 2) {
      if (!(lContour.back() == lContour.front())) lContour.push_back(lContour.front());
      lPolygons.push_back(std::move(lContour));
    }
    lContour.clear();
  };
  for (std::size_t lIndex = 0; lIndex < thePoints.size(); ++lIndex) {
    const TZrPathPoint& lPoint = thePoints[lIndex];
    switch (lPoint.Kind) {
      case TZrPathPointKind::MoveTo:
        lFinish();
        lContour.push_back(lPoint.Point);
        break;
      case TZrPathPointKind::LineTo: lContour.push_back(lPoint.Point); break;
      case TZrPathPointKind::CurveTo: {
        // The contour has a point here because StartSegment put a move before the curve.
        const TVec lP0 = ToVec(lContour.back());
        const TVec lP1 = ToVec(lPoint.Point);
        const TVec lP2 = ToVec(thePoints[lIndex + 1].Point);
        const TZrPointF lEnd = thePoints[lIndex + 2].Point;
        const TVec lP3 = ToVec(lEnd);
        lIndex += 2;
        const int lChords = CurveChords(lP0, lP1, lP2, lP3, aFlatness);
        for (int lStep = 1; lStep < lChords; ++lStep) {
          const TVec lAt = CubicAt(lP0, lP1, lP2, lP3, static_cast<double>(lStep) / lChords);
          lContour.push_back({static_cast<float>(lAt.X), static_cast<float>(lAt.Y)});
        }
        // Appends the stored end point itself, so that the following segment starts exactly where
        // the curve ends.
        lContour.push_back(lEnd);
        break;
      }
      case TZrPathPointKind::Close: lFinish(); break;
    }
  }
  lFinish();
  return lPolygons;
}

std::vector<TZrPolygon64> TZrPathData::FlattenToIntPolygons(float aFlatness, double aScale) const {
  const auto lToInt = [aScale](float aValue) {
    const double lValue = std::nearbyint(static_cast<double>(aValue) * aScale);
    // Stays below 2^63, about 9.22e18, so the cast is defined; the negated test also refuses a
    // NaN.
    if (!(std::fabs(lValue) < 9.2e18)) throw ERangeError("Path coordinate out of range.");
    return static_cast<int64_t>(lValue);
  };
  std::vector<TZrPolygon64> lResult;
  // The flatness applies before scaling: 0.25 with a scale of 100 allows 25 integer units.
  for (const TZrPolygonF& lPolygon : FlattenToPolygons(aFlatness)) {
    TZrPolygon64 lInts;
    lInts.reserve(lPolygon.size());
    for (const TZrPointF& lPoint : lPolygon) lInts.push_back({lToInt(lPoint.X), lToInt(lPoint.Y)});
    // Integer polygons are closed implicitly, so the repeated first point is removed.
    if (lInts.back() == lInts.front()) lInts.pop_back();
    // Drops what cannot enclose an area, such as a single line, which has two points left.
    if (lInts.size() >= 3) lResult.push_back(std::move(lInts));
  }
  return lResult;
}
