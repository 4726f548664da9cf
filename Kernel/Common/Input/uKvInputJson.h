// The reading of the input document that the JSON repositories share: the file under its size limit, the parse
// under its nesting limit, the document's units, the item arrays and their entries, ids, custom and algorithm
// data, per-side values, the validator run, JSON class names and key paths for the messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Base/uKvDefaultUnits.h"
#include "Json/uKvJsonCommon.h"
#include "Json/uKvJsonReader.h"
#include "Json/uKvJsonText.h"
#include "Json/uKvJsonValidation.h"
#include "uZrExceptions.h"

class IKvAlgorithmData;
class IKvObject;
class IMaterial;
class IRectangle;
class TBandsJson;
class TDevicesJson;
class TFormatsJson;
class TMaterialsJson;
class TSheetsJson;

// The limits that the loading of an input keeps to (the configuration's internals).
struct TKvInputLimits {
  // Bytes of the input file (or the JSON text of a job's input).
  std::uint64_t MaxInputSize = 256ull * 1024 * 1024;
  // Levels of nested arrays and objects.
  std::int32_t MaxInputDepth = 512;
  // The sum of the quantities of all pieces of one input.
  std::uint64_t MaxTotalPieceQuantity = 10'000'000;

  friend bool operator==(const TKvInputLimits&, const TKvInputLimits&) = default;
};

// The JSON repositories an input is loaded into: those of the kernel data module.
class IKvInputRepositories {
 public:
  virtual TDevicesJson* RawDevices() const = 0;
  virtual TMaterialsJson* RawMaterials() const = 0;
  virtual TBandsJson* RawBands() const = 0;
  virtual TSheetsJson* RawSheets() const = 0;
  virtual TFormatsJson* RawFormats() const = 0;

 protected:
  ~IKvInputRepositories() = default;
};

class TKvInputJson {
 public:
  TKvInputJson() = delete;

  // The limits of the process's configuration; the defaults while there is none.
  static TKvInputLimits Limits();

  // The class name under which messages name a JSON value: "TJSONObject", "TJSONArray", "TJSONString",
  // "TJSONNumber", "TJSONTrue", "TJSONFalse" or "TJSONNull".
  static std::string_view JsonClassName(const TKvJson& aValue);

  // Key paths for messages: "costs.reuseCost" from ("costs", "reuseCost"), "pieces[3]" from ("pieces", 3); an
  // empty prefix gives the key alone.
  static std::string JsonPath(std::string_view aPrefix, std::string_view aKey);
  static std::string JsonPath(std::string_view aPrefix, std::size_t aIndex);

  // The whole text of an input file, a UTF-8 byte-order mark skipped. A missing file raises EFOpenError
  // "Input file \"<path>\" does not exist!", a read failure EFOpenError with the path and the system's text, a
  // file larger than aMaxSize EConvertError "Input file \"<path>\" is larger than <n> bytes.".
  static std::string ReadInputFile(const std::string& aFilePath, std::uint64_t aMaxSize);
  // Refuses a text longer than aMaxSize with EConvertError "<aSource> is larger than <n> bytes." (aSource as
  // "Input file \"<path>\"" or "input").
  static void CheckInputSize(std::uint64_t aSize, std::string_view aSource, std::uint64_t aMaxSize);
  // Parses an input text (a UTF-8 byte-order mark skipped). Text that is not JSON raises EConvertError with the
  // parser's message behind "<aSource>: "; arrays and objects nested deeper than aMaxDepth raise EConvertError
  // "<aSource>: JSON nesting deeper than <n> levels.".
  static TKvJson ParseInputText(std::string_view aText, std::string_view aSource, std::int32_t aMaxDepth);
  // ReadInputFile and ParseInputText under Limits(); a top-level value that is not an object raises Exception
  // "Wrong format!".
  static TKvJson LoadInputFile(const std::string& aFilePath);

