#include "uZrCodePage.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "uZrApplication.h"

namespace {

struct TLangInfo {
  const char* theSymbol;
  const char* theName;
  uint32_t theLCID;
};

// The language table. Codes are not unique (en, ko, no, sr): every lookup takes the first row. "en-gb" is written
// with a hyphen on purpose; lookups compare codes exactly.
constexpr std::array<TLangInfo, 124> LangInfos = {{
    {"af", "Afrikaans", 0x0436},
    {"sq", "Albanian", 0x041C},
    {"ar_sa", "Arabic (Saudi Arabia)", 0x0401},
    {"ar_iq", "Arabic (Iraq)", 0x0801},
    {"ar_eg", "Arabic (Egypt)", 0x0C01},
    {"ar_ly", "Arabic (Libya)", 0x1001},
    {"ar_dz", "Arabic (Algeria)", 0x1401},
    {"ar_ma", "Arabic (Morocco)", 0x1801},
    {"ar_tn", "Arabic (Tunisia)", 0x1C01},
    {"ar_om", "Arabic (Oman)", 0x2001},
    {"ar_ye", "Arabic (Yemen)", 0x2401},
    {"ar_sy", "Arabic (Syria)", 0x2801},
    {"ar_jo", "Arabic (Jordan)", 0x2C01},
    {"ar_lb", "Arabic (Lebanon)", 0x3001},
    {"ar_kw", "Arabic (Kuwait)", 0x3401},
    {"ar_ae", "Arabic (U.A.E.)", 0x3801},
    {"ar_bh", "Arabic (Bahrain)", 0x3C01},
    {"ar_qa", "Arabic (Qatar)", 0x4001},
    {"eu", "Basque", 0x042D},
    {"bg", "Bulgarian", 0x0402},
    {"be", "Belarusian", 0x0423},
    {"ca", "Catalan", 0x0403},
    {"zh_tw", "Chinese (Taiwan)", 0x0404},
    {"zh_cn", "Chinese (PRC)", 0x0804},
    {"zh_hk", "Chinese (Hong Kong SAR)", 0x0C04},
    {"zh_sg", "Chinese (Singapore)", 0x1004},
    {"hr", "Croatian", 0x101A},
    {"cs", "Czech", 0x0405},
    {"da", "Danish", 0x0406},
    {"nl", "Dutch (Standard)", 0x0413},
    {"nl_be", "Dutch (Belgium)", 0x0813},
    {"en", "English", 0x0409},
    {"en_us", "English (United States)", 0x0409},
    {"en-gb", "English (United Kingdom)", 0x0809},
    {"en_au", "English (Australia)", 0x0C09},
    {"en_ca", "English (Canada)", 0x1009},
    {"en_nz", "English (New Zealand)", 0x1409},
    {"en_ie", "English (Ireland)", 0x1809},
    {"en_za", "English (South Africa)", 0x1C09},
    {"en_jm", "English (Jamaica)", 0x2009},
    {"en", "English (Caribbean)", 0x2409},
    {"en_bz", "English (Belize)", 0x2809},
    {"en_tt", "English (Trinidad)", 0x2C09},
    {"et", "Estonian", 0x0425},
    {"fo", "Faeroese", 0x0438},
    {"fa", "Farsi", 0x0429},
    {"fi", "Finnish", 0x040B},
    {"fr", "French (Standard)", 0x040C},
    {"fr_be", "French (Belgium)", 0x080C},
    {"fr_ca", "French (Canada)", 0x0C0C},
    {"fr_ch", "French (Switzerland)", 0x100C},
    {"fr_lu", "French (Luxembourg)", 0x140C},
    {"gd", "Gaelic (Scotland)", 0x043C},
    {"ga", "Irish", 0x083C},
    {"de", "German (Standard)", 0x0407},
    {"de_ch", "German (Switzerland)", 0x0807},
    {"de_at", "German (Austria)", 0x0C07},
    {"de_lu", "German (Luxembourg)", 0x1007},
    {"de_li", "German (Liechtenstein)", 0x1407},
    {"el", "Greek", 0x0408},
    {"he", "Hebrew", 0x040D},
    {"hi", "Hindi", 0x0439},
    {"hu", "Hungarian", 0x040E},
    {"is", "Icelandic", 0x040F},
    {"id", "Indonesian", 0x0421},
    {"it", "Italian (Standard)", 0x0410},
    {"it_ch", "Italian (Switzerland)", 0x0810},
    {"ja", "Japanese", 0x0411},
    {"ko", "Korean", 0x0412},
    {"ko", "Korean (Johab)", 0x0812},
    {"lv", "Latvian", 0x0426},
    {"lt", "Lithuanian", 0x0427},
    {"mk", "Macedonian (FYROM)", 0x042F},
    {"ms", "Malaysian", 0x043E},
    {"mt", "Maltese", 0x043A},
    {"no", "Norwegian (Bokmal)", 0x0414},
    {"no", "Norwegian (Nynorsk)", 0x0814},
    {"pl", "Polish", 0x0415},
    {"pt_br", "Portuguese (Brazil)", 0x0416},
    {"pt", "Portuguese (Portugal)", 0x0816},
    {"rm", "Rhaeto-Romanic", 0x0417},
    {"ro", "Romanian", 0x0418},
    {"ro_mo", "Romanian (Republic of Moldova)", 0x0818},
    {"ru", "Russian", 0x0419},
    {"ru_mo", "Russian (Republic of Moldova)", 0x0819},
    {"sz", "Sami (Lappish)", 0x043B},
    {"sr", "Serbian (Cyrillic)", 0x0C1A},
    {"sr", "Serbian (Latin)", 0x081A},
    {"sk", "Slovak", 0x041B},
    {"sl", "Slovenian", 0x0424},
    {"sb", "Sorbian", 0x042E},
    {"es", "Spanish (Spain)", 0x040A},
    {"es_mx", "Spanish (Mexico)", 0x080A},
    {"es_gt", "Spanish (Guatemala)", 0x100A},
    {"es_cr", "Spanish (Costa Rica)", 0x140A},
    {"es_pa", "Spanish (Panama)", 0x180A},
    {"es_do", "Spanish (Dominican Republic)", 0x1C0A},
    {"es_ve", "Spanish (Venezuela)", 0x200A},
    {"es_co", "Spanish (Colombia)", 0x240A},
    {"es_pe", "Spanish (Peru)", 0x280A},
    {"es_ar", "Spanish (Argentina)", 0x2C0A},
    {"es_ec", "Spanish (Ecuador)", 0x300A},
    {"es_cl", "Spanish (Chile)", 0x340A},
    {"es_uy", "Spanish (Uruguay)", 0x380A},
    {"es_py", "Spanish (Paraguay)", 0x3C0A},
    {"es_bo", "Spanish (Bolivia)", 0x400A},
    {"es_sv", "Spanish (El Salvador)", 0x440A},
    {"es_hn", "Spanish (Honduras)", 0x480A},
    {"es_ni", "Spanish (Nicaragua)", 0x4C0A},
    {"es_pr", "Spanish (Puerto Rico)", 0x500A},
    {"sx", "Sutu", 0x0430},
    {"sv", "Swedish", 0x041D},
    {"sv_fi", "Swedish (Finland)", 0x081D},
    {"th", "Thai", 0x041E},
    {"ts", "Tsonga", 0x0431},
    {"tn", "Tswana", 0x0432},
    {"tr", "Turkish", 0x041F},
    {"uk", "Ukrainian", 0x0422},
    {"ur", "Urdu", 0x0420},
    {"ve", "Venda", 0x0433},
    {"vi", "Vietnamese", 0x042A},
    {"xh", "Xhosa", 0x0434},
    {"ji", "Yiddish", 0x043D},
    {"zu", "Zulu", 0x0435},
}};

struct TCharsetCodePage {
  uint8_t theCharset;
  uint32_t theCodePage;
};

// Windows character sets and their ANSI code pages. The symbol set (2) has none and is left out.
constexpr std::array<TCharsetCodePage, 15> CharsetCodePages = {{
    {0, 1252},    // ANSI
    {128, 932},   // Shift-JIS
    {129, 949},   // Hangul
    {130, 1361},  // Johab
    {134, 936},   // GB 2312
    {136, 950},   // Big5
    {161, 1253},  // Greek
    {162, 1254},  // Turkish
    {163, 1258},  // Vietnamese
    {177, 1255},  // Hebrew
    {178, 1256},  // Arabic
    {186, 1257},  // Baltic
    {204, 1251},  // Russian
    {222, 874},   // Thai
    {238, 1250},  // East Europe
}};

bool FindCharsetOfCodePage(uint32_t aCodePage, uint8_t& aCharset) {
  for (const auto& lEntry : CharsetCodePages) {
    if (lEntry.theCodePage == aCodePage) {
      aCharset = lEntry.theCharset;
      return true;
    }
  }
  return false;
}

struct TLangCodePage {
  uint16_t theId;
  uint16_t theCodePage;
};

// Locales whose ANSI code page differs from that of their primary language (script variants).
constexpr std::array<TLangCodePage, 10> LocaleCodePages = {{
    {0x0404, 950},   // Chinese (Taiwan)
    {0x0C04, 950},   // Chinese (Hong Kong SAR)
    {0x1404, 950},   // Chinese (Macao SAR)
    {0x0C1A, 1251},  // Serbian (Cyrillic)
    {0x1C1A, 1251},  // Serbian (Cyrillic, Bosnia and Herzegovina)
    {0x201A, 1251},  // Bosnian (Cyrillic)
    {0x281A, 1251},  // Serbian (Cyrillic, Serbia)
    {0x301A, 1251},  // Serbian (Cyrillic, Montenegro)
    {0x082C, 1251},  // Azeri (Cyrillic)
    {0x0843, 1251},  // Uzbek (Cyrillic)
}};

// ANSI code page of each primary language (the low 10 bits of a locale id). Languages whose locales are
// Unicode-only (Hindi, Armenian, Georgian, Maltese ...) have none and are left out.
constexpr std::array<TLangCodePage, 66> LanguageCodePages = {{
    {0x01, 1256},  // Arabic
    {0x02, 1251},  // Bulgarian
    {0x03, 1252},  // Catalan
    {0x04, 936},   // Chinese
    {0x05, 1250},  // Czech
    {0x06, 1252},  // Danish
    {0x07, 1252},  // German
    {0x08, 1253},  // Greek
    {0x09, 1252},  // English
    {0x0A, 1252},  // Spanish
    {0x0B, 1252},  // Finnish
    {0x0C, 1252},  // French
    {0x0D, 1255},  // Hebrew
    {0x0E, 1250},  // Hungarian
    {0x0F, 1252},  // Icelandic
    {0x10, 1252},  // Italian
    {0x11, 932},   // Japanese
    {0x12, 949},   // Korean
    {0x13, 1252},  // Dutch
    {0x14, 1252},  // Norwegian
    {0x15, 1250},  // Polish
    {0x16, 1252},  // Portuguese
    {0x17, 1252},  // Rhaeto-Romanic
    {0x18, 1250},  // Romanian
    {0x19, 1251},  // Russian
    {0x1A, 1250},  // Croatian, Serbian (Latin), Bosnian (Latin)
    {0x1B, 1250},  // Slovak
    {0x1C, 1250},  // Albanian
    {0x1D, 1252},  // Swedish
    {0x1E, 874},   // Thai
    {0x1F, 1254},  // Turkish
    {0x20, 1256},  // Urdu
    {0x21, 1252},  // Indonesian
    {0x22, 1251},  // Ukrainian
    {0x23, 1251},  // Belarusian
    {0x24, 1250},  // Slovenian
    {0x25, 1257},  // Estonian
    {0x26, 1257},  // Latvian
    {0x27, 1257},  // Lithuanian
    {0x29, 1256},  // Farsi
    {0x2A, 1258},  // Vietnamese
    {0x2C, 1254},  // Azeri (Latin)
    {0x2D, 1252},  // Basque
    {0x2E, 1252},  // Sorbian
    {0x2F, 1251},  // Macedonian
    {0x30, 1252},  // Sutu
    {0x31, 1252},  // Tsonga
    {0x32, 1252},  // Tswana
    {0x33, 1252},  // Venda
    {0x34, 1252},  // Xhosa
    {0x35, 1252},  // Zulu
    {0x36, 1252},  // Afrikaans
    {0x38, 1252},  // Faeroese
    {0x3B, 1252},  // Sami
    {0x3C, 1252},  // Gaelic, Irish
    {0x3D, 1255},  // Yiddish
    {0x3E, 1252},  // Malaysian
    {0x3F, 1251},  // Kazakh
    {0x40, 1251},  // Kyrgyz
    {0x41, 1252},  // Swahili
    {0x43, 1254},  // Uzbek (Latin)
    {0x44, 1251},  // Tatar
    {0x50, 1251},  // Mongolian
    {0x56, 1252},  // Galician
    {0x62, 1252},  // Frisian
    {0x6E, 1252},  // Luxembourgish
}};

// The ANSI code page of a locale id; 0 when the locale has none that we know.
uint32_t LocaleAnsiCodePage(uint32_t aLangId) {
  const uint32_t lLangId = aLangId & 0xFFFF;
  for (const auto& lEntry : LocaleCodePages) {
    if (lEntry.theId == lLangId) return lEntry.theCodePage;
  }
  const uint32_t lPrimary = lLangId & 0x3FF;
  for (const auto& lEntry : LanguageCodePages) {
    if (lEntry.theId == lPrimary) return lEntry.theCodePage;
  }
  return 0;
}

constexpr uint32_t CodePageUtf8 = 65001;
constexpr uint32_t DefaultAnsiCodePage = 1252;
constexpr char32_t ReplacementChar = 0xFFFD;

std::atomic<uint32_t> theAnsiCodePage{DefaultAnsiCodePage};

uint32_t ResolveCodePage(uint32_t aCodePage) { return aCodePage == 0 ? TZrCodePage::AnsiCodePage() : aCodePage; }

// Code pages whose bytes 0x00-0x7F are exactly ASCII in both directions, so ASCII text needs no converter.
bool IsAsciiCompatible(uint32_t aCodePage) {
  return aCodePage == CodePageUtf8 || aCodePage == 874 || aCodePage == 932 || aCodePage == 936 || aCodePage == 949 ||
         aCodePage == 950 || (aCodePage >= 1250 && aCodePage <= 1258) || aCodePage == 20127 ||
         (aCodePage >= 28591 && aCodePage <= 28605);
}

bool IsAscii(std::string_view aText) {
  for (const char lChar : aText) {
    if (static_cast<unsigned char>(lChar) >= 0x80) return false;
  }
  return true;
}

// The converter's name of a Windows code page number.
std::string IconvName(uint32_t aCodePage) {
  switch (aCodePage) {
    case CodePageUtf8: return "UTF-8";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 10000: return "MACINTOSH";
    case 20932: return "EUC-JP";
    case 51932: return "EUC-JP";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    case 28603: return "ISO-8859-13";
    case 28605: return "ISO-8859-15";
    default: break;
  }
  if (aCodePage >= 28591 && aCodePage <= 28599) return "ISO-8859-" + std::to_string(aCodePage - 28590);
  return "CP" + std::to_string(aCodePage);
}

// UTF-32 in host byte order: what the converters read and write on our side.
constexpr const char* Utf32Name = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";

// Idle converters of the process, by code page and direction. A descriptor keeps conversion state, so a
// conversion takes one for itself and gives it back afterwards. Descriptors stay open for the life of the
// process: opening one loads the code page's converter module, which is worth doing once.
class TConverterPool {
 public:
  // The reset converter, or nullptr with aError set to the errno of the failed open.
  iconv_t Take(uint32_t aCodePage, bool aToUnicode, int& aError) {
    std::lock_guard lGuard(theLock);
    for (auto lEntry = theIdle.begin(); lEntry != theIdle.end(); ++lEntry) {
      if (lEntry->theCodePage == aCodePage && lEntry->theToUnicode == aToUnicode) {
        iconv_t lHandle = lEntry->theHandle;
        theIdle.erase(lEntry);
        iconv(lHandle, nullptr, nullptr, nullptr, nullptr);
        return lHandle;
      }
    }
    const std::string lName = IconvName(aCodePage);
    iconv_t lHandle = aToUnicode ? iconv_open(Utf32Name, lName.c_str()) : iconv_open(lName.c_str(), Utf32Name);
    if (lHandle == reinterpret_cast<iconv_t>(-1)) {
      aError = errno;
      return nullptr;
    }
    return lHandle;
  }

