/*
 * Turns the "pieces" array of an input document into formats and holds them in the in-memory
 * repository. Load reads the units once and then takes each entry in turn: ReadFormat builds and
 * checks a format, the quantity limit, the id and the item validators follow, and only then does
 * DoAdd take it in. Bands are looked up by id in the shared project data, so they must be loaded
 * before the pieces. One handler, shared by the held formats, sets theChanged; DoAdd attaches it,
 * DoDelete and the destructor take it off again.
 */
#include "Input/uFormatsJson.h"

#include <cmath>
#include <numbers>
#include <string_view>

#include <fmt/format.h>

#include "Input/uKvInputChecks.h"
#include "Input/uKvInputJson.h"
#include "Interfaces/Lists/uIBands.h"
#include "Interfaces/Lists/uIMaterials.h"
#include "Interfaces/Objects/uIBand.h"
#include "Interfaces/Objects/uIBanding.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIShape.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Interfaces/uIKvProjectData.h"
#include "Json/uKvJsonCommon.h"
#include "Json/uKvJsonReader.h"
#include "Shapes/uKvShape.h"
#include "uZrExceptions.h"

namespace {

using TReader = TJsonSettingsReader;

// Tenths of a degree per radian.
constexpr double cTenthsPerRadian = 1800.0 / std::numbers::pi;
// Wider than uint16_t on purpose: values are compared with it while they are still int32_t or
// double, before they are narrowed.
constexpr int32_t cMaxUInt16 = 65535;

std::shared_ptr<IBand> FindBand(int64_t aId) {
  const IKvProjectData* lData = KvProjectData();
  // Without project data or a band list the answer is null, which ReadVeneers refuses. A piece
  // that names a band before the bands exist is thus an error, not a piece without edging.
  if (lData == nullptr || !lData->Bands()) return nullptr;
  return lData->Bands()->GetById(aId);
}

// The outer sides of an L-shape that meet its recess: each must be positive and shorter than the side of the piece
// it runs along, or the recess is empty or reaches past the piece and the outline crosses itself.
void CheckLShapeLegs(const IShape& aShape, uint32_t aLength, uint32_t aWidth) {
  struct TLeg {
    const char* theName;
    uint32_t theSide;
    const char* theSideName;
  };
  for (const TLeg& lLeg : {TLeg{"vertLength", aWidth, "width"}, TLeg{"horzLength", aLength, "length"}}) {
    // The sign is tested before the cast, since a negative value would turn into a huge unsigned
    // one. A leg as long as the side is refused too: with a width of 500, vertLength may be 1 to
    // 499.
    const int32_t lValue = aShape.GetParamByName(lLeg.theName);
    if (lValue <= 0 || static_cast<uint32_t>(lValue) >= lLeg.theSide)
      throw EArgumentException(fmt::format("shape.{}: must be greater than zero and less than the piece's {}.",
                                           lLeg.theName, lLeg.theSideName));
  }
}

// "shapeType" and, for a type with a shape class, "shape": an object, or a string or number holding its text.
void ReadShape(IFormat& aFormat, const TKvJson& aEntry, const TDefaultUnits& aUnits) {
  TShapeType lType = stNone;
  TKvJsonCommon::ReadEnumSetting(aEntry, "shapeType", lType);
  // The class table decides whether a type needs a shape text at all. A type without a class
  // clears the shape, and a "shape" key in the entry is then not looked at.
  const TKvShapeClass* lClass = ShapeClasses[lType];
  if (lClass == nullptr) {
    aFormat.SetShape(nullptr);
    return;
  }
  const TKvJson* lValue = TReader::ResolveJsonPath(aEntry, "shape");
  if (lValue == nullptr) throw Exception("No shape defined!");
  std::string lText;
  // CreateFromString takes text only, so an object is written back to text while a string gives
  // its content, without the quotes.
  if (IsJsonStringOrNumber(*lValue))
    GetJsonStringOrNumber(*lValue, lText);
  else
    lText = JsonValueToText(*lValue);
  std::shared_ptr<IShape> lShape;
  try {
    lShape = lClass->CreateFromString(lText, aUnits);
  } catch (const EConvertError& e) {
    // A conversion fault inside the shape's text (an outline's path) is told under the key that holds it.
    throw EConvertError("shape: " + e.Message());
  }
  // The legs are compared with the length and width already stored in aFormat, so ReadFormat has
  // to read the item's head before the shape.
  if (lType == stL) CheckLShapeLegs(*lShape, aFormat.GetLength(), aFormat.GetWidth());
  aFormat.SetShape(lShape);
}

// An angle key in tenths of a degree, rounded half to even; false when absent.
bool ReadTenthsOfDegree(const TKvJson& aEntry, std::string_view aKey, TAngleUnits aUnits, uint16_t& aValue) {
  double lRadians = 0.0;
  if (!TReader::ReadAngle(aEntry, aKey, aUnits, lRadians)) return false;
  const double lTenths = lRadians * cTenthsPerRadian;
  // The range is tested on the double, because casting a value that does not fit into uint16_t is
  // undefined. NaN would pass both comparisons, hence isfinite. For example 90 degrees arrive as
  // pi/2 radians and give 900; the largest result, 65535, stands for 6553.5 degrees.
  if (!std::isfinite(lTenths) || lTenths < 0.0 || lTenths > cMaxUInt16)
    throw EArgumentException(fmt::format("{}: angle is outside the supported rotation range.", aKey));
  aValue = static_cast<uint16_t>(std::nearbyint(lTenths));
  return true;
}

// "priority": any integer, or a named piece priority.
void ReadPriority(IFormat& aFormat, const TKvJson& aEntry) {
  const TKvJson* lValue = TReader::ResolveJsonPath(aEntry, "priority");
  if (lValue == nullptr) return;
  if (lValue->is_number()) {
    int32_t lPriority = 0;
    TReader::ReadSetting(aEntry, "priority", lPriority);
    aFormat.SetPriority(lPriority);
  } else if (lValue->is_string()) {
    TOldPiecePriority lNamed = ppNormal;
    TKvJsonCommon::ReadEnumSetting(aEntry, "priority", lNamed);
    // A name is turned into the number SetPriority takes, so named and numeric priorities end in
    // the same field. ppDefault gives FormatPriorityAuto, not the normal priority.
    switch (lNamed) {
      case ppNormal: aFormat.SetPriority(FormatPriorityNormal); break;
      case ppHigh: aFormat.SetPriority(FormatPriorityHigh); break;
      case ppCritical: aFormat.SetPriority(FormatPriorityCritical); break;
      case ppDefault: aFormat.SetPriority(FormatPriorityAuto); break;
    }
  } else {
    throw EConvertError("piece.priority must be an integer or named priority.");
  }
}

// "veneers": the band of each side named by its id. An id that no loaded veneer has is refused: the piece
// would be cut and priced without the band it asks for.
void ReadVeneers(IFormat& aFormat, const TKvJson& aEntry) {
  const auto lFound = aEntry.find("veneers");
  if (lFound == aEntry.end()) return;
  if (!lFound->is_object()) throw EConvertError("veneers: expected TJSONObject.");
  IBanding& lBanding = *aFormat.GetBanding();
  using TSetter = void (IBanding::*)(const std::shared_ptr<IBand>&);
  // Left is west, right east, top north and bottom south, the same mapping as in
  // TKvInputJson::ReadSides. Pairing each key with its setter gives the four sides one common
  // lookup and refusal.
  const std::pair<std::string_view, TSetter> lSides[] = {{"leftVeneerId", &IBanding::SetWest},
                                                         {"rightVeneerId", &IBanding::SetEast},
                                                         {"topVeneerId", &IBanding::SetNorth},
                                                         {"bottomVeneerId", &IBanding::SetSouth}};
  for (const auto& [lKey, lSetter] : lSides) {
    int64_t lBandId = 0;
    // A side without its key keeps the banding it has. An id that is given must be found, 0
    // included: it does not mean "no band".
    if (!TReader::ReadSetting(*lFound, lKey, lBandId)) continue;
    const std::shared_ptr<IBand> lBand = FindBand(lBandId);
    if (!lBand)
      throw Exception(
          fmt::format("piece {} references a missing or unknown veneer id ({}).", aFormat.GetId(), lBandId));
    (lBanding.*lSetter)(lBand);
  }
}

// A number key that must not be negative; false when absent.
bool ReadNonNegativeNumber(const TKvJson& aEntry, std::string_view aKey, int64_t aId, double& aValue) {
  if (!TReader::ReadSetting(aEntry, aKey, aValue)) return false;
  if (aValue < 0.0) throw Exception(fmt::format("piece {}: {} must not be negative.", aId, aKey));
  return true;
}

// "group" and "order": integers of 0 to 65535. Wider values are refused rather than cut to their low 16 bits,
// which would put the piece silently into another group or order.
bool ReadUInt16(const TKvJson& aEntry, std::string_view aKey, uint16_t& aValue) {
  // Read into 32 bits so that a value too large can still be seen: 65536 cut to 16 bits would be
  // 0.
  int32_t lValue = 0;
  if (!TReader::ReadSetting(aEntry, aKey, lValue)) return false;
  if (lValue < 0 || lValue > cMaxUInt16)
    throw EConvertError(fmt::format("{}: value must be within [0, {}].", aKey, cMaxUInt16));
  aValue = static_cast<uint16_t>(lValue);
  return true;
}

// ReadFormat calls this last. The id comes first because the later messages name it, and the zero
// checks precede ValidatePieceDimensions so that an empty size gets its own message.
void CheckFormat(const std::shared_ptr<IFormat>& aFormat) {
  const int64_t lId = aFormat->GetId();
  if (lId < 1) throw Exception("Piece ID must be larger than zero!");
  if (aFormat->GetLength() == 0) throw Exception(fmt::format("Piece (id: {}) length must be greater than zero!", lId));
  if (aFormat->GetWidth() == 0) throw Exception(fmt::format("Piece (id: {}) width must be greater than zero!", lId));
  if (aFormat->GetQuantity() == 0)
    throw Exception(fmt::format("Piece (id: {}) quantity must be greater than zero!", lId));
  ValidatePieceDimensions(aFormat);
}

}  // namespace

