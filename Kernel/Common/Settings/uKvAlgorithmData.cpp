/*
 * Keeps algorithm options as JSON text plus default units, and answers typed lookups into them by
 * dotted path or JSON Pointer. The setters hand their values to Store, which swaps text and units
 * under the lock, drops the cached parse and then notifies listeners. Lookups work on a parsed
 * snapshot from GetSnapshot, so parsing happens outside the lock and one lookup sees text and
 * units that belong together. What is missing or of an unaccepted kind gives the caller's default.
 * SavePersisted and LoadPersisted turn the pair into one JSON envelope and back.
 */
#include "Settings/uKvAlgorithmData.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "Json/uKvJsonCommon.h"
#include "Json/uKvJsonReader.h"
#include "Json/uKvJsonText.h"
#include "uZrExceptions.h"

namespace {

// Parses without raising; a malformed or too deeply nested text gives a discarded value.
TKvJson ParseQuietly(std::string_view aText) {
  try {
    return TKvJsonText::Parse(aText);
  } catch (const EConvertError&) {
    // The discarded value fails is_object just as an array or a number does, so callers need one
    // test for both malformed text and a wrong kind. Exceptions other than EConvertError still
    // pass through.
    return TKvJson(TKvJson::value_t::discarded);
  }
}

// How the checks name the kind of a parsed value that is not an object.
std::string_view JsonClassName(const TKvJson& aValue) {
  switch (aValue.type()) {
    case TKvJson::value_t::object: return "TJSONObject";
    case TKvJson::value_t::array: return "TJSONArray";
    case TKvJson::value_t::string: return "TJSONString";
    case TKvJson::value_t::number_integer:
    case TKvJson::value_t::number_unsigned:
    case TKvJson::value_t::number_float: return "TJSONNumber";
    case TKvJson::value_t::boolean: return aValue.get<bool>() ? "TJSONTrue" : "TJSONFalse";
    case TKvJson::value_t::null: return "TJSONNull";
    // A discarded value from ParseQuietly ends here. CheckData thus reports "[1]" as "got
    // TJSONArray." and a broken text as "got malformed JSON."
    default: return "malformed JSON";
  }
}

// Blank, control characters and the empty text count as blank. The cast to unsigned keeps bytes of
// 0x80 and above, as in UTF-8 text, from comparing as negative and passing for blanks.
bool IsBlank(std::string_view aText) {
  for (const char lChar : aText)
    if (static_cast<unsigned char>(lChar) > ' ') return false;
  return true;
}

// ---- JSON Pointer ---------------------------------------------------------------------------------------

// "~0" -> "~", "~1" -> "/"; false for any other "~" sequence.
bool UnescapeToken(std::string_view aRaw, std::string& aToken) {
  // ResolvePointer reuses one string for all tokens, so the previous token has to go first. After
  // a false result aToken holds a partial token and must not be used.
  aToken.clear();
  for (std::size_t i = 0; i < aRaw.size(); ++i) {
    if (aRaw[i] != '~') {
      aToken += aRaw[i];
      continue;
    }
    if (i + 1 >= aRaw.size()) return false;
    // The index moves past the escaped character, so the result of one escape is not read as the
    // start of another: "~01" gives "~1", not "/".
    const char lNext = aRaw[++i];
    if (lNext == '0')
      aToken += '~';
    else if (lNext == '1')
      aToken += '/';
    else
      return false;
  }
  return true;
}

// A decimal array index without sign or leading zeros.
bool ParseIndex(std::string_view aToken, std::size_t& aIndex) {
  // "0" and "10" pass, "" and "01" do not.
  if (aToken.empty() || (aToken.size() > 1 && aToken.front() == '0')) return false;
  for (const char lChar : aToken)
    if (lChar < '0' || lChar > '9') return false;
  // Digits too many for size_t are reported by from_chars as out of range, so the index is refused
  // instead of wrapping round to an existing element.
  const auto [lEnd, lError] = std::from_chars(aToken.data(), aToken.data() + aToken.size(), aIndex);
  return lError == std::errc() && lEnd == aToken.data() + aToken.size();
}

// The value aPointer addresses in aRoot, or nullptr.
const TKvJson* ResolvePointer(const TKvJson& aRoot, std::string_view aPointer) {
  // The empty pointer addresses the whole document; any other must begin with a slash. The result
  // points into aRoot and is valid only as long as that tree is.
  if (aPointer.empty()) return &aRoot;
  if (aPointer.front() != '/') return nullptr;
  const TKvJson* lValue = &aRoot;
  std::string lToken;
  std::size_t lStart = 1;
  for (;;) {
    const std::size_t lSlash = aPointer.find('/', lStart);
    const std::string_view lRaw =
        aPointer.substr(lStart, lSlash == std::string_view::npos ? std::string_view::npos : lSlash - lStart);
    // The pointer is split at slashes before the token is unescaped, so a "~1" inside a name does
    // not split it. For "/items/2/width" the tokens are "items", "2" and "width".
    if (!UnescapeToken(lRaw, lToken)) return nullptr;
    // The container decides what a token means: "2" is a member name in an object and an index in
    // an array. A scalar has nothing below it, so a token left over there fails.
    if (lValue->is_object()) {
      const auto lMember = lValue->find(lToken);
      if (lMember == lValue->end()) return nullptr;
      lValue = &*lMember;
    } else if (lValue->is_array()) {
      std::size_t lIndex;
      if (!ParseIndex(lToken, lIndex) || lIndex >= lValue->size()) return nullptr;
      lValue = &(*lValue)[lIndex];
    } else {
      return nullptr;
    }
    // No further slash means this token was the last. A trailing slash still leaves an empty token
    // to resolve: "/a/" asks for the member with the empty name inside "a".
    if (lSlash == std::string_view::npos) return lValue;
    lStart = lSlash + 1;
  }
}

// ---- Value kinds ----------------------------------------------------------------------------------------

bool AcceptsStringOrNumber(const TKvJson& aValue) { return aValue.is_string() || aValue.is_number(); }
bool AcceptsNumber(const TKvJson& aValue) { return aValue.is_number(); }
bool AcceptsBoolean(const TKvJson& aValue) { return aValue.is_boolean(); }

// Each reads the member aKey of aParent (present and of an accepted type) with the units of the data.
void ReadLengthValue(const TKvJson& aParent, std::string_view aKey, const TDefaultUnits& aUnits, std::int32_t& aValue) {
  TJsonSettingsReader::ReadLength(aParent, aKey, aUnits.Length, aValue);
}
void ReadTimeValue(const TKvJson& aParent, std::string_view aKey, const TDefaultUnits& aUnits, double& aValue) {
  TJsonSettingsReader::ReadTime(aParent, aKey, aUnits.Time, aValue);
}
void ReadPercentValue(const TKvJson& aParent, std::string_view aKey, const TDefaultUnits& aUnits,
                      std::int32_t& aValue) {
  TJsonSettingsReader::ReadPercent(aParent, aKey, aUnits.Percent, aValue);
}
void ReadAngleValue(const TKvJson& aParent, std::string_view aKey, const TDefaultUnits& aUnits, double& aValue) {
  TJsonSettingsReader::ReadAngle(aParent, aKey, aUnits.Angle, aValue);
}
void ReadPriceValue(const TKvJson& aParent, std::string_view aKey, const TDefaultUnits& aUnits, double& aValue) {
  TJsonSettingsReader::ReadPrice(aParent, aKey, aUnits.Price, aValue);
}
void ReadWeightValue(const TKvJson& aParent, std::string_view aKey, const TDefaultUnits& aUnits, double& aValue) {
  TJsonSettingsReader::ReadWeight(aParent, aKey, aUnits.Weight, aValue);
}
// The units parameter goes unused here; it is present so that ReadPath and ReadPointer can call
// all the readers in the same way.
void ReadDoubleValue(const TKvJson& aParent, std::string_view aKey, const TDefaultUnits&, double& aValue) {
  TJsonSettingsReader::ReadSetting(aParent, aKey, aValue);
}
void ReadIntegerValue(const TKvJson& aParent, std::string_view aKey, const TDefaultUnits&, std::int32_t& aValue) {
  TJsonSettingsReader::ReadSetting(aParent, aKey, aValue);
}
void ReadStringValue(const TKvJson& aParent, std::string_view aKey, const TDefaultUnits&, std::string& aValue) {
  // Goes with AcceptsStringOrNumber: a member may be a string or a number, and both have to end up
  // as text.
  if (const TKvJson* lValue = TJsonSettingsReader::ResolveJsonPath(aParent, aKey))
    GetJsonStringOrNumber(*lValue, aValue);
}
void ReadBooleanValue(const TKvJson& aParent, std::string_view aKey, const TDefaultUnits&, bool& aValue) {
  TJsonSettingsReader::ReadSetting(aParent, aKey, aValue);
}

// The member name under which the pointer readings read their value, and which their messages name.
constexpr std::string_view PointerValueName = "$value";

}  // namespace

