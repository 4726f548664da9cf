/*
 * Checks how TDevicesJson reads the "devices" array: the error texts, the unit conversion, the
 * values kept for absent keys, the events and the file handling. Tests feed text or a file path to
 * Load through Outcome, so success and failure are both compared as strings, and then inspect the
 * repository. A validator registered with the JSON loader records what it is shown in one static
 * record that the tests arm and the fixture resets around each test. Loads add to what the
 * repository already holds, while Reload starts from an empty one.
 */
#include "Input/uDevicesJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Json/uKvJsonValidation.h"
#include "support/KvModelTestSupport.h"
#include "support/TempDir.h"

using KvModelTest::Outcome;

namespace {

using TDeviceAddedHandler = TKvEventHandler<IKvObject*, const std::shared_ptr<IDevice>&, int32_t>;

// The validator of these tests stays registered for the whole process; it acts only while armed.
struct TDeviceValidatorCalls {
  // While false, the validator returns at once, so tests that don't arm it are not affected by its
  // refusal of id 13.
  bool theArmed = false;
  // Ids in the order the validator saw them, the refused one included.
  std::vector<int64_t> theIds;
  // Overwritten on each call, as is the title below, so after a load they describe the last device
  // seen.
  TDefaultUnits theUnits;
  std::string theEntryTitle;
};

// Returns a reference to one function-local static, because the validator receives no pointer to
// the fixture. Assigning a new value through the reference resets the record for both sides.
TDeviceValidatorCalls& Calls() {
  static TDeviceValidatorCalls lCalls;
  return lCalls;
}

// Runs inside Load, once a device's values have been read. It must return void, since ASSERT_NE
// leaves the function with a plain return; such a failure ends this call but not the load around
// it.
void DeviceValidator(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aEntity, const TKvJson& aJson,
                     const TDefaultUnits& aUnits, TKvGlobalConfig* aSettings) {
  TDeviceValidatorCalls& lCalls = Calls();
  if (!lCalls.theArmed || aKind != jvkDevice) return;
  const auto lDevice = std::dynamic_pointer_cast<IDevice>(aEntity);
  ASSERT_NE(lDevice, nullptr);
  // The loads in these tests pass no configuration, so the validator is expected to get a null
  // pointer.
  EXPECT_EQ(aSettings, nullptr);
  lCalls.theIds.push_back(lDevice->GetId());
  lCalls.theUnits = aUnits;
  lCalls.theEntryTitle = aJson.value("title", "");
  // Thrown after the recording above, so a refused device still shows up in theIds. Load puts its
  // own position in front of the message: "devices[1] (id 13): device 13: refused by the
  // validator."
  if (lDevice->GetId() == 13) throw EArgumentException("device 13: refused by the validator.");
}

class DevicesJsonTest : public testing::Test {
 protected:
  // Registration is repeated for each test under the same name. The expectation that ids 1 and 2
  // are seen once each relies on a repeated name not adding a second call.
  void SetUp() override {
    Calls() = TDeviceValidatorCalls();
    RegisterJsonLoadValidator("test-devices-json", DeviceValidator);
  }
  // The registration outlives the fixture, so the record is disarmed here; otherwise later tests
  // in the same process would have their devices recorded and id 13 refused.
  void TearDown() override { Calls() = TDeviceValidatorCalls(); }

  // Parsing happens inside the lambda too, so a syntax error in the text would come back as an
  // outcome instead of escaping the test.
  std::string Load(const std::string& aText, bool aTriggerCb = false) {
    return Outcome([&] { theDevices.Load(TKvJsonText::Parse(aText), aTriggerCb); });
  }
  std::vector<int64_t> Ids() const {
    std::vector<int64_t> lIds;
    for (int32_t i = 0; i < theDevices.GetCount(); ++i) lIds.push_back(theDevices.GetItems(i)->GetId());
    return lIds;
  }

