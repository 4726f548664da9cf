// The item event of template collections: handlers receive the sender, the item (aTemplate) and its position.
#pragma once

#include <cstdint>
#include <memory>

#include "Base/uKvEvent.h"
#include "Base/uKvObject.h"

class ITemplate;

using ITemplateChangeEventHandler = IKvEventHandler<IKvObject*, const std::shared_ptr<ITemplate>&, int32_t>;
using ITemplateChangeEvent = IKvEvent<IKvObject*, const std::shared_ptr<ITemplate>&, int32_t>;
