// The fixture of the layout checks: a project model loaded from an input document into a kernel data module of
// its own, and used sheets built by hand on its stock and pieces.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Layout/uWaste.h"

class IFormat;
class ISheet;
class TdmNxCommon;
class TUsedSheet;
class TUsedSheets;

// Fills one used sheet; every call returns the builder for the next one.
class TUsedSheetBuilder {
 public:
  TUsedSheetBuilder(const class TLayoutFixture& aFixture, TUsedSheet& aUsed) : theFixture(aFixture), theUsed(aUsed) {}

  // Places the input's piece aPieceId at (aX, aY) (internal lengths), turned by aRotation tenths of a degree.
  TUsedSheetBuilder& Piece(std::int64_t aPieceId, std::int32_t aX, std::int32_t aY, std::uint16_t aRotation = 0,
                           bool aMirrored = false);
  // A straight cut from (aPosX, aPosY) to (aTarX, aTarY), stored as the layout's own.
  TUsedSheetBuilder& Cut(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aTarX, std::int32_t aTarY);
  // A cubic curve cut through the two control points.
  TUsedSheetBuilder& Curve(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aPosXp, std::int32_t aPosYp,
                           std::int32_t aTarXp, std::int32_t aTarYp, std::int32_t aTarX, std::int32_t aTarY);
  // A plain waste region (TWaste::Add, so overlapping plain regions may merge) with its own holes, each
  // {x, y, length, width} relative to the region's corner.
  TUsedSheetBuilder& Waste(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth,
                           TWaste::TIsReusable aReusable = TWaste::irMaybe,
                           const std::vector<std::array<std::uint32_t, 4>>& aHoles = {});
  TUsedSheet& Sheet() const { return theUsed; }

 private:
  const TLayoutFixture& theFixture;
  TUsedSheet& theUsed;
};

class TLayoutFixture {
 public:
  // Loads the text of an input document; its failures pass on. While the fixture lives its module is the
  // process's kernel data module (dmNxCommon); the one before comes back when it goes.
  explicit TLayoutFixture(const std::string& aInputJson);
  ~TLayoutFixture();
  TLayoutFixture(const TLayoutFixture&) = delete;
  TLayoutFixture& operator=(const TLayoutFixture&) = delete;

  TdmNxCommon& Module() const { return *theModule; }
  // The input's stock item or piece of that id; EListError "Item not found" for an id the input lacks.
  std::shared_ptr<ISheet> Sheet(std::int64_t aId) const;
  std::shared_ptr<IFormat> Piece(std::int64_t aId) const;

  // A new entry of aList on the stock item aSheetId with aQuantity, to be filled through the builder.
  TUsedSheetBuilder Add(TUsedSheets& aList, std::int64_t aSheetId, std::int32_t aQuantity = 1) const;

 private:
  std::unique_ptr<TdmNxCommon> theModule;
  TdmNxCommon* thePrevious = nullptr;
};