  // Shared by all loads of one test. Ids therefore have to differ between two loads unless the
  // repository is cleared or reloaded in between.
  TDevicesJson theDevices;
};

TEST_F(DevicesJsonTest, MalformedDocumentsAndDevicesFailWithTheirMessageAndKeepTheDevicesBefore) {
  struct TCase {
    const char* theDocument;
    const char* theOutcome;
    // Ids left after the call, in list order. For a failing document they are the devices ahead of
    // the failing entry.
    std::vector<int64_t> theKept;
  };
  // Rotations are rounded to whole degrees before the check: "359.5deg" becomes 360 and "-0.6deg"
  // becomes -1, and neither is wrapped into the allowed four values. A bare 90 without an angle
  // unit is 90 radians, about 5157 degrees. A limit of 0 is refused once its flag is on, yet
  // "maxCutDepth" with the flag alone passes, because the limit then keeps its created value of
  // 100.
  const TCase lCases[] = {
      {R"({})", "ok", {}},
      {R"({"devices":[]})", "ok", {}},
      {R"({"devices":{}})", "Exception: Wrong format!", {}},
      {R"({"devices":[5]})", "EConvertError: devices[0]: Array entry 0 must be a JSON object.", {}},
      {R"({"devices":[{"id":1},"x"]})", "EConvertError: devices[1]: Array entry 1 must be a JSON object.", {1}},
      {R"({"defaultUnits":5,"devices":[{"id":1}]})", "EConvertError: defaultUnits: expected TJSONObject.", {}},
      {R"({"defaultUnits":{"length":"yard"},"devices":[{"id":1}]})",
       "EConvertError: length: unknown enum value \"yard\".",
       {}},
      {R"({"devices":[{"title":"no id"}]})", "Exception: devices[0]: Device ID must be larger than zero!", {}},
      {R"({"devices":[{"id":0}]})", "Exception: devices[0] (id 0): Device ID must be larger than zero!", {}},
      {R"({"devices":[{"id":7},{"id":7}]})",
       "EArgumentException: devices[1] (id 7): Duplicate or out-of-range ID 7.",
       {7}},
      {R"({"devices":[{"id":9223372036854775807}]})",
       "EArgumentException: devices[0] (id 9223372036854775807): Duplicate or out-of-range ID 9223372036854775807.",
       {}},
      {R"({"devices":[{"id":1.5}]})", "EConvertError: devices[0]: id: expected an integer within the Int64 range.", {}},
      {R"({"devices":[{"id":"1"}]})", "EConvertError: devices[0]: id: expected TJSONNumber.", {}},
      {R"({"devices":[{"id":1,"title":5}]})", "EConvertError: devices[0] (id 1): title: expected TJSONString.", {}},
      {R"({"devices":[{"id":1,"fullCutsOnly":1}]})",
       "EConvertError: devices[0] (id 1): fullCutsOnly: expected a boolean.",
       {}},
      {R"({"devices":[{"id":1,"stripCutting":"diagonal"}]})",
       "EConvertError: devices[0] (id 1): stripCutting: unknown enum value \"diagonal\".",
       {}},
      {R"({"devices":[{"id":1,"maxStripeWidth":-1}]})",
       "EConvertError: devices[0] (id 1): maxStripeWidth: length must not be negative.",
       {}},
      {R"({"devices":[{"id":1,"maxCutLengthByWidth":{"limit":"x"}}]})",
       "EConvertError: devices[0] (id 1): maxCutLengthByWidth.limit: invalid length value.",
       {}},
      {R"({"devices":[{"id":1,"maxCutDepth":{"limit":-1}}]})",
       "EConvertError: devices[0] (id 1): maxCutDepth.limit: expected an integer within the Cardinal range.",
       {}},
      {R"({"devices":[{"id":1,"minEdgeDistance":3}]})",
       "EConvertError: devices[0] (id 1): minEdgeDistance: expected TJSONObject.",
       {}},
      {R"({"devices":[{"id":1,"minEdgeDistance":{"top":-2}}]})",
       "EConvertError: devices[0] (id 1): top: length must not be negative.",
       {}},
      // Read as 90 radians without an angle unit.
      {R"({"devices":[{"id":1,"defaultRotation":90}]})",
       "Exception: devices[0] (id 1): Device default rotation must be 0, 90, 180 or 270 degrees.",
       {}},
      {R"({"defaultUnits":{"angle":"deg"},"devices":[{"id":1,"defaultRotation":45}]})",
       "Exception: devices[0] (id 1): Device default rotation must be 0, 90, 180 or 270 degrees.",
       {}},
      {R"({"devices":[{"id":1,"defaultRotation":"359.5deg"}]})",
       "Exception: devices[0] (id 1): Device default rotation must be 0, 90, 180 or 270 degrees.",
       {}},
      {R"({"devices":[{"id":1,"defaultRotation":"-0.6deg"}]})",
       "Exception: devices[0] (id 1): Device default rotation must be 0, 90, 180 or 270 degrees.",
       {}},
      {R"({"devices":[{"id":1,"maxCutDepth":{"enabled":true,"limit":0}}]})",
       "Exception: devices[0] (id 1): Device max cut depth must be greater than zero!",
       {}},
      {R"({"devices":[{"id":1,"maxCutLengthByLength":{"enabled":true,"limit":0}}]})",
       "Exception: devices[0] (id 1): Device max cut length by sheet length must be greater than zero!",
       {}},
      {R"({"devices":[{"id":1,"maxCutLengthByWidth":{"enabled":true,"limit":0}}]})",
       "Exception: devices[0] (id 1): Device max cut length by sheet width must be greater than zero!",
       {}},
      // Under strip cutting the limits are off, whatever the flags say.
      {R"({"devices":[{"id":1,"stripCutting":"byWidth","maxCutLengthByLength":{"enabled":true,"limit":0}}]})",
       "ok",
       {1}},
      {R"({"devices":[{"id":1,"maxCutDepth":{"enabled":true}}]})", "ok", {1}},
      {R"({"devices":[{"id":5,"algorithmData":[]}]})",
       "Exception: devices[0] (id 5): device 5: algorithmData must be a JSON object, got TJSONArray.",
       {}},
      {R"({"devices":[{"id":5,"algorithmData":"x"}]})",
       "Exception: devices[0] (id 5): device 5: algorithmData must be a JSON object, got TJSONString.",
       {}},
      {R"({"devices":[{"id":5,"algorithmData":1}]})",
       "Exception: devices[0] (id 5): device 5: algorithmData must be a JSON object, got TJSONNumber.",
       {}},
      {R"({"devices":[{"id":5,"algorithmData":true}]})",
       "Exception: devices[0] (id 5): device 5: algorithmData must be a JSON object, got TJSONTrue.",
       {}},
      {R"({"devices":[{"id":5,"algorithmData":false}]})",
       "Exception: devices[0] (id 5): device 5: algorithmData must be a JSON object, got TJSONFalse.",
       {}},
      {R"({"devices":[{"id":5,"algorithmData":null}]})",
       "Exception: devices[0] (id 5): device 5: algorithmData must be a JSON object, got TJSONNull.",
       {}},
      // The third device fails; the first two stay and nothing after it is read.
      {R"({"devices":[{"id":1},{"id":2},{"id":3,"maxStripeWidth":"abc"},{"id":4}]})",
       "EConvertError: devices[2] (id 3): maxStripeWidth: invalid length value.",
       {1, 2}},
      {R"({"devices":[{"id":12},{"id":13,"title":"refused"},{"id":14}]})",
       "EArgumentException: devices[1] (id 13): device 13: refused by the validator.",
       {12}},
  };
  // Needed by the last case, where id 13 must be refused by the validator and not by the loader's
  // own checks.
  Calls().theArmed = true;
  for (const TCase& lCase : lCases) {
    // A repository of its own for each case, since id 1 recurs throughout the table and theKept
    // describes one document alone.
    TDevicesJson lDevices;
    const std::string lOutcome = Outcome([&] { lDevices.Load(TKvJsonText::Parse(lCase.theDocument), false); });
    EXPECT_EQ(lOutcome, lCase.theOutcome) << lCase.theDocument;
    // Collected by hand because the fixture's Ids() reads theDevices, not this local repository.
    std::vector<int64_t> lIds;
    for (int32_t i = 0; i < lDevices.GetCount(); ++i) lIds.push_back(lDevices.GetItems(i)->GetId());
    EXPECT_EQ(lIds, lCase.theKept) << lCase.theDocument;
    // The flag follows the additions, not the outcome: two devices with id 7 fail but leave one
    // device and a set flag, while an empty array succeeds and leaves it clear.
    EXPECT_EQ(lDevices.GetChanged(), !lCase.theKept.empty()) << lCase.theDocument;
  }
}

// The first device sets nearly each key to something other than its created value, so a key that
// is not read shows up. The second covers the older or alternative spellings and the values left
// alone.
TEST_F(DevicesJsonTest, EveryKeyIsReadInTheDocumentsUnits) {
  ASSERT_EQ(Load(R"({"defaultUnits":{"length":"cm","angle":"deg"},"devices":[
      {"id":3,"title":"Saw","driver":"drv","defaultRotation":89.7,"defaultMirror":true,"materialKind":"1d",
       "slants":{"supported":true,"leftMeasurement":"fromLeft","rightMeasurement":"fromRight"},
       "canCutAnyShapes":true,"canCrossCuts":true,"fullCutsOnly":false,"stripCutting":"byWidth","stripCuts":true,
       "maxStripeWidth":"500mm","minCutWidth":4,"minCutDistance":0.5,"minEdgeDistance":{"left":1,"bottom":"3mm"},
       "edgingCuts":"verticalFirst","originEdgingCuts":"twoFullCuts","firstCutDirection":"vertical",
       "maxCutDepth":{"enabled":true,"limit":7,"includeEdging":true},
       "maxCutLengthByLength":{"enabled":true,"limit":300},"maxCutLengthByWidth":{"enabled":false,"limit":200},
       "costs":{"cutCostPerMeter":1.5,"reuseCost":2,"utilizationCostPerKg":3,"segmentShiftCost":4,
                "segmentRotationCost":5},
       "customData":{"a/b":[1,"x"]},"algorithmData":{"ostra":{"m":12}}},
      {"id":10,"stripCuts":true,"minCutSize":2,"minCutWidth":9,"defaultRotation":"270deg"}]})"),
            "ok");
  ASSERT_EQ(Ids(), (std::vector<int64_t>{3, 10}));
  const IDevice& lD = *theDevices.GetById(3);
  EXPECT_EQ(lD.GetTitle(), "Saw");
  EXPECT_EQ(lD.GetDriver(), "drv");
  // 89.7 degrees is rounded to 90 before the check for 0, 90, 180 or 270, so small deviations in
  // the input are accepted.
  EXPECT_EQ(lD.GetDefaultRotation(), 90);
  // The document holds a plain boolean, while the device stores a set of mirror bits; true becomes
  // the horizontal bit.
  EXPECT_EQ(lD.GetDefaultMirror(), MirrorBit(mHorizontal));
  EXPECT_EQ(lD.GetMaterialKind(), mk1D);
  EXPECT_TRUE(lD.GetCanCutSlants());
  EXPECT_EQ(lD.GetLeftSlantMeasurement(), smFromLeft);
  EXPECT_EQ(lD.GetRightSlantMeasurement(), smFromRight);
  EXPECT_TRUE(lD.GetCanCutAnyShapes());
  EXPECT_TRUE(lD.GetCanCrossCuts());
  EXPECT_FALSE(lD.GetFullCutsOnly());
  EXPECT_EQ(lD.GetStripCuts(), scByWidth);  // "stripCutting" wins over "stripCuts"
  // The unit in the string beats the document's cm: 500 mm at 100 per millimetre is 50000, where
  // 500 cm would give 500000.
  EXPECT_EQ(lD.GetMaxStripeWidth(), 50000);
  EXPECT_EQ(lD.GetMinCutSize(), 4000u);  // "minCutWidth" in centimetres
  EXPECT_EQ(lD.GetMinCutDistance(), 500u);
  const IRectangle& lEdge = *lD.GetMinEdgeDistance();
  // Left maps to west and bottom to south. The bare 1 is read in cm as 1000, "3mm" gives 300, and
  // the two sides that are not named stay at -1.
  EXPECT_EQ(lEdge.GetWest(), 1000);
  EXPECT_EQ(lEdge.GetEast(), -1);
  EXPECT_EQ(lEdge.GetNorth(), -1);
  EXPECT_EQ(lEdge.GetSouth(), 300);
  EXPECT_EQ(lD.GetEdgingCuts(), ecVerticalFirst);
  EXPECT_EQ(lD.GetOriginEdgingCuts(), oecTwoFullCuts);
  EXPECT_EQ(lD.GetFirstCutDirection(), cdVertical);
  EXPECT_TRUE(lD.GetMaxCutDepthOn());
  // A plain number and not a length, so the document's cm doesn't scale it: 7 stays 7, while the
  // 300 of the length limit below becomes 300000.
  EXPECT_EQ(lD.GetMaxCutDepth(), 7u);
  EXPECT_FALSE(lD.GetMaxCutDepthIncludeSheetEdging());  // reads false under strip cutting
  EXPECT_EQ(lD.GetMaxCutLengthByLength(), 300000u);
  // The limit is stored even though its "enabled" is false; the flag and the value are read
  // independently.
  EXPECT_EQ(lD.GetMaxCutLengthByWidth(), 200000u);
  EXPECT_DOUBLE_EQ(lD.GetCutCostPerMeter(), 1.5);
  EXPECT_DOUBLE_EQ(lD.GetReuseCost(), 2);
  EXPECT_DOUBLE_EQ(lD.GetUtilizationCost(), 3);
  EXPECT_DOUBLE_EQ(lD.GetSegmentShiftCost(), 4);
  EXPECT_DOUBLE_EQ(lD.GetSegmentRotationCost(), 5);
  // Custom data is kept as compact JSON text in which a slash is written as \/, so a comparison
  // with the text of the document would fail.
  EXPECT_EQ(lD.GetCustomData(), R"({"a\/b":[1,"x"]})");
  EXPECT_EQ(lD.GetAlgorithmData()->GetData(), R"({"ostra":{"m":12}})");
  EXPECT_EQ(lD.GetAlgorithmData()->GetUnits().Length, luCentimeters);
  // The stored text keeps the bare 12. The conversion happens on reading, with the units saved
  // beside the data: 12 cm is 12000.
  EXPECT_EQ(lD.GetAlgorithmData()->GetLength("ostra.m", 0), 12000);

  const IDevice& lOther = *theDevices.GetById(10);
  // With no "stripCutting" in the entry the boolean "stripCuts" is used, and true stands for
  // strips by length.
  EXPECT_EQ(lOther.GetStripCuts(), scByLength);
  EXPECT_EQ(lOther.GetMinCutSize(), 2000u);  // "minCutWidth" is not read beside "minCutSize"
  EXPECT_EQ(lOther.GetDefaultRotation(), 270);
  EXPECT_EQ(lOther.GetMinEdgeDistance()->GetNorth(), -1);
  EXPECT_EQ(lOther.GetAlgorithmData()->GetData(), "");
  // The document names cm and degrees, but its units are recorded together with algorithm data; a
  // device without such data reports the default ones.
  EXPECT_EQ(lOther.GetAlgorithmData()->GetUnits(), KvDefaultUnits);

  // Devices created later get ids above every loaded one: the counter (from 10000000000) moves past a larger id.
  const auto lNew = theDevices.CreateDevice();
  theDevices.Add(lNew);
  // The loaded ids 3 and 10 lie below the counter's start, so they don't move it and the first
  // created device gets the start value itself.
  EXPECT_EQ(lNew->GetId(), 10000000000);
  ASSERT_EQ(Load(R"({"devices":[{"id":20000000000}]})"), "ok");
  const auto lNext = theDevices.CreateDevice();
  theDevices.Add(lNext);
  EXPECT_EQ(lNext->GetId(), 20000000001);
}

