/*
 * Works out the money and ranking figures the search uses to order, keep, postpone or drop
 * candidates. RecordPlacedPiece takes a placed piece out of a candidate's available sizes,
 * remaining credit, available list and group representatives, and the estimates further down read
 * that same state, so it has to be up to date before a candidate is scored. Two kinds of figure
 * come out: a money bound rounded upward that can only be used to prune, and heuristic scores that
 * mix credits, remnant value and a learned model. IsChildAdmitted and IsDeferrableFinancialWork
 * compare the bounds with the best result so far, and SortRootVariantsByOptimisticScore puts
 * uniform strip roots in order. The optimiser's own settings and profile flags are read here and
 * not changed.
 */
#include "Ostra/Search/uKvOstraScoring.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "Driver/uKvAlgorithmPieces.h"
#include "Driver/uKvPieceGroup.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Model/uKvOstraReuseSeedCandidate.h"
#include "Ostra/Search/uKvOstraLearnedScore.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace ostra {

// Moves a finite, nonzero result one representable step up, which covers the rounding error of the
// operation that produced it. Zero and non-finite values pass unchanged. A positive subnormal
// becomes DBL_MIN and a negative one becomes 0, so the result is still not below the input.
double RoundUpOutward(double aValue) {
  if (aValue == 0.0 || !std::isfinite(aValue)) return aValue;
  if (std::fpclassify(aValue) == FP_SUBNORMAL) return aValue > 0.0 ? DBL_MIN : 0.0;
  return std::nextafter(aValue, std::numeric_limits<double>::infinity());
}

// Negating before and after turns the upward step into a downward one, so 5.0 gives the next
// double below 5.0.
double RoundDownOutward(double aValue) { return -RoundUpOutward(-aValue); }

}  // namespace ostra

namespace {

constexpr double cInfinity = std::numeric_limits<double>::infinity();

bool CanTurn(const TKvAlgorithmPiece& aPiece) { return aPiece.MayTurnQuarter(); }

// A rest beside a piece is fine when nothing is left or a strip that can still be cut.
bool IsCleanRest(std::int64_t aRest, std::int64_t aMinStrip) { return aRest == 0 || (aRest > 0 && aRest >= aMinStrip); }

// One operand is widened first, so the sum is formed in 64 bits and cannot overflow the 32-bit
// range.
std::int64_t MinStrip(const TKvConfiguration& c) { return std::int64_t{c.MinCutWidth} + c.Kerf; }

// Price less storage, plus the priority share of the price when aBoost and the priority is above 0.
double FormatCredit(const IFormat& aFormat, bool aBoost) {
  const double lPrice = aFormat.GetSellingPrice();
  const std::int32_t lPriority = aFormat.GetPriority();
  // With price 200, priority 50 and storage cost 10 this gives 200 + 100 - 10 = 290 with the boost
  // and 190 without it. The result is negative when storage costs more than the piece brings in.
  return lPrice + (aBoost && lPriority > 0 ? lPrice * lPriority / 100.0 : 0.0) - aFormat.GetStorageCost();
}

// Calls aVisit for every physical piece aPiece stands for: itself, or the members of its group, recursively.
template <typename TVisit>
void ForEachPhysicalPiece(const TKvAlgorithmPiece& aPiece, TVisit& aVisit) {
  if (const TKvPieceGroup* g = aPiece.GetPieceGroup()) {
    for (std::int32_t i = 0; i < g->Count(); ++i)
      if (const TKvAlgorithmPiece* m = g->GetItem(i)->GetPiece()) ForEachPhysicalPiece(*m, aVisit);
    // A group is replaced by its members and is not visited itself, so its money is not counted
    // twice.
    return;
  }
  aVisit(aPiece);
}

// The credit the search gives a piece: the same-stock credit with same-stock groups, else its format's.
double SearchPieceCredit(const TKvOstraOptimizer& aOptimizer, const TKvOstraPiece& aPiece) {
  if (aOptimizer.GetHasSameStockGroups()) return aOptimizer.SameStockPieceCredit(aPiece.GetPiece());
  return FormatCredit(*aPiece.GetPiece()->GetFormat(),
                      !aOptimizer.GetConfiguration().IgnorePriorityBoostInSearchCredit);
}

// A piece's extents in a strip whose long side runs along the segment's length (aAlongLength) or its width:
// first along the long side, then across it.
std::pair<std::int64_t, std::int64_t> AlongAcross(const TKvOstraPiece& aPiece, bool aRotated, bool aAlongLength) {
  // A 600 by 200 piece, unturned, gives 600 along and 200 across when the strip runs along the
  // length, and 200 along and 600 across when it runs along the width. Turning the piece swaps the
  // two results.
  const std::int64_t lLength = aRotated ? aPiece.GetWidth() : aPiece.GetLength();
  const std::int64_t lWidth = aRotated ? aPiece.GetLength() : aPiece.GetWidth();
  return aAlongLength ? std::pair{lLength, lWidth} : std::pair{lWidth, lLength};
}

// The representative of aGroup after aPiece left the available pieces: the next available piece of the group,
// moved down the group lists past groups whose representative comes earlier; no such piece drops the group.
void RepairGroupRepresentative(TKvOstraCandidate& aCandidate, const TKvOstraPieces& aPieces, std::int32_t aGroup,
                               std::int32_t aPiece) {
  // The two lists run in parallel: entry e of the representatives belongs to entry e of the
  // groups, so each erase and swap below is done on both. The piece must already be gone from the
  // available list, or the search for a successor would find it again.
  std::vector<std::int32_t>& lGroups = aCandidate.AvailableGroups();
  std::vector<std::int32_t>& lRepresentatives = aCandidate.AvailableGroupPieces();
  const auto lEntry = std::find(lGroups.begin(), lGroups.end(), aGroup);
  if (lEntry == lGroups.end()) return;
  auto e = static_cast<std::size_t>(lEntry - lGroups.begin());
  // If the group is represented by some other piece, losing this one changes nothing.
  if (e >= lRepresentatives.size() || lRepresentatives[e] != aPiece) return;
  const std::vector<std::int32_t>& lAvailable = aCandidate.GetAvailablePieces();
  const auto lPlace = [&](std::int32_t aIndex) { return std::find(lAvailable.begin(), lAvailable.end(), aIndex); };
  const auto lNext = std::find_if(lAvailable.begin(), lAvailable.end(),
                                  [&](std::int32_t i) { return aPieces.GetItem(i)->SearchGroupId == aGroup; });
  if (lNext == lAvailable.end()) {
    lGroups.erase(lGroups.begin() + static_cast<std::ptrdiff_t>(e));
    lRepresentatives.erase(lRepresentatives.begin() + static_cast<std::ptrdiff_t>(e));
    return;
  }
  lRepresentatives[e] = *lNext;
  // Keeps the representatives in the order of the available list. With available pieces 4, 7, 9
  // and a group whose representative moves from 2 to 7, a following group represented by 4 now
  // comes first and the two entries change places. A representative no longer available is found
  // at the end of the list and so stops the loop.
  while (e + 1 < lGroups.size() && e + 1 < lRepresentatives.size() && lPlace(lRepresentatives[e + 1]) < lNext) {
    std::swap(lGroups[e], lGroups[e + 1]);
    std::swap(lRepresentatives[e], lRepresentatives[e + 1]);
    ++e;
  }
}

}  // namespace

