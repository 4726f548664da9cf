/*
 * Checks how a window's place is corrected, saved and restored. The first two tests are plain
 * geometry on rectangles; the others use the fixture NxcStoredPlacement, which plants and reads
 * stored values around NxcSaveWindowRect and NxcReadWindowRect. These create widgets and ask for
 * the primary screen, so a Qt application object must exist before they run.
 */
#include "uNxcWindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const TNxcVersion Running{"1.0", 1, 0};
const std::string Base = NxcBaseKey;

TEST(NxcWindowPlacement, AWindowOffTheAreaIsPulledBackToItsNearestEdge) {
  // A window moves only when it lies wholly outside, and then just far enough to fit: on the right
  // to 1920 - 611 = 1309, below to 1080 - 477 = 603. At x = -611 its right edge meets the area's
  // left edge and it stays, whereas a window starting at 1920 is moved.
  const QRect lArea(0, 0, 1920, 1080);
  const struct {
    const char* theName;
    QRect theWindow;
    QPoint theExpected;
  } lCases[] = {
      {"inside stays", {100, 200, 611, 477}, {100, 200}},
      {"partly left stays", {-300, 200, 611, 477}, {-300, 200}},
      {"wholly left", {-5000, 200, 611, 477}, {0, 200}},
      {"wholly right", {1920, 200, 611, 477}, {1309, 200}},
      {"far right and below", {7000, 4000, 611, 477}, {1309, 603}},
      {"wholly above", {100, -478, 611, 477}, {100, 0}},
      {"touching the left edge stays", {-611, 200, 611, 477}, {-611, 200}},
  };
  for (const auto& lCase : lCases)
    EXPECT_EQ(NxcClampToArea(lCase.theWindow, lArea).topLeft(), lCase.theExpected) << lCase.theName;
  // A second screen to the right of the first.
  EXPECT_EQ(NxcClampToArea({-5000, 100, 611, 477}, {1920, 0, 1280, 1024}).topLeft(), QPoint(1920, 100));
}

TEST(NxcWindowPlacement, TheNearestAreaHoldsThePointOrLiesClosest) {
  const QList<QRect> lAreas{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  EXPECT_EQ(NxcNearestArea(lAreas, {100, 100}), lAreas[0]);
  EXPECT_EQ(NxcNearestArea(lAreas, {2000, 100}), lAreas[1]);
  // The point is in neither area; the second ends at x = 3200 and the first at 1920, so the second
  // is closer.
  EXPECT_EQ(NxcNearestArea(lAreas, {9000, 500}), lAreas[1]);
  EXPECT_EQ(NxcNearestArea(lAreas, {-9000, 500}), lAreas[0]);
}

class NxcStoredPlacement : public testing::Test {
 protected:
  // Returns void because ASSERT_TRUE needs that; a failed assertion leaves this helper only, and
  // the test goes on.
  void Store(const std::string& aVersion, const std::string& aName, int32_t aValue) {
    TZrRegistry lRegistry(theStore);
    ASSERT_TRUE(lRegistry.OpenKey(Base + "\\" + aVersion + "\\Window Sizes\\fTest", true));
    lRegistry.WriteInteger(aName, aValue);
  }
  // Gives nullopt for a missing value, which keeps it apart from a stored 0 such as the
  // WindowState of a normal window. The path drops the first character of Base, which the registry
  // class in Store takes whole.
  std::optional<int64_t> Stored(const std::string& aVersion, const std::string& aName) {
    const std::optional<TZrKeyValue> lValue =
        theStore->ReadValue(Base.substr(1) + "\\" + aVersion + "\\Window Sizes\\fTest", aName);
    return lValue ? std::optional<int64_t>(lValue->theInteger) : std::nullopt;
  }
  QRect Area() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

  // GoogleTest builds a new fixture object for each test, so no placement carries over.
  std::shared_ptr<IZrKeyStore> theStore = ZrCreateMemoryKeyStore();
};

TEST_F(NxcStoredPlacement, ASizeableWindowComesBackWhereAndAsLargeAsItWas) {
  QWidget lWindow;
  lWindow.resize(300, 200);
  lWindow.move(100, 120);
  lWindow.show();
  // Saving takes the key of one version; reading takes the base and the running version
  // separately, as it may have to look at older ones.
  NxcSaveWindowRect(lWindow, theStore, Base + "\\1.0", "fTest");
  EXPECT_EQ(Stored("1.0", "Left"), 100);
  EXPECT_EQ(Stored("1.0", "Top"), 120);
  EXPECT_EQ(Stored("1.0", "Width"), 300);
  EXPECT_EQ(Stored("1.0", "WindowState"), 0);
  EXPECT_EQ(Stored("1.0", "Monitor Center X"), Area().center().x());

  QWidget lAgain;
  // Another size than the saved one, so 300 by 200 can only have come from the store.
  lAgain.resize(50, 50);
  NxcReadWindowRect(lAgain, theStore, Base, Running, "fTest", false);
  EXPECT_EQ(lAgain.pos(), QPoint(100, 120));
  EXPECT_EQ(lAgain.size(), QSize(300, 200));
}

TEST_F(NxcStoredPlacement, AnOlderVersionsPlacementIsCopiedForwardAndKept) {
  Store("0.9", "Left", 40);
  Store("0.9", "Top", 30);
  Store("0.9", "WindowState", 0);
  QWidget lWindow;
  lWindow.setFixedSize(200, 100);
  NxcReadWindowRect(lWindow, theStore, Base, Running, "fTest", false);
  EXPECT_EQ(lWindow.pos(), QPoint(40, 30));
  // Nothing was saved here, so the read itself copied the value to 1.0.
  EXPECT_EQ(Stored("1.0", "Left"), 40);
  EXPECT_EQ(Stored("0.9", "Left"), 40);
}

TEST_F(NxcStoredPlacement, TheStoredStateDecidesAndAMinimisedOneOnlyWhenAllowed) {
  Store("1.0", "Left", 10);
  Store("1.0", "Top", 10);
  // 2 stands for maximised, 1 for minimised and 0 for normal.
  Store("1.0", "WindowState", 2);
  QWidget lMaximised;
  NxcReadWindowRect(lMaximised, theStore, Base, Running, "fTest", false);
  EXPECT_TRUE(lMaximised.windowState() & Qt::WindowMaximized);

  Store("1.0", "WindowState", 1);
  QWidget lRefused;
  NxcReadWindowRect(lRefused, theStore, Base, Running, "fTest", false);
  EXPECT_FALSE(lRefused.windowState() & Qt::WindowMinimized);
  // A new widget, so that the state can only come from this read; the last argument now allows a
  // minimised window.
  QWidget lAllowed;
  NxcReadWindowRect(lAllowed, theStore, Base, Running, "fTest", true);
  EXPECT_TRUE(lAllowed.windowState() & Qt::WindowMinimized);
}

TEST_F(NxcStoredPlacement, WithoutAPlacementTheWindowIsCentred) {
  QWidget lWindow;
  lWindow.setFixedSize(200, 100);
  NxcReadWindowRect(lWindow, theStore, Base, Running, "fTest", false);
  // Measured with the window frame, not just the content.
  EXPECT_EQ(lWindow.frameGeometry().center(), Area().center());
}

}  // namespace