  void Give(uint32_t aCodePage, bool aToUnicode, iconv_t aHandle) {
    std::lock_guard lGuard(theLock);
    if (theIdle.size() >= MaxIdle) {
      iconv_close(theIdle.front().theHandle);
      theIdle.erase(theIdle.begin());
    }
    theIdle.push_back({aCodePage, aToUnicode, aHandle});
  }

 private:
  struct TEntry {
    uint32_t theCodePage;
    bool theToUnicode;
    iconv_t theHandle;
  };
  static constexpr size_t MaxIdle = 32;
  std::mutex theLock;
  std::vector<TEntry> theIdle;
};

// Never destroyed: conversions may still run while other objects are destroyed at exit.
TConverterPool& Converters() {
  static TConverterPool* const thePool = new TConverterPool;
  return *thePool;
}

// A converter taken from the pool for one conversion.
class TConverter {
 public:
  TConverter(uint32_t aCodePage, bool aToUnicode)
      : theCodePage(aCodePage),
        theToUnicode(aToUnicode),
        theHandle(Converters().Take(aCodePage, aToUnicode, theError)) {}
  ~TConverter() {
    if (theHandle != nullptr) Converters().Give(theCodePage, theToUnicode, theHandle);
  }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  iconv_t Handle() const { return theHandle; }
  int Error() const { return theError; }