// ---- Credits and priorities ----

double TKvOstraOptimizer::SameStockPieceCredit(const TKvAlgorithmPiece* aPiece) const {
  // A group is worth the sum of its members, found recursively, and a missing piece adds 0, so an
  // empty group is worth 0.
  if (aPiece == nullptr) return 0.0;
  if (const TKvPieceGroup* g = aPiece->GetPieceGroup()) {
    double lSum = 0.0;
    for (std::int32_t i = 0; i < g->Count(); ++i) lSum += SameStockPieceCredit(g->GetItem(i)->GetPiece());
    return lSum;
  }
  return FormatCredit(*aPiece->GetFormat(), !theConfiguration.IgnorePriorityBoostInSearchCredit);
}

// With same-stock groups the priority comes from GetPiecePriorityForSearch, otherwise straight
// from the format. Callers compare these values with each other, so they should all obtain them
// here.
std::int32_t TKvOstraOptimizer::EffectivePiecePriority(const TKvOstraPiece* aPiece) const {
  if (aPiece == nullptr) return 0;
  if (theHasSameStockGroups) return GetPiecePriorityForSearch(aPiece->GetPiece());
  return aPiece->GetPiece()->GetFormat()->GetPriority();
}

void TKvOstraOptimizer::RecordPlacedPiece(TKvOstraCandidate& aCandidate, std::int32_t aPieceIndex) const {
  TKvOstraPiece& lPiece = *theMyPieces->GetItem(aPieceIndex);
  // The size index is updated for both orientations, because a piece is looked up as length by
  // width and as width by length.
  aCandidate.AvailableSizes().Remove(lPiece.GetLength(), lPiece.GetWidth());
  aCandidate.AvailableSizes().Remove(lPiece.GetWidth(), lPiece.GetLength());
  const TKvAlgorithmPiece& a = *lPiece.GetPiece();
  if (theHasSameStockGroups) {
    auto lLower = [&](const TKvAlgorithmPiece& m) {
      aCandidate.LowerRemainingCredit(FormatCredit(*m.GetFormat(), true));
    };
    // A placed group lowers the remaining credit once for each physical member, not once for the
    // group.
    ForEachPhysicalPiece(a, lLower);
    aCandidate.RemoveAvailablePieceGrouping(&lPiece);
  } else {
    // The priority share is left out when the settings ignore it, and also when priority is
    // primary without learned scoring and there are at least WideSuperTierMinPieces super pieces.
    const bool lBoost = !theConfiguration.IgnorePriorityBoostInSearchCredit &&
                        (UseMlScoring() || !theUsePriorityPrimary ||
                         theSuperPieceCount < theConfiguration.Tuning.WideSuperTierMinPieces);
    aCandidate.LowerRemainingCredit(FormatCredit(*a.GetFormat(), lBoost));
  }
  std::vector<std::int32_t>& lAvailable = aCandidate.AvailablePieces();
  // Erasing keeps the order of the remaining pieces. RepairGroupRepresentative relies on that
  // order and has to run after the erase.
  const auto lAt = std::find(lAvailable.begin(), lAvailable.end(), aPieceIndex);
  if (lAt != lAvailable.end()) lAvailable.erase(lAt);
  RepairGroupRepresentative(aCandidate, *theMyPieces, lPiece.SearchGroupId, aPieceIndex);
}

