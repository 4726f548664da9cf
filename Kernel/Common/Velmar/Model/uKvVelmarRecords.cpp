/*
 * Answers geometric questions about a roll, its edging and its holes, and settles edge distances
 * and reusable sizes. SplitCutAroundStockHoles is the core for cuts: CutLengthInsideStockHoles and
 * CutConflictsWithStockHole build on its pieces, and IsRollBorderOrHoleLine builds on the length.
 * The functions share no state and leave the roll unchanged, so they can be called in any order.
 */
#include "Velmar/Model/uKvVelmarRecords.h"

#include <algorithm>

#include "Base/uKvRect.h"

std::int64_t VelmarRectArea(const TVelmarRect& aRect) { return aRect.RectLength * aRect.RectWidth; }

// The result is negative for a cut whose end lies before its start. Any direction other than
// horizontal is measured along Y.
std::int64_t VelmarCutLength(const TVelmarCut& aCut) {
  return aCut.Direction == vcdHorizontal ? aCut.X2 - aCut.X1 : aCut.Y2 - aCut.Y1;
}

std::int64_t RectOverlapArea(const TVelmarRect& aA, const TVelmarRect& aB) {
  return KvRectOverlapArea(KvRectOf(aA.X, aA.Y, aA.RectLength, aA.RectWidth),
                           KvRectOf(aB.X, aB.Y, aB.RectLength, aB.RectWidth));
}

// The comparisons are strict, so rectangles that only share an edge do not overlap.
bool RectsOverlap(const TVelmarRect& aA, const TVelmarRect& aB) {
  return aA.X < aB.End() && aB.X < aA.End() && aA.Y < aB.Bottom() && aB.Y < aA.Bottom();
}

bool VelmarRollHasHoles(const TVelmarRollConfig& aRoll) { return !aRoll.Holes.empty(); }

TVelmarInnerBounds RollInnerBounds(const TVelmarRollConfig& aRoll) {
  return {aRoll.Edging.Left, aRoll.RollLength - aRoll.Edging.Right, aRoll.Edging.Top,
          aRoll.RollWidth - aRoll.Edging.Bottom};
}

std::int64_t CalcRollUsableArea(const TVelmarRollConfig& aRoll) {
  const TVelmarInnerBounds lB = RollInnerBounds(aRoll);
  // This has to precede the area: if edging exceeded the roll in both directions, two negative
  // sides would multiply to a positive area.
  if (lB.MaxX <= lB.MinX || lB.MaxY <= lB.MinY) return 0;
  const TVelmarRect lInner{lB.MinX, lB.MinY, lB.MaxX - lB.MinX, lB.MaxY - lB.MinY};
  std::int64_t lArea = VelmarRectArea(lInner);
  // Each hole is measured against the inner rectangle, so a part of it lying in the edging is not
  // subtracted again.
  for (const TVelmarRect& lHole : aRoll.Holes) lArea -= RectOverlapArea(lInner, lHole);
  return std::max<std::int64_t>(lArea, 0);
}

namespace {

// The set flags decide, not the values: an explicit 0 on the roll beats a material distance of
// 500. The caller picks each side separately, so one result can mix roll, material and device
// distances.
std::int64_t PickDistance(bool aRollSet, std::int64_t aRoll, bool aMaterialSet, std::int64_t aMaterial, bool aDeviceSet,
                          std::int64_t aDevice) {
  if (aRollSet) return aRoll;
  if (aMaterialSet) return aMaterial;
  return aDeviceSet ? aDevice : 0;
}

}  // namespace

TVelmarEdging CombineMinEdgeDistances(const TVelmarRollConfig& aRoll, const TVelmarMaterialConfig& aMaterial,
                                      const TVelmarDeviceConfig& aDevice) {
  const auto& lR = aRoll.MinEdgeDistance;
  const auto& lRs = aRoll.MinEdgeDistanceSet;
  const auto& lM = aMaterial.MinEdgeDistance;
  const auto& lMs = aMaterial.MinEdgeDistanceSet;
  const auto& lD = aDevice.MinEdgeDistance;
  const auto& lDs = aDevice.MinEdgeDistanceSet;
  return {PickDistance(lRs.Left, lR.Left, lMs.Left, lM.Left, lDs.Left, lD.Left),
          PickDistance(lRs.Right, lR.Right, lMs.Right, lM.Right, lDs.Right, lD.Right),
          PickDistance(lRs.Top, lR.Top, lMs.Top, lM.Top, lDs.Top, lD.Top),
          PickDistance(lRs.Bottom, lR.Bottom, lMs.Bottom, lM.Bottom, lDs.Bottom, lD.Bottom)};
}

