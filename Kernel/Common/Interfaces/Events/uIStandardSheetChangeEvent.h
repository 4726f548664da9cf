// The item event of standard-sheet lists: handlers receive the sender, the item (aStandardSheet) and its position.
#pragma once

#include <cstdint>
#include <memory>

#include "Base/uKvEvent.h"
#include "Base/uKvObject.h"

class IStandardSheet;

using IStandardSheetChangeEventHandler = IKvEventHandler<IKvObject*, const std::shared_ptr<IStandardSheet>&, int32_t>;
using IStandardSheetChangeEvent = IKvEvent<IKvObject*, const std::shared_ptr<IStandardSheet>&, int32_t>;
