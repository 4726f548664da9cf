/*
 * Describes the built-in algorithm families as records and copies such a record into the kernel's
 * registries. Each builder starts from a default record and sets just the fields in which its
 * family departs from the defaults, so a field left unset means the registry hears nothing about
 * it. AlgorithmFamilies collects the records, and RegisterAlgorithmFamily takes one at a time,
 * using its Name as the key in the registries it fills. The layout rules are handed over for every
 * family, set or not, and the start-up hook runs last.
 */
#include "Algorithms/uKvAlgorithmFamily.h"

#include "AnyShapes/uKvAnyShapeAlgorithm.h"
#include "Guillotine2D/Adapter/uKvGuillotine2DAlgorithm.h"
#include "Linear/uKvLinearAlgorithm.h"
#include "Ostra/Adapter/uKvOstraAlgorithm.h"
#include "Ostra/Model/uKvOstraSettings.h"
#include "Ostra/Reuse/uKvOstraPreGrouping.h"
#include "Rectangles/uKvRectanglesAlgorithm.h"
#include "Stripes/Adapter/uKvStripesAlgorithm.h"
#include "Velmar/Adapter/uKvVelmarAlgorithm.h"
#include "Velmar/Model/uKvVelmarLoadValidation.h"
#include "Velmar/Model/uKvVelmarOptimizerSwitches.h"
#include "Velmar/Model/uKvVelmarSwitches.h"

namespace {

TKvAlgorithmFamily RectanglesFamily() {
  TKvAlgorithmFamily f;
  f.Name = TKvRectanglesAlgorithm::cName;
  f.Factory = TdmCommonBase::AlgorithmClass<TKvRectanglesAlgorithm>();
  return f;
}

// Belt rolls, cut in strips across the roll; pieces have no minimum cut size.
TKvAlgorithmFamily VelmarFamily() {
  TKvAlgorithmFamily f;
  f.Name = TKvVelmarAlgorithm::cName;
  f.Factory = TdmCommonBase::AlgorithmClass<TKvVelmarAlgorithm>();
  f.LoadValidator = VelmarJsonLoadValidator;
  f.RequiresPieceMinCutSize = false;
  // The results are dropped on purpose: the calls are made for what they do at registration, when
  // no worker thread runs yet.
  f.Startup = [] {
    (void)VelmarOptimizerStartupSwitches();
    (void)VelmarStartupSwitches();
  };
  f.LayoutRules.FullCutsOnDevice = false;
  f.LayoutRules.StripRollCuts = true;
  return f;
}

// Stripes keep the device's distances, sizes, edge distances and cut depth, but lay their stripes in the device's
// strip direction and do not limit cut lengths.
TKvAlgorithmFamily StripesFamily() {
  TKvAlgorithmFamily f;
  f.Name = TKvStripesAlgorithm::cName;
  f.Factory = TdmCommonBase::AlgorithmClass<TKvStripesAlgorithm>();
  f.LoadValidator = StripesJsonLoadValidator;
  f.SupportsSheetOptimizationPurpose = false;
  f.LayoutRules.DeviceCutRules = true;
  f.LayoutRules.DeviceFirstCutDirection = false;
  f.LayoutRules.DeviceCutLengthLimits = false;
  return f;
}

TKvAlgorithmFamily LinearFamily() {
  TKvAlgorithmFamily f;
  f.Name = TKvLinearAlgorithm::cName;
  f.Factory = TdmCommonBase::AlgorithmClass<TKvLinearAlgorithm>();
  f.LoadValidator = LinearJsonLoadValidator;
  return f;
}

// Plans by every cut rule of the saw's device.
TKvAlgorithmFamily Guillotine2DFamily() {
  TKvAlgorithmFamily f;
  f.Name = TKvGuillotine2DAlgorithm::cName;
  f.Factory = TdmCommonBase::AlgorithmClass<TKvGuillotine2DAlgorithm>();
  f.LoadValidator = GuillotineJsonLoadValidator;
  f.SupportsSheetOptimizationPurpose = false;
  f.LayoutRules.DeviceCutRules = true;
  return f;
}

// Shapes nested by the nesting library, which is set up once per optimisation; the pieces are not grouped.
TKvAlgorithmFamily AnyShapeFamily() {
  TKvAlgorithmFamily f;
  f.Name = TKvAnyShapeAlgorithm::cName;
  f.Factory = TdmCommonBase::AlgorithmClass<TKvAnyShapeAlgorithm>();
  f.GroupsPieces = false;
  // Set as a pair, because Initialize builds class-level groups that stay in place until Finalize
  // destroys them, and a second Initialize asserts that they are gone.
  f.Initialize = &TKvAnyShapeAlgorithm::Initialize;
  f.Finalize = &TKvAnyShapeAlgorithm::Finalize;
  return f;
}

TKvAlgorithmFamily OstraFamily() {
  TKvAlgorithmFamily f;
  f.Name = TKvOstraAlgorithm::cName;
  f.Factory = TdmCommonBase::AlgorithmClass<TKvOstraAlgorithm>();
  f.LoadValidator = OstraJsonLoadValidator;
  f.SupportsSheetOptimizationPurpose = false;
  f.PreGrouping = ostra::BuildPreGroupingIdentities;
  f.SheetQuantityCopy = OstraSheetQuantityCopyPolicy;
  return f;
}

}  // namespace

std::vector<TKvAlgorithmFamily> AlgorithmFamilies() {
  // The list order is the registration order. A new family takes effect once its builder is listed
  // here.
  return {RectanglesFamily(),   VelmarFamily(),   StripesFamily(), LinearFamily(),
          Guillotine2DFamily(), AnyShapeFamily(), OstraFamily()};
}

void RegisterAlgorithmFamily(const TKvAlgorithmFamily& aFamily) {
  const std::string& lName = aFamily.Name;
  if (aFamily.LoadValidator) RegisterJsonLoadValidator(lName, aFamily.LoadValidator);
  TdmCommonBase::RegisterAlgorithm(lName, aFamily.Factory);
  // Tests whether the optional holds a value, not what the value is. The false of VelmarFamily is
  // therefore registered as false, whereas a family that leaves the field unset makes no call and
  // keeps the driver's default. The two optionals below work the same way, so AnyShapeFamily's
  // GroupsPieces = false does reach the driver.
  if (aFamily.RequiresPieceMinCutSize)
    TKvAlgorithm::RegisterPieceMinCutSizeRequirement(lName, *aFamily.RequiresPieceMinCutSize);
  if (aFamily.SupportsSheetOptimizationPurpose)
    TKvAlgorithm::RegisterSheetOptimizationPurposeSupport(lName, *aFamily.SupportsSheetOptimizationPurpose);
  if (aFamily.GroupsPieces) TKvAlgorithm::RegisterPieceGroupingSupport(lName, *aFamily.GroupsPieces);
  if (aFamily.PreGrouping) TKvAlgorithm::RegisterPreGroupingPolicy(lName, aFamily.PreGrouping);
  if (aFamily.SheetQuantityCopy) TKvAlgorithm::RegisterSheetQuantityCopyPolicy(lName, aFamily.SheetQuantityCopy);
  // One call carries both functions, so a record with just one of them would pass the other on
  // empty.
  if (aFamily.Initialize || aFamily.Finalize)
    TOptimization::RegisterAlgorithmLifecycle(lName, aFamily.Initialize, aFamily.Finalize);
  RegisterLayoutFamilyRules(lName, aFamily.LayoutRules);
  // Runs after the registrations, so the hook finds its family's entries in place.
  if (aFamily.Startup) aFamily.Startup();
}
