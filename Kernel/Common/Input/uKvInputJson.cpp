/*
 * Reads an input document and passes it to the repositories of devices, bands, materials, sheets
 * and formats, and holds the helpers their loaders share for units, ids, sides and messages. A
 * file goes through ReadInputFile, which bounds its size, and ParseInputText, which bounds its
 * nesting, to LoadInputFile, which wants an object at the root. LoadAll then checks the version
 * and runs the loaders in a fixed order. Failures travel as exceptions, and no state is kept here
 * between calls.
 */
#include "Input/uKvInputJson.h"

#include "Json/uKvJsonText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include <fmt/format.h>

#include "Input/uBandsJson.h"
#include "Input/uDevicesJson.h"
#include "Input/uFormatsJson.h"
#include "Input/uMaterialsJson.h"
#include "Input/uSheetsJson.h"
#include "Interfaces/Lists/uIMaterials.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Interfaces/uIKvProjectData.h"
#include "Json/uKvJsonReader.h"
#include "Json/uKvJsonText.h"
#include "Settings/uKvGlobalConfig.h"
#include "uZrExceptions.h"

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// The result is a view into aText, not a copy, so the caller's text must stay alive while it is
// used.
std::string_view SkipBom(std::string_view aText) {
  if (aText.starts_with(Utf8Bom)) aText.remove_prefix(Utf8Bom.size());
  return aText;
}

// The parser's failure on aText: "JSON syntax error at line 3, column 14: " (counted from 1, in bytes) and the
// parser's own account ("syntax error while parsing value - invalid literal; last read: 'x'"); other failures of
// the parser give its account alone.
std::string ParseErrorText(const nlohmann::json::exception& aError, std::string_view aText) {
  // The parser's text: "[json.exception.parse_error.101] parse error at line 1, column 2: <account>".
  std::string_view lAccount = aError.what();
  if (lAccount.starts_with("[json.exception.")) {
    const std::size_t lEnd = lAccount.find("] ");
    if (lEnd != std::string_view::npos) lAccount.remove_prefix(lEnd + 2);
  }
  // Only a parse_error carries a byte position; for the library's other exceptions the account is
  // all there is to tell.
  const auto* lParse = dynamic_cast<const nlohmann::json::parse_error*>(&aError);
  if (lParse == nullptr) return std::string(lAccount);
  // Drops the position the library wrote itself, as the line and column worked out below take its
  // place.
  if (const std::size_t lColon = lAccount.find(": ");
      lAccount.starts_with("parse error") && lColon != std::string::npos)
    lAccount.remove_prefix(lColon + 2);
  // The byte count includes the byte the parser stopped at.
  const std::size_t lAt = std::min<std::size_t>(lParse->byte > 0 ? lParse->byte - 1 : 0, aText.size());
  const std::string_view lBefore = aText.substr(0, lAt);
  const auto lLine = 1 + std::count(lBefore.begin(), lBefore.end(), '\n');
  const std::size_t lLineStart = lBefore.rfind('\n');
  const std::size_t lColumn = lAt - (lLineStart == std::string_view::npos ? 0 : lLineStart + 1) + 1;
  return fmt::format("JSON syntax error at line {}, column {}: {}", lLine, lColumn, lAccount);
}

std::string FileSource(const std::string& aFilePath) { return fmt::format("Input file \"{}\"", aFilePath); }

}  // namespace

TKvInputLimits TKvInputJson::Limits() {
  TKvInputLimits lLimits;
  // Without a global configuration the defaults of TKvInputLimits stand.
  if (const TKvGlobalConfig* lConfig = KvGlobalConfig()) {
    lLimits.MaxInputSize = lConfig->GetMaxInputSize();
    lLimits.MaxInputDepth = lConfig->GetMaxInputDepth();
    lLimits.MaxTotalPieceQuantity = lConfig->GetMaxTotalPieceQuantity();
  }
  return lLimits;
}

std::string_view TKvInputJson::JsonClassName(const TKvJson& aValue) {
  switch (aValue.type()) {
    case TKvJson::value_t::object: return "TJSONObject";
    case TKvJson::value_t::array: return "TJSONArray";
    case TKvJson::value_t::string: return "TJSONString";
    case TKvJson::value_t::boolean: return aValue.get<bool>() ? "TJSONTrue" : "TJSONFalse";
    case TKvJson::value_t::number_integer:
    case TKvJson::value_t::number_unsigned:
    case TKvJson::value_t::number_float: return "TJSONNumber";
    // Besides null this takes in the library's binary and discarded values.
    default: return "TJSONNull";
  }
}

