#include "uZrCodePage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/ZrCodecTestSupport.h"

namespace {

using ZrCodecTest::TZrLogCapture;

// Restores the ANSI code page that a test changes.
class TAnsiCodePageGuard {
 public:
  TAnsiCodePageGuard() : thePrevious(TZrCodePage::AnsiCodePage()) {}
  ~TAnsiCodePageGuard() { TZrCodePage::SetAnsiCodePage(thePrevious); }

 private:
  uint32_t thePrevious;
};

const std::string Replacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

TEST(TZrCodePageTest, LanguageTableLookupsTakeTheFirstRowAndCompareCodesExactly) {
  struct TCase {
    const char* theCode;
    uint32_t theLCID;
  };
  const TCase lCases[] = {
      {"en", 0x0409},    {"en-gb", 0x0809}, {"en_GB", 0},   {"en_gb", 0},   {"EN", 0},
      {"ko", 0x0412},    {"no", 0x0414},    {"sr", 0x0C1A}, {"af", 0x0436}, {"zu", 0x0435},
      {"es_pr", 0x500A}, {"ji", 0x043D},    {"", 0},        {"xx", 0},
  };
  for (const auto& lCase : lCases)
    EXPECT_EQ(TZrCodePage::LangCodeToLCID(lCase.theCode), lCase.theLCID) << lCase.theCode;

  EXPECT_EQ(TZrCodePage::GetLangNameByLCID(0x0409), "English");
  EXPECT_EQ(TZrCodePage::GetLangNameByLCID(0x2409), "English (Caribbean)");
  EXPECT_EQ(TZrCodePage::GetLangNameByLCID(0x0812), "Korean (Johab)");
  EXPECT_EQ(TZrCodePage::GetLangNameByLCID(0x1234), "");
  EXPECT_EQ(TZrCodePage::LCIDToLangCode(0x0809), "en-gb");
  EXPECT_EQ(TZrCodePage::LCIDToLangCode(0x2409), "en");
  EXPECT_EQ(TZrCodePage::LCIDToLangCode(0x081A), "sr");
  EXPECT_EQ(TZrCodePage::LCIDToLangCode(0x1234), "");
  EXPECT_EQ(TZrCodePage::GetLangNameByLangCode("no"), "Norwegian (Bokmal)");
  EXPECT_EQ(TZrCodePage::GetLangNameByLangCode("sr"), "Serbian (Cyrillic)");
  EXPECT_EQ(TZrCodePage::GetLangNameByLangCode("mk"), "Macedonian (FYROM)");
  EXPECT_EQ(TZrCodePage::GetLangNameByLangCode("Mk"), "");
}

TEST(TZrCodePageTest, CharsetsAndCodePagesFollowEachOtherWhenKnown) {
  const std::pair<uint8_t, uint32_t> lTable[] = {{0, 1252},   {128, 932},  {129, 949},  {130, 1361}, {134, 936},
                                                 {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255},
                                                 {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}};
  for (const auto& [lCharset, lCodePage] : lTable) EXPECT_EQ(TZrCodePage::CharsetToCodePage(lCharset), lCodePage);
  EXPECT_EQ(TZrCodePage::CharsetToCodePage(1), 0u);
  EXPECT_EQ(TZrCodePage::CharsetToCodePage(2), 0u);  // symbol: no code page
  EXPECT_EQ(TZrCodePage::CharsetToCodePage(255), 0u);

  TZrCodePage lPage;
  EXPECT_EQ(lPage.Charset(), 1);
  EXPECT_EQ(lPage.CodePage(), 0u);
  lPage.SetCharset(204);
  EXPECT_EQ(lPage.CodePage(), 1251u);
  lPage.SetCharset(2);  // unknown to the table: the code page stays
  EXPECT_EQ(lPage.Charset(), 2);
  EXPECT_EQ(lPage.CodePage(), 1251u);
  lPage.SetCodePage(1250);
  EXPECT_EQ(lPage.Charset(), 238);
  lPage.SetCodePage(65001);  // no character set: the character set stays
  EXPECT_EQ(lPage.CodePage(), 65001u);
  EXPECT_EQ(lPage.Charset(), 238);
}

TEST(TZrCodePageTest, LocalesGiveTheirAnsiCodePage) {
  const std::pair<uint32_t, uint8_t> lCases[] = {
      {0x0409, 0},   {0x0809, 0},   {0x0407, 0},   {0x0419, 204}, {0x0415, 238}, {0x0405, 238}, {0x0411, 128},
      {0x0804, 134}, {0x0404, 136}, {0x0C04, 136}, {0x1004, 134}, {0x0412, 129}, {0x0408, 161}, {0x041F, 162},
      {0x040D, 177}, {0x0401, 178}, {0x0425, 186}, {0x0426, 186}, {0x0427, 186}, {0x042A, 163}, {0x041E, 222},
      {0x081A, 238}, {0x0C1A, 204}, {0x0422, 204}, {0x0439, 1},   {0x0000, 1},
  };
  for (const auto& [lLangId, lCharset] : lCases)
    EXPECT_EQ(TZrCodePage::LocaleToCharset(lLangId), lCharset) << std::hex << lLangId;

  TZrCodePage lPage;
  lPage.SetLocale(0x0415);
  EXPECT_EQ(lPage.CodePage(), 1250u);
  EXPECT_EQ(lPage.Charset(), 238);
  lPage.SetLocale(0x0439);  // Hindi has no ANSI code page: nothing changes
  EXPECT_EQ(lPage.CodePage(), 1250u);
  EXPECT_EQ(lPage.Charset(), 238);
}

TEST(TZrCodePageTest, ConvertsBetweenCodePagesAndUnicode) {
  EXPECT_EQ(TZrCodePage::CodePageToUtf8("\xE9t", 1252), "ét");
  EXPECT_EQ(TZrCodePage::CodePageToUnicode(1252, "\xE9t"), u"ét");
  EXPECT_EQ(TZrCodePage::ToWideString("\xE9t", 1252), u"ét");
  EXPECT_EQ(TZrCodePage::WideStringToCodePage(u"ét\u20AC", 1252), "\xE9t\x80");
  EXPECT_EQ(TZrCodePage::ToAnsiString(std::u16string_view(u"пр"), 1251), "\xEF\xF0");
  EXPECT_EQ(TZrCodePage::Utf8ToCodePage("日本", 932), "\x93\xFA\x96\x7B");
  EXPECT_EQ(TZrCodePage::CodePageToUtf8("\x93\xFA\x96\x7B", 932), "日本");
  EXPECT_EQ(TZrCodePage::ToAnsiString("\xE9", 1252, 1250), "\xE9");  // é is E9 in both
  EXPECT_EQ(TZrCodePage::ToAnsiString("\x80", 1252, 1251), "\x88");  // the euro sign moves
  EXPECT_EQ(TZrCodePage::Utf8ToCodePage("ét", 65001), "ét");
  EXPECT_EQ(TZrCodePage::CodePageToUtf8("", 1252), "");

  TZrCodePage lPage;
  lPage.SetCodePage(1251);
  EXPECT_EQ(lPage.StringToWideString("\xEF\xF0"), u"пр");
  EXPECT_EQ(lPage.WideStringToString(u"пр"), "\xEF\xF0");
}

TEST(TZrCodePageTest, CodePageZeroIsTheSettableAnsiCodePage) {
  TAnsiCodePageGuard lGuard;
  EXPECT_EQ(TZrCodePage::AnsiCodePage(), 1252u);
  EXPECT_EQ(TZrCodePage::CodePageToUtf8("\xE9", 0), "é");
  TZrCodePage::SetAnsiCodePage(1251);
  EXPECT_EQ(TZrCodePage::CodePageToUtf8("\xE9", 0), "й");
  EXPECT_EQ(TZrCodePage().WideStringToString(u"й"), "\xE9");
  TZrCodePage::SetAnsiCodePage(0);  // back to the default
  EXPECT_EQ(TZrCodePage::AnsiCodePage(), 1252u);
}

TEST(TZrCodePageTest, UnrepresentableCharactersBecomeOneQuestionMarkEach) {
  // ж and 日 are not in 1252; the emoji is one character of two UTF-16 units.
  EXPECT_EQ(TZrCodePage::Utf8ToCodePage("aé€ж日\U0001F600z", 1252), "a\xE9\x80???z");
  EXPECT_EQ(TZrCodePage::WideStringToCodePage(u"aж\U0001F600z", 1252), "a??z");
  EXPECT_EQ(TZrCodePage::Utf8ToCodePage("aé", 932), "a?");
  // Ill-formed input (a stray byte, a lone surrogate) is replaced the same way.
  EXPECT_EQ(TZrCodePage::Utf8ToCodePage("a\xFF"
                                        "b",
                                        1252),
            "a?b");
  EXPECT_EQ(TZrCodePage::WideStringToCodePage(std::u16string(u"a") + char16_t(0xD800) + u"b", 1252), "a?b");
}

TEST(TZrCodePageTest, InvalidInputBytesBecomeReplacementCharacters) {
  EXPECT_EQ(TZrCodePage::CodePageToUtf8("a\x93", 932), "a" + Replacement);  // a cut-off double-byte character
  EXPECT_EQ(TZrCodePage::CodePageToUnicode(932, "a\x93"), u"a\uFFFD");
  // UTF-8: each maximal ill-formed part once.
  const std::pair<std::string, std::string> lUtf8Cases[] = {
      {"a\xC3", "a" + Replacement},
      {"\xC0\xAF", Replacement + Replacement},                    // overlong
      {"\xED\xA0\x80", Replacement + Replacement + Replacement},  // surrogate
      {"\xE2\x82"
       "x",
       Replacement + "x"},                                                          // truncated
      {"\xF4\x90\x80\x80", Replacement + Replacement + Replacement + Replacement},  // above U+10FFFF
      {"ok \xE2\x82\xAC", "ok €"},
  };
  for (const auto& [lInput, lExpected] : lUtf8Cases) EXPECT_EQ(TZrCodePage::CodePageToUtf8(lInput, 65001), lExpected);
}

TEST(TZrCodePageTest, UnknownCodePageGivesEmptyTextAndLogsTheToUnicodeFailure) {
  TZrLogCapture& lCapture = TZrLogCapture::Instance();
  lCapture.Clear();
  EXPECT_EQ(TZrCodePage::WideStringToCodePage(u"abc", 12345), "");
  EXPECT_TRUE(lCapture.Lines().empty());
  EXPECT_EQ(TZrCodePage::CodePageToUnicode(12345, "abc"), u"");
  EXPECT_EQ(TZrCodePage::CodePageToUtf8("abc", 12345), "");
  const auto lLines = lCapture.Lines();
  ASSERT_EQ(lLines.size(), 2u);
  EXPECT_EQ(lLines[0].theMessage, "TZrCodePage.CodePageToUnicode - Failed to convert with error 0x00000016");
  EXPECT_EQ(lLines[0].theLevel, TZrLogLevel::llError);
}

TEST(TZrCodePageTest, LongTextsConvertCompletelyInBothDirections) {
  std::string lLatin;
  while (TZrCodePage::Utf8ToUtf16(lLatin).size() < 2000) lLatin += "Grüße à la carte, ÉTÉ! ";
  const std::u16string lLatinWide = TZrCodePage::Utf8ToUtf16(lLatin);
  const std::string lLatin1252 = TZrCodePage::Utf8ToCodePage(lLatin, 1252);
  EXPECT_EQ(lLatin1252.size(), lLatinWide.size());
  EXPECT_EQ(TZrCodePage::CodePageToUtf8(lLatin1252, 1252), lLatin);
  EXPECT_EQ(TZrCodePage::WideStringToCodePage(lLatinWide, 1252), lLatin1252);
  EXPECT_EQ(TZrCodePage::CodePageToUnicode(1252, lLatin1252), lLatinWide);

  std::string lJapanese;
  for (int lIndex = 0; lIndex < 1000; ++lIndex) lJapanese += "日本";
  const std::string lJapanese932 = TZrCodePage::Utf8ToCodePage(lJapanese, 932);
  EXPECT_EQ(lJapanese932.size(), 4000u);
  EXPECT_EQ(TZrCodePage::CodePageToUtf8(lJapanese932, 932), lJapanese);
  EXPECT_EQ(TZrCodePage::CodePageToUnicode(932, lJapanese932).size(), 2000u);
}

TEST(TZrCodePageTest, ManyCodePagesInTurnKeepConvertingCorrectly) {
  // Converters of many code pages, each taken and given back more than once, in both directions.
  const uint32_t lCodePages[] = {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 874};
  for (int lRound = 0; lRound < 2; ++lRound) {
    for (const uint32_t lCodePage : lCodePages) {
      const std::string lUtf8 = TZrCodePage::CodePageToUtf8("\xC0\xC1", lCodePage);
      EXPECT_EQ(TZrCodePage::Utf8ToUtf16(lUtf8).size(), 2u) << lCodePage;
      EXPECT_EQ(TZrCodePage::Utf8ToCodePage(lUtf8, lCodePage), "\xC0\xC1") << lCodePage;
    }
  }
}

TEST(TZrCodePageTest, ConversionsRunOnSeveralThreadsAtOnce) {
  std::vector<std::thread> lThreads;
  std::vector<int> lFailures(4, 0);
  for (int lThread = 0; lThread < 4; ++lThread) {
    lThreads.emplace_back([lThread, &lFailures] {
      const uint32_t lCodePage = lThread % 2 == 0 ? 1251 : 932;
      const std::string lText = lThread % 2 == 0 ? "привет мир" : "日本語のテキスト";
      for (int lIndex = 0; lIndex < 200; ++lIndex) {
        const std::string lBytes = TZrCodePage::Utf8ToCodePage(lText, lCodePage);
        if (TZrCodePage::CodePageToUtf8(lBytes, lCodePage) != lText || lBytes == lText) ++lFailures[lThread];
      }
    });
  }
  for (auto& lThread : lThreads) lThread.join();
  EXPECT_EQ(lFailures, std::vector<int>(4, 0));
}

TEST(TZrCodePageTest, Utf8AndUtf16ConvertExactly) {
  EXPECT_EQ(TZrCodePage::Utf8ToUtf16("aé€\U0001F600"), u"aé€\U0001F600");
  EXPECT_EQ(TZrCodePage::Utf16ToUtf8(u"aé€\U0001F600"), "aé€\U0001F600");
  EXPECT_EQ(TZrCodePage::Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), Replacement);
  EXPECT_EQ(TZrCodePage::Utf8ToUtf16("\xFF"), u"\uFFFD");
}

