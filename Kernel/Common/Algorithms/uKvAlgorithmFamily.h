// The record of one algorithm family: everything the kernel's registries learn about it at start-up. A new family
// offers one such record (AlgorithmFamilies lists them) and the registries are filled from it alone.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Driver/uDmCommonBase.h"
#include "Driver/uKvAlgorithm.h"
#include "Driver/uOptimization.h"
#include "Json/uKvJsonValidation.h"
#include "Layout/uLayoutFamilyRules.h"

struct TKvAlgorithmFamily {
  // The registry name, as the input selects it and the layouts carry it.
  std::string Name;
  // Creates the family's algorithm for a worker thread (TdmCommonBase::AlgorithmClass).
  TdmCommonBase::TAlgorithmFactory Factory;
  // The family's check of the loaded input; none: the family adds none.
  TKvJsonLoadValidator LoadValidator = nullptr;

  // ---- What the driver asks of the family (unset or none: the driver's default) ----
  // Whether the pieces must reach the device's minimum cut size (default yes).
  std::optional<bool> RequiresPieceMinCutSize;
  // Whether the sheet optimisation purposes apply to its sheets (default yes).
  std::optional<bool> SupportsSheetOptimizationPurpose;
  // Whether the task groups the search pieces into blocks of identical pieces (default yes).
  std::optional<bool> GroupsPieces;
  TKvPreGroupingIdentityBuilder PreGrouping = nullptr;
  TKvSheetQuantityCopyPolicy SheetQuantityCopy = nullptr;
  // Called once before and after an optimisation that uses the family (both or neither).
  TOptimization::TAlgorithmInitialize Initialize;
  TOptimization::TAlgorithmFinalize Finalize;
  // Called once at registration (e.g. to take snapshots of the environment before any worker thread exists).
  void (*Startup)() = nullptr;

  // ---- What the layout checker holds the family's layouts to ----
  TLayoutFamilyRules LayoutRules;
};

// The built-in families in their order of registration.
std::vector<TKvAlgorithmFamily> AlgorithmFamilies();
// Fills every registry from the record: the data module's algorithm classes, the load validators, the driver's
// policies and lifecycle, and the layout checker's family rules; then runs its start-up.
void RegisterAlgorithmFamily(const TKvAlgorithmFamily& aFamily);
