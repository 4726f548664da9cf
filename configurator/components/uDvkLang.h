// What the language-aware controls ask of the language and the current user: the caption texts by id in the
// current language, the current user's group and which groups may see and use a control.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "uDvkLangData.h"

// Caption, hint and hot-name texts by id in the current language.
class IDvkLangSource {
 public:
  virtual ~IDvkLangSource() = default;
  // The text for aId in the current language; empty when there is no such caption or no word for it.
  virtual std::string Text(std::int32_t aId) const = 0;
};

// The user the controls are shown to.
class IDvkUserSource {
 public:
  virtual ~IDvkUserSource() = default;
  // The current user's group, 0 to 6.
  virtual int CurrentUserGroup() const = 0;
};

// Which of the seven user groups see a control and may use it; a group is one bit, all seven by default.
struct TDvkControlRights {
  static constexpr std::uint8_t AllGroups = 127;
  std::uint8_t theVisibleRights = AllGroups;
  std::uint8_t theEnabledRights = AllGroups;

  bool IsVisibleFor(int aGroup) const { return HasGroup(theVisibleRights, aGroup); }
  bool IsEnabledFor(int aGroup) const { return HasGroup(theEnabledRights, aGroup); }
  // Keeps the seven group bits only.
  void SetVisibleRights(int aRights) { theVisibleRights = static_cast<std::uint8_t>(aRights & AllGroups); }
  void SetEnabledRights(int aRights) { theEnabledRights = static_cast<std::uint8_t>(aRights & AllGroups); }

 private:
  static bool HasGroup(std::uint8_t aRights, int aGroup) {
    return aGroup >= 0 && aGroup < 7 && (aRights >> aGroup) & 1;
  }
};

// The caption a control shows for aId: the text followed by aSuffix, or aCurrent when aId is negative, there is
// no language source or the text is empty.
std::string DvkTranslated(const IDvkLangSource* aSource, std::int32_t aId, const std::string& aSuffix,
                          const std::string& aCurrent);

// The language component over a loaded language file: the current language and user, and the controls that
// follow a change of either.
class TDvkLang : public IDvkLangSource, public IDvkUserSource {
 public:
  using TListener = std::function<void()>;

  explicit TDvkLang(const TDvkLangData& aData) : theData(aData) {}

  std::string Text(std::int32_t aId) const override;
  int CurrentUserGroup() const override { return theUserGroup; }

  // The language by its id; an id not in the file leaves the current language. The default language of the
  // file is current until one is chosen.
  bool SetLanguage(std::int32_t aLanguageId);
  std::int32_t CurrentLanguageId() const;
  void SetUserGroup(int aGroup);

  // aListener runs after each change of language or user, until removed by the number returned.
  int AddListener(TListener aListener);
  void RemoveListener(int aNumber);

 private:
  std::size_t CurrentPosition() const;
  void Notify() const;

  const TDvkLangData& theData;
  std::int32_t theLanguageId = 0;
  bool theLanguageChosen = false;
  int theUserGroup = 0;
  std::vector<std::pair<int, TListener>> theListeners;
  int theNextListener = 1;
};
