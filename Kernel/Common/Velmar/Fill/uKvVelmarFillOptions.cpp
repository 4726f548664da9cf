/*
 * Builds the strips that could be placed in one free rectangle and leaves them ranked and limited
 * in number in the caller's list. GenerateRecursiveFillOptions finds the series neighbours, then
 * picks pending pieces as anchors, by list order in the plain mode or by planning rank in the
 * priority mode. Each anchor is tried in both orientations: StartStrip places it, a grow step adds
 * matching pieces, TrimToJoin shortens a joined strip, and the result is scored. TCall carries the
 * state shared by all anchors, TBuild that of a single strip. Indexes in RemoveIdx refer to the
 * caller's pending list, which must therefore stay unchanged during the call.
 */
#include "Velmar/Fill/uKvVelmarFillOptions.h"

#include <algorithm>

#include "Velmar/Fill/uKvVelmarFillSpace.h"
#include "Velmar/Search/uKvVelmarFreeRects.h"
#include "Velmar/Search/uKvVelmarRequired.h"
#include "Velmar/Search/uKvVelmarSeriesRules.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"

namespace {

// With this grouping GrowSeries leaves the strip with its anchor alone.
constexpr int cSeriesLazy = 2;

// Tells whether a piece can continue the neighbouring series described by aKey. Width, splice code
// and allowance must all agree, and the strip rules must not widen the piece, since the joined
// strip would then differ in width from its neighbour. A negative index means there is no
// neighbour on that side.
bool JoinsKey(const TVelmarStripRules& aRules, const TVelmarRect& aRect, const TPendingPiece& aEntry, int aIdx,
              const TSeriesNeighbourKey& aKey) {
  if (aIdx < 0 || IsNarrowBlankEntry(aRules, aEntry)) return false;
  const TKvVelmarPiece& lSource = *aEntry.Source;
  return aEntry.EffWidth == aKey.Width && lSource.SpliceCode == aKey.SpliceCode &&
         lSource.SpliceSeriesAllowance == aKey.Allowance &&
         EffectiveStripWidth(aRules, aRect, aEntry.EffWidth, &aEntry) == aEntry.EffWidth;
}

}  // namespace

// Only the first member of the first block counts, compared by pointer; a piece further along the
// strip is not found.
bool OptionStartsWithPiece(const std::vector<TStripOption>& aOptions, const TKvVelmarPiece* aPiece) {
  return std::any_of(aOptions.begin(), aOptions.end(), [&](const TStripOption& aOption) {
    const std::vector<TVelmarBlock>& lBlocks = aOption.Strip.Blocks;
    return !lBlocks.empty() && !lBlocks.front().Members.empty() &&
           lBlocks.front().Members.front().SourcePiece == aPiece;
  });
}

// The state of one call of the generator.
struct TVelmarFillOptionGenerator::TCall {
  TCall(const TKvVelmarOptimizer& aOpt, const TVelmarStripRules& aRules, const TKvVelmarCandidate& aCandidate,
        const TVelmarRect& aRect, const std::vector<TPendingPiece>& aPending, std::vector<TStripOption>& aOptions)
      : Candidate(aCandidate), Rect(aRect), Pending(aPending), Options(aOptions), Space(aOpt, aRules) {}
  // These are references to the generator's arguments, so a TCall must not outlive the call that
  // made it.
  const TKvVelmarCandidate& Candidate;
  const TVelmarRect& Rect;
  const std::vector<TPendingPiece>& Pending;
  std::vector<TStripOption>& Options;
  TVelmarFillSpace Space;
  TSeriesRowContext Context;
  // Stays -1 when no required piece is asked for or none is pending.
  int RequiredIdx = -1;
  bool RequiredTried = false;
  // Counts the anchors of the plain and priority loops only; the exclusive and required ones come
  // on top of the limit.
  int AnchorCount = 0;
  int MaxAnchors = 1;
};