  // The document's units: the defaults with aData's "defaultUnits" object applied. A "defaultUnits" value that
  // is not an object raises EConvertError "defaultUnits: expected TJSONObject." with aStrict, else is ignored.
  static TDefaultUnits ReadDefaultUnits(const TKvJson& aData, bool aStrict = true);
  // The array aKey of the document, nullptr when absent; a value that is not an array (or aData not being an
  // object) raises Exception "Wrong format!".
  static const TKvJson* FindItemArray(const TKvJson& aData, std::string_view aKey);
  // aEntry when it is an object; otherwise raises EConvertError "Array entry <aIndex> must be a JSON object.".
  static const TKvJson& CheckArrayEntry(const TKvJson& aEntry, std::size_t aIndex);
  // Runs aRead for the entry aIndex of the array aKey. Its failure is raised again, of its own class, with the
  // entry's path and, when the entry has an integer "id", that id in front of the message: "pieces[412] (id
  // 5017): length: invalid length value.". Entries within entries add their own part: "materials[0] (id 10):
  // standardStockItems[1] (id 3): ...".
  template <typename TRead>
  static void ReadEntry(std::string_view aKey, std::size_t aIndex, const TKvJson& aEntry, TRead&& aRead) {
    try {
      aRead();
    } catch (const Exception& e) {
      RaiseInEntry(e, aKey, aIndex, aEntry);
    }
  }
  // "pieces[412] (id 5017)", or "pieces[412]" when the entry has no integer "id".
  static std::string EntryPlace(std::string_view aKey, std::size_t aIndex, const TKvJson& aEntry);
  // aError again, of its class, with EntryPlace and ": " in front of its message.
  [[noreturn]] static void RaiseInEntry(const Exception& aError, std::string_view aKey, std::size_t aIndex,
                                        const TKvJson& aEntry);

  // The JSON text of aEntry's member aKey (JsonValueToText); false when absent.
  static bool ReadCustomData(const TKvJson& aEntry, std::string_view aKey, std::string& aText);
  // aEntry's "algorithmData": absent stores the empty text, an object its JSON text, each with aUnits
  // (SetDataAndUnits); any other value raises Exception "<aKindLabel> <aId>: algorithmData must be a JSON
  // object, got <class name>." (aKindLabel "device", "material", "stock" or "piece").
  static void ReadAlgorithmData(const TKvJson& aEntry, std::string_view aKindLabel, std::int64_t aId,
                                const TDefaultUnits& aUnits, IKvAlgorithmData& aData);
  // The sides object aKey ("minEdgeDistance", "edging") of aEntry into aSides: "left", "right", "top" and
  // "bottom" as lengths (non-negative) into West, East, North and South; sides not given keep their values.
  // A value that is not an object raises EConvertError "<aKey>: expected TJSONObject."; the sides' messages
  // name the side alone ("left"). False when absent.
  static bool ReadSides(const TKvJson& aEntry, std::string_view aKey, TLengthUnits aUnits, IRectangle& aSides);

  // Refuses an id that equals the largest Int64 or that the repository already holds (aHeld) with
  // EArgumentException "Duplicate or out-of-range ID <aId>.".
  static void CheckNewId(std::int64_t aId, bool aHeld);
  // The material with this id in the kernel data module's repository, or nullptr.
  static std::shared_ptr<IMaterial> FindMaterial(std::int64_t aId);
  // Exception "<aKindLabel> <aId> references a missing or unknown materialId (<aMaterialId>).".
  [[noreturn]] static void RaiseUnknownMaterial(std::string_view aKindLabel, std::int64_t aId,
                                                std::int64_t aMaterialId);
  // RunJsonLoadValidators for one item: aKind, the item, its entry object, aUnits and no settings.
  static void RunItemValidators(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aItem,
                                const TKvJson& aEntry, const TDefaultUnits& aUnits);

  // The newest input format "version" this engine knows, that of the documents it writes; every version up to it
  // is read with the same keys.
  static constexpr std::int64_t MaxInputVersion = 4;
  // An input "version", when given, must be a whole number from 1 to MaxInputVersion: a later one was written for
  // a later engine, whose keys this one would read amiss. Raises EConvertError naming the key.
  static void CheckInputVersion(const TKvJson& aData);

  // The whole input into the JSON repositories of aModule: CheckInputVersion, then Load with aTriggerCb false on
  // the devices, veneers, materials, stock and pieces, in this order (later kinds refer to earlier ones). The
  // first failure ends the load: what was added before stays, no later kind is read.
  static void LoadInput(IKvInputRepositories& aModule, const TKvJson& aData);
  // The same from a file, read and parsed once (LoadInputFile; a missing file fails before anything is loaded)
  // and handed to every repository with its path, which each keeps for its Reload.
  static void LoadInput(IKvInputRepositories& aModule, const std::string& aFilePath);
  // Clear on the device, veneer, material, stock and piece repositories, in this order.
  static void ClearInput(IKvInputRepositories& aModule);
};

