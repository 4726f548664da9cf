// Plans of the guillotine optimiser as layouts of the layout checker: an input document that describes the
// optimiser's sheet, material, device and pieces, and the publication of a built solution as a used sheet on its
// stock item, so that every plan a test builds can be held against the checker's rules.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Guillotine2D/Search/uKvGuillotine2DOptimizer.h"
#include "Layout/uLayoutChecker.h"
#include "support/LayoutFixture.h"

class TUsedSheet;
class TUsedSheets;

// The stock item of a guillotine fixture's document.
constexpr std::int64_t cGuillotineStockId = 100;

// The input document for the configuration, pieces and defects: one saw (minimum cut size and distance, depth and
// cut-length limits, first cut direction), one material (kerf, edge cuts, reusable sizes, grain), stock item 100
// (size, edging, minimum edge distances, grain, defects) and one entry per piece, whose id must be the piece's
// decimal id. Lengths go in micrometres, so that every length of the optimiser's unit comes across exactly.
std::string GuillotineInputJson(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                                const std::vector<TGuillotineDefect>& aDefects);

// The solution as a new entry of aList on the fixture's stock item: each placement as its piece (turned by 900 when
// it lies crosswise), the waste with its reusable flag, the cuts in order.
TUsedSheet& PublishGuillotineSolution(const TLayoutFixture& aFixture, TUsedSheets& aList,
                                      const TGuillotineSolution& aSolution, std::int64_t aStockId = cGuillotineStockId);

// A layout fixture made from the optimiser's input, which checks the solutions built on it.
class TGuillotineLayoutCheck {
 public:
  TGuillotineLayoutCheck(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                         const std::vector<TGuillotineDefect>& aDefects);
  // The checker's faults of the solution published on the stock item, with the cut rules of its material and device.
  std::vector<TLayoutFault> Faults(const TGuillotineSolution& aSolution) const;
  const TLayoutFixture& Fixture() const { return theFixture; }

 private:
  TLayoutFixture theFixture;
};
