/*
 * Drives the sheet order strategies through their action protocol and checks the records, sorts,
 * budgets and settings around them. BeginMaterial takes a context, NextAction hands out one step
 * at a time, and a step that optimises a stock must be answered by CompleteAttempt before the next
 * is fetched. The sequential strategy gets canned results from small helpers. The search strategy
 * runs against a scripted task that keeps its own stock and demand, so its result can be compared
 * with the best of all orders.
 */
#include "Driver/uKvSheetOrderStrategy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include "uZrExceptions.h"

namespace {

// The token names one physical sheet and the sheet id its type, so several occurrences may share
// an id. The usable area stays unset, which lets EffectiveUsableArea derive it from the field and
// the holes.
TKvSheetOccurrence Stock(std::int64_t aToken, std::int64_t aSheetId, std::uint32_t aLength, std::uint32_t aWidth,
                         std::int32_t aQuantity = 1) {
  TKvSheetOccurrence lStock;
  lStock.OccurrenceToken = aToken;
  lStock.SheetId = aSheetId;
  lStock.OriginalIndex = static_cast<std::int32_t>(aToken);
  lStock.Length = aLength;
  lStock.Width = aWidth;
  // Widened before the multiplication, as the product of two 32-bit sides can exceed 32 bits.
  lStock.Field = static_cast<std::int64_t>(aLength) * aWidth;
  lStock.Quantity = aQuantity;
  return lStock;
}

// The priority of 1 matters: raising OptionalPriorityBelow above it turns this demand into
// optional demand, which several tests use to leave nothing mandatory.
TKvSheetOrderDemand Demand(std::int64_t aFormatId, std::int32_t aCount, std::uint32_t aLength, std::uint32_t aWidth,
                           std::int32_t aPriority = 1) {
  TKvSheetOrderDemand lDemand;
  lDemand.FormatId = aFormatId;
  lDemand.Count = aCount;
  lDemand.Length = aLength;
  lDemand.Width = aWidth;
  lDemand.EffectivePriority = aPriority;
  lDemand.CanRotate = true;
  return lDemand;
}

// Sets both remaining counts to the same number, as if the demand left were mandatory throughout.
// Tests that need optional demand overwrite one of them.
TKvSheetOrderAttemptResult Result(TKvSheetAttemptStatus aStatus, std::int32_t aRemaining) {
  TKvSheetOrderAttemptResult lResult;
  lResult.Status = aStatus;
  lResult.RemainingTotalCount = aRemaining;
  lResult.RemainingMandatoryCount = aRemaining;
  return lResult;
}

std::vector<TKvSheetOrderActionKind> Kinds(TKvSheetOrderStrategy& aStrategy, std::int32_t aRemaining = 5) {
  std::vector<TKvSheetOrderActionKind> lKinds;
  TKvSheetOrderAction lAction;
  while (aStrategy.NextAction(lAction)) {
    lKinds.push_back(lAction.Kind);
    // Without an answer the next call of NextAction would throw, so each attempt is closed at once
    // with the same remaining count.
    if (lAction.Kind == soaOptimizeStock) aStrategy.CompleteAttempt(Result(satsNoResult, aRemaining));
    // Ends the loop for a strategy that would go on for ever, so the comparison fails instead of
    // the test hanging.
    if (lKinds.size() > 1000) break;
  }
  return lKinds;
}

// Reduces a list to its tokens. Sheet ids would not do, since they do not show which of several
// equal occurrences stands where.
std::vector<std::int64_t> Tokens(std::span<const TKvSheetOccurrence> aSheets) {
  std::vector<std::int64_t> lTokens;
  for (const auto& lSheet : aSheets) lTokens.push_back(lSheet.OccurrenceToken);
  return lTokens;
}

// ---- Records and metric operations ----

TEST(SheetOrderRecords, EffectiveAreasAndDemandCounts) {
  TKvSheetOccurrence lStock = Stock(1, 1, 100, 50);
  lStock.HoleArea = 1000;
  // 100 x 50 less 1000 of holes is 4000. An explicit usable area replaces that calculation
  // altogether.
  EXPECT_EQ(EffectiveUsableArea(lStock), 4000);
  lStock.UsableArea = 3000;
  EXPECT_EQ(EffectiveUsableArea(lStock), 3000);
  lStock.UsableArea = 0;
  // A usable area of 0 normally means that none was given. The flag makes the zero count, for a
  // sheet that really has nothing left to use.
  lStock.UsableAreaSet = true;
  EXPECT_EQ(EffectiveUsableArea(lStock), 0);

  TKvSheetOrderContext lContext;
  lContext.Demand = {Demand(1, 3, 10, 10, 5), Demand(2, -2, 10, 10, 1), Demand(3, 4, 10, 10, 1)};
  // The count of -2 adds nothing: 3 + 0 + 4 = 7. With an optional limit of 2 the two demands of
  // priority 1 drop out and 3 stay mandatory.
  EXPECT_EQ(lContext.TotalDemandCount(), 7);
  EXPECT_EQ(lContext.MandatoryDemandCount(), 7);
  lContext.OptionalPriorityBelow = 2;
  EXPECT_EQ(lContext.MandatoryDemandCount(), 3);
  EXPECT_THROW(lContext.Assign(nullptr), EArgumentNilException);
  // Assigning a context to itself must not empty the lists it is about to copy.
  lContext.Assign(&lContext);
  EXPECT_EQ(lContext.Demand.size(), 3u);
}

TEST(SheetOrderRecords, MandatoryTiersStaySortedAndCompareFromTheTop) {
  std::vector<TKvSheetOrderMandatoryPriorityTier> lA, lB;
  AddMandatoryPlacement(lA, 3, 2);
  AddMandatoryPlacement(lA, 7, 1);
  AddMandatoryPlacement(lA, 3, 1);
  // A placement of zero pieces still opens a tier, so there are three afterwards. The second call
  // for priority 3 adds to the existing tier: 2 + 1 = 3.
  AddMandatoryPlacement(lA, 5, 0);
  ASSERT_EQ(lA.size(), 3u);
  EXPECT_EQ(lA[0].EffectivePriority, 7);
  EXPECT_EQ(lA[1].EffectivePriority, 5);
  EXPECT_EQ(lA[2].EffectivePriority, 3);
  EXPECT_EQ(lA[2].PlacedCount, 3);
  EXPECT_THROW(AddMandatoryPlacement(lA, 3, -1), EArgumentOutOfRangeException);
  // The tier holds 3 already, so adding the largest integer would overflow. It is reported instead
  // of wrapping to a negative count.
  EXPECT_THROW(AddMandatoryPlacement(lA, 3, cKvMaxInteger), ERangeError);

  AddMandatoryPlacement(lB, 3, 50);
  // One piece at priority 7 outweighs any number at 3.
  EXPECT_GT(CompareMandatoryTiers(lA, lB), 0);
  EXPECT_LT(CompareMandatoryTiers(lB, lA), 0);
  AddMandatoryPlacement(lB, 7, 1);
  // The tiers at 7 are equal now, so the lower ones decide. The empty tier at 5 gives lA no
  // advantage, and at 3 it has 3 pieces against 50.
  EXPECT_LT(CompareMandatoryTiers(lA, lB), 0);
  EXPECT_EQ(CompareMandatoryTiers(lA, lA), 0);
}

TEST(SheetOrderRecords, DominanceNeedsOneStrictGain) {
  TKvSheetOrderMetrics lA, lB;
  lA.PlacedCount = lB.PlacedCount = 5;
  lA.UsableArea = lB.UsableArea = 100;
  // Equal metrics dominate in neither direction. One unit less plain waste is enough, provided
  // nothing else is worse.
  EXPECT_FALSE(SheetOrderMetricsDominate(lA, lB));
  lA.PlainWasteArea = -1;
  EXPECT_TRUE(SheetOrderMetricsDominate(lA, lB));
  // More reusable parts count as a loss here. lA now leads in waste and lB in this count, so
  // neither dominates the other.
  lA.ReusableCount = 1;
  EXPECT_FALSE(SheetOrderMetricsDominate(lA, lB));
  EXPECT_FALSE(SheetOrderMetricsDominate(lB, lA));
}

// ---- Comparers and sorts ----

TEST(SheetOrderSequentialSort, TiesFallToStackCuttingThenPriority) {
  // 100 x 50 and 50 x 100 have the same longest side and the same area, so the size rules tie and
  // the later ones become visible.
  TKvSheetOccurrence lPlain = Stock(1, 1, 100, 50);
  TKvSheetOccurrence lStacked = Stock(2, 2, 50, 100);
  lStacked.StackCutting = lStacked.IsStandard = true;
  lStacked.StackSize = 4;
  // A negative result puts the first argument first. Stack cutting leads from large and trails
  // from small, and a bigger stack behaves the same way.
  EXPECT_LT(SheetCompareFromLarge(lStacked, lPlain), 0);
  EXPECT_GT(SheetCompareFromSmall(lStacked, lPlain), 0);

  TKvSheetOccurrence lBigStack = lStacked;
  lBigStack.StackSize = 8;
  EXPECT_LT(SheetCompareFromLarge(lBigStack, lStacked), 0);
  EXPECT_GT(SheetCompareFromSmall(lBigStack, lStacked), 0);

  TKvSheetOccurrence lHigh = lPlain;
  lHigh.Priority = 3;
  // Unlike stack cutting, the priority is not reversed: the higher one comes first from large and
  // from small.
  EXPECT_LT(SheetCompareFromLarge(lHigh, lPlain), 0);
  EXPECT_LT(SheetCompareFromSmall(lHigh, lPlain), 0);
  EXPECT_EQ(SheetCompareFromLarge(lPlain, lPlain), 0);

  // Longest side decides before the area.
  EXPECT_LT(SheetCompareFromLarge(Stock(3, 3, 200, 10), Stock(4, 4, 150, 150)), 0);
  EXPECT_LT(SheetCompareFromSmall(Stock(4, 4, 150, 150), Stock(3, 3, 200, 10)), 0);
}

TEST(SheetOrderSequentialSort, QuantityBeyondTheSheetGoesToTheExtraPart) {
  // Sheet 7 may be tried twice in the normal part; its other two occurrences come after all normal ones.
  std::vector<TKvSheetOccurrence> lSheets = {Stock(1, 7, 300, 300, 2), Stock(2, 7, 300, 300, 2),
                                             Stock(3, 7, 300, 300, 2), Stock(4, 7, 300, 300, 2),
                                             Stock(5, 8, 100, 100, 1)};
  // Quantity 2 is stated on all four occurrences of sheet 7 and is a limit for the id, not per
  // row. The first two in list order fill it, so tokens 3 and 4 are the extra ones.
  std::vector<TKvSheetOccurrence> lNormal, lExtra;
  TKvSequentialSheetOrderStrategy::SplitSheetList(lSheets, lNormal, lExtra);
  EXPECT_EQ(Tokens(lNormal), (std::vector<std::int64_t>{1, 2, 5}));
  EXPECT_EQ(Tokens(lExtra), (std::vector<std::int64_t>{3, 4}));

  auto lLarge = lSheets;
  TKvSequentialSheetOrderStrategy::SortSheetsFromLarge(lLarge);
  // The parts are sorted separately and then joined. The extra sheets of 300 x 300 come after the
  // one of 100 x 100, although by size alone they would lead.
  EXPECT_EQ(Tokens(lLarge), (std::vector<std::int64_t>{1, 2, 5, 3, 4}));
  auto lSmall = lSheets;
  EXPECT_TRUE(TKvSequentialSheetOrderStrategy::SortSheetsFromSmall(lSmall, false));
  EXPECT_EQ(Tokens(lSmall), (std::vector<std::int64_t>{5, 1, 2, 3, 4}));
  auto lRandom = lSheets;
  TKvSequentialSheetOrderStrategy::SortSheetsRandom(lRandom);
  // The order within the extra part is random too, so its tokens are sorted before the comparison.
  // What has to hold is that the last two places belong to it.
  std::vector<std::int64_t> lTail = {lRandom[3].OccurrenceToken, lRandom[4].OccurrenceToken};
  std::sort(lTail.begin(), lTail.end());
  EXPECT_EQ(lTail, (std::vector<std::int64_t>{3, 4}));

  auto lCustom = lSheets;
  EXPECT_TRUE(TKvSequentialSheetOrderStrategy::SortSheets(lCustom, soCustom, false));
  // A custom order is left exactly as given, without moving the extra occurrences to the end. A
  // value outside the enumeration is refused.
  EXPECT_EQ(Tokens(lCustom), Tokens(lSheets));
  EXPECT_THROW(TKvSequentialSheetOrderStrategy::SortSheets(lCustom, static_cast<TSheetOrder>(9), false),
               EArgumentException);
}

TEST(SheetOrderSequentialSort, SmallSheetTriesShuffleOnlyTheSmallRun) {
  // Longest side 900: the third is 300, so only the sheets within 300 x 300 are shuffled.
  std::vector<TKvSheetOccurrence> lSheets = {Stock(1, 1, 900, 900), Stock(2, 2, 100, 100), Stock(3, 3, 200, 200),
                                             Stock(4, 4, 300, 300), Stock(5, 5, 400, 100)};
  // Seeds the shuffle so that the 40 runs below are the same each time.
  SetSheetOrderRandomSeed(7);
  std::set<std::vector<std::int64_t>> lHeads;
  for (int lRun = 0; lRun < 40; ++lRun) {
    auto lCopy = lSheets;
    EXPECT_TRUE(TKvSequentialSheetOrderStrategy::SortSheetsFromSmall(lCopy, true));
    const auto lTokens = Tokens(lCopy);
    // The 400 x 100 sheet has less area than the 300 x 300 one but a side above 300, so it is not
    // part of the shuffled run. It keeps its sorted place before the largest sheet.
    EXPECT_EQ((std::vector<std::int64_t>(lTokens.begin() + 3, lTokens.end())), (std::vector<std::int64_t>{5, 1}));
    lHeads.insert(std::vector<std::int64_t>(lTokens.begin(), lTokens.begin() + 3));
  }
  // Shows that shuffling takes place at all: an unchanged head in all runs would leave a single
  // element in the set.
  EXPECT_GT(lHeads.size(), 1u);
  // A run of one is no shuffle.
  std::vector<TKvSheetOccurrence> lOne = {Stock(1, 1, 900, 900), Stock(2, 2, 100, 100), Stock(3, 3, 500, 500)};
  // The result tells whether the try can yield a new order. Here the limit is 300 again and only
  // one sheet lies within it.
  EXPECT_FALSE(TKvSequentialSheetOrderStrategy::SortSheetsFromSmall(lOne, true));
}

// ---- Sequential strategy ----

TKvSheetOrderContext SequentialContext(std::vector<TKvSheetOccurrence> aStock) {
  // The demand of five small pieces at priority 1 keeps the strategy busy, because the canned
  // results and not the real sizes decide when it is used up.
  TKvSheetOrderContext lContext;
  lContext.Stock = std::move(aStock);
  lContext.Demand = {Demand(1, 5, 10, 10)};
  return lContext;
}

TEST(SheetOrderSequential, EmptyStockAndNoMandatoryDemandNeverOptimise) {
  TKvSequentialSheetOrderStrategy lStrategy;
  TKvSheetOrderContext lContext = SequentialContext({});
  lStrategy.BeginMaterial(&lContext);
  // The trajectory is opened even without stock, and the material is finished directly after it.
  // No attempt lies in between that would need an answer.
  EXPECT_EQ(Kinds(lStrategy), (std::vector<TKvSheetOrderActionKind>{soaBeginTrajectory, soaFinishMaterial}));
  TKvSheetOrderAction lAction;
  // After the end NextAction returns false and also resets the action, so a caller does not act on
  // the previous one again.
  EXPECT_FALSE(lStrategy.NextAction(lAction));
  EXPECT_EQ(lAction.Kind, soaNone);

  lContext = SequentialContext({Stock(1, 1, 100, 100)});
  // Priority 1 is below 5, so the whole demand becomes optional. With nothing mandatory the
  // available sheet is not tried either.
  lContext.OptionalPriorityBelow = 5;
  lStrategy.BeginMaterial(&lContext);
  EXPECT_EQ(Kinds(lStrategy), (std::vector<TKvSheetOrderActionKind>{soaBeginTrajectory, soaFinishMaterial}));
  EXPECT_THROW(lStrategy.BeginMaterial(nullptr), EArgumentNilException);
}

TEST(SheetOrderSequential, TriesTheSortedOrderAndPublishesEveryAcceptedSheet) {
  TKvSequentialSheetOrderStrategy lStrategy;
  TKvSheetOrderContext lContext =
      SequentialContext({Stock(1, 1, 100, 100), Stock(2, 2, 300, 300), Stock(3, 3, 200, 200)});
  lStrategy.BeginMaterial(&lContext);
  TKvSheetOrderAction lAction;
  ASSERT_TRUE(lStrategy.NextAction(lAction));
  EXPECT_EQ(lAction.Kind, soaBeginTrajectory);
  EXPECT_FALSE(lAction.ResetToMaterialBaseline);
  ASSERT_TRUE(lStrategy.NextAction(lAction));
  ASSERT_EQ(lAction.Kind, soaOptimizeStock);
  // The sheets are tried by size from large to small: 300, 200, 100, which are tokens 2, 3, 1.
  // Attempt ids start at 1.
  EXPECT_EQ(lAction.Stock.OccurrenceToken, 2);
  EXPECT_EQ(lAction.AttemptId, 1);
  EXPECT_TRUE(lAction.AllowIdenticalCopy);
  EXPECT_TRUE(lAction.InvokeCompletionCallback);
  EXPECT_FALSE(lAction.Speculative);
  // The attempt is still open. Going on now would lose its result, so the call is refused until
  // CompleteAttempt has run.
  EXPECT_THROW(lStrategy.NextAction(lAction), EInvalidOpException);

  TKvSheetOrderAttemptResult lAccepted = Result(satsAccepted, 3);
  lAccepted.CumulativeMetrics.Valid = true;
  lAccepted.CumulativeMetrics.Score = 42;
  lStrategy.CompleteAttempt(lAccepted);
  // Each attempt takes one result. A second one would count the same sheet twice.
  EXPECT_THROW(lStrategy.CompleteAttempt(lAccepted), EInvalidOpException);
  ASSERT_TRUE(lStrategy.NextAction(lAction));
  // The acceptance is published as an action of its own before the next sheet, with the cumulative
  // metrics from the result.
  EXPECT_EQ(lAction.Kind, soaPublishIncumbent);
  EXPECT_EQ(lAction.PublishKind, sopkSequentialSheet);
  EXPECT_EQ(lAction.Metrics.Score, 42);
  ASSERT_TRUE(lStrategy.NextAction(lAction));
  EXPECT_EQ(lAction.Stock.OccurrenceToken, 3);
  // A rejected sheet is only skipped; exhausted demand ends the material after the publication.
  lStrategy.CompleteAttempt(Result(satsRejected, 3));
  ASSERT_TRUE(lStrategy.NextAction(lAction));
  EXPECT_EQ(lAction.Stock.OccurrenceToken, 1);
  lStrategy.CompleteAttempt(Result(satsAccepted, 0));
  ASSERT_TRUE(lStrategy.NextAction(lAction));
  // The demand is used up, but the last accepted sheet is still published first. Finishing at once
  // would drop it.
  EXPECT_EQ(lAction.Kind, soaPublishIncumbent);
  ASSERT_TRUE(lStrategy.NextAction(lAction));
  EXPECT_EQ(lAction.Kind, soaFinishMaterial);
  EXPECT_FALSE(lStrategy.NextAction(lAction));
}

TEST(SheetOrderSequential, StopRules) {
  struct TCase {
    const char* Name;
    TKvSheetAttemptStatus Status;
    std::int32_t RemainingMandatory;
    std::int32_t RemainingTotal;
    std::int32_t OptionalBelow;
    bool Continues;
  };
  // The status decides first: a cancellation or the task limit ends the material whatever is left.
  // Otherwise the demand counts, where optional pieces alone keep the strategy going only as long
  // as no optional limit is set.
  const TCase lCases[] = {
      {"no result moves on", satsNoResult, 3, 3, 0, true},
      {"error moves on", satsError, 3, 3, 0, true},
      {"cancelled finishes", satsCancelled, 3, 3, 0, false},
      {"task limit finishes", satsTaskLimitReached, 3, 3, 0, false},
      {"no demand left finishes", satsNoResult, 0, 0, 0, false},
      {"optional only left finishes in optional mode", satsNoResult, 0, 2, 1, false},
      {"optional only left goes on otherwise", satsNoResult, 0, 2, 0, true},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TKvSequentialSheetOrderStrategy lStrategy;
    TKvSheetOrderContext lContext = SequentialContext({Stock(1, 1, 100, 100), Stock(2, 2, 90, 90)});
    lContext.OptionalPriorityBelow = lCase.OptionalBelow;
    lStrategy.BeginMaterial(&lContext);
    TKvSheetOrderAction lAction;
    // The first action opens the trajectory and the second is the attempt that the result below
    // answers.
    lStrategy.NextAction(lAction);
    lStrategy.NextAction(lAction);
    TKvSheetOrderAttemptResult lResult = Result(lCase.Status, lCase.RemainingTotal);
    lResult.RemainingMandatoryCount = lCase.RemainingMandatory;
    lStrategy.CompleteAttempt(lResult);
    ASSERT_TRUE(lStrategy.NextAction(lAction));
    // None of the cases is an acceptance, so no publication can come between the result and this
    // action.
    EXPECT_EQ(lAction.Kind, lCase.Continues ? soaOptimizeStock : soaFinishMaterial);
  }
}

TEST(SheetOrderSequential, ProgressAndEstimates) {
  TKvSequentialSheetOrderStrategy lStrategy;
  TKvSheetOrderContext lContext =
      SequentialContext({Stock(1, 1, 100, 100), Stock(2, 2, 100, 100), Stock(3, 3, 100, 100), Stock(4, 4, 100, 100)});
  lContext.Demand = {Demand(1, 1, 100, 100)};
  lStrategy.BeginMaterial(&lContext);
  // No sheet is done yet, so half of the first of four gives 0.5 / 4 = 0.125.
  EXPECT_EQ(lStrategy.Progress(0.5f), 0.125f);
  // One sheet holds 80 % of its area at the default target, so two are needed of four.
  EXPECT_EQ(lStrategy.EstimateRemainingAttempts(), 2);
  TKvSheetOrderAction lAction;
  lStrategy.NextAction(lAction);
  for (int lAttempt = 0; lAttempt < 3; ++lAttempt) {
    lStrategy.NextAction(lAction);
    lStrategy.CompleteAttempt(Result(satsNoResult, 1));
  }
  lStrategy.NextAction(lAction);
  ASSERT_EQ(lAction.Kind, soaOptimizeStock);
  // The fraction of the current attempt is held between 0 and 1. With three of four done, 1.5
  // counts as 1 and gives 4 / 4, while -1 counts as 0 and gives 3 / 4.
  EXPECT_EQ(lStrategy.Progress(1.5f), 1.0f);
  EXPECT_EQ(lStrategy.Progress(-1.0f), 0.75f);
  // The demand alone would still call for two sheets, but only one is left.
  EXPECT_EQ(lStrategy.EstimateRemainingAttempts(), 1);
}

TEST(SheetOrderSequential, ReplaceConsumeAndRequeueStock) {
  TKvSequentialSheetOrderStrategy lStrategy;
  TKvSheetOrderContext lContext =
      SequentialContext({Stock(1, 1, 400, 400), Stock(2, 2, 300, 300), Stock(3, 3, 200, 200), Stock(4, 4, 100, 100)});
  lStrategy.BeginMaterial(&lContext);
  TKvSheetOrderAction lAction;
  lStrategy.NextAction(lAction);
  lStrategy.NextAction(lAction);
  EXPECT_EQ(lAction.Stock.OccurrenceToken, 1);
  const std::int64_t lTokens[] = {3, 99};
  // While an attempt is open the order must not change under it, so consuming, requeuing and
  // replacing are all refused. The same calls go through once the result is in.
  EXPECT_THROW(lStrategy.ConsumeOccurrenceTokens(lTokens), EInvalidOpException);
  EXPECT_THROW(lStrategy.RequeueOccurrence(lAction.Stock), EInvalidOpException);
  EXPECT_THROW(lStrategy.ReplaceRemainingStock({}, soFromLarge, false), EInvalidOpException);
  lStrategy.CompleteAttempt(Result(satsRejected, 5));
  // Token 3 leaves the remaining order, and 99, which is not in it, is passed over without an
  // error.
  lStrategy.ConsumeOccurrenceTokens(lTokens);
  lStrategy.RequeueOccurrence(lAction.Stock);
  // Token 1 was tried already: it comes back at the end and is never copied.
  EXPECT_EQ(Tokens(lStrategy.GetOrder()), (std::vector<std::int64_t>{1, 2, 4, 1}));
  lStrategy.RequeueOccurrence(lAction.Stock);
  // The sheet is already waiting at the end, so a second request does not add it again.
  EXPECT_EQ(lStrategy.GetOrder().size(), 4u);
  std::vector<std::int64_t> lTried;
  while (lStrategy.NextAction(lAction) && lAction.Kind == soaOptimizeStock) {
    lTried.push_back(lAction.Stock.OccurrenceToken);
    // Identical copies are ruled out for the returned sheet only. The sheets not yet tried keep
    // the permission.
    EXPECT_EQ(lAction.AllowIdenticalCopy, lAction.Stock.OccurrenceToken != 1);
    lStrategy.CompleteAttempt(Result(satsNoResult, 5));
  }
  EXPECT_EQ(lTried, (std::vector<std::int64_t>{2, 4, 1}));

  // Starting the material again drops the tried, consumed and requeued sheets of the first round.
  lStrategy.BeginMaterial(&lContext);
  const TKvSheetOccurrence lRest[] = {Stock(8, 8, 10, 10), Stock(9, 9, 50, 50)};
  lStrategy.ReplaceRemainingStock(lRest, soFromSmall, false);
  // The rest is sorted by the order passed with it, here from small, and not by the order of the
  // context.
  EXPECT_EQ(Tokens(lStrategy.GetOrder()), (std::vector<std::int64_t>{8, 9}));
}

TEST(SheetOrderSequential, AbortFinishesAtTheNextAction) {
  TKvSequentialSheetOrderStrategy lStrategy;
  TKvSheetOrderContext lContext = SequentialContext({Stock(1, 1, 100, 100), Stock(2, 2, 90, 90)});
  lStrategy.BeginMaterial(&lContext);
  TKvSheetOrderAction lAction;
  lStrategy.NextAction(lAction);
  // Called with the trajectory open but no attempt running. The strategy does not stop by itself;
  // the caller still has to fetch the finishing action.
  lStrategy.AbortInFlight();
  ASSERT_TRUE(lStrategy.NextAction(lAction));
  EXPECT_EQ(lAction.Kind, soaFinishMaterial);
  EXPECT_EQ(lStrategy.Progress(0), 1.0f);
  // The estimate is still one after the end, although nothing remains.
  EXPECT_EQ(lStrategy.EstimateRemainingAttempts(), 1);
}

// ---- Factory ----

TEST(SheetOrderFactory, SearchOnlyForPermutationsOfPlainStock) {
  EXPECT_THROW(CreateSheetOrderStrategy(nullptr), EArgumentNilException);
  struct TCase {
    const char* Name;
    TSheetOrder Order;
    std::size_t StockCount;
    bool GroupOrOrder;
    bool StackCutting;
    bool Search;
  };
  // A search needs at least two sheets to put in order, and neither a group order nor stack
  // cutting that fixes the sequence. The rows switch these conditions off one at a time.
  const TCase lCases[] = {
      {"from large", soFromLarge, 3, false, false, false},
      {"custom", soCustom, 3, false, false, false},
      {"permutations", soAllPermutations, 3, false, false, true},
      {"permutations of one sheet", soAllPermutations, 1, false, false, false},
      {"permutations with group order", soAllPermutations, 3, true, false, false},
      {"permutations with stack cutting", soAllPermutations, 3, false, true, false},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TKvSheetOrderContext lContext;
    lContext.SheetOrder = lCase.Order;
    lContext.HasGroupOrOrder = lCase.GroupOrOrder;
    lContext.HasStackCutting = lCase.StackCutting;
    lContext.Demand = {Demand(1, 2, 10, 10)};
    // Each further sheet is 100 longer than the one before, so from large starts with the last
    // token. That is what the check of the fallback order relies on.
    for (std::size_t lIndex = 0; lIndex < lCase.StockCount; ++lIndex)
      lContext.Stock.push_back(Stock(static_cast<std::int64_t>(lIndex + 1), static_cast<std::int64_t>(lIndex + 1),
                                     100 + 100 * static_cast<std::uint32_t>(lIndex), 100));
    auto lStrategy = CreateSheetOrderStrategy(&lContext);
    const bool lIsSearch = dynamic_cast<TKvSearchSheetOrderStrategy*>(lStrategy.get()) != nullptr;
    EXPECT_EQ(lIsSearch, lCase.Search);
    if (!lIsSearch && lCase.Order == soAllPermutations) {
      // Falls back to from large; the caller's context keeps its order.
      EXPECT_EQ(lStrategy->GetContext().SheetOrder, soFromLarge);
      EXPECT_EQ(lContext.SheetOrder, soAllPermutations);
      auto& lSequential = dynamic_cast<TKvSequentialSheetOrderStrategy&>(*lStrategy);
      EXPECT_EQ(lSequential.GetOrder().front().OccurrenceToken, static_cast<std::int64_t>(lCase.StockCount));
    }
  }
}

// ---- Search strategy ----

// A scripted task: each attempt fills the stock greedily with the remaining pieces, largest first, and reports
// deterministic metrics that depend only on the stock and the remaining demand. The score of a material result is
// 10 x placed area less the stock area used, less a per-sheet handling cost.
class TScriptedTask {
 public:
  // A piece is only an area here, with a width of 1 in the demand. The list must be sorted by
  // falling area, because Attempt takes it in the given order to be greedy.
  struct TPiece {
    std::int64_t FormatId;
    std::int64_t Area;
    std::int32_t Count;
  };

