// A glyph button whose caption, hint and hot name come from the language by id, enabled by the state of the
// container it reports to and the current user's rights, shown only to the groups that may see it, with a hot key;
// bound to a language-aware action it takes the action's ids.
#pragma once

#include <QKeySequence>

#include <cstdint>
#include <functional>

#include "uDvkDvLabel.h"
#include "uDvkGlyphButton.h"
#include "uDvkLangItem.h"

class TDvkHotButton : public TDvkGlyphButton, public IDvkLangLink {
  Q_OBJECT
 public:
  explicit TDvkHotButton(QWidget* aParent = nullptr);

  bool theIgnoreState = false;
  // The language and user of their own; when unset, the window's.
  const IDvkLangSource* theLang = nullptr;
  const IDvkUserSource* theUser = nullptr;
  // Receives the hot key instead of the button when it can take it.
  std::function<void()> theHotKeyReceiver;
  std::function<bool()> theHotKeyReceiverCanFocus;
  std::function<void()> theOnHotKey;
  std::function<QString()> theOnGetHotKeyText;
  // May change the verdict of a state update before it is applied.
  std::function<void(bool& aEnabled)> theOnStateChange;

  std::uint8_t States() const { return theStates; }
  void SetStates(std::uint8_t aStates);
  IDvkStateControl* Window() const { return theWindow; }
  void SetWindow(IDvkStateControl* aWindow);
  QKeySequence HotKey() const { return theHotKey; }
  void SetHotKey(const QKeySequence& aKey);
  TDvkHotKeyStyle HotKeyStyle() const { return theHotKeyStyle; }
  void SetHotKeyStyle(TDvkHotKeyStyle aStyle);
  const TDvkControlRights& UserRights() const { return theUserRights; }
  void SetUserRights(const TDvkControlRights& aRights);
  QString HotName() const { return theHotName; }

  virtual std::int32_t CaptionId() const { return theCaptionId; }
  // Applies the caption for the id at once.
  void SetCaptionId(std::int32_t aId) override;
  virtual QString CaptionSuffix() const { return theCaptionSuffix; }
  // Applies the caption of the current id with the new suffix.
  void SetCaptionSuffix(const QString& aSuffix) override;
  virtual std::int32_t HintId() const { return theHintId; }
  void SetHintId(std::int32_t aId) override;
  virtual std::int32_t HotNameId() const { return theHotNameId; }
  void SetHotNameId(std::int32_t aId) override;
  void SetHotName(const QString& aName) override;
  void SetDvkLang(TDvkLang* aLang) override;
  // Its own language, else the window's, else none.
  virtual const IDvkLangSource* LangInUse() const;

  // Caption, hint and hot name from the language; a missing id or an empty text keeps what there is.
  void LanguageUpdate();
  // Enabled when the container's state is among the states and the user's group may use the button.
  void StateUpdate();
  // Shown only to a group that may see it; then the state.
  void UserChanged();
  // True when aKey is the hot key and it fired (to the receiver, else the button).
  bool HotKeyPressed(const QKeySequence& aKey);
  // The hot key's own firing: the handler, else the focus and a click; only when the button can take the focus.
  void Fire();
  // Appends the button's line to the list of key texts when its hot key can fire.
  void AppendKeyText(QStringList& aTexts) const;

  bool IsDvkLangLinked() const override;
  bool IsCaptionIdLinked() const override;
  bool IsCaptionSuffixLinked() const override;
  bool IsHintIdLinked() const override;
  bool IsHotNameLinked() const override;
  bool IsHotNameIdLinked() const override;
  void UpdateGlyph() override;

 protected:
  void ActionChanged() override;
  void changeEvent(QEvent* aEvent) override;
  bool event(QEvent* aEvent) override;

 private:
  TDvkLangItem* LangItem() const;
  bool CanFire() const;
  int UserGroup() const;
  void KeyTextsChanged() const;
  void ApplyCaption();

  std::uint8_t theStates = DvkAllStates;
  IDvkStateControl* theWindow = nullptr;
  QKeySequence theHotKey;
  TDvkControlRights theUserRights;
  TDvkHotKeyStyle theHotKeyStyle = TDvkHotKeyStyle::hksAlwaysActive;
  std::int32_t theCaptionId = -1;
  QString theCaptionSuffix;
  std::int32_t theHintId = -1;
  std::int32_t theHotNameId = -1;
  QString theHotName;
};
