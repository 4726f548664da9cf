// The item event of template collections.
#pragma once

#include "Interfaces/Events/uITemplateChangeEvent.h"

KV_EVENT_UNIT(TTemplateChangeEventUnit, "Kernel/Common/uTemplateChangeEvent", false);

using TTemplateChangeEvent = TKvEvent<TTemplateChangeEventUnit, IKvObject*, const std::shared_ptr<ITemplate>&, int32_t>;