  TScriptedTask(std::vector<std::int64_t> aCapacities, std::vector<TPiece> aPieces, std::vector<double> aCosts)
      : theCapacities(std::move(aCapacities)), thePieces(std::move(aPieces)), theCosts(std::move(aCosts)) {}

  TKvSheetOrderContext Context() const {
    TKvSheetOrderContext lContext;
    lContext.SheetOrder = soAllPermutations;
    lContext.MaterialKind = mk2D;
    for (std::size_t lIndex = 0; lIndex < theCapacities.size(); ++lIndex) {
      // Token and index differ by one, and Drive turns the token back into the index. The sheet
      // ids start at 11 and are all different, so no stock counts as another occurrence of the
      // same sheet.
      TKvSheetOccurrence lStock = Stock(static_cast<std::int64_t>(lIndex) + 1, static_cast<std::int64_t>(lIndex) + 11,
                                        static_cast<std::uint32_t>(theCapacities[lIndex]), 1);
      lStock.UsableArea = theCapacities[lIndex];
      lContext.Stock.push_back(lStock);
    }
    for (const TPiece& lPiece : thePieces) {
      TKvSheetOrderDemand lDemand = Demand(lPiece.FormatId, lPiece.Count, static_cast<std::uint32_t>(lPiece.Area), 1);
      lDemand.Area = lPiece.Area;
      lContext.Demand.push_back(lDemand);
    }
    // The baseline is an empty but valid result, with nothing placed and a score of 0.
    lContext.BaselineMetrics.Valid = true;
    return lContext;
  }

