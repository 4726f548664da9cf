/*
 * Builds two kinds of starting layout and offers them as contenders beside the incumbent. The
 * width-fill seed puts an urgent mandatory anchor at the base of the roll and fills the width
 * beside it with one row picked by a knapsack, while the exclusive seed lines up belts marked
 * exclusive to the roll. Both make strips with RowStrip and pass them through the gates of
 * SeedLayout. TVelmarSeedPhase drives the order: BuildWidthFill runs first and keeps its seed, and
 * BuildExclusiveAndOffer later offers that seed before it builds the exclusive one. Each outcome,
 * skips included, ends up as trace text.
 */
#include "Velmar/Search/uKvVelmarSeeds.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "Velmar/Finish/uKvVelmarJudge.h"
#include "Velmar/Finish/uKvVelmarLayoutGates.h"
#include "Velmar/Search/uKvVelmarFreeRects.h"
#include "Velmar/Search/uKvVelmarPlanning.h"
#include "Velmar/Search/uKvVelmarSeriesRules.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "Velmar/Stairs/uKvVelmarStairOrder.h"
#include "uZrExceptions.h"

namespace {

// Subtracting 1 first avoids the overflow that adding aB - 1 could cause: 10 by 4 gives 9 / 4 + 1
// = 3, and 8 by 4 gives 2. A value of 0 or less gives 0, and aB must be positive.
std::int64_t CeilDiv(std::int64_t aA, std::int64_t aB) { return aA <= 0 ? 0 : (aA - 1) / aB + 1; }

// The orientation of a pending entry that lies in a row of aLength with at most aWidth across: as it lies first.
bool OrientToFit(const TPendingPiece& aEntry, std::int64_t aLength, std::int64_t aWidth, TPendingPiece& aOut) {
  // The unrotated orientation is tried first, so an entry that fits both ways is not turned.
  for (const bool lRotate : {false, true}) {
    TPendingPiece lOriented;
    if (!OrientPendingPiece(aEntry, lRotate, lOriented)) continue;
    const std::int64_t lLength = EntryProductionLength(lOriented);
    // The splice allowance counts even for a belt that ends up alone: length 900 with allowance 50
    // does not fit a row of 940. Source is read without a null test, so callers must filter out
    // entries that have none.
    if (lLength <= 0 || lLength + lOriented.Source->SpliceSeriesAllowance > aLength || lOriented.EffWidth <= 0 ||
        lOriented.EffWidth > aWidth) {
      continue;
    }
    // Written on success alone; after a false result aOut holds what the caller put there.
    aOut = lOriented;
    return true;
  }
  return false;
}

// A strip at (aX, aY) of aEntries end to end, a series when more than one.
TVelmarStrip RowStrip(const std::vector<TPendingPiece>& aEntries, std::int64_t aX, std::int64_t aY,
                      std::int64_t aWidth) {
  TVelmarStrip lStrip;
  lStrip.X = aX;
  lStrip.Y = aY;
  lStrip.StripWidth = aWidth;
  // Runs along the row: belts of 300 and 200 start at 0 and 300 and give a strip length of 500.
  // The allowance is not part of that length but is kept apart as RightSpliceAllowance.
  std::int64_t lOffset = 0;
  for (const TPendingPiece& lEntry : aEntries) {
    BuildSoloBlock(lStrip, lEntry, lOffset);
    lOffset += EntryProductionLength(lEntry);
  }
  lStrip.StripLength = lOffset;
  // The first entry's allowance stands for the whole row. Width-fill rows share one allowance
  // because WidthFitGroups has it in its key.
  lStrip.RightSpliceAllowance = aEntries.empty() ? 0 : aEntries.front().Source->SpliceSeriesAllowance;
  lStrip.Kind = aEntries.size() > 1 ? skSeries : skSolo;
  return lStrip;
}

// The strips as one layout, ordered for stairs and gated like every layout of the run; aReason gets the failed
// gate. The layout must also finish as aKind.
std::unique_ptr<TVelmarOptimizerCandidate> SeedLayout(TKvVelmarOptimizer& aOptimizer, const TVelmarSeedSetup& aSetup,
                                                      std::vector<TVelmarStrip> aStrips, const char* aKind,
                                                      std::string& aReason) {
  const TVelmarStripRules& lRules = *aSetup.Rules;
  std::unique_ptr<TVelmarOptimizerCandidate> lCandidate = aOptimizer.NewCandidate();
  InitCandidateConfig(*lCandidate, lRules.Roll, lRules.Material, lRules.Device, aOptimizer.Config().Value,
                      aOptimizer.Config().NarrowBlank.MaxWidth);
  lCandidate->SetPieceCount(aSetup.PlanningUnitTotal);
  for (std::size_t i = 0; i < aStrips.size(); ++i) {
    // Numbered from 1 in the order the caller passed the strips, before the stair sort may reorder
    // them.
    aStrips[i].GroupId = static_cast<int>(i) + 1;
    lCandidate->Strips.push_back(std::move(aStrips[i]));
  }
  if (VelmarRollHasHoles(lRules.Roll)) {
    SortHoledStripsForStair(*lCandidate);
  } else {
    SortStripsForStair(*lCandidate);
  }
  // Tested before the cuts are computed. The computation below can still throw for a layout that
  // passes, and both cases report the same reason.
  if (!CandidateDecomposable(lCandidate.get())) {
    aReason = "skip=not-guillotine";
    return nullptr;
  }
  try {
    ComputeCutsAndWaste(*lCandidate);
  } catch (const Exception&) {
    aReason = "skip=not-guillotine";
    return nullptr;
  }
  if (!CandidateLayoutAcceptable(lCandidate.get())) {
    aReason = "skip=edge-band-or-cut-spacing";
    return nullptr;
  }
  // The score has to be set before the layout leaves this function, because the builders print it
  // and OfferSeedCandidate puts it in its trace text.
  RescoreCandidate(*lCandidate, *aSetup.Judge);
  std::unique_ptr<TVelmarOptimizerCandidate> lFinished;
  // A trial run: the finisher works on a copy that is thrown away, and the unfinished layout is
  // returned. Without a finisher the trial is skipped, and a failed trial reports the same reason
  // as the layout gate above.
  if (aSetup.Finisher != nullptr && !aSetup.Finisher->FinalizeCandidateCopy(lCandidate.get(), lFinished, aKind)) {
    aReason = "skip=edge-band-or-cut-spacing";
    return nullptr;
  }
  return lCandidate;
}

// Whether the strips stay clear of the roll's holes and stack inside the usable width without a sliver below.
bool WidthStackFits(const TVelmarStripRules& aRules, const TVelmarRect& aUsable,
                    const std::vector<TVelmarStrip>& aStrips) {
  std::int64_t lWidth = 0;
  for (const TVelmarStrip& lStrip : aStrips) {
    for (const TVelmarRect& lHole : aRules.Roll.Holes)
      if (RectsOverlap(lStrip.Rect(), lHole)) return false;
    lWidth += lStrip.StripWidth;
  }
  // The strip left over must be nothing or wide enough to cut. With a usable width of 1000 and a
  // minimum cut distance of 20, stacks of 1000 and 980 pass, while 990 leaves 10 and 1010
  // overruns.
  const std::int64_t lLeft = aUsable.RectWidth - lWidth;
  return lLeft == 0 || (lLeft > 0 && lLeft >= aRules.Device.MinCutDistance);
}

// The width-fill seed's state from its anchor to its groups.
struct TWidthFill {
  // Holds references to the optimiser, the set-up and the pending list, so it must not outlive
  // them. FindAnchor has to succeed before the other steps, which read the remaining width and the
  // row it sets.
  TWidthFill(TKvVelmarOptimizer& aOpt, const TVelmarSeedSetup& aSetup, const std::vector<TPendingPiece>& aPending)
      : Opt(aOpt), Setup(aSetup), Pending(aPending), Usable(VelmarUsableRect(aSetup.Rules->Roll)) {}
  TKvVelmarOptimizer& Opt;
  const TVelmarSeedSetup& Setup;
  const std::vector<TPendingPiece>& Pending;
  TVelmarRect Usable;
  // The anchor is left out later by its index and not by its piece, so another copy of the same
  // piece can still lie beside it.
  int AnchorIdx = -1;
  TPendingPiece Anchor;
  std::int64_t RemainingWidth = 0;
  TVelmarPositionRow Row;
  // The eligible belts in pending order, oriented, with their index.
  std::vector<std::pair<int, TPendingPiece>> Eligible;

