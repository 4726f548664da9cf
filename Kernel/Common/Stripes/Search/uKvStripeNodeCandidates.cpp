/*
 * Produces the ranked stripe candidates for one node of the search. The constructor works out the
 * remaining pieces and the effort tier, and Run then sizes the scratch, proposes widths, has them
 * built, keeps one candidate per final width, orders them and cuts the list to the number to keep.
 * The proposers share the scratch's width list and its used marks, so a width is built at most
 * once per node. PrepareScratch must come before any proposal, because the arrays are indexed
 * directly by width.
 */
#include "Stripes/Search/uKvStripeNodeCandidates.h"

#include <algorithm>
#include <limits>
#include <map>

#include "Stripes/Model/uKvStripGeometry.h"
#include "Stripes/Model/uKvStripModels.h"
#include "uZrExceptions.h"

using namespace strip;

namespace {

// Bounds the step widths twice: the step is stretched to come near this number, and proposing
// stops once the width list holds as many.
constexpr std::size_t cMaxStepWidths = 80;

}  // namespace

TKvStripeNodeBuilder::TKvStripeNodeBuilder(TKvStripOptimizer& aOpt, const std::vector<std::int32_t>& aUsedPieces,
                                           std::int32_t aAvail, std::int32_t aXOffset, TBuildScratch& aScratch,
                                           std::int32_t aStripeIndex)
    : theOpt(aOpt),
      theUsedPieces(aUsedPieces),
      theAvail(aAvail),
      theXOffset(aXOffset),
      theScratch(aScratch),
      theStripeIndex(aStripeIndex) {
  const std::size_t n = aOpt.thePieces.size();
  theRemaining.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    // Pieces without an entry in either quantity list count as zero, and overuse is clamped, so a
    // remaining count is never negative.
    const std::int32_t lTotal = i < aOpt.theTotalQty.size() ? aOpt.theTotalQty[i] : 0;
    const std::int32_t lUsed = i < aUsedPieces.size() ? aUsedPieces[i] : 0;
    theRemaining[i] = std::max(0, lTotal - lUsed);
  }
  const TKvStripOptimizer& o = aOpt;
  theTier = aScratch.SheetTier;
  // The first stripes get the wider search of the simple tier when the time limit is 10000 ms or
  // more and no group order binds them.
  if (theTier == ctSuperSimple && aStripeIndex <= 1 && !o.theHasGroupOrderConstraints && o.MaxTimeMs > 9999)
    theTier = ctSimple;
  // Inside a rollout both extras stay off; otherwise a rollout could start rollouts of its own.
  theFrontLoad = o.FrontLoadBreadth >= 1 && !aScratch.InRollout && aStripeIndex <= o.FrontLoadDepth &&
                 !o.theHasGroupOrderConstraints && o.MaxTimeMs >= 10000;
  theRolloutRank = o.RolloutRank && !aScratch.InRollout && aStripeIndex <= o.FrontLoadDepth && o.IsPlainSheetCase();
  // The default tier also lifts the list limit in Run, so no widths are skipped for lack of room
  // when these modes are on.
  if (theFrontLoad || theRolloutRank) theTier = ctDefault;
}

void TKvStripeNodeBuilder::PrepareScratch() {
  // The arrays need one slot more than the available width, and this limit keeps that sum within
  // 32 bits.
  if (theAvail > 2147483646)
    throw EArgumentOutOfRangeException(
        "Remaining sheet width is too large for the Stripes width-index scratch arrays.");
  const auto lWidths = static_cast<std::size_t>(std::max(theAvail, 0)) + 1;
  const std::size_t lDp = lWidths + static_cast<std::size_t>(std::max(theOpt.theKerf, 0)) + 1;
  TBuildScratch& s = theScratch;
  // The arrays only grow, so a scratch can serve nodes of different sizes. Just the used marks are
  // cleared here: the combination step clears its own tables for each height and takes back its
  // seen marks.
  if (s.UsedWidths.size() < lWidths) s.UsedWidths.resize(lWidths);
  std::fill_n(s.UsedWidths.begin(), lWidths, 0);
  if (s.SeenW.size() < lWidths) s.SeenW.resize(lWidths);
  if (s.Dp1.size() < lDp) s.Dp1.resize(lDp);
  if (s.Dp2.size() < lDp) s.Dp2.resize(lDp);
  s.Widths.clear();
  s.List.clear();
  s.WidthMap.clear();
}

