/*
 * Builds one greedy layout for a roll with holes by stacking single-belt strips upwards from the
 * lower inner bound, each starting where the row at its height allows. Belts come in planning
 * order, longer runs first among equals. The stack is then put in stair order, finished and passed
 * to the finisher, and Layout is filled only when all of that succeeds.
 */
#include "Velmar/Search/uKvVelmarDefectStack.h"

#include <limits>
#include <utility>

#include "Velmar/Finish/uKvVelmarLayoutGates.h"
#include "Velmar/Search/uKvVelmarPlanning.h"
#include "Velmar/Search/uKvVelmarSegmentLayout.h"
#include "Velmar/Search/uKvVelmarSeriesRules.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "Velmar/Stairs/uKvVelmarStairOrder.h"
#include "uZrExceptions.h"

namespace {

// The spliced length with the series allowance; 0 without a positive length or when the sum overflows.
std::int64_t ProductionRun(const TPendingPiece& aEntry) {
  const std::int64_t lLength = EntryProductionLength(aEntry);
  if (lLength <= 0) return 0;
  const std::int64_t lAllowance = aEntry.Source->SpliceSeriesAllowance;
  // The limit is tested by subtraction before the sum is formed, since a signed overflow would be
  // undefined.
  if (lAllowance > std::numeric_limits<std::int64_t>::max() - lLength) return 0;
  return lLength + lAllowance;
}

// The strip of one belt at height aY, starting right of every hole its band meets (the holes form a left prefix
// from the top edge, so the deepest reach is at aY); false when its run does not fit the length left there.
bool StackStrip(const TVelmarStripRules& aRules, const TPendingPiece& aEntry, std::int64_t aY, int aGroupId,
                TVelmarStrip& aStrip) {
  const std::int64_t lLength = EntryProductionLength(aEntry);
  const std::int64_t lAllowance = aEntry.Source->SpliceSeriesAllowance;
  const TVelmarPositionRow lRow = PositionRow(aRules.Roll, aY);
  // The run test comes first and keeps out lengths that are not positive or overflow with their
  // allowance. A refusal leaves aStrip untouched.
  if (ProductionRun(aEntry) <= 0 || !BlockFitsAlongRow(lRow.UsableLength, 0, lLength, lAllowance)) return false;
  aStrip = TVelmarStrip();
  aStrip.GroupId = aGroupId;
  aStrip.Kind = skSolo;
  aStrip.X = lRow.StartX;
  aStrip.Y = aY;
  aStrip.StripLength = lLength;
  // The allowance is kept beside the strip length, not inside it: a length of 1000 with an
  // allowance of 50 gives a strip of 1000, though 1050 is the run used for sorting.
  aStrip.RightSpliceAllowance = lAllowance;
  aStrip.StripWidth = aEntry.EffWidth;
  BuildSoloBlock(aStrip, aEntry, 0);
  return true;
}

bool FinishStack(TVelmarOptimizerCandidate& aCandidate, const TVelmarJudgeSettings& aJudge) {
  SortHoledStripsForStair(aCandidate);
  return FinishBuiltLayout(aCandidate, aJudge);
}

}  // namespace

std::vector<TPendingPiece> DefectStackPending(const TKvVelmarOptimizer& aOptimizer) {
  std::vector<TPendingPiece> lPending;
  const TKvVelmarPieces& lPieces = aOptimizer.Pieces();
  for (int lP = 0; lP < lPieces.Count(); ++lP) {
    const TKvVelmarPiece& lPiece = lPieces[lP];
    if (!PieceFilterAccepts(aOptimizer, &lPiece)) continue;
    // Every unit becomes an entry of its own, numbered from 1, so a quantity of 3 gives
    // occurrences 1, 2 and 3, and zero gives none.
    for (int lQ = 1; lQ <= lPiece.Quantity; ++lQ) lPending.push_back(MakePendingPiece(lPiece, lQ, false));
  }
  const int lBelow = aOptimizer.Config().OptionalPriorityBelow;
  TKvVelmarOptimizer::SortPending(lPending, [lBelow](const TPendingPiece& aA, const TPendingPiece& aB) {
    const int lPlanning = ComparePiecePlanning(aA.Source, aB.Source, lBelow);
    // A positive comparison means the first belt ranks higher, and the sort wants a negative value
    // for what comes first, hence the reversed sign.
    if (lPlanning != 0) return lPlanning > 0 ? -1 : 1;
    const std::int64_t lA = ProductionRun(aA);
    const std::int64_t lB = ProductionRun(aB);
    if (lA == lB) return 0;
    return lA > lB ? -1 : 1;
  });
  return lPending;
}

TVelmarDefectStack BuildDefectStackCandidate(TKvVelmarOptimizer& aOptimizer, const TVelmarStripRules& aRules,
                                             const TVelmarJudgeSettings& aJudge, TVelmarCandidateFinisher& aFinisher,
                                             int aPieceCount) {
  TVelmarDefectStack lResult;
  if (!VelmarRollHasHoles(aRules.Roll) || !aRules.Material.Reusable.Enabled ||
      aOptimizer.LayoutSwitches().BaselineHoles) {
    return lResult;
  }
  std::unique_ptr<TVelmarOptimizerCandidate> lCandidate = aOptimizer.NewCandidate();
  InitCandidateConfig(*lCandidate, aRules.Roll, aRules.Material, aRules.Device, aOptimizer.Config().Value,
                      aRules.NarrowBlank.MaxWidth);
  lCandidate->SetPieceCount(aPieceCount);
  lCandidate->IsSegmentLayout = false;
  const TVelmarInnerBounds lBounds = RollInnerBounds(aRules.Roll);
  std::int64_t lY = lBounds.MinY;
  for (const TPendingPiece& lEntry : DefectStackPending(aOptimizer)) {
    // The first belt wider than the height left ends the stack, and narrower ones after it are not
    // tried. With a height of 2000 and widths 800, 700, 600 and 400, two strips are placed,
    // because 600 exceeds the remaining 500.
    if (lEntry.EffWidth <= 0 || lEntry.EffWidth > lBounds.MaxY - lY) break;
    TVelmarStrip lStrip;
    // A belt too long for this row is skipped without raising lY, so the next one is tried at the
    // same height. The group number comes from the strips already placed, so skipped belts leave
    // no gaps in it.
    if (!StackStrip(aRules, lEntry, lY, static_cast<int>(lCandidate->Strips.size()) + 1, lStrip)) continue;
    lY += lStrip.StripWidth;
    lCandidate->Strips.push_back(std::move(lStrip));
  }
  if (lCandidate->Strips.empty() || !FinishStack(*lCandidate, aJudge)) return lResult;
  if (!aFinisher.FinalizeCandidateCopy(lCandidate.get(), lResult.Finished, "defect-stack")) return lResult;
  lResult.Layout = std::move(lCandidate);
  return lResult;
}
