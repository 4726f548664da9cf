/*
 * Checks when the accelerator manager puts letters into a form's captions and how it shares them
 * out. The fixture builds one form with stacked pages, neighbouring controls and a menu; each test
 * then attaches a manager, picks the event that triggers the calculation and reads the captions
 * back. The widgets and the manager are children of the form and are deleted with it.
 */
#include "uDvkQtAccel.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A form like a wizard: two stacked pages with a check box each, a button beside them, a label for an edit, a
// menu bar, and a button left alone.
class DvkQtAccelTest : public testing::Test {
 protected:
  DvkQtAccelTest() {
    auto* lLayout = new QVBoxLayout(&theForm);
    theMenu = new QMenuBar(&theForm);
    QMenu* lFile = theMenu->addMenu("File");
    theOpen = lFile->addAction("Open");
    theOptions = lFile->addAction("Options");
    auto* lPages = new QStackedWidget(&theForm);
    // Both boxes carry the same two-letter caption on different pages, so sharing between pages
    // and a conflict with the button outside can be seen.
    for (QCheckBox** lBox : {&theFirst, &theSecond}) {
      auto* lPage = new QWidget(lPages);
      *lBox = new QCheckBox("Ab", lPage);
      lPages->addWidget(lPage);
    }
    theBeside = new QPushButton("Ab", &theForm);
    theEdit = new QLineEdit(&theForm);
    theEdit->addAction(new QAction("Browse", theEdit), QLineEdit::TrailingPosition);
    theLabel = new QLabel("Name:", &theForm);
    // The buddy is what makes a label's letter useful: it moves the focus to the edit.
    theLabel->setBuddy(theEdit);
    theLoose = new QLabel("Loose", &theForm);
    theKept = new QPushButton("Keep &me", &theForm);
    for (QWidget* lWidget : std::initializer_list<QWidget*>{lPages, theBeside, theLabel, theEdit, theLoose, theKept})
      lLayout->addWidget(lWidget);
  }

  QWidget theForm;
  QMenuBar* theMenu;
  QAction* theOpen;
  QAction* theOptions;
  QCheckBox* theFirst;
  QCheckBox* theSecond;
  QPushButton* theBeside;
  QLineEdit* theEdit;
  QLabel* theLabel;
  QLabel* theLoose;
  QPushButton* theKept;
};

TEST_F(DvkQtAccelTest, ShowingTheFormGivesPagesSharedAndSurroundingsUniqueLetters) {
  auto* lManager = new TDvkAutoAccelManagerQt(&theForm);
  // Set before show, since showing is the event that starts the calculation here.
  lManager->Manager().theAutoCalcOnEvent = TDvkAutoCalcEvent::acShow;
  lManager->IgnoreControl(theKept);
  EXPECT_EQ(theFirst->text(), "Ab") << "nothing before the form is shown";
  theForm.show();
  // Equal captions tie: which takes A first is open, but the pages share and the button differs.
  EXPECT_EQ(theFirst->text(), theSecond->text());
  EXPECT_TRUE(theFirst->text() == "&Ab" || theFirst->text() == "A&b") << theFirst->text().toStdString();
  // The caption has just two letters, so the button must get the one the pages left over.
  EXPECT_EQ(theBeside->text(), theFirst->text() == "&Ab" ? "A&b" : "&Ab");
  EXPECT_EQ(theLabel->text(), "&Name:");
  EXPECT_EQ(theLoose->text(), "Loose") << "a label without a buddy takes no letter";
  EXPECT_EQ(theKept->text(), "Keep &me");
  EXPECT_EQ(theOpen->text(), "&Open");
  // Open has taken O in the same menu, so Options moves on to its next letter, p.
  EXPECT_EQ(theOptions->text(), "O&ptions");
  EXPECT_FALSE(theMenu->actions()[0]->text().contains("&A"));
  theForm.hide();
}

TEST_F(DvkQtAccelTest, AnEventTypeOfTheFormsOwnRecalculates) {
  auto* lManager = new TDvkAutoAccelManagerQt(&theForm);
  lManager->Manager().theAutoCalcOnEvent = TDvkAutoCalcEvent::acCustomMessage;
  const auto lType = static_cast<QEvent::Type>(QEvent::registerEventType());
  lManager->SetCustomEvent(lType);
  theForm.show();
  EXPECT_EQ(theBeside->text(), "Ab") << "showing is not the chosen event";
  // registerEventType returns a new number on each call, so this type differs from the one the
  // manager was given.
  QEvent lOther(static_cast<QEvent::Type>(QEvent::registerEventType()));
  QApplication::sendEvent(&theForm, &lOther);
  EXPECT_EQ(theBeside->text(), "Ab");
  QEvent lOwn(lType);
  QApplication::sendEvent(&theForm, &lOwn);
  // Sending the chosen type to the form recalculates within sendEvent, so the caption can be read
  // at once.
  EXPECT_EQ(theLabel->text(), "&Name:");
  theForm.hide();
}

}  // namespace