// Guards the values a device has when its entry holds nothing but an id. Documents rely on them,
// so changing one changes how existing input is read.
TEST_F(DevicesJsonTest, AbsentKeysKeepTheCreatedValues) {
  ASSERT_EQ(Load(R"({"devices":[{"id":1}]})"), "ok");
  const IDevice& lD = *theDevices.GetById(1);
  EXPECT_EQ(lD.GetMaterialKind(), mk2D);
  EXPECT_EQ(lD.GetLeftSlantMeasurement(), smFromMiddleToRight);
  EXPECT_EQ(lD.GetRightSlantMeasurement(), smFromMiddleToLeft);
  EXPECT_TRUE(lD.GetFullCutsOnly());
  EXPECT_EQ(lD.GetStripCuts(), scNone);
  // At 100 per millimetre this is 1200 mm, and the length limit of 1000000 below is 10000 mm.
  EXPECT_EQ(lD.GetMaxStripeWidth(), 120000);
  EXPECT_EQ(lD.GetMaxCutDepth(), 100u);
  EXPECT_EQ(lD.GetMaxCutLengthByLength(), 1000000u);
  EXPECT_EQ(lD.GetDefaultRotation(), 0);
  EXPECT_EQ(lD.GetDefaultMirror(), 0);
  // -1 marks a side for which no distance was given, which keeps it apart from an explicit
  // distance of 0.
  for (const int32_t lSide : {lD.GetMinEdgeDistance()->GetWest(), lD.GetMinEdgeDistance()->GetEast(),
                              lD.GetMinEdgeDistance()->GetNorth(), lD.GetMinEdgeDistance()->GetSouth()})
    EXPECT_EQ(lSide, -1);
}

