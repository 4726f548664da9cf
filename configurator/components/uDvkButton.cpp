#include "uDvkButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>
#include <map>

#include "uDvkColorFader.h"
#include "uDvkThemes.h"

namespace {

// The colour that stands for a see-through pixel in a picture without alpha.
const QColor KeyColor(255, 0, 0);

int Distance(QRgb aA, QRgb aB) {
  const int lR = qRed(aA) - qRed(aB), lG = qGreen(aA) - qGreen(aB), lB = qBlue(aA) - qBlue(aB);
  return lR * lR + lG * lG + lB * lB;
}

}  // namespace

std::array<QRgb, 256> DvkGreyRamp(const QColor& aFace) {
  const int lR = aFace.red(), lG = aFace.green(), lB = aFace.blue();
  const int lF = (lR + lG + lB) / 3;
  std::array<QRgb, 256> lRamp{};
  // From black to the face colour; with a black face only the first entry, black.
  for (int g = 0; g <= lF; ++g)
    lRamp[static_cast<std::size_t>(g)] = lF == 0 ? qRgb(0, 0, 0) : qRgb(g * lR / lF, g * lG / lF, g * lB / lF);
  // From the face colour to white; with a face of mean 254 only the last entry, white.
  const auto lUp = [lF](int aI, int aC) {
    return lF >= 254 ? 255 : static_cast<int>(std::lround(double(aI - lF - 1) * (255 - aC) / (254 - lF) + aC));
  };
  for (int i = lF + 1; i < 256; ++i) lRamp[static_cast<std::size_t>(i)] = qRgb(lUp(i, lR), lUp(i, lG), lUp(i, lB));
  return lRamp;
}

TDvkButton::TDvkButton(QWidget* aParent) : QWidget(aParent) {
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  resize(25, 25);
  BuildBuiltInPicture();
}

void TDvkButton::SetButtonType(TDvkButtonType aType) {
  if (aType == theButtonType) return;
  theButtonType = aType;
  BuildBuiltInPicture();
  update();
}

void TDvkButton::SetFlat(bool aFlat) {
  if (aFlat == theFlat) return;
  theFlat = aFlat;
  update();
}

void TDvkButton::SetGlyph(const QImage& aGlyph) {
  theGlyph = aGlyph;
  GlyphChanged(true);
}

void TDvkButton::SetNumGlyphs(int aCount) {
  if (aCount == theNumGlyphs) return;
  theNumGlyphs = std::max(aCount, 1);
  GlyphChanged(false);
}

void TDvkButton::GlyphChanged(bool aCanCalc) {
  theActiveGlyph = theInactiveGlyph = theDisabledGlyph = QImage();
  if (!theGlyph.isNull() && theGlyph.width() > 0 && theGlyph.height() > 0) {
    if (aCanCalc) theNumGlyphs = std::clamp(theGlyph.width() / theGlyph.height(), 1, 4);
    theGlyphWidth = theGlyph.width() / std::max(theNumGlyphs, 1);
    theGlyphHeight = theGlyph.height();
  } else {
    theGlyphWidth = theGlyphHeight = 0;
  }
  update();
}

QImage TDvkButton::Cell(int aIndex) const {
  QImage lCell(theGlyphWidth, theGlyphHeight, QImage::Format_ARGB32);
  lCell.fill(Qt::transparent);
  QPainter lPainter(&lCell);
  lPainter.drawImage(QPoint(0, 0), theGlyph.convertToFormat(QImage::Format_ARGB32),
                     QRect(aIndex * theGlyphWidth, 0, theGlyphWidth, theGlyphHeight));
  lPainter.end();
  // Pure red marks the see-through pixels of a picture drawn without alpha.
  for (int lY = 0; lY < lCell.height(); ++lY)
    for (int lX = 0; lX < lCell.width(); ++lX)
      if (lCell.pixel(lX, lY) == KeyColor.rgba()) lCell.setPixel(lX, lY, qRgba(0, 0, 0, 0));
  return lCell;
}

