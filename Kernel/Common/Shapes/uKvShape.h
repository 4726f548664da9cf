// Piece shapes: the base class every concrete shape derives from (by-name access, change-detecting setters,
// Assign, IsSame, the JSON text form), the base of the round shapes, the class table by shape kind and CopyShape.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "Base/uKvDefaultUnits.h"
#include "Base/uNotifyEvent.h"
#include "Interfaces/Objects/uIShape.h"
#include "Json/uKvJsonText.h"

// The base of every shape. A concrete shape stores its parameters and its edge bands (an empty reference means
// no band) and provides the protected storage operations and the outlines; the base turns them into the
// interface's checked, change-detecting operations.
//
// Constructors of a concrete shape TX (the class table builds on them):
//   TX()                                              the shape with its defaults;
//   explicit TX(const IShape& aOther)                 a copy: calls Assign(aOther) in its body;
//   TX(const std::string& aString, const TDefaultUnits& aDefUnits)
//                                                     from JSON text: calls LoadOrFail(aString, aDefUnits) in its
//                                                     body.
// Assign and LoadFromString are virtual, so a base constructor cannot call them for the concrete shape.
// IShape is a virtual base, so that a shape can also offer an interface derived from IShape (ILinearShape,
// IAnyShape) with one IShape in it; such interfaces derive from IShape virtually too.
class TKvShape : public virtual IShape {
 public:
  ~TKvShape() override = default;
  TKvShape& operator=(const TKvShape&) = delete;

  // Takes over every parameter of aOther, then every edge band (bands are shared), through the change-detecting
  // setters: each changed value fires OnChange once. Another kind raises "Shapes not compatible!" before
  // anything changes.
  virtual void Assign(const IShape& aOther);

  // Same kind, same values of the own parameters, the same band objects on the own edges.
  bool IsSame(const std::shared_ptr<IShape>& aOther) const override;
  // Every parameter under its name (lengths in aLengthUnits, angles in aAngleUnits, enumerations by name) and
  // "veneers" with the band id per edge name, null for an edge without band; compact text.
  std::string SaveToString(TLengthUnits aLengthUnits, TAngleUnits aAngleUnits) const override;
  // Reads the parameters (an absent key gives 0) and, when "veneers" is an object, the band of every edge: an
  // integer id is looked up in the band repository of the kernel data module (an id no band has gives no
  // band), an absent or null id gives no band. False for a text that is not a JSON object or for any error on
  // the way (values set before it keep their new values).
  bool LoadFromString(const std::string& aString, TLengthUnits aDefLengthUnits, TAngleUnits aDefAngleUnits) override;

  // For a shape with edges an index outside 0 .. GetEdgeCount() - 1 raises EArgumentOutOfRangeException; a
  // shape without edges answers with its own message.
  std::shared_ptr<IBand> GetEdgeBandByIndex(int32_t aIndex) const final;
  void SetEdgeBandByIndex(int32_t aIndex, const std::shared_ptr<IBand>& aBand) final;
  std::shared_ptr<IBand> GetEdgeBandByName(const std::string& aName) const final;
  void SetEdgeBandByName(const std::string& aName, const std::shared_ptr<IBand>& aBand) final;

  int32_t GetParamByIndex(int32_t aIndex) const final;
  void SetParamByIndex(int32_t aIndex, int32_t aValue) final;
  int32_t GetParamByName(const std::string& aName) const final;
  void SetParamByName(const std::string& aName, int32_t aValue) final;

  INotifyEvent& GetOnChange() final { return theOnChange; }

 protected:
  TKvShape() = default;
  // A copy of a concrete shape by its own class copies its fields (bands shared) and gets a new change event
  // without subscribers, as a copy through Assign would.
  TKvShape(const TKvShape&) : IShape() {}

  // The edge index of the name (exact comparison), or -1.
  virtual int32_t IndexOfEdge(const std::string& aName) const = 0;
  // The parameter index of the name (exact comparison), or -1.
  virtual int32_t IndexOfParam(const std::string& aName) const = 0;
  // The stored band of the edge; the index lies in 0 .. GetEdgeCount() - 1.
  virtual std::shared_ptr<IBand> GetEdgeBand(int32_t aIndex) const = 0;
  // Stores the band, without check or event.
  virtual void SetEdgeBand(int32_t aIndex, const std::shared_ptr<IBand>& aBand) = 0;
  // The stored value of the parameter.
  virtual int32_t GetParam(int32_t aIndex) const = 0;
  // Stores the value after the shape's own validation (which raises the shape's message), without event.
  virtual void SetParam(int32_t aIndex, int32_t aValue) = 0;

