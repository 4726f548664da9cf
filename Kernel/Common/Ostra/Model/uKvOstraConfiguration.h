// The run configuration of the "ostra" family: the sheet, saw, cost, remnant, same-stock and machine values that
// every candidate and search component of one run reads, with the record of tuning constants inside it. The
// adapter fills one record per run; candidates point to it and never write it.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/uICommon.h"

// A sheet defect as the candidate sees it: its rectangle, the maxima exclusive.
struct TKvDefect {
  // With exclusive maxima the extent is a plain difference: MinX 1000 and MaxX 1500 cover 1000 to
  // 1499, which is 500 units or 5 mm. Equal minimum and maximum, as in a fresh record, describe an
  // empty rectangle.
  std::int32_t MinX = 0;
  std::int32_t MinY = 0;
  std::int32_t MaxX = 0;
  std::int32_t MaxY = 0;
};

// The tuning constants, one X(type, name, default) per field in record order. The settings reader walks the
// same list to read its keys, so a constant is added in one place.
#define KV_OSTRA_TUNING_FIELDS(X)                                 \
  X(double, BootstrapPhase1TimeFraction, 0.2)                     \
  X(std::int32_t, BootstrapPhase1MaxMs, 2000)                     \
  X(std::int32_t, BootstrapPhase1MaxIterations, 200000)           \
  X(std::int32_t, BootstrapPhase1MaxPostBootIterations, 5000)     \
  X(double, BootstrapPhase2TimeFraction, 0.08)                    \
  X(std::int32_t, BootstrapPhase2MaxMs, 2400)                     \
  X(std::int32_t, BootstrapPhase2RemainingTimePctCap, 40)         \
  X(std::int32_t, MinRootSliceMs, 50)                             \
  X(std::int32_t, BootstrapPhase2MaxRootIterations, 30000)        \
  X(std::int32_t, BootstrapPhase2MaxRootPostBootIterations, 1500) \
  X(double, ReuseBootstrapTimeFraction, 0.4)                      \
  X(std::int32_t, ReuseBootstrapMaxIterations, 500000)            \
  X(std::int32_t, MaxReuseTemplateSpans, 4096)                    \
  X(std::int32_t, ReuseTemplateMaxComponents, 4)                  \
  X(std::int32_t, DefaultReuseTemplateMinStripSize, 60000)        \
  X(std::int32_t, ReuseTemplateMixedSpanMaxPieces, 32)            \
  X(std::int32_t, BootstrapTimeshareMinRoots, 2)                  \
  X(std::int32_t, ReuseParallelMinTemplates, 2)                   \
  X(std::int32_t, SuperPrioThreshold, 500)                        \
  X(std::int32_t, SuperPrioMaxPriority, 2500)                     \
  X(std::int32_t, SuperPrioBroadTierMinPieces, 3)                 \
  X(std::int32_t, WideSuperTierMinPieces, 40)                     \
  X(double, SuperTierFullFitRatio, 0.85)                          \
  X(double, SuperTierSubsetMaxAreaRatio, 8.0)                     \
  X(std::int32_t, SuperPrioMinPieces, 18)                         \
  X(std::int32_t, MaxReuseRemnantBranches, 4)                     \
  X(std::int32_t, MaxReuseSizeSourcePieces, 8)                    \
  X(double, MinReusableLiftThreshold, 10.0)                       \
  X(std::int32_t, ReuseBoundMinPlacedPieces, 2)                   \
  X(double, ReuseBoundMaxSegmentAreaRatio, 0.4)                   \
  X(std::int32_t, ReuseCreditLookaheadMinPlacedPieces, 3)         \
  X(std::int32_t, ReuseCreditLookaheadMinRemainingPieces, 2)      \
  X(std::int32_t, MaxDefectsVeryFastMethod, 1)                    \
  X(std::int32_t, MaxDefectsFastMethod, 2)                        \
  X(std::int32_t, MaxDefectsNormalMethod, 5)                      \
  X(std::int32_t, DefectWasteMaxOptions, 15)                      \
  X(std::int32_t, DefectWasteVeryFastDivisor, 4)                  \
  X(std::int32_t, DefectWasteFastDivisor, 2)                      \
  X(std::int32_t, TinyCaseSeedMaxPieces, 2)                       \
  X(double, MediumPieceAreaRatio, 0.35)                           \
  X(double, DensePackingThreshold, 1.5)                           \
  X(double, PriorityBoostThreshold, 500000.0)                     \
  X(std::int32_t, MinDominantPriority, 5000)                      \
  X(double, PriorityGapRatio, 20.0)                               \
  X(std::int32_t, DominantPriorityMaxPieces, 32)                  \
  X(std::int32_t, DominantPriorityMaxTopPriorityCount, 2)         \
  X(std::int32_t, DefaultFirstStepTries, 20)                      \
  X(std::int32_t, DefaultNextStepTries, 8)                        \
  X(std::int32_t, UniformPriorityMinPieces, 30)                   \
  X(double, UniformPriorityMaxRatio, 1.5)                         \
  X(std::int32_t, UniformPriorityFirstLevel, 40)                  \
  X(std::int32_t, UniformPriorityNextLevel, 16)                   \
  X(double, ReusableLiftWeight, 0.35)                             \
  X(double, ShiftPenaltyWeight, 0.3)                              \
  X(double, MlSecondaryBlendWeight, 0.5)                          \
  X(std::int32_t, MlRerankMinVariants, 4)                         \
  X(std::int32_t, SearchTraceDefaultLimit, 4000)                  \
  X(double, ModePromotionGraceFraction, 0.07)                     \
  X(std::int32_t, FastElementComboLimit, 2)                       \
  X(std::int32_t, VeryFastWasteComboLimit, 1)                     \
  X(std::int32_t, FastWasteComboLimit, 2)                         \
  X(double, LayoutPenaltyAdjacencyWeight, 0.4)                    \
  X(double, LayoutPenaltyShiftWeight, 0.6)                        \
  X(std::int32_t, TallSlotMinPieces, 64)                          \
  X(std::int32_t, TallSlotMinDim, 90000)                          \
  X(std::int32_t, TallSlotMinFillPct, 88)                         \
  X(std::int32_t, TallSlotMaxGroupsToScan, 256)                   \
  X(std::int32_t, TallSlotMaxCreditBuckets, 4)                    \
  X(std::int32_t, TallSlotMinFitCount, 3)                         \
  X(double, TallSlotScoreCap, 420.0)                              \
  X(double, TallSlotCreditWeight, 0.45)                           \
  X(double, TallSlotFitCountCap, 90.0)                            \
  X(double, TallSlotFitCountWeight, 12.0)                         \
  X(std::int32_t, SameSpanMaxGroups, 2)                           \
  X(double, SameSpanMinAnchorRatio, 0.6)                          \
  X(std::int32_t, BoundedSearchMaxPieces, 0)                      \
  X(std::int32_t, AutoDirectionBeamMinPieces, 15)                 \
  X(std::int32_t, DirectionTakeMaxMinPieces, 15)                  \
  X(std::int32_t, SinglePieceReuseTemplateMaxPieces, 1)           \
  X(std::int32_t, NearEndExactReuseStripMax, 8)                   \
  X(std::int32_t, CorridorReliefMinPieces, 10)                    \
  X(std::int32_t, CorridorReliefMaxPieces, 32)                    \
  X(std::int32_t, CorridorReliefMinPlacedPieces, 4)               \
  X(std::int32_t, CorridorReliefMinRemainingPieces, 5)            \
  X(std::int32_t, RemnantStripeMaxAvailableGroups, 2)             \
  X(std::int32_t, RemnantStripeMinReusableCountForSingleGroup, 2) \
  X(std::int32_t, ReuseRemnantMinPieces, 8)                       \
  X(std::int32_t, ReuseRemnantMinPlacedPieces, 3)                 \
  X(std::int32_t, ReuseRemnantMaxReusableCount, 2)                \
  X(std::int32_t, ModerateProfileMinPieces, 20)                   \
  X(std::int32_t, ModerateProfileMaxPieces, 32)                   \
  X(std::int32_t, ModerateProfileMaxPriority, 100)                \
  X(std::int32_t, ModerateProfileMinPositivePct, 50)              \
  X(std::int32_t, ModerateProfileMinStripLikePct, 50)             \
  X(std::int32_t, ModerateProfileStripShortDimMax, 35000)         \
  X(std::int32_t, ModerateProfileStripLongDimMin, 100000)         \
  X(std::int32_t, ModerateRowSeedMaxSourceRoots, 80)              \
  X(std::int32_t, ModerateRowSeedMaxPairSeeds, 16)                \
  X(std::int32_t, ModerateRowPieceMaxWidth, 45000)                \
  X(double, ModerateRowSeedMinTopSpanRatio, 0.75)                 \
  X(std::int32_t, ModerateSideMinPieces, 10)                      \
  X(std::int32_t, ModerateSideMaxPieces, 32)                      \
  X(std::int32_t, ModerateSideSeedMaxSourceRoots, 120)            \
  X(std::int32_t, ModerateSideSeedMaxSideSeeds, 8)                \
  X(std::int32_t, ModerateSideColumnMaxLength, 35000)             \
  X(std::int32_t, ModerateSideColumnMinWidth, 100000)             \
  X(double, ModerateSideColumnMinSheetWidthRatio, 0.7)            \
  X(std::int32_t, ModerateSideUnderColumnWasteMax, 60000)         \
  X(std::int32_t, ModerateSideTopRowMaxWidth, 35000)              \
  X(std::int32_t, ModerateSideTopRowMinLength, 100000)            \
  X(double, ModerateSideTopRowMinSegmentRatio, 0.5)               \
  X(bool, TopRowSideRequireTightUltra, true)                      \
  X(bool, TopRowSideAutoCorridor, true)                           \
  X(std::int32_t, TopRowSideAutoMinTimeMs, 15000)                 \
  X(std::int32_t, TopRowSideAutoPilotTimePct, 1)                  \
  X(std::int32_t, TopRowSideAutoPilotMaxMs, 50)                   \
  X(std::int32_t, TopRowSideAutoPilotMinGainPct, 5)               \
  X(bool, TopRowSideReserveCorridorPieces, true)                  \
  X(std::int32_t, TopRowSideSubsetMaxPieces, 20)                  \
  X(std::int32_t, TopRowSideAutoMinFillPct, 85)                   \
  X(std::int32_t, TopRowSideAutoMinColumns, 2)                    \
  X(std::int32_t, TailDeferMinPieces, 64)                         \
  X(std::int32_t, TailDeferMinRoots, 40)                          \
  X(std::int32_t, TailDeferDivisor, 10)                           \
  X(std::int32_t, TailDeferMaxRoots, 40)                          \
  X(std::int32_t, ParallelSyncInterval, 64)                       \
  X(std::int32_t, ParallelDrainQuantum, 4096)                     \
  X(std::int32_t, MaxShiftSolveIterations, 8000)