// ---- TKvAlgorithmDataSnapshot ---------------------------------------------------------------------------

TKvAlgorithmDataSnapshot::TKvAlgorithmDataSnapshot(const std::string& aData, const TDefaultUnits& aUnits)
    : theUnits(aUnits) {
  // Empty text and text that is no object both leave theJson unset, so GetJson gives nullptr and
  // the lookups fall back to their defaults.
  if (aData.empty()) return;
  TKvJson lJson = ParseQuietly(aData);
  if (lJson.is_object()) theJson = std::move(lJson);
}

// ---- TKvAlgorithmData -----------------------------------------------------------------------------------

void TKvAlgorithmData::CheckData(const std::string& aData) {
  if (aData.empty()) return;
  const TKvJson lJson = ParseQuietly(aData);
  if (lJson.is_object()) return;
  throw EArgumentException(fmt::format("algorithmData must be a JSON object; got {}.", JsonClassName(lJson)));
}

std::string TKvAlgorithmData::GetData() const {
  std::lock_guard lGuard(theLock);
  return theData;
}

TDefaultUnits TKvAlgorithmData::GetUnits() const {
  std::lock_guard lGuard(theLock);
  return theUnits;
}

// Copies both values under one lock. Calling GetData and then GetUnits could pair the old text
// with new units if a change came in between.
void TKvAlgorithmData::GetDataAndUnits(std::string& aData, TDefaultUnits& aUnits) const {
  std::lock_guard lGuard(theLock);
  aData = theData;
  aUnits = theUnits;
}

