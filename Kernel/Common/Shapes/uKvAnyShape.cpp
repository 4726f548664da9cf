#include "Shapes/uKvAnyShape.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "Json/uKvJsonReader.h"
#include "Json/uKvJsonText.h"
#include "Shapes/uKvPathDataHelper.h"
#include "uZrExceptions.h"
#include "uZrPathData.h"

namespace {

// The integer steps per kernel length at which the outline is grown or shrunk.
constexpr double InflateScale = 100.0;

// The largest magnitude of an outline coordinate, and of the outline's extent, in lengths once scaled: the piece's
// size is taken from the outline and must be a length.
constexpr double MaxCoordinate = 2147483647.0;

// The first coordinate of aPath that lies, scaled by aScale, beyond MaxCoordinate, or an extent beyond it: its
// message; empty when the outline fits.
std::string RangeFault(const TZrPathData& aPath, double aScale) {
  double lLow[2] = {0.0, 0.0}, lHigh[2] = {0.0, 0.0};
  for (std::size_t i = 0; i < aPath.Count(); ++i) {
    const TZrPointF lPoint = aPath[i].Point;
    const double lValues[2] = {lPoint.X, lPoint.Y};
    for (int lAxis = 0; lAxis < 2; ++lAxis) {
      const double lScaled = lValues[lAxis] * aScale;
      if (!(std::fabs(lScaled) <= MaxCoordinate))
        return fmt::format(
            "path: coordinate {:g} is out of range: scaled by {:g} it must lie within -{:.0f} and {:.0f}.",
            lValues[lAxis], aScale, MaxCoordinate, MaxCoordinate);
      lLow[lAxis] = i == 0 ? lScaled : std::min(lLow[lAxis], lScaled);
      lHigh[lAxis] = i == 0 ? lScaled : std::max(lHigh[lAxis], lScaled);
    }
  }
  for (int lAxis = 0; lAxis < 2; ++lAxis)
    if (lHigh[lAxis] - lLow[lAxis] > MaxCoordinate)
      return fmt::format("path: the outline is {:g} across in {}, scaled by {:g}: at most {:.0f} is supported.",
                         (lHigh[lAxis] - lLow[lAxis]) / aScale, lAxis == 0 ? "x" : "y", aScale, MaxCoordinate);
  return {};
}

[[noreturn]] void NoParameters() { throw Exception("AnyShape has no additional parameters!"); }
[[noreturn]] void NoEdges() { throw ENotImplemented("AnyShape edges not supported yet!"); }

}  // namespace

TKvAnyShape::TKvAnyShape(const IShape& aOther) { Assign(aOther); }

TKvAnyShape::TKvAnyShape(const std::string& aString, const TDefaultUnits& aDefUnits) { LoadOrFail(aString, aDefUnits); }

void TKvAnyShape::GetEdgeInfo(int32_t, std::string&, std::string&, bool&) const { NoEdges(); }
std::shared_ptr<IBand> TKvAnyShape::GetEdgeBand(int32_t) const { NoEdges(); }
void TKvAnyShape::SetEdgeBand(int32_t, const std::shared_ptr<IBand>&) { NoEdges(); }

void TKvAnyShape::GetParamInfo(int32_t, std::string&, std::string&, TShapeParamKind&, bool&) const { NoParameters(); }
int32_t TKvAnyShape::IndexOfParam(const std::string&) const { NoParameters(); }
int32_t TKvAnyShape::GetParam(int32_t) const { NoParameters(); }
void TKvAnyShape::SetParam(int32_t, int32_t) { NoParameters(); }

void TKvAnyShape::SetPath(const std::string& aPath) {
  if (aPath == thePath) return;
  thePath = aPath;
  DoChange();
}

void TKvAnyShape::Assign(const IShape& aOther) {
  TKvShape::Assign(aOther);
  if (const auto* lOther = dynamic_cast<const IAnyShape*>(&aOther)) SetPath(lOther->GetPath());
}

bool TKvAnyShape::IsSame(const std::shared_ptr<IShape>& aOther) const {
  if (!TKvShape::IsSame(aOther)) return false;
  const auto* lOther = dynamic_cast<const IAnyShape*>(aOther.get());
  return lOther != nullptr && lOther->GetPath() == thePath;
}

std::string TKvAnyShape::SaveToString(TLengthUnits, TAngleUnits) const {
  TKvJson lJson = TKvJson::object();
  lJson["format"] = "svg-path";
  lJson["path"] = thePath;
  return TKvJsonText::ToText(lJson);
}

bool TKvAnyShape::LoadFromString(const std::string& aString, TLengthUnits, TAngleUnits) {
  std::string lPathError;
  return Load(aString, lPathError);
}

void TKvAnyShape::LoadOrRaise(const std::string& aString, TLengthUnits, TAngleUnits) {
  std::string lPathError;
  if (Load(aString, lPathError)) return;
  if (!lPathError.empty()) throw EConvertError(lPathError);
  throw Exception("Failed to load shape from string!");
}

bool TKvAnyShape::Load(const std::string& aString, std::string& aPathError) {
  std::string lPath;
  try {
    const TKvJson lJson = TKvJsonText::Parse(aString);
    std::string lFormat;
    if (!TJsonSettingsReader::ReadSetting(lJson, "format", lFormat)) throw EConvertError("format: missing.");
    double lScale = 1.0;
    const TKvJson* lScaleValue = TJsonSettingsReader::ResolveJsonPath(lJson, "scale");
    if (lScaleValue != nullptr && !lScaleValue->is_null()) TJsonSettingsReader::ReadSetting(lJson, "scale", lScale);
    if (lFormat != "svg-path") throw Exception("Unknown any shape format!");
    if (!TJsonSettingsReader::ReadSetting(lJson, "path", lPath)) throw EConvertError("path: missing.");
    // Every outline is read once here, so that text the path reader refuses fails the load with its message
    // instead of every later use.
    TZrPathData lPathData;
    try {
      lPathData.SetData(lPath);
    } catch (const EConvertError& e) {
      aPathError = e.Message();
      return false;
    }
    aPathError = RangeFault(lPathData, lScale);
    if (!aPathError.empty()) return false;
    if (lScale != 1.0) {
      lPathData.Scale(lScale, lScale);
      lPath = lPathData.GetData();
    }
  } catch (const std::exception&) {
    return false;
  }
  // Stored only once the whole text has been read: a failed load leaves the outline as it was.
  thePath = std::move(lPath);
  return true;
}

std::string TKvAnyShape::GetNetPath(int32_t, int32_t, int32_t aSurplus, int32_t aMargin) {
  if (aSurplus == aMargin) return thePath;
  TZrPathData lPathData(thePath);
  InflatePath(lPathData, InflateScale, static_cast<float>(static_cast<double>(aSurplus) - aMargin));
  return lPathData.GetData();
}

std::string TKvAnyShape::GetGrossPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) {
  return GetNetPath(aLength, aWidth, aSurplus, aMargin);
}
