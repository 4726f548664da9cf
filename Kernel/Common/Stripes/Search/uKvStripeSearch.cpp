/*
 * Fills one stripe of a given width with pieces by a depth-first branch-and-bound search over
 * guillotine cuts. A run first tries the optimiser's cache; failing that it starts from one free
 * rectangle covering the stripe, and each search node takes a free rectangle, places a piece in it
 * or gives up part of it as waste, and recurses. Free rectangles, items, cuts and waste live in
 * one shared state that is changed in place and rolled back after each branch, so the best layout
 * is copied out when found. The winner is then trimmed to the width it really needs and turned
 * into a candidate. Limits on time, nodes and depth end branches early but keep the best layout so
 * far, whereas a cancel discards it.
 */
#include "Stripes/Search/uKvStripeSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Base/uKvScopeGuard.h"
#include "Stripes/Model/uKvStripGeometry.h"
#include "Stripes/Model/uKvStripModels.h"

using namespace strip;

namespace {

constexpr std::int32_t cMaxInt = std::numeric_limits<std::int32_t>::max();

// Pieces of the order key: a piece order of 0 or less comes after every positive one.
std::int32_t OrderKey(std::int32_t aPieceOrder) { return aPieceOrder <= 0 ? cMaxInt : aPieceOrder; }

}  // namespace

TKvStripeSearch::TKvStripeSearch(TKvStripOptimizer& aOpt, const std::vector<std::int32_t>& aUsedPieces,
                                 std::int32_t aWidth, std::int32_t aStripeIndex, std::int32_t aStripeXOffset)
    : theOpt(aOpt),
      theUsedPieces(aUsedPieces),
      theWidth(aWidth),
      theStripeIndex(aStripeIndex),
      theXOffset(aStripeXOffset),
      theRules(aOpt, aWidth, aStripeXOffset) {}

// True when the result depends on where the stripe lies, so that a layout cached for this width
// must be neither read nor stored. A defect counts once it reaches into the stripe: with its X at
// 500, an inner offset of 10 and a stripe offset of 400 it starts at 90, which touches a stripe
// 100 wide but not one 90 wide.
bool TKvStripeSearch::CacheUnsafe() const {
  const TKvStripOptimizer& o = theOpt;
  if (o.AnyEdgeCutMargin()) return true;
  for (const TDefectRect& d : o.theDefects) {
    const std::int64_t x = static_cast<std::int64_t>(d.X) - o.theInnerOffsetX - theXOffset;
    const std::int64_t y = static_cast<std::int64_t>(d.Y) - o.theInnerOffsetY;
    if (x < theWidth && x + d.W > 0 && y < o.theSheetWidth && y + d.H > 0) return true;
  }
  return false;
}

// A cached layout was built for another stock of pieces, so it is checked against what is left
// now. Reads theRemaining and theGroupMin, which Run must have filled before the lookup.
bool TKvStripeSearch::CachedUsable(const TStripeCandidate& aCached, const TKvStripeCutRules& aRules) const {
  const std::size_t lCommon = std::min(theRemaining.size(), aCached.PieceUsage.size());
  for (std::size_t i = 0; i < lCommon; ++i)
    if (theRemaining[i] < aCached.PieceUsage[i]) return false;
  if (theOpt.theHasGroupOrderConstraints)
    for (const TStripeGroupOrderInfo& g : aCached.GroupOrders) {
      // The cached stripe may hold just one order number per group, and it must be the lowest one
      // still open. A stripe mixing orders 1 and 2 is refused even when both would become due
      // while filling it.
      const auto lFound = theGroupMin.find(g.Group);
      if (lFound == theGroupMin.end() || g.MinOrder != g.MaxOrder || g.MinOrder != lFound->second) return false;
    }
  return aRules.CleanCachedCandidateRulesOk(aCached);
}

