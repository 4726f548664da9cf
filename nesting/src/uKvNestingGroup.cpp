/*
 * Checks a material's settings, collects shapes with their contours, and finally turns them into
 * oriented outlines for the first two polygon caches. Shapes are kept under the decimal text of
 * their id, and a contour can only go to a shape added before it. One flag divides the group's
 * life: until Initialize sets it, shapes and contours may be added; afterwards those calls throw.
 * The gap is fixed at construction, and every placing outline is derived with it.
 */
#include "uKvNestingGroup.h"

#include <cmath>

#include "uKvFixedPolygons.h"
#include "uKvNestingError.h"
#include "uKvShapePreparation.h"

namespace {

// The rule of the kerf and the minimum cut distance: lengths up to 1 unit count as 0.
constexpr double theSmallestLength = 1.0;

// The named check comes first, so a negative or non-finite setting is refused with its name in the
// message.
double CheckedLength(const char* aName, double aValue) {
  return KvCheckCoordinate(KvRequireNotNegative(aName, aValue));
}

// Runs in the constructor's initialiser list; theSettings is declared before theGap, so the gap is
// computed only from settings that have passed.
KvGroupSettings Checked(const KvGroupSettings& aSettings) {
  CheckedLength("Kerf", aSettings.Kerf);
  CheckedLength("Minimum cut distance", aSettings.MinCutDistance);
  CheckedLength("Minimum shorter side of a usable waste rectangle", aSettings.MinShorterSide);
  CheckedLength("Minimum longer side of a usable waste rectangle", aSettings.MinLongerSide);
  CheckedLength("Preferred shorter side of a usable waste rectangle", aSettings.PreferredShorterSide);
  CheckedLength("Preferred longer side of a usable waste rectangle", aSettings.PreferredLongerSide);
  if (aSettings.QualityLevel < 0 || aSettings.QualityLevel > 2)
    throw KvNestingError(KvFormat("Quality level must be 0, 1 or 2, got %d", aSettings.QualityLevel));
  return aSettings;
}

std::string IdText(int64_t aId) { return std::to_string(aId); }

// The free rotation of a shape on a sheet without grain, refused when it gives more orientations than the bound.
void CheckOrientationCount(const KvShape& aShape) {
  if (aShape.AllowedVariants.count(2) == 0) return;
  // Mirroring doubles the count: 180 angles make 360 orientations. The sum is done in 64 bits
  // before it is compared with the bound.
  const int64_t lCount = KvRotationAngleCount(aShape.RotationStep) * (aShape.MirroringAllowed ? 2 : 1);
  if (lCount > KvMaxOrientations)
    throw KvNestingError(KvFormat("Rotation step %g gives %lld orientations, more than the %lld allowed",
                                  aShape.RotationStep, static_cast<long long>(lCount),
                                  static_cast<long long>(KvMaxOrientations)));
}

KvNestingError UnknownShape(int64_t aId) {
  return KvNestingError(KvFormat("Unknown shape id %lld", static_cast<long long>(aId)));
}

}  // namespace

double KvNestingGap(double aKerf, double aMinCutDistance) {
  // A kerf of 3 without a cut distance gives 1.5, and with a cut distance of 10 it gives 3 + 5 =
  // 8. A kerf of exactly 1 still counts as 0, so with that distance the gap is 5.
  const double lKerf = std::fabs(aKerf) <= theSmallestLength ? 0.0 : aKerf;
  if (std::fabs(aMinCutDistance) <= theSmallestLength) return lKerf * 0.5;
  return lKerf + aMinCutDistance * 0.5;
}

KvNestingGroup::KvNestingGroup(const KvGroupSettings& aSettings)
    : theSettings(Checked(aSettings)), theGap(KvNestingGap(aSettings.Kerf, aSettings.MinCutDistance)) {
  for (std::shared_ptr<KvPolygonCache>& lCache : theCaches) lCache = std::make_shared<KvPolygonCache>();
  theShapes.max_load_factor(1.0f);
  theShapes.reserve(8);
}

