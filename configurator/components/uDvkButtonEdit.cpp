#include "uDvkButtonEdit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionFocusRect>
#include <QStyleOptionFrame>

#include <algorithm>

#include "uDvkThemes.h"

// ---- The edit

TDvkCustomMaskEdit::TDvkCustomMaskEdit(QWidget* aParent) : QLineEdit(aParent) {
  QPalette lPalette = palette();
  for (const QPalette::ColorGroup lGroup : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    lPalette.setColor(lGroup, QPalette::PlaceholderText, lPalette.color(QPalette::Disabled, QPalette::Text));
  setPalette(lPalette);
  resize(121, 21);
}

void TDvkCustomMaskEdit::SetReadOnly(bool aReadOnly) {
  theReadOnly = aReadOnly;
  setReadOnly(theReadOnly || !theDirectInput);
}

void TDvkCustomMaskEdit::SetDirectInput(bool aDirectInput) {
  setReadOnly(!aDirectInput || theReadOnly);
  theDirectInput = aDirectInput;
}

void TDvkCustomMaskEdit::SetEditing(bool aEditing) {
  if (aEditing == theEditing) return;
  theEditing = aEditing;
  setCursor(theEditing ? Qt::IBeamCursor : Qt::ArrowCursor);
  UpdateEditRect();
  update();
}

void TDvkCustomMaskEdit::SetTextHint(const QString& aHint) {
  theTextHint = aHint;
  UpdateHint();
}

void TDvkCustomMaskEdit::SetPasswordChar(QChar aChar) {
  thePasswordChar = aChar;
  setEchoMode(aChar.isNull() ? QLineEdit::Normal : QLineEdit::Password);
  UpdateHint();
}

void TDvkCustomMaskEdit::UpdateHint() {
  setPlaceholderText(thePasswordChar.isNull() ? theTextHint : QString());
  update();
}

QRect TDvkCustomMaskEdit::EditRect() const {
  const int lH = fontMetrics().height();
  return QRect(QPoint(2, (height() - lH) / 2), QPoint(width() - 2 - 1, (lH + height()) / 2 - 1));
}

void TDvkCustomMaskEdit::UpdateEditRect() {
  // What the edit rectangle leaves free at the right stays free of text.
  setTextMargins(0, 0, std::max(0, width() - 2 - (EditRect().right() + 1)), 0);
}

void TDvkCustomMaskEdit::resizeEvent(QResizeEvent* aEvent) {
  QLineEdit::resizeEvent(aEvent);
  UpdateEditRect();
}

void TDvkCustomMaskEdit::DrawOwnText(QPainter& aPainter) {
  QStyleOptionFrame lFrame;
  initStyleOption(&lFrame);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &lFrame, &aPainter, this);
  const QRect lRect = EditRect().adjusted(-1, -1, 1, 1);
  const bool lFocused = hasFocus();
  aPainter.fillRect(lRect, palette().color(lFocused ? QPalette::Highlight : QPalette::Base));
  if (theOnDrawText) {
    theOnDrawText(aPainter, lFocused, lRect);
    return;
  }
  const QString lText = thePasswordChar.isNull() ? text() : QString(text().size(), thePasswordChar);
  aPainter.save();
  aPainter.setClipRect(lRect);
  aPainter.setPen(palette().color(lFocused ? QPalette::HighlightedText : QPalette::Text));
  aPainter.drawText(lRect.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, lText);
  aPainter.restore();
  if (lFocused) {
    QStyleOptionFocusRect lFocus;
    lFocus.initFrom(this);
    lFocus.rect = lRect;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &lFocus, &aPainter, this);
  }
  if (text().isEmpty() && thePasswordChar.isNull() && !theTextHint.isEmpty()) {
    aPainter.setPen(palette().color(QPalette::PlaceholderText));
    aPainter.drawText(lRect.adjusted(2, 0, -1, 0), Qt::AlignVCenter | Qt::TextSingleLine | alignment(),
                      fontMetrics().elidedText(theTextHint, Qt::ElideRight, lRect.width() - 3));
  }
}

void TDvkCustomMaskEdit::paintEvent(QPaintEvent* aEvent) {
  if (theEditing) return QLineEdit::paintEvent(aEvent);
  QPainter lPainter(this);
  DrawOwnText(lPainter);
}

