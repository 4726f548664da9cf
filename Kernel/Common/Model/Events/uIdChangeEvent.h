// The event every model object with an id owns as its OnIdChange; the repositories re-key by it.
#pragma once

#include "Interfaces/Events/uIIdChangeEvent.h"

KV_EVENT_UNIT(TIdChangeEventUnit, "Kernel/Common/uIdChangeEvent", false);

using TIdChangeEventHandler = TKvEventHandler<IKvObject*, int64_t, int64_t>;
using TIdChangeEvent = TKvEvent<TIdChangeEventUnit, IKvObject*, int64_t, int64_t>;
