/*
 * Tests an object that stores a JSON text together with the default units its plain numbers are
 * read in, converts members to typed values, announces changes, and saves and restores both parts
 * as one envelope. Table-driven cases pass a call through Outcome, which yields either the
 * rendered result or the exception as text, so values and refusals are compared alike. Text and
 * units count as one state: clearing the text resets the units, a refused text leaves both alone,
 * and a snapshot keeps the pair it was taken with. The last two tests read from several threads,
 * one while the state is being switched and one while the first snapshot is being made.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "Settings/uKvAlgorithmData.h"
#include "support/KvJsonTestSupport.h"

namespace {

using KvJsonTest::Outcome;
using KvJsonTest::Render;

// Sets the length unit alone; the others keep the values of a default TDefaultUnits, so two
// results can differ in length only.
TDefaultUnits Units(TLengthUnits aLength) {
  TDefaultUnits lUnits;
  lUnits.Length = aLength;
  return lUnits;
}

// Counts the OnChange calls of one object and checks their sender.
struct TChangeCounter {
  // The handler captures this, so a counter must stay where it was built and must not outlive
  // aData. Calls are counted from here on: a counter created after the data is filled starts at 0
  // for the changes under test.
  explicit TChangeCounter(TKvAlgorithmData& aData) : theData(aData) {
    theHandler = std::make_shared<TNotifyEventHandler>([this](IKvObject* aSender) {
      EXPECT_EQ(aSender, static_cast<IKvObject*>(&theData));
      ++theCount;
    });
    theData.GetOnChange().Add(theHandler);
  }
  // Takes the handler off with the same pointer that was added. Left in place, it would use a
  // destroyed counter at the next change. The tests declare the counter after the data, so it is
  // destroyed first.
  ~TChangeCounter() { theData.GetOnChange().Remove(theHandler); }

  TKvAlgorithmData& theData;
  std::shared_ptr<TNotifyEventHandler> theHandler;
  int theCount = 0;
};

// ---- Readings -------------------------------------------------------------------------------------------

constexpr const char* ReadingData = R"({
  "ostra": {"m": 12, "s": "12in", "b": true, "f": 2.5, "big": 3000000000, "bad": "mm", "t": 90,
            "p": "50%", "w": "2 kg", "sizes": [10, 20], "a/b": 7, "x~y": 3, "nested": {"deep": 4}},
  "num": 5,
  "": {"e": 1}
})";

// One row of the table below. The reading gets const data, so a case cannot alter what later cases
// read.
struct TReading {
  std::string theName;
  std::function<std::string(const TKvAlgorithmData&)> theRead;
  std::string theExpected;
};

// Hides the differing return types of the readings behind one text result. The outer lambda copies
// aCall because it is called after this function has returned; the inner one runs within that call
// and can take it by reference.
template <typename TCall>
TReading Reading(std::string aName, TCall aCall, std::string aExpected) {
  return {std::move(aName),
          [aCall](const TKvAlgorithmData& aData) { return Outcome([&] { return Render(aCall(aData)); }); },
          std::move(aExpected)};
}

// Covers the three possible results of a reading: the converted value, the caller's default when
// the member is missing or of an unsuitable kind, and EConvertError when the kind fits but the
// content does not, as with the length "mm" or the integer 2.5.
TEST(TKvAlgorithmDataTest, ReadingsByPathAndPointerConvertWithTheUnitsOfTheData) {
  TKvAlgorithmData lData;
  TDefaultUnits lUnits;
  // Units for plain numbers only; a text with a unit of its own ignores them. So 12 becomes 1200,
  // in hundredths of a millimeter, while "12in" becomes 12 * 2540 = 30480. Likewise 12 g reads as
  // 0.012 and "2 kg" as 2, both in kilograms, and 90 minutes as 90 * 60 = 5400 seconds.
  lUnits.Length = luMillimeters;
  lUnits.Time = tuMinutes;
  lUnits.Angle = auDegrees;
  lUnits.Weight = wuGrams;
  lUnits.Percent = puPercent;
  lData.SetDataAndUnits(JsonValueToText(TKvJsonText::Parse(ReadingData)), lUnits);
  using D = const TKvAlgorithmData&;
  // The defaults passed in differ from the stored values, so a fallback cannot be mistaken for a
  // successful reading. Messages differ by access: a path reading names the last member, such as
  // "bad", a pointer reading names $value. In pointers, an array index must be plain digits
  // without sign or leading zero, and a token with a broken ~ sequence finds nothing instead of
  // throwing.
  const std::vector<TReading> lCases = {
      // Paths: the kinds and their units.
      Reading(
          "length number in mm", [](D d) { return d.GetLength("ostra.m", 5); }, "1200"),
      Reading(
          "length text in inches", [](D d) { return d.GetLength("ostra.s", 5); }, "30480"),
      Reading(
          "length of true", [](D d) { return d.GetLength("ostra.b", 5); }, "5"),
      Reading(
          "length below a number", [](D d) { return d.GetLength("num.m", 5); }, "5"),
      Reading(
          "length of a missing member", [](D d) { return d.GetLength("ostra.none", 5); }, "5"),
      Reading(
          "length below a missing object", [](D d) { return d.GetLength("none.m", 5); }, "5"),
      Reading(
          "length of an object", [](D d) { return d.GetLength("ostra", 5); }, "5"),
      Reading(
          "length of the empty path", [](D d) { return d.GetLength("", 5); }, "5"),
      Reading(
          "length two objects deep", [](D d) { return d.GetLength("ostra.nested.deep", 5); }, "400"),
      Reading(
          "length that is no length", [](D d) { return d.GetLength("ostra.bad", 5); },
          "EConvertError: bad: invalid length value."),
      Reading(
          "time in minutes", [](D d) { return d.GetTime("ostra.t", 0); }, "5400"),
      Reading(
          "angle in degrees", [](D d) { return d.GetAngle("ostra.t", 0); }, Render(std::numbers::pi / 2)),
      Reading(
          "percent text", [](D d) { return d.GetPercent("ostra.p", 0); }, "50"),
      Reading(
          "weight text", [](D d) { return d.GetWeight("ostra.w", 0); }, "2"),
      Reading(
          "weight number in grams", [](D d) { return d.GetWeight("ostra.m", 0); }, "0.012"),
      Reading(
          "price number", [](D d) { return d.GetPrice("ostra.f", 0); }, "2.5"),
      Reading(
          "price refuses a text", [](D d) { return d.GetPrice("ostra.s", 7); }, "7"),
      Reading(
          "double number", [](D d) { return d.GetDouble("ostra.f", 0); }, "2.5"),
      Reading(
          "double refuses true", [](D d) { return d.GetDouble("ostra.b", 7); }, "7"),
      Reading(
          "integer", [](D d) { return d.GetInteger("ostra.m", 0); }, "12"),
      Reading(
          "integer refuses a text", [](D d) { return d.GetInteger("ostra.s", 1); }, "1"),
      Reading(
          "integer out of range", [](D d) { return d.GetInteger("ostra.big", 1); },
          "EConvertError: big: expected an integer within the Integer range."),
      Reading(
          "integer with a fraction", [](D d) { return d.GetInteger("ostra.f", 1); },
          "EConvertError: f: expected an integer within the Integer range."),
      Reading(
          "string of a text", [](D d) { return d.GetString("ostra.s", "d"); }, "\"12in\""),
      Reading(
          "string of a number", [](D d) { return d.GetString("ostra.m", "d"); }, "\"12\""),
      Reading(
          "string refuses true", [](D d) { return d.GetString("ostra.b", "d"); }, "\"d\""),
      Reading(
          "boolean", [](D d) { return d.GetBoolean("ostra.b", false); }, "true"),
      Reading(
          "boolean refuses a number", [](D d) { return d.GetBoolean("ostra.m", false); }, "false"),
      // Pointers.
      Reading(
          "pointer into an array", [](D d) { return d.GetLengthAt("/ostra/sizes/1", 5); }, "2000"),
      Reading(
          "index with a leading zero", [](D d) { return d.GetLengthAt("/ostra/sizes/01", 5); }, "5"),
      Reading(
          "index past the end", [](D d) { return d.GetLengthAt("/ostra/sizes/2", 5); }, "5"),
      Reading(
          "index after-the-end mark", [](D d) { return d.GetLengthAt("/ostra/sizes/-", 5); }, "5"),
      Reading(
          "index with a sign", [](D d) { return d.GetLengthAt("/ostra/sizes/+1", 5); }, "5"),
      Reading(
          "huge index", [](D d) { return d.GetLengthAt("/ostra/sizes/99999999999999999999999", 5); }, "5"),
      Reading(
          "~1 stands for /", [](D d) { return d.GetLengthAt("/ostra/a~1b", 5); }, "700"),
      Reading(
          "~0 stands for ~", [](D d) { return d.GetLengthAt("/ostra/x~0y", 5); }, "300"),
      Reading(
          "other ~ sequence", [](D d) { return d.GetLengthAt("/ostra/x~2y", 5); }, "5"),
      Reading(
          "~ at the end of a token", [](D d) { return d.GetLengthAt("/ostra/m~", 5); }, "5"),
      Reading(
          "pointer without a leading /", [](D d) { return d.GetLengthAt("ostra/m", 5); }, "5"),
      Reading(
          "pointer through a number", [](D d) { return d.GetLengthAt("/ostra/m/0", 5); }, "5"),
      Reading(
          "the member without a name", [](D d) { return d.GetLengthAt("//e", 5); }, "100"),
      Reading(
          "the empty pointer is the object", [](D d) { return d.GetLengthAt("", 5); }, "5"),
      Reading(
          "pointer messages name $value", [](D d) { return d.GetLengthAt("/ostra/bad", 5); },
          "EConvertError: $value: invalid length value."),
      Reading(
          "integer at", [](D d) { return d.GetIntegerAt("/ostra/big", 1); },
          "EConvertError: $value: expected an integer within the Integer range."),
      Reading(
          "time at", [](D d) { return d.GetTimeAt("/ostra/t", 0); }, "5400"),
      Reading(
          "angle at", [](D d) { return d.GetAngleAt("/ostra/t", 0); }, Render(std::numbers::pi / 2)),
      Reading(
          "percent at", [](D d) { return d.GetPercentAt("/ostra/p", 0); }, "50"),
      Reading(
          "weight at", [](D d) { return d.GetWeightAt("/ostra/w", 0); }, "2"),
      Reading(
          "price at", [](D d) { return d.GetPriceAt("/ostra/f", 0); }, "2.5"),
      Reading(
          "double at", [](D d) { return d.GetDoubleAt("/ostra/sizes/0", 0); }, "10"),
      Reading(
          "string at", [](D d) { return d.GetStringAt("/ostra/sizes/0", "d"); }, "\"10\""),
      Reading(
          "string at an array", [](D d) { return d.GetStringAt("/ostra/sizes", "d"); }, "\"d\""),
      Reading(
          "boolean at", [](D d) { return d.GetBooleanAt("/ostra/b", false); }, "true"),
      Reading(
          "count of an array", [](D d) { return d.GetArrayCount("/ostra/sizes"); }, "2"),
      Reading(
          "count of an object", [](D d) { return d.GetArrayCount("/ostra"); }, "0"),
      Reading(
          "count of the whole", [](D d) { return d.GetArrayCount(""); }, "0"),
      Reading(
          "count of nothing", [](D d) { return d.GetArrayCount("/none"); }, "0"),
  };
  // The case name goes into the failure message, as the loop would otherwise not tell which row
  // failed.
  for (const TReading& lCase : lCases) EXPECT_EQ(lCase.theRead(lData), lCase.theExpected) << lCase.theName;
}

// An object that was never filled behaves like one in which no member is found: readings give the
// caller's default and the array count is 0.
TEST(TKvAlgorithmDataTest, EmptyDataReadsTheDefaults) {
  TKvAlgorithmData lData;
  EXPECT_EQ(lData.GetLength("ostra.m", 5), 5);
  EXPECT_EQ(lData.GetString("ostra.s", "d"), "d");
  EXPECT_EQ(lData.GetLengthAt("/ostra/m", 5), 5);
  EXPECT_EQ(lData.GetArrayCount(""), 0);
  // Even without data there is a snapshot to dereference, but its JSON pointer is null, so users
  // of GetJson must check it first.
  EXPECT_EQ(lData.GetSnapshot()->GetJson(), nullptr);
}

// ---- Setters and OnChange -------------------------------------------------------------------------------

TEST(TKvAlgorithmDataTest, AnEmptyTextKeepsTheDefaultUnits) {
  TKvAlgorithmData lData;
  TChangeCounter lChanges(lData);
  // The inches or millimeters given with an empty text are dropped. The state equals the initial
  // one, so no event is due.
  lData.SetDataAndUnits("", Units(luMillimeters));
  EXPECT_EQ(lData.GetUnits().Length, luDefault);
  // Units alone are not kept either while there is no text for them to apply to.
  lData.SetUnits(Units(luInches));
  EXPECT_EQ(lData.GetUnits().Length, luDefault);
  EXPECT_EQ(lChanges.theCount, 0);

  lData.SetDataAndUnits(R"({"a":1})", Units(luInches));
  lData.SetData("");  // the units go with the text
  EXPECT_EQ(lData.GetUnits(), KvDefaultUnits);
  lData.SetData(R"({"a":1})");  // and do not come back
  EXPECT_EQ(lData.GetUnits(), KvDefaultUnits);
  // The three changes are the text with inches, the clearing, and the text set again with default
  // units. The two calls on empty data above added none.
  EXPECT_EQ(lChanges.theCount, 3);
}

TEST(TKvAlgorithmDataTest, OnChangeFiresOncePerChangeAndNotForTheSameValues) {
  TKvAlgorithmData lData;
  TChangeCounter lChanges(lData);
  const std::string lText = R"({"ostra":{"m":12}})";
  lData.SetDataAndUnits(lText, Units(luMillimeters));
  // This call and the next two repeat the stored text, the stored units or both, so the count must
  // stay at the 1 from the first call.
  lData.SetDataAndUnits(lText, Units(luMillimeters));
  lData.SetData(lText);
  lData.SetUnits(Units(luMillimeters));
  EXPECT_EQ(lChanges.theCount, 1);

  lData.SetUnits(Units(luCentimeters));  // units alone
  EXPECT_EQ(lChanges.theCount, 2);
  // The text still says 12, now read as centimeters: 12 cm is 120 mm, or 12000. A value cached
  // under the old units would still give 1200.
  EXPECT_EQ(lData.GetLength("ostra.m", 0), 12000);
  lData.SetData(R"({"ostra":{"m":3}})");  // text alone, the units stay
  EXPECT_EQ(lChanges.theCount, 3);
  EXPECT_EQ(lData.GetLength("ostra.m", 0), 3000);
  std::string lStored;
  TDefaultUnits lStoredUnits;
  // Fetches both parts in one call, so they belong to the same state even if another thread
  // writes.
  lData.GetDataAndUnits(lStored, lStoredUnits);
  EXPECT_EQ(lStored, R"({"ostra":{"m":3}})");
  EXPECT_EQ(lStoredUnits.Length, luCentimeters);
}

// The check must come before anything is stored: the text, the units and the event count are
// compared after all the refusals.
TEST(TKvAlgorithmDataTest, ATextThatIsNoObjectIsRefusedAndChangesNothing) {
  TKvAlgorithmData lData;
  lData.SetDataAndUnits(R"({"a":1})", Units(luInches));
  TChangeCounter lChanges(lData);
  // Valid JSON of another kind is reported by its class, unreadable JSON as malformed. Two blanks
  // are malformed here, although the empty string is accepted and clears the data, and although
  // LoadPersisted treats blank text as empty.
  const std::vector<std::pair<std::string, std::string>> lCases = {
      {"[1]", "TJSONArray"},   {R"("x")", "TJSONString"},  {"5", "TJSONNumber"},
      {"true", "TJSONTrue"},   {"false", "TJSONFalse"},    {"null", "TJSONNull"},
      {"{", "malformed JSON"}, {"{} x", "malformed JSON"}, {"  ", "malformed JSON"},
  };
  for (const auto& [lText, lClass] : lCases) {
    const std::string lExpected = "EArgumentException: algorithmData must be a JSON object; got " + lClass + ".";
    // The setter gives no result, so the comma expression supplies "set". That word appears only
    // when nothing was thrown, and then the comparison fails. The init-capture gives the lambda an
    // ordinary reference instead of a structured binding, which not every compiler can capture.
    EXPECT_EQ(Outcome([&, &lText = lText] { return lData.SetData(lText), std::string("set"); }), lExpected) << lText;
    // Passes centimeters along with the bad text, so units applied before the text was checked
    // would show up as a change from inches below.
    EXPECT_EQ(
        Outcome([&, &lText = lText] { return lData.SetDataAndUnits(lText, Units(luCentimeters)), std::string("set"); }),
        lExpected)
        << lText;
  }
  EXPECT_EQ(lData.GetData(), R"({"a":1})");
  EXPECT_EQ(lData.GetUnits().Length, luInches);
  EXPECT_EQ(lChanges.theCount, 0);
}

TEST(TKvAlgorithmDataTest, OnChangeRunsOutsideTheLock) {
  auto lData = std::make_shared<TKvAlgorithmData>();
  std::string lSeen;
  // Another thread must be able to read while the handler runs; a held lock would block it.
  const auto lHandler = std::make_shared<TNotifyEventHandler>([&](IKvObject*) {
    // launch::async forces a separate thread. A read on the handler's own thread would prove
    // little, since a recursive lock would let it through.
    auto lRead = std::async(std::launch::async, [&] { return lData->GetData(); });
    ASSERT_EQ(lRead.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    lSeen = lRead.get();
  });
  lData->GetOnChange().Add(lHandler);
  lData->SetData(R"({"a":1})");
  // The handler saw the new text, so the event comes after the state has been stored, not before.
  EXPECT_EQ(lSeen, R"({"a":1})");
  // The handler refers to local variables, so it is removed before they go out of scope.
  lData->GetOnChange().Remove(lHandler);
}

TEST(TKvAlgorithmDataTest, TheSnapshotIsSharedUntilAChangeAndKeepsItsView) {
  TKvAlgorithmData lData;
  lData.SetDataAndUnits(R"({"m":12})", Units(luMillimeters));
  const auto lFirst = lData.GetSnapshot();
  // Compares the pointers, not the contents: without a change in between, both calls must return
  // the very same object.
  EXPECT_EQ(lData.GetSnapshot(), lFirst);  // parsed once
  // The text stays the same, but a snapshot carries its units too, so changing them alone must
  // lead to a new one.
  lData.SetUnits(Units(luInches));
  const auto lSecond = lData.GetSnapshot();
  EXPECT_NE(lSecond, lFirst);
  // The old snapshot still holds the old units: a reader that took it sees one consistent state.
  EXPECT_EQ(lFirst->GetUnits().Length, luMillimeters);
  EXPECT_EQ(lSecond->GetUnits().Length, luInches);
  ASSERT_NE(lFirst->GetJson(), nullptr);
  // The JSON in a snapshot holds the raw 12; units are applied when a value is read, not when the
  // text is parsed.
  EXPECT_EQ((*lFirst->GetJson())["m"], 12);
}

// ---- IsSame ---------------------------------------------------------------------------------------------

TEST(TKvAlgorithmDataTest, IsSameComparesTextAndUnitsOfNonEmptyData) {
  // Builds each operand through the normal setter, so the rule that empty text drops its units
  // applies here as well.
  const auto lMake = [](const std::string& aText, TLengthUnits aLength) {
    auto lData = std::make_shared<TKvAlgorithmData>();
    lData->SetDataAndUnits(aText, Units(aLength));
    return lData;
  };
  // Equal despite inches and centimeters, because neither object kept its units.
  EXPECT_TRUE(lMake("", luInches)->IsSame(lMake("", luCentimeters)));
  EXPECT_TRUE(lMake(R"({"a":1})", luInches)->IsSame(lMake(R"({"a":1})", luInches)));
  EXPECT_FALSE(lMake(R"({"a":1})", luInches)->IsSame(lMake(R"({"a":1})", luCentimeters)));
  EXPECT_FALSE(lMake(R"({"a":1})", luInches)->IsSame(lMake(R"({"a":2})", luInches)));
  // "{}" is an object without members, not empty data, so the two differ.
  EXPECT_FALSE(lMake("", luDefault)->IsSame(lMake("{}", luDefault)));
  EXPECT_FALSE(lMake(R"({"a":1})", luInches)->IsSame(nullptr));
  // Covers the same instance on both sides, where an implementation that locks both operands would
  // meet its own lock.
  const auto lSelf = lMake(R"({"a":1})", luInches);
  EXPECT_TRUE(lSelf->IsSame(lSelf));
}

// ---- The envelope ---------------------------------------------------------------------------------------

TEST(TKvAlgorithmDataTest, SavePersistedWritesTheEnvelope) {
  TKvAlgorithmData lData;
  // Empty data is saved as an empty text instead of an envelope around nothing; LoadPersisted
  // takes that text back as cleared data.
  EXPECT_EQ(lData.SavePersisted(), "");
  lData.SetData(R"({"ostra":{"m":12}})");
  // The data is nested as an object, not as a quoted string. Unset units are written as "" and not
  // left out, because loading refuses an envelope that lacks one of them.
  EXPECT_EQ(lData.SavePersisted(),
            R"({"algorithmData":{"ostra":{"m":12}},"defaultUnits":{"time":"","percent":"","length":"",)"
            R"("field":"","angle":"","price":"","weight":""}})");

  TDefaultUnits lUnits;
  lUnits.Time = tuHours;
  lUnits.Length = luInches;
  lUnits.Field = fuSquareMeters;
  lUnits.Angle = auDegrees;
  lUnits.Weight = wuPounds;
  lUnits.Percent = puPercent;
  lData.SetDataAndUnits(R"({"path":"a/b","f":1.5})", lUnits);
  // The slash in "a/b" is written as \/, which JSON allows. The comparison is on the exact text,
  // so member order and escaping are part of what is fixed here. The price unit was not set and
  // stays "".
  EXPECT_EQ(lData.SavePersisted(),
            R"({"algorithmData":{"path":"a\/b","f":1.5},"defaultUnits":{"time":"h","percent":"%","length":"in",)"
            R"("field":"sqm","angle":"deg","price":"","weight":"lb"}})");

  TKvAlgorithmData lCopy;
  // The round trip has to restore the units, undo the slash escape, and give the same envelope
  // when saved again.
  lCopy.LoadPersisted(lData.SavePersisted());
  EXPECT_EQ(lCopy.GetUnits(), lUnits);
  EXPECT_EQ(lCopy.GetString("path", ""), "a/b");
  EXPECT_EQ(lCopy.SavePersisted(), lData.SavePersisted());
}

// A unit may be given as its short word, such as "rad", or as the name of the enum value, such as
// "luInches".
TEST(TKvAlgorithmDataTest, LoadPersistedReadsUnitWordsAndIdentifiers) {
  TKvAlgorithmData lData;
  lData.LoadPersisted(R"({"algorithmData":{"m":1},"defaultUnits":{"time":"","percent":"","length":"luInches",)"
                      R"("field":"","angle":"rad","price":"","weight":""}})");
  EXPECT_EQ(lData.GetUnits().Length, luInches);
  EXPECT_EQ(lData.GetUnits().Angle, auRadians);
  // One inch is 25.4 mm, or 2540, which shows that the loaded unit is used for conversion and not
  // merely stored.
  EXPECT_EQ(lData.GetLength("m", 0), 2540);
}

TEST(TKvAlgorithmDataTest, LoadPersistedRefusesABrokenEnvelopeAndKeepsTheData) {
  const std::string lAllUnits = R"("time":"","percent":"","length":"","field":"","angle":"","price":"","weight":"")";
  // Inserts both parts as raw JSON, so a case can break one of them and leave the rest of the
  // envelope valid.
  const auto lEnvelope = [&](const std::string& aData, const std::string& aUnits) {
    return R"({"algorithmData":)" + aData + R"(,"defaultUnits":{)" + aUnits + "}}";
  };
  // An outer text that is malformed and one that is an array get the same message, and a
  // "defaultUnits" of the wrong kind counts as missing. A null "algorithmData" counts as present
  // and is refused for its kind, with the same message that SetData gives.
  const std::vector<std::pair<std::string, std::string>> lCases = {
      {"[1]", "EArgumentException: persisted algorithmData envelope must be a JSON object."},
      {"{", "EArgumentException: persisted algorithmData envelope must be a JSON object."},
      {R"({"defaultUnits":{}})", R"(EArgumentException: persisted algorithmData envelope is missing "algorithmData".)"},
      {R"({"algorithmData":{}})",
       R"(EArgumentException: persisted algorithmData envelope is missing a "defaultUnits" object.)"},
      {R"({"algorithmData":{},"defaultUnits":5})",
       R"(EArgumentException: persisted algorithmData envelope is missing a "defaultUnits" object.)"},
      {lEnvelope("{}", R"("time":"","percent":"","length":"","field":"","angle":"","weight":"")"),
       R"(EArgumentException: persisted algorithmData: "defaultUnits" is missing the "price" unit.)"},
      {lEnvelope("{}", R"("time":5,"percent":"","length":"","field":"","angle":"","price":"","weight":"")"),
       "EConvertError: time: expected TJSONString."},
      {lEnvelope("{}", R"("time":"","percent":"","length":"furlong","field":"","angle":"","price":"","weight":"")"),
       R"(EConvertError: length: unknown enum value "furlong".)"},
      {lEnvelope("[1]", lAllUnits), "EArgumentException: algorithmData must be a JSON object; got TJSONArray."},
      {lEnvelope("null", lAllUnits), "EArgumentException: algorithmData must be a JSON object; got TJSONNull."},
  };
  TKvAlgorithmData lData;
  lData.SetDataAndUnits(R"({"a":1})", Units(luInches));
  TChangeCounter lChanges(lData);
  for (const auto& [lText, lExpected] : lCases)
    EXPECT_EQ(Outcome([&, &lText = lText] { return lData.LoadPersisted(lText), std::string("loaded"); }), lExpected)
        << lText;
  // Checked after the whole table: the cases with good units but bad data would leave their
  // default units behind if the two parts were stored one after the other.
  EXPECT_EQ(lData.GetData(), R"({"a":1})");
  EXPECT_EQ(lData.GetUnits().Length, luInches);
  EXPECT_EQ(lChanges.theCount, 0);
}

TEST(TKvAlgorithmDataTest, LoadPersistedOfBlankTextClearsTheData) {
  TKvAlgorithmData lData;
  lData.SetDataAndUnits(R"({"a":1})", Units(luInches));
  TChangeCounter lChanges(lData);
  // Text of blanks, tabs and line ends alone means no data and is no broken envelope. Clearing
  // takes the units along and counts as one change.
  lData.LoadPersisted(" \t\r\n ");
  EXPECT_EQ(lData.GetData(), "");
  EXPECT_EQ(lData.GetUnits(), KvDefaultUnits);
  EXPECT_EQ(lChanges.theCount, 1);
  lData.LoadPersisted("");  // already empty: nothing changes
  EXPECT_EQ(lChanges.theCount, 1);
}

// ---- Threads --------------------------------------------------------------------------------------------

// Readers on several threads while one thread switches between two states whose text and units belong
// together: 12 mm (1200) and 3 cm (3000). A reading that mixed one state's text with the other's units would
// give 12 cm or 3 mm.
TEST(TKvAlgorithmDataTest, ConcurrentReadersSeeOneWholeStateWhileAWriterChangesIt) {
  auto lData = std::make_shared<TKvAlgorithmData>();
  const std::string lTextA = R"({"ostra":{"m":12,"sizes":[12]}})";
  const std::string lTextB = R"({"ostra":{"m":3,"sizes":[3]}})";
  lData->SetDataAndUnits(lTextA, Units(luMillimeters));
  std::atomic<int> lChanges{0};
  const auto lHandler = std::make_shared<TNotifyEventHandler>([&](IKvObject*) { ++lChanges; });
  // Added after the first state is set, so the counter sees the switches of the loop below and
  // nothing else.
  lData->GetOnChange().Add(lHandler);

  std::atomic<bool> lStop{false};
  std::atomic<int> lBad{0};
  std::atomic<long> lReads{0};
  // The mixed states would read as 12000 (12 cm) or 300 (3 mm). The default -1 is not accepted
  // either, so a reader that briefly finds no data is counted as well.
  const auto lGood = [](std::int32_t aValue) { return aValue == 1200 || aValue == 3000; };
  std::vector<std::thread> lReaders;
  for (int i = 0; i < 8; ++i)
    lReaders.emplace_back([&, i] {
      while (!lStop.load()) {
        // Each reading is judged on its own: a switch may fall between this call and the next, so
        // the two need not agree with each other.
        if (!lGood(lData->GetLength("ostra.m", -1))) ++lBad;
        if (!lGood(lData->GetLengthAt("/ostra/sizes/0", -1))) ++lBad;
        // Readers with an even number use the snapshot and the envelope, the others fetch the
        // pair, so the different ways of reading run against each other and against the writer.
        if (i % 2 == 0) {
          const auto lSnapshot = lData->GetSnapshot();
          if (lSnapshot->GetJson() == nullptr) ++lBad;
          if (lData->SavePersisted().empty()) ++lBad;
        } else {
          std::string lText;
          TDefaultUnits lUnits;
          lData->GetDataAndUnits(lText, lUnits);
          // Text A must come with millimeters and text B without them. Comparing the two
          // conditions catches a mismatch in either direction.
          if ((lText == lTextA) != (lUnits.Length == luMillimeters)) ++lBad;
        }
        ++lReads;
      }
    });
  while (lReads.load() < 8) std::this_thread::yield();  // the readers are running
  // Switch until the readers have read many times meanwhile; an even count ends at the first state.
  const long lReadsBefore = lReads.load();
  int lSwitches = 0;
  // Goes on until there were at least 1000 switches, 2000 further reads and an even count. The
  // read condition keeps a fast writer from finishing before the readers have overlapped with it.
  while (lSwitches < 1000 || lReads.load() < lReadsBefore + 2000 || lSwitches % 2 != 0) {
    // Data starts in state A, so step 0 writes B and the steps alternate from there. Each call is
    // therefore a real change, which the comparison of events with lSwitches relies on.
    if (lSwitches % 2 == 0)
      lData->SetDataAndUnits(lTextB, Units(luCentimeters));
    else
      lData->SetDataAndUnits(lTextA, Units(luMillimeters));
    ++lSwitches;
  }
  lStop = true;
  // Joining comes before the counters are checked, so no reader can still add to lBad, and before
  // the locals the readers use are destroyed.
  for (std::thread& lReader : lReaders) lReader.join();

  EXPECT_EQ(lBad.load(), 0);
  // One event per switch: a change of text and units in one call must not be announced twice.
  EXPECT_EQ(lChanges.load(), lSwitches);
  // The even number of switches ended on state A, 12 mm.
  EXPECT_EQ(lData->GetLength("ostra.m", -1), 1200);
  EXPECT_EQ(lData->GetSnapshot(), lData->GetSnapshot());
  lData->GetOnChange().Remove(lHandler);
}

// Many first readers at once: each may parse, but afterwards every reader shares one cached snapshot.
TEST(TKvAlgorithmDataTest, RacingFirstReadersLeaveOneCachedSnapshot) {
  TKvAlgorithmData lData;
  lData.SetDataAndUnits(R"({"m":12})", Units(luMillimeters));
  std::atomic<bool> lGo{false};
  // Sized before the threads start. Each thread writes its own element and the vector does not
  // grow, so no lock is needed.
  std::vector<TKvAlgorithmData::TSnapshotRef> lSeen(8);
  std::vector<std::thread> lReaders;
  for (std::size_t i = 0; i < lSeen.size(); ++i)
    lReaders.emplace_back([&, i] {
      while (!lGo.load()) std::this_thread::yield();
      lSeen[i] = lData.GetSnapshot();
      EXPECT_EQ(lData.GetLength("m", 0), 1200);
    });
  // Opened only after all the threads are created.
  lGo = true;
  for (std::thread& lReader : lReaders) lReader.join();
  // Read after the join, when the cache has settled. A reader that parsed but lost the race must
  // have returned the snapshot that was kept and not its own, or its pointer would differ here.
  const auto lCached = lData.GetSnapshot();
  for (const auto& lSnapshot : lSeen) EXPECT_EQ(lSnapshot, lCached);
}

}  // namespace
