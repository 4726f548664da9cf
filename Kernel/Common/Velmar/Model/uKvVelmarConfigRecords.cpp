/*
 * Turns the project's device, material, sheet, try and configuration objects into plain records
 * for the belt-roll optimiser. Each builder starts from a default record, returns it untouched
 * when its main source is null, and otherwise writes built-in defaults first and lets stored keys
 * override them, so the order of those steps matters. Single material values are read by dotted
 * path through TVelmarDataReads, while arrays and the machine settings are taken from the same
 * data parsed as JSON, because there each entry's type has to be checked. A refusal throws, so a
 * half-filled record never reaches the caller. The builders share no state, and lengths in the
 * records are hundredths of a millimetre.
 */
#include "Velmar/Model/uKvVelmarConfigRecords.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/Objects/uISheetDefect.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Json/uKvJsonReader.h"
#include "Model/Objects/uSheet.h"
#include "Settings/uKvGlobalConfig.h"
#include "Settings/uTryConfigs.h"
#include "Velmar/Model/uKvVelmarInput.h"
#include "uZrExceptions.h"

namespace {

// Serves both as the algorithm name for configuration lookups and as the JSON key under which the
// settings sit.
constexpr const char* cVelmar = "velmar";
constexpr const char* cDataPath = "material.algorithmData.velmar";
constexpr const char* cConfigValuePath = "config.internals.algorithms.velmar.value.";
// Stands in as the minimum remnant size when reuse is off. Read as hundredths of a millimetre it
// is about 21.5 km, which no real remnant reaches.
constexpr std::int64_t cNoRecycle = 2147483647;

// Being noreturn, it lets callers go on without a return or else after a failed check.
[[noreturn]] void Refuse(const std::string& aMessage) { throw EArgumentException(aMessage); }

// The length getters take a 32-bit default, so a wider value is clamped rather than wrapped:
// 3000000000 becomes 2147483647, where a bare cast would give a negative number.
std::int32_t Narrow(std::int64_t aValue) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(aValue, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Drops the fraction towards zero, so 2.9 gives 2 and -0.5 gives 0. Clamping comes before the cast
// because casting an out-of-range double to int is undefined; NaN and infinities give 0.
int TruncatedInt(double aValue) {
  if (!std::isfinite(aValue)) return 0;
  return static_cast<int>(std::clamp(std::trunc(aValue), -2147483648.0, 2147483647.0));
}

std::int64_t ClampedInt64(double aValue) {
  if (!(aValue > 0)) return 0;
  return aValue >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(aValue);
}

// Without a rectangle both outputs keep what the caller had in them. A side below -1 throws before
// either output is written.
void ReadEdgeDistance(const std::shared_ptr<IRectangle>& aRect, TVelmarEdging& aDistance,
                      TVelmarEdgePresence& aPresent) {
  if (!aRect) return;
  aDistance = {VelmarEdgeSideDistance(aRect->GetWest()), VelmarEdgeSideDistance(aRect->GetEast()),
               VelmarEdgeSideDistance(aRect->GetNorth()), VelmarEdgeSideDistance(aRect->GetSouth())};
  // Presence is kept apart from the distance because an absent side (-1) and an explicit 0 both
  // give distance 0, and later code could not tell them apart otherwise.
  aPresent = {aRect->GetWest() != -1, aRect->GetEast() != -1, aRect->GetNorth() != -1, aRect->GetSouth() != -1};
}

// The reads of one algorithmData (none: every read gives its default). Lengths in the data's own units.
class TVelmarDataReads {
 public:
  // Shares ownership of the data, so the reader stays valid even when it is built from a temporary
  // pointer. A null pointer is accepted.
  explicit TVelmarDataReads(std::shared_ptr<IKvAlgorithmData> aData) : theData(std::move(aData)) {}
  std::int64_t Length(const char* aPath, std::int64_t aDefault) const {
    // The default is narrowed only on its way into the data object; without data it comes back at
    // full width.
    return theData ? theData->GetLength(aPath, Narrow(aDefault)) : aDefault;
  }
  bool Flag(const char* aPath, bool aDefault) const {
    return theData ? theData->GetBoolean(aPath, aDefault) : aDefault;
  }
  std::string Text(const char* aPath, const std::string& aDefault) const {
    return theData ? theData->GetString(aPath, aDefault) : aDefault;
  }
  double Number(const char* aPath, double aDefault) const {
    return theData ? theData->GetDouble(aPath, aDefault) : aDefault;
  }
  // The length when the key is present (two reads with different defaults agree).
  std::optional<std::int64_t> PresentLength(const char* aPath) const {
    // A missing key answers 0 to the first read and -100 to the second, so the two differ and the
    // result is none. A stored 500 answers 500 both times, and even a stored -100 is seen as
    // present, which lets the callers refuse it.
    const std::int64_t a = Length(aPath, 0);
    return a == Length(aPath, -100) ? std::optional(a) : std::nullopt;
  }
  // Works like PresentLength: a missing key gives false and then true, while a stored flag gives
  // the same answer twice.
  std::optional<bool> PresentFlag(const char* aPath) const {
    const bool a = Flag(aPath, false);
    return a == Flag(aPath, true) ? std::optional(a) : std::nullopt;
  }

 private:
  std::shared_ptr<IKvAlgorithmData> theData;
};

// The two-default probe of PresentLength applied to the configuration. A null configuration counts
// as an absent key, so callers can chain it behind the material's value without a check of their
// own.
std::optional<std::int64_t> PresentConfigLength(const TKvGlobalConfig* aConfig, const std::string& aKey) {
  if (aConfig == nullptr) return std::nullopt;
  const std::int64_t a = aConfig->GetAlgorithmLength(cVelmar, aKey, 0);
  return a == aConfig->GetAlgorithmLength(cVelmar, aKey, -100) ? std::optional(a) : std::nullopt;
}

// Tells a stored false from a missing key, which a single read with a default could not do.
std::optional<bool> PresentConfigFlag(const TKvGlobalConfig* aConfig, const std::string& aKey) {
  if (aConfig == nullptr) return std::nullopt;
  const bool a = aConfig->GetAlgorithmOption(cVelmar, aKey, false);
  return a == aConfig->GetAlgorithmOption(cVelmar, aKey, true) ? std::optional(a) : std::nullopt;
}

// The material's algorithmData as a JSON object, none for an empty text.
std::optional<TKvJson> ParseAlgorithmDataObject(const IKvAlgorithmData* aData) {
  if (aData == nullptr) return std::nullopt;
  const std::string lText = aData->GetData();
  if (lText.empty()) return std::nullopt;
  // Parsing runs with exceptions off, so malformed text gives a discarded value. That is not an
  // object either, and it ends in the same refusal as a top-level array or number.
  TKvJson lJson = TKvJson::parse(lText, nullptr, false);
  if (!lJson.is_object()) Refuse("material.algorithmData must be a JSON object.");
  return lJson;
}

// A null parent gives null, so lookups can be chained without checking each level. A key that
// exists with the wrong type is refused, an explicit JSON null included. The returned pointer
// refers into the parent's tree and is valid only while that document lives.
const TKvJson* Child(const TKvJson* aParent, const char* aKey, const std::string& aPath, bool aArray) {
  if (aParent == nullptr) return nullptr;
  const auto lFound = aParent->find(aKey);
  if (lFound == aParent->end()) return nullptr;
  const std::string lPath = aPath + "." + aKey;
  if (aArray && !lFound->is_array()) Refuse(lPath + " must be an array.");
  if (!aArray && !lFound->is_object()) Refuse(lPath + " must be an object.");
  return &*lFound;
}

// A length member of aObject in hundredths of a millimetre, absent 0; a malformed one raises aMessage.
std::optional<std::int64_t> MemberLength(const TKvJson& aObject, const char* aKey, const TDefaultUnits& aUnits,
                                         const std::string& aMessage) {
  std::int32_t lValue = 0;
  try {
    // An absent member gives none rather than 0, so each caller can put in its own default, such
    // as 1200 mm for the small machine width.
    if (!TJsonSettingsReader::ReadLength(aObject, aKey, aUnits.Length, lValue)) return std::nullopt;
  } catch (const std::exception&) {
    // The reader's own error is replaced by the caller's text, which names the full path of the
    // key.
    Refuse(aMessage);
  }
  return lValue;
}

// An absent array gives no bands. Bands keep their order in the array, and each one is checked on
// its own.
std::vector<TVelmarSizeBand> ReadSizeProvisionBands(const TKvJson* aVelmar, const TDefaultUnits& aUnits) {
  std::vector<TVelmarSizeBand> lBands;
  const TKvJson* lArray = Child(aVelmar, "sizeProvisionBands", cDataPath, true);
  if (lArray == nullptr) return lBands;
  // All entries are checked for being objects before any is read, because the member lookups below
  // need an object. A wrong entry type at the end is therefore reported before a bad bound near
  // the start.
  for (const TKvJson& e : *lArray)
    if (!e.is_object()) Refuse(std::string(cDataPath) + ".sizeProvisionBands entries must be objects.");
  int i = 0;
  for (const TKvJson& e : *lArray) {
    const std::string lContext = fmt::sprintf("%s.sizeProvisionBands[%d]", cDataPath, i);
    // A missing bound becomes 0, which means unbounded on that side.
    const auto lBound = [&](const char* aKey) {
      return MemberLength(e, aKey, aUnits, fmt::sprintf("%s.%s must be a length.", lContext, aKey)).value_or(0);
    };
    TVelmarSizeBand b{lBound("lengthFrom"), lBound("lengthTill"), lBound("widthFrom"), lBound("widthTill"), 0.0};
    // A missing rate leaves 0. The type is tested before the value is fetched, since fetching a
    // double from a string would throw the JSON library's own exception.
    if (const auto lRate = e.find("rate"); lRate != e.end()) {
      if (!lRate->is_number() || !std::isfinite(lRate->get<double>()))
        Refuse(fmt::sprintf("%s.rate must be a finite number.", lContext));
      b.Rate = lRate->get<double>();
    }
    if (b.LengthFrom < 0 || b.LengthTill < 0 || b.WidthFrom < 0 || b.WidthTill < 0)
      Refuse(fmt::sprintf("sizeProvisionBands[%d]: bounds must not be negative (0 = unbounded).", i));
    // The upper bound is compared only when it is set: from 500000 till 0 is open-ended and
    // accepted, from 500000 till 400000 is refused, and equal bounds are accepted.
    if (b.LengthTill > 0 && b.LengthTill < b.LengthFrom)
      Refuse(fmt::sprintf("sizeProvisionBands[%d]: lengthFrom exceeds lengthTill.", i));
    if (b.WidthTill > 0 && b.WidthTill < b.WidthFrom)
      Refuse(fmt::sprintf("sizeProvisionBands[%d]: widthFrom exceeds widthTill.", i));
    // The rate is a percentage, not a fraction, and both 0 and 100 are allowed.
    if (b.Rate < 0 || b.Rate > 100)
      Refuse(fmt::sprintf("sizeProvisionBands[%d]: rate %g is outside 0..100 percent.", i, b.Rate));
    lBands.push_back(b);
    ++i;
  }
  return lBands;
}

// An absent array and an empty one give the same empty schedule. Entries keep their order, and a
// multiplier of 0 is allowed.
std::vector<double> ReadRemnantPenaltySchedule(const TKvJson* aReuse) {
  std::vector<double> lSchedule;
  const std::string lReusePath = std::string(cDataPath) + ".reuseWaste";
  const TKvJson* lArray = Child(aReuse, "remnantPenaltySchedule", lReusePath, true);
  if (lArray == nullptr) return lSchedule;
  const std::string lPath = lReusePath + ".remnantPenaltySchedule";
  int i = 0;
  for (const TKvJson& e : *lArray) {
    // The type test has to come before the fetch below, which would otherwise throw without naming
    // the entry.
    if (!e.is_number()) Refuse(fmt::sprintf("%s[%d] must be a number.", lPath, i));
    const double v = e.get<double>();
    if (!std::isfinite(v)) Refuse(fmt::sprintf("%s[%d] must be a finite number.", lPath, i));
    if (v < 0) Refuse(fmt::sprintf("remnantPenaltySchedule[%d]: multiplier %g must not be negative.", i, v));
    lSchedule.push_back(v);
    ++i;
  }
  return lSchedule;
}

void ReadMachineHandling(const TKvJson* aReuse, const TDefaultUnits& aUnits, TVelmarReusableConfig& aReusable) {
  // The defaults are written before the lookup, so a material without machineHandling leaves with
  // 1200 mm and no extra cost or loss.
  aReusable.SmallMachineMaxWidth = VelmarLengthFromMm(1200);
  aReusable.LargeMachineExtraSetupCost = 0;
  aReusable.LargeMachineExpectedEndLoss = 0;
  const std::string lPath = std::string(cDataPath) + ".reuseWaste.machineHandling";
  const TKvJson* lMachine = Child(aReuse, "machineHandling", std::string(cDataPath) + ".reuseWaste", false);
  if (lMachine == nullptr) return;
  // One message serves both a malformed width and one that is zero or negative.
  const std::string lWidthMessage = lPath + ".smallMachineMaxWidth must be positive.";
  aReusable.SmallMachineMaxWidth =
      MemberLength(*lMachine, "smallMachineMaxWidth", aUnits, lWidthMessage).value_or(aReusable.SmallMachineMaxWidth);
  // Zero is refused here, unlike the other two machine values, where 0 simply means nothing extra.
  if (aReusable.SmallMachineMaxWidth <= 0) Refuse(lWidthMessage);
  if (const auto lCost = lMachine->find("largeMachineExtraSetupCost"); lCost != lMachine->end()) {
    // The tests run from left to right, so the value is fetched only once it is known to be a
    // number.
    if (!lCost->is_number() || !std::isfinite(lCost->get<double>()) || lCost->get<double>() < 0)
      Refuse(lPath + ".largeMachineExtraSetupCost must be a finite nonnegative number.");
    aReusable.LargeMachineExtraSetupCost = lCost->get<double>();
  }
  const std::string lLossMessage = lPath + ".largeMachineExpectedEndLoss must be a finite nonnegative length.";
  aReusable.LargeMachineExpectedEndLoss =
      MemberLength(*lMachine, "largeMachineExpectedEndLoss", aUnits, lLossMessage).value_or(0);
  if (aReusable.LargeMachineExpectedEndLoss < 0) Refuse(lLossMessage);
}

// The value factor of the remnants (and the value settings, for the optimiser record).
double ReadValueConfig(const TKvGlobalConfig* aConfig, TVelmarValueConfig& aValue) {
  double lFactor = 0.5;
  // Starts as JSON null, which ReadVelmarValueConfig treats as no settings and answers with the
  // defaults. It stays null when there is no configuration, no custom options or no velmar entry.
  nlohmann::json lVelmar;
  if (aConfig != nullptr) {
    const std::optional<TKvJson>& lAlgorithms = aConfig->GetInternals()->CustomAlgorithmOptions;
    if (lAlgorithms && lAlgorithms->is_object()) {
      if (const auto lFound = lAlgorithms->find(cVelmar); lFound != lAlgorithms->end()) {
        if (!lFound->is_object()) Refuse("config.internals.algorithms.velmar must be an object.");
        // Writing the entry out and parsing it again converts it from the configuration's JSON
        // type to the one ReadVelmarValueConfig takes.
        lVelmar = nlohmann::json::parse(lFound->dump());
      }
    }
  }
  ReadVelmarValueConfig(lVelmar, aValue, lFactor);
  return lFactor;
}

// Nearly every read passes the field's present value as the default, so an absent key keeps what
// BuildVelmarMaterialConfig put there. Defaults must therefore be set before this call.
void ReadMaterialDataKeys(const TVelmarDataReads& d, TVelmarMaterialConfig& r) {
  r.SpliceCode = d.Text("velmar.splice.code", r.SpliceCode);
  r.SpliceSeriesAllowance = d.Length("velmar.splice.seriesAllowance", r.SpliceSeriesAllowance);
  r.SpliceBeltAllowance = d.Length("velmar.splice.perBeltAllowance", r.SpliceBeltAllowance);
  r.SpliceBeltReduction = d.Length("velmar.splice.perBeltReduction", r.SpliceBeltReduction);
  r.SetBaseExtra = d.Length("velmar.setBaseExtra", r.SetBaseExtra);
  r.SetPerBeltExtra = d.Length("velmar.setPerBeltExtra", r.SetPerBeltExtra);
  r.SetAllow = d.Flag("velmar.set.allow", r.SetAllow);
  r.SetCode = d.Text("velmar.set.code", r.SetCode);
  // The same two fields were already read from keys directly under velmar; the keys under
  // velmar.set win because they are read last. With 500 in the outer key and 300 in the inner one
  // the result is 300, and without the inner one it stays 500.
  r.SetBaseExtra = d.Length("velmar.set.setBaseExtra", r.SetBaseExtra);
  r.SetPerBeltExtra = d.Length("velmar.set.setPerBeltExtra", r.SetPerBeltExtra);
  r.SetMaxLimitedLength = d.Length("velmar.setLimits.maxLength", r.SetMaxLimitedLength);
  r.SetMaxLimitedWidth = d.Length("velmar.setLimits.maxWidth", r.SetMaxLimitedWidth);
  r.SetUnlimitedLengthMaxWidth = d.Length("velmar.setLimits.unlimitedLengthMaxWidth", r.SetUnlimitedLengthMaxWidth);
  TVelmarReusableConfig& u = r.Reusable;
  u.AllowStairs = d.Flag("velmar.reuseWaste.allowStairs", u.AllowStairs);
  u.MinStepLength = d.Length("velmar.reuseWaste.minStepLength", u.MinStepLength);
  u.MinStepWidth = d.Length("velmar.reuseWaste.minStepWidth", u.MinStepWidth);
  u.MaxStepLength = d.Length("velmar.reuseWaste.maxStepLength", u.MaxStepLength);
  u.MaxStepWidth = d.Length("velmar.reuseWaste.maxStepWidth", u.MaxStepWidth);
  // Read as a number and truncated, so 3.7 gives 3. An absent key gives 0 whatever the field held
  // before.
  u.MaxStepCount = TruncatedInt(d.Number("velmar.reuseWaste.maxStepCount", 0));
  u.NoStairRollMaxWidth = d.Length("velmar.reuseWaste.noStairRollMaxWidth", u.NoStairRollMaxWidth);
  u.NoStairRollMaxLength = d.Length("velmar.reuseWaste.noStairRollMaxLength", u.NoStairRollMaxLength);
}

// An absent value passes. The message shows the length in millimetres with one decimal, so a
// stored -50 appears as -0.5 mm.
void RefuseNegative(std::optional<std::int64_t> aValue, const std::string& aKey, const char* aMeaning) {
  if (aValue && *aValue < 0)
    Refuse(fmt::sprintf("%s (%.1f mm) must not be negative (%s).", aKey, LengthToMm(*aValue), aMeaning));
}

// Except for cogAlternatives, each setting is looked up in the material first, then in the
// configuration, and then falls back to a built-in default. Both sources are checked for negative
// values, so a bad configuration value is refused even when the material overrides it.
void ReadCogAndLiftSafety(const TVelmarDataReads& d, const TKvGlobalConfig* aConfig, TVelmarReusableConfig& u) {
  const std::string lMaterialPath = std::string(cDataPath) + ".reuseWaste.";
  // Kept as an optional because 0 is a real setting (off) and must override the configuration,
  // while an absent key must not.
  const auto lCog = d.PresentLength("velmar.reuseWaste.maxCogOffset");
  const auto lConfigCog = PresentConfigLength(aConfig, "value.maxCogOffset");
  RefuseNegative(lCog, lMaterialPath + "maxCogOffset", "0 = off");
  RefuseNegative(lConfigCog, std::string(cConfigValuePath) + "maxCogOffset", "0 = off");
  u.MaxCogOffset = lCog.value_or(lConfigCog.value_or(0));
  // This flag is read from the material alone and has no fall-back in the configuration.
  u.CogAlternatives = d.Flag("velmar.reuseWaste.cogAlternatives", true);
  // One row ties a key name to its default, its target field and the hint used in the refusal. The
  // pointer to member lets the loop below write the right field without a branch per key.
  struct TLiftKey {
    const char* Name;
    double DefaultMm;
    std::int64_t TVelmarLiftSafetyConfig::*Field;
    const char* Meaning;
  };
  static constexpr TLiftKey cKeys[] = {
      {"minStairWidth", 1200, &TVelmarLiftSafetyConfig::MinStairWidth, "0 = no minimum"},
      {"forkSpacing", 1000, &TVelmarLiftSafetyConfig::ForkSpacing, "0 = fork geometry unknown, rule inert"},
      {"cogMidpointTolerance", 200, &TVelmarLiftSafetyConfig::CogMidpointTolerance, "0 = strictest"}};
  // Both sources are kept by row so that the loops further down can check them after all the
  // values have been read.
  std::optional<std::int64_t> lMaterial[3];
  std::optional<std::int64_t> lConfig[3];
  for (int i = 0; i < 3; ++i) {
    lMaterial[i] = d.PresentLength(("velmar.reuseWaste.liftSafety." + std::string(cKeys[i].Name)).c_str());
    lConfig[i] = PresentConfigLength(aConfig, "value.liftSafety." + std::string(cKeys[i].Name));
    // With 900 mm in the material and 1100 mm in the configuration the result is 900 mm; with
    // neither it is the row's default, such as 1200 mm for minStairWidth.
    u.LiftSafety.*cKeys[i].Field = lMaterial[i].value_or(lConfig[i].value_or(VelmarLengthFromMm(cKeys[i].DefaultMm)));
  }
  const auto lEnabled = d.PresentFlag("velmar.reuseWaste.liftSafety.enabled");
  u.LiftSafety.Enabled = lEnabled.value_or(PresentConfigFlag(aConfig, "value.liftSafety.enabled").value_or(true));
  // The material's rows are all checked before the configuration's, so when both hold a negative
  // value the material's key is the one reported.
  for (int i = 0; i < 3; ++i)
    RefuseNegative(lMaterial[i], lMaterialPath + "liftSafety." + cKeys[i].Name, cKeys[i].Meaning);
  for (int i = 0; i < 3; ++i)
    RefuseNegative(lConfig[i], std::string(cConfigValuePath) + "liftSafety." + cKeys[i].Name, cKeys[i].Meaning);
}

}  // namespace

// Halves go away from zero: 1200 gives 120000 and 0.125 gives 13.
std::int64_t VelmarLengthFromMm(double aMm) { return std::llround(aMm * 100.0); }

std::int64_t VelmarEdgeSideDistance(std::int32_t aSide) {
  // This test must come before the one for negative values, or an absent side would be refused.
  if (aSide == -1) return 0;
  if (aSide < 0) Refuse("minEdgeDistance side must be >= 0 (or absent).");
  return aSide;
}

// Without a device the default record is returned, which leaves the device putting no limits on
// the run.
TVelmarDeviceConfig BuildVelmarDeviceConfig(const IDevice* aDevice) {
  TVelmarDeviceConfig r;
  if (aDevice == nullptr) return r;
  r.CutCostPerMeter = aDevice->GetCutCostPerMeter();
  r.ReuseCost = aDevice->GetReuseCost();
  const TEdgingCuts lCuts = aDevice->GetEdgingCuts();
  // A value other than the two named ones ends as the optimal mode, so a new kind of edging cut
  // would land there without an error.
  r.EdgingCuts = lCuts == ecHorizontalFirst ? vecHorizontalFirst
                 : lCuts == ecVerticalFirst ? vecVerticalFirst
                                            : vecOptimal;
  r.OriginEdgingCuts = aDevice->GetOriginEdgingCuts() == oecTwoFullCuts ? voeTwoFullCuts : voeDefault;
  r.MinCutDistance = aDevice->GetMinCutDistance();
  r.MinCutSize = aDevice->GetMinCutSize();
  ReadEdgeDistance(aDevice->GetMinEdgeDistance(), r.MinEdgeDistance, r.MinEdgeDistanceSet);
  // Depends on the distances read just above, and is true when at least one side is greater than
  // 0. Absent sides count as 0 and do not set it.
  r.OptionalEdging = EdgingAnyPositive(r.MinEdgeDistance);
  return r;
}

// The object's own values and the built-in defaults come first, then the keys of the algorithm
// data, then the parts that need the parsed JSON. Moving a default below ReadMaterialDataKeys
// would overwrite what the user stored.
TVelmarMaterialConfig BuildVelmarMaterialConfig(const IMaterial* aMaterial, const TKvGlobalConfig* aConfig) {
  TVelmarMaterialConfig r;
  if (aMaterial == nullptr) return r;
  r.Kerf = aMaterial->GetKerf();
  r.PricePerSqM = aMaterial->GetPricePerSqM();
  r.CutCostPerMeter = aMaterial->GetCutCostPerMeter();
  r.ReuseCost = aMaterial->GetReuseCost();
  ReadEdgeDistance(aMaterial->GetMinEdgeDistance(), r.MinEdgeDistance, r.MinEdgeDistanceSet);
  TVelmarReusableConfig& u = r.Reusable;
  u.Enabled = aMaterial->GetReuseWaste();
  u.AllowStairs = true;
  // With reuse off, both minimums become unreachably large, so the size test alone already
  // excludes remnants. The maximums are copied either way.
  u.MinLongerLength = u.Enabled ? aMaterial->GetMinLongerRecycleSize() : cNoRecycle;
  u.MinShorterLength = u.Enabled ? aMaterial->GetMinShorterRecycleSize() : cNoRecycle;
  u.MaxLongerLength = aMaterial->GetMaxLongerRecycleSize();
  u.MaxShorterLength = aMaterial->GetMaxShorterRecycleSize();
  // These limits, the splice code and the set flag stand only where the matching velmar key is
  // absent.
  r.SetMaxLimitedLength = VelmarLengthFromMm(7500);
  r.SetMaxLimitedWidth = VelmarLengthFromMm(750);
  r.SetUnlimitedLengthMaxWidth = VelmarLengthFromMm(400);
  r.SpliceCode = "default";
  r.SetAllow = true;
  const std::shared_ptr<IKvAlgorithmData> lData = aMaterial->GetAlgorithmData();
  const TVelmarDataReads lReads(lData);
  ReadMaterialDataKeys(lReads, r);
  ReadCogAndLiftSafety(lReads, aConfig, u);
  // The parsed text serves the arrays and the machine settings. It must outlive lVelmar and
  // lReuse, which point into it.
  const std::optional<TKvJson> lJson = ParseAlgorithmDataObject(lData.get());
  // Lengths in the parsed JSON are bare numbers until a unit is applied, so the data's own units
  // go along with them. Without data there is no JSON, and the default units are never applied.
  const TDefaultUnits lUnits = lData ? lData->GetUnits() : TDefaultUnits{};
  const TKvJson* lVelmar = Child(lJson ? &*lJson : nullptr, cVelmar, "material.algorithmData", false);
  const TKvJson* lReuse = Child(lVelmar, "reuseWaste", cDataPath, false);
  u.RemnantPenaltySchedule = ReadRemnantPenaltySchedule(lReuse);
  ReadMachineHandling(lReuse, lUnits, u);
  // Truncated before the check, so 0.9 and -0.5 both become 0, meaning no cap, while -1 is
  // refused.
  u.MaxRemnantsPerSheet = TruncatedInt(lReads.Number("velmar.reuseWaste.maxRemnantsPerSheet", 0));
  if (u.MaxRemnantsPerSheet < 0)
    Refuse(fmt::sprintf("%s.reuseWaste.maxRemnantsPerSheet (%d) must not be negative (0 = no cap).", cDataPath,
                        u.MaxRemnantsPerSheet));
  // Only the factor is wanted here, and the value settings go into a throwaway record. Reading
  // them still refuses malformed ones, and BuildVelmarOptimizerConfig reads them again for its own
  // record.
  TVelmarValueConfig lValue;
  u.ValueFactor = ReadValueConfig(aConfig, lValue);
  r.WeightOfSqM = aMaterial->GetWeightOfSqM();
  r.SizeProvisionBands = ReadSizeProvisionBands(lVelmar, lUnits);
  return r;
}

TVelmarRollConfig BuildVelmarRollConfig(const std::shared_ptr<ISheet>& aSheet) {
  TVelmarRollConfig r;
  if (!aSheet) return r;
  // The id is taken first because the refusal of stock defects names it.
  r.Id = aSheet->GetId();
  if (const std::shared_ptr<ISheetDefects> lDefects = aSheet->GetDefects(); lDefects && lDefects->GetCount() > 0)
    ValidateNoStockDefects(lDefects->GetCount(), r.Id);
  r.RollLength = aSheet->GetLength();
  r.RollWidth = aSheet->GetWidth();
  const TOrnament lOrnament = aSheet->GetOrnament();
  // Coded as 2 for an ornament by width, 1 for one by length and 0 for everything else.
  r.TeOrnament = lOrnament == oByWidth ? 2 : lOrnament == oByLength ? 1 : 0;
  // The sides are copied as they stand, without the conversion of -1 that ReadEdgeDistance makes
  // for distances.
  if (const std::shared_ptr<IRectangle> lEdging = aSheet->GetEdging())
    r.Edging = {lEdging->GetWest(), lEdging->GetEast(), lEdging->GetNorth(), lEdging->GetSouth()};
  ReadEdgeDistance(aSheet->GetMinEdgeDistance(), r.MinEdgeDistance, r.MinEdgeDistanceSet);
  // The comparison is strict: a roll of exactly 1200 mm gets 0, and a wider one gets 20 mm. The
  // result is then the default for the key read next, so a stored value replaces it whatever the
  // width.
  r.NarrowBlankTrimAllowance = r.RollWidth > VelmarLengthFromMm(1200) ? VelmarLengthFromMm(20) : 0;
  r.NarrowBlankTrimAllowance = TVelmarDataReads(aSheet->GetAlgorithmData())
                                   .Length("velmar.narrowBlankTrimAllowance", r.NarrowBlankTrimAllowance);
  if (const std::shared_ptr<ISheetDefects> lHoles = aSheet->GetHoles()) {
    // Null entries are skipped, so the record may hold fewer holes than the list counts.
    for (std::int32_t i = 0; i < lHoles->GetCount(); ++i)
      if (const std::shared_ptr<ISheetDefect> h = lHoles->GetItems(i))
        r.Holes.push_back({h->GetPosX(), h->GetPosY(), h->GetLength(), h->GetWidth()});
    // Needs the roll's length and width set above, since holes are checked against them. It also
    // sorts the holes in place.
    NormalizeAndValidateStockHoles(r);
  }
  bool lFromMaterial = false;
  r.PricePerSqM = ResolveStockPricePerSqM(aSheet, lFromMaterial);
  r.PriceIsAssumed = lFromMaterial;
  r.ExtractionCost = aSheet->GetExtractionCost();
  r.StockPriority = aSheet->GetPriority();
  return r;
}

TVelmarOptimizerConfig BuildVelmarOptimizerConfig(const TTryConfig* aTry, const TKvGlobalConfig* aConfig,
                                                  TVelmarOptimizationPurpose aPurpose) {
  TVelmarOptimizerConfig r;
  r.OptimizationPurpose = aPurpose;
  if (aTry != nullptr) {
    // At least one try is made at each step, even when the try settings hold 0 or less.
    r.FirstStepTries = std::max(1, aTry->theFirstStepTries);
    r.NextStepTries = std::max(1, aTry->theNextStepTries);
    r.DynMethodSwitchOn = aTry->theDynMethodSwitchOn;
    // Converts seconds to whole milliseconds: 1.5 gives 1500, and a negative time gives 0.
    r.DynMethodSwitchMs = std::max<std::int64_t>(0, std::llround(aTry->theDynMethodSwitch * 1000.0));
    // The limit counts only when it is switched on and positive. It is widened before the
    // multiplication because 3000000 seconds is already more milliseconds than 32 bits can hold.
    if (aTry->theMaxSheetTimeOn && aTry->theMaxSheetTimeS > 0)
      r.TimeoutMs = r.TimeoutHardCapMs = static_cast<std::int64_t>(aTry->theMaxSheetTimeS) * 1000;
    r.TeBalanceWeights = aTry->theOptimizationLevels.Contains(olEqualAndMoreEqual);
  } else {
    r.FirstStepTries = r.NextStepTries = 1;
  }
  // The lower limit applies to stored values: with a minimum of 1, a configured 0 becomes 1
  // instead of being refused.
  const auto lInt = [&](const char* aKey, std::int32_t aDefault, std::int32_t aMin) {
    return std::max(aMin, aConfig ? aConfig->GetAlgorithmOption(cVelmar, aKey, aDefault) : aDefault);
  };
  const auto lFlag = [&](const char* aKey, bool aDefault) {
    return aConfig ? aConfig->GetAlgorithmOption(cVelmar, aKey, aDefault) : aDefault;
  };
  const auto lLength = [&](const char* aKey, std::int64_t aDefault) -> std::int64_t {
    return aConfig ? aConfig->GetAlgorithmLength(cVelmar, aKey, Narrow(aDefault)) : aDefault;
  };
  // Read as a double, so a budget beyond the 32-bit range can be given. Absent, negative and NaN
  // values give 0, which is treated below as no budget.
  const auto lWork = [&](const char* aKey) {
    return ClampedInt64(aConfig ? aConfig->GetAlgorithmOption(cVelmar, aKey, 0.0) : 0.0);
  };
  r.WorkBudget = lWork("workBudget");
  if (aTry != nullptr && aTry->theMaxSheetCombsOn && aTry->theMaxSheetCombs > 0) {
    r.WorkBudgetHardCap = aTry->theMaxSheetCombs;
    // A budget of 0 means none was set, so the cap takes its place. With a cap of 5000, budgets of
    // 0 and 8000 both become 5000, while 3000 stays.
    if (r.WorkBudget == 0 || r.WorkBudget > r.WorkBudgetHardCap) r.WorkBudget = r.WorkBudgetHardCap;
  }
  r.DynMethodSwitchWork = lWork("dynMethodSwitchWork");
  r.PreferAreaFirst = lFlag("preferAreaFirst", false);
  r.PreferFewerRemnants = lFlag("preferFewerRemnants", true);
  r.StockDfsMaxDepth = lInt("stockDfsMaxDepth", 1, 1);
  r.StockDfsBranchLimit = lInt("stockDfsBranchLimit", 4, 1);
  r.StockDfsOrderEvalBudget = lInt("stockDfsOrderEvalBudget", 12, 1);
  r.StockDfsOrderEvalBudgetLarge = lInt("stockDfsOrderEvalBudgetLarge", 8, 1);
  // The one limit here that accepts 0; the others are raised to at least 1.
  r.RecursiveFillMaxDepth = lInt("recursiveFillMaxDepth", 5, 0);
  r.RecursiveFillMaxRects = lInt("recursiveFillMaxRects", 6, 1);
  r.RecursiveFillMaxAnchors = lInt("recursiveFillMaxAnchors", 10, 1);
  r.RecursiveFillMaxOptions = lInt("recursiveFillMaxOptions", 14, 1);
  TVelmarNarrowBlankConfig& n = r.NarrowBlank;
  n.Enabled = lFlag("narrowBlank.enabled", true);
  n.AllowDifferentSpliceAllowances = lFlag("narrowBlank.allowDifferentSpliceAllowances", true);
  n.AllowDifferentWidths = lFlag("narrowBlank.allowDifferentWidths", true);
  n.AllowSeries = lFlag("narrowBlank.allowSeries", true);
  // The default goes in as 40000, that is 400 mm, while the three allowances below default to 0.
  n.MaxWidth = lLength("narrowBlank.maxWidth", VelmarLengthFromMm(400));
  n.LengthTrimThreshold = lLength("narrowBlank.lengthTrimThreshold", 0);
  n.ShortBeltTrimAllowance = lLength("narrowBlank.shortBeltTrimAllowance", 0);
  n.LongBeltTrimAllowance = lLength("narrowBlank.longBeltTrimAllowance", 0);
  r.ProductionOrder.EnforceSameOrder = lFlag("productionOrder.enforceSameOrder", true);
  r.PieceSelectionMode = aConfig ? aConfig->GetAlgorithmOption(cVelmar, "pieceSelectionMode", "byDimensions")
                                 : std::string("byDimensions");
  // A named local, so that the reference below stays valid to the end of the function when there
  // is no configuration.
  const TInternals lDefaultInternals{};
  const TInternals& lInternals = aConfig ? *aConfig->GetInternals() : lDefaultInternals;
  // A negative threshold is treated as 0.
  r.OptionalPriorityBelow = std::max(0, lInternals.Priority.OptionalBelow);
  r.TeBigThreshold = lInternals.EqualAndMoreEqual.BigThreshold;
  (void)ReadValueConfig(aConfig, r.Value);
  // Must follow ReadValueConfig, which may have switched the trace on from the settings. The
  // record leaves here with it off whatever they say.
  r.Value.CogTrace = false;
  return r;
}
