/*
 * Checks a page control with three sheets: paging in both directions, choices it must ignore,
 * sheets deleted while shown, and where the focus goes. The fixture attaches the sheets and counts
 * pageChanged, so a test can tell a reported change from a quiet one. ActivePage and currentWidget
 * are compared side by side because the sheet the control names must also be the widget on
 * display.
 */
#include "uDvkPageControl.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

class DvkPageControlTest : public testing::Test {
 protected:
  DvkPageControlTest() {
    // The loop variable is a reference to the pointer, so the new sheets land in theSheets.
    for (TDvkTabSheet*& lSheet : theSheets) {
      lSheet = new TDvkTabSheet;
      lSheet->SetPageControl(&theControl);
    }
    // Connected after the sheets are added, so showing the first one is not counted.
    QObject::connect(&theControl, &TDvkPageControl::pageChanged, [this] { ++theChanges; });
  }
  void CtrlTab(bool aShift) {
    // Qt delivers Shift+Tab as Key_Backtab, not as Key_Tab with Shift.
    QKeyEvent lEvent(QEvent::KeyPress, aShift ? Qt::Key_Backtab : Qt::Key_Tab,
                     aShift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    QApplication::sendEvent(&theControl, &lEvent);
  }

  TDvkPageControl theControl;
  TDvkTabSheet* theSheets[3];
  int theChanges = 0;
};

TEST_F(DvkPageControlTest, NextPageWrapsBothWaysAndAForeignSheetHasNone) {
  EXPECT_EQ(theControl.ActivePage(), theSheets[0]) << "the first sheet is shown";
  EXPECT_EQ(theControl.FindNextPage(theSheets[2], true), theSheets[0]);
  EXPECT_EQ(theControl.FindNextPage(theSheets[0], false), theSheets[2]);
  EXPECT_EQ(theControl.FindNextPage(theSheets[1], true), theSheets[2]);
  TDvkTabSheet lForeign;
  EXPECT_EQ(theControl.FindNextPage(&lForeign, true), nullptr);
  EXPECT_EQ(theControl.FindNextPage(nullptr, true), nullptr);

  CtrlTab(false);
  EXPECT_EQ(theControl.ActivePageIndex(), 1);
  // Two steps back from index 1 go to 0 and then wrap to 2.
  CtrlTab(true);
  CtrlTab(true);
  EXPECT_EQ(theControl.ActivePageIndex(), 2);
  EXPECT_EQ(theChanges, 3);
  EXPECT_EQ(theControl.currentWidget(), theSheets[2]);
}

TEST_F(DvkPageControlTest, OutOfRangeAndForeignChoicesChangeNothing) {
  theControl.SetActivePageIndex(1);
  theChanges = 0;
  // With three sheets the valid indexes are 0 to 2, so 3 is the first one past the end.
  for (const int lIndex : {5, 3, -1}) theControl.SetActivePageIndex(lIndex);
  TDvkTabSheet lForeign;
  theControl.SetActivePage(&lForeign);
  theControl.SetActivePage(nullptr);
  theControl.SetActivePage(theSheets[1]);
  EXPECT_EQ(theControl.ActivePageIndex(), 1);
  EXPECT_EQ(theChanges, 0);
  EXPECT_THROW(theSheets[0]->SetPageIndex(3), std::out_of_range);
  EXPECT_EQ(theSheets[0]->PageIndex(), 0);
  // Moving the first sheet to the end shifts the shown one from index 1 to 0, yet it must stay
  // shown.
  theSheets[0]->SetPageIndex(2);
  EXPECT_EQ(theControl.Page(2), theSheets[0]);
  EXPECT_EQ(theControl.ActivePage(), theSheets[1]) << "moving a sheet keeps the shown one";
  EXPECT_EQ(theControl.currentWidget(), theSheets[1]);
}

TEST_F(DvkPageControlTest, FreeingTheShownSheetShowsTheNextQuietly) {
  theControl.SetActivePageIndex(1);
  theChanges = 0;
  delete theSheets[1];
  EXPECT_EQ(theControl.ActivePage(), theSheets[2]);
  EXPECT_EQ(theControl.currentWidget(), theSheets[2]);
  delete theSheets[2];
  EXPECT_EQ(theControl.ActivePage(), theSheets[0]) << "after the last comes the first";
  EXPECT_EQ(theChanges, 0);
  // The only sheet is its own next page, so this is no change and sends no signal.
  CtrlTab(false);
  EXPECT_EQ(theControl.ActivePage(), theSheets[0]) << "one sheet stays";
  EXPECT_EQ(theChanges, 0);
  delete theSheets[0];
  EXPECT_EQ(theControl.ActivePage(), nullptr);
  EXPECT_EQ(theControl.ActivePageIndex(), -1);
}

TEST_F(DvkPageControlTest, FocusInsideMovesToTheFirstControlOfTheNewSheet) {
  QWidget lForm;
  theControl.setParent(&lForm);
  auto* lFirstEdit = new QLineEdit(theSheets[0]);
  // The label comes first but takes no focus, so the edit after it is the expected target.
  new QLabel("Name", theSheets[1]);
  auto* lSecondEdit = new QLineEdit(theSheets[1]);
  lForm.resize(300, 200);
  lForm.show();
  // hasFocus is true only in the active window, hence the activation and the event processing
  // before the check.
  QApplication::setActiveWindow(&lForm);
  lFirstEdit->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(lFirstEdit->hasFocus());
  theControl.SetActivePage(theSheets[1]);
  EXPECT_TRUE(lSecondEdit->hasFocus());
  QDir().mkpath(ORLENT_SCREENSHOT_DIR);
  EXPECT_TRUE(lForm.grab().save(ORLENT_SCREENSHOT_DIR "/component-page-control.png"));
  // A QWidget deletes its children, and theControl is a member of the fixture, so it must leave
  // lForm before lForm is destroyed.
  theControl.setParent(nullptr);
}

}  // namespace
