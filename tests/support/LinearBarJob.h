// Bar jobs for the tests of the "linear" algorithm: one bar of a one-dimensional material with its saw, pieces given
// as JSON, and the algorithm pieces of every unit of their quantities.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Settings/uTryConfigs.h"
#include "support/DynMethodSwitchHold.h"
#include "support/LayoutFixture.h"

namespace LinearBarJob {

struct TBar {
  double Length = 1000;  // mm
  double Kerf = 4;
  double MinCutSize = 0;
  bool Slants = true;
  std::string Algorithm = "linear";
  std::int32_t Quantity = 1;
  // Extra members of the stock item, with a leading comma.
  std::string Stock;
  // Extra members of the material, with a leading comma.
  std::string Material;
};

// Device 1, material 10 (40 mm wide), stock 100 of the bars, the pieces as given (a JSON array on material 10; the
// angles are in radians).
inline std::string Input(const TBar& aBar, const std::string& aPieces) {
  return fmt::format(R"({{
    "defaultUnits": {{"length": "mm", "angle": "rad"}},
    "devices": [{{"id": 1, "title": "Saw", "materialKind": "1d", "minCutSize": {}, "slants": {{"supported": {}}}}}],
    "materials": [{{"id": 10, "title": "Profile", "kind": "1d", "width": 40, "thickness": 20, "deviceId": 1,
                    "kerf": {}, "algorithm": "{}"{}}}],
    "stock": [{{"id": 100, "materialId": 10, "length": {}, "width": 40, "quantity": {}{}}}],
    "pieces": {}
  }})",
                     aBar.MinCutSize, aBar.Slants ? "true" : "false", aBar.Kerf, aBar.Algorithm, aBar.Material,
                     aBar.Length, aBar.Quantity, aBar.Stock, aPieces);
}

// One piece per unit of quantity of the input's pieces aIds, in that order, weighed by their field unless aWeight is
// given; rotation and mirroring open to every piece.
inline void AddPieces(const TLayoutFixture& aFixture, std::initializer_list<std::int64_t> aIds,
                      TKvAlgorithmPieces& aPieces, std::int64_t aWeight = -1) {
  const TKvAlgorithmPiece::TTransformations lAll = TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate) |
                                                   TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanMirror);
  for (const std::int64_t lId : aIds) {
    const std::shared_ptr<IFormat> lFormat = aFixture.Piece(lId);
    for (std::uint32_t q = 0; q < lFormat->GetQuantity(); ++q) {
      const std::int64_t lWeight = aWeight >= 0 ? aWeight : lFormat->GetTotalField();
      aPieces.Add(new TKvAlgorithmPiece(lFormat, false, 0, lAll, 1800, lWeight, 0, 0));
    }
  }
}

// A fixture on an input, its pieces (every unit of the pieces aIds) and a try: what a test of one bar needs alive
// while the algorithm works.
struct TJob {
  TJob(const std::string& aInput, std::initializer_list<std::int64_t> aIds, TOptimizationLevels aLevels = {},
       std::int64_t aWeight = -1)
      : Fixture(aInput), Try(MakeTry(aLevels)) {
    AddPieces(Fixture, aIds, Pieces, aWeight);
  }
  static TTryConfig MakeTry(TOptimizationLevels aLevels) {
    const TDynMethodSwitchHold lSwitch(1.0);
    TTryConfig lTry("test");
    lTry.theOptimizationLevels = aLevels;
    lTry.theDynMethodSwitchOn = false;
    return lTry;
  }

  TLayoutFixture Fixture;
  TKvAlgorithmPieces Pieces;
  TTryConfig Try;
};

}  // namespace LinearBarJob