// Finds the smallest extent along the sheet that a remaining piece can have and that still fits; 0
// means that none fits, and Run then stops. A 600 x 400 piece that can rotate and a fixed 500 x
// 300 piece give 400.
std::int32_t TKvStripeNodeBuilder::MinWidth() const {
  const TKvStripOptimizer& o = theOpt;
  std::int32_t lMin = 0;
  for (std::size_t i = 0; i < o.thePieces.size(); ++i) {
    const TPiece& p = o.thePieces[i];
    if (theRemaining[i] <= 0 || !PassesSizeRule(p.Length, p.Width, o.theMinCutSize)) continue;
    for (const std::int32_t lExtent : {p.Length, p.CanRotate ? p.Width : p.Length})
      if (lExtent <= theAvail && (lMin == 0 || lExtent < lMin)) lMin = lExtent;
  }
  return lMin;
}

// The one gate into the width list: it drops widths out of range and repeats, so callers may pass
// negative or doubled values freely.
void TKvStripeNodeBuilder::Propose(std::int64_t aWidth) {
  if (aWidth <= 0 || aWidth > theAvail) return;
  if (theOpt.MaxStripeWidth > 0 && aWidth > theOpt.MaxStripeWidth) return;
  std::uint8_t& lUsed = theScratch.UsedWidths[static_cast<std::size_t>(aWidth)];
  if (lUsed != 0) return;
  lUsed = 1;
  theScratch.Widths.push_back(static_cast<std::int32_t>(aWidth));
}

void TKvStripeNodeBuilder::ProposeStepWidths(std::int32_t aStep, std::int32_t aMinW) {
  if (aStep < 1) return;
  const std::int64_t lTop = theOpt.MaxStripeWidth > 0 ? std::min(theAvail, theOpt.MaxStripeWidth) : theAvail;
  if (lTop <= aMinW) return;
  std::int64_t s = aStep;
  const std::int64_t lCount = (lTop - aMinW) / s;
  // With a minimum of 100, a top of 8100 and step 10 there would be 800 widths, so the step
  // becomes 10 * (800 / 80 + 1) = 110.
  if (lCount > static_cast<std::int64_t>(cMaxStepWidths)) s *= lCount / static_cast<std::int64_t>(cMaxStepWidths) + 1;
  // Starts at the first multiple of the step above the minimum width, which is 110 in that
  // example.
  for (std::int64_t w = (aMinW / s) * s + s; w <= lTop; w += s) {
    Propose(w);
    // The list may already hold widths from coarser steps, and these count towards the limit as
    // well.
    if (theScratch.Widths.size() >= cMaxStepWidths) break;
  }
}

void TKvStripeNodeBuilder::ProposePieceWidths() {
  const TKvStripOptimizer& o = theOpt;
  const std::int32_t lGap = MinParallelCutGap(o.theMinCutDistance, o.theMinCutSize, o.theKerf, o.AllowEdgeCuts);
  for (std::size_t i = 0; i < o.thePieces.size(); ++i) {
    const TPiece& p = o.thePieces[i];
    if (theRemaining[i] <= 0 || !PassesSizeRule(p.Length, p.Width, o.theMinCutSize)) continue;
    Propose(p.Length);
    // The extra width leaves the smallest gap allowed between parallel cuts beside the piece:
    // length 600 with gap 10 gives both 600 and 610.
    if (lGap > 0) Propose(static_cast<std::int64_t>(p.Length) + lGap);
    if (!p.CanRotate) continue;
    Propose(p.Width);
    if (lGap > 0) Propose(static_cast<std::int64_t>(p.Width) + lGap);
  }
}

void TKvStripeNodeBuilder::ProposeDefectWidths() {
  const TKvStripOptimizer& o = theOpt;
  const std::int64_t k = o.theKerf;
  for (const TDefectRect& d : o.theDefects) {
    // One width ends a kerf before the defect, the other a kerf past it. With a defect at 1000 of
    // width 50, inner offset 10, stripe offset 300 and kerf 4, these are 686 and 744. Defects
    // already passed give values that Propose drops.
    Propose(static_cast<std::int64_t>(d.X) - o.theInnerOffsetX - theXOffset - k);
    Propose(static_cast<std::int64_t>(d.X) + d.W - o.theInnerOffsetX + k - theXOffset);
  }
}