  const TVelmarStripRules& Rules() const { return *Setup.Rules; }
  int Threshold() const { return Opt.Config().OptionalPriorityBelow; }
  bool FindAnchor();
  void CollectEligible();
  bool FindTrap(std::int64_t& aWidth);
  bool BandUsable(std::int64_t aLength, std::int64_t aBand) const {
    return aBand > 0 && IsUsableReusableRect(Rules().Material.Reusable, aLength, aBand);
  }
};

bool TWidthFill::FindAnchor() {
  for (int i = 0; i < static_cast<int>(Pending.size()); ++i) {
    const TPendingPiece& lEntry = Pending[static_cast<std::size_t>(i)];
    if (lEntry.Source == nullptr || MandatoryPlanningUnits(Opt, lEntry.Source) <= 0) continue;
    // An equal rank does not replace the anchor, so the earliest entry wins a tie. The fit is
    // tested afterwards, so a more urgent entry that does not fit leaves the current anchor in
    // place.
    if (AnchorIdx >= 0 && ComparePiecePlanning(lEntry.Source, Anchor.Source, Threshold()) <= 0) continue;
    TPendingPiece lOriented;
    const TVelmarPositionRow lRow = PositionRow(Rules().Roll, Usable.Y);
    if (!OrientToFit(lEntry, lRow.UsableLength, Usable.RectWidth, lOriented)) continue;
    AnchorIdx = i;
    Anchor = lOriented;
  }
  if (AnchorIdx < 0) return false;
  // Worked out after the loop, when the anchor is final: usable width 1000 and an anchor of 400
  // leave 600, and the row is taken at the anchor's far edge.
  RemainingWidth = Usable.RectWidth - Anchor.EffWidth;
  Row = PositionRow(Rules().Roll, Usable.Y + Anchor.EffWidth);
  return true;
}

// The planning admission of each entry as the anchor's companion, with the anchor counted as placed: a mandatory
// entry is admitted when no other entry outranks it, an optional one when the first entry left is optional too.
// One pass finds the most urgent entry left, each entry of it charged once as a scanned element, instead of a scan
// of the whole list per entry.
void TWidthFill::CollectEligible() {
  // Fills the tiers and returns the mandatory units, so 0 means an optional entry or one without a
  // source.
  const auto lUnits = [this](const TPendingPiece& aEntry, TVelmarPlanningTiers& aTiers) {
    std::int64_t lOptional = 0;
    std::int64_t lMandatory = 0;
    if (aEntry.Source != nullptr) ClassifyPlanningPiece(aEntry.Source, Threshold(), &aTiers, lOptional, lMandatory, 1);
    return lMandatory;
  };
  TVelmarPlanningTiers lTop;
  std::int64_t lTopTotal = 0;
  int lFirstLeft = -1;
  for (int i = 0; i < static_cast<int>(Pending.size()); ++i) {
    if (i == AnchorIdx) continue;
    // A refused charge ends the method with Eligible still empty, and BuildWidthFillSeed then
    // reports that no belt is eligible.
    if (!Opt.ChargeScanElement()) return;
    if (lFirstLeft < 0) lFirstLeft = i;
    TVelmarPlanningTiers lTiers;
    const std::int64_t lTotal = lUnits(Pending[static_cast<std::size_t>(i)], lTiers);
    // A tie keeps the earlier top entry. This makes no difference to admission, since the second
    // pass compares values and lets equals in.
    if (lTotal > 0 && (lTopTotal == 0 || ComparePlanningVectors(lTiers, lTop, lTotal, lTopTotal) > 0)) {
      lTop = std::move(lTiers);
      lTopTotal = lTotal;
    }
  }
  TVelmarPlanningTiers lFirstTiers;
  const bool lFirstOptional = lFirstLeft < 0 || lUnits(Pending[static_cast<std::size_t>(lFirstLeft)], lFirstTiers) == 0;
  // The second pass can start only now that the top entry is known. It compares each entry with
  // that one instead of with the rest of the list, and charges no further scan elements.
  for (int i = 0; i < static_cast<int>(Pending.size()); ++i) {
    if (i == AnchorIdx) continue;
    const TPendingPiece& lEntry = Pending[static_cast<std::size_t>(i)];
    if (lEntry.Source == nullptr) continue;
    TVelmarPlanningTiers lTiers;
    const std::int64_t lTotal = lUnits(lEntry, lTiers);
    const bool lAdmitted =
        lTotal == 0 ? lFirstOptional : lTopTotal == 0 || ComparePlanningVectors(lTiers, lTop, lTotal, lTopTotal) >= 0;
    TPendingPiece lOriented;
    // Measured against the row and width left beside the anchor, not against the whole roll.
    if (lAdmitted && OrientToFit(lEntry, Row.UsableLength, RemainingWidth, lOriented))
      Eligible.emplace_back(i, lOriented);
  }
}

// The first width whose band beside it is neither a remnant nor room for any pending belt.
bool TWidthFill::FindTrap(std::int64_t& aWidth) {
  std::vector<std::int64_t> lSeen;
  for (const auto& [lIndex, lEntry] : Eligible) {
    const std::int64_t lWidth = lEntry.EffWidth;
    // Each width is judged once, by the first eligible belt that has it, and that belt's length
    // sets the length of the band.
    if (std::find(lSeen.begin(), lSeen.end(), lWidth) != lSeen.end()) continue;
    lSeen.push_back(lWidth);
    const std::int64_t lLength = EntryProductionLength(lEntry);
    // With an anchor of 400, 600 left and a belt of 450, the band starts 850 from the usable edge
    // and is 150 wide.
    const TVelmarRect lBand{Row.StartX, Usable.Y + Anchor.EffWidth + lWidth, lLength, RemainingWidth - lWidth};
    // A belt that fills the width exactly leaves no band and so is no trap, nor is one whose band
    // can be kept as a remnant.
    if (lBand.RectWidth <= 0 || BandUsable(lLength, lBand.RectWidth)) continue;
    bool lTakes = false;
    // Looks through the whole pending list and not just the eligible belts, because a belt that
    // was not admitted could still use the band later.
    for (const TPendingPiece& lOther : Pending) {
      if (PendingFitsFreeRect(Rules(), Threshold(), lOther, lBand)) {
        lTakes = true;
        break;
      }
    }
    if (lTakes) continue;
    aWidth = lWidth;
    return true;
  }
  return false;
}

// Belts that may share one row: same width, same splice allowance and same splice code, kept in
// pending order.
struct TGroup {
  std::int64_t Width = 0;
  std::int64_t Allowance = 0;
  std::string Code;
  std::vector<std::pair<int, TPendingPiece>> Belts;
};

std::vector<TGroup> WidthFitGroups(const TWidthFill& aFill) {
  std::vector<TGroup> lGroups;
  for (const auto& lBelt : aFill.Eligible) {
    const TPendingPiece& lEntry = lBelt.second;
    const std::int64_t lBand = aFill.RemainingWidth - lEntry.EffWidth;
    // Keeps just the belts that waste no width: either nothing is left beside them or the band is
    // a usable remnant of the belt's own length.
    if (lBand != 0 && !aFill.BandUsable(EntryProductionLength(lEntry), lBand)) continue;
    const auto lKey = std::make_tuple(lEntry.EffWidth, lEntry.Source->SpliceSeriesAllowance, lEntry.Source->SpliceCode);
    auto lAt = std::find_if(lGroups.begin(), lGroups.end(), [&lKey](const TGroup& aGroup) {
      return std::make_tuple(aGroup.Width, aGroup.Allowance, aGroup.Code) == lKey;
    });
    if (lAt == lGroups.end()) {
      lGroups.push_back({lEntry.EffWidth, lEntry.Source->SpliceSeriesAllowance, lEntry.Source->SpliceCode, {}});
      // The iterator is taken again because push_back may have moved the vector's storage.
      lAt = std::prev(lGroups.end());
    }
    lAt->Belts.push_back(lBelt);
  }
  // Wider groups come first, so they draw on the shared cell budget first and win ties in value.
  // The stable sort keeps groups of equal width in order of first appearance.
  std::stable_sort(lGroups.begin(), lGroups.end(),
                   [](const TGroup& aA, const TGroup& aB) { return aA.Width > aB.Width; });
  return lGroups;
}

}  // namespace

