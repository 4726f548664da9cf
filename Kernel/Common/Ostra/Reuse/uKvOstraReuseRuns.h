// Reuse-template runs: a short, very fast private search from a prepared candidate with an open segment (usually
// with a reusable strip already cut off), keeping the best figures it reached and the variants it left open. The
// self-contained run serves jobs with same-stock groups and the independent priority lane; the cooperative run
// works on a seed that remembers how far its first step came, so that the work can stop at a deadline and go on
// later, also from the main search. The runs are members of TKvOstraOptimizer; this header holds the result and the
// time plan of the reuse-template phase (the seed is in uKvOstraReuseSeedCandidate).
#pragma once

#include <cstdint>
#include <vector>

#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Model/uKvOstraReuseSeedCandidate.h"
#include "Ostra/Search/uKvOstraChildBuilders.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

// What a template run leaves: the best figures at its end and the variants still open (owned by the receiver).
struct TKvReuseTemplateResult {
  TKvOstraBestFigures Best;
  TKvOstraVariants Pending;
};

namespace ostra {

// The end of the warm-up of the reuse-template phase from aStartMs: none (0) with same-stock groups, else the
// budget clamped to 0..2000 ms on.
std::int64_t ComputeReuseWarmupDeadline(bool aSameStockGroups, std::int64_t aStartMs, std::int64_t aBudgetMs);

// The time of the reuse-template phase: its budget, the time of one template, the warm-up deadline (0: none) and
// the number of templates that are run.
struct TReusePhasePlan {
  std::int64_t BudgetMs = 0;
  std::int64_t TimePerTemplateMs = 0;
  std::int64_t WarmupDeadlineMs = 0;
  std::int32_t TemplateLimit = 0;
};
// Under a hard limit the phase gets aFraction of the time after the schedule offset (at most what is left of the
// hard limit), shared by the templates and one more; without one, 2000 ms without same-stock groups and no time
// limit with them.
TReusePhasePlan PlanReusePhase(std::int64_t aHardLimitMs, std::int64_t aScheduleOffsetMs, std::int64_t aStartMs,
                               double aFraction, std::int32_t aTemplates, bool aSameStockGroups);
// The time of one template when aWorkers threads help the calling one: the budget shared as if each thread had
// one more template to run.
std::int64_t ParallelTimePerTemplateMs(std::int64_t aBudgetMs, std::int32_t aWorkers, std::int32_t aTemplates);

}  // namespace ostra
