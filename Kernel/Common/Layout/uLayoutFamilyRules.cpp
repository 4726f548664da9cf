/*
 * Keeps one table of rules per family name for the whole process; an unknown name yields the
 * defaults.
 */
#include "Layout/uLayoutFamilyRules.h"

#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace {

struct TFamilyRulesRegistry {
  std::shared_mutex theLock;
  std::map<std::string, TLayoutFamilyRules, std::less<>> theRules;
};

TFamilyRulesRegistry& Registry() {
  // Built on the first call, so a registration made during static initialization already finds the
  // table.
  static TFamilyRulesRegistry lRegistry;
  return lRegistry;
}

}  // namespace

void RegisterLayoutFamilyRules(const std::string& aFamily, const TLayoutFamilyRules& aRules) {
  TFamilyRulesRegistry& lRegistry = Registry();
  std::unique_lock lGuard(lRegistry.theLock);
  lRegistry.theRules.insert_or_assign(aFamily, aRules);
}

TLayoutFamilyRules LayoutFamilyRulesOf(std::string_view aFamily) {
  TFamilyRulesRegistry& lRegistry = Registry();
  // Lookups share the lock, and the result is copied out before it is released.
  std::shared_lock lGuard(lRegistry.theLock);
  const auto lFound = lRegistry.theRules.find(aFamily);
  return lFound != lRegistry.theRules.end() ? lFound->second : TLayoutFamilyRules{};
}