// Returns false with an empty candidate when cancelled, when the width is out of range, when no
// pieces are left or when nothing valid could be placed. theNodes, theStop and theImprovements are
// not reset here, so an object serves a single run.
bool TKvStripeSearch::Run(TStripeCandidate& aCand) {
  TKvStripOptimizer& o = theOpt;
  aCand = TStripeCandidate();
  if (o.theBuildHook) o.theBuildHook(theWidth);
  if (o.theCancelRequested.load() != 0) return false;
  theFastDeterministic = theStripeIndex <= 2 && o.DeterministicSearch && o.DeterministicFast && o.IsPlainSheetCase();
  if (theWidth < 1 || theWidth > o.theSheetLength) return false;
  const std::size_t n = o.thePieces.size();
  theRemaining.assign(n, 0);
  bool lAny = false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t lUsed = i < theUsedPieces.size() ? theUsedPieces[i] : 0;
    const std::int32_t lTotal = i < o.theTotalQty.size() ? o.theTotalQty[i] : 0;
    // Using more than the total counts as none left, and a missing entry in either list counts as
    // 0.
    theRemaining[i] = std::max(0, lTotal - lUsed);
    lAny = lAny || theRemaining[i] > 0;
  }
  if (!lAny) return false;
  const bool lUnsafe = CacheUnsafe();
  // Has to come before the cache lookup, because CachedUsable compares against theGroupMin.
  if (o.theHasGroupOrderConstraints) RefillGroupOrders();
  if (!lUnsafe &&
      o.LookUpCache(
          theWidth, [this](const TStripeCandidate& aCached) { return CachedUsable(aCached, theRules); }, aCand)) {
    o.theCacheHits.fetch_add(1);
    return true;
  }
  const std::int64_t lStart = o.Now();
  // The root counts as made by a vertical cut, so further vertical cuts stay at its depth while
  // the first horizontal one goes a level deeper.
  TFreeRect lRoot{0, 0, theWidth, o.theSheetWidth, o.StripeStartDepth(), cDirVertical, false};
  if (lRoot.Depth > o.MaxGuillotineDepth) return false;
  theState = TStripeState();
  theState.FreeRects.reserve(8);
  theState.Items.reserve(32);
  theState.Cuts.reserve(32);
  theState.FreeRects.push_back(lRoot);
  theUsage.assign(n, 0);
  theBestUsedArea = 0;
  theCombinations = 0;
  theTier = o.ForceTierActive ? o.ForceTier : ctDefault;
  theStripeArea = static_cast<std::int64_t>(theWidth) * o.theSheetWidth;
  {
    // The guard adds the count to the shared total on leaving the block, also when the search
    // throws; the searches themselves touch only the local counter.
    const auto lCount = MakeScopeGuard([this, &o] {
      if (theCombinations != 0) o.theCombinationCount.fetch_add(theCombinations);
    });
    SearchStripe(0, 0);
  }
  // A cancelled search has seen only part of the tree, so its best layout is neither returned nor
  // put in the cache. A stop by theStop or by a limit does go on to Finish.
  if (theCancelled) return false;
  o.theStripeTimeTotalMs.fetch_add(o.Now() - lStart);
  o.theStripeTimeCount.fetch_add(1);
  if (theBestUsedArea == 0 || !Finish(aCand)) {
    aCand = TStripeCandidate();
    return false;
  }
  if (!lUnsafe) o.StoreInCache(aCand);
  return true;
}

// Turns the best state into a candidate as wide as its items and the gaps between cuts need, not
// as wide as was asked for.
bool TKvStripeSearch::Finish(TStripeCandidate& aCand) const {
  const TKvStripOptimizer& o = theOpt;
  aCand.Items = theBest.Items;
  aCand.VFirstCount = theBest.VFirstCount;
  const std::int32_t lGap = MinParallelCutGap(o.theMinCutDistance, o.theMinCutSize, o.theKerf, o.AllowEdgeCuts);
  std::int32_t lFinal = StripeExtentWithGaps(aCand.Items, aCand.Items.size(), lGap);
  if (lFinal <= 0) lFinal = theWidth;
  // The gaps that parallel cuts must keep can push the needed width past the stripe, and then the
  // layout is given up.
  if (lFinal > theWidth) return false;
  aCand.Waste = theRules.BuildWaste(theBest.FreeRects, theBest.ForcedWaste, lFinal);
  aCand.CandidateWidth = theWidth;
  aCand.FinalWidth = lFinal;
  aCand.UsedArea = theBestUsedArea;
  // Kerf and gaps count as waste here: a final width of 600 on a sheet width of 1000 with 540000
  // used leaves 60000.
  aCand.WasteArea = static_cast<std::int64_t>(lFinal) * o.theSheetWidth - theBestUsedArea;
  aCand.PieceUsage.assign(o.thePieces.size(), 0);
  std::copy_n(theBestUsage.begin(), std::min(theBestUsage.size(), aCand.PieceUsage.size()), aCand.PieceUsage.begin());
  for (TCut c : theBest.Cuts) {
    // Cuts lying wholly at or beyond the new right edge fall away, the others are clipped to it.
    // With a final width of 500, a cut from 0 to 620 ends at 500 and a vertical cut at 500 is
    // dropped.
    if (c.X1 >= lFinal && c.X2 >= lFinal) continue;
    c.X1 = std::min(c.X1, lFinal);
    c.X2 = std::min(c.X2, lFinal);
    aCand.Cuts.push_back(c);
  }
  aCand.StripeIndex = theStripeIndex;
  aCand.IsPrescan = o.theActivePrescanLimit > 0;
  if (o.theHasGroupOrderConstraints)
    for (const TPlacedItem& lItem : aCand.Items) {
      const auto lIndex = o.thePieceIdToIndex.find(lItem.PieceId);
      if (lIndex == o.thePieceIdToIndex.end()) continue;
      const TPiece& p = o.thePieces[static_cast<std::size_t>(lIndex->second)];
      if (p.Group <= 0) continue;
      // Orders below 1 are kept as 0, which can never match in CachedUsable because theGroupMin
      // holds positive orders only.
      const std::int32_t lOrder = p.Order < 1 ? 0 : p.Order;
      auto lEntry = std::find_if(aCand.GroupOrders.begin(), aCand.GroupOrders.end(),
                                 [&p](const TStripeGroupOrderInfo& g) { return g.Group == p.Group; });
      if (lEntry == aCand.GroupOrders.end()) {
        aCand.GroupOrders.push_back({p.Group, lOrder, lOrder});
      } else {
        lEntry->MinOrder = std::min(lEntry->MinOrder, lOrder);
        lEntry->MaxOrder = std::max(lEntry->MaxOrder, lOrder);
      }
    }
  return true;
}

