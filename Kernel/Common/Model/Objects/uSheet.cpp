/*
 * Holds one stock item and turns changes in the objects it refers to into its own change event.
 * Edging, minimum distances, algorithm data, defects and holes belong to the sheet and are copied
 * with it, while the material is shared. Handlers are created first, then attached to these
 * sources, and taken off again when the sheet is destroyed or a source is replaced. A material of
 * kind mk1D overrides some stored values on reading, such as width and ornament. The functions at
 * the end find, read, compare and check prices, where -1 means that the sheet has none of its own.
 */
#include "Model/Objects/uSheet.h"

#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "Interfaces/Lists/uIStandardSheets.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Json/uKvJsonReader.h"
#include "Model/Lists/uSheetDefects.h"
#include "Model/Objects/uRectangle.h"
#include "Settings/uKvAlgorithmData.h"
#include "uZrExceptions.h"

namespace {

constexpr std::string_view cUnit = "Kernel/Common/uSheet";
// Both limits are allowed values, and SetPriority uses them for the check and for its message.
constexpr int32_t cMinPriority = 0;
constexpr int32_t cMaxPriority = 100;

TKvTemporaryIds gTemporaryIds;

std::string BadPriceMessage(int64_t aId) {
  return fmt::format("stock {}: pricePerSqM must be a finite nonnegative price.", aId);
}

// The copy's id, taken only once aOther's price has passed the check, so that a failed copy builds nothing.
int64_t TakeCopyId(const ISheet& aOther) {
  if (!IsValidPriceOrUnset(aOther.GetPricePerSqM()))
    throw EArgumentOutOfRangeException(BadPriceMessage(aOther.GetId()));
  return gTemporaryIds.Next();
}

// A fresh TRectangle has 0 on its sides, so -1 must be written explicitly. Nobody has subscribed
// yet, so these calls reach no listener.
std::shared_ptr<IRectangle> NewUnsetRectangle() {
  auto lRectangle = std::make_shared<TRectangle>();
  lRectangle->SetWest(-1);
  lRectangle->SetEast(-1);
  lRectangle->SetNorth(-1);
  lRectangle->SetSouth(-1);
  return lRectangle;
}

// Gives the copy an object of its own, so a later edit on one sheet does not show up on the other.
// Data and units are read and written together as a pair.
std::shared_ptr<IKvAlgorithmData> CopyAlgorithmData(const IKvAlgorithmData& aOther) {
  std::string lData;
  TDefaultUnits lUnits;
  aOther.GetDataAndUnits(lData, lUnits);
  auto lCopy = std::make_shared<TKvAlgorithmData>();
  lCopy->SetDataAndUnits(lData, lUnits);
  return lCopy;
}

}  // namespace

TSheet::TSheet()
    : theId(gTemporaryIds.Next()),
      theEdging(std::make_shared<TRectangle>()),
      theMinEdgeDistance(NewUnsetRectangle()),
      theAlgorithmData(std::make_shared<TKvAlgorithmData>()),
      theDefects(std::make_shared<TSheetDefects>()),
      theHoles(std::make_shared<TSheetDefects>()) {
  // Must come before Subscribe, which attaches the handler members created here. The defect and
  // hole lists are still empty, so there are no entries to follow.
  CreateHandlers();
  Subscribe();
}

// Values come through the getters, so a copy of a sheet on mk1D material stores the material's
// width and oByLength, not the values hidden behind them.
TSheet::TSheet(const ISheet& aOther)
    : theId(TakeCopyId(aOther)),
      theQuantity(aOther.GetQuantity()),
      theStackSize(aOther.GetStackSize()),
      theWidth(aOther.GetWidth()),
      theLength(aOther.GetLength()),
      theIdentifier(aOther.GetIdentifier()),
      theDescription(aOther.GetDescription()),
      theOrnament(aOther.GetOrnament()),
      theMaterial(aOther.GetMaterial()),
      theEdging(std::make_shared<TRectangle>(*aOther.GetEdging())),
      theMinEdgeDistance(std::make_shared<TRectangle>(*aOther.GetMinEdgeDistance())),
      thePriority(aOther.GetPriority()),
      theCutShiftHorzLimit(aOther.GetCutShiftHorzLimit()),
      theCutShiftVertLimit(aOther.GetCutShiftVertLimit()),
      theExtractionCost(aOther.GetExtractionCost()),
      thePricePerSqM(aOther.GetPricePerSqM()),
      theCustomData(aOther.GetCustomData()),
      theAlgorithmData(CopyAlgorithmData(*aOther.GetAlgorithmData())),
      theDefects(std::make_shared<TSheetDefects>(*aOther.GetDefects())),
      theHoles(std::make_shared<TSheetDefects>(*aOther.GetHoles())) {
  CreateHandlers();
  // These entries came in with the list copies, before the OnAdd handlers were attached, so they
  // have to be followed by hand.
  SubscribeEntries(*theDefects, theOnDefectChangedHandler);
  SubscribeEntries(*theHoles, theOnHoleChangedHandler);
  Subscribe();
  // The material was set as a plain field and not through SetMaterial, so its subscription is made
  // here.
  if (theMaterial) theMaterial->GetOnChange().Add(theOnMaterialChangeHandler);
}