// Proposes widths made of two or more pieces of equal height side by side. For each height it
// marks the reachable sums of pitches and then offers the widest ones, within a limit per height
// and one for the whole call.
void TKvStripeNodeBuilder::AddComboWidthsSameVertical(std::int32_t aMinW, std::int32_t aAvail) {
  const TKvStripOptimizer& o = theOpt;
  const std::int64_t lMaxW = o.MaxStripeWidth > 0 ? std::min(aAvail, o.MaxStripeWidth) : aAvail;
  if (lMaxW <= 0 || lMaxW < aMinW) return;
  const std::int64_t k = std::max(o.theKerf, 0);
  // Each pitch carries a kerf though the last piece in a row needs none, so the table reaches one
  // kerf past the widest stripe.
  const std::int64_t lCap = lMaxW + k;
  if (lCap <= 0 || lCap >= 2147483647) return;
  std::int32_t lTotalLimit = o.CustomWidthsMaxTotal;
  std::int32_t lPerHeight = o.CustomWidthsMaxPerHeight;
  if (theTier == ctSuperSimple) {
    lTotalLimit = 300;
    lPerHeight = 80;
  } else if (theTier == ctSimple) {
    lTotalLimit = 800;
    lPerHeight = 160;
  }
  // The pitches (extent plus kerf) of the pieces per height across the stripe; visited in height order.
  std::map<std::int32_t, std::vector<std::int64_t>> lPitches;
  for (std::size_t i = 0; i < o.thePieces.size(); ++i) {
    const TPiece& p = o.thePieces[i];
    const std::int32_t r = theRemaining[i];
    if (r <= 0 || !PassesSizeRule(p.Length, p.Width, o.theMinCutSize)) continue;
    const auto lAdd = [&](std::int32_t aHeight, std::int32_t aExtent) {
      if (aHeight <= 0 || aHeight > o.theSheetWidth || aExtent <= 0 || aExtent > lMaxW) return;
      const std::int64_t lPitch = aExtent + k > 0 ? aExtent + k : aExtent;
      // A piece is entered as often as it could fit: 10 left with pitch 304 and a cap of 1004 give
      // 3 entries.
      const std::int64_t lTimes = std::min<std::int64_t>(r, lCap / lPitch);
      for (std::int64_t t = 0; t < lTimes; ++t) lPitches[aHeight].push_back(lPitch);
    };
    lAdd(p.Width, p.Length);
    if (p.CanRotate) lAdd(p.Length, p.Width);
  }
  TBuildScratch& s = theScratch;
  const auto lCapIndex = static_cast<std::size_t>(lCap);
  if (s.Dp1.size() <= lCapIndex) s.Dp1.resize(lCapIndex + 1);
  if (s.Dp2.size() <= lCapIndex) s.Dp2.resize(lCapIndex + 1);
  if (s.SeenW.size() <= static_cast<std::size_t>(lMaxW)) s.SeenW.resize(static_cast<std::size_t>(lMaxW) + 1);
  std::int32_t lAdded = 0;
  // Heights come in rising order, so when the total limit is reached the greater heights go
  // without.
  for (const auto& lEntry : lPitches) {
    if (lAdded >= lTotalLimit) break;
    const std::vector<std::int64_t>& lList = lEntry.second;
    if (lList.size() < 2) continue;
    std::fill_n(s.Dp1.begin(), lCapIndex + 1, 0);
    std::fill_n(s.Dp2.begin(), lCapIndex + 1, 0);
    for (const std::int64_t p : lList)
      for (std::int64_t v = lCap; v >= p; --v) {
        const auto i = static_cast<std::size_t>(v);
        const auto j = static_cast<std::size_t>(v - p);
        if (s.Dp1[j] || s.Dp2[j]) s.Dp2[i] = 1;
        if (v == p || s.Dp1[j]) s.Dp1[i] = 1;
      }
    s.TmpW.clear();
    for (std::int64_t v = 0; v <= lCap; ++v) {
      const std::int64_t w = v - k;
      if (!s.Dp2[static_cast<std::size_t>(v)] || w < aMinW || w > lMaxW) continue;
      std::uint8_t& lSeen = s.SeenW[static_cast<std::size_t>(w)];
      if (lSeen) continue;
      lSeen = 1;
      s.TmpW.push_back(static_cast<std::int32_t>(w));
    }
    // Takes back just the marks set for this height; left standing, they would hide the same
    // widths at the next height.
    for (const std::int32_t w : s.TmpW) s.SeenW[static_cast<std::size_t>(w)] = 0;
    // Widest first, so the limit per height cuts off the narrow combinations.
    std::sort(s.TmpW.begin(), s.TmpW.end(), std::greater<>());
    const std::size_t lTake = std::min(s.TmpW.size(), static_cast<std::size_t>(std::max(lPerHeight, 0)));
    for (std::size_t t = 0; t < lTake; ++t) {
      const std::size_t lBefore = s.Widths.size();
      Propose(s.TmpW[t]);
      // Only a width that Propose took counts towards the total; repeats of earlier widths cost
      // nothing.
      if (s.Widths.size() > lBefore && ++lAdded >= lTotalLimit) return;
    }
  }
}