 private:
  uint32_t theCodePage;
  bool theToUnicode;
  int theError = 0;  // before theHandle: Take sets it
  iconv_t theHandle;
};

void LogToUnicodeFailure(int aError) {
  ZrApplication().Log().Error("TZrCodePage.CodePageToUnicode - Failed to convert with error 0x{:08x}",
                              static_cast<uint32_t>(aError));
}

// ---- UTF-8 and UTF-16 by hand: both are exact and need no converter.

void AppendUtf8(std::string& aOut, char32_t aChar) {
  if (aChar < 0x80) {
    aOut.push_back(static_cast<char>(aChar));
  } else if (aChar < 0x800) {
    aOut.push_back(static_cast<char>(0xC0 | (aChar >> 6)));
    aOut.push_back(static_cast<char>(0x80 | (aChar & 0x3F)));
  } else if (aChar < 0x10000) {
    aOut.push_back(static_cast<char>(0xE0 | (aChar >> 12)));
    aOut.push_back(static_cast<char>(0x80 | ((aChar >> 6) & 0x3F)));
    aOut.push_back(static_cast<char>(0x80 | (aChar & 0x3F)));
  } else {
    aOut.push_back(static_cast<char>(0xF0 | (aChar >> 18)));
    aOut.push_back(static_cast<char>(0x80 | ((aChar >> 12) & 0x3F)));
    aOut.push_back(static_cast<char>(0x80 | ((aChar >> 6) & 0x3F)));
    aOut.push_back(static_cast<char>(0x80 | (aChar & 0x3F)));
  }
}

void AppendUtf16(std::u16string& aOut, char32_t aChar) {
  if (aChar < 0x10000) {
    aOut.push_back(static_cast<char16_t>(aChar));
  } else {
    aChar -= 0x10000;
    aOut.push_back(static_cast<char16_t>(0xD800 + (aChar >> 10)));
    aOut.push_back(static_cast<char16_t>(0xDC00 + (aChar & 0x3FF)));
  }
}

// The code point at aPos, advancing aPos. An ill-formed sequence gives U+FFFD and advances past its maximal
// well-formed prefix (at least one byte), so each broken sequence is replaced once. aValid tells which it was.
char32_t NextUtf8(std::string_view aText, size_t& aPos, bool& aValid) {
  const auto lByte = [&](size_t aIndex) { return static_cast<unsigned char>(aText[aIndex]); };
  const unsigned char lLead = lByte(aPos);
  aValid = true;
  if (lLead < 0x80) {
    ++aPos;
    return lLead;
  }
  size_t lLength;
  char32_t lChar;
  unsigned char lLow = 0x80, lHigh = 0xBF;  // bounds of the second byte
  if (lLead >= 0xC2 && lLead <= 0xDF) {
    lLength = 2;
    lChar = lLead & 0x1F;
  } else if (lLead >= 0xE0 && lLead <= 0xEF) {
    lLength = 3;
    lChar = lLead & 0x0F;
    if (lLead == 0xE0) lLow = 0xA0;   // no overlong forms
    if (lLead == 0xED) lHigh = 0x9F;  // no surrogates
  } else if (lLead >= 0xF0 && lLead <= 0xF4) {
    lLength = 4;
    lChar = lLead & 0x07;
    if (lLead == 0xF0) lLow = 0x90;   // no overlong forms
    if (lLead == 0xF4) lHigh = 0x8F;  // nothing above U+10FFFF
  } else {
    ++aPos;
    aValid = false;
    return ReplacementChar;
  }
  size_t lIndex = aPos + 1;
  for (size_t lUnit = 1; lUnit < lLength; ++lUnit, ++lIndex) {
    const unsigned char lNext = lIndex < aText.size() ? lByte(lIndex) : 0;
    const unsigned char lMin = lUnit == 1 ? lLow : 0x80;
    const unsigned char lMax = lUnit == 1 ? lHigh : 0xBF;
    if (lIndex >= aText.size() || lNext < lMin || lNext > lMax) {
      aPos = lIndex;
      aValid = false;
      return ReplacementChar;
    }
    lChar = (lChar << 6) | (lNext & 0x3F);
  }
  aPos = lIndex;
  return lChar;
}

// The code point at aPos of UTF-16 text, advancing aPos; a lone surrogate gives U+FFFD.
char32_t NextUtf16(std::u16string_view aText, size_t& aPos, bool& aValid) {
  const char16_t lUnit = aText[aPos++];
  aValid = true;
  if (lUnit < 0xD800 || lUnit > 0xDFFF) return lUnit;
  if (lUnit <= 0xDBFF && aPos < aText.size() && aText[aPos] >= 0xDC00 && aText[aPos] <= 0xDFFF) {
    const char16_t lLow = aText[aPos++];
    return 0x10000 + ((static_cast<char32_t>(lUnit - 0xD800) << 10) | (lLow - 0xDC00));
  }
  aValid = false;
  return ReplacementChar;
}

std::u32string Utf8ToUtf32(std::string_view aText) {
  std::u32string lResult;
  lResult.reserve(aText.size());
  bool lValid;
  for (size_t lPos = 0; lPos < aText.size();) lResult.push_back(NextUtf8(aText, lPos, lValid));
  return lResult;
}

std::u32string Utf16ToUtf32(std::u16string_view aText) {
  std::u32string lResult;
  lResult.reserve(aText.size());
  bool lValid;
  for (size_t lPos = 0; lPos < aText.size();) lResult.push_back(NextUtf16(aText, lPos, lValid));
  return lResult;
}

std::string Utf32ToUtf8(std::u32string_view aText) {
  std::string lResult;
  lResult.reserve(aText.size());
  for (const char32_t lChar : aText) AppendUtf8(lResult, lChar);
  return lResult;
}

std::u16string Utf32ToUtf16(std::u32string_view aText) {
  std::u16string lResult;
  lResult.reserve(aText.size());
  for (const char32_t lChar : aText) AppendUtf16(lResult, lChar);
  return lResult;
}

// UTF-8 text with every ill-formed sequence replaced by U+FFFD; well-formed text is returned as it is.
std::string SanitizeUtf8(std::string_view aText) {
  std::string lResult;
  bool lValid;
  size_t lCopied = 0;  // aText[0, lCopied) is in lResult
  for (size_t lPos = 0; lPos < aText.size();) {
    if (static_cast<unsigned char>(aText[lPos]) < 0x80) {
      ++lPos;
      continue;
    }
    const size_t lStart = lPos;
    NextUtf8(aText, lPos, lValid);
    if (!lValid) {
      lResult.append(aText.substr(lCopied, lStart - lCopied));
      AppendUtf8(lResult, ReplacementChar);
      lCopied = lPos;
    }
  }
  if (lCopied == 0) return std::string(aText);
  lResult.append(aText.substr(lCopied));
  return lResult;
}

// ---- Conversions through the system converter.

// Runs the converter over the whole input and its final flush; aOnInvalid handles an input unit the
// converter refuses (aIncomplete: a sequence cut off at the end) and returns how many input bytes to skip.
// Returns 0, or the errno of a failure that the loop cannot deal with.
template <typename TOnInvalid>
int RunConverter(iconv_t aHandle, const char* aInput, size_t aInputSize, std::string& aOutput, size_t aGuess,
                 TOnInvalid aOnInvalid) {
  aOutput.resize(aGuess < 16 ? 16 : aGuess);
  char* lIn = const_cast<char*>(aInput);
  size_t lInLeft = aInputSize;
  size_t lUsed = 0;
  bool lFlushing = false;
  for (;;) {
    char* lOut = aOutput.data() + lUsed;
    size_t lOutLeft = aOutput.size() - lUsed;
    const size_t lResult = lFlushing ? iconv(aHandle, nullptr, nullptr, &lOut, &lOutLeft)
                                     : iconv(aHandle, &lIn, &lInLeft, &lOut, &lOutLeft);
    const int lError = errno;
    lUsed = static_cast<size_t>(lOut - aOutput.data());
    if (lResult != static_cast<size_t>(-1)) {
      if (lFlushing) break;
      lFlushing = true;  // all input taken: let stateful converters write what they hold back
      continue;
    }
    if (lError == E2BIG) {
      aOutput.resize(aOutput.size() * 2);
      continue;
    }
    if (lError != EILSEQ && lError != EINVAL) {
      aOutput.clear();
      return lError;
    }
    const size_t lSkip = aOnInvalid(aOutput, lUsed, lError == EINVAL);
    lIn += lSkip < lInLeft ? lSkip : lInLeft;
    lInLeft -= lSkip < lInLeft ? lSkip : lInLeft;
  }
  aOutput.resize(lUsed);
  return 0;
}

void AppendRaw(std::string& aOutput, size_t& aUsed, const void* aData, size_t aSize) {
  if (aOutput.size() < aUsed + aSize) aOutput.resize((aUsed + aSize) * 2);
  std::memcpy(aOutput.data() + aUsed, aData, aSize);
  aUsed += aSize;
}

// 8-bit text in a code page (0 = ANSI) to code points; false after logging when there is no converter.
// Bytes the code page does not define become U+FFFD.
bool DecodeBytes(uint32_t aCodePage, std::string_view aText, std::u32string& aResult) {
  const uint32_t lCodePage = ResolveCodePage(aCodePage);
  if (lCodePage == CodePageUtf8) {
    aResult = Utf8ToUtf32(aText);
    return true;
  }
  const TConverter lConverter(lCodePage, true);
  iconv_t lHandle = lConverter.Handle();
  if (lHandle == nullptr) {
    LogToUnicodeFailure(lConverter.Error());
    return false;
  }
  // Each byte that the code page does not define becomes U+FFFD; a sequence cut off at the end ends the text.
  const auto lReplace = [](std::string& aOutput, size_t& aUsed, bool aIncomplete) -> size_t {
    const char32_t lReplacement = ReplacementChar;
    AppendRaw(aOutput, aUsed, &lReplacement, sizeof(lReplacement));
    return aIncomplete ? SIZE_MAX : 1;
  };
  std::string lBuffer;
  const int lError =
      RunConverter(lHandle, aText.data(), aText.size(), lBuffer, (aText.size() + 4) * sizeof(char32_t), lReplace);
  if (lError != 0) {
    LogToUnicodeFailure(lError);
    return false;
  }
  aResult.resize(lBuffer.size() / sizeof(char32_t));
  std::memcpy(aResult.data(), lBuffer.data(), aResult.size() * sizeof(char32_t));
  return true;
}

// Code points to 8-bit text in a code page (0 = ANSI); false when there is no converter. A character that the
// code page cannot represent becomes its question mark.
bool EncodeChars(std::u32string_view aText, uint32_t aCodePage, std::string& aResult) {
  const uint32_t lCodePage = ResolveCodePage(aCodePage);
  if (lCodePage == CodePageUtf8) {
    aResult = Utf32ToUtf8(aText);
    return true;
  }
  const TConverter lConverter(lCodePage, false);
  iconv_t lHandle = lConverter.Handle();
  if (lHandle == nullptr) return false;
  // The question mark as the code page writes it (not 0x3F in every code page).
  const auto lQuestionMark = [lHandle](std::string& aOutput, size_t& aUsed, bool) -> size_t {
    char32_t lMark = U'?';
    char* lIn = reinterpret_cast<char*>(&lMark);
    size_t lInLeft = sizeof(lMark);
    char lBytes[16];
    char* lOut = lBytes;
    size_t lOutLeft = sizeof(lBytes);
    if (iconv(lHandle, &lIn, &lInLeft, &lOut, &lOutLeft) == static_cast<size_t>(-1)) {
      lBytes[0] = '?';
      lOut = lBytes + 1;
    }
    AppendRaw(aOutput, aUsed, lBytes, static_cast<size_t>(lOut - lBytes));
    return sizeof(char32_t);  // skips the one character
  };
  const int lError = RunConverter(lHandle, reinterpret_cast<const char*>(aText.data()), aText.size() * sizeof(char32_t),
                                  aResult, aText.size() + 16, lQuestionMark);
  return lError == 0;
}

// ---- Case mapping.

// Unicode case mapping that does not depend on the process's locale: the built-in C.UTF-8 locale of the C
// library. Without it only ASCII letters change.
locale_t UnicodeLocale() {
  static const locale_t theLocale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return theLocale;
}

char32_t UpperChar(char32_t aChar) {
  if (aChar < 0x80) return (aChar >= 'a' && aChar <= 'z') ? aChar - ('a' - 'A') : aChar;
  const locale_t lLocale = UnicodeLocale();
  if (lLocale == static_cast<locale_t>(nullptr)) return aChar;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(aChar), lLocale));
}

}  // namespace