// A limit of zero or less is treated as not set.
bool RectFitsReusableSizes(const TVelmarReusableConfig& aReusable, std::int64_t aLength, std::int64_t aWidth) {
  if (aLength <= 0 || aWidth <= 0) return false;
  if (aReusable.MinLongerLength > 0 && aLength < aReusable.MinLongerLength) return false;
  if (aReusable.MinShorterLength > 0 && aWidth < aReusable.MinShorterLength) return false;
  const std::int64_t lLonger = std::max(aLength, aWidth);
  const std::int64_t lShorter = std::min(aLength, aWidth);
  if (aReusable.MaxLongerLength > 0 && lLonger > aReusable.MaxLongerLength) return false;
  return !(aReusable.MaxShorterLength > 0 && lShorter > aReusable.MaxShorterLength);
}

bool IsUsableReusableRect(const TVelmarReusableConfig& aReusable, std::int64_t aLength, std::int64_t aWidth) {
  return aReusable.Enabled && RectFitsReusableSizes(aReusable, aLength, aWidth);
}

// Returns false with the unchanged cut in aPieces when no hole covers any of it. Otherwise it
// returns true with the parts outside the holes, in ascending order; aPieces is empty if holes
// cover the whole cut.
bool SplitCutAroundStockHoles(const TVelmarRollConfig& aRoll, const TVelmarCut& aCut,
                              std::vector<TVelmarCut>& aPieces) {
  aPieces.clear();
  const bool lHorizontal = aCut.Direction == vcdHorizontal;
  const std::int64_t lFixed = lHorizontal ? aCut.Y1 : aCut.X1;
  const std::int64_t lA = lHorizontal ? aCut.X1 : aCut.Y1;
  const std::int64_t lB = lHorizontal ? aCut.X2 : aCut.Y2;
  const std::int64_t lStart = std::min(lA, lB);
  const std::int64_t lEnd = std::max(lA, lB);
  std::vector<std::pair<std::int64_t, std::int64_t>> lOverlaps;
  for (const TVelmarRect& lHole : aRoll.Holes) {
    const std::int64_t lCrossLo = lHorizontal ? lHole.Y : lHole.X;
    const std::int64_t lCrossHi = lHorizontal ? lHole.Bottom() : lHole.End();
    // Both hole edges are included, so a cut running exactly along a hole's border counts as
    // inside it. IsRollBorderOrHoleLine relies on this.
    if (lFixed < lCrossLo || lFixed > lCrossHi) continue;
    const std::int64_t lLo = std::max(lStart, lHorizontal ? lHole.X : lHole.Y);
    const std::int64_t lHi = std::min(lEnd, lHorizontal ? lHole.End() : lHole.Bottom());
    // Holes beyond the cut or only touching its end give an empty range and are dropped.
    if (lLo < lHi) lOverlaps.emplace_back(lLo, lHi);
  }
  if (lOverlaps.empty()) {
    aPieces.push_back(aCut);
    return false;
  }
  // The sweep below needs the ranges ordered by their start.
  std::stable_sort(lOverlaps.begin(), lOverlaps.end(),
                   [](const auto& aL, const auto& aR) { return aL.first < aR.first; });
  auto lEmit = [&](std::int64_t aFrom, std::int64_t aTo) {
    TVelmarCut lPiece = aCut;
    if (lHorizontal) {
      lPiece.X1 = aFrom;
      lPiece.X2 = aTo;
    } else {
      lPiece.Y1 = aFrom;
      lPiece.Y2 = aTo;
    }
    aPieces.push_back(lPiece);
  };
  std::int64_t lPos = lStart;
  for (const auto& [lLo, lHi] : lOverlaps) {
    if (lLo > lPos) lEmit(lPos, lLo);
    // The maximum keeps a nested hole from moving the position back. For a cut 0..1000 and holes
    // 200..500, 300..400 and 700..1000, the pieces are 0..200 and 500..700.
    lPos = std::max(lPos, lHi);
  }
  if (lPos < lEnd) lEmit(lPos, lEnd);
  return true;
}

