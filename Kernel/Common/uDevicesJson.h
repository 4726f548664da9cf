// The repository of the input's devices. So far its in-memory level; reading from JSON comes on top of it.
#pragma once

#include "uDevices.h"

class TDevicesJson : public TDevicesMemory {};
