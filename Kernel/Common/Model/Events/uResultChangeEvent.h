// The item event of result collections.
#pragma once

#include "Interfaces/Events/uIResultChangeEvent.h"

KV_EVENT_UNIT(TResultChangeEventUnit, "Kernel/Common/uResultChangeEvent", false);

using TResultChangeEvent = TKvEvent<TResultChangeEventUnit, IKvObject*, const std::shared_ptr<IResult>&, int32_t>;
