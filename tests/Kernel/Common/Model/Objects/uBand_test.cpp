/*
 * Checks a band object: its defaults, change events, update lock, ids, copies and lifetime.
 * Configure and ExpectConfigured write and read the same set of values and must be changed
 * together, along with the count of settings. Setting changes and id changes go through two
 * separate events, and the tests watch both to show that neither sets off the other. Counters and
 * recorders are created after the setup, so they see only the step under test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Model/Objects/uBand.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;
using KvModelTest::TIdChange;
using KvModelTest::TIdChangeRecorder;

namespace {

// Sets every setting of a band but its id to values unlike the defaults and unlike each other.
void Configure(IBand& aBand) {
  aBand.SetTitle("Oak 2 mm");
  aBand.SetWidth(2300);
  aBand.SetMaxMaterialThickness(3800);
  aBand.SetThickness(200);
  aBand.SetSurplus(50);
  aBand.SetPreviewColor(0x806040);
}
// Must equal the number of setters called in Configure, as one event is expected from each.
constexpr int ConfiguredSettings = 6;

void ExpectConfigured(const IBand& aBand) {
  EXPECT_EQ(aBand.GetTitle(), "Oak 2 mm");
  EXPECT_EQ(aBand.GetWidth(), 2300u);
  EXPECT_EQ(aBand.GetMaxMaterialThickness(), 3800u);
  EXPECT_EQ(aBand.GetThickness(), 200u);
  EXPECT_EQ(aBand.GetSurplus(), 50u);
  EXPECT_EQ(aBand.GetPreviewColor(), 0x806040);
}

TEST(TBandTest, NewBandHasTheDefaultsAndTheNextTemporaryId) {
  TBand lFirst;
  // Temporary ids count down by one, so no other band may be created between these two.
  TBand lSecond;
  EXPECT_LT(lFirst.GetId(), 0);
  EXPECT_EQ(lSecond.GetId(), lFirst.GetId() - 1);
  EXPECT_EQ(lFirst.GetTitle(), "");
  EXPECT_EQ(lFirst.GetWidth(), 0u);
  EXPECT_EQ(lFirst.GetMaxMaterialThickness(), 0u);
  EXPECT_EQ(lFirst.GetThickness(), 0u);
  EXPECT_EQ(lFirst.GetSurplus(), 0u);
  EXPECT_EQ(lFirst.GetPreviewColor(), -1);
}

TEST(TBandTest, EverySetterFiresOnceForANewValueAndNeverForTheSameValue) {
  TBand lBand;
  TChangeCounter lChanges(lBand.GetOnChange());
  Configure(lBand);
  // Take also resets the count, so the second Configure is measured from 0: equal values fire
  // nothing.
  EXPECT_EQ(lChanges.Take(), ConfiguredSettings);
  EXPECT_EQ(lChanges.Sender(), static_cast<IKvObject*>(&lBand));
  ExpectConfigured(lBand);
  Configure(lBand);
  EXPECT_EQ(lChanges.Take(), 0);
}

TEST(TBandTest, ChangesInsideOneBracketFireOnce) {
  TBand lBand;
  TChangeCounter lChanges(lBand.GetOnChange());
  lBand.BeginUpdate();
  lBand.SetWidth(100);
  lBand.SetThickness(10);
  EXPECT_EQ(lChanges.Count(), 0);
  lBand.EndUpdate();
  EXPECT_EQ(lChanges.Take(), 1);
  // The bracket is already closed, so a further EndUpdate has no matching BeginUpdate and throws.
  EXPECT_EQ(Outcome([&] { lBand.EndUpdate(); }), "Exception: Something is very wrong!");
}

TEST(TBandTest, IdChangeFiresOnIdChangeOnlyAndIgnoresTheLock) {
  TBand lBand;
  const std::int64_t lTemporary = lBand.GetId();
  TChangeCounter lChanges(lBand.GetOnChange());
  TIdChangeRecorder lIds(lBand.GetOnIdChange());
  // The id event comes through at once despite the open bracket. Setting 12 again adds no call,
  // and closing the bracket fires no change event, because an id does not count as a setting.
  lBand.BeginUpdate();
  lBand.SetId(12);
  lBand.SetId(12);
  EXPECT_EQ(lIds.Calls(), (std::vector<TIdChange>{{&lBand, 12, lTemporary}}));
  lBand.EndUpdate();
  lBand.SetId(13);
  EXPECT_EQ(lIds.Calls().back(), (TIdChange{&lBand, 13, 12}));
  EXPECT_EQ(lIds.Calls().size(), 2u);
  EXPECT_EQ(lChanges.Count(), 0);
}

TEST(TBandTest, CloneAndCopyTakeTheSettingsWithANewIdAndNoSubscribers) {
  auto lBand = std::make_shared<TBand>();
  Configure(*lBand);
  lBand->SetId(12);
  TChangeCounter lChanges(lBand->GetOnChange());

  const std::shared_ptr<IBand> lClone = lBand->Clone();
  ExpectConfigured(*lClone);
  EXPECT_LT(lClone->GetId(), 0);
  EXPECT_EQ(KvModelTest::HandlerCount<TNotifyEvent>(lClone->GetOnChange()), 0u);
  EXPECT_EQ(KvModelTest::HandlerCount<TIdChangeEvent>(lClone->GetOnIdChange()), 0u);
  // The counter still listens to the original. The clone shares neither subscribers nor values
  // with it, so the original keeps 2300 and reports nothing.
  lClone->SetWidth(1);
  EXPECT_EQ(lChanges.Count(), 0);
  EXPECT_EQ(lBand->GetWidth(), 2300u);

  // The copy gets the id right below the clone's, so no band may be created in between.
  const TBand lCopy(*lClone);  // Copy and Clone draw from the same counter
  EXPECT_EQ(lCopy.GetId(), lClone->GetId() - 1);
  EXPECT_EQ(lCopy.GetWidth(), 1u);
}

TEST(TBandTest, AssignTakesEverythingButTheIdAndFiresAtMostOnce) {
  TBand lSource;
  Configure(lSource);
  lSource.SetId(40);
  TBand lBand;
  const std::int64_t lId = lBand.GetId();
  TChangeCounter lChanges(lBand.GetOnChange());
  TIdChangeRecorder lIds(lBand.GetOnIdChange());

  // Six settings change but one event arrives, as with a bracket. The source's id 40 is not taken
  // over, and assigning equal values again stays silent.
  lBand.Assign(lSource);
  ExpectConfigured(lBand);
  EXPECT_EQ(lBand.GetId(), lId);
  EXPECT_EQ(lChanges.Take(), 1);
  lBand.Assign(lSource);
  EXPECT_EQ(lChanges.Take(), 0);
  EXPECT_TRUE(lIds.Calls().empty());
}

TEST(TBandTest, IsFreedWithItsSubscriptionsWhenTheLastReferenceGoes) {
  auto lBand = std::make_shared<TBand>();
  std::weak_ptr<IBand> lWeak = lBand;
  std::string lSeen;
  // The handlers hold the band weakly. A shared pointer here would close a circle of band, event,
  // handler and band, and the band would never be freed.
  lBand->GetOnChange().Add(std::make_shared<TNotifyEventHandler>([lWeak, &lSeen](IKvObject*) {
    if (auto lSelf = lWeak.lock()) lSeen = lSelf->GetTitle();
  }));
  lBand->GetOnIdChange().Add(std::make_shared<TIdChangeEventHandler>([lWeak](IKvObject*, std::int64_t, std::int64_t) {
    if (auto lSelf = lWeak.lock()) lSelf->GetId();
  }));
  lBand->SetTitle("Beech");
  lBand->SetId(5);
  EXPECT_EQ(lSeen, "Beech");
  // The handlers are still subscribed at this point; dropping the last shared pointer must free
  // the band all the same.
  lBand.reset();
  EXPECT_TRUE(lWeak.expired());
}

}  // namespace
