/*
 * Checks how a banding holds up to four shared bands, one for each side, and when it reports a
 * change. The tests set sides through the setters or Assign and read the event count from a
 * counter hooked to the banding's change event; Take also starts the count afresh, so each step is
 * judged alone. Bands are compared by object, not by content. The last test covers ownership: the
 * banding keeps its bands alive and frees them with itself.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Model/Objects/uBand.h"
#include "Model/Objects/uBanding.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;

namespace {

// The getter and setter are held as member pointers of the interface, so one loop body can serve
// all four sides. The name only labels a failure.
struct TSide {
  const char* theName;
  std::shared_ptr<IBand> (IBanding::*theGet)() const;
  void (IBanding::*theSet)(const std::shared_ptr<IBand>&);
};

const TSide theSides[] = {
    {"North", &IBanding::GetNorth, &IBanding::SetNorth},
    {"South", &IBanding::GetSouth, &IBanding::SetSouth},
    {"West", &IBanding::GetWest, &IBanding::SetWest},
    {"East", &IBanding::GetEast, &IBanding::SetEast},
};

TEST(TBandingTest, EachSideIsItsOwnAndChangesOnlyForAnotherBandObject) {
  const std::shared_ptr<IBand> lBand = std::make_shared<TBand>();
  for (const TSide& lSide : theSides) {
    SCOPED_TRACE(lSide.theName);
    TBanding lBanding;
    TChangeCounter lChanges(lBanding.GetOnChange());
    (lBanding.*lSide.theSet)(lBand);
    EXPECT_EQ(lChanges.Take(), 1);
    EXPECT_EQ(lChanges.Sender(), static_cast<IKvObject*>(&lBanding));
    int lNamed = 0;
    // Each comparison adds 0 or 1, so a sum of 1 means the band landed on one side. A setter that
    // wrote two sides would give 2.
    for (const TSide& lOther : theSides) lNamed += (lBanding.*lOther.theGet)() == lBand;
    EXPECT_EQ(lNamed, 1);

    (lBanding.*lSide.theSet)(lBand);  // the same object: nothing
    EXPECT_EQ(lChanges.Take(), 0);

    // A distinct band with equal data is another band.
    const std::shared_ptr<IBand> lTwin = lBand->Clone();
    lTwin->SetId(lBand->GetId());
    (lBanding.*lSide.theSet)(lTwin);
    EXPECT_EQ(lChanges.Take(), 1);
    EXPECT_EQ((lBanding.*lSide.theGet)(), lTwin);

    (lBanding.*lSide.theSet)(nullptr);  // removing the band is an ordinary change
    EXPECT_EQ(lChanges.Take(), 1);
    EXPECT_EQ((lBanding.*lSide.theGet)(), nullptr);
  }
}

TEST(TBandingTest, CopySharesTheBandsButNotTheSubscribers) {
  const std::shared_ptr<IBand> lOak = std::make_shared<TBand>();
  const std::shared_ptr<IBand> lBeech = std::make_shared<TBand>();
  TBanding lSource;
  lSource.SetNorth(lOak);
  lSource.SetEast(lBeech);
  TChangeCounter lSourceChanges(lSource.GetOnChange());

  // The cast picks the constructor that takes the interface, so the copy can rely only on what the
  // interface's getters give.
  TBanding lCopy(static_cast<const IBanding&>(lSource));
  EXPECT_EQ(lCopy.GetNorth(), lOak);
  EXPECT_EQ(lCopy.GetSouth(), nullptr);
  EXPECT_EQ(lCopy.GetWest(), nullptr);
  EXPECT_EQ(lCopy.GetEast(), lBeech);
  EXPECT_EQ(KvModelTest::HandlerCount<TNotifyEvent>(lCopy.GetOnChange()), 0u);

  // The copy shares the band objects but has its own four slots, so putting another band in one
  // must leave the source as it was.
  lCopy.SetNorth(lBeech);
  EXPECT_EQ(lSource.GetNorth(), lOak);
  EXPECT_EQ(lSourceChanges.Count(), 0);
}

TEST(TBandingTest, AssignFiresAtMostOnceAndTheLockBracketsLikeEveryModelObject) {
  const std::shared_ptr<IBand> lOak = std::make_shared<TBand>();
  TBanding lSource;
  lSource.SetWest(lOak);
  lSource.SetSouth(lOak);

  TBanding lBanding;
  TChangeCounter lChanges(lBanding.GetOnChange());
  lBanding.Assign(lSource);
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(lBanding.GetWest(), lOak);
  EXPECT_EQ(lBanding.GetSouth(), lOak);
  lBanding.Assign(lSource);
  EXPECT_EQ(lChanges.Take(), 0);

  // The lock counts its nesting: the inner EndUpdate stays silent, and the outer one reports both
  // changes as a single event.
  lBanding.BeginUpdate();
  lBanding.BeginUpdate();
  lBanding.SetNorth(lOak);
  lBanding.SetWest(nullptr);
  lBanding.EndUpdate();
  EXPECT_EQ(lChanges.Count(), 0);
  lBanding.EndUpdate();
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(Outcome([&] { lBanding.EndUpdate(); }), "Exception: Something is very wrong!");
}

TEST(TBandingTest, HoldsItsBandsAliveAndReleasesThemWhenFreed) {
  auto lBand = std::make_shared<TBand>();
  std::weak_ptr<TBand> lWeakBand = lBand;
  auto lBanding = std::make_shared<TBanding>();
  std::weak_ptr<TBanding> lWeakBanding = lBanding;
  lBanding->SetNorth(lBand);
  lBanding->SetSouth(lBand);
  // The handler holds the banding weakly. A shared pointer here would make a cycle from banding to
  // event to handler and back, and the expiry checks at the end would fail.
  lBanding->GetOnChange().Add(std::make_shared<TNotifyEventHandler>([lWeakBanding](IKvObject*) {
    if (auto lSelf = lWeakBanding.lock()) lSelf->GetNorth();
  }));
  lBand.reset();
  EXPECT_FALSE(lWeakBand.expired());

  lBanding->SetNorth(nullptr);
  EXPECT_FALSE(lWeakBand.expired());  // still on South
  lBanding.reset();
  EXPECT_TRUE(lWeakBanding.expired());
  EXPECT_TRUE(lWeakBand.expired());
}

}  // namespace
