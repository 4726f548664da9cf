/*
 * Holds the base behaviour of the data module: it opens and releases the repositories, completes
 * loaded data, works out project priorities, draws piece outlines, checks input sizes and creates
 * algorithms by name. Open fills the repository members and then calls AfterLoad, which gives
 * formats a project, settles the kinds of materials and devices inside one transaction, and so
 * depends on the members being set. The checks are free functions that report bad input by
 * exception. The algorithm registry is shared by the whole process and guarded by its own lock,
 * independent of any module instance.
 */
#include "uDmCommonBase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "uIDevice.h"
#include "uIDevices.h"
#include "uIFormat.h"
#include "uIFormats.h"
#include "uIMaterial.h"
#include "uIMaterials.h"
#include "uIProjects.h"
#include "uIRectangle.h"
#include "uISheet.h"
#include "uKvAlgorithm.h"
#include "uISheetDefects.h"
#include "uKvGlobalConfig.h"
#include "uKvRepository.h"
#include "uZrBinaryStream.h"
#include "uZrExceptions.h"
#include "uZrPathData.h"

namespace {

// The current local date and time as days since 30 December 1899.
double LocalNow() {
  const auto lNow = std::chrono::system_clock::now();
  const std::time_t lTime = std::chrono::system_clock::to_time_t(lNow);
  std::tm lLocal{};
  localtime_r(&lTime, &lLocal);
  // Adding the zone's offset from UTC shifts the instant so that the converted number shows local
  // clock time; at two hours east of UTC, 7200 seconds are added.
  return ZrTimePointToDateTime(lNow + std::chrono::seconds(lLocal.tm_gmtoff));
}

// The shoelace area of a closed polygon (the last point repeating the first, or not).
double SignedArea(const TZrPolygonF& aPolygon) {
  double lTwice = 0.0;
  for (size_t lIndex = 0; lIndex < aPolygon.size(); ++lIndex) {
    const TZrPointF& lFrom = aPolygon[lIndex];
    // The modulo closes the polygon. If the last point already repeats the first, that extra edge
    // has two equal ends and adds 0. The sign of the result follows the direction of travel, so
    // callers take the absolute value.
    const TZrPointF& lTo = aPolygon[(lIndex + 1) % aPolygon.size()];
    lTwice += static_cast<double>(lFrom.X) * lTo.Y - static_cast<double>(lTo.X) * lFrom.Y;
  }
  return lTwice / 2.0;
}

// The algorithm classes by registry name.
struct TAlgorithmRegistry {
  // Held for every access to theFactories.
  std::mutex theLock;
  std::map<std::string, TdmCommonBase::TAlgorithmFactory> theFactories;
};

TAlgorithmRegistry& AlgorithmRegistry() {
  // Created on first use, so a registration made while other static objects are being set up finds
  // it ready, whatever the order of the source files.
  static TAlgorithmRegistry lRegistry;
  return lRegistry;
}

// The messages bring their own leading colon, so the label is passed without one.
[[noreturn]] void Refuse(const std::string& aLabel, const char* aMessage) {
  throw EArgumentException(aLabel + aMessage);
}

}  // namespace

// ---- The module ------------------------------------------------------------------------------------------------

TdmCommonBase::~TdmCommonBase() {
  // The flag is set before the first release, and the repositories then go in the reverse of the
  // order in which Open fetched them.
  theDestroying = true;
  theTemplates.reset();
  theFormats.reset();
  theProjects.reset();
  theSheets.reset();
  theResults.reset();
  theBands.reset();
  theMaterials.reset();
  theDevices.reset();
}

void TdmCommonBase::Open() {
  theDestroying = false;
  theDevices = GetDevices();
  theMaterials = GetMaterials();
  theBands = GetBands();
  theResults = GetResults();
  theSheets = GetSheets();
  theProjects = GetProjects();
  theFormats = GetFormats();
  theTemplates = GetTemplates();
  // Has to come last, as it reads the projects, formats, materials and devices fetched above.
  AfterLoad();
}

std::shared_ptr<IProject> TdmCommonBase::CreateDefaultProject(const std::string&, double, TProjectState) {
  // The base class builds no default project; both overloads only raise the abstract error.
  KvRaiseAbstractError();
}

