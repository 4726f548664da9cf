/*
 * Checks that radio buttons exclude each other by parent widget, that checking one counts as a
 * click, and that a list view can be given a fixed row height. The first two tests attach a
 * counter to onClick and watch it beside the checked state, since SetChecked and a real click both
 * end in that signal. The last test measures rows in a list view with its own model, then saves a
 * picture of two buttons.
 */
#include "uDvRadioButton.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(DvRadioButtonTest, CheckingUnchecksSiblingsOfTheSameParentOnly) {
  QWidget lForm;
  QWidget lBox(&lForm);
  // The parents are declared first, so these stack buttons die before them and detach themselves;
  // a parent dying first would delete objects it did not allocate.
  TDvRadioButton lOne("One", &lForm), lTwo("Two", &lForm), lOther("Other", &lBox);
  int lClicks = 0;
  for (TDvRadioButton* lButton : {&lOne, &lTwo, &lOther})
    QObject::connect(lButton, &TDvRadioButton::onClick, [&lClicks] { ++lClicks; });
  lOther.SetChecked(true);
  lOne.SetChecked(true);
  lTwo.SetChecked(true);
  EXPECT_FALSE(lOne.Checked());
  EXPECT_FALSE(lOne.isChecked());
  EXPECT_TRUE(lTwo.Checked());
  EXPECT_TRUE(lOther.Checked()) << "another container";
  EXPECT_EQ(lClicks, 3);
  // Tab reaches the checked button, while the unchecked one takes focus by a click alone.
  EXPECT_EQ(lTwo.focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(lOne.focusPolicy(), Qt::ClickFocus);

  lTwo.SetChecked(false);
  EXPECT_FALSE(lOne.Checked() || lTwo.Checked());
  EXPECT_EQ(lClicks, 3) << "unchecking runs no click";
  lOne.SetClicksDisabled(true);
  lOne.SetChecked(true);
  EXPECT_EQ(lClicks, 3);
}

TEST(DvRadioButtonTest, AClickChecksOnceAndRunsOnClickOnce) {
  QWidget lForm;
  TDvRadioButton lOne("One", &lForm), lTwo("Two", &lForm);
  lOne.SetChecked(true);
  int lClicks = 0;
  QObject::connect(&lTwo, &TDvRadioButton::onClick, [&lClicks] { ++lClicks; });
  lTwo.click();
  EXPECT_TRUE(lTwo.Checked());
  EXPECT_TRUE(lTwo.isChecked());
  EXPECT_FALSE(lOne.Checked());
  EXPECT_EQ(lClicks, 1);
  lTwo.click();
  EXPECT_TRUE(lTwo.Checked()) << "a click never unchecks";
  EXPECT_EQ(lClicks, 1);
}

TEST(DvRadioButtonTest, RowHeightFixesTheRows) {
  QStandardItemModel lModel;
  for (const char* lText : {"a", "b", "c"}) lModel.appendRow(new QStandardItem(lText));
  TDvListView lView;
  lView.setModel(&lModel);
  lView.resize(200, 200);
  const int lMeasured = lView.sizeHintForRow(0);
  // 32 comes first so that 0 and -4 have to undo a forced height, not merely leave the measured
  // one.
  for (const int lHeight : {32, 0, -4}) {
    lView.SetRowHeight(lHeight);
    EXPECT_EQ(lView.sizeHintForRow(1), lHeight > 0 ? lHeight : lMeasured) << lHeight;
  }
  lView.SetRowHeight(32);
  lView.show();
  QApplication::processEvents();
  EXPECT_EQ(lView.visualRect(lModel.index(1, 0)).height(), 32);

  QWidget lForm;
  auto* lLayout = new QVBoxLayout(&lForm);
  auto* lFirst = new TDvRadioButton("&First", &lForm);
  auto* lSecond = new TDvRadioButton("Second", &lForm);
  lLayout->addWidget(lFirst);
  lLayout->addWidget(lSecond);
  lSecond->SetChecked(true);
  QDir().mkpath(ORLENT_SCREENSHOT_DIR);
  EXPECT_TRUE(lForm.grab().save(ORLENT_SCREENSHOT_DIR "/component-radio-button.png"));
}

}  // namespace
