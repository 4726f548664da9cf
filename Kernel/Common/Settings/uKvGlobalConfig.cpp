/*
 * Holds the program's settings and the work that depends on them: looking up algorithm options,
 * converting and formatting lengths, areas and angles, and keeping printer settings in a key
 * store. Formatting takes two steps: the units and precision choose a pattern text, then
 * KvFormatFloat parses it and lays out the digits with the separators taken from the user's locale
 * at construction. Option lookups join algorithm and option name into one key and fall back to the
 * caller's default. One instance is published for the process through an atomic pointer, which
 * does not own it.
 */
#include "Settings/uKvGlobalConfig.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "Base/uKvUnitScales.h"
#include "Json/uKvJsonReader.h"
#include "Settings/uTryConfigs.h"
#include "uZrApplication.h"
#include "uZrExceptions.h"

namespace {

// ---- Number patterns ---------------------------------------------------------------------------------------

struct TNumberPattern {
  std::string thePrefix;
  std::string theSuffix;
  bool theGrouping = false;
  int theMinIntegerDigits = 0;
  int theMinDecimals = 0;
  int theMaxDecimals = 0;
};

// Reads the pattern once from left to right. Unknown characters are taken as literals, so no
// pattern is refused.
TNumberPattern ParsePattern(std::string_view aPattern) {
  TNumberPattern lPattern;
  bool lInNumber = false;  // a placeholder or the point has been seen: literals go after the number
  bool lInDecimals = false;
  // Literals met between placeholders also go to the suffix, since lInNumber is set by then: "0-0"
  // puts the hyphen after the whole number.
  const auto lLiteral = [&](std::string_view aText) { (lInNumber ? lPattern.theSuffix : lPattern.thePrefix) += aText; };
  for (std::size_t i = 0; i < aPattern.size(); ++i) {
    const char lChar = aPattern[i];
    switch (lChar) {
      case '"':
      case '\'': {
        std::size_t lEnd = aPattern.find(lChar, i + 1);
        // An unclosed quote takes the rest of the pattern as literal text.
        if (lEnd == std::string_view::npos) lEnd = aPattern.size();
        lLiteral(aPattern.substr(i + 1, lEnd - i - 1));
        // Moves to the closing quote; the loop's own step then passes it. Characters between the
        // quotes are therefore not read as placeholders.
        i = lEnd;
        break;
      }
      case '0':
      case '#':
        lInNumber = true;
        if (lInDecimals) {
          ++lPattern.theMaxDecimals;
          // A '0' makes all decimals up to its own place mandatory: ".0#" gives a minimum of 1 and
          // a maximum of 2, while ".#0" gives 2 and 2.
          if (lChar == '0') lPattern.theMinDecimals = lPattern.theMaxDecimals;
        } else if (lChar == '0') {
          // A '#' before the point adds nothing, since integer digits are printed in full however
          // few placeholders there are.
          ++lPattern.theMinIntegerDigits;
        }
        break;
      case ',':
        // One comma anywhere before the point turns on grouping by thousands; its position does
        // not matter. A comma among the decimals is dropped.
        if (!lInDecimals) lPattern.theGrouping = true;
        break;
      case '.':
        if (lInDecimals) {
          lLiteral(".");
        } else {
          lInNumber = true;
          lInDecimals = true;
        }
        break;
      // Copies a single byte. The bytes of a multi-byte character arrive one after another and
      // come out in the same order.
      default: lLiteral(std::string_view(&aPattern[i], 1));
    }
  }
  return lPattern;
}

// Adds one unit in the last place of a string of decimal digits; true when it carries out of the first digit.
bool IncrementDigits(std::string& aDigits) {
  // The loop counts down with an unsigned index, so the test precedes the decrement. "1299"
  // becomes "1300" and gives false; "999" becomes "000" and gives true, and the caller has to put
  // the leading 1 in front. An empty string gives true as well, which KvFormatFloat relies on.
  for (std::size_t i = aDigits.size(); i-- > 0;) {
    if (aDigits[i] != '9') {
      ++aDigits[i];
      return false;
    }
    aDigits[i] = '0';
  }
  return true;
}

// ---- Conversions -------------------------------------------------------------------------------------------

// Half to even into the 64-bit range, whatever rounding mode the floating-point unit is in.
std::int64_t RoundToInt64(long double aValue, std::string_view aName) {
  // NaN has to be caught here: the range comparisons below are false for it, so it would reach the
  // integer cast.
  if (!std::isfinite(aValue)) throw EConvertError(fmt::format("{}: value is not a finite number.", aName));
  const long double lFloor = std::floor(aValue);
  const long double lRest = aValue - lFloor;
  long double lRounded = lFloor;
  // Floor leaves a rest from 0 up to 1 for negative values too. 2.5 has the even floor 2 and stays
  // 2, 3.5 goes up to 4, and -2.5 has the odd floor -3 and goes up to -2.
  if (lRest > 0.5L || (lRest == 0.5L && std::fmod(lFloor, 2.0L) != 0)) lRounded = lFloor + 1;
  // 2^63 is exact in long double; every value below it and not below -2^63 fits.
  constexpr long double lLimit = 9223372036854775808.0L;
  if (lRounded < -lLimit || lRounded >= lLimit)
    throw ERangeError(fmt::format("{}: value is outside the supported integer range.", aName));
  return static_cast<std::int64_t>(lRounded);
}

// Trimmed as the configuration's names are: every character up to the blank counts as one.
std::string_view TrimBlanks(std::string_view aText) {
  while (!aText.empty() && static_cast<unsigned char>(aText.front()) <= ' ') aText.remove_prefix(1);
  while (!aText.empty() && static_cast<unsigned char>(aText.back()) <= ' ') aText.remove_suffix(1);
  return aText;
}

// The key "<algorithm>.<option>" of an option lookup, built in place for names of usual length.
class TOptionKey {
 public:
  // The names are trimmed first, so the size is that of the final key: one more than both names,
  // for the dot.
  TOptionKey(std::string_view aAlgorithmName, std::string_view aOptionName) {
    aAlgorithmName = TrimBlanks(aAlgorithmName);
    aOptionName = TrimBlanks(aOptionName);
    const std::size_t lSize = aAlgorithmName.size() + 1 + aOptionName.size();
    char* lData = theBuffer;
    // Up to 96 characters the key lives in the object itself and needs no allocation; a longer one
    // goes to the string.
    if (lSize > sizeof(theBuffer)) {
      theLongKey.resize(lSize);
      lData = theLongKey.data();
    }
    std::memcpy(lData, aAlgorithmName.data(), aAlgorithmName.size());
    lData[aAlgorithmName.size()] = '.';
    std::memcpy(lData + aAlgorithmName.size() + 1, aOptionName.data(), aOptionName.size());
    theKey = std::string_view(lData, lSize);
  }
  // theKey may point into the object's own buffer, so a copy would refer to the buffer of the
  // original. For the same reason a view must not outlive the object.
  TOptionKey(const TOptionKey&) = delete;
  TOptionKey& operator=(const TOptionKey&) = delete;

