// The input that the job, task and optimisation tests load: one 2D board on a saw, with the stock and pieces each
// test needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace KvBoardInput {

// An input in mm of material 10 ("Board", 2D, 18 mm, rotatable, kerf aKerf mm) on device 1 (a 2D saw with full cuts
// only and a free first direction), with the "stock" array aStock and the "pieces" array aPieces. aMaterialExtra goes
// behind the material's own members (", " and members, or empty).
inline std::string BoardInput(std::int32_t aKerf, std::string_view aStock, std::string_view aPieces,
                              std::string_view aMaterialExtra = "") {
  return fmt::format(R"({{
    "defaultUnits": {{"length": "mm"}},
    "devices": [{{"id": 1, "title": "Saw", "materialKind": "2d", "fullCutsOnly": true, "firstCutDirection": "any"}}],
    "materials": [{{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": {},
                    "canRotate": true{}}}],
    "stock": {},
    "pieces": {}
  }})",
                     aKerf, aMaterialExtra, aStock, aPieces);
}

// BoardInput with the material cut by the algorithm registered as aAlgorithm.
inline std::string BoardInputFor(std::string_view aAlgorithm, std::int32_t aKerf, std::string_view aStock,
                                 std::string_view aPieces) {
  return BoardInput(aKerf, aStock, aPieces, fmt::format(R"(, "algorithm": "{}")", aAlgorithm));
}

}  // namespace KvBoardInput