  // Puts demand, stock and totals back to the start of the material. It has to run before the
  // first Attempt, since it also gives the two state vectors their size.
  void Begin() {
    theLeft.clear();
    for (const TPiece& lPiece : thePieces) theLeft.push_back(lPiece.Count);
    theFree.assign(theCapacities.size(), true);
    theCumulative = TKvSheetOrderMetrics();
    theCumulative.Valid = true;
  }

  // One attempt on stock aIndex from the current state.
  TKvSheetOrderAttemptResult Attempt(std::size_t aIndex) {
    // The stock is used up for this trajectory even if nothing fits on it, just as a tried sheet
    // is not offered again.
    theFree[aIndex] = false;
    std::int64_t lRoom = theCapacities[aIndex];
    TKvSheetOrderMetrics lAttempt;
    // Fills the stock piece by piece. With room for 100 and four pieces of 40, two are placed, 20
    // is left as plain waste and two pieces remain for later stocks.
    for (std::size_t lPiece = 0; lPiece < thePieces.size(); ++lPiece)
      while (theLeft[lPiece] > 0 && thePieces[lPiece].Area <= lRoom) {
        lRoom -= thePieces[lPiece].Area;
        --theLeft[lPiece];
        ++lAttempt.PlacedCount;
        lAttempt.PiecesArea += thePieces[lPiece].Area;
      }
    TKvSheetOrderAttemptResult lResult;
    if (lAttempt.PlacedCount > 0) {
      lAttempt.Valid = true;
      lAttempt.MandatoryPlacedCount = lAttempt.PlacedCount;
      lAttempt.UsableArea = theCapacities[aIndex];
      lAttempt.PlainWasteArea = lRoom;
      lAttempt.StockCount = 1;
      // For those two pieces of 40 on a stock of 100 without handling cost the score is 10 x 80 -
      // 100 = 700. The cost belongs to the individual stock, so equal capacities can still rank
      // differently.
      lAttempt.Score = 10.0 * lAttempt.PiecesArea - lAttempt.UsableArea - theCosts[aIndex];
      theCumulative.PlacedCount += lAttempt.PlacedCount;
      theCumulative.MandatoryPlacedCount += lAttempt.PlacedCount;
      theCumulative.PiecesArea += lAttempt.PiecesArea;
      theCumulative.UsableArea += lAttempt.UsableArea;
      theCumulative.PlainWasteArea += lAttempt.PlainWasteArea;
      theCumulative.StockCount += 1;
      theCumulative.Score += lAttempt.Score;
      lResult.Status = satsAccepted;
    } else {
      // A stock without a placed piece leaves the totals as they were, so neither its area nor its
      // cost is charged.
      lResult.Status = satsNoResult;
    }
    lResult.AttemptMetrics = lAttempt;
    lResult.CumulativeMetrics = theCumulative;
    lResult.RemainingTotalCount = std::accumulate(theLeft.begin(), theLeft.end(), 0);
    lResult.RemainingMandatoryCount = lResult.RemainingTotalCount;
    lResult.StateCertificateAvailable = true;
    // The keys are built in index order from what is left, not from the path that led there.
    // Trying stock 1 then 2 and stock 2 then 1 gives equal keys when the same pieces remain, which
    // is what lets the search recognise a state it has already seen.
    std::int64_t lDemandKey = 17;
    for (std::size_t lPiece = 0; lPiece < thePieces.size(); ++lPiece)
      if (theLeft[lPiece] > 0) {
        // The certificate spells out the state behind the key, so equal keys can be checked
        // against the actual counts.
        lResult.RemainingDemandCertificate.push_back({thePieces[lPiece].FormatId, theLeft[lPiece], 0, false, 0, 0});
        lDemandKey = lDemandKey * 31 + thePieces[lPiece].FormatId * 1000 + theLeft[lPiece];
      }
    std::int64_t lStockKey = 19;
    for (std::size_t lIndex = 0; lIndex < theFree.size(); ++lIndex)
      if (theFree[lIndex]) {
        lResult.RemainingStockCertificate.push_back(static_cast<std::int64_t>(lIndex) + 1);
        lStockKey = lStockKey * 37 + static_cast<std::int64_t>(lIndex) + 1;
      }
    lResult.RemainingDemandKey = lDemandKey;
    lResult.RemainingStockKey = lStockKey;
    return lResult;
  }