  std::string_view View() const { return theKey; }

 private:
  char theBuffer[96];
  std::string theLongKey;
  std::string_view theKey;
};

// The option or aDefaultValue; aRead(json, key, value) is the reader call.
template <typename TValue, typename TRead>
TValue ReadOption(const TInternals& aInternals, std::string_view aAlgorithmName, std::string_view aOptionName,
                  TValue aDefaultValue, TRead aRead) {
  // Without custom options the key is not even built.
  if (!aInternals.CustomAlgorithmOptions) return aDefaultValue;
  const TOptionKey lKey(aAlgorithmName, aOptionName);
  TValue lValue = aDefaultValue;
  // On a false result the original default is returned, not lValue, which the reader may have
  // touched.
  if (!aRead(*aInternals.CustomAlgorithmOptions, lKey.View(), lValue)) return aDefaultValue;
  return lValue;
}

// The short form drops trailing zeros, the long form shows three decimals in full: 1.5 gives "1.5"
// and "1.500".
constexpr const char* ShortHumanPattern = "###,###,###,###,##0.###";
constexpr const char* LongHumanPattern = "###,###,###,###,##0.000";

std::string HumanPattern(bool aShort, std::string_view aUnit) {
  // The unit is quoted, so its letters are taken as literal text. The blank before it follows the
  // number and so belongs to the suffix as well.
  return fmt::format("{} \"{}\"", aShort ? ShortHumanPattern : LongHumanPattern, aUnit);
}

std::atomic<TKvGlobalConfig*> theKvGlobalConfig{nullptr};

}  // namespace