std::shared_ptr<IProject> TdmCommonBase::CreateDefaultProject(const std::shared_ptr<IProjects>&, const std::string&,
                                                              double, TProjectState) {
  KvRaiseAbstractError();
}

// Needs theProjects, so Open must have fetched it. The new project is not added to the repository
// here; the caller does that.
std::shared_ptr<IProject> TdmCommonBase::CreateFlatProject() {
  const auto lProject = theProjects->CreateProject();
  lProject->SetPriority(prpNormal);
  lProject->SetState(prsReady);
  return lProject;
}

void TdmCommonBase::AfterLoad() {
  // Snapshots: loading may add formats, and the steps below add devices.
  std::vector<std::shared_ptr<IProject>> lProjects;
  for (int32_t lIndex = 0; lIndex < theProjects->GetCount(); ++lIndex) lProjects.push_back(theProjects->GetItems(lIndex));
  // Formats are loaded just for projects whose state comes before prsDone. This happens ahead of
  // the transaction, so a rollback below does not cover it.
  for (const auto& lProject : lProjects)
    if (lProject->GetState() < prsDone) theFormats->LoadByProject(lProject);
  theFormats->LoadByProject(nullptr);

  StartTransaction();
  try {
    // The formats without a project are collected first and assigned afterwards, so the repository
    // is not changed while it is being walked by index.
    std::vector<std::shared_ptr<IFormat>> lOrphans;
    for (int32_t lIndex = 0; lIndex < theFormats->GetCount(); ++lIndex) {
      const auto lFormat = theFormats->GetItems(lIndex);
      if (!lFormat->GetProject()) lOrphans.push_back(lFormat);
    }
    if (!lOrphans.empty()) {
      // The configuration has no setting that asks for the default project: the flat one serves.
      if (theProjects->GetCount() == 0) theProjects->Add(CreateFlatProject());
      // Item 0 exists at this point, because an empty repository has just been given the flat
      // project.
      const auto lFirst = theProjects->GetItems(0);
      for (const auto& lFormat : lOrphans) lFormat->SetProject(lFirst);
    }

    std::vector<std::shared_ptr<IMaterial>> lMaterials;
    for (int32_t lIndex = 0; lIndex < theMaterials->GetCount(); ++lIndex)
      lMaterials.push_back(theMaterials->GetItems(lIndex));
    // A material without kind takes its device's, else it is a sheet material.
    for (const auto& lMaterial : lMaterials) {
      // Materials are settled before devices, since a device without a kind takes over that of its
      // first user below. If neither material nor device has one, both end up as mk2D unless an
      // earlier user of the device says otherwise.
      if (lMaterial->GetKind() != mkUnknown) continue;
      const auto lDevice = lMaterial->GetDevice();
      lMaterial->SetKind(lDevice && lDevice->GetMaterialKind() != mkUnknown ? lDevice->GetMaterialKind() : mk2D);
    }

    std::vector<std::shared_ptr<IDevice>> lDevices;
    for (int32_t lIndex = 0; lIndex < theDevices->GetCount(); ++lIndex) lDevices.push_back(theDevices->GetItems(lIndex));
    for (const auto& lDevice : lDevices) {
      std::vector<std::shared_ptr<IMaterial>> lUsers;
      // Compares pointers, so a material counts as a user only if it holds this very device
      // object.
      for (const auto& lMaterial : lMaterials)
        if (lMaterial->GetDevice() == lDevice) lUsers.push_back(lMaterial);
      if (lDevice->GetMaterialKind() == mkUnknown)
        lDevice->SetMaterialKind(lUsers.empty() ? mk2D : lUsers.front()->GetKind());
      std::shared_ptr<IDevice> lOtherKind;
      for (const auto& lMaterial : lUsers) {
        if (lMaterial->GetKind() == lDevice->GetMaterialKind()) continue;
        if (!lOtherKind) {
          // The device itself keeps its kind; a user of another kind moves to a clone that carries
          // that kind. The clone is made when first needed, so a device with matching users gets
          // none. Being added to the repository and not to lDevices, it is not visited by this
          // loop.
          lOtherKind = lDevice->Clone();
          lOtherKind->SetMaterialKind(lMaterial->GetKind());
          theDevices->Add(lOtherKind);
        }
        lMaterial->SetDevice(lOtherKind);
      }
    }
    CommitTransaction();
  } catch (...) {
    // Any failure undoes the whole transaction and reaches the caller unchanged.
    RollbackTransaction();
    throw;
  }
}

