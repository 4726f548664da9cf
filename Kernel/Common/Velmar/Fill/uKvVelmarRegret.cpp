/*
 * Works out which pending belts have just one free space left to go to, and charges a strip option
 * for the units it would shut out of that space. Prepare builds the state for one layout and one
 * pending list: the leaves, the belts exclusive to each leaf and how often each belt is pending.
 * OptionRegret then looks up the option's leaf and lets AddRegret compare the exclusive belts with
 * what the option leaves of that leaf. Options refer to pending belts by index, so they must be
 * built from the same list Prepare was given. Reset drops the state and the borrowed pointer to
 * that list.
 */
#include "Velmar/Fill/uKvVelmarRegret.h"

#include <algorithm>

#include <fmt/format.h>

#include "Velmar/Fill/uKvVelmarFillSpace.h"
#include "Velmar/Search/uKvVelmarFreeRects.h"

namespace {

bool ListedRect(const std::vector<TVelmarRect>& aList, const TVelmarRect& aRect) {
  return std::find(aList.begin(), aList.end(), aRect) != aList.end();
}

}  // namespace

// Tries both orientations of aPiece and answers false as soon as one of them leaves a rectangle
// that aOther fits. An orientation that does not fit the leaf is skipped, so it cannot speak for
// aOther.
bool PlacementCrowdsOut(const TVelmarFillRules& aRules, const TKvVelmarPiece& aPiece, const TKvVelmarPiece& aOther,
                        const TVelmarRect& aLeaf) {
  const TVelmarStripRules& lRules = *aRules.Strip;
  const TPendingPiece lSample = MakePendingPiece(aPiece, 1, false);
  const TPendingPiece lOther = MakePendingPiece(aOther, 1, false);
  for (const bool lTurn : {false, true}) {
    TPendingPiece lQ;
    if (!OrientPendingPiece(lSample, lTurn, lQ)) continue;
    const std::int64_t lL = EntryProductionLength(lQ);
    const std::int64_t lA = aPiece.SpliceSeriesAllowance;
    // The length and the splice allowance must both fit. In a leaf 1000 long, a belt of 600 with
    // allowance 50 passes, as 400 is left for the 50, but a belt of 980 fails, as only 20 is left.
    // Comparing the remainder avoids forming the sum before it is known to fit.
    if (lL <= 0 || lA < 0 || aLeaf.RectLength < lL || aLeaf.RectLength - lL < lA) continue;
    const std::int64_t lW = EffectiveStripWidth(lRules, aLeaf, lQ.EffWidth, &lQ);
    if (!WidthFitsRect(lRules, aLeaf, lW)) continue;
    const std::int64_t lT = lL + lA;
    const bool lBandFirst = WidthBandFirst(aRules.Switches->CutRule, aLeaf, lW, lT);
    for (const TVelmarRect& lRect : StripLeftoverRects(aLeaf, lW, lT, lBandFirst))
      if (PendingFitsFreeRect(lRules, aRules.OptionalBelow, lOther, lRect)) return false;
  }
  return true;
}

void TVelmarRegretState::Reset() {
  thePrepared = false;
  thePending = nullptr;
  theLeaves.clear();
  theExclusive.clear();
  theOccurrences.clear();
}

// Puts the leaves first and in their given order, so that an index below the leaf count is also
// the index of that leaf; Prepare depends on this. Waste rectangles and remnant steps follow only
// when they are not empty, lie in the usable area, overlap no strip and are not listed yet.
// Without that last test one space listed twice would count as two places for a belt.
std::vector<TVelmarRect> TVelmarRegretState::FreeSpaces(const TKvVelmarCandidate& aCandidate,
                                                        const std::vector<TFreeRectRef>& aLeaves) const {
  std::vector<TVelmarRect> lSpaces;
  for (const TFreeRectRef& lLeaf : aLeaves) lSpaces.push_back(lLeaf.Rect);
  const auto lAdd = [&](const TVelmarRect& aRect) {
    if (aRect.RectLength <= 0 || aRect.RectWidth <= 0) return;
    if (!RectInsideUsableArea(theRules.Strip->Roll, aRect) || aCandidate.RectOverlapsStrip(aRect)) return;
    if (!ListedRect(lSpaces, aRect)) lSpaces.push_back(aRect);
  };
  for (const TVelmarRect& lWaste : aCandidate.Waste) lAdd(lWaste);
  for (const TVelmarStairWaste& lRemnant : aCandidate.ReusableWaste)
    for (const TVelmarRect& lStep : lRemnant.Steps) lAdd(lStep);
  return lSpaces;
}