// Picks a subset of items with a 0/1 knapsack over capacity counted in whole steps. False means
// that the cell budget is too small, and then the budget is untouched and the result empty. True
// with nothing chosen means that no item was worth taking.
bool WidthFillKnapsack(const std::vector<TVelmarKnapsackItem>& aItems, std::int64_t aCapacity, std::int64_t& aCellsLeft,
                       TVelmarKnapsackResult& aResult) {
  aResult = {};
  if (aCapacity <= 0 || aItems.empty()) return true;
  // The step grows with the capacity, which bounds the number of columns however long the row is.
  const std::int64_t lStep = std::max(cWidthFillMinStep, CeilDiv(aCapacity, cWidthFillCapacitySteps));
  // Capacity rounds down and lengths round up, so the chosen items fit in real length too. With a
  // step of 10, a capacity of 1005 gives 100 units and an item of 101 takes 11. The price is that
  // a tight fit may be missed.
  const std::int64_t lUnits = aCapacity / lStep;
  // Items beyond the group limit are not considered, so the order of the list matters for large
  // groups.
  const std::size_t lCount = std::min<std::size_t>(aItems.size(), cWidthFillGroupLimit);
  // One column more than the units, for capacity 0: 3 items and 100 units need 303 cells, whose
  // choice bits take 5 words of 64 bits.
  const std::int64_t lCells = static_cast<std::int64_t>(lCount) * (lUnits + 1);
  if (lCells > aCellsLeft) return false;
  aCellsLeft -= lCells;
  aResult.Step = lStep;
  aResult.Cells = lCells;
  // One value per capacity and one choice bit per cell.
  std::vector<double> lBest(static_cast<std::size_t>(lUnits + 1), 0.0);
  std::vector<std::uint64_t> lTaken(static_cast<std::size_t>((lCells + 63) / 64), 0);
  const auto lCell = [lUnits](std::size_t aItem, std::int64_t aUnit) {
    return static_cast<std::uint64_t>(aItem) * static_cast<std::uint64_t>(lUnits + 1) +
           static_cast<std::uint64_t>(aUnit);
  };
  std::vector<std::int64_t> lWeights(lCount);
  for (std::size_t i = 0; i < lCount; ++i) {
    lWeights[i] = CeilDiv(aItems[i].Length, lStep);
    const std::int64_t lW = lWeights[i];
    // An item without a positive length would weigh 0 units and be free to take, so it is skipped
    // along with those longer than the capacity.
    if (aItems[i].Length <= 0 || lW > lUnits) continue;
    // Runs downwards so that the smaller capacity read here does not yet include this item;
    // upwards, one belt could be taken several times.
    for (std::int64_t c = lUnits; c >= lW; --c) {
      const double lValue = lBest[static_cast<std::size_t>(c - lW)] + aItems[i].Value;
      // The margin makes a near tie keep the earlier choice, and an item with no positive value is
      // not taken.
      if (lValue > lBest[static_cast<std::size_t>(c)] + 1e-9) {
        lBest[static_cast<std::size_t>(c)] = lValue;
        const std::uint64_t lAt = lCell(i, c);
        lTaken[lAt / 64] |= std::uint64_t{1} << (lAt % 64);
      }
    }
  }
  // Walks back from the last item at full capacity. Take 5 units and items of weight 3, value 5
  // and weight 4, value 6. The second bit is set at 5, which leaves 1 unit, where the first bit is
  // clear, so just the second item is chosen.
  std::int64_t c = lUnits;
  for (std::size_t i = lCount; i-- > 0;) {
    const std::uint64_t lAt = lCell(i, c);
    if ((lTaken[lAt / 64] >> (lAt % 64)) & 1U) {
      aResult.Chosen.push_back(static_cast<int>(i));
      aResult.Value += aItems[i].Value;
      c -= lWeights[i];
    }
  }
  // The walk collects indexes from last to first; the reversal puts the belts back in list order.
  std::reverse(aResult.Chosen.begin(), aResult.Chosen.end());
  return true;
}

