/*
 * Tests what shapes share through their base class: access by name and index, change events,
 * assigning, comparing, copying and JSON text. A probe shape supplies parameter kinds that the
 * rectangle and the linear shape lack, and its overrides can refuse a value or switch a step off.
 * The fixture puts bands 7 and 8 into a kernel data module; loading turns saved ids back into
 * those same objects, so the tests compare bands by pointer. The table ShapeClasses, indexed by
 * shape kind, is used to create shapes and to read them from text.
 */
#include "Shapes/uKvShape.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Driver/uDmNxCommon.h"
#include "Interfaces/Lists/uIBands.h"
#include "Model/Objects/uBand.h"
#include "Shapes/uKvAnyShape.h"
#include "Shapes/uKvRectangleShape.h"
#include "support/KvModelTestSupport.h"
#include "support/KvModuleTestSupport.h"
#include "support/KvShapeTestSupport.h"

using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;

namespace {

// A shape with one parameter of every kind and two edges, to reach the parts of the base that the rectangle and
// the linear shape leave out. The kind of "mode" can be made invalid.
class TProbeShape final : public TKvShape {
 public:
  TProbeShape() = default;
  // Here and in the next constructor the members below already have their start values when the
  // body runs, and virtual calls made from it reach the overrides of this class.
  explicit TProbeShape(const IShape& aOther) { Assign(aOther); }
  TProbeShape(const std::string& aString, const TDefaultUnits& aDefUnits) { LoadOrFail(aString, aDefUnits); }

  // The kind reported for "mode". A value outside the enumeration makes the base class meet a kind
  // it does not know.
  TShapeParamKind theModeKind = spkEnum;
  // While false, the two enumeration overrides pass on to the base class, which refuses to write
  // or read such a parameter. The flag is not part of the JSON text, so a probe that is to load
  // "mode" needs it set first.
  bool theEnumsByName = false;

  // A kind that belongs to another shape: ShapeClasses creates a different class for it, so the
  // tests have to make their probes directly.
  TShapeType GetShapeType() const override { return stL; }
  int32_t GetEdgeCount() const override { return 2; }
  int32_t GetParamCount() const override { return 4; }
  void GetEdgeInfo(int32_t aIndex, std::string& aName, std::string& aCaption, bool& aEnabled) const override {
    aName = aIndex == 0 ? "leftVeneerId" : "rightVeneerId";
    aCaption = aIndex == 0 ? "L" : "R";
    aEnabled = true;
  }
  void GetParamInfo(int32_t aIndex, std::string& aName, std::string& aCaption, TShapeParamKind& aKind,
                    bool& aEnabled) const override {
    static const std::array<const char*, 4> lNames{"depth", "count", "turn", "mode"};
    static const std::array<TShapeParamKind, 4> lKinds{spkLength, spkInteger, spkAngle, spkEnum};
    // at() raises for an index outside 0 to 3. A negative index turns into a huge unsigned one and
    // raises as well.
    aName = lNames.at(aIndex);
    aCaption = "";
    aKind = aIndex == 3 ? theModeKind : lKinds.at(aIndex);
    aEnabled = true;
  }
  std::string GetNetPath(int32_t, int32_t, int32_t, int32_t) override { return ""; }
  std::string GetGrossPath(int32_t, int32_t, int32_t, int32_t) override { return ""; }

