/*
 * Holds the basic state of a candidate layout: pieces still available, cuts, waste, segments,
 * shift limits and running credits. The constructor derives the usable area from the sheet and its
 * edging and ranks the pieces; later candidates arise by copying. A copy shares the cuts through
 * reference counts but owns its segments, so code that changes a cut must first call UnshareCuts,
 * which makes private cuts and redirects the pointers to them. The sorted map keeps piece sizes
 * for quick lookup, and each thread has its own scratch data and abort hook.
 */
#include "Ostra/Model/uKvOstraCandidate.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <typeinfo>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "Base/uKvTools.h"
#include "Driver/uKvAlgorithmPieces.h"
#include "Driver/uKvPieceGroup.h"
#include "Interfaces/Objects/uIFormat.h"
#include "uZrExceptions.h"

namespace {

// One instance per thread, so it is used without locks. Clearing it or setting the hook affects
// the calling thread alone.
thread_local TKvCandidateThreadState tThreadState;

}  // namespace

// Returns the index of the new entry. The index holds until an entry before it is deleted.
std::int32_t AppendWaste(std::vector<TKvWaste>& aList, const TKvWaste& aWaste) {
  aList.push_back(aWaste);
  return static_cast<std::int32_t>(aList.size()) - 1;
}

// An index out of range, such as -1, is ignored. Entries behind the deleted one move down by one,
// so indices kept for them become stale.
void DeleteWasteAt(std::vector<TKvWaste>& aList, std::int32_t aIndex) {
  if (aIndex < 0 || aIndex >= static_cast<std::int32_t>(aList.size())) return;
  aList.erase(aList.begin() + aIndex);
}

// --- TSortedIntMap ---

void TSortedIntMap::Init(std::int32_t aCapacity) {
  const auto lCapacity = static_cast<std::size_t>(std::max(aCapacity, 0));
  // The size of the two vectors is the capacity, and only the first FCount entries hold data.
  // Every search and loop must therefore stop at FCount, not at the end of the vector.
  FKeys.assign(lCapacity, 0);
  FValues.assign(lCapacity, 0);
  FCount = 0;
}

// On a miss, aIdx is still set: it is the place where the key would have to be inserted to keep
// the order, and Add relies on that.
bool TSortedIntMap::FindKey(std::int32_t aKey, std::int32_t& aIdx) const {
  const auto lEnd = FKeys.begin() + FCount;
  const auto lAt = std::lower_bound(FKeys.begin(), lEnd, aKey);
  aIdx = static_cast<std::int32_t>(lAt - FKeys.begin());
  return lAt != lEnd && *lAt == aKey;
}

// Adds the value to a key that exists and inserts a new key otherwise, so each key occurs once.
// The keys stay in ascending order, which the binary search in FindKey requires.
void TSortedIntMap::Add(std::int32_t aKey, std::int32_t aValue) {
  std::int32_t lIdx = 0;
  if (FindKey(aKey, lIdx)) {
    FValues[static_cast<std::size_t>(lIdx)] += aValue;
    return;
  }
  if (FCount >= static_cast<std::int32_t>(FKeys.size())) {
    // The maximum guarantees room for at least one more entry, whatever growth CalcGrowCapacity
    // proposes.
    const auto lCapacity = static_cast<std::size_t>(std::max(CalcGrowCapacity(FCount + 1, 4), FCount + 1));
    FKeys.resize(lCapacity);
    FValues.resize(lCapacity);
  }
  // The tail is copied from its end because source and target overlap. Inserting 30 into 10, 20,
  // 40 finds index 2, moves 40 to slot 3 and writes 30 into slot 2.
  std::copy_backward(FKeys.begin() + lIdx, FKeys.begin() + FCount, FKeys.begin() + FCount + 1);
  std::copy_backward(FValues.begin() + lIdx, FValues.begin() + FCount, FValues.begin() + FCount + 1);
  FKeys[static_cast<std::size_t>(lIdx)] = aKey;
  FValues[static_cast<std::size_t>(lIdx)] = aValue;
  ++FCount;
}