void TVelmarRegretState::Prepare(const TKvVelmarCandidate* aCandidate, const std::vector<TFreeRectRef>& aLeaves,
                                 const std::vector<TPendingPiece>* aPending) {
  Reset();
  if (theRules.OptionalBelow <= 0 || theOptimizer.Switches().NoFillRegret) return;
  if (aCandidate == nullptr || aPending == nullptr || aPending->empty() || aLeaves.empty()) return;
  if (!theOptimizer.ChargeScanElements(static_cast<std::int64_t>(aPending->size()))) return;
  const TVelmarStripRules& lRules = *theRules.Strip;
  const TVelmarFillSpace lFill(theOptimizer, lRules);
  const std::vector<TVelmarRect> lSpaces = FreeSpaces(*aCandidate, aLeaves);
  std::vector<TSeriesRowContext> lContexts;
  for (const TFreeRectRef& lLeaf : aLeaves) {
    lContexts.push_back(FindSeriesNeighbours(*aCandidate, lLeaf.Rect));
    theLeaves.push_back(lLeaf.Rect);
  }
  theExclusive.resize(aLeaves.size());
  for (const TPendingPiece& lEntry : *aPending) {
    if (lEntry.Source == nullptr) continue;
    // Entries of the same source share one fit test, made at the first of them. Later ones only
    // raise the count, which AddRegret needs as the number of units still pending.
    if (++theOccurrences[lEntry.Source] > 1) continue;
    int lFits = 0;
    std::size_t lOnly = 0;
    // Stops at the second fit, since a belt with two places is exclusive to neither and the exact
    // number does not matter.
    for (std::size_t i = 0; i < lSpaces.size() && lFits < 2; ++i) {
      // A leaf is tested together with its series neighbours, because a strip there may be joined
      // to one. The spaces after the leaves have no such context and get the plain test.
      const bool lFit = i < lContexts.size() ? lFill.PendingFitsRectWithSeries(lEntry, lSpaces[i], lContexts[i])
                                             : PendingFitsFreeRect(lRules, theRules.OptionalBelow, lEntry, lSpaces[i]);
      if (!lFit) continue;
      ++lFits;
      lOnly = i;
    }
    // A belt whose only place is a waste rectangle or a remnant step is not recorded, since no
    // leaf option can be charged for it.
    if (lFits == 1 && lOnly < theLeaves.size()) theExclusive[lOnly].push_back(lEntry.Source);
  }
  thePrepared = true;
  thePending = aPending;
  if (theTrace == nullptr || !theTrace->Detailed()) return;
  for (std::size_t i = 0; i < theLeaves.size(); ++i) {
    const TVelmarRect& lLeaf = theLeaves[i];
    for (const TKvVelmarPiece* lPiece : theExclusive[i])
      theTrace->Write(fmt::format("regret_exclusive leaf x={} y={} length={} width={} source={}", lLeaf.X, lLeaf.Y,
                                  lLeaf.RectLength, lLeaf.RectWidth, lPiece->Id));
  }
}

// The returned pointer leads into the prepared state, so it must not be kept across Reset or
// another Prepare.
const std::vector<const TKvVelmarPiece*>* TVelmarRegretState::ExclusivePieces(const TVelmarRect& aRect) const {
  if (!thePrepared) return nullptr;
  const auto lIt = std::find(theLeaves.begin(), theLeaves.end(), aRect);
  if (lIt == theLeaves.end()) return nullptr;
  const auto& lList = theExclusive[static_cast<std::size_t>(lIt - theLeaves.begin())];
  return lList.empty() ? nullptr : &lList;
}

const TVelmarPlanningTiers& TVelmarRegretState::TiersOf(const TStripOption* aOption) const {
  return aOption != nullptr && aOption->RegretTiers ? *aOption->RegretTiers : theEmptyTiers;
}

