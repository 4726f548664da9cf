/*
 * Turns a finished layout into new search roots that begin with a remnant strip cut at the origin,
 * as deep as the free strip left at the layout's far side. TryNearEndReflection filters the layout
 * and measures the strips, TryReflectionStrip weighs one of them and builds its root, and
 * RunReflectionSearch searches from there. The nested search borrows the optimiser's own variant
 * stack and speed flags, so these are put back when it ends. Attempts, time spent and strips
 * already searched stay in the optimiser and limit later calls too.
 */
#include "Ostra/Search/uKvOstraReflection.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "Base/uKvScopeGuard.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace ostra {

// A hard limit of 60000 ms gives 3000 ms; one of 20000 ms gives 1000 ms, which is raised to 2000
// ms.
std::int64_t ReflectionTotalBudgetMs(std::int64_t aHardLimitMs) {
  return aHardLimitMs > 0 ? std::max<std::int64_t>(2000, aHardLimitMs / 20) : 16000;
}

// A hard limit of 60000 ms gives 600 ms, while 3000 ms gives 30 ms, which is raised to 50 ms.
std::int64_t ReflectionSearchBudgetMs(std::int64_t aHardLimitMs) {
  return std::clamp<std::int64_t>(aHardLimitMs > 0 ? aHardLimitMs / 100 : 2000, 50, 2000);
}

double ReflectionStripArea(const TKvConfiguration& aConfiguration, const TNearEndUsable& aUsable, bool aVertical,
                           std::int32_t aSize) {
  const TKvConfiguration& c = aConfiguration;
  const TNearEndUsable& u = aUsable;
  // The ends are added in 64 bits, so a position plus a length cannot overflow.
  const std::int64_t lEndX = std::int64_t{u.X} + u.L, lEndY = std::int64_t{u.Y} + u.W;
  std::int64_t x0 = u.X, y0 = u.Y;
  std::int64_t x1 = aVertical ? std::int64_t{u.X} + aSize : lEndX, y1 = aVertical ? lEndY : std::int64_t{u.Y} + aSize;
  // The edging trims beside the strip go with it.
  if (c.EdgingCuts == ecOptimal) {
    if (!(c.EdgingFullLeftTopCuts || c.EdgingLeft <= 0)) x0 = 0;
    if (!(c.EdgingFullLeftTopCuts || c.EdgingTop <= 0)) y0 = 0;
    // A horizontal strip has x1 at the usable end and so takes in the right trim; a vertical one
    // takes in the bottom trim through y1 in the same way.
    if (x1 == lEndX && c.EdgingRight > 0) x1 = c.SheetLength;
    if (y1 == lEndY && c.EdgingBottom > 0) y1 = c.SheetWidth;
  }
  return static_cast<double>(y1 - y0) * static_cast<double>(x1 - x0);
}

}  // namespace ostra

// What a finished layout gives every strip tried for it.
struct TKvOstraOptimizer::TReflectionContext {
  const TKvOstraCandidate& Finished;
  double Score = 0.0;
  // The summed area of the layout's remnants, and what a square metre of remnant is worth.
  double RemnantArea = 0.0;
  double ValuePerSqM = 0.0;
};

