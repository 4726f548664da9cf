#include "uDvkLangData.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Builds language files byte by byte, as an older writer or a broken one would have left them.
class TBytes {
 public:
  TBytes& Int(std::int32_t aValue) {
    for (int k = 0; k < 4; ++k) theBytes += static_cast<char>((static_cast<std::uint32_t>(aValue) >> (8 * k)) & 0xFF);
    return *this;
  }
  TBytes& Bool(bool aValue) {
    theBytes += static_cast<char>(aValue ? 1 : 0);
    return *this;
  }
  TBytes& Ansi(const std::string& aText) {
    Int(static_cast<std::int32_t>(aText.size()));
    theBytes += aText;
    return *this;
  }
  // ASCII text as UTF-16.
  TBytes& Wide(const std::string& aText) {
    Int(static_cast<std::int32_t>(aText.size()));
    for (const char lChar : aText) theBytes += std::string{lChar, '\0'};
    return *this;
  }
  const std::string& Str() const { return theBytes; }

 private:
  std::string theBytes;
};

class DvkLangDataTest : public testing::Test {
 protected:
  void SetUp() override {
    theDir = fs::temp_directory_path() / ("dvk-lang-" + std::to_string(::getpid()) + "-" +
                                          testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(theDir);
    fs::create_directories(theDir);
  }
  void TearDown() override { fs::remove_all(theDir); }

  std::string Write(const std::string& aName, const std::string& aBytes) const {
    const std::string lPath = (theDir / aName).string();
    std::ofstream(lPath, std::ios::binary) << aBytes;
    return lPath;
  }
  static std::string Read(const std::string& aPath) {
    std::ifstream lFile(aPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(lFile)), std::istreambuf_iterator<char>());
  }
  // Two languages, English (default) and Czech; three captions, the second without a Czech word.
  static TBytes Version768() {
    TBytes lBytes;
    lBytes.Ansi("DvMLF").Int(768).Int(2);
    lBytes.Wide("English").Ansi("EN").Ansi("en-US").Int(1033).Bool(true);
    lBytes.Wide("Czech").Ansi("CZ").Ansi("cs-CZ").Int(1029).Bool(false);
    lBytes.Int(3);
    lBytes.Int(1).Ansi("capOpen").Wide("Open").Wide("Otevrit");
    lBytes.Int(2).Ansi("capSave").Wide("Save").Wide("");
    lBytes.Int(7).Ansi("").Wide("Close").Wide("Zavrit");
    return lBytes;
  }
  // The same content in the oldest version: 8-bit names and words, no tags.
  static TBytes Version256() {
    TBytes lBytes;
    lBytes.Ansi("DvMLF").Int(256).Int(2);
    lBytes.Ansi("English").Ansi("EN").Int(1033).Bool(true);
    lBytes.Ansi("Czech").Ansi("CZ").Int(1029).Bool(false);
    lBytes.Int(3);
    lBytes.Int(1).Ansi("capOpen").Ansi("Open").Ansi("Otevrit");
    lBytes.Int(2).Ansi("capSave").Ansi("Save").Ansi("");
    lBytes.Int(7).Ansi("").Ansi("Close").Ansi("Zavrit");
    return lBytes;
  }
  static void ExpectSample(const TDvkLangData& aData) {
    ASSERT_EQ(aData.Languages().size(), 2u);
    EXPECT_EQ(aData.Languages()[0].theName, "English");
    EXPECT_EQ(aData.Languages()[0].theSymbol, "EN");
    EXPECT_EQ(aData.Languages()[0].theTag, "en-US");
    EXPECT_EQ(aData.Languages()[0].theId, 1033);
    EXPECT_TRUE(aData.Languages()[0].theDefault);
    EXPECT_EQ(aData.Languages()[1].theTag, "cs-CZ");
    EXPECT_FALSE(aData.Languages()[1].theDefault);
    ASSERT_EQ(aData.Captions().size(), 3u);
    EXPECT_EQ(aData.Captions()[0].theName, "capOpen");
    EXPECT_EQ(aData.Captions()[0].Word(1), "Otevrit");
    EXPECT_EQ(aData.Captions()[1].theWords.count(1), 0u) << "an empty word is no word";
    EXPECT_EQ(aData.FindCaption(7)->Word(0), "Close");
  }

  fs::path theDir;
};

TEST_F(DvkLangDataTest, CurrentVersionRoundTripsAndTheOldestReadsAlikeAndIsRewrittenCurrent) {
  TDvkLangData lCurrent;
  ASSERT_TRUE(lCurrent.ReadLangData(Write("current.lng", Version768().Str())));
  ExpectSample(lCurrent);
  const std::string lRewritten = (theDir / "rewritten.lng").string();
  ASSERT_TRUE(lCurrent.WriteLangData(lRewritten));
  EXPECT_EQ(Read(lRewritten), Version768().Str()) << "the writer lays out the file as read";

  TDvkLangData lOld;
  ASSERT_TRUE(lOld.ReadLangData(Write("old.lng", Version256().Str())));
  EXPECT_EQ(lOld.Version(), 256);
  ExpectSample(lOld);  // the tags come from the built-in table
  const std::string lUpgraded = (theDir / "upgraded.lng").string();
  ASSERT_TRUE(lOld.WriteLangData(lUpgraded));
  EXPECT_EQ(Read(lUpgraded), Version768().Str());
}

