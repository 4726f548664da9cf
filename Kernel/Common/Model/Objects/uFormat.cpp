/*
 * Implements a cutting format: a piece with size, surplus, margin, bands, material and an optional
 * shape, belonging to a project. Setters store a value, drop the cached results that depend on it
 * and end in DoChange, which tells the project first and the subscribers after it. Changes also
 * arrive from the banding, shape, material, project and algorithm data through handlers that the
 * constructors create and the destructor takes off again. Total size, total area and outline texts
 * are computed on first reading and cached under theCacheLock. Reading surplus or margin can
 * itself change the format, because a material that fixes them has its values adopted on the way.
 */
#include "Model/Objects/uFormat.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "Base/uKvTools.h"
#include "Interfaces/Objects/uIBand.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIProject.h"
#include "Model/Objects/uBanding.h"
#include "Model/Objects/uProject.h"
#include "Settings/uKvAlgorithmData.h"
#include "Settings/uKvGlobalConfig.h"
#include "Shapes/uKvPathDataHelper.h"
#include "Shapes/uKvShape.h"
#include "uZrPathData.h"

namespace {

// Both constructors draw from this one source, so a copy gets an id of its own instead of the id
// of the format it was copied from.
TKvTemporaryIds theTemporaryIds;

// The configuration's settings, or their defaults before the process's configuration is set.
const TConfig& ConfigSettings() {
  static const TConfig lDefaults;
  const TKvGlobalConfig* lConfig = KvGlobalConfig();
  return lConfig != nullptr ? *lConfig->GetConfig() : lDefaults;
}

// 900 tenths are 90 degrees and give pi / 2.
double TenthsOfDegreeToRadians(std::uint16_t aTenths) { return aTenths * 0.1 * std::numbers::pi / 180.0; }

// A side without a band adds nothing to a gross size.
std::uint32_t Thickness(const std::shared_ptr<IBand>& aBand) { return aBand ? aBand->GetThickness() : 0; }

// Equality to the half turn with the tolerance of a same-value test: 1e-16 relative to the smaller magnitude,
// and at least 1e-16.
bool IsHalfTurn(double aAngle) {
  // Near pi the tolerance is about 3.1e-16, while the neighbouring doubles lie about 4.4e-16 away,
  // so the test holds just for the double nearest to pi. A half turn written as -pi or 3 * pi does
  // not count as one.
  const double lEpsilon = std::max(std::min(std::fabs(aAngle), std::numbers::pi) * 1e-16, 1e-16);
  return std::fabs(aAngle - std::numbers::pi) <= lEpsilon;
}

// The request key of an outline text: bit 0 mirror, bit 1 totals, bit 2 normalised, the rotation in millionths
// of a radian (to the nearest, ties to even) from bit 3 up.
std::int64_t PathKey(double aRotation, bool aMirror, bool aWithTotals, bool aNormalize) {
  // Angles that round to the same millionth share a key, and so share the text cached for
  // whichever was asked first.
  const double lMicro = std::nearbyint(aRotation / 1e-6);
  // Below 2^59 in magnitude the shift by three bits stays below 2^62 and cannot run into the sign.
  // NaN and infinity are refused here too, before the conversion to an integer would be undefined.
  if (!std::isfinite(lMicro) || std::fabs(lMicro) >= 0x1p59) throw EArgumentOutOfRangeException("aRotation");
  const auto lRotation = static_cast<std::int64_t>(lMicro);
  // The shift is done unsigned so that negative angles keep a well-defined bit pattern. A quarter
  // turn gives 1570796, shifted 12566368; with mirror and normalise set the key is 12566373.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(lRotation) << 3) | (aMirror ? 1 : 0) |
         (aWithTotals ? 2 : 0) | (aNormalize ? 4 : 0);
}

// The bounds of an outline, exact for its curves: a curve's control points may lie well outside the piece.
TZrRectF OutlineBounds(const TZrPathData& aOutline) {
  TZrRectF lBounds;
  CalcPathBounds(aOutline, lBounds);
  return lBounds;
}

// The own priority of a new format: 0 (the project decides) when the stock is kept up to date, else normal.
std::int32_t DefaultPriority() {
  return ConfigSettings().UsingStockUpdates ? FormatPriorityAuto : FormatPriorityNormal;
}

}  // namespace

// ---- Construction ----------------------------------------------------------------------------------------------

TFormat::TFormat()
    : theId(theTemporaryIds.Next()),
      thePriority(DefaultPriority()),
      theBanding(std::make_shared<TBanding>()),
      theAlgorithmData(std::make_shared<TKvAlgorithmData>()) {
  CreateHandlers();
  SubscribeOwnParts();
}

