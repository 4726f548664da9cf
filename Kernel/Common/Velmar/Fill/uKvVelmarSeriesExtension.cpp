/*
 * Joins a strip to the series strip beside it instead of adding it as a strip of its own.
 * ValidateSeriesExtension checks the neighbours, the series key and the exact positions, then
 * works out the merged geometry. CommitSeriesExtension repeats that check, moves the blocks into
 * the surviving strip and has the cuts and waste rebuilt. Block offsets count from the start of
 * their strip, so each merge has to shift them to the start of the merged one.
 */
#include "Velmar/Fill/uKvVelmarSeriesExtension.h"

#include <algorithm>

#include <fmt/format.h>

#include "Velmar/Fill/uKvVelmarFillSpace.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"

namespace {

// The index is tested first because an option may carry one that does not exist in this layout. A
// strip that yields no series key never matches.
bool NeighbourMatches(const TKvVelmarCandidate& aCandidate, int aIdx, const TVelmarStrip& aAdded,
                      const TSeriesNeighbourKey& aKey) {
  if (aIdx < 0 || aIdx >= static_cast<int>(aCandidate.Strips.size())) return false;
  const TVelmarStrip& lStrip = aCandidate.Strips[static_cast<std::size_t>(aIdx)];
  TSeriesNeighbourKey lKey;
  return lStrip.Y == aAdded.Y && SeriesNeighbourKeyOf(lStrip, lKey) && SameSeriesKey(lKey, aKey);
}

// The geometry of the join from the table of joins: bridge, left only, right only.
void FillJoinGeometry(const TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect, const TVelmarStrip& aAdded,
                      TVelmarSeriesJoin& aJoin) {
  const std::int64_t lA = aAdded.RightSpliceAllowance;
  aJoin.MergedY = aRect.Y;
  aJoin.MergedWidth = aAdded.StripWidth;
  if (aJoin.LeftIdx >= 0) {
    const TVelmarStrip& lLeft = aCandidate.Strips[static_cast<std::size_t>(aJoin.LeftIdx)];
    aJoin.AddedX = aRect.X;
    aJoin.MergedX = lLeft.X;
    if (aJoin.RightIdx >= 0) {
      const TVelmarStrip& lRight = aCandidate.Strips[static_cast<std::size_t>(aJoin.RightIdx)];
      aJoin.AddedLength = aRect.RectLength;
      aJoin.MergedTotalLength = lRight.X + lRight.StripLength + lA - lLeft.X;
    } else {
      aJoin.AddedLength = aAdded.StripLength;
      aJoin.MergedTotalLength = lLeft.StripLength + aAdded.StripLength + lA;
    }
    return;
  }
  const TVelmarStrip& lRight = aCandidate.Strips[static_cast<std::size_t>(aJoin.RightIdx)];
  aJoin.AddedX = aAdded.X;
  aJoin.AddedLength = aAdded.StripLength;
  aJoin.MergedX = aAdded.X;
  aJoin.MergedTotalLength = lRight.X + lRight.StripLength + lA - aAdded.X;
}

// Takes each block by value, so the source strip keeps its offsets and only the copies are
// shifted.
void AppendBlocks(TVelmarStrip& aTarget, const std::vector<TVelmarBlock>& aBlocks, std::int64_t aShift) {
  for (TVelmarBlock lBlock : aBlocks) {
    lBlock.OffsetX += aShift;
    aTarget.Blocks.push_back(std::move(lBlock));
  }
}

// Removes the first exactly equal rectangle; when there is none, the waste stays as it is.
void RemoveWasteRect(TKvVelmarCandidate& aCandidate, const TVelmarRect& aRect) {
  const auto lIt = std::find(aCandidate.Waste.begin(), aCandidate.Waste.end(), aRect);
  if (lIt != aCandidate.Waste.end()) aCandidate.Waste.erase(lIt);
}

}  // namespace

TVelmarRect StripAllowanceRect(const TVelmarStrip& aStrip) {
  return {aStrip.X + aStrip.StripLength, aStrip.Y, aStrip.RightSpliceAllowance, aStrip.StripWidth};
}

bool ValidateSeriesExtension(const TKvVelmarCandidate& aCandidate, const TFreeRectRef& aFreeRect,
                             const TStripOption& aOption, TVelmarSeriesJoin& aJoin) {
  // Clears what an earlier check left behind. After a false answer aJoin may hold the key but no
  // geometry.
  aJoin = TVelmarSeriesJoin{};
  const TVelmarRect& lF = aFreeRect.Rect;
  const TVelmarStrip& lS = aOption.Strip;
  const int lL = aOption.ExtendLeftIdx;
  const int lR = aOption.ExtendRightIdx;
  if (lL < 0 && lR < 0) return false;
  if (lS.Y != lF.Y || lS.StripLength <= 0 || lS.StripWidth <= 0 || lS.StripWidth > lF.RectWidth) return false;
  if (!SeriesNeighbourKeyOf(lS, aJoin.Key)) return false;
  if (lL >= 0) {
    if (!NeighbourMatches(aCandidate, lL, lS, aJoin.Key)) return false;
    const TVelmarStrip& lLeft = aCandidate.Strips[static_cast<std::size_t>(lL)];
    const std::int64_t lJoint = lLeft.X + lLeft.StripLength;
    // The added strip begins where the left strip's length ends, over its allowance, while the
    // free rectangle begins after that allowance. A left strip from 0 to 1000 with allowance 50
    // needs the added strip at 1000 and the rectangle at 1050.
    if (lJoint != lS.X || lJoint + aJoin.Key.Allowance != lF.X) return false;
  }
  if (lR >= 0) {
    if (lR == lL || !NeighbourMatches(aCandidate, lR, lS, aJoin.Key)) return false;
    if (aCandidate.Strips[static_cast<std::size_t>(lR)].X != lF.End()) return false;
  }
  if (lL >= 0 && lR >= 0) {
    // A bridge must close the gap exactly. With the rectangle from 1050 to 1550 and allowance 50,
    // the added strip runs from 1000 to 1550, so its length is 500 + 50 = 550. With one neighbour
    // the strip may be shorter than the rectangle, but on the right it must end flush with the
    // rectangle's end.
    if (lF.RectLength + aJoin.Key.Allowance != lS.StripLength) return false;
  } else if (lF.RectLength < lS.StripLength || (lR >= 0 && lS.X != lF.End() - lS.StripLength)) {
    return false;
  }
  aJoin.LeftIdx = lL;
  aJoin.RightIdx = lR;
  FillJoinGeometry(aCandidate, lF, lS, aJoin);
  return true;
}

