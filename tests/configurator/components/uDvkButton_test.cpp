/*
 * Checks a flat button that cuts its picture into cells for its states and derives the pictures it
 * has no cell for. The tests build small coloured images, set them and read back cell counts,
 * sizes and single pixels. Clicks are checked with mouse events sent straight to the button, and
 * painting by grabbing it. The built-in pictures are checked in both looks, with the theme
 * switched back on at the end.
 */
#include "uDvkButton.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>

#include <vector>

#include <gtest/gtest.h>

#include "uDvkThemes.h"

namespace {

QImage Cells(const std::vector<QColor>& aColours, int aCell) {
  QImage lImage(aCell * static_cast<int>(aColours.size()), aCell, QImage::Format_ARGB32);
  // The painter is a temporary that ends with its statement, so none is active on the image when
  // it is returned.
  for (std::size_t i = 0; i < aColours.size(); ++i)
    QPainter(&lImage).fillRect(static_cast<int>(i) * aCell, 0, aCell, aCell, aColours[i]);
  return lImage;
}

void Mouse(QWidget& aWidget, QEvent::Type aType, QPoint aAt) {
  QMouseEvent lEvent(aType, aAt, aWidget.mapToGlobal(aAt), Qt::LeftButton,
                     aType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&aWidget, &lEvent);
}

TEST(DvkButtonTest, CellCountFollowsTheGlyphUntilSet) {
  struct TCase {
    QSize theGlyph;
    int theCells;
    int theCellWidth;
  };
  // The count is width / height held between 1 and 4: 80 / 16 = 5 becomes 4 cells of 20, and 8 /
  // 16 = 0 becomes 1.
  for (const TCase& lCase :
       std::vector<TCase>{{{64, 16}, 4, 16}, {{80, 16}, 4, 20}, {{8, 16}, 1, 8}, {{32, 16}, 2, 16}}) {
    TDvkButton lButton;
    QImage lGlyph(lCase.theGlyph, QImage::Format_ARGB32);
    lGlyph.fill(Qt::blue);
    lButton.SetGlyph(lGlyph);
    EXPECT_EQ(lButton.NumGlyphs(), lCase.theCells) << lCase.theGlyph.width();
    EXPECT_EQ(lButton.GlyphSize(), QSize(lCase.theCellWidth, 16)) << lCase.theGlyph.width();
  }
  TDvkButton lButton;
  lButton.SetGlyph(Cells({Qt::red, Qt::green, Qt::blue, Qt::black}, 16));
  lButton.SetNumGlyphs(0);
  EXPECT_EQ(lButton.NumGlyphs(), 1);
  EXPECT_EQ(lButton.GlyphSize(), QSize(64, 16)) << "setting the count does not derive it again";
  lButton.SetGlyph(QImage());
  EXPECT_EQ(lButton.GlyphSize(), QSize(0, 0));
  EXPECT_TRUE(lButton.ActiveGlyph().isNull());
}

TEST(DvkButtonTest, DerivedPicturesAreCellsOrTheRampAndTheEmbossedShape) {
  TDvkButton lThree;
  // Three cells are read as active, disabled and inactive, in that order. lOne below has a single
  // cell, so its disabled and inactive pictures have to be derived.
  lThree.SetGlyph(Cells({Qt::red, Qt::green, Qt::blue}, 8));
  EXPECT_EQ(lThree.ActiveGlyph().pixelColor(3, 3), QColor(Qt::transparent)) << "pure red is the see-through colour";
  EXPECT_EQ(lThree.DisabledGlyph().pixelColor(3, 3), QColor(Qt::green));
  EXPECT_EQ(lThree.InactiveGlyph().pixelColor(3, 3), QColor(Qt::blue));

  TDvkButton lOne;
  QPalette lPalette = lOne.palette();
  lPalette.setColor(QPalette::Button, QColor(200, 100, 0));
  lOne.setPalette(lPalette);
  lOne.SetGlyph(Cells({QColor(10, 10, 10)}, 8));
  const std::array<QRgb, 256> lRamp = DvkGreyRamp(QColor(200, 100, 0));
  const QRgb lInactive = lOne.InactiveGlyph().pixel(3, 3);
  // Ramp entries are opaque, so the alpha is forced to 255 before the search and the comparison
  // rests on colour alone.
  EXPECT_NE(std::find(lRamp.begin(), lRamp.end(), lInactive | 0xFF000000u), lRamp.end());
  EXPECT_EQ(lOne.DisabledGlyph().pixel(0, 0), lOne.palette().color(QPalette::Active, QPalette::Dark).rgb());
  EXPECT_EQ(lOne.DisabledGlyph().size(), QSize(8, 8));
}

TEST(DvkButtonTest, GreyRampEndsWithoutDividingByZero) {
  // The ramp climbs from black at 0 to the face colour at its own grey level, then to white at
  // 255, so a face of 240 gives 120 at entry 120. Black and 254 put the turning point at or next
  // to an end, where one stretch has almost no length.
  const std::array<QRgb, 256> lBlack = DvkGreyRamp(Qt::black);
  EXPECT_EQ(lBlack[0], qRgb(0, 0, 0));
  EXPECT_EQ(lBlack[1], qRgb(0, 0, 0));
  EXPECT_EQ(lBlack[255], qRgb(255, 255, 255));
  const std::array<QRgb, 256> lNearWhite = DvkGreyRamp(QColor(254, 254, 254));
  EXPECT_EQ(lNearWhite[254], qRgb(254, 254, 254));
  EXPECT_EQ(lNearWhite[255], qRgb(255, 255, 255));
  const std::array<QRgb, 256> lFace = DvkGreyRamp(QColor(240, 240, 240));
  EXPECT_EQ(lFace[240], qRgb(240, 240, 240));
  EXPECT_EQ(lFace[120], qRgb(120, 120, 120));
  EXPECT_EQ(lFace[255], qRgb(255, 255, 255));
}

TEST(DvkButtonTest, OnlyAReleaseInsideClicksAndCustomDrawIsForCustomButtonsOnly) {
  TDvkButton lButton;
  int lClicks = 0;
  QObject::connect(&lButton, &TDvkButton::clicked, [&lClicks] { ++lClicks; });
  Mouse(lButton, QEvent::MouseButtonPress, {5, 5});
  Mouse(lButton, QEvent::MouseMove, {40, 5});
  EXPECT_FALSE(lButton.IsMouseIn());
  Mouse(lButton, QEvent::MouseButtonRelease, {40, 5});
  EXPECT_EQ(lClicks, 0);
  Mouse(lButton, QEvent::MouseButtonPress, {5, 5});
  // (24, 24) is still inside the button at its default size, while (40, 5) is not.
  Mouse(lButton, QEvent::MouseButtonRelease, {24, 24});
  EXPECT_EQ(lClicks, 1);

  int lDraws = 0;
  lButton.SetCustomDraw([&lDraws](QPainter&, bool, bool, bool) { ++lDraws; });
  lButton.grab();
  EXPECT_EQ(lDraws, 1);
  // The toolbar type paints without the callback, so the count stays at 1.
  lButton.SetButtonType(TDvkButtonType::btToolbar);
  lButton.grab();
  EXPECT_EQ(lDraws, 1);
  EXPECT_TRUE(lButton.Glyph().isNull()) << "the toolbar type has no picture of its own";
}

TEST(DvkButtonTest, BuiltInPicturesHaveThreeCells) {
  for (const bool lThemed : {true, false}) {
    // The look is chosen before the types are set, since it decides whether the drop-down has a
    // picture of 7 by 7 or leaves the arrow to the style.
    DvkSetThemesActive(lThemed);
    TDvkButton lEllipsis;
    lEllipsis.SetButtonType(TDvkButtonType::btEllipsis);
    EXPECT_EQ(lEllipsis.NumGlyphs(), 3);
    EXPECT_GT(lEllipsis.GlyphSize().width(), 0);
    TDvkButton lDown;
    lDown.SetButtonType(TDvkButtonType::btDropDown);
    EXPECT_EQ(lDown.GlyphSize(), lThemed ? QSize(0, 0) : QSize(7, 7));
    // Either look shows an arrow: the style's in the themed one, the picture in the classic one.
    const QImage lShown = lDown.grab().toImage();
    int lDark = 0;
    for (int lY = 8; lY < 17; ++lY)
      for (int lX = 8; lX < 17; ++lX) lDark += qGray(lShown.pixel(lX, lY)) < 100 ? 1 : 0;
    EXPECT_GT(lDark, 3) << lThemed;
    QDir().mkpath(ORLENT_SCREENSHOT_DIR);
    lEllipsis.grab().save(
        QString(ORLENT_SCREENSHOT_DIR "/component-flat-button-%1.png").arg(lThemed ? "themed" : "classic"));
  }
  DvkSetThemesActive(true);
}

}  // namespace
