/*
 * Pins down how enum values turn into text and back: the table of JSON names for each type, the
 * identifiers taken from the declarations, and the lookups that use both. The first two tests
 * secure the table and the identifiers. The later ones build on them, since they mostly compare a
 * value by its identifier text. Expected errors are compared as text as well, with the exception's
 * class in front of its message.
 */
#include "uKvJsonCommon.h"

#include <set>

#include <gtest/gtest.h>

#include "KvJsonTestSupport.h"
#include "uICommon.h"
#include "uKvDefaultUnits.h"
#include "uKvGlobalConfig.h"
#include "uKvShape.h"
#include "uTryConfigs.h"

using namespace KvJsonTest;

namespace {

using C = TKvJsonCommon;

// Every enumeration of the name table with its number of values, so that a row of the wrong length, a row
// under a misspelt type name, or a type missing from the table shows up.
template <KvNamedEnum... T>
std::vector<std::pair<std::string_view, std::size_t>> Counts() {
  // The pack expands in argument order, so entry i belongs to the i-th type the caller lists.
  return {{TKvEnumInfo<T>::TypeName, EnumCount<T>()}...};
}

TEST(TKvJsonCommonTest, EveryRowHasOneNameForEachValueOfItsType) {
  // The types must stand in the order of the table's rows, because the loop below compares the two
  // by index.
  const auto lTypes =
      Counts<TTimeUnits, TPercentUnits, TLengthUnits, TFieldUnits, TAngleUnits, TPriceUnits, TWeightUnits,
             TElementDimensions, TPieceIdentification, TStockIdentification, TMirror, TEdgingCuts, TCutDirection,
             TOriginEdgingCuts, TOrnament, TOldPiecePriority, TOldStockPriority, TProjectPriority, TMaterialKind,
             TCuttingDimensions, TShapeType, TSlantMeasurement, TSheetOrder, TTryDirection, TStripCutting,
             TBestSolutionCriterion, TQualityLevel, TThreadPriority, TStockPriorityBasis>();
  // The loop indexes the table with positions from lTypes, so a table of another size has to end
  // the test here.
  ASSERT_EQ(lTypes.size(), C::TypeRows().size());
  for (std::size_t i = 0; i < lTypes.size(); ++i) {
    SCOPED_TRACE(lTypes[i].first);
    EXPECT_EQ(C::TypeRows()[i].theTypeName, lTypes[i].first);
    EXPECT_EQ(C::FindTypeAliases(lTypes[i].first).size(), lTypes[i].second);
    // Within a row the names are distinct, or a later value could never be read.
    const C::TNames lNames = C::TypeRows()[i].theNames;
    EXPECT_EQ(std::set<std::string_view>(lNames.begin(), lNames.end()).size(), lNames.size());
  }
  EXPECT_TRUE(C::FindTypeAliases("TNoSuchType").empty());
}

TEST(TKvJsonCommonTest, IdentifiersComeFromTheDeclarations) {
  EXPECT_EQ(EnumCount<TShapeType>(), 13u);
  EXPECT_EQ(EnumIdentifier(stNone), "stNone");
  EXPECT_EQ(EnumIdentifier(stHoop), "stHoop");
  EXPECT_EQ(EnumIdentifier(wuTroyOunces), "wuTroyOunces");
  EXPECT_EQ(EnumIdentifier(tpTimeCritical), "tpTimeCritical");
  // A number without a declared value gives an empty identifier, not an error.
  EXPECT_EQ(EnumIdentifier(static_cast<TMirror>(2)), "");
  EXPECT_EQ(TKvEnumInfo<TFieldUnits>::TypeName, "TFieldUnits");
}

template <KvNamedEnum T>
std::string FromName(std::string_view aText) {
  // The value starts as zero, which can itself be a valid result, so only the returned flag tells
  // a match from a miss.
  T lValue{};
  return C::TryEnumFromName(aText, lValue) ? std::string(EnumIdentifier(lValue)) : "no value";
}

TEST(TKvJsonCommonTest, NamesAreIdentifiersInAnyCaseOrExactJsonNames) {
  // Identifiers match in any case and may carry their own type's name as a prefix, while JSON
  // names must match exactly. So "hoop" fails for stHoop: it is neither the identifier nor the
  // JSON name "ring". An empty text is a match only where a row has an empty name, as the default
  // units do.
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
  // JSON names are not tried here, and a miss raises an error instead of returning false.
  EXPECT_EQ(Outcome([] { return Render(C::EnumFromIdentifier<TSheetOrder>("random")); }),
            R"(EConvertError: "random" is not an identifier of TSheetOrder.)");
}

TEST(TKvJsonCommonTest, ReadEnumSettingNamesTheKeyAndTheText) {
  const auto lRead = [](const char* aJson, const char* aKey) {
    return Outcome([&] {
      // Starts from a value that no case below reads, so that "absent" also shows the variable was
      // left untouched.
      TShapeType lValue = stRectangle;
      if (!C::ReadEnumSetting(TKvJsonText::Parse(aJson), aKey, lValue))
        return std::string("absent, ") + std::string(EnumIdentifier(lValue));
      return std::string(EnumIdentifier(lValue));
    });
  };
  EXPECT_EQ(lRead(R"({"shape":{"type":"ring"}})", "shape.type"), "stHoop");
  EXPECT_EQ(lRead(R"({"shape":{}})", "shape.type"), "absent, stRectangle");
  // A key that is present must hold a usable value: only a missing key gives false, and all else
  // raises an error naming the full path.
  EXPECT_EQ(lRead(R"({"shape":{"type":"Ring"}})", "shape.type"),
            R"(EConvertError: shape.type: unknown enum value "Ring".)");
  EXPECT_EQ(lRead(R"({"shape":{"type":3}})", "shape.type"), "EConvertError: shape.type: expected TJSONString.");
  EXPECT_EQ(lRead(R"({"shape":3})", "shape.type"), "EConvertError: shape.type: expected a JSON object.");
}

TEST(TKvJsonCommonTest, OutputUsesTheJsonNameWhereTheTypeHasARow) {
  EXPECT_EQ(C::EnumToName(stHoop), "ring");
  EXPECT_EQ(C::EnumToName(fuSquareMeters), "sqm");
  // The empty text is the name of the default unit here, but the last check gets the same text for
  // 13, one past the last shape type.
  EXPECT_EQ(C::EnumToName(luDefault), "");
  EXPECT_EQ(C::EnumToName(prpDefault), "auto");
  EXPECT_EQ(C::EnumToName(static_cast<TShapeType>(13)), "");
}

}  // namespace
