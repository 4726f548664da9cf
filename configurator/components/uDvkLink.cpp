#include "uDvkLink.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

QUrl DvkLinkUrl(TDvkLinkType aType, const QString& aLink) {
  const QString lLink = aLink.trimmed();
  if (lLink.isEmpty()) return QUrl();
  const QUrl lGiven(lLink, QUrl::StrictMode);
  const QString lScheme = lGiven.isValid() ? lGiven.scheme().toLower() : QString();
  QUrl lUrl;
  switch (aType) {
    case TDvkLinkType::ltHTML:
      lUrl = lScheme == "http" || lScheme == "https" ? lGiven : QUrl("http://" + lLink, QUrl::StrictMode);
      break;
    case TDvkLinkType::ltEMAIL: lUrl = lScheme == "mailto" ? lGiven : QUrl("mailto:" + lLink, QUrl::StrictMode); break;
    case TDvkLinkType::ltFILE: lUrl = lScheme == "file" ? lGiven : QUrl::fromLocalFile(lLink); break;
    case TDvkLinkType::ltOTHER: lUrl = lGiven; break;
    case TDvkLinkType::ltStandard: return QUrl();
  }
  const QString lFinal = lUrl.scheme().toLower();
  const bool lAllowed = lFinal == "http" || lFinal == "https" || lFinal == "mailto" || lFinal == "file";
  if (!lUrl.isValid() || !lAllowed) return QUrl();
  if ((lFinal == "http" || lFinal == "https") && lUrl.host().isEmpty()) return QUrl();
  return lUrl;
}

TDvkLink::TDvkLink(QWidget* aParent)
    : QWidget(aParent), theOpener([](const QUrl& aUrl) { return QDesktopServices::openUrl(aUrl); }) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  resize(100, 20);
  QFont lFont = font();
  lFont.setUnderline(true);
  setFont(lFont);
  QPalette lPalette = palette();
  lPalette.setColor(QPalette::WindowText, Qt::blue);
  setPalette(lPalette);
}

void TDvkLink::SetCaption(const QString& aCaption) {
  theCaption = aCaption;
  AdjustSize();
  update();
}

void TDvkLink::SetAlignment(Qt::Alignment aAlignment) {
  if (aAlignment == theAlignment) return;
  theAlignment = aAlignment;
  update();
}

void TDvkLink::SetPressedColor(const QColor& aColor) {
  if (aColor == thePressedColor) return;
  thePressedColor = aColor;
  update();
}

void TDvkLink::SetMargin(int aMargin) {
  if (aMargin == theMargin) return;
  theMargin = aMargin;
  AdjustSize();
  update();
}

void TDvkLink::SetAutoSize(bool aAutoSize) {
  theAutoSize = aAutoSize;
  AdjustSize();
}

void TDvkLink::AdjustSize() {
  if (!theAutoSize) return;
  const QFontMetrics lMetrics(font());
  const QSize lSize(lMetrics.horizontalAdvance(theCaption) + 2 * theMargin, lMetrics.height() + 2 * theMargin);
  // Right-aligned text keeps its right edge.
  const bool lRight = QStyle::visualAlignment(layoutDirection(), theAlignment) & Qt::AlignRight;
  const QRect lOld = geometry();
  setGeometry(lRight ? lOld.right() + 1 - lSize.width() : lOld.left(), lOld.top(), lSize.width(), lSize.height());
}

QRect TDvkLink::TextRect() const {
  const QFontMetrics lMetrics(font());
  const int lWidth = lMetrics.horizontalAdvance(theCaption);
  const int lHeight = lMetrics.height();
  const Qt::Alignment lAlign = QStyle::visualAlignment(layoutDirection(), theAlignment);
  int lX = theMargin;
  if (lAlign & Qt::AlignRight) lX = width() - lWidth - theMargin;
  if (lAlign & Qt::AlignHCenter) lX = (width() - lWidth) / 2;
  int lY = theMargin;
  if (theAlignment & Qt::AlignBottom) lY = height() - lHeight - theMargin;
  if (theAlignment & Qt::AlignVCenter) lY = (height() - lHeight) / 2;
  return QRect(lX - theMargin, lY - theMargin, lWidth + 2 * theMargin, lHeight + 2 * theMargin);
}

QColor TDvkLink::TextColor() const {
  return (theMouseDown && theMouseInside) || theSpaceDown ? thePressedColor : palette().color(QPalette::WindowText);
}

void TDvkLink::Click() {
  if (theLinkType == TDvkLinkType::ltStandard) {
    emit clicked();
    return;
  }
  const QUrl lUrl = DvkLinkUrl(theLinkType, theLink);
  if (lUrl.isValid() && theOpener) theOpener(lUrl);
}

void TDvkLink::paintEvent(QPaintEvent*) {
  QPainter lPainter(this);
  lPainter.setFont(font());
  lPainter.setPen(TextColor());
  const QRect lText = TextRect().adjusted(theMargin, theMargin, -theMargin, -theMargin);
  lPainter.drawText(lText, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, theCaption);
  if (hasFocus()) {
    QStyleOptionFocusRect lFocus;
    lFocus.initFrom(this);
    lFocus.rect = TextRect();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &lFocus, &lPainter, this);
  }
}

void TDvkLink::mousePressEvent(QMouseEvent* aEvent) {
  if (aEvent->button() != Qt::LeftButton || theMouseDown || theSpaceDown ||
      !TextRect().contains(aEvent->position().toPoint()))
    return;
  theMouseDown = theMouseInside = true;
  setFocus(Qt::MouseFocusReason);
  update();
}

void TDvkLink::mouseMoveEvent(QMouseEvent* aEvent) {
  const bool lInside = TextRect().contains(aEvent->position().toPoint());
  setCursor(lInside ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (!theMouseDown || theSpaceDown || lInside == theMouseInside) return;
  theMouseInside = lInside;
  update();
}

void TDvkLink::mouseReleaseEvent(QMouseEvent* aEvent) {
  if (aEvent->button() != Qt::LeftButton || !theMouseDown || theSpaceDown) return;
  theMouseDown = false;
  update();
  if (TextRect().contains(aEvent->position().toPoint())) Click();
}

void TDvkLink::keyPressEvent(QKeyEvent* aEvent) {
  if (theMouseDown) return;
  if (aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter) {
    theSpaceDown = false;
    update();
    Click();
  } else if (aEvent->key() == Qt::Key_Space) {
    if (theSpaceDown) return;
    theSpaceDown = true;
    update();
  } else {
    theSpaceDown = false;
    update();
    QWidget::keyPressEvent(aEvent);
  }
}

void TDvkLink::keyReleaseEvent(QKeyEvent* aEvent) {
  if (aEvent->isAutoRepeat() || !theSpaceDown || theMouseDown) return;
  theSpaceDown = theMouseInside = false;
  update();
  if (aEvent->key() == Qt::Key_Space) Click();
}

void TDvkLink::focusOutEvent(QFocusEvent* aEvent) {
  theMouseDown = theSpaceDown = false;
  update();
  QWidget::focusOutEvent(aEvent);
}

void TDvkLink::changeEvent(QEvent* aEvent) {
  if (aEvent->type() == QEvent::FontChange) AdjustSize();
  QWidget::changeEvent(aEvent);
}
