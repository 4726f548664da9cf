// The item event of project collections: handlers receive the sender, the item (aProject) and its position.
#pragma once

#include <cstdint>
#include <memory>

#include "Base/uKvEvent.h"
#include "Base/uKvObject.h"

class IProject;

using IProjectChangeEventHandler = IKvEventHandler<IKvObject*, const std::shared_ptr<IProject>&, int32_t>;
using IProjectChangeEvent = IKvEvent<IKvObject*, const std::shared_ptr<IProject>&, int32_t>;
