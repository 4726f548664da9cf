// The guillotine cuts of a layout of placed rectangles: the service every algorithm that lays rectangles on a sheet
// asks for the cuts that separate its pieces.
#pragma once

#include <cstdint>

#include "Base/uICommon.h"

class ISheet;
class TCuts;
class TUsedSheet;

// The trimmed area of a sheet in the rectangle search's terms: the edging of each side, plus the kerf where it is
// above 0, and the usable size, which counts one kerf more than the pieces may cover.
struct TTrimmedArea {
  std::int32_t West = 0, East = 0, North = 0, South = 0;
  std::int32_t Length = 0, Width = 0;
};
TTrimmedArea TrimmedAreaOf(const ISheet& aSheet);

// The guillotine cuts that separate the placed pieces (and the pieces from the waste beside them) inside the
// trimmed area, the first level in aPrefCutDir where it has a cut (cdAny: horizontal first). Each vertical cut
// takes its kerf to its right, each horizontal one below it. Cuts that end at the trimmed border run on to the
// sheet edge. aCuts is cleared first; nothing for a layout without a stock sheet.
void PlacedRectangleCuts(TUsedSheet& aUsedSheet, TCuts& aCuts, TCutDirection aPrefCutDir);
