// The language file of the component pack: its languages and caption table, read with the loaded data kept on
// any error, written whole to a temporary file that then replaces the target, and the constants unit generated
// from the caption names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One language of the file. Wide texts are held as UTF-8; the symbol and tag are 8-bit texts kept as bytes.
struct TDvkLanguage {
  std::string theName;
  std::string theSymbol;
  std::string theTag;
  std::int32_t theId = 0;
  bool theDefault = false;
};

// One caption: its id, name and at most one word per language, keyed by the language's position in the list.
struct TDvkWords {
  std::int32_t theId = 0;
  std::string theName;
  std::map<std::size_t, std::string> theWords;

  // The word for the language at aLanguage, empty when the caption has none.
  std::string Word(std::size_t aLanguage) const;
};

class TDvkLangData {
 public:
  static constexpr std::int32_t CurrentVersion = 768;

  const std::vector<TDvkLanguage>& Languages() const { return theLanguages; }
  const std::vector<TDvkWords>& Captions() const { return theCaptions; }
  // The version of the file last read (the current version before any read).
  std::int32_t Version() const { return theVersion; }

  void AddLanguage(TDvkLanguage aLanguage) { theLanguages.push_back(std::move(aLanguage)); }
  // Adds a caption under the next free id (one above the largest) and returns it.
  TDvkWords& AddCaption(std::string aName);
  void AddCaption(TDvkWords aCaption) { theCaptions.push_back(std::move(aCaption)); }
  const TDvkWords* FindCaption(std::int32_t aId) const;
  // The language position of aId, none when the list has no such language.
  std::optional<std::size_t> FindLanguage(std::int32_t aId) const;

  // True when aFileName was read; on false the languages and captions are those before the call.
  bool ReadLangData(const std::string& aFileName);
  // True when aFileName was written in the current version; on false the file is as it was.
  bool WriteLangData(const std::string& aFileName) const;
  // True when the constants unit aFileName (every named caption's id as a constant) was written.
  bool WriteConsts(const std::string& aFileName) const;

  // The text of the constants unit named aUnitName.
  std::string ConstsText(const std::string& aUnitName) const;
  // The tag of a language by id for files that do not carry one; empty for an unknown id.
  static std::string BuiltInLanguageTag(std::int32_t aId);

 private:
  std::vector<TDvkLanguage> theLanguages;
  std::vector<TDvkWords> theCaptions;
  std::int32_t theVersion = CurrentVersion;
};
