// JSON text of the system: the JSON value type (member order kept), parsing, and the one serialiser that every
// JSON output goes through (17 significant digits, ".0" on whole numbers, "/" written as "\/").
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// A JSON value. Objects keep their members in insertion order; numbers keep the integer/float distinction of
// their text (5 is an integer, 5.0 and 1e3 are floats).
using TKvJson = nlohmann::ordered_json;

// A double in general format with 17 significant digits and "." as decimal point; ".0" is appended when the
// text has neither a point nor an exponent and the number is finite (12 gives "12.0", 0.1 gives
// "0.10000000000000001"). Non-finite numbers give "inf", "-inf" or "nan".
std::string FloatToJsonText(double aValue);

class TKvJsonText {
 public:
  TKvJsonText() = delete;

  // Arrays and objects nested deeper than this are refused.
  static constexpr int MaxDepth = 512;

  // Parses a JSON text; malformed text, text nested deeper than MaxDepth or an object with a key twice raises
  // EConvertError with the parser's message or the one of ParseNested.
  static TKvJson Parse(std::string_view aText);
  // As Parse, except that a key given twice keeps its last value; the message of the first such key is left in
  // aDuplicateKey (empty when there is none), for a caller that answers it itself.
  static TKvJson Parse(std::string_view aText, std::string& aDuplicateKey);
  // Parses a JSON text whose arrays and objects may nest aMaxDepth levels: a deeper one calls aTooDeep, which
  // raises the caller's error. An object that names a key a second time calls aDuplicateKey with
  // "pieces[3].shape.vertLength: duplicate key." (the path of the key from the document's root), which raises the
  // caller's error, or returns to keep the last value; without aDuplicateKey EConvertError with that message is
  // raised. The parser's own errors pass on as nlohmann::json exceptions. Linear in the length of the text.
  static TKvJson ParseNested(std::string_view aText, int aMaxDepth, const std::function<void()>& aTooDeep,
                             const std::function<void(const std::string&)>& aDuplicateKey = nullptr);

  // The JSON text of aValue: compact, or with aPretty one member or element per line indented by two blanks.
  // Integers are written exactly, floats by FloatToJsonText; strings escape '"', '\', '/' and control
  // characters and keep other UTF-8 as it is. A non-finite number, a string that is not valid UTF-8 or a
  // binary value raise EConvertError: none of them has a JSON text.
  static std::string ToText(const TKvJson& aValue, bool aPretty = false);
  // Appends the text of aValue to aText.
  static void AppendText(std::string& aText, const TKvJson& aValue, bool aPretty = false);
};
