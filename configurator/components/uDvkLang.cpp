#include "uDvkLang.h"

std::string DvkTranslated(const IDvkLangSource* aSource, std::int32_t aId, const std::string& aSuffix,
                          const std::string& aCurrent) {
  if (aSource == nullptr || aId < 0) return aCurrent;
  const std::string lText = aSource->Text(aId);
  return lText.empty() ? aCurrent : lText + aSuffix;
}

std::size_t TDvkLang::CurrentPosition() const {
  const std::vector<TDvkLanguage>& lLanguages = theData.Languages();
  if (theLanguageChosen)
    if (const auto lPosition = theData.FindLanguage(theLanguageId)) return *lPosition;
  for (std::size_t i = 0; i < lLanguages.size(); ++i)
    if (lLanguages[i].theDefault) return i;
  return 0;
}

std::string TDvkLang::Text(std::int32_t aId) const {
  const TDvkWords* lCaption = theData.FindCaption(aId);
  return lCaption == nullptr || theData.Languages().empty() ? std::string() : lCaption->Word(CurrentPosition());
}

bool TDvkLang::SetLanguage(std::int32_t aLanguageId) {
  if (!theData.FindLanguage(aLanguageId)) return false;
  theLanguageId = aLanguageId;
  theLanguageChosen = true;
  Notify();
  return true;
}

std::int32_t TDvkLang::CurrentLanguageId() const {
  const std::vector<TDvkLanguage>& lLanguages = theData.Languages();
  return lLanguages.empty() ? -1 : lLanguages[CurrentPosition()].theId;
}

void TDvkLang::SetUserGroup(int aGroup) {
  theUserGroup = aGroup;
  Notify();
}

int TDvkLang::AddListener(TListener aListener) {
  theListeners.emplace_back(theNextListener, std::move(aListener));
  return theNextListener++;
}

void TDvkLang::RemoveListener(int aNumber) {
  std::erase_if(theListeners, [aNumber](const auto& aListener) { return aListener.first == aNumber; });
}

void TDvkLang::Notify() const {
  // A listener may remove itself or another one.
  const std::vector<std::pair<int, TListener>> lListeners = theListeners;
  for (const auto& lListener : lListeners) lListener.second();
}