// An explicit priority wins, and only prpDefault is worked out from the target date. With
// thresholds of 5 and 2 days, 6 days left give normal, 5 and 2 both give high because the
// comparisons are strict, and 1.9 or an overdue date give critical.
TProjectPriority TdmCommonBase::CalcEffectiveProjectPriority(const std::shared_ptr<IProject>& aProject) {
  if (!aProject) return prpNormal;
  const TProjectPriority lOwn = aProject->GetPriority();
  if (lOwn != prpDefault) return lOwn;
  const TKvGlobalConfig* lGlobal = KvGlobalConfig();
  // Declared outside the choice below because lConfig may refer to it until the function ends; it
  // serves when there is no global configuration.
  const TConfig lDefaults;
  const TConfig& lConfig = lGlobal ? *lGlobal->GetConfig() : lDefaults;
  const double lDaysLeft = aProject->GetTargetDate() - LocalNow();
  if (lDaysLeft > lConfig.HighPriorityWhenDaysLeft) return prpNormal;
  if (lDaysLeft < lConfig.CriticalPriorityWhenDaysLeft) return prpCritical;
  return prpHigh;
}

// ---- Outlines --------------------------------------------------------------------------------------------------

std::string TdmCommonBase::Build1DShape(double aLength, double aWidth, double aAngleLeft, double aAngleRight,
                                        double aRotation, bool aMirror) {
  // A turn with a negative cosine swaps the two ends, and so does mirroring; both together cancel
  // out. Other turns have no effect on the outline.
  const bool lEndForEnd = (std::cos(aRotation) < 0.0) != aMirror;
  if (lEndForEnd) std::swap(aAngleLeft, aAngleRight);
  // Angles are in radians, and a run is the horizontal distance a slanted end covers over the
  // width. Negative angles give negative runs.
  const double lLeftRun = std::tan(aAngleLeft) * aWidth;
  const double lRightRun = std::tan(aAngleRight) * aWidth;
  // Only positive runs shorten the top edge, which keeps the overall extent at aLength. Length
  // 1000, width 100 and 45 degrees at both ends give runs of 100, a top of 800 and a bottom of
  // 1000: M0,0 h800.00 l100.00,100.00 h-1000.00 z.
  const double lTop = aLength - std::max(lLeftRun, 0.0) - std::max(lRightRun, 0.0);
  return fmt::format("M0,0 h{:.2f} l{:.2f},{:.2f} h{:.2f} z", lTop, lRightRun, aWidth,
                     -(lTop + lRightRun + lLeftRun));
}

std::string TdmCommonBase::Build2DShape(const std::string& aPathData, bool aMirror, double aRotation) {
  TZrPathData lPath(aPathData);
  // The turn comes before the mirroring. The two do not commute: mirroring first would turn the
  // outline the other way round.
  lPath.Rotate(aRotation);
  if (aMirror) lPath.Scale(-1.0, 1.0);
  return lPath.GetData();
}

int64_t TdmCommonBase::CalcPathField(const std::string& aPathData) {
  const std::vector<TZrPolygonF> lPolygons = TZrPathData(aPathData).FlattenToPolygons(2.5f);
  if (lPolygons.empty()) return 0;
  // The first polygon is taken as the outline and the others as holes in it, whatever their
  // direction. An outline of 1000 x 500 with a hole of 100 x 100 gives 500000 - 10000 = 490000.
  double lArea = std::abs(SignedArea(lPolygons.front()));
  for (size_t lIndex = 1; lIndex < lPolygons.size(); ++lIndex) lArea -= std::abs(SignedArea(lPolygons[lIndex]));
  return static_cast<int64_t>(std::nearbyint(lArea));
}

// ---- Input checks ----------------------------------------------------------------------------------------------

