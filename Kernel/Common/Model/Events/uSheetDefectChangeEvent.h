// The item event of sheet-defect lists.
#pragma once

#include "Interfaces/Events/uISheetDefectChangeEvent.h"

// Ties the event unit to handlers that receive an object pointer, a shared sheet defect and a
// 32-bit integer.
KV_EVENT_UNIT(TSheetDefectChangeEventUnit, "Kernel/Common/uSheetDefectChangeEvent", false);

using TSheetDefectChangeEventHandler = TKvEventHandler<IKvObject*, const std::shared_ptr<ISheetDefect>&, int32_t>;
using TSheetDefectChangeEvent =
    TKvEvent<TSheetDefectChangeEventUnit, IKvObject*, const std::shared_ptr<ISheetDefect>&, int32_t>;
