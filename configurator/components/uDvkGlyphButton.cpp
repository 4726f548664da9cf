/*
 * Draws a button's face, glyph and caption into one picture per state and keeps each until
 * something it depends on changes. Setters and change events only empty the pictures; NeedPicture
 * then draws the one for the current state through DrawPicture, which layers DrawFace, the glyph
 * look and the text at the places BlockRects works out. GlyphChanged cuts the glyph into its looks
 * beforehand, so drawing just picks one. A linked action feeds the same setters through
 * ActionChanged, and a click goes back to it as a trigger.
 */
#include "uDvkGlyphButton.h"

#include <qdrawutil.h>
#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include "uDvkThemes.h"

QString DvkStripAccelChars(const QString& aCaption) {
  QString lText;
  lText.reserve(aCaption.size());
  // The inner ++i takes the character after a mark unread, so a doubled mark leaves one: "A&&B&"
  // becomes "A&B ".
  for (qsizetype i = 0; i < aCaption.size(); ++i) {
    if (aCaption[i] != '&') {
      lText += aCaption[i];
    } else if (i + 1 < aCaption.size()) {
      lText += aCaption[++i];
    } else {
      lText += ' ';
    }
  }
  return lText;
}

TDvkGlyphButton::TDvkGlyphButton(QWidget* aParent) : TDvkThemedControl(aParent) { resize(75, 25); }

template <typename T>
void TDvkGlyphButton::SetAndClear(T& aField, T aValue) {
  // An unchanged value keeps the pictures, so setting a property again costs no redraw.
  if (aField == aValue) return;
  aField = aValue;
  ClearAllPictures();
}

void TDvkGlyphButton::SetButtonType(TDvkGlyphButtonType aType) { SetAndClear(theButtonType, aType); }
void TDvkGlyphButton::SetFlat(bool aFlat) { SetAndClear(theFlat, aFlat); }
void TDvkGlyphButton::SetVerticalAlignment(TDvkVerticalAlignment aAlignment) {
  SetAndClear(theVerticalAlignment, aAlignment);
}
void TDvkGlyphButton::SetHorizontalAlignment(TDvkHorizontalAlignment aAlignment) {
  SetAndClear(theHorizontalAlignment, aAlignment);
}
void TDvkGlyphButton::SetLayout(TDvkButtonLayout aLayout) { SetAndClear(theLayout, aLayout); }
void TDvkGlyphButton::SetMargin(int aMargin) { SetAndClear(theMargin, aMargin); }
void TDvkGlyphButton::SetSpacing(int aSpacing) { SetAndClear(theSpacing, aSpacing); }
void TDvkGlyphButton::SetStretchGlyph(bool aStretch) { SetAndClear(theStretchGlyph, aStretch); }
void TDvkGlyphButton::SetTransparentGlyph(bool aTransparent) { SetAndClear(theTransparentGlyph, aTransparent); }
void TDvkGlyphButton::SetWordWrap(bool aWrap) { SetAndClear(theWordWrap, aWrap); }

void TDvkGlyphButton::SetGlyph(const QImage& aGlyph) {
  theGlyph = aGlyph;
  GlyphChanged(true);
}

void TDvkGlyphButton::SetNumGlyphs(int aCount) {
  // GlyphChanged divides by this count, so it must never be 0.
  theNumGlyphs = std::max(aCount, 1);
  GlyphChanged(false);
}