const QImage& TDvkButton::ActiveGlyph() {
  if (theActiveGlyph.isNull() && theGlyphWidth > 0) theActiveGlyph = Cell(0);
  return theActiveGlyph;
}

const QImage& TDvkButton::InactiveGlyph() {
  if (!theInactiveGlyph.isNull() || theGlyphWidth <= 0) return theInactiveGlyph;
  if (theNumGlyphs >= 3) return theInactiveGlyph = Cell(2);
  // Every colour goes to the nearest entry of the face-tinted grey ramp.
  const std::array<QRgb, 256> lRamp = DvkGreyRamp(palette().color(QPalette::Button));
  theInactiveGlyph = Cell(0);
  for (int lY = 0; lY < theInactiveGlyph.height(); ++lY)
    for (int lX = 0; lX < theInactiveGlyph.width(); ++lX) {
      const QRgb lPixel = theInactiveGlyph.pixel(lX, lY);
      if (qAlpha(lPixel) == 0) continue;
      const QRgb lNearest = *std::min_element(lRamp.begin(), lRamp.end(), [lPixel](QRgb aA, QRgb aB) {
        return Distance(aA, lPixel) < Distance(aB, lPixel);
      });
      theInactiveGlyph.setPixel(lX, lY, qRgba(qRed(lNearest), qGreen(lNearest), qBlue(lNearest), qAlpha(lPixel)));
    }
  return theInactiveGlyph;
}

const QImage& TDvkButton::DisabledGlyph() {
  if (!theDisabledGlyph.isNull() || theGlyphWidth <= 0) return theDisabledGlyph;
  if (theNumGlyphs >= 2) return theDisabledGlyph = Cell(1);
  // Embossed: the shape of the picture's dark pixels in the highlight one pixel down and right, then in the shadow.
  const QImage lShape = Cell(0);
  theDisabledGlyph = QImage(lShape.size(), QImage::Format_ARGB32);
  theDisabledGlyph.fill(Qt::transparent);
  const QColor lHighlight = palette().color(QPalette::Active, QPalette::Light);
  const QColor lShadow = palette().color(QPalette::Active, QPalette::Dark);
  for (const auto& [lOffset, lColour] : {std::pair{1, lHighlight}, std::pair{0, lShadow}})
    for (int lY = 0; lY < lShape.height(); ++lY)
      for (int lX = 0; lX < lShape.width(); ++lX) {
        const QRgb lPixel = lShape.pixel(lX, lY);
        const bool lDark = qAlpha(lPixel) > 0 && qGray(lPixel) < 128;
        if (lDark && lX + lOffset < lShape.width() && lY + lOffset < lShape.height())
          theDisabledGlyph.setPixelColor(lX + lOffset, lY + lOffset, lColour);
      }
  return theDisabledGlyph;
}

const QImage& TDvkButton::CurrentPicture() {
  if (!isEnabled()) return DisabledGlyph();
  return theMouseIn || theMouseDown ? ActiveGlyph() : InactiveGlyph();
}

