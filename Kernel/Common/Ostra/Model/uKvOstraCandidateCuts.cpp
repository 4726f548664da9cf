// The cuts, the waste and the free rectangles of a candidate, and the edging strips along the sheet's sides.
#include "Ostra/Model/uKvOstraCandidate.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "Ostra/Model/uKvOstraCandidateDetail.h"
#include "uZrExceptions.h"

using namespace ostra::candidate_detail;

// --- Cuts, waste and free rectangles ---

TKvCut* TKvOstraCandidate::AddCut(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aLength,
                                  TCutDirection aDirection) {
  if (aDirection != cdHorizontal && aDirection != cdVertical) throw Exception("Unexpected cut direction!");
  // This comes before any list is changed, because RecordCutPoints below writes into cuts already
  // held by the candidate as well as into the new one.
  UnshareCuts();
  auto* lCut = new TKvCut(aPosX, aPosY, aDirection, aLength);
  // thePosX and thePosY stay in the candidate's own coordinates, which all overlap and neighbour
  // tests use. Only the physical position takes the shift of the current segment.
  if (theSegment) {
    lCut->thePhysPosX = aPosX + theSegment->theShiftDeltaX;
    lCut->thePhysPosY = aPosY + theSegment->theShiftDeltaY;
  }
  RecordCutPoints(*lCut);
  // The index is the cut's place in theCuts, so it has to be read before the push.
  lCut->theIndex = static_cast<std::int32_t>(theCuts.size());
  theCuts.push_back(lCut);
  (aDirection == cdHorizontal ? theHorzCuts : theVertCuts).push_back(lCut);
  const TKvConfiguration& c = Cfg();
  theCutsLength += aLength;
  // The kerf turns material into loss: a cut of length 2000 with a kerf of 4 adds 8000 to
  // theWastedField. The product is formed in 64 bits. The same area is charged below for its
  // material and its disposal, on top of the price for the cut length.
  const std::int64_t lKerfArea = static_cast<std::int64_t>(aLength) * c.Kerf;
  theWastedField += lKerfArea;
  const double a = static_cast<double>(lKerfArea) / cSquareMetre;
  theCost += aLength / cMetre * c.CutCostPerMeter + a * c.PricePerSqM + a * c.WeightOfSqM * c.UtilizationCostPerKg;
  return lCut;
}

// Notes where the new cut meets cuts of the other direction, on whichever cut is being touched. A
// cut's position is the top left corner of its kerf, so a neighbour that starts behind a cut lies
// one kerf further on, while one that ends at a cut ends exactly at its position.
void TKvOstraCandidate::RecordCutPoints(TKvCut& aCut) {
  const std::int32_t k = Cfg().Kerf;
  if (aCut.theDirection == cdVertical) {
    const std::int32_t x = aCut.thePosX, y0 = aCut.thePosY, y1 = y0 + aCut.theLength;
    for (TKvCut* h : theHorzCuts) {
      if (x >= h->thePosX && x < h->thePosX + h->theLength) {
        // The new vertical cut starts directly below h. With a kerf of 4 and h at Y 100, that
        // means y0 is 104.
        if (h->thePosY == y0 - k) h->AddPointX(x, clBottom);
        if (y1 == h->thePosY) h->AddPointX(x, clTop);
      }
      // Here the roles are swapped: h starts or ends at the new cut, so the point goes on the new
      // cut. The range is half open, so a horizontal cut at y1 does not count.
      if (h->thePosY >= y0 && h->thePosY < y1) {
        if (x == h->thePosX - k) aCut.AddPointY(h->thePosY, clRight);
        if (x == h->thePosX + h->theLength) aCut.AddPointY(h->thePosY, clLeft);
      }
    }
    return;
  }
  const std::int32_t y = aCut.thePosY, x0 = aCut.thePosX, x1 = x0 + aCut.theLength;
  for (TKvCut* v : theVertCuts) {
    if (y >= v->thePosY && y < v->thePosY + v->theLength) {
      if (v->thePosX == x0 - k) v->AddPointY(y, clRight);
      if (v->thePosX == x1) v->AddPointY(y, clLeft);
    }
    if (v->thePosX >= x0 && v->thePosX < x1) {
      if (v->thePosY - k == y) aCut.AddPointX(v->thePosX, clBottom);
      if (v->thePosY + v->theLength == y) aCut.AddPointX(v->thePosX, clTop);
    }
  }
}

