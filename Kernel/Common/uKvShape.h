// Piece shapes. So far: the shape kinds.
#pragma once

#include "uKvEnumInfo.h"

KV_DECLARE_ENUM(TShapeType, stNone, stRectangle, stLinear, stAny, stSlantRectangle, stL, stRightTriangle,
                stSlopeRectangle, stTrapezoid, stOctagon, stEllipse, stCircle, stHoop);
