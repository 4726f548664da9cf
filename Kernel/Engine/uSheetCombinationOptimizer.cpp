/*
 * Searches for the placement of pieces on one sheet that gives the highest weight and, at equal
 * weight, the best leftovers, using straight cuts through whole areas. Start resets the run,
 * counts the pieces into forms and hands the sheet over as the first area. Search then works off
 * its own call stack: FillStep puts a piece into the corner of an area and PlaceEnter pushes the
 * areas left beside it, SolveStep takes the next pending area, and with none left Evaluate scores
 * the layout. The levels share the form counts, pending areas, waste and placed pieces, so
 * PlaceLeave must undo exactly what PlaceEnter did. Guard, Prune and the state history cut
 * branches short.
 */
#include "Engine/uSheetCombinationOptimizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "uZrApplication.h"

namespace {

constexpr std::int32_t cMaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t cMaxInt64 = std::numeric_limits<std::int64_t>::max();
// The clock is read on every this many-th level only; the flags are read on every level.
constexpr std::int64_t cClockEvery = 16;

// Each step can be reversed (a shift with exclusive or, a multiplication by an odd number), so
// different inputs give different results. An input of 0 stays 0.
std::uint64_t Mix(std::uint64_t aValue) {
  aValue ^= aValue >> 30;
  aValue *= 0xbf58476d1ce4e5b9ULL;
  aValue ^= aValue >> 27;
  aValue *= 0x94d049bb133111ebULL;
  aValue ^= aValue >> 31;
  return aValue;
}

std::uint64_t Pair(std::int32_t a, std::int32_t b) {
  // The inner casts stop a negative b from filling the upper half with sign bits: Pair(1, -1)
  // keeps 1 in the upper half and 32 set bits in the lower one.
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647, not a negative number.
std::int32_t Clamp(std::int64_t aValue) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(aValue, std::numeric_limits<std::int32_t>::min(), cMaxInt));
}

// Share of the form counts in the hash of the remaining forms.
std::uint64_t FormTerm(std::int32_t aForm, std::int32_t aCount) {
  // The hash of the remaining pieces is the plain sum of these terms, so a changed count is
  // handled by adding the new term and subtracting the old one, without a walk over the other
  // forms.
  return Mix(Pair(aForm, aCount) ^ 0x6a09e667f3bcc909ULL);
}

// Cut depth counts changes of direction, not cuts. After a horizontal cut a vertical one costs 1
// and a further vertical one 0; from cdAny the first cut is free in both directions.
std::int32_t CutCost(TCutDirection aCurrent, TCutDirection aCut) {
  return aCurrent == aCut || aCurrent == cdAny ? 0 : 1;
}

// With a maximum of 10 and a minimum of 50, gaps of 0, 8 and 50 can be cut and a gap of 20 cannot.
// With a maximum of 0, only no gap or at least the minimum will do.
bool Cuttable(std::int32_t aGap, std::int32_t aMaxCutSize, std::int32_t aMinCutSize) {
  return aGap <= aMaxCutSize || aGap >= aMinCutSize;
}

double Seconds(std::chrono::steady_clock::duration aDuration) {
  return std::chrono::duration<double>(aDuration).count();
}

}  // namespace

// ---- TStateHistory ----

TStateHistory::TStateHistory(std::int32_t aInitialBits, std::int32_t aMaxBits)
    : theInitialBits(aInitialBits), theMaxBits(std::max(aInitialBits, aMaxBits)) {
  // Release also builds the first table, so a new history and a released one are in the same
  // state.
  Release();
}

void TStateHistory::Release() {
  // The swap gives back the memory of a grown table. The size is a power of two, which lets
  // theMask stand in for a division: 16 slots have mask 15.
  std::vector<std::uint64_t>(size_t{1} << theInitialBits, 0).swap(theSlots);
  theMask = theSlots.size() - 1;
  theCount = 0;
}

void TStateHistory::Clear() {
  // Forgets the keys but keeps the size reached. Zero is the mark of a free slot.
  std::memset(theSlots.data(), 0, theSlots.size() * sizeof(std::uint64_t));
  theCount = 0;
}

bool TStateHistory::Contains(std::uint64_t aKey) const {
  // Key 0 would look like a free slot, so it is stored as 1; Insert does the same, and both must
  // agree.
  if (aKey == 0) aKey = 1;
  // Probes slot after slot from the key's home, wrapping at the end. A free slot ends the search,
  // and the load limit in Insert sees to it that there is one.
  for (std::uint64_t i = Mix(aKey) & theMask;; i = (i + 1) & theMask) {
    if (theSlots[i] == aKey) return true;
    if (theSlots[i] == 0) return false;
  }
}

void TStateHistory::Grow() {
  std::vector<std::uint64_t> lOld(theSlots.size() * 2, 0);
  lOld.swap(theSlots);
  theMask = theSlots.size() - 1;
  // The home slot depends on theMask, so each key has to be placed anew. The keys are known to be
  // different, so no comparison is needed, and theCount stays as it is.
  for (const std::uint64_t lKey : lOld) {
    if (lKey == 0) continue;
    std::uint64_t i = Mix(lKey) & theMask;
    while (theSlots[i] != 0) i = (i + 1) & theMask;
    theSlots[i] = lKey;
  }
}

// Returns false for a key already in the set. Only the 64-bit key is kept, so two states with the
// same key count as one.
bool TStateHistory::Insert(std::uint64_t aKey) {
  if (aKey == 0) aKey = 1;
  // With 16 slots the limit is 9.6 keys, so the tenth key makes the table grow to 32. Starting
  // again at the largest size costs repeated work, not results: states seen before may be searched
  // once more.
  if (static_cast<double>(theCount + 1) > 0.6 * static_cast<double>(theSlots.size())) {
    // At the largest size the set starts again rather than refuse a key it never saw.
    if (theSlots.size() >= (size_t{1} << theMaxBits))
      Clear();
    else
      Grow();
  }
  std::uint64_t i = Mix(aKey) & theMask;
  while (theSlots[i] != 0) {
    if (theSlots[i] == aKey) return false;
    i = (i + 1) & theMask;
  }
  theSlots[i] = aKey;
  ++theCount;
  return true;
}

// ---- TSheetCombinationOptimizer ----

TSheetCombinationOptimizer::TSheetCombinationOptimizer(TKvWorkerThread* aThread) : theThread(aThread) {
  theElementSelectionStrategy = essBySize;
  theDivider.SetCancelFlag(&theCancelled);
  SetDefaults();
}

std::int32_t TSheetCombinationOptimizer::SaturatedAdd(std::int64_t a, std::int64_t b) {
  // Both operands come from Integer settings, so the 64-bit sum cannot overflow.
  return Clamp(a + b);
}

void TSheetCombinationOptimizer::SetDefaults() {
  SetSheetLength(0);
  SetSheetWidth(0);
  SetMinCutSize(0);
  SetMaxCutSizeAtRightEdge(0);
  SetMaxCutSizeAtBottomEdge(0);
  // 0 means no limit: Guard and Evaluate look at the count only when this is above 0.
  theMaxCombs = 0;
  theDoPredict = true;
  theDoLastSheetOptimization = true;
  theDoFirstFullFit = true;
  theDoEqualAndMoreEqual = false;
  // The Init values are the settings. Their counterparts without Init are working copies that
  // Guard changes while the search runs and Start sets again.
  theInitFastMethod = false;
  theInitVeryFastMethod = false;
  theFastMethod = false;
  theVeryFastMethod = false;
  // The switch limits are in seconds, measured by Guard on the steady clock.
  theFastMethodSwitchLimit = 10.0;
  theVeryFastMethodSwitchLimit = 10.0;
  theInitStep1Tries = theStep1Tries = 1;
  theInitStep2Tries = theStep2Tries = 1;
  theReduceStepsSwitchLimit = 10.0;
  theDynamicResetOnTopLevel = false;
  theFirstDirection = frm_ByWidth;
  theSecondDirection = frm_ByLength;
  // The largest integer stands for no limit here and in the cut lengths and cut depth below.
  theFirstStepTries = cMaxInt;
  theIs1D = false;
  theOnlyBigToSmall = false;
  SetStripCutting(scNone);
  SetMaxHorzCutLength(cMaxInt);
  SetMaxVertCutLength(cMaxInt);
  SetMaxCutDepth(cMaxInt);
  theFirstCutDirection = cdAny;
}

