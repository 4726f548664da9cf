#include "Json/uKvJsonText.h"

#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "uZrExceptions.h"

std::string FloatToJsonText(double aValue) {
  // fmt formats independently of the locale, so the decimal point is always ".".
  std::string lText = fmt::format("{:.17g}", aValue);
  if (std::isfinite(aValue) && lText.find_first_of(".eE") == std::string::npos) lText += ".0";
  return lText;
}

namespace {

// The reader of a whole document that refuses texts nested too deep and objects that name a key twice while it
// reads them (the library keeps the last value of a repeated key and drops the others without a word). A parser
// callback would do the same, but removes discarded values by a pass over the enclosing array at the end of every
// object: quadratic in the length of a long list.
class TCheckedReader : public nlohmann::detail::json_sax_dom_parser<TKvJson> {
 public:
  using TBase = nlohmann::detail::json_sax_dom_parser<TKvJson>;
  TCheckedReader(TKvJson& aResult, int aMaxDepth, const std::function<void()>& aTooDeep,
                 const std::function<void(const std::string&)>& aDuplicateKey)
      : TBase(aResult, true), theMaxDepth(aMaxDepth), theTooDeep(aTooDeep), theDuplicateKey(aDuplicateKey) {}

  bool null() {
    Element();
    return TBase::null();
  }
  bool boolean(bool aValue) {
    Element();
    return TBase::boolean(aValue);
  }
  bool number_integer(TKvJson::number_integer_t aValue) {
    Element();
    return TBase::number_integer(aValue);
  }
  bool number_unsigned(TKvJson::number_unsigned_t aValue) {
    Element();
    return TBase::number_unsigned(aValue);
  }
  bool number_float(TKvJson::number_float_t aValue, const TKvJson::string_t& aText) {
    Element();
    return TBase::number_float(aValue, aText);
  }
  bool string(TKvJson::string_t& aValue) {
    Element();
    return TBase::string(aValue);
  }
  bool binary(TKvJson::binary_t& aValue) {
    Element();
    return TBase::binary(aValue);
  }
  bool key(TKvJson::string_t& aKey) {
    TLevel& lObject = theLevels.back();
    if (!lObject.theKeys.insert(aKey).second) {
      const std::string lPlace = Place();
      theDuplicateKey(fmt::format("{}{}{}: duplicate key.", lPlace, lPlace.empty() ? "" : ".", aKey));
    }
    lObject.theKey = aKey;
    return TBase::key(aKey);
  }
  bool start_object(std::size_t aElements) {
    Open(true);
    return TBase::start_object(aElements);
  }
  bool end_object() {
    Close();
    return TBase::end_object();
  }
  bool start_array(std::size_t aElements) {
    Open(false);
    return TBase::start_array(aElements);
  }
  bool end_array() {
    Close();
    return TBase::end_array();
  }

 private:
  // An open object or array: the keys of the object so far and the member being read, or the number of the
  // array's elements so far.
  struct TLevel {
    bool theObject = false;
    std::unordered_set<std::string> theKeys;
    std::string theKey;
    std::size_t theCount = 0;
  };

  // A value begins: in an array it is the next element.
  void Element() {
    if (!theLevels.empty() && !theLevels.back().theObject) ++theLevels.back().theCount;
  }
  void Open(bool aObject) {
    if (static_cast<int>(theLevels.size()) >= theMaxDepth) theTooDeep();
    Element();
    theLevels.emplace_back();
    theLevels.back().theObject = aObject;
  }
  void Close() { theLevels.pop_back(); }
  // The path of the innermost open object from the document's root: "pieces[3].shape", empty for the root.
  std::string Place() const {
    std::string lPlace;
    for (std::size_t i = 0; i + 1 < theLevels.size(); ++i) {
      const TLevel& lLevel = theLevels[i];
      if (!lLevel.theObject)
        lPlace += fmt::format("[{}]", lLevel.theCount - 1);
      else if (lPlace.empty())
        lPlace = lLevel.theKey;
      else
        lPlace += "." + lLevel.theKey;
    }
    return lPlace;
  }

  std::vector<TLevel> theLevels;
  int theMaxDepth;
  const std::function<void()>& theTooDeep;
  const std::function<void(const std::string&)>& theDuplicateKey;
};

void RaiseDuplicateKey(const std::string& aMessage) { throw EConvertError(aMessage); }

}  // namespace

TKvJson TKvJsonText::ParseNested(std::string_view aText, int aMaxDepth, const std::function<void()>& aTooDeep,
                                 const std::function<void(const std::string&)>& aDuplicateKey) {
  TKvJson lResult;
  const std::function<void(const std::string&)> lDuplicateKey = aDuplicateKey ? aDuplicateKey : RaiseDuplicateKey;
  TCheckedReader lReader(lResult, aMaxDepth, aTooDeep, lDuplicateKey);
  TKvJson::sax_parse(aText, &lReader);
  return lResult;
}

namespace {

TKvJson ParseChecked(std::string_view aText, const std::function<void(const std::string&)>& aDuplicateKey) {
  // Deeper texts are refused while they are read: the writer and the readers walk values recursively.
  try {
    return TKvJsonText::ParseNested(
        aText, TKvJsonText::MaxDepth,
        [] { throw EConvertError(fmt::format("JSON text nested deeper than {} levels.", TKvJsonText::MaxDepth)); },
        aDuplicateKey);
  } catch (const nlohmann::json::exception& lError) {
    throw EConvertError(lError.what());
  }
}

}  // namespace

TKvJson TKvJsonText::Parse(std::string_view aText) { return ParseChecked(aText, nullptr); }

TKvJson TKvJsonText::Parse(std::string_view aText, std::string& aDuplicateKey) {
  aDuplicateKey.clear();
  return ParseChecked(aText, [&](const std::string& aMessage) {
    if (aDuplicateKey.empty()) aDuplicateKey = aMessage;
  });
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
