#include "uKvJsonText.h"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "uZrExceptions.h"

std::string FloatToJsonText(double aValue) {
  // fmt formats independently of the locale, so the decimal point is always ".".
  std::string lText = fmt::format("{:.17g}", aValue);
  if (std::isfinite(aValue) && lText.find_first_of(".eE") == std::string::npos) lText += ".0";
  return lText;
}

namespace {

// The reader of a whole document that refuses texts nested too deep while it reads them. A parser callback would
// do the same, but removes discarded values by a pass over the enclosing array at the end of every object:
// quadratic in the length of a long list.
class TDepthLimitedReader : public nlohmann::detail::json_sax_dom_parser<TKvJson> {
 public:
  using TBase = nlohmann::detail::json_sax_dom_parser<TKvJson>;
  TDepthLimitedReader(TKvJson& aResult, int aMaxDepth, const std::function<void()>& aTooDeep)
      : TBase(aResult, true), theMaxDepth(aMaxDepth), theTooDeep(aTooDeep) {}

  bool start_object(std::size_t aElements) {
    Open();
    return TBase::start_object(aElements);
  }
  bool end_object() {
    --theDepth;
    return TBase::end_object();
  }
  bool start_array(std::size_t aElements) {
    Open();
    return TBase::start_array(aElements);
  }
  bool end_array() {
    --theDepth;
    return TBase::end_array();
  }

 private:
  void Open() {
    if (theDepth >= theMaxDepth) theTooDeep();
    ++theDepth;
  }

  int theDepth = 0;
  int theMaxDepth;
  const std::function<void()>& theTooDeep;
};

}  // namespace

TKvJson TKvJsonText::ParseNested(std::string_view aText, int aMaxDepth, const std::function<void()>& aTooDeep) {
  TKvJson lResult;
  TDepthLimitedReader lReader(lResult, aMaxDepth, aTooDeep);
  TKvJson::sax_parse(aText, &lReader);
  return lResult;
}

TKvJson TKvJsonText::Parse(std::string_view aText) {
  // Deeper texts are refused while they are read: the writer and the readers walk values recursively.
  try {
    return ParseNested(aText, MaxDepth,
                       [] { throw EConvertError(fmt::format("JSON text nested deeper than {} levels.", MaxDepth)); });
  } catch (const nlohmann::json::exception& lError) {
    throw EConvertError(lError.what());
  }
}

namespace {

// Length of the UTF-8 sequence that starts at aText[aPos], or 0 when it is not a valid one (overlong forms,
// surrogates and code points above U+10FFFF are refused).
std::size_t Utf8SequenceLength(std::string_view aText, std::size_t aPos) {
  const auto lByte = [&](std::size_t aIndex) { return static_cast<unsigned char>(aText[aIndex]); };
  const unsigned char lLead = lByte(aPos);
  std::size_t lLength;
  std::uint32_t lCode;
  if (lLead < 0x80) return 1;
  if (lLead >= 0xC2 && lLead <= 0xDF) {
    lLength = 2;
    lCode = lLead & 0x1F;
  } else if (lLead >= 0xE0 && lLead <= 0xEF) {
    lLength = 3;
    lCode = lLead & 0x0F;
  } else if (lLead >= 0xF0 && lLead <= 0xF4) {
    lLength = 4;
    lCode = lLead & 0x07;
  } else {
    return 0;
  }
  if (aPos + lLength > aText.size()) return 0;
  for (std::size_t i = 1; i < lLength; ++i) {
    const unsigned char lNext = lByte(aPos + i);
    if ((lNext & 0xC0) != 0x80) return 0;
    lCode = (lCode << 6) | (lNext & 0x3F);
  }
  if (lLength == 3 && (lCode < 0x800 || (lCode >= 0xD800 && lCode <= 0xDFFF))) return 0;
  if (lLength == 4 && (lCode < 0x10000 || lCode > 0x10FFFF)) return 0;
  return lLength;
}

void AppendString(std::string& aText, std::string_view aValue) {
  aText += '"';
  for (std::size_t i = 0; i < aValue.size();) {
    const char lChar = aValue[i];
    switch (lChar) {
      case '"': aText += "\\\""; break;
      case '\\': aText += "\\\\"; break;
      case '/': aText += "\\/"; break;
      case '\b': aText += "\\b"; break;
      case '\f': aText += "\\f"; break;
      case '\n': aText += "\\n"; break;
      case '\r': aText += "\\r"; break;
      case '\t': aText += "\\t"; break;
      default:
        if (static_cast<unsigned char>(lChar) < 0x20) {
          aText += fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(lChar)));
        } else {
          const std::size_t lLength = Utf8SequenceLength(aValue, i);
          if (lLength == 0) throw EConvertError("A JSON string holds text that is not valid UTF-8.");
          aText.append(aValue.substr(i, lLength));
          i += lLength;
          continue;
        }
    }
    ++i;
  }
  aText += '"';
}

void AppendNewLine(std::string& aText, bool aPretty, int aDepth) {
  if (!aPretty) return;
  aText += '\n';
  aText.append(static_cast<std::size_t>(aDepth) * 2, ' ');
}

void AppendValue(std::string& aText, const TKvJson& aValue, bool aPretty, int aDepth) {
  switch (aValue.type()) {
    case TKvJson::value_t::null: aText += "null"; return;
    case TKvJson::value_t::boolean: aText += aValue.get<bool>() ? "true" : "false"; return;
    case TKvJson::value_t::number_integer: aText += fmt::format("{}", aValue.get<std::int64_t>()); return;
    case TKvJson::value_t::number_unsigned: aText += fmt::format("{}", aValue.get<std::uint64_t>()); return;
    case TKvJson::value_t::number_float: {
      const double lValue = aValue.get<double>();
      if (!std::isfinite(lValue))
        throw EConvertError(fmt::format("The number {} has no JSON text.", FloatToJsonText(lValue)));
      aText += FloatToJsonText(lValue);
      return;
    }
    case TKvJson::value_t::string: AppendString(aText, aValue.get_ref<const std::string&>()); return;
    case TKvJson::value_t::array: {
      aText += '[';
      bool lFirst = true;
      for (const TKvJson& lElement : aValue) {
        if (!lFirst) aText += ',';
        lFirst = false;
        AppendNewLine(aText, aPretty, aDepth + 1);
        AppendValue(aText, lElement, aPretty, aDepth + 1);
      }
      if (!lFirst) AppendNewLine(aText, aPretty, aDepth);
      aText += ']';
      return;
    }
    case TKvJson::value_t::object: {
      aText += '{';
      bool lFirst = true;
      for (const auto& [lName, lMember] : aValue.items()) {
        if (!lFirst) aText += ',';
        lFirst = false;
        AppendNewLine(aText, aPretty, aDepth + 1);
        AppendString(aText, lName);
        aText += aPretty ? ": " : ":";
        AppendValue(aText, lMember, aPretty, aDepth + 1);
      }
      if (!lFirst) AppendNewLine(aText, aPretty, aDepth);
      aText += '}';
      return;
    }
    case TKvJson::value_t::binary:
    case TKvJson::value_t::discarded: break;
  }
  throw EConvertError("A binary or discarded value has no JSON text.");
}

}  // namespace

void TKvJsonText::AppendText(std::string& aText, const TKvJson& aValue, bool aPretty) {
  AppendValue(aText, aValue, aPretty, 0);
}

std::string TKvJsonText::ToText(const TKvJson& aValue, bool aPretty) {
  std::string lText;
  AppendValue(lText, aValue, aPretty, 0);
  return lText;
}