// Merges many entries with one sort instead of shifting the arrays for each key. The map's own
// entries join the list first, so existing values are added to, not replaced. aEntries is used as
// working space and comes back empty.
void TSortedIntMap::AddAll(std::vector<std::pair<std::int32_t, std::int32_t>>& aEntries) {
  for (std::int32_t i = 0; i < FCount; ++i)
    aEntries.emplace_back(FKeys[static_cast<std::size_t>(i)], FValues[static_cast<std::size_t>(i)]);
  std::sort(aEntries.begin(), aEntries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Folds equal keys in place, with n as the number of finished entries; n never passes the entry
  // being read. From (5,1), (5,1), (8,2) remain (5,2), (8,2) and n is 2.
  std::size_t n = 0;
  for (const auto& lEntry : aEntries) {
    if (n > 0 && aEntries[n - 1].first == lEntry.first)
      aEntries[n - 1].second += lEntry.second;
    else
      aEntries[n++] = lEntry;
  }
  if (n > FKeys.size()) {
    FKeys.resize(n);
    FValues.resize(n);
  }
  for (std::size_t i = 0; i < n; ++i) {
    FKeys[i] = aEntries[i].first;
    FValues[i] = aEntries[i].second;
  }
  FCount = static_cast<std::int32_t>(n);
  aEntries.clear();
}

// Counterpart of Add: subtracts the value and drops the key once nothing positive is left. With
// 500 stored as 1300, removing 800 leaves 500, and removing another 500 deletes the key. An
// unknown key throws, as the map and the pieces are then out of step.
void TSortedIntMap::Remove(std::int32_t aKey, std::int32_t aValue) {
  std::int32_t lIdx = 0;
  if (!FindKey(aKey, lIdx)) throw EListError("Something is very wrong!");
  auto& lValue = FValues[static_cast<std::size_t>(lIdx)];
  lValue -= aValue;
  if (lValue > 0) return;
  std::copy(FKeys.begin() + lIdx + 1, FKeys.begin() + FCount, FKeys.begin() + lIdx);
  std::copy(FValues.begin() + lIdx + 1, FValues.begin() + FCount, FValues.begin() + lIdx);
  --FCount;
}

// aValue stays untouched when the key is missing, so a caller must check the result before using
// it.
bool TSortedIntMap::TryGetValue(std::int32_t aKey, std::int32_t& aValue) const {
  std::int32_t lIdx = 0;
  if (!FindKey(aKey, lIdx)) return false;
  aValue = FValues[static_cast<std::size_t>(lIdx)];
  return true;
}

// The keys are sorted, so the first is the smallest. An empty map throws, since its first slot may
// hold leftover data.
std::int32_t TSortedIntMap::GetMinSize() const {
  if (FCount == 0) throw EListError("No more data!");
  return FKeys[0];
}

// Gives access by rank, with 0 as the smallest key. Out of range it returns false and leaves both
// outputs as they were.
bool TSortedIntMap::GetAt(std::int32_t aIndex, std::int32_t& aKey, std::int32_t& aValue) const {
  if (aIndex < 0 || aIndex >= FCount) return false;
  aKey = FKeys[static_cast<std::size_t>(aIndex)];
  aValue = FValues[static_cast<std::size_t>(aIndex)];
  return true;
}

// --- TKvCut ---

TKvCut::TKvCut(std::int32_t aPosX, std::int32_t aPosY, TCutDirection aDirection, std::int32_t aLength)
    : thePosX(aPosX),
      thePosY(aPosY),
      thePhysPosX(aPosX),
      thePhysPosY(aPosY),
      theDirection(aDirection),
      theLength(aLength) {}

// The reference count is missing from this list because holders of the source do not hold the
// copy. The index is copied, and it is valid only in a cut list with the same order.
TKvCut::TKvCut(const TKvCut& aOther)
    : thePosX(aOther.thePosX),
      thePosY(aOther.thePosY),
      thePhysPosX(aOther.thePhysPosX),
      thePhysPosY(aOther.thePhysPosY),
      theDirection(aOther.theDirection),
      theLength(aOther.theLength),
      thePoints(aOther.thePoints),
      theNeedShift(aOther.theNeedShift),
      thePreserveWasteSeparation(aOther.thePreserveWasteSeparation),
      theShiftDistance(aOther.theShiftDistance),
      theExecutedShiftDistance(aOther.theExecutedShiftDistance),
      theIndex(aOther.theIndex) {}

// Returns the first point at or after aValue, or PointCount() if there is none. It depends on
// thePoints being sorted by position, which AddPoint maintains.
std::int32_t TKvCut::FindPointIndex(std::int32_t aValue) const {
  const auto lAt = std::lower_bound(thePoints.begin(), thePoints.end(), aValue,
                                    [](const TKvCutPoint& aPoint, std::int32_t aV) { return aPoint.Position < aV; });
  return static_cast<std::int32_t>(lAt - thePoints.begin());
}

// Keeps the points sorted and unique by position. A second point at the same position merges into
// the first: the same location changes nothing, a different one makes it clBoth.
void TKvCut::AddPoint(std::int32_t aPosition, TKvCutLocation aCutLocation) {
  const std::int32_t lIdx = FindPointIndex(aPosition);
  auto lAt = thePoints.begin() + lIdx;
  if (lAt != thePoints.end() && lAt->Position == aPosition) {
    if (lAt->CutLocation != aCutLocation) lAt->CutLocation = clBoth;
    return;
  }
  thePoints.insert(lAt, TKvCutPoint{aPosition, aCutLocation});
}

// A horizontal cut runs along X, so its points are X positions. The direction check keeps the two
// axes from being mixed within one list.
void TKvCut::AddPointX(std::int32_t aPosX, TKvCutLocation aCutLocation) {
  if (theDirection != cdHorizontal) ZrAssertionFailure("AddPointX needs a horizontal cut", cOstraCandidateUnit);
  AddPoint(aPosX, aCutLocation);
}

void TKvCut::AddPointY(std::int32_t aPosY, TKvCutLocation aCutLocation) {
  if (theDirection != cdVertical) ZrAssertionFailure("AddPointY needs a vertical cut", cOstraCandidateUnit);
  AddPoint(aPosY, aCutLocation);
}

// The range includes its start and excludes its end. With points at 100 and 200, the range 100 to
// 200 gives true and 101 to 200 gives false.
bool TKvCut::HasPointsBetween(std::int32_t aStartPosition, std::int32_t aEndPosition) const {
  const std::int32_t lIdx = FindPointIndex(aStartPosition);
  return lIdx < PointCount() && thePoints[static_cast<std::size_t>(lIdx)].Position < aEndPosition;
}

// Looks strictly to the right of aPosX and caps the answer at aMaxX. With points at 100 and 250, a
// start of 100 gives 250 for a maximum of 400, but 200 for a maximum of 200; a start of 250 finds
// no point and gives the maximum. The largest integer is handled apart, because adding 1 to it
// would overflow.
std::int32_t TKvCut::FindClosestPointAtRight(std::int32_t aPosX, std::int32_t aMaxX) const {
  if (theDirection != cdHorizontal)
    ZrAssertionFailure("FindClosestPointAtRight needs a horizontal cut", cOstraCandidateUnit);
  const std::int32_t lIdx =
      aPosX == std::numeric_limits<std::int32_t>::max() ? PointCount() : FindPointIndex(aPosX + 1);
  return lIdx < PointCount() ? std::min(thePoints[static_cast<std::size_t>(lIdx)].Position, aMaxX) : aMaxX;
}

// The same search along Y for vertical cuts, with the same strict start, cap and overflow guard.
std::int32_t TKvCut::FindClosestPointAtBottom(std::int32_t aPosY, std::int32_t aMaxY) const {
  if (theDirection != cdVertical)
    ZrAssertionFailure("FindClosestPointAtBottom needs a vertical cut", cOstraCandidateUnit);
  const std::int32_t lIdx =
      aPosY == std::numeric_limits<std::int32_t>::max() ? PointCount() : FindPointIndex(aPosY + 1);
  return lIdx < PointCount() ? std::min(thePoints[static_cast<std::size_t>(lIdx)].Position, aMaxY) : aMaxY;
}

// The returned reference points into the vector, so it must not be kept across AddPoint, which may
// move the elements.
const TKvCutPoint& TKvCut::Point(std::int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= PointCount()) ZrAssertionFailure("Cut point index out of range", cOstraCandidateUnit);
  return thePoints[static_cast<std::size_t>(aIndex)];
}

