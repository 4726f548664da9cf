// The item event of format collections: handlers receive the sender, the item (aFormat) and its position.
#pragma once

#include <cstdint>
#include <memory>

#include "Base/uKvEvent.h"
#include "Base/uKvObject.h"

class IFormat;

using IFormatChangeEventHandler = IKvEventHandler<IKvObject*, const std::shared_ptr<IFormat>&, int32_t>;
using IFormatChangeEvent = IKvEvent<IKvObject*, const std::shared_ptr<IFormat>&, int32_t>;
