// The item event of result collections: handlers receive the sender, the item (aResult) and its position.
#pragma once

#include <cstdint>
#include <memory>

#include "Base/uKvEvent.h"
#include "Base/uKvObject.h"

class IResult;

using IResultChangeEventHandler = IKvEventHandler<IKvObject*, const std::shared_ptr<IResult>&, int32_t>;
using IResultChangeEvent = IKvEvent<IKvObject*, const std::shared_ptr<IResult>&, int32_t>;
