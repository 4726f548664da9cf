#include "uDvkHotButton.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

#include <vector>

#include <gtest/gtest.h>

#include "configurator/components/DvkStateWindow.h"
#include "uDvkLangItem.h"

namespace {

using TWindow = TDvkStateWindow;

QIcon Icon(QColor aColour) {
  QPixmap lPixmap(16, 16);
  lPixmap.fill(aColour);
  return QIcon(lPixmap);
}

class DvkHotButtonTest : public testing::Test {
 protected:
  DvkHotButtonTest() : theLang(theData) {
    theData.AddLanguage({"English", "EN", "en-US", 1033, true});
    theData.AddLanguage({"Czech", "CS", "cs-CZ", 1029, false});
    TDvkWords& lOpen = theData.AddCaption("capOpen");  // 0
    lOpen.theWords[0] = "Open";
    lOpen.theWords[1] = "Otevrit";
    theData.AddCaption("capEmpty");                                  // 1: no word
    theData.AddCaption("capHint").theWords[0] = "Opens a file";      // 2
    theData.AddCaption("capHotName").theWords[0] = "Open the file";  // 3
    theWindow.theLang = &theLang;
    theButton = new TDvkHotButton(&theForm);
    theButton->setText("Designed");
    CountClicks();
  }
  void CountClicks() {
    QObject::connect(theButton, &QAbstractButton::clicked, [this] { ++theClicks; });
  }
  TDvkLangData theData;
  TDvkLang theLang;
  TWindow theWindow;
  QWidget theForm;
  TDvkHotButton* theButton;
  int theClicks = 0;
};

TEST_F(DvkHotButtonTest, ActionGivesButtonsItsSuffixAndMenusTheirs) {
  TDvkLangItem lItem("Designed");
  lItem.setIcon(Icon(Qt::green));
  theButton->SetAction(&lItem);
  QMenu lMenu;
  lMenu.addAction(&lItem);
  lItem.SetDvkLang(&theLang);
  lItem.SetCaptionSuffix(":");
  lItem.SetCaptionMenuSuffix("...");
  lItem.SetCaptionId(0);
  lItem.SetHintId(2);
  EXPECT_EQ(lItem.Caption(), "Open");
  EXPECT_EQ(theButton->text(), "Open:");
  EXPECT_EQ(lMenu.actions().at(0)->text(), "Open...");
  EXPECT_EQ(theButton->toolTip(), "Opens a file");
  EXPECT_EQ(theButton->CaptionId(), 0) << "the ids reach the bound button";
  EXPECT_TRUE(theButton->IsCaptionIdLinked());
  EXPECT_TRUE(theButton->IsCaptionSuffixLinked());
  EXPECT_TRUE(theButton->IsDvkLangLinked());
  theButton->SetCaptionSuffix(" >");
  EXPECT_FALSE(theButton->IsCaptionSuffixLinked());
  EXPECT_EQ(theButton->text(), "Open >") << "the button's own suffix applied at once";

  // The action follows the language; the caption with no word keeps the previous one.
  lItem.SetCaptionSuffix(":");
  theLang.SetLanguage(1029);
  EXPECT_EQ(theButton->text(), "Otevrit:");
  EXPECT_EQ(lMenu.actions().at(0)->text(), "Otevrit...");
  lItem.SetCaptionId(1);
  EXPECT_EQ(lItem.Caption(), "Otevrit");
  lItem.SetHotName("Open");
  EXPECT_EQ(theButton->HotName(), "Open");

  // An assigned glyph stays when the action's icon changes; one taken from the icon follows it.
  EXPECT_EQ(theButton->ActiveGlyph().pixelColor(8, 8), QColor(Qt::green));
  lItem.setIcon(Icon(Qt::blue));
  EXPECT_EQ(theButton->ActiveGlyph().pixelColor(8, 8), QColor(Qt::blue));
  QImage lOwn(16, 16, QImage::Format_ARGB32);
  lOwn.fill(Qt::red);
  theButton->SetGlyph(lOwn);
  lItem.setIcon(Icon(Qt::yellow));
  lItem.SetCaptionId(0);
  EXPECT_EQ(theButton->ActiveGlyph().pixelColor(8, 8), QColor(Qt::red));
  theButton->SetGlyph(QImage());
  theButton->UpdateGlyph();
  EXPECT_EQ(theButton->ActiveGlyph().pixelColor(8, 8), QColor(Qt::yellow)) << "an empty glyph takes the icon";
}

TEST_F(DvkHotButtonTest, CaptionHintAndHotNameByIdKeepTheDesignedTextWithoutATranslation) {
  theButton->SetWindow(&theWindow);
  struct TCase {
    int theCaptionId;
    int theHintId;
    const char* theCaption;
    const char* theHint;
  };
  for (const TCase& lCase : std::vector<TCase>{{-1, -1, "Designed", "Tip"},
                                               {1, 1, "Designed", "Tip"},
                                               {77, 77, "Designed", "Tip"},
                                               {0, 2, "Open:", "Opens a file"}}) {
    theButton->SetCaptionId(-1);
    theButton->SetHintId(-1);
    theButton->setText("Designed");
    theButton->setToolTip("Tip");
    theButton->SetCaptionSuffix(":");
    theButton->SetCaptionId(lCase.theCaptionId);
    theButton->SetHintId(lCase.theHintId);
    EXPECT_EQ(theButton->text().toStdString(), lCase.theCaption) << lCase.theCaptionId;
    EXPECT_EQ(theButton->toolTip().toStdString(), lCase.theHint) << lCase.theHintId;
  }
  theButton->SetCaptionSuffix("!");
  EXPECT_EQ(theButton->text(), "Open!");
  const int lRebuilds = theWindow.theRebuilds;
  theButton->SetHotNameId(3);
  EXPECT_EQ(theButton->HotName(), "Open the file");
  EXPECT_EQ(theWindow.theRebuilds, lRebuilds + 1);
  theLang.SetLanguage(1029);
  theButton->LanguageUpdate();
  EXPECT_EQ(theButton->text(), "Otevrit!");
  EXPECT_EQ(theButton->HotName(), "Open the file") << "no Czech word keeps the name";
}

TEST_F(DvkHotButtonTest, RightsHideAndStatesDisable) {
  theButton->SetWindow(&theWindow);
  TDvkControlRights lRights;
  lRights.SetVisibleRights(0b0000101);  // groups 0 and 2
  lRights.SetEnabledRights(0b0000001);
  theButton->SetUserRights(lRights);
  theButton->SetStates(sEdit | sBrowse);
  struct TCase {
    int theGroup;
    TDvkState theState;
    bool theVisible;
    bool theEnabled;
  };
  for (const TCase& lCase : std::vector<TCase>{{0, sBrowse, true, true},
                                               {0, sInsert, true, false},
                                               {2, sEdit, true, false},
                                               {1, sEdit, false, false},
                                               {9, sEdit, false, false}}) {
    theLang.SetUserGroup(lCase.theGroup);
    theWindow.theState = lCase.theState;
    theButton->UserChanged();
    EXPECT_EQ(!theButton->isHidden(), lCase.theVisible) << lCase.theGroup;
    EXPECT_EQ(theButton->isEnabled(), lCase.theEnabled) << lCase.theGroup << " " << int(lCase.theState);
  }
  theButton->theOnStateChange = [](bool& aEnabled) { aEnabled = true; };
  theButton->StateUpdate();
  EXPECT_TRUE(theButton->isEnabled()) << "the handler overrules";
}

TEST_F(DvkHotButtonTest, HotKeyFiresByStyleAndFocus) {
  auto* lLayout = new QHBoxLayout(&theForm);
  auto* lEdit = new QLineEdit(&theForm);
  lLayout->addWidget(lEdit);
  lLayout->addWidget(theButton);
  theButton->SetWindow(&theWindow);
  theButton->SetHotKey(QKeySequence("F5"));
  theButton->SetHotName("Open");
  theButton->SetGlyph([] {
    QImage lGlyph(16, 16, QImage::Format_ARGB32);
    lGlyph.fill(QColor(40, 140, 60));
    return lGlyph;
  }());
  theButton->SetLayout(TDvkButtonLayout::blGlyphLeft);
  theButton->setFixedSize(110, 30);
  theForm.show();
  QApplication::setActiveWindow(&theForm);
  lEdit->setFocus();
  struct TCase {
    const char* theName;
    TDvkHotKeyStyle theStyle;
    bool theButtonFocused;
    const char* theKey;
    bool theFired;
  };
  for (const TCase& lCase : std::vector<TCase>{
           {"another key", TDvkHotKeyStyle::hksAlwaysActive, false, "F6", false},
           {"always active", TDvkHotKeyStyle::hksAlwaysActive, false, "F5", true},
           {"focus elsewhere", TDvkHotKeyStyle::hksActiveWhenFocused, false, "F5", false},
           {"focused", TDvkHotKeyStyle::hksActiveWhenFocused, true, "F5", true},
       }) {
    theClicks = 0;
    theButton->SetHotKeyStyle(lCase.theStyle);
    if (lCase.theButtonFocused) {
      theButton->setFocus();
    } else {
      lEdit->setFocus();
    }
    EXPECT_EQ(theButton->HotKeyPressed(QKeySequence(lCase.theKey)), lCase.theFired) << lCase.theName;
    EXPECT_EQ(theClicks, lCase.theFired ? 1 : 0) << lCase.theName;
    QStringList lTexts;
    theButton->AppendKeyText(lTexts);
    EXPECT_EQ(lTexts.size(), lCase.theStyle == TDvkHotKeyStyle::hksAlwaysActive || lCase.theButtonFocused ? 1 : 0)
        << lCase.theName;
  }
  theButton->SetHotKeyStyle(TDvkHotKeyStyle::hksAlwaysActive);
  lEdit->setFocus();
  int lReceived = 0;
  bool lReceiverCanFocus = false;
  theButton->theHotKeyReceiver = [&lReceived] { ++lReceived; };
  theButton->theHotKeyReceiverCanFocus = [&lReceiverCanFocus] { return lReceiverCanFocus; };
  EXPECT_FALSE(theButton->HotKeyPressed(QKeySequence("F5"))) << "a receiver that cannot take it";
  lReceiverCanFocus = true;
  EXPECT_TRUE(theButton->HotKeyPressed(QKeySequence("F5")));
  EXPECT_EQ(lReceived, 1);
  theButton->theHotKeyReceiver = nullptr;
  int lHandled = 0;
  theButton->theOnHotKey = [&lHandled] { ++lHandled; };
  theClicks = 0;
  theButton->Fire();
  EXPECT_EQ(lHandled, 1);
  EXPECT_EQ(theClicks, 0) << "the handler replaces the click";
  theButton->setEnabled(false);
  theButton->Fire();
  EXPECT_EQ(lHandled, 1);
  theButton->setEnabled(true);

  theButton->SetCaptionId(0);
  QDir().mkpath(ORLENT_SCREENSHOT_DIR);
  EXPECT_TRUE(theForm.grab().save(ORLENT_SCREENSHOT_DIR "/component-hot-button.png"));
}

}  // namespace
