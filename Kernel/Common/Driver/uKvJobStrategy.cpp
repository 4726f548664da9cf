/*
 * Chooses and builds the strategy object for a try. Classes are kept sorted by priority when
 * registered, so SelectClass can take the first one whose Handles accepts the try. CreateStrategy
 * builds that class and passes the result through the decorators in turn. The simple strategy
 * accepts every try, so in the default registry a more specific class needs a lower priority to be
 * reached.
 */
#include "Driver/uKvJobStrategy.h"

#include <algorithm>

#include "Driver/uKvJobAdaptiveStrategy.h"
#include "Driver/uKvJobSimpleStrategy.h"
#include "uZrExceptions.h"

#if __has_include("uKvJobGaStrategy.h")
#include "Driver/uKvJobGaStrategy.h"
#define KV_HAS_GA_JOB_STRATEGY 1
#endif

TKvJobStrategyRegistry& TKvJobStrategyRegistry::Default() {
  // Allocated once and never freed, so the registry stays usable while other static objects are
  // being destroyed.
  static TKvJobStrategyRegistry* lRegistry = [] {
    auto* lResult = new TKvJobStrategyRegistry();
#ifdef KV_HAS_GA_JOB_STRATEGY
    lResult->RegisterStrategy(JobStrategyClassOf<TKvGaJobStrategy>());
#endif
    lResult->RegisterStrategy(JobStrategyClassOf<TKvSimpleJobStrategy>());
    lResult->RegisterDecorator(&TKvAdaptiveJobStrategy::Decorate);
    return lResult;
  }();
  return *lRegistry;
}

void TKvJobStrategyRegistry::RegisterStrategy(TKvJobStrategyClass aClass) {
  if (!aClass.Handles || !aClass.PreparationStepsFor || !aClass.Priority || !aClass.Create)
    throw EArgumentNilException("aClass");
  const std::int32_t lPriority = aClass.Priority();
  // Stops at the first strictly greater priority: adding 100 to 100, 1000 gives 100, 100, 1000
  // with the new class second.
  const auto lAt = std::find_if(theClasses.begin(), theClasses.end(),
                                [&](const TKvJobStrategyClass& aOther) { return aOther.Priority() > lPriority; });
  theClasses.insert(lAt, std::move(aClass));
}

void TKvJobStrategyRegistry::RegisterDecorator(TKvJobStrategyDecorator aDecorator) {
  if (!aDecorator) throw EArgumentNilException("aFunction");
  theDecorators.push_back(std::move(aDecorator));
}

const TKvJobStrategyClass& TKvJobStrategyRegistry::SelectClass(const TTryConfig& aTryConfig) const {
  for (const TKvJobStrategyClass& lClass : theClasses)
    if (lClass.Handles(aTryConfig)) return lClass;
  throw Exception("No job strategy handles the given try config!");
}

std::unique_ptr<TKvJobStrategy> TKvJobStrategyRegistry::CreateStrategy(TKvJobStrategyHost& aHost,
                                                                       const TTryConfig& aTryConfig) const {
  std::unique_ptr<TKvJobStrategy> lStrategy = SelectClass(aTryConfig).Create(aHost);
  // A raising decorator leaves lStrategy to be freed on the way out.
  for (const TKvJobStrategyDecorator& lDecorator : theDecorators) {
    std::unique_ptr<TKvJobStrategy> lReplacement = lDecorator(lStrategy, aHost, aTryConfig);
    // The next decorator receives this replacement, so registration order decides the nesting.
    if (lReplacement) lStrategy = std::move(lReplacement);
  }
  return lStrategy;
}

std::int32_t TKvJobStrategyRegistry::PreparationStepsFor(const TTryConfig& aTryConfig) const {
  // Checked before the selection, so an inactive try that no class handles gives 0 instead of an
  // exception.
  if (!aTryConfig.theActive) return 0;
  return SelectClass(aTryConfig).PreparationStepsFor(aTryConfig);
}