// Decides whether either kind of seed may run. It needs a priority threshold, and it gives way to
// a required anchor, required preservation and mandatory coverage safety. On a roll with holes it
// also needs hole completion not to be switched off.
bool VelmarSeedAllowed(const TKvVelmarOptimizer& aOptimizer, const TVelmarOffer& aOffer, bool aExclusive) {
  const TVelmarOptimizerSwitches& lSwitches = aOptimizer.Switches();
  if (!aOptimizer.OptionalPriorityMode() || (aExclusive ? lSwitches.NoExclusiveSeed : lSwitches.NoWidthFillSeed))
    return false;
  if (aOptimizer.RequiredAnchor() != nullptr || RunMandatoryCoverageSafety(aOptimizer) ||
      aOptimizer.RequiredPreservationActive() || MixedSafetyMode(aOptimizer, aOffer)) {
    return false;
  }
  return !VelmarRollHasHoles(aOptimizer.Roll()) || !lSwitches.NoHoleCompletion;
}

std::unique_ptr<TVelmarOptimizerCandidate> BuildWidthFillSeed(TKvVelmarOptimizer& aOptimizer,
                                                              const TVelmarSeedSetup& aSetup,
                                                              const std::vector<TPendingPiece>& aPending,
                                                              std::string& aText) {
  TWidthFill lFill(aOptimizer, aSetup, aPending);
  if (!lFill.FindAnchor()) {
    aText = "skip=no-mandatory";
    return nullptr;
  }
  lFill.CollectEligible();
  if (lFill.Eligible.empty()) {
    aText = "skip=no-eligible-belt";
    return nullptr;
  }
  std::int64_t lTrap = 0;
  // No trap ends the attempt: this seed is meant for rolls where some eligible width would leave a
  // wasted band.
  if (!lFill.FindTrap(lTrap)) {
    aText = "skip=no-trap";
    return nullptr;
  }
  const std::vector<TGroup> lGroups = WidthFitGroups(lFill);
  if (lGroups.empty()) {
    aText = fmt::format("skip=no-width-fit-group trap_width={}", lTrap);
    return nullptr;
  }
  // One budget serves the whole loop, so the groups tried first leave less for the later ones.
  std::int64_t lCellsLeft = cWidthFillCellLimit;
  const TGroup* lChosenGroup = nullptr;
  TVelmarKnapsackResult lChosen;
  for (const TGroup& lGroup : lGroups) {
    std::vector<TVelmarKnapsackItem> lItems;
    for (const auto& lBelt : lGroup.Belts)
      lItems.push_back({EntryProductionLength(lBelt.second), lBelt.second.SellingPrice});
    TVelmarKnapsackResult lResult;
    // The allowance comes off the capacity once, as the row carries it once at its end: 1000 with
    // an allowance of 50 leaves 950. When the budget runs out the loop stops, but the best group
    // found so far is still used.
    if (!WidthFillKnapsack(lItems, lFill.Row.UsableLength - lGroup.Allowance, lCellsLeft, lResult)) break;
    if (!lResult.Chosen.empty() && (lChosenGroup == nullptr || lResult.Value > lChosen.Value + 1e-9)) {
      // Points into lGroups, which is const and outlives the pointer's use.
      lChosenGroup = &lGroup;
      lChosen = std::move(lResult);
    }
  }
  if (lChosenGroup == nullptr) {
    aText = fmt::format("skip=no-knapsack-fill trap_width={} groups={}", lTrap, lGroups.size());
    return nullptr;
  }
  std::vector<TPendingPiece> lBelts;
  // The chosen numbers index the group's belts, because the items were listed in that same order.
  for (const int lI : lChosen.Chosen) lBelts.push_back(lChosenGroup->Belts[static_cast<std::size_t>(lI)].second);
  const TVelmarRect& lUsable = lFill.Usable;
  TVelmarStrip lSeed = RowStrip(lBelts, lFill.Row.StartX, lUsable.Y + lFill.Anchor.EffWidth, lChosenGroup->Width);
  // Checks the finished row once more with its real lengths, where the knapsack worked in rounded
  // steps.
  if (!BlockFitsAlongRow(lFill.Row.UsableLength, 0, lSeed.StripLength, lSeed.RightSpliceAllowance)) {
    aText = "skip=runway-overflow";
    return nullptr;
  }
  // Two strips stacked across the width: the anchor at the usable edge and the filled row starting
  // where the anchor's width ends.
  std::vector<TVelmarStrip> lStrips{
      RowStrip({lFill.Anchor}, RowStartX(aSetup.Rules->Roll, lUsable.Y), lUsable.Y, lFill.Anchor.EffWidth), lSeed};
  if (!WidthStackFits(*aSetup.Rules, lUsable, lStrips)) {
    aText = "skip=width-stack";
    return nullptr;
  }
  const std::int64_t lStripLength = lSeed.StripLength;
  std::unique_ptr<TVelmarOptimizerCandidate> lCandidate =
      SeedLayout(aOptimizer, aSetup, std::move(lStrips), "width-fill-seed", aText);
  // SeedLayout has already put the reason into aText.
  if (!lCandidate) return nullptr;
  aText =
      fmt::format("built trap_width={} seed_width={} code={} belts={} strip_len={} value={:.4f} groups={} score={:.4f}",
                  lTrap, lChosenGroup->Width, lChosenGroup->Code, lBelts.size(), lStripLength, lChosen.Value,
                  lGroups.size(), lCandidate->Score());
  return lCandidate;
}

