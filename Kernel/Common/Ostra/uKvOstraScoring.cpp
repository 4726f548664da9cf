/*
 * Puts money values on pieces, remnants and whole variants, and keeps a variant's bookkeeping in
 * step when a piece is placed. Credits come from a format's price, priority and storage cost; with
 * same-stock groups a wrapped piece is broken down into its physical members. RecordPlacedPiece
 * must take the piece off the available list before the group representatives are repaired. The
 * financial bound adds up what is placed and the most that can still come, rounding each step in
 * the direction that keeps the result high, and returns infinity when it cannot vouch for a
 * number.
 */
#include "uKvOstraScoring.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "uIFormat.h"
#include "uKvAlgorithmPieces.h"
#include "uKvOstraCandidate.h"
#include "uKvOstraOptimizer.h"
#include "uKvPieceGroup.h"

namespace ostra {

// One step towards infinity covers the error of an operation rounded to nearest, so the result is
// not below the exact value.
double RoundUpOutward(double aValue) {
  if (aValue == 0.0 || !std::isfinite(aValue)) return aValue;
  // Values too small for normal precision go to the next normal bound above them: the smallest
  // normal number, or zero for negative ones.
  if (std::fpclassify(aValue) == FP_SUBNORMAL) return aValue > 0.0 ? DBL_MIN : 0.0;
  return std::nextafter(aValue, std::numeric_limits<double>::infinity());
}

// Rounding the negated value up and negating again moves the value down.
double RoundDownOutward(double aValue) { return -RoundUpOutward(-aValue); }

}  // namespace ostra

