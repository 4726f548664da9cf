/*
 * Models the finished layout: one class joins a stock sheet with its placements, waste rectangles,
 * cuts and page data, and the other owns an ordered list of such entries. Waste, kerf and edging
 * figures are worked out by turning these parts into plain rectangles, from which the holes of the
 * stock sheet can be taken out. Cuts are calculated on first request, so a calculator has to be
 * installed before figures that need them are asked for or the list is saved. The visible list,
 * the filter snapshot and the per-copy view are raw pointers into one owning vector, so changes of
 * order renumber the page data and patch or invalidate that view.
 */
#include "Layout/uUsedSheets.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "Interfaces/Lists/uIBands.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Lists/uIMaterials.h"
#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Lists/uISheets.h"
#include "Interfaces/Objects/uIBand.h"
#include "Interfaces/Objects/uIBanding.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIProject.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/Objects/uISheetDefect.h"
#include "Layout/uCuts.h"
#include "Layout/uLayoutPicture.h"
#include "Layout/uPageData.h"
#include "Model/Lists/uKvRepository.h"
#include "Settings/uKvGlobalConfig.h"
#include "Shapes/uKvRectangleShape.h"
#include "uZrBinaryStream.h"
#include "uZrExceptions.h"
#include "uZrIndexedList.h"

namespace {

// The cut calculator the driver installed; none before.
std::atomic<TUsedSheet::TCutCalculator> theCutCalculator{nullptr};

// The name that the assertion failures raised here carry, in DeleteById and in the edging
// calculation.
constexpr const char* UnitName = "Kernel/Common/uUsedSheets";
// The list block: version 66 adds the money values and the filter.
constexpr std::uint16_t UsedSheetsVersion = 66;
// Held as a 64-bit value, so it can be compared with lengths and fields without narrowing them.
constexpr std::int64_t MaxInt32 = std::numeric_limits<std::int32_t>::max();

// A rectangle from a position and size computed in 64 bits, each side limited to 0..2147483647.
TFpRect ClampedRect(std::int64_t aX, std::int64_t aY, std::int64_t aLength, std::int64_t aWidth) {
  // The far sides come from the unlimited position, so a rectangle hanging over the origin is cut
  // off, not moved: position -5 with length 20 gives 0..15, not 0..20.
  return {ClampToInt32(aX), ClampToInt32(aY), ClampToInt32(aX + aLength), ClampToInt32(aY + aWidth)};
}

// The result is not normalised: for 0..10 and 20..30 it has Left 20 and Right 10. Callers either
// ask IsEmpty or go through CalcOverlapField, which relies on RectField to count such a rectangle
// as nothing.
TFpRect Intersect(const TFpRect& aA, const TFpRect& aB) {
  return {std::max(aA.Left, aB.Left), std::max(aA.Top, aB.Top), std::min(aA.Right, aB.Right),
          std::min(aA.Bottom, aB.Bottom)};
}

std::int64_t CalcOverlapField(const TFpRect& aA, const TFpRect& aB) { return RectField(Intersect(aA, aB)); }

// The part of aRect inside the sheet but in the edging frame.
std::int64_t CalcFrameOverlapField(const TFpRect& aRect, const TFpRect& aOuter, const TFpRect& aInner) {
  // What lies in the sheet less what lies inside the edging. With a 100 x 100 sheet and an edging
  // of 10 on each side, the rectangle 0..20 by 0..20 gives 400 - 100 = 300. The floor of 0 covers
  // an inner rectangle that reaches past the outer one.
  return std::max<std::int64_t>(0, CalcOverlapField(aRect, aOuter) - CalcOverlapField(aRect, aInner));
}

// A null sheet, a missing hole list and an empty list count alike as no holes. When this returns
// true the sheet and its hole list are known to exist, which is why callers dereference the sheet
// right after it.
bool HasHoles(const std::shared_ptr<ISheet>& aSheet) {
  return aSheet && aSheet->GetHoles() && aSheet->GetHoles()->GetCount() > 0;
}

// Rectangles use signed 32-bit coordinates, so a larger sheet size is held at 2147483647 instead
// of turning negative.
std::int32_t SheetLength(const ISheet& aSheet) { return ClampToInt32(aSheet.GetLength()); }
std::int32_t SheetWidth(const ISheet& aSheet) { return ClampToInt32(aSheet.GetWidth()); }

// The sheet rectangle and the rectangle inside its edging.
TFpRect OuterRect(const ISheet& aSheet) { return {0, 0, SheetLength(aSheet), SheetWidth(aSheet)}; }
TFpRect InnerRect(const ISheet& aSheet) {
  // Without an edging object the four margins are 0, so the inner rectangle equals the outer one
  // and the frame is empty. A margin wider than the sheet leaves an inverted rectangle: length 100
  // with an east margin of 150 gives Right 0.
  const std::shared_ptr<IRectangle> lEdging = aSheet.GetEdging();
  const std::int64_t lWest = lEdging ? lEdging->GetWest() : 0;
  const std::int64_t lNorth = lEdging ? lEdging->GetNorth() : 0;
  const std::int64_t lEast = lEdging ? lEdging->GetEast() : 0;
  const std::int64_t lSouth = lEdging ? lEdging->GetSouth() : 0;
  return {ClampToInt32(lWest), ClampToInt32(lNorth), ClampToInt32(SheetLength(aSheet) - lEast),
          ClampToInt32(SheetWidth(aSheet) - lSouth)};
}

// Shifts holes given relative to some origin into sheet coordinates. Waste rectangles pass their
// own position, the stock sheet passes 0, 0. The order and number of the holes are kept, and a
// non-null defect is expected at each index.
std::vector<TFpRect> MovedHoles(const ISheetDefects& aHoles, std::int64_t aX, std::int64_t aY) {
  std::vector<TFpRect> lRects;
  lRects.reserve(static_cast<std::size_t>(aHoles.GetCount()));
  for (std::int32_t lIndex = 0; lIndex < aHoles.GetCount(); ++lIndex) {
    const std::shared_ptr<ISheetDefect> lHole = aHoles.GetItems(lIndex);
    lRects.push_back(ClampedRect(aX + lHole->GetPosX(), aY + lHole->GetPosY(), lHole->GetLength(), lHole->GetWidth()));
  }
  return lRects;
}

TFpRect ToFpRect(const TRectBounds& aBounds) { return {aBounds.Left, aBounds.Top, aBounds.Right, aBounds.Bottom}; }

// Lets callers treat a missing sheet and a sheet without material in the same way, as a null
// material.
std::shared_ptr<IMaterial> MaterialOf(const std::shared_ptr<ISheet>& aSheet) {
  return aSheet ? aSheet->GetMaterial() : nullptr;
}

// An entry not yet filled counts as id 0, so two empty entries compare equal and repeated empty
// ones look like repeats of one format.
std::int64_t FormatId(const TUsedFormat& aEntry) { return aEntry.theFormat ? aEntry.theFormat->GetId() : 0; }

[[noreturn]] void IndexError(std::int32_t aIndex) { TZrListIndexError::Raise(aIndex); }

// Returns a reference, so the fallback used without a global configuration is a static object that
// outlives the call.
const TInternals::TPriority& PrioritySettings() {
  static const TInternals::TPriority lDefaults;
  const TKvGlobalConfig* lConfig = KvGlobalConfig();
  return lConfig ? lConfig->GetInternals()->Priority : lDefaults;
}

}  // namespace

// ---- Free routines of the stock holes --------------------------------------------------------------------------

std::vector<TFpRect> BuildStockHoleRects(const std::shared_ptr<ISheet>& aSheet) {
  // Stock holes are already given in sheet coordinates, hence the shift of 0, 0.
  if (!aSheet || !aSheet->GetHoles()) return {};
  return MovedHoles(*aSheet->GetHoles(), 0, 0);
}

// The holes are taken off as a union, so that overlapping ones count once: a sheet field of 5000
// with two 10 x 10 holes that share 5 x 10 leaves 5000 - 150 = 4850. A null sheet has no material
// at all, which callers use as their test for it.
std::int64_t CalcSheetMaterialField(const std::shared_ptr<ISheet>& aSheet) {
  if (!aSheet) return 0;
  std::int64_t lField = aSheet->GetField();
  if (HasHoles(aSheet))
    lField -= CalcUnionField(BuildStockHoleRects(aSheet), SheetLength(*aSheet), SheetWidth(*aSheet));
  return lField;
}

// The region starts at the inner corner of the edging, not at the sheet's origin: with margins of
// 10 west and north, a 200 x 100 region covers 10..210 by 10..110. Without holes the position does
// not matter and the plain product is returned, even for a null sheet.
std::int64_t CalcRegionMaterialField(const std::shared_ptr<ISheet>& aSheet, std::int64_t aLength, std::int64_t aWidth) {
  std::int64_t lField = aLength * aWidth;
  if (!HasHoles(aSheet)) return lField;
  const TFpRect lInner = InnerRect(*aSheet);
  const TFpRect lRegion = ClampedRect(lInner.Left, lInner.Top, aLength, aWidth);
  return lField - CalcUnionFieldInRect(BuildStockHoleRects(aSheet), lRegion, SheetLength(*aSheet), SheetWidth(*aSheet));
}

// ---- TUsedSheet ------------------------------------------------------------------------------------------------

TUsedSheet::TUsedSheet(TUsedSheets* aList, std::int32_t aId)
    : theList(aList),
      theId(aId),
      theUsedFormats(std::make_unique<TUsedFormats>()),
      theWaste(std::make_unique<TWaste>()),
      theCuts(std::make_unique<TCuts>()),
      thePageData(std::make_unique<TPageData>()) {}

// Placements, waste, cuts and page data are duplicated, while the stock sheet stays shared with
// the source. The copy gets the list and id passed in, not those of the source.
TUsedSheet::TUsedSheet(TUsedSheets* aList, std::int32_t aId, const TUsedSheet& aOther)
    : theList(aList),
      theId(aId),
      theSheet(aOther.theSheet),
      theAlgorithmName(aOther.theAlgorithmName),
      theUsedFormats(std::make_unique<TUsedFormats>(*aOther.theUsedFormats)),
      theWaste(std::make_unique<TWaste>(*aOther.theWaste)),
      theCuts(std::make_unique<TCuts>(*aOther.theCuts)),
      thePageData(std::make_unique<TPageData>(*aOther.thePageData)) {
  // Set explicitly, so the index does not depend on what copying the page data carries over.
  thePageData->SetIndex(aOther.thePageData->GetIndex());
  CopyValues(aOther);
}

// Gives up the parts in a fixed order that does not depend on the order in which the members are
// declared.
TUsedSheet::~TUsedSheet() {
  theUsedFormats.reset();
  theWaste.reset();
  theCuts.reset();
  thePageData.reset();
}

// A cleared entry stands for one sheet, hence quantity 1. Dropping the two Set flags is what sends
// GetEdgingWasteField and GetKerfWasteField back to calculating instead of returning a stored
// value.
void TUsedSheet::ResetValues() {
  theQuantity = 1;
  theCost = theIncome = theCostBoost = theIncomeBoost = 0.0;
  theSelectionUtilityAdjustment = 0.0;
  theSelectionUtilityActive = false;
  theTechnologicalWasteField = theEdgingWasteField = theKerfWasteField = 0;
  theEdgingWasteFieldSet = theKerfWasteFieldSet = false;
}

