/*
 * Checks one velmar section of a JSON document against fixed tables of dotted keys and raises on
 * the first value that breaks its rule. ValidateVelmarSettings finds the section, builds a checker
 * that carries the section name and default units, and runs the tables; the checker looks keys up
 * with ResolveVelmarJsonPath, and an absent key passes. The tables run before the minimum/maximum
 * pairs, which rely on lengths already known to be nonnegative. No value is stored or returned,
 * and a key that no check mentions goes unreported.
 */
#include "Velmar/Model/uKvVelmarJsonValidation.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Json/uKvJsonReader.h"
#include "uZrExceptions.h"

namespace {

// Both the path looked up from the root and the prefix of the checker's messages, so a change here
// alters both.
constexpr std::string_view cConfigurationSection = "internals.algorithms.velmar";
constexpr std::string_view cInputSection = "algorithmData.velmar";

// Each kind needs its own case in CheckOne: the switch there has no default, so a kind without one
// would accept every value.
enum TVelmarCheckKind : std::uint8_t {
  vckObjects,
  vckLengths,
  vckBooleans,
  vckIntegers,      // Limit: the minimum
  vckNumbers,       // Limit: the maximum, the minimum being 0
  vckAnyNumbers,    // an array of finite numbers
  vckNonNegatives,  // an array of finite numbers of at least 0
  vckStrings,
};

struct TVelmarCheckList {
  TVelmarCheckKind Kind;
  // Read only for vckIntegers and vckNumbers; the 0 given with the other kinds has no effect.
  double Limit;
  std::vector<std::string_view> Keys;
};

// A minimum key and the maximum key it must not exceed.
struct TVelmarRangePair {
  std::string_view MinKey;
  std::string_view MaxKey;
};

// The order matters. Objects come first, parents before children, so a wrong "value" is reported
// as "internals.algorithms.velmar.value: must be an object". With the lengths first, the lookup of
// "value.maxCogOffset" would raise instead, without the section name in its message.
const std::vector<TVelmarCheckList>& ConfigurationChecks() {
  static const std::vector<TVelmarCheckList> cChecks = {
      {vckObjects, 0, {"value", "value.liftSafety", "narrowBlank", "productionOrder"}},
      {vckLengths,
       0,
       {"value.maxCogOffset", "value.liftSafety.minStairWidth", "value.liftSafety.forkSpacing",
        "value.liftSafety.cogMidpointTolerance", "narrowBlank.maxWidth", "narrowBlank.lengthTrimThreshold",
        "narrowBlank.shortBeltTrimAllowance", "narrowBlank.longBeltTrimAllowance"}},
      {vckBooleans,
       0,
       {"preferAreaFirst", "preferFewerRemnants", "value.enabled", "value.cogTrace", "value.liftSafety.enabled",
        "narrowBlank.enabled", "narrowBlank.allowDifferentSpliceAllowances", "narrowBlank.allowDifferentWidths",
        "narrowBlank.allowSeries", "productionOrder.enforceSameOrder"}},
      {vckIntegers,
       1,
       {"stockDfsMaxDepth", "stockDfsBranchLimit", "stockDfsOrderEvalBudget", "stockDfsOrderEvalBudgetLarge",
        "recursiveFillMaxRects", "recursiveFillMaxAnchors", "recursiveFillMaxOptions"}},
      {vckIntegers, 0, {"recursiveFillMaxDepth", "workBudget", "dynMethodSwitchWork"}},
      {vckNumbers, 1, {"remnantValueMultiplier", "value.floorPct"}},
      {vckAnyNumbers, 0, {"value.fragmentationSched"}},
  };
  return cChecks;
}

// Objects lead here for the same reason as in ConfigurationChecks. The four step keys of
// cInputPairs must stay among the lengths, since that is where a negative one is refused before
// RunPairs compares them.
const std::vector<TVelmarCheckList>& InputChecks() {
  static const std::vector<TVelmarCheckList> cChecks = {
      {vckObjects, 0, {"splice", "set", "setLimits", "reuseWaste", "reuseWaste.liftSafety"}},
      {vckLengths,
       0,
       {"splice.seriesAllowance",
        "splice.perBeltAllowance",
        "splice.perBeltReduction",
        "setBaseExtra",
        "setPerBeltExtra",
        "set.setBaseExtra",
        "set.setPerBeltExtra",
        "setLimits.maxLength",
        "setLimits.maxWidth",
        "setLimits.unlimitedLengthMaxWidth",
        "reuseWaste.minStepLength",
        "reuseWaste.minStepWidth",
        "reuseWaste.maxStepLength",
        "reuseWaste.maxStepWidth",
        "reuseWaste.noStairRollMaxWidth",
        "reuseWaste.noStairRollMaxLength",
        "reuseWaste.maxCogOffset",
        "reuseWaste.liftSafety.minStairWidth",
        "reuseWaste.liftSafety.forkSpacing",
        "reuseWaste.liftSafety.cogMidpointTolerance",
        "narrowBlankTrimAllowance"}},
      {vckBooleans,
       0,
       {"set.allow", "reuseWaste.allowStairs", "reuseWaste.cogAlternatives", "reuseWaste.liftSafety.enabled"}},
      {vckIntegers, 0, {"reuseWaste.maxStepCount", "reuseWaste.maxRemnantsPerSheet"}},
      {vckStrings, 0, {"splice.code", "set.code", "productionOrderId", "production_order_id"}},
      {vckNonNegatives, 0, {"reuseWaste.remnantPenaltySchedule"}},
  };
  return cChecks;
}

constexpr TVelmarRangePair cInputPairs[] = {{"reuseWaste.minStepLength", "reuseWaste.maxStepLength"},
                                            {"reuseWaste.minStepWidth", "reuseWaste.maxStepWidth"}};
constexpr TVelmarRangePair cBandPairs[] = {{"lengthFrom", "lengthTill"}, {"widthFrom", "widthTill"}};

// The checks of one section object (or of one size band, which reports as if it were the section).
class TVelmarSectionCheck {
 public:
  TVelmarSectionCheck(std::string_view aSection, const TDefaultUnits& aUnits)
      : thePrefix(std::string(aSection) + "."), theUnits(aUnits) {}

