// The shift plan of a candidate: the cuts that must shift to protect pieces and reusable waste, the plan kept
// minimal, the overlimit cache and the machine gate after every building action.
#include "Ostra/Model/uKvOstraCandidate.h"

#include <algorithm>
#include <utility>

#include "Ostra/Model/uKvOstraCandidateDetail.h"

using namespace ostra::candidate_detail;

// --- Shift plan ---

bool TKvOstraCandidate::IsShiftFeasibleForTotal(std::int32_t aTotalSC, std::int32_t aHorzSC,
                                                std::int32_t aVertSC) const {
  // Limits are inclusive: with a total limit of 4, four shifts pass and five fail. With blade
  // reach enabled the horizontal and vertical limits are not consulted, so a plan may put its
  // whole total into one direction.
  const TKvConfiguration& c = Cfg();
  if (c.BladeReachEnabled) return aTotalSC <= c.CutShiftTotalLimit;
  return aTotalSC <= c.CutShiftTotalLimit && aHorzSC <= c.CutShiftHorzLimit && aVertSC <= c.CutShiftVertLimit;
}

// Neither extent shrinks here, so dropping a shift later leaves the earlier maximum standing. A
// vertical shift adds one CutExcess along X, a horizontal one along Y: a sheet 6000 long with two
// vertical shifts and an excess of 50 reaches 6100. The sums run in 64 bits so that the product
// cannot overflow before it is compared.
void TKvOstraCandidate::RaiseShiftedExtent() {
  const TKvConfiguration& c = Cfg();
  theMaxShiftedX = static_cast<std::int32_t>(std::max<std::int64_t>(
      theMaxShiftedX, std::int64_t{c.SheetLength} + std::int64_t{theVertShiftCount} * c.CutExcess));
  theMaxShiftedY = static_cast<std::int32_t>(std::max<std::int64_t>(
      theMaxShiftedY, std::int64_t{c.SheetWidth} + std::int64_t{theHorzShiftCount} * c.CutExcess));
}

// Brings the tracked counts into step with the flags on the cuts. Counts and cost are updated even
// when the limit test then fails, so a false result does not mean an untouched candidate. With
// aEnforceLimits off the result is true whatever the counts are.
bool TKvOstraCandidate::SyncShiftTrackingWithCuts(bool aEnforceLimits) {
  std::int32_t lTotal = 0, lHorz = 0, lVert = 0;
  CountShiftCuts(lTotal, lHorz, lVert);
  if (lTotal != theTotalShiftCount || lHorz != theHorzShiftCount || lVert != theVertShiftCount) {
    // The cost moves by the difference, so this must run before theTotalShiftCount is overwritten:
    // tracked 3 and recounted 5 adds two shift costs, tracked 5 and recounted 3 takes two off.
    theCost += Cfg().SegmentShiftCost * (lTotal - theTotalShiftCount);
    theTotalShiftCount = lTotal;
    theHorzShiftCount = lHorz;
    theVertShiftCount = lVert;
    RaiseShiftedExtent();
  }
  return !aEnforceLimits || IsShiftFeasibleForTotal(theTotalShiftCount, theHorzShiftCount, theVertShiftCount);
}

// The cuts of each direction (vertical, horizontal) sorted by the line they lie on, by where they begin and by
// where they end, so that the cuts beside a rectangle and the cuts meeting a line are found by binary search.
struct TKvCutLineIndex {
  using TKey = std::pair<std::int64_t, std::int64_t>;
  // The place counts within the vertical or horizontal list, not within theCuts. No cut pointers
  // or shift flags are held, so the index survives flag changes but goes stale once a cut is
  // added, removed or moved.
  std::vector<TKey> Lines[2];   // (line, place in the direction's list)
  std::vector<TKey> Starts[2];  // (start along the cut, line)
  std::vector<TKey> Ends[2];    // (end along the cut, line)

