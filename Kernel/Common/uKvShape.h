// Piece shapes. So far: the shape kinds and the shape interface, declared with IShape.
#pragma once

#include "uIShape.h"