void TKvAlgorithmData::SetData(const std::string& aData) {
  // The check comes before Store, so a refused text changes nothing and fires no event. It also
  // keeps the parse outside the lock.
  CheckData(aData);
  Store(&aData, nullptr);
}

// While the stored text is empty, the units given here have no effect: Store puts KvDefaultUnits
// in their place.
void TKvAlgorithmData::SetUnits(const TDefaultUnits& aUnits) { Store(nullptr, &aUnits); }

void TKvAlgorithmData::SetDataAndUnits(const std::string& aData, const TDefaultUnits& aUnits) {
  CheckData(aData);
  Store(&aData, &aUnits);
}

void TKvAlgorithmData::Store(const std::string* aData, const TDefaultUnits* aUnits) {
  TSnapshotRef lTaken;  // released after the lock
  bool lChanged;
  {
    std::lock_guard lGuard(theLock);
    // A reference avoids a copy of the text. It may refer to theData itself, so the comparison
    // below has to come before theData is assigned.
    const std::string& lData = aData != nullptr ? *aData : theData;
    // Empty text takes precedence over units passed in, so an object without data has one state
    // only, whatever units it had before.
    const TDefaultUnits lUnits = lData.empty() ? KvDefaultUnits : aUnits != nullptr ? *aUnits : theUnits;
    // The texts are compared character by character: the same JSON with one more space counts as a
    // change.
    lChanged = lData != theData || lUnits != theUnits;
    if (lChanged) {
      if (aData != nullptr) theData = *aData;
      theUnits = lUnits;
      // Text, units, generation and cached snapshot change under the same lock. If the count moved
      // separately, GetSnapshot could cache the parse of an old text as the current one.
      ++theGeneration;
      lTaken = std::move(theSnapshot);
      theSnapshot.reset();
    }
  }
  // Readers that still hold the old snapshot keep it alive; otherwise the tree is freed here,
  // where a long destruction blocks nobody, and before the handlers run.
  lTaken.reset();
  // The lock is no longer held, so handlers may call back into this object. By then another thread
  // may have stored something newer, which is what they would read.
  if (lChanged) theOnChange.Invoke(this);
}

