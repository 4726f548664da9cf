/*
 * Exercises TMaterial through its public interface: defaults, setter checks, change notification,
 * cloning, assignment and lifetime. Small builders supply devices and sheets, while recorders
 * attached to a material's events collect what fires, so a test acts, then takes and compares the
 * calls collected since the last take. FullMaterial and Settings work as a pair: one fills a
 * material with distinctive values, the other flattens a material into text, which lets the copy
 * and assign tests compare many settings in one expectation. Recorders must be declared after the
 * object they listen to, because their destructors still use its events.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Interfaces/Lists/uIStandardSheets.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Model/Objects/uDevice.h"
#include "Model/Objects/uMaterial.h"
#include "Model/Objects/uStandardSheet.h"
#include "support/KvModelTestSupport.h"

using KvModelTest::HandlerCount;
using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;
using KvModelTest::TIdChange;
using KvModelTest::TIdChangeRecorder;

namespace {

// Outcome reports a thrown exception as type name, colon and message, and a call that does not
// throw as "ok", so this text has to match the thrown message to the last character.
const std::string cEdgeCutsRefused =
    "EInvalidOpException: AllowEdgeCuts cannot be enabled when MinCutSize or MinCutDistance is larger than zero.";
// The getters for effective recycle sizes give this value, the largest signed 32-bit integer,
// where no limit applies; it is unsigned here to match their return type.
constexpr uint32_t cNoLimit = 2147483647;

// Both limits are in place before a material gets the device, so setting them cannot add to the
// change counts of a test. Either limit above zero makes the material refuse edge cuts.
std::shared_ptr<TDevice> Device(uint32_t aMinCutSize, uint32_t aMinCutDistance) {
  auto lDevice = std::make_shared<TDevice>();
  lDevice->SetMinCutSize(aMinCutSize);
  lDevice->SetMinCutDistance(aMinCutDistance);
  return lDevice;
}

std::shared_ptr<TStandardSheet> Sheet(const std::string& aTitle) {
  auto lSheet = std::make_shared<TStandardSheet>();
  lSheet->SetTitle(aTitle);
  return lSheet;
}

// Records a material's standard-sheet event as "title@index"; checks that the sender is the material.
class TSheetEvents {
 public:
  // The handler captures this, so the recorder must stay at one address while subscribed and must
  // not be copied or moved. Subscribing happens in the constructor body, after all members exist,
  // so an event can never reach theCalls before it is constructed.
  TSheetEvents(IStandardSheetChangeEvent& aEvent, IKvObject* aMaterial)
      : theEvent(aEvent),
        theHandler(std::make_shared<TStandardSheetChangeEventHandler>(
            [this, aMaterial](IKvObject* aSender, const std::shared_ptr<IStandardSheet>& aSheet, int32_t aIndex) {
              EXPECT_EQ(aSender, aMaterial);
              // The title is read when the event fires, so a rename is recorded under the new
              // title: renaming "b" to "b2" at index 0 gives "b2@0". A null sheet is recorded as
              // "?" instead of being dereferenced.
              std::string lCall = aSheet ? aSheet->GetTitle() : "?";
              lCall += '@';
              lCall += std::to_string(aIndex);
              theCalls.push_back(lCall);
            })) {
    theEvent.Add(theHandler);
  }
  // Without this the event would keep a handler whose captured pointer dangles. The event is held
  // by reference and must therefore still exist at this point.
  ~TSheetEvents() { theEvent.Remove(theHandler); }
  // Returns the calls and leaves the list empty, so each expectation covers just the events since
  // the previous Take.
  std::vector<std::string> Take() { return std::exchange(theCalls, {}); }

 private:
  IStandardSheetChangeEvent& theEvent;
  std::shared_ptr<IStandardSheetChangeEventHandler> theHandler;
  std::vector<std::string> theCalls;
};

TEST(TMaterialTest, NewMaterialHasTheDocumentedDefaults) {
  TMaterial lMaterial;
  EXPECT_LT(lMaterial.GetId(), 0);
  // New ids are negative and count down: if the first material got -5, the temporary gets -6.
  // Nothing else that draws an id may be created between the two, or the difference is no longer
  // one.
  EXPECT_EQ(TMaterial().GetId(), lMaterial.GetId() - 1);
  EXPECT_EQ(lMaterial.GetKind(), mkUnknown);
  EXPECT_EQ(lMaterial.GetCuttingDimensions(), cdNet);
  EXPECT_EQ(lMaterial.GetQualityLevel(), qlPrecission);
  EXPECT_TRUE(lMaterial.GetReuseWaste());
  EXPECT_TRUE(lMaterial.GetSurplusEditable());
  EXPECT_TRUE(lMaterial.GetMarginEditable());
  EXPECT_FALSE(lMaterial.GetAllowEdgeCuts());
  EXPECT_EQ(lMaterial.GetMinShorterRecycleSize(), 20000u);
  EXPECT_EQ(lMaterial.GetMinLongerRecycleSize(), 20000u);
  EXPECT_EQ(lMaterial.GetMaxShorterRecycleSize(), 0u);
  EXPECT_EQ(lMaterial.GetMaxLongerRecycleSize(), 0u);
  EXPECT_EQ(lMaterial.GetPrefShorterRecycleSize(), 60000u);
  EXPECT_EQ(lMaterial.GetPrefLongerRecycleSize(), 60000u);
  EXPECT_EQ(lMaterial.GetStackSize(), 1u);
  EXPECT_EQ(lMaterial.GetMinStackSize(), 1u);
  const auto lDistance = lMaterial.GetMinEdgeDistance();
  // The bitwise AND is -1 only if all four sides are -1, since -1 has every bit set. A single side
  // of 300 would already turn the result into 300.
  EXPECT_EQ(lDistance->GetNorth() & lDistance->GetSouth() & lDistance->GetWest() & lDistance->GetEast(), -1);
  EXPECT_EQ(lMaterial.GetDevice(), nullptr);
  EXPECT_EQ(lMaterial.GetAlgorithmData()->GetData(), "");
  EXPECT_EQ(lMaterial.GetStandardSheets()->Count(), 0);
}

TEST(TMaterialTest, EffectiveRecycleSizesFollowReuseWasteAndTheNoLimitMaximum) {
  TMaterial lMaterial;
  lMaterial.SetMinShorterRecycleSize(10000);
  lMaterial.SetMinLongerRecycleSize(15000);
  lMaterial.SetMaxShorterRecycleSize(0);
  lMaterial.SetMaxLongerRecycleSize(90000);
  lMaterial.SetPrefShorterRecycleSize(30000);
  lMaterial.SetPrefLongerRecycleSize(40000);
  // Captures by reference and reads the getters anew on each call, so the same lambda serves
  // before and after ReuseWaste is switched off. The order is min, max, preferred, each as shorter
  // then longer.
  const auto Effective = [&] {
    return std::vector<uint32_t>{
        lMaterial.GetEffectiveMinShorterRecycleSize(),  lMaterial.GetEffectiveMinLongerRecycleSize(),
        lMaterial.GetEffectiveMaxShorterRecycleSize(),  lMaterial.GetEffectiveMaxLongerRecycleSize(),
        lMaterial.GetEffectivePrefShorterRecycleSize(), lMaterial.GetEffectivePrefLongerRecycleSize()};
  };
  // Only the shorter maximum was stored as 0, so only the third value becomes cNoLimit; the longer
  // maximum of 90000 passes through unchanged.
  EXPECT_EQ(Effective(), (std::vector<uint32_t>{10000, 15000, cNoLimit, 90000, 30000, 40000}));
  lMaterial.SetReuseWaste(false);
  // The parentheses matter: they build six elements of cNoLimit, while braces would build a list
  // of the two values 6 and cNoLimit. Without waste reuse even the minimum and preferred sizes
  // give the no-limit value.
  EXPECT_EQ(Effective(), std::vector<uint32_t>(6, cNoLimit));
}

TEST(TMaterialTest, SetterChecksAndLockErrors) {
  // Each row holds an action, its expected outcome and the flag expected afterwards. The last
  // column shows that a refused call leaves the flag as it was, whether that was false or true.
  const struct {
    const char* theName;
    std::function<void(TMaterial&)> theCall;
    std::string theOutcome;
    bool theAllowEdgeCutsAfter;
  } lCases[] = {
      {"edge cuts without device", [](TMaterial& aM) { aM.SetAllowEdgeCuts(true); }, "ok", true},
      {"edge cuts, device without limits",
       [](TMaterial& aM) {
         aM.SetDevice(Device(0, 0));
         aM.SetAllowEdgeCuts(true);
       },
       "ok", true},
      {"edge cuts, device MinCutSize 5",
       [](TMaterial& aM) {
         // Attaching the limited device succeeds because the flag is still false; the exception
         // comes from the next call.
         aM.SetDevice(Device(5, 0));
         aM.SetAllowEdgeCuts(true);
       },
       cEdgeCutsRefused, false},
      {"edge cuts, device MinCutDistance 10",
       [](TMaterial& aM) {
         aM.SetDevice(Device(0, 10));
         aM.SetAllowEdgeCuts(true);
       },
       cEdgeCutsRefused, false},
      {"switching edge cuts off is always allowed",
       [](TMaterial& aM) {
         aM.SetDevice(Device(5, 5));
         aM.SetAllowEdgeCuts(false);
       },
       "ok", false},
      {"the check comes first, also when the flag is already true",
       [](TMaterial& aM) {
         // The device starts without limits so that the flag can be switched on at all. Its
         // bracket is then left open on purpose: closing it would notify the material, which would
         // clear the flag before the last call could be tested.
         const auto lDevice = Device(0, 0);
         aM.SetDevice(lDevice);
         aM.SetAllowEdgeCuts(true);
         lDevice->BeginUpdate();  // the material hears of the limit only at EndUpdate
         lDevice->SetMinCutSize(5);
         // Sets true over true. A setter that returned early on an unchanged value would give "ok"
         // here, so this row fixes the order: limit check first, comparison with the old value
         // second.
         aM.SetAllowEdgeCuts(true);
       },
       cEdgeCutsRefused, true},
      {"EndUpdate without BeginUpdate", [](TMaterial& aM) { aM.EndUpdate(); }, "Exception: Something is very wrong!",
       false},
  };
  for (const auto& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    // A new material per row keeps a device or an open bracket from leaking into the next case.
    TMaterial lMaterial;
    // Outcome catches the exception, so the loop goes on and the flag can be checked after a
    // failed call too.
    EXPECT_EQ(Outcome([&] { lCase.theCall(lMaterial); }), lCase.theOutcome);
    EXPECT_EQ(lMaterial.GetAllowEdgeCuts(), lCase.theAllowEdgeCutsAfter);
  }
}

TEST(TMaterialTest, DeviceLinkAppliesTheEdgeCutRuleAndReportsDeviceChanges) {
  TMaterial lMaterial;
  TMaterial lOther;
  // Switched on before the counters are attached, so these two changes are not counted below.
  lMaterial.SetAllowEdgeCuts(true);
  lOther.SetAllowEdgeCuts(true);
  TChangeCounter lChanges(lMaterial.GetOnChange());
  TChangeCounter lOtherChanges(lOther.GetOnChange());

  const auto lShared = Device(0, 0);
  lMaterial.SetDevice(lShared);
  lOther.SetDevice(lShared);
  lMaterial.SetDevice(lShared);  // the same object: nothing
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(lOtherChanges.Take(), 1);
  EXPECT_TRUE(lMaterial.GetAllowEdgeCuts());

  lShared->SetTitle("saw");  // any change of the device is a change of each material using it
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_TRUE(lMaterial.GetAllowEdgeCuts());
  // The new limit clears the flag in both materials, yet each reports one change, not one for the
  // device and another for the flag.
  lShared->SetMinCutDistance(1000);
  EXPECT_EQ(lChanges.Take(), 1);
  // This counter was last emptied before the rename, so it holds two changes: the title and the
  // new limit.
  EXPECT_EQ(lOtherChanges.Take(), 2);
  EXPECT_FALSE(lMaterial.GetAllowEdgeCuts());
  EXPECT_FALSE(lOther.GetAllowEdgeCuts());

  lMaterial.SetDevice(nullptr);
  EXPECT_EQ(lChanges.Take(), 1);
  // Possible again because there is no device left whose limits could forbid it. This is the first
  // of the two changes counted below; attaching the limited device is the second.
  lMaterial.SetAllowEdgeCuts(true);
  lMaterial.SetDevice(Device(5, 0));  // clears the flag within the one change of the setter
  EXPECT_FALSE(lMaterial.GetAllowEdgeCuts());
  EXPECT_EQ(lChanges.Take(), 2);
  // The material has moved to another device, so a change of the old one must no longer reach it.
  lShared->SetTitle("let go");
  EXPECT_EQ(lChanges.Count(), 0);
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lShared->GetOnChange()), 1u);  // lOther only
}

TEST(TMaterialTest, ChangesOfAllKindsFireOncePerBracketAndIdChangesNever) {
  TMaterial lMaterial;
  TChangeCounter lChanges(lMaterial.GetOnChange());
  TIdChangeRecorder lIds(lMaterial.GetOnIdChange());
  // Of these six calls four count: the repeated title and the repeated price change nothing, while
  // the edge distance and the algorithm data, being parts of the material, report through its
  // OnChange.
  lMaterial.SetTitle("Oak 19");
  lMaterial.SetTitle("Oak 19");
  lMaterial.SetPricePerSqM(12.5);
  lMaterial.SetPricePerSqM(12.5);
  lMaterial.GetMinEdgeDistance()->SetWest(500);
  lMaterial.GetAlgorithmData()->SetData(R"({"stripes":{"x":1}})");
  EXPECT_EQ(lChanges.Take(), 4);
  EXPECT_EQ(lChanges.Sender(), &lMaterial);

  const int64_t lOldId = lMaterial.GetId();
  // Opened twice to test nesting: the first EndUpdate only lowers the depth from 2 to 1 and stays
  // silent, and the second one fires a single OnChange for everything changed in between.
  lMaterial.BeginUpdate();
  lMaterial.BeginUpdate();
  lMaterial.SetKind(mk2D);
  lMaterial.SetKerf(440);
  lMaterial.SetDevice(Device(0, 0));
  lMaterial.GetMinEdgeDistance()->SetNorth(700);
  lMaterial.GetAlgorithmData()->SetData("{}");
  lMaterial.SetId(42);
  // Checked while the bracket is still open, because an id change is reported at once and is not
  // held back like OnChange. The record holds the sender, the new id and the old id.
  EXPECT_EQ(lIds.Calls(), (std::vector<TIdChange>{{&lMaterial, 42, lOldId}}));
  lMaterial.EndUpdate();
  EXPECT_EQ(lChanges.Count(), 0);
  lMaterial.EndUpdate();
  EXPECT_EQ(lChanges.Take(), 1);

  lMaterial.BeginUpdate();
  // The kerf is already 440, so the bracket closes without a real change and must not fire.
  lMaterial.SetKerf(440);
  lMaterial.EndUpdate();
  EXPECT_EQ(lChanges.Count(), 0);
}

TEST(TMaterialTest, StandardSheetEventsAreRelayedWithoutOnChange) {
  TMaterial lMaterial;
  TChangeCounter lChanges(lMaterial.GetOnChange());
  TSheetEvents lAdded(lMaterial.GetOnStandardSheetAdded(), &lMaterial);
  TSheetEvents lRemoved(lMaterial.GetOnStandardSheetRemoved(), &lMaterial);
  TSheetEvents lChanged(lMaterial.GetOnStandardSheetChanged(), &lMaterial);
  const auto lSheets = lMaterial.GetStandardSheets();
  const auto lA = Sheet("a");
  const auto lB = Sheet("b");
  lSheets->Add(lA);
  lSheets->Add(lB);
  EXPECT_EQ(lAdded.Take(), (std::vector<std::string>{"a@0", "b@1"}));
  // Sheets in a material's list are numbered from 1; the first one added now has that id.
  EXPECT_EQ(lA->GetId(), 1);

  lB->SetLength(244000);
  // The edging is an object inside the sheet, and its change arrives as a change of the sheet,
  // hence two "b@1" entries together with the new length.
  lB->GetEdging()->SetSouth(1000);
  EXPECT_EQ(lChanged.Take(), (std::vector<std::string>{"b@1", "b@1"}));

  // The removal event carries the index the sheet had before it left. After that "b" moves from
  // index 1 to 0, which the next change event must show.
  lSheets->Remove(lA);
  EXPECT_EQ(lRemoved.Take(), (std::vector<std::string>{"a@0"}));
  // A removed sheet is no longer observed, so this rename must leave no entry in lChanged.
  lA->SetTitle("gone");
  lB->SetTitle("b2");
  EXPECT_EQ(lChanged.Take(), (std::vector<std::string>{"b2@0"}));
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lA->GetOnChange()), 0u);
  EXPECT_EQ(lChanges.Count(), 0);
}

// A material whose settings differ from the defaults everywhere, with a device and two standard sheets.
std::shared_ptr<TMaterial> FullMaterial(const std::shared_ptr<IDevice>& aDevice) {
  auto lMaterial = std::make_shared<TMaterial>();
  // A positive id, so that a clone's own negative id cannot be mistaken for a copied one.
  lMaterial->SetId(7);
  lMaterial->SetTitle("Oak 19");
  lMaterial->SetKind(mk2D);
  lMaterial->SetWidth(207000);
  lMaterial->SetThickness(1900);
  lMaterial->SetHasOrnament(true);
  lMaterial->SetCanRotate(true);
  lMaterial->SetCanMirror(true);
  lMaterial->SetSurplus(100);
  lMaterial->SetSurplusEditable(false);
  lMaterial->SetMargin(50);
  lMaterial->SetMarginEditable(false);
  lMaterial->SetDefaultEdging(1000);
  lMaterial->SetCuttingDimensions(cdGross);
  lMaterial->SetBandable(true);
  lMaterial->SetGrindable(true);
  lMaterial->SetColorable(true);
  // The device must have both cut limits at zero, otherwise SetAllowEdgeCuts(true) further down
  // throws out of this helper.
  lMaterial->SetDevice(aDevice);
  lMaterial->SetAlgorithm("rectangles");
  lMaterial->SetQualityLevel(qlSpeed);
  // The six recycle sizes all differ, so a copy that swaps two of them shows up in the Settings
  // text. The prices, weights and costs below follow the same idea.
  lMaterial->SetMinShorterRecycleSize(10000);
  lMaterial->SetMinLongerRecycleSize(11000);
  lMaterial->SetMaxShorterRecycleSize(12000);
  lMaterial->SetMaxLongerRecycleSize(13000);
  lMaterial->SetPrefShorterRecycleSize(14000);
  lMaterial->SetPrefLongerRecycleSize(15000);
  lMaterial->SetKerf(440);
  lMaterial->GetMinEdgeDistance()->SetEast(300);
  lMaterial->SetAllowEdgeCuts(true);
  lMaterial->SetRecycleEdgingOn(true);
  lMaterial->SetRecycleEdging(200);
  lMaterial->SetStackCutting(true);
  lMaterial->SetStackSize(4);
  lMaterial->SetAllowPartialStack(true);
  lMaterial->SetMinStackSize(2);
  lMaterial->SetPricePerSqM(1.5);
  lMaterial->SetWeightOfSqM(2.5);
  lMaterial->SetPricePerMeter(3.5);
  lMaterial->SetWeightOfMeter(4.5);
  lMaterial->SetCutCostPerMeter(5.5);
  lMaterial->SetReuseCost(6.5);
  lMaterial->SetUtilizationCostPerKg(7.5);
  lMaterial->SetSegmentShiftCost(8.5);
  lMaterial->SetSegmentRotationCost(9.5);
  lMaterial->SetPriceToCostMultiplier(10.5);
  lMaterial->SetReusableWasteExpectedUsage(0.25);
  lMaterial->SetCutExcess(-20);
  lMaterial->SetCutShiftTotalLimit(3);
  lMaterial->SetCutShiftHorzLimit(2);
  lMaterial->SetCutShiftVertLimit(1);
  lMaterial->SetCustomData(R"({"erp":"A-1"})");
  lMaterial->GetAlgorithmData()->SetData(R"({"stripes":{"m":12}})");
  lMaterial->GetStandardSheets()->Add(Sheet("2800x2070"));
  lMaterial->GetStandardSheets()->Add(Sheet("4100x1300"));
  return lMaterial;
}

// Every stored setting of a material as one text, for comparing two materials.
std::string Settings(const IMaterial& aM) {
  // The id and the device are left out: a copy has its own id, and tests compare the device by
  // pointer. A setting added to TMaterial is covered by the copy tests only once it appears both
  // here and in FullMaterial.
  std::string lText =
      aM.GetTitle() + "|" + aM.GetAlgorithm() + "|" + aM.GetCustomData() + "|" + aM.GetAlgorithmData()->GetData();
  // A double holds every 32-bit integer exactly, so widths, flags and enums lose nothing by the
  // conversion. The order is fixed, which lets a mismatch be traced to its getter by position.
  const std::vector<double> lNumbers = {double(aM.GetKind()),
                                        double(aM.GetWidth()),
                                        double(aM.GetThickness()),
                                        double(aM.GetHasOrnament()),
                                        double(aM.GetCanRotate()),
                                        double(aM.GetCanMirror()),
                                        double(aM.GetSurplus()),
                                        double(aM.GetSurplusEditable()),
                                        double(aM.GetMargin()),
                                        double(aM.GetMarginEditable()),
                                        double(aM.GetDefaultEdging()),
                                        double(aM.GetCuttingDimensions()),
                                        double(aM.GetBandable()),
                                        double(aM.GetGrindable()),
                                        double(aM.GetColorable()),
                                        double(aM.GetQualityLevel()),
                                        double(aM.GetReuseWaste()),
                                        double(aM.GetMinShorterRecycleSize()),
                                        double(aM.GetMinLongerRecycleSize()),
                                        double(aM.GetMaxShorterRecycleSize()),
                                        double(aM.GetMaxLongerRecycleSize()),
                                        double(aM.GetPrefShorterRecycleSize()),
                                        double(aM.GetPrefLongerRecycleSize()),
                                        double(aM.GetKerf()),
                                        double(aM.GetMinEdgeDistance()->GetEast()),
                                        double(aM.GetAllowEdgeCuts()),
                                        double(aM.GetRecycleEdgingOn()),
                                        double(aM.GetRecycleEdging()),
                                        double(aM.GetStackCutting()),
                                        double(aM.GetStackSize()),
                                        double(aM.GetAllowPartialStack()),
                                        double(aM.GetMinStackSize()),
                                        aM.GetPricePerSqM(),
                                        aM.GetWeightOfSqM(),
                                        aM.GetPricePerMeter(),
                                        aM.GetWeightOfMeter(),
                                        aM.GetCutCostPerMeter(),
                                        aM.GetReuseCost(),
                                        aM.GetUtilizationCostPerKg(),
                                        aM.GetSegmentShiftCost(),
                                        aM.GetSegmentRotationCost(),
                                        aM.GetPriceToCostMultiplier(),
                                        aM.GetReusableWasteExpectedUsage(),
                                        double(aM.GetCutExcess()),
                                        double(aM.GetCutShiftTotalLimit()),
                                        double(aM.GetCutShiftHorzLimit()),
                                        double(aM.GetCutShiftVertLimit())};
  for (double lNumber : lNumbers) {
    lText += '|';
    // std::to_string prints six decimals, so 0.25 becomes "0.250000"; a difference too small for
    // the sixth decimal would go unnoticed.
    lText += std::to_string(lNumber);
  }
  // Sheets enter by title alone, in list order, so a missing, extra or reordered sheet changes the
  // text, but a different sheet length does not.
  const auto lSheets = aM.GetStandardSheets();
  for (int32_t lIndex = 0; lIndex < lSheets->Count(); ++lIndex) {
    lText += '|';
    lText += lSheets->Items(lIndex)->GetTitle();
  }
  return lText;
}

TEST(TMaterialTest, CopySharesTheDeviceAndCopiesOwnedPartsWithNewIdsAndNoSubscribers) {
  const auto lDevice = Device(0, 0);
  const auto lSource = FullMaterial(lDevice);
  TChangeCounter lSourceChanges(lSource->GetOnChange());
  TSheetEvents lSourceSheetChanges(lSource->GetOnStandardSheetChanged(), lSource.get());

  // Clone returns a pointer to an interface type; the static cast is valid because the object
  // cloned is a TMaterial.
  const auto lCopy = std::static_pointer_cast<TMaterial>(lSource->Clone());
  EXPECT_LT(lCopy->GetId(), 0);
  EXPECT_EQ(Settings(*lCopy), Settings(*lSource));
  EXPECT_EQ(lCopy->GetDevice(), lDevice);
  // These compare addresses, not contents: equal settings with different objects show that the
  // copy owns its parts, whereas the device above must be the very same object.
  EXPECT_NE(lCopy->GetMinEdgeDistance(), lSource->GetMinEdgeDistance());
  EXPECT_NE(lCopy->GetAlgorithmData(), lSource->GetAlgorithmData());
  EXPECT_NE(lCopy->GetStandardSheets(), lSource->GetStandardSheets());
  const auto lCopiedSheet = lCopy->GetStandardSheets()->Items(1);
  EXPECT_NE(lCopiedSheet, lSource->GetStandardSheets()->Items(1));
  // Copied sheets get new negative ids instead of taking over those of the source's sheets.
  EXPECT_LT(lCopiedSheet->GetId(), 0);

  // The copy listens to its own parts, its copied sheets and the shared device; the source hears nothing of it.
  TChangeCounter lCopyChanges(lCopy->GetOnChange());
  TSheetEvents lCopySheetChanges(lCopy->GetOnStandardSheetChanged(), lCopy.get());
  lCopy->GetMinEdgeDistance()->SetEast(1);
  lCopy->GetAlgorithmData()->SetData("{}");
  lCopiedSheet->SetTitle("changed");
  // Two changes, from the edge distance and the algorithm data. The renamed sheet is reported
  // through the sheet event instead and does not count here.
  EXPECT_EQ(lCopyChanges.Take(), 2);
  EXPECT_EQ(lCopySheetChanges.Take(), (std::vector<std::string>{"changed@1"}));
  EXPECT_EQ(lSource->GetMinEdgeDistance()->GetEast(), 300);
  EXPECT_EQ(lSource->GetAlgorithmData()->GetData(), R"({"stripes":{"m":12}})");
  EXPECT_EQ(lSourceChanges.Count(), 0);
  EXPECT_TRUE(lSourceSheetChanges.Take().empty());

  // The shared device reaches both materials: each reports one change, and the copy loses its flag
  // just as a material with a directly set device does.
  lDevice->SetMinCutSize(5);
  EXPECT_EQ(lCopyChanges.Take(), 1);
  EXPECT_FALSE(lCopy->GetAllowEdgeCuts());
  EXPECT_EQ(lSourceChanges.Take(), 1);
}

TEST(TMaterialTest, AssignTakesOverEverySettingButTheIdWithinOneChange) {
  const auto lSource = FullMaterial(Device(0, 0));
  TMaterial lTarget;
  // Added before the recorders exist, so lAdded later holds just the sheets that Assign brings in.
  lTarget.GetStandardSheets()->Add(Sheet("old"));
  const auto lOldSheet = lTarget.GetStandardSheets()->Items(0);
  const int64_t lTargetId = lTarget.GetId();
  TChangeCounter lChanges(lTarget.GetOnChange());
  TSheetEvents lAdded(lTarget.GetOnStandardSheetAdded(), &lTarget);
  TSheetEvents lRemoved(lTarget.GetOnStandardSheetRemoved(), &lTarget);
  TSheetEvents lChanged(lTarget.GetOnStandardSheetChanged(), &lTarget);

  lTarget.Assign(*lSource);
  // Dozens of setters run inside Assign, but its own update bracket folds them into one OnChange.
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(lTarget.GetId(), lTargetId);
  EXPECT_EQ(Settings(lTarget), Settings(*lSource));
  EXPECT_EQ(lRemoved.Take(), (std::vector<std::string>{"old@0"}));
  EXPECT_EQ(lAdded.Take(), (std::vector<std::string>{"2800x2070@0", "4100x1300@1"}));

  // Identical settings: no OnChange, but the list is replaced by copies again.
  lTarget.Assign(*lSource);
  EXPECT_EQ(lChanges.Count(), 0);
  EXPECT_EQ(lRemoved.Take().size(), 2u);
  EXPECT_EQ(lAdded.Take().size(), 2u);

  const auto lNewSheet = lTarget.GetStandardSheets()->Items(1);
  lNewSheet->SetTitle("t");
  lOldSheet->SetTitle("o");
  // The recorder has not been emptied since it was attached, so this also shows that neither
  // Assign raised a sheet-changed event and that the replaced sheet is no longer heard.
  EXPECT_EQ(lChanged.Take(), (std::vector<std::string>{"t@1"}));
  // Exactly one handler: replacing the list twice must not subscribe the material to a sheet more
  // than once.
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lNewSheet->GetOnChange()), 1u);
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lOldSheet->GetOnChange()), 0u);
}

TEST(TMaterialTest, FailingAssignKeepsEarlierSettingsAndReleasesTheLock) {
  // A source whose flag is still true while its device's new limit is pending inside the device's own bracket.
  const auto lDevice = Device(0, 0);
  TMaterial lSource;
  lSource.SetTitle("source");
  lSource.SetDevice(lDevice);
  lSource.SetAllowEdgeCuts(true);
  lSource.SetCustomData("late");
  lDevice->BeginUpdate();
  // The limit is already stored in the device, but its notification waits for EndUpdate, so
  // lSource still has its flag set. Assign thus copies a device with limit 5 and then fails on
  // switching the flag on.
  lDevice->SetMinCutSize(5);

  TMaterial lTarget;
  TChangeCounter lChanges(lTarget.GetOnChange());
  EXPECT_EQ(Outcome([&] { lTarget.Assign(lSource); }), cEdgeCutsRefused);
  // The three expectations pin down the order inside Assign: title and device are copied before
  // the flag and stay, while the custom data comes after it and never arrives. Nothing is rolled
  // back.
  EXPECT_EQ(lTarget.GetTitle(), "source");
  EXPECT_EQ(lTarget.GetDevice(), lDevice);
  EXPECT_EQ(lTarget.GetCustomData(), "");
  // The bracket is closed even when Assign throws, so the settings that did get through are still
  // announced, once.
  EXPECT_EQ(lChanges.Take(), 1);
  // An extra EndUpdate throws only when no bracket is open, which makes it a probe that the failed
  // Assign left no lock behind.
  EXPECT_EQ(Outcome([&] { lTarget.EndUpdate(); }), "Exception: Something is very wrong!");
  lDevice->EndUpdate();
}

TEST(TMaterialTest, AssignFromItselfChangesNothingAndKeepsTheSheets) {
  const auto lMaterial = FullMaterial(Device(0, 0));
  const std::string lBefore = Settings(*lMaterial);
  TChangeCounter lChanges(lMaterial->GetOnChange());
  // Replacing the list by copies would lose the sheets if Assign emptied the target first, since
  // source and target are the same here; their titles would then be missing from the Settings
  // text.
  lMaterial->Assign(*lMaterial);
  EXPECT_EQ(Settings(*lMaterial), lBefore);
  EXPECT_EQ(lChanges.Count(), 0);
}

TEST(TMaterialTest, MaterialWithItsSubscriptionsIsFreedWithItsLastReference) {
  const auto lDevice = Device(0, 0);
  // These pointers keep parts of the first material alive beyond it, so their handler lists can
  // still be examined once the material is gone.
  std::shared_ptr<IStandardSheet> lKeptSheet;
  std::shared_ptr<IStandardSheets> lKeptList;
  std::shared_ptr<IRectangle> lKeptDistance;
  std::weak_ptr<IMaterial> lWeak;
  std::weak_ptr<IMaterial> lWeakCopy;
  {
    const auto lMaterial = FullMaterial(lDevice);
    const auto lCopy = lMaterial->Clone();
    lWeak = lMaterial;
    lWeakCopy = lCopy;
    lKeptSheet = lMaterial->GetStandardSheets()->Items(0);
    lKeptList = lMaterial->GetStandardSheets();
    lKeptDistance = lMaterial->GetMinEdgeDistance();
    // One handler for the material and one for its clone, which subscribes to the shared device by
    // itself.
    EXPECT_EQ(HandlerCount<TNotifyEvent>(lDevice->GetOnChange()), 2u);
  }
  // Both weak pointers expire only if no handler or part holds a strong reference back to its
  // material; such a cycle would keep it alive after the block.
  EXPECT_TRUE(lWeak.expired());
  EXPECT_TRUE(lWeakCopy.expired());
  // Whatever outlives the material carries none of its handlers any more.
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lDevice->GetOnChange()), 0u);
  // The sheet still sits in the kept list, yet has no handler left, so the one counted on listed
  // sheets elsewhere belongs to the material and not to the list.
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lKeptSheet->GetOnChange()), 0u);
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lKeptDistance->GetOnChange()), 0u);
  EXPECT_EQ(HandlerCount<TStandardSheetChangeEvent>(lKeptList->GetOnAdd()), 0u);
  EXPECT_EQ(HandlerCount<TStandardSheetChangeEvent>(lKeptList->GetOnRemove()), 0u);
  // Fires the device, sheet and list events once more. No expectation follows; a handler left
  // behind would now run against a destroyed material.
  lDevice->SetMinCutSize(5);
  lKeptSheet->SetTitle("after");
  lKeptList->Add(Sheet("late"));
}

}  // namespace