bool TKvOstraCandidate::SatisfiesMinCutWidth(std::int32_t aLength, std::int32_t aWidth) const {
  if (aLength < 1 || aWidth < 1) return false;
  const std::int32_t m = Cfg().MinCutWidth;
  return m < 1 || (aLength >= m && aWidth >= m);
}

// Books a rectangle as plain or reusable waste and returns what AppendWaste gives, or -1 with
// nothing changed if the rectangle is too small. Note that the width comes before the length in
// the parameters. It does not check that the place is free; callers do that with IsRectFree first.
std::int32_t TKvOstraCandidate::RecordWaste(std::int32_t aPosX, std::int32_t aPosY, bool aForcePlain,
                                            std::int32_t aWidth, std::int32_t aLength) {
  if (!SatisfiesMinCutWidth(aLength, aWidth)) return -1;
  const TKvConfiguration& c = Cfg();
  TKvWaste lWaste{aPosX, aPosY, aLength, aWidth, aPosX, aPosY};
  if (theSegment) {
    lWaste.PhysPosX += theSegment->theShiftDeltaX;
    lWaste.PhysPosY += theSegment->theShiftDeltaY;
  }
  const std::int64_t A = static_cast<std::int64_t>(aLength) * aWidth;
  const double a = static_cast<double>(A) / cSquareMetre;
  // Plain waste counts in both theWasteField and theWastedField, where the second also holds the
  // kerf areas. Reusable waste goes into neither, only into theRecyclableWasteField.
  if (aForcePlain || !IsReusableWasteRect(aPosX, aPosY, aWidth, aLength)) {
    theWasteField += A;
    theWastedField += A;
    theCost += a * c.PricePerSqM + a * c.WeightOfSqM * c.UtilizationCostPerKg;
    return AppendWaste(theWaste, lWaste);
  }
  std::int64_t lClusterArea = 0;
  const std::int32_t lClusters = CountDefectClusters(TRect{aPosX, aPosY, aLength, aWidth}, lClusterArea);
  double lValue = 0, lCost = 0;
  CalcReusableWasteValue(lClusters, static_cast<double>(lClusterArea) / cSquareMetre, a, lValue, lCost);
  theIncome += lValue;
  theCost += lCost + c.ReuseCost;
  // Keeps the sum of the costs that reusable waste has added to theCost, so both lines must change
  // together.
  theReuseCostOffset += lCost + c.ReuseCost;
  theRecyclableWasteField += A;
  return AppendWaste(theRecyclableWaste, lWaste);
}