bool CommitSeriesExtension(TKvVelmarCandidate& aCandidate, const TFreeRectRef& aFreeRect, const TStripOption& aOption,
                           const TKvVelmarOptimizer& aOptimizer) {
  TVelmarSeriesJoin lJoin;
  // A join refused here leaves the candidate untouched; the changes begin only after this test.
  if (!ValidateSeriesExtension(aCandidate, aFreeRect, aOption, lJoin)) return false;
  const TVelmarStrip& lAdded = aOption.Strip;
  const std::size_t lTargetIdx = static_cast<std::size_t>(lJoin.LeftIdx >= 0 ? lJoin.LeftIdx : lJoin.RightIdx);
  const int lBlocksBefore = static_cast<int>(aCandidate.Strips[lTargetIdx].Blocks.size());
  const char* lSide = lJoin.Bridge() ? "bridge" : (lJoin.LeftIdx >= 0 ? "left" : "right");
  if (lJoin.LeftIdx >= 0) {
    TVelmarStrip& lLeft = aCandidate.Strips[lTargetIdx];
    // Must come before the strip grows, since the allowance rectangle is computed from the current
    // length and would no longer match the listed waste.
    if (lLeft.RightSpliceAllowance > 0) RemoveWasteRect(aCandidate, StripAllowanceRect(lLeft));
    // The old strip length is the shift, so the blocks are appended before StripLength is replaced
    // below.
    AppendBlocks(lLeft, lAdded.Blocks, lLeft.StripLength);
    if (lJoin.Bridge()) {
      const TVelmarStrip& lRight = aCandidate.Strips[static_cast<std::size_t>(lJoin.RightIdx)];
      AppendBlocks(lLeft, lRight.Blocks, lRight.X - lLeft.X);
    }
    lLeft.StripLength = lJoin.MergedStripLength();
    lLeft.RightSpliceAllowance = lJoin.Key.Allowance;
    lLeft.Kind = skSeries;
    // The bridged strip ends where the right strip ended, so the trailing allowance stays in place
    // and no waste is added for it. The erase comes last because the right strip's blocks are read
    // above, and lLeft must not be used after it.
    if (lJoin.Bridge()) {
      aCandidate.Strips.erase(aCandidate.Strips.begin() + lJoin.RightIdx);
    } else if (lLeft.RightSpliceAllowance > 0) {
      aCandidate.Waste.push_back(StripAllowanceRect(lLeft));
    }
  } else {
    TVelmarStrip& lRight = aCandidate.Strips[lTargetIdx];
    // The strip's start moves back by the added length, so its own blocks move forward by the same
    // amount and keep their place on the roll. The added blocks already count from the new start.
    for (TVelmarBlock& lBlock : lRight.Blocks) lBlock.OffsetX += lAdded.StripLength;
    lRight.Blocks.insert(lRight.Blocks.begin(), lAdded.Blocks.begin(), lAdded.Blocks.end());
    lRight.X -= lAdded.StripLength;
    lRight.StripLength = lJoin.MergedStripLength();
    lRight.RightSpliceAllowance = lJoin.Key.Allowance;
    lRight.Kind = skSeries;
  }
  // A bridge removed the right strip: the merged strip moved down by one when that strip stood before it.
  const std::size_t lMergedIdx = lJoin.Bridge() && lJoin.RightIdx < lJoin.LeftIdx ? lTargetIdx - 1 : lTargetIdx;
  const TVelmarStrip& lMerged = aCandidate.Strips[lMergedIdx];
  if (aOptimizer.Switches().SeriesTrace) {
    // For a bridge this includes the blocks taken over from the right strip.
    const int lAddedBlocks = static_cast<int>(lMerged.Blocks.size()) - lBlocksBefore;
    aOptimizer.WriteTrace(fmt::format("SERIES_TRACE extend side={} roll={} x={} y={} blocks={}+{} length={} belts={}",
                                      lSide, aOptimizer.Roll().Id, lMerged.X, lMerged.Y, lBlocksBefore, lAddedBlocks,
                                      lMerged.StripLength, lAdded.StripLength));
  }
  return RebuildRecursiveCutsAndWaste(aCandidate, true);
}
