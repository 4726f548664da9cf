// The item event of material collections.
#pragma once

#include "Interfaces/Events/uIMaterialChangeEvent.h"

KV_EVENT_UNIT(TMaterialChangeEventUnit, "Kernel/Common/uMaterialChangeEvent", false);

using TMaterialChangeEvent = TKvEvent<TMaterialChangeEventUnit, IKvObject*, const std::shared_ptr<IMaterial>&, int32_t>;