// Values a first piece by its own credit plus, in one narrow profile, the credit of the best
// partner that could stand beside it in the strip. Outside that profile, or when the piece does
// not fit cleanly across the strip, the plain credit is returned; an index out of range gives 0.
double TKvOstraOptimizer::FirstPieceLookaheadValue(const TKvOstraCandidate* aCandidate, std::int32_t aPieceIndex,
                                                   bool aRotated) const {
  if (theMyPieces == nullptr || aPieceIndex < 0 || aPieceIndex >= theMyPieces->Count()) return 0.0;
  const TKvOstraPiece& lPiece = *theMyPieces->GetItem(aPieceIndex);
  const double lCredit = SearchPieceCredit(*this, lPiece);
  const TKvTuning& t = theConfiguration.Tuning;
  const std::int32_t lPriority = EffectivePiecePriority(&lPiece);
  if (aCandidate == nullptr || !aCandidate->GetUltraTierStrictRoot() || !theUltraTierSubsetProfile ||
      theSuperPieceCount >= t.SuperPrioMinPieces || lPriority < t.SuperPrioMaxPriority)
    return lCredit;
  const TKvSegment* g = aCandidate->GetSegment();
  if (g == nullptr || g->GetLength() <= 0 || g->GetWidth() <= 0) return lCredit;
  const bool lAlongLength = g->GetLength() >= g->GetWidth();
  const std::int64_t S = std::max(g->GetLength(), g->GetWidth()), s = std::min(g->GetLength(), g->GetWidth());
  const std::int64_t lMinStrip = MinStrip(theConfiguration);
  const auto [lAlong, lAcross] = AlongAcross(lPiece, aRotated, lAlongLength);
  if (lAlong > S || lAcross > s || !IsCleanRest(s - lAcross, lMinStrip)) return lCredit;
  // The space between the two pieces has to hold both the saw kerf and the cut excess, so the
  // larger of the two is taken.
  const std::int64_t lGap = std::max(theConfiguration.Kerf, theConfiguration.CutExcess);
  double lBest = lCredit;
  // One representative per group is enough to look at. Partners of another priority are passed
  // over, so the pair stays within one priority level.
  for (const std::int32_t j : aCandidate->GetAvailableGroupPieces()) {
    if (j == aPieceIndex || j < 0 || j >= theMyPieces->Count()) continue;
    const TKvOstraPiece& lPartner = *theMyPieces->GetItem(j);
    if (EffectivePiecePriority(&lPartner) != lPriority) continue;
    for (const bool lTurned : {false, true}) {
      if (lTurned && !CanTurn(*lPartner.GetPiece())) continue;
      const auto [lPartnerAlong, lPartnerAcross] = AlongAcross(lPartner, lTurned, lAlongLength);
      // The pair must cover at least 75 percent of the long side and leave a clean rest. With S =
      // 6000, a gap of 10 and a first piece of 3000, a partner of 1500 gives 4510 and passes the
      // 4500 needed, while one of 1400 gives 4410 and fails. Pieces that are too large are refused
      // by IsCleanRest, since their rest is negative.
      const std::int64_t lPairAlong = lAlong + lGap + lPartnerAlong;
      if (IsCleanRest(s - lPartnerAcross, lMinStrip) && IsCleanRest(S - lPairAlong, lMinStrip) &&
          lPairAlong * 100 >= S * 75)
        lBest = std::max(lBest, lCredit + SearchPieceCredit(*this, lPartner));
    }
  }
  return lBest;
}

// ---- Remnants ----

double TKvOstraOptimizer::ReusableRemnantValue(std::int32_t aLength, std::int32_t aWidth) const {
  const TKvConfiguration& c = theConfiguration;
  if (!c.ReuseWaste || aLength <= 0 || aWidth <= 0) return 0.0;
  // The limits apply to the shorter and longer side, so the value does not depend on how the
  // remnant lies. A maximum of 0 or less means no limit.
  const std::int32_t s = std::min(aLength, aWidth), l = std::max(aLength, aWidth);
  if (l < c.MinRecycleLongerDim || s < c.MinRecycleShorterDim ||
      (c.MaxRecycleLongerDim > 0 && l > c.MaxRecycleLongerDim) ||
      (c.MaxRecycleShorterDim > 0 && s > c.MaxRecycleShorterDim))
    return 0.0;
  // The divisions turn the product of the sides into square metres, so 100000 by 50000 is 0.5.
  // With usage 0.5, price 40, multiplier 1, weight 10, disposal cost 0.2 per kg and reuse cost 3,
  // the value is 10 + 1 - 3 = 8. The cast comes first so that the product is not formed in 32
  // bits.
  const double lArea = static_cast<double>(aLength) * aWidth / 10000.0 / 1000000.0;
  const double lUsage = std::clamp(c.ReusableWasteExpectedUsage, 0.0, 1.0);
  const double lMultiplier = c.PriceToCostMultiplier <= 0 ? 1.0 : c.PriceToCostMultiplier;
  const double v =
      lArea * lUsage * c.PricePerSqM * lMultiplier + lArea * c.WeightOfSqM * c.UtilizationCostPerKg - c.ReuseCost;
  // Not a number counts as no value.
  return v >= 0.0 ? v : 0.0;
}