// Cuts the glyph into cells and derives the looks from them. With aCanCalc the count comes from
// the shape: 48 x 16 gives 3 cells, 80 x 16 would give 5 and so counts as 1, and 40 x 16 is no
// whole multiple and keeps the count it had.
void TDvkGlyphButton::GlyphChanged(bool aCanCalc) {
  const int lW = theGlyph.width(), lH = theGlyph.height();
  if (aCanCalc && lH > 0 && lW % lH == 0) theNumGlyphs = lW / lH > 4 ? 1 : std::max(lW / lH, 1);
  theCellSize = QSize(lW / theNumGlyphs, lH);
  // Emptied first, so that a removed glyph leaves no old look behind and a null disabled look
  // means there is no such cell.
  theActiveGlyph = theInactiveGlyph = theDisabledGlyph = QImage();
  if (theCellSize.width() > 0 && theCellSize.height() > 0) {
    // The loop below reads the rows as 32-bit pixels with premultiplied channels, so the format
    // must be this one.
    const QImage lSource = theGlyph.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto lCell = [&](int aIndex) {
      return lSource.copy(aIndex * theCellSize.width(), 0, theCellSize.width(), theCellSize.height());
    };
    theActiveGlyph = lCell(0);
    if (theNumGlyphs >= 3) {
      theInactiveGlyph = lCell(2);
    } else {
      // 60 percent of the alpha, each premultiplied channel rescaled to it; a see-through pixel stays 0.
      theInactiveGlyph = theActiveGlyph;
      for (int lY = 0; lY < theInactiveGlyph.height(); ++lY) {
        // The two looks share their pixels until scanLine detaches this one; the active look stays
        // as it is.
        auto* lRow = reinterpret_cast<QRgb*>(theInactiveGlyph.scanLine(lY));
        for (int lX = 0; lX < theInactiveGlyph.width(); ++lX) {
          const int lA = qAlpha(lRow[lX]), lNew = lA * 3 / 5;
          // A channel of 100 at alpha 200 goes to alpha 120: 100 * 255 / 200 = 127, then 127 * 120
          // / 255 = 59. Dividing by lA is why alpha 0 is handled apart.
          const auto lScale = [lA, lNew](int aC) { return aC * 255 / lA * lNew / 255; };
          lRow[lX] =
              lA == 0 ? 0 : qRgba(lScale(qRed(lRow[lX])), lScale(qGreen(lRow[lX])), lScale(qBlue(lRow[lX])), lNew);
        }
      }
    }
    if (theNumGlyphs >= 2) theDisabledGlyph = lCell(1);
  }
  ClearAllPictures();
}

// ---- Layout of glyph and text

