/*
 * Carries a guillotine problem and its solution into the layout checker. The configuration, pieces
 * and defects become a JSON input with one device, one material and one stock sheet, from which
 * TGuillotineLayoutCheck builds its fixture. Faults then publishes a solution on a used sheet of
 * that fixture and checks it against the cut rules of the same stock. Both directions rely on
 * piece ids being numbers in text form, and lengths go into the document in micrometres.
 */
#include "support/GuillotineLayout.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "Driver/uDmNxCommon.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uCuts.h"
#include "Layout/uLayoutCutRules.h"
#include "Layout/uUsedSheets.h"
#include "Layout/uWaste.h"

namespace {

using TJson = nlohmann::ordered_json;

// The optimiser's length unit is a hundredth of a millimetre, ten micrometres.
std::int64_t Um(std::int32_t aLength) { return std::int64_t{aLength} * 10; }

// Takes the sides in the order left, top, right, bottom; both callers pass four plain integers, so
// a swapped pair would compile unnoticed.
TJson Sides(std::int32_t aLeft, std::int32_t aTop, std::int32_t aRight, std::int32_t aBottom) {
  return {{"left", Um(aLeft)}, {"top", Um(aTop)}, {"right", Um(aRight)}, {"bottom", Um(aBottom)}};
}

// A value other than the two directions, gsNone included, comes out as "none".
const char* StructureName(TGuillotineStructure aStructure) {
  return aStructure == gsByLength ? "byLength" : aStructure == gsByWidth ? "byWidth" : "none";
}

TJson DeviceOf(const TGuillotineConfig& c) {
  const char* const lDirection = c.FirstCutDirection == gfdHorizontal ? "horizontal"
                                 : c.FirstCutDirection == gfdVertical ? "vertical"
                                                                      : "any";
  // A limit of 0 or less in the configuration means no limit and is written as disabled. Lengths
  // pass through Um, so 80000 becomes 800000, while MaxCutDepth is a count and goes in as it is.
  // Horizontal cuts run along the sheet's length, hence the pairing with maxCutLengthByLength.
  return {
      {"id", 1},
      {"title", "Panel saw"},
      {"materialKind", "2d"},
      {"fullCutsOnly", true},
      {"stripCutting", "none"},
      {"minCutSize", Um(c.MinCutSize)},
      {"minCutDistance", Um(c.MinParallelGap)},
      {"firstCutDirection", lDirection},
      {"maxCutDepth",
       {{"enabled", c.MaxCutDepth > 0}, {"limit", c.MaxCutDepth}, {"includeEdging", c.CountEdgingInCutDepth}}},
      {"maxCutLengthByLength", {{"enabled", c.MaxHorizontalCutLength > 0}, {"limit", Um(c.MaxHorizontalCutLength)}}},
      {"maxCutLengthByWidth", {{"enabled", c.MaxVerticalCutLength > 0}, {"limit", Um(c.MaxVerticalCutLength)}}}};
}

TJson MaterialOf(const TGuillotineConfig& c) {
  TJson lMaterial = {{"id", 10},
                     {"title", "Board"},
                     {"kind", "2d"},
                     {"thickness", 18},
                     {"deviceId", 1},
                     {"kerf", Um(c.Kerf)},
                     {"canRotate", true},
                     {"allowEdgeCuts", c.AllowEdgeCuts},
                     {"canHaveStructure", c.MaterialCanHaveStructure}};
  // cGuillotineNoSize marks a size that is not set. Without both minimum sizes the reuseWaste
  // block is left out altogether, and preferred and maximum sizes are then ignored; each of those
  // pairs also needs both its values.
  if (c.MinReusableLength != cGuillotineNoSize && c.MinReusableWidth != cGuillotineNoSize) {
    TJson lReuse = {
        {"enabled", true}, {"minShorterLength", Um(c.MinReusableWidth)}, {"minLongerLength", Um(c.MinReusableLength)}};
    if (c.PreferredReusableLength != cGuillotineNoSize && c.PreferredReusableWidth != cGuillotineNoSize) {
      lReuse["prefShorterLength"] = Um(c.PreferredReusableWidth);
      lReuse["prefLongerLength"] = Um(c.PreferredReusableLength);
    }
    if (c.MaxReusableLength != cGuillotineNoSize && c.MaxReusableWidth != cGuillotineNoSize) {
      lReuse["maxShorterLength"] = Um(c.MaxReusableWidth);
      lReuse["maxLongerLength"] = Um(c.MaxReusableLength);
    }
    lMaterial["reuseWaste"] = lReuse;
  }
  return lMaterial;
}

}  // namespace