void TKvOstraOptimizer::TryNearEndReflection(const TKvOstraCandidate& aFinished, double aScore) {
  const TKvConfiguration& c = theConfiguration;
  // The depth test keeps a layout finished inside the nested search from starting another one. The
  // layout must also hold every piece, since a partial one says nothing about the space left over.
  if (theNearEndReflectionDepth > 0 || theTryConfig.BestSolutionCriterion != bscCost || !c.ReuseWaste ||
      theNearEndReflectionAttempts >= ostra::cMaxReflectionSearches || aFinished.Count() == 0 ||
      !aFinished.GetAvailablePieces().empty() || IsSearchStopped())
    return;
  if (theNearEndReflectionSpentMs >= ostra::ReflectionTotalBudgetMs(theHardLimitMs)) return;
  if (!theNearEndUsableValid) {
    // The usable area is the open segment of a root without pieces; it is read once and kept for
    // later calls.
    const TKvOstraCandidate lRoot(*theMyPieces, aFinished.GetConfiguration());
    const TKvSegment* s = lRoot.GetSegment();
    if (s == nullptr) return;
    theNearEndUsable = {s->GetPosX(), s->GetPosY(), s->GetLength(), s->GetWidth()};
    theNearEndUsableValid = true;
  }
  std::int64_t lMinX = std::numeric_limits<std::int64_t>::max(), lMinY = lMinX, lRight = 0, lBottom = 0;
  for (const TKvOstraCandidatePiece& p : aFinished.GetPieces()) {
    lMinX = std::min<std::int64_t>(lMinX, p.GetPosX());
    lMinY = std::min<std::int64_t>(lMinY, p.GetPosY());
    lRight = std::max(lRight, std::int64_t{p.GetPosX()} + p.GetLength());
    lBottom = std::max(lBottom, std::int64_t{p.GetPosY()} + p.GetWidth());
  }
  double lRemnants = 0.0;
  for (const TKvWaste& w : aFinished.GetRecyclableWaste()) lRemnants += static_cast<double>(w.Length) * w.Width;
  const double lMultiplier = c.PriceToCostMultiplier <= 0 ? 1.0 : c.PriceToCostMultiplier;
  // A remnant is worth its material price, scaled by how likely it is to be used, plus the
  // disposal cost it avoids. Price 10, multiplier 0 (taken as 1), usage 0.5, 0.1 per kg and 25 kg
  // give 5 + 2.5 = 7.5.
  const double v = c.PricePerSqM * lMultiplier * std::clamp(c.ReusableWasteExpectedUsage, 0.0, 1.0) +
                   c.UtilizationCostPerKg * c.WeightOfSqM;
  if (!(v > 0)) return;
  const TReflectionContext lContext{aFinished, aScore, lRemnants, v};
  const ostra::TNearEndUsable& u = theNearEndUsable;
  // The free strip lies beyond the layout on the side away from where it starts.
  if (lMinY == u.Y)
    TryReflectionStrip(lContext, cdHorizontal, static_cast<std::int32_t>(std::int64_t{u.Y} + u.W - lBottom - c.Kerf));
  // With the usable area from x 10 over 6000, the layout ending at 5000 and a kerf of 4, the strip
  // is 6010 - 5000 - 4 = 1006 deep. A layout that starts at both near borders is tried in both
  // directions.
  if (lMinX == u.X)
    TryReflectionStrip(lContext, cdVertical, static_cast<std::int32_t>(std::int64_t{u.X} + u.L - lRight - c.Kerf));
}

void TKvOstraOptimizer::TryReflectionStrip(const TReflectionContext& aContext, TCutDirection aDirection,
                                           std::int32_t aSize) {
  const TKvConfiguration& c = theConfiguration;
  const ostra::TNearEndUsable& u = theNearEndUsable;
  // Checked again here because the horizontal strip tried just before may have used up the
  // attempts or the time.
  if (theNearEndReflectionAttempts >= ostra::cMaxReflectionSearches ||
      theNearEndReflectionSpentMs >= ostra::ReflectionTotalBudgetMs(theHardLimitMs))
    return;
  const bool lVertical = aDirection == cdVertical;
  const std::int32_t ms =
      c.MinRecycleShorterDim > 0 ? c.MinRecycleShorterDim : c.Tuning.DefaultReuseTemplateMinStripSize;
  // The strip must be big enough to keep as a remnant and to cut, and what remains behind it and
  // its kerf must still be wide enough for a cut.
  if (aSize < ms || aSize < c.MinCutWidth || std::int64_t{lVertical ? u.L : u.W} - aSize - c.Kerf < c.MinCutWidth)
    return;
  // The estimate is the old score plus the value of the remnant area gained; the two divisors turn
  // area units into square metres. A strip of 2e10 against remnants of 1.5e10 gains 0.5 square
  // metres, so at 8 a square metre it adds 4.
  double m = aContext.Score + (CalcReflectionStripArea(aDirection, aSize) - aContext.RemnantArea) / 10000.0 /
                                  1000000.0 * aContext.ValuePerSqM;
  // A layout without a remnant would get its first one here, so the reuse cost comes off the gain.
  if (aContext.Finished.GetRecyclableWaste().empty()) m -= c.ReuseCost;
  const bool lPromising = !(aContext.Score >= m || (HasBestScore() && m <= theBestScore));
  // The direction fills the high 32 bits and the depth the low ones, so equal depths in different
  // directions stay apart. A strip the estimate rejects is not recorded yet, so a later layout
  // with a better score can bring it up again.
  const std::uint64_t lKey = (static_cast<std::uint64_t>(aDirection) << 32) | static_cast<std::uint32_t>(aSize);
  if (theNearEndReflectionKeys.count(lKey) > 0) return;
  if (lPromising) theNearEndReflectionKeys.insert(lKey);
  auto lRoot = std::make_unique<TKvOstraCandidate>(*theMyPieces, &theConfiguration);
  const bool lCut =
      lVertical ? lRoot->AddWaste(aSize, u.W, cdVertical, false) : lRoot->AddWaste(u.L, aSize, cdHorizontal, false);
  // The root is of use when the cut strip counts as exactly one remnant and an open segment is
  // left for the pieces.
  if (!lCut || lRoot->GetRecyclableWaste().size() != 1 || lRoot->GetSegment() == nullptr) return;
  // A strip the estimate does not favour still goes when its money bound could beat the best.
  if (!lPromising) {
    if (!(CalcFinancialUpperBound(*lRoot) > theBestScore)) return;
    theNearEndReflectionKeys.insert(lKey);
  }
  ++theNearEndReflectionAttempts;
  lRoot->SetFirstLevel(true);
  RunReflectionSearch(std::move(lRoot));
}