// Called at each node, but looks at the shared cancel flag only every 64th time to stay cheap.
// Once theCancelled is set it stays set, so the whole recursion unwinds.
bool TKvStripeSearch::Poll() {
  TKvStripOptimizer& o = theOpt;
  if (!theCancelled) {
    ++thePoll;
    if ((thePoll & 63u) == 0) {
      // Offered at every fourth check, and only on the optimising thread while nothing runs in
      // parallel. The cancel flag is read afterwards, so a cancel raised during the suspension
      // takes effect at once.
      if ((thePoll & 255u) == 0 && o.IsOptimizingThread() && o.theInParallelCnt.load() == 0) o.OfferSuspend();
      theCancelled = o.theCancelRequested.load() != 0;
    }
  }
  return !theCancelled && !theStop;
}

// The improvement tick belongs to the optimiser, so a reset here also restarts the idle time seen
// by other searches on the same optimiser.
void TKvStripeSearch::ResetTier(std::int64_t aNow) {
  theTier = theOpt.ForceTierActive ? theOpt.ForceTier : ctDefault;
  theOpt.theLastImproveTick.store(aNow, std::memory_order_relaxed);
}

// Lowers the search effort the longer no improvement has come. The two steps at the end build on
// each other: with ComplexityStepMs 100, an idle time of 120 gives ctSimple, and 250 leads from
// ctDefault to ctSuperSimple in one call. Only ResetTier raises the tier again.
void TKvStripeSearch::UpdateTier(std::int32_t aDepth, std::int64_t aNow) {
  const TKvStripOptimizer& o = theOpt;
  if (aDepth == 0) {
    ResetTier(aNow);
    return;
  }
  if (o.ForceTierActive || o.ComplexityStepMs <= 0) return;
  const std::int64_t lIdle = std::max<std::int64_t>(aNow - o.theLastImproveTick.load(std::memory_order_relaxed), 0);
  // Keeps the tier unchanged during the first part of the time budget: with MaxTimeMs 10000 and a
  // fraction of 0.3, for the first 3000 ms.
  const bool lProtected =
      o.MaxTimeMs > 0 && std::max<std::int64_t>(aNow - o.theStartTime, 0) <
                             static_cast<std::int64_t>(std::nearbyint(o.MaxTimeMs * o.TierBudgetProtectionFrac));
  if (lProtected) return;
  if (theTier == ctDefault && lIdle >= o.ComplexityStepMs) theTier = ctSimple;
  if (theTier == ctSimple && lIdle >= 2 * static_cast<std::int64_t>(o.ComplexityStepMs)) theTier = ctSuperSimple;
}

void TKvStripeSearch::SaveBestState(std::int64_t aUsedArea) {
  theBestUsedArea = aUsedArea;
  theBest = theState;
  theBestUsage = theUsage;
}

// Handles one node: records the state if it is the best, checks the limits, then branches on one
// free rectangle. On return theState, theRemaining and theUsage are as they were on entry, which
// the callers rely on.
void TKvStripeSearch::SearchStripe(std::int32_t aDepth, std::int64_t aUsedArea) {
  TKvStripOptimizer& o = theOpt;
  o.theStripeVariants.fetch_add(1, std::memory_order_relaxed);
  ++theCombinations;
  if (!Poll()) return;
  std::int64_t lNow = o.Now();
  // Only a strictly larger area replaces the best, so the first of equal layouts wins. A state
  // that breaks the cut rules is not recorded, but the search still goes deeper from it.
  if (aUsedArea > theBestUsedArea && theRules.StateCutRulesOk(theState, nullptr)) {
    SaveBestState(aUsedArea);
    // In a prescan the search ends after a set number of improvements. theStop makes Poll refuse
    // later nodes, yet the result stays valid.
    if (o.theActivePrescanLimit > 0 && ++theImprovements >= o.theActivePrescanLimit) theStop = true;
    ResetTier(lNow);
  }
  const std::int64_t lRemainingArea = std::max<std::int64_t>(theStripeArea - aUsedArea, 0);
  if (o.MaxTimeMs >= 1 && o.theGlobalStartTick != 0 && lNow - o.theGlobalStartTick >= o.MaxTimeMs) return;
  UpdateTier(aDepth, lNow);
  TKvStripOptimizer::TStripeLimits lLimits = o.StripeSearchLimits(theTier, theWidth, lRemainingArea, theStripeArea);
  // Gives the fast deterministic search four times the nodes, capped: 5000 becomes 20000, while
  // 15000 becomes 40000.
  if (theFastDeterministic) lLimits.Nodes = std::min(4 * lLimits.Nodes, 40000);
  if (aDepth >= lLimits.Depth || ++theNodes > lLimits.Nodes || theState.FreeRects.empty()) return;
  std::int64_t lFreeArea = 0;
  for (const TFreeRect& r : theState.FreeRects) lFreeArea += static_cast<std::int64_t>(r.W) * r.H;
  // Bound: even filling the free rectangles completely could not beat the best. With 500000 as
  // best, 300000 used and 200000 free the node is dropped, since a tie gains nothing.
  if (theBestUsedArea >= aUsedArea + lFreeArea) return;
  const std::int32_t lIndex = ChooseFreeRect();
  const TFreeRect R = theState.FreeRects[static_cast<std::size_t>(lIndex)];
  const bool lUseMl = o.UseMlPiecePick && (o.MlAlways || theTier != ctDefault);
  if (o.theHasGroupOrderConstraints) RefillGroupOrders();
  // The minimum cut size is waived for the slack below a piece when the rectangle spans the full
  // stripe width down to the sheet's lower edge and optimal edging has a bottom trim.
  std::int32_t lBottomMin = o.theMinCutSize;
  if (o.theEdgingCuts == ecOptimal && o.theEdgBottom > 0 && R.Y + R.H == o.theSheetWidth && R.X == 0 && R.W == theWidth)
    lBottomMin = 0;
  std::vector<TCandidate> lCands = Candidates(R, aDepth, lBottomMin, lUseMl);
  if (lCands.empty()) {
    NoCandidate(lIndex, aDepth, aUsedArea);
    return;
  }
  // Sorting must come before the cut to StripeMaxCandidates, so that the best ones survive it.
  OrderCandidates(lCands, lUseMl);
  if (o.StripeMaxCandidates > 0 && lCands.size() > static_cast<std::size_t>(o.StripeMaxCandidates))
    lCands.resize(static_cast<std::size_t>(o.StripeMaxCandidates));
  const std::int64_t lDeadline = o.BranchDeadline(o.Now(), aDepth);
  Branch(lIndex, lCands, aDepth, aUsedArea, lLimits.Branches, lDeadline);
  if (theCancelled) return;
  // Also tries leaving the area by a defect empty, although pieces fit. The index is still valid
  // because Branch has put the rectangle back in its old place.
  if (!o.theDefects.empty() && o.Now() < lDeadline) DefectSkip(lIndex, aDepth, aUsedArea);
}