  // The best score of any accepted prefix of any order, tried as a trajectory would.
  double BruteForceBest() {
    std::vector<std::size_t> lOrder(theCapacities.size());
    // Starts in ascending order because next_permutation ends at the last ordering; from any other
    // start it would skip some. Four stocks give 24 orders.
    std::iota(lOrder.begin(), lOrder.end(), 0);
    double lBest = -1e300;
    do {
      Begin();
      for (const std::size_t lIndex : lOrder) {
        const TKvSheetOrderAttemptResult lResult = Attempt(lIndex);
        // Each accepted prefix counts as a result, not just the complete order. A further sheet
        // may cost more than its pieces bring in, and the search may stop before it as well.
        if (lResult.Status == satsAccepted) lBest = std::max(lBest, lResult.CumulativeMetrics.Score);
        if (lResult.RemainingTotalCount < 1) break;
      }
    } while (std::next_permutation(lOrder.begin(), lOrder.end()));
    return lBest;
  }

  // Drives the strategy to its end; checks the protocol on the way.
  struct TRun {
    std::int32_t Attempts = 0;
    std::int32_t Publications = 0;
    double LastPublished = -1e300;
    std::vector<std::int64_t> AttemptTokens;
  };
  // Plays the caller's side: it resets on a new trajectory, runs the attempts and records what is
  // published. It needs no Begin beforehand, since the first trajectory action does that.
  TRun Drive(TKvSheetOrderStrategy& aStrategy) {
    TRun lRun;
    TKvSheetOrderAction lAction;
    float lProgress = 0;
    bool lLastWasAccepted = false;
    while (aStrategy.NextAction(lAction)) {
      const float lNow = aStrategy.Progress(0.5f);
      // Progress may stand still but must not fall, even when a new trajectory starts from the
      // beginning. Until the finishing action it stays at or below 0.99, so a full bar means the
      // end.
      EXPECT_GE(lNow, lProgress);
      lProgress = lNow;
      if (lAction.Kind != soaFinishMaterial) {
        EXPECT_LE(lNow, 0.99f);
      }
      switch (lAction.Kind) {
        case soaBeginTrajectory:
          EXPECT_TRUE(lAction.ResetToMaterialBaseline);
          Begin();
          break;
        case soaOptimizeStock: {
          ++lRun.Attempts;
          lRun.AttemptTokens.push_back(lAction.Stock.OccurrenceToken);
          const std::size_t lIndex = static_cast<std::size_t>(lAction.Stock.OccurrenceToken - 1);
          // Begin marks the stocks as free and Attempt takes them. Repeating a stock is therefore
          // allowed across trajectories but not within one.
          EXPECT_TRUE(theFree[lIndex]) << "a stock item tried twice in one trajectory";
          const TKvSheetOrderAttemptResult lResult = Attempt(lIndex);
          lLastWasAccepted = lResult.Status == satsAccepted;
          aStrategy.CompleteAttempt(lResult);
          // Skips the reset below the switch, so the next action still sees whether this attempt
          // was accepted.
          continue;
        }
        case soaPublishIncumbent:
          ++lRun.Publications;
          EXPECT_EQ(lAction.PublishKind, sopkMaterialIncumbent);
          // Only improvements are published, so the scores rise strictly. The start value lies
          // below any score the task can reach.
          EXPECT_GT(lAction.Metrics.Score, lRun.LastPublished);
          EXPECT_TRUE(lLastWasAccepted) << "a publication follows the accepted attempt that improved";
          lRun.LastPublished = lAction.Metrics.Score;
          break;
        default: break;
      }
      // Any action other than an attempt clears the flag. Two publications in a row would
      // therefore fail the check above.
      lLastWasAccepted = false;
      if (lRun.Attempts > 20000) {
        ADD_FAILURE() << "the search does not end";
        break;
      }
    }
    EXPECT_EQ(aStrategy.Progress(0), 1.0f);
    return lRun;
  }