  // No key is mandatory: a missing one is skipped. A key that is present with a JSON null is still
  // checked, and fails where an object, boolean, string, number or array is wanted.
  void RunLists(const TKvJson& aObject, const std::vector<TVelmarCheckList>& aLists) const {
    for (const TVelmarCheckList& lList : aLists)
      for (const std::string_view lKey : lList.Keys)
        if (const TKvJson* lValue = ResolveVelmarJsonPath(&aObject, lKey)) CheckOne(lList, lKey, *lValue);
  }

  void RunPairs(const TKvJson& aObject, std::span<const TVelmarRangePair> aPairs) const {
    for (const TVelmarRangePair& p : aPairs) {
      const std::int64_t lMax = LengthOrZero(aObject, p.MaxKey);
      // A maximum of 0 or an absent one means no upper bound. With a minimum of 300, a maximum of
      // 200 fails, while 300 and 0 both pass. The message names the minimum's key.
      if (lMax != 0 && lMax < LengthOrZero(aObject, p.MinKey)) Fail(p.MinKey, "minimum exceeds maximum");
    }
  }

  void CheckPieceSelectionMode(const TKvJson& aObject) const {
    const TKvJson* lValue = ResolveVelmarJsonPath(&aObject, "pieceSelectionMode");
    if (lValue == nullptr) return;
    // The match is exact and case-sensitive, and a JSON null is refused rather than taken as
    // absent.
    if (!lValue->is_string() || (*lValue != "byDimensions" && *lValue != "byWeight"))
      Fail("pieceSelectionMode", "must be byDimensions or byWeight");
  }

  // A bad band is reported without its position in the array, for example as
  // "algorithmData.velmar.widthFrom: minimum exceeds maximum".
  void CheckSizeProvisionBands(const TKvJson& aObject) const {
    const TKvJson* lBands = ResolveVelmarJsonPath(&aObject, "sizeProvisionBands");
    if (lBands == nullptr) return;
    if (!lBands->is_array()) Fail("sizeProvisionBands", "must be an array");
    // Every entry is proven to be an object before the values of the first band are read;
    // otherwise the key lookup would raise its own message, which lacks the section prefix.
    for (const TKvJson& lBand : *lBands)
      if (!lBand.is_object()) Fail("sizeProvisionBands", "entries must be objects");
    // The rate may be anything from 0 to 100, both ends included.
    static const std::vector<TVelmarCheckList> cBandChecks = {
        {vckLengths, 0, {"lengthFrom", "lengthTill", "widthFrom", "widthTill"}}, {vckNumbers, 100, {"rate"}}};
    for (const TKvJson& lBand : *lBands) {
      RunLists(lBand, cBandChecks);
      RunPairs(lBand, cBandPairs);
    }
  }

 private:
  // Does not return, so callers may use a value right after the test that guards it, as
  // LengthOrZero does with its optional.
  [[noreturn]] void Fail(std::string_view aKey, std::string_view aWhat) const {
    throw EArgumentException(fmt::format("{}{}: {}", thePrefix, aKey, aWhat));
  }

