/*
 * Fills a TKvGlobalConfig from a JSON configuration in one of two key sets. The stream form parses
 * the text into an object and hands it on; the version in that object then picks the reader, and
 * validators run once the settings are filled. TConfigRead holds the state of one load, above all
 * the default units, which have to be known before a time or percentage is converted. Its methods
 * go through TKeyReader, which turns short names into full paths for the shared JSON reader.
 * Settings are written in place as their keys are read, so an exception leaves the ones read
 * before it changed.
 */
#include "uNxConfigLoader.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "Driver/uKvSheetOrderStrategy.h"
#include "Json/uKvJsonCommon.h"
#include "Json/uKvJsonReader.h"
#include "Json/uKvJsonValidation.h"
#include "Settings/uKvGlobalConfig.h"
#include "Settings/uTryConfigs.h"
#include "uZrExceptions.h"

namespace {

// In bytes and inclusive: a stream of exactly this size is still accepted.
constexpr std::streamoff MaxConfigStreamSize = 2147483647;

[[noreturn]] void ExpectedObject(std::string_view aPath) {
  throw EConvertError(fmt::format("{}: expected TJSONObject.", aPath));
}

[[noreturn]] void ExpectedArray(std::string_view aPath) {
  throw EConvertError(fmt::format("{}: expected TJSONArray.", aPath));
}

// Seconds per unit of a time given without its own unit.
long double SecondsPerUnit(TTimeUnits aUnits) {
  // tuDefault counts as seconds, so a bare 5 stays 5 under it and becomes 300 under tuMinutes.
  switch (aUnits) {
    case tuDefault:
    case tuSeconds: return 1;
    case tuMinutes: return 60;
    case tuHours: return 3600;
    case tuDays: return 86400;
  }
  // Reached only when the value matches none of the cases above.
  throw Exception("Unknown time units!");
}

// Half to even, whatever rounding mode the floating-point unit is in; aValue must fit the 32-bit range.
std::int32_t RoundHalfToEven(long double aValue) {
  // The floor and the rest are compared by hand: 2.5 has the even floor 2 and stays 2, 3.5 has the
  // odd floor 3 and becomes 4, and -1.5 has the floor -2 and stays there.
  const long double lFloor = std::floor(aValue);
  const long double lRest = aValue - lFloor;
  long double lRounded = lFloor;
  if (lRest > 0.5L || (lRest == 0.5L && std::fmod(lFloor, 2.0L) != 0)) lRounded = lFloor + 1;
  return static_cast<std::int32_t>(lRounded);
}

// Changes just the first character, and only a to z, whatever the locale: "maxTime" becomes
// "MaxTime". In a dotted name the later parts stay as they are, so a capitalised reader should go
// down through Sub, one name at a time.
std::string Capitalised(std::string_view aName) {
  std::string lName(aName);
  if (!lName.empty() && lName[0] >= 'a' && lName[0] <= 'z') lName[0] = static_cast<char>(lName[0] - 'a' + 'A');
  return lName;
}

// Reads the settings of one object of the configuration. Keys are given relative to the object; every message
// names the whole path from the top ("config.precision", "profiles[2].limits.single.maxTime.limit"). With
// theCapitalised (the version 1 key set) the first letter of each relative key is written in capitals.
class TKeyReader {
 public:
  // Keeps a reference to the root, which must outlive the reader and every reader made from it by
  // Sub. The prefix is either empty or ends with a dot, as Key joins the parts without adding one.
  TKeyReader(const TKvJson& aRoot, std::string aPrefix, bool aCapitalised)
      : theRoot(aRoot), thePrefix(std::move(aPrefix)), theCapitalised(aCapitalised) {}

  // With the prefix "config." the name "precision" gives "config.precision". In a capitalised
  // reader the prefix was itself built by Key, so the same call gives "Config.Precision".
  std::string Key(std::string_view aName) const {
    return thePrefix + (theCapitalised ? Capitalised(aName) : std::string(aName));
  }
  const TKvJson& Root() const { return theRoot; }

  // Booleans, integers, numbers and strings by the settings reader; enumerations by identifier or JSON name.
  template <typename T>
  bool Get(std::string_view aName, T& aValue) const {
    // The type of the field picks the reader at compile time, so a table of mixed fields can share
    // one call. The result tells whether the key gave a value; fallbacks such as the stock id
    // templates depend on it.
    if constexpr (KvNamedEnum<T>)
      return TKvJsonCommon::ReadEnumSetting(theRoot, Key(aName), aValue);
    else
      return TJsonSettingsReader::ReadSetting(theRoot, Key(aName), aValue);
  }

  // The object at aName: nothing when absent; another kind of value raises "<path>: expected TJSONObject.".
  const TKvJson* Object(std::string_view aName) const {
    const std::string lPath = Key(aName);
    const TKvJson* lValue = TJsonSettingsReader::ResolveJsonPath(theRoot, lPath);
    if (lValue != nullptr && !lValue->is_object()) ExpectedObject(lPath);
    return lValue;
  }
  // A reader of the object at aName, checked as Object does; nothing when it is absent.
  std::optional<TKeyReader> Sub(std::string_view aName) const {
    // The new reader keeps the same root and only grows the prefix, so errors deep inside still
    // name the path from the top. Sub("limits") on the prefix "profiles[2]." yields
    // "profiles[2].limits.".
    if (Object(aName) == nullptr) return std::nullopt;
    return TKeyReader(theRoot, Key(aName) + ".", theCapitalised);
  }

