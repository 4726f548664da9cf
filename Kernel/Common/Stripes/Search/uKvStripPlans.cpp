/*
 * Makes the starting plans, scores a stripe by playing out the rest of the sheet, and decides
 * whether a sequence of stripes may be laid at all. Both seeding methods put their plan through
 * PathAvoidsDefects, PathRespectsCutRules and RemnantOk before Accept makes it the best. The two
 * path checks take the stripes in the order given by PhysicalOrder; the cut check then positions
 * them with LayOut and feeds the supported cuts to a TPathCutChecker. The results are kept in the
 * optimiser, whose own member functions at the end only forward to the ones here.
 */
#include "Stripes/Search/uKvStripPlans.h"

#include <algorithm>
#include <limits>

#include "Stripes/Model/uKvStripGeometry.h"
#include "Stripes/Search/uKvStripOptimizer.h"

using namespace strip;

namespace {

constexpr std::int64_t cNone = std::numeric_limits<std::int64_t>::max();
constexpr std::int32_t cMaxRolloutStripes = 256;

// The counts must match exactly, so a piece used too often fails as well; a missing entry in aUsed
// counts as 0.
bool AllPlaced(const TKvStripOptimizer& aOpt, const std::vector<std::int32_t>& aUsed) {
  const std::vector<std::int32_t>& lTotal = aOpt.TotalQty();
  for (std::size_t i = 0; i < lTotal.size(); ++i)
    if ((i < aUsed.size() ? aUsed[i] : 0) != lTotal[i]) return false;
  return true;
}

void AddUsage(std::vector<std::int32_t>& aUsed, const TStripeCandidate& aCand) {
  if (aUsed.size() < aCand.PieceUsage.size()) aUsed.resize(aCand.PieceUsage.size(), 0);
  for (std::size_t i = 0; i < aCand.PieceUsage.size(); ++i) aUsed[i] += aCand.PieceUsage[i];
}

}  // namespace

bool TKvStripPlans::RemnantOk(const TKvStripOptimizer& aOpt, std::int64_t aRemnant) {
  return SlackOk(aRemnant, aOpt.theMinCutSize, aOpt.CutRules());
}

// What is left of the remnant once the cut that frees it has taken its kerf: 600 with kerf 4 keeps
// 596, and 3 keeps 0 rather than a negative length.
std::int32_t TKvStripPlans::KeptRemnant(const TKvStripOptimizer& aOpt, std::int64_t aRemnant) {
  const std::int64_t lKept = aOpt.theKerf > 0 ? aRemnant - aOpt.theKerf : aRemnant;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(lKept, 0, std::numeric_limits<std::int32_t>::max()));
}

// Must stay the same test as TKvStripPathSearch::Heavy, which ends a path at such a stripe, while
// PhysicalOrder moves it to the end.
bool TKvStripPlans::IsHeavy(const TKvStripOptimizer& aOpt, const TStripeCandidate& aCand) {
  return aOpt.MaxPassThroughLength >= 1 && aCand.FinalWidth >= aOpt.MaxPassThroughLength;
}

