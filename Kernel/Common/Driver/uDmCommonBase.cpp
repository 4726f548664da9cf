/*
 * Opens the model's lists and repairs what was loaded, and decides which algorithm cuts a material
 * or a sheet. Algorithms are registered by name as factories; the selection methods turn material,
 * device and sheet settings into such a name, and CreateAlgorithm turns the name into an instance.
 * An explicit choice comes first, and otherwise defects and clearances decide between "rectangles"
 * and "guillotine2D". The same rules are offered to other units through IKvAlgorithmSelection, and
 * TUsedSheet receives a cut calculator that uses them.
 */
#include "Driver/uDmCommonBase.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "Driver/uKvAlgorithm.h"
#include "Interfaces/Lists/uIDevices.h"
#include "Interfaces/Lists/uIFormats.h"
#include "Interfaces/Lists/uIMaterials.h"
#include "Interfaces/Lists/uIProjects.h"
#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/uIKvAlgorithmSelection.h"
#include "Layout/uUsedSheets.h"
#include "Model/Lists/uKvRepository.h"
#include "Model/Objects/uProject.h"
#include "Shapes/uKvPathDataHelper.h"
#include "uZrExceptions.h"

namespace {

// The algorithm classes by name. Filled at start-up and read afterwards; the lock keeps a late registration (a
// test, say) from racing with the workers that create instances.
struct TAlgorithmRegistry {
  std::shared_mutex theLock;
  std::map<std::string, TdmCommonBase::TAlgorithmFactory> theClasses;
};

TAlgorithmRegistry& AlgorithmRegistry() {
  // Built on first use, so a registration made during static initialisation finds the registry
  // ready whatever the order of the units.
  static TAlgorithmRegistry lRegistry;
  return lRegistry;
}

// The registered class, or none.
TdmCommonBase::TAlgorithmFactory FindAlgorithmClass(const std::string& aAlgorithmName) {
  TAlgorithmRegistry& lRegistry = AlgorithmRegistry();
  const std::shared_lock lGuard(lRegistry.theLock);
  const auto lFound = lRegistry.theClasses.find(aAlgorithmName);
  // Returns a copy of the factory: it stays usable after the lock is released, even when the name
  // is unregistered meanwhile. An empty factory means that the name is unknown.
  return lFound == lRegistry.theClasses.end() ? TdmCommonBase::TAlgorithmFactory() : lFound->second;
}

// The four sides of a minimum edge distance in the order of TSideDistances; all absent without one.
TdmCommonBase::TSideDistances SideDistances(const std::shared_ptr<IRectangle>& aDistance) {
  // The results for sheet, material and device are matched by index, so the order west, east,
  // north, south must stay the same in both returns.
  if (!aDistance) return {-1, -1, -1, -1};
  return {aDistance->GetWest(), aDistance->GetEast(), aDistance->GetNorth(), aDistance->GetSouth()};
}

// The used sheet's cuts by a new instance of its named algorithm, else of the one chosen for its stock sheet.
void CalculateUsedSheetCuts(TUsedSheet& aSheet, TCuts& aCuts, TCutDirection aPrefCutDir) {
  // An algorithm name stored in the used sheet wins, so its cuts do not depend on what the
  // selection rules would choose now. No worker thread is passed, and the instance lives for this
  // one calculation.
  const std::unique_ptr<TKvAlgorithm> lAlgorithm =
      aSheet.GetAlgorithmName().empty() ? TdmCommonBase::CreateSheetAlgorithm(aSheet.GetSheet(), nullptr)
                                        : TdmCommonBase::CreateAlgorithm(aSheet.GetAlgorithmName(), nullptr);
  lAlgorithm->CalculateCuts(aSheet, aCuts, aPrefCutDir);
}

// The selection the families ask through the interface: the data module's own rules.
class TDmAlgorithmSelection final : public IKvAlgorithmSelection {
 public:
  bool ExplicitAlgorithmName(const std::shared_ptr<IMaterial>& aMaterial, std::string& aName) const override {
    return TdmCommonBase::GetExplicitAlgorithmName(aMaterial, aName);
  }
  std::string MaterialAlgorithmName(const std::shared_ptr<IMaterial>& aMaterial) const override {
    return TdmCommonBase::GetAlgorithmName(aMaterial);
  }
  std::string SheetAlgorithmName(const std::shared_ptr<ISheet>& aSheet) const override {
    return TdmCommonBase::GetSheetAlgorithmName(aSheet);
  }
  std::int32_t MinEdgeDistance(std::int32_t aFirst, std::int32_t aSecond, std::int32_t aThird) const override {
    return TdmCommonBase::ResolveMinEdgeDistance(aFirst, aSecond, aThird);
  }
};

// Installed before main wherever the data module is linked in; InstallAlgorithmSelection installs it again.
[[maybe_unused]] const bool cSelectionInstalled = (TdmCommonBase::InstallAlgorithmSelection(), true);

}  // namespace