// One strip being built from an anchor.
struct TVelmarFillOptionGenerator::TBuild {
  // Held in the orientation being tried, so its width and length may be swapped against the
  // pending entry.
  TPendingPiece Anchor;
  bool JoinLeft = false;
  bool JoinRight = false;
  // The rectangle lengthened by the allowance of each joined neighbour; without a join it equals
  // the call's rectangle.
  TVelmarRect Grown;
  // The production length without the right splice allowance: the sum of the pieces in a plain
  // series, the longest piece in a narrow one.
  std::int64_t Length = 0;
  bool Narrow = false;
  std::vector<TPendingPiece> Series;
  // The first entry of RemoveIdx is the anchor; the grow steps rely on it to skip that piece.
  TStripOption Option;
  double Price = 0.0;
};

// The admission scope of one anchor in the optional-priority mode, ended on every way out.
class TVelmarFillOptionGenerator::TScope {
 public:
  TScope(TKvVelmarOptimizer& aOpt, const std::vector<TPendingPiece>& aPending) : theOpt(aOpt), thePending(aPending) {}
  // Also runs when Begin was not called or was refused, so EndPlanningAdmission must accept a
  // state that was not opened.
  ~TScope() { EndPlanningAdmission(theState); }
  // A copy would end the same admission a second time.
  TScope(const TScope&) = delete;
  TScope& operator=(const TScope&) = delete;
  void Begin(int aIndex) { theOpen = BeginPlanningAdmission(theOpt, theState, thePending, {}, {}, aIndex); }
  bool Open() const { return theOpen; }
  // Does nothing while the scope is closed, so the grow steps can call it in both modes.
  void Admit(int aIndex) {
    if (theOpen) AdmitPendingIndex(theOpt, theState, thePending, aIndex);
  }
  // A closed scope refuses every piece; callers must therefore ask only in the priority mode.
  bool PieceOK(const TKvVelmarPiece* aPiece) {
    return theOpen && PieceAdmissible(theOpt, aPiece, &thePending, &theState);
  }

 private:
  TKvVelmarOptimizer& theOpt;
  const std::vector<TPendingPiece>& thePending;
  TVelmarAdmissionState theState;
  bool theOpen = false;
};

// Reads the call's Context, so the series neighbours must be found before the first use.
bool TVelmarFillOptionGenerator::Qualifies(const TCall& aCall, int aIndex) const {
  return aCall.Space.PendingFitsRectWithSeries(aCall.Pending[static_cast<std::size_t>(aIndex)], aCall.Rect,
                                               aCall.Context);
}

// Adds zero, one or two options. The required piece counts as tried even if neither orientation
// gave a strip.
void TVelmarFillOptionGenerator::TryAnchor(TCall& aCall, int aIndex) {
  AddRecursiveFillOption(aCall, false, aIndex);
  AddRecursiveFillOption(aCall, true, aIndex);
  if (aIndex == aCall.RequiredIdx) aCall.RequiredTried = true;
}

// Takes the first fitting entries in list order. With a limit of 2 and fits at 1, 4 and 6, entries
// 1 and 4 are tried; an anchor that yields no option still uses up its place.
void TVelmarFillOptionGenerator::PlainAnchors(TCall& aCall) {
  const int lCount = static_cast<int>(aCall.Pending.size());
  for (int i = 0; i < lCount && aCall.AnchorCount < aCall.MaxAnchors; ++i) {
    if (!Qualifies(aCall, i)) continue;
    TryAnchor(aCall, i);
    ++aCall.AnchorCount;
  }
}