// Writes the quantity directly, without telling the list: the callers either fill an entry that
// belongs to no list or are constructing one whose list looks after its own view. A value added to
// the class has to be handled here and in ResetValues, SaveEntry and LoadEntries, or copies and
// files lose it.
void TUsedSheet::CopyValues(const TUsedSheet& aOther) {
  theQuantity = aOther.theQuantity;
  theCost = aOther.theCost;
  theIncome = aOther.theIncome;
  theCostBoost = aOther.theCostBoost;
  theIncomeBoost = aOther.theIncomeBoost;
  theSelectionUtilityAdjustment = aOther.theSelectionUtilityAdjustment;
  theSelectionUtilityActive = aOther.theSelectionUtilityActive;
  theTechnologicalWasteField = aOther.theTechnologicalWasteField;
  theEdgingWasteField = aOther.theEdgingWasteField;
  theEdgingWasteFieldSet = aOther.theEdgingWasteFieldSet;
  theKerfWasteField = aOther.theKerfWasteField;
  theKerfWasteFieldSet = aOther.theKerfWasteFieldSet;
}

// Empties the entry but leaves its list and id alone. The waste keeps its own link to the sheet,
// so that link has to be cut separately from theSheet.
void TUsedSheet::Clear() {
  theSheet.reset();
  theAlgorithmName.clear();
  theUsedFormats->Clear(true);
  theWaste->Clear();
  theWaste->SetSheet(nullptr);
  theCuts->Clear();
  thePageData->Clear();
  ResetValues();
}

void TUsedSheet::Assign(const TUsedSheet& aOther) {
  if (&aOther == this) return;
  // An entry in a list has an id, a page index and slots in the per-copy view that the list looks
  // after. Overwriting it in place would bypass that, so TUsedSheets::ReplaceWithPrepared is the
  // way to exchange it.
  if (theList != nullptr)
    throw EInvalidOpException("Cannot assign a live used sheet; replace it through its owner list");
  // The index belongs to this entry's place, not to the content, so it is saved before the page
  // data of the source is copied over it and put back afterwards.
  const std::int32_t lIndex = thePageData->GetIndex();
  // Working from a temporary copy means that a failure while duplicating aOther leaves this entry
  // unchanged.
  TUsedSheet lCopy(nullptr, -1, aOther);
  lCopy.thePageData->SetIndex(lIndex);
  lCopy.UpdatePageData();
  theUsedFormats->Assign(*lCopy.theUsedFormats);
  theWaste->Assign(*lCopy.theWaste);
  theCuts->Assign(*lCopy.theCuts);
  thePageData->Assign(*lCopy.thePageData);
  thePageData->SetIndex(lIndex);
  theSheet = lCopy.theSheet;
  theAlgorithmName = lCopy.theAlgorithmName;
  // Has to come after theSheet is taken over, because the page values are read from it.
  UpdatePageData();
  CopyValues(lCopy);
}

// The algorithm name is dropped together with the former sheet, so a caller that wants to keep or
// load a name has to set the sheet first. Setting the same object again changes nothing, and a
// null sheet leaves the page data as it is.
void TUsedSheet::SetSheet(const std::shared_ptr<ISheet>& aValue) {
  if (aValue == theSheet) return;
  theSheet = aValue;
  theAlgorithmName.clear();
  theWaste->SetSheet(aValue);
  UpdatePageData();
}

// The list is told because its per-copy view holds one slot for each copy. The value is not
// checked here; 0 or a negative quantity simply yields no slots in that view.
void TUsedSheet::SetQuantity(std::int32_t aValue) {
  if (aValue == theQuantity) return;
  theQuantity = aValue;
  if (theList != nullptr) theList->QuantityChanged();
}

// An empty cut list stands for "not calculated yet", so a layout that yields no cuts is calculated
// again on the next call. The preferred direction comes from the material's device and stays cdAny
// when sheet, material or device is missing. Since this fills theCuts, the methods that need cuts
// cannot be const.
TCuts& TUsedSheet::GetCuts() {
  if (theCuts->Count() == 0) {
    TCutDirection lDirection = cdAny;
    const std::shared_ptr<IMaterial> lMaterial = MaterialOf(theSheet);
    if (lMaterial && lMaterial->GetDevice()) lDirection = lMaterial->GetDevice()->GetFirstCutDirection();
    try {
      CalculateCuts(*theCuts, lDirection);
    } catch (...) {
      // A calculation cut short leaves no part of its cuts to be taken for all of them on the next call.
      theCuts->Clear();
      throw;
    }
  }
  return *theCuts;
}

// Looks at the stored cuts without starting a calculation, so 0 may also mean that GetCuts has not
// been called yet.
std::int32_t TUsedSheet::GetStoredCutCount() const { return theCuts->Count(); }

// Carries kerf, size and edging from the sheet into the page data. Assign and LoadEntries call it
// after filling the page data, so that the values of the present sheet win over the stored ones. A
// sheet without material gets kerf 0.
void TUsedSheet::UpdatePageData() {
  if (!theSheet) return;
  const std::shared_ptr<IMaterial> lMaterial = theSheet->GetMaterial();
  thePageData->SetKerf(lMaterial ? ClampToInt32(lMaterial->GetKerf()) : 0);
  thePageData->SetSheetLength(ClampToInt32(theSheet->GetLength()));
  thePageData->SetSheetWidth(ClampToInt32(theSheet->GetWidth()));
  if (const std::shared_ptr<IRectangle> lEdging = theSheet->GetEdging()) {
    thePageData->SetSheetEdgingLeft(lEdging->GetWest());
    thePageData->SetSheetEdgingTop(lEdging->GetNorth());
    thePageData->SetSheetEdgingRight(lEdging->GetEast());
    thePageData->SetSheetEdgingBottom(lEdging->GetSouth());
  }
}

void TUsedSheet::CalculateCuts(TCuts& aCuts, TCutDirection aPrefCutDir) {
  // The pointer is read once, so the check and the call use the same calculator even if another
  // thread installs a different one in between.
  const TCutCalculator lCalculator = theCutCalculator.load();
  if (lCalculator == nullptr) throw Exception("Unknown algorithm type!");
  lCalculator(*this, aCuts, aPrefCutDir);
}

// The calculator is shared by the whole process. Installing nullptr makes CalculateCuts raise
// again, while cuts already stored in entries are kept.
void TUsedSheet::SetCutCalculator(TCutCalculator aCalculator) { theCutCalculator.store(aCalculator); }

// Describes one copy of the sheet; the list's method of the same name multiplies by the quantity.
// It goes through GetCuts and may therefore start the calculation.
void TUsedSheet::GetCutsInfo(std::int32_t& aCount, double& aLength) {
  const TCuts& lCuts = GetCuts();
  aCount = lCuts.Count();
  aLength = 0.0;
  for (std::int32_t lIndex = 0; lIndex < lCuts.Count(); ++lIndex) aLength += lCuts.GetIndex(lIndex)->CalcLength();
}

// Decides whether two entries are the same layout. The stock sheet is compared as an object but
// the formats by id, and the order of the placements matters: the same pieces listed in another
// order make a different layout. Quantity, money, waste and cuts are left out, which lets
// LoadEntries merge repeats into one quantity.
bool TUsedSheet::Compare(const TUsedSheet& aOther) const {
  if (theSelectionUtilityActive != aOther.theSelectionUtilityActive) return false;
  // The adjustment has a meaning only while it is active, so two inactive entries match whatever
  // number they hold.
  if (theSelectionUtilityActive && theSelectionUtilityAdjustment != aOther.theSelectionUtilityAdjustment) return false;
  if (theSheet != aOther.theSheet) return false;
  if (theAlgorithmName != aOther.theAlgorithmName) return false;
  if (theUsedFormats->Count() != aOther.theUsedFormats->Count()) return false;
  for (std::int32_t lIndex = 0; lIndex < theUsedFormats->Count(); ++lIndex) {
    const TUsedFormat& lA = *theUsedFormats->GetItem(lIndex);
    const TUsedFormat& lB = *aOther.theUsedFormats->GetItem(lIndex);
    if (FormatId(lA) != FormatId(lB) || lA.thePosX != lB.thePosX || lA.thePosY != lB.thePosY ||
        lA.theRotation != lB.theRotation || lA.theMirrored != lB.theMirrored)
      return false;
  }
  return true;
}

bool TUsedSheet::IsReusable(const TWasteRect& aWaste) const { return aWaste.GetIsReusable(); }

// Averages size quality times field over the waste rectangles and relates it to the material
// field. With two remnants of 1000 and 3000, both of full quality, on 10000 of material the result
// is 4000 / 2 / 10000 = 0.2; the same 4000 in one piece gives 0.4. A sheet without waste rates 1.
double TUsedSheet::CalcWasteQuality() const {
  const std::int32_t lCount = theWaste->Count();
  if (lCount == 0) return 1.0;
  // Without material field there is nothing to weigh the remnants against.
  const std::int64_t lMaterialField = MaterialField();
  // The material field is 0 without a sheet, so this return also protects the dereference of
  // theSheet further down.
  if (lMaterialField <= 0) return 0.0;
  const std::vector<std::int64_t> lParts = CalcWasteRectHoleParts();
  const std::shared_ptr<IMaterial> lMaterial = MaterialOf(theSheet);
  // Without a material the size limits become 2147483647, so that remnants of ordinary size stay
  // below them.
  const std::uint32_t lNone = static_cast<std::uint32_t>(MaxInt32);
  const std::uint32_t lMinShorter = lMaterial ? lMaterial->GetEffectiveMinShorterRecycleSize() : lNone;
  const std::uint32_t lMinLonger = lMaterial ? lMaterial->GetEffectiveMinLongerRecycleSize() : lNone;
  const std::uint32_t lPrefShorter = lMaterial ? lMaterial->GetEffectivePrefShorterRecycleSize() : lNone;
  const std::uint32_t lPrefLonger = lMaterial ? lMaterial->GetEffectivePrefLongerRecycleSize() : lNone;
  const std::uint32_t lSheetSize = std::min(theSheet->GetLength(), theSheet->GetWidth());
  double lSum = 0.0;
  for (std::int32_t lIndex = 0; lIndex < lCount; ++lIndex) {
    TWasteRect& lRect = theWaste->GetItem(lIndex);
    // The sides are ordered by size because the way a remnant lies does not matter: 300 x 800 and
    // 800 x 300 both give 300 and 800. Negative sides become 0 before the change to unsigned,
    // where they would turn into huge numbers.
    const auto lShorter = static_cast<std::uint32_t>(std::max(0, std::min(lRect.GetLength(), lRect.GetWidth())));
    const auto lLonger = static_cast<std::uint32_t>(std::max(0, std::max(lRect.GetLength(), lRect.GetWidth())));
    const double lQs = CalcWasteSizeQuality(lShorter, lMinShorter, lPrefShorter, lSheetSize);
    const double lQl = CalcWasteSizeQuality(lLonger, lMinLonger, lPrefLonger, lSheetSize);
    std::int64_t lField = lRect.GetField();
    // The parts list is empty for a sheet without holes, and then the full field counts.
    if (static_cast<std::size_t>(lIndex) < lParts.size()) lField -= lParts[static_cast<std::size_t>(lIndex)];
    lSum += lQs * static_cast<double>(lField) * lQl;
  }
  return lSum / lCount / static_cast<double>(lMaterialField);
}