// --- TKvSegment ---

TKvSegment::TKvSegment(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aLength, std::int32_t aWidth)
    : thePosX(aPosX),
      thePosY(aPosY),
      theLength(aLength),
      theWidth(aWidth),
      theField(static_cast<std::int64_t>(aLength) * aWidth) {}

// --- Per-thread state ---

TKvCandidateThreadState& CandidateThreadState() { return tThreadState; }

// Stores the previous hook in aSaved and returns a copy of it, so that a nested user can put it
// back when done. aData is kept as a bare pointer and must live as long as the hook is set.
TKvCandidateThreadHook SetCandidateThreadHook(TKvCandidateThreadHook& aSaved, TKvCandidateAbortFunction aFunction,
                                              void* aData) {
  aSaved = tThreadState.Hook;
  tThreadState.Hook = TKvCandidateThreadHook{aFunction, aData};
  return aSaved;
}

// Releases the memory of the solver scratch and empties both caches of the calling thread, but
// leaves the hook in place.
void ClearCandidateThreadScratch() {
  tThreadState.SolverScratch.clear();
  tThreadState.SolverScratch.shrink_to_fit();
  // The entries hold a bare pointer to a configuration that may be gone by the next use, so the
  // pointer is cleared together with the key.
  for (auto& lEntry : tThreadState.OverlimitCache) {
    lEntry.Configuration = nullptr;
    lEntry.Key.clear();
    lEntry.Key.shrink_to_fit();
  }
  tThreadState.OverlimitCacheIndex = 0;
  for (auto& lEntry : tThreadState.ShiftSolveCache) lEntry = TKvShiftSolveCacheEntry{};
  tThreadState.ShiftSolveCacheIndex = 0;
}

// Names the type of the exception being handled, for objects not derived from the known exception
// class. It is meant for a catch block; with no current exception the type is null and a general
// text is returned.
std::string FormatNonExceptionObject() {
  const std::type_info* lType = abi::__cxa_current_exception_type();
  if (lType == nullptr) return "non-Exception object";
  int lStatus = 0;
  // The demangled name comes from malloc and has to be freed by the caller. If demangling fails,
  // the raw type name is used, and freeing a null pointer does nothing.
  char* lName = abi::__cxa_demangle(lType->name(), nullptr, nullptr, &lStatus);
  std::string lText = "non-Exception object " + std::string(lStatus == 0 && lName ? lName : lType->name());
  std::free(lName);
  return lText;
}