// Takes the best value among the whole open segment and the segment with either side trimmed to
// the largest shorter side allowed. Trimming matters when the whole is too wide: with a cap of
// 500, a segment of 2000 by 800 is refused as it stands, but 2000 by 500 can still have a value.
double TKvOstraOptimizer::CalcReusableLift(const TKvOstraCandidate& aCandidate) const {
  const TKvSegment* g = aCandidate.GetSegment();
  if (!theConfiguration.ReuseWaste || g == nullptr || aCandidate.GetPieces().empty()) return 0.0;
  const std::int32_t L = g->GetLength(), W = g->GetWidth();
  const std::int32_t lCap =
      theConfiguration.MaxRecycleShorterDim > 0 ? theConfiguration.MaxRecycleShorterDim : std::max(L, W);
  double v = ReusableRemnantValue(L, W);
  if (std::min(L, lCap) >= theConfiguration.MinRecycleShorterDim)
    v = std::max(v, ReusableRemnantValue(std::min(L, lCap), W));
  if (std::min(W, lCap) >= theConfiguration.MinRecycleShorterDim)
    v = std::max(v, ReusableRemnantValue(L, std::min(W, lCap)));
  return v;
}

// ---- The rigorous money bound ----

namespace {

// Outward rounding that remembers whether any intermediate result was not finite.
class TOutward {
 public:
  double Up(double aValue) {
    // The flag stays set once raised. It is needed because a not-a-number can vanish later on, for
    // example when std::max keeps its other operand or a comparison with 0 drops the piece. One
    // instance must therefore carry the whole calculation.
    if (!std::isfinite(aValue)) theInvalid = true;
    return ostra::RoundUpOutward(aValue);
  }
  double Down(double aValue) { return -Up(-aValue); }
  bool Invalid() const { return theInvalid; }
  void MarkInvalid() { theInvalid = true; }

 private:
  bool theInvalid = false;
};

bool IsFiniteAtLeastZero(double aValue) { return std::isfinite(aValue) && aValue >= 0.0; }

// The money settings the bound relies on are finite, and not negative where a cost would turn into income.
bool MoneyInputsUsable(const TKvConfiguration& c) {
  return IsFiniteAtLeastZero(c.PricePerSqM) && std::isfinite(c.PriceToCostMultiplier) &&
         std::isfinite(c.ReusableWasteExpectedUsage) && IsFiniteAtLeastZero(c.CutCostPerMeter) &&
         IsFiniteAtLeastZero(c.SegmentShiftCost) && IsFiniteAtLeastZero(c.ReuseCost) &&
         std::isfinite(c.UtilizationCostPerKg) && std::isfinite(c.WeightOfSqM) &&
         c.UtilizationCostPerKg * c.WeightOfSqM >= 0.0 && std::isfinite(c.DefectClusterAlpha);
}

// The sums over the pieces of a candidate.
struct TMarginSums {
  // Margins of the physical pieces already placed.
  double Placed = 0.0;
  // Sum of the net margins above 0 of the pieces still available; it caps what they can add
  // together.
  double Positive = 0.0;
  // The part of Positive that comes from pieces without area, which no amount of free area can
  // limit.
  double ZeroArea = 0.0;
  // Highest net margin per square metre among the available pieces that have an area.
  double BestDensity = 0.0;
  // Set when a format reports a negative area; the caller then gives up the bound.
  bool NegativeArea = false;
};

// Price plus priority share less storage of one physical piece, rounded up.
double Margin(const IFormat& aFormat, TOutward& r) {
  const double p = aFormat.GetSellingPrice(), s = aFormat.GetStorageCost();
  if (!std::isfinite(p) || !std::isfinite(s)) r.MarkInvalid();
  const std::int32_t lPriority = aFormat.GetPriority();
  // Each operation is rounded up separately, since the error of one feeds the next. The storage
  // cost is subtracted only after the boost, which is a share of the price alone.
  const double lBoost = lPriority > 0 ? r.Up(r.Up(lPriority * p) / 100.0) : 0.0;
  return r.Up(r.Up(p + lBoost) - s);
}

TMarginSums SumMargins(const TKvOstraCandidate& aCandidate, const TKvOstraPieces& aPieces, double aRemnantRate,
                       TOutward& r) {
  TMarginSums m;
  auto lPlaced = [&](const TKvAlgorithmPiece& a) { m.Placed = r.Up(m.Placed + Margin(*a.GetFormat(), r)); };
  for (const TKvOstraCandidatePiece& p : aCandidate.GetPieces())
    ForEachPhysicalPiece(*p.GetPiece()->GetPiece(), lPlaced);
  auto lAvailable = [&](const TKvAlgorithmPiece& a) {
    const IFormat& f = *a.GetFormat();
    // The area is rounded down because it is subtracted and divided by below, and a smaller area
    // makes both the margin and the density larger, which is the direction an upper bound needs.
    const double lArea = r.Down(r.Down(static_cast<double>(f.GetTotalField()) / 10000.0) / 1000000.0);
    if (lArea < 0.0) m.NegativeArea = true;
    // An available piece is charged the remnant value of the area it takes, because the bound
    // already counts all free area as remnant. At a rate of 5, a piece of 2 square metres with
    // margin 30 counts as 20 net, with a density of 10.
    const double lMargin = r.Up(Margin(f, r) - r.Down(lArea * aRemnantRate));
    if (!(lMargin > 0.0)) return;
    m.Positive = r.Up(m.Positive + lMargin);
    if (lArea > 0.0)
      m.BestDensity = std::max(m.BestDensity, r.Up(lMargin / lArea));
    else
      m.ZeroArea = r.Up(m.ZeroArea + lMargin);
  };
  for (const std::int32_t i : aCandidate.GetAvailablePieces())
    ForEachPhysicalPiece(*aPieces.GetItem(i)->GetPiece(), lAvailable);
  return m;
}

}  // namespace