void TSheetCombinationOptimizer::Reset() {
  // Start does not clear this flag, so a cancel stays in force until it is reset here. Relaxed
  // order is enough, as the flag carries no other data with it.
  theCancelled.store(false, std::memory_order_relaxed);
  theSuspendRequested.store(false, std::memory_order_relaxed);
  theHistory.Release();
  theDivider.Clear();
  theBestCombination.Clear(true);
  theBestWaste.Clear(true);
  theActualCombination.Clear(true);
  theAvailableForms.Clear(true);
  theBlocked.clear();
  theBlockedKerf = 0;
  SetDefaults();
}

// The setters take 64 bits and saturate, so a sum that is too large arrives as the largest integer
// and still works as no limit.
void TSheetCombinationOptimizer::SetSheetLength(std::int64_t aValue) { theSheetLength = Clamp(aValue); }
void TSheetCombinationOptimizer::SetSheetWidth(std::int64_t aValue) { theSheetWidth = Clamp(aValue); }
void TSheetCombinationOptimizer::SetMinShorterRecycleSize(std::int64_t aValue) {
  theMinShorterRecycleSize = Clamp(aValue);
}
void TSheetCombinationOptimizer::SetMinLongerRecycleSize(std::int64_t aValue) {
  theMinLongerRecycleSize = Clamp(aValue);
}
void TSheetCombinationOptimizer::SetPrefShorterRecycleSize(std::int64_t aValue) {
  thePrefShorterRecycleSize = Clamp(aValue);
}
void TSheetCombinationOptimizer::SetPrefLongerRecycleSize(std::int64_t aValue) {
  thePrefLongerRecycleSize = Clamp(aValue);
}
void TSheetCombinationOptimizer::SetMinCutSize(std::int64_t aValue) { theMinCutSize = Clamp(aValue); }
void TSheetCombinationOptimizer::SetMaxCutSizeAtRightEdge(std::int64_t aValue) {
  theMaxCutSizeAtRightEdge = Clamp(aValue);
}
void TSheetCombinationOptimizer::SetMaxCutSizeAtBottomEdge(std::int64_t aValue) {
  theMaxCutSizeAtBottomEdge = Clamp(aValue);
}
void TSheetCombinationOptimizer::SetStripCutting(TStripCutting aValue) { theStripCutting = aValue; }
void TSheetCombinationOptimizer::SetMaxHorzCutLength(std::int64_t aValue) { theMaxHorzCutLength = Clamp(aValue); }
void TSheetCombinationOptimizer::SetMaxVertCutLength(std::int64_t aValue) { theMaxVertCutLength = Clamp(aValue); }
void TSheetCombinationOptimizer::SetMaxCutDepth(std::int64_t aValue) { theMaxCutDepth = Clamp(aValue); }
void TSheetCombinationOptimizer::SetAvailableForms(const TRects& aForms) { theAvailableForms.Assign(aForms); }

void TSheetCombinationOptimizer::SetBlockedAreas(std::vector<TBlockedArea> aAreas, std::int32_t aKerf) {
  // Areas without extent, or with exchanged edges, are dropped here, so the later tests can rely
  // on X0 < X1 and Y0 < Y1.
  std::erase_if(aAreas, [](const TBlockedArea& a) { return a.X1 <= a.X0 || a.Y1 <= a.Y0; });
  theBlocked = std::move(aAreas);
  theBlockedKerf = std::max(0, aKerf);
}

bool TSheetCombinationOptimizer::Blocked(std::int32_t aX, std::int32_t aY, std::int32_t aLength,
                                         std::int32_t aWidth) const {
  // The far edges are exclusive on both sides. Against an area from X 100 to 200 at the same
  // height, a piece from 0 to 100 is free and one from 0 to 101 is blocked.
  const std::int64_t lRight = std::int64_t{aX} + aLength;
  const std::int64_t lBottom = std::int64_t{aY} + aWidth;
  for (const TBlockedArea& b : theBlocked)
    if (aX < b.X1 && b.X0 < lRight && aY < b.Y1 && b.Y0 < lBottom) return true;
  return false;
}

// Turns the list of sizes into forms, the units the search counts up and down, and builds the
// group tables beside them: theGroupStart holds where each group begins in theGroupMembers, and
// the members are indices into theForms. It also sums up what Prune and PlaceEnter need: remaining
// weight, best weight per area and smallest edge.
void TSheetCombinationOptimizer::BuildForms() {
  theForms.clear();
  thePieceCount = 0;
  theRemainingWeight = 0;
  theMaxDensity = 0.0;
  theMinEdge = cMaxInt;
  std::vector<std::uint16_t> lGroupIds;
  using TFormKey =
      std::tuple<std::uint16_t, std::uint16_t, bool, std::int64_t, std::int64_t, std::int32_t, std::int32_t>;
  std::map<TFormKey, size_t> lFormIndex;
  for (std::int32_t i = 0; i < theAvailableForms.Count(); ++i) {
    // A cancel leaves the forms counted in part; the run then ends before its search.
    if (i % 4096 == 0 && GetCancelled()) return;
    const TEnRect& r = *theAvailableForms.GetItem(i);
    if (r.Count <= 0 || r.Length <= 0 || r.Width <= 0) continue;
    // Equal entries are counted together, so that equal pieces are alternatives once.
    const auto [lSame, lNew] = lFormIndex.try_emplace(
        TFormKey{r.Group, r.Order, r.CanRotate, r.Weight, r.WasteField, r.Length, r.Width}, theForms.size());
    if (!lNew)
      theForms[lSame->second].Count += r.Count;
    else
      theForms.push_back({r.Length, r.Width, r.WasteField, r.Weight,
                          static_cast<std::int64_t>(r.Length) * r.Width - r.WasteField, -1, r.Group, r.Order,
                          r.CanRotate, r.Count});
    thePieceCount += r.Count;
    theRemainingWeight += r.Weight * r.Count;
    theMinEdge = std::min({theMinEdge, r.Length, r.Width});
    const std::int64_t lField = static_cast<std::int64_t>(r.Length) * r.Width - r.WasteField;
    // The best weight per unit of area among the forms. Prune multiplies the free area by it to
    // bound what can still be gained.
    if (lField > 0) theMaxDensity = std::max(theMaxDensity, static_cast<double>(r.Weight) / lField);
    if (r.Group != 0) lGroupIds.push_back(r.Group);
  }
  std::sort(lGroupIds.begin(), lGroupIds.end());
  lGroupIds.erase(std::unique(lGroupIds.begin(), lGroupIds.end()), lGroupIds.end());
  // One place more than there are groups, so that start g + 1 is also the end of group g, and the
  // vector is not empty when there are no groups.
  theGroupStart.assign(lGroupIds.size() + 1, 0);
  for (TForm& f : theForms) {
    if (f.GroupId == 0) continue;
    f.Group =
        static_cast<std::int32_t>(std::lower_bound(lGroupIds.begin(), lGroupIds.end(), f.GroupId) - lGroupIds.begin());
    ++theGroupStart[static_cast<size_t>(f.Group) + 1];
  }
  // The counts were stored one place to the right, so the running sum turns them into starts:
  // groups with 2 and 3 forms go from 0, 2, 3 to 0, 2, 5.
  for (size_t g = 1; g < theGroupStart.size(); ++g) theGroupStart[g] += theGroupStart[g - 1];
  theGroupMembers.assign(static_cast<size_t>(theGroupStart.back()), 0);
  // A copy of the starts that moves on as members are written, while theGroupStart itself must
  // stay unchanged.
  std::vector<std::int32_t> lFill(theGroupStart.begin(), theGroupStart.end() - 1);
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(theForms.size()); ++i)
    if (theForms[static_cast<size_t>(i)].Group >= 0)
      theGroupMembers[static_cast<size_t>(lFill[static_cast<size_t>(theForms[static_cast<size_t>(i)].Group)]++)] = i;
  // Within a group the members go by ascending order; UpdateGroupMin depends on this when it stops
  // at the first one with pieces left.
  for (size_t g = 0; g + 1 < theGroupStart.size(); ++g)
    std::stable_sort(theGroupMembers.begin() + theGroupStart[g], theGroupMembers.begin() + theGroupStart[g + 1],
                     [&](std::int32_t a, std::int32_t b) {
                       return theForms[static_cast<size_t>(a)].Order < theForms[static_cast<size_t>(b)].Order;
                     });
  theGroupMinOrder.assign(lGroupIds.size(), cMaxInt);
  for (std::int32_t g = 0; g < static_cast<std::int32_t>(lGroupIds.size()); ++g) UpdateGroupMin(g);
  // Must run after the counts are final. From here on TakeForm and ReturnForm keep the hash in
  // step.
  theFormsHash = 0;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(theForms.size()); ++i)
    theFormsHash += FormTerm(i, theForms[static_cast<size_t>(i)].Count);
}