  TKvCutLineIndex(const std::vector<TKvCut*>& aVert, const std::vector<TKvCut*>& aHorz) {
    for (const int d : {0, 1})
      for (std::size_t i = 0; i < (d == 0 ? aVert : aHorz).size(); ++i) {
        const TKvCut& c = *(d == 0 ? aVert : aHorz)[i];
        const std::int64_t lLine = d == 0 ? c.GetPosX() : c.GetPosY(), lStart = d == 0 ? c.GetPosY() : c.GetPosX();
        Lines[d].emplace_back(lLine, static_cast<std::int64_t>(i));
        Starts[d].emplace_back(lStart, lLine);
        Ends[d].emplace_back(lStart + c.GetLength(), lLine);
      }
    // Meets and Beside use binary search, which needs the pairs in ascending order. In Lines this
    // also puts the cuts on one line in list order.
    for (const int d : {0, 1})
      for (auto* l : {&Lines[d], &Starts[d], &Ends[d]}) std::sort(l->begin(), l->end());
  }

  // Some cut of direction d begins (ends) at aAt with its line in [aFrom, aTo).
  static bool Meets(const std::vector<TKey>& aList, std::int64_t aAt, std::int64_t aFrom, std::int64_t aTo) {
    // The first key not below (aAt, aFrom) decides alone, since lines sharing one coordinate stand
    // in ascending order. With keys (100,20) and (100,80), asking for 100 in [30,80) lands on
    // (100,80) and fails, because 80 is outside the half-open range.
    const auto it = std::lower_bound(aList.begin(), aList.end(), TKey{aAt, aFrom});
    return it != aList.end() && it->first == aAt && it->second < aTo;
  }

  // Calls aVisit with the places, in list order, of the cuts of one direction on the lines aNear - aKerf and
  // aFar: the only ones that can protect a rectangle between them.
  template <typename TVisit>
  bool Beside(bool aVertical, std::int64_t aNear, std::int64_t aFar, std::int64_t aKerf, TVisit aVisit) const {
    const std::vector<TKey>& l = Lines[aVertical ? 0 : 1];
    auto a = std::lower_bound(l.begin(), l.end(), TKey{aNear - aKerf, 0});
    auto b = std::lower_bound(l.begin(), l.end(), TKey{aFar, 0});
    const auto lEndA = std::upper_bound(a, l.end(), TKey{aNear - aKerf, INT64_MAX});
    const auto lEndB = std::upper_bound(b, l.end(), TKey{aFar, INT64_MAX});
    // A rectangle of no extent with no kerf puts both lines in the same place; emptying the second
    // range keeps its cuts from being visited twice.
    if (aNear - aKerf == aFar) b = lEndB;
    while (a != lEndA || b != lEndB) {
      // Merges the two ranges by place. When a limit test stops the visit, this order decides
      // which shifts have already been set.
      const bool lTakeA = b == lEndB || (a != lEndA && a->second < b->second);
      const std::int64_t lPlace = (lTakeA ? a++ : b++)->second;
      if (!aVisit(static_cast<std::size_t>(lPlace))) return false;
    }
    return true;
  }
};

// A meeting cut made from the other side would run its overrun through aCut's kerf into the rectangle unless
// aCut shifts it away.
bool TKvOstraCandidate::CutProtects(const TKvCut& aCut, std::int32_t aX, std::int32_t aY, std::int32_t aL,
                                    std::int32_t aW, const TKvCutLineIndex* aIndex) const {
  // Without an overrun a meeting cut stops at its line, so there is nothing to protect against.
  if (Cfg().CutExcess <= 0) return false;
  const std::int64_t k = std::max(Cfg().Kerf, 0);
  const bool h = aCut.theDirection == cdHorizontal;
  const std::int64_t lLine = h ? aCut.thePosY : aCut.thePosX, lStart = h ? aCut.thePosX : aCut.thePosY;
  const std::int64_t lFrom = h ? aX : aY, lSpan = h ? aL : aW, lNear = h ? aY : aX, lFar = lNear + (h ? aW : aL);
  // The rectangle must lie directly against the cut: with a kerf of 4, a horizontal cut at Y 500
  // can protect a rectangle whose top is at 504 or whose bottom is at 500.
  if (lNear != lLine + k && lFar != lLine) return false;
  // Strict comparisons: a rectangle that merely meets the end of the cut at a corner does not lie
  // along it.
  if (!(lStart < lFrom + lSpan && lFrom < lStart + aCut.theLength)) return false;
  // The perpendicular cut that ends at the line (rectangle beyond the kerf) or begins beyond it (rectangle before).
  const bool lBeyond = lNear == lLine + k;
  const std::int64_t lAt = lBeyond ? lLine : lLine + k;
  // The index gives the same answer as the scan below, by binary search. It is asked for the
  // perpendicular direction, hence list 0 (vertical) for a horizontal cut, and must have been
  // built from the present cuts.
  if (aIndex) {
    const int d = h ? 0 : 1;
    return TKvCutLineIndex::Meets(lBeyond ? aIndex->Ends[d] : aIndex->Starts[d], lAt, lFrom, lFrom + lSpan);
  }
  for (const TKvCut* p : h ? theVertCuts : theHorzCuts) {
    const std::int64_t lAlong = h ? p->thePosX : p->thePosY, lP0 = h ? p->thePosY : p->thePosX;
    // For a rectangle from X 100 to 400, a vertical cut at 100 counts and one at 400 does not,
    // since the range is half-open.
    if (lFrom <= lAlong && lAlong < lFrom + lSpan && (lBeyond ? lP0 + p->theLength : lP0) == lAt) return true;
  }
  return false;
}

