/*
 * Looks for the best sequence of stripes on one sheet by depth-first search, using an explicit
 * stack instead of recursion. Run claims root candidates from a counter shared through the
 * optimiser, SearchRoot drives one root, and Step fills a node, tries its next candidate, or
 * judges the node and backs out. Descend keeps thePath in line with the stack, so a node at depth
 * d stands for the first d stripes of thePath. The best values live in the optimiser: Evaluate
 * updates them, under theBestCS when the parallel search is active, and Pruned reads them without
 * the lock.
 */
#include "Stripes/Search/uKvStripPathSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "Stripes/Model/uKvStripGeometry.h"
#include "Stripes/Search/uKvStripOptimizer.h"

using namespace strip;

namespace {

// Means that no plan is recorded yet; being the largest value, it also lets the first plan win the
// T < lBest test in Evaluate.
constexpr std::int64_t cNone = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t cFnvPrime = 1099511628211ULL;
constexpr std::uint64_t cFnvBasisLow = 14695981039346656037ULL;
constexpr std::uint64_t cFnvBasisHigh = 1469598103934665603ULL;
constexpr std::uint64_t cPollEvery = 64;

// FNV-1a over the four bytes of aValue, lowest byte first, run on two 64-bit states at once. The
// differing start values keep the two halves from being equal.
void HashInt(std::uint64_t& aLow, std::uint64_t& aHigh, std::int32_t aValue) {
  const auto v = static_cast<std::uint32_t>(aValue);
  for (int b = 0; b < 4; ++b) {
    const std::uint64_t lByte = (v >> (8 * b)) & 0xFFU;
    aLow = (aLow ^ lByte) * cFnvPrime;
    aHigh = (aHigh ^ lByte) * cFnvPrime;
  }
}

}  // namespace

// thePath needs one entry fewer than theStack because the root node holds no stripe; Descend grows
// both for deeper paths.
TKvStripPathSearch::TKvStripPathSearch(TKvStripOptimizer& aOpt, const std::vector<TStripeCandidate>& aRoots,
                                       TBuildScratch& aScratch)
    : o(aOpt), theRoots(aRoots), theScratch(aScratch), theStack(64), thePath(63), theChoices(63, 0) {}

bool TKvStripPathSearch::TimeUp() const { return o.MaxTimeMs > 0 && o.Now() - o.theStartTime >= o.MaxTimeMs; }

// A stripe this wide ends its path, as Step adds nothing after it. A limit below 1 turns the rule
// off.
bool TKvStripPathSearch::Heavy(const TStripeCandidate& aCand) const {
  return o.MaxPassThroughLength >= 1 && aCand.FinalWidth >= o.MaxPassThroughLength;
}

void TKvStripPathSearch::Run() {
  // Cleared once per run and not per root, so a state reached from an earlier root is not searched
  // again from a later one.
  theVisited.Clear();
  theCancelled = o.theCancelRequested.load() != 0;
  for (;;) {
    const std::int32_t lIndex = o.theNextRootCandIdx.fetch_add(1);
    if (lIndex < 0 || static_cast<std::size_t>(lIndex) >= theRoots.size() || theCancelled || TimeUp()) break;
    SearchRoot(theRoots[static_cast<std::size_t>(lIndex)]);
  }
  o.theCombinationCount.fetch_add(static_cast<std::int64_t>(theIterations));
}

bool TKvStripPathSearch::PollStop(std::uint64_t aIteration) {
  if (aIteration % cPollEvery == 0) {
    theCancelled = o.theCancelRequested.load() != 0;
    // Suspension is offered only on the optimising thread while no parallel work runs. The cancel
    // flag is read again because a request may arrive in the meantime.
    if (!o.theParallelDfsActive.load() && o.IsOptimizingThread() && o.theInParallelCnt.load() <= 0) {
      o.OfferSuspend();
      theCancelled = o.theCancelRequested.load() != 0;
    }
  }
  return theCancelled;
}