// --- TKvOstraCandidate: life cycle ---

void TKvOstraCandidate::Check(bool aCondition, std::string_view aMessage, TZrSourceLocation aWhere) {
  if (!aCondition) [[unlikely]]
    ZrAssertionFailure(aMessage, cOstraCandidateUnit, aWhere);
}

// Builds the empty starting layout, with one segment that covers the sheet inside its edging.
// aConfiguration is kept as a pointer and not owned, so it must outlive the candidate.
TKvOstraCandidate::TKvOstraCandidate(const TKvOstraPieces& aAvailablePieces, const TKvConfiguration* aConfiguration)
    : theConfiguration(aConfiguration) {
  Check(aConfiguration != nullptr, "Candidate needs a configuration");
  theMaxShiftedX = Cfg().SheetLength;
  theMaxShiftedY = Cfg().SheetWidth;
  InitAvailablePieces(aAvailablePieces);
  const TKvConfiguration& c = Cfg();
  std::int32_t lX = 0, lY = 0, lL = c.SheetLength, lW = c.SheetWidth;
  // Each edged side costs its strip and one kerf, a side without edging nothing. For a 3000 x 2000
  // sheet with kerf 4 and edging 10 on the left, right and top, the segment starts at 14, 14 and
  // measures 2972 x 1986.
  if (c.EdgingLeft > 0) {
    lX = c.Kerf + c.EdgingLeft;
    lL -= c.Kerf + c.EdgingLeft;
  }
  if (c.EdgingTop > 0) {
    lY = c.Kerf + c.EdgingTop;
    lW -= c.Kerf + c.EdgingTop;
  }
  if (c.EdgingRight > 0) lL -= c.Kerf + c.EdgingRight;
  if (c.EdgingBottom > 0) lW -= c.Kerf + c.EdgingBottom;
  // A remnant without area is refused in every case. The comparison with the cut width applies
  // only if that width is at least 1.
  if (lL <= 0 || lW <= 0 || (c.MinCutWidth >= 1 && (lL < c.MinCutWidth || lW < c.MinCutWidth)))
    throw EArgumentException(fmt::format("Usable sheet remnant {}x{} violates MinCutSize {}", lL, lW, c.MinCutWidth));
  theSegment = std::make_unique<TKvSegment>(lX, lY, lL, lW);
  AddEdgingCuts();
}

// Selling price plus priority boost minus storage cost. A price of 50 with priority 20 and storage
// cost 3 gives 50 + 10 - 3 = 57; with the boost ignored it is 47. Unlike AccumulatePieceCredit, it
// takes a grouped piece as a whole, by its own format.
double TKvOstraCandidate::PlainCredit(const TKvAlgorithmPiece* aPiece) const {
  const IFormat& lFormat = *aPiece->GetFormat();
  const double lPrice = lFormat.GetSellingPrice();
  const double lBoost = !Cfg().IgnorePriorityBoostInSearchCredit && lFormat.GetPriority() > 0
                            ? lPrice * lFormat.GetPriority() / 100.0
                            : 0.0;
  return lPrice + lBoost - lFormat.GetStorageCost();
}

