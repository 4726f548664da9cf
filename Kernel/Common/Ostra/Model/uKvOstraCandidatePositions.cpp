// The physical positions of a candidate: the cut paths and material paths of its regions, the split points,
// the segment-local shift model and the solver of its shift amounts, and the positions stamped from them.
#include "Ostra/Model/uKvOstraCandidate.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "Ostra/Model/uKvOstraCandidateDetail.h"

using namespace ostra::candidate_detail;

// --- Physical positions ---

namespace {

// The owner of a cut among the unsplit regions: first those it spans exactly, then those that contain it.
std::int32_t CutOwnerSegment(const std::vector<TPhysSegment>& aSegments, const TSplitCutGeometry& aCut) {
  const bool h = aCut.Direction == cdHorizontal;
  const std::int64_t lStart = h ? aCut.X : aCut.Y, lEnd = lStart + aCut.Len, lLine = h ? aCut.Y : aCut.X;
  for (const bool lExact : {true, false}) {
    std::int32_t lBest = -1;
    std::int64_t lBestArea = 0;
    for (std::size_t i = 0; i < aSegments.size(); ++i) {
      const TPhysSegment& s = aSegments[i];
      const std::int64_t lFrom = h ? s.X : s.Y, lTo = lFrom + (h ? s.L : s.W);
      const std::int64_t lAcross = h ? s.Y : s.X, lAcrossEnd = lAcross + (h ? s.W : s.L);
      const bool lAlong = lExact ? (lFrom == lStart && lEnd == lTo) : (lFrom <= lStart && lEnd <= lTo);
      if (!lAlong || lLine < lAcross || lLine > lAcrossEnd) continue;
      const std::int64_t a = RectArea(s.L, s.W);
      if (lBest < 0 || a < lBestArea) {
        lBest = static_cast<std::int32_t>(i);
        lBestArea = a;
      }
    }
    if (lBest >= 0) return lBest;
  }
  return -1;
}

template <typename T>
TKvSharedArray<T> Share(std::vector<T>&& aValues) {
  return std::make_shared<const std::vector<T>>(std::move(aValues));
}

template <typename T>
std::size_t SizeOf(const TKvSharedArray<T>& aArray) {
  return aArray ? aArray->size() : 0;
}

bool StrictOverlap(std::int64_t aX1, std::int64_t aY1, std::int64_t aL1, std::int64_t aW1, std::int64_t aX2,
                   std::int64_t aY2, std::int64_t aL2, std::int64_t aW2) {
  return aX1 < aX2 + aL2 && aX2 < aX1 + aL1 && aY1 < aY2 + aW2 && aY2 < aY1 + aW1;
}

}  // namespace

std::vector<TSplitCutGeometry> TKvOstraCandidate::CutGeometries() const {
  std::vector<TSplitCutGeometry> lCuts;
  lCuts.reserve(theCuts.size());
  for (const TKvCut* c : theCuts) lCuts.push_back({c->thePosX, c->thePosY, c->theLength, c->theDirection});
  return lCuts;
}

bool TKvOstraCandidate::CutGeometryUnchanged(const TKvSharedArray<TSplitCutGeometry>& aCached) const {
  if (SizeOf(aCached) != theCuts.size()) return false;
  for (std::size_t i = 0; i < theCuts.size(); ++i) {
    const TKvCut& c = *theCuts[i];
    const TSplitCutGeometry& g = (*aCached)[i];
    if (g.X != c.thePosX || g.Y != c.thePosY || g.Len != c.theLength || g.Direction != c.theDirection) return false;
  }
  return true;
}

void TKvOstraCandidate::EnsureCutPathTopology() {
  const TKvConfiguration& c = Cfg();
  TCutPathTopologyCache& t = theCutPathTopologyCache;
  if (t.Valid && t.SheetLength == c.SheetLength && t.SheetWidth == c.SheetWidth && t.Kerf == c.Kerf &&
      SizeOf(t.CutSteps) == theCuts.size() && SizeOf(t.CutOwnerRects) == theCuts.size() && SizeOf(t.Segments) > 0 &&
      CutGeometryUnchanged(t.Cuts))
    return;
  std::vector<TSplitCutGeometry> lCuts = CutGeometries();
  // A cut takes one region and leaves two at most.
  std::vector<TPhysSegment> lSegments;
  lSegments.reserve(lCuts.size() + 2);
  lSegments.push_back(TPhysSegment{0, 0, c.SheetLength, c.SheetWidth, {}});
  std::vector<std::vector<TSegmentStep>> lCutSteps(lCuts.size());
  std::vector<TOwnerRect> lOwners(lCuts.size());
  const std::int32_t k = c.Kerf;
  for (std::size_t i = 0; i < lCuts.size(); ++i) {
    const TSplitCutGeometry& g = lCuts[i];
    const std::int32_t lOwnerIdx = CutOwnerSegment(lSegments, g);
    if (lOwnerIdx < 0) continue;
    TPhysSegment o = std::move(lSegments[static_cast<std::size_t>(lOwnerIdx)]);
    lSegments.erase(lSegments.begin() + lOwnerIdx);
    lOwners[i] = TOwnerRect{o.X, o.Y, o.L, o.W};
    const bool h = g.Direction == cdHorizontal;
    const auto lPart = [&](std::int32_t x, std::int32_t y, std::int32_t l, std::int32_t w, bool aFar) {
      if (l <= 0 || w <= 0) return;
      TPhysSegment p{x, y, l, w, {}};
      p.Steps.reserve(o.Steps.size() + 1);
      p.Steps.assign(o.Steps.begin(), o.Steps.end());
      p.Steps.push_back(TSegmentStep{h, aFar, static_cast<std::int32_t>(i)});
      lSegments.push_back(std::move(p));
    };
    if (h) {
      lPart(o.X, o.Y, o.L, g.Y - o.Y, false);
      lPart(o.X, g.Y + k, o.L, o.Y + o.W - g.Y - k, true);
    } else {
      lPart(o.X, o.Y, g.X - o.X, o.W, false);
      lPart(g.X + k, o.Y, o.X + o.L - g.X - k, o.W, true);
    }
    lCutSteps[i] = std::move(o.Steps);
  }
  t = TCutPathTopologyCache{};
  t.Valid = true;
  t.SheetLength = c.SheetLength;
  t.SheetWidth = c.SheetWidth;
  t.Kerf = k;
  t.Cuts = Share(std::move(lCuts));
  t.Segments = Share(std::move(lSegments));
  t.CutSteps = Share(std::move(lCutSteps));
  t.CutOwnerRects = Share(std::move(lOwners));
}

