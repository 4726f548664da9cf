// The plotter description held by every page: the plotter's settings with their defaults, and the unversioned
// binary block in which a page saves them.
#pragma once

#include <cstdint>
#include <memory>

#include "Interfaces/Objects/uIPlotterInfo.h"

class TZrBinaryStream;

class TLayoutStreamData : public IPlotterInfo {
 public:
  // The defaults: unknown plotter cutting linear and sheet material, x east, y south, size 133 x 100, full cuts
  // only, any shapes, no strips, widest strip 120000, no depth limit, two-dimension moves, margins 5, bridge
  // along x, bridge and head 10, head-knife space 5, no default rotation or mirror.
  TLayoutStreamData() = default;
  // Every value of aOther.
  explicit TLayoutStreamData(const IPlotterInfo& aOther) { Assign(aOther); }
  TLayoutStreamData(const TLayoutStreamData& aOther) : IPlotterInfo() { Assign(aOther); }
  TLayoutStreamData& operator=(const TLayoutStreamData&) = delete;

  // The plotter block of aPlotterInfo: every value but the any-shape flag, in the order of the settings.
  static void SaveToStream(TZrBinaryStream& aStream, const IPlotterInfo& aPlotterInfo);
  // Reads a plotter block written inside a page of module version aFileVersion into aPlotterInfo; values the
  // older blocks lack keep theirs (the default rotation and mirror become 0 before version 7). The any-shape
  // flag is not stored and keeps its value.
  static void LoadFromStream(std::uint16_t aFileVersion, TZrBinaryStream& aStream, IPlotterInfo& aPlotterInfo);

  TPlotterType GetPlotterType() const override { return thePlotterType; }
  void SetPlotterType(TPlotterType aValue) override { thePlotterType = aValue; }
  TMaterialKinds GetMaterialKinds() const override { return theMaterialKinds; }
  void SetMaterialKinds(TMaterialKinds aValue) override { theMaterialKinds = aValue; }
  TAxisDirection GetAxisX() const override { return theAxisX; }
  void SetAxisX(TAxisDirection aValue) override { theAxisX = aValue; }
  TAxisDirection GetAxisY() const override { return theAxisY; }
  void SetAxisY(TAxisDirection aValue) override { theAxisY = aValue; }
  std::uint32_t GetSizeX() const override { return theSizeX; }
  void SetSizeX(std::uint32_t aValue) override { theSizeX = aValue; }
  std::uint32_t GetSizeY() const override { return theSizeY; }
  void SetSizeY(std::uint32_t aValue) override { theSizeY = aValue; }
  bool GetCanCrossCuts() const override { return theCanCrossCuts; }
  void SetCanCrossCuts(bool aValue) override { theCanCrossCuts = aValue; }
  bool GetFullCutsOnly() const override { return theFullCutsOnly; }
  void SetFullCutsOnly(bool aValue) override { theFullCutsOnly = aValue; }
  bool GetCanCutAnyShapes() const override { return theCanCutAnyShapes; }
  void SetCanCutAnyShapes(bool aValue) override { theCanCutAnyShapes = aValue; }
  TStripCutting GetStripCuts() const override { return theStripCuts; }
  void SetStripCuts(TStripCutting aValue) override { theStripCuts = aValue; }
  std::int32_t GetMaxStripeWidth() const override { return theMaxStripeWidth; }
  void SetMaxStripeWidth(std::int32_t aValue) override { theMaxStripeWidth = aValue; }
  bool GetCutsDepthOn() const override { return theCutsDepthOn; }
  void SetCutsDepthOn(bool aValue) override { theCutsDepthOn = aValue; }
  std::uint32_t GetCutsDepth() const override { return theCutsDepth; }
  void SetCutsDepth(std::uint32_t aValue) override { theCutsDepth = aValue; }
  bool GetCutsDepthIncMargins() const override { return theCutsDepthIncMargins; }
  void SetCutsDepthIncMargins(bool aValue) override { theCutsDepthIncMargins = aValue; }
  bool GetTwoDimensionMoves() const override { return theTwoDimensionMoves; }
  void SetTwoDimensionMoves(bool aValue) override { theTwoDimensionMoves = aValue; }
  TMoveDirection GetPrefferedDirection() const override { return thePrefferedDirection; }
  void SetPrefferedDirection(TMoveDirection aValue) override { thePrefferedDirection = aValue; }
  std::uint32_t GetMarginWest() const override { return theMarginWest; }
  void SetMarginWest(std::uint32_t aValue) override { theMarginWest = aValue; }
  std::uint32_t GetMarginNorth() const override { return theMarginNorth; }
  void SetMarginNorth(std::uint32_t aValue) override { theMarginNorth = aValue; }
  std::uint32_t GetMarginEast() const override { return theMarginEast; }
  void SetMarginEast(std::uint32_t aValue) override { theMarginEast = aValue; }
  std::uint32_t GetMarginSouth() const override { return theMarginSouth; }
  void SetMarginSouth(std::uint32_t aValue) override { theMarginSouth = aValue; }
  TMoveDirection GetBridgeMoveDirection() const override { return theBridgeMoveDirection; }
  void SetBridgeMoveDirection(TMoveDirection aValue) override { theBridgeMoveDirection = aValue; }
  std::uint32_t GetBridgeSize() const override { return theBridgeSize; }
  void SetBridgeSize(std::uint32_t aValue) override { theBridgeSize = aValue; }
  std::uint32_t GetHeadSize() const override { return theHeadSize; }
  void SetHeadSize(std::uint32_t aValue) override { theHeadSize = aValue; }
  std::uint32_t GetHeadKnifeSpace() const override { return theHeadKnifeSpace; }
  void SetHeadKnifeSpace(std::uint32_t aValue) override { theHeadKnifeSpace = aValue; }
  std::int32_t GetDefaultRotation() const override { return theDefaultRotation; }
  void SetDefaultRotation(std::int32_t aValue) override { theDefaultRotation = aValue; }
  TMirrors GetDefaultMirror() const override { return theDefaultMirror; }
  void SetDefaultMirror(TMirrors aValue) override { theDefaultMirror = aValue; }

  void Assign(const IPlotterInfo& aOther) override;

 private:
  TPlotterType thePlotterType = ptUnknown;
  TMaterialKinds theMaterialKinds = MaterialKindBit(mk1D) | MaterialKindBit(mk2D);
  TAxisDirection theAxisX = adEast;
  TAxisDirection theAxisY = adSouth;
  std::uint32_t theSizeX = 133;
  std::uint32_t theSizeY = 100;
  bool theCanCrossCuts = false;
  bool theFullCutsOnly = true;
  bool theCanCutAnyShapes = true;
  TStripCutting theStripCuts = scNone;
  std::int32_t theMaxStripeWidth = 120000;
  bool theCutsDepthOn = false;
  std::uint32_t theCutsDepth = 0;
  bool theCutsDepthIncMargins = false;
  bool theTwoDimensionMoves = true;
  TMoveDirection thePrefferedDirection = mdAny;
  std::uint32_t theMarginWest = 5;
  std::uint32_t theMarginNorth = 5;
  std::uint32_t theMarginEast = 5;
  std::uint32_t theMarginSouth = 5;
  TMoveDirection theBridgeMoveDirection = mdAlongX;
  std::uint32_t theBridgeSize = 10;
  std::uint32_t theHeadSize = 10;
  std::uint32_t theHeadKnifeSpace = 5;
  std::int32_t theDefaultRotation = 0;
  TMirrors theDefaultMirror = 0;
};
