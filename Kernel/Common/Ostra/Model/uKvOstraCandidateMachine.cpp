// The machine's view of a candidate: the first move of its shift model, the machine frame, the envelope and
// the blade's reach, and the first-move cut redesignated when the layout does not fit.
#include "Ostra/Model/uKvOstraCandidate.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "Ostra/Model/uKvOstraCandidateDetail.h"

using namespace ostra::candidate_detail;

// --- Machine envelope and first move ---

namespace {

// Sets a flag of the candidate for one computation and clears it on every way out.
class TFlagScope {
 public:
  explicit TFlagScope(bool& aFlag) : theFlag(aFlag) { theFlag = true; }
  ~TFlagScope() { theFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& theFlag;
};

}  // namespace

// C1 (the first vertical shift), its amount sd and the first-move distance G of one shift model.
struct TKvFirstMove {
  std::int32_t C1 = -1;  // cut index, -1 without a first move
  const std::vector<TSegmentStep>* OwnerSteps = nullptr;
  std::int64_t Sd = 0;
  std::int64_t G = 0;
  const std::vector<char>* IsShiftCut = nullptr;

  // The path lies in the region that the first move carries.
  bool InRegion(const std::vector<TSegmentStep>& aPath) const {
    if (C1 < 0) return false;
    const std::vector<TSegmentStep>& r = *OwnerSteps;
    if (StartsWith(aPath, r, r.size())) return true;
    for (std::size_t j = 0; j < r.size(); ++j) {
      const TSegmentStep& s = r[j];
      if (s.IsH || s.Far || !(*IsShiftCut)[static_cast<std::size_t>(s.SplitCutIndex)]) continue;
      if (aPath.size() > j && StartsWith(aPath, r, j) && !aPath[j].IsH && aPath[j].Far) return true;
    }
    return false;
  }
};

TKvFirstMove TKvOstraCandidate::FindFirstMove(const TKvShiftModel& aModel) const {
  TKvFirstMove f;
  f.IsShiftCut = &aModel.IsShiftCut;
  for (const TKvPhysShift& s : aModel.Shifts) {
    if (s.IsH) continue;
    f.C1 = s.CutIndex;
    f.OwnerSteps = s.OwnerSteps;
    f.Sd = s.Amount <= 0 ? Cfg().CutExcess : s.Amount;
    std::vector<TSegmentStep> lFar = *s.OwnerSteps;
    lFar.push_back(TSegmentStep{false, true, s.CutIndex});
    f.G = std::max(f.Sd, aModel.Displacement(lFar, -1).X);
    break;
  }
  return f;
}

// The first cut before aBefore in the band left of x = aX within the owner's height, or -1.
std::int32_t TKvOstraCandidate::FirstMoveBlock(std::int32_t aX, const TOwnerRect& aOwner, std::int32_t aBefore) const {
  if (aX <= 0 || aOwner.W <= 0) return -1;
  const std::int64_t k = Cfg().Kerf;
  for (std::int32_t i = 0; i < aBefore && i < static_cast<std::int32_t>(theCuts.size()); ++i) {
    const TKvCut& c = *CutAt(i);
    const bool h = c.theDirection == cdHorizontal;
    const std::int64_t lExtX = h ? c.theLength : k, lExtY = h ? k : c.theLength;
    if (c.thePosX < aX && c.thePosX + lExtX > 0 && c.thePosY < std::int64_t{aOwner.Y} + aOwner.W &&
        aOwner.Y < c.thePosY + lExtY)
      return i;
  }
  return -1;
}

bool TKvOstraCandidate::SpansOwnerHeight(std::int32_t aCut) const {
  const TOwnerRect& o = (*theCutPathTopologyCache.CutOwnerRects)[static_cast<std::size_t>(aCut)];
  const TKvCut& c = *CutAt(aCut);
  return o.Y >= c.thePosY && std::int64_t{c.thePosY} + c.theLength >= std::int64_t{o.Y} + o.W;
}

std::int32_t TKvOstraCandidate::FirstVerticalShiftCut() const {
  for (std::size_t i = 0; i < theCuts.size(); ++i)
    if (theCuts[i]->theNeedShift && theCuts[i]->theDirection == cdVertical) return static_cast<std::int32_t>(i);
  return -1;
}

void TKvOstraCandidate::MoveCutTo(std::int32_t aFrom, std::int32_t aTo) {
  UnshareCuts();
  TKvCut* lCut = CutAt(aFrom);
  theCuts.erase(theCuts.begin() + aFrom);
  theCuts.insert(theCuts.begin() + aTo, lCut);
  RenumberCuts();
  ClearSplitPointCache();
  EnsureCutPathTopology();
}

// The cut at aIndex is the first vertical shift cut, spans its owner's height and has no block before it.
bool TKvOstraCandidate::IsUsableFirstMove(std::int32_t aIndex) const {
  if (FirstVerticalShiftCut() != aIndex || !SpansOwnerHeight(aIndex)) return false;
  const TOwnerRect& o = (*theCutPathTopologyCache.CutOwnerRects)[static_cast<std::size_t>(aIndex)];
  return FirstMoveBlock(CutAt(aIndex)->thePosX, o, aIndex) < 0;
}

std::int32_t TKvOstraCandidate::FirstMoveSlot(std::int32_t aCut) const {
  const std::int32_t lC1 = FirstVerticalShiftCut();
  if (lC1 < 0 || lC1 >= aCut) return -1;
  const TKvCut& c = *CutAt(aCut);
  if (c.theDirection != cdVertical || !c.theNeedShift) return -1;
  const TOwnerRect& o = (*theCutPathTopologyCache.CutOwnerRects)[static_cast<std::size_t>(aCut)];
  if (o.L <= 0 || o.W <= 0 || !SpansOwnerHeight(aCut)) return -1;
  const std::vector<TSegmentStep>& lPath = (*theCutPathTopologyCache.CutSteps)[static_cast<std::size_t>(aCut)];
  const std::int32_t lSlot = lPath.empty() ? 0 : lPath.back().SplitCutIndex + 1;
  if (lSlot > lC1 || FirstMoveBlock(c.thePosX, o, lSlot) >= 0) return -1;
  return lSlot;
}

// Moves C1 to the first place from its block on at which it works as the first move; true when it moved.
bool TKvOstraCandidate::StrictReorder() {
  const std::int32_t lC1 = FirstVerticalShiftCut();
  if (lC1 < 0) return false;
  const TOwnerRect lOwner = (*theCutPathTopologyCache.CutOwnerRects)[static_cast<std::size_t>(lC1)];
  const std::int32_t lBlock = FirstMoveBlock(CutAt(lC1)->thePosX, lOwner, lC1);
  if (lBlock < 0) return false;
  std::int32_t lAt = lC1;
  for (std::int32_t p = lBlock; p < lC1; ++p) {
    MoveCutTo(lAt, p);
    lAt = p;
    if (IsUsableFirstMove(p)) return true;
  }
  MoveCutTo(lAt, lC1);
  return false;
}

void TKvOstraCandidate::PromoteToFirstMove(std::int32_t aCut) {
  const std::int32_t s = FirstMoveSlot(aCut);
  if (s < 0) return;
  const std::vector<TOwnerRect> lOwners = *theCutPathTopologyCache.CutOwnerRects;
  MoveCutTo(aCut, s);
  bool lKeep = IsUsableFirstMove(s);
  const std::vector<TOwnerRect>& lNow = *theCutPathTopologyCache.CutOwnerRects;
  for (std::int32_t i = 0; lKeep && i < static_cast<std::int32_t>(lOwners.size()); ++i) {
    const std::int32_t lNew = i == aCut ? s : (i >= s && i < aCut ? i + 1 : i);
    const TOwnerRect &a = lOwners[static_cast<std::size_t>(i)], &b = lNow[static_cast<std::size_t>(lNew)];
    lKeep = a.X == b.X && a.Y == b.Y && a.L == b.L && a.W == b.W;
  }
  if (!lKeep) MoveCutTo(s, aCut);
  theMachineFitOrderChanged = lKeep;
}

void TKvOstraCandidate::FirstMoveWork() {
  if (theFirstMovePromotePlus1 >= 1) {
    PromoteToFirstMove(theFirstMovePromotePlus1 - 1);
    return;
  }
  if (theFirstMovePromotePlus1 < 0) {
    theFirstMoveCandidates.clear();
    for (std::int32_t j = 0; j < static_cast<std::int32_t>(theCuts.size()); ++j)
      if (FirstMoveSlot(j) >= 0) theFirstMoveCandidates.push_back(j);
    return;
  }
  if (theMachineFitStrict && StrictReorder()) theMachineFitOrderChanged = true;
  const TKvShiftModel lModel = BuildShiftModel(true);
  EvalMachineFitSegLocal(lModel);
}

std::string TKvOstraCandidate::MachineFrameOverlap(const TKvShiftModel& aModel, const TKvFirstMove& aFirst) const {
  const TCutPathTopologyCache& t = theCutPathTopologyCache;
  const std::vector<TPhysSegment>& lSegments = *t.Segments;
  struct TItem {
    const char* Label;
    std::int64_t X, Y, L, W;
  };
  std::vector<TItem> lItems;
  const auto lAdd = [&](const char* aLabel, std::int32_t x, std::int32_t y, std::int32_t l, std::int32_t w) {
    const std::int32_t lOwner = OwnerSegment(lSegments, x, y, l, w);
    std::int64_t mx = x, my = y;
    if (lOwner >= 0) {
      const std::vector<TSegmentStep>& lPath = lSegments[static_cast<std::size_t>(lOwner)].Steps;
      const TKvShiftDelta d = aModel.Displacement(lPath, -1);
      mx += d.X - (aFirst.InRegion(lPath) ? aFirst.G : 0);
      my += d.Y;
    }
    lItems.push_back({aLabel, mx, my, l, w});
  };
  for (const TKvOstraCandidatePiece& p : thePieces)
    lAdd("piece", p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth());
  for (const TKvWaste& w : theRecyclableWaste) lAdd("reusable", w.PosX, w.PosY, w.Length, w.Width);
  for (const TKvWaste& w : theWaste) lAdd("waste", w.PosX, w.PosY, w.Length, w.Width);
  for (std::size_t i = 0; i < lItems.size(); ++i)
    for (std::size_t j = i + 1; j < lItems.size(); ++j) {
      const TItem &a = lItems[i], &b = lItems[j];
      const std::int64_t ox = std::min(a.X + a.L, b.X + b.L) - std::max(a.X, b.X);
      const std::int64_t oy = std::min(a.Y + a.W, b.Y + b.W) - std::max(a.Y, b.Y);
      if (ox > 1 && oy > 1)
        return fmt::format("machine-frame overlap: {} and {} overlap by {}x{}", a.Label, b.Label, ox, oy);
    }
  return "";
}

// The envelope test of one item along the cutting sequence: "" or the first violation.
std::string TKvOstraCandidate::EnvelopeViolation(const TKvShiftModel& aModel, const TKvFirstMove& aFirst,
                                                 const char* aLabel, std::int32_t aX, std::int32_t aY, std::int32_t aL,
                                                 std::int32_t aW) {
  const TKvConfiguration& c = Cfg();
  const std::vector<TPhysSegment>& lSegments = *theCutPathTopologyCache.Segments;
  const std::int32_t lOwner = OwnerSegment(lSegments, aX, aY, aL, aW);
  if (lOwner < 0) return fmt::format("{} has no owning segment", aLabel);
  const std::vector<TSegmentStep>& lPath = lSegments[static_cast<std::size_t>(lOwner)].Steps;
  const bool lInRegion = aFirst.InRegion(lPath);
  for (std::size_t lTime = 0; lTime <= aModel.Shifts.size(); ++lTime) {
    const std::int32_t lLimit = lTime == 0 ? 0 : aModel.Shifts[lTime - 1].CutIndex + 1;
    const std::string lSuffix = lTime == 0 ? std::string() : fmt::format(" (after shift {})", lLimit);
    const TKvShiftDelta d = aModel.Displacement(lPath, lLimit);
    const std::int64_t x = aX + d.X - (lInRegion && aFirst.C1 >= 0 && aFirst.C1 < lLimit ? aFirst.G : 0);
    const std::int64_t y = aY + d.Y;
    if (x < c.WorkspaceMinX) {
      theMachineFitXViolation = true;
      return fmt::format("{} X {} < workspace.minX {} (G={}, sd={}){}", aLabel, x, c.WorkspaceMinX, aFirst.G, aFirst.Sd,
                         lSuffix);
    }
    if (x + aL > c.WorkspaceMaxX) {
      theMachineFitXViolation = !(aFirst.C1 >= 0 && lInRegion);
      return fmt::format("{} X {} > workspace.maxX {}{}", aLabel, x + aL, c.WorkspaceMaxX, lSuffix);
    }
    if (y < c.WorkspaceMinY) return fmt::format("{} Y {} < workspace.minY {}{}", aLabel, y, c.WorkspaceMinY, lSuffix);
    if (y + aW > c.WorkspaceMaxY)
      return fmt::format("{} Y {} > workspace.maxY {}{}", aLabel, y + aW, c.WorkspaceMaxY, lSuffix);
  }
  return "";
}

std::string TKvOstraCandidate::BladeReachViolation(const TKvShiftModel& aModel, const TKvFirstMove& aFirst,
                                                   std::int32_t aCut) {
  const TKvConfiguration& c = Cfg();
  const TKvCut& lCut = *CutAt(aCut);
  const std::vector<TSegmentStep>& lPath = (*theCutPathTopologyCache.CutSteps)[static_cast<std::size_t>(aCut)];
  const bool lInRegion = aFirst.C1 >= 0 && aFirst.InRegion(lPath);
  const TKvShiftDelta d = aModel.Displacement(lPath, aCut);
  const std::int64_t lMinX = lCut.thePosX + d.X - (lInRegion && aFirst.C1 < aCut ? aFirst.G : 0);
  const std::int64_t lMinY = lCut.thePosY + d.Y;
  const bool h = lCut.theDirection == cdHorizontal;
  const std::int64_t lMaxX = lMinX + (h ? lCut.theLength : c.Kerf), lMaxY = lMinY + (h ? c.Kerf : lCut.theLength);
  const char* lLabel = h ? "H" : "V";
  const std::int32_t n = aCut + 1;
  if (lMinX < c.BladeReachMinX) {
    theMachineFitXViolation = true;
    return fmt::format("cut {} {} X {} < bladeReach.minX {} (G={}, sd={})", n, lLabel, lMinX, c.BladeReachMinX,
                       aFirst.G, aFirst.Sd);
  }
  if (lMaxX > c.BladeReachMaxX) {
    theMachineFitXViolation = !lInRegion;
    return fmt::format("cut {} {} X {} > bladeReach.maxX {} (G={}, sd={})", n, lLabel, lMaxX, c.BladeReachMaxX,
                       aFirst.G, aFirst.Sd);
  }
  if (lMinY < c.BladeReachMinY)
    return fmt::format("cut {} {} Y {} < bladeReach.minY {}", n, lLabel, lMinY, c.BladeReachMinY);
  if (lMaxY > c.BladeReachMaxY)
    return fmt::format("cut {} {} Y {} > bladeReach.maxY {}", n, lLabel, lMaxY, c.BladeReachMaxY);
  return "";
}

void TKvOstraCandidate::EvalMachineFitSegLocal(const TKvShiftModel& aModel) {
  theMachineFitOk = true;
  theMachineFitMsg.clear();
  theMachineFitXViolation = false;
  if (!Cfg().BladeReachEnabled) return;
  const TKvFirstMove lFirst = FindFirstMove(aModel);
  const auto lFail = [&](std::string aMsg) {
    if (aMsg.empty()) return false;
    theMachineFitOk = false;
    theMachineFitMsg = std::move(aMsg);
    return true;
  };
  if (theMachineFitStrict) {
    const std::size_t lC1 = static_cast<std::size_t>(std::max(lFirst.C1, 0));
    const TOwnerRect* lOwner = lFirst.C1 >= 0 ? &(*theCutPathTopologyCache.CutOwnerRects)[lC1] : nullptr;
    if (lOwner && (lOwner->L > 0 || lOwner->W > 0)) {
      const std::int32_t k = FirstMoveBlock(CutAt(lFirst.C1)->thePosX, *lOwner, lFirst.C1);
      if (k >= 0 && lFail(fmt::format("first-move block: cut {} splits C1 ({}) near region before it (machine first "
                                      "move would overlap separated material)",
                                      k + 1, lFirst.C1 + 1)))
        return;
    }
    if (lFail(MachineFrameOverlap(aModel, lFirst))) return;
  }
  for (const TKvOstraCandidatePiece& p : thePieces)
    if (lFail(EnvelopeViolation(aModel, lFirst, "piece", p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth())))
      return;
  for (const TKvWaste& w : theRecyclableWaste)
    if (lFail(EnvelopeViolation(aModel, lFirst, "reusable", w.PosX, w.PosY, w.Length, w.Width))) return;
  for (const TKvWaste& w : theWaste)
    if (lFail(EnvelopeViolation(aModel, lFirst, "waste", w.PosX, w.PosY, w.Length, w.Width))) return;
  for (const TPhysSegment& s : *theCutPathTopologyCache.Segments)
    if (lFail(EnvelopeViolation(aModel, lFirst, "segment", s.X, s.Y, s.L, s.W))) return;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(theCuts.size()); ++i)
    if (lFail(BladeReachViolation(aModel, lFirst, i))) return;
}