// Lays aCand, then keeps taking the first candidate built for the space left, and returns the
// length that remains. With aAvail 2000, kerf 4 and stripes of 600 and 700, lRest goes 1400, then
// 1396 - 700 = 696, and the score is 692 if nothing more fits. The tier set in aScratch is still
// in place on return.
std::int64_t TKvStripPlans::RolloutScore(TKvStripOptimizer& aOpt, const std::vector<std::int32_t>& aUsedPieces,
                                         std::int32_t aAvail, TBuildScratch& aScratch, const TStripeCandidate& aCand,
                                         std::int32_t aXOffset, std::int32_t aStripeIndex) {
  const TKvStripOptimizer& o = aOpt;
  aScratch.SheetTier = o.RolloutCompTier == 1 ? ctSimple : o.RolloutCompTier == 2 ? ctDefault : ctSuperSimple;
  const std::int64_t k = o.theKerf;
  std::vector<std::int32_t> lUsed = aUsedPieces;
  AddUsage(lUsed, aCand);
  std::int64_t x = static_cast<std::int64_t>(aXOffset) + aCand.FinalWidth + k;
  std::int32_t lIndex = aStripeIndex + 1;
  // lRest does not yet have the kerf before the next stripe taken off; g does. Mixing the two up
  // would count a kerf twice or not at all.
  std::int64_t lRest = static_cast<std::int64_t>(aAvail) - aCand.FinalWidth;
  std::vector<TStripeCandidate> lCands;
  for (std::int32_t lStep = 0; lStep < cMaxRolloutStripes; ++lStep) {
    if (o.MaxTimeMs > 0 && aOpt.Now() - o.theStartTime >= o.MaxTimeMs) break;
    const std::int64_t g = k >= 1 ? lRest - k : lRest;
    if (g < 1) break;
    aOpt.BuildStripeCandidatesForNode(lUsed, static_cast<std::int32_t>(g), lCands, static_cast<std::int32_t>(x),
                                      aScratch, lIndex);
    if (lCands.empty()) break;
    const TStripeCandidate& c = lCands.front();
    AddUsage(lUsed, c);
    x += c.FinalWidth + k;
    ++lIndex;
    lRest = g - c.FinalWidth;
  }
  std::int64_t lLeft = k >= 1 && lRest >= 1 ? lRest - k : lRest;
  // A remainder too short to be cut off under the current rules is worth nothing as a remnant.
  if ((!o.AllowEdgeCuts || o.theMinCutDistance != 0 || o.theMinCutSize != 0) && lRest > 0 && lLeft < o.theMinCutSize)
    lLeft = 0;
  lLeft = std::max<std::int64_t>(lLeft, 0);
  // The bonus of sheet length + 1 puts a rollout that places every piece above any that does not,
  // as long as aAvail is no longer than the sheet.
  return AllPlaced(o, lUsed) ? lLeft + o.theSheetLength + 1 : lLeft;
}

// Stores a plan as the new best without comparing it with the old one and without taking
// theBestCS, so it belongs before the parallel search. A complete plan first switches to
// last-sheet mode and clears the bests, as Evaluate does.
bool TKvStripPlans::Accept(TKvStripOptimizer& aOpt, const std::vector<TStripeCandidate>& aPlan, std::int64_t aUsedArea,
                           std::int64_t aLengthUsed, std::int64_t aRemnant, bool aComplete,
                           bool aRefuseIncompleteInLastSheetMode) {
  TKvStripOptimizer& o = aOpt;
  const std::int64_t SW = o.theSheetWidth;
  if (aComplete && !o.theLastSheetModeActive.load()) {
    o.theLastSheetModeActive.store(true);
    o.theSearchBestWaste.store(cNone);
    o.theSearchBestRemnantLength.store(0);
    o.theBestStripeWaste.store(cNone);
  } else if (aRefuseIncompleteInLastSheetMode && o.theLastSheetModeActive.load() && !aComplete) {
    return false;
  }
  // The same measure as T in Evaluate, so that search and seeds can be compared. For width 1000,
  // length used 2400, area 2000000 and remnant 600 it is 400000 + 600000 = 1000000.
  o.theSearchBestWaste.store(aLengthUsed * SW - aUsedArea + aRemnant * SW);
  o.theSearchBestRemnantLength.store(KeptRemnant(o, aRemnant));
  if (o.theLastSheetModeActive.load()) o.theBestStripeWaste.store(aLengthUsed * SW - aUsedArea);
  RecordBestPlan(o, aPlan, static_cast<std::int32_t>(aPlan.size()), aUsedArea);
  return true;
}

// Builds one plan by taking the first candidate for each position until no room or no candidate is
// left. There is no backtracking: if the finished plan fails a check, nothing is stored and the
// result is false.
bool TKvStripPlans::SeedGreedyPlan(TKvStripOptimizer& aOpt, const std::vector<std::int32_t>& aUsedPieces) {
  TKvStripOptimizer& o = aOpt;
  const std::int64_t k = std::max(o.theKerf, 0);
  std::vector<std::int32_t> lUsed = aUsedPieces;
  std::vector<TStripeCandidate> lPlan;
  std::vector<TStripeCandidate> lCands;
  std::int64_t U = 0;
  std::int64_t S = 0;
  for (std::int32_t i = 0;; ++i) {
    // S leaves out the kerfs, so they are added here. After two stripes totalling 1200 with kerf 4
    // on a length of 3000, the offset is 1208 and 1792 is available.
    const std::int64_t lOffset = i == 0 ? 0 : S + i * k;
    const std::int64_t lAvail =
        std::max<std::int64_t>(i == 0 ? o.theSheetLength : o.theSheetLength - S - (i - 1) * k - k, 0);
    if (lAvail < 1) break;
    o.BuildStripeCandidatesForNode(lUsed, static_cast<std::int32_t>(lAvail), lCands, static_cast<std::int32_t>(lOffset),
                                   *o.theScratch, i);
    if (lCands.empty()) break;
    const TStripeCandidate& c = lCands.front();
    lPlan.push_back(c);
    AddUsage(lUsed, c);
    U += c.UsedArea;
    S += c.FinalWidth;
  }
  const auto n = static_cast<std::int32_t>(lPlan.size());
  if (n == 0 || !PathAvoidsDefects(o, lPlan, n) || !PathRespectsCutRules(o, lPlan, n)) return false;
  // n stripes have n - 1 kerfs between them; the kerf before the remnant is left to KeptRemnant.
  const std::int64_t Lu = S + (n - 1) * k;
  const std::int64_t R = std::max<std::int64_t>(o.theSheetLength - Lu, 0);
  if (!RemnantOk(o, R)) return false;
  return Accept(o, lPlan, U, Lu, R, AllPlaced(o, lUsed), true);
}