std::int64_t CutLengthInsideStockHoles(const TVelmarRollConfig& aRoll, const TVelmarCut& aCut) {
  std::vector<TVelmarCut> lPieces;
  if (!SplitCutAroundStockHoles(aRoll, aCut, lPieces)) return 0;
  // Subtracting the outside length counts overlapping holes once: pieces of 200 and 200 in a cut
  // of 1000 leave 600 inside. The cut's length is made positive because the pieces run upwards
  // even when the cut does not.
  std::int64_t lOutside = 0;
  for (const TVelmarCut& lPiece : lPieces) lOutside += VelmarCutLength(lPiece);
  const std::int64_t lLength = VelmarCutLength(aCut);
  return (lLength < 0 ? -lLength : lLength) - lOutside;
}

bool CutConflictsWithStockHole(const TVelmarRollConfig& aRoll, const TVelmarCut& aCut, std::int64_t aClearance) {
  if (aClearance <= 0 || aCut.Direction != vcdHorizontal || aRoll.Holes.empty()) return false;
  std::vector<TVelmarCut> lPieces;
  // The return value is not needed, since aPieces is filled in both cases.
  SplitCutAroundStockHoles(aRoll, aCut, lPieces);
  for (const TVelmarRect& lHole : aRoll.Holes) {
    // Both bounds are exclusive: with a hole bottom at 500 and a clearance of 50, cuts at 501 to
    // 549 qualify, but 500 and 550 do not.
    if (!(lHole.Bottom() < aCut.Y1 && aCut.Y1 < lHole.Bottom() + aClearance)) continue;
    // Only stretches outside the holes are compared, so a part of the cut running through another
    // hole causes no conflict.
    for (const TVelmarCut& lPiece : lPieces) {
      const std::int64_t lFrom = std::min(lPiece.X1, lPiece.X2);
      const std::int64_t lTo = std::max(lPiece.X1, lPiece.X2);
      if (lFrom < lHole.End() && lHole.X < lTo) return true;
    }
  }
  return false;
}

bool IsRollBorderOrHoleLine(const TVelmarRollConfig& aRoll, bool aHorizontal, std::int64_t aAt, std::int64_t aFrom,
                            std::int64_t aTo) {
  if (aAt == 0 || aAt == (aHorizontal ? aRoll.RollWidth : aRoll.RollLength)) return true;
  if (aTo <= aFrom) return false;
  const TVelmarCut lLine =
      aHorizontal ? TVelmarCut{vcdHorizontal, aFrom, aAt, aTo, aAt} : TVelmarCut{vcdVertical, aAt, aFrom, aAt, aTo};
  // Holes must cover the entire stretch, though several may do so together: 100..250 and 250..400
  // cover a line from 100 to 400.
  return CutLengthInsideStockHoles(aRoll, lLine) == aTo - aFrom;
}

// A hole's bottom edge no longer belongs to it here, and 0 means that no hole lies at aY.
std::int64_t RollHoleRightEdgeAtY(const TVelmarRollConfig& aRoll, std::int64_t aY) {
  std::int64_t lRight = 0;
  for (const TVelmarRect& lHole : aRoll.Holes) {
    if (lHole.Y <= aY && aY < lHole.Bottom()) lRight = std::max(lRight, lHole.End());
  }
  return lRight;
}

// Lets a caller step down the roll: with a hole from 300 to 500 and a limit of 1000, the results
// are 300 from 0, 500 from 300, and 1000 from 500. The result is never less than aY, even if the
// limit is.
std::int64_t NextRollHoleEdgeY(const TVelmarRollConfig& aRoll, std::int64_t aY, std::int64_t aLimit) {
  std::int64_t lNext = aLimit;
  for (const TVelmarRect& lHole : aRoll.Holes) {
    for (const std::int64_t lEdge : {lHole.Y, lHole.Bottom()}) {
      if (lEdge > aY && lEdge < lNext) lNext = lEdge;
    }
  }
  return std::max(lNext, aY);
}

std::int64_t RollHoleBottomInSpan(const TVelmarRollConfig& aRoll, std::int64_t aX0, std::int64_t aX1, std::int64_t aY) {
  std::int64_t lBottom = aY;
  for (const TVelmarRect& lHole : aRoll.Holes) {
    // Holes are tested against aY, not the growing lBottom: from aY = 100, a hole 50..300 gives
    // 300, and another starting at 250 is not followed.
    if (lHole.Y <= aY && lHole.X < aX1 && aX0 < lHole.End()) lBottom = std::max(lBottom, lHole.Bottom());
  }
  return lBottom;
}
