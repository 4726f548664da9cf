#include "uDvkHotButton.h"

#include <QEvent>

TDvkHotButton::TDvkHotButton(QWidget* aParent) : TDvkGlyphButton(aParent) {}

// ---- Language

const IDvkLangSource* TDvkHotButton::LangInUse() const {
  if (theLang != nullptr) return theLang;
  return theWindow != nullptr ? theWindow->Lang() : nullptr;
}

void TDvkHotButton::ApplyCaption() {
  const IDvkLangSource* lLang = LangInUse();
  if (lLang == nullptr || theCaptionId < 0) return;
  const std::string lText = lLang->Text(theCaptionId);
  if (!lText.empty()) setText(QString::fromStdString(lText) + theCaptionSuffix);
}

void TDvkHotButton::LanguageUpdate() {
  const IDvkLangSource* lLang = LangInUse();
  if (lLang == nullptr) return;
  ApplyCaption();
  setToolTip(QString::fromStdString(DvkTranslated(lLang, theHintId, "", toolTip().toStdString())));
  if (theHotNameId >= 0) {
    const std::string lName = lLang->Text(theHotNameId);
    if (!lName.empty()) SetHotName(QString::fromStdString(lName));
  }
}

void TDvkHotButton::SetCaptionId(std::int32_t aId) {
  if (aId == theCaptionId) return;
  theCaptionId = aId;
  ApplyCaption();
}

void TDvkHotButton::SetCaptionSuffix(const QString& aSuffix) {
  if (aSuffix == theCaptionSuffix) return;
  theCaptionSuffix = aSuffix;
  ApplyCaption();
}

void TDvkHotButton::SetHintId(std::int32_t aId) {
  if (aId == theHintId) return;
  theHintId = aId;
  setToolTip(QString::fromStdString(DvkTranslated(LangInUse(), theHintId, "", toolTip().toStdString())));
}

void TDvkHotButton::SetHotNameId(std::int32_t aId) {
  if (aId == theHotNameId) return;
  theHotNameId = aId;
  if (const IDvkLangSource* lLang = LangInUse(); lLang != nullptr && aId >= 0) {
    const std::string lName = lLang->Text(aId);
    if (!lName.empty()) SetHotName(QString::fromStdString(lName));
  }
}

void TDvkHotButton::SetHotName(const QString& aName) {
  if (aName == theHotName) return;
  theHotName = aName;
  KeyTextsChanged();
}

void TDvkHotButton::SetDvkLang(TDvkLang* aLang) {
  theLang = aLang;
  theUser = aLang;
}

// ---- State, rights and hot key

int TDvkHotButton::UserGroup() const {
  const IDvkUserSource* lUser = theUser != nullptr ? theUser : theWindow != nullptr ? theWindow->User() : nullptr;
  return lUser != nullptr ? lUser->CurrentUserGroup() : 0;
}

void TDvkHotButton::KeyTextsChanged() const {
  if (theWindow != nullptr) theWindow->KeyTextsChanged();
}

void TDvkHotButton::StateUpdate() {
  if (theIgnoreState || theWindow == nullptr || LangInUse() == nullptr) return;
  bool lEnabled = (theStates & theWindow->State()) != 0 && theUserRights.IsEnabledFor(UserGroup());
  if (theOnStateChange) theOnStateChange(lEnabled);
  setEnabled(lEnabled);
}

void TDvkHotButton::UserChanged() {
  setVisible(theUserRights.IsVisibleFor(UserGroup()));
  StateUpdate();
}

void TDvkHotButton::SetStates(std::uint8_t aStates) {
  theStates = aStates;
  StateUpdate();
}

void TDvkHotButton::SetWindow(IDvkStateControl* aWindow) {
  if (aWindow == theWindow) return;
  KeyTextsChanged();
  theWindow = aWindow;
  KeyTextsChanged();
  StateUpdate();
}

void TDvkHotButton::SetHotKey(const QKeySequence& aKey) {
  theHotKey = aKey;
  KeyTextsChanged();
}

void TDvkHotButton::SetHotKeyStyle(TDvkHotKeyStyle aStyle) {
  theHotKeyStyle = aStyle;
  KeyTextsChanged();
}