// Takes the first candidate in the given order that can stand alone as a plan, not the best of
// them, so the order of aCands decides the result.
bool TKvStripPlans::SeedOneStripePlan(TKvStripOptimizer& aOpt, const std::vector<TStripeCandidate>& aCands) {
  TKvStripOptimizer& o = aOpt;
  const std::vector<std::int32_t>& lTotal = o.theTotalQty;
  for (const TStripeCandidate& c : aCands) {
    if (c.FinalWidth <= 0 || c.FinalWidth > o.theSheetLength || c.UsedArea <= 0 ||
        c.PieceUsage.size() != o.thePieces.size())
      continue;
    const std::vector<TStripeCandidate> lPlan{c};
    if (!PathAvoidsDefects(o, lPlan, 1) || !PathRespectsCutRules(o, lPlan, 1)) continue;
    const std::int64_t R = static_cast<std::int64_t>(o.theSheetLength) - c.FinalWidth;
    if (!RemnantOk(o, R)) continue;
    bool lWithin = true;
    bool lComplete = true;
    for (std::size_t i = 0; i < c.PieceUsage.size(); ++i) {
      const std::int32_t lTotalQty = i < lTotal.size() ? lTotal[i] : 0;
      // A stripe may hold no more of a piece than is ordered; a piece without an entry in lTotal
      // counts as ordered 0 times.
      lWithin = lWithin && c.PieceUsage[i] >= 0 && c.PieceUsage[i] <= lTotalQty;
      lComplete = lComplete && c.PieceUsage[i] == lTotalQty;
    }
    if (!lWithin) continue;
    return Accept(o, lPlan, c.UsedArea, c.FinalWidth, R, lComplete, false);
  }
  return false;
}

// Copies only the first aCount stripes, because the search hands in its working path, whose later
// entries are left over from other branches. A count of 0 or less clears the best plan.
void TKvStripPlans::RecordBestPlan(TKvStripOptimizer& aOpt, const std::vector<TStripeCandidate>& aPath,
                                   std::int32_t aCount, std::int64_t aUsedArea) {
  if (aCount <= 0) {
    aOpt.theBestPlan.clear();
    aOpt.theBestPlanUsedArea = 0;
    return;
  }
  const auto lCount = std::min(static_cast<std::size_t>(aCount), aPath.size());
  aOpt.theBestPlan.assign(aPath.begin(), aPath.begin() + static_cast<std::ptrdiff_t>(lCount));
  aOpt.theBestPlanUsedArea = aUsedArea;
}

// Gives the order in which the stripes lie on the sheet: the heavy one goes last wherever the path
// has it, and the others keep their order. Two heavy stripes cannot both be last, so the path is
// refused. aOrder points into aPath and is valid only while aPath is unchanged.
bool TKvStripPlans::PhysicalOrder(const TKvStripOptimizer& aOpt, const std::vector<TStripeCandidate>& aPath,
                                  std::int32_t aCount, std::vector<const TStripeCandidate*>& aOrder) {
  aOrder.clear();
  const std::size_t lCount = std::min(static_cast<std::size_t>(std::max(aCount, 0)), aPath.size());
  std::vector<const TStripeCandidate*> lHeavy;
  for (std::size_t i = 0; i < lCount; ++i) (IsHeavy(aOpt, aPath[i]) ? lHeavy : aOrder).push_back(&aPath[i]);
  if (lHeavy.size() >= 2) return false;
  aOrder.insert(aOrder.end(), lHeavy.begin(), lHeavy.end());
  return true;
}