void TSheetCombinationOptimizer::UpdateGroupMin(std::int32_t aGroup) {
  // Stays at the largest integer when the group is used up; its forms are then skipped for their
  // count anyway.
  std::int32_t lMin = cMaxInt;
  for (std::int32_t k = theGroupStart[static_cast<size_t>(aGroup)]; k < theGroupStart[static_cast<size_t>(aGroup) + 1];
       ++k) {
    const TForm& f = theForms[static_cast<size_t>(theGroupMembers[static_cast<size_t>(k)])];
    if (f.Count > 0) {
      lMin = f.Order;
      break;
    }
  }
  theGroupMinOrder[static_cast<size_t>(aGroup)] = lMin;
}

// The term difference uses the count from before the change, so it has to come before the
// decrement. ReturnForm is the exact reverse, and calls must pair up, or the hash and the sums no
// longer describe the current state.
void TSheetCombinationOptimizer::TakeForm(std::int32_t aForm) {
  TForm& f = theForms[static_cast<size_t>(aForm)];
  theFormsHash += FormTerm(aForm, f.Count - 1) - FormTerm(aForm, f.Count);
  --f.Count;
  theActualWeight += f.Weight;
  theActualField += f.Field;
  theRemainingWeight -= f.Weight;
  // The smallest order can change only when a form runs out. With one piece of order 1 and some of
  // order 2, taking the first piece makes the pieces of order 2 eligible.
  if (f.Count == 0 && f.Group >= 0) UpdateGroupMin(f.Group);
}

void TSheetCombinationOptimizer::ReturnForm(std::int32_t aForm) {
  TForm& f = theForms[static_cast<size_t>(aForm)];
  theFormsHash += FormTerm(aForm, f.Count + 1) - FormTerm(aForm, f.Count);
  ++f.Count;
  theActualWeight -= f.Weight;
  theActualField -= f.Field;
  theRemainingWeight += f.Weight;
  // A count of 1 after the increment means that the form has just come back, so it may again hold
  // the group's smallest order.
  if (f.Count == 1 && f.Group >= 0) UpdateGroupMin(f.Group);
}

void TSheetCombinationOptimizer::PushFrame(const TPieceStackItem& aItem) {
  theStack.Push(aItem);
  // The new hash is built on the one below, so the last entry stands for the whole stack of
  // pending areas, order included. Popping just drops it, and nothing has to be recomputed.
  std::uint64_t h = theStackHash.back();
  h = Mix(h ^ Pair(aItem.X, aItem.Y));
  h = Mix(h ^ Pair(aItem.Length, aItem.Width));
  h = Mix(h ^ Pair(aItem.CutDepth, (aItem.CutDirection << 16) ^ (aItem.FullFitLevel + 1)));
  theStackHash.push_back(h);
}

void TSheetCombinationOptimizer::PopFrame() {
  theStack.Pop();
  theStackHash.pop_back();
}

// Describes what is still to be done: remaining pieces, this area with its cut state, the tries
// and the pending areas. Where the placed pieces lie is left out on purpose: two ways of placing
// that leave the same pieces and areas have the same future, and the second is not searched again.
std::uint64_t TSheetCombinationOptimizer::StateKey(const TPieceStackItem& aItem, std::int32_t aTries1,
                                                   std::int32_t aTries2) const {
  std::uint64_t h = theFormsHash ^ 0x243f6a8885a308d3ULL;
  h = Mix(h ^ Pair(aItem.X, aItem.Y));
  h = Mix(h ^ Pair(aItem.Length, aItem.Width));
  h = Mix(h ^ Pair(aItem.CutDepth, aItem.CutDirection));
  // The tries belong to the key because a state searched with few tries has not been searched as
  // fully as with more.
  h = Mix(h ^ Pair(aTries1, aTries2));
  // With big to small the caps decide which pieces may follow, so the same areas under other caps
  // are another state. Without it the caps play no part.
  if (theOnlyBigToSmall) h = Mix(h ^ Pair(theCapLength, theCapWidth));
  return Mix(h ^ theStackHash.back());
}

void TSheetCombinationOptimizer::Start() {
  theCombinationCount = 0;
  theBestNote1 = 0;
  theBestNote3 = cMaxInt64;
  theBestNote4 = 0.0;
  theBestWasteField = cMaxInt64;
  theBestUsedField = 0;
  theBestWastePercent = 2147483647.0;
  theBestFirstCutDirection = cdAny;
  theNote3Chances = 3;
  theHasBest = false;
  theStopped = false;
  theFoundCount = 0;
  theDivideCount = 0;
  theRejectedCount = 0;
  theBestCombination.Clear(false);
  theBestWaste.Clear(false);
  theActualCombination.Clear(false);
  // The working tries start from the settings on each run and are at least 1; a setting of 0 would
  // otherwise leave the inner levels without candidates.
  theStep1Tries = std::max(1, theInitStep1Tries);
  theStep2Tries = std::max(1, theInitStep2Tries);
  theFastMethod = theInitFastMethod;
  theVeryFastMethod = theInitVeryFastMethod;
  const TClock::time_point lNow = TClock::now();
  theReduceStepsSwitch = theFastMethodSwitch = theVeryFastMethodSwitch = lNow;

  // The top level tries at most as many pieces as the list has entries, and an empty list gives 0.
  theStepTries = std::max(0, std::min(theFirstStepTries, theAvailableForms.Count()));
  theCurrentStep = 0;
  // The step count for progress: both directions at the top level, or one with the fast method.
  // With 5 tries that is 10 or 5.
  theSteps = theInitFastMethod ? theStepTries : Clamp(std::int64_t{2} * theStepTries);

  theDivider.SetSettings(*this);
  // With both limits below the sheet size no cut can cross the whole sheet in either direction, so
  // no search is made; EndStart still reports the sheet as complete.
  if (theMaxHorzCutLength < theSheetLength && theMaxVertCutLength < theSheetWidth) {
    ZrApplication().Log().Info(
        "Optimization of sheet {}x{} failed because both dimentions exceed the maximum cut "
        "length!",
        theSheetLength, theSheetWidth);
  } else if (theSheetLength > 0 && theSheetWidth > 0) {
    // Where vertical cuts cannot reach over the sheet's width, only the part they can reach is
    // searched.
    theSearchWidth = std::min(theSheetWidth, theMaxVertCutLength);
    theTopCutDir = theFirstCutDirection;
    theTopDepth = theMaxCutDepth;
    // If a horizontal cut cannot span the sheet, the first cut has to be vertical. When the
    // setting asked for horizontal, the change of direction uses up one unit of depth before the
    // search begins.
    if (theMaxHorzCutLength < theSheetLength || theStripCutting == scByWidth) {
      if (theTopCutDir == cdHorizontal) --theTopDepth;
      theTopCutDir = cdVertical;
    } else if (theMaxVertCutLength < theSheetWidth || theStripCutting == scByLength) {
      if (theTopCutDir == cdVertical) --theTopDepth;
      theTopCutDir = cdHorizontal;
    }
    theDivider.theMaxCutDepth = theTopDepth;
    // Sorting and counting millions of pieces takes a while: a cancel meanwhile ends the run before its search.
    if (!theAvailableForms.Prepared()) theAvailableForms.Prepare(theElementSelectionStrategy, &theCancelled);
    // A sort that was cancelled leaves the list unprepared, and counting it would be wasted work.
    if (theAvailableForms.Prepared()) BuildForms();
    if (GetCancelled()) {
      EndStart();
      return;
    }
    theSheetField = static_cast<std::int64_t>(theSheetLength) * theSheetWidth;
    theActualWeight = 0;
    theActualField = 0;
    theWasteSoFar = 0;
    theCapLength = cMaxInt;
    theCapWidth = cMaxInt;
    theGuardCalls = 0;
    // Room for every piece, so that the search itself never grows the array.
    theActualCombination.Clear(false);
    // thePieceCount is the most that can be placed, so a search over a million pieces reserves for
    // a million here and adds without moving the array.
    theActualCombination.Reserve(thePieceCount + 1);
    thePieceEdges.assign(static_cast<size_t>(thePieceCount) + 1, TPieceEdges{});
    thePieceLines.assign(static_cast<size_t>(thePieceCount) + 1, TPieceLines{});
    theEdgesMarks.assign(static_cast<size_t>(thePieceCount) + 1, TEdgesMark{});
    theEdgesUndo.clear();
    theEdgesCounted = 0;
    theActualEdges = 0;
    theActualBorder = 0;
    theStack.Clear();
    // One entry for the empty stack, so that PushFrame and StateKey find a last entry before the
    // first push.
    theStackHash.assign(1, 0x13198a2e03707344ULL);
    theCandidates.clear();
    TPieceStackItem lTop;
    lTop.X = 0;
    lTop.Y = 0;
    lTop.Length = lTop.LaidLength = theSheetLength;
    lTop.Width = lTop.LaidWidth = theSearchWidth;
    lTop.CutDirection = theTopCutDir;
    lTop.CutDepth = theTopDepth;
    lTop.MaxLength = lTop.MaxWidth = cMaxInt;
    theCalls.clear();
    try {
      // The sheet goes straight into a fill call and not onto theStack, which holds pending areas
      // only. An empty stack therefore means that the layout is complete.
      CallFill(lTop, 0);
      Search();
    } catch (...) {
      // An exception skips EndStart, so the work memory is released here and OnSheetComplete does
      // not fire.
      FreeWorkLists();
      throw;
    }
  }
  EndStart();
}