std::string TKvInputJson::JsonPath(std::string_view aPrefix, std::string_view aKey) {
  if (aPrefix.empty()) return std::string(aKey);
  return fmt::format("{}.{}", aPrefix, aKey);
}

std::string TKvInputJson::JsonPath(std::string_view aPrefix, std::size_t aIndex) {
  return fmt::format("{}[{}]", aPrefix, aIndex);
}

void TKvInputJson::CheckInputSize(std::uint64_t aSize, std::string_view aSource, std::uint64_t aMaxSize) {
  // A size equal to the limit still passes.
  if (aSize > aMaxSize) throw EConvertError(fmt::format("{} is larger than {} bytes.", aSource, aMaxSize));
}

std::string TKvInputJson::ReadInputFile(const std::string& aFilePath, std::uint64_t aMaxSize) {
  std::error_code lError;
  const auto lStatus = std::filesystem::status(aFilePath, lError);
  if (!std::filesystem::exists(lStatus)) throw EFOpenError(fmt::format("Input file \"{}\" does not exist!", aFilePath));
  // Tested apart because a directory can be opened as a stream on some platforms and then fails
  // only when it is read.
  if (std::filesystem::is_directory(lStatus))
    throw EFOpenError(fmt::format("Cannot open file \"{}\". {}", aFilePath, std::strerror(EISDIR)));
  std::ifstream lFile(aFilePath, std::ios::binary);
  if (!lFile) throw EFOpenError(fmt::format("Cannot open file \"{}\". {}", aFilePath, std::strerror(errno)));
  // The size is checked before anything is read, and again on the text read (the file may grow meanwhile).
  const std::uintmax_t lSize = std::filesystem::file_size(aFilePath, lError);
  // When the size cannot be told, this early test is skipped; the one in the loop still holds the
  // limit.
  if (!lError) CheckInputSize(lSize, FileSource(aFilePath), aMaxSize);
  std::string lText;
  char lBuffer[65536];
  while (lFile) {
    lFile.read(lBuffer, sizeof lBuffer);
    const auto lCount = static_cast<std::size_t>(lFile.gcount());
    // The last block is usually short: the read sets the failure state and ends the loop, yet
    // gcount still tells how many bytes arrived. Testing before the append keeps lText from
    // growing past aMaxSize.
    CheckInputSize(lText.size() + lCount, FileSource(aFilePath), aMaxSize);
    lText.append(lBuffer, lCount);
  }
  // Reaching the end of the file sets the eof and fail bits but not bad, so only a real read error
  // gets here.
  if (lFile.bad()) throw EFOpenError(fmt::format("Cannot read file \"{}\". {}", aFilePath, std::strerror(errno)));
  if (SkipBom(lText).size() != lText.size()) lText.erase(0, Utf8Bom.size());
  return lText;
}

TKvJson TKvInputJson::ParseInputText(std::string_view aText, std::string_view aSource, std::int32_t aMaxDepth) {
  const std::string lSource(aSource);
  // Deeper texts are refused while they are read: the writer and the readers walk values recursively.
  const std::string_view lText = SkipBom(aText);
  try {
    // Both callbacks throw EConvertError, which the catch below does not take, so aSource is put
    // in front of their messages only once.
    return TKvJsonText::ParseNested(
        lText, aMaxDepth,
        [&] { throw EConvertError(fmt::format("{}: JSON nesting deeper than {} levels.", lSource, aMaxDepth)); },
        [&](const std::string& aMessage) { throw EConvertError(fmt::format("{}: {}", lSource, aMessage)); });
  } catch (const nlohmann::json::exception& lError) {
    // The parser counted its bytes in lText, so that view has to be passed on; with aText a
    // leading byte order mark would shift the position by three bytes.
    throw EConvertError(fmt::format("{}: {}", lSource, ParseErrorText(lError, lText)));
  }
}

TKvJson TKvInputJson::LoadInputFile(const std::string& aFilePath) {
  const TKvInputLimits lLimits = Limits();
  TKvJson lData =
      ParseInputText(ReadInputFile(aFilePath, lLimits.MaxInputSize), FileSource(aFilePath), lLimits.MaxInputDepth);
  // An array or a bare value at the root is valid JSON, but has no keys the loaders could look up.
  if (!lData.is_object()) throw Exception("Wrong format!");
  return lData;
}

