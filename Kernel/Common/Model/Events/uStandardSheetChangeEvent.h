// The item event of standard-sheet lists.
#pragma once

#include "Interfaces/Events/uIStandardSheetChangeEvent.h"

// Gives handler and event the same argument list, an object pointer, a shared standard sheet and a
// 32-bit integer.
KV_EVENT_UNIT(TStandardSheetChangeEventUnit, "Kernel/Common/uStandardSheetChangeEvent", false);

using TStandardSheetChangeEventHandler = TKvEventHandler<IKvObject*, const std::shared_ptr<IStandardSheet>&, int32_t>;
using TStandardSheetChangeEvent =
    TKvEvent<TStandardSheetChangeEventUnit, IKvObject*, const std::shared_ptr<IStandardSheet>&, int32_t>;