 private:
  // Borrowed, not copied; see the constructor for how long it must live.
  const TKvJson& theRoot;
  std::string thePrefix;
  bool theCapitalised;
};

// A settings field of a record in a table of keys: the version 2 key and the version 1 field name (empty when
// version 1 has no such key).
template <typename TRecord, typename... TEnums>
struct TFieldKey {
  using TField = std::variant<bool TRecord::*, std::int32_t TRecord::*, double TRecord::*, std::string TRecord::*,
                              TEnums TRecord::*...>;
  // Views, so the names must live as long as the table does; the string literals used below do.
  std::string_view theKey;
  std::string_view theV1Name;
  // Says which member to fill and, through the alternative it holds, of what type. An enumeration
  // used by a record has to be listed in TEnums, or its entry does not compile.
  TField theField;
};

using TPrintProjectKey = TFieldKey<TPrintProject, TSinglePieceSheetOrder, TSchemaPieceIdentification>;

// One row serves both key sets. The version 1 name is appended to "PrintProject", so "Margin" is
// looked up as "PrintProjectMargin" at the top level, while version 2 looks for
// "printProject.margins.auto.margin". Rows with an empty second name, such as
// "options.allTablesOnNewPages", are skipped for version 1 and keep the value the settings already
// had.
const TPrintProjectKey PrintProjectKeys[] = {
    {"printer.device", "PrinterDevice", &TPrintProject::PrinterDevice},
    {"printer.driver", "PrinterDriver", &TPrintProject::PrinterDriver},
    {"printer.port", "PrinterPort", &TPrintProject::PrinterPort},
    {"margins.auto.enabled", "AutoMargins", &TPrintProject::AutoMargins},
    {"margins.auto.margin", "Margin", &TPrintProject::Margin},
    {"margins.manual.left", "LeftMargin", &TPrintProject::LeftMargin},
    {"margins.manual.top", "TopMargin", &TPrintProject::TopMargin},
    {"margins.manual.right", "RightMargin", &TPrintProject::RightMargin},
    {"margins.manual.bottom", "BottomMargin", &TPrintProject::BottomMargin},
    {"font.family", "FontName", &TPrintProject::FontName},
    {"font.charset", "FontCharset", &TPrintProject::FontCharset},
    {"font.size", "FontSize", &TPrintProject::FontSize},
    {"layout.paperSize", "PaperSize", &TPrintProject::PaperSize},
    {"layout.portrait", "Portrait", &TPrintProject::Portrait},
    {"preview.zoom", "Zoom", &TPrintProject::Zoom},
    {"options.tables", "Tables", &TPrintProject::Tables},
    {"options.groupTheSameSheets", "GroupTheSameSheets", &TPrintProject::GroupTheSameSheets},
    {"options.singleElementSheetsInTable", "", &TPrintProject::SingleElementSheetsInTable},
    {"options.drawStatistics", "DrawStatistics", &TPrintProject::DrawStatistics},
    {"options.showPageNumbers", "ShowPageNumbers", &TPrintProject::ShowPageNumbers},
    {"options.markWaste", "MarkWaste", &TPrintProject::MarkWaste},
    {"options.printCutOrder", "PrintCutOrder", &TPrintProject::PrintCutOrder},
    {"options.dimensionMainCuts", "DimensionMainCuts", &TPrintProject::DimensionMainCuts},
    {"options.autoRotate", "AutoRotate", &TPrintProject::AutoRotate},
    {"options.allTablesOnNewPages", "", &TPrintProject::AllTablesOnNewPages},
    {"options.singlePieceSheetOrder", "", &TPrintProject::SinglePieceSheetOrder},
    {"options.schemaPieceIdentification", "SchemaPieceIdentification", &TPrintProject::SchemaPieceIdentification},
    {"options.justScheme", "JustScheme", &TPrintProject::JustScheme},
};

using TPrintLabelsKey = TFieldKey<TPrintLabels, TPrintLabelsOrder>;

// The label settings; the font colour and styles are read apart (see ReadPrintLabels). The waste labels have
// no numbers setting, so "waste.numbers" is not read.
const TPrintLabelsKey PrintLabelsKeys[] = {
    {"printer.device", "PrinterDevice", &TPrintLabels::PrinterDevice},
    {"printer.driver", "PrinterDriver", &TPrintLabels::PrinterDriver},
    {"printer.port", "PrinterPort", &TPrintLabels::PrinterPort},
    {"margins.left", "LeftMargin", &TPrintLabels::LeftMargin},
    {"margins.top", "TopMargin", &TPrintLabels::TopMargin},
    {"margins.right", "RightMargin", &TPrintLabels::RightMargin},
    {"margins.bottom", "BottomMargin", &TPrintLabels::BottomMargin},
    {"font.family", "FontName", &TPrintLabels::FontName},
    {"font.charset", "FontCharset", &TPrintLabels::FontCharset},
    {"font.size", "FontSize", &TPrintLabels::FontSize},
};

// Kept apart from the table above because ReadPrintLabels reads the font colour and style between
// the two. The order shows when a configuration has several bad values, as the first one read is
// the one reported.
const TPrintLabelsKey PrintLabelsLayoutKeys[] = {
    {"layout.paperSize", "PaperSize", &TPrintLabels::PaperSize},
    {"layout.portrait", "Portrait", &TPrintLabels::Portrait},
    {"layout.horizontalSpacing", "HorizontalSpacing", &TPrintLabels::HorizontalSpacing},
    {"layout.verticalSpacing", "VerticalSpacing", &TPrintLabels::VerticalSpacing},
    {"layout.columns", "Columns", &TPrintLabels::Columns},
    {"layout.rows", "Rows", &TPrintLabels::Rows},
    {"layout.width", "Width", &TPrintLabels::Width},
    {"layout.height", "Height", &TPrintLabels::Height},
    {"layout.margins", "Margins", &TPrintLabels::Margins},
    {"layout.lineSpacing", "LineSpacing", &TPrintLabels::LineSpacing},
    {"preview.zoom", "Zoom", &TPrintLabels::Zoom},
    {"logo.enabled", "LogoOn", &TPrintLabels::LogoOn},
    {"logo.picturePath", "Logo", &TPrintLabels::Logo},
    {"options.order", "Order", &TPrintLabels::Order},
    {"options.frames", "Frames", &TPrintLabels::Frames},
    {"options.highContrast", "HighContrast", &TPrintLabels::HighContrast},
    {"pieces.enabled", "Formats", &TPrintLabels::Formats},
    {"pieces.printStackLabels", "FormatPrintStackLabels", &TPrintLabels::FormatPrintStackLabels},
    {"pieces.printStackItemLabels", "FormatPrintStackItemLabels", &TPrintLabels::FormatPrintStackItemLabels},
    {"pieces.preview", "FormatPreview", &TPrintLabels::FormatPreview},
    {"pieces.titles", "FormatTitles", &TPrintLabels::FormatTitles},
    {"pieces.numbers", "FormatNumbers", &TPrintLabels::FormatNumbers},
    {"pieces.project", "FormatProject", &TPrintLabels::FormatProject},
    {"pieces.identifiers", "FormatIdentifiers", &TPrintLabels::FormatIdentifiers},
    {"pieces.size", "FormatSize", &TPrintLabels::FormatSize},
    {"pieces.color", "FormatColor", &TPrintLabels::FormatColor},
    {"pieces.info", "FormatInfo", &TPrintLabels::FormatInfo},
    {"pieces.sheetMaterial", "FormatSheetMaterial", &TPrintLabels::FormatSheetMaterial},
    {"pieces.sheetNumber", "FormatSheetNumber", &TPrintLabels::FormatSheetNumber},
    {"pieces.resultInfo", "FormatResultInfo", &TPrintLabels::FormatResultInfo},
    {"pieces.additionalInfo.enabled", "FormatAdditionalInfoOn", &TPrintLabels::FormatAdditionalInfoOn},
    {"pieces.additionalInfo.text", "FormatAdditionalInfo", &TPrintLabels::FormatAdditionalInfo},
    {"pieces.zpl.enabled", "FormatUseZpl", &TPrintLabels::FormatUseZpl},
    {"pieces.zpl.templatePath", "FormatZplFile", &TPrintLabels::FormatZplFile},
    {"pieces.zpl.codeTemplate", "FormatCodeTemplate", &TPrintLabels::FormatCodeTemplate},
    {"waste.enabled", "Waste", &TPrintLabels::Waste},
    {"waste.printStackLabels", "WastePrintStackLabels", &TPrintLabels::WastePrintStackLabels},
    {"waste.printStackItemLabels", "WastePrintStackItemLabels", &TPrintLabels::WastePrintStackItemLabels},
    {"waste.preview", "WastePreview", &TPrintLabels::WastePreview},
    {"waste.titles", "WasteTitles", &TPrintLabels::WasteTitles},
    {"waste.identifiers", "WasteIdentifiers", &TPrintLabels::WasteIdentifiers},
    {"waste.sheetMaterial", "WasteSheetMaterial", &TPrintLabels::WasteSheetMaterial},
    {"waste.sheetNumber", "WasteSheetNumber", &TPrintLabels::WasteSheetNumber},
    {"waste.resultInfo", "WasteResultInfo", &TPrintLabels::WasteResultInfo},
    {"waste.additionalInfo.enabled", "WasteAdditionalInfoOn", &TPrintLabels::WasteAdditionalInfoOn},
    {"waste.additionalInfo.text", "WasteAdditionalInfo", &TPrintLabels::WasteAdditionalInfo},
    {"waste.zpl.enabled", "WasteUseZpl", &TPrintLabels::WasteUseZpl},
    {"waste.zpl.templatePath", "WasteZplFile", &TPrintLabels::WasteZplFile},
    {"waste.zpl.codeTemplate", "WasteCodeTemplate", &TPrintLabels::WasteCodeTemplate},
    {"waste.sheetInfo", "WasteSheetInfo", &TPrintLabels::WasteSheetInfo},
    {"footer.enabled", "ShowFooter", &TPrintLabels::ShowFooter},
    {"footer.text", "FooterText", &TPrintLabels::FooterText},
};

// Reads a table of keys: the version 2 keys under aReader, or the version 1 names prefixed with aV1Prefix
// under aReader (a reader of the top level).
template <typename TKey, typename TRecord>
void ReadFields(const TKeyReader& aReader, std::span<const TKey> aKeys, TRecord& aRecord, bool aVersion1,
                std::string_view aV1Prefix) {
  // Goes through the rows in table order, which is therefore also the order in which errors
  // appear.
  for (const TKey& lKey : aKeys) {
    if (!aVersion1) {
      // The visitor receives the member pointer in its real type, so Get is instantiated for the
      // type of that field.
      std::visit([&](auto aMember) { aReader.Get(lKey.theKey, aRecord.*aMember); }, lKey.theField);
    } else if (!lKey.theV1Name.empty()) {
      // For the labels "PrintLabels" and "FormatSize" join into "PrintLabelsFormatSize", a flat
      // key at the top level.
      const std::string lName = std::string(aV1Prefix) + std::string(lKey.theV1Name);
      std::visit([&](auto aMember) { aReader.Get(lName, aRecord.*aMember); }, lKey.theField);
    }
  }
}

// A colour of a label text style: a decimal integer, or hexadecimal digits after "0x".
std::int32_t ParseStyleColor(const std::string& aText, const std::string& aKey) {
  std::string_view lText = aText;
  int lBase = 10;
  // Needs at least one character after the prefix. A bare "0x" is therefore taken as decimal,
  // where the number ends at the "x" and the text is refused.
  if (lText.size() > 2 && lText[0] == '0' && (lText[1] == 'x' || lText[1] == 'X')) {
    lText.remove_prefix(2);
    lBase = 16;
  }
  bool lValid = !lText.empty();
  std::int64_t lValue = 0;
  if (lValid) {
    // Parsed into 64 bits so that the range checks below see the real value. Comparing the end
    // pointer refuses trailing text such as "12px", and from_chars takes neither leading blanks
    // nor a plus sign. A minus is allowed in decimal but not after "0x".
    const auto [lEnd, lError] = std::from_chars(lText.data(), lText.data() + lText.size(), lValue, lBase);
    lValid = lError == std::errc() && lEnd == lText.data() + lText.size() && (lBase == 10 || lText[0] != '-');
  }
  // Hexadecimal colours take the full 32 bits (system colours have the top bit set).
  if (lValid && lBase == 16) lValid = lValue <= 0xFFFFFFFFLL;
  // Decimal text has to fit the signed range, so 4278190085 is refused here although "0xFF000005",
  // the same number, is accepted.
  if (lValid && lBase == 10)
    lValid = lValue >= std::numeric_limits<std::int32_t>::min() && lValue <= std::numeric_limits<std::int32_t>::max();
  if (!lValid)
    throw EConvertError(
        fmt::format("{}: expected a colour as a decimal number or hexadecimal digits after \"0x\".", aKey));
  // Going through the unsigned type keeps the 32 bits as they are: 0xFF000005 becomes -16777211,
  // and a decimal -1 stays -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(lValue));
}

// One load: the version, the scope and the current default units belong to it alone.
class TConfigRead {
 public:
  // Holds references to the document and the settings, so both must outlive the load. The scope
  // and version are fixed here and steer every later read.
  TConfigRead(const TKvJson& aData, TKvGlobalConfig& aSettings, TNxConfigParts aScope, std::int32_t aVersion)
      : theData(aData), theSettings(aSettings), theScope(aScope), theVersion(aVersion) {}

