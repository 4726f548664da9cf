#include "uDvkThemedControl.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <cmath>

TDvkThemedControl::TDvkThemedControl(QWidget* aParent) : QAbstractButton(aParent) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  resize(105, 105);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* aNow) { FocusChanged(aNow); });
  WatchWindow();
}

TDvkThemedControl::~TDvkThemedControl() {
  if (theWatchedWindow != nullptr) theWatchedWindow->removeEventFilter(this);
}

void TDvkThemedControl::SetPictures(const TDvkButtonStates& aStates, const QImage& aPicture) {
  const int lIndex = aStates.Index();
  thePictures[lIndex] = aPicture;
  // Only the shown picture matters, and not while it is being filled.
  if (lIndex != thePictureIndex || thePictureLocked) return;
  if (theAutoSize && aPicture.width() > 0 && aPicture.height() > 0) resize(aPicture.size());
  update();
}

void TDvkThemedControl::ClearAllPictures() {
  for (QImage& lPicture : thePictures) lPicture = QImage();
  update();
}

TDvkButtonStates TDvkThemedControl::GetStates() const {
  TDvkButtonStates lStates;
  lStates.theDown = theDown || (theMouseDown && theMouseIn) || theSpaceDown;
  lStates.thePressed = theMouseDown || theSpaceDown;
  lStates.theHover = theMouseIn;
  lStates.theFocus = hasFocus();
  lStates.theActive = theActive;
  lStates.theEnable = isEnabled();
  return lStates;
}

QRegion TDvkThemedControl::CreateRegion(const TDvkButtonStates&) const { return {}; }

void TDvkThemedControl::DoDownChanging(bool& aDown) {
  if (theOnDownChanging) theOnDownChanging(*this, aDown);
}

void TDvkThemedControl::UpdatePicture() {
  const TDvkButtonStates lStates = GetStates();
  thePictureIndex = lStates.Index();
  const QImage& lPicture = Picture();
  if (theAutoSize && lPicture.width() > 0 && lPicture.height() > 0) resize(lPicture.size());
  if (theUseWindowRegion) {
    theCurrentRegion = CreateRegion(lStates);
    if (theCurrentRegion.isEmpty()) {
      clearMask();
    } else {
      setMask(theCurrentRegion);
    }
  }
  update();
}

void TDvkThemedControl::NeedPicture() {
  QImage& lPicture = thePictures[thePictureIndex];
  if (!lPicture.isNull() || !theOnNeedPicture) return;
  thePictureLocked = true;
  struct TUnlock {
    bool& theLocked;
    ~TUnlock() { theLocked = false; }
  } lUnlock{thePictureLocked};
  theOnNeedPicture(*this, lPicture, GetStates());
}

QRect TDvkThemedControl::TargetRect() const {
  const QImage& lPicture = Picture();
  QSize lSize = lPicture.size();
  const int lCW = width(), lCH = height(), lPW = lPicture.width(), lPH = lPicture.height();
  // Halves round to even.
  if (theStretch) {
    lSize = QSize(lCW, lCH);
    if (theProportional && lCW > 0 && lCH > 0 && lPW > 0 && lPH > 0) {
      if (double(lCH) / lCW < double(lPH) / lPW) {
        lSize = QSize(static_cast<int>(std::lrint(double(lCH) * lPW / lPH)), lCH);
      } else {
        lSize = QSize(lCW, static_cast<int>(std::lrint(double(lCW) * lPH / lPW)));
      }
    }
  }
  const QPoint lAt = theCenter ? QPoint((lCW - lSize.width()) / 2, (lCH - lSize.height()) / 2) : QPoint(0, 0);
  return {lAt, lSize};
}

void TDvkThemedControl::paintEvent(QPaintEvent*) {
  NeedPicture();
  QPainter lPainter(this);
  const QImage& lPicture = Picture();
  if (!lPicture.isNull()) lPainter.drawImage(TargetRect(), lPicture);
  // What the picture leaves uncovered at the right and the bottom takes the control's colour.
  const QColor lColour = palette().color(backgroundRole());
  if (lPicture.width() < width()) lPainter.fillRect(lPicture.width(), 0, width() - lPicture.width(), height(), lColour);
  if (lPicture.height() < height())
    lPainter.fillRect(0, lPicture.height(), lPicture.width(), height() - lPicture.height(), lColour);
}

// ---- Down and groups

TDvkThemedControl* TDvkThemedControl::GroupDownButton() const {
  if (parentWidget() == nullptr) return nullptr;
  for (TDvkThemedControl* lOther : parentWidget()->findChildren<TDvkThemedControl*>(Qt::FindDirectChildrenOnly))
    if (lOther != this && lOther->theGroupIndex == theGroupIndex && lOther->theDown) return lOther;
  return nullptr;
}