std::string GuillotineInputJson(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                                const std::vector<TGuillotineDefect>& aDefects) {
  const TGuillotineConfig& c = aConfig;
  TJson lStock = {
      {"id", cGuillotineStockId},
      {"materialId", 10},
      {"length", Um(c.SheetLength)},
      {"width", Um(c.SheetWidth)},
      {"quantity", 1},
      {"edging", Sides(c.EdgingLeft, c.EdgingTop, c.EdgingRight, c.EdgingBottom)},
      {"minEdgeDistance", Sides(c.EdgeCutMarginLeft, c.EdgeCutMarginTop, c.EdgeCutMarginRight, c.EdgeCutMarginBottom)}};
  // The stock's structure is written only when the material can have one; otherwise StockStructure
  // has no effect.
  if (c.MaterialCanHaveStructure) lStock["structure"] = StructureName(c.StockStructure);
  TJson lDefects = TJson::array();
  for (const TGuillotineDefect& d : aDefects)
    lDefects.push_back({{"x", Um(d.X)}, {"y", Um(d.Y)}, {"length", Um(d.Length)}, {"width", Um(d.Width)}});
  lStock["defects"] = lDefects;
  TJson lPieces = TJson::array();
  for (const TGuillotinePiece& p : aPieces) {
    // stoll throws when the id does not begin with a number, so a piece needs an id such as "7".
    TJson lPiece = {{"id", std::stoll(p.Id)}, {"materialId", 10}, {"length", Um(p.Length)}, {"width", Um(p.Width)},
                    {"quantity", p.Quantity}, {"group", p.Group}, {"order", p.Order}};
    // A mask of 0 and a mask with all structures both mean no restriction, so the key is left out.
    // A mask with the bits of gsNone and gsByWidth gives ["none", "byWidth"].
    if (c.MaterialCanHaveStructure && p.Structures != 0 && p.Structures != cAllGuillotineStructures) {
      TJson lAccepted = TJson::array();
      for (TGuillotineStructure s : {gsNone, gsByLength, gsByWidth}) {
        if (p.Structures & GuillotineStructureBit(s)) lAccepted.push_back(StructureName(s));
      }
      lPiece["structure"] = lAccepted;
    }
    lPieces.push_back(lPiece);
  }
  // The default unit has to match Um: every length above is already in micrometres and carries no
  // unit of its own.
  const TJson lDocument = {{"defaultUnits", {{"length", "um"}}},
                           {"devices", TJson::array({DeviceOf(c)})},
                           {"materials", TJson::array({MaterialOf(c)})},
                           {"stock", TJson::array({lStock})},
                           {"pieces", lPieces}};
  return lDocument.dump();
}

TUsedSheet& PublishGuillotineSolution(const TLayoutFixture& aFixture, TUsedSheets& aList,
                                      const TGuillotineSolution& aSolution, std::int64_t aStockId) {
  TUsedSheetBuilder lBuilder = aFixture.Add(aList, aStockId);
  TUsedSheet& lUsed = lBuilder.Sheet();
  lUsed.SetAlgorithmName("guillotine2D");
  for (const TGuillotinePlacement& p : aSolution.Placements) {
    const std::int64_t lId = std::stoll(p.PieceId);
    const std::shared_ptr<IFormat> lFormat = aFixture.Piece(lId);
    const std::int32_t lLength = static_cast<std::int32_t>(lFormat->GetTotalLength());
    const std::int32_t lWidth = static_cast<std::int32_t>(lFormat->GetTotalWidth());
    // The rotation is derived from the sizes: a piece of 40000 x 30000 placed as 30000 x 40000 is
    // turned. A square piece matches both ways and counts as straight.
    const bool lStraight = lLength == p.Length && lWidth == p.Width;
    if (!lStraight && !(lLength == p.Width && lWidth == p.Length))
      throw std::logic_error("placement of piece " + p.PieceId + " has another size than its piece");
    lBuilder.Piece(lId, p.X, p.Y, lStraight ? 0 : 900);
  }
  // Only pure waste is entered as not reusable; the other classes in this list, and all of
  // ReusableWaste below, are entered as reusable.
  for (const TGuillotineWaste& w : aSolution.Waste)
    lBuilder.Waste(w.X, w.Y, w.Length, w.Width, w.WasteClass == gwcPureWaste ? TWaste::irNo : TWaste::irYes);
  for (const TGuillotineWaste& w : aSolution.ReusableWaste) lBuilder.Waste(w.X, w.Y, w.Length, w.Width, TWaste::irYes);
  TCuts& lCuts = lUsed.GetStoredCuts();
  lCuts.SetCanOptimize(true);
  lCuts.SetCanRegenerate(false);
  for (const TGuillotineCut& lCut : aSolution.Cuts) lBuilder.Cut(lCut.X1, lCut.Y1, lCut.X2, lCut.Y2);
  // Runs after the last cut is added, so it sees the complete list; cut indexes in a fault may
  // therefore differ from those in the solution.
  lCuts.RemoveDuplicates();
  return lUsed;
}

// The fixture depends only on the problem, so one object can check several solutions of it.
TGuillotineLayoutCheck::TGuillotineLayoutCheck(const TGuillotineConfig& aConfig,
                                               const std::vector<TGuillotinePiece>& aPieces,
                                               const std::vector<TGuillotineDefect>& aDefects)
    : theFixture(GuillotineInputJson(aConfig, aPieces, aDefects)) {}

std::vector<TLayoutFault> TGuillotineLayoutCheck::Faults(const TGuillotineSolution& aSolution) const {
  // A fresh list for each call keeps solutions apart. It has to live until the check is done, as
  // lUsed refers to the sheet published into it.
  TUsedSheets lList;
  TUsedSheet& lUsed = PublishGuillotineSolution(theFixture, lList, aSolution);
  TLayoutCheckOptions lOptions;
  // Read back from the fixture's stock and not from the configuration, so the rules are those that
  // the input document yields.
  lOptions.CutRules = LayoutCutRulesOf(*theFixture.Sheet(cGuillotineStockId));
  return TLayoutChecker(theFixture.Module(), lOptions).CheckSheet(lUsed);
}