// The common end of a run, also after a cancel or an impossible sheet. It frees work memory but
// leaves the best result, which is in place before the event fires.
void TSheetCombinationOptimizer::EndStart() {
  theHistory.Release();
  theDivider.Clear();
  FreeWorkLists();
  Fire(OnSheetComplete);
}

void TSheetCombinationOptimizer::FreeWorkLists() {
  theActualCombination.Clear(true);
  theStack.Clear(true);
  // Swapping with an empty vector returns the memory; clear alone would keep the capacity.
  std::vector<std::uint64_t>().swap(theStackHash);
  std::vector<TCall>().swap(theCalls);
  std::vector<TLevel>().swap(theLevels);
  std::vector<TCandidate>().swap(theCandidates);
  std::vector<TPieceEdges>().swap(thePieceEdges);
  std::vector<TPieceLines>().swap(thePieceLines);
  std::vector<TEdgesMark>().swap(theEdgesMarks);
  std::vector<TEdgesUndo>().swap(theEdgesUndo);
}

// Says whether the search may go on. Once theStopped is set it stays set for the run, and the
// pending calls then end one after another while undoing their placements.
bool TSheetCombinationOptimizer::Guard() {
  if (theStopped) return false;
  if (theCancelled.load(std::memory_order_relaxed) || (theMaxCombs > 0 && theCombinationCount >= theMaxCombs) ||
      (theHasBest && theBestWasteField == 0)) {
    theStopped = true;
    return false;
  }
  // The exchange takes the request back in the same step, so one request fires once. The event
  // runs inside the search, with its state as it stands.
  if (theSuspendRequested.exchange(false, std::memory_order_relaxed)) Fire(OnReadyForSuspend);
  if (++theGuardCalls % cClockEvery == 0) {
    // A switch limit of 0 is off: the search then keeps its tries and methods.
    const TClock::time_point lNow = TClock::now();
    // Tries go 8, 4, 2, 1. Each halving restarts the other two clocks as well, so with equal
    // limits the tries are used up before the fast method starts.
    if ((theStep1Tries > 1 || theStep2Tries > 1) && theReduceStepsSwitchLimit > 0 &&
        Seconds(lNow - theReduceStepsSwitch) >= theReduceStepsSwitchLimit) {
      theStep1Tries = std::max(1, theStep1Tries / 2);
      theStep2Tries = std::max(1, theStep2Tries / 2);
      theReduceStepsSwitch = theFastMethodSwitch = theVeryFastMethodSwitch = lNow;
    } else if (theFastMethod) {
      if (!theVeryFastMethod && theVeryFastMethodSwitchLimit > 0 &&
          Seconds(lNow - theVeryFastMethodSwitch) >= theVeryFastMethodSwitchLimit)
        theVeryFastMethod = true;
    } else if (theFastMethodSwitchLimit > 0 && Seconds(lNow - theFastMethodSwitch) >= theFastMethodSwitchLimit) {
      theFastMethod = true;
      // The very fast method is timed from the moment the fast one began, not from the start of
      // the run.
      theVeryFastMethodSwitch = lNow;
    }
  }
  return true;
}

// Whether the branch below the current state can be left: it cannot reach the best weight, or its waste ratio
// cannot come down to the best one, or the last-sheet score says so.
bool TSheetCombinationOptimizer::Prune() {
  if (!theHasBest) {
    theNote3Chances = 3;
    return false;
  }
  if (theDoEqualAndMoreEqual) {
    // The most weight this branch can still gain: the free area at the best weight per area, but
    // no more than the pieces left weigh. With 700 placed, a gain of 250 and a best of 1000, 950.5
    // is below 1000 and the branch is left. A branch that can still draw level goes on, as it may
    // win by its leftovers.
    const std::int64_t lFree = theSheetField - theActualField - theWasteSoFar;
    const double lGain = std::min(static_cast<double>(theRemainingWeight),
                                  std::ceil(static_cast<double>(std::max<std::int64_t>(0, lFree)) * theMaxDensity));
    if (static_cast<double>(theActualWeight) + lGain + 0.5 < static_cast<double>(theBestNote1)) {
      ++theCombinationCount;
      return true;
    }
  }
  if (theDoPredict) {
    // The best ratio of waste to used area still possible, if everything not yet wasted gets
    // filled. On a sheet of 1000 with 200 wasted it is 200 / 800 = 0.25, so a best ratio of 0.2
    // ends the branch.
    const std::int64_t lUsable = theSheetField - theWasteSoFar;
    const double lReach = lUsable > 0 ? static_cast<double>(theWasteSoFar) / static_cast<double>(lUsable)
                                      : std::numeric_limits<double>::infinity();
    if (theBestWastePercent < lReach) {
      ++theCombinationCount;
      return true;
    }
  }
  if (theDoLastSheetOptimization) {
    // The score matters once the best layout holds every piece, and then compares how compact the
    // layouts are. With fewer than four pieces placed it is not asked.
    if (theBestCombination.Count() < thePieceCount || theActualCombination.Count() < 4) {
      theNote3Chances = 3;
    } else if (ActualLastSheetScore() >= theBestNote3) {
      // The third bad score along a branch ends it. The chances are saved and put back with each
      // placement, so a failed branch does not use up those of its neighbours.
      if (--theNote3Chances <= 0) return true;
    }
  }
  return false;
}

// Smaller is better. A field of 300 with 2 edges and a border of 30 scores 20. A border of 0 gives
// the largest value instead of a division by zero.
std::int64_t TSheetCombinationOptimizer::ScoreOf(std::int64_t aField, std::int64_t aEdges, std::int64_t aBorder) {
  if (aBorder == 0) return cMaxInt64;
  const long double lScore = std::floor(static_cast<long double>(aField) * aEdges / static_cast<long double>(aBorder));
  // The comparison has to come before the cast, as converting a value out of range to an integer
  // is undefined.
  return lScore >= static_cast<long double>(cMaxInt64) ? cMaxInt64 : static_cast<std::int64_t>(lScore);
}

// Brings the edge figures up to date when a score is wanted. Placements made without asking for a
// score cost no edge work; PlaceLeave removes a piece's figures again if they were counted.
std::int64_t TSheetCombinationOptimizer::ActualLastSheetScore() {
  while (theEdgesCounted < theActualCombination.Count()) AddPieceEdges(theEdgesCounted++);
  return ScoreOf(theActualField, theActualEdges, theActualBorder);
}

namespace {

// Places in the four-element arrays of a piece's sides; the loops below run over them in this
// order.
enum : std::int32_t { cLeft, cRight, cTop, cBottom };

std::int32_t RightOf(const TRectOnPos& aRect) { return aRect.X + aRect.Length; }
std::int32_t BottomOf(const TRectOnPos& aRect) { return aRect.Y + aRect.Width; }

std::int64_t Overlap(std::int32_t aStart1, std::int32_t aEnd1, std::int32_t aStart2, std::int32_t aEnd2) {
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::min(aEnd1, aEnd2)) - std::max(aStart1, aStart2));
}

// How much of each side of a the piece b covers (the sheet border aside).
void Covered(const TRectOnPos& a, const TRectOnPos& b, std::int64_t aCover[4]) {
  aCover[cLeft] = RightOf(b) == a.X ? Overlap(a.Y, BottomOf(a), b.Y, BottomOf(b)) : 0;
  aCover[cRight] = b.X == RightOf(a) ? Overlap(a.Y, BottomOf(a), b.Y, BottomOf(b)) : 0;
  aCover[cTop] = BottomOf(b) == a.Y ? Overlap(a.X, RightOf(a), b.X, RightOf(b)) : 0;
  aCover[cBottom] = b.Y == BottomOf(a) ? Overlap(a.X, RightOf(a), b.X, RightOf(b)) : 0;
}