bool TDvkThemedControl::AnyInGroupDown() const { return theDown || GroupDownButton() != nullptr; }

void TDvkThemedControl::SetDown(bool aDown) {
  if (theGroupIndex == 0 || aDown == theDown) return;
  if (aDown) {
    TDvkThemedControl* lOther = GroupDownButton();
    theDown = true;
    if (lOther != nullptr) lOther->SetDown(false);
  } else {
    theDown = false;
    if (GroupDownButton() == nullptr && !theAllowAllUp) theDown = true;
  }
  DoDownChanging(theDown);
  UpdatePicture();
}

void TDvkThemedControl::SetGroupIndex(int aIndex) {
  if (aIndex == theGroupIndex) return;
  theGroupIndex = aIndex;
  if (aIndex == 0) {
    theDown = false;
  } else if (!theAllowAllUp && !AnyInGroupDown()) {
    theDown = true;
  }
  UpdatePicture();
}

void TDvkThemedControl::SetAllowAllUp(bool aAllow) {
  theAllowAllUp = aAllow;
  if (!aAllow && theGroupIndex != 0 && !AnyInGroupDown()) {
    theDown = true;
    UpdatePicture();
  }
}

// ---- Simple setters

void TDvkThemedControl::SetDefault(bool aDefault) {
  theDefault = aDefault;
  FocusChanged(QApplication::focusWidget());
}

void TDvkThemedControl::SetHovered(bool aHovered) {
  theMouseIn = aHovered;
  UpdatePicture();
}

void TDvkThemedControl::SetAutoSize(bool aAutoSize) {
  theAutoSize = aAutoSize;
  UpdatePicture();
}

void TDvkThemedControl::SetStretch(bool aStretch) {
  theStretch = aStretch;
  update();
}

void TDvkThemedControl::SetCenter(bool aCenter) {
  theCenter = aCenter;
  update();
}

void TDvkThemedControl::SetProportional(bool aProportional) {
  theProportional = aProportional;
  update();
}

void TDvkThemedControl::SetUseWindowRegion(bool aUse) {
  theUseWindowRegion = aUse;
  if (!aUse && !theCurrentRegion.isEmpty()) {
    theCurrentRegion = QRegion();
    clearMask();
  }
  UpdatePicture();
}

// ---- Clicks

void TDvkThemedControl::Click() {
  if (theMouseDown || theSpaceDown) return;
  emit clicked(false);
}

bool TDvkThemedControl::CanTakeFocus() const { return isEnabled() && isVisible() && focusPolicy() != Qt::NoFocus; }

// Enter's rule for Down: a button that may not go up, or a grouped button that is up, is made down; else up.
void TDvkThemedControl::EnterDown() {
  if (!theAllowUp || (!theDown && theGroupIndex != 0)) {
    theDown = false;
    SetDown(true);
  } else {
    theDown = false;
    UpdatePicture();
  }
}

void TDvkThemedControl::CancelSpace() {
  if (!theSpaceDown) return;
  theSpaceDown = false;
  UpdatePicture();
}

// ---- Mouse

