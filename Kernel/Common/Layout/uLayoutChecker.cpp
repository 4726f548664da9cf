#include "uLayoutChecker.h"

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

#include "uCuts.h"
#include "uIDevice.h"
#include "uIFormat.h"
#include "uIFormats.h"
#include "uILinearShape.h"
#include "uIMaterial.h"
#include "uIRectangle.h"
#include "uISheet.h"
#include "uISheetDefect.h"
#include "uISheetDefects.h"
#include "uISheets.h"
#include "uKvClipper.h"
#include "uKvEnumInfo.h"
#include "uKvJsonText.h"
#include "uKvPathDataHelper.h"
#include "uUsedSheets.h"
#include "uWaste.h"
#include "uZrExceptions.h"
#include "uZrPathData.h"

namespace {

// ---- Geometry ---------------------------------------------------------------------------------------------------

// A half-open rectangle [Left, Right) x [Top, Bottom) in 64 bits.
struct TBox {
  std::int64_t Left = 0;
  std::int64_t Top = 0;
  std::int64_t Right = 0;
  std::int64_t Bottom = 0;

  bool Empty() const { return Left >= Right || Top >= Bottom; }
  std::int64_t Field() const { return Empty() ? 0 : (Right - Left) * (Bottom - Top); }
};

TBox Intersection(const TBox& aA, const TBox& aB) {
  return {std::max(aA.Left, aB.Left), std::max(aA.Top, aB.Top), std::min(aA.Right, aB.Right),
          std::min(aA.Bottom, aB.Bottom)};
}

bool Contains(const TBox& aOuter, const TBox& aInner) {
  return aInner.Left >= aOuter.Left && aInner.Top >= aOuter.Top && aInner.Right <= aOuter.Right &&
         aInner.Bottom <= aOuter.Bottom;
}

std::string BoxText(const TBox& aBox) {
  return fmt::format("({},{})-({},{})", aBox.Left, aBox.Top, aBox.Right, aBox.Bottom);
}

TKvPath64 BoxPath(const TBox& aBox) {
  return {{aBox.Left, aBox.Top}, {aBox.Right, aBox.Top}, {aBox.Right, aBox.Bottom}, {aBox.Left, aBox.Bottom}};
}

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

double OverlapArea(const TRegion& aA, const TRegion& aB) {
  const TBox lCommon = Intersection(aA.Box, aB.Box);
  if (lCommon.Empty()) return 0.0;
  if (aA.Exact && aB.Exact) return static_cast<double>(lCommon.Field());
  return PathsArea(KvIntersect(aA.AsPaths(), aB.AsPaths(), TKvFillRule::EvenOdd));
}

// Touching is no overlap; outlines may overlap by the tolerance that their flattening leaves.
bool Overlap(const TRegion& aA, const TRegion& aB, double aTolerance, double& aArea) {
  aArea = OverlapArea(aA, aB);
  return aA.Exact && aB.Exact ? aArea > 0.0 : aArea > aTolerance;
}

// The region shrunk by aDelta on every side.
TRegion Shrunk(const TRegion& aRegion, std::int64_t aDelta) {
  if (aRegion.Exact) {
    return TRegion::Rect(
        {aRegion.Box.Left + aDelta, aRegion.Box.Top + aDelta, aRegion.Box.Right - aDelta, aRegion.Box.Bottom - aDelta});
  }
  TRegion lResult{false, aRegion.Box, KvOffsetPolygons(aRegion.Paths, -static_cast<double>(aDelta))};
  lResult.Box = PathsBounds(lResult.Paths);
  return lResult;
}

// A band of width 2 along the segment from aFrom to aTo; none for a point.
// A waste or rest region with holes: its box less the holes (absolute boxes inside the box).
TRegion RegionLessHoles(const TBox& aBox, const std::vector<TBox>& aHoles) {
  if (aHoles.empty()) return TRegion::Rect(aBox);
  TKvPaths64 lHoles;
  for (const TBox& lHole : aHoles) lHoles.push_back(BoxPath(lHole));
  // Overlapping holes (a fault of their own) are one hole here, so that the even-odd rule keeps them out.
  TKvPaths64 lPaths{BoxPath(aBox)};
  for (TKvPath64& lHole : KvUnion(lHoles, TKvFillRule::NonZero)) lPaths.push_back(std::move(lHole));
  return {false, aBox, std::move(lPaths)};
}

// The holes of a region (given relative to its corner) that leave its box or overlap one another, through aFault.
void CheckRegionHoles(const std::string& aName, const TBox& aBox, const std::vector<TBox>& aHoles,
                      const std::function<void(const std::string&, const std::string&)>& aFault) {
  for (std::size_t h = 0; h < aHoles.size(); ++h) {
    if (aHoles[h].Empty() || !Contains(aBox, aHoles[h]))
      aFault("waste-hole-outside",
             fmt::format("{} has a hole {} that is empty or leaves it", aName, BoxText(aHoles[h])));
    for (std::size_t g = 0; g < h; ++g)
      if (!Intersection(aHoles[g], aHoles[h]).Empty())
        aFault("waste-holes-overlap",
               fmt::format("{} has holes {} and {} that overlap", aName, BoxText(aHoles[g]), BoxText(aHoles[h])));
  }
}

// The length of the open segment [aFrom, aTo] at aPos (across the other axis) that lies inside the region's interior:
// strictly inside its box and outside its holes (a hole's edge is the region's border).
std::int64_t RunInside(bool aVertical, std::int64_t aPos, std::int64_t aFrom, std::int64_t aTo, const TBox& aBox,
                       const std::vector<TBox>& aHoles) {
  const auto lAcross = [&](const TBox& b) {
    return aVertical ? std::pair(b.Left, b.Right) : std::pair(b.Top, b.Bottom);
  };
  const auto lAlong = [&](const TBox& b) {
    return aVertical ? std::pair(b.Top, b.Bottom) : std::pair(b.Left, b.Right);
  };
  if (const auto [lLo, lHi] = lAcross(aBox); aPos <= lLo || aPos >= lHi) return 0;
  const auto [lBoxFrom, lBoxTo] = lAlong(aBox);
  std::vector<std::pair<std::int64_t, std::int64_t>> lRuns{{std::max(aFrom, lBoxFrom), std::min(aTo, lBoxTo)}};
  for (const TBox& lHole : aHoles) {
    if (const auto [lLo, lHi] = lAcross(lHole); aPos < lLo || aPos > lHi) continue;
    const auto [lHoleFrom, lHoleTo] = lAlong(lHole);
    std::vector<std::pair<std::int64_t, std::int64_t>> lLeft;
    for (const auto& [lA, lB] : lRuns) {
      if (std::min(lB, lHoleFrom) > lA) lLeft.emplace_back(lA, std::min(lB, lHoleFrom));
      if (lB > std::max(lA, lHoleTo)) lLeft.emplace_back(std::max(lA, lHoleTo), lB);
    }
    lRuns = std::move(lLeft);
  }
  std::int64_t lLength = 0;
  for (const auto& [lA, lB] : lRuns) lLength += std::max<std::int64_t>(0, lB - lA);
  return lLength;
}

std::optional<TRegion> SegmentBand(TKvPoint64 aFrom, TKvPoint64 aTo) {
  const double lDx = static_cast<double>(aTo.X - aFrom.X);
  const double lDy = static_cast<double>(aTo.Y - aFrom.Y);
  const double lLength = std::hypot(lDx, lDy);
  if (lLength == 0.0) return std::nullopt;
  const auto lNx = static_cast<std::int64_t>(std::lround(-lDy / lLength));
  const auto lNy = static_cast<std::int64_t>(std::lround(lDx / lLength));
  TKvPath64 lBand{{aFrom.X + lNx, aFrom.Y + lNy},
                  {aTo.X + lNx, aTo.Y + lNy},
                  {aTo.X - lNx, aTo.Y - lNy},
                  {aFrom.X - lNx, aFrom.Y - lNy}};
  if (lNx == 0 && lNy == 0) return std::nullopt;
  TRegion lRegion{false, {}, {std::move(lBand)}};
  lRegion.Box = PathsBounds(lRegion.Paths);
  lRegion.Box.Right += 1;
  lRegion.Box.Bottom += 1;
  return lRegion;
}

// ---- Model helpers ----------------------------------------------------------------------------------------------

TOrnament Turned(TOrnament aOrnament) {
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

bool NearlyEqual(double aA, double aB) {
  return std::fabs(aA - aB) <= 1e-6 * std::max({1.0, std::fabs(aA), std::fabs(aB)});
}

std::string ErrorText(const std::exception& aError) {
  if (const auto* lError = dynamic_cast<const Exception*>(&aError))
    return lError->ClassName() + ": " + lError->Message();
  return aError.what();
}

// The points a cut runs through: its two ends, or its flattened curve.
std::vector<TKvPoint64> CutPoints(const TCut& aCut) {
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
  return fmt::format("cut {} (index {}) ({},{})-({},{})", aCut.GetId(), aIndex, aCut.GetPosX(), aCut.GetPosY(),
                     aCut.GetTarX(), aCut.GetTarY());
}

// ---- The check of one layout ------------------------------------------------------------------------------------

struct TPiece {
  std::int32_t Placement = 0;
  std::int64_t FormatId = 0;
  TRegion Region;
  std::string Name;
};

// A straight cut along an axis: Vertical cuts lie at x = Pos over y in [From, To], the others at y = Pos.
struct TAxisCut {
  std::int32_t Index = 0;
  bool Vertical = false;
  std::int64_t Pos = 0;
  std::int64_t From = 0;
  std::int64_t To = 0;
};

// Where a piece on a bar meets the bar's top and bottom edge at its two ends.
struct TBarEnds {
  std::int64_t TopLeft = 0, BottomLeft = 0, TopRight = 0, BottomRight = 0;
  std::int64_t Left() const { return std::min(TopLeft, BottomLeft); }
  std::int64_t Right() const { return std::max(TopRight, BottomRight); }
};

// A usable rest region for the cuts of a strip layout: its box and its holes (absolute).
struct TRestArea {
  TBox Box;
  std::vector<TBox> Holes;
  std::string Name;
};

// The material of a belt-roll layout, cut into strips across the roll instead of by guillotine parts.
bool IsStripRollMaterial(const std::shared_ptr<IMaterial>& aMaterial) {
  return aMaterial && aMaterial->GetAlgorithm() == "velmar";
}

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
  TBox theSheetBox;
  TBox theInnerBox;
  std::int64_t theKerf = 0;
  bool theTrueShape = false;
  std::vector<TPiece> thePieces;
  std::vector<TRestArea> theRests;
};

bool TSheetCheck::Run(const TLayoutSheetFigures* aFigures, bool aUncut) {
  theSheet = theUsed.GetSheet();
  theLabel =
      theSheet ? fmt::format("sheet {} (stock {})", theIndex, theSheet->GetId()) : fmt::format("sheet {}", theIndex);
  if (!theSheet) {
    Fault("no-stock", "has no stock sheet");
    return false;
  }
  theMaterial = theSheet->GetMaterial();
  theDevice = theMaterial ? theMaterial->GetDevice() : nullptr;
  theKerf = theMaterial ? theMaterial->GetKerf() : 0;
  theTrueShape = IsTrueShapeMode(theMaterial);
  const std::int64_t lLength = theSheet->GetLength();
  const std::int64_t lWidth = theSheet->GetWidth();
  theSheetBox = {0, 0, lLength, lWidth};
  const auto lEdging = theSheet->GetEdging();
  theInnerBox = lEdging ? TBox{lEdging->GetWest(), lEdging->GetNorth(), lLength - lEdging->GetEast(),
                               lWidth - lEdging->GetSouth()}
                        : theSheetBox;

  CollectPieces();
  CheckPieceBounds();
  CheckPieceOverlaps();
  CheckStockRects();
  CheckOrientation();
  CheckCuts();
  const bool lCut = !aUncut || theUsed.GetStoredCuts().Count() > 0;
  // Bars are held to their own separation rules: each cut crosses the bar once, square or slanted.
  const bool lStrips = IsStripRollMaterial(theMaterial);
  if (theMaterial && theMaterial->GetKind() == mk1D)
    CheckBar(lCut);
  else if (theDevice && theDevice->GetFullCutsOnly() && lCut && !lStrips)
    CheckGuillotine();
  if (theOptions.CutRules && lCut) {
    CheckLayoutCutRules(*theOptions.CutRules, theUsed,
                        [this](const std::string& aRule, const std::string& aText) { Fault(aRule, aText); });
  }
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
    if (!lEntry.theFormat) {
      Fault("empty-placement", fmt::format("placement {} holds no piece", i));
      continue;
    }
    TPiece lPiece;
    lPiece.Placement = i;
    lPiece.FormatId = lEntry.theFormat->GetId();
    lPiece.Name = fmt::format("piece {} (placement {})", lPiece.FormatId, i);
    try {
      const TRectBounds lBounds = lFormats.CalcItemBounds(theMaterial, i);
      lPiece.Region = TRegion::Rect({lBounds.Left, lBounds.Top, lBounds.Right, lBounds.Bottom});
      // Off true-shape mode the device cuts the rectangle whatever the outline.
      if (theTrueShape && !lFormats.IsItemBoundsExact(i)) {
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
    if (!Contains(theSheetBox, lPiece.Region.Box)) {
      Fault("piece-outside-sheet", fmt::format("{} at {} lies outside the sheet {}", lPiece.Name,
                                               BoxText(lPiece.Region.Box), BoxText(theSheetBox)));
    } else if (theOptions.PiecesInsideEdging && !Contains(theInnerBox, lPiece.Region.Box)) {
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
  std::sort(lOrder.begin(), lOrder.end(), [&](std::size_t aA, std::size_t aB) {
    return aBoxes[aA].Left != aBoxes[aB].Left ? aBoxes[aA].Left < aBoxes[aB].Left : aA < aB;
  });
  std::vector<std::pair<std::size_t, std::size_t>> lPairs;
  for (std::size_t k = 0; k < lOrder.size(); ++k) {
    const TBox& lBox = aBoxes[lOrder[k]];
    for (std::size_t m = k + 1; m < lOrder.size() && aBoxes[lOrder[m]].Left < lBox.Right; ++m) {
      if (Intersection(lBox, aBoxes[lOrder[m]]).Empty()) continue;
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
  for (const auto& [i, j] : CommonAreaPairs(lBoxes)) {
    double lArea = 0.0;
    if (Overlap(thePieces[i].Region, thePieces[j].Region, theOptions.AreaTolerance, lArea)) {
      Fault("pieces-overlap", fmt::format("{} and {} overlap by {:.0f}", thePieces[i].Name, thePieces[j].Name, lArea));
    }
  }
  CheckPieceSpacing();
}

void TSheetCheck::CheckPieceSpacing() {
  const std::int64_t lGrow = (static_cast<std::int64_t>(theOptions.Spacing) - 2) / 2;
  if (lGrow <= 0) return;
  std::vector<TRegion> lGrown;
  std::vector<TBox> lBoxes;
  lGrown.reserve(thePieces.size());
  for (const TPiece& lPiece : thePieces) {
    // Round corners: a grown outline holds the points within lGrow of the piece, no more.
    TRegion lRegion{false, lPiece.Region.Box,
                    KvOffsetPolygonsRound(lPiece.Region.AsPaths(), static_cast<double>(lGrow))};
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
  const auto lCheck = [&](const std::shared_ptr<ISheetDefects>& aRects, const char* aRule, const char* aKind) {
    if (!aRects) return;
    for (std::int32_t r = 0; r < aRects->GetCount(); ++r) {
      const auto lRect = aRects->GetItems(r);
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
  const bool lGrained = theMaterial && (theMaterial->GetKind() == mk1D || theMaterial->GetHasOrnament());
  const TOrnament lSheetGrain = theSheet->GetOrnament();
  for (const TPiece& lPiece : thePieces) {
    const TUsedFormat& lEntry = *lFormats.GetItem(lPiece.Placement);
    const IFormat& lFormat = *lEntry.theFormat;
    const std::uint32_t lRotation = lEntry.theRotation;
    const bool lQuarterTurns = lRotation % 900 == 0;
    const std::uint32_t lStep = lFormat.GetRotationStep();
    const std::uint32_t lGrid = std::gcd(lStep, 900u);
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
    if (lAccepted == 0) lAccepted = AllOrnaments;
    if (lQuarterTurns) {
      const TOrnament lLies = lTurned ? Turned(lSheetGrain) : lSheetGrain;
      if ((lAccepted & OrnamentBit(lLies)) == 0) {
        Fault("piece-grain", fmt::format("{} lies {} on a sheet of grain {}, so its grain runs {}; it accepts {}",
                                         lPiece.Name, lTurned ? "turned" : "unturned", EnumIdentifier(lSheetGrain),
                                         EnumIdentifier(lLies), OrnamentsText(lAccepted)));
      }
    } else {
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
    if (lAxis && lMinX == lMaxX && lMinY == lMaxY) {
      continue;
    } else if (lAxis && theKerf > 0 && !theTrueShape) {
      const TBox lKerf =
          aCut.IsHorizontal() ? TBox{lMinX, lMinY, lMaxX, lMinY + theKerf} : TBox{lMinX, lMinY, lMinX + theKerf, lMaxY};
      double lArea = 0.0;
      lCrosses = Overlap(lPiece.Region, TRegion::Rect(lKerf), theOptions.AreaTolerance, lArea);
    } else if (lAxis && lPiece.Region.Exact) {
      const TBox& lBox = lPiece.Region.Box;
      lCrosses =
          aCut.IsHorizontal()
              ? lBox.Top < lMinY && lMinY < lBox.Bottom && std::max(lBox.Left, lMinX) < std::min(lBox.Right, lMaxX)
              : lBox.Left < lMinX && lMinX < lBox.Right && std::max(lBox.Top, lMinY) < std::min(lBox.Bottom, lMaxY);
    } else {
      const TRegion lInside = Shrunk(lPiece.Region, lPiece.Region.Exact ? 1 : theOptions.LineTolerance);
      if (lInside.Box.Empty()) continue;
      for (std::size_t p = 1; p < aPoints.size() && !lCrosses; ++p) {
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
      aReached[c] = true;
      continue;
    }
    TAxisCut lAxis{c, lVertical, lVertical ? lCut.GetPosX() : lCut.GetPosY(),
                   lVertical ? std::min(lCut.GetPosY(), lCut.GetTarY()) : std::min(lCut.GetPosX(), lCut.GetTarX()),
                   lVertical ? std::max(lCut.GetPosY(), lCut.GetTarY()) : std::max(lCut.GetPosX(), lCut.GetTarX())};
    if (lAxis.From == lAxis.To) {
      aReached[c] = true;
      continue;
    }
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

void TSheetCheck::CheckGuillotine() {
  const TCuts& lCuts = theUsed.GetStoredCuts();
  std::vector<bool> lReached(static_cast<std::size_t>(lCuts.Count()), false);
  const std::vector<TAxisCut> lAxisCuts = CollectAxisCuts(lReached);

  struct TFailedPart {
    TBox Box;
    std::vector<std::size_t> Pieces;
    std::vector<std::size_t> Cuts;
  };
  std::vector<TFailedPart> lFailed;
  const bool lVerticalFirst = theDevice->GetStripCuts() == scByWidth ||
                              (theDevice->GetStripCuts() == scNone && theDevice->GetFirstCutDirection() == cdVertical);

  std::function<void(const TBox&, const std::vector<std::size_t>&, const std::vector<std::size_t>&, bool)> lSplit;
  lSplit = [&](const TBox& aPart, const std::vector<std::size_t>& aCuts, const std::vector<std::size_t>& aPieces,
               bool aVerticalFirst) {
    // The positions at which the cuts of one direction run right through the part.
    const auto lFullPositions = [&](bool aVertical) {
      const std::int64_t lLow = aVertical ? aPart.Top : aPart.Left;
      const std::int64_t lHigh = aVertical ? aPart.Bottom : aPart.Right;
      std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>> lByPos;
      for (std::size_t c : aCuts) {
        if (lAxisCuts[c].Vertical == aVertical)
          lByPos[lAxisCuts[c].Pos].push_back({lAxisCuts[c].From, lAxisCuts[c].To});
      }
      std::vector<std::int64_t> lPositions;
      for (auto& [lPos, lRanges] : lByPos) {
        std::sort(lRanges.begin(), lRanges.end());
        std::int64_t lStart = lRanges.front().first;
        std::int64_t lEnd = lRanges.front().second;
        bool lFull = false;
        for (const auto& [lFrom, lTo] : lRanges) {
          if (lFrom > lEnd) {
            lFull = lFull || (lStart <= lLow + theKerf && lEnd >= lHigh - theKerf);
            lStart = lFrom;
          }
          lEnd = std::max(lEnd, lTo);
        }
        lFull = lFull || (lStart <= lLow + theKerf && lEnd >= lHigh - theKerf);
        if (lFull) lPositions.push_back(lPos);
      }
      return lPositions;
    };
    std::vector<std::int64_t> lFirst = lFullPositions(aVerticalFirst);
    std::vector<std::int64_t> lSecond = lFullPositions(!aVerticalFirst);
    bool lVertical = aVerticalFirst;
    std::vector<std::int64_t> lPositions = std::move(lFirst);
    if (lPositions.empty()) {
      lVertical = !aVerticalFirst;
      lPositions = std::move(lSecond);
    }
    if (lPositions.empty()) {
      if (aPieces.size() >= 2) lFailed.push_back({aPart, aPieces, aCuts});
      return;
    }
    for (std::size_t c : aCuts) {
      if (lAxisCuts[c].Vertical == lVertical &&
          std::binary_search(lPositions.begin(), lPositions.end(), lAxisCuts[c].Pos)) {
        lReached[lAxisCuts[c].Index] = true;
      }
    }
    std::vector<std::int64_t> lBorders{lVertical ? aPart.Left : aPart.Top};
    lBorders.insert(lBorders.end(), lPositions.begin(), lPositions.end());
    lBorders.push_back(lVertical ? aPart.Right : aPart.Bottom);
    for (std::size_t s = 0; s + 1 < lBorders.size(); ++s) {
      TBox lStrip = aPart;
      (lVertical ? lStrip.Left : lStrip.Top) = lBorders[s];
      (lVertical ? lStrip.Right : lStrip.Bottom) = lBorders[s + 1];
      std::vector<std::size_t> lStripCuts;
      for (std::size_t c : aCuts) {
        const TAxisCut& lCut = lAxisCuts[c];
        const bool lInside = lCut.Vertical ? lStrip.Left < lCut.Pos && lCut.Pos < lStrip.Right &&
                                                 std::max(lCut.From, lStrip.Top) < std::min(lCut.To, lStrip.Bottom)
                                           : lStrip.Top < lCut.Pos && lCut.Pos < lStrip.Bottom &&
                                                 std::max(lCut.From, lStrip.Left) < std::min(lCut.To, lStrip.Right);
        if (lInside) lStripCuts.push_back(c);
      }
      std::vector<std::size_t> lStripPieces;
      for (std::size_t p : aPieces) {
        if (!Intersection(thePieces[p].Region.Box, lStrip).Empty()) lStripPieces.push_back(p);
      }
      lSplit(lStrip, lStripCuts, lStripPieces, !lVertical);
    }
  };

  std::vector<std::size_t> lAllCuts(lAxisCuts.size());
  std::iota(lAllCuts.begin(), lAllCuts.end(), std::size_t{0});
  std::vector<std::size_t> lAllPieces;
  for (std::size_t p = 0; p < thePieces.size(); ++p) {
    if (!Intersection(thePieces[p].Region.Box, theInnerBox).Empty()) lAllPieces.push_back(p);
  }
  lSplit(theInnerBox, lAllCuts, lAllPieces, lVerticalFirst);

  std::vector<bool> lNamed(lReached.size(), false);
  for (const TFailedPart& lPart : lFailed) {
    std::string lText;
    for (std::size_t p : lPart.Pieces) lText += (lText.empty() ? "" : ", ") + thePieces[p].Name;
    std::string lCutsText;
    int lCutCount = 0;
    for (std::size_t c : lPart.Cuts) {
      const std::int32_t lIndex = lAxisCuts[c].Index;
      if (lReached[lIndex] || lNamed[lIndex]) continue;
      lNamed[lIndex] = true;
      ++lCutCount;
      lCutsText += fmt::format("{}{}", lCutsText.empty() ? "" : ", ", lCuts.GetIndex(lIndex)->GetId());
    }
    if (lCutCount > 0) {
      lCutsText = fmt::format("; {} {} there {} not run through it", lCutCount == 1 ? "cut" : "cuts", lCutsText,
                              lCutCount == 1 ? "does" : "do");
    }
    Fault("not-guillotine",
          fmt::format("{} in the part {} are not separated by a full cut{}", lText, BoxText(lPart.Box), lCutsText));
  }
  for (std::int32_t c = 0; c < lCuts.Count(); ++c) {
    if (lReached[c] || lNamed[c]) continue;
    Fault("cut-not-full", fmt::format("{} does not run through the part it lies in; the device cuts full cuts only",
                                      CutName(*lCuts.GetIndex(c), c)));
  }
}

// ---- Bars -----------------------------------------------------------------------------------------------------

// Lengths by which the ends of a piece on a bar may miss where the cuts put them: a slant runs a fraction of a unit
// across the bar's width, and the outline's bounds are rounded outwards.
constexpr std::int64_t cBarTolerance = 3;

TBarEnds BarEndsOf(const TRegion& aRegion) {
  const TBox& lBox = aRegion.Box;
  TBarEnds lEnds{lBox.Left, lBox.Left, lBox.Right, lBox.Right};
  if (aRegion.Exact || aRegion.Paths.empty() || aRegion.Paths.front().empty()) return lEnds;
  const TKvPath64& lPath = aRegion.Paths.front();
  std::int64_t lTop = INT64_MAX, lBottom = INT64_MIN;
  for (const TKvPoint64& lPoint : lPath) {
    lTop = std::min(lTop, lPoint.Y);
    lBottom = std::max(lBottom, lPoint.Y);
  }
  lEnds = {INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (const TKvPoint64& lPoint : lPath) {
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
    const std::int64_t lWidth = lQ.Region.Box.Bottom - lQ.Region.Box.Top;
    const std::int64_t lTop = p.TopLeft - q.TopRight;
    const std::int64_t lBottom = p.BottomLeft - q.BottomRight;
    const std::int64_t lRunQ = q.BottomRight - q.TopRight;
    const std::int64_t lRunP = p.BottomLeft - p.TopLeft;
    const std::int64_t lKerfQ = KerfAlong(theKerf, lRunQ, lWidth);
    const std::int64_t lKerfP = KerfAlong(theKerf, lRunP, lWidth);
    const bool lParallel = std::llabs(lRunQ - lRunP) <= cBarTolerance;
    const bool lShared =
        lParallel && std::llabs(lTop - lKerfQ) <= cBarTolerance && std::llabs(lBottom - lKerfQ) <= cBarTolerance;
    if (lShared) continue;
    const std::int64_t lNeeded = lEdgeCuts ? std::max(lKerfQ, lKerfP) : lKerfQ + lKerfP + lMinCut;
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
      const double t = aBottom > aTop ? static_cast<double>(aY - aTop) / static_cast<double>(aBottom - aTop) : 0.0;
      return std::fabs(aX - (aTopX + t * (aBottomX - aTopX))) <= cBarTolerance;
    };
    for (std::int32_t c = 0; c < lCuts.Count(); ++c) {
      const TCut& lCut = *lCuts.GetIndex(c);
      if (lCut.GetKind() != ckLine) continue;
      const std::int64_t lFrom = std::min(lCut.GetPosY(), lCut.GetTarY());
      const std::int64_t lTo = std::max(lCut.GetPosY(), lCut.GetTarY());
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
    const bool lAtEnd = theInnerBox.Right == theSheetBox.Right && e.Right() >= theSheetBox.Right;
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
  const std::size_t lFirst = aOrder.front(), lLast = aOrder.back();
  const std::int64_t lWidth = theSheetBox.Bottom - theSheetBox.Top;
  const TBarEnds& f = aEnds[lFirst];
  const TBarEnds& l = aEnds[lLast];
  const std::int64_t lKerfFirst = KerfAlong(theKerf, f.BottomLeft - f.TopLeft, lWidth);
  const std::int64_t lKerfLast = KerfAlong(theKerf, l.BottomRight - l.TopRight, lWidth);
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
  const std::int64_t lRest = lUsableEnd - l.Right();
  if (lRest > cBarTolerance && lRest < lMinCut - cBarTolerance) {
    Fault("bar-short-remnant", fmt::format("{} ends {} before the usable end of the bar at {}; a rest needs at least "
                                           "the minimum cut size {}",
                                           thePieces[lLast].Name, lRest, lUsableEnd, lMinCut));
  }
}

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
      const std::int64_t lLeft = lBox.Left + lHole->GetPosX(), lTop = lBox.Top + lHole->GetPosY();
      lHoles.push_back({lLeft, lTop, lLeft + lHole->GetLength(), lTop + lHole->GetWidth()});
    }
    CheckRegionHoles(lName, lBox, lHoles,
                     [this](const std::string& aRule, const std::string& aText) { Fault(aRule, aText); });
    TRegion lRegion = RegionLessHoles(lBox, lHoles);
    if (lRect.GetIsReusable() && !lRect.GetShape()) theRests.push_back({lBox, lHoles, lName});
    if (lRect.GetShape()) {
      try {
        TRegion lShaped{false, lBox, PathsOf(lRect.GetShapePathAsString(), lRect.GetX(), lRect.GetY())};
        if (!lShaped.Paths.empty()) lRegion = std::move(lShaped);
      } catch (const std::exception& lError) {
        Fault("waste-outline", fmt::format("{} has no outline: {}", lName, ErrorText(lError)));
      }
    }
    // A slanted bar end leans out of the region's corner; its outline is what lies on the sheet.
    if (!lRegion.Exact && lRect.GetShape() && std::dynamic_pointer_cast<ILinearShape>(lRect.GetShape()))
      lBox = PathsBounds(lRegion.Paths);
    if (lBox.Empty() || !Contains(theSheetBox, lBox))
      Fault("waste-outside-sheet",
            fmt::format("{} is empty or lies outside the sheet {}", lName, BoxText(theSheetBox)));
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
    const TRegion lRegion = RegionLessHoles(lRest.Box, lRest.Holes);
    for (std::size_t h = 0; h < lStockHoles.size(); ++h) {
      double lArea = 0.0;
      if (Overlap(lRegion, TRegion::Rect(lStockHoles[h]), theOptions.AreaTolerance, lArea))
        Fault("rest-over-hole",
              fmt::format("{} covers stock hole {} at {} by {:.0f}", lRest.Name, h, BoxText(lStockHoles[h]), lArea));
    }
  }
}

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
    const bool lInX = x >= b.Left && x <= b.Right, lInY = y >= b.Top && y <= b.Bottom;
    return ((x == b.Left || x == b.Right) && lInY) || ((y == b.Top || y == b.Bottom) && lInX);
  };
  for (const TAxisCut& a : lAxisCuts) {
    const std::string lName = CutName(*lCuts.GetIndex(a.Index), a.Index);
    for (std::size_t h = 0; h < lStockHoles.size(); ++h)
      if (RunInside(a.Vertical, a.Pos, a.From, a.To, lStockHoles[h], {}) > 0)
        Fault("cut-through-hole",
              fmt::format("{} runs through stock hole {} at {}", lName, h, BoxText(lStockHoles[h])));
    for (const TRestArea& lRest : theRests)
      if (RunInside(a.Vertical, a.Pos, a.From, a.To, lRest.Box, lRest.Holes) > 0)
        Fault("cut-through-rest", fmt::format("{} runs through {}", lName, lRest.Name));
    for (const std::int64_t lEnd : {a.From, a.To}) {
      const std::int64_t x = a.Vertical ? a.Pos : lEnd, y = a.Vertical ? lEnd : a.Pos;
      bool lHeld = lOnBorder(theSheetBox, x, y) || lOnBorder(theInnerBox, x, y);
      for (const TBox& lHole : lStockHoles) lHeld = lHeld || lOnBorder(lHole, x, y);
      for (const TAxisCut& b : lAxisCuts) {
        if (&b == &a || lHeld) continue;
        const std::int64_t lAcross = b.Vertical ? x : y, lAlong = b.Vertical ? y : x;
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
  if (aFigures.Total != lGross && aFigures.Total != lNet) {
    Fault("sheet-total", fmt::format("reports a total of {}; the stock item has {} ({} without its holes)",
                                     aFigures.Total, lGross, lNet));
  }
}

// ---- The list -----------------------------------------------------------------------------------------------------

// The pieces and stock the layouts are held against; without repositories the layouts' own formats and sheets.
struct TLayoutModel {
  const IFormats* Formats = nullptr;
  const ISheets* Sheets = nullptr;
};

struct TDemandCount {
  std::int64_t Placed = 0;
  std::string Where;
  std::shared_ptr<IFormat> Own;
};

struct TStockCount {
  std::int64_t Used = 0;
  std::shared_ptr<ISheet> Sheet;
};

// Adds the placements of one used sheet times aQuantity to the counts per format id.
void CountPlacements(const TUsedSheet& aUsed, std::int32_t aIndex, std::int64_t aQuantity,
                     std::map<std::int64_t, TDemandCount>& aCounts) {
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
  if (!aUsed.GetSheet()) return;
  TStockCount& lCount = aCounts[aUsed.GetSheet()->GetId()];
  if (!lCount.Sheet) lCount.Sheet = aUsed.GetSheet();
  lCount.Used += aQuantity;
}

void CheckStock(const TLayoutModel& aModel, const std::map<std::int64_t, TStockCount>& aUsed,
                std::vector<TLayoutFault>& aFaults) {
  for (const auto& [lId, lCount] : aUsed) {
    const std::shared_ptr<ISheet> lSheet = aModel.Sheets ? aModel.Sheets->GetById(lId) : lCount.Sheet;
    if (lSheet && lCount.Used > lSheet->GetAvailableQuantity()) {
      aFaults.push_back({"stock-exceeded", -1,
                         fmt::format("stock {} is cut {} times, {} are available", lId, lCount.Used,
                                     lSheet->GetAvailableQuantity())});
    }
  }
}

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
      if (lUsed.GetSheet() && lUsed.GetSheet()->GetPriority() != 10) lSum.Score += lUsed.CalcStockPriorityAdjustment();
      lSum.EdgingWasteField += lQuantity * lUsed.GetEdgingWasteField();
      lSum.KerfWasteField += lQuantity * lUsed.GetKerfWasteField();
      std::int32_t lCount = 0;
      double lLength = 0.0;
      lUsed.GetCutsInfo(lCount, lLength);
      lSum.CutCount += lQuantity * lCount;
      lSum.CutLength += lQuantity * lLength;
    } catch (const std::exception& lError) {
      lComplete = false;
      aFaults.push_back(
          {"figure-error", i, fmt::format("sheet {}: its figures cannot be computed: {}", i, ErrorText(lError))});
    }
  }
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
  for (const auto& lMaterial : lMaterials) {
    std::int32_t lCount = 0;
    double lLength = 0.0;
    aList.GetCutsInfo(lMaterial, lCount, lLength);
    lTotals.CutCount += lCount;
    lTotals.CutLength += lLength;
  }
  aList.CalcMoneyAndScore(lTotals.Income, lTotals.Cost, lTotals.IncomeBoost, lTotals.CostBoost, lTotals.Score);
  return lFigures;
}

TLayoutChecker::TLayoutChecker(TLayoutCheckOptions aOptions) : theOptions(aOptions) {}

TLayoutChecker::TLayoutChecker(std::shared_ptr<IFormats> aFormats, std::shared_ptr<ISheets> aSheets,
                               TLayoutCheckOptions aOptions)
    : theFormats(std::move(aFormats)), theSheets(std::move(aSheets)), theOptions(aOptions) {}

std::vector<TLayoutFault> TLayoutChecker::Check(TUsedSheets& aList) const {
  TLayoutFigures lFigures;
  try {
    lFigures = LayoutFiguresOf(aList);
  } catch (const std::exception& lError) {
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

// ---- The output document ----------------------------------------------------------------------------------------

namespace {

// Internal units per output unit.
struct TJsonUnits {
  double Length = 100.0;
  double Field = 10000.0;
  bool Degrees = false;
};

TJsonUnits JsonUnitsOf(const TKvJson& aUnits) {
  static const std::map<std::string, double> cLengths{{"mm", 100.0}, {"cm", 1000.0}, {"in", 2540.0}, {"um", 0.1}};
  static const std::map<std::string, double> cFields{
      {"sqmm", 1e4}, {"sqcm", 1e6}, {"sqm", 1e10}, {"sqin", 645.16e4}, {"sqft", 92903.04e4}};
  TJsonUnits lUnits;
  lUnits.Length = cLengths.at(aUnits.at("length").get<std::string>());
  lUnits.Field = cFields.at(aUnits.at("field").get<std::string>());
  const std::string lAngle = aUnits.at("angle").get<std::string>();
  if (lAngle != "deg" && lAngle != "rad") throw std::out_of_range("unknown angle unit " + lAngle);
  lUnits.Degrees = lAngle == "deg";
  return lUnits;
}

class TJsonReader {
 public:
  explicit TJsonReader(const TJsonUnits& aUnits) : theUnits(aUnits) {}

  // A length member in internal units, to the nearest unit.
  std::int64_t Length(const TKvJson& aObject, const char* aKey) const {
    return std::llround(aObject.at(aKey).get<double>() * theUnits.Length);
  }
  double LengthF(const TKvJson& aObject, const char* aKey) const {
    return aObject.at(aKey).get<double>() * theUnits.Length;
  }
  std::int64_t Field(const TKvJson& aObject, const char* aKey) const {
    return std::llround(aObject.at(aKey).get<double>() * theUnits.Field);
  }
  // An angle ("90.000000deg", "1.570796rad" or a number of radians) in tenths of a degree.
  std::int64_t Rotation(const TKvJson& aObject, const char* aKey) const {
    return std::llround(Radians(aObject, aKey) * 1800.0 / 3.14159265358979323846);
  }
  // The same in radians.
  double Radians(const TKvJson& aObject, const char* aKey) const {
    const TKvJson& lValue = aObject.at(aKey);
    if (lValue.is_number()) return lValue.get<double>();
    const std::string lText = lValue.get<std::string>();
    const bool lDeg = lText.ends_with("deg");
    if (!lDeg && !lText.ends_with("rad")) throw std::out_of_range("angle without unit: " + lText);
    const double lNumber = std::stod(lText.substr(0, lText.size() - 3));
    return lDeg ? lNumber * 3.14159265358979323846 / 180.0 : lNumber;
  }

 private:
  TJsonUnits theUnits;
};

std::int32_t ToInt32(std::int64_t aValue, const char* aWhat) {
  if (aValue < INT32_MIN || aValue > INT32_MAX) throw std::out_of_range(std::string(aWhat) + " out of range");
  return static_cast<std::int32_t>(aValue);
}

// The defects of the stock over a remnant, clipped to it and relative to its corner, as the output lists them.
std::vector<TBox> ClippedDefects(const ISheet& aSheet, const TBox& aRemnant) {
  std::vector<TBox> lResult;
  const auto lDefects = aSheet.GetDefects();
  for (std::int32_t d = 0; lDefects && d < lDefects->GetCount(); ++d) {
    const auto lDefect = lDefects->GetItems(d);
    const TBox lBox{lDefect->GetPosX(), lDefect->GetPosY(), std::int64_t{lDefect->GetPosX()} + lDefect->GetLength(),
                    std::int64_t{lDefect->GetPosY()} + lDefect->GetWidth()};
    const TBox lCommon = Intersection(lBox, aRemnant);
    if (lCommon.Empty()) continue;
    lResult.push_back({lCommon.Left - aRemnant.Left, lCommon.Top - aRemnant.Top, lCommon.Right - aRemnant.Left,
                       lCommon.Bottom - aRemnant.Top});
  }
  return lResult;
}

// Sums of the reported figures over the entries.
struct TJsonSums {
  std::int64_t Total = 0, Used = 0, Wasted = 0, Recyclable = 0, Technological = 0, Edging = 0, Kerf = 0;
  std::int64_t CutCount = 0;
  double CutsLength = 0.0;
};

bool LengthsClose(double aA, double aB, double aTolerance) { return std::fabs(aA - aB) <= aTolerance; }

// The holes of a rest entry ("holes", relative to its corner) as boxes on the sheet.
std::vector<TBox> HoleBoxes(const TKvJson& aRect, const TBox& aBox, const TJsonReader& aRead) {
  std::vector<TBox> lHoles;
  for (const TKvJson& lHole : aRect.at("holes")) {
    const std::int64_t lX = aBox.Left + aRead.Length(lHole, "x"), lY = aBox.Top + aRead.Length(lHole, "y");
    lHoles.push_back({lX, lY, lX + aRead.Length(lHole, "length"), lY + aRead.Length(lHole, "width")});
  }
  return lHoles;
}

// The usable plain rests of an entry; what cannot be read is left to CheckRest.
std::vector<TRestArea> RestAreasOf(const TKvJson& aRest, const TJsonReader& aRead) {
  std::vector<TRestArea> lAreas;
  for (std::size_t w = 0; w < aRest.size(); ++w) {
    try {
      const TKvJson& lRect = aRest[w];
      if (!lRect.at("usable").get<bool>() || lRect.contains("shape")) continue;
      const std::int64_t lX = aRead.Length(lRect, "x"), lY = aRead.Length(lRect, "y");
      const TBox lBox{lX, lY, lX + aRead.Length(lRect, "length"), lY + aRead.Length(lRect, "width")};
      lAreas.push_back({lBox, HoleBoxes(lRect, lBox, aRead), fmt::format("rest {} at {}", w, BoxText(lBox))});
    } catch (const std::exception&) {
    }
  }
  return lAreas;
}

class TOutputJsonCheck {
 public:
  TOutputJsonCheck(const IFormats& aFormats, const ISheets& aSheets, const TLayoutCheckOptions& aOptions,
                   std::vector<TLayoutFault>& aFaults)
      : theFormats(aFormats), theSheets(aSheets), theOptions(aOptions), theFaults(aFaults) {}

  void Run(const TKvJson& aDocument);

 private:
  void Fault(const std::string& aRule, std::int32_t aSheet, const std::string& aText) {
    theFaults.push_back({aRule, aSheet, aText});
  }
  void CheckEntry(const TKvJson& aEntry, std::int32_t aIndex, const TJsonReader& aRead);
  double ReadCuts(const TKvJson& aCuts, TUsedSheet& aUsed, std::int32_t aIndex, const std::string& aLabel,
                  const TJsonReader& aRead);
  void CheckRest(const TKvJson& aRest, TUsedSheet& aUsed, std::int32_t aIndex, const TJsonReader& aRead);
  void CheckTotals(const TKvJson& aStatistics, const TJsonReader& aRead);

  const IFormats& theFormats;
  const ISheets& theSheets;
  const TLayoutCheckOptions& theOptions;
  std::vector<TLayoutFault>& theFaults;
  TUsedSheets theList;
  std::map<std::int64_t, TDemandCount> thePlaced;
  std::map<std::int64_t, TStockCount> theStock;
  TJsonSums the2D, the1D;
  bool theOnly2D = true;
};

void TOutputJsonCheck::Run(const TKvJson& aDocument) {
  if (!aDocument.is_object()) {
    Fault("json-format", -1, "the document is not a JSON object");
    return;
  }
  std::optional<TJsonReader> lRead;
  try {
    if (aDocument.at("version") != 4) Fault("json-format", -1, "\"version\" is not 4");
    lRead.emplace(JsonUnitsOf(aDocument.at("defaultUnits")));
  } catch (const std::exception& lError) {
    Fault("json-format", -1, fmt::format("the header cannot be read: {}", lError.what()));
    return;
  }
  if (!aDocument.contains("cuttings")) return;  // a document without a result
  const TKvJson& lCuttings = aDocument.at("cuttings");
  if (!lCuttings.is_array()) {
    Fault("json-format", -1, "\"cuttings\" is not an array");
    return;
  }
  for (std::size_t i = 0; i < lCuttings.size(); ++i) {
    const auto lIndex = static_cast<std::int32_t>(i);
    try {
      CheckEntry(lCuttings[i], lIndex, *lRead);
    } catch (const std::exception& lError) {
      Fault("json-format", lIndex, fmt::format("cuttings[{}] cannot be read: {}", i, lError.what()));
    }
  }
  CheckDemand({&theFormats, &theSheets}, thePlaced, theFaults);
  CheckStock({&theFormats, &theSheets}, theStock, theFaults);
  try {
    CheckTotals(aDocument.at("statistics"), *lRead);
  } catch (const std::exception& lError) {
    Fault("json-format", -1, fmt::format("\"statistics\" cannot be read: {}", lError.what()));
  }
}

// The entry's cuts into the rebuilt layout; their total length.
double TOutputJsonCheck::ReadCuts(const TKvJson& aCuts, TUsedSheet& aUsed, std::int32_t aIndex,
                                  const std::string& aLabel, const TJsonReader& aRead) {
  double lCutsLength = 0.0;
  for (const TKvJson& lCutJson : aCuts) {
    TCut* lCut = aUsed.GetStoredCuts().Add(-1);
    const std::string lType = lCutJson.at("type").get<std::string>();
    if (lType == "curve") {
      lCut->SetKind(ckCurve);
      lCut->SetPosXp(ToInt32(aRead.Length(lCutJson, "startXp"), "startXp"));
      lCut->SetPosYp(ToInt32(aRead.Length(lCutJson, "startYp"), "startYp"));
      lCut->SetTarXp(ToInt32(aRead.Length(lCutJson, "endXp"), "endXp"));
      lCut->SetTarYp(ToInt32(aRead.Length(lCutJson, "endYp"), "endYp"));
    } else if (lType != "line") {
      Fault("json-format", aIndex, fmt::format("{}: cut of unknown type \"{}\"", aLabel, lType));
    }
    lCut->SetPosX(ToInt32(aRead.Length(lCutJson, "startX"), "startX"));
    lCut->SetPosY(ToInt32(aRead.Length(lCutJson, "startY"), "startY"));
    lCut->SetTarX(ToInt32(aRead.Length(lCutJson, "endX"), "endX"));
    lCut->SetTarY(ToInt32(aRead.Length(lCutJson, "endY"), "endY"));
    lCut->SetNeedShift(lCutJson.at("needShift").get<bool>());
    lCut->SetShiftDistance(ToInt32(aRead.Length(lCutJson, "shiftDistance"), "shiftDistance"));
    lCutsLength += lCut->CalcLength();
  }
  return lCutsLength;
}

void TOutputJsonCheck::CheckEntry(const TKvJson& aEntry, std::int32_t aIndex, const TJsonReader& aRead) {
  const std::int64_t lStockId = aEntry.at("stockItemId").get<std::int64_t>();
  const std::shared_ptr<ISheet> lSheet = theSheets.GetById(lStockId);
  if (!lSheet) {
    Fault("unknown-stock", aIndex,
          fmt::format("sheet {}: stock {} is not among the stock of the input", aIndex, lStockId));
    return;
  }
  const std::int64_t lQuantity = aEntry.at("quantity").get<std::int64_t>();
  const std::int64_t lStackSize = aEntry.contains("stackSize") ? aEntry.at("stackSize").get<std::int64_t>() : 1;
  const std::int64_t lSheets = lQuantity * lStackSize;
  const std::string lLabel = fmt::format("sheet {} (stock {})", aIndex, lStockId);
  if (lQuantity <= 0 || lStackSize <= 0)
    Fault("sheet-quantity", aIndex, fmt::format("{}: quantity {} x stack size {}", lLabel, lQuantity, lStackSize));

  TUsedSheet& lUsed = *theList.Add(-1);
  lUsed.SetSheet(lSheet);
  lUsed.SetQuantity(ToInt32(std::max<std::int64_t>(lSheets, 1), "quantity"));
  for (const TKvJson& lPiece : aEntry.at("pieces")) {
    const std::int64_t lId = lPiece.at("pieceId").get<std::int64_t>();
    const std::shared_ptr<IFormat> lFormat = theFormats.GetById(lId);
    if (!lFormat) {
      Fault("unknown-piece", aIndex, fmt::format("{}: piece {} is not among the pieces of the input", lLabel, lId));
      continue;
    }
    std::int64_t lRotation = aRead.Rotation(lPiece, "rotation") % 3600;
    if (lRotation < 0) lRotation += 3600;
    const bool lMirrored = lPiece.contains("mirrored") && lPiece.at("mirrored").get<bool>();
    lUsed.GetUsedFormats().Add(lFormat, ToInt32(aRead.Length(lPiece, "x"), "x"),
                               ToInt32(aRead.Length(lPiece, "y"), "y"), static_cast<std::uint16_t>(lRotation),
                               lMirrored);
    const TKvJson& lBox = lPiece.at("bbox");
    if (aRead.Length(lBox, "length") != lFormat->GetTotalLength() ||
        aRead.Length(lBox, "width") != lFormat->GetTotalWidth()) {
      Fault("piece-bbox", aIndex,
            fmt::format("{}: piece {} reports a bbox that is not its cutting size {} x {}", lLabel, lId,
                        lFormat->GetTotalLength(), lFormat->GetTotalWidth()));
    }
  }
  const double lCutsLength = ReadCuts(aEntry.at("cuts"), lUsed, aIndex, lLabel, aRead);

  // The figures of one stock item, as far as the entry reports them evenly over its sheets.
  const TKvJson& lStatistics = aEntry.at("statistics");
  const bool l2D = lStatistics.contains("2d");
  const TKvJson& lFigures = lStatistics.at(l2D ? "2d" : "1d");
  TJsonSums& lSums = l2D ? the2D : the1D;
  theOnly2D = theOnly2D && l2D;
  const auto lPerSheet = [&](const char* aKey, std::int64_t aValue) {
    if (lSheets > 0 && aValue % lSheets != 0)
      Fault("sheet-figures", aIndex,
            fmt::format("{}: {} {} is not a multiple of its {} sheets", lLabel, aKey, aValue, lSheets));
    return lSheets > 0 ? aValue / lSheets : aValue;
  };
  std::optional<TLayoutSheetFigures> lOne;
  if (l2D) {
    const std::int64_t lTotal = aRead.Field(lFigures, "field"), lUsedField = aRead.Field(lFigures, "usedField");
    const std::int64_t lWaste = aRead.Field(lFigures, "wasteField"), lUnused = aRead.Field(lFigures, "unusedField");
    lSums.Total += lTotal;
    lSums.Used += lUsedField;
    lSums.Wasted += lWaste;
    lSums.Recyclable += lUnused;
    lSums.Technological += aRead.Field(lFigures, "technologicalWasteField");
    lSums.Edging += aRead.Field(lFigures, "edgingWasteField");
    lSums.Kerf += aRead.Field(lFigures, "kerfWasteField");
    lOne = TLayoutSheetFigures{lPerSheet("field", lTotal), lPerSheet("usedField", lUsedField),
                               lPerSheet("wasteField", lWaste), lPerSheet("unusedField", lUnused)};
  } else {
    const std::int64_t lTotal = aRead.Length(lFigures, "length"), lUsedLength = aRead.Length(lFigures, "usedLength");
    const std::int64_t lWaste = aRead.Length(lFigures, "wasteLength");
    const std::int64_t lUnused = aRead.Length(lFigures, "unusedLength");
    lSums.Total += lTotal;
    lSums.Used += lUsedLength;
    lSums.Wasted += lWaste;
    lSums.Recyclable += lUnused;
    // A piece uses the material under its outline: two mitred neighbours sharing their slanted cut overlap in
    // their nominal lengths, not in their outlines.
    const std::int64_t lPieces = lSheet->GetWidth() > 0 ? lUsed.GetUsedFormats().CalcField() / lSheet->GetWidth() : 0;
    if (lTotal != std::int64_t{lSheet->GetLength()} * lSheets || lUsedLength != lPieces * lSheets) {
      Fault("sheet-figures", aIndex,
            fmt::format("{}: length {} and used length {} are not those of {} bars of {} "
                        "with pieces taking {}",
                        lLabel, lTotal, lUsedLength, lSheets, lSheet->GetLength(), lPieces));
    }
    if (lUsedLength + lWaste + lUnused != lTotal || lWaste < 0) {
      Fault("sheet-figures", aIndex,
            fmt::format("{}: used {} + waste {} + unused {} = {} do not make up its length {}", lLabel, lUsedLength,
                        lWaste, lUnused, lUsedLength + lWaste + lUnused, lTotal));
    }
  }
  const std::int64_t lCutCount = lFigures.at("cutCount").get<std::int64_t>();
  const double lReportedCutsLength = aRead.LengthF(lFigures, "cutsLength");
  lSums.CutCount += lCutCount;
  lSums.CutsLength += lReportedCutsLength;
  const std::int64_t lStoredCuts = lUsed.GetStoredCuts().Count();
  if (lCutCount != lStoredCuts * lSheets) {
    Fault(
        "sheet-cut-figures", aIndex,
        fmt::format("{}: reports {} cuts, it lists {} for each of {} sheets", lLabel, lCutCount, lStoredCuts, lSheets));
  }
  if (!LengthsClose(lReportedCutsLength, lCutsLength * static_cast<double>(lSheets),
                    (1.0 + 1e-9 * lCutsLength) * static_cast<double>(std::max<std::int64_t>(lSheets, 1)) *
                        static_cast<double>(std::max<std::int64_t>(lStoredCuts, 1)))) {
    Fault("sheet-cut-figures", aIndex,
          fmt::format("{}: reports a cut length of {:.2f}, its cuts run {:.2f} on each "
                      "of {} sheets",
                      lLabel, lReportedCutsLength, lCutsLength, lSheets));
  }

  TSheetCheck lCheck(theOptions, lUsed, aIndex, theFaults);
  if (IsStripRollMaterial(lSheet->GetMaterial()))
    for (TRestArea& lRest : RestAreasOf(aEntry.at("rest"), aRead)) lCheck.AddRest(std::move(lRest));
  lCheck.Run(lOne ? &*lOne : nullptr);
  CheckRest(aEntry.at("rest"), lUsed, aIndex, aRead);
  CountPlacements(lUsed, aIndex, lSheets, thePlaced);
  CountStock(lUsed, lSheets, theStock);
}

void TOutputJsonCheck::CheckRest(const TKvJson& aRest, TUsedSheet& aUsed, std::int32_t aIndex,
                                 const TJsonReader& aRead) {
  const ISheet& lSheet = *aUsed.GetSheet();
  const std::string lLabel = fmt::format("sheet {} (stock {})", aIndex, lSheet.GetId());
  const TBox lSheetBox{0, 0, lSheet.GetLength(), lSheet.GetWidth()};
  const std::shared_ptr<IMaterial> lMaterial = lSheet.GetMaterial();
  std::vector<TRegion> lPieces;
  const TUsedFormats& lFormats = aUsed.GetUsedFormats();
  for (std::int32_t p = 0; p < lFormats.Count(); ++p) {
    try {
      const TRectBounds lBounds = lFormats.CalcItemBounds(lMaterial, p);
      TRegion lRegion = TRegion::Rect({lBounds.Left, lBounds.Top, lBounds.Right, lBounds.Bottom});
      if (IsTrueShapeMode(lMaterial) && !lFormats.IsItemBoundsExact(p)) {
        lRegion.Exact = false;
        lRegion.Paths = PathsOf(lFormats.GetItemOutline(lMaterial, p));
      }
      lPieces.push_back(std::move(lRegion));
    } catch (const std::exception&) {
      // Reported by the layout check.
    }
  }
  std::vector<TRegion> lSeen;
  for (std::size_t w = 0; w < aRest.size(); ++w) {
    const TKvJson& lRect = aRest[w];
    const std::int64_t lX = aRead.Length(lRect, "x"), lY = aRead.Length(lRect, "y");
    const std::int64_t lLength = aRead.Length(lRect, "length"), lWidth = aRead.Length(lRect, "width");
    TBox lBox{lX, lY, lX + lLength, lY + lWidth};
    const std::string lName = fmt::format("{}: rest {} at {}", lLabel, w, BoxText(lBox));
    lRect.at("identifier").get<std::string>();
    const bool lUsable = lRect.at("usable").get<bool>();
    // A rest of a bar with slanted ends lies where its outline does: a slant leans out of its corner.
    TRegion lRegion = TRegion::Rect(lBox);
    if (lRect.contains("shapeType") && lRect.at("shapeType") == "linear") {
      const TKvJson& lShape = lRect.at("shape");
      lRegion = {
          false, lBox,
          PathsOf(Build1DShape(static_cast<double>(lLength), static_cast<double>(lWidth),
                               aRead.Radians(lShape, "leftAngle"), aRead.Radians(lShape, "rightAngle"), 0.0, false),
                  lX, lY)};
      lRegion.Box = lBox = PathsBounds(lRegion.Paths);
    }
    if (lBox.Empty() || !Contains(lSheetBox, lBox))
      Fault("waste-outside-sheet", aIndex,
            fmt::format("{} is empty or lies outside the sheet {}", lName, BoxText(lSheetBox)));
    const std::vector<TBox> lHoles =
        lUsable && !lRect.contains("shape") ? HoleBoxes(lRect, lBox, aRead) : std::vector<TBox>{};
    CheckRegionHoles(lName, lBox, lHoles,
                     [&](const std::string& aRule, const std::string& aText) { Fault(aRule, aIndex, aText); });
    if (!lHoles.empty()) lRegion = RegionLessHoles(lBox, lHoles);
    for (std::size_t v = 0; v < lSeen.size(); ++v) {
      double lArea = 0.0;
      if (Overlap(lSeen[v], lRegion, theOptions.AreaTolerance, lArea))
        Fault("wastes-overlap", aIndex, fmt::format("{} overlaps rest {} at {}", lName, v, BoxText(lSeen[v].Box)));
    }
    lSeen.push_back(lRegion);
    // A shaped remnant's outline is its own; only plain ones are held against the pieces here.
    if (!lRect.contains("shape")) {
      for (std::size_t p = 0; p < lPieces.size(); ++p) {
        double lArea = 0.0;
        if (Overlap(lPieces[p], lRegion, theOptions.AreaTolerance, lArea))
          Fault("waste-overlaps-piece", aIndex, fmt::format("{} overlaps placement {} by {:.0f}", lName, p, lArea));
      }
    }
    if (!lUsable) {
      if (lRect.contains("holes") || lRect.contains("defects"))
        Fault("json-format", aIndex, fmt::format("{} is not usable but lists holes or defects", lName));
      continue;
    }
    lRect.at("holes").get<TKvJson::array_t>();
    std::vector<TBox> lListed;
    for (const TKvJson& lDefect : lRect.at("defects")) {
      const std::int64_t lDx = aRead.Length(lDefect, "x"), lDy = aRead.Length(lDefect, "y");
      lListed.push_back({lDx, lDy, lDx + aRead.Length(lDefect, "length"), lDy + aRead.Length(lDefect, "width")});
    }
    const std::vector<TBox> lExpected = ClippedDefects(lSheet, lBox);
    const auto lText = [](const std::vector<TBox>& aBoxes) {
      std::string lResult;
      for (const TBox& lBox : aBoxes) lResult += (lResult.empty() ? "" : ", ") + BoxText(lBox);
      return "[" + lResult + "]";
    };
    if (lText(lListed) != lText(lExpected)) {
      Fault("remnant-defects", aIndex,
            fmt::format("{} lists the defects {}; the stock's defects over it are {}", lName, lText(lListed),
                        lText(lExpected)));
    }
  }
}

void TOutputJsonCheck::CheckTotals(const TKvJson& aStatistics, const TJsonReader& aRead) {
  const auto lInteger = [&](const char* aName, std::int64_t aReported, std::int64_t aSum) {
    if (aReported != aSum)
      Fault("list-totals", -1,
            fmt::format("the document reports {} {}, its entries sum to {}", aName, aReported, aSum));
  };
  const auto lLength = [&](const char* aName, double aReported, double aSum) {
    if (!LengthsClose(aReported, aSum, 1.0 + 1e-9 * std::fabs(aSum)))
      Fault("list-totals", -1,
            fmt::format("the document reports {} {:.2f}, its entries sum to {:.2f}", aName, aReported, aSum));
  };
  const TKvJson& l2D = aStatistics.at("2d");
  // Fields are rounded to whole units once per member, so the sums may differ by one unit per entry.
  const auto lField = [&](const char* aName, std::int64_t aReported, std::int64_t aSum) {
    if (std::llabs(aReported - aSum) > static_cast<std::int64_t>(theList.Count()) + 1) lInteger(aName, aReported, aSum);
  };
  lField("2d field", aRead.Field(l2D, "field"), the2D.Total);
  lField("2d used field", aRead.Field(l2D, "usedField"), the2D.Used);
  lField("2d waste field", aRead.Field(l2D, "wasteField"), the2D.Wasted);
  lField("2d unused field", aRead.Field(l2D, "unusedField"), the2D.Recyclable);
  if (theOnly2D) {
    lField("technological waste field", aRead.Field(l2D, "technologicalWasteField"), the2D.Technological);
    lField("edging waste field", aRead.Field(l2D, "edgingWasteField"), the2D.Edging);
    lField("kerf waste field", aRead.Field(l2D, "kerfWasteField"), the2D.Kerf);
  }
  lInteger("2d cut count", l2D.at("cutCount").get<std::int64_t>(), the2D.CutCount);
  lLength("2d cuts length", aRead.LengthF(l2D, "cutsLength"), the2D.CutsLength);
  const TKvJson& l1D = aStatistics.at("1d");
  lField("1d length", aRead.Length(l1D, "length"), the1D.Total);
  lField("1d used length", aRead.Length(l1D, "usedLength"), the1D.Used);
  lField("1d waste length", aRead.Length(l1D, "wasteLength"), the1D.Wasted);
  lField("1d unused length", aRead.Length(l1D, "unusedLength"), the1D.Recyclable);
  lInteger("1d cut count", l1D.at("cutCount").get<std::int64_t>(), the1D.CutCount);
  lLength("1d cuts length", aRead.LengthF(l1D, "cutsLength"), the1D.CutsLength);
}

}  // namespace

std::vector<TLayoutFault> TLayoutChecker::CheckOutputJson(const std::string& aJsonText) const {
  if (!theFormats || !theSheets)
    throw std::logic_error("The layout checker has no pieces and stock to read a document on");
  std::vector<TLayoutFault> lFaults;
  TKvJson lDocument;
  try {
    lDocument = TKvJsonText::Parse(aJsonText);
  } catch (const std::exception& lError) {
    lFaults.push_back({"json-format", -1, "the text is not JSON: " + ErrorText(lError)});
    return lFaults;
  }
  TOutputJsonCheck(*theFormats, *theSheets, theOptions, lFaults).Run(lDocument);
  return lFaults;
}

std::string LayoutFaultsText(const std::vector<TLayoutFault>& aFaults) {
  if (aFaults.empty()) return "no faults";
  std::string lText;
  for (const TLayoutFault& lFault : aFaults) lText += lFault.Rule + ": " + lFault.Text + "\n";
  return lText;
}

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

void CheckPublishedLayout(TUsedSheet& aLayout) {
  // Without a stock sheet there is nothing to hold the layout against.
  if (!aLayout.GetSheet()) return;
  std::vector<TLayoutFault> lFaults;
  try {
    TLayoutCheckOptions lOptions;
    // The algorithms that plan by the device's cut rules. Stripes keep the distances, sizes, edge distances and
    // the cut depth, but lay their stripes in the device's strip direction and do not limit cut lengths.
    if (aLayout.GetAlgorithmName() == "guillotine2D") lOptions.CutRules = LayoutCutRulesOf(*aLayout.GetSheet());
    if (aLayout.GetAlgorithmName() == "stripes") {
      TLayoutCutRules lRules = LayoutCutRulesOf(*aLayout.GetSheet());
      lRules.FirstCutDirection = cdAny;
      lRules.MaxVerticalCutLength = lRules.MaxHorizontalCutLength = 0;
      lOptions.CutRules = lRules;
    }
    lFaults = TLayoutChecker(lOptions).CheckSheet(aLayout);
  } catch (const std::exception& lError) {
    lFaults.push_back({"check-error", 0, "the layout cannot be checked: " + ErrorText(lError)});
  }
  if (lFaults.empty()) return;
  std::string lReport = "Layout check: a published layout breaks the rules\n" + LayoutFaultsText(lFaults);
  try {
    lReport += PublishedLayoutText(aLayout);
  } catch (const std::exception& lError) {
    lReport += "(the layout cannot be written out: " + ErrorText(lError) + ")\n";
  }
  std::fputs(lReport.c_str(), stderr);
  std::fflush(stderr);
  std::abort();
}
