/*
 * Tests what the in-memory repositories have in common: numbering, refusal of taken ids, lookup by
 * position and id, events and the update bracket. The typed tests run the same steps on several
 * kinds of element through TKind, while the rest use devices, or bands for what differs. Recorders
 * and counters subscribe to a repository's events before a test acts, and the outcomes of refused
 * calls are compared as text. Ids from kFirstId up come from the counter or are set close to it;
 * small ids are set by hand.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Interfaces/Objects/uIBand.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIProject.h"
#include "Interfaces/Objects/uIResult.h"
#include "Interfaces/Objects/uISheet.h"
#include "Model/Lists/uBands.h"
#include "Model/Lists/uDevices.h"
#include "Model/Lists/uFormats.h"
#include "Model/Lists/uMaterials.h"
#include "Model/Lists/uProjects.h"
#include "Model/Lists/uResults.h"
#include "Model/Lists/uSheets.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;

namespace {

constexpr int64_t kFirstId = 10000000000;

// Records the calls of an item event as (index, id of the item).
template <typename TEventInterface, typename TItem>
class TItemEventRecorder {
 public:
  using THandler = TKvEventHandler<IKvObject*, const std::shared_ptr<TItem>&, int32_t>;

  // The handler keeps a bare pointer to this recorder, so its address must not change, and the
  // recorder must go before the repository whose event it refers to. Declaring it later in the
  // same scope gives that order.
  explicit TItemEventRecorder(TEventInterface& aEvent)
      : theEvent(aEvent),
        theHandler(
            std::make_shared<THandler>([this](IKvObject* aSender, const std::shared_ptr<TItem>& aItem, int32_t aIndex) {
              theSender = aSender;
              theCalls.emplace_back(aIndex, aItem->GetId());
            })) {
    theEvent.Add(theHandler);
  }
  ~TItemEventRecorder() { theEvent.Remove(theHandler); }

  const std::vector<std::pair<int32_t, int64_t>>& Calls() const { return theCalls; }
  IKvObject* Sender() const { return theSender; }

 private:
  TEventInterface& theEvent;
  std::shared_ptr<THandler> theHandler;
  std::vector<std::pair<int32_t, int64_t>> theCalls;
  IKvObject* theSender = nullptr;
};

using TDeviceRecorder = TItemEventRecorder<IDeviceChangeEvent, IDevice>;
using TBandRecorder = TItemEventRecorder<IBandChangeEvent, IBand>;

// A new device has a negative id until Add numbers it. Here 0 counts as a given id, and only a
// negative argument leaves the number to Add.
std::shared_ptr<IDevice> NewDevice(TDevicesMemory& aDevices, int64_t aId = -1) {
  auto lDevice = aDevices.CreateDevice();
  if (aId >= 0) lDevice->SetId(aId);
  return lDevice;
}

// ---- The in-memory numbering, the same for every kind but templates ----------------------------------------------

template <typename TRepository>
struct TKind;

// The general TKind is only declared, so a repository type without a specialisation does not
// compile in the typed tests. A specialisation names the creating call and the message for a taken
// id, which differ by kind; New does not add the element.
template <>
struct TKind<TDevicesMemory> {
  static auto New(TDevicesMemory& aRepository) { return aRepository.CreateDevice(); }
  static constexpr const char* Taken = "Device already exists!";
};
template <>
struct TKind<TMaterialsMemory> {
  static auto New(TMaterialsMemory& aRepository) { return aRepository.CreateMaterial(); }
  static constexpr const char* Taken = "Material already exists!";
};
template <>
struct TKind<TBandsMemory> {
  static auto New(TBandsMemory& aRepository) { return aRepository.CreateBand(); }
  static constexpr const char* Taken = "Band already exists!";
};
template <>
struct TKind<TResultsMemory> {
  static auto New(TResultsMemory& aRepository) { return aRepository.CreateResult(); }
  static constexpr const char* Taken = "Result already exists!";
};
template <>
struct TKind<TSheetsMemory> {
  static auto New(TSheetsMemory& aRepository) { return aRepository.CreateSheet(); }
  static constexpr const char* Taken = "Sheet already exists!";
};
template <>
struct TKind<TFormatsMemory> {
  static auto New(TFormatsMemory& aRepository) { return aRepository.CreateFormat(); }
  static constexpr const char* Taken = "Format already exists!";
};
template <>
struct TKind<TProjectsMemory> {
  static auto New(TProjectsMemory& aRepository) { return aRepository.CreateProject(); }
  static constexpr const char* Taken = "Project already exists!";
};

template <typename TRepository>
class RepositoryIdsTest : public ::testing::Test {};

using TMemoryRepositories = ::testing::Types<TDevicesMemory, TMaterialsMemory, TBandsMemory, TResultsMemory,
                                             TSheetsMemory, TFormatsMemory, TProjectsMemory>;
TYPED_TEST_SUITE(RepositoryIdsTest, TMemoryRepositories);

TYPED_TEST(RepositoryIdsTest, NumbersNewElementsFromTheCounterAndKeepsExplicitIds) {
  auto lRepository = std::make_shared<TypeParam>();
  using TK = TKind<TypeParam>;

  auto lFirst = TK::New(*lRepository);
  auto lSecond = TK::New(*lRepository);
  EXPECT_LT(lFirst->GetId(), 0);
  // The id is given at Add, not at creation, and is written into the element itself.
  lRepository->Add(lFirst);
  lRepository->Add(lSecond);
  EXPECT_EQ(lFirst->GetId(), kFirstId);
  EXPECT_EQ(lSecond->GetId(), kFirstId + 1);

  // An explicit id below the counter keeps the counter, one above moves it; id 0 stays 0.
  auto lFive = TK::New(*lRepository);
  lFive->SetId(5);
  lRepository->Add(lFive);
  auto lZero = TK::New(*lRepository);
  lZero->SetId(0);
  lRepository->Add(lZero);
  auto lNext = TK::New(*lRepository);
  lRepository->Add(lNext);
  EXPECT_EQ(lFive->GetId(), 5);
  EXPECT_EQ(lZero->GetId(), 0);
  // Neither 5 nor 0 used up a number, so the counter goes on where lSecond left it.
  EXPECT_EQ(lNext->GetId(), kFirstId + 2);

  auto lHigh = TK::New(*lRepository);
  lHigh->SetId(kFirstId + 100);
  lRepository->Add(lHigh);
  auto lAfterHigh = TK::New(*lRepository);
  lRepository->Add(lAfterHigh);
  // The explicit kFirstId + 100 pulled the counter to the number after it; otherwise this would be
  // kFirstId + 3.
  EXPECT_EQ(lAfterHigh->GetId(), kFirstId + 101);
  EXPECT_EQ(lRepository->GetCount(), 7);
}

TYPED_TEST(RepositoryIdsTest, RefusesATakenIdWithTheKindsMessageBeforeTouchingAnything) {
  auto lRepository = std::make_shared<TypeParam>();
  using TK = TKind<TypeParam>;
  auto lHeld = TK::New(*lRepository);
  lHeld->SetId(7);
  lRepository->Add(lHeld);

  auto lOther = TK::New(*lRepository);
  lOther->SetId(7);
  EXPECT_EQ(Outcome([&] { lRepository->Add(lOther); }), std::string("Exception: ") + TK::Taken);
  EXPECT_EQ(lRepository->GetCount(), 1);
  EXPECT_EQ(lRepository->GetById(7), lHeld);
  // lOther has the same id as lHeld, yet it is not found, as this overload goes by the object and
  // not by its id.
  EXPECT_EQ(lRepository->IndexOf(lOther), -1);

  // The same object twice: the first Add has given it a real id, so the second finds it taken.
  auto lNew = TK::New(*lRepository);
  lRepository->Add(lNew);
  EXPECT_EQ(Outcome([&] { lRepository->Add(lNew); }), std::string("Exception: ") + TK::Taken);
  EXPECT_EQ(lRepository->GetCount(), 2);
  // The counter was not used by the refused additions.
  auto lAfter = TK::New(*lRepository);
  lRepository->Add(lAfter);
  // Had the refused second Add of lNew drawn a number, a gap would show here.
  EXPECT_EQ(lAfter->GetId(), lNew->GetId() + 1);
}

// ---- List, map and events ------------------------------------------------------------------------------------

TEST(RepositoryTest, EmptyRepositoryFindsNothingAndRefusesBadPositions) {
  auto lDevices = std::make_shared<TDevicesMemory>();
  auto lStranger = NewDevice(*lDevices, 3);
  EXPECT_EQ(lDevices->GetCount(), 0);
  EXPECT_EQ(lDevices->IndexOf(lStranger), -1);
  // The explicit int64_t picks the search by id rather than by object.
  EXPECT_EQ(lDevices->IndexOf(int64_t{3}), -1);
  EXPECT_EQ(lDevices->GetById(3), nullptr);
  EXPECT_EQ(Outcome([&] { lDevices->GetItems(0); }), "EArgumentOutOfRangeException: List index out of bounds (0)");
  EXPECT_EQ(Outcome([&] { lDevices->DeleteByIndex(-1); }),
            "EArgumentOutOfRangeException: List index out of bounds (-1)");
  EXPECT_EQ(Outcome([&] { lDevices->DeleteById(3); }), "EListError: Item not found");
  // An unknown element has position -1, and that is what the error names, whereas DeleteById
  // reports the id itself as not found.
  EXPECT_EQ(Outcome([&] { lDevices->Remove(lStranger); }),
            "EArgumentOutOfRangeException: List index out of bounds (-1)");
  EXPECT_EQ(Outcome([&] { lDevices->Add(nullptr); }), "EArgumentNilException: aItem");
}

TEST(RepositoryTest, FindsAndDeletesByIdWithTheRemovedPosition) {
  auto lDevices = std::make_shared<TDevicesMemory>();
  TDeviceRecorder lAdded(lDevices->GetOnAdd());
  TDeviceRecorder lRemoved(lDevices->GetOnRemove());
  std::vector<std::shared_ptr<IDevice>> lHeld;
  for (int64_t lId : {11, 12, 13}) {
    lHeld.push_back(NewDevice(*lDevices, lId));
    lDevices->Add(lHeld.back());
  }
  EXPECT_EQ(lAdded.Calls(), (std::vector<std::pair<int32_t, int64_t>>{{0, 11}, {1, 12}, {2, 13}}));
  EXPECT_EQ(lAdded.Sender(), static_cast<IKvObject*>(lDevices.get()));
  EXPECT_EQ(lDevices->GetById(12), lHeld[1]);
  EXPECT_EQ(lDevices->IndexOf(int64_t{13}), 2);
  EXPECT_EQ(lDevices->IndexOf(lHeld[0]), 0);

  lDevices->DeleteById(12);
  lDevices->Remove(lHeld[2]);
  // Removing 12 moves 13 from position 2 to 1, so both events report 1: an event tells the
  // position the element had just before its removal.
  EXPECT_EQ(lRemoved.Calls(), (std::vector<std::pair<int32_t, int64_t>>{{1, 12}, {1, 13}}));
  EXPECT_EQ(lDevices->GetCount(), 1);
  EXPECT_EQ(lDevices->GetById(12), nullptr);
  EXPECT_EQ(lDevices->GetItems(0), lHeld[0]);

  // A removed element is no longer watched: renumbering it does not reach the repository.
  lHeld[1]->SetId(11);
  EXPECT_EQ(lDevices->GetById(11), lHeld[0]);
  EXPECT_EQ((KvModelTest::HandlerCount<TIdChangeEvent>(lHeld[1]->GetOnIdChange())), 0u);
  EXPECT_EQ((KvModelTest::HandlerCount<TIdChangeEvent>(lHeld[0]->GetOnIdChange())), 1u);
}

TEST(RepositoryTest, RekeysItsMapWhenAHeldElementChangesItsId) {
  auto lDevices = std::make_shared<TDevicesMemory>();
  auto lFirst = NewDevice(*lDevices, 1);
  auto lSecond = NewDevice(*lDevices, 2);
  lDevices->Add(lFirst);
  lDevices->Add(lSecond);
  TDeviceRecorder lAdded(lDevices->GetOnAdd());
  TDeviceRecorder lRemoved(lDevices->GetOnRemove());
  TChangeCounter lChanged(lDevices->GetOnChange());

  // The map must follow the id, or GetById would go on answering to 1. The position stays, so this
  // is neither an add nor a remove, and outside a bracket no change is reported.
  lFirst->SetId(40);
  EXPECT_EQ(lDevices->GetById(40), lFirst);
  EXPECT_EQ(lDevices->GetById(1), nullptr);
  EXPECT_EQ(lDevices->IndexOf(lFirst), 0);
  EXPECT_EQ(lDevices->IndexOf(int64_t{40}), 0);
  EXPECT_TRUE(lAdded.Calls().empty());
  EXPECT_TRUE(lRemoved.Calls().empty());
  EXPECT_EQ(lChanged.Count(), 0);

  // A new id that another held element has is refused before the map changes: both stay reachable.
  EXPECT_EQ(Outcome([&] { lSecond->SetId(40); }), "EListError: Duplicates not allowed");
  EXPECT_EQ(lDevices->GetById(2), lSecond);
  EXPECT_EQ(lDevices->GetById(40), lFirst);
  // The refused id left the map entry under 2 in place, so deleting by the old id still works.
  lDevices->DeleteById(2);
  EXPECT_EQ(lDevices->GetCount(), 1);
}

TEST(RepositoryTest, SkipsCounterIdsThatARenumberedElementAlreadyHolds) {
  auto lDevices = std::make_shared<TDevicesMemory>();
  auto lFirst = NewDevice(*lDevices);
  lDevices->Add(lFirst);
  lFirst->SetId(kFirstId + 1);  // the id the counter hands out next
  auto lNew = NewDevice(*lDevices);
  lDevices->Add(lNew);
  // The counter stands at kFirstId + 1, which lFirst now holds, so it moves on by one; without
  // that step Add would meet a taken id.
  EXPECT_EQ(lNew->GetId(), kFirstId + 2);
  EXPECT_EQ(lDevices->GetById(kFirstId + 1), lFirst);
  EXPECT_EQ(lDevices->GetById(kFirstId + 2), lNew);
}

TEST(RepositoryTest, BracketSuppressesAddAndRemoveEventsAndFiresOneChange) {
  auto lDevices = std::make_shared<TDevicesMemory>();
  TDeviceRecorder lAdded(lDevices->GetOnAdd());
  TDeviceRecorder lRemoved(lDevices->GetOnRemove());
  TChangeCounter lChanged(lDevices->GetOnChange());

  lDevices->BeginUpdate();
  EXPECT_TRUE(lDevices->IsUpdating());
  // Brackets nest: the second BeginUpdate needs its own EndUpdate.
  lDevices->BeginUpdate();
  // Three additions and one deletion leave two devices, and listeners learn of all that from a
  // single change event at the end.
  for (int lCount = 0; lCount < 3; ++lCount) lDevices->Add(NewDevice(*lDevices));
  lDevices->DeleteByIndex(0);
  lDevices->EndUpdate();
  EXPECT_EQ(lChanged.Count(), 0);  // only the outermost close fires
  lDevices->EndUpdate();
  EXPECT_FALSE(lDevices->IsUpdating());
  EXPECT_EQ(lChanged.Count(), 1);
  EXPECT_EQ(lChanged.Sender(), static_cast<IKvObject*>(lDevices.get()));
  EXPECT_TRUE(lAdded.Calls().empty());
  EXPECT_TRUE(lRemoved.Calls().empty());
  EXPECT_EQ(lDevices->GetCount(), 2);

  // Nothing happened: no change event.
  lDevices->BeginUpdate();
  lDevices->EndUpdate();
  EXPECT_EQ(lChanged.Count(), 1);

  // A change of a held element counts only inside a bracket.
  const auto lHeld = lDevices->GetItems(0);
  lHeld->SetTitle("outside");
  EXPECT_EQ(lChanged.Count(), 1);
  lDevices->BeginUpdate();
  lHeld->SetTitle("inside");
  lDevices->EndUpdate();
  EXPECT_EQ(lChanged.Count(), 2);

  // A close without an open bracket is refused and leaves the repository outside a bracket, as it
  // was.
  EXPECT_EQ(Outcome([&] { lDevices->EndUpdate(); }), "Exception: Something is very wrong!");
  EXPECT_FALSE(lDevices->IsUpdating());
}

TEST(RepositoryTest, KindsWithoutBracketFireAtOnceAndDoNotWatchChanges) {
  auto lBands = std::make_shared<TBandsMemory>();
  TBandRecorder lAdded(lBands->GetOnAdd());
  auto lBand = lBands->CreateBand();
  lBands->Add(lBand);
  EXPECT_EQ(lAdded.Calls().size(), 1u);
  // Bands still follow id changes, since the lookup by id depends on them, but they have no
  // bracket in which a change of content could count.
  EXPECT_EQ((KvModelTest::HandlerCount<TNotifyEvent>(lBand->GetOnChange())), 0u);
  EXPECT_EQ((KvModelTest::HandlerCount<TIdChangeEvent>(lBand->GetOnIdChange())), 1u);
}

TEST(RepositoryTest, ReleasesItsHandlersAndItselfWhenTheLastReferenceGoes) {
  // The repository that creates the device is a temporary and is gone after this line, so the
  // handlers counted below come from lDevices alone.
  auto lDevice = std::make_shared<TDevicesMemory>()->CreateDevice();
  std::weak_ptr<TDevicesMemory> lWatch;
  {
    auto lDevices = std::make_shared<TDevicesMemory>();
    // A weak pointer does not keep the repository alive; if the handlers on the device owned the
    // repository, it would not expire below.
    lWatch = lDevices;
    lDevices->Add(lDevice);
    EXPECT_EQ((KvModelTest::HandlerCount<TNotifyEvent>(lDevice->GetOnChange())), 1u);
  }
  EXPECT_TRUE(lWatch.expired());
  EXPECT_EQ((KvModelTest::HandlerCount<TNotifyEvent>(lDevice->GetOnChange())), 0u);
  EXPECT_EQ((KvModelTest::HandlerCount<TIdChangeEvent>(lDevice->GetOnIdChange())), 0u);
  // A handler left behind would be called here for a repository that no longer exists.
  lDevice->SetId(99);  // nobody listens any more
}

TEST(RepositoryTest, BandsKeepNoHistory) {
  TBandsMemory lBands;
  // Null arguments are enough here, since the refusal names the missing support and not the
  // arguments.
  EXPECT_EQ(Outcome([&] { lBands.AddMaterialBandToHistory(nullptr, nullptr); }),
            "ENotSupportedException: History is not supported!");
  EXPECT_EQ(Outcome([&] { lBands.LoadMaterialBandsFromHistory(nullptr, 5); }),
            "ENotSupportedException: History is not supported!");
  EXPECT_EQ(Outcome([&] { lBands.LoadMaterialBands(nullptr); }), "ENotSupportedException: Not supported!");
}

}  // namespace