// The handlers capture a bare this, and the material or another shared object can outlive the
// sheet. A handler left behind would then call into a destroyed object.
TSheet::~TSheet() {
  if (theAlgorithmData) theAlgorithmData->GetOnChange().Remove(theOnAlgorithmDataChangeHandler);
  DetachHandlers();
}

// The handlers are kept as members because removing one later needs the same object that was
// added.
void TSheet::CreateHandlers() {
  theOnMaterialChangeHandler = std::make_shared<TNotifyEventHandler>(std::function<void()>([this] { DoChange(); }));
  theOnEdgingChangeHandler = std::make_shared<TNotifyEventHandler>(std::function<void()>([this] { DoChange(); }));
  theOnMinEdgeDistanceChangeHandler =
      std::make_shared<TNotifyEventHandler>(std::function<void()>([this] { DoChange(); }));
  theOnAlgorithmDataChangeHandler =
      std::make_shared<TNotifyEventHandler>(std::function<void()>([this] { DoChange(); }));
  theOnDefectAddedHandler =
      std::make_shared<TSheetDefectChangeEventHandler>([this](IKvObject*, const std::shared_ptr<ISheetDefect>& aDefect,
                                                              int32_t aIndex) { DefectAdded(aDefect, aIndex); });
  theOnDefectRemovedHandler =
      std::make_shared<TSheetDefectChangeEventHandler>([this](IKvObject*, const std::shared_ptr<ISheetDefect>& aDefect,
                                                              int32_t aIndex) { DefectRemoved(aDefect, aIndex); });
  // Keeps the sender, since DefectChanged must find out which entry has changed.
  theOnDefectChangedHandler =
      std::make_shared<TNotifyEventHandler>([this](IKvObject* aSender) { DefectChanged(aSender); });
  theOnHoleAddedHandler = std::make_shared<TSheetDefectChangeEventHandler>(
      [this](IKvObject*, const std::shared_ptr<ISheetDefect>& aHole, int32_t) { HoleAdded(aHole); });
  theOnHoleRemovedHandler = std::make_shared<TSheetDefectChangeEventHandler>(
      [this](IKvObject*, const std::shared_ptr<ISheetDefect>& aHole, int32_t) { HoleRemoved(aHole); });
  // Changed holes have no event of their own on the sheet, so the sender is not needed.
  theOnHoleChangedHandler = std::make_shared<TNotifyEventHandler>(std::function<void()>([this] { DoChange(); }));
}

// Covers what the sheet owns. The material is left out because it can be null and can be
// exchanged, and existing list entries are left to SubscribeEntries.
void TSheet::Subscribe() {
  theEdging->GetOnChange().Add(theOnEdgingChangeHandler);
  theAlgorithmData->GetOnChange().Add(theOnAlgorithmDataChangeHandler);
  theMinEdgeDistance->GetOnChange().Add(theOnMinEdgeDistanceChangeHandler);
  theDefects->GetOnAdd().Add(theOnDefectAddedHandler);
  theDefects->GetOnRemove().Add(theOnDefectRemovedHandler);
  theHoles->GetOnAdd().Add(theOnHoleAddedHandler);
  theHoles->GetOnRemove().Add(theOnHoleRemovedHandler);
}