bool TKvStripPlans::PathAvoidsDefects(const TKvStripOptimizer& aOpt, const std::vector<TStripeCandidate>& aPath,
                                      std::int32_t aCount) {
  const TKvStripOptimizer& o = aOpt;
  if (aCount <= 0 || o.theDefects.empty() || o.MaxPassThroughLength <= 0) return true;
  std::vector<const TStripeCandidate*> lOrder;
  if (!PhysicalOrder(o, aPath, aCount, lOrder)) return false;
  const std::int64_t L = o.theSheetLength;
  const std::int64_t k = o.theKerf;
  std::int64_t x = 0;
  for (std::size_t s = 0; s < lOrder.size(); ++s) {
    const TStripeCandidate& c = *lOrder[s];
    // A heavy last stripe is pushed against the far end. With L = 3000, x = 1004, width 1500 and
    // kerf 4, the gap of 496 moves it to 1500. LayOut has to place it in the same spot.
    if (s + 1 == lOrder.size() && IsHeavy(o, c)) {
      const std::int64_t lGap = L - x - c.FinalWidth;
      if (lGap > k) x += lGap;
    }
    if (x < 0 || x + c.FinalWidth > L) return false;
    for (const TPlacedItem& i : c.Items) {
      if (i.W <= 0 || i.H <= 0 || i.X < 0 || i.Y < 0 || static_cast<std::int64_t>(i.X) + i.W > c.FinalWidth ||
          static_cast<std::int64_t>(i.Y) + i.H > o.theSheetWidth)
        return false;
      // Items are placed relative to their stripe, while defects are in sheet coordinates, so the
      // stripe position and the inner offset are both added.
      const std::int64_t px = o.theInnerOffsetX + x + i.X;
      const std::int64_t py = static_cast<std::int64_t>(o.theInnerOffsetY) + i.Y;
      for (const TDefectRect& d : o.theDefects)
        if (OpenOverlap(px, px + i.W, d.X, static_cast<std::int64_t>(d.X) + d.W) &&
            OpenOverlap(py, py + i.H, d.Y, static_cast<std::int64_t>(d.Y) + d.H))
          return false;
    }
    x += c.FinalWidth;
    // No cut follows a stripe that ends exactly at the sheet's end, so no kerf is added there.
    if (x < L) x += k;
  }
  return true;
}

namespace {

// The cuts of a whole plan in sheet coordinates: each one added keeps the edge margins, its distance to the edges
// of the usable area without edging, and the distance to every parallel cut beside it.
class TPathCutChecker {
 public:
  explicit TPathCutChecker(const TKvStripOptimizer& aOpt)
      : o(aOpt), theRules{aOpt.Kerf(), aOpt.MinCutSize(), aOpt.MinCutDistance(), aOpt.AllowEdgeCuts} {}

  // Tests one cut, in sheet coordinates, against those accepted before it and keeps it if it
  // passes. A cut of no length passes without being kept, and a slanted one is refused.
  bool Add(std::int64_t aX1, std::int64_t aY1, std::int64_t aX2, std::int64_t aY2) {
    if (aX1 == aX2 && aY1 == aY2) return true;
    if (aX1 != aX2 && aY1 != aY2) return false;
    const bool V = aX1 == aX2;
    const TNorm n = V ? TNorm{true, aX1, std::min(aY1, aY2), std::max(aY1, aY2)}
                      : TNorm{false, aY1, std::min(aX1, aX2), std::max(aX1, aX2)};
    if (!MarginOk(n)) return false;
    // a0 and a1 bound the usable area across the cut, s0 and s1 along it; for a vertical cut these
    // are the X and Y ranges.
    const std::int64_t a0 = V ? o.InnerOffsetX() : o.InnerOffsetY();
    const std::int64_t a1 = a0 + (V ? o.UsableLength() : o.UsableWidth());
    const std::int64_t s0 = V ? o.InnerOffsetY() : o.InnerOffsetX();
    const std::int64_t s1 = s0 + (V ? o.UsableWidth() : o.UsableLength());
    const bool lNearEdging = V ? o.EdgingLeft() > 0 : o.EdgingTop() > 0;
    const bool lFarEdging = V ? o.EdgingRight() > 0 : o.EdgingBottom() > 0;
    if (n.Pos >= a0 && n.Pos <= a1 && OpenOverlap(n.S1, n.S2, s0, s1)) {
      const std::int64_t d = n.Pos - a0;
      // A cut exactly on the near edge is fine; one closer than the minimum size would leave too
      // thin a strip. A side with edging is not tested here, as the edging's own trim cut is among
      // those compared below.
      if (!lNearEdging && d > 0 && d < o.MinCutSize()) return false;
      if (!lFarEdging && !ClearDistanceOk(n.Pos, a1, theRules)) return false;
    }
    // Only parallel cuts whose spans overlap can be too close to each other. Equal positions are
    // passed over because such cuts lie on one line.
    for (const TNorm& lKept : theCuts)
      if (lKept.V == n.V && lKept.Pos != n.Pos && OpenOverlap(lKept.S1, lKept.S2, n.S1, n.S2) &&
          !ClearDistanceOk(std::min(lKept.Pos, n.Pos), std::max(lKept.Pos, n.Pos), theRules))
        return false;
    theCuts.push_back(n);
    return true;
  }