// Time slices, iteration caps, thresholds and weights of the search and of the shift solver. A record made by
// value-initialisation is all zero and not Initialized; DefaultTuning holds the defaults.
struct TKvTuning {
  // Tells a filled record from one that was merely created, since a zero in a field cannot show
  // that: BoundedSearchMaxPieces has 0 as its real default. ApplyTuningDefaults looks at this flag
  // alone, so code that fills a record by hand must set it or lose its values.
  bool Initialized = false;
// The default column is not used here: every field starts as 0, which becomes 0.0 for a double and
// false for a bool, so a type added to the list must also accept 0.
#define KV_OSTRA_TUNING_DECLARE_(aType, aName, aDefault) aType aName = 0;
  // The fields follow Initialized in list order. The comparison below covers Initialized too and
  // compares doubles exactly, so a zeroed record and a default one are unequal before their
  // constants are even looked at.
  KV_OSTRA_TUNING_FIELDS(KV_OSTRA_TUNING_DECLARE_)
#undef KV_OSTRA_TUNING_DECLARE_
  bool operator==(const TKvTuning&) const = default;
};

// Number of tuning constants (Initialized not counted).
inline constexpr int cKvTuningFieldCount = 0
#define KV_OSTRA_TUNING_COUNT_(aType, aName, aDefault) +1
    KV_OSTRA_TUNING_FIELDS(KV_OSTRA_TUNING_COUNT_)
