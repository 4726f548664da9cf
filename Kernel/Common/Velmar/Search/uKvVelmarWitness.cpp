/*
 * Searches the leftovers of a layout for one rectangle that can hold the required anchor and
 * proves that it can come free. FindCertifiedWitness filters the leftovers by fit and hands each
 * fitting one to CertifyFreeRect, which tests it against holes, strips and belts and then has its
 * four sides checked. The side checks share one cursor walk, fed by small adapters that turn cuts
 * and holes into spans on a line. A false answer has two meanings, "no" and "ran out of work",
 * told apart by aStopped, so callers must read the flag after a false. The candidate is read, not
 * changed.
 */
#include "Velmar/Search/uKvVelmarWitness.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "Velmar/Model/uKvVelmarRecords.h"
#include "Velmar/Search/uKvVelmarFreeRects.h"
#include "Velmar/Search/uKvVelmarRequired.h"

namespace {

// One span on a line: its start, its end, and whether it lies on the line.
struct TSpan {
  bool OnLine = false;
  std::int64_t From = 0;
  std::int64_t To = 0;
};

// The side from aStart to aEnd is covered by the spans the cuts and holes give, each looked at charged once per
// step of the cursor.
template <typename TCutSpan, typename THoleSpan>
bool SideCovered(TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate& aCandidate, bool aPrepay, std::int64_t aEnd,
                 std::int64_t aStart, bool& aStopped, TCutSpan aCutSpan, THoleSpan aHoleSpan) {
  // The cursor jumps from span end to span end. For a side 0 to 100 with spans 50 to 100 and 0 to
  // 60, the first pass reaches 60, the second 100, whatever the order of the cuts. A side with
  // aStart at or past aEnd counts as covered and costs nothing.
  std::int64_t lPos = aStart;
  while (lPos < aEnd) {
    std::int64_t lReach = lPos;
    const auto lExtend = [&](const TSpan& aSpan) {
      // The charge comes before the span is looked at, so a refusal ends the walk with nothing
      // decided; the flag is what tells this from a gap.
      if (!aOptimizer.ChargeWork(aPrepay, 0, 0, 0, 1)) {
        aStopped = true;
        return false;
      }
      // Compared with the cursor, not with lReach: a span that starts exactly at the cursor joins
      // on, one that starts a unit later does not.
      if (aSpan.OnLine && aSpan.From <= lPos) lReach = std::max(lReach, aSpan.To);
      return true;
    };
    for (const TVelmarCut& lCut : aCandidate.Cuts)
      if (!lExtend(aCutSpan(lCut))) return false;
    for (const TVelmarRect& lHole : aCandidate.Roll.Holes)
      if (!lExtend(aHoleSpan(lHole))) return false;
    // No span carried the cursor on, so there is a gap at lPos. Past this test the cursor grows in
    // each pass, which ends the loop.
    if (lReach <= lPos) return false;
    lPos = std::min(lReach, aEnd);
  }
  return true;
}

}  // namespace

bool HorizontalSideCovered(TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate& aCandidate, bool aPrepay,
                           std::int64_t aEnd, std::int64_t aStart, std::int64_t aLineY, bool& aStopped) {
  // The roll's own edge needs no cut, so it passes without a charge.
  if (aLineY == 0 || aLineY == aCandidate.Roll.RollWidth) return true;
  return SideCovered(
      aOptimizer, aCandidate, aPrepay, aEnd, aStart, aStopped,
      [aLineY](const TVelmarCut& aCut) {
        // Cut ends may be stored in either order, hence the min and max; the line test reads Y1
        // alone, as both ends of a horizontal cut share it.
        return TSpan{aCut.Direction == vcdHorizontal && aCut.Y1 == aLineY, std::min(aCut.X1, aCut.X2),
                     std::max(aCut.X1, aCut.X2)};
      },
      [aLineY](const TVelmarRect& aHole) {
        return TSpan{aHole.Y == aLineY || aHole.Bottom() == aLineY, aHole.X, aHole.End()};
      });
}

bool VerticalSideCovered(TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate& aCandidate, bool aPrepay,
                         std::int64_t aEnd, std::int64_t aStart, std::int64_t aLineX, bool& aStopped) {
  if (aLineX == 0 || aLineX == aCandidate.Roll.RollLength) return true;
  return SideCovered(
      aOptimizer, aCandidate, aPrepay, aEnd, aStart, aStopped,
      [aLineX](const TVelmarCut& aCut) {
        return TSpan{aCut.Direction == vcdVertical && aCut.X1 == aLineX, std::min(aCut.Y1, aCut.Y2),
                     std::max(aCut.Y1, aCut.Y2)};
      },
      [aLineX](const TVelmarRect& aHole) {
        return TSpan{aHole.X == aLineX || aHole.End() == aLineX, aHole.Y, aHole.Bottom()};
      });
}

bool ActiveLeafBoundaryCertified(TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate* aCandidate,
                                 const TVelmarRect& aRect, bool aPrepay, bool& aStopped) {
  // The side checks set the flag but do not reset it, so it has to be cleared here.
  aStopped = false;
  if (aCandidate == nullptr) return false;
  if (VelmarRollHasHoles(aCandidate->Roll) && aOptimizer.Switches().NoHoleCompletion) return false;
  const TKvVelmarCandidate& lC = *aCandidate;
  // The && chain also ends at a refused charge, so no further side is charged once aStopped is
  // set.
  return HorizontalSideCovered(aOptimizer, lC, aPrepay, aRect.End(), aRect.X, aRect.Y, aStopped) &&
         HorizontalSideCovered(aOptimizer, lC, aPrepay, aRect.End(), aRect.X, aRect.Bottom(), aStopped) &&
         VerticalSideCovered(aOptimizer, lC, aPrepay, aRect.Bottom(), aRect.Y, aRect.X, aStopped) &&
         VerticalSideCovered(aOptimizer, lC, aPrepay, aRect.Bottom(), aRect.Y, aRect.End(), aStopped);
}