std::vector<TVelmarRect> TVelmarRegretState::OptionLeftovers(const TVelmarRect& aLeaf,
                                                             const TStripOption& aOption) const {
  const TVelmarStrip& lStrip = aOption.Strip;
  const std::int64_t lSw = lStrip.StripWidth;
  std::vector<TVelmarRect> lOut;
  if (aOption.ExtendLeftIdx >= 0) {
    // A strip joined on the left starts before the leaf, over the neighbour's old allowance, so
    // only the part past the leaf's start counts. With the leaf at 1050 and the strip at 1000,
    // length 400 and allowance 50, the used length is 1000 + 400 + 50 - 1050 = 400. The two
    // rectangles listed below may overlap in a corner, which is harmless as each is tested on its
    // own.
    const std::int64_t lUsed =
        std::max<std::int64_t>(0, lStrip.X + lStrip.StripLength + lStrip.RightSpliceAllowance - aLeaf.X);
    if (lUsed < aLeaf.RectLength) lOut.push_back({aLeaf.X + lUsed, aLeaf.Y, aLeaf.RectLength - lUsed, aLeaf.RectWidth});
    if (lSw < aLeaf.RectWidth) lOut.push_back({aLeaf.X, aLeaf.Y + lSw, aLeaf.RectLength, aLeaf.RectWidth - lSw});
    return lOut;
  }
  if (aOption.ExtendRightIdx >= 0) {
    const std::int64_t lGap = lStrip.X - aLeaf.X;
    if (lGap > 0) lOut.push_back({aLeaf.X, aLeaf.Y, lGap, aLeaf.RectWidth});
    return lOut;
  }
  const std::int64_t lLen = std::min(lStrip.StripLength + lStrip.RightSpliceAllowance, aLeaf.RectLength);
  return StripLeftoverRects(aLeaf, lSw, lLen, WidthBandFirst(theRules.Switches->CutRule, aLeaf, lSw, lLen));
}

// Needs RegretTiers to be set and the option's first block to have a member; OptionRegret sees to
// both before the call.
void TVelmarRegretState::AddRegret(const TVelmarRect& aLeaf, TStripOption& aOption,
                                   const std::vector<const TKvVelmarPiece*>& aPieces) const {
  const TKvVelmarPiece* lFirst = aOption.Strip.Blocks.front().Members.front().SourcePiece;
  const std::vector<TVelmarRect> lLeftovers = OptionLeftovers(aLeaf, aOption);
  std::int64_t lScratch = 0;
  for (const TKvVelmarPiece* lQ : aPieces) {
    std::int64_t lTaken = 0;
    for (const int lIdx : aOption.RemoveIdx)
      if (lIdx >= 0 && lIdx < static_cast<int>(thePending->size()) &&
          (*thePending)[static_cast<std::size_t>(lIdx)].Source == lQ)
        ++lTaken;
    const auto lCount = theOccurrences.find(lQ);
    // Units the option itself places are not lost. With three pending and one taken by the option,
    // two remain to be charged; with none remaining the belt is skipped.
    const std::int64_t lLeft = (lCount == theOccurrences.end() ? 0 : lCount->second) - lTaken;
    if (lLeft <= 0) continue;
    const TPendingPiece lSample = MakePendingPiece(*lQ, 1, false);
    const bool lLost = std::none_of(lLeftovers.begin(), lLeftovers.end(), [&](const TVelmarRect& aRect) {
      return PendingFitsFreeRect(*theRules.Strip, theRules.OptionalBelow, lSample, aRect);
    });
    if (!lLost) continue;
    // No regret is charged when the planning comparison favours the option's first belt and
    // placing lQ here would in turn leave no room for that belt. The two exclude each other, so
    // one must give way.
    if (lFirst != nullptr && lQ != lFirst && ComparePiecePlanning(lFirst, lQ, theRules.OptionalBelow) > 0 &&
        PlacementCrowdsOut(theRules, *lQ, *lFirst, aLeaf))
      continue;
    // The call also fills lScratch, which is not used here; only the tiers and the total are kept.
    ClassifyPlanningPiece(lQ, theRules.OptionalBelow, &*aOption.RegretTiers, lScratch, aOption.RegretTotal, lLeft);
  }
}

// The result is stored even when it is empty, so an option first asked about while nothing is
// prepared keeps zero regret after a later Prepare.
void TVelmarRegretState::OptionRegret(const TVelmarRect& aLeafRect, TStripOption& aOption) const {
  if (aOption.RegretKnown) return;
  aOption.RegretTiers.emplace();
  aOption.RegretTotal = 0;
  aOption.RegretKnown = true;
  if (!thePrepared || thePending == nullptr || aOption.RemoveIdx.empty()) return;
  const std::vector<TVelmarBlock>& lBlocks = aOption.Strip.Blocks;
  if (lBlocks.empty() || lBlocks.front().Members.empty()) return;
  const std::vector<const TKvVelmarPiece*>* lPieces = ExclusivePieces(aLeafRect);
  if (lPieces != nullptr) AddRegret(aLeafRect, aOption, *lPieces);
}