// Works in two passes: the first finds the best planning rank among the fitting pieces and whether
// one has mandatory units, the second tries the pieces that tie with that best. False means a
// charge was refused, and the caller then tries no further anchor.
bool TVelmarFillOptionGenerator::PriorityAnchors(TCall& aCall) {
  const int lCount = static_cast<int>(aCall.Pending.size());
  bool lMandatory = false;
  const TKvVelmarPiece* lBest = nullptr;
  for (int i = 0; i < lCount; ++i) {
    if (!theOpt.ChargeScanElement()) return false;
    if (!Qualifies(aCall, i)) continue;
    const TKvVelmarPiece* lSource = aCall.Pending[static_cast<std::size_t>(i)].Source;
    if (MandatoryPlanningUnits(theOpt, lSource) > 0) lMandatory = true;
    if (lBest == nullptr || ComparePiecePlanning(lSource, lBest, theRules.OptionalBelow) > 0) lBest = lSource;
  }
  std::vector<const TKvVelmarPiece*> lOptionalSeen;
  for (int i = 0; i < lCount && aCall.AnchorCount < aCall.MaxAnchors; ++i) {
    if (!theOpt.ChargeScanElement()) return false;
    if (!Qualifies(aCall, i)) continue;
    const TKvVelmarPiece* lSource = aCall.Pending[static_cast<std::size_t>(i)].Source;
    const bool lHasMandatory = MandatoryPlanningUnits(theOpt, lSource) > 0;
    // Once a fitting piece has mandatory units, purely optional ones are not used as anchors here.
    if (lMandatory && !lHasMandatory) continue;
    if (ComparePiecePlanning(lSource, lBest, theRules.OptionalBelow) != 0) continue;
    // Several pending entries of one optional piece would build the same strips, so only the first
    // becomes an anchor. Entries with mandatory units are not reduced this way.
    if (!lHasMandatory) {
      if (std::find(lOptionalSeen.begin(), lOptionalSeen.end(), lSource) != lOptionalSeen.end()) continue;
      lOptionalSeen.push_back(lSource);
    }
    TryAnchor(aCall, i);
    ++aCall.AnchorCount;
  }
  return ExclusiveAnchors(aCall);
}

// Gives each piece listed for this rectangle by the regret table a try of its own, beyond the
// anchor limit, unless an option already starts with it. No table or no list counts as success.
bool TVelmarFillOptionGenerator::ExclusiveAnchors(TCall& aCall) {
  const std::vector<const TKvVelmarPiece*>* lPieces =
      theRegret != nullptr ? theRegret->ExclusivePieces(aCall.Rect) : nullptr;
  if (lPieces == nullptr) return true;
  for (const TKvVelmarPiece* lPiece : *lPieces) {
    if (!theOpt.ChargeScanElement()) return false;
    if (OptionStartsWithPiece(aCall.Options, lPiece)) continue;
    // Only the first pending entry of the piece is considered.
    const auto lIt = std::find_if(aCall.Pending.begin(), aCall.Pending.end(),
                                  [&](const TPendingPiece& aEntry) { return aEntry.Source == lPiece; });
    if (lIt == aCall.Pending.end()) continue;
    const int lIndex = static_cast<int>(lIt - aCall.Pending.begin());
    if (Qualifies(aCall, lIndex)) TryAnchor(aCall, lIndex);
  }
  return true;
}

bool TVelmarFillOptionGenerator::StartStrip(TCall& aCall, TBuild& aBuild, bool aRotate, int aIndex) {
  if (aIndex < 0 || aIndex >= static_cast<int>(aCall.Pending.size())) return false;
  if (!OrientPendingPiece(aCall.Pending[static_cast<std::size_t>(aIndex)], aRotate, aBuild.Anchor)) return false;
  const TVelmarStripRules& lRules = *theRules.Strip;
  const TPendingPiece& lA = aBuild.Anchor;
  const TSeriesRowContext& lContext = aCall.Context;
  aBuild.JoinLeft = JoinsKey(lRules, aCall.Rect, lA, lContext.LeftIdx, lContext.LeftKey);
  aBuild.JoinRight = JoinsKey(lRules, aCall.Rect, lA, lContext.RightIdx, lContext.RightKey);
  aBuild.Grown = aCall.Rect;
  if (aBuild.JoinLeft) {
    // The joined strip takes over the neighbour's allowance. A rectangle at X 1000 with length 500
    // and a left allowance of 20 becomes X 980 with length 520; a right allowance of 20 would add
    // another 20 at the far end.
    aBuild.Grown.X -= lContext.LeftKey.Allowance;
    aBuild.Grown.RectLength += lContext.LeftKey.Allowance;
  }
  if (aBuild.JoinRight) aBuild.Grown.RectLength += lContext.RightKey.Allowance;
  // The width is tested against the original rectangle, as a join grows only the length.
  const std::int64_t lW = EffectiveStripWidth(lRules, aCall.Rect, lA.EffWidth, &lA);
  if (!WidthFitsRect(lRules, aCall.Rect, lW)) return false;
  const std::int64_t lL = EntryProductionLength(lA);
  const std::int64_t lAllowance = lA.Source->SpliceSeriesAllowance;
  // The room is checked by subtraction after the length test, so no sum can overflow. With room
  // 520, length 505 and allowance 20, the 15 left are too few and the anchor fails.
  if (lL <= 0 || lAllowance < 0 || aBuild.Grown.RectLength < lL || aBuild.Grown.RectLength - lL < lAllowance)
    return false;
  // Charged only once the strip is known to fit; a refusal drops this strip.
  if (Priority()) {
    if (!theOpt.ChargeEvalCall()) return false;
  } else {
    theOpt.AddDirectWork(static_cast<std::int64_t>(aCall.Pending.size()), 1, 0);
  }
  TVelmarStrip& lStrip = aBuild.Option.Strip;
  lStrip.X = aBuild.Grown.X;
  lStrip.Y = aCall.Rect.Y;
  lStrip.Kind = skSolo;
  lStrip.StripWidth = lW;
  lStrip.RightSpliceAllowance = lAllowance;
  aBuild.Option.RemoveIdx = {aIndex};
  aBuild.Length = lL;
  aBuild.Price = lA.SellingPrice;
  aBuild.Narrow = IsNarrowBlankEntry(lRules, lA);
  return true;
}