 protected:
  int32_t IndexOfEdge(const std::string& aName) const override {
    // -1 marks an unknown name, which the base class turns into "Unknown shape edge!". The
    // comparison is exact, so "LeftVeneerId" is not found.
    return aName == "leftVeneerId" ? 0 : aName == "rightVeneerId" ? 1 : -1;
  }
  int32_t IndexOfParam(const std::string& aName) const override {
    if (aName == "depth") return 0;
    if (aName == "count") return 1;
    if (aName == "turn") return 2;
    if (aName == "mode") return 3;
    return -1;
  }
  std::shared_ptr<IBand> GetEdgeBand(int32_t aIndex) const override { return theBands.at(aIndex); }
  void SetEdgeBand(int32_t aIndex, const std::shared_ptr<IBand>& aBand) override { theBands.at(aIndex) = aBand; }
  int32_t GetParam(int32_t aIndex) const override { return theValues.at(aIndex); }
  void SetParam(int32_t aIndex, int32_t aValue) override {
    // Raises before anything is stored, so a refused value leaves the old one in place. During a
    // load the same refusal ends in a false result.
    if (aIndex == 0 && aValue < 0) throw Exception("Depth out of range!");
    theValues.at(aIndex) = aValue;
  }
  void SaveEnumToJson(TKvJson& aJson, int32_t aIndex, int32_t aValue, const std::string& aKey) const override {
    // The qualified name calls the base version directly; a plain call would come back to this
    // override without end.
    if (!theEnumsByName) return TKvShape::SaveEnumToJson(aJson, aIndex, aValue, aKey);
    aJson[aKey] = aValue == 0 ? "flat" : "deep";
  }
  void LoadEnumFromJson(const TKvJson& aJson, int32_t aIndex, int32_t& aValue, const std::string& aKey) override {
    if (!theEnumsByName) return TKvShape::LoadEnumFromJson(aJson, aIndex, aValue, aKey);
    // An absent key leaves aValue as it came in, and a value other than "deep" reads as 0.
    if (aJson.contains(aKey)) aValue = aJson[aKey] == "deep" ? 1 : 0;
  }

 private:
  // The empty braces set all four values to 0, so setting "depth" to 0 on a new probe is no
  // change.
  std::array<int32_t, 4> theValues{};
  std::array<std::shared_ptr<IBand>, 2> theBands;
};

using KvShapeTest::MakeBand;

// A kernel data module for the test's duration, holding bands 7 and 8; the previous module comes back after.
class ShapeTest : public KvModuleTest::TModuleTest {
 protected:
  void SetUp() override {
    TModuleTest::SetUp();
    // Both bands have to be in the list before a test loads a shape, since ids are resolved there.
    theModule.Bands()->Add(theBand7);
    theModule.Bands()->Add(theBand8);
  }

