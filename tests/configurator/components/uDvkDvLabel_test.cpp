#include "uDvkDvLabel.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QVBoxLayout>

#include <vector>

#include <gtest/gtest.h>

#include "configurator/components/DvkStateWindow.h"

namespace {

using TWindow = TDvkStateWindow;

class DvkDvLabelTest : public testing::Test {
 protected:
  DvkDvLabelTest() : theLang(theData) {
    theData.AddLanguage({"English", "EN", "en-US", 1033, true});
    theData.AddCaption("capDocs").theWords[0] = "Documentation";     // 0
    theData.AddCaption("capEmpty");                                  // 1: no word
    theData.AddCaption("capHint").theWords[0] = "Opens the manual";  // 2
    theWindow.theLang = &theLang;
    theLabel.theWindow = &theWindow;
  }
  TDvkLangData theData;
  TDvkLang theLang;
  TWindow theWindow;
  TDvkDvLabel theLabel{"Designed"};
};

TEST_F(DvkDvLabelTest, CaptionAndHintByIdKeepTheDesignedTextWithoutATranslation) {
  struct TCase {
    int theCaptionId;
    int theHintId;
    const char* theCaption;
    const char* theHint;
  };
  for (const TCase& lCase : std::vector<TCase>{{-1, -1, "Designed", "Tip"},
                                               {1, 1, "Designed", "Tip"},
                                               {77, 77, "Designed", "Tip"},
                                               {0, 2, "Documentation:", "Opens the manual"}}) {
    theLabel.setText("Designed");
    theLabel.setToolTip("Tip");
    theLabel.theCaptionId = lCase.theCaptionId;
    theLabel.theHintId = lCase.theHintId;
    theLabel.theCaptionSuffix = ":";
    theLabel.LanguageUpdate();
    EXPECT_EQ(theLabel.text().toStdString(), lCase.theCaption) << lCase.theCaptionId;
    EXPECT_EQ(theLabel.toolTip().toStdString(), lCase.theHint) << lCase.theHintId;
  }
  theLabel.theHotNameId = 0;
  const int lRebuilds = theWindow.theRebuilds;
  theLabel.LanguageUpdate();
  EXPECT_EQ(theLabel.HotName(), "Documentation");
  EXPECT_EQ(theWindow.theRebuilds, lRebuilds + 1);
}

TEST_F(DvkDvLabelTest, RightsHideAndStatesDisable) {
  QWidget lForm;
  theLabel.setParent(&lForm);
  theLabel.theUserRights.SetVisibleRights(0b0000101);  // groups 0 and 2
  theLabel.theUserRights.SetEnabledRights(0b0000001);
  theLabel.theStates = sEdit | sBrowse;
  struct TCase {
    int theGroup;
    TDvkState theState;
    bool theVisible;
    bool theEnabled;
  };
  for (const TCase& lCase : std::vector<TCase>{
           {0, sBrowse, true, true}, {0, sInsert, true, false}, {2, sEdit, true, false}, {1, sEdit, false, false}}) {
    theLang.SetUserGroup(lCase.theGroup);
    theWindow.theState = lCase.theState;
    theLabel.setEnabled(true);
    theLabel.UserChanged();
    theLabel.StateUpdate();
    EXPECT_EQ(!theLabel.isHidden(), lCase.theVisible) << lCase.theGroup;
    EXPECT_EQ(theLabel.isEnabled(), lCase.theEnabled) << lCase.theGroup << " " << int(lCase.theState);
  }
  theLabel.theIgnoreState = true;
  theLabel.setEnabled(true);
  theLabel.StateUpdate();
  EXPECT_TRUE(theLabel.isEnabled());
  theLabel.setParent(nullptr);
}

TEST_F(DvkDvLabelTest, HotKeyFocusesTheBuddyOrReachesTheReceiverAndIsListed) {
  QWidget lForm;
  auto* lLayout = new QVBoxLayout(&lForm);
  auto* lEdit = new QLineEdit(&lForm);
  theLabel.setParent(&lForm);
  lLayout->addWidget(&theLabel);
  lLayout->addWidget(lEdit);
  theLabel.setBuddy(lEdit);
  theLabel.theHotKey = QKeySequence("Ctrl+D");
  theLabel.SetHotName("Docs");
  lForm.show();
  QApplication::setActiveWindow(&lForm);
  EXPECT_FALSE(theLabel.HotKey(QKeySequence("Ctrl+E")));
  EXPECT_TRUE(theLabel.HotKey(QKeySequence("Ctrl+D")));
  EXPECT_TRUE(lEdit->hasFocus());
  int lReceived = 0;
  theLabel.theHotKeyReceiver = [&lReceived] { ++lReceived; };
  EXPECT_TRUE(theLabel.HotKey(QKeySequence("Ctrl+D")));
  EXPECT_EQ(lReceived, 1);
  QStringList lTexts;
  theLabel.AppendKeyText(lTexts);
  ASSERT_EQ(lTexts.size(), 1);
  EXPECT_TRUE(lTexts[0].endsWith(" - Docs"));
  theLabel.theHotKeyStyle = TDvkHotKeyStyle::hksActiveWhenFocused;
  EXPECT_FALSE(theLabel.HotKey(QKeySequence("Ctrl+D")));
  theLabel.AppendKeyText(lTexts);
  EXPECT_EQ(lTexts.size(), 1);
  theLabel.theCaptionId = 0;
  theLabel.LanguageUpdate();
  QDir().mkpath(ORLENT_SCREENSHOT_DIR);
  EXPECT_TRUE(lForm.grab().save(ORLENT_SCREENSHOT_DIR "/component-language-label.png"));
  lForm.hide();
  theLabel.setParent(nullptr);
}

}  // namespace
