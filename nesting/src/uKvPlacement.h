// The placement of one piece next to the pieces placed before: for every orientation the shape may take on the
// sheet, the feasible region (the sheet's part from the group's cache, less the no-fit polygons of the placed
// pieces), candidate positions on its vertices and the score of each; the lowest score over all orientations wins.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "uKvNestingGroup.h"
#include "uKvNoFitPolygon.h"

// What a run places on: the group, the usable rectangle and the defects (both moved by the gap), the sheet's
// grain kind, the time limits of the no-fit polygons between pieces and against the defects, and the clock.
struct KvPlacementSheet {
  const KvNestingGroup* Group = nullptr;
  KvRect Usable;
  std::vector<KvRect> Defects;
  int32_t GrainKind = 2;
  int64_t PieceTimeLimitMs = 250;
  int64_t DefectTimeLimitMs = 250;
  KvClock Clock;
  // The usable rectangle and the defects as text: the sheet's part of the feasible-region cache key.
  std::string Key;
};

// Builds the key of the sheet from its rectangles.
std::string KvPlacementSheetKey(const KvRect& aUsable, const std::vector<KvRect>& aDefects);

// A placed piece: its key, shape and orientation, the oriented placing outline shared with the cache, and the
// translation of the oriented outline.
struct KvPlacement {
  std::string Key;
  const KvShape* Shape = nullptr;
  KvShapeOrientation Orientation;
  std::shared_ptr<const KvPaths> Outline;
  double X = 0.0;
  double Y = 0.0;
};

// A part of the occupied area and its bounds.
struct KvOccupiedPart {
  KvPaths Region;
  KvBounds Bounds;
};

// The feasible region of an oriented shape as of the first Pieces pieces of a layout.
struct KvRegionState {
  std::shared_ptr<const KvPaths> Region;
  size_t Pieces = 0;
};

// The layout so far.
struct KvLayout {
  // The area no piece may take, in parts that do not overlap: first the walls left, below and right of the usable
  // rectangle with the defects, then the outline of each placed piece. The score counts it, so walls and defects
  // attract pieces as placed pieces do; the open top lets the layout grow from the bottom. Kept in parts, the
  // score only clips those near a position.
  std::vector<KvOccupiedPart> Occupied;
  std::vector<KvPlacement> Pieces;
  std::set<std::string> UnplaceableShapes;
  std::set<std::string> UnplaceableOrientations;
  // How many pieces were placed, one after the other, before any shape or orientation was found not to fit: up to
  // there this layout is that of every pass that takes the same pieces first, in the same orientations.
  size_t Settled = 0;
  // The feasible region of each oriented shape tried, by its key: a later try takes off only the no-fit polygons of
  // the pieces placed since.
  std::map<std::string, KvRegionState> Regions;
  // The points handed to the clipping by the feasible regions of this layout's tries: a measure of the time spent
  // that does not depend on the machine.
  uint64_t Work = 0;
};

// The part of the sheet where the reference point of the oriented outline (of that shape key) may go, whatever has
// been placed; from the group's cache.
std::shared_ptr<const KvPaths> KvSheetRegion(const KvPlacementSheet& aSheet, const std::string& aShapeKey,
                                             const KvPaths& aOutline);

// Where the reference point of the orbiting oriented outline may not go around the stationary one lying as in the
// outline cache (the no-fit polygon of the pair); from the group's cache, keyed by the two shape keys.
std::shared_ptr<const KvPaths> KvPairNoFitPolygon(const KvPlacementSheet& aSheet, const std::string& aStationaryKey,
                                                  const KvPaths& aStationary, const std::string& aOrbitingKey,
                                                  const KvPaths& aOrbiting);

// An empty layout on the free region of the sheet.
KvLayout KvStartLayout(const KvPlacementSheet& aSheet, const KvPaths& aFreeRegion);

// The best placement of a piece of the shape over the orientations it may take; none when it fits nowhere (the
// orientations that fit nowhere are noted in the layout). aOrientations limits the orientations to those of the
// given indices when it is not empty.
std::optional<KvPlacement> KvPlacePiece(const KvPlacementSheet& aSheet, KvLayout& aLayout, const std::string& aKey,
                                        const KvShape& aShape, const std::vector<size_t>& aOrientations = {});

// The layout of the first aCount settled pieces (at most Settled).
KvLayout KvSettledLayout(const KvLayout& aLayout, size_t aCount);

// Appends the placement and adds its outline to the occupied area.
void KvAddToLayout(KvLayout& aLayout, KvPlacement aPlacement);

// The placing outline of a placement where it lies.
KvPaths KvPlacedOutline(const KvPlacement& aPlacement);