// Typed reading of one item's keys (dotted paths, as "costs.reuseCost") in the document's units. Each operation
// reads the key only when present, hands the value to aSet and returns true; it returns false when the key is
// absent, and raises the settings reader's message naming the key when the value is malformed.
class TKvInputItemReader {
 public:
  TKvInputItemReader(const TKvJson& aEntry, const TDefaultUnits& aUnits) : theEntry(aEntry), theUnits(aUnits) {}

  const TKvJson& Entry() const { return theEntry; }
  const TDefaultUnits& Units() const { return theUnits; }
  // True when the key is present.
  bool Has(std::string_view aKey) const { return TJsonSettingsReader::ResolveJsonPath(theEntry, aKey) != nullptr; }

  template <typename TSet>
  bool Id(std::string_view aKey, TSet&& aSet) const {
    return Plain<std::int64_t>(aKey, aSet);
  }
  template <typename TSet>
  bool String(std::string_view aKey, TSet&& aSet) const {
    return Plain<std::string>(aKey, aSet);
  }
  template <typename TSet>
  bool Boolean(std::string_view aKey, TSet&& aSet) const {
    return Plain<bool>(aKey, aSet);
  }
  template <typename TSet>
  bool Integer(std::string_view aKey, TSet&& aSet) const {
    return Plain<std::int32_t>(aKey, aSet);
  }
  template <typename TSet>
  bool Count(std::string_view aKey, TSet&& aSet) const {
    return Plain<std::uint32_t>(aKey, aSet);
  }
  template <typename TSet>
  bool Number(std::string_view aKey, TSet&& aSet) const {
    return Plain<double>(aKey, aSet);
  }
  template <typename TSet>
  bool Price(std::string_view aKey, TSet&& aSet) const {
    double lValue = 0.0;
    if (!TJsonSettingsReader::ReadPrice(theEntry, aKey, theUnits.Price, lValue)) return false;
    aSet(lValue);
    return true;
  }
  // A length that must not be negative, in hundredths of a millimetre.
  template <typename TSet>
  bool Length(std::string_view aKey, TSet&& aSet) const {
    std::int32_t lValue = 0;
    if (!TJsonSettingsReader::ReadNonNegativeLength(theEntry, aKey, theUnits.Length, lValue)) return false;
    aSet(lValue);
    return true;
  }
  template <typename TSet>
  bool SignedLength(std::string_view aKey, TSet&& aSet) const {
    std::int32_t lValue = 0;
    if (!TJsonSettingsReader::ReadLength(theEntry, aKey, theUnits.Length, lValue)) return false;
    aSet(lValue);
    return true;
  }
  // Radians.
  template <typename TSet>
  bool Angle(std::string_view aKey, TSet&& aSet) const {
    double lValue = 0.0;
    if (!TJsonSettingsReader::ReadAngle(theEntry, aKey, theUnits.Angle, lValue)) return false;
    aSet(lValue);
    return true;
  }
  // Kilograms.
  template <typename TSet>
  bool Weight(std::string_view aKey, TSet&& aSet) const {
    double lValue = 0.0;
    if (!TJsonSettingsReader::ReadWeight(theEntry, aKey, theUnits.Weight, lValue)) return false;
    aSet(lValue);
    return true;
  }
  // Whole percent.
  template <typename TSet>
  bool Percent(std::string_view aKey, TSet&& aSet) const {
    std::int32_t lValue = 0;
    if (!TJsonSettingsReader::ReadPercent(theEntry, aKey, theUnits.Percent, lValue)) return false;
    aSet(lValue);
    return true;
  }
  template <typename TSet>
  bool Color(std::string_view aKey, TSet&& aSet) const {
    std::int32_t lValue = 0;
    if (!TJsonSettingsReader::ReadColor(theEntry, aKey, lValue)) return false;
    aSet(lValue);
    return true;
  }
  template <KvNamedEnum T, typename TSet>
  bool Enum(std::string_view aKey, TSet&& aSet) const {
    T lValue{};
    if (!TKvJsonCommon::ReadEnumSetting(theEntry, aKey, lValue)) return false;
    aSet(lValue);
    return true;
  }
  // Any JSON value, as its JSON text.
  template <typename TSet>
  bool JsonText(std::string_view aKey, TSet&& aSet) const {
    std::string lText;
    if (!TKvInputJson::ReadCustomData(theEntry, aKey, lText)) return false;
    aSet(lText);
    return true;
  }

