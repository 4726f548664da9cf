// The item event of band collections.
#pragma once

#include "Interfaces/Events/uIBandChangeEvent.h"

KV_EVENT_UNIT(TBandChangeEventUnit, "Kernel/Common/uBandChangeEvent", false);

using TBandChangeEvent = TKvEvent<TBandChangeEventUnit, IKvObject*, const std::shared_ptr<IBand>&, int32_t>;
