// The rules the layout checker holds the layouts of one algorithm family to, beside the geometric rules every
// layout keeps. The checker names no family: the composition point registers each family's rules under its name,
// and the checker looks them up by a layout's algorithm (and a material's algorithm) name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TLayoutFamilyRules {
  // Sheets on a device that cuts full cuts only are taken apart by guillotine cuts (off: the family cuts them
  // another way, e.g. in strips across a roll).
  bool FullCutsOnDevice = true;
  // The layouts are strips across a belt roll: their cuts end on the roll's edge, another cut or a stock hole, and
  // their rests lie off the stock's holes.
  bool StripRollCuts = false;
  // The cut rules of the saw's device (LayoutCutRulesOf) apply to every published layout that holds cuts.
  bool DeviceCutRules = false;
  // With DeviceCutRules: the device's first cut direction and its cut length limits apply too (off for a family
  // that lays its parts in the device's strip direction and does not limit cut lengths).
  bool DeviceFirstCutDirection = true;
  bool DeviceCutLengthLimits = true;
  // Pieces must lie inside the sheet's edging, and the distance pieces keep from one another (as the checker's
  // options of the same names).
  bool PiecesInsideEdging = true;
  std::int32_t Spacing = 0;
};

// Adds or overwrites the rules of a family (its name as layouts and materials carry it, compared exactly).
void RegisterLayoutFamilyRules(const std::string& aFamily, const TLayoutFamilyRules& aRules);
// The registered rules; the defaults for a name without any.
TLayoutFamilyRules LayoutFamilyRulesOf(std::string_view aFamily);