bool TKvOstraCandidate::CheckMachineFitSegLocal(std::string& aMsg) {
  aMsg.clear();
  if (!Cfg().BladeReachEnabled) return true;
  {
    const TFlagScope lEval(theEvalMachineFit);
    ComputePhysicalPositionsSegLocal(true, true);
  }
  if (!theSegLocalSolveClean) {
    aMsg = "segment-local shift plan is unsolvable";
    return false;
  }
  aMsg = theMachineFitMsg;
  return theMachineFitOk;
}

bool TKvOstraCandidate::CheckMachineFitSegLocalStrict(std::string& aMsg) {
  aMsg.clear();
  if (!Cfg().BladeReachEnabled) return true;
  if (!ApplySolvedPhysicalPositions()) {
    aMsg = "segment-local shift plan is unsolvable";
    return false;
  }
  theMachineFitOrderChanged = false;
  {
    const TFlagScope lEval(theEvalMachineFit), lStrict(theMachineFitStrict);
    ComputePhysicalPositionsSegLocal(false, false);
  }
  if (theMachineFitOrderChanged) {
    {
      const TFlagScope lEval(theEvalMachineFit), lStrict(theMachineFitStrict);
      ComputePhysicalPositionsSegLocal(true, true);
    }
    if (!theSegLocalSolveClean) {
      aMsg = "canonical segment-local shift plan is unsolvable";
      return false;
    }
  }
  aMsg = theMachineFitMsg;
  return theMachineFitOk;
}

