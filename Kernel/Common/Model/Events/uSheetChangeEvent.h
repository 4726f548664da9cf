// The item event of sheet collections.
#pragma once

#include "Interfaces/Events/uISheetChangeEvent.h"

KV_EVENT_UNIT(TSheetChangeEventUnit, "Kernel/Common/uSheetChangeEvent", false);

using TSheetChangeEvent = TKvEvent<TSheetChangeEventUnit, IKvObject*, const std::shared_ptr<ISheet>&, int32_t>;
