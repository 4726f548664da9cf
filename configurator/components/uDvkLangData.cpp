#include "uDvkLangData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace {

const char* const FileTag = "DvMLF";

// A read past the end or a count that cannot fit in what is left.
[[noreturn]] void ReadError() { throw std::runtime_error("Error reading file!"); }

void AppendUtf8(std::string& aOut, char32_t aCode) {
  if (aCode < 0x80) {
    aOut += static_cast<char>(aCode);
  } else if (aCode < 0x800) {
    aOut += static_cast<char>(0xC0 | (aCode >> 6));
    aOut += static_cast<char>(0x80 | (aCode & 0x3F));
  } else if (aCode < 0x10000) {
    aOut += static_cast<char>(0xE0 | (aCode >> 12));
    aOut += static_cast<char>(0x80 | ((aCode >> 6) & 0x3F));
    aOut += static_cast<char>(0x80 | (aCode & 0x3F));
  } else {
    aOut += static_cast<char>(0xF0 | (aCode >> 18));
    aOut += static_cast<char>(0x80 | ((aCode >> 12) & 0x3F));
    aOut += static_cast<char>(0x80 | ((aCode >> 6) & 0x3F));
    aOut += static_cast<char>(0x80 | (aCode & 0x3F));
  }
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& aText) {
  std::string lOut;
  for (std::size_t i = 0; i < aText.size(); ++i) {
    const char16_t lUnit = aText[i];
    if (lUnit >= 0xD800 && lUnit < 0xDC00 && i + 1 < aText.size() && aText[i + 1] >= 0xDC00 && aText[i + 1] < 0xE000) {
      AppendUtf8(lOut, 0x10000 + ((static_cast<char32_t>(lUnit) - 0xD800) << 10) + (aText[i + 1] - 0xDC00));
      ++i;
    } else if (lUnit >= 0xD800 && lUnit < 0xE000) {
      AppendUtf8(lOut, 0xFFFD);
    } else {
      AppendUtf8(lOut, lUnit);
    }
  }
  return lOut;
}

// UTF-8 to UTF-16; a malformed byte becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& aText) {
  std::u16string lOut;
  std::size_t i = 0;
  while (i < aText.size()) {
    const auto lLead = static_cast<unsigned char>(aText[i]);
    const int lExtra = lLead < 0x80 ? 0 : (lLead >> 5) == 6 ? 1 : (lLead >> 4) == 14 ? 2 : (lLead >> 3) == 30 ? 3 : -1;
    char32_t lCode = lExtra == 0 ? lLead : lExtra == 1 ? (lLead & 0x1F) : lExtra == 2 ? (lLead & 0x0F) : (lLead & 0x07);
    bool lValid = lExtra >= 0 && i + static_cast<std::size_t>(lExtra) < aText.size();
    for (int k = 1; lValid && k <= lExtra; ++k) {
      const auto lNext = static_cast<unsigned char>(aText[i + k]);
      lValid = (lNext & 0xC0) == 0x80;
      lCode = (lCode << 6) | (lNext & 0x3F);
    }
    if (!lValid || lCode > 0x10FFFF || (lCode >= 0xD800 && lCode < 0xE000)) {
      lOut += u'\uFFFD';
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(lExtra) + 1;
    if (lCode >= 0x10000) {
      lOut += static_cast<char16_t>(0xD800 + ((lCode - 0x10000) >> 10));
      lOut += static_cast<char16_t>(0xDC00 + ((lCode - 0x10000) & 0x3FF));
    } else {
      lOut += static_cast<char16_t>(lCode);
    }
  }
  return lOut;
}

// 8-bit text read as Latin-1.
std::string Latin1ToUtf8(const std::string& aText) {
  std::string lOut;
  for (const char lChar : aText) AppendUtf8(lOut, static_cast<unsigned char>(lChar));
  return lOut;
}

// Reads the file's fields from its bytes; every length and count is checked against the bytes left before use.
class TLangReader {
 public:
  explicit TLangReader(std::string aBytes) : theBytes(std::move(aBytes)) {}

  std::int32_t Integer() {
    Need(4);
    std::uint32_t lValue = 0;
    for (int k = 3; k >= 0; --k) lValue = (lValue << 8) | static_cast<unsigned char>(theBytes[thePos + k]);
    thePos += 4;
    return static_cast<std::int32_t>(lValue);
  }
  bool Boolean() {
    Need(1);
    return theBytes[thePos++] != 0;
  }
  std::string AnsiString() {
    const std::size_t lLength = Count(1);
    std::string lText = theBytes.substr(thePos, lLength);
    thePos += lLength;
    return lText;
  }
  std::string WideString() {
    const std::size_t lLength = Count(2);
    std::u16string lText(lLength, u'\0');
    for (std::size_t i = 0; i < lLength; ++i)
      lText[i] = static_cast<char16_t>(static_cast<unsigned char>(theBytes[thePos + 2 * i]) |
                                       (static_cast<unsigned char>(theBytes[thePos + 2 * i + 1]) << 8));
    thePos += 2 * lLength;
    return Utf16ToUtf8(lText);
  }
  // A count of records of at least aMinSize bytes each: negative or more than the bytes left is an error.
  std::size_t Count(std::size_t aMinSize) {
    const std::int32_t lCount = Integer();
    if (lCount < 0 || static_cast<std::size_t>(lCount) > (theBytes.size() - thePos) / aMinSize) ReadError();
    return static_cast<std::size_t>(lCount);
  }

