/*
 * Checks how an in-memory material list looks up titles, makes names unique and finds duplicates.
 * Held creates a material through the list, fills it and adds it; the returned pointer stays
 * shared with the list, so later setter calls change what the next search sees. The duplicate test
 * relies on this and reshapes its candidates between searches, which makes the order of its steps
 * matter.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Model/Lists/uMaterials.h"
#include "Model/Objects/uDevice.h"

namespace {

std::shared_ptr<IMaterial> Held(TMaterialsMemory& aMaterials, const std::string& aTitle, uint32_t aWidth,
                                uint32_t aThickness = 1800, TMaterialKind aKind = mk2D) {
  auto lMaterial = aMaterials.CreateMaterial();
  lMaterial->SetTitle(aTitle);
  lMaterial->SetKind(aKind);
  lMaterial->SetWidth(aWidth);
  lMaterial->SetThickness(aThickness);
  aMaterials.Add(lMaterial);
  return lMaterial;
}

TEST(MaterialsTest, TheNameKeyIsTitleKindWidthAndThickness) {
  TMaterialsMemory lMaterials;
  const auto lOak = Held(lMaterials, "Oak", 0);
  Held(lMaterials, "Oak", 5000);
  Held(lMaterials, "Oak", 0, 1900);
  Held(lMaterials, "Oak", 0, 1800, mk1D);

  EXPECT_EQ(lMaterials.FindByTitle("Oak", mk2D, 0, 1800), lOak);
  EXPECT_EQ(lMaterials.FindByTitle("Oak", mk2D, 7000, 1800), nullptr);
  // A material of another width, thickness or kind does not take the title.
  EXPECT_EQ(lMaterials.FindUniqueName("Oak", mk2D, 7000, 1800), "Oak");
  // lOak already has exactly this title, kind, width and thickness, so a number is appended; width
  // 7000 above was free and kept the plain title.
  EXPECT_EQ(lMaterials.FindUniqueName("Oak", mk2D, 0, 1800), "Oak 1");
  EXPECT_TRUE(lMaterials.CheckUniqueName("Oak", mk2D, 0, 1800, lOak));
  // Excepting lOak does not help here, because the entry of width 5000 holds this key.
  EXPECT_FALSE(lMaterials.CheckUniqueName("Oak", mk2D, 5000, 1800, lOak));

  const auto lSecond = Held(lMaterials, "Oak", 5000);
  // Both width 5000 entries share one key. The call reports the clash as false and, given true,
  // also renames the material, so the repeated call succeeds.
  EXPECT_FALSE(lMaterials.CheckUniqueName(lSecond, true));
  EXPECT_EQ(lSecond->GetTitle(), "Oak 1");
  EXPECT_TRUE(lMaterials.CheckUniqueName(lSecond, true));
  EXPECT_TRUE(lMaterials.CheckUniqueName(lOak, true));
  EXPECT_EQ(lOak->GetTitle(), "Oak");
}

TEST(MaterialsTest, DuplicateNeedsTheSameDeviceObjectAndScoresTheFurtherSettingsWithTheTitle) {
  TMaterialsMemory lMaterials;
  const auto lDevice = std::make_shared<TDevice>();
  auto lGiven = lMaterials.CreateMaterial();
  lGiven->SetTitle("Birch");
  lGiven->SetKind(mk2D);
  lGiven->SetDevice(lDevice);
  lGiven->SetKerf(440);
  lGiven->SetPricePerSqM(12.5);

  auto lOtherDevice = Held(lMaterials, "Birch", 0, 0);
  lOtherDevice->SetDevice(std::make_shared<TDevice>(*lDevice));  // an equal device, but another object
  lOtherDevice->SetKerf(440);
  lOtherDevice->SetPricePerSqM(12.5);
  EXPECT_EQ(lMaterials.FindDuplicate(lGiven, false), nullptr);

  auto lCheaper = Held(lMaterials, "Birch", 0, 0);
  lCheaper->SetDevice(lDevice);
  lCheaper->SetKerf(440);
  auto lTwin = Held(lMaterials, "Birch", 0, 0);
  lTwin->SetDevice(lDevice);
  lTwin->SetKerf(440);
  lTwin->SetPricePerSqM(12.5);
  // lCheaper was added earlier but lacks the price of 12.5, so the closer match wins over the list
  // order.
  EXPECT_EQ(lMaterials.FindDuplicate(lGiven, false), lTwin);
  lTwin->SetPricePerSqM(13.0);
  // At 13.0 lTwin misses the price as well. A wrong price only weakens a candidate, and the
  // earlier entry is returned.
  EXPECT_EQ(lMaterials.FindDuplicate(lGiven, false), lCheaper);
  // The stored recycle sizes count, even where waste is not reused.
  lGiven->SetReuseWaste(false);
  lCheaper->SetReuseWaste(false);
  // lTwin did not follow the switch of SetReuseWaste, and this one recycle size rules out
  // lCheaper, so no candidate is left.
  lCheaper->SetMinShorterRecycleSize(1);
  EXPECT_EQ(lMaterials.FindDuplicate(lGiven, false), nullptr);
}

}  // namespace
