// The shape check of the "velmar" settings: internals.algorithms.velmar of the configuration and
// algorithmData.velmar of the input's materials, stock items and pieces. Only JSON kinds, signs and ranges are
// checked, and the first violation raises with a message naming its key; reading values is the records' job.
#pragma once

#include <string_view>

#include "Base/uKvDefaultUnits.h"
#include "Json/uKvJsonText.h"

// Walks the dotted aPath from aValue: the value reached, or nullptr where a member is missing (or aValue is null).
// A value on the way that is not an object raises EArgumentException "<aPath>: parent must be an object.".
const TKvJson* ResolveVelmarJsonPath(const TKvJson* aValue, std::string_view aPath);

// Checks the section "internals.algorithms.velmar" (aIsConfiguration) or "algorithmData.velmar" of aRoot, the whole
// configuration or one input item; lengths given as plain numbers are in aUnits.Length. Nothing for a null root
// or an absent section. A section that is not an object raises "<section> must be an object."; a failed check
// raises "<section>.<key>: <what is wrong>" (EArgumentException each).
void ValidateVelmarSettings(const TKvJson* aRoot, const TDefaultUnits& aUnits, bool aIsConfiguration);