void TDvkHotButton::SetUserRights(const TDvkControlRights& aRights) {
  theUserRights.SetVisibleRights(aRights.theVisibleRights);
  theUserRights.SetEnabledRights(aRights.theEnabledRights);
}

bool TDvkHotButton::CanFire() const {
  const bool lFocus = isEnabled() && isVisible() && focusPolicy() != Qt::NoFocus;
  const bool lReceiver = !theHotKeyReceiver || !theHotKeyReceiverCanFocus || theHotKeyReceiverCanFocus();
  return lFocus && lReceiver && (theHotKeyStyle == TDvkHotKeyStyle::hksAlwaysActive || hasFocus());
}

bool TDvkHotButton::HotKeyPressed(const QKeySequence& aKey) {
  if (theHotKey.isEmpty() || aKey != theHotKey || !CanFire()) return false;
  if (theHotKeyReceiver) {
    theHotKeyReceiver();
  } else {
    Fire();
  }
  return true;
}

void TDvkHotButton::Fire() {
  if (!isEnabled() || !isVisible() || focusPolicy() == Qt::NoFocus) return;
  if (theOnHotKey) {
    theOnHotKey();
    return;
  }
  setFocus(Qt::ShortcutFocusReason);
  Click();
}

void TDvkHotButton::AppendKeyText(QStringList& aTexts) const {
  if (!CanFire()) return;
  if (theOnGetHotKeyText) {
    aTexts << theOnGetHotKeyText();
  } else if (!theHotKey.isEmpty() && !theHotName.isEmpty()) {
    aTexts << theHotKey.toString(QKeySequence::NativeText) + " - " + theHotName;
  }
}

void TDvkHotButton::changeEvent(QEvent* aEvent) {
  if (aEvent->type() == QEvent::EnabledChange) KeyTextsChanged();
  TDvkGlyphButton::changeEvent(aEvent);
}

bool TDvkHotButton::event(QEvent* aEvent) {
  const bool lShown = aEvent->type() == QEvent::ShowToParent || aEvent->type() == QEvent::HideToParent;
  const bool lDone = TDvkGlyphButton::event(aEvent);
  if (lShown) KeyTextsChanged();
  return lDone;
}

// ---- The language-aware action

TDvkLangItem* TDvkHotButton::LangItem() const { return qobject_cast<TDvkLangItem*>(Action()); }

bool TDvkHotButton::IsDvkLangLinked() const {
  return LangItem() != nullptr && theLang == static_cast<const IDvkLangSource*>(LangItem()->DvkLang());
}
bool TDvkHotButton::IsCaptionIdLinked() const {
  return LangItem() != nullptr && theCaptionId == LangItem()->CaptionId();
}
bool TDvkHotButton::IsCaptionSuffixLinked() const {
  return LangItem() != nullptr && theCaptionSuffix == LangItem()->CaptionSuffix();
}
bool TDvkHotButton::IsHintIdLinked() const { return LangItem() != nullptr && theHintId == LangItem()->HintId(); }
bool TDvkHotButton::IsHotNameLinked() const { return LangItem() != nullptr && theHotName == LangItem()->HotName(); }
bool TDvkHotButton::IsHotNameIdLinked() const {
  return LangItem() != nullptr && theHotNameId == LangItem()->HotNameId();
}

void TDvkHotButton::UpdateGlyph() {
  if (Action() != nullptr && Glyph().isNull() && !Action()->icon().isNull()) SetGlyph(IconImage(Action()->icon()));
}

void TDvkHotButton::ActionChanged() {
  TDvkGlyphButton::ActionChanged();
  TDvkLangItem* lItem = LangItem();
  if (lItem == nullptr) return;
  // The action's ids, and its caption with the suffix of a button rather than of a menu.
  if (lItem->DvkLang() != nullptr) SetDvkLang(lItem->DvkLang());
  theCaptionId = lItem->CaptionId();
  theCaptionSuffix = lItem->CaptionSuffix();
  theHintId = lItem->HintId();
  theHotNameId = lItem->HotNameId();
  if (!lItem->HotName().isEmpty()) SetHotName(lItem->HotName());
  setText(lItem->ClientCaption(false));
}