#undef KV_OSTRA_TUNING_COUNT_
    ;

// A zeroed record filled with every default, Initialized set.
TKvTuning DefaultTuning();
// Replaces a record that is not Initialized by DefaultTuning; an Initialized one stays exactly as it is.
void ApplyTuningDefaults(TKvTuning& aTuning);

// One run's configuration. Lengths in hundredths of a millimetre, areas 64-bit, money per metre and square metre.
struct TKvConfiguration {
  // A metre is 100000 in these units, so a 6 m sheet has length 600000; 32 bits hold about 21 km,
  // enough for one length but not for the product of two sheet sides.
  std::int32_t SheetLength = 0;
  std::int32_t SheetWidth = 0;
  // Needs 64 bits: 600000 by 321000 gives 192600000000, far above the 32-bit limit of 2147483647.
  // Code that works it out from the two sides has to widen one of them before multiplying, because
  // a signed 32-bit overflow is undefined.
  std::int64_t SheetField = 0;
  double SheetPriority = 0.0;
  // Smallest strip between cuts (the device's minimum cut size); 0 or less: no limit.
  std::int32_t MinCutWidth = 0;
  // Same length unit as the sheet, so a 3 mm kerf is 300, not 3.
  std::int32_t Kerf = 0;
  bool AllowEdgeCuts = false;
  TEdgingCuts EdgingCuts = ecOptimal;
  bool EdgingFullLeftTopCuts = false;
  std::int32_t EdgingLeft = 0;
  std::int32_t EdgingTop = 0;
  std::int32_t EdgingRight = 0;
  std::int32_t EdgingBottom = 0;
  // How far the blade runs past the end of every cut.
  std::int32_t CutExcess = 0;
  std::int32_t CutShiftTotalLimit = 0;
  std::int32_t CutShiftHorzLimit = 0;
  std::int32_t CutShiftVertLimit = 0;
  bool ReuseWaste = false;
  // The recycle sizes come as longer and shorter side, not as length and width, so a check against
  // them first has to sort the sides: a remnant of 30000 by 90000 is compared as 90000 and 30000.
  std::int32_t MinRecycleLongerDim = 0;
  std::int32_t MinRecycleShorterDim = 0;
  std::int32_t PrefRecycleLongerDim = 0;
  std::int32_t PrefRecycleShorterDim = 0;
  std::int32_t MaxRecycleLongerDim = 0;
  std::int32_t MaxRecycleShorterDim = 0;
  // Largest reusable strip; 0: no limit.
  std::int32_t MaxReuseStripSize = 0;
  std::int32_t DefectClusterThreshold = 0;
  // ReadOptions accepts a finite value of 0 or more and takes 0.4 when the setting is absent, so
  // the 0.0 here is only a starting value and not the default a run gets from the settings.
  double DefectClusterAlpha = 0.0;
  double HardTimeLimitSeconds = 0.0;
  // Numerator and denominator of the stage 0 deadline. Both may legally be 0, which is what
  // ReadOptions gives when the settings are absent, so a division by the denominator needs a test
  // for 0 first.
  std::int32_t NoSolutionRescueStage0DeadlineNum = 0;
  std::int32_t NoSolutionRescueStage0DeadlineDen = 0;
  // 0 is the value without a setting and passes the check in ReadOptions, so the same test applies
  // before dividing by it.
  std::int32_t NoSolutionRescueStage1DeadlineDivisor = 0;
  std::int32_t NoSolutionRescueMinRemainingMs = 0;
  double WeightOfSqM = 0.0;
  // One square metre is 10000000000 square length units (100000 times 100000), so an area of
  // 192600000000 counts as 19.26 square metres when it meets this price.
  double PricePerSqM = 0.0;
  double CutCostPerMeter = 0.0;
  double ReuseCost = 0.0;
  double UtilizationCostPerKg = 0.0;
  double SegmentShiftCost = 0.0;
  double PriceToCostMultiplier = 0.0;
  double ReusableWasteExpectedUsage = 0.0;
  // Held apart from the list below, and nothing in the record keeps the two in step, so code that
  // fills or empties Defects has to set the flag as well.
  bool HasDefects = false;
  // Owned by the record, so copying a configuration copies the whole list. Candidates only point
  // to the configuration, which must therefore outlive them.
  std::vector<TKvDefect> Defects;
  bool AllowDefectsInReusables = false;
  // ReadOptions falls back to the remnant value multiplier when this factor is not set, and to 0.6
  // when that is absent as well.
  double RemnantBoundOptimismFactor = 0.0;
  // ReadSameStockOptions supplies 0.1 when no weight is set and refuses a negative or infinite
  // one.
  double SameStockGroupingWeight = 0.0;
  // Cannot be worked out from the weight alone: a switch given in the settings wins over it, so
  // the flag can be false beside a positive weight.
  bool SameStockGroupingEnabled = false;
  double SameStockGroupingBoost = 0.0;
  // From 1 through 4 when read from the settings, 2 by default; the 0 here lies outside that range
  // and shows a record that was not filled.
  std::int32_t SameStockGroupingExponent = 0;
  double SameStockGroupingOrphanPenalty = 0.0;
  std::int32_t SameStockGroupingFullOrNoneMaxMembers = 0;
  // The machine envelopes below are checked.
  bool BladeReachEnabled = false;
  // Workspace and blade reach are two rectangles of the same form. CheckMachineRects demands that
  // each maximum be greater than its minimum, which the zeros here do not meet, so real values
  // have to be in place before BladeReachEnabled is set.
  std::int32_t WorkspaceMinX = 0;
  std::int32_t WorkspaceMaxX = 0;
  std::int32_t WorkspaceMinY = 0;
  std::int32_t WorkspaceMaxY = 0;
  std::int32_t BladeReachMinX = 0;
  std::int32_t BladeReachMaxX = 0;
  std::int32_t BladeReachMinY = 0;
  std::int32_t BladeReachMaxY = 0;
  bool PreserveInputOrder = false;
  bool IgnorePriorityBoostInSearchCredit = false;
  // The setting uniformPriorityWidening is on by default, whereas a fresh record has the flag off.
  bool UniformPriorityWideningEnabled = false;
  // A fresh configuration carries a zeroed tuning record that is not Initialized. It has to pass
  // through ApplyTuningDefaults or be taken from ReadTuning before use; otherwise the iteration
  // caps and time slices all read as 0.
  TKvTuning Tuning;
};