void KvNestingGroup::AddShape(const KvShapeSpec& aSpec) {
  if (theInitialised) throw KvNestingError("Group is already initialised");
  KvShape lShape;
  lShape.Id = IdText(aSpec.Id);
  lShape.Offset = KvCheckCoordinate(KvRequireFinite("Shape offset", aSpec.Offset));
  lShape.RotationStep = KvRequireNotNegative("Rotation step", aSpec.RotationStep);
  lShape.MirroringAllowed = aSpec.MirroringAllowed;
  // Bit n of the mask allows variant n: 5 (binary 101) allows 0 and 2. Higher bits are ignored,
  // and a mask of 0 leaves the set empty.
  for (int32_t lVariant = 0; lVariant < 3; ++lVariant)
    if (aSpec.OrientationVariants & (1 << lVariant)) lShape.AllowedVariants.insert(lVariant);
  CheckOrientationCount(lShape);
  // For an id already present nothing is replaced: the earlier shape keeps its values and
  // contours, and the caller gets no error. The repeated spec must still pass the checks above.
  theShapes.try_emplace(IdText(aSpec.Id), std::move(lShape));
}

void KvNestingGroup::AddContour(int64_t aShapeId, const std::vector<KvPathPoint>& aPoints, bool aIsHole) {
  if (theInitialised) throw KvNestingError("Group is already initialised");
  KvShape& lShape = ShapeToChange(aShapeId);
  // The points are converted before anything is appended, so a throw there leaves the shape's
  // contours as they were.
  lShape.Contours.push_back(KvContourFromPathPoints(aPoints, aIsHole));
}

void KvNestingGroup::AddContour(int64_t aShapeId, const std::vector<KvPoint>& aPoints, bool aIsHole) {
  if (theInitialised) throw KvNestingError("Group is already initialised");
  KvShape& lShape = ShapeToChange(aShapeId);
  lShape.Contours.push_back(KvContourFromVertexPoints(aPoints, aIsHole));
}

void KvNestingGroup::Initialize() {
  if (theInitialised) throw KvNestingError("Group is already initialised");
  for (auto& [lId, lShape] : theShapes) {
    lShape.Outline = KvPlacingOutline(lShape.Contours, lShape.Offset, theGap, theSettings.QualityLevel);
    lShape.SearchOutline = KvHullOutline(lShape.Outline);
    for (int32_t lGrain = 0; lGrain < 3; ++lGrain) {
      lShape.Orientations[static_cast<size_t>(lGrain)] = KvShapeOrientations(lShape, lGrain);
      // A shape without area has nothing to place; its orientations stay, its pieces fit nowhere.
      if (lShape.Outline.empty()) continue;
      for (const KvShapeOrientation& lOrientation : lShape.Orientations[static_cast<size_t>(lGrain)]) {
        const std::string lKey = KvShapeKey(lId, lOrientation.Key);
        // An orientation that turns up again under another grain kind has the same key and is
        // stored once. Looking in the first cache is enough, as both are filled together.
        if (theCaches[0]->Contains(lKey)) continue;
        theCaches[0]->Insert(lKey, KvNormaliseOutline(KvOrient(lShape.Outline, lOrientation.Orientation)));
        theCaches[1]->Insert(lKey, KvNormaliseOutline(KvOrient(lShape.SearchOutline, lOrientation.Orientation)));
      }
    }
  }
  // Set last, so a throw while shapes are being prepared leaves the group uninitialised, and
  // instances refuse it.
  theInitialised = true;
}

// Instances keep the address of the returned shape for their pieces. That holds because the map's
// elements stay in place when it rehashes, and no shape is ever removed.
const KvShape& KvNestingGroup::Shape(int64_t aShapeId) const {
  const auto lShape = theShapes.find(IdText(aShapeId));
  if (lShape == theShapes.end()) throw UnknownShape(aShapeId);
  return lShape->second;
}

KvShape& KvNestingGroup::ShapeToChange(int64_t aShapeId) {
  const auto lShape = theShapes.find(IdText(aShapeId));
  if (lShape == theShapes.end()) throw UnknownShape(aShapeId);
  return lShape->second;
}
