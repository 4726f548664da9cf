/*
 * Supplies the run control, scoring and shared rules of an optimizer that cuts pieces from one
 * rectangular sheet with straight edge-to-edge cuts. NormalizeConfig brings a configuration into
 * the range the other functions rely on; InnerArea derives from it the area open to pieces, and
 * TryAddPlacement admits a piece only after testing it against that area, the demand, the grain,
 * the defects and the pieces already placed. Adding or replacing a placement runs InvalidatePlan,
 * so cuts, waste and scores have to be built again afterwards. RecordUnplacedIds, ComputeMetrics
 * and ApplyScore belong in this order, since each reads what the one before has written. Cancel
 * and suspend requests are atomic flags that a running search polls through StopRequested.
 */
#include "uKvGuillotine2DOptimizer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "uHighResTimer.h"
#include "uZrExceptions.h"

namespace {

// Held as 64 bits so that sums formed in 64 bits are compared with it without narrowing.
constexpr std::int64_t cInt32Max = std::numeric_limits<std::int32_t>::max();

// Milliseconds from the tick counter, multiplied in long double and rounded to the nearest whole
// millisecond. The code in this class uses only differences between two readings.
std::int64_t TimerMs() {
  return static_cast<std::int64_t>(
      std::llround(static_cast<long double>(THighResTimer::GetTimeStamp()) * THighResTimer::MillisecondsPerTick()));
}

}  // namespace

// ---- Model -------------------------------------------------------------------------------------------------------

TGuillotineConfig DefaultGuillotineConfig() { return {}; }

// Starts with the real timer, so timing works even if SetClock is not called.
TKvGuillotine2DOptimizer::TKvGuillotine2DOptimizer() : theClock(TimerMs) {}

// Silently drops a piece without demand or without area, so the pieces stored here have positive
// sizes and quantities.
void TKvGuillotine2DOptimizer::AddPiece(const TGuillotinePiece& aPiece) {
  if (aPiece.Quantity <= 0 || aPiece.Length <= 0 || aPiece.Width <= 0) return;
  TGuillotinePiece lPiece = aPiece;
  // An empty grain mask would match no stock grain in StructureAllowed, so zero is read as "every
  // grain is allowed".
  if (lPiece.Structures == 0) lPiece.Structures = cAllGuillotineStructures;
  FPieces.push_back(std::move(lPiece));
}

// Stores a defect with positive sizes only. A defect given backwards is turned round: X 100 with
// Length -30 becomes X 70 with Length 30. One without area is dropped.
void TKvGuillotine2DOptimizer::AddDefect(const TGuillotineDefect& aDefect) {
  TGuillotineDefect lDefect = aDefect;
  if (lDefect.Length < 0) {
    // The corner has to move while Length is still negative; after the sign change it would move
    // the wrong way.
    lDefect.X += lDefect.Length;
    lDefect.Length = -lDefect.Length;
  }
  if (lDefect.Width < 0) {
    lDefect.Y += lDefect.Width;
    lDefect.Width = -lDefect.Width;
  }
  if (lDefect.Length > 0 && lDefect.Width > 0) FDefects.push_back(lDefect);
}

// A cancel overrides a pending suspend. The cancel flag is set first, so a suspend check running
// between the two lines already sees it and does not call the handler.
void TKvGuillotine2DOptimizer::Cancel() {
  FCancelRequested.exchange(1);
  FSuspendRequested.exchange(0);
}

// Only leaves a request; the handler runs later, on the thread that reaches CheckSuspendPoint.
void TKvGuillotine2DOptimizer::RequestSuspend() { FSuspendRequested.exchange(1); }

// Clears both flags, so that a request left over from one run does not stop or suspend the next.
void TKvGuillotine2DOptimizer::ResetControlRequests() {
  FCancelRequested.exchange(0);
  FSuspendRequested.exchange(0);
}

bool TKvGuillotine2DOptimizer::GetCancelled() const { return FCancelRequested.load() != 0; }

// An empty function brings back the built-in timer, so theClock can be called without a test for
// empty.
void TKvGuillotine2DOptimizer::SetClock(TGuillotineClock aClock) { theClock = aClock ? std::move(aClock) : TimerMs; }

// Sets the zero point for ElapsedMS and with it for the timeout, so it has to run before either is
// asked for.
void TKvGuillotine2DOptimizer::StartStopwatch() { theStart = theClock(); }

std::int64_t TKvGuillotine2DOptimizer::ElapsedMS() const { return theClock() - theStart; }

// True when the run should end, by cancel or by timeout. The suspend point comes first, so a
// cancel that arrives while the handler holds the run is seen in the same call. Time spent in the
// handler counts towards the timeout, because theStart does not move.
bool TKvGuillotine2DOptimizer::StopRequested() {
  CheckSuspendPoint();
  if (GetCancelled()) return true;
  // A timeout of 0 means no limit here, but NormalizeConfig has replaced 0 by a default in a
  // configuration that went through it.
  return FConfig.TimeoutMS > 0 && ElapsedMS() >= static_cast<std::int64_t>(FConfig.TimeoutMS);
}

// The moment on theClock's scale at which the time is used up, or 0 for no limit. With a timeout
// of 30000 and 12000 elapsed it lies 18000 ahead of now.
std::int64_t TKvGuillotine2DOptimizer::Deadline() const {
  if (FConfig.TimeoutMS == 0) return 0;
  const std::int64_t lLeft = static_cast<std::int64_t>(FConfig.TimeoutMS) - ElapsedMS();
  // Once the time is up the deadline still lies 1 ms ahead, so it is not in the past when it is
  // handed out.
  return theClock() + std::max<std::int64_t>(lLeft, 1);
}

// Counts one step and reports it. The total is an estimate that grows with the count, so a report
// does not read "step 5 of 4".
void TKvGuillotine2DOptimizer::StepProgress() {
  ++FCurrentStep;
  if (FTotalSteps < FCurrentStep) FTotalSteps = FCurrentStep;
  if (FOnProgress) FOnProgress(FCurrentStep, FTotalSteps, FCandidateCount);
}

// Accepts null. A solution without placements is not reported, as it is no improvement worth
// showing.
void TKvGuillotine2DOptimizer::NotifyFoundBetter(const TGuillotineSolution* aSolution) const {
  if (aSolution && !aSolution->Placements.empty() && FOnFoundBetter) FOnFoundBetter(*aSolution);
}

// Calls the suspend handler if a suspend was requested and the run is not cancelled. Without a
// handler the request stays pending and can still be served once one is set.
void TKvGuillotine2DOptimizer::CheckSuspendPoint() {
  if (GetCancelled()) return;
  // Works on a copy, so the function being run stays alive even if the member is replaced during
  // the call.
  const TGuillotineNotifyCallback lHandler = FOnReadyForSuspend;
  if (!lHandler) return;
  int lExpected = 1;
  // The exchange from 1 to 0 consumes the request, so one request leads to one call even when
  // several threads arrive here together. Cancel is tested again because it may have come in since
  // the first test.
  if (FSuspendRequested.compare_exchange_strong(lExpected, 0) && !GetCancelled()) lHandler();
}

// ---- Criteria and score ------------------------------------------------------------------------------------------

TGuillotineScoreCriteria TKvGuillotine2DOptimizer::DefaultCriteria(TGuillotineBestSolutionCriterion aCriterion) {
  // Each row sets the weights by position, so the order of the numbers matters. A criterion that
  // is not listed gets the row of gbscOptimal.
  switch (aCriterion) {
    // Custom weights live in the configuration; DefaultScore takes them from there and does not
    // ask this function for them.
    case gbscCustom: return {};
    case gbscSmallestSheetArea: return {0.0, 0.0, 2.0, 0.5, 1.0, 0.3, 0.04, 0.15};
    case gbscSmallestWasteArea: return {0.5, 0.5, 2.0, 0.5, 0.05, 0.05, 0.01, 0.25};
    case gbscProductionTime: return {0.0, 0.0, 0.6, 0.5, 0.15, 0.5, 2.0, 0.1};
    case gbscMaximizeReuse: return {1.0, 0.5, 2.0, 1.0, 0.05, 0.15, 0.01, 0.25};
    case gbscNoReuse: return {1.0, 0.0, 2.0, 1.0, 0.1, 0.3, 0.01, 0.0};
    case gbscOptimal:
    default: return {0.0, 0.0, 2.0, 0.8, 0.8, 0.15, 0.09, 0.15};
  }
}