// Priority 10 is neutral. Below it ten steps span the way to -1, above it ninety steps lead to +1:
// 0 gives -1, 5 gives -0.5, 55 gives 0.5 and 100 gives 1. Values beyond are held at the ends, so
// 200 also gives 1.
double TUsedSheet::StockPriorityOffset(std::int32_t aPriority) {
  const double lDelta = static_cast<double>(aPriority) - 10.0;
  const double lOffset = aPriority < 10 ? lDelta / 10.0 : lDelta / 90.0;
  return std::clamp(lOffset, -1.0, 1.0);
}

// The money basis enters as absolute amounts, so the sign of the result comes from the priority
// offset alone. With weight 0.1, priority 55, basis spbCost, cost 200 and quantity 3 it is 0.1 x
// 0.5 x 200 x 3 = 30. The quantity is already included, so callers must not multiply by it again.
double TUsedSheet::CalcStockPriorityAdjustment() const {
  if (!theSheet) return 0.0;
  const TInternals::TPriority& lSettings = PrioritySettings();
  const double lOffset = StockPriorityOffset(theSheet->GetPriority());
  // Written as "not greater than", which also turns away a weight that is not a number.
  if (!(lSettings.StockPriorityWeight > 0.0) || lOffset == 0.0) return 0.0;
  double lBasis = 0.0;
  switch (lSettings.StockPriorityBasis) {
    case spbCost: lBasis = std::fabs(theCost); break;
    case spbCostAndIncome: lBasis = std::fabs(theIncome) + std::fabs(theCost); break;
    default:
      lBasis = std::fabs(theIncome) + std::fabs(theIncomeBoost) + std::fabs(theCost) + std::fabs(theCostBoost);
      break;
  }
  return lSettings.StockPriorityWeight * lOffset * lBasis * theQuantity;
}

// A sheet id missing from the map keeps the present sheet, whereas a missing format id raises. The
// sheet is replaced directly rather than through SetSheet, so the algorithm name survives the
// exchange of objects.
void TUsedSheet::RemapFormatsAndSheets(const TFormatMap& aFormatMap, const TSheetMap& aSheetMap) {
  if (theSheet) {
    const auto lFound = aSheetMap.find(theSheet->GetId());
    if (lFound != aSheetMap.end()) theSheet = lFound->second;
  }
  theUsedFormats->RemapFormats(aFormatMap);
}

// The first entry that meets a sheet id clones the sheet with quantity 1; later entries with that
// id share the clone and raise its quantity by one. Three entries on one sheet therefore end with
// one clone of quantity 3. This works across entries because the caller passes the same maps to
// each of them.
void TUsedSheet::DetachFormatsAndSheets(const std::shared_ptr<IFormats>& aFormats,
                                        const std::shared_ptr<ISheets>& aSheets, TFormatMap& aFormatMap,
                                        TSheetMap& aSheetMap, TProjectMap& aProjectMap) {
  if (theSheet) {
    const std::int64_t lId = theSheet->GetId();
    const auto lFound = aSheetMap.find(lId);
    if (lFound != aSheetMap.end()) {
      lFound->second->SetQuantity(lFound->second->GetQuantity() + 1);
      theSheet = lFound->second;
    } else {
      std::shared_ptr<ISheet> lCopy = theSheet->Clone();
      // The id is set explicitly, because the maps and the later lookups rely on the clone
      // answering to the same id as the original.
      lCopy->SetId(lId);
      lCopy->SetQuantity(1);
      aSheets->Add(lCopy);
      aSheetMap.emplace(lId, lCopy);
      theSheet = lCopy;
    }
  }
  theUsedFormats->DetachFormats(aFormats, aFormatMap, aProjectMap);
}

// ---- Stock holes and waste fields ----

std::int64_t TUsedSheet::MaterialField() const { return CalcSheetMaterialField(theSheet); }

// Produces one description per waste rectangle in the same order, so results computed from them
// can be matched by index. The holes of a waste rectangle are relative to it and are moved to
// sheet coordinates here.
std::vector<TStockWasteDesc> TUsedSheet::BuildWasteDescs() const {
  std::vector<TStockWasteDesc> lWastes;
  lWastes.reserve(static_cast<std::size_t>(theWaste->Count()));
  for (std::int32_t lIndex = 0; lIndex < theWaste->Count(); ++lIndex) {
    const TWasteRect& lRect = theWaste->GetItem(lIndex);
    TStockWasteDesc lDesc;
    lDesc.Rect = ClampedRect(lRect.GetX(), lRect.GetY(), lRect.GetLength(), lRect.GetWidth());
    lDesc.Reusable = lRect.GetIsReusable();
    lDesc.Shaped = lRect.GetShape() != nullptr;
    if (lRect.GetHoles()) lDesc.Holes = MovedHoles(*lRect.GetHoles(), lRect.GetX(), lRect.GetY());
    lWastes.push_back(std::move(lDesc));
  }
  return lWastes;
}

// For each waste rectangle, the part of its field that falls into stock holes and so is no
// material. Without holes the list is empty rather than filled with zeros, which is why users of
// it compare the index with its size first.
std::vector<std::int64_t> TUsedSheet::CalcWasteRectHoleParts() const {
  if (!HasStockHoles()) return {};
  std::vector<std::int64_t> lParts;
  CalcWasteHoleParts(BuildStockHoleRects(theSheet), BuildWasteDescs(), SheetLength(*theSheet), SheetWidth(*theSheet),
                     lParts);
  return lParts;
}

// The field of the waste that is really material: a waste rectangle of 2000 with 150 of it in a
// stock hole counts as 1850.
std::int64_t TUsedSheet::WasteMaterialField() const {
  const std::vector<std::int64_t> lParts = CalcWasteRectHoleParts();
  std::int64_t lField = 0;
  for (std::int32_t lIndex = 0; lIndex < theWaste->Count(); ++lIndex) {
    lField += theWaste->GetItem(lIndex).GetField();
    if (static_cast<std::size_t>(lIndex) < lParts.size()) lField -= lParts[static_cast<std::size_t>(lIndex)];
  }
  return lField;
}

bool TUsedSheet::HasStockHoles() const { return HasHoles(theSheet); }

// Gathers two sets of figures, gross as if the sheet were whole and net of its holes, and lets
// ChooseStockFields decide between them. The returned flag carries that decision, and
// StockHolesNetted reads it to learn whether the holes were taken out. Without a sheet the figures
// are 0 and the result is true.
bool TUsedSheet::CalcStockFields(std::int64_t& aTotal, std::int64_t& aUsed, std::int64_t& aWasted,
                                 std::int64_t& aRecyclable) const {
  aTotal = aUsed = aWasted = aRecyclable = 0;
  if (!theSheet) return true;
  const std::shared_ptr<IMaterial> lMaterial = theSheet->GetMaterial();
  const std::int64_t lGross = theSheet->GetField();
  aUsed = theUsedFormats->CalcField();
  const std::int64_t lRecyclable =
      theWaste->RecycledField(lMaterial ? ClampToInt32(lMaterial->GetEffectiveMinShorterRecycleSize()) : 0,
                              lMaterial ? ClampToInt32(lMaterial->GetEffectiveMinLongerRecycleSize()) : 0);
  // Net values start equal to the gross ones, so for a sheet without holes both sets agree and the
  // choice makes no difference.
  std::int64_t lNet = lGross;
  std::int64_t lNetRecyclable = lRecyclable;
  std::int64_t lPieceHoleOverlap = 0;
  if (HasStockHoles()) {
    lNet = MaterialField();
    const std::vector<std::int64_t> lParts = CalcWasteRectHoleParts();
    for (std::int32_t lIndex = 0; lIndex < theWaste->Count(); ++lIndex) {
      const TWasteRect& lRect = theWaste->GetItem(lIndex);
      // The correction is limited to reusable rectangles without a shape; shaped remnants keep
      // their gross field in the net figure too.
      if (lRect.GetIsReusable() && !lRect.GetShape() && static_cast<std::size_t>(lIndex) < lParts.size())
        lNetRecyclable -= lParts[static_cast<std::size_t>(lIndex)];
    }
    std::vector<TFpRect> lExactPieces;
    for (std::int32_t lIndex = 0; lIndex < theUsedFormats->Count(); ++lIndex) {
      // Only placements that fill their bounds are compared with the holes. The bounds of a piece
      // turned by 45 degrees are larger than the piece and would report overlap where there is
      // none. Empty entries have no bounds to offer.
      if (!theUsedFormats->GetItem(lIndex)->theFormat || !theUsedFormats->IsItemBoundsExact(lIndex)) continue;
      lExactPieces.push_back(ToFpRect(theUsedFormats->CalcItemBounds(lMaterial, lIndex)));
    }
    lPieceHoleOverlap = CalcPieceHoleOverlap(BuildStockHoleRects(theSheet), lExactPieces, SheetLength(*theSheet),
                                             SheetWidth(*theSheet));
  }
  return ChooseStockFields(aTotal, aWasted, aRecyclable, lGross, lNet, aUsed, lRecyclable, lNetRecyclable,
                           lPieceHoleOverlap);
}

// Holes have to be asked for first, because CalcStockFields answers true for a missing sheet. The
// figures themselves are thrown away; the kerf and edging getters need just the decision, so that
// their values rest on the same basis as the totals.
bool TUsedSheet::StockHolesNetted() {
  if (!HasStockHoles()) return false;
  std::int64_t lTotal = 0, lUsed = 0, lWasted = 0, lRecyclable = 0;
  return CalcStockFields(lTotal, lUsed, lWasted, lRecyclable);
}

// Returns the straight cuts as segments for the kerf rectangles. On false the segment list is
// empty: no sheet, no kerf, no cuts or a curve among them. The kerf is tested before the cuts are
// fetched, so a sheet without kerf does not start a calculation.
bool TUsedSheet::BuildKerfCutSegments(std::vector<TKerfCutSegment>& aSegments, std::int32_t& aKerf) {
  aSegments.clear();
  aKerf = 0;
  if (!theSheet) return false;
  const std::shared_ptr<IMaterial> lMaterial = theSheet->GetMaterial();
  aKerf = lMaterial ? ClampToInt32(lMaterial->GetKerf()) : 0;
  if (aKerf <= 0) return false;
  const TCuts& lCuts = GetCuts();
  if (lCuts.Count() == 0) return false;
  // One curve rules out the whole set, since a segment list without it would describe the kerf
  // incompletely. Checking before filling keeps aSegments empty in that case.
  for (std::int32_t lIndex = 0; lIndex < lCuts.Count(); ++lIndex)
    if (lCuts.GetIndex(lIndex)->GetKind() == ckCurve) return false;
  aSegments.reserve(static_cast<std::size_t>(lCuts.Count()));
  for (std::int32_t lIndex = 0; lIndex < lCuts.Count(); ++lIndex) {
    const TCut* lCut = lCuts.GetIndex(lIndex);
    aSegments.push_back(TKerfCutSegment::Create(lCut->GetPosX(), lCut->GetPosY(), lCut->GetTarX(), lCut->GetTarY()));
  }
  return true;
}