void TDvkCustomMaskEdit::keyPressEvent(QKeyEvent* aEvent) {
  const int lKey = aEvent->key();
  const bool lPrintable = !aEvent->text().isEmpty() && aEvent->text()[0].isPrint();
  const bool lClipboard = aEvent->matches(QKeySequence::Cut) || aEvent->matches(QKeySequence::Paste);
  bool lDrop = !theEditing && (lKey == Qt::Key_Delete || lKey == Qt::Key_Backspace || lPrintable);
  lDrop = lDrop || (lClipboard && !(theDirectInput && !theReadOnly && theEditing));
  if (lKey == Qt::Key_F2) {
    deselect();
    lDrop = true;
  }
  if (lDrop) {
    aEvent->accept();
    return;
  }
  // Enter and Escape are left for the form's default and cancel buttons.
  QLineEdit::keyPressEvent(aEvent);
}

bool TDvkCustomMaskEdit::event(QEvent* aEvent) {
  if (aEvent->type() == QEvent::KeyPress) {
    auto* lKey = static_cast<QKeyEvent*>(aEvent);
    if (lKey->key() == Qt::Key_Tab || lKey->key() == Qt::Key_Backtab) {
      // Tab never reaches the edit: backwards with Shift alone, forwards with any other modifiers.
      const Qt::KeyboardModifiers lModifiers =
          lKey->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
      if (theOnTab) {
        theOnTab(lModifiers);
      } else {
        focusNextPrevChild(lModifiers != Qt::ShiftModifier);
      }
      lKey->accept();
      return true;
    }
  }
  return QLineEdit::event(aEvent);
}

void TDvkCustomMaskEdit::contextMenuEvent(QContextMenuEvent* aEvent) {
  if (theBlockPopupMenu) return aEvent->accept();
  QLineEdit::contextMenuEvent(aEvent);
}

// ---- The button

void TDvkEditButton::SetImages(std::vector<QImage> aImages) {
  theImages = std::move(aImages);
  update();
}

void TDvkEditButton::SetImageIndex(int aIndex) {
  theImageIndex = aIndex;
  update();
}

void TDvkEditButton::paintEvent(QPaintEvent* aEvent) {
  TDvkButton::paintEvent(aEvent);
  if (theImageIndex < 0 || theImageIndex >= static_cast<int>(theImages.size())) return;
  QPixmap lImage = QPixmap::fromImage(theImages[static_cast<std::size_t>(theImageIndex)]);
  if (!isEnabled()) {
    QStyleOption lOption;
    lOption.initFrom(this);
    lImage = style()->generatedIconPixmap(QIcon::Disabled, lImage, &lOption);
  }
  QPainter lPainter(this);
  lPainter.drawPixmap((width() - lImage.width()) / 2, (height() - lImage.height()) / 2, lImage);
}

void TDvkEditButton::mousePressEvent(QMouseEvent* aEvent) {
  auto* lEdit = parentWidget() != nullptr ? qobject_cast<TDvkButtonEdit*>(parentWidget()->parentWidget()) : nullptr;
  if (lEdit != nullptr) {
    if (lEdit->PopupVisible()) {
      theNoAction = true;
    } else if ((lEdit->focusPolicy() & Qt::TabFocus) != 0 && lEdit->isEnabled() && !lEdit->hasFocus()) {
      lEdit->setFocus(Qt::MouseFocusReason);
    }
  }
  TDvkButton::mousePressEvent(aEvent);
}

// ---- The edit with the button

TDvkButtonEdit::TDvkButtonEdit(QWidget* aParent) : TDvkCustomMaskEdit(aParent) {
  theHolder = new QWidget(this);
  theHolder->setCursor(Qt::ArrowCursor);
  theHolder->setAutoFillBackground(true);
  theHolder->setBackgroundRole(QPalette::Button);
  theHolder->resize(18, 17);
  theButton = new TDvkEditButton(theHolder);
  theButton->resize(18, 17);
  connect(theButton, &TDvkButton::clicked, this, &TDvkButtonEdit::ButtonClicked);
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (PopupVisible()) PopupChanged();
  });
  theConstructed = true;
  UpdateControls();
}

TDvkButtonEdit::~TDvkButtonEdit() { disconnect(theButton, nullptr, this, nullptr); }

int TDvkButtonEdit::ButtonWidth() const { return theButton->width(); }