// The values are read through the getters, so the copy takes what is in effect in the source: from
// a TFormat on a 1D material it stores the material's width as its own. Shape and banding are
// duplicated, whereas the material is shared with the source.
TFormat::TFormat(const IFormat& aOther, const std::shared_ptr<IProject>& aProject)
    : theId(theTemporaryIds.Next()),
      theQuantity(aOther.GetQuantity()),
      theProcessedQuantity(aOther.GetProcessedQuantity()),
      theLength(aOther.GetLength()),
      theWidth(aOther.GetWidth()),
      theIdentifier(aOther.GetIdentifier()),
      theDescription(aOther.GetDescription()),
      theOrnament(aOther.GetOrnament()),
      thePriority(aOther.GetPriority()),
      theShape(CopyShape(aOther.GetShape())),
      theRotationStep(aOther.GetRotationStep()),
      theRotation(aOther.GetRotation()),
      theMirror(aOther.GetMirror()),
      theMaterial(aOther.GetMaterial()),
      theSurplus(aOther.GetSurplus()),
      theTotalSurplus(aOther.GetTotalSurplus()),
      theMargin(aOther.GetMargin()),
      theTotalMargin(aOther.GetTotalMargin()),
      theBanding(std::make_shared<TBanding>(*aOther.GetBanding())),
      theColor(aOther.GetColor()),
      theEffectivePriority(aOther.GetEffectivePriority()),
      theWeight(aOther.GetWeight()),
      theWeightModifier(aOther.GetWeightModifier()),
      theGroup(aOther.GetGroup()),
      theOrder(aOther.GetOrder()),
      theSellingPrice(aOther.GetSellingPrice()),
      theStorageCost(aOther.GetStorageCost()),
      thePreviewColor(aOther.GetPreviewColor()),
      theCustomData(aOther.GetCustomData()),
      theAlgorithmData(std::make_shared<TKvAlgorithmData>()) {
  std::string lData;
  TDefaultUnits lUnits;
  // Filled before the handlers are subscribed, so loading the data does not raise a change of a
  // half-built format.
  aOther.GetAlgorithmData()->GetDataAndUnits(lData, lUnits);
  theAlgorithmData->SetDataAndUnits(lData, lUnits);
  CreateHandlers();
  SubscribeOwnParts();
  // The project counts the copy before anything outside knows the copy: a project that refuses it (an id it
  // records already) leaves nothing behind.
  if (aProject) {
    aProject->FormatAdded(*this);
    theProject = aProject;
    SubscribeProject();
  }
  // Subscribed after the project has accepted the copy. If FormatAdded throws, no destructor runs,
  // and a handler already added to the shared material would be left pointing at a dead object.
  SubscribeMaterial();
  SubscribeShape();
}

TFormat::~TFormat() {
  // The handlers hold a plain pointer to this format, while GetBanding and GetAlgorithmData hand
  // out shared ownership, so these parts can outlive it. Each source has to drop its handler
  // before the format is gone.
  theAlgorithmData->GetOnChange().Remove(theOnAlgorithmDataChangeHandler);
  theBanding->GetOnChange().Remove(theOnBandingChangeHandler);
  if (theMaterial) theMaterial->GetOnChange().Remove(theOnMaterialChangeHandler);
  if (theShape) theShape->GetOnChange().Remove(theOnShapeChangeHandler);
  if (theProject) {
    theProject->GetOnChange().Remove(theOnProjectChangeHandler);
    try {
      theProject->FormatRemoved(*this);
    } catch (...) {
      // A destructor cannot report; the project keeps whatever it had.
    }
  }
}

// The handler objects are kept as members because Remove needs the same object that Add was given.
// They have to exist before any of the Subscribe methods runs.
void TFormat::CreateHandlers() {
  theOnAlgorithmDataChangeHandler = std::make_shared<TNotifyEventHandler>([this]() { DoChange(); });
  theOnBandingChangeHandler = std::make_shared<TNotifyEventHandler>([this]() { BandingChanged(); });
  theOnProjectChangeHandler = std::make_shared<TNotifyEventHandler>([this]() { ProjectChanged(); });
  theOnMaterialChangeHandler = std::make_shared<TNotifyEventHandler>([this]() { MaterialChanged(); });
  theOnShapeChangeHandler = std::make_shared<TNotifyEventHandler>([this]() { ShapeChanged(); });
}

void TFormat::SubscribeOwnParts() {
  theBanding->GetOnChange().Add(theOnBandingChangeHandler);
  theAlgorithmData->GetOnChange().Add(theOnAlgorithmDataChangeHandler);
}

void TFormat::SubscribeProject() {
  if (theProject) theProject->GetOnChange().Add(theOnProjectChangeHandler);
}

void TFormat::SubscribeMaterial() {
  if (theMaterial) theMaterial->GetOnChange().Add(theOnMaterialChangeHandler);
}

void TFormat::SubscribeShape() {
  if (theShape) theShape->GetOnChange().Add(theOnShapeChangeHandler);
}

// ---- Change step and update lock -------------------------------------------------------------------------------

