// The item event of device collections.
#pragma once

#include "Interfaces/Events/uIDeviceChangeEvent.h"

KV_EVENT_UNIT(TDeviceChangeEventUnit, "Kernel/Common/uDeviceChangeEvent", false);

using TDeviceChangeEvent = TKvEvent<TDeviceChangeEventUnit, IKvObject*, const std::shared_ptr<IDevice>&, int32_t>;
