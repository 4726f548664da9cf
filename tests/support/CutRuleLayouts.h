// Layouts on a saw whose device sets cut rules: a sound guillotine layout and copies of it that each break one rule,
// for the layout checker's tests in memory and on output documents.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Layout/uCuts.h"
#include "Layout/uLayoutCutRules.h"
#include "Layout/uUsedSheets.h"
#include "support/LayoutFixture.h"

namespace cut_rule_layouts {

constexpr std::int32_t mm(std::int32_t aValue) { return aValue * 100; }

// Stock 100 (1000 x 600 mm, no edging) on a saw with a kerf of 4 mm that keeps parallel cuts 10 mm apart, parts
// 5 mm at least, cuts 30 mm from the left, top and right sides; it cuts vertically first, 3 levels deep,
// horizontal cuts of 800 mm and vertical ones of 600 mm at most. Stock 101 (700 x 600 mm) has a top edging of
// 10 mm and no top distance. Pieces 1 and 3 are of group 1 with orders 1 and 2, piece 2 of group 2.
inline const char* const cInput = R"({
  "defaultUnits": {"length": "mm"},
  "devices": [
    {"id": 1, "title": "Panel saw", "materialKind": "2d", "fullCutsOnly": false, "firstCutDirection": "vertical",
     "minCutSize": 5, "minCutDistance": 10, "minEdgeDistance": {"left": 30, "top": 30, "right": 30},
     "maxCutDepth": {"enabled": true, "limit": 3},
     "maxCutLengthByLength": {"enabled": true, "limit": 800},
     "maxCutLengthByWidth": {"enabled": true, "limit": 600}}
  ],
  "materials": [
    {"id": 10, "title": "Chipboard 18", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4, "canRotate": true}
  ],
  "stock": [
    {"id": 100, "materialId": 10, "length": 1000, "width": 600, "quantity": 2},
    {"id": 101, "materialId": 10, "length": 700, "width": 600, "quantity": 1, "edging": {"top": 10},
     "minEdgeDistance": {"top": 0}}
  ],
  "pieces": [
    {"id": 1, "materialId": 10, "length": 400, "width": 300, "quantity": 2, "group": 1, "order": 1},
    {"id": 2, "materialId": 10, "length": 400, "width": 296, "quantity": 2, "group": 2, "order": 1},
    {"id": 3, "materialId": 10, "length": 300, "width": 200, "quantity": 2, "group": 1, "order": 2}
  ]
})";

// On stock 100, cut in this order:
//   0: x = 400 over the sheet (level 1); piece 1 at (0,0) and piece 2 at (0,304) to its left, parted by
//   1: y = 300 from x 0 to 400 (level 2);
//   2: y = 200 from x 404 to 1000 (level 2), the waste (404,204)-(1000,600) below it;
//   3: x = 704 from y 0 to 200 (level 3): piece 3 at (404,0), the waste (708,0)-(1000,200) behind it.
inline TUsedSheetBuilder AddSound(const TLayoutFixture& aFixture, TUsedSheets& aList) {
  TUsedSheetBuilder lSaw = aFixture.Add(aList, 100);
  lSaw.Piece(1, 0, 0).Piece(2, 0, mm(304)).Piece(3, mm(404), 0);
  lSaw.Cut(mm(400), 0, mm(400), mm(600)).Cut(0, mm(300), mm(400), mm(300));
  lSaw.Cut(mm(404), mm(200), mm(1000), mm(200)).Cut(mm(704), 0, mm(704), mm(200));
  return lSaw;
}

// On stock 101: the top edging cut at y = 10 (level 0), then x = 300 (level 1), y = 214 from x 0 to 300 (level 2)
// freeing piece 3 at (0,14), and x = 150 in the waste below it (level 3).
inline TUsedSheetBuilder AddEdged(const TLayoutFixture& aFixture, TUsedSheets& aList) {
  TUsedSheetBuilder lSaw = aFixture.Add(aList, 101);
  lSaw.Piece(3, 0, mm(14));
  lSaw.Cut(0, mm(10), mm(700), mm(10)).Cut(mm(300), mm(14), mm(300), mm(600));
  lSaw.Cut(0, mm(214), mm(300), mm(214)).Cut(mm(150), mm(218), mm(150), mm(600));
  return lSaw;
}