// ---- Number patterns ---------------------------------------------------------------------------------------

TKvFormatSettings TKvFormatSettings::UserDefault() {
  TKvFormatSettings lSettings;
  // Makes a separate locale object from the environment, for the number category alone. The
  // process's own locale stays as it is.
  const locale_t lLocale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  // An environment that names an unknown locale leaves the built-in separators in place.
  if (lLocale == static_cast<locale_t>(nullptr)) return lSettings;
  const char* lDecimal = nl_langinfo_l(RADIXCHAR, lLocale);
  const char* lThousands = nl_langinfo_l(THOUSEP, lLocale);
  // An empty text means that the locale defines no such separator, and the built-in one is kept.
  // Both texts belong to the locale object, so they are taken over before freelocale.
  if (lDecimal != nullptr && *lDecimal != '\0') lSettings.DecimalSeparator = lDecimal;
  if (lThousands != nullptr && *lThousands != '\0') lSettings.ThousandSeparator = lThousands;
  freelocale(lLocale);
  return lSettings;
}

// Works on the decimal digits of the value as text: takes 17 significant digits, splits them at
// the point, rounds at the last decimal allowed, trims or pads with zeros, then joins sign,
// prefix, grouped integer part, fraction and suffix.
std::string KvFormatFloat(std::string_view aPattern, double aValue, const TKvFormatSettings& aSettings) {
  const TNumberPattern lPattern = ParsePattern(aPattern);
  // These texts replace the whole result; neither prefix nor suffix of the pattern is added.
  if (std::isnan(aValue)) return "NAN";
  if (std::isinf(aValue)) return aValue < 0 ? "-INF" : "INF";

  // The 17 significant digits d.dddddddddddddddde±x of the value.
  const std::string lScientific = fmt::format("{:.16e}", std::fabs(aValue));
  const std::size_t lExponentAt = lScientific.find('e');
  // Leaves out the point at index 1, so 1234.5 gives "12345" followed by twelve zeros and the
  // exponent 3.
  std::string lDigits = lScientific.substr(0, 1) + lScientific.substr(2, lExponentAt - 2);
  int lExponent = 0;
  const char* lExponentText = lScientific.data() + lExponentAt + 1;
  // from_chars takes a minus sign but no plus sign, so the plus must be passed over.
  if (*lExponentText == '+') ++lExponentText;
  std::from_chars(lExponentText, lScientific.data() + lScientific.size(), lExponent);

  // Split at the point: lPointAt digits belong to the integer part.
  const int lPointAt = lExponent + 1;
  const int lDigitCount = static_cast<int>(lDigits.size());
  std::string lInteger;
  std::string lFraction;
  // Three cases: 0.00125 has the point at -2 and gets two zeros before its digits, 1e20 has it at
  // 21 and gets four zeros after them, and 1234.5 is split after four digits.
  if (lPointAt <= 0) {
    lFraction = std::string(static_cast<std::size_t>(-lPointAt), '0') + lDigits;
  } else if (lPointAt >= lDigitCount) {
    lInteger = lDigits + std::string(static_cast<std::size_t>(lPointAt - lDigitCount), '0');
  } else {
    lInteger = lDigits.substr(0, static_cast<std::size_t>(lPointAt));
    lFraction = lDigits.substr(static_cast<std::size_t>(lPointAt));
  }

  // Round half away from zero at the last decimal place.
  const auto lMaxDecimals = static_cast<std::size_t>(lPattern.theMaxDecimals);
  if (lFraction.size() > lMaxDecimals) {
    const bool lRoundUp = lFraction[lMaxDecimals] >= '5';
    lFraction.resize(lMaxDecimals);
    if (lRoundUp) {
      // Integer and fraction digits are joined so that a carry can cross the point. With three
      // decimals 9.9996 gives "9999", which becomes "0000" and with the leading 1 "10000", split
      // again into "10" and "000". With no decimals 0.5 leaves an empty string, and the carry
      // makes it "1".
      std::string lAll = lInteger + lFraction;
      if (IncrementDigits(lAll)) lAll.insert(lAll.begin(), '1');
      // The fraction keeps its length, so a digit added by the carry falls to the integer part.
      // lInteger is cut first, while lFraction still has the old length.
      lInteger = lAll.substr(0, lAll.size() - lFraction.size());
      lFraction = lAll.substr(lAll.size() - lFraction.size());
    }
  }
  // Drops zeros down to the mandatory decimals, then the next step pads a fraction that is too
  // short, such as the empty one of a very large number.
  while (lFraction.size() > static_cast<std::size_t>(lPattern.theMinDecimals) && lFraction.back() == '0')
    lFraction.pop_back();
  lFraction.resize(std::max(lFraction.size(), static_cast<std::size_t>(lPattern.theMinDecimals)), '0');

  // Decided after rounding, so that -0.0004 with three decimals prints as "0" and not as "-0".
  const bool lNonZero =
      lInteger.find_first_not_of('0') != std::string::npos || lFraction.find_first_not_of('0') != std::string::npos;
  // When there are only zeros the search gives npos, and the minimum with the size clears the
  // string. The mandatory digits are then filled in again, so 0.5 prints with its leading 0 under
  // a "0" before the point and without it under "#".
  lInteger.erase(0, std::min(lInteger.find_first_not_of('0'), lInteger.size()));
  if (lInteger.size() < static_cast<std::size_t>(lPattern.theMinIntegerDigits))
    lInteger.insert(0, static_cast<std::size_t>(lPattern.theMinIntegerDigits) - lInteger.size(), '0');

  std::string lResult;
  if (aValue < 0 && lNonZero) lResult += '-';
  lResult += lPattern.thePrefix;
  for (std::size_t i = 0; i < lInteger.size(); ++i) {
    // Counts the digits still to come: 1234567 gets separators before the digits at index 1 and 4,
    // giving 1, 234 and 567. Zeros added as mandatory digits are grouped too.
    if (lPattern.theGrouping && i > 0 && (lInteger.size() - i) % 3 == 0) lResult += aSettings.ThousandSeparator;
    lResult += lInteger[i];
  }
  // The decimal separator appears only with decimals behind it, so a whole number in a short
  // pattern ends without a dangling point.
  if (!lFraction.empty()) lResult += aSettings.DecimalSeparator + lFraction;
  lResult += lPattern.theSuffix;
  return lResult;
}

