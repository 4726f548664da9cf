/*
 * Turns language, user and container state into a label's texts, visibility and enabled state, and
 * lets it answer a hot key. The update methods pull the current values when called; the label's
 * own language or user wins over the container's. Changes that affect the key texts go back to the
 * container through KeyTextsChanged. HotKey and AppendKeyText share the test CanFire, so a label
 * that cannot fire is not listed either.
 */
#include "uDvkDvLabel.h"

#include <QEvent>

TDvkDvLabel::TDvkDvLabel(const QString& aText, QWidget* aParent) : QLabel(aText, aParent) {}

void TDvkDvLabel::SetHotName(const QString& aName) {
  theHotName = aName;
  if (theWindow != nullptr) theWindow->KeyTextsChanged();
}

const IDvkLangSource* TDvkDvLabel::LangInUse() const {
  if (theLang != nullptr) return theLang;
  return theWindow != nullptr ? theWindow->Lang() : nullptr;
}

int TDvkDvLabel::UserGroup() const {
  const IDvkUserSource* lUser = theUser != nullptr ? theUser : theWindow != nullptr ? theWindow->User() : nullptr;
  return lUser != nullptr ? lUser->CurrentUserGroup() : 0;
}

void TDvkDvLabel::LanguageUpdate() {
  const IDvkLangSource* lLang = LangInUse();
  if (lLang == nullptr) return;
  setText(
      QString::fromStdString(DvkTranslated(lLang, theCaptionId, theCaptionSuffix.toStdString(), text().toStdString())));
  setToolTip(QString::fromStdString(DvkTranslated(lLang, theHintId, "", toolTip().toStdString())));
  if (theHotNameId >= 0) {
    const std::string lName = lLang->Text(theHotNameId);
    if (!lName.empty()) SetHotName(QString::fromStdString(lName));
  }
}

void TDvkDvLabel::StateUpdate() {
  if (theIgnoreState || theWindow == nullptr || LangInUse() == nullptr) return;
  // The states are bits: a label for sEdit and sInsert holds 3, so in sBrowse (4) the test gives 3
  // & 4 = 0 and disables it.
  bool lEnabled = (theStates & theWindow->State()) != 0 && theUserRights.IsEnabledFor(UserGroup());
  if (theOnStateChange) theOnStateChange(lEnabled);
  setEnabled(lEnabled);
}

void TDvkDvLabel::UserChanged() {
  setVisible(theUserRights.IsVisibleFor(UserGroup()));
  LanguageUpdate();
}

bool TDvkDvLabel::CanFire() const {
  // isHidden, not isVisible: a label that is not hidden itself still counts while only its parent
  // is hidden.
  return isEnabled() && !isHidden() && theHotKeyStyle == TDvkHotKeyStyle::hksAlwaysActive;
}

bool TDvkDvLabel::HotKey(const QKeySequence& aKey) {
  if (!CanFire() || theHotKey.isEmpty() || aKey != theHotKey) return false;
  if (theHotKeyReceiver) {
    theHotKeyReceiver();
  } else if (theOnHotKey) {
    theOnHotKey();
  } else if (buddy() != nullptr) {
    buddy()->setFocus(Qt::ShortcutFocusReason);
  }
  // The key counts as used even when there was no receiver, handler or buddy to take it.
  return true;
}

void TDvkDvLabel::AppendKeyText(QStringList& aTexts) const {
  if (!CanFire()) return;
  if (theOnGetHotKeyText) {
    aTexts << theOnGetHotKeyText();
  } else if (!theHotKey.isEmpty() && !theHotName.isEmpty()) {
    aTexts << theHotKey.toString(QKeySequence::NativeText) + " - " + theHotName;
  }
}

void TDvkDvLabel::changeEvent(QEvent* aEvent) {
  if (aEvent->type() == QEvent::EnabledChange && theWindow != nullptr) theWindow->KeyTextsChanged();
  QLabel::changeEvent(aEvent);
}

bool TDvkDvLabel::event(QEvent* aEvent) {
  const bool lShown = aEvent->type() == QEvent::ShowToParent || aEvent->type() == QEvent::HideToParent;
  const bool lDone = QLabel::event(aEvent);
  if (lShown && theWindow != nullptr) theWindow->KeyTextsChanged();
  return lDone;
}