// Tries the entry as it lies first, then turned. aEntry holds the matching orientation on true and
// must not be used on false.
bool TVelmarFillOptionGenerator::FindNarrowSeriesOrientation(const TCall& aCall, const TPendingPiece& aReference,
                                                             int aIndex, TPendingPiece& aEntry) const {
  const TPendingPiece& lEntry = aCall.Pending[static_cast<std::size_t>(aIndex)];
  for (const bool lTurn : {false, true})
    if (OrientPendingPiece(lEntry, lTurn, aEntry) && NarrowSeriesEntryMatches(*theRules.Strip, aReference, aEntry))
      return true;
  return false;
}

// Adds pieces that share the strip's length, so the longest piece and the largest allowance count,
// not their sums: lengths 300 and 320 with allowances 10 and 15 need 320 plus 15. The room is that
// of the original rectangle, because a narrow blank does not join a neighbour.
void TVelmarFillOptionGenerator::GrowNarrowSeries(TCall& aCall, TBuild& aBuild, TScope& aScope) {
  const TVelmarStripRules& lRules = *theRules.Strip;
  TVelmarStrip& lStrip = aBuild.Option.Strip;
  const int lAnchor = aBuild.Option.RemoveIdx.front();
  aBuild.Series = {aBuild.Anchor};
  const int lCount = static_cast<int>(aCall.Pending.size());
  for (int i = 0; i < lCount; ++i) {
    if (Priority() && (!aScope.Open() || !theOpt.ChargeScanElement())) break;
    TPendingPiece lK;
    if (i == lAnchor || !FindNarrowSeriesOrientation(aCall, aBuild.Anchor, i, lK)) continue;
    const std::int64_t lNewMaxL = std::max(aBuild.Length, EntryProductionLength(lK));
    // The piece is added to a trial copy, so a failed test leaves the series as it was.
    std::vector<TPendingPiece> lGrown = aBuild.Series;
    lGrown.push_back(lK);
    const std::int64_t lNewW = NarrowSeriesWidth(lRules, lGrown);
    if (aCall.Rect.RectWidth < lNewW || !NarrowBlankWidthAllowed(lRules, lNewW)) continue;
    const std::int64_t lKAllowance = lK.Source->SpliceSeriesAllowance;
    const std::int64_t lNewA = std::max(lStrip.RightSpliceAllowance, lKAllowance);
    if (lNewMaxL <= 0 || lNewA < 0 || aCall.Rect.RectLength < lNewMaxL || aCall.Rect.RectLength - lNewMaxL < lNewA)
      continue;
    // Only a piece that makes the strip wider, longer or larger in allowance has to pass
    // admission; one that fits inside what is already used goes in without it.
    const bool lRaises = lNewW > NarrowSeriesWidth(lRules, aBuild.Series) || lNewMaxL > aBuild.Length ||
                         lKAllowance > lStrip.RightSpliceAllowance;
    if (Priority() && lRaises && !aScope.PieceOK(lK.Source)) continue;
    aBuild.Series = std::move(lGrown);
    aBuild.Option.RemoveIdx.push_back(i);
    // Recorded at once, so the admission of later pieces takes this one into account.
    aScope.Admit(i);
    aBuild.Length = lNewMaxL;
    lStrip.RightSpliceAllowance = lNewA;
    aBuild.Price += lK.SellingPrice;
  }
}