TEST_F(DevicesJsonTest, TheValidatorsSeeEveryDeviceWithItsEntryAndTheUnits) {
  Calls().theArmed = true;
  ASSERT_EQ(Load(R"({"defaultUnits":{"length":"in"},"devices":[{"id":1,"title":"a"},{"id":2,"title":"b"}]})"), "ok");
  EXPECT_EQ(Calls().theIds, (std::vector<int64_t>{1, 2}));
  // The title comes from the JSON entry passed along with the device, so "b" shows that the second
  // call got the second entry and not the whole document.
  EXPECT_EQ(Calls().theEntryTitle, "b");
  EXPECT_EQ(Calls().theUnits.Length, luInches);
}

TEST_F(DevicesJsonTest, TriggerCbDecidesWhetherAdditionsFireOnAdd) {
  int lAdded = 0;
  const auto lHandler =
      std::make_shared<TDeviceAddedHandler>([&](IKvObject*, const std::shared_ptr<IDevice>&, int32_t) { ++lAdded; });
  // Attached before both loads, so the difference between them comes from the flag alone.
  theDevices.GetOnAdd().Add(lHandler);
  ASSERT_EQ(Load(R"({"devices":[{"id":1},{"id":2}]})", false), "ok");
  EXPECT_EQ(lAdded, 0);
  // Uses id 3 because devices 1 and 2 are still held; a repeated id would fail before the event
  // could be counted.
  ASSERT_EQ(Load(R"({"devices":[{"id":3}]})", true), "ok");
  EXPECT_EQ(lAdded, 1);
  // The handler refers to the local lAdded, while theDevices lives on until the fixture is
  // destroyed, so it is detached while the counter still exists.
  theDevices.GetOnAdd().Remove(lHandler);
}