void TKvStripeNodeBuilder::ProposeAll(std::int32_t aMinW, bool aBatch, std::int32_t aWidthTime,
                                      std::size_t aListLimit) {
  TKvStripOptimizer& o = theOpt;
  TBuildScratch& s = theScratch;
  // In batch mode widths are only gathered here, and Run builds them all at once. Otherwise each
  // step is built at once, so that time, list length and cancelling can end the loop early.
  if (aBatch) {
    // The step is halved each time: 40 with a minimum of 10 gives 40, 20 and 10.
    for (std::int32_t lStep = o.StripeWidthStep; aWidthTime > 0 && lStep > 0 && lStep >= o.MinStripeWidthStep;
         lStep /= 2)
      ProposeStepWidths(lStep, aMinW);
    ProposePieceWidths();
    ProposeDefectWidths();
    AddComboWidthsSameVertical(aMinW, theAvail);
    return;
  }
  const std::int64_t lDeadline = o.Now() + aWidthTime;
  for (std::int32_t lStep = o.StripeWidthStep; aWidthTime > 0 && lStep > 0 && lStep >= o.MinStripeWidthStep;
       lStep /= 2) {
    // The clock is read between steps only, so a batch that has begun is finished even past the
    // deadline.
    if (o.Now() >= lDeadline) break;
    ProposeStepWidths(lStep, aMinW);
    o.RunParallelWidthBatch(theUsedPieces, theStripeIndex, theXOffset, s);
    if (theTier != ctDefault && s.List.size() >= aListLimit) break;
    if (o.theCancelRequested.load() != 0) break;
    // These widths are built, but their used marks stay, so a finer step does not offer them
    // again.
    s.Widths.clear();
  }
  // Needed after an early break, when the list still holds widths that are already built and Run
  // would build them a second time.
  s.Widths.clear();
  ProposePieceWidths();
  ProposeDefectWidths();
  if (aListLimit == 0 || s.List.size() < aListLimit) AddComboWidthsSameVertical(aMinW, theAvail);
}

std::vector<TStripeCandidate> TKvStripeNodeBuilder::OnePerFinalWidth() const {
  std::vector<TStripeCandidate> lResult;
  std::unordered_map<std::int32_t, std::int32_t>& lMap = theScratch.WidthMap;
  for (const TStripeCandidate& c : theScratch.List) {
    // The map holds the index of the best candidate so far for each final width, and must be empty
    // on entry. A later candidate replaces it only when strictly better, so the earlier one wins a
    // tie.
    const auto [lEntry, lNew] = lMap.try_emplace(c.FinalWidth, static_cast<std::int32_t>(lResult.size()));
    if (lNew) {
      lResult.push_back(c);
    } else if (TKvStripOptimizer::CompareStripes(c, lResult[static_cast<std::size_t>(lEntry->second)]) < 0) {
      lResult[static_cast<std::size_t>(lEntry->second)] = c;
    }
  }
  return lResult;
}

bool TKvStripeNodeBuilder::LearnedScoreOn() const {
  return theOpt.UseMlWidthPick && (theOpt.MlAlways || theTier != ctDefault);
}

