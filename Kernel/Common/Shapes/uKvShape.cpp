#include "Shapes/uKvShape.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "Interfaces/Lists/uIBands.h"
#include "Interfaces/Objects/uIBand.h"
#include "Interfaces/uIKvProjectData.h"
#include "Json/uKvJsonReader.h"
#include "Json/uKvJsonWriter.h"
#include "uZrExceptions.h"

#include "Shapes/uKvAnyShape.h"
#include "Shapes/uKvCircleShape.h"
#include "Shapes/uKvEllipseShape.h"
#include "Shapes/uKvLShape.h"
#include "Shapes/uKvOctagonShape.h"
#include "Shapes/uKvRectangleShape.h"
#include "Shapes/uKvRightTriangleShape.h"
#include "Shapes/uKvRingShape.h"
#include "Shapes/uKvSlantRectangleShape.h"
#include "Shapes/uKvSlopeRectangleShape.h"
#include "Shapes/uKvTrapezoidShape.h"

namespace {

// Tenths of a degree from radians, to the nearest (ties to even); a value outside 32 bits raises ERangeError.
int32_t RadiansToTenths(double aRadians) {
  const double lTenths = std::nearbyint(aRadians * 180.0 / std::numbers::pi / 0.1);
  if (!(lTenths >= std::numeric_limits<int32_t>::min() && lTenths <= std::numeric_limits<int32_t>::max()))
    throw ERangeError("Angle out of range!");
  return static_cast<int32_t>(lTenths);
}

// The band with the id among the bands of the process's kernel data module; nullptr when no band has it.
std::shared_ptr<IBand> BandById(int64_t aId) {
  const IKvProjectData* lData = KvProjectData();
  if (lData == nullptr || !lData->Bands()) return nullptr;
  return lData->Bands()->GetById(aId);
}

// Shapes with edges get their index checked here; a shape without edges answers with its own message.
void CheckEdgeIndex(int32_t aIndex, int32_t aCount) {
  if (aCount > 0 && (aIndex < 0 || aIndex >= aCount))
    throw EArgumentOutOfRangeException(fmt::format("Edge index out of bounds ({})", aIndex));
}

}  // namespace

// ---- By-index and by-name access -------------------------------------------------------------------------------

std::shared_ptr<IBand> TKvShape::GetEdgeBandByIndex(int32_t aIndex) const {
  CheckEdgeIndex(aIndex, GetEdgeCount());
  return GetEdgeBand(aIndex);
}

void TKvShape::SetEdgeBandByIndex(int32_t aIndex, const std::shared_ptr<IBand>& aBand) {
  if (GetEdgeBandByIndex(aIndex) == aBand) return;
  SetEdgeBand(aIndex, aBand);
  DoChange();
}

std::shared_ptr<IBand> TKvShape::GetEdgeBandByName(const std::string& aName) const {
  const int32_t lIndex = IndexOfEdge(aName);
  if (lIndex < 0) throw Exception("Unknown shape edge!");
  return GetEdgeBandByIndex(lIndex);
}

void TKvShape::SetEdgeBandByName(const std::string& aName, const std::shared_ptr<IBand>& aBand) {
  const int32_t lIndex = IndexOfEdge(aName);
  if (lIndex < 0) throw Exception("Unknown shape edge!");
  SetEdgeBandByIndex(lIndex, aBand);
}

int32_t TKvShape::GetParamByIndex(int32_t aIndex) const { return GetParam(aIndex); }

void TKvShape::SetParamByIndex(int32_t aIndex, int32_t aValue) {
  if (GetParamByIndex(aIndex) == aValue) return;
  SetParam(aIndex, aValue);
  DoChange();
}

int32_t TKvShape::GetParamByName(const std::string& aName) const {
  const int32_t lIndex = IndexOfParam(aName);
  if (lIndex < 0) throw Exception("Unknown shape parameter!");
  return GetParamByIndex(lIndex);
}

void TKvShape::SetParamByName(const std::string& aName, int32_t aValue) {
  const int32_t lIndex = IndexOfParam(aName);
  if (lIndex < 0) throw Exception("Unknown shape parameter!");
  SetParamByIndex(lIndex, aValue);
}

void TKvShape::DoChange() { theOnChange.Invoke(static_cast<IKvObject*>(this)); }

// ---- Assign and comparison -------------------------------------------------------------------------------------

void TKvShape::Assign(const IShape& aOther) {
  if (aOther.GetShapeType() != GetShapeType()) throw Exception("Shapes not compatible!");
  for (int32_t i = 0; i < GetParamCount(); ++i) SetParamByIndex(i, aOther.GetParamByIndex(i));
  for (int32_t i = 0; i < GetEdgeCount(); ++i) SetEdgeBandByIndex(i, aOther.GetEdgeBandByIndex(i));
}