void ValidateStockGeometry(const std::shared_ptr<IMaterial>& aMaterial, uint32_t aLength, uint32_t aWidth,
                           const std::string& aLabel, const std::shared_ptr<IRectangle>& aMinEdgeDistance,
                           const std::shared_ptr<IRectangle>& aEdging) {
  if (!aMaterial) throw EArgumentNilException("aMaterial");
  if (!aEdging) throw EArgumentNilException("aEdging");
  constexpr uint64_t lLimit = uint64_t{1} << 31;
  // Held in 64 bits so that the sums with the kerf below cannot wrap. Length 2147483640 with kerf
  // 8 reaches exactly 2 to the power of 31 and is refused.
  const uint64_t lKerf = aMaterial->GetKerf();
  const auto lDevice = aMaterial->GetDevice();
  // Without a device the minimum is 0, which switches off the minimum size checks.
  const uint32_t lMinCutSize = lDevice ? lDevice->GetMinCutSize() : 0;
  const bool lSheetMaterial = aMaterial->GetKind() == mk2D;

  if (aLength + lKerf >= lLimit || aWidth + lKerf >= lLimit)
    Refuse(aLabel, ": dimension plus kerf exceeds the supported range.");
  if (aLength == 0 || aWidth == 0) Refuse(aLabel, ": dimensions must be positive.");
  // The width is held to the minimum only for sheet material; the edging check at the end treats
  // it the same way.
  if (aLength < lMinCutSize || (lSheetMaterial && aWidth < lMinCutSize))
    Refuse(aLabel, ": dimensions must be at least device.minCutSize.");

  using TSide = int32_t (IRectangle::*)() const;
  const auto lMaterialDistance = aMaterial->GetMinEdgeDistance();
  const auto lDeviceDistance = lDevice ? lDevice->GetMinEdgeDistance() : nullptr;
  for (TSide lSide : {&IRectangle::GetWest, &IRectangle::GetEast, &IRectangle::GetNorth, &IRectangle::GetSouth}) {
    // The distance is settled per side: the stock's own value, then the material's, then the
    // device's, a negative one meaning not set in the first two. A stock value of 0 therefore
    // hides a material value of 10 and allows edging on that side.
    int32_t lDistance = -1;
    if (aMinEdgeDistance && (aMinEdgeDistance.get()->*lSide)() >= 0)
      lDistance = (aMinEdgeDistance.get()->*lSide)();
    else if (lMaterialDistance && (lMaterialDistance.get()->*lSide)() >= 0)
      lDistance = (lMaterialDistance.get()->*lSide)();
    else if (lDeviceDistance)
      lDistance = (lDeviceDistance.get()->*lSide)();
    const int32_t lEdging = (aEdging.get()->*lSide)();
    if (lEdging < 0) Refuse(aLabel, ": edging must not be negative.");
    // The sign has been checked above, so the cast to unsigned keeps the value.
    if (lEdging > 0 && static_cast<uint32_t>(lEdging) < lMinCutSize)
      Refuse(aLabel, ": positive edging must be at least device.minCutSize.");
    if (lEdging > 0 && lDistance > 0)
      Refuse(aLabel, ": edging and effective minEdgeDistance cannot both be positive on the same side.");
  }
  // Something must remain between the edges: 600 and 400 on a length of 1000 are refused, 600 and
  // 399 pass. The sum is taken in 64 bits so that two large edgings cannot overflow.
  if (static_cast<int64_t>(aEdging->GetWest()) + aEdging->GetEast() >= aLength ||
      (lSheetMaterial && static_cast<int64_t>(aEdging->GetNorth()) + aEdging->GetSouth() >= aWidth))
    Refuse(aLabel, ": edging leaves no usable stock.");
}

void ValidateStockRects(const std::shared_ptr<ISheetDefects>& aRects, uint32_t aLength, uint32_t aWidth,
                        const std::string& aLabel) {
  // A missing list means there is nothing to check.
  if (!aRects) return;
  for (int32_t lIndex = 0; lIndex < aRects->GetCount(); ++lIndex) {
    const auto lRect = aRects->GetItems(lIndex);
    // The sum is formed in 64 bits; in 32 bits a position near the maximum plus a length would
    // wrap to a small number and pass. A rectangle ending exactly on the stock edge is accepted.
    if (uint64_t{lRect->GetPosX()} + lRect->GetLength() > aLength ||
        uint64_t{lRect->GetPosY()} + lRect->GetWidth() > aWidth)
      throw EArgumentException(fmt::format("{}[{}]: rectangle is outside stock bounds.", aLabel, lIndex));
  }
}