// Groups the defects inside the rectangle into clusters and returns their number. aArea receives
// the summed area of the clusters' bounding boxes, which can exceed the area of the defects
// themselves. It is set to 0 before the early exit, so the caller can always use it.
std::int32_t TKvOstraCandidate::CountDefectClusters(const TRect& aRect, std::int64_t& aArea) const {
  aArea = 0;
  const TKvConfiguration& c = Cfg();
  if (!c.HasDefects) return 0;
  // Without a threshold of its own, the shortest reusable side serves as the joining distance. At
  // 0, only clips that touch or overlap are joined.
  const std::int64_t d = std::max(c.DefectClusterThreshold < 1 ? c.MinRecycleShorterDim : c.DefectClusterThreshold, 0);
  std::vector<TKvDefect> lClips;
  for (const TKvDefect& lDefect : c.Defects) {
    const TKvDefect lClip{std::max(lDefect.MinX, aRect.X), std::max(lDefect.MinY, aRect.Y),
                          std::min(lDefect.MaxX, aRect.X + aRect.L), std::min(lDefect.MaxY, aRect.Y + aRect.W)};
    // A defect that merely touches the rectangle's edge gives a clip without area and is dropped.
    if (lClip.MinX < lClip.MaxX && lClip.MinY < lClip.MaxY) lClips.push_back(lClip);
  }
  std::vector<std::size_t> lParent(lClips.size());
  std::iota(lParent.begin(), lParent.end(), std::size_t{0});
  // Finds the representative of a group and shortens the parent chain on the way. Grouping is
  // transitive: if A is near B and B near C, all three share a root even when A and C are far
  // apart.
  const auto lFind = [&](std::size_t i) {
    while (lParent[i] != i) i = lParent[i] = lParent[lParent[i]];
    return i;
  };
  for (std::size_t i = 0; i < lClips.size(); ++i)
    for (std::size_t j = i + 1; j < lClips.size(); ++j) {
      const TKvDefect &a = lClips[i], &b = lClips[j];
      // The gap along an axis is 0 when the clips overlap on it. Gaps of 3 and 4 give 9 + 16 = 25,
      // so the two clips are joined when d is 5 or more. Comparing squares avoids a root.
      const std::int64_t gx = std::max<std::int64_t>({0, std::int64_t{b.MinX} - a.MaxX, std::int64_t{a.MinX} - b.MaxX});
      const std::int64_t gy = std::max<std::int64_t>({0, std::int64_t{b.MinY} - a.MaxY, std::int64_t{a.MinY} - b.MaxY});
      if (gx * gx + gy * gy <= d * d) lParent[lFind(i)] = lFind(j);
    }
  // lRoots and lBoxes run in parallel: the box at an index belongs to the root at the same index.
  // Clips (0,0)-(10,10) and (12,12)-(20,20) in one cluster give a box of 20 by 20, thus an area of
  // 400.
  std::vector<TKvDefect> lBoxes;
  std::vector<std::size_t> lRoots;
  for (std::size_t i = 0; i < lClips.size(); ++i) {
    const std::size_t lRoot = lFind(i);
    const auto lAt = std::find(lRoots.begin(), lRoots.end(), lRoot);
    if (lAt == lRoots.end()) {
      lRoots.push_back(lRoot);
      lBoxes.push_back(lClips[i]);
      continue;
    }
    TKvDefect& lBox = lBoxes[static_cast<std::size_t>(lAt - lRoots.begin())];
    lBox = {std::min(lBox.MinX, lClips[i].MinX), std::min(lBox.MinY, lClips[i].MinY),
            std::max(lBox.MaxX, lClips[i].MaxX), std::max(lBox.MaxY, lClips[i].MaxY)};
  }
  for (const TKvDefect& lBox : lBoxes)
    aArea += static_cast<std::int64_t>(lBox.MaxX - lBox.MinX) * (lBox.MaxY - lBox.MinY);
  return static_cast<std::int32_t>(lBoxes.size());
}

bool TKvOstraCandidate::IsRectFree(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aWidth,
                                   std::int32_t aLength) const {
  const TKvConfiguration& c = Cfg();
  if (!SatisfiesMinCutWidth(aLength, aWidth)) return false;
  // The edges are held in 64 bits so that position plus size cannot overflow. A rectangle is free
  // only if it also meets the minimum cut width, lies within the sheet and overlaps no cut, waste
  // or piece. Defects play no part here.
  const std::int64_t l = aPosX, t = aPosY, r = l + aLength, b = t + aWidth;
  if (l < 0 || t < 0 || r > c.SheetLength || b > c.SheetWidth) return false;
  for (const TKvCut* lCut : theCuts) {
    const std::int64_t x = lCut->thePosX, y = lCut->thePosY;
    const bool h = lCut->theDirection == cdHorizontal;
    // A cut occupies its length along its direction and one kerf across it.
    if (Overlaps(l, t, r, b, x, y, x + (h ? lCut->theLength : c.Kerf), y + (h ? c.Kerf : lCut->theLength)))
      return false;
  }
  for (const auto* lList : {&theWaste, &theRecyclableWaste})
    for (const TKvWaste& w : *lList)
      if (Overlaps(l, t, r, b, w.PosX, w.PosY, std::int64_t{w.PosX} + w.Length, std::int64_t{w.PosY} + w.Width))
        return false;
  for (const TKvOstraCandidatePiece& p : thePieces)
    if (Overlaps(l, t, r, b, p.GetPosX(), p.GetPosY(), std::int64_t{p.GetPosX()} + p.GetLength(),
                 std::int64_t{p.GetPosY()} + p.GetWidth()))
      return false;
  return true;
}

