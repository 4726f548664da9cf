// The item event of device collections: handlers receive the sender, the item (aDevice) and its position.
#pragma once

#include <cstdint>
#include <memory>

#include "Base/uKvEvent.h"
#include "Base/uKvObject.h"

class IDevice;

using IDeviceChangeEventHandler = IKvEventHandler<IKvObject*, const std::shared_ptr<IDevice>&, int32_t>;
using IDeviceChangeEvent = IKvEvent<IKvObject*, const std::shared_ptr<IDevice>&, int32_t>;
