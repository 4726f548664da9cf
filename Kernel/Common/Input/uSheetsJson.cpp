#include "Input/uSheetsJson.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "Input/uKvInputChecks.h"
#include "Input/uKvInputJson.h"
#include "Interfaces/Lists/uIMaterials.h"
#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/Objects/uISheetDefect.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Json/uKvJsonCommon.h"
#include "Json/uKvJsonReader.h"
#include "Model/Events/uSheetDefectChangeEvent.h"
#include "Model/Objects/uSheet.h"
#include "uZrExceptions.h"

namespace {

using TReader = TJsonSettingsReader;

constexpr int32_t cMinStockPriority = 0;
constexpr int32_t cMaxStockPriority = 100;

// "quantity" counts stacks of the sheet's stack size when its material cuts in stacks.
void ReadQuantity(ISheet& aSheet, const TKvJson& aEntry) {
  int32_t lQuantity = 0;
  if (!TReader::ReadSetting(aEntry, "quantity", lQuantity)) return;
  if (aSheet.GetMaterial()->GetStackCutting()) {
    const int64_t lStackSize = aSheet.GetStackSize();
    const int64_t lProduct = static_cast<int64_t>(lQuantity) * lStackSize;
    if (lStackSize == 0 || lProduct < std::numeric_limits<int32_t>::min() ||
        lProduct > std::numeric_limits<int32_t>::max())
      throw EArgumentException("stock.quantity times stackSize exceeds the supported range.");
    lQuantity = static_cast<int32_t>(lProduct);
  }
  aSheet.SetQuantity(lQuantity);
}

// "priority": an integer of 0 to 100, or a named stock priority.
void ReadPriority(ISheet& aSheet, const TKvJson& aEntry) {
  const TKvJson* lValue = TReader::ResolveJsonPath(aEntry, "priority");
  if (lValue == nullptr) return;
  if (lValue->is_number()) {
    int32_t lPriority = 0;
    TReader::ReadSetting(aEntry, "priority", lPriority);
    if (lPriority < cMinStockPriority || lPriority > cMaxStockPriority)
      throw Exception(fmt::format("stock {}: priority must be within [{}, {}].", aSheet.GetId(), cMinStockPriority,
                                  cMaxStockPriority));
    aSheet.SetPriority(lPriority);
  } else if (lValue->is_string()) {
    TOldStockPriority lNamed = spNormal;
    TKvJsonCommon::ReadEnumSetting(aEntry, "priority", lNamed);
    aSheet.SetPriority(lNamed == spLow ? 0 : 10);
  } else {
    throw EConvertError("stock.priority must be an integer or named priority.");
  }
}

// The rectangles of aEntry's array aKey ("defects" or "holes") into aList; the messages name the entry
// ("holes[1]: ...").
void ReadRects(const TKvJson& aEntry, std::string_view aKey, const TDefaultUnits& aUnits, TSheetsJson& aSheets,
               ISheetDefects& aList) {
  const auto lFound = aEntry.find(aKey);
  if (lFound == aEntry.end()) return;
  if (!lFound->is_array()) throw EConvertError(fmt::format("{}: expected TJSONArray.", aKey));
  for (std::size_t lIndex = 0; lIndex < lFound->size(); ++lIndex) {
    TKvInputJson::ReadEntry(aKey, lIndex, (*lFound)[lIndex], [&] {
      const TKvJson& lRectJson = TKvInputJson::CheckArrayEntry((*lFound)[lIndex], lIndex);
      const std::shared_ptr<ISheetDefect> lRect = aSheets.CreateDefect();
      int32_t lValue = 0;
      if (TReader::ReadNonNegativeLength(lRectJson, "x", aUnits.Length, lValue)) lRect->SetPosX(lValue);
      if (TReader::ReadNonNegativeLength(lRectJson, "y", aUnits.Length, lValue)) lRect->SetPosY(lValue);
      if (TReader::ReadNonNegativeLength(lRectJson, "length", aUnits.Length, lValue)) {
        if (lValue == 0) throw Exception("length must be greater than zero.");
        lRect->SetLength(lValue);
      }
      if (TReader::ReadNonNegativeLength(lRectJson, "width", aUnits.Length, lValue)) {
        if (lValue == 0) throw Exception("width must be greater than zero.");
        lRect->SetWidth(lValue);
      }
      if (lRect->GetLength() == 0 || lRect->GetWidth() == 0)
        throw Exception("each entry needs positive length and width.");
      aList.Add(lRect);
    });
  }
}

// The checks of a sheet read whole, in their order.
void CheckSheet(const std::shared_ptr<ISheet>& aSheet) {
  if (aSheet->GetId() < 1) throw Exception("Stock item ID must be larger than zero!");
  if (aSheet->GetLength() == 0) throw Exception("Stock item length must be greater than zero!");
  if (aSheet->GetWidth() == 0) throw Exception("Stock item width must be greater than zero!");
  if (!aSheet->IsStandard() && aSheet->GetQuantity() < 1)
    throw Exception("Stock item quantity must be greater than zero!");
  ValidateStockGeometry(aSheet->GetMaterial(), aSheet->GetLength(), aSheet->GetWidth(),
                        fmt::format("stock {}", aSheet->GetId()), aSheet->GetMinEdgeDistance(), aSheet->GetEdging());
  ValidateStockRects(aSheet->GetDefects(), aSheet->GetLength(), aSheet->GetWidth(), "stock.defects");
  ValidateStockRects(aSheet->GetHoles(), aSheet->GetLength(), aSheet->GetWidth(), "stock.holes");
}

// A defect listed again at the same place with the same size (in lengths, once read) is the same flaw: only its
// first entry is kept, in the order given, so that the searches do not work through every copy.
void MergeIdenticalDefects(ISheetDefects& aDefects) {
  struct THash {
    std::size_t operator()(const std::array<uint32_t, 4>& aKey) const noexcept {
      std::size_t lHash = 0;
      for (const uint32_t lValue : aKey) lHash = lHash * 1000003u ^ lValue;
      return lHash;
    }
  };
  std::unordered_set<std::array<uint32_t, 4>, THash> lSeen;
  std::vector<std::shared_ptr<ISheetDefect>> lKept;
  for (int32_t i = 0; i < aDefects.GetCount(); ++i) {
    const std::shared_ptr<ISheetDefect> lDefect = aDefects.GetItems(i);
    if (lSeen.insert({lDefect->GetPosX(), lDefect->GetPosY(), lDefect->GetLength(), lDefect->GetWidth()}).second)
      lKept.push_back(lDefect);
  }
  if (lKept.size() == static_cast<std::size_t>(aDefects.GetCount())) return;
  aDefects.Clear();
  for (const std::shared_ptr<ISheetDefect>& lDefect : lKept) aDefects.Add(lDefect);
}

}  // namespace

