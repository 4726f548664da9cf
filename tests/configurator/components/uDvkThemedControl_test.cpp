/*
 * Checks a button drawn from pictures: which picture its states select, where that picture is
 * placed, how grouped buttons go down and up, and which mouse and key input counts as a click.
 * Helper functions send Qt events straight to a widget, and TButton fills its pictures on request
 * and counts its clicks. Most tests compare state and counters right after an event; the key test
 * also needs a shown, active form because its results depend on the focus.
 */
#include "uDvkThemedControl.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <vector>

#include <gtest/gtest.h>

namespace {

void Mouse(QWidget& aWidget, QEvent::Type aType, QPoint aAt, Qt::KeyboardModifiers aModifiers = Qt::NoModifier) {
  // The global position is derived from the local one, so points outside the widget, even negative
  // ones, stay consistent.
  QMouseEvent lEvent(aType, aAt, aWidget.mapToGlobal(aAt), Qt::LeftButton,
                     aType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, aModifiers);
  QApplication::sendEvent(&aWidget, &lEvent);
}

void Key(QWidget& aWidget, QEvent::Type aType, int aKey, Qt::KeyboardModifiers aModifiers = Qt::NoModifier) {
  QKeyEvent lEvent(aType, aKey, aModifiers);
  QApplication::sendEvent(&aWidget, &lEvent);
}

void Press(QWidget& aWidget, int aKey, Qt::KeyboardModifiers aModifiers = Qt::NoModifier) {
  // Both halves are sent because Space clicks on the release, while another key cancels it on the
  // way.
  Key(aWidget, QEvent::KeyPress, aKey, aModifiers);
  Key(aWidget, QEvent::KeyRelease, aKey, aModifiers);
}

void Click(QWidget& aWidget, QPoint aPress, QPoint aRelease) {
  Mouse(aWidget, QEvent::MouseButtonPress, aPress);
  // The move before the release lets the button notice that the pointer has left it.
  Mouse(aWidget, QEvent::MouseMove, aRelease);
  Mouse(aWidget, QEvent::MouseButtonRelease, aRelease);
}

// A button whose pictures are one colour per state set, counting its clicks.
struct TButton : TDvkThemedControl {
  explicit TButton(QWidget* aParent = nullptr) : TDvkThemedControl(aParent) {
    resize(40, 20);
    connect(this, &QAbstractButton::clicked, [this] { ++theClicks; });
    // Filling from the state index gives different states different colours: index 57 has hue 285,
    // within QColor's limit of 359, and a down state is darker.
    theOnNeedPicture = [](TDvkThemedControl& aButton, QImage& aPicture, const TDvkButtonStates& aStates) {
      aPicture = QImage(aButton.size(), QImage::Format_ARGB32);
      aPicture.fill(QColor::fromHsv(aStates.Index() * 5, 200, aStates.theDown ? 120 : 230));
    };
  }
  int theClicks = 0;
};

TEST(DvkThemedControlTest, PictureFollowsTheStatesAndIsFilledOnDemand) {
  TDvkThemedControl lFresh;
  EXPECT_EQ(lFresh.size(), QSize(105, 105));
  EXPECT_EQ(lFresh.PictureIndex(), 1) << "enabled, all else off";
  EXPECT_TRUE(lFresh.Picture().isNull());

  TButton lButton;
  int lAsked = 0;
  // The handler is copied first so that the counting one below can still call it.
  const auto lFill = lButton.theOnNeedPicture;
  lButton.theOnNeedPicture = [&](TDvkThemedControl& aButton, QImage& aPicture, const TDvkButtonStates& aStates) {
    ++lAsked;
    lFill(aButton, aPicture, aStates);
  };
  // grab paints at once, so the picture is requested before the call returns.
  lButton.grab();
  lButton.grab();
  EXPECT_EQ(lAsked, 1) << "a filled picture is not asked for again";
  Mouse(lButton, QEvent::MouseButtonPress, {5, 5});
  // The index is a sum of state bits, here 57.
  EXPECT_EQ(lButton.PictureIndex(), 32 + 16 + 8 + 1) << "held inside: down, pressed, hover";
  // The button is 40 wide, so x = 60 is outside: down and hover go off while the press itself is
  // kept, leaving 17.
  Mouse(lButton, QEvent::MouseMove, {60, 5});
  EXPECT_EQ(lButton.PictureIndex(), 16 + 1) << "held outside: pressed only";
  Mouse(lButton, QEvent::MouseButtonRelease, {60, 5});
  lButton.setEnabled(false);
  // A disabled button has no state bit set, whatever the mouse did before.
  EXPECT_EQ(lButton.PictureIndex(), 0);
  lButton.setEnabled(true);
  lButton.ClearAllPictures();
  lButton.grab();
  EXPECT_EQ(lAsked, 2) << "cleared pictures are asked for again";

  // A thrown fill leaves the pictures free to change afterwards.
  lButton.ClearAllPictures();
  lButton.theOnNeedPicture = [](TDvkThemedControl&, QImage&, const TDvkButtonStates&) { throw 1; };
  EXPECT_ANY_THROW(lButton.NeedPicture());
  lButton.SetAutoSize(true);
  // The current states name the picture on display, so auto size takes over its size immediately.
  lButton.SetPictures(lButton.GetStates(), QImage(30, 12, QImage::Format_ARGB32));
  EXPECT_EQ(lButton.size(), QSize(30, 12)) << "auto size follows a change of the shown picture";
}

TEST(DvkThemedControlTest, TargetRectPlacesThePicture) {
  struct TCase {
    bool theStretch, theProportional, theCenter;
    QSize thePicture;
    QRect theTarget;
  };
  // The button is 105 by 105. Fitting 200 by 100 in proportion gives 105 wide and 52.5 high, cut
  // to 52, and centring leaves (105 - 52) / 2 = 26 above it. The tall picture does the same
  // sideways. Without stretching, 50 by 20 is centred at 27 and 42. A picture of size 0 has no
  // ratio to keep, so the whole button area is expected.
  for (const TCase& lCase : std::vector<TCase>{
           {false, false, false, {200, 100}, {0, 0, 200, 100}},
           {true, false, false, {200, 100}, {0, 0, 105, 105}},
           {true, true, false, {200, 100}, {0, 0, 105, 52}},
           {true, true, true, {200, 100}, {0, 26, 105, 52}},
           {true, true, true, {50, 100}, {26, 0, 52, 105}},
           {false, false, true, {50, 20}, {27, 42, 50, 20}},
           {true, true, false, {0, 0}, {0, 0, 105, 105}},
       }) {
    TDvkThemedControl lButton;
    lButton.SetStretch(lCase.theStretch);
    lButton.SetProportional(lCase.theProportional);
    lButton.SetCenter(lCase.theCenter);
    // The picture is stored under the current states, since TargetRect works from the one on
    // display.
    lButton.SetPictures(lButton.GetStates(), QImage(lCase.thePicture, QImage::Format_ARGB32));
    EXPECT_EQ(lButton.TargetRect(), lCase.theTarget) << lCase.thePicture.width() << " " << lCase.theCenter;
  }
}

TEST(DvkThemedControlTest, GroupsKeepAtMostOneDown) {
  QWidget lForm;
  TButton lA(&lForm), lB(&lForm), lLoose(&lForm), lOtherForm;
  lLoose.SetDown(true);
  EXPECT_FALSE(lLoose.Down()) << "group index 0 never goes down";
  // A button outside a group still clicks; it just does not stay down.
  Click(lLoose, {5, 5}, {5, 5});
  EXPECT_FALSE(lLoose.Down());
  EXPECT_EQ(lLoose.theClicks, 1);

  // Joining a group in which nobody is down forces this button down, because all-up is off by
  // default.
  lA.SetGroupIndex(3);
  EXPECT_TRUE(lA.Down()) << "the first of a group without all-up goes down";
  lB.SetGroupIndex(3);
  EXPECT_FALSE(lB.Down());
  Click(lB, {5, 5}, {5, 5});
  EXPECT_TRUE(lB.Down());
  EXPECT_FALSE(lA.Down()) << "pressing the second puts the first up";
  struct TCase {
    bool theAllowUp;
    bool theDownAfter;
  };
  // Both rows expect the button to stay down: AllowUp alone is not enough to release the last down
  // button while all-up is off.
  for (const TCase& lCase : std::vector<TCase>{{true, true}, {false, true}}) {
    lB.SetAllowUp(lCase.theAllowUp);
    Click(lB, {5, 5}, {5, 5});
    EXPECT_EQ(lB.Down(), lCase.theDownAfter) << "the only down button stays down; allow up " << lCase.theAllowUp;
  }
  // From here the group may have no button down, so a click on the down one releases it.
  lB.SetAllowUp(true);
  lB.SetAllowAllUp(true);
  lA.SetAllowAllUp(true);
  Click(lB, {5, 5}, {5, 5});
  EXPECT_FALSE(lB.Down()) << "with all up allowed a click puts it up";
  lB.SetAllowAllUp(false);
  EXPECT_TRUE(lB.Down()) << "turning all-up off in a group with none down puts this one down";
  int lChanging = 0;
  // The handler receives the new state by reference and turns the request to go down into a
  // refusal.
  lA.theOnDownChanging = [&lChanging](TDvkThemedControl&, bool& aDown) {
    ++lChanging;
    aDown = false;
  };
  lA.SetDown(true);
  EXPECT_EQ(lChanging, 1);
  EXPECT_FALSE(lA.Down()) << "the handler may veto";
  // The other button is released before the handler is asked, so a refusal leaves both up.
  EXPECT_FALSE(lB.Down()) << "the other one went up already";
  lB.SetGroupIndex(0);
  EXPECT_FALSE(lB.Down());
}

TEST(DvkThemedControlTest, OnlyAPlainPressReleasedInsideClicks) {
  struct TCase {
    const char* theName;
    QPoint theRelease;
    Qt::KeyboardModifiers theModifiers;
    int theClicks;
  };
  // In a button of 40 by 20 the last inside point is 39, 19, and x = 40 is already outside. The
  // Ctrl row releases inside and still must not click, because the modifier was held at the press.
  for (const TCase& lCase : std::vector<TCase>{{"inside", {39, 19}, Qt::NoModifier, 1},
                                               {"right of it", {40, 5}, Qt::NoModifier, 0},
                                               {"above it", {5, -1}, Qt::NoModifier, 0},
                                               {"with Ctrl", {5, 5}, Qt::ControlModifier, 0}}) {
    TButton lButton;
    int lHovers = 0;
    lButton.theOnMouseHover = [&lHovers](TDvkThemedControl&, Qt::KeyboardModifiers, QPoint) { ++lHovers; };
    Mouse(lButton, QEvent::MouseButtonPress, {5, 5}, lCase.theModifiers);
    Mouse(lButton, QEvent::MouseMove, lCase.theRelease);
    Mouse(lButton, QEvent::MouseButtonRelease, lCase.theRelease);
    EXPECT_EQ(lButton.theClicks, lCase.theClicks) << lCase.theName;
    // The pressed state must end with the release even when no click came of it.
    EXPECT_FALSE(lButton.IsMouseDown()) << lCase.theName;
    if (lCase.theClicks == 0 && lCase.theModifiers == Qt::NoModifier) {
      // One hover report is expected over the whole press, move and release when the pointer ends
      // outside.
      EXPECT_EQ(lHovers, 1) << lCase.theName;
    }
  }
}

TEST(DvkThemedControlTest, KeysOnTheButtonAndTheFormsDialogKeys) {
  QWidget lForm;
  auto* lEdit = new QLineEdit(&lForm);
  auto* lOk = new TButton(&lForm);
  auto* lCancel = new TButton(&lForm);
  lOk->move(0, 30);
  lCancel->move(50, 30);
  // Setting the focus has a visible effect only in a shown, active window.
  lForm.show();
  QApplication::setActiveWindow(&lForm);
  lEdit->setFocus();

  // Space clicks on release; another key while it is held cancels it.
  Key(*lOk, QEvent::KeyPress, Qt::Key_Space);
  EXPECT_TRUE(lOk->IsSpaceDown());
  EXPECT_TRUE(lOk->GetStates().theDown);
  Key(*lOk, QEvent::KeyRelease, Qt::Key_Space);
  EXPECT_EQ(lOk->theClicks, 1);
  Key(*lOk, QEvent::KeyPress, Qt::Key_Space);
  // The press of A drops the pending Space, so the release that follows leaves the count at 1.
  Press(*lOk, Qt::Key_A);
  Key(*lOk, QEvent::KeyRelease, Qt::Key_Space);
  EXPECT_EQ(lOk->theClicks, 1);
  Press(*lOk, Qt::Key_Return);
  EXPECT_EQ(lOk->theClicks, 2) << "Enter on the button itself";

  // Keys the edit does not take reach the form's default and cancel buttons.
  struct TCase {
    int theKey;
    Qt::KeyboardModifiers theModifiers;
    bool theCancelSet, theDefaultSet;
    int theOkClicks, theCancelClicks;
  };
  // Escape reaches the cancel button and Return the default one, each only when the flag is set
  // and no modifier is held. The rows with Ctrl and Shift differ from working rows in the modifier
  // alone.
  for (const TCase& lCase : std::vector<TCase>{{Qt::Key_Escape, Qt::NoModifier, false, false, 0, 0},
                                               {Qt::Key_Escape, Qt::NoModifier, true, false, 0, 1},
                                               {Qt::Key_Return, Qt::NoModifier, false, false, 0, 0},
                                               {Qt::Key_Return, Qt::NoModifier, false, true, 1, 0},
                                               {Qt::Key_Return, Qt::ControlModifier, false, true, 0, 0},
                                               {Qt::Key_Escape, Qt::ShiftModifier, true, false, 0, 0}}) {
    // The buttons live through all rows, so the counters start again at 0 for each.
    lOk->theClicks = lCancel->theClicks = 0;
    lCancel->SetCancel(lCase.theCancelSet);
    lOk->SetDefault(lCase.theDefaultSet);
    // The focus goes back to the edit because a focused button would take Enter itself.
    lEdit->setFocus();
    Press(*lEdit, lCase.theKey, lCase.theModifiers);
    EXPECT_EQ(lOk->theClicks, lCase.theOkClicks) << lCase.theKey << " " << lCase.theDefaultSet;
    EXPECT_EQ(lCancel->theClicks, lCase.theCancelClicks) << lCase.theKey << " " << lCase.theCancelSet;
  }
  // The focused button takes Enter's part from the default one.
  lOk->SetDefault(true);
  EXPECT_TRUE(lOk->Active());
  lCancel->setFocus();
  // The default flag is still set here; only the focus on another button takes the active role
  // away, and it returns once the edit has the focus.
  EXPECT_FALSE(lOk->Active());
  EXPECT_TRUE(lCancel->Active());
  lEdit->setFocus();
  EXPECT_TRUE(lOk->Active());

  // The caption's accelerator clicks.
  lOk->setText("&Go");
  lOk->theClicks = 0;
  // The shortcut event is sent directly, so the test does not depend on the window system
  // delivering Alt+G.
  QShortcutEvent lShortcut(QKeySequence("Alt+G"), 0);
  QApplication::sendEvent(lOk, &lShortcut);
  EXPECT_EQ(lOk->theClicks, 1);

  QDir().mkpath(ORLENT_SCREENSHOT_DIR);
  EXPECT_TRUE(lForm.grab().save(ORLENT_SCREENSHOT_DIR "/component-picture-button.png"));
}

}  // namespace