TKvAlgorithmData::TSnapshotRef TKvAlgorithmData::GetSnapshot() const {
  std::string lData;
  TDefaultUnits lUnits;
  std::uint64_t lGeneration;
  {
    // The first lock either returns the cached parse or copies text, units and generation
    // together, so that the parse can run unlocked.
    std::lock_guard lGuard(theLock);
    if (theSnapshot) return theSnapshot;
    lData = theData;
    lUnits = theUnits;
    lGeneration = theGeneration;
  }
  TSnapshotRef lBuilt = std::make_shared<const TKvAlgorithmDataSnapshot>(lData, lUnits);
  {
    std::lock_guard lGuard(theLock);
    // The generation tells whether the copied text is still current. If it was 4 when copied and a
    // setter has made it 5, the parse goes to this caller but is not cached.
    if (lGeneration == theGeneration) {
      // When two readers parsed the same generation, the first result stays and the second reader
      // returns that one too, so both share one tree.
      if (!theSnapshot) theSnapshot = lBuilt;
      return theSnapshot;  // lBuilt, if it lost the race, goes after the lock
    }
  }
  return lBuilt;
}

template <typename T, typename TRead>
T TKvAlgorithmData::ReadPath(std::string_view aPath, T aDefault, bool (*aAccepts)(const TKvJson&), TRead aRead) const {
  // The local reference keeps the tree alive for the pointers below, even if a setter drops the
  // cached snapshot during the lookup.
  const TSnapshotRef lSnapshot = GetSnapshot();
  const TKvJson* lParent = lSnapshot->GetJson();
  if (lParent == nullptr || aPath.empty()) return aDefault;
  std::string_view lRest = aPath;
  // Walks down to the object that holds the last name: for "cut.blade.width" it enters "cut" and
  // "blade" and leaves "width" in lRest. Dots separate names without exception, so a member whose
  // own name contains a dot can be reached by pointer only.
  for (std::size_t lDot = lRest.find('.'); lDot != std::string_view::npos; lDot = lRest.find('.')) {
    const auto lMember = lParent->find(lRest.substr(0, lDot));
    if (lMember == lParent->end() || !lMember->is_object()) return aDefault;
    lParent = &*lMember;
    lRest.remove_prefix(lDot + 1);
  }
  // A member without a name cannot be addressed by a dotted path ("a." names nothing).
  if (lRest.empty()) return aDefault;
  const auto lMember = lParent->find(lRest);
  // A member of another kind, null included, counts as absent and gives the default.
  if (lMember == lParent->end() || !aAccepts(*lMember)) return aDefault;
  // Starts from the default, so a reader that leaves the value alone still yields a defined
  // result.
  T lValue = aDefault;
  aRead(*lParent, lRest, lSnapshot->GetUnits(), lValue);
  return lValue;
}

template <typename T, typename TRead>
T TKvAlgorithmData::ReadPointer(std::string_view aPointer, T aDefault, bool (*aAccepts)(const TKvJson&),
                                TRead aRead) const {
  const TSnapshotRef lSnapshot = GetSnapshot();
  const TKvJson* lJson = lSnapshot->GetJson();
  if (lJson == nullptr) return aDefault;
  const TKvJson* lValue = ResolvePointer(*lJson, aPointer);
  if (lValue == nullptr || !aAccepts(*lValue)) return aDefault;
  // Only scalars are accepted, so the copy is small.
  TKvJson lHolder = TKvJson::object();
  // The readers take a parent object and a member name, but a pointer may address an array
  // element, which has no name. Wrapping the value in a small object lets both kinds of lookup
  // share the same readers.
  lHolder[std::string(PointerValueName)] = *lValue;
  T lResult = aDefault;
  aRead(lHolder, PointerValueName, lSnapshot->GetUnits(), lResult);
  return lResult;
}

