/*
 * Exercises how a format derives its sizes, priority, outlines and change events from its own
 * values and from the material, project, shape and banding attached to it. Most tests build
 * objects with the small helpers at the top, attach a change counter once the setup is done, make
 * one change, then compare both a getter and the number of events. Take hands out the events
 * counted since the last Take, so each step is judged on its own. Rotations come in two units:
 * SetRotation works in tenths of a degree (900 swaps the sides), while GetShapePath takes radians.
 * The global configuration is process-wide state, so the one test that installs it does so in
 * short blocks that remove it again.
 */
#include "Model/Objects/uFormat.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Interfaces/Objects/uIBanding.h"
#include "Interfaces/Objects/uIShape.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Model/Objects/uBand.h"
#include "Model/Objects/uDevice.h"
#include "Model/Objects/uMaterial.h"
#include "Model/Objects/uProject.h"
#include "Settings/uKvGlobalConfig.h"
#include "Settings/uTryConfigs.h"
#include "Shapes/uKvRectangleShape.h"
#include "support/KvModelTestSupport.h"
#include "uZrBinaryStream.h"
#include "uZrPathData.h"

using KvModelTest::HandlerCount;
using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;
using KvModelTest::TIdChange;
using KvModelTest::TIdChangeRecorder;

namespace {

// A shape standing in for the shape classes: a rectangle outline grown by surplus minus margin (gross: grown
// further by each edge's band thickness, edges left, top, right, bottom), or a fixed outline. Counts the
// outlines it builds; safe to ask from several threads.
class TShapeDouble : public IShape {
 public:
  explicit TShapeDouble(TShapeType aType, std::string aOutline = {})
      : theType(aType), theOutline(std::move(aOutline)) {}

  TShapeType GetShapeType() const override { return theType; }
  std::string SaveToString(TLengthUnits, TAngleUnits) const override { return "{}"; }
  bool LoadFromString(const std::string&, TLengthUnits, TAngleUnits) override { return false; }
  std::string GetNetPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) override {
    // The net outline passes zero for all four bands, so with surplus 5 and margin 2 each side
    // moves out by 3 whatever bands the edges carry.
    return Outline(aLength, aWidth, aSurplus - aMargin, {0, 0, 0, 0});
  }
  std::string GetGrossPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) override {
    std::array<int32_t, 4> lGrowth{};
    // An edge without a band adds nothing. The cast makes the thickness signed, because Outline
    // subtracts it on the left and top.
    for (int32_t i = 0; i < 4; ++i) lGrowth[i] = theBands[i] ? static_cast<int32_t>(theBands[i]->GetThickness()) : 0;
    return Outline(aLength, aWidth, aSurplus - aMargin, lGrowth);
  }
  int32_t GetEdgeCount() const override { return 4; }
  void GetEdgeInfo(int32_t, std::string&, std::string&, bool&) const override {}
  std::shared_ptr<IBand> GetEdgeBandByIndex(int32_t aIndex) const override { return theBands.at(aIndex); }
  // Compares pointers, not contents: setting the same band object again stays silent, while a
  // different object of equal thickness fires. An index outside 0 to 3 throws from at() before
  // anything changes.
  void SetEdgeBandByIndex(int32_t aIndex, const std::shared_ptr<IBand>& aBand) override {
    if (theBands.at(aIndex) == aBand) return;
    theBands.at(aIndex) = aBand;
    theOnChange.Invoke(this);
  }
  std::shared_ptr<IBand> GetEdgeBandByName(const std::string&) const override {
    throw Exception("Unknown shape edge!");
  }
  void SetEdgeBandByName(const std::string&, const std::shared_ptr<IBand>&) override {
    throw Exception("Unknown shape edge!");
  }
  int32_t GetParamCount() const override { return 0; }
  void GetParamInfo(int32_t, std::string&, std::string&, TShapeParamKind&, bool&) const override {}
  int32_t GetParamByIndex(int32_t) const override { return 0; }
  void SetParamByIndex(int32_t, int32_t) override {}
  int32_t GetParamByName(const std::string&) const override { throw Exception("Unknown shape parameter!"); }
  void SetParamByName(const std::string&, int32_t) override { throw Exception("Unknown shape parameter!"); }
  bool IsSame(const std::shared_ptr<IShape>&) const override { return false; }
  INotifyEvent& GetOnChange() override { return theOnChange; }

  // A parameter change as the shape classes report it.
  void Touch() { theOnChange.Invoke(this); }
  int OutlineCalls() const { return theOutlineCalls.load(); }

 private:
  // Each side moves out by aGrow plus its own band, so a negative aGrow shrinks the outline. For
  // 1000 x 500 with aGrow 3 and bands {10, 0, 0, 0} the corners run from -13,-3 to 1003,503. The
  // call is counted before the fixed outline is returned, so fixed outlines count too.
  std::string Outline(int32_t aLength, int32_t aWidth, int32_t aGrow, const std::array<int32_t, 4>& aBands) {
    ++theOutlineCalls;
    if (!theOutline.empty()) return theOutline;
    const int32_t lLeft = -aGrow - aBands[0], lTop = -aGrow - aBands[1];
    const int32_t lRight = aLength + aGrow + aBands[2], lBottom = aWidth + aGrow + aBands[3];
    return fmt::format("M{},{} L{},{} L{},{} L{},{} Z", lLeft, lTop, lRight, lTop, lRight, lBottom, lLeft, lBottom);
  }

  TShapeType theType;
  std::string theOutline;
  std::array<std::shared_ptr<IBand>, 4> theBands;
  // Atomic because the threaded test asks one shape for outlines from eight threads; a plain int
  // would itself be a data race there.
  std::atomic<int> theOutlineCalls{0};
  TNotifyEvent theOnChange;
};

// The smallest configuration; installed as the process's for its lifetime.
class TTestConfig : public TKvGlobalConfig {
 public:
  // The argument is written after SetDefaults so that it has the last word, and the object is
  // registered only when both are done. What gets registered is a raw pointer to this object, so
  // it must not be used beyond the destructor.
  explicit TTestConfig(bool aUsingStockUpdates) {
    SetDefaults();
    GetConfig()->UsingStockUpdates = aUsingStockUpdates;
    SetKvGlobalConfig(this);
  }
  // Installs no configuration at all instead of bringing back an earlier one, so two of these must
  // not be nested: the end of the inner one would leave the outer one uninstalled.
  ~TTestConfig() override { SetKvGlobalConfig(nullptr); }
  void ReadGlobalConfig() override {}
  void WriteGlobalConfig() override {}
  void AddDefaultTryConfigs(TTryConfigs&) override {}
};