// Takes the smallest area, then the leftmost, then the topmost rectangle, so the choice does not
// depend on the order in the list. The list must not be empty.
std::int32_t TKvStripeSearch::ChooseFreeRect() const {
  std::int32_t lBest = 0;
  for (std::size_t i = 1; i < theState.FreeRects.size(); ++i) {
    const TFreeRect& a = theState.FreeRects[i];
    const TFreeRect& b = theState.FreeRects[static_cast<std::size_t>(lBest)];
    const std::int64_t lA = static_cast<std::int64_t>(a.W) * a.H;
    const std::int64_t lB = static_cast<std::int64_t>(b.W) * b.H;
    if (lA < lB || (lA == lB && (a.X < b.X || (a.X == b.X && a.Y < b.Y)))) lBest = static_cast<std::int32_t>(i);
  }
  return lBest;
}

// Finds the lowest positive order with pieces left in each group. It is rebuilt per node because
// theRemaining changes with each placement: once order 1 of a group is used up, order 2 becomes
// the open one.
void TKvStripeSearch::RefillGroupOrders() {
  theGroupMin.clear();
  const std::vector<TPiece>& lPieces = theOpt.thePieces;
  for (std::size_t i = 0; i < lPieces.size(); ++i) {
    const TPiece& p = lPieces[i];
    if (theRemaining[i] <= 0 || p.Group <= 0 || p.Order <= 0) continue;
    const auto [lEntry, lNew] = theGroupMin.try_emplace(p.Group, p.Order);
    if (!lNew) lEntry->second = std::min(lEntry->second, p.Order);
  }
}

// With order constraints on, a grouped piece may be placed only when its order is the lowest open
// one; a grouped piece without a positive order is never placed.
bool TKvStripeSearch::GroupGateOk(const TPiece& aPiece) const {
  if (!theOpt.theHasGroupOrderConstraints || aPiece.Group <= 0) return true;
  if (aPiece.Order < 1) return false;
  const auto lFound = theGroupMin.find(aPiece.Group);
  return lFound == theGroupMin.end() || lFound->second == aPiece.Order;
}

// Expects sheet coordinates, so the caller adds the inner offsets and the stripe offset.
// DefectSkip and NoCandidate go the other way and bring the defects into stripe coordinates.
bool TKvStripeSearch::OverlapsDefect(std::int64_t aX, std::int64_t aY, std::int64_t aW, std::int64_t aH) const {
  for (const TDefectRect& d : theOpt.theDefects)
    if (OpenOverlap(aX, aX + aW, d.X, static_cast<std::int64_t>(d.X) + d.W) &&
        OpenOverlap(aY, aY + aH, d.Y, static_cast<std::int64_t>(d.Y) + d.H))
      return true;
  return false;
}