// The default is returned as passed, without conversion by the stored units, so callers give it in
// the unit of the result. The same holds for the other lookups with units.
std::int32_t TKvAlgorithmData::GetLength(std::string_view aPath, std::int32_t aDefault) const {
  return ReadPath(aPath, aDefault, AcceptsStringOrNumber, ReadLengthValue);
}
double TKvAlgorithmData::GetTime(std::string_view aPath, double aDefault) const {
  return ReadPath(aPath, aDefault, AcceptsStringOrNumber, ReadTimeValue);
}
std::int32_t TKvAlgorithmData::GetPercent(std::string_view aPath, std::int32_t aDefault) const {
  return ReadPath(aPath, aDefault, AcceptsStringOrNumber, ReadPercentValue);
}
double TKvAlgorithmData::GetAngle(std::string_view aPath, double aDefault) const {
  return ReadPath(aPath, aDefault, AcceptsStringOrNumber, ReadAngleValue);
}
// Unlike lengths, times or weights, a price must be a JSON number; a string such as "12.5" gives
// the default.
double TKvAlgorithmData::GetPrice(std::string_view aPath, double aDefault) const {
  return ReadPath(aPath, aDefault, AcceptsNumber, ReadPriceValue);
}
double TKvAlgorithmData::GetWeight(std::string_view aPath, double aDefault) const {
  return ReadPath(aPath, aDefault, AcceptsStringOrNumber, ReadWeightValue);
}
double TKvAlgorithmData::GetDouble(std::string_view aPath, double aDefault) const {
  return ReadPath(aPath, aDefault, AcceptsNumber, ReadDoubleValue);
}
std::string TKvAlgorithmData::GetString(std::string_view aPath, const std::string& aDefault) const {
  return ReadPath(aPath, aDefault, AcceptsStringOrNumber, ReadStringValue);
}
// Only true and false are accepted: 1 or "true" gives the default.
bool TKvAlgorithmData::GetBoolean(std::string_view aPath, bool aDefault) const {
  return ReadPath(aPath, aDefault, AcceptsBoolean, ReadBooleanValue);
}
std::int32_t TKvAlgorithmData::GetInteger(std::string_view aPath, std::int32_t aDefault) const {
  return ReadPath(aPath, aDefault, AcceptsNumber, ReadIntegerValue);
}