void TSheet::SubscribeEntries(ISheetDefects& aList, const std::shared_ptr<INotifyEventHandler>& aHandler) {
  for (int32_t i = 0; i < aList.GetCount(); ++i) aList.GetItems(i)->GetOnChange().Add(aHandler);
}

void TSheet::UnsubscribeEntries(ISheetDefects& aList, const std::shared_ptr<INotifyEventHandler>& aHandler) {
  for (int32_t i = 0; i < aList.GetCount(); ++i) aList.GetItems(i)->GetOnChange().Remove(aHandler);
}

// Leaves the algorithm data alone; the destructor handles that subscription itself.
void TSheet::DetachHandlers() {
  if (theDefects) {
    UnsubscribeEntries(*theDefects, theOnDefectChangedHandler);
    theDefects->GetOnAdd().Remove(theOnDefectAddedHandler);
    theDefects->GetOnRemove().Remove(theOnDefectRemovedHandler);
  }
  if (theHoles) {
    UnsubscribeEntries(*theHoles, theOnHoleChangedHandler);
    theHoles->GetOnAdd().Remove(theOnHoleAddedHandler);
    theHoles->GetOnRemove().Remove(theOnHoleRemovedHandler);
  }
  if (theEdging) theEdging->GetOnChange().Remove(theOnEdgingChangeHandler);
  if (theMinEdgeDistance) theMinEdgeDistance->GetOnChange().Remove(theOnMinEdgeDistanceChangeHandler);
  if (theMaterial) theMaterial->GetOnChange().Remove(theOnMaterialChangeHandler);
}

void TSheet::DefectAdded(const std::shared_ptr<ISheetDefect>& aDefect, int32_t aIndex) {
  // Listeners hear of the new defect before the sheet follows it, so a change they make to it here
  // does not come back through DefectChanged.
  theOnDefectAdded.Invoke(this, aDefect, aIndex);
  aDefect->GetOnChange().Add(theOnDefectChangedHandler);
  DoChange();
}

void TSheet::DefectRemoved(const std::shared_ptr<ISheetDefect>& aDefect, int32_t aIndex) {
  // Unfollowed first, so changes that listeners make to the removed defect no longer reach the
  // sheet.
  aDefect->GetOnChange().Remove(theOnDefectChangedHandler);
  theOnDefectRemoved.Invoke(this, aDefect, aIndex);
  DoChange();
}

void TSheet::DefectChanged(IKvObject* aDefect) {
  // The sheet follows only the entries it holds, so the sender is found; the first position counts for an
  // entry held twice.
  for (int32_t i = 0; i < theDefects->GetCount(); ++i) {
    const std::shared_ptr<ISheetDefect> lDefect = theDefects->GetItems(i);
    // Compared as IKvObject pointers, because the sender arrives as that base type.
    if (static_cast<IKvObject*>(lDefect.get()) == aDefect) {
      theOnDefectChanged.Invoke(this, lDefect, i);
      break;
    }
  }
  // Runs whether or not the sender was found.
  DoChange();
}

void TSheet::HoleAdded(const std::shared_ptr<ISheetDefect>& aHole) {
  aHole->GetOnChange().Add(theOnHoleChangedHandler);
  DoChange();
}

void TSheet::HoleRemoved(const std::shared_ptr<ISheetDefect>& aHole) {
  aHole->GetOnChange().Remove(theOnHoleChangedHandler);
  DoChange();
}

void TSheet::SetId(int64_t aValue) {
  if (theId == aValue) return;
  const int64_t lOldId = theId;
  theId = aValue;
  // A new id is reported through this event alone; DoChange is not called.
  theOnIdChange.Invoke(this, aValue, lOldId);
}

// Without a material the sheet counts as not linear, so callers may use theMaterial whenever this
// is true.
bool TSheet::IsLinear() const { return theMaterial && theMaterial->GetKind() == mk1D; }

// theWidth is kept while the material overrides it and is returned again once the material is no
// longer mk1D.
uint32_t TSheet::GetWidth() const { return IsLinear() ? theMaterial->GetWidth() : theWidth; }

TOrnament TSheet::GetOrnament() const { return IsLinear() ? oByLength : theOrnament; }