// Lays pieces of the anchor's splice code and width end to end along the roll, starting with the
// anchor at offset 0. The room includes the joined allowances.
void TVelmarFillOptionGenerator::GrowSeries(TCall& aCall, TBuild& aBuild, TScope& aScope) {
  TVelmarStrip& lStrip = aBuild.Option.Strip;
  const TPendingPiece& lA = aBuild.Anchor;
  BuildSoloBlock(lStrip, lA, 0);
  if (theRules.Switches->SeriesGrouping == cSeriesLazy) return;
  const int lAnchor = aBuild.Option.RemoveIdx.front();
  const int lCount = static_cast<int>(aCall.Pending.size());
  const std::int64_t lRoom = aBuild.Grown.RectLength;
  for (int j = 0; j < lCount; ++j) {
    if (Priority() && (!aScope.Open() || !theOpt.ChargeScanElement())) break;
    const TPendingPiece& lEntry = aCall.Pending[static_cast<std::size_t>(j)];
    if (j == lAnchor || lEntry.Source == nullptr || lEntry.Source->SpliceCode != lA.Source->SpliceCode) continue;
    TPendingPiece lK = lEntry;
    // The entry is turned only when its width differs as it lies; if neither way gives the
    // anchor's width, it is passed over.
    if (lK.EffWidth != lA.EffWidth && !(OrientPendingPiece(lEntry, true, lK) && lK.EffWidth == lA.EffWidth)) continue;
    const std::int64_t lS = aBuild.Length;
    const std::int64_t lLk = EntryProductionLength(lK);
    const std::int64_t lR = lStrip.RightSpliceAllowance;
    // With room 1000, length 600, a piece of 380 and allowance 30, only 20 remain and the piece is
    // skipped. The loop goes on, since a shorter piece may still fit.
    if (lS < 0 || lLk <= 0 || lR < 0 || lRoom < lS + lLk || lRoom - (lS + lLk) < lR) continue;
    if (Priority() && !aScope.PieceOK(lK.Source)) continue;
    BuildSoloBlock(lStrip, lK, lS);
    aBuild.Option.RemoveIdx.push_back(j);
    aScope.Admit(j);
    aBuild.Length = lS + lLk;
    aBuild.Price += lK.SellingPrice;
  }
}

// With a join, the blocks at the end go until the length left beside the joined strip can be cut off.
void TVelmarFillOptionGenerator::TrimToJoin(TCall& aCall, TBuild& aBuild) const {
  // Narrow blanks leave here, as JoinsKey refuses them. In a plain series each block has its own
  // index, which the loop below relies on when it removes both together.
  if (!aBuild.JoinLeft && !aBuild.JoinRight) return;
  TVelmarStrip& lStrip = aBuild.Option.Strip;
  const TVelmarRect& lRect = aCall.Rect;
  const auto lLeftoverOK = [&] {
    const std::int64_t lS = lStrip.StripLength;
    if (aBuild.JoinLeft && aBuild.JoinRight) {
      // The strip closes the gap exactly: between two allowances of 20, a rectangle of 500 is
      // filled by a strip of 520, which starts 20 earlier and keeps 20 at its right end.
      if (lStrip.RightSpliceAllowance + lRect.RectLength == lS) return true;
      return lRect.RectLength - lS > 0 && aCall.Space.LeftoverLengthOK(lRect.End(), lRect.RectLength - lS);
    }
    if (lS > lRect.RectLength) return false;
    // The remainder lies away from the join: at the far end for a left join, at the rectangle's
    // start for a right one.
    return aCall.Space.LeftoverLengthOK(aBuild.JoinLeft ? lRect.End() : lRect.X, lRect.RectLength - lS);
  };
  std::vector<int>& lRemove = aBuild.Option.RemoveIdx;
  // The last block stays even if the remainder is still refused; SeriesExtensionOK has the final
  // word on such a strip.
  while (lStrip.Blocks.size() > 1 && !lLeftoverOK()) {
    // Length and price are reduced before the pops, while the last block and index can still be
    // read.
    lStrip.StripLength -= lStrip.Blocks.back().BlockLength;
    aBuild.Price -= aCall.Pending[static_cast<std::size_t>(lRemove.back())].SellingPrice;
    lStrip.Blocks.pop_back();
    lRemove.pop_back();
  }
}