TDefaultUnits TKvInputJson::ReadDefaultUnits(const TKvJson& aData, bool aStrict) {
  // Whatever the document does not set keeps the value of KvDefaultUnits.
  TDefaultUnits lUnits = KvDefaultUnits;
  if (!aData.is_object()) return lUnits;
  const auto lFound = aData.find("defaultUnits");
  if (lFound == aData.end()) return lUnits;
  if (!lFound->is_object()) {
    // aStrict matters only for a value of the wrong type; a missing key gives the defaults in both
    // modes.
    if (aStrict) throw EConvertError("defaultUnits: expected TJSONObject.");
    return lUnits;
  }
  TJsonSettingsReader::LoadDefaultUnits(*lFound, lUnits);
  return lUnits;
}

std::string TKvInputJson::EntryPlace(std::string_view aKey, std::size_t aIndex, const TKvJson& aEntry) {
  std::string lPlace = JsonPath(aKey, aIndex);
  // This runs while an error is being reported, so the entry may be of any type and its id may be
  // unusable. A good one gives "pieces[2] (id 7)", otherwise the index stands alone. Unsigned ids
  // are read as such, as those above the int64_t range would otherwise print as negative.
  if (aEntry.is_object())
    if (const auto lId = aEntry.find("id"); lId != aEntry.end() && lId->is_number_integer())
      lPlace += lId->is_number_unsigned() ? fmt::format(" (id {})", lId->get<std::uint64_t>())
                                          : fmt::format(" (id {})", lId->get<std::int64_t>());
  return lPlace;
}

namespace {

// An exception of the first of the classes T that aError is one of (derived classes first), else Exception.
template <typename... T>
[[noreturn]] void RaiseAs(const Exception& aError, const std::string& aMessage) {
  ((dynamic_cast<const T*>(&aError) != nullptr ? throw T(aMessage) : (void)0), ...);
  // Reached when aError is none of the listed classes; the message survives, the exact class does
  // not.
  throw Exception(aMessage);
}

}  // namespace

// Throws the error again with the entry's place in front, keeping its class so that handlers
// choosing by class still match. The first class that fits wins, so EArgumentOutOfRangeException
// and EArgumentNilException must stay ahead of EArgumentException. A new exception class has to be
// added to this list to keep its type.
void TKvInputJson::RaiseInEntry(const Exception& aError, std::string_view aKey, std::size_t aIndex,
                                const TKvJson& aEntry) {
  // The classes the loaders and the readers they call raise.
  RaiseAs<EArgumentOutOfRangeException, EArgumentNilException, EArgumentException, EInvalidOpException, EConvertError,
          ERangeError, EListError, EAssertionFailed, EFOpenError, EFCreateError, EStreamError, ENotSupportedException>(
      aError, EntryPlace(aKey, aIndex, aEntry) + ": " + aError.Message());
}

// Null means that the key is absent, which callers treat as nothing to load. The pointer leads
// into aData and is valid only as long as that document lives unchanged.
const TKvJson* TKvInputJson::FindItemArray(const TKvJson& aData, std::string_view aKey) {
  if (!aData.is_object()) throw Exception("Wrong format!");
  const auto lFound = aData.find(aKey);
  if (lFound == aData.end()) return nullptr;
  if (!lFound->is_array()) throw Exception("Wrong format!");
  return &*lFound;
}

const TKvJson& TKvInputJson::CheckArrayEntry(const TKvJson& aEntry, std::size_t aIndex) {
  if (!aEntry.is_object()) throw EConvertError(fmt::format("Array entry {} must be a JSON object.", aIndex));
  return aEntry;
}

bool TKvInputJson::ReadCustomData(const TKvJson& aEntry, std::string_view aKey, std::string& aText) {
  const TKvJson* lValue = nullptr;
  if (!TJsonSettingsReader::ReadSetting(aEntry, aKey, lValue)) return false;
  // The value is kept as JSON text whatever its type, so a string here keeps its quotes.
  aText = JsonValueToText(*lValue);
  return true;
}

void TKvInputJson::ReadAlgorithmData(const TKvJson& aEntry, std::string_view aKindLabel, std::int64_t aId,
                                     const TDefaultUnits& aUnits, IKvAlgorithmData& aData) {
  std::string lText;
  const auto lFound = aEntry.find("algorithmData");
  if (lFound != aEntry.end()) {
    if (!lFound->is_object())
      throw Exception(
          fmt::format("{} {}: algorithmData must be a JSON object, got {}.", aKindLabel, aId, JsonClassName(*lFound)));
    lText = JsonValueToText(*lFound);
  }
  // Runs without the key as well, so the item's algorithm data receives the document's units in
  // either case.
  aData.SetDataAndUnits(lText, aUnits);
}

