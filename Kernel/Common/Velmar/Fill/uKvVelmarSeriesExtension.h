// A strip laid into a free rectangle beside a strip of the same series key is not a strip of its own: it is merged
// with that neighbour ("left": appended to the strip on its left, "right": put in front of the strip on its right,
// "bridge": joining both into one strip). The check of such a join and its commit to a layout.
#pragma once

#include <cstdint>

#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"

// A checked join: the neighbours (-1 when absent), the series key they share with the added strip, the part of
// the free rectangle the added strip takes, and the merged strip (its total length includes the trailing splice
// allowance).
struct TVelmarSeriesJoin {
  int LeftIdx = -1;
  int RightIdx = -1;
  TSeriesNeighbourKey Key;
  std::int64_t AddedX = 0;
  std::int64_t AddedLength = 0;
  std::int64_t MergedX = 0;
  std::int64_t MergedY = 0;
  std::int64_t MergedWidth = 0;
  std::int64_t MergedTotalLength = 0;
  bool Bridge() const { return LeftIdx >= 0 && RightIdx >= 0; }
  std::int64_t MergedStripLength() const { return MergedTotalLength - Key.Allowance; }
};

// The rectangle of the strip's right splice allowance.
TVelmarRect StripAllowanceRect(const TVelmarStrip& aStrip);
// Whether the option's join with its neighbours holds on aCandidate as the free rectangle stands; aJoin gets it.
bool ValidateSeriesExtension(const TKvVelmarCandidate& aCandidate, const TFreeRectRef& aFreeRect,
                             const TStripOption& aOption, TVelmarSeriesJoin& aJoin);
// Merges the option's strip into its neighbour(s) and rebuilds the cuts and waste; false when the join does not
// hold or the rebuild fails (the candidate may then be changed: work on a copy). The caller has checked that the
// free rectangle is still there. aOptimizer gives the roll and where the series trace goes.
bool CommitSeriesExtension(TKvVelmarCandidate& aCandidate, const TFreeRectRef& aFreeRect, const TStripOption& aOption,
                           const TKvVelmarOptimizer& aOptimizer);