  // Writes an enumeration parameter under aKey; the base raises ENotImplemented
  // "Override SaveEnumToJson() to use enums!".
  virtual void SaveEnumToJson(TKvJson& aJson, int32_t aIndex, int32_t aValue, const std::string& aKey) const;
  // Reads an enumeration parameter under aKey into aValue (left as it is when absent); the base raises
  // ENotImplemented "Override LoadEnumFromJson() to use enums!".
  virtual void LoadEnumFromJson(const TKvJson& aJson, int32_t aIndex, int32_t& aValue, const std::string& aKey);

  // LoadOrRaise with the Length and Angle members of aDefUnits. For the constructors from text.
  void LoadOrFail(const std::string& aString, const TDefaultUnits& aDefUnits);
  // LoadFromString; a false result raises "Failed to load shape from string!". A shape whose load can fail for a
  // reason worth telling raises that reason instead.
  virtual void LoadOrRaise(const std::string& aString, TLengthUnits aDefLengthUnits, TAngleUnits aDefAngleUnits);

  // Fires OnChange with the shape as sender.
  void DoChange();

 private:
  TNotifyEvent theOnChange;
};

// The base of the round shapes (circle, ring): the edges "outerVeneerId" (caption "O") and "innerVeneerId"
// ("I") and one parameter, whose name, caption and kind the concrete shape gives.
class TKvRoundShape : public TKvShape {
 public:
  int32_t GetEdgeCount() const override { return 2; }
  int32_t GetParamCount() const override { return 1; }
  // An index outside 0 .. 1 raises EArgumentOutOfRangeException "Unknown edge index!".
  void GetEdgeInfo(int32_t aIndex, std::string& aName, std::string& aCaption, bool& aEnabled) const override;
  // An index other than 0 raises EArgumentOutOfRangeException "Unknown parameter index!".
  void GetParamInfo(int32_t aIndex, std::string& aName, std::string& aCaption, TShapeParamKind& aKind,
                    bool& aEnabled) const override;

 protected:
  TKvRoundShape(const char* aParamName, const char* aParamCaption, TShapeParamKind aParamKind)
      : theParamName(aParamName), theParamCaption(aParamCaption), theParamKind(aParamKind) {}
  TKvRoundShape(const TKvRoundShape&) = default;

  int32_t IndexOfEdge(const std::string& aName) const override;
  int32_t IndexOfParam(const std::string& aName) const override;
  std::shared_ptr<IBand> GetEdgeBand(int32_t aIndex) const override;
  void SetEdgeBand(int32_t aIndex, const std::shared_ptr<IBand>& aBand) override;

  // Raises "Unknown parameter index!" for an index other than 0.
  static void CheckParamIndex(int32_t aIndex);
  // The band thickness of the edge (0 outer, 1 inner), 0 without band.
  double Thickness(int32_t aEdge) const;

 private:
  const char* theParamName;
  const char* theParamCaption;
  TShapeParamKind theParamKind;
  std::array<std::shared_ptr<IBand>, 2> theEdgeBands;
};

// Outline text of the round shapes: aTemplate with every "%f" replaced by the next value with two decimals,
// independent of the locale; a value that rounds to 0 is written without sign.
std::string KvFillPath(std::string_view aTemplate, std::initializer_list<double> aValues);

// The operations of one concrete shape class: what the class table offers per kind.
struct TKvShapeClass {
  std::shared_ptr<IShape> (*Create)();
  // Raises "Failed to load shape from string!" for a text that does not load.
  std::shared_ptr<IShape> (*CreateFromString)(const std::string& aString, const TDefaultUnits& aDefUnits);
  std::shared_ptr<IShape> (*Copy)(const IShape& aOther);
};

// The class entry of a concrete shape T (constructors as listed at TKvShape).
template <typename T>
inline constexpr TKvShapeClass KvShapeClassOf{
    []() -> std::shared_ptr<IShape> { return std::make_shared<T>(); },
    [](const std::string& aString, const TDefaultUnits& aDefUnits) -> std::shared_ptr<IShape> {
      return std::make_shared<T>(aString, aDefUnits);
    },
    [](const IShape& aOther) -> std::shared_ptr<IShape> { return std::make_shared<T>(aOther); },
};

// The class of every shape kind, indexed by TShapeType; nullptr for stNone.
extern const std::array<const TKvShapeClass*, EnumCount<TShapeType>()> ShapeClasses;

// A new, independent shape of the same class with the same parameters and edge bands (the bands shared);
// nullptr for an empty aShape or a kind without class.
std::shared_ptr<IShape> CopyShape(const std::shared_ptr<IShape>& aShape);