bool TKvShape::IsSame(const std::shared_ptr<IShape>& aOther) const {
  if (!aOther || aOther->GetShapeType() != GetShapeType()) return false;
  for (int32_t i = 0; i < GetParamCount(); ++i)
    if (GetParamByIndex(i) != aOther->GetParamByIndex(i)) return false;
  for (int32_t i = 0; i < GetEdgeCount(); ++i)
    if (GetEdgeBandByIndex(i) != aOther->GetEdgeBandByIndex(i)) return false;
  return true;
}

// ---- JSON text -------------------------------------------------------------------------------------------------

void TKvShape::SaveEnumToJson(TKvJson&, int32_t, int32_t, const std::string&) const {
  throw ENotImplemented("Override SaveEnumToJson() to use enums!");
}

void TKvShape::LoadEnumFromJson(const TKvJson&, int32_t, int32_t&, const std::string&) {
  throw ENotImplemented("Override LoadEnumFromJson() to use enums!");
}

std::string TKvShape::SaveToString(TLengthUnits aLengthUnits, TAngleUnits aAngleUnits) const {
  TKvJson lJson = TKvJson::object();
  std::string lName, lCaption;
  TShapeParamKind lKind = spkLength;
  bool lEnabled = false;
  for (int32_t i = 0; i < GetParamCount(); ++i) {
    GetParamInfo(i, lName, lCaption, lKind, lEnabled);
    const int32_t lValue = GetParamByIndex(i);
    switch (lKind) {
      case spkLength: TJsonSettingsWriter::AddLength(lJson, lName, lValue, aLengthUnits); break;
      case spkAngle:
        TJsonSettingsWriter::AddAngle(lJson, lName, lValue * 0.1 * std::numbers::pi / 180.0, aAngleUnits);
        break;
      case spkInteger: TJsonSettingsWriter::AddSetting(lJson, lName, lValue); break;
      case spkEnum: SaveEnumToJson(lJson, i, lValue, lName); break;
      default: throw Exception("Unknown shape parameter type!");
    }
  }
  TKvJson lVeneers = TKvJson::object();
  for (int32_t i = 0; i < GetEdgeCount(); ++i) {
    GetEdgeInfo(i, lName, lCaption, lEnabled);
    const std::shared_ptr<IBand> lBand = GetEdgeBandByIndex(i);
    lVeneers[lName] = lBand ? TKvJson(lBand->GetId()) : TKvJson(nullptr);
  }
  lJson["veneers"] = std::move(lVeneers);
  return TKvJsonText::ToText(lJson);
}

