/*
 * Pins the JSON that TJsonSettingsWriter produces by comparing its text, or the text of the
 * exception raised, with literals. The first tests write into an empty object, mostly through
 * Written, and cover paths, replacement, value kinds, units, colours, sets and property groups.
 * The later ones take the written text through TKvJsonText::Parse and TJsonSettingsReader and
 * expect the starting value back, exactly or within a stated tolerance. The write and read halves
 * of a round trip are separate lambdas that have to name the same key, "k" or "p". Each test
 * builds its own JSON, so no state passes between them.
 */
#include "Json/uKvJsonWriter.h"

#include <cmath>
#include <numbers>
#include <type_traits>

#include <gtest/gtest.h>

#include "Base/uICommon.h"
#include "Json/uKvJsonReader.h"
#include "support/KvJsonTestSupport.h"

using namespace KvJsonTest;

namespace {

using W = TJsonSettingsWriter;
using R = TJsonSettingsReader;

// The JSON text of one write into an empty object, or the exception it raised.
std::string Written(const std::function<void(TKvJson&)>& aWrite) {
  // The lambda returns the text and Outcome turns a thrown exception into a string of the same
  // kind, so a success and a failure can be compared in one EXPECT_EQ and share one table of
  // expected strings.
  return Outcome([&] {
    TKvJson lJson = TKvJson::object();
    aWrite(lJson);
    return TKvJsonText::ToText(lJson);
  });
}

// A dotted path is walked from the root, and each missing step is created as an object. The second
// and third writes must find the "a" and "b" made by the first; if they made new ones, "c" would
// be lost from the expected text.
TEST(TJsonSettingsWriterTest, PathsCreateAndReuseObjects) {
  TKvJson lJson = TKvJson::object();
  W::AddSetting(lJson, "a.b.c", 1);
  W::AddSetting(lJson, "a.b.d", 2);
  W::AddSetting(lJson, "a.e", "x");
  EXPECT_EQ(TKvJsonText::ToText(lJson), R"({"a":{"b":{"c":1,"d":2},"e":"x"}})");

  // "a" already holds the number 5, so the step into it for "a.b" has no object to enter. The
  // writer raises instead of replacing the number, unlike a write to "a" itself, which would
  // replace it.
  EXPECT_EQ(Written([](TKvJson& aJson) {
              W::AddSetting(aJson, "a", 5);
              W::AddSetting(aJson, "a.b", 6);
            }),
            "Exception: Expected object, but found something else!");
  EXPECT_EQ(Written([](TKvJson& aJson) { W::AddSetting(aJson, "", 6); }), "Exception: Something wrong with the path!");
  // The root follows the same rule as an inner step: a number is refused as a container, while the
  // null root further down is turned into an object by the first write.
  TKvJson lNumber = 5;
  EXPECT_EQ(Outcome([&] {
              W::AddSetting(lNumber, "k", 6);
              return std::string("written");
            }),
            "Exception: Expected object, but found something else!");
  TKvJson lNull;
  W::AddSetting(lNull, "k", 6);
  EXPECT_EQ(TKvJsonText::ToText(lNull), R"({"k":6})");
}

// Expected texts depend on the order of keys. "a" is written first and rewritten after "b", and it
// still comes first, so a replacement keeps the key's position instead of moving it to the end.
TEST(TJsonSettingsWriterTest, ASecondWriteOfAKeyReplacesTheValueInItsPlace) {
  TKvJson lJson = TKvJson::object();
  W::AddSetting(lJson, "a", 1);
  W::AddSetting(lJson, "b", 2);
  W::AddSetting(lJson, "a", "again");
  W::AddSetting(lJson, "g.x", 1);
  W::AddSetting(lJson, "g", true);  // an object is replaced as well
  EXPECT_EQ(TKvJsonText::ToText(lJson), R"({"a":"again","b":2,"g":true})");
  // AddJsonPair takes a plain key and an optional value. The empty key and std::nullopt both leave
  // the object unchanged, so neither 4 nor "c" appears, whereas a default TKvJson is a real value
  // and is written as null under "d".
  AddJsonPair(lJson, "b", TKvJson(3));
  AddJsonPair(lJson, "", TKvJson(4));
  AddJsonPair(lJson, "c", std::nullopt);
  AddJsonPair(lJson, "d", TKvJson());
  EXPECT_EQ(TKvJsonText::ToText(lJson), R"({"a":"again","b":3,"g":true,"d":null})");
}

// The integers sit at the limits of their types, so a detour through double or a narrower type
// would change their digits. A double keeps a fraction even when it is whole (12.0), 0.1 is
// printed with 17 significant digits, and a slash inside a string is escaped.
TEST(TJsonSettingsWriterTest, PlainSettingsKeepTheirKind) {
  EXPECT_EQ(Written([](TKvJson& aJson) {
              W::AddSetting(aJson, "i", std::int32_t{-5});
              W::AddSetting(aJson, "u", std::uint32_t{4294967295u});
              // The minimum is spelled as a subtraction because 9223372036854775808 without its
              // sign does not fit a signed 64-bit literal.
              W::AddSetting(aJson, "l", std::int64_t{-9223372036854775807 - 1});
              W::AddSetting(aJson, "q", std::uint64_t{18446744073709551615u});
              W::AddSetting(aJson, "d", 12.0);
              W::AddSetting(aJson, "p", 0.1);
              W::AddSetting(aJson, "s", "a/b");
              W::AddSetting(aJson, "t", std::string("x"));
              W::AddSetting(aJson, "v", std::string_view("y"));
              W::AddSetting(aJson, "b", false);
              W::AddSetting(aJson, "j", TKvJson::array({1, "z"}));
            }),
            R"({"i":-5,"u":4294967295,"l":-9223372036854775808,"q":18446744073709551615,"d":12.0,)"
            R"("p":0.10000000000000001,"s":"a\/b","t":"x","v":"y","b":false,"j":[1,"z"]})");
}

TEST(TJsonSettingsWriterTest, UnitsAreConvertedFromInternalValues) {
  // theExpected is either the whole JSON text or the exception text, since Written returns both as
  // plain strings.
  struct TCase {
    std::function<void(TKvJson&)> theWrite;
    const char* theExpected;
  };
  // The internal length unit is a hundredth of a millimetre: 1250 gives 12.5 mm, and 1250 / 2540
  // gives 0.4921... inches. Areas use the square of that unit, so a square millimetre is 10000 and
  // a square inch 2540 * 2540 = 6451600. Times are held in seconds, angles in radians and weights
  // in kilograms. Defaults and lengths come out as bare numbers, while the other explicit time,
  // percent, angle and weight units give texts with a suffix and fixed decimals. The casts produce
  // values that the writer knows no unit for.
  const TCase lCases[] = {
      {[](TKvJson& j) { W::AddLength(j, "k", 1250, luMillimeters); }, R"({"k":12.5})"},
      {[](TKvJson& j) { W::AddLength(j, "k", 1200, luDefault); }, R"({"k":12.0})"},
      {[](TKvJson& j) { W::AddLength(j, "k", 1250, luCentimeters); }, R"({"k":1.25})"},
      {[](TKvJson& j) { W::AddLength(j, "k", 1250, luInches); }, R"({"k":0.49212598425196852})"},
      {[](TKvJson& j) { W::AddLength(j, "k", 1250, luMicrometers); }, R"({"k":12500.0})"},
      {[](TKvJson& j) { W::AddLength(j, "k", 1, static_cast<TLengthUnits>(5)); }, "Exception: Unknown length units!"},
      {[](TKvJson& j) { W::AddField(j, "k", 25000000, fuSquareMillimeters); }, R"({"k":2500.0})"},
      {[](TKvJson& j) { W::AddField(j, "k", 25000000, fuSquareCentimeters); }, R"({"k":25.0})"},
      {[](TKvJson& j) { W::AddField(j, "k", 10000000000, fuSquareMeters); }, R"({"k":1.0})"},
      {[](TKvJson& j) { W::AddField(j, "k", 6451600, fuSquareInches); }, R"({"k":1.0})"},
      {[](TKvJson& j) { W::AddField(j, "k", 929030400, fuSquareFeet); }, R"({"k":1.0})"},
      {[](TKvJson& j) { W::AddField(j, "k", 1, static_cast<TFieldUnits>(6)); }, "Exception: Unknown field units!"},
      {[](TKvJson& j) { W::AddTime(j, "k", 90, tuDefault); }, R"({"k":90.0})"},
      {[](TKvJson& j) { W::AddTime(j, "k", 90, tuSeconds); }, R"({"k":"90.00s"})"},
      {[](TKvJson& j) { W::AddTime(j, "k", 90, tuMinutes); }, R"({"k":"1.50m"})"},
      {[](TKvJson& j) { W::AddTime(j, "k", 90, tuHours); }, R"({"k":"0.0250h"})"},
      {[](TKvJson& j) { W::AddTime(j, "k", 43200, tuDays); }, R"({"k":"0.500000d"})"},
      {[](TKvJson& j) { W::AddTime(j, "k", 1, static_cast<TTimeUnits>(5)); }, "Exception: Unknown time units!"},
      {[](TKvJson& j) { W::AddPercent(j, "k", 15, puDefault); }, R"({"k":15})"},
      {[](TKvJson& j) { W::AddPercent(j, "k", 15, puPercent); }, R"({"k":"15.000000%"})"},
      {[](TKvJson& j) { W::AddPercent(j, "k", 1, static_cast<TPercentUnits>(2)); },
       "Exception: Unknown percentage units!"},
      {[](TKvJson& j) { W::AddAngle(j, "k", std::numbers::pi / 2, auDefault); }, R"({"k":1.5707963267948966})"},
      {[](TKvJson& j) { W::AddAngle(j, "k", std::numbers::pi / 2, auDegrees); }, R"({"k":"90.000000deg"})"},
      {[](TKvJson& j) { W::AddAngle(j, "k", std::numbers::pi / 2, auRadians); }, R"({"k":"1.570796rad"})"},
      {[](TKvJson& j) { W::AddAngle(j, "k", 1, static_cast<TAngleUnits>(3)); }, "Exception: Unknown angle units!"},
      {[](TKvJson& j) { W::AddPrice(j, "k", 3, pruDefault); }, R"({"k":3.0})"},
      {[](TKvJson& j) { W::AddWeight(j, "k", 1250, wuDefault); }, R"({"k":1250.0})"},
      {[](TKvJson& j) { W::AddWeight(j, "k", 1250, wuTons); }, R"({"k":"1.250t"})"},
      {[](TKvJson& j) { W::AddWeight(j, "k", 1250, wuKilograms); }, R"({"k":"1250kg"})"},
      {[](TKvJson& j) { W::AddWeight(j, "k", 12.4, wuKilograms); }, R"({"k":"12kg"})"},  // whole kilograms
      {[](TKvJson& j) { W::AddWeight(j, "k", 1.5, wuGrams); }, R"({"k":"1500g"})"},
      {[](TKvJson& j) { W::AddWeight(j, "k", 0.0025, wuMilligrams); }, R"({"k":"2500mg"})"},
      {[](TKvJson& j) { W::AddWeight(j, "k", 0.0283495, wuOunces); }, R"({"k":"1.000oz"})"},
      {[](TKvJson& j) { W::AddWeight(j, "k", 0.453592, wuPounds); }, R"({"k":"1.000lb"})"},
      {[](TKvJson& j) { W::AddWeight(j, "k", 907.18474, wuShortTons); }, R"({"k":"1.000sht"})"},
      {[](TKvJson& j) { W::AddWeight(j, "k", 6.35029, wuStones); }, R"({"k":"1.000st"})"},
      {[](TKvJson& j) { W::AddWeight(j, "k", 0.0311035, wuTroyOunces); }, R"({"k":"1.000toz"})"},
      {[](TKvJson& j) { W::AddWeight(j, "k", 1, static_cast<TWeightUnits>(10)); }, "Exception: Unknown weight units!"},
  };
  for (std::size_t i = 0; i < std::size(lCases); ++i) {
    // The cases are unnamed, so the index in the trace is what leads from a failure back to its
    // row.
    SCOPED_TRACE(i);
    EXPECT_EQ(Written(lCases[i].theWrite), lCases[i].theExpected);
  }
}

TEST(TJsonSettingsWriterTest, ColoursAreLowerCaseHexOrTheSpecialNames) {
  // The accepted numbers run from 0 to 0xFFFFFF, plus the two special values -1 and -2. The last
  // two rows lie just past each end: -3 is the next value below the special ones and 0x1000000 is
  // the first that needs a 25th bit.
  const std::pair<std::int32_t, const char*> lCases[] = {
      {0xFF8000, R"({"k":"#ff8000"})"},
      {0, R"({"k":"#000000"})"},
      {0xFFFFFF, R"({"k":"#ffffff"})"},
      {-1, R"({"k":"none"})"},
      {-2, R"({"k":"random"})"},
      {-3, "ERangeError: k: unknown special color value -3."},
      {0x1000000, "ERangeError: k: RGB color is outside the 24-bit range."},
  };
  // The init-capture copies the structured binding into an ordinary variable of the lambda, which
  // does not depend on the compiler accepting a direct capture of a binding.
  for (const auto& [lColor, lExpected] : lCases)
    EXPECT_EQ(Written([lColor = lColor](TKvJson& aJson) { W::AddColor(aJson, "k", lColor); }), lExpected);
  // The messages name the whole dotted path.
  EXPECT_EQ(Written([](TKvJson& aJson) { W::AddColor(aJson, "style.fill", -3); }),
            "ERangeError: style.fill: unknown special color value -3.");
  EXPECT_EQ(Written([](TKvJson& aJson) { W::AddColor(aJson, "style.fill", 0x1000000); }),
            "ERangeError: style.fill: RGB color is outside the 24-bit range.");
}

// Bit n of the mask stands for the enumerator with ordinal n. The mask is put together with
// oByLength first, yet oNone leads the array because the bits are visited by ordinal. Bit 0x80 has
// no identifier in the output and is left out without an error.
TEST(TJsonSettingsWriterTest, SetsAreWrittenAsIdentifiersInOrdinalOrder) {
  EXPECT_EQ(Written([](TKvJson& aJson) {
              W::AddSetSetting<TOrnament>(aJson, "k", std::uint8_t{(1u << oByLength) | (1u << oNone) | 0x80u});
            }),
            R"({"k":["oNone","oByLength"]})");
  // An empty set is still written, as an empty array, so the key is present and differs from a
  // setting that was not written.
  EXPECT_EQ(Written([](TKvJson& aJson) { W::AddSetSetting<TOrnament>(aJson, "k", 0u); }), R"({"k":[]})");
}

// The kind of a property, not its stored C++ type, selects the form. The int64 15 becomes
// "15.000000%" as a percentage, the double 1250.0 becomes 12.5 as a length in millimetres,
// 10000000000 becomes 1.0 as an area in square metres, and 1.5 becomes "1.50s" as a time. The
// pkOther entry and the null pointer are passed over.
TEST(TJsonSettingsWriterTest, GroupsWriteEachPropertyByItsKind) {
  const std::vector<std::shared_ptr<IKvProperty>> lProperties = {
      std::make_shared<TKvProperty>(TKvPropertyKind::pkText, "name", std::string("a/b")),
      std::make_shared<TKvProperty>(TKvPropertyKind::pkBoolean, "on", true),
      std::make_shared<TKvProperty>(TKvPropertyKind::pkInt64, "count", std::int64_t{7}),
      std::make_shared<TKvProperty>(TKvPropertyKind::pkFloat, "ratio", 0.5),
      std::make_shared<TKvProperty>(TKvPropertyKind::pkPercent, "share", std::int64_t{15}),
      std::make_shared<TKvProperty>(TKvPropertyKind::pkLength, "size", 1250.0),
      std::make_shared<TKvProperty>(TKvPropertyKind::pkField, "area", std::int64_t{10000000000}),
      std::make_shared<TKvProperty>(TKvPropertyKind::pkTime, "took", 1.5),
      std::make_shared<TKvProperty>(TKvPropertyKind::pkOther, "skipped", 1.0),
      nullptr,
  };
  TKvJson lJson = TKvJson::object();
  TKvJson& lGroup = W::AddGroup(lJson, "stats.run", lProperties);
  // AddGroup returns a reference to the object at the end of the path, not a copy; comparing
  // addresses proves that writes through the result land in lJson.
  EXPECT_EQ(&lGroup, &lJson["stats"]["run"]);
  EXPECT_EQ(TKvJsonText::ToText(lJson),
            R"({"stats":{"run":{"name":"a\/b","on":true,"count":7,"ratio":0.5,"share":"15.000000%",)"
            R"("size":12.5,"area":1.0,"took":"1.50s"}}})");

  // A value of another type, or one an integer kind cannot hold, is refused rather than wrapped.
  const std::shared_ptr<IKvProperty> lMismatches[] = {
      std::make_shared<TKvProperty>(TKvPropertyKind::pkText, "name", 1.0),
      std::make_shared<TKvProperty>(TKvPropertyKind::pkBoolean, "name", std::int64_t{1}),
      std::make_shared<TKvProperty>(TKvPropertyKind::pkLength, "name", std::string("12")),
      std::make_shared<TKvProperty>(TKvPropertyKind::pkPercent, "name", std::int64_t{3000000000}),
      std::make_shared<TKvProperty>(TKvPropertyKind::pkPercent, "name", 2147483648.0),
      std::make_shared<TKvProperty>(TKvPropertyKind::pkInt64, "name", std::numeric_limits<double>::quiet_NaN()),
      std::make_shared<TKvProperty>(TKvPropertyKind::pkField, "name", 9.3e18),
  };
  // The numeric rows test the limits before a conversion to an integer: 3000000000 and
  // 2147483648.0 exceed the 32-bit maximum 2147483647, 9.3e18 exceeds the 64-bit maximum of about
  // 9.22e18, and NaN compares with no limit at all. The message names the property but not the
  // group.
  for (const auto& lMismatch : lMismatches) {
    // A one-element array puts each mismatch in a group of its own, so an exception from one entry
    // cannot hide what the next would do.
    const std::shared_ptr<IKvProperty> lOne[] = {lMismatch};
    EXPECT_EQ(Written([&](TKvJson& aJson) { W::AddGroup(aJson, "g", lOne); }),
              "EArgumentException: name: the property's value does not match its kind.");
  }
  // The lowest 32-bit and 64-bit values are powers of two and therefore exact as doubles. They
  // must be accepted, so the lower limit of the range check is inclusive.
  const std::vector<std::shared_ptr<IKvProperty>> lEdges = {
      std::make_shared<TKvProperty>(TKvPropertyKind::pkPercent, "p", -2147483648.0),
      std::make_shared<TKvProperty>(TKvPropertyKind::pkInt64, "i", -9223372036854775808.0),
  };
  EXPECT_EQ(Written([&](TKvJson& aJson) { W::AddGroup(aJson, "g", lEdges); }),
            R"({"g":{"p":"-2147483648.000000%","i":-9223372036854775808}})");
}

// ---- Round trips ---------------------------------------------------------------------------------------

// aWrite into an empty object under "k", through the JSON text and back, then aRead of "k" rendered exactly
// (doubles with all 17 digits), or the exception.
template <typename TValue>
std::string WrittenAndReadBack(const std::function<void(TKvJson&)>& aWrite,
                               const std::function<bool(const TKvJson&, TValue&)>& aRead) {
  // Write, parse and read all run inside one Outcome, so an exception from any of the steps
  // becomes the result. A reader that returns false gives "absent", which keeps a missing value
  // apart from a zero that was really read.
  return Outcome([&] {
    TKvJson lJson = TKvJson::object();
    aWrite(lJson);
    // Going through text matters here: reading lJson directly would skip the number formatting and
    // string escaping that the round trip is meant to cover.
    const TKvJson lBack = TKvJsonText::Parse(TKvJsonText::ToText(lJson));
    TValue lValue{};
    if (!aRead(lBack, lValue)) return std::string("absent");
    // Seventeen significant digits identify a double, so equal texts from FloatToJsonText mean
    // equal values. The check is made at compile time for the type of the result.
    if constexpr (std::is_same_v<TValue, double>)
      return FloatToJsonText(lValue);
    else
      return Render(lValue);
  });
}

std::function<bool(const TKvJson&, double&)> BackDouble() {
  return [](const TKvJson& aJson, double& aValue) { return R::ReadSetting(aJson, "k", aValue); };
}
// TInteger is the type of the variable handed to ReadSetting, so each width is read back as itself
// and not through a wider integer that could hide a range error.
template <typename TInteger>
std::function<bool(const TKvJson&, TInteger&)> BackInteger() {
  return [](const TKvJson& aJson, TInteger& aValue) { return R::ReadSetting(aJson, "k", aValue); };
}
// The written length is a bare number without a suffix, so the reader has to be given the same
// unit as the writer. The unit is captured by value because the returned function outlives this
// call.
std::function<bool(const TKvJson&, std::int32_t&)> BackLength(TLengthUnits aUnits) {
  return [=](const TKvJson& aJson, std::int32_t& aValue) { return R::ReadLength(aJson, "k", aUnits, aValue); };
}

// What the writer puts out as a JSON number, the reader takes back to the same value.
TEST(TJsonSettingsWriterTest, WrittenNumbersReadBackEqual) {
  // Expected doubles go through the same formatter as the results, which keeps both sides of the
  // comparison in one notation.
  const auto lSame = [](double aValue) { return FloatToJsonText(aValue); };
  // The round trips run while this array is being initialised; the loop below merely compares
  // finished strings. The values are chosen for lossy paths: 5e-324 is the smallest positive
  // double, and 1237 becomes 1237 / 2540 inches, a fraction without an exact double, which must
  // still round to 1237. The 32-bit limits check that converting back does not overflow.
  const std::pair<std::string, std::string> lCases[] = {
      {WrittenAndReadBack<double>([](TKvJson& j) { W::AddSetting(j, "k", 0.1); }, BackDouble()), lSame(0.1)},
      {WrittenAndReadBack<double>([](TKvJson& j) { W::AddSetting(j, "k", 1.0 / 3); }, BackDouble()), lSame(1.0 / 3)},
      {WrittenAndReadBack<double>([](TKvJson& j) { W::AddSetting(j, "k", -1e300); }, BackDouble()), lSame(-1e300)},
      {WrittenAndReadBack<double>([](TKvJson& j) { W::AddSetting(j, "k", 5e-324); }, BackDouble()), lSame(5e-324)},
      {WrittenAndReadBack<double>([](TKvJson& j) { W::AddSetting(j, "k", 12.0); }, BackDouble()), lSame(12)},
      {WrittenAndReadBack<std::int32_t>([](TKvJson& j) { W::AddSetting(j, "k", std::int32_t{-2147483647 - 1}); },
                                        BackInteger<std::int32_t>()),
       "-2147483648"},
      {WrittenAndReadBack<std::uint32_t>([](TKvJson& j) { W::AddSetting(j, "k", std::uint32_t{4294967295u}); },
                                         BackInteger<std::uint32_t>()),
       "4294967295"},
      {WrittenAndReadBack<std::int64_t>(
           [](TKvJson& j) { W::AddSetting(j, "k", std::numeric_limits<std::int64_t>::min()); },
           BackInteger<std::int64_t>()),
       "-9223372036854775808"},
      {WrittenAndReadBack<std::uint64_t>(
           [](TKvJson& j) { W::AddSetting(j, "k", std::numeric_limits<std::uint64_t>::max()); },
           BackInteger<std::uint64_t>()),
       "18446744073709551615"},
      {WrittenAndReadBack<std::string>(
           [](TKvJson& j) { W::AddSetting(j, "k", "a/b \"q\" \\ \xC5\xBC"); },
           [](const TKvJson& aJson, std::string& aValue) { return R::ReadSetting(aJson, "k", aValue); }),
       Render(std::string("a/b \"q\" \\ \xC5\xBC"))},
      {WrittenAndReadBack<bool>([](TKvJson& j) { W::AddSetting(j, "k", true); },
                                [](const TKvJson& aJson, bool& aValue) { return R::ReadSetting(aJson, "k", aValue); }),
       "true"},
      // Lengths written as numbers in every unit come back to the same internal value, up to the range's ends.
      {WrittenAndReadBack<std::int32_t>([](TKvJson& j) { W::AddLength(j, "k", 1237, luDefault); },
                                        BackLength(luDefault)),
       "1237"},
      {WrittenAndReadBack<std::int32_t>([](TKvJson& j) { W::AddLength(j, "k", 1237, luMillimeters); },
                                        BackLength(luMillimeters)),
       "1237"},
      {WrittenAndReadBack<std::int32_t>([](TKvJson& j) { W::AddLength(j, "k", 1237, luCentimeters); },
                                        BackLength(luCentimeters)),
       "1237"},
      {WrittenAndReadBack<std::int32_t>([](TKvJson& j) { W::AddLength(j, "k", 1237, luInches); }, BackLength(luInches)),
       "1237"},
      {WrittenAndReadBack<std::int32_t>([](TKvJson& j) { W::AddLength(j, "k", 1237, luMicrometers); },
                                        BackLength(luMicrometers)),
       "1237"},
      {WrittenAndReadBack<std::int32_t>([](TKvJson& j) { W::AddLength(j, "k", 2147483647, luInches); },
                                        BackLength(luInches)),
       "2147483647"},
      {WrittenAndReadBack<std::int32_t>([](TKvJson& j) { W::AddLength(j, "k", -2147483648.0, luMicrometers); },
                                        BackLength(luMicrometers)),
       "-2147483648"},
      {WrittenAndReadBack<std::int32_t>([](TKvJson& j) { W::AddLength(j, "k", -1, luCentimeters); },
                                        BackLength(luCentimeters)),
       "-1"},
      {WrittenAndReadBack<double>(
           [](TKvJson& j) { W::AddTime(j, "k", 0.1, tuDefault); },
           [](const TKvJson& aJson, double& aValue) { return R::ReadTime(aJson, "k", tuDefault, aValue); }),
       lSame(0.1)},
      {WrittenAndReadBack<std::int32_t>(
           [](TKvJson& j) { W::AddPercent(j, "k", -3, puDefault); },
           [](const TKvJson& aJson, std::int32_t& aValue) { return R::ReadPercent(aJson, "k", puDefault, aValue); }),
       "-3"},
      {WrittenAndReadBack<double>(
           [](TKvJson& j) { W::AddAngle(j, "k", 0.3, auDefault); },
           [](const TKvJson& aJson, double& aValue) { return R::ReadAngle(aJson, "k", auDefault, aValue); }),
       lSame(0.3)},
      {WrittenAndReadBack<double>(
           [](TKvJson& j) { W::AddPrice(j, "k", 19.99, pruDefault); },
           [](const TKvJson& aJson, double& aValue) { return R::ReadPrice(aJson, "k", pruDefault, aValue); }),
       lSame(19.99)},
      {WrittenAndReadBack<double>(
           [](TKvJson& j) { W::AddWeight(j, "k", 1250.125, wuDefault); },
           [](const TKvJson& aJson, double& aValue) { return R::ReadWeight(aJson, "k", wuDefault, aValue); }),
       lSame(1250.125)},
  };
  for (std::size_t i = 0; i < std::size(lCases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lCases[i].first, lCases[i].second);
  }
}

TEST(TJsonSettingsWriterTest, WrittenColoursAndSetsReadBackEqual) {
  // The special values -1 and -2 travel as "none" and "random", so this also checks that the
  // reader maps these names back to the same numbers.
  for (const std::int32_t lColor : {0xFF8000, 0, 0xFFFFFF, -1, -2}) {
    EXPECT_EQ(WrittenAndReadBack<std::int32_t>(
                  [=](TKvJson& j) { W::AddColor(j, "k", lColor); },
                  [](const TKvJson& aJson, std::int32_t& aValue) { return R::ReadColor(aJson, "k", aValue); }),
              Render(lColor));
  }
  // The masks cover the empty set, a set with a gap and a run of adjacent bits. They are written
  // from eight bits and read into 32, so the expected value is widened before rendering.
  for (const std::uint8_t lSet : {0b000, 0b101, 0b111}) {
    EXPECT_EQ(WrittenAndReadBack<std::uint32_t>([=](TKvJson& j) { W::AddSetSetting<TOrnament>(j, "k", lSet); },
                                                [](const TKvJson& aJson, std::uint32_t& aValue) {
                                                  return R::ReadSetSetting<TOrnament>(aJson, "k", aValue);
                                                }),
              Render(std::uint32_t{lSet}));
  }
}

// Unit texts carry a fixed number of decimals; what the reader takes back lies within half a unit of the last
// printed digit of the written value (the tolerance is that half unit, converted into internal units).
TEST(TJsonSettingsWriterTest, WrittenUnitTextsReadBackWithinTheirPrintedPrecision) {
  // theValue and theTolerance are both in internal units: seconds, radians or kilograms. theRead
  // returns the same units whatever unit the text was printed in.
  struct TCase {
    std::function<void(TKvJson&, double)> theWrite;
    std::function<double(const TKvJson&)> theRead;
    double theValue;
    double theTolerance;
  };
  const auto lTime = [](TTimeUnits aUnits) {
    return [=](TKvJson& aJson, double aValue) { W::AddTime(aJson, "k", aValue, aUnits); };
  };
  const auto lAngle = [](TAngleUnits aUnits) {
    return [=](TKvJson& aJson, double aValue) { W::AddAngle(aJson, "k", aValue, aUnits); };
  };
  const auto lWeight = [](TWeightUnits aUnits) {
    return [=](TKvJson& aJson, double aValue) { W::AddWeight(aJson, "k", aValue, aUnits); };
  };
  // Read with a default unit that the suffix must override.
  const auto lSeconds = [](const TKvJson& aJson) {
    double lValue = 0;
    // EXPECT_TRUE is used because ASSERT_TRUE cannot stand in a lambda that returns a value; a
    // failed read goes on with 0. If the suffix of "1.50m" were ignored, tuDays would turn it into
    // 129600 seconds instead of 90.
    EXPECT_TRUE(R::ReadTime(aJson, "k", tuDays, lValue));
    return lValue;
  };
  const auto lRadians = [](const TKvJson& aJson) {
    double lValue = 0;
    // A reader that ignored the suffix would take "1.234568rad" as degrees and return about
    // 0.0215.
    EXPECT_TRUE(R::ReadAngle(aJson, "k", auDegrees, lValue));
    return lValue;
  };
  const auto lKilograms = [](const TKvJson& aJson) {
    double lValue = 0;
    // Taken as tons, "12kg" would come back as 12000, far outside the tolerance of half a
    // kilogram.
    EXPECT_TRUE(R::ReadWeight(aJson, "k", wuTons, lValue));
    return lValue;
  };
  // One degree in radians; it scales half a printed digit of a degree text to the radians in which
  // the result is compared.
  constexpr double lDegree = std::numbers::pi / 180;
  // A zero tolerance marks values that the fixed decimals can express exactly. For the others,
  // 100.123 s in minutes prints as "1.67m" and returns 100.2 s, within 0.005 * 60 = 0.3 s, and
  // 12.4 kg prints as "12kg", 0.4 away from its start and within 0.5.
  const TCase lCases[] = {
      {lTime(tuMinutes), lSeconds, 90, 0},  // "1.50m"
      {lTime(tuHours), lSeconds, 5400, 0},  // "1.5000h"
      {lTime(tuSeconds), lSeconds, 100.123, 0.005},
      {lTime(tuMinutes), lSeconds, 100.123, 0.005 * 60},
      {lTime(tuHours), lSeconds, 1000, 0.00005 * 3600},
      {lTime(tuDays), lSeconds, 1000, 0.0000005 * 86400},
      {lAngle(auDegrees), lRadians, std::numbers::pi / 4, 0},
      {lAngle(auDegrees), lRadians, 1, 0.0000005 * lDegree},
      {lAngle(auRadians), lRadians, 1.23456789, 0.0000005},
      {lWeight(wuMilligrams), lKilograms, 0.0000123456, 0.5 / 1000000},
      {lWeight(wuGrams), lKilograms, 1.23456, 0.5 / 1000},
      {lWeight(wuKilograms), lKilograms, 12.4, 0.5},
      {lWeight(wuTons), lKilograms, 1250, 0},  // "1.250t"
      {lWeight(wuTons), lKilograms, 1234.5678, 0.0005 * 1000},
      {lWeight(wuOunces), lKilograms, 1.2345, 0.0005 * 0.0283495},
      {lWeight(wuPounds), lKilograms, 1, 0.0005 * 0.453592},
      {lWeight(wuShortTons), lKilograms, 1234.5678, 0.0005 * 907.18474},
      {lWeight(wuStones), lKilograms, 12.345, 0.0005 * 6.35029},
      {lWeight(wuTroyOunces), lKilograms, 0.12345, 0.0005 * 0.0311035},
  };
  for (std::size_t i = 0; i < std::size(lCases); ++i) {
    TKvJson lJson = TKvJson::object();
    lCases[i].theWrite(lJson, lCases[i].theValue);
    SCOPED_TRACE(TKvJsonText::ToText(lJson));
    const double lBack = lCases[i].theRead(TKvJsonText::Parse(TKvJsonText::ToText(lJson)));
    // A value printed exactly comes back to the last bits of the double.
    EXPECT_NEAR(lBack, lCases[i].theValue, lCases[i].theTolerance + 1e-12 * std::abs(lCases[i].theValue));
  }
}

// A percentage read from input and written back as a percent text keeps its whole-percent value.
TEST(TJsonSettingsWriterTest, PercentagesReadAndWrittenBackKeepTheirValue) {
  // The inputs carry their own JSON quotes where they are strings, so the table mixes percent
  // texts with bare numbers. "12.5%" is read into an integer as 12, so the fraction is already
  // gone before anything is written.
  const std::pair<const char*, const char*> lCases[] = {
      {R"("15%")", "15.000000%"}, {R"("12.5%")", "12.000000%"}, {"-3", "-3.000000%"},
      {R"("0%")", "0.000000%"},   {"100", "100.000000%"},
  };
  for (const auto& [lInput, lText] : lCases) {
    SCOPED_TRACE(lInput);
    std::int32_t lRead = 0;
    // Doubled braces in the format string stand for literal ones: the input 100 gives {"p":100}.
    // puDefault applies to the bare numbers, which are taken as whole percents.
    ASSERT_TRUE(R::ReadPercent(TKvJsonText::Parse(fmt::format(R"({{"p":{}}})", lInput)), "p", puDefault, lRead));
    TKvJson lJson = TKvJson::object();
    W::AddPercent(lJson, "p", lRead, puPercent);
    EXPECT_EQ(lJson["p"], lText);
    std::int32_t lBack = 0;
    ASSERT_TRUE(R::ReadPercent(TKvJsonText::Parse(TKvJsonText::ToText(lJson)), "p", puDefault, lBack));
    // The comparison is with lRead, not with the input, because a fraction lost in the first read
    // cannot return; what must hold is that a second read changes nothing more.
    EXPECT_EQ(lBack, lRead);
  }
}

}  // namespace
