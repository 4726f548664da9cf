/*
 * Creates materials and standard sheets for the material repositories and answers two questions
 * about a material: whether an equal one is already held, and whether its name is free. Duplicates
 * are scored by KvFindScoredDuplicate, which is fed the two comparisons below. A name counts as
 * taken only together with kind, width and thickness, and one shared test of these four serves the
 * look-up by title, the uniqueness check and the search for a free name. These searches walk the
 * list in its order and do not use the id map.
 */
#include "Model/Lists/uMaterials.h"

#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Model/Objects/uMaterial.h"
#include "Model/Objects/uStandardSheet.h"

namespace {

// Compares the sides by value, so two separate rectangle objects with equal distances match. The
// caller dereferences the edge distances of both materials, so neither may be null.
bool SameSides(const IRectangle& aLeft, const IRectangle& aRight) {
  return aLeft.GetNorth() == aRight.GetNorth() && aLeft.GetSouth() == aRight.GetSouth() &&
         aLeft.GetWest() == aRight.GetWest() && aLeft.GetEast() == aRight.GetEast();
}

// The recycle sizes compared are the stored ones, not the effective readings.
bool SameTechnical(const IMaterial& aLeft, const IMaterial& aRight) {
  // Worth 2 points, the least score a duplicate needs, so a held material that differs in one of
  // these settings is never returned. A setting missing from this chain would let materials that
  // differ in it pass as duplicates. The title is not compared here because the scored search does
  // that itself.
  return aLeft.GetKind() == aRight.GetKind() && aLeft.GetWidth() == aRight.GetWidth() &&
         aLeft.GetThickness() == aRight.GetThickness() && aLeft.GetHasOrnament() == aRight.GetHasOrnament() &&
         aLeft.GetCanRotate() == aRight.GetCanRotate() && aLeft.GetCanMirror() == aRight.GetCanMirror() &&
         aLeft.GetSurplus() == aRight.GetSurplus() && aLeft.GetMargin() == aRight.GetMargin() &&
         aLeft.GetDevice() == aRight.GetDevice() && aLeft.GetKerf() == aRight.GetKerf() &&
         aLeft.GetAllowEdgeCuts() == aRight.GetAllowEdgeCuts() && aLeft.GetReuseWaste() == aRight.GetReuseWaste() &&
         aLeft.GetMinShorterRecycleSize() == aRight.GetMinShorterRecycleSize() &&
         aLeft.GetMinLongerRecycleSize() == aRight.GetMinLongerRecycleSize() &&
         aLeft.GetMaxShorterRecycleSize() == aRight.GetMaxShorterRecycleSize() &&
         aLeft.GetMaxLongerRecycleSize() == aRight.GetMaxLongerRecycleSize() &&
         aLeft.GetPrefShorterRecycleSize() == aRight.GetPrefShorterRecycleSize() &&
         aLeft.GetPrefLongerRecycleSize() == aRight.GetPrefLongerRecycleSize() &&
         aLeft.GetRecycleEdgingOn() == aRight.GetRecycleEdgingOn() &&
         aLeft.GetRecycleEdging() == aRight.GetRecycleEdging() &&
         aLeft.GetCuttingDimensions() == aRight.GetCuttingDimensions() &&
         aLeft.GetStackCutting() == aRight.GetStackCutting() && aLeft.GetStackSize() == aRight.GetStackSize() &&
         aLeft.GetAllowPartialStack() == aRight.GetAllowPartialStack() &&
         aLeft.GetMinStackSize() == aRight.GetMinStackSize() && aLeft.GetCutExcess() == aRight.GetCutExcess() &&
         aLeft.GetCutShiftTotalLimit() == aRight.GetCutShiftTotalLimit() &&
         aLeft.GetCutShiftHorzLimit() == aRight.GetCutShiftHorzLimit() &&
         aLeft.GetCutShiftVertLimit() == aRight.GetCutShiftVertLimit() &&
         SameSides(*aLeft.GetMinEdgeDistance(), *aRight.GetMinEdgeDistance()) &&
         aLeft.GetAlgorithmData()->IsSame(aRight.GetAlgorithmData());
}

// Worth 1 point, and only when the title matches too, so it cannot make a duplicate alone but
// ranks technical matches. With an earlier "Pine" equal only technically (2) and a later "Oak"
// equal in everything (3), a search for "Oak" without aByTitle returns the later one.
bool SameFurther(const IMaterial& aLeft, const IMaterial& aRight) {
  return aLeft.GetAlgorithm() == aRight.GetAlgorithm() && aLeft.GetQualityLevel() == aRight.GetQualityLevel() &&
         aLeft.GetSurplusEditable() == aRight.GetSurplusEditable() &&
         aLeft.GetMarginEditable() == aRight.GetMarginEditable() &&
         aLeft.GetDefaultEdging() == aRight.GetDefaultEdging() && aLeft.GetBandable() == aRight.GetBandable() &&
         aLeft.GetGrindable() == aRight.GetGrindable() && aLeft.GetColorable() == aRight.GetColorable() &&
         aLeft.GetPricePerSqM() == aRight.GetPricePerSqM() && aLeft.GetWeightOfSqM() == aRight.GetWeightOfSqM() &&
         aLeft.GetPricePerMeter() == aRight.GetPricePerMeter() &&
         aLeft.GetWeightOfMeter() == aRight.GetWeightOfMeter() &&
         aLeft.GetCutCostPerMeter() == aRight.GetCutCostPerMeter() && aLeft.GetReuseCost() == aRight.GetReuseCost() &&
         aLeft.GetUtilizationCostPerKg() == aRight.GetUtilizationCostPerKg() &&
         aLeft.GetSegmentShiftCost() == aRight.GetSegmentShiftCost() &&
         aLeft.GetSegmentRotationCost() == aRight.GetSegmentRotationCost() &&
         aLeft.GetPriceToCostMultiplier() == aRight.GetPriceToCostMultiplier() &&
         aLeft.GetReusableWasteExpectedUsage() == aRight.GetReusableWasteExpectedUsage();
}

// The four values that together make a name: "Oak" in thickness 18 and "Oak" in thickness 19 do
// not collide.
bool HasNameKey(const IMaterial& aMaterial, const std::string& aTitle, TMaterialKind aKind, uint32_t aWidth,
                uint32_t aThickness) {
  return aMaterial.GetTitle() == aTitle && aMaterial.GetKind() == aKind && aMaterial.GetWidth() == aWidth &&
         aMaterial.GetThickness() == aThickness;
}

}  // namespace