// Pieces, then reusable waste (both damageable), then plain waste; empty rectangles and rectangles without an
// owning region are left out.
void TKvOstraCandidate::EnsureMaterialPaths() {
  TCutPathTopologyCache& t = theCutPathTopologyCache;
  std::vector<TMaterialPathGeometry> lMaterials;
  lMaterials.reserve(thePieces.size() + theRecyclableWaste.size() + theWaste.size());
  for (const TKvOstraCandidatePiece& p : thePieces)
    lMaterials.push_back({p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth(), true});
  for (const TKvWaste& w : theRecyclableWaste) lMaterials.push_back({w.PosX, w.PosY, w.Length, w.Width, true});
  for (const TKvWaste& w : theWaste) lMaterials.push_back({w.PosX, w.PosY, w.Length, w.Width, false});
  const std::vector<TPhysSegment>& lSegments = *t.Segments;
  const auto lSame = [&] {
    if (!t.MaterialPathsValid || !t.Materials || !t.MaterialOwnerSegments || !t.MaterialSteps) return false;
    const std::vector<TMaterialPathGeometry>& lCached = *t.Materials;
    if (t.MaterialOwnerSegments->size() != lCached.size() || t.MaterialSteps->size() != lCached.size()) return false;
    std::size_t j = 0;
    for (const TMaterialPathGeometry& m : lMaterials) {
      if (m.L <= 0 || m.W <= 0) continue;
      if (j >= lCached.size()) return false;
      const TMaterialPathGeometry& g = lCached[j];
      const std::int32_t lOwner = (*t.MaterialOwnerSegments)[j++];
      if (g.X != m.X || g.Y != m.Y || g.L != m.L || g.W != m.W || g.Damageable != m.Damageable) return false;
      if (lOwner < -1 || lOwner >= static_cast<std::int32_t>(lSegments.size())) return false;
    }
    return j == lCached.size();
  };
  if (lSame()) return;
  std::vector<TMaterialPathGeometry> lKept;
  std::vector<std::int32_t> lOwners;
  std::vector<std::vector<TSegmentStep>> lSteps;
  lKept.reserve(lMaterials.size());
  lOwners.reserve(lMaterials.size());
  lSteps.reserve(lMaterials.size());
  for (const TMaterialPathGeometry& m : lMaterials) {
    if (m.L <= 0 || m.W <= 0) continue;
    const std::int32_t lOwner = OwnerSegment(lSegments, m.X, m.Y, m.L, m.W);
    lKept.push_back(m);
    lOwners.push_back(lOwner);
    lSteps.push_back(lOwner < 0 ? std::vector<TSegmentStep>{} : lSegments[static_cast<std::size_t>(lOwner)].Steps);
  }
  t.Materials = Share(std::move(lKept));
  t.MaterialOwnerSegments = Share(std::move(lOwners));
  t.MaterialSteps = Share(std::move(lSteps));
  t.MaterialPathsValid = true;
}