bool CandidatePlacesPiece(const TKvVelmarCandidate* aCandidate, const TKvVelmarPiece* aPiece) {
  if (aCandidate == nullptr || aPiece == nullptr) return false;
  for (const TVelmarStrip& lStrip : aCandidate->Strips)
    for (const TVelmarBlock& lBlock : lStrip.Blocks)
      for (const TVelmarStripMember& lMember : lBlock.Members)
        if (lMember.SourcePiece == aPiece) return true;
  return false;
}

namespace {

// Counts placed copies per source piece. No candidate gives an empty map, which reads as nothing
// placed.
std::map<const TKvVelmarPiece*, int> PlacedBySource(const TKvVelmarCandidate* aCandidate) {
  std::map<const TKvVelmarPiece*, int> lPlaced;
  if (aCandidate == nullptr) return lPlaced;
  for (const TVelmarStrip& lStrip : aCandidate->Strips)
    for (const TVelmarBlock& lBlock : lStrip.Blocks)
      for (const TVelmarStripMember& lMember : lBlock.Members) ++lPlaced[lMember.SourcePiece];
  return lPlaced;
}

// The exclusive entries in the seed's order: the more urgent, then the larger, then the earlier first; with the
// anchor switch the first exclusive entry of the list leads.
std::vector<int> ExclusiveOrder(const TKvVelmarOptimizer& aOptimizer, const std::vector<TPendingPiece>& aPending,
                                const std::vector<int>& aExclusive) {
  std::vector<int> lOrder = aExclusive;
  const int lThreshold = aOptimizer.Config().OptionalPriorityBelow;
  // Sorts positions in the pending list rather than the entries, so the last tie-break can compare
  // the positions themselves.
  std::stable_sort(lOrder.begin(), lOrder.end(), [&](int aA, int aB) {
    const TPendingPiece& lA = aPending[static_cast<std::size_t>(aA)];
    const TPendingPiece& lB = aPending[static_cast<std::size_t>(aB)];
    const int lPlanning = ComparePiecePlanning(lA.Source, lB.Source, lThreshold);
    if (lPlanning != 0) return lPlanning > 0;
    const std::int64_t lAreaA = lA.EffLength * lA.EffWidth;
    const std::int64_t lAreaB = lB.EffLength * lB.EffWidth;
    if (lAreaA != lAreaB) return lAreaA > lAreaB;
    return aA < aB;
  });
  // Moves one entry to the front and leaves the others in sorted order: with exclusive entries 2,
  // 5, 7 sorted as 7, 2, 5, the result is 2, 7, 5.
  if (aOptimizer.Switches().ExclusiveSeedAnchorFirst && !aExclusive.empty()) {
    lOrder.erase(std::find(lOrder.begin(), lOrder.end(), aExclusive.front()));
    lOrder.insert(lOrder.begin(), aExclusive.front());
  }
  return lOrder;
}

}  // namespace

