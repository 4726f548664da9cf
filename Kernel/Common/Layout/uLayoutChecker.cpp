/*
 * Checks finished cutting layouts against geometric, material and stock rules, and gathers each
 * breach as a fault with a rule name and a text. TSheetCheck handles one used sheet: its Run first
 * turns the placements into regions, and the later checks compare these with each other and with
 * the stock's defects and holes, the cuts and the waste. CheckList runs it over a list, then adds
 * up placements and stock use by id and compares them with demand and availability. Faults go into
 * a vector owned by the caller, so several checks can add to one report. TLayoutDemandCheck and
 * TLayoutRemnantCheck apply the same helpers to results reported beside the layouts, and
 * CheckPublishedLayout turns a fault into a printed report and an abort.
 */
#include "Layout/uLayoutChecker.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <utility>

#include "Base/uKvEnumInfo.h"
#include "Base/uKvRect.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Lists/uISheets.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uILinearShape.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/Objects/uISheetDefect.h"
#include "Layout/uCuts.h"
#include "Layout/uLayoutFamilyRules.h"
#include "Layout/uUsedSheets.h"
#include "Layout/uWaste.h"
#include "Shapes/uKvClipper.h"
#include "Shapes/uKvPathDataHelper.h"
#include "uZrExceptions.h"
#include "uZrPathData.h"