// Fills the list of available pieces with indices into aPieces, sums their credits, collects their
// sizes and picks one piece per search group. The steps build on each other: credits are needed
// for the sort, and the sorted order decides which piece stands for its group.
void TKvOstraCandidate::InitAvailablePieces(const TKvOstraPieces& aPieces) {
  bool lGrouping = Cfg().SameStockGroupingEnabled;
  const std::int32_t lCount = aPieces.Count();
  theAvailableSizes.Init(2 * lCount);
  std::vector<double> lCredits(static_cast<std::size_t>(lCount));
  std::vector<std::pair<std::int32_t, std::int32_t>> lSizes;
  lSizes.reserve(2 * static_cast<std::size_t>(lCount));
  for (std::int32_t i = 0; i < lCount; ++i) {
    const TKvOstraPiece& lPiece = *aPieces[i];
    if (lGrouping) RegisterSameStockPiece(lPiece);
    theAvailablePieces.push_back(i);
    const double lCredit = PlainCredit(lPiece.GetPiece());
    lCredits[static_cast<std::size_t>(i)] = lCredit;
    theRemainingCredit += lCredit;
    if (lCredit > 0) theRemainingPositiveCredit += lCredit;
    // Each piece is entered in both orientations, with one side as key and the other as value. An
    // 800 x 500 piece adds 500 under key 800 and 800 under key 500. Equal keys are summed, so a
    // 500 x 500 piece adds 1000 under key 500.
    lSizes.emplace_back(lPiece.GetLength(), lPiece.GetWidth());
    lSizes.emplace_back(lPiece.GetWidth(), lPiece.GetLength());
  }
  theAvailableSizes.AddAll(lSizes);
  // Asked only after the loop has registered all pieces. If no group turns out active, the plain
  // credits summed above remain valid.
  if (lGrouping) lGrouping = HasActiveSameStockGrouping();
  if (lGrouping) {
    // The sums start again from zero because virtual pieces now count by their members. The
    // running totals take the priority boost in any case, while the credit used for sorting leaves
    // it out when the configuration says so.
    theRemainingCredit = 0;
    theRemainingPositiveCredit = 0;
    for (std::int32_t i = 0; i < lCount; ++i) {
      AccumulatePieceCredit(aPieces[i]->GetPiece(), theRemainingCredit, true, theRemainingPositiveCredit);
      double lCredit = 0, lPositive = 0;
      AccumulatePieceCredit(aPieces[i]->GetPiece(), lCredit, !Cfg().IgnorePriorityBoostInSearchCredit, lPositive);
      lCredits[static_cast<std::size_t>(i)] = lCredit;
    }
  }
  if (!Cfg().PreserveInputOrder) {
    // Ties keep the input order, so that runs repeat.
    std::stable_sort(theAvailablePieces.begin(), theAvailablePieces.end(), [&](std::int32_t a, std::int32_t b) {
      const double lA = lCredits[static_cast<std::size_t>(a)], lB = lCredits[static_cast<std::size_t>(b)];
      // Higher credit goes first, and equal credit is decided by the larger area: at the same
      // credit, 300 x 200 comes before 500 x 100.
      if (lA != lB) return lA > lB;
      const auto lAreaA = static_cast<std::int64_t>(aPieces[a]->GetLength()) * aPieces[a]->GetWidth();
      const auto lAreaB = static_cast<std::int64_t>(aPieces[b]->GetLength()) * aPieces[b]->GetWidth();
      return lAreaA > lAreaB;
    });
  }
  // The first piece of each search group in the sorted order represents it, and the two group
  // lists run in parallel. Pieces with group ids 3, 1, 3, 2 give the groups 3, 1, 2, represented
  // by the first, second and fourth piece.
  std::unordered_set<std::int32_t> lSeen;
  lSeen.reserve(theAvailablePieces.size());
  for (const std::int32_t lIndex : theAvailablePieces) {
    const std::int32_t lGroup = aPieces[lIndex]->SearchGroupId;
    if (!lSeen.insert(lGroup).second) continue;
    theAvailableGroups.push_back(lGroup);
    theAvailableGroupPieces.push_back(lIndex);
  }
}

// Enters one piece into the counters of its same-stock group. The state object is created with the
// first valid piece, so it stays null when no piece belongs to a group.
void TKvOstraCandidate::RegisterSameStockPiece(const TKvOstraPiece& aPiece) {
  const std::int32_t lGid = aPiece.GetSameStockGroupId(), a = aPiece.GetSameStockGroupIndex();
  const std::int32_t n = aPiece.GetSameStockGroupMemberCount(), p = aPiece.GetSameStockPhysicalMemberCount();
  // Pieces without usable group data are passed over. Requiring two members also keeps the pair
  // count below from being zero.
  if (lGid < 1 || a < 0 || n < 2 || p < 1) return;
  if (!theSameStockGrouping) theSameStockGrouping = std::make_unique<TKvSameStockGroupingState>();
  TKvSameStockGroupingState& s = *theSameStockGrouping;
  const auto lSize = static_cast<std::size_t>(a) + 1;
  if (s.Placed.size() < lSize) {
    // The group index addresses all arrays alike, so they are resized together. New entries are
    // zero, and the next step takes a zero in Remaining as a group not seen yet.
    for (auto* lArray : {&s.Placed, &s.Remaining, &s.OriginalMemberCount, &s.CurrentMemberCount}) lArray->resize(lSize);
    for (auto* lArray : {&s.PrizePerMemberPair, &s.MeanCredit, &s.PlacedCredit, &s.RemainingCredit})
      lArray->resize(lSize);
  }
  const auto i = static_cast<std::size_t>(a);
  if (s.Remaining[i] == 0) {
    s.OriginalMemberCount[i] = n;
    s.CurrentMemberCount[i] = aPiece.GetSameStockGroupCurrentMemberCount();
    // The weighted group value is spread over all pairs of members. Four members form 4 * 3 / 2 =
    // 6 pairs, so weight 0.5 and value 120 give a prize of 10 per pair.
    s.PrizePerMemberPair[i] =
        Cfg().SameStockGroupingWeight * aPiece.GetSameStockGroupValue() / (static_cast<double>(n) * (n - 1) / 2.0);
    s.MeanCredit[i] = aPiece.GetSameStockGroupCreditSum() > 0 ? aPiece.GetSameStockGroupCreditSum() / n : 0.0;
  }
  // Counts physical members, so a piece that combines three of them raises Remaining by 3. As the
  // count is at least 1, the values for the whole group above are set once, by its first piece.
  s.Remaining[i] += p;
  s.RemainingCredit[i] += CalcSameStockPieceCredit(aPiece.GetPiece());
}