TEST(TZrCodePageTest, UpperCaseMapsEveryScriptWhateverTheProcessLocale) {
  // The process runs in the "C" locale here, where the C library alone would change ASCII letters only.
  const std::pair<std::string, std::string> lCases[] = {
      {"abc xyz 123", "ABC XYZ 123"},
      {"äöü é à", "ÄÖÜ É À"},
      {"straße", "STRAßE"},
      {"αβγ жук", "ΑΒΓ ЖУК"},
      {"ABC", "ABC"},
      {"\U00010428", "\U00010400"},
      {"a\xFF"
       "b",
       "A\xFF"
       "B"},  // bytes that are not UTF-8 stay as they are
  };
  for (const auto& [lInput, lExpected] : lCases) {
    EXPECT_EQ(TZrCodePage::UpperCase(lInput), lExpected);
    if (lInput.find('\xFF') == std::string::npos) {
      EXPECT_EQ(TZrCodePage::UpperCase(TZrCodePage::Utf8ToUtf16(lInput)), TZrCodePage::Utf8ToUtf16(lExpected));
    }
  }
  EXPECT_EQ(TZrCodePage::UpperCase(std::u16string(u"a") + char16_t(0xD800)), std::u16string(u"A") + char16_t(0xD800));
}

}  // namespace