// Takes length before width, unlike IsRectFree and IsReusableWasteRect. The comparisons are
// strict, so a rectangle that only shares an edge with a defect does not intersect it.
bool TKvOstraCandidate::IntersectsDefect(std::int32_t aX, std::int32_t aY, std::int32_t aLength,
                                         std::int32_t aWidth) const {
  for (const TKvDefect& d : Cfg().Defects)
    if (aX < d.MaxX && d.MinX < std::int64_t{aX} + aLength && aY < d.MaxY && d.MinY < std::int64_t{aY} + aWidth)
      return true;
  return false;
}

bool TKvOstraCandidate::IsReusableWasteRect(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aWidth,
                                            std::int32_t aLength) const {
  const TKvConfiguration& c = Cfg();
  if (!c.ReuseWaste) return false;
  // The limits apply to the longer and shorter side, so turning the rectangle makes no difference.
  // With minimums of 500 and 200, a rectangle of 900 by 180 fails on its shorter side. A maximum
  // of 0 or less sets no limit.
  const std::int32_t lLonger = std::max(aWidth, aLength), lShorter = std::min(aWidth, aLength);
  if (lLonger < c.MinRecycleLongerDim || lShorter < c.MinRecycleShorterDim) return false;
  if (c.MaxRecycleLongerDim > 0 && lLonger > c.MaxRecycleLongerDim) return false;
  if (c.MaxRecycleShorterDim > 0 && lShorter > c.MaxRecycleShorterDim) return false;
  return c.AllowDefectsInReusables || !IntersectsDefect(aPosX, aPosY, aLength, aWidth);
}

// aY must equal the cut's own position, not just fall within its kerf, while aX may lie anywhere
// along the cut except at its end point. The result is null if no cut matches.
TKvCut* TKvOstraCandidate::FindHorzCutAt(std::int32_t aX, std::int32_t aY) const {
  for (TKvCut* h : theHorzCuts)
    if (h->thePosY == aY && h->thePosX <= aX && aX < std::int64_t{h->thePosX} + h->theLength) return h;
  return nullptr;
}

TKvCut* TKvOstraCandidate::FindVertCutAt(std::int32_t aX, std::int32_t aY) const {
  for (TKvCut* v : theVertCuts)
    if (v->thePosX == aX && v->thePosY <= aY && aY < std::int64_t{v->thePosY} + v->theLength) return v;
  return nullptr;
}

void TKvOstraCandidate::UpdateSegmentBorderCuts(TKvSegment& aSegment) const {
  const std::int32_t k = Cfg().Kerf, x = aSegment.thePosX, y = aSegment.thePosY;
  // The middle of each side is probed, so a cut need only pass there to be found as the border.
  // For a segment at X 104 with a kerf of 4, the left cut is sought at 100. A side without such a
  // cut gets null.
  const std::int32_t lMidX = x + aSegment.theLength / 2, lMidY = y + aSegment.theWidth / 2;
  aSegment.theLeftCut = FindVertCutAt(x - k, lMidY);
  aSegment.theTopCut = FindHorzCutAt(lMidX, y - k);
  aSegment.theRightCut = FindVertCutAt(x + aSegment.theLength, lMidY);
  aSegment.theBottomCut = FindHorzCutAt(lMidX, y + aSegment.theWidth);
}

void TKvOstraCandidate::RecalcFields() {
  theWasteField = 0;
  for (const TKvWaste& w : theWaste) theWasteField += static_cast<std::int64_t>(w.Length) * w.Width;
  theRecyclableWasteField = 0;
  for (const TKvWaste& w : theRecyclableWaste) theRecyclableWasteField += static_cast<std::int64_t>(w.Length) * w.Width;
  // Rebuilds the areas and the cut length from the lists by the same rules as AddCut and
  // RecordWaste: plain waste plus kerf is lost, reusable waste is not. Cost and income are left as
  // they are.
  theWastedField = theWasteField;
  theCutsLength = 0;
  for (const TKvCut* lCut : theCuts) {
    theWastedField += static_cast<std::int64_t>(lCut->theLength) * Cfg().Kerf;
    theCutsLength += lCut->theLength;
  }
}