void TDvkThemedControl::mousePressEvent(QMouseEvent* aEvent) {
  const bool lPlain = aEvent->button() == Qt::LeftButton && aEvent->buttons() == Qt::LeftButton &&
                      (aEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
  if (!lPlain || theMouseDown || theSpaceDown) return;
  theMouseDown = true;
  theMouseIn = rect().contains(aEvent->position().toPoint());
  if ((focusPolicy() & Qt::ClickFocus) != 0 && !hasFocus()) setFocus(Qt::MouseFocusReason);
  UpdatePicture();
}

void TDvkThemedControl::mouseMoveEvent(QMouseEvent* aEvent) {
  if (theSpaceDown) return;
  const QPoint lAt = aEvent->position().toPoint();
  const bool lInside = lAt.x() >= 0 && lAt.x() < width() && lAt.y() >= 0 && lAt.y() < height();
  if (lInside == theMouseIn) return;
  theMouseIn = lInside;
  UpdatePicture();
  if (theOnMouseHover) theOnMouseHover(*this, aEvent->modifiers(), lAt);
}

void TDvkThemedControl::mouseReleaseEvent(QMouseEvent* aEvent) {
  if (aEvent->button() != Qt::LeftButton || theSpaceDown || !theMouseDown) return;
  theMouseDown = false;
  if (!rect().contains(aEvent->position().toPoint())) {
    UpdatePicture();
    return;
  }
  const bool lWasDown = theDown;
  SetDown(!(theDown && theAllowUp));
  if (theDown == lWasDown) UpdatePicture();
  Click();
}

void TDvkThemedControl::leaveEvent(QEvent* aEvent) {
  if (theMouseIn && !theMouseDown) {
    theMouseIn = false;
    UpdatePicture();
    if (theOnMouseLeave) theOnMouseLeave(*this);
  }
  QWidget::leaveEvent(aEvent);
}

// ---- Keys

void TDvkThemedControl::keyPressEvent(QKeyEvent* aEvent) {
  if (theMouseDown) return QWidget::keyPressEvent(aEvent);
  switch (aEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      theSpaceDown = false;
      if (!theDown || theGroupIndex != 0) EnterDown();
      Click();
      return;
    case Qt::Key_Space:
      if (theSpaceDown || aEvent->isAutoRepeat()) return;
      if (theDown && !theAllowAllUp) {
        Click();
        return;
      }
      theSpaceDown = true;
      UpdatePicture();
      return;
    default: CancelSpace(); QWidget::keyPressEvent(aEvent);
  }
}

void TDvkThemedControl::keyReleaseEvent(QKeyEvent* aEvent) {
  if (theMouseDown || aEvent->isAutoRepeat()) return QWidget::keyReleaseEvent(aEvent);
  if (aEvent->key() != Qt::Key_Space) {
    CancelSpace();
    return QWidget::keyReleaseEvent(aEvent);
  }
  if (!theSpaceDown) return;
  theSpaceDown = false;
  EnterDown();
  Click();
}

// ---- Focus, window and state changes

void TDvkThemedControl::FocusChanged(QWidget* aNow) {
  if (aNow != nullptr && aNow->window() != window()) return;
  const bool lButton = qobject_cast<TDvkThemedControl*>(aNow) != nullptr || qobject_cast<QPushButton*>(aNow) != nullptr;
  const bool lActive = lButton ? aNow == this : theDefault;
  if (lActive == theActive) return;
  theActive = lActive;
  UpdatePicture();
}

void TDvkThemedControl::focusInEvent(QFocusEvent* aEvent) {
  UpdatePicture();
  QWidget::focusInEvent(aEvent);
}

void TDvkThemedControl::focusOutEvent(QFocusEvent* aEvent) {
  UpdatePicture();
  QWidget::focusOutEvent(aEvent);
}

void TDvkThemedControl::resizeEvent(QResizeEvent* aEvent) {
  QAbstractButton::resizeEvent(aEvent);
  UpdatePicture();
}

void TDvkThemedControl::changeEvent(QEvent* aEvent) {
  if (aEvent->type() == QEvent::EnabledChange) {
    // Enabled again under the cursor: hover from where the cursor is now.
    if (isEnabled()) theMouseIn = rect().contains(mapFromGlobal(QCursor::pos()));
    UpdatePicture();
  }
  QAbstractButton::changeEvent(aEvent);
}

void TDvkThemedControl::WatchWindow() {
  QWidget* lWindow = window();
  if (lWindow == theWatchedWindow) return;
  if (theWatchedWindow != nullptr) theWatchedWindow->removeEventFilter(this);
  theWatchedWindow = lWindow != this ? lWindow : nullptr;
  if (theWatchedWindow != nullptr) theWatchedWindow->installEventFilter(this);
}

bool TDvkThemedControl::event(QEvent* aEvent) {
  switch (aEvent->type()) {
    case QEvent::ParentChange:
    case QEvent::Show: WatchWindow(); break;
    case QEvent::Shortcut:
      // The caption's accelerator: a grouped button goes down (or up when it may), then clicks.
      if (CanTakeFocus()) {
        if (theGroupIndex != 0) SetDown(!(theDown && theAllowAllUp && theAllowUp));
        Click();
      }
      return true;
    default: break;
  }
  return QAbstractButton::event(aEvent);
}

bool TDvkThemedControl::eventFilter(QObject* aWatched, QEvent* aEvent) {
  // Enter and Escape that no control of the form took: the active and the cancel button.
  if (aWatched == theWatchedWindow && aEvent->type() == QEvent::KeyPress) {
    auto* lKey = static_cast<QKeyEvent*>(aEvent);
    const bool lPlain = (lKey->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    const bool lEnter = lKey->key() == Qt::Key_Return || lKey->key() == Qt::Key_Enter;
    const bool lMine = (lEnter && theActive) || (lKey->key() == Qt::Key_Escape && theCancel);
    if (lPlain && lMine && CanTakeFocus()) {
      Click();
      return true;
    }
  }
  return QAbstractButton::eventFilter(aWatched, aEvent);
}