std::shared_ptr<TMaterial> Material(TMaterialKind aKind) {
  auto lMaterial = std::make_shared<TMaterial>();
  lMaterial->SetKind(aKind);
  return lMaterial;
}

std::shared_ptr<TBand> Band(uint32_t aThickness) {
  auto lBand = std::make_shared<TBand>();
  lBand->SetThickness(aThickness);
  return lBand;
}

// A piece 1000 x 500 with surplus 5 and margin 2 on a sheet material.
std::shared_ptr<TFormat> Piece(const std::shared_ptr<IMaterial>& aMaterial) {
  // Surplus and margin count at both ends of a side, which gives 1000 + 2*5 - 2*2 = 1006 by 500 +
  // 10 - 4 = 506. Those two numbers return in many expectations below, so changing a value here
  // changes them all.
  auto lFormat = std::make_shared<TFormat>();
  lFormat->SetMaterial(aMaterial);
  lFormat->SetLength(1000);
  lFormat->SetWidth(500);
  lFormat->SetSurplus(5);
  lFormat->SetMargin(2);
  return lFormat;
}

// Shifts the current time by the local offset from UTC, so the resulting date value shows local
// wall-clock time. The value counts in days: a caller adds 0.5 to get twelve hours from now.
double LocalNow() {
  const auto lNow = std::chrono::system_clock::now();
  const std::time_t lTime = std::chrono::system_clock::to_time_t(lNow);
  std::tm lLocal{};
  localtime_r(&lTime, &lLocal);
  return ZrTimePointToDateTime(lNow + std::chrono::seconds(lLocal.tm_gmtoff));
}

// Lets a test compare the extent of an outline instead of its text, which is needed once a
// rotation brings in rounded sines and cosines.
TZrRectF Bounds(const std::string& aPath) { return TZrPathData(aPath).GetBounds(); }

TEST(TFormatTest, NewFormatHasTheDocumentedDefaults) {
  TFormat lFirst;
  TFormat lSecond;
  EXPECT_LT(lFirst.GetId(), 0);
  // New formats get negative ids that count down by one. The two formats must be built back to
  // back, since a format created in between would take the expected id.
  EXPECT_EQ(lSecond.GetId(), lFirst.GetId() - 1);
  EXPECT_EQ(lFirst.GetOrnament(), AllOrnaments);
  EXPECT_EQ(lFirst.GetRotationStep(), 300);
  EXPECT_EQ(lFirst.GetWeight(), -1.0);
  EXPECT_EQ(lFirst.GetWeightModifier(), 1.0);
  EXPECT_EQ(lFirst.GetPreviewColor(), -1);
  EXPECT_EQ(lFirst.GetEffectivePriority(), 1);
  EXPECT_EQ(lFirst.GetQuantity(), 0u);
  EXPECT_EQ(lFirst.GetLength(), 0u);
  EXPECT_FALSE(lFirst.GetMirror());
  EXPECT_EQ(lFirst.GetProject(), nullptr);
  EXPECT_EQ(lFirst.GetMaterial(), nullptr);
  EXPECT_EQ(lFirst.GetShape(), nullptr);
  // Banding and algorithm data exist from the start, unlike material, project and shape, so they
  // can be used without setting them first. The assertion stops the test before the pointer is
  // followed.
  ASSERT_NE(lFirst.GetBanding(), nullptr);
  EXPECT_EQ(lFirst.GetBanding()->GetWest(), nullptr);
  ASSERT_NE(lFirst.GetAlgorithmData(), nullptr);
  EXPECT_EQ(lFirst.GetAlgorithmData()->GetData(), "");
}

TEST(TFormatTest, OwnPriorityOfANewFormatFollowsTheStockUpdatesSetting) {
  // Relies on no configuration being installed when the test begins, which holds as long as each
  // TTestConfig is gone by the end of its block.
  EXPECT_EQ(TFormat().GetPriority(), 0) << "without a configuration its defaults apply (stock updates on)";
  {
    // The block ends the life of this configuration before the next one is built, so the
    // destructor of the first cannot clear the second.
    TTestConfig lConfig(false);
    EXPECT_EQ(TFormat().GetPriority(), 1);
  }
  {
    TTestConfig lConfig(true);
    EXPECT_EQ(TFormat().GetPriority(), 0);
  }
}

// Every setter: a new value runs the change step once (OnChange with the format as sender), the same value again
// nothing.
TEST(TFormatTest, SettersFireOnceForANewValueAndNeverForTheSameValue) {
  const auto lMaterial = Material(mk2D);
  const auto lProject = std::make_shared<TProject>();
  struct TCase {
    const char* theName;
    std::function<void(TFormat&)> theSet;
  };
  // Each value has to differ from what the format holds when the case starts, otherwise the first
  // call would count no change and the case would fail.
  const std::vector<TCase> lCases = {
      {"Quantity", [](TFormat& f) { f.SetQuantity(5); }},
      {"ProcessedQuantity", [](TFormat& f) { f.SetProcessedQuantity(2); }},
      {"Length", [](TFormat& f) { f.SetLength(10); }},
      {"Width", [](TFormat& f) { f.SetWidth(20); }},
      {"Ornament", [](TFormat& f) { f.SetOrnament(OrnamentBit(oByWidth)); }},
      {"Identifier", [](TFormat& f) { f.SetIdentifier("A-1"); }},
      {"Description", [](TFormat& f) { f.SetDescription("door"); }},
      {"RotationStep", [](TFormat& f) { f.SetRotationStep(450); }},
      {"Color", [](TFormat& f) { f.SetColor("red"); }},
      {"Priority", [](TFormat& f) { f.SetPriority(10); }},
      {"Weight", [](TFormat& f) { f.SetWeight(2.5); }},
      {"WeightModifier", [](TFormat& f) { f.SetWeightModifier(0.5); }},
      {"Group", [](TFormat& f) { f.SetGroup(3); }},
      {"Order", [](TFormat& f) { f.SetOrder(4); }},
      {"SellingPrice", [](TFormat& f) { f.SetSellingPrice(1.5); }},
      {"StorageCost", [](TFormat& f) { f.SetStorageCost(0.25); }},
      {"PreviewColor", [](TFormat& f) { f.SetPreviewColor(0x00ff00); }},
      {"CustomData", [](TFormat& f) { f.SetCustomData("{\"a\":1}"); }},
      {"Surplus", [](TFormat& f) { f.SetSurplus(5); }},
      {"Margin", [](TFormat& f) { f.SetMargin(2); }},
      {"Material", [&](TFormat& f) { f.SetMaterial(lMaterial); }},
      {"Project", [&](TFormat& f) { f.SetProject(lProject); }},
      {"Shape",
       [](TFormat& f) {
         // Static so that both calls of this case hand over the same pointer. A shape built on
         // each call would be a new value the second time and fire again.
         static const auto lShape = std::make_shared<TShapeDouble>(stEllipse);
         f.SetShape(lShape);
       }},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    TFormat lFormat;
    // The own priority of a new format depends on the configuration, so it is pinned before
    // counting starts. With 1 the Priority case still has a new value in 10, and the Project case
    // does not depend on the project's priority, which is consulted only when the own one is 0.
    lFormat.SetPriority(1);
    TChangeCounter lChanges(lFormat.GetOnChange());
    lCase.theSet(lFormat);
    EXPECT_EQ(lChanges.Take(), 1);
    // The cast gives the address of the base part, the form in which the sender is compared;
    // within an object it need not equal the address of the whole.
    EXPECT_EQ(lChanges.Sender(), static_cast<IKvObject*>(&lFormat));
    lCase.theSet(lFormat);
    EXPECT_EQ(lChanges.Take(), 0);
    // The project and the static shape live longer than this format, so it lets go of both before
    // it is destroyed. This happens after the last Take, so the events it causes are not counted.
    lFormat.SetProject(nullptr);
    lFormat.SetShape(nullptr);
  }
}

