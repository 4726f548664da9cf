#include "Json/uKvJsonValidation.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "uZrExceptions.h"

namespace {

struct TValidatorRegistry {
  std::shared_mutex theLock;
  std::map<std::string, TKvJsonLoadValidator, std::less<>> theValidators;
};

// Built on first use, so that registrations from the initialisation of any unit find it.
TValidatorRegistry& Registry() {
  static TValidatorRegistry lRegistry;
  return lRegistry;
}

}  // namespace

void RegisterJsonLoadValidator(std::string_view aAlgorithmId, TKvJsonLoadValidator aValidator) {
  if (aValidator == nullptr) throw EArgumentNilException("JSON load validator");
  TValidatorRegistry& lRegistry = Registry();
  std::unique_lock lGuard(lRegistry.theLock);
  lRegistry.theValidators.insert_or_assign(std::string(aAlgorithmId), aValidator);
}

void RunJsonLoadValidators(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aEntity, const TKvJson& aJson,
                           const TDefaultUnits& aUnits, TKvGlobalConfig* aSettings) {
  // The validators run on a copy taken under the lock, so that one of them may even register another.
  std::vector<TKvJsonLoadValidator> lValidators;
  {
    TValidatorRegistry& lRegistry = Registry();
    std::shared_lock lGuard(lRegistry.theLock);
    lValidators.reserve(lRegistry.theValidators.size());
    for (const auto& lEntry : lRegistry.theValidators) lValidators.push_back(lEntry.second);
  }
  for (const TKvJsonLoadValidator lValidator : lValidators) lValidator(aKind, aEntity, aJson, aUnits, aSettings);
}