// The handler captures this and is kept as a member, since the same pointer is needed to remove it
// from a format later.
TFormatsJson::TFormatsJson()
    : theOnChangeFormatHandler(std::make_shared<TNotifyEventHandler>([this] { theChanged = true; })) {}

// Formats are shared and may outlive the repository. A handler left on one of them would write
// theChanged into a destroyed object at the next change.
TFormatsJson::~TFormatsJson() {
  for (const TItemRef& lFormat : List()) lFormat->GetOnChange().Remove(theOnChangeFormatHandler);
}

void TFormatsJson::Load(const TKvJson& aData, bool aTriggerCb) {
  const TDefaultUnits lUnits = TKvInputJson::ReadDefaultUnits(aData);
  const TKvJson* lArray = TKvInputJson::FindItemArray(aData, "pieces");
  // A document without "pieces" is valid and adds nothing; FindItemArray throws when the key holds
  // something other than an array.
  if (lArray == nullptr) return;
  // The quantities already held count towards the limit as well.
  const uint64_t lMaxTotal = TKvInputJson::Limits().MaxTotalPieceQuantity;
  // Summed in 64 bits, so that adding up many large quantities does not wrap around and slip under
  // the limit.
  uint64_t lTotal = 0;
  for (const TItemRef& lHeld : List()) lTotal += lHeld->GetQuantity();
  for (std::size_t lIndex = 0; lIndex < lArray->size(); ++lIndex) {
    TKvInputJson::ReadEntry("pieces", lIndex, (*lArray)[lIndex], [&] {
      const TKvJson& lEntry = TKvInputJson::CheckArrayEntry((*lArray)[lIndex], lIndex);
      const std::shared_ptr<IFormat> lFormat = ReadFormat(lEntry, lUnits);
      const int64_t lId = lFormat->GetId();
      // Tested before the add, so a refused piece changes neither the list nor the total. With a
      // limit of 1000 and 990 held, a quantity of 10 still passes and 11 is refused.
      if (lTotal + lFormat->GetQuantity() > lMaxTotal)
        throw EArgumentException(
            fmt::format("piece {}: the total quantity of all pieces exceeds internals.maxTotalPieceQuantity ({}).", lId,
                        lMaxTotal));
      // Earlier entries of the same document are already in the list here, so an id used twice in
      // one array is caught as well as one held from before.
      TKvInputJson::CheckNewId(lId, HoldsId(lId));
      // The validators get the raw entry beside the finished format. They run before DoAdd, so an
      // exception from one of them keeps the piece out.
      TKvInputJson::RunItemValidators(jvkPiece, lFormat, lEntry, lUnits);
      DoAdd(lFormat, aTriggerCb);
      // The id and the quantity are counted only after the add has succeeded.
      theNextId.Note(lId);
      lTotal += lFormat->GetQuantity();
    });
  }
}

