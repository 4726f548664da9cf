// A small world for the candidate tests: a loaded project with a few pieces, their algorithm and ostra pieces,
// and a configuration of the 1000 x 500 mm sheet with a 4 mm kerf, no cut excess, cut and waste prices.
#pragma once

#include <memory>
#include <string>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Model/uKvOstraPieces.h"
#include "support/LayoutFixture.h"

namespace ostra_test {

// Piece 1: 600 x 300 mm, price 20. Piece 2: 100 x 50 mm, twelve of them. Piece 3: 400 x 200 mm.
inline const char* const cInput = R"({
  "defaultUnits": {"length": "mm", "angle": "deg"},
  "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
  "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                 "canRotate": true}],
  "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 500, "quantity": 1}],
  "pieces": [
    {"id": 1, "materialId": 10, "length": 600, "width": 300, "quantity": 1},
    {"id": 2, "materialId": 10, "length": 100, "width": 50, "quantity": 12, "rotationStep": 90},
    {"id": 3, "materialId": 10, "length": 400, "width": 200, "quantity": 1}
  ]
})";

// The configuration of the plain case: sheet 100000 x 50000, kerf 400, no minimum cut width, no edging, optimal
// edging order, no cut excess, no remnants, cut 1.0 per metre, material 10 per square metre, no weight.
inline TKvConfiguration PlainConfiguration() {
  TKvConfiguration c;
  c.SheetLength = 100000;
  c.SheetWidth = 50000;
  c.SheetField = std::int64_t{100000} * 50000;
  c.Kerf = 400;
  c.CutShiftTotalLimit = c.CutShiftHorzLimit = c.CutShiftVertLimit = 2147483647;
  c.CutCostPerMeter = 1.0;
  c.PricePerSqM = 10;
  c.Tuning = DefaultTuning();
  return c;
}

// The machine case: sheet 10000 x 10000, kerf 100, cut excess 500, a shift costs 2.5, no limits.
inline TKvConfiguration SolverConfiguration() {
  TKvConfiguration c;
  c.SheetLength = c.SheetWidth = 10000;
  c.SheetField = std::int64_t{10000} * 10000;
  c.Kerf = 100;
  c.CutExcess = 500;
  c.CutShiftTotalLimit = c.CutShiftHorzLimit = c.CutShiftVertLimit = 2147483647;
  c.SegmentShiftCost = 2.5;
  c.Tuning = DefaultTuning();
  return c;
}

inline TKvWaste Rect(std::int32_t x, std::int32_t y, std::int32_t l, std::int32_t w) {
  return TKvWaste{x, y, l, w, 0, 0};
}

// Loads the machine case's layout: a vertical cut through the sheet at x = 5000 with a reusable rectangle right
// of it and two plain wastes left of it, split by a horizontal cut at y = 4000 that ends on the vertical cut.
// Its overrun at that end runs through the vertical cut's kerf into the rectangle unless the vertical cut shifts.
inline void LoadShiftLayout(TKvOstraCandidate& c, bool aShiftV, bool aShiftH) {
  c.LoadLayoutForSolver({Rect(5100, 0, 4900, 10000)}, {Rect(0, 0, 5000, 4000), Rect(0, 4100, 5000, 5900)},
                        {{5000, 0, 10000, false, aShiftV}, {0, 4000, 5000, true, aShiftH}});
}

class TOstraWorld {
 public:
  TOstraWorld() { theFixture.Piece(1)->SetSellingPrice(20); }

  // A new input piece of the project's piece aId (its algorithm piece kept by the world).
  TKvOstraPiece* Add(std::int64_t aId) {
    theAlgorithmPieces.Add(std::make_unique<TKvAlgorithmPiece>(theFixture.Piece(aId), false, 0, 0, 900, 1, 0, 0));
    thePieces.Add(std::make_unique<TKvOstraPiece>(theAlgorithmPieces[theAlgorithmPieces.GetCount() - 1]));
    return thePieces[thePieces.Count() - 1];
  }

  TLayoutFixture theFixture{cInput};
  TKvAlgorithmPieces theAlgorithmPieces{true};
  TKvOstraPieces thePieces;
};

// Every piece of state a caller can see, as text: equal texts are equal candidates.
inline std::string Describe(const TKvOstraCandidate& c) {
  std::string s;
  const auto lAdd = [&](auto... aValues) { ((s += std::to_string(aValues) + ","), ...); };
  const auto lSegment = [&](const TKvSegment* g) {
    if (!g) return s += "none;";
    lAdd(g->GetPosX(), g->GetPosY(), g->GetLength(), g->GetWidth(), g->GetShiftDeltaX(), g->GetShiftDeltaY(),
         static_cast<int>(g->GetAddExcessWaste()));
    for (const TKvCut* lCut : {g->GetLeftCut(), g->GetTopCut(), g->GetRightCut(), g->GetBottomCut()})
      lAdd(lCut ? lCut->GetIndex() : -1);
    return s += ";";
  };
  s += "pieces:";
  for (const auto& p : c.GetPieces())
    lAdd(p.GetPosX(), p.GetPosY(), p.GetPhysPosX(), p.GetPhysPosY(), p.GetLength(), p.GetWidth());
  s += "cuts:";
  for (const TKvCut* lCut : c.GetCuts()) {
    lAdd(lCut->GetPosX(), lCut->GetPosY(), lCut->GetPhysPosX(), lCut->GetPhysPosY(),
         static_cast<int>(lCut->GetDirection()), lCut->GetLength(), lCut->GetNeedShift(), lCut->GetShiftDistance(),
         lCut->GetIndex());
    for (std::int32_t i = 0; i < lCut->PointCount(); ++i)
      lAdd(lCut->Point(i).Position, static_cast<int>(lCut->Point(i).CutLocation));
    s += ";";
  }
  s += "horz:" + std::to_string(c.GetHorzCuts().size()) + " vert:" + std::to_string(c.GetVertCuts().size());
  for (const auto* lList : {&c.GetWaste(), &c.GetRecyclableWaste()}) {
    s += " waste:";
    for (const TKvWaste& w : *lList) lAdd(w.PosX, w.PosY, w.Length, w.Width, w.PhysPosX, w.PhysPosY);
  }
  s += " segment:";
  lSegment(c.GetSegment());
  s += " open:";
  for (const auto& g : c.GetSegments()) lSegment(g.get());
  s += " totals:";
  lAdd(c.GetTotalShiftCount(), c.GetHorzShiftCount(), c.GetVertShiftCount(), c.GetMaxShiftedX(), c.GetMaxShiftedY(),
       c.GetUsedField(), c.GetUsedWeight(), c.GetWasteField(), c.GetWastedField(), c.GetRecyclableWasteField(),
       c.GetCutsLength(), c.GetCost(), c.GetIncome(), c.GetCostBoost(), c.GetIncomeBoost(), c.GetRemainingCredit(),
       c.GetRemainingPositiveCredit(), c.GetReuseCostOffset(), c.GetHasAllocatedReuseStrip(), c.GetFirstLevel());
  lAdd(c.MlLastActionKind, c.MlLastPieceLength, c.MlLastPieceWidth, c.MlLastCutDirection, c.MlParentScore);
  for (const std::int32_t i : c.GetAvailablePieces()) lAdd(i);
  return s;
}

}  // namespace ostra_test