  // The reader wants an object and a key, so the value is wrapped in a one-member object. A false
  // result and an exception both become nullopt, which lets the caller raise a message naming the
  // real key instead of "v". The length may be negative; the sign is left to the caller.
  std::optional<std::int32_t> Length(const TKvJson& aValue) const {
    const TKvJson lHolder = {{"v", aValue}};
    std::int32_t lLength = 0;
    try {
      if (TJsonSettingsReader::ReadLength(lHolder, "v", theUnits.Length, lLength)) return lLength;
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }

  // An absent key counts as 0, which RunPairs takes as no bound for a maximum and as the lowest
  // start for a minimum. The sign is not tested here, because the length lists have already
  // refused negatives.
  std::int64_t LengthOrZero(const TKvJson& aObject, std::string_view aKey) const {
    const TKvJson* lValue = ResolveVelmarJsonPath(&aObject, aKey);
    if (lValue == nullptr) return 0;
    const std::optional<std::int32_t> lLength = Length(*lValue);
    if (!lLength) Fail(aKey, "must be a nonnegative length");
    return *lLength;
  }

  // Wraps the value and folds failures into nullopt in the same way as Length, but yields 64 bits;
  // the range is left to CheckOne.
  static std::optional<std::int64_t> Integer(const TKvJson& aValue) {
    const TKvJson lHolder = {{"v", aValue}};
    std::int64_t lInteger = 0;
    try {
      if (TJsonSettingsReader::ReadSetting(lHolder, "v", lInteger)) return lInteger;
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }

  void CheckNumberArray(std::string_view aKey, const TKvJson& aValue, bool aNonNegative) const {
    if (!aValue.is_array()) Fail(aKey, "must be an array");
    // Kinds are checked for the whole array before any range, so [-1, "a"] is reported for its
    // text entry and not for the negative number.
    for (const TKvJson& e : aValue)
      if (!e.is_number()) Fail(aKey, "entries must be numbers");
    for (const TKvJson& e : aValue) {
      const double lNumber = e.get<double>();
      if (!std::isfinite(lNumber) || (aNonNegative && lNumber < 0))
        Fail(aKey, "entries must be finite numbers in the allowed range");
    }
  }

  void CheckOne(const TVelmarCheckList& aList, std::string_view aKey, const TKvJson& aValue) const {
    switch (aList.Kind) {
      case vckObjects:
        if (!aValue.is_object()) Fail(aKey, "must be an object");
        return;
      case vckLengths:
        if (const auto lLength = Length(aValue); !lLength || *lLength < 0) Fail(aKey, "must be a nonnegative length");
        return;
      case vckBooleans:
        if (!aValue.is_boolean()) Fail(aKey, "must be a boolean");
        return;
      case vckIntegers:
        // The limit itself is allowed: 0 passes for "workBudget", whose limit is 0, and fails for
        // "stockDfsMaxDepth", whose limit is 1.
        if (const auto lInteger = Integer(aValue); !lInteger || static_cast<double>(*lInteger) < aList.Limit)
          Fail(aKey, "integer is outside its allowed range");
        return;
      case vckNumbers: {
        // A value that is not a number becomes NAN, so the finiteness test below refuses it with
        // the same message as a number out of range.
        const double lNumber = aValue.is_number() ? aValue.get<double>() : NAN;
        if (!std::isfinite(lNumber) || lNumber < 0 || lNumber > aList.Limit)
          Fail(aKey, "number is outside its allowed range");
        return;
      }
      case vckAnyNumbers: CheckNumberArray(aKey, aValue, false); return;
      case vckNonNegatives: CheckNumberArray(aKey, aValue, true); return;
      case vckStrings:
        if (!aValue.is_string()) Fail(aKey, "must be a string");
        return;
    }
  }

  std::string thePrefix;
  TDefaultUnits theUnits;
};

}  // namespace

// Takes one name per round. For "value.liftSafety.enabled" it steps into "value", then
// "liftSafety", and returns whatever "enabled" holds, without testing the kind of that last value.
const TKvJson* ResolveVelmarJsonPath(const TKvJson* aValue, std::string_view aPath) {
  const TKvJson* lCurrent = aValue;
  std::string_view lRest = aPath;
  while (true) {
    // Reached with null when the previous round found no member, so a missing parent ends the walk
    // quietly, while a parent of the wrong kind raises below.
    if (lCurrent == nullptr) return nullptr;
    if (!lCurrent->is_object()) throw EArgumentException(fmt::format("{}: parent must be an object.", aPath));
    const std::size_t lDot = lRest.find('.');
    const std::string_view lName = lRest.substr(0, lDot);
    const auto lFound = lCurrent->find(lName);
    lCurrent = lFound == lCurrent->end() ? nullptr : &*lFound;
    if (lDot == std::string_view::npos) return lCurrent;
    lRest.remove_prefix(lDot + 1);
  }
}

void ValidateVelmarSettings(const TKvJson* aRoot, const TDefaultUnits& aUnits, bool aIsConfiguration) {
  if (aRoot == nullptr) return;
  const std::string_view lSection = aIsConfiguration ? cConfigurationSection : cInputSection;
  const TKvJson* lObject = ResolveVelmarJsonPath(aRoot, lSection);
  // An absent section is fine, but a section given as JSON null is present and is refused by the
  // next test.
  if (lObject == nullptr) return;
  if (!lObject->is_object()) throw EArgumentException(fmt::format("{} must be an object.", lSection));
  const TVelmarSectionCheck lCheck(lSection, aUnits);
  if (aIsConfiguration) {
    lCheck.RunLists(*lObject, ConfigurationChecks());
    lCheck.CheckPieceSelectionMode(*lObject);
    return;
  }
  // The lists must run before the pairs, which compare lengths without testing their sign.
  lCheck.RunLists(*lObject, InputChecks());
  lCheck.RunPairs(*lObject, cInputPairs);
  lCheck.CheckSizeProvisionBands(*lObject);
}