// Collects what the hole calculation needs in sheet coordinates. It is built for sheets with holes
// alone; false leaves the geometry empty. Unlike CalcStockFields it takes the bounds of every
// filled placement, exact or not.
bool TUsedSheet::BuildStockLayoutGeometry(TStockLayoutGeometry& aGeometry) {
  aGeometry = {};
  if (!HasStockHoles()) return false;
  const std::shared_ptr<IMaterial> lMaterial = theSheet->GetMaterial();
  aGeometry.SheetLength = SheetLength(*theSheet);
  aGeometry.SheetWidth = SheetWidth(*theSheet);
  aGeometry.InnerRect = InnerRect(*theSheet);
  aGeometry.Holes = BuildStockHoleRects(theSheet);
  for (std::int32_t lIndex = 0; lIndex < theUsedFormats->Count(); ++lIndex) {
    // Empty entries are skipped, so an index into Pieces is not an index into the placements. The
    // waste descriptions, in contrast, keep their index.
    if (!theUsedFormats->GetItem(lIndex)->theFormat) continue;
    aGeometry.Pieces.push_back(ToFpRect(theUsedFormats->CalcItemBounds(lMaterial, lIndex)));
  }
  aGeometry.Wastes = BuildWasteDescs();
  std::vector<TKerfCutSegment> lSegments;
  std::int32_t lKerf = 0;
  // If the cuts cannot be given as straight segments, the kerf rectangles stay empty and the rest
  // of the geometry is still used.
  if (BuildKerfCutSegments(lSegments, lKerf))
    BuildKerfRects(lSegments, lKerf, aGeometry.SheetLength, aGeometry.SheetWidth, aGeometry.KerfRects);
  return true;
}

// For a sheet without holes the parts are returned as they were default-constructed.
TStockHoleParts TUsedSheet::CalcHoleParts() {
  TStockHoleParts lParts;
  TStockLayoutGeometry lGeometry;
  if (BuildStockLayoutGeometry(lGeometry)) CalcStockHoleParts(lGeometry, lParts);
  return lParts;
}

// The kerf of one copy, with stock holes still counted in; GetKerfWasteField takes them out. A
// kerf of 0 returns before GetCuts, which spares the cut calculation.
std::int64_t TUsedSheet::CalcKerfWasteField() {
  if (!theSheet) return 0;
  const std::shared_ptr<IMaterial> lMaterial = theSheet->GetMaterial();
  const std::int32_t lKerf = lMaterial ? ClampToInt32(lMaterial->GetKerf()) : 0;
  if (lKerf <= 0) return 0;
  const TCuts& lCuts = GetCuts();
  if (lCuts.Count() == 0) return 0;
  // Curves are measured along their chords rather than counted as no kerf at all. A sheet on a saw that cuts any
  // outline has slanted cuts as bars do: they are measured by the same polygon sweep.
  const TMaterialKind lKind = lMaterial ? lMaterial->GetKind() : mkUnknown;
  return CalcCutsKerfField(lCuts, lKerf, SheetLength(*theSheet), SheetWidth(*theSheet),
                           lKind == mk2D && IsTrueShapeMode(lMaterial) ? mk1D : lKind);
}

// A value set from outside wins over the calculation. Otherwise it is worked out on each call and
// not stored. If the totals are net of the stock holes, the kerf that runs through them is taken
// off: 500 with 40 in holes gives 460. A field of 0 skips the costly hole calculation.
std::int64_t TUsedSheet::GetKerfWasteField() {
  if (theKerfWasteFieldSet) return theKerfWasteField;
  std::int64_t lField = CalcKerfWasteField();
  if (lField != 0 && StockHolesNetted()) lField -= CalcHoleParts().Kerf;
  return lField;
}

// The flag is kept apart from the number because 0 is a valid value to set and must not be taken
// for "calculate it".
void TUsedSheet::SetKerfWasteField(std::int64_t aValue) {
  if (aValue < 0) throw EArgumentOutOfRangeException("Kerf waste field cannot be negative");
  theKerfWasteField = aValue;
  theKerfWasteFieldSet = true;
}

// With no hole parts passed in, stock holes stay counted; holes listed in the waste rectangles
// themselves are still taken off.
std::int64_t TUsedSheet::CalcEdgingWasteField() const { return CalcEdgingWasteFieldNet({}); }

// Sums, over the waste that is not reusable, what lies in the edging frame between the outer and
// the inner rectangle. aEdgingHoleParts is matched with the waste rectangles by index; it may be
// empty or shorter, and then nothing is taken off for the rest.
std::int64_t TUsedSheet::CalcEdgingWasteFieldNet(const std::vector<std::int64_t>& aEdgingHoleParts) const {
  if (!theSheet) return 0;
  const std::shared_ptr<IMaterial> lMaterial = theSheet->GetMaterial();
  const TMaterialKind lKind = lMaterial ? lMaterial->GetKind() : mkUnknown;
  const TFpRect lOuter = OuterRect(*theSheet);
  const TFpRect lInner = InnerRect(*theSheet);
  std::int64_t lField = 0;
  for (std::int32_t lIndex = 0; lIndex < theWaste->Count(); ++lIndex) {
    TWasteRect& lRect = theWaste->GetItem(lIndex);
    if (lRect.GetIsReusable()) continue;
    const TFpRect lBox = ClampedRect(lRect.GetX(), lRect.GetY(), lRect.GetLength(), lRect.GetWidth());
    const auto* lLinear = dynamic_cast<const TKvAngledLinearShape*>(lRect.GetShape().get());
    // A bar with a slanted left end can reach beyond its box, so the box is widened before the
    // frame test. Without this, waste that touches the frame with its slant alone would be
    // skipped.
    TFpRect lWidened = lBox;
    if (lLinear != nullptr && lKind == mk1D) WidenByLeftSlant(lBox, lWidened, lLinear->GetLeftAngle());
    if (CalcFrameOverlapField(lWidened, lOuter, lInner) == 0) continue;
    const std::vector<TFpRect> lHoles =
        lRect.GetHoles() ? MovedHoles(*lRect.GetHoles(), lRect.GetX(), lRect.GetY()) : std::vector<TFpRect>{};
    if (lRect.GetShape()) {
      // Shaped waste that stays clear of the inner rectangle is counted with its whole field;
      // otherwise the angles of its ends decide how much of it is edging.
      if (Intersect(lWidened, lInner).IsEmpty()) {
        lField += lRect.GetField();
      } else {
        lField += CalcAngledLinearEdgingField(lKind, lLinear != nullptr, lBox, lLinear ? lLinear->GetLeftAngle() : 0.0,
                                              lLinear ? lLinear->GetRightAngle() : 0.0, lOuter, lInner, lHoles);
      }
      // Shaped waste is finished here, so the hole parts below apply to plain rectangles alone.
      continue;
    }
    std::int64_t lEdging = FrameFieldLessHoles(lBox, lOuter, lInner, lHoles);
    if (static_cast<std::size_t>(lIndex) < aEdgingHoleParts.size()) {
      // An edging of 300 with a hole part of 40 leaves 260. A part of 320 cannot come from holes
      // that are disjoint and inside their rectangle, so it is reported instead of giving a
      // negative field.
      const std::int64_t lPart = aEdgingHoleParts[static_cast<std::size_t>(lIndex)];
      if (lPart > 0) {
        if (lPart > lEdging)
          throw EAssertionFailed(
              fmt::format("Waste rectangle lists overlapping or out-of-rectangle holes: its "
                          "edging hole part exceeds its edging ({})",
                          UnitName));
        lEdging -= lPart;
      }
    }
    if (lEdging > 0) lField += lEdging;
  }
  return lField;
}

// Follows the same order as the kerf: a set value first, then the value net of stock holes if the
// totals are net, else the plain one. The parts per waste rectangle fit by index because both
// sides go through theWaste in order.
std::int64_t TUsedSheet::GetEdgingWasteField() {
  if (theEdgingWasteFieldSet) return theEdgingWasteField;
  if (StockHolesNetted()) return CalcEdgingWasteFieldNet(CalcHoleParts().EdgingPerWaste);
  return CalcEdgingWasteField();
}

// As with the kerf, 0 counts as a set value. The flag falls again through ResetValues or by
// copying from an entry without it.
void TUsedSheet::SetEdgingWasteField(std::int64_t aValue) {
  if (aValue < 0) throw EArgumentOutOfRangeException("Edging waste field cannot be negative");
  theEdgingWasteField = aValue;
  theEdgingWasteFieldSet = true;
}

// ---- TUsedSheets -----------------------------------------------------------------------------------------------

TUsedSheets::TUsedSheets() = default;

TUsedSheets::TUsedSheets(const TUsedSheets& aOther) { Assign(aOther); }

TUsedSheets::~TUsedSheets() { Clear(); }

// The raw pointer lists are emptied before theEntries frees the sheets they point to. The filter
// limits may stay behind, as they are read only while theFiltered is set.
void TUsedSheets::Clear() {
  theFiltered = false;
  theSnapshot.clear();
  theAbsItemsOK = false;
  theAbsItems.clear();
  theItems.clear();
  theEntries.clear();
  theCurrentId = 0;
}

// Copies are built in local lists first, so a failure while copying leaves this list as it was.
// The ids are kept, and the copies point to this list as their owner.
void TUsedSheets::Assign(const TUsedSheets& aOther) {
  if (&aOther == this) return;
  std::vector<std::unique_ptr<TUsedSheet>> lEntries;
  std::vector<TUsedSheet*> lVisible;
  std::vector<TUsedSheet*> lSnapshot;
  if (aOther.theFiltered) {
    // For a filtered source the hidden entries are copied too, and this set tells which of the
    // copies have to be visible.
    const std::unordered_set<const TUsedSheet*> lShown(aOther.theItems.begin(), aOther.theItems.end());
    for (const TUsedSheet* lEntry : aOther.theSnapshot) {
      lEntries.push_back(std::make_unique<TUsedSheet>(this, lEntry->theId, *lEntry));
      lSnapshot.push_back(lEntries.back().get());
      if (lShown.contains(lEntry)) lVisible.push_back(lEntries.back().get());
    }
  } else {
    for (const TUsedSheet* lEntry : aOther.theItems) {
      lEntries.push_back(std::make_unique<TUsedSheet>(this, lEntry->theId, *lEntry));
      lVisible.push_back(lEntries.back().get());
    }
  }
  // The next free id is one above the highest visible one, as in RecalcCurrentId: ids 0, 3 and 7
  // give 8.
  std::int32_t lCurrentId = 0;
  for (const TUsedSheet* lEntry : lVisible) lCurrentId = std::max(lCurrentId, lEntry->theId + 1);

  // This frees the former entries, so the lists of raw pointers have to be replaced before
  // anything reads them again.
  theEntries = std::move(lEntries);
  theItems = std::move(lVisible);
  theSnapshot = std::move(lSnapshot);
  theFiltered = aOther.theFiltered;
  theFilterMaxWaste = aOther.theFilterMaxWaste;
  theFilterIncludeRecyclableWaste = aOther.theFilterIncludeRecyclableWaste;
  theCurrentId = lCurrentId;
  Renumber();
  theAbsItemsOK = false;
  theAbsItems.clear();
}

void TUsedSheets::CheckIndex(std::int32_t aIdx) const {
  if (aIdx < 0 || aIdx >= Count()) IndexError(aIdx);
}