// ---- The module ------------------------------------------------------------------------------------------------

TdmCommonBase::~TdmCommonBase() {
  // Set before the first list goes. The lists are released in the reverse order of Open, so
  // devices, which materials refer to, go last; a list added to one place belongs in the mirrored
  // position of the other.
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
  // Must stay last, since it works on the projects, formats, materials and devices fetched above.
  AfterLoad();
}

// Both overloads only raise the abstract error here, so AfterLoad uses CreateFlatProject instead.
std::shared_ptr<IProject> TdmCommonBase::CreateDefaultProject(const std::string&, double, TProjectState) {
  KvRaiseAbstractError();
}

std::shared_ptr<IProject> TdmCommonBase::CreateDefaultProject(const std::shared_ptr<IProjects>&, const std::string&,
                                                              double, TProjectState) {
  KvRaiseAbstractError();
}

std::shared_ptr<IProject> TdmCommonBase::CreateFlatProject() {
  const auto lProject = theProjects->CreateProject();
  lProject->SetPriority(prpNormal);
  lProject->SetState(prsReady);
  return lProject;
}

void TdmCommonBase::AfterLoad() {
  // Snapshots: loading may add formats, and the steps below add devices.
  std::vector<std::shared_ptr<IProject>> lProjects;
  // Formats are loaded project by project only for states before prsDone; the call with a null
  // project follows once.
  for (int32_t lIndex = 0; lIndex < theProjects->GetCount(); ++lIndex)
    lProjects.push_back(theProjects->GetItems(lIndex));
  for (const auto& lProject : lProjects)
    if (lProject->GetState() < prsDone) theFormats->LoadByProject(lProject);
  theFormats->LoadByProject(nullptr);

  // Stands before the try, so a failure to start the transaction does not lead to a rollback. A
  // failure in the repairs below rolls back and is raised again.
  StartTransaction();
  try {
    // The formats without a project are gathered first and changed after the walk, so that
    // assigning a project cannot disturb the positions being read.
    std::vector<std::shared_ptr<IFormat>> lOrphans;
    for (int32_t lIndex = 0; lIndex < theFormats->GetCount(); ++lIndex) {
      const auto lFormat = theFormats->GetItems(lIndex);
      if (!lFormat->GetProject()) lOrphans.push_back(lFormat);
    }
    if (!lOrphans.empty()) {
      // The configuration has no setting that asks for the default project: the flat one serves.
      if (theProjects->GetCount() == 0) theProjects->Add(CreateFlatProject());
      // Either the first project already in the list or the flat one just added, so index 0
      // exists.
      const auto lFirst = theProjects->GetItems(0);
      for (const auto& lFormat : lOrphans) lFormat->SetProject(lFirst);
    }

    std::vector<std::shared_ptr<IMaterial>> lMaterials;
    for (int32_t lIndex = 0; lIndex < theMaterials->GetCount(); ++lIndex)
      lMaterials.push_back(theMaterials->GetItems(lIndex));
    // A material without kind takes its device's, else it is a sheet material.
    for (const auto& lMaterial : lMaterials) {
      // The materials get their kinds before the devices are looked at, because a device without a
      // kind takes that of its first material.
      if (lMaterial->GetKind() != mkUnknown) continue;
      const auto lDevice = lMaterial->GetDevice();
      lMaterial->SetKind(lDevice && lDevice->GetMaterialKind() != mkUnknown ? lDevice->GetMaterialKind() : mk2D);
    }

    // Taken before the loop adds clones, so a clone is not examined itself.
    std::vector<std::shared_ptr<IDevice>> lDevices;
    for (int32_t lIndex = 0; lIndex < theDevices->GetCount(); ++lIndex)
      lDevices.push_back(theDevices->GetItems(lIndex));
    for (const auto& lDevice : lDevices) {
      std::vector<std::shared_ptr<IMaterial>> lUsers;
      for (const auto& lMaterial : lMaterials)
        if (lMaterial->GetDevice() == lDevice) lUsers.push_back(lMaterial);
      // A device of unknown kind used by materials of kinds mk2D, mk1D and mk1D becomes mk2D. One
      // clone of kind mk1D is added, and both mk1D materials move to it. A device without
      // materials becomes mk2D.
      if (lDevice->GetMaterialKind() == mkUnknown)
        lDevice->SetMaterialKind(lUsers.empty() ? mk2D : lUsers.front()->GetKind());
      std::shared_ptr<IDevice> lOtherKind;
      for (const auto& lMaterial : lUsers) {
        if (lMaterial->GetKind() == lDevice->GetMaterialKind()) continue;
        // The clone is made at the first material that differs and is reused for the later ones,
        // so a device gains at most one.
        if (!lOtherKind) {
          lOtherKind = lDevice->Clone();
          lOtherKind->SetMaterialKind(lMaterial->GetKind());
          theDevices->Add(lOtherKind);
        }
        lMaterial->SetDevice(lOtherKind);
      }
    }
    CommitTransaction();
  } catch (...) {
    RollbackTransaction();
    throw;
  }
}

