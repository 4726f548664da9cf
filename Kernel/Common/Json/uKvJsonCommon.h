// Enumeration names of the JSON documents: the table of JSON names by ordinal ("byLength", "sqm", "ring") and
// the reading of an enumeration from its JSON name or its identifier.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "Base/uKvEnumInfo.h"
#include "Json/uKvJsonReader.h"
#include "Json/uKvJsonText.h"
#include "uZrExceptions.h"

class TKvJsonCommon {
 public:
  TKvJsonCommon() = delete;

  using TNames = std::span<const std::string_view>;

  // One row per enumeration type that has JSON names, named as the type; the names by ordinal. The default
  // value of each unit type has the empty name.
  struct TTypeAliases {
    std::array<std::string_view, 5> TTimeUnits;
    std::array<std::string_view, 2> TPercentUnits;
    std::array<std::string_view, 5> TLengthUnits;
    std::array<std::string_view, 6> TFieldUnits;
    std::array<std::string_view, 3> TAngleUnits;
    std::array<std::string_view, 1> TPriceUnits;
    std::array<std::string_view, 10> TWeightUnits;
    std::array<std::string_view, 3> TElementDimensions;
    std::array<std::string_view, 3> TPieceIdentification;
    std::array<std::string_view, 2> TStockIdentification;
    std::array<std::string_view, 2> TMirror;
    std::array<std::string_view, 3> TEdgingCuts;
    std::array<std::string_view, 3> TCutDirection;
    std::array<std::string_view, 2> TOriginEdgingCuts;
    std::array<std::string_view, 3> TOrnament;
    std::array<std::string_view, 4> TOldPiecePriority;
    std::array<std::string_view, 2> TOldStockPriority;
    std::array<std::string_view, 4> TProjectPriority;
    std::array<std::string_view, 3> TMaterialKind;
    std::array<std::string_view, 2> TCuttingDimensions;
    std::array<std::string_view, 13> TShapeType;
    std::array<std::string_view, 4> TSlantMeasurement;
    std::array<std::string_view, 5> TSheetOrder;
    std::array<std::string_view, 3> TTryDirection;
    std::array<std::string_view, 3> TStripCutting;
    std::array<std::string_view, 6> TBestSolutionCriterion;
    std::array<std::string_view, 3> TQualityLevel;
    std::array<std::string_view, 7> TThreadPriority;
    std::array<std::string_view, 3> TStockPriorityBasis;
  };

  static constexpr TTypeAliases TypeAliases = {
      .TTimeUnits = {"", "s", "m", "h", "d"},
      .TPercentUnits = {"", "%"},
      .TLengthUnits = {"", "mm", "cm", "in", "um"},
      .TFieldUnits = {"", "sqmm", "sqcm", "sqm", "sqin", "sqft"},
      .TAngleUnits = {"", "deg", "rad"},
      .TPriceUnits = {""},
      .TWeightUnits = {"", "mg", "g", "kg", "t", "oz", "lb", "sht", "st", "toz"},
      .TElementDimensions = {"gross", "net", "cut"},
      .TPieceIdentification = {"descriptionOnly", "identifierAndDescription", "barcodeAndDescription"},
      .TStockIdentification = {"descriptionOnly", "identifierAndDescription"},
      .TMirror = {"horizontal", "vertical"},
      .TEdgingCuts = {"optimal", "horizontalFirst", "verticalFirst"},
      .TCutDirection = {"horizontal", "vertical", "any"},
      .TOriginEdgingCuts = {"default", "twoFullCuts"},
      .TOrnament = {"none", "byWidth", "byLength"},
      .TOldPiecePriority = {"normal", "high", "critical", "auto"},
      .TOldStockPriority = {"normal", "low"},
      .TProjectPriority = {"auto", "normal", "high", "critical"},
      .TMaterialKind = {"unknown", "1d", "2d"},
      .TCuttingDimensions = {"net", "gross"},
      .TShapeType = {"none", "rectangle", "linear", "any", "slantRect", "L", "rightTriangle", "slopeRect", "trapezoid",
                     "octagon", "ellipse", "circle", "ring"},
      .TSlantMeasurement = {"fromMiddleToLeft", "fromMiddleToRight", "fromLeft", "fromRight"},
      .TSheetOrder = {"fromLarge", "fromSmall", "random", "custom", "allPermutations"},
      .TTryDirection = {"byLength", "byWidth", "auto"},
      .TStripCutting = {"none", "byLength", "byWidth"},
      .TBestSolutionCriterion = {"optimal", "smallestSheetArea", "smallestWasteArea", "custom", "productionTime",
                                 "cost"},
      .TQualityLevel = {"precission", "compromise", "speed"},
      .TThreadPriority = {"idle", "lowest", "lower", "normal", "higher", "highest", "critical"},
      .TStockPriorityBasis = {"grossMoney", "cost", "costAndIncome"},
  };

