/*
 * Checks the JSON that the settings writer produces, mostly by writing into an empty object and
 * comparing the whole text, so that key order, number format and escaping count too. Dotted paths
 * and replacement come first, then plain values, units, colours, sets and property groups. The
 * last test sends written values through text and the reader, which ties the two classes to the
 * same units and suffixes.
 */
#include "uKvJsonWriter.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "KvJsonTestSupport.h"
#include "uICommon.h"
#include "uKvJsonReader.h"

using namespace KvJsonTest;

namespace {

using W = TJsonSettingsWriter;
using R = TJsonSettingsReader;

// The JSON text of one write into an empty object, or the exception it raised.
std::string Written(const std::function<void(TKvJson&)>& aWrite) {
  // An exception leaves through Outcome as text, so one string comparison covers both success and
  // failure.
  return Outcome([&] {
    TKvJson lJson = TKvJson::object();
    aWrite(lJson);
    return TKvJsonText::ToText(lJson);
  });
}

TEST(TJsonSettingsWriterTest, PathsCreateAndReuseObjects) {
  TKvJson lJson = TKvJson::object();
  W::AddSetting(lJson, "a.b.c", 1);
  W::AddSetting(lJson, "a.b.d", 2);
  W::AddSetting(lJson, "a.e", "x");
  EXPECT_EQ(TKvJsonText::ToText(lJson), R"({"a":{"b":{"c":1,"d":2},"e":"x"}})");

  // The first write makes "a" a number, and the path of the second needs an object there. The
  // writer refuses instead of replacing the number.
  EXPECT_EQ(Written([](TKvJson& aJson) {
              W::AddSetting(aJson, "a", 5);
              W::AddSetting(aJson, "a.b", 6);
            }),
            "Exception: Expected object, but found something else!");
  EXPECT_EQ(Written([](TKvJson& aJson) { W::AddSetting(aJson, "", 6); }), "Exception: Something wrong with the path!");
  TKvJson lNumber = 5;
  EXPECT_EQ(Outcome([&] {
              W::AddSetting(lNumber, "k", 6);
              return std::string("written");
            }),
            "Exception: Expected object, but found something else!");
  // A null root is turned into an object on the first write, unlike the number above, which is
  // rejected.
  TKvJson lNull;
  W::AddSetting(lNull, "k", 6);
  EXPECT_EQ(TKvJsonText::ToText(lNull), R"({"k":6})");
}

TEST(TJsonSettingsWriterTest, ASecondWriteOfAKeyReplacesTheValueInItsPlace) {
  TKvJson lJson = TKvJson::object();
  W::AddSetting(lJson, "a", 1);
  W::AddSetting(lJson, "b", 2);
  W::AddSetting(lJson, "a", "again");
  W::AddSetting(lJson, "g.x", 1);
  W::AddSetting(lJson, "g", true);  // an object is replaced as well
  EXPECT_EQ(TKvJsonText::ToText(lJson), R"({"a":"again","b":2,"g":true})");
  // AddJsonPair takes the key as it is and skips the write for an empty key or a missing value. A
  // JSON null is a value, though, so "d" appears while "c" does not.
  AddJsonPair(lJson, "b", TKvJson(3));
  AddJsonPair(lJson, "", TKvJson(4));
  AddJsonPair(lJson, "c", std::nullopt);
  AddJsonPair(lJson, "d", TKvJson());
  EXPECT_EQ(TKvJsonText::ToText(lJson), R"({"a":"again","b":3,"g":true,"d":null})");
}

TEST(TJsonSettingsWriterTest, PlainSettingsKeepTheirKind) {
  EXPECT_EQ(Written([](TKvJson& aJson) {
              W::AddSetting(aJson, "i", std::int32_t{-5});
              W::AddSetting(aJson, "u", std::uint32_t{4294967295u});
              // The lowest 64-bit value is built by subtraction, because 9223372036854775808
              // without its sign does not fit a signed 64-bit literal.
              W::AddSetting(aJson, "l", std::int64_t{-9223372036854775807 - 1});
              W::AddSetting(aJson, "q", std::uint64_t{18446744073709551615u});
              // A floating-point value keeps its ".0" when it is whole, so it stays distinct from
              // an integer in the text.
              W::AddSetting(aJson, "d", 12.0);
              // Seventeen significant digits are enough to get the same double back, at the price
              // of showing 0.1 as 0.10000000000000001.
              W::AddSetting(aJson, "p", 0.1);
              // A literal must end up as text. A plain pointer converts to bool more readily than
              // to a string class, so overloads for bool and std::string_view alone would write
              // true here.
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
  struct TCase {
    std::function<void(TKvJson&)> theWrite;
    const char* theExpected;
  };
  // Internal lengths are hundredths of a millimetre, so 1250 is 12.5 mm, and areas are their
  // squares: 10000 units to a square millimetre, 2540 * 2540 = 6451600 to a square inch. Time is
  // held in seconds, angles in radians and weight in kilograms. Lengths and areas are written as
  // bare numbers, so the reader has to know the unit. The other kinds become text with a suffix
  // and a fixed number of decimals, unless the unit is the default. The casts give a number past
  // the last unit, which must raise an error.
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
    // Adds the row's index to a failure message, as the rows have no names.
    SCOPED_TRACE(i);
    EXPECT_EQ(Written(lCases[i].theWrite), lCases[i].theExpected);
  }
}

TEST(TJsonSettingsWriterTest, ColoursAreLowerCaseHexOrTheSpecialNames) {
  // Values from 0 to 0xFFFFFF are colours, padded to six digits. Only -1 and -2 have a special
  // name, and the neighbours on both sides, -3 and 0x1000000, must fail with the key in the
  // message.
  const std::pair<std::int32_t, const char*> lCases[] = {
      {0xFF8000, R"({"k":"#ff8000"})"},
      {0, R"({"k":"#000000"})"},
      {0xFFFFFF, R"({"k":"#ffffff"})"},
      {-1, R"({"k":"none"})"},
      {-2, R"({"k":"random"})"},
      {-3, "ERangeError: k: unknown special color value -3."},
      {0x1000000, "ERangeError: k: RGB color is outside the 24-bit range."},
  };
  for (const auto& [lColor, lExpected] : lCases)
    EXPECT_EQ(Written([lColor](TKvJson& aJson) { W::AddColor(aJson, "k", lColor); }), lExpected);
}

TEST(TJsonSettingsWriterTest, SetsAreWrittenAsIdentifiersInOrdinalOrder) {
  EXPECT_EQ(Written([](TKvJson& aJson) {
              // Bit n stands for the enum value n. Bit 7 has no TOrnament value and is dropped
              // silently, and oNone comes out first although it is combined second.
              W::AddSetSetting<TOrnament>(aJson, "k", std::uint8_t{(1u << oByLength) | (1u << oNone) | 0x80u});
            }),
            R"({"k":["oNone","oByLength"]})");
  // An empty set is still written, as an empty array, so it can be told from a key that was never
  // set.
  EXPECT_EQ(Written([](TKvJson& aJson) { W::AddSetSetting<TOrnament>(aJson, "k", 0u); }), R"({"k":[]})");
}

TEST(TJsonSettingsWriterTest, GroupsWriteEachPropertyByItsKind) {
  // The kind, not the type of the stored value, decides the format: share and count both hold an
  // std::int64_t, but only share gets a percent sign. Lengths come out in millimetres, areas in
  // square metres (10000000000 gives 1.0) and times in seconds. An entry of kind pkOther and a
  // null pointer are passed over.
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
  // The returned reference must be the object inside the document, not a copy, so that a caller
  // can go on adding to the group.
  EXPECT_EQ(&lGroup, &lJson["stats"]["run"]);
  EXPECT_EQ(TKvJsonText::ToText(lJson),
            R"({"stats":{"run":{"name":"a\/b","on":true,"count":7,"ratio":0.5,"share":"15.000000%",)"
            R"("size":12.5,"area":1.0,"took":"1.50s"}}})");

  // The kind promises text but the value is a double, which must raise an error naming the
  // property.
  const std::vector<std::shared_ptr<IKvProperty>> lMismatch = {
      std::make_shared<TKvProperty>(TKvPropertyKind::pkText, "name", 1.0)};
  EXPECT_EQ(Written([&](TKvJson& aJson) { W::AddGroup(aJson, "g", lMismatch); }),
            "EArgumentException: name: the property's value does not match its kind.");
}

// What the writer puts out the reader takes back: numbers exactly, unit texts within their printed precision.
TEST(TJsonSettingsWriterTest, WrittenValuesReadBack) {
  TKvJson lJson = TKvJson::object();
  W::AddLength(lJson, "l.mm", 1237, luMillimeters);
  W::AddLength(lJson, "l.cm", 1237, luCentimeters);
  W::AddLength(lJson, "l.in", 1237, luInches);
  W::AddLength(lJson, "l.um", 1237, luMicrometers);
  W::AddTime(lJson, "t.m", 90, tuMinutes);
  W::AddTime(lJson, "t.h", 5400, tuHours);
  W::AddTime(lJson, "t.n", 0.1, tuDefault);
  W::AddPercent(lJson, "p.t", 15, puPercent);
  W::AddPercent(lJson, "p.n", -3, puDefault);
  W::AddAngle(lJson, "a.d", std::numbers::pi / 4, auDegrees);
  W::AddAngle(lJson, "a.n", 0.3, auDefault);
  W::AddWeight(lJson, "w.t", 1250, wuTons);
  W::AddWeight(lJson, "w.lb", 1, wuPounds);
  W::AddColor(lJson, "c", 0xFF8000);
  W::AddSetting(lJson, "d", 0.1);
  // Going through text makes the printed precision part of the check.
  const TKvJson lBack = TKvJsonText::Parse(TKvJsonText::ToText(lJson));

  const std::pair<const char*, TLengthUnits> lLengths[] = {
      {"l.mm", luMillimeters}, {"l.cm", luCentimeters}, {"l.in", luInches}, {"l.um", luMicrometers}};
  // A length is stored without its unit, so each key must be read with the unit it was written in.
  // 1237 is 12.37 mm and must survive the division and the rounding back to an integer in all four
  // units.
  for (const auto& [lKey, lUnits] : lLengths) {
    std::int32_t lLength = 0;
    ASSERT_TRUE(R::ReadLength(lBack, lKey, lUnits, lLength));
    EXPECT_EQ(lLength, 1237) << lKey;
  }
  double lSeconds = 0;
  // The suffix in the text decides the unit here: "1.50m" is read as 90 seconds although the
  // default is passed. The result variable is reused for the next reads, so a read that finds
  // nothing has to end the test before a leftover value is compared.
  ASSERT_TRUE(R::ReadTime(lBack, "t.m", tuDefault, lSeconds));
  EXPECT_DOUBLE_EQ(lSeconds, 90);
  ASSERT_TRUE(R::ReadTime(lBack, "t.h", tuDefault, lSeconds));
  EXPECT_DOUBLE_EQ(lSeconds, 5400);
  ASSERT_TRUE(R::ReadTime(lBack, "t.n", tuDefault, lSeconds));
  // Written as a bare number with full precision, so equality is exact here, unlike for the texts
  // with a suffix.
  EXPECT_EQ(lSeconds, 0.1);
  std::int32_t lPercent = 0;
  ASSERT_TRUE(R::ReadPercent(lBack, "p.t", puDefault, lPercent));
  EXPECT_EQ(lPercent, 15);
  ASSERT_TRUE(R::ReadPercent(lBack, "p.n", puDefault, lPercent));
  EXPECT_EQ(lPercent, -3);
  double lRadians = 0;
  ASSERT_TRUE(R::ReadAngle(lBack, "a.d", auDefault, lRadians));
  // The text has six decimals of a degree, so the tolerance is one millionth of a degree,
  // converted to radians.
  EXPECT_NEAR(lRadians, std::numbers::pi / 4, 1e-6 * std::numbers::pi / 180);
  ASSERT_TRUE(R::ReadAngle(lBack, "a.n", auDefault, lRadians));
  EXPECT_EQ(lRadians, 0.3);
  double lKg = 0;
  ASSERT_TRUE(R::ReadWeight(lBack, "w.t", wuDefault, lKg));
  EXPECT_DOUBLE_EQ(lKg, 1250);
  ASSERT_TRUE(R::ReadWeight(lBack, "w.lb", wuDefault, lKg));
  // One kilogram is about 2.2046 lb and is printed as "2.205lb". Three decimals can be off by half
  // a thousandth of a pound, and the factor turns that into kilograms.
  EXPECT_NEAR(lKg, 1, 0.0005 * 0.453592);
  std::int32_t lColor = 0;
  ASSERT_TRUE(R::ReadColor(lBack, "c", lColor));
  EXPECT_EQ(lColor, 0xFF8000);
  double lDouble = 0;
  ASSERT_TRUE(R::ReadSetting(lBack, "d", lDouble));
  EXPECT_EQ(lDouble, 0.1);
  std::uint8_t lSet = 0;
  TKvJson lSetJson = TKvJson::object();
  // Bits 0 and 2 are set with a gap between them, so a mix-up of position and ordinal would show.
  W::AddSetSetting<TOrnament>(lSetJson, "k", std::uint8_t{0b101});
  ASSERT_TRUE(R::ReadSetSetting<TOrnament>(lSetJson, "k", lSet));
  EXPECT_EQ(lSet, 0b101);
}

}  // namespace
