// The base trace of a belt-roll run (the choice of its base layouts, contenders and finalists, on standard error
// unless the optimiser's trace sink is set) and the text form of a planning vector the trace prints.
#pragma once

#include <cstdint>
#include <string>

#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"

class TVelmarBaseTrace {
 public:
  // aStartTick: the run's start, from which every line counts its milliseconds.
  TVelmarBaseTrace(const TKvVelmarOptimizer& aOptimizer, std::uint64_t aStartTick)
      : theOptimizer(aOptimizer), theStart(aStartTick) {}
  bool On() const { return theOptimizer.Switches().BaseTrace; }
  // The detailed level, which also lists the free rectangles and belts behind a potential.
  bool Detailed() const { return theOptimizer.Switches().BaseTraceDetailed; }
  // "BASE_TRACE t=<ms> <text>" as one line, when the trace is on.
  void Write(const std::string& aText) const;

 private:
  const TKvVelmarOptimizer& theOptimizer;
  std::uint64_t theStart;
};

// "<tier>:<count> " for every tier from the highest down, then "total=<total>".
std::string FormatTierVector(const TVelmarPlanningTiers& aTiers, std::int64_t aTotal);
// The mandatory units a layout places, by tier, in that form.
std::string PlanningVectorText(const TKvVelmarCandidate& aCandidate, int aOptionalBelow);