// While a filter is on, theItems shows part of the entries and theSnapshot holds the full order. A
// change made to theItems alone would be undone by ClearFilter, which puts the snapshot back, so
// changes of membership or position are refused.
void TUsedSheets::CheckNotFiltered(const char* aMessage) const {
  if (theFiltered) throw EInvalidOpException(aMessage);
}

// The pointer stays owned by the list and ends with the entry, so it must not be kept across a
// Delete, Clear or Load.
TUsedSheet* TUsedSheets::GetItem(std::int32_t aIdx) const {
  CheckIndex(aIdx);
  return theItems[static_cast<std::size_t>(aIdx)];
}

// Searches the visible entries one by one, so an entry hidden by the filter is not found.
std::int32_t TUsedSheets::FindById(std::int32_t aId) const {
  for (std::size_t lIndex = 0; lIndex < theItems.size(); ++lIndex)
    if (theItems[lIndex]->theId == aId) return static_cast<std::int32_t>(lIndex);
  return -1;
}

TUsedSheet* TUsedSheets::GetById(std::int32_t aId) const {
  const std::int32_t lIndex = FindById(aId);
  return lIndex < 0 ? nullptr : theItems[static_cast<std::size_t>(lIndex)];
}

// Spreads the entries into one slot per copy: A with quantity 2, B with 1 and C with 0 give A, A,
// B. An entry without a positive quantity has no slot.
void TUsedSheets::RebuildAbsItems() {
  theAbsItems.clear();
  for (TUsedSheet* lEntry : theItems)
    for (std::int32_t lCopy = 0; lCopy < lEntry->theQuantity; ++lCopy) theAbsItems.push_back(lEntry);
  theAbsItemsOK = true;
}

// The number of copies, not of entries. It may rebuild the view, which is why it is not const.
std::int32_t TUsedSheets::GetQuantity() {
  if (!theAbsItemsOK) RebuildAbsItems();
  return static_cast<std::int32_t>(theAbsItems.size());
}

// The index counts copies: with quantities 2 and 1, index 2 is the second entry.
TUsedSheet* TUsedSheets::GetAbsItem(std::int32_t aIdx) {
  if (!theAbsItemsOK) RebuildAbsItems();
  if (aIdx < 0 || static_cast<std::size_t>(aIdx) >= theAbsItems.size()) IndexError(aIdx);
  return theAbsItems[static_cast<std::size_t>(aIdx)];
}

// Ids 0, 4 and 2 give 5. After the entry with id 4 is deleted the result is 3, so ids freed at the
// upper end are used again.
void TUsedSheets::RecalcCurrentId() {
  theCurrentId = 0;
  for (const TUsedSheet* lEntry : theItems) theCurrentId = std::max(theCurrentId, lEntry->theId + 1);
}

// Keeps the index in the page data equal to the position in theItems. aFrom spares the entries
// before the first changed position.
void TUsedSheets::Renumber(std::size_t aFrom) {
  for (std::size_t lIndex = aFrom; lIndex < theItems.size(); ++lIndex)
    theItems[lIndex]->thePageData->SetIndex(static_cast<std::int32_t>(lIndex));
}

// A wanted id is granted if it is not negative and no visible entry has it; otherwise the counter
// decides. Asking for 3 while 3 is taken and the counter stands at 8 gives 8, so callers have to
// read the id from the new entry.
std::int32_t TUsedSheets::ApplyIdRule(std::int32_t aId) const {
  return aId >= 0 && FindById(aId) < 0 ? aId : theCurrentId;
}

// Keeps the counter ahead of the id just used. With the counter at 5, id 9 moves it to 10 and id 5
// moves it to 6; id 2 also moves it to 6, which leaves a gap but no clash.
void TUsedSheets::TakeId(std::int32_t aId) {
  if (theCurrentId < aId)
    theCurrentId = aId + 1;
  else
    ++theCurrentId;
}

// The entry lives on the heap, so the returned pointer stays valid when the vector grows and moves
// its owners.
TUsedSheet* TUsedSheets::Own(std::unique_ptr<TUsedSheet> aEntry) {
  theEntries.push_back(std::move(aEntry));
  return theEntries.back().get();
}

// Frees the sheet itself; the caller has to take it out of theItems first. A valid per-copy view
// is cleaned here, since it would otherwise hand out a dangling pointer. A view already marked
// invalid is rebuilt before it is read, so it needs no cleaning.
void TUsedSheets::FreeEntry(TUsedSheet* aEntry) {
  if (theAbsItemsOK) std::erase(theAbsItems, aEntry);
  const auto lFound =
      std::find_if(theEntries.begin(), theEntries.end(),
                   [aEntry](const std::unique_ptr<TUsedSheet>& aOwned) { return aOwned.get() == aEntry; });
  if (lFound != theEntries.end()) theEntries.erase(lFound);
}

TUsedSheet* TUsedSheets::Add(std::int32_t aId) {
  CheckNotFiltered("Cannot add a used sheet to a filtered list");
  const std::int32_t lId = ApplyIdRule(aId);
  TUsedSheet* lEntry = Own(std::make_unique<TUsedSheet>(this, lId));
  theItems.push_back(lEntry);
  lEntry->thePageData->SetIndex(Count() - 1);
  TakeId(lId);
  // The copies of an appended entry belong at the end, so a valid view can be extended instead of
  // rebuilt.
  if (theAbsItemsOK)
    for (std::int32_t lCopy = 0; lCopy < lEntry->theQuantity; ++lCopy) theAbsItems.push_back(lEntry);
  return lEntry;
}

TUsedSheet* TUsedSheets::Insert(std::int32_t aIndex, std::int32_t aId) {
  CheckNotFiltered("Cannot insert a used sheet into a filtered list");
  // Count() is allowed as an index and appends, unlike in CheckIndex.
  if (aIndex < 0 || aIndex > Count()) IndexError(aIndex);
  const std::int32_t lId = ApplyIdRule(aId);
  TUsedSheet* lEntry = Own(std::make_unique<TUsedSheet>(this, lId));
  theItems.insert(theItems.begin() + aIndex, lEntry);
  Renumber(static_cast<std::size_t>(aIndex));
  TakeId(lId);
  // The new copies fall into the middle of the view, so it is rebuilt on the next use.
  theAbsItemsOK = false;
  return lEntry;
}

TUsedSheet* TUsedSheets::AddCopy(const TUsedSheet* aOther, std::int32_t aId) {
  if (aOther == nullptr) throw EArgumentNilException("aOther");
  CheckNotFiltered("Cannot copy a used sheet into a filtered list");
  const std::int32_t lId = ApplyIdRule(aId);
  // The copy is complete before the list is touched, so an exception up to the reservations below
  // leaves the list unchanged.
  auto lCopy = std::make_unique<TUsedSheet>(this, lId, *aOther);
  lCopy->thePageData->SetIndex(Count());
  lCopy->UpdatePageData();
  // With room reserved in both vectors the two insertions cannot fail for lack of memory, which
  // would leave an entry that is owned but not listed.
  theItems.reserve(theItems.size() + 1);
  theEntries.reserve(theEntries.size() + 1);
  TUsedSheet* lEntry = Own(std::move(lCopy));
  theItems.push_back(lEntry);
  lEntry->thePageData->SetIndex(Count() - 1);
  TakeId(lId);
  theAbsItemsOK = false;
  return lEntry;
}

// Takes over an entry prepared outside the list without copying it. If a check fails the caller
// still holds aPrepared; on success it is null and the list owns the sheet. The id follows the
// same rule as in Add.
TUsedSheet* TUsedSheets::AdoptPrepared(std::unique_ptr<TUsedSheet>& aPrepared, std::int32_t aId) {
  if (!aPrepared) throw EArgumentNilException("aPrepared");
  CheckNotFiltered("Cannot adopt a prepared sheet into a filtered list");
  const std::int32_t lId = ApplyIdRule(aId);
  theItems.reserve(theItems.size() + 1);
  theEntries.reserve(theEntries.size() + 1);
  aPrepared->theId = lId;
  aPrepared->thePageData->SetIndex(Count());
  aPrepared->UpdatePageData();
  theAbsItemsOK = false;
  theAbsItems.clear();
  // Linked to the list after the reservations and the page update, so an exception in them leaves
  // the sheet without an owner list.
  aPrepared->theList = this;
  TUsedSheet* lEntry = Own(std::move(aPrepared));
  aPrepared.reset();
  theItems.push_back(lEntry);
  lEntry->thePageData->SetIndex(Count() - 1);
  TakeId(lId);
  return lEntry;
}

// The new sheet takes over the id and the page index of the old one, so lookups by id find it in
// the same position and the id counter need not change. aExisting is freed and must not be used
// afterwards.
TUsedSheet* TUsedSheets::ReplaceWithPrepared(TUsedSheet* aExisting, std::unique_ptr<TUsedSheet>& aPrepared) {
  if (aExisting == nullptr) throw EArgumentNilException("aExisting");
  if (!aPrepared) throw EArgumentNilException("aPrepared");
  CheckNotFiltered("Cannot replace a prepared sheet in a filtered list");
  const auto lPosition = std::find(theItems.begin(), theItems.end(), aExisting);
  if (lPosition == theItems.end()) throw EInvalidOpException("Existing sheet is not owned by this list");
  // Reserving in theEntries is enough: the slot in theItems is reused, so lPosition stays valid as
  // well.
  theEntries.reserve(theEntries.size() + 1);
  aPrepared->theId = aExisting->theId;
  aPrepared->thePageData->SetIndex(aExisting->thePageData->GetIndex());
  aPrepared->UpdatePageData();
  aPrepared->theList = this;
  theAbsItemsOK = false;
  theAbsItems.clear();
  TUsedSheet* lEntry = Own(std::move(aPrepared));
  aPrepared.reset();
  *lPosition = lEntry;
  // Follows the overwriting of the slot, so theItems does not point to a freed sheet at any
  // moment.
  FreeEntry(aExisting);
  return lEntry;
}

// Compares addresses without looking into the sheet, so a null pointer or a sheet of another list
// is simply ignored.
void TUsedSheets::Remove(TUsedSheet* aUsedSheet) {
  CheckNotFiltered("Cannot remove a used sheet from a filtered list");
  const auto lPosition = std::find(theItems.begin(), theItems.end(), aUsedSheet);
  if (lPosition == theItems.end()) return;
  Delete(static_cast<std::int32_t>(lPosition - theItems.begin()));
}

// The order matters: out of theItems first, then freed, then the rest renumbered and the id
// counter lowered if the highest id went. FreeEntry corrects the per-copy view, so it need not be
// rebuilt.
void TUsedSheets::Delete(std::int32_t aIdx) {
  CheckNotFiltered("Cannot delete a used sheet from a filtered list");
  CheckIndex(aIdx);
  TUsedSheet* lEntry = theItems[static_cast<std::size_t>(aIdx)];
  theItems.erase(theItems.begin() + aIdx);
  FreeEntry(lEntry);
  Renumber();
  RecalcCurrentId();
}

void TUsedSheets::DeleteById(std::int32_t aId) {
  CheckNotFiltered("Cannot delete a used sheet from a filtered list");
  const std::int32_t lIndex = FindById(aId);
  // An unknown id is an assertion failure here, whereas Remove passes over an unknown sheet.
  ZrAssert(lIndex >= 0, UnitName);
  Delete(lIndex);
}