 private:
  struct TNorm {
    bool V;
    // The low side of the cut: the kerf takes up Pos to Pos + kerf, which is why LayOut starts the
    // next stripe at the cut plus the kerf.
    std::int64_t Pos;
    std::int64_t S1;
    std::int64_t S2;
  };
  // A margin counts only on a side without edging. With a right margin of 10 on a sheet of 3000,
  // position 2990 passes and 2995 is refused.
  bool MarginOk(const TNorm& n) const {
    if (n.V) {
      if (o.EdgingLeft() == 0 && o.EdgeCutMarginLeft >= 1 && n.Pos < o.EdgeCutMarginLeft) return false;
      return !(o.EdgingRight() == 0 && o.EdgeCutMarginRight >= 1 && o.SheetLength() - n.Pos < o.EdgeCutMarginRight);
    }
    if (o.EdgingTop() == 0 && o.EdgeCutMarginTop >= 1 && n.Pos < o.EdgeCutMarginTop) return false;
    return !(o.EdgingBottom() == 0 && o.EdgeCutMarginBottom >= 1 && o.SheetWidth() - n.Pos < o.EdgeCutMarginBottom);
  }

  const TKvStripOptimizer& o;
  TCutRules theRules;
  std::vector<TNorm> theCuts;
};

// What a plan's stripes put on the sheet, in usable-area coordinates.
struct TPathLayout {
  std::vector<TPlacedItem> Items;
  std::vector<TWasteRect> Waste;
  std::vector<TCut> Cuts;
  std::int64_t End = 0;
};

// Adds the cuts that trim the edging before any stripe cut, so that stripe cuts are measured
// against them. SheetLength and SheetWidth here include the edging, unlike theSheetLength and
// theSheetWidth in the path checks.
bool EdgeTrimsOk(const TKvStripOptimizer& o, TPathCutChecker& aChecker) {
  const std::int64_t L = o.SheetLength();
  const std::int64_t W = o.SheetWidth();
  const std::int64_t k = std::max(o.Kerf(), 0);
  const bool lLeft = o.EdgingLeft() > 0;
  const bool lTop = o.EdgingTop() > 0;
  if (lLeft && !aChecker.Add(o.EdgingLeft(), 0, o.EdgingLeft(), W)) return false;
  // In this mode only the left trim, and the top one with oecTwoFullCuts, run right through.
  // LayOut adds top and bottom trims stripe by stripe, and PathRespectsCutRules adds the right
  // one.
  if (o.EdgingCuts() == ecOptimal)
    return !(lTop && o.OriginEdgingCuts() == oecTwoFullCuts && !aChecker.Add(0, o.EdgingTop(), L, o.EdgingTop()));
  // The kerf lies on the inner side of the edging: length 3000, edging 10 and kerf 4 put the cut
  // at 2986, so that it ends at 2990.
  if (o.EdgingRight() > 0 && !aChecker.Add(L - o.EdgingRight() - k, 0, L - o.EdgingRight() - k, W)) return false;
  if (lTop && !aChecker.Add(0, o.EdgingTop(), L, o.EdgingTop())) return false;
  return !(o.EdgingBottom() > 0 && !aChecker.Add(0, W - o.EdgingBottom() - k, L, W - o.EdgingBottom() - k));
}

TWasteRect Waste(const TKvStripOptimizer& o, std::int64_t aX, std::int64_t aW) {
  TWasteRect r{
      static_cast<std::int32_t>(aX), 0, static_cast<std::int32_t>(aW), o.UsableWidth(), false, wcPureWaste, false};
  r.WasteClass =
      ClassifyWaste(r.W, r.H, o.MinShorterRecycle, o.MinLongerRecycle, o.PrefShorterRecycle, o.PrefLongerRecycle);
  r.IsReusable = r.WasteClass != wcPureWaste;
  return r;
}

// Lays the stripes out from the sheet's start; false when a stripe runs past the integer range.
bool LayOut(const TKvStripOptimizer& o, const std::vector<const TStripeCandidate*>& aOrder, bool aLastHeavy,
            TPathLayout& aOut) {
  const std::int64_t L = o.UsableLength();
  const std::int32_t W = o.UsableWidth();
  const std::int64_t k = std::max(o.Kerf(), 0);
  std::int64_t x = 0;
  bool lHeavyGap = false;
  for (std::size_t s = 0; s < aOrder.size(); ++s) {
    const TStripeCandidate& c = *aOrder[s];
    // The gap before a heavy last stripe becomes waste plus one cut. With x = 1004, a gap of 496
    // and kerf 4, the waste runs to 1496, the cut is at 1496 and the stripe starts at 1500.
    if (s + 1 == aOrder.size() && aLastHeavy && L - x - c.FinalWidth > k) {
      const std::int64_t lGap = L - x - c.FinalWidth;
      aOut.Waste.push_back(Waste(o, x, lGap - k));
      const auto lCut = static_cast<std::int32_t>(x + lGap - k);
      aOut.Cuts.push_back({lCut, 0, lCut, W});
      x += lGap;
      lHeavyGap = true;
    }
    const std::int64_t lEnd = x + c.FinalWidth;
    // Tested before the casts below, which would otherwise cut off a larger position.
    if (lEnd > std::numeric_limits<std::int32_t>::max()) return false;
    const auto xi = static_cast<std::int32_t>(x);
    const auto ei = static_cast<std::int32_t>(lEnd);
    for (TWasteRect w : c.Waste) {
      w.X += xi;
      aOut.Waste.push_back(w);
    }
    for (TPlacedItem i : c.Items) {
      i.X += xi;
      aOut.Items.push_back(i);
    }
    if (o.EdgingCuts() == ecOptimal) {
      const auto lAny = [&c](auto aTest) { return std::any_of(c.Items.begin(), c.Items.end(), aTest); };
      // The trim position is turned into usable-area coordinates, where it can be negative;
      // PathRespectsCutRules adds the inner offset back.
      const auto lTop = static_cast<std::int32_t>(o.EdgingTop() - o.InnerOffsetY());
      // A trim is needed only along stripes with an item touching that edge; elsewhere the edging
      // can stay on the waste.
      if (o.EdgingTop() > 0 && o.OriginEdgingCuts() == oecDefault &&
          lAny([](const TPlacedItem& i) { return i.Y == 0; }))
        aOut.Cuts.push_back({xi, lTop, ei, lTop});
      if (o.EdgingBottom() > 0 && lAny([W](const TPlacedItem& i) { return i.Y + i.H == W; }))
        aOut.Cuts.push_back({xi, W, ei, W});
    }
    if (lEnd < L) aOut.Cuts.push_back({ei, 0, ei, W});
    for (TCut t : c.Cuts) aOut.Cuts.push_back({t.X1 + xi, t.Y1, t.X2 + xi, t.Y2});
    aOut.End = lEnd;
    x = lEnd < L ? lEnd + k : lEnd;
  }
  if (!lHeavyGap && x < L) aOut.Waste.push_back(Waste(o, x, L - x));
  return true;
}

}  // namespace

