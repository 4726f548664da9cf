// The change notification of a model object: handlers receive the sender.
#pragma once

#include "uKvEvent.h"
#include "uKvObject.h"

using INotifyEventHandler = IKvEventHandler<IKvObject*>;
using INotifyEvent = IKvEvent<IKvObject*>;
