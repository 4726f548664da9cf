// The item event of format collections.
#pragma once

#include "Interfaces/Events/uIFormatChangeEvent.h"

// Ties the event unit to handlers that receive an object pointer, a shared format and a 32-bit
// integer.
KV_EVENT_UNIT(TFormatChangeEventUnit, "Kernel/Common/uFormatChangeEvent", false);

using TFormatChangeEventHandler = TKvEventHandler<IKvObject*, const std::shared_ptr<IFormat>&, int32_t>;
using TFormatChangeEvent = TKvEvent<TFormatChangeEventUnit, IKvObject*, const std::shared_ptr<IFormat>&, int32_t>;