// Adds to the totals without resetting them and descends into virtual pieces until it reaches real
// ones. Only gains enter the positive total: members worth 30 and -5 add 25 to aTotal and 30 to
// aPositiveTotal.
void TKvOstraCandidate::AccumulatePieceCredit(const TKvAlgorithmPiece* aPiece, double& aTotal, bool aApplyBoost,
                                              double& aPositiveTotal) {
  if (aPiece->GetIsVirtual()) {
    const TKvPieceGroup& lGroup = *aPiece->GetPieceGroup();
    for (std::int32_t i = 0; i < lGroup.Count(); ++i)
      AccumulatePieceCredit(lGroup[i]->GetPiece(), aTotal, aApplyBoost, aPositiveTotal);
    return;
  }
  const IFormat& lFormat = *aPiece->GetFormat();
  const double lPrice = lFormat.GetSellingPrice();
  const double d = lPrice + (aApplyBoost && lFormat.GetPriority() > 0 ? lPrice * lFormat.GetPriority() / 100.0 : 0.0) -
                   lFormat.GetStorageCost();
  aTotal += d;
  if (d > 0) aPositiveTotal += d;
}

// Makes the copy a child of aOther: the MlParent fields take aOther's present score, cost and
// counts, not its own parent values. Cut pointers are shared, while lists, grouping state and
// segments are copied. A new member needs an entry here as well as in SwapStateWith and, where it
// is part of the layout, in Clear.
TKvOstraCandidate::TKvOstraCandidate(const TKvOstraCandidate& aOther)
    : MlParentScore(aOther.GetScore()),
      MlParentCost(aOther.theCost),
      MlParentLayoutCost(aOther.GetLayoutCost()),
      MlParentWasteField(aOther.theWasteField),
      MlParentCount(aOther.Count()),
      MlParentRecyclableCount(static_cast<std::int32_t>(aOther.theRecyclableWaste.size())),
      MlLastActionKind(aOther.MlLastActionKind),
      MlLastPieceLength(aOther.MlLastPieceLength),
      MlLastPieceWidth(aOther.MlLastPieceWidth),
      MlLastRotated(aOther.MlLastRotated),
      MlLastCutDirection(aOther.MlLastCutDirection),
      MlLastAddExcessWaste(aOther.MlLastAddExcessWaste),
      theConfiguration(aOther.theConfiguration),
      theFirstLevel(aOther.theFirstLevel),
      theColumnFirstReuseSeed(aOther.theColumnFirstReuseSeed),
      theUltraTierStrictRoot(aOther.theUltraTierStrictRoot),
      theAvailablePieces(aOther.theAvailablePieces),
      theAvailableGroups(aOther.theAvailableGroups),
      theAvailableGroupPieces(aOther.theAvailableGroupPieces),
      theAvailableSizes(aOther.theAvailableSizes),
      thePieces(aOther.thePieces),
      theCuts(aOther.theCuts),
      theHorzCuts(aOther.theHorzCuts),
      theVertCuts(aOther.theVertCuts),
      theCutsShared(true),
      theRecyclableWaste(aOther.theRecyclableWaste),
      theWaste(aOther.theWaste),
      theTotalShiftCount(aOther.theTotalShiftCount),
      theHorzShiftCount(aOther.theHorzShiftCount),
      theVertShiftCount(aOther.theVertShiftCount),
      theMaxShiftedX(aOther.theMaxShiftedX),
      theMaxShiftedY(aOther.theMaxShiftedY),
      theUsedField(aOther.theUsedField),
      theUsedWeight(aOther.theUsedWeight),
      theWasteField(aOther.theWasteField),
      theWastedField(aOther.theWastedField),
      theRecyclableWasteField(aOther.theRecyclableWasteField),
      theCutsLength(aOther.theCutsLength),
      theCost(aOther.theCost),
      theIncome(aOther.theIncome),
      theCostBoost(aOther.theCostBoost),
      theIncomeBoost(aOther.theIncomeBoost),
      theRemainingCredit(aOther.theRemainingCredit),
      theRemainingPositiveCredit(aOther.theRemainingPositiveCredit),
      theSameStockGrouping(aOther.theSameStockGrouping
                               ? std::make_unique<TKvSameStockGroupingState>(*aOther.theSameStockGrouping)
                               : nullptr),
      theReuseCostOffset(aOther.theReuseCostOffset),
      theHasAllocatedReuseStrip(aOther.theHasAllocatedReuseStrip),
      theSplitPointCache(aOther.theSplitPointCache),
      theCutPathTopologyCache(aOther.theCutPathTopologyCache) {
  // Relaxed order is enough for the increment, because aOther holds its own references during the
  // copy and no cut can vanish meanwhile.
  for (TKvCut* lCut : theCuts) lCut->theRefCount.fetch_add(1, std::memory_order_relaxed);
  // The source must be marked too, or it would change cuts in place that the copy now sees.
  // Without cuts it keeps the flag it had.
  aOther.theCutsShared = !theCuts.empty() || aOther.theCutsShared;
  theSegments.reserve(aOther.theSegments.size());
  // The copied segments still point to the shared cuts, which is right until UnshareCuts redirects
  // them.
  for (const auto& lSegment : aOther.theSegments) theSegments.push_back(std::make_unique<TKvSegment>(*lSegment));
  if (aOther.theSegment) theSegment = std::make_unique<TKvSegment>(*aOther.theSegment);
}

