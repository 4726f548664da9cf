// The load check of "velmar": the shape of every velmar settings section (configuration and input items), and the
// input checks of the belt-roll search for the materials, stock items and pieces planned with it, so that input
// it cannot honour is refused while it is read.
#pragma once

#include <memory>

#include "Json/uKvJsonValidation.h"

class IMaterial;

inline constexpr const char* cVelmarAlgorithmName = "velmar";

// The material asks for "velmar" by its own algorithm text.
bool MaterialUsesVelmar(const std::shared_ptr<IMaterial>& aMaterial);

// The validator (see the validator registry for the arguments).
void VelmarJsonLoadValidator(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aEntity,
                             const TKvJson& aJson, const TDefaultUnits& aUnits, TKvGlobalConfig* aSettings);