void TDvkGlyphButton::BlockRects(const TDvkButtonStates& aStates, QRect& aGlyph, QRect& aText) const {
  // Glyph and text are sized first, then joined into one block, the block is aligned in the
  // content area, and at last both are placed inside it. A 75 x 25 push button has 67 x 17 left
  // for content, starting at 4, 4.
  const int lInset = theButtonType == TDvkGlyphButtonType::btPushButton ? 4 : 3;
  QRect lContent = rect().adjusted(lInset, lInset, -lInset, -lInset);
  // The whole content moves one pixel right and down while the button is down, so glyph and text
  // shift together.
  if (aStates.theDown) lContent.translate(1, 1);
  // Measured without the marks, because the text is drawn with mnemonics and a mark takes no room
  // there.
  const QString lText = DvkStripAccelChars(text());
  const bool lSide = theLayout == TDvkButtonLayout::blGlyphLeft || theLayout == TDvkButtonLayout::blGlyphRight;
  const QFontMetrics lMetrics(font());
  const auto lTextSize = [&](int aWidth) {
    if (lText.isEmpty()) return QSize();
    // The height of 10000 leaves wrapped text free to grow; only the width limits it.
    return theWordWrap ? lMetrics.boundingRect(QRect(0, 0, std::max(aWidth, 1), 10000), Qt::TextWordWrap, lText).size()
                       : lMetrics.size(Qt::TextSingleLine, lText);
  };
  QSize lGlyph = theCellSize;
  // The text is measured beside the glyph's unstretched size; a stretched glyph then gets the room
  // the text leaves.
  QSize lTextBox = lTextSize(lContent.width() - (lSide ? lGlyph.width() + theSpacing : 0));
  if (theStretchGlyph && !lGlyph.isEmpty()) {
    const int lGap = lTextBox.isEmpty() ? 0 : theSpacing;
    const QSize lRoom = lSide ? QSize(lContent.width() - lTextBox.width() - lGap, lContent.height())
                              : QSize(lContent.width(), lContent.height() - lTextBox.height() - lGap);
    // Room can shrink to nothing beside a long text, hence at least 1 x 1. A 16 x 16 cell in a
    // room of 67 x 2 becomes 2 x 2.
    lGlyph = lGlyph.scaled(lRoom.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
  }
  const int lGap = lGlyph.isEmpty() || lTextBox.isEmpty() ? 0 : theSpacing;
  const QSize lBlock =
      lSide ? QSize(lGlyph.width() + lGap + lTextBox.width(), std::max(lGlyph.height(), lTextBox.height()))
            : QSize(std::max(lGlyph.width(), lTextBox.width()), lGlyph.height() + lGap + lTextBox.height());
  // aKind is the number of either alignment enum, so both must keep the order near, centre, far.
  // With start 4, room 67, size 31 and margin 3 the results are 7, 22 and 37; the margin plays no
  // part when centred.
  const auto lPlace = [this](int aStart, int aRoom, int aSize, int aKind) {
    if (aKind == 0) return aStart + theMargin;
    if (aKind == 2) return aStart + aRoom - theMargin - aSize;
    return aStart + (aRoom - aSize) / 2;
  };
  const QPoint lAt(lPlace(lContent.left(), lContent.width(), lBlock.width(), int(theHorizontalAlignment)),
                   lPlace(lContent.top(), lContent.height(), lBlock.height(), int(theVerticalAlignment)));
  const auto lCentreX = [&](QSize aSize, int aY) {
    return QRect(QPoint(lAt.x() + (lBlock.width() - aSize.width()) / 2, aY), aSize);
  };
  const auto lCentreY = [&](QSize aSize, int aX) {
    return QRect(QPoint(aX, lAt.y() + (lBlock.height() - aSize.height()) / 2), aSize);
  };
  // The parts follow each other along the layout's direction and are centred on the block across
  // it.
  switch (theLayout) {
    case TDvkButtonLayout::blGlyphLeft:
      aGlyph = lCentreY(lGlyph, lAt.x());
      aText = lCentreY(lTextBox, lAt.x() + lGlyph.width() + lGap);
      break;
    case TDvkButtonLayout::blGlyphRight:
      aText = lCentreY(lTextBox, lAt.x());
      aGlyph = lCentreY(lGlyph, lAt.x() + lTextBox.width() + lGap);
      break;
    case TDvkButtonLayout::blGlyphTop:
      aGlyph = lCentreX(lGlyph, lAt.y());
      aText = lCentreX(lTextBox, lAt.y() + lGlyph.height() + lGap);
      break;
    case TDvkButtonLayout::blGlyphBottom:
      aText = lCentreX(lTextBox, lAt.y());
      aGlyph = lCentreX(lGlyph, lAt.y() + lTextBox.height() + lGap);
      break;
  }
}

QRect TDvkGlyphButton::GlyphRect(const TDvkButtonStates& aStates) const {
  QRect lGlyph, lText;
  BlockRects(aStates, lGlyph, lText);
  return lGlyph;
}

QRect TDvkGlyphButton::TextRect(const TDvkButtonStates& aStates) const {
  QRect lGlyph, lText;
  BlockRects(aStates, lGlyph, lText);
  return lText;
}

// ---- Drawing

const QImage& TDvkGlyphButton::LookFor(const TDvkButtonStates& aStates) const {
  // May return a null image for a disabled button; DrawPicture then makes a grey look itself.
  if (!aStates.theEnable) return theDisabledGlyph;
  const bool lLit = aStates.theHover || aStates.thePressed || aStates.theDown;
  return lLit || theInactiveGlyph.isNull() ? theActiveGlyph : theInactiveGlyph;
}

void TDvkGlyphButton::DrawFace(QPainter& aPainter, const TDvkButtonStates& aStates) const {
  const bool lPush = theButtonType == TDvkGlyphButtonType::btPushButton;
  // A flat button gets a raised face only while hovered or down.
  const bool lRaised = !theFlat || aStates.theHover || aStates.theDown;
  if (DvkThemesActive()) {
    QStyleOptionButton lOption;
    lOption.initFrom(this);
    lOption.rect = rect();
    // Drops the live state that initFrom copied: the picture is for aStates, which need not be
    // what the widget shows now.
    lOption.state = QStyle::State_None;
    if (aStates.theEnable) lOption.state |= QStyle::State_Enabled;
    lOption.state |= aStates.theDown ? QStyle::State_Sunken : QStyle::State_Raised;
    if (aStates.theHover) lOption.state |= QStyle::State_MouseOver;
    if (aStates.theFocus) lOption.state |= QStyle::State_HasFocus;
    if (aStates.theActive && lPush) lOption.features |= QStyleOptionButton::DefaultButton;
    if (lPush && !lRaised) lOption.features |= QStyleOptionButton::Flat;
    if (lPush) {
      // Only the bevel, since DrawPicture adds glyph and caption itself.
      style()->drawControl(QStyle::CE_PushButtonBevel, &lOption, &aPainter, this);
    } else if (lRaised) {
      style()->drawPrimitive(QStyle::PE_PanelButtonTool, &lOption, &aPainter, this);
    }
    if (aStates.theFocus) {
      QStyleOptionFocusRect lFocus;
      lFocus.initFrom(this);
      lFocus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &lOption, this);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &lFocus, &aPainter, this);
    }
    return;
  }
  QRect lRect = rect();
  // The default button's black frame takes the outermost pixel, and everything after it is drawn
  // one pixel further in.
  if (aStates.theActive && lPush) {
    aPainter.setPen(Qt::black);
    aPainter.drawRect(lRect.adjusted(0, 0, -1, -1));
    lRect.adjust(1, 1, -1, -1);
  }
  const QBrush lFace = palette().brush(QPalette::Button);
  if (lPush && lRaised) {
    qDrawWinButton(&aPainter, lRect, palette(), aStates.theDown, &lFace);
  } else if (lRaised) {
    qDrawShadePanel(&aPainter, lRect, palette(), aStates.theDown, 1, &lFace);
  } else {
    aPainter.fillRect(lRect, lFace);
  }
  if (aStates.theFocus) {
    QStyleOptionFocusRect lFocus;
    lFocus.initFrom(this);
    lFocus.rect = lRect.adjusted(3, 3, -3, -3);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &lFocus, &aPainter, this);
  }
}