 private:
  template <typename T, typename TSet>
  bool Plain(std::string_view aKey, TSet& aSet) const {
    T lValue{};
    if (!TJsonSettingsReader::ReadSetting(theEntry, aKey, lValue)) return false;
    aSet(lValue);
    return true;
  }

  const TKvJson& theEntry;
  const TDefaultUnits& theUnits;
};

// The keys that open a stock or piece entry (aKindLabel "stock" or "piece"), read into aItem in this order:
// "id"; "materialId", the material of that id in the kernel data module, where a missing key or an unknown id
// raises TKvInputJson::RaiseUnknownMaterial (with -1 for the missing key); "length" and "width", lengths that
// must not be negative.
template <typename TItem>
void ReadMaterialItemHead(const TKvInputItemReader& aRead, std::string_view aKindLabel, TItem& aItem) {
  aRead.Id("id", [&](std::int64_t aValue) { aItem.SetId(aValue); });
  std::int64_t lMaterialId = -1;
  if (aRead.Id("materialId", [&](std::int64_t aValue) { lMaterialId = aValue; }))
    aItem.SetMaterial(TKvInputJson::FindMaterial(lMaterialId));
  if (!aItem.GetMaterial()) TKvInputJson::RaiseUnknownMaterial(aKindLabel, aItem.GetId(), lMaterialId);
  aRead.Length("length", [&](std::int32_t aValue) { aItem.SetLength(static_cast<std::uint32_t>(aValue)); });
  aRead.Length("width", [&](std::int32_t aValue) { aItem.SetWidth(static_cast<std::uint32_t>(aValue)); });
}

// Clear, then a load of aFilePath with notification, both inside one update bracket of aRepository (closed also
// when the load fails); without a file only the clearing happens.
template <typename TRepository>
void ReloadInBracket(TRepository& aRepository, const std::string& aFilePath) {
  aRepository.BeginUpdate();
  try {
    aRepository.Clear();
    if (!aFilePath.empty()) aRepository.Load(aFilePath, true);
  } catch (...) {
    aRepository.EndUpdate();
    throw;
  }
  aRepository.EndUpdate();
}

// The JSON level over an in-memory repository (TBase, a TKvMemoryRepository): the file last loaded, the changed
// flag that every addition, removal and watched item event sets, Clear, and the addition of a loaded item. A
// descendant subscribes its item handlers in SubscribeItem and takes them off in UnsubscribeItem (also, for the
// items still held, in its destructor).
template <typename TBase>
class TKvJsonRepository : public TBase {
 public:
  using typename TBase::TItemRef;

  // True once anything was added, removed or changed; never set back.
  bool GetChanged() const { return theChanged; }
  // The file last given to a load from a file.
  const std::string& GetFilePath() const { return theFilePath; }

  // Removes every item, from the last to the first, each with notification.
  virtual void Clear() {
    for (std::int32_t i = this->GetCount() - 1; i >= 0; --i) this->DeleteByIndex(i);
  }

 protected:
  virtual void SubscribeItem(const TItemRef&) {}
  virtual void UnsubscribeItem(const TItemRef&) {}

  void DoAdd(const TItemRef& aItem, bool aNotify) override {
    TBase::DoAdd(aItem, aNotify);
    SubscribeItem(aItem);
    theChanged = true;
  }
  void DoDelete(std::int32_t aIndex, const TItemRef& aItem, bool aNotify) override {
    const TItemRef lItem = aIndex >= 0 && aIndex < this->GetCount() ? this->GetItems(aIndex) : nullptr;
    TBase::DoDelete(aIndex, aItem, aNotify);
    if (lItem) UnsubscribeItem(lItem);
    theChanged = true;
  }

  // Adds a loaded item with aTriggerCb (OnAdd, or the change remembered inside an open bracket) and moves the
  // id counter past its id.
  void AddLoaded(const TItemRef& aItem, bool aTriggerCb) {
    DoAdd(aItem, aTriggerCb);
    this->theNextId.Note(aItem->GetId());
  }
  void SetChanged() { theChanged = true; }

  std::string theFilePath;
  bool theChanged = false;
};