void TKvGuillotine2DOptimizer::DefaultScore(const TGuillotineConfig& aConfig, const TGuillotineScoreMetrics& aMetrics,
                                            TGuillotineScoreBreakdown& aBreakdown) {
  using namespace g2d;
  const TGuillotineScoreCriteria lWeights = aConfig.BestSolutionCriterion == gbscCustom
                                                ? aConfig.CustomCriteria
                                                : DefaultCriteria(aConfig.BestSolutionCriterion);
  // SafeRatio takes the denominator first, so this is placed demand divided by total demand, both
  // weighted by priority.
  const double lPlaced = SafeRatio(aMetrics.TotalWeightedPieceField, aMetrics.PlacedWeightedPieceField);
  const double lUnplaced = SafeRatio(aMetrics.TotalWeightedPieceField, aMetrics.UnplacedWeightedPieceField);
  aBreakdown = {};
  std::int64_t lWaste = aMetrics.WastedField;
  // When rests are not to be reused, the reusable ones count as waste as well.
  if (aConfig.BestSolutionCriterion == gbscNoReuse) lWaste += aMetrics.RecycledField;
  const auto lOfSheet = [&](double aArea) {
    // A sheet without area gives 0 for every share in place of a division by zero.
    return aMetrics.SheetField > 0 ? aArea / static_cast<double>(aMetrics.SheetField) : 0.0;
  };
  aBreakdown.WasteTerm = (1.0 - Clamp01(lOfSheet(static_cast<double>(lWaste)))) * lWeights.WasteWeight;
  aBreakdown.RecycledTerm = Clamp01(lOfSheet(aMetrics.EffectiveRecycledField)) * lWeights.RecycledWeight;
  aBreakdown.UsedFieldTerm = Clamp01(lPlaced) * lWeights.UsedFieldWeight;
  aBreakdown.NotUsedTerm = (1.0 - Clamp01(lUnplaced)) * lWeights.NotUsedWeight;
  aBreakdown.FieldTerm = Clamp01(lOfSheet(static_cast<double>(aMetrics.UsedField))) * lWeights.FieldWeight;
  aBreakdown.LayoutQualityTerm = Clamp01(aMetrics.LayoutQuality) * lWeights.LayoutQualityWeight;
  aBreakdown.LayoutScoreTerm = Clamp01(aMetrics.LayoutScore) * lWeights.LayoutScoreWeight;
  aBreakdown.WasteQualityTerm = Clamp01(aMetrics.WasteQuality) * lWeights.WasteQualityWeight;
  // ComputeMetrics sets the bonus to 15 when nothing is left unplaced and to 0 otherwise, so this
  // term is either 0.1 or 0.
  aBreakdown.PriorityTerm = Clamp01(aMetrics.AllUsedPriorityBonus / 15.0) * 0.1;
  aBreakdown.Note = aBreakdown.WasteTerm + aBreakdown.RecycledTerm + aBreakdown.UsedFieldTerm + aBreakdown.NotUsedTerm +
                    aBreakdown.FieldTerm + aBreakdown.LayoutQualityTerm + aBreakdown.LayoutScoreTerm +
                    aBreakdown.WasteQualityTerm + aBreakdown.PriorityTerm;
  // Score and Note are equal here; a custom scorer may set them apart, which is why ApplyScore
  // copies both.
  aBreakdown.Score = aBreakdown.Note;
}

