/*
 * Checks the label's geometry, its drawn pixels and its opacity. The drawing test compares the
 * positions the label reports with a grabbed image, so a wrong report and a wrong paint both show
 * up. The opacity test switches the program-wide theme setting, which outlives a single test.
 */
#include "uDvLineLabel.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include "uDvkThemes.h"

namespace {

// The columns in aRow of aImage drawn in aColour, as first and last (-1, -1 when none).
std::pair<int, int> PixelRun(const QImage& aImage, int aRow, const QColor& aColour, int aFrom, int aTo) {
  // Both ends of the scan are inclusive. Only the outermost matches are kept, so a gap within the
  // run goes unnoticed.
  int lFirst = -1, lLast = -1;
  for (int lX = aFrom; lX <= aTo; ++lX)
    if (aImage.pixelColor(lX, aRow).rgb() == aColour.rgb()) {
      if (lFirst < 0) lFirst = lX;
      lLast = lX;
    }
  return {lFirst, lLast};
}

TEST(DvLineLabelTest, LeftTextStartsAtTenWithEngravedLinesOnBothSides) {
  for (const char* lCaption : {"SSL Configuration:", ""}) {
    for (const bool lEnabled : {true, false}) {
      TDvLineLabel lLabel(lCaption);
      lLabel.resize(300, 24);
      lLabel.setEnabled(lEnabled);
      const QRect lText = lLabel.TextRect();
      EXPECT_EQ(lText.left(), 10);
      EXPECT_EQ(lText.height(), lLabel.fontMetrics().height()) << "one line, also when empty";
      EXPECT_EQ(lLabel.LeftLine(), std::make_pair(0, 8));
      const QImage lImage = lLabel.grab().toImage();
      // The Active colours are expected even for the disabled label, so its lines must not fade.
      const QColor lShadow = lLabel.palette().color(QPalette::Active, QPalette::Dark);
      const QColor lLight = lLabel.palette().color(QPalette::Active, QPalette::Light);
      const int lRow = lLabel.LineRow();
      // The scan runs one column past the line's end at 8, which proves that column 9 stays free
      // before the text at 10.
      EXPECT_EQ(PixelRun(lImage, lRow, lShadow, 0, 9), std::make_pair(0, 8)) << lCaption << lEnabled;
      EXPECT_EQ(PixelRun(lImage, lRow + 1, lLight, 0, 9), std::make_pair(0, 8)) << lCaption << lEnabled;
      const auto [lRightFrom, lRightTo] = lLabel.RightLine();
      // Starting one column early shows that the line does not begin before the reported column.
      EXPECT_EQ(PixelRun(lImage, lRow, lShadow, lRightFrom - 1, 299), std::make_pair(lRightFrom, 299));
      EXPECT_EQ(lRightTo, 299);
      if (*lCaption != '\0') {
        QDir().mkpath(ORLENT_SCREENSHOT_DIR);
        lImage.save(QString(ORLENT_SCREENSHOT_DIR "/component-line-label-%1.png").arg(lEnabled ? "on" : "off"));
      }
    }
  }
}

TEST(DvLineLabelTest, AlignmentPlacesTheText) {
  TDvLineLabel lLabel("Heading");
  lLabel.resize(200, 40);
  const int lWidth = lLabel.TextRect().width();
  const int lHeight = lLabel.TextRect().height();
  struct TCase {
    Qt::Alignment theAlignment;
    QPoint theTopLeft;
  };
  // For a text 50 wide, right alignment gives 200 - 50 - 11 = 139, and centring gives 149 / 2 =
  // 74, rounded down. Bottom alignment leaves one free row below the text.
  for (const TCase& lCase :
       {TCase{Qt::AlignLeft | Qt::AlignTop, {10, 0}}, TCase{Qt::AlignRight | Qt::AlignTop, {200 - lWidth - 11, 0}},
        TCase{Qt::AlignHCenter | Qt::AlignVCenter, {(199 - lWidth) / 2, (39 - lHeight) / 2}},
        TCase{Qt::AlignLeft | Qt::AlignBottom, {10, 39 - lHeight}}}) {
    lLabel.setAlignment(lCase.theAlignment);
    EXPECT_EQ(lLabel.TextRect().topLeft(), lCase.theTopLeft) << lCase.theAlignment;
  }
}

TEST(DvLineLabelTest, OpaqueOnlyWithoutThemesFixedWhenMade) {
  DvkSetThemesActive(false);
  TDvLineLabel lClassic("Classic");
  DvkSetThemesActive(true);
  TDvLineLabel lThemed("Themed");
  EXPECT_TRUE(lClassic.IsOpaque());
  EXPECT_TRUE(lClassic.autoFillBackground());
  EXPECT_FALSE(lThemed.IsOpaque());
  // Switching themes after construction must not alter a label that already exists.
  DvkSetThemesActive(false);
  EXPECT_FALSE(lThemed.IsOpaque());
  // Leaves themes on for the tests that run later in the same process.
  DvkSetThemesActive(true);
}

}  // namespace
