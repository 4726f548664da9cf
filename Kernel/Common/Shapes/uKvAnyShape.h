// The shape of a free outline: SVG path text stored as given, grown or shrunk by surplus and margin through the
// path-data class. No parameters, no edges.
#pragma once

#include <memory>
#include <string>

#include "Interfaces/Objects/uIAnyShape.h"
#include "Shapes/uKvShape.h"

class TKvAnyShape final : public TKvShape, public IAnyShape {
 public:
  TKvAnyShape() = default;
  explicit TKvAnyShape(const IShape& aOther);
  TKvAnyShape(const std::string& aString, const TDefaultUnits& aDefUnits);

  TShapeType GetShapeType() const override { return stAny; }
  int32_t GetEdgeCount() const override { return 0; }
  int32_t GetParamCount() const override { return 0; }
  // Edge operations raise ENotImplemented "AnyShape edges not supported yet!", parameter operations (by-name
  // ones included) "AnyShape has no additional parameters!".
  void GetEdgeInfo(int32_t aIndex, std::string& aName, std::string& aCaption, bool& aEnabled) const override;
  void GetParamInfo(int32_t aIndex, std::string& aName, std::string& aCaption, TShapeParamKind& aKind,
                    bool& aEnabled) const override;

  std::string GetPath() const override { return thePath; }
  void SetPath(const std::string& aPath) override;

  // The kind check of every shape, then the path of aOther.
  void Assign(const IShape& aOther) override;
  // The comparison of every shape, and the path texts equal character for character.
  bool IsSame(const std::shared_ptr<IShape>& aOther) const override;

  // {"format":"svg-path","path":<text>}; the units are not used.
  std::string SaveToString(TLengthUnits aLengthUnits, TAngleUnits aAngleUnits) const override;
  // Needs "format" = "svg-path" ("Unknown any shape format!" otherwise, giving false) and "path"; an optional
  // "scale" other than 1 scales the path, which then comes in the path-data class's text form. The path is
  // stored without change event. The units are not used. Path text that the path-data class cannot read fails the
  // load too.
  bool LoadFromString(const std::string& aString, TLengthUnits aDefLengthUnits, TAngleUnits aDefAngleUnits) override;
  // As LoadFromString; path text that does not read raises the path reader's EConvertError ("Invalid path data at
  // position 5: number expected."), any other failure "Failed to load shape from string!".
  void LoadOrRaise(const std::string& aString, TLengthUnits aDefLengthUnits, TAngleUnits aDefAngleUnits) override;

  // The stored text when surplus and margin are equal; otherwise the outline grown by surplus - margin, in the
  // path-data class's text form. Length and width are not used.
  std::string GetNetPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) override;
  // The net outline.
  std::string GetGrossPath(int32_t aLength, int32_t aWidth, int32_t aSurplus, int32_t aMargin) override;

 protected:
  int32_t IndexOfEdge(const std::string&) const override { return -1; }
  int32_t IndexOfParam(const std::string& aName) const override;
  std::shared_ptr<IBand> GetEdgeBand(int32_t aIndex) const override;
  void SetEdgeBand(int32_t aIndex, const std::shared_ptr<IBand>& aBand) override;
  int32_t GetParam(int32_t aIndex) const override;
  void SetParam(int32_t aIndex, int32_t aValue) override;

 private:
  // The load of LoadFromString; aPathError receives the path reader's message when the path text is at fault.
  bool Load(const std::string& aString, std::string& aPathError);

  std::string thePath;
};