TEST(TFormatTest, FailuresCarryTheirMessages) {
  const auto lOddMaterial = Material(mk2D);
  // Casts a number that the format does not accept as cutting dimensions, to reach the error
  // branch that no named value reaches. The project priority below is built the same way.
  lOddMaterial->SetCuttingDimensions(static_cast<TCuttingDimensions>(7));
  const auto lOddProject = std::make_shared<TProject>();
  lOddProject->SetPriority(static_cast<TProjectPriority>(9));
  struct TCase {
    const char* theName;
    std::function<void(TFormat&)> theCall;
    // Outcome turns what the call threw into text of the form "type: message", so a changed
    // exception type fails the case just as a changed message does.
    std::string theOutcome;
  };
  const std::vector<TCase> lCases = {
      {"GetGrinds", [](TFormat& f) { f.GetGrinds(); }, "ENotImplemented: TFormat.GetGrinds() not implemented!"},
      {"EndUpdate without BeginUpdate", [](TFormat& f) { f.EndUpdate(); }, "Exception: Something is very wrong!"},
      {"EndUpdate once too often",
       [](TFormat& f) {
         // One bracket is opened and closed correctly first, which shows that the count is back at
         // zero afterwards and that the second end is refused like one without a beginning.
         f.BeginUpdate();
         f.EndUpdate();
         f.EndUpdate();
       },
       "Exception: Something is very wrong!"},
      {"total size on odd cutting dimensions",
       [&](TFormat& f) {
         f.SetMaterial(lOddMaterial);
         f.GetTotalLength();
       },
       "Exception: Unknown cutting dimensions!"},
      {"outline on odd cutting dimensions",
       [&](TFormat& f) {
         f.SetMaterial(lOddMaterial);
         f.GetShapePath(0, false, true, false);
       },
       "Exception: Unknown cutting dimensions!"},
      {"project priority out of range",
       [&](TFormat& f) {
         // Own priority 0 makes the format look at its project; any other value would win and the
         // odd project priority would go unnoticed. The exception already comes out of SetProject,
         // without a getter being called.
         f.SetPriority(0);
         f.SetProject(lOddProject);
       },
       "Exception: Unexpected project priority!"},
      {"rotation that is not a number", [](TFormat& f) { f.GetShapePath(std::nan(""), false, false, false); },
       "EArgumentOutOfRangeException: aRotation"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    TFormat lFormat;
    EXPECT_EQ(Outcome([&] { lCase.theCall(lFormat); }), lCase.theOutcome);
  }
}

TEST(TFormatTest, LinearMaterialDecidesWidthGrainStepAndZeroTotals) {
  const auto lBar = Material(mk1D);
  lBar->SetWidth(6000);
  TFormat lFormat;
  lFormat.SetLength(1000);
  lFormat.SetWidth(123);
  lFormat.SetSurplus(5);
  lFormat.SetMargin(2);
  lFormat.SetMaterial(lBar);
  // The bar's width of 6000 hides the format's own 123. The surplus of 5 is still readable as a
  // setting, but the totals treat surplus and margin as 0, so the cutting size is exactly 1000 by
  // 6000.
  EXPECT_EQ(lFormat.GetWidth(), 6000u);
  EXPECT_EQ(lFormat.GetOrnament(), OrnamentBit(oByLength));
  EXPECT_EQ(lFormat.GetRotationStep(), 1800);
  EXPECT_EQ(lFormat.GetSurplus(), 5u);
  EXPECT_EQ(lFormat.GetTotalSurplus(), 0u);
  EXPECT_EQ(lFormat.GetTotalMargin(), 0u);
  EXPECT_EQ(lFormat.GetTotalLength(), 1000);
  EXPECT_EQ(lFormat.GetTotalWidth(), 6000);
}

TEST(TFormatTest, RotationStepOnSheetMaterialFollowsTheDevice) {
  const auto lDevice = std::make_shared<TDevice>();
  const auto lSheet = Material(mk2D);
  lSheet->SetDevice(lDevice);
  TFormat lFormat;
  // The stored step of 450 is not overwritten by the device. While the device cannot cut any
  // shapes the getter answers 900, and 450 shows again as soon as it can, without a new
  // SetRotationStep.
  lFormat.SetRotationStep(450);
  lFormat.SetMaterial(lSheet);
  lDevice->SetCanCutAnyShapes(false);
  EXPECT_EQ(lFormat.GetRotationStep(), 900);
  lDevice->SetCanCutAnyShapes(true);
  EXPECT_EQ(lFormat.GetRotationStep(), 450);
}

TEST(TFormatTest, RotationAndMirrorNeedAShape) {
  TFormat lFormat;
  TChangeCounter lChanges(lFormat.GetOnChange());
  // Without a shape both setters are ignored, with neither a stored value nor an event. Values set
  // before SetShape are therefore lost, so the shape has to come first.
  lFormat.SetRotation(900);
  lFormat.SetMirror(true);
  EXPECT_EQ(lFormat.GetRotation(), 0);
  EXPECT_FALSE(lFormat.GetMirror());
  EXPECT_EQ(lChanges.Count(), 0);

  const auto lShape = std::make_shared<TShapeDouble>(stEllipse);
  lFormat.SetShape(lShape);
  lFormat.SetRotation(900);
  lFormat.SetMirror(true);
  EXPECT_EQ(lFormat.GetRotation(), 900);
  EXPECT_TRUE(lFormat.GetMirror());
  // Removing the shape takes rotation and mirror back to 0 and false.
  lFormat.SetShape(nullptr);
  EXPECT_EQ(lFormat.GetRotation(), 0);
  EXPECT_FALSE(lFormat.GetMirror());
}

TEST(TFormatTest, PlainRectangleCuttingSizeIncludesSurplusMarginAndBands) {
  const auto lSheet = Material(mk2D);
  const auto lFormat = Piece(lSheet);
  EXPECT_EQ(lFormat->GetTotalLength(), 1006);
  EXPECT_EQ(lFormat->GetTotalWidth(), 506);
  EXPECT_EQ(lFormat->GetTotalField(), 1006 * 506);
  EXPECT_EQ(lFormat->GetRemainingQuantity(), 0u);

  // Gross cutting: the bands count only on a bandable sheet material.
  lFormat->GetBanding()->SetWest(Band(100));
  lFormat->GetBanding()->SetEast(Band(200));
  lFormat->GetBanding()->SetNorth(Band(50));
  lSheet->SetCuttingDimensions(cdGross);
  // Gross cutting is on, yet the length stays 1000, because the material is not bandable yet.
  EXPECT_EQ(lFormat->GetGrossLength(), 1000u);
  EXPECT_EQ(lFormat->GetTotalLength(), 1006);
  lSheet->SetBandable(true);
  EXPECT_EQ(lFormat->GetGrossLength(), 1300u);
  EXPECT_EQ(lFormat->GetGrossWidth(), 550u);
  EXPECT_EQ(lFormat->GetTotalLength(), 1306);
  EXPECT_EQ(lFormat->GetTotalWidth(), 556);
  EXPECT_EQ(lFormat->GetTotalField(), 1306 * 556);
}

TEST(TFormatTest, CuttingSizeFollowsEveryChangeOfTheFormatAndItsMaterial) {
  const auto lSheet = Material(mk2D);
  const auto lFormat = Piece(lSheet);
  // Reads the size before the first change, so that a value remembered from this reading would
  // show up as wrong in the lines that follow.
  ASSERT_EQ(lFormat->GetTotalLength(), 1006);
  lFormat->SetSurplus(0);
  // Only the margin is left, taken off at both ends: 1000 - 4 = 996.
  EXPECT_EQ(lFormat->GetTotalLength(), 996);
  lFormat->SetLength(2000);
  EXPECT_EQ(lFormat->GetTotalLength(), 1996);
  EXPECT_EQ(lFormat->GetTotalField(), 1996LL * 496);
  // A material turned into bars: its width and no surplus or margin.
  lSheet->SetWidth(80);
  lSheet->SetKind(mk1D);
  EXPECT_EQ(lFormat->GetTotalLength(), 2000);
  EXPECT_EQ(lFormat->GetTotalWidth(), 80);
  // Another material with gross cutting and bands.
  const auto lGross = Material(mk2D);
  lGross->SetCuttingDimensions(cdGross);
  lGross->SetBandable(true);
  // This band is set while the format is still on bar material, where it does not matter. It
  // counts when the gross, bandable material arrives: 500 + 30 - 4 = 526.
  lFormat->GetBanding()->SetSouth(Band(30));
  lFormat->SetMaterial(lGross);
  EXPECT_EQ(lFormat->GetTotalWidth(), 500 + 30 - 4);
}

TEST(TFormatTest, SurplusAndMarginFollowAMaterialThatFixesThem) {
  const auto lSheet = Material(mk2D);
  const auto lFormat = Piece(lSheet);
  TChangeCounter lChanges(lFormat->GetOnChange());
  // While the material's changes are held back, a reading adopts the material's value and reports it.
  lSheet->BeginUpdate();
  lSheet->SetSurplusEditable(false);
  lSheet->SetSurplus(3);
  ASSERT_EQ(lChanges.Count(), 0);
  EXPECT_EQ(lFormat->GetSurplus(), 3u);
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(lFormat->GetTotalSurplus(), 3u);
  // The value 3 was already adopted by the reading above, so reading the total reports nothing
  // more.
  EXPECT_EQ(lChanges.Take(), 0);
  lSheet->EndUpdate();
  // The material's held-back event now arrives and counts as one change of the format, although
  // the surplus was adopted earlier.
  EXPECT_EQ(lChanges.Take(), 1);
  lFormat->SetSurplus(7);
  EXPECT_EQ(lFormat->GetSurplus(), 3u) << "not editable";
  EXPECT_EQ(lChanges.Take(), 0);
  // Uses the fixed surplus of 3, not the refused 7: 1000 + 2*3 - 2*2 = 1002.
  EXPECT_EQ(lFormat->GetTotalLength(), 1000 + 6 - 4);

  // A material set later brings its fixed margin along.
  const auto lFixed = Material(mk2D);
  lFixed->SetMarginEditable(false);
  lFixed->SetMargin(9);
  lFormat->SetMaterial(lFixed);
  EXPECT_EQ(lFormat->GetMargin(), 9u);
  // Only the margin is fixed by the new material, so the surplus keeps the 3 adopted from the old
  // one. The width becomes 500 + 2*3 - 2*9 = 488.
  EXPECT_EQ(lFormat->GetSurplus(), 3u);
  EXPECT_EQ(lFormat->GetTotalWidth(), 500 + 6 - 18);
}

TEST(TFormatTest, EffectivePriorityFollowsTheProject) {
  const auto lProject = std::make_shared<TProject>();
  lProject->SetPriority(prpHigh);
  TFormat lFormat;
  // Own priority 0 means "take it from the project"; any other value wins over the project, as the
  // 5 further down shows.
  lFormat.SetPriority(0);
  lFormat.SetProject(lProject);
  EXPECT_EQ(lFormat.GetEffectivePriority(), 10);
  TChangeCounter lChanges(lFormat.GetOnChange());
  lProject->SetPriority(prpCritical);
  EXPECT_EQ(lFormat.GetEffectivePriority(), 100);
  EXPECT_EQ(lChanges.Take(), 1);
  // By the days left until the target date: more than 3 normal, fewer than 1 critical, else high.
  lProject->SetPriority(prpDefault);
  // The days lie well away from the limits of 1 and 3, so the moment that passes between computing
  // the target date and reading the priority cannot tip a case over: 2 is a full day from either
  // limit, and 0.5 half a day below the lower one.
  for (const auto& [lDaysLeft, lExpected] : std::vector<std::pair<double, int>>{{10, 1}, {2, 10}, {0.5, 100}}) {
    lProject->SetTargetDate(LocalNow() + lDaysLeft);
    EXPECT_EQ(lFormat.GetEffectivePriority(), lExpected) << lDaysLeft << " days left";
  }
  lFormat.SetPriority(5);
  EXPECT_EQ(lFormat.GetEffectivePriority(), 5);
  lProject->SetPriority(prpHigh);
  EXPECT_EQ(lFormat.GetEffectivePriority(), 5);
  lFormat.SetProject(nullptr);
  lFormat.SetPriority(0);
  EXPECT_EQ(lFormat.GetEffectivePriority(), 1) << "normal without a project";
}

TEST(TFormatTest, ChangesInsideABracketNotifyOnceAtTheOutermostEnd) {
  const auto lProject = std::make_shared<TProject>();
  TFormat lFormat;
  lFormat.SetProject(lProject);
  // Both counters are attached after SetProject, so the events of joining the project are not
  // counted.
  TChangeCounter lChanges(lFormat.GetOnChange());
  TChangeCounter lProjectChanges(lProject->GetOnChange());
  lFormat.BeginUpdate();
  lFormat.BeginUpdate();
  lFormat.SetQuantity(3);
  lFormat.SetLength(100);
  // The algorithm data is an object of its own, yet its change inside the format's bracket is held
  // back and merged with the two others.
  lFormat.GetAlgorithmData()->SetData("{\"ostra\":{}}");
  lFormat.EndUpdate();
  EXPECT_EQ(lChanges.Count(), 0);
  // The project's count follows the format's event, not the setter, so within a bracket it still
  // shows the state from before.
  EXPECT_EQ(lProject->GetPieceCount(), 0) << "the project hears of it with the notification";
  lFormat.EndUpdate();
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(lProjectChanges.Take(), 1);
  EXPECT_EQ(lProject->GetPieceCount(), 3);
  // An empty bracket fires nothing.
  lFormat.BeginUpdate();
  // The quantity is 3 already, so the bracket closes without a change having happened.
  lFormat.SetQuantity(3);
  lFormat.EndUpdate();
  EXPECT_EQ(lChanges.Take(), 0);
}

TEST(TFormatTest, ChangesOfItsPartsAreChangesOfTheFormat) {
  const auto lSheet = Material(mk2D);
  const auto lFormat = Piece(lSheet);
  TChangeCounter lChanges(lFormat->GetOnChange());
  lSheet->SetTitle("oak");
  EXPECT_EQ(lChanges.Take(), 1);
  lFormat->GetBanding()->SetNorth(Band(1));
  EXPECT_EQ(lChanges.Take(), 1);
  lFormat->GetAlgorithmData()->SetData("{\"ostra\":{\"m\":1}}");
  EXPECT_EQ(lChanges.Take(), 1);
  const auto lShape = std::make_shared<TShapeDouble>(stEllipse);
  lFormat->SetShape(lShape);
  EXPECT_EQ(lChanges.Take(), 1);
  lShape->Touch();
  EXPECT_EQ(lChanges.Take(), 1);
  // What it let go no longer reaches it.
  lFormat->SetShape(nullptr);
  lFormat->SetMaterial(nullptr);
  // Throws away the events caused by letting go of shape and material; only what arrives after
  // this line matters.
  lChanges.Take();
  lShape->Touch();
  lSheet->SetTitle("ash");
  EXPECT_EQ(lChanges.Take(), 0);
}

TEST(TFormatTest, IdChangeFiresOnlyTheIdEvent) {
  TFormat lFormat;
  TChangeCounter lChanges(lFormat.GetOnChange());
  TIdChangeRecorder lIds(lFormat.GetOnIdChange());
  const int64_t lOld = lFormat.GetId();
  // Setting the id it already has fires nothing, which is why one record is expected and not two.
  // The record holds the sender, the new id and the old id, in that order.
  lFormat.SetId(lOld);
  lFormat.SetId(17);
  EXPECT_EQ(lIds.Calls(), (std::vector<TIdChange>{{&lFormat, 17, lOld}}));
  EXPECT_EQ(lChanges.Count(), 0);
}

TEST(TFormatTest, OutlineOfAPlainRectangle) {
  const auto lFormat = Piece(Material(mk2D));
  // The texts are compared character by character, including the blank after Z.
  EXPECT_EQ(lFormat->GetShapePath(0, false, false, false), "M0,0 L1000,0 L1000,500 L0,500 Z ");
  // The third argument asks for the cutting outline: each side moves out by 5 - 2 = 3.
  EXPECT_EQ(lFormat->GetShapePath(0, false, true, false), "M-3,-3 L1003,-3 L1003,503 L-3,503 Z ");
  // Mirroring negates x and leaves y and the order of the points alone, so -3 becomes 3 and 1003
  // becomes -1003.
  EXPECT_EQ(lFormat->GetShapePath(0, true, true, false), "M3,-3 L-1003,-3 L-1003,503 L3,503 Z ");
  // The last argument moves the outline until its bounds start at 0,0. Here 1003 is added to x and
  // 3 to y, which takes the first point from 3,-3 to 1006,0.
  EXPECT_EQ(lFormat->GetShapePath(0, true, true, true), "M1006,0 L0,0 L0,506 L1006,506 Z ");
  // A quarter turn swaps the extents. Bounds are compared because pi/2 is not exact in a double
  // and the coordinates come out rounded.
  const TZrRectF lTurned = Bounds(lFormat->GetShapePath(std::numbers::pi / 2, false, false, true));
  EXPECT_FLOAT_EQ(lTurned.Width(), 500);
  EXPECT_FLOAT_EQ(lTurned.Height(), 1000);
}

// A bar's outline is moved so that one of its corners lies on the origin: unmirrored the bar then lies right of
// and below the origin, mirrored left of and above it.
TEST(TFormatTest, OutlineOfABarHasACornerOnTheOrigin) {
  const auto lBar = Material(mk1D);
  lBar->SetWidth(60);
  TFormat lFormat;
  lFormat.SetMaterial(lBar);
  lFormat.SetLength(1000);
  for (const bool lMirror : {false, true})
    for (const double lRotation : {0.0, std::numbers::pi}) {
      SCOPED_TRACE(fmt::format("rotation {} mirror {}", lRotation, lMirror));
      const TZrRectF lBounds = Bounds(lFormat.GetShapePath(lRotation, lMirror, false, false));
      // The expected box depends on the mirror flag alone: a half turn must land on the same place
      // as no turn. Unmirrored it spans 0 to 1000 by 0 to 60, mirrored -1000 to 0 by -60 to 0.
      const double lX = lMirror ? -1000 : 0, lY = lMirror ? -60 : 0;
      EXPECT_NEAR(lBounds.Left, lX, 1e-3);
      EXPECT_NEAR(lBounds.Top, lY, 1e-3);
      EXPECT_NEAR(lBounds.Right, lX + 1000, 1e-3);
      EXPECT_NEAR(lBounds.Bottom, lY + 60, 1e-3);
    }
  // With the last argument set, the bounds start at the origin even for a mirrored bar, which
  // would otherwise lie left of and above it.
  const TZrRectF lNormalized = Bounds(lFormat.GetShapePath(std::numbers::pi, true, false, true));
  EXPECT_FLOAT_EQ(lNormalized.Left, 0);
  EXPECT_FLOAT_EQ(lNormalized.Top, 0);
}

TEST(TFormatTest, OutlineTextsAreBuiltOncePerRequestUntilAChange) {
  const auto lShape = std::make_shared<TShapeDouble>(stEllipse);
  const auto lFormat = Piece(Material(mk2D));
  lFormat->SetShape(lShape);
  // Setting the shape may already have asked for outlines, so the test counts from here and not
  // from zero.
  const int lStart = lShape->OutlineCalls();
  const std::string lText = lFormat->GetShapePath(0.5, false, true, false);
  EXPECT_EQ(lShape->OutlineCalls(), lStart + 1);
  EXPECT_EQ(lFormat->GetShapePath(0.5, false, true, false), lText);
  EXPECT_EQ(lShape->OutlineCalls(), lStart + 1);
  // The mirror flag is part of what identifies a request, so this one needs an outline of its own.
  lFormat->GetShapePath(0.5, true, true, false);
  EXPECT_EQ(lShape->OutlineCalls(), lStart + 2);
  lFormat->SetLength(1200);
  EXPECT_NE(lFormat->GetShapePath(0.5, false, true, false), lText);
  EXPECT_EQ(lShape->OutlineCalls(), lStart + 3);
  // The shape's event alone makes the kept text obsolete, even though its outline is still the
  // same.
  lShape->Touch();
  lFormat->GetShapePath(0.5, false, true, false);
  EXPECT_EQ(lShape->OutlineCalls(), lStart + 4);
}

TEST(TFormatTest, ShapedCuttingSizeAndAreaComeFromTheOutline) {
  const auto lShape = std::make_shared<TShapeDouble>(stEllipse);
  const auto lFormat = Piece(Material(mk2D));
  lFormat->SetShape(lShape);
  EXPECT_EQ(lFormat->GetTotalLength(), 1006);
  EXPECT_EQ(lFormat->GetTotalWidth(), 506);
  EXPECT_EQ(lFormat->GetTotalField(), 1006 * 506);
  // 900 is a quarter turn, so length and width change places while the area stays 1006 * 506 =
  // 509036.
  lFormat->SetRotation(900);
  EXPECT_EQ(lFormat->GetTotalLength(), 506);
  EXPECT_EQ(lFormat->GetTotalWidth(), 1006);
  EXPECT_EQ(lFormat->GetTotalField(), 1006 * 506);
}

TEST(TFormatTest, AnyShapeGivesTheFormatItsBounds) {
  const auto lShape = std::make_shared<TShapeDouble>(stAny, "M0,0 L123.4,0 L60,56.2 Z");
  const auto lSheet = Material(mk2D);
  TFormat lFormat;
  lFormat.SetMaterial(lSheet);
  lFormat.SetLength(10);
  lFormat.SetWidth(10);
  lFormat.SetShape(lShape);
  // The bounds are rounded up to whole units, 123.4 to 124 and 56.2 to 57, and replace the 10 set
  // before. Rounding down would give a piece too small for its outline.
  EXPECT_EQ(lFormat.GetLength(), 124u);
  EXPECT_EQ(lFormat.GetWidth(), 57u);

  const auto lBar = Material(mk1D);
  lBar->SetWidth(70);
  TFormat lOnBar;
  lOnBar.SetMaterial(lBar);
  lOnBar.SetWidth(10);
  // The bar is in place before the shape, so the outline's 57 is not stored as the format's width.
  // The getter answers the bar's 70, and the own 10 reappears when the material is removed.
  lOnBar.SetShape(lShape);
  EXPECT_EQ(lOnBar.GetLength(), 124u);
  EXPECT_EQ(lOnBar.GetWidth(), 70u);
  lOnBar.SetMaterial(nullptr);
  EXPECT_EQ(lOnBar.GetWidth(), 10u) << "the own width stays on bar material";
}

TEST(TFormatTest, RectangleShapeAndBandingShareTheirBands) {
  const auto lShape = std::make_shared<TShapeDouble>(stRectangle);
  const auto lLeft = Band(1), lTop = Band(2), lRight = Band(3), lBottom = Band(4);
  // Edge indexes 0 to 3 stand for west, north, east and south of the banding. Two bands are set
  // before the shape joins the format, and the others come later, one from each side, to cover all
  // directions of the exchange.
  lShape->SetEdgeBandByIndex(0, lLeft);
  lShape->SetEdgeBandByIndex(1, lTop);
  const auto lFormat = Piece(Material(mk2D));
  TChangeCounter lChanges(lFormat->GetOnChange());
  lFormat->SetShape(lShape);
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(lFormat->GetBanding()->GetWest(), lLeft);
  EXPECT_EQ(lFormat->GetBanding()->GetNorth(), lTop);
  lFormat->GetBanding()->SetEast(lRight);
  EXPECT_EQ(lShape->GetEdgeBandByIndex(2), lRight);
  // Banding and shape both change here, yet the format reports a single event.
  EXPECT_EQ(lChanges.Take(), 1);
  lShape->SetEdgeBandByIndex(3, lBottom);
  EXPECT_EQ(lFormat->GetBanding()->GetSouth(), lBottom);
  EXPECT_EQ(lChanges.Take(), 1);
}

TEST(TFormatTest, CopyReadsThroughTheGettersAndSharesOnlyTheMaterialAndBands) {
  const auto lSheet = Material(mk2D);
  lSheet->SetColorable(true);
  const auto lBand = Band(2);
  const auto lOriginal = Piece(lSheet);
  lOriginal->SetQuantity(4);
  lOriginal->SetProcessedQuantity(1);
  lOriginal->SetIdentifier("P-1");
  lOriginal->SetDescription("shelf");
  lOriginal->SetColor("white");
  lOriginal->SetPriority(10);
  lOriginal->SetWeight(3.5);
  lOriginal->SetGroup(7);
  lOriginal->SetCustomData("{\"x\":1}");
  lOriginal->SetPreviewColor(0x123456);
  lOriginal->GetBanding()->SetWest(lBand);
  lOriginal->GetAlgorithmData()->SetData("{\"ostra\":{\"m\":12}}");
  // Attached before the copy is made, so the zero at the end covers the copying itself as well as
  // the later edits of the copy.
  TChangeCounter lOriginalChanges(lOriginal->GetOnChange());

  const auto lProject = std::make_shared<TProject>();
  TFormat lCopy(*lOriginal, lProject);
  // The copy draws a fresh id instead of taking over the original's; ids count down, so it is the
  // smaller one.
  EXPECT_LT(lCopy.GetId(), lOriginal->GetId());
  EXPECT_EQ(lCopy.GetQuantity(), 4u);
  EXPECT_EQ(lCopy.GetProcessedQuantity(), 1u);
  EXPECT_EQ(lCopy.GetIdentifier(), "P-1");
  EXPECT_EQ(lCopy.GetDescription(), "shelf");
  EXPECT_EQ(lCopy.GetColor(), "white");
  EXPECT_EQ(lCopy.GetPriority(), 10);
  EXPECT_EQ(lCopy.GetEffectivePriority(), 10);
  EXPECT_EQ(lCopy.GetWeight(), 3.5);
  EXPECT_EQ(lCopy.GetGroup(), 7);
  EXPECT_EQ(lCopy.GetCustomData(), "{\"x\":1}");
  EXPECT_EQ(lCopy.GetPreviewColor(), 0x123456);
  EXPECT_EQ(lCopy.GetTotalLength(), 1006);
  EXPECT_EQ(lCopy.GetMaterial(), lSheet);
  EXPECT_EQ(lCopy.GetProject(), lProject);
  EXPECT_EQ(lProject->GetPieceCount(), 4) << "the copy joined its project";
  // The banding is a separate object holding the same band, so removing the band from the copy
  // later leaves the original's west edge as it was.
  EXPECT_NE(lCopy.GetBanding(), lOriginal->GetBanding());
  EXPECT_EQ(lCopy.GetBanding()->GetWest(), lBand);
  EXPECT_NE(lCopy.GetAlgorithmData(), lOriginal->GetAlgorithmData());
  EXPECT_EQ(lCopy.GetAlgorithmData()->GetData(), "{\"ostra\":{\"m\":12}}");

  lCopy.SetQuantity(9);
  lCopy.GetBanding()->SetWest(nullptr);
  EXPECT_EQ(lOriginalChanges.Count(), 0);
  EXPECT_EQ(lOriginal->GetBanding()->GetWest(), lBand);
}

TEST(TFormatTest, CopyAndAssignTakeTheirOwnCopyOfTheShape) {
  const auto lBand = Band(2);
  const auto lShape = std::make_shared<TKvRectangleShape>();
  lShape->SetEdgeBandByIndex(0, lBand);
  const auto lOriginal = Piece(Material(mk2D));
  lOriginal->SetShape(lShape);
  lOriginal->SetRotation(900);
  TFormat lCopy(*lOriginal);
  TFormat lAssigned;
  // Assign fills an existing format, while the line above constructs a new one; the loop holds
  // both to the same results.
  lAssigned.Assign(*lOriginal, nullptr);
  for (const TFormat* lFormat : {&lCopy, &lAssigned}) {
    ASSERT_NE(lFormat->GetShape(), nullptr);
    EXPECT_NE(lFormat->GetShape(), lOriginal->GetShape());
    EXPECT_EQ(lFormat->GetShape()->GetShapeType(), stRectangle);
    EXPECT_EQ(lFormat->GetShape()->GetEdgeBandByIndex(0), lBand);
    EXPECT_EQ(lFormat->GetBanding()->GetWest(), lBand);
    EXPECT_EQ(lFormat->GetRotation(), 900);
    // The rotation of 900 came along, so the 1006 x 506 piece measures 506 by 1006.
    EXPECT_EQ(lFormat->GetTotalLength(), 506);
    EXPECT_EQ(lFormat->GetTotalWidth(), 1006);
  }
  // Removing the band at the copy's shape also empties the west edge of the copy's banding, which
  // shows that the two are linked to each other and no longer to the original.
  lCopy.GetShape()->SetEdgeBandByIndex(0, nullptr);
  EXPECT_EQ(lCopy.GetBanding()->GetWest(), nullptr);
  EXPECT_EQ(lShape->GetEdgeBandByIndex(0), lBand);
  EXPECT_EQ(lOriginal->GetBanding()->GetWest(), lBand);
}

TEST(TFormatTest, AssignTakesTheSettingsInOneNotificationButNotIdIdentifierOrProcessedQuantity) {
  const auto lSheet = Material(mk2D);
  const auto lSource = Piece(lSheet);
  lSource->SetQuantity(6);
  lSource->SetProcessedQuantity(2);
  lSource->SetIdentifier("S");
  lSource->SetDescription("top");
  lSource->GetBanding()->SetEast(Band(4));
  const auto lProject = std::make_shared<TProject>();

  TFormat lTarget;
  lTarget.SetIdentifier("T");
  const int64_t lId = lTarget.GetId();
  // Attached after SetIdentifier, so the one event expected below belongs to Assign, however many
  // settings it changes.
  TChangeCounter lChanges(lTarget.GetOnChange());
  lTarget.Assign(*lSource, lProject);
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(lTarget.GetId(), lId);
  EXPECT_EQ(lTarget.GetIdentifier(), "T");
  // The source has 2 processed pieces, but the target keeps its own 0; identifier and id stay its
  // own as well.
  EXPECT_EQ(lTarget.GetProcessedQuantity(), 0u);
  EXPECT_EQ(lTarget.GetQuantity(), 6u);
  EXPECT_EQ(lTarget.GetDescription(), "top");
  EXPECT_EQ(lTarget.GetMaterial(), lSheet);
  EXPECT_EQ(lTarget.GetProject(), lProject);
  EXPECT_EQ(lTarget.GetBanding()->GetEast(), lSource->GetBanding()->GetEast());
  EXPECT_EQ(lTarget.GetTotalLength(), 1006);
  EXPECT_EQ(lProject->GetPieceCount(), 6);
}

TEST(TFormatTest, FormatMaterialAndProjectAreFreedWithTheirLastOutsideReference) {
  // Weak references watch the objects without keeping them alive. The parts notify the format and
  // the format holds the parts, so an owning reference back to the format would form a cycle and
  // leave these unexpired.
  std::weak_ptr<IFormat> lFormatRef;
  std::weak_ptr<IMaterial> lMaterialRef;
  std::weak_ptr<IProject> lProjectRef;
  std::weak_ptr<IBand> lBandRef;
  std::weak_ptr<IShape> lShapeRef;
  {
    const auto lMaterial = Material(mk2D);
    const auto lProject = std::make_shared<TProject>();
    const auto lBand = Band(2);
    const auto lShape = std::make_shared<TShapeDouble>(stRectangle);
    const auto lFormat = Piece(lMaterial);
    lFormat->SetProject(lProject);
    lFormat->SetShape(lShape);
    lFormat->GetBanding()->SetWest(lBand);
    // The format copied from is a temporary that is gone after this line. The copy shares material
    // and project with lFormat, so both have to be released by two formats.
    const auto lSecond = std::make_shared<TFormat>(*Piece(lMaterial), lProject);
    lFormatRef = lFormat;
    lMaterialRef = lMaterial;
    lProjectRef = lProject;
    lBandRef = lBand;
    lShapeRef = lShape;
  }
  EXPECT_TRUE(lFormatRef.expired());
  EXPECT_TRUE(lMaterialRef.expired());
  EXPECT_TRUE(lProjectRef.expired());
  EXPECT_TRUE(lBandRef.expired());
  EXPECT_TRUE(lShapeRef.expired());
}

TEST(TFormatTest, AFormatThatGoesLeavesNoHandlerAndNoRecordBehind) {
  const auto lMaterial = Material(mk2D);
  const auto lProject = std::make_shared<TProject>();
  // The material may have handlers of its own, so the test compares with this count instead of
  // assuming zero.
  const size_t lMaterialHandlers = HandlerCount<TNotifyEvent>(lMaterial->GetOnChange());
  {
    const auto lFormat = Piece(lMaterial);
    lFormat->SetQuantity(2);
    lFormat->SetProject(lProject);
    ASSERT_EQ(lProject->GetPieceCount(), 2);
    EXPECT_EQ(HandlerCount<TNotifyEvent>(lMaterial->GetOnChange()), lMaterialHandlers + 1);
    EXPECT_EQ(HandlerCount<TNotifyEvent>(lProject->GetOnChange()), 1u);
  }
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lMaterial->GetOnChange()), lMaterialHandlers);
  EXPECT_EQ(HandlerCount<TNotifyEvent>(lProject->GetOnChange()), 0u);
  EXPECT_EQ(lProject->GetPieceCount(), 0);
  // Fires both events after the format is gone. A handler left behind would be called here on a
  // destroyed object.
  lMaterial->SetTitle("after");
  lProject->SetPriority(prpCritical);
}

