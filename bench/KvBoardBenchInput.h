// The input that the whole-run benches optimise: one 2D board (material 10, 18 mm, rotatable) on a saw with full
// cuts only and a 4 mm kerf (device 1), and piece sizes between 150 x 100 and 1200 x 800 mm drawn from a fixed seed,
// so that every run works on the same input.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include <fmt/format.h>

// aKinds piece sizes, aPerKind pieces of each; aMaterialExtra goes behind the material's own members (", " and
// members, or empty), aStock is the "stock" array.
inline std::string BoardBenchInput(std::int32_t aKinds, std::int32_t aPerKind, std::string_view aMaterialExtra,
                                   std::string_view aStock) {
  std::mt19937 lRandom(20240611u);
  std::string lPieces;
  for (std::int32_t i = 0; i < aKinds; ++i) {
    const std::uint32_t lLength = 150 + lRandom() % 1051;
    const std::uint32_t lWidth = 100 + lRandom() % 701;
    if (i > 0) lPieces += ",\n";
    lPieces += fmt::format(R"(      {{"id": {}, "materialId": 10, "length": {}, "width": {}, "quantity": {}}})", i + 1,
                           lLength, lWidth, aPerKind);
  }
  return fmt::format(R"({{
    "defaultUnits": {{"length": "mm"}},
    "devices": [{{"id": 1, "title": "Saw", "materialKind": "2d", "fullCutsOnly": true, "firstCutDirection": "any"}}],
    "materials": [{{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                    "canRotate": true{}}}],
    "stock": {},
    "pieces": [
{}
    ]
  }})",
                     aMaterialExtra, aStock, lPieces);
}