void TVelmarFillOptionGenerator::AddRecursiveFillOption(TCall& aCall, bool aRotate, int aIndex) {
  TBuild lBuild;
  if (!StartStrip(aCall, lBuild, aRotate, aIndex)) return;
  const TVelmarStripRules& lRules = *theRules.Strip;
  TVelmarStrip& lStrip = lBuild.Option.Strip;
  TScope lScope(theOpt, aCall.Pending);
  if (Priority()) lScope.Begin(aIndex);
  if (lBuild.Narrow) {
    GrowNarrowSeries(aCall, lBuild, lScope);
    // Tested again after growth, because StartStrip checked only the width of the anchor alone.
    const std::int64_t lW = NarrowSeriesWidth(lRules, lBuild.Series);
    if (!WidthFitsRect(lRules, aCall.Rect, lW) || !NarrowBlankWidthAllowed(lRules, lW)) return;
    lStrip.StripWidth = lW;
    BuildNarrowBlankBlock(lRules, lStrip, lBuild.Series, lW, 0);
  } else {
    GrowSeries(aCall, lBuild, lScope);
  }
  // Must be set before TrimToJoin, which measures the remainder from it.
  lStrip.StripLength = lBuild.Length;
  TrimToJoin(aCall, lBuild);
  // The kind is chosen after trimming, which can bring a series back to one block. A single block
  // counts as a narrow blank when the strip is wider than its anchor.
  if (lBuild.Narrow) {
    lStrip.Kind = skNarrowBlank;
  } else if (lStrip.Blocks.size() > 1) {
    lStrip.Kind = skSeries;
  } else {
    lStrip.Kind = lStrip.StripWidth > lBuild.Anchor.EffWidth ? skNarrowBlank : skSolo;
  }
  const auto lUsed = static_cast<std::int64_t>(lBuild.Option.RemoveIdx.size());
  if (Priority()) {
    // A refused charge discards the finished strip, so it does not reach the list.
    if (!theOpt.ChargeBlocks(lUsed)) return;
  } else {
    theOpt.AddDirectBlocks(lUsed);
  }
  const bool lJoined = lBuild.JoinLeft || lBuild.JoinRight;
  if (lJoined && !aCall.Space.SeriesExtensionOK(lBuild.Option, aCall.Rect, aCall.Candidate)) return;
  // Scored against the grown rectangle, as a joined strip also covers the allowances.
  lBuild.Option.Score = RecursiveFillOptionScore(theRules, lBuild.Grown, lStrip, &aCall.Pending, lJoined, lBuild.Price);
  aCall.Options.push_back(std::move(lBuild.Option));
}

// Ranks by strips holding the required anchor, when asked for, then lower regret, then higher
// planning order, then higher score. Both regrets must have been worked out beforehand.
bool TVelmarFillOptionGenerator::KnownRegretBefore(const TStripOption& aLeft, const TStripOption& aRight,
                                                   bool aRequiredOnly) const {
  if (aRequiredOnly && theOpt.RequiredAnchor() != nullptr) {
    const bool lLeft = AnchorCountInStrip(theOpt, &aLeft.Strip) > 0;
    const bool lRight = AnchorCountInStrip(theOpt, &aRight.Strip) > 0;
    if (lLeft != lRight) return lLeft;
  }
  if (theRegret != nullptr && theRegret->Prepared()) {
    const int lC = CompareOptionRegret(aLeft, aRight, theRegret->EmptyTiers());
    if (lC != 0) return lC < 0;
  }
  const int lC =
      CompareStripPlanning(aLeft.Strip, aRight.Strip, theRules.OptionalBelow, theRules.Judge->RollCountFirst);
  if (lC != 0) return lC > 0;
  return aLeft.Score > aRight.Score;
}

