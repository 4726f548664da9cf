// The repository of the input's materials. So far its in-memory level; reading from JSON comes on top of it.
#pragma once

#include "uMaterials.h"

class TMaterialsJson : public TMaterialsMemory {};