// Infinity stands for no usable bound, so a caller that compares it with a finite best score keeps
// the candidate.
double TKvOstraOptimizer::CalcFinancialUpperBound(const TKvOstraCandidate& aCandidate) const {
  const TKvConfiguration& c = theConfiguration;
  if (theTryConfig.BestSolutionCriterion != bscCost || theMyPieces == nullptr) return cInfinity;
  if (!MoneyInputsUsable(c) || !std::isfinite(aCandidate.GetIncome()) || !std::isfinite(aCandidate.GetIncomeBoost()) ||
      !std::isfinite(aCandidate.GetCostBoost()) || !std::isfinite(aCandidate.GetCost()) ||
      aCandidate.GetUsedField() > c.SheetField)
    return cInfinity;
  TOutward r;
  const double lMultiplier = c.PriceToCostMultiplier <= 0 ? 1.0 : c.PriceToCostMultiplier;
  const double lUsage = std::max(std::min(c.ReusableWasteExpectedUsage, 1.0), 0.0);
  // Only the remnant value above the sheet price counts as gain. With price 40, multiplier 2 and
  // usage 0.75 the rate is 60 - 40 = 20; with usage 0.4 the difference is negative and the rate
  // becomes 0.
  const double lRate =
      c.ReuseWaste ? std::max(r.Up(r.Up(r.Up(c.PricePerSqM * lMultiplier) * lUsage) - c.PricePerSqM), 0.0) : 0.0;
  const double lFree = r.Up(r.Up(static_cast<double>(c.SheetField - aCandidate.GetUsedField()) / 10000.0) / 1000000.0);
  const TMarginSums m = SumMargins(aCandidate, *theMyPieces, lRate, r);
  if (m.NegativeArea) return cInfinity;
  // Fills the free area at the best density, as if pieces could be divided, but takes no more than
  // the pieces are worth together. With 3 square metres free, density 10 and a positive sum of 20,
  // it takes 20 and not 30; at a rate of 5 the free area adds another 15.
  const double lStillToCome = std::min(r.Up(r.Up(m.BestDensity * lFree) + m.ZeroArea), m.Positive);
  double lBound = r.Up(r.Up(m.Placed + r.Up(lRate * lFree)) + lStillToCome);
  if (theHasSameStockGroups) {
    lBound = r.Up(lBound + aCandidate.GetSameStockAcceptanceBoost());
    lBound = r.Up(lBound + aCandidate.GetSameStockGroupingHeadroom());
  }
  if (r.Invalid() || !std::isfinite(lBound)) return cInfinity;
  const double lPlain = PlainVariantBound(aCandidate);
  return std::isfinite(lPlain) ? std::max(lBound, lPlain) : lBound;
}

// ---- Credit terms of the variant score ----

namespace {

// One piece that fits across a strip: the shorter of its fitting extents along the strip, and its credit.
struct TStripEntry {
  std::int64_t Along = 0;
  double Credit = 0.0;
};

// Only this many available pieces, counted from the front of the list, are considered. It is also
// the size of the fixed array, so raising it costs time in the insertion sort and stack space.
constexpr std::size_t cLookaheadPieces = 64;

}  // namespace