bool TKvOstraCandidate::CheckShiftAreaPhys() {
  if (!Cfg().BladeReachEnabled) return true;
  std::string lMsg;
  const bool lFit = CheckMachineFitSegLocal(lMsg);
  RefreshShiftAreaTrackingFromPhysical();
  return lFit;
}

void TKvOstraCandidate::RefreshShiftAreaTrackingFromPhysical() {
  const TKvConfiguration& c = Cfg();
  std::int64_t lMaxX = c.SheetLength, lMaxY = c.SheetWidth;
  const auto lRaise = [&](std::int64_t aRight, std::int64_t aBottom) {
    lMaxX = std::max(lMaxX, aRight);
    lMaxY = std::max(lMaxY, aBottom);
  };
  for (const TKvOstraCandidatePiece& p : thePieces)
    lRaise(std::int64_t{p.GetPhysPosX()} + p.GetLength(), std::int64_t{p.GetPhysPosY()} + p.GetWidth());
  for (const auto* lList : {&theRecyclableWaste, &theWaste})
    for (const TKvWaste& w : *lList) lRaise(std::int64_t{w.PhysPosX} + w.Length, std::int64_t{w.PhysPosY} + w.Width);
  for (const TKvCut* lCut : theCuts) {
    const bool h = lCut->theDirection == cdHorizontal;
    lRaise(std::int64_t{lCut->thePhysPosX} + (h ? lCut->theLength : c.Kerf),
           std::int64_t{lCut->thePhysPosY} + (h ? c.Kerf : lCut->theLength));
  }
  theMaxShiftedX = static_cast<std::int32_t>(lMaxX);
  theMaxShiftedY = static_cast<std::int32_t>(lMaxY);
}

