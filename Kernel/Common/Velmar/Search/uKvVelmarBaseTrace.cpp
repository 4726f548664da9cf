/*
 * Stamps trace text with the milliseconds since the run's start and turns planning tiers into
 * text, PlanningVectorText counting a layout's placed mandatory units before FormatTierVector
 * prints them.
 */
#include "Velmar/Search/uKvVelmarBaseTrace.h"

#include <fmt/format.h>

#include "Velmar/Finish/uKvVelmarMeasures.h"

void TVelmarBaseTrace::Write(const std::string& aText) const {
  if (!On()) return;
  theOptimizer.WriteTrace(fmt::format("BASE_TRACE t={} {}", theOptimizer.NowTick() - theStart, aText));
}

std::string FormatTierVector(const TVelmarPlanningTiers& aTiers, std::int64_t aTotal) {
  // Tiers 1 with 4 units and 3 with 2, total 6, give "3:2 1:4 total=6".
  std::string lText;
  for (auto lIt = aTiers.rbegin(); lIt != aTiers.rend(); ++lIt) lText += fmt::format("{}:{} ", lIt->first, lIt->second);
  return lText + fmt::format("total={}", aTotal);
}

std::string PlanningVectorText(const TKvVelmarCandidate& aCandidate, int aOptionalBelow) {
  std::int64_t lTotal = 0;
  const TVelmarPlanningTiers lTiers = PlacedMandatoryTiers(aCandidate, aOptionalBelow, lTotal);
  return FormatTierVector(lTiers, lTotal);
}