// Estimates a bonus for a long narrow open segment that could be filled with a single row of the
// remaining pieces. Any condition that fails gives 0, meaning no bonus rather than a bad
// candidate.
double TKvOstraOptimizer::ReuseCreditLookahead(const TKvOstraCandidate& aCandidate) const {
  const TKvConfiguration& c = theConfiguration;
  const TKvTuning& t = c.Tuning;
  const TKvSegment* g = aCandidate.GetSegment();
  if (!c.ReuseWaste || !(theTotalPriorityBoost > 0) || theVeryFastMethod || g == nullptr || theMyPieces == nullptr ||
      aCandidate.GetPieces().size() < static_cast<std::size_t>(std::max(t.ReuseCreditLookaheadMinPlacedPieces, 0)) ||
      aCandidate.GetAvailablePieces().size() <
          static_cast<std::size_t>(std::max(t.ReuseCreditLookaheadMinRemainingPieces, 0)))
    return 0.0;
  if (!c.PreserveInputOrder && theUsePriorityPrimary &&
      (theBroadUltraTierProfile ||
       (theUltraTierSubsetProfile &&
        (theSuperPieceCount >= t.SuperPrioMinPieces || aCandidate.GetUltraTierStrictRoot()) &&
        t.DominantPriorityMaxPieces >= theSuperPieceCount && c.CutShiftTotalLimit > 0)))
    return 0.0;
  const bool lAlongLength = g->GetLength() >= g->GetWidth();
  const std::int64_t S = std::max(g->GetLength(), g->GetWidth()), s = std::min(g->GetLength(), g->GetWidth());
  // The segment must be at least four times as long as it is wide: 1000 by 250 qualifies, 1000 by
  // 251 does not.
  if (S <= 0 || s <= 0 || S < 4 * s) return 0.0;
  const std::int64_t lMinStrip = MinStrip(c);
  // Sorted by the extent along the strip, then by credit from the highest; equal entries keep their order.
  std::array<TStripEntry, cLookaheadPieces> lEntries;
  std::size_t lCount = 0;
  const std::vector<std::int32_t>& lAvailable = aCandidate.GetAvailablePieces();
  for (std::size_t k = 0; k < std::min(lAvailable.size(), cLookaheadPieces); ++k) {
    const TKvOstraPiece& p = *theMyPieces->GetItem(lAvailable[k]);
    // The largest value marks a piece that fits in neither orientation; it is filtered out below.
    std::int64_t lAlong = std::numeric_limits<std::int64_t>::max();
    for (const bool lTurned : {false, true}) {
      if (lTurned && !CanTurn(*p.GetPiece())) continue;
      const auto [lPieceAlong, lAcross] = AlongAcross(p, lTurned, lAlongLength);
      if (lPieceAlong > 0 && lAcross > 0 && lPieceAlong <= S && lAcross <= s && IsCleanRest(s - lAcross, lMinStrip))
        lAlong = std::min(lAlong, lPieceAlong);
    }
    const double lCredit = std::max(SearchPieceCredit(*this, p), 0.0);
    if (lAlong == std::numeric_limits<std::int64_t>::max() || lAlong < 1 || !(lCredit > 0.0)) continue;
    std::size_t lAt = lCount;
    while (lAt > 0 && (lEntries[lAt - 1].Along > lAlong ||
                       (lEntries[lAt - 1].Along == lAlong && lEntries[lAt - 1].Credit < lCredit))) {
      lEntries[lAt] = lEntries[lAt - 1];
      --lAt;
    }
    lEntries[lAt] = {lAlong, lCredit};
    ++lCount;
  }
  std::int64_t lUsed = 0;
  std::int32_t lTaken = 0;
  double lSum = 0.0;
  // Takes the shortest pieces first, which gets as many as possible into the row. The kerf is
  // charged from the second piece on.
  for (std::size_t k = 0; k < lCount; ++k) {
    const std::int64_t lNeed = lEntries[k].Along + (lTaken > 0 ? c.Kerf : 0);
    if (lUsed + lNeed > S) continue;
    lUsed += lNeed;
    lSum += lEntries[k].Credit;
    ++lTaken;
  }
  const std::int64_t lLeft = S - lUsed;
  // A row of two must fill 90 percent of the length, a longer one 82. With S = 1000, kerf 5,
  // minimum strip 50 and three pieces of 300 worth 100 each, 910 is used and 90 is left, so the
  // bonus is 75 + 105 = 180.
  const std::int64_t lFillPct = lTaken == 2 ? 90 : 82;
  if (lTaken > 1 && (lLeft < 1 || lLeft >= lMinStrip) && lUsed * 100 >= S * lFillPct)
    return std::min(25.0 * lTaken + 0.35 * lSum, 900.0);
  return 0.0;
}

// Scores a slot by how many group representatives fit it and by the highest credits among them.
// The slot's length must be smaller than its width, otherwise the score is 0. A group counts once
// however many pieces it holds.
double TKvOstraOptimizer::CalcTallSlotScore(const TKvOstraCandidate& aCandidate, std::int32_t aSlotLength,
                                            std::int32_t aExcludedPiece, std::int32_t aSlotWidth) const {
  const TKvTuning& t = theConfiguration.Tuning;
  const std::vector<std::int32_t>& lRepresentatives = aCandidate.GetAvailableGroupPieces();
  if (theMyPieces == nullptr || lRepresentatives.empty() || aSlotLength >= aSlotWidth ||
      aSlotWidth < t.TallSlotMinDim || t.TallSlotMaxCreditBuckets <= 0)
    return 0.0;
  const std::size_t lScan =
      std::min(static_cast<std::size_t>(std::max(t.TallSlotMaxGroupsToScan, 0)), lRepresentatives.size());
  // No more credits than pieces scanned can be kept, so the buckets need not be more.
  std::vector<double> lBuckets(std::min(static_cast<std::size_t>(t.TallSlotMaxCreditBuckets), lScan), 0.0);
  const std::int64_t a = aSlotLength, b = aSlotWidth, lMinStrip = MinStrip(theConfiguration);
  // The piece must leave clean rests on both sides and also cover a minimum percentage of the
  // slot's width.
  const auto lFits = [&](std::int64_t aLength, std::int64_t aWidth) {
    return aLength <= a && aWidth <= b && IsCleanRest(a - aLength, lMinStrip) && IsCleanRest(b - aWidth, lMinStrip) &&
           aWidth * 100 >= b * t.TallSlotMinFillPct;
  };
  std::int32_t lFitCount = 0;
  for (std::size_t k = 0; k < lScan; ++k) {
    const std::int32_t i = lRepresentatives[k];
    if (i < 0 || i >= theMyPieces->Count() || i == aExcludedPiece) continue;
    const TKvOstraPiece& p = *theMyPieces->GetItem(i);
    if (!lFits(p.GetLength(), p.GetWidth()) && !(CanTurn(*p.GetPiece()) && lFits(p.GetWidth(), p.GetLength())))
      continue;
    // A fitting piece counts here even if its credit is not positive; it just adds nothing to the
    // buckets.
    ++lFitCount;
    const double lCredit = SearchPieceCredit(*this, p);
    if (!(lCredit > 0.0)) continue;
    // The buckets hold the best credits from highest to lowest. A credit of 70 entering 90, 50, 0
    // shifts the lower ones back and leaves 90, 70, 50, with the last one dropping out.
    const auto lAt = std::find_if(lBuckets.begin(), lBuckets.end(), [&](double v) { return v < lCredit; });
    if (lAt == lBuckets.end()) continue;
    std::copy_backward(lAt, lBuckets.end() - 1, lBuckets.end());
    *lAt = lCredit;
  }
  if (lFitCount < t.TallSlotMinFitCount) return 0.0;
  double lSum = 0.0;
  for (const double v : lBuckets) lSum += v;
  // The count part has its own cap before the credits are added. Four fits at weight 10 under a
  // cap of 30 give 30, credits of 200 at weight 0.1 add 20, and the sum of 50 is then held to the
  // overall cap.
  return std::min(std::min(lFitCount * t.TallSlotFitCountWeight, t.TallSlotFitCountCap) + lSum * t.TallSlotCreditWeight,
                  t.TallSlotScoreCap);
}