bool TKvOstraCandidate::AllPartsSatisfyMinCutWidth() const {
  for (const TKvOstraCandidatePiece& p : thePieces)
    if (!SatisfiesMinCutWidth(p.GetLength(), p.GetWidth())) return false;
  for (const auto* lList : {&theWaste, &theRecyclableWaste})
    for (const TKvWaste& w : *lList)
      if (!SatisfiesMinCutWidth(w.Length, w.Width)) return false;
  if (theSegment && !SatisfiesMinCutWidth(theSegment->theLength, theSegment->theWidth)) return false;
  for (const auto& lSegment : theSegments)
    if (!SatisfiesMinCutWidth(lSegment->theLength, lSegment->theWidth)) return false;
  return true;
}

// --- Edging strips ---

bool TKvOstraCandidate::LeftStripOpen() const { return Cfg().EdgingLeft > 0 && !Cfg().EdgingFullLeftTopCuts; }

// With full left and top cuts, AddEdgingCuts makes these two strips itself, so they are not open
// to be joined to a rectangle later. The cutting mode is not tested here; the callers compare it
// with ecOptimal first.
bool TKvOstraCandidate::TopStripOpen() const { return Cfg().EdgingTop > 0 && !Cfg().EdgingFullLeftTopCuts; }

// Widens a span that borders on an edging strip so that it takes in the strip and its kerf. With a
// kerf of 4 and a left strip of 10, a span at 14 of length 100 becomes one at 0 of length 114. Its
// end stays at 114, so the test for the right side still holds afterwards.
void TKvOstraCandidate::ExtendXToEdging(std::int32_t& aX, std::int32_t& aLength) const {
  const TKvConfiguration& c = Cfg();
  if (c.EdgingCuts != ecOptimal) return;
  if (LeftStripOpen() && aX == c.Kerf + c.EdgingLeft) {
    aLength += aX;
    aX = 0;
  }
  if (c.EdgingRight > 0 && aX + aLength == c.SheetLength - c.EdgingRight - c.Kerf) aLength = c.SheetLength - aX;
}

void TKvOstraCandidate::ExtendYToEdging(std::int32_t& aY, std::int32_t& aWidth) const {
  const TKvConfiguration& c = Cfg();
  if (c.EdgingCuts != ecOptimal) return;
  if (TopStripOpen() && aY == c.Kerf + c.EdgingTop) {
    aWidth += aY;
    aY = 0;
  }
  if (c.EdgingBottom > 0 && aY + aWidth == c.SheetWidth - c.EdgingBottom - c.Kerf) aWidth = c.SheetWidth - aY;
}

TKvOstraCandidate::TRect TKvOstraCandidate::ExtendRectToEdging(TRect aRect) const {
  ExtendXToEdging(aRect.X, aRect.L);
  ExtendYToEdging(aRect.Y, aRect.W);
  return aRect;
}

TKvWaste TKvOstraCandidate::GetWasteRectWithEdging(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aLength,
                                                   std::int32_t aWidth) const {
  const TRect r = ExtendRectToEdging(TRect{aPosX, aPosY, aLength, aWidth});
  // The physical position is left at 0; only the position on the sheet and the size are filled in.
  return TKvWaste{r.X, r.Y, r.L, r.W, 0, 0};
}

bool TKvOstraCandidate::CanClassifyWasteWithEdging(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aLength,
                                                   std::int32_t aWidth) const {
  const TRect r = ExtendRectToEdging(TRect{aPosX, aPosY, aLength, aWidth});
  return IsReusableWasteRect(r.X, r.Y, r.W, r.L);
}