// Works without a line index, so a waste rectangle that lies against the cut costs a scan over the
// perpendicular cuts. A null cut counts as not required.
bool TKvOstraCandidate::WouldCutBeRequiredByReusableWaste(const TKvCut* aCut) const {
  if (aCut == nullptr) return false;
  return std::any_of(theRecyclableWaste.begin(), theRecyclableWaste.end(),
                     [&](const TKvWaste& w) { return CutProtects(*aCut, w.PosX, w.PosY, w.Length, w.Width); });
}

// The rule itself asks for an overlap of the piece with the cut's span, so the strict form asks nothing more.
bool TKvOstraCandidate::WouldCutBeRequiredByPiece(const TKvCut* aCut, bool aStrict) const {
  if (aCut == nullptr) return false;
  static_cast<void>(aStrict);
  return std::any_of(thePieces.begin(), thePieces.end(), [&](const TKvOstraCandidatePiece& p) {
    return CutProtects(*aCut, p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth());
  });
}

// Flag, counts, cost and extent move together, and a cut already shifted is not counted twice. The
// limit test comes after the change: on false the new shift stays set, and undoing it is left to
// the caller. The test also runs when nothing was added, so a candidate already over its limits
// fails even on a cut that needed no change.
bool TKvOstraCandidate::AddRequiredShift(std::int32_t aCutIndex, bool aLimitTest) {
  const TKvConfiguration& c = Cfg();
  const TKvCut& lCut = *CutAt(aCutIndex);
  const bool h = lCut.theDirection == cdHorizontal;
  // A cut on the left or top edging line is not turned into a shift cut here. With EdgingLeft 20 a
  // vertical cut at X 20 is passed over; with EdgingLeft 0 a cut at X 0 is treated like the rest.
  const bool lEdgeTrim =
      h ? (c.EdgingTop >= 1 && lCut.thePosY == c.EdgingTop) : (c.EdgingLeft >= 1 && lCut.thePosX == c.EdgingLeft);
  if (!lCut.theNeedShift && !lEdgeTrim) {
    SetCutNeedShift(CutAt(aCutIndex), true);
    ++theTotalShiftCount;
    ++(h ? theHorzShiftCount : theVertShiftCount);
    theCost += c.SegmentShiftCost;
    RaiseShiftedExtent();
  }
  return !aLimitTest || IsShiftFeasibleForTotal(theTotalShiftCount, theHorzShiftCount, theVertShiftCount);
}

// Every cut (vertical ones first) that protects the rectangle becomes a shift cut; false at the first failed
// limit test when aLimitTest is set.
bool TKvOstraCandidate::AddShiftsProtecting(const TKvCutLineIndex& aIndex, std::int32_t aX, std::int32_t aY,
                                            std::int32_t aL, std::int32_t aW, bool aLimitTest) {
  const std::int64_t k = std::max(Cfg().Kerf, 0);
  for (const bool lVertical : {true, false}) {
    const std::int64_t lNear = lVertical ? aX : aY, lFar = lNear + (lVertical ? aL : aW);
    const bool lPassed = aIndex.Beside(lVertical, lNear, lFar, k, [&](std::size_t i) {
      const TKvCut& lCut = *(lVertical ? theVertCuts : theHorzCuts)[i];
      // For the visitor, true means go on to the next cut. The flag is tested first because it is
      // cheaper than the geometry.
      if (lCut.theNeedShift || !CutProtects(lCut, aX, aY, aL, aW, &aIndex)) return true;
      // The place i counts within one direction, while AddRequiredShift looks the cut up in the
      // whole list, hence theIndex.
      return AddRequiredShift(lCut.theIndex, aLimitTest);
    });
    if (!lPassed) return false;
  }
  return true;
}

