// The item event of sheet-defect lists: handlers receive the sender, the item (aDefect) and its position.
#pragma once

#include <cstdint>
#include <memory>

#include "Base/uKvEvent.h"
#include "Base/uKvObject.h"

class ISheetDefect;

using ISheetDefectChangeEventHandler = IKvEventHandler<IKvObject*, const std::shared_ptr<ISheetDefect>&, int32_t>;
using ISheetDefectChangeEvent = IKvEvent<IKvObject*, const std::shared_ptr<ISheetDefect>&, int32_t>;