  // The test library makes a new fixture object for each test, so these are new band objects every
  // time.
  std::shared_ptr<IBand> theBand7 = MakeBand(7, 50);
  std::shared_ptr<IBand> theBand8 = MakeBand(8, 200);
};

// ---- By-name access and change detection -----------------------------------------------------------------------

TEST_F(ShapeTest, UnknownNamesRaiseTheirMessages) {
  TProbeShape lShape;
  TKvRectangleShape lRectangle;
  struct TCase {
    const char* theWhat;
    std::function<void()> theCall;
    std::string theOutcome;
  };
  // The lambdas hold references, so the shapes must outlive the table. The name lookup comes
  // before the shape's own check: a rectangle asked for "leftAngle" reports an unknown name, not
  // its message about having no parameters.
  const std::vector<TCase> lCases{
      {"get param", [&] { lShape.GetParamByName("Depth"); }, "Exception: Unknown shape parameter!"},
      {"set param", [&] { lShape.SetParamByName("width", 1); }, "Exception: Unknown shape parameter!"},
      {"rectangle param", [&] { lRectangle.GetParamByName("leftAngle"); }, "Exception: Unknown shape parameter!"},
      {"get edge", [&] { lShape.GetEdgeBandByName("topVeneerId"); }, "Exception: Unknown shape edge!"},
      {"set edge", [&] { lShape.SetEdgeBandByName("LeftVeneerId", theBand7); }, "Exception: Unknown shape edge!"},
      {"known param", [&] { lShape.SetParamByName("count", 3); }, "ok"},
      {"known edge", [&] { lRectangle.SetEdgeBandByName("bottomVeneerId", theBand7); }, "ok"},
      {"edge index past the end", [&] { lRectangle.GetEdgeBandByIndex(4); },
       "EArgumentOutOfRangeException: Edge index out of bounds (4)"},
      {"negative edge index", [&] { lRectangle.SetEdgeBandByIndex(-1, theBand7); },
       "EArgumentOutOfRangeException: Edge index out of bounds (-1)"},
  };
  for (const TCase& lCase : lCases) EXPECT_EQ(Outcome(lCase.theCall), lCase.theOutcome) << lCase.theWhat;
  // The "ok" rows must also have had their effect; "bottomVeneerId" is edge 3.
  EXPECT_EQ(lShape.GetParamByName("count"), 3);
  EXPECT_EQ(lRectangle.GetEdgeBandByIndex(3), theBand7);
}

TEST_F(ShapeTest, SettersFireOnChangeOnlyForAChangedValueWithTheShapeAsSender) {
  auto lShape = std::make_shared<TProbeShape>();
  TChangeCounter lChanges(lShape->GetOnChange());

  lShape->SetParamByName("depth", 0);
  EXPECT_EQ(lChanges.Take(), 0);
  lShape->SetParamByName("depth", 500);
  // Take returns the number of events so far and starts again from zero, so this is 1 and not a
  // running total.
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(lChanges.Sender(), static_cast<IKvObject*>(lShape.get()));
  lShape->SetParamByIndex(0, 500);
  EXPECT_EQ(lChanges.Take(), 0);

  // A rejected value keeps the old one and fires nothing.
  EXPECT_EQ(Outcome([&] { lShape->SetParamByIndex(0, -1); }), "Exception: Depth out of range!");
  EXPECT_EQ(lShape->GetParamByIndex(0), 500);
  EXPECT_EQ(lChanges.Take(), 0);

  // Bands compare by object: an equal but different band is a change.
  lShape->SetEdgeBandByName("leftVeneerId", theBand7);
  // The same edge and band as in the line before, reached by index this time, so the two calls
  // together make one event.
  lShape->SetEdgeBandByIndex(0, theBand7);
  EXPECT_EQ(lChanges.Take(), 1);
  lShape->SetEdgeBandByIndex(0, std::make_shared<TBand>(*theBand7));
  EXPECT_EQ(lChanges.Take(), 1);
  lShape->SetEdgeBandByIndex(0, nullptr);
  // Clearing an edge that is already empty is no change, so the pair of calls counts once.
  lShape->SetEdgeBandByIndex(0, nullptr);
  EXPECT_EQ(lChanges.Take(), 1);
}

// ---- Assign, IsSame, CopyShape ---------------------------------------------------------------------------------

TEST_F(ShapeTest, AssignTakesOverValuesAndSharedBandsOneEventPerChange) {
  TKvRectangleShape lSource;
  lSource.SetEdgeBandByIndex(0, theBand7);
  lSource.SetEdgeBandByIndex(2, theBand8);
  TKvRectangleShape lTarget;
  lTarget.SetEdgeBandByIndex(0, theBand7);
  lTarget.SetEdgeBandByIndex(1, theBand8);
  TChangeCounter lChanges(lTarget.GetOnChange());

  lTarget.Assign(lSource);
  EXPECT_EQ(lChanges.Take(), 2);  // edge 1 cleared, edge 2 set; edge 0 unchanged
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(lTarget.GetEdgeBandByIndex(i), lSource.GetEdgeBandByIndex(i)) << i;

  // Another kind is refused before anything changes.
  TKvAngledLinearShape lLinear(0.5, 0.0);
  TKvAnyShape lAny;
  EXPECT_EQ(Outcome([&] { lTarget.Assign(lLinear); }), "Exception: Shapes not compatible!");
  EXPECT_EQ(Outcome([&] { lLinear.Assign(lAny); }), "Exception: Shapes not compatible!");
  EXPECT_EQ(lChanges.Take(), 0);
  EXPECT_EQ(lTarget.GetEdgeBandByIndex(2), theBand8);
  EXPECT_EQ(lLinear.GetLeftAngle(), 0.5);
}

TEST_F(ShapeTest, IsSameComparesKindValuesAndBandObjects) {
  auto lShape = std::make_shared<TKvRectangleShape>();
  lShape->SetEdgeBandByIndex(1, theBand7);
  auto lSame = std::make_shared<TKvRectangleShape>();
  lSame->SetEdgeBandByIndex(1, theBand7);
  auto lOtherBandObject = std::make_shared<TKvRectangleShape>();
  // The copied band has the same values but is another object, which is enough to make the shapes
  // differ.
  lOtherBandObject->SetEdgeBandByIndex(1, std::make_shared<TBand>(*theBand7));
  auto lLinear = std::make_shared<TKvAngledLinearShape>();

  EXPECT_TRUE(lShape->IsSame(lSame));
  EXPECT_TRUE(lShape->IsSame(lShape));
  EXPECT_FALSE(lShape->IsSame(lOtherBandObject));
  EXPECT_FALSE(lShape->IsSame(nullptr));
  EXPECT_FALSE(lShape->IsSame(lLinear));
  EXPECT_FALSE(lLinear->IsSame(lShape));

  auto lProbe = std::make_shared<TProbeShape>();
  auto lProbeOther = std::make_shared<TProbeShape>();
  EXPECT_TRUE(lProbe->IsSame(lProbeOther));
  lProbeOther->SetParamByName("turn", 450);
  EXPECT_FALSE(lProbe->IsSame(lProbeOther));
}

TEST_F(ShapeTest, CopyShapeMakesAnIndependentShapeSharingTheBands) {
  EXPECT_EQ(CopyShape(nullptr), nullptr);
  // The slot for stNone is empty, so code that looks up a class by kind has to test for null
  // before using it.
  EXPECT_EQ(ShapeClasses[stNone], nullptr);

  auto lRectangle = std::make_shared<TKvRectangleShape>();
  lRectangle->SetEdgeBandByIndex(3, theBand8);
  TChangeCounter lOriginalChanges(lRectangle->GetOnChange());
  const std::shared_ptr<IShape> lCopy = CopyShape(lRectangle);
  ASSERT_NE(lCopy, nullptr);
  EXPECT_NE(lCopy.get(), lRectangle.get());
  EXPECT_EQ(lCopy->GetShapeType(), stRectangle);
  EXPECT_TRUE(lCopy->IsSame(lRectangle));
  EXPECT_EQ(lCopy->GetEdgeBandByIndex(3), theBand8);
  // Its own event and its own bands array.
  lCopy->SetEdgeBandByIndex(0, theBand7);
  EXPECT_EQ(lOriginalChanges.Count(), 0);
  EXPECT_EQ(lRectangle->GetEdgeBandByIndex(0), nullptr);

  // The linear shape passes its angles through tenths of a degree.
  auto lLinear = std::make_shared<TKvAngledLinearShape>(0.12345, -0.5);
  const auto lLinearCopy = std::dynamic_pointer_cast<ILinearShape>(CopyShape(lLinear));
  ASSERT_NE(lLinearCopy, nullptr);
  // 0.12345 rad is 70.73 tenths of a degree and rounds to 71, so the copy holds 7.1 degrees, about
  // 0.12392 rad, and not the original angle.
  EXPECT_DOUBLE_EQ(lLinearCopy->GetLeftAngle(), 71 * 0.1 * std::numbers::pi / 180);  // 7.073 degrees
  // Still the same shape, because the comparison goes by the parameters and the original's angle
  // reads as 71 tenths too.
  EXPECT_TRUE(lLinearCopy->IsSame(lLinear));

  auto lAny = std::make_shared<TKvAnyShape>();
  lAny->SetPath("M0,0 L10,0 L0,10 Z");
  const auto lAnyCopy = std::dynamic_pointer_cast<IAnyShape>(CopyShape(lAny));
  ASSERT_NE(lAnyCopy, nullptr);
  EXPECT_EQ(lAnyCopy->GetPath(), "M0,0 L10,0 L0,10 Z");
  EXPECT_TRUE(lAnyCopy->IsSame(lAny));

  // Every kind but stNone has a class that creates, copies and reads shapes of that kind.
  for (std::size_t lKind = 1; lKind < ShapeClasses.size(); ++lKind) {
    ASSERT_NE(ShapeClasses[lKind], nullptr) << lKind;
    const std::shared_ptr<IShape> lShape = ShapeClasses[lKind]->Create();
    ASSERT_NE(lShape, nullptr) << lKind;
    // Ties each slot to its index, so a class entered under the wrong kind is caught.
    EXPECT_EQ(static_cast<std::size_t>(lShape->GetShapeType()), lKind);
    const std::shared_ptr<IShape> lKindCopy = CopyShape(lShape);
    ASSERT_NE(lKindCopy, nullptr) << lKind;
    EXPECT_TRUE(lKindCopy->IsSame(lShape)) << lKind;
    const std::string lText = lShape->SaveToString(luMillimeters, auDegrees);
    // These must be the units the text was written in, as a plain number in it does not say which
    // unit it has.
    const TDefaultUnits lUnits{.Length = luMillimeters, .Angle = auDegrees};
    EXPECT_TRUE(ShapeClasses[lKind]->CreateFromString(lText, lUnits)->IsSame(lShape)) << lText;
  }
}

// ---- JSON text -------------------------------------------------------------------------------------------------

TEST_F(ShapeTest, SaveWritesEveryParameterByKindAndEveryEdgeBandId) {
  TProbeShape lShape;
  lShape.theEnumsByName = true;
  lShape.SetParamByName("depth", 1250);
  lShape.SetParamByName("count", -3);
  lShape.SetParamByName("turn", 900);
  lShape.SetParamByName("mode", 1);
  lShape.SetEdgeBandByName("rightVeneerId", theBand8);
  // Keys come in parameter order, followed by "veneers". Lengths are plain numbers, so 1250
  // hundredths of a millimetre are 12.5 in millimetres and 1.25 in centimetres. Angles are texts
  // that carry their unit: 900 tenths are 90 degrees or 1.570796 rad. A band is written as its id,
  // an edge without one as null.
  EXPECT_EQ(lShape.SaveToString(luMillimeters, auDegrees),
            R"({"depth":12.5,"count":-3,"turn":"90.000000deg","mode":"deep",)"
            R"("veneers":{"leftVeneerId":null,"rightVeneerId":8}})");
  EXPECT_EQ(lShape.SaveToString(luCentimeters, auRadians),
            R"({"depth":1.25,"count":-3,"turn":"1.570796rad","mode":"deep",)"
            R"("veneers":{"leftVeneerId":null,"rightVeneerId":8}})");

  // Without an override an enumeration parameter cannot be written or read; an unknown kind neither.
  lShape.theEnumsByName = false;
  EXPECT_EQ(Outcome([&] { lShape.SaveToString(luDefault, auDefault); }),
            "ENotImplemented: Override SaveEnumToJson() to use enums!");
  // Saving raises for an enumeration that has no override, whereas loading reports the same
  // refusal by returning false.
  EXPECT_FALSE(lShape.LoadFromString(R"({"mode":"deep"})", luDefault, auDefault));
  lShape.theModeKind = static_cast<TShapeParamKind>(7);
  EXPECT_EQ(Outcome([&] { lShape.SaveToString(luDefault, auDefault); }), "Exception: Unknown shape parameter type!");
  // Fails even though the text has no keys: the kind is examined for each parameter, whether or
  // not the text names it.
  EXPECT_FALSE(lShape.LoadFromString("{}", luDefault, auDefault));
}

TEST_F(ShapeTest, LoadReadsUnitsAbsentKeysAsZeroAndResolvesBandIds) {
  TProbeShape lShape;
  lShape.theEnumsByName = true;
  lShape.SetParamByName("count", 9);
  lShape.SetEdgeBandByIndex(1, theBand7);
  // A unit in the text wins over the one passed in, so "1.5cm" gives 1500 hundredths of a
  // millimetre although millimetres are passed. The plain 45 takes the degrees passed in. "count"
  // was 9 and edge 1 had a band, so the zero and the null checked below come from the load.
  ASSERT_TRUE(lShape.LoadFromString(R"({"depth":"1.5cm","turn":45,"mode":"deep","veneers":{"leftVeneerId":8}})",
                                    luMillimeters, auDegrees));
  EXPECT_EQ(lShape.GetParamByName("depth"), 1500);
  EXPECT_EQ(lShape.GetParamByName("count"), 0);   // absent
  EXPECT_EQ(lShape.GetParamByName("turn"), 450);  // 45 degrees in tenths
  EXPECT_EQ(lShape.GetParamByName("mode"), 1);
  EXPECT_EQ(lShape.GetEdgeBandByIndex(0), theBand8);
  EXPECT_EQ(lShape.GetEdgeBandByIndex(1), nullptr);  // absent id: no band

  // A plain angle in radians, taken to the nearest tenth of a degree.
  ASSERT_TRUE(lShape.LoadFromString(R"({"turn":0.5})", luDefault, auDefault));
  EXPECT_EQ(lShape.GetParamByName("turn"), 286);  // 28.648 degrees

  // "veneers" absent or not an object leaves the bands; an id no band has gives no band.
  ASSERT_TRUE(lShape.LoadFromString(R"({"veneers":[7]})", luDefault, auDefault));
  // Still the band from the first load: neither the text without "veneers" nor the one with a list
  // there has touched it.
  EXPECT_EQ(lShape.GetEdgeBandByIndex(0), theBand8);
  ASSERT_TRUE(lShape.LoadFromString(R"({"veneers":{"leftVeneerId":99,"rightVeneerId":7}})", luDefault, auDefault));
  // An id that no band has empties the edge and the load still succeeds, unlike an id of the wrong
  // type, which makes it fail.
  EXPECT_EQ(lShape.GetEdgeBandByIndex(0), nullptr);
  EXPECT_EQ(lShape.GetEdgeBandByIndex(1), theBand7);
}

TEST_F(ShapeTest, LoadGivesFalseForBadContentAndTheTextConstructorRaises) {
  // Apart from texts that are not JSON, the rows cover JSON that is no object, an unknown unit,
  // values of the wrong type, a value refused by SetParam, and band ids that are a text, a
  // floating-point number or too large. 7.0 fails although its value is whole, because the decimal
  // point makes it a floating-point number.
  const std::vector<std::string> lBadTexts{
      "",
      "not json",
      "[1,2]",
      "12",
      R"({"depth":"12parsecs"})",
      R"({"depth":true})",
      R"({"count":1.5})",
      R"({"depth":-100})",  // rejected by the shape
      R"({"veneers":{"leftVeneerId":"7"}})",
      R"({"veneers":{"leftVeneerId":7.0}})",
      R"({"veneers":{"rightVeneerId":18446744073709551615}})",
  };
  for (const std::string& lText : lBadTexts) {
    TProbeShape lShape;
    lShape.theEnumsByName = true;
    EXPECT_FALSE(lShape.LoadFromString(lText, luDefault, auDefault)) << lText;
    EXPECT_EQ(Outcome([&] { TProbeShape lFromText(lText, KvDefaultUnits); }),
              "Exception: Failed to load shape from string!")
        << lText;
  }

  // Values read before the failure keep their new values.
  TProbeShape lShape;
  lShape.theEnumsByName = true;
  EXPECT_FALSE(lShape.LoadFromString(R"({"depth":20,"count":"x"})", luMillimeters, auDefault));
  // Parameters are stored one by one in index order and not rolled back: 20 mm is held as 2000
  // before "count" fails. A caller that must keep the old shape on failure has to load into a
  // separate one.
  EXPECT_EQ(lShape.GetParamByName("depth"), 2000);
}

// What SaveToString writes, LoadFromString reads back, for every kind of this unit's family and every unit
// choice: edges without band included (their id is written as null).
TEST_F(ShapeTest, EveryKindLoadsBackTheTextItSaved) {
  std::vector<std::shared_ptr<TKvShape>> lShapes;
  lShapes.push_back(std::make_shared<TKvRectangleShape>());
  auto lBanded = std::make_shared<TKvRectangleShape>();
  lBanded->SetEdgeBandByIndex(0, theBand7);
  lBanded->SetEdgeBandByIndex(3, theBand8);
  lShapes.push_back(lBanded);
  auto lFullyBanded = std::make_shared<TKvRectangleShape>();
  // The bands alternate, so an id that ended up on a neighbouring edge would show.
  for (int32_t i = 0; i < 4; ++i) lFullyBanded->SetEdgeBandByIndex(i, i % 2 ? theBand7 : theBand8);
  lShapes.push_back(lFullyBanded);
  lShapes.push_back(std::make_shared<TKvAngledLinearShape>());
  auto lLinear = std::make_shared<TKvAngledLinearShape>();
  lLinear->SetParamByName("leftAngle", 450);
  lLinear->SetParamByName("rightAngle", -127);
  lShapes.push_back(lLinear);
  lShapes.push_back(std::make_shared<TKvAnyShape>());
  auto lAny = std::make_shared<TKvAnyShape>();
  lAny->SetPath("M0,0 h100 a20,20 0 0 1 20,20 v30 H0 z");
  lShapes.push_back(lAny);
  auto lProbe = std::make_shared<TProbeShape>();
  lProbe->theEnumsByName = true;
  lProbe->SetParamByName("depth", 1234);
  lProbe->SetParamByName("count", 5);
  // -179.9 degrees are about -3.139847 rad. A tenth of a degree is about 0.001745 rad, so the six
  // decimals of the radian text are enough to get the same tenth back.
  lProbe->SetParamByName("turn", -1799);
  lProbe->SetParamByName("mode", 1);
  lProbe->SetEdgeBandByIndex(1, theBand8);
  lShapes.push_back(lProbe);

  // Four length units and three angle units make twelve texts for each shape. The probe's depth of
  // 1234 is 12.34 in millimetres and 1.234 in centimetres, and must come back as 1234 each time.
  const std::array<TLengthUnits, 4> lLengthUnits{luDefault, luMillimeters, luCentimeters, luMicrometers};
  const std::array<TAngleUnits, 3> lAngleUnits{auDefault, auDegrees, auRadians};
  for (const auto& lShape : lShapes) {
    for (TLengthUnits lLength : lLengthUnits) {
      for (TAngleUnits lAngle : lAngleUnits) {
        const std::string lText = lShape->SaveToString(lLength, lAngle);
        // Loaded into a fresh shape and into one that held other bands and values before.
        std::shared_ptr<IShape> lFresh = ShapeClasses[lShape->GetShapeType()] && lShape != lProbe
                                             ? ShapeClasses[lShape->GetShapeType()]->Create()
                                             : std::make_shared<TProbeShape>();
        // Has to come before the load, which would otherwise return false at "mode".
        if (auto lProbeCopy = std::dynamic_pointer_cast<TProbeShape>(lFresh)) lProbeCopy->theEnumsByName = true;
        ASSERT_TRUE(lFresh->LoadFromString(lText, lLength, lAngle)) << lText;
        EXPECT_TRUE(lFresh->IsSame(lShape)) << lText;
        // Saving the loaded shape gives the same text again, so values do not drift when shapes
        // are saved and loaded repeatedly.
        EXPECT_EQ(lFresh->SaveToString(lLength, lAngle), lText);

        // The same object as lFresh. It is filled with other bands and values below, so that
        // anything the second load fails to reset makes the comparison fail.
        std::shared_ptr<TKvShape> lUsed = std::dynamic_pointer_cast<TKvShape>(lFresh);
        for (int32_t i = 0; i < lUsed->GetEdgeCount(); ++i) lUsed->SetEdgeBandByIndex(i, theBand7);
        // 1 is valid for each parameter here; the probe's "depth" refuses only values below 0.
        for (int32_t i = 0; i < lUsed->GetParamCount(); ++i) lUsed->SetParamByIndex(i, 1);
        // The null ids in the text are what clears the bands set above from edges that had none in
        // lShape.
        ASSERT_TRUE(lUsed->LoadFromString(lText, lLength, lAngle)) << lText;
        EXPECT_TRUE(lUsed->IsSame(lShape)) << lText;
      }
    }
  }
  // The first shape is the rectangle without bands: all four edges are still listed, each with
  // null.
  EXPECT_EQ(lShapes[0]->SaveToString(luDefault, auDefault),
            R"({"veneers":{"leftVeneerId":null,"topVeneerId":null,"rightVeneerId":null,"bottomVeneerId":null}})");
}

}  // namespace
