// The item event of sheet collections: handlers receive the sender, the item (aSheet) and its position.
#pragma once

#include <cstdint>
#include <memory>

#include "Base/uKvEvent.h"
#include "Base/uKvObject.h"

class ISheet;

using ISheetChangeEventHandler = IKvEventHandler<IKvObject*, const std::shared_ptr<ISheet>&, int32_t>;
using ISheetChangeEvent = IKvEvent<IKvObject*, const std::shared_ptr<ISheet>&, int32_t>;