void TKvOstraCandidate::EnsureSplitPoints() {
  const std::int32_t k = Cfg().Kerf;
  TSplitPointCache& s = theSplitPointCache;
  if (s.Valid && s.Kerf == k && SizeOf(s.Points) == theCuts.size() && CutGeometryUnchanged(s.Cuts)) return;
  std::vector<TSplitCutGeometry> lCuts = CutGeometries();
  std::vector<std::vector<TSplitPointRec>> lPoints(lCuts.size());
  // Its two ends and a junction or two: most lists hold four points at most.
  for (std::vector<TSplitPointRec>& l : lPoints) l.reserve(4);
  const auto lAdd = [&](std::size_t aCut, std::int32_t aPos, TSplitOverrunDir aDir) {
    std::vector<TSplitPointRec>& l = lPoints[aCut];
    if (std::none_of(l.begin(), l.end(), [&](const TSplitPointRec& p) { return p.Pos == aPos && p.Dir == aDir; }))
      l.push_back({aPos, aDir});
  };
  // A vertical cut v and a horizontal cut h: the junction points that each gets from the other.
  const auto lRelate = [&](std::size_t v, std::size_t h) {
    const TSplitCutGeometry &V = lCuts[v], &H = lCuts[h];
    const std::int64_t x = V.X, y = V.Y, lLen = V.Len, t = H.Y, m = H.X, w = H.Len;
    if (m <= x && x < m + w) {
      if (y - k == t) lAdd(h, V.X, sodBottom);
      if (y + lLen == t) lAdd(h, V.X, sodTop);
    }
    if (y <= t && t < y + lLen) {
      if (x == m - k) lAdd(v, H.Y, sodRight);
      if (x == m + w) lAdd(v, H.Y, sodLeft);
    }
  };
  for (std::size_t i = 0; i < lCuts.size(); ++i) {
    const TSplitCutGeometry& g = lCuts[i];
    const bool h = g.Direction == cdHorizontal;
    lAdd(i, h ? g.X : g.Y, h ? sodLeft : sodTop);
    lAdd(i, (h ? g.X : g.Y) + g.Len, h ? sodRight : sodBottom);
    for (std::size_t j = 0; j < lCuts.size(); ++j) {
      if (lCuts[j].Direction == g.Direction) continue;
      if (h)
        lRelate(j, i);
      else
        lRelate(i, j);
    }
  }
  s.Valid = true;
  s.Kerf = k;
  s.Cuts = Share(std::move(lCuts));
  s.Points = Share(std::move(lPoints));
}

namespace {

struct TSolverRect {
  std::int64_t X, Y, L, W;
};

// Where the blade runs past split point aPoint of cut aCut when the cut lies moved by (aDX, aDY): aExcess long
// beyond the point and aKerf wide.
TSolverRect OverrunBox(const TSplitCutGeometry& aCut, const TSplitPointRec& aPoint, std::int64_t aDX, std::int64_t aDY,
                       std::int64_t aExcess, std::int64_t aKerf) {
  const bool h = aCut.Direction == cdHorizontal;
  const std::int64_t px = h ? aPoint.Pos + aDX : aCut.X + aDX, py = h ? aCut.Y + aDY : aPoint.Pos + aDY;
  switch (aPoint.Dir) {
    case sodLeft: return {px - aExcess, py, aExcess, aKerf};
    case sodTop: return {px, py - aExcess, aKerf, aExcess};
    case sodRight: return {px, py, aExcess, aKerf};
    case sodBottom: return {px, py, aKerf, aExcess};
  }
  return {};
}

// The iterative search for shift amounts: it raises one shift at a time by the smallest increment that clears a
// conflict (an overlap of materials, or an overrun that reaches protected material when its cut is made).
class TShiftSolver {
 public:
  struct TMat {
    std::int64_t X, Y, L, W;
    bool Damageable;
  };
  using TRect = TSolverRect;

  // Materials without an owning region take no part.
  TShiftSolver(TKvShiftModel& aModel, const std::vector<TMaterialPathGeometry>& aMaterials,
               const std::vector<std::int32_t>& aOwners, const std::vector<std::vector<TSegmentStep>>& aMaterialSteps,
               const std::vector<std::vector<TSegmentStep>>& aCutSteps, const std::vector<TSplitCutGeometry>& aCuts,
               const std::vector<std::vector<TSplitPointRec>>& aPoints, std::int32_t aExcess, std::int32_t aKerf,
               std::vector<std::int32_t>& aScratch)
      : theModel(aModel), theCuts(aCuts), thePoints(aPoints), theE(aExcess), theK(aKerf), theScratch(aScratch) {
    std::vector<std::size_t> lKept;
    for (std::size_t m = 0; m < aMaterials.size(); ++m)
      if (aOwners[m] >= 0) lKept.push_back(m);
    M = lKept.size();
    N = aModel.Shifts.size();
    C = aCuts.size();
    theScratch.assign((M + C) * N, -1);
    for (std::size_t m = 0; m < M; ++m)
      for (std::size_t s = 0; s < N; ++s) theScratch[m * N + s] = aModel.Attribution(aMaterialSteps[lKept[m]], s);
    for (std::size_t c = 0; c < C; ++c)
      for (std::size_t s = 0; s < N; ++s) theScratch[(M + c) * N + s] = aModel.Attribution(aCutSteps[c], s);
    thePos.resize(M);
    theBefore.assign(M * (C + 1), TRect{});
    for (std::size_t m = 0; m < M; ++m) {
      const TMaterialPathGeometry& g = aMaterials[lKept[m]];
      thePos[m] = TMat{g.X, g.Y, g.L, g.W, g.Damageable};
      for (std::size_t k = 0; k <= C; ++k) theBefore[k * M + m] = TRect{g.X, g.Y, g.L, g.W};
    }
    theCutDisp.assign(C, TRect{});
    for (std::size_t s = 0; s < N; ++s) Move(s, aModel.Shifts[s].Amount);
  }

  bool Solve(std::int32_t aLimit) {
    for (std::int32_t i = 0; i < aLimit; ++i) {
      Pass();
      if (theBestShift < 0) return !theDamage;
      theModel.Shifts[static_cast<std::size_t>(theBestShift)].Amount += static_cast<std::int32_t>(theBestInc);
      Move(static_cast<std::size_t>(theBestShift), theBestInc);
    }
    Pass();
    return theBestShift < 0 && !theDamage;
  }