// Which sides of a the later piece b continues: a left or right side goes on in a piece above or below that
// shares its x, a top or bottom side in a piece beside it that shares its y.
void Continued(const TRectOnPos& a, const TRectOnPos& b, std::int32_t aGoesOn[4]) {
  const bool lAboveBelow = BottomOf(b) == a.Y || b.Y == BottomOf(a);
  const bool lBeside = RightOf(b) == a.X || b.X == RightOf(a);
  aGoesOn[cLeft] = lAboveBelow && b.X == a.X;
  aGoesOn[cRight] = lAboveBelow && RightOf(b) == RightOf(a);
  aGoesOn[cTop] = lBeside && b.Y == a.Y;
  aGoesOn[cBottom] = lBeside && BottomOf(b) == BottomOf(a);
}

// The free edges of one piece: sides with a free length that no later piece continues.
std::int64_t EdgeCount(const std::int64_t aFree[4], const std::int32_t aGoesOn[4]) {
  std::int64_t lResult = 0;
  for (std::int32_t s = 0; s < 4; ++s) lResult += aFree[s] > 0 && aGoesOn[s] == 0;
  return lResult;
}

}  // namespace

// The border is a sum over pairs and the edge count a sum over pieces whose terms only the pieces after them
// change, so that appending the last piece updates both against the pieces it touches; what it changed is kept
// and put back when it goes. The figures equal TRectsOnPos::GetEdges of the actual combination.
void TSheetCombinationOptimizer::AddPieceEdges(std::int32_t aPiece) {
  const std::int32_t n = aPiece;
  const TRectOnPos& a = *theActualCombination.GetItem(n);
  const TPieceLines l{a.X, a.Y, RightOf(a), BottomOf(a)};
  // Saved before anything changes: both sums and the length of the undo list are what
  // RemovePieceEdges goes back to.
  theEdgesMarks[static_cast<size_t>(n)] = {theActualEdges, theActualBorder,
                                           static_cast<std::int32_t>(theEdgesUndo.size())};
  TPieceEdges lNew{};
  lNew.Free[cLeft] = a.X == 0 ? 0 : a.Width;
  // The right and bottom borders are those of the whole sheet, even when the search covers less of
  // its width, which is needed to agree with GetEdges.
  lNew.Free[cRight] = l.Right == theSheetLength ? 0 : a.Width;
  lNew.Free[cTop] = a.Y == 0 ? 0 : a.Length;
  lNew.Free[cBottom] = l.Bottom == theSheetWidth ? 0 : a.Length;
  std::int64_t lCover[4];
  std::int32_t lGoesOn[4];
  // The edges lie in a narrow array of their own, so the many pieces that do not touch are sorted
  // out without loading their full records.
  const TPieceLines* lLines = thePieceLines.data();
  for (std::int32_t j = 0; j < n; ++j) {
    // Pieces that share no line neither cover nor continue each other's sides.
    const TPieceLines& o = lLines[j];
    if (o.Right != l.Left && o.Left != l.Right && o.Bottom != l.Top && o.Top != l.Bottom) continue;
    const TRectOnPos& b = *theActualCombination.GetItem(j);
    TPieceEdges& e = thePieceEdges[static_cast<size_t>(j)];
    // The old record must be saved before the loop below changes it.
    theEdgesUndo.push_back({j, e});
    Covered(a, b, lCover);
    for (std::int32_t s = 0; s < 4; ++s) lNew.Free[s] -= lCover[s];
    Covered(b, a, lCover);
    Continued(b, a, lGoesOn);
    const std::int64_t lBefore = EdgeCount(e.Free, e.GoesOn);
    for (std::int32_t s = 0; s < 4; ++s) {
      e.Free[s] -= lCover[s];
      e.GoesOn[s] += lGoesOn[s];
      // Taken off here is what the earlier piece loses; the new piece's own loss is already in
      // lNew and reaches the sum below. A 10 x 10 piece in the top left corner has border 20 and 2
      // edges. A second one to its right takes 10 away and adds 20, which makes 30, while the
      // edges go from 2 to 0 and back to 2.
      theActualBorder -= lCover[s];
    }
    theActualEdges += EdgeCount(e.Free, e.GoesOn) - lBefore;
  }
  for (std::int32_t s = 0; s < 4; ++s) theActualBorder += lNew.Free[s];
  theActualEdges += EdgeCount(lNew.Free, lNew.GoesOn);
  thePieceEdges[static_cast<size_t>(n)] = lNew;
  thePieceLines[static_cast<size_t>(n)] = l;
}

// Goes back by exactly one piece, the last one counted. Each earlier piece appears at most once in
// an undo section, so the order of restoring does not matter.
void TSheetCombinationOptimizer::RemovePieceEdges() {
  const TEdgesMark& lMark = theEdgesMarks[static_cast<size_t>(--theEdgesCounted)];
  for (size_t k = static_cast<size_t>(lMark.UndoBegin); k < theEdgesUndo.size(); ++k)
    thePieceEdges[static_cast<size_t>(theEdgesUndo[k].Piece)] = theEdgesUndo[k].Edges;
  theEdgesUndo.resize(static_cast<size_t>(lMark.UndoBegin));
  theActualEdges = lMark.Edges;
  theActualBorder = lMark.Border;
}

// Works out what is left when a piece takes the corner of an area, and whether the cuts for it are
// allowed. The method decides which cut runs through the whole area. In an area of 1000 x 600 with
// direction cdAny and depth 2, a 400 x 300 piece laid by length leaves 600 x 600 at its right with
// depth 2 and 400 x 300 below it with depth 1. On false both results are empty.
bool TSheetCombinationOptimizer::Remainders(const TPieceStackItem& aItem, std::int32_t aSizeX, std::int32_t aSizeY,
                                            TRectFindMethod aMethod, TPieceStackItem& aRight,
                                            TPieceStackItem& aBelow) const {
  const bool lCutX = aSizeX < aItem.Length;  // a vertical cut at the piece's right edge
  const bool lCutY = aSizeY < aItem.Width;   // a horizontal cut at the piece's bottom edge
  TCutDirection c1 = aItem.CutDirection;
  std::int32_t r1 = aItem.CutDepth;
  TCutDirection c2;
  std::int32_t r2;
  aRight = aBelow = TPieceStackItem{};
  if (aMethod == frm_ByLength) {
    // First the vertical cut through the whole area, then the horizontal one in the piece's column.
    if (lCutX) {
      if (aItem.Width > theMaxVertCutLength) return false;
      r1 -= CutCost(c1, cdVertical);
      c1 = cdVertical;
      if (r1 < 0) return false;
    }
    // The second cut starts from the direction and depth left by the first one, and from the
    // unchanged ones when the first was not needed.
    c2 = c1;
    r2 = r1;
    if (lCutY) {
      // This cut crosses just the piece's column, so its length is aSizeX and not the length of
      // the area.
      if (aSizeX > theMaxHorzCutLength) return false;
      r2 -= CutCost(c1, cdHorizontal);
      c2 = cdHorizontal;
      if (r2 < 0) return false;
    }
    if (lCutX) aRight = {aItem.X + aSizeX, aItem.Y, aItem.Length - aSizeX, aItem.Width, c1, r1};
    if (lCutY) aBelow = {aItem.X, aItem.Y + aSizeY, aSizeX, aItem.Width - aSizeY, c2, r2};
  } else {
    // First the horizontal cut through the whole area, then the vertical one in the piece's strip.
    if (lCutY) {
      if (aItem.Length > theMaxHorzCutLength) return false;
      r1 -= CutCost(c1, cdHorizontal);
      c1 = cdHorizontal;
      if (r1 < 0) return false;
    }
    c2 = c1;
    r2 = r1;
    if (lCutX) {
      if (aSizeY > theMaxVertCutLength) return false;
      r2 -= CutCost(c1, cdVertical);
      c2 = cdVertical;
      if (r2 < 0) return false;
    }
    if (lCutY) aBelow = {aItem.X, aItem.Y + aSizeY, aItem.Length, aItem.Width - aSizeY, c1, r1};
    if (lCutX) aRight = {aItem.X + aSizeX, aItem.Y, aItem.Length - aSizeX, aSizeY, c2, r2};
  }
  return true;
}