TSheetsJson::TSheetsJson()
    : theOnChangeSheetHandler(std::make_shared<TNotifyEventHandler>([this] { theChanged = true; })),
      theOnSheetDefectAddedHandler(std::make_shared<TSheetDefectChangeEventHandler>([this] { theChanged = true; })),
      theOnSheetDefectRemovedHandler(std::make_shared<TSheetDefectChangeEventHandler>([this] { theChanged = true; })),
      theOnSheetDefectChangedHandler(std::make_shared<TSheetDefectChangeEventHandler>([this] { theChanged = true; })) {}

TSheetsJson::~TSheetsJson() {
  for (const TItemRef& lSheet : List()) Unsubscribe(*lSheet);
}

void TSheetsJson::Load(const TKvJson& aData, bool aTriggerCb) {
  const TDefaultUnits lUnits = TKvInputJson::ReadDefaultUnits(aData);
  const TKvJson* lArray = TKvInputJson::FindItemArray(aData, "stock");
  if (lArray == nullptr) return;
  for (std::size_t lIndex = 0; lIndex < lArray->size(); ++lIndex) {
    TKvInputJson::ReadEntry("stock", lIndex, (*lArray)[lIndex], [&] {
      const TKvJson& lEntry = TKvInputJson::CheckArrayEntry((*lArray)[lIndex], lIndex);
      const std::shared_ptr<ISheet> lSheet = ReadSheet(lEntry, lUnits);
      const int64_t lId = lSheet->GetId();
      TKvInputJson::CheckNewId(lId, HoldsId(lId));
      TKvInputJson::RunItemValidators(jvkStock, lSheet, lEntry, lUnits);
      DoAdd(lSheet, aTriggerCb);
      theNextId.Note(lId);
    });
  }
}

void TSheetsJson::Load(const std::string& aFilePath, bool aTriggerCb) {
  theFilePath = aFilePath;
  Load(TKvInputJson::LoadInputFile(aFilePath), aTriggerCb);
}