// Makes one strip and the cut on its inner side, then enters that cut as the border of the current
// segment, so theSegment must be set. On a sheet 1000 long with a right strip of 10 and a kerf of
// 4, the strip starts at 990 and the cut at 986.
void TKvOstraCandidate::MakeEdgingCut(std::int32_t aSide, std::int32_t aStart, std::int32_t aSpan) {
  const TKvConfiguration& c = Cfg();
  TRect r;
  switch (aSide) {
    case 0: r = {0, aStart, c.EdgingLeft, aSpan}; break;
    case 1: r = {aStart, 0, aSpan, c.EdgingTop}; break;
    case 2: r = {c.SheetLength - c.EdgingRight, aStart, c.EdgingRight, aSpan}; break;
    case 3: r = {aStart, c.SheetWidth - c.EdgingBottom, aSpan, c.EdgingBottom}; break;
    default: throw Exception("Unknown cut position!");
  }
  // This test has to precede RecordWaste, since the strip would afterwards collide with its own
  // waste entry.
  if (!IsRectFree(r.X, r.Y, r.W, r.L))
    throw EArgumentException(fmt::format("Edging rectangle ({},{} {}x{}) is not materializable", r.X, r.Y, r.L, r.W));
  if (RecordWaste(r.X, r.Y, false, r.W, r.L) < 0)
    throw EArgumentException(fmt::format("Edging rectangle ({},{} {}x{}) violates MinCutSize", r.X, r.Y, r.L, r.W));
  TKvCut* lCut = nullptr;
  if (aSpan > 0) {
    switch (aSide) {
      case 0: lCut = AddCut(c.EdgingLeft, aStart, aSpan, cdVertical); break;
      case 1: lCut = AddCut(aStart, c.EdgingTop, aSpan, cdHorizontal); break;
      case 2: lCut = AddCut(c.SheetLength - c.EdgingRight - c.Kerf, aStart, aSpan, cdVertical); break;
      default: lCut = AddCut(aStart, c.SheetWidth - c.EdgingBottom - c.Kerf, aSpan, cdHorizontal); break;
    }
  }
  if (lCut == nullptr) throw EArgumentException("Edging cut is not materializable");
  TKvCut*& lBorder = aSide == 0   ? theSegment->theLeftCut
                     : aSide == 1 ? theSegment->theTopCut
                     : aSide == 2 ? theSegment->theRightCut
                                  : theSegment->theBottomCut;
  lBorder = lCut;
}

void TKvOstraCandidate::AddEdgingCuts() {
  const TKvConfiguration& c = Cfg();
  const std::int32_t L = c.SheetLength, W = c.SheetWidth;
  // These bounds enclose the area inside the strips and their kerfs. A side without edging falls
  // back to the sheet's edge, so neighbouring strips then run right up to it.
  const std::int32_t xL = c.EdgingLeft > 0 ? c.EdgingLeft + c.Kerf : 0;
  const std::int32_t xR = c.EdgingRight > 0 ? L - c.EdgingRight - c.Kerf : L;
  const std::int32_t yT = c.EdgingTop > 0 ? c.EdgingTop + c.Kerf : 0;
  const std::int32_t yB = c.EdgingBottom > 0 ? W - c.EdgingBottom - c.Kerf : W;
  // Side (left 0, top 1, right 2, bottom 3), start and end of its strip along the side.
  struct TStep {
    std::int32_t Side, From, To;
  };
  std::vector<TStep> lSteps;
  const bool lFull = c.EdgingFullLeftTopCuts;
  if (c.EdgingCuts == ecOptimal) {
    // In this mode without full cuts nothing is cut in advance; AddEdgingCutsBesideRect makes the
    // strips later, next to the rectangles that reach them. With full cuts only left and top are
    // made here, and the wider one takes the corner, the left one if they are equal.
    if (!lFull) return;
    if (c.EdgingLeft < c.EdgingTop)
      lSteps = {{1, 0, L}, {0, yT, W}};
    else
      lSteps = {{0, 0, W}, {1, xL, L}};
  } else if (c.EdgingCuts == ecHorizontalFirst) {
    // The order is that of the cuts: an earlier strip takes the corner and later ones stop at its
    // kerf. The spans must therefore fit together, or IsRectFree would reject a strip that runs
    // into an earlier one.
    if (lFull)
      lSteps = {{1, 0, L}, {0, yT, W}, {3, xL, L}, {2, yT, yB}};
    else
      lSteps = {{1, 0, L}, {3, 0, L}, {0, yT, yB}, {2, yT, yB}};
  } else {
    if (lFull)
      lSteps = {{0, 0, W}, {1, xL, L}, {2, yT, W}, {3, xL, xR}};
    else
      lSteps = {{0, 0, W}, {2, 0, W}, {1, xL, xR}, {3, xL, xR}};
  }
  const std::int32_t lWidths[4] = {c.EdgingLeft, c.EdgingTop, c.EdgingRight, c.EdgingBottom};
  for (const TStep& lStep : lSteps)
    if (lWidths[lStep.Side] > 0) MakeEdgingCut(lStep.Side, lStep.From, lStep.To - lStep.From);
}

