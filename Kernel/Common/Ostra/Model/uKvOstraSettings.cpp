/*
 * Turns the algorithm's JSON options into checked records and refuses settings, materials and
 * stock it cannot work with. Most values pass through thin wrappers over TKvGlobalConfig and then
 * through range checks that end in Refuse, which throws EArgumentException. The same-stock options
 * bypass those wrappers and inspect the JSON member itself, so that a wrong type gets its own
 * message. Tuning keys are derived from the field list of TKvTuning, with a table for the
 * exceptions. OstraJsonLoadValidator runs these readers while data is loaded, just for their
 * checks, and drops the results.
 */
#include "Ostra/Model/uKvOstraSettings.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Interfaces/uIKvAlgorithmSelection.h"
#include "Interfaces/uIKvProjectData.h"
#include "Json/uKvJsonReader.h"
#include "Settings/uKvGlobalConfig.h"
#include "uZrExceptions.h"

namespace ostra {

namespace {

constexpr double cMaxMs = 2147483647.0;

// Bytes go to tolower as unsigned char, because a negative char would be outside the range tolower
// accepts.
bool SameText(std::string_view aA, std::string_view aB) {
  if (aA.size() != aB.size()) return false;
  for (std::size_t i = 0; i < aA.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(aA[i])) != std::tolower(static_cast<unsigned char>(aB[i])))
      return false;
  return true;
}

// The member at aPath below internals.algorithms.ostra, or nullptr when it is absent.
const TKvJson* FindOption(const TKvGlobalConfig* aConfig, std::string_view aPath) {
  // Both tests have to come before the dereference below; no config and a config without algorithm
  // options are treated alike, as an absent member.
  if (aConfig == nullptr || !aConfig->GetInternals()->CustomAlgorithmOptions) return nullptr;
  const std::string lKey = std::string(cAlgorithmName) + "." + std::string(aPath);
  return TJsonSettingsReader::ResolveJsonPath(*aConfig->GetInternals()->CustomAlgorithmOptions, lKey);
}

// This wrapper and its neighbours turn a missing config into the default, so the readers built on
// them also work with nullptr. The type of aDefault decides which kind of option
// GetAlgorithmOption reads, so it must match the wanted result.
std::int32_t Int(const TKvGlobalConfig* aConfig, std::string_view aName, std::int32_t aDefault) {
  return aConfig ? aConfig->GetAlgorithmOption(cAlgorithmName, aName, aDefault) : aDefault;
}
double Real(const TKvGlobalConfig* aConfig, std::string_view aName, double aDefault) {
  return aConfig ? aConfig->GetAlgorithmOption(cAlgorithmName, aName, aDefault) : aDefault;
}
bool Flag(const TKvGlobalConfig* aConfig, std::string_view aName, bool aDefault) {
  return aConfig ? aConfig->GetAlgorithmOption(cAlgorithmName, aName, aDefault) : aDefault;
}
std::int32_t Length(const TKvGlobalConfig* aConfig, std::string_view aName, std::int32_t aDefault) {
  return aConfig ? aConfig->GetAlgorithmLength(cAlgorithmName, aName, aDefault) : aDefault;
}
double Seconds(const TKvGlobalConfig* aConfig, std::string_view aName, double aDefault) {
  return aConfig ? aConfig->GetAlgorithmTime(cAlgorithmName, aName, aDefault) : aDefault;
}
std::int32_t Percent(const TKvGlobalConfig* aConfig, std::string_view aName, std::int32_t aDefault) {
  return aConfig ? aConfig->GetAlgorithmPercent(cAlgorithmName, aName, aDefault) : aDefault;
}

// Being [[noreturn]], it lets the callers go straight on after a check: the statement that follows
// is reached only with a value that passed.
[[noreturn]] void Refuse(const std::string& aMessage) { throw EArgumentException(aMessage); }

std::int32_t NonNegativeInt(const TKvGlobalConfig* aConfig, std::string_view aName, std::int32_t aDefault) {
  const std::int32_t v = Int(aConfig, aName, aDefault);
  if (v < 0) Refuse(fmt::format("ostra.{} must be >= 0.", aName));
  return v;
}

double FiniteNonNegative(const TKvGlobalConfig* aConfig, std::string_view aName, double aDefault) {
  const double v = Real(aConfig, aName, aDefault);
  // The finiteness test is needed beside the sign test, because NaN < 0 is false and would get
  // through.
  if (!std::isfinite(v) || v < 0) Refuse(fmt::format("ostra.{} must be finite and >= 0.", aName));
  return v;
}

// Seconds as whole milliseconds (halves to even); aMessage for a value outside 0 .. 2147483647 ms.
std::int32_t Milliseconds(double aSeconds, const std::string& aMessage) {
  const double lMs = aSeconds * 1000.0;
  // Tested after the multiplication and before the rounding: a product that overflows to infinity
  // is caught, and the cast below only sees values that fit, since casting a larger double to a
  // 32-bit integer is undefined.
  if (!std::isfinite(lMs) || lMs < 0 || lMs > cMaxMs) Refuse(aMessage);
  // In the default rounding mode 2.5 ms becomes 2 and 3.5 ms becomes 4.
  return static_cast<std::int32_t>(std::nearbyint(lMs));
}

// ---- Same-stock options: read straight from the JSON, with their own messages for any malformed value ----

std::string SameStockMessage(std::string_view aName, std::string_view aRule) {
  return fmt::format("config.internals.algorithms.ostra.{} must be {}.", aName, aRule);
}

double SameStockNumber(const TKvGlobalConfig* aConfig, std::string_view aName, double aDefault, double aMax,
                       std::string_view aRule) {
  const TKvJson* lValue = FindOption(aConfig, aName);
  if (lValue == nullptr) return aDefault;
  if (!lValue->is_number()) Refuse(SameStockMessage(aName, aRule));
  const double v = lValue->get<double>();
  if (!std::isfinite(v) || v < 0 || v > aMax) Refuse(SameStockMessage(aName, aRule));
  return v;
}

std::int32_t SameStockInteger(const TKvGlobalConfig* aConfig, std::string_view aName, std::int32_t aDefault,
                              std::int32_t aMin, std::int32_t aMax) {
  const TKvJson* lValue = FindOption(aConfig, aName);
  if (lValue == nullptr) return aDefault;
  const std::string lRule = fmt::format("an integer from {} through {}", aMin, aMax);
  // Looks at how the number is stored, not at its value: 2 passes, 2.0 is refused.
  if (!lValue->is_number_integer()) Refuse(SameStockMessage(aName, lRule));
  // Goes through double so that nothing wraps before the range test. Cut to 32 bits, 4294967298
  // would read as 2 and pass for the exponent; as a double it is refused.
  const double v = lValue->get<double>();
  if (v < aMin || v > aMax) Refuse(SameStockMessage(aName, lRule));
  return static_cast<std::int32_t>(v);
}

// ---- Tuning keys ----

enum class TTuningKind { Integer, Number, Boolean, Length, Percent, Time };

// One tuning constant as the settings know it. MakeKey sets exactly one of the three member
// pointers, and Kind says how to read it; Length, Percent and Time all write through IntField, so
// an override to one of them is valid only for a 32-bit integer field.
struct TTuningKey {
  std::string Key;
  TTuningKind Kind = TTuningKind::Integer;
  std::int32_t TKvTuning::*IntField = nullptr;
  double TKvTuning::*RealField = nullptr;
  bool TKvTuning::*FlagField = nullptr;
};

// The member pointer's type selects the overload, so a constant of a type other than int32, double
// or bool does not compile in BuildTuningKeys. Kind stays at its Integer default here.
TTuningKey MakeKey(std::string_view aField, std::int32_t TKvTuning::*aMember) {
  TTuningKey k;
  k.Key = aField;
  k.IntField = aMember;
  return k;
}
TTuningKey MakeKey(std::string_view aField, double TKvTuning::*aMember) {
  TTuningKey k;
  k.Key = aField;
  k.Kind = TTuningKind::Number;
  k.RealField = aMember;
  return k;
}
TTuningKey MakeKey(std::string_view aField, bool TKvTuning::*aMember) {
  TTuningKey k;
  k.Key = aField;
  k.Kind = TTuningKind::Boolean;
  k.FlagField = aMember;
  return k;
}

// The fields whose key or kind is not the plain one (the field name with a lower-case first letter, of the kind
// its type gives).
struct TKeyOverride {
  std::string_view Field;
  std::string_view Key;  // empty: the plain key
  TTuningKind Kind;
};
// Field has to match the name in KV_OSTRA_TUNING_FIELDS exactly. An entry that matches none is
// passed over in silence, so after a renaming the constant would be read under its plain key and
// kind.
constexpr TKeyOverride cOverrides[] = {
    {"BootstrapPhase1MaxMs", "bootstrapPhase1MaxTime", TTuningKind::Time},
    {"BootstrapPhase2MaxMs", "bootstrapPhase2MaxTime", TTuningKind::Time},
    {"BootstrapPhase2RemainingTimePctCap", "bootstrapPhase2RemainingTimeCap", TTuningKind::Percent},
    {"MinRootSliceMs", "minRootSliceTime", TTuningKind::Time},
    {"DefaultReuseTemplateMinStripSize", "", TTuningKind::Length},
    {"TallSlotMinDim", "", TTuningKind::Length},
    {"TallSlotMinFillPct", "tallSlotMinFill", TTuningKind::Percent},
    {"ModerateProfileMinPositivePct", "moderateProfileMinPositive", TTuningKind::Percent},
    {"ModerateProfileMinStripLikePct", "moderateProfileMinStripLike", TTuningKind::Percent},
    {"ModerateProfileStripShortDimMax", "", TTuningKind::Length},
    {"ModerateProfileStripLongDimMin", "", TTuningKind::Length},
    {"ModerateRowPieceMaxWidth", "", TTuningKind::Length},
    {"ModerateSideColumnMaxLength", "", TTuningKind::Length},
    {"ModerateSideColumnMinWidth", "", TTuningKind::Length},
    {"ModerateSideUnderColumnWasteMax", "", TTuningKind::Length},
    {"ModerateSideTopRowMaxWidth", "", TTuningKind::Length},
    {"ModerateSideTopRowMinLength", "", TTuningKind::Length},
    {"TopRowSideAutoMinTimeMs", "topRowSideAutoMinTime", TTuningKind::Time},
    {"TopRowSideAutoPilotTimePct", "topRowSideAutoPilotTimePercent", TTuningKind::Percent},
    {"TopRowSideAutoPilotMaxMs", "topRowSideAutoPilotMaxTime", TTuningKind::Time},
    {"TopRowSideAutoPilotMinGainPct", "topRowSideAutoPilotMinGain", TTuningKind::Percent},
    {"TopRowSideAutoMinFillPct", "topRowSideAutoMinFill", TTuningKind::Percent},
};

std::vector<TTuningKey> BuildTuningKeys() {
  std::vector<TTuningKey> lKeys;
#define KV_OSTRA_TUNING_KEY_(aType, aName, aDefault) lKeys.push_back(MakeKey(#aName, &TKvTuning::aName));
  KV_OSTRA_TUNING_FIELDS(KV_OSTRA_TUNING_KEY_)
#undef KV_OSTRA_TUNING_KEY_
  for (TTuningKey& k : lKeys) {
    // Kept before the first letter is changed, as the overrides are looked up by the field name:
    // TallSlotMinFillPct first becomes tallSlotMinFillPct, then tallSlotMinFill of kind Percent.
    const std::string lField = k.Key;
    k.Key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(k.Key[0])));
    for (const TKeyOverride& o : cOverrides) {
      if (o.Field != lField) continue;
      if (!o.Key.empty()) k.Key = o.Key;
      k.Kind = o.Kind;
    }
  }
  return lKeys;
}