// ---- Fields and tables.

void TZrCodePage::SetCharset(uint8_t aCharset) {
  theCharset = aCharset;
  const uint32_t lCodePage = CharsetToCodePage(aCharset);
  if (lCodePage != 0) theCodePage = lCodePage;
}

void TZrCodePage::SetCodePage(uint32_t aCodePage) {
  theCodePage = aCodePage;
  uint8_t lCharset;
  if (FindCharsetOfCodePage(aCodePage, lCharset)) theCharset = lCharset;
}

void TZrCodePage::SetLocale(uint32_t aLangId) {
  const uint32_t lCodePage = LocaleAnsiCodePage(aLangId);
  if (lCodePage != 0) SetCodePage(lCodePage);
}

uint8_t TZrCodePage::LocaleToCharset(uint32_t aLangId) {
  uint8_t lCharset;
  if (FindCharsetOfCodePage(LocaleAnsiCodePage(aLangId), lCharset)) return lCharset;
  return 1;
}

uint32_t TZrCodePage::CharsetToCodePage(uint8_t aCharset) {
  for (const auto& lEntry : CharsetCodePages) {
    if (lEntry.theCharset == aCharset) return lEntry.theCodePage;
  }
  return 0;
}

std::string TZrCodePage::LCIDToLangCode(uint32_t aLCID) {
  for (const auto& lInfo : LangInfos) {
    if (lInfo.theLCID == aLCID) return lInfo.theSymbol;
  }
  return {};
}