void TFormat::DoChange() {
  // Inside an update bracket the change is just noted in theChange. The project hears of it from
  // EndUpdate, once for the whole bracket.
  if (theChange.UpdateLock() > 0) {
    theChange.DoChange(this);
    return;
  }
  if (theProject) theProject->FormatChanged(*this);
  theChange.DoChange(this);
}

void TFormat::EndUpdate() {
  // A lock count of 1 means that this call closes the outermost bracket; inner ones skip the
  // project. The project is told while the lock still stands, so a change it causes in this format
  // meanwhile is noted by DoChange and does not call the project again.
  if (theChange.UpdateLock() == 1 && theChange.ChangedDuringLock() && theProject) {
    try {
      theProject->FormatChanged(*this);
    } catch (...) {
      // The bracket closes all the same; the subscribers learn of the change that did happen.
      theChange.EndUpdate(this);
      throw;
    }
  }
  theChange.EndUpdate(this);
}

// ---- Cached values ---------------------------------------------------------------------------------------------

void TFormat::InvalidateTotals(bool aSize, bool aField) const {
  // Just the flags go down; the stored numbers stay and are ignored until a reader computes new
  // ones. The lock is the one under which TotalSize and GetTotalField publish, so no caller may
  // already hold it.
  std::lock_guard lGuard(theCacheLock);
  if (aSize) theTotalSizeReady.store(false, std::memory_order_relaxed);
  if (aField) theTotalFieldReady.store(false, std::memory_order_relaxed);
}

void TFormat::ClearPathCache() const {
  std::lock_guard lGuard(theCacheLock);
  theShapePathCache.clear();
}

// ---- Setters ---------------------------------------------------------------------------------------------------

void TFormat::SetId(std::int64_t aValue) {
  if (aValue == theId) return;
  const std::int64_t lOldId = theId;
  // Set before the call, so a project that reads the id from the format finds the new one.
  // Subscribers are told last, and not at all if the project throws.
  theId = aValue;
  if (theProject) {
    try {
      theProject->FormatIdChanged(*this, aValue, lOldId);
    } catch (...) {
      // A project that cannot follow the new id keeps the format under its old one.
      theId = lOldId;
      throw;
    }
  }
  theOnIdChange.Invoke(this, aValue, lOldId);
}

void TFormat::SetProject(const std::shared_ptr<IProject>& aValue) {
  if (aValue == theProject) return;
  // The new project counts the format first: one that refuses it (an id it records already) leaves the format
  // where it was.
  if (aValue) aValue->FormatAdded(*this);
  if (theProject) {
    // Taken off first, so that what the old project raises while it lets the format go does not
    // come back into ProjectChanged. For this moment both projects count the format.
    theProject->GetOnChange().Remove(theOnProjectChangeHandler);
    try {
      theProject->FormatRemoved(*this);
    } catch (...) {
      // Puts everything back as it was: the old project is listened to again, the new one forgets
      // the format, and theProject has not been touched yet.
      theProject->GetOnChange().Add(theOnProjectChangeHandler);
      if (aValue) aValue->FormatRemoved(*this);
      throw;
    }
  }
  theProject = aValue;
  SubscribeProject();
  // An automatic priority follows the project, so it is worked out anew. It stays silent because
  // DoChange comes right after.
  if (thePriority == FormatPriorityAuto) UpdateEffectivePriority(false);
  DoChange();
}

void TFormat::SetLength(std::uint32_t aValue) {
  if (aValue == theLength) return;
  theLength = aValue;
  InvalidateTotals(true, true);
  ClearPathCache();
  DoChange();
}

void TFormat::SetWidth(std::uint32_t aValue) {
  if (aValue == theWidth) return;
  theWidth = aValue;
  InvalidateTotals(true, true);
  ClearPathCache();
  DoChange();
}

void TFormat::SetRotation(std::uint16_t aValue) {
  // Without a shape the value is dropped, not kept for later, so a caller has to set the shape
  // before the rotation. SetMirror works the same way.
  if (!theShape || aValue == theRotation) return;
  theRotation = aValue;
  // The area stays valid, since turning a piece does not change it: 1000 by 500 becomes 500 by
  // 1000, and the area is 500000 either way.
  InvalidateTotals(true, false);
  ClearPathCache();
  DoChange();
}

void TFormat::SetMirror(bool aValue) {
  if (!theShape || aValue == theMirror) return;
  theMirror = aValue;
  InvalidateTotals(true, false);
  ClearPathCache();
  DoChange();
}

void TFormat::SetPriority(std::int32_t aValue) {
  if (aValue == thePriority) return;
  thePriority = aValue;
  UpdateEffectivePriority(false);
  DoChange();
}

void TFormat::SetSurplus(std::uint32_t aValue) {
  // A material that fixes the surplus wins, and the call returns without a change or an error.
  if (theMaterial && !theMaterial->GetSurplusEditable()) return;
  if (aValue == theSurplus.load()) return;
  theSurplus.store(aValue);
  UpdateTotalSurplus();
  DoChange();
}

