/*
 * Checks how an in-memory template list assigns ids, refuses an id already in use and checks
 * titles. New templates get their final id on Add, from a counter that explicit ids can move.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Interfaces/Objects/uIFormat.h"
#include "Model/Lists/uTemplates.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;

namespace {

TEST(TemplatesTest, NumbersFromOneWithAnUnsigned32BitCounter) {
  TTemplatesMemory lTemplates;
  for (int64_t lExpected : {1, 2, 3}) {
    auto lTemplate = lTemplates.CreateTemplate();
    lTemplates.Add(lTemplate);
    EXPECT_EQ(lTemplate->GetId(), lExpected);
  }
  // An explicit id not below the counter sets the counter to its low 32 bits plus one.
  auto lLarge = lTemplates.CreateTemplate();
  // The low 32 bits of this id are 7, so the counter goes to 8 and the next template gets 8, not a
  // number above 2^32.
  lLarge->SetId((int64_t{1} << 32) + 7);
  lTemplates.Add(lLarge);
  auto lNext = lTemplates.CreateTemplate();
  lTemplates.Add(lNext);
  EXPECT_EQ(lNext->GetId(), 8);

  auto lTaken = lTemplates.CreateTemplate();
  lTaken->SetId(2);
  // Id 2 was given out in the loop above, so Add throws instead of keeping a second entry with it.
  EXPECT_EQ(Outcome([&] { lTemplates.Add(lTaken); }), "Exception: Template already exists!");
  EXPECT_LT(lTemplates.CreateFormat()->GetId(), 0);
}

TEST(TemplatesTest, TitlesAreCheckedNotFixed) {
  TTemplatesMemory lTemplates;
  auto lFirst = lTemplates.CreateTemplate();
  lFirst->SetTitle("Wardrobe");
  auto lSecond = lTemplates.CreateTemplate();
  lSecond->SetTitle("Wardrobe");
  lTemplates.Add(lFirst);
  // A held template does not clash with itself, while lSecond, not yet added, clashes with it.
  EXPECT_TRUE(lTemplates.CheckUniqueName(lFirst));
  EXPECT_FALSE(lTemplates.CheckUniqueName(lSecond));
  lTemplates.Add(lSecond);
  // Add accepted the repeated title unchanged, so lSecond now blocks "Wardrobe" even with lFirst
  // excepted.
  EXPECT_FALSE(lTemplates.CheckUniqueName("Wardrobe", lFirst));
  EXPECT_TRUE(lTemplates.CheckUniqueName("Shelf", nullptr));
}

}  // namespace