// ---- TPrintLabels ------------------------------------------------------------------------------------------

TPrintLabels::TPrintLabels() : theTextStyles(DefaultTextStyles()) {}

std::array<TKvFont, EnumCount<TLabelText>()> TPrintLabels::DefaultTextStyles() {
  std::array<TKvFont, EnumCount<TLabelText>()> lStyles;
  // Sets a common size first; the styles that differ are changed afterwards, so a label text added
  // to the enumeration gets size 5 by itself.
  for (TKvFont& lFont : lStyles) lFont.Size = 5;
  lStyles[ltFormatNumber].Size = 6;
  lStyles[ltDimensions].Size = 4;
  lStyles[ltBands].Size = 4;
  lStyles[ltFooter].Size = 4;
  lStyles[ltFooter].Color = KvColorGrey;
  return lStyles;
}

void TPrintLabels::SetDefaults() { *this = TPrintLabels(); }

const TKvFont& TPrintLabels::GetTextStyles(TLabelText aText) const {
  // The cast turns a negative value into a very large one, so a single comparison covers both ends
  // of the range.
  if (static_cast<std::size_t>(aText) >= theTextStyles.size()) throw EArgumentOutOfRangeException("aText");
  return theTextStyles[aText];
}

void TPrintLabels::SetTextStyles(TLabelText aText, const TKvFont& aFont) {
  if (static_cast<std::size_t>(aText) >= theTextStyles.size()) throw EArgumentOutOfRangeException("aText");
  theTextStyles[aText] = aFont;
}

// ---- TKvGlobalConfig ---------------------------------------------------------------------------------------

