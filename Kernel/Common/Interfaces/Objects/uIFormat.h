// A format: one piece type to be cut, with its size, quantity, material, optional shape, edge bands, grain and
// rotation rules, priority, prices and per-algorithm data, and the values derived from them that the algorithms
// work with (cutting size and area, effective priority, outline text).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/uICommon.h"
#include "Base/uINotifyEvent.h"
#include "Base/uKvObject.h"
#include "Interfaces/Events/uIIdChangeEvent.h"

class IProject;
class IMaterial;
class IShape;
class IBanding;
class IKvAlgorithmData;

// A set of TOrnament as a bit mask, bit n for ordinal n (the form the settings reader gives sets in).
using TOrnaments = std::uint8_t;

constexpr TOrnaments OrnamentBit(TOrnament aOrnament) { return static_cast<TOrnaments>(1u << aOrnament); }
inline constexpr TOrnaments AllOrnaments = OrnamentBit(oNone) | OrnamentBit(oByWidth) | OrnamentBit(oByLength);

// The named priorities of a piece; 0 lets the project decide, any other value stands for itself.
inline constexpr std::int32_t FormatPriorityAuto = 0;
inline constexpr std::int32_t FormatPriorityNormal = 1;
inline constexpr std::int32_t FormatPriorityHigh = 10;
inline constexpr std::int32_t FormatPriorityCritical = 100;