void TFormatsJson::Load(const std::string& aFilePath, bool aTriggerCb) {
  // Stored before the file is read, so the path is kept for Reload even when this load fails.
  theFilePath = aFilePath;
  Load(TKvInputJson::LoadInputFile(aFilePath), aTriggerCb);
}

void TFormatsJson::Load(const std::string& aFilePath, const TKvJson& aData, bool aTriggerCb) {
  theFilePath = aFilePath;
  Load(aData, aTriggerCb);
}

void TFormatsJson::Reload() { ReloadInBracket(*this, theFilePath); }

// The base class adds first: if it throws, no handler is attached and theChanged keeps its value.
void TFormatsJson::DoAdd(const TItemRef& aItem, bool aNotify) {
  TFormatsMemory::DoAdd(aItem, aNotify);
  aItem->GetOnChange().Add(theOnChangeFormatHandler);
  theChanged = true;
}

void TFormatsJson::DoDelete(int32_t aIndex, const TItemRef& aItem, bool aNotify) {
  // This copy keeps the format alive and reachable through the removal. Afterwards aIndex no
  // longer stands for it, and aItem could refer to the list slot that is gone.
  const TItemRef lFormat = GetItems(aIndex);
  TFormatsMemory::DoDelete(aIndex, aItem, aNotify);
  lFormat->GetOnChange().Remove(theOnChangeFormatHandler);
  theChanged = true;
}