void TDvkButton::BuildBuiltInPicture() {
  QImage lPicture;
  const bool lThemed = DvkThemesActive();
  const auto lArrow = [&lPicture](int aCell, const QPolygon& aArrow) {
    lPicture = QImage(3 * aCell, aCell, QImage::Format_ARGB32);
    lPicture.fill(Qt::transparent);
    QPainter lPainter(&lPicture);
    const auto lDraw = [&lPainter](const QPolygon& aShape, const QColor& aColour) {
      lPainter.setPen(aColour);
      lPainter.setBrush(aColour);
      lPainter.drawPolygon(aShape);
    };
    const QPalette lPalette;
    lDraw(aArrow, Qt::black);
    lDraw(aArrow.translated(aCell + 1, 1), lPalette.color(QPalette::Active, QPalette::Light));
    lDraw(aArrow.translated(aCell, 0), lPalette.color(QPalette::Active, QPalette::Dark));
    lDraw(aArrow.translated(2 * aCell, 0), Qt::black);
  };
  switch (theButtonType) {
    case TDvkButtonType::btSpinUp:
      if (!lThemed) lArrow(5, QPolygon({QPoint(0, 3), QPoint(2, 1), QPoint(4, 3)}));
      break;
    case TDvkButtonType::btSpinDown:
      if (!lThemed) lArrow(5, QPolygon({QPoint(0, 1), QPoint(2, 3), QPoint(4, 1)}));
      break;
    case TDvkButtonType::btSpinLeft:
      if (!lThemed) lArrow(5, QPolygon({QPoint(1, 2), QPoint(3, 0), QPoint(3, 4)}));
      break;
    case TDvkButtonType::btSpinRight:
      if (!lThemed) lArrow(5, QPolygon({QPoint(3, 2), QPoint(1, 0), QPoint(1, 4)}));
      break;
    case TDvkButtonType::btDropDown:
      if (!lThemed) lArrow(7, QPolygon({QPoint(0, 2), QPoint(3, 5), QPoint(6, 2)}));
      break;
    case TDvkButtonType::btEllipsis: {
      QFont lFont = font();
      lFont.setBold(true);
      lFont.setPointSize(8);
      const QFontMetrics lMetrics(lFont);
      const QString lDots = QString::fromUtf8("\xE2\x80\xA6");
      const int lWidth = std::max(1, lMetrics.horizontalAdvance(lDots));
      lPicture = QImage(3 * lWidth, lMetrics.height(), QImage::Format_ARGB32);
      lPicture.fill(Qt::transparent);
      QPainter lPainter(&lPicture);
      lPainter.setFont(lFont);
      const auto lText = [&](int aX, int aY, const QColor& aColour) {
        lPainter.setPen(aColour);
        lPainter.drawText(QRect(aX, aY, lWidth, lMetrics.height()), Qt::AlignLeft | Qt::AlignTop, lDots);
      };
      lText(0, 0, Qt::black);
      if (!lThemed) lText(lWidth + 1, 1, Qt::white);
      lText(lWidth, 0, palette().color(QPalette::Active, QPalette::Dark));
      lText(2 * lWidth, 0, Qt::black);
      break;
    }
    default: break;
  }
  // Every type ends with three cells: active, disabled, inactive.
  theGlyph = lPicture;
  theNumGlyphs = 3;
  GlyphChanged(false);
}

void TDvkButton::DrawForeground(QPainter& aPainter, const QRect& aRect) {
  if (theDrawForeground) {
    theDrawForeground(aPainter, aRect, theMouseDown, theMouseIn, isEnabled());
    return;
  }
  const QImage& lPicture = CurrentPicture();
  if (lPicture.width() > 0 && lPicture.height() > 0)
    aPainter.drawImage(QPoint((width() - lPicture.width()) / 2, (height() - lPicture.height()) / 2), lPicture);
}

void TDvkButton::DrawThemed(QPainter& aPainter) {
  QStyleOptionButton lOption;
  lOption.initFrom(this);
  lOption.state &= ~QStyle::State_HasFocus;
  if (theMouseDown && theMouseIn) lOption.state |= QStyle::State_Sunken;
  if (theMouseIn) lOption.state |= QStyle::State_MouseOver;
  if (!theMouseDown || !theMouseIn) lOption.state |= QStyle::State_Raised;
  if (theFlat && !theMouseIn && !theMouseDown) lOption.features |= QStyleOptionButton::Flat;
  style()->drawControl(QStyle::CE_PushButtonBevel, &lOption, &aPainter, this);
  // The arrow types have no picture of their own in the themed look: the style draws the arrow.
  const std::map<TDvkButtonType, QStyle::PrimitiveElement> lArrows{
      {TDvkButtonType::btSpinUp, QStyle::PE_IndicatorArrowUp},
      {TDvkButtonType::btSpinDown, QStyle::PE_IndicatorArrowDown},
      {TDvkButtonType::btSpinLeft, QStyle::PE_IndicatorArrowLeft},
      {TDvkButtonType::btSpinRight, QStyle::PE_IndicatorArrowRight},
      {TDvkButtonType::btDropDown, QStyle::PE_IndicatorArrowDown}};
  if (const auto lArrow = lArrows.find(theButtonType); lArrow != lArrows.end() && !theDrawForeground) {
    QStyleOption lArrowOption;
    lArrowOption.initFrom(this);
    lArrowOption.rect = rect().adjusted(3, 3, -3, -3);
    style()->drawPrimitive(lArrow->second, &lArrowOption, &aPainter, this);
    return;
  }
  DrawForeground(aPainter, rect().adjusted(3, 3, -3, -3));
}

