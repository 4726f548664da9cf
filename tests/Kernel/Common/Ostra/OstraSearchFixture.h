// A small world for the search tests: formats of any size on a 1000 x 500 mm sheet (100000 x 50000 units) with a
// 4.4 mm kerf, their input pieces, an optimiser configured with them, and root candidates of that optimiser.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Model/uKvOstraPieces.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "support/LayoutFixture.h"

namespace ostra_test {

inline const char* const cSearchInput = R"({
  "defaultUnits": {"length": "mm", "angle": "deg"},
  "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
  "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4.4,
                 "canRotate": true}],
  "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 500, "quantity": 1}],
  "pieces": [
    {"id": 1, "materialId": 10, "length": 100, "width": 50, "quantity": 1},
    {"id": 2, "materialId": 10, "length": 100, "width": 50, "quantity": 1},
    {"id": 3, "materialId": 10, "length": 100, "width": 50, "quantity": 1},
    {"id": 4, "materialId": 10, "length": 100, "width": 50, "quantity": 1},
    {"id": 5, "materialId": 10, "length": 100, "width": 50, "quantity": 1},
    {"id": 6, "materialId": 10, "length": 100, "width": 50, "quantity": 1},
    {"id": 7, "materialId": 10, "length": 100, "width": 50, "quantity": 1},
    {"id": 8, "materialId": 10, "length": 100, "width": 50, "quantity": 1}
  ]
})";

// The plain search case: no minimum cut width, no edging, no cut excess, no remnants, no limits on shifts, cut 1.0
// per metre and material 10 per square metre.
inline TKvConfiguration SearchConfiguration() {
  TKvConfiguration c;
  c.SheetLength = 100000;
  c.SheetWidth = 50000;
  c.SheetField = std::int64_t{100000} * 50000;
  c.Kerf = 440;
  c.CutShiftTotalLimit = c.CutShiftHorzLimit = c.CutShiftVertLimit = 2147483647;
  c.CutCostPerMeter = 1.0;
  c.PricePerSqM = 10;
  c.Tuning = DefaultTuning();
  return c;
}

struct TFormatSpec {
  std::int32_t Length = 10000;
  std::int32_t Width = 5000;
  bool Turns = true;
  std::int32_t Priority = 0;
  double Price = 0.0;
  std::int64_t Weight = 1;
};

class TSearchWorld {
 public:
  // Format aId (1 to 8) gets aSpec's size, priority and price; another input piece of it follows the ones added so
  // far. Pieces of one format added with the same turning and weight share their search group.
  void Add(std::int64_t aId, const TFormatSpec& aSpec) {
    const std::shared_ptr<IFormat> f = theFixture.Piece(aId);
    f->SetLength(static_cast<std::uint32_t>(aSpec.Length));
    f->SetWidth(static_cast<std::uint32_t>(aSpec.Width));
    f->SetPriority(aSpec.Priority);
    f->SetSellingPrice(aSpec.Price);
    const auto lTurn = aSpec.Turns ? TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate) : 0;
    theAlgorithmPieces.Add(std::make_unique<TKvAlgorithmPiece>(f, false, 0, lTurn, 900, aSpec.Weight, 0, 0));
    thePieces.Add(std::make_unique<TKvOstraPiece>(theAlgorithmPieces[theAlgorithmPieces.GetCount() - 1]));
  }
  void Configure() { theOptimizer.Configure(theTry, theConfig, std::make_unique<TKvOstraPieces>(thePieces), 1, 0); }
  // A fresh root over the configured pieces.
  std::unique_ptr<TKvOstraCandidate> Root() const {
    return std::make_unique<TKvOstraCandidate>(*theOptimizer.GetMyPieces(), &theOptimizer.GetConfiguration());
  }
  TKvOstraPiece& Piece(std::int32_t aIndex) const { return *theOptimizer.GetMyPieces()->GetItem(aIndex); }

  static TOptimizerConfig DefaultTries() {
    TOptimizerConfig t;
    t.FirstStepTries = DefaultTuning().DefaultFirstStepTries;
    t.NextStepTries = DefaultTuning().DefaultNextStepTries;
    t.BestSolutionCriterion = bscCost;
    return t;
  }

  TLayoutFixture theFixture{cSearchInput};
  TKvAlgorithmPieces theAlgorithmPieces{true};
  TKvOstraPieces thePieces;
  TKvConfiguration theConfig = SearchConfiguration();
  TOptimizerConfig theTry = DefaultTries();
  TKvOstraOptimizer theOptimizer;
};

}  // namespace ostra_test