  // For the validators that run after the reading. Before ReadVersion2 has run, and throughout a
  // version 1 load, these are the built-in defaults.
  const TDefaultUnits& Units() const { return theUnits; }

  void ReadVersion2();
  void ReadVersion1();
  // The "stats" group (version 1: the top-level "AllowSessionStats").
  void ReadStats();

 private:
  bool Has(TNxConfigPart aPart) const { return theScope.Contains(aPart); }
  // A reader for the whole document, with an empty prefix. The capitalised form lets the record
  // readers shared by both versions find version 1 names.
  TKeyReader Top(bool aCapitalised = false) const { return TKeyReader(theData, "", aCapitalised); }

  // Records shared by both key sets (version 1 in capitalised keys).
  void ReadConfigRecord(const TKeyReader& aReader);
  void ReadAcceptActionFlags(const TKeyReader& aReader);
  static void ReadDir(const TKeyReader& aReader, std::string_view aName, TDirSetting& aDir);
  void ReadPrintLabels(const TKeyReader& aReader, bool aVersion1);
  static void ReadTextStyles(const TKeyReader& aReader, std::string_view aName, TPrintLabels& aLabels);

  void ReadInternet(const TKeyReader& aReader);
  void ReadUi(const TKeyReader& aReader);
  void ReadInternals(const TKeyReader& aReader);
  template <typename T>
  static void ReadInputLimit(const TKeyReader& aReader, std::string_view aName, T& aValue);
  static void ReadOptionalBelow(const TKeyReader& aReader, std::int32_t& aValue);

  // The try list from the array at aName; aRead fills one try from the reader of its element.
  template <typename TReadTry>
  void ReadTries(std::string_view aName, TReadTry aRead);
  void ReadProfile(const TKeyReader& aReader, TTryConfig& aTry) const;
  void ReadVersion1Try(const TKeyReader& aReader, TTryConfig& aTry) const;
  static void ValidateTry(const TTryConfig& aTry);

  // A limit object with "enabled" and "limit".
  static void ReadCombinationLimit(const TKeyReader& aReader, std::string_view aName, bool& aOn, std::int64_t& aLimit);
  void ReadTimeLimit(const TKeyReader& aReader, std::string_view aName, bool& aOn, std::int32_t& aSeconds) const;
  void ReadPercent(const TKeyReader& aReader, std::string_view aName, std::int32_t& aValue) const;
  void ReadTime(const TKeyReader& aReader, std::string_view aName, double& aSeconds) const;
  // A time converted into whole seconds, rounded half to even.
  void ReadSeconds(const TKeyReader& aReader, std::string_view aName, std::int32_t& aSeconds) const;