// A change to the sound layout (or to the rules it is held to) that breaks the rules named, the first fault's text
// holding Text.
struct TCutRuleCase {
  const char* Name;
  std::function<void(TUsedSheet&, TLayoutCutRules&)> Break;
  std::vector<std::string> Rules;
  const char* Text;
};

inline void AddCut(TUsedSheet& aSheet, std::int32_t aPosX, std::int32_t aPosY, std::int32_t aTarX, std::int32_t aTarY) {
  aSheet.GetStoredCuts().Add(-1)->SetLine(aPosX, aPosY, aTarX, aTarY);
}

inline std::vector<TCutRuleCase> Cases() {
  return {
      {"a horizontal cut longer than the device cuts",
       [](TUsedSheet&, TLayoutCutRules& r) { r.MaxHorizontalCutLength = mm(500); },
       {"cut-length"},
       "cut 2 (index 2) (40400,20000)-(100000,20000) is 59600 long; the device cuts horizontal cuts of at most 50000"},
      {"a cut in the waste 6 mm behind the kerf of a parallel cut",
       [](TUsedSheet& s, TLayoutCutRules&) { AddCut(s, mm(410), mm(204), mm(410), mm(600)); },
       {"cut-distance"},
       "cut 0 (index 0) (40000,0)-(40000,60000) and cut 4 (index 4) (41000,20400)-(41000,60000) leave 600 between "
       "their kerfs; the device keeps parallel cuts 1000 apart"},
      {"a second cut on the line of another over part of its length",
       [](TUsedSheet& s, TLayoutCutRules&) { AddCut(s, mm(400), 0, mm(400), mm(300)); },
       {"cut-distance", "cut-sequence"},
       "cut 0 (index 0) (40000,0)-(40000,60000) and cut 4 (index 4) (40000,0)-(40000,30000) lie on one line over a "
       "common stretch"},
      {"a cut 20 mm from the right side behind its kerf",
       [](TUsedSheet& s, TLayoutCutRules&) { AddCut(s, mm(976), 0, mm(976), mm(200)); },
       {"cut-edge-distance"},
       "cut 4 (index 4) (97600,0)-(97600,20000) lies 2000 from the right side behind its kerf; the device keeps "
       "cuts 3000 from it"},
      {"a fourth cut level in the waste behind piece 3",
       [](TUsedSheet& s, TLayoutCutRules&) { AddCut(s, mm(708), mm(100), mm(1000), mm(100)); },
       {"cut-depth"},
       "cut 4 (index 4) (70800,10000)-(100000,10000) lies at cut level 4; the device cuts 3 levels at most"},
      {"a device that cuts horizontally first puts the first vertical cut on level 2",
       [](TUsedSheet&, TLayoutCutRules& r) { r.FirstCutDirection = cdHorizontal; },
       {"cut-depth"},
       "cut 3 (index 3) (70400,0)-(70400,20000) lies at cut level 4"},
      {"a 3 mm strip of waste along the bottom",
       [](TUsedSheet& s, TLayoutCutRules&) { AddCut(s, mm(404), mm(593), mm(1000), mm(593)); },
       {"min-cut-size"},
       "the part (40400,59700)-(100000,60000) that comes free at cut 4 (index 4), waste, is 59600 x 300; the device "
       "cuts parts of at least 500"},
      {"piece 3 of order 2 cut free before piece 1 of order 1",
       [](TUsedSheet& s, TLayoutCutRules&) {
         s.GetStoredCuts().DeleteIndex(1);
         AddCut(s, 0, mm(300), mm(400), mm(300));
       },
       {"order-group"},
       "piece 1 (placement 0) of group 1, order 1, comes free at cut 4 (index 3), after piece 3 (placement 2) of "
       "order 2 came free at cut 3 (index 2)"},
      {"a cut across part of the waste only",
       [](TUsedSheet& s, TLayoutCutRules&) { AddCut(s, mm(404), mm(400), mm(800), mm(400)); },
       {"cut-sequence"},
       "cut 4 (index 4) (40400,40000)-(80000,40000) does not take a part that the cuts before it leave apart"},
  };
}

}  // namespace cut_rule_layouts
