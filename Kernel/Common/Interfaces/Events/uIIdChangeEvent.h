// The id change of a model object: handlers receive the sender, the new id and the old id.
#pragma once

#include <cstdint>

#include "Base/uKvEvent.h"
#include "Base/uKvObject.h"

using IIdChangeEventHandler = IKvEventHandler<IKvObject*, int64_t, int64_t>;
using IIdChangeEvent = IKvEvent<IKvObject*, int64_t, int64_t>;