bool TKvOstraCandidate::PromoteFirstMoveCut(std::int32_t aSlot) {
  if (!Cfg().BladeReachEnabled || aSlot < 0 || aSlot >= static_cast<std::int32_t>(theCuts.size())) return false;
  theMachineFitOrderChanged = false;
  {
    const TFlagScope lEval(theEvalMachineFit);
    const TKvScopeGuard lReset([this] { theFirstMovePromotePlus1 = 0; });
    theFirstMovePromotePlus1 = aSlot + 1;
    ComputePhysicalPositionsSegLocal(false, false);
  }
  const bool lChanged = theMachineFitOrderChanged;
  theMachineFitOrderChanged = false;
  if (lChanged) ClearSplitPointCache();
  return lChanged;
}

bool TKvOstraCandidate::ReproveWithFirstMove(std::int32_t aSlot) {
  theFirstMoveReproveStage = 1;
  if (!PromoteFirstMoveCut(aSlot)) return false;
  theFirstMoveReproveStage = 2;
  if (!CheckShiftAreaPhys()) return false;
  theFirstMoveReproveStage = 3;
  if (!NormalizeMinimalShiftPlan()) return false;
  theFirstMoveReproveStage = 4;
  if (!SyncShiftTrackingWithCuts(true)) return false;
  theFirstMoveReproveStage = 5;
  if (!RunMachineCommitGate()) return false;
  theFirstMoveReproveStage = 0;
  return true;
}

bool TKvOstraCandidate::TryRedesignateFirstMove() {
  const TKvConfiguration& c = Cfg();
  if (!c.BladeReachEnabled || c.CutExcess <= 0 || theCuts.size() < 2) return false;
  TKvCandidateThreadState& lThread = CandidateThreadState();
  lThread.AbortFlag = false;
  {
    const TFlagScope lEval(theEvalMachineFit);
    const TKvScopeGuard lReset([this] { theFirstMovePromotePlus1 = 0; });
    theFirstMovePromotePlus1 = -1;
    ComputePhysicalPositionsSegLocal(false, false);
  }
  const std::vector<std::int32_t> lSlots = std::move(theFirstMoveCandidates);
  theFirstMoveCandidates.clear();
  for (const std::int32_t lSlot : lSlots) {
    bool lPassed = false;
    {
      TKvOstraCandidate lCopy(*this);
      lPassed = lCopy.ReproveWithFirstMove(lSlot);
    }
    if (lPassed) return ReproveWithFirstMove(lSlot);
    if (lThread.AbortFlag) return false;
  }
  return false;
}