  const TKvJson& theData;
  TKvGlobalConfig& theSettings;
  TNxConfigParts theScope;
  std::int32_t theVersion;
  // Replaced only by "defaultUnits" in ReadVersion2; version 1 times and percentages are converted
  // with the starting value.
  TDefaultUnits theUnits = KvDefaultUnits;
};

void TConfigRead::ReadVersion2() {
  const TKeyReader lTop = Top();
  // Must come first, because the profiles, the update period and the internals below convert bare
  // numbers with these units. It is read whatever the scope, as a load of the profiles alone needs
  // it too.
  if (const TKvJson* lUnits = lTop.Object("defaultUnits")) TJsonSettingsReader::LoadDefaultUnits(*lUnits, theUnits);

  if (Has(cpConfig)) {
    if (const auto lConfig = lTop.Sub("config")) ReadConfigRecord(*lConfig);
    if (const auto lInternet = lTop.Sub("internet")) ReadInternet(*lInternet);
  }
  // The profiles have their own scope flag, so they can be loaded without the rest, or left out.
  // They stand between the config groups, which fixes which error is told first.
  if (Has(cpProfiles))
    ReadTries("profiles", [this](const TKeyReader& aReader, TTryConfig& aTry) { ReadProfile(aReader, aTry); });
  if (Has(cpConfig)) {
    if (const auto lUi = lTop.Sub("ui")) ReadUi(*lUi);
    if (const auto lActions = lTop.Sub("acceptActions")) {
      TAcceptActions& lA = *theSettings.GetAcceptActions();
      ReadAcceptActionFlags(*lActions);
      // The folders need both scope flags here, since this block already lies inside the cpConfig
      // test. In version 1 they are top-level keys and cpPaths alone is enough.
      if (Has(cpPaths)) {
        ReadDir(*lActions, "saveUnusedPiecesDir", lA.SaveUnusedPiecesDir);
        ReadDir(*lActions, "saveLeftStocksDir", lA.SaveLeftStocksDir);
      }
      lActions->Get("prefferedHandlers.saveUnusedPieces", lA.PrefferedSaveUnusedPiecesHandler);
      lActions->Get("prefferedHandlers.saveLeftStocks", lA.PrefferedSaveLeftStocksHandler);
    }
    if (const auto lStart = lTop.Sub("startOptions"))
      lStart->Get("allowUseMoreStocksThanAvailable", theSettings.GetStartOptions()->AllowUseMoreStocksThanAvailable);
    if (const auto lPrint = lTop.Sub("printProject"))
      ReadFields<TPrintProjectKey>(*lPrint, PrintProjectKeys, *theSettings.GetPrintProject(), false, "");
    if (const auto lLabels = lTop.Sub("printLabels")) ReadPrintLabels(*lLabels, false);
    if (const auto lImport = lTop.Sub("importExport")) {
      TImportExport& lI = *theSettings.GetImportExport();
      // Same rule as for the accept actions: without cpPaths the folders stay as they are, while
      // the handlers below are still taken over.
      if (Has(cpPaths)) {
        ReadDir(*lImport, "importDir", lI.ImportDir);
        ReadDir(*lImport, "exportDir", lI.ExportDir);
        ReadDir(*lImport, "exportResultDir", lI.ExportResultDir);
      }
      lImport->Get("prefferedHandlers.import", lI.PrefferedImportHandler);
      lImport->Get("prefferedHandlers.export", lI.PrefferedExportHandler);
      lImport->Get("prefferedHandlers.exportResult", lI.PrefferedExportResultHandler);
    }
    if (const auto lResults = lTop.Sub("results")) {
      TResults& lR = *theSettings.GetResults();
      lResults->Get("filter.maxWaste", lR.FilterMaxWaste);
      lResults->Get("filter.includeRecyclableWaste", lR.FilterIncludeRecyclableWaste);
      lResults->Get("bestSolutionCriterion", lR.BestSolutionCriterion);
      lResults->Get("prefferedPlotter", lR.PrefferedPlotter);
    }
    // Shares its code with LoadStats, which reads this group alone.
    ReadStats();
    lTop.Object("backup");  // kept by other programs; only its form is checked here
  }
  // Has a flag of its own, independent of cpConfig. Version 1 has no such group, so ReadVersion1
  // leaves the internals alone.
  if (Has(cpInternals)) {
    if (const auto lInternals = lTop.Sub("internals")) ReadInternals(*lInternals);
  }
}

// Most version 1 settings lie flat at the top level under capitalised names, spelled out here one
// by one. The config, accept action and start option records are nested objects and go through the
// readers shared with version 2. The blocks alternate between cpConfig and cpPaths, so either flag
// can be set without the other.
void TConfigRead::ReadVersion1() {
  const TKeyReader lTop = Top();
  TResults& lResults = *theSettings.GetResults();
  TInternet& lInternet = *theSettings.GetInternet();
  TUiSettings& lUi = *theSettings.GetUiSettings();
  TAcceptActions& lActions = *theSettings.GetAcceptActions();
  TImportExport& lImport = *theSettings.GetImportExport();

  if (Has(cpConfig)) {
    lTop.Get("FilterMaxWaste", lResults.FilterMaxWaste);
    lTop.Get("FilterIncludeRecyclableWaste", lResults.FilterIncludeRecyclableWaste);
    // Lets the shared readers keep their version 2 spelling: "config" becomes "Config" and, inside
    // it, "branch" becomes "Config.Branch".
    const TKeyReader lCapitalised = Top(true);
    if (const auto lConfig = lCapitalised.Sub("config")) ReadConfigRecord(*lConfig);
    if (const auto lAccept = lCapitalised.Sub("acceptActions")) ReadAcceptActionFlags(*lAccept);
    if (const auto lStart = lCapitalised.Sub("startOptions"))
      lStart->Get("allowUseMoreStocksThanAvailable", theSettings.GetStartOptions()->AllowUseMoreStocksThanAvailable);
    lTop.Get("CheckForNewVersionAtStart", lInternet.CheckForNewVersionAtStart);
    lTop.Get("CheckForNewVersionOncePerOn", lInternet.CheckForNewVersionOncePerOn);
    // Already a number of hours, so unlike the period of version 2 it needs no unit conversion.
    lTop.Get("CheckForNewVersionOncePerHours", lInternet.CheckForNewVersionOncePerHours);
    lTop.Get("AllowSessionStats", theSettings.GetStats()->AllowSessionStats);
    lTop.Get("BestSolutionCriterion", lResults.BestSolutionCriterion);
    lTop.Get("AutoSelectBestTry", lUi.AutoSelectBestTry);
    lTop.Get("AutoDeleteWorseTries", lUi.AutoDeleteWorseTries);
    lTop.Get("ProxyEnabled", lInternet.ProxyEnabled);
    lTop.Get("ProxyHost", lInternet.ProxyHost);
    lTop.Get("ProxyPort", lInternet.ProxyPort);
  }
  if (Has(cpPaths)) {
    // Each folder is an object at the top level, so "importDir" is looked up as "ImportDir" and
    // its fields as "ImportDir.UseLastDir" and so on.
    const TKeyReader lCapitalised = Top(true);
    ReadDir(lCapitalised, "importDir", lImport.ImportDir);
    ReadDir(lCapitalised, "exportDir", lImport.ExportDir);
    ReadDir(lCapitalised, "exportResultDir", lImport.ExportResultDir);
    ReadDir(lCapitalised, "saveUnusedPiecesDir", lActions.SaveUnusedPiecesDir);
    ReadDir(lCapitalised, "saveLeftStocksDir", lActions.SaveLeftStocksDir);
  }
  if (Has(cpConfig)) {
    lTop.Get("LanguageId", lUi.LanguageId);
    lTop.Get("ResultsBottomSliderSize", lUi.ResultsBottomSliderSize);
    lTop.Get("PlotSliderSize", lUi.PlotSliderSize);
    lTop.Get("ResultsDateFilter", lUi.ResultsDateFilter);
    lTop.Get("HideRollbackedResults", lUi.HideRollbackedResults);
    // Passes the plain reader, not the capitalised one, because the table already holds the
    // version 1 spelling in full.
    ReadFields<TPrintProjectKey>(lTop, PrintProjectKeys, *theSettings.GetPrintProject(), true, "PrintProject");
    ReadPrintLabels(lTop, true);
    lTop.Get("PrefferedImportHandler", lImport.PrefferedImportHandler);
    lTop.Get("PrefferedExportHandler", lImport.PrefferedExportHandler);
    lTop.Get("PrefferedExportResultHandler", lImport.PrefferedExportResultHandler);
    lTop.Get("PrefferedSaveUnusedPiecesHandler", lActions.PrefferedSaveUnusedPiecesHandler);
    lTop.Get("PrefferedSaveLeftStocksHandler", lActions.PrefferedSaveLeftStocksHandler);
    lTop.Get("PrefferedPlotter", lResults.PrefferedPlotter);
    lTop.Get("SavePlotSimulationSpeed", lUi.SavePlotSimulationSpeed);
  }
  if (Has(cpProfiles))
    ReadTries("TryConfigs", [this](const TKeyReader& aReader, TTryConfig& aTry) { ReadVersion1Try(aReader, aTry); });
}

// Does not look at the scope; the callers decide. That is why LoadStats can run it with an empty
// scope. The endpoint exists only in the "stats" group, so a version 1 load leaves it unchanged.
void TConfigRead::ReadStats() {
  const TKeyReader lTop = Top();
  TStats& lStats = *theSettings.GetStats();
  if (theVersion == 1) {
    lTop.Get("AllowSessionStats", lStats.AllowSessionStats);
    return;
  }
  if (const auto lGroup = lTop.Sub("stats")) {
    lGroup->Get("allowSessionStats", lStats.AllowSessionStats);
    lGroup->Get("endpoint", lStats.Endpoint);
  }
}

// Takes its keys from whichever reader it is given, plain for version 2 and capitalised for
// version 1, so a key added here is read for both unless it is put under the version test at the
// end.
void TConfigRead::ReadConfigRecord(const TKeyReader& aReader) {
  TConfig& lC = *theSettings.GetConfig();
  aReader.Get("configDone", lC.ConfigDone);
  aReader.Get("branch", lC.Branch);
  aReader.Get("designSoftware", lC.DesignSoftware);
  aReader.Get("qualityLevel", lC.QualityLevel);
  aReader.Get("usingStockUpdates", lC.UsingStockUpdates);
  aReader.Get("reusingWaste", lC.ReusingWaste);
  aReader.Get("variousSizes", lC.VariousSizes);
  aReader.Get("using1D", lC.Using1D);
  aReader.Get("using2D", lC.Using2D);
  aReader.Get("pieceIdentification", lC.PieceIdentification);
  aReader.Get("stockIdentification", lC.StockIdentification);
  aReader.Get("autoGenerateStockId", lC.AutoGenerateStockId);
  // "autoStockIdTemplate" is one template for both kinds of stock and is looked at only when the
  // 2D key is missing. It fills both fields, and the 1D key read next may still replace its half.
  // With "autoStockIdTemplate" as "A" and "autoStock1dIdTemplate" as "B", 2D gets "A" and 1D gets
  // "B"; reading the 1D key earlier would lose the "B".
  if (!aReader.Get("autoStock2dIdTemplate", lC.AutoStock2dIdTemplate)) {
    std::string lTemplate;
    if (aReader.Get("autoStockIdTemplate", lTemplate)) lC.AutoStock2dIdTemplate = lC.AutoStock1dIdTemplate = lTemplate;
  }
  aReader.Get("autoStock1dIdTemplate", lC.AutoStock1dIdTemplate);
  aReader.Get("units", lC.Units);
  aReader.Get("precision", lC.Precision);
  aReader.Get("separateThousands", lC.SeparateThousands);
  aReader.Get("elementDimsOnLists", lC.ElementDimsOnLists);
  aReader.Get("leftSlantMeasurement", lC.LeftSlantMeasurement);
  aReader.Get("rightSlantMeasurement", lC.RightSlantMeasurement);
  // Not looked up for version 1, so both values keep what the settings held.
  if (theVersion != 1) {
    aReader.Get("criticalPriorityWhenDaysLeft", lC.CriticalPriorityWhenDaysLeft);
    aReader.Get("highPriorityWhenDaysLeft", lC.HighPriorityWhenDaysLeft);
  }
}

// Reads the switches only. The folders of the same record depend on cpPaths and the handlers are
// placed differently in each version, so the two version readers take care of those.
void TConfigRead::ReadAcceptActionFlags(const TKeyReader& aReader) {
  TAcceptActions& lA = *theSettings.GetAcceptActions();
  if (theVersion != 1) aReader.Get("saveResult", lA.SaveResult);
  aReader.Get("markUsedElements", lA.MarkUsedElements);
  aReader.Get("updateStocks", lA.UpdateStocks);
  aReader.Get("addReusableWasteToStocks", lA.AddReusableWasteToStocks);
  aReader.Get("deleteUsedElements", lA.DeleteUsedElements);
  aReader.Get("deleteUnusedElements", lA.DeleteUnusedElements);
  aReader.Get("saveUnusedElements", lA.SaveUnusedElements);
  aReader.Get("deleteUsedStocks", lA.DeleteUsedStocks);
  aReader.Get("deleteUnusedStocks", lA.DeleteUnusedStocks);
  aReader.Get("saveUnusedStocks", lA.SaveUnusedStocks);
  aReader.Get("saveReusableWaste", lA.SaveReusableWaste);
}

// A missing object leaves the whole setting as it was, and a missing key inside it leaves just
// that part.
void TConfigRead::ReadDir(const TKeyReader& aReader, std::string_view aName, TDirSetting& aDir) {
  const auto lDir = aReader.Sub(aName);
  if (!lDir) return;
  lDir->Get("useLastDir", aDir.UseLastDir);
  lDir->Get("defaultDir", aDir.DefaultDir);
  lDir->Get("lastDir", aDir.LastDir);
}

// For version 2 aReader stands on "printLabels", for version 1 on the top level, where the names
// are flat and carry the "PrintLabels" prefix. The flag and the reader must therefore match.
void TConfigRead::ReadPrintLabels(const TKeyReader& aReader, bool aVersion1) {
  TPrintLabels& lLabels = *theSettings.GetPrintLabels();
  const std::string_view lV1Prefix = aVersion1 ? "PrintLabels" : "";
  ReadFields<TPrintLabelsKey>(aReader, PrintLabelsKeys, lLabels, aVersion1, lV1Prefix);
  // The colour and set readers take the root and a full path instead of a TKeyReader, so the path
  // is built here.
  const std::string lColorKey = aVersion1 ? "PrintLabelsFontColor" : aReader.Key("font.color");
  const std::string lStyleKey = aVersion1 ? "PrintLabelsFontStyle" : aReader.Key("font.style");
  TJsonSettingsReader::ReadColor(aReader.Root(), lColorKey, lLabels.FontColor);
  TJsonSettingsReader::ReadSetSetting<TFontStyle>(aReader.Root(), lStyleKey, lLabels.FontStyle);
  ReadFields<TPrintLabelsKey>(aReader, PrintLabelsLayoutKeys, lLabels, aVersion1, lV1Prefix);
  // In both versions this is an object, and since neither caller passes a capitalised reader, the
  // keys inside it are in small letters for version 1 as well.
  ReadTextStyles(aReader, aVersion1 ? "PrintLabelsTextStyles" : "textStyles", lLabels);
}

// Each member is named after a label text (its identifier, "ltFooter") and holds "size", "style" and "color".
void TConfigRead::ReadTextStyles(const TKeyReader& aReader, std::string_view aName, TPrintLabels& aLabels) {
  const auto lStyles = aReader.Sub(aName);
  if (!lStyles) return;
  // Goes through the known label texts and asks for each by name, so a member with another name is
  // not looked at.
  for (std::size_t i = 0; i < EnumCount<TLabelText>(); ++i) {
    const auto lText = static_cast<TLabelText>(i);
    const auto lStyle = lStyles->Sub(EnumIdentifier(lText));
    if (!lStyle) continue;
    // Works on a copy of the current font. Keys that are missing keep their present value, and the
    // font is stored only after the colour has parsed, so a bad colour leaves this label text
    // untouched.
    TKvFont lFont = aLabels.GetTextStyles(lText);
    lStyle->Get("size", lFont.Size);
    TJsonSettingsReader::ReadSetSetting<TFontStyle>(lStyle->Root(), lStyle->Key("style"), lFont.Style);
    std::string lColor;
    if (lStyle->Get("color", lColor)) lFont.Color = ParseStyleColor(lColor, lStyle->Key("color"));
    aLabels.SetTextStyles(lText, lFont);
  }
}

// The proxy and the two update switches are plain values; only the period needs converting.
void TConfigRead::ReadInternet(const TKeyReader& aReader) {
  TInternet& lI = *theSettings.GetInternet();
  aReader.Get("proxy.enabled", lI.ProxyEnabled);
  aReader.Get("proxy.host", lI.ProxyHost);
  aReader.Get("proxy.port", lI.ProxyPort);
  aReader.Get("checkForNewVersion.atStart", lI.CheckForNewVersionAtStart);
  aReader.Get("checkForNewVersion.periodically.enabled", lI.CheckForNewVersionOncePerOn);
  double lPeriod = 0;
  const std::string lPeriodKey = aReader.Key("checkForNewVersion.periodically.period");
  // The time arrives in seconds and the setting counts hours. A period of 2 with days as the unit
  // gives 172800 seconds, and divided by 3600 that is 48. Without the key the stored number of
  // hours stays.
  if (TJsonSettingsReader::ReadTime(aReader.Root(), lPeriodKey, theUnits.Time, lPeriod))
    lI.CheckForNewVersionOncePerHours = TJsonSettingsReader::DoubleToInteger(lPeriod / 3600.0L, lPeriodKey);
}

// Serves version 2 only. Version 1 has some of these settings as top-level keys, read in
// ReadVersion1; the scale, the project filters, the statistics switches and the preview colours
// are not among them.
void TConfigRead::ReadUi(const TKeyReader& aReader) {
  TUiSettings& lU = *theSettings.GetUiSettings();
  aReader.Get("languageId", lU.LanguageId);
  aReader.Get("scale", lU.Scale);
  aReader.Get("autoSelectBestTry", lU.AutoSelectBestTry);
  aReader.Get("autoDeleteWorseTries", lU.AutoDeleteWorseTries);
  aReader.Get("resultsBottomSliderSize", lU.ResultsBottomSliderSize);
  aReader.Get("plotSliderSize", lU.PlotSliderSize);
  aReader.Get("projectsDateFilter", lU.ProjectsDateFilter);
  aReader.Get("projectsShowCanceled", lU.ProjectsShowCanceled);
  aReader.Get("projectsShowDeleted", lU.ProjectsShowDeleted);
  aReader.Get("resultsDateFilter", lU.ResultsDateFilter);
  aReader.Get("hideRollbackedResults", lU.HideRollbackedResults);
  aReader.Get("savePlotSimulationSpeed", lU.SavePlotSimulationSpeed);
  aReader.Get("hideProjectStats", lU.HideProjectStats);
  aReader.Get("hideStockStats", lU.HideStockStats);
  aReader.Get("usePreviewColors", lU.UsePreviewColors);
}

void TConfigRead::ReadInternals(const TKeyReader& aReader) {
  TInternals& lI = *theSettings.GetInternals();
  // The algorithm options are kept as raw JSON at the end of this method, so the units they were
  // written in have to be stored with them for whoever converts their values later.
  lI.CustomAlgorithmOptionUnits = theUnits;
  aReader.Get("workerPriority", lI.WorkerPriority);
  // Read into a local that starts from the current value, so a missing key changes nothing and a
  // refused value is not stored.
  double lShutdownTimeout = lI.WorkerShutdownTimeout;
  ReadTime(aReader, "workerShutdownTimeout", lShutdownTimeout);
  // Written as a negated comparison so that a value that is not a number is refused too. Zero is
  // allowed.
  if (!(lShutdownTimeout >= 0))
    throw Exception(fmt::format("{} must not be negative.", aReader.Key("workerShutdownTimeout")));
  lI.WorkerShutdownTimeout = lShutdownTimeout;
  ReadInputLimit(aReader, "maxInputSize", lI.MaxInputSize);
  ReadInputLimit(aReader, "maxInputDepth", lI.MaxInputDepth);
  ReadInputLimit(aReader, "maxTotalPieceQuantity", lI.MaxTotalPieceQuantity);
  ReadInputLimit(aReader, "maxRunningTaskPieces", lI.MaxRunningTaskPieces);
  // This group and those after it are optional one by one, and so is each key in them.
  if (const auto lGrouping = aReader.Sub("grouping")) {
    lGrouping->Get("bigBoundary", lI.Grouping.BigBoundary);
    lGrouping->Get("midBoundary", lI.Grouping.MidBoundary);
    lGrouping->Get("bigLimit", lI.Grouping.BigLimit);
    lGrouping->Get("midLimit", lI.Grouping.MidLimit);
  }
  if (const auto lGroups = aReader.Sub("orderGroups")) {
    lGroups->Get("maxConflictRetries", lI.OrderGroups.MaxConflictRetries);
    lGroups->Get("maxSheetRetries", lI.OrderGroups.MaxSheetRetries);
    lGroups->Get("sheetQuantityMultiplier", lI.OrderGroups.SheetQuantityMultiplier);
  }
  if (const auto lCriteria = aReader.Sub("bestSolutionCriteria")) {
    TBestSolutionCriteria& lW = lI.BestSolutionCriteria;
    lCriteria->Get("wasteWeight", lW.WasteWeight);
    lCriteria->Get("recycledWeight", lW.RecycledWeight);
    lCriteria->Get("usedFieldWeight", lW.UsedFieldWeight);
    lCriteria->Get("notUsedWeight", lW.NotUsedWeight);
    lCriteria->Get("fieldWeight", lW.FieldWeight);
    lCriteria->Get("layoutQualityWeight", lW.LayoutQualityWeight);
    lCriteria->Get("layoutScoreWeight", lW.LayoutScoreWeight);
    lCriteria->Get("wasteQualityWeight", lW.WasteQualityWeight);
  }
  if (const auto lEqual = aReader.Sub("equalAndMoreEqual"))
    lEqual->Get("bigThreshold", lI.EqualAndMoreEqual.BigThreshold);
  if (const auto lAdaptive = aReader.Sub("adaptive")) lAdaptive->Get("threshold", lI.Adaptive.Threshold);
  if (const auto lPriority = aReader.Sub("priority")) {
    TInternals::TPriority& lP = lI.Priority;
    // Shared by the two stock weights, which is why the message names both. It is called only when
    // the key was present, and zero passes.
    const auto lCheckWeight = [](double aWeight) {
      if (aWeight < 0)
        throw Exception(
            "internals.priority.stockPriorityWeight and stockPriorityNoteWeight must not be negative (0 = stock "
            "priority ignored by the score).");
    };
    lPriority->Get("allUsedWeightMax", lP.AllUsedWeightMax);
    lPriority->Get("criticalWeightMax", lP.CriticalWeightMax);
    lPriority->Get("highWeightMax", lP.HighWeightMax);
    lPriority->Get("normalWeightMax", lP.NormalWeightMax);
    // The weights are checked as they are read, so a negative stockPriorityWeight is reported
    // before the keys below it are looked at.
    if (lPriority->Get("stockPriorityWeight", lP.StockPriorityWeight)) lCheckWeight(lP.StockPriorityWeight);
    lPriority->Get("stockPriorityBasis", lP.StockPriorityBasis);
    if (lPriority->Get("stockPriorityNoteWeight", lP.StockPriorityNoteWeight)) lCheckWeight(lP.StockPriorityNoteWeight);
    ReadOptionalBelow(*lPriority, lP.OptionalBelow);
  }
  if (const auto lSearch = aReader.Sub("sheetOrderSearch")) {
    TInternals::TSheetOrderSearch& lS = lI.SheetOrderSearch;
    lSearch->Get("metaIterations", lS.MetaIterations);
    lSearch->Get("enableStockDfs", lS.EnableStockDfs);
    lSearch->Get("orderEvalBudget", lS.OrderEvalBudget);
    lSearch->Get("branchLimit", lS.BranchLimit);
    // Object cannot return null here, because Sub has just found the same name. The function takes
    // the JSON object itself, not a reader.
    ReadSheetOrderStockSettings(*aReader.Object("sheetOrderSearch"), lS);
  }
  // Taken over whole, without looking at its content here beyond its being an object. It replaces
  // the earlier options instead of merging with them.
  if (const TKvJson* lAlgorithms = aReader.Object("algorithms")) lI.CustomAlgorithmOptions = *lAlgorithms;
}

// One of the input limits: a whole number of at least 1 (0 would refuse every input).
template <typename T>
void TConfigRead::ReadInputLimit(const TKeyReader& aReader, std::string_view aName, T& aValue) {
  // The new value waits in a local until it has passed the check, so a refused one does not reach
  // the settings. T follows the field, so limits of different integer widths share this code.
  T lValue = aValue;
  if (!aReader.Get(aName, lValue)) return;
  if (lValue < 1) throw Exception(fmt::format("{} must be greater than zero.", aReader.Key(aName)));
  aValue = lValue;
}

// A JSON number whose text is a non-negative 32-bit integer ("3"; not "3.0", not "1e2").
void TConfigRead::ReadOptionalBelow(const TKeyReader& aReader, std::int32_t& aValue) {
  // Asks for the JSON value itself rather than an integer, because the check is on how the number
  // is written.
  const TKvJson* lValue = nullptr;
  if (!TJsonSettingsReader::ReadSetting(aReader.Root(), aReader.Key("optionalBelow"), lValue)) return;
  if (!lValue->is_number())
    throw Exception("internals.priority.optionalBelow must be a non-negative integer (0 = optional pieces disabled).");
  const std::string lText = lValue->dump();
  std::int32_t lNumber = 0;
  // The whole text must be used up: "3" passes, while "3.0" stops at the point. A number such as
  // 2147483648 fails with a range error, and "-1" parses but is caught by the sign test.
  const auto [lEnd, lError] = std::from_chars(lText.data(), lText.data() + lText.size(), lNumber);
  if (lError != std::errc() || lEnd != lText.data() + lText.size() || lNumber < 0)
    throw Exception(
        "internals.priority.optionalBelow must be a non-negative integer within the 32-bit range (0 = optional "
        "pieces disabled).");
  aValue = lNumber;
}

template <typename TReadTry>
void TConfigRead::ReadTries(std::string_view aName, TReadTry aRead) {
  const auto lMember = theData.find(std::string(aName));
  // Without the member the present list stays. An empty array is different: it passes this test
  // and the list is then cleared.
  if (lMember == theData.end()) return;
  if (!lMember->is_array()) ExpectedArray(aName);
  TTryConfigs& lTries = *theSettings.GetTryConfigs();
  // The array replaces the list rather than adding to it. This happens before the elements are
  // read, so when one of them raises, the list holds just the elements that came before it.
  lTries.Clear();
  std::size_t lIndex = 0;
  for (const TKvJson& lElement : *lMember) {
    // Counted from zero, so the third element is reported as "profiles[2]".
    const std::string lPath = fmt::format("{}[{}]", aName, lIndex++);
    if (!lElement.is_object()) ExpectedObject(lPath);
    // The element under its path as the only member, so that the reader's messages name the whole path.
    TKvJson lHolder = TKvJson::object();
    lHolder[lPath] = lElement;
    // A new record for each element, so keys missing in one take the defaults of TTryConfig and
    // never the values of its neighbour.
    TTryConfig lTry;
    aRead(TKeyReader(lHolder, lPath + ".", false), lTry);
    // Comes before AddTry, so a try that breaks a rule never enters the list.
    ValidateTry(lTry);
    lTries.AddTry(lTry);
  }
}

void TConfigRead::ReadProfile(const TKeyReader& aReader, TTryConfig& aTry) const {
  aReader.Get("name", aTry.theName);
  aReader.Get("active", aTry.theActive);

  // Each level is a separate boolean in the JSON but one member of a set in the record. A new
  // level needs a row here, and one in capitals in no other place, as version 1 reads its set in
  // one go.
  static constexpr std::pair<std::string_view, TOptimizationLevel> lLevelKeys[] = {
      {"algorithms.deduction", olPredict},         {"algorithms.lastStockItem", olLastSheetOptimization},
      {"algorithms.grouping", olGrouping},         {"algorithms.firstHit", olFirstFullFit},
      {"algorithms.fast", olOnlyFastMethod},       {"algorithms.balance", olEqualAndMoreEqual},
      {"algorithms.adaptive.enabled", olAdaptive}, {"algorithms.ai.enabled", olAI},
  };
  // Starts empty, not from the defaults of the record, so a level whose key is missing or false is
  // off.
  TOptimizationLevels lLevels;
  for (const auto& [lKey, lLevel] : lLevelKeys) {
    bool lOn = false;
    if (aReader.Get(lKey, lOn) && lOn) lLevels.Include(lLevel);
  }
  aTry.theOptimizationLevels = lLevels;
  aReader.Get("algorithms.adaptive.level", aTry.theAdaptiveDepth);
  aReader.Get("algorithms.ai.level", aTry.theAiLevel);

  // Version 3 regrouped the limits by what they apply to, and later numbers follow it. The older
  // names map less plainly: "limits.maxTimeSingle" is the limit for one sheet and becomes
  // "limits.single.maxTime", while the bare "limits.maxTime" becomes "limits.variant.maxTime".
  const bool lVersion3 = theVersion >= 3;
  ReadCombinationLimit(aReader, lVersion3 ? "limits.single.maxCombinations" : "limits.maxCombinations",
                       aTry.theMaxSheetCombsOn, aTry.theMaxSheetCombs);
  ReadTimeLimit(aReader, lVersion3 ? "limits.single.maxTime" : "limits.maxTimeSingle", aTry.theMaxSheetTimeOn,
                aTry.theMaxSheetTimeS);
  const std::string_view lWaste = lVersion3 ? "limits.single.goodEnoughWaste" : "limits.goodEnoughWaste";
  // The switch and the limit are read independently, here and in the limits around it, so a limit
  // given while switched off is still kept and still checked by ValidateTry.
  aReader.Get(std::string(lWaste) + ".enabled", aTry.theMinWastePercentOn);
  ReadPercent(aReader, std::string(lWaste) + ".limit", aTry.theMinWastePercent);
  ReadTimeLimit(aReader, lVersion3 ? "limits.variant.maxTime" : "limits.maxTime", aTry.theMaxTaskTimeOn,
                aTry.theMaxTaskTimeS);
  // Below version 3 these keys are not looked at, even when present, and the fields keep the
  // defaults of TTryConfig.
  if (lVersion3) {
    ReadCombinationLimit(aReader, "limits.variant.maxCombinations", aTry.theMaxTaskCombsOn, aTry.theMaxTaskCombs);
    ReadCombinationLimit(aReader, "limits.profile.maxCombinations", aTry.theMaxJobCombsOn, aTry.theMaxJobCombs);
    ReadTimeLimit(aReader, "limits.profile.maxTime", aTry.theMaxJobTimeOn, aTry.theMaxJobTimeS);
  }

  aReader.Get("stockOrder.order.direction", aTry.theSheetOrder);
  aReader.Get("stockOrder.order.switchToSmall.enabled", aTry.theSwitchSheetOrderThresholdOn);
  ReadPercent(aReader, "stockOrder.order.switchToSmall.minWaste", aTry.theSwitchSheetOrderThreshold);
  aReader.Get("stockOrder.order.randomOrders.enabled", aTry.theSmallSheetTriesOn);
  aReader.Get("stockOrder.order.randomOrders.count", aTry.theSmallSheetTries);
  aReader.Get("stockOrder.order.randomDrawCount", aTry.theRandomTries);
  aReader.Get("stockOrder.adaptiveOrder.enabled", aTry.theAdaptiveSheetOrderChangeOn);
  ReadPercent(aReader, "stockOrder.adaptiveOrder.minWaste", aTry.theAdaptiveSheetOrderChangeThreshold);
  aReader.Get("stockOrder.adaptiveOrder.maxTries", aTry.theAdaptiveSheetOrderChangeMaxTries);
  aReader.Get("stockOrder.adaptiveOrder.maxCycles", aTry.theAdaptiveSheetOrderChangeMaxCycles);
  aReader.Get("advanced.dynamicMethodSwitch.enabled", aTry.theDynMethodSwitchOn);
  // Stays a double and so keeps fractions of a second, unlike the limits above, which are rounded
  // to whole seconds.
  ReadTime(aReader, "advanced.dynamicMethodSwitch.threshold", aTry.theDynMethodSwitch);
  aReader.Get("advanced.fastMethodForLastStockItems.enabled", aTry.theLastPaneFastMetOn);
  ReadPercent(aReader, "advanced.fastMethodForLastStockItems.threshold", aTry.theLastPaneFastMet);
  aReader.Get("advanced.searchDirection", aTry.theFirstTryDirection);
  aReader.Get("advanced.searchPrecision.firstLevel", aTry.theFirstStepTries);
  aReader.Get("advanced.searchPrecision.nextLevels", aTry.theNextStepTries);
}

// Fills the same record as ReadProfile from the flat version 1 names. The names differ in sense
// from the fields: "MaxPaneTime" is the limit for one sheet and "MaxTime" the one for the task.
// The task combination limit and the job limits have no key here and keep their defaults.
void TConfigRead::ReadVersion1Try(const TKeyReader& aReader, TTryConfig& aTry) const {
  aReader.Get("Name", aTry.theName);
  aReader.Get("Active", aTry.theActive);
  aReader.Get("MaxCombs", aTry.theMaxSheetCombs);
  aReader.Get("MaxCombsOn", aTry.theMaxSheetCombsOn);
  ReadSeconds(aReader, "MaxPaneTime", aTry.theMaxSheetTimeS);
  aReader.Get("MaxPaneTimeOn", aTry.theMaxSheetTimeOn);
  ReadSeconds(aReader, "MaxTime", aTry.theMaxTaskTimeS);
  aReader.Get("MaxTimeOn", aTry.theMaxTaskTimeOn);
  aReader.Get("MinWastePercentOn", aTry.theMinWastePercentOn);
  ReadPercent(aReader, "MinWastePercent", aTry.theMinWastePercent);
  aReader.Get("DynMethodSwitchOn", aTry.theDynMethodSwitchOn);
  ReadTime(aReader, "DynMethodSwitch", aTry.theDynMethodSwitch);
  aReader.Get("LastPaneFastMetOn", aTry.theLastPaneFastMetOn);
  ReadPercent(aReader, "LastPaneFastMet", aTry.theLastPaneFastMet);
  aReader.Get("SheetOrder", aTry.theSheetOrder);
  ReadPercent(aReader, "SwitchSheetOrderThreshold", aTry.theSwitchSheetOrderThreshold);
  aReader.Get("SwitchSheetOrderThresholdOn", aTry.theSwitchSheetOrderThresholdOn);
  aReader.Get("SmallSheetTries", aTry.theSmallSheetTries);
  aReader.Get("SmallSheetTriesOn", aTry.theSmallSheetTriesOn);
  aReader.Get("RandomTries", aTry.theRandomTries);
  aReader.Get("AdaptiveSheetOrderChangeOn", aTry.theAdaptiveSheetOrderChangeOn);
  ReadPercent(aReader, "AdaptiveSheetOrderChangeThreshold", aTry.theAdaptiveSheetOrderChangeThreshold);
  aReader.Get("AdaptiveSheetOrderChangeMaxTries", aTry.theAdaptiveSheetOrderChangeMaxTries);
  aReader.Get("AdaptiveSheetOrderChangeMaxCycles", aTry.theAdaptiveSheetOrderChangeMaxCycles);
  aReader.Get("FirstTryDirection", aTry.theFirstTryDirection);
  aReader.Get("FirstStepTries", aTry.theFirstStepTries);
  aReader.Get("NextStepTries", aTry.theNextStepTries);
  // The levels come as one set and are converted from its bits. When the key is missing the
  // defaults stay, whereas ReadProfile would switch every level off.
  std::uint16_t lLevels = 0;
  if (TJsonSettingsReader::ReadSetSetting<TOptimizationLevel>(aReader.Root(), aReader.Key("OptimizationLevels"),
                                                              lLevels))
    aTry.theOptimizationLevels = TOptimizationLevels::FromWord(lLevels);
  aReader.Get("AiLevel", aTry.theAiLevel);
  aReader.Get("AdaptiveDepth", aTry.theAdaptiveDepth);
}

// Runs for tries of both key sets, and the messages use the version 3 names even when the
// configuration was written with older ones. The first broken rule raises.
void TConfigRead::ValidateTry(const TTryConfig& aTry) {
  // Zero is a valid stored value as long as the limit is off; a negative one is refused either
  // way. The 64-bit parameter lets the combination counts and the 32-bit times share the check.
  const auto lLimit = [](std::string_view aName, std::int64_t aValue, bool aOn) {
    if (aValue < 0) throw Exception(fmt::format("{} must not be negative.", aName));
    if (aValue == 0 && aOn) throw Exception(fmt::format("{} must be positive when enabled.", aName));
  };
  // Both ends are allowed, and the switch belonging to the percentage makes no difference.
  const auto lPercent = [](std::string_view aName, std::int32_t aValue) {
    if (aValue < 0 || aValue > 100) throw Exception(fmt::format("{} must be between 0 and 100.", aName));
  };
  const auto lNonNegative = [](std::string_view aName, std::int32_t aValue) {
    if (aValue < 0) throw Exception(fmt::format("{} must not be negative.", aName));
  };
  lLimit("single.maxCombinations", aTry.theMaxSheetCombs, aTry.theMaxSheetCombsOn);
  lLimit("variant.maxCombinations", aTry.theMaxTaskCombs, aTry.theMaxTaskCombsOn);
  lLimit("profile.maxCombinations", aTry.theMaxJobCombs, aTry.theMaxJobCombsOn);
  lLimit("single.maxTime", aTry.theMaxSheetTimeS, aTry.theMaxSheetTimeOn);
  lLimit("variant.maxTime", aTry.theMaxTaskTimeS, aTry.theMaxTaskTimeOn);
  lLimit("profile.maxTime", aTry.theMaxJobTimeS, aTry.theMaxJobTimeOn);
  lPercent("goodEnoughWaste", aTry.theMinWastePercent);
  lPercent("switchToSmall.minWaste", aTry.theSwitchSheetOrderThreshold);
  lPercent("adaptiveOrder.minWaste", aTry.theAdaptiveSheetOrderChangeThreshold);
  lPercent("fastMethodForLastStockItems.threshold", aTry.theLastPaneFastMet);
  lNonNegative("randomOrders.count", aTry.theSmallSheetTries);
  lNonNegative("randomDrawCount", aTry.theRandomTries);
  lNonNegative("adaptiveOrder.maxTries", aTry.theAdaptiveSheetOrderChangeMaxTries);
  lNonNegative("adaptiveOrder.maxCycles", aTry.theAdaptiveSheetOrderChangeMaxCycles);
  lNonNegative("searchPrecision.firstLevel", aTry.theFirstStepTries);
  lNonNegative("searchPrecision.nextLevels", aTry.theNextStepTries);
  lNonNegative("adaptive.level", aTry.theAdaptiveDepth);
  if (aTry.theAiLevel < 0 || aTry.theAiLevel > 4) throw Exception("algorithms.ai.level must be between 0 and 4.");
  if (aTry.theDynMethodSwitch < 0) throw Exception("dynamicMethodSwitch.threshold must not be negative.");
}

// Appends to the name of the limit object, so "limits.single.maxCombinations" leads to its
// ".enabled" and ".limit" keys. Either may be missing.
void TConfigRead::ReadCombinationLimit(const TKeyReader& aReader, std::string_view aName, bool& aOn,
                                       std::int64_t& aLimit) {
  aReader.Get(std::string(aName) + ".enabled", aOn);
  aReader.Get(std::string(aName) + ".limit", aLimit);
}

void TConfigRead::ReadTimeLimit(const TKeyReader& aReader, std::string_view aName, bool& aOn,
                                std::int32_t& aSeconds) const {
  aReader.Get(std::string(aName) + ".enabled", aOn);
  // Goes through ReadSeconds, so the limit is range-checked and rounded at once, before
  // ValidateTry sees it.
  ReadSeconds(aReader, std::string(aName) + ".limit", aSeconds);
}

void TConfigRead::ReadPercent(const TKeyReader& aReader, std::string_view aName, std::int32_t& aValue) const {
  // The default unit for percentages decides how a bare number is understood.
  TJsonSettingsReader::ReadPercent(aReader.Root(), aReader.Key(aName), theUnits.Percent, aValue);
}

void TConfigRead::ReadTime(const TKeyReader& aReader, std::string_view aName, double& aSeconds) const {
  TJsonSettingsReader::ReadTime(aReader.Root(), aReader.Key(aName), theUnits.Time, aSeconds);
}

void TConfigRead::ReadSeconds(const TKeyReader& aReader, std::string_view aName, std::int32_t& aSeconds) const {
  const std::string lKey = aReader.Key(aName);
  // The value is fetched first because its kind decides who converts it: a bare number is
  // multiplied here, anything else goes to the common time reader.
  const TKvJson* lValue = TJsonSettingsReader::ResolveJsonPath(aReader.Root(), lKey);
  // A missing key leaves the caller's value alone.
  if (lValue == nullptr) return;
  long double lSeconds;
  if (lValue->is_number()) {
    // Converted here rather than by the reader, so that a product too large for a double gets this message too.
    lSeconds = static_cast<long double>(lValue->get<double>()) * SecondsPerUnit(theUnits.Time);
  } else {
    // Starts at zero only to have a value; the key is known to exist at this point.
    double lTime = 0;
    TJsonSettingsReader::ReadTime(aReader.Root(), lKey, theUnits.Time, lTime);
    lSeconds = lTime;
  }
  // Has to come before the rounding, which relies on the value fitting 32 bits. The test is on the
  // unrounded time: 2147483647 passes, 2147483647.4 does not, and -0.4 is refused although it
  // would round to zero. With minutes as the unit, 1.5 gives 90.
  if (!std::isfinite(lSeconds) || lSeconds < 0 || lSeconds > 2147483647.0L)
    throw Exception("Time limit must be non-negative and within the supported seconds range.");
  aSeconds = RoundHalfToEven(lSeconds);
}

// The rest of the stream as text; the size is checked before anything is read.
std::string ReadRemaining(std::istream& aStream) {
  const auto lSizeError = [] { return Exception("Configuration stream size is outside the supported range."); };
  std::string lText;
  // Measured from the present position, so whatever was read before the call is neither counted
  // nor returned.
  const std::streampos lStart = aStream.tellg();
  std::streampos lEnd = -1;
  if (lStart != std::streampos(-1) && aStream.seekg(0, std::ios::end)) {
    lEnd = aStream.tellg();
    // Back to where reading should begin; without this the read below would start at the end and
    // get nothing.
    aStream.seekg(lStart);
  }
  if (lEnd != std::streampos(-1)) {
    const std::streamoff lRemaining = lEnd - lStart;
    if (lRemaining < 0 || lRemaining > MaxConfigStreamSize) throw lSizeError();
    lText.resize(static_cast<std::size_t>(lRemaining));
    aStream.read(lText.data(), lRemaining);
    // Cut to what really arrived. A stream opened in text mode may deliver fewer characters than
    // its size says, and the remainder would be zero bytes in the JSON.
    lText.resize(static_cast<std::size_t>(aStream.gcount()));
    return lText;
  }
  // A stream that cannot tell its size (a pipe): read it, but never more than the limit.
  aStream.clear();
  char lBuffer[65536];
  // The last block is usually short, which makes read() fail although data arrived, so the count
  // is tested as well. For 70000 bytes the first pass takes 65536, the second fails with 4464 in
  // the buffer, and the third gets nothing and ends the loop.
  while (aStream.read(lBuffer, sizeof(lBuffer)) || aStream.gcount() > 0) {
    // Tested before the block is added, so the text never grows past the limit.
    if (static_cast<std::streamoff>(lText.size()) + aStream.gcount() > MaxConfigStreamSize) throw lSizeError();
    lText.append(lBuffer, static_cast<std::size_t>(aStream.gcount()));
  }
  return lText;
}

// The configuration document of the rest of the stream; raises when it is not a JSON object.
TKvJson ParseConfigObject(std::istream& aStream) {
  // A size error is raised outside the try block and so keeps its own message.
  const std::string lText = ReadRemaining(aStream);
  TKvJson lData;
  std::string lDuplicateKey;
  try {
    lData = TKvJsonText::Parse(lText, lDuplicateKey);
  } catch (const Exception&) {
    // Replaces the parser's message by a fixed one, the same as for a document that is not an
    // object.
    throw EConvertError("Configuration must be a valid JSON object.");
  }
  // A key given twice is told with its place: which of its values was meant is not known.
  if (!lDuplicateKey.empty()) throw EConvertError("Configuration: " + lDuplicateKey);
  // Catches text that is valid JSON but of another kind, such as an array or a number.
  if (!lData.is_object()) throw EConvertError("Configuration must be a valid JSON object.");
  return lData;
}

}  // namespace