 private:
  void Need(std::size_t aSize) const {
    if (aSize > theBytes.size() - thePos) ReadError();
  }
  std::string theBytes;
  std::size_t thePos = 0;
};

class TLangWriter {
 public:
  void Integer(std::int32_t aValue) {
    const auto lValue = static_cast<std::uint32_t>(aValue);
    for (int k = 0; k < 4; ++k) theBytes += static_cast<char>((lValue >> (8 * k)) & 0xFF);
  }
  void Boolean(bool aValue) { theBytes += static_cast<char>(aValue ? 1 : 0); }
  void AnsiString(const std::string& aText) {
    Length(aText.size());
    theBytes += aText;
  }
  void WideString(const std::string& aText) {
    const std::u16string lText = Utf8ToUtf16(aText);
    Length(lText.size());
    for (const char16_t lUnit : lText) {
      theBytes += static_cast<char>(lUnit & 0xFF);
      theBytes += static_cast<char>(lUnit >> 8);
    }
  }
  const std::string& Bytes() const { return theBytes; }

 private:
  void Length(std::size_t aLength) {
    if (aLength > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      throw std::length_error("text too long for the language file");
    Integer(static_cast<std::int32_t>(aLength));
  }
  std::string theBytes;
};

// Writes aBytes to a new temporary file beside aFileName and renames it over the target, so that a failed
// write leaves the old file whole.
bool ReplaceFile(const std::string& aFileName, const std::string& aBytes) {
  std::string lTemplate = aFileName + ".XXXXXX";
  const int lFile = ::mkstemp(lTemplate.data());
  if (lFile < 0) return false;
  std::size_t lDone = 0;
  bool lOk = true;
  while (lOk && lDone < aBytes.size()) {
    const ssize_t lWritten = ::write(lFile, aBytes.data() + lDone, aBytes.size() - lDone);
    if (lWritten < 0 && errno == EINTR) continue;
    lOk = lWritten > 0;
    if (lOk) lDone += static_cast<std::size_t>(lWritten);
  }
  lOk = lOk && ::fchmod(lFile, 0644) == 0 && ::fsync(lFile) == 0;
  lOk = ::close(lFile) == 0 && lOk;
  lOk = lOk && std::rename(lTemplate.c_str(), aFileName.c_str()) == 0;
  if (!lOk) ::unlink(lTemplate.c_str());
  return lOk;
}

void ReadLanguages(TLangReader& aReader, std::int32_t aVersion, std::vector<TDvkLanguage>& aLanguages) {
  // The smallest record: two empty texts, an id and a flag (three texts in the current version).
  const std::size_t lCount = aReader.Count(aVersion == TDvkLangData::CurrentVersion ? 17 : 13);
  for (std::size_t i = 0; i < lCount; ++i) {
    TDvkLanguage lLanguage;
    lLanguage.theName = aVersion == 256 ? Latin1ToUtf8(aReader.AnsiString()) : aReader.WideString();
    lLanguage.theSymbol = aReader.AnsiString();
    if (aVersion == TDvkLangData::CurrentVersion) lLanguage.theTag = aReader.AnsiString();
    lLanguage.theId = aReader.Integer();
    lLanguage.theDefault = aReader.Boolean();
    if (aVersion != TDvkLangData::CurrentVersion) lLanguage.theTag = TDvkLangData::BuiltInLanguageTag(lLanguage.theId);
    aLanguages.push_back(std::move(lLanguage));
  }
}

void ReadCaptions(TLangReader& aReader, std::int32_t aVersion, std::size_t aLanguages,
                  std::vector<TDvkWords>& aCaptions) {
  // The smallest record: an id, an empty name and an empty word per language.
  const std::size_t lCount = aReader.Count(8 + 4 * aLanguages);
  for (std::size_t i = 0; i < lCount; ++i) {
    TDvkWords lCaption;
    lCaption.theId = aReader.Integer();
    lCaption.theName = aReader.AnsiString();
    for (std::size_t lLanguage = 0; lLanguage < aLanguages; ++lLanguage) {
      std::string lWord = aVersion == 256 ? Latin1ToUtf8(aReader.AnsiString()) : aReader.WideString();
      if (!lWord.empty()) lCaption.theWords[lLanguage] = std::move(lWord);
    }
    aCaptions.push_back(std::move(lCaption));
  }
}

}  // namespace