// Adds shifts without testing the limits, so the plan may leave here over them and the result is
// true on both paths. NormalizeLayoutAfterAction weighs the limits afterwards, because
// NormalizeMinimalShiftPlan may still drop surplus shifts.
bool TKvOstraCandidate::AssembleRequiredActionShifts() {
  if (Cfg().CutExcess <= 0) return true;
  // AddRequiredShift only increments, so a count that disagrees with the flags would stay wrong by
  // the same amount.
  SyncShiftTrackingWithCuts(false);
  const TKvCutLineIndex lIndex(theVertCuts, theHorzCuts);
  for (std::size_t i = 0; i < theRecyclableWaste.size(); ++i) {
    const TKvWaste w = theRecyclableWaste[i];
    AddShiftsProtecting(lIndex, w.PosX, w.PosY, w.Length, w.Width, false);
  }
  for (std::size_t i = 0; i < thePieces.size(); ++i) {
    const TKvOstraCandidatePiece& p = thePieces[i];
    AddShiftsProtecting(lIndex, p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth(), false);
  }
  return true;
}

// A read-only check after AssembleRequiredActionShifts: is some cut that protects reusable waste
// still unshifted? That can be so for the edging cuts AddRequiredShift passes over. The answer is
// true at the first such cut.
bool TKvOstraCandidate::HasUnresolvedReusableWasteShiftRequirements() const {
  const TKvConfiguration& c = Cfg();
  if (c.CutExcess <= 0 || theRecyclableWaste.empty()) return false;
  const TKvCutLineIndex lIndex(theVertCuts, theHorzCuts);
  for (const TKvWaste& w : theRecyclableWaste) {
    for (const bool lVertical : {true, false}) {
      const std::int64_t lNear = lVertical ? w.PosX : w.PosY, lFar = lNear + (lVertical ? w.Length : w.Width);
      const bool lClear = lIndex.Beside(lVertical, lNear, lFar, std::max(c.Kerf, 0), [&](std::size_t i) {
        const TKvCut& lCut = *(lVertical ? theVertCuts : theHorzCuts)[i];
        return lCut.theNeedShift || !CutProtects(lCut, w.PosX, w.PosY, w.Length, w.Width, &lIndex);
      });
      if (!lClear) return true;
    }
    if (c.EdgingFullLeftTopCuts) continue;
    const auto lEdgeUnshifted = [&](bool aVertical) {
      for (const TKvCut* lCut : aVertical ? theVertCuts : theHorzCuts) {
        const std::int64_t lLine = aVertical ? lCut->thePosX : lCut->thePosY;
        const std::int64_t lStart = aVertical ? lCut->thePosY : lCut->thePosX;
        const std::int64_t lFrom = aVertical ? w.PosY : w.PosX, lTo = lFrom + (aVertical ? w.Width : w.Length);
        // Waste that begins at the sheet's edge lies across the edging line, so a cut on that line
        // running alongside it must be a shift cut. With EdgingLeft 20 and waste at X 0 spanning Y
        // 100 to 400, an unshifted vertical cut at X 20 from Y 0 to 1000 counts as unresolved.
        if (lLine == (aVertical ? c.EdgingLeft : c.EdgingTop) && lStart < lTo && lFrom < lStart + lCut->theLength &&
            !lCut->theNeedShift)
          return true;
      }
      return false;
    };
    if (w.PosX == 0 && c.EdgingLeft > 0 && lEdgeUnshifted(true)) return true;
    if (w.PosY == 0 && c.EdgingTop > 0 && lEdgeUnshifted(false)) return true;
  }
  return false;
}

// Stops at the first shift that breaks a limit and leaves the shifts set so far in place.
bool TKvOstraCandidate::EnsureReusableWasteShifts() {
  if (Cfg().CutExcess <= 0 || theRecyclableWaste.empty()) return true;
  const TKvCutLineIndex lIndex(theVertCuts, theHorzCuts);
  for (std::size_t i = 0; i < theRecyclableWaste.size(); ++i) {
    const TKvWaste w = theRecyclableWaste[i];
    if (!AddShiftsProtecting(lIndex, w.PosX, w.PosY, w.Length, w.Width, true)) return false;
  }
  return true;
}