bool TKvShape::LoadFromString(const std::string& aString, TLengthUnits aDefLengthUnits, TAngleUnits aDefAngleUnits) {
  TKvJson lJson;
  try {
    lJson = TKvJsonText::Parse(aString);
  } catch (const Exception&) {
    return false;
  }
  if (!lJson.is_object()) return false;
  try {
    std::string lName, lCaption;
    TShapeParamKind lKind = spkLength;
    bool lEnabled = false;
    for (int32_t i = 0; i < GetParamCount(); ++i) {
      GetParamInfo(i, lName, lCaption, lKind, lEnabled);
      int32_t lValue = 0;
      switch (lKind) {
        case spkLength: TJsonSettingsReader::ReadLength(lJson, lName, aDefLengthUnits, lValue); break;
        case spkAngle: {
          double lRadians = 0.0;
          if (TJsonSettingsReader::ReadAngle(lJson, lName, aDefAngleUnits, lRadians))
            lValue = RadiansToTenths(lRadians);
          break;
        }
        case spkInteger: TJsonSettingsReader::ReadSetting(lJson, lName, lValue); break;
        case spkEnum: LoadEnumFromJson(lJson, i, lValue, lName); break;
        default: throw Exception("Unknown shape parameter type!");
      }
      SetParamByIndex(i, lValue);
    }
    const auto lVeneers = lJson.find("veneers");
    if (lVeneers != lJson.end() && lVeneers->is_object()) {
      for (int32_t i = 0; i < GetEdgeCount(); ++i) {
        GetEdgeInfo(i, lName, lCaption, lEnabled);
        // An absent or null id is an edge without band, as SaveToString writes it.
        std::shared_ptr<IBand> lBand;
        const auto lId = lVeneers->find(lName);
        if (lId != lVeneers->end() && !lId->is_null()) {
          if (!lId->is_number_integer() ||
              (lId->is_number_unsigned() &&
               lId->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())))
            throw EConvertError(fmt::format("veneers.{}: expected a band id.", lName));
          lBand = BandById(lId->get<int64_t>());
        }
        SetEdgeBandByIndex(i, lBand);
      }
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void TKvShape::LoadOrFail(const std::string& aString, const TDefaultUnits& aDefUnits) {
  LoadOrRaise(aString, aDefUnits.Length, aDefUnits.Angle);
}

void TKvShape::LoadOrRaise(const std::string& aString, TLengthUnits aDefLengthUnits, TAngleUnits aDefAngleUnits) {
  if (!LoadFromString(aString, aDefLengthUnits, aDefAngleUnits)) throw Exception("Failed to load shape from string!");
}

// ---- Class table -----------------------------------------------------------------------------------------------

// ---- Round shapes ----

namespace {

constexpr const char* cRoundEdgeNames[] = {"outerVeneerId", "innerVeneerId"};
constexpr const char* cRoundEdgeCaptions[] = {"O", "I"};

void CheckRoundEdgeIndex(int32_t aIndex) {
  if (aIndex < 0 || aIndex > 1) throw EArgumentOutOfRangeException("Unknown edge index!");
}

}  // namespace

void TKvRoundShape::CheckParamIndex(int32_t aIndex) {
  if (aIndex != 0) throw EArgumentOutOfRangeException("Unknown parameter index!");
}

void TKvRoundShape::GetEdgeInfo(int32_t aIndex, std::string& aName, std::string& aCaption, bool& aEnabled) const {
  CheckRoundEdgeIndex(aIndex);
  aName = cRoundEdgeNames[aIndex];
  aCaption = cRoundEdgeCaptions[aIndex];
  aEnabled = true;
}

void TKvRoundShape::GetParamInfo(int32_t aIndex, std::string& aName, std::string& aCaption, TShapeParamKind& aKind,
                                 bool& aEnabled) const {
  CheckParamIndex(aIndex);
  aName = theParamName;
  aCaption = theParamCaption;
  aKind = theParamKind;
  aEnabled = true;
}

int32_t TKvRoundShape::IndexOfEdge(const std::string& aName) const {
  for (int32_t lIndex = 0; lIndex < 2; ++lIndex)
    if (aName == cRoundEdgeNames[lIndex]) return lIndex;
  return -1;
}

int32_t TKvRoundShape::IndexOfParam(const std::string& aName) const { return aName == theParamName ? 0 : -1; }

std::shared_ptr<IBand> TKvRoundShape::GetEdgeBand(int32_t aIndex) const {
  CheckRoundEdgeIndex(aIndex);
  return theEdgeBands[aIndex];
}

void TKvRoundShape::SetEdgeBand(int32_t aIndex, const std::shared_ptr<IBand>& aBand) {
  CheckRoundEdgeIndex(aIndex);
  theEdgeBands[aIndex] = aBand;
}

double TKvRoundShape::Thickness(int32_t aEdge) const {
  return theEdgeBands[aEdge] ? static_cast<double>(theEdgeBands[aEdge]->GetThickness()) : 0.0;
}

std::string KvFillPath(std::string_view aTemplate, std::initializer_list<double> aValues) {
  std::string lText;
  const double* lValue = aValues.begin();
  for (std::size_t lPos = 0; lPos < aTemplate.size();) {
    if (aTemplate.compare(lPos, 2, "%f") == 0) {
      const std::size_t lStart = lText.size();
      fmt::format_to(std::back_inserter(lText), "{:.2f}", *lValue++);
      if (lText[lStart] == '-' && lText.find_first_not_of("0.", lStart + 1) == std::string::npos)
        lText.erase(lStart, 1);
      lPos += 2;
    } else {
      lText += aTemplate[lPos++];
    }
  }
  return lText;
}

// ---- Class table ----

const std::array<const TKvShapeClass*, EnumCount<TShapeType>()> ShapeClasses = {
    nullptr,                                  // stNone
    &KvShapeClassOf<TKvRectangleShape>,       // stRectangle
    &KvShapeClassOf<TKvAngledLinearShape>,    // stLinear
    &KvShapeClassOf<TKvAnyShape>,             // stAny
    &KvShapeClassOf<TKvSlantRectangleShape>,  // stSlantRectangle
    &KvShapeClassOf<TKvLShape>,               // stL
    &KvShapeClassOf<TKvRightTriangleShape>,   // stRightTriangle
    &KvShapeClassOf<TKvSlopeRectangleShape>,  // stSlopeRectangle
    &KvShapeClassOf<TKvTrapezoidShape>,       // stTrapezoid
    &KvShapeClassOf<TKvOctagonShape>,         // stOctagon
    &KvShapeClassOf<TKvEllipseShape>,         // stEllipse
    &KvShapeClassOf<TKvCircleShape>,          // stCircle
    &KvShapeClassOf<TKvRingShape>,            // stHoop
};

std::shared_ptr<IShape> CopyShape(const std::shared_ptr<IShape>& aShape) {
  if (!aShape) return nullptr;
  const auto lKind = static_cast<std::size_t>(aShape->GetShapeType());
  if (lKind >= ShapeClasses.size() || ShapeClasses[lKind] == nullptr) return nullptr;
  return ShapeClasses[lKind]->Copy(*aShape);
}