std::string TDvkWords::Word(std::size_t aLanguage) const {
  const auto lWord = theWords.find(aLanguage);
  return lWord == theWords.end() ? std::string() : lWord->second;
}

TDvkWords& TDvkLangData::AddCaption(std::string aName) {
  std::int32_t lNext = 0;
  for (const TDvkWords& lCaption : theCaptions)
    if (lCaption.theId >= lNext && lCaption.theId < std::numeric_limits<std::int32_t>::max())
      lNext = lCaption.theId + 1;
  TDvkWords lCaption;
  lCaption.theId = lNext;
  lCaption.theName = std::move(aName);
  theCaptions.push_back(std::move(lCaption));
  return theCaptions.back();
}

const TDvkWords* TDvkLangData::FindCaption(std::int32_t aId) const {
  const auto lFound = std::find_if(theCaptions.begin(), theCaptions.end(),
                                   [aId](const TDvkWords& aCaption) { return aCaption.theId == aId; });
  return lFound == theCaptions.end() ? nullptr : &*lFound;
}

std::optional<std::size_t> TDvkLangData::FindLanguage(std::int32_t aId) const {
  for (std::size_t i = 0; i < theLanguages.size(); ++i)
    if (theLanguages[i].theId == aId) return i;
  return std::nullopt;
}

bool TDvkLangData::ReadLangData(const std::string& aFileName) {
  std::ifstream lFile(aFileName, std::ios::binary);
  if (!lFile) return false;
  std::string lBytes((std::istreambuf_iterator<char>(lFile)), std::istreambuf_iterator<char>());
  if (lFile.bad()) return false;
  try {
    TLangReader lReader(std::move(lBytes));
    if (lReader.AnsiString() != FileTag) return false;
    const std::int32_t lVersion = lReader.Integer();
    if (lVersion != 256 && lVersion != 512 && lVersion != CurrentVersion) return false;
    std::vector<TDvkLanguage> lLanguages;
    std::vector<TDvkWords> lCaptions;
    ReadLanguages(lReader, lVersion, lLanguages);
    ReadCaptions(lReader, lVersion, lLanguages.size(), lCaptions);
    theLanguages = std::move(lLanguages);
    theCaptions = std::move(lCaptions);
    theVersion = lVersion;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TDvkLangData::WriteLangData(const std::string& aFileName) const {
  try {
    TLangWriter lWriter;
    lWriter.AnsiString(FileTag);
    lWriter.Integer(CurrentVersion);
    lWriter.Integer(static_cast<std::int32_t>(theLanguages.size()));
    for (const TDvkLanguage& lLanguage : theLanguages) {
      lWriter.WideString(lLanguage.theName);
      lWriter.AnsiString(lLanguage.theSymbol);
      lWriter.AnsiString(lLanguage.theTag);
      lWriter.Integer(lLanguage.theId);
      lWriter.Boolean(lLanguage.theDefault);
    }
    lWriter.Integer(static_cast<std::int32_t>(theCaptions.size()));
    for (const TDvkWords& lCaption : theCaptions) {
      lWriter.Integer(lCaption.theId);
      lWriter.AnsiString(lCaption.theName);
      for (std::size_t lLanguage = 0; lLanguage < theLanguages.size(); ++lLanguage)
        lWriter.WideString(lCaption.Word(lLanguage));
    }
    return ReplaceFile(aFileName, lWriter.Bytes());
  } catch (const std::exception&) {
    return false;
  }
}

std::string TDvkLangData::ConstsText(const std::string& aUnitName) const {
  std::ostringstream lText;
  lText << "unit " << aUnitName << ";\n"
        << "// Dvk CONST FILE\n"
        << "// GENERATED AUTOMATICALLY! DO NOT MODIFY!\n"
        << "interface\n"
        << "const\n";
  for (const TDvkWords& lCaption : theCaptions)
    if (!lCaption.theName.empty()) lText << "  " << lCaption.theName << " = " << lCaption.theId << ";\n";
  lText << "implementation\n"
        << "end.\n";
  return lText.str();
}

bool TDvkLangData::WriteConsts(const std::string& aFileName) const {
  try {
    return ReplaceFile(aFileName, ConstsText(std::filesystem::path(aFileName).stem().string()));
  } catch (const std::exception&) {
    return false;
  }
}

std::string TDvkLangData::BuiltInLanguageTag(std::int32_t aId) {
  static const std::map<std::int32_t, std::string> Tags = {
      {1029, "cs-CZ"}, {1031, "de-DE"}, {1033, "en-US"}, {1034, "es-ES"}, {1036, "fr-FR"}, {1038, "hu-HU"},
      {1040, "it-IT"}, {1045, "pl-PL"}, {1049, "ru-RU"}, {1051, "sk-SK"}, {1058, "uk-UA"}, {2057, "en-GB"}};
  const auto lTag = Tags.find(aId);
  return lTag == Tags.end() ? std::string() : lTag->second;
}