// Covers the two ways a device can part from its repository: Clear while the repository lives, and
// destruction of the repository with the device still inside.
TEST_F(DevicesJsonTest, ChangedIsSetByAdditionsAndHandlersLeaveWithTheDevices) {
  EXPECT_FALSE(theDevices.GetChanged());
  const auto lAdded = theDevices.CreateDevice();
  theDevices.Add(lAdded);
  EXPECT_TRUE(theDevices.GetChanged());

  // Declared outside the block so that both devices outlive the repository created in it.
  std::shared_ptr<IDevice> lRemoved;
  std::shared_ptr<IDevice> lOutlived;
  {
    TDevicesJson lDevices;
    ASSERT_EQ(Outcome([&] { lDevices.Load(TKvJsonText::Parse(R"({"devices":[{"id":1},{"id":2}]})"), false); }), "ok");
    lRemoved = lDevices.GetById(1);
    lOutlived = lDevices.GetById(2);
    lDevices.Clear();
    EXPECT_EQ(lDevices.GetCount(), 0);
    // Put back after Clear so that this device is still held when the repository is destroyed;
    // lRemoved has left already.
    lDevices.Add(lOutlived);
  }
  // Neither device reports to the repository any more: changing them must not touch it.
  lRemoved->SetTitle("after removal");
  // A change handler left behind by the destroyed repository would be called here on a dead
  // object.
  lOutlived->SetTitle("after the repository");
  EXPECT_EQ(lOutlived->GetTitle(), "after the repository");
}