QRect TDvkButtonEdit::ButtonRect() const {
  const int lW = width(), lH = height(), lBW = ButtonWidth();
  if (!theButtonVisible) return {lW, 0, 0, lH};
  if (hasFrame()) {
    const int lU = DvkThemesActive() ? 0 : 1;
    return {lW - lBW - 1 - lU, 1 + lU, lBW, lH - 2 - 2 * lU};
  }
  return {lW - lBW, 0, lBW, lH};
}

QRect TDvkButtonEdit::EditRect() const {
  const int lH = fontMetrics().height();
  const int lRight = width() - (theButtonVisible ? ButtonWidth() : 0) - 2;
  return QRect(QPoint(2, (height() - lH) / 2), QPoint(lRight - 1, (lH + height()) / 2 - 1));
}

void TDvkButtonEdit::UpdateControls() {
  const QRect lRect = ButtonRect();
  theHolder->setGeometry(lRect);
  theButton->setGeometry(0, 0, lRect.width(), lRect.height());
  theHolder->setVisible(theButtonVisible && lRect.width() > 1);
  UpdateEditRect();
}

void TDvkButtonEdit::SetButtonVisible(bool aVisible) {
  theButtonVisible = aVisible;
  UpdateControls();
}

void TDvkButtonEdit::SetButtonWidth(int aWidth) {
  if (theConstructed && aWidth >= width()) return;
  theButton->resize(std::max(aWidth, 0), theButton->height());
  UpdateControls();
  RebuildGlyph();
}

int TDvkButtonEdit::DefaultButtonWidth() const {
  if (theGlyphKind == TDvkGlyphKind::gkDefault && !theButton->Glyph().isNull())
    return std::max(theButton->Glyph().width() / theButton->NumGlyphs() + 6, 18);
  if (theGlyphKind == TDvkGlyphKind::gkDropDown) return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  return 18;
}

void TDvkButtonEdit::SetGlyphKind(TDvkGlyphKind aKind) {
  theGlyphKind = aKind;
  RebuildGlyph();
  if (aKind == TDvkGlyphKind::gkDefault && !theButton->Glyph().isNull())
    SetButtonWidth(std::max(theButton->GlyphSize().width() + 6, ButtonWidth()));
  if (aKind == TDvkGlyphKind::gkDropDown) SetButtonWidth(DefaultButtonWidth());
}

void TDvkButtonEdit::RebuildGlyph() {
  switch (theGlyphKind) {
    case TDvkGlyphKind::gkDefault:
      theButton->SetButtonType(TDvkButtonType::btCustomDropDown);
      theButton->SetGlyph(DefaultGlyph());
      theButton->SetNumGlyphs(theDefNumGlyphs);
      break;
    case TDvkGlyphKind::gkDropDown: theButton->SetButtonType(TDvkButtonType::btDropDown); break;
    case TDvkGlyphKind::gkEllipsis: theButton->SetButtonType(TDvkButtonType::btEllipsis); break;
    case TDvkGlyphKind::gkCustom: break;
  }
}

void TDvkButtonEdit::SetGlyph(const QImage& aGlyph) {
  theGlyphKind = TDvkGlyphKind::gkCustom;
  theButton->SetGlyph(aGlyph);
}

void TDvkButtonEdit::SetNumGlyphs(int aCount) {
  if (theGlyphKind == TDvkGlyphKind::gkDefault) theButton->SetNumGlyphs(theDefNumGlyphs);
  if (theGlyphKind == TDvkGlyphKind::gkCustom) theButton->SetNumGlyphs(aCount);
}

// ---- Clicks and the drop-down

void TDvkButtonEdit::DoClick() {
  if (ReadOnly() && !AlwaysEnable()) return;
  emit buttonClicked();
  if (thePopup == nullptr) return;
  if (PopupVisible()) {
    PopupCloseUp(false);
  } else {
    PopupDropDown();
  }
}

void TDvkButtonEdit::ButtonClicked() {
  if (theButton->theNoAction) {
    theButton->theNoAction = false;
    PopupCloseUp(false);
    return;
  }
  DoClick();
}