bool TKvOstraCandidate::RepairExcessOverlaps() {
  if (Cfg().CutExcess < 1) return true;
  const TKvCutLineIndex lIndex(theVertCuts, theHorzCuts);
  for (std::size_t i = 0; i < theRecyclableWaste.size(); ++i) {
    const TKvWaste w = theRecyclableWaste[i];
    if (!AddShiftsProtecting(lIndex, w.PosX, w.PosY, w.Length, w.Width, true)) return false;
  }
  for (std::size_t i = 0; i < thePieces.size(); ++i) {
    const TKvOstraCandidatePiece& p = thePieces[i];
    if (!AddShiftsProtecting(lIndex, p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth(), true)) return false;
  }
  // The physical check comes last so that it judges the layout with the new shifts in place. It
  // returns true when an overrun does damage, hence the negation.
  return EnsureReusableWasteShifts() && !CheckCutExcessOverlapsPhys();
}

// Needs a current segment even for a null or already shifted cut, since the check comes first. The
// counts follow aDirection and not the cut's own direction, so the caller has to pass the matching
// one. When the closing normalisation fails, the shift and the segment's delta are not taken back
// here.
bool TKvOstraCandidate::ApplyBorderShift(TKvCut* aCut, TKvShiftDirection aDirection) {
  Check(theSegment != nullptr, "ApplyBorderShift needs a current segment");
  if (aCut == nullptr || aCut->theNeedShift) return true;
  const TKvConfiguration& c = Cfg();
  SetCutNeedShift(aCut, true);
  ++theTotalShiftCount;
  if (aDirection == sdVertical) {
    ++theVertShiftCount;
    theSegment->theShiftDeltaX += c.CutExcess;
  } else {
    ++theHorzShiftCount;
    theSegment->theShiftDeltaY += c.CutExcess;
  }
  theCost += c.SegmentShiftCost;
  RaiseShiftedExtent();
  return NormalizeLayoutAfterAction(false, theTotalShiftCount);
}

// Sets the shift if limits and physical check allow it, otherwise puts the flag back. The limits
// are tested on the counts as they would become: with three shifts and a limit of 3 the fourth is
// refused before a flag changes.
bool TKvOstraCandidate::TrySetCutNeedShift(TKvCut* aCut) {
  if (aCut == nullptr || aCut->theNeedShift) return true;
  if (!SyncShiftTrackingWithCuts(true)) return false;
  const bool h = aCut->theDirection == cdHorizontal;
  const std::int32_t lHorz = theHorzShiftCount + (h ? 1 : 0), lVert = theVertShiftCount + (h ? 0 : 1);
  if (!IsShiftFeasibleForTotal(theTotalShiftCount + 1, lHorz, lVert)) return false;
  // Read before the flag is set, so that the rollback can look the cut up again instead of relying
  // on aCut.
  const std::int32_t lIndex = aCut->theIndex;
  SetCutNeedShift(aCut, true);
  const bool lPassed = Cfg().BladeReachEnabled ? CheckShiftAreaPhys() : !CheckCutExcessOverlapsPhys();
  if (!lPassed) {
    // The positions were worked out with the trial shift in place, so they are computed again once
    // the flag is back. Counts, cost and extent need no undoing, as they are raised after the
    // check has passed.
    SetCutNeedShift(CutAt(lIndex), false);
    ComputePhysicalPositions();
    CheckShiftAreaPhys();
    return false;
  }
  ++theTotalShiftCount;
  theHorzShiftCount = lHorz;
  theVertShiftCount = lVert;
  theCost += Cfg().SegmentShiftCost;
  RaiseShiftedExtent();
  return true;
}

namespace {

// Raises the thread's nesting depth of the minimal-plan normalisation while it lives.
class TAbortableScope {
 public:
  // RemoveUnnecessaryShifts asks the abort hook only while this depth is above zero. A counter
  // lets scopes nest, and the destructor lowers it on early returns and exceptions too.
  TAbortableScope() { ++CandidateThreadState().AbortableDepth; }
  ~TAbortableScope() { --CandidateThreadState().AbortableDepth; }
  // A copy would lower the depth a second time for a single raise.
  TAbortableScope(const TAbortableScope&) = delete;
  TAbortableScope& operator=(const TAbortableScope&) = delete;
};

}  // namespace