const std::vector<TTuningKey>& TuningKeys() {
  static const std::vector<TTuningKey> lKeys = BuildTuningKeys();
  return lKeys;
}

// The field's present value serves as the default, so aTuning must already hold the defaults: an
// absent key then leaves the field as it was.
void ReadTuningKey(const TKvGlobalConfig* aConfig, const TTuningKey& aKey, TKvTuning& aTuning) {
  const std::string lName = "tuning." + aKey.Key;
  switch (aKey.Kind) {
    case TTuningKind::Integer: aTuning.*aKey.IntField = Int(aConfig, lName, aTuning.*aKey.IntField); return;
    case TTuningKind::Number: aTuning.*aKey.RealField = Real(aConfig, lName, aTuning.*aKey.RealField); return;
    case TTuningKind::Boolean: aTuning.*aKey.FlagField = Flag(aConfig, lName, aTuning.*aKey.FlagField); return;
    case TTuningKind::Length: aTuning.*aKey.IntField = Length(aConfig, lName, aTuning.*aKey.IntField); return;
    case TTuningKind::Percent: aTuning.*aKey.IntField = Percent(aConfig, lName, aTuning.*aKey.IntField); return;
    case TTuningKind::Time: {
      // The field is in milliseconds but the setting is read in seconds, so the default is
      // converted to seconds and back: 2000 goes in as 2.0 and returns as 2000. The rounding in
      // Milliseconds absorbs a tiny error of the division.
      const double s = Seconds(aConfig, lName, aTuning.*aKey.IntField / 1000.0);
      aTuning.*aKey.IntField =
          Milliseconds(s, fmt::format("ostra.{} is outside the supported millisecond range.", lName));
      return;
    }
  }
}