// Tests the plan as it will lie on the sheet: edging trims first, then item and waste sizes, then
// the cuts of all stripes together. The last part finds cuts of neighbouring stripes that are too
// close, which a test of each stripe alone cannot show.
bool TKvStripPlans::PathRespectsCutRules(const TKvStripOptimizer& aOpt, const std::vector<TStripeCandidate>& aPath,
                                         std::int32_t aCount) {
  const TKvStripOptimizer& o = aOpt;
  const std::int32_t m = o.theMinCutSize;
  // With no margin, no minimum distance or size, and no kerf under a ban on edge cuts, there is no
  // rule to break, so the layout is not built.
  if (!o.AnyEdgeCutMargin() && o.theMinCutDistance <= 0 && m <= 0 && !(o.theKerf > 0 && !o.AllowEdgeCuts)) return true;
  if (m > 0)
    for (const std::int32_t e : {o.theEdgLeft, o.theEdgTop, o.theEdgRight, o.theEdgBottom})
      if (e > 0 && e < m) return false;
  TPathCutChecker lChecker(o);
  if (!EdgeTrimsOk(o, lChecker)) return false;
  std::vector<const TStripeCandidate*> lOrder;
  if (!PhysicalOrder(o, aPath, aCount, lOrder)) return false;
  TPathLayout lLayout;
  if (!LayOut(o, lOrder, !lOrder.empty() && IsHeavy(o, *lOrder.back()), lLayout)) return false;
  if (m > 0) {
    for (const TPlacedItem& i : lLayout.Items)
      if (!PassesSizeRule(i.W, i.H, m)) return false;
    const TBottomEdge lEdge{o.theSheetWidth, o.theOffBottom, o.theEdgBottom, o.theEdgingCuts};
    for (const TWasteRect& w : lLayout.Waste)
      if (!ThinBottomRectOk(w, lLayout.Items, lLayout.Items.size(), o.theSheetLength, o.CutRules(), lEdge))
        return false;
  }
  const std::int64_t X0 = o.theInnerOffsetX;
  const std::int64_t Y0 = o.theInnerOffsetY;
  for (const TCut& c : lLayout.Cuts) {
    const bool lFullWidth = c.X1 == c.X2 && std::min(c.Y1, c.Y2) == 0 && std::max(c.Y1, c.Y2) == o.theSheetWidth &&
                            c.X1 > 0 && c.X1 < o.theSheetLength;
    // Unsupported cuts are passed over rather than refused. With a kerf, a cut across the full
    // width inside the sheet counts even without support, because it separates stripes.
    const bool lSupported =
        CutSupported(c, lLayout.Items, lLayout.Items.size(), lLayout.Waste, o.theKerf, o.theSheetWidth) ||
        (o.theKerf > 0 && lFullWidth);
    if (lSupported && !lChecker.Add(X0 + c.X1, Y0 + c.Y1, X0 + c.X2, Y0 + c.Y2)) return false;
  }
  // The right trim is added last, and only if the stripes reach the end of the usable area; a
  // shorter plan leaves the edging on the remnant.
  if (o.theEdgingCuts == ecOptimal && o.theEdgRight > 0 && lLayout.End >= o.theSheetLength)
    return lChecker.Add(X0 + o.theSheetLength, Y0, X0 + o.theSheetLength, Y0 + o.theSheetWidth);
  return true;
}

