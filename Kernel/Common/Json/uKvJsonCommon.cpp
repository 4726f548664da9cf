/*
 * Turns the text of an enumeration value into its ordinal, and a type's name into its list of JSON
 * names. The rows pair each type name with a span over the constant name table, so nothing is
 * copied. Identifiers are compared without regard to ASCII case, JSON names exactly.
 */
#include "Json/uKvJsonCommon.h"

namespace {

using TTypeRow = TKvJsonCommon::TTypeRow;

// Takes the type name and the table member from one token, so the two cannot disagree.
#define KV_TYPE_ROW_(aType) \
  TTypeRow { #aType, TKvJsonCommon::TypeAliases.aType }

// The count must equal the number of rows: with too few entries the rest would become rows with
// empty names.
const std::array<TTypeRow, 29> TypeRowList = {
    KV_TYPE_ROW_(TTimeUnits),
    KV_TYPE_ROW_(TPercentUnits),
    KV_TYPE_ROW_(TLengthUnits),
    KV_TYPE_ROW_(TFieldUnits),
    KV_TYPE_ROW_(TAngleUnits),
    KV_TYPE_ROW_(TPriceUnits),
    KV_TYPE_ROW_(TWeightUnits),
    KV_TYPE_ROW_(TElementDimensions),
    KV_TYPE_ROW_(TPieceIdentification),
    KV_TYPE_ROW_(TStockIdentification),
    KV_TYPE_ROW_(TMirror),
    KV_TYPE_ROW_(TEdgingCuts),
    KV_TYPE_ROW_(TCutDirection),
    KV_TYPE_ROW_(TOriginEdgingCuts),
    KV_TYPE_ROW_(TOrnament),
    KV_TYPE_ROW_(TOldPiecePriority),
    KV_TYPE_ROW_(TOldStockPriority),
    KV_TYPE_ROW_(TProjectPriority),
    KV_TYPE_ROW_(TMaterialKind),
    KV_TYPE_ROW_(TCuttingDimensions),
    KV_TYPE_ROW_(TShapeType),
    KV_TYPE_ROW_(TSlantMeasurement),
    KV_TYPE_ROW_(TSheetOrder),
    KV_TYPE_ROW_(TTryDirection),
    KV_TYPE_ROW_(TStripCutting),
    KV_TYPE_ROW_(TBestSolutionCriterion),
    KV_TYPE_ROW_(TQualityLevel),
    KV_TYPE_ROW_(TThreadPriority),
    KV_TYPE_ROW_(TStockPriorityBasis),
};

#undef KV_TYPE_ROW_

char AsciiLower(char aChar) { return (aChar >= 'A' && aChar <= 'Z') ? static_cast<char>(aChar - 'A' + 'a') : aChar; }

// Folds only A to Z, independent of the locale; other bytes must be equal.
bool SameTextIgnoringCase(std::string_view aLeft, std::string_view aRight) {
  if (aLeft.size() != aRight.size()) return false;
  for (std::size_t i = 0; i < aLeft.size(); ++i)
    if (AsciiLower(aLeft[i]) != AsciiLower(aRight[i])) return false;
  return true;
}

}  // namespace

std::span<const TKvJsonCommon::TTypeRow> TKvJsonCommon::TypeRows() { return TypeRowList; }

TKvJsonCommon::TNames TKvJsonCommon::FindTypeAliases(std::string_view aTypeName) {
  for (const TTypeRow& lRow : TypeRowList)
    if (lRow.theTypeName == aTypeName) return lRow.theNames;
  return {};
}

int TKvJsonCommon::FindIdentifier(std::string_view aTypeName, TNames aIdentifiers, std::string_view aText) {
  // The strict size test keeps the index valid. "TLengthUnits.luMillimeters" has its point at
  // index 12 and leaves "luMillimeters".
  if (aText.size() > aTypeName.size() && aText[aTypeName.size()] == '.' &&
      SameTextIgnoringCase(aText.substr(0, aTypeName.size()), aTypeName))
    aText.remove_prefix(aTypeName.size() + 1);
  for (std::size_t i = 0; i < aIdentifiers.size(); ++i)
    if (SameTextIgnoringCase(aIdentifiers[i], aText)) return static_cast<int>(i);
  return -1;
}

int TKvJsonCommon::FindName(TNames aNames, std::string_view aText) {
  // An empty text finds ordinal 0 in the rows that begin with an empty name.
  for (std::size_t i = 0; i < aNames.size(); ++i)
    if (aNames[i] == aText) return static_cast<int>(i);
  return -1;
}