// ---- Machine ----

TKvOstraMachineRect ReadRect(const TKvGlobalConfig* aConfig, std::string_view aName, const TKvOstraMachineRect& aDef) {
  const std::string lPrefix = fmt::format("machine.{}.", aName);
  // Each side falls back on its own, so the settings may name only some of them, such as
  // machine.workspace.maxX. The braces fill the members by position, so the order MinX, MaxX,
  // MinY, MaxY must stay that of the type.
  return {Length(aConfig, lPrefix + "minX", aDef.MinX), Length(aConfig, lPrefix + "maxX", aDef.MaxX),
          Length(aConfig, lPrefix + "minY", aDef.MinY), Length(aConfig, lPrefix + "maxY", aDef.MaxY)};
}

// ---- Materials and stock items ----

void CheckMaterial(const IMaterial& aMaterial) {
  if (aMaterial.GetStackCutting()) Refuse(StackCuttingMessage());
  if (aMaterial.GetAllowEdgeCuts()) Refuse(EdgeCutsMessage());
  const std::shared_ptr<IDevice> lDevice = aMaterial.GetDevice();
  if (lDevice && lDevice->GetMinCutDistance() != 0) Refuse("Ostra does not support nonzero minCutDistance.");
}

using TSideGetter = std::int32_t (IRectangle::*)() const;