std::vector<TKvStripeSearch::TCandidate> TKvStripeSearch::Candidates(const TFreeRect& R, std::int32_t aDepth,
                                                                     std::int32_t aBottomMin, bool aUseMl) {
  TKvStripOptimizer& o = theOpt;
  const std::int32_t m0 = o.theMinCutSize;
  const TCutRules lRules = o.CutRules();
  TCutRules lBottomRules = lRules;
  lBottomRules.MinCutSize = aBottomMin;
  const std::int64_t L = o.LengthScale;
  std::vector<TCandidate> lCands;
  for (std::size_t i = 0; i < o.thePieces.size(); ++i) {
    if (theRemaining[i] < 1) continue;
    const TPiece& p = o.thePieces[i];
    if (!GroupGateOk(p)) continue;
    ++theCombinations;
    if (p.CanRotate && p.Length != p.Width) ++theCombinations;
    for (int lTurn = 0; lTurn < (p.CanRotate ? 2 : 1); ++lTurn) {
      const std::int32_t w = lTurn == 0 ? p.Length : p.Width;
      const std::int32_t h = lTurn == 0 ? p.Width : p.Length;
      if (!PassesSizeRule(w, h, m0) || w > R.W || h > R.H) continue;
      const std::int64_t sx = R.W - w;
      const std::int64_t sy = R.H - h;
      // The leftover on the right and the one below must each be allowed by the cut rules, the
      // lower one with its own minimum, and the cuts needed must stay within the guillotine depth.
      if (!SlackOk(sx, m0, lRules) || !SlackOk(sy, aBottomMin, lBottomRules) || !DepthOk(R, sx, sy)) continue;
      if (OverlapsDefect(static_cast<std::int64_t>(theXOffset) + R.X + o.theInnerOffsetX,
                         static_cast<std::int64_t>(o.theInnerOffsetY) + R.Y, w, h))
        continue;
      const bool lExact = w == R.W;
      // Lower is better. An exact width earns the bonus, leftover width costs through both
      // multipliers, and area lowers the score; L brings the terms to the unit of area. With L 1
      // and multipliers 10 and 5, a 480 x 300 piece in a width of 500 scores 200 - 144000 + 100 =
      // -143700.
      const std::int64_t lScore = -(lExact ? o.ScoreExactBonus * L * L : 0) + sx * o.ScoreWidthDiffMul * L -
                                  static_cast<std::int64_t>(w) * h + (sx > 0 ? sx * o.ScoreSlackWMul * L : 0);
      TCandidate c{static_cast<std::int32_t>(i), w, h, lScore, 0.0, 0};
      if (aUseMl)
        c.MlScore = PiecePickScore({R, w, h, theWidth, aDepth, lExact, static_cast<std::int64_t>(w) * h}, o.LengthScale,
                                   o.MaxGuillotineDepth);
      lCands.push_back(c);
    }
  }
  // By weight, only the heaviest pieces that fit this rectangle stay: of weights 8, 8 and 5 the
  // last goes. Lighter ones get their turn where no heavier one fits.
  if (o.PiecePickMode == spmByWeight && lCands.size() > 1) {
    double lMax = -std::numeric_limits<double>::infinity();
    for (const TCandidate& c : lCands)
      lMax = std::max(lMax, o.thePieces[static_cast<std::size_t>(c.PieceIndex)].Weight);
    std::erase_if(lCands, [&](const TCandidate& c) {
      return std::fabs(o.thePieces[static_cast<std::size_t>(c.PieceIndex)].Weight - lMax) > 1e-12;
    });
  }
  return lCands;
}

bool TKvStripeSearch::HeuristicBefore(const TCandidate& aA, const TCandidate& aB) const {
  const TPiece& a = theOpt.thePieces[static_cast<std::size_t>(aA.PieceIndex)];
  const TPiece& b = theOpt.thePieces[static_cast<std::size_t>(aB.PieceIndex)];
  if (theOpt.PiecePickMode == spmByWeight && a.Weight != b.Weight) return a.Weight > b.Weight;
  if (theOpt.PiecePickMode == spmByOrder && OrderKey(a.PieceOrder) != OrderKey(b.PieceOrder))
    return OrderKey(a.PieceOrder) < OrderKey(b.PieceOrder);
  if (aA.Score != aB.Score) return aA.Score < aB.Score;
  return aA.PieceIndex < aB.PieceIndex;
}

// The weight or order mode outranks the learned score, which in turn outranks the heuristic score.
// The piece index settles ties, and the stable sort keeps the unturned placement first.
bool TKvStripeSearch::FinalBefore(const TCandidate& aA, const TCandidate& aB, bool aUseMl) const {
  const TPiece& a = theOpt.thePieces[static_cast<std::size_t>(aA.PieceIndex)];
  const TPiece& b = theOpt.thePieces[static_cast<std::size_t>(aB.PieceIndex)];
  if (theOpt.PiecePickMode == spmByWeight && a.Weight != b.Weight) return a.Weight > b.Weight;
  if (theOpt.PiecePickMode == spmByOrder && OrderKey(a.PieceOrder) != OrderKey(b.PieceOrder))
    return OrderKey(a.PieceOrder) < OrderKey(b.PieceOrder);
  if (aUseMl) {
    const std::int32_t lWindow = theOpt.theMlRankWindow;
    // The learned score may reorder only within a window of heuristic ranks: with a window of 4,
    // ranks 0 to 3 stay ahead of ranks 4 to 7 whatever their scores.
    if (lWindow > 1 && aA.HeuristicRank / lWindow != aB.HeuristicRank / lWindow)
      return aA.HeuristicRank / lWindow < aB.HeuristicRank / lWindow;
    if (aA.MlScore != aB.MlScore) return aA.MlScore > aB.MlScore;
  }
  if (aA.Score != aB.Score) return aA.Score < aB.Score;
  return aA.PieceIndex < aB.PieceIndex;
}