void TSheet::SetMaterial(const std::shared_ptr<IMaterial>& aValue) {
  // Compares the objects, not their contents: another material with equal values is still
  // exchanged and reported.
  if (theMaterial == aValue) return;
  // Otherwise changes of the former material would go on marking this sheet as changed.
  if (theMaterial) theMaterial->GetOnChange().Remove(theOnMaterialChangeHandler);
  theMaterial = aValue;
  if (theMaterial) theMaterial->GetOnChange().Add(theOnMaterialChangeHandler);
  DoChange();
}

std::shared_ptr<IRectangle> TSheet::GetEdging() const {
  // A bar has no top or bottom edge to trim.
  if (IsLinear()) {
    // Writes into the stored edging. A side that was not 0 therefore fires a change on this read,
    // while later reads find 0 and fire nothing.
    theEdging->SetNorth(0);
    theEdging->SetSouth(0);
  }
  return theEdging;
}

void TSheet::SetPriority(int32_t aValue) {
  // Checked before storing, so a refused value such as 101 or -1 leaves the old priority in place.
  if (aValue < cMinPriority || aValue > cMaxPriority)
    throw EArgumentOutOfRangeException(
        fmt::format("Stock priority must be within [{}, {}], got {}.", cMinPriority, cMaxPriority, aValue));
  SetPlain(thePriority, aValue);
}

int32_t TSheet::GetEffectiveCutShiftHorzLimit() const {
  // A negative limit defers to the material, while 0 is a limit of its own: -1 returns the
  // material's value, 0 returns 0. The material is required only in the deferred case.
  if (theCutShiftHorzLimit >= 0) return theCutShiftHorzLimit;
  ZrAssert(theMaterial != nullptr, cUnit);
  return theMaterial->GetCutShiftHorzLimit();
}

int32_t TSheet::GetEffectiveCutShiftVertLimit() const {
  if (theCutShiftVertLimit >= 0) return theCutShiftVertLimit;
  ZrAssert(theMaterial != nullptr, cUnit);
  return theMaterial->GetCutShiftVertLimit();
}

// Widened before multiplying, because a length of 100000 and a width of 50000 give 5000000000,
// which does not fit in 32 bits.
int64_t TSheet::GetField() const { return static_cast<int64_t>(theLength) * GetWidth(); }

int64_t TSheet::GetTotalField() const {
  // A quantity below 1 adds no area. Three sheets of 1000 by 500 give 1500000, a quantity of -1
  // gives 0.
  const int64_t lQuantity = theQuantity >= 1 ? theQuantity : 0;
  return lQuantity * theLength * GetWidth();
}

bool TSheet::IsStandard() const {
  ZrAssert(theMaterial != nullptr, cUnit);
  const std::shared_ptr<IStandardSheets> lStandardSheets = theMaterial->GetStandardSheets();
  // A material without a list of standard sheets has no standard sizes, so nothing can match.
  if (!lStandardSheets) return false;
  // The stored values, not the readings of a linear material.
  const auto lWest = static_cast<uint32_t>(theEdging->GetWest());
  const auto lNorth = static_cast<uint32_t>(theEdging->GetNorth());
  const auto lEast = static_cast<uint32_t>(theEdging->GetEast());
  const auto lSouth = static_cast<uint32_t>(theEdging->GetSouth());
  // The stored ornament has no effect on linear material, so it is left out of the match.
  if (IsLinear())
    return lStandardSheets->FindMatchingAnyOrnament(theLength, theWidth, lWest, lNorth, lEast, lSouth) != nullptr;
  return lStandardSheets->FindMatching(theLength, theWidth, theOrnament, lWest, lNorth, lEast, lSouth) != nullptr;
}

void TSheet::SetPricePerSqM(double aValue) {
  // Accepts -1 as well as any valid price; a refused value leaves the stored one unchanged.
  if (!IsValidPriceOrUnset(aValue)) throw EArgumentOutOfRangeException(BadPriceMessage(theId));
  SetPlain(thePricePerSqM, aValue);
}