// Does the same as MakeEdgingCut for a strip next to a rectangle, but reports failure by false
// instead of throwing and leaves the segment's border cuts alone.
bool TKvOstraCandidate::MakeStripBeside(std::int32_t aSide, std::int32_t aStart, std::int32_t aSpan, bool aForcePlain) {
  const TKvConfiguration& c = Cfg();
  TRect r;
  switch (aSide) {
    case 0: r = {0, aStart, c.EdgingLeft, aSpan}; break;
    case 1: r = {aStart, 0, aSpan, c.EdgingTop}; break;
    case 2: r = {c.SheetLength - c.EdgingRight, aStart, c.EdgingRight, aSpan}; break;
    default: r = {aStart, c.SheetWidth - c.EdgingBottom, aSpan, c.EdgingBottom}; break;
  }
  if (!IsRectFree(r.X, r.Y, r.W, r.L) || RecordWaste(r.X, r.Y, aForcePlain, r.W, r.L) < 0) return false;
  switch (aSide) {
    case 0: return AddCut(c.EdgingLeft, aStart, aSpan, cdVertical) != nullptr;
    case 1: return AddCut(aStart, c.EdgingTop, aSpan, cdHorizontal) != nullptr;
    case 2: return AddCut(c.SheetLength - c.EdgingRight - c.Kerf, aStart, aSpan, cdVertical) != nullptr;
    default: return AddCut(aStart, c.SheetWidth - c.EdgingBottom - c.Kerf, aSpan, cdHorizontal) != nullptr;
  }
}

// Makes the strips that the given rectangle borders on, matching the sides that ExtendRectToEdging
// would take in. It stops at the first strip that fails and does not take back those already made,
// so after false the candidate may hold some of them.
bool TKvOstraCandidate::AddEdgingCutsBesideRect(std::int32_t aX, std::int32_t aY, std::int32_t aL, std::int32_t aW,
                                                bool aForcePlain) {
  const TKvConfiguration& c = Cfg();
  if (c.EdgingCuts != ecOptimal) return true;
  const bool lLeft = LeftStripOpen() && aX == c.Kerf + c.EdgingLeft;
  const bool lTop = TopStripOpen() && aY == c.Kerf + c.EdgingTop;
  const bool lRight = c.EdgingRight > 0 && aX + aL == c.SheetLength - c.EdgingRight - c.Kerf;
  const bool lBottom = c.EdgingBottom > 0 && aY + aW == c.SheetWidth - c.EdgingBottom - c.Kerf;
  // The sides in the order of their strips: left, top, right, bottom. At a corner the wider strip runs into it; of
  // equal ones the vertical strip.
  const bool lOpen[4] = {lLeft, lTop, lRight, lBottom};
  const std::int32_t lWidth[4] = {c.EdgingLeft, c.EdgingTop, c.EdgingRight, c.EdgingBottom};
  // With left 10, top 20, a kerf of 4 and a rectangle at (14,24) of length 100 and width 50, the
  // top strip owns the corner and runs from 0 to 114, while the left one runs from 24 to 74. If
  // the other side is not open there is no corner to take, and the strip ends with the rectangle.
  const auto lOwnsCorner = [&](int aSide, int aOther) {
    const bool lVertical = aSide % 2 == 0;
    return lOpen[aOther] && (lVertical ? lWidth[aSide] >= lWidth[aOther] : lWidth[aOther] < lWidth[aSide]);
  };
  for (int lSide = 0; lSide < 4; ++lSide) {
    if (!lOpen[lSide]) continue;
    const bool lVertical = lSide % 2 == 0;
    // A vertical strip runs from the top side to the bottom one, a horizontal one from the left side to the right.
    const std::int32_t lStart = lVertical ? aY : aX;
    const std::int32_t lEnd = lVertical ? aY + aW : aX + aL;
    const std::int32_t lFrom = lOwnsCorner(lSide, lVertical ? 1 : 0) ? 0 : lStart;
    const std::int32_t lTo = lOwnsCorner(lSide, lVertical ? 3 : 2) ? (lVertical ? c.SheetWidth : c.SheetLength) : lEnd;
    if (!MakeStripBeside(lSide, lFrom, lTo - lFrom, aForcePlain)) return false;
  }
  return true;
}