// The sheet's value when set (>= 0), else the material's, else the device's, else 0.
std::int32_t EffectiveEdgeDistance(const ISheet& aSheet, const IMaterial& aMaterial, TSideGetter aSide) {
  const std::shared_ptr<IDevice> lDevice = aMaterial.GetDevice();
  const std::shared_ptr<IRectangle> lRects[] = {aSheet.GetMinEdgeDistance(), aMaterial.GetMinEdgeDistance(),
                                                lDevice ? lDevice->GetMinEdgeDistance() : nullptr};
  for (const std::shared_ptr<IRectangle>& r : lRects) {
    if (!r) continue;
    const std::int32_t v = ((*r).*aSide)();
    // 0 counts as set and ends the search: a sheet value of 0 hides a material value of 500, while
    // -1 on the sheet lets the 500 through.
    if (v >= 0) return v;
  }
  return 0;
}

void CheckSheet(const std::shared_ptr<ISheet>& aSheet) {
  const std::shared_ptr<IMaterial> lMaterial = aSheet->GetMaterial();
  CheckMaterial(*lMaterial);
  const std::shared_ptr<ISheetDefects> lHoles = aSheet->GetHoles();
  if (lHoles && lHoles->GetCount() > 0) Refuse(StockHolesMessage(aSheet->GetId()));
  if (const char* lSide = FirstNonZeroEdgeDistanceSide(*aSheet, *lMaterial))
    Refuse(fmt::format("Ostra does not support nonzero effective minEdgeDistance.{}.", lSide));
  // Uses the global config, as no settings are passed in. Without a config, or with the machine
  // switched off, the rectangles are not looked at.
  const TKvGlobalConfig* lConfig = KvGlobalConfig();
  if (lConfig != nullptr && Flag(lConfig, "machine.enabled", false))
    CheckMachineRects(ReadMachine(lConfig, true), false);
}