 private:
  std::int32_t AttrM(std::size_t m, std::size_t s) const { return theScratch[m * N + s]; }
  std::int32_t AttrC(std::size_t c, std::size_t s) const { return theScratch[(M + c) * N + s]; }
  // Positions before cut k, the materials of one k side by side.
  TRect& Before(std::size_t m, std::size_t k) { return theBefore[k * M + m]; }

  void Move(std::size_t s, std::int64_t aInc) {
    const bool h = theModel.Shifts[s].IsH;
    const auto lShift = [&](auto& r) { (h ? r.Y : r.X) += aInc; };
    for (std::size_t m = 0; m < M; ++m) {
      const std::int32_t a = AttrM(m, s);
      if (a < 0) continue;
      lShift(thePos[m]);
      for (std::size_t k = static_cast<std::size_t>(a) + 1; k <= C; ++k) lShift(Before(m, k));
    }
    for (std::size_t c = 0; c < C; ++c) {
      const std::int32_t a = AttrC(c, s);
      if (a >= 0 && static_cast<std::int32_t>(c) > a) lShift(theCutDisp[c]);
    }
  }

  template <typename TA, typename TB>
  void Propose(const TA& a, const TB& b, std::size_t s) {
    std::int64_t lInc = 0;
    if (theModel.Shifts[s].IsH) {
      if (a.Y < b.Y) return;
      lInc = b.Y + b.W - a.Y;
    } else {
      if (a.X < b.X) return;
      lInc = b.X + b.L - a.X;
    }
    if (lInc > 0 && (theBestShift < 0 || lInc < theBestInc)) {
      theBestInc = lInc;
      theBestShift = static_cast<std::int32_t>(s);
    }
  }

  void Pass() {
    theBestShift = -1;
    theBestInc = 0;
    theDamage = false;
    for (std::size_t i = 0; i < M; ++i)
      for (std::size_t j = i + 1; j < M; ++j) {
        const TMat &a = thePos[i], &b = thePos[j];
        if (!StrictOverlap(a.X, a.Y, a.L, a.W, b.X, b.Y, b.L, b.W)) continue;
        if (a.Damageable || b.Damageable) theDamage = true;
        for (std::size_t s = 0; s < N; ++s)
          if (AttrM(i, s) >= 0 && AttrM(j, s) < 0) Propose(a, b, s);
        for (std::size_t s = 0; s < N; ++s)
          if (AttrM(j, s) >= 0 && AttrM(i, s) < 0) Propose(b, a, s);
      }
    for (std::size_t c = 0; c < C; ++c) Overruns(c);
  }

  void Overruns(std::size_t c) {
    const TSplitCutGeometry& g = theCuts[c];
    const bool h = g.Direction == cdHorizontal;
    const TRect& d = theCutDisp[c];
    const std::int64_t lLine = h ? g.Y + d.Y : g.X + d.X;
    const auto lClass = [&](TSplitOverrunDir aDir) {
      if (h) return aDir == sodLeft || aDir == sodRight ? 0 : (aDir == sodTop ? 1 : 2);
      return aDir == sodTop || aDir == sodBottom ? 0 : (aDir == sodLeft ? 1 : 2);
    };
    std::vector<std::size_t>* lLists = theLists;
    for (int i = 0; i < 3; ++i) lLists[i].clear();
    bool lBuilt[3] = {false, false, false};
    for (const TSplitPointRec& p : thePoints[c]) {
      const int lCls = lClass(p.Dir);
      if (!lBuilt[lCls]) {
        lBuilt[lCls] = true;
        const std::int64_t lFrom = lCls == 1 ? lLine - theE : lLine, lTo = lCls == 0 ? lLine + theK : lFrom + theE;
        for (std::size_t m = 0; m < M; ++m) {
          if (!thePos[m].Damageable) continue;
          const TRect& r = Before(m, c + 1);
          const std::int64_t a0 = h ? r.Y : r.X, a1 = a0 + (h ? r.W : r.L);
          if (a0 < lTo && lFrom < a1) lLists[lCls].push_back(m);
        }
      }
      const TRect lBox = OverrunBox(g, p, d.X, d.Y, theE, theK);
      const auto ci = static_cast<std::int32_t>(c);
      for (const std::size_t m : lLists[lCls]) {
        const TRect& r = Before(m, c + 1);
        if (!StrictOverlap(lBox.X, lBox.Y, lBox.L, lBox.W, r.X, r.Y, r.L, r.W)) continue;
        theDamage = true;
        for (std::size_t s = 0; s < N; ++s) {
          const std::int32_t am = AttrM(m, s), ac = AttrC(c, s);
          if (am >= 0 && am <= ci && (ac < 0 || ac >= ci)) Propose(r, lBox, s);
        }
        for (std::size_t s = 0; s < N; ++s) {
          const std::int32_t am = AttrM(m, s), ac = AttrC(c, s);
          if (ac >= 0 && ac < ci && (am < 0 || am > ci)) Propose(lBox, r, s);
        }
      }
    }
  }

  TKvShiftModel& theModel;
  const std::vector<TSplitCutGeometry>& theCuts;
  const std::vector<std::vector<TSplitPointRec>>& thePoints;
  std::int64_t theE, theK;
  std::vector<std::int32_t>& theScratch;
  std::size_t M = 0, N = 0, C = 0;
  std::vector<TMat> thePos;
  std::vector<TRect> theBefore;
  std::vector<std::size_t> theLists[3];  // the damageable materials in the bands of one cut's point classes
  std::vector<TRect> theCutDisp;
  std::int32_t theBestShift = -1;
  std::int64_t theBestInc = 0;
  bool theDamage = false;
};

}  // namespace