namespace g2d {

// ---- Input -------------------------------------------------------------------------------------------------------

void NormalizeConfig(TGuillotineConfig& aConfig) {
  // Corrects values in place and throws on settings that contradict each other. As c is aConfig
  // itself, a throw halfway leaves the corrections made so far in it.
  TGuillotineConfig& c = aConfig;
  c.SheetLength = NonNegative(c.SheetLength);
  c.SheetWidth = NonNegative(c.SheetWidth);
  c.Kerf = NonNegative(c.Kerf);
  // Added in 64 bits, since the sum itself could overflow. The limit makes sure that a kerf
  // starting at the far sheet edge still has a 32-bit end coordinate.
  if (std::int64_t{c.SheetLength} + c.Kerf > cInt32Max || std::int64_t{c.SheetWidth} + c.Kerf > cInt32Max)
    throw ERangeError("sheet coordinate plus kerf exceeds the signed 32-bit range");
  // Unlike the sheet sizes, a negative value is refused here and not raised to zero.
  if (c.MinParallelGap < 0) throw EArgumentException("MinCutDistance must be greater than or equal to zero");
  if (c.MinCutSize < 0) throw EArgumentException("MinCutSize must be greater than or equal to zero");
  for (std::int32_t* lValue : {&c.EdgeCutMarginLeft, &c.EdgeCutMarginTop, &c.EdgeCutMarginRight, &c.EdgeCutMarginBottom,
                               &c.EdgingLeft, &c.EdgingTop, &c.EdgingRight, &c.EdgingBottom})
    *lValue = NonNegative(*lValue);
  // Copies the values, so it has to follow the loop that raises negatives to zero. The order of
  // the sides matches lNames further down.
  const std::pair<std::int32_t, std::int32_t> lSides[] = {{c.EdgingLeft, c.EdgeCutMarginLeft},
                                                          {c.EdgingTop, c.EdgeCutMarginTop},
                                                          {c.EdgingRight, c.EdgeCutMarginRight},
                                                          {c.EdgingBottom, c.EdgeCutMarginBottom}};
  for (const auto& [lEdging, lMargin] : lSides) {
    // CutRespectsEdgeMargins looks at a margin only on a side without edging, so a margin next to
    // edging would have no effect there.
    if (lEdging > 0 && lMargin > 0)
      throw EArgumentException("positive edging and EdgeCutMargin cannot be configured on the same side");
  }
  if (c.MinCutSize > 0) {
    const char* const lNames[] = {"left", "top", "right", "bottom"};
    for (std::size_t i = 0; i < 4; ++i) {
      // An edging strip is itself cut off and must reach the minimum: with MinCutSize 20 an edging
      // of 15 is refused, while 0 means no strip and passes.
      if (lSides[i].first > 0 && lSides[i].first < c.MinCutSize)
        throw EArgumentException(fmt::format("{} edging is smaller than MinCutSize and cannot be cut out", lNames[i]));
    }
  }
  for (std::int32_t* lValue :
       {&c.MaxCutDepth, &c.MaxVerticalCutLength, &c.MaxHorizontalCutLength, &c.MaxReusableLength, &c.MaxReusableWidth,
        &c.MinReusableLength, &c.MinReusableWidth, &c.PreferredReusableLength, &c.PreferredReusableWidth})
    *lValue = NonNegative(*lValue);
  // Without a minimum reusable size, AtLeastSize accepts no rest for reuse, so a criterion that
  // weighs waste against reuse falls back to the sheet area.
  if (c.BestSolutionCriterion == gbscSmallestWasteArea &&
      (c.MinReusableLength == cGuillotineNoSize || c.MinReusableWidth == cGuillotineNoSize))
    c.BestSolutionCriterion = gbscSmallestSheetArea;
  // StructureAllowed ignores grain for such material; clearing the stock grain keeps
  // EffectiveStockStructure in line with that.
  if (!c.MaterialCanHaveStructure) c.StockStructure = gsNone;
  // Stands before the reset for a zero kerf, so this combination is refused even when there is no
  // kerf and edge cuts would be switched off anyway.
  if (c.AllowEdgeCuts && (c.MinParallelGap > 0 || c.MinCutSize > 0))
    throw EArgumentException("AllowEdgeCuts is incompatible with a positive MinCutDistance or MinCutSize");
  // An edge cut lets the kerf run over the sheet's edge, which has no meaning without a kerf.
  if (c.Kerf <= 0) c.AllowEdgeCuts = false;
  // After this the configuration has a time limit; 0 means 30 seconds, not endless.
  if (c.TimeoutMS == 0) c.TimeoutMS = 30000;
}

// The part of the sheet open to pieces, Right and Bottom exclusive. Edging costs its own width
// plus one kerf: on a length of 1000 with 10 of edging left and right and a kerf of 4, pieces may
// lie from 14 to 986. A side without edging loses nothing.
TInnerArea InnerArea(const TGuillotineConfig& aConfig) {
  TInnerArea lArea;
  // The edging is limited to the sheet before the kerf is added and the sum is limited again, so
  // Left cannot pass the sheet's end.
  lArea.Left = aConfig.EdgingLeft > 0
                   ? std::min(aConfig.SheetLength, AddKerfChecked(std::min(aConfig.EdgingLeft, aConfig.SheetLength),
                                                                  aConfig.Kerf, "left edging"))
                   : aConfig.EdgingLeft;
  lArea.Top = aConfig.EdgingTop > 0
                  ? std::min(aConfig.SheetWidth, AddKerfChecked(std::min(aConfig.EdgingTop, aConfig.SheetWidth),
                                                                aConfig.Kerf, "top edging"))
                  : aConfig.EdgingTop;
  lArea.Right =
      aConfig.EdgingRight > 0 ? aConfig.SheetLength - aConfig.EdgingRight - aConfig.Kerf : aConfig.SheetLength;
  lArea.Bottom =
      aConfig.EdgingBottom > 0 ? aConfig.SheetWidth - aConfig.EdgingBottom - aConfig.Kerf : aConfig.SheetWidth;
  // If the edgings meet or cross, the area becomes empty and not inverted: Left 600 with Right 300
  // gives Right 600. No placement fits into it, since a piece needs at least 1.
  lArea.Right = std::max(lArea.Right, lArea.Left);
  lArea.Bottom = std::max(lArea.Bottom, lArea.Top);
  return lArea;
}

// Compares while the value is still unsigned; after the cast a value that is too large would show
// up as a negative length.
std::int32_t ToGuillotineLength(std::uint32_t aValue, const std::string& aName) {
  if (aValue > static_cast<std::uint32_t>(cInt32Max))
    throw ERangeError(fmt::format("{} value {} exceeds the Guillotine signed 32-bit length range.", aName, aValue));
  return static_cast<std::int32_t>(aValue);
}

// Adds one kerf to a coordinate and throws where the result would leave the 32-bit range; aName
// only serves the message.
std::int32_t AddKerfChecked(std::int32_t aCoordinate, std::int32_t aKerf, const std::string& aName) {
  if (aCoordinate < 0 || aKerf < 0)
    throw EArgumentException(fmt::format("{} coordinate and kerf must be greater than or equal to zero.", aName));
  const std::int64_t lSum = std::int64_t{aCoordinate} + aKerf;
  if (lSum > cInt32Max)
    throw ERangeError(fmt::format("{} coordinate after kerf exceeds the signed 32-bit range.", aName));
  return static_cast<std::int32_t>(lSum);
}

// ---- Geometry and arithmetic -------------------------------------------------------------------------------------

bool RectsOverlap(std::int32_t aX1, std::int32_t aY1, std::int32_t aL1, std::int32_t aW1, std::int32_t aX2,
                  std::int32_t aY2, std::int32_t aL2, std::int32_t aW2) {
  // The far edges are exclusive, so rectangles that touch do not overlap: one from 0 to 100 and
  // one starting at 100 are free of each other. The sums are formed in 64 bits, as a position plus
  // a size may pass 32 bits.
  return std::int64_t{aX1} < std::int64_t{aX2} + aL2 && std::int64_t{aX2} < std::int64_t{aX1} + aL1 &&
         std::int64_t{aY1} < std::int64_t{aY2} + aW2 && std::int64_t{aY2} < std::int64_t{aY1} + aW1;
}

std::int64_t OverlapArea(std::int32_t aX1, std::int32_t aY1, std::int32_t aL1, std::int32_t aW1, std::int32_t aX2,
                         std::int32_t aY2, std::int32_t aL2, std::int32_t aW2) {
  const std::int64_t lLeft = std::max<std::int64_t>(aX1, aX2);
  const std::int64_t lRight = std::min(std::int64_t{aX1} + aL1, std::int64_t{aX2} + aL2);
  const std::int64_t lTop = std::max<std::int64_t>(aY1, aY2);
  const std::int64_t lBottom = std::min(std::int64_t{aY1} + aW1, std::int64_t{aY2} + aW2);
  // Both extents have to be tested: for rectangles that are apart on both axes the two negative
  // differences would multiply to a positive area.
  return lRight > lLeft && lBottom > lTop ? (lRight - lLeft) * (lBottom - lTop) : 0;
}

// Tests both sides against the minimum; a MinCutSize below 1 switches the rule off.
bool FitsMinCutSize(const TGuillotineConfig& aConfig, std::int32_t aA, std::int32_t aB) {
  return aConfig.MinCutSize < 1 || (aA >= aConfig.MinCutSize && aB >= aConfig.MinCutSize);
}

std::int64_t TotalDemandArea(const std::vector<TGuillotinePiece>& aPieces) {
  std::int64_t lSum = 0;
  for (const TGuillotinePiece& lPiece : aPieces) lSum += RectArea(lPiece.Length, lPiece.Width) * lPiece.Quantity;
  return lSum;
}

// Group 0 stands for "no order group".
bool HasOrderGroups(const std::vector<TGuillotinePiece>& aPieces) {
  return std::any_of(aPieces.begin(), aPieces.end(), [](const TGuillotinePiece& aPiece) { return aPiece.Group != 0; });
}

std::int64_t PlacedArea(const TGuillotineSolution& aSolution) {
  std::int64_t lSum = 0;
  for (const TGuillotinePlacement& lPlacement : aSolution.Placements)
    lSum += RectArea(lPlacement.Length, lPlacement.Width);
  return lSum;
}

// The denominator comes first: SafeRatio(200, 50) is 0.25. A total of zero or less gives 0.
double SafeRatio(double aA, double aB) { return aA <= 0.0 ? 0.0 : aB / aA; }

// Rises from 1 towards 12 and flattens on the way: priority 100 gives 1 + 1100 / 200 = 6.5. Zero
// and negative priorities count as 1.
double PriorityFactor(std::int32_t aPriority) {
  return aPriority > 0 ? 1.0 + 11.0 * aPriority / (aPriority + 100.0) : 1.0;
}

// The factor as whole thousandths, so that areas can be weighted and compared in integers;
// priority 100 gives 6500.
std::int64_t PriorityWeightMilli(std::int32_t aPriority) {
  return static_cast<std::int64_t>(std::nearbyint(PriorityFactor(aPriority) * 1000.0));
}

// The result is a thousand times an area, so it compares only with other results of this function
// and not with the weighted fields of the metrics.
std::int64_t WeightedArea(std::int32_t aPriority, std::int64_t aArea) { return PriorityWeightMilli(aPriority) * aArea; }

double Clamp01(double aValue) { return std::clamp(aValue, 0.0, 1.0); }

bool HasEdging(const TGuillotineConfig& aConfig) {
  return aConfig.EdgingLeft > 0 || aConfig.EdgingTop > 0 || aConfig.EdgingRight > 0 || aConfig.EdgingBottom > 0;
}

// Tells whether cutting the edging uses up one level of the cut depth. In gemOptimal mode that
// holds only if the left and top edges are cut first and one of them has edging; edging on the
// right or bottom alone does not count there.
bool EdgingTakesCutLevel(const TGuillotineConfig& aConfig) {
  return aConfig.CountEdgingInCutDepth && HasEdging(aConfig) &&
         (aConfig.EdgeCutMode != gemOptimal ||
          (aConfig.CutLeftAndTopEdgesFirst && (aConfig.EdgingLeft > 0 || aConfig.EdgingTop > 0)));
}

std::int32_t CutLength(const TGuillotineCut& aCut) {
  return aCut.Orientation == gcoHorizontal ? std::abs(aCut.X2 - aCut.X1) : std::abs(aCut.Y2 - aCut.Y1);
}

namespace {

std::int32_t CutPosition(const TGuillotineCut& aCut) { return aCut.Orientation == gcoVertical ? aCut.X1 : aCut.Y1; }

// The two ends in ascending order, so a cut drawn backwards has the same span.
std::pair<std::int32_t, std::int32_t> CutSpan(const TGuillotineCut& aCut) {
  return aCut.Orientation == gcoVertical ? std::minmax(aCut.Y1, aCut.Y2) : std::minmax(aCut.X1, aCut.X2);
}

}  // namespace

// Direction, Depth and the edge flag do not matter here; AddCutUnique, in contrast, keeps equal
// lines of different depth apart.
bool SameCutLine(const TGuillotineCut& aA, const TGuillotineCut& aB) {
  return aA.Orientation == aB.Orientation && CutPosition(aA) == CutPosition(aB) && CutSpan(aA) == CutSpan(aB);
}

// Tests two parallel cuts whose spans overlap. The distance is measured between cut positions, so
// the material left between them is the distance minus one kerf, returned in aGap. With kerf 4,
// cuts at 100 and 110 leave 6, which is too little for an aMinGap of 10. In the other cases aGap
// stays 0.
TParallelCutGap CheckParallelCutGap(const TGuillotineCut& aA, const TGuillotineCut& aB, std::int32_t aKerf,
                                    std::int64_t& aGap, bool aAllowKerfOverlap, std::int32_t aMinGap) {
  if (aKerf < 0 || aMinGap < 0)
    throw EArgumentException("Kerf and MinCutDistance must be greater than or equal to zero.");
  aGap = 0;
  if (aA.Orientation != aB.Orientation) return pcgNone;
  const auto [lFromA, lToA] = CutSpan(aA);
  const auto [lFromB, lToB] = CutSpan(aB);
  // Spans that only meet at an end point share no stretch along which a strip could remain.
  if (std::min(lToA, lToB) <= std::max(lFromA, lFromB)) return pcgNone;
  const std::int64_t lDistance = std::abs(std::int64_t{CutPosition(aA)} - CutPosition(aB));
  // The identical cut is no conflict, but two different cuts that overlap on one line are.
  if (lDistance == 0) return SameCutLine(aA, aB) ? pcgNone : pcgCollinear;
  if (lDistance < aKerf) return aAllowKerfOverlap ? pcgNone : pcgInsideKerf;
  // The kerfs lie edge to edge and leave no strip, so the minimum gap does not apply.
  if (lDistance == aKerf) return pcgNone;
  aGap = lDistance - aKerf;
  return aMinGap > 0 && aGap < aMinGap ? pcgBelowMinGap : pcgNone;
}

// Tests one cut against the sheet edges on its own axis. aPosition is where the kerf starts, so
// the kerf covers aPosition to aPosition plus Kerf.
bool CutRespectsEdgeMargins(const TGuillotineConfig& aConfig, bool aHorizontal, std::int32_t aPosition,
                            std::int32_t aSpanStart, std::int32_t aSpanEnd) {
  const std::int64_t lExtent = aHorizontal ? aConfig.SheetWidth : aConfig.SheetLength;
  // Unless edge cuts are allowed, the whole kerf has to lie on the sheet: with an extent of 1000
  // and a kerf of 4, the last position is 996.
  if (!aConfig.AllowEdgeCuts && aConfig.Kerf > 0 && std::int64_t{aPosition} + aConfig.Kerf > lExtent) return false;
  if (aSpanStart >= aSpanEnd) return false;
  const std::int32_t lLowEdging = aHorizontal ? aConfig.EdgingTop : aConfig.EdgingLeft;
  const std::int32_t lLowMargin = aHorizontal ? aConfig.EdgeCutMarginTop : aConfig.EdgeCutMarginLeft;
  const std::int32_t lHighEdging = aHorizontal ? aConfig.EdgingBottom : aConfig.EdgingRight;
  const std::int32_t lHighMargin = aHorizontal ? aConfig.EdgeCutMarginBottom : aConfig.EdgeCutMarginRight;
  // MinCutSize applies on both sides; the margin is added only where there is no edging.
  const std::int32_t lLowMin = lLowEdging > 0 ? aConfig.MinCutSize : std::max(aConfig.MinCutSize, lLowMargin);
  const std::int32_t lHighMin = lHighEdging > 0 ? aConfig.MinCutSize : std::max(aConfig.MinCutSize, lHighMargin);
  // A cut at 0 leaves no strip before it, so there is nothing that could be too narrow.
  if (aPosition > 0 && aPosition < lLowMin) return false;
  // What stays behind the kerf must be nothing or wide enough. With an extent of 1000, a kerf of 4
  // and a minimum of 20, position 990 leaves 6 and is refused, while 996 leaves 0 and passes.
  const std::int64_t lRest = lExtent - aPosition - aConfig.Kerf;
  return !(lRest > 0 && lRest < lHighMin);
}

// ---- Grain -------------------------------------------------------------------------------------------------------

TGuillotineStructure SwapStructure(TGuillotineStructure aStructure) {
  switch (aStructure) {
    case gsByLength: return gsByWidth;
    case gsByWidth: return gsByLength;
    default: return gsNone;
  }
}

// Turns a set of allowed grains by a quarter: length and width change places and "no grain" stays.
// A set of gsByLength and gsNone becomes gsByWidth and gsNone.
TGuillotineStructures RotateStructures(TGuillotineStructures aStructures) {
  TGuillotineStructures lResult = aStructures & GuillotineStructureBit(gsNone);
  if (aStructures & GuillotineStructureBit(gsByLength)) lResult |= GuillotineStructureBit(gsByWidth);
  if (aStructures & GuillotineStructureBit(gsByWidth)) lResult |= GuillotineStructureBit(gsByLength);
  return lResult;
}

TGuillotineStructure EffectiveStockStructure(const TGuillotineConfig& aConfig, bool aTransposed) {
  return aTransposed ? SwapStructure(aConfig.StockStructure) : aConfig.StockStructure;
}

// Turning the piece has the same effect as turning the stock grain under it, so TryAddPlacement
// passes the placement's Rotated flag as aTransposed.
bool StructureAllowed(const TGuillotineConfig& aConfig, TGuillotineStructures aPieceStructures, bool aTransposed) {
  if (!aConfig.MaterialCanHaveStructure) return true;
  return (aPieceStructures & GuillotineStructureBit(EffectiveStockStructure(aConfig, aTransposed))) != 0;
}

// ---- Work pieces and small lists ---------------------------------------------------------------------------------

TWorkPiece MakeWorkPiece(const TGuillotinePiece& aPiece, std::int32_t aInputIndex) {
  TWorkPiece lWork;
  lWork.PieceId = aPiece.Id;
  lWork.Length = aPiece.Length;
  lWork.Width = aPiece.Width;
  lWork.Priority = aPiece.Priority;
  lWork.CanRotate = aPiece.CanRotate;
  lWork.Structures = aPiece.Structures;
  lWork.Group = aPiece.Group;
  lWork.Order = aPiece.Order;
  lWork.InputIndex = aInputIndex;
  // A simple work piece is its own only child, at offset 0,0 and unrotated, so PlaceWorkPiece can
  // treat single and combined pieces alike.
  lWork.Children.push_back(
      {aPiece.Id, aPiece.Group, aPiece.Order, 0, 0, aPiece.Length, aPiece.Width, false, aPiece.Priority});
  return lWork;
}

// Keeps the order of insertion and returns true only if the value was new. It searches the whole
// list, so it suits short lists.
bool AddUniqueInt(std::vector<std::int32_t>& aList, std::int32_t aValue) {
  if (std::find(aList.begin(), aList.end(), aValue) != aList.end()) return false;
  aList.push_back(aValue);
  return true;
}

void SortUniqueInts(std::vector<std::int32_t>& aList) {
  // Sorting has to come first, since std::unique removes only neighbouring duplicates.
  std::sort(aList.begin(), aList.end());
  aList.erase(std::unique(aList.begin(), aList.end()), aList.end());
}

// ---- Scoring -----------------------------------------------------------------------------------------------------

namespace {

// Falls from 1 at 0 towards 0, passing about 0.54 at 1. From 45 on the value is so close to 0 that
// the exponential is skipped.
double SmallValueQuality(double aX) { return aX >= 45.0 ? 0.0 : 2.0 / (std::exp(aX) + 1.0); }

}  // namespace

// Rates one side of a rest from 0 to 1. From the preferred size on it gives 0.65 to 1, between
// minimum and preferred 0.3 to 0.65, and just below the minimum next to nothing, so a rest
// slightly too small for reuse is rated far worse than one just large enough.
double WasteSizeQuality(std::int32_t aValue, std::int32_t aMinimum, std::int32_t aPreferred, std::int32_t aScale) {
  const double x = aValue / 100.0;
  const double mn = aMinimum / 100.0;
  const double pf = aPreferred / 100.0;
  // At least 1, because it is used as a divisor.
  const double s = std::max(aScale, 1) / 100.0;
  double lQuality = 0.0;
  // Without a minimum no rest can be reused, so the smaller the rest, the better.
  if (aMinimum == cGuillotineNoSize) {
    lQuality = SmallValueQuality(x);
  } else if (x >= pf) {
    // An S-curve that starts at 0.65 on the preferred size. With preferred 500 and scale 1000, a
    // value of 500 gives 0.65 and 600 gives about 0.81.
    lQuality = pf > 0.0 ? (1.0 / (std::exp((pf - x) * 10.0 / s) + 1.0) - 0.5) * 0.7 + 0.65
                        : std::min(x / s, 1.0) * 0.35 + 0.65;
  } else if (mn <= x) {
    // The fifth power keeps the rating near 0.3 until the preferred size is close: with minimum
    // 200 and preferred 400, a value of 300 gives about 0.31.
    lQuality = pf > mn ? std::pow((x - mn) / (pf - mn), 5.0) * 0.35 + 0.3 : std::min(x / s, 1.0) * 0.35 + 0.3;
  } else if (mn > 0.0) {
    lQuality = std::abs(std::pow(x / mn - 0.5, 20.0) * 400.0) * (x >= mn / 2.0 ? 0.3 : 1.0);
  } else {
    lQuality = SmallValueQuality(x);
  }
  return Clamp01(lQuality);
}

namespace {

// A rectangle by its edges, Right and Bottom exclusive, in 64 bits because the edges are sums of
// 32-bit values.
struct TBox64 {
  std::int64_t X = 0;
  std::int64_t Y = 0;
  std::int64_t Right = 0;
  std::int64_t Bottom = 0;
};

// The squared distance between two boxes: 30 apart in X and 40 in Y gives 2500. On an axis where
// they overlap or touch the gap is 0. Comparing squares avoids a root.
std::int64_t RectGapSq(const TBox64& aA, const TBox64& aB) {
  const std::int64_t lDx = std::max({std::int64_t{0}, aB.X - aA.Right, aA.X - aB.Right});
  const std::int64_t lDy = std::max({std::int64_t{0}, aB.Y - aA.Bottom, aA.Y - aB.Bottom});
  return lDx * lDx + lDy * lDy;
}

// Finds the representative of an item's group by following the parents to the entry that is its
// own parent. The second loop then hangs every entry on the way directly under the root, which
// shortens later searches.
std::size_t FindRoot(std::vector<std::size_t>& aParent, std::size_t aItem) {
  std::size_t lRoot = aItem;
  while (aParent[lRoot] != lRoot) lRoot = aParent[lRoot];
  while (aParent[aItem] != lRoot) aItem = std::exchange(aParent[aItem], lRoot);
  return lRoot;
}

}  // namespace

// Joins the defects inside aRect that lie close together and returns the summed area of the boxes
// around the groups; aClusters receives the number of groups. Without a defect in the rectangle
// both are 0.
std::int64_t DefectClusterOverhead(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                                   const TGuillotineWaste& aRect, std::int32_t& aClusters) {
  std::vector<TBox64> lClips;
  const std::int64_t lRight = std::int64_t{aRect.X} + aRect.Length;
  const std::int64_t lBottom = std::int64_t{aRect.Y} + aRect.Width;
  for (const TGuillotineDefect& lDefect : aDefects) {
    // Only the part of the defect inside the rectangle counts; a defect outside gives an inverted
    // box, which the next test drops.
    TBox64 lClip{std::max<std::int64_t>(lDefect.X, aRect.X), std::max<std::int64_t>(lDefect.Y, aRect.Y),
                 std::min(std::int64_t{lDefect.X} + lDefect.Length, lRight),
                 std::min(std::int64_t{lDefect.Y} + lDefect.Width, lBottom)};
    if (lClip.X < lClip.Right && lClip.Y < lClip.Bottom) lClips.push_back(lClip);
  }
  // Defects no farther apart than the shorter of the two cut length limits belong together. With a
  // threshold of 0, only touching or overlapping ones do.
  const std::int64_t lThreshold =
      std::max<std::int64_t>(0, std::min(aConfig.MaxVerticalCutLength, aConfig.MaxHorizontalCutLength));
  std::vector<std::size_t> lParent(lClips.size());
  std::iota(lParent.begin(), lParent.end(), std::size_t{0});
  for (std::size_t i = 0; i < lClips.size(); ++i) {
    for (std::size_t j = i + 1; j < lClips.size(); ++j) {
      // Groups grow in chains: if A is near B and B near C, all three share one box, even when A
      // and C are far apart.
      if (RectGapSq(lClips[i], lClips[j]) <= lThreshold * lThreshold)
        lParent[FindRoot(lParent, j)] = FindRoot(lParent, i);
    }
  }
  std::vector<TBox64> lBoxes;
  std::vector<std::size_t> lRoots;
  for (std::size_t i = 0; i < lClips.size(); ++i) {
    const std::size_t lRoot = FindRoot(lParent, i);
    const auto lAt = std::find(lRoots.begin(), lRoots.end(), lRoot);
    // The first member of a group opens its box and later members widen it. lRoots and lBoxes grow
    // together, so one index serves both.
    if (lAt == lRoots.end()) {
      lRoots.push_back(lRoot);
      lBoxes.push_back(lClips[i]);
      continue;
    }
    TBox64& lBox = lBoxes[static_cast<std::size_t>(lAt - lRoots.begin())];
    lBox = {std::min(lBox.X, lClips[i].X), std::min(lBox.Y, lClips[i].Y), std::max(lBox.Right, lClips[i].Right),
            std::max(lBox.Bottom, lClips[i].Bottom)};
  }
  aClusters = static_cast<std::int32_t>(lBoxes.size());
  std::int64_t lArea = 0;
  for (const TBox64& lBox : lBoxes) lArea += (lBox.Right - lBox.X) * (lBox.Bottom - lBox.Y);
  return lArea;
}

// ---- The transposed sheet ----------------------------------------------------------------------------------------

TGuillotineConfig TransposeConfig(const TGuillotineConfig& aConfig) {
  // Mirrors the sheet at its main diagonal, so left changes places with top and right with bottom.
  // The reusable sizes stay as they are, because AtLeastSize and WithinSize accept a rectangle
  // either way round.
  TGuillotineConfig c = aConfig;
  std::swap(c.SheetLength, c.SheetWidth);
  std::swap(c.EdgingLeft, c.EdgingTop);
  std::swap(c.EdgingRight, c.EdgingBottom);
  std::swap(c.EdgeCutMarginLeft, c.EdgeCutMarginTop);
  std::swap(c.EdgeCutMarginRight, c.EdgeCutMarginBottom);
  // Horizontal cuts become vertical ones in the mirrored sheet, so their limits have to change
  // places too.
  std::swap(c.MaxHorizontalCutLength, c.MaxVerticalCutLength);
  c.StockStructure = SwapStructure(c.StockStructure);
  if (c.FirstCutDirection == gfdHorizontal)
    c.FirstCutDirection = gfdVertical;
  else if (c.FirstCutDirection == gfdVertical)
    c.FirstCutDirection = gfdHorizontal;
  if (c.EdgeCutMode == gemAlongLengthFirst)
    c.EdgeCutMode = gemAlongWidthFirst;
  else if (c.EdgeCutMode == gemAlongWidthFirst)
    c.EdgeCutMode = gemAlongLengthFirst;
  return c;
}

void AddTransposedPiece(std::vector<TGuillotinePiece>& aPieces, const TGuillotinePiece& aPiece) {
  TGuillotinePiece lPiece = aPiece;
  std::swap(lPiece.Length, lPiece.Width);
  // The grain set has to turn with the sides, or StructureAllowed would compare it with the
  // mirrored stock grain along the wrong axis.
  lPiece.Structures = RotateStructures(lPiece.Structures);
  aPieces.push_back(std::move(lPiece));
}

TGuillotineDefect TransposeDefect(const TGuillotineDefect& aDefect) {
  return {aDefect.Y, aDefect.X, aDefect.Width, aDefect.Length};
}

// Rotated stays, because AddTransposedPiece swaps the sides of the piece definition as well: a 300
// x 200 piece lying unturned is a 200 x 300 piece lying unturned on the mirrored sheet.
TGuillotinePlacement TransposePlacement(const TGuillotinePlacement& aPlacement) {
  TGuillotinePlacement lPlacement = aPlacement;
  std::swap(lPlacement.X, lPlacement.Y);
  std::swap(lPlacement.Length, lPlacement.Width);
  return lPlacement;
}

// The class stays valid, since ReusableClass gives the same answer for either orientation.
TGuillotineWaste TransposeWaste(const TGuillotineWaste& aWaste) {
  return {aWaste.Y, aWaste.X, aWaste.Width, aWaste.Length, aWaste.WasteClass, aWaste.HasDefect};
}

// A vertical cut at X 100 from Y 0 to 500 becomes a horizontal one at Y 100 from X 0 to 500.
TGuillotineCut TransposeCut(const TGuillotineCut& aCut) {
  return {aCut.Orientation == gcoVertical ? gcoHorizontal : gcoVertical,
          aCut.Y1,
          aCut.X1,
          aCut.Y2,
          aCut.X2,
          aCut.Depth,
          aCut.IsEdgeCut};
}

// Mirrors the lists in place; a second call restores them. Metrics and scores are left alone.
void TransposeSolution(TGuillotineSolution& aSolution) {
  for (TGuillotinePlacement& lPlacement : aSolution.Placements) lPlacement = TransposePlacement(lPlacement);
  for (TGuillotineCut& lCut : aSolution.Cuts) lCut = TransposeCut(lCut);
  for (TGuillotineWaste& lWaste : aSolution.Waste) lWaste = TransposeWaste(lWaste);
  for (TGuillotineWaste& lWaste : aSolution.ReusableWaste) lWaste = TransposeWaste(lWaste);
}

bool AnyDefectOverlaps(const std::vector<TGuillotineDefect>& aDefects, std::int32_t aX, std::int32_t aY,
                       std::int32_t aLength, std::int32_t aWidth) {
  return std::any_of(aDefects.begin(), aDefects.end(), [&](const TGuillotineDefect& aDefect) {
    return RectsOverlap(aX, aY, aLength, aWidth, aDefect.X, aDefect.Y, aDefect.Length, aDefect.Width);
  });
}

// Adds up defect by defect, so a spot covered by two defects counts twice.
std::int64_t DefectOverlapSum(const std::vector<TGuillotineDefect>& aDefects, std::int32_t aX, std::int32_t aY,
                              std::int32_t aLength, std::int32_t aWidth) {
  std::int64_t lSum = 0;
  for (const TGuillotineDefect& lDefect : aDefects)
    lSum += OverlapArea(aX, aY, aLength, aWidth, lDefect.X, lDefect.Y, lDefect.Length, lDefect.Width);
  return lSum;
}

// ---- Plan checks -------------------------------------------------------------------------------------------------

namespace {

// Stores the reason and returns false, so a check can refuse in a single statement.
bool Refuse(TGuillotineSolution& aSolution, const char* aMessage) {
  aSolution.MessageText = aMessage;
  return false;
}

// Two placements whose facing edges lie closer than one kerf but do not touch cannot both be cut.
bool KerfSpacingConflict(std::int32_t aKerf, const TGuillotinePlacement& aA, const TGuillotinePlacement& aB) {
  // Without a kerf, pieces may lie at any distance.
  if (aKerf <= 0) return false;
  const auto lGapInside = [&](std::int64_t aLowEnd, std::int64_t aHighStart) {
    const std::int64_t lGap = aHighStart - aLowEnd;
    // Touching pieces share one line and a full kerf fits a cut, so only gaps strictly between
    // count: with kerf 4, gaps of 1 to 3 conflict while 0 and 4 do not.
    return lGap > 0 && lGap < aKerf;
  };
  const std::int64_t lRightA = std::int64_t{aA.X} + aA.Length;
  const std::int64_t lRightB = std::int64_t{aB.X} + aB.Length;
  const std::int64_t lBottomA = std::int64_t{aA.Y} + aA.Width;
  const std::int64_t lBottomB = std::int64_t{aB.Y} + aB.Width;
  // The gap along X matters only if the pieces overlap along Y, and the other way round below;
  // pieces that are merely diagonal to each other have no facing edges.
  if (aA.Y < lBottomB && aB.Y < lBottomA && (lGapInside(lRightA, aB.X) || lGapInside(lRightB, aA.X))) return true;
  return aA.X < lRightB && aB.X < lRightA && (lGapInside(lBottomA, aB.Y) || lGapInside(lBottomB, aA.Y));
}

}  // namespace

// Compares without regard to letter case. The cast to unsigned char is needed because std::tolower
// is undefined for negative char values other than EOF.
bool SameId(const std::string& aA, const std::string& aB) {
  return aA.size() == aB.size() && std::equal(aA.begin(), aA.end(), aB.begin(), [](char aX, char aY) {
           return std::tolower(static_cast<unsigned char>(aX)) == std::tolower(static_cast<unsigned char>(aY));
         });
}

// Returns the first match or null. The pointer leads into aPieces and becomes invalid when that
// vector grows or is destroyed.
const TGuillotinePiece* FindPiece(const std::vector<TGuillotinePiece>& aPieces, const std::string& aId) {
  for (const TGuillotinePiece& lPiece : aPieces) {
    if (SameId(lPiece.Id, aId)) return &lPiece;
  }
  return nullptr;
}

// Tests a placement against the rules and the pieces already there. A refusal changes nothing but
// MessageText; success also clears the cuts, waste and scores built for the old placements.
bool TryAddPlacement(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                     const std::vector<TGuillotineDefect>& aDefects, const TGuillotinePlacement& aPlacement,
                     TGuillotineSolution& aSolution) {
  const TGuillotinePlacement& p = aPlacement;
  if (!FitsMinCutSize(aConfig, p.Length, p.Width))
    return Refuse(aSolution, "planned placement is smaller than MinCutSize");
  const TInnerArea lInner = InnerArea(aConfig);
  if (p.Length < 1 || p.Width < 1 || p.X < lInner.Left || p.Y < lInner.Top ||
      std::int64_t{p.X} + p.Length > lInner.Right || std::int64_t{p.Y} + p.Width > lInner.Bottom)
    return Refuse(aSolution, "planned placement outside inner sheet bounds");
  const TGuillotinePiece* lPiece = FindPiece(aPieces, p.PieceId);
  if (!lPiece) return Refuse(aSolution, "planned placement references unknown piece");
  // For a turned piece, Length and Width of the placement are the sides as it lies, so they match
  // the definition crosswise.
  const bool lSize = p.Rotated ? p.Length == lPiece->Width && p.Width == lPiece->Length
                               : p.Length == lPiece->Length && p.Width == lPiece->Width;
  if (!lSize) return Refuse(aSolution, "planned placement dimensions do not match piece definition");
  if (!StructureAllowed(aConfig, lPiece->Structures, p.Rotated))
    return Refuse(aSolution, "planned placement structure orientation violation");
  // Demand is counted by id over the placements already made; with a quantity of 3, a fourth
  // placement is refused.
  const auto lPlaced =
      std::count_if(aSolution.Placements.begin(), aSolution.Placements.end(),
                    [&](const TGuillotinePlacement& aOther) { return SameId(aOther.PieceId, p.PieceId); });
  if (lPlaced >= lPiece->Quantity) return Refuse(aSolution, "planned placement exceeds available quantity");
  if (AnyDefectOverlaps(aDefects, p.X, p.Y, p.Length, p.Width))
    return Refuse(aSolution, "planned placement overlaps defect");
  for (const TGuillotinePlacement& lOther : aSolution.Placements) {
    if (RectsOverlap(p.X, p.Y, p.Length, p.Width, lOther.X, lOther.Y, lOther.Length, lOther.Width))
      return Refuse(aSolution, "planned placement overlaps existing placement");
    if (KerfSpacingConflict(aConfig.Kerf, p, lOther))
      return Refuse(aSolution, "planned placement violates kerf spacing");
  }
  // Comes after the last check, so a refused piece does not cost the existing plan.
  InvalidatePlan(aSolution);
  aSolution.Placements.push_back(p);
  return true;
}

// Exchanges one placement and keeps its index. If the new one is refused, aSolution stays as it
// was, and the reason stays in the copy.
bool ReplacePlacement(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                      const std::vector<TGuillotineDefect>& aDefects, const TGuillotinePlacement& aPlacement,
                      std::size_t aIndex, TGuillotineSolution& aSolution) {
  if (aIndex >= aSolution.Placements.size()) return false;
  TGuillotineSolution lCopy = aSolution;
  InvalidatePlan(lCopy);
  // The old placement is taken out before the test, so the new one is not blocked by the piece it
  // replaces or by its demand.
  lCopy.Placements.erase(lCopy.Placements.begin() + static_cast<std::ptrdiff_t>(aIndex));
  if (!TryAddPlacement(aConfig, aPieces, aDefects, aPlacement, lCopy)) return false;
  InvalidatePlan(aSolution);
  aSolution.Placements[aIndex] = aPlacement;
  return true;
}

// Places the children of a work piece, all or none. A refusal leaves the placements of aSolution
// untouched and reports only the reason.
bool PlaceWorkPiece(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                    const std::vector<TGuillotineDefect>& aDefects, std::int32_t aX, std::int32_t aY, bool aTurned,
                    const TWorkPiece& aWorkPiece, TGuillotineSolution& aSolution) {
  std::vector<TGuillotinePlacement> lPlacements;
  for (const TWorkChild& lChild : aWorkPiece.Children) {
    TGuillotinePlacement lPlacement;
    lPlacement.PieceId = lChild.PieceId;
    lPlacement.Group = lChild.Group;
    lPlacement.Order = lChild.Order;
    lPlacement.Priority = lChild.Priority;
    // Turning the block swaps the child's offsets and its sides. A 50 x 30 child at offset 100,0
    // in a block turned at 10,20 lands at 10,120 and measures 30 x 50.
    lPlacement.X = aX + (aTurned ? lChild.Y : lChild.X);
    lPlacement.Y = aY + (aTurned ? lChild.X : lChild.Y);
    lPlacement.Length = aTurned ? lChild.Width : lChild.Length;
    lPlacement.Width = aTurned ? lChild.Length : lChild.Width;
    // Two turns cancel out: a child already rotated inside a turned block lies unrotated on the
    // sheet.
    lPlacement.Rotated = lChild.Rotated != aTurned;
    lPlacements.push_back(std::move(lPlacement));
  }
  // A single child needs no trial copy, because TryAddPlacement itself adds the piece entirely or
  // not at all.
  if (lPlacements.size() == 1) return TryAddPlacement(aConfig, aPieces, aDefects, lPlacements.front(), aSolution);
  // Children go into a copy one after another, so each is also tested against its siblings.
  TGuillotineSolution lCopy = aSolution;
  for (const TGuillotinePlacement& lPlacement : lPlacements) {
    if (!TryAddPlacement(aConfig, aPieces, aDefects, lPlacement, lCopy)) {
      aSolution.MessageText = lCopy.MessageText;
      return false;
    }
  }
  InvalidatePlan(aSolution);
  // Added without a second test, as the copy has just accepted the same placements on the same
  // starting state.
  aSolution.Placements.insert(aSolution.Placements.end(), lPlacements.begin(), lPlacements.end());
  return true;
}

// Adds a rest to the plain or the reusable list if it overlaps nothing already recorded. Cuts and
// other waste stay, as a rest does not change the placements.
bool TryAddWaste(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                 TGuillotineSolution& aSolution, bool aReusable, const TGuillotineWaste& aWaste) {
  (void)aDefects;
  const TGuillotineWaste& w = aWaste;
  if (!FitsMinCutSize(aConfig, w.Length, w.Width))
    return Refuse(aSolution, "planned waste rectangle is smaller than MinCutSize");
  // The bound is the whole sheet and not the inner area, so strips of edging can be recorded as
  // waste.
  if (w.Length <= 0 || w.Width <= 0 || w.X < 0 || w.Y < 0 || std::int64_t{w.X} + w.Length > aConfig.SheetLength ||
      std::int64_t{w.Y} + w.Width > aConfig.SheetWidth)
    return Refuse(aSolution, "planned waste outside sheet bounds");
  // Whether the rest has a defect is read from its own flag, which the caller has to set
  // beforehand.
  if (aReusable && w.HasDefect && !aConfig.AllowDefectsInReusables)
    return Refuse(aSolution, "planned reusable waste overlaps defect");
  // Generic, because placements and waste are different types that share the names of position and
  // size.
  const auto lOverlaps = [&](const auto& aList) {
    return std::any_of(aList.begin(), aList.end(), [&](const auto& aOther) {
      return RectsOverlap(w.X, w.Y, w.Length, w.Width, aOther.X, aOther.Y, aOther.Length, aOther.Width);
    });
  };
  if (lOverlaps(aSolution.Placements)) return Refuse(aSolution, "planned waste overlaps placement");
  if (lOverlaps(aSolution.Waste)) return Refuse(aSolution, "planned waste overlaps plain waste");
  if (lOverlaps(aSolution.ReusableWaste)) return Refuse(aSolution, "planned waste overlaps reusable waste");
  (aReusable ? aSolution.ReusableWaste : aSolution.Waste).push_back(w);
  return true;
}

// Drops everything derived from the placements. Placements, UnplacedPieceIds and MessageText stay,
// so the unplaced list has to be recorded again after a change.
void InvalidatePlan(TGuillotineSolution& aSolution) {
  aSolution.Status = "planning";
  aSolution.Cuts.clear();
  aSolution.Waste.clear();
  aSolution.ReusableWaste.clear();
  aSolution.Score = 0.0;
  aSolution.Note = 0.0;
  aSolution.ConstructionFailed = false;
  aSolution.ConstructionFailedPieceId.clear();
  aSolution.CutsBuiltSignature = 0;
  aSolution.Metrics = {};
  aSolution.Breakdown = {};
}

void AddCutUnique(TGuillotineSolution& aSolution, TGuillotineCutOrientation aOrientation, std::int32_t aPosition,
                  std::int32_t aStart, std::int32_t aEnd, std::int32_t aDepth, bool aIsEdgeCut) {
  // With the ends in ascending order, a cut given backwards is recognised as the same one.
  if (aStart > aEnd) std::swap(aStart, aEnd);
  TGuillotineCut lCut = aOrientation == gcoVertical
                            ? TGuillotineCut{aOrientation, aPosition, aStart, aPosition, aEnd, aDepth, aIsEdgeCut}
                            : TGuillotineCut{aOrientation, aStart, aPosition, aEnd, aPosition, aDepth, aIsEdgeCut};
  // Depth is part of the comparison, so the same line at two depths is stored twice. The edge flag
  // is not, so the first entry's flag stays.
  const bool lKnown = std::any_of(aSolution.Cuts.begin(), aSolution.Cuts.end(), [&](const TGuillotineCut& aOther) {
    return aOther.Orientation == lCut.Orientation && aOther.X1 == lCut.X1 && aOther.Y1 == lCut.Y1 &&
           aOther.X2 == lCut.X2 && aOther.Y2 == lCut.Y2 && aOther.Depth == lCut.Depth;
  });
  if (!lKnown) aSolution.Cuts.push_back(lCut);
}

// Lists an id once for each missing unit: a quantity of 5 with 3 placed adds it twice.
// ComputeMetrics takes the unplaced count from the length of this list.
void RecordUnplacedIds(const std::vector<TGuillotinePiece>& aPieces, TGuillotineSolution& aSolution) {
  aSolution.UnplacedPieceIds.clear();
  for (const TGuillotinePiece& lPiece : aPieces) {
    const auto lPlaced =
        std::count_if(aSolution.Placements.begin(), aSolution.Placements.end(),
                      [&](const TGuillotinePlacement& aPlacement) { return SameId(aPlacement.PieceId, lPiece.Id); });
    for (std::int64_t i = lPlaced; i < lPiece.Quantity; ++i) aSolution.UnplacedPieceIds.push_back(lPiece.Id);
  }
}

// Accepts either orientation: 800 x 300 meets a minimum of 250 x 600. An unset minimum means
// nothing qualifies, the opposite of an unset maximum in WithinSize.
bool AtLeastSize(std::int32_t aLength, std::int32_t aWidth, std::int32_t aMinLength, std::int32_t aMinWidth) {
  if (aMinLength == cGuillotineNoSize || aMinWidth == cGuillotineNoSize) return false;
  return (aLength >= aMinLength && aWidth >= aMinWidth) || (aWidth >= aMinLength && aLength >= aMinWidth);
}

// A maximum that is unset or below 1 on either side lifts the limit altogether; otherwise the
// rectangle has to fit in one of its two orientations.
bool WithinSize(std::int32_t aLength, std::int32_t aWidth, std::int32_t aMaxLength, std::int32_t aMaxWidth) {
  const auto lUnset = [](std::int32_t aValue) { return aValue < 1 || aValue == cGuillotineNoSize; };
  if (lUnset(aMaxLength) || lUnset(aMaxWidth)) return true;
  return (aLength <= aMaxLength && aWidth <= aMaxWidth) || (aWidth <= aMaxLength && aLength <= aMaxWidth);
}

// The maximum is tested first, so a rest that is too large counts as waste even if it reaches the
// preferred size. Preferred comes before minimum so that the better class wins where both hold.
TGuillotineWasteClass ReusableClass(const TGuillotineConfig& aConfig, std::int32_t aLength, std::int32_t aWidth) {
  if (!WithinSize(aLength, aWidth, aConfig.MaxReusableLength, aConfig.MaxReusableWidth)) return gwcPureWaste;
  if (AtLeastSize(aLength, aWidth, aConfig.PreferredReusableLength, aConfig.PreferredReusableWidth))
    return gwcReusablePreferred;
  if (AtLeastSize(aLength, aWidth, aConfig.MinReusableLength, aConfig.MinReusableWidth)) return gwcReusableMin;
  return gwcPureWaste;
}

// ---- Evaluation --------------------------------------------------------------------------------------------------

namespace {

// The share of the box around all placements that they fill, 1 being gapless. Two 100 x 100 pieces
// with 100 between them fill 20000 of 30000, about 0.67.
double LayoutQualityOf(const TGuillotineSolution& aSolution) {
  if (aSolution.Placements.empty()) return 0.0;
  std::int64_t lMinX = cInt32Max, lMinY = cInt32Max, lMaxX = 0, lMaxY = 0, lArea = 0;
  for (const TGuillotinePlacement& p : aSolution.Placements) {
    lMinX = std::min<std::int64_t>(lMinX, p.X);
    lMinY = std::min<std::int64_t>(lMinY, p.Y);
    lMaxX = std::max(lMaxX, std::int64_t{p.X} + p.Length);
    lMaxY = std::max(lMaxY, std::int64_t{p.Y} + p.Width);
    lArea += RectArea(p.Length, p.Width);
  }
  const std::int64_t lBox = lMaxX > lMinX && lMaxY > lMinY ? (lMaxX - lMinX) * (lMaxY - lMinY) : 0;
  return lBox > 0 ? Clamp01(static_cast<double>(lArea) / static_cast<double>(lBox)) : 0.0;
}

// Rewards repeated pieces: of placements A, A, B one repeats an earlier id, which gives 1/3. A
// solution with fewer than two placements gets the full grouping value.
double LayoutScoreOf(const TGuillotineConfig& aConfig, const TGuillotineSolution& aSolution, std::int64_t aCutLength) {
  const std::vector<TGuillotinePlacement>& lPlacements = aSolution.Placements;
  double lGrouping = 1.0;
  if (lPlacements.size() > 1) {
    std::int64_t lRepeated = 0;
    for (std::size_t i = 0; i < lPlacements.size(); ++i) {
      const bool lSeen =
          std::any_of(lPlacements.begin(), lPlacements.begin() + static_cast<std::ptrdiff_t>(i),
                      [&](const TGuillotinePlacement& aOther) { return aOther.PieceId == lPlacements[i].PieceId; });
      if (lSeen) ++lRepeated;
    }
    lGrouping = Clamp01(static_cast<double>(lRepeated) / static_cast<double>(lPlacements.size()));
  }
  // Only the smallest-sheet criterion also looks at the cut length.
  if (aConfig.BestSolutionCriterion != gbscSmallestSheetArea) return lGrouping;
  double lCutEconomy = 1.0;
  if (!aSolution.Cuts.empty()) {
    double lD = std::max(aConfig.SheetLength, aConfig.SheetWidth);
    if (lD < 2.0) lD = 1.0;
    // Measures the cutting in units of the longer sheet side: 3000 of cuts on a side of 1000 gives
    // 1 / (3 + 1) = 0.25.
    lCutEconomy = Clamp01(1.0 / (static_cast<double>(aCutLength) / lD + 1.0));
  }
  return Clamp01(0.75 * lGrouping + 0.25 * lCutEconomy);
}

double WasteQualityOf(const TGuillotineConfig& aConfig, const TGuillotineSolution& aSolution) {
  const std::size_t lCount = aSolution.Waste.size() + aSolution.ReusableWaste.size();
  // A sheet without any rest gets the best value and also avoids the division by the count below.
  if (lCount == 0) return 1.0;
  const std::int32_t lMinShort = std::min(aConfig.MinReusableLength, aConfig.MinReusableWidth);
  const std::int32_t lMinLong = std::max(aConfig.MinReusableLength, aConfig.MinReusableWidth);
  const std::int32_t lPrefShort = std::min(aConfig.PreferredReusableLength, aConfig.PreferredReusableWidth);
  const std::int32_t lPrefLong = std::max(aConfig.PreferredReusableLength, aConfig.PreferredReusableWidth);
  const std::int32_t lSheetShort = std::min(aConfig.SheetLength, aConfig.SheetWidth);
  const std::int32_t lSheetLong = std::max(aConfig.SheetLength, aConfig.SheetWidth);
  double lSum = 0.0;
  for (const auto* lList : {&aSolution.Waste, &aSolution.ReusableWaste}) {
    for (const TGuillotineWaste& w : *lList) {
      // Short side is rated against short limits and long against long, so the orientation of a
      // rest does not matter.
      const double lShort = WasteSizeQuality(std::min(w.Length, w.Width), lMinShort, lPrefShort, lSheetShort);
      const double lLong = WasteSizeQuality(std::max(w.Length, w.Width), lMinLong, lPrefLong, lSheetLong);
      lSum += static_cast<double>(RectArea(w.Length, w.Width)) * lShort * lLong;
    }
  }
  const double lSheet = std::max<double>(static_cast<double>(RectArea(aConfig.SheetLength, aConfig.SheetWidth)), 1.0);
  // Dividing by the count favours few large rests: with full ratings, one rest of half the sheet
  // gives 0.5, the same area in two rests only 0.25.
  return Clamp01(lSum / static_cast<double>(lCount) / lSheet);
}

}  // namespace

// Derives the metrics afresh from the placements, cuts, waste and unplaced ids, so these lists
// have to be complete before the call. Scores are left to ApplyScore.
void ComputeMetrics(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                    const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aSolution) {
  TGuillotineScoreMetrics m;
  m.SheetField = RectArea(aConfig.SheetLength, aConfig.SheetWidth);
  m.PlacementCount = static_cast<std::int32_t>(aSolution.Placements.size());
  for (const TGuillotinePiece& lPiece : aPieces) {
    const std::int64_t lArea = RectArea(lPiece.Length, lPiece.Width) * lPiece.Quantity;
    m.PieceCount += lPiece.Quantity;
    m.TotalPieceField += lArea;
    m.TotalWeightedPieceField += PriorityFactor(lPiece.Priority) * static_cast<double>(lArea);
  }
  for (const TGuillotinePlacement& p : aSolution.Placements) {
    const std::int64_t lArea = RectArea(p.Length, p.Width);
    m.UsedField += lArea;
    // The priority comes from the placement itself, so it has to carry the same one as its piece
    // for placed and total demand to compare.
    m.PlacedWeightedPieceField += PriorityFactor(p.Priority) * static_cast<double>(lArea);
  }
  for (const TGuillotineWaste& w : aSolution.Waste) {
    m.WastedField += RectArea(w.Length, w.Width);
    if (w.HasDefect) m.WasteOverDefectField += DefectOverlapSum(aDefects, w.X, w.Y, w.Length, w.Width);
  }
  for (const TGuillotineWaste& w : aSolution.ReusableWaste) {
    const std::int64_t lArea = RectArea(w.Length, w.Width);
    m.RecycledField += lArea;
    double lEffective = static_cast<double>(lArea);
    if (w.HasDefect) {
      m.ReusableOverDefectField += DefectOverlapSum(aDefects, w.X, w.Y, w.Length, w.Width);
      std::int32_t lClusters = 0;
      const std::int64_t lOverhead = DefectClusterOverhead(aConfig, aDefects, w, lClusters);
      m.ReusableDefectClusterOverheadField += lOverhead;
      m.ReusableDefectClusterCount += lClusters;
      // Defects lower the worth of a reusable rest, first by their boxes and then by their number
      // of groups: an area of 1000000 with 100000 of boxes in 3 groups counts as 900000 / 1.8 =
      // 500000.
      lEffective = static_cast<double>(std::max<std::int64_t>(lArea - lOverhead, 0));
      if (lClusters > 1) lEffective /= 1.0 + 0.4 * (lClusters - 1);
    }
    m.EffectiveRecycledField += lEffective;
  }
  for (const TGuillotineCut& lCut : aSolution.Cuts) m.CutLength += CutLength(lCut);
  // Only the part of a defect that lies on the sheet counts.
  for (const TGuillotineDefect& d : aDefects)
    m.DefectField += OverlapArea(d.X, d.Y, d.Length, d.Width, 0, 0, aConfig.SheetLength, aConfig.SheetWidth);
  m.NotUsedField = std::max<std::int64_t>(m.TotalPieceField - m.UsedField, 0);
  // Both sums are floating point, so rounding could leave a tiny negative rest.
  m.UnplacedWeightedPieceField = std::max(m.TotalWeightedPieceField - m.PlacedWeightedPieceField, 0.0);
  m.UnplacedCount = static_cast<std::int32_t>(aSolution.UnplacedPieceIds.size());
  m.WasteCount = static_cast<std::int32_t>(aSolution.Waste.size());
  m.ReusableWasteCount = static_cast<std::int32_t>(aSolution.ReusableWaste.size());
  m.LayoutQuality = LayoutQualityOf(aSolution);
  m.LayoutScore = LayoutScoreOf(aConfig, aSolution, m.CutLength);
  m.WasteQuality = WasteQualityOf(aConfig, aSolution);
  // All or nothing: a single unplaced unit loses the bonus, which DefaultScore divides by the same
  // 15.
  m.AllUsedPriorityBonus = m.UnplacedCount == 0 ? 15.0 : 0.0;
  aSolution.Metrics = m;
}

// A custom scorer replaces the default entirely. It has to fill Score and Note in the breakdown
// itself, because both are copied from there afterwards.
void ApplyScore(const TGuillotineConfig& aConfig, const TGuillotineScorer& aScorer, TGuillotineSolution& aSolution) {
  if (aScorer)
    aScorer(aConfig, aSolution.Metrics, aSolution.Breakdown);
  else
    TKvGuillotine2DOptimizer::DefaultScore(aConfig, aSolution.Metrics, aSolution.Breakdown);
  aSolution.Score = aSolution.Breakdown.Score;
  aSolution.Note = aSolution.Breakdown.Note;
}

// ---- Per-thread state --------------------------------------------------------------------------------------------

TGuillotineThreadState& ThreadState() {
  // Each thread gets its own state, created on its first call and destroyed when the thread ends,
  // so access needs no lock, and a setting made on one thread is not seen by another.
  thread_local TGuillotineThreadState tState;
  return tState;
}

// A list registered for the current thread takes precedence over aPieces. The result is a
// reference and not a copy, so the registered list has to outlive its use.
const std::vector<TGuillotinePiece>& MetricsPieceList(const std::vector<TGuillotinePiece>& aPieces) {
  const std::vector<TGuillotinePiece>* lRegistered = ThreadState().MetricsPieces;
  return lRegistered ? *lRegistered : aPieces;
}

}  // namespace g2d