// Unlike ReadMlPruneForConfigure, this reader has real defaults (1, 3 and 3) and no marker for an
// absent value, so a given -1 is refused here.
TKvOstraMlPrune ReadMlPruneForValidator(const TKvGlobalConfig* aConfig) {
  TKvOstraMlPrune r;
  r.Numerator = NonNegativeInt(aConfig, "mlPruneNumerator", 1);
  r.Denominator = Int(aConfig, "mlPruneDenominator", 3);
  if (r.Denominator < 1) Refuse("ostra.mlPruneDenominator must be > 0.");
  r.MinKeep = Int(aConfig, "mlPruneMinKeep", 3);
  if (r.MinKeep < 1) Refuse("ostra.mlPruneMinKeep must be >= 1.");
  return r;
}

// Each reader throws at its first bad value, so the order of the calls decides which error is
// reported. The default time limit and thread count handed to ReadOptions only have to pass its
// checks.
void CheckSettings(TKvGlobalConfig* aSettings) {
  if (aSettings == nullptr) Refuse("Ostra settings validation requires loaded options.");
  (void)ReadSameStockOptions(aSettings);
  (void)ReadTuning(aSettings);
  (void)ReadMlPruneForValidator(aSettings);
  (void)ReadOptions(aSettings, 0.0, 0);
  (void)Flag(aSettings, "machine.enabled", false);
  CheckMachineRects(ReadMachine(aSettings, true), false);
}

bool UsesOstra(const std::string& aOwnSetting, const std::function<std::string()>& aChoice) {
  // The item's own setting stands in whenever aChoice is not asked or throws an Exception: the
  // assignment happens only after aChoice has returned.
  std::string lName = aOwnSetting;
  if (KvProjectData() != nullptr) {
    try {
      lName = aChoice();
    } catch (const Exception&) {
      // A choice that refuses the item leaves the refusal to its own check.
    }
  }
  return SameText(lName, cAlgorithmName);
}

}  // namespace