TKvGlobalConfig::TKvGlobalConfig()
    : theTryConfigs(std::make_unique<TTryConfigs>()),
      thePrintLabels(std::make_unique<TPrintLabels>()),
      theOnChange(std::make_unique<TZrNotifyEvent>()),
      theFormatSettings(TKvFormatSettings::UserDefault()) {}

TKvGlobalConfig::~TKvGlobalConfig() = default;

// Resets the option blocks to the state of their default constructors. The print labels are reset
// in place, so references to that object remain valid. Try configurations, separators and the
// settings store are left alone, and no event is fired: the caller announces the change through
// Changed.
void TKvGlobalConfig::SetDefaults() {
  theConfig = TConfig();
  theInternet = TInternet();
  theUiSettings = TUiSettings();
  theAcceptActions = TAcceptActions();
  theStartOptions = TStartOptions();
  thePrintProject = TPrintProject();
  thePrintLabels->SetDefaults();
  theImportExport = TImportExport();
  theResults = TResults();
  theStats = TStats();
  theBackup = TBackup();
  SetInternalsDefaults();
}

void TKvGlobalConfig::SetInternalsDefaults() { theInternals = TInternals(); }

void TKvGlobalConfig::Changed() { theOnChange->Invoke(static_cast<void*>(this)); }

// Fills in one of four fixed sets of weights, or the user's own for bscCustom. A criterion without
// weights raises an exception and leaves aCriteria as it was.
void TKvGlobalConfig::GetBestSolutionCriteria(TBestSolutionCriteria& aCriteria) const {
  switch (theResults.BestSolutionCriterion) {
    case bscOptimal: aCriteria = {0, 0, 2.0, 0.8, 0.8, 0.15, 0.09, 0.15}; return;
    case bscSmallestSheetArea: aCriteria = {0, 0, 2.0, 0.5, 1.0, 0.3, 0.04, 0.15}; return;
    case bscSmallestWasteArea: aCriteria = {0, 0, 2.0, 1.0, 0.1, 0.3, 0.01, 0.5}; return;
    case bscCustom: aCriteria = theInternals.BestSolutionCriteria; return;
    case bscProductionTime: aCriteria = {0, 0, 0.6, 0.5, 0.15, 0.5, 2.0, 0.1}; return;
    default: throw Exception("Unknown best solution criterion!");  // bscCost ranks by money, not by weights
  }
}

// ---- Algorithm options -------------------------------------------------------------------------------------

double TKvGlobalConfig::GetAlgorithmOption(std::string_view aAlgorithmName, std::string_view aOptionName,
                                           double aDefaultValue) const {
  return ReadOption(theInternals, aAlgorithmName, aOptionName, aDefaultValue,
                    [](const TKvJson& aJson, std::string_view aKey, double& aValue) {
                      return TJsonSettingsReader::ReadSetting(aJson, aKey, aValue);
                    });
}

std::int32_t TKvGlobalConfig::GetAlgorithmOption(std::string_view aAlgorithmName, std::string_view aOptionName,
                                                 std::int32_t aDefaultValue) const {
  return ReadOption(theInternals, aAlgorithmName, aOptionName, aDefaultValue,
                    [](const TKvJson& aJson, std::string_view aKey, std::int32_t& aValue) {
                      return TJsonSettingsReader::ReadSetting(aJson, aKey, aValue);
                    });
}

std::string TKvGlobalConfig::GetAlgorithmOption(std::string_view aAlgorithmName, std::string_view aOptionName,
                                                std::string_view aDefaultValue) const {
  // The default is turned into a string of its own, so the result does not depend on the text
  // behind the caller's view.
  return ReadOption(theInternals, aAlgorithmName, aOptionName, std::string(aDefaultValue),
                    [](const TKvJson& aJson, std::string_view aKey, std::string& aValue) {
                      return TJsonSettingsReader::ReadSetting(aJson, aKey, aValue);
                    });
}