void TFormat::SetMargin(std::uint32_t aValue) {
  if (theMaterial && !theMaterial->GetMarginEditable()) return;
  if (aValue == theMargin.load()) return;
  theMargin.store(aValue);
  UpdateTotalMargin();
  DoChange();
}

void TFormat::SetMaterial(const std::shared_ptr<IMaterial>& aValue) {
  if (aValue == theMaterial) return;
  if (theMaterial) theMaterial->GetOnChange().Remove(theOnMaterialChangeHandler);
  theMaterial = aValue;
  SubscribeMaterial();
  if (theMaterial) {
    // Stored directly instead of through GetSurplus, whose adoption would raise a change of its
    // own while the format is still between two materials.
    if (!theMaterial->GetSurplusEditable()) theSurplus.store(theMaterial->GetSurplus());
    if (!theMaterial->GetMarginEditable()) theMargin.store(theMaterial->GetMargin());
  }
  // Needed even if the own surplus and margin stay the same, because the kind may have changed: an
  // own surplus of 5 has a total of 0 on a 1D material and 5 on a 2D one.
  UpdateTotalSurplus();
  UpdateTotalMargin();
  // Width, cutting dimensions and bands in effect come from the material: what was computed under the old one
  // no longer holds.
  InvalidateTotals(true, true);
  ClearPathCache();
  DoChange();
}