uint32_t TZrCodePage::LangCodeToLCID(std::string_view aLangCode) {
  for (const auto& lInfo : LangInfos) {
    if (aLangCode == lInfo.theSymbol) return lInfo.theLCID;
  }
  return 0;
}

std::string TZrCodePage::GetLangNameByLangCode(std::string_view aLangCode) {
  for (const auto& lInfo : LangInfos) {
    if (aLangCode == lInfo.theSymbol) return lInfo.theName;
  }
  return {};
}

std::string TZrCodePage::GetLangNameByLCID(uint32_t aLCID) {
  for (const auto& lInfo : LangInfos) {
    if (lInfo.theLCID == aLCID) return lInfo.theName;
  }
  return {};
}

uint32_t TZrCodePage::AnsiCodePage() { return theAnsiCodePage.load(std::memory_order_relaxed); }

// 0 would make code page 0 stand for itself; it restores the default instead.
void TZrCodePage::SetAnsiCodePage(uint32_t aCodePage) {
  theAnsiCodePage.store(aCodePage == 0 ? DefaultAnsiCodePage : aCodePage, std::memory_order_relaxed);
}

// ---- Conversions.

std::string TZrCodePage::WideStringToString(std::u16string_view aWideString) const {
  return WideStringToCodePage(aWideString, theCodePage);
}

