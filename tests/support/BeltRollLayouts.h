// A belt roll planned by strips with a stair remnant, for the layout checker's tests in memory and on output
// documents.
#pragma once

#include <cstdint>

#include "Layout/uUsedSheets.h"
#include "Layout/uWaste.h"
#include "support/LayoutFixture.h"

namespace belt_roll_layouts {

constexpr std::int32_t mm(std::int32_t aValue) { return aValue * 100; }

// Stock 100: a roll 10 m x 1 m with a stock hole in its top-left corner, on a cutter that cuts full cuts only (the
// strip layout replaces that by its own cut rule). Piece 1 is 3000 x 400 mm, piece 2 3000 x 200 mm.
inline const char* const cInput = R"({
  "defaultUnits": {"length": "mm"},
  "devices": [{"id": 1, "title": "Belt cutter", "materialKind": "2d", "fullCutsOnly": true}],
  "materials": [{"id": 10, "title": "Belt", "kind": "2d", "thickness": 3, "deviceId": 1, "kerf": 0,
                 "canRotate": false, "algorithm": "velmar",
                 "reuseWaste": {"enabled": true, "minShorterLength": 100, "minLongerLength": 100}}],
  "stock": [{"id": 100, "materialId": 10, "length": 10000, "width": 1000, "quantity": 1,
             "holes": [{"x": 0, "y": 0, "length": 500, "width": 200}]}],
  "pieces": [{"id": 1, "materialId": 10, "length": 3000, "width": 400, "quantity": 3},
             {"id": 2, "materialId": 10, "length": 3000, "width": 200, "quantity": 2}]
})";

//   0    500  3000 3500   6000 6500     10000
//   |hole|  2   |   2     |    | rest   |     y 0..200
//   |  1     |    1      |     rest     |     y 200..600
//   |  1     |          rest            |     y 600..1000
// The three strips are separated by cuts that end on the hole's edge, the roll's edge or one another; the pieces of
// a strip touch without a cut. The rest is one stair remnant: its bounding box less the two cells the strips fill,
// each step's edge with the next inside it.
inline TUsedSheetBuilder AddStairRoll(const TLayoutFixture& aFixture, TUsedSheets& aList) {
  TUsedSheetBuilder lBuilder = aFixture.Add(aList, 100);
  lBuilder.Piece(2, mm(500), 0)
      .Piece(2, mm(3500), 0)
      .Piece(1, 0, mm(200))
      .Piece(1, mm(3000), mm(200))
      .Piece(1, 0, mm(600))
      .Cut(mm(500), mm(200), mm(6500), mm(200))
      .Cut(mm(6500), 0, mm(6500), mm(200))
      .Cut(0, mm(600), mm(6000), mm(600))
      .Cut(mm(6000), mm(200), mm(6000), mm(600))
      .Cut(mm(3000), mm(600), mm(3000), mm(1000))
      .Waste(mm(3000), 0, mm(7000), mm(1000), TWaste::irYes,
             {{0, 0, mm(3500), mm(200)}, {0, mm(200), mm(3000), mm(400)}});
  return lBuilder;
}

}  // namespace belt_roll_layouts