void TSheetCombinationOptimizer::Gather(const TPieceStackItem& aItem, TRectFindMethod aMethod, std::int32_t aKeep) {
  const size_t lBegin = theCandidates.size();
  // The trim allowance holds for areas that reach the edge of the sheet. Inside the sheet it is 0,
  // so a piece must fill the area exactly or leave at least the minimum cut size.
  const std::int32_t lHorzMax = aItem.X + aItem.Length == theSheetLength ? theMaxCutSizeAtRightEdge : 0;
  const std::int32_t lVertMax = aItem.Y + aItem.Width == theSearchWidth ? theMaxCutSizeAtBottomEdge : 0;
  TPieceStackItem lRight, lBelow;
  const auto lTry = [&](std::int32_t aForm, std::int32_t aX, std::int32_t aY, bool aRotated) {
    if (aX > aItem.Length || aY > aItem.Width) return;
    if (!Cuttable(aItem.Length - aX, lHorzMax, theMinCutSize) || !Cuttable(aItem.Width - aY, lVertMax, theMinCutSize))
      return;
    // Asked for the answer alone; PlaceEnter computes the areas again for the candidates that are
    // really placed.
    if (!Remainders(aItem, aX, aY, aMethod, lRight, lBelow)) return;
    // The kerf is taken off first, so the strip lost to the cut at the right and bottom may lie
    // over a blocked area while the piece itself may not.
    if (!theBlocked.empty() && Blocked(aItem.X, aItem.Y, aX - theBlockedKerf, aY - theBlockedKerf)) return;
    theCandidates.push_back({aForm, aX, aY, aRotated});
  };
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(theForms.size()); ++i) {
    const TForm& f = theForms[static_cast<size_t>(i)];
    if (f.Count <= 0) continue;
    // While a form of smaller order in the group has pieces left, this one has to wait.
    if (f.Group >= 0 && f.Order > theGroupMinOrder[static_cast<size_t>(f.Group)]) continue;
    // A form that may be rotated has to stay within the caps in both orientations, even if just
    // one of them would be used.
    if (theOnlyBigToSmall && (f.Length > theCapLength || f.Width > theCapWidth ||
                              (f.CanRotate && (f.Width > theCapLength || f.Length > theCapWidth))))
      continue;
    lTry(i, f.Length, f.Width, false);
    // A square gains nothing from rotation and would be tried twice.
    if (f.CanRotate && f.Length != f.Width && !theIs1D) lTry(i, f.Width, f.Length, true);
  }
  const bool lByWeight = theElementSelectionStrategy == essByWeight;
  const auto lBetter = [&](const TCandidate& a, const TCandidate& b) {
    if (lByWeight) {
      const std::int64_t wa = theForms[static_cast<size_t>(a.Form)].Weight;
      const std::int64_t wb = theForms[static_cast<size_t>(b.Form)].Weight;
      if (wa != wb) return wa > wb;
    }
    if (aMethod == frm_ByLength) {
      if (a.SizeX != b.SizeX) return a.SizeX > b.SizeX;
      if (a.SizeY != b.SizeY) return a.SizeY > b.SizeY;
    } else {
      if (a.SizeY != b.SizeY) return a.SizeY > b.SizeY;
      if (a.SizeX != b.SizeX) return a.SizeX > b.SizeX;
    }
    // Form and orientation settle ties, so no two candidates are equal. Neither selection below
    // keeps equal elements in order, and the outcome would otherwise depend on the library.
    if (a.Form != b.Form) return a.Form < b.Form;
    return !a.Rotated && b.Rotated;
  };
  const auto lFirst = theCandidates.begin() + static_cast<std::ptrdiff_t>(lBegin);
  const size_t lFound = theCandidates.size() - lBegin;
  const size_t lKeep = std::min(lFound, static_cast<size_t>(std::max(0, aKeep)));
  // For a single candidate one pass is enough, which counts in the fast method, where this is the
  // usual case.
  if (lKeep == 1) {
    std::iter_swap(lFirst, std::min_element(lFirst, theCandidates.end(), lBetter));
  } else if (lKeep > 1) {
    std::partial_sort(lFirst, lFirst + static_cast<std::ptrdiff_t>(lKeep), theCandidates.end(), lBetter);
  }
  // theCandidates is shared like a stack: entries before lBegin belong to calls still in progress
  // and must stay, and this call's part ends up at lKeep entries.
  theCandidates.resize(lBegin + lKeep);
}

// Adds cuts along the edges of blocked areas, so that the free parts beside them become areas of
// their own. Such a candidate has form -1 and is appended after the pieces, an order NextCandidate
// relies on.
void TSheetCombinationOptimizer::GatherSplits(const TPieceStackItem& aItem, TRectFindMethod aMethod) {
  const bool lVertical = aMethod == frm_ByLength;
  const std::int32_t lStart = lVertical ? aItem.X : aItem.Y;
  const std::int32_t lExtent = lVertical ? aItem.Length : aItem.Width;
  std::vector<std::int32_t> lLines;
  for (const TBlockedArea& b : theBlocked) {
    if (!(aItem.X < b.X1 && b.X0 < aItem.X + aItem.Length && aItem.Y < b.Y1 && b.Y0 < aItem.Y + aItem.Width)) continue;
    // A line on the area's own edge would cut nothing off, so only lines strictly inside count. An
    // area from 0 to 1000 with a block from 300 to 500 gives the sizes 300 and 500. Both parts are
    // smaller than the area, so repeated splitting comes to an end.
    for (const std::int32_t lLine : {lVertical ? b.X0 : b.Y0, lVertical ? b.X1 : b.Y1})
      if (lLine > lStart && lLine < lStart + lExtent) lLines.push_back(lLine - lStart);
  }
  std::sort(lLines.begin(), lLines.end());
  lLines.erase(std::unique(lLines.begin(), lLines.end()), lLines.end());
  // Both parts are cut as a piece and its rest would be.
  const std::int32_t lFarMax = lVertical ? (aItem.X + aItem.Length == theSheetLength ? theMaxCutSizeAtRightEdge : 0)
                                         : (aItem.Y + aItem.Width == theSearchWidth ? theMaxCutSizeAtBottomEdge : 0);
  TPieceStackItem lRight, lBelow;
  for (const std::int32_t lSize : lLines) {
    if (!Cuttable(lSize, 0, theMinCutSize) || !Cuttable(lExtent - lSize, lFarMax, theMinCutSize)) continue;
    const std::int32_t lSizeX = lVertical ? lSize : aItem.Length;
    const std::int32_t lSizeY = lVertical ? aItem.Width : lSize;
    if (!Remainders(aItem, lSizeX, lSizeY, aMethod, lRight, lBelow)) continue;
    theCandidates.push_back({-1, lSizeX, lSizeY, false});
  }
}

// Puts the call on theCalls and returns; it runs when control is back in Search. The caller must
// have set its own phase before, and must not use its reference into theCalls afterwards.
void TSheetCombinationOptimizer::CallSolve(std::int32_t aLevel) {
  TCall lCall{};
  lCall.Kind = ckSolve;
  lCall.Phase = cpEnter;
  lCall.Level = aLevel;
  theCalls.push_back(lCall);
}

void TSheetCombinationOptimizer::CallFill(const TPieceStackItem& aItem, std::int32_t aLevel) {
  TCall lCall{};
  lCall.Kind = ckFill;
  lCall.Phase = cpEnter;
  lCall.Level = aLevel;
  lCall.Item = aItem;
  theCalls.push_back(lCall);
}

// Does the work of a recursion on a stack in memory, so a layout with very many pieces cannot
// exhaust the thread's stack. Each step leaves a call on top or removes its own; the loop ends
// when the first fill is done.
void TSheetCombinationOptimizer::Search() {
  while (!theCalls.empty()) {
    if (theCalls.back().Kind == ckSolve)
      SolveStep();
    else
      FillStep();
  }
}

