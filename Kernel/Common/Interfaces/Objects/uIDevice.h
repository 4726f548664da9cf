// The cutting machine for which a material is optimised: its abilities, limits, trimming habits, costs, and free
// data for the client and for the algorithms. Lengths in hundredths of a millimetre; costs in the input's money.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Base/uICommon.h"
#include "Base/uINotifyEvent.h"
#include "Base/uKvObject.h"
#include "Interfaces/Events/uIIdChangeEvent.h"
#include "Interfaces/Objects/uIRectangle.h"

class IKvAlgorithmData;

// A set of TMirror as a bit mask, bit n for ordinal n (the form the settings reader gives sets in).
using TMirrors = std::uint8_t;

constexpr TMirrors MirrorBit(TMirror aMirror) { return static_cast<TMirrors>(1u << aMirror); }

class IDevice : public virtual IKvObject {
 public:
  // A copy with a new temporary id and events without subscribers.
  virtual std::shared_ptr<IDevice> Clone() const = 0;
  // Takes over every setting of aOther but its id, firing OnChange at most once.
  virtual void Assign(const IDevice& aOther) = 0;

  // A changed id fires OnIdChange (sender, new id, old id) and no OnChange.
  virtual std::int64_t GetId() const = 0;
  virtual void SetId(std::int64_t aValue) = 0;
  virtual std::string GetTitle() const = 0;
  virtual void SetTitle(const std::string& aValue) = 0;
  // The name of the machine driver (free text).
  virtual std::string GetDriver() const = 0;
  virtual void SetDriver(const std::string& aValue) = 0;
  virtual bool GetCanCutAnyShapes() const = 0;
  virtual void SetCanCutAnyShapes(bool aValue) = 0;
  virtual bool GetCanCrossCuts() const = 0;
  virtual void SetCanCrossCuts(bool aValue) = 0;
  // Only cuts across the whole part being cut.
  virtual bool GetFullCutsOnly() const = 0;
  virtual void SetFullCutsOnly(bool aValue) = 0;
  virtual TStripCutting GetStripCuts() const = 0;
  virtual void SetStripCuts(TStripCutting aValue) = 0;
  virtual std::int32_t GetMaxStripeWidth() const = 0;
  virtual void SetMaxStripeWidth(std::int32_t aValue) = 0;
  virtual std::uint32_t GetMinCutSize() const = 0;
  virtual void SetMinCutSize(std::uint32_t aValue) = 0;
  virtual std::uint32_t GetMinCutDistance() const = 0;
  virtual void SetMinCutDistance(std::uint32_t aValue) = 0;
  // Owned by the device; -1 on a side means not set. A change of a side is a change of the device.
  virtual std::shared_ptr<IRectangle> GetMinEdgeDistance() const = 0;
  virtual TEdgingCuts GetEdgingCuts() const = 0;
  virtual void SetEdgingCuts(TEdgingCuts aValue) = 0;
  virtual TOriginEdgingCuts GetOriginEdgingCuts() const = 0;
  virtual void SetOriginEdgingCuts(TOriginEdgingCuts aValue) = 0;
  virtual bool GetMaxCutDepthOn() const = 0;
  virtual void SetMaxCutDepthOn(bool aValue) = 0;
  // A plain count, not a length.
  virtual std::uint32_t GetMaxCutDepth() const = 0;
  virtual void SetMaxCutDepth(std::uint32_t aValue) = 0;
  // Under strip cutting the direction the strip mode implies (cdHorizontal by length, cdVertical by width),
  // else the stored one; an unknown strip mode fails with "Unknown strip cuts!".
  virtual TCutDirection GetFirstCutDirection() const = 0;
  virtual void SetFirstCutDirection(TCutDirection aValue) = 0;
  // This flag and the two cut-length switches read false under strip cutting, else the stored flag.
  virtual bool GetMaxCutDepthIncludeSheetEdging() const = 0;
  virtual void SetMaxCutDepthIncludeSheetEdging(bool aValue) = 0;
  virtual bool GetMaxCutLengthByLengthOn() const = 0;
  virtual void SetMaxCutLengthByLengthOn(bool aValue) = 0;
  virtual std::uint32_t GetMaxCutLengthByLength() const = 0;
  virtual void SetMaxCutLengthByLength(std::uint32_t aValue) = 0;
  virtual bool GetMaxCutLengthByWidthOn() const = 0;
  virtual void SetMaxCutLengthByWidthOn(bool aValue) = 0;
  virtual std::uint32_t GetMaxCutLengthByWidth() const = 0;
  virtual void SetMaxCutLengthByWidth(std::uint32_t aValue) = 0;
  virtual TMaterialKind GetMaterialKind() const = 0;
  virtual void SetMaterialKind(TMaterialKind aValue) = 0;
  virtual bool GetCanCutSlants() const = 0;
  virtual void SetCanCutSlants(bool aValue) = 0;
  virtual TSlantMeasurement GetLeftSlantMeasurement() const = 0;
  virtual void SetLeftSlantMeasurement(TSlantMeasurement aValue) = 0;
  virtual TSlantMeasurement GetRightSlantMeasurement() const = 0;
  virtual void SetRightSlantMeasurement(TSlantMeasurement aValue) = 0;
  virtual double GetCutCostPerMeter() const = 0;
  virtual void SetCutCostPerMeter(double aValue) = 0;
  virtual double GetReuseCost() const = 0;
  virtual void SetReuseCost(double aValue) = 0;
  // Disposal cost per kilogram of waste.
  virtual double GetUtilizationCost() const = 0;
  virtual void SetUtilizationCost(double aValue) = 0;
  virtual double GetSegmentShiftCost() const = 0;
  virtual void SetSegmentShiftCost(double aValue) = 0;
  virtual double GetSegmentRotationCost() const = 0;
  virtual void SetSegmentRotationCost(double aValue) = 0;
  // The client's customData value as JSON text, passed through unchanged.
  virtual std::string GetCustomData() const = 0;
  virtual void SetCustomData(const std::string& aValue) = 0;
  // Owned by the device; a change of it is a change of the device.
  virtual std::shared_ptr<IKvAlgorithmData> GetAlgorithmData() const = 0;

  virtual INotifyEvent& GetOnChange() = 0;
  virtual IIdChangeEvent& GetOnIdChange() = 0;

  virtual void BeginUpdate() = 0;
  // Fails with "Something is very wrong!" without a matching BeginUpdate.
  virtual void EndUpdate() = 0;

  // Degrees: 0, 90, 180 or 270, else "Device default rotation must be 0, 90, 180 or 270 degrees.".
  virtual std::int32_t GetDefaultRotation() const = 0;
  virtual void SetDefaultRotation(std::int32_t aValue) = 0;
  // Members other than mHorizontal and mVertical fail with "Device default mirror contains unknown flags.".
  virtual TMirrors GetDefaultMirror() const = 0;
  virtual void SetDefaultMirror(TMirrors aValue) = 0;
};
