// Not fitted yet.
#include "uKvStripWidthTrees.h"

namespace strip {

extern const bool cBuiltinWidthTreesInUse = false;

extern const TWidthTreeTable cBuiltinWidthTrees{};

}  // namespace strip