TKvShiftModel TKvOstraCandidate::BuildShiftModel(bool aAmountsFromCuts) const {
  const std::vector<std::vector<TSegmentStep>>& lCutSteps = *theCutPathTopologyCache.CutSteps;
  TKvShiftModel lModel;
  lModel.IsShiftCut.resize(theCuts.size(), 0);
  for (std::size_t i = 0; i < theCuts.size(); ++i) {
    const TKvCut& c = *theCuts[i];
    if (!c.theNeedShift) continue;
    lModel.IsShiftCut[i] = 1;
    const std::int32_t lAmount = aAmountsFromCuts && c.theShiftDistance > 0 ? c.theShiftDistance : Cfg().CutExcess;
    lModel.Shifts.push_back({c.theDirection == cdHorizontal, static_cast<std::int32_t>(i), &lCutSteps[i], lAmount});
  }
  return lModel;
}

// The solve reads nothing but what the overlimit key holds (the sheet, kerf, cut excess and iteration limit, every
// cut with its shift flag, every piece and waste rectangle) and the model built from the shift cuts, so a layout
// with the same key gets the same plan.
bool TKvOstraCandidate::SolveShiftAmounts(TKvShiftModel& aModel) {
  TKvCandidateThreadState& lThread = CandidateThreadState();
  std::vector<std::int32_t> lKey = OverlimitKey();
  std::uint64_t lHash = 1469598103934665603ULL;
  for (const std::int32_t v : lKey) lHash = (lHash ^ static_cast<std::uint32_t>(v)) * 1099511628211ULL;
  for (const TKvShiftSolveCacheEntry& e : lThread.ShiftSolveCache) {
    if (e.Hash != lHash || e.Configuration != theConfiguration || e.Amounts.size() != aModel.Shifts.size() ||
        e.Key != lKey)
      continue;
    for (std::size_t i = 0; i < e.Amounts.size(); ++i) aModel.Shifts[i].Amount = e.Amounts[i];
    ++lThread.ShiftSolveCacheHits;
    return e.Clean;
  }
  EnsureMaterialPaths();
  EnsureSplitPoints();
  const TKvConfiguration& c = Cfg();
  const TCutPathTopologyCache& t = theCutPathTopologyCache;
  TShiftSolver lSolver(aModel, *t.Materials, *t.MaterialOwnerSegments, *t.MaterialSteps, *t.CutSteps,
                       *theSplitPointCache.Cuts, *theSplitPointCache.Points, c.CutExcess, c.Kerf,
                       lThread.SolverScratch);
  const std::int32_t lLimit =
      c.Tuning.MaxShiftSolveIterations < 1 ? DefaultTuning().MaxShiftSolveIterations : c.Tuning.MaxShiftSolveIterations;
  const bool lClean = lSolver.Solve(lLimit);
  TKvShiftSolveCacheEntry& lEntry = lThread.ShiftSolveCache[lThread.ShiftSolveCacheIndex];
  lThread.ShiftSolveCacheIndex =
      (lThread.ShiftSolveCacheIndex + 1) % static_cast<std::int32_t>(std::size(lThread.ShiftSolveCache));
  lEntry.Configuration = theConfiguration;
  lEntry.Hash = lHash;
  lEntry.Key = std::move(lKey);
  lEntry.Clean = lClean;
  lEntry.Amounts.resize(aModel.Shifts.size());
  for (std::size_t i = 0; i < aModel.Shifts.size(); ++i) lEntry.Amounts[i] = aModel.Shifts[i].Amount;
  return lClean;
}

namespace {

// The kerf of a cut as a rectangle.
TSolverRect KerfRect(const TSplitCutGeometry& aCut, std::int64_t aKerf) {
  if (aCut.Direction == cdHorizontal) return {aCut.X, aCut.Y, aCut.Len, aKerf};
  return {aCut.X, aCut.Y, aKerf, aCut.Len};
}

bool Touch(const TSolverRect& a, const TSolverRect& b) {
  return a.X <= b.X + b.L && b.X <= a.X + a.L && a.Y <= b.Y + b.W && b.Y <= a.Y + a.W;
}

}  // namespace

