// The four records a belt-roll run takes, filled from the project: the device, the material (with its
// algorithmData.velmar and fall-backs to internals.algorithms.velmar), one stock item as the roll, and the
// optimiser's settings from the try and the configuration. Each builder refuses what it reads wrong with a message
// naming the key; none keeps a reference to what it reads.
#pragma once

#include <cstdint>
#include <memory>

#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Model/uKvVelmarRecords.h"

class IDevice;
class IMaterial;
class ISheet;
class TKvGlobalConfig;
class TTryConfig;

// Millimetres in hundredths of a millimetre, rounded to the nearest.
std::int64_t VelmarLengthFromMm(double aMm);
// One side of a minimum edge distance: -1 (absent) gives 0, 0 or more is kept, anything else raises
// "minEdgeDistance side must be >= 0 (or absent).".
std::int64_t VelmarEdgeSideDistance(std::int32_t aSide);

// All zero without a device.
TVelmarDeviceConfig BuildVelmarDeviceConfig(const IDevice* aDevice);
// All zero without a material. aConfig (may be null) supplies internals.algorithms.velmar.
TVelmarMaterialConfig BuildVelmarMaterialConfig(const IMaterial* aMaterial, const TKvGlobalConfig* aConfig);
// All zero without a sheet. Refuses stock defects and holes that are not one staircase at the top-left corner.
TVelmarRollConfig BuildVelmarRollConfig(const std::shared_ptr<ISheet>& aSheet);
// The one-sheet limits of aTry (may be null: none) and the velmar options and internals of aConfig (may be null:
// the defaults).
TVelmarOptimizerConfig BuildVelmarOptimizerConfig(const TTryConfig* aTry, const TKvGlobalConfig* aConfig,
                                                  TVelmarOptimizationPurpose aPurpose);
