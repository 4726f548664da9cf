#include "uDvkGlyphButton.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <vector>

#include <gtest/gtest.h>

#include "uDvkThemes.h"

namespace {

QImage Filled(QSize aSize, QColor aColour) {
  QImage lImage(aSize, QImage::Format_ARGB32);
  lImage.fill(aColour);
  return lImage;
}

// A glyph of 16x16 cells, each filled with its colour.
QImage Cells(const std::vector<QColor>& aColours) {
  QImage lImage(16 * static_cast<int>(aColours.size()), 16, QImage::Format_ARGB32);
  for (std::size_t i = 0; i < aColours.size(); ++i)
    for (int lY = 0; lY < 16; ++lY)
      for (int lX = 0; lX < 16; ++lX) lImage.setPixelColor(static_cast<int>(i) * 16 + lX, lY, aColours[i]);
  return lImage;
}

void ClickAt(QWidget& aWidget) {
  for (const QEvent::Type lType : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent lEvent(lType, QPointF(5, 5), aWidget.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                       lType == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&aWidget, &lEvent);
  }
}

TEST(DvkGlyphButtonTest, StrippedCaptionKeepsTheCharacterAfterEachMark) {
  for (const auto& [lCaption, lText] : std::vector<std::pair<QString, QString>>{
           {"&File", "File"}, {"Save && Exit", "Save & Exit"}, {"End&", "End "}, {"a&&&b", "a&b"}, {"", ""}})
    EXPECT_EQ(DvkStripAccelChars(lCaption), lText) << lCaption.toStdString();
}

TEST(DvkGlyphButtonTest, InactiveLookFadesTheAlphaAndKeepsSeeThroughPixelsZero) {
  struct TCase {
    QColor theSource;  // not premultiplied
    QRgb theInactive;  // premultiplied
  };
  for (const TCase& lCase : std::vector<TCase>{{QColor(200, 100, 50, 255), qRgba(120, 60, 30, 153)},
                                               {QColor(255, 0, 0, 100), qRgba(60, 0, 0, 60)},
                                               {QColor(90, 90, 90, 0), qRgba(0, 0, 0, 0)},
                                               {QColor(255, 255, 255, 1), qRgba(0, 0, 0, 0)}}) {
    TDvkGlyphButton lButton;
    lButton.SetGlyph(Filled({16, 16}, lCase.theSource));
    ASSERT_EQ(lButton.NumGlyphs(), 1);
    EXPECT_EQ(lButton.InactiveGlyph().pixel(7, 7), lCase.theInactive) << lCase.theSource.alpha();
    EXPECT_EQ(qAlpha(lButton.ActiveGlyph().pixel(7, 7)), lCase.theSource.alpha());
    EXPECT_TRUE(lButton.DisabledGlyph().isNull()) << "one cell has no disabled look";
  }
}

TEST(DvkGlyphButtonTest, CellCountComesFromTheGlyphUntilSet) {
  struct TCase {
    QSize theGlyph;
    int theCells;
    QSize theCell;
  };
  for (const TCase& lCase : std::vector<TCase>{{{48, 16}, 3, {16, 16}},
                                               {{64, 16}, 4, {16, 16}},
                                               {{80, 16}, 1, {80, 16}},
                                               {{20, 16}, 1, {20, 16}},
                                               {{0, 0}, 1, {0, 0}}}) {
    TDvkGlyphButton lButton;
    lButton.SetGlyph(Filled(lCase.theGlyph, Qt::blue));
    EXPECT_EQ(lButton.NumGlyphs(), lCase.theCells) << lCase.theGlyph.width();
    EXPECT_EQ(lButton.GlyphCellSize(), lCase.theCell) << lCase.theGlyph.width();
  }
  TDvkGlyphButton lButton;
  lButton.SetGlyph(Cells({Qt::red, Qt::green, Qt::blue}));
  EXPECT_EQ(lButton.ActiveGlyph().pixelColor(3, 3), QColor(Qt::red));
  EXPECT_EQ(lButton.DisabledGlyph().pixelColor(3, 3), QColor(Qt::green));
  EXPECT_EQ(lButton.InactiveGlyph().pixelColor(3, 3), QColor(Qt::blue));
  lButton.SetNumGlyphs(0);
  EXPECT_EQ(lButton.NumGlyphs(), 1);
  EXPECT_EQ(lButton.GlyphCellSize(), QSize(48, 16)) << "setting the count does not derive it again";
}

TEST(DvkGlyphButtonTest, GlyphAndTextArePlacedByLayoutAlignmentAndMargin) {
  TDvkGlyphButton lButton;
  lButton.resize(120, 60);
  lButton.setText("&Open");
  lButton.SetGlyph(Filled({16, 16}, Qt::blue));
  lButton.SetSpacing(5);
  const TDvkButtonStates lUp;
  struct TCase {
    TDvkButtonLayout theLayout;
    int theGap;  // between glyph and text, along the layout
  };
  for (const TCase& lCase : std::vector<TCase>{{TDvkButtonLayout::blGlyphLeft, 5},
                                               {TDvkButtonLayout::blGlyphRight, 5},
                                               {TDvkButtonLayout::blGlyphTop, 5},
                                               {TDvkButtonLayout::blGlyphBottom, 5}}) {
    lButton.SetLayout(lCase.theLayout);
    const QRect lGlyph = lButton.GlyphRect(lUp), lText = lButton.TextRect(lUp);
    EXPECT_EQ(lGlyph.size(), QSize(16, 16));
    const int lGap = lCase.theLayout == TDvkButtonLayout::blGlyphLeft    ? lText.left() - lGlyph.right() - 1
                     : lCase.theLayout == TDvkButtonLayout::blGlyphRight ? lGlyph.left() - lText.right() - 1
                     : lCase.theLayout == TDvkButtonLayout::blGlyphTop   ? lText.top() - lGlyph.bottom() - 1
                                                                         : lGlyph.top() - lText.bottom() - 1;
    EXPECT_EQ(lGap, lCase.theGap) << int(lCase.theLayout);
    EXPECT_EQ(lText.width(), QFontMetrics(lButton.font()).size(Qt::TextSingleLine, "Open").width());
  }
  lButton.SetLayout(TDvkButtonLayout::blGlyphLeft);
  lButton.SetHorizontalAlignment(TDvkHorizontalAlignment::hjLeft);
  lButton.SetVerticalAlignment(TDvkVerticalAlignment::vjTop);
  lButton.SetMargin(3);
  EXPECT_EQ(lButton.GlyphRect(lUp).topLeft(), QPoint(7, 7)) << "frame of 4 and the margin";
  TDvkButtonStates lDown;
  lDown.theDown = true;
  EXPECT_EQ(lButton.GlyphRect(lDown).topLeft(), QPoint(8, 8)) << "pushed in by one";
  lButton.SetHorizontalAlignment(TDvkHorizontalAlignment::hjRight);
  EXPECT_EQ(lButton.TextRect(lUp).right(), 120 - 4 - 3 - 1);
  lButton.SetStretchGlyph(true);
  lButton.SetLayout(TDvkButtonLayout::blGlyphTop);
  const int lTextHeight = lButton.TextRect(lUp).height();
  EXPECT_EQ(lButton.GlyphRect(lUp).height(), 52 - lTextHeight - 5) << "the stretched glyph fills what the text leaves";
}

TEST(DvkGlyphButtonTest, PicturesAreDrawnAgainAfterAChange) {
  TDvkGlyphButton lButton;
  lButton.setText("One");
  lButton.grab();
  ASSERT_FALSE(lButton.Picture().isNull());
  const QImage lOne = lButton.Picture();
  for (const auto& lChange :
       std::vector<std::function<void()>>{[&] { lButton.SetFlat(true); }, [&] { lButton.SetSpacing(7); },
                                          [&] {
                                            lButton.SetGlyph(Filled({8, 8}, Qt::red));
                                          },
                                          [&] { lButton.SetWordWrap(true); }}) {
    lButton.grab();
    lChange();
    EXPECT_TRUE(lButton.Picture().isNull());
  }
  lButton.grab();
  lButton.setText("Two");
  lButton.resize(80, 30);
  lButton.grab();
  EXPECT_NE(lButton.Picture(), lOne) << "a caption set from outside is drawn at the new size";
  EXPECT_EQ(lButton.Picture().size(), QSize(80, 30));
}

TEST(DvkGlyphButtonTest, ClickHandsTheModalResultToTheDialog) {
  QDialog lDialog;
  auto* lButton = new TDvkGlyphButton(&lDialog);
  lButton->SetModalResult(QDialog::Accepted);
  auto* lPlain = new TDvkGlyphButton(&lDialog);
  lDialog.show();
  ClickAt(*lPlain);
  EXPECT_TRUE(lDialog.isVisible()) << "no result, no close";
  ClickAt(*lButton);
  EXPECT_FALSE(lDialog.isVisible());
  EXPECT_EQ(lDialog.result(), QDialog::Accepted);
}

TEST(DvkGlyphButtonTest, ActionLinksTextCheckedStateAndIcon) {
  QWidget lForm;
  auto* lButton = new TDvkGlyphButton(&lForm);
  auto* lMate = new TDvkGlyphButton(&lForm);
  lButton->SetAllowAllUp(true);
  lButton->SetGroupIndex(1);
  lMate->SetGroupIndex(1);
  ASSERT_TRUE(lMate->Down());
  QAction lAction("&Run");
  lAction.setCheckable(true);
  QPixmap lPixmap(16, 16);
  lPixmap.fill(Qt::green);
  lAction.setIcon(QIcon(lPixmap));
  lButton->SetAction(&lAction);
  EXPECT_EQ(lButton->text(), "&Run");
  EXPECT_EQ(lButton->ActiveGlyph().pixelColor(8, 8), QColor(Qt::green)) << "an empty glyph takes the icon";
  lAction.setChecked(true);
  EXPECT_TRUE(lButton->Down());
  EXPECT_FALSE(lMate->Down());
  int lTriggered = 0;
  QObject::connect(&lAction, &QAction::triggered, [&lTriggered] { ++lTriggered; });
  ClickAt(*lButton);
  EXPECT_EQ(lTriggered, 1);
  EXPECT_FALSE(lButton->Down());
  EXPECT_FALSE(lAction.isChecked());

  lPixmap.fill(Qt::blue);
  lAction.setIcon(QIcon(lPixmap));
  EXPECT_EQ(lButton->ActiveGlyph().pixelColor(8, 8), QColor(Qt::blue)) << "the icon's glyph follows the icon";
  lButton->SetGlyph(Filled({16, 16}, Qt::red));
  lPixmap.fill(Qt::yellow);
  lAction.setIcon(QIcon(lPixmap));
  EXPECT_EQ(lButton->ActiveGlyph().pixelColor(8, 8), QColor(Qt::red)) << "an assigned glyph stays";
  lAction.setEnabled(false);
  EXPECT_FALSE(lButton->isEnabled());
  lButton->SetAction(nullptr);
  lAction.setText("Other");
  EXPECT_EQ(lButton->text(), "&Run");
}

TEST(DvkGlyphButtonTest, Screenshots) {
  for (const bool lThemed : {true, false}) {
    DvkSetThemesActive(lThemed);
    QWidget lForm;
    auto* lLayout = new QHBoxLayout(&lForm);
    QImage lGlyph = Cells({QColor(30, 120, 200), QColor(160, 160, 160)});
    for (int lY = 4; lY < 12; ++lY)
      for (int lX = 4; lX < 12; ++lX) lGlyph.setPixelColor(lX, lY, Qt::transparent);
    const auto lAdd = [&](const QString& aText, auto aSetup) {
      auto* lButton = new TDvkGlyphButton(&lForm);
      lButton->setText(aText);
      lButton->SetGlyph(lGlyph);
      lButton->setFixedSize(90, 46);
      aSetup(*lButton);
      lLayout->addWidget(lButton);
    };
    lAdd("&Open", [](TDvkGlyphButton& aButton) { aButton.SetDefault(true); });
    lAdd("&Save", [](TDvkGlyphButton& aButton) { aButton.SetLayout(TDvkButtonLayout::blGlyphLeft); });
    lAdd("Disabled", [](TDvkGlyphButton& aButton) { aButton.setEnabled(false); });
    lAdd("&Tool", [](TDvkGlyphButton& aButton) {
      aButton.SetButtonType(TDvkGlyphButtonType::btToolButton);
      aButton.SetFlat(true);
      aButton.SetHovered(true);
    });
    lForm.show();
    QDir().mkpath(ORLENT_SCREENSHOT_DIR);
    EXPECT_TRUE(lForm.grab().save(
        QString(ORLENT_SCREENSHOT_DIR "/component-glyph-button-%1.png").arg(lThemed ? "themed" : "classic")));
  }
  DvkSetThemesActive(true);
}

}  // namespace