// The id stays. The sheet's own child objects are filled in place and not replaced, so the
// handlers attached by Subscribe remain on the right objects; the material is shared with aOther.
void TSheet::Assign(const ISheet& aOther) {
  BeginUpdate();
  try {
    SetQuantity(aOther.GetQuantity());
    SetStackSize(aOther.GetStackSize());
    SetWidth(aOther.GetWidth());
    SetLength(aOther.GetLength());
    SetIdentifier(aOther.GetIdentifier());
    SetDescription(aOther.GetDescription());
    SetOrnament(aOther.GetOrnament());
    SetMaterial(aOther.GetMaterial());
    theEdging->Assign(*aOther.GetEdging());
    theMinEdgeDistance->Assign(*aOther.GetMinEdgeDistance());
    SetPriority(aOther.GetPriority());
    SetExtractionCost(aOther.GetExtractionCost());
    SetPricePerSqM(aOther.GetPricePerSqM());
    std::string lData;
    TDefaultUnits lUnits;
    aOther.GetAlgorithmData()->GetDataAndUnits(lData, lUnits);
    theAlgorithmData->SetDataAndUnits(lData, lUnits);
    // The lists' OnRemove and OnAdd move the subscriptions to the entries' OnChange one by one, so every entry
    // held afterwards is followed exactly once.
    theDefects->Assign(*aOther.GetDefects());
    theHoles->Assign(*aOther.GetHoles());
  } catch (...) {
    // Reached, for example, when SetPriority or SetPricePerSqM refuses a value; the update must be
    // closed before the exception goes on.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// A sheet price of -1 with a material price of 12.5 returns 12.5 and sets aFromMaterial to true. A
// sheet price of 0 is a real price and returns 0 with false. If the function throws, aFromMaterial
// keeps the caller's value.
double ResolveStockPricePerSqM(const std::shared_ptr<ISheet>& aSheet, bool& aFromMaterial) {
  if (!aSheet) throw EArgumentNilException("ResolveStockPricePerSqM: sheet is nil.");
  const double lPrice = aSheet->GetPricePerSqM();
  // An exact comparison works here because -1.0 is a fixed marker that a double represents
  // exactly.
  if (lPrice == -1.0) {
    const std::shared_ptr<IMaterial> lMaterial = aSheet->GetMaterial();
    if (!lMaterial)
      throw EArgumentException(
          fmt::format("stock {}: no costs.pricePerSqM and no material to take the price from.", aSheet->GetId()));
    aFromMaterial = true;
    return lMaterial->GetPricePerSqM();
  }
  aFromMaterial = false;
  return lPrice;
}

// For callers that do not need to know where the price came from.
double GetStockPricePerSqM(const std::shared_ptr<ISheet>& aSheet) {
  bool lFromMaterial = false;
  return ResolveStockPricePerSqM(aSheet, lFromMaterial);
}

// Each cost is set only if ReadPrice reports one, so otherwise the sheet keeps its present value.
void ReadStockCosts(const std::shared_ptr<ISheet>& aSheet, const TKvJson& aJson, const TDefaultUnits& aDefUnits) {
  if (!aSheet) throw EArgumentNilException("aSheet");
  double lValue = 0.0;
  if (TJsonSettingsReader::ReadPrice(aJson, "costs.extractionCost", aDefUnits.Price, lValue))
    aSheet->SetExtractionCost(lValue);
  if (TJsonSettingsReader::ReadPrice(aJson, "costs.pricePerSqM", aDefUnits.Price, lValue)) {
    // Stricter than the setter: a -1 in the JSON is refused here, although SetPricePerSqM would
    // take it as unset.
    if (!IsValidPrice(lValue))
      throw EArgumentException(
          fmt::format("stock {}: costs.pricePerSqM must be a finite nonnegative price.", aSheet->GetId()));
    aSheet->SetPricePerSqM(lValue);
  }
}

// Compares the sheets' own values without resolving them, so two sheets at -1 are equal here even
// if their materials have different prices.
bool SameStockCosts(const std::shared_ptr<ISheet>& aSheet1, const std::shared_ptr<ISheet>& aSheet2) {
  if (!aSheet1) throw EArgumentNilException("aSheet1");
  if (!aSheet2) throw EArgumentNilException("aSheet2");
  return aSheet1->GetExtractionCost() == aSheet2->GetExtractionCost() &&
         aSheet1->GetPricePerSqM() == aSheet2->GetPricePerSqM();
}

// Zero is valid. NaN and both infinities fail the isfinite test, and negative numbers fail the
// second.
bool IsValidPrice(double aPrice) { return std::isfinite(aPrice) && aPrice >= 0.0; }

bool IsValidPriceOrUnset(double aPrice) { return aPrice == -1.0 || IsValidPrice(aPrice); }
