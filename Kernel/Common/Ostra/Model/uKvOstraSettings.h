// The settings of the "ostra" family below internals.algorithms.ostra: one reader per option or option group,
// each giving the value or raising the option's own message, and the load check that the loaders run on the
// configuration, the materials, the stock items and the formats.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Json/uKvJsonValidation.h"
#include "Ostra/Model/uKvOstraConfiguration.h"

class IFormat;
class IMaterial;
class ISheet;

// A machine rectangle in hundredths of a millimetre.
struct TKvOstraMachineRect {
  std::int32_t MinX = 0;
  std::int32_t MaxX = 0;
  std::int32_t MinY = 0;
  std::int32_t MaxY = 0;
  bool IsProper() const { return MinX < MaxX && MinY < MaxY; }
  bool operator==(const TKvOstraMachineRect&) const = default;
};

// The machine envelopes: where the head can go and where the blade reaches.
struct TKvOstraMachine {
  bool Enabled = false;
  TKvOstraMachineRect Workspace{-15000, 355000, -7000, 230000};
  TKvOstraMachineRect BladeReach{-25000, 355000, -7000, 230000};
};

// The same-stock grouping options.
struct TKvOstraSameStockOptions {
  double Weight = 0.1;
  bool Enabled = true;
  double Boost = 0.135;
  std::int32_t Exponent = 2;
  double OrphanPenalty = 0.35;
  std::int32_t FullOrNoneMaxMembers = 4;
};

// The learned-pruning ratio: of n ranked children n * Numerator div Denominator are dropped, at least MinKeep kept.
struct TKvOstraMlPrune {
  std::int32_t Numerator = 1;
  std::int32_t Denominator = 3;
  std::int32_t MinKeep = 3;
  bool operator==(const TKvOstraMlPrune&) const = default;
};

// The remaining general options.
struct TKvOstraOptions {
  double RemnantValueMultiplier = 0.6;
  double RemnantBoundOptimismFactor = 0.6;
  std::int32_t MaxReuseStripSize = 0;
  std::int32_t DefectClusterThreshold = 0;
  double DefectClusterAlpha = 0.4;
  bool AllowDefectsInReusables = true;
  bool UniformPriorityWidening = true;
  double HardTimeLimitSeconds = 0.0;
  std::int32_t NoSolutionRescueStage0DeadlineNum = 0;
  std::int32_t NoSolutionRescueStage0DeadlineDen = 0;
  std::int32_t NoSolutionRescueStage1DeadlineDivisor = 0;
  std::int32_t NoSolutionRescueMinRemainingMs = 0;
  // 0: as many as the machine has processors.
  std::int32_t MaxThreads = 0;
  bool MlEmbedded = true;
  // Diagnostic outputs, empty for none, and the trace's line limit (-1: the tuning's default).
  std::string ProfileFileName;
  std::string SearchTraceFileName;
  std::int32_t SearchTraceLimit = -1;
  // The entries the piece lists of a run's roots may hold in all (see TKvOstraOptimizer::theRootPieceBudget).
  std::int32_t RootPieceBudget = 4000000;
};

namespace ostra {

inline constexpr const char* cAlgorithmName = "ostra";

// Every reader takes the global configuration (nullptr: every option at its default).

TKvOstraSameStockOptions ReadSameStockOptions(const TKvGlobalConfig* aConfig);
// DefaultTuning overwritten by every tuning key present.
TKvTuning ReadTuning(const TKvGlobalConfig* aConfig);
// The rectangles are read when the machine is enabled or aForceRects; otherwise they keep their defaults.
TKvOstraMachine ReadMachine(const TKvGlobalConfig* aConfig, bool aForceRects);
// "ostra.machine.workspace must have maxX>minX and maxY>minY." (likewise bladeReach) for a rectangle that is not
// proper; aConfigureWording gives the one text of the configuration step instead.
void CheckMachineRects(const TKvOstraMachine& aMachine, bool aConfigureWording);
// The ratio as the configuration step takes it: none of the three set (-1 counts as not set) gives 1, 3, 3;
// set values are checked with messages without a final full stop.
TKvOstraMlPrune ReadMlPruneForConfigure(const TKvGlobalConfig* aConfig);
// The general options; aDefaultHardTimeLimit (seconds) and aDefaultMaxThreads are the defaults of the two options
// whose default depends on the run.
TKvOstraOptions ReadOptions(const TKvGlobalConfig* aConfig, double aDefaultHardTimeLimit,
                            std::int32_t aDefaultMaxThreads);

// The same-stock group of a format: 0 for none. "format %d: ..." for a value that is not zero or a positive
// 32-bit integer, or that cannot be read.
std::int32_t ReadFormatGroupId(const IFormat& aFormat);

// The refusals of materials and stock items, with the load check's wording.
std::string StackCuttingMessage();
std::string EdgeCutsMessage();
std::string StockHolesMessage(std::int64_t aStockId);

// The first side ("left", "right", "top", "bottom" in this order) whose effective minimum edge distance (the
// sheet's when set, else the material's, else the device's) is not 0, or nullptr.
const char* FirstNonZeroEdgeDistanceSide(const ISheet& aSheet, const IMaterial& aMaterial);

// The algorithm a material or a stock item is planned with: the kernel module's choice while project data
// exists (a choice that refuses the item leaves the refusal to its own check), else the material's own setting.
bool MaterialUsesOstra(const std::shared_ptr<IMaterial>& aMaterial);
bool SheetUsesOstra(const std::shared_ptr<ISheet>& aSheet);

}  // namespace ostra

// The load check of "ostra" (see the validator registry): the settings, the formats' group ids, and the materials
// and stock items planned with "ostra".
void OstraJsonLoadValidator(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aEntity,
                            const TKvJson& aJson, const TDefaultUnits& aUnits, TKvGlobalConfig* aSettings);