 private:
  std::vector<std::int64_t> theCapacities;
  std::vector<TPiece> thePieces;
  std::vector<double> theCosts;
  // Pieces left per entry of thePieces, and next to it the stocks still free. Together they are
  // the state that the certificates and keys describe.
  std::vector<std::int32_t> theLeft;
  std::vector<bool> theFree;
  TKvSheetOrderMetrics theCumulative;
};

// Builds the same task for the same seed, with four stocks and four kinds of pieces. Stock
// capacities of 30 to 120 against piece areas up to 45 mean that some pieces may not fit some
// stocks, and the random costs make the choice of stocks matter.
TScriptedTask RandomTask(std::uint32_t aSeed) {
  std::mt19937 lRandom(aSeed);
  std::uniform_int_distribution<std::int64_t> lCapacity(30, 120);
  std::uniform_int_distribution<std::int64_t> lArea(5, 45);
  std::uniform_int_distribution<std::int32_t> lCount(1, 3);
  std::uniform_real_distribution<double> lCost(0, 40);
  std::vector<std::int64_t> lCapacities;
  std::vector<double> lCosts;
  for (int lIndex = 0; lIndex < 4; ++lIndex) {
    lCapacities.push_back(lCapacity(lRandom));
    lCosts.push_back(lCost(lRandom));
  }
  std::vector<TScriptedTask::TPiece> lPieces;
  // The braces evaluate from left to right, so the area is drawn before the count and the sequence
  // of random numbers is fixed.
  for (int lIndex = 0; lIndex < 4; ++lIndex) lPieces.push_back({100 + lIndex, lArea(lRandom), lCount(lRandom)});
  // Establishes the falling areas that the greedy filling expects.
  std::sort(lPieces.begin(), lPieces.end(), [](const auto& aL, const auto& aR) { return aL.Area > aR.Area; });
  return TScriptedTask(lCapacities, lPieces, lCosts);
}

TEST(SheetOrderSearch, FindsTheBestOfAllOrdersOfFourStocks) {
  for (std::uint32_t lSeed = 1; lSeed <= 40; ++lSeed) {
    SCOPED_TRACE(lSeed);
    TScriptedTask lTask = RandomTask(lSeed);
    const double lBest = lTask.BruteForceBest();
    // 24 is the number of orders of four stocks. The best must be found with that budget and with
    // 0 alike.
    for (const std::int32_t lBudget : {24, 0}) {
      SCOPED_TRACE(lBudget);
      // A fresh context and strategy for each budget, while the task is reused: Drive resets it
      // with the first trajectory.
      TKvSheetOrderContext lContext = lTask.Context();
      lContext.Search.OrderEvalBudget = lBudget;
      auto lStrategy = CreateSheetOrderStrategy(&lContext);
      auto& lSearch = dynamic_cast<TKvSearchSheetOrderStrategy&>(*lStrategy);
      const TScriptedTask::TRun lRun = lTask.Drive(lSearch);
      EXPECT_TRUE(lSearch.GetDfsEngaged());
      EXPECT_DOUBLE_EQ(lSearch.GetBestMetrics().Score, lBest);
      // The best metrics held inside and the last ones handed to the caller must agree; a best
      // that was never published would be lost to the caller.
      EXPECT_DOUBLE_EQ(lRun.LastPublished, lBest);
      EXPECT_LE(lSearch.GetDfsNodesExpanded(), lSearch.GetDfsNodeCap() * 2);
      EXPECT_FALSE(lSearch.HasPendingPublication());
    }
  }
}

TEST(SheetOrderSearch, EqualStatesArePrunedWithoutLosingTheBest) {
  // Four equal stocks that each hold one piece: every order reaches the same states, so most are pruned.
  TScriptedTask lTask({50, 50, 50, 50}, {{1, 40, 3}}, {0, 0, 0, 0});
  // A stock of 50 takes one piece of 40, so three stocks use up the demand and the tree is three
  // levels deep. The states depend on which stocks are used, not on their order: 1, 2 and 2, 1
  // leave the same remainder.
  TKvSheetOrderContext lContext = lTask.Context();
  lContext.Search.OrderEvalBudget = 0;
  // Leaves the tree search on its own, so the best score cannot come from the other stage.
  lContext.Search.EnableMetaSearch = false;
  auto lStrategy = CreateSheetOrderStrategy(&lContext);
  auto& lSearch = dynamic_cast<TKvSearchSheetOrderStrategy&>(*lStrategy);
  lTask.Drive(lSearch);
  EXPECT_DOUBLE_EQ(lSearch.GetBestMetrics().Score, lTask.BruteForceBest());
  // Proves that the low node count below comes from recognised states and not from an early end.
  EXPECT_GT(lSearch.GetDfsStateReuseCount(), 0);
  // Without pruning the tree of three levels over four stocks has 4 + 12 + 24 nodes per policy.
  EXPECT_LT(lSearch.GetDfsNodesExpanded(), 40 * 2);
}

TEST(SheetOrderSearch, NoStockCapOrNoMandatoryDemandYieldsNothing) {
  TScriptedTask lTask({50, 60}, {{1, 40, 3}}, {0, 0});
  TKvSheetOrderContext lContext = lTask.Context();
  // With no stock allowed there is not even a trajectory or a finishing action: the first call
  // already returns false. The sequential strategy still issues both when it has nothing to do.
  lContext.MaxAcceptedStockCount = 0;
  TKvSearchSheetOrderStrategy lStrategy;
  lStrategy.BeginMaterial(&lContext);
  TKvSheetOrderAction lAction;
  EXPECT_FALSE(lStrategy.NextAction(lAction));
  EXPECT_EQ(lStrategy.Progress(0), 1.0f);

  lContext = lTask.Context();
  // The whole demand becomes optional, with the same outcome as a cap of zero.
  lContext.OptionalPriorityBelow = 5;
  lStrategy.BeginMaterial(&lContext);
  EXPECT_FALSE(lStrategy.NextAction(lAction));
}

TEST(SheetOrderSearch, OneStockCapTriesEachSheetOnceThenFinishes) {
  TKvSheetOrderContext lContext;
  lContext.SheetOrder = soAllPermutations;
  lContext.MaxAcceptedStockCount = 1;
  lContext.Demand = {Demand(1, 4, 10, 10)};
  // Sheet 21 twice, sheet 22 once.
  lContext.Stock = {Stock(1, 21, 100, 100, 2), Stock(2, 22, 200, 200), Stock(3, 21, 100, 100, 2)};
  TKvSearchSheetOrderStrategy lStrategy;
  lStrategy.BeginMaterial(&lContext);
  // With one accepted stock at most there are no sequences to compare, so the tree search stays
  // off and the sheets are tried one by one.
  EXPECT_FALSE(lStrategy.GetDfsEngaged());
  std::vector<std::int64_t> lTried;
  std::int32_t lTrajectories = 0;
  TKvSheetOrderAction lAction;
  while (lStrategy.NextAction(lAction)) {
    if (lAction.Kind == soaBeginTrajectory) ++lTrajectories;
    if (lAction.Kind == soaOptimizeStock) {
      lTried.push_back(lAction.Stock.SheetId);
      // Other sheets are still to come in later trajectories, but none within this one. The
      // attempt is therefore judged as the last stock.
      EXPECT_FALSE(lAction.HasLaterStocks);
      lStrategy.CompleteAttempt(Result(satsNoResult, 4));
    }
  }
  // The second occurrence of sheet 21 would only repeat the first attempt from the same baseline,
  // so it is not tried. The two different sheets get a trajectory each.
  EXPECT_EQ(lTried, (std::vector<std::int64_t>{21, 22}));
  EXPECT_EQ(lTrajectories, 2);
}

TEST(SheetOrderSearch, OrdersThatDifferOnlyInTheOccurrenceShareAKey) {
  TKvSheetOrderContext lContext;
  lContext.SheetOrder = soAllPermutations;
  // Without the tree search the candidate orders stand in the queue from the start and can be read
  // there without running anything.
  lContext.Search.EnableStockDfs = false;
  lContext.Demand = {Demand(1, 4, 10, 10)};
  lContext.Stock = {Stock(1, 21, 100, 100, 3), Stock(2, 21, 100, 100, 3), Stock(3, 21, 100, 100, 3),
                    Stock(4, 22, 300, 300)};
  TKvSearchSheetOrderStrategy lStrategy;
  lStrategy.BeginMaterial(&lContext);
  std::set<std::pair<int, std::vector<std::int64_t>>> lSequences;
  for (std::int32_t lIndex = 0; lIndex < lStrategy.GetQueuedOrderCount(); ++lIndex) {
    const auto& lOrder = lStrategy.GetQueuedOrder(lIndex);
    std::vector<std::int64_t> lSheets;
    for (const std::int32_t lStock : lOrder.StockIndices) lSheets.push_back(lContext.Stock[lStock].SheetId);
    // Purpose and capture policy belong to the key, because the same sheets under another rule can
    // give another result. The indices are translated to sheet ids first, as different indices of
    // sheet 21 mean the same sequence.
    EXPECT_TRUE(lSequences.insert({lOrder.Purpose * 10 + lOrder.CapturePolicy, lSheets}).second)
        << "order " << lIndex << " repeats an earlier sheet sequence";
  }
  // Three sheet sequences remain, each with and without the usage rule: small first (21 21 21 22), large first
  // (22 21 21 21) and 21 completed by large first (21 22 21 21); the prefixes of the other occurrences of 21 add none.
  EXPECT_EQ(lStrategy.GetQueuedOrderCount(), 6);
}

TEST(SheetOrderSearch, ZeroMetaSeedActsAsTheDefaultSeed) {
  TScriptedTask lTask = RandomTask(5);
  std::vector<std::vector<std::int64_t>> lRuns;
  for (const std::uint32_t lSeed : {0u, 2463534242u, 12345u}) {
    TKvSheetOrderContext lContext = lTask.Context();
    // The tree search does not run, so the orders come from the stages that are left, among them
    // the seeded one.
    lContext.Search.EnableStockDfs = false;
    lContext.Search.MetaSeed = lSeed;
    TKvSearchSheetOrderStrategy lStrategy;
    lStrategy.BeginMaterial(&lContext);
    lRuns.push_back(lTask.Drive(lStrategy).AttemptTokens);
  }
  // The sequence of tried tokens is compared, not just the score, since different seeds could
  // reach the same best. The third seed only has to pass the checks made while driving.
  EXPECT_EQ(lRuns[0], lRuns[1]);
}

TEST(SheetOrderSearch, ProtocolViolationsAndAbort) {
  TScriptedTask lTask = RandomTask(3);
  TKvSheetOrderContext lContext = lTask.Context();
  TKvSearchSheetOrderStrategy lStrategy;
  lStrategy.BeginMaterial(&lContext);
  // There is nothing in flight yet, so a result cannot belong to any attempt.
  EXPECT_THROW(lStrategy.CompleteAttempt(TKvSheetOrderAttemptResult()), EInvalidOpException);
  TKvSheetOrderAction lAction;
  lTask.Begin();
  while (lStrategy.NextAction(lAction) && lAction.Kind != soaOptimizeStock) lTask.Begin();
  ASSERT_EQ(lAction.Kind, soaOptimizeStock);
  // The search tries sheets that may be discarded later, so its attempts are speculative. They
  // must not be multiplied by identical copies either, as each sheet is a step of its own in the
  // order.
  EXPECT_TRUE(lAction.Speculative);
  EXPECT_FALSE(lAction.AllowIdenticalCopy);
  // The refused call may have reset the action it was given: keep the stock of the attempt in flight first.
  const std::int64_t lToken = lAction.Stock.OccurrenceToken;
  ASSERT_GE(lToken, 1);
  TKvSheetOrderAction lRefused;
  EXPECT_THROW(lStrategy.NextAction(lRefused), EInvalidOpException);
  // An accepted attempt that improves is published before the material finishes on the cancellation.
  TKvSheetOrderAttemptResult lResult = lTask.Attempt(static_cast<std::size_t>(lToken - 1));
  ASSERT_EQ(lResult.Status, satsAccepted);
  lResult.Status = satsAccepted;
  lStrategy.CompleteAttempt(lResult);
  // The result is complete and its publication is waiting. The abort stops further attempts but
  // does not discard the improvement already found.
  lStrategy.AbortInFlight();
  ASSERT_TRUE(lStrategy.NextAction(lAction));
  EXPECT_EQ(lAction.Kind, soaPublishIncumbent);
  ASSERT_TRUE(lStrategy.NextAction(lAction));
  EXPECT_EQ(lAction.Kind, soaFinishMaterial);
  EXPECT_FALSE(lStrategy.NextAction(lAction));
}

TEST(SheetOrderSearch, EstimatesOutsideTheSearch) {
  TScriptedTask lTask({100, 100, 100, 100}, {{1, 40, 4}}, {0, 0, 0, 0});
  TKvSheetOrderContext lContext = lTask.Context();
  // Keeps the estimates to a plain order, where the number of attempts follows from the demand.
  lContext.Search.EnableStockDfs = false;
  TKvSearchSheetOrderStrategy lStrategy;
  lStrategy.BeginMaterial(&lContext);
  EXPECT_FALSE(lStrategy.UsesRemainingTimeWindow());
  EXPECT_TRUE(lStrategy.RemainingTimeSecuresFirstOrder());
  TKvSheetOrderAction lAction;
  lStrategy.NextAction(lAction);
  ASSERT_EQ(lAction.Kind, soaBeginTrajectory);
  // 160 units of demand at 80 % use of 100-unit sheets: two sheets.
  EXPECT_EQ(lStrategy.EstimateCurrentOrderAttempts(), 2);
  EXPECT_EQ(lStrategy.EstimateRemainingAttempts(), 2);
  std::vector<double> lWeights, lCounts;
  lStrategy.RemainingWork(lWeights, lCounts);
  // One entry for each of the two expected attempts, with equal weights because the stocks have
  // the same size.
  EXPECT_EQ(lWeights, (std::vector<double>{10.0, 10.0}));
  EXPECT_EQ(lCounts, (std::vector<double>{1.0, 1.0}));
}

TEST(SheetOrderSearch, CaptureGate) {
  TKvSheetOrderSearchOptions lOptions;
  // Set to a small number so that the stocks of 2000 below count as large and those of 100 do not.
  lOptions.LargeStockArea = 1000;
  struct TCase {
    const char* Name;
    bool Later;
    TKvSheetCapturePolicy Policy;
    bool Prior;
    std::int64_t StockArea;
    std::int32_t Placed;
    std::int64_t Pieces;
    std::int64_t Usable;
    std::int64_t PlainWaste;
    std::int32_t Reusable;
    bool Passes;
  };
  // The sparse rows lie close to their limits. 3 pieces at 34 % fail and 21 at the same use pass;
  // a large stock at 1400 / 2000 = 70 % fails and one at 75 % passes. For the last stock the usage
  // rule applies only if another was accepted before, as rejecting the sole stock would leave
  // nothing.
  const TCase lCases[] = {
      {"nothing placed fails", false, scpNormal, false, 100, 0, 0, 100, 0, 0, false},
      {"last stock passes when anything is placed", false, scpNormal, false, 100, 1, 1, 100, 99, 0, true},
      {"more plain waste than pieces fails before later stock", true, scpNormal, false, 100, 30, 40, 100, 60, 0, false},
      {"reusable waste keeps it", true, scpNormal, false, 100, 30, 40, 100, 10, 1, true},
      {"sparse fill of few pieces fails", true, scpNormal, false, 100, 3, 34, 100, 30, 1, false},
      {"sparse fill of many pieces passes", true, scpNormal, false, 100, 21, 34, 100, 30, 1, true},
      {"sparse large stock fails under the usage rule", true, scpRejectSparseLarge, false, 2000, 5, 1400, 2000, 100, 1,
       false},
      {"well used large stock passes", true, scpRejectSparseLarge, false, 2000, 5, 1500, 2000, 100, 1, true},
      {"sparse large last stock after an accepted one fails", false, scpRejectSparseLarge, true, 2000, 5, 1400, 2000,
       100, 1, false},
      {"sparse large last stock alone passes", false, scpRejectSparseLarge, false, 2000, 5, 1400, 2000, 100, 1, true},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TKvSheetOrderAction lAction;
    lAction.HasLaterStocks = lCase.Later;
    lAction.CapturePolicy = lCase.Policy;
    lAction.HasPriorAcceptedStock = lCase.Prior;
    lAction.Stock.UsableArea = lCase.StockArea;
    TKvSheetOrderMetrics lMetrics;
    lMetrics.Valid = true;
    lMetrics.PlacedCount = lCase.Placed;
    lMetrics.PiecesArea = lCase.Pieces;
    lMetrics.UsableArea = lCase.Usable;
    lMetrics.PlainWasteArea = lCase.PlainWaste;
    lMetrics.ReusableCount = lCase.Reusable;
    // The prior metrics are empty in the table, so the combined use of several stocks plays no
    // part. The cases after the loop cover it.
    EXPECT_EQ(TKvSearchSheetOrderStrategy::PassesCaptureGate(lAction, lMetrics, {}, lOptions), lCase.Passes);
  }
  // Combined use that stays below the target and falls fails; an exclusive mandatory piece judges it as last.
  TKvSheetOrderAction lAction;
  lAction.HasLaterStocks = true;
  lAction.CapturePolicy = scpRejectSparseLarge;
  lAction.HasPriorAcceptedStock = true;
  lAction.Stock.UsableArea = 100;
  TKvSheetOrderMetrics lPrior, lAttempt;
  lPrior.Valid = lAttempt.Valid = true;
  lPrior.UsableArea = 100;
  lPrior.PiecesArea = 70;
  lAttempt.PlacedCount = 30;
  lAttempt.UsableArea = 100;
  lAttempt.PiecesArea = 60;
  lAttempt.ReusableCount = 1;
  // Before the attempt 70 of 100 were used, with it 130 of 200, so the use falls from 70 % to 65
  // %. The stock itself is not a large one; the combined figure alone causes the refusal.
  EXPECT_FALSE(TKvSearchSheetOrderStrategy::PassesCaptureGate(lAction, lAttempt, lPrior, lOptions));
  EXPECT_TRUE(TKvSearchSheetOrderStrategy::PassesCaptureGate(lAction, lAttempt, lPrior, lOptions, true));
  lAttempt.PiecesArea = 90;
  // With 90 the total is 160 of 200, so the use rises to 80 % and the stock is welcome.
  EXPECT_TRUE(TKvSearchSheetOrderStrategy::PassesCaptureGate(lAction, lAttempt, lPrior, lOptions));
}

// ---- Time budgets ----

TEST(SheetOrderTimeBudget, SingleCutCap) {
  // The cap must be at least one second; zero is refused and not read as "no cap".
  EXPECT_THROW(SingleCutAttemptCap(1, 0, 10), EArgumentOutOfRangeException);
  struct TCase {
    std::int32_t Planned;
    std::int32_t Cap;
    double Seconds;
    std::int32_t Expected;
  };
  // The time left is divided by the planned attempts, cut to whole seconds and held between 2 and
  // the cap: 100 / 2 = 50 becomes 30, 10 / 100 becomes 2. No time left also gives 2, and a plan of
  // 0 counts as one attempt, so 25.9 becomes 25.
  const TCase lCases[] = {{1, 2, 100, 2},    {1, 30, 0, 2},     {1, 30, -5, 2},  {2, 30, 100, 30},
                          {10, 30, 100, 10}, {0, 30, 25.9, 25}, {100, 30, 10, 2}};
  for (const TCase& lCase : lCases)
    EXPECT_EQ(SingleCutAttemptCap(lCase.Planned, lCase.Cap, lCase.Seconds), lCase.Expected)
        << lCase.Planned << " " << lCase.Cap << " " << lCase.Seconds;
  // Weighted: two equal items sharing 40 s get 20 s each; a first item twice as slow as the second gets more.
  const double lEqual[] = {1, 1};
  EXPECT_EQ(SingleCutAttemptCap({}, lEqual, 60, 40), 20);
  const double lSlowFirst[] = {2, 1};
  // The current item gets its share by weight: 2 of 3 parts of 30 s are 20 s. Of 1000 s the share
  // would be 666 s, which the cap cuts to 60, and of 3 s it is 2.
  EXPECT_EQ(SingleCutAttemptCap({}, lSlowFirst, 60, 30), 20);
  EXPECT_EQ(SingleCutAttemptCap({}, lSlowFirst, 60, 1000), 60);
  EXPECT_EQ(SingleCutAttemptCap({}, lSlowFirst, 60, 3), 2);
}

TEST(SheetOrderTimeBudget, SheetCapEfficiencyAndWindows) {
  const TKvSheetTimeWindow lWindows[] = {{100, 40}, {200, 20}};
  TKvSheetTimeCapRequest lRequest;
  lRequest.Windows = lWindows;
  lRequest.PlannedAttempts = 4;
  lRequest.CapS = 30;
  // 60 s left over four attempts.
  EXPECT_EQ(SheetTimeCap(lRequest), 15);
  lRequest.Efficiency = 0.5;
  // At an efficiency of 0.5 the 60 s stretch to 120 s, or 30 s for each of four attempts. A result
  // of 0 means that no limit is set, which is also the answer for a cap of 0 and for an empty list
  // of windows.
  EXPECT_EQ(SheetTimeCap(lRequest), 0);  // 120 s: every attempt gets the cap, which is no cap
  lRequest.CapS = 0;
  EXPECT_EQ(SheetTimeCap(lRequest), 0);
  lRequest.CapS = 30;
  lRequest.Windows = {};
  EXPECT_EQ(SheetTimeCap(lRequest), 0);

  // Without a first value there is no ratio to form, and the efficiency is 1 whatever the other
  // arguments are.
  EXPECT_DOUBLE_EQ(SmoothedEfficiency(0, 5, 7), 1.0);
  EXPECT_DOUBLE_EQ(SmoothedEfficiency(2, 1, 0.5), 0.5);
  // A new ratio of 1 lifts the old 0.5 only to 0.65, which is 0.7 x 0.5 + 0.3 x 1. A ratio of 0.5
  // leaves it where it is, as the line before shows.
  EXPECT_DOUBLE_EQ(SmoothedEfficiency(1, 1, 0.5), 0.65);
  EXPECT_TRUE(TimeWindowHolds(3600, 1, 1.5));
  // The window holds only with a positive limit and a positive second value; zero in either place
  // switches it off.
  EXPECT_FALSE(TimeWindowHolds(3600, 0, 1.5));
  EXPECT_FALSE(TimeWindowHolds(0, 1, 1.5));
}

// The large-stock settings of a configuration: the areas in square metres become internal areas, the minimum use a
// whole percentage; every value outside its range is refused with its key, and a refused read changes nothing.
TEST(SheetOrderStockSettings, ReadCheckedIntoTheSearchOptions) {
  struct TCase {
    const char* theJson;
    const char* theMessage;  // empty when the read succeeds
    double theLarge;
    double theHuge;
    std::int32_t theUse;
  };
  // The accepted rows include the ends of the ranges, equal areas for large and huge, and 80.0,
  // which is a whole number despite its decimal point. In the refused rows the three expected
  // numbers are not looked at and stand at 0.
  const TCase lCases[] = {
      {R"({})", "", 100, 400, 75},
      {R"({"largeStockArea":120.5,"hugeStockArea":500,"largeStockMinimumUse":60})", "", 120.5, 500, 60},
      {R"({"largeStockArea":0,"hugeStockArea":0,"largeStockMinimumUse":0})", "", 0, 0, 0},
      {R"({"largeStockArea":100000000,"hugeStockArea":100000000,"largeStockMinimumUse":100})", "", 1e8, 1e8, 100},
      {R"({"largeStockArea":400})", "", 400, 400, 75},
      {R"({"largeStockMinimumUse":80.0})", "", 100, 400, 80},
      {R"({"largeStockArea":"100"})", "internals.sheetOrderSearch.largeStockArea must be a number (an area in m2).", 0,
       0, 0},
      {R"({"hugeStockArea":null})", "internals.sheetOrderSearch.hugeStockArea must be a number (an area in m2).", 0, 0,
       0},
      {R"({"largeStockArea":-5})",
       "internals.sheetOrderSearch.largeStockArea must be a finite area in m2 between 0 and 100000000.", 0, 0, 0},
      {R"({"hugeStockArea":1e300})",
       "internals.sheetOrderSearch.hugeStockArea must be a finite area in m2 between 0 and 100000000.", 0, 0, 0},
      {R"({"hugeStockArea":100000000.5})",
       "internals.sheetOrderSearch.hugeStockArea must be a finite area in m2 between 0 and 100000000.", 0, 0, 0},
      {R"({"largeStockMinimumUse":150})",
       "internals.sheetOrderSearch.largeStockMinimumUse must be a percentage between 0 and 100.", 0, 0, 0},
      {R"({"largeStockMinimumUse":-1})",
       "internals.sheetOrderSearch.largeStockMinimumUse must be a percentage between 0 and 100.", 0, 0, 0},
      {R"({"largeStockMinimumUse":"75"})",
       "internals.sheetOrderSearch.largeStockMinimumUse must be a percentage between 0 and 100.", 0, 0, 0},
      {R"({"largeStockMinimumUse":75.5})",
       "internals.sheetOrderSearch.largeStockMinimumUse must be an integer percentage between 0 and 100.", 0, 0, 0},
      // The default huge area lies below a large area of 500.
      {R"({"largeStockArea":500})",
       "internals.sheetOrderSearch.hugeStockArea must not be smaller than largeStockArea (a huge stock is also a "
       "large one).",
       0, 0, 0},
      {R"({"largeStockArea":150,"hugeStockArea":149.99})",
       "internals.sheetOrderSearch.hugeStockArea must not be smaller than largeStockArea (a huge stock is also a "
       "large one).",
       0, 0, 0},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theJson);
    TInternals::TSheetOrderSearch lSettings;
    // Kept to prove that a refused read changes nothing. This matters most when one key is valid
    // and another is not, as with 150 and 149.99.
    const TInternals::TSheetOrderSearch lBefore = lSettings;
    std::string lMessage;
    try {
      ReadSheetOrderStockSettings(TKvJson::parse(c.theJson), lSettings);
    } catch (const Exception& lError) {
      lMessage = lError.Message();
    }
    // An accepted read leaves the message empty, so this one comparison covers an unexpected error
    // as well as a missing or wrong one.
    EXPECT_EQ(lMessage, c.theMessage);
    if (!lMessage.empty()) {
      EXPECT_EQ(lSettings.LargeStockArea, lBefore.LargeStockArea);
      EXPECT_EQ(lSettings.HugeStockArea, lBefore.HugeStockArea);
      EXPECT_EQ(lSettings.LargeStockMinimumUse, lBefore.LargeStockMinimumUse);
      continue;
    }
    TKvSheetOrderSearchOptions lOptions;
    ApplySheetOrderStockSettings(lSettings, lOptions);
    // One square metre is 1e10 internal units, 100000 along each side. The upper limit of 1e8
    // square metres becomes 1e18, which still fits in 64 bits.
    EXPECT_EQ(lOptions.LargeStockArea, static_cast<std::int64_t>(c.theLarge * 1e10));
    EXPECT_EQ(lOptions.HugeStockArea, static_cast<std::int64_t>(c.theHuge * 1e10));
    EXPECT_EQ(lOptions.LargeStockMinimumUse, c.theUse);
  }
}