// The solver moves a material and an overrun box only by the shifts of the model: a shift moves the material before
// cut c when it is attributed to a cut up to c, and the box of cut c when it is attributed to a cut before c. When
// every shift moves both or neither, their overlap stays in every pass, the solver finds no increment for it and
// ends with damage. Their start is the solver's: every amount at the cut excess, as the plan is first built.
bool TKvOstraCandidate::HasFixedOverrunDamageNear(std::int32_t aCutIndex) {
  const TKvConfiguration& c = Cfg();
  if (c.CutExcess <= 0 || aCutIndex < 0 || static_cast<std::size_t>(aCutIndex) >= theCuts.size()) return false;
  EnsureCutPathTopology();
  const TKvShiftModel lModel = BuildShiftModel(false);
  EnsureMaterialPaths();
  EnsureSplitPoints();
  const TCutPathTopologyCache& t = theCutPathTopologyCache;
  const std::vector<TMaterialPathGeometry>& lMaterials = *t.Materials;
  const std::vector<TSplitCutGeometry>& lCuts = *theSplitPointCache.Cuts;
  const std::vector<std::vector<TSplitPointRec>>& lPoints = *theSplitPointCache.Points;
  const std::size_t N = lModel.Shifts.size();
  // Everything moves only towards higher positions, by the amounts of one axis at most.
  std::int64_t lReachX = 0, lReachY = 0;
  for (const TKvPhysShift& s : lModel.Shifts) (s.IsH ? lReachY : lReachX) += s.Amount;
  const auto lMoved = [&](const std::vector<TSegmentStep>& aPath, std::size_t aLimit, std::vector<char>& aMoves,
                          TSolverRect& aRect, bool aUpTo) {
    for (std::size_t s = 0; s < N; ++s) {
      const std::int32_t a = lModel.Attribution(aPath, s);
      const bool lMoves =
          a >= 0 && (aUpTo ? a <= static_cast<std::int32_t>(aLimit) : a < static_cast<std::int32_t>(aLimit));
      aMoves[s] = lMoves ? 1 : 0;
      if (lMoves) (lModel.Shifts[s].IsH ? aRect.Y : aRect.X) += lModel.Shifts[s].Amount;
    }
  };
  const TSolverRect lNear = KerfRect(lCuts[static_cast<std::size_t>(aCutIndex)], c.Kerf);
  std::vector<char> lCutMoves(N), lMaterialMoves(N);
  for (std::size_t k = 0; k < lCuts.size(); ++k) {
    if (!Touch(KerfRect(lCuts[k], c.Kerf), lNear)) continue;
    TSolverRect d{0, 0, 0, 0};
    lMoved((*t.CutSteps)[k], k, lCutMoves, d, false);
    for (const TSplitPointRec& p : lPoints[k]) {
      const TSolverRect b = OverrunBox(lCuts[k], p, d.X, d.Y, c.CutExcess, c.Kerf);
      for (std::size_t m = 0; m < lMaterials.size(); ++m) {
        const TMaterialPathGeometry& g = lMaterials[m];
        if (!g.Damageable || (*t.MaterialOwnerSegments)[m] < 0) continue;
        if (!(g.X < b.X + b.L && b.X < std::int64_t{g.X} + g.L + lReachX && g.Y < b.Y + b.W &&
              b.Y < std::int64_t{g.Y} + g.W + lReachY))
          continue;
        TSolverRect r{g.X, g.Y, g.L, g.W};
        lMoved((*t.MaterialSteps)[m], k, lMaterialMoves, r, true);
        if (StrictOverlap(b.X, b.Y, b.L, b.W, r.X, r.Y, r.L, r.W) && lMaterialMoves == lCutMoves) return true;
      }
    }
  }
  return false;
}

void TKvOstraCandidate::StampShiftModel(const TKvShiftModel& aModel) {
  const TCutPathTopologyCache& t = theCutPathTopologyCache;
  const std::vector<TPhysSegment>& lSegments = *t.Segments;
  const std::vector<std::vector<TSegmentStep>>& lCutSteps = *t.CutSteps;
  std::vector<std::int32_t> lShift(theCuts.size(), 0), lExecuted(theCuts.size(), 0);
  for (const TKvPhysShift& s : aModel.Shifts) {
    const auto ci = static_cast<std::size_t>(s.CutIndex);
    if (ci >= theCuts.size()) continue;
    lShift[ci] = s.Amount;
    std::vector<TSegmentStep> lFar = *s.OwnerSteps;
    lFar.push_back(TSegmentStep{s.IsH, true, s.CutIndex});
    const TKvShiftDelta lAfter = aModel.Displacement(lFar, s.CutIndex + 1),
                        lBefore = aModel.Displacement(lFar, s.CutIndex);
    lExecuted[ci] = static_cast<std::int32_t>(s.IsH ? lAfter.Y - lBefore.Y : lAfter.X - lBefore.X);
  }
  const auto lDeltaOf = [&](std::int32_t aX, std::int32_t aY, std::int32_t aL, std::int32_t aW) {
    const std::int32_t lOwner = OwnerSegment(lSegments, aX, aY, aL, aW);
    return lOwner < 0 ? TKvShiftDelta{} : aModel.Displacement(lSegments[static_cast<std::size_t>(lOwner)].Steps, -1);
  };
  for (TKvOstraCandidatePiece& p : thePieces) {
    const TKvShiftDelta d = lDeltaOf(p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth());
    p.SetPhysPos(static_cast<std::int32_t>(p.GetPosX() + d.X), static_cast<std::int32_t>(p.GetPosY() + d.Y));
  }
  for (auto* lList : {&theRecyclableWaste, &theWaste})
    for (TKvWaste& w : *lList) {
      const TKvShiftDelta d = lDeltaOf(w.PosX, w.PosY, w.Length, w.Width);
      w.PhysPosX = static_cast<std::int32_t>(w.PosX + d.X);
      w.PhysPosY = static_cast<std::int32_t>(w.PosY + d.Y);
    }
  const auto lSegmentDelta = [&](TKvSegment& g) {
    const TKvShiftDelta d = lDeltaOf(g.thePosX, g.thePosY, g.theLength, g.theWidth);
    g.theShiftDeltaX = static_cast<std::int32_t>(d.X);
    g.theShiftDeltaY = static_cast<std::int32_t>(d.Y);
  };
  for (auto& g : theSegments) lSegmentDelta(*g);
  if (theSegment) lSegmentDelta(*theSegment);
  for (std::size_t i = 0; i < theCuts.size(); ++i) {
    const TKvShiftDelta d = aModel.Displacement(lCutSteps[i], -1);
    const TKvCut& c = *theCuts[i];
    const auto x = static_cast<std::int32_t>(c.thePosX + d.X), y = static_cast<std::int32_t>(c.thePosY + d.Y);
    if (c.thePhysPosX == x && c.thePhysPosY == y && c.theShiftDistance == lShift[i] &&
        c.theExecutedShiftDistance == lExecuted[i])
      continue;
    UnshareCuts();
    TKvCut& w = *CutAt(static_cast<std::int32_t>(i));
    w.thePhysPosX = x;
    w.thePhysPosY = y;
    w.theShiftDistance = lShift[i];
    w.theExecutedShiftDistance = lExecuted[i];
  }
}