QPoint TDvkButtonEdit::PopupPosition(QSize aSize) const {
  const QPoint lAt = mapToGlobal(QPoint(0, 0));
  const QScreen* lScreen = QGuiApplication::screenAt(lAt) != nullptr ? QGuiApplication::screenAt(lAt) : screen();
  const QRect lMonitor = lScreen->geometry();
  int lY = lAt.y() + height();
  if (lY + aSize.height() > lMonitor.bottom() + 1) lY = lAt.y() - aSize.height();
  int lX = lAt.x();
  if (thePopupAlign == TDvkPopupAlign::epaRight) {
    lX = lAt.x() + width() - aSize.width();
    if (lX < 0) lX = lAt.x();
  } else if (lAt.x() + aSize.width() > lMonitor.right() + 1) {
    lX = lAt.x() - (aSize.width() - width());
  }
  lX = std::max(lMonitor.left(), std::min(lX, lMonitor.right() + 1 - aSize.width()));
  return {lX, lY};
}

void TDvkButtonEdit::PopupDropDown() {
  if (ReadOnly() || thePopup == nullptr || PopupVisible()) return;
  const QPoint lAt = PopupPosition(thePopup->size());
  SetPopupValue(text());
  if (isEnabled()) setFocus(Qt::PopupFocusReason);
  thePopup->move(lAt);
  thePopup->show();
  thePopupVisible = true;
  update();
}

void TDvkButtonEdit::PopupCloseUp(bool aAccept) {
  if (thePopup == nullptr) return;
  if (QWidget* lGrabber = QWidget::mouseGrabber()) lGrabber->releaseMouse();
  const QString lValue = PopupValue();
  thePopup->hide();
  thePopupVisible = false;
  if (isEnabled()) setFocus(Qt::PopupFocusReason);
  SetDirectInput(DirectInput());
  if (aAccept && AcceptPopupValue(lValue) && text() != lValue) {
    setText(lValue);
    setModified(true);
    if (hasFocus()) selectAll();
  }
  update();
}

void TDvkButtonEdit::keyPressEvent(QKeyEvent* aEvent) {
  const int lKey = aEvent->key();
  // Enter stays in the edit (the form's default button does not see it); Escape only while dropped down.
  if (lKey == Qt::Key_Return || lKey == Qt::Key_Enter || (lKey == Qt::Key_Escape && PopupVisible())) {
    if (PopupVisible()) PopupCloseUp(lKey != Qt::Key_Escape);
    aEvent->accept();
    return;
  }
  if (!theClickKey.isEmpty() && QKeySequence(aEvent->keyCombination()) == theClickKey) {
    if (theButtonVisible && ButtonWidth() > 0) {
      DoClick();
      aEvent->accept();
      return;
    }
  }
  TDvkCustomMaskEdit::keyPressEvent(aEvent);
}

void TDvkButtonEdit::mousePressEvent(QMouseEvent* aEvent) {
  if (thePopup == nullptr || aEvent->button() != Qt::LeftButton) return TDvkCustomMaskEdit::mousePressEvent(aEvent);
  if (isEnabled()) setFocus(Qt::MouseFocusReason);
  if (!hasFocus()) return;
  if (PopupVisible()) {
    PopupCloseUp(false);
  } else if ((!ReadOnly() || AlwaysEnable()) && !Editing()) {
    PopupDropDown();
  }
  TDvkCustomMaskEdit::mousePressEvent(aEvent);
}

void TDvkButtonEdit::focusOutEvent(QFocusEvent* aEvent) {
  QWidget* lNow = QApplication::focusWidget();
  if (PopupVisible() && (lNow == nullptr || !thePopup->isAncestorOf(lNow))) PopupCloseUp(false);
  TDvkCustomMaskEdit::focusOutEvent(aEvent);
}

void TDvkButtonEdit::resizeEvent(QResizeEvent* aEvent) {
  TDvkCustomMaskEdit::resizeEvent(aEvent);
  UpdateControls();
}

void TDvkButtonEdit::changeEvent(QEvent* aEvent) {
  switch (aEvent->type()) {
    case QEvent::EnabledChange: theButton->setEnabled(isEnabled()); break;
    case QEvent::PaletteChange:
      UpdateControls();
      RebuildGlyph();
      break;
    case QEvent::LayoutDirectionChange:
      if (thePopup != nullptr) thePopup->setLayoutDirection(layoutDirection());
      break;
    default: break;
  }
  TDvkCustomMaskEdit::changeEvent(aEvent);
}