void TSheetsJson::Load(const std::string& aFilePath, const TKvJson& aData, bool aTriggerCb) {
  theFilePath = aFilePath;
  Load(aData, aTriggerCb);
}

void TSheetsJson::Clear() {
  for (int32_t lIndex = GetCount() - 1; lIndex >= 0; --lIndex) DeleteByIndex(lIndex);
}

void TSheetsJson::Reload() { ReloadInBracket(*this, theFilePath); }

void TSheetsJson::DoAdd(const TItemRef& aItem, bool aNotify) {
  TSheetsMemory::DoAdd(aItem, aNotify);
  Subscribe(*aItem);
  theChanged = true;
}

void TSheetsJson::DoDelete(int32_t aIndex, const TItemRef& aItem, bool aNotify) {
  const TItemRef lSheet = GetItems(aIndex);
  TSheetsMemory::DoDelete(aIndex, aItem, aNotify);
  Unsubscribe(*lSheet);
  theChanged = true;
}

std::shared_ptr<ISheet> TSheetsJson::ReadSheet(const TKvJson& aEntry, const TDefaultUnits& aUnits) {
  const std::shared_ptr<ISheet> lSheet = CreateSheet();
  ReadMaterialItemHead(TKvInputItemReader(aEntry, aUnits), "stock", *lSheet);
  TOrnament lOrnament = oNone;
  if (TKvJsonCommon::ReadEnumSetting(aEntry, "structure", lOrnament)) lSheet->SetOrnament(lOrnament);
  uint32_t lStackSize = 0;
  if (TReader::ReadSetting(aEntry, "stackSize", lStackSize)) lSheet->SetStackSize(lStackSize);
  ReadQuantity(*lSheet, aEntry);

  std::string lText;
  if (TReader::ReadSetting(aEntry, "identifier", lText)) lSheet->SetIdentifier(lText);
  if (TReader::ReadSetting(aEntry, "description", lText)) lSheet->SetDescription(lText);
  ReadPriority(*lSheet, aEntry);

  TKvInputJson::ReadSides(aEntry, "edging", aUnits.Length, *lSheet->GetEdging());
  const std::shared_ptr<IRectangle> lMinEdgeDistance = lSheet->GetMinEdgeDistance();
  lMinEdgeDistance->SetWest(-1);
  lMinEdgeDistance->SetEast(-1);
  lMinEdgeDistance->SetNorth(-1);
  lMinEdgeDistance->SetSouth(-1);
  TKvInputJson::ReadSides(aEntry, "minEdgeDistance", aUnits.Length, *lMinEdgeDistance);
  int32_t lLimit = 0;
  if (TReader::ReadSetting(aEntry, "cutShift.horizontalShiftsLimit", lLimit)) lSheet->SetCutShiftHorzLimit(lLimit);
  if (TReader::ReadSetting(aEntry, "cutShift.verticalShiftsLimit", lLimit)) lSheet->SetCutShiftVertLimit(lLimit);

  ReadStockCosts(lSheet, aEntry, aUnits);
  if (TKvInputJson::ReadCustomData(aEntry, "customData", lText)) lSheet->SetCustomData(lText);
  TKvInputJson::ReadAlgorithmData(aEntry, "stock", lSheet->GetId(), aUnits, *lSheet->GetAlgorithmData());

  ReadRects(aEntry, "defects", aUnits, *this, *lSheet->GetDefects());
  ReadRects(aEntry, "holes", aUnits, *this, *lSheet->GetHoles());

  CheckSheet(lSheet);
  MergeIdenticalDefects(*lSheet->GetDefects());
  return lSheet;
}

void TSheetsJson::Subscribe(ISheet& aSheet) {
  aSheet.GetOnChange().Add(theOnChangeSheetHandler);
  aSheet.GetOnDefectAdded().Add(theOnSheetDefectAddedHandler);
  aSheet.GetOnDefectRemoved().Add(theOnSheetDefectRemovedHandler);
  aSheet.GetOnDefectChanged().Add(theOnSheetDefectChangedHandler);
}

void TSheetsJson::Unsubscribe(ISheet& aSheet) {
  aSheet.GetOnChange().Remove(theOnChangeSheetHandler);
  aSheet.GetOnDefectAdded().Remove(theOnSheetDefectAddedHandler);
  aSheet.GetOnDefectRemoved().Remove(theOnSheetDefectRemovedHandler);
  aSheet.GetOnDefectChanged().Remove(theOnSheetDefectChangedHandler);
}