void TKvStripeSearch::OrderCandidates(std::vector<TCandidate>& aCands, bool aUseMl) const {
  if (aUseMl && theOpt.theMlRankWindow > 1 && aCands.size() >= 2) {
    // This first sort exists only to hand out the ranks. Without it they would all be 0 and
    // FinalBefore would see a single window.
    std::stable_sort(aCands.begin(), aCands.end(),
                     [this](const TCandidate& a, const TCandidate& b) { return HeuristicBefore(a, b); });
    for (std::size_t i = 0; i < aCands.size(); ++i) aCands[i].HeuristicRank = static_cast<std::int32_t>(i);
  }
  std::stable_sort(aCands.begin(), aCands.end(),
                   [this, aUseMl](const TCandidate& a, const TCandidate& b) { return FinalBefore(a, b, aUseMl); });
}

// Tries the first aBranches candidates in turn, each as a placement, a recursion and a full
// rollback. A negative branch limit counts as 0.
void TKvStripeSearch::Branch(std::int32_t aRectIndex, const std::vector<TCandidate>& aCands, std::int32_t aDepth,
                             std::int64_t aUsedArea, std::int32_t aBranches, std::int64_t aDeadline) {
  TKvStripOptimizer& o = theOpt;
  const std::size_t lCount = std::min(aCands.size(), static_cast<std::size_t>(std::max(aBranches, 0)));
  for (std::size_t i = 0; i < lCount; ++i) {
    const std::int64_t lNow = o.Now();
    if (lNow >= aDeadline) break;
    const TCandidate& c = aCands[i];
    const auto lPiece = static_cast<std::size_t>(c.PieceIndex);
    if (theRemaining[lPiece] <= 0) continue;
    // Each first piece of the stripe starts with the full search effort again, whatever the
    // previous one wasted.
    if (aDepth == 0) ResetTier(lNow);
    TUndo lUndo;
    const std::int64_t lArea = PlaceCandidate(aRectIndex, c, lUndo);
    --theRemaining[lPiece];
    ++theUsage[lPiece];
    SearchStripe(aDepth + 1, aUsedArea + lArea);
    // The piece counters are not part of TUndo, so they are put back by hand. This happens before
    // the cancel check, so the state is whole even when unwinding.
    ++theRemaining[lPiece];
    --theUsage[lPiece];
    RestoreState(lUndo);
    if (theCancelled) return;
  }
}

// Gives up the top of the rectangle down to the highest defect bottom inside it and searches on
// below. Defects that reach the rectangle's bottom are ignored, as nothing would remain under
// them.
void TKvStripeSearch::DefectSkip(std::int32_t aRectIndex, std::int32_t aDepth, std::int64_t aUsedArea) {
  const TKvStripOptimizer& o = theOpt;
  const TFreeRect R = theState.FreeRects[static_cast<std::size_t>(aRectIndex)];
  const std::int64_t lBottom = static_cast<std::int64_t>(R.Y) + R.H;
  std::int64_t y = lBottom;
  for (const TDefectRect& d : o.theDefects) {
    const std::int64_t x = static_cast<std::int64_t>(d.X) - o.theInnerOffsetX - theXOffset;
    const std::int64_t lTop = static_cast<std::int64_t>(d.Y) - o.theInnerOffsetY;
    const std::int64_t lDefBottom = lTop + d.H;
    if (OpenOverlap(R.X, static_cast<std::int64_t>(R.X) + R.W, x, x + d.W) && lTop < lBottom && lDefBottom > R.Y &&
        lDefBottom < lBottom)
      y = std::min(y, lDefBottom);
  }
  if (y >= lBottom) return;
  const std::int32_t m0 = o.theMinCutSize;
  // The waste strip must itself be cuttable. With R.Y 0, height 1000, a defect ending at 30, a
  // minimum of 50 and kerf 4, the cut goes to 50 and the rest starts at 54 with height 946.
  if (m0 > 0 && y - R.Y < m0) y = static_cast<std::int64_t>(R.Y) + m0;
  const std::int64_t k = std::max(o.theKerf, 0);
  const std::int64_t lHeight = lBottom - y - k;
  // A cut in the direction of the last one stays at its depth, a change of direction costs a
  // level, and the first cut has depth 1.
  const std::int32_t d = R.LastDir == cDirNone ? 1 : R.LastDir == cDirHorizontal ? R.Depth : R.Depth + 1;
  if (lHeight <= 0 || d > o.MaxGuillotineDepth) return;
  const TUndo lUndo = RemoveFreeRect(aRectIndex);
  const auto yi = static_cast<std::int32_t>(y);
  theState.Cuts.push_back({R.X, yi, R.X + R.W, yi});
  TFreeRect lWaste = R;
  lWaste.H = yi - R.Y;
  theState.ForcedWaste.push_back(lWaste);
  theState.FreeRects.push_back(
      {R.X, static_cast<std::int32_t>(y + k), R.W, static_cast<std::int32_t>(lHeight), d, cDirHorizontal, false});
  SearchStripe(aDepth + 1, aUsedArea);
  RestoreState(lUndo);
}