void TKvOstraCandidate::StampLayoutPositions(bool aResetSegments) {
  for (TKvOstraCandidatePiece& p : thePieces) p.SetPhysPos(p.GetPosX(), p.GetPosY());
  for (auto* lList : {&theWaste, &theRecyclableWaste})
    for (TKvWaste& w : *lList) {
      w.PhysPosX = w.PosX;
      w.PhysPosY = w.PosY;
    }
  const auto lStale = [](const TKvCut* aCut) {
    return aCut->thePhysPosX != aCut->thePosX || aCut->thePhysPosY != aCut->thePosY || aCut->theShiftDistance != 0 ||
           aCut->theExecutedShiftDistance != 0;
  };
  if (std::any_of(theCuts.begin(), theCuts.end(), lStale)) {
    UnshareCuts();
    for (TKvCut* lCut : theCuts) {
      lCut->thePhysPosX = lCut->thePosX;
      lCut->thePhysPosY = lCut->thePosY;
      lCut->theShiftDistance = lCut->theExecutedShiftDistance = 0;
    }
  }
  if (!aResetSegments) return;
  for (auto& s : theSegments) s->theShiftDeltaX = s->theShiftDeltaY = 0;
  if (theSegment) theSegment->theShiftDeltaX = theSegment->theShiftDeltaY = 0;
}

void TKvOstraCandidate::CountShiftCuts(std::int32_t& aTotal, std::int32_t& aHorz, std::int32_t& aVert) const {
  aTotal = aHorz = aVert = 0;
  for (const TKvCut* lCut : theCuts) {
    if (!lCut->theNeedShift) continue;
    ++aTotal;
    ++(lCut->theDirection == cdHorizontal ? aHorz : aVert);
  }
}

// Every shift moves everything beyond its cut line, across the whole sheet, by the cut excess.
void TKvOstraCandidate::ComputePhysicalPositionsFullSide() {
  const TKvConfiguration& c = Cfg();
  if (c.CutExcess <= 0) return;
  std::vector<std::int64_t> lVertBounds, lHorzBounds;
  for (const TKvCut* lCut : theCuts) {
    if (!lCut->theNeedShift) continue;
    if (lCut->theDirection == cdHorizontal)
      lHorzBounds.push_back(std::int64_t{lCut->thePosY} + c.Kerf);
    else
      lVertBounds.push_back(std::int64_t{lCut->thePosX} + c.Kerf);
  }
  const auto lMap = [&](std::int32_t aPos, const std::vector<std::int64_t>& aBounds) {
    const auto n = std::count_if(aBounds.begin(), aBounds.end(), [&](std::int64_t b) { return b <= aPos; });
    return static_cast<std::int32_t>(aPos + n * std::int64_t{c.CutExcess});
  };
  for (TKvOstraCandidatePiece& p : thePieces)
    p.SetPhysPos(lMap(p.GetPosX(), lVertBounds), lMap(p.GetPosY(), lHorzBounds));
  for (auto* lList : {&theRecyclableWaste, &theWaste})
    for (TKvWaste& w : *lList) {
      w.PhysPosX = lMap(w.PosX, lVertBounds);
      w.PhysPosY = lMap(w.PosY, lHorzBounds);
    }
  for (std::size_t i = 0; i < theCuts.size(); ++i) {
    const TKvCut& lCut = *theCuts[i];
    const std::int32_t x = lMap(lCut.thePosX, lVertBounds), y = lMap(lCut.thePosY, lHorzBounds);
    if (lCut.thePhysPosX == x && lCut.thePhysPosY == y) continue;
    UnshareCuts();
    CutAt(static_cast<std::int32_t>(i))->thePhysPosX = x;
    CutAt(static_cast<std::int32_t>(i))->thePhysPosY = y;
  }
}