void TUsedSheets::DeleteLast() {
  CheckNotFiltered("Cannot delete a used sheet from a filtered list");
  // For an empty list the index is -1, which Delete answers with the index error.
  Delete(Count() - 1);
}

// aNewIndex is the position in the finished list, counted after the entry has been taken out:
// moving index 0 to 2 in A B C D gives B C A D.
void TUsedSheets::Move(std::int32_t aCurIndex, std::int32_t aNewIndex) {
  CheckNotFiltered("Cannot move a used sheet in a filtered list");
  CheckIndex(aCurIndex);
  CheckIndex(aNewIndex);
  TUsedSheet* lEntry = theItems[static_cast<std::size_t>(aCurIndex)];
  theItems.erase(theItems.begin() + aCurIndex);
  theItems.insert(theItems.begin() + aNewIndex, lEntry);
  Renumber();
  theAbsItemsOK = false;
}

void TUsedSheets::RemapFormatsAndSheets(const TFormatMap& aFormatMap, const TSheetMap& aSheetMap) {
  for (TUsedSheet* lEntry : theItems) lEntry->RemapFormatsAndSheets(aFormatMap, aSheetMap);
}

// The maps go from entry to entry, so entries that share a sheet, format or project before also
// share the copy afterwards.
void TUsedSheets::DetachFormatsAndSheets(const std::shared_ptr<IFormats>& aFormats,
                                         const std::shared_ptr<ISheets>& aSheets, TFormatMap& aFormatMap,
                                         TSheetMap& aSheetMap, TProjectMap& aProjectMap) {
  for (TUsedSheet* lEntry : theItems)
    lEntry->DetachFormatsAndSheets(aFormats, aSheets, aFormatMap, aSheetMap, aProjectMap);
}

// ---- Binary form ----

void TUsedSheets::SaveEntry(TZrBinaryStream& aStream, TUsedSheet& aEntry) {
  // The order of these writes is the file format, and LoadEntries has to read them in the same
  // order. A new field therefore goes together with a higher version and a version check there.
  // The sheet is stored by id, with -1 for none.
  aStream.WriteInteger(aEntry.theId);
  aStream.WriteInt64(aEntry.theSheet ? aEntry.theSheet->GetId() : -1);
  aStream.WriteInteger(aEntry.theQuantity);
  aEntry.theUsedFormats->Save(aStream);
  aEntry.theWaste->Save(aStream);
  // Goes through GetCuts, so saving calculates cuts that are not there yet and raises if no
  // calculator is installed.
  aEntry.GetCuts().Save(aStream);
  aEntry.thePageData->Save(aStream);
  aStream.WriteInt64(aEntry.theTechnologicalWasteField);
  aStream.WriteBoolean(aEntry.theEdgingWasteFieldSet);
  aStream.WriteInt64(aEntry.theEdgingWasteField);
  aStream.WriteBoolean(aEntry.theKerfWasteFieldSet);
  aStream.WriteInt64(aEntry.theKerfWasteField);
  aStream.WriteBoolean(aEntry.theSelectionUtilityActive);
  aStream.WriteExtended(aEntry.theSelectionUtilityAdjustment);
  aStream.WriteString(aEntry.theAlgorithmName);
  aStream.WriteDouble(aEntry.theCost);
  aStream.WriteDouble(aEntry.theIncome);
  aStream.WriteDouble(aEntry.theCostBoost);
  aStream.WriteDouble(aEntry.theIncomeBoost);
}

bool TUsedSheets::Save(TZrBinaryStream& aStream) {
  aStream.WriteModuleVersion(UsedSheetsVersion);
  aStream.WriteBoolean(theFiltered);
  if (theFiltered) {
    aStream.WriteDouble(theFilterMaxWaste);
    aStream.WriteBoolean(theFilterIncludeRecyclableWaste);
  }
  // With a filter on, the full snapshot is written and a flag before each entry tells whether it
  // is visible, so hidden entries survive saving.
  const std::vector<TUsedSheet*>& lEntries = theFiltered ? theSnapshot : theItems;
  const std::unordered_set<const TUsedSheet*> lShown(theItems.begin(), theItems.end());
  aStream.WriteInteger(static_cast<std::int32_t>(lEntries.size()));
  for (TUsedSheet* lEntry : lEntries) {
    if (theFiltered) aStream.WriteBoolean(lShown.contains(lEntry));
    SaveEntry(aStream, *lEntry);
  }
  return true;
}

// Reads entries of several versions; each version check mirrors a field that older streams do not
// contain, and reading it there would shift everything behind it. An entry is added to the list
// once it is completely read, so a failure drops the unfinished one and keeps those before it.
void TUsedSheets::LoadEntries(TZrBinaryStream& aStream, std::uint16_t aVersion, const TSheetMap& aSheetMap,
                              const TFormatMap& aFormatMap) {
  // The version has to be tested first: the short circuit keeps older streams from losing a byte
  // that is not a filter flag.
  const bool lFiltered = aVersion >= 66 && aStream.ReadBoolean();
  double lMaxWaste = 0.0;
  bool lIncludeRecyclable = false;
  if (lFiltered) {
    lMaxWaste = aStream.ReadDouble();
    lIncludeRecyclable = aStream.ReadBoolean();
    // Set before the entries are read, so that those read before a failure are still held as a
    // filtered list with its snapshot.
    theFiltered = true;
    theFilterMaxWaste = lMaxWaste;
    theFilterIncludeRecyclableWaste = lIncludeRecyclable;
  }
  const std::int32_t lCount = aStream.ReadInteger();
  TUsedSheet* lPrevious = nullptr;
  for (std::int32_t lIndex = 0; lIndex < lCount; ++lIndex) {
    const bool lVisible = lFiltered ? aStream.ReadBoolean() : true;
    const std::int32_t lId = aStream.ReadInteger();
    // Sheet ids were stored in 32 bits before version 52.
    const std::int64_t lSheetId = aVersion < 52 ? std::int64_t{aStream.ReadInteger()} : aStream.ReadInt64();
    const std::int32_t lQuantity = aVersion >= 55 ? aStream.ReadInteger() : 1;
    auto lEntry = std::make_unique<TUsedSheet>(this, lId);
    const auto lSheet = aSheetMap.find(lSheetId);
    if (lSheet == aSheetMap.end()) throw EListError("Item not found");
    // SetSheet clears the algorithm name, so it has to run before the name is read below.
    lEntry->SetSheet(lSheet->second);
    lEntry->theUsedFormats->Load(aStream, aFormatMap);
    lEntry->theWaste->Load(aStream);
    lEntry->theCuts->Load(aStream);
    lEntry->thePageData->Load(aStream);
    if (aVersion >= 61) {
      lEntry->theTechnologicalWasteField = aStream.ReadInt64();
      lEntry->theEdgingWasteFieldSet = aStream.ReadBoolean();
      lEntry->theEdgingWasteField = aStream.ReadInt64();
      lEntry->theKerfWasteFieldSet = aStream.ReadBoolean();
      lEntry->theKerfWasteField = aStream.ReadInt64();
      lEntry->theSelectionUtilityActive = aStream.ReadBoolean();
      lEntry->theSelectionUtilityAdjustment = aStream.ReadExtended();
    }
    if (aVersion >= 64) lEntry->theAlgorithmName = aStream.ReadString();
    if (aVersion >= 66) {
      lEntry->theCost = aStream.ReadDouble();
      lEntry->theIncome = aStream.ReadDouble();
      lEntry->theCostBoost = aStream.ReadDouble();
      lEntry->theIncomeBoost = aStream.ReadDouble();
    }
    lEntry->SetQuantity(lQuantity);
    // Old streams wrote one entry per stock item: repeats of the same layout become one entry.
    if (aVersion < 55 && lPrevious != nullptr && lPrevious->Compare(*lEntry)) {
      // Five equal entries in a row become one with quantity 5. The comparison is with the last
      // entry kept, so A A B A still gives three entries. The repeat is dropped together with its
      // id.
      lPrevious->SetQuantity(lPrevious->theQuantity + 1);
      continue;
    }
    TUsedSheet* lOwned = Own(std::move(lEntry));
    // A filtered list keeps its hidden entries here; theItems receives the visible ones alone.
    if (lFiltered) theSnapshot.push_back(lOwned);
    if (lVisible) {
      theItems.push_back(lOwned);
      lOwned->thePageData->SetIndex(Count() - 1);
      TakeId(lId);
    }
    // Runs after the stored page data is read, so kerf and size follow the sheet from the map.
    lOwned->UpdatePageData();
    lPrevious = lOwned;
  }
}

bool TUsedSheets::Load(TZrBinaryStream& aStream, const TSheetMap& aSheetMap, const TFormatMap& aFormatMap) {
  // The former content is gone even if the version check below fails.
  Clear();
  const std::uint16_t lVersion = aStream.ReadWord();
  if (lVersion < 5 || lVersion > UsedSheetsVersion) throw Exception("Wrong module version!");
  try {
    LoadEntries(aStream, lVersion, aSheetMap, aFormatMap);
  } catch (...) {
    // Entries read before the failure stay in the list, so the id counter and the per-copy view
    // are brought in line with them before the exception goes on.
    RecalcCurrentId();
    theAbsItemsOK = false;
    throw;
  }
  RecalcCurrentId();
  theAbsItemsOK = false;
  return true;
}

// ---- Filter and order ----

void TUsedSheets::Filter(double aMaxWaste, bool aIncludeRecyclableWaste) {
  // A second filter starts from the full snapshot again, so it can also bring back entries that
  // the first one had hidden.
  const std::vector<TUsedSheet*>& lAll = theFiltered ? theSnapshot : theItems;
  std::vector<TUsedSheet*> lVisible;
  for (TUsedSheet* lEntry : lAll) {
    std::int64_t lTotal = 0, lUsed = 0, lWasted = 0, lRecyclable = 0;
    lEntry->CalcStockFields(lTotal, lUsed, lWasted, lRecyclable);
    // With a total of 10000, 1500 wasted and 1000 recyclable, the ratio is 0.25 when recyclable
    // waste counts and 0.15 when it does not; a limit of 0.2 hides the entry in the first case and
    // shows it in the second. A total of 0 gives ratio 0 instead of a division by zero.
    const std::int64_t lWaste = lWasted + (aIncludeRecyclableWaste ? lRecyclable : 0);
    const double lRatio = lTotal == 0 ? 0.0 : static_cast<double>(lWaste) / static_cast<double>(lTotal);
    if (lRatio <= aMaxWaste) lVisible.push_back(lEntry);
  }
  if (!theFiltered) {
    // Taken for the first filter alone; doing it again would replace the full list by an already
    // reduced one.
    theSnapshot = theItems;
    theFiltered = true;
  }
  theFilterMaxWaste = aMaxWaste;
  theFilterIncludeRecyclableWaste = aIncludeRecyclableWaste;
  theItems = std::move(lVisible);
  Renumber();
  theAbsItemsOK = false;
}

void TUsedSheets::ClearFilter() {
  if (!theFiltered) return;
  // Brings back the order the list had before the first filter. The hidden sheets were not freed
  // in the meantime, as theEntries kept owning them.
  theItems = std::move(theSnapshot);
  theSnapshot.clear();
  theFiltered = false;
  Renumber();
  theAbsItemsOK = false;
}