// Handles a rectangle no piece fits. Without a usable defect edge it all becomes waste; otherwise
// a cut below the highest defect bottom splits it into a band with waste and perhaps a free strip
// on the right, and a free rectangle underneath.
void TKvStripeSearch::NoCandidate(std::int32_t aRectIndex, std::int32_t aDepth, std::int64_t aUsedArea) {
  const TKvStripOptimizer& o = theOpt;
  const TFreeRect R = theState.FreeRects[static_cast<std::size_t>(aRectIndex)];
  const TUndo lUndo = RemoveFreeRect(aRectIndex);
  const std::int64_t yb = static_cast<std::int64_t>(R.Y) + R.H;
  const std::int64_t lRight = static_cast<std::int64_t>(R.X) + R.W;
  const std::int32_t m0 = o.theMinCutSize;
  const std::int64_t k = std::max(o.theKerf, 0);
  std::int64_t y = yb;
  for (const TDefectRect& d : o.theDefects) {
    const std::int64_t x = static_cast<std::int64_t>(d.X) - o.theInnerOffsetX - theXOffset;
    const std::int64_t lTop = static_cast<std::int64_t>(d.Y) - o.theInnerOffsetY;
    if (OpenOverlap(R.X, lRight, x, x + d.W) && lTop < yb && lTop + d.H > R.Y) y = std::min(y, lTop + d.H);
  }
  const std::int32_t d = R.LastDir == cDirNone ? 1 : R.LastDir == cDirHorizontal ? R.Depth : R.Depth + 1;
  if (y < yb && m0 > 0) {
    if (y - R.Y < m0) y = static_cast<std::int64_t>(R.Y) + m0;
    // A remainder too low for the kerf and a minimum cut is not worth splitting off: with 40 left,
    // a minimum of 50 and kerf 4 the whole rectangle is waste.
    if (y < yb && yb - y < m0 + k) y = yb;
  }
  if (y < yb && d > o.MaxGuillotineDepth) y = yb;
  if (y >= yb) {
    theState.ForcedWaste.push_back(R);
    // The search goes on with one free rectangle fewer, so the other rectangles can still be
    // filled.
    SearchStripe(aDepth + 1, aUsedArea);
    RestoreState(lUndo);
    return;
  }
  const auto yi = static_cast<std::int32_t>(y);
  theState.Cuts.push_back({R.X, yi, R.X + R.W, yi});
  std::int64_t xs = R.X;
  for (const TDefectRect& dr : o.theDefects) {
    const std::int64_t x = static_cast<std::int64_t>(dr.X) - o.theInnerOffsetX - theXOffset;
    const std::int64_t lTop = static_cast<std::int64_t>(dr.Y) - o.theInnerOffsetY;
    // Moves the waste edge to the rightmost defect in the band, limited to the rectangle, so the
    // strip beyond it holds no defect.
    if (OpenOverlap(R.X, lRight, x, x + dr.W) && OpenOverlap(R.Y, y, lTop, lTop + dr.H))
      xs = std::max(xs, std::min(x + dr.W, lRight));
  }
  TFreeRect lWaste = R;
  lWaste.W = static_cast<std::int32_t>(xs - R.X);
  lWaste.H = yi - R.Y;
  theState.ForcedWaste.push_back(lWaste);
  const std::int64_t lStripW = lRight - k - xs;
  // The vertical cut follows the horizontal one and so lies a level deeper. Both sides of it must
  // reach the minimum size: for a width of 600 with defects up to 200 and kerf 4, a strip of 396
  // remains from 204.
  if (lStripW >= 1 && d + 1 <= o.MaxGuillotineDepth && (m0 == 0 || (xs - R.X >= m0 && lStripW >= m0))) {
    const auto xi = static_cast<std::int32_t>(xs);
    theState.Cuts.push_back({xi, R.Y, xi, yi});
    theState.ForcedWaste.back().AbsorbTrailingKerf = true;
    theState.FreeRects.push_back({static_cast<std::int32_t>(xs + k), R.Y, static_cast<std::int32_t>(lStripW), yi - R.Y,
                                  d + 1, cDirVertical, false});
  } else if (xs < lRight) {
    // Where no strip can be split off, the waste takes the full band width, so that the rest is
    // not lost from the accounts.
    theState.ForcedWaste.back().W = R.W;
  }
  if (yb - (y + k) > 0)
    theState.FreeRects.push_back(
        {R.X, static_cast<std::int32_t>(y + k), R.W, static_cast<std::int32_t>(yb - y - k), d, cDirHorizontal, false});
  SearchStripe(aDepth + 1, aUsedArea);
  RestoreState(lUndo);
}

// Gives the depths of the item, the right part and the lower part, and which cut comes first; g is
// the depth of a horizontal cut now, l that of a vertical one. A part without slack gets 0.
TKvStripeSearch::TDepths TKvStripeSearch::CutDepths(const TFreeRect& R, std::int64_t aSx, std::int64_t aSy) {
  const std::int32_t lMax = theOpt.MaxGuillotineDepth;
  const std::int32_t g = R.LastDir == cDirNone ? 1 : R.LastDir == cDirHorizontal ? R.Depth : R.Depth + 1;
  const std::int32_t l = R.LastDir == cDirNone ? 1 : R.LastDir == cDirVertical ? R.Depth : R.Depth + 1;
  if (aSx <= 0 && aSy <= 0) return {R.Depth, 0, 0, false};
  if (aSx <= 0) return {g, 0, g, false};
  if (aSy <= 0) return {l, l, 0, false};
  // Horizontal first is the rule; vertical first is used only when that alone fits the depth limit
  // and the path's cap allows it. At depth 2 after a vertical cut, g is 3 and l is 2, so with a
  // limit of 3 the item would need 4 one way but 3 the other.
  if (static_cast<std::int64_t>(lMax) < static_cast<std::int64_t>(g) + 1 &&
      static_cast<std::int64_t>(lMax) >= static_cast<std::int64_t>(l) + 1 &&
      theState.VFirstCount < theOpt.VFirstPerPathCap) {
    theOpt.theVFirstActivations.fetch_add(1, std::memory_order_relaxed);
    return {l + 1, l, l + 1, true};
  }
  return {g + 1, g + 1, g, false};
}

