// An action whose caption and hint come from the language by id, shown with one suffix on the buttons bound to
// it and another in menus, and the link through which it hands its ids to those buttons.
#pragma once

#include <QAction>
#include <QString>

#include <cstdint>
#include <vector>

#include "uDvkLang.h"

// What a control bound to a language-aware action takes from it. Each test is true when the action is a
// language-aware one and the control's value equals the action's; each setter goes through the control's own.
class IDvkLangLink {
 public:
  virtual ~IDvkLangLink() = default;
  virtual bool IsDvkLangLinked() const = 0;
  virtual bool IsCaptionIdLinked() const = 0;
  virtual bool IsCaptionSuffixLinked() const = 0;
  virtual bool IsHintIdLinked() const = 0;
  virtual bool IsHotNameLinked() const = 0;
  virtual bool IsHotNameIdLinked() const = 0;
  // Stored as it is, without a language update.
  virtual void SetDvkLang(TDvkLang* aLang) = 0;
  virtual void SetCaptionId(std::int32_t aId) = 0;
  virtual void SetCaptionSuffix(const QString& aSuffix) = 0;
  virtual void SetHintId(std::int32_t aId) = 0;
  virtual void SetHotName(const QString& aName) = 0;
  virtual void SetHotNameId(std::int32_t aId) = 0;
  // An empty glyph takes the action's icon.
  virtual void UpdateGlyph() = 0;
};

class TDvkLangItem : public QAction {
  Q_OBJECT
 public:
  explicit TDvkLangItem(const QString& aCaption = QString(), QObject* aParent = nullptr);
  ~TDvkLangItem() override;

  TDvkLang* DvkLang() const { return theDvkLang; }
  // Follows the language's changes (and no longer the previous one's).
  void SetDvkLang(TDvkLang* aLang);
  std::int32_t CaptionId() const { return theCaptionId; }
  void SetCaptionId(std::int32_t aId);
  QString CaptionSuffix() const { return theCaptionSuffix; }
  void SetCaptionSuffix(const QString& aSuffix);
  // Not handed to the bound controls: it is what menus show after the caption.
  QString CaptionMenuSuffix() const { return theCaptionMenuSuffix; }
  void SetCaptionMenuSuffix(const QString& aSuffix);
  std::int32_t HintId() const { return theHintId; }
  void SetHintId(std::int32_t aId);
  QString HotName() const { return theHotName; }
  void SetHotName(const QString& aName);
  std::int32_t HotNameId() const { return theHotNameId; }
  void SetHotNameId(std::int32_t aId);

  // The caption without a suffix; the action's text, shown in menus, adds the menu suffix.
  QString Caption() const { return theCaption; }
  void SetCaption(const QString& aCaption);
  // What a bound control shows: the caption and the menu suffix in a menu, else the caption suffix.
  QString ClientCaption(bool aMenu) const { return theCaption + (aMenu ? theCaptionMenuSuffix : theCaptionSuffix); }

  // The caption and the hint for their ids in the language; a missing id or an empty text keeps them.
  void UpdateCaption();
  void UpdateHint();
  // The bound controls that take the language link.
  std::vector<IDvkLangLink*> LangLinks() const;

 private:
  template <typename T, typename F>
  void SetLinked(T& aField, const T& aValue, F aPass, bool aCaption, bool aHint);
  void Announce();

  TDvkLang* theDvkLang = nullptr;
  int theListener = 0;
  std::int32_t theCaptionId = -1;
  QString theCaptionSuffix;
  QString theCaptionMenuSuffix;
  std::int32_t theHintId = -1;
  QString theHotName;
  std::int32_t theHotNameId = -1;
  QString theCaption;
};