// A negative result puts aA first. Entries with a single placement go behind those with several,
// then the larger sheet comes first, and on equal fields the one with less waste. An entry without
// placements is not treated specially and goes straight to the comparison of fields.
int TUsedSheets::CompareBySizeAndWaste(const TUsedSheet& aA, const TUsedSheet& aB) {
  const std::int32_t lCountA = aA.theUsedFormats->Count();
  const std::int32_t lCountB = aB.theUsedFormats->Count();
  if (lCountA == 1 && lCountB > 1) return 1;
  if (lCountB == 1 && lCountA > 1) return -1;
  const std::int64_t lFieldA = aA.theSheet ? aA.theSheet->GetField() : 0;
  const std::int64_t lFieldB = aB.theSheet ? aB.theSheet->GetField() : 0;
  if (lFieldA == lFieldB) {
    const std::int64_t lWasteA = aA.theWaste->GetField();
    const std::int64_t lWasteB = aB.theWaste->GetField();
    return lWasteA < lWasteB ? -1 : (lWasteA > lWasteB ? 1 : 0);
  }
  return lFieldA > lFieldB ? -1 : 1;
}

// The keys in order: linear material before sheet material, lower material id, standard sheets
// before others, then size and waste. Entries on the same sheet skip to size and waste at once,
// and identical layouts are equal. A missing sheet or material counts as id 0.
int TUsedSheets::CompareUsedSheets(const TUsedSheet& aA, const TUsedSheet& aB) {
  const std::int64_t lSheetA = aA.theSheet ? aA.theSheet->GetId() : 0;
  const std::int64_t lSheetB = aB.theSheet ? aB.theSheet->GetId() : 0;
  if (lSheetA == lSheetB) return aA.Compare(aB) ? 0 : CompareBySizeAndWaste(aA, aB);
  const std::shared_ptr<IMaterial> lMatA = MaterialOf(aA.theSheet);
  const std::shared_ptr<IMaterial> lMatB = MaterialOf(aB.theSheet);
  const TMaterialKind lKindA = lMatA ? lMatA->GetKind() : mkUnknown;
  const TMaterialKind lKindB = lMatB ? lMatB->GetKind() : mkUnknown;
  if (lKindA == mk1D && lKindB == mk2D) return -1;
  if (lKindA == mk2D && lKindB == mk1D) return 1;
  const std::int64_t lMatIdA = lMatA ? lMatA->GetId() : 0;
  const std::int64_t lMatIdB = lMatB ? lMatB->GetId() : 0;
  if (lMatIdA == lMatIdB) {
    // A material can come only from a sheet, so testing it also guards the dereference of
    // theSheet.
    const bool lStandardA = lMatA && aA.theSheet->IsStandard();
    const bool lStandardB = lMatB && aB.theSheet->IsStandard();
    if (lStandardA == lStandardB) return CompareBySizeAndWaste(aA, aB);
    return lStandardA ? -1 : 1;
  }
  return lMatIdA < lMatIdB ? -1 : 1;
}

// Rearranges the visible pointers alone; the sheets stay where they are, so pointers held by
// callers remain valid. Equal entries keep their order.
void TUsedSheets::Sort() {
  // A merge sort: the order is not a strict weak one for every input, and a merge never leaves the range.
  std::stable_sort(theItems.begin(), theItems.end(),
                   [](const TUsedSheet* aA, const TUsedSheet* aB) { return CompareUsedSheets(*aA, *aB) < 0; });
  Renumber();
  theAbsItemsOK = false;
}

// With S and T as single pieces, S A T B becomes A B S T: the moved entries keep their order.
// Single pieces on standard sheets stay in place, while an entry without sheet or material counts
// as not standard. It uses Move, so a filtered list raises as soon as there is something to move.
void TUsedSheets::MoveSinglePieceCuttingsToEnd() {
  std::int32_t lEnd = Count() - 1;
  std::int32_t lIndex = 0;
  while (lIndex <= lEnd) {
    TUsedSheet* lEntry = theItems[static_cast<std::size_t>(lIndex)];
    const bool lStandard = lEntry->theSheet && lEntry->theSheet->GetMaterial() && lEntry->theSheet->IsStandard();
    if (lEntry->theUsedFormats->Count() == 1 && !lStandard) {
      // After the move the next entry has slid into lIndex, so the index stays, and lEnd shrinks
      // to keep the moved entries from being visited again.
      Move(lIndex, Count() - 1);
      --lEnd;
    } else {
      ++lIndex;
    }
  }
  theAbsItemsOK = false;
}

// ---- Statistics ----

namespace {

// The share of pieces that are not longer than the one before: lengths 800, 600, 700, 500 give 3
// of 4 = 0.75. The high start value lets the first piece count. Nothing placed rates as perfect
// order.
double CalcLengthOrderQuality(const TUsedFormats& aUsedFormats) {
  if (aUsedFormats.Count() == 0) return 1.0;
  std::int64_t lPrevious = MaxInt32;
  std::int32_t lCounted = 0;
  for (std::int32_t lIndex = 0; lIndex < aUsedFormats.Count(); ++lIndex) {
    const TUsedFormat* lEntry = aUsedFormats.GetItem(lIndex);
    const std::int64_t lLength = lEntry->theFormat ? lEntry->theFormat->GetTotalLength() : 0;
    if (lPrevious >= lLength) ++lCounted;
    lPrevious = lLength;
  }
  return static_cast<double>(lCounted) / aUsedFormats.Count();
}

// The map runs through its keys in order, so the objects are appended by ascending id behind
// whatever the list already holds.
template <typename TObject>
void AppendMapValues(const std::map<std::int64_t, std::shared_ptr<TObject>>& aMap,
                     std::vector<std::shared_ptr<TObject>>& aList) {
  for (const auto& [lId, lObject] : aMap) aList.push_back(lObject);
}

// Numbers the used objects from 1 without gaps, in the order of the repository: with 5, 9, 7 in it
// and 7 and 5 used, 5 gets 1 and 7 gets 2. A used object that the repository does not contain gets
// no number.
template <typename TRepository>
void NumberUsed(const TRepository& aRepository, const std::set<std::int64_t>& aUsed, TNoMap& aMap) {
  std::uint32_t lNumber = 0;
  for (std::int32_t lIndex = 0; lIndex < aRepository.GetCount(); ++lIndex) {
    const std::int64_t lId = aRepository.GetItems(lIndex)->GetId();
    if (aUsed.contains(lId)) aMap[lId] = ++lNumber;
  }
}

}  // namespace

double TUsedSheets::CalcLayoutQuality() const {
  double lBox = 0.0, lUsed = 0.0, lOrder = 0.0, lLinear = 0.0;
  for (const TUsedSheet* lEntry : theItems) {
    const std::shared_ptr<IMaterial> lMaterial = MaterialOf(lEntry->theSheet);
    std::int32_t lLeft = 0, lTop = 0, lRight = 0, lBottom = 0;
    lEntry->theUsedFormats->CalcBoundingBox(lMaterial, lLeft, lTop, lRight, lBottom);
    const double lQuantity = lEntry->theQuantity;
    // The subtraction is done in 64 bits, since the distance between two 32-bit bounds can exceed
    // 32 bits.
    lBox += static_cast<double>(static_cast<std::int64_t>(lRight) - lLeft) *
            static_cast<double>(static_cast<std::int64_t>(lBottom) - lTop) * lQuantity;
    lUsed += static_cast<double>(lEntry->theUsedFormats->CalcField()) * lQuantity;
    if (lMaterial && lMaterial->GetKind() == mk1D) {
      lOrder += CalcLengthOrderQuality(*lEntry->theUsedFormats) * lQuantity;
      lLinear += lQuantity;
    }
  }
  if (lBox <= 0.0) return 0.0;
  const double lFill = lUsed / lBox;
  return lLinear > 0.0 ? 0.25 * (lOrder / lLinear) + 0.75 * lFill : lFill;
}

// Rates how often a format comes again soon: 1 for a repeat on the same sheet, 0.5 if it was on
// the sheet before, 0.25 if on the one before that. Formats 1, 1, 2 followed by 1, 3, each with
// quantity 1, score 1 + 0.5 over 5 placements = 0.3.
double TUsedSheets::CalcLayoutScore() const {
  std::set<std::int64_t> lSets[3];
  std::set<std::int64_t>* lCurrent = &lSets[0];
  std::set<std::int64_t>* lPrevious = &lSets[1];
  std::set<std::int64_t>* lBefore = &lSets[2];
  double lScore = 0.0, lCount = 0.0;
  for (const TUsedSheet* lEntry : theItems) {
    lCurrent->clear();
    double lEntryScore = 0.0;
    for (std::int32_t lIndex = 0; lIndex < lEntry->theUsedFormats->Count(); ++lIndex) {
      const std::int64_t lId = FormatId(*lEntry->theUsedFormats->GetItem(lIndex));
      if (lCurrent->contains(lId))
        lEntryScore += 1.0;
      else if (lPrevious->contains(lId))
        lEntryScore += 0.5;
      else if (lBefore->contains(lId))
        lEntryScore += 0.25;
      lCurrent->insert(lId);
      lCount += lEntry->theQuantity;
    }
    lScore += lEntry->theQuantity * lEntryScore;
    // The three sets change roles by swapping pointers instead of copying. The oldest becomes the
    // current one and is emptied at the start of the next round.
    std::set<std::int64_t>* lReused = lBefore;
    lBefore = lPrevious;
    lPrevious = lCurrent;
    lCurrent = lReused;
  }
  return lCount > 0.0 ? lScore / lCount : 0.0;
}

// The mean over the copies, so a layout cut three times weighs three times. An empty list gives 0,
// although a single sheet without waste rates 1.
double TUsedSheets::CalcWasteQuality() const {
  if (theItems.empty()) return 0.0;
  double lSum = 0.0, lQuantity = 0.0;
  for (const TUsedSheet* lEntry : theItems) {
    lSum += lEntry->theQuantity * lEntry->CalcWasteQuality();
    lQuantity += lEntry->theQuantity;
  }
  // Entries of quantity 0 weigh nothing; with no weight at all there is no quality.
  return lQuantity > 0.0 ? lSum / lQuantity : 0.0;
}

void TUsedSheets::CalcMoneyAndScore(double& aIncome, double& aCost, double& aIncomeBoost, double& aCostBoost,
                                    double& aScore) const {
  aIncome = aCost = aIncomeBoost = aCostBoost = aScore = 0.0;
  if (theItems.empty()) {
    // A list without sheets gets a very low score, so that comparing by score does not prefer it
    // to an ordinary layout.
    aScore = -2147483648.0;
    return;
  }
  for (const TUsedSheet* lEntry : theItems) {
    const double lQuantity = lEntry->theQuantity;
    aIncome += lQuantity * lEntry->theIncome;
    aCost += lQuantity * lEntry->theCost;
    aIncomeBoost += lQuantity * lEntry->theIncomeBoost;
    aCostBoost += lQuantity * lEntry->theCostBoost;
    // Income 100 with boost 10 and cost 60 with boost 5 at quantity 2 give (110 - 65) x 2 = 90.
    double lScore = (lEntry->theIncome + lEntry->theIncomeBoost - lEntry->theCost - lEntry->theCostBoost) * lQuantity;
    // The adjustment already contains the quantity and is therefore added as it is. Priority 10
    // has offset 0, so the call is spared.
    if (lEntry->theSheet && lEntry->theSheet->GetPriority() != 10) lScore += lEntry->CalcStockPriorityAdjustment();
    aScore += lScore;
  }
}

