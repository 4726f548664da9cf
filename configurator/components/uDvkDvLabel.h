// A label whose caption, hint and hot name come from the language by id, enabled by the state of the container
// it reports to and the current user's rights, shown only to the groups that may see it, with a hot key.
#pragma once

#include <QKeySequence>
#include <QLabel>

#include <cstdint>
#include <functional>

#include "uDvkLang.h"

// The states of a state-aware container; a control names the states it is enabled in.
enum TDvkState : std::uint8_t { sEdit = 1, sInsert = 2, sBrowse = 4, sSelect = 8, sReset = 16 };
constexpr std::uint8_t DvkAllStates = sEdit | sInsert | sBrowse | sSelect | sReset;

// The container the language-aware controls report to: its state and language, and the key texts it lists.
class IDvkStateControl {
 public:
  virtual ~IDvkStateControl() = default;
  virtual TDvkState State() const = 0;
  virtual const IDvkLangSource* Lang() const = 0;
  virtual const IDvkUserSource* User() const = 0;
  // A control's hot name, enabled or visible state changed: the list of key texts must be built again.
  virtual void KeyTextsChanged() = 0;
};

enum class TDvkHotKeyStyle { hksAlwaysActive, hksActiveWhenFocused };

class TDvkDvLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TDvkDvLabel(const QString& aText = QString(), QWidget* aParent = nullptr);

  std::uint8_t theStates = DvkAllStates;
  bool theIgnoreState = false;
  IDvkStateControl* theWindow = nullptr;
  // The language and user of their own; when unset, the window's.
  const IDvkLangSource* theLang = nullptr;
  const IDvkUserSource* theUser = nullptr;
  QKeySequence theHotKey;
  TDvkControlRights theUserRights;
  TDvkHotKeyStyle theHotKeyStyle = TDvkHotKeyStyle::hksAlwaysActive;
  // Receives the hot key instead of the label when it can take it.
  std::function<void()> theHotKeyReceiver;
  std::int32_t theCaptionId = -1;
  QString theCaptionSuffix;
  std::int32_t theHintId = -1;
  std::int32_t theHotNameId = -1;
  std::function<void()> theOnHotKey;
  std::function<QString()> theOnGetHotKeyText;
  // May change the verdict of a state update before it is applied.
  std::function<void(bool& aEnabled)> theOnStateChange;

  QString HotName() const { return theHotName; }
  void SetHotName(const QString& aName);

  const IDvkLangSource* LangInUse() const;
  // Caption, hint and hot name from the language; a missing id or an empty text keeps what there is.
  void LanguageUpdate();
  // Enabled when the container's state is among the states and the user's group may use the label.
  void StateUpdate();
  // Shown only to a group that may see it; then the texts of the language.
  void UserChanged();
  // True when aKey is the hot key and fired (to the receiver, else the label's handler, else its buddy).
  bool HotKey(const QKeySequence& aKey);
  // Appends the label's line to the list of key texts when its hot key can fire.
  void AppendKeyText(QStringList& aTexts) const;

 protected:
  void changeEvent(QEvent* aEvent) override;
  bool event(QEvent* aEvent) override;

 private:
  bool CanFire() const;
  int UserGroup() const;

  QString theHotName;
};
