/*
 * Checks the caption table, the translator that reads it and tells listeners about changes, the
 * fallback helper for captions, and the visible and enabled masks for user groups. The translator
 * is built over a table the test holds in a local declared before it, so the table outlives it. A
 * caption's text is found by the order in which captions and languages were added.
 */
#include "uDvkLang.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TDvkLangData SampleData() {
  TDvkLangData lData;
  // The order of these calls fixes the word slots: English is slot 0 and Czech slot 1. The true at
  // the end makes Czech the language a new translator starts in.
  lData.AddLanguage({"English", "EN", "en-US", 1033, false});
  lData.AddLanguage({"Czech", "CZ", "cs-CZ", 1029, true});
  TDvkWords& lOpen = lData.AddCaption("capOpen");  // id 0
  lOpen.theWords[0] = "Open";
  lOpen.theWords[1] = "Otevrit";
  lData.AddCaption("capSave").theWords[0] = "Save";  // id 1, no Czech word
  return lData;
}

TEST(DvkLangTest, TextFollowsTheCurrentLanguageStartingWithTheDefault) {
  const TDvkLangData lData = SampleData();
  TDvkLang lLang(lData);
  int lChanges = 0;
  lLang.AddListener([&lChanges] { ++lChanges; });
  EXPECT_EQ(lLang.CurrentLanguageId(), 1029);
  EXPECT_EQ(lLang.Text(0), "Otevrit");
  EXPECT_TRUE(lLang.SetLanguage(1033));
  EXPECT_EQ(lLang.Text(0), "Open");
  EXPECT_EQ(lLang.Text(1), "Save");
  // A refused id keeps 1033 and tells no listener, so the count below is still 1.
  EXPECT_FALSE(lLang.SetLanguage(9999)) << "a language the file does not have";
  EXPECT_EQ(lLang.CurrentLanguageId(), 1033);
  EXPECT_EQ(lChanges, 1);
  lLang.SetUserGroup(3);
  EXPECT_EQ(lLang.CurrentUserGroup(), 3);
  EXPECT_EQ(lChanges, 2);
  // A listener that removes itself while the change is told still hears it once; the others all hear it.
  int lOnce = 0;
  int lNumber = 0;
  // The number is known only after AddListener returns, so the callback captures the variable by
  // reference and reads it later.
  lNumber = lLang.AddListener([&] {
    ++lOnce;
    lLang.RemoveListener(lNumber);
  });
  lLang.SetUserGroup(4);
  lLang.SetUserGroup(5);
  EXPECT_EQ(lOnce, 1);
  // Two earlier changes plus groups 4 and 5, with no call lost while the other listener removed
  // itself.
  EXPECT_EQ(lChanges, 4);

  const TDvkLangData lEmpty;
  const TDvkLang lNoFile(lEmpty);
  EXPECT_EQ(lNoFile.Text(0), "");
  EXPECT_EQ(lNoFile.CurrentLanguageId(), -1);
}

TEST(DvkLangTest, TranslatedCaptionKeepsTheCurrentOneWithoutAnIdOrAWord) {
  const TDvkLangData lData = SampleData();
  TDvkLang lLang(lData);  // Czech: caption 1 has no word
  struct TCase {
    const IDvkLangSource* theSource;
    int theId;
    const char* theExpected;
  };
  // Only the first row has a source, a valid id and a Czech word, so only it gets the colon added.
  for (const TCase& lCase : std::vector<TCase>{{&lLang, 0, "Otevrit:"},
                                               {&lLang, -1, "Designed"},
                                               {&lLang, 1, "Designed"},
                                               {&lLang, 55, "Designed"},
                                               {nullptr, 0, "Designed"}})
    EXPECT_EQ(DvkTranslated(lCase.theSource, lCase.theId, ":", "Designed"), lCase.theExpected) << lCase.theId;
}

TEST(DvkLangTest, RightsHoldSevenGroups) {
  TDvkControlRights lRights;
  for (int lGroup = 0; lGroup < 7; ++lGroup) EXPECT_TRUE(lRights.IsVisibleFor(lGroup) && lRights.IsEnabledFor(lGroup));
  lRights.SetVisibleRights(0x105);  // groups 0 and 2; the bit above the seven is dropped
  lRights.SetEnabledRights(0b0000010);
  // 0x105 is 1 0000 0101 in binary; its low seven bits leave 101, which is 5.
  EXPECT_EQ(lRights.theVisibleRights, 5);
  struct TCase {
    int theGroup;
    bool theVisible;
    bool theEnabled;
  };
  // Groups run from 0 to 6, so 7, 8 and -1 must answer false for both rights.
  for (const TCase& lCase : std::vector<TCase>{{0, true, false},
                                               {1, false, true},
                                               {2, true, false},
                                               {7, false, false},
                                               {8, false, false},
                                               {-1, false, false}}) {
    EXPECT_EQ(lRights.IsVisibleFor(lCase.theGroup), lCase.theVisible) << lCase.theGroup;
    EXPECT_EQ(lRights.IsEnabledFor(lCase.theGroup), lCase.theEnabled) << lCase.theGroup;
  }
}

}  // namespace
