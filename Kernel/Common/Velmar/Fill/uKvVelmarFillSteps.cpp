/*
 * Binds the fill searches to the free-space, option and placement code by packing it into one set
 * of callables. The two free-space steps share one TVelmarFillSpace, the option step calls the
 * source in the recursive fill setup, and the last two forward to the leaf option functions. A set
 * can come out without its option step, so the from-empty search asks VelmarFillStepsComplete
 * before it calls any of them.
 */
#include "Velmar/Fill/uKvVelmarFillSteps.h"

#include <memory>

#include "Velmar/Fill/uKvVelmarFillSpace.h"
#include "Velmar/Fill/uKvVelmarLeafOptions.h"

bool VelmarFillStepsComplete(const TVelmarFillSteps& aSteps) {
  return aSteps.RemainingPending && aSteps.CollectFreeRects && aSteps.GenerateOptions && aSteps.LeafOptionAdmissible &&
         aSteps.ApplyLeafOption;
}

TVelmarFillSteps VelmarRunFillSteps(const TKvVelmarOptimizer& aOptimizer, const TVelmarStripRules& aRules,
                                    const TVelmarRecursiveFillSetup& aFill) {
  // Shared ownership keeps the free space alive as long as a copy of either callable exists, after
  // this function has returned.
  const auto lSpace = std::make_shared<TVelmarFillSpace>(aOptimizer, aRules);
  TVelmarFillSteps lSteps;
  lSteps.RemainingPending = [lSpace](const TKvVelmarCandidate& aCandidate) {
    return lSpace->BuildRemainingPending(aCandidate);
  };
  lSteps.CollectFreeRects = [lSpace](const TKvVelmarCandidate& aCandidate, const std::vector<TPendingPiece>& aPending,
                                     bool aComposites) {
    return lSpace->CollectFreeRects(aCandidate, aPending, aComposites);
  };
  // Without an option source this step stays empty, and calling an empty std::function would
  // throw.
  if (aFill.Options) {
    lSteps.GenerateOptions = [&aFill](const TKvVelmarCandidate& aCandidate, const TFreeRectRef& aRect,
                                      const std::vector<TPendingPiece>& aPending, bool aRequiredOnly) {
      std::vector<TStripOption> lOptions;
      aFill.Options(aCandidate, aRect.Rect, aPending, aRequiredOnly, lOptions);
      return lOptions;
    };
  }
  lSteps.LeafOptionAdmissible = [](const TKvVelmarCandidate& aCandidate, const TFreeRectRef& aRect,
                                   const TStripOption& aOption) {
    return LeafOptionAdmissible(aCandidate, aRect, aOption);
  };
  lSteps.ApplyLeafOption = [&aOptimizer](TKvVelmarCandidate& aCandidate, const TFreeRectRef& aRect,
                                         const TStripOption& aOption) {
    return ApplyLeafOption(aCandidate, aRect, aOption, aOptimizer);
  };
  return lSteps;
}
