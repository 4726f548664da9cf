// The cut rules of a stock item as its material and device set them.
#include "Layout/uLayoutCutRules.h"

#include <gtest/gtest.h>

#include <tuple>

#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uISheet.h"
#include "support/CutRuleLayouts.h"
#include "support/LayoutFixture.h"

namespace {

using cut_rule_layouts::mm;

auto Fields(const TLayoutCutRules& aRules) {
  return std::make_tuple(aRules.MinCutDistance, aRules.MinCutSize, aRules.MinEdgeDistanceLeft,
                         aRules.MinEdgeDistanceTop, aRules.MinEdgeDistanceRight, aRules.MinEdgeDistanceBottom,
                         aRules.MaxCutDepth, aRules.CountEdgingInCutDepth, aRules.FirstCutDirection,
                         aRules.MaxVerticalCutLength, aRules.MaxHorizontalCutLength, aRules.AllowEdgeCuts);
}

// The edge distance of each side is the sheet's, else the material's, else the device's; the depth and the
// cut-length limits hold while they are on.
TEST(LayoutCutRules, OfTheStockItsMaterialAndDevice) {
  const TLayoutFixture lFixture(cut_rule_layouts::cInput);
  const TLayoutCutRules lSaw = LayoutCutRulesOf(*lFixture.Sheet(100));
  EXPECT_EQ(Fields(lSaw),
            std::make_tuple(mm(10), mm(5), mm(30), mm(30), mm(30), 0, 3, false, cdVertical, mm(600), mm(800), false));
  const TLayoutCutRules lEdged = LayoutCutRulesOf(*lFixture.Sheet(101));
  EXPECT_EQ(std::make_tuple(lEdged.MinEdgeDistanceLeft, lEdged.MinEdgeDistanceTop), std::make_tuple(mm(30), 0));

  const std::shared_ptr<IMaterial> lMaterial = lFixture.Sheet(100)->GetMaterial();
  lMaterial->GetMinEdgeDistance()->SetWest(mm(12));
  IDevice& lDevice = *lMaterial->GetDevice();
  lDevice.SetMaxCutDepthOn(false);
  lDevice.SetMaxCutLengthByLengthOn(false);
  lDevice.SetMaxCutLengthByWidthOn(false);
  lDevice.SetMaxCutDepthIncludeSheetEdging(true);
  const TLayoutCutRules lOff = LayoutCutRulesOf(*lFixture.Sheet(100));
  EXPECT_EQ(std::make_tuple(lOff.MinEdgeDistanceLeft, lOff.MaxCutDepth, lOff.CountEdgingInCutDepth,
                            lOff.MaxVerticalCutLength, lOff.MaxHorizontalCutLength),
            std::make_tuple(mm(12), 0, true, 0, 0));
}

}  // namespace
