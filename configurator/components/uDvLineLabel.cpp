/*
 * Paints a single-line caption with an etched horizontal line on either side, running out to the
 * widget's edges. paintEvent takes the text's place from TextRect, and the row and ends of the
 * lines from helpers that call TextRect again. Nothing is cached, so a repaint is enough after the
 * text, font, size or alignment changes.
 */
#include "uDvLineLabel.h"

#include <QPainter>
#include <QStyle>

#include "uDvkThemes.h"

TDvLineLabel::TDvLineLabel(const QString& aText, QWidget* aParent)
    : QLabel(aText, aParent), theOpaque(!DvkThemesActive()) {
  setWordWrap(false);
  setAutoFillBackground(theOpaque);
}

void TDvLineLabel::SetShowAccelChar(bool aShow) {
  theShowAccelChar = aShow;
  update();
}

// Shared by measuring and drawing, so the rectangle fits what is painted.
int TDvLineLabel::TextFlags() const {
  return Qt::TextSingleLine | Qt::TextExpandTabs | (theShowAccelChar ? Qt::TextShowMnemonic : 0);
}

// In a label 200 wide, a text 50 wide starts at column 10 when left-aligned, 139 when
// right-aligned and 74 when centred. Centred, the lines cover columns 0 to 72 and 125 to 199.
QRect TDvLineLabel::TextRect() const {
  QString lText = text();
  // An empty text, or a lone accelerator mark, is measured as one blank so the lines keep the row of one line.
  if (lText.isEmpty() || (theShowAccelChar && lText == "&")) lText += ' ';
  QRect lRect = fontMetrics().boundingRect(QRect(0, 0, 0, 0), TextFlags(), lText);
  lRect.moveTo(0, 0);
  const Qt::Alignment lAlign = QStyle::visualAlignment(layoutDirection(), alignment());
  int lX = 10;
  if (lAlign & Qt::AlignRight) lX = width() - lRect.width() - 11;
  if (lAlign & Qt::AlignHCenter) lX = (width() - lRect.width() - 1) / 2;
  int lY = 0;
  if (alignment() & Qt::AlignVCenter) lY = (height() - lRect.height() - 1) / 2;
  if (alignment() & Qt::AlignBottom) lY = height() - lRect.height() - 1;
  lRect.translate(lX, lY);
  return lRect;
}

int TDvLineLabel::LineRow() const {
  const QRect lText = TextRect();
  // For a height of 15 this is the middle row, 7; for 16 it is the upper of the two middle rows,
  // with the light line on the lower.
  return lText.top() + (lText.height() + 1) / 2 - 1;
}

std::pair<int, int> TDvLineLabel::LeftLine() const { return {0, TextRect().left() - 2}; }

std::pair<int, int> TDvLineLabel::RightLine() const {
  // The text's right edge lies one past its last column.
  return {TextRect().left() + TextRect().width() + 1, width() - 1};
}

void TDvLineLabel::paintEvent(QPaintEvent*) {
  QPainter lPainter(this);
  lPainter.setFont(font());
  const QRect lText = TextRect();
  if (isEnabled()) {
    lPainter.setPen(palette().color(QPalette::WindowText));
  } else {
    lPainter.setPen(palette().color(QPalette::Light));
    lPainter.drawText(lText.translated(1, 1), TextFlags(), text());
    lPainter.setPen(palette().color(QPalette::Dark));
  }
  lPainter.drawText(lText, TextFlags(), text());
  const int lRow = LineRow();
  for (const auto& [lFrom, lTo] : {LeftLine(), RightLine()}) {
    // A text too wide for the label leaves a side without room, and its end falls before its
    // start.
    if (lTo < lFrom) continue;
    lPainter.setPen(palette().color(QPalette::Active, QPalette::Dark));
    lPainter.drawLine(lFrom, lRow, lTo, lRow);
    lPainter.setPen(palette().color(QPalette::Active, QPalette::Light));
    lPainter.drawLine(lFrom, lRow + 1, lTo, lRow + 1);
  }
}