// Lengths in hundredths of a millimetre, angles of the format in tenths of a degree. Setters of an equal value do
// nothing (texts exactly, doubles by value); a change runs the change step: the project is told FormatChanged and
// OnChange fires (both held back to the outermost EndUpdate while the update lock is held). A changed id fires
// OnIdChange only. Value ranges are the loader's business.
//
// The cutting size, area and outline texts are computed on first use and kept until a change; they may be read
// from several threads at once while nobody changes the format.
class IFormat : public virtual IKvObject {
 public:
  // A changed id tells the project FormatIdChanged, then fires OnIdChange (format, new id, old id).
  virtual std::int64_t GetId() const = 0;
  virtual void SetId(std::int64_t aValue) = 0;
  // The project keeps statistics over its formats: setting another project tells the old one FormatRemoved and
  // the new one FormatAdded.
  virtual std::shared_ptr<IProject> GetProject() const = 0;
  virtual void SetProject(const std::shared_ptr<IProject>& aValue) = 0;
  virtual std::uint32_t GetLength() const = 0;
  virtual void SetLength(std::uint32_t aValue) = 0;
  // For a linear material (mk1D) the material's width; else the own width.
  virtual std::uint32_t GetWidth() const = 0;
  virtual void SetWidth(std::uint32_t aValue) = 0;
  virtual std::uint32_t GetQuantity() const = 0;
  virtual void SetQuantity(std::uint32_t aValue) = 0;
  virtual std::uint32_t GetProcessedQuantity() const = 0;
  virtual void SetProcessedQuantity(std::uint32_t aValue) = 0;
  // The grain directions the piece may take; for a linear material exactly {oByLength}.
  virtual TOrnaments GetOrnament() const = 0;
  virtual void SetOrnament(TOrnaments aValue) = 0;
  virtual std::string GetIdentifier() const = 0;
  virtual void SetIdentifier(const std::string& aValue) = 0;
  virtual std::string GetDescription() const = 0;
  virtual void SetDescription(const std::string& aValue) = 0;
  // The piece outline, or nullptr for a plain rectangle. An "any" shape gives the format its bounds as length
  // (and, on sheet material, width); a rectangle shape and the banding share their edge bands. Removing the
  // shape resets rotation and mirror.
  virtual std::shared_ptr<IShape> GetShape() const = 0;
  virtual void SetShape(const std::shared_ptr<IShape>& aValue) = 0;
  // 1800 for a linear material; the own step when the material's device can cut any shapes, else 900; the own
  // step without a material.
  virtual std::uint16_t GetRotationStep() const = 0;
  virtual void SetRotationStep(std::uint16_t aValue) = 0;
  // Rotation and mirror of the shape; ignored (left 0 and false) without a shape.
  virtual std::uint16_t GetRotation() const = 0;
  virtual void SetRotation(std::uint16_t aValue) = 0;
  virtual bool GetMirror() const = 0;
  virtual void SetMirror(bool aValue) = 0;
  // Shared with the material repository; a change of the material is a change of the format.
  virtual std::shared_ptr<IMaterial> GetMaterial() const = 0;
  virtual void SetMaterial(const std::shared_ptr<IMaterial>& aValue) = 0;
  // Allowance added on every side. Ignored while the material's surplus is not editable; reading it then adopts
  // the material's surplus first (which runs the change step when it differs).
  virtual std::uint32_t GetSurplus() const = 0;
  virtual void SetSurplus(std::uint32_t aValue) = 0;
  // Amount taken off every side; the same rules with the material's margin.
  virtual std::uint32_t GetMargin() const = 0;
  virtual void SetMargin(std::uint32_t aValue) = 0;
  // The four edge bands; owned, a change of it is a change of the format.
  virtual std::shared_ptr<IBanding> GetBanding() const = 0;
  // Not implemented: raises ENotImplemented "TFormat.GetGrinds() not implemented!".
  virtual void GetGrinds() const = 0;
  // The own colour when the material is colourable, else empty.
  virtual std::string GetColor() const = 0;
  virtual void SetColor(const std::string& aValue) = 0;
  // FormatPriorityAuto (0) lets the project decide.
  virtual std::int32_t GetPriority() const = 0;
  virtual void SetPriority(std::int32_t aValue) = 0;
  // -1.0 means not given.
  virtual double GetWeight() const = 0;
  virtual void SetWeight(double aValue) = 0;
  virtual double GetWeightModifier() const = 0;
  virtual void SetWeightModifier(double aValue) = 0;
  virtual std::uint16_t GetGroup() const = 0;
  virtual void SetGroup(std::uint16_t aValue) = 0;
  virtual std::uint16_t GetOrder() const = 0;
  virtual void SetOrder(std::uint16_t aValue) = 0;
  virtual double GetSellingPrice() const = 0;
  virtual void SetSellingPrice(double aValue) = 0;
  virtual double GetStorageCost() const = 0;
  virtual void SetStorageCost(double aValue) = 0;
  // The client's customData as JSON text, passed through.
  virtual std::string GetCustomData() const = 0;
  virtual void SetCustomData(const std::string& aValue) = 0;
  // Owned; a change of it is a change of the format.
  virtual std::shared_ptr<IKvAlgorithmData> GetAlgorithmData() const = 0;
  // The own priority, or for 0 the project's (normal 1, high 10, critical 100), as of the last
  // UpdateEffectivePriority.
  virtual std::int32_t GetEffectivePriority() const = 0;
  // Quantity minus processed quantity; 0 when more pieces were produced than wanted.
  virtual std::uint32_t GetRemainingQuantity() const = 0;
  // The surplus and margin in effect: 0 on a linear material, else the own values (adopting the material's
  // when it is not editable, as the getters above).
  virtual std::uint32_t GetTotalSurplus() const = 0;
  virtual std::uint32_t GetTotalMargin() const = 0;
  // The cutting size: the bounds of the rotated net or gross outline with a shape, else the (net or gross) size
  // grown by twice the total surplus minus twice the total margin. Raises "Unknown cutting dimensions!" for a
  // material whose cutting dimensions are neither net nor gross.
  virtual std::int32_t GetTotalLength() const = 0;
  virtual std::int32_t GetTotalWidth() const = 0;
  // The cutting area: the area of the outline with totals with a shape, else TotalLength x TotalWidth.
  virtual std::int64_t GetTotalField() const = 0;
  // The length plus the west and east band thicknesses on a bandable sheet material.
  virtual std::uint32_t GetGrossLength() const = 0;
  // Width plus the north and south band thicknesses on the same condition.
  virtual std::uint32_t GetGrossWidth() const = 0;
  // The outline as SVG path text, turned by aRotation (radians) about the origin and, with aMirror, mirrored by
  // (-1, 1); with aWithTotals grown by the total surplus minus the total margin; with aNormalize moved so that
  // its bounds start at the origin; on a linear material moved so that a corner lies on the origin. Kept per
  // argument combination until a change. Without a material the format counts as on sheet material with net
  // cutting dimensions (so do the cutting size and the adoption of an "any" shape's bounds). A rotation that is
  // not finite (or beyond 2^59 millionths of a radian) raises EArgumentOutOfRangeException "aRotation".
  virtual std::string GetShapePath(double aRotation, bool aMirror, bool aWithTotals, bool aNormalize) const = 0;

  // Takes over aOther's settings through the setters inside one update lock (at most one OnChange), with a copy
  // of its shape, its bands and aProject as project; never the id, the processed quantity or the identifier.
  virtual void Assign(const IFormat& aOther, const std::shared_ptr<IProject>& aProject) = 0;
  virtual INotifyEvent& GetOnChange() = 0;
  virtual IIdChangeEvent& GetOnIdChange() = 0;
  // Recomputes the effective priority; with aNotify a change of it runs the change step. Raises "Unexpected
  // project priority!" when the project's priority in effect is not normal, high or critical.
  virtual void UpdateEffectivePriority(bool aNotify) = 0;
  virtual void BeginUpdate() = 0;
  // Fails with "Something is very wrong!" without a matching BeginUpdate.
  virtual void EndUpdate() = 0;
  // Preview colour: 0xRRGGBB, -1 none, -2 random.
  virtual std::int32_t GetPreviewColor() const = 0;
  virtual void SetPreviewColor(std::int32_t aValue) = 0;
};