TKvOstraCandidate::~TKvOstraCandidate() { ReleaseAllCuts(); }

void TKvOstraCandidate::ReleaseCut(TKvCut* aCut) {
  // The candidate that drops the last reference deletes the cut. Acquire-release order makes the
  // earlier writes of other threads visible to it before the deletion.
  if (aCut->theRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete aCut;
}

// A candidate holds one reference per entry of theCuts. The horizontal and vertical lists and the
// segments hold uncounted pointers to the same cuts, so they must not be followed afterwards.
void TKvOstraCandidate::ReleaseAllCuts() {
  for (TKvCut* lCut : theCuts) ReleaseCut(lCut);
  theCuts.clear();
  theHorzCuts.clear();
  theVertCuts.clear();
  theCutsShared = false;
}

// Exchanges everything except theConfiguration. Reference counts need no change, as each list of
// cuts moves as a whole to its new holder.
void TKvOstraCandidate::SwapStateWith(TKvOstraCandidate& aOther) {
  using std::swap;
  swap(theFirstLevel, aOther.theFirstLevel);
  swap(theColumnFirstReuseSeed, aOther.theColumnFirstReuseSeed);
  swap(theUltraTierStrictRoot, aOther.theUltraTierStrictRoot);
  swap(theTotalShiftCount, aOther.theTotalShiftCount);
  swap(theHorzShiftCount, aOther.theHorzShiftCount);
  swap(theVertShiftCount, aOther.theVertShiftCount);
  swap(theMaxShiftedX, aOther.theMaxShiftedX);
  swap(theMaxShiftedY, aOther.theMaxShiftedY);
  swap(theAvailablePieces, aOther.theAvailablePieces);
  swap(theAvailableGroups, aOther.theAvailableGroups);
  swap(theAvailableGroupPieces, aOther.theAvailableGroupPieces);
  swap(theAvailableSizes, aOther.theAvailableSizes);
  swap(thePieces, aOther.thePieces);
  swap(theCuts, aOther.theCuts);
  swap(theHorzCuts, aOther.theHorzCuts);
  swap(theVertCuts, aOther.theVertCuts);
  swap(theCutsShared, aOther.theCutsShared);
  swap(theRecyclableWaste, aOther.theRecyclableWaste);
  swap(theWaste, aOther.theWaste);
  swap(theSegments, aOther.theSegments);
  swap(theSegment, aOther.theSegment);
  swap(theSplitPointCache, aOther.theSplitPointCache);
  swap(theCutPathTopologyCache, aOther.theCutPathTopologyCache);
  swap(theUsedField, aOther.theUsedField);
  swap(theUsedWeight, aOther.theUsedWeight);
  swap(theWasteField, aOther.theWasteField);
  swap(theWastedField, aOther.theWastedField);
  swap(theRecyclableWasteField, aOther.theRecyclableWasteField);
  swap(theCutsLength, aOther.theCutsLength);
  swap(theCost, aOther.theCost);
  swap(theIncome, aOther.theIncome);
  swap(theCostBoost, aOther.theCostBoost);
  swap(theIncomeBoost, aOther.theIncomeBoost);
  swap(theRemainingCredit, aOther.theRemainingCredit);
  swap(theRemainingPositiveCredit, aOther.theRemainingPositiveCredit);
  swap(theSameStockGrouping, aOther.theSameStockGrouping);
  swap(theReuseCostOffset, aOther.theReuseCostOffset);
  swap(theHasAllocatedReuseStrip, aOther.theHasAllocatedReuseStrip);
  swap(MlParentScore, aOther.MlParentScore);
  swap(MlParentCost, aOther.MlParentCost);
  swap(MlParentLayoutCost, aOther.MlParentLayoutCost);
  swap(MlParentWasteField, aOther.MlParentWasteField);
  swap(MlParentCount, aOther.MlParentCount);
  swap(MlParentRecyclableCount, aOther.MlParentRecyclableCount);
  swap(MlLastActionKind, aOther.MlLastActionKind);
  swap(MlLastPieceLength, aOther.MlLastPieceLength);
  swap(MlLastPieceWidth, aOther.MlLastPieceWidth);
  swap(MlLastRotated, aOther.MlLastRotated);
  swap(MlLastCutDirection, aOther.MlLastCutDirection);
  swap(MlLastAddExcessWaste, aOther.MlLastAddExcessWaste);
}

// Takes over the state by swapping, without copying. aCopy is left with the former state, which is
// released when aCopy is cleared or destroyed.
void TKvOstraCandidate::AdoptState(TKvOstraCandidate& aCopy) { SwapStateWith(aCopy); }

// Leaves an empty layout without a segment, while the configuration pointer stays. The shift
// bounds return to the sheet size and not to zero, as in the constructor.
void TKvOstraCandidate::Clear() {
  ClearSplitPointCache();
  theAvailablePieces.clear();
  theAvailableGroups.clear();
  theAvailableGroupPieces.clear();
  theAvailableSizes.Clear();
  thePieces.clear();
  ReleaseAllCuts();
  theRecyclableWaste.clear();
  theWaste.clear();
  theSegments.clear();
  theSegment.reset();
  theTotalShiftCount = theHorzShiftCount = theVertShiftCount = 0;
  theMaxShiftedX = Cfg().SheetLength;
  theMaxShiftedY = Cfg().SheetWidth;
  theUsedField = theUsedWeight = theWasteField = theWastedField = theRecyclableWasteField = theCutsLength = 0;
  theCost = theIncome = theCostBoost = theIncomeBoost = theRemainingCredit = theRemainingPositiveCredit = 0.0;
  theSameStockGrouping.reset();
  theReuseCostOffset = 0.0;
  theHasAllocatedReuseStrip = theColumnFirstReuseSeed = theUltraTierStrictRoot = false;
}

// Exchanges the pointer only. Segment, sizes, credits and caches computed from the former
// configuration are not recomputed.
void TKvOstraCandidate::SetConfiguration(const TKvConfiguration* aConfiguration) {
  Check(aConfiguration != nullptr, "Candidate needs a configuration");
  theConfiguration = aConfiguration;
}

// Both caches describe the current layout and are emptied together.
void TKvOstraCandidate::ClearSplitPointCache() {
  theSplitPointCache = TSplitPointCache{};
  theCutPathTopologyCache = TCutPathTopologyCache{};
}

// Gives this candidate cuts of its own and must run before any cut is changed, since other
// candidates may see the same objects. Pointers to cuts taken before the call may be stale after
// it; the index is what carries over.
void TKvOstraCandidate::UnshareCuts() {
  if (!theCutsShared) return;
  theCutsShared = false;
  // Cuts that no other candidate holds any more need no copy.
  if (std::all_of(theCuts.begin(), theCuts.end(), [](const TKvCut* aCut) { return aCut->GetRefCount() == 1; })) {
    RenumberCuts();
    return;
  }
  // The old list is kept because theCuts is overwritten while old pointers still have to be looked
  // up.
  const std::vector<TKvCut*> lOld = theCuts;
  // Translates an old pointer into its copy by the index stored in the cut. Null stays null, for a
  // segment side without a cut. The check stops an index that does not lead back to the same cut,
  // which would link a segment to the wrong one.
  const auto lCopyOf = [&](TKvCut* aCut) -> TKvCut* {
    if (aCut == nullptr) return nullptr;
    const std::int32_t lIdx = aCut->theIndex;
    Check(lIdx >= 0 && lIdx < static_cast<std::int32_t>(lOld.size()) && lOld[static_cast<std::size_t>(lIdx)] == aCut,
          "Cut index out of step with the cut list");
    return theCuts[static_cast<std::size_t>(lIdx)];
  };
  for (std::size_t i = 0; i < lOld.size(); ++i) {
    auto* lCopy = new TKvCut(*lOld[i]);
    lCopy->theIndex = static_cast<std::int32_t>(i);
    theCuts[i] = lCopy;
  }
  for (auto& lCut : theHorzCuts) lCut = lCopyOf(lCut);
  for (auto& lCut : theVertCuts) lCut = lCopyOf(lCut);
  const auto lRepoint = [&](TKvSegment& aSegment) {
    aSegment.theLeftCut = lCopyOf(aSegment.theLeftCut);
    aSegment.theTopCut = lCopyOf(aSegment.theTopCut);
    aSegment.theRightCut = lCopyOf(aSegment.theRightCut);
    aSegment.theBottomCut = lCopyOf(aSegment.theBottomCut);
  };
  for (auto& lSegment : theSegments) lRepoint(*lSegment);
  if (theSegment) lRepoint(*theSegment);
  // Released last, because lCopyOf reads the index from the old cuts, and this may be the moment
  // they are deleted.
  for (TKvCut* lCut : lOld) ReleaseCut(lCut);
}

void TKvOstraCandidate::SetCutNeedShift(TKvCut* aCut, bool aValue) {
  if (aCut == nullptr) return;
  // Setting a shared cut to the value it already has would copy all cuts for nothing.
  if (theCutsShared && aCut->theNeedShift == aValue) return;
  // The index is read before UnshareCuts, after which aCut may be deleted or belong to other
  // candidates only. The change then goes to the cut now found at that index.
  const std::int32_t lIdx = aCut->theIndex;
  UnshareCuts();
  Check(lIdx >= 0 && lIdx < static_cast<std::int32_t>(theCuts.size()), "Cut index outside the cut list");
  CutAt(lIdx)->theNeedShift = aValue;
}

// Restores the rule that theIndex is the position in theCuts, on which UnshareCuts and
// SetCutNeedShift depend. It writes into the cuts, so they must not be shared at that time.
void TKvOstraCandidate::RenumberCuts() {
  for (std::size_t i = 0; i < theCuts.size(); ++i) theCuts[i]->theIndex = static_cast<std::int32_t>(i);
}