void TSheetCombinationOptimizer::SolveStep() {
  TCall& c = theCalls.back();
  if (c.Phase == cpReturn) {
    // The area taken off on entry goes back, so the caller finds the pending areas as it left
    // them.
    PushFrame(c.Item);
    theCalls.pop_back();
    return;
  }
  if (theStopped) {
    theCalls.pop_back();
    return;
  }
  // With no area pending, each part of the sheet is either filled or written off, and the layout
  // can be scored.
  if (theStack.GetEmpty()) {
    Evaluate();
    theCalls.pop_back();
    return;
  }
  c.Item = theStack.GetItem(theStack.Count() - 1);
  PopFrame();
  c.Phase = cpReturn;
  // Copies, because CallSolve and CallFill may move theCalls and leave c pointing at freed memory.
  const TPieceStackItem lItem = c.Item;
  const std::int32_t lLevel = c.Level;
  if (lItem.FullFitLevel >= 0) {
    // Every area laid out by that level has been filled: without new waste it was filled completely.
    TLevel& lLevelState = theLevels[static_cast<size_t>(lItem.FullFitLevel)];
    // The mark lies below the areas of its placement, so reaching it means they are done. The sum
    // is compared with the waste when that level began.
    if (theWasteSoFar == lLevelState.WasteAtEntry) lLevelState.Full = true;
    CallSolve(lLevel);
  } else {
    CallFill(lItem, lLevel);
  }
}

// Each pass either ends the step, or calls the completion below and returns: theCalls may then move, and the step
// goes on at its phase when the completion is done.
void TSheetCombinationOptimizer::FillStep() {
  TCall& c = theCalls.back();
  for (;;) {
    switch (c.Phase) {
      case cpEnter:
        // An area without extent needs no decision; the search goes straight on with the pending
        // ones.
        if (c.Item.Length <= 0 || c.Item.Width <= 0) {
          c.Phase = cpReturn;
          CallSolve(c.Level);
          return;
        }
        // Stopped, pruned or seen before: the whole branch ends here, without trying the pending
        // areas.
        if (!FillEnter(c)) {
          theCalls.pop_back();
          return;
        }
        c.Phase = cpNextDirection;
        break;
      case cpNextDirection: c.Phase = NextDirection(c) ? cpNextCandidate : cpLeaveEmpty; break;
      case cpNextCandidate:
        if (!NextCandidate(c)) {
          theCandidates.resize(c.CandidateBegin);
          // The candidates belong to one direction and are gathered anew for the next, after the
          // old ones are dropped.
          ++c.Dir;
          c.Phase = cpNextDirection;
          break;
        }
        c.Phase = cpPlaced;
        // The level goes up with each placement or split, while an area left empty stays on its
        // level.
        CallSolve(c.Level + 1);
        return;
      case cpPlaced:
        // Undone before anything else looks at the state, as the next candidate must start from
        // the same situation.
        PlaceLeave(c);
        c.Placed = true;
        if (c.Level == 0) {
          ++theCurrentStep;
          Fire(OnProgress);
        }
        ++c.Candidate;
        c.Phase = cpNextCandidate;
        // Once a candidate has filled everything without new waste, the others are skipped;
        // NextDirection then skips the second direction for the same reason.
        if (theDoFirstFullFit && theLevels[static_cast<size_t>(c.Level)].Full) c.Candidate = c.CandidateCount;
        break;
      case cpLeaveEmpty:
        // Leaving an area empty is tried only when no piece or split went into it. It is not an
        // extra choice beside the candidates.
        if (c.Placed || theStopped) {
          theCalls.pop_back();
          return;
        }
        // Nothing goes into the area: it stays empty and the search goes on with the pending areas.
        theWasteSoFar += static_cast<std::int64_t>(c.Item.Length) * c.Item.Width;
        c.Phase = cpEmptyDone;
        CallSolve(c.Level);
        return;
      case cpEmptyDone:
        // Takes back what was added before the completion ran, so the two lines must use the same
        // product.
        theWasteSoFar -= static_cast<std::int64_t>(c.Item.Length) * c.Item.Width;
        theCalls.pop_back();
        return;
      case cpReturn: theCalls.pop_back(); return;
    }
  }
}

bool TSheetCombinationOptimizer::FillEnter(TCall& aCall) {
  const TPieceStackItem& lItem = aCall.Item;
  const std::int32_t lLevel = aCall.Level;
  if (lItem.CutDepth < 0) return false;
  if (!Guard()) return false;
  // Guard and Prune come before the history. A state they turn away has not been searched and must
  // not be recorded as done.
  if (Prune()) return false;
  const bool lTop = lLevel == 0;
  // The top level has its own number of tries, which the time switches do not halve.
  aCall.Tries1 = lTop ? theStepTries : theStep1Tries;
  aCall.Tries2 = lTop ? theStepTries : theStep2Tries;
  if (theHistory.Count() > cMaxHistoryKeys) theHistory.Clear();
  // False means the same state was searched earlier in this run, so its layouts have been dealt
  // with.
  if (!theHistory.Insert(StateKey(lItem, aCall.Tries1, aCall.Tries2))) return false;

  TRectFindMethod* lDirs = aCall.Dirs;
  aCall.DirCount = 2;
  if (theIs1D) {
    lDirs[0] = lDirs[1] = frm_ByLength;
    // Under strip cutting an area over the full extent of the sheet has one sensible first cut, so
    // the other direction is left out.
    aCall.DirCount = 1;
  } else if (theStripCutting == scByLength && lItem.X == 0 && lItem.Length == theSheetLength) {
    lDirs[0] = frm_ByWidth;  // the strip is laid along the whole length
    aCall.DirCount = 1;
  } else if (theStripCutting == scByWidth && lItem.Y == 0 && lItem.Width == theSearchWidth) {
    lDirs[0] = frm_ByLength;
    aCall.DirCount = 1;
  } else if (lItem.X == 0 && lItem.Y == 0) {
    lDirs[0] = theFirstDirection;
    lDirs[1] = theSecondDirection;
    if (lDirs[0] == lDirs[1]) aCall.DirCount = 1;
  } else if (lItem.Width < lItem.Length) {
    lDirs[0] = frm_ByLength;
    lDirs[1] = frm_ByWidth;
  } else {
    lDirs[0] = frm_ByWidth;
    lDirs[1] = frm_ByLength;
  }

  if (static_cast<std::int32_t>(theLevels.size()) <= lLevel) theLevels.resize(static_cast<size_t>(lLevel) + 1);
  // Overwrites what an earlier fill on this level left behind. Later placements compare the waste
  // with this value.
  theLevels[static_cast<size_t>(lLevel)] = {theWasteSoFar, false};
  aCall.FoundBefore = theFoundCount;
  aCall.Placed = false;
  aCall.Dir = 0;
  return true;
}

bool TSheetCombinationOptimizer::NextDirection(TCall& aCall) {
  const std::int32_t k = aCall.Dir;
  if (k >= aCall.DirCount || theStopped) return false;
  // The second direction is dropped by the very fast method, by the fast one if the first
  // direction has already brought a better result, and after a complete fill.
  if (k == 1 && (theVeryFastMethod || (theFastMethod && theFoundCount > aCall.FoundBefore) ||
                 theLevels[static_cast<size_t>(aCall.Level)].Full))
    return false;
  aCall.Method = aCall.Dirs[k];
  aCall.CandidateBegin = theCandidates.size();
  Gather(aCall.Item, aCall.Method, theFastMethod ? 1 : (k == 0 ? aCall.Tries1 : aCall.Tries2));
  // The fast method splits an area only when no piece goes into its corner.
  if (!theBlocked.empty() && (!theFastMethod || theCandidates.size() == aCall.CandidateBegin))
    GatherSplits(aCall.Item, aCall.Method);
  aCall.CandidateCount = static_cast<std::int32_t>(theCandidates.size() - aCall.CandidateBegin);
  aCall.Candidate = 0;
  return true;
}

bool TSheetCombinationOptimizer::NextCandidate(TCall& aCall) {
  if (aCall.Candidate >= aCall.CandidateCount || theStopped) return false;
  const bool lTop = aCall.Level == 0;
  // The tries may have been cut by the time switches meanwhile; they count the pieces, the splits after them are
  // always tried.
  const std::int32_t lLimit =
      theFastMethod ? 1 : (lTop ? theStepTries : (aCall.Dir == 0 ? theStep1Tries : theStep2Tries));
  // If 8 pieces and 2 splits were gathered and the tries have since dropped to 4, candidates 4 to
  // 7 are passed over and 8 and 9 still run.
  if (aCall.Candidate >= lLimit) {
    while (aCall.Candidate < aCall.CandidateCount &&
           theCandidates[aCall.CandidateBegin + static_cast<size_t>(aCall.Candidate)].Form >= 0)
      ++aCall.Candidate;
    if (aCall.Candidate >= aCall.CandidateCount) return false;
  }
  // Kept as a copy, since deeper levels append to theCandidates and may move it. PlaceLeave needs
  // it to know what to take back.
  aCall.Current = theCandidates[aCall.CandidateBegin + static_cast<size_t>(aCall.Candidate)];
  if (lTop) {
    theTopDirection = aCall.Method == frm_ByLength ? cdVertical : cdHorizontal;
    // With this setting each top-level candidate gets the full tries and fresh clocks, so later
    // ones are not searched more coarsely because the earlier ones took long.
    if (theDynamicResetOnTopLevel) {
      theStep1Tries = std::max(1, theInitStep1Tries);
      theStep2Tries = std::max(1, theInitStep2Tries);
      theFastMethod = theInitFastMethod;
      theVeryFastMethod = theInitVeryFastMethod;
      theReduceStepsSwitch = theFastMethodSwitch = theVeryFastMethodSwitch = TClock::now();
    }
  }
  PlaceEnter(aCall);
  return true;
}