// Without the learned score the plain preference decides. With it there are three ways, tried in
// turn: setting aside low scores, sorting by score within windows of rank, or sorting by score
// throughout. The preference rank is stored before a second sort because that sort destroys the
// positions it came from.
void TKvStripeNodeBuilder::Order(std::vector<TStripeCandidate>& aCands, std::int32_t aKeep) const {
  const TKvStripOptimizer& o = theOpt;
  const auto lPreference = [](const TStripeCandidate& a, const TStripeCandidate& b) {
    return TKvStripOptimizer::CompareStripes(a, b) < 0;
  };
  const auto lRank = [&aCands] {
    for (std::size_t i = 0; i < aCands.size(); ++i) aCands[i].HeuristicRank = static_cast<std::int32_t>(i);
  };
  const auto lCount = static_cast<std::int32_t>(aCands.size());
  const std::int32_t lProtect = std::clamp(o.theMlWidthProtectTop, 0, lCount);
  if (!LearnedScoreOn()) {
    std::stable_sort(aCands.begin(), aCands.end(), lPreference);
    return;
  }
  // The smallest 32-bit value switches the threshold off. This way keeps the preference order and
  // may shorten the list.
  if (o.theMlWidthRejectBelowMilli != std::numeric_limits<std::int32_t>::min() && lCount > 1) {
    const std::int32_t P = o.theMlWidthProtectTop > 0 ? std::min(o.theMlWidthProtectTop, lCount) : 1;
    std::stable_sort(aCands.begin(), aCands.end(), lPreference);
    lRank();
    const double lThreshold = o.theMlWidthRejectBelowMilli / 1000.0;
    std::vector<TStripeCandidate> lStay;
    std::vector<TStripeCandidate> lAside;
    for (std::int32_t i = 0; i < lCount; ++i)
      (i >= P && aCands[static_cast<std::size_t>(i)].MlScore < lThreshold ? lAside : lStay)
          .push_back(aCands[static_cast<std::size_t>(i)]);
    // If too few candidates stay, the best of those set aside fill the list up again. With 10
    // candidates, P = 2 and aKeep = 5 the goal is min(5, 3) = 3, and it is at least 1.
    const std::size_t L =
        static_cast<std::size_t>(std::min(lCount, std::max(1, std::min(aKeep, static_cast<std::int32_t>(P + 1)))));
    for (std::size_t i = 0; lStay.size() < L && i < lAside.size(); ++i) lStay.push_back(lAside[i]);
    aCands = std::move(lStay);
    return;
  }
  const std::int32_t lWindow = o.theMlRankWindow;
  if (lWindow >= 2 && lCount > 1) {
    std::stable_sort(aCands.begin(), aCands.end(), lPreference);
    lRank();
    std::stable_sort(aCands.begin(), aCands.end(), [&](const TStripeCandidate& a, const TStripeCandidate& b) {
      const bool lA = a.HeuristicRank < lProtect;
      const bool lB = b.HeuristicRank < lProtect;
      if (lA || lB) return lA && lB ? a.HeuristicRank < b.HeuristicRank : lA;
      // With 2 protected and a window of 3, ranks 2 to 4 share window 0 and ranks 5 to 7 window 1;
      // the score reorders candidates only inside a window.
      const std::int32_t wa = (a.HeuristicRank - lProtect) / lWindow;
      const std::int32_t wb = (b.HeuristicRank - lProtect) / lWindow;
      if (wa != wb) return wa < wb;
      if (a.MlScore != b.MlScore) return a.MlScore > b.MlScore;
      return lPreference(a, b);
    });
    return;
  }
  // The comparison below reads the ranks when some candidates are protected, so they must be set
  // first.
  if (o.theMlWidthProtectTop > 0 && lCount > 1) {
    std::stable_sort(aCands.begin(), aCands.end(), lPreference);
    lRank();
  }
  std::stable_sort(aCands.begin(), aCands.end(), [&](const TStripeCandidate& a, const TStripeCandidate& b) {
    if (lProtect > 0) {
      const bool lA = a.HeuristicRank < lProtect;
      const bool lB = b.HeuristicRank < lProtect;
      if (lA || lB) return lA && lB ? a.HeuristicRank < b.HeuristicRank : lA;
    }
    if (a.MlScore != b.MlScore) return a.MlScore > b.MlScore;
    return lPreference(a, b);
  });
}