// Makes stripe building simpler the longer no better plan turns up. With a step of 500 ms, 500 ms
// idle gives ctSimple and 1000 ms gives ctSuperSimple. Depth 0 restarts the clock, and a forced
// tier stays as it is.
void TKvStripPathSearch::UpdateSheetTier(std::int32_t aDepth) {
  TBuildScratch& s = theScratch;
  if (aDepth == 0) {
    s.LastSheetImproveTick = o.Now();
    s.SheetTier = o.ForceTierActive ? o.ForceTier : ctDefault;
    return;
  }
  if (o.ForceTierActive || o.SheetComplexityStepMs <= 0) return;
  const std::int64_t lIdle = o.Now() - s.LastSheetImproveTick;
  if (s.SheetTier == ctDefault && lIdle >= o.SheetComplexityStepMs) s.SheetTier = ctSimple;
  if (s.SheetTier == ctSimple && lIdle >= 2LL * o.SheetComplexityStepMs) s.SheetTier = ctSuperSimple;
}

// Adds the kerfs between stripes but not one after the last: three stripes totalling 1500 with
// kerf 4 occupy 1508.
std::int64_t TKvStripPathSearch::Occupied(const TNode& aNode) const {
  std::int64_t u = aNode.UsedWidth;
  if (o.theKerf > 0 && aNode.StripeCount >= 2) u += static_cast<std::int64_t>(aNode.StripeCount - 1) * o.theKerf;
  return u;
}

void TKvStripPathSearch::SearchRoot(const TStripeCandidate& aRoot) {
  TNode& lRoot = theStack[0];
  lRoot.UsedPieces.assign(o.thePieces.size(), 0);
  lRoot.UsedWidth = 0;
  lRoot.UsedArea = 0;
  lRoot.StripeCount = 0;
  // The single candidate is preset, so Step builds none at depth 0. Once it is used up, UsedArea
  // is still 0, nothing is evaluated and the depth falls to -1, which ends the loop.
  lRoot.Cands.assign(1, aRoot);
  lRoot.HasCands = true;
  lRoot.NextIndex = 0;
  std::int32_t lDepth = 0;
  while (lDepth >= 0) {
    const std::uint64_t lBefore = theIterations++;
    if (PollStop(lBefore)) return;
    UpdateSheetTier(lDepth);
    if (o.theTotalJobs > 0) {
      const double lShare = 80.0 * static_cast<double>(o.theDoneJobs.load()) / static_cast<double>(o.theTotalJobs);
      // With 30 of 120 jobs done this reports 20 + 20 = 40; the cap keeps 100 from being shown
      // while the search still runs.
      o.SetProgress(std::min(20 + static_cast<std::int32_t>(std::nearbyint(lShare)), 99), stgOptimization);
    }
    if (TimeUp()) return;
    Step(lDepth);
  }
}

void TKvStripPathSearch::Step(std::int32_t& aDepth) {
  TNode& n = theStack[static_cast<std::size_t>(aDepth)];
  const std::int64_t u = Occupied(n);
  std::int64_t r = std::max<std::int64_t>(o.theSheetLength - u, 0);
  // The next stripe also needs a cut before it. With length 3000, kerf 4 and two stripes of 600, u
  // is 1204, r is 1792 and the next stripe starts at 1208.
  if (o.theKerf >= 1 && n.StripeCount >= 1) r = std::max<std::int64_t>(r - o.theKerf, 0);
  const bool lHeavyEnd = aDepth >= 1 && Heavy(thePath[static_cast<std::size_t>(aDepth - 1)]);
  if (!n.HasCands && !lHeavyEnd) {
    const std::int64_t lOffset = n.StripeCount == 0 ? 0 : u + o.theKerf;
    o.BuildStripeCandidatesForNode(n.UsedPieces, static_cast<std::int32_t>(r), n.Cands,
                                   static_cast<std::int32_t>(lOffset), theScratch, aDepth);
    n.HasCands = true;
    n.NextIndex = 0;
  }
  if (lHeavyEnd || r < 1 || n.Cands.empty() || static_cast<std::size_t>(n.NextIndex) >= n.Cands.size()) {
    // A node is judged as it is left, after its children, so a plan that could have been extended
    // is judged too.
    if (n.UsedArea > 0) Evaluate(n, aDepth);
    --aDepth;
    return;
  }
  const std::int32_t lIndex = n.NextIndex++;
  if (aDepth <= 1) o.theDoneJobs.fetch_add(1);
  const TStripeCandidate& c = n.Cands[static_cast<std::size_t>(lIndex)];
  if (r < c.FinalWidth || Pruned(n, c)) return;
  Descend(aDepth, c, lIndex);
}

