#include "uDvkLangItem.h"

TDvkLangItem::TDvkLangItem(const QString& aCaption, QObject* aParent) : QAction(aParent) { SetCaption(aCaption); }

TDvkLangItem::~TDvkLangItem() {
  if (theDvkLang != nullptr) theDvkLang->RemoveListener(theListener);
}

std::vector<IDvkLangLink*> TDvkLangItem::LangLinks() const {
  std::vector<IDvkLangLink*> lLinks;
  for (QObject* lClient : associatedObjects())
    if (auto* lLink = dynamic_cast<IDvkLangLink*>(lClient)) lLinks.push_back(lLink);
  return lLinks;
}

// A changed value goes to the bound controls first, then is stored, then the texts follow it.
template <typename T, typename F>
void TDvkLangItem::SetLinked(T& aField, const T& aValue, F aPass, bool aCaption, bool aHint) {
  if (aField == aValue) return;
  for (IDvkLangLink* lLink : LangLinks()) aPass(*lLink, aValue);
  aField = aValue;
  if (aCaption) UpdateCaption();
  if (aHint) UpdateHint();
  Announce();
}

void TDvkLangItem::SetDvkLang(TDvkLang* aLang) {
  if (aLang == theDvkLang) return;
  if (theDvkLang != nullptr) theDvkLang->RemoveListener(theListener);
  SetLinked(
      theDvkLang, aLang, [](IDvkLangLink& aLink, TDvkLang* aValue) { aLink.SetDvkLang(aValue); }, true, true);
  if (theDvkLang != nullptr)
    theListener = theDvkLang->AddListener([this] {
      UpdateCaption();
      UpdateHint();
    });
}

void TDvkLangItem::SetCaptionId(std::int32_t aId) {
  SetLinked(
      theCaptionId, aId, [](IDvkLangLink& aLink, std::int32_t aValue) { aLink.SetCaptionId(aValue); }, true, false);
}

void TDvkLangItem::SetCaptionSuffix(const QString& aSuffix) {
  SetLinked(
      theCaptionSuffix, aSuffix, [](IDvkLangLink& aLink, const QString& aValue) { aLink.SetCaptionSuffix(aValue); },
      true, false);
}

void TDvkLangItem::SetHintId(std::int32_t aId) {
  SetLinked(
      theHintId, aId, [](IDvkLangLink& aLink, std::int32_t aValue) { aLink.SetHintId(aValue); }, false, true);
}

void TDvkLangItem::SetHotName(const QString& aName) {
  SetLinked(
      theHotName, aName, [](IDvkLangLink& aLink, const QString& aValue) { aLink.SetHotName(aValue); }, false, false);
}

void TDvkLangItem::SetHotNameId(std::int32_t aId) {
  SetLinked(
      theHotNameId, aId, [](IDvkLangLink& aLink, std::int32_t aValue) { aLink.SetHotNameId(aValue); }, false, false);
}

void TDvkLangItem::SetCaptionMenuSuffix(const QString& aSuffix) {
  if (aSuffix == theCaptionMenuSuffix) return;
  theCaptionMenuSuffix = aSuffix;
  setText(ClientCaption(true));
  UpdateCaption();
  Announce();
}

void TDvkLangItem::SetCaption(const QString& aCaption) {
  if (aCaption == theCaption && text() == ClientCaption(true)) return;
  theCaption = aCaption;
  // Menus show the action's own text; the bound buttons ask for theirs when told of the change.
  setText(ClientCaption(true));
}

void TDvkLangItem::UpdateCaption() {
  if (theDvkLang == nullptr || theCaptionId < 0) return;
  SetCaption(QString::fromStdString(DvkTranslated(theDvkLang, theCaptionId, "", theCaption.toStdString())));
}

void TDvkLangItem::UpdateHint() {
  if (theDvkLang == nullptr || theHintId < 0) return;
  setToolTip(QString::fromStdString(DvkTranslated(theDvkLang, theHintId, "", toolTip().toStdString())));
}

void TDvkLangItem::Announce() {
  for (IDvkLangLink* lLink : LangLinks()) lLink->UpdateGlyph();
  emit changed();
}