class DevicesJsonFileTest : public DevicesJsonTest {
 protected:
  // Writes the bytes unchanged, replacing an existing file of that name. The temporary stream
  // closes the file before the path is returned, so a load can follow directly.
  std::string Write(const std::string& aName, const std::string& aText) {
    const std::string lPath = (theDir / aName).string();
    std::ofstream(lPath, std::ios::binary) << aText;
    return lPath;
  }
  std::string LoadFile(const std::string& aPath) {
    return Outcome([&] { theDevices.Load(aPath, false); });
  }

  // A folder of its own for each test: tests run side by side in processes that may share addresses.
  TTempDir theTemp;
  // Initialized from theTemp, so it has to stay declared after it: members are initialized in the
  // order of declaration.
  std::filesystem::path theDir = theTemp.Dir();
};

TEST_F(DevicesJsonFileTest, FilesAreReadWholeAndRefusedWithTheirPath) {
  // The text begins with the three bytes of a UTF-8 byte order mark, which the file loader has to
  // skip before parsing.
  const std::string lGood = Write("good.json", "\xEF\xBB\xBF{\"devices\":[{\"id\":1}]}");
  ASSERT_EQ(LoadFile(lGood), "ok");
  EXPECT_EQ(theDevices.GetFilePath(), lGood);
  EXPECT_EQ(Ids(), (std::vector<int64_t>{1}));

  // A missing file fails and keeps what is loaded; the path is still remembered.
  const std::string lMissing = (theDir / "missing.json").string();
  EXPECT_EQ(LoadFile(lMissing), "EFOpenError: Input file \"" + lMissing + "\" does not exist!");
  EXPECT_EQ(theDevices.GetFilePath(), lMissing);
  EXPECT_EQ(Ids(), (std::vector<int64_t>{1}));

  // Valid JSON whose root is not an object: the parser accepts it and the loader refuses it, hence
  // a message without the path.
  EXPECT_EQ(LoadFile(Write("array.json", "[1]")), "Exception: Wrong format!");
  const std::string lBroken = Write("broken.json", "{\"devices\":[");
  // rfind with start position 0 can match at the beginning only, which makes this a test for a
  // prefix. The parser's own explanation after the path is left open.
  EXPECT_EQ(LoadFile(lBroken).rfind("EConvertError: Input file \"" + lBroken + "\": ", 0), 0u) << LoadFile(lBroken);
  // A directory exists, so it gets past the check for a missing file and fails on opening, with a
  // different message.
  EXPECT_EQ(LoadFile(theDir.string()).rfind("EFOpenError: Cannot open file \"" + theDir.string() + "\".", 0), 0u);
  EXPECT_EQ(Ids(), (std::vector<int64_t>{1}));
}