double TKvOstraOptimizer::OpenSegmentTallSlotCredit(const TKvOstraCandidate& aCandidate) const {
  const TKvSegment* g = aCandidate.GetSegment();
  // The -1 excludes no piece, since negative indexes are skipped before scoring.
  return g != nullptr ? CalcTallSlotScore(aCandidate, g->GetLength(), -1, g->GetWidth()) : 0.0;
}

// ---- The variant score ----

namespace {

ostra::TMlFeatureContext MakeMlFeatureContext(const TKvOstraOptimizer& aOptimizer, double aBase, double aBound,
                                              double aLift, std::int32_t aLane) {
  const TKvConfiguration& c = aOptimizer.GetConfiguration();
  ostra::TMlFeatureContext x;
  x.SheetField = static_cast<double>(c.SheetField);
  x.SheetLength = c.SheetLength;
  x.SheetWidth = c.SheetWidth;
  x.ShiftNorm = c.CutShiftTotalLimit;
  x.OptimisticUpperBound = aBound;
  // This is the score without the learned model, less its tall slot credit and shift penalty.
  x.SearchOrderScore = aBase + c.Tuning.ReusableLiftWeight * aLift + aBound;
  x.ReusableLift = aLift;
  x.IsDominantPriorityReuse = aOptimizer.GetDominantPriorityReuseProfile();
  x.IsFastMethod = aOptimizer.GetFastMethod();
  x.LaneCount = aLane;
  return x;
}

}  // namespace

ostra::TMlFeatureContext TKvOstraOptimizer::MlFeatureContext(const TKvOstraCandidate& aCandidate) const {
  // The same condition decides about the lift in EstimateSameStockOptimisticScore. The two must
  // change together, or the features built from this context would differ from those scored there.
  const bool lWithLift = (theDominantPriorityReuseProfile || theTightReusableFrontierProfile) && !theVeryFastMethod;
  return MakeMlFeatureContext(*this, ReuseCreditLookahead(aCandidate), CalcCostBound(aCandidate),
                              lWithLift ? CalcReusableLift(aCandidate) : 0.0, theMyPieces != nullptr ? LaneSize() : 0);
}

double TKvOstraOptimizer::EstimateSameStockOptimisticScore(const TKvOstraCandidate& aCandidate) const {
  const TKvConfiguration& c = theConfiguration;
  const TKvTuning& t = c.Tuning;
  const double lBase = ReuseCreditLookahead(aCandidate);
  double lPenalty = 0.0;
  if (c.CutShiftTotalLimit >= 1 && c.CutShiftTotalLimit <= 2147483646 && aCandidate.GetTotalShiftCount() > 0 &&
      aCandidate.GetRemainingPositiveCredit() > 0) {
    // The penalty grows with the square of the share of shifts used. With 3 shifts of 6, weight
    // 0.1 and a remaining credit of 400 it is 0.25 * 0.1 * 400 = 10. The share is capped at 1 for
    // candidates over the limit.
    const double r = std::min(1.0, static_cast<double>(aCandidate.GetTotalShiftCount()) / c.CutShiftTotalLimit);
    lPenalty = r * r * t.ShiftPenaltyWeight * aCandidate.GetRemainingPositiveCredit();
  }
  const double lBound = CalcCostBound(aCandidate);
  const bool lWithLift = (theDominantPriorityReuseProfile || theTightReusableFrontierProfile) && !theVeryFastMethod;
  const double lLift = lWithLift ? CalcReusableLift(aCandidate) : 0.0;
  const std::int32_t lLane = theMyPieces != nullptr ? LaneSize() : 0;
  if (UseMlScoring()) {
    const ostra::TMlFeatureContext x = MakeMlFeatureContext(*this, lBase, lBound, lLift, lLane);
    double v = ostra::ScoreEmbeddedEnsemble(ostra::BuildMlFeatures(aCandidate, x));
    // The model already receives the lift as a feature; it is added on top only in the tight
    // frontier profile.
    if (theTightReusableFrontierProfile) v += lLift * t.ReusableLiftWeight;
    return lBase + v - lPenalty;
  }
  double v = lBound;
  if (lWithLift) v += lLift * t.ReusableLiftWeight;
  if (c.ReuseWaste && theUsePriorityPrimary && lLane >= t.TallSlotMinPieces && !theVeryFastMethod)
    v += OpenSegmentTallSlotCredit(aCandidate);
  return lBase + v - lPenalty;
}

// ---- Admission and the order of roots ----