// For comparing two single options: it works out their regrets itself, which is why the options
// are not const.
bool TVelmarFillOptionGenerator::RecursiveFillOptionBefore(TStripOption& aLeft, TStripOption& aRight,
                                                           const TVelmarRect& aRect, bool aRequiredOnly) const {
  if (theRegret != nullptr && theRegret->Prepared()) {
    theRegret->OptionRegret(aRect, aLeft);
    theRegret->OptionRegret(aRect, aRight);
  }
  return KnownRegretBefore(aLeft, aRight, aRequiredOnly);
}

void TVelmarFillOptionGenerator::OrderAndCut(const TVelmarRect& aRect, bool aRequiredOnly,
                                             std::vector<TStripOption>& aOptions) const {
  // Worked out once per option before sorting, since the comparison sees the options as const and
  // runs many times.
  if (theRegret != nullptr && theRegret->Prepared())
    for (TStripOption& lOption : aOptions) theRegret->OptionRegret(aRect, lOption);
  std::stable_sort(aOptions.begin(), aOptions.end(), [&](const TStripOption& aA, const TStripOption& aB) {
    return KnownRegretBefore(aA, aB, aRequiredOnly);
  });
  // A negative limit becomes 0 and empties the list; cast directly to an unsigned size, it would
  // lift the limit.
  const auto lMax = static_cast<std::size_t>(std::max(0, theOpt.Config().RecursiveFillMaxOptions));
  if (aOptions.size() > lMax) aOptions.resize(lMax);
}

// aRequiredOnly does not drop other options: it gives the required piece a certain try, if it fits
// and charges hold, and ranks strips containing it first.
void TVelmarFillOptionGenerator::GenerateRecursiveFillOptions(const TKvVelmarCandidate& aCandidate,
                                                              const TVelmarRect& aRect,
                                                              const std::vector<TPendingPiece>& aPending,
                                                              bool aRequiredOnly, std::vector<TStripOption>& aOptions) {
  TCall lCall(theOpt, *theRules.Strip, aCandidate, aRect, aPending, aOptions);
  lCall.MaxAnchors = std::max(1, theOpt.Config().RecursiveFillMaxAnchors);
  // The plain mode pays for its scan here in one sum; the priority mode pays element by element
  // and can be refused midway.
  if (!Priority()) theOpt.AddDirectWork(static_cast<std::int64_t>(aPending.size()), 0, 0);
  lCall.Context = FindSeriesNeighbours(aCandidate, aRect);
  // A refused charge ends the choice of anchors; what was built is still ordered and cut, so no caller sees more
  // than the option limit or an unordered list.
  bool lPaid = true;
  const TKvVelmarPiece* lRequired = aRequiredOnly ? theOpt.RequiredAnchor() : nullptr;
  for (int i = 0; lRequired != nullptr && i < static_cast<int>(aPending.size()); ++i) {
    if (Priority() && !theOpt.ChargeScanElement()) {
      lPaid = false;
      break;
    }
    if (aPending[static_cast<std::size_t>(i)].Source == lRequired) {
      lCall.RequiredIdx = i;
      break;
    }
  }
  if (lPaid) {
    if (Priority()) {
      lPaid = PriorityAnchors(lCall);
    } else {
      PlainAnchors(lCall);
    }
  }
  // Covers a required piece that the anchor limit shut out, for instance the fifth fitting entry
  // when only two anchors are allowed.
  if (lPaid && lCall.RequiredIdx >= 0 && !lCall.RequiredTried && Qualifies(lCall, lCall.RequiredIdx))
    TryAnchor(lCall, lCall.RequiredIdx);
  OrderAndCut(aRect, aRequiredOnly, aOptions);
}