std::shared_ptr<IFormat> TFormatsJson::ReadFormat(const TKvJson& aEntry, const TDefaultUnits& aUnits) {
  const std::shared_ptr<IFormat> lFormat = CreateFormat();
  // The head has to come first: the shape check below needs the size, and the messages for veneers
  // and weights name the id.
  ReadMaterialItemHead(TKvInputItemReader(aEntry, aUnits), "piece", *lFormat);
  int32_t lLength = 0;
  ReadShape(*lFormat, aEntry, aUnits);
  TOrnaments lOrnaments = 0;
  if (TReader::ReadSetSetting<TOrnament>(aEntry, "structure", lOrnaments)) lFormat->SetOrnament(lOrnaments);
  uint16_t lTenths = 0;
  // A setter runs only when its key was read. An absent key leaves the value CreateFormat gave,
  // and the reused locals never carry the value of one key over to another.
  if (ReadTenthsOfDegree(aEntry, "rotationStep", aUnits.Angle, lTenths)) lFormat->SetRotationStep(lTenths);
  if (ReadTenthsOfDegree(aEntry, "rotation", aUnits.Angle, lTenths)) lFormat->SetRotation(lTenths);

  bool lMirror = false;
  if (TReader::ReadSetting(aEntry, "mirror", lMirror)) lFormat->SetMirror(lMirror);
  uint32_t lQuantity = 0;
  if (TReader::ReadSetting(aEntry, "quantity", lQuantity)) lFormat->SetQuantity(lQuantity);
  std::string lText;
  if (TReader::ReadSetting(aEntry, "identifier", lText)) lFormat->SetIdentifier(lText);
  if (TReader::ReadSetting(aEntry, "description", lText)) lFormat->SetDescription(lText);
  if (TReader::ReadSetting(aEntry, "color", lText)) lFormat->SetColor(lText);
  ReadPriority(*lFormat, aEntry);

  if (TReader::ReadNonNegativeLength(aEntry, "surplus", aUnits.Length, lLength)) lFormat->SetSurplus(lLength);
  if (TReader::ReadNonNegativeLength(aEntry, "margin", aUnits.Length, lLength)) lFormat->SetMargin(lLength);
  ReadVeneers(*lFormat, aEntry);
  double lNumber = 0.0;
  if (ReadNonNegativeNumber(aEntry, "weight", lFormat->GetId(), lNumber)) lFormat->SetWeight(lNumber);
  if (ReadNonNegativeNumber(aEntry, "weightModifier", lFormat->GetId(), lNumber)) lFormat->SetWeightModifier(lNumber);
  uint16_t lSmall = 0;
  if (ReadUInt16(aEntry, "group", lSmall)) lFormat->SetGroup(lSmall);
  if (ReadUInt16(aEntry, "order", lSmall)) lFormat->SetOrder(lSmall);
  if (TReader::ReadPrice(aEntry, "costs.sellingPrice", aUnits.Price, lNumber)) lFormat->SetSellingPrice(lNumber);
  if (TReader::ReadPrice(aEntry, "costs.storageCost", aUnits.Price, lNumber)) lFormat->SetStorageCost(lNumber);
  if (TKvInputJson::ReadCustomData(aEntry, "customData", lText)) lFormat->SetCustomData(lText);
  TKvInputJson::ReadAlgorithmData(aEntry, "piece", lFormat->GetId(), aUnits, *lFormat->GetAlgorithmData());
  int32_t lColor = 0;
  if (TReader::ReadColor(aEntry, "previewColor", lColor)) lFormat->SetPreviewColor(lColor);

  // The dimension check uses the surplus, the margin and the transformed size, so it can only run
  // once the keys above have been applied.
  CheckFormat(lFormat);
  return lFormat;
}