std::int64_t TUsedSheets::GetTechnologicalWasteField() const {
  std::int64_t lField = 0;
  for (const TUsedSheet* lEntry : theItems) lField += lEntry->theQuantity * lEntry->theTechnologicalWasteField;
  return lField;
}

// Not const, because an entry whose value is not set may need its cuts to find the edging that
// falls into holes.
std::int64_t TUsedSheets::GetEdgingWasteField() {
  std::int64_t lField = 0;
  for (TUsedSheet* lEntry : theItems) lField += lEntry->theQuantity * lEntry->GetEdgingWasteField();
  return lField;
}

std::int64_t TUsedSheets::GetKerfWasteField() {
  std::int64_t lField = 0;
  for (TUsedSheet* lEntry : theItems) lField += lEntry->theQuantity * lEntry->GetKerfWasteField();
  return lField;
}

// Materials are compared as objects, not by id, so the caller has to pass the very object the
// sheets refer to. Entries of other materials are passed over before their cuts are asked for,
// which avoids needless calculations.
void TUsedSheets::GetCutsInfo(const std::shared_ptr<IMaterial>& aMaterial, std::int32_t& aCount, double& aLength) {
  aCount = 0;
  aLength = 0.0;
  for (TUsedSheet* lEntry : theItems) {
    if (!lEntry->theSheet || lEntry->theSheet->GetMaterial() != aMaterial) continue;
    std::int32_t lCount = 0;
    double lLength = 0.0;
    lEntry->GetCutsInfo(lCount, lLength);
    aCount += lEntry->theQuantity * lCount;
    aLength += lEntry->theQuantity * lLength;
  }
}

double TUsedSheets::CalcPerimeter() const {
  double lPerimeter = 0.0;
  for (const TUsedSheet* lEntry : theItems)
    lPerimeter += lEntry->theQuantity * lEntry->theUsedFormats->CalcPerimeter(MaterialOf(lEntry->theSheet));
  return lPerimeter;
}

// The map by id removes repeats; if two objects share an id, the one of the later entry is kept.
void TUsedSheets::BuildSheetList(std::vector<std::shared_ptr<ISheet>>& aList) const {
  std::map<std::int64_t, std::shared_ptr<ISheet>> lMap;
  for (const TUsedSheet* lEntry : theItems)
    if (lEntry->theSheet) lMap[lEntry->theSheet->GetId()] = lEntry->theSheet;
  AppendMapValues(lMap, aList);
}

void TUsedSheets::BuildProjectList(std::vector<std::shared_ptr<IProject>>& aList) const {
  std::map<std::int64_t, std::shared_ptr<IProject>> lMap;
  for (const TUsedSheet* lEntry : theItems)
    for (std::int32_t lIndex = 0; lIndex < lEntry->theUsedFormats->Count(); ++lIndex) {
      const std::shared_ptr<IFormat>& lFormat = lEntry->theUsedFormats->GetItem(lIndex)->theFormat;
      // Placements without a format, and below those without a project, contribute nothing.
      if (!lFormat) continue;
      if (std::shared_ptr<IProject> lProject = lFormat->GetProject()) lMap[lProject->GetId()] = lProject;
    }
  AppendMapValues(lMap, aList);
}

void TUsedSheets::BuildFormatList(std::vector<std::shared_ptr<IFormat>>& aList) const {
  std::map<std::int64_t, std::shared_ptr<IFormat>> lMap;
  for (const TUsedSheet* lEntry : theItems)
    for (std::int32_t lIndex = 0; lIndex < lEntry->theUsedFormats->Count(); ++lIndex) {
      const std::shared_ptr<IFormat>& lFormat = lEntry->theUsedFormats->GetItem(lIndex)->theFormat;
      if (lFormat) lMap[lFormat->GetId()] = lFormat;
    }
  AppendMapValues(lMap, aList);
}

void TUsedSheets::BuildMaterialList(std::vector<std::shared_ptr<IMaterial>>& aList) const {
  std::map<std::int64_t, std::shared_ptr<IMaterial>> lMap;
  for (const TUsedSheet* lEntry : theItems)
    if (std::shared_ptr<IMaterial> lMaterial = MaterialOf(lEntry->theSheet)) lMap[lMaterial->GetId()] = lMaterial;
  AppendMapValues(lMap, aList);
}

void TUsedSheets::BuildBandList(std::vector<std::shared_ptr<IBand>>& aList) const {
  std::map<std::int64_t, std::shared_ptr<IBand>> lMap;
  for (const TUsedSheet* lEntry : theItems)
    for (std::int32_t lIndex = 0; lIndex < lEntry->theUsedFormats->Count(); ++lIndex) {
      const std::shared_ptr<IFormat>& lFormat = lEntry->theUsedFormats->GetItem(lIndex)->theFormat;
      const std::shared_ptr<IBanding> lBanding = lFormat ? lFormat->GetBanding() : nullptr;
      if (!lBanding) continue;
      // The braces hold copies of the four band pointers for the length of the loop, so the
      // reference stays valid. A side without a band is left out, and a band used on several sides
      // appears once.
      for (const std::shared_ptr<IBand>& lBand :
           {lBanding->GetNorth(), lBanding->GetSouth(), lBanding->GetWest(), lBanding->GetEast()})
        if (lBand) lMap[lBand->GetId()] = lBand;
    }
  AppendMapValues(lMap, aList);
}

// Collects the used ids first and then walks the repository, so the numbers follow its order and
// not the order of the layout. The maps of formats, materials and bands are built the same way.
void TUsedSheets::BuildSheetNoMap(const std::shared_ptr<ISheets>& aSheets, TNoMap& aMap) const {
  std::vector<std::shared_ptr<ISheet>> lList;
  BuildSheetList(lList);
  std::set<std::int64_t> lUsed;
  for (const auto& lSheet : lList) lUsed.insert(lSheet->GetId());
  NumberUsed(*aSheets, lUsed, aMap);
}

void TUsedSheets::BuildFormatNoMap(const std::shared_ptr<IFormats>& aFormats, TNoMap& aMap) const {
  std::vector<std::shared_ptr<IFormat>> lList;
  BuildFormatList(lList);
  std::set<std::int64_t> lUsed;
  for (const auto& lFormat : lList) lUsed.insert(lFormat->GetId());
  NumberUsed(*aFormats, lUsed, aMap);
}

void TUsedSheets::BuildMaterialNoMap(const std::shared_ptr<IMaterials>& aMaterials, TNoMap& aMap) const {
  std::vector<std::shared_ptr<IMaterial>> lList;
  BuildMaterialList(lList);
  std::set<std::int64_t> lUsed;
  for (const auto& lMaterial : lList) lUsed.insert(lMaterial->GetId());
  NumberUsed(*aMaterials, lUsed, aMap);
}

void TUsedSheets::BuildBandNoMap(const std::shared_ptr<IBands>& aBands, TNoMap& aMap) const {
  std::vector<std::shared_ptr<IBand>> lList;
  BuildBandList(lList);
  std::set<std::int64_t> lUsed;
  for (const auto& lBand : lList) lUsed.insert(lBand->GetId());
  NumberUsed(*aBands, lUsed, aMap);
}

// Works in two passes: used formats are numbered within their project in the order of aFormats,
// then the projects by ascending id. With formats 21 and 23 of project 9 and 22 of project 4,
// project 9 holds 21 as 1 and 23 as 2, project 4 holds 22 as 1, and the projects get 2 and 1.
void TUsedSheets::BuildProjectFormatNoMap(const std::shared_ptr<IFormats>& aFormats, TProjectNoMap& aMap) const {
  std::vector<std::shared_ptr<IFormat>> lList;
  BuildFormatList(lList);
  std::set<std::int64_t> lUsed;
  for (const auto& lFormat : lList) lUsed.insert(lFormat->GetId());

  for (std::int32_t lIndex = 0; lIndex < aFormats->GetCount(); ++lIndex) {
    const std::shared_ptr<IFormat> lFormat = aFormats->GetItems(lIndex);
    if (!lUsed.contains(lFormat->GetId())) continue;
    const std::shared_ptr<IProject> lProject = lFormat->GetProject();
    if (!lProject) continue;
    // A reference into the map, so the object created on the next line is stored there directly.
    std::unique_ptr<TProjectNo>& lEntry = aMap[lProject->GetId()];
    if (!lEntry) lEntry = std::make_unique<TProjectNo>();
    auto& lFormatNos = lEntry->FormatNoMap();
    const auto lNumber = static_cast<std::uint32_t>(lFormatNos.size() + 1);
    // A format id found twice in aFormats raises here, and so does a call with a map that already
    // holds these formats.
    if (!lFormatNos.emplace(lFormat->GetId(), lNumber).second) throw EListError("Duplicates not allowed");
  }

  std::vector<std::shared_ptr<IProject>> lProjects;
  CollectProjects(aFormats, lProjects);
  std::stable_sort(lProjects.begin(), lProjects.end(),
                   [](const std::shared_ptr<IProject>& aA, const std::shared_ptr<IProject>& aB) {
                     return aA->GetId() < aB->GetId();
                   });
  std::uint32_t lNumber = 0;
  for (const std::shared_ptr<IProject>& lProject : lProjects) {
    const auto lFound = aMap.find(lProject->GetId());
    // Projects without a used format have no entry in the map and take no number, so the numbering
    // has no gaps.
    if (lFound != aMap.end()) lFound->second->SetNumber(++lNumber);
  }
}

// Writes the visible entries as 1.png, 2.png and so on. The scale refers to the longer side: a
// sheet of 2048 x 1000 gets the factor 0.5. An entry without sheet raises, with the pictures
// before it already written.
void TUsedSheets::SaveToPNG(const std::string& aDirectory) const {
  // A folder that cannot be made shows up as the failure to write the first picture.
  std::error_code lError;
  std::filesystem::create_directories(aDirectory, lError);
  for (std::size_t lIndex = 0; lIndex < theItems.size(); ++lIndex) {
    const TUsedSheet* lEntry = theItems[lIndex];
    if (!lEntry->theSheet) throw EArgumentNilException("Sheet");
    const double lLonger = static_cast<double>(std::max(lEntry->theSheet->GetLength(), lEntry->theSheet->GetWidth()));
    const std::string lFileName = fmt::format("{}/{}.png", aDirectory, lIndex + 1);
    SaveLayoutToPNG(*lEntry->theUsedFormats, lEntry->theSheet, lFileName, 1024.0 / lLonger);
  }
}

// Appends the projects in the order of their first appearance. Those already in the list are noted
// first, so several calls can add to one list without repeats.
void CollectProjects(const std::shared_ptr<IFormats>& aFormats, std::vector<std::shared_ptr<IProject>>& aList) {
  std::unordered_set<std::int64_t> lSeen;
  for (const std::shared_ptr<IProject>& lProject : aList)
    if (lProject) lSeen.insert(lProject->GetId());
  for (std::int32_t i = 0; i < aFormats->GetCount(); ++i) {
    std::shared_ptr<IProject> lProject = aFormats->GetItems(i)->GetProject();
    // The insertion into the set is also the test: it succeeds just for the first appearance of an
    // id.
    if (lProject && lSeen.insert(lProject->GetId()).second) aList.push_back(std::move(lProject));
  }
}