// Workers read one format at once: every reader sees the same values, and the lazily filled ones are filled
// without a data race (run under ThreadSanitizer).
TEST(TFormatTest, OneFormatReadFromSeveralThreadsGivesEveryReaderTheSameValues) {
  const auto lSheet = Material(mk2D);
  lSheet->SetBandable(true);
  lSheet->SetCuttingDimensions(cdGross);
  const auto lBand = Band(10);
  // Builds a new format on each call, one to be read by the threads and one as its twin for the
  // expected values.
  const auto lShapedPiece = [&] {
    auto lFormat = Piece(lSheet);
    lFormat->SetShape(std::make_shared<TShapeDouble>(stEllipse));
    lFormat->SetRotation(450);
    lFormat->GetBanding()->SetWest(lBand);
    return lFormat;
  };
  const auto lShaped = lShapedPiece();
  const auto lPlain = Piece(lSheet);
  lPlain->GetBanding()->SetNorth(lBand);

  struct TReading {
    int32_t theLength, theWidth;
    int64_t theField;
    uint32_t theSurplus, theGross;
    std::string thePaths;
    bool operator==(const TReading&) const = default;
  };
  // Collects the lazily computed values in one go, including six outlines from three rotations
  // times two mirror states, so one comparison covers them all.
  const auto lRead = [](const IFormat& aFormat) {
    TReading lReading{aFormat.GetTotalLength(),  aFormat.GetTotalWidth(),  aFormat.GetTotalField(),
                      aFormat.GetTotalSurplus(), aFormat.GetGrossLength(), {}};
    for (const double lRotation : {0.0, 0.25, std::numbers::pi})
      for (const bool lMirror : {false, true})
        lReading.thePaths += aFormat.GetShapePath(lRotation, lMirror, true, true);
    return lReading;
  };
  // The expected values come from twins, so that the formats under test start with nothing computed.
  const TReading lShapedExpected = lRead(*lShapedPiece());
  const TReading lPlainExpected = lRead(TFormat(*lPlain));

  constexpr int cThreads = 8;
  std::atomic<int> lMismatches{0};
  // Holds the threads until all have been created, so that they meet in the first, still
  // uncomputed reading. Without it the first thread could fill everything before the others start.
  std::atomic<bool> lGo{false};
  std::vector<std::thread> lThreads;
  for (int i = 0; i < cThreads; ++i)
    lThreads.emplace_back([&] {
      while (!lGo.load()) std::this_thread::yield();
      // The first round competes for computing the values; the later ones read what is already
      // there.
      for (int lRound = 0; lRound < 20; ++lRound) {
        if (!(lRead(*lShaped) == lShapedExpected)) ++lMismatches;
        if (!(lRead(*lPlain) == lPlainExpected)) ++lMismatches;
      }
    });
  lGo = true;
  for (std::thread& lThread : lThreads) lThread.join();
  EXPECT_EQ(lMismatches.load(), 0);
}