bool CertifyFreeRect(TKvVelmarOptimizer& aOptimizer, const TKvVelmarCandidate* aCandidate, TFreeRectRef& aRef,
                     bool aPrepay, bool& aStopped) {
  aStopped = false;
  const TVelmarRect& lRect = aRef.Rect;
  // Composite and empty rectangles drop out before any work is charged.
  if (aCandidate == nullptr || aRef.Kind == frComposite || lRect.RectLength <= 0 || lRect.RectWidth <= 0) return false;
  if (!RectInsideUsableArea(aCandidate->Roll, lRect)) return false;
  // Each call overwrites aStopped, so after a false it tells a refused charge from a failed test.
  const auto lCharge = [&](std::int64_t aScan) {
    aStopped = !aOptimizer.ChargeWork(aPrepay, 0, 0, 0, aScan);
    return !aStopped;
  };
  // Each test is paid for just before it runs: one unit per hole, one for the strip test, one per
  // strip for the belts. With 2 holes and 4 strips that is 2 + 1 + 4 = 7 units before the sides
  // are looked at.
  if (VelmarRollHasHoles(aCandidate->Roll)) {
    if (!lCharge(static_cast<std::int64_t>(aCandidate->Roll.Holes.size()))) return false;
    if (aCandidate->RectOverlapsStockHole(lRect)) return false;
  }
  if (!lCharge(1) || aCandidate->RectOverlapsStrip(lRect)) return false;
  if (!lCharge(static_cast<std::int64_t>(aCandidate->Strips.size())) || RectMeetsPlacedBelt(*aCandidate, lRect))
    return false;
  if (!ActiveLeafBoundaryCertified(aOptimizer, aCandidate, lRect, aPrepay, aStopped)) return false;
  // Set last, so a false return leaves aRef as it came in.
  aRef.BoundaryCertified = true;
  return true;
}

namespace {

const char* KindName(TFreeRectKind aKind) { return aKind == frWaste ? "waste" : "reusable"; }

}  // namespace

bool FindCertifiedWitness(TKvVelmarOptimizer& aOptimizer, const TVelmarStripRules& aRules,
                          const TKvVelmarCandidate* aCandidate, bool& aStopped, const TVelmarWitnessTrace& aTrace) {
  aStopped = false;
  const TKvVelmarPiece* lAnchor = aOptimizer.RequiredAnchor();
  if (aCandidate == nullptr || lAnchor == nullptr || VelmarRollHasHoles(aCandidate->Roll)) return false;
  const auto lTrace = [&aTrace](const std::string& aText) {
    if (aTrace) aTrace(aText);
  };
  const TPendingPiece lPending = MakePendingPiece(*lAnchor, 1, false);
  lTrace(fmt::format("witness_begin placed={} required={} waste={} reusable={}", aCandidate->PlacedCount(),
                     AnchorCountInCandidate(aOptimizer, aCandidate), aCandidate->Waste.size(),
                     aCandidate->ReusableWaste.size()));
  // Returns false so that it can end a return expression: "found > 0 or stop" gives true for a
  // witness and otherwise sets the flag.
  const auto lStop = [&](TFreeRectKind aKind, std::size_t aIndex, const char* aReason) {
    aStopped = true;
    lTrace(fmt::format("witness_stop kind={} index={} reason={}", KindName(aKind), aIndex, aReason));
    return false;
  };
  // 1 found, 0 not, -1 stopped.
  const auto lTry = [&](TFreeRectKind aKind, std::size_t aIndex, const TVelmarRect& aRect) {
    // The fit test comes first because certification charges for holes, strips and sides; a
    // rectangle too small for the anchor costs its scan charge alone.
    if (!PendingFitsFreeRect(aRules, aOptimizer.Config().OptionalPriorityBelow, lPending, aRect)) return 0;
    TFreeRectRef lRef{aKind, static_cast<int>(aIndex), aRect, false};
    bool lCertStopped = false;
    if (CertifyFreeRect(aOptimizer, aCandidate, lRef, false, lCertStopped)) {
      lTrace(fmt::format("witness_win kind={} index={} x={} y={} length={} width={}", KindName(aKind), aIndex, aRect.X,
                         aRect.Y, aRect.RectLength, aRect.RectWidth));
      return 1;
    }
    return lCertStopped ? -1 : 0;
  };
  for (std::size_t i = 0; i < aCandidate->Waste.size(); ++i) {
    if (!aOptimizer.ChargeWork(false, 0, 0, 1, 1)) return lStop(frWaste, i, "scan-charge");
    const int lFound = lTry(frWaste, i, aCandidate->Waste[i]);
    if (lFound != 0) return lFound > 0 || lStop(frWaste, i, "cert-charge");
  }
  for (std::size_t j = 0; j < aCandidate->ReusableWaste.size(); ++j) {
    if (!aOptimizer.ChargeWork(false, 0, 0, 0, 1)) return lStop(frReusable, j, "scan-charge");
    const std::vector<TVelmarRect>& lSteps = aCandidate->ReusableWaste[j].Steps;
    // A remnant of several steps is no single rectangle, so it is passed over after its one scan
    // unit and before the step charge.
    if (lSteps.size() != 1) continue;
    if (!aOptimizer.ChargeWork(false, 0, 0, 1, 1)) return lStop(frReusable, j, "step-charge");
    const int lFound = lTry(frReusable, j, lSteps[0]);
    if (lFound != 0) return lFound > 0 || lStop(frReusable, j, "cert-charge");
  }
  lTrace("witness_none");
  return false;
}