std::unique_ptr<TVelmarOptimizerCandidate> BuildExclusiveSeedCandidate(
    TKvVelmarOptimizer& aOptimizer, const TVelmarSeedSetup& aSetup, const std::vector<TPendingPiece>& aPending,
    const TKvVelmarCandidate* aIncumbent, std::string& aText, std::vector<std::string>& aTrace,
    const TKvVelmarPiece*& aAnchor) {
  aAnchor = nullptr;
  std::vector<int> lExclusive;
  std::map<const TKvVelmarPiece*, int> lWanted;
  for (int i = 0; i < static_cast<int>(aPending.size()); ++i) {
    const TKvVelmarPiece* lSource = aPending[static_cast<std::size_t>(i)].Source;
    if (lSource == nullptr || !lSource->ExclusiveToRoll) continue;
    lExclusive.push_back(i);
    // Counts how many copies of each exclusive piece are pending, to compare with what the
    // incumbent places.
    ++lWanted[lSource];
  }
  if (lExclusive.empty()) {
    aText = "skip=no-exclusive-belt";
    return nullptr;
  }
  const std::map<const TKvVelmarPiece*, int> lPlaced = PlacedBySource(aIncumbent);
  // Copies count, not just pieces: with 3 wanted and 2 placed the seed is still tried. Without an
  // incumbent it is tried in any case.
  const bool lAllPlaced = aIncumbent != nullptr && std::all_of(lWanted.begin(), lWanted.end(), [&](const auto& aW) {
                            const auto lAt = lPlaced.find(aW.first);
                            return lAt != lPlaced.end() && lAt->second >= aW.second;
                          });
  if (lAllPlaced) {
    aText = fmt::format("skip=incumbent-places-all exclusive={}", lExclusive.size());
    return nullptr;
  }
  const TVelmarStripRules& lRules = *aSetup.Rules;
  const TVelmarRect lUsable = VelmarUsableRect(lRules.Roll);
  const TVelmarPositionRow lRow = PositionRow(lRules.Roll, lUsable.Y);
  std::vector<std::pair<int, TPendingPiece>> lFitting;
  for (const int lI : ExclusiveOrder(aOptimizer, aPending, lExclusive)) {
    TPendingPiece lOriented;
    // Entries that do not fit drop out but the order holds, so the first one left becomes the
    // anchor even if a more urgent belt was too long or too wide.
    if (OrientToFit(aPending[static_cast<std::size_t>(lI)], lRow.UsableLength, lUsable.RectWidth, lOriented))
      lFitting.emplace_back(lI, lOriented);
  }
  if (lFitting.empty()) {
    aText = fmt::format("skip=no-plain-strip exclusive={} covered=0", lExclusive.size());
    return nullptr;
  }
  // The anchor, then the exclusive belts of its width and splice code end to end while they fit the row.
  const TPendingPiece& lAnchor = lFitting.front().second;
  std::vector<TPendingPiece> lBelts{lAnchor};
  std::int64_t lLength = EntryProductionLength(lAnchor);
  for (std::size_t i = 1; i < lFitting.size(); ++i) {
    const TPendingPiece& lEntry = lFitting[i].second;
    const std::int64_t lB = EntryProductionLength(lEntry);
    if (lEntry.EffWidth != lAnchor.EffWidth || lEntry.Source->SpliceCode != lAnchor.Source->SpliceCode ||
        !BlockFitsAlongRow(lRow.UsableLength, lLength, lB, lAnchor.Source->SpliceSeriesAllowance)) {
      // Goes on instead of stopping, so a shorter belt further down the list may still take the
      // space that a longer one could not.
      continue;
    }
    lBelts.push_back(lEntry);
    lLength += lB;
  }
  std::vector<TVelmarStrip> lStrips{RowStrip(lBelts, lRow.StartX, lUsable.Y, lAnchor.EffWidth)};
  if (!WidthStackFits(lRules, lUsable, lStrips)) {
    aText = "skip=width-stack";
    return nullptr;
  }
  std::unique_ptr<TVelmarOptimizerCandidate> lSeed =
      SeedLayout(aOptimizer, aSetup, std::move(lStrips), "exclusive-seed", aText);
  if (!lSeed) return nullptr;
  // Set once the layout has passed its gates; on each earlier return the caller gets a null
  // anchor.
  aAnchor = lAnchor.Source;
  aTrace.push_back(
      fmt::format("built anchor={} anchor_len={} width={} belts={} strip_len={} exclusive={} placed={} score={:.4f}",
                  lAnchor.Source->Id, EntryProductionLength(lAnchor), lAnchor.EffWidth, lBelts.size(), lLength,
                  lExclusive.size(), lSeed->PlacedCount(), lSeed->Score()));
  // Filling the free areas is optional: without a FillLeaves function the seed stays as it is and
  // counts as having nothing added.
  std::unique_ptr<TVelmarOptimizerCandidate> lExtended = aSetup.FillLeaves ? aSetup.FillLeaves(*lSeed) : nullptr;
  // The extension replaces the seed only if it places more pieces; a better score with the same
  // count is not enough.
  const int lAdded = lExtended ? lExtended->PlacedCount() - lSeed->PlacedCount() : 0;
  std::string lLine = fmt::format("extended anchor={}", lAnchor.Source->Id);
  if (lAdded > 0) {
    lLine += fmt::format(" added={} placed={} score={:.4f}", lAdded, lExtended->PlacedCount(), lExtended->Score());
    lSeed = std::move(lExtended);
  } else {
    // Here not_added counts the exclusive entries outside the row, including those that did not
    // fit: 5 exclusive with 2 in the row gives 3.
    lLine += fmt::format(" not_added={} dropped=nothing-added", static_cast<int>(lExclusive.size() - lBelts.size()));
  }
  aTrace.push_back(lLine);
  aText = "built";
  return lSeed;
}