// ---- The optimiser's entry points that this unit runs ----

std::int64_t TKvStripOptimizer::RolloutScore(const std::vector<std::int32_t>& aUsedPieces, std::int32_t aAvail,
                                             TBuildScratch& aScratch, const TStripeCandidate& aCand,
                                             std::int32_t aXOffset, std::int32_t aStripeIndex) {
  return TKvStripPlans::RolloutScore(*this, aUsedPieces, aAvail, aScratch, aCand, aXOffset, aStripeIndex);
}

bool TKvStripOptimizer::SeedGreedyPlan(const std::vector<std::int32_t>& aUsedPieces) {
  return TKvStripPlans::SeedGreedyPlan(*this, aUsedPieces);
}

bool TKvStripOptimizer::SeedOneStripePlan(const std::vector<TStripeCandidate>& aCands) {
  return TKvStripPlans::SeedOneStripePlan(*this, aCands);
}

bool TKvStripOptimizer::PathAvoidsDefects(const std::vector<TStripeCandidate>& aPath, std::int32_t aCount) const {
  return TKvStripPlans::PathAvoidsDefects(*this, aPath, aCount);
}

bool TKvStripOptimizer::PathRespectsCutRules(const std::vector<TStripeCandidate>& aPath, std::int32_t aCount) const {
  return TKvStripPlans::PathRespectsCutRules(*this, aPath, aCount);
}

// Reached from Evaluate with theBestCS held when the parallel search is active; the function
// itself takes no lock.
void TKvStripOptimizer::RecordBestPlan(const std::vector<TStripeCandidate>& aPath, std::int32_t aCount,
                                       std::int64_t aUsedArea) {
  TKvStripPlans::RecordBestPlan(*this, aPath, aCount, aUsedArea);
}