namespace {

// ---- Geometry ---------------------------------------------------------------------------------------------------

// A half-open rectangle [Left, Right) x [Top, Bottom) in 64 bits.
using TBox = TKvRect;

std::string BoxText(const TBox& aBox) {
  return fmt::format("({},{})-({},{})", aBox.Left, aBox.Top, aBox.Right, aBox.Bottom);
}

// Corners run top left, top right, bottom right, bottom left. The far corners use Right and Bottom
// themselves, so the polygon's area equals the area of the half-open box.
TKvPath64 BoxPath(const TBox& aBox) {
  return {{aBox.Left, aBox.Top}, {aBox.Right, aBox.Top}, {aBox.Right, aBox.Bottom}, {aBox.Left, aBox.Bottom}};
}

// Starts from an inverted box, so the first point sets all four sides. Without a point the box
// stays inverted, and the last line turns that into a default box instead of passing the extreme
// limits on to later arithmetic.
TBox PathsBounds(const TKvPaths64& aPaths) {
  TBox lBox{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (const TKvPath64& lPath : aPaths) {
    for (const TKvPoint64& lPoint : lPath) {
      lBox.Left = std::min(lBox.Left, lPoint.X);
      lBox.Top = std::min(lBox.Top, lPoint.Y);
      lBox.Right = std::max(lBox.Right, lPoint.X);
      lBox.Bottom = std::max(lBox.Bottom, lPoint.Y);
    }
  }
  return lBox.Left > lBox.Right ? TBox{} : lBox;
}

// The figures of a path text on the sheet: the first polygon is the outline, the following ones its holes (read
// with the even-odd rule).
TKvPaths64 PathsOf(const std::string& aPathText, std::int64_t aOffsetX = 0, std::int64_t aOffsetY = 0) {
  // The offsets are added after flattening, to whole numbers, so moving a figure does not change
  // its rounded shape. Waste and remnant outlines are relative to their corner and need the
  // offset; piece outlines are used with none.
  TKvPaths64 lPaths = TZrPathData(aPathText).FlattenToIntPolygons(2.5f, 1.0);
  for (TKvPath64& lPath : lPaths) {
    for (TKvPoint64& lPoint : lPath) {
      lPoint.X += aOffsetX;
      lPoint.Y += aOffsetY;
    }
  }
  return lPaths;
}

// What a piece, a defect, a kerf or a waste region covers: an exact rectangle, or outlines within Box.
struct TRegion {
  // While Exact is true, Box is the whole truth and Paths stays empty. When it is false, Paths
  // holds the shape and Box is a quick filter, so Box must enclose Paths or OverlapArea will miss
  // real overlaps.
  bool Exact = true;
  TBox Box;
  TKvPaths64 Paths;

  static TRegion Rect(const TBox& aBox) { return {true, aBox, {}}; }
  TKvPaths64 AsPaths() const { return Exact ? TKvPaths64{BoxPath(Box)} : Paths; }
};

double PathsArea(const TKvPaths64& aPaths) {
  double lArea = 0.0;
  for (const TKvPath64& lPath : aPaths) lArea += KvArea(lPath);
  return lArea;
}

// The boxes are intersected first, which spares the costly polygon clipping for regions that are
// far apart. Two exact rectangles get an integer area: (0,0)-(10,10) and (8,8)-(20,20) share 2 x 2
// = 4. As soon as one side has outlines, both are clipped as polygons.
double OverlapArea(const TRegion& aA, const TRegion& aB) {
  const TBox lCommon = KvRectIntersection(aA.Box, aB.Box);
  if (lCommon.Empty()) return 0.0;
  if (aA.Exact && aB.Exact) return static_cast<double>(lCommon.Field());
  return PathsArea(KvIntersect(aA.AsPaths(), aB.AsPaths(), TKvFillRule::EvenOdd));
}

// Touching is no overlap; outlines may overlap by the tolerance that their flattening leaves.
bool Overlap(const TRegion& aA, const TRegion& aB, double aTolerance, double& aArea) {
  // aArea is set whatever the answer, so callers can put it into their text. Two rectangles
  // overlap from an area of 1 upwards; the tolerance plays a part only when at least one side is
  // an outline.
  aArea = OverlapArea(aA, aB);
  return aA.Exact && aB.Exact ? aArea > 0.0 : aArea > aTolerance;
}

// The region shrunk by aDelta on every side.
TRegion Shrunk(const TRegion& aRegion, std::int64_t aDelta) {
  // A rectangle narrower than twice aDelta comes back inverted: sides 0 and 1 shrunk by 1 become 1
  // and 0. Callers must therefore test Box.Empty() before they use the result.
  if (aRegion.Exact) {
    return TRegion::Rect(
        {aRegion.Box.Left + aDelta, aRegion.Box.Top + aDelta, aRegion.Box.Right - aDelta, aRegion.Box.Bottom - aDelta});
  }
  // The negative offset may split an outline or make it vanish, so the box is taken again from the
  // paths that are left. If none are left, PathsBounds gives a default box.
  TRegion lResult{false, aRegion.Box, KvOffsetPolygons(aRegion.Paths, -static_cast<double>(aDelta))};
  lResult.Box = PathsBounds(lResult.Paths);
  return lResult;
}

// A band of width 2 along the segment from aFrom to aTo; none for a point.
// A waste or rest region with holes: its box less the holes (absolute boxes inside the box).
TRegion RegionLessHoles(const TBox& aBox, const std::vector<TBox>& aHoles) {
  // Without holes the region stays an exact rectangle, which keeps later overlap tests in integers
  // and free of the tolerance.
  if (aHoles.empty()) return TRegion::Rect(aBox);
  TKvPaths64 lHoles;
  for (const TBox& lHole : aHoles) lHoles.push_back(BoxPath(lHole));
  // Overlapping holes (a fault of their own) are one hole here, so that the even-odd rule keeps them out.
  TKvPaths64 lPaths{BoxPath(aBox)};
  // Box and holes go into one path list for the even-odd rule: a point in the box lies in one path
  // and counts, a point in a hole lies in two and does not. Two overlapping holes left separate
  // would give three and bring the point back in, hence the union.
  for (TKvPath64& lHole : KvUnion(lHoles, TKvFillRule::NonZero)) lPaths.push_back(std::move(lHole));
  return {false, aBox, std::move(lPaths)};
}

// The holes of a region (given relative to its corner) that leave its box or overlap one another, through aFault.
void CheckRegionHoles(const std::string& aName, const TBox& aBox, const std::vector<TBox>& aHoles,
                      const std::function<void(const std::string&, const std::string&)>& aFault) {
  // The box and its holes must be in the same coordinates here, because they are compared
  // directly; CheckWaste adds the region's corner to its holes before the call. The inner loop
  // looks back at earlier holes only, so a pair is reported once.
  for (std::size_t h = 0; h < aHoles.size(); ++h) {
    if (aHoles[h].Empty() || !KvRectContains(aBox, aHoles[h]))
      aFault("waste-hole-outside",
             fmt::format("{} has a hole {} that is empty or leaves it", aName, BoxText(aHoles[h])));
    for (std::size_t g = 0; g < h; ++g)
      if (KvRectsOverlap(aHoles[g], aHoles[h]))
        aFault("waste-holes-overlap",
               fmt::format("{} has holes {} and {} that overlap", aName, BoxText(aHoles[g]), BoxText(aHoles[h])));
  }
}

// The length of the open segment [aFrom, aTo] at aPos (across the other axis) that lies inside the region's interior:
// strictly inside its box and outside its holes (a hole's edge is the region's border).
std::int64_t RunInside(bool aVertical, std::int64_t aPos, std::int64_t aFrom, std::int64_t aTo, const TBox& aBox,
                       const std::vector<TBox>& aHoles) {
  // lAcross gives a box's extent at right angles to the cut and lAlong the extent in the cut's
  // direction, so one body serves vertical and horizontal cuts.
  const auto lAcross = [&](const TBox& b) {
    return aVertical ? std::pair(b.Left, b.Right) : std::pair(b.Top, b.Bottom);
  };
  const auto lAlong = [&](const TBox& b) {
    return aVertical ? std::pair(b.Top, b.Bottom) : std::pair(b.Left, b.Right);
  };
  // A cut lying on the box's edge has no length inside, which lets a cut run along the border of a
  // rest or a stock hole without a fault.
  if (const auto [lLo, lHi] = lAcross(aBox); aPos <= lLo || aPos >= lHi) return 0;
  const auto [lBoxFrom, lBoxTo] = lAlong(aBox);
  // Starts with the part of the segment within the box and takes the holes out of it one by one.
  // For a horizontal cut at y 5 from 0 to 100, a box (10,0)-(90,20) and a hole (30,2)-(50,8), the
  // run 10..90 becomes 10..30 and 50..90, so the length is 20 + 40 = 60.
  std::vector<std::pair<std::int64_t, std::int64_t>> lRuns{{std::max(aFrom, lBoxFrom), std::min(aTo, lBoxTo)}};
  for (const TBox& lHole : aHoles) {
    // In contrast to the test on the box, a position on the hole's edge counts as in the hole,
    // because that edge is border and not interior.
    if (const auto [lLo, lHi] = lAcross(lHole); aPos < lLo || aPos > lHi) continue;
    const auto [lHoleFrom, lHoleTo] = lAlong(lHole);
    std::vector<std::pair<std::int64_t, std::int64_t>> lLeft;
    // A run can keep a piece before the hole, one after it, both or none. The comparisons are
    // strict, so runs of no length are dropped.
    for (const auto& [lA, lB] : lRuns) {
      if (std::min(lB, lHoleFrom) > lA) lLeft.emplace_back(lA, std::min(lB, lHoleFrom));
      if (lB > std::max(lA, lHoleTo)) lLeft.emplace_back(std::max(lA, lHoleTo), lB);
    }
    lRuns = std::move(lLeft);
  }
  std::int64_t lLength = 0;
  // A segment that misses the box leaves a run whose end lies before its start; the clamp to 0
  // stops it from reducing the sum.
  for (const auto& [lA, lB] : lRuns) lLength += std::max<std::int64_t>(0, lB - lA);
  return lLength;
}

// Builds a thin quadrilateral around the segment, because clipping needs an area and a bare line
// has none. For (0,0) to (10,0) the normal is (0,1) and the band reaches from y -1 to y 1. Callers
// read a shared area above zero as the line running through the region.
std::optional<TRegion> SegmentBand(TKvPoint64 aFrom, TKvPoint64 aTo) {
  const double lDx = static_cast<double>(aTo.X - aFrom.X);
  const double lDy = static_cast<double>(aTo.Y - aFrom.Y);
  const double lLength = std::hypot(lDx, lDy);
  if (lLength == 0.0) return std::nullopt;
  // The normal is rounded to whole units. The larger part of a unit vector is at least 0.707, so
  // it rounds to 1 or -1 and the band has a width in any direction; a diagonal gets both parts.
  const auto lNx = static_cast<std::int64_t>(std::lround(-lDy / lLength));
  const auto lNy = static_cast<std::int64_t>(std::lround(lDx / lLength));
  TKvPath64 lBand{{aFrom.X + lNx, aFrom.Y + lNy},
                  {aTo.X + lNx, aTo.Y + lNy},
                  {aTo.X - lNx, aTo.Y - lNy},
                  {aFrom.X - lNx, aFrom.Y - lNy}};
  if (lNx == 0 && lNy == 0) return std::nullopt;
  TRegion lRegion{false, {}, {std::move(lBand)}};
  lRegion.Box = PathsBounds(lRegion.Paths);
  // The box is made one unit larger than the band's bounds. It serves as a filter in OverlapArea,
  // while the area comes from the path, so the extra unit cannot create an overlap.
  lRegion.Box.Right += 1;
  lRegion.Box.Bottom += 1;
  return lRegion;
}

// ---- Model helpers ----------------------------------------------------------------------------------------------

TOrnament Turned(TOrnament aOrnament) {
  // A quarter turn swaps the two grain directions; any other value, such as oNone, stays as it is.
  return aOrnament == oByWidth ? oByLength : aOrnament == oByLength ? oByWidth : aOrnament;
}

std::string OrnamentsText(TOrnaments aOrnaments) {
  std::string lText;
  for (TOrnament lOrnament : {oNone, oByWidth, oByLength}) {
    if ((aOrnaments & OrnamentBit(lOrnament)) == 0) continue;
    if (!lText.empty()) lText += ", ";
    lText += EnumIdentifier(lOrnament);
  }
  return "{" + lText + "}";
}

// The tolerance is one millionth of the larger amount, but not less than one millionth. So
// 2,000,000 and 2,000,001 count as equal (about 2 allowed), while 0.5 and 0.6 do not.
bool NearlyEqual(double aA, double aB) {
  return std::fabs(aA - aB) <= 1e-6 * std::max({1.0, std::fabs(aA), std::fabs(aB)});
}

std::string ErrorText(const std::exception& aError) {
  // Exceptions of the Exception type give their class name as well as their message; others fall
  // back to what().
  if (const auto* lError = dynamic_cast<const Exception*>(&aError))
    return lError->ClassName() + ": " + lError->Message();
  return aError.what();
}

// The points a cut runs through: its two ends, or its flattened curve.
std::vector<TKvPoint64> CutPoints(const TCut& aCut) {
  // Anything but a curve is taken as the straight line between its two ends. A curve becomes one
  // cubic Bezier through its two control points, and its flattened points are rounded to whole
  // units so that later tests work on the same grid as the pieces.
  if (aCut.GetKind() != ckCurve) return {{aCut.GetPosX(), aCut.GetPosY()}, {aCut.GetTarX(), aCut.GetTarY()}};
  TZrPathData lPath;
  const auto lPoint = [](std::int32_t aX, std::int32_t aY) {
    return TZrPointF{static_cast<float>(aX), static_cast<float>(aY)};
  };
  lPath.MoveTo(lPoint(aCut.GetPosX(), aCut.GetPosY()));
  lPath.CurveTo(lPoint(aCut.GetPosXp(), aCut.GetPosYp()), lPoint(aCut.GetTarXp(), aCut.GetTarYp()),
                lPoint(aCut.GetTarX(), aCut.GetTarY()));
  std::vector<TKvPoint64> lPoints;
  for (const TZrPolygonF& lPolygon : lPath.FlattenToPolygons(2.5f)) {
    for (const TZrPointF& lFlat : lPolygon)
      lPoints.push_back({std::llround(static_cast<double>(lFlat.X)), std::llround(static_cast<double>(lFlat.Y))});
  }
  // The flattening closes the contour; the knife does not run back.
  if (lPoints.size() > 2) lPoints.pop_back();
  return lPoints;
}

std::string CutName(const TCut& aCut, std::int32_t aIndex) {
  // Shows both the cut's own id and its position in the stored list, because the checks address
  // cuts by position while a reader of the layout may know them by id.
  return fmt::format("cut {} (index {}) ({},{})-({},{})", aCut.GetId(), aIndex, aCut.GetPosX(), aCut.GetPosY(),
                     aCut.GetTarX(), aCut.GetTarY());
}

// ---- The check of one layout ------------------------------------------------------------------------------------

struct TPiece {
  // Index into the sheet's used formats. It can differ from the piece's index in thePieces,
  // because placements without a format or without bounds are left out there.
  std::int32_t Placement = 0;
  std::int64_t FormatId = 0;
  TRegion Region;
  std::string Name;
};

// A straight cut along an axis: Vertical cuts lie at x = Pos over y in [From, To], the others at y = Pos.
struct TAxisCut {
  // Index into the sheet's stored cuts. It is kept because the list of axis cuts leaves some cuts
  // out, so a position in that list does not identify the stored cut.
  std::int32_t Index = 0;
  bool Vertical = false;
  std::int64_t Pos = 0;
  // From is not greater than To, whichever way the cut was drawn; the range tests depend on it.
  std::int64_t From = 0;
  std::int64_t To = 0;
};

// Where a piece on a bar meets the bar's top and bottom edge at its two ends.
struct TBarEnds {
  // Top is the edge with the smaller y. At a square end the top and bottom values agree; at a
  // slanted end they differ by the slant's run along the bar.
  std::int64_t TopLeft = 0, BottomLeft = 0, TopRight = 0, BottomRight = 0;
  // Left and Right give the outermost reach of the piece, whichever edge it occurs on.
  std::int64_t Left() const { return std::min(TopLeft, BottomLeft); }
  std::int64_t Right() const { return std::max(TopRight, BottomRight); }
};

// A usable rest region for the cuts of a strip layout: its box and its holes (absolute).
struct TRestArea {
  TBox Box;
  std::vector<TBox> Holes;
  std::string Name;
};

// The rules of the family a material's layouts are planned by (the defaults without a material).
TLayoutFamilyRules MaterialFamilyRules(const std::shared_ptr<IMaterial>& aMaterial) {
  return aMaterial ? LayoutFamilyRulesOf(aMaterial->GetAlgorithm()) : TLayoutFamilyRules{};
}

struct TFailedPart;

// Holds the state for the check of one used sheet. The options, the sheet and the fault list are
// references and must outlive the object. Run fills the remaining fields, so the check methods
// depend on it having set the sheet, the boxes and the kerf first; rests from elsewhere are added
// before Run.
class TSheetCheck {
 public:
  TSheetCheck(const TLayoutCheckOptions& aOptions, TUsedSheet& aUsed, std::int32_t aIndex,
              std::vector<TLayoutFault>& aFaults)
      : theOptions(aOptions), theUsed(aUsed), theIndex(aIndex), theFaults(aFaults) {}

  // False without a sheet (reported): nothing else can be checked. With aUncut a layout that holds no cuts yet
  // (an algorithm's layout before its cuts are computed) is not held to the full-cuts rule.
  bool Run(const TLayoutSheetFigures* aFigures, bool aUncut = false);
  // Rest regions the layout itself does not hold (those of an output document), for the cut rule of a strip layout.
  void AddRest(TRestArea aRest) { theRests.push_back(std::move(aRest)); }

 private:
  void Fault(const std::string& aRule, const std::string& aText) {
    // The label is put in front of the text, so a fault names its sheet even when it is read
    // outside the list. Run must have set theLabel before the first call.
    theFaults.push_back({aRule, theIndex, theLabel + ": " + aText});
  }
  void CollectPieces();
  void CheckPieceBounds();
  void CheckPieceOverlaps();
  // With a spacing: pieces whose grown outlines overlap.
  void CheckPieceSpacing();
  void CheckStockRects();
  void CheckOrientation();
  void CheckCuts();
  void CheckKerf(const TCut& aCut, std::int32_t aIndex, const std::vector<TKvPoint64>& aPoints);
  std::vector<TAxisCut> CollectAxisCuts(std::vector<bool>& aReached);
  void CheckGuillotine();
  void ReportFailedPart(const TFailedPart& aPart, const std::vector<TAxisCut>& aAxisCuts,
                        const std::vector<bool>& aReached, std::vector<bool>& aNamed);
  // The cuts of a strip layout: none runs through a stock hole or a rest region, and each ends on the roll's edge,
  // on another cut or on a stock hole's edge.
  void CheckStripCuts();
  // The usable rests of a strip layout lie on the roll's material: none covers a stock hole with its region.
  void CheckRestsOffHoles();
  std::vector<TBox> StockHoleBoxes() const;
  void CheckBar(bool aCut);
  void CheckBarNeighbours(const std::vector<std::size_t>& aOrder, const std::vector<TBarEnds>& aEnds);
  void CheckBarCuts(const std::vector<std::size_t>& aOrder, const std::vector<TBarEnds>& aEnds);
  void CheckBarEnds(const std::vector<std::size_t>& aOrder, const std::vector<TBarEnds>& aEnds);
  void CheckWaste();
  void CheckFigures(const TLayoutSheetFigures& aFigures);

  const TLayoutCheckOptions& theOptions;
  TUsedSheet& theUsed;
  std::int32_t theIndex;
  std::vector<TLayoutFault>& theFaults;

  std::string theLabel;
  std::shared_ptr<ISheet> theSheet;
  std::shared_ptr<IMaterial> theMaterial;
  std::shared_ptr<IDevice> theDevice;
  // The whole stock sheet with its corner at (0,0); theInnerBox is what is left of it inside the
  // edging, and equals it when there is none.
  TBox theSheetBox;
  TBox theInnerBox;
  std::int64_t theKerf = 0;
  bool theTrueShape = false;
  std::vector<TPiece> thePieces;
  // Filled from two sources: AddRest before Run, and CheckWaste during it. The strip checks read
  // it, so they have to come after both.
  std::vector<TRestArea> theRests;
};

// Reads the figures of the stock and material once, then runs the checks in an order in which
// later ones can use what earlier ones collected. Faults do not stop it; only a missing stock
// sheet does, since there would be no bounds to compare with.
bool TSheetCheck::Run(const TLayoutSheetFigures* aFigures, bool aUncut) {
  theSheet = theUsed.GetSheet();
  // Set before the null test, because the no-stock fault already uses the label; without a sheet
  // it holds the index alone.
  theLabel =
      theSheet ? fmt::format("sheet {} (stock {})", theIndex, theSheet->GetId()) : fmt::format("sheet {}", theIndex);
  if (!theSheet) {
    Fault("no-stock", "has no stock sheet");
    return false;
  }
  theMaterial = theSheet->GetMaterial();
  theDevice = theMaterial ? theMaterial->GetDevice() : nullptr;
  // Without a material the kerf counts as 0, so cuts are then tested as bare lines.
  theKerf = theMaterial ? theMaterial->GetKerf() : 0;
  theTrueShape = IsTrueShapeMode(theMaterial);
  const std::int64_t lLength = theSheet->GetLength();
  const std::int64_t lWidth = theSheet->GetWidth();
  theSheetBox = {0, 0, lLength, lWidth};
  const auto lEdging = theSheet->GetEdging();
  theInnerBox = lEdging ? TBox{lEdging->GetWest(), lEdging->GetNorth(), lLength - lEdging->GetEast(),
                               lWidth - lEdging->GetSouth()}
                        : theSheetBox;

  // Must come first: it fills thePieces, which the checks below walk through.
  CollectPieces();
  CheckPieceBounds();
  CheckPieceOverlaps();
  CheckStockRects();
  CheckOrientation();
  CheckCuts();
  // Stored cuts switch the cut rules on in any case. Only a layout that was announced as uncut and
  // holds no cuts is spared them.
  const bool lCut = !aUncut || theUsed.GetStoredCuts().Count() > 0;
  // Bars are held to their own separation rules: each cut crosses the bar once, square or slanted. A family that
  // cuts strips across a roll is held to the rules of strips instead of guillotine parts.
  const TLayoutFamilyRules lFamily = MaterialFamilyRules(theMaterial);
  const bool lStrips = lFamily.StripRollCuts;
  if (theMaterial && theMaterial->GetKind() == mk1D)
    CheckBar(lCut);
  else if (theDevice && theDevice->GetFullCutsOnly() && lCut && lFamily.FullCutsOnDevice)
    CheckGuillotine();
  // The device's cut rules are optional; the lambda routes their faults through Fault so that they
  // get the same label and index.
  if (theOptions.CutRules && lCut) {
    CheckLayoutCutRules(*theOptions.CutRules, theUsed,
                        [this](const std::string& aRule, const std::string& aText) { Fault(aRule, aText); });
  }
  // Besides its own tests this collects the plain reusable wastes into theRests, so it has to run
  // before the two strip checks below.
  CheckWaste();
  if (lStrips && lCut) CheckStripCuts();
  if (lStrips) CheckRestsOffHoles();
  if (aFigures) CheckFigures(*aFigures);
  return true;
}

void TSheetCheck::CollectPieces() {
  const TUsedFormats& lFormats = theUsed.GetUsedFormats();
  for (std::int32_t i = 0; i < lFormats.Count(); ++i) {
    const TUsedFormat& lEntry = *lFormats.GetItem(i);
    // An entry without a format is reported and left out, so later checks can follow theFormat of
    // a collected piece without a null test.
    if (!lEntry.theFormat) {
      Fault("empty-placement", fmt::format("placement {} holds no piece", i));
      continue;
    }
    TPiece lPiece;
    lPiece.Placement = i;
    lPiece.FormatId = lEntry.theFormat->GetId();
    lPiece.Name = fmt::format("piece {} (placement {})", lPiece.FormatId, i);
    // A failure to get bounds or outline costs this one placement its further checks and becomes a
    // fault; the rest of the sheet is still checked.
    try {
      const TRectBounds lBounds = lFormats.CalcItemBounds(theMaterial, i);
      lPiece.Region = TRegion::Rect({lBounds.Left, lBounds.Top, lBounds.Right, lBounds.Bottom});
      // Off true-shape mode the device cuts the rectangle whatever the outline.
      if (theTrueShape && !lFormats.IsItemBoundsExact(i)) {
        // The box from the bounds stays as the filter, and the outline becomes the real shape. It
        // is read without an offset, so it is taken to be in sheet coordinates already.
        lPiece.Region.Exact = false;
        lPiece.Region.Paths = PathsOf(lFormats.GetItemOutline(theMaterial, i));
      }
    } catch (const std::exception& lError) {
      Fault("piece-outline", fmt::format("{} has no outline: {}", lPiece.Name, ErrorText(lError)));
      continue;
    }
    thePieces.push_back(std::move(lPiece));
  }
}

void TSheetCheck::CheckPieceBounds() {
  for (const TPiece& lPiece : thePieces) {
    // The sheet is tested before the edging, and the edging only for pieces that lie on the sheet,
    // so a piece gets at most one of the two faults. Pieces are compared by their box, also when
    // they have an outline.
    if (!KvRectContains(theSheetBox, lPiece.Region.Box)) {
      Fault("piece-outside-sheet", fmt::format("{} at {} lies outside the sheet {}", lPiece.Name,
                                               BoxText(lPiece.Region.Box), BoxText(theSheetBox)));
    } else if (theOptions.PiecesInsideEdging && !KvRectContains(theInnerBox, lPiece.Region.Box)) {
      Fault("piece-in-edging", fmt::format("{} at {} reaches into the edging; the trimmed sheet is {}", lPiece.Name,
                                           BoxText(lPiece.Region.Box), BoxText(theInnerBox)));
    }
  }
}

// The pairs (i, j), i < j, of boxes that share area, in the order of i and then j: a sweep along x over the boxes
// in the order of their left sides, so that a sheet of thousands of pieces is not checked pair by pair.
std::vector<std::pair<std::size_t, std::size_t>> CommonAreaPairs(const std::vector<TBox>& aBoxes) {
  std::vector<std::size_t> lOrder(aBoxes.size());
  std::iota(lOrder.begin(), lOrder.end(), std::size_t{0});
  // Equal left sides are ordered by index, so the sweep runs the same way for the same input.
  std::sort(lOrder.begin(), lOrder.end(), [&](std::size_t aA, std::size_t aB) {
    return aBoxes[aA].Left != aBoxes[aB].Left ? aBoxes[aA].Left < aBoxes[aB].Left : aA < aB;
  });
  std::vector<std::pair<std::size_t, std::size_t>> lPairs;
  for (std::size_t k = 0; k < lOrder.size(); ++k) {
    const TBox& lBox = aBoxes[lOrder[k]];
    // The boxes are sorted by left side, so once one starts at or beyond lBox.Right the later ones
    // do too and the loop may stop. With x ranges 0..10, 5..15 and 12..20 the first box is
    // compared with the second, but stops at the third because 12 >= 10.
    for (std::size_t m = k + 1; m < lOrder.size() && aBoxes[lOrder[m]].Left < lBox.Right; ++m) {
      if (!KvRectsOverlap(lBox, aBoxes[lOrder[m]])) continue;
      // The sweep meets pairs in order of position; they are stored with the smaller index first
      // and sorted at the end, so faults come out in placement order.
      lPairs.emplace_back(std::min(lOrder[k], lOrder[m]), std::max(lOrder[k], lOrder[m]));
    }
  }
  std::sort(lPairs.begin(), lPairs.end());
  return lPairs;
}

void TSheetCheck::CheckPieceOverlaps() {
  std::vector<TBox> lBoxes;
  lBoxes.reserve(thePieces.size());
  for (const TPiece& lPiece : thePieces) lBoxes.push_back(lPiece.Region.Box);
  // The boxes pick the candidate pairs, and the regions decide. Two L-shaped pieces may have
  // overlapping boxes without sharing any material.
  for (const auto& [i, j] : CommonAreaPairs(lBoxes)) {
    double lArea = 0.0;
    if (Overlap(thePieces[i].Region, thePieces[j].Region, theOptions.AreaTolerance, lArea)) {
      Fault("pieces-overlap", fmt::format("{} and {} overlap by {:.0f}", thePieces[i].Name, thePieces[j].Name, lArea));
    }
  }
  // Called from here so that the plain overlaps are reported first; the spacing check leaves those
  // pairs out.
  CheckPieceSpacing();
}

void TSheetCheck::CheckPieceSpacing() {
  // Each piece grows by half the spacing, less two units kept back for rounding. A spacing of 10
  // gives (10 - 2) / 2 = 4, so two rectangles 7 apart overlap once grown and rectangles 9 apart do
  // not. Spacings up to 3 give 0 or less and end the check here.
  const std::int64_t lGrow = (static_cast<std::int64_t>(theOptions.Spacing) - 2) / 2;
  if (lGrow <= 0) return;
  std::vector<TRegion> lGrown;
  std::vector<TBox> lBoxes;
  lGrown.reserve(thePieces.size());
  for (const TPiece& lPiece : thePieces) {
    // Round corners: a grown outline holds the points within lGrow of the piece, no more.
    TRegion lRegion{false, lPiece.Region.Box,
                    KvOffsetPolygonsRound(lPiece.Region.AsPaths(), static_cast<double>(lGrow))};
    // The box has to be taken again from the grown outline; the piece's own box would hide
    // neighbours that meet only after growing.
    lRegion.Box = PathsBounds(lRegion.Paths);
    lBoxes.push_back(lRegion.Box);
    lGrown.push_back(std::move(lRegion));
  }
  for (const auto& [i, j] : CommonAreaPairs(lBoxes)) {
    double lArea = 0.0;
    // Any common area counts: flattened outlines lie inside their curves, and the two units of rounding are left
    // out of the growth. A pair that overlaps already has its fault.
    if (!Overlap(lGrown[i], lGrown[j], 0.0, lArea)) continue;
    double lOwn = 0.0;
    if (Overlap(thePieces[i].Region, thePieces[j].Region, theOptions.AreaTolerance, lOwn)) continue;
    Fault("pieces-too-close",
          fmt::format("{} and {} lie closer than the spacing {}: grown by {} they overlap by {:.0f}", thePieces[i].Name,
                      thePieces[j].Name, theOptions.Spacing, lGrow, lArea));
  }
}

void TSheetCheck::CheckStockRects() {
  // One routine for defects and holes, which have the same list type; the rule name and the word
  // in the text are what differs. A missing list means that there is nothing to avoid.
  const auto lCheck = [&](const std::shared_ptr<ISheetDefects>& aRects, const char* aRule, const char* aKind) {
    if (!aRects) return;
    for (std::int32_t r = 0; r < aRects->GetCount(); ++r) {
      const auto lRect = aRects->GetItems(r);
      // The far edges are added up in 64 bits, so a large position plus a length cannot wrap
      // around in a narrower type.
      const TBox lBox{lRect->GetPosX(), lRect->GetPosY(), std::int64_t{lRect->GetPosX()} + lRect->GetLength(),
                      std::int64_t{lRect->GetPosY()} + lRect->GetWidth()};
      for (const TPiece& lPiece : thePieces) {
        double lArea = 0.0;
        if (Overlap(lPiece.Region, TRegion::Rect(lBox), theOptions.AreaTolerance, lArea)) {
          Fault(aRule, fmt::format("{} lies over {} {} at {} by {:.0f}", lPiece.Name, aKind, r, BoxText(lBox), lArea));
        }
      }
    }
  };
  lCheck(theSheet->GetDefects(), "piece-over-defect", "defect");
  lCheck(theSheet->GetHoles(), "piece-over-hole", "hole");
}

void TSheetCheck::CheckOrientation() {
  const TUsedFormats& lFormats = theUsed.GetUsedFormats();
  // Bars count as grained whether or not the material says it has an ornament, so the grain rule
  // below applies to them as well.
  const bool lGrained = theMaterial && (theMaterial->GetKind() == mk1D || theMaterial->GetHasOrnament());
  const TOrnament lSheetGrain = theSheet->GetOrnament();
  for (const TPiece& lPiece : thePieces) {
    const TUsedFormat& lEntry = *lFormats.GetItem(lPiece.Placement);
    const IFormat& lFormat = *lEntry.theFormat;
    const std::uint32_t lRotation = lEntry.theRotation;
    // Rotations are in tenths of a degree: 900 is a quarter turn and 3600 a full one.
    const bool lQuarterTurns = lRotation % 900 == 0;
    const std::uint32_t lStep = lFormat.GetRotationStep();
    // Quarter turns are allowed beside the piece's own step, so the grid is the common divisor of
    // the two. A step of 600 gives 300, which admits 0, 300, 600, 900 and so on. A step of 0 gives
    // gcd(0, 900) = 900, so only quarter turns remain and the modulo below has no zero divisor.
    const std::uint32_t lGrid = std::gcd(lStep, 900u);
    // The three tests form one chain, so a rotation gets at most one of these faults, with the
    // range tested first. The tests for the material that follow stand apart and may add more.
    if (lRotation >= 3600) {
      Fault("piece-rotation", fmt::format("{} has rotation {}, outside 0..3599", lPiece.Name, lRotation));
    } else if (!lQuarterTurns && !theTrueShape) {
      Fault("piece-rotation", fmt::format("{} has rotation {}, not a quarter turn, and the device cuts rectangles",
                                          lPiece.Name, lRotation));
    } else if (lRotation % lGrid != 0) {
      Fault("piece-rotation",
            fmt::format("{} has rotation {}, not a multiple of its rotation step {}", lPiece.Name, lRotation, lStep));
    }
    const bool lTurned = lQuarterTurns && lRotation % 1800 == 900;
    // Half turns pass here, since they keep a piece's length and width along the same axes; other
    // rotations need a material that allows turning.
    if (theOptions.MaterialRotationRule && lRotation % 1800 != 0 && theMaterial && !theMaterial->GetCanRotate()) {
      Fault("piece-rotation",
            fmt::format("{} is turned by {} although its material does not allow turning", lPiece.Name, lRotation));
    }
    if (lEntry.theMirrored && theMaterial && !theMaterial->GetCanMirror()) {
      Fault("piece-rotation",
            fmt::format("{} is mirrored although its material does not allow mirroring", lPiece.Name));
    }
    if (!lGrained) continue;
    TOrnaments lAccepted = lFormat.GetOrnament();
    // An empty set of accepted grains means that the piece has no preference, so it is widened to
    // the full set.
    if (lAccepted == 0) lAccepted = AllOrnaments;
    if (lQuarterTurns) {
      // Works out the grain as the piece sees it. On a sheet of grain oByWidth a piece at 900 sees
      // oByLength and must accept that; at 0 or 1800 it sees oByWidth.
      const TOrnament lLies = lTurned ? Turned(lSheetGrain) : lSheetGrain;
      if ((lAccepted & OrnamentBit(lLies)) == 0) {
        Fault("piece-grain", fmt::format("{} lies {} on a sheet of grain {}, so its grain runs {}; it accepts {}",
                                         lPiece.Name, lTurned ? "turned" : "unturned", EnumIdentifier(lSheetGrain),
                                         EnumIdentifier(lLies), OrnamentsText(lAccepted)));
      }
    } else {
      // At a slanted rotation the grain follows neither side of the piece, so a piece on a grained
      // sheet must accept both directions. On a sheet without grain it is enough that it accepts
      // oNone.
      const TOrnaments lNeeded = lSheetGrain == oNone
                                     ? OrnamentBit(oNone)
                                     : static_cast<TOrnaments>(OrnamentBit(oByWidth) | OrnamentBit(oByLength));
      if ((lAccepted & lNeeded) != lNeeded) {
        Fault("piece-grain",
              fmt::format("{} lies at rotation {} across the grain {} of the sheet; it accepts {}", lPiece.Name,
                          lRotation, EnumIdentifier(lSheetGrain), OrnamentsText(lAccepted)));
      }
    }
  }
}

void TSheetCheck::CheckCuts() {
  const TCuts& lCuts = theUsed.GetStoredCuts();
  for (std::int32_t c = 0; c < lCuts.Count(); ++c) {
    const TCut& lCut = *lCuts.GetIndex(c);
    const std::vector<TKvPoint64> lPoints = CutPoints(lCut);
    // Points on the sheet's right and bottom edge are allowed, as a cut may end there or run along
    // it. For a curve its flattened points are tested, not its control points, which may lie off
    // the sheet while the curve stays on it.
    const bool lOutside = std::any_of(lPoints.begin(), lPoints.end(), [&](const TKvPoint64& aPoint) {
      return aPoint.X < 0 || aPoint.Y < 0 || aPoint.X > theSheetBox.Right || aPoint.Y > theSheetBox.Bottom;
    });
    if (lOutside)
      Fault("cut-outside-sheet", fmt::format("{} leaves the sheet {}", CutName(lCut, c), BoxText(theSheetBox)));
    CheckKerf(lCut, c, lPoints);
  }
}

// An axis-parallel line removes its kerf rectangle on the far side of its line (+x of a vertical, +y of a
// horizontal cut); with no kerf, for slanted lines and curves, and for every cut of a device that cuts along the
// outlines (true-shape mode), whose kerf side is the algorithm's, the knife line itself must not run through a
// piece (the distance between outlines is the spacing option's).
void TSheetCheck::CheckKerf(const TCut& aCut, std::int32_t aIndex, const std::vector<TKvPoint64>& aPoints) {
  const bool lAxis = aCut.GetKind() == ckLine && (aCut.IsVertical() || aCut.IsHorizontal());
  const std::int64_t lMinX = std::min(aCut.GetPosX(), aCut.GetTarX());
  const std::int64_t lMaxX = std::max(aCut.GetPosX(), aCut.GetTarX());
  const std::int64_t lMinY = std::min(aCut.GetPosY(), aCut.GetTarY());
  const std::int64_t lMaxY = std::max(aCut.GetPosY(), aCut.GetTarY());
  for (const TPiece& lPiece : thePieces) {
    bool lCrosses = false;
    // A cut that starts and ends at one point removes nothing and is passed over.
    if (lAxis && lMinX == lMaxX && lMinY == lMaxY) {
      continue;
    } else if (lAxis && theKerf > 0 && !theTrueShape) {
      // The strip of removed material starts at the cut's position. A vertical cut at x 100 with a
      // kerf of 4 removes 100 to 104, so a piece ending at 100 and one starting at 104 both stay
      // whole, while one starting at 103 is hit.
      const TBox lKerf =
          aCut.IsHorizontal() ? TBox{lMinX, lMinY, lMaxX, lMinY + theKerf} : TBox{lMinX, lMinY, lMinX + theKerf, lMaxY};
      double lArea = 0.0;
      lCrosses = Overlap(lPiece.Region, TRegion::Rect(lKerf), theOptions.AreaTolerance, lArea);
    } else if (lAxis && lPiece.Region.Exact) {
      const TBox& lBox = lPiece.Region.Box;
      // A bare line against a rectangle needs no clipping: it crosses when it lies strictly
      // between the two sides and shares some length with the piece. A line on the piece's edge
      // does not count.
      lCrosses =
          aCut.IsHorizontal()
              ? lBox.Top < lMinY && lMinY < lBox.Bottom && std::max(lBox.Left, lMinX) < std::min(lBox.Right, lMaxX)
              : lBox.Left < lMinX && lMinX < lBox.Right && std::max(lBox.Top, lMinY) < std::min(lBox.Bottom, lMaxY);
    } else {
      // The band reaches one unit to each side of the line, so the piece is shrunk to match. A
      // segment along a rectangle's edge at x 100 has a band from 99 to 101, and the shrunk piece
      // ends at 99, so they share no area. Outlines get the wider line tolerance because
      // flattening moves their edges.
      const TRegion lInside = Shrunk(lPiece.Region, lPiece.Region.Exact ? 1 : theOptions.LineTolerance);
      // A piece too small to have an inside after shrinking cannot be shown to be crossed.
      if (lInside.Box.Empty()) continue;
      for (std::size_t p = 1; p < aPoints.size() && !lCrosses; ++p) {
        // Repeated points give no band and are passed over. The loop ends at the first segment
        // that hits, so a curve is reported once for a piece.
        const auto lBand = SegmentBand(aPoints[p - 1], aPoints[p]);
        lCrosses = lBand && OverlapArea(*lBand, lInside) > 0.0;
      }
    }
    if (lCrosses) {
      Fault("kerf-crosses-piece", fmt::format("the kerf of {} (kerf {}) runs through {} at {}", CutName(aCut, aIndex),
                                              theKerf, lPiece.Name, BoxText(lPiece.Region.Box)));
    }
  }
}

// The cuts must take the sheet apart part by part, each cut running right through the part it splits: the
// pieces end up in separate parts. The edging cuts go first; the trimmed sheet is the first part. A cut runs
// through a part when it reaches both of its sides, within the kerf (the part after a cut starts one kerf
// later).
// The straight cuts inside the trimmed sheet along the axes; the others (slanted or curved cuts, reported, points
// and the edging cuts) are marked reached in aReached.
std::vector<TAxisCut> TSheetCheck::CollectAxisCuts(std::vector<bool>& aReached) {
  const TCuts& lCuts = theUsed.GetStoredCuts();
  std::vector<TAxisCut> lAxisCuts;
  for (std::int32_t c = 0; c < lCuts.Count(); ++c) {
    const TCut& lCut = *lCuts.GetIndex(c);
    const bool lVertical = lCut.IsVertical();
    if (lCut.GetKind() != ckLine || (!lVertical && !lCut.IsHorizontal())) {
      Fault("cut-not-straight",
            fmt::format("{} is not a straight cut along an axis; the device cuts full cuts only", CutName(lCut, c)));
      // Already reported here, so it is marked as reached; otherwise CheckGuillotine would report
      // it again as a cut that is not full.
      aReached[c] = true;
      continue;
    }
    // Both directions are brought into one form, with the position across the cut and an ascending
    // range along it, so the split can treat them alike.
    TAxisCut lAxis{c, lVertical, lVertical ? lCut.GetPosX() : lCut.GetPosY(),
                   lVertical ? std::min(lCut.GetPosY(), lCut.GetTarY()) : std::min(lCut.GetPosX(), lCut.GetTarX()),
                   lVertical ? std::max(lCut.GetPosY(), lCut.GetTarY()) : std::max(lCut.GetPosX(), lCut.GetTarX())};
    if (lAxis.From == lAxis.To) {
      aReached[c] = true;
      continue;
    }
    // Cuts at or outside the border of the trimmed sheet do not divide it. On the left and top one
    // kerf is allowed on the inner side: with an inner left side of 10 and a kerf of 4, vertical
    // cuts up to x 14 count as edging cuts.
    const bool lEdging = lVertical ? lAxis.Pos <= theInnerBox.Left + theKerf || lAxis.Pos >= theInnerBox.Right
                                   : lAxis.Pos <= theInnerBox.Top + theKerf || lAxis.Pos >= theInnerBox.Bottom;
    if (lEdging) {
      aReached[c] = true;
      continue;
    }
    lAxisCuts.push_back(lAxis);
  }
  return lAxisCuts;
}

// The guillotine split of the trimmed sheet: each part is cut at the positions where the cuts of one direction
// (the part's first direction where it has such cuts, else the other) run right through it, and each strip between
// them is split on in the other direction. A part with two or more pieces and no full cut has failed.
struct TFailedPart {
  // Pieces are indices into thePieces and Cuts are indices into the axis cuts, not into the stored
  // cuts; ReportFailedPart translates them through TAxisCut::Index.
  TBox Box;
  std::vector<std::size_t> Pieces;
  std::vector<std::size_t> Cuts;
};

// Splits a part recursively and collects the parts that cannot be split although they hold several
// pieces. The cuts, the pieces and the reached marks belong to the caller and must outlive the
// object; Failed is meaningful once the outermost Split has returned.
class TGuillotineSplit {
 public:
  // aReached (by cut index) is marked for every cut that runs through the part it lies in.
  TGuillotineSplit(const std::vector<TAxisCut>& aAxisCuts, const std::vector<TPiece>& aPieces, std::int64_t aKerf,
                   std::vector<bool>& aReached)
      : theAxisCuts(aAxisCuts), thePieces(aPieces), theKerf(aKerf), theReached(aReached) {}

  // aCuts index the axis cuts inside the part, aPieces the pieces that reach into it.
  void Split(const TBox& aPart, const std::vector<std::size_t>& aCuts, const std::vector<std::size_t>& aPieces,
             bool aVerticalFirst);
  const std::vector<TFailedPart>& Failed() const { return theFailed; }

 private:
  // The positions at which the cuts of one direction run right through the part (ascending).
  std::vector<std::int64_t> FullPositions(const TBox& aPart, const std::vector<std::size_t>& aCuts,
                                          bool aVertical) const;
  // Whether the ranges of cuts at one position, taken together, reach from aLow to aHigh within the kerf.
  bool RunsThrough(std::vector<std::pair<std::int64_t, std::int64_t>>& aRanges, std::int64_t aLow,
                   std::int64_t aHigh) const;
  std::vector<std::size_t> CutsInside(const TBox& aStrip, const std::vector<std::size_t>& aCuts) const;
  std::vector<std::size_t> PiecesInside(const TBox& aStrip, const std::vector<std::size_t>& aPieces) const;

  const std::vector<TAxisCut>& theAxisCuts;
  const std::vector<TPiece>& thePieces;
  std::int64_t theKerf;
  std::vector<bool>& theReached;
  std::vector<TFailedPart> theFailed;
};

bool TGuillotineSplit::RunsThrough(std::vector<std::pair<std::int64_t, std::int64_t>>& aRanges, std::int64_t aLow,
                                   std::int64_t aHigh) const {
  // aRanges must not be empty, and it is sorted in place. The loop joins ranges that overlap or
  // touch and tests each joined run. For a part 0..100 and a kerf of 4, the ranges 0..40 and
  // 40..98 join to 0..98, which reaches 100 - 4 = 96, so they run through. With 0..40 and 45..100
  // the gap at 40 keeps them apart and neither does.
  std::sort(aRanges.begin(), aRanges.end());
  std::int64_t lStart = aRanges.front().first;
  std::int64_t lEnd = aRanges.front().second;
  bool lFull = false;
  for (const auto& [lFrom, lTo] : aRanges) {
    if (lFrom > lEnd) {
      // The run before the gap is complete, so it is judged before its start is overwritten. The
      // last run has no gap after it and is judged in the return.
      lFull = lFull || (lStart <= aLow + theKerf && lEnd >= aHigh - theKerf);
      lStart = lFrom;
    }
    lEnd = std::max(lEnd, lTo);
  }
  return lFull || (lStart <= aLow + theKerf && lEnd >= aHigh - theKerf);
}

std::vector<std::int64_t> TGuillotineSplit::FullPositions(const TBox& aPart, const std::vector<std::size_t>& aCuts,
                                                          bool aVertical) const {
  const std::int64_t lLow = aVertical ? aPart.Top : aPart.Left;
  const std::int64_t lHigh = aVertical ? aPart.Bottom : aPart.Right;
  // Cuts at the same position are gathered, because several short cuts in one line may together do
  // the work of a full one. The map keeps its keys sorted, which gives the ascending order that
  // Split's binary search and its borders need, and a key exists only with at least one range, as
  // RunsThrough requires.
  std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>> lByPos;
  for (std::size_t c : aCuts) {
    if (theAxisCuts[c].Vertical == aVertical)
      lByPos[theAxisCuts[c].Pos].push_back({theAxisCuts[c].From, theAxisCuts[c].To});
  }
  std::vector<std::int64_t> lPositions;
  for (auto& [lPos, lRanges] : lByPos) {
    if (RunsThrough(lRanges, lLow, lHigh)) lPositions.push_back(lPos);
  }
  return lPositions;
}

std::vector<std::size_t> TGuillotineSplit::CutsInside(const TBox& aStrip, const std::vector<std::size_t>& aCuts) const {
  std::vector<std::size_t> lInside;
  for (std::size_t c : aCuts) {
    const TAxisCut& lCut = theAxisCuts[c];
    // The position must lie strictly inside the strip, so the cuts that made the strip are not
    // handed on to it. This lets the recursion end: each split takes at least one cut out of the
    // lists below it. Along its length a cut must share more than a point with the strip.
    const bool lIn = lCut.Vertical ? aStrip.Left < lCut.Pos && lCut.Pos < aStrip.Right &&
                                         std::max(lCut.From, aStrip.Top) < std::min(lCut.To, aStrip.Bottom)
                                   : aStrip.Top < lCut.Pos && lCut.Pos < aStrip.Bottom &&
                                         std::max(lCut.From, aStrip.Left) < std::min(lCut.To, aStrip.Right);
    if (lIn) lInside.push_back(c);
  }
  return lInside;
}

std::vector<std::size_t> TGuillotineSplit::PiecesInside(const TBox& aStrip,
                                                        const std::vector<std::size_t>& aPieces) const {
  std::vector<std::size_t> lInside;
  for (std::size_t p : aPieces) {
    // Goes by the piece's box, so a piece that lies across a border is handed to the strips on
    // both sides.
    if (KvRectsOverlap(thePieces[p].Region.Box, aStrip)) lInside.push_back(p);
  }
  return lInside;
}

// Looks for full cuts in the preferred direction and then in the other, splits the part at all
// positions found and goes on in each strip with the direction changed. It ends when neither
// direction has a full cut.
void TGuillotineSplit::Split(const TBox& aPart, const std::vector<std::size_t>& aCuts,
                             const std::vector<std::size_t>& aPieces, bool aVerticalFirst) {
  bool lVertical = aVerticalFirst;
  std::vector<std::int64_t> lPositions = FullPositions(aPart, aCuts, aVerticalFirst);
  if (lPositions.empty()) {
    lVertical = !aVerticalFirst;
    lPositions = FullPositions(aPart, aCuts, lVertical);
  }
  if (lPositions.empty()) {
    // A part with one piece or none needs no more cutting. With two or more the cuts cannot bring
    // them apart, and the part is kept for the report.
    if (aPieces.size() >= 2) theFailed.push_back({aPart, aPieces, aCuts});
    return;
  }
  // Goes by position, not by the single cut, so short cuts that run through the part together are
  // all marked as reached. A mark is not taken back if the same cut is incomplete in another part.
  for (std::size_t c : aCuts) {
    if (theAxisCuts[c].Vertical == lVertical &&
        std::binary_search(lPositions.begin(), lPositions.end(), theAxisCuts[c].Pos)) {
      theReached[theAxisCuts[c].Index] = true;
    }
  }
  // The part's own sides close the list of borders. A part from 0 to 100 cut at 30 and 60 has the
  // borders 0, 30, 60, 100 and so the strips 0-30, 30-60 and 60-100. The kerf is not taken off: a
  // strip starts at the cut's position.
  std::vector<std::int64_t> lBorders{lVertical ? aPart.Left : aPart.Top};
  lBorders.insert(lBorders.end(), lPositions.begin(), lPositions.end());
  lBorders.push_back(lVertical ? aPart.Right : aPart.Bottom);
  for (std::size_t s = 0; s + 1 < lBorders.size(); ++s) {
    TBox lStrip = aPart;
    (lVertical ? lStrip.Left : lStrip.Top) = lBorders[s];
    (lVertical ? lStrip.Right : lStrip.Bottom) = lBorders[s + 1];
    Split(lStrip, CutsInside(lStrip, aCuts), PiecesInside(lStrip, aPieces), !lVertical);
  }
}

void TSheetCheck::CheckGuillotine() {
  const TCuts& lCuts = theUsed.GetStoredCuts();
  std::vector<bool> lReached(static_cast<std::size_t>(lCuts.Count()), false);
  const std::vector<TAxisCut> lAxisCuts = CollectAxisCuts(lReached);
  // Strip cuts by width mean that vertical cuts go first. Without a strip setting the device's
  // first cut direction decides, and in other cases horizontal cuts go first. This is a preference
  // for the top part, as Split falls back on the other direction.
  const bool lVerticalFirst = theDevice->GetStripCuts() == scByWidth ||
                              (theDevice->GetStripCuts() == scNone && theDevice->GetFirstCutDirection() == cdVertical);

  std::vector<std::size_t> lAllCuts(lAxisCuts.size());
  std::iota(lAllCuts.begin(), lAllCuts.end(), std::size_t{0});
  std::vector<std::size_t> lAllPieces;
  for (std::size_t p = 0; p < thePieces.size(); ++p) {
    // Pieces wholly outside the trimmed sheet are left out, as no cut inside it could separate
    // them; CheckPieceBounds deals with their position.
    if (KvRectsOverlap(thePieces[p].Region.Box, theInnerBox)) lAllPieces.push_back(p);
  }
  TGuillotineSplit lSplit(lAxisCuts, thePieces, theKerf, lReached);
  lSplit.Split(theInnerBox, lAllCuts, lAllPieces, lVerticalFirst);

  std::vector<bool> lNamed(lReached.size(), false);
  // Failed parts are reported before the loop below, because they name the incomplete cuts inside
  // them. What is then neither reached nor named gets a fault of its own, so a cut is not reported
  // twice.
  for (const TFailedPart& lPart : lSplit.Failed()) ReportFailedPart(lPart, lAxisCuts, lReached, lNamed);
  for (std::int32_t c = 0; c < lCuts.Count(); ++c) {
    if (lReached[c] || lNamed[c]) continue;
    Fault("cut-not-full", fmt::format("{} does not run through the part it lies in; the device cuts full cuts only",
                                      CutName(*lCuts.GetIndex(c), c)));
  }
}

// A part whose pieces no full cut separates, with the cuts inside it that run through nothing and were not named
// for another part (aNamed is marked for them).
void TSheetCheck::ReportFailedPart(const TFailedPart& aPart, const std::vector<TAxisCut>& aAxisCuts,
                                   const std::vector<bool>& aReached, std::vector<bool>& aNamed) {
  const TCuts& lCuts = theUsed.GetStoredCuts();
  std::string lText;
  for (std::size_t p : aPart.Pieces) lText += (lText.empty() ? "" : ", ") + thePieces[p].Name;
  std::string lCutsText;
  int lCutCount = 0;
  for (std::size_t c : aPart.Cuts) {
    const std::int32_t lIndex = aAxisCuts[c].Index;
    // Cuts that run through some part are no cause of the failure, and a cut that reaches into
    // several failed parts is named in the first one only.
    if (aReached[lIndex] || aNamed[lIndex]) continue;
    aNamed[lIndex] = true;
    ++lCutCount;
    lCutsText += fmt::format("{}{}", lCutsText.empty() ? "" : ", ", lCuts.GetIndex(lIndex)->GetId());
  }
  if (lCutCount > 0) {
    lCutsText = fmt::format("; {} {} there {} not run through it", lCutCount == 1 ? "cut" : "cuts", lCutsText,
                            lCutCount == 1 ? "does" : "do");
  }
  Fault("not-guillotine",
        fmt::format("{} in the part {} are not separated by a full cut{}", lText, BoxText(aPart.Box), lCutsText));
}

// ---- Bars -----------------------------------------------------------------------------------------------------

// Lengths by which the ends of a piece on a bar may miss where the cuts put them: a slant runs a fraction of a unit
// across the bar's width, and the outline's bounds are rounded outwards.
constexpr std::int64_t cBarTolerance = 3;

TBarEnds BarEndsOf(const TRegion& aRegion) {
  const TBox& lBox = aRegion.Box;
  // A rectangle, or a region without a usable outline, has square ends at the sides of its box.
  TBarEnds lEnds{lBox.Left, lBox.Left, lBox.Right, lBox.Right};
  if (aRegion.Exact || aRegion.Paths.empty() || aRegion.Paths.front().empty()) return lEnds;
  // The first path is the outline; the ones after it are holes and say nothing about the ends.
  const TKvPath64& lPath = aRegion.Paths.front();
  std::int64_t lTop = INT64_MAX, lBottom = INT64_MIN;
  for (const TKvPoint64& lPoint : lPath) {
    lTop = std::min(lTop, lPoint.Y);
    lBottom = std::max(lBottom, lPoint.Y);
  }
  lEnds = {INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (const TKvPoint64& lPoint : lPath) {
    // Points within one unit of the highest or lowest edge count as lying on it, since rounding
    // may lift a corner by a unit. For the outline (0,0), (100,0), (80,50), (20,50) the top ends
    // are 0 and 100 and the bottom ends 20 and 80.
    if (lPoint.Y <= lTop + 1) {
      lEnds.TopLeft = std::min(lEnds.TopLeft, lPoint.X);
      lEnds.TopRight = std::max(lEnds.TopRight, lPoint.X);
    }
    if (lPoint.Y >= lBottom - 1) {
      lEnds.BottomLeft = std::min(lEnds.BottomLeft, lPoint.X);
      lEnds.BottomRight = std::max(lEnds.BottomRight, lPoint.X);
    }
  }
  return lEnds;
}

// The kerf measured along the bar at an end that runs aRun along the bar across the width aWidth.
std::int64_t KerfAlong(std::int64_t aKerf, std::int64_t aRun, std::int64_t aWidth) {
  // A slanted cut is as wide as a square one across its own line, but wider along the bar, by the
  // ratio of the slant's length to the bar's width. With a kerf of 4, a width of 30 and a run of
  // 40 the slant is 50 long, and 4 x 50 / 30 = 6.67 is rounded up to 7. The small amount taken off
  // stops rounding noise from lifting an exact result to the next unit.
  if (aKerf == 0 || aWidth <= 0) return aKerf;
  return static_cast<std::int64_t>(
      std::ceil(static_cast<double>(aKerf) * std::hypot(static_cast<double>(aWidth), static_cast<double>(aRun)) /
                    static_cast<double>(aWidth) -
                1e-9));
}

// A piece of a bar lies across the whole width at y 0, unturned or turned end for end; along the bar its
// neighbours are one shared cut apart (parallel ends one kerf apart) or far enough apart for two cuts; each end
// that does not reach an end of the bar has its cut; the kerfs keep out of the edging, and the bar's rest
// behind the last piece is none or at least the device's minimum cut size.
void TSheetCheck::CheckBar(bool aCut) {
  const TUsedFormats& lFormats = theUsed.GetUsedFormats();
  // The ends are stored by piece index and lOrder holds the same indices sorted from left to
  // right, so the bar checks find neighbours through lOrder and look up their ends with it.
  std::vector<TBarEnds> lEnds(thePieces.size());
  std::vector<std::size_t> lOrder(thePieces.size());
  for (std::size_t p = 0; p < thePieces.size(); ++p) {
    const TUsedFormat& lEntry = *lFormats.GetItem(thePieces[p].Placement);
    if (lEntry.thePosY != 0 || (lEntry.theRotation != 0 && lEntry.theRotation != 1800)) {
      Fault("bar-piece-position",
            fmt::format("{} lies at y {} with rotation {}; a bar's pieces lie at y 0, unturned or turned end for end "
                        "(rotation 0 or 1800)",
                        thePieces[p].Name, lEntry.thePosY, lEntry.theRotation));
    }
    lEnds[p] = BarEndsOf(thePieces[p].Region);
    lOrder[p] = p;
  }
  std::sort(lOrder.begin(), lOrder.end(), [&](std::size_t aA, std::size_t aB) {
    return lEnds[aA].Left() != lEnds[aB].Left() ? lEnds[aA].Left() < lEnds[aB].Left() : aA < aB;
  });
  CheckBarNeighbours(lOrder, lEnds);
  // The ends and the gaps are checked even when the bar has no cuts yet; only the search for the
  // cuts themselves has to wait.
  if (aCut) CheckBarCuts(lOrder, lEnds);
  CheckBarEnds(lOrder, lEnds);
}

void TSheetCheck::CheckBarNeighbours(const std::vector<std::size_t>& aOrder, const std::vector<TBarEnds>& aEnds) {
  const std::int64_t lMinCut = theDevice ? theDevice->GetMinCutSize() : 0;
  const bool lEdgeCuts = theMaterial && theMaterial->GetAllowEdgeCuts();
  for (std::size_t i = 1; i < aOrder.size(); ++i) {
    const TPiece& lQ = thePieces[aOrder[i - 1]];
    const TPiece& lP = thePieces[aOrder[i]];
    const TBarEnds& q = aEnds[aOrder[i - 1]];
    const TBarEnds& p = aEnds[aOrder[i]];
    // The height of the left neighbour stands for the bar's width, over which the slant of both
    // ends is measured.
    const std::int64_t lWidth = lQ.Region.Box.Bottom - lQ.Region.Box.Top;
    // The gap is measured separately on the two edges, because slanted ends may be close together
    // on one edge and far apart on the other. A negative gap means that the pieces reach past each
    // other there.
    const std::int64_t lTop = p.TopLeft - q.TopRight;
    const std::int64_t lBottom = p.BottomLeft - q.BottomRight;
    const std::int64_t lRunQ = q.BottomRight - q.TopRight;
    const std::int64_t lRunP = p.BottomLeft - p.TopLeft;
    const std::int64_t lKerfQ = KerfAlong(theKerf, lRunQ, lWidth);
    const std::int64_t lKerfP = KerfAlong(theKerf, lRunP, lWidth);
    const bool lParallel = std::llabs(lRunQ - lRunP) <= cBarTolerance;
    // One cut can serve both pieces when the ends are parallel and the gap equals the kerf on both
    // edges. With square ends and a kerf of 4, gaps from 1 to 7 pass, given the tolerance of 3.
    const bool lShared =
        lParallel && std::llabs(lTop - lKerfQ) <= cBarTolerance && std::llabs(lBottom - lKerfQ) <= cBarTolerance;
    if (lShared) continue;
    // Without a shared cut each end needs its own kerf, and the scrap between them must have the
    // minimum cut size: kerfs of 4 and 4 and a minimum of 20 need 28, and a gap of 25 still
    // passes. When edge cuts are allowed, the larger of the two kerfs is enough.
    const std::int64_t lNeeded = lEdgeCuts ? std::max(lKerfQ, lKerfP) : lKerfQ + lKerfP + lMinCut;
    // The narrower of the two gaps decides, since the room must be there across the whole width.
    if (std::min(lTop, lBottom) >= lNeeded - cBarTolerance) continue;
    Fault("bar-separation",
          fmt::format("{} and {} lie {} apart at the top and {} at the bottom: neither one shared cut (parallel ends "
                      "one kerf {} apart) nor room for two cuts ({} needed)",
                      lQ.Name, lP.Name, lTop, lBottom, lKerfQ, lNeeded));
  }
}

void TSheetCheck::CheckBarCuts(const std::vector<std::size_t>& aOrder, const std::vector<TBarEnds>& aEnds) {
  const TCuts& lCuts = theUsed.GetStoredCuts();
  // Whether a straight cut runs along the line through (aTopX, aTop) and (aBottomX, aBottom) across the piece.
  const auto lHasCut = [&](double aTopX, double aBottomX, std::int64_t aTop, std::int64_t aBottom) {
    const auto lOnLine = [&](std::int32_t aX, std::int32_t aY) {
      // t is the height of the point as a fraction of the way from the top to the bottom edge, and
      // the expected x is interpolated with it. Equal heights give t = 0 and avoid a division by
      // zero.
      const double t = aBottom > aTop ? static_cast<double>(aY - aTop) / static_cast<double>(aBottom - aTop) : 0.0;
      return std::fabs(aX - (aTopX + t * (aBottomX - aTopX))) <= cBarTolerance;
    };
    for (std::int32_t c = 0; c < lCuts.Count(); ++c) {
      const TCut& lCut = *lCuts.GetIndex(c);
      if (lCut.GetKind() != ckLine) continue;
      const std::int64_t lFrom = std::min(lCut.GetPosY(), lCut.GetTarY());
      const std::int64_t lTo = std::max(lCut.GetPosY(), lCut.GetTarY());
      // The cut has to span the piece from top to bottom, within the tolerance; a shorter one on
      // the right line does not free the end.
      if (lFrom > aTop + cBarTolerance || lTo < aBottom - cBarTolerance) continue;
      if (lOnLine(lCut.GetPosX(), lCut.GetPosY()) && lOnLine(lCut.GetTarX(), lCut.GetTarY())) return true;
    }
    return false;
  };
  for (const std::size_t p : aOrder) {
    const TBarEnds& e = aEnds[p];
    const TBox& lBox = thePieces[p].Region.Box;
    const std::int64_t lWidth = lBox.Bottom - lBox.Top;
    // An end that reaches an end of the bar without edging needs no cut: what a slant leaves there runs off it.
    const bool lAtStart = theInnerBox.Left == theSheetBox.Left && e.Left() <= theSheetBox.Left;
    // The mirror of the test for the start: both need the trimmed sheet to end where the sheet
    // ends, so a bar with an edging on that side still has to have its cut there.
    const bool lAtEnd = theInnerBox.Right == theSheetBox.Right && e.Right() >= theSheetBox.Right;
    // A cut's kerf lies behind its line, so the cut for a left end stands one kerf before the
    // piece, and the cut for a right end on the end itself. A piece from 104 to 200 with a kerf of
    // 4 needs cuts at 100 and 200, and the cut at 200 also serves a neighbour that starts at 204.
    const double lKerf = static_cast<double>(KerfAlong(theKerf, e.BottomLeft - e.TopLeft, lWidth));
    if (!lAtStart && !lHasCut(static_cast<double>(e.TopLeft) - lKerf, static_cast<double>(e.BottomLeft) - lKerf,
                              lBox.Top, lBox.Bottom)) {
      Fault("bar-cut-missing", fmt::format("{} has no cut along its left end, one kerf before ({},{})-({},{})",
                                           thePieces[p].Name, e.TopLeft, lBox.Top, e.BottomLeft, lBox.Bottom));
    }
    if (!lAtEnd &&
        !lHasCut(static_cast<double>(e.TopRight), static_cast<double>(e.BottomRight), lBox.Top, lBox.Bottom)) {
      Fault("bar-cut-missing", fmt::format("{} has no cut along its right end ({},{})-({},{})", thePieces[p].Name,
                                           e.TopRight, lBox.Top, e.BottomRight, lBox.Bottom));
    }
  }
}

void TSheetCheck::CheckBarEnds(const std::vector<std::size_t>& aOrder, const std::vector<TBarEnds>& aEnds) {
  if (aOrder.empty()) return;
  // The order is by left end, so these are the outermost pieces; the two edging tests and the rest
  // depend on them alone.
  const std::size_t lFirst = aOrder.front(), lLast = aOrder.back();
  const std::int64_t lWidth = theSheetBox.Bottom - theSheetBox.Top;
  const TBarEnds& f = aEnds[lFirst];
  const TBarEnds& l = aEnds[lLast];
  const std::int64_t lKerfFirst = KerfAlong(theKerf, f.BottomLeft - f.TopLeft, lWidth);
  const std::int64_t lKerfLast = KerfAlong(theKerf, l.BottomRight - l.TopRight, lWidth);
  // Checked only when there is an edging on the left. Without one, the kerf before the first piece
  // may run off the bar.
  if (theInnerBox.Left > theSheetBox.Left && f.Left() - lKerfFirst < theInnerBox.Left - cBarTolerance) {
    Fault("bar-kerf-outside", fmt::format("the cut before {} at {} (kerf {}) runs into the edging, which ends at {}",
                                          thePieces[lFirst].Name, f.Left(), lKerfFirst, theInnerBox.Left));
  }
  const bool lRightEdging = theInnerBox.Right < theSheetBox.Right;
  if (lRightEdging && l.Right() + lKerfLast > theInnerBox.Right + cBarTolerance) {
    Fault("bar-kerf-outside", fmt::format("the cut after {} at {} (kerf {}) runs into the edging, which starts at {}",
                                          thePieces[lLast].Name, l.Right(), lKerfLast, theInnerBox.Right));
  }
  const std::int64_t lMinCut = theDevice ? theDevice->GetMinCutSize() : 0;
  if (lMinCut <= 0 || (theMaterial && theMaterial->GetAllowEdgeCuts())) return;
  // Behind an edging the bar ends where the trim's kerf starts.
  const std::int64_t lUsableEnd = theInnerBox.Right - (lRightEdging ? theKerf : 0);
  // With a right edging starting at 990 and a kerf of 4 the usable end is 986. A last piece ending
  // at 980 leaves 6, which for a minimum cut size of 20 is more than the tolerance of 3 but less
  // than 17, and so a fault. A rest within the tolerance counts as none.
  const std::int64_t lRest = lUsableEnd - l.Right();
  if (lRest > cBarTolerance && lRest < lMinCut - cBarTolerance) {
    Fault("bar-short-remnant", fmt::format("{} ends {} before the usable end of the bar at {}; a rest needs at least "
                                           "the minimum cut size {}",
                                           thePieces[lLast].Name, lRest, lUsableEnd, lMinCut));
  }
}

// Builds for each waste the region it covers, from its box, its holes or its shape, and compares
// it with the sheet, the earlier wastes and the pieces. As a side effect it extends theRests for
// the strip checks.
void TSheetCheck::CheckWaste() {
  const TWaste& lWaste = theUsed.GetWaste();
  std::vector<TRegion> lRegions;
  std::vector<std::string> lNames;
  for (std::int32_t w = 0; w < lWaste.Count(); ++w) {
    const TWasteRect& lRect = lWaste.GetItem(w);
    TBox lBox{lRect.GetX(), lRect.GetY(), std::int64_t{lRect.GetX()} + lRect.GetLength(),
              std::int64_t{lRect.GetY()} + lRect.GetWidth()};
    const std::string lName = fmt::format("waste {} at {}", w, BoxText(lBox));
    std::vector<TBox> lHoles;
    for (std::int32_t h = 0; h < lRect.GetHoles()->GetCount(); ++h) {
      const auto lHole = lRect.GetHoles()->GetItems(h);
      // A waste's holes are stored relative to its corner and are moved to sheet coordinates here,
      // which the helpers and theRests expect.
      const std::int64_t lLeft = lBox.Left + lHole->GetPosX(), lTop = lBox.Top + lHole->GetPosY();
      lHoles.push_back({lLeft, lTop, lLeft + lHole->GetLength(), lTop + lHole->GetWidth()});
    }
    CheckRegionHoles(lName, lBox, lHoles,
                     [this](const std::string& aRule, const std::string& aText) { Fault(aRule, aText); });
    TRegion lRegion = RegionLessHoles(lBox, lHoles);
    // Only unshaped reusable wastes are added: the strip checks work with a box and its holes and
    // could not follow an outline.
    if (lRect.GetIsReusable() && !lRect.GetShape()) theRests.push_back({lBox, lHoles, lName});
    if (lRect.GetShape()) {
      try {
        TRegion lShaped{false, lBox, PathsOf(lRect.GetShapePathAsString(), lRect.GetX(), lRect.GetY())};
        // A shape replaces the box with its holes. If its path gives no figures or cannot be read,
        // the region built from the box stays in use, so the tests below still have something to
        // compare.
        if (!lShaped.Paths.empty()) lRegion = std::move(lShaped);
      } catch (const std::exception& lError) {
        Fault("waste-outline", fmt::format("{} has no outline: {}", lName, ErrorText(lError)));
      }
    }
    // A slanted bar end leans out of the region's corner; its outline is what lies on the sheet.
    if (!lRegion.Exact && lRect.GetShape() && std::dynamic_pointer_cast<ILinearShape>(lRect.GetShape()))
      lBox = PathsBounds(lRegion.Paths);
    if (lBox.Empty() || !KvRectContains(theSheetBox, lBox))
      Fault("waste-outside-sheet",
            fmt::format("{} is empty or lies outside the sheet {}", lName, BoxText(theSheetBox)));
    // Compares with the wastes before this one and adds the region afterwards, so a pair is
    // reported once and a waste is not compared with itself.
    for (std::size_t v = 0; v < lRegions.size(); ++v) {
      double lArea = 0.0;
      if (Overlap(lRegions[v], lRegion, theOptions.AreaTolerance, lArea))
        Fault("wastes-overlap", fmt::format("{} and {} overlap by {:.0f}", lNames[v], lName, lArea));
    }
    for (const TPiece& lPiece : thePieces) {
      double lArea = 0.0;
      if (Overlap(lPiece.Region, lRegion, theOptions.AreaTolerance, lArea))
        Fault("waste-overlaps-piece", fmt::format("{} overlaps {} by {:.0f}", lName, lPiece.Name, lArea));
    }
    lRegions.push_back(std::move(lRegion));
    lNames.push_back(lName);
  }
}

std::vector<TBox> TSheetCheck::StockHoleBoxes() const {
  std::vector<TBox> lBoxes;
  if (const std::shared_ptr<ISheetDefects> lHoles = theSheet->GetHoles())
    for (std::int32_t h = 0; h < lHoles->GetCount(); ++h) {
      const auto lHole = lHoles->GetItems(h);
      lBoxes.push_back({lHole->GetPosX(), lHole->GetPosY(), std::int64_t{lHole->GetPosX()} + lHole->GetLength(),
                        std::int64_t{lHole->GetPosY()} + lHole->GetWidth()});
    }
  return lBoxes;
}

void TSheetCheck::CheckRestsOffHoles() {
  const std::vector<TBox> lStockHoles = StockHoleBoxes();
  if (lStockHoles.empty()) return;
  for (const TRestArea& lRest : theRests) {
    // The rest's own holes are taken out first, so a rest that surrounds a stock hole is right as
    // long as it has a matching hole of its own.
    const TRegion lRegion = RegionLessHoles(lRest.Box, lRest.Holes);
    for (std::size_t h = 0; h < lStockHoles.size(); ++h) {
      double lArea = 0.0;
      if (Overlap(lRegion, TRegion::Rect(lStockHoles[h]), theOptions.AreaTolerance, lArea))
        Fault("rest-over-hole",
              fmt::format("{} covers stock hole {} at {} by {:.0f}", lRest.Name, h, BoxText(lStockHoles[h]), lArea));
    }
  }
}

// First brings the cuts into axis form, then checks for each one what it runs through and where
// its two ends lie. theRests must be complete by now.
void TSheetCheck::CheckStripCuts() {
  const TCuts& lCuts = theUsed.GetStoredCuts();
  std::vector<TAxisCut> lAxisCuts;
  for (std::int32_t c = 0; c < lCuts.Count(); ++c) {
    const TCut& lCut = *lCuts.GetIndex(c);
    const bool lVertical = lCut.IsVertical();
    if (lCut.GetKind() != ckLine || (!lVertical && !lCut.IsHorizontal())) {
      Fault("cut-not-straight", fmt::format("{} is not a straight cut along an axis", CutName(lCut, c)));
      continue;
    }
    lAxisCuts.push_back(
        {c, lVertical, lVertical ? lCut.GetPosX() : lCut.GetPosY(),
         lVertical ? std::min(lCut.GetPosY(), lCut.GetTarY()) : std::min(lCut.GetPosX(), lCut.GetTarX()),
         lVertical ? std::max(lCut.GetPosY(), lCut.GetTarY()) : std::max(lCut.GetPosX(), lCut.GetTarX())});
  }
  const std::vector<TBox> lStockHoles = StockHoleBoxes();
  // A point on a box's border (its closed outline).
  const auto lOnBorder = [](const TBox& b, std::int64_t x, std::int64_t y) {
    // The border is closed, so the corners and the far sides belong to it. A point strictly inside
    // the box is not on the border.
    const bool lInX = x >= b.Left && x <= b.Right, lInY = y >= b.Top && y <= b.Bottom;
    return ((x == b.Left || x == b.Right) && lInY) || ((y == b.Top || y == b.Bottom) && lInX);
  };
  for (const TAxisCut& a : lAxisCuts) {
    const std::string lName = CutName(*lCuts.GetIndex(a.Index), a.Index);
    // A stock hole is passed as a plain box without holes of its own. A cut that runs along its
    // edge has no length inside and passes.
    for (std::size_t h = 0; h < lStockHoles.size(); ++h)
      if (RunInside(a.Vertical, a.Pos, a.From, a.To, lStockHoles[h], {}) > 0)
        Fault("cut-through-hole",
              fmt::format("{} runs through stock hole {} at {}", lName, h, BoxText(lStockHoles[h])));
    for (const TRestArea& lRest : theRests)
      if (RunInside(a.Vertical, a.Pos, a.From, a.To, lRest.Box, lRest.Holes) > 0)
        Fault("cut-through-rest", fmt::format("{} runs through {}", lName, lRest.Name));
    // Both ends must be held by something; a loose end would leave the strip attached to the rest
    // of the roll.
    for (const std::int64_t lEnd : {a.From, a.To}) {
      const std::int64_t x = a.Vertical ? a.Pos : lEnd, y = a.Vertical ? lEnd : a.Pos;
      bool lHeld = lOnBorder(theSheetBox, x, y) || lOnBorder(theInnerBox, x, y);
      for (const TBox& lHole : lStockHoles) lHeld = lHeld || lOnBorder(lHole, x, y);
      for (const TAxisCut& b : lAxisCuts) {
        // The cut itself is recognised by its address and left out, since its own end would
        // otherwise hold it.
        if (&b == &a || lHeld) continue;
        const std::int64_t lAcross = b.Vertical ? x : y, lAlong = b.Vertical ? y : x;
        // The end must lie exactly on the other cut's line, with no allowance for the kerf. A
        // vertical cut at x 50 that ends at y 100 is held by a horizontal cut at y 100 from 0 to
        // 200, because 100 equals its position and 50 lies in its range.
        lHeld = lAcross == b.Pos && lAlong >= b.From && lAlong <= b.To;
      }
      if (!lHeld)
        Fault(
            "cut-end-loose",
            fmt::format("{} ends at ({},{}), neither on the roll's edge, another cut nor a hole's edge", lName, x, y));
    }
  }
}

void TSheetCheck::CheckFigures(const TLayoutSheetFigures& aFigures) {
  // The used field is worked out again from the placements, so a reported figure that was not
  // updated after a change shows up.
  const std::int64_t lPlaced = theUsed.GetUsedFormats().CalcField();
  if (aFigures.Used != lPlaced) {
    Fault("sheet-used-field", fmt::format("reports a used field of {}, its pieces cover {}", aFigures.Used, lPlaced));
  }
  if (aFigures.Used + aFigures.Wasted + aFigures.Recyclable != aFigures.Total) {
    Fault("sheet-fields", fmt::format("used {} + wasted {} + recyclable {} = {} differ from its total {}",
                                      aFigures.Used, aFigures.Wasted, aFigures.Recyclable,
                                      aFigures.Used + aFigures.Wasted + aFigures.Recyclable, aFigures.Total));
  }
  if (aFigures.Wasted < 0) Fault("sheet-fields", fmt::format("reports a negative wasted field {}", aFigures.Wasted));
  const std::int64_t lGross = theSheet->GetField();
  const std::int64_t lNet = theUsed.MaterialField();
  // Two totals are accepted, the stock item's whole field and its field without the holes, so a
  // report may use either.
  if (aFigures.Total != lGross && aFigures.Total != lNet) {
    Fault("sheet-total", fmt::format("reports a total of {}; the stock item has {} ({} without its holes)",
                                     aFigures.Total, lGross, lNet));
  }
}

// ---- The list -----------------------------------------------------------------------------------------------------

// The pieces and stock the layouts are held against; without repositories the layouts' own formats and sheets.
struct TLayoutModel {
  // A null pointer means that there is no repository, and the format or sheet kept in the counts
  // is used in its place.
  const IFormats* Formats = nullptr;
  const ISheets* Sheets = nullptr;
};

struct TDemandCount {
  std::int64_t Placed = 0;
  // Text that lists the sheets and counts behind Placed, so that a demand fault shows where the
  // pieces lie.
  std::string Where;
  // The first format object seen under this id, used for the demanded quantity when no repository
  // was given.
  std::shared_ptr<IFormat> Own;
};

struct TStockCount {
  std::int64_t Used = 0;
  std::shared_ptr<ISheet> Sheet;
};

// Adds the placements of one used sheet times aQuantity to the counts per format id.
void CountPlacements(const TUsedSheet& aUsed, std::int32_t aIndex, std::int64_t aQuantity,
                     std::map<std::int64_t, TDemandCount>& aCounts) {
  // Counts within the sheet first, so the text gets one entry per piece and sheet instead of one
  // per placement. Three placements on sheet 0 with a quantity of 2 add 6 to Placed and the text
  // "sheet 0: 3 x 2".
  std::map<std::int64_t, std::int64_t> lHere;
  const TUsedFormats& lFormats = aUsed.GetUsedFormats();
  std::map<std::int64_t, std::shared_ptr<IFormat>> lObjects;
  for (std::int32_t i = 0; i < lFormats.Count(); ++i) {
    if (const std::shared_ptr<IFormat>& lFormat = lFormats.GetItem(i)->theFormat) {
      ++lHere[lFormat->GetId()];
      lObjects.emplace(lFormat->GetId(), lFormat);
    }
  }
  for (const auto& [lId, lCount] : lHere) {
    TDemandCount& lTotal = aCounts[lId];
    if (!lTotal.Own) lTotal.Own = lObjects[lId];
    lTotal.Placed += lCount * aQuantity;
    lTotal.Where += fmt::format("{}sheet {}: {} x {}", lTotal.Where.empty() ? "" : ", ", aIndex, lCount, aQuantity);
  }
}

void CheckDemand(const TLayoutModel& aModel, const std::map<std::int64_t, TDemandCount>& aCounts,
                 std::vector<TLayoutFault>& aFaults) {
  for (const auto& [lId, lCount] : aCounts) {
    // With a repository the quantity comes from there, and an id it does not know is a fault.
    // Placing fewer pieces than demanded is no fault here; only the upper limit is checked.
    const std::shared_ptr<IFormat> lFormat = aModel.Formats ? aModel.Formats->GetById(lId) : lCount.Own;
    if (!lFormat) {
      aFaults.push_back({"unknown-piece", -1,
                         fmt::format("piece {} is placed ({}) but is not among the pieces of the "
                                     "input",
                                     lId, lCount.Where)});
    } else if (lCount.Placed > lFormat->GetQuantity()) {
      aFaults.push_back({"demand-exceeded", -1,
                         fmt::format("piece {} is placed {} times ({}), {} are demanded", lId, lCount.Placed,
                                     lCount.Where, lFormat->GetQuantity())});
    }
  }
}

// Adds aQuantity cuts of the used sheet's stock item.
void CountStock(const TUsedSheet& aUsed, std::int64_t aQuantity, std::map<std::int64_t, TStockCount>& aCounts) {
  // An entry without stock has no id to count under; TSheetCheck::Run reports it.
  if (!aUsed.GetSheet()) return;
  TStockCount& lCount = aCounts[aUsed.GetSheet()->GetId()];
  if (!lCount.Sheet) lCount.Sheet = aUsed.GetSheet();
  lCount.Used += aQuantity;
}

void CheckStock(const TLayoutModel& aModel, const std::map<std::int64_t, TStockCount>& aUsed,
                std::vector<TLayoutFault>& aFaults) {
  for (const auto& [lId, lCount] : aUsed) {
    const std::shared_ptr<ISheet> lSheet = aModel.Sheets ? aModel.Sheets->GetById(lId) : lCount.Sheet;
    // Usage is summed over the entries that cut the same stock id, so several layouts that each
    // fit the stock can still exceed it together.
    if (lSheet && lCount.Used > lSheet->GetAvailableQuantity()) {
      aFaults.push_back({"stock-exceeded", -1,
                         fmt::format("stock {} is cut {} times, {} are available", lId, lCount.Used,
                                     lSheet->GetAvailableQuantity())});
    }
  }
}

// Adds the list's totals up again from its entries, each multiplied by its quantity, and compares
// the result with what was reported. Integers must match exactly, while amounts and lengths may
// differ by the relative tolerance of NearlyEqual.
void CheckTotals(TUsedSheets& aList, const TLayoutTotals& aTotals, std::vector<TLayoutFault>& aFaults) {
  TLayoutTotals lSum;
  bool lComplete = true;
  for (std::int32_t i = 0; i < aList.Count(); ++i) {
    TUsedSheet& lUsed = *aList.GetItem(i);
    const std::int32_t lQuantity = lUsed.GetQuantity();
    lSum.Quantity += std::max(lQuantity, 0);
    lSum.TechnologicalWasteField += lQuantity * lUsed.GetTechnologicalWasteField();
    lSum.Income += lQuantity * lUsed.GetIncome();
    lSum.Cost += lQuantity * lUsed.GetCost();
    lSum.IncomeBoost += lQuantity * lUsed.GetIncomeBoost();
    lSum.CostBoost += lQuantity * lUsed.GetCostBoost();
    lSum.Score += (lUsed.GetIncome() + lUsed.GetIncomeBoost() - lUsed.GetCost() - lUsed.GetCostBoost()) * lQuantity;
    try {
      // The adjustment for the stock's priority is added once per entry and not multiplied by the
      // quantity, unlike the other parts of the score.
      if (lUsed.GetSheet() && lUsed.GetSheet()->GetPriority() != 10) lSum.Score += lUsed.CalcStockPriorityAdjustment();
      lSum.EdgingWasteField += lQuantity * lUsed.GetEdgingWasteField();
      lSum.KerfWasteField += lQuantity * lUsed.GetKerfWasteField();
      std::int32_t lCount = 0;
      double lLength = 0.0;
      lUsed.GetCutsInfo(lCount, lLength);
      lSum.CutCount += lQuantity * lCount;
      lSum.CutLength += lQuantity * lLength;
    } catch (const std::exception& lError) {
      // The sums of this group now lack an entry, so comparing them would only produce faults that
      // follow from this one.
      lComplete = false;
      aFaults.push_back(
          {"figure-error", i, fmt::format("sheet {}: its figures cannot be computed: {}", i, ErrorText(lError))});
    }
  }
  // An empty list is expected to report this lowest score and not 0, which the empty sum would
  // give.
  if (aList.Count() == 0) lSum.Score = -2147483648.0;
  const auto lInteger = [&](const char* aName, std::int64_t aReported, std::int64_t aSum) {
    if (aReported != aSum) {
      aFaults.push_back(
          {"list-totals", -1, fmt::format("the list reports {} {}, its entries sum to {}", aName, aReported, aSum)});
    }
  };
  const auto lDouble = [&](const char* aName, double aReported, double aSum) {
    if (!NearlyEqual(aReported, aSum)) {
      aFaults.push_back(
          {"list-totals", -1, fmt::format("the list reports {} {}, its entries sum to {}", aName, aReported, aSum)});
    }
  };
  lInteger("quantity", aTotals.Quantity, lSum.Quantity);
  lInteger("technological waste field", aTotals.TechnologicalWasteField, lSum.TechnologicalWasteField);
  lDouble("income", aTotals.Income, lSum.Income);
  lDouble("cost", aTotals.Cost, lSum.Cost);
  lDouble("income boost", aTotals.IncomeBoost, lSum.IncomeBoost);
  lDouble("cost boost", aTotals.CostBoost, lSum.CostBoost);
  // The totals above were summed before the step that can fail and could be compared in any case;
  // the ones below are compared only when no entry failed.
  if (!lComplete) return;
  lDouble("score", aTotals.Score, lSum.Score);
  lInteger("edging waste field", aTotals.EdgingWasteField, lSum.EdgingWasteField);
  lInteger("kerf waste field", aTotals.KerfWasteField, lSum.KerfWasteField);
  lInteger("cut count", aTotals.CutCount, lSum.CutCount);
  lDouble("cut length", aTotals.CutLength, lSum.CutLength);
}

TLayoutSheetFigures SheetFiguresOf(const TUsedSheet& aUsed) {
  TLayoutSheetFigures lFigures;
  aUsed.CalcStockFields(lFigures.Total, lFigures.Used, lFigures.Wasted, lFigures.Recyclable);
  return lFigures;
}

std::vector<TLayoutFault> CheckList(const TLayoutModel& aModel, const TLayoutCheckOptions& aOptions, TUsedSheets& aList,
                                    const TLayoutFigures* aFigures) {
  std::vector<TLayoutFault> lFaults;
  // A wrong number of figures is reported, but the check goes on. Sheets beyond the end of the
  // figures get a null pointer, and Run then leaves out the comparison of figures.
  if (aFigures && aFigures->Sheets.size() != static_cast<std::size_t>(aList.Count())) {
    lFaults.push_back({"figures-missing", -1,
                       fmt::format("the figures hold {} sheets, the list {}", aFigures->Sheets.size(), aList.Count())});
  }
  std::map<std::int64_t, TDemandCount> lPlaced;
  std::map<std::int64_t, TStockCount> lStock;
  for (std::int32_t i = 0; i < aList.Count(); ++i) {
    TUsedSheet& lUsed = *aList.GetItem(i);
    const auto lIndex = static_cast<std::size_t>(i);
    const TLayoutSheetFigures* lFigures =
        aFigures && lIndex < aFigures->Sheets.size() ? &aFigures->Sheets[lIndex] : nullptr;
    TSheetCheck(aOptions, lUsed, i, lFaults).Run(lFigures);
    // The quantity is how often the layout is cut, so its placements and its stock item count that
    // many times.
    CountPlacements(lUsed, i, lUsed.GetQuantity(), lPlaced);
    CountStock(lUsed, lUsed.GetQuantity(), lStock);
  }
  CheckDemand(aModel, lPlaced, lFaults);
  CheckStock(aModel, lStock, lFaults);
  if (aFigures) CheckTotals(aList, aFigures->Totals, lFaults);
  return lFaults;
}

}  // namespace

TLayoutFigures LayoutFiguresOf(TUsedSheets& aList) {
  TLayoutFigures lFigures;
  for (std::int32_t i = 0; i < aList.Count(); ++i) lFigures.Sheets.push_back(SheetFiguresOf(*aList.GetItem(i)));
  TLayoutTotals& lTotals = lFigures.Totals;
  lTotals.Quantity = aList.GetQuantity();
  lTotals.TechnologicalWasteField = aList.GetTechnologicalWasteField();
  lTotals.EdgingWasteField = aList.GetEdgingWasteField();
  lTotals.KerfWasteField = aList.GetKerfWasteField();
  std::vector<std::shared_ptr<IMaterial>> lMaterials;
  aList.BuildMaterialList(lMaterials);
  // Cuts are counted per material, so the counts and lengths are added up over the materials that
  // occur in the list.
  for (const auto& lMaterial : lMaterials) {
    std::int32_t lCount = 0;
    double lLength = 0.0;
    aList.GetCutsInfo(lMaterial, lCount, lLength);
    lTotals.CutCount += lCount;
    lTotals.CutLength += lLength;
  }
  // These totals come from the list's own methods, whereas CheckTotals adds up the entries; that
  // is why comparing the two says something even when the figures were taken from the same list.
  aList.CalcMoneyAndScore(lTotals.Income, lTotals.Cost, lTotals.IncomeBoost, lTotals.CostBoost, lTotals.Score);
  return lFigures;
}

// Leaves both repositories empty, so demand and stock are measured by the formats and sheets that
// the layouts hold themselves.
TLayoutChecker::TLayoutChecker(TLayoutCheckOptions aOptions) : theOptions(aOptions) {}

TLayoutChecker::TLayoutChecker(std::shared_ptr<IFormats> aFormats, std::shared_ptr<ISheets> aSheets,
                               TLayoutCheckOptions aOptions)
    : theFormats(std::move(aFormats)), theSheets(std::move(aSheets)), theOptions(aOptions) {}

std::vector<TLayoutFault> TLayoutChecker::Check(TUsedSheets& aList) const {
  TLayoutFigures lFigures;
  try {
    lFigures = LayoutFiguresOf(aList);
  } catch (const std::exception& lError) {
    // If the list's figures cannot be computed, the layouts are still checked without them, and
    // the failure is added as a fault of its own instead of hiding the others.
    std::vector<TLayoutFault> lFaults = CheckList({theFormats.get(), theSheets.get()}, theOptions, aList, nullptr);
    lFaults.push_back({"figure-error", -1, "the figures of the list cannot be computed: " + ErrorText(lError)});
    return lFaults;
  }
  return CheckList({theFormats.get(), theSheets.get()}, theOptions, aList, &lFigures);
}

std::vector<TLayoutFault> TLayoutChecker::Check(TUsedSheets& aList, const TLayoutFigures& aFigures) const {
  return CheckList({theFormats.get(), theSheets.get()}, theOptions, aList, &aFigures);
}

std::vector<TLayoutFault> TLayoutChecker::CheckSheet(TUsedSheet& aSheet, std::int32_t aIndex) const {
  std::vector<TLayoutFault> lFaults;
  const TLayoutSheetFigures lFigures = SheetFiguresOf(aSheet);
  // Passing true marks the layout as possibly uncut, so one that holds no cuts is not blamed for
  // that. The comparison with demand and stock covers this sheet alone, times its quantity.
  TSheetCheck(theOptions, aSheet, aIndex, lFaults).Run(&lFigures, true);
  std::map<std::int64_t, TDemandCount> lPlaced;
  CountPlacements(aSheet, aIndex, aSheet.GetQuantity(), lPlaced);
  std::map<std::int64_t, TStockCount> lStock;
  CountStock(aSheet, aSheet.GetQuantity(), lStock);
  const TLayoutModel lModel{theFormats.get(), theSheets.get()};
  CheckDemand(lModel, lPlaced, lFaults);
  CheckStock(lModel, lStock, lFaults);
  return lFaults;
}

// ---- The parts of a result reported beside its layouts ---------------------------------------------------------

namespace {

// The defects of the stock over a remnant, clipped to it and relative to its corner, as a result lists them.
std::vector<TBox> ClippedDefects(const ISheet& aSheet, const TBox& aRemnant) {
  std::vector<TBox> lResult;
  const auto lDefects = aSheet.GetDefects();
  // The list is tested in the loop condition, so a stock without defects gives an empty result.
  for (std::int32_t d = 0; lDefects && d < lDefects->GetCount(); ++d) {
    const auto lDefect = lDefects->GetItems(d);
    const TBox lBox{lDefect->GetPosX(), lDefect->GetPosY(), std::int64_t{lDefect->GetPosX()} + lDefect->GetLength(),
                    std::int64_t{lDefect->GetPosY()} + lDefect->GetWidth()};
    // Defects that merely touch the remnant have an empty common box and are left out. A defect
    // (90,10)-(120,30) over a remnant (100,0)-(200,50) is clipped to (100,10)-(120,30) and listed
    // as (0,10)-(20,30).
    const TBox lCommon = KvRectIntersection(lBox, aRemnant);
    if (lCommon.Empty()) continue;
    lResult.push_back({lCommon.Left - aRemnant.Left, lCommon.Top - aRemnant.Top, lCommon.Right - aRemnant.Left,
                       lCommon.Bottom - aRemnant.Top});
  }
  return lResult;
}

}  // namespace

std::string LayoutBoxText(const TLayoutBox& aBox) { return BoxText(aBox); }

void TLayoutChecker::CheckRebuiltSheet(TUsedSheet& aSheet, std::int32_t aIndex, const TLayoutSheetFigures* aFigures,
                                       const std::vector<TLayoutStripRest>& aRests,
                                       std::vector<TLayoutFault>& aFaults) const {
  TSheetCheck lCheck(theOptions, aSheet, aIndex, aFaults);
  // The rests must be added before Run, which reads them in the strip checks. Run is called
  // without the uncut mark, so a rebuilt sheet without cuts is held to the full cut rules.
  for (const TLayoutStripRest& lRest : aRests) lCheck.AddRest({lRest.Box, lRest.Holes, lRest.Name});
  lCheck.Run(aFigures);
}

// Defined here because the count types live in this file's unnamed namespace; the class holds it
// through a pointer.
struct TLayoutDemandCheck::TCounts {
  std::map<std::int64_t, TDemandCount> Placed;
  std::map<std::int64_t, TStockCount> Stock;
};

TLayoutDemandCheck::TLayoutDemandCheck(const IFormats* aFormats, const ISheets* aSheets)
    : theFormats(aFormats), theSheets(aSheets), theCounts(std::make_unique<TCounts>()) {}

// Defaulted at this point because destroying the unique_ptr needs the complete TCounts.
TLayoutDemandCheck::~TLayoutDemandCheck() = default;

void TLayoutDemandCheck::Add(const TUsedSheet& aSheet, std::int32_t aIndex, std::int64_t aSheets) {
  // Counts grow with each call and are not reset, so Check speaks for the sheets added up to then.
  CountPlacements(aSheet, aIndex, aSheets, theCounts->Placed);
  CountStock(aSheet, aSheets, theCounts->Stock);
}

void TLayoutDemandCheck::Check(std::vector<TLayoutFault>& aFaults) const {
  CheckDemand({theFormats, theSheets}, theCounts->Placed, aFaults);
  CheckStock({theFormats, theSheets}, theCounts->Stock, aFaults);
}

struct TLayoutRemnantCheck::TState {
  // The regions of the placed pieces, set up once by the constructor and compared with each plain
  // remnant.
  std::vector<TRegion> Pieces;
  // The remnants already compared, in the order of the CheckOverlaps calls; the position in this
  // list is the number shown in an overlap text.
  std::vector<TRegion> Seen;
  std::string Name;
  TBox Box;
  // The remnant at hand. Start sets it and SetHoles may replace it, and CheckOverlaps then uses
  // it, so the calls for one remnant have to follow that order.
  TRegion Region;
};

TLayoutRemnantCheck::TLayoutRemnantCheck(const TLayoutCheckOptions& aOptions, const TUsedSheet& aSheet,
                                         std::int32_t aIndex, std::vector<TLayoutFault>& aFaults)
    : theOptions(aOptions),
      theSheet(aSheet),
      theIndex(aIndex),
      theFaults(aFaults),
      theState(std::make_unique<TState>()) {
  // The layout must have a stock sheet, as it is followed without a test. The pieces are turned
  // into regions by the same rule as in TSheetCheck::CollectPieces, so both checks judge the same
  // shapes.
  const std::shared_ptr<IMaterial> lMaterial = aSheet.GetSheet()->GetMaterial();
  const TUsedFormats& lFormats = aSheet.GetUsedFormats();
  for (std::int32_t p = 0; p < lFormats.Count(); ++p) {
    try {
      const TRectBounds lBounds = lFormats.CalcItemBounds(lMaterial, p);
      TRegion lRegion = TRegion::Rect({lBounds.Left, lBounds.Top, lBounds.Right, lBounds.Bottom});
      if (IsTrueShapeMode(lMaterial) && !lFormats.IsItemBoundsExact(p)) {
        lRegion.Exact = false;
        lRegion.Paths = PathsOf(lFormats.GetItemOutline(lMaterial, p));
      }
      theState->Pieces.push_back(std::move(lRegion));
    } catch (const std::exception&) {
      // Reported by the layout check.
    }
  }
}

TLayoutRemnantCheck::~TLayoutRemnantCheck() = default;

void TLayoutRemnantCheck::Fault(const std::string& aRule, const std::string& aText) {
  theFaults.push_back({aRule, theIndex, aText});
}

TLayoutBox TLayoutRemnantCheck::Start(const std::string& aName, const TLayoutBox& aBox, const std::string& aOutline) {
  TState& s = *theState;
  s.Name = aName;
  s.Box = aBox;
  s.Region = TRegion::Rect(s.Box);
  if (!aOutline.empty()) {
    // The outline is given relative to the remnant's corner and is moved to the sheet here. Its
    // bounds then replace the box passed in, so the tests and the returned box follow the real
    // shape.
    s.Region = {false, s.Box, PathsOf(aOutline, aBox.Left, aBox.Top)};
    s.Region.Box = s.Box = PathsBounds(s.Region.Paths);
  }
  const ISheet& lSheet = *theSheet.GetSheet();
  const TBox lSheetBox{0, 0, lSheet.GetLength(), lSheet.GetWidth()};
  if (s.Box.Empty() || !KvRectContains(lSheetBox, s.Box))
    Fault("waste-outside-sheet", fmt::format("{} is empty or lies outside the sheet {}", aName, BoxText(lSheetBox)));
  return s.Box;
}

void TLayoutRemnantCheck::SetHoles(const std::vector<TLayoutBox>& aHoles) {
  TState& s = *theState;
  const std::vector<TBox> lHoles = aHoles;
  // The holes are compared with the box as they are, so they must be in sheet coordinates and not
  // relative to the remnant.
  CheckRegionHoles(s.Name, s.Box, lHoles,
                   [&](const std::string& aRule, const std::string& aText) { Fault(aRule, aText); });
  // With holes the region becomes the box less the holes, which replaces an outline set by Start.
  // An empty list leaves that outline alone.
  if (!lHoles.empty()) s.Region = RegionLessHoles(s.Box, lHoles);
}

void TLayoutRemnantCheck::CheckOverlaps(bool aShaped) {
  TState& s = *theState;
  for (std::size_t v = 0; v < s.Seen.size(); ++v) {
    double lArea = 0.0;
    if (Overlap(s.Seen[v], s.Region, theOptions.AreaTolerance, lArea))
      Fault("wastes-overlap", fmt::format("{} overlaps rest {} at {}", s.Name, v, BoxText(s.Seen[v].Box)));
  }
  // Added after the loop, so a remnant is not compared with itself. It must be added before the
  // early return below, as later remnants have to be compared with shaped ones too.
  s.Seen.push_back(s.Region);
  // A shaped remnant's outline is its own; only plain ones are held against the pieces here.
  if (aShaped) return;
  for (std::size_t p = 0; p < s.Pieces.size(); ++p) {
    double lArea = 0.0;
    if (Overlap(s.Pieces[p], s.Region, theOptions.AreaTolerance, lArea))
      Fault("waste-overlaps-piece", fmt::format("{} overlaps placement {} by {:.0f}", s.Name, p, lArea));
  }
}

void TLayoutRemnantCheck::CheckDefects(const std::vector<TLayoutBox>& aListed) {
  const TState& s = *theState;
  const std::vector<TBox> lExpected = ClippedDefects(*theSheet.GetSheet(), s.Box);
  const auto lText = [](const std::vector<TBox>& aBoxes) {
    std::string lResult;
    for (const TBox& lBox : aBoxes) lResult += (lResult.empty() ? "" : ", ") + BoxText(lBox);
    return "[" + lResult + "]";
  };
  const std::string lListed = lText(aListed);
  // The lists are compared as text, so the order counts as well: the defects must be listed in the
  // order in which the stock holds them, clipped and relative to the remnant's corner.
  if (lListed != lText(lExpected)) {
    Fault("remnant-defects", fmt::format("{} lists the defects {}; the stock's defects over it are {}", s.Name, lListed,
                                         lText(lExpected)));
  }
}

std::string LayoutFaultsText(const std::vector<TLayoutFault>& aFaults) {
  if (aFaults.empty()) return "no faults";
  std::string lText;
  for (const TLayoutFault& lFault : aFaults) lText += lFault.Rule + ": " + lFault.Text + "\n";
  return lText;
}

// Writes the layout out in full, so that a report can be understood after the process has ended. A
// missing stock or an empty placement gets a text of its own, because a faulty layout may well
// contain one.
std::string PublishedLayoutText(const TUsedSheet& aLayout) {
  const std::shared_ptr<ISheet>& lSheet = aLayout.GetSheet();
  std::string lText =
      lSheet ? fmt::format("stock {} ({} x {})", lSheet->GetId(), lSheet->GetLength(), lSheet->GetWidth()) : "no stock";
  lText += fmt::format(", algorithm \"{}\", quantity {}\n", aLayout.GetAlgorithmName(), aLayout.GetQuantity());
  const TUsedFormats& lFormats = aLayout.GetUsedFormats();
  for (std::int32_t i = 0; i < lFormats.Count(); ++i) {
    const TUsedFormat& lEntry = *lFormats.GetItem(i);
    const IFormat* lFormat = lEntry.theFormat.get();
    lText += lFormat ? fmt::format("  placement {}: piece {} ({} x {})", i, lFormat->GetId(), lFormat->GetTotalLength(),
                                   lFormat->GetTotalWidth())
                     : fmt::format("  placement {}: no piece", i);
    lText += fmt::format(" at ({},{}) rotation {}{}\n", lEntry.thePosX, lEntry.thePosY, lEntry.theRotation,
                         lEntry.theMirrored ? " mirrored" : "");
  }
  const TWaste& lWaste = aLayout.GetWaste();
  for (std::int32_t w = 0; w < lWaste.Count(); ++w) {
    const TWasteRect& lRect = lWaste.GetItem(w);
    lText += fmt::format("  waste {}: ({},{}) {} x {}{}{}\n", w, lRect.GetX(), lRect.GetY(), lRect.GetLength(),
                         lRect.GetWidth(), lRect.GetIsReusable() ? " reusable" : "", lRect.GetShape() ? " shaped" : "");
  }
  const TCuts& lCuts = aLayout.GetStoredCuts();
  for (std::int32_t c = 0; c < lCuts.Count(); ++c) lText += "  " + CutName(*lCuts.GetIndex(c), c) + "\n";
  return lText;
}

TLayoutCheckOptions PublishedLayoutOptions(const TUsedSheet& aLayout) {
  // The algorithm name stored in the layout selects the rules, so a layout is judged by the family
  // that planned it.
  const TLayoutFamilyRules lFamily = LayoutFamilyRulesOf(aLayout.GetAlgorithmName());
  TLayoutCheckOptions lOptions;
  lOptions.PiecesInsideEdging = lFamily.PiecesInsideEdging;
  lOptions.Spacing = lFamily.Spacing;
  if (lFamily.DeviceCutRules && aLayout.GetSheet()) {
    TLayoutCutRules lRules = LayoutCutRulesOf(*aLayout.GetSheet());
    // Starts from the device's rules and loosens those that the family does not plan by: the first
    // direction becomes free and the length limits are set to 0. Without this, layouts would be
    // blamed for rules their algorithm does not take into account.
    if (!lFamily.DeviceFirstCutDirection) lRules.FirstCutDirection = cdAny;
    if (!lFamily.DeviceCutLengthLimits) lRules.MaxVerticalCutLength = lRules.MaxHorizontalCutLength = 0;
    lOptions.CutRules = lRules;
  }
  return lOptions;
}

void CheckPublishedLayout(TUsedSheet& aLayout) {
  // Without a stock sheet there is nothing to hold the layout against.
  if (!aLayout.GetSheet()) return;
  std::vector<TLayoutFault> lFaults;
  try {
    // The options come from the layout itself and no repositories are given, so demand and stock
    // are measured by its own formats and sheet.
    lFaults = TLayoutChecker(PublishedLayoutOptions(aLayout)).CheckSheet(aLayout);
  } catch (const std::exception& lError) {
    // An exception during the check becomes a fault, so a layout that cannot be checked ends the
    // process just like one that breaks a rule.
    lFaults.push_back({"check-error", 0, "the layout cannot be checked: " + ErrorText(lError)});
  }
  if (lFaults.empty()) return;
  std::string lReport = "Layout check: a published layout breaks the rules\n" + LayoutFaultsText(lFaults);
  // Guarded separately, so that a layout too damaged to be written out does not cost the report
  // its list of faults.
  try {
    lReport += PublishedLayoutText(aLayout);
  } catch (const std::exception& lError) {
    lReport += "(the layout cannot be written out: " + ErrorText(lError) + ")\n";
  }
  std::fputs(lReport.c_str(), stderr);
  // Flushed before the abort, because abort need not write out buffered output and the report
  // would otherwise be lost.
  std::fflush(stderr);
  std::abort();
}
