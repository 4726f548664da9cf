/*
 * Checks how settings are read from JSON by dotted key, covering value kinds, ranges, unit
 * conversion, rounding, colours, sets, dates and the exact error texts. Small factory functions
 * bind a key and, where needed, a default unit into a TReader, which takes a document and returns
 * its outcome as text: the rendered value, "absent", or the exception's class and message. Most
 * tests are therefore tables of document, reader and expected text handed to RunReadCases. Tests
 * that look at pointers, whole records or the parse operations call the reader class directly. The
 * date tests also depend on the local time zone, which they set first.
 */
#include "Json/uKvJsonReader.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "Base/uICommon.h"
#include "Json/uKvJsonCommon.h"
#include "Shapes/uKvShape.h"
#include "support/KvJsonTestSupport.h"

using namespace KvJsonTest;

namespace {

using R = TJsonSettingsReader;

// The lambda copies the key because the reader runs after this function has returned. The type of
// aValue decides which kind of value ReadSetting demands, so TValue is what sets Int32 apart from
// UInt32 or Text.
template <typename TValue>
TReader Setting(std::string aKey, TValue aSentinel) {
  return MakeReader<TValue>(
      [aKey](const TKvJson& aJson, TValue& aValue) { return R::ReadSetting(aJson, aKey, aValue); }, aSentinel);
}

// The default key fits the short {"k":...} documents of the tables. The start value 777 appears in
// no expected result, so it cannot be mistaken for a value that was read.
TReader Int32(std::string aKey = "k") { return Setting<std::int32_t>(std::move(aKey), 777); }
TReader UInt32(std::string aKey = "k") { return Setting<std::uint32_t>(std::move(aKey), 777); }
TReader Int64(std::string aKey = "k") { return Setting<std::int64_t>(std::move(aKey), 777); }
TReader UInt64(std::string aKey = "k") { return Setting<std::uint64_t>(std::move(aKey), 777); }
TReader Double(std::string aKey = "k") { return Setting<double>(std::move(aKey), 777.0); }
TReader Text(std::string aKey = "k") { return Setting<std::string>(std::move(aKey), "kept"); }
// Starts at false, so this reader proves something for a JSON true; a case that expects false
// needs a reader that starts at true.
TReader Boolean(std::string aKey = "k") { return Setting<bool>(std::move(aKey), false); }

// The result is a whole number of hundredths of a millimetre. aUnits applies to bare numbers and
// to number texts without a suffix; a suffix in the text overrides it.
TReader Length(TLengthUnits aUnits, std::string aKey = "k") {
  return MakeReader<std::int32_t>(
      [=](const TKvJson& aJson, std::int32_t& aValue) { return R::ReadLength(aJson, aKey, aUnits, aValue); }, 777);
}
TReader NonNegativeLength(TLengthUnits aUnits, std::string aKey = "k") {
  return MakeReader<std::int32_t>(
      [=](const TKvJson& aJson, std::int32_t& aValue) { return R::ReadNonNegativeLength(aJson, aKey, aUnits, aValue); },
      777);
}
// Times come out in seconds whatever unit goes in, as a double, so fractions survive.
TReader Time(TTimeUnits aUnits, std::string aKey = "k") {
  return MakeReader<double>(
      [=](const TKvJson& aJson, double& aValue) { return R::ReadTime(aJson, aKey, aUnits, aValue); }, 777.0);
}
// Percentages are rounded to whole numbers, hence the integer target.
TReader Percent(TPercentUnits aUnits, std::string aKey = "k") {
  return MakeReader<std::int32_t>(
      [=](const TKvJson& aJson, std::int32_t& aValue) { return R::ReadPercent(aJson, aKey, aUnits, aValue); }, 777);
}
// Degrees are turned into radians, while auDefault passes a bare number through unchanged: 90
// stays 90 with auDefault and becomes half of pi with auDegrees.
TReader Angle(TAngleUnits aUnits, std::string aKey = "k") {
  return MakeReader<double>(
      [=](const TKvJson& aJson, double& aValue) { return R::ReadAngle(aJson, aKey, aUnits, aValue); }, 777.0);
}
// Weights come out in kilograms, and a bare number under wuDefault already counts as kilograms.
TReader Weight(TWeightUnits aUnits, std::string aKey = "k") {
  return MakeReader<double>(
      [=](const TKvJson& aJson, double& aValue) { return R::ReadWeight(aJson, aKey, aUnits, aValue); }, 777.0);
}
// TPriceUnits has a single value, so the unit is fixed here and not a parameter.
TReader Price(std::string aKey = "k") {
  return MakeReader<double>(
      [=](const TKvJson& aJson, double& aValue) { return R::ReadPrice(aJson, aKey, pruDefault, aValue); }, 777.0);
}
// The target is signed because the two special names are stored as negative numbers, outside the
// range 0 to 0xFFFFFF of real colours.
TReader Color(std::string aKey = "k") {
  return MakeReader<std::int32_t>(
      [=](const TKvJson& aJson, std::int32_t& aValue) { return R::ReadColor(aJson, aKey, aValue); }, 777);
}
// Works for any named enumeration and is used with TShapeType as well. The result is a bit mask in
// which the value with ordinal n sets bit n. T occurs in no parameter, so callers have to spell it
// out.
template <KvNamedEnum T>
TReader OrnamentSet(std::string aKey = "k") {
  return MakeReader<std::uint32_t>(
      [=](const TKvJson& aJson, std::uint32_t& aValue) { return R::ReadSetSetting<T>(aJson, aKey, aValue); }, 777u);
}
// Goes to TKvJsonCommon and not to the settings reader, so that enumeration errors can stand in
// the same tables as the other kinds.
template <KvNamedEnum T>
TReader Enum(std::string aKey = "k") {
  return MakeReader<T>(
      [=](const TKvJson& aJson, T& aValue) { return TKvJsonCommon::ReadEnumSetting(aJson, aKey, aValue); }, T{});
}
TReader Date(std::string aKey = "k") { return Setting<TKvDateTime>(std::move(aKey), TKvDateTime{777}); }

// Lets a case state its colour in hexadecimal; the parameter has the type that Color reads into.
std::string Hex(std::int32_t aValue) { return Render(aValue); }

TEST(TJsonSettingsReaderTest, KeyPathsWalkObjectsAndReportTheWholePath) {
  RunReadCases({
      {R"({"a":{"b":{"c":5}}})", Int32("a.b.c"), "5"},
      {R"({"costs":{"sellingPrice":2.5}})", Double("costs.sellingPrice"), "2.5"},
      {R"({"a":{"b":5}})", Int32("a.b.c"), "EConvertError: a.b.c: expected a JSON object."},
      {R"({"a":{"b":null}})", Int32("a.b.c"), "EConvertError: a.b.c: expected a JSON object."},
      {R"({"a":[{"b":1}]})", Int32("a.b"), "EConvertError: a.b: expected a JSON object."},
      {R"({"a":{"b":5}})", Int32("a.x.c"), "absent"},
      {R"({"a":{"b":5}})", Int32("a.x"), "absent"},
      {R"({"a":{"b":5}})", Int32("x"), "absent"},
      {R"({"a.b":5})", Int32("a.b"), "absent"},  // a dot always separates parts
      {R"({"k":5})", Int32(""), "Exception: Something wrong with the path!"},
      {R"(null)", Int32("k"), "absent"},  // no object given
      {R"(5)", Int32("k"), "EConvertError: k: expected a JSON object."},
  });
}

// Every message that names a key names the whole dotted path the caller passed, not only its last part.
TEST(TJsonSettingsReaderTest, EveryMessageNamesTheWholeDottedPath) {
  // Doubled braces are how fmt writes a literal brace, so lAt("3.0") gives
  // {"job":{"cfg":{"k":3.0}}}. The argument is raw JSON, which is why string values bring their
  // own quotes.
  const auto lAt = [](std::string_view aValue) { return fmt::format(R"({{"job":{{"cfg":{{"k":{}}}}}}})", aValue); };
  const std::string lKey = "job.cfg.k";
  // Covers the conversion errors; range errors have another class and are written out in full.
  const std::string lConvert = "EConvertError: job.cfg.k: ";
  // The large numbers are chosen to overflow after conversion. 30000000 mm is 3000000000
  // hundredths, above the 32-bit limit of 2147483647, and 1e308 is a valid double until it is
  // multiplied by the 86400 seconds of a day or the 1000 kilograms of a ton.
  RunReadCases({
      {lAt("3.0"), Int32(lKey), lConvert + "expected an integer within the Integer range."},
      {lAt("-1"), UInt32(lKey), lConvert + "expected an integer within the Cardinal range."},
      {lAt("1e3"), Int64(lKey), lConvert + "expected an integer within the Int64 range."},
      {lAt("-1"), UInt64(lKey), lConvert + "expected an integer within the UInt64 range."},
      {lAt(R"("5")"), Int32(lKey), lConvert + "expected TJSONNumber."},
      {lAt(R"("2.5")"), Double(lKey), lConvert + "expected TJSONNumber."},
      {lAt(R"("3")"), Price(lKey), lConvert + "expected TJSONNumber."},
      {lAt("5"), Text(lKey), lConvert + "expected TJSONString."},
      {lAt(R"("true")"), Boolean(lKey), lConvert + "expected a boolean."},
      {lAt("45293"), Date(lKey), lConvert + "expected an ISO 8601 date/time."},
      {lAt(R"("mm")"), Length(luMillimeters, lKey), lConvert + "invalid length value."},
      {lAt("30000000"), Length(luMillimeters, lKey),
       "ERangeError: job.cfg.k: value is outside the supported integer range."},
      {lAt("-5"), NonNegativeLength(luMillimeters, lKey), lConvert + "length must not be negative."},
      {lAt(R"("h")"), Time(tuSeconds, lKey), lConvert + "invalid time value."},
      {lAt("1e308"), Time(tuDays, lKey), lConvert + "converted value is not finite."},
      {lAt(R"("%")"), Percent(puDefault, lKey), lConvert + "invalid percent value."},
      {lAt("3e9"), Percent(puDefault, lKey), "ERangeError: job.cfg.k: value is outside the supported integer range."},
      {lAt(R"("deg")"), Angle(auDefault, lKey), lConvert + "invalid angle value."},
      {lAt("[]"), Weight(wuDefault, lKey), lConvert + "invalid weight value."},
      {lAt("1e308"), Weight(wuTons, lKey), lConvert + "converted value is not finite."},
      {lAt("true"), Color(lKey), lConvert + "expected a color string."},
      {lAt(R"("#FF80")"), Color(lKey), lConvert + R"(expected color in #rrggbb form, "none", or "random".)"},
      {lAt("{}"), OrnamentSet<TOrnament>(lKey), lConvert + "expected an array of set elements."},
      {lAt("[true]"), OrnamentSet<TOrnament>(lKey), lConvert + "set elements must be strings."},
      {lAt(R"(["x"])"), OrnamentSet<TOrnament>(lKey), lConvert + R"(unknown set element "x".)"},
      {lAt(R"("Ring")"), Enum<TShapeType>(lKey), lConvert + R"(unknown enum value "Ring".)"},
      {lAt("3"), Enum<TShapeType>(lKey), lConvert + "expected TJSONString."},
      {R"({"job":{"cfg":5}})", Text(lKey), lConvert + "expected a JSON object."},
      // The unit-text conversions know no key: their range and finiteness messages name the quantity.
      {lAt(R"("30000000mm")"), Length(luMillimeters, lKey),
       "ERangeError: length: value is outside the supported integer range."},
      {lAt(R"("3e9%")"), Percent(puDefault, lKey),
       "ERangeError: percent: value is outside the supported integer range."},
  });
}

// The spelling of the number counts and not just its value, so 3.0 and 1e3 are refused although
// both are whole. In the messages Integer stands for 32 bits signed and Cardinal for 32 bits
// unsigned.
TEST(TJsonSettingsReaderTest, IntegersMustBeIntegerTokensWithinTheirWidth) {
  // The limits of each width are tested on the last value that fits and the first that does not,
  // such as 2147483647 and 2147483648. A minus sign alone does not rule out an unsigned target: -0
  // reads as 0, while -1 is out of range.
  RunReadCases({
      {R"({"k":5})", Int32(), "5"},
      {R"({"k":-2147483648})", Int32(), "-2147483648"},
      {R"({"k":2147483647})", Int32(), "2147483647"},
      {R"({"k":2147483648})", Int32(), "EConvertError: k: expected an integer within the Integer range."},
      {R"({"k":-2147483649})", Int32(), "EConvertError: k: expected an integer within the Integer range."},
      {R"({"k":3.0})", Int32(), "EConvertError: k: expected an integer within the Integer range."},
      {R"({"k":5.0})", Int32(), "EConvertError: k: expected an integer within the Integer range."},
      {R"({"k":1e3})", Int32(), "EConvertError: k: expected an integer within the Integer range."},
      {R"({"k":"5"})", Int32(), "EConvertError: k: expected TJSONNumber."},
      {R"({"k":true})", Int32(), "EConvertError: k: expected TJSONNumber."},
      {R"({"k":4294967295})", UInt32(), "4294967295"},
      {R"({"k":-1})", UInt32(), "EConvertError: k: expected an integer within the Cardinal range."},
      {R"({"k":4294967296})", UInt32(), "EConvertError: k: expected an integer within the Cardinal range."},
      {R"({"k":-9223372036854775808})", Int64(), "-9223372036854775808"},
      {R"({"k":9223372036854775807})", Int64(), "9223372036854775807"},
      {R"({"k":9223372036854775808})", Int64(), "EConvertError: k: expected an integer within the Int64 range."},
      {R"({"k":-9223372036854775809})", Int64(), "EConvertError: k: expected an integer within the Int64 range."},
      {R"({"k":1e3})", Int64(), "EConvertError: k: expected an integer within the Int64 range."},
      {R"({"k":18446744073709551615})", UInt64(), "18446744073709551615"},
      {R"({"k":18446744073709551616})", UInt64(), "EConvertError: k: expected an integer within the UInt64 range."},
      {R"({"k":-1})", UInt64(), "EConvertError: k: expected an integer within the UInt64 range."},
      {R"({"k":-0})", UInt64(), "0"},
  });
}

// No kind is converted into another here: a number in quotes is no number, and 1 is no boolean. A
// double does accept an integer token such as 7. A key that is present with null is an error and
// not "absent". Prices follow the same strict rule, unlike lengths or weights, which also accept
// numbers in text.
TEST(TJsonSettingsReaderTest, PlainValuesAreTakenOnlyInTheirOwnKind) {
  // The false case brings its own reader that starts at true, so the result cannot be the start
  // value left in place.
  RunReadCases({
      {R"({"k":2.5})", Double(), "2.5"},
      {R"({"k":7})", Double(), "7"},
      {R"({"k":"2.5"})", Double(), "EConvertError: k: expected TJSONNumber."},
      {R"({"k":"text"})", Text(), "\"text\""},
      {R"({"k":""})", Text(), "\"\""},
      {R"({"k":5})", Text(), "EConvertError: k: expected TJSONString."},
      {R"({"k":null})", Text(), "EConvertError: k: expected TJSONString."},
      {R"({"k":true})", Boolean(), "true"},
      {R"({"k":false})", Setting<bool>("k", true), "false"},
      {R"({"k":"true"})", Boolean(), "EConvertError: k: expected a boolean."},
      {R"({"k":1})", Boolean(), "EConvertError: k: expected a boolean."},
      {R"({"k":3})", Price(), "3"},
      {R"({"k":"3"})", Price(), "EConvertError: k: expected TJSONNumber."},
  });
}

// JSON text has no notation for infinity or NaN, so the documents are built in code. The exception
// class is part of what is checked: plain numbers, lengths and prices raise Exception, while
// times, angles, weights and percentages raise EConvertError.
TEST(TJsonSettingsReaderTest, ANonFiniteNumberBuiltInCodeIsRefused) {
  TKvJson lJson = TKvJson::object();
  lJson["k"] = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Double()(lJson), "Exception: k: value is not a finite number.");
  EXPECT_EQ(Length(luMillimeters)(lJson), "Exception: k: value is not a finite number.");
  EXPECT_EQ(Time(tuSeconds)(lJson), "EConvertError: k: converted value is not finite.");
  EXPECT_EQ(Angle(auDefault)(lJson), "EConvertError: k: converted value is not finite.");
  EXPECT_EQ(Weight(wuDefault)(lJson), "EConvertError: k: converted value is not finite.");
  EXPECT_EQ(Percent(puDefault)(lJson), "EConvertError: k: value is not a finite number.");
  TKvJson lNested = TKvJson::object();
  // Indexing a non-const document creates the missing objects on the way, so this one line builds
  // all the levels of the path.
  lNested["job"]["cfg"]["k"] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(Double("job.cfg.k")(lNested), "Exception: job.cfg.k: value is not a finite number.");
  EXPECT_EQ(Length(luMillimeters, "job.cfg.k")(lNested), "Exception: job.cfg.k: value is not a finite number.");
  EXPECT_EQ(Price("job.cfg.k")(lNested), "Exception: job.cfg.k: value is not a finite number.");
}

// With a pointer as target, ReadSetting gives access to the stored element itself. The pointer
// depends on lJson, so it must not be used once the document has been destroyed or changed.
TEST(TJsonSettingsReaderTest, ReadSettingHandsOutTheValueInsideTheTree) {
  const TKvJson lJson = TKvJsonText::Parse(R"({"a":{"b":[1,2]}})");
  const TKvJson* lValue = nullptr;
  ASSERT_TRUE(R::ReadSetting(lJson, "a.b", lValue));
  // Compares addresses, not contents; an equal copy would fail here.
  EXPECT_EQ(lValue, &lJson["a"]["b"]);
  EXPECT_FALSE(R::ReadSetting(lJson, "a.c", lValue));
  // After a failed read the pointer still has its former target, so callers must look at the
  // return value and not test for null.
  EXPECT_EQ(lValue, &lJson["a"]["b"]);
}

// A length is multiplied into hundredths of a millimetre and then rounded, with exact halves going
// to the even neighbour: 0.125 mm is 12.5 and becomes 12, while 0.375 mm is 37.5 and becomes 38.
// Negative values mirror this. Units written in a text must match exactly, without a blank and in
// lower case.
TEST(TJsonSettingsReaderTest, LengthsRoundHalfToEvenIntoHundredthsOfAMillimetre) {
  // Text is split where the number ends, which decides the error. "1e" is the number 1 followed by
  // the unknown unit "e", while "mm" has no number at all and is an invalid length. The range is
  // checked on the rounded result: 21474836.47 gives 2147483647 and fits, 21474836.48 is one too
  // many, and -21474836.48 still fits because the negative side reaches one further. A number too
  // big for a double, such as 1e999, ends in the same range error.
  RunReadCases({
      {R"({"k":12.5})", Length(luMillimeters), "1250"},
      {R"({"k":12.5})", Length(luDefault), "1250"},
      {R"({"k":0.125})", Length(luMillimeters), "12"},
      {R"({"k":0.375})", Length(luMillimeters), "38"},
      {R"({"k":-0.125})", Length(luMillimeters), "-12"},
      {R"({"k":-0.375})", Length(luMillimeters), "-38"},
      {R"({"k":0.1})", Length(luMillimeters), "10"},
      {R"({"k":1.5})", Length(luCentimeters), "1500"},
      {R"({"k":1})", Length(luInches), "2540"},
      {R"({"k":3})", Length(luMicrometers), "0"},
      {R"({"k":5})", Length(luMicrometers), "0"},   // 0.5 rounds to the even 0
      {R"({"k":15})", Length(luMicrometers), "2"},  // 1.5 rounds to the even 2
      {R"({"k":"12.5cm"})", Length(luMillimeters), "12500"},
      {R"({"k":"1in"})", Length(luMillimeters), "2540"},
      {R"({"k":"0.5um"})", Length(luMillimeters), "0"},
      {R"({"k":"12.5mm"})", Length(luInches), "1250"},
      {R"({"k":"12.5"})", Length(luCentimeters), "12500"},  // a bare number text takes the default unit
      {R"({"k":"-2e1mm"})", Length(luMillimeters), "-2000"},
      {R"({"k":".5mm"})", Length(luMillimeters), "50"},
      {R"({"k":"5.mm"})", Length(luMillimeters), "500"},
      {R"({"k":"12.5 mm"})", Length(luMillimeters), "Exception: Unknown length units!"},
      {R"({"k":"12.5MM"})", Length(luMillimeters), "Exception: Unknown length units!"},
      {R"({"k":"1e"})", Length(luMillimeters), "Exception: Unknown length units!"},
      {R"({"k":"mm"})", Length(luMillimeters), "EConvertError: k: invalid length value."},
      {R"({"k":""})", Length(luMillimeters), "EConvertError: k: invalid length value."},
      {R"({"k":" 5mm"})", Length(luMillimeters), "EConvertError: k: invalid length value."},
      {R"({"k":true})", Length(luMillimeters), "EConvertError: k: invalid length value."},
      {R"({"k":{}})", Length(luMillimeters), "EConvertError: k: invalid length value."},
      {R"({"k":"30000000mm"})", Length(luMillimeters),
       "ERangeError: length: value is outside the supported integer range."},
      {R"({"k":"1e999mm"})", Length(luMillimeters),
       "ERangeError: length: value is outside the supported integer range."},
      {R"({"k":30000000})", Length(luMillimeters), "ERangeError: k: value is outside the supported integer range."},
      {R"({"k":21474836.47})", Length(luMillimeters), "2147483647"},
      {R"({"k":21474836.48})", Length(luMillimeters), "ERangeError: k: value is outside the supported integer range."},
      {R"({"k":-21474836.48})", Length(luMillimeters), "-2147483648"},
      {R"({"a":{"b":"2cm"}})", Length(luMillimeters, "a.b"), "2000"},
      {R"({"a":{"b":"x"}})", Length(luMillimeters, "a.b"), "EConvertError: a.b: invalid length value."},
      {R"({})", Length(luMillimeters), "absent"},
      {R"({"k":-5})", NonNegativeLength(luMillimeters), "EConvertError: k: length must not be negative."},
      {R"({"k":"-0.001mm"})", NonNegativeLength(luMillimeters), "0"},  // rounds to 0 first
      {R"({"k":0})", NonNegativeLength(luMillimeters), "0"},
  });
}

// Each cast uses the first ordinal past the end of its type, for example 5 for TLengthUnits with
// the ordinals 0 to 4, and 10 for TWeightUnits. If one of these types gains a value, its number
// here becomes valid and the case has to move up. The default unit is looked at just when the text
// has no suffix, so "1%" succeeds even with a bad default.
TEST(TJsonSettingsReaderTest, UnknownDefaultUnitsAreRefused) {
  RunReadCases({
      {R"({"k":1})", Length(static_cast<TLengthUnits>(5)), "Exception: Unknown length units!"},
      {R"({"k":"1"})", Length(static_cast<TLengthUnits>(5)), "Exception: Unknown length units!"},
      {R"({"k":1})", Time(static_cast<TTimeUnits>(5)), "Exception: Unknown time units!"},
      {R"({"k":1})", Percent(static_cast<TPercentUnits>(2)), "Exception: Unknown percent units!"},
      {R"({"k":"1"})", Percent(static_cast<TPercentUnits>(2)), "Exception: Unknown percent units!"},
      {R"({"k":"1%"})", Percent(static_cast<TPercentUnits>(2)), "1"},  // the suffix decides
      {R"({"k":1})", Angle(static_cast<TAngleUnits>(3)), "Exception: Unknown angle units!"},
      {R"({"k":1})", Weight(static_cast<TWeightUnits>(10)), "Exception: Unknown weight units!"},
  });
}

// A suffix takes precedence over the default unit: "2s" is 2 seconds even when the default is
// hours. Weights are more lenient than the other quantities, since they ignore case, allow a blank
// before the unit and know several spellings, such as "t", "ton" and "tons". Times, angles and
// percentages refuse both a blank and, as "1.5H" shows, another case.
TEST(TJsonSettingsReaderTest, TimesAnglesPercentagesAndWeightsConvertTheirSuffixes) {
  // Rendered by the same routine as the result, so the expected text has the same digits and no
  // hand-written rounding of pi is needed.
  const std::string lHalfPi = Render(std::numbers::pi / 2);
  // Percentages round halves to even as lengths do: 12.5 gives 12 and 13.5 gives 14. For weights a
  // blank after the number announces a unit, so "12 " fails with an empty unit name, while "2"
  // without a blank takes the default and gives 0.002 kg from grams. The unit in the error is in
  // lower case and without trailing blanks, so "12 KGS " reports kgs. "st", "sht" and "t" are
  // three different units, and "oz t", "ozt" and "toz" all mean troy ounces.
  RunReadCases({
      {R"({"k":"1.5h"})", Time(tuSeconds), "5400"},
      {R"({"k":90})", Time(tuMinutes), "5400"},
      {R"({"k":90})", Time(tuDefault), "90"},
      {R"({"k":2})", Time(tuSeconds), "2"},
      {R"({"k":2})", Time(tuHours), "7200"},
      {R"({"k":0.5})", Time(tuDays), "43200"},
      {R"({"k":"90"})", Time(tuMinutes), "5400"},
      {R"({"k":"2s"})", Time(tuHours), "2"},
      {R"({"k":"1.5m"})", Time(tuSeconds), "90"},
      {R"({"k":"0.5d"})", Time(tuSeconds), "43200"},
      {R"({"k":"1.5 h"})", Time(tuSeconds), "Exception: Unknown time units!"},
      {R"({"k":"1.5H"})", Time(tuSeconds), "Exception: Unknown time units!"},
      {R"({"k":"h"})", Time(tuSeconds), "EConvertError: k: invalid time value."},
      {R"({"k":"1e308d"})", Time(tuSeconds), "EConvertError: time: converted value is not finite."},
      {R"({"k":1e308})", Time(tuDays), "EConvertError: k: converted value is not finite."},
      {R"({"k":90})", Angle(auDefault), "90"},
      {R"({"k":90})", Angle(auDegrees), lHalfPi},
      {R"({"k":1.5})", Angle(auRadians), "1.5"},
      {R"({"k":"180"})", Angle(auDegrees), Render(std::numbers::pi)},
      {R"({"k":"90deg"})", Angle(auDefault), lHalfPi},
      {R"({"k":"1.5rad"})", Angle(auDegrees), "1.5"},
      {R"({"k":"90 deg"})", Angle(auDefault), "Exception: Unknown angle units!"},
      {R"({"k":"deg"})", Angle(auDefault), "EConvertError: k: invalid angle value."},
      {R"({"k":"1e4000rad"})", Angle(auDefault), "EConvertError: angle: converted value is not finite."},
      {R"({"k":12.4})", Percent(puDefault), "12"},
      {R"({"k":12.5})", Percent(puPercent), "12"},
      {R"({"k":"15%"})", Percent(puDefault), "15"},
      {R"({"k":"15.000000%"})", Percent(puDefault), "15"},
      {R"({"k":"13.5"})", Percent(puPercent), "14"},
      {R"({"k":"15 %"})", Percent(puDefault), "Exception: Unknown percent units!"},
      {R"({"k":"%"})", Percent(puDefault), "EConvertError: k: invalid percent value."},
      {R"({"k":"3e9%"})", Percent(puDefault), "ERangeError: percent: value is outside the supported integer range."},
      {R"({"k":3e9})", Percent(puDefault), "ERangeError: k: value is outside the supported integer range."},
      {R"({"k":"12 KG"})", Weight(wuDefault), "12"},
      {R"({"k":"12kg"})", Weight(wuDefault), "12"},
      {R"({"k":"12 kgs"})", Weight(wuDefault), "Exception: Unknown weight units: kgs"},
      {R"({"k":"12 KGS "})", Weight(wuDefault), "Exception: Unknown weight units: kgs"},
      {R"({"k":"12 "})", Weight(wuDefault), "Exception: Unknown weight units: "},
      {R"({"k":"1500g"})", Weight(wuDefault), "1.5"},
      {R"({"k":"2500000mg"})", Weight(wuDefault), "2.5"},
      {R"({"k":"1.5 tons"})", Weight(wuDefault), "1500"},
      {R"({"k":"1.5ton"})", Weight(wuDefault), "1500"},
      {R"({"k":"2t"})", Weight(wuDefault), "2000"},
      {R"({"k":"10lbs"})", Weight(wuDefault), "4.53592"},
      {R"({"k":"10 LB"})", Weight(wuDefault), "4.53592"},
      {R"({"k":"100oz"})", Weight(wuDefault), "2.83495"},
      {R"({"k":"100 oz t"})", Weight(wuDefault), "3.11035"},
      {R"({"k":"100ozt"})", Weight(wuDefault), "3.11035"},
      {R"({"k":"100toz"})", Weight(wuDefault), "3.11035"},
      {R"({"k":"1sht"})", Weight(wuDefault), "907.18474"},
      {R"({"k":"1st"})", Weight(wuDefault), "6.35029"},
      {R"({"k":2})", Weight(wuTons), "2000"},
      {R"({"k":2500000})", Weight(wuMilligrams), "2.5"},
      {R"({"k":1500})", Weight(wuGrams), "1.5"},
      {R"({"k":12.5})", Weight(wuKilograms), "12.5"},
      {R"({"k":100})", Weight(wuOunces), "2.83495"},
      {R"({"k":10})", Weight(wuPounds), "4.53592"},
      {R"({"k":1})", Weight(wuShortTons), "907.18474"},
      {R"({"k":1})", Weight(wuStones), "6.35029"},
      {R"({"k":100})", Weight(wuTroyOunces), "3.11035"},
      {R"({"k":"2"})", Weight(wuGrams), "0.002"},
      {R"({"k":"kg"})", Weight(wuDefault), "EConvertError: k: invalid weight value."},
      {R"({"k":"1e308t"})", Weight(wuDefault), "EConvertError: weight: converted value is not finite."},
      {R"({"k":[]})", Weight(wuDefault), "EConvertError: k: invalid weight value."},
  });
}

// Hexadecimal digits and the names none and random may be in either case; none is stored as -1 and
// random as -2. A text needs the # and exactly six digits.
TEST(TJsonSettingsReaderTest, ColoursAreHexTextsOrTheTwoSpecialNames) {
  // "#+FF800" has the right length but a sign in place of a digit, which a general number
  // conversion might accept. The number 16744448 equals 0xFF8000 and is still refused, with the
  // message for a badly formed text, whereas true gets the message for a wrong kind.
  RunReadCases({
      {R"({"k":"#FF8000"})", Color(), Hex(0xFF8000)},
      {R"({"k":"#ff8000"})", Color(), Hex(0xFF8000)},
      {R"({"k":"#000000"})", Color(), "0"},
      {R"({"k":"NONE"})", Color(), "-1"},
      {R"({"k":"none"})", Color(), "-1"},
      {R"({"k":"Random"})", Color(), "-2"},
      {R"({"k":"#FF80"})", Color(), R"(EConvertError: k: expected color in #rrggbb form, "none", or "random".)"},
      {R"({"k":"#FF800G"})", Color(), R"(EConvertError: k: expected color in #rrggbb form, "none", or "random".)"},
      {R"({"k":"FF8000"})", Color(), R"(EConvertError: k: expected color in #rrggbb form, "none", or "random".)"},
      {R"({"k":"#+FF800"})", Color(), R"(EConvertError: k: expected color in #rrggbb form, "none", or "random".)"},
      {R"({"k":16744448})", Color(), R"(EConvertError: k: expected color in #rrggbb form, "none", or "random".)"},
      {R"({"k":true})", Color(), "EConvertError: k: expected a color string."},
  });
}

// Each element sets the bit of its ordinal, so byWidth (1) and byLength (2) give 2 + 4 = 6, and
// ring (12) with stL (5) gives 4096 + 32 = 4128. The element none has ordinal 0 and sets bit 0, so
// ["none"] is 1 and differs from the empty set, which is 0. Identifiers must match in case here,
// unlike in single enumeration settings, so OBYWIDTH is refused.
TEST(TJsonSettingsReaderTest, SetsComeFromArraysOrCommaSeparatedTexts) {
  const std::string lWidthAndLength = Render(std::uint32_t{(1u << oByWidth) | (1u << oByLength)});
  // An empty text means no elements, not one element with an empty name. A bare number is treated
  // as its text, which is why 1 is reported as the unknown element "1" and not as a wrong kind.
  RunReadCases({
      {R"({"k":["byWidth","byLength"]})", OrnamentSet<TOrnament>(), lWidthAndLength},
      {R"({"k":"byWidth,byLength"})", OrnamentSet<TOrnament>(), lWidthAndLength},
      {R"({"k":"oByWidth,byLength"})", OrnamentSet<TOrnament>(), lWidthAndLength},  // identifier or name
      {R"({"k":["none"]})", OrnamentSet<TOrnament>(), "1"},
      {R"({"k":[]})", OrnamentSet<TOrnament>(), "0"},
      {R"({"k":""})", OrnamentSet<TOrnament>(), "0"},
      {R"({"k":"byWidth, byLength"})", OrnamentSet<TOrnament>(),
       R"(EConvertError: k: unknown set element " byLength".)"},  // blanks are not trimmed
      {R"({"k":["OBYWIDTH"]})", OrnamentSet<TOrnament>(), R"(EConvertError: k: unknown set element "OBYWIDTH".)"},
      {R"({"k":["x"]})", OrnamentSet<TOrnament>(), R"(EConvertError: k: unknown set element "x".)"},
      {R"({"k":1})", OrnamentSet<TOrnament>(), R"(EConvertError: k: unknown set element "1".)"},
      {R"({"k":[true]})", OrnamentSet<TOrnament>(), "EConvertError: k: set elements must be strings."},
      {R"({"k":{}})", OrnamentSet<TOrnament>(), "EConvertError: k: expected an array of set elements."},
      {R"({"k":null})", OrnamentSet<TOrnament>(), "EConvertError: k: expected an array of set elements."},
      {R"({"k":["ring","stL"]})", OrnamentSet<TShapeType>(), Render(std::uint32_t{(1u << stHoop) | (1u << stL)})},
      {R"({})", OrnamentSet<TOrnament>(), "absent"},
  });
}

TEST(TJsonSettingsReaderTest, DefaultUnitsAreReadByNameOrIdentifierOverTheGivenRecord) {
  TDefaultUnits lUnits;
  // Set to something other than the default before loading, as otherwise a load that resets absent
  // keys would go unnoticed.
  lUnits.Weight = wuPounds;
  R::LoadDefaultUnits(TKvJsonText::Parse(R"({"length":"cm","time":"tuHours","angle":"deg","field":"sqm",
                                             "percent":"","price":""})"),
                      lUnits);
  // Percent and price stay at their defaults because their empty texts in the document are the
  // names of puDefault and pruDefault.
  TDefaultUnits lExpected;
  lExpected.Length = luCentimeters;
  lExpected.Time = tuHours;
  lExpected.Angle = auDegrees;
  lExpected.Field = fuSquareMeters;
  lExpected.Weight = wuPounds;  // absent: kept
  EXPECT_EQ(lUnits, lExpected);

  // The other name or identifier of every key, over the record just read.
  R::LoadDefaultUnits(TKvJsonText::Parse(R"({"weight":"toz","percent":"puPercent","price":"pruDefault",
                                             "time":"d","field":"FUSQUAREFEET","angle":"auRadians","length":"um"})"),
                      lUnits);
  // The initializer follows the field order of TDefaultUnits: time, percent, length, field, angle,
  // price, weight. The extra parentheses keep the macro from splitting its arguments at the commas
  // inside the braces.
  EXPECT_EQ(lUnits,
            (TDefaultUnits{tuDays, puPercent, luMicrometers, fuSquareFeet, auRadians, pruDefault, wuTroyOunces}));

  const auto lLoad = [](const char* aJson) {
    return Outcome([&] {
      TDefaultUnits lLoaded;
      R::LoadDefaultUnits(TKvJsonText::Parse(aJson), lLoaded);
      // The length unit stands for the whole record; the weight case at the end never gets here,
      // as the load throws first.
      return std::string(EnumIdentifier(lLoaded.Length));
    });
  };
  // JSON names need their exact case, so "MM" fails while "LUMILLIMETERS" is accepted as an
  // identifier.
  EXPECT_EQ(lLoad(R"({"length":"MM"})"), R"(EConvertError: length: unknown enum value "MM".)");
  EXPECT_EQ(lLoad(R"({"length":1})"), "EConvertError: length: expected TJSONString.");
  EXPECT_EQ(lLoad(R"({"length":"mm"})"), "luMillimeters");
  EXPECT_EQ(lLoad(R"({"length":"luMillimeters"})"), "luMillimeters");
  EXPECT_EQ(lLoad(R"({"length":"LUMILLIMETERS"})"), "luMillimeters");
  EXPECT_EQ(lLoad(R"({"length":""})"), "luDefault");
  EXPECT_EQ(lLoad(R"({"weight":"KG"})"), R"(EConvertError: weight: unknown enum value "KG".)");
}

// The parse operations return false when the text does not begin with a number, and leave the
// target alone. A leading blank, a lone sign or point, and the word inf all count as no number.
TEST(TJsonSettingsReaderTest, ParseOperationsReportTextsThatAreNoNumber) {
  std::int32_t lLength = 5;
  EXPECT_FALSE(R::ParseLength("", luMillimeters, lLength));
  EXPECT_FALSE(R::ParseLength("+mm", luMillimeters, lLength));
  EXPECT_FALSE(R::ParseLength(".mm", luMillimeters, lLength));
  EXPECT_FALSE(R::ParseLength("inf", luMillimeters, lLength));
  // One check covers the four calls above, since any of them that stored a value would have
  // changed the 5.
  EXPECT_EQ(lLength, 5);
  double lValue = 5;
  EXPECT_FALSE(R::ParseTime("h1", tuSeconds, lValue));
  EXPECT_FALSE(R::ParseAngle("", auDefault, lValue));
  EXPECT_FALSE(R::ParseWeight(" 12kg", wuDefault, lValue));
  EXPECT_EQ(lValue, 5);
  EXPECT_EQ(R::ParseLengthUnits("in"), luInches);
  EXPECT_EQ(R::ParseLengthUnits("um"), luMicrometers);
  // An empty unit text is an exception here, although the same empty text read as an enumeration
  // setting means luDefault.
  EXPECT_EQ(Outcome([] { return Render(R::ParseLengthUnits("")); }), "Exception: Unknown length units!");
}

// Strings come out without quotes and numbers keep their JSON spelling, so 3.0 stays "3.0" and is
// not shortened to 3.
TEST(TJsonSettingsReaderTest, SharedRoutinesGiveTheTextOfStringsAndNumbers) {
  std::string lText;
  // The list type is spelled out because nested braces alone give the loop no element type to
  // deduce.
  for (const auto& [lJson, lExpected] : std::initializer_list<std::pair<const char*, const char*>>{
           {R"("abc")", "abc"}, {"5", "5"}, {"-5", "-5"}, {"3.0", "3.0"}, {"0.1", "0.1"}}) {
    const TKvJson lValue = TKvJsonText::Parse(lJson);
    EXPECT_TRUE(IsJsonStringOrNumber(lValue));
    GetJsonStringOrNumber(lValue, lText);
    EXPECT_EQ(lText, lExpected);
  }
  EXPECT_FALSE(IsJsonStringOrNumber(TKvJson(true)));
  EXPECT_FALSE(IsJsonStringOrNumber(TKvJson()));
  // GetJsonStringOrNumber throws for other kinds, so callers that cannot be sure of the kind ask
  // IsJsonStringOrNumber first.
  EXPECT_EQ(Outcome([&] {
              GetJsonStringOrNumber(TKvJson::array(), lText);
              return lText;
            }),
            "EConvertError: Expected a JSON string or number.");
  // The text form is compact, keeps the members in their given order and writes a slash as \/, so
  // comparing it with hand-written JSON needs the same escape.
  EXPECT_EQ(JsonValueToText(TKvJsonText::Parse(R"({"url":"a/b","n":[1,2.5]})")), R"({"url":"a\/b","n":[1,2.5]})");
}

// ---- Dates ----------------------------------------------------------------------------------------------

// 2024-01-02 is day 45293 of the date-time count (days since 1899-12-30).
constexpr double Day20240102 = 45293;
// Adds the time as a fraction of a day: 12:30 is 45000 of 86400 seconds, about 0.5208. This holds
// for days from 0 on. Before that the fraction counts away from zero, so 6:00 on day -1 is -1.25,
// where this sum would give -0.75.
std::string At(double aDay, int aHour, int aMinute = 0, double aSecond = 0) {
  return Render(TKvDateTime{aDay + (aHour * 3600 + aMinute * 60 + aSecond) / 86400});
}

// A time with Z or an offset is first taken to UTC and then to the local zone. 03:04:05Z less five
// hours is 22:04:05 on the day before, and 03:04:05+01:00 is 02:04:05 UTC and so 21:04:05. The
// offset may be written as +01:00, -0500 or -05.
TEST(TJsonSettingsReaderTest, IsoDatesWithAZoneAreMovedIntoLocalTime) {
  // Stands before the table because the cases with a zone depend on the local zone; the sign in
  // such a zone text counts hours west of UTC.
  const TTimeZoneScope lZone("EST5");  // five hours behind UTC, no daylight saving
  RunReadCases({
      {R"({"k":"2024-01-02T03:04:05Z"})", Date(), At(Day20240102 - 1, 22, 4, 5)},
      {R"({"k":"2024-01-02T03:04:05+01:00"})", Date(), At(Day20240102 - 1, 21, 4, 5)},
      {R"({"k":"2024-01-02T03:04:05-0500"})", Date(), At(Day20240102, 3, 4, 5)},
      {R"({"k":"2024-01-02T03:04:05.5-05"})", Date(), At(Day20240102, 3, 4, 5.5)},
      {R"({"k":"2024-01-02T03:04:05"})", Date(), At(Day20240102, 3, 4, 5)},  // no zone: local already
      {R"({"k":"2024-01-02"})", Date(), At(Day20240102, 0)},
      {R"({"k":"2024-01-02T12:30"})", Date(), At(Day20240102, 12, 30)},
  });
}

// Calendar and clock are both checked: 2023 has no 29 February, and hour 24 is refused. Month, day
// and offset hours need two digits, and the time must follow a T. A bare 45293 is refused although
// it is a valid day count.
TEST(TJsonSettingsReaderTest, IsoDatesAreCheckedAndCountedFrom1899) {
  // With local time equal to UTC, the cases ending in Z keep their clock time and the expected day
  // counts can be given directly.
  const TTimeZoneScope lZone("UTC0");
  const std::string lRefused = "EConvertError: k: expected an ISO 8601 date/time.";
  // The day before the zero date, at 6:00, is -1.25: the whole part is the day and the fraction is
  // the time, both with a minus sign. Day 45351 is 58 days after 45293, that is 29 February 2024.
  RunReadCases({
      {R"({"k":"1899-12-30"})", Date(), Render(TKvDateTime{0})},
      {R"({"k":"1899-12-29T06:00:00Z"})", Date(), Render(TKvDateTime{-1.25})},
      {R"({"k":"1970-01-01T00:00:00Z"})", Date(), Render(TKvDateTime{25569})},
      {R"({"k":"2024-02-29T23:59:59Z"})", Date(), At(45351, 23, 59, 59)},
      {R"({"k":"2023-02-29"})", Date(), lRefused},
      {R"({"k":"2024-13-01"})", Date(), lRefused},
      {R"({"k":"2024-01-02T24:00:00"})", Date(), lRefused},
      {R"({"k":"2024-01-02T10:00:00+1"})", Date(), lRefused},
      {R"({"k":"2024-01-02 10:00"})", Date(), lRefused},
      {R"({"k":"2024-1-2"})", Date(), lRefused},
      {R"({"k":""})", Date(), lRefused},
      {R"({"k":45293})", Date(), lRefused},
      {R"({})", Date(), "absent"},
  });
}

}  // namespace