TKvOstraSameStockOptions ReadSameStockOptions(const TKvGlobalConfig* aConfig) {
  TKvOstraSameStockOptions r;
  const TKvJson* lEnabled = FindOption(aConfig, "sameStockGroupingEnabled");
  if (lEnabled != nullptr && !lEnabled->is_boolean())
    Refuse(SameStockMessage("sameStockGroupingEnabled", "true or false"));
  const bool lWeightGiven = FindOption(aConfig, "sameStockGroupingWeight") != nullptr;
  r.Weight = SameStockNumber(aConfig, "sameStockGroupingWeight", 0.1, std::numeric_limits<double>::max(),
                             "a finite nonnegative number");
  // A given switch wins. Without one, grouping is on when no weight is given or the weight is
  // positive: weight 0 alone turns it off, but weight 0 with the switch set to true leaves it on.
  r.Enabled = lEnabled != nullptr ? lEnabled->get<bool>() : (!lWeightGiven || r.Weight > 0);
  r.Boost = SameStockNumber(aConfig, "sameStockGroupingBoost", 0.135, 1.0, "a finite number from 0 through 1");
  r.Exponent = SameStockInteger(aConfig, "sameStockGroupingExponent", 2, 1, 4);
  r.OrphanPenalty =
      SameStockNumber(aConfig, "sameStockGroupingOrphanPenalty", 0.35, 1.0, "a finite number from 0 through 1");
  r.FullOrNoneMaxMembers = SameStockInteger(aConfig, "sameStockGroupingFullOrNoneMaxMembers", 4, 0, 8);
  return r;
}

TKvTuning ReadTuning(const TKvGlobalConfig* aConfig) {
  TKvTuning lTuning = DefaultTuning();
  // Both tests ask whether the keys are present, not what they say, so topRowSideRequireTightUltra
  // alone clears the corridor whatever its value.
  const bool lTightGiven = FindOption(aConfig, "tuning.topRowSideRequireTightUltra") != nullptr;
  const bool lCorridorGiven = FindOption(aConfig, "tuning.topRowSideAutoCorridor") != nullptr;
  for (const TTuningKey& k : TuningKeys()) {
    ReadTuningKey(aConfig, k, lTuning);
    // A tight-ultra demand given alone turns the automatic corridor off.
    if (k.FlagField == &TKvTuning::TopRowSideRequireTightUltra && lTightGiven && !lCorridorGiven)
      lTuning.TopRowSideAutoCorridor = false;
  }
  return lTuning;
}

TKvOstraMachine ReadMachine(const TKvGlobalConfig* aConfig, bool aForceRects) {
  TKvOstraMachine m;
  m.Enabled = Flag(aConfig, "machine.enabled", false);
  // With the machine off and no force, the rectangles keep the defaults of their type; their
  // settings are not read and cannot cause a refusal.
  if (m.Enabled || aForceRects) {
    m.Workspace = ReadRect(aConfig, "workspace", m.Workspace);
    m.BladeReach = ReadRect(aConfig, "bladeReach", m.BladeReach);
  }
  return m;
}

void CheckMachineRects(const TKvOstraMachine& aMachine, bool aConfigureWording) {
  const std::pair<const char*, const TKvOstraMachineRect*> lRects[] = {{"workspace", &aMachine.Workspace},
                                                                       {"bladeReach", &aMachine.BladeReach}};
  for (const auto& [lName, lRect] : lRects) {
    if (lRect->IsProper()) continue;
    if (aConfigureWording) Refuse("ostra.machine rects must have maxX>minX and maxY>minY");
    Refuse(fmt::format("ostra.machine.{} must have maxX>minX and maxY>minY.", lName));
  }
}

TKvOstraMlPrune ReadMlPruneForConfigure(const TKvGlobalConfig* aConfig) {
  TKvOstraMlPrune r;
  // -1 marks an absent value, which leaves the record's own default in place; a given -1 is thus
  // taken as absent, while -2 is refused.
  const std::int32_t lNum = Int(aConfig, "mlPruneNumerator", -1);
  const std::int32_t lDen = Int(aConfig, "mlPruneDenominator", -1);
  const std::int32_t lKeep = Int(aConfig, "mlPruneMinKeep", -1);
  if (lNum != -1) {
    if (lNum < 0) Refuse("ostra.mlPruneNumerator must be >= 0");
    r.Numerator = lNum;
  }
  if (lDen != -1) {
    if (lDen < 1) Refuse("ostra.mlPruneDenominator must be > 0");
    r.Denominator = lDen;
  }
  if (lKeep != -1) {
    if (lKeep < 1) Refuse("ostra.mlPruneMinKeep must be >= 1");
    r.MinKeep = lKeep;
  }
  return r;
}

