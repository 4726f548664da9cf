// The learned ranking's node table as C++ source: the training tool writes a trained table in the form the
// learned-score unit compiles, and reads such a source back to compare or score it.
#pragma once

#include <string>
#include <string_view>

#include "Ostra/Search/uKvOstraTreeFitter.h"

namespace ostra {

// The array definition "constexpr TMlNode cTrainedTable[cMlNodeCount] = {...};", one node a line as {leaf, feature,
// threshold, left, right, value} with every double in its shortest exact form, after aComment (each of its lines
// becomes a "//" line). Raises an exception for a threshold or value that is not finite.
std::string WriteMlTableSource(const TMlTable& aTable, std::string_view aComment);

// The table of a source WriteMlTableSource wrote (its comments skipped). Raises an exception naming the node for a
// malformed node, a feature outside the vector, a child index outside the table, or a count other than 930.
TMlTable ReadMlTableSource(std::string_view aSource);

}  // namespace ostra