// The trial removals run on a copy, so a failed or aborted run leaves this candidate's flags,
// counts and cost as they were. A plan over the limits can still succeed: six shifts under a limit
// of 4 pass if two prove unnecessary.
bool TKvOstraCandidate::NormalizeMinimalShiftPlan() {
  TKvCandidateThreadState& lThread = CandidateThreadState();
  // Cleared first, so that the flag read by this method and by NormalizeLayoutAfterAction tells of
  // this run and not of an earlier one.
  lThread.AbortFlag = false;
  std::int32_t lTotal = 0, lHorz = 0, lVert = 0;
  CountShiftCuts(lTotal, lHorz, lVert);
  if (lTotal == 0) return true;
  TKvOstraCandidate lCopy(*this);
  {
    const TAbortableScope lScope;
    lCopy.RemoveUnnecessaryShifts(true, false);
  }
  // The copy differs from this layout in its shift flags alone, so the cut topology, split points and material paths
  // it built hold for this layout too.
  theSplitPointCache = lCopy.theSplitPointCache;
  theCutPathTopologyCache = lCopy.theCutPathTopologyCache;
  if (lThread.AbortFlag) return false;
  if (!lCopy.SyncShiftTrackingWithCuts(true)) return false;
  // Removal clears flags and sets none, so an equal count means the same plan. This relies on
  // theTotalShiftCount matching the flags, which the callers here ensure by syncing first.
  if (lCopy.theTotalShiftCount == theTotalShiftCount) return true;
  std::string lMsg;
  if (!(Cfg().BladeReachEnabled ? lCopy.CheckMachineFitSegLocal(lMsg) : lCopy.ApplySolvedPhysicalPositions()))
    return false;
  // The flags are written through the cut pointers, so the candidate needs cuts of its own before
  // they change.
  UnshareCuts();
  for (std::size_t i = 0; i < theCuts.size() && i < lCopy.theCuts.size(); ++i)
    theCuts[i]->theNeedShift = lCopy.theCuts[i]->theNeedShift;
  theTotalShiftCount = lCopy.theTotalShiftCount;
  theHorzShiftCount = lCopy.theHorzShiftCount;
  theVertShiftCount = lCopy.theVertShiftCount;
  theCost = lCopy.theCost;
  return true;
}

// Tries to clear the shifts one by one, from the last cut to the first. Output mode lets the
// segment-local solve decide and repeats until a pass removes nothing, since one removal can make
// another possible. The other mode first keeps the cuts that CutProtects asks for, then tests for
// overruns, and makes a single pass.
void TKvOstraCandidate::RemoveUnnecessaryShifts(bool aOutputMode, bool aStampFinalPositions) {
  UnshareCuts();
  const TKvConfiguration& c = Cfg();
  if (c.CutExcess <= 0 && !aOutputMode) return;
  TKvCandidateThreadState& lThread = CandidateThreadState();
  bool lRemoved = true;
  while (lRemoved) {
    lRemoved = false;
    for (std::size_t i = theCuts.size(); i-- > 0;) {
      TKvCut& lCut = *theCuts[i];
      if (!lCut.theNeedShift) continue;
      if (aOutputMode) {
        // Asked before the flag is touched, so an abort leaves flags and counts consistent, though
        // the plan may not be minimal. The final stamping is skipped as well.
        if (lThread.AbortableDepth > 0 && lThread.Hook.Function && lThread.Hook.Function(lThread.Hook.Data)) {
          lThread.AbortFlag = true;
          return;
        }
        lCut.theNeedShift = false;
        // Most shifts are needed; where the overrun that proves it is found at once, the plan is not solved.
        if (!theEvalMachineFit && HasFixedOverrunDamageNear(static_cast<std::int32_t>(i)))
          theSegLocalSolveClean = false;
        else
          ComputePhysicalPositionsSegLocal(true, false);
        // Both branches above report through theSegLocalSolveClean; when it is false the shift was
        // needed and its flag goes back.
        if (!theSegLocalSolveClean) {
          lCut.theNeedShift = true;
          continue;
        }
      } else {
        if (WouldCutBeRequiredByReusableWaste(&lCut) || WouldCutBeRequiredByPiece(&lCut, false)) continue;
        lCut.theNeedShift = false;
        if (CheckCutExcessOverlapsPhys()) {
          lCut.theNeedShift = true;
          continue;
        }
      }
      lRemoved = true;
      // The count, the direction's count and the cost fall together, once per flag that stays
      // cleared.
      --theTotalShiftCount;
      --(lCut.theDirection == cdHorizontal ? theHorzShiftCount : theVertShiftCount);
      theCost -= c.SegmentShiftCost;
    }
    if (!aOutputMode) break;
  }
  if (aStampFinalPositions) ComputePhysicalPositions();
}

