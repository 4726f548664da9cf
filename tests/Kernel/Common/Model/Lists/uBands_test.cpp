/*
 * Checks how the in-memory band list tells a duplicate band from a new one and when it counts a
 * name as taken. NewBand gives its bands the same surplus and material limit, so they differ in
 * title, width and thickness alone until a test calls a setter itself.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Model/Lists/uBands.h"

namespace {

std::shared_ptr<IBand> NewBand(IBands& aBands, const std::string& aTitle, uint32_t aWidth, uint32_t aThickness) {
  auto lBand = aBands.CreateBand();
  lBand->SetTitle(aTitle);
  lBand->SetWidth(aWidth);
  lBand->SetThickness(aThickness);
  lBand->SetSurplus(100);
  lBand->SetMaxMaterialThickness(2500);
  return lBand;
}

TEST(BandsTest, EqualBandsOfAnotherTitleAreDuplicatesOnlyWithoutTitles) {
  TBandsMemory lBands;
  const auto lFirst = NewBand(lBands, "ABS white", 2200, 200);
  const auto lSecond = NewBand(lBands, "ABS ivory", 2200, 200);
  lBands.Add(lFirst);
  lBands.Add(lSecond);
  const auto lGiven = NewBand(lBands, "Edge", 2200, 200);
  // Both held bands fit on their measures, so the earlier one wins.
  EXPECT_EQ(lBands.FindDuplicate(lGiven, false), lFirst);
  EXPECT_EQ(lBands.FindDuplicate(lGiven, true), nullptr);
  lGiven->SetTitle("ABS ivory");
  EXPECT_EQ(lBands.FindDuplicate(lGiven, false), lSecond);  // the title adds one
  lGiven->SetPreviewColor(0x00FF00);                        // not compared
  EXPECT_EQ(lBands.FindDuplicate(lGiven, true), lSecond);
  // Both held bands have surplus 100, so even the matching title no longer helps.
  lGiven->SetSurplus(0);
  EXPECT_EQ(lBands.FindDuplicate(lGiven, false), nullptr);
}

TEST(BandsTest, TheNameKeyIsTitleWidthAndThickness) {
  TBandsMemory lBands;
  const auto lHeld = NewBand(lBands, "Oak", 2200, 200);
  lBands.Add(lHeld);
  EXPECT_EQ(lBands.FindByTitle("Oak", 2200, 200), lHeld);
  EXPECT_EQ(lBands.FindByTitle("Oak", 2200, 100), nullptr);
  EXPECT_EQ(lBands.FindUniqueName("Oak", 4200, 200), "Oak");
  EXPECT_EQ(lBands.FindUniqueName("Oak", 2200, 200), "Oak 1");
  const auto lOther = NewBand(lBands, "Oak", 2200, 200);
  lBands.Add(lOther);
  EXPECT_FALSE(lBands.CheckUniqueName(lOther, true));
  EXPECT_EQ(lOther->GetTitle(), "Oak 1");
  // lHeld is left out of the check, and lOther has become "Oak 1".
  EXPECT_TRUE(lBands.CheckUniqueName("Oak", 2200, 200, lHeld));
}

}  // namespace