TEST_F(DvkLangDataTest, WideTextKeepsCharactersBeyondAscii) {
  TDvkLangData lData;
  lData.AddLanguage(
      {"\xC4\x8C"
       "e\xC5\xA1tina",
       "CZ", "cs-CZ", 1029, true});                                        // with a caron and an s-caron
  lData.AddCaption("capSmile").theWords[0] = "\xF0\x9F\x98\x80 \xC3\xA9";  // beyond the 16-bit plane
  const std::string lPath = (theDir / "wide.lng").string();
  ASSERT_TRUE(lData.WriteLangData(lPath));
  TDvkLangData lRead;
  ASSERT_TRUE(lRead.ReadLangData(lPath));
  EXPECT_EQ(lRead.Languages()[0].theName, lData.Languages()[0].theName);
  EXPECT_EQ(lRead.Captions()[0].Word(0), "\xF0\x9F\x98\x80 \xC3\xA9");
}

TEST_F(DvkLangDataTest, ABrokenFileFailsAndKeepsTheLoadedData) {
  const std::string lGood = Version768().Str();
  struct TCase {
    const char* theName;
    std::string theBytes;
  };
  const std::vector<TCase> lCases = {
      {"wrong tag", TBytes().Ansi("DvMLX").Int(768).Int(0).Int(0).Str()},
      {"unknown version", TBytes().Ansi("DvMLF").Int(640).Int(0).Int(0).Str()},
      {"empty file", ""},
      {"cut in the tag length", lGood.substr(0, 2)},
      {"cut inside a word", lGood.substr(0, lGood.size() - 3)},
      {"cut after the caption count", lGood.substr(0, lGood.find("capOpen") - 8)},
      {"huge language count", TBytes().Ansi("DvMLF").Int(768).Int(0x7FFFFFFF).Str()},
      {"negative language count", TBytes().Ansi("DvMLF").Int(768).Int(-1).Int(0).Str()},
      {"huge caption count", TBytes().Ansi("DvMLF").Int(768).Int(0).Int(1 << 30).Int(0).Str()},
      {"text longer than the file", TBytes().Ansi("DvMLF").Int(768).Int(1).Int(0x40000000).Str()},
      {"negative text length", TBytes().Ansi("DvMLF").Int(768).Int(1).Int(-5).Str()},
  };
  for (const TCase& lCase : lCases) {
    TDvkLangData lData;
    ASSERT_TRUE(lData.ReadLangData(Write("good.lng", lGood)));
    EXPECT_FALSE(lData.ReadLangData(Write("bad.lng", lCase.theBytes))) << lCase.theName;
    ExpectSample(lData);
    EXPECT_EQ(lData.Version(), 768) << lCase.theName;
  }
  TDvkLangData lData;
  EXPECT_FALSE(lData.ReadLangData((theDir / "missing.lng").string()));
}

TEST_F(DvkLangDataTest, AFailedWriteLeavesTheTargetAndNoTemporaryFile) {
  // A folder in the target's place cannot be replaced: the write fails after the temporary file is written.
  const fs::path lTarget = theDir / "taken.lng";
  fs::create_directories(lTarget / "inside");
  TDvkLangData lData;
  lData.AddCaption("capNew");
  EXPECT_FALSE(lData.WriteLangData(lTarget.string()));
  EXPECT_TRUE(fs::is_directory(lTarget / "inside"));
  EXPECT_FALSE(lData.WriteLangData((theDir / "no-such-folder" / "x.lng").string()));
  EXPECT_FALSE(lData.WriteConsts(lTarget.string()));
  for (const fs::directory_entry& lEntry : fs::directory_iterator(theDir))
    EXPECT_EQ(lEntry.path().filename().string(), "taken.lng") << "left behind";
}

TEST_F(DvkLangDataTest, ConstantsUnitHasItsLayoutAndSkipsUnnamedCaptions) {
  TDvkLangData lData;
  lData.AddCaption("capOpen");                     // 0
  lData.AddCaption("");                            // 1: no line
  lData.AddCaption(TDvkWords{41, "capOpen", {}});  // an equal name gives a second line
  EXPECT_EQ(lData.AddCaption("capLast").theId, 42);
  const std::string lPath = (theDir / "uMyConsts.pas").string();
  ASSERT_TRUE(lData.WriteConsts(lPath));
  EXPECT_EQ(Read(lPath),
            "unit uMyConsts;\n"
            "// Dvk CONST FILE\n"
            "// GENERATED AUTOMATICALLY! DO NOT MODIFY!\n"
            "interface\n"
            "const\n"
            "  capOpen = 0;\n"
            "  capOpen = 41;\n"
            "  capLast = 42;\n"
            "implementation\n"
            "end.\n");
  EXPECT_FALSE(lData.WriteConsts((theDir / "no-such-folder" / "u.pas").string()));
}

}  // namespace
