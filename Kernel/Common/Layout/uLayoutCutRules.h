// The rules a saw's device sets for the cuts of a guillotine layout beyond its geometry: the distance between
// parallel cuts, the distance of a cut from an un-edged side, the smallest part, the cut depth, the cut lengths and
// the release order of ordered pieces. The layout checker holds a layout to them when it is given them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Base/uICommon.h"

class ISheet;
class TUsedSheet;

// The cut rules of one layout. A limit of 0 sets no limit; the kerf and the edging are those of the layout's stock.
struct TLayoutCutRules {
  // Parallel cuts whose spans overlap lie on one line as the same cut, one kerf apart, or at least the kerf plus
  // this apart.
  std::int32_t MinCutDistance = 0;
  // Every part the cuts leave, piece or waste, is at least this long and this wide.
  std::int32_t MinCutSize = 0;
  // The effective minimum distance of a cut from each side that has no edging.
  std::int32_t MinEdgeDistanceLeft = 0;
  std::int32_t MinEdgeDistanceTop = 0;
  std::int32_t MinEdgeDistanceRight = 0;
  std::int32_t MinEdgeDistanceBottom = 0;
  // The deepest cut level. A cut along the cut that made its part keeps that cut's level, a cut across it lies one
  // level deeper; the first cuts lie at level 1.
  std::int32_t MaxCutDepth = 0;
  // The edging cuts take levels like the others; otherwise they lie at level 0 and leave the level as it was.
  bool CountEdgingInCutDepth = false;
  // The direction of level 1: cuts of the other direction on the whole sheet lie at level 2. cdAny: both at level 1.
  TCutDirection FirstCutDirection = cdAny;
  // The longest cut along y (vertical) and along x (horizontal).
  std::int32_t MaxVerticalCutLength = 0;
  std::int32_t MaxHorizontalCutLength = 0;
  // Kerfs may overlap: parallel cuts closer than one kerf are allowed too.
  bool AllowEdgeCuts = false;
};

// The rules of a stock item as its material and device set them: the device's minimum cut distance and size; per
// side the sheet's minimum edge distance, else the material's, else the device's (absent: 0); the depth and the
// cut-length limits of a device that has them on, for 2D material only; the material's edge cuts with a kerf.
TLayoutCutRules LayoutCutRulesOf(const ISheet& aSheet);

// Receives one broken cut rule: its key and a text naming the cuts, parts and pieces involved.
using TLayoutCutRuleFault = std::function<void(const std::string& aRule, const std::string& aText)>;

// Every broken cut rule of the layout, under the keys "cut-length", "cut-distance", "cut-edge-distance",
// "cut-depth", "min-cut-size" and "order-group". The depth, the part sizes and the release order come from
// replaying the cuts in their order on the sheet, each taking one part apart from side to side; a cut that does not
// ("cut-sequence") ends the replay. Curved and slanted cuts are held to none of these rules but stop the replay.
void CheckLayoutCutRules(const TLayoutCutRules& aRules, const TUsedSheet& aLayout, const TLayoutCutRuleFault& aFault);