// Takes the waste inside the stripes laid so far as a floor for every longer path. In last-sheet
// mode, a width of 500 on a sheet 1000 wide with 450000 used gives 50000, which is skipped if the
// best is 50000 or less. The other mode lets a tie through, since Evaluate can still prefer its
// longer remnant.
bool TKvStripPathSearch::Pruned(const TNode& aNode, const TStripeCandidate& aCand) const {
  const std::int64_t w = static_cast<std::int64_t>(aNode.UsedWidth) + aCand.FinalWidth;
  const std::int64_t a = aNode.UsedArea + aCand.UsedArea;
  const std::int64_t SW = o.theSheetWidth;
  if (o.theLastSheetModeActive.load()) {
    const std::int64_t lBest = o.theBestStripeWaste.load();
    return lBest != cNone && w * SW - a >= lBest;
  }
  const std::int64_t lBest = o.theSearchBestWaste.load();
  return lBest != cNone && lBest < o.theTotalArea - (std::max<std::int64_t>(o.theSheetLength - w, 0) * SW + a);
}

// The key holds stripe count, width and piece counts but not the order, so stripes A, B and B, A
// give the same state.
bool TKvStripPathSearch::Visited(const TNode& aChild) {
  std::uint64_t lLow = cFnvBasisLow;
  std::uint64_t lHigh = cFnvBasisHigh;
  HashInt(lLow, lHigh, aChild.StripeCount);
  HashInt(lLow, lHigh, aChild.UsedWidth);
  for (const std::int32_t lCount : aChild.UsedPieces) HashInt(lLow, lHigh, lCount);
  return theVisited.Add(lLow, lHigh);
}

void TKvStripPathSearch::Descend(std::int32_t& aDepth, const TStripeCandidate& aCand, std::int32_t aIndex) {
  const auto lChildAt = static_cast<std::size_t>(aDepth + 1);
  if (theStack.size() <= lChildAt) theStack.resize(lChildAt + 1);
  // The parent is read again after the resize: a growing stack moves its entries.
  const TNode& n = theStack[static_cast<std::size_t>(aDepth)];
  TNode& lChild = theStack[lChildAt];
  lChild.UsedPieces = n.UsedPieces;
  for (std::size_t i = 0; i < aCand.PieceUsage.size() && i < lChild.UsedPieces.size(); ++i)
    lChild.UsedPieces[i] += aCand.PieceUsage[i];
  lChild.UsedWidth = n.UsedWidth + aCand.FinalWidth;
  lChild.UsedArea = n.UsedArea + aCand.UsedArea;
  lChild.StripeCount = n.StripeCount + 1;
  lChild.Cands.clear();
  lChild.HasCands = false;
  lChild.NextIndex = 0;
  // The depth is not raised here, so the next candidate simply overwrites this child's slot.
  if (Visited(lChild)) return;
  o.theTreeNodes.fetch_add(1);
  const auto lAt = static_cast<std::size_t>(aDepth);
  if (thePath.size() <= lAt) {
    thePath.resize(lAt + 10);
    theChoices.resize(lAt + 10, 0);
  }
  thePath[lAt] = aCand;
  theChoices[lAt] = aIndex;
  ++aDepth;
}

