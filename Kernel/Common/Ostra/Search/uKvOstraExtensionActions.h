// The extension actions of the "ostra" depth-first search besides the plain piece and waste steps: the next
// pieces, a piece continuing the span above the segment, a corridor relief, an edge-aligned piece and a remnant
// stripe. They are members of the optimiser (uKvOstraExtensionActions.cpp); here is the size they compare pieces by.
#pragma once

#include <cstdint>
#include <optional>

class TKvOstraPiece;

namespace ostra {

// A piece's size with its length not shorter than its width, and whether that is the piece turned.
struct TNormalizedSize {
  std::int32_t Length = 0;
  std::int32_t Width = 0;
  bool Turned = false;
};
// The format's size when its length is not shorter than its width, else the turned size when the piece may turn,
// else none.
std::optional<TNormalizedSize> NormalizedSize(const TKvOstraPiece& aPiece);

}  // namespace ostra