TProjectPriority TdmCommonBase::CalcEffectiveProjectPriority(const std::shared_ptr<IProject>& aProject) {
  // The leading :: selects the free function. Without it the name would find this member and the
  // call would recurse; the same holds for the outline functions below.
  return ::CalcEffectiveProjectPriority(aProject);
}

// ---- Outlines --------------------------------------------------------------------------------------------------

std::string TdmCommonBase::Build1DShape(double aLength, double aWidth, double aAngleLeft, double aAngleRight,
                                        double aRotation, bool aMirror) {
  return ::Build1DShape(aLength, aWidth, aAngleLeft, aAngleRight, aRotation, aMirror);
}

std::string TdmCommonBase::Build2DShape(const std::string& aPathData, bool aMirror, double aRotation) {
  return ::Build2DShape(aPathData, aMirror, aRotation);
}

int64_t TdmCommonBase::CalcPathField(const std::string& aPathData) { return ::CalcPathField(aPathData); }

// ---- Algorithm registry ----------------------------------------------------------------------------------------

void TdmCommonBase::InstallAlgorithmSelection() {
  // SetKvAlgorithmSelection receives only a pointer, so the object is static and outlives this
  // call. Installing it again passes the same address.
  static const TDmAlgorithmSelection lSelection;
  SetKvAlgorithmSelection(&lSelection);
}

void TdmCommonBase::RegisterAlgorithm(const std::string& aAlgorithmName, TAlgorithmFactory aClass) {
  if (aAlgorithmName.empty()) throw EArgumentException("Algorithm name cannot be empty");
  // An empty factory is refused because FindAlgorithmClass uses one to say "not registered".
  if (!aClass) throw EArgumentNilException("aClass");
  // Both hooks are set again with each registration, which changes nothing after the first, and
  // before the registry lock is taken.
  TUsedSheet::SetCutCalculator(&CalculateUsedSheetCuts);
  InstallAlgorithmSelection();
  TAlgorithmRegistry& lRegistry = AlgorithmRegistry();
  const std::unique_lock lGuard(lRegistry.theLock);
  // A name registered twice keeps the later class.
  lRegistry.theClasses[aAlgorithmName] = std::move(aClass);
}

void TdmCommonBase::UnregisterAlgorithm(const std::string& aAlgorithmName) {
  TAlgorithmRegistry& lRegistry = AlgorithmRegistry();
  const std::unique_lock lGuard(lRegistry.theLock);
  // Erasing an unknown name does nothing. A CreateAlgorithm call that already copied the factory
  // still completes.
  lRegistry.theClasses.erase(aAlgorithmName);
}

bool TdmCommonBase::IsAlgorithmRegistered(const std::string& aAlgorithmName) {
  // RegisterAlgorithm refuses an empty name, so the answer needs no lock.
  if (aAlgorithmName.empty()) return false;
  TAlgorithmRegistry& lRegistry = AlgorithmRegistry();
  const std::shared_lock lGuard(lRegistry.theLock);
  return lRegistry.theClasses.contains(aAlgorithmName);
}