TEST(TFormatTest, ConcurrentReadersAdoptTheMaterialsSurplusExactlyOnce) {
  const auto lSheet = Material(mk2D);
  const auto lFormat = Piece(lSheet);
  std::atomic<int> lChanges{0};
  // Kept in a variable because Remove needs the same handler object that was added.
  const auto lHandler = std::make_shared<TNotifyEventHandler>([&] { ++lChanges; });
  lFormat->GetOnChange().Add(lHandler);
  // While the material's event is held back, the readers alone can make the format adopt the 8, so
  // any event counted comes from them.
  lSheet->BeginUpdate();
  lSheet->SetSurplusEditable(false);
  lSheet->SetSurplus(8);
  std::vector<std::thread> lThreads;
  std::atomic<int> lWrong{0};
  for (int i = 0; i < 8; ++i)
    lThreads.emplace_back([&] {
      // 1000 + 2*8 - 2*2 = 1012. The total has to use the adopted surplus even if this thread is
      // the first to ask.
      if (lFormat->GetTotalLength() != 1000 + 16 - 4) ++lWrong;
      if (lFormat->GetSurplus() != 8) ++lWrong;
    });
  for (std::thread& lThread : lThreads) lThread.join();
  EXPECT_EQ(lWrong.load(), 0);
  EXPECT_EQ(lChanges.load(), 1);
  // The handler goes before the bracket ends, because the material's released event would reach
  // the format and be counted as another change.
  lFormat->GetOnChange().Remove(lHandler);
  lSheet->EndUpdate();
}

}  // namespace
