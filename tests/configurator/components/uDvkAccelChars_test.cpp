/*
 * Checks how shortcut letters are shared out among captions, where & marks the next character and
 * && stands for a literal &. Targets hand their captions to a tree of lists, and a calculation
 * picks letters for that tree. The marked captions go back to the targets at once when the flag is
 * true, or later through ApplyCaptions. The lists are given plain pointers, so the fixture owns
 * the targets and outlives the lists made in the test bodies.
 */
#include "uDvkAccelChars.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Keeps its caption in memory and counts the writes, because a caption rewritten with the same
// text would otherwise look untouched.
struct TTarget : IDvkCaptionTarget {
  TTarget(std::string aCaption, bool aMenu = false) : theCaption(std::move(aCaption)), theMenu(aMenu) {}
  std::string Caption() const override { return theCaption; }
  void SetCaption(const std::string& aCaption) override {
    theCaption = aCaption;
    ++theWrites;
  }
  bool IsMenuItem() const override { return theMenu; }
  std::string theCaption;
  bool theMenu;
  int theWrites = 0;
};

// Targets that outlive the lists, and lists built from them.
class DvkAccelCharsTest : public testing::Test {
 protected:
  // A deque keeps its elements in place when it grows at the end, so pointers handed out earlier
  // stay valid; a vector could move the targets.
  TTarget* Make(const std::string& aCaption, bool aMenu = false) { return &theTargets.emplace_back(aCaption, aMenu); }
  std::unique_ptr<TDvkAccelCharList> ListOf(const std::vector<TTarget*>& aTargets) {
    auto lList = std::make_unique<TDvkAccelCharList>();
    for (TTarget* lTarget : aTargets) lList->AddComp(lTarget);
    return lList;
  }
  std::deque<TTarget> theTargets;
};

TEST_F(DvkAccelCharsTest, MarksAreStrippedAndDoubledAgainOnWriting) {
  struct TCase {
    const char* theCaption;
    const char* theText;
  };
  // In "&&&A" the first pair gives a literal & and the third one is a mark that goes, leaving
  // "&A"; a mark with nothing after it is dropped.
  for (const TCase& lCase : std::vector<TCase>{
           {"&Save && Exit", "Save & Exit"}, {"Fi&t", "Fit"}, {"&&&A", "&A"}, {"trailing&", "trailing"}, {"", ""}})
    EXPECT_EQ(DvkStripAccelMarks(lCase.theCaption), lCase.theText) << lCase.theCaption;
  TTarget* lSave = Make("&Save && Exit");
  TDvkAccelCharList lList;
  lList.AddComp(lSave);
  lList.CalcCaptionsUsingAllLetters(true);
  EXPECT_EQ(lSave->theCaption, "&Save && Exit") << "the literal & stays literal";
}

TEST_F(DvkAccelCharsTest, TheFewestFreeLettersChooseFirstAndTheRarestLetterWins) {
  struct TCase {
    std::vector<const char*> theCaptions;
    std::vector<const char*> theExpected;
  };
  // In the first case Fit has fewer letters and T stands in no other caption, so it takes T and
  // File gets F. In the second Open takes E, and Options passes over O, which it holds twice, for
  // P.
  const std::vector<TCase> lCases = {
      {{"File", "Fit"}, {"&File", "Fi&t"}},
      {{"&Open", "&Options"}, {"Op&en", "O&ptions"}},                // the shorter first, with the rarest letter
      {{"   ", "\t", "Go"}, {"   ", "\t", "&Go"}},                   // blank captions are left alone
      {{"\xC3\x89t\xC3\xA9", "Ab"}, {"\xC3\x89&t\xC3\xA9", "&Ab"}},  // accented letters are never chosen
      {{"A", "A1", "1"}, {"&A", "A1", "&1"}},                        // no free letter: the caption stays
  };
  for (const TCase& lCase : lCases) {
    std::vector<TTarget*> lTargets;
    for (const char* lCaption : lCase.theCaptions) lTargets.push_back(Make(lCaption));
    ListOf(lTargets)->CalcCaptionsUsingAllLetters(true);
    for (std::size_t i = 0; i < lTargets.size(); ++i)
      EXPECT_EQ(lTargets[i]->theCaption, lCase.theExpected[i]) << lCase.theCaptions[0] << " / " << i;
  }
}

