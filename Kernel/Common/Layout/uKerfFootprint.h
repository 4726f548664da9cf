// The geometry behind the kerf, edging and stock-hole figures of a used sheet (rectangle unions with cover sets,
// the kerf sweep along the cuts, the edging part of a slanted linear offcut, net or gross stock figures) and the
// small statistics routines of the results. Rectangles are half open, [Left, Right) x [Top, Bottom).
#pragma once

#include <cstdint>
#include <vector>

#include "Base/uICommon.h"

class TCuts;

// A rectangle of layout lengths; empty when Left >= Right or Top >= Bottom.
struct TFpRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;

  bool IsEmpty() const { return Left >= Right || Top >= Bottom; }
  friend bool operator==(const TFpRect&, const TFpRect&) = default;
};

// One straight cut from start to target.
struct TKerfCutSegment {
  std::int32_t PosX = 0;
  std::int32_t PosY = 0;
  std::int32_t TarX = 0;
  std::int32_t TarY = 0;

  static TKerfCutSegment Create(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aTarX, std::int32_t aTarY) {
    return {aPosX, aPosY, aTarX, aTarY};
  }
  friend bool operator==(const TKerfCutSegment&, const TKerfCutSegment&) = default;
};

// A covering rectangle less its voids (parts that do not count as covered).
struct TStockCoverRect {
  TFpRect Rect;
  std::vector<TFpRect> Voids;
};

using TStockCoverSet = std::vector<TStockCoverRect>;

// A waste region of the sheet and its own holes, in sheet coordinates.
struct TStockWasteDesc {
  TFpRect Rect;
  bool Reusable = false;
  bool Shaped = false;
  std::vector<TFpRect> Holes;
};

struct TStockLayoutGeometry {
  std::int32_t SheetLength = 0;
  std::int32_t SheetWidth = 0;
  // The sheet inside its edging.
  TFpRect InnerRect;
  // Stock holes.
  std::vector<TFpRect> Holes;
  // Bounds of the placed pieces.
  std::vector<TFpRect> Pieces;
  std::vector<TStockWasteDesc> Wastes;
  std::vector<TFpRect> KerfRects;
};

// How the stock-hole area splits: outside pieces and reusable waste, in the edging frame per waste region, under
// the kerf.
struct TStockHoleParts {
  std::int64_t Hole = 0;
  std::int64_t Edging = 0;
  std::vector<std::int64_t> EdgingPerWaste;
  std::int64_t Kerf = 0;
};

struct TStockStatLine {
  std::int64_t Total = 0;
  std::int64_t Used = 0;
  std::int64_t Wasted = 0;
  std::int64_t Recyclable = 0;
  std::int32_t Quantity = 0;
};

struct TFpPoint {
  double X = 0.0;
  double Y = 0.0;
};

struct TFpPolygon {
  std::vector<TFpPoint> Points;
  double MinX = 0.0;
  double MaxX = 0.0;
  double MinY = 0.0;
  double MaxY = 0.0;
};

// The area of the union of aRects within the sheet [0, aSheetLength) x [0, aSheetWidth), counting only points
// that aExclude does not cover and that every set of aRequire covers (a point is covered by a set when it lies in
// the Rect of one of its entries and in none of that entry's voids).
std::int64_t CalcCoveredUnionField(const std::vector<TFpRect>& aRects, const TStockCoverSet& aExclude,
                                   const std::vector<TStockCoverSet>& aRequire, std::int32_t aSheetLength,
                                   std::int32_t aSheetWidth);
std::int64_t CalcUncoveredUnionField(const std::vector<TFpRect>& aRects, const TStockCoverSet& aExclude,
                                     std::int32_t aSheetLength, std::int32_t aSheetWidth);
std::int64_t CalcUnionField(const std::vector<TFpRect>& aRects, std::int32_t aSheetLength, std::int32_t aSheetWidth);
std::int64_t CalcUnionFieldInRect(const std::vector<TFpRect>& aRects, const TFpRect& aRect, std::int32_t aSheetLength,
                                  std::int32_t aSheetWidth);
// The hole area under pieces; 0 when either list is empty.
std::int64_t CalcPieceHoleOverlap(const std::vector<TFpRect>& aHoles, const std::vector<TFpRect>& aPieces,
                                  std::int32_t aSheetLength, std::int32_t aSheetWidth);
// One entry per waste: the hole area inside the waste less its own holes; 0 for a shaped waste or without holes.
void CalcWasteHoleParts(const std::vector<TFpRect>& aHoles, const std::vector<TStockWasteDesc>& aWastes,
                        std::int32_t aSheetLength, std::int32_t aSheetWidth, std::vector<std::int64_t>& aParts);
// Every piece rectangle, then every reusable plain waste region with its holes as voids.
TStockCoverSet BuildStockCovers(const std::vector<TFpRect>& aPieces, const std::vector<TStockWasteDesc>& aWastes);
void CalcStockHoleParts(const TStockLayoutGeometry& aGeometry, TStockHoleParts& aParts);
// The net stock figures, or the gross ones when a piece lies over a hole or the net waste would be negative;
// true when the net figures were kept.
bool ChooseStockFields(std::int64_t& aTotal, std::int64_t& aWasted, std::int64_t& aRecyclable, std::int64_t aGrossTotal,
                       std::int64_t aNetTotal, std::int64_t aUsed, std::int64_t aGrossRecyclable,
                       std::int64_t aNetRecyclable, std::int64_t aPieceHoleOverlap);