// A missing value, one that is not an array and an empty array all give 0, so a loop over
// "/items/0", "/items/1" and so on needs no separate test.
std::int32_t TKvAlgorithmData::GetArrayCount(std::string_view aPointer) const {
  const TSnapshotRef lSnapshot = GetSnapshot();
  const TKvJson* lJson = lSnapshot->GetJson();
  if (lJson == nullptr) return 0;
  const TKvJson* lValue = ResolvePointer(*lJson, aPointer);
  if (lValue == nullptr || !lValue->is_array()) return 0;
  // The size is capped before the cast, so a huge array cannot turn into a negative count.
  return static_cast<std::int32_t>(std::min<std::size_t>(lValue->size(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t TKvAlgorithmData::GetLengthAt(std::string_view aPointer, std::int32_t aDefault) const {
  return ReadPointer(aPointer, aDefault, AcceptsStringOrNumber, ReadLengthValue);
}
double TKvAlgorithmData::GetTimeAt(std::string_view aPointer, double aDefault) const {
  return ReadPointer(aPointer, aDefault, AcceptsStringOrNumber, ReadTimeValue);
}
std::int32_t TKvAlgorithmData::GetPercentAt(std::string_view aPointer, std::int32_t aDefault) const {
  return ReadPointer(aPointer, aDefault, AcceptsStringOrNumber, ReadPercentValue);
}
double TKvAlgorithmData::GetAngleAt(std::string_view aPointer, double aDefault) const {
  return ReadPointer(aPointer, aDefault, AcceptsStringOrNumber, ReadAngleValue);
}
double TKvAlgorithmData::GetPriceAt(std::string_view aPointer, double aDefault) const {
  return ReadPointer(aPointer, aDefault, AcceptsNumber, ReadPriceValue);
}
double TKvAlgorithmData::GetWeightAt(std::string_view aPointer, double aDefault) const {
  return ReadPointer(aPointer, aDefault, AcceptsStringOrNumber, ReadWeightValue);
}
std::int32_t TKvAlgorithmData::GetIntegerAt(std::string_view aPointer, std::int32_t aDefault) const {
  return ReadPointer(aPointer, aDefault, AcceptsNumber, ReadIntegerValue);
}
double TKvAlgorithmData::GetDoubleAt(std::string_view aPointer, double aDefault) const {
  return ReadPointer(aPointer, aDefault, AcceptsNumber, ReadDoubleValue);
}
std::string TKvAlgorithmData::GetStringAt(std::string_view aPointer, const std::string& aDefault) const {
  return ReadPointer(aPointer, aDefault, AcceptsStringOrNumber, ReadStringValue);
}
bool TKvAlgorithmData::GetBooleanAt(std::string_view aPointer, bool aDefault) const {
  return ReadPointer(aPointer, aDefault, AcceptsBoolean, ReadBooleanValue);
}

bool TKvAlgorithmData::IsSame(const std::shared_ptr<IKvAlgorithmData>& aOther) const {
  if (!aOther) return false;
  std::string lData, lOtherData;
  TDefaultUnits lUnits, lOtherUnits;
  // The two pairs are read one after the other, so this object's lock is released before the
  // other's is asked for. Two objects compared with each other from two threads do not wait on
  // each other.
  GetDataAndUnits(lData, lUnits);
  aOther->GetDataAndUnits(lOtherData, lOtherUnits);
  if (lData != lOtherData) return false;
  // Units mean nothing without data, so two empty objects are the same.
  return lData.empty() || lUnits == lOtherUnits;
}

std::string TKvAlgorithmData::SavePersisted() const {
  const TSnapshotRef lSnapshot = GetSnapshot();
  const TKvJson* lJson = lSnapshot->GetJson();
  // No data is saved as empty text, which LoadPersisted reads back as no data with the default
  // units.
  if (lJson == nullptr) return {};
  const TDefaultUnits lUnits = lSnapshot->GetUnits();
  TKvJson lUnitWords = TKvJson::object();
  // These seven names are the ones LoadPersisted demands; a unit added or renamed here has to
  // change there too.
  lUnitWords["time"] = std::string(TKvJsonCommon::EnumToName(lUnits.Time));
  lUnitWords["percent"] = std::string(TKvJsonCommon::EnumToName(lUnits.Percent));
  lUnitWords["length"] = std::string(TKvJsonCommon::EnumToName(lUnits.Length));
  lUnitWords["field"] = std::string(TKvJsonCommon::EnumToName(lUnits.Field));
  lUnitWords["angle"] = std::string(TKvJsonCommon::EnumToName(lUnits.Angle));
  lUnitWords["price"] = std::string(TKvJsonCommon::EnumToName(lUnits.Price));
  lUnitWords["weight"] = std::string(TKvJsonCommon::EnumToName(lUnits.Weight));
  // The envelope is written piece by piece, so that the data is not copied into a second tree.
  std::string lText = R"({"algorithmData":)";
  TKvJsonText::AppendText(lText, *lJson);
  lText += R"(,"defaultUnits":)";
  TKvJsonText::AppendText(lText, lUnitWords);
  lText += '}';
  return lText;
}

namespace {

template <KvNamedEnum T>
void ReadEnvelopeUnit(const TKvJson& aUnitWords, std::string_view aName, T& aValue) {
  // Looked up first, so a missing unit raises an error instead of silently keeping the initial
  // value.
  if (aUnitWords.find(aName) == aUnitWords.end())
    throw EArgumentException(
        fmt::format("persisted algorithmData: \"defaultUnits\" is missing the \"{}\" unit.", aName));
  TKvJsonCommon::ReadEnumSetting(aUnitWords, aName, aValue);  // "" names the default member
}

}  // namespace

void TKvAlgorithmData::LoadPersisted(const std::string& aText) {
  // Blank text resets the object instead of failing, which is the counterpart of the empty text
  // from SavePersisted.
  if (IsBlank(aText)) {
    SetDataAndUnits(std::string(), KvDefaultUnits);
    return;
  }
  const TKvJson lEnvelope = ParseQuietly(aText);
  if (!lEnvelope.is_object()) throw EArgumentException("persisted algorithmData envelope must be a JSON object.");
  const auto lData = lEnvelope.find("algorithmData");
  if (lData == lEnvelope.end())
    throw EArgumentException("persisted algorithmData envelope is missing \"algorithmData\".");
  const auto lUnitWords = lEnvelope.find("defaultUnits");
  if (lUnitWords == lEnvelope.end() || !lUnitWords->is_object())
    throw EArgumentException("persisted algorithmData envelope is missing a \"defaultUnits\" object.");
  // The units are collected in a local first. An envelope that fails at one of them throws before
  // anything is stored, and the object keeps its previous data.
  TDefaultUnits lUnits;
  ReadEnvelopeUnit(*lUnitWords, "time", lUnits.Time);
  ReadEnvelopeUnit(*lUnitWords, "percent", lUnits.Percent);
  ReadEnvelopeUnit(*lUnitWords, "length", lUnits.Length);
  ReadEnvelopeUnit(*lUnitWords, "field", lUnits.Field);
  ReadEnvelopeUnit(*lUnitWords, "angle", lUnits.Angle);
  ReadEnvelopeUnit(*lUnitWords, "price", lUnits.Price);
  ReadEnvelopeUnit(*lUnitWords, "weight", lUnits.Weight);
  // SetDataAndUnits runs CheckData on the text and then stores both values in one step, so
  // listeners get at most one event for a load.
  SetDataAndUnits(JsonValueToText(*lData), lUnits);
}
