// The item event of material collections: handlers receive the sender, the item (aMaterial) and its position.
#pragma once

#include <cstdint>
#include <memory>

#include "Base/uKvEvent.h"
#include "Base/uKvObject.h"

class IMaterial;

using IMaterialChangeEventHandler = IKvEventHandler<IKvObject*, const std::shared_ptr<IMaterial>&, int32_t>;
using IMaterialChangeEvent = IKvEvent<IKvObject*, const std::shared_ptr<IMaterial>&, int32_t>;
