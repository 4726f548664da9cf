// A nesting group: what every run on one material shares. The gap that separates pieces, the sizes that make waste
// usable, the quality level, the shape store with every shape's contours, and the four polygon caches of the runs.
// Shapes and contours are added on one thread before the group is initialised; afterwards the store is only read.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "uKvNestingTypes.h"
#include "uKvPathGeometry.h"
#include "uKvPolygonCache.h"
#include "uKvShapePaths.h"

// The material's settings, as the caller gives them.
struct KvGroupSettings {
  double Kerf = 0.0;
  double MinCutDistance = 0.0;
  double MinShorterSide = 0.0;
  double MinLongerSide = 0.0;
  double PreferredShorterSide = 0.0;
  double PreferredLongerSide = 0.0;
  int32_t QualityLevel = 0;
};

// Half the spacing every piece keeps from its neighbours. A kerf or minimum cut distance of at most 1 unit counts as
// 0; with a minimum cut distance the whole kerf adds to half of it, without one half the kerf is the gap.
double KvNestingGap(double aKerf, double aMinCutDistance);

// A shape as the caller registers it.
struct KvShapeSpec {
  int64_t Id = 0;
  double Offset = 0.0;
  int32_t OrientationVariants = 0;
  double RotationStep = 0.0;
  bool MirroringAllowed = false;
};

// An orientation of a shape with its text key (the angle, ":" and the mirror flag), part of the cache keys.
struct KvShapeOrientation {
  KvOrientation Orientation;
  std::string Key;
};

// A shape of the store.
struct KvShape {
  // The decimal text of the id, the shape's part of the cache keys.
  std::string Id;
  double Offset = 0.0;
  // Of 0, 1 and 2.
  std::set<int32_t> AllowedVariants;
  double RotationStep = 0.0;
  bool MirroringAllowed = false;
  // The contours as added, outer counter-clockwise and holes clockwise, and the two working outlines the placement
  // derives from them: the placing outline (grown by offset and gap) and its convex hull.
  KvPaths Contours;
  KvPaths Outline;
  KvPaths SearchOutline;
  // The orientations on a sheet of grain kind 0, 1 and 2.
  std::array<std::vector<KvShapeOrientation>, 3> Orientations;
};

class KvNestingGroup {
 public:
  // Refuses settings that are not finite, negative lengths and a quality level outside 0 to 2.
  explicit KvNestingGroup(const KvGroupSettings& aSettings);

  // Registers a shape unless its id is there already; refused once the group is initialised, and for a rotation
  // step that gives more than KvMaxOrientations orientations on a sheet without grain.
  void AddShape(const KvShapeSpec& aSpec);
  // Appends a contour to a registered shape; refused once the group is initialised, for an unknown shape and for
  // bad points, adding nothing then.
  void AddContour(int64_t aShapeId, const std::vector<KvPathPoint>& aPoints, bool aIsHole);
  void AddContour(int64_t aShapeId, const std::vector<KvPoint>& aPoints, bool aIsHole);
  // Ends the set-up: every shape gets its working outlines and orientations, and the first two caches its outlines
  // in every orientation. Refused when done before.
  void Initialize();

  bool IsInitialised() const { return theInitialised; }
  // The shape of that id; refused with "Unknown shape id <id>" when it is not registered.
  const KvShape& Shape(int64_t aShapeId) const;
  double Gap() const { return theGap; }
  const KvGroupSettings& Settings() const { return theSettings; }
  // The cache of that number: 0 the placing outline and 1 its hull, per shape and orientation (KvShapeKey); 2 the
  // no-fit polygons of pairs of oriented shapes; 3 the feasible regions of oriented shapes on a sheet.
  KvPolygonCache& Cache(int aIndex) const { return *theCaches[static_cast<size_t>(aIndex)]; }

  // The instances of the group that live; a group is not freed while it has one.
  int32_t InstanceCount() const { return theInstanceCount.load(); }
  void InstanceCreated() { ++theInstanceCount; }
  void InstanceDestroyed() { --theInstanceCount; }

 private:
  KvShape& ShapeToChange(int64_t aShapeId);

  KvGroupSettings theSettings;
  double theGap = 0.0;
  bool theInitialised = false;
  std::atomic<int32_t> theInstanceCount{0};
  std::unordered_map<std::string, KvShape> theShapes;
  std::array<std::shared_ptr<KvPolygonCache>, 4> theCaches;
};