TEST_F(DvkAccelCharsTest, PagesShareLettersButNotWithTheControlsAroundThem) {
  // One caption three times: the pages may both take A, the button beside them must not.
  TTarget* lApply = Make("Ab");
  TTarget* lAlphaOne = Make("Ab");
  TTarget* lAlphaTwo = Make("Ab");
  TDvkAccelCharList lForm;
  auto lPages = std::make_unique<TDvkAccelCharList>();
  // An item with a null target has no caption and just carries its sublist.
  lPages->AddComp(nullptr, ListOf({lAlphaOne}));
  lPages->AddComp(nullptr, ListOf({lAlphaTwo}));
  lForm.AddComp(nullptr, std::move(lPages));
  lForm.AddComp(lApply);
  lForm.CalcCaptionsUsingAllLetters(true);
  EXPECT_EQ(lAlphaOne->theCaption, "&Ab");
  EXPECT_EQ(lAlphaTwo->theCaption, "&Ab");
  // Without a mark, npos + 1 wraps to 0 and the first character would pass for the letter, hence
  // the ASSERT before the comparison.
  const auto lLetter = [](const std::string& aCaption) { return aCaption[aCaption.find('&') + 1]; };
  ASSERT_NE(lApply->theCaption.find('&'), std::string::npos);
  EXPECT_NE(lLetter(lApply->theCaption), lLetter(lAlphaOne->theCaption)) << lApply->theCaption;
}

TEST_F(DvkAccelCharsTest, ExcludedControlsAndTheirPagesKeepTheirCaptionsAtAnyDepth) {
  TTarget* lKept = Make("&Keep");
  TTarget* lTab = Make("Tab");
  TTarget* lInside = Make("In&side");
  TTarget* lOther = Make("Kite");
  TDvkAccelCharList lForm;
  auto lPages = std::make_unique<TDvkAccelCharList>();
  lPages->AddComp(nullptr, ListOf({lKept}));
  lPages->AddComp(lTab, ListOf({lInside}));
  lForm.AddComp(nullptr, std::move(lPages));
  lForm.AddComp(lOther);
  // Both exclusions are made on the outermost list, though the controls sit in lists below it;
  // excluding lTab also covers lInside in its sublist.
  lForm.ExcludeControl(lKept);
  lForm.ExcludeControl(lTab);
  lForm.CalcCaptionsUsingAllLetters(false);
  lForm.ApplyCaptions();
  EXPECT_EQ(lKept->theWrites + lTab->theWrites + lInside->theWrites, 0);
  EXPECT_EQ(lKept->theCaption, "&Keep");
  EXPECT_EQ(lInside->theCaption, "In&side");
  // The K of the excluded "&Keep" is not reserved, so Kite may take it.
  EXPECT_EQ(lOther->theCaption, "&Kite");
}

TEST_F(DvkAccelCharsTest, WithoutApplyNothingIsWrittenUntilApplyCaptions) {
  TTarget* lFile = Make("File");
  TTarget* lFit = Make("Fit");
  auto lList = ListOf({lFile, lFit});
  lList->CalcCaptionsUsingAllLetters(false);
  EXPECT_EQ(lFile->theWrites + lFit->theWrites, 0);
  EXPECT_EQ(lList->Item(1).Caption(), "Fi&t");
  lList->ApplyCaptions();
  EXPECT_EQ(lFile->theCaption, "&File");
  EXPECT_EQ(lFit->theCaption, "Fi&t");
}

TEST_F(DvkAccelCharsTest, MenuItemsTakeTheFirstFreeLetterPerSubmenuIgnoringTheLetterSet) {
  TTarget* lFileMenu = Make("File", true);
  TTarget* lOpen = Make("Open", true);
  TTarget* lOptions = Make("Options", true);
  TTarget* lButton = Make("Fine");
  TDvkAccelCharList lForm;
  lForm.AddComp(lFileMenu, ListOf({lOpen, lOptions}));
  lForm.AddComp(lButton);
  TDvkLetters lLetters = DvkAllLetters();
  // The set is indexed from '0', so O is entry 31. Open takes O all the same, and Options moves on
  // to P because O is gone within the submenu.
  lLetters['O' - '0'] = false;
  lForm.CalcCaptions(lLetters, true);
  EXPECT_EQ(lOpen->theCaption, "&Open");
  EXPECT_EQ(lOptions->theCaption, "O&ptions");
  EXPECT_NE(lFileMenu->theCaption, lButton->theCaption);
}

TEST_F(DvkAccelCharsTest, LongCaptionsAreKeptWhole) {
  // 1990 characters and an ending of 12 make 2002; the result must be 2003 long, one mark more and
  // nothing cut.
  const std::string lLong = std::string(1990, 'x') + " Long ending";
  TTarget* lTarget = Make(lLong);
  ListOf({lTarget})->CalcCaptionsUsingAllLetters(true);
  EXPECT_EQ(DvkStripAccelMarks(lTarget->theCaption), lLong);
  EXPECT_EQ(lTarget->theCaption.size(), lLong.size() + 1);
}

}  // namespace