bool TKvInputJson::ReadSides(const TKvJson& aEntry, std::string_view aKey, TLengthUnits aUnits, IRectangle& aSides) {
  const auto lFound = aEntry.find(aKey);
  if (lFound == aEntry.end()) return false;
  if (!lFound->is_object()) throw EConvertError(fmt::format("{}: expected TJSONObject.", aKey));
  std::int32_t lValue = 0;
  // The sides are independent: one that is missing keeps its value in aSides. An empty object
  // therefore changes nothing, yet the method returns true.
  if (TJsonSettingsReader::ReadNonNegativeLength(*lFound, "left", aUnits, lValue)) aSides.SetWest(lValue);
  if (TJsonSettingsReader::ReadNonNegativeLength(*lFound, "right", aUnits, lValue)) aSides.SetEast(lValue);
  if (TJsonSettingsReader::ReadNonNegativeLength(*lFound, "top", aUnits, lValue)) aSides.SetNorth(lValue);
  if (TJsonSettingsReader::ReadNonNegativeLength(*lFound, "bottom", aUnits, lValue)) aSides.SetSouth(lValue);
  return true;
}

void TKvInputJson::CheckNewId(std::int64_t aId, bool aHeld) {
  // The largest int64_t is refused although it is free, because no id could follow it.
  if (aHeld || aId == std::numeric_limits<std::int64_t>::max())
    throw EArgumentException(fmt::format("Duplicate or out-of-range ID {}.", aId));
}

std::shared_ptr<IMaterial> TKvInputJson::FindMaterial(std::int64_t aId) {
  const IKvProjectData* lData = KvProjectData();
  // Missing project data, or data without a material list, gives null here, so the caller must
  // test the result before using it.
  if (lData == nullptr || !lData->Materials()) return nullptr;
  return lData->Materials()->GetById(aId);
}

void TKvInputJson::RaiseUnknownMaterial(std::string_view aKindLabel, std::int64_t aId, std::int64_t aMaterialId) {
  throw Exception(fmt::format("{} {} references a missing or unknown materialId ({}).", aKindLabel, aId, aMaterialId));
}

void TKvInputJson::RunItemValidators(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aItem,
                                     const TKvJson& aEntry, const TDefaultUnits& aUnits) {
  RunJsonLoadValidators(aKind, aItem, aEntry, aUnits, nullptr);
}

namespace {

// aSource... are the arguments of the repositories' Load before aTriggerCb; aData the document.
template <typename... TSource>
void LoadAll(IKvInputRepositories& aModule, const TKvJson& aData, const TSource&... aSource) {
  // Comes before the first loader, so a document of an unsupported version leaves the repositories
  // untouched.
  TKvInputJson::CheckInputVersion(aData);
  // The order matters: pieces find their bands and materials by id in what was loaded before them.
  // An exception ends the sequence, and what the earlier loaders added stays.
  aModule.RawDevices()->Load(aSource..., false);
  aModule.RawBands()->Load(aSource..., false);
  aModule.RawMaterials()->Load(aSource..., false);
  aModule.RawSheets()->Load(aSource..., false);
  aModule.RawFormats()->Load(aSource..., false);
}

}  // namespace

void TKvInputJson::CheckInputVersion(const TKvJson& aData) {
  // A document without "version" is accepted. One that is not an object passes here too and is
  // refused by FindItemArray in the loaders.
  if (!aData.is_object() || !aData.contains("version")) return;
  // Starts at 0, which the test below refuses, so only a version really read can pass.
  std::int64_t lVersion = 0;
  TJsonSettingsReader::ReadSetting(aData, "version", lVersion);
  if (lVersion < 1 || lVersion > MaxInputVersion)
    throw EConvertError(fmt::format("version: input format version {} is not supported (this engine reads 1 to {}).",
                                    lVersion, MaxInputVersion));
}

// aData is given twice: once for the version check and once as the source that selects the Load
// overload without a path.
void TKvInputJson::LoadInput(IKvInputRepositories& aModule, const TKvJson& aData) { LoadAll(aModule, aData, aData); }

void TKvInputJson::LoadInput(IKvInputRepositories& aModule, const std::string& aFilePath) {
  // Read and parsed once for all kinds; each repository still remembers the file for its Reload.
  const TKvJson lData = LoadInputFile(aFilePath);
  LoadAll(aModule, lData, aFilePath, lData);
}

void TKvInputJson::ClearInput(IKvInputRepositories& aModule) {
  aModule.RawDevices()->Clear();
  aModule.RawBands()->Clear();
  aModule.RawMaterials()->Clear();
  aModule.RawSheets()->Clear();
  aModule.RawFormats()->Clear();
}