void TKvStripPathSearch::Evaluate(const TNode& aNode, std::int32_t aDepth) {
  o.theVariantCount.fetch_add(1);
  const std::int64_t k = o.theKerf;
  const std::int64_t u = Occupied(aNode);
  const std::int64_t F = std::max<std::int64_t>(o.theSheetLength - u, 0);
  // Separating the remnant costs one kerf. F = 3 with kerf 4 gives H = -1, which passes only when
  // edge cuts are allowed and both minimum cut settings are 0.
  std::int64_t H = k > 0 && F > 0 ? F - k : F;
  const bool lEdgeCutsFree = o.AllowEdgeCuts && o.theMinCutDistance == 0 && o.theMinCutSize == 0;
  const bool lRemnantOk = H == 0 || (H > 0 && H >= o.theMinCutSize) || (H < 0 && lEdgeCutsFree);
  if (!(F < 1 || lRemnantOk) || !o.PathAvoidsDefects(thePath, aDepth) || !o.PathRespectsCutRules(thePath, aDepth))
    return;
  H = std::max<std::int64_t>(H, 0);
  const std::int64_t SW = o.theSheetWidth;
  const std::int64_t S = u * SW - aNode.UsedArea;
  const std::int64_t T = F * SW + S;
  bool lComplete = true;
  for (std::size_t i = 0; i < o.theTotalQty.size(); ++i)
    lComplete = lComplete && i < aNode.UsedPieces.size() && aNode.UsedPieces[i] == o.theTotalQty[i];
  std::unique_lock<std::recursive_mutex> lLock(o.theBestCS, std::defer_lock);
  // Held to the end of the method, so that comparing with the best and replacing it form one step
  // among parallel searchers.
  if (o.theParallelDfsActive.load()) lLock.lock();
  // The first plan that places every piece changes the goal: bests from incomplete plans are
  // dropped, and from here on only complete plans count.
  if (lComplete && !o.theLastSheetModeActive.load()) {
    o.theLastSheetModeActive.store(true);
    o.theSearchBestWaste.store(cNone);
    o.theSearchBestRemnantLength.store(0);
    o.theBestStripeWaste.store(cNone);
  }
  const bool lLastSheet = o.theLastSheetModeActive.load();
  if (lLastSheet && !lComplete) return;
  const std::int64_t lBestRemnant = o.theSearchBestRemnantLength.load();
  bool lBetter = false;
  if (lLastSheet) {
    // With all pieces placed, the longest kept remnant wins, and less waste inside the stripes
    // breaks a tie.
    lBetter = o.theSearchBestWaste.load() == cNone || lBestRemnant < H ||
              (lBestRemnant == H && S < o.theBestStripeWaste.load());
  } else {
    const std::int64_t lUseful = std::max(o.MinUsefulRemnantLength, 0);
    const auto lUsefulOf = [lUseful](std::int64_t x) { return x >= lUseful ? x : 0; };
    const std::int64_t lBest = o.theSearchBestWaste.load();
    lBetter = T < lBest || (T == lBest && lUsefulOf(H) > lUsefulOf(lBestRemnant));
  }
  if (!lBetter) return;
  o.theImprovementCount.fetch_add(1);
  const std::int64_t lNow = o.Now();
  if (o.theParallelDfsActive.load()) {
    for (const std::unique_ptr<TBuildScratch>& s : o.theScratchPool) {
      s->SheetTier = ctDefault;
      s->LastSheetImproveTick = lNow;
    }
    o.SetSheetTier(ctDefault);
  } else {
    theScratch.LastSheetImproveTick = lNow;
    theScratch.SheetTier = o.ForceTierActive ? o.ForceTier : ctDefault;
  }
  o.theSearchBestWaste.store(T);
  o.theSearchBestRemnantLength.store(static_cast<std::int32_t>(H));
  if (lLastSheet) o.theBestStripeWaste.store(S);
  o.RecordBestPlan(thePath, aDepth, aNode.UsedArea);
}

// ---- The optimiser's entry points that this unit runs ----

void TKvStripOptimizer::SearchStripePaths(const std::vector<TStripeCandidate>& aRoots, TBuildScratch& aScratch) {
  TKvStripPathSearch(*this, aRoots, aScratch).Run();
}