std::string TZrCodePage::WideStringToCodePage(std::u16string_view aWideString, uint32_t aCodePage) {
  if (ResolveCodePage(aCodePage) == CodePageUtf8) return Utf16ToUtf8(aWideString);
  std::string lResult;
  if (!EncodeChars(Utf16ToUtf32(aWideString), aCodePage, lResult)) return {};
  return lResult;
}

std::u16string TZrCodePage::CodePageToUnicode(uint32_t aCodePage, std::string_view aString) {
  const uint32_t lCodePage = ResolveCodePage(aCodePage);
  if (lCodePage == CodePageUtf8 || (IsAsciiCompatible(lCodePage) && IsAscii(aString))) return Utf8ToUtf16(aString);
  std::u32string lChars;
  if (!DecodeBytes(lCodePage, aString, lChars)) return {};
  return Utf32ToUtf16(lChars);
}

std::u16string TZrCodePage::StringToWideString(std::string_view aString) const {
  return CodePageToUnicode(theCodePage, aString);
}

std::string TZrCodePage::ToAnsiString(std::string_view aString, uint32_t aSourceCP, uint32_t aTargetCP) {
  const uint32_t lSource = ResolveCodePage(aSourceCP);
  const uint32_t lTarget = ResolveCodePage(aTargetCP);
  if (IsAsciiCompatible(lSource) && IsAsciiCompatible(lTarget) && IsAscii(aString)) return std::string(aString);
  std::u32string lChars;
  if (!DecodeBytes(lSource, aString, lChars)) return {};
  std::string lResult;
  if (!EncodeChars(lChars, lTarget, lResult)) return {};
  return lResult;
}