// Settings that never went through a configuration read (set in code) are checked before they become internal
// areas: an area far beyond the 64-bit range of internal units is refused and leaves the options as they were.
TEST(SheetOrderStockSettings, SettingsSetInCodeAreCheckedBeforeTheyBecomeAreas) {
  struct TCase {
    double theLarge;
    double theHuge;
    std::int32_t theUse;
    const char* theMessage;
  };
  // These values skip the JSON reader, so infinity and NaN can occur here. NaN is false in any
  // range comparison, which means a check for "too small" or "too large" alone would let it
  // through.
  const TCase lCases[] = {
      {100, 1e300, 75, "internals.sheetOrderSearch.hugeStockArea must be a finite area in m2 between 0 and 100000000."},
      {std::numeric_limits<double>::infinity(), 400, 75,
       "internals.sheetOrderSearch.largeStockArea must be a finite area in m2 between 0 and 100000000."},
      {std::numeric_limits<double>::quiet_NaN(), 400, 75,
       "internals.sheetOrderSearch.largeStockArea must be a finite area in m2 between 0 and 100000000."},
      {100, 400, 101, "internals.sheetOrderSearch.largeStockMinimumUse must be a percentage between 0 and 100."},
      {300, 200, 75,
       "internals.sheetOrderSearch.hugeStockArea must not be smaller than largeStockArea (a huge stock is also a "
       "large one)."},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theMessage);
    TInternals::TSheetOrderSearch lSettings;
    lSettings.LargeStockArea = c.theLarge;
    lSettings.HugeStockArea = c.theHuge;
    lSettings.LargeStockMinimumUse = c.theUse;
    TKvSheetOrderSearchOptions lOptions;
    // A second, untouched set of options serves as the reference, so the test does not repeat the
    // default numbers.
    const TKvSheetOrderSearchOptions lDefaults;
    std::string lMessage;
    try {
      ApplySheetOrderStockSettings(lSettings, lOptions);
    } catch (const Exception& lError) {
      lMessage = lError.Message();
    }
    EXPECT_EQ(lMessage, c.theMessage);
    // Both areas are compared whichever value was refused. In the first case the large area is
    // valid, and it still must not be written before the huge one has been checked.
    EXPECT_EQ(lOptions.LargeStockArea, lDefaults.LargeStockArea);
    EXPECT_EQ(lOptions.HugeStockArea, lDefaults.HugeStockArea);
  }
}

}  // namespace
