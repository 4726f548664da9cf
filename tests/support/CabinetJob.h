// The cabinet job of the engine program's tests: cabinet parts on white chipboard with an offcut in stock, and a
// configuration whose one try has the time limits 1 s (single), 2 s (variant) and 3 s (profile).
#pragma once

namespace CabinetJob {

inline constexpr const char* cConfig = R"({"version": 3, "profiles": [{"name": "quick", "active": true,
  "limits": {"single": {"maxTime": {"enabled": true, "limit": 1}},
             "variant": {"maxTime": {"enabled": true, "limit": 2}},
             "profile": {"maxTime": {"enabled": true, "limit": 3}}}}]})";

inline constexpr const char* cInput = R"({
  "defaultUnits": {"length": "mm", "angle": "deg"},
  "devices": [{"id": 1, "title": "Panel saw", "materialKind": "2d", "minCutSize": 5}],
  "materials": [
    {"id": 10, "title": "Chipboard 18 white", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
     "canRotate": true, "reuseWaste": {"enabled": true, "minShorterLength": 200, "minLongerLength": 400}}
  ],
  "stock": [
    {"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 3},
    {"id": 101, "materialId": 10, "length": 1200, "width": 700, "quantity": 1}
  ],
  "pieces": [
    {"id": 1, "materialId": 10, "length": 720, "width": 560, "quantity": 6, "identifier": "SIDE"},
    {"id": 2, "materialId": 10, "length": 564, "width": 560, "quantity": 3, "identifier": "BOTTOM"},
    {"id": 3, "materialId": 10, "length": 564, "width": 100, "quantity": 4, "identifier": "RAIL"},
    {"id": 4, "materialId": 10, "length": 716, "width": 596, "quantity": 3, "identifier": "DOOR"}
  ]
})";

}  // namespace CabinetJob
