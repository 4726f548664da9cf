// Self-checks of the strip optimiser: fixed sheets and piece sets run through the whole optimiser, and fixed stripe
// plans laid out and finished, with their layouts checked for two faults: a guillotine depth outside the levels a
// stripe may use (below its first level, which counts the edging trims when asked to, or above the device's
// limit), and a side of a piece that no cut separates from what lies beside it. The optimiser's validation entry
// points run these suites in builds with KV_STRIPES_VALIDATION.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "Stripes/Model/uKvStripTypes.h"

class TKvStripValidation {
 public:
  TKvStripValidation() = delete;

  // What is wrong with the guillotine depths of aSolution's items, empty when nothing is: every item's depth lies
  // between the depth of a stripe's first free rectangle and the device's limit.
  static std::string DepthFault(const strip::TSolution& aSolution, std::int32_t aFirstDepth, std::int32_t aMaxDepth);
  // What is wrong with the cuts around aSolution's items (sheet coordinates, a cut at p removing p to p + kerf),
  // empty when nothing is: each side of every item lies on the sheet's edge or along cuts that cover it whole.
  static std::string MissingCutFault(const strip::TSolution& aSolution, std::int32_t aSheetLength,
                                     std::int32_t aSheetWidth, std::int32_t aKerf);

  // Each suite writes one line per failed case and a closing line with the counts to aOut; true when every case
  // passed. They use optimisers of their own and leave every other one as it was.
  static bool NegativeDepthSuite(std::ostream& aOut);
  static bool MissingCutSuite(std::ostream& aOut);
};