bool TKvGlobalConfig::GetAlgorithmOption(std::string_view aAlgorithmName, std::string_view aOptionName,
                                         bool aDefaultValue) const {
  return ReadOption(theInternals, aAlgorithmName, aOptionName, aDefaultValue,
                    [](const TKvJson& aJson, std::string_view aKey, bool& aValue) {
                      return TJsonSettingsReader::ReadSetting(aJson, aKey, aValue);
                    });
}

std::int32_t TKvGlobalConfig::GetAlgorithmLength(std::string_view aAlgorithmName, std::string_view aOptionName,
                                                 std::int32_t aDefaultValue) const {
  // The units apply to the value found in the options. The default is returned as passed, so it
  // must already be in the internal unit, hundredths of a millimetre.
  const TLengthUnits lUnits = theInternals.CustomAlgorithmOptionUnits.Length;
  return ReadOption(theInternals, aAlgorithmName, aOptionName, aDefaultValue,
                    [lUnits](const TKvJson& aJson, std::string_view aKey, std::int32_t& aValue) {
                      return TJsonSettingsReader::ReadLength(aJson, aKey, lUnits, aValue);
                    });
}

double TKvGlobalConfig::GetAlgorithmTime(std::string_view aAlgorithmName, std::string_view aOptionName,
                                         double aDefaultValue) const {
  const TTimeUnits lUnits = theInternals.CustomAlgorithmOptionUnits.Time;
  return ReadOption(theInternals, aAlgorithmName, aOptionName, aDefaultValue,
                    [lUnits](const TKvJson& aJson, std::string_view aKey, double& aValue) {
                      return TJsonSettingsReader::ReadTime(aJson, aKey, lUnits, aValue);
                    });
}

std::int32_t TKvGlobalConfig::GetAlgorithmPercent(std::string_view aAlgorithmName, std::string_view aOptionName,
                                                  std::int32_t aDefaultValue) const {
  const TPercentUnits lUnits = theInternals.CustomAlgorithmOptionUnits.Percent;
  return ReadOption(theInternals, aAlgorithmName, aOptionName, aDefaultValue,
                    [lUnits](const TKvJson& aJson, std::string_view aKey, std::int32_t& aValue) {
                      return TJsonSettingsReader::ReadPercent(aJson, aKey, lUnits, aValue);
                    });
}

// ---- Display conversions and formats -----------------------------------------------------------------------

double TKvGlobalConfig::LengthToUnit(long double aValue) const {
  // Internal lengths count hundredths of a millimetre: 2540 gives 25.4 mm, 2.54 cm or 1 inch.
  switch (theConfig.Units) {
    case uMillimeters: return static_cast<double>(aValue / 100);
    case uCentimeters: return static_cast<double>(aValue / 1000);
    case uInches: return static_cast<double>(aValue / 2540);
    default: throw Exception("Unknown Unit!");
  }
}

std::int32_t TKvGlobalConfig::CalcLengthFromUnit(double aValue) const {
  // The reverse of LengthToUnit, multiplied in long double so that factors such as 25.4 add less
  // error before the value becomes an integer: 1 inch gives 2540.
  long double lValue;
  switch (theConfig.Units) {
    case uMillimeters: lValue = static_cast<long double>(aValue) * 100; break;
    case uCentimeters: lValue = static_cast<long double>(aValue) * 10 * 100; break;
    case uInches: lValue = static_cast<long double>(aValue) * 25.4L * 100; break;
    default: throw Exception("Unknown Unit!");
  }
  return TJsonSettingsReader::DoubleToInteger(lValue, "length");
}

double TKvGlobalConfig::FieldToUnit(long double aValue) const {
  // Areas use the square of the length unit, so the divisors are the squares of those in
  // LengthToUnit: 6451600 is 645.16 mm², 6.4516 cm² or one square inch.
  switch (theConfig.Units) {
    case uMillimeters: return static_cast<double>(aValue / 10000);
    case uCentimeters: return static_cast<double>(aValue / 1000000);
    case uInches: return static_cast<double>(aValue / (2540.0L * 2540.0L));
    default: throw Exception("Unknown Unit!");
  }
}