  // The row of the type named aTypeName; empty when the type has none.
  static TNames FindTypeAliases(std::string_view aTypeName);
  // Every row with its type name, in the table's order.
  struct TTypeRow {
    std::string_view theTypeName;
    TNames theNames;
  };
  static std::span<const TTypeRow> TypeRows();

  // The ordinal whose identifier is aText: letters compared without regard to case, the identifier optionally
  // qualified by the type name and a point ("TLengthUnits.luMillimeters"); -1 when none.
  static int FindIdentifier(std::string_view aTypeName, TNames aIdentifiers, std::string_view aText);
  // The ordinal of the first JSON name equal to aText (case-sensitive); -1 when none.
  static int FindName(TNames aNames, std::string_view aText);

  template <KvNamedEnum T>
  static TNames Aliases() {
    static const TNames lAliases = FindTypeAliases(TKvEnumInfo<T>::TypeName);
    return lAliases;
  }

  // aText as an identifier of T (see FindIdentifier), else as one of the JSON names of T's row.
  template <KvNamedEnum T>
  static bool TryEnumFromName(std::string_view aText, T& aValue) {
    int lOrdinal = FindIdentifier(TKvEnumInfo<T>::TypeName, TKvEnumInfo<T>::Identifiers, aText);
    if (lOrdinal < 0) lOrdinal = FindName(Aliases<T>(), aText);
    if (lOrdinal < 0) return false;
    aValue = static_cast<T>(lOrdinal);
    return true;
  }

  // The value whose identifier is aText (see FindIdentifier); another text raises EConvertError.
  template <KvNamedEnum T>
  static T EnumFromIdentifier(std::string_view aText) {
    const int lOrdinal = FindIdentifier(TKvEnumInfo<T>::TypeName, TKvEnumInfo<T>::Identifiers, aText);
    if (lOrdinal < 0)
      throw EConvertError(fmt::format("\"{}\" is not an identifier of {}.", aText, TKvEnumInfo<T>::TypeName));
    return static_cast<T>(lOrdinal);
  }

  // Reads a JSON string at aKey by TryEnumFromName: false when absent; a value that is not a string raises
  // EConvertError "<key>: expected TJSONString.", an unknown name "<key>: unknown enum value \"<text>\".".
  template <KvNamedEnum T>
  static bool ReadEnumSetting(const TKvJson& aJson, std::string_view aKey, T& aValue) {
    std::string lText;
    if (!TJsonSettingsReader::ReadSetting(aJson, aKey, lText)) return false;
    if (!TryEnumFromName(lText, aValue))
      throw EConvertError(fmt::format("{}: unknown enum value \"{}\".", aKey, lText));
    return true;
  }

  // How output names a value: its JSON name when T has a row, otherwise its identifier.
  template <KvNamedEnum T>
  static std::string_view EnumToName(T aValue) {
    const TNames lAliases = Aliases<T>();
    const auto lOrdinal = static_cast<std::size_t>(aValue);
    if (!lAliases.empty()) return lOrdinal < lAliases.size() ? lAliases[lOrdinal] : std::string_view();
    return EnumIdentifier(aValue);
  }
};