bool TKvOstraOptimizer::IsChildAdmitted(const TKvOstraCandidate& aCandidate) const {
  // The tests run from the general exemptions to the bounds, and the financial bound is computed
  // only when the cost bound does not already admit the child.
  if (theBestPrunableCost >= CalcWasteCost(aCandidate) || theHasSameStockGroups) return true;
  if (theConfiguration.ReuseWaste && aCandidate.GetSegment() != nullptr && aCandidate.GetAvailablePieces().empty())
    return true;
  if (theTryConfig.BestSolutionCriterion != bscCost) return true;
  return CalcCostBound(aCandidate) > theBestScore || CalcFinancialUpperBound(aCandidate) > theBestScore;
}

bool TKvOstraOptimizer::IsDeferrableFinancialWork(const TKvOstraCandidate* aCandidate) const {
  if (aCandidate == nullptr || theHasSameStockGroups || theTryConfig.BestSolutionCriterion != bscCost) return false;
  // A seed's first step is work of its own, never postponed.
  if (dynamic_cast<const TKvReuseSeedCandidate*>(aCandidate) != nullptr) return false;
  if (theConfiguration.ReuseWaste && aCandidate->GetSegment() != nullptr && aCandidate->GetAvailablePieces().empty())
    return false;
  // True for work that IsChildAdmitted lets through on the financial bound alone. Keep the three
  // comparisons in step with the ones there.
  return CalcWasteCost(*aCandidate) > theBestPrunableCost && !(CalcCostBound(*aCandidate) > theBestScore) &&
         CalcFinancialUpperBound(*aCandidate) > theBestScore;
}

double TKvOstraOptimizer::EstimateOptimisticScore(const TKvOstraCandidate* aCandidate) const {
  // A finite floor is used rather than minus infinity, so the difference of two such scores in the
  // root sort is 0, a tie, and not a not-a-number.
  constexpr double cNone = -1e100;
  if (aCandidate == nullptr) return cNone;
  if (theHasSameStockGroups) return EstimateSameStockOptimisticScore(*aCandidate);
  const std::int32_t n = EstimateUniformPieceCapacity(*aCandidate);
  if (n <= 0) return aCandidate->GetSegment() == nullptr ? cNone : aCandidate->GetScore();
  const std::size_t lLeft = aCandidate->GetAvailablePieces().size();
  const double lAverage = lLeft > 0 ? aCandidate->GetRemainingPositiveCredit() / static_cast<double>(lLeft) : 0.0;
  // Assumes the pieces still to fit have average credit. With room for 3 and a remaining credit of
  // 500 over 5 pieces, 300 is added to the score.
  return n * lAverage + aCandidate->GetScore();
}

bool TKvOstraOptimizer::IsUniformReuseStripRoot(const TKvOstraCandidate& aCandidate) const {
  if (!theConfiguration.ReuseWaste || !aCandidate.GetHasAllocatedReuseStrip() ||
      aCandidate.GetAvailablePieces().empty() || aCandidate.GetAvailableGroups().size() != 1 ||
      theMyPieces == nullptr || theMyPieces->Count() == 0)
    return false;
  // All pieces of the job are compared with the first, not only the available ones. Length and
  // width must match in the same order, so a turned format counts as different.
  const IFormat& lFirst = *theMyPieces->GetItem(0)->GetPiece()->GetFormat();
  const std::int32_t L = lFirst.GetTotalLength(), W = lFirst.GetTotalWidth();
  if (L < 0 || W < 0) return false;
  for (std::int32_t i = 1; i < theMyPieces->Count(); ++i) {
    const IFormat& f = *theMyPieces->GetItem(i)->GetPiece()->GetFormat();
    if (f.GetTotalLength() != L || f.GetTotalWidth() != W) return false;
  }
  return true;
}

void TKvOstraOptimizer::SortRootVariantsByOptimisticScore(
    std::vector<std::unique_ptr<TKvOstraCandidate>>& aRoots) const {
  // Only the first root is tested, and it decides for the whole list; otherwise the incoming order
  // stays.
  if (aRoots.size() <= 1 || aRoots.front() == nullptr || !IsUniformReuseStripRoot(*aRoots.front())) return;
  constexpr double cTie = 1e-9;
  std::vector<double> lScores, lExploration;
  lScores.reserve(aRoots.size());
  lExploration.reserve(aRoots.size());
  for (const auto& r : aRoots) {
    lScores.push_back(EstimateOptimisticScore(r.get()));
    lExploration.push_back(r != nullptr ? r->GetExplorationScore() : -cInfinity);
  }
  // A tolerance makes this comparison non-transitive: 10, 10 + 0.6e-9 and 10 + 1.2e-9 tie pairwise
  // between neighbours, but the ends differ. std::sort requires a strict weak ordering, while the
  // insertion loop below ends in any case and leaves tied roots in their order.
  const auto lBefore = [&](std::size_t a, std::size_t b) {
    const double d = lScores[a] - lScores[b];
    if (d > cTie) return true;
    return std::fabs(d) <= cTie && lExploration[a] - lExploration[b] > cTie;
  };
  for (std::size_t i = 1; i < aRoots.size(); ++i) {
    for (std::size_t j = i; j > 0 && lBefore(j, j - 1); --j) {
      // Scores and exploration values move with their root, because the comparison reads them by
      // position.
      std::swap(aRoots[j], aRoots[j - 1]);
      std::swap(lScores[j], lScores[j - 1]);
      std::swap(lExploration[j], lExploration[j - 1]);
    }
  }
}
