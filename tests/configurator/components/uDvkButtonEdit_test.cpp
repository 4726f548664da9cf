/*
 * Checks a line edit with a button at its right end: who may type, when the button clicks, which
 * keys the edit keeps, and what it paints. Keys and mouse events are sent directly to the widgets,
 * and results are read from click counts, focus, text or the colours of a grabbed picture. The
 * button's place and the saved pictures depend on a theme switch outside the widgets, so tests
 * that turn it off turn it on again at their end.
 */
#include "uDvkButtonEdit.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <vector>

#include <gtest/gtest.h>

#include "uDvkThemes.h"

namespace {

// Sends the press and release straight to the widget, so both are handled when the call returns. A
// press the widget ignores goes on to its parent, which is how a dialog gets to see Return or
// Escape.
void Press(QWidget& aWidget, int aKey, Qt::KeyboardModifiers aModifiers = Qt::NoModifier, const QString& aText = {}) {
  QKeyEvent lPress(QEvent::KeyPress, aKey, aModifiers, aText);
  QApplication::sendEvent(&aWidget, &lPress);
  QKeyEvent lRelease(QEvent::KeyRelease, aKey, aModifiers, aText);
  QApplication::sendEvent(&aWidget, &lRelease);
}

void ClickButton(TDvkButtonEdit& aEdit) {
  QWidget* lButton = aEdit.Button();
  for (const QEvent::Type lType : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent lEvent(lType, QPointF(3, 3), lButton->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                       lType == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(lButton, &lEvent);
  }
}

// Counts the colours of a region of the edit's picture that are neither the background nor near it.
int InkPixels(QWidget& aWidget, const QRect& aRect, const std::function<bool(QColor)>& aInk) {
  const QImage lImage = aWidget.grab().toImage();
  int lCount = 0;
  for (int lY = aRect.top(); lY <= aRect.bottom(); ++lY)
    for (int lX = aRect.left(); lX <= aRect.right(); ++lX) lCount += aInk(lImage.pixelColor(lX, lY)) ? 1 : 0;
  return lCount;
}

// A shown form with the edit between two plain line edits, so that a forward move of focus can be
// told from a backward one. The form owns the three children.
class DvkButtonEditTest : public testing::Test {
 protected:
  DvkButtonEditTest() {
    auto* lLayout = new QVBoxLayout(&theForm);
    // Qt's tab order follows the order of creation, so the edits are made first, middle, last.
    theFirst = new QLineEdit(&theForm);
    theEdit = new TDvkButtonEdit(&theForm);
    theLast = new QLineEdit(&theForm);
    for (QWidget* lWidget :
         {static_cast<QWidget*>(theFirst), static_cast<QWidget*>(theEdit), static_cast<QWidget*>(theLast)})
      lLayout->addWidget(lWidget);
    QObject::connect(theEdit, &TDvkButtonEdit::buttonClicked, [this] { ++theClicks; });
    theForm.resize(240, 110);
    theForm.show();
    // hasFocus needs an active window, so the form is activated before the edit is given focus.
    QApplication::setActiveWindow(&theForm);
    theEdit->setFocus();
  }
  QWidget theForm;
  QLineEdit* theFirst;
  TDvkButtonEdit* theEdit;
  QLineEdit* theLast;
  int theClicks = 0;
};

TEST_F(DvkButtonEditTest, ReadOnlyAndDirectInputDecideTypingAndTheButton) {
  struct TCase {
    bool theReadOnly, theDirectInput, theAlwaysEnable;
    bool theTyped;
    int theClicks;
  };
  // Typing needs direct input and no read-only. The button does not depend on direct input: it
  // fails just for a read-only edit without AlwaysEnable, the third row.
  for (const TCase& lCase : std::vector<TCase>{{false, true, false, true, 1},
                                               {false, false, false, false, 1},
                                               {true, true, false, false, 0},
                                               {true, true, true, false, 1},
                                               {true, false, true, false, 1}}) {
    theEdit->clear();
    theClicks = 0;
    theEdit->SetReadOnly(lCase.theReadOnly);
    theEdit->SetDirectInput(lCase.theDirectInput);
    theEdit->SetAlwaysEnable(lCase.theAlwaysEnable);
    Press(*theEdit, Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_EQ(theEdit->text() == "x", lCase.theTyped) << lCase.theReadOnly << lCase.theDirectInput;
    ClickButton(*theEdit);
    EXPECT_EQ(theClicks, lCase.theClicks) << lCase.theReadOnly << lCase.theDirectInput << lCase.theAlwaysEnable;
  }
}

TEST_F(DvkButtonEditTest, ClickKeyAndTabKeys) {
  Press(*theEdit, Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(theClicks, 1) << "Alt+Down clicks";
  for (const auto& lHide : std::vector<std::function<void()>>{[this] { theEdit->SetButtonVisible(false); },
                                                              [this] { theEdit->SetButtonWidth(0); }}) {
    // Both settings are restored before each way of hiding, so the second round tests width 0 with
    // a visible button.
    theEdit->SetButtonVisible(true);
    theEdit->SetButtonWidth(18);
    lHide();
    Press(*theEdit, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(theClicks, 1) << "a hidden or empty button leaves it an ordinary key";
  }
  theEdit->SetButtonVisible(true);
  theEdit->SetButtonWidth(18);

  struct TCase {
    int theKey;
    Qt::KeyboardModifiers theModifiers;
    QLineEdit* theFocused;
  };
  // Without Ctrl, Shift decides the direction; with Ctrl the focus moves forward, even for Backtab
  // with Shift.
  for (const TCase& lCase : std::vector<TCase>{{Qt::Key_Tab, Qt::NoModifier, theLast},
                                               {Qt::Key_Backtab, Qt::ShiftModifier, theFirst},
                                               {Qt::Key_Tab, Qt::ControlModifier, theLast},
                                               {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, theLast}}) {
    theEdit->setFocus();
    Press(*theEdit, lCase.theKey, lCase.theModifiers);
    EXPECT_TRUE(lCase.theFocused->hasFocus()) << lCase.theKey << " " << lCase.theModifiers.toInt();
  }
  theEdit->setFocus();
  Qt::KeyboardModifiers lTold;
  theEdit->theOnTab = [&lTold](Qt::KeyboardModifiers aModifiers) { lTold = aModifiers; };
  Press(*theEdit, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(theEdit->hasFocus()) << "the handler replaces the move";
  EXPECT_EQ(lTold, Qt::ShiftModifier);
}

TEST_F(DvkButtonEditTest, EnterStaysInTheEditEscapeReachesTheCancelButton) {
  struct TCase {
    bool theButtonEdit;
    int theKey;
    int theDefaultClicks;
    bool theRejected;
  };
  // The plain line edit in the third row is the comparison: there Return does click the default
  // button, so the zeros above it come from the edit holding the key back. Escape passes through
  // to the dialog, which rejects itself.
  for (const TCase& lCase : std::vector<TCase>{{true, Qt::Key_Return, 0, false},
                                               {true, Qt::Key_Enter, 0, false},
                                               {false, Qt::Key_Return, 1, false},
                                               {true, Qt::Key_Escape, 0, true}}) {
    QDialog lDialog;
    auto* lLayout = new QVBoxLayout(&lDialog);
    QLineEdit* lEdit = lCase.theButtonEdit ? new TDvkButtonEdit(&lDialog) : new QLineEdit(&lDialog);
    auto* lOk = new QPushButton("OK", &lDialog);
    lOk->setDefault(true);
    lLayout->addWidget(lEdit);
    lLayout->addWidget(lOk);
    int lDefaultClicks = 0;
    QObject::connect(lOk, &QPushButton::clicked, [&lDefaultClicks] { ++lDefaultClicks; });
    bool lRejected = false;
    QObject::connect(&lDialog, &QDialog::rejected, [&lRejected] { lRejected = true; });
    lDialog.show();
    QApplication::setActiveWindow(&lDialog);
    lEdit->setFocus();
    Press(*lEdit, lCase.theKey);
    EXPECT_EQ(lDefaultClicks, lCase.theDefaultClicks) << lCase.theButtonEdit << " " << lCase.theKey;
    EXPECT_EQ(lRejected, lCase.theRejected) << lCase.theButtonEdit << " " << lCase.theKey;
  }
}

TEST_F(DvkButtonEditTest, HintIsGreyAndNotEditingDrawsTheTextItself) {
  // Equal channels between 61 and 199 leave out white, black and tinted pixels.
  const auto lGrey = [](QColor aColour) {
    return aColour.red() == aColour.green() && aColour.green() == aColour.blue() && aColour.red() > 60 &&
           aColour.red() < 200;
  };
  theFirst->setFocus();
  theEdit->SetTextHint("Select a file...");
  const QRect lText = theEdit->EditRect();
  EXPECT_GT(InkPixels(*theEdit, lText, lGrey), 10) << "the hint in grey";
  theEdit->SetPasswordChar('*');
  EXPECT_EQ(InkPixels(*theEdit, lText, lGrey), 0) << "no hint with a password character";
  theEdit->SetPasswordChar(QChar());

  // Not editing: keys that change the text are dropped; the control draws the text, highlighted when focused.
  theEdit->setText("abc");
  theEdit->SetEditing(false);
  theEdit->setFocus();
  // Inside this loop lText is the text of the key and hides the rectangle of the same name; the
  // pixel counts after the loop use the rectangle again.
  for (const auto& [lKey, lText] :
       std::vector<std::pair<int, QString>>{{Qt::Key_Backspace, ""}, {Qt::Key_Delete, ""}, {Qt::Key_Z, "z"}})
    Press(*theEdit, lKey, Qt::NoModifier, lText);
  EXPECT_EQ(theEdit->text(), "abc");
  const QColor lHighlight = theEdit->palette().color(QPalette::Highlight);
  EXPECT_GT(InkPixels(*theEdit, lText, [lHighlight](QColor aColour) { return aColour == lHighlight; }), 50);
  theFirst->setFocus();
  EXPECT_EQ(InkPixels(*theEdit, lText, [lHighlight](QColor aColour) { return aColour == lHighlight; }), 0);
  theEdit->SetEditing(true);
  theEdit->selectAll();
  Press(*theEdit, Qt::Key_F2);
  EXPECT_FALSE(theEdit->hasSelectedText());
}

TEST(DvkButtonEditAloneTest, ButtonWidthKindsAndPlace) {
  TDvkButtonEdit lEdit;
  TDvkButtonEdit* theEdit = &lEdit;
  theEdit->resize(120, 24);
  // The new width must be smaller than the edit; 120 is not smaller than 120, so 18 stays.
  theEdit->SetButtonWidth(120);
  EXPECT_EQ(theEdit->ButtonWidth(), 18) << "as wide as the edit is ignored";
  theEdit->SetButtonWidth(30);
  EXPECT_EQ(theEdit->ButtonWidth(), 30);
  struct TCase {
    bool theThemed;
    bool theVisible;
    QRect theRect;
  };
  // The frame takes 1 pixel themed and 2 classic: x is 120 - 30 - 1 = 89 with height 24 - 2 = 22,
  // against 88 and 24 - 4 = 20. A hidden button shrinks to width 0 at the right edge.
  for (const TCase& lCase : std::vector<TCase>{{true, true, {120 - 30 - 1, 1, 30, 22}},
                                               {false, true, {120 - 30 - 2, 2, 30, 20}},
                                               {true, false, {120, 0, 0, 24}}}) {
    DvkSetThemesActive(lCase.theThemed);
    theEdit->SetButtonVisible(lCase.theVisible);
    EXPECT_EQ(theEdit->ButtonRect(), lCase.theRect) << lCase.theThemed << lCase.theVisible;
    // The text ends at 120 - 30 - 3 = 87, one pixel before the classic button at 88; without a
    // button it runs to 117.
    EXPECT_EQ(theEdit->EditRect().right(), 120 - (lCase.theVisible ? 30 : 0) - 3);
  }
  // The switch is not part of the edit and would stay off for later tests; the drop-down kind
  // below is also checked in the themed look.
  DvkSetThemesActive(true);
  theEdit->SetButtonVisible(true);

  theEdit->SetGlyphKind(TDvkGlyphKind::gkEllipsis);
  EXPECT_EQ(theEdit->Button()->ButtonType(), TDvkButtonType::btEllipsis);
  theEdit->SetGlyphKind(TDvkGlyphKind::gkDropDown);
  EXPECT_EQ(theEdit->Button()->ButtonType(), TDvkButtonType::btDropDown);
  EXPECT_EQ(theEdit->ButtonWidth(), theEdit->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  theEdit->SetGlyphKind(TDvkGlyphKind::gkDefault);
  EXPECT_EQ(theEdit->DefaultButtonWidth(), 18) << "no default glyph here";
  QImage lGlyph(40, 10, QImage::Format_ARGB32);
  lGlyph.fill(Qt::black);
  // Setting a picture switches the kind to gkCustom; two cells then divide its 40 pixels into 20
  // each.
  theEdit->SetGlyph(lGlyph);
  EXPECT_EQ(theEdit->GlyphKind(), TDvkGlyphKind::gkCustom);
  theEdit->SetNumGlyphs(2);
  EXPECT_EQ(theEdit->Button()->GlyphSize(), QSize(20, 10));
}

// A drop-down list of one value, for the popup hooks.
struct TPopupEdit : TDvkButtonEdit {
  explicit TPopupEdit(QWidget* aParent) : TDvkButtonEdit(aParent) {}
  QString PopupValue() const override { return theValue; }
  // The edit's text arrives here when the popup drops down, while Enter takes theValue; different
  // values show which way a text travelled.
  void SetPopupValue(const QString& aValue) override { theShown = aValue; }
  QString theValue = "chosen";
  QString theShown;
};

TEST_F(DvkButtonEditTest, PopupDropsDownUnderTheEditAndClosesOnEnterOrEscape) {
  TPopupEdit lEdit(&theForm);
  lEdit.setGeometry(10, 10, 150, 22);
  lEdit.show();
  QWidget lPopup(nullptr, Qt::ToolTip);
  lPopup.resize(100, 60);
  lEdit.SetPopup(&lPopup);
  lEdit.setText("typed");
  lEdit.DoClick();
  ASSERT_TRUE(lEdit.PopupVisible());
  EXPECT_EQ(lEdit.theShown, "typed");
  const QPoint lAt = lEdit.mapToGlobal(QPoint(0, 0));
  // The right edges meet: the popup starts 150 - 100 = 50 pixels in, and 22 down, the height of
  // the edit.
  EXPECT_EQ(lPopup.pos(), lAt + QPoint(150 - 100, 22)) << "right-aligned under the edit";
  Press(lEdit, Qt::Key_Escape);
  EXPECT_FALSE(lEdit.PopupVisible());
  EXPECT_EQ(lEdit.text(), "typed") << "Escape does not take the value";
  lEdit.DoClick();
  Press(lEdit, Qt::Key_Return);
  EXPECT_FALSE(lEdit.PopupVisible());
  EXPECT_EQ(lEdit.text(), "chosen");
  // QLineEdit's setText clears the modified flag, so a value taken from the popup has to be marked
  // as modified separately.
  EXPECT_TRUE(lEdit.isModified());
  // AlwaysEnable lets the button work, so it is the read-only state that keeps the popup closed.
  lEdit.SetReadOnly(true);
  lEdit.SetAlwaysEnable(true);
  lEdit.DoClick();
  EXPECT_FALSE(lEdit.PopupVisible()) << "a read-only edit does not drop down";
}

TEST(DvkButtonEditScreenshot, EditsWithTheirButtons) {
  for (const bool lThemed : {true, false}) {
    DvkSetThemesActive(lThemed);
    QWidget lForm;
    auto* lLayout = new QVBoxLayout(&lForm);
    const auto lAdd = [&](auto aSetup) {
      auto* lEdit = new TDvkButtonEdit(&lForm);
      aSetup(*lEdit);
      lLayout->addWidget(lEdit);
      return lEdit;
    };
    lAdd([](TDvkButtonEdit& aEdit) {
      aEdit.setText("/etc/orlent/config.json");
      aEdit.SetGlyphKind(TDvkGlyphKind::gkEllipsis);
    });
    lAdd([](TDvkButtonEdit& aEdit) {
      aEdit.SetTextHint("Select SSL certificate file path...");
      aEdit.SetGlyphKind(TDvkGlyphKind::gkDropDown);
    });
    TDvkButtonEdit* lFocused = lAdd([](TDvkButtonEdit& aEdit) {
      aEdit.setText("not editing");
      aEdit.SetEditing(false);
      QImage lDots(12, 4, QImage::Format_ARGB32);
      // A new QImage holds undefined pixels, so it is cleared first. The dots start at x 0, 5 and
      // 10 and are 2 wide, so the last one ends with the 12th column.
      lDots.fill(Qt::transparent);
      QPainter lPainter(&lDots);
      for (int i = 0; i < 3; ++i) lPainter.fillRect(i * 5, 1, 2, 2, Qt::black);
      aEdit.Button()->SetImages({lDots});
      aEdit.Button()->SetImageIndex(0);
    });
    lForm.resize(260, 110);
    lForm.show();
    QApplication::setActiveWindow(&lForm);
    lFocused->setFocus();
    QDir().mkpath(ORLENT_SCREENSHOT_DIR);
    EXPECT_TRUE(lForm.grab().save(
        QString(ORLENT_SCREENSHOT_DIR "/component-button-edit-%1.png").arg(lThemed ? "themed" : "classic")));
  }
  DvkSetThemesActive(true);
}

}  // namespace
