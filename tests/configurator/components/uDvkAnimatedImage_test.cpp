/*
 * Checks where an animated picture is drawn in its widget and when its frame timer runs. The first
 * test sets frames and flags and reads the computed rectangle, without showing the widget. The
 * second moves through the frames with StepFrame, so it does not wait for the timer, and changes
 * the enabled state and the frames between steps.
 */
#include "uDvkAnimatedImage.h"

#include <QDir>
#include <QPainter>

#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<QImage> Frames(int aCount, QSize aSize) {
  std::vector<QImage> lFrames;
  for (int i = 0; i < aCount; ++i) {
    QImage lFrame(aSize, QImage::Format_ARGB32);
    lFrame.fill(QColor::fromHsv(i * 360 / std::max(aCount, 1) % 360, 200, 220));
    lFrames.push_back(lFrame);
  }
  return lFrames;
}

TEST(DvkAnimatedImageTest, DestinationByStretchProportionAndCentre) {
  struct TCase {
    QSize thePicture;
    bool theStretch;
    bool theProportional;
    bool theCenter;
    QRect theRect;
  };
  // The widget is 105 by 105 here. A picture of 200 by 100 shrinks to width 105 and height 105 *
  // 100 / 200 = 52, cut from 52.5, and centring puts it at (105 - 52) / 2 = 26. Stretched in
  // proportion, 50 by 40 grows to 105 by 84, at 10.
  const std::vector<TCase> lCases = {
      {{200, 100}, false, true, false, {0, 0, 105, 52}},
      {{200, 100}, false, true, true, {0, 26, 105, 52}},
      {{100, 200}, false, true, true, {26, 0, 52, 105}},
      {{50, 40}, false, true, false, {0, 0, 50, 40}},  // smaller than the client: as it is
      {{50, 40}, true, false, false, {0, 0, 105, 105}},
      {{50, 40}, true, true, true, {0, 10, 105, 84}},
      {{50, 40}, false, false, true, {27, 32, 50, 40}},
  };
  for (const TCase& lCase : lCases) {
    TDvkAnimatedImage lImage;
    lImage.SetFrames(Frames(1, lCase.thePicture));
    lImage.SetStretch(lCase.theStretch);
    lImage.SetProportional(lCase.theProportional);
    lImage.SetCenter(lCase.theCenter);
    EXPECT_EQ(lImage.DestRect(), lCase.theRect) << lCase.thePicture.width() << "x" << lCase.thePicture.height();
  }
  TDvkAnimatedImage lEmpty;
  EXPECT_EQ(lEmpty.DestRect(), QRect(0, 0, 0, 0));
}

TEST(DvkAnimatedImageTest, TimerRunsOnlyEnabledWithTwoOrMoreFrames) {
  TDvkAnimatedImage lImage;
  lImage.SetFrames(Frames(1, {16, 16}));
  EXPECT_FALSE(lImage.IsRunning()) << "a single frame";
  lImage.SetFrames(Frames(4, {16, 16}));
  EXPECT_TRUE(lImage.IsRunning());
  lImage.StepFrame();
  lImage.StepFrame();
  lImage.setEnabled(false);
  EXPECT_FALSE(lImage.IsRunning());
  EXPECT_EQ(lImage.ActiveFrame(), 2) << "frozen where it was";
  lImage.setEnabled(true);
  EXPECT_TRUE(lImage.IsRunning());
  EXPECT_EQ(lImage.ActiveFrame(), 2);
  // Four frames are set, so two steps from frame 2 go to 3 and then back to 0.
  lImage.StepFrame();
  lImage.StepFrame();
  EXPECT_EQ(lImage.ActiveFrame(), 0) << "round to the first";
  lImage.SetInterval(20);
  EXPECT_EQ(lImage.Interval(), 20);
  lImage.SetFrames(Frames(3, {16, 16}));
  EXPECT_EQ(lImage.ActiveFrame(), 0);
  // A failed load leaves the three frames set before it in place.
  EXPECT_FALSE(lImage.LoadFrames("/no/such/picture.gif"));
  EXPECT_EQ(lImage.Frames().size(), 3u);

  lImage.SetFrames(Frames(3, {200, 100}));
  lImage.SetProportional(true);
  lImage.SetCenter(true);
  QDir().mkpath(ORLENT_SCREENSHOT_DIR);
  EXPECT_TRUE(lImage.grab().save(ORLENT_SCREENSHOT_DIR "/component-animated-image.png"));
}

}  // namespace
