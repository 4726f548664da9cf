/*
 * Converts text to and from its backslash-escaped form and joins and splits command lines built on
 * it. Unescaped decodes for both ZrUnescapeString and ZrSplitEscapedParams; its cases must mirror
 * the switch in ZrEscapeString, or the round trip breaks.
 */
#include "uZrStrings.h"

#include <fmt/format.h>

#include "uZrExceptions.h"

namespace {

// Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 letters
// would split parameters.
bool IsBlank(char aChar) { return static_cast<unsigned char>(aChar) <= 32; }

// The character that an escape sequence "\" + aCode stands for, at aText[aPos] (the byte after the backslash).
char Unescaped(std::string_view aText, std::size_t aPos) {
  if (aPos >= aText.size()) throw EConvertError("Unknow escape character: \\!");
  switch (aText[aPos]) {
    case '\\': return '\\';
    case '"': return '"';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: break;
  }
  throw EConvertError(fmt::format("Unknow escape character: \\{}!", aText[aPos]));
}

}  // namespace

std::string ZrEscapeString(std::string_view aText) {
  std::string lResult;
  lResult.reserve(aText.size() + 8);
  for (char lChar : aText) {
    switch (lChar) {
      case '\\': lResult += "\\\\"; break;
      case '"': lResult += "\\\""; break;
      case '\n': lResult += "\\n"; break;
      case '\r': lResult += "\\r"; break;
      case '\t': lResult += "\\t"; break;
      default: lResult += lChar; break;
    }
  }
  return lResult;
}

std::string ZrUnescapeString(std::string_view aText) {
  std::string lResult;
  lResult.reserve(aText.size());
  for (std::size_t i = 0; i < aText.size(); ++i) {
    if (aText[i] != '\\') {
      lResult += aText[i];
      continue;
    }
    lResult += Unescaped(aText, i + 1);
    // Steps over the code character, so that the second backslash of a pair does not start another
    // escape.
    ++i;
  }
  return lResult;
}

std::string ZrJoinEscapedParams(const std::vector<std::string>& aParams) {
  std::string lResult;
  for (const std::string& lParam : aParams) {
    // An empty parameter still adds two quotes, so lResult is empty only before the first one.
    if (!lResult.empty()) lResult += ' ';
    lResult += '"';
    lResult += ZrEscapeString(lParam);
    lResult += '"';
  }
  return lResult;
}

std::vector<std::string> ZrSplitEscapedParams(std::string_view aText) {
  std::vector<std::string> lParams;
  std::size_t i = 0;
  while (true) {
    while (i < aText.size() && IsBlank(aText[i])) ++i;
    if (i >= aText.size()) break;
    std::string lParam;
    bool lInQuotes = false;
    // Quotes may open and close inside a parameter: a"b c"d gives "ab cd", and a bare "" gives an
    // empty parameter.
    for (; i < aText.size(); ++i) {
      const char lChar = aText[i];
      if (!lInQuotes && IsBlank(lChar)) break;
      if (lChar == '"') {
        lInQuotes = !lInQuotes;
      } else if (lChar == '\\') {
        lParam += Unescaped(aText, i + 1);
        ++i;
      } else {
        lParam += lChar;
      }
    }
    if (lInQuotes) throw EConvertError("Unterminated quote in command line!");
    lParams.push_back(std::move(lParam));
  }
  return lParams;
}