QImage TDvkGlyphButton::DrawPicture(const TDvkButtonStates& aStates) const {
  QImage lPicture(size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, and a flat tool button may draw no face over them.
  lPicture.fill(palette().color(backgroundRole()));
  QPainter lPainter(&lPicture);
  DrawFace(lPainter, aStates);
  QRect lGlyphRect, lTextRect;
  BlockRects(aStates, lGlyphRect, lTextRect);
  if (!lGlyphRect.isEmpty()) {
    QImage lLook = LookFor(aStates);
    if (lLook.isNull()) {
      // No disabled cell: the enabled one in grey, faded.
      lLook = theActiveGlyph.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32);
      // The grey format has no alpha, so the shape of the glyph is taken back from the active
      // look.
      lLook.setAlphaChannel(theActiveGlyph.convertToFormat(QImage::Format_Alpha8));
      lPainter.setOpacity(0.5);
    }
    if (!theTransparentGlyph) lPainter.fillRect(lGlyphRect, palette().color(QPalette::Base));
    lPainter.drawImage(lGlyphRect, lLook);
    // The fading must end here, or the caption would be drawn at half strength too.
    lPainter.setOpacity(1);
  }
  if (!lTextRect.isEmpty()) {
    // Matters for wrapped text, whose lines can be shorter than the text box.
    const int lAlign = theHorizontalAlignment == TDvkHorizontalAlignment::hjLeft    ? Qt::AlignLeft
                       : theHorizontalAlignment == TDvkHorizontalAlignment::hjRight ? Qt::AlignRight
                                                                                    : Qt::AlignHCenter;
    lPainter.setFont(font());
    style()->drawItemText(&lPainter, lTextRect,
                          lAlign | Qt::AlignVCenter | Qt::TextShowMnemonic | (theWordWrap ? Qt::TextWordWrap : 0),
                          palette(), aStates.theEnable, text(), QPalette::ButtonText);
  }
  return lPicture;
}