std::string TZrCodePage::ToAnsiString(std::u16string_view aString, uint32_t aTargetCP) {
  return WideStringToCodePage(aString, aTargetCP);
}

std::u16string TZrCodePage::ToWideString(std::string_view aString, uint32_t aSourceCP) {
  return CodePageToUnicode(aSourceCP, aString);
}

std::string TZrCodePage::Utf8ToCodePage(std::string_view aUtf8, uint32_t aCodePage) {
  const uint32_t lCodePage = ResolveCodePage(aCodePage);
  if (lCodePage == CodePageUtf8) return SanitizeUtf8(aUtf8);
  if (IsAsciiCompatible(lCodePage) && IsAscii(aUtf8)) return std::string(aUtf8);
  std::string lResult;
  if (!EncodeChars(Utf8ToUtf32(aUtf8), lCodePage, lResult)) return {};
  return lResult;
}

std::string TZrCodePage::CodePageToUtf8(std::string_view aString, uint32_t aCodePage) {
  const uint32_t lCodePage = ResolveCodePage(aCodePage);
  if (lCodePage == CodePageUtf8) return SanitizeUtf8(aString);
  if (IsAsciiCompatible(lCodePage) && IsAscii(aString)) return std::string(aString);
  std::u32string lChars;
  if (!DecodeBytes(lCodePage, aString, lChars)) return {};
  return Utf32ToUtf8(lChars);
}