std::int64_t TKvGlobalConfig::CalcFieldFromUnit(double aValue) const {
  long double lValue;
  switch (theConfig.Units) {
    case uMillimeters: lValue = static_cast<long double>(aValue) * 10000; break;
    case uCentimeters: lValue = static_cast<long double>(aValue) * 10 * 10 * 10000; break;
    case uInches: lValue = static_cast<long double>(aValue) * 25.4L * 25.4L * 10000; break;
    default: throw Exception("Unknown Unit!");
  }
  // Areas need 64 bits: one square metre is already 10000000000. Values beyond the range or not
  // finite raise an exception.
  return RoundToInt64(lValue, "field");
}

// With a precision of 2 and no thousands separators this gives "0.##" for the short form and
// "0.00" for the long one. A precision of 0 or less leaves out the point.
std::string TKvGlobalConfig::MakeLengthFormat(bool aShort) const {
  std::string lFormat = theConfig.SeparateThousands ? "###,###,###,###,##0" : "0";
  if (theConfig.Precision > 0) {
    lFormat += '.';
    lFormat.append(static_cast<std::size_t>(theConfig.Precision), aShort ? '#' : '0');
  }
  return lFormat;
}

// The smallest step that the configured precision can show, in display units: 0.01 for a precision
// of 2.
double TKvGlobalConfig::MinLengthValue() const { return 1.0 / std::pow(10.0, theConfig.Precision); }

std::string TKvGlobalConfig::FormatUnitValue(double aUnitValue, bool aShort) const {
  // Expects a value already in display units, as LengthToUnit returns it; nothing is converted
  // here.
  return KvFormatFloat(MakeLengthFormat(aShort), aUnitValue, theFormatSettings);
}

std::string TKvGlobalConfig::HumanLength(long double aValue, bool aShort) const {
  switch (theConfig.Units) {
    case uMillimeters:
    case uCentimeters:
      // Small positive lengths are shown in millimetres, the rest in metres; the centimetre
      // setting makes no difference here. Zero and negative lengths fall through to metres, so 0
      // in short form is "0 m".
      if (aValue > 0 && aValue < KvUnitsPerMeter)
        return KvFormatFloat(HumanPattern(aShort, "mm"), static_cast<double>(aValue / 100), theFormatSettings);
      return KvFormatFloat(HumanPattern(aShort, "m"), static_cast<double>(aValue / KvUnitsPerMeter), theFormatSettings);
    case uInches:
      // 30480 is one foot, twelve times 2540: 15240 in short form prints as "6 in", 30480 as "1
      // ft".
      if (aValue > 0 && aValue < 30480)
        return KvFormatFloat(HumanPattern(aShort, "in"), static_cast<double>(aValue / 2540), theFormatSettings);
      return KvFormatFloat(HumanPattern(aShort, "ft"), static_cast<double>(aValue / 30480), theFormatSettings);
    default: throw Exception("Unknown measurement unit!");
  }
}

std::string TKvGlobalConfig::HumanField(long double aValue, bool aShort) const {
  switch (theConfig.Units) {
    case uMillimeters:
    case uCentimeters:
      // One metre is 100000 length units, so a square metre is their square, 10000000000: half of
      // that prints as "0.5 m²" in short form.
      return KvFormatFloat(HumanPattern(aShort, "m²"), static_cast<double>(aValue / 10000000000.0L), theFormatSettings);
    case uInches:
      return KvFormatFloat(HumanPattern(aShort, "ft²"), static_cast<double>(aValue / (30480.0L * 30480.0L)),
                           theFormatSettings);
    default: throw Exception("Unknown measurement unit!");
  }
}

std::string TKvGlobalConfig::FormatDegrees(double aAngle, bool aShort) const {
  // The quotes keep the degree sign a literal after the number. 90 gives "90°" in short and
  // "90.0°" in long form, and 45.25 is rounded away from zero to 45.3.
  return KvFormatFloat(aShort ? "#0.#\"°\"" : "#0.0\"°\"", aAngle, theFormatSettings);
}

std::string TKvGlobalConfig::FormatRadians(double aAngle, bool aShort) const {
  return FormatDegrees(aAngle * 180.0 / std::numbers::pi, aShort);
}

// ---- Printer settings --------------------------------------------------------------------------------------

void TKvGlobalConfig::SetSettingsStore(std::shared_ptr<IZrKeyStore> aStore, std::string aBaseVersion) {
  theSettingsStore = std::move(aStore);
  theSettingsBaseVersion = std::move(aBaseVersion);
}