// Takes the seed over in either case: it moves into the contender list or is destroyed, so aSeed
// is null afterwards. The tests run in order and the first that applies names the reason, with the
// incumbent checks before the contenders.
bool OfferSeedCandidate(std::unique_ptr<TVelmarOptimizerCandidate>& aSeed, const TKvVelmarPiece* aExclusiveBelt,
                        const TKvVelmarCandidate* aIncumbent, TVelmarContenders& aContenders, std::string& aText) {
  if (!aSeed) return false;
  // Built up front, because the seed has been moved away by the time the text of a kept seed is
  // written.
  const std::string lWhat = fmt::format("placed={} score={:.4f}", aSeed->PlacedCount(), aSeed->Score());
  if (aIncumbent == nullptr) {
    aText = lWhat + " dropped=no-incumbent";
  } else if (SamePlacedPieces(aSeed.get(), aIncumbent)) {
    aText = lWhat + " dropped=same-as-incumbent";
  } else if (aExclusiveBelt != nullptr && CandidatePlacesPiece(aIncumbent, aExclusiveBelt)) {
    // Applies to the exclusive seed alone, since the width-fill seed is offered without a belt.
    // One placed copy of the anchor in the incumbent is enough to drop the seed.
    aText = lWhat + " dropped=incumbent-places-belt";
  } else if (std::any_of(aContenders.List().begin(), aContenders.List().end(),
                         [&aSeed](const TBaseContender& aC) { return SamePlacedPieces(aSeed.get(), aC.Cand.get()); })) {
    aText = lWhat + " dropped=same-as-contender";
  } else {
    TBaseContender lContender;
    // The potential has to be computed while aSeed still owns the candidate; after the move below
    // the pointer would be null.
    aContenders.CandidateCompletionPotential(aSeed.get(), lContender.PotentialTiers, lContender.PotentialTotal,
                                             nullptr);
    lContender.Cand = std::move(aSeed);
    aContenders.List().push_back(std::move(lContender));
    aText = fmt::format("{} kept finalists={}", lWhat, aContenders.List().size() + 1);
    return true;
  }
  aSeed.reset();
  return false;
}