void TDvkButton::DrawClassic(QPainter& aPainter) {
  QRect lRect = rect();
  const bool lEdge = theMouseIn || theMouseDown;
  const QColor lLight = palette().color(QPalette::Light), lDark = palette().color(QPalette::Dark);
  const bool lPushed = theMouseIn && theMouseDown;
  if (!theFlat || lEdge) {
    aPainter.setPen(lPushed ? lDark : lLight);
    aPainter.drawLine(lRect.topLeft(), lRect.topRight());
    aPainter.drawLine(lRect.topLeft(), lRect.bottomLeft());
    aPainter.setPen(lPushed ? lLight : lDark);
    aPainter.drawLine(lRect.bottomLeft(), lRect.bottomRight());
    aPainter.drawLine(lRect.topRight(), lRect.bottomRight());
    lRect.adjust(1, 1, -1, -1);
  }
  const QColor lFace = palette().color(QPalette::Button);
  const QColor lFill = lPushed      ? TDvkColorFader::MulColor(lFace, 0.95, 0.95, 0.95)
                       : theMouseIn ? TDvkColorFader::MulColor(lFace, 1.05, 1.05, 1.05)
                                    : lFace;
  aPainter.fillRect(lRect, lFill);
  const int lShrink = theFlat ? (lEdge ? 2 : 3) : 1;
  DrawForeground(aPainter, lRect.adjusted(lShrink, lShrink, -lShrink, -lShrink));
}

void TDvkButton::paintEvent(QPaintEvent*) {
  QPainter lPainter(this);
  if (theButtonType == TDvkButtonType::btCustom && theCustomDraw) {
    theCustomDraw(lPainter, theMouseDown, theMouseIn, isEnabled());
    return;
  }
  if (DvkThemesActive()) {
    DrawThemed(lPainter);
  } else {
    DrawClassic(lPainter);
  }
}

void TDvkButton::mousePressEvent(QMouseEvent* aEvent) {
  if (aEvent->button() != Qt::LeftButton || theMouseDown) return;
  theMouseDown = true;
  update();
}

void TDvkButton::mouseMoveEvent(QMouseEvent* aEvent) {
  const bool lInside = rect().contains(aEvent->position().toPoint());
  if (lInside != theMouseIn) update();
  // Qt grabs the mouse while a button is down: leaving and coming back are seen here.
  if (theMouseDown) theMouseIn = lInside;
}

void TDvkButton::mouseReleaseEvent(QMouseEvent* aEvent) {
  if (aEvent->button() != Qt::LeftButton || !theMouseDown) return;
  theMouseDown = false;
  update();
  if (rect().contains(aEvent->position().toPoint())) emit clicked();
}

void TDvkButton::enterEvent(QEnterEvent* aEvent) {
  theMouseIn = true;
  update();
  QWidget::enterEvent(aEvent);
}

void TDvkButton::leaveEvent(QEvent* aEvent) {
  theMouseIn = false;
  update();
  QWidget::leaveEvent(aEvent);
}

void TDvkButton::changeEvent(QEvent* aEvent) {
  if (aEvent->type() == QEvent::PaletteChange || aEvent->type() == QEvent::StyleChange) BuildBuiltInPicture();
  update();
  QWidget::changeEvent(aEvent);
}
