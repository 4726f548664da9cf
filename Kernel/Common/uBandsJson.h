// The repository of the input's veneers (edge bands). So far its in-memory level; reading from JSON comes on
// top of it.
#pragma once

#include "uBands.h"

class TBandsJson : public TBandsMemory {};
