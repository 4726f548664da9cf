// The dissection of an orthogonal region (counter-clockwise, integer hundredths) into pieces along horizontal lines
// through its reflex corners: chords between corners on one line, then rays to the right and to the left up to the
// nearest vertical edge; each stage's outline and chords form a graph whose faces are the next stage's pieces. The
// pieces are then cut into cells.
#pragma once

#include <vector>

#include "uKvOrthogonalOutline.h"

// The pieces of the region, each a closed orthogonal outline.
std::vector<std::vector<KvIntVertex>> KvDissect(const KvOrthogonalPolygon& aRegion);

// The cells of one piece: the piece cut into horizontal bands at the y of every horizontal segment given (and of
// the piece's own corners) within its height, each band cut at the x values given and at the piece's own vertical
// edges. For a rectangular piece these are the bands of its box between the region's horizontal segments.
std::vector<KvIntBox> KvPieceCells(const std::vector<KvIntVertex>& aPiece, const std::vector<KvSegmentPtr>& aHorizontal,
                                   const std::vector<int64_t>& aXs);

// The cells of the region: the cells of every piece, in piece order. When the pieces do not cover the region
// exactly, the region itself is cut instead.
std::vector<KvIntBox> KvRegionCells(const KvOrthogonalPolygon& aRegion);