// Returns the place of the last shift cut the layout can do without, or false with aCutIndex at
// -1. The trials run on a copy with its own cuts, so this candidate's flags stay as they are; one
// solve is spent on a shift cut tried.
bool TKvOstraCandidate::FindUnnecessaryShift(std::int32_t& aCutIndex) const {
  aCutIndex = -1;
  if (theCuts.empty()) return false;
  // With no overrun no shift has a purpose, so the last one found is reported without a solve.
  if (Cfg().CutExcess <= 0) {
    for (std::size_t i = theCuts.size(); i-- > 0;)
      if (theCuts[i]->theNeedShift) {
        aCutIndex = static_cast<std::int32_t>(i);
        return true;
      }
    return false;
  }
  TKvOstraCandidate lCopy(*this);
  lCopy.UnshareCuts();
  for (std::size_t i = lCopy.theCuts.size(); i-- > 0;) {
    TKvCut& lCut = *lCopy.theCuts[i];
    if (!lCut.theNeedShift) continue;
    lCut.theNeedShift = false;
    if (lCopy.ApplySolvedPhysicalPositions()) {
      aCutIndex = static_cast<std::int32_t>(i);
      return true;
    }
    lCut.theNeedShift = true;
  }
  return false;
}

// Holds the settings and geometry a remembered failure is compared by; a further setting that
// influences the outcome has to join it, or an outdated failure would match. The four list sizes
// keep lists apart that would otherwise run together, such as one rectangle held as waste or as
// reusable waste. The same cuts in another order give another key, which costs a miss and no false
// hit.
std::vector<std::int32_t> TKvOstraCandidate::OverlimitKey() const {
  const TKvConfiguration& c = Cfg();
  std::vector<std::int32_t> lKey = {c.SheetLength,
                                    c.SheetWidth,
                                    c.Kerf,
                                    c.CutExcess,
                                    c.CutShiftTotalLimit,
                                    c.CutShiftHorzLimit,
                                    c.CutShiftVertLimit,
                                    c.BladeReachEnabled ? 1 : 0,
                                    c.WorkspaceMinX,
                                    c.WorkspaceMaxX,
                                    c.WorkspaceMinY,
                                    c.WorkspaceMaxY,
                                    c.BladeReachMinX,
                                    c.BladeReachMaxX,
                                    c.BladeReachMinY,
                                    c.BladeReachMaxY,
                                    c.Tuning.MaxShiftSolveIterations,
                                    static_cast<std::int32_t>(theCuts.size()),
                                    Count(),
                                    static_cast<std::int32_t>(theRecyclableWaste.size()),
                                    static_cast<std::int32_t>(theWaste.size())};
  // Five numbers per cut and four per rectangle: three cuts, two pieces and one waste add 15 + 12
  // to the 21 leading entries, 48 in all.
  lKey.reserve(lKey.size() + 5 * theCuts.size() + 4 * (thePieces.size() + theRecyclableWaste.size() + theWaste.size()));
  for (const TKvCut* lCut : theCuts)
    lKey.insert(lKey.end(), {lCut->thePosX, lCut->thePosY, lCut->theLength, lCut->theDirection == cdVertical ? 1 : 0,
                             lCut->theNeedShift ? 1 : 0});
  for (const TKvOstraCandidatePiece& p : thePieces)
    lKey.insert(lKey.end(), {p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth()});
  for (const auto* lList : {&theRecyclableWaste, &theWaste})
    for (const TKvWaste& w : *lList) lKey.insert(lKey.end(), {w.PosX, w.PosY, w.Length, w.Width});
  return lKey;
}

bool TKvOstraCandidate::MatchesOverlimitFailureCache() const {
  TKvCandidateThreadState& lThread = CandidateThreadState();
  const std::vector<std::int32_t> lKey = OverlimitKey();
  // An entry not yet filled cannot match, since a built key has at least its 21 leading entries.
  for (const TKvOverlimitCacheEntry& lEntry : lThread.OverlimitCache)
    if (lEntry.Configuration == theConfiguration && lEntry.Key == lKey) {
      ++lThread.OverlimitCacheHits;
      return true;
    }
  return false;
}