// Saves the values PlaceLeave will restore, then pushes the new areas and puts the piece down.
// Pushed counts the frames, because areas without extent or too narrow are not pushed.
void TSheetCombinationOptimizer::PlaceEnter(TCall& aCall) {
  const TPieceStackItem& lItem = aCall.Item;
  const TCandidate& lCandidate = aCall.Current;
  const bool lSplit = lCandidate.Form < 0;
  TPieceStackItem lRight, lBelow;
  // The answer needs no check: the candidate passed the same test, with the same area and method,
  // when it was gathered.
  Remainders(lItem, lCandidate.SizeX, lCandidate.SizeY, aCall.Method, lRight, lBelow);
  aCall.WasteBefore = theWasteSoFar;
  aCall.Chances = theNote3Chances;
  aCall.CapLength = theCapLength;
  aCall.CapWidth = theCapWidth;
  aCall.Pushed = 0;
  // The mark goes in first and so lies under the areas of this placement; it comes up when they
  // are finished.
  if (theDoFirstFullFit) {
    TPieceStackItem lMark;
    lMark.FullFitLevel = aCall.Level;
    PushFrame(lMark);
    ++aCall.Pushed;
  }
  // The pointer stays good because theForms does not grow while the search runs.
  const TForm* f = lSplit ? nullptr : &theForms[static_cast<size_t>(lCandidate.Form)];
  // The area nearest to the piece is filled first: it is pushed last.
  const auto lPush = [&](TPieceStackItem& aArea) {
    if (aArea.Length <= 0 || aArea.Width <= 0) return;
    // Counting such an area as waste at once lets Prune see it earlier and saves a level of
    // search. With a smallest edge of 50, a strip of 2000 x 40 is written off.
    if (std::min(aArea.Length, aArea.Width) < theMinEdge) {
      // Too narrow for any piece: it goes to the waste beside it.
      theWasteSoFar += static_cast<std::int64_t>(aArea.Length) * aArea.Width;
      return;
    }
    aArea.LaidLength = aArea.Length;
    aArea.LaidWidth = aArea.Width;
    aArea.MaxLength = lSplit ? lItem.MaxLength : theOnlyBigToSmall ? f->Length : cMaxInt;
    aArea.MaxWidth = lSplit ? lItem.MaxWidth : theOnlyBigToSmall ? f->Width : cMaxInt;
    PushFrame(aArea);
    ++aCall.Pushed;
  };
  // By length, the area below lies in the piece's own column and is filled first; by width it is
  // the one at the right.
  if (aCall.Method == frm_ByLength) {
    lPush(lRight);
    lPush(lBelow);
  } else {
    lPush(lBelow);
    lPush(lRight);
  }
  if (lSplit) {
    // The part at the corner lies on the same side of the one cut as the rest.
    const TPieceStackItem& lRest = aCall.Method == frm_ByLength ? lRight : lBelow;
    TPieceStackItem lCorner = {lItem.X,       lItem.Y, lCandidate.SizeX, lCandidate.SizeY, lRest.CutDirection,
                               lRest.CutDepth};
    lPush(lCorner);
    return;
  }
  TakeForm(lCandidate.Form);
  if (theOnlyBigToSmall) {
    // Pieces placed after this one may not be larger; the former caps are in aCall.
    theCapLength = f->Length;
    theCapWidth = f->Width;
  }
  theActualCombination.Add(lItem.X, lItem.Y, lCandidate.SizeX, lCandidate.SizeY, f->EmptyField, f->Weight, f->GroupId,
                           f->Order);
}

void TSheetCombinationOptimizer::PlaceLeave(TCall& aCall) {
  if (aCall.Current.Form >= 0) {
    // The edge figures go only if this piece was counted, which is so when both counts agree. They
    // have to go before the piece does.
    if (theEdgesCounted == theActualCombination.Count()) RemovePieceEdges();
    theActualCombination.Delete(theActualCombination.Count() - 1);
    ReturnForm(aCall.Current.Form);
  }
  theCapLength = aCall.CapLength;
  theCapWidth = aCall.CapWidth;
  // Deeper steps have put their frames back by now, so the top ones are exactly those pushed by
  // PlaceEnter.
  for (; aCall.Pushed > 0; --aCall.Pushed) PopFrame();
  // Restored from the saved value, which covers the narrow strips written off during placement.
  theWasteSoFar = aCall.WasteBefore;
  theNote3Chances = aCall.Chances;
}

void TSheetCombinationOptimizer::Evaluate() {
  ++theCombinationCount;
  // The limit stops the search after this layout, which is still scored.
  if (theMaxCombs > 0 && theCombinationCount >= theMaxCombs) theStopped = true;
  if (theActualCombination.Count() == 0) return;  // an empty sheet is no result
  const std::int64_t lWeight = theActualWeight;
  // A lighter layout cannot win, so it is turned away before the costly division.
  if (theHasBest && lWeight < theBestNote1) {
    Fire(OnProgress);
    return;
  }
  TCutDirection lFirstCut = theTopCutDir;
  if (theIs1D) {
    std::int32_t lEnd = 0;
    for (std::int32_t i = 0; i < theActualCombination.Count(); ++i) {
      const TRectOnPos& r = *theActualCombination.GetItem(i);
      lEnd = std::max(lEnd, r.X + r.Length);
    }
    theScratchWaste.Clear(false);
    // In one dimension the pieces lie in a row and the leftover is what remains behind the
    // farthest one. A remainder that cannot be cut rejects the whole layout.
    const std::int32_t lRest = theSheetLength - lEnd;
    if (lRest > 0) {
      if (!Cuttable(lRest, theMaxCutSizeAtRightEdge, theMinCutSize)) {
        ++theRejectedCount;
        return;
      }
      theScratchWaste.Add(lEnd, 0, lRest, theSheetWidth, 0, 0, 0, 0);
    }
    lFirstCut = cdVertical;
  } else {
    ++theDivideCount;
    // The divider has the last word on whether the layout can be cut, and fills theScratchWaste
    // with the leftovers that are scored next.
    if (!theDivider.Divide(0, 0, lFirstCut, theTopDirection, theActualCombination, theSheetWidth, theSheetLength,
                           theScratchWaste)) {
      ++theRejectedCount;
      return;
    }
  }
  const double lQuality = theScratchWaste.CalcRecycledWasteQuality(theMinShorterRecycleSize, theMinLongerRecycleSize,
                                                                   thePrefShorterRecycleSize, thePrefLongerRecycleSize,
                                                                   theSheetLength, theSheetWidth);
  // At equal weight the leftovers must be better by more than a small margin, so that rounding
  // differences do not replace the best layout again and again.
  if (theHasBest && lWeight == theBestNote1 && !(lQuality > theBestNote4 + 0.000001)) return;
  theHasBest = true;
  ++theFoundCount;
  theBestCombination.Assign(theActualCombination);
  theBestFirstCutDirection = lFirstCut;
  theBestNote1 = lWeight;
  theBestNote3 = theDoLastSheetOptimization ? ActualLastSheetScore() : cMaxInt64;
  theBestNote4 = lQuality;
  theBestWaste.Assign(theScratchWaste);
  theBestUsedField = theActualCombination.GetField();
  // GetField leaves out the empty part inside the pieces, so that part counts as waste here. A
  // value of 0 makes Guard end the search.
  theBestWasteField = theSheetField - theBestUsedField;
  // Waste against used area, not against the sheet: 200 of 1000 wasted gives 0.25. Prune compares
  // its own ratio in the same form.
  theBestWastePercent = theBestUsedField > 0
                            ? static_cast<double>(theBestWasteField) / static_cast<double>(theBestUsedField)
                            : 2147483647.0;
  // Fired after the best values are complete, so a handler sees one consistent result.
  Fire(OnFoundBetter);
  Fire(OnProgress);
}
