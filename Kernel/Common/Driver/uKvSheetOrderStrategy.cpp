/*
 * Decides in which order the stock sheets of one material are tried and hands that decision out as
 * a stream of actions. BeginMaterial copies the context; after that the caller asks NextAction for
 * a step, carries it out and reports a stock attempt through CompleteAttempt before asking again.
 * The sequential strategy walks one sorted list. The search strategy runs a queue of whole orders,
 * can explore stock choices depth first by replaying prefixes, then perturbs the best order found
 * and publishes improvements on the way. CreateSheetOrderStrategy chooses between the two, while
 * the free functions check settings, compare metrics and share out the time that is left.
 */
#include "Driver/uKvSheetOrderStrategy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>
#include <random>

#include <fmt/format.h>

#include "Driver/uKvStockFit.h"
#include "uZrExceptions.h"

namespace {

// Tolerance for comparing doubles. It is also taken off a count before rounding up, so a product
// of 3.0000000001 attempts gives 3 and not 4.
constexpr double cEpsilon = 0.000001;
// Ceiling on the order queue that holds even for forced orders, which skip the evaluation budget.
constexpr std::int32_t cMaxQueuedOrders = 4096;
// Upper bound of the node budget before it is divided among the capture policies.
constexpr std::int32_t cMaxDfsNodes = 4096;
// Limit on the charge booked for remembered search states. The charge is a computed estimate, not
// a measurement of allocated memory.
constexpr std::uint64_t cDfsStateChargeLimit = 1048576;
// Stands in for a zero seed, because the xorshift step in NextRandom maps zero to zero and would
// repeat it for good.
constexpr std::uint32_t cDefaultMetaSeed = 2463534242u;

// Adds in 64 bits and clamps to the 32-bit range, so 2147483647 + 1 stays 2147483647 instead of
// wrapping to a negative count.
std::int32_t SaturatedAdd(std::int32_t aA, std::int32_t aB) {
  const std::int64_t lSum = static_cast<std::int64_t>(aA) + aB;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(lSum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Widened to 64 bits so that the comparers can subtract two sides without overflow.
std::int64_t LongerSide(const TKvSheetOccurrence& aOccurrence) {
  return std::max<std::int64_t>(aOccurrence.Length, aOccurrence.Width);
}

bool StackCutStandard(const TKvSheetOccurrence& aOccurrence) {
  return aOccurrence.StackCutting && aOccurrence.IsStandard;
}

// A content length of 0 means that none is given; the outer length of the sheet then counts.
std::int64_t UsableLength(const TKvSheetOccurrence& aStock) {
  return aStock.ContentLength != 0 ? aStock.ContentLength : aStock.Length;
}

std::int64_t UsableWidth(const TKvSheetOccurrence& aStock) {
  return aStock.ContentWidth != 0 ? aStock.ContentWidth : aStock.Width;
}

// The process's generator of random sheet orders.
std::mutex& RandomLock() {
  static std::mutex lLock;
  return lLock;
}

// The generator is shared by the whole process, so a caller must hold RandomLock while drawing
// from it or seeding it. The first use seeds it from the random device; orders therefore differ
// between runs unless SetSheetOrderRandomSeed is called.
std::mt19937_64& RandomGenerator() {
  static std::mt19937_64 lGenerator(std::random_device{}());
  return lGenerator;
}

// Fisher-Yates shuffle from the back. Ranges of fewer than two elements return before the lock is
// taken and use up no random number. The lock is held for the whole shuffle, so two threads cannot
// mix their draws within one.
template <typename T>
void Shuffle(T aBegin, T aEnd) {
  const auto lCount = aEnd - aBegin;
  if (lCount < 2) return;
  std::lock_guard lGuard(RandomLock());
  for (auto lIndex = lCount - 1; lIndex > 0; --lIndex) {
    // The upper bound includes lIndex itself, so an element may stay where it is. Leaving it out
    // would make some orders impossible.
    std::uniform_int_distribution<std::int64_t> lPick(0, lIndex);
    std::swap(aBegin[lIndex], aBegin[lPick(RandomGenerator())]);
  }
}

int Sign(std::int64_t aValue) { return aValue < 0 ? -1 : (aValue > 0 ? 1 : 0); }

bool DiffersF(double aA, double aB) { return std::fabs(aA - aB) > cEpsilon; }

}  // namespace

// ---- Settings ----

namespace {

const char* const cLargeStockArea = "largeStockArea";
const char* const cHugeStockArea = "hugeStockArea";
const char* const cLargeStockMinimumUse = "largeStockMinimumUse";

// The finite test has to be there, since NaN compares false with both bounds and would slip
// through the range test.
void CheckStockArea(const char* aKey, double aSquareMetres) {
  if (!std::isfinite(aSquareMetres) || aSquareMetres < 0 || aSquareMetres > cKvMaxSheetOrderStockAreaSqM)
    throw Exception(fmt::format("internals.sheetOrderSearch.{} must be a finite area in m2 between 0 and {:.0f}.", aKey,
                                cKvMaxSheetOrderStockAreaSqM));
}

void CheckMinimumUse(double aPercent) {
  if (!std::isfinite(aPercent) || aPercent < 0 || aPercent > 100)
    throw Exception(
        fmt::format("internals.sheetOrderSearch.{} must be a percentage between 0 and 100.", cLargeStockMinimumUse));
  // The percentage is stored as an integer later, so 12.5 is refused here rather than silently cut
  // to 12.
  if (aPercent != std::trunc(aPercent))
    throw Exception("internals.sheetOrderSearch.largeStockMinimumUse must be an integer percentage between 0 and 100.");
}

// Checks the three values one by one and then the rule that ties two of them together. Equal large
// and huge areas are allowed.
void CheckStockSettings(const TInternals::TSheetOrderSearch& aSettings) {
  CheckStockArea(cLargeStockArea, aSettings.LargeStockArea);
  CheckStockArea(cHugeStockArea, aSettings.HugeStockArea);
  CheckMinimumUse(aSettings.LargeStockMinimumUse);
  if (aSettings.HugeStockArea < aSettings.LargeStockArea)
    throw Exception(
        "internals.sheetOrderSearch.hugeStockArea must not be smaller than largeStockArea (a huge stock is also a "
        "large one).");
}

// The number at aKey of aSearch, or nothing when the key is absent.
std::optional<double> StockSetting(const TKvJson& aSearch, const char* aKey, const char* aNotANumber) {
  const auto lMember = aSearch.find(aKey);
  if (lMember == aSearch.end()) return std::nullopt;
  // A key that is present but holds something other than a number, a JSON null included, is an
  // error and not the same as an absent key. The message text comes in as a parameter, hence
  // fmt::runtime.
  if (!lMember->is_number()) throw Exception(fmt::format(fmt::runtime(aNotANumber), aKey));
  return lMember->get<double>();
}

// A checked area in square metres in internal units: at most 10^18, well inside the 64-bit range.
std::int64_t InternalStockArea(double aSquareMetres) {
  // The cast drops any fraction of an internal unit. The range check done beforehand keeps the
  // value representable.
  return static_cast<std::int64_t>(aSquareMetres * static_cast<double>(cKvSquareMetreArea));
}

}  // namespace

// Overrides the settings with the keys found in aSearch and leaves the others as they are. All
// work is done on a copy that is assigned at the very end, so an exception leaves aSettings
// unchanged.
void ReadSheetOrderStockSettings(const TKvJson& aSearch, TInternals::TSheetOrderSearch& aSettings) {
  const char* const cNotAnArea = "internals.sheetOrderSearch.{} must be a number (an area in m2).";
  TInternals::TSheetOrderSearch lSettings = aSettings;
  if (const auto lLarge = StockSetting(aSearch, cLargeStockArea, cNotAnArea)) {
    CheckStockArea(cLargeStockArea, *lLarge);
    lSettings.LargeStockArea = *lLarge;
  }
  if (const auto lHuge = StockSetting(aSearch, cHugeStockArea, cNotAnArea)) {
    CheckStockArea(cHugeStockArea, *lHuge);
    lSettings.HugeStockArea = *lHuge;
  }
  if (const auto lUse = StockSetting(aSearch, cLargeStockMinimumUse,
                                     "internals.sheetOrderSearch.{} must be a percentage between 0 and 100.")) {
    CheckMinimumUse(*lUse);
    lSettings.LargeStockMinimumUse = static_cast<std::int32_t>(*lUse);
  }
  // The areas are compared again after merging, because a document may set one of them and take
  // the other from the existing settings. A hugeStockArea of 2 from the JSON fails against a
  // largeStockArea of 3 that was there before.
  CheckStockSettings(lSettings);
  aSettings = lSettings;
}

void ApplySheetOrderStockSettings(const TInternals::TSheetOrderSearch& aSettings,
                                  TKvSheetOrderSearchOptions& aOptions) {
  // Settings that did not pass through the JSON reader get the same checks here, before the areas
  // are multiplied and cast.
  CheckStockSettings(aSettings);
  aOptions.LargeStockArea = InternalStockArea(aSettings.LargeStockArea);
  aOptions.HugeStockArea = InternalStockArea(aSettings.HugeStockArea);
  aOptions.LargeStockMinimumUse = aSettings.LargeStockMinimumUse;
}

// ---- Records ----

std::int64_t EffectiveUsableArea(const TKvSheetOccurrence& aOccurrence) {
  // The flag lets an explicit usable area of 0 stand, whereas a 0 without the flag means not
  // given. In that case the area is derived: a field of 1000 with holes of 200 gives 800.
  if (aOccurrence.UsableAreaSet || aOccurrence.UsableArea > 0) return aOccurrence.UsableArea;
  return aOccurrence.Field - aOccurrence.HoleArea;
}

std::int64_t DemandItemArea(const TKvSheetOrderDemand& aDemand) {
  // A piece without an area of its own counts as a rectangle. One factor is widened first so that
  // the product is formed in 64 bits.
  if (aDemand.Area > 0) return aDemand.Area;
  return static_cast<std::int64_t>(aDemand.Length) * aDemand.Width;
}

// Cut off at 0, so metrics whose pieces take more than the usable area do not show a negative
// rest.
std::int64_t SheetOrderFreeArea(const TKvSheetOrderMetrics& aMetrics) {
  return std::max<std::int64_t>(aMetrics.UsableArea - aMetrics.PiecesArea, 0);
}

double SheetOrderUsagePercent(const TKvSheetOrderMetrics& aMetrics) {
  // Without usable area there is nothing to divide by, and the usage counts as 0.
  if (aMetrics.UsableArea <= 0) return 0;
  return static_cast<double>(aMetrics.PiecesArea) / static_cast<double>(aMetrics.UsableArea) * 100.0;
}

double SheetOrderPlainWastePercent(const TKvSheetOrderMetrics& aMetrics) {
  if (aMetrics.UsableArea <= 0) return 0;
  return static_cast<double>(aMetrics.PlainWasteArea) / static_cast<double>(aMetrics.UsableArea) * 100.0;
}

bool SheetOrderUsageAtLeast(const TKvSheetOrderMetrics& aMetrics, std::int32_t aPercent) {
  // Without this line, metrics with no area and no pieces would satisfy 0 >= 0 and count as
  // reaching any target.
  if (aMetrics.UsableArea <= 0) return false;
  // In doubles: areas of large stock times a percentage pass the 64-bit range only far beyond real sizes, but a
  // wrap would turn the answer round.
  return static_cast<double>(aMetrics.PiecesArea) * 100.0 >= static_cast<double>(aMetrics.UsableArea) * aPercent;
}

// True when aA is no worse in all four measures and better in at least one. Two equal records do
// not dominate each other, and neither do two that each win one measure, so a caller has to ask in
// both directions and needs a further rule for the undecided case.
bool SheetOrderMetricsDominate(const TKvSheetOrderMetrics& aA, const TKvSheetOrderMetrics& aB) {
  if (aA.PlacedCount < aB.PlacedCount || aA.PlainWasteArea > aB.PlainWasteArea || aA.ReusableCount > aB.ReusableCount ||
      aA.UsableArea > aB.UsableArea)
    return false;
  return aA.PlacedCount > aB.PlacedCount || aA.PlainWasteArea < aB.PlainWasteArea ||
         aA.ReusableCount < aB.ReusableCount || aA.UsableArea < aB.UsableArea;
}

// Keeps the tiers sorted by falling priority with one entry per priority, which
// CompareMandatoryTiers relies on. The search stops at the first tier that is not above the new
// priority: with tiers 9 and 5, a placement of priority 7 stops at 5 and is inserted before it,
// giving 9, 7, 5.
void AddMandatoryPlacement(std::vector<TKvSheetOrderMandatoryPriorityTier>& aTiers, std::int32_t aEffectivePriority,
                           std::int32_t aCount) {
  if (aCount < 0) throw EArgumentOutOfRangeException("Mandatory priority placement count cannot be negative");
  auto lAt = std::find_if(aTiers.begin(), aTiers.end(), [&](const TKvSheetOrderMandatoryPriorityTier& aTier) {
    return aTier.EffectivePriority <= aEffectivePriority;
  });
  if (lAt != aTiers.end() && lAt->EffectivePriority == aEffectivePriority) {
    // Tested by subtraction, because the sum itself could already overflow. aCount is known not to
    // be negative at this point.
    if (lAt->PlacedCount > cKvMaxInteger - aCount)
      throw ERangeError("Mandatory effective-priority placement count overflow");
    lAt->PlacedCount += aCount;
    return;
  }
  if (aTiers.size() >= static_cast<std::size_t>(cKvMaxInteger))
    throw ERangeError("Mandatory effective-priority tier count overflow");
  // When the priority is below all the others, lAt is the end and the tier is appended. A count of
  // 0 also creates a tier, which compares the same as a missing one.
  aTiers.insert(lAt, {aEffectivePriority, aCount});
}

// Walks both lists together from the highest priority down, and the first differing count decides.
// A missing tier counts as 0 pieces. With A = {9: 2, 5: 1} and B = {9: 2, 7: 1}, priority 9 is
// equal, and at 7 A has 0 against 1, so the result is -1 whatever follows below. Both lists must
// be sorted by falling priority.
int CompareMandatoryTiers(std::span<const TKvSheetOrderMandatoryPriorityTier> aA,
                          std::span<const TKvSheetOrderMandatoryPriorityTier> aB) {
  std::size_t lA = 0;
  std::size_t lB = 0;
  while (lA < aA.size() || lB < aB.size()) {
    std::int32_t lPriority;
    if (lA >= aA.size())
      lPriority = aB[lB].EffectivePriority;
    else if (lB >= aB.size())
      lPriority = aA[lA].EffectivePriority;
    else
      lPriority = std::max(aA[lA].EffectivePriority, aB[lB].EffectivePriority);
    std::int32_t lCountA = 0;
    std::int32_t lCountB = 0;
    if (lA < aA.size() && aA[lA].EffectivePriority == lPriority) lCountA = aA[lA++].PlacedCount;
    if (lB < aB.size() && aB[lB].EffectivePriority == lPriority) lCountB = aB[lB++].PlacedCount;
    if (lCountA != lCountB) return lCountA > lCountB ? 1 : -1;
  }
  return 0;
}

// ---- Context ----

std::unique_ptr<TKvSheetOrderContext> TKvSheetOrderContext::Copy(const TKvSheetOrderContext& aOther) {
  auto lCopy = std::make_unique<TKvSheetOrderContext>();
  lCopy->Assign(&aOther);
  return lCopy;
}

void TKvSheetOrderContext::Assign(const TKvSheetOrderContext* aOther) {
  if (!aOther) throw EArgumentNilException("aOther");
  if (aOther == this) return;
  *this = *aOther;
}

// Items with a zero or negative count are skipped, so they cannot lower the sum, which saturates
// instead of wrapping.
std::int32_t TKvSheetOrderContext::TotalDemandCount() const {
  std::int32_t lTotal = 0;
  for (const TKvSheetOrderDemand& lItem : Demand)
    if (lItem.Count > 0) lTotal = SaturatedAdd(lTotal, lItem.Count);
  return lTotal;
}

// Without optional mode all demand is mandatory. With it, an item counts from the threshold
// upwards: when OptionalPriorityBelow is 5, an item of priority 5 is mandatory and one of priority
// 4 is not.
std::int32_t TKvSheetOrderContext::MandatoryDemandCount() const {
  if (!OptionalMode()) return TotalDemandCount();
  std::int32_t lTotal = 0;
  for (const TKvSheetOrderDemand& lItem : Demand)
    if (lItem.Count > 0 && lItem.EffectivePriority >= OptionalPriorityBelow) lTotal = SaturatedAdd(lTotal, lItem.Count);
  return lTotal;
}

// ---- Strategy base ----

void TKvSheetOrderStrategy::BeginMaterial(const TKvSheetOrderContext* aContext) {
  if (!aContext) throw EArgumentNilException("aContext");
  // The strategy keeps its own copy, so the caller may change or release its context while the
  // material is running.
  FContext = TKvSheetOrderContext::Copy(*aContext);
  FAborted = false;
  FCompleted = false;
  // Must come after the flags are cleared, because preparation may itself set FCompleted when
  // there is nothing to search.
  PrepareMaterial();
}

// The default reports no weighted work; a strategy that can weigh its attempts overrides it.
void TKvSheetOrderStrategy::RemainingWork(std::vector<double>& aWeights, std::vector<double>& aCounts) {
  aWeights.clear();
  aCounts.clear();
}

// The area of the material's whole mandatory demand as it stood at the start. Nothing placed since
// is taken off; EstimateAttempts does that. Summed in doubles to stay clear of 64-bit overflow.
double TKvSheetOrderStrategy::RemainingDemandArea() const {
  double lArea = 0;
  for (const TKvSheetOrderDemand& lItem : FContext->Demand)
    if (lItem.Count > 0 && FContext->IsMandatory(lItem))
      lArea += static_cast<double>(DemandItemArea(lItem)) * lItem.Count;
  return lArea;
}

// Estimates how many more attempts are due. It scales the coming stock areas by the usage seen so
// far, counts how many cover the remaining demand, and multiplies by the attempts each accepted
// stock has cost. With areas 100, 100, 100, a usage of 0.8 and 120 left to place, the sums 80 and
// 160 give 2 stocks; 3 attempts for 2 accepted ones give 1.5 each, so 3 attempts.
TKvSheetOrderStrategy::TAttemptEstimate TKvSheetOrderStrategy::EstimateAttempts(std::span<const std::int64_t> aAreas,
                                                                                const TKvSheetOrderMetrics& aMetrics,
                                                                                std::int32_t aAcceptedCount,
                                                                                std::int32_t aAttemptsDone) const {
  TAttemptEstimate lResult;
  if (aAreas.empty()) return lResult;
  const TKvSheetOrderMetrics& lBaseline = FContext->BaselineMetrics;
  double lPlaced = 0;
  double lUsed = 0;
  if (aMetrics.Valid) {
    // The metrics are cumulative and start from the baseline, so the baseline is taken off to
    // leave what this run has added.
    lPlaced = std::max<double>(static_cast<double>(aMetrics.PiecesArea - lBaseline.PiecesArea), 0);
    lUsed = static_cast<double>(aMetrics.UsableArea - lBaseline.UsableArea);
  }
  double lUsage;
  if (aAcceptedCount > 0 && lUsed > 0)
    lUsage = lPlaced / lUsed;
  else
    lUsage = FContext->Search.TargetUsagePercent > 0 ? FContext->Search.TargetUsagePercent / 100.0 : 1.0;
  // The lower bound keeps one very poorly filled sheet from driving the estimate towards the whole
  // list.
  lUsage = std::clamp(lUsage, 0.05, 1.0);

  const std::int32_t lMax = FContext->MaxAcceptedStockCount;
  // 0 stands for no limit. With a limit, at least one stock is still assumed, even when the
  // accepted count has reached it.
  const std::int32_t lCap = (lMax <= 0 || lMax == cKvMaxInteger) ? 0 : std::max(lMax - aAcceptedCount, 1);
  const double lRemaining = RemainingDemandArea() - lPlaced;
  std::int32_t lNeeded = 1;
  if (lRemaining > 0) {
    const std::size_t lLimit = lCap > 0 ? std::min<std::size_t>(lCap, aAreas.size()) : aAreas.size();
    double lSum = 0;
    lNeeded = 0;
    for (std::size_t lIndex = 0; lIndex < lLimit; ++lIndex) {
      lSum += static_cast<double>(aAreas[lIndex]) * lUsage;
      ++lNeeded;
      if (lSum >= lRemaining) break;
    }
    lNeeded = std::max(lNeeded, 1);
  }
  const double lCount = static_cast<double>(aAreas.size());
  double lPerItem = aAcceptedCount > 0 ? static_cast<double>(aAttemptsDone) / aAcceptedCount : 1.0;
  // The upper bound is at least 1 because an empty list has already returned; otherwise the bounds
  // of clamp would be reversed.
  lPerItem = std::clamp(lPerItem, 1.0, lCount);
  // The small deduction undoes rounding noise before the result is rounded up.
  const double lAttempts = lNeeded * lPerItem - cEpsilon;
  lResult.NeededItems = lNeeded;
  lResult.AttemptsPerItem = lPerItem;
  if (lAttempts >= lCount)
    lResult.Attempts = static_cast<std::int32_t>(std::min<std::size_t>(aAreas.size(), cKvMaxInteger));
  else if (lAttempts < 1)
    lResult.Attempts = 1;
  else
    lResult.Attempts = static_cast<std::int32_t>(std::ceil(lAttempts));
  return lResult;
}

// ---- Comparers and sorts ----

int SheetCompareFromLarge(const TKvSheetOccurrence& aLeft, const TKvSheetOccurrence& aRight) {
  // A negative result puts aLeft first. The longer side decides, then the field, then stack-cut
  // standard sheets go ahead with the larger stack first, and last comes the higher priority. A
  // result of 0 leaves the input order to the stable sort.
  if (const int lSide = Sign(LongerSide(aRight) - LongerSide(aLeft))) return lSide;
  if (const int lField = Sign(aRight.Field - aLeft.Field)) return lField;
  const bool lLeftStack = StackCutStandard(aLeft);
  const bool lRightStack = StackCutStandard(aRight);
  if (lLeftStack != lRightStack) return lLeftStack ? -1 : 1;
  if (lLeftStack)
    if (const int lStack = Sign(static_cast<std::int64_t>(aRight.StackSize) - aLeft.StackSize)) return lStack;
  return Sign(static_cast<std::int64_t>(aRight.Priority) - aLeft.Priority);
}

// Reverses the side, field and stack tests of SheetCompareFromLarge, but the higher priority still
// goes first. Calling that function with swapped arguments would therefore not give the same
// order.
int SheetCompareFromSmall(const TKvSheetOccurrence& aLeft, const TKvSheetOccurrence& aRight) {
  if (const int lSide = Sign(LongerSide(aLeft) - LongerSide(aRight))) return lSide;
  if (const int lField = Sign(aLeft.Field - aRight.Field)) return lField;
  const bool lLeftStack = StackCutStandard(aLeft);
  const bool lRightStack = StackCutStandard(aRight);
  if (lLeftStack != lRightStack) return lLeftStack ? 1 : -1;
  if (lLeftStack)
    if (const int lStack = Sign(static_cast<std::int64_t>(aLeft.StackSize) - aRight.StackSize)) return lStack;
  return Sign(static_cast<std::int64_t>(aRight.Priority) - aLeft.Priority);
}

// Makes later shuffles repeatable for the whole process. Strategies on several threads draw from
// the same sequence, so equal results also need the same order of calls.
void SetSheetOrderRandomSeed(std::uint64_t aSeed) {
  std::lock_guard lGuard(RandomLock());
  RandomGenerator().seed(aSeed);
}

// Deals the occurrences of each sheet into those within its quantity and those beyond it, keeping
// the input order. With a quantity of 2 and three occurrences, the first two become normal and the
// third extra; a quantity of 0 makes them all extra. The outputs are cleared first, so aSheets
// must not view either of them.
void TKvSequentialSheetOrderStrategy::SplitSheetList(std::span<const TKvSheetOccurrence> aSheets,
                                                     std::vector<TKvSheetOccurrence>& aNormal,
                                                     std::vector<TKvSheetOccurrence>& aExtra) {
  aNormal.clear();
  aExtra.clear();
  std::unordered_map<std::int64_t, std::int32_t> lLeft;
  // try_emplace keeps the first entry, so the quantity on a sheet's first occurrence decides and
  // differing later ones are ignored.
  for (const TKvSheetOccurrence& lSheet : aSheets) lLeft.try_emplace(lSheet.SheetId, lSheet.Quantity);
  for (const TKvSheetOccurrence& lSheet : aSheets) {
    std::int32_t& lCount = lLeft[lSheet.SheetId];
    if (lCount > 0) {
      --lCount;
      aNormal.push_back(lSheet);
    } else {
      aExtra.push_back(lSheet);
    }
  }
}

namespace {

void SortPart(std::vector<TKvSheetOccurrence>& aSheets,
              int (*aCompare)(const TKvSheetOccurrence&, const TKvSheetOccurrence&)) {
  std::stable_sort(
      aSheets.begin(), aSheets.end(),
      [aCompare](const TKvSheetOccurrence& aL, const TKvSheetOccurrence& aR) { return aCompare(aL, aR) < 0; });
}

// Puts the sheets beyond their quantity behind all the normal ones, whatever order either part is
// in. aNormal is moved from and must not be read afterwards.
void JoinParts(std::vector<TKvSheetOccurrence>& aSheets, std::vector<TKvSheetOccurrence>& aNormal,
               std::vector<TKvSheetOccurrence>& aExtra) {
  aSheets = std::move(aNormal);
  aSheets.insert(aSheets.end(), aExtra.begin(), aExtra.end());
}

// Length of the leading run whose sides are both at most aLimit.
std::size_t SmallRun(const std::vector<TKvSheetOccurrence>& aSheets, std::int64_t aLimit) {
  // Counting may stop at the first larger sheet because the list is sorted by its longer side, so
  // no small one can follow.
  std::size_t lRun = 0;
  while (lRun < aSheets.size() && aSheets[lRun].Length <= aLimit && aSheets[lRun].Width <= aLimit) ++lRun;
  return lRun;
}

}  // namespace

void TKvSequentialSheetOrderStrategy::SortSheetsFromLarge(std::vector<TKvSheetOccurrence>& aSheets) {
  std::vector<TKvSheetOccurrence> lNormal, lExtra;
  SplitSheetList(aSheets, lNormal, lExtra);
  SortPart(lNormal, SheetCompareFromLarge);
  SortPart(lExtra, SheetCompareFromLarge);
  JoinParts(aSheets, lNormal, lExtra);
}

// Sorts both parts from small to large and, on request, shuffles the small sheets at the front.
// The result says whether there were at least two of them to shuffle, so a caller can tell if
// another try could give a different order. With a longest side of 3000 the limit is 1000: sheets
// of 800 and 900 trade places at random, while one of 1200 stays where it is.
bool TKvSequentialSheetOrderStrategy::SortSheetsFromSmall(std::vector<TKvSheetOccurrence>& aSheets,
                                                          bool aSmallSheetTriesOn) {
  std::vector<TKvSheetOccurrence> lNormal, lExtra;
  SplitSheetList(aSheets, lNormal, lExtra);
  SortPart(lNormal, SheetCompareFromSmall);
  SortPart(lExtra, SheetCompareFromSmall);
  bool lResult = true;
  if (aSmallSheetTriesOn) {
    std::int64_t lLongest = 0;
    // The longest side is taken over both parts, so that normal and extra sheets are measured
    // against the same limit.
    for (const auto* lPart : {&lNormal, &lExtra})
      for (const TKvSheetOccurrence& lSheet : *lPart) lLongest = std::max(lLongest, LongerSide(lSheet));
    const std::int64_t lThird = lLongest / 3;
    std::size_t lRun = SmallRun(lNormal, lThird);
    Shuffle(lNormal.begin(), lNormal.begin() + static_cast<std::ptrdiff_t>(lRun));
    // The extra sheets are shuffled when the normal part has no more than one small sheet and so
    // offers no variation. lRun then describes the extra part, and the result follows from it.
    if (lRun <= 1) {
      lRun = SmallRun(lExtra, lThird);
      Shuffle(lExtra.begin(), lExtra.begin() + static_cast<std::ptrdiff_t>(lRun));
    }
    lResult = lRun > 1;
  }
  JoinParts(aSheets, lNormal, lExtra);
  return lResult;
}

void TKvSequentialSheetOrderStrategy::SortSheetsRandom(std::vector<TKvSheetOccurrence>& aSheets) {
  std::vector<TKvSheetOccurrence> lNormal, lExtra;
  SplitSheetList(aSheets, lNormal, lExtra);
  Shuffle(lNormal.begin(), lNormal.end());
  Shuffle(lExtra.begin(), lExtra.end());
  JoinParts(aSheets, lNormal, lExtra);
}

// Applies the chosen order in place. A custom order and soAllPermutations leave the list as it
// came. The result is false when small-sheet tries were asked for and fewer than two small sheets
// were found in the part last looked at.
bool TKvSequentialSheetOrderStrategy::SortSheets(std::vector<TKvSheetOccurrence>& aSheets, TSheetOrder aOrder,
                                                 bool aSmallSheetTriesOn) {
  switch (aOrder) {
    case soFromLarge: SortSheetsFromLarge(aSheets); return true;
    case soFromSmall: return SortSheetsFromSmall(aSheets, aSmallSheetTriesOn);
    case soRandom: SortSheetsRandom(aSheets); return true;
    case soCustom:
    case soAllPermutations: return true;
  }
  throw EArgumentException("Unknown sheet order");
}

// ---- Sequential strategy ----

void TKvSequentialSheetOrderStrategy::PrepareMaterial() {
  FOrder = FContext->Stock;
  SortSheets(FOrder, FContext->SheetOrder, FContext->SmallSheetTriesOn);
  FPosition = 0;
  FAttemptId = 0;
  FNeedBegin = true;
  FNeedPublish = false;
  FWaitingForResult = false;
  // With optional demand alone no stock is tried: the caller gets the begin action and then the
  // finish.
  FStopTrajectory = FContext->OptionalMode() && FContext->MandatoryDemandCount() == 0;
  // Starts from the baseline, so that an estimate made before the first result sees no progress.
  FLastMetrics = FContext->BaselineMetrics;
  FNoCopyTokens.clear();
}

// Gives out one action per call, in a fixed order of checks: a pending publish, the start of the
// trajectory, the next stock, then the finish. Publishing comes first, so an accepted stock is
// announced before the next one is started. After the finish action the method returns false.
bool TKvSequentialSheetOrderStrategy::NextAction(TKvSheetOrderAction& aAction) {
  aAction.Clear();
  if (FCompleted) return false;
  // After an abort the checks below are passed over, a pending publish included, and the next
  // action is the finish.
  if (!FAborted) {
    if (FWaitingForResult) throw EInvalidOpException("CompleteAttempt must follow soaOptimizeStock");
    if (FNeedPublish) {
      FNeedPublish = false;
      aAction.Kind = soaPublishIncumbent;
      aAction.TrajectoryId = 1;
      aAction.PublishKind = sopkSequentialSheet;
      aAction.Metrics = FLastMetrics;
      return true;
    }
    if (FNeedBegin) {
      FNeedBegin = false;
      aAction.Kind = soaBeginTrajectory;
      aAction.TrajectoryId = 1;
      aAction.Purpose = sopNormal;
      // The single trajectory continues from the material's present state; the search strategy, in
      // contrast, asks for a reset before each of its trajectories.
      aAction.ResetToMaterialBaseline = false;
      return true;
    }
    if (!FStopTrajectory && FPosition < static_cast<std::int32_t>(FOrder.size())) {
      ++FAttemptId;
      const TKvSheetOccurrence& lStock = FOrder[FPosition];
      aAction.Kind = soaOptimizeStock;
      aAction.TrajectoryId = 1;
      aAction.AttemptId = FAttemptId;
      aAction.Stock = lStock;
      aAction.Purpose = sopNormal;
      aAction.CapturePolicy = scpNormal;
      aAction.Speculative = false;
      // A stock that was put back through RequeueOccurrence must be optimized anew, so copying an
      // identical result is barred for its token.
      aAction.AllowIdenticalCopy =
          std::find(FNoCopyTokens.begin(), FNoCopyTokens.end(), lStock.OccurrenceToken) == FNoCopyTokens.end();
      aAction.InvokeCompletionCallback = true;
      // Blocks further actions and changes to the stock list until CompleteAttempt has been
      // called.
      FWaitingForResult = true;
      return true;
    }
  }
  FCompleted = true;
  aAction.Kind = soaFinishMaterial;
  return true;
}

// Moves past the stock whatever the outcome, so a refused sheet is not tried a second time unless
// it is requeued. The trajectory stops when no pieces are left or, in optional mode, when no
// mandatory ones are.
void TKvSequentialSheetOrderStrategy::CompleteAttempt(const TKvSheetOrderAttemptResult& aResult) {
  if (!FWaitingForResult) throw EInvalidOpException("No sheet-order attempt is in flight");
  FWaitingForResult = false;
  ++FPosition;
  // Invalid metrics leave the last valid ones in place, which the publish action and the estimate
  // go on using.
  if (aResult.CumulativeMetrics.Valid) FLastMetrics = aResult.CumulativeMetrics;
  if (aResult.Status == satsAccepted) FNeedPublish = true;
  if (aResult.RemainingTotalCount < 1 || (FContext->OptionalMode() && aResult.RemainingMandatoryCount < 1))
    FStopTrajectory = true;
  if (aResult.Status == satsCancelled || aResult.Status == satsTaskLimitReached) AbortInFlight();
}

float TKvSequentialSheetOrderStrategy::Progress(float aCurrentAttemptProgress) {
  if (FCompleted) return 1;
  if (FOrder.empty()) return 0;
  // NaN counts as no progress of the attempt.
  const float lAttempt = aCurrentAttemptProgress > 0 ? std::min(aCurrentAttemptProgress, 1.0f) : 0.0f;
  // The share of the list that is done, with the running attempt as a fraction: two of four sheets
  // tried and the third half done give (2 + 0.5) / 4 = 0.625.
  return std::min((FPosition + lAttempt) / static_cast<float>(FOrder.size()), 1.0f);
}

std::int32_t TKvSequentialSheetOrderStrategy::EstimateRemainingAttempts() {
  if (FCompleted || FPosition >= static_cast<std::int32_t>(FOrder.size())) return 1;
  std::vector<std::int64_t> lAreas;
  for (std::size_t lIndex = FPosition; lIndex < FOrder.size(); ++lIndex)
    lAreas.push_back(EffectiveUsableArea(FOrder[lIndex]));
  std::int32_t lAccepted = 0;
  // Accepted stocks are found from the growth of the stock count over the baseline, while
  // FPosition counts the attempts whether accepted or not.
  if (FLastMetrics.Valid) lAccepted = std::max(FLastMetrics.StockCount - FContext->BaselineMetrics.StockCount, 0);
  return EstimateAttempts(lAreas, FLastMetrics, lAccepted, FPosition).Attempts;
}

// Replaces the stock still to be tried. The list is built and sorted aside first, so aRemaining
// may be a view into FOrder, and an unknown order throws before anything has changed. A trajectory
// that has already stopped stays stopped, and barred copy tokens stay barred.
void TKvSequentialSheetOrderStrategy::ReplaceRemainingStock(std::span<const TKvSheetOccurrence> aRemaining,
                                                            TSheetOrder aOrder, bool aSmallSheetTriesOn) {
  if (FWaitingForResult) throw EInvalidOpException("Cannot replace stock while an attempt is in flight");
  std::vector<TKvSheetOccurrence> lOrder(aRemaining.begin(), aRemaining.end());
  SortSheets(lOrder, aOrder, aSmallSheetTriesOn);
  FOrder = std::move(lOrder);
  // The tried sheets are no longer in the list, so the count starts anew and Progress can fall
  // back.
  FPosition = 0;
}

// Takes stock used elsewhere out of the part not yet tried. Tokens that are not found there are
// ignored. Erasing at or behind FPosition leaves the position pointing at the next sheet to try.
void TKvSequentialSheetOrderStrategy::ConsumeOccurrenceTokens(std::span<const std::int64_t> aTokens) {
  if (FWaitingForResult) throw EInvalidOpException("Cannot consume stock while an attempt is in flight");
  for (const std::int64_t lToken : aTokens) {
    const auto lAt = std::find_if(FOrder.begin() + std::min<std::size_t>(FPosition, FOrder.size()), FOrder.end(),
                                  [lToken](const TKvSheetOccurrence& aO) { return aO.OccurrenceToken == lToken; });
    if (lAt != FOrder.end()) FOrder.erase(lAt);
  }
}

// Queues a sheet again at the end and bars copying for it, even if it was still waiting. This has
// an effect until NextAction has given out the finish; after that it returns false regardless of
// the list.
void TKvSequentialSheetOrderStrategy::RequeueOccurrence(const TKvSheetOccurrence& aOccurrence) {
  if (FWaitingForResult) throw EInvalidOpException("Cannot requeue stock while an attempt is in flight");
  const std::int64_t lToken = aOccurrence.OccurrenceToken;
  if (std::find(FNoCopyTokens.begin(), FNoCopyTokens.end(), lToken) == FNoCopyTokens.end())
    FNoCopyTokens.push_back(lToken);
  const bool lQueued = std::any_of(FOrder.begin() + std::min<std::size_t>(FPosition, FOrder.size()), FOrder.end(),
                                   [lToken](const TKvSheetOccurrence& aO) { return aO.OccurrenceToken == lToken; });
  // The check keeps one token from standing twice in the part not yet tried.
  if (!lQueued) FOrder.push_back(aOccurrence);
}

// ---- Factory ----

namespace {

using TStrategyFactory = std::unique_ptr<TKvSheetOrderStrategy> (*)();

// Gives the constructors of the strategies one signature, so that they fit into the registry as
// plain function pointers.
template <typename T>
std::unique_ptr<TKvSheetOrderStrategy> MakeStrategy() {
  return std::make_unique<T>();
}

// Indexed by TSheetOrder.
const std::array<TStrategyFactory, EnumCount<TSheetOrder>()>& StrategyRegistry() {
  static const std::array<TStrategyFactory, EnumCount<TSheetOrder>()> lRegistry = [] {
    // The value initialisation leaves null where no strategy is entered, and
    // CreateSheetOrderStrategy tests for that before calling.
    std::array<TStrategyFactory, EnumCount<TSheetOrder>()> lResult{};
    lResult[soFromLarge] = &MakeStrategy<TKvSequentialSheetOrderStrategy>;
    lResult[soFromSmall] = &MakeStrategy<TKvSequentialSheetOrderStrategy>;
    lResult[soRandom] = &MakeStrategy<TKvSequentialSheetOrderStrategy>;
    lResult[soCustom] = &MakeStrategy<TKvSequentialSheetOrderStrategy>;
    lResult[soAllPermutations] = &MakeStrategy<TKvSearchSheetOrderStrategy>;
    return lResult;
  }();
  return lRegistry;
}

}  // namespace

// Creates the strategy for the requested order and starts the material on it, so the caller goes
// straight on to NextAction and must not expect to call BeginMaterial first.
std::unique_ptr<TKvSheetOrderStrategy> CreateSheetOrderStrategy(const TKvSheetOrderContext* aContext) {
  if (!aContext) throw EArgumentNilException("aContext");
  const auto& lRegistry = StrategyRegistry();
  const std::size_t lOrder = aContext->SheetOrder;
  if (lOrder >= lRegistry.size() || !lRegistry[lOrder])
    throw EInvalidOpException("No sheet-order strategy is registered");
  const bool lSearch = aContext->SheetOrder == soAllPermutations;
  // The sequential strategy is forced for stock with groups or a given order and for stack
  // cutting, and also for a search with at most one stock, where there is nothing to permute.
  const bool lFallBack =
      (lSearch && aContext->Stock.size() <= 1) || aContext->HasGroupOrOrder || aContext->HasStackCutting;
  std::unique_ptr<TKvSheetOrderStrategy> lStrategy =
      lFallBack ? MakeStrategy<TKvSequentialSheetOrderStrategy>() : lRegistry[lOrder]();
  if (lFallBack && lSearch) {
    // The sequential strategy leaves the list unsorted for soAllPermutations, so a copy of the
    // context asks for large sheets first. The caller's context keeps its own order.
    auto lCopy = TKvSheetOrderContext::Copy(*aContext);
    lCopy->SheetOrder = soFromLarge;
    lStrategy->BeginMaterial(lCopy.get());
  } else {
    lStrategy->BeginMaterial(aContext);
  }
  return lStrategy;
}

// ---- Time budgets ----

std::int32_t SingleCutAttemptCap(std::int32_t aPlannedAttempts, std::int32_t aCapS, double aAvailableS) {
  if (aCapS <= 0) throw EArgumentOutOfRangeException("The single-cutting time cap must be at least one second");
  // Caps of 1 and 2 are returned unchanged, as the floor of 2 seconds used below would otherwise
  // exceed a cap of 1.
  if (aCapS <= 2) return aCapS;
  // The negated comparison also catches NaN. With no usable time left, an attempt still gets 2
  // seconds.
  if (!(aAvailableS > 0) || !std::isfinite(aAvailableS)) return 2;
  // Shares the time evenly. With 100 seconds, 8 attempts and a cap of 30, an attempt gets 12
  // seconds after cutting 12.5; with 2 attempts the share of 50 exceeds the cap, and 30 is
  // returned.
  const double lSeconds = aAvailableS / std::max(aPlannedAttempts, 1);
  if (lSeconds >= aCapS) return aCapS;
  return std::max(static_cast<std::int32_t>(lSeconds), 2);
}

// Shares the time in proportion to expected durations and returns the share of the first one. It
// looks for a common factor at which all durations, each held between 2 seconds and the cap, add
// up by weight to the time available. For durations 10 and 30 with weights 1, a cap of 60 and 60
// seconds, the factor is 1.5 and the result 15.
std::int32_t SingleCutAttemptCap(std::span<const double> aWeights, std::span<const double> aDurations,
                                 std::int32_t aCapS, double aAvailableS) {
  if (aCapS <= 0) throw EArgumentOutOfRangeException("The single-cutting time cap must be at least one second");
  if (aCapS <= 2) return aCapS;
  if (!(aAvailableS > 0) || !std::isfinite(aAvailableS)) return 2;
  if (aDurations.empty()) return SingleCutAttemptCap(1, aCapS, aAvailableS);
  // Durations without a matching weight count once. A weight that is not finite or not positive
  // becomes 0 and claims no time.
  std::vector<double> lWeights(aDurations.size(), 1.0);
  for (std::size_t lIndex = 0; lIndex < lWeights.size() && lIndex < aWeights.size(); ++lIndex) {
    const double lWeight = aWeights[lIndex];
    lWeights[lIndex] = (std::isfinite(lWeight) && lWeight > 0) ? lWeight : 0.0;
  }
  double lTotalWeight = 0;
  double lSmallest = 0;
  for (std::size_t lIndex = 0; lIndex < aDurations.size(); ++lIndex) {
    lTotalWeight += lWeights[lIndex];
    const double lDuration = aDurations[lIndex];
    if (lDuration > 0 && (lSmallest <= 0 || lDuration < lSmallest)) lSmallest = lDuration;
  }
  // Even at the full cap everything fits, so nothing needs to be cut.
  if (lTotalWeight * aCapS <= aAvailableS) return aCapS;
  // Here even the floor of 2 seconds per attempt would use up the time, or there is no positive
  // first duration to scale. Past this line the smallest duration can serve as a divisor.
  if (aAvailableS <= 2 * lTotalWeight || !(aDurations[0] > 0) || !(lSmallest > 0)) return 2;
  const auto lTimeAt = [&](double aT, double aDuration) { return std::clamp(aT * aDuration, 2.0, double(aCapS)); };
  const auto lFits = [&](double aT) {
    // The sum does not fall as the factor rises, which is what makes halving the interval valid.
    double lSum = 0;
    for (std::size_t lIndex = 0; lIndex < aDurations.size(); ++lIndex)
      lSum += lWeights[lIndex] * lTimeAt(aT, aDurations[lIndex]);
    return lSum <= aAvailableS;
  };
  double lLow = 0;
  // At this factor the shortest positive duration reaches the cap, and the longer ones with it, so
  // a larger factor would change nothing.
  double lHigh = aCapS / lSmallest;
  for (int lStep = 0; lStep < 100; ++lStep) {
    const double lMid = (lLow + lHigh) / 2;
    if (lFits(lMid))
      lLow = lMid;
    else
      lHigh = lMid;
  }
  // lLow is the largest factor found to fit. The tolerance lifts a value such as 14.9999999 over
  // the whole number before the cast cuts it off.
  const auto lResult = static_cast<std::int32_t>(lTimeAt(lLow, aDurations[0]) + cEpsilon);
  return std::clamp(lResult, 2, aCapS);
}

// Works out how many seconds the next sheet may take so that the planned attempts fit into the
// tightest time window. A result of 0 means that no cap below aRequest.CapS is needed, or that the
// request has no cap or no window.
std::int32_t SheetTimeCap(const TKvSheetTimeCapRequest& aRequest) {
  if (aRequest.CapS <= 0 || aRequest.Windows.empty()) return 0;
  double lSeconds = std::numeric_limits<double>::infinity();
  for (const TKvSheetTimeWindow& lWindow : aRequest.Windows)
    lSeconds = std::min(lSeconds, lWindow.EndS - lWindow.ElapsedS);
  const std::int32_t lExtra = std::max(aRequest.ExtraAttempts, 0);
  const std::int32_t lPlanned = SaturatedAdd(std::max(aRequest.PlannedAttempts, 1), lExtra);
  const double lEfficiency =
      aRequest.DisregardEfficiency
          ? 1.0
          : (std::isfinite(aRequest.Efficiency) ? std::clamp(aRequest.Efficiency, 0.1, 1.0) : 1.0);
  // An efficiency of 0.5 says that attempts take about half of what they are given, so 60 seconds
  // can be handed out as 120. The lower bound of 0.1 limits this stretch to ten times.
  lSeconds /= lEfficiency;
  // If the window holds the extra and the reserved attempts at their full cap, no cut is made.
  if (aRequest.DisregardEfficiency && aRequest.ReserveCount > 0 &&
      lSeconds >= static_cast<double>(lExtra + aRequest.ReserveCount) * aRequest.CapS)
    return 0;
  std::int32_t lCap;
  if (!aRequest.Durations.empty()) {
    double lTotalWeight = 0;
    for (std::size_t lIndex = 0; lIndex < aRequest.Durations.size(); ++lIndex) {
      const double lWeight = lIndex < aRequest.Weights.size() ? aRequest.Weights[lIndex] : 1.0;
      lTotalWeight += (std::isfinite(lWeight) && lWeight > 0) ? lWeight : 0.0;
    }
    // The extra attempts have no durations, so their share is taken off beforehand with a weight
    // of 1 each. A total weight of 3 and one extra attempt leave three quarters of the time.
    if (lTotalWeight + lExtra > 0) lSeconds *= lTotalWeight / (lTotalWeight + lExtra);
    lCap = SingleCutAttemptCap(aRequest.Weights, aRequest.Durations, aRequest.CapS, lSeconds);
  } else {
    lCap = SingleCutAttemptCap(lPlanned, aRequest.CapS, lSeconds);
  }
  return lCap >= aRequest.CapS ? 0 : lCap;
}

// Moves the earlier value three tenths of the way towards the new average aX / aN. From 1, four
// attempts with a sum of 2 give 0.5 and a result of 1 + (0.5 - 1) * 0.3 = 0.85. An unusable
// earlier value is replaced by 1, and with no attempts it stays as it is.
double SmoothedEfficiency(std::int32_t aN, double aX, double aPrior) {
  double lPrior = aPrior;
  if (!std::isfinite(lPrior) || lPrior < 0.1 || lPrior > 1) lPrior = 1;
  if (aN > 0 && std::isfinite(aX)) lPrior += (std::clamp(aX / aN, 0.1, 1.0) - lPrior) * 0.3;
  return lPrior;
}

// aFrom and aTo are in days: half a day makes 43200 seconds. An aFrom of 0 counts as not set and
// gives false.
bool TimeWindowHolds(double aSeconds, double aFrom, double aTo) {
  return aSeconds > 0 && aFrom != 0 && aSeconds <= (aTo - aFrom) * 86400.0;
}

// Sums over the other materials how many stocks, taken in the given order and scaled by aUsage,
// are needed to cover each material's weight, with one attempt per stock. Areas 100, 100, 100 at
// full usage and a weight of 150 give 2. When the stock does not suffice, all of it counts. Weight
// must be in the same unit as the areas.
std::int32_t EstimateOtherMaterialAttempts(std::span<const TKvOtherMaterialWork> aMaterials, double aUsage) {
  const double lUsage = std::isfinite(aUsage) ? std::clamp(aUsage, 0.05, 1.0) : 1.0;
  std::int64_t lTotal = 0;
  for (const TKvOtherMaterialWork& lMaterial : aMaterials) {
    if (!(lMaterial.Weight > 0) || lMaterial.Areas.empty()) continue;
    double lSum = 0;
    std::int64_t lNeeded = 0;
    for (const std::int64_t lArea : lMaterial.Areas) {
      lSum += static_cast<double>(lArea) * lUsage;
      ++lNeeded;
      if (lSum >= lMaterial.Weight) break;
    }
    const double lAttempts = std::max<std::int64_t>(lNeeded, 1) - cEpsilon;
    const auto lCount = static_cast<std::int64_t>(lMaterial.Areas.size());
    lTotal += lAttempts >= lCount ? lCount : (lAttempts < 1 ? 1 : static_cast<std::int64_t>(std::ceil(lAttempts)));
    // Returning early keeps the result within 32 bits when it is narrowed below.
    if (lTotal >= cKvMaxInteger) return cKvMaxInteger;
  }
  return static_cast<std::int32_t>(lTotal);
}

// ---- Search strategy: stock orders ----

TKvSearchSheetOrderStrategy::~TKvSearchSheetOrderStrategy() {
  // Pending states are owned by their frames; the booked charge goes with them.
  for (TKvDfsFrame& lFrame : FDfsFrames) lFrame.PendingState.reset();
  FDfsStateChargeBytes = 0;
}

// Sorts positions in FContext->Stock, which is how the rest of this class refers to a stock.
// aCompare decides within a tier; ties go to the higher priority and then to the original index,
// so the same input gives the same order.
std::vector<std::int32_t> TKvSearchSheetOrderStrategy::SortedIndices(
    const std::function<int(std::int32_t, std::int32_t)>& aCompare) const {
  const auto& lStock = FContext->Stock;
  std::vector<std::int32_t> lIndices(lStock.size());
  for (std::size_t lIndex = 0; lIndex < lIndices.size(); ++lIndex) lIndices[lIndex] = static_cast<std::int32_t>(lIndex);
  const auto lTier = [this](std::int32_t aIndex) {
    return aIndex < static_cast<std::int32_t>(FStockTiers.size()) ? FStockTiers[aIndex] : 1;
  };
  std::stable_sort(lIndices.begin(), lIndices.end(), [&](std::int32_t aL, std::int32_t aR) {
    // The tier comes before aCompare, so occurrences beyond a sheet's quantity stand behind the
    // normal ones in all the orders built here.
    if (lTier(aL) != lTier(aR)) return lTier(aL) < lTier(aR);
    if (const int lOrder = aCompare(aL, aR)) return lOrder < 0;
    if (lStock[aL].Priority != lStock[aR].Priority) return lStock[aL].Priority > lStock[aR].Priority;
    return lStock[aL].OriginalIndex < lStock[aR].OriginalIndex;
  });
  return lIndices;
}

std::vector<std::int32_t> TKvSearchSheetOrderStrategy::SmallFirstOrder() const {
  const auto& lStock = FContext->Stock;
  return SortedIndices([&](std::int32_t aL, std::int32_t aR) {
    return Sign(EffectiveUsableArea(lStock[aL]) - EffectiveUsableArea(lStock[aR]));
  });
}

std::vector<std::int32_t> TKvSearchSheetOrderStrategy::LargeFirstOrder() const {
  const auto& lStock = FContext->Stock;
  return SortedIndices([&](std::int32_t aL, std::int32_t aR) {
    return Sign(EffectiveUsableArea(lStock[aR]) - EffectiveUsableArea(lStock[aL]));
  });
}

// Finds the strip width that carries the most demanded area. A piece that may turn is entered with
// its shorter side: 900 x 400 counts for width 400. On equal totals the width met first wins. The
// outputs are left untouched when the result is false.
bool TKvSearchSheetOrderStrategy::DominantWidth(std::int64_t& aWidth, std::int64_t& aArea) const {
  std::vector<std::pair<std::int64_t, double>> lTotals;
  for (const TKvSheetOrderDemand& lItem : FContext->Demand) {
    if (lItem.Count <= 0) continue;
    std::int64_t lWidth = lItem.Width;
    if (lItem.CanRotate && lItem.Length < lItem.Width) lWidth = lItem.Length;
    if (lWidth <= 0) continue;
    const double lArea = static_cast<double>(DemandItemArea(lItem)) * lItem.Count;
    auto lAt = std::find_if(lTotals.begin(), lTotals.end(), [lWidth](const auto& aE) { return aE.first == lWidth; });
    if (lAt == lTotals.end())
      lTotals.emplace_back(lWidth, lArea);
    else
      lAt->second += lArea;
  }
  if (lTotals.empty()) return false;
  std::size_t lBest = 0;
  for (std::size_t lIndex = 1; lIndex < lTotals.size(); ++lIndex)
    if (lTotals[lIndex].second > lTotals[lBest].second) lBest = lIndex;
  aWidth = lTotals[lBest].first;
  // A double of this size still fits into 64 bits; casting a larger one would be undefined.
  aArea = static_cast<std::int64_t>(std::min(lTotals[lBest].second, 9.2e18));
  return true;
}

// Puts the stock that is wide enough for the dominant width first, with the least excess in front,
// and the narrower stock after it from small to large. For a width of 600, stocks 650, 500, 600
// and 1200 of one tier become 600, 650, 1200, 500. Without usable demand it falls back to large
// sheets first.
std::vector<std::int32_t> TKvSearchSheetOrderStrategy::DominantWidthOrder() const {
  std::int64_t lWidth = 0;
  std::int64_t lArea = 0;
  if (!DominantWidth(lWidth, lArea)) return LargeFirstOrder();
  const auto& lStock = FContext->Stock;
  return SortedIndices([&](std::int32_t aL, std::int32_t aR) {
    const std::int64_t lWL = UsableWidth(lStock[aL]);
    const std::int64_t lWR = UsableWidth(lStock[aR]);
    const bool lWideL = lWL >= lWidth;
    const bool lWideR = lWR >= lWidth;
    if (lWideL != lWideR) return lWideL ? -1 : 1;
    if (lWideL) {
      if (const int lExcess = Sign((lWL - lWidth) - (lWR - lWidth))) return lExcess;
      return Sign(EffectiveUsableArea(lStock[aR]) - EffectiveUsableArea(lStock[aL]));
    }
    return Sign(EffectiveUsableArea(lStock[aL]) - EffectiveUsableArea(lStock[aR]));
  });
}

// Ranks stock by how much demanded area could go on it in relation to its own size. Demand of 600
// that fits both a sheet of 100 and one of 300 gives ratios 6 and 2, so the smaller sheet leads.
// The test looks at each piece alone and does not ask whether the pieces fit together.
std::vector<std::int32_t> TKvSearchSheetOrderStrategy::HighVolumeOrder() const {
  const auto& lStock = FContext->Stock;
  std::vector<double> lFit(lStock.size(), 0.0);
  for (std::size_t lIndex = 0; lIndex < lStock.size(); ++lIndex) {
    const std::int64_t lL = UsableLength(lStock[lIndex]);
    const std::int64_t lW = UsableWidth(lStock[lIndex]);
    for (const TKvSheetOrderDemand& lItem : FContext->Demand) {
      if (lItem.Count < 1) continue;
      const bool lFits =
          (lItem.Length <= lL && lItem.Width <= lW) || (lItem.CanRotate && lItem.Width <= lL && lItem.Length <= lW);
      if (lFits) lFit[lIndex] += static_cast<double>(DemandItemArea(lItem)) * lItem.Count;
    }
  }
  const auto lRatio = [&](std::int32_t aIndex) {
    const std::int64_t lArea = EffectiveUsableArea(lStock[aIndex]);
    // A stock without area gets ratio 0, which avoids the division and puts it towards the end of
    // its tier.
    return lArea == 0 ? 0.0 : lFit[aIndex] / static_cast<double>(lArea);
  };
  return SortedIndices([&](std::int32_t aL, std::int32_t aR) {
    const double lRL = lRatio(aL);
    const double lRR = lRatio(aR);
    if (DiffersF(lRL, lRR)) return lRL > lRR ? -1 : 1;
    if (lFit[aL] != lFit[aR]) return lFit[aL] > lFit[aR] ? -1 : 1;
    return Sign(EffectiveUsableArea(lStock[aL]) - EffectiveUsableArea(lStock[aR]));
  });
}

// Builds a full order from a fixed beginning and fills it up in the sequence of aOrder. Repeated
// and out-of-range indices are dropped, so no stock appears twice. Prefix {3} with order {0, 1, 2,
// 3} gives 3, 0, 1, 2.
std::vector<std::int32_t> TKvSearchSheetOrderStrategy::CompletePrefix(std::span<const std::int32_t> aPrefix,
                                                                      std::span<const std::int32_t> aOrder) const {
  const std::int32_t lCount = static_cast<std::int32_t>(FContext->Stock.size());
  std::vector<bool> lUsed(lCount, false);
  std::vector<std::int32_t> lResult;
  for (const std::int32_t lIndex : aPrefix)
    if (lIndex >= 0 && lIndex < lCount && !lUsed[lIndex]) {
      lUsed[lIndex] = true;
      lResult.push_back(lIndex);
    }
  for (const std::int32_t lIndex : aOrder)
    if (lIndex >= 0 && lIndex < lCount && !lUsed[lIndex]) {
      lUsed[lIndex] = true;
      lResult.push_back(lIndex);
    }
  return lResult;
}

// Tells whether orders are also run under scpRejectSparseLarge. That needs at least two stocks,
// room for more than one accepted stock and a quantity within the limit. Above the medium quantity
// it also takes a huge stock, the kind the stricter policy can keep from being opened for a few
// pieces. The answer depends on the context alone and so holds for the whole material.
bool TKvSearchSheetOrderStrategy::UsageVariantActive() const {
  const std::int32_t lTotal = FContext->TotalDemandCount();
  const TKvSheetOrderSearchOptions& lOptions = FContext->Search;
  if (FContext->MaxAcceptedStockCount <= 1 || FContext->Stock.size() < 2 || lTotal < 1 ||
      lTotal > lOptions.MaximumUsageVariantQty)
    return false;
  if (lTotal <= lOptions.MediumQuantityLimit) return true;
  return std::any_of(FContext->Stock.begin(), FContext->Stock.end(), [&](const TKvSheetOccurrence& aStock) {
    return EffectiveUsableArea(aStock) >= lOptions.HugeStockArea;
  });
}

// ---- Search strategy: the order queue ----

std::string TKvSearchSheetOrderStrategy::OrderKey(std::span<const std::int32_t> aIndices,
                                                  TSheetOptimizationPurpose aPurpose,
                                                  TKvSheetCapturePolicy aPolicy) const {
  // The key is built from what a sheet is and not from its index, so exchanging two equal
  // occurrences of one sheet gives the same key and the order is not run twice. Purpose and policy
  // lead the key, because the same sequence may be run once for each of them.
  const auto& lStock = FContext->Stock;
  std::string lKey = fmt::format("{}:{}:", static_cast<int>(aPurpose), static_cast<int>(aPolicy));
  for (const std::int32_t lIndex : aIndices) {
    if (lIndex < 0 || lIndex >= static_cast<std::int32_t>(lStock.size())) continue;
    const TKvSheetOccurrence& lItem = lStock[lIndex];
    const std::int32_t lTier = lIndex < static_cast<std::int32_t>(FStockTiers.size()) ? FStockTiers[lIndex] : 1;
    fmt::format_to(std::back_inserter(lKey), "{}.{}.{}.{}x{}.{},", lItem.SheetId, lTier, lItem.Priority, lItem.Length,
                   lItem.Width, lItem.Field);
  }
  return lKey;
}

// The budget counts the orders in the queue, those already run included. A budget of 0 or less
// means no limit.
bool TKvSearchSheetOrderStrategy::QueueBudgetReached() const {
  const std::int32_t lBudget = FContext->Search.OrderEvalBudget;
  return lBudget > 0 && static_cast<std::int32_t>(FOrders.size()) >= lBudget;
}

// Queues one order and reports whether it was taken. It refuses an empty order, a full queue, a
// used-up budget unless aForced is set, and a sequence already seen.
bool TKvSearchSheetOrderStrategy::AddOrder(std::span<const std::int32_t> aIndices, TSheetOptimizationPurpose aPurpose,
                                           bool aForced, TKvSheetCapturePolicy aPolicy) {
  if (aIndices.empty() || FOrders.size() >= static_cast<std::size_t>(cMaxQueuedOrders)) return false;
  if (!aForced && QueueBudgetReached()) return false;
  std::string lKey = OrderKey(aIndices, aPurpose, aPolicy);
  // The key is entered after the limits have been tested, so an order refused for lack of budget
  // is not remembered as seen and can be added later.
  if (!FSeenOrders.insert(std::move(lKey)).second) return false;
  auto lOrder = std::make_unique<TKvStockOrder>();
  // The same counter numbers the depth-first trajectories, so an id names one trajectory across
  // both parts of the search.
  lOrder->Id = ++FNextTrajectoryId;
  lOrder->StockIndices.assign(aIndices.begin(), aIndices.end());
  lOrder->Purpose = aPurpose;
  lOrder->CapturePolicy = aPolicy;
  FOrders.push_back(std::move(lOrder));
  return true;
}

bool TKvSearchSheetOrderStrategy::AddOrderWithVariant(std::span<const std::int32_t> aIndices, bool aForced) {
  bool lAdded = AddOrder(aIndices, sopNormal, aForced, scpNormal);
  // The call stands left of the || so that it runs even if the first order was added; turned
  // round, the second policy would be skipped.
  if (UsageVariantActive()) lAdded = AddOrder(aIndices, sopNormal, aForced, scpRejectSparseLarge) || lAdded;
  return lAdded;
}

// Queues the orders that begin with one prefix and differ in how the rest is sorted. At a high
// quantity and without a prefix the dominant-width order leads; otherwise small sheets come first,
// which matters because a budget may cut the later ones off.
void TKvSearchSheetOrderStrategy::AddPrefixOrders(const std::vector<std::int32_t>& aPrefix,
                                                  const std::vector<std::int32_t>& aSmallFirst,
                                                  const std::vector<std::int32_t>& aDominant,
                                                  const std::vector<std::int32_t>& aLargeFirst,
                                                  const std::vector<std::int32_t>& aHighVolume) {
  const bool lHighVolume = FContext->TotalDemandCount() >= FContext->Search.HighVolumeQuantity;
  const std::size_t lBefore = FOrders.size();
  const auto lSmall = CompletePrefix(aPrefix, aSmallFirst);
  const auto lDominant = CompletePrefix(aPrefix, aDominant);
  bool lFirstAdded;
  if (lHighVolume && aPrefix.empty()) {
    lFirstAdded = AddOrderWithVariant(lDominant, false);
    AddOrderWithVariant(lSmall, false);
  } else {
    lFirstAdded = AddOrderWithVariant(lSmall, false);
    AddOrderWithVariant(lDominant, false);
  }
  bool lMeasured = false;
  if (aPrefix.size() > 1 && lFirstAdded) {
    // For prefixes of two or more the large-first order is not queued outright. The order now at
    // the back is marked to measure its plain waste, and FinishTrajectory adds the large-first
    // order if that waste is too high.
    FOrders.back()->MeasureConditionalFallback = true;
    lMeasured = true;
  }
  if (lHighVolume) AddOrderWithVariant(CompletePrefix(aPrefix, aHighVolume), false);
  const auto lLarge = CompletePrefix(aPrefix, aLargeFirst);
  if (aPrefix.size() <= 1) {
    AddOrderWithVariant(lLarge, false);
  } else if (lMeasured && FOrders.size() > lBefore) {
    // The back of the queue is the measuring order or one behind it, so the measurement is there
    // by the time this flag is acted on.
    FOrders.back()->EmitConditionalFallback = true;
    FOrders.back()->ConditionalLargeOrder = lLarge;
  }
}

// Visits the prefixes depth first and queues the orders of a prefix before going deeper. aPrefix
// is one shared vector that is extended and cut back around each call, so it returns to the caller
// unchanged.
void TKvSearchSheetOrderStrategy::WalkPrefixes(std::vector<std::int32_t>& aPrefix,
                                               const std::vector<std::int32_t>& aSmallFirst,
                                               const std::vector<std::int32_t>& aDominant,
                                               const std::vector<std::int32_t>& aLargeFirst,
                                               const std::vector<std::int32_t>& aHighVolume) {
  AddPrefixOrders(aPrefix, aSmallFirst, aDominant, aLargeFirst, aHighVolume);
  if (static_cast<std::int32_t>(aPrefix.size()) >= FContext->Search.MaxDepth || QueueBudgetReached()) return;
  std::vector<std::int32_t> lUntaken;
  for (const std::int32_t lIndex : aSmallFirst)
    if (std::find(aPrefix.begin(), aPrefix.end(), lIndex) == aPrefix.end()) lUntaken.push_back(lIndex);
  if (lUntaken.empty()) return;
  const std::size_t lBranch = std::max<std::int32_t>(FContext->Search.BranchLimit, 1);
  std::vector<std::int32_t> lCandidates(lUntaken.begin(), lUntaken.begin() + std::min(lBranch, lUntaken.size()));
  // Besides the first lBranch untaken stocks, the last one is tried too, so the other end of the
  // order is also represented. With 4, 1, 3, 0 untaken and a branch limit of 2, the candidates are
  // 4, 1 and 0.
  if (std::find(lCandidates.begin(), lCandidates.end(), lUntaken.back()) == lCandidates.end())
    lCandidates.push_back(lUntaken.back());
  for (const std::int32_t lCandidate : lCandidates) {
    if (QueueBudgetReached()) return;
    aPrefix.push_back(lCandidate);
    WalkPrefixes(aPrefix, aSmallFirst, aDominant, aLargeFirst, aHighVolume);
    aPrefix.pop_back();
  }
}

// Fills the queue with the systematic orders. It may run a second time after the depth-first
// search; FSeenOrders then keeps orders that are still known from being queued again.
void TKvSearchSheetOrderStrategy::BuildInitialOrders() {
  if (FContext->MaxAcceptedStockCount == 1) {
    std::unordered_set<std::int64_t> lSeen;
    for (std::size_t lIndex = 0; lIndex < FContext->Stock.size(); ++lIndex)
      if (lSeen.insert(FContext->Stock[lIndex].SheetId).second) {
        const std::int32_t lOne = static_cast<std::int32_t>(lIndex);
        // When a single stock may be accepted, an order is one sheet. Each distinct sheet gets its
        // own order, forced so that the evaluation budget cannot leave one out.
        AddOrder(std::span<const std::int32_t>(&lOne, 1), sopNormal, true, scpNormal);
      }
  } else {
    const auto lSmall = SmallFirstOrder();
    const auto lDominant = DominantWidthOrder();
    const auto lLarge = LargeFirstOrder();
    const auto lHighVolume = FContext->TotalDemandCount() >= FContext->Search.HighVolumeQuantity
                                 ? HighVolumeOrder()
                                 : std::vector<std::int32_t>();
    std::vector<std::int32_t> lPrefix;
    WalkPrefixes(lPrefix, lSmall, lDominant, lLarge, lHighVolume);
  }
  FInitialOrderCount = static_cast<std::int32_t>(FOrders.size());
}

// Slips an order in directly behind the running one, once per active policy. If the queue is full,
// an order from its end makes room.
void TKvSearchSheetOrderStrategy::InsertConditionalOrder(const std::vector<std::int32_t>& aOrder) {
  const std::int32_t lBudget = FContext->Search.OrderEvalBudget;
  std::vector<TKvSheetCapturePolicy> lPolicies{scpNormal};
  if (UsageVariantActive()) lPolicies.push_back(scpRejectSparseLarge);
  std::int32_t lInserted = 0;
  for (const TKvSheetCapturePolicy lPolicy : lPolicies) {
    // Positions up to FOrderIndex are used up. With a budget of 10 and the running order at index
    // 7, two evaluations are left, so at most two orders go in.
    if (lBudget > 0 && lInserted >= lBudget - (FOrderIndex + 1)) break;
    std::string lKey = OrderKey(aOrder, sopNormal, lPolicy);
    if (FSeenOrders.count(lKey)) continue;
    const bool lFull = QueueBudgetReached() || FOrders.size() >= static_cast<std::size_t>(cMaxQueuedOrders);
    if (lFull) {
      // The running order and those before it must not be removed; if nothing stands behind them,
      // the insertion is given up.
      if (static_cast<std::int32_t>(FOrders.size()) - 1 <= FOrderIndex) break;
      const TKvStockOrder& lLast = *FOrders.back();
      // The key of the dropped order is released together with it, so the same sequence can be
      // queued again later.
      FSeenOrders.erase(OrderKey(lLast.StockIndices, lLast.Purpose, lLast.CapturePolicy));
      FOrders.pop_back();
    }
    auto lOrder = std::make_unique<TKvStockOrder>();
    lOrder->Id = ++FNextTrajectoryId;
    lOrder->StockIndices = aOrder;
    lOrder->Purpose = sopNormal;
    lOrder->CapturePolicy = lPolicy;
    FSeenOrders.insert(std::move(lKey));
    FOrders.insert(FOrders.begin() + (FOrderIndex + 1 + lInserted), std::move(lOrder));
    ++lInserted;
  }
  FInitialOrderCount = static_cast<std::int32_t>(FOrders.size());
}

// Closes the running order. The measurement is taken before the emission is tested, since one
// order can carry both flags.
void TKvSearchSheetOrderStrategy::FinishTrajectory() {
  FHaveFinishedTrajectory = true;
  TKvStockOrder& lOrder = *FOrders[FOrderIndex];
  if (lOrder.MeasureConditionalFallback) {
    FConditionalMeasured = true;
    // The large-first order is worth a run when the measured order accepted stock and still left
    // more plain waste than the target allows.
    FConditionalEnabled = FAcceptedInRun && FCurrentMetrics.Valid &&
                          SheetOrderPlainWastePercent(FCurrentMetrics) > FContext->Search.PlainWasteTargetPercent;
  }
  RecordTrajectoryResult(lOrder.StockIndices, lOrder.Id);
  const bool lEmit = lOrder.EmitConditionalFallback;
  const std::vector<std::int32_t> lLarge = lOrder.ConditionalLargeOrder;
  // Clearing both flags keeps the order from measuring or inserting again.
  lOrder.MeasureConditionalFallback = false;
  lOrder.EmitConditionalFallback = false;
  if (lEmit && FConditionalMeasured && FConditionalEnabled) InsertConditionalOrder(lLarge);
}

// Keeps two bests by different rules. The search best steers the perturbation, while the publish
// best goes to the caller and sets FNeedPublish. On a tie the earlier result stays. It is also
// called in the middle of an order, so an improvement can go out before the order ends.
void TKvSearchSheetOrderStrategy::RecordTrajectoryResult(std::span<const std::int32_t> aIndices,
                                                         std::int32_t aTrajectoryId) {
  if (!FAcceptedInRun || !FCurrentMetrics.Valid) return;
  if (!FHaveSearchBest || SearchMetricsBetterThan(FCurrentMetrics, FBestSearchMetrics)) {
    FBestSearchMetrics = FCurrentMetrics;
    FHaveSearchBest = true;
    FBestOrder.assign(aIndices.begin(), aIndices.end());
  }
  if (!FHavePublishBest || PublishBetterThan(FCurrentMetrics, FBestPublishMetrics)) {
    FBestPublishMetrics = FCurrentMetrics;
    FHavePublishBest = true;
    FBestTrajectoryId = aTrajectoryId;
    FBestPublishOrder.assign(aIndices.begin(), aIndices.end());
    FNeedPublish = true;
  }
}

// Decides what the caller gets to see. Mandatory pieces come first in optional mode, then the
// selection utility if either side uses it, then the score. The comparisons are exact, and equal
// records give false.
bool TKvSearchSheetOrderStrategy::PublishBetterThan(const TKvSheetOrderMetrics& aA,
                                                    const TKvSheetOrderMetrics& aB) const {
  if (FContext->OptionalMode()) {
    if (const int lTiers = CompareMandatoryTiers(aA.MandatoryPriorityTiers, aB.MandatoryPriorityTiers))
      return lTiers > 0;
    if (aA.MandatoryPlacedCount != aB.MandatoryPlacedCount) return aA.MandatoryPlacedCount > aB.MandatoryPlacedCount;
  }
  if ((aA.SelectionUtilityActive || aB.SelectionUtilityActive) && aA.SelectionUtility != aB.SelectionUtility)
    return aA.SelectionUtility > aB.SelectionUtility;
  return aA.Score > aB.Score;
}

// Decides which result the search goes on from. The criteria are tried in sequence and the first
// clear difference ends the method, so moving one block changes the ranking of all those below it.
bool TKvSearchSheetOrderStrategy::SearchMetricsBetterThan(const TKvSheetOrderMetrics& aA,
                                                          const TKvSheetOrderMetrics& aB) const {
  // Shared tie-breakers for both branches: less plain waste, fewer reusable rests, less stock
  // area, fewer stocks, shorter cuts and last the score, which must be ahead by more than the
  // tolerance.
  const auto lTail = [&]() {
    if (aA.PlainWasteArea != aB.PlainWasteArea) return aA.PlainWasteArea < aB.PlainWasteArea;
    if (aA.ReusableCount != aB.ReusableCount) return aA.ReusableCount < aB.ReusableCount;
    if (aA.UsableArea != aB.UsableArea) return aA.UsableArea < aB.UsableArea;
    if (aA.StockCount != aB.StockCount) return aA.StockCount < aB.StockCount;
    if (aA.CutLength != aB.CutLength) return aA.CutLength < aB.CutLength;
    return aA.Score > aB.Score + cEpsilon;
  };
  const bool lUtility =
      (aA.SelectionUtilityActive || aB.SelectionUtilityActive) && DiffersF(aA.SelectionUtility, aB.SelectionUtility);
  if (FContext->OptionalPriorityBelow >= 1) {
    if (const int lTiers = CompareMandatoryTiers(aA.MandatoryPriorityTiers, aB.MandatoryPriorityTiers))
      return lTiers > 0;
    if (aA.MandatoryPlacedCount != aB.MandatoryPlacedCount) return aA.MandatoryPlacedCount > aB.MandatoryPlacedCount;
    if (lUtility) return aA.SelectionUtility > aB.SelectionUtility;
    const std::int32_t lMandatory = FContext->MandatoryDemandCount();
    // Once both sides have placed all mandatory pieces, material use comes before the number of
    // optional pieces. As long as one side still lacks mandatory pieces, priority score and placed
    // count decide instead.
    if (lMandatory >= 1 && aA.MandatoryPlacedCount >= lMandatory && aB.MandatoryPlacedCount >= lMandatory) {
      if (SheetOrderFreeArea(aA) != SheetOrderFreeArea(aB)) return SheetOrderFreeArea(aA) < SheetOrderFreeArea(aB);
      if (aA.ReusableCount != aB.ReusableCount) return aA.ReusableCount < aB.ReusableCount;
      if (aA.UsableArea != aB.UsableArea) return aA.UsableArea < aB.UsableArea;
      if (aA.OptionalPlacedCount != aB.OptionalPlacedCount) return aA.OptionalPlacedCount > aB.OptionalPlacedCount;
    } else {
      if (aA.PriorityScore != aB.PriorityScore) return aA.PriorityScore > aB.PriorityScore;
      if (aA.PlacedCount != aB.PlacedCount) return aA.PlacedCount > aB.PlacedCount;
    }
    return lTail();
  }
  if (lUtility) return aA.SelectionUtility > aB.SelectionUtility;
  // A positive weight score beats one of 0 or less, even when the two lie within the tolerance
  // used on the next line.
  if (aB.WeightScore <= 0 && aA.WeightScore > 0) return true;
  if (DiffersF(aA.WeightScore, aB.WeightScore)) return aA.WeightScore > aB.WeightScore;
  if (SheetOrderMetricsDominate(aA, aB)) return true;
  if (SheetOrderMetricsDominate(aB, aA)) return false;
  const std::int32_t lTotal = FContext->TotalDemandCount();
  if (UsageVariantActive()) {
    const TKvSheetOrderSearchOptions& lOptions = FContext->Search;
    const std::int32_t lRetain =
        lTotal <= lOptions.MediumQuantityLimit ? lOptions.MediumRetainPercent : lOptions.HighVolumeRetainPercent;
    // Tells whether aX places enough of what aY places to be allowed to win on usage. At 90
    // percent, 18 pieces against 20 pass with 1800 >= 1800, and 17 do not.
    const auto lRetains = [lRetain](const TKvSheetOrderMetrics& aX, const TKvSheetOrderMetrics& aY) {
      return aY.PlacedCount <= 0 ||
             static_cast<std::int64_t>(aX.PlacedCount) * 100 >= static_cast<std::int64_t>(aY.PlacedCount) * lRetain;
    };
    const bool lTargetA = SheetOrderUsageAtLeast(aA, lOptions.TargetUsagePercent);
    const bool lTargetB = SheetOrderUsageAtLeast(aB, lOptions.TargetUsagePercent);
    // Reaching the usage target wins over placing a few more pieces, provided enough pieces are
    // kept. If neither side reaches the target, a lead of UsageFallbackGain percentage points is
    // needed. When nothing here decides, the placed count does.
    if (lTargetA && !lTargetB && lRetains(aA, aB)) return true;
    if (lTargetB && !lTargetA && lRetains(aB, aA)) return false;
    if (!lTargetA && !lTargetB) {
      if (lRetains(aA, aB) && SheetOrderUsagePercent(aA) >= SheetOrderUsagePercent(aB) + lOptions.UsageFallbackGain)
        return true;
      if (lRetains(aB, aA) && SheetOrderUsagePercent(aB) >= SheetOrderUsagePercent(aA) + lOptions.UsageFallbackGain)
        return false;
    }
  }
  if (aB.PlacedCount <= 0 && aA.PlacedCount >= 1) return true;
  if (aA.PlacedCount != aB.PlacedCount) return aA.PlacedCount > aB.PlacedCount;
  // With all demand placed on both sides, the smaller free area is better.
  if (lTotal >= 1 && aA.PlacedCount >= lTotal && aB.PlacedCount >= lTotal &&
      SheetOrderFreeArea(aA) != SheetOrderFreeArea(aB))
    return SheetOrderFreeArea(aA) < SheetOrderFreeArea(aB);
  return lTail();
}

// Decides whether an attempt is good enough to take its stock. The tests are stricter while later
// stocks remain that could hold the pieces better; on the last stock most of them fall away.
bool TKvSearchSheetOrderStrategy::PassesCaptureGate(const TKvSheetOrderAction& aAction,
                                                    const TKvSheetOrderMetrics& aAttemptMetrics,
                                                    const TKvSheetOrderMetrics& aPriorMetrics,
                                                    const TKvSheetOrderSearchOptions& aOptions) {
  const TKvSheetOrderMetrics& lM = aAttemptMetrics;
  if (!lM.Valid || lM.PlacedCount <= 0) return false;
  const bool lSparseLarge = EffectiveUsableArea(aAction.Stock) >= aOptions.LargeStockArea && lM.UsableArea > 0 &&
                            !SheetOrderUsageAtLeast(lM, aOptions.LargeStockMinimumUse);
  if (aAction.HasLaterStocks) {
    // Refuses a sheet that wastes more than it uses and leaves no reusable rest.
    if (lM.ReusableCount == 0 && lM.PiecesArea < lM.PlainWasteArea) return false;
    if (aAction.CapturePolicy == scpRejectSparseLarge) {
      if (lSparseLarge) return false;
      if (aAction.HasPriorAcceptedStock && aPriorMetrics.Valid && lM.UsableArea > 0 && aPriorMetrics.UsableArea > 0 &&
          aPriorMetrics.PiecesArea > 0) {
        const double lF = static_cast<double>(aPriorMetrics.UsableArea);
        const double lG = static_cast<double>(aPriorMetrics.PiecesArea);
        const double lH = lF + static_cast<double>(lM.UsableArea);
        const double lP = lG + static_cast<double>(lM.PiecesArea);
        // Refuses a stock that lowers the usage reached so far while the total stays under the
        // target. After 90 of 100 used, a sheet with 50 of 100 gives 140 of 200, or 70 percent;
        // with a target of 80 it is turned down. A sheet that raises the total passes even below
        // the target.
        if (aOptions.TargetUsagePercent * lH > lP * 100.0 && lG / lF > lP / lH) return false;
      }
    } else if (lM.UsableArea > 0 && !SheetOrderUsageAtLeast(lM, aOptions.SparseFillPercent) &&
               lM.PlacedCount <= aOptions.SparseMaximumPieces) {
      return false;
    }
    return true;
  }
  // If nothing has been accepted before, a sparse large sheet passes as the last stock.
  if (aAction.CapturePolicy == scpRejectSparseLarge && aAction.HasPriorAcceptedStock && lSparseLarge) return false;
  return true;
}

bool TKvSearchSheetOrderStrategy::PassesCaptureGate(const TKvSheetOrderAction& aAction,
                                                    const TKvSheetOrderMetrics& aAttemptMetrics,
                                                    const TKvSheetOrderMetrics& aPriorMetrics,
                                                    const TKvSheetOrderSearchOptions& aOptions,
                                                    bool aPlacesExclusiveMandatoryPiece) {
  // An attempt that places such a piece is judged as if no stock came after it. That drops the
  // waste, target and sparse-fill tests and leaves the one against a sparse large sheet that
  // follows an accepted one. The action is copied, so the caller's flag stays as it was.
  if (aPlacesExclusiveMandatoryPiece && aAction.HasLaterStocks) {
    TKvSheetOrderAction lAlone = aAction;
    lAlone.HasLaterStocks = false;
    return PassesCaptureGate(lAlone, aAttemptMetrics, aPriorMetrics, aOptions);
  }
  return PassesCaptureGate(aAction, aAttemptMetrics, aPriorMetrics, aOptions);
}

// ---- Search strategy: priming tests ----

bool TKvSearchSheetOrderStrategy::DominantWidthHasZeroSlackStock() const {
  std::int64_t lWidth = 0;
  std::int64_t lArea = 0;
  if (!DominantWidth(lWidth, lArea)) return false;
  double lSum = 0;
  const auto& lStock = FContext->Stock;
  for (std::size_t lIndex = 0; lIndex < lStock.size(); ++lIndex) {
    // Occurrences beyond the sheet's quantity are left out of the sum.
    if (lIndex < FStockTiers.size() && FStockTiers[lIndex] != 0) continue;
    if (UsableWidth(lStock[lIndex]) != lWidth) continue;
    const std::int64_t lLength = UsableLength(lStock[lIndex]);
    // The sheet has to match the dominant width exactly, and some demanded piece must span that
    // width and fit along the length.
    const bool lAcross = std::any_of(FContext->Demand.begin(), FContext->Demand.end(), [&](const auto& aItem) {
      if (aItem.Count <= 0) return false;
      if (aItem.Width == lWidth && aItem.Length <= lLength) return true;
      return aItem.CanRotate && aItem.Length == lWidth && aItem.Width <= lLength;
    });
    if (lAcross) lSum += static_cast<double>(EffectiveUsableArea(lStock[lIndex]));
  }
  // Such stock must amount to at least a quarter of the dominant demand: for an area of 1000000
  // that is 250000.
  return lSum > 0 && lSum >= 0.25 * static_cast<double>(lArea);
}

// Plays through the small-first order with a simple estimate and returns how many stocks are
// walked until the mandatory demand is placed. Stocks that took nothing count as well, since they
// would cost an attempt. If the demand is not covered, the whole list is the answer.
std::int32_t TKvSearchSheetOrderStrategy::SmallFirstAttemptEstimate() const {
  const auto& lDemand = FContext->Demand;
  std::vector<std::int64_t> lOutstanding(lDemand.size(), 0);
  std::int64_t lTotal = 0;
  for (std::size_t lIndex = 0; lIndex < lDemand.size(); ++lIndex)
    if (lDemand[lIndex].Count > 0 && FContext->IsMandatory(lDemand[lIndex])) {
      lOutstanding[lIndex] = lDemand[lIndex].Count;
      lTotal += lDemand[lIndex].Count;
    }
  if (lTotal <= 0) return 1;
  const std::int32_t lMax = FContext->MaxAcceptedStockCount;
  const auto lOrder = SmallFirstOrder();
  std::int32_t lWalked = 0;
  std::int32_t lUsed = 0;
  for (const std::int32_t lStockIndex : lOrder) {
    const TKvSheetOccurrence& lStock = FContext->Stock[lStockIndex];
    ++lWalked;
    const std::int64_t lL = UsableLength(lStock);
    const std::int64_t lW = UsableWidth(lStock);
    std::int64_t lRemainingArea = EffectiveUsableArea(lStock);
    bool lUsedThis = false;
    for (std::size_t lIndex = 0; lIndex < lDemand.size(); ++lIndex) {
      const TKvSheetOrderDemand& lItem = lDemand[lIndex];
      // Pieces without a size would divide by zero below. They stay outstanding, so the demand
      // cannot come out as covered and the full stock count is returned.
      if (lOutstanding[lIndex] <= 0 || lItem.Length == 0 || lItem.Width == 0) continue;
      std::int64_t lGrid = 0;
      // A sheet of 1000 x 500 holds 3 * 2 = 6 pieces of 300 x 200 as they lie and 5 * 1 = 5
      // turned, so 6 count.
      if (lItem.Length <= lL && lItem.Width <= lW) lGrid = (lL / lItem.Length) * (lW / lItem.Width);
      if (lItem.CanRotate && lItem.Width <= lL && lItem.Length <= lW)
        lGrid = std::max(lGrid, (lL / lItem.Width) * (lW / lItem.Length));
      if (lGrid <= 0) continue;
      const std::int64_t lPieceArea = DemandItemArea(lItem);
      std::int64_t lN = std::min(lGrid, lOutstanding[lIndex]);
      // The grid is worked out for the whole sheet for each item, so the remaining area is what
      // keeps several items from filling the same sheet twice.
      if (lPieceArea > 0) lN = std::min(lN, lRemainingArea / lPieceArea);
      if (lN <= 0) continue;
      lOutstanding[lIndex] -= lN;
      lTotal -= lN;
      lRemainingArea -= lN * lPieceArea;
      lUsedThis = true;
    }
    if (lUsedThis) ++lUsed;
    if (lTotal < 1) return lWalked;
    if (lMax >= 1 && lMax != cKvMaxInteger && lUsed >= lMax) break;
  }
  return std::max<std::int32_t>(static_cast<std::int32_t>(lOrder.size()), 1);
}

// Reckons each attempt at the full time cap, the attempts of the other materials included: 5 + 3
// attempts of 10 seconds fit into 80. Without a cap or with an unusable limit the answer is false.
bool TKvSearchSheetOrderStrategy::SmallFirstFitsInTime() const {
  if (FContext->SheetTimeCapS < 1 || !(FContext->TimeLimitS >= 0)) return false;
  const double lAttempts =
      static_cast<double>(SmallFirstAttemptEstimate()) + std::max(FContext->OtherMaterialAttempts, 0);
  return lAttempts * FContext->SheetTimeCapS <= FContext->TimeLimitS;
}

// ---- Search strategy: preparation ----

void TKvSearchSheetOrderStrategy::PrepareMaterial() {
  // Must run while the frames and the booked charge still belong together; with the charge reset
  // first, giving back a pending state would throw.
  DiscardPendingStates();
  FOrders.clear();
  FSeenOrders.clear();
  FBestOrder.clear();
  FBestPublishOrder.clear();
  FBestSearchMetrics = TKvSheetOrderMetrics();
  FBestPublishMetrics = TKvSheetOrderMetrics();
  FHaveSearchBest = FHavePublishBest = false;
  FBestTrajectoryId = 0;
  FExpansionPhase = 0;
  FMetaRandomState = FContext->Search.MetaSeed;
  FMetaStrength = 1;
  FMetaGeneratedCount = FMetaBeforeMandatory = 0;
  FMetaBeforeWaste = 0;
  FMetaHasBaseline = false;
  FFinalOrderStart = 0;
  FReportedProgress = FQueueProgressBase = 0;
  FQueueOrderOffset = FNextTrajectoryId = 0;
  FConditionalMeasured = FConditionalEnabled = false;
  // Together with FNeedAdvanceOrder this makes the first step of the queue move to index 0.
  FOrderIndex = -1;
  FStockPosition = FAttemptId = 0;
  FNeedBegin = FNeedPublish = false;
  FNeedAdvanceOrder = true;
  FWaitingForResult = FStopTrajectory = FAcceptedInRun = false;
  FAcceptedStockCount = 0;
  FCurrentMetrics = FContext->BaselineMetrics;
  FInitialOrderCount = 0;
  FDfsEnabled = FDfsFinished = FDfsPrimingPrimary = false;
  FPrimingOrderCount = 0;
  FPrimingDominantFirst = FHaveFinishedTrajectory = false;
  FDfsFrames.clear();
  FDfsTop = 0;
  FDfsUsed.clear();
  FDfsRank.clear();
  FDfsStates.clear();
  FDfsStateChargeBytes = 0;
  FDfsPolicyCount = FDfsPolicyIndex = 0;
  FDfsNodeCap = FDfsNodeBudget = FDfsRootBudget = FDfsRootIndex = FDfsAttemptCap = FDfsAttemptBudget = 0;
  FDfsNeedRestart = FDfsNeedBeginTraj = false;
  FDfsIssued = 0;
  FDfsPendingNew = false;
  FDfsPendingIndex = -1;
  FDfsTrajectoryId = 0;
  FDfsNodesExpanded = FDfsAttemptsIssued = FDfsAttemptsDone = FDfsRootChildren = FDfsTrajectories = 0;
  FDfsStateReuse = FDfsCoverageFrames = 0;
  FDfsFits.clear();

  // Tiers by occurrence token: 0 within the sheet's quantity, 1 beyond it.
  std::vector<TKvSheetOccurrence> lNormal, lExtra;
  TKvSequentialSheetOrderStrategy::SplitSheetList(FContext->Stock, lNormal, lExtra);
  std::unordered_set<std::int64_t> lNormalTokens;
  for (const TKvSheetOccurrence& lItem : lNormal) lNormalTokens.insert(lItem.OccurrenceToken);
  FStockTiers.assign(FContext->Stock.size(), 1);
  for (std::size_t lIndex = 0; lIndex < FContext->Stock.size(); ++lIndex)
    if (lNormalTokens.count(FContext->Stock[lIndex].OccurrenceToken)) FStockTiers[lIndex] = 0;

  if (FContext->MaxAcceptedStockCount <= 0 || (FContext->OptionalMode() && FContext->MandatoryDemandCount() == 0)) {
    // When there is nothing to place, NextAction returns false straight away, without a begin or
    // finish action.
    FCompleted = true;
    return;
  }
  // The depth-first search chooses sequences of stocks, so it needs room for at least two accepted
  // ones.
  FDfsEnabled = FContext->Search.EnableStockDfs && FContext->MaxAcceptedStockCount > 1;
  if (FDfsEnabled)
    StartDfs();
  else
    BuildInitialOrders();
}

// Tests one piece against one stock by size and grain. Pieces without a size are taken to fit, so
// they cannot mark a stock as scarce.
bool TKvSearchSheetOrderStrategy::DemandFitsStock(const TKvSheetOrderDemand& aDemand,
                                                  const TKvSheetOccurrence& aStock) const {
  if (aDemand.Length == 0 || aDemand.Width == 0) return true;
  TKvStockFitStock lStock;
  lStock.Ornament = aStock.Ornament;
  lStock.Length = aStock.FitSizeSet ? aStock.FitLength : UsableLength(aStock);
  lStock.Width = aStock.FitSizeSet ? aStock.FitWidth : UsableWidth(aStock);
  lStock.Occurrences = 1;
  TKvStockFitPiece lPiece;
  lPiece.FormatId = aDemand.FormatId;
  lPiece.Length = aDemand.Length;
  lPiece.Width = aDemand.Width;
  lPiece.Ornaments = aDemand.Ornaments;
  // Pieces that may turn, and all pieces of one-dimensional material, go through the shared fit
  // rule; the others are tested as they lie.
  if (aDemand.CanRotate || FContext->MaterialKind == mk1D)
    return PieceFitsSheet(FContext->MaterialKind, lPiece, lStock);
  // Not turnable: only as it lies, on a grain it accepts.
  if (lPiece.Length > lStock.Length || lPiece.Width > lStock.Width) return false;
  // An empty set of ornaments means that the piece accepts any grain.
  const TOrnaments lAccepted = lPiece.Ornaments == 0 ? AllOrnaments : lPiece.Ornaments;
  return (lAccepted & OrnamentBit(lStock.Ornament)) != 0;
}

// Sets up the depth-first search and queues the orders that run before and after it. A few priming
// orders go first, so a complete result exists early; NextAction then switches to the tree and
// afterwards returns to the rest of the queue.
void TKvSearchSheetOrderStrategy::StartDfs() {
  const auto& lStock = FContext->Stock;
  const auto& lDemand = FContext->Demand;
  FDfsUsed.assign(lStock.size(), false);
  // Size tests say little about true shapes or unknown material, so the table stays empty there
  // and NodeCandidates leaves the ranking alone.
  if (!FContext->TrueShape && FContext->MaterialKind != mkUnknown) {
    FDfsFits.assign(lDemand.size(), std::vector<bool>(lStock.size(), false));
    for (std::size_t lItem = 0; lItem < lDemand.size(); ++lItem)
      for (std::size_t lIndex = 0; lIndex < lStock.size(); ++lIndex)
        FDfsFits[lItem][lIndex] = DemandFitsStock(lDemand[lItem], lStock[lIndex]);
  }
  const std::int32_t lTotal = FContext->TotalDemandCount();
  const std::int32_t lHighVolume = FContext->Search.HighVolumeQuantity;
  // The dominant width may lead at lower quantities too, if there is stock of exactly that width
  // and small-first would not finish in time.
  FPrimingDominantFirst = lTotal < lHighVolume && DominantWidthHasZeroSlackStock() && !SmallFirstFitsInTime();
  FDfsRank = (lTotal >= lHighVolume || FPrimingDominantFirst) ? DominantWidthOrder() : SmallFirstOrder();

  FDfsPolicies[0] = scpNormal;
  FDfsPolicyCount = 1;
  if (UsageVariantActive()) {
    FDfsPolicies[1] = scpRejectSparseLarge;
    FDfsPolicyCount = 2;
  }
  const std::int32_t lBudget = FContext->Search.OrderEvalBudget;
  std::int64_t lCap;
  if (lBudget < 1) {
    lCap = cMaxDfsNodes;
  } else {
    // The order budget is turned into nodes by the number of stocks. A budget of 50 and 10 stocks
    // give 500 nodes; with two policies each gets 250, and with them 1000 attempts.
    lCap = lBudget;
    if (lStock.size() > 1) lCap *= static_cast<std::int64_t>(lStock.size());
    lCap = std::clamp<std::int64_t>(lCap, 1, cMaxDfsNodes);
  }
  FDfsNodeCap = std::max<std::int32_t>(static_cast<std::int32_t>(lCap) / FDfsPolicyCount, 1);
  // Attempts outnumber nodes because each change of branch replays the stocks on the path, and
  // those replays are counted as well.
  FDfsAttemptCap = FDfsNodeCap * 4;
  FDfsPolicyIndex = 0;
  // Needs FDfsRank, FDfsFits and both caps, so it comes after all of them.
  ResetDfsPolicy();

  if (lTotal < lHighVolume) {
    std::vector<std::vector<std::int32_t>> lPriming;
    if (FPrimingDominantFirst)
      lPriming = {DominantWidthOrder(), LargeFirstOrder()};
    else
      lPriming = {SmallFirstOrder(), DominantWidthOrder(), LargeFirstOrder()};
    // Orders that are equal on this stock are queued once, so the count holds what was really
    // added.
    for (const auto& lOrder : lPriming)
      if (AddOrder(lOrder, sopNormal, false, scpNormal)) ++FPrimingOrderCount;
  }
  BuildInitialOrders();
  // Without priming orders of its own, the first order in the queue serves as one.
  if (FPrimingOrderCount == 0 && !FOrders.empty()) FPrimingOrderCount = 1;
  FDfsPrimingPrimary = FPrimingOrderCount > 0;
}

// ---- Search strategy: depth-first search ----

void TKvSearchSheetOrderStrategy::DiscardPendingState(TKvDfsFrame& aFrame) {
  if (!aFrame.PendingState) return;
  const std::uint64_t lCharge = aFrame.PendingState->RetainedChargeBytes;
  // The charge is unsigned, so taking off too much would wrap to a huge value and block the
  // storing of further states.
  if (lCharge > FDfsStateChargeBytes) throw EInvalidOpException("DFS pending-state memory accounting underflow");
  FDfsStateChargeBytes -= lCharge;
  aFrame.PendingState.reset();
  aFrame.PendingStateHash = 0;
}

void TKvSearchSheetOrderStrategy::DiscardPendingStates() {
  for (TKvDfsFrame& lFrame : FDfsFrames) DiscardPendingState(lFrame);
}

std::int32_t TKvSearchSheetOrderStrategy::DfsRootWidth() const {
  const std::int32_t lBranch = FContext->Search.BranchLimit;
  // The limit is compared before 1 is added, so a very large branch limit cannot overflow. A limit
  // of 4 gives a width of 5.
  return lBranch >= 4095 ? 4096 : std::max(lBranch + 1, 2);
}

// Starts an empty search tree for the current policy. Remembered states and their charge are
// dropped, and both budgets are filled again.
void TKvSearchSheetOrderStrategy::ResetDfsPolicy() {
  DiscardPendingStates();
  std::fill(FDfsUsed.begin(), FDfsUsed.end(), false);
  FDfsStates.clear();
  FDfsStateChargeBytes = 0;
  FDfsFrames.clear();
  // One frame for the root and one per stock, which is the deepest a path can get.
  FDfsFrames.resize(FContext->Stock.size() + 1);
  FDfsTop = 0;
  TKvDfsFrame& lRoot = FDfsFrames[0];
  // -1 marks the root, which stands for no stock; PopDfsFrame uses it to know that there is no
  // entry to release.
  lRoot.StockIndex = -1;
  lRoot.SubtreeComplete = true;
  std::vector<std::int32_t> lCounts;
  for (const TKvSheetOrderDemand& lItem : FContext->Demand) lCounts.push_back(lItem.Count);
  lRoot.Candidates = NodeCandidates(lCounts);
  lRoot.NextCandidate = 0;
  FDfsNodeBudget = FDfsNodeCap;
  FDfsAttemptBudget = FDfsAttemptCap;
  // Stays open until the first child of the root gets its own share in DfsNextAction.
  FDfsRootBudget = cKvMaxInteger;
  FDfsRootIndex = 0;
  FDfsNeedRestart = true;
  FDfsNeedBeginTraj = false;
  FDfsIssued = 0;
  FDfsPendingNew = false;
  FDfsPendingIndex = -1;
}

// Leaves the policy, be it searched through or out of budget. Pending states are dropped here as
// well, because no reset follows the last policy.
void TKvSearchSheetOrderStrategy::NextDfsPolicy() {
  DiscardPendingStates();
  ++FDfsPolicyIndex;
  if (FDfsPolicyIndex < FDfsPolicyCount)
    ResetDfsPolicy();
  else
    FDfsFinished = true;
}

// Lists the stocks to try below the current path in rank order, without equivalents. If the
// remaining counts are known, it also moves stock forward for mandatory pieces that would
// otherwise have to wait long for a sheet that fits.
std::vector<std::int32_t> TKvSearchSheetOrderStrategy::NodeCandidates(std::span<const std::int32_t> aRemainingCounts) {
  const auto& lStock = FContext->Stock;
  const auto lEquivalent = [&](std::int32_t aL, std::int32_t aR) {
    const TKvSheetOccurrence& lL = lStock[aL];
    const TKvSheetOccurrence& lR = lStock[aR];
    return lL.SheetId == lR.SheetId && FStockTiers[aL] == FStockTiers[aR] && lL.Priority == lR.Priority &&
           lL.Length == lR.Length && lL.Width == lR.Width && lL.Field == lR.Field;
  };
  std::vector<std::int32_t> lCandidates;
  for (const std::int32_t lIndex : FDfsRank) {
    if (FDfsUsed[lIndex]) continue;
    // Two untaken stocks that agree in all these fields would lead to the same subtree, so the
    // first one stands for both.
    if (std::any_of(lCandidates.begin(), lCandidates.end(),
                    [&](std::int32_t aEarlier) { return lEquivalent(aEarlier, lIndex); }))
      continue;
    lCandidates.push_back(lIndex);
  }
  const auto& lDemand = FContext->Demand;
  if (aRemainingCounts.size() != lDemand.size() || FDfsFits.size() != lDemand.size() || lCandidates.size() < 2)
    return lCandidates;
  // Coverage: a mandatory item that fits only some of the untaken stock brings one stock it fits to the front.
  std::int32_t lUntaken = 0;
  for (const bool lUsed : FDfsUsed)
    if (!lUsed) ++lUntaken;
  std::vector<std::pair<std::int32_t, std::size_t>> lItems;  // fit count, demand index
  for (std::size_t lItem = 0; lItem < lDemand.size(); ++lItem) {
    if (aRemainingCounts[lItem] <= 0 || !FContext->IsMandatory(lDemand[lItem])) continue;
    std::int32_t lFits = 0;
    for (std::size_t lIndex = 0; lIndex < FDfsUsed.size(); ++lIndex)
      if (!FDfsUsed[lIndex] && FDfsFits[lItem][lIndex]) ++lFits;
    // An item that fits all untaken stock needs no help, and one that fits none cannot be helped.
    if (lFits >= 1 && lFits < lUntaken) lItems.emplace_back(lFits, lItem);
  }
  // The items with the fewest fitting stocks go first, as they have the least choice.
  std::stable_sort(lItems.begin(), lItems.end(), [](const auto& aL, const auto& aR) { return aL.first < aR.first; });
  // Only this many leading candidates are looked at, since the node budget may not reach those
  // further back.
  const std::size_t lWidth = std::min<std::size_t>(DfsRootWidth(), lCandidates.size());
  std::size_t lMoved = 0;
  for (const auto& [lFits, lItem] : lItems) {
    if (lMoved >= lWidth) break;
    const auto& lFitRow = FDfsFits[lItem];
    const bool lCovered = std::any_of(lCandidates.begin(), lCandidates.begin() + static_cast<std::ptrdiff_t>(lWidth),
                                      [&](std::int32_t aIndex) { return lFitRow[aIndex]; });
    if (lCovered) continue;
    for (std::size_t lPos = lWidth; lPos < lCandidates.size(); ++lPos)
      if (lFitRow[lCandidates[lPos]]) {
        const std::int32_t lCandidate = lCandidates[lPos];
        lCandidates.erase(lCandidates.begin() + static_cast<std::ptrdiff_t>(lPos));
        // Moved stocks line up at the front in the order of their items. With a width of 3,
        // candidates 5, 2, 7, 9, 4 and an item that fits 9 alone, the result is 9, 5, 2, 7, 4.
        lCandidates.insert(lCandidates.begin() + static_cast<std::ptrdiff_t>(lMoved), lCandidate);
        ++lMoved;
        break;
      }
  }
  if (lMoved > 0) ++FDfsCoverageFrames;
  return lCandidates;
}

// Leaves the current node and frees its stock. A fully searched subtree hands its state to
// FDfsStates, where it can close later paths that reach the same state. An incomplete one drops it
// and marks the parent incomplete too. Must not be called for the root, as it touches the frame
// above.
void TKvSearchSheetOrderStrategy::PopDfsFrame() {
  TKvDfsFrame& lFrame = FDfsFrames[FDfsTop];
  if (lFrame.SubtreeComplete) {
    if (lFrame.PendingState) {
      auto& lList = FDfsStates[lFrame.PendingStateHash];
      const TKvDfsStateEntry& lPending = *lFrame.PendingState;
      const bool lStored = std::any_of(lList.begin(), lList.end(), [&](const auto& aEntry) {
        return aEntry->Policy == lPending.Policy &&
               aEntry->RemainingMandatoryCount == lPending.RemainingMandatoryCount &&
               aEntry->RemainingTotalCount == lPending.RemainingTotalCount &&
               aEntry->AcceptedStockCount == lPending.AcceptedStockCount &&
               aEntry->PriorUsableArea == lPending.PriorUsableArea &&
               aEntry->PriorPiecesArea == lPending.PriorPiecesArea &&
               aEntry->DemandCertificate == lPending.DemandCertificate &&
               aEntry->StockCertificate == lPending.StockCertificate &&
               aEntry->BranchStockCertificate == lPending.BranchStockCertificate;
      });
      if (lStored) {
        // An equal state is already kept, so the charge for this one is given back.
        DiscardPendingState(lFrame);
      } else {
        lList.push_back(std::move(lFrame.PendingState));
        lFrame.PendingStateHash = 0;
      }
    }
  } else {
    DiscardPendingState(lFrame);
    FDfsFrames[FDfsTop - 1].SubtreeComplete = false;
  }
  if (lFrame.StockIndex >= 0) FDfsUsed[lFrame.StockIndex] = false;
  lFrame = TKvDfsFrame();
  --FDfsTop;
  // The caller's sheets still reflect the path just left, so the next node has to be reached from
  // the baseline again.
  FDfsNeedRestart = true;
}

// Runs the tree until there is an action to hand out. It first leaves exhausted nodes and checks
// the budgets, then begins a trajectory if needed, replays the stocks on the path and finally
// tries a new one. While the search only goes deeper, the same trajectory continues without a
// replay.
bool TKvSearchSheetOrderStrategy::DfsNextAction(TKvSheetOrderAction& aAction) {
  while (!FDfsFinished) {
    TKvDfsFrame& lTop = FDfsFrames[FDfsTop];
    if (lTop.Closed || lTop.NextCandidate >= static_cast<std::int32_t>(lTop.Candidates.size())) {
      if (FDfsTop == 0)
        NextDfsPolicy();
      else
        PopDfsFrame();
      continue;
    }
    // A spent budget ends the policy as a whole, whatever depth the path is at.
    if (FDfsNodeBudget < 1 || FDfsAttemptBudget < 1) {
      NextDfsPolicy();
      continue;
    }
    const TKvDfsFrame& lRoot = FDfsFrames[0];
    // A root child that has used its share is abandoned so that its siblings get a turn. The last
    // root child may use what is left of the node budget.
    if (FDfsTop > 0 && FDfsRootBudget <= 0 &&
        lRoot.NextCandidate < static_cast<std::int32_t>(lRoot.Candidates.size())) {
      // Set before the pop, so that the state of a half-searched subtree is not kept as finished.
      lTop.SubtreeComplete = false;
      PopDfsFrame();
      continue;
    }
    if (FDfsNeedRestart) {
      FDfsNeedRestart = false;
      FDfsNeedBeginTraj = true;
      FDfsIssued = 0;
    }
    if (FDfsNeedBeginTraj) {
      FDfsNeedBeginTraj = false;
      FDfsTrajectoryId = ++FNextTrajectoryId;
      ++FDfsTrajectories;
      FCurrentMetrics = FContext->BaselineMetrics;
      FAcceptedInRun = false;
      FAcceptedStockCount = 0;
      FStopTrajectory = false;
      aAction.Kind = soaBeginTrajectory;
      aAction.TrajectoryId = FDfsTrajectoryId;
      aAction.Purpose = sopNormal;
      aAction.CapturePolicy = CurrentDfsPolicy();
      aAction.Speculative = true;
      aAction.ResetToMaterialBaseline = true;
      aAction.StableReplayPrefixDepth = FDfsTop;
      return true;
    }
    // FDfsIssued counts the attempts of this trajectory. For a path 3, 1 the stocks 3 and 1 are
    // tried again in that order before a new child follows.
    if (FDfsIssued < FDfsTop) {
      IssueDfsAttempt(aAction, FDfsFrames[FDfsIssued + 1].StockIndex, false);
      return true;
    }
    const std::int32_t lIndex = lTop.Candidates[lTop.NextCandidate++];
    if (FDfsTop == 0) {
      const std::int32_t lWidth = DfsRootWidth();
      // The later children of the root get equal small shares and the first one gets the rest.
      // With 100 nodes and a width of 5 the share is 100 / 10 = 10, so the first child has 100 -
      // 10 * 4 = 60.
      std::int32_t lBudget = std::max(FDfsNodeCap / (lWidth * 2), 1);
      if (FDfsRootIndex == 0) lBudget = FDfsNodeBudget - lBudget * (lWidth - 1);
      FDfsRootBudget = std::max(lBudget, 1);
      ++FDfsRootIndex;
      ++FDfsRootChildren;
    }
    --FDfsNodeBudget;
    --FDfsRootBudget;
    ++FDfsNodesExpanded;
    IssueDfsAttempt(aAction, lIndex, true);
    return true;
  }
  return false;
}

// Fills in one stock attempt of the tree. Replays use up the attempt budget like new nodes, while
// the node budget is charged by the caller for new ones alone.
void TKvSearchSheetOrderStrategy::IssueDfsAttempt(TKvSheetOrderAction& aAction, std::int32_t aStockIndex,
                                                  bool aNewNode) {
  --FDfsAttemptBudget;
  ++FDfsAttemptsIssued;
  ++FAttemptId;
  const std::int32_t lMax = FContext->MaxAcceptedStockCount;
  aAction.Kind = soaOptimizeStock;
  aAction.TrajectoryId = FDfsTrajectoryId;
  aAction.AttemptId = FAttemptId;
  aAction.Stock = FContext->Stock[aStockIndex];
  aAction.Purpose = sopNormal;
  aAction.CapturePolicy = CurrentDfsPolicy();
  aAction.Speculative = true;
  aAction.AllowIdenticalCopy = false;
  aAction.InvokeCompletionCallback = false;
  aAction.StableReplayRequired = true;
  aAction.StableReplayNewNode = aNewNode;
  aAction.StableReplayPrefixDepth = FDfsTop;
  aAction.StableReplayPrefixIndex = FDfsIssued;
  // The difference includes the stock being tried, so it takes at least 2 for one to follow: of 10
  // stocks with 8 issued, the ninth still has a successor. None follows when accepting this stock
  // would reach the limit.
  aAction.HasLaterStocks = static_cast<std::int64_t>(FContext->Stock.size()) - FDfsIssued >= 2 &&
                           !(lMax > 0 && static_cast<std::int64_t>(FAcceptedStockCount) + 1 >= lMax);
  aAction.HasPriorAcceptedStock = FAcceptedInRun;
  FDfsPendingNew = aNewNode;
  FDfsPendingIndex = aStockIndex;
  FWaitingForResult = true;
}

bool TKvSearchSheetOrderStrategy::DfsTryBuildBranchStockCertificate(
    std::uint64_t aAvailableBytes, std::vector<TKvDfsRemainingStockItem>& aItems) const {
  aItems.clear();
  std::uint64_t lCount = 0;
  for (const bool lUsed : FDfsUsed)
    if (!lUsed) ++lCount;
  // Tests the space before building the list, at the same 16 bytes per item that
  // DfsCompleteAttempt books.
  if (lCount * 16 > aAvailableBytes) return false;
  for (std::size_t lIndex = 0; lIndex < FDfsUsed.size(); ++lIndex)
    if (!FDfsUsed[lIndex])
      aItems.push_back({FContext->Stock[lIndex].SheetId, FStockTiers[lIndex], FContext->Stock[lIndex].Priority});
  // Sorting makes the list independent of where the stocks stand, so two paths that leave the same
  // kinds of sheets compare equal.
  std::sort(aItems.begin(), aItems.end(), [](const auto& aL, const auto& aR) {
    if (aL.SheetId != aR.SheetId) return aL.SheetId < aR.SheetId;
    if (aL.Tier != aR.Tier) return aL.Tier < aR.Tier;
    return aL.Priority < aR.Priority;
  });
  return true;
}

// Mixes the state by rotating and xoring, so the order of the values matters. It selects a list in
// FDfsStates and nothing more; equality is settled field by field, and a collision costs time but
// closes no wrong branch.
std::int64_t TKvSearchSheetOrderStrategy::DfsStateHash(const TKvSheetOrderAttemptResult& aResult,
                                                       std::span<const TKvDfsRemainingStockItem> aBranch) const {
  std::uint64_t lHash = static_cast<std::uint64_t>(aResult.RemainingDemandKey) ^ 0xF94E7242111192E5ULL;
  const auto lMix = [&lHash](std::int64_t aValue) {
    lHash = ((lHash << 7) | (lHash >> 57)) ^ static_cast<std::uint64_t>(aValue);
  };
  lMix(aResult.RemainingStockKey);
  lMix(static_cast<std::int64_t>(CurrentDfsPolicy()));
  lMix(aResult.RemainingTotalCount);
  lMix(aResult.RemainingMandatoryCount);
  lMix(FAcceptedStockCount);
  // The earlier areas take part under this policy alone, because its capture gate is the one that
  // looks at what was used before. Under the normal policy they would keep equal states apart for
  // no reason.
  if (CurrentDfsPolicy() == scpRejectSparseLarge) {
    lMix(FCurrentMetrics.UsableArea);
    lMix(FCurrentMetrics.PiecesArea);
  }
  for (const TKvDfsRemainingStockItem& lItem : aBranch) {
    lMix(lItem.SheetId);
    lMix(lItem.Tier);
    lMix(lItem.Priority);
  }
  // 0 stands for no pending state in a frame, so a hash of 0 is moved to 1.
  return lHash == 0 ? 1 : static_cast<std::int64_t>(lHash);
}

// Takes in the result of an attempt in the tree. A replayed stock just advances the count. A new
// one becomes a frame on the path, is recorded as a possible best, and is then closed or given its
// own candidates.
void TKvSearchSheetOrderStrategy::DfsCompleteAttempt(const TKvSheetOrderAttemptResult& aResult) {
  ++FDfsIssued;
  ++FDfsAttemptsDone;
  if (!FDfsPendingNew) return;
  const std::int32_t lIndex = FDfsPendingIndex;
  FDfsPendingNew = false;
  FDfsPendingIndex = -1;
  FDfsUsed[lIndex] = true;
  ++FDfsTop;
  // Growing the vector can move the frames, so the reference to the new one is taken afterwards.
  if (FDfsTop >= static_cast<std::int32_t>(FDfsFrames.size())) FDfsFrames.resize(FDfsTop + 1);
  TKvDfsFrame& lFrame = FDfsFrames[FDfsTop];
  lFrame = TKvDfsFrame();
  lFrame.StockIndex = lIndex;
  lFrame.SubtreeComplete = true;

  std::vector<std::int32_t> lPath;
  for (std::int32_t lLevel = 1; lLevel <= FDfsTop; ++lLevel) lPath.push_back(FDfsFrames[lLevel].StockIndex);
  // The path is filled up with the remaining stock by rank, so that the best order is a full
  // sequence the later phases can perturb.
  RecordTrajectoryResult(CompletePrefix(lPath, FDfsRank), FDfsTrajectoryId);

  const TKvSheetOrderMetrics& lAttempt = aResult.AttemptMetrics;
  // With such an outcome nothing reliable can be built on top of this stock. The subtree counts as
  // incomplete, which keeps its state from closing other paths.
  const bool lHardEnd = aResult.Status == satsNoResult || !lAttempt.Valid || lAttempt.PlacedCount <= 0 ||
                        aResult.StableReplayUnavailable || aResult.Status == satsCancelled ||
                        aResult.Status == satsTaskLimitReached || aResult.Status == satsError;
  if (lHardEnd) {
    lFrame.Closed = true;
    lFrame.SubtreeComplete = false;
    return;
  }
  // Here nothing is left to try below the node, so it is closed but still counts as fully
  // searched.
  if (FStopTrajectory || std::all_of(FDfsUsed.begin(), FDfsUsed.end(), [](bool aUsed) { return aUsed; }))
    lFrame.Closed = true;

  if (aResult.StateCertificateAvailable) {
    const std::uint64_t lTiers = FCurrentMetrics.MandatoryPriorityTiers.size();
    const std::uint64_t lDemandItems = aResult.RemainingDemandCertificate.size();
    const std::uint64_t lTokens = aResult.RemainingStockCertificate.size();
    const std::uint64_t lBase = 256 + 4 * 32 + 32 * lDemandItems + 8 * lTokens + 8 * lTiers;
    std::vector<TKvDfsRemainingStockItem> lBranch;
    // Checks that the entry fits before any list is copied. Without room the node is searched as
    // usual, but its state is not remembered.
    if (FDfsStateChargeBytes + lBase <= cDfsStateChargeLimit &&
        DfsTryBuildBranchStockCertificate(cDfsStateChargeLimit - FDfsStateChargeBytes - lBase, lBranch)) {
      auto lEntry = std::make_unique<TKvDfsStateEntry>();
      lEntry->Policy = CurrentDfsPolicy();
      lEntry->RemainingMandatoryCount = aResult.RemainingMandatoryCount;
      lEntry->RemainingTotalCount = aResult.RemainingTotalCount;
      lEntry->AcceptedStockCount = FAcceptedStockCount;
      // Left at their defaults under the normal policy, in step with DfsStateHash, so equal states
      // really compare equal.
      if (lEntry->Policy == scpRejectSparseLarge) {
        lEntry->PriorUsableArea = FCurrentMetrics.UsableArea;
        lEntry->PriorPiecesArea = FCurrentMetrics.PiecesArea;
      }
      lEntry->DemandCertificate = aResult.RemainingDemandCertificate;
      lEntry->StockCertificate = aResult.RemainingStockCertificate;
      lEntry->BranchStockCertificate = std::move(lBranch);
      lEntry->Metrics = FCurrentMetrics;
      const std::int64_t lHash = DfsStateHash(aResult, lEntry->BranchStockCertificate);
      const TKvDfsStateEntry* lEqual = nullptr;
      if (const auto lAt = FDfsStates.find(lHash); lAt != FDfsStates.end())
        for (const auto& lStored : lAt->second)
          if (lStored->Policy == lEntry->Policy &&
              lStored->RemainingMandatoryCount == lEntry->RemainingMandatoryCount &&
              lStored->RemainingTotalCount == lEntry->RemainingTotalCount &&
              lStored->AcceptedStockCount == lEntry->AcceptedStockCount &&
              lStored->PriorUsableArea == lEntry->PriorUsableArea &&
              lStored->PriorPiecesArea == lEntry->PriorPiecesArea &&
              lStored->DemandCertificate == lEntry->DemandCertificate &&
              lStored->StockCertificate == lEntry->StockCertificate &&
              lStored->BranchStockCertificate == lEntry->BranchStockCertificate) {
            lEqual = lStored.get();
            break;
          }
      if (lEqual) {
        // An equal state was already searched to its end, so this branch is closed unless it
        // arrives with better metrics. In that case it is searched again, because its leaves may
        // also come out better.
        if (!PublishBetterThan(FCurrentMetrics, lEqual->Metrics)) {
          lFrame.Closed = true;
          ++FDfsStateReuse;
        }
      } else {
        const std::uint64_t lCharge = 256 + 3 * 32 + 32 * lDemandItems + 8 * lTokens +
                                      16 * lEntry->BranchStockCertificate.size() + 32 + 8 * lTiers;
        if (FDfsStateChargeBytes + lCharge <= cDfsStateChargeLimit) {
          lEntry->RetainedChargeBytes = lCharge;
          FDfsStateChargeBytes += lCharge;
          // The state waits in the frame until PopDfsFrame knows that the subtree was completed.
          // Booking the charge now reserves the room for it.
          lFrame.PendingState = std::move(lEntry);
          lFrame.PendingStateHash = lHash;
        }
      }
    }
  }
  if (lFrame.Closed) return;
  // Remaining counts per demand item from the certificate; none without one.
  std::vector<std::int32_t> lCounts;
  if (aResult.StateCertificateAvailable) {
    std::unordered_map<std::int64_t, std::int64_t> lLeft;
    for (const TKvSheetOrderStateDemandItem& lItem : aResult.RemainingDemandCertificate)
      lLeft[lItem.FormatId] += lItem.Count;
    for (const TKvSheetOrderDemand& lItem : FContext->Demand) {
      // Demand items of the same format share one remaining count, which is dealt out in demand
      // order. With 5 left and items of 3 and 4, the first gets 3 and the second 2.
      std::int64_t& lAvailable = lLeft[lItem.FormatId];
      const std::int64_t lTake = std::clamp<std::int64_t>(lAvailable, 0, std::max(lItem.Count, 0));
      lAvailable -= lTake;
      lCounts.push_back(static_cast<std::int32_t>(lTake));
    }
  }
  // Without a certificate lCounts is empty, and the candidates keep their plain rank order.
  lFrame.Candidates = NodeCandidates(lCounts);
  lFrame.NextCandidate = 0;
}

// ---- Search strategy: the protocol ----

bool TKvSearchSheetOrderStrategy::SearchRunning() const { return FDfsEnabled && !FDfsFinished && !FDfsPrimingPrimary; }

bool TKvSearchSheetOrderStrategy::CurrentOrderValid() const {
  return FOrderIndex >= 0 && FOrderIndex < static_cast<std::int32_t>(FOrders.size());
}

// Loops until there is an action to return. The course is priming orders, depth-first search, the
// rest of the queue, then the orders that ExpandOrders adds; without the tree search it starts
// with the queue.
bool TKvSearchSheetOrderStrategy::NextAction(TKvSheetOrderAction& aAction) {
  aAction.Clear();
  for (;;) {
    if (FCompleted) return false;
    // Comes before the abort test, so the best result found still reaches the caller after an
    // abort.
    if (FNeedPublish) {
      FNeedPublish = false;
      aAction.Kind = soaPublishIncumbent;
      aAction.TrajectoryId = FBestTrajectoryId;
      aAction.PublishKind = sopkMaterialIncumbent;
      aAction.Metrics = FBestPublishMetrics;
      aAction.Speculative = true;
      return true;
    }
    if (FAborted) {
      FCompleted = true;
      aAction.Kind = soaFinishMaterial;
      return true;
    }
    if (FWaitingForResult) throw EInvalidOpException("CompleteAttempt must follow soaOptimizeStock");
    if (SearchRunning()) {
      if (DfsNextAction(aAction)) return true;
      aAction.Clear();
      // If the tree accepted nothing, the later phases still need an order to start from.
      if (FBestOrder.empty()) FBestOrder = FDfsRank;
      const float lBase = FQueueProgressBase;
      // The search takes half of the progress range that was left: from a base of 0.1, a fully
      // used budget leads to 0.1 + 0.9 * 0.5 = 0.55.
      FQueueProgressBase = lBase + BaseFraction(0) * (1 - lBase) * 0.5f;
      FExpansionPhase = 0;
      BuildInitialOrders();
      continue;
    }
    if (CurrentOrderValid() && !FNeedAdvanceOrder &&
        (FStopTrajectory || FStockPosition >= static_cast<std::int32_t>(FOrders[FOrderIndex]->StockIndices.size()))) {
      FinishTrajectory();
      FNeedAdvanceOrder = true;
      // After the last priming order the tree takes over. FNeedAdvanceOrder stays set, so the
      // queue later resumes with the order behind this one.
      if (FDfsPrimingPrimary && FOrderIndex + 1 >= FPrimingOrderCount) {
        // Must be computed before FDfsPrimingPrimary is cleared, because ComputeProgress takes
        // another branch after that.
        FQueueProgressBase = std::max(FReportedProgress, ComputeProgress(0));
        FQueueOrderOffset = FOrderIndex + 1;
        FDfsPrimingPrimary = false;
        continue;
      }
      // Sends out a new best before the next order begins and resets the current metrics.
      if (FNeedPublish) continue;
    }
    if (FNeedAdvanceOrder) {
      ++FOrderIndex;
      bool lFinished = false;
      // ExpandOrders may just change its phase or find nothing new, so it is called until an order
      // is there or the last phase is over.
      while (FOrderIndex >= static_cast<std::int32_t>(FOrders.size())) {
        if (FExpansionPhase >= 3) {
          lFinished = true;
          break;
        }
        ExpandOrders();
      }
      if (lFinished) {
        FCompleted = true;
        aAction.Kind = soaFinishMaterial;
        return true;
      }
      FNeedAdvanceOrder = false;
      FStockPosition = 0;
      FNeedBegin = true;
      FStopTrajectory = false;
      FAcceptedInRun = false;
      FAcceptedStockCount = 0;
      // Each order is measured from the baseline, matching the reset requested in its begin
      // action.
      FCurrentMetrics = FContext->BaselineMetrics;
    }
    const TKvStockOrder& lOrder = *FOrders[FOrderIndex];
    if (FNeedBegin) {
      FNeedBegin = false;
      aAction.Kind = soaBeginTrajectory;
      aAction.TrajectoryId = lOrder.Id;
      aAction.Purpose = lOrder.Purpose;
      aAction.CapturePolicy = lOrder.CapturePolicy;
      aAction.Speculative = true;
      aAction.ResetToMaterialBaseline = true;
      return true;
    }
    if (FStopTrajectory || FStockPosition >= static_cast<std::int32_t>(lOrder.StockIndices.size())) continue;
    ++FAttemptId;
    aAction.Kind = soaOptimizeStock;
    aAction.TrajectoryId = lOrder.Id;
    aAction.AttemptId = FAttemptId;
    aAction.Stock = FContext->Stock[lOrder.StockIndices[FStockPosition]];
    aAction.Purpose = lOrder.Purpose;
    aAction.CapturePolicy = lOrder.CapturePolicy;
    aAction.Speculative = true;
    aAction.AllowIdenticalCopy = false;
    aAction.InvokeCompletionCallback = false;
    aAction.HasLaterStocks = FStockPosition + 1 < static_cast<std::int32_t>(lOrder.StockIndices.size());
    aAction.HasPriorAcceptedStock = FAcceptedInRun;
    FWaitingForResult = true;
    return true;
  }
}

// A 32-bit xorshift generator of its own, apart from the shared one, so the same MetaSeed gives
// the same perturbations whatever other threads shuffle.
std::uint32_t TKvSearchSheetOrderStrategy::NextRandom() {
  std::uint32_t lX = FMetaRandomState == 0 ? cDefaultMetaSeed : FMetaRandomState;
  lX ^= lX << 13;
  lX ^= lX >> 17;
  lX ^= lX << 5;
  FMetaRandomState = lX;
  return lX;
}

// Adds orders once the queue has run out. Phase 0 prepares the perturbation, phase 1 adds varied
// copies of the best order, phase 2 queues the closing passes, and 3 means finished. A call can
// end without having added anything.
void TKvSearchSheetOrderStrategy::ExpandOrders() {
  const TKvSheetOrderSearchOptions& lOptions = FContext->Search;
  // With one stock to accept, each sheet already has its own order and nothing can be permuted.
  if (FContext->MaxAcceptedStockCount == 1) {
    FFinalOrderStart = static_cast<std::int32_t>(FOrders.size());
    FExpansionPhase = 3;
    return;
  }
  if (FExpansionPhase == 0) {
    if (FBestOrder.empty()) FBestOrder = SmallFirstOrder();
    FMetaGeneratedCount = 0;
    FMetaRandomState = lOptions.MetaSeed != 0 ? lOptions.MetaSeed : cDefaultMetaSeed;
    FMetaStrength = 1;
    FMetaHasBaseline = false;
    FExpansionPhase = 1;
    return;
  }
  if (FExpansionPhase == 1) {
    if (lOptions.EnableMetaSearch && FBestOrder.size() > 1) {
      while (FMetaGeneratedCount < lOptions.MetaIterations) {
        const std::int32_t lLength = static_cast<std::int32_t>(FBestOrder.size());
        // The most swaps in one go: 5 for an order of 20 stocks, and 2 for one of 3.
        const std::int32_t lMaxStrength = std::max(lLength / 4, 2);
        // Judges the previous perturbation. If it brought neither more mandatory pieces nor less
        // free area, the next one swaps more; after an improvement, or past the maximum, the
        // strength goes back to 1.
        if (FMetaHasBaseline) {
          if (!FHaveSearchBest)
            ++FMetaStrength;
          else if (FBestSearchMetrics.MandatoryPlacedCount <= FMetaBeforeMandatory &&
                   SheetOrderFreeArea(FBestSearchMetrics) >= FMetaBeforeWaste)
            ++FMetaStrength;
          else
            FMetaStrength = 1;
          if (FMetaStrength > lMaxStrength) FMetaStrength = 1;
        }
        ++FMetaGeneratedCount;
        if (FHaveSearchBest) {
          FMetaBeforeMandatory = FBestSearchMetrics.MandatoryPlacedCount;
          FMetaBeforeWaste = SheetOrderFreeArea(FBestSearchMetrics);
          FMetaHasBaseline = true;
        }
        std::vector<std::int32_t> lOrder = FBestOrder;
        const std::uint32_t lCount = static_cast<std::uint32_t>(lOrder.size());
        for (std::int32_t lSwap = 0; lSwap < FMetaStrength; ++lSwap) {
          // Both picks can hit the same position, and swaps can cancel out. The order is then
          // already known, nothing is added, and the loop goes on to the next iteration.
          const std::uint32_t lI = NextRandom() % lCount;
          const std::uint32_t lJ = NextRandom() % lCount;
          std::swap(lOrder[lI], lOrder[lJ]);
        }
        const std::size_t lBefore = FOrders.size();
        // Forced past the evaluation budget; MetaIterations limits this phase instead.
        AddOrderWithVariant(lOrder, true);
        // Stops after one iteration that added orders, so they are run and can change FBestOrder
        // before the next perturbation is derived from it.
        if (FOrders.size() > lBefore) return;
      }
    }
    FExpansionPhase = 2;
    return;
  }
  if (FExpansionPhase == 2) {
    FFinalOrderStart = static_cast<std::int32_t>(FOrders.size());
    // The closing passes work on the order that was published, falling back to the search best if
    // there is none.
    const std::vector<std::int32_t> lBase = FBestPublishOrder.empty() ? FBestOrder : FBestPublishOrder;
    const bool lVariant = UsageVariantActive();
    for (const auto& [lEnabled, lPurpose] :
         {std::pair{lOptions.EnableRefinePass, sopRefine}, std::pair{lOptions.EnableFromEmptyPass, sopFromEmpty}}) {
      if (!lEnabled) continue;
      AddOrder(lBase, lPurpose, true, scpNormal);
      if (lVariant) AddOrder(lBase, lPurpose, true, scpRejectSparseLarge);
    }
  }
  FExpansionPhase = 3;
}

// Takes in the result of either kind of attempt. The shared state is updated first and the tree is
// served last, because DfsCompleteAttempt reads the metrics, the accepted count and the stop flag
// set here.
void TKvSearchSheetOrderStrategy::CompleteAttempt(const TKvSheetOrderAttemptResult& aResult) {
  if (!FWaitingForResult) throw EInvalidOpException("No sheet-order attempt is in flight");
  FWaitingForResult = false;
  ++FStockPosition;
  // Has to precede RecordTrajectoryResult, which compares FCurrentMetrics with the bests.
  if (aResult.CumulativeMetrics.Valid) FCurrentMetrics = aResult.CumulativeMetrics;
  const bool lInSearch = SearchRunning();
  if (aResult.Status == satsAccepted) {
    FAcceptedInRun = true;
    ++FAcceptedStockCount;
    const std::int32_t lMax = FContext->MaxAcceptedStockCount;
    if (lMax > 0 && FAcceptedStockCount >= lMax) FStopTrajectory = true;
    // In the tree search FOrderIndex does not describe the path being tried, so DfsCompleteAttempt
    // records that result itself.
    if (!lInSearch && CurrentOrderValid())
      RecordTrajectoryResult(FOrders[FOrderIndex]->StockIndices, FOrders[FOrderIndex]->Id);
  }
  if (aResult.RemainingTotalCount < 1 || (FContext->OptionalMode() && aResult.RemainingMandatoryCount < 1))
    FStopTrajectory = true;
  if (aResult.Status == satsCancelled || aResult.Status == satsTaskLimitReached) AbortInFlight();
  if (lInSearch) DfsCompleteAttempt(aResult);
}

// ---- Search strategy: progress and estimates ----

float TKvSearchSheetOrderStrategy::BaseFraction(float aProgress) const {
  // A new node weighs four attempts. With caps of 100 nodes and 400 attempts and one policy the
  // divisor is 800; 50 nodes and 100 attempts done give 300 / 800 = 0.375.
  const double lDivisor = (4.0 * FDfsNodeCap + static_cast<double>(FDfsAttemptCap)) * std::max(FDfsPolicyCount, 1);
  if (!(lDivisor > 0)) return 0;
  double lDone = 4.0 * FDfsNodesExpanded + FDfsAttemptsDone;
  if (FWaitingForResult) lDone += aProgress;
  return static_cast<float>(std::clamp(lDone / lDivisor, 0.0, 1.0));
}

// Priming takes the first tenth of the range, the tree half of what then remains, and the queue
// the rest.
float TKvSearchSheetOrderStrategy::ComputeProgress(float aProgress) const {
  if (FCompleted) return 1;
  const float lP = aProgress > 0 ? std::min(aProgress, 1.0f) : 0.0f;
  if (SearchRunning()) return FQueueProgressBase + BaseFraction(lP) * (1 - FQueueProgressBase) * 0.5f;
  float lOrderPart = 0;
  if (CurrentOrderValid() && !FOrders[FOrderIndex]->StockIndices.empty())
    lOrderPart = std::min((FStockPosition + lP) / static_cast<float>(FOrders[FOrderIndex]->StockIndices.size()), 1.0f);
  if (FDfsPrimingPrimary) {
    const std::int32_t lI = std::max(FOrderIndex, 0);
    const std::int32_t lN = std::max(FPrimingOrderCount, 1);
    // With three priming orders and the second one half done, this gives (1 + 0.5) * 0.1 / 3 =
    // 0.05.
    return (std::min(lI, lN - 1) + (lI < lN ? lOrderPart : 1.0f)) * 0.1f / lN;
  }
  const TKvSheetOrderSearchOptions& lOptions = FContext->Search;
  const bool lVariant = UsageVariantActive();
  const std::int32_t lPerPass = lVariant ? 2 : 1;
  std::int32_t lPasses = (lOptions.EnableRefinePass ? lPerPass : 0) + (lOptions.EnableFromEmptyPass ? lPerPass : 0);
  if (FContext->MaxAcceptedStockCount == 1) lPasses = 0;
  std::int32_t lMeta = 0;
  if (FExpansionPhase <= 1 && lOptions.EnableMetaSearch && FContext->MaxAcceptedStockCount != 1 &&
      FContext->Stock.size() >= 2)
    lMeta = std::max(lOptions.MetaIterations - FMetaGeneratedCount, 0) * lPerPass;
  // The total includes orders still expected from later phases, so that the value does not leap
  // ahead and then stand still. Orders run before the tree search are taken off again.
  const std::int64_t lTotal = std::max<std::int64_t>(
      static_cast<std::int64_t>(FOrders.size()) + lMeta + (FExpansionPhase < 2 ? lPasses : 0) - FQueueOrderOffset, 1);
  const std::int64_t lDone = std::max(FOrderIndex - FQueueOrderOffset, 0);
  const float lRatio = (lOrderPart + static_cast<float>(std::min(lTotal, lDone))) / static_cast<float>(lTotal);
  float lResult = FQueueProgressBase > 0 ? FQueueProgressBase + (1 - FQueueProgressBase) * lRatio : lRatio;
  // The full value of 1 is reserved for a completed material.
  return std::min(lResult, 0.99f);
}

// The expected total can change as orders are added, so the highest value so far is kept and the
// reported progress does not go backwards.
float TKvSearchSheetOrderStrategy::Progress(float aCurrentAttemptProgress) {
  FReportedProgress = std::max(FReportedProgress, ComputeProgress(aCurrentAttemptProgress));
  return FReportedProgress;
}

// Lists the work that can be foreseen: the rest of the running order and, while priming, the
// priming orders behind it. The result is false when there is no running order to describe, during
// the tree search for instance. On true, the first item is the running order.
bool TKvSearchSheetOrderStrategy::CollectRemainingWork(std::vector<TWorkItem>& aItems) const {
  aItems.clear();
  if (FCompleted || FAborted || SearchRunning() || !CurrentOrderValid()) return false;
  const TKvStockOrder& lOrder = *FOrders[FOrderIndex];
  if (FStockPosition >= static_cast<std::int32_t>(lOrder.StockIndices.size())) return false;
  TWorkItem lCurrent;
  for (std::size_t lIndex = FStockPosition; lIndex < lOrder.StockIndices.size(); ++lIndex)
    lCurrent.Areas.push_back(EffectiveUsableArea(FContext->Stock[lOrder.StockIndices[lIndex]]));
  // The current metrics and counts make this estimate follow the usage reached so far.
  lCurrent.Estimate = EstimateAttempts(lCurrent.Areas, FCurrentMetrics, FAcceptedStockCount, FStockPosition);
  aItems.push_back(std::move(lCurrent));
  if (FDfsPrimingPrimary)
    for (std::int32_t lNext = FOrderIndex + 1;
         lNext < FPrimingOrderCount && lNext < static_cast<std::int32_t>(FOrders.size()); ++lNext) {
      TWorkItem lLater;
      for (const std::int32_t lIndex : FOrders[lNext]->StockIndices)
        lLater.Areas.push_back(EffectiveUsableArea(FContext->Stock[lIndex]));
      // Orders not yet begun have no results of their own, so they are estimated from the target
      // usage.
      lLater.Estimate = EstimateAttempts(lLater.Areas, TKvSheetOrderMetrics(), 0, 0);
      aItems.push_back(std::move(lLater));
    }
  return true;
}

// Returns 1 when nothing can be foreseen, so a caller that shares out time still counts one
// attempt.
std::int32_t TKvSearchSheetOrderStrategy::EstimateRemainingAttempts() {
  std::vector<TWorkItem> lItems;
  if (!CollectRemainingWork(lItems)) return 1;
  std::int32_t lTotal = 0;
  for (const TWorkItem& lItem : lItems) lTotal = SaturatedAdd(lTotal, lItem.Estimate.Attempts);
  return lTotal;
}

// Unlike EstimateRemainingAttempts, this looks at the running order alone and returns 0 when there
// is none.
std::int32_t TKvSearchSheetOrderStrategy::EstimateCurrentOrderAttempts() {
  std::vector<TWorkItem> lItems;
  if (!CollectRemainingWork(lItems)) return 0;
  return lItems.front().Estimate.Attempts;
}

// Describes the expected attempts for sharing out time, with one entry per stock still needed. The
// weight is the square root of the area, so a sheet of 4000000 counts 2000 and one a quarter its
// size half of that. The count says how many attempts such a stock is likely to take.
void TKvSearchSheetOrderStrategy::RemainingWork(std::vector<double>& aWeights, std::vector<double>& aCounts) {
  aWeights.clear();
  aCounts.clear();
  std::vector<TWorkItem> lItems;
  if (!CollectRemainingWork(lItems)) return;
  for (const TWorkItem& lItem : lItems) {
    const std::size_t lNeeded = std::min<std::size_t>(lItem.Estimate.NeededItems, lItem.Areas.size());
    for (std::size_t lIndex = 0; lIndex < lNeeded; ++lIndex) {
      const std::int64_t lArea = lItem.Areas[lIndex];
      aWeights.push_back(lArea > 0 ? std::sqrt(static_cast<double>(lArea)) : 0.0);
      aCounts.push_back(lItem.Estimate.AttemptsPerItem);
    }
  }
}

// True during priming and the tree search below the high-volume quantity. It turns false once the
// tree is finished, the material is completed or an abort has been made.
bool TKvSearchSheetOrderStrategy::UsesRemainingTimeWindow() {
  return FDfsEnabled && !FDfsFinished && !FCompleted && !FAborted &&
         FContext->TotalDemandCount() < FContext->Search.HighVolumeQuantity;
}
