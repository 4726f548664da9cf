// The registry of JSON load validators: one plain procedure per algorithm id that checks, while the input and
// the configuration are loaded, the parts of them that concern its algorithm, and the run of all of them that
// the loaders call after each item they read.
#pragma once

#include <memory>
#include <string_view>

#include "Base/uKvDefaultUnits.h"
#include "Base/uKvEnumInfo.h"
#include "Json/uKvJsonText.h"

class IKvObject;
class TKvGlobalConfig;

// Which loader calls.
KV_DECLARE_ENUM(TKvJsonValidationKind, jvkDevice, jvkMaterial, jvkStock, jvkPiece, jvkSettings);

// A validator. aEntity is the device, material, stock sheet or format just read (the validator asks it for the
// interface it needs), null for jvkSettings; aJson is that item's own JSON object, or the whole configuration
// object for jvkSettings; aUnits are the default units of the load; aSettings is the configuration just loaded
// for jvkSettings, null for the other kinds. It returns at once for kinds that do not concern it, refuses input
// by raising an exception with an English message naming the JSON path or item, and keeps no reference to the
// arguments.
using TKvJsonLoadValidator = void (*)(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aEntity,
                                      const TKvJson& aJson, const TDefaultUnits& aUnits, TKvGlobalConfig* aSettings);

// Stores aValidator under aAlgorithmId (compared exactly), replacing the one stored there. A null validator
// raises EArgumentNilException "JSON load validator" and changes nothing. Meant for start-up, before any load.
void RegisterJsonLoadValidator(std::string_view aAlgorithmId, TKvJsonLoadValidator aValidator);

// Calls every registered validator once with the arguments as given, in the registry's own order (by id, not by
// registration). The first exception stops the run and reaches the caller unchanged. Safe from many threads at
// once.
void RunJsonLoadValidators(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aEntity, const TKvJson& aJson,
                           const TDefaultUnits& aUnits, TKvGlobalConfig* aSettings);
