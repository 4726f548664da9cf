// The interface of a piece shape: its kind, its named parameters and edges (an edge may carry a band), its JSON
// text form and its outline as SVG path text, net (grown by surplus minus margin) or gross (net grown further by
// each edge's band thickness). Shapes are reference counted: a std::shared_ptr<IShape> keeps one alive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/uINotifyEvent.h"
#include "Base/uKvDefaultUnits.h"
#include "Base/uKvEnumInfo.h"
#include "Base/uKvObject.h"

class IBand;

// The shape kinds, stored in one byte; the JSON names are the aliases of uKvJsonCommon.
KV_DECLARE_ENUM(TShapeType, stNone, stRectangle, stLinear, stAny, stSlantRectangle, stL, stRightTriangle,
                stSlopeRectangle, stTrapezoid, stOctagon, stEllipse, stCircle, stHoop);

// What a parameter holds: a kernel length, an angle in tenths of a degree, a plain integer, or the ordinal of an
// enumeration that the JSON form writes by name.
enum TShapeParamKind : std::uint8_t { spkLength, spkAngle, spkInteger, spkEnum };

class IShape : public virtual IKvObject {
 public:
  virtual TShapeType GetShapeType() const = 0;

  // The compact JSON text of the parameters and of "veneers" (band id per edge name, null for none).
  virtual std::string SaveToString(TLengthUnits aLengthUnits, TAngleUnits aAngleUnits) const = 0;
  // Reads a text written by SaveToString or given in the input; false when it does not load (parameters set
  // before the failure keep their new values). Never raises for bad content.
  virtual bool LoadFromString(const std::string& aString, TLengthUnits aDefLengthUnits, TAngleUnits aDefAngleUnits) = 0;

  // Outlines of a piece of nominal size aLength x aWidth, in kernel lengths.
  virtual std::string GetNetPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) = 0;
  virtual std::string GetGrossPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) = 0;

  virtual int32_t GetEdgeCount() const = 0;
  virtual void GetEdgeInfo(int32_t aIndex, std::string& aName, std::string& aCaption, bool& aEnabled) const = 0;
  // An empty reference means the edge has no band. The setters fire OnChange when the band object changes.
  virtual std::shared_ptr<IBand> GetEdgeBandByIndex(int32_t aIndex) const = 0;
  virtual void SetEdgeBandByIndex(int32_t aIndex, const std::shared_ptr<IBand>& aBand) = 0;
  // An unknown name raises "Unknown shape edge!".
  virtual std::shared_ptr<IBand> GetEdgeBandByName(const std::string& aName) const = 0;
  virtual void SetEdgeBandByName(const std::string& aName, const std::shared_ptr<IBand>& aBand) = 0;

  virtual int32_t GetParamCount() const = 0;
  virtual void GetParamInfo(int32_t aIndex, std::string& aName, std::string& aCaption, TShapeParamKind& aKind,
                            bool& aEnabled) const = 0;
  // The setters fire OnChange when the value changes.
  virtual int32_t GetParamByIndex(int32_t aIndex) const = 0;
  virtual void SetParamByIndex(int32_t aIndex, int32_t aValue) = 0;
  // An unknown name raises "Unknown shape parameter!".
  virtual int32_t GetParamByName(const std::string& aName) const = 0;
  virtual void SetParamByName(const std::string& aName, int32_t aValue) = 0;

  // Same kind, same parameter values and the same band objects on every edge; false for an empty aOther.
  virtual bool IsSame(const std::shared_ptr<IShape>& aOther) const = 0;

  virtual INotifyEvent& GetOnChange() = 0;
};