double TKvOstraOptimizer::CalcReflectionStripArea(TCutDirection aDirection, std::int32_t aSize) const {
  return ostra::ReflectionStripArea(theConfiguration, theNearEndUsable, aDirection == cdVertical, aSize);
}

void TKvOstraOptimizer::RunReflectionSearch(std::unique_ptr<TKvOstraCandidate> aRoot) {
  const std::int64_t lStart = ElapsedMs();
  const std::int64_t b = ostra::ReflectionSearchBudgetMs(theHardLimitMs);
  // The nested search ends at its own budget, the hard limit or the lane's deadline, whichever is
  // first. With a budget of 600 ms begun at 12000 ms, D is at most 12600 and D1, the end of the
  // first phase, at most 12300.
  std::int64_t D = lStart + b;
  if (theHardLimitMs > 0) D = std::min(D, theHardLimitMs);
  if (theSearchLaneDeadlineMs > 0) D = std::min(D, theSearchLaneDeadlineMs);
  const std::int64_t D1 = std::min(D, lStart + b / 2);

  TKvOstraVariants lSaved;
  lSaved.swap(theVariants);
  const bool lFast = theFastMethod, lVeryFast = theVeryFastMethod;
  const std::int64_t lFastSwitch = theFastMethodSwitchMs, lVeryFastSwitch = theVeryFastMethodSwitchMs;
  ++theNearEndReflectionDepth;
  // Declared after lSaved, so it runs while the saved stack still exists, however this function is
  // left.
  const auto lRestore = MakeScopeGuard([&] {
    --theNearEndReflectionDepth;
    const std::int64_t lElapsed = ElapsedMs() - lStart;
    theNearEndReflectionSpentMs += lElapsed;
    // The nested stack goes with what is left on it.
    theVariants.swap(lSaved);
    lSaved.clear();
    theFastMethod = lFast;
    theVeryFastMethod = lVeryFast;
    // The time spent here does not count towards the switch to a faster method.
    theFastMethodSwitchMs = lFastSwitch > 0 ? lFastSwitch + lElapsed : lFastSwitch;
    theVeryFastMethodSwitchMs = lVeryFastSwitch > 0 ? lVeryFastSwitch + lElapsed : lVeryFastSwitch;
  });
  theFastMethod = theVeryFastMethod = false;
  // The first phase works on a copy, because the second one starts over from the untouched root.
  auto lCopy = std::make_unique<TKvOstraCandidate>(*aRoot);
  lCopy->SetFirstLevel(false);
  std::int32_t lExpansions = 1;
  const bool lDone = ContinueVariant(*lCopy, std::max(1, theTryConfig.FirstStepTries), RunDirection(), true, D1);
  theVariantsExpanded.fetch_add(1, std::memory_order_relaxed);
  if (!lDone) theVariants.push_back(std::move(lCopy));
  // The first step ran at normal speed to open several branches; this phase follows them quickly,
  // one try at a time, for an early full layout.
  theFastMethod = theVeryFastMethod = true;
  RunReflectionPhase(1, D1, lExpansions);
  // What the quick phase left open is dropped, and the rest of the time goes to a slower search
  // from the root.
  theVariants.clear();
  theVariants.push_back(std::move(aRoot));
  theFastMethod = theVeryFastMethod = false;
  RunReflectionPhase(std::max(1, theTryConfig.NextStepTries), D, lExpansions);
}

void TKvOstraOptimizer::RunReflectionPhase(std::int32_t aTries, std::int64_t aDeadlineMs, std::int32_t& aExpansions) {
  constexpr std::int32_t cMaxExpansions = 5000;
  // The expansion count is shared by both phases, so the limit holds for the nested search as a
  // whole.
  while (!IsSearchStopped() && !theVariants.empty() && !IsDeadlineDue(aDeadlineMs) && aExpansions < cMaxExpansions) {
    std::unique_ptr<TKvOstraCandidate> v = std::move(theVariants.back());
    theVariants.pop_back();
    ++aExpansions;
    theVariantsExpanded.fetch_add(1, std::memory_order_relaxed);
    v->SetFirstLevel(false);
    // An expansion gets 150 ms at most, cut short by the phase's deadline. A variant that is not
    // done goes back on top of the stack and is taken up again next, unless the loop ends.
    if (!ContinueVariant(*v, aTries, false, false, std::min(aDeadlineMs, ElapsedMs() + 150)))
      theVariants.push_back(std::move(v));
  }
}