// The kerf rectangles of axis-parallel segments within the sheet, in segment order (a horizontal segment's kerf
// lies below it, any other's to its right); false, with aRects empty, for no kerf or a slanted segment.
bool BuildKerfRects(const std::vector<TKerfCutSegment>& aSegments, std::int32_t aKerf, std::int32_t aSheetLength,
                    std::int32_t aSheetWidth, std::vector<TFpRect>& aRects);
// The field the kerf removes along the segments, overlaps counted once; 0 for no kerf. Slanted segments are
// measured by the polygon sweep on linear material and raise EInvalidOpException "Kerf waste must be provided
// by the algorithm for a non-axis-aligned cut" on any other.
std::int64_t CalcKerfSweepField(const std::vector<TKerfCutSegment>& aSegments, std::int32_t aKerf,
                                std::int32_t aSheetLength, std::int32_t aSheetWidth, TMaterialKind aMaterialKind);
// The same by a polygon sweep in doubles, for segments at any angle (the band's thickness across the cut is the
// kerf), rounded to the nearest integer.
std::int64_t CalcSlantedKerfWasteField(const std::vector<TKerfCutSegment>& aSegments, std::int32_t aKerf,
                                       std::int32_t aSheetLength, std::int32_t aSheetWidth);

// The segments of a cut list in list order: a line is one segment, a curve its chords (flatness 2.5, chord ends
// at whole lengths). True when the list holds a curve.
bool BuildCutKerfSegments(const TCuts& aCuts, std::vector<TKerfCutSegment>& aSegments);
// The kerf field of a cut list. Without curves it is CalcKerfSweepField of its segments. With curves every
// segment goes through the polygon sweep: the lines with their bands as in CalcSlantedKerfWasteField, the chords
// of a curve with bands of the kerf's thickness centred on them and joined at their corners, so that a curve
// counts the kerf times its length. A slanted straight cut still needs linear material (the error of
// CalcKerfSweepField otherwise).
std::int64_t CalcCutsKerfField(const TCuts& aCuts, std::int32_t aKerf, std::int32_t aSheetLength,
                               std::int32_t aSheetWidth, TMaterialKind aMaterialKind);

// The edging part of the slanted outline of a linear offcut: its area between aOuter and aInner, less that of its
// holes. Raises EInvalidOpException "Edging waste must be provided by the algorithm for a shaped waste region
// crossing the edging boundary" unless the material is linear and the region an angled linear one.
std::int64_t CalcAngledLinearEdgingField(TMaterialKind aMaterialKind, bool aIsAngledLinear, const TFpRect& aRect,
                                         double aLeftAngle, double aRightAngle, const TFpRect& aOuter,
                                         const TFpRect& aInner, const std::vector<TFpRect>& aHoles);
// aRect widened to the left by a positive slant of the left end (tan of the angle times the height, floored).
void WidenByLeftSlant(const TFpRect& aRect, TFpRect& aResult, double aLeftAngle);
// Negative values give 0, values above 2147483647 give 2147483647.
std::int32_t ClampToInt32(std::int64_t aValue);
TFpRect MakeClampedRect(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth,
                        std::int64_t aOffsetX, std::int64_t aOffsetY);
// 0 for an empty rectangle.
std::int64_t RectField(const TFpRect& aRect);
// The part of aRect inside aOuter and outside aInner, less the same part of every hole; never negative.
std::int64_t FrameFieldLessHoles(const TFpRect& aRect, const TFpRect& aOuter, const TFpRect& aInner,
                                 const std::vector<TFpRect>& aHoles);
// aValue - aAmount with aOk when that is not negative, else 0 with aOk false.
std::int64_t TrySubtractField(std::int64_t aValue, std::int64_t aAmount, bool& aOk);
// Sums the parts (less their deductions where given) into flagged and unflagged; returns the flagged count.
std::int32_t SumPartsByFlag(const std::vector<std::int64_t>& aParts, const std::vector<bool>& aFlags,
                            const std::vector<std::int64_t>& aDeductions, std::int64_t& aUnflaggedSum,
                            std::int64_t& aFlaggedSum);
// 0 when aTotal is 0.
long double CalcPercentOf(std::int64_t aPart, std::int64_t aTotal);
// aDefault when aDenominator is 0.
long double CalcRatioOr(std::int64_t aNumerator, std::int64_t aDenominator, double aDefault);
// The used and recyclable lengths of a linear material from their fields, and the wasted length. A width that is
// not positive raises EInvalidOpException "A 1D material must have a positive width".
std::int64_t Calc1DLengths(std::int32_t aWidth, std::int64_t& aUsed, std::int64_t& aRecyclable, std::int64_t aTotal,
                           std::int64_t aUsedField, std::int64_t aRecyclableField);
// Each line's figures times its quantity, summed; the quantities summed.
void SumPartFields(const std::vector<TStockStatLine>& aLines, TStockStatLine& aSum);