void TDvkGlyphButton::NeedPicture() {
  // A caption set from outside (the accelerators, an action) makes the pictures out of date.
  if (text() != thePicturesText) {
    thePicturesText = text();
    ClearAllPictures();
  }
  if (!Picture().isNull()) return;
  // A handler for missing pictures takes precedence over the button's own drawing.
  if (theOnNeedPicture) return TDvkThemedControl::NeedPicture();
  CurrentPictureSlot() = DrawPicture(GetStates());
}

void TDvkGlyphButton::Click() {
  TDvkThemedControl::Click();
  // The dialog closes only after the base class has handled the click; a result of 0 leaves it
  // open.
  if (auto* lDialog = qobject_cast<QDialog*>(window()); lDialog != nullptr && theModalResult != 0)
    lDialog->done(theModalResult);
}

void TDvkGlyphButton::changeEvent(QEvent* aEvent) {
  switch (aEvent->type()) {
    // Passing false keeps a cell count that was set through SetNumGlyphs.
    case QEvent::PaletteChange: GlyphChanged(false); break;
    case QEvent::FontChange:
    case QEvent::StyleChange: ClearAllPictures(); break;
    default: break;
  }
  TDvkThemedControl::changeEvent(aEvent);
}

void TDvkGlyphButton::resizeEvent(QResizeEvent* aEvent) {
  // The pictures have the button's size, so none of them fits any more.
  ClearAllPictures();
  TDvkThemedControl::resizeEvent(aEvent);
}

// ---- The action

QImage TDvkGlyphButton::IconImage(const QIcon& aIcon) const {
  if (aIcon.isNull()) return {};
  const int lSide = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  QImage lImage(lSide, lSide, QImage::Format_ARGB32_Premultiplied);
  lImage.fill(Qt::transparent);
  QPainter lPainter(&lImage);
  aIcon.paint(&lPainter, lImage.rect());
  return lImage;
}

void TDvkGlyphButton::SetAction(QAction* aAction) {
  if (aAction == theAction) return;
  // An action that was destroyed reads as null here, and Qt has already dropped its connections.
  if (theAction != nullptr) {
    removeAction(theAction);
    disconnect(theActionChanged);
    disconnect(theClickTriggers);
  }
  theAction = aAction;
  // Without a new action the button keeps the caption, tip and glyph it last took.
  if (aAction == nullptr) return;
  addAction(aAction);
  // Taken before ActionChanged runs, so linking an action does not itself change Down; only a
  // later change of the checked state does.
  theActionChecked = aAction->isChecked();
  theActionImage = QImage();
  theActionChanged = connect(aAction, &QAction::changed, this, [this] { ActionChanged(); });
  // The action is the context object, so the connection ends with it.
  theClickTriggers = connect(this, &QAbstractButton::clicked, aAction, [this] {
    if (theAction != nullptr) theAction->trigger();
  });
  ActionChanged();
}

void TDvkGlyphButton::ActionChanged() {
  if (theAction == nullptr) return;
  setText(theAction->text());
  setToolTip(theAction->toolTip());
  setEnabled(theAction->isEnabled());
  if (!theAction->isVisible()) hide();
  // Without a parent, show would open the button as a window of its own.
  if (theAction->isVisible() && isHidden() && parentWidget() != nullptr) show();
  // The checked state is linked while Down follows it in a group that may be all up.
  if (theAction->isChecked() != theActionChecked) {
    // Down must still equal the old checked state: when the action goes from unchecked to checked,
    // a raised button goes down, while one already down has left the link and stays.
    if (GroupIndex() != 0 && AllowAllUp() && Down() == theActionChecked) SetDown(theAction->isChecked());
    theActionChecked = theAction->isChecked();
  }
  // The icon replaces the glyph only when the glyph is the action's previous icon or empty.
  const QImage lImage = IconImage(theAction->icon());
  if (lImage == theActionImage) return;
  // Compared with the previous icon before that is replaced below, so a glyph set by other code
  // survives a change of icon.
  if (theGlyph.isNull() || theGlyph == theActionImage) SetGlyph(lImage);
  theActionImage = lImage;
}
