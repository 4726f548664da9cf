/*
 * Checks the manager that shares out shortcut letters for a form, either on demand or on a chosen
 * form event. The manager asks the form to fill a list with its targets, leaves out ignored
 * controls and excluded letters, and writes the marked captions back. TForm counts how often it
 * was asked, which shows whether an event led to a calculation.
 */
#include "uDvkAutoAccelManager.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct TTarget : IDvkCaptionTarget {
  explicit TTarget(std::string aCaption) : theCaption(std::move(aCaption)) {}
  std::string Caption() const override { return theCaption; }
  void SetCaption(const std::string& aCaption) override { theCaption = aCaption; }
  std::string theCaption;
};

struct TForm : IDvkAccelForm {
  void BuildAccelList(TDvkAccelCharList& aList) override {
    ++theBuilds;
    for (TTarget& lTarget : theTargets) aList.AddComp(&lTarget);
  }
  // Lists and theIgnoreControls hold pointers into this vector, so it must be filled before they
  // are made and not resized while they are in use.
  std::vector<TTarget> theTargets;
  int theBuilds = 0;
};

TEST(DvkAutoAccelManagerTest, ExcludedLettersAreFoldedAndOthersIgnored) {
  const TDvkLetters lLetters = DvkUsableLetters("ab #9");
  // The 43 entries run from '0' to 'Z'. Lower-case a and b switch off A and B, while the space and
  // # lie below '0' and have no entry.
  for (int lIndex = 0; lIndex < 43; ++lIndex) {
    const char lChar = static_cast<char>('0' + lIndex);
    EXPECT_EQ(lLetters[static_cast<std::size_t>(lIndex)], lChar != 'A' && lChar != 'B' && lChar != '9') << lChar;
  }
  TForm lForm;
  lForm.theTargets = {TTarget("Abc")};
  TDvkAutoAccelManager lManager(lForm);
  lManager.theExcludeLetters = "ab";
  lManager.CalcAccelerators();
  EXPECT_EQ(lForm.theTargets[0].theCaption, "Ab&c");
}

TEST(DvkAutoAccelManagerTest, RecalculatesOnlyOnTheChosenEvent) {
  struct TCase {
    TDvkAutoCalcEvent theOn;
    TDvkFormEvent theEvent;
    std::uint32_t theMessage;
    bool theCalc;
  };
  // A show event carrying 7 starts nothing under acCustomMessage, and neither does message 7 under
  // acShow: the kind of event and the number both have to fit.
  const std::vector<TCase> lCases = {
      {TDvkAutoCalcEvent::acNone, TDvkFormEvent::feShowWindow, 0, false},
      {TDvkAutoCalcEvent::acNone, TDvkFormEvent::feMessage, 0, false},
      {TDvkAutoCalcEvent::acShow, TDvkFormEvent::feShowWindow, 0, true},
      {TDvkAutoCalcEvent::acShow, TDvkFormEvent::feMessage, 7, false},
      {TDvkAutoCalcEvent::acCustomMessage, TDvkFormEvent::feMessage, 7, true},
      {TDvkAutoCalcEvent::acCustomMessage, TDvkFormEvent::feMessage, 8, false},
      {TDvkAutoCalcEvent::acCustomMessage, TDvkFormEvent::feShowWindow, 7, false},
  };
  for (const TCase& lCase : lCases) {
    TForm lForm;
    lForm.theTargets = {TTarget("Go")};
    TDvkAutoAccelManager lManager(lForm);
    lManager.theAutoCalcOnEvent = lCase.theOn;
    lManager.theCustomMessage = 7;
    EXPECT_EQ(lManager.FormEvent(lCase.theEvent, lCase.theMessage), lCase.theCalc);
    EXPECT_EQ(lForm.theTargets[0].theCaption, lCase.theCalc ? "&Go" : "Go");
    EXPECT_EQ(lForm.theBuilds, lCase.theCalc ? 1 : 0);
  }
}

TEST(DvkAutoAccelManagerTest, IgnoredControlsKeepTheirCaptions) {
  TForm lForm;
  lForm.theTargets = {TTarget("Name"), TTarget("Number")};
  TDvkAutoAccelManager lManager(lForm);
  lManager.theIgnoreControls = {static_cast<const IDvkCaptionTarget*>(&lForm.theTargets[0])};
  lManager.CalcAccelerators();
  EXPECT_EQ(lForm.theTargets[0].theCaption, "Name");
  // Number gets N although Name begins with it, since an ignored control reserves no letter.
  EXPECT_EQ(lForm.theTargets[1].theCaption, "&Number");
}

}  // namespace
