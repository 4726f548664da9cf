// The item event of project collections.
// A handler is added once only: a second Add of the same handler changes nothing.
#pragma once

#include "Interfaces/Events/uIProjectChangeEvent.h"

KV_EVENT_UNIT(TProjectChangeEventUnit, "Kernel/Common/uProjectChangeEvent", true);

using TProjectChangeEvent = TKvEvent<TProjectChangeEventUnit, IKvObject*, const std::shared_ptr<IProject>&, int32_t>;