// Both permissions are settled once here, from the offer and the optimiser's state at that moment,
// so the units must be counted before the phase is created.
TVelmarSeedPhase::TVelmarSeedPhase(TKvVelmarOptimizer& aOptimizer, const TVelmarSeedSetup& aSetup,
                                   const TVelmarBaseTrace& aTrace, const TVelmarOffer& aOffer)
    : theOptimizer(aOptimizer),
      theSetup(aSetup),
      theTrace(aTrace),
      theWidthFillOn(VelmarSeedAllowed(aOptimizer, aOffer, false)),
      theExclusiveOn(VelmarSeedAllowed(aOptimizer, aOffer, true)) {}

void TVelmarSeedPhase::BuildWidthFill(const std::vector<TPendingPiece>& aPending) {
  if (!theWidthFillOn) return;
  std::string lText;
  theWidthFill = BuildWidthFillSeed(theOptimizer, theSetup, aPending, lText);
  // Runs whether or not a seed was built, and adds its note to the same trace line. The main
  // deadline must already be set, or there is nothing to shorten.
  ApplyCompletionReserve(theOptimizer, theOptimizer.NowTick(), lText);
  Trace("width_fill_seed " + lText);
}

void TVelmarSeedPhase::BuildExclusiveAndOffer(const std::vector<TPendingPiece>& aPending,
                                              const TKvVelmarCandidate* aIncumbent, TVelmarContenders& aContenders) {
  std::string lText;
  // Offered before the stop test below, so a seed already built is not lost when the run has to
  // stop. It also joins the contenders first, so an exclusive seed that places the same pieces is
  // dropped as a duplicate.
  if (theWidthFill) {
    OfferSeedCandidate(theWidthFill, nullptr, aIncumbent, aContenders, lText);
    Trace("width_fill_seed " + lText);
  }
  if (!theExclusiveOn || theOptimizer.StopRequested()) return;
  std::vector<std::string> lLines;
  const TKvVelmarPiece* lAnchor = nullptr;
  std::unique_ptr<TVelmarOptimizerCandidate> lSeed =
      BuildExclusiveSeedCandidate(theOptimizer, theSetup, aPending, aIncumbent, lText, lLines, lAnchor);
  // The build and extension lines go out before the verdict, so the trace reads in the order of
  // the steps.
  for (const std::string& lLine : lLines) Trace("exclusive_seed " + lLine);
  if (!lSeed) {
    Trace("exclusive_seed " + lText);
    return;
  }
  OfferSeedCandidate(lSeed, lAnchor, aIncumbent, aContenders, lText);
  Trace("exclusive_seed " + lText);
}