// Decides with the current VFirstCount. PlaceCandidate asks CutDepths again and gets the same
// answer, because RestoreState resets that count between candidates.
bool TKvStripeSearch::DepthOk(const TFreeRect& aRect, std::int64_t aSx, std::int64_t aSy) {
  const TDepths d = CutDepths(aRect, aSx, aSy);
  const std::int32_t lMax = theOpt.MaxGuillotineDepth;
  return d.Item <= lMax && (aSx <= 0 || d.Vertical <= lMax) && (aSy <= 0 || d.Horizontal <= lMax);
}

// The sizes are noted before the erase, so FreeCount still includes the removed rectangle.
TKvStripeSearch::TUndo TKvStripeSearch::RemoveFreeRect(std::int32_t aIndex) {
  TUndo u;
  u.FreeCount = theState.FreeRects.size();
  u.ItemCount = theState.Items.size();
  u.CutCount = theState.Cuts.size();
  u.ForcedWasteCount = theState.ForcedWaste.size();
  u.VFirstCount = theState.VFirstCount;
  u.Index = aIndex;
  u.Rect = theState.FreeRects[static_cast<std::size_t>(aIndex)];
  theState.FreeRects.erase(theState.FreeRects.begin() + aIndex);
  return u;
}

// Works because callers only append after RemoveFreeRect. With 4 rectangles, index 1 removed and 2
// added there are 5; cutting back to 3 and inserting at 1 gives the old list in its old order.
void TKvStripeSearch::RestoreState(const TUndo& aUndo) {
  theState.FreeRects.resize(aUndo.FreeCount - 1);
  theState.FreeRects.insert(theState.FreeRects.begin() + aUndo.Index, aUndo.Rect);
  theState.Items.resize(aUndo.ItemCount);
  theState.Cuts.resize(aUndo.CutCount);
  theState.ForcedWaste.resize(aUndo.ForcedWasteCount);
  theState.VFirstCount = aUndo.VFirstCount;
}

// Puts the piece in the top left corner of the rectangle and returns its area; the caller must
// pass aUndo to RestoreState afterwards.
std::int64_t TKvStripeSearch::PlaceCandidate(std::int32_t aRectIndex, const TCandidate& aCand, TUndo& aUndo) {
  aUndo = RemoveFreeRect(aRectIndex);
  // Refers to the copy in aUndo, so it stays valid when FreeRects grows below.
  const TFreeRect& R = aUndo.Rect;
  const std::int32_t w = aCand.W;
  const std::int32_t h = aCand.H;
  const std::int32_t sx = R.W - w;
  const std::int32_t sy = R.H - h;
  const TDepths d = CutDepths(R, sx, sy);
  const TPiece& p = theOpt.thePieces[static_cast<std::size_t>(aCand.PieceIndex)];
  theState.Items.push_back({p.Id, R.X, R.Y, w, h, d.Item});
  const std::int32_t k = std::max(theOpt.theKerf, 0);
  const auto lRight = [&](std::int32_t aHeight) {
    if (sx <= 0) return;
    theState.Cuts.push_back({R.X + w, R.Y, R.X + w, R.Y + aHeight});
    // Slack no wider than the kerf still needs the cut but leaves nothing to use.
    if (sx - k > 0) theState.FreeRects.push_back({R.X + w + k, R.Y, sx - k, aHeight, d.Vertical, cDirVertical, false});
  };
  const auto lBelow = [&](std::int32_t aWidth) {
    if (sy <= 0) return;
    theState.Cuts.push_back({R.X, R.Y + h, R.X + aWidth, R.Y + h});
    if (sy - k > 0)
      theState.FreeRects.push_back({R.X, R.Y + h + k, aWidth, sy - k, d.Horizontal, cDirHorizontal, false});
  };
  if (sx <= 0 || sy <= 0) {
    lRight(h);
    lBelow(R.W);
  } else if (d.VerticalFirst) {
    // The first cut runs right through, so the right part gets the full height. For a 400 x 700
    // piece in 600 x 1000 with kerf 4, that leaves 196 x 1000 and 400 x 296.
    lRight(R.H);
    lBelow(w);
    ++theState.VFirstCount;
  } else {
    // Here the lower part gets the full width instead: the same example leaves 600 x 296 and 196 x
    // 700.
    lBelow(R.W);
    lRight(h);
  }
  return static_cast<std::int64_t>(w) * h;
}

// ---- The optimiser's entry points that this unit runs ----

bool TKvStripOptimizer::BuildStripeCandidate(const std::vector<std::int32_t>& aUsedPieces, std::int32_t aWidth,
                                             std::int32_t aStripeIndex, std::int32_t aStripeXOffset,
                                             TStripeCandidate& aCand) {
  return TKvStripeSearch(*this, aUsedPieces, aWidth, aStripeIndex, aStripeXOffset).Run(aCand);
}
