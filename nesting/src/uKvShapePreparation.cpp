#include "uKvShapePreparation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "uKvFixedPolygons.h"
#include "uKvNestingGroup.h"
#include "uKvNoFitPolygon.h"

namespace {

// Offsets make points this close; they carry no shape.
constexpr double theCloseDistance = 1e-3;

void AddAngle(std::vector<KvShapeOrientation>& aList, double aAngle, bool aMirroring) {
  for (bool lMirrored : {false, true}) {
    if (lMirrored && !aMirroring) break;
    const KvOrientation lOrientation{aAngle, lMirrored};
    aList.push_back({lOrientation, KvOrientationKey(lOrientation)});
  }
}

// The angle of aStep multiples of aRotationStep lies below a full turn.
bool BelowFullTurn(int64_t aSteps, double aRotationStep) {
  return static_cast<double>(aSteps) * aRotationStep < 360.0 - KvTolerance;
}

}  // namespace

int64_t KvRotationAngleCount(double aRotationStep) {
  if (!(aRotationStep > KvTolerance)) return 1;
  // The first multiple at or past the full turn, from the quotient and then exactly by the same test as the list.
  int64_t lCount = std::max<int64_t>(1, static_cast<int64_t>(std::ceil((360.0 - KvTolerance) / aRotationStep)));
  while (lCount > 1 && !BelowFullTurn(lCount - 1, aRotationStep)) --lCount;
  while (BelowFullTurn(lCount, aRotationStep)) ++lCount;
  return lCount;
}

std::vector<KvShapeOrientation> KvShapeOrientations(const KvShape& aShape, int32_t aGrainKind) {
  std::vector<double> lAngles;
  const auto lAllows = [&](int32_t aVariant) { return aShape.AllowedVariants.count(aVariant) != 0; };
  if (aGrainKind == 2) {
    if (lAllows(2)) {
      lAngles.push_back(KvIdentityOrientation.Angle);
      const int64_t lCount = KvRotationAngleCount(aShape.RotationStep);
      for (int64_t lStep = 1; lStep < lCount; ++lStep)
        lAngles.push_back(static_cast<double>(lStep) * aShape.RotationStep);
    }
  } else {
    // The variant that keeps the shape along the grain, then the one that turns it across.
    const int32_t lAlong = aGrainKind == 0 ? 0 : 1;
    if (lAllows(lAlong)) lAngles.insert(lAngles.end(), std::begin(KvAlongGrainAngles), std::end(KvAlongGrainAngles));
    if (lAllows(1 - lAlong))
      lAngles.insert(lAngles.end(), std::begin(KvAcrossGrainAngles), std::end(KvAcrossGrainAngles));
    std::sort(lAngles.begin(), lAngles.end());
  }
  std::vector<KvShapeOrientation> lList;
  for (double lAngle : lAngles) AddAngle(lList, lAngle, aShape.MirroringAllowed);
  return lList;
}

std::string KvOrientationKey(const KvOrientation& aOrientation) {
  char lText[64];
  std::snprintf(lText, sizeof lText, "%.6f:%d", aOrientation.Angle, aOrientation.Mirrored ? 1 : 0);
  return lText;
}

KvPaths KvPlacingOutline(const KvPaths& aContours, double aOffset, double aGap, int32_t aQualityLevel) {
  if (aContours.empty()) return {};
  // The contours as one region first: holes cut from the outer contour, overlaps merged.
  KvFixedPaths lRegion = KvToFixed(KvUnion(aContours));
  lRegion = KvOffsetClosed(lRegion, KvToFixed(aOffset + aGap));
  KvPaths lOutline = KvNormaliseOutline(KvDropClosePoints(KvToDouble(lRegion), theCloseDistance));
  if (lOutline.empty() || KvSignedArea(lOutline.front()) <= 0.0) return {};
  // Only the largest outer contour is the piece; pieces of several parts keep their first.
  KvPaths lResult{lOutline.front()};
  for (size_t lIndex = 1; lIndex < lOutline.size(); ++lIndex)
    if (KvSignedArea(lOutline[lIndex]) < 0.0) lResult.push_back(lOutline[lIndex]);
  if (aQualityLevel > 0) {
    KvPaths lOuter = KvSimplifyOutline({lResult.front()}, aQualityLevel);
    if (!lOuter.empty() && lOuter.front().size() >= 3) lResult.front() = lOuter.front();
  }
  return KvNormaliseOutline(lResult);
}

KvPaths KvHullOutline(const KvPaths& aPlacingOutline) {
  if (aPlacingOutline.empty()) return {};
  return {KvConvexHull(KvMakeNfpPolygon(aPlacingOutline.front()))};
}

std::string KvShapeKey(const std::string& aShapeId, const std::string& aOrientationKey) {
  return aShapeId + "|" + aOrientationKey;
}
