// The item event of band collections: handlers receive the sender, the item (aBand) and its position.
#pragma once

#include <cstdint>
#include <memory>

#include "Base/uKvEvent.h"
#include "Base/uKvObject.h"

class IBand;

using IBandChangeEventHandler = IKvEventHandler<IKvObject*, const std::shared_ptr<IBand>&, int32_t>;
using IBandChangeEvent = IKvEvent<IKvObject*, const std::shared_ptr<IBand>&, int32_t>;