TKvOstraOptions ReadOptions(const TKvGlobalConfig* aConfig, double aDefaultHardTimeLimit,
                            std::int32_t aDefaultMaxThreads) {
  TKvOstraOptions r;
  r.MaxThreads = NonNegativeInt(aConfig, "maxThreads", aDefaultMaxThreads);
  r.NoSolutionRescueStage0DeadlineNum = NonNegativeInt(aConfig, "noSolutionRescue.stage0DeadlineNumerator", 0);
  r.NoSolutionRescueStage0DeadlineDen = NonNegativeInt(aConfig, "noSolutionRescue.stage0DeadlineDenominator", 0);
  r.NoSolutionRescueStage1DeadlineDivisor = NonNegativeInt(aConfig, "noSolutionRescue.stage1DeadlineDivisor", 0);
  // The multiplier is only the default of the bound factor; a bad multiplier is reported as itself.
  const double lMultiplier = Real(aConfig, "remnantValueMultiplier", 0.6);
  // With only a multiplier of 0.8 given, the factor becomes 0.8. A multiplier of -1 gives the
  // factor 0.6 for the moment, and the next statement then refuses the multiplier under its own
  // name.
  r.RemnantBoundOptimismFactor = FiniteNonNegative(aConfig, "remnantBoundOptimismFactor",
                                                   std::isfinite(lMultiplier) && lMultiplier >= 0 ? lMultiplier : 0.6);
  r.RemnantValueMultiplier = FiniteNonNegative(aConfig, "remnantValueMultiplier", 0.6);
  r.DefectClusterAlpha = FiniteNonNegative(aConfig, "defectClusterAlpha", 0.4);
  r.MaxReuseStripSize = Length(aConfig, "maxReuseStripSize", 0);
  if (r.MaxReuseStripSize < 0) Refuse("ostra.maxReuseStripSize must be >= 0.");
  r.DefectClusterThreshold = Length(aConfig, "defectClusterThreshold", 0);
  r.HardTimeLimitSeconds = Seconds(aConfig, "hardTimeLimit", aDefaultHardTimeLimit);
  // Written as a negated comparison so that NaN is refused as well; NaN < 0 would be false.
  if (!(r.HardTimeLimitSeconds >= 0)) Refuse("ostra.hardTimeLimit must be >= 0.");
  r.NoSolutionRescueMinRemainingMs =
      Milliseconds(Seconds(aConfig, "noSolutionRescue.minRemainingTime", 0.0),
                   "ostra.noSolutionRescue.minRemainingTime is outside the supported millisecond range.");
  r.MlEmbedded = Flag(aConfig, "mlEmbedded", true);
  r.AllowDefectsInReusables = Flag(aConfig, "allowDefectsInReusables", true);
  r.UniformPriorityWidening = Flag(aConfig, "uniformPriorityWidening", true);
  if (aConfig != nullptr) {
    r.ProfileFileName = aConfig->GetAlgorithmOption(cAlgorithmName, "profileFile", std::string_view());
    r.SearchTraceFileName = aConfig->GetAlgorithmOption(cAlgorithmName, "searchTraceFile", std::string_view());
  }
  r.SearchTraceLimit = Int(aConfig, "searchTraceLimit", -1);
  if (r.SearchTraceLimit < -1) Refuse("ostra.searchTraceLimit must be >= -1 (-1: the tuning's default).");
  r.RootPieceBudget = Int(aConfig, "rootPieceBudget", r.RootPieceBudget);
  if (r.RootPieceBudget < 1) Refuse("ostra.rootPieceBudget must be >= 1.");
  return r;
}