std::shared_ptr<IMaterial> TMaterialsBase::CreateMaterial() { return std::make_shared<TMaterial>(); }

std::shared_ptr<IStandardSheet> TMaterialsBase::CreateStandardSheet() { return std::make_shared<TStandardSheet>(); }

// A null aMaterial throws in the scored search before either lambda dereferences it. The given
// material is not left out, so one that is itself held can be returned as its own match.
std::shared_ptr<IMaterial> TMaterialsBase::FindDuplicate(const std::shared_ptr<IMaterial>& aMaterial,
                                                         bool aByTitle) const {
  return KvFindScoredDuplicate(
      List(), aMaterial, aByTitle,
      [&](const std::shared_ptr<IMaterial>& aHeld) { return SameTechnical(*aHeld, *aMaterial); },
      [&](const std::shared_ptr<IMaterial>& aHeld) { return SameFurther(*aHeld, *aMaterial); });
}

// Returns the first match in list order, or nullptr when no held material has all four values.
std::shared_ptr<IMaterial> TMaterialsBase::FindByTitle(const std::string& aTitle, TMaterialKind aKind, uint32_t aWidth,
                                                       uint32_t aThickness) const {
  for (const auto& lMaterial : List())
    if (HasNameKey(*lMaterial, aTitle, aKind, aWidth, aThickness)) return lMaterial;
  return nullptr;
}

// Only the title varies, while kind, width and thickness stay fixed. With "Oak" and "Oak 1" held
// in the same kind and size the result is "Oak 2"; if they are held only in another thickness,
// "Oak" comes back unchanged.
std::string TMaterialsBase::FindUniqueName(const std::string& aTitle, TMaterialKind aKind, uint32_t aWidth,
                                           uint32_t aThickness) const {
  return KvFindUniqueName(aTitle, [&](const std::string& aCandidate) {
    return FindByTitle(aCandidate, aKind, aWidth, aThickness) != nullptr;
  });
}

// aExcept is skipped by object identity, not by id or content, so a held material does not collide
// with itself. With a null aExcept every held material counts.
bool TMaterialsBase::CheckUniqueName(const std::string& aTitle, TMaterialKind aKind, uint32_t aWidth,
                                     uint32_t aThickness, const std::shared_ptr<IMaterial>& aExcept) const {
  for (const auto& lMaterial : List())
    if (lMaterial != aExcept && HasNameKey(*lMaterial, aTitle, aKind, aWidth, aThickness)) return false;
  return true;
}

// The result tells whether the title was free on entry: it stays false even when aFix has just
// given the material a new one. The number is appended to the full current title, so a second "Oak
// 1" becomes "Oak 1 1", not "Oak 2".
bool TMaterialsBase::CheckUniqueName(const std::shared_ptr<IMaterial>& aMaterial, bool aFix) {
  if (!aMaterial) throw EArgumentNilException("aMaterial");
  const TMaterialKind lKind = aMaterial->GetKind();
  const uint32_t lWidth = aMaterial->GetWidth();
  const uint32_t lThickness = aMaterial->GetThickness();
  const bool lResult = CheckUniqueName(aMaterial->GetTitle(), lKind, lWidth, lThickness, aMaterial);
  if (!lResult && aFix) aMaterial->SetTitle(FindUniqueName(aMaterial->GetTitle(), lKind, lWidth, lThickness));
  return lResult;
}