// The entries form a ring of four, so a fifth failure overwrites the first. The key equals the one
// looked up earlier in NormalizeLayoutAfterAction, because a failed NormalizeMinimalShiftPlan
// leaves the flags unchanged.
void TKvOstraCandidate::RememberOverlimitFailure() const {
  TKvCandidateThreadState& lThread = CandidateThreadState();
  TKvOverlimitCacheEntry& lEntry = lThread.OverlimitCache[lThread.OverlimitCacheIndex];
  lEntry.Configuration = theConfiguration;
  lEntry.Key = OverlimitKey();
  lThread.OverlimitCacheIndex = (lThread.OverlimitCacheIndex + 1) % 4;
}

// A dimension of zero is ignored and the bound itself is allowed: with a minimum of 10, a width of
// 9 counts and a width of 10 does not.
bool TKvOstraCandidate::HasWasteBelowMinCutWidth() const {
  const std::int32_t m = Cfg().MinCutWidth;
  if (m <= 0) return false;
  for (const auto* lList : {&theWaste, &theRecyclableWaste})
    for (const TKvWaste& w : *lList)
      if ((w.Length > 0 && w.Length < m) || (w.Width > 0 && w.Width < m)) return true;
  return false;
}

std::string TKvOstraCandidate::ValidateSegmentLocalShiftPlan(bool aActive) {
  if (aActive && !ApplySolvedPhysicalPositions()) return "Segment-local shift plan is unsolvable";
  return "";
}

// While a segment is open or segments remain listed, the shift area check alone decides.
// Afterwards strict machine fit and minimal plan alternate until the count holds still, because a
// dropped shift changes the plan whose fit was just checked.
bool TKvOstraCandidate::RunMachineCommitGate() {
  // Reset here so that NormalizeLayoutAfterAction, which reads it after a failure, sees the
  // outcome of this run.
  theMachineFitXViolation = false;
  if (theSegment || !theSegments.empty()) return CheckShiftAreaPhys();
  std::int32_t lTotal = 0;
  do {
    lTotal = theTotalShiftCount;
    std::string lMsg;
    if (!CheckMachineFitSegLocalStrict(lMsg)) return false;
    ClearSplitPointCache();
    if (!NormalizeMinimalShiftPlan() || !SyncShiftTrackingWithCuts(true)) return false;
  } while (theTotalShiftCount != lTotal);
  return true;
}

// Required shifts are added first without regard to limits, then the plan is reduced, and only the
// reduced plan must meet the limits. Reversing that would refuse layouts whose surplus shifts can
// go. On failure the shifts added on the way are not removed here.
bool TKvOstraCandidate::NormalizeLayoutAfterAction(bool aAppendOnly, std::int32_t aPriorShiftCount) {
  // Runs on every return below, so split points cached for this layout do not outlive the call.
  const TKvScopeGuard lClear([this] { ClearSplitPointCache(); });
  if (!AllPartsSatisfyMinCutWidth()) return false;
  SyncShiftTrackingWithCuts(false);
  AssembleRequiredActionShifts();
  if (HasUnresolvedReusableWasteShiftRequirements()) return false;
  SyncShiftTrackingWithCuts(false);
  // Being over the limit is not yet a refusal; it only brings in the cache, which saves repeating
  // a reduction known to have failed.
  const bool lOverLimit = !IsShiftFeasibleForTotal(theTotalShiftCount, theHorzShiftCount, theVertShiftCount);
  if (lOverLimit && MatchesOverlimitFailureCache()) return false;
  if (!NormalizeMinimalShiftPlan()) {
    // An aborted run has proved nothing about the layout, so it is not remembered as a failure.
    if (lOverLimit && !CandidateThreadState().AbortFlag) RememberOverlimitFailure();
    return false;
  }
  if (!SyncShiftTrackingWithCuts(true)) return false;
  if (!Cfg().BladeReachEnabled) return ApplySolvedPhysicalPositions();
  if (RunMachineCommitGate()) return true;
  // The gate's failure is final unless it was marked as an X violation; then changing the first
  // move gets one attempt.
  return theMachineFitXViolation && TryRedesignateFirstMove();
}
