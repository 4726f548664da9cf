// The change notification of a model object: handlers receive the sender.
#pragma once

#include "Base/uKvEvent.h"
#include "Base/uKvObject.h"

using INotifyEventHandler = IKvEventHandler<IKvObject*>;
using INotifyEvent = IKvEvent<IKvObject*>;
