// The change event every model object owns as its OnChange.
#pragma once

#include "Base/uINotifyEvent.h"

KV_EVENT_UNIT(TNotifyEventUnit, "Kernel/Common/uNotifyEvent", false);

using TNotifyEventHandler = TKvEventHandler<IKvObject*>;
using TNotifyEvent = TKvEvent<TNotifyEventUnit, IKvObject*>;