TdmCommonBase::TAlgorithmFactory TdmCommonBase::GetAlgorithmClass(const std::string& aAlgorithmName) {
  TAlgorithmFactory lClass = FindAlgorithmClass(aAlgorithmName);
  // Unlike CreateAlgorithm, this message names the missing algorithm.
  if (!lClass) throw Exception(fmt::format("Algorithm \"{}\" is not registered", aAlgorithmName));
  return lClass;
}

std::unique_ptr<TKvAlgorithm> TdmCommonBase::CreateAlgorithm(const std::string& aAlgorithmName,
                                                             TKvWorkerThread* aThread) {
  // The instance is built outside the lock: a constructor may well ask the registry itself.
  const TAlgorithmFactory lClass = FindAlgorithmClass(aAlgorithmName);
  if (!lClass) throw Exception("Unknown algorithm type!");
  std::unique_ptr<TKvAlgorithm> lAlgorithm = lClass(aThread);
  // A factory that returns null is reported in the same way as an unknown name, so callers never
  // receive a null algorithm.
  if (!lAlgorithm) throw Exception("Unknown algorithm type!");
  return lAlgorithm;
}

std::unique_ptr<TKvAlgorithm> TdmCommonBase::CreateAlgorithm(const std::shared_ptr<IMaterial>& aMaterial,
                                                             TKvWorkerThread* aThread) {
  // Chooses from material and device alone. Defects and edge distances of a particular sheet count
  // only in CreateSheetAlgorithm.
  return CreateAlgorithm(GetAlgorithmName(aMaterial), aThread);
}

std::unique_ptr<TKvAlgorithm> TdmCommonBase::CreateSheetAlgorithm(const std::shared_ptr<ISheet>& aSheet,
                                                                  TKvWorkerThread* aThread) {
  return CreateAlgorithm(GetSheetAlgorithmName(aSheet), aThread);
}

// ---- Algorithm choice ------------------------------------------------------------------------------------------

bool TdmCommonBase::GetExplicitAlgorithmName(const std::shared_ptr<IMaterial>& aMaterial, std::string& aName) {
  // Cleared before the checks, so aName holds no old name when one of them raises. A device is
  // required even when the material names its own algorithm.
  aName.clear();
  if (!aMaterial) throw EArgumentNilException("Material");
  const std::shared_ptr<IDevice> lDevice = aMaterial->GetDevice();
  if (!lDevice) throw EArgumentNilException("Material device");
  std::string lOwn = aMaterial->GetAlgorithm();
  // The order is the precedence: a 2D material on a device that cuts both any shapes and strips
  // gets "any-shapes". The material's own name is taken as it stands; whether it is registered
  // shows only when an instance is created.
  if (!lOwn.empty() && lOwn != "default")
    aName = std::move(lOwn);
  else if (aMaterial->GetKind() == mk1D && lDevice->GetCanCutSlants())
    aName = "linear";
  else if (aMaterial->GetKind() == mk2D && lDevice->GetCanCutAnyShapes())
    aName = "any-shapes";
  else if (lDevice->GetStripCuts() != scNone)
    aName = "stripes";
  return !aName.empty();
}

std::int32_t TdmCommonBase::ResolveMinEdgeDistance(std::int32_t aFirst, std::int32_t aSecond, std::int32_t aThird) {
  if (aFirst < -1 || aSecond < -1 || aThird < -1)
    throw EArgumentException("Minimum edge distance must be -1 (absent) or greater than or equal to zero.");
  // The first value present wins, and 0 counts as present: (-1, 0, 500) gives 0, not 500, while
  // (-1, -1, 500) gives 500. With all three absent the distance is 0.
  for (const std::int32_t lCandidate : {aFirst, aSecond, aThird})
    if (lCandidate >= 0) return lCandidate;
  return 0;
}

TdmCommonBase::TRectangleAlgorithmSelection TdmCommonBase::SelectRectangleAlgorithm(
    bool aHasDefects, std::uint32_t aMinCutDistance, const TSideDistances& aSideDistances) {
  // The sides must already be resolved, so the -1 for "absent" is refused here.
  if (std::any_of(aSideDistances.begin(), aSideDistances.end(), [](std::int32_t aSide) { return aSide < 0; }))
    throw EArgumentException("Effective minimum edge distance must be greater than or equal to zero.");
  const bool lEdgeClearance =
      std::any_of(aSideDistances.begin(), aSideDistances.end(), [](std::int32_t aSide) { return aSide > 0; });
  // "rectangles" needs all of these at once: no defects, a cut distance of 0 and four sides of 0.
  // The sides {0, 0, 0, 5} already select the guillotine algorithm.
  return aHasDefects || aMinCutDistance != 0 || lEdgeClearance ? rasGuillotine : rasRectangles;
}