std::shared_ptr<IZrKeyStore> TKvGlobalConfig::SettingsStore() const {
  // Without a store of its own, or after a null one was set, the configuration uses the
  // application's.
  return theSettingsStore ? theSettingsStore : ZrApplication().KeyStore();
}

std::string TKvGlobalConfig::PrinterKey(TPrintContext aContext, const std::string& aDevice, const std::string& aDriver,
                                        const std::string& aPort) const {
  // These texts are part of the stored path. Changing one would leave settings saved earlier under
  // a key that is no longer looked up.
  const char* lContextKey;
  switch (aContext) {
    case PC_PROJECT: lContextKey = "Print Project"; break;
    case PC_LABELS: lContextKey = "Print Labels"; break;
    default: throw Exception("Unknown print context!");
  }
  const std::string& lBaseVersion = theSettingsBaseVersion ? *theSettingsBaseVersion : ZrApplication().BaseVersion();
  // Reading and writing both build their path here, so they meet at the same key. Device, driver
  // and port together form its last part: the same printer on another port has settings of its
  // own.
  return fmt::format("\\SOFTWARE\\Brisold\\Orlent\\{}\\{}\\{},{},{}", lBaseVersion, lContextKey, aDevice, aDriver,
                     aPort);
}

bool TKvGlobalConfig::GetPrinterSettings(TPrintContext aContext, const std::string& aDevice, const std::string& aDriver,
                                         const std::string& aPort, std::vector<std::uint8_t>& aSettings) const {
  const std::string lKey = PrinterKey(aContext, aDevice, aDriver, aPort);
  TZrRegistry lRegistry(SettingsStore(), true);
  // A key or size that is missing means nothing was saved, which is an ordinary result and no
  // error. On false aSettings keeps what the caller had in it.
  if (!lRegistry.OpenKeyReadOnly(lKey) || !lRegistry.ValueExists("Size")) return false;
  const std::int32_t lSize = lRegistry.ReadInteger("Size");
  if (lSize <= 0) return false;
  std::vector<std::uint8_t> lSettings = lRegistry.ReadBinaryData("Settings");
  // As a read into a block of Size bytes: a larger stored value does not fit.
  if (lSettings.size() > static_cast<std::size_t>(lSize)) throw ERegistryException("Failed to get data for 'Settings'");
  // A shorter one is incomplete: no block is made up for the printer (nor allocated at a size the store
  // merely claims).
  if (lSettings.size() < static_cast<std::size_t>(lSize)) return false;
  // Reached only when the stored bytes match Size exactly, so the caller gets a complete block or
  // none.
  aSettings = std::move(lSettings);
  return true;
}

void TKvGlobalConfig::SetPrinterSettings(TPrintContext aContext, const std::string& aDevice, const std::string& aDriver,
                                         const std::string& aPort, const std::vector<std::uint8_t>& aSettings) {
  const std::string lKey = PrinterKey(aContext, aDevice, aDriver, aPort);
  // Size is stored as a 32-bit integer, so a larger block is refused before the store is touched.
  if (aSettings.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw EArgumentOutOfRangeException("aSettings");
  TZrRegistry lRegistry(SettingsStore());
  // Without the key the writes would land in the root key.
  if (!lRegistry.OpenKey(lKey, true)) throw ERegistryException("Failed to set data for 'Size'");
  // An empty block is written with Size 0, which GetPrinterSettings reports as no settings.
  lRegistry.WriteInteger("Size", static_cast<std::int32_t>(aSettings.size()));
  lRegistry.WriteBinaryData("Settings", aSettings);
}

// ---- The process's configuration ---------------------------------------------------------------------------

TKvGlobalConfig* KvGlobalConfig() { return theKvGlobalConfig.load(std::memory_order_acquire); }

// Stores the bare pointer and neither deletes nor returns the previous one. The caller keeps
// ownership and has to keep the object alive while other threads may still use it.
void SetKvGlobalConfig(TKvGlobalConfig* aConfig) { theKvGlobalConfig.store(aConfig, std::memory_order_release); }
