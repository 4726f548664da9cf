// A single-line edit with a small button at its right edge (a file name whose button opens a file dialog): typing
// and read-only apart, a mode in which the control draws its text itself, a grey hint, Tab kept from the edit, a
// click key for the button, built-in button pictures and the hooks of a drop-down window.
#pragma once

#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <vector>

#include "uDvkButton.h"

// The edit without the button: read-only and direct input apart, the drawn text while not editing, the hint.
class TDvkCustomMaskEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TDvkCustomMaskEdit(QWidget* aParent = nullptr);

  bool ReadOnly() const { return theReadOnly; }
  void SetReadOnly(bool aReadOnly);
  // Off: typing is refused, yet the button still works.
  bool DirectInput() const { return theDirectInput; }
  void SetDirectInput(bool aDirectInput);
  bool AlwaysEnable() const { return theAlwaysEnable; }
  void SetAlwaysEnable(bool aAlways) { theAlwaysEnable = aAlways; }
  // Off: the edit's own text is out of sight and the control draws the text (or the password characters).
  bool Editing() const { return theEditing; }
  void SetEditing(bool aEditing);
  // Shown in grey while the text is empty, never with a password character.
  QString TextHint() const { return theTextHint; }
  void SetTextHint(const QString& aHint);
  QChar PasswordChar() const { return thePasswordChar; }
  void SetPasswordChar(QChar aChar);
  bool BlockPopupMenu() const { return theBlockPopupMenu; }
  void SetBlockPopupMenu(bool aBlock) { theBlockPopupMenu = aBlock; }
  // Where the text goes.
  virtual QRect EditRect() const;

  // Tab, with its modifiers, instead of moving the focus.
  std::function<void(Qt::KeyboardModifiers)> theOnTab;
  // Draws the text while not editing instead of the control.
  std::function<void(QPainter&, bool aFocused, const QRect&)> theOnDrawText;

 protected:
  void UpdateEditRect();
  void keyPressEvent(QKeyEvent* aEvent) override;
  void paintEvent(QPaintEvent* aEvent) override;
  void contextMenuEvent(QContextMenuEvent* aEvent) override;
  void resizeEvent(QResizeEvent* aEvent) override;
  bool event(QEvent* aEvent) override;

 private:
  void UpdateHint();
  void DrawOwnText(QPainter& aPainter);

  bool theReadOnly = false;
  bool theDirectInput = true;
  bool theAlwaysEnable = false;
  bool theEditing = true;
  bool theBlockPopupMenu = false;
  QString theTextHint;
  QChar thePasswordChar;
};

// The edit's button: the flat button with an image of a list drawn centred on it.
class TDvkEditButton : public TDvkButton {
  Q_OBJECT
 public:
  explicit TDvkEditButton(QWidget* aParent = nullptr) : TDvkButton(aParent) {}

  const std::vector<QImage>& Images() const { return theImages; }
  void SetImages(std::vector<QImage> aImages);
  int ImageIndex() const { return theImageIndex; }
  void SetImageIndex(int aIndex);
  // Set by a press while the drop-down is shown: the coming click only closes it.
  bool theNoAction = false;

 protected:
  void paintEvent(QPaintEvent* aEvent) override;
  void mousePressEvent(QMouseEvent* aEvent) override;

 private:
  std::vector<QImage> theImages;
  int theImageIndex = -1;
};

enum class TDvkPopupAlign { epaRight, epaLeft };
enum class TDvkGlyphKind { gkCustom, gkDefault, gkDropDown, gkEllipsis };

class TDvkButtonEdit : public TDvkCustomMaskEdit {
  Q_OBJECT
 public:
  explicit TDvkButtonEdit(QWidget* aParent = nullptr);
  ~TDvkButtonEdit() override;

  TDvkEditButton* Button() const { return theButton; }
  QKeySequence ClickKey() const { return theClickKey; }
  void SetClickKey(const QKeySequence& aKey) { theClickKey = aKey; }
  bool ButtonVisible() const { return theButtonVisible; }
  void SetButtonVisible(bool aVisible);
  int ButtonWidth() const;
  // A width not below the edit's own is ignored.
  void SetButtonWidth(int aWidth);
  // The width the glyph kind gives the button.
  int DefaultButtonWidth() const;
  TDvkGlyphKind GlyphKind() const { return theGlyphKind; }
  void SetGlyphKind(TDvkGlyphKind aKind);
  // Makes the kind custom.
  void SetGlyph(const QImage& aGlyph);
  void SetNumGlyphs(int aCount);
  TDvkPopupAlign PopupAlign() const { return thePopupAlign; }
  void SetPopupAlign(TDvkPopupAlign aAlign) { thePopupAlign = aAlign; }
  // The holder of the button, at the right edge.
  QRect ButtonRect() const;
  QRect EditRect() const override;

  // The drop-down window, not owned; none by default.
  void SetPopup(QWidget* aPopup) { thePopup = aPopup; }
  QWidget* Popup() const { return thePopup; }
  bool PopupVisible() const { return thePopup != nullptr && thePopupVisible; }
  void PopupDropDown();
  void PopupCloseUp(bool aAccept);
  // The button's click: nothing while read-only unless always enabled; else the handler and the drop-down.
  void DoClick();

 signals:
  void buttonClicked();

 protected:
  // The drop-down's value and acceptance, for a popup of the descendant's kind.
  virtual QString PopupValue() const { return QString(); }
  virtual void SetPopupValue(const QString&) {}
  virtual bool AcceptPopupValue(const QString&) { return true; }
  virtual void PopupChanged() {}
  // The glyph of the default kind and its cell count; none here.
  virtual QImage DefaultGlyph() const { return QImage(); }
  // Where the drop-down goes, in screen co-ordinates, for a popup of aSize.
  QPoint PopupPosition(QSize aSize) const;

  void keyPressEvent(QKeyEvent* aEvent) override;
  void mousePressEvent(QMouseEvent* aEvent) override;
  void resizeEvent(QResizeEvent* aEvent) override;
  void changeEvent(QEvent* aEvent) override;
  void focusOutEvent(QFocusEvent* aEvent) override;

 private:
  void UpdateControls();
  void RebuildGlyph();
  void ButtonClicked();

  QWidget* theHolder;
  TDvkEditButton* theButton;
  QKeySequence theClickKey{Qt::ALT | Qt::Key_Down};
  TDvkPopupAlign thePopupAlign = TDvkPopupAlign::epaRight;
  TDvkGlyphKind theGlyphKind = TDvkGlyphKind::gkCustom;
  bool thePopupVisible = false;
  bool theButtonVisible = true;
  bool theConstructed = false;
  int theDefNumGlyphs = 1;
  QPointer<QWidget> thePopup;
};