void TKvOstraCandidate::ComputePhysicalPositionsSegLocal(bool aForceSolve, bool aStampPositions) {
  theSegLocalSolveClean = true;
  std::int32_t lTotal = 0, lHorz = 0, lVert = 0;
  CountShiftCuts(lTotal, lHorz, lVert);
  if (lTotal == 0 && !theEvalMachineFit && !aForceSolve) {
    StampLayoutPositions(false);
    return;
  }
  // Without cut excess no overrun reaches anything and every shift moves material by 0: the plan is clean and
  // every physical position is the layout position.
  if (Cfg().CutExcess <= 0 && !theEvalMachineFit) {
    if (aStampPositions) StampLayoutPositions(true);
    return;
  }
  EnsureCutPathTopology();
  if (theEvalMachineFit && !aForceSolve) {
    FirstMoveWork();
    return;
  }
  TKvShiftModel lModel = BuildShiftModel(false);
  theSegLocalSolveClean = SolveShiftAmounts(lModel);
  if (theEvalMachineFit) {
    if (theSegLocalSolveClean) {
      EvalMachineFitSegLocal(lModel);
    } else {
      theMachineFitOk = false;
      theMachineFitMsg = "segment-local shift plan is unsolvable";
    }
  }
  if (aStampPositions && (!theEvalMachineFit || theMachineFitStrict || theMachineFitOk)) StampShiftModel(lModel);
}

bool TKvOstraCandidate::ApplySolvedPhysicalPositions() {
  ComputePhysicalPositionsSegLocal(true, true);
  return theSegLocalSolveClean;
}

bool TKvOstraCandidate::CheckCutExcessOverlapsPhysSegLocal() {
  ComputePhysicalPositionsSegLocal(true, true);
  return !theSegLocalSolveClean;
}

bool TKvOstraCandidate::CheckCutExcessOverlapsPhys() {
  const bool lDamage = !ApplySolvedPhysicalPositions();
  ComputePhysicalPositionsFullSide();
  return lDamage;
}

// The cuts in their order: a shift cut first pushes what lies beyond it, then its overrun box must miss every
// piece and reusable rectangle (plain waste may be hit).
bool TKvOstraCandidate::CheckCutExcessOverlapsPhysFullSide() const {
  const TKvConfiguration& c = Cfg();
  if (c.CutExcess <= 0) return false;
  struct TSim {
    std::int64_t X, Y, L, W;
  };
  std::vector<TSim> lRects, lCuts;
  for (const TKvOstraCandidatePiece& p : thePieces)
    lRects.push_back({p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth()});
  for (const TKvWaste& w : theRecyclableWaste) lRects.push_back({w.PosX, w.PosY, w.Length, w.Width});
  for (const TKvCut* lCut : theCuts) lCuts.push_back({lCut->thePosX, lCut->thePosY, lCut->theLength, 0});
  const std::int64_t E = c.CutExcess, K = c.Kerf;
  for (std::size_t j = 0; j < theCuts.size(); ++j) {
    const bool h = theCuts[j]->theDirection == cdHorizontal;
    const TSim lCut = lCuts[j];
    if (theCuts[j]->theNeedShift) {
      const std::int64_t lBound = (h ? lCut.Y : lCut.X) + K;
      for (TSim& r : lRects)
        if ((h ? r.Y : r.X) >= lBound) (h ? r.Y : r.X) += E;
      for (std::size_t i = 0; i < lCuts.size(); ++i)
        if (i != j && (h ? lCuts[i].Y : lCuts[i].X) >= lBound) (h ? lCuts[i].Y : lCuts[i].X) += E;
    }
    const TSim lBox = h ? TSim{lCut.X - E, lCut.Y, lCut.L + 2 * E, K} : TSim{lCut.X, lCut.Y - E, K, lCut.L + 2 * E};
    for (const TSim& r : lRects)
      if (StrictOverlap(lBox.X, lBox.Y, lBox.L, lBox.W, r.X, r.Y, r.L, r.W)) return true;
  }
  return false;
}

std::int32_t TKvOstraCandidate::IndexOfCutGeometry(TCutDirection aDirection, std::int32_t aPosX, std::int32_t aPosY,
                                                   std::int32_t aLength) const {
  for (std::size_t i = 0; i < theCuts.size(); ++i) {
    const TKvCut& c = *theCuts[i];
    if (c.theDirection == aDirection && c.thePosX == aPosX && c.thePosY == aPosY && c.theLength == aLength)
      return static_cast<std::int32_t>(i);
  }
  return -1;
}

void TKvOstraCandidate::LoadLayoutForSolver(const std::vector<TKvWaste>& aDamageable,
                                            const std::vector<TKvWaste>& aWaste,
                                            const std::vector<TKvSolverLayoutCut>& aCuts) {
  Check(theCuts.empty(), "LoadLayoutForSolver requires a freshly created candidate");
  theRecyclableWaste = aDamageable;
  theWaste = aWaste;
  for (auto* lList : {&theRecyclableWaste, &theWaste})
    for (TKvWaste& w : *lList) {
      w.PhysPosX = w.PosX;
      w.PhysPosY = w.PosY;
    }
  for (const TKvSolverLayoutCut& c : aCuts) {
    auto* lCut = new TKvCut(c.X, c.Y, c.IsH ? cdHorizontal : cdVertical, c.Len);
    lCut->theNeedShift = c.NeedShift;
    lCut->theIndex = static_cast<std::int32_t>(theCuts.size());
    theCuts.push_back(lCut);
    (c.IsH ? theHorzCuts : theVertCuts).push_back(lCut);
  }
}

bool TKvOstraCandidate::PrepareLoadedLayoutAsComplete() {
  theSegment.reset();
  theSegments.clear();
  SyncShiftTrackingWithCuts(false);
  return true;
}
