/*
 * Checks the conversion between TKvJson values and JSON text in both directions. The writing tests
 * compare ToText, AppendText and FloatToJsonText with exact strings, so a change in digits,
 * escapes, member order or indentation fails here. The reading tests cover number kinds, the depth
 * limit and duplicate keys, and the round trip test joins both halves. Refused input must surface
 * as EConvertError, which several tests compare as one string of class name and message obtained
 * from Outcome.
 */
#include "Json/uKvJsonText.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/KvJsonTestSupport.h"

using namespace KvJsonTest;

namespace {

TEST(TKvJsonTextTest, FloatsHaveSeventeenDigitsAndAPointOrAnExponent) {
  // Seventeen significant digits decide the form: 1e16 has exactly 17 integer digits and stays
  // plain, while 1e17 needs 18 and switches to an exponent. Whole values gain ".0", so that 12
  // reads back as a float and not as an integer.
  const std::pair<double, const char*> lCases[] = {
      {0.1, "0.10000000000000001"},
      {12, "12.0"},
      {-12, "-12.0"},
      {0, "0.0"},
      {-0.0, "-0.0"},
      {12.5, "12.5"},
      {1e16, "10000000000000000.0"},
      {1e17, "1e+17"},
      {1e-7, "9.9999999999999995e-08"},
      {1250 / 100.0 / 25.4, "0.49212598425196852"},
  };
  for (const auto& [lValue, lText] : lCases) {
    EXPECT_EQ(FloatToJsonText(lValue), lText);
    EXPECT_EQ(TKvJsonText::ToText(TKvJson(lValue)), lText);
  }
  // FloatToJsonText itself accepts infinities; ToText is the one that refuses them.
  EXPECT_EQ(FloatToJsonText(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(FloatToJsonText(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(TKvJsonTextTest, NumbersReadBackToTheSameValue) {
  // Seventeen significant digits are enough to restore any finite double exactly, hence the strict
  // comparison, even for 5e-324, the smallest positive one.
  for (double lValue : {0.1, 1.0 / 3, 2.0 / 3 * 1e300, 5e-324, -123456.789, 0.49212598425196852}) {
    const TKvJson lBack = TKvJsonText::Parse(TKvJsonText::ToText(TKvJson(lValue)));
    ASSERT_TRUE(lBack.is_number_float());
    EXPECT_EQ(lBack.get<double>(), lValue);
  }
}

TEST(TKvJsonTextTest, IntegersAreWrittenExactly) {
  // Both limits lie beyond 2^53, so a detour through double could not keep every digit.
  EXPECT_EQ(TKvJsonText::ToText(TKvJson(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(TKvJsonText::ToText(TKvJson(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
  EXPECT_EQ(TKvJsonText::ToText(TKvJson(0)), "0");
}

TEST(TKvJsonTextTest, StringsEscapeQuotesBackslashesSlashesAndControls) {
  // The explicit lengths matter for embedded zeros: "nul\0x" with length 5 keeps the zero and the
  // x, where a plain C string would end after "nul".
  const std::pair<std::string, const char*> lCases[] = {
      {"a/b", R"("a\/b")"},
      {"//", R"("\/\/")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\dir", R"("C:\\dir")"},
      {"a\nb\tc\rd\be\ff", R"("a\nb\tc\rd\be\ff")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x7f", "\"\x7f\""},
      {"\xC5\xBC\xC3\xB3\xC5\x82w \xE6\xBC\xA2 \xF0\x9F\x98\x80",  // UTF-8 stays as it is
       "\"\xC5\xBC\xC3\xB3\xC5\x82w \xE6\xBC\xA2 \xF0\x9F\x98\x80\""},
  };
  for (const auto& [lValue, lText] : lCases) EXPECT_EQ(TKvJsonText::ToText(TKvJson(lValue)), lText);
  // Member names are strings as well.
  TKvJson lObject = TKvJson::object();
  lObject["a/b"] = 1;
  EXPECT_EQ(TKvJsonText::ToText(lObject), R"({"a\/b":1})");
}

TEST(TKvJsonTextTest, ValuesWithoutAJsonTextAreRefused) {
  // In order: a sequence cut short, a wrong continuation byte, an overlong form, a surrogate, a
  // code point above U+10FFFF and a byte that UTF-8 never uses.
  const std::string lInvalidUtf8[] = {"\xC3", "\xC3(", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"};
  for (const std::string& lText : lInvalidUtf8)
    EXPECT_EQ(Outcome([&] { return TKvJsonText::ToText(TKvJson(lText)); }),
              "EConvertError: A JSON string holds text that is not valid UTF-8.");
  // The bad number sits inside an array, so the refusal has to come through from a nested value.
  TKvJson lArray = TKvJson::array({1, std::numeric_limits<double>::quiet_NaN()});
  EXPECT_EQ(Outcome([&] { return TKvJsonText::ToText(lArray); }), "EConvertError: The number nan has no JSON text.");
  EXPECT_EQ(Outcome([] { return TKvJsonText::ToText(TKvJson(-std::numeric_limits<double>::infinity())); }),
            "EConvertError: The number -inf has no JSON text.");
  EXPECT_EQ(Outcome([] {
              return TKvJsonText::ToText(TKvJson::binary({1, 2}));
            }),
            "EConvertError: A binary or discarded value has no JSON text.");
}

TEST(TKvJsonTextTest, ObjectsKeepTheirMemberOrderCompactOrPretty) {
  // The keys are deliberately not in alphabetical order; a container that sorts its members would
  // fail here.
  const TKvJson lJson = TKvJsonText::Parse(R"({"z":1,"a":[true,null,{}],"m":{"y":"t","b":[]},"e":2.0})");
  EXPECT_EQ(TKvJsonText::ToText(lJson), R"({"z":1,"a":[true,null,{}],"m":{"y":"t","b":[]},"e":2.0})");
  EXPECT_EQ(TKvJsonText::ToText(lJson, true),
            "{\n"
            "  \"z\": 1,\n"
            "  \"a\": [\n"
            "    true,\n"
            "    null,\n"
            "    {}\n"
            "  ],\n"
            "  \"m\": {\n"
            "    \"y\": \"t\",\n"
            "    \"b\": []\n"
            "  },\n"
            "  \"e\": 2.0\n"
            "}");
  // AppendText must add to what the string already holds, not replace it.
  std::string lText = "x=";
  TKvJsonText::AppendText(lText, TKvJson::array({1}));
  EXPECT_EQ(lText, "x=[1]");
}

TEST(TKvJsonTextTest, ParseKeepsIntegerAndFloatTokensApart) {
  EXPECT_TRUE(TKvJsonText::Parse("3").is_number_integer());
  EXPECT_TRUE(TKvJsonText::Parse("3.0").is_number_float());
  EXPECT_TRUE(TKvJsonText::Parse("1e3").is_number_float());
  EXPECT_TRUE(TKvJsonText::Parse("-0").is_number_integer());
  const std::string lBroken = Outcome([] { return TKvJsonText::ToText(TKvJsonText::Parse(R"({"a":})")); });
  // Finding the prefix at position 0 is a "starts with" test, which leaves the rest of the message
  // open.
  EXPECT_EQ(lBroken.rfind("EConvertError: ", 0), 0u) << lBroken;
  // 1e999 is valid JSON grammar but exceeds the range of a double.
  const std::string lOverflow = Outcome([] { return TKvJsonText::ToText(TKvJsonText::Parse("1e999")); });
  EXPECT_EQ(lOverflow.rfind("EConvertError: ", 0), 0u) << lOverflow;
}

}  // namespace

TEST(TKvJsonTextTest, DeeplyNestedTextIsRefusedInsteadOfExhaustingTheStack) {
  const auto lNested = [](int aDepth) { return std::string(aDepth, '[') + std::string(aDepth, ']'); };
  EXPECT_NO_THROW(TKvJsonText::Parse(lNested(TKvJsonText::MaxDepth)));
  // One level past the limit checks the exact boundary; 200000 levels would strain a parser that
  // recurses without a bound.
  for (const int lDepth : {TKvJsonText::MaxDepth + 1, 200000}) {
    try {
      TKvJsonText::Parse(lNested(lDepth));
      ADD_FAILURE() << lDepth << " levels accepted";
    } catch (const EConvertError& lError) {
      EXPECT_STREQ(lError.what(), "JSON text nested deeper than 512 levels.");
    }
  }
  EXPECT_THROW(TKvJsonText::Parse("{\"a\":" + lNested(600) + "}"), EConvertError);
}

TEST(TKvJsonTextTest, AKeyGivenTwiceInAnObjectIsRefusedWithItsPath) {
  struct TCase {
    const char* theText;
    const char* theExpected;
  };
  // Paths use zero-based indexes: in "m[1][0].x.y" the second element of m holds an array whose
  // first object has x, and y repeats there. A root array starts the path with its index.
  const TCase lCases[] = {
      {R"({"a": 1, "a": 2})", "a: duplicate key."},
      {R"({"pieces": [{"id": 1}, {"id": 2, "quantity": 1, "shape": {}, "quantity": 3}]})",
       "pieces[1].quantity: duplicate key."},
      {R"({"m": [[0, 1], [{"x": {"y": 1, "y": 2}}]]})", "m[1][0].x.y: duplicate key."},
      {R"([{}, {"b": 1, "b": 1}])", "[1].b: duplicate key."},
      // Equal keys in different objects, and an array holding the same value twice, are no duplicates.
      {R"({"a": {"k": 1}, "b": {"k": 1}, "c": [1, 1], "k": 0})", "ok"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theText);
    std::string lOutcome = "ok";
    try {
      TKvJsonText::Parse(lCase.theText);
    } catch (const EConvertError& lError) {
      lOutcome = lError.what();
    }
    EXPECT_EQ(lOutcome, lCase.theExpected);
  }
  // A caller that answers the fault itself gets the last value and the first duplicate's message.
  std::string lDuplicate = "stale";
  // The second "c" comes before the second "a" in the text, so b.c is the one reported although a
  // is repeated too.
  EXPECT_EQ(TKvJsonText::Parse(R"({"a": 1, "b": {"c": 1, "c": 2}, "a": 3})", lDuplicate),
            TKvJsonText::Parse(R"({"a": 3, "b": {"c": 2}})"));
  EXPECT_EQ(lDuplicate, "b.c: duplicate key.");
  // The string still holds the previous message, so this call must clear it.
  EXPECT_NO_THROW(TKvJsonText::Parse(R"({"a": 1})", lDuplicate));
  EXPECT_EQ(lDuplicate, "");
}