void ValidatePieceDimensions(const std::shared_ptr<IFormat>& aPiece) {
  if (!aPiece) throw EArgumentNilException("aPiece");
  constexpr int64_t lMax = std::numeric_limits<int32_t>::max();
  const auto lMaterial = aPiece->GetMaterial();
  const bool lGross = lMaterial && lMaterial->GetCuttingDimensions() == cdGross;
  // Surplus and margin apply at both ends of each dimension, hence the factor 2. Length 500 with
  // surplus 10 and margin 3 grows by 14 to 514.
  const int64_t lGrowth = 2 * static_cast<int64_t>(aPiece->GetTotalSurplus()) - 2 * static_cast<int64_t>(aPiece->GetTotalMargin());
  const int64_t lLength = (lGross ? aPiece->GetGrossLength() : aPiece->GetLength()) + lGrowth;
  const int64_t lWidth = (lGross ? aPiece->GetGrossWidth() : aPiece->GetWidth()) + lGrowth;
  if (lLength < 1 || lLength > lMax || lWidth < 1 || lWidth > lMax)
    throw EArgumentException(
        fmt::format("piece {}: effective dimensions are outside the positive supported range.", aPiece->GetId()));
  // Checked separately from the sum above, because the piece computes its total size itself; both
  // must lie between 1 and the 32-bit maximum.
  const int64_t lTotalLength = aPiece->GetTotalLength();
  const int64_t lTotalWidth = aPiece->GetTotalWidth();
  if (lTotalLength < 1 || lTotalLength > lMax || lTotalWidth < 1 || lTotalWidth > lMax)
    throw EArgumentException(
        fmt::format("piece {}: transformed dimensions are outside the positive supported range.", aPiece->GetId()));
}

// ---- Algorithm registry ----------------------------------------------------------------------------------------

void TdmCommonBase::RegisterAlgorithm(const std::string& aAlgorithmName, TAlgorithmFactory aFactory) {
  TAlgorithmRegistry& lRegistry = AlgorithmRegistry();
  const std::lock_guard lGuard(lRegistry.theLock);
  // Registering a name again replaces its earlier factory.
  lRegistry.theFactories[aAlgorithmName] = std::move(aFactory);
}

void TdmCommonBase::UnregisterAlgorithm(const std::string& aAlgorithmName) {
  TAlgorithmRegistry& lRegistry = AlgorithmRegistry();
  const std::lock_guard lGuard(lRegistry.theLock);
  // Erasing an unknown name does nothing.
  lRegistry.theFactories.erase(aAlgorithmName);
}

std::unique_ptr<TKvAlgorithm> TdmCommonBase::CreateAlgorithm(const std::string& aAlgorithmName,
                                                             TKvWorkerThread* aThread) {
  // The factory is copied under the lock and called after its release. The mutex is not recursive,
  // so a factory that used the registry would otherwise block itself, and the copy stays usable if
  // the name is unregistered meanwhile.
  TAlgorithmFactory lFactory;
  {
    TAlgorithmRegistry& lRegistry = AlgorithmRegistry();
    const std::lock_guard lGuard(lRegistry.theLock);
    const auto lFound = lRegistry.theFactories.find(aAlgorithmName);
    if (lFound != lRegistry.theFactories.end()) lFactory = lFound->second;
  }
  // Catches an unknown name as well as a name registered with an empty factory. A factory that
  // returns null ends in the same exception, so callers never receive null.
  if (!lFactory) throw Exception("Unknown algorithm type!");
  std::unique_ptr<TKvAlgorithm> lAlgorithm = lFactory(aThread);
  if (!lAlgorithm) throw Exception("Unknown algorithm type!");
  return lAlgorithm;
}

std::unique_ptr<TKvAlgorithm> TdmCommonBase::CreateSheetAlgorithm(const std::shared_ptr<ISheet>& aSheet,
                                                                  TKvWorkerThread* aThread) {
  if (!aSheet) throw EArgumentNilException("Sheet");
  const std::shared_ptr<IMaterial> lMaterial = aSheet->GetMaterial();
  // A sheet without material goes through the same lookup with an empty name.
  return CreateAlgorithm(lMaterial ? lMaterial->GetAlgorithm() : std::string(), aThread);
}