std::int32_t ReadFormatGroupId(const IFormat& aFormat) {
  const std::shared_ptr<IKvAlgorithmData> lData = aFormat.GetAlgorithmData();
  if (!lData) return 0;
  double v = 0.0;
  try {
    // Read as a double so that fractions and oversized numbers are still visible to the test
    // below. A failure of the read itself is reported again with the format's id in front.
    v = lData->GetDouble("ostra.groupId", 0.0);
  } catch (const Exception& e) {
    Refuse(fmt::format("format {}: {}", aFormat.GetId(), e.what()));
  }
  // NaN fails the first comparison; 7 passes, 7.5 differs from its floor and is refused, as is
  // 2147483648. What is left fits the cast exactly.
  if (!(v >= 0) || v > 2147483647.0 || v != std::floor(v))
    Refuse(fmt::format("format {}: algorithmData.ostra.groupId must be zero or a positive 32-bit integer.",
                       aFormat.GetId()));
  return static_cast<std::int32_t>(v);
}

const char* FirstNonZeroEdgeDistanceSide(const ISheet& aSheet, const IMaterial& aMaterial) {
  struct TSide {
    const char* Name;
    TSideGetter Get;
  };
  // One member pointer per side lets EffectiveEdgeDistance serve all four. The order decides which
  // side is named when several are nonzero; the name returned is a literal and stays valid.
  static constexpr TSide cSides[] = {{"left", &IRectangle::GetWest},
                                     {"right", &IRectangle::GetEast},
                                     {"top", &IRectangle::GetNorth},
                                     {"bottom", &IRectangle::GetSouth}};
  for (const TSide& s : cSides)
    if (EffectiveEdgeDistance(aSheet, aMaterial, s.Get) != 0) return s.Name;
  return nullptr;
}

std::string StackCuttingMessage() {
  return "Ostra does not support stack cutting, including same-stock grouping; disable material.stackCutting.";
}
std::string EdgeCutsMessage() { return "Ostra does not support edge-cut overflow; disable material.allowEdgeCuts."; }
std::string StockHolesMessage(std::int64_t aStockId) {
  return fmt::format("Ostra does not support stock holes; remove stock.holes from stock item {}.", aStockId);
}

// A null material gives false before it is dereferenced. The choice is passed as a function, so
// KvAlgorithmSelection is asked only when project data exists.
bool MaterialUsesOstra(const std::shared_ptr<IMaterial>& aMaterial) {
  return aMaterial &&
         UsesOstra(aMaterial->GetAlgorithm(), [&] { return KvAlgorithmSelection().MaterialAlgorithmName(aMaterial); });
}

bool SheetUsesOstra(const std::shared_ptr<ISheet>& aSheet) {
  if (!aSheet || !aSheet->GetMaterial()) return false;
  return UsesOstra(aSheet->GetMaterial()->GetAlgorithm(),
                   [&] { return KvAlgorithmSelection().SheetAlgorithmName(aSheet); });
}

}  // namespace ostra

void OstraJsonLoadValidator(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aEntity,
                            const TKvJson& /*aJson*/, const TDefaultUnits& /*aUnits*/, TKvGlobalConfig* aSettings) {
  switch (aKind) {
    case jvkSettings: ostra::CheckSettings(aSettings); return;
    case jvkPiece:
      // Group ids are checked for every format that arrives here, without asking which algorithm
      // is chosen; an entity that is not a format is passed over.
      if (const auto lFormat = std::dynamic_pointer_cast<IFormat>(aEntity)) (void)ostra::ReadFormatGroupId(*lFormat);
      return;
    case jvkMaterial:
      // Materials, like stock below, are checked only when their algorithm resolves to this one,
      // so items meant for another are not refused.
      if (const auto lMaterial = std::dynamic_pointer_cast<IMaterial>(aEntity);
          lMaterial && ostra::MaterialUsesOstra(lMaterial))
        ostra::CheckMaterial(*lMaterial);
      return;
    case jvkStock:
      if (const auto lSheet = std::dynamic_pointer_cast<ISheet>(aEntity); lSheet && ostra::SheetUsesOstra(lSheet))
        ostra::CheckSheet(lSheet);
      return;
    default: return;
  }
}
