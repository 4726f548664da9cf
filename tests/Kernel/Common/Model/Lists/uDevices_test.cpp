/*
 * Tests the title rules and the duplicate search of the in-memory device list. Held puts titled
 * devices straight into a list, so a test can build clashes and then ask for a free title or for
 * the device that equals a given one. The order of the Held calls matters when titles are ignored,
 * while a search that needs the title follows the numbered titles.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Model/Lists/uDevices.h"

namespace {

std::shared_ptr<IDevice> Held(TDevicesMemory& aDevices, const std::string& aTitle) {
  auto lDevice = aDevices.CreateDevice();
  lDevice->SetTitle(aTitle);
  aDevices.Add(lDevice);
  return lDevice;
}

// The titles come in list order, so a comparison also shows that a rename moves no device.
std::vector<std::string> Titles(const IDevices& aDevices) {
  std::vector<std::string> lTitles;
  for (int32_t lIndex = 0; lIndex < aDevices.GetCount(); ++lIndex)
    lTitles.push_back(aDevices.GetItems(lIndex)->GetTitle());
  return lTitles;
}

TEST(DevicesTest, UniqueNamesFollowTheGivenTitle) {
  struct TCase {
    std::vector<std::string> theHeld;
    std::string theTitle;
    std::string theFree;
  };
  // A free title is the given one, or else the first free number from 1 after it: with "Oak" and
  // "Oak 2" held, "Oak 1" is the answer. A number already in the title is part of it, so a taken
  // "Oak 1" leads to "Oak 1 1" or "Oak 1 2".
  const std::vector<TCase> lCases = {
      {{}, "Oak", "Oak"},
      {{"Oak", "Oak 1"}, "Oak", "Oak 2"},
      {{"Oak 1"}, "Oak", "Oak"},
      {{"Oak", "Oak 2"}, "Oak", "Oak 1"},
      {{"oak"}, "Oak", "Oak"},  // case matters
      {{"Oak 1", "Oak 1 1"}, "Oak 1", "Oak 1 2"},
  };
  for (const TCase& lCase : lCases) {
    TDevicesMemory lDevices;
    for (const auto& lTitle : lCase.theHeld) Held(lDevices, lTitle);
    EXPECT_EQ(lDevices.FindUniqueName(lCase.theTitle), lCase.theFree) << lCase.theTitle;
  }
}

TEST(DevicesTest, CheckUniqueNameFixesATakenTitleOnce) {
  TDevicesMemory lDevices;
  const auto lFirst = Held(lDevices, "Saw");
  const auto lSecond = Held(lDevices, "Saw");
  Held(lDevices, "Saw 1");
  EXPECT_EQ(lDevices.FindByTitle("Saw"), lFirst);
  EXPECT_EQ(lDevices.FindByTitle("Saw 9"), nullptr);
  EXPECT_TRUE(lDevices.CheckUniqueName("Saw 1", lDevices.FindByTitle("Saw 1")));
  // With lFirst left out, lSecond still holds the title.
  EXPECT_FALSE(lDevices.CheckUniqueName("Saw", lFirst));

  EXPECT_FALSE(lDevices.CheckUniqueName(lSecond, false));
  EXPECT_EQ(lSecond->GetTitle(), "Saw");
  // The answer tells how the title was found, so it is false although the title gets fixed here;
  // "Saw 1" is taken, which leaves "Saw 2".
  EXPECT_FALSE(lDevices.CheckUniqueName(lSecond, true));
  EXPECT_EQ(Titles(lDevices), (std::vector<std::string>{"Saw", "Saw 2", "Saw 1"}));
  EXPECT_TRUE(lDevices.CheckUniqueName(lSecond, true));
  EXPECT_EQ(lSecond->GetTitle(), "Saw 2");
}

TEST(DevicesTest, DuplicateScoresTheTechnicalSettingsAndThenTitleAndCosts) {
  TDevicesMemory lDevices;
  // lGiven is never added to lDevices, so the search cannot return it.
  auto lGiven = lDevices.CreateDevice();
  lGiven->SetTitle("Saw");
  lGiven->SetMinCutSize(500);
  lGiven->SetCutCostPerMeter(2.0);

  const auto lOtherKind = Held(lDevices, "Saw");  // the title alone is no duplicate
  const auto lRenamed = Held(lDevices, "Panel saw");
  lRenamed->SetMinCutSize(500);
  EXPECT_EQ(lDevices.FindDuplicate(lGiven, false), lRenamed);
  EXPECT_EQ(lDevices.FindDuplicate(lGiven, true), nullptr);

  // A twin with the same title and costs scores 3 and wins although it comes later; one without the costs
  // scores only 2 and loses to the earlier device.
  const auto lNoCosts = Held(lDevices, "Saw");
  lNoCosts->SetMinCutSize(500);
  EXPECT_EQ(lDevices.FindDuplicate(lGiven, false), lRenamed);
  const auto lTwin = Held(lDevices, "Saw");
  lTwin->SetMinCutSize(500);
  lTwin->SetCutCostPerMeter(2.0);
  EXPECT_EQ(lDevices.FindDuplicate(lGiven, false), lTwin);
  EXPECT_EQ(lDevices.FindDuplicate(lGiven, true), lTwin);
  // A held device finds itself.
  EXPECT_EQ(lDevices.FindDuplicate(lTwin, false), lTwin);

  // Each technical setting counts.
  const std::vector<std::pair<const char*, std::function<void(IDevice&)>>> lChanges = {
      {"driver", [](IDevice& aDevice) { aDevice.SetDriver("x"); }},
      {"material kind", [](IDevice& aDevice) { aDevice.SetMaterialKind(mk1D); }},
      {"strip cuts", [](IDevice& aDevice) { aDevice.SetStripCuts(scByLength); }},
      {"edge distance", [](IDevice& aDevice) { aDevice.GetMinEdgeDistance()->SetSouth(5); }},
      {"algorithm data", [](IDevice& aDevice) { aDevice.GetAlgorithmData()->SetData(R"({"a":1})"); }},
  };
  // A changed copy is alone in its list, so the null must come from the one setting that differs.
  for (const auto& [lName, lChange] : lChanges) {
    TDevicesMemory lOne;
    auto lCopy = lGiven->Clone();
    lChange(*lCopy);
    lOne.Add(lCopy);
    EXPECT_EQ(lOne.FindDuplicate(lGiven, false), nullptr) << lName;
  }
}

TEST(DevicesTest, DuplicateByTitleFollowsTheNumberedTitlesAndStopsAtTheFirstGap) {
  TDevicesMemory lDevices;
  auto lGiven = lDevices.CreateDevice();
  lGiven->SetTitle("Saw");
  lGiven->SetMinCutSize(500);
  Held(lDevices, "Saw");
  Held(lDevices, "Saw 1");
  const auto lThird = Held(lDevices, "Saw 3");  // the same machine, but behind the gap at "Saw 2"
  lThird->SetMinCutSize(500);
  EXPECT_EQ(lDevices.FindDuplicate(lGiven, true), nullptr);
  EXPECT_EQ(lDevices.FindDuplicate(lGiven, false), lThird);

  // "Saw 2" closes the gap. It is found before "Saw 3", which lies earlier in the list, because
  // this search goes by title number and not by position.
  const auto lSecond = Held(lDevices, "Saw 2");
  lSecond->SetMinCutSize(500);
  EXPECT_EQ(lDevices.FindDuplicate(lGiven, true), lSecond);
}

}  // namespace
