/*
 * Checks the table that gives enumeration values their JSON names, from the table's layout up to
 * reading a value out of a JSON document. The helper templates turn a type into something
 * comparable: Counts gives names and sizes, Row gives all values as one line of text, and FromName
 * gives the outcome of one lookup. Row does more than format, since it also reads each value back
 * while it builds its line, so a failure can be reported from inside it before the texts are
 * compared. Tests that expect an exception go through Outcome, which lets the exception's class
 * and message be compared as text.
 */
#include "Json/uKvJsonCommon.h"

#include <cctype>
#include <set>

#include <gtest/gtest.h>

#include "Base/uICommon.h"
#include "Base/uKvDefaultUnits.h"
#include "Settings/uKvGlobalConfig.h"
#include "Settings/uTryConfigs.h"
#include "Shapes/uKvShape.h"
#include "support/KvJsonTestSupport.h"

using namespace KvJsonTest;

namespace {

using C = TKvJsonCommon;

// Every enumeration of the name table with its number of values, so that a row of the wrong length, a row
// under a misspelt type name, or a type missing from the table shows up.
template <KvNamedEnum... T>
std::vector<std::pair<std::string_view, std::size_t>> Counts() {
  // The pack expands in the order of the template arguments, so the caller's list decides which
  // type stands at which index.
  return {{TKvEnumInfo<T>::TypeName, EnumCount<T>()}...};
}

// Compares the table with the type list index by index, so the list below has to follow the order
// of the table's rows. Adding an enumeration to the table means adding it here at the same
// position.
TEST(TKvJsonCommonTest, EveryRowHasOneNameForEachValueOfItsType) {
  const auto lTypes =
      Counts<TTimeUnits, TPercentUnits, TLengthUnits, TFieldUnits, TAngleUnits, TPriceUnits, TWeightUnits,
             TElementDimensions, TPieceIdentification, TStockIdentification, TMirror, TEdgingCuts, TCutDirection,
             TOriginEdgingCuts, TOrnament, TOldPiecePriority, TOldStockPriority, TProjectPriority, TMaterialKind,
             TCuttingDimensions, TShapeType, TSlantMeasurement, TSheetOrder, TTryDirection, TStripCutting,
             TBestSolutionCriterion, TQualityLevel, TThreadPriority, TStockPriorityBasis>();
  // This is an ASSERT because the loop indexes the table with positions of lTypes; if the table
  // were shorter, the loop would read past its end.
  ASSERT_EQ(lTypes.size(), C::TypeRows().size());
  for (std::size_t i = 0; i < lTypes.size(); ++i) {
    // Adds the type's name to any failure in this pass, as the index alone would not show which
    // row is wrong.
    SCOPED_TRACE(lTypes[i].first);
    EXPECT_EQ(C::TypeRows()[i].theTypeName, lTypes[i].first);
    // Looks the row up by type name instead of by index, so the search is tested along with the
    // row's length.
    EXPECT_EQ(C::FindTypeAliases(lTypes[i].first).size(), lTypes[i].second);
    // Within a row the names are distinct, or a later value could never be read.
    const C::TNames lNames = C::TypeRows()[i].theNames;
    // A set drops duplicates, so a row of three names with two alike would give 2 against 3.
    EXPECT_EQ(std::set<std::string_view>(lNames.begin(), lNames.end()).size(), lNames.size());
  }
  // An unknown type name yields an empty list, not an exception.
  EXPECT_TRUE(C::FindTypeAliases("TNoSuchType").empty());
}

// A type's values as "identifier=name" in ordinal order. On the way, every value must read back from a JSON
// document by its JSON name, by its identifier in upper case and by its qualified identifier; a name that is also
// the identifier of another value, or a row out of ordinal order, breaks one of them.
template <KvNamedEnum T>
std::string Row() {
  // The checks inside are EXPECT and not ASSERT, because an ASSERT returns without a value and so
  // does not compile in a function that returns a string.
  std::string lRow;
  for (std::size_t i = 0; i < EnumCount<T>(); ++i) {
    // Relies on the ordinals running from 0 without gaps, so that i is both the loop position and
    // the value expected back.
    const auto lValue = static_cast<T>(i);
    const std::string lIdentifier(EnumIdentifier(lValue));
    const std::string lName(C::EnumToName(lValue));
    std::string lUpper = lIdentifier;
    // The inner cast matters because std::toupper is undefined for negative arguments other than
    // EOF, which a plain char may give.
    for (char& lChar : lUpper) lChar = static_cast<char>(std::toupper(static_cast<unsigned char>(lChar)));
    const std::string lQualified = fmt::format("{}.{}", TKvEnumInfo<T>::TypeName, lIdentifier);
    // For a value such as tuDefault the first text is empty, so an empty JSON string has to read
    // back as that value.
    for (const std::string& lText : {lName, lUpper, lQualified}) {
      TKvJson lJson = TKvJson::object();
      lJson["k"] = lText;
      // Starts one past the last ordinal, so a read that returns true without storing anything
      // cannot pass. For TPriceUnits, with its single value, the start is 1 and the expected
      // result 0.
      T lRead = static_cast<T>(EnumCount<T>());
      EXPECT_TRUE(C::ReadEnumSetting(lJson, "k", lRead)) << lText;
      EXPECT_EQ(static_cast<std::size_t>(lRead), i) << TKvEnumInfo<T>::TypeName << ": " << lText;
    }
    // The blank goes in front of every entry but the first, which gives "mHorizontal=horizontal
    // mVertical=vertical" with nothing trailing.
    lRow += fmt::format("{}{}={}", i == 0 ? "" : " ", lIdentifier, lName);
  }
  return lRow;
}

TEST(TKvJsonCommonTest, EveryValueHasItsJsonNameAndReadsBackByNameOrIdentifier) {
  // Filling this array calls Row for each type, so all read-back checks have run before the loop
  // compares the first text.
  const std::pair<std::string, const char*> lRows[] = {
      {Row<TTimeUnits>(), "tuDefault= tuSeconds=s tuMinutes=m tuHours=h tuDays=d"},
      {Row<TPercentUnits>(), "puDefault= puPercent=%"},
      {Row<TLengthUnits>(), "luDefault= luMillimeters=mm luCentimeters=cm luInches=in luMicrometers=um"},
      {Row<TFieldUnits>(),
       "fuDefault= fuSquareMillimeters=sqmm fuSquareCentimeters=sqcm fuSquareMeters=sqm "
       "fuSquareInches=sqin fuSquareFeet=sqft"},
      {Row<TAngleUnits>(), "auDefault= auDegrees=deg auRadians=rad"},
      {Row<TPriceUnits>(), "pruDefault="},
      {Row<TWeightUnits>(),
       "wuDefault= wuMilligrams=mg wuGrams=g wuKilograms=kg wuTons=t wuOunces=oz wuPounds=lb "
       "wuShortTons=sht wuStones=st wuTroyOunces=toz"},
      {Row<TElementDimensions>(), "edGross=gross edNet=net edCut=cut"},
      {Row<TPieceIdentification>(),
       "piDescriptionOnly=descriptionOnly piIdentifierAndDescription=identifierAndDescription "
       "piBarcodeAndDescription=barcodeAndDescription"},
      {Row<TStockIdentification>(),
       "siDescriptionOnly=descriptionOnly siIdentifierAndDescription=identifierAndDescription"},
      {Row<TMirror>(), "mHorizontal=horizontal mVertical=vertical"},
      {Row<TEdgingCuts>(), "ecOptimal=optimal ecHorizontalFirst=horizontalFirst ecVerticalFirst=verticalFirst"},
      {Row<TCutDirection>(), "cdHorizontal=horizontal cdVertical=vertical cdAny=any"},
      {Row<TOriginEdgingCuts>(), "oecDefault=default oecTwoFullCuts=twoFullCuts"},
      {Row<TOrnament>(), "oNone=none oByWidth=byWidth oByLength=byLength"},
      {Row<TOldPiecePriority>(), "ppNormal=normal ppHigh=high ppCritical=critical ppDefault=auto"},
      {Row<TOldStockPriority>(), "spNormal=normal spLow=low"},
      {Row<TProjectPriority>(), "prpDefault=auto prpNormal=normal prpHigh=high prpCritical=critical"},
      {Row<TMaterialKind>(), "mkUnknown=unknown mk1D=1d mk2D=2d"},
      {Row<TCuttingDimensions>(), "cdNet=net cdGross=gross"},
      {Row<TShapeType>(),
       "stNone=none stRectangle=rectangle stLinear=linear stAny=any stSlantRectangle=slantRect stL=L "
       "stRightTriangle=rightTriangle stSlopeRectangle=slopeRect stTrapezoid=trapezoid stOctagon=octagon "
       "stEllipse=ellipse stCircle=circle stHoop=ring"},
      {Row<TSlantMeasurement>(),
       "smFromMiddleToLeft=fromMiddleToLeft smFromMiddleToRight=fromMiddleToRight "
       "smFromLeft=fromLeft smFromRight=fromRight"},
      {Row<TSheetOrder>(),
       "soFromLarge=fromLarge soFromSmall=fromSmall soRandom=random soCustom=custom "
       "soAllPermutations=allPermutations"},
      {Row<TTryDirection>(), "tdByLength=byLength tdByWidth=byWidth tdAuto=auto"},
      {Row<TStripCutting>(), "scNone=none scByLength=byLength scByWidth=byWidth"},
      {Row<TBestSolutionCriterion>(),
       "bscOptimal=optimal bscSmallestSheetArea=smallestSheetArea "
       "bscSmallestWasteArea=smallestWasteArea bscCustom=custom "
       "bscProductionTime=productionTime bscCost=cost"},
      {Row<TQualityLevel>(), "qlPrecission=precission qlCompromise=compromise qlSpeed=speed"},
      {Row<TThreadPriority>(),
       "tpIdle=idle tpLowest=lowest tpLower=lower tpNormal=normal tpHigher=higher "
       "tpHighest=highest tpTimeCritical=critical"},
      {Row<TStockPriorityBasis>(), "spbGrossMoney=grossMoney spbCost=cost spbCostAndIncome=costAndIncome"},
  };
  for (const auto& [lActual, lExpected] : lRows) EXPECT_EQ(lActual, lExpected);
}

TEST(TKvJsonCommonTest, IdentifiersComeFromTheDeclarations) {
  EXPECT_EQ(EnumCount<TShapeType>(), 13u);
  EXPECT_EQ(EnumIdentifier(stNone), "stNone");
  EXPECT_EQ(EnumIdentifier(stHoop), "stHoop");
  EXPECT_EQ(EnumIdentifier(wuTroyOunces), "wuTroyOunces");
  EXPECT_EQ(EnumIdentifier(tpTimeCritical), "tpTimeCritical");
  // TMirror has the ordinals 0 and 1, so 2 is the first value without an identifier; the result is
  // empty text.
  EXPECT_EQ(EnumIdentifier(static_cast<TMirror>(2)), "");
  EXPECT_EQ(TKvEnumInfo<TFieldUnits>::TypeName, "TFieldUnits");
}

template <KvNamedEnum T>
std::string FromName(std::string_view aText) {
  T lValue{};
  // "no value" keeps a failed lookup apart from a successful one that stored an ordinal without an
  // identifier, which would give empty text.
  return C::TryEnumFromName(aText, lValue) ? std::string(EnumIdentifier(lValue)) : "no value";
}

// Identifiers ignore case, with or without the type prefix, but the prefix must be the type's own.
// JSON names must match exactly, so "kg" is found and "KG" is not. Empty text is a match just for
// types with an empty name in their row, and "auto" or "critical" mean different values depending
// on T.
TEST(TKvJsonCommonTest, NamesAreIdentifiersInAnyCaseOrExactJsonNames) {
  const std::pair<std::string, std::string> lCases[] = {
      {FromName<TWeightUnits>("kg"), "wuKilograms"},
      {FromName<TWeightUnits>("wuKilograms"), "wuKilograms"},
      {FromName<TWeightUnits>("WUKILOGRAMS"), "wuKilograms"},
      {FromName<TWeightUnits>("TWeightUnits.wuKilograms"), "wuKilograms"},
      {FromName<TWeightUnits>("tweightunits.WUKILOGRAMS"), "wuKilograms"},
      {FromName<TWeightUnits>("TLengthUnits.wuKilograms"), "no value"},
      {FromName<TWeightUnits>("KG"), "no value"},
      {FromName<TWeightUnits>(""), "wuDefault"},
      {FromName<TPriceUnits>(""), "pruDefault"},
      {FromName<TShapeType>("ring"), "stHoop"},
      {FromName<TShapeType>("stHoop"), "stHoop"},
      {FromName<TShapeType>("hoop"), "no value"},
      {FromName<TShapeType>("L"), "stL"},
      {FromName<TShapeType>("l"), "no value"},
      {FromName<TShapeType>("slantRect"), "stSlantRectangle"},
      {FromName<TShapeType>(""), "no value"},
      {FromName<TProjectPriority>("auto"), "prpDefault"},
      {FromName<TOldPiecePriority>("auto"), "ppDefault"},
      {FromName<TMaterialKind>("1d"), "mk1D"},
      {FromName<TMaterialKind>("1D"), "no value"},
      {FromName<TThreadPriority>("critical"), "tpTimeCritical"},
      {FromName<TQualityLevel>("precission"), "qlPrecission"},
      {FromName<TCuttingDimensions>("net"), "cdNet"},
      {FromName<TCutDirection>("any"), "cdAny"},
  };
  for (const auto& [lActual, lExpected] : lCases) EXPECT_EQ(lActual, lExpected);
}

TEST(TKvJsonCommonTest, EnumFromIdentifierTakesIdentifiersOnly) {
  EXPECT_EQ(C::EnumFromIdentifier<TSheetOrder>("soRandom"), soRandom);
  EXPECT_EQ(C::EnumFromIdentifier<TSheetOrder>("SORANDOM"), soRandom);
  // "random" is the JSON name of soRandom, which this operation refuses with an exception instead
  // of a false result. The call sits in a lambda so that Outcome can run it and catch that
  // exception.
  EXPECT_EQ(Outcome([] { return Render(C::EnumFromIdentifier<TSheetOrder>("random")); }),
            R"(EConvertError: "random" is not an identifier of TSheetOrder.)");
}

TEST(TKvJsonCommonTest, ReadEnumSettingNamesTheKeyAndTheText) {
  const auto lRead = [](const char* aJson, const char* aKey) {
    return Outcome([&] {
      // Starts from a value other than ordinal 0, so that the "absent" case can show that the
      // caller's value is kept.
      TShapeType lValue = stRectangle;
      if (!C::ReadEnumSetting(TKvJsonText::Parse(aJson), aKey, lValue))
        return std::string("absent, ") + std::string(EnumIdentifier(lValue));
      return std::string(EnumIdentifier(lValue));
    });
  };
  EXPECT_EQ(lRead(R"({"shape":{"type":"ring"}})", "shape.type"), "stHoop");
  // A missing last part is not an error, whereas a value of the wrong kind on the path or at its
  // end raises one that carries the full path.
  EXPECT_EQ(lRead(R"({"shape":{}})", "shape.type"), "absent, stRectangle");
  EXPECT_EQ(lRead(R"({"shape":{"type":"Ring"}})", "shape.type"),
            R"(EConvertError: shape.type: unknown enum value "Ring".)");
  EXPECT_EQ(lRead(R"({"shape":{"type":3}})", "shape.type"), "EConvertError: shape.type: expected TJSONString.");
  EXPECT_EQ(lRead(R"({"shape":3})", "shape.type"), "EConvertError: shape.type: expected a JSON object.");
}

TEST(TKvJsonCommonTest, OutputUsesTheJsonNameWhereTheTypeHasARow) {
  EXPECT_EQ(C::EnumToName(stHoop), "ring");
  EXPECT_EQ(C::EnumToName(fuSquareMeters), "sqm");
  EXPECT_EQ(C::EnumToName(luDefault), "");
  EXPECT_EQ(C::EnumToName(prpDefault), "auto");
  // 13 is one past stHoop. The empty result is not a sign of a bad ordinal by itself, since
  // luDefault has an empty name too.
  EXPECT_EQ(C::EnumToName(static_cast<TShapeType>(13)), "");
}

}  // namespace