std::u16string TZrCodePage::Utf8ToUtf16(std::string_view aUtf8) {
  std::u16string lResult;
  lResult.reserve(aUtf8.size());
  bool lValid;
  for (size_t lPos = 0; lPos < aUtf8.size();) AppendUtf16(lResult, NextUtf8(aUtf8, lPos, lValid));
  return lResult;
}

std::string TZrCodePage::Utf16ToUtf8(std::u16string_view aUtf16) {
  std::string lResult;
  lResult.reserve(aUtf16.size());
  bool lValid;
  for (size_t lPos = 0; lPos < aUtf16.size();) AppendUtf8(lResult, NextUtf16(aUtf16, lPos, lValid));
  return lResult;
}

// Bytes that are not well-formed UTF-8 are kept as they are: changing case must not change anything else.
std::string TZrCodePage::UpperCase(std::string_view aString) {
  std::string lResult;
  lResult.reserve(aString.size());
  bool lValid;
  for (size_t lPos = 0; lPos < aString.size();) {
    const size_t lStart = lPos;
    const char32_t lChar = NextUtf8(aString, lPos, lValid);
    if (lValid) {
      AppendUtf8(lResult, UpperChar(lChar));
    } else {
      lResult.append(aString.substr(lStart, lPos - lStart));
    }
  }
  return lResult;
}

// Lone surrogates are kept as they are.
std::u16string TZrCodePage::UpperCase(std::u16string_view aString) {
  std::u16string lResult;
  lResult.reserve(aString.size());
  bool lValid;
  for (size_t lPos = 0; lPos < aString.size();) {
    const size_t lStart = lPos;
    const char32_t lChar = NextUtf16(aString, lPos, lValid);
    if (lValid) {
      AppendUtf16(lResult, UpperChar(lChar));
    } else {
      lResult.append(aString.substr(lStart, lPos - lStart));
    }
  }
  return lResult;
}
