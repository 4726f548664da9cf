// The repository of the input's stock. So far its in-memory level; reading from JSON comes on top of it.
#pragma once

#include "uSheets.h"

class TSheetsJson : public TSheetsMemory {};