namespace {

constexpr double cInfinity = std::numeric_limits<double>::infinity();

bool CanTurn(const TKvAlgorithmPiece& aPiece) { return aPiece.Allows(TKvAlgorithmPiece::CanRotate); }

// A rest beside a piece is fine when nothing is left or a strip that can still be cut.
bool IsCleanRest(std::int64_t aRest, std::int64_t aMinStrip) { return aRest == 0 || (aRest > 0 && aRest >= aMinStrip); }

std::int64_t MinStrip(const TKvConfiguration& c) { return std::int64_t{c.MinCutWidth} + c.Kerf; }

// Price less storage, plus the priority share of the price when aBoost and the priority is above 0.
double FormatCredit(const IFormat& aFormat, bool aBoost) {
  // Price 200, priority 50 and storage 10 give 200 + 100 - 10 = 290 with the boost and 190
  // without.
  const double lPrice = aFormat.GetSellingPrice();
  const std::int32_t lPriority = aFormat.GetPriority();
  return lPrice + (aBoost && lPriority > 0 ? lPrice * lPriority / 100.0 : 0.0) - aFormat.GetStorageCost();
}

// Calls aVisit for every physical piece aPiece stands for: itself, or the members of its group, recursively.
template <typename TVisit>
void ForEachPhysicalPiece(const TKvAlgorithmPiece& aPiece, TVisit& aVisit) {
  if (const TKvPieceGroup* g = aPiece.GetPieceGroup()) {
    for (std::int32_t i = 0; i < g->Count(); ++i)
      if (const TKvAlgorithmPiece* m = g->GetItem(i)->GetPiece()) ForEachPhysicalPiece(*m, aVisit);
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
  const std::int64_t lLength = aRotated ? aPiece.GetWidth() : aPiece.GetLength();
  const std::int64_t lWidth = aRotated ? aPiece.GetLength() : aPiece.GetWidth();
  return aAlongLength ? std::pair{lLength, lWidth} : std::pair{lWidth, lLength};
}

// The representative of aGroup after aPiece left the available pieces: the next available piece of the group,
// moved down the group lists past groups whose representative comes earlier; no such piece drops the group.
void RepairGroupRepresentative(TKvOstraCandidate& aCandidate, const TKvOstraPieces& aPieces, std::int32_t aGroup,
                               std::int32_t aPiece) {
  // The two lists run in parallel, ordered by where each representative stands among the available
  // pieces. The placed piece must already be gone from that list, or the search below would find
  // it again.
  std::vector<std::int32_t>& lGroups = aCandidate.AvailableGroups();
  std::vector<std::int32_t>& lRepresentatives = aCandidate.AvailableGroupPieces();
  const auto lEntry = std::find(lGroups.begin(), lGroups.end(), aGroup);
  if (lEntry == lGroups.end()) return;
  auto e = static_cast<std::size_t>(lEntry - lGroups.begin());
  // If another piece represents the group, the lists still hold and nothing changes.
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
  // With available pieces 2, 5, 8, where 2 and 8 share group A and 5 is in B, placing 2 makes 8
  // the representative of A. As 5 comes earlier, the groups become B, A and the representatives 5,
  // 8.
  while (e + 1 < lGroups.size() && e + 1 < lRepresentatives.size() && lPlace(lRepresentatives[e + 1]) < lNext) {
    std::swap(lGroups[e], lGroups[e + 1]);
    std::swap(lRepresentatives[e], lRepresentatives[e + 1]);
    ++e;
  }
}

}  // namespace

// ---- Credits and priorities ----

double TKvOstraOptimizer::SameStockPieceCredit(const TKvAlgorithmPiece* aPiece) const {
  // Zero for null lets the recursion pass over group members that have no piece.
  if (aPiece == nullptr) return 0.0;
  if (const TKvPieceGroup* g = aPiece->GetPieceGroup()) {
    double lSum = 0.0;
    for (std::int32_t i = 0; i < g->Count(); ++i) lSum += SameStockPieceCredit(g->GetItem(i)->GetPiece());
    return lSum;
  }
  return FormatCredit(*aPiece->GetFormat(), !theConfiguration.IgnorePriorityBoostInSearchCredit);
}

std::int32_t TKvOstraOptimizer::EffectivePiecePriority(const TKvOstraPiece* aPiece) const {
  if (aPiece == nullptr) return 0;
  if (theHasSameStockGroups) return GetPiecePriorityForSearch(aPiece->GetPiece());
  return aPiece->GetPiece()->GetFormat()->GetPriority();
}

void TKvOstraOptimizer::RecordPlacedPiece(TKvOstraCandidate& aCandidate, std::int32_t aPieceIndex) const {
  TKvOstraPiece& lPiece = *theMyPieces->GetItem(aPieceIndex);
  // Both orientations go, so the size list no longer offers this piece turned or unturned.
  aCandidate.AvailableSizes().Remove(lPiece.GetLength(), lPiece.GetWidth());
  aCandidate.AvailableSizes().Remove(lPiece.GetWidth(), lPiece.GetLength());
  const TKvAlgorithmPiece& a = *lPiece.GetPiece();
  if (theHasSameStockGroups) {
    // Each physical member lowers the remaining credit by its own share, with the priority boost
    // included whatever the setting says.
    auto lLower = [&](const TKvAlgorithmPiece& m) {
      aCandidate.LowerRemainingCredit(FormatCredit(*m.GetFormat(), true));
    };
    ForEachPhysicalPiece(a, lLower);
    aCandidate.RemoveAvailablePieceGrouping(&lPiece);
  } else {
    // The boost counts only if the setting allows it and, outside learned scoring with priority
    // first, only while there are fewer super pieces than the wide-tier minimum.
    const bool lBoost = !theConfiguration.IgnorePriorityBoostInSearchCredit &&
                        (UseMlScoring() || !theUsePriorityPrimary ||
                         theSuperPieceCount < theConfiguration.Tuning.WideSuperTierMinPieces);
    aCandidate.LowerRemainingCredit(FormatCredit(*a.GetFormat(), lBoost));
  }
  std::vector<std::int32_t>& lAvailable = aCandidate.AvailablePieces();
  const auto lAt = std::find(lAvailable.begin(), lAvailable.end(), aPieceIndex);
  if (lAt != lAvailable.end()) lAvailable.erase(lAt);
  // Has to follow the erase above, because the next representative is looked up among the pieces
  // still available.
  RepairGroupRepresentative(aCandidate, *theMyPieces, lPiece.SearchGroupId, aPieceIndex);
}

// Rates a first piece by its own credit or, for top-priority pieces in a strict root, by the best
// pair it could form along the segment's long side. Whenever a condition for pairing fails, the
// plain credit is returned.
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
  // Only the rest across the strip is judged here; what is left along it depends on the partner
  // and is judged for the pair.
  if (lAlong > S || lAcross > s || !IsCleanRest(s - lAcross, lMinStrip)) return lCredit;
  // The two pieces need a cut between them, so the pair is longer than the sum of its parts.
  const std::int64_t lGap = std::max(theConfiguration.Kerf, theConfiguration.CutExcess);
  double lBest = lCredit;
  for (const std::int32_t j : aCandidate->GetAvailableGroupPieces()) {
    if (j == aPieceIndex || j < 0 || j >= theMyPieces->Count()) continue;
    const TKvOstraPiece& lPartner = *theMyPieces->GetItem(j);
    if (EffectivePiecePriority(&lPartner) != lPriority) continue;
    for (const bool lTurned : {false, true}) {
      if (lTurned && !CanTurn(*lPartner.GetPiece())) continue;
      const auto [lPartnerAlong, lPartnerAcross] = AlongAcross(lPartner, lTurned, lAlongLength);
      // On a long side of 3000 with a gap of 4, pieces of 1400 and 1000 make 2404. That passes the
      // 75 percent test, as 240400 >= 225000, and the rest of 596 must still be a strip that can
      // be cut.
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
  // The limits apply to the shorter and longer side, so the orientation of the remnant does not
  // matter; a maximum of 0 means no maximum.
  const std::int32_t s = std::min(aLength, aWidth), l = std::max(aLength, aWidth);
  if (l < c.MinRecycleLongerDim || s < c.MinRecycleShorterDim ||
      (c.MaxRecycleLongerDim > 0 && l > c.MaxRecycleLongerDim) ||
      (c.MaxRecycleShorterDim > 0 && s > c.MaxRecycleShorterDim))
    return 0.0;
  // Sides of 100000 and 200000 give 2.0, the area in square metres that the price is multiplied
  // by.
  const double lArea = static_cast<double>(aLength) * aWidth / 10000.0 / 1000000.0;
  const double lUsage = std::clamp(c.ReusableWasteExpectedUsage, 0.0, 1.0);
  const double lMultiplier = c.PriceToCostMultiplier <= 0 ? 1.0 : c.PriceToCostMultiplier;
  // Area 2, usage 0.5, price 10 and multiplier 1 give 10; weight 5 at 0.2 per kg adds 2 of saved
  // disposal, and a reuse cost of 4 leaves 8.
  const double v =
      lArea * lUsage * c.PricePerSqM * lMultiplier + lArea * c.WeightOfSqM * c.UtilizationCostPerKg - c.ReuseCost;
  // Not a number counts as no value.
  return v >= 0.0 ? v : 0.0;
}

double TKvOstraOptimizer::CalcReusableLift(const TKvOstraCandidate& aCandidate) const {
  const TKvSegment* g = aCandidate.GetSegment();
  if (!theConfiguration.ReuseWaste || g == nullptr || aCandidate.GetPieces().empty()) return 0.0;
  const std::int32_t L = g->GetLength(), W = g->GetWidth();
  // Without a maximum the cap is the longer side, so the trimmed sizes below equal the full
  // segment.
  const std::int32_t lCap =
      theConfiguration.MaxRecycleShorterDim > 0 ? theConfiguration.MaxRecycleShorterDim : std::max(L, W);
  // A segment too wide to keep whole can still yield a remnant: 900 by 1500 with a cap of 600 is
  // refused, but 600 by 1500 and 900 by 600 are tried and the best value counts.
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
  // The flag stays set once raised, so one check at the end covers the whole calculation.
  double Up(double aValue) {
    if (!std::isfinite(aValue)) theInvalid = true;
    return ostra::RoundUpOutward(aValue);
  }
  // Goes through Up, so a value that is not finite is noticed here as well.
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
  double Placed = 0.0;
  // The sum of all margins above zero among the available pieces, a ceiling that holds however
  // much area is free.
  double Positive = 0.0;
  // Margins of pieces without area, which a value per area cannot express.
  double ZeroArea = 0.0;
  // The highest margin per square metre of one available piece.
  double BestDensity = 0.0;
  bool NegativeArea = false;
};

// Price plus priority share less storage of one physical piece, rounded up.
double Margin(const IFormat& aFormat, TOutward& r) {
  const double p = aFormat.GetSellingPrice(), s = aFormat.GetStorageCost();
  if (!std::isfinite(p) || !std::isfinite(s)) r.MarkInvalid();
  const std::int32_t lPriority = aFormat.GetPriority();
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
    // A smaller area takes off less remnant value and raises the density, so rounding down keeps
    // the bound on the high side.
    const double lArea = r.Down(r.Down(static_cast<double>(f.GetTotalField()) / 10000.0) / 1000000.0);
    if (lArea < 0.0) m.NegativeArea = true;
    // The bound credits the whole free area with the remnant rate, so a piece that takes up some
    // of it gives that share back.
    const double lMargin = r.Up(Margin(f, r) - r.Down(lArea * aRemnantRate));
    // Leaving out a piece that brings nothing cannot make the bound too low.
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

// Gives a ceiling for the money a variant can still reach, or infinity when none can be stated. It
// treats the available pieces as if they could be cut up freely to fill the free area at the best
// density.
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
  // Only reuse income above the material price counts: price 10, multiplier 3 and usage 0.5 give
  // 15 - 10 = 5, while multiplier 1 gives 5 - 10 and so 0.
  const double lRate =
      c.ReuseWaste ? std::max(r.Up(r.Up(r.Up(c.PricePerSqM * lMultiplier) * lUsage) - c.PricePerSqM), 0.0) : 0.0;
  // The used field was checked against the sheet above, so this is not negative; rounding up
  // leaves more room and a higher bound.
  const double lFree = r.Up(r.Up(static_cast<double>(c.SheetField - aCandidate.GetUsedField()) / 10000.0) / 1000000.0);
  const TMarginSums m = SumMargins(aCandidate, *theMyPieces, lRate, r);
  if (m.NegativeArea) return cInfinity;
  // Both terms are ceilings, so the lower one holds: density 30 on a free area of 2 allows 60, but
  // margins of 50 in total cap it at 50.
  const double lStillToCome = std::min(r.Up(r.Up(m.BestDensity * lFree) + m.ZeroArea), m.Positive);
  double lBound = r.Up(r.Up(m.Placed + r.Up(lRate * lFree)) + lStillToCome);
  if (theHasSameStockGroups) {
    // Group rewards are not part of the piece margins, so the bound needs them on top.
    lBound = r.Up(lBound + aCandidate.GetSameStockAcceptanceBoost());
    lBound = r.Up(lBound + aCandidate.GetSameStockGroupingHeadroom());
  }
  // Checked after the last rounded step, so a number that went wrong anywhere above ends in no
  // bound.
  if (r.Invalid() || !std::isfinite(lBound)) return cInfinity;
  const double lPlain = PlainVariantBound(aCandidate);
  // Taking the larger value keeps the result from falling below the plain bound; a plain bound
  // that is not finite is ignored.
  return std::isfinite(lPlain) ? std::max(lBound, lPlain) : lBound;
}