// Judges the leading candidates by filling the rest of the sheet after each, and reorders only
// those; the others stay behind them in their old order, and equal scores keep theirs.
void TKvStripeNodeBuilder::Rollouts(std::vector<TStripeCandidate>& aCands, std::int32_t& aKeep) {
  TKvStripOptimizer& o = theOpt;
  if (!theRolloutRank || aCands.size() <= 1) return;
  const std::size_t B = std::min(aCands.size(), static_cast<std::size_t>(std::max(o.RolloutBroadth, 0)));
  std::vector<std::pair<std::int64_t, TStripeCandidate>> lScored;
  // The rollouts get a scratch of their own, apart from the one this node is working with.
  TBuildScratch& lRollout = theScratch.EnsureRolloutScratch();
  for (std::size_t i = 0; i < B; ++i)
    lScored.emplace_back(o.RolloutScore(theUsedPieces, theAvail, lRollout, aCands[i], theXOffset, theStripeIndex),
                         aCands[i]);
  std::stable_sort(lScored.begin(), lScored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = 0; i < B; ++i) aCands[i] = std::move(lScored[i].second);
  if (o.RolloutKeep > 0 && o.RolloutKeep < aKeep) aKeep = o.RolloutKeep;
}

void TKvStripeNodeBuilder::Run(std::vector<TStripeCandidate>& aCands) {
  TKvStripOptimizer& o = theOpt;
  aCands.clear();
  if (o.theCancelRequested.load() != 0 || theAvail <= 0) return;
  std::int32_t lKeep = o.StripesKeptPerNode(theTier);
  // Outside the default tier the list limit is six times the number kept, such as 48 for 8; 0
  // stands for no limit.
  const std::size_t lListLimit = theTier == ctDefault ? 0 : static_cast<std::size_t>(std::max(6 * lKeep, lKeep));
  const std::int32_t lWidthTime = o.StripeWidthsTimeMs(theTier);
  PrepareScratch();
  const std::int32_t lMinW = MinWidth();
  if (lMinW == 0) return;
  // Batching needs a second processor and either no parallel work under way or an active parallel
  // depth-first search.
  const bool lBatch = o.ProcessorCount() >= 2 && (o.theInParallelCnt.load() == 0 || o.theParallelDfsActive.load());
  ProposeAll(lMinW, lBatch, lWidthTime, lListLimit);
  const std::int32_t lSortMaxW = o.MaxStripeWidth < 1 ? theAvail : std::min(o.MaxStripeWidth, theAvail);
  // Wide stripes are built first. The order carries over to the candidate list and so decides
  // which of two equal candidates OnePerFinalWidth keeps.
  std::stable_sort(theScratch.Widths.begin(), theScratch.Widths.end(), [lSortMaxW](std::int32_t a, std::int32_t b) {
    const bool lA = a <= lSortMaxW;
    const bool lB = b <= lSortMaxW;
    if (lA != lB) return lA;
    return lA ? a > b : a < b;
  });
  o.RunParallelWidthBatch(theUsedPieces, theStripeIndex, theXOffset, theScratch);
  if (theScratch.List.empty()) return;
  aCands = OnePerFinalWidth();
  if (LearnedScoreOn())
    for (TStripeCandidate& c : aCands)
      c.MlScore = WidthScore(o.WidthPickModel, WidthFeatures(c, theStripeIndex, theAvail, o.LengthScale));
  Order(aCands, lKeep);
  const auto lCount = static_cast<std::int32_t>(aCands.size());
  if (LearnedScoreOn() && o.theMlWidthTailKeep > 0 && lCount > 1) {
    // The protected candidates are added to the tail: a tail of 3 with 2 protected lowers a keep
    // of 8 to 5, but never raises it.
    const std::int32_t t = o.theMlWidthTailKeep + std::clamp(o.theMlWidthProtectTop, 0, lCount);
    if (t > 0 && t < lKeep) lKeep = t;
  }
  // Comes after the tail limit so that front loading can widen the node again; Rollouts may still
  // lower the number afterwards.
  if (theFrontLoad) lKeep = std::max(lKeep, o.FrontLoadBreadth);
  Rollouts(aCands, lKeep);
  if (aCands.size() > static_cast<std::size_t>(std::max(lKeep, 0))) aCands.resize(static_cast<std::size_t>(lKeep));
}

// ---- The optimiser's entry points that this unit runs ----

void TKvStripOptimizer::BuildStripeCandidatesForNode(const std::vector<std::int32_t>& aUsedPieces, std::int32_t aAvail,
                                                     std::vector<TStripeCandidate>& aCands, std::int32_t aXOffset,
                                                     TBuildScratch& aScratch, std::int32_t aStripeIndex) {
  TKvStripeNodeBuilder(*this, aUsedPieces, aAvail, aXOffset, aScratch, aStripeIndex).Run(aCands);
}
