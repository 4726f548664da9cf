// Common types of the project model: the enumerations that devices, materials, stock, formats and projects
// share, and that the input and output JSON carry by name.
#pragma once

#include "Base/uKvEnumInfo.h"

// Of the device.
KV_DECLARE_ENUM(TStripCutting, scNone, scByLength, scByWidth);
KV_DECLARE_ENUM(TEdgingCuts, ecOptimal, ecHorizontalFirst, ecVerticalFirst);
KV_DECLARE_ENUM(TOriginEdgingCuts, oecDefault, oecTwoFullCuts);
KV_DECLARE_ENUM(TCutDirection, cdHorizontal, cdVertical, cdAny);
KV_DECLARE_ENUM(TMaterialKind, mkUnknown, mk1D, mk2D);
KV_DECLARE_ENUM(TSlantMeasurement, smFromMiddleToLeft, smFromMiddleToRight, smFromLeft, smFromRight);
KV_DECLARE_ENUM(TMirror, mHorizontal, mVertical);

// Grain direction of a sheet; a piece carries a set of them.
KV_DECLARE_ENUM(TOrnament, oNone, oByWidth, oByLength);

// Of the material.
KV_DECLARE_ENUM(TCuttingDimensions, cdNet, cdGross);
KV_DECLARE_ENUM(TQualityLevel, qlPrecission, qlCompromise, qlSpeed);

// Priorities: of a project, and the named priorities of the input's pieces and stock.
KV_DECLARE_ENUM(TProjectPriority, prpDefault, prpNormal, prpHigh, prpCritical);
KV_DECLARE_ENUM(TOldPiecePriority, ppNormal, ppHigh, ppCritical, ppDefault);
KV_DECLARE_ENUM(TOldStockPriority, spNormal, spLow);