std::string TdmCommonBase::RectangleAlgorithmName(TRectangleAlgorithmSelection aSelection) {
  switch (aSelection) {
    case rasRectangles: return "rectangles";
    case rasGuillotine: return "guillotine2D";
  }
  // Reached only with a value outside the two enumerators.
  throw Exception("Unknown rectangle algorithm selection");
}

std::string TdmCommonBase::GetAlgorithmName(const std::shared_ptr<IMaterial>& aMaterial) {
  std::string lName;
  if (GetExplicitAlgorithmName(aMaterial, lName)) return lName;
  // Not null here, because GetExplicitAlgorithmName raises for a material without a device.
  const std::shared_ptr<IDevice> lDevice = aMaterial->GetDevice();
  const TSideDistances lMaterialSides = SideDistances(aMaterial->GetMinEdgeDistance());
  const TSideDistances lDeviceSides = SideDistances(lDevice->GetMinEdgeDistance());
  // Resolved side by side, with -1 standing in for the sheet: a material side of 0 overrides a
  // device side of 300, and a material without distances takes all four from the device.
  TSideDistances lSides{};
  for (size_t lSide = 0; lSide < lSides.size(); ++lSide)
    lSides[lSide] = ResolveMinEdgeDistance(-1, lMaterialSides[lSide], lDeviceSides[lSide]);
  // Defects belong to a sheet, so none are assumed. A material can therefore yield "rectangles"
  // while one of its sheets yields "guillotine2D".
  return RectangleAlgorithmName(SelectRectangleAlgorithm(false, lDevice->GetMinCutDistance(), lSides));
}

std::string TdmCommonBase::GetSheetAlgorithmName(const std::shared_ptr<ISheet>& aSheet) {
  if (!aSheet) throw EArgumentNilException("Sheet");
  const std::shared_ptr<IMaterial> lMaterial = aSheet->GetMaterial();
  std::string lExplicit;
  const bool lHasExplicit = GetExplicitAlgorithmName(lMaterial, lExplicit);
  // Any explicit name but "rectangles" is final, whatever the sheet's defects or distances.
  // "rectangles" goes on to be checked against them.
  if (lHasExplicit && lExplicit != "rectangles") return lExplicit;

  const std::shared_ptr<IDevice> lDevice = lMaterial->GetDevice();
  const std::shared_ptr<ISheetDefects> lDefects = aSheet->GetDefects();
  // A missing list and an empty one both count as no defects.
  const bool lHasDefects = lDefects && lDefects->GetCount() > 0;
  const TSideDistances lSheetSides = SideDistances(aSheet->GetMinEdgeDistance());
  const TSideDistances lMaterialSides = SideDistances(lMaterial->GetMinEdgeDistance());
  const TSideDistances lDeviceSides = SideDistances(lDevice->GetMinEdgeDistance());
  // The sheet's own value comes first: sides of -1, 200 and 300 for sheet, material and device
  // give 200, while 0, 200 and 300 give 0.
  TSideDistances lSides{};
  for (size_t lSide = 0; lSide < lSides.size(); ++lSide)
    lSides[lSide] = ResolveMinEdgeDistance(lSheetSides[lSide], lMaterialSides[lSide], lDeviceSides[lSide]);
  const TRectangleAlgorithmSelection lSelection =
      SelectRectangleAlgorithm(lHasDefects, lDevice->GetMinCutDistance(), lSides);

  // A forced "rectangles" is not replaced silently: the conflict raises, and so
  // CreateSheetAlgorithm fails for such a sheet as well.
  if (lHasExplicit && lSelection == rasGuillotine)
    throw EArgumentException(fmt::format(
        "Sheet {} requires Guillotine2D because it has defects or positive cut-clearance constraints, but its "
        "material forces Rectangles. Set material.algorithm to \"default\" or remove those constraints.",
        aSheet->GetId()));
  // With an explicit "rectangles" the selection can only be rasRectangles by now, so the name
  // returned is the one the material asked for.
  return RectangleAlgorithmName(lSelection);
}
