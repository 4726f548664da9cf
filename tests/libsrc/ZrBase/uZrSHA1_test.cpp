/*
 * Checks SHA-1 digests of narrow text, UTF-16 text, byte arrays and raw buffers against fixed
 * values. HashOf serves as a reference by sending hand-written bytes through HashData, so the text
 * overloads must agree with the raw one. The failure test also reads a log capture reached through
 * a shared instance, which has to be cleared before the failing call for its line count to mean
 * anything.
 */
#include "uZrSHA1.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "support/ZrCodecTestSupport.h"

namespace {

using ZrCodecTest::TZrLogCapture;

std::string HashOf(const std::string& aBytes) {
  std::string lHash;
  EXPECT_TRUE(TZrSHA1().HashData(aBytes.data(), aBytes.size(), lHash));
  return lHash;
}

TEST(TZrSHA1Test, DigestsAreFortyUpperCaseHexDigits) {
  TZrSHA1 lSha;
  std::string lHash;
  ASSERT_TRUE(lSha.HashString(std::string_view("abc"), lHash));
  EXPECT_EQ(lHash, "A9993E364706816ABA3E25717850C26C9CD0D89D");
  ASSERT_TRUE(lSha.HashString(std::string_view(""), lHash));
  EXPECT_EQ(lHash, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  ASSERT_TRUE(lSha.HashString(std::string_view("The quick brown fox jumps over the lazy dog"), lHash));
  EXPECT_EQ(lHash.size(), 40u);
  EXPECT_EQ(lHash.find_first_not_of("0123456789ABCDEF"), std::string::npos) << lHash;
}

TEST(TZrSHA1Test, WideStringsAreHashedAsUtf16LittleEndianBytes) {
  TZrSHA1 lSha;
  std::string lWide, lNarrow, lFromUtf8;
  ASSERT_TRUE(lSha.HashString(std::u16string_view(u"abc"), lWide));
  // The explicit length of 6 keeps the zero bytes; built from the literal alone, the string would
  // end after "a".
  EXPECT_EQ(lWide, HashOf(std::string("a\0b\0c\0", 6)));
  EXPECT_EQ(lWide, "9F04F41A848514162050E3D68C1A7ABB441DC2B5");
  ASSERT_TRUE(lSha.HashString(std::string_view("abc"), lNarrow));
  EXPECT_NE(lWide, lNarrow);
  ASSERT_TRUE(lSha.HashStringUtf16("abc", lFromUtf8));
  EXPECT_EQ(lFromUtf8, lWide);

  ASSERT_TRUE(lSha.HashString(std::u16string_view(u"é"), lWide));
  // In UTF-8 this letter is the bytes C3 A9, in UTF-16 little endian E9 00, so the digests match
  // only after a real conversion; padding each byte with a zero would pass for "abc" but not here.
  ASSERT_TRUE(lSha.HashStringUtf16("é", lFromUtf8));
  EXPECT_EQ(lWide, "29CB44B6FBA6968E58A7088A126FEDC445F76645");
  EXPECT_EQ(lFromUtf8, lWide);
}

TEST(TZrSHA1Test, ArraysAreHashedOverTheirUsedBytes) {
  TZrByteArray lArray(20);  // capacity and bytes beyond the count are not part of it
  lArray.SetCount(0);
  lArray.AppendBytes(std::string_view("abc"));
  std::string lHash;
  ASSERT_TRUE(TZrSHA1().HashArray(lArray, lHash));
  EXPECT_EQ(lHash, "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(TZrSHA1Test, ContextNamesAndTheNamedContextSwitch) {
  TZrSHA1 lSha;
  EXPECT_FALSE(lSha.UseNamedContext());
  const passwd* lUser = getpwuid(geteuid());
  // Fatal on null, because the next line dereferences the entry.
  ASSERT_NE(lUser, nullptr);
  EXPECT_EQ(lSha.BaseContextName(), std::string("BrisoldSoftware[") + lUser->pw_name + "]");
  lSha.SetUseNamedContext(true);  // changes nothing about the digest
  std::string lHash;
  ASSERT_TRUE(lSha.HashString(std::string_view("abc"), lHash));
  EXPECT_EQ(lHash, "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(lSha.ContextName(), "");
}

TEST(TZrSHA1Test, AFailedDigestLogsAndLeavesTheHash) {
  TZrLogCapture& lCapture = TZrLogCapture::Instance();
  lCapture.Clear();
  // A recognisable value, so that a failing call that cleared or overwrote the output would show.
  std::string lHash = "unchanged";
  EXPECT_FALSE(TZrSHA1().HashData(nullptr, 3, lHash));
  EXPECT_EQ(lHash, "unchanged");
  const auto lLines = lCapture.Lines();
  ASSERT_EQ(lLines.size(), 1u);
  EXPECT_EQ(lLines[0].theMessage, "TZrSHA1: Failed to hash data! Error: 0.");
  EXPECT_EQ(lLines[0].theLevel, TZrLogLevel::llError);
  EXPECT_TRUE(TZrSHA1().HashData(nullptr, 0, lHash));  // no bytes need no buffer
  EXPECT_EQ(lHash, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

}  // namespace