// Reload replaces the contents inside one update bracket, so listeners hear of a single change
// however many devices leave and arrive.
TEST_F(DevicesJsonFileTest, ReloadReadsTheFileAgainInsideOneBracket) {
  const std::string lPath = Write("input.json", R"({"devices":[{"id":1},{"id":2}]})");
  ASSERT_EQ(LoadFile(lPath), "ok");
  theDevices.GetItems(0)->SetTitle("edited");
  Write("input.json", R"({"devices":[{"id":5}]})");
  // Attached after the title was edited, so the edit is not counted and what Take returns comes
  // from Reload.
  KvModelTest::TChangeCounter lChanges(theDevices.GetOnChange());
  ASSERT_EQ(Outcome([&] { theDevices.Reload(); }), "ok");
  EXPECT_EQ(Ids(), (std::vector<int64_t>{5}));
  EXPECT_EQ(lChanges.Take(), 1);

  // A failing reload still closes the bracket.
  Write("input.json", R"({"devices":[{"id":6},{"id":0}]})");
  // Device 6 is added before the entry with id 0 fails. The former device 5 is not restored, since
  // the list was emptied first.
  EXPECT_EQ(Outcome([&] { theDevices.Reload(); }), "Exception: devices[1] (id 0): Device ID must be larger than zero!");
  EXPECT_FALSE(theDevices.IsUpdating());
  EXPECT_EQ(Ids(), (std::vector<int64_t>{6}));
  // One change again, for the failed reload alone: Take starts a new count each time it is read.
  EXPECT_EQ(lChanges.Take(), 1);
}

}  // namespace
