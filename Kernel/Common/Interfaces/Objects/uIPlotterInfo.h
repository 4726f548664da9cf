// The settings of the cutting plotter that a page's layout goes to: its kind, the materials it cuts, its axes
// and working size, how it may order and run cuts, its margins and head geometry, and the page turn it applies.
#pragma once

#include <cstdint>

#include "Base/uICommon.h"
#include "Interfaces/Objects/uIDevice.h"

KV_DECLARE_ENUM(TPlotterType, ptUnknown, ptCNC);
KV_DECLARE_ENUM(TAxisDirection, adWest, adNorth, adEast, adSouth);
KV_DECLARE_ENUM(TMoveDirection, mdAlongX, mdAlongY, mdAny);

// A set of TMaterialKind as a bit mask, bit n for ordinal n (mkUnknown bit 0, mk1D bit 1, mk2D bit 2).
using TMaterialKinds = std::uint8_t;

constexpr TMaterialKinds MaterialKindBit(TMaterialKind aKind) { return static_cast<TMaterialKinds>(1u << aKind); }

// Plain reads and stores of the plotter's settings; shared through std::shared_ptr.
class IPlotterInfo {
 public:
  virtual ~IPlotterInfo() = default;

  virtual TPlotterType GetPlotterType() const = 0;
  virtual void SetPlotterType(TPlotterType aValue) = 0;
  virtual TMaterialKinds GetMaterialKinds() const = 0;
  virtual void SetMaterialKinds(TMaterialKinds aValue) = 0;
  virtual TAxisDirection GetAxisX() const = 0;
  virtual void SetAxisX(TAxisDirection aValue) = 0;
  virtual TAxisDirection GetAxisY() const = 0;
  virtual void SetAxisY(TAxisDirection aValue) = 0;
  virtual std::uint32_t GetSizeX() const = 0;
  virtual void SetSizeX(std::uint32_t aValue) = 0;
  virtual std::uint32_t GetSizeY() const = 0;
  virtual void SetSizeY(std::uint32_t aValue) = 0;
  // A cut may run across other cuts.
  virtual bool GetCanCrossCuts() const = 0;
  virtual void SetCanCrossCuts(bool aValue) = 0;
  // Every cut runs through its whole part (guillotine cutting).
  virtual bool GetFullCutsOnly() const = 0;
  virtual void SetFullCutsOnly(bool aValue) = 0;
  virtual bool GetCanCutAnyShapes() const = 0;
  virtual void SetCanCutAnyShapes(bool aValue) = 0;
  // Strip direction of guillotine cutting.
  virtual TStripCutting GetStripCuts() const = 0;
  virtual void SetStripCuts(TStripCutting aValue) = 0;
  virtual std::int32_t GetMaxStripeWidth() const = 0;
  virtual void SetMaxStripeWidth(std::int32_t aValue) = 0;
  virtual bool GetCutsDepthOn() const = 0;
  virtual void SetCutsDepthOn(bool aValue) = 0;
  // Deepest cutting stage allowed when the depth is limited.
  virtual std::uint32_t GetCutsDepth() const = 0;
  virtual void SetCutsDepth(std::uint32_t aValue) = 0;
  // The edging cuts count as stages.
  virtual bool GetCutsDepthIncMargins() const = 0;
  virtual void SetCutsDepthIncMargins(bool aValue) = 0;
  // The head can start a cut at either end.
  virtual bool GetTwoDimensionMoves() const = 0;
  virtual void SetTwoDimensionMoves(bool aValue) = 0;
  virtual TMoveDirection GetPrefferedDirection() const = 0;
  virtual void SetPrefferedDirection(TMoveDirection aValue) = 0;
  virtual std::uint32_t GetMarginWest() const = 0;
  virtual void SetMarginWest(std::uint32_t aValue) = 0;
  virtual std::uint32_t GetMarginNorth() const = 0;
  virtual void SetMarginNorth(std::uint32_t aValue) = 0;
  virtual std::uint32_t GetMarginEast() const = 0;
  virtual void SetMarginEast(std::uint32_t aValue) = 0;
  virtual std::uint32_t GetMarginSouth() const = 0;
  virtual void SetMarginSouth(std::uint32_t aValue) = 0;
  virtual TMoveDirection GetBridgeMoveDirection() const = 0;
  virtual void SetBridgeMoveDirection(TMoveDirection aValue) = 0;
  virtual std::uint32_t GetBridgeSize() const = 0;
  virtual void SetBridgeSize(std::uint32_t aValue) = 0;
  virtual std::uint32_t GetHeadSize() const = 0;
  virtual void SetHeadSize(std::uint32_t aValue) = 0;
  virtual std::uint32_t GetHeadKnifeSpace() const = 0;
  virtual void SetHeadKnifeSpace(std::uint32_t aValue) = 0;
  // Rotation in degrees (0, 90, 180, 270) and mirror applied to every page.
  virtual std::int32_t GetDefaultRotation() const = 0;
  virtual void SetDefaultRotation(std::int32_t aValue) = 0;
  virtual TMirrors GetDefaultMirror() const = 0;
  virtual void SetDefaultMirror(TMirrors aValue) = 0;

  // Copies all 26 values of aOther through its reading operations.
  virtual void Assign(const IPlotterInfo& aOther) = 0;

 protected:
  IPlotterInfo() = default;
  IPlotterInfo(const IPlotterInfo&) = default;
  IPlotterInfo& operator=(const IPlotterInfo&) = default;
};