void TFormat::SetShape(const std::shared_ptr<IShape>& aValue) {
  if (aValue == theShape) return;
  if (theShape) theShape->GetOnChange().Remove(theOnShapeChangeHandler);
  theShape = aValue;
  SubscribeShape();
  // Taking the bands over changes the banding; the bracket makes the whole step one change.
  BeginUpdate();
  try {
    TakeFromShape();
    // Rotation and mirror belong to a shape. Cleared here, because their setters do nothing once
    // the shape is gone.
    if (!theShape) {
      theRotation = 0;
      theMirror = false;
    }
    InvalidateTotals(true, true);
    ClearPathCache();
    DoChange();
  } catch (...) {
    // The bracket has to close on the error path as well; a lock left open would hold back every
    // later change of the format.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---- Values derived from the material --------------------------------------------------------------------------

bool TFormat::IsLinear() const { return theMaterial && theMaterial->GetKind() == mk1D; }

TCuttingDimensions TFormat::CuttingDimensions() const {
  // Without a material the sizes count as net. A value other than net or gross throws, so callers
  // need to tell just these two apart.
  if (!theMaterial) return cdNet;
  const TCuttingDimensions lDimensions = theMaterial->GetCuttingDimensions();
  if (lDimensions != cdNet && lDimensions != cdGross) throw Exception("Unknown cutting dimensions!");
  return lDimensions;
}

// On a 1D material the format's own width is kept but not used, and comes back into effect when
// the material changes to another kind.
std::uint32_t TFormat::GetWidth() const { return IsLinear() ? theMaterial->GetWidth() : theWidth; }

TOrnaments TFormat::GetOrnament() const { return IsLinear() ? OrnamentBit(oByLength) : theOrnament; }

// The own step applies if there is no material, or if the device of a material that is not 1D can
// cut any shapes. Otherwise the step is 1800 on a 1D material and 900 on the rest, including
// materials without a device.
std::uint16_t TFormat::GetRotationStep() const {
  if (!theMaterial) return theRotationStep;
  if (theMaterial->GetKind() == mk1D) return 1800;
  const std::shared_ptr<IDevice> lDevice = theMaterial->GetDevice();
  return lDevice && lDevice->GetCanCutAnyShapes() ? theRotationStep : 900;
}

std::string TFormat::GetColor() const { return theMaterial && theMaterial->GetColorable() ? theColor : std::string(); }

std::shared_ptr<IBanding> TFormat::GetBanding() const { return theBanding; }

std::shared_ptr<IKvAlgorithmData> TFormat::GetAlgorithmData() const { return theAlgorithmData; }

void TFormat::GetGrinds() const { throw ENotImplemented("TFormat.GetGrinds() not implemented!"); }

std::uint32_t TFormat::GetRemainingQuantity() const {
  // The comparison keeps the difference from wrapping: with 5 wanted and 7 processed the result is
  // 0, not 4294967294.
  return theQuantity > theProcessedQuantity ? theQuantity - theProcessedQuantity : 0;
}

void TFormat::AdoptMaterialSurplus() const {
  if (!theMaterial || theMaterial->GetSurplusEditable()) return;
  AdoptMaterialValue(theMaterial->GetSurplus(), theSurplus, theTotalSurplus);
}

void TFormat::AdoptMaterialMargin() const {
  if (!theMaterial || theMaterial->GetMarginEditable()) return;
  AdoptMaterialValue(theMaterial->GetMargin(), theMargin, theTotalMargin);
}

// Called from const getters, possibly on several threads at once. The second of two racing readers
// finds the value already equal under the lock and leaves, so one adoption raises one change.
void TFormat::AdoptMaterialValue(std::uint32_t aMaterialValue, std::atomic<std::uint32_t>& aOwn,
                                 std::atomic<std::uint32_t>& aTotal) const {
  {
    // The value and the total in effect change together: a reader that finds nothing to adopt finds the total
    // up to date as well.
    std::lock_guard lGuard(theAdoptLock);
    if (aOwn.load() == aMaterialValue) return;
    aOwn.store(aMaterialValue);
    // This takes theCacheLock while theAdoptLock is held. The order must stay so: code that holds
    // theCacheLock must not call a getter of surplus or margin.
    UpdateTotal(aOwn, aTotal);
  }
  // A reading that brings the format in line with its material is a change of the format.
  const_cast<TFormat*>(this)->DoChange();
}

void TFormat::UpdateTotalSurplus() const { UpdateTotal(theSurplus, theTotalSurplus); }

void TFormat::UpdateTotalMargin() const { UpdateTotal(theMargin, theTotalMargin); }

void TFormat::UpdateTotal(const std::atomic<std::uint32_t>& aOwn, std::atomic<std::uint32_t>& aTotal) const {
  // Surplus and margin have no effect on a 1D material, whatever the own value is.
  const std::uint32_t lInEffect = IsLinear() ? 0 : aOwn.load();
  // The exchange tells whether the total really moved, so the caches survive an update that
  // changes nothing.
  if (aTotal.exchange(lInEffect) == lInEffect) return;
  InvalidateTotals(true, true);
  ClearPathCache();
}

std::uint32_t TFormat::GetSurplus() const {
  AdoptMaterialSurplus();
  return theSurplus.load();
}

std::uint32_t TFormat::GetTotalSurplus() const {
  AdoptMaterialSurplus();
  return theTotalSurplus.load();
}

std::uint32_t TFormat::GetMargin() const {
  AdoptMaterialMargin();
  return theMargin.load();
}

std::uint32_t TFormat::GetTotalMargin() const {
  AdoptMaterialMargin();
  return theTotalMargin.load();
}

// ---- Sizes, areas and outlines ---------------------------------------------------------------------------------

std::uint32_t TFormat::GetGrossLength() const {
  // Bands count just for a bandable 2D material. A length of 1000 with a band of 2 in the west and
  // 1 in the east gives 1003.
  std::uint32_t lLength = theLength;
  if (theMaterial && theMaterial->GetKind() == mk2D && theMaterial->GetBandable())
    lLength += Thickness(theBanding->GetWest()) + Thickness(theBanding->GetEast());
  return lLength;
}

std::uint32_t TFormat::GetGrossWidth() const {
  std::uint32_t lWidth = GetWidth();
  if (theMaterial && theMaterial->GetKind() == mk2D && theMaterial->GetBandable())
    lWidth += Thickness(theBanding->GetNorth()) + Thickness(theBanding->GetSouth());
  return lWidth;
}

// Requires a shape; callers check for it. Surplus and margin are parameters, not read here, so
// that BuildShapePath can ask for the outline without them.
TZrPathData TFormat::ShapeOutline(std::uint32_t aSurplus, std::uint32_t aMargin) const {
  const TCuttingDimensions lDimensions = CuttingDimensions();
  const auto lLength = static_cast<std::int32_t>(theLength);
  const auto lWidth = static_cast<std::int32_t>(GetWidth());
  const auto lSurplus = static_cast<std::int32_t>(aSurplus);
  const auto lMargin = static_cast<std::int32_t>(aMargin);
  return TZrPathData(lDimensions == cdNet ? theShape->GetNetPath(lLength, lWidth, lSurplus, lMargin)
                                          : theShape->GetGrossPath(lLength, lWidth, lSurplus, lMargin));
}

namespace {

std::uint64_t PackSize(std::int32_t aLength, std::int32_t aWidth) {
  // Both go through an unsigned 32-bit value first. A negative width would otherwise be
  // sign-extended and overwrite the length in the upper half.
  return (std::uint64_t{static_cast<std::uint32_t>(aLength)} << 32) | static_cast<std::uint32_t>(aWidth);
}

std::pair<std::int32_t, std::int32_t> UnpackSize(std::uint64_t aSize) {
  return {static_cast<std::int32_t>(static_cast<std::uint32_t>(aSize >> 32)),
          static_cast<std::int32_t>(static_cast<std::uint32_t>(aSize))};
}

}  // namespace

// Length and width share one 64-bit atomic, so a reader without the lock cannot get the length of
// one result with the width of another. The release store of the flag pairs with this acquire
// load, which makes the size visible to whoever sees the flag set.
std::pair<std::int32_t, std::int32_t> TFormat::TotalSize() const {
  if (theTotalSizeReady.load(std::memory_order_acquire))
    return UnpackSize(theTotalSize.load(std::memory_order_relaxed));
  // Computed outside the lock: the readings may adopt the material's values, which notifies subscribers.
  const std::int64_t lSurplus = GetTotalSurplus();
  const std::int64_t lMargin = GetTotalMargin();
  std::int64_t lLength;
  std::int64_t lWidth;
  if (theShape) {
    TZrPathData lOutline = ShapeOutline(static_cast<std::uint32_t>(lSurplus), static_cast<std::uint32_t>(lMargin));
    if (theRotation != 0) lOutline.Rotate(TenthsOfDegreeToRadians(theRotation));
    const TZrRectF lBounds = OutlineBounds(lOutline);
    // Each side is rounded outwards to the grid by itself: from 0.4 to 99.2 the length is 100 - 0
    // = 100, although the extent is just 98.8.
    lLength = static_cast<std::int64_t>(std::ceil(lBounds.Right) - std::floor(lBounds.Left));
    lWidth = static_cast<std::int64_t>(std::ceil(lBounds.Bottom) - std::floor(lBounds.Top));
  } else if (CuttingDimensions() == cdNet) {
    // With length 1000, surplus 5 and margin 2 this is 10 + 1000 - 4 = 1006. The signed 64-bit
    // arithmetic lets a margin larger than the piece give a negative size instead of a huge one.
    lLength = 2 * lSurplus + theLength - 2 * lMargin;
    lWidth = 2 * lSurplus + GetWidth() - 2 * lMargin;
  } else {
    lLength = GetGrossLength() + 2 * lSurplus - 2 * lMargin;
    lWidth = GetGrossWidth() + 2 * lSurplus - 2 * lMargin;
  }
  std::lock_guard lGuard(theCacheLock);
  // Another reader may have finished first; its result then stands and is the one returned.
  if (!theTotalSizeReady.load(std::memory_order_relaxed)) {
    theTotalSize.store(PackSize(static_cast<std::int32_t>(lLength), static_cast<std::int32_t>(lWidth)),
                       std::memory_order_relaxed);
    theTotalSizeReady.store(true, std::memory_order_release);
  }
  return UnpackSize(theTotalSize.load(std::memory_order_relaxed));
}

std::int64_t TFormat::GetTotalField() const {
  if (theTotalFieldReady.load(std::memory_order_acquire)) return theTotalField.load(std::memory_order_relaxed);
  std::int64_t lField;
  if (theShape) {
    // Taken from the outline including surplus and margin, not from the bounds, so cut-out corners
    // do not count. The absolute value makes the result independent of the direction in which the
    // outline runs.
    lField = std::llabs(CalcPathField(GetShapePath(0, false, true, false)));
  } else {
    const auto [lLength, lWidth] = TotalSize();
    // One factor is widened first, since 60000 by 60000 already exceeds 32 bits.
    lField = static_cast<std::int64_t>(lLength) * lWidth;
  }
  std::lock_guard lGuard(theCacheLock);
  if (!theTotalFieldReady.load(std::memory_order_relaxed)) {
    theTotalField.store(lField, std::memory_order_relaxed);
    theTotalFieldReady.store(true, std::memory_order_release);
  }
  return theTotalField.load(std::memory_order_relaxed);
}

std::string TFormat::GetShapePath(double aRotation, bool aMirror, bool aWithTotals, bool aNormalize) const {
  // The key holds just the four arguments. Whatever else the text depends on, such as size, shape,
  // material, bands and own rotation, has to call ClearPathCache when it changes. An angle out of
  // range throws here, before anything is built.
  const std::int64_t lKey = PathKey(aRotation, aMirror, aWithTotals, aNormalize);
  {
    std::lock_guard lGuard(theCacheLock);
    const auto lFound = theShapePathCache.find(lKey);
    if (lFound != theShapePathCache.end()) return lFound->second;
  }
  // Built outside the lock; of two readers that both miss, the first to store wins and both return its text.
  std::string lText = BuildShapePath(aRotation, aMirror, aWithTotals, aNormalize);
  std::lock_guard lGuard(theCacheLock);
  return theShapePathCache.emplace(lKey, std::move(lText)).first->second;
}

// Must run without theCacheLock: reading the totals may adopt the material's values, which clears
// the path cache and takes that lock.
std::string TFormat::BuildShapePath(double aRotation, bool aMirror, bool aWithTotals, bool aNormalize) const {
  const std::int64_t lSurplus = aWithTotals ? GetTotalSurplus() : 0;
  const std::int64_t lMargin = aWithTotals ? GetTotalMargin() : 0;
  std::string lOutline;
  if (theShape) {
    TZrPathData lPath = ShapeOutline(static_cast<std::uint32_t>(lSurplus), static_cast<std::uint32_t>(lMargin));
    if (theMaterial && theMaterial->GetKind() == mk2D && (theRotation != 0 || theMirror)) {
      // The order matters: a turn by 30 degrees followed by the flip equals the flip followed by a
      // turn by -30 degrees. This is the format's own orientation; the caller's rotation and
      // mirror come on top in Build2DShape.
      lPath.Rotate(TenthsOfDegreeToRadians(theRotation));
      if (theMirror) lPath.Scale(-1, 1);
    }
    lOutline = lPath.GetData();
  } else {
    const TCuttingDimensions lDimensions = CuttingDimensions();
    // The rectangle grows or shrinks evenly around the piece. Surplus 5 and margin 2 start it at
    // -3, and a length of 1000 becomes 1006, so it ends at 1003.
    const std::int64_t lOffset = lMargin - lSurplus;
    std::int64_t lLength = static_cast<std::int64_t>(theLength) + 2 * lSurplus - 2 * lMargin;
    std::int64_t lWidth =
        static_cast<std::int64_t>(IsLinear() ? theMaterial->GetWidth() : theWidth) + 2 * lSurplus - 2 * lMargin;
    if (lDimensions == cdGross) {
      lLength += Thickness(theBanding->GetEast()) + Thickness(theBanding->GetWest());
      lWidth += Thickness(theBanding->GetNorth()) + Thickness(theBanding->GetSouth());
    }
    // For a net piece of 1000 by 500 with those values: M-3.00,-3.00 h1006.00 v506.00 h-1006.00 Z.
    // The closing Z draws the left side, and the points run top left, top right, bottom right,
    // bottom left.
    lOutline = fmt::format("M{:.2f},{:.2f} h{:.2f} v{:.2f} h{:.2f} Z", static_cast<double>(lOffset),
                           static_cast<double>(lOffset), static_cast<double>(lLength), static_cast<double>(lWidth),
                           static_cast<double>(-lLength));
  }
  std::string lText = Build2DShape(lOutline, aMirror, aRotation);
  if (!IsLinear() && !aNormalize) return lText;
  TZrPathData lPath(lText);
  if (IsLinear()) {
    // One corner of the bar onto the origin: the one that the turn and the mirror bring to the top left.
    const bool lHalfTurn = IsHalfTurn(aRotation);
    // With the point order of the rectangle above, a half turn picks the bottom right corner, the
    // mirror alone the bottom left and both together the top right. Any other angle without the
    // mirror keeps the first point.
    const std::size_t lCorner = lHalfTurn && aMirror ? 1 : lHalfTurn ? 2 : aMirror ? 3 : 0;
    // An outline with too few points is left where it is.
    if (lCorner < lPath.Count()) {
      const TZrPointF lPoint = lPath[lCorner].Point;
      lPath.Translate(-static_cast<double>(lPoint.X), -static_cast<double>(lPoint.Y));
    }
  }
  if (aNormalize) {
    // Measured after the corner shift, so for a bar the normalised position has the last word.
    // Bounds that start at -3 move the outline by +3.
    const TZrRectF lBounds = OutlineBounds(lPath);
    lPath.Translate(-static_cast<double>(lBounds.Left), -static_cast<double>(lBounds.Top));
  }
  return lPath.GetData();
}

// ---- Effective priority ----------------------------------------------------------------------------------------

void TFormat::UpdateEffectivePriority(bool aNotify) {
  std::int32_t lPriority = thePriority;
  if (lPriority == FormatPriorityAuto) {
    switch (CalcEffectiveProjectPriority(theProject)) {
      case prpNormal: lPriority = FormatPriorityNormal; break;
      case prpHigh: lPriority = FormatPriorityHigh; break;
      case prpCritical: lPriority = FormatPriorityCritical; break;
      default: throw Exception("Unexpected project priority!");
    }
  }
  if (lPriority == theEffectivePriority) return;
  theEffectivePriority = lPriority;
  if (aNotify) DoChange();
}

// ---- Shape and banding -----------------------------------------------------------------------------------------

void TFormat::TakeFromShape() {
  if (!theShape) return;
  switch (theShape->GetShapeType()) {
    case stAny: {
      const TZrPathData lOutline(
          theShape->GetNetPath(static_cast<std::int32_t>(theLength), static_cast<std::int32_t>(GetWidth()), 0, 0));
      const TZrRectF lBounds = OutlineBounds(lOutline);
      // A free shape dictates the size of the format, rounded up so that the piece encloses it: an
      // extent of 499.3 gives 500. The width is left alone on a 1D material, where it comes from
      // the material.
      theLength = static_cast<std::uint32_t>(std::ceil(lBounds.Width()));
      if (!theMaterial || theMaterial->GetKind() == mk2D)
        theWidth = static_cast<std::uint32_t>(std::ceil(lBounds.Height()));
      break;
    }
    case stRectangle:
      // Edges 0 to 3 are left, top, right and bottom.
      theBanding->BeginUpdate();
      // The banding must not report before the four sides are in. After West alone, BandingChanged
      // would have GiveBandsToShape write the three old bands over edges that are not read yet.
      try {
        theBanding->SetWest(theShape->GetEdgeBandByIndex(0));
        theBanding->SetNorth(theShape->GetEdgeBandByIndex(1));
        theBanding->SetEast(theShape->GetEdgeBandByIndex(2));
        theBanding->SetSouth(theShape->GetEdgeBandByIndex(3));
      } catch (...) {
        theBanding->EndUpdate();
        throw;
      }
      theBanding->EndUpdate();
      break;
    default: break;
  }
}

void TFormat::GiveBandsToShape() {
  if (!theShape || theShape->GetShapeType() != stRectangle) return;
  // The numbering has to match TakeFromShape exactly, or the bands would move to other edges each
  // time they pass between shape and banding.
  theShape->SetEdgeBandByIndex(0, theBanding->GetWest());
  theShape->SetEdgeBandByIndex(1, theBanding->GetNorth());
  theShape->SetEdgeBandByIndex(2, theBanding->GetEast());
  theShape->SetEdgeBandByIndex(3, theBanding->GetSouth());
}

// ---- Reactions to the parts the format listens to --------------------------------------------------------------

void TFormat::ShapeChanged() {
  // The shape and the banding may pass bands back and forth; the bracket makes it one change of the format.
  BeginUpdate();
  try {
    TakeFromShape();
    InvalidateTotals(true, true);
    ClearPathCache();
    DoChange();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TFormat::BandingChanged() {
  BeginUpdate();
  try {
    InvalidateTotals(true, true);
    GiveBandsToShape();
    ClearPathCache();
    DoChange();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TFormat::MaterialChanged() {
  // The material's surplus and margin are taken over here, on the thread that changed the material, so that
  // readings on other threads find nothing to adopt.
  if (!theMaterial->GetSurplusEditable()) theSurplus.store(theMaterial->GetSurplus());
  if (!theMaterial->GetMarginEditable()) theMargin.store(theMaterial->GetMargin());
  UpdateTotalSurplus();
  UpdateTotalMargin();
  // Unconditional, because a new width, other cutting dimensions or a changed bandable setting
  // affects the results even if both totals stay the same.
  InvalidateTotals(true, true);
  ClearPathCache();
  DoChange();
}

void TFormat::ProjectChanged() {
  // A format with a priority of its own ignores the project. Here nothing follows that would
  // report the change, so the update does it, and just if the effective priority moved.
  if (thePriority == FormatPriorityAuto) UpdateEffectivePriority(true);
}

// ---- Assign ----------------------------------------------------------------------------------------------------

void TFormat::Assign(const IFormat& aOther, const std::shared_ptr<IProject>& aProject) {
  // Makes the many setters one change for project and subscribers. Id, identifier and processed
  // quantity stay those of the target. A throw midway closes the bracket but does not take back
  // what was already set.
  BeginUpdate();
  try {
    SetQuantity(aOther.GetQuantity());
    SetWidth(aOther.GetWidth());
    SetLength(aOther.GetLength());
    SetDescription(aOther.GetDescription());
    SetOrnament(aOther.GetOrnament());
    SetPriority(aOther.GetPriority());
    SetColor(aOther.GetColor());
    // Comes before rotation and mirror, whose setters do nothing without a shape.
    SetShape(CopyShape(aOther.GetShape()));
    SetRotationStep(aOther.GetRotationStep());
    SetRotation(aOther.GetRotation());
    SetMirror(aOther.GetMirror());
    SetSurplus(aOther.GetSurplus());
    theTotalSurplus.store(aOther.GetTotalSurplus());
    SetMargin(aOther.GetMargin());
    theTotalMargin.store(aOther.GetTotalMargin());
    SetMaterial(aOther.GetMaterial());
    SetProject(aProject);
    // Comes after the shape, because SetShape fills the banding from the edges of a rectangle;
    // this way the source's banding has the last word.
    theBanding->Assign(*aOther.GetBanding());
    // The totals of surplus and margin were stored above without UpdateTotal, so nothing has yet
    // dropped the results computed from the old ones.
    InvalidateTotals(true, true);
    SetWeight(aOther.GetWeight());
    SetWeightModifier(aOther.GetWeightModifier());
    SetGroup(aOther.GetGroup());
    SetOrder(aOther.GetOrder());
    SetSellingPrice(aOther.GetSellingPrice());
    SetStorageCost(aOther.GetStorageCost());
    SetPreviewColor(aOther.GetPreviewColor());
    SetCustomData(aOther.GetCustomData());
    std::string lData;
    TDefaultUnits lUnits;
    aOther.GetAlgorithmData()->GetDataAndUnits(lData, lUnits);
    theAlgorithmData->SetDataAndUnits(lData, lUnits);
    ClearPathCache();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}
