/*
 * Checks a device's settings: defaults, refused values, change events, derived readings, copying
 * and lifetime. Configure and ExpectConfigured work as a pair: the first writes a value to each
 * setting and returns how many events that must cause, the second reads the same values back, so a
 * copy, an assignment or an untouched source can be checked in one call. Changes of the device and
 * of the rectangle and algorithm data it owns arrive at one change event, while id changes have an
 * event of their own. Strip cutting overrides some getters, so tests switch it off to see the
 * stored values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Model/Objects/uBand.h"
#include "Model/Objects/uDevice.h"
#include "Settings/uKvAlgorithmData.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;
using KvModelTest::TIdChange;
using KvModelTest::TIdChangeRecorder;

namespace {

const std::string theAlgorithmText = R"({"ostra":{"m":12}})";

// Only the length unit is set here; the others keep their defaults. ExpectConfigured compares the
// whole struct, so a unit lost in a copy shows up.
TDefaultUnits Millimetres() {
  TDefaultUnits lUnits;
  lUnits.Length = luMillimeters;
  return lUnits;
}

// Sets every setting of a device but its id to values unlike the defaults and unlike each other, strip cutting
// off. Returns the number of setter calls that change something on a new device (the four rectangle sides
// and the algorithm data included).
int Configure(IDevice& aDevice) {
  aDevice.SetTitle("Beam saw");
  aDevice.SetDriver("driver-7");
  aDevice.SetDefaultRotation(90);
  aDevice.SetDefaultMirror(MirrorBit(mVertical));
  aDevice.SetCanCutAnyShapes(true);
  aDevice.SetCanCrossCuts(true);
  aDevice.SetFullCutsOnly(false);
  // Strip cutting has to stay off: when it is on, the first cut direction and three of the flags
  // read as derived values, and ExpectConfigured would not see what was stored.
  aDevice.SetStripCuts(scNone);  // unchanged
  aDevice.SetMaxStripeWidth(60000);
  aDevice.SetMinCutSize(500);
  aDevice.SetMinCutDistance(600);
  aDevice.GetMinEdgeDistance()->SetNorth(11);
  aDevice.GetMinEdgeDistance()->SetSouth(12);
  aDevice.GetMinEdgeDistance()->SetWest(13);
  aDevice.GetMinEdgeDistance()->SetEast(14);
  aDevice.SetEdgingCuts(ecVerticalFirst);
  aDevice.SetOriginEdgingCuts(oecTwoFullCuts);
  aDevice.SetMaxCutDepthOn(true);
  aDevice.SetMaxCutDepth(7);
  aDevice.SetFirstCutDirection(cdVertical);
  aDevice.SetMaxCutDepthIncludeSheetEdging(true);
  aDevice.SetMaxCutLengthByLengthOn(true);
  aDevice.SetMaxCutLengthByLength(300000);
  aDevice.SetMaxCutLengthByWidthOn(true);
  aDevice.SetMaxCutLengthByWidth(200000);
  aDevice.SetMaterialKind(mk1D);
  aDevice.SetCanCutSlants(true);
  aDevice.SetLeftSlantMeasurement(smFromLeft);
  aDevice.SetRightSlantMeasurement(smFromRight);
  aDevice.SetCutCostPerMeter(1.5);
  aDevice.SetReuseCost(2.5);
  aDevice.SetUtilizationCost(3.5);
  aDevice.SetSegmentShiftCost(4.5);
  aDevice.SetSegmentRotationCost(5.5);
  aDevice.SetCustomData(R"({"shop":"north"})");
  // Text and units go in with one call and must cause one event, not two.
  aDevice.GetAlgorithmData()->SetDataAndUnits(theAlgorithmText, Millimetres());
  // Made up of 30 setters on the device itself, 4 rectangle sides and 1 call on the algorithm
  // data; SetStripCuts is not counted because it repeats the default. Adding a setting above means
  // raising this number and adding a check to ExpectConfigured.
  return 35;
}

// Takes the interface, so it serves a device and a clone alike. The id is left out because copies
// and assigned devices do not take over the source's.
void ExpectConfigured(const IDevice& aDevice) {
  EXPECT_EQ(aDevice.GetTitle(), "Beam saw");
  EXPECT_EQ(aDevice.GetDriver(), "driver-7");
  EXPECT_EQ(aDevice.GetDefaultRotation(), 90);
  EXPECT_EQ(aDevice.GetDefaultMirror(), MirrorBit(mVertical));
  EXPECT_TRUE(aDevice.GetCanCutAnyShapes());
  EXPECT_TRUE(aDevice.GetCanCrossCuts());
  EXPECT_FALSE(aDevice.GetFullCutsOnly());
  EXPECT_EQ(aDevice.GetStripCuts(), scNone);
  EXPECT_EQ(aDevice.GetMaxStripeWidth(), 60000);
  EXPECT_EQ(aDevice.GetMinCutSize(), 500u);
  EXPECT_EQ(aDevice.GetMinCutDistance(), 600u);
  EXPECT_EQ(aDevice.GetMinEdgeDistance()->GetNorth(), 11);
  EXPECT_EQ(aDevice.GetMinEdgeDistance()->GetSouth(), 12);
  EXPECT_EQ(aDevice.GetMinEdgeDistance()->GetWest(), 13);
  EXPECT_EQ(aDevice.GetMinEdgeDistance()->GetEast(), 14);
  EXPECT_EQ(aDevice.GetEdgingCuts(), ecVerticalFirst);
  EXPECT_EQ(aDevice.GetOriginEdgingCuts(), oecTwoFullCuts);
  EXPECT_TRUE(aDevice.GetMaxCutDepthOn());
  EXPECT_EQ(aDevice.GetMaxCutDepth(), 7u);
  EXPECT_EQ(aDevice.GetFirstCutDirection(), cdVertical);
  EXPECT_TRUE(aDevice.GetMaxCutDepthIncludeSheetEdging());
  EXPECT_TRUE(aDevice.GetMaxCutLengthByLengthOn());
  EXPECT_EQ(aDevice.GetMaxCutLengthByLength(), 300000u);
  EXPECT_TRUE(aDevice.GetMaxCutLengthByWidthOn());
  EXPECT_EQ(aDevice.GetMaxCutLengthByWidth(), 200000u);
  EXPECT_EQ(aDevice.GetMaterialKind(), mk1D);
  EXPECT_TRUE(aDevice.GetCanCutSlants());
  EXPECT_EQ(aDevice.GetLeftSlantMeasurement(), smFromLeft);
  EXPECT_EQ(aDevice.GetRightSlantMeasurement(), smFromRight);
  EXPECT_EQ(aDevice.GetCutCostPerMeter(), 1.5);
  EXPECT_EQ(aDevice.GetReuseCost(), 2.5);
  EXPECT_EQ(aDevice.GetUtilizationCost(), 3.5);
  EXPECT_EQ(aDevice.GetSegmentShiftCost(), 4.5);
  EXPECT_EQ(aDevice.GetSegmentRotationCost(), 5.5);
  EXPECT_EQ(aDevice.GetCustomData(), R"({"shop":"north"})");
  std::string lData;
  TDefaultUnits lUnits;
  aDevice.GetAlgorithmData()->GetDataAndUnits(lData, lUnits);
  EXPECT_EQ(lData, theAlgorithmText);
  EXPECT_EQ(lUnits, Millimetres());
}

TEST(TDeviceTest, NewDeviceHasTheDefaults) {
  const TDevice lDevice;
  // A new device has a negative id; the tests use positive numbers for ids set by hand, so the two
  // cannot be confused.
  EXPECT_LT(lDevice.GetId(), 0);
  EXPECT_EQ(lDevice.GetTitle(), "");
  EXPECT_EQ(lDevice.GetDriver(), "");
  EXPECT_EQ(lDevice.GetDefaultRotation(), 0);
  EXPECT_EQ(lDevice.GetDefaultMirror(), 0);
  EXPECT_FALSE(lDevice.GetCanCutAnyShapes());
  EXPECT_FALSE(lDevice.GetCanCrossCuts());
  EXPECT_TRUE(lDevice.GetFullCutsOnly());
  EXPECT_EQ(lDevice.GetStripCuts(), scNone);
  EXPECT_EQ(lDevice.GetMaxStripeWidth(), 120000);
  EXPECT_EQ(lDevice.GetMinCutSize(), 0u);
  EXPECT_EQ(lDevice.GetMinCutDistance(), 0u);
  const auto lEdge = lDevice.GetMinEdgeDistance();
  EXPECT_EQ(lEdge->GetNorth(), -1);
  EXPECT_EQ(lEdge->GetSouth(), -1);
  EXPECT_EQ(lEdge->GetWest(), -1);
  EXPECT_EQ(lEdge->GetEast(), -1);
  EXPECT_EQ(lDevice.GetEdgingCuts(), ecOptimal);
  EXPECT_EQ(lDevice.GetOriginEdgingCuts(), oecDefault);
  EXPECT_FALSE(lDevice.GetMaxCutDepthOn());
  EXPECT_EQ(lDevice.GetMaxCutDepth(), 100u);
  EXPECT_EQ(lDevice.GetFirstCutDirection(), cdAny);
  EXPECT_FALSE(lDevice.GetMaxCutDepthIncludeSheetEdging());
  EXPECT_FALSE(lDevice.GetMaxCutLengthByLengthOn());
  EXPECT_EQ(lDevice.GetMaxCutLengthByLength(), 1000000u);
  EXPECT_FALSE(lDevice.GetMaxCutLengthByWidthOn());
  EXPECT_EQ(lDevice.GetMaxCutLengthByWidth(), 1000000u);
  EXPECT_EQ(lDevice.GetMaterialKind(), mk2D);
  EXPECT_FALSE(lDevice.GetCanCutSlants());
  EXPECT_EQ(lDevice.GetLeftSlantMeasurement(), smFromMiddleToRight);
  EXPECT_EQ(lDevice.GetRightSlantMeasurement(), smFromMiddleToLeft);
  EXPECT_EQ(lDevice.GetCutCostPerMeter(), 0.0);
  EXPECT_EQ(lDevice.GetReuseCost(), 0.0);
  EXPECT_EQ(lDevice.GetUtilizationCost(), 0.0);
  EXPECT_EQ(lDevice.GetSegmentShiftCost(), 0.0);
  EXPECT_EQ(lDevice.GetSegmentRotationCost(), 0.0);
  EXPECT_EQ(lDevice.GetCustomData(), "");
  // ASSERT rather than EXPECT, as the next line dereferences the pointer.
  ASSERT_NE(lDevice.GetAlgorithmData(), nullptr);
  EXPECT_EQ(lDevice.GetAlgorithmData()->GetData(), "");
}

// The order of the declarations is the test. If the first device gets -5, the second must get -6
// and the clone -7, although a band is made in between; likewise the two bands must be neighbours
// despite the two devices made between them.
TEST(TDeviceTest, TemporaryIdsCountDownPerKindAcrossCreateAndClone) {
  const auto lFirst = std::make_shared<TDevice>();
  const TBand lBand;
  const TDevice lSecond;
  const std::shared_ptr<IDevice> lClone = lFirst->Clone();
  const TBand lNextBand;
  EXPECT_LT(lFirst->GetId(), 0);
  EXPECT_EQ(lSecond.GetId(), lFirst->GetId() - 1);
  EXPECT_EQ(lClone->GetId(), lFirst->GetId() - 2);
  EXPECT_EQ(lNextBand.GetId(), lBand.GetId() - 1);  // devices do not draw from the bands' counter
}

// Each case starts from a new device, so a value that slipped through in one case cannot affect
// the next.
TEST(TDeviceTest, SettersRefuseBadValuesWithTheirMessagesAndKeepTheStoredValue) {
  struct TCase {
    const char* theName;
    std::function<void(IDevice&)> theSet;
    std::string theOutcome;
  };
  const std::string lRotation =
      "EArgumentOutOfRangeException: Device default rotation must be 0, 90, 180 or 270 degrees.";
  const std::string lMirror = "EArgumentOutOfRangeException: Device default mirror contains unknown flags.";
  // The rotations cover a value between quarter turns, a negative one, a full turn and a near miss
  // of 0. Of the mirror values, 0x83 sets the two low bits together with bit 7: one unknown bit
  // must refuse the whole value, not just be masked away.
  const TCase lCases[] = {
      {"rotation 45", [](IDevice& aD) { aD.SetDefaultRotation(45); }, lRotation},
      {"rotation -90", [](IDevice& aD) { aD.SetDefaultRotation(-90); }, lRotation},
      {"rotation 360", [](IDevice& aD) { aD.SetDefaultRotation(360); }, lRotation},
      {"rotation 1", [](IDevice& aD) { aD.SetDefaultRotation(1); }, lRotation},
      {"mirror bit 2", [](IDevice& aD) { aD.SetDefaultMirror(4); }, lMirror},
      {"mirror all bits", [](IDevice& aD) { aD.SetDefaultMirror(0xFF); }, lMirror},
      {"mirror both axes and more", [](IDevice& aD) { aD.SetDefaultMirror(0x83); }, lMirror},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    TDevice lDevice;
    // Both stored values differ from the defaults, so a setter that reset the field before
    // throwing would be caught, not only one that stored the bad value.
    lDevice.SetDefaultRotation(180);
    lDevice.SetDefaultMirror(MirrorBit(mHorizontal));
    TChangeCounter lChanges(lDevice.GetOnChange());
    EXPECT_EQ(Outcome([&] { lCase.theSet(lDevice); }), lCase.theOutcome);
    EXPECT_EQ(lDevice.GetDefaultRotation(), 180);
    EXPECT_EQ(lDevice.GetDefaultMirror(), MirrorBit(mHorizontal));
    EXPECT_EQ(lChanges.Count(), 0);
  }
}

TEST(TDeviceTest, AcceptedRotationsAndMirrorsFireOnce) {
  TDevice lDevice;
  TChangeCounter lChanges(lDevice.GetOnChange());
  // The order matters: a new device is already at 0, so starting there would fire nothing. Coming
  // down from 270, every step is a change, the last one from 90 to 0.
  for (const std::int32_t lRotation : {270, 180, 90, 0}) {
    lDevice.SetDefaultRotation(lRotation);
    EXPECT_EQ(lDevice.GetDefaultRotation(), lRotation);
    EXPECT_EQ(lChanges.Take(), 1);
  }
  lDevice.SetDefaultMirror(MirrorBit(mHorizontal) | MirrorBit(mVertical));
  EXPECT_EQ(lChanges.Take(), 1);
  lDevice.SetDefaultMirror(MirrorBit(mHorizontal) | MirrorBit(mVertical));
  EXPECT_EQ(lChanges.Take(), 0);
}

TEST(TDeviceTest, EverySetterFiresOnceForANewValueAndNeverForTheSameValue) {
  TDevice lDevice;
  TChangeCounter lChanges(lDevice.GetOnChange());
  const int lSettings = Configure(lDevice);
  EXPECT_EQ(lChanges.Take(), lSettings);
  EXPECT_EQ(lChanges.Sender(), static_cast<IKvObject*>(&lDevice));
  ExpectConfigured(lDevice);
  // The same calls again with equal values. A setter that fires without comparing first would make
  // the count more than 0.
  Configure(lDevice);
  EXPECT_EQ(lChanges.Take(), 0);
}

TEST(TDeviceTest, StripCuttingImpliesTheFirstCutDirectionAndClearsTheDerivedFlags) {
  TDevice lDevice;
  Configure(lDevice);
  // Configure stored cdVertical, which is also what strip cutting by width reads as. With cdAny
  // stored instead, a reading of cdVertical can only come from the derivation.
  lDevice.SetFirstCutDirection(cdAny);

  lDevice.SetStripCuts(scByWidth);
  EXPECT_EQ(lDevice.GetFirstCutDirection(), cdVertical);
  EXPECT_FALSE(lDevice.GetMaxCutDepthIncludeSheetEdging());
  EXPECT_FALSE(lDevice.GetMaxCutLengthByLengthOn());
  EXPECT_FALSE(lDevice.GetMaxCutLengthByWidthOn());
  EXPECT_TRUE(lDevice.GetMaxCutDepthOn());  // not a derived reading

  lDevice.SetStripCuts(scByLength);
  EXPECT_EQ(lDevice.GetFirstCutDirection(), cdHorizontal);

  lDevice.SetStripCuts(scNone);  // the stored values come back
  EXPECT_EQ(lDevice.GetFirstCutDirection(), cdAny);
  EXPECT_TRUE(lDevice.GetMaxCutDepthIncludeSheetEdging());
  EXPECT_TRUE(lDevice.GetMaxCutLengthByLengthOn());
  EXPECT_TRUE(lDevice.GetMaxCutLengthByWidthOn());

  // The setter takes the value 3 without complaint; the error comes when the first cut direction
  // has to be derived from it.
  lDevice.SetStripCuts(static_cast<TStripCutting>(3));
  EXPECT_EQ(Outcome([&] { lDevice.GetFirstCutDirection(); }), "Exception: Unknown strip cuts!");
}

TEST(TDeviceTest, CopyOfAStripCuttingDeviceStoresTheDerivedReadings) {
  TDevice lSource;
  Configure(lSource);
  lSource.SetFirstCutDirection(cdAny);
  lSource.SetStripCuts(scByWidth);

  // Copying reads through the getters, so the copy stores what the source shows, not what it
  // holds: the source keeps cdAny but reads cdVertical, and cdVertical is what the copy still has
  // once strip cutting is off.
  TDevice lCopy(lSource);
  lCopy.SetStripCuts(scNone);
  EXPECT_EQ(lCopy.GetFirstCutDirection(), cdVertical);
  EXPECT_FALSE(lCopy.GetMaxCutDepthIncludeSheetEdging());
  EXPECT_FALSE(lCopy.GetMaxCutLengthByLengthOn());
  EXPECT_FALSE(lCopy.GetMaxCutLengthByWidthOn());

  TDevice lAssigned;  // Assign reads through the interface as well
  lAssigned.Assign(lSource);
  lAssigned.SetStripCuts(scNone);
  EXPECT_EQ(lAssigned.GetFirstCutDirection(), cdVertical);
  EXPECT_FALSE(lAssigned.GetMaxCutLengthByWidthOn());
}

TEST(TDeviceTest, CopyIsDeepWithANewIdAndNoSubscribers) {
  auto lSource = std::make_shared<TDevice>();
  Configure(*lSource);
  // A positive id on the source makes the check for a negative id on the clone meaningful: a
  // copied id would be 7.
  lSource->SetId(7);
  TChangeCounter lSourceChanges(lSource->GetOnChange());

  const std::shared_ptr<IDevice> lClone = lSource->Clone();
  ExpectConfigured(*lClone);
  EXPECT_LT(lClone->GetId(), 0);
  EXPECT_EQ(KvModelTest::HandlerCount<TNotifyEvent>(lClone->GetOnChange()), 0u);
  EXPECT_EQ(KvModelTest::HandlerCount<TIdChangeEvent>(lClone->GetOnIdChange()), 0u);
  // These compare pointers: equal contents were checked above, and now the parts must be different
  // objects.
  EXPECT_NE(lClone->GetMinEdgeDistance(), lSource->GetMinEdgeDistance());
  EXPECT_NE(lClone->GetAlgorithmData(), lSource->GetAlgorithmData());

  // The clone's owned parts report to the clone only.
  TChangeCounter lCloneChanges(lClone->GetOnChange());
  lClone->GetMinEdgeDistance()->SetWest(99);
  lClone->GetAlgorithmData()->SetData("{}");
  lClone->SetTitle("Other");
  EXPECT_EQ(lCloneChanges.Count(), 3);
  EXPECT_EQ(lSourceChanges.Count(), 0);
  // The counter alone would miss a source changed silently, so its values are read again too.
  ExpectConfigured(*lSource);
}

TEST(TDeviceTest, OwnedPartsReportTheirChangesAsChangesOfTheDevice) {
  TDevice lDevice;
  TChangeCounter lChanges(lDevice.GetOnChange());
  // The rectangle is changed directly, without a call on the device. The event must still come
  // from the device, with the device and not the rectangle as its sender.
  lDevice.GetMinEdgeDistance()->SetWest(500);
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(lChanges.Sender(), static_cast<IKvObject*>(&lDevice));
  lDevice.GetAlgorithmData()->SetData(theAlgorithmText);
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(lChanges.Sender(), static_cast<IKvObject*>(&lDevice));

  // The device's lock also holds back what its parts report: three changes in the parts and one
  // title make a single event at the end.
  lDevice.BeginUpdate();
  lDevice.GetMinEdgeDistance()->SetWest(600);
  lDevice.GetMinEdgeDistance()->SetEast(600);
  lDevice.GetAlgorithmData()->SetData("{}");
  lDevice.SetTitle("Saw");
  EXPECT_EQ(lChanges.Count(), 0);
  lDevice.EndUpdate();
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(Outcome([&] { lDevice.EndUpdate(); }), "Exception: Something is very wrong!");
}

TEST(TDeviceTest, AssignTakesEverythingButTheIdAndFiresAtMostOnce) {
  TDevice lSource;
  Configure(lSource);
  lSource.SetId(3);
  TDevice lDevice;
  const std::int64_t lId = lDevice.GetId();
  TChangeCounter lChanges(lDevice.GetOnChange());
  TIdChangeRecorder lIds(lDevice.GetOnIdChange());

  lDevice.Assign(lSource);
  ExpectConfigured(lDevice);
  EXPECT_EQ(lDevice.GetId(), lId);
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_NE(lDevice.GetAlgorithmData(), lSource.GetAlgorithmData());

  // Staying silent here also needs the rectangle and the algorithm data to see that nothing
  // differs, since their changes would count as changes of the device.
  lDevice.Assign(lSource);  // identical settings
  EXPECT_EQ(lChanges.Take(), 0);
  EXPECT_TRUE(lIds.Calls().empty());

  lSource.GetAlgorithmData()->SetData("{}");  // a deep copy: the assigned data stays
  EXPECT_EQ(lDevice.GetAlgorithmData()->GetData(), theAlgorithmText);
}

TEST(TDeviceTest, FailingAssignKeepsWhatWasSetAndReleasesTheLock) {
  TDevice lSource;
  lSource.SetTitle("Broken");
  // The title is copied before the first cut direction is read, so this source makes Assign fail
  // halfway.
  lSource.SetStripCuts(static_cast<TStripCutting>(3));  // its first cut direction cannot be read
  TDevice lDevice;
  TChangeCounter lChanges(lDevice.GetOnChange());
  EXPECT_EQ(Outcome([&] { lDevice.Assign(lSource); }), "Exception: Unknown strip cuts!");
  EXPECT_EQ(lDevice.GetTitle(), "Broken");
  // What was set before the failure is not rolled back, and the one event for it is still sent
  // when the lock is released during the exception.
  EXPECT_EQ(lChanges.Take(), 1);
  // If the failed Assign had left the lock in place, this change would be held back and the count
  // would be 0.
  lDevice.SetTitle("Fixed");  // unlocked again
  EXPECT_EQ(lChanges.Take(), 1);
}

TEST(TDeviceTest, IdChangeFiresOnIdChangeOnlyAlsoWhileLocked) {
  TDevice lDevice;
  const std::int64_t lTemporary = lDevice.GetId();
  TChangeCounter lChanges(lDevice.GetOnChange());
  TIdChangeRecorder lIds(lDevice.GetOnIdChange());
  lDevice.BeginUpdate();
  // The id is too large for 32 bits, so a narrowing on the way to the field or the event would
  // show.
  lDevice.SetId(10000000000);
  // Each record holds the sender, the new id and the old id. The check comes before EndUpdate to
  // show that the lock does not delay this event.
  EXPECT_EQ(lIds.Calls(), (std::vector<TIdChange>{{&lDevice, 10000000000, lTemporary}}));
  lDevice.EndUpdate();
  // Setting the same id again must add no record; the size stays at 1 because the recorder still
  // holds the first call.
  lDevice.SetId(10000000000);
  EXPECT_EQ(lIds.Calls().size(), 1u);
  EXPECT_EQ(lChanges.Count(), 0);
}

TEST(TDeviceTest, IsFreedWithItsSubscriptionsAndLetsGoOfItsParts) {
  auto lDevice = std::make_shared<TDevice>();
  std::weak_ptr<IDevice> lWeak = lDevice;
  std::string lSeen;
  // The device is captured weakly, since a shared pointer held by its own handler would keep it
  // alive for good. The title read in the handler is already the new one, so the event follows the
  // store.
  lDevice->GetOnChange().Add(std::make_shared<TNotifyEventHandler>([lWeak, &lSeen](IKvObject*) {
    if (auto lSelf = lWeak.lock()) lSeen = lSelf->GetTitle();
  }));
  // Holding the parts here keeps them alive past the device, which makes it possible to look at
  // their subscriber lists afterwards.
  const std::shared_ptr<IRectangle> lEdge = lDevice->GetMinEdgeDistance();
  const std::shared_ptr<IKvAlgorithmData> lData = lDevice->GetAlgorithmData();
  lDevice->SetTitle("Saw");
  EXPECT_EQ(lSeen, "Saw");

  lDevice.reset();
  EXPECT_TRUE(lWeak.expired());
  // The parts outlive the device in other hands without a subscription of the freed device.
  EXPECT_EQ(KvModelTest::HandlerCount<TNotifyEvent>(lEdge->GetOnChange()), 0u);
  EXPECT_EQ(KvModelTest::HandlerCount<TNotifyEvent>(lData->GetOnChange()), 0u);
  // Changing the parts now would call into the freed device if it had left a handler behind.
  lEdge->SetNorth(1);
  lData->SetData("{}");
}

}  // namespace
