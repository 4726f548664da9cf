// Conversions between Unicode and legacy 8-bit code pages, and the tables of character sets, code pages
// and languages. Text inside the program is UTF-8; UTF-16 appears only where a format needs it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TZrCodePage {
 public:
  TZrCodePage() = default;  // character set 1 (default), code page 0 (the ANSI code page)

  uint8_t Charset() const { return theCharset; }
  // Stores it; when the character set is known, CodePage becomes its ANSI code page.
  void SetCharset(uint8_t aCharset);
  uint32_t CodePage() const { return theCodePage; }
  // Stores it; when the code page is known, Charset becomes its character set.
  void SetCodePage(uint32_t aCodePage);
  // Both fields from the locale's ANSI code page; an unknown locale leaves them unchanged.
  void SetLocale(uint32_t aLangId);

  static uint8_t LocaleToCharset(uint32_t aLangId);     // 1 when unknown
  static uint32_t CharsetToCodePage(uint8_t aCharset);  // 0 when unknown
  static std::string LCIDToLangCode(uint32_t aLCID);
  static uint32_t LangCodeToLCID(std::string_view aLangCode);
  static std::string GetLangNameByLangCode(std::string_view aLangCode);
  static std::string GetLangNameByLCID(uint32_t aLCID);

  // The code page that code page 0 stands for (the system's ANSI code page); 1252 unless set.
  static uint32_t AnsiCodePage();
  static void SetAnsiCodePage(uint32_t aCodePage);

  std::string WideStringToString(std::u16string_view aWideString) const;
  static std::string WideStringToCodePage(std::u16string_view aWideString, uint32_t aCodePage);
  static std::u16string CodePageToUnicode(uint32_t aCodePage, std::string_view aString);
  std::u16string StringToWideString(std::string_view aString) const;
  static std::string ToAnsiString(std::string_view aString, uint32_t aSourceCP, uint32_t aTargetCP);
  static std::string ToAnsiString(std::u16string_view aString, uint32_t aTargetCP);
  static std::u16string ToWideString(std::string_view aString, uint32_t aSourceCP);

  // UTF-8 (the program's own text) to and from a code page; code page 65001 is UTF-8 itself.
  static std::string Utf8ToCodePage(std::string_view aUtf8, uint32_t aCodePage);
  static std::string CodePageToUtf8(std::string_view aString, uint32_t aCodePage);
  static std::u16string Utf8ToUtf16(std::string_view aUtf8);
  static std::string Utf16ToUtf8(std::u16string_view aUtf16);

  // Upper case of a UTF-8 text (every letter Unicode knows a capital of).
  static std::string UpperCase(std::string_view aString);
  static std::u16string UpperCase(std::u16string_view aString);

 private:
  uint8_t theCharset = 1;
  uint32_t theCodePage = 0;
};