bool TNxConfigLoader::Load(const TKvJson& aData, TKvGlobalConfig& aSettings, TNxConfigParts aScope) {
  // Repeated from ParseConfigObject because this form can be called with a document that did not
  // come through it.
  if (!aData.is_object()) throw EConvertError("Configuration must be a valid JSON object.");
  // Stays 1 when the document has no version, so such a document is read with the old key set.
  std::int32_t lVersion = 1;
  TJsonSettingsReader::ReadSetting(aData, "version", lVersion);
  TConfigRead lRead(aData, aSettings, aScope, lVersion);
  // Every number except 1 takes the second branch; ReadProfile then separates 3 and above from the
  // rest.
  if (lVersion == 1)
    lRead.ReadVersion1();
  else
    lRead.ReadVersion2();
  // Comes after the reading, because the validators get the filled settings and the units, and the
  // units are final only then.
  RunJsonLoadValidators(jvkSettings, nullptr, aData, lRead.Units(), &aSettings);
  // The result is always true; failures are told by exceptions.
  return true;
}

bool TNxConfigLoader::LoadStats(std::istream& aStream, TKvGlobalConfig& aSettings) {
  const TKvJson lData = ParseConfigObject(aStream);
  std::int32_t lVersion = 1;
  TJsonSettingsReader::ReadSetting(lData, "version", lVersion);
  // The empty scope has no effect here, as ReadStats does not test it. No other group is read or
  // checked and the validators are not run, so errors elsewhere in a well-formed document do not
  // stop this.
  TConfigRead(lData, aSettings, TNxConfigParts{}, lVersion).ReadStats();
  return true;
}

bool TNxConfigLoader::Load(std::istream& aStream, TKvGlobalConfig& aSettings, TNxConfigParts aScope) {
  // The parsed document is a temporary that lives until the call ends, which is long enough for
  // the references held during the load.
  return Load(ParseConfigObject(aStream), aSettings, aScope);
}
