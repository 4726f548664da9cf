#include "uKvOstraCandidate.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <limits>
#include <mutex>
#include <numeric>
#include <typeinfo>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "uIFormat.h"
#include "uKvAlgorithmPieces.h"
#include "uKvPieceGroup.h"
#include "uKvTools.h"
#include "uZrExceptions.h"

namespace {

constexpr double cMetre = 100.0 * 1000.0;             // lengths per metre
constexpr double cSquareMetre = 10000.0 * 1000000.0;  // areas per square metre
constexpr double cMaxDouble = std::numeric_limits<double>::max();

bool Overlaps(std::int64_t aL1, std::int64_t aT1, std::int64_t aR1, std::int64_t aB1, std::int64_t aL2,
              std::int64_t aT2, std::int64_t aR2, std::int64_t aB2) {
  return std::max(aL1, aL2) < std::min(aR1, aR2) && std::max(aT1, aT2) < std::min(aB1, aB2);
}

thread_local TKvCandidateThreadState tThreadState;

}  // namespace

std::int32_t AppendWaste(std::vector<TKvWaste>& aList, const TKvWaste& aWaste) {
  aList.push_back(aWaste);
  return static_cast<std::int32_t>(aList.size()) - 1;
}

void DeleteWasteAt(std::vector<TKvWaste>& aList, std::int32_t aIndex) {
  if (aIndex < 0 || aIndex >= static_cast<std::int32_t>(aList.size())) return;
  aList.erase(aList.begin() + aIndex);
}

// --- TSortedIntMap ---

void TSortedIntMap::Init(std::int32_t aCapacity) {
  const auto lCapacity = static_cast<std::size_t>(std::max(aCapacity, 0));
  FKeys.assign(lCapacity, 0);
  FValues.assign(lCapacity, 0);
  FCount = 0;
}

bool TSortedIntMap::FindKey(std::int32_t aKey, std::int32_t& aIdx) const {
  const auto lEnd = FKeys.begin() + FCount;
  const auto lAt = std::lower_bound(FKeys.begin(), lEnd, aKey);
  aIdx = static_cast<std::int32_t>(lAt - FKeys.begin());
  return lAt != lEnd && *lAt == aKey;
}

void TSortedIntMap::Add(std::int32_t aKey, std::int32_t aValue) {
  std::int32_t lIdx = 0;
  if (FindKey(aKey, lIdx)) {
    FValues[static_cast<std::size_t>(lIdx)] += aValue;
    return;
  }
  if (FCount >= static_cast<std::int32_t>(FKeys.size())) {
    const auto lCapacity = static_cast<std::size_t>(std::max(CalcGrowCapacity(FCount + 1, 4), FCount + 1));
    FKeys.resize(lCapacity);
    FValues.resize(lCapacity);
  }
  std::copy_backward(FKeys.begin() + lIdx, FKeys.begin() + FCount, FKeys.begin() + FCount + 1);
  std::copy_backward(FValues.begin() + lIdx, FValues.begin() + FCount, FValues.begin() + FCount + 1);
  FKeys[static_cast<std::size_t>(lIdx)] = aKey;
  FValues[static_cast<std::size_t>(lIdx)] = aValue;
  ++FCount;
}

void TSortedIntMap::AddAll(std::vector<std::pair<std::int32_t, std::int32_t>>& aEntries) {
  for (std::int32_t i = 0; i < FCount; ++i)
    aEntries.emplace_back(FKeys[static_cast<std::size_t>(i)], FValues[static_cast<std::size_t>(i)]);
  std::sort(aEntries.begin(), aEntries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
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

bool TSortedIntMap::TryGetValue(std::int32_t aKey, std::int32_t& aValue) const {
  std::int32_t lIdx = 0;
  if (!FindKey(aKey, lIdx)) return false;
  aValue = FValues[static_cast<std::size_t>(lIdx)];
  return true;
}

std::int32_t TSortedIntMap::GetMinSize() const {
  if (FCount == 0) throw EListError("No more data!");
  return FKeys[0];
}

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

std::int32_t TKvCut::FindPointIndex(std::int32_t aValue) const {
  const auto lAt = std::lower_bound(thePoints.begin(), thePoints.end(), aValue,
                                    [](const TKvCutPoint& aPoint, std::int32_t aV) { return aPoint.Position < aV; });
  return static_cast<std::int32_t>(lAt - thePoints.begin());
}

void TKvCut::AddPoint(std::int32_t aPosition, TKvCutLocation aCutLocation) {
  const std::int32_t lIdx = FindPointIndex(aPosition);
  auto lAt = thePoints.begin() + lIdx;
  if (lAt != thePoints.end() && lAt->Position == aPosition) {
    if (lAt->CutLocation != aCutLocation) lAt->CutLocation = clBoth;
    return;
  }
  thePoints.insert(lAt, TKvCutPoint{aPosition, aCutLocation});
}

void TKvCut::AddPointX(std::int32_t aPosX, TKvCutLocation aCutLocation) {
  if (theDirection != cdHorizontal) ZrAssertionFailure("AddPointX needs a horizontal cut", cOstraCandidateUnit);
  AddPoint(aPosX, aCutLocation);
}

void TKvCut::AddPointY(std::int32_t aPosY, TKvCutLocation aCutLocation) {
  if (theDirection != cdVertical) ZrAssertionFailure("AddPointY needs a vertical cut", cOstraCandidateUnit);
  AddPoint(aPosY, aCutLocation);
}

bool TKvCut::HasPointsBetween(std::int32_t aStartPosition, std::int32_t aEndPosition) const {
  const std::int32_t lIdx = FindPointIndex(aStartPosition);
  return lIdx < PointCount() && thePoints[static_cast<std::size_t>(lIdx)].Position < aEndPosition;
}

std::int32_t TKvCut::FindClosestPointAtRight(std::int32_t aPosX, std::int32_t aMaxX) const {
  if (theDirection != cdHorizontal)
    ZrAssertionFailure("FindClosestPointAtRight needs a horizontal cut", cOstraCandidateUnit);
  const std::int32_t lIdx =
      aPosX == std::numeric_limits<std::int32_t>::max() ? PointCount() : FindPointIndex(aPosX + 1);
  return lIdx < PointCount() ? std::min(thePoints[static_cast<std::size_t>(lIdx)].Position, aMaxX) : aMaxX;
}

std::int32_t TKvCut::FindClosestPointAtBottom(std::int32_t aPosY, std::int32_t aMaxY) const {
  if (theDirection != cdVertical)
    ZrAssertionFailure("FindClosestPointAtBottom needs a vertical cut", cOstraCandidateUnit);
  const std::int32_t lIdx =
      aPosY == std::numeric_limits<std::int32_t>::max() ? PointCount() : FindPointIndex(aPosY + 1);
  return lIdx < PointCount() ? std::min(thePoints[static_cast<std::size_t>(lIdx)].Position, aMaxY) : aMaxY;
}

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

TKvCandidateThreadHook SetCandidateThreadHook(TKvCandidateThreadHook& aSaved, TKvCandidateAbortFunction aFunction,
                                              void* aData) {
  aSaved = tThreadState.Hook;
  tThreadState.Hook = TKvCandidateThreadHook{aFunction, aData};
  return aSaved;
}

void ClearCandidateThreadScratch() {
  tThreadState.SolverScratch.clear();
  tThreadState.SolverScratch.shrink_to_fit();
  for (auto& lEntry : tThreadState.OverlimitCache) {
    lEntry.Configuration = nullptr;
    lEntry.Key.clear();
    lEntry.Key.shrink_to_fit();
  }
  tThreadState.OverlimitCacheIndex = 0;
  for (auto& lEntry : tThreadState.ShiftSolveCache) lEntry = TKvShiftSolveCacheEntry{};
  tThreadState.ShiftSolveCacheIndex = 0;
}

std::string FormatNonExceptionObject() {
  const std::type_info* lType = abi::__cxa_current_exception_type();
  if (lType == nullptr) return "non-Exception object";
  int lStatus = 0;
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

TKvOstraCandidate::TKvOstraCandidate(const TKvOstraPieces& aAvailablePieces, const TKvConfiguration* aConfiguration)
    : theConfiguration(aConfiguration) {
  Check(aConfiguration != nullptr, "Candidate needs a configuration");
  theMaxShiftedX = Cfg().SheetLength;
  theMaxShiftedY = Cfg().SheetWidth;
  InitAvailablePieces(aAvailablePieces);
  const TKvConfiguration& c = Cfg();
  std::int32_t lX = 0, lY = 0, lL = c.SheetLength, lW = c.SheetWidth;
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
  if (lL <= 0 || lW <= 0 || (c.MinCutWidth >= 1 && (lL < c.MinCutWidth || lW < c.MinCutWidth)))
    throw EArgumentException(fmt::format("Usable sheet remnant {}x{} violates MinCutSize {}", lL, lW, c.MinCutWidth));
  theSegment = std::make_unique<TKvSegment>(lX, lY, lL, lW);
  AddEdgingCuts();
}

double TKvOstraCandidate::PlainCredit(const TKvAlgorithmPiece* aPiece) const {
  const IFormat& lFormat = *aPiece->GetFormat();
  const double lPrice = lFormat.GetSellingPrice();
  const double lBoost = !Cfg().IgnorePriorityBoostInSearchCredit && lFormat.GetPriority() > 0
                            ? lPrice * lFormat.GetPriority() / 100.0
                            : 0.0;
  return lPrice + lBoost - lFormat.GetStorageCost();
}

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
    lSizes.emplace_back(lPiece.GetLength(), lPiece.GetWidth());
    lSizes.emplace_back(lPiece.GetWidth(), lPiece.GetLength());
  }
  theAvailableSizes.AddAll(lSizes);
  if (lGrouping) lGrouping = HasActiveSameStockGrouping();
  if (lGrouping) {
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
      if (lA != lB) return lA > lB;
      const auto lAreaA = static_cast<std::int64_t>(aPieces[a]->GetLength()) * aPieces[a]->GetWidth();
      const auto lAreaB = static_cast<std::int64_t>(aPieces[b]->GetLength()) * aPieces[b]->GetWidth();
      return lAreaA > lAreaB;
    });
  }
  std::unordered_set<std::int32_t> lSeen;
  lSeen.reserve(theAvailablePieces.size());
  for (const std::int32_t lIndex : theAvailablePieces) {
    const std::int32_t lGroup = aPieces[lIndex]->SearchGroupId;
    if (!lSeen.insert(lGroup).second) continue;
    theAvailableGroups.push_back(lGroup);
    theAvailableGroupPieces.push_back(lIndex);
  }
}

void TKvOstraCandidate::RegisterSameStockPiece(const TKvOstraPiece& aPiece) {
  const std::int32_t lGid = aPiece.GetSameStockGroupId(), a = aPiece.GetSameStockGroupIndex();
  const std::int32_t n = aPiece.GetSameStockGroupMemberCount(), p = aPiece.GetSameStockPhysicalMemberCount();
  if (lGid < 1 || a < 0 || n < 2 || p < 1) return;
  if (!theSameStockGrouping) theSameStockGrouping = std::make_unique<TKvSameStockGroupingState>();
  TKvSameStockGroupingState& s = *theSameStockGrouping;
  const auto lSize = static_cast<std::size_t>(a) + 1;
  if (s.Placed.size() < lSize) {
    for (auto* lArray : {&s.Placed, &s.Remaining, &s.OriginalMemberCount, &s.CurrentMemberCount}) lArray->resize(lSize);
    for (auto* lArray : {&s.PrizePerMemberPair, &s.MeanCredit, &s.PlacedCredit, &s.RemainingCredit})
      lArray->resize(lSize);
  }
  const auto i = static_cast<std::size_t>(a);
  if (s.Remaining[i] == 0) {
    s.OriginalMemberCount[i] = n;
    s.CurrentMemberCount[i] = aPiece.GetSameStockGroupCurrentMemberCount();
    s.PrizePerMemberPair[i] =
        Cfg().SameStockGroupingWeight * aPiece.GetSameStockGroupValue() / (static_cast<double>(n) * (n - 1) / 2.0);
    s.MeanCredit[i] = aPiece.GetSameStockGroupCreditSum() > 0 ? aPiece.GetSameStockGroupCreditSum() / n : 0.0;
  }
  s.Remaining[i] += p;
  s.RemainingCredit[i] += CalcSameStockPieceCredit(aPiece.GetPiece());
}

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
  for (TKvCut* lCut : theCuts) lCut->theRefCount.fetch_add(1, std::memory_order_relaxed);
  aOther.theCutsShared = !theCuts.empty() || aOther.theCutsShared;
  theSegments.reserve(aOther.theSegments.size());
  for (const auto& lSegment : aOther.theSegments) theSegments.push_back(std::make_unique<TKvSegment>(*lSegment));
  if (aOther.theSegment) theSegment = std::make_unique<TKvSegment>(*aOther.theSegment);
}

TKvOstraCandidate::~TKvOstraCandidate() { ReleaseAllCuts(); }

void TKvOstraCandidate::ReleaseCut(TKvCut* aCut) {
  if (aCut->theRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete aCut;
}

void TKvOstraCandidate::ReleaseAllCuts() {
  for (TKvCut* lCut : theCuts) ReleaseCut(lCut);
  theCuts.clear();
  theHorzCuts.clear();
  theVertCuts.clear();
  theCutsShared = false;
}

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

void TKvOstraCandidate::AdoptState(TKvOstraCandidate& aCopy) { SwapStateWith(aCopy); }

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

void TKvOstraCandidate::SetConfiguration(const TKvConfiguration* aConfiguration) {
  Check(aConfiguration != nullptr, "Candidate needs a configuration");
  theConfiguration = aConfiguration;
}

void TKvOstraCandidate::ClearSplitPointCache() {
  theSplitPointCache = TSplitPointCache{};
  theCutPathTopologyCache = TCutPathTopologyCache{};
}

void TKvOstraCandidate::UnshareCuts() {
  if (!theCutsShared) return;
  theCutsShared = false;
  // Cuts that no other candidate holds any more need no copy.
  if (std::all_of(theCuts.begin(), theCuts.end(), [](const TKvCut* aCut) { return aCut->GetRefCount() == 1; })) {
    RenumberCuts();
    return;
  }
  const std::vector<TKvCut*> lOld = theCuts;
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
  for (TKvCut* lCut : lOld) ReleaseCut(lCut);
}

void TKvOstraCandidate::SetCutNeedShift(TKvCut* aCut, bool aValue) {
  if (aCut == nullptr) return;
  if (theCutsShared && aCut->theNeedShift == aValue) return;
  const std::int32_t lIdx = aCut->theIndex;
  UnshareCuts();
  Check(lIdx >= 0 && lIdx < static_cast<std::int32_t>(theCuts.size()), "Cut index outside the cut list");
  CutAt(lIdx)->theNeedShift = aValue;
}

void TKvOstraCandidate::RenumberCuts() {
  for (std::size_t i = 0; i < theCuts.size(); ++i) theCuts[i]->theIndex = static_cast<std::int32_t>(i);
}

// --- Cuts, waste and free rectangles ---

TKvCut* TKvOstraCandidate::AddCut(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aLength,
                                  TCutDirection aDirection) {
  if (aDirection != cdHorizontal && aDirection != cdVertical) throw Exception("Unexpected cut direction!");
  UnshareCuts();
  auto* lCut = new TKvCut(aPosX, aPosY, aDirection, aLength);
  if (theSegment) {
    lCut->thePhysPosX = aPosX + theSegment->theShiftDeltaX;
    lCut->thePhysPosY = aPosY + theSegment->theShiftDeltaY;
  }
  RecordCutPoints(*lCut);
  lCut->theIndex = static_cast<std::int32_t>(theCuts.size());
  theCuts.push_back(lCut);
  (aDirection == cdHorizontal ? theHorzCuts : theVertCuts).push_back(lCut);
  const TKvConfiguration& c = Cfg();
  theCutsLength += aLength;
  const std::int64_t lKerfArea = static_cast<std::int64_t>(aLength) * c.Kerf;
  theWastedField += lKerfArea;
  const double a = static_cast<double>(lKerfArea) / cSquareMetre;
  theCost += aLength / cMetre * c.CutCostPerMeter + a * c.PricePerSqM + a * c.WeightOfSqM * c.UtilizationCostPerKg;
  return lCut;
}

void TKvOstraCandidate::RecordCutPoints(TKvCut& aCut) {
  const std::int32_t k = Cfg().Kerf;
  if (aCut.theDirection == cdVertical) {
    const std::int32_t x = aCut.thePosX, y0 = aCut.thePosY, y1 = y0 + aCut.theLength;
    for (TKvCut* h : theHorzCuts) {
      if (x >= h->thePosX && x < h->thePosX + h->theLength) {
        if (h->thePosY == y0 - k) h->AddPointX(x, clBottom);
        if (y1 == h->thePosY) h->AddPointX(x, clTop);
      }
      if (h->thePosY >= y0 && h->thePosY < y1) {
        if (x == h->thePosX - k) aCut.AddPointY(h->thePosY, clRight);
        if (x == h->thePosX + h->theLength) aCut.AddPointY(h->thePosY, clLeft);
      }
    }
    return;
  }
  const std::int32_t y = aCut.thePosY, x0 = aCut.thePosX, x1 = x0 + aCut.theLength;
  for (TKvCut* v : theVertCuts) {
    if (y >= v->thePosY && y < v->thePosY + v->theLength) {
      if (v->thePosX == x0 - k) v->AddPointY(y, clRight);
      if (v->thePosX == x1) v->AddPointY(y, clLeft);
    }
    if (v->thePosX >= x0 && v->thePosX < x1) {
      if (v->thePosY - k == y) aCut.AddPointX(v->thePosX, clBottom);
      if (v->thePosY + v->theLength == y) aCut.AddPointX(v->thePosX, clTop);
    }
  }
}

bool TKvOstraCandidate::SatisfiesMinCutWidth(std::int32_t aLength, std::int32_t aWidth) const {
  if (aLength < 1 || aWidth < 1) return false;
  const std::int32_t m = Cfg().MinCutWidth;
  return m < 1 || (aLength >= m && aWidth >= m);
}

std::int32_t TKvOstraCandidate::RecordWaste(std::int32_t aPosX, std::int32_t aPosY, bool aForcePlain,
                                            std::int32_t aWidth, std::int32_t aLength) {
  if (!SatisfiesMinCutWidth(aLength, aWidth)) return -1;
  const TKvConfiguration& c = Cfg();
  TKvWaste lWaste{aPosX, aPosY, aLength, aWidth, aPosX, aPosY};
  if (theSegment) {
    lWaste.PhysPosX += theSegment->theShiftDeltaX;
    lWaste.PhysPosY += theSegment->theShiftDeltaY;
  }
  const std::int64_t A = static_cast<std::int64_t>(aLength) * aWidth;
  const double a = static_cast<double>(A) / cSquareMetre;
  if (aForcePlain || !IsReusableWasteRect(aPosX, aPosY, aWidth, aLength)) {
    theWasteField += A;
    theWastedField += A;
    theCost += a * c.PricePerSqM + a * c.WeightOfSqM * c.UtilizationCostPerKg;
    return AppendWaste(theWaste, lWaste);
  }
  std::int64_t lClusterArea = 0;
  const std::int32_t lClusters = CountDefectClusters(TRect{aPosX, aPosY, aLength, aWidth}, lClusterArea);
  double lValue = 0, lCost = 0;
  CalcReusableWasteValue(lClusters, static_cast<double>(lClusterArea) / cSquareMetre, a, lValue, lCost);
  theIncome += lValue;
  theCost += lCost + c.ReuseCost;
  theReuseCostOffset += lCost + c.ReuseCost;
  theRecyclableWasteField += A;
  return AppendWaste(theRecyclableWaste, lWaste);
}

std::int32_t TKvOstraCandidate::CountDefectClusters(const TRect& aRect, std::int64_t& aArea) const {
  aArea = 0;
  const TKvConfiguration& c = Cfg();
  if (!c.HasDefects) return 0;
  const std::int64_t d = std::max(c.DefectClusterThreshold < 1 ? c.MinRecycleShorterDim : c.DefectClusterThreshold, 0);
  std::vector<TKvDefect> lClips;
  for (const TKvDefect& lDefect : c.Defects) {
    const TKvDefect lClip{std::max(lDefect.MinX, aRect.X), std::max(lDefect.MinY, aRect.Y),
                          std::min(lDefect.MaxX, aRect.X + aRect.L), std::min(lDefect.MaxY, aRect.Y + aRect.W)};
    if (lClip.MinX < lClip.MaxX && lClip.MinY < lClip.MaxY) lClips.push_back(lClip);
  }
  std::vector<std::size_t> lParent(lClips.size());
  std::iota(lParent.begin(), lParent.end(), std::size_t{0});
  const auto lFind = [&](std::size_t i) {
    while (lParent[i] != i) i = lParent[i] = lParent[lParent[i]];
    return i;
  };
  for (std::size_t i = 0; i < lClips.size(); ++i)
    for (std::size_t j = i + 1; j < lClips.size(); ++j) {
      const TKvDefect &a = lClips[i], &b = lClips[j];
      const std::int64_t gx = std::max<std::int64_t>({0, std::int64_t{b.MinX} - a.MaxX, std::int64_t{a.MinX} - b.MaxX});
      const std::int64_t gy = std::max<std::int64_t>({0, std::int64_t{b.MinY} - a.MaxY, std::int64_t{a.MinY} - b.MaxY});
      if (gx * gx + gy * gy <= d * d) lParent[lFind(i)] = lFind(j);
    }
  std::vector<TKvDefect> lBoxes;
  std::vector<std::size_t> lRoots;
  for (std::size_t i = 0; i < lClips.size(); ++i) {
    const std::size_t lRoot = lFind(i);
    const auto lAt = std::find(lRoots.begin(), lRoots.end(), lRoot);
    if (lAt == lRoots.end()) {
      lRoots.push_back(lRoot);
      lBoxes.push_back(lClips[i]);
      continue;
    }
    TKvDefect& lBox = lBoxes[static_cast<std::size_t>(lAt - lRoots.begin())];
    lBox = {std::min(lBox.MinX, lClips[i].MinX), std::min(lBox.MinY, lClips[i].MinY),
            std::max(lBox.MaxX, lClips[i].MaxX), std::max(lBox.MaxY, lClips[i].MaxY)};
  }
  for (const TKvDefect& lBox : lBoxes)
    aArea += static_cast<std::int64_t>(lBox.MaxX - lBox.MinX) * (lBox.MaxY - lBox.MinY);
  return static_cast<std::int32_t>(lBoxes.size());
}

bool TKvOstraCandidate::IsRectFree(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aWidth,
                                   std::int32_t aLength) const {
  const TKvConfiguration& c = Cfg();
  if (!SatisfiesMinCutWidth(aLength, aWidth)) return false;
  const std::int64_t l = aPosX, t = aPosY, r = l + aLength, b = t + aWidth;
  if (l < 0 || t < 0 || r > c.SheetLength || b > c.SheetWidth) return false;
  for (const TKvCut* lCut : theCuts) {
    const std::int64_t x = lCut->thePosX, y = lCut->thePosY;
    const bool h = lCut->theDirection == cdHorizontal;
    if (Overlaps(l, t, r, b, x, y, x + (h ? lCut->theLength : c.Kerf), y + (h ? c.Kerf : lCut->theLength)))
      return false;
  }
  for (const auto* lList : {&theWaste, &theRecyclableWaste})
    for (const TKvWaste& w : *lList)
      if (Overlaps(l, t, r, b, w.PosX, w.PosY, std::int64_t{w.PosX} + w.Length, std::int64_t{w.PosY} + w.Width))
        return false;
  for (const TKvOstraCandidatePiece& p : thePieces)
    if (Overlaps(l, t, r, b, p.GetPosX(), p.GetPosY(), std::int64_t{p.GetPosX()} + p.GetLength(),
                 std::int64_t{p.GetPosY()} + p.GetWidth()))
      return false;
  return true;
}

bool TKvOstraCandidate::IntersectsDefect(std::int32_t aX, std::int32_t aY, std::int32_t aLength,
                                         std::int32_t aWidth) const {
  for (const TKvDefect& d : Cfg().Defects)
    if (aX < d.MaxX && d.MinX < std::int64_t{aX} + aLength && aY < d.MaxY && d.MinY < std::int64_t{aY} + aWidth)
      return true;
  return false;
}

bool TKvOstraCandidate::IsReusableWasteRect(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aWidth,
                                            std::int32_t aLength) const {
  const TKvConfiguration& c = Cfg();
  if (!c.ReuseWaste) return false;
  const std::int32_t lLonger = std::max(aWidth, aLength), lShorter = std::min(aWidth, aLength);
  if (lLonger < c.MinRecycleLongerDim || lShorter < c.MinRecycleShorterDim) return false;
  if (c.MaxRecycleLongerDim > 0 && lLonger > c.MaxRecycleLongerDim) return false;
  if (c.MaxRecycleShorterDim > 0 && lShorter > c.MaxRecycleShorterDim) return false;
  return c.AllowDefectsInReusables || !IntersectsDefect(aPosX, aPosY, aLength, aWidth);
}

TKvCut* TKvOstraCandidate::FindHorzCutAt(std::int32_t aX, std::int32_t aY) const {
  for (TKvCut* h : theHorzCuts)
    if (h->thePosY == aY && h->thePosX <= aX && aX < std::int64_t{h->thePosX} + h->theLength) return h;
  return nullptr;
}

TKvCut* TKvOstraCandidate::FindVertCutAt(std::int32_t aX, std::int32_t aY) const {
  for (TKvCut* v : theVertCuts)
    if (v->thePosX == aX && v->thePosY <= aY && aY < std::int64_t{v->thePosY} + v->theLength) return v;
  return nullptr;
}

void TKvOstraCandidate::UpdateSegmentBorderCuts(TKvSegment& aSegment) const {
  const std::int32_t k = Cfg().Kerf, x = aSegment.thePosX, y = aSegment.thePosY;
  const std::int32_t lMidX = x + aSegment.theLength / 2, lMidY = y + aSegment.theWidth / 2;
  aSegment.theLeftCut = FindVertCutAt(x - k, lMidY);
  aSegment.theTopCut = FindHorzCutAt(lMidX, y - k);
  aSegment.theRightCut = FindVertCutAt(x + aSegment.theLength, lMidY);
  aSegment.theBottomCut = FindHorzCutAt(lMidX, y + aSegment.theWidth);
}

void TKvOstraCandidate::RecalcFields() {
  theWasteField = 0;
  for (const TKvWaste& w : theWaste) theWasteField += static_cast<std::int64_t>(w.Length) * w.Width;
  theRecyclableWasteField = 0;
  for (const TKvWaste& w : theRecyclableWaste) theRecyclableWasteField += static_cast<std::int64_t>(w.Length) * w.Width;
  theWastedField = theWasteField;
  theCutsLength = 0;
  for (const TKvCut* lCut : theCuts) {
    theWastedField += static_cast<std::int64_t>(lCut->theLength) * Cfg().Kerf;
    theCutsLength += lCut->theLength;
  }
}

bool TKvOstraCandidate::AllPartsSatisfyMinCutWidth() const {
  for (const TKvOstraCandidatePiece& p : thePieces)
    if (!SatisfiesMinCutWidth(p.GetLength(), p.GetWidth())) return false;
  for (const auto* lList : {&theWaste, &theRecyclableWaste})
    for (const TKvWaste& w : *lList)
      if (!SatisfiesMinCutWidth(w.Length, w.Width)) return false;
  if (theSegment && !SatisfiesMinCutWidth(theSegment->theLength, theSegment->theWidth)) return false;
  for (const auto& lSegment : theSegments)
    if (!SatisfiesMinCutWidth(lSegment->theLength, lSegment->theWidth)) return false;
  return true;
}

// --- Edging strips ---

bool TKvOstraCandidate::LeftStripOpen() const { return Cfg().EdgingLeft > 0 && !Cfg().EdgingFullLeftTopCuts; }

bool TKvOstraCandidate::TopStripOpen() const { return Cfg().EdgingTop > 0 && !Cfg().EdgingFullLeftTopCuts; }

void TKvOstraCandidate::ExtendXToEdging(std::int32_t& aX, std::int32_t& aLength) const {
  const TKvConfiguration& c = Cfg();
  if (c.EdgingCuts != ecOptimal) return;
  if (LeftStripOpen() && aX == c.Kerf + c.EdgingLeft) {
    aLength += aX;
    aX = 0;
  }
  if (c.EdgingRight > 0 && aX + aLength == c.SheetLength - c.EdgingRight - c.Kerf) aLength = c.SheetLength - aX;
}

void TKvOstraCandidate::ExtendYToEdging(std::int32_t& aY, std::int32_t& aWidth) const {
  const TKvConfiguration& c = Cfg();
  if (c.EdgingCuts != ecOptimal) return;
  if (TopStripOpen() && aY == c.Kerf + c.EdgingTop) {
    aWidth += aY;
    aY = 0;
  }
  if (c.EdgingBottom > 0 && aY + aWidth == c.SheetWidth - c.EdgingBottom - c.Kerf) aWidth = c.SheetWidth - aY;
}

TKvOstraCandidate::TRect TKvOstraCandidate::ExtendRectToEdging(TRect aRect) const {
  ExtendXToEdging(aRect.X, aRect.L);
  ExtendYToEdging(aRect.Y, aRect.W);
  return aRect;
}

TKvWaste TKvOstraCandidate::GetWasteRectWithEdging(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aLength,
                                                   std::int32_t aWidth) const {
  const TRect r = ExtendRectToEdging(TRect{aPosX, aPosY, aLength, aWidth});
  return TKvWaste{r.X, r.Y, r.L, r.W, 0, 0};
}

bool TKvOstraCandidate::CanClassifyWasteWithEdging(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aLength,
                                                   std::int32_t aWidth) const {
  const TRect r = ExtendRectToEdging(TRect{aPosX, aPosY, aLength, aWidth});
  return IsReusableWasteRect(r.X, r.Y, r.W, r.L);
}

void TKvOstraCandidate::MakeEdgingCut(std::int32_t aSide, std::int32_t aStart, std::int32_t aSpan) {
  const TKvConfiguration& c = Cfg();
  TRect r;
  switch (aSide) {
    case 0: r = {0, aStart, c.EdgingLeft, aSpan}; break;
    case 1: r = {aStart, 0, aSpan, c.EdgingTop}; break;
    case 2: r = {c.SheetLength - c.EdgingRight, aStart, c.EdgingRight, aSpan}; break;
    case 3: r = {aStart, c.SheetWidth - c.EdgingBottom, aSpan, c.EdgingBottom}; break;
    default: throw Exception("Unknown cut position!");
  }
  if (!IsRectFree(r.X, r.Y, r.W, r.L))
    throw EArgumentException(fmt::format("Edging rectangle ({},{} {}x{}) is not materializable", r.X, r.Y, r.L, r.W));
  if (RecordWaste(r.X, r.Y, false, r.W, r.L) < 0)
    throw EArgumentException(fmt::format("Edging rectangle ({},{} {}x{}) violates MinCutSize", r.X, r.Y, r.L, r.W));
  TKvCut* lCut = nullptr;
  if (aSpan > 0) {
    switch (aSide) {
      case 0: lCut = AddCut(c.EdgingLeft, aStart, aSpan, cdVertical); break;
      case 1: lCut = AddCut(aStart, c.EdgingTop, aSpan, cdHorizontal); break;
      case 2: lCut = AddCut(c.SheetLength - c.EdgingRight - c.Kerf, aStart, aSpan, cdVertical); break;
      default: lCut = AddCut(aStart, c.SheetWidth - c.EdgingBottom - c.Kerf, aSpan, cdHorizontal); break;
    }
  }
  if (lCut == nullptr) throw EArgumentException("Edging cut is not materializable");
  TKvCut*& lBorder = aSide == 0   ? theSegment->theLeftCut
                     : aSide == 1 ? theSegment->theTopCut
                     : aSide == 2 ? theSegment->theRightCut
                                  : theSegment->theBottomCut;
  lBorder = lCut;
}

void TKvOstraCandidate::AddEdgingCuts() {
  const TKvConfiguration& c = Cfg();
  const std::int32_t L = c.SheetLength, W = c.SheetWidth;
  const std::int32_t xL = c.EdgingLeft > 0 ? c.EdgingLeft + c.Kerf : 0;
  const std::int32_t xR = c.EdgingRight > 0 ? L - c.EdgingRight - c.Kerf : L;
  const std::int32_t yT = c.EdgingTop > 0 ? c.EdgingTop + c.Kerf : 0;
  const std::int32_t yB = c.EdgingBottom > 0 ? W - c.EdgingBottom - c.Kerf : W;
  // Side (left 0, top 1, right 2, bottom 3), start and end of its strip along the side.
  struct TStep {
    std::int32_t Side, From, To;
  };
  std::vector<TStep> lSteps;
  const bool lFull = c.EdgingFullLeftTopCuts;
  if (c.EdgingCuts == ecOptimal) {
    if (!lFull) return;
    if (c.EdgingLeft < c.EdgingTop)
      lSteps = {{1, 0, L}, {0, yT, W}};
    else
      lSteps = {{0, 0, W}, {1, xL, L}};
  } else if (c.EdgingCuts == ecHorizontalFirst) {
    if (lFull)
      lSteps = {{1, 0, L}, {0, yT, W}, {3, xL, L}, {2, yT, yB}};
    else
      lSteps = {{1, 0, L}, {3, 0, L}, {0, yT, yB}, {2, yT, yB}};
  } else {
    if (lFull)
      lSteps = {{0, 0, W}, {1, xL, L}, {2, yT, W}, {3, xL, xR}};
    else
      lSteps = {{0, 0, W}, {2, 0, W}, {1, xL, xR}, {3, xL, xR}};
  }
  const std::int32_t lWidths[4] = {c.EdgingLeft, c.EdgingTop, c.EdgingRight, c.EdgingBottom};
  for (const TStep& lStep : lSteps)
    if (lWidths[lStep.Side] > 0) MakeEdgingCut(lStep.Side, lStep.From, lStep.To - lStep.From);
}

bool TKvOstraCandidate::MakeStripBeside(std::int32_t aSide, std::int32_t aStart, std::int32_t aSpan, bool aForcePlain) {
  const TKvConfiguration& c = Cfg();
  TRect r;
  switch (aSide) {
    case 0: r = {0, aStart, c.EdgingLeft, aSpan}; break;
    case 1: r = {aStart, 0, aSpan, c.EdgingTop}; break;
    case 2: r = {c.SheetLength - c.EdgingRight, aStart, c.EdgingRight, aSpan}; break;
    default: r = {aStart, c.SheetWidth - c.EdgingBottom, aSpan, c.EdgingBottom}; break;
  }
  if (!IsRectFree(r.X, r.Y, r.W, r.L) || RecordWaste(r.X, r.Y, aForcePlain, r.W, r.L) < 0) return false;
  switch (aSide) {
    case 0: return AddCut(c.EdgingLeft, aStart, aSpan, cdVertical) != nullptr;
    case 1: return AddCut(aStart, c.EdgingTop, aSpan, cdHorizontal) != nullptr;
    case 2: return AddCut(c.SheetLength - c.EdgingRight - c.Kerf, aStart, aSpan, cdVertical) != nullptr;
    default: return AddCut(aStart, c.SheetWidth - c.EdgingBottom - c.Kerf, aSpan, cdHorizontal) != nullptr;
  }
}

bool TKvOstraCandidate::AddEdgingCutsBesideRect(std::int32_t aX, std::int32_t aY, std::int32_t aL, std::int32_t aW,
                                                bool aForcePlain) {
  const TKvConfiguration& c = Cfg();
  if (c.EdgingCuts != ecOptimal) return true;
  const bool lLeft = LeftStripOpen() && aX == c.Kerf + c.EdgingLeft;
  const bool lTop = TopStripOpen() && aY == c.Kerf + c.EdgingTop;
  const bool lRight = c.EdgingRight > 0 && aX + aL == c.SheetLength - c.EdgingRight - c.Kerf;
  const bool lBottom = c.EdgingBottom > 0 && aY + aW == c.SheetWidth - c.EdgingBottom - c.Kerf;
  // The sides in the order of their strips: left, top, right, bottom. At a corner the wider strip runs into it; of
  // equal ones the vertical strip.
  const bool lOpen[4] = {lLeft, lTop, lRight, lBottom};
  const std::int32_t lWidth[4] = {c.EdgingLeft, c.EdgingTop, c.EdgingRight, c.EdgingBottom};
  const auto lOwnsCorner = [&](int aSide, int aOther) {
    const bool lVertical = aSide % 2 == 0;
    return lOpen[aOther] && (lVertical ? lWidth[aSide] >= lWidth[aOther] : lWidth[aOther] < lWidth[aSide]);
  };
  for (int lSide = 0; lSide < 4; ++lSide) {
    if (!lOpen[lSide]) continue;
    const bool lVertical = lSide % 2 == 0;
    // A vertical strip runs from the top side to the bottom one, a horizontal one from the left side to the right.
    const std::int32_t lStart = lVertical ? aY : aX;
    const std::int32_t lEnd = lVertical ? aY + aW : aX + aL;
    const std::int32_t lFrom = lOwnsCorner(lSide, lVertical ? 1 : 0) ? 0 : lStart;
    const std::int32_t lTo = lOwnsCorner(lSide, lVertical ? 3 : 2) ? (lVertical ? c.SheetWidth : c.SheetLength) : lEnd;
    if (!MakeStripBeside(lSide, lFrom, lTo - lFrom, aForcePlain)) return false;
  }
  return true;
}

// --- Building actions ---

TKvSegment* TKvOstraCandidate::AppendSegment(std::int32_t aX, std::int32_t aY, std::int32_t aL, std::int32_t aW) {
  if (aL < 1 || aW < 1) return nullptr;
  theSegments.push_back(std::make_unique<TKvSegment>(aX, aY, aL, aW));
  return theSegments.back().get();
}

bool TKvOstraCandidate::AddPiece(TKvOstraPiece* aPiece, std::int32_t aPosX, std::int32_t aPosY, bool aRotated,
                                 TCutDirection aCutDirection, bool aAddExcessWaste, std::int32_t aRowHeight) {
  const TKvConfiguration& c = Cfg();
  std::unique_ptr<TKvOstraCandidate> lCopy;
  if (c.ReuseWaste && c.CutExcess > 0 && c.EdgingCuts == ecOptimal && theSegment && aPiece) {
    const TEffectiveMetrics e = aPiece->CalcEffectiveMetrics(aRotated);
    const std::int32_t x = theSegment->thePosX, y = theSegment->thePosY, lMin = std::max(c.MinRecycleShorterDim, 1);
    const bool lTouchesWide = (x == c.Kerf + c.EdgingLeft && c.EdgingLeft >= lMin) ||
                              (y == c.Kerf + c.EdgingTop && c.EdgingTop >= lMin) ||
                              (x + e.Length == c.SheetLength - c.EdgingRight - c.Kerf && c.EdgingRight >= lMin) ||
                              (y + e.Width == c.SheetWidth - c.EdgingBottom - c.Kerf && c.EdgingBottom >= lMin);
    if (lTouchesWide) lCopy = std::make_unique<TKvOstraCandidate>(*this);
  }
  if (PlacePiece(aPiece, aRotated, aCutDirection, aAddExcessWaste, aRowHeight, false)) return true;
  if (!lCopy || !lCopy->PlacePiece(aPiece, aRotated, aCutDirection, aAddExcessWaste, aRowHeight, true)) return false;
  SwapStateWith(*lCopy);
  return true;
}

bool TKvOstraCandidate::CheckPieceGroupSizes(const TKvAlgorithmPiece* aPiece, bool aRotated) const {
  const TKvPieceGroup& lGroup = *aPiece->GetPieceGroup();
  if (!lGroup.GetIsRegular()) throw Exception("Irregular piece groups not supported!");
  for (std::int32_t i = 0; i < lGroup.Count(); ++i) {
    const TKvPieceGroupItem& lItem = *lGroup[i];
    const IFormat& lFormat = *lItem.GetPiece()->GetFormat();
    const bool lTurned = (lItem.GetRotation() % 1800) == 900;
    std::int32_t l = lFormat.GetTotalLength(), w = lFormat.GetTotalWidth();
    if (lTurned != aRotated) std::swap(l, w);
    if (!SatisfiesMinCutWidth(l, w)) return false;
  }
  return true;
}

bool TKvOstraCandidate::PlacePiece(TKvOstraPiece* aPiece, bool aRotated, TCutDirection aCutDirection,
                                   bool aAddExcessWaste, std::int32_t aRowHeight, bool aForcePlain) {
  MlLastActionKind = 1;
  MlLastPieceLength = aPiece->GetPiece()->GetFormat()->GetTotalLength();
  MlLastPieceWidth = aPiece->GetPiece()->GetFormat()->GetTotalWidth();
  MlLastRotated = aRotated;
  MlLastCutDirection = aCutDirection;
  MlLastAddExcessWaste = aAddExcessWaste;
  if (!theSegment) return false;
  UpdateSegmentBorderCuts(*theSegment);
  const TEffectiveMetrics e = aPiece->CalcEffectiveMetrics(aRotated);
  const std::int32_t l = e.Length, w = e.Width;
  if (!SatisfiesMinCutWidth(l, w)) return false;
  const bool lGroup = aPiece->GetPiece()->GetIsVirtual();
  if (lGroup && !CheckPieceGroupSizes(aPiece->GetPiece(), aRotated)) return false;
  const std::int32_t lPriorShifts = theTotalShiftCount;
  if (aCutDirection != cdHorizontal && aCutDirection != cdVertical)
    throw Exception("Expected horizontal or vertical cut!");
  const std::int32_t x = theSegment->thePosX, y = theSegment->thePosY;
  if (l > theSegment->theLength || w > theSegment->theWidth) return false;
  if (Cfg().CutExcess > 0 && lGroup) PlanGroupCutShifts(aPiece, aRotated, aCutDirection, aRowHeight);
  TKvSegment* lBelow = nullptr;
  TKvSegment* lRight = nullptr;
  if (aCutDirection == cdVertical)
    SplitVertical(l, w, aAddExcessWaste, lBelow, lRight);
  else if (!SplitHorizontal(l, w, aRowHeight, aAddExcessWaste, lBelow, lRight))
    return false;
  if (!AddEdgingCutsBesideRect(x, y, l, w, aForcePlain)) return false;
  PlacePieceOrGroup(aPiece, aRotated);
  if (lBelow) UpdateSegmentBorderCuts(*lBelow);
  if (lRight) UpdateSegmentBorderCuts(*lRight);
  if (Cfg().SameStockGroupingEnabled) RecordSameStockPlacement(*aPiece);
  return FinishAction(lPriorShifts);
}

std::int32_t TKvOstraCandidate::RowHeight(std::int32_t aW, std::int32_t aRowHeight) const {
  const bool lRoom = static_cast<std::int64_t>(theSegment->theWidth) >= std::int64_t{aRowHeight} + Cfg().Kerf;
  return aRowHeight > aW && lRoom ? aRowHeight : aW;
}

// A column: the cut right of the piece over the segment's width, then the cut under the piece over its length. A
// row of height h above w: the cut under the row over the segment's length, the cut right of the piece over the
// row, then the cut under the piece over its length, which bounds the waste left in the row under it. Cuts along
// the segment's whole side reach the sheet's edge through the edging strips beside it.
std::vector<TKvOstraCandidate::TPlannedCut> TKvOstraCandidate::SeparatingCuts(std::int32_t aL, std::int32_t aW,
                                                                              std::int32_t aRowHeight,
                                                                              TCutDirection aDirection) const {
  const std::int32_t x = theSegment->thePosX, y = theSegment->thePosY;
  const std::int32_t L = theSegment->theLength, W = theSegment->theWidth;
  std::vector<TPlannedCut> lCuts;
  const auto lVertical = [&](std::int32_t aLength) {
    std::int32_t lY = y, lLen = aLength;
    ExtendYToEdging(lY, lLen);
    lCuts.push_back({x + aL, lY, lLen, cdVertical});
  };
  const auto lHorizontal = [&](std::int32_t aAt, std::int32_t aLength) {
    std::int32_t lX = x, lLen = aLength;
    ExtendXToEdging(lX, lLen);
    lCuts.push_back({lX, aAt, lLen, cdHorizontal});
  };
  if (aDirection == cdVertical) {
    if (aL < L) lVertical(W);
    if (aW < W) lHorizontal(y + aW, aL);
    return lCuts;
  }
  const std::int32_t h = RowHeight(aW, aRowHeight);
  if (h < W) lHorizontal(y + h, L);
  if (aL < L) lVertical(h);
  if (h > aW) lHorizontal(y + aW, aL);
  return lCuts;
}

void TKvOstraCandidate::SplitVertical(std::int32_t aL, std::int32_t aW, bool aAddExcessWaste, TKvSegment*& aBelow,
                                      TKvSegment*& aRight) {
  const std::int32_t k = Cfg().Kerf, x = theSegment->thePosX, y = theSegment->thePosY;
  const std::int32_t L = theSegment->theLength, W = theSegment->theWidth;
  const std::vector<TPlannedCut> lCuts = SeparatingCuts(aL, aW, 0, cdVertical);
  aBelow = AppendSegment(x, y + aW + k, aL, W - aW - k);
  aRight = AppendSegment(x + aL + k, y, L - aL - k, W);
  Check(aL < L || aRight == nullptr, "A column that fills the segment leaves no right segment");
  if (aRight && aAddExcessWaste) aRight->theAddExcessWaste = aewVertical;
  for (const TPlannedCut& lCut : lCuts) AddCut(lCut.X, lCut.Y, lCut.Length, lCut.Direction);
}

bool TKvOstraCandidate::SplitHorizontal(std::int32_t aL, std::int32_t aW, std::int32_t aRowHeight, bool aAddExcessWaste,
                                        TKvSegment*& aBelow, TKvSegment*& aRight) {
  const std::int32_t k = Cfg().Kerf, x = theSegment->thePosX, y = theSegment->thePosY;
  const std::int32_t L = theSegment->theLength, W = theSegment->theWidth;
  const std::int32_t h = RowHeight(aW, aRowHeight);
  const std::vector<TPlannedCut> lCuts = SeparatingCuts(aL, aW, aRowHeight, cdHorizontal);
  if (h > aW) {
    // A row less than a kerf higher than the piece leaves no room for the cut under the piece.
    if (h - aW < k) return false;
    if (h - aW > k) {
      const TRect lGap = ExtendRectToEdging(TRect{x, y + aW + k, aL, h - aW - k});
      if (!IsRectFree(lGap.X, lGap.Y, lGap.W, lGap.L) || RecordWaste(lGap.X, lGap.Y, false, lGap.W, lGap.L) < 0)
        return false;
    }
  }
  aRight = AppendSegment(x + aL + k, y, L - aL - k, h);
  aBelow = AppendSegment(x, y + h + k, L, W - h - k);
  Check(h < W || aBelow == nullptr, "A row that fills the segment leaves no segment below");
  if (aBelow && aAddExcessWaste) aBelow->theAddExcessWaste = aewHorizontal;
  for (const TPlannedCut& lCut : lCuts) AddCut(lCut.X, lCut.Y, lCut.Length, lCut.Direction);
  return true;
}

// For each member at dx = 0 below the first row a horizontal cut over the group's length above it, and for each
// member right of the first column a vertical cut over its own width left of it.
std::vector<TKvOstraCandidate::TPlannedCut> TKvOstraCandidate::GroupInnerCuts(const TKvOstraPiece& aGroup,
                                                                              bool aRotated) const {
  const std::int32_t k = Cfg().Kerf, x = theSegment->thePosX, y = theSegment->thePosY;
  const TKvPieceGroup& lGroup = *aGroup.GetPiece()->GetPieceGroup();
  const std::int32_t l = aGroup.CalcEffectiveMetrics(aRotated).Length;
  std::vector<TPlannedCut> lCuts;
  for (std::int32_t i = 0; i < lGroup.Count(); ++i) {
    const TKvPieceGroupItem& lItem = *lGroup[i];
    const bool lRotated = ((lItem.GetRotation() % 1800) == 900) != aRotated;
    const std::int32_t dx = aRotated ? lItem.GetPosY() : lItem.GetPosX();
    const std::int32_t dy = aRotated ? lItem.GetPosX() : lItem.GetPosY();
    const IFormat& lFormat = *lItem.GetPiece()->GetFormat();
    const std::int32_t lWidth = lRotated ? lFormat.GetTotalLength() : lFormat.GetTotalWidth();
    if (dx == 0 && dy > 0) lCuts.push_back({x, y + dy - k, l, cdHorizontal});
    if (dx > 0) lCuts.push_back({x + dx - k, y + dy, lWidth, cdVertical});
  }
  return lCuts;
}

// The overrun of a horizontal cut on aLine between aFrom and aTo along x (a vertical one alike along y) strikes a
// piece or a reusable rectangle: it overlaps the kerf band there, so a cut without kerf strikes nothing.
bool TKvOstraCandidate::OverrunReachesMaterial(bool aHorizontal, std::int64_t aLine, std::int64_t aFrom,
                                               std::int64_t aTo) const {
  const std::int64_t k = std::max(Cfg().Kerf, 0);
  if (k == 0) return false;
  const auto lStrikes = [&](std::int64_t aX, std::int64_t aY, std::int64_t aL, std::int64_t aW) {
    const std::int64_t lAlong = aHorizontal ? aX : aY, lAlongEnd = lAlong + (aHorizontal ? aL : aW);
    const std::int64_t lAcross = aHorizontal ? aY : aX, lAcrossEnd = lAcross + (aHorizontal ? aW : aL);
    return lAlong < aTo && aFrom < lAlongEnd && lAcross < aLine + k && aLine < lAcrossEnd;
  };
  return std::any_of(thePieces.begin(), thePieces.end(),
                     [&](const TKvOstraCandidatePiece& p) {
                       return lStrikes(p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth());
                     }) ||
         std::any_of(theRecyclableWaste.begin(), theRecyclableWaste.end(),
                     [&](const TKvWaste& w) { return lStrikes(w.PosX, w.PosY, w.Length, w.Width); });
}

// A cut of the group that begins on the segment's left (top) side or ends on its right (bottom) side runs its
// overrun through the border cut there, by the cut excess beyond the cut's end. The border cut's shift moves the
// segment away before the group is cut. Planned on layout positions: where earlier shifts already keep the
// material out of reach, the gate's minimal plan drops the shift again, and the gate alone tests the limits.
void TKvOstraCandidate::PlanGroupCutShifts(const TKvOstraPiece* aPiece, bool aRotated, TCutDirection aCutDirection,
                                           std::int32_t aRowHeight) {
  const std::int32_t e = Cfg().CutExcess;
  const TKvSegment& s = *theSegment;
  const TEffectiveMetrics m = aPiece->CalcEffectiveMetrics(aRotated);
  std::vector<TPlannedCut> lCuts = SeparatingCuts(m.Length, m.Width, aRowHeight, aCutDirection);
  const std::vector<TPlannedCut> lInner = GroupInnerCuts(*aPiece, aRotated);
  lCuts.insert(lCuts.end(), lInner.begin(), lInner.end());
  std::vector<std::int32_t> lShifts;
  const auto lCheck = [&](const TKvCut* aBorder, const TPlannedCut& aCut, std::int64_t aFrom, std::int64_t aTo) {
    if (aBorder == nullptr || aBorder->theNeedShift) return;
    const bool h = aCut.Direction == cdHorizontal;
    const std::int32_t lLine = h ? aCut.Y : aCut.X, lBorderStart = h ? aBorder->thePosY : aBorder->thePosX;
    if (lLine < lBorderStart || lLine >= std::int64_t{lBorderStart} + aBorder->theLength) return;
    if (!OverrunReachesMaterial(h, lLine, aFrom, aTo)) return;
    if (std::find(lShifts.begin(), lShifts.end(), aBorder->theIndex) == lShifts.end())
      lShifts.push_back(aBorder->theIndex);
  };
  for (const TPlannedCut& lCut : lCuts) {
    const bool h = lCut.Direction == cdHorizontal;
    const std::int64_t lFrom = h ? lCut.X : lCut.Y, lTo = lFrom + lCut.Length;
    const std::int64_t lNear = h ? s.thePosX : s.thePosY, lFar = lNear + (h ? s.theLength : s.theWidth);
    if (lFrom == lNear) lCheck(h ? s.theLeftCut : s.theTopCut, lCut, lFrom - e, lFrom);
    if (lTo == lFar) lCheck(h ? s.theRightCut : s.theBottomCut, lCut, lTo, lTo + e);
  }
  for (const std::int32_t i : lShifts) AddRequiredShift(i, false);
}

void TKvOstraCandidate::PlacePieceOrGroup(TKvOstraPiece* aPiece, bool aRotated) {
  const std::int32_t x = theSegment->thePosX, y = theSegment->thePosY;
  const TKvAlgorithmPiece* lAlgorithmPiece = aPiece->GetPiece();
  if (!lAlgorithmPiece->GetIsVirtual()) {
    AddPlacedPiece(aPiece, x, y, aRotated, false);
    return;
  }
  const TKvPieceGroup& lGroup = *lAlgorithmPiece->GetPieceGroup();
  const std::vector<TPlannedCut> lCuts = GroupInnerCuts(*aPiece, aRotated);
  for (std::int32_t i = 0; i < lGroup.Count(); ++i) {
    const TKvPieceGroupItem& lItem = *lGroup[i];
    const bool lRotated = ((lItem.GetRotation() % 1800) == 900) != aRotated;
    const std::int32_t dx = aRotated ? lItem.GetPosY() : lItem.GetPosX();
    const std::int32_t dy = aRotated ? lItem.GetPosX() : lItem.GetPosY();
    AddPlacedPiece(std::make_unique<TKvOstraPiece>(lItem.GetPiece()).release(), x + dx, y + dy, lRotated, true);
  }
  for (const TPlannedCut& lCut : lCuts) AddCut(lCut.X, lCut.Y, lCut.Length, lCut.Direction);
}

void TKvOstraCandidate::AddPlacedPiece(TKvOstraPiece* aPiece, std::int32_t aX, std::int32_t aY, bool aRotated,
                                       bool aOwns) {
  thePieces.emplace_back(aPiece, aX, aY, aRotated, aOwns);
  TKvOstraCandidatePiece& lPlaced = thePieces.back();
  if (theSegment) lPlaced.SetPhysPos(aX + theSegment->theShiftDeltaX, aY + theSegment->theShiftDeltaY);
  const TKvAlgorithmPiece& lPiece = *aPiece->GetPiece();
  const IFormat& lFormat = *lPiece.GetFormat();
  theUsedField += aPiece->GetField();
  theUsedWeight += lPiece.GetWeight();
  theIncome += lFormat.GetSellingPrice();
  theCostBoost += lFormat.GetStorageCost();
  if (lFormat.GetPriority() > 0) theIncomeBoost += lFormat.GetPriority() * lFormat.GetSellingPrice() / 100.0;
}

void TKvOstraCandidate::RecordSameStockPlacement(const TKvOstraPiece& aPiece) {
  const std::int32_t a = aPiece.GetSameStockGroupIndex(), p = aPiece.GetSameStockPhysicalMemberCount();
  if (!theSameStockGrouping || a < 0 || aPiece.GetSameStockGroupMemberCount() < 2 || p < 1 ||
      a >= static_cast<std::int32_t>(theSameStockGrouping->Placed.size()))
    return;
  TKvSameStockGroupingState& s = *theSameStockGrouping;
  const auto i = static_cast<std::size_t>(a);
  const double lCredit = CalcSameStockPieceCredit(aPiece.GetPiece());
  const double lAcceptance = CalcGroupAcceptanceValue(a), lExploration = CalcGroupPrize(a);
  for (std::int32_t n = 0; n < p; ++n) {
    s.Prize += s.Placed[i] * s.PrizePerMemberPair[i];
    s.Placed[i] += 1;
  }
  s.PlacedCredit[i] += lCredit;
  s.AcceptanceBoost += CalcGroupAcceptanceValue(a) - lAcceptance;
  s.ExplorationBoost += CalcGroupPrize(a) - lExploration;
}

void TKvOstraCandidate::ConsumeSameStockRemaining(const TKvOstraPiece& aPiece) {
  const std::int32_t a = aPiece.GetSameStockGroupIndex(), p = aPiece.GetSameStockPhysicalMemberCount();
  if (!theSameStockGrouping || a < 0 || aPiece.GetSameStockGroupMemberCount() < 2 || p < 1 ||
      a >= static_cast<std::int32_t>(theSameStockGrouping->Placed.size()))
    return;
  const auto i = static_cast<std::size_t>(a);
  theSameStockGrouping->Remaining[i] = std::max(theSameStockGrouping->Remaining[i] - p, 0);
  theSameStockGrouping->RemainingCredit[i] =
      std::max(theSameStockGrouping->RemainingCredit[i] - CalcSameStockPieceCredit(aPiece.GetPiece()), 0.0);
}

bool TKvOstraCandidate::FinishAction(std::int32_t aPriorShiftCount) {
  theSegment.reset();
  SelectNextSegment();
  if (!NormalizeLayoutAfterAction(true, aPriorShiftCount)) return false;
  if (!theSegment) {
    if (HasWasteBelowMinCutWidth()) return false;
    if (Cfg().CutExcess > 0 && CheckCutExcessOverlapsPhys()) return false;
  }
  ClearSplitPointCache();
  return true;
}

bool TKvOstraCandidate::AddWaste(std::int32_t aLength, std::int32_t aWidth, TCutDirection aCutDirection,
                                 bool aAddExcessWaste) {
  MlLastActionKind = 2;
  MlLastPieceLength = aLength;
  MlLastPieceWidth = aWidth;
  MlLastRotated = false;
  MlLastCutDirection = aCutDirection;
  MlLastAddExcessWaste = aAddExcessWaste;
  if (!theSegment) return false;
  UpdateSegmentBorderCuts(*theSegment);
  const TKvConfiguration& c = Cfg();
  const std::int32_t L = theSegment->theLength, W = theSegment->theWidth;
  if (L < aLength || W < aWidth) return false;
  if (c.MinCutWidth > 0) {
    // A rest too narrow for a strip of its own goes with the waste.
    if (L - aLength > 0 && L - aLength < c.MinCutWidth + c.Kerf) aLength = L;
    if (W - aWidth > 0 && W - aWidth < c.MinCutWidth + c.Kerf) aWidth = W;
  }
  if (aCutDirection != cdHorizontal && aCutDirection != cdVertical)
    throw Exception("Expected horizontal or vertical cut!");
  const TRect r = ExtendRectToEdging(TRect{theSegment->thePosX, theSegment->thePosY, aLength, aWidth});
  if (!IsRectFree(r.X, r.Y, r.W, r.L) || RecordWaste(r.X, r.Y, false, r.W, r.L) < 0) return false;
  const std::int32_t lPriorShifts = theTotalShiftCount;
  TKvSegment* lBelow = nullptr;
  TKvSegment* lRight = nullptr;
  if (aCutDirection == cdVertical)
    SplitVertical(aLength, aWidth, aAddExcessWaste, lBelow, lRight);
  else if (!SplitHorizontal(aLength, aWidth, 0, aAddExcessWaste, lBelow, lRight))
    return false;
  if (lBelow) UpdateSegmentBorderCuts(*lBelow);
  if (lRight) UpdateSegmentBorderCuts(*lRight);
  return FinishAction(lPriorShifts);
}

bool TKvOstraCandidate::SplitCurrentSegment(std::int32_t aFirstSize, TCutDirection aDirection) {
  if (!theSegment || (aDirection != cdHorizontal && aDirection != cdVertical)) return false;
  const TKvConfiguration& c = Cfg();
  const bool lVertical = aDirection == cdVertical;
  const std::int32_t S = lVertical ? theSegment->theLength : theSegment->theWidth;
  const std::int32_t lRest = S - aFirstSize - c.Kerf, lMin = std::max(c.MinCutWidth, 1);
  if (aFirstSize < lMin || lRest < lMin) return false;
  TKvOstraCandidate lCopy(*this);
  const TKvSegment lCurrent = *lCopy.theSegment;
  const std::int32_t x = lCurrent.thePosX, y = lCurrent.thePosY;
  const std::int32_t lPriorShifts = lCopy.theTotalShiftCount;
  if (lVertical) {
    lCopy.theSegment = std::make_unique<TKvSegment>(x, y, aFirstSize, lCurrent.theWidth);
    lCopy.AppendSegment(x + aFirstSize + c.Kerf, y, lRest, lCurrent.theWidth);
    std::int32_t lY = y, lLen = lCurrent.theWidth;
    lCopy.ExtendYToEdging(lY, lLen);
    lCopy.AddCut(x + aFirstSize, lY, lLen, cdVertical);
  } else {
    lCopy.theSegment = std::make_unique<TKvSegment>(x, y, lCurrent.theLength, aFirstSize);
    lCopy.AppendSegment(x, y + aFirstSize + c.Kerf, lCurrent.theLength, lRest);
    std::int32_t lX = x, lLen = lCurrent.theLength;
    lCopy.ExtendXToEdging(lX, lLen);
    lCopy.AddCut(lX, y + aFirstSize, lLen, cdHorizontal);
  }
  lCopy.UpdateSegmentBorderCuts(*lCopy.theSegment);
  lCopy.UpdateSegmentBorderCuts(*lCopy.theSegments.back());
  if (!lCopy.NormalizeLayoutAfterAction(true, lPriorShifts)) return false;
  SwapStateWith(lCopy);
  return true;
}

bool TKvOstraCandidate::WasteWholeSegment(bool aForcePlain) {
  MlLastActionKind = 3;
  MlLastPieceLength = MlLastPieceWidth = 0;
  MlLastRotated = false;
  MlLastCutDirection = cdAny;
  MlLastAddExcessWaste = false;
  if (!theSegment) return false;
  UpdateSegmentBorderCuts(*theSegment);
  const TRect r =
      ExtendRectToEdging(TRect{theSegment->thePosX, theSegment->thePosY, theSegment->theLength, theSegment->theWidth});
  if (!IsRectFree(r.X, r.Y, r.W, r.L) || RecordWaste(r.X, r.Y, aForcePlain, r.W, r.L) < 0) return false;
  return FinishAction(theTotalShiftCount);
}

bool TKvOstraCandidate::TryCloseAsWaste(bool aForcePlain) {
  TKvOstraCandidate lCopy(*this);
  if (!lCopy.WasteWholeSegment(aForcePlain)) return false;
  SwapStateWith(lCopy);
  return true;
}

bool TKvOstraCandidate::TryCloseWithStrip(bool aHorizontal, std::int32_t aStrip) {
  const std::int32_t k = Cfg().Kerf, x = theSegment->thePosX, y = theSegment->thePosY;
  const std::int32_t L = theSegment->theLength, W = theSegment->theWidth;
  TKvOstraCandidate lCopy(*this);
  const bool lCut =
      aHorizontal ? lCopy.AddWaste(L, aStrip, cdHorizontal, false) : lCopy.AddWaste(aStrip, W, cdVertical, false);
  if (!lCut) return false;
  const TRect lRest =
      aHorizontal ? TRect{x, y + aStrip + k, L, W - aStrip - k} : TRect{x + aStrip + k, y, L - aStrip - k, W};
  const auto lIsRest = [&](const TKvSegment& s) {
    return s.thePosX == lRest.X && s.thePosY == lRest.Y && s.theLength == lRest.L && s.theWidth == lRest.W;
  };
  if (!lCopy.theSegment || !lIsRest(*lCopy.theSegment)) {
    std::int32_t lFound = -1, lMatches = 0;
    for (std::size_t i = 0; i < lCopy.theSegments.size(); ++i)
      if (lIsRest(*lCopy.theSegments[i])) {
        lFound = static_cast<std::int32_t>(i);
        ++lMatches;
      }
    if (lMatches != 1) return false;
    std::unique_ptr<TKvSegment> lTaken = std::move(lCopy.theSegments[static_cast<std::size_t>(lFound)]);
    lCopy.theSegments.erase(lCopy.theSegments.begin() + lFound);
    if (lCopy.theSegment) lCopy.theSegments.push_back(std::move(lCopy.theSegment));
    lCopy.theSegment = std::move(lTaken);
    lCopy.UpdateSegmentBorderCuts(*lCopy.theSegment);
  }
  if (!lCopy.WasteWholeSegment(false)) return false;
  SwapStateWith(lCopy);
  return true;
}

bool TKvOstraCandidate::CloseSegment() {
  if (!theSegment) return false;
  if (!IsCurrentSegmentReusable()) return TryCloseAsWaste(false);
  if (TryCloseAsWaste(false)) return true;
  const TKvConfiguration& c = Cfg();
  const std::int32_t m = c.MinCutWidth, lC = c.CutExcess - 2 * c.Kerf, s = std::max(m, lC);
  const std::int32_t lMin = std::max(m, 1);
  if (lC >= 1 && theSegment->theWidth >= lMin + c.Kerf + s) {
    if (TryCloseWithStrip(true, s)) return true;
  } else if (lC >= 1 && theSegment->theLength >= lMin + c.Kerf + s) {
    if (TryCloseWithStrip(false, s)) return true;
  }
  return TryCloseAsWaste(true);
}

bool TKvOstraCandidate::IsCurrentSegmentReusable() const {
  if (!theSegment) return false;
  const TRect r =
      ExtendRectToEdging(TRect{theSegment->thePosX, theSegment->thePosY, theSegment->theLength, theSegment->theWidth});
  return IsReusableWasteRect(r.X, r.Y, r.W, r.L);
}

bool TKvOstraCandidate::CanFitInOpenSegment(std::int32_t aLength, std::int32_t aWidth) const {
  const auto lFits = [&](const TKvSegment& s) { return s.theLength >= aLength && s.theWidth >= aWidth; };
  if (theSegment && lFits(*theSegment)) return true;
  return std::any_of(theSegments.begin(), theSegments.end(), [&](const auto& s) { return lFits(*s); });
}

bool TKvOstraCandidate::AllocateReuseStrip(TCutDirection aDirection, std::int32_t aStripSize) {
  MlLastActionKind = 4;
  MlLastPieceLength = aStripSize;
  MlLastPieceWidth = 0;
  MlLastRotated = false;
  MlLastCutDirection = aDirection;
  MlLastAddExcessWaste = false;
  if (!theSegment || (aDirection != cdHorizontal && aDirection != cdVertical)) return false;
  UpdateSegmentBorderCuts(*theSegment);
  const TKvConfiguration& c = Cfg();
  const bool lVertical = aDirection == cdVertical;
  const std::int32_t x = theSegment->thePosX, y = theSegment->thePosY, k = c.Kerf;
  const std::int32_t L = theSegment->theLength, W = theSegment->theWidth;
  const std::int32_t lAxis = lVertical ? L : W, lOther = lVertical ? W : L, lMin = std::max(c.MinCutWidth, 1);
  if (c.ReuseCost > 0) {
    const double a = static_cast<double>(aStripSize) * lOther / cSquareMetre;
    const double lMultiplier = c.PriceToCostMultiplier <= 0 ? 1.0 : c.PriceToCostMultiplier;
    if (a * (c.PricePerSqM * lMultiplier * GetReusableWasteExpectedUsage() + c.UtilizationCostPerKg * c.WeightOfSqM) -
            c.ReuseCost <=
        0)
      return false;
  }
  const bool lSeparator =
      c.CutExcess > 0 && (c.BladeReachEnabled ? !IsShiftFeasible(lVertical ? 2 : 0, lVertical ? 0 : 2)
                                              : (lVertical ? c.CutShiftVertLimit : c.CutShiftHorzLimit) == 0);
  const std::int32_t s = lSeparator ? std::max(c.CutExcess - 2 * k, lMin) : 0;
  const std::int64_t lRest = std::int64_t{lAxis} - aStripSize - k - (lSeparator ? s + k : 0);
  if (aStripSize <= 0 || lRest <= 0) return false;
  if (!SatisfiesMinCutWidth(lVertical ? static_cast<std::int32_t>(lRest) : lOther,
                            lVertical ? lOther : static_cast<std::int32_t>(lRest)))
    return false;
  if (std::int64_t{lAxis} < std::int64_t{aStripSize} + k + (lSeparator ? s + k : 0) + lMin) return false;
  const std::int32_t b = (lVertical ? x + L : y + W) - aStripSize;  // the strip's near edge
  const TRect lStrip = ExtendRectToEdging(lVertical ? TRect{b, y, aStripSize, W} : TRect{x, b, L, aStripSize});
  if (!IsRectFree(lStrip.X, lStrip.Y, lStrip.W, lStrip.L) ||
      !IsReusableWasteRect(lStrip.X, lStrip.Y, lStrip.W, lStrip.L))
    return false;
  const TRect lSep = ExtendRectToEdging(lVertical ? TRect{b - k - s, y, s, W} : TRect{x, b - k - s, L, s});
  if (lSeparator && !IsRectFree(lSep.X, lSep.Y, lSep.W, lSep.L)) return false;
  const auto lCutAt = [&](std::int32_t aPos) {
    std::int32_t lStart = lVertical ? y : x, lLen = lOther;
    if (lVertical)
      ExtendYToEdging(lStart, lLen);
    else
      ExtendXToEdging(lStart, lLen);
    return lVertical ? AddCut(aPos, lStart, lLen, cdVertical) : AddCut(lStart, aPos, lLen, cdHorizontal);
  };
  std::int32_t lNewAxis = 0;
  if (!lSeparator) {
    if (!lCutAt(b - k)) return false;
    lNewAxis = lAxis - aStripSize - k;
  } else {
    if (!lCutAt(b - k - s - k) || RecordWaste(lSep.X, lSep.Y, true, lSep.W, lSep.L) < 0 || !lCutAt(b - k)) return false;
    lNewAxis = b - 2 * k - s - (lVertical ? x : y);
  }
  (lVertical ? theSegment->theLength : theSegment->theWidth) = lNewAxis;
  theSegment->theField = static_cast<std::int64_t>(theSegment->theLength) * theSegment->theWidth;
  if (RecordWaste(lStrip.X, lStrip.Y, false, lStrip.W, lStrip.L) < 0) return false;
  UpdateSegmentBorderCuts(*theSegment);
  theHasAllocatedReuseStrip = true;
  return NormalizeLayoutAfterAction(false, 255);
}

double TKvOstraCandidate::CalcLayoutPenalty() const {
  double a = 0;
  for (std::size_t i = 0; i < thePieces.size(); ++i)
    for (std::size_t j = i + 1; j < thePieces.size(); ++j) {
      const TKvOstraCandidatePiece &p = thePieces[i], &q = thePieces[j];
      const std::int64_t px = p.GetPosX(), py = p.GetPosY(), pr = px + p.GetLength(), pb = py + p.GetWidth();
      const std::int64_t qx = q.GetPosX(), qy = q.GetPosY(), qr = qx + q.GetLength(), qb = qy + q.GetWidth();
      if (pr == qx || px == qr) {
        const std::int64_t o = std::min(pb, qb) - std::max(py, qy);
        if (o > 0 && o < std::min(p.GetWidth(), q.GetWidth())) a += (py != qy && pb != qb) ? 2 : 1;
      } else if (pb == qy || py == qb) {
        const std::int64_t o = std::min(pr, qr) - std::max(px, qx);
        if (o > 0 && o < std::min(p.GetLength(), q.GetLength())) a += (px != qx && pr != qr) ? 2 : 1;
      }
    }
  const double n = static_cast<double>(thePieces.size());
  if (thePieces.empty()) return 0.0;
  const TKvConfiguration& c = Cfg();
  if (c.CutExcess < 1) return a / (2 * n);
  double lPenalty = a * c.Tuning.LayoutPenaltyAdjacencyWeight / (2 * n);
  if (!c.BladeReachEnabled && c.CutShiftTotalLimit >= 1)
    lPenalty += theTotalShiftCount * c.Tuning.LayoutPenaltyShiftWeight / c.CutShiftTotalLimit;
  return lPenalty;
}

// --- Waste fields, quality and the next segment ---

std::int64_t TKvOstraCandidate::CalcWastedField() const {
  return Cfg().SheetField - theRecyclableWasteField - theUsedField;
}

double TKvOstraCandidate::CalcWasteQuality() const {
  const TKvConfiguration& c = Cfg();
  const auto s = static_cast<std::uint32_t>(std::max(std::min(c.SheetLength, c.SheetWidth), 0));
  const auto lU = [](std::int32_t aValue) { return static_cast<std::uint32_t>(std::max(aValue, 0)); };
  double lSum = 0;
  std::size_t lCount = 0;
  for (const auto* lList : {&theWaste, &theRecyclableWaste})
    for (const TKvWaste& w : *lList) {
      const std::int32_t a = std::min(w.Length, w.Width), b = std::max(w.Length, w.Width);
      lSum += static_cast<double>(static_cast<std::int64_t>(w.Length) * w.Width) *
              CalcWasteSizeQuality(lU(a), lU(c.MinRecycleShorterDim), lU(c.PrefRecycleShorterDim), s) *
              CalcWasteSizeQuality(lU(b), lU(c.MinRecycleLongerDim), lU(c.PrefRecycleLongerDim), s);
      ++lCount;
    }
  if (lCount == 0) return 0.0;
  return lSum / static_cast<double>(lCount) / static_cast<double>(c.SheetField);
}

void TKvOstraCandidate::GetSegmentBorderCuts(TKvCut*& aLeftCut, TKvCut*& aTopCut, TKvCut*& aRightCut,
                                             TKvCut*& aBottomCut) {
  Check(theSegment != nullptr, "GetSegmentBorderCuts needs a current segment");
  UpdateSegmentBorderCuts(*theSegment);
  aLeftCut = theSegment->theLeftCut;
  aTopCut = theSegment->theTopCut;
  aRightCut = theSegment->theRightCut;
  aBottomCut = theSegment->theBottomCut;
}

void TKvOstraCandidate::SelectNextSegment() {
  if (theSegments.empty()) {
    theSegment.reset();
    return;
  }
  std::size_t lPick = 0;
  for (std::size_t i = 1; i < theSegments.size(); ++i)
    if (theSegments[i]->theField < theSegments[lPick]->theField) lPick = i;
  if (theHasAllocatedReuseStrip && theSegments.size() == 2) {
    const TKvSegment& s = *theSegments[lPick];
    const TKvSegment& lOther = *theSegments[1 - lPick];
    const TRect r = ExtendRectToEdging(TRect{s.thePosX, s.thePosY, s.theLength, s.theWidth});
    if (IsReusableWasteRect(r.X, r.Y, r.W, r.L) && s.theField < lOther.theField) lPick = 1 - lPick;
  }
  theSegment = std::move(theSegments[lPick]);
  theSegments.erase(theSegments.begin() + static_cast<std::ptrdiff_t>(lPick));
  UpdateSegmentBorderCuts(*theSegment);
}

// --- Scores and same-stock queries ---

double TKvOstraCandidate::GetScore() const {
  return theIncome + theIncomeBoost - theCost - theCostBoost +
         (theSameStockGrouping ? theSameStockGrouping->AcceptanceBoost : 0.0);
}

double TKvOstraCandidate::GetExplorationScore() const {
  return theIncome + theIncomeBoost - theCost - theCostBoost +
         (theSameStockGrouping ? theSameStockGrouping->ExplorationBoost : 0.0);
}

const TKvOstraCandidatePiece& TKvOstraCandidate::GetPiece(std::int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) TZrListIndexError::Raise(aIndex);
  return thePieces[static_cast<std::size_t>(aIndex)];
}

bool TKvOstraCandidate::HasActiveSameStockGrouping() const {
  if (!theSameStockGrouping) return false;
  const TKvSameStockGroupingState& s = *theSameStockGrouping;
  for (std::size_t i = 0; i < s.OriginalMemberCount.size(); ++i)
    if (s.OriginalMemberCount[i] > 1 && s.CurrentMemberCount[i] > 1) return true;
  return false;
}

double TKvOstraCandidate::GetSameStockAcceptanceBoost() const {
  return theSameStockGrouping ? theSameStockGrouping->AcceptanceBoost : 0.0;
}

double TKvOstraCandidate::GetSameStockExplorationBonus() const {
  return theSameStockGrouping ? theSameStockGrouping->ExplorationBoost : 0.0;
}

double TKvOstraCandidate::GetSameStockGroupingHeadroom() const {
  if (!theSameStockGrouping) return 0.0;
  const TKvSameStockGroupingState& st = *theSameStockGrouping;
  const TKvConfiguration& c = Cfg();
  double s = 0;
  for (std::size_t i = 0; i < st.OriginalMemberCount.size(); ++i) {
    const std::int32_t n = st.OriginalMemberCount[i];
    if (n <= 1) continue;
    const auto g = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{st.Placed[i]} + st.Remaining[i], n));
    const double h = CalcSameStockPrize(g, n, c.SameStockGroupingExponent, c.SameStockGroupingBoost, st.MeanCredit[i]);
    s = s > cMaxDouble - h ? cMaxDouble : s + h;
  }
  if (st.AcceptanceBoost < 0 && s > st.AcceptanceBoost + cMaxDouble) return cMaxDouble;
  return s - st.AcceptanceBoost;
}

std::int32_t TKvOstraCandidate::GetSameStockGroupPlacedCount(std::int32_t aGroupIndex) const {
  if (!theSameStockGrouping || aGroupIndex < 0 ||
      aGroupIndex >= static_cast<std::int32_t>(theSameStockGrouping->Placed.size()))
    return 0;
  return theSameStockGrouping->Placed[static_cast<std::size_t>(aGroupIndex)];
}

std::int32_t TKvOstraCandidate::GetSameStockGroupRemainingCount(std::int32_t aGroupIndex) const {
  if (!theSameStockGrouping || aGroupIndex < 0 ||
      aGroupIndex >= static_cast<std::int32_t>(theSameStockGrouping->Remaining.size()))
    return 0;
  return theSameStockGrouping->Remaining[static_cast<std::size_t>(aGroupIndex)];
}

std::int32_t TKvOstraCandidate::GetSameStockGroupOriginalMemberCount(std::int32_t aGroupIndex) const {
  if (!theSameStockGrouping || aGroupIndex < 0 ||
      aGroupIndex >= static_cast<std::int32_t>(theSameStockGrouping->OriginalMemberCount.size()))
    return 0;
  return theSameStockGrouping->OriginalMemberCount[static_cast<std::size_t>(aGroupIndex)];
}

bool TKvOstraCandidate::HasOpenSameStockGroup() const {
  if (!theSameStockGrouping) return false;
  for (std::size_t i = 0; i < theSameStockGrouping->Placed.size(); ++i)
    if (theSameStockGrouping->Placed[i] > 0 && theSameStockGrouping->Remaining[i] > 0) return true;
  return false;
}

void TKvOstraCandidate::RemoveAvailablePieceGrouping(const TKvOstraPiece* aPiece) {
  if (aPiece) ConsumeSameStockRemaining(*aPiece);
}

double TKvOstraCandidate::CalcSameStockPieceCredit(const TKvAlgorithmPiece* aPiece) {
  if (aPiece == nullptr) return 0.0;
  if (aPiece->GetIsVirtual()) {
    double lSum = 0;
    const TKvPieceGroup& lGroup = *aPiece->GetPieceGroup();
    for (std::int32_t i = 0; i < lGroup.Count(); ++i) lSum += CalcSameStockPieceCredit(lGroup[i]->GetPiece());
    return lSum;
  }
  const IFormat& lFormat = *aPiece->GetFormat();
  const double s = lFormat.GetSellingPrice();
  const std::int32_t p = lFormat.GetPriority();
  return std::max(s + (p > 0 ? s * p / 100.0 : 0.0) - lFormat.GetStorageCost(), 0.0);
}

double TKvOstraCandidate::CalcGroupPrize(std::int32_t aGroupIndex) const {
  const TKvSameStockGroupingState& s = *theSameStockGrouping;
  const auto i = static_cast<std::size_t>(aGroupIndex);
  return CalcSameStockPrize(s.Placed[i], s.OriginalMemberCount[i], Cfg().SameStockGroupingExponent,
                            Cfg().SameStockGroupingBoost, s.MeanCredit[i]);
}

double TKvOstraCandidate::CalcGroupAcceptanceValue(std::int32_t aGroupIndex) const {
  const TKvSameStockGroupingState& s = *theSameStockGrouping;
  const auto i = static_cast<std::size_t>(aGroupIndex);
  return CalcSameStockAcceptanceValue(s.Placed[i], s.OriginalMemberCount[i], s.CurrentMemberCount[i],
                                      Cfg().SameStockGroupingOrphanPenalty, Cfg().SameStockGroupingBoost,
                                      s.MeanCredit[i], Cfg().SameStockGroupingExponent);
}

double TKvOstraCandidate::GetReusableWasteExpectedUsage() const {
  return std::clamp(Cfg().ReusableWasteExpectedUsage, 0.0, 1.0);
}

void TKvOstraCandidate::CalcReusableWasteValue(std::int32_t aClusterCount, double aDefectArea, double aArea,
                                               double& aValue, double& aCost) const {
  const TKvConfiguration& c = Cfg();
  const double u = GetReusableWasteExpectedUsage();
  const double m = c.PriceToCostMultiplier <= 0 ? 1.0 : c.PriceToCostMultiplier;
  const double n = std::max(aArea - aDefectArea, 0.0);
  const double f = aClusterCount < 2 ? 1.0 : 1.0 / ((aClusterCount - 1) * std::max(c.DefectClusterAlpha, 0.0) + 1.0);
  aValue = c.PricePerSqM * m * u * (n * f);
  aCost = aArea * c.PricePerSqM;
}

namespace {

// The size from aBase at which the cuts' points allow a far edge within [aMin, aMax], or -1.
std::int32_t FindSizeAtPoints(const TKvCut* aA, const TKvCut* aB, std::int32_t aBase, std::int32_t aMin,
                              std::int32_t aMax) {
  const TKvCut* a = aA && !aA->GetNeedShift() ? aA : nullptr;
  const TKvCut* b = aB && !aB->GetNeedShift() ? aB : nullptr;
  const auto lHasPointAt = [](const TKvCut* aCut, std::int32_t aPos) {
    const std::int32_t i = aCut->FindPointIndex(aPos);
    return i < aCut->PointCount() && aCut->Point(i).Position == aPos;
  };
  const std::int64_t lLow = std::int64_t{aBase} + aMin, lHigh = std::int64_t{aBase} + aMax;
  if (aMin == aMax) {
    if (!a && !b) return aMin;
    const auto lPos = static_cast<std::int32_t>(lLow);
    return (a && lHasPointAt(a, lPos)) || (b && lHasPointAt(b, lPos)) ? aMin : -1;
  }
  if (!a && !b) return aMin;
  const auto lSingle = [&](const TKvCut* aCut) -> std::int32_t {
    const std::int32_t i = aCut->FindPointIndex(static_cast<std::int32_t>(lLow));
    if (i >= aCut->PointCount() || aCut->Point(i).Position > lHigh) return -1;
    return aCut->Point(i).Position - aBase;
  };
  if (!a || !b) return lSingle(a ? a : b);
  std::int32_t i = a->FindPointIndex(static_cast<std::int32_t>(lLow)),
               j = b->FindPointIndex(static_cast<std::int32_t>(lLow));
  while (i < a->PointCount() && j < b->PointCount() && a->Point(i).Position <= lHigh && b->Point(j).Position <= lHigh) {
    const std::int32_t pa = a->Point(i).Position, pb = b->Point(j).Position;
    if (pa == pb) return pa - aBase;
    if (pa < pb)
      ++i;
    else
      ++j;
  }
  const std::int32_t lA = lSingle(a), lB = lSingle(b);
  if (lA < 0) return lB;
  if (lB < 0) return lA;
  return std::min(lA, lB);
}

}  // namespace

bool TKvOstraCandidate::FindGoodWasteSize(std::int32_t aMinLength, std::int32_t aMaxLength, std::int32_t aMinWidth,
                                          std::int32_t aMaxWidth, std::int32_t& aLength, std::int32_t& aWidth) const {
  Check(theSegment != nullptr, "FindGoodWasteSize needs a current segment");
  aLength =
      FindSizeAtPoints(theSegment->theTopCut, theSegment->theBottomCut, theSegment->thePosX, aMinLength, aMaxLength);
  if (aLength == -1) return false;
  aWidth = FindSizeAtPoints(theSegment->theLeftCut, theSegment->theRightCut, theSegment->thePosY, aMinWidth, aMaxWidth);
  return aWidth != -1;
}

// --- Physical positions ---

namespace {

// Runs a clean-up on every way out of a scope.
template <typename TClear>
class TOnExit {
 public:
  explicit TOnExit(TClear aClear) : theClear(aClear) {}
  ~TOnExit() { theClear(); }
  TOnExit(const TOnExit&) = delete;
  TOnExit& operator=(const TOnExit&) = delete;

 private:
  TClear theClear;
};

// Sets a flag of the candidate for one computation and clears it on every way out.
class TFlagScope {
 public:
  explicit TFlagScope(bool& aFlag) : theFlag(aFlag) { theFlag = true; }
  ~TFlagScope() { theFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& theFlag;
};

}  // namespace

// One shift of the segment-local model: the cut, the path of the region that it split and how far it moves the
// material beyond it.
struct TKvPhysShift {
  bool IsH = false;
  std::int32_t CutIndex = 0;
  const std::vector<TSegmentStep>* OwnerSteps = nullptr;
  std::int32_t Amount = 0;
};

struct TKvShiftDelta {
  std::int64_t X = 0;
  std::int64_t Y = 0;
};

// Paths are compared by the kind and the side of every split: a region is split by one cut at most, so the sides
// taken name the region.
static bool StartsWith(const std::vector<TSegmentStep>& aPath, const std::vector<TSegmentStep>& aPrefix,
                       std::size_t aCount) {
  if (aPath.size() < aCount || aPrefix.size() < aCount) return false;
  for (std::size_t i = 0; i < aCount; ++i)
    if (aPath[i].IsH != aPrefix[i].IsH || aPath[i].Far != aPrefix[i].Far) return false;
  return true;
}

// The shifts of one layout and the rule that tells which of them moves a path, and as which cut's move.
struct TKvShiftModel {
  std::vector<TKvPhysShift> Shifts;
  std::vector<char> IsShiftCut;  // per cut

  std::int32_t Attribution(const std::vector<TSegmentStep>& aPath, std::size_t aShift) const {
    const TKvPhysShift& lShift = Shifts[aShift];
    const std::vector<TSegmentStep>& r = *lShift.OwnerSteps;
    const std::size_t n = r.size();
    // Beyond the shift cut inside the region it split.
    if (aPath.size() > n && StartsWith(aPath, r, n) && aPath[n].IsH == lShift.IsH && aPath[n].Far)
      return lShift.CutIndex;
    // Beyond an earlier split of the same kind by a shift cut, on whose near side this shift cut lies.
    for (std::size_t j = 0; j < n; ++j) {
      const TSegmentStep& lStep = r[j];
      if (lStep.IsH != lShift.IsH || lStep.Far) continue;
      const auto lSplit = static_cast<std::size_t>(lStep.SplitCutIndex);
      if (lSplit >= IsShiftCut.size() || !IsShiftCut[lSplit]) continue;
      if (aPath.size() <= j || !StartsWith(aPath, r, j) || aPath[j].IsH != lShift.IsH || !aPath[j].Far) continue;
      for (const TKvPhysShift& lOther : Shifts)
        if (lOther.IsH == lShift.IsH && lOther.OwnerSteps->size() == j && StartsWith(*lOther.OwnerSteps, r, j))
          return lOther.CutIndex;
      return -1;
    }
    return -1;
  }

  // The displacement by the shifts attributed to cuts below aLimit (all of them for a negative limit).
  TKvShiftDelta Displacement(const std::vector<TSegmentStep>& aPath, std::int32_t aLimit) const {
    TKvShiftDelta d;
    if (aPath.empty()) return d;
    for (std::size_t i = 0; i < Shifts.size(); ++i) {
      const std::int32_t a = Attribution(aPath, i);
      if (a < 0 || (aLimit >= 0 && a >= aLimit)) continue;
      (Shifts[i].IsH ? d.Y : d.X) += Shifts[i].Amount;
    }
    return d;
  }
};

namespace {

std::int64_t RectArea(std::int32_t aL, std::int32_t aW) {
  return static_cast<std::int64_t>(std::max(aL, 0)) * std::max(aW, 0);
}

// The segment that owns a rectangle: the smallest (the first of equal ones) containing its centre, else the
// smallest containing its corner; -1 when none does.
std::int32_t OwnerSegment(const std::vector<TPhysSegment>& aSegments, std::int32_t aX, std::int32_t aY, std::int32_t aL,
                          std::int32_t aW) {
  const auto lPick = [&](auto aContains) {
    std::int32_t lBest = -1;
    std::int64_t lBestArea = 0;
    for (std::size_t i = 0; i < aSegments.size(); ++i) {
      const TPhysSegment& s = aSegments[i];
      if (!aContains(s)) continue;
      const std::int64_t a = RectArea(s.L, s.W);
      if (lBest < 0 || a < lBestArea) {
        lBest = static_cast<std::int32_t>(i);
        lBestArea = a;
      }
    }
    return lBest;
  };
  const std::int64_t cx = 2 * std::int64_t{aX} + aL, cy = 2 * std::int64_t{aY} + aW;
  const std::int32_t lByCentre = lPick([&](const TPhysSegment& s) {
    return 2 * std::int64_t{s.X} <= cx && cx <= 2 * (std::int64_t{s.X} + s.L) && 2 * std::int64_t{s.Y} <= cy &&
           cy <= 2 * (std::int64_t{s.Y} + s.W);
  });
  if (lByCentre >= 0) return lByCentre;
  return lPick([&](const TPhysSegment& s) {
    return s.X <= aX && aX <= std::int64_t{s.X} + s.L && s.Y <= aY && aY <= std::int64_t{s.Y} + s.W;
  });
}

// The owner of a cut among the unsplit regions: first those it spans exactly, then those that contain it.
std::int32_t CutOwnerSegment(const std::vector<TPhysSegment>& aSegments, const TSplitCutGeometry& aCut) {
  const bool h = aCut.Direction == cdHorizontal;
  const std::int64_t lStart = h ? aCut.X : aCut.Y, lEnd = lStart + aCut.Len, lLine = h ? aCut.Y : aCut.X;
  for (const bool lExact : {true, false}) {
    std::int32_t lBest = -1;
    std::int64_t lBestArea = 0;
    for (std::size_t i = 0; i < aSegments.size(); ++i) {
      const TPhysSegment& s = aSegments[i];
      const std::int64_t lFrom = h ? s.X : s.Y, lTo = lFrom + (h ? s.L : s.W);
      const std::int64_t lAcross = h ? s.Y : s.X, lAcrossEnd = lAcross + (h ? s.W : s.L);
      const bool lAlong = lExact ? (lFrom == lStart && lEnd == lTo) : (lFrom <= lStart && lEnd <= lTo);
      if (!lAlong || lLine < lAcross || lLine > lAcrossEnd) continue;
      const std::int64_t a = RectArea(s.L, s.W);
      if (lBest < 0 || a < lBestArea) {
        lBest = static_cast<std::int32_t>(i);
        lBestArea = a;
      }
    }
    if (lBest >= 0) return lBest;
  }
  return -1;
}

template <typename T>
TKvSharedArray<T> Share(std::vector<T>&& aValues) {
  return std::make_shared<const std::vector<T>>(std::move(aValues));
}

template <typename T>
std::size_t SizeOf(const TKvSharedArray<T>& aArray) {
  return aArray ? aArray->size() : 0;
}

bool StrictOverlap(std::int64_t aX1, std::int64_t aY1, std::int64_t aL1, std::int64_t aW1, std::int64_t aX2,
                   std::int64_t aY2, std::int64_t aL2, std::int64_t aW2) {
  return aX1 < aX2 + aL2 && aX2 < aX1 + aL1 && aY1 < aY2 + aW2 && aY2 < aY1 + aW1;
}

}  // namespace

std::vector<TSplitCutGeometry> TKvOstraCandidate::CutGeometries() const {
  std::vector<TSplitCutGeometry> lCuts;
  lCuts.reserve(theCuts.size());
  for (const TKvCut* c : theCuts) lCuts.push_back({c->thePosX, c->thePosY, c->theLength, c->theDirection});
  return lCuts;
}

bool TKvOstraCandidate::CutGeometryUnchanged(const TKvSharedArray<TSplitCutGeometry>& aCached) const {
  if (SizeOf(aCached) != theCuts.size()) return false;
  for (std::size_t i = 0; i < theCuts.size(); ++i) {
    const TKvCut& c = *theCuts[i];
    const TSplitCutGeometry& g = (*aCached)[i];
    if (g.X != c.thePosX || g.Y != c.thePosY || g.Len != c.theLength || g.Direction != c.theDirection) return false;
  }
  return true;
}

void TKvOstraCandidate::EnsureCutPathTopology() {
  const TKvConfiguration& c = Cfg();
  TCutPathTopologyCache& t = theCutPathTopologyCache;
  if (t.Valid && t.SheetLength == c.SheetLength && t.SheetWidth == c.SheetWidth && t.Kerf == c.Kerf &&
      SizeOf(t.CutSteps) == theCuts.size() && SizeOf(t.CutOwnerRects) == theCuts.size() && SizeOf(t.Segments) > 0 &&
      CutGeometryUnchanged(t.Cuts))
    return;
  std::vector<TSplitCutGeometry> lCuts = CutGeometries();
  // A cut takes one region and leaves two at most.
  std::vector<TPhysSegment> lSegments;
  lSegments.reserve(lCuts.size() + 2);
  lSegments.push_back(TPhysSegment{0, 0, c.SheetLength, c.SheetWidth, {}});
  std::vector<std::vector<TSegmentStep>> lCutSteps(lCuts.size());
  std::vector<TOwnerRect> lOwners(lCuts.size());
  const std::int32_t k = c.Kerf;
  for (std::size_t i = 0; i < lCuts.size(); ++i) {
    const TSplitCutGeometry& g = lCuts[i];
    const std::int32_t lOwnerIdx = CutOwnerSegment(lSegments, g);
    if (lOwnerIdx < 0) continue;
    TPhysSegment o = std::move(lSegments[static_cast<std::size_t>(lOwnerIdx)]);
    lSegments.erase(lSegments.begin() + lOwnerIdx);
    lOwners[i] = TOwnerRect{o.X, o.Y, o.L, o.W};
    const bool h = g.Direction == cdHorizontal;
    const auto lPart = [&](std::int32_t x, std::int32_t y, std::int32_t l, std::int32_t w, bool aFar) {
      if (l <= 0 || w <= 0) return;
      TPhysSegment p{x, y, l, w, {}};
      p.Steps.reserve(o.Steps.size() + 1);
      p.Steps.assign(o.Steps.begin(), o.Steps.end());
      p.Steps.push_back(TSegmentStep{h, aFar, static_cast<std::int32_t>(i)});
      lSegments.push_back(std::move(p));
    };
    if (h) {
      lPart(o.X, o.Y, o.L, g.Y - o.Y, false);
      lPart(o.X, g.Y + k, o.L, o.Y + o.W - g.Y - k, true);
    } else {
      lPart(o.X, o.Y, g.X - o.X, o.W, false);
      lPart(g.X + k, o.Y, o.X + o.L - g.X - k, o.W, true);
    }
    lCutSteps[i] = std::move(o.Steps);
  }
  t = TCutPathTopologyCache{};
  t.Valid = true;
  t.SheetLength = c.SheetLength;
  t.SheetWidth = c.SheetWidth;
  t.Kerf = k;
  t.Cuts = Share(std::move(lCuts));
  t.Segments = Share(std::move(lSegments));
  t.CutSteps = Share(std::move(lCutSteps));
  t.CutOwnerRects = Share(std::move(lOwners));
}

// Pieces, then reusable waste (both damageable), then plain waste; empty rectangles and rectangles without an
// owning region are left out.
void TKvOstraCandidate::EnsureMaterialPaths() {
  TCutPathTopologyCache& t = theCutPathTopologyCache;
  std::vector<TMaterialPathGeometry> lMaterials;
  lMaterials.reserve(thePieces.size() + theRecyclableWaste.size() + theWaste.size());
  for (const TKvOstraCandidatePiece& p : thePieces)
    lMaterials.push_back({p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth(), true});
  for (const TKvWaste& w : theRecyclableWaste) lMaterials.push_back({w.PosX, w.PosY, w.Length, w.Width, true});
  for (const TKvWaste& w : theWaste) lMaterials.push_back({w.PosX, w.PosY, w.Length, w.Width, false});
  const std::vector<TPhysSegment>& lSegments = *t.Segments;
  const auto lSame = [&] {
    if (!t.MaterialPathsValid || !t.Materials || !t.MaterialOwnerSegments || !t.MaterialSteps) return false;
    const std::vector<TMaterialPathGeometry>& lCached = *t.Materials;
    if (t.MaterialOwnerSegments->size() != lCached.size() || t.MaterialSteps->size() != lCached.size()) return false;
    std::size_t j = 0;
    for (const TMaterialPathGeometry& m : lMaterials) {
      if (m.L <= 0 || m.W <= 0) continue;
      if (j >= lCached.size()) return false;
      const TMaterialPathGeometry& g = lCached[j];
      const std::int32_t lOwner = (*t.MaterialOwnerSegments)[j++];
      if (g.X != m.X || g.Y != m.Y || g.L != m.L || g.W != m.W || g.Damageable != m.Damageable) return false;
      if (lOwner < -1 || lOwner >= static_cast<std::int32_t>(lSegments.size())) return false;
    }
    return j == lCached.size();
  };
  if (lSame()) return;
  std::vector<TMaterialPathGeometry> lKept;
  std::vector<std::int32_t> lOwners;
  std::vector<std::vector<TSegmentStep>> lSteps;
  lKept.reserve(lMaterials.size());
  lOwners.reserve(lMaterials.size());
  lSteps.reserve(lMaterials.size());
  for (const TMaterialPathGeometry& m : lMaterials) {
    if (m.L <= 0 || m.W <= 0) continue;
    const std::int32_t lOwner = OwnerSegment(lSegments, m.X, m.Y, m.L, m.W);
    lKept.push_back(m);
    lOwners.push_back(lOwner);
    lSteps.push_back(lOwner < 0 ? std::vector<TSegmentStep>{} : lSegments[static_cast<std::size_t>(lOwner)].Steps);
  }
  t.Materials = Share(std::move(lKept));
  t.MaterialOwnerSegments = Share(std::move(lOwners));
  t.MaterialSteps = Share(std::move(lSteps));
  t.MaterialPathsValid = true;
}

void TKvOstraCandidate::EnsureSplitPoints() {
  const std::int32_t k = Cfg().Kerf;
  TSplitPointCache& s = theSplitPointCache;
  if (s.Valid && s.Kerf == k && SizeOf(s.Points) == theCuts.size() && CutGeometryUnchanged(s.Cuts)) return;
  std::vector<TSplitCutGeometry> lCuts = CutGeometries();
  std::vector<std::vector<TSplitPointRec>> lPoints(lCuts.size());
  // Its two ends and a junction or two: most lists hold four points at most.
  for (std::vector<TSplitPointRec>& l : lPoints) l.reserve(4);
  const auto lAdd = [&](std::size_t aCut, std::int32_t aPos, TSplitOverrunDir aDir) {
    std::vector<TSplitPointRec>& l = lPoints[aCut];
    if (std::none_of(l.begin(), l.end(), [&](const TSplitPointRec& p) { return p.Pos == aPos && p.Dir == aDir; }))
      l.push_back({aPos, aDir});
  };
  // A vertical cut v and a horizontal cut h: the junction points that each gets from the other.
  const auto lRelate = [&](std::size_t v, std::size_t h) {
    const TSplitCutGeometry &V = lCuts[v], &H = lCuts[h];
    const std::int64_t x = V.X, y = V.Y, lLen = V.Len, t = H.Y, m = H.X, w = H.Len;
    if (m <= x && x < m + w) {
      if (y - k == t) lAdd(h, V.X, sodBottom);
      if (y + lLen == t) lAdd(h, V.X, sodTop);
    }
    if (y <= t && t < y + lLen) {
      if (x == m - k) lAdd(v, H.Y, sodRight);
      if (x == m + w) lAdd(v, H.Y, sodLeft);
    }
  };
  for (std::size_t i = 0; i < lCuts.size(); ++i) {
    const TSplitCutGeometry& g = lCuts[i];
    const bool h = g.Direction == cdHorizontal;
    lAdd(i, h ? g.X : g.Y, h ? sodLeft : sodTop);
    lAdd(i, (h ? g.X : g.Y) + g.Len, h ? sodRight : sodBottom);
    for (std::size_t j = 0; j < lCuts.size(); ++j) {
      if (lCuts[j].Direction == g.Direction) continue;
      if (h)
        lRelate(j, i);
      else
        lRelate(i, j);
    }
  }
  s.Valid = true;
  s.Kerf = k;
  s.Cuts = Share(std::move(lCuts));
  s.Points = Share(std::move(lPoints));
}

namespace {

struct TSolverRect {
  std::int64_t X, Y, L, W;
};

// Where the blade runs past split point aPoint of cut aCut when the cut lies moved by (aDX, aDY): aExcess long
// beyond the point and aKerf wide.
TSolverRect OverrunBox(const TSplitCutGeometry& aCut, const TSplitPointRec& aPoint, std::int64_t aDX, std::int64_t aDY,
                       std::int64_t aExcess, std::int64_t aKerf) {
  const bool h = aCut.Direction == cdHorizontal;
  const std::int64_t px = h ? aPoint.Pos + aDX : aCut.X + aDX, py = h ? aCut.Y + aDY : aPoint.Pos + aDY;
  switch (aPoint.Dir) {
    case sodLeft: return {px - aExcess, py, aExcess, aKerf};
    case sodTop: return {px, py - aExcess, aKerf, aExcess};
    case sodRight: return {px, py, aExcess, aKerf};
    case sodBottom: return {px, py, aKerf, aExcess};
  }
  return {};
}

// The iterative search for shift amounts: it raises one shift at a time by the smallest increment that clears a
// conflict (an overlap of materials, or an overrun that reaches protected material when its cut is made).
class TShiftSolver {
 public:
  struct TMat {
    std::int64_t X, Y, L, W;
    bool Damageable;
  };
  using TRect = TSolverRect;

  // Materials without an owning region take no part.
  TShiftSolver(TKvShiftModel& aModel, const std::vector<TMaterialPathGeometry>& aMaterials,
               const std::vector<std::int32_t>& aOwners, const std::vector<std::vector<TSegmentStep>>& aMaterialSteps,
               const std::vector<std::vector<TSegmentStep>>& aCutSteps, const std::vector<TSplitCutGeometry>& aCuts,
               const std::vector<std::vector<TSplitPointRec>>& aPoints, std::int32_t aExcess, std::int32_t aKerf,
               std::vector<std::int32_t>& aScratch)
      : theModel(aModel), theCuts(aCuts), thePoints(aPoints), theE(aExcess), theK(aKerf), theScratch(aScratch) {
    std::vector<std::size_t> lKept;
    for (std::size_t m = 0; m < aMaterials.size(); ++m)
      if (aOwners[m] >= 0) lKept.push_back(m);
    M = lKept.size();
    N = aModel.Shifts.size();
    C = aCuts.size();
    theScratch.assign((M + C) * N, -1);
    for (std::size_t m = 0; m < M; ++m)
      for (std::size_t s = 0; s < N; ++s) theScratch[m * N + s] = aModel.Attribution(aMaterialSteps[lKept[m]], s);
    for (std::size_t c = 0; c < C; ++c)
      for (std::size_t s = 0; s < N; ++s) theScratch[(M + c) * N + s] = aModel.Attribution(aCutSteps[c], s);
    thePos.resize(M);
    theBefore.assign(M * (C + 1), TRect{});
    for (std::size_t m = 0; m < M; ++m) {
      const TMaterialPathGeometry& g = aMaterials[lKept[m]];
      thePos[m] = TMat{g.X, g.Y, g.L, g.W, g.Damageable};
      for (std::size_t k = 0; k <= C; ++k) theBefore[k * M + m] = TRect{g.X, g.Y, g.L, g.W};
    }
    theCutDisp.assign(C, TRect{});
    for (std::size_t s = 0; s < N; ++s) Move(s, aModel.Shifts[s].Amount);
  }

  bool Solve(std::int32_t aLimit) {
    for (std::int32_t i = 0; i < aLimit; ++i) {
      Pass();
      if (theBestShift < 0) return !theDamage;
      theModel.Shifts[static_cast<std::size_t>(theBestShift)].Amount += static_cast<std::int32_t>(theBestInc);
      Move(static_cast<std::size_t>(theBestShift), theBestInc);
    }
    Pass();
    return theBestShift < 0 && !theDamage;
  }

 private:
  std::int32_t AttrM(std::size_t m, std::size_t s) const { return theScratch[m * N + s]; }
  std::int32_t AttrC(std::size_t c, std::size_t s) const { return theScratch[(M + c) * N + s]; }
  // Positions before cut k, the materials of one k side by side.
  TRect& Before(std::size_t m, std::size_t k) { return theBefore[k * M + m]; }

  void Move(std::size_t s, std::int64_t aInc) {
    const bool h = theModel.Shifts[s].IsH;
    const auto lShift = [&](auto& r) { (h ? r.Y : r.X) += aInc; };
    for (std::size_t m = 0; m < M; ++m) {
      const std::int32_t a = AttrM(m, s);
      if (a < 0) continue;
      lShift(thePos[m]);
      for (std::size_t k = static_cast<std::size_t>(a) + 1; k <= C; ++k) lShift(Before(m, k));
    }
    for (std::size_t c = 0; c < C; ++c) {
      const std::int32_t a = AttrC(c, s);
      if (a >= 0 && static_cast<std::int32_t>(c) > a) lShift(theCutDisp[c]);
    }
  }

  template <typename TA, typename TB>
  void Propose(const TA& a, const TB& b, std::size_t s) {
    std::int64_t lInc = 0;
    if (theModel.Shifts[s].IsH) {
      if (a.Y < b.Y) return;
      lInc = b.Y + b.W - a.Y;
    } else {
      if (a.X < b.X) return;
      lInc = b.X + b.L - a.X;
    }
    if (lInc > 0 && (theBestShift < 0 || lInc < theBestInc)) {
      theBestInc = lInc;
      theBestShift = static_cast<std::int32_t>(s);
    }
  }

  void Pass() {
    theBestShift = -1;
    theBestInc = 0;
    theDamage = false;
    for (std::size_t i = 0; i < M; ++i)
      for (std::size_t j = i + 1; j < M; ++j) {
        const TMat &a = thePos[i], &b = thePos[j];
        if (!StrictOverlap(a.X, a.Y, a.L, a.W, b.X, b.Y, b.L, b.W)) continue;
        if (a.Damageable || b.Damageable) theDamage = true;
        for (std::size_t s = 0; s < N; ++s)
          if (AttrM(i, s) >= 0 && AttrM(j, s) < 0) Propose(a, b, s);
        for (std::size_t s = 0; s < N; ++s)
          if (AttrM(j, s) >= 0 && AttrM(i, s) < 0) Propose(b, a, s);
      }
    for (std::size_t c = 0; c < C; ++c) Overruns(c);
  }

  void Overruns(std::size_t c) {
    const TSplitCutGeometry& g = theCuts[c];
    const bool h = g.Direction == cdHorizontal;
    const TRect& d = theCutDisp[c];
    const std::int64_t lLine = h ? g.Y + d.Y : g.X + d.X;
    const auto lClass = [&](TSplitOverrunDir aDir) {
      if (h) return aDir == sodLeft || aDir == sodRight ? 0 : (aDir == sodTop ? 1 : 2);
      return aDir == sodTop || aDir == sodBottom ? 0 : (aDir == sodLeft ? 1 : 2);
    };
    std::vector<std::size_t>* lLists = theLists;
    for (int i = 0; i < 3; ++i) lLists[i].clear();
    bool lBuilt[3] = {false, false, false};
    for (const TSplitPointRec& p : thePoints[c]) {
      const int lCls = lClass(p.Dir);
      if (!lBuilt[lCls]) {
        lBuilt[lCls] = true;
        const std::int64_t lFrom = lCls == 1 ? lLine - theE : lLine, lTo = lCls == 0 ? lLine + theK : lFrom + theE;
        for (std::size_t m = 0; m < M; ++m) {
          if (!thePos[m].Damageable) continue;
          const TRect& r = Before(m, c + 1);
          const std::int64_t a0 = h ? r.Y : r.X, a1 = a0 + (h ? r.W : r.L);
          if (a0 < lTo && lFrom < a1) lLists[lCls].push_back(m);
        }
      }
      const TRect lBox = OverrunBox(g, p, d.X, d.Y, theE, theK);
      const auto ci = static_cast<std::int32_t>(c);
      for (const std::size_t m : lLists[lCls]) {
        const TRect& r = Before(m, c + 1);
        if (!StrictOverlap(lBox.X, lBox.Y, lBox.L, lBox.W, r.X, r.Y, r.L, r.W)) continue;
        theDamage = true;
        for (std::size_t s = 0; s < N; ++s) {
          const std::int32_t am = AttrM(m, s), ac = AttrC(c, s);
          if (am >= 0 && am <= ci && (ac < 0 || ac >= ci)) Propose(r, lBox, s);
        }
        for (std::size_t s = 0; s < N; ++s) {
          const std::int32_t am = AttrM(m, s), ac = AttrC(c, s);
          if (ac >= 0 && ac < ci && (am < 0 || am > ci)) Propose(lBox, r, s);
        }
      }
    }
  }

  TKvShiftModel& theModel;
  const std::vector<TSplitCutGeometry>& theCuts;
  const std::vector<std::vector<TSplitPointRec>>& thePoints;
  std::int64_t theE, theK;
  std::vector<std::int32_t>& theScratch;
  std::size_t M = 0, N = 0, C = 0;
  std::vector<TMat> thePos;
  std::vector<TRect> theBefore;
  std::vector<std::size_t> theLists[3];  // the damageable materials in the bands of one cut's point classes
  std::vector<TRect> theCutDisp;
  std::int32_t theBestShift = -1;
  std::int64_t theBestInc = 0;
  bool theDamage = false;
};

}  // namespace

TKvShiftModel TKvOstraCandidate::BuildShiftModel(bool aAmountsFromCuts) const {
  const std::vector<std::vector<TSegmentStep>>& lCutSteps = *theCutPathTopologyCache.CutSteps;
  TKvShiftModel lModel;
  lModel.IsShiftCut.resize(theCuts.size(), 0);
  for (std::size_t i = 0; i < theCuts.size(); ++i) {
    const TKvCut& c = *theCuts[i];
    if (!c.theNeedShift) continue;
    lModel.IsShiftCut[i] = 1;
    const std::int32_t lAmount = aAmountsFromCuts && c.theShiftDistance > 0 ? c.theShiftDistance : Cfg().CutExcess;
    lModel.Shifts.push_back({c.theDirection == cdHorizontal, static_cast<std::int32_t>(i), &lCutSteps[i], lAmount});
  }
  return lModel;
}

// The solve reads nothing but what the overlimit key holds (the sheet, kerf, cut excess and iteration limit, every
// cut with its shift flag, every piece and waste rectangle) and the model built from the shift cuts, so a layout
// with the same key gets the same plan.
bool TKvOstraCandidate::SolveShiftAmounts(TKvShiftModel& aModel) {
  TKvCandidateThreadState& lThread = CandidateThreadState();
  std::vector<std::int32_t> lKey = OverlimitKey();
  std::uint64_t lHash = 1469598103934665603ULL;
  for (const std::int32_t v : lKey) lHash = (lHash ^ static_cast<std::uint32_t>(v)) * 1099511628211ULL;
  for (const TKvShiftSolveCacheEntry& e : lThread.ShiftSolveCache) {
    if (e.Hash != lHash || e.Configuration != theConfiguration || e.Amounts.size() != aModel.Shifts.size() ||
        e.Key != lKey)
      continue;
    for (std::size_t i = 0; i < e.Amounts.size(); ++i) aModel.Shifts[i].Amount = e.Amounts[i];
    ++lThread.ShiftSolveCacheHits;
    return e.Clean;
  }
  EnsureMaterialPaths();
  EnsureSplitPoints();
  const TKvConfiguration& c = Cfg();
  const TCutPathTopologyCache& t = theCutPathTopologyCache;
  TShiftSolver lSolver(aModel, *t.Materials, *t.MaterialOwnerSegments, *t.MaterialSteps, *t.CutSteps,
                       *theSplitPointCache.Cuts, *theSplitPointCache.Points, c.CutExcess, c.Kerf,
                       lThread.SolverScratch);
  const std::int32_t lLimit =
      c.Tuning.MaxShiftSolveIterations < 1 ? DefaultTuning().MaxShiftSolveIterations : c.Tuning.MaxShiftSolveIterations;
  const bool lClean = lSolver.Solve(lLimit);
  TKvShiftSolveCacheEntry& lEntry = lThread.ShiftSolveCache[lThread.ShiftSolveCacheIndex];
  lThread.ShiftSolveCacheIndex =
      (lThread.ShiftSolveCacheIndex + 1) % static_cast<std::int32_t>(std::size(lThread.ShiftSolveCache));
  lEntry.Configuration = theConfiguration;
  lEntry.Hash = lHash;
  lEntry.Key = std::move(lKey);
  lEntry.Clean = lClean;
  lEntry.Amounts.resize(aModel.Shifts.size());
  for (std::size_t i = 0; i < aModel.Shifts.size(); ++i) lEntry.Amounts[i] = aModel.Shifts[i].Amount;
  return lClean;
}

namespace {

// The kerf of a cut as a rectangle.
TSolverRect KerfRect(const TSplitCutGeometry& aCut, std::int64_t aKerf) {
  if (aCut.Direction == cdHorizontal) return {aCut.X, aCut.Y, aCut.Len, aKerf};
  return {aCut.X, aCut.Y, aKerf, aCut.Len};
}

bool Touch(const TSolverRect& a, const TSolverRect& b) {
  return a.X <= b.X + b.L && b.X <= a.X + a.L && a.Y <= b.Y + b.W && b.Y <= a.Y + a.W;
}

}  // namespace

// The solver moves a material and an overrun box only by the shifts of the model: a shift moves the material before
// cut c when it is attributed to a cut up to c, and the box of cut c when it is attributed to a cut before c. When
// every shift moves both or neither, their overlap stays in every pass, the solver finds no increment for it and
// ends with damage. Their start is the solver's: every amount at the cut excess, as the plan is first built.
bool TKvOstraCandidate::HasFixedOverrunDamageNear(std::int32_t aCutIndex) {
  const TKvConfiguration& c = Cfg();
  if (c.CutExcess <= 0 || aCutIndex < 0 || static_cast<std::size_t>(aCutIndex) >= theCuts.size()) return false;
  EnsureCutPathTopology();
  const TKvShiftModel lModel = BuildShiftModel(false);
  EnsureMaterialPaths();
  EnsureSplitPoints();
  const TCutPathTopologyCache& t = theCutPathTopologyCache;
  const std::vector<TMaterialPathGeometry>& lMaterials = *t.Materials;
  const std::vector<TSplitCutGeometry>& lCuts = *theSplitPointCache.Cuts;
  const std::vector<std::vector<TSplitPointRec>>& lPoints = *theSplitPointCache.Points;
  const std::size_t N = lModel.Shifts.size();
  // Everything moves only towards higher positions, by the amounts of one axis at most.
  std::int64_t lReachX = 0, lReachY = 0;
  for (const TKvPhysShift& s : lModel.Shifts) (s.IsH ? lReachY : lReachX) += s.Amount;
  const auto lMoved = [&](const std::vector<TSegmentStep>& aPath, std::size_t aLimit, std::vector<char>& aMoves,
                          TSolverRect& aRect, bool aUpTo) {
    for (std::size_t s = 0; s < N; ++s) {
      const std::int32_t a = lModel.Attribution(aPath, s);
      const bool lMoves =
          a >= 0 && (aUpTo ? a <= static_cast<std::int32_t>(aLimit) : a < static_cast<std::int32_t>(aLimit));
      aMoves[s] = lMoves ? 1 : 0;
      if (lMoves) (lModel.Shifts[s].IsH ? aRect.Y : aRect.X) += lModel.Shifts[s].Amount;
    }
  };
  const TSolverRect lNear = KerfRect(lCuts[static_cast<std::size_t>(aCutIndex)], c.Kerf);
  std::vector<char> lCutMoves(N), lMaterialMoves(N);
  for (std::size_t k = 0; k < lCuts.size(); ++k) {
    if (!Touch(KerfRect(lCuts[k], c.Kerf), lNear)) continue;
    TSolverRect d{0, 0, 0, 0};
    lMoved((*t.CutSteps)[k], k, lCutMoves, d, false);
    for (const TSplitPointRec& p : lPoints[k]) {
      const TSolverRect b = OverrunBox(lCuts[k], p, d.X, d.Y, c.CutExcess, c.Kerf);
      for (std::size_t m = 0; m < lMaterials.size(); ++m) {
        const TMaterialPathGeometry& g = lMaterials[m];
        if (!g.Damageable || (*t.MaterialOwnerSegments)[m] < 0) continue;
        if (!(g.X < b.X + b.L && b.X < std::int64_t{g.X} + g.L + lReachX && g.Y < b.Y + b.W &&
              b.Y < std::int64_t{g.Y} + g.W + lReachY))
          continue;
        TSolverRect r{g.X, g.Y, g.L, g.W};
        lMoved((*t.MaterialSteps)[m], k, lMaterialMoves, r, true);
        if (StrictOverlap(b.X, b.Y, b.L, b.W, r.X, r.Y, r.L, r.W) && lMaterialMoves == lCutMoves) return true;
      }
    }
  }
  return false;
}

void TKvOstraCandidate::StampShiftModel(const TKvShiftModel& aModel) {
  const TCutPathTopologyCache& t = theCutPathTopologyCache;
  const std::vector<TPhysSegment>& lSegments = *t.Segments;
  const std::vector<std::vector<TSegmentStep>>& lCutSteps = *t.CutSteps;
  std::vector<std::int32_t> lShift(theCuts.size(), 0), lExecuted(theCuts.size(), 0);
  for (const TKvPhysShift& s : aModel.Shifts) {
    const auto ci = static_cast<std::size_t>(s.CutIndex);
    if (ci >= theCuts.size()) continue;
    lShift[ci] = s.Amount;
    std::vector<TSegmentStep> lFar = *s.OwnerSteps;
    lFar.push_back(TSegmentStep{s.IsH, true, s.CutIndex});
    const TKvShiftDelta lAfter = aModel.Displacement(lFar, s.CutIndex + 1),
                        lBefore = aModel.Displacement(lFar, s.CutIndex);
    lExecuted[ci] = static_cast<std::int32_t>(s.IsH ? lAfter.Y - lBefore.Y : lAfter.X - lBefore.X);
  }
  const auto lDeltaOf = [&](std::int32_t aX, std::int32_t aY, std::int32_t aL, std::int32_t aW) {
    const std::int32_t lOwner = OwnerSegment(lSegments, aX, aY, aL, aW);
    return lOwner < 0 ? TKvShiftDelta{} : aModel.Displacement(lSegments[static_cast<std::size_t>(lOwner)].Steps, -1);
  };
  for (TKvOstraCandidatePiece& p : thePieces) {
    const TKvShiftDelta d = lDeltaOf(p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth());
    p.SetPhysPos(static_cast<std::int32_t>(p.GetPosX() + d.X), static_cast<std::int32_t>(p.GetPosY() + d.Y));
  }
  for (auto* lList : {&theRecyclableWaste, &theWaste})
    for (TKvWaste& w : *lList) {
      const TKvShiftDelta d = lDeltaOf(w.PosX, w.PosY, w.Length, w.Width);
      w.PhysPosX = static_cast<std::int32_t>(w.PosX + d.X);
      w.PhysPosY = static_cast<std::int32_t>(w.PosY + d.Y);
    }
  const auto lSegmentDelta = [&](TKvSegment& g) {
    const TKvShiftDelta d = lDeltaOf(g.thePosX, g.thePosY, g.theLength, g.theWidth);
    g.theShiftDeltaX = static_cast<std::int32_t>(d.X);
    g.theShiftDeltaY = static_cast<std::int32_t>(d.Y);
  };
  for (auto& g : theSegments) lSegmentDelta(*g);
  if (theSegment) lSegmentDelta(*theSegment);
  for (std::size_t i = 0; i < theCuts.size(); ++i) {
    const TKvShiftDelta d = aModel.Displacement(lCutSteps[i], -1);
    const TKvCut& c = *theCuts[i];
    const auto x = static_cast<std::int32_t>(c.thePosX + d.X), y = static_cast<std::int32_t>(c.thePosY + d.Y);
    if (c.thePhysPosX == x && c.thePhysPosY == y && c.theShiftDistance == lShift[i] &&
        c.theExecutedShiftDistance == lExecuted[i])
      continue;
    UnshareCuts();
    TKvCut& w = *CutAt(static_cast<std::int32_t>(i));
    w.thePhysPosX = x;
    w.thePhysPosY = y;
    w.theShiftDistance = lShift[i];
    w.theExecutedShiftDistance = lExecuted[i];
  }
}

void TKvOstraCandidate::StampLayoutPositions(bool aResetSegments) {
  for (TKvOstraCandidatePiece& p : thePieces) p.SetPhysPos(p.GetPosX(), p.GetPosY());
  for (auto* lList : {&theWaste, &theRecyclableWaste})
    for (TKvWaste& w : *lList) {
      w.PhysPosX = w.PosX;
      w.PhysPosY = w.PosY;
    }
  const auto lStale = [](const TKvCut* aCut) {
    return aCut->thePhysPosX != aCut->thePosX || aCut->thePhysPosY != aCut->thePosY || aCut->theShiftDistance != 0 ||
           aCut->theExecutedShiftDistance != 0;
  };
  if (std::any_of(theCuts.begin(), theCuts.end(), lStale)) {
    UnshareCuts();
    for (TKvCut* lCut : theCuts) {
      lCut->thePhysPosX = lCut->thePosX;
      lCut->thePhysPosY = lCut->thePosY;
      lCut->theShiftDistance = lCut->theExecutedShiftDistance = 0;
    }
  }
  if (!aResetSegments) return;
  for (auto& s : theSegments) s->theShiftDeltaX = s->theShiftDeltaY = 0;
  if (theSegment) theSegment->theShiftDeltaX = theSegment->theShiftDeltaY = 0;
}

void TKvOstraCandidate::CountShiftCuts(std::int32_t& aTotal, std::int32_t& aHorz, std::int32_t& aVert) const {
  aTotal = aHorz = aVert = 0;
  for (const TKvCut* lCut : theCuts) {
    if (!lCut->theNeedShift) continue;
    ++aTotal;
    ++(lCut->theDirection == cdHorizontal ? aHorz : aVert);
  }
}

// Every shift moves everything beyond its cut line, across the whole sheet, by the cut excess.
void TKvOstraCandidate::ComputePhysicalPositionsFullSide() {
  const TKvConfiguration& c = Cfg();
  if (c.CutExcess <= 0) return;
  std::vector<std::int64_t> lVertBounds, lHorzBounds;
  for (const TKvCut* lCut : theCuts) {
    if (!lCut->theNeedShift) continue;
    if (lCut->theDirection == cdHorizontal)
      lHorzBounds.push_back(std::int64_t{lCut->thePosY} + c.Kerf);
    else
      lVertBounds.push_back(std::int64_t{lCut->thePosX} + c.Kerf);
  }
  const auto lMap = [&](std::int32_t aPos, const std::vector<std::int64_t>& aBounds) {
    const auto n = std::count_if(aBounds.begin(), aBounds.end(), [&](std::int64_t b) { return b <= aPos; });
    return static_cast<std::int32_t>(aPos + n * std::int64_t{c.CutExcess});
  };
  for (TKvOstraCandidatePiece& p : thePieces)
    p.SetPhysPos(lMap(p.GetPosX(), lVertBounds), lMap(p.GetPosY(), lHorzBounds));
  for (auto* lList : {&theRecyclableWaste, &theWaste})
    for (TKvWaste& w : *lList) {
      w.PhysPosX = lMap(w.PosX, lVertBounds);
      w.PhysPosY = lMap(w.PosY, lHorzBounds);
    }
  for (std::size_t i = 0; i < theCuts.size(); ++i) {
    const TKvCut& lCut = *theCuts[i];
    const std::int32_t x = lMap(lCut.thePosX, lVertBounds), y = lMap(lCut.thePosY, lHorzBounds);
    if (lCut.thePhysPosX == x && lCut.thePhysPosY == y) continue;
    UnshareCuts();
    CutAt(static_cast<std::int32_t>(i))->thePhysPosX = x;
    CutAt(static_cast<std::int32_t>(i))->thePhysPosY = y;
  }
}

void TKvOstraCandidate::ComputePhysicalPositionsSegLocal(bool aForceSolve, bool aStampPositions) {
  theSegLocalSolveClean = true;
  std::int32_t lTotal = 0, lHorz = 0, lVert = 0;
  CountShiftCuts(lTotal, lHorz, lVert);
  if (lTotal == 0 && !theEvalMachineFit && !aForceSolve) {
    StampLayoutPositions(false);
    return;
  }
  // Without cut excess no overrun reaches anything and every shift moves material by 0: the plan is clean and
  // every physical position is the layout position.
  if (Cfg().CutExcess <= 0 && !theEvalMachineFit) {
    if (aStampPositions) StampLayoutPositions(true);
    return;
  }
  EnsureCutPathTopology();
  if (theEvalMachineFit && !aForceSolve) {
    FirstMoveWork();
    return;
  }
  TKvShiftModel lModel = BuildShiftModel(false);
  theSegLocalSolveClean = SolveShiftAmounts(lModel);
  if (theEvalMachineFit) {
    if (theSegLocalSolveClean) {
      EvalMachineFitSegLocal(lModel);
    } else {
      theMachineFitOk = false;
      theMachineFitMsg = "segment-local shift plan is unsolvable";
    }
  }
  if (aStampPositions && (!theEvalMachineFit || theMachineFitStrict || theMachineFitOk)) StampShiftModel(lModel);
}

bool TKvOstraCandidate::ApplySolvedPhysicalPositions() {
  ComputePhysicalPositionsSegLocal(true, true);
  return theSegLocalSolveClean;
}

bool TKvOstraCandidate::CheckCutExcessOverlapsPhysSegLocal() {
  ComputePhysicalPositionsSegLocal(true, true);
  return !theSegLocalSolveClean;
}

bool TKvOstraCandidate::CheckCutExcessOverlapsPhys() {
  const bool lDamage = !ApplySolvedPhysicalPositions();
  ComputePhysicalPositionsFullSide();
  return lDamage;
}

// The cuts in their order: a shift cut first pushes what lies beyond it, then its overrun box must miss every
// piece and reusable rectangle (plain waste may be hit).
bool TKvOstraCandidate::CheckCutExcessOverlapsPhysFullSide() const {
  const TKvConfiguration& c = Cfg();
  if (c.CutExcess <= 0) return false;
  struct TSim {
    std::int64_t X, Y, L, W;
  };
  std::vector<TSim> lRects, lCuts;
  for (const TKvOstraCandidatePiece& p : thePieces)
    lRects.push_back({p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth()});
  for (const TKvWaste& w : theRecyclableWaste) lRects.push_back({w.PosX, w.PosY, w.Length, w.Width});
  for (const TKvCut* lCut : theCuts) lCuts.push_back({lCut->thePosX, lCut->thePosY, lCut->theLength, 0});
  const std::int64_t E = c.CutExcess, K = c.Kerf;
  for (std::size_t j = 0; j < theCuts.size(); ++j) {
    const bool h = theCuts[j]->theDirection == cdHorizontal;
    const TSim lCut = lCuts[j];
    if (theCuts[j]->theNeedShift) {
      const std::int64_t lBound = (h ? lCut.Y : lCut.X) + K;
      for (TSim& r : lRects)
        if ((h ? r.Y : r.X) >= lBound) (h ? r.Y : r.X) += E;
      for (std::size_t i = 0; i < lCuts.size(); ++i)
        if (i != j && (h ? lCuts[i].Y : lCuts[i].X) >= lBound) (h ? lCuts[i].Y : lCuts[i].X) += E;
    }
    const TSim lBox = h ? TSim{lCut.X - E, lCut.Y, lCut.L + 2 * E, K} : TSim{lCut.X, lCut.Y - E, K, lCut.L + 2 * E};
    for (const TSim& r : lRects)
      if (StrictOverlap(lBox.X, lBox.Y, lBox.L, lBox.W, r.X, r.Y, r.L, r.W)) return true;
  }
  return false;
}

std::int32_t TKvOstraCandidate::IndexOfCutGeometry(TCutDirection aDirection, std::int32_t aPosX, std::int32_t aPosY,
                                                   std::int32_t aLength) const {
  for (std::size_t i = 0; i < theCuts.size(); ++i) {
    const TKvCut& c = *theCuts[i];
    if (c.theDirection == aDirection && c.thePosX == aPosX && c.thePosY == aPosY && c.theLength == aLength)
      return static_cast<std::int32_t>(i);
  }
  return -1;
}

void TKvOstraCandidate::LoadLayoutForSolver(const std::vector<TKvWaste>& aDamageable,
                                            const std::vector<TKvWaste>& aWaste,
                                            const std::vector<TKvSolverLayoutCut>& aCuts) {
  Check(theCuts.empty(), "LoadLayoutForSolver requires a freshly created candidate");
  theRecyclableWaste = aDamageable;
  theWaste = aWaste;
  for (auto* lList : {&theRecyclableWaste, &theWaste})
    for (TKvWaste& w : *lList) {
      w.PhysPosX = w.PosX;
      w.PhysPosY = w.PosY;
    }
  for (const TKvSolverLayoutCut& c : aCuts) {
    auto* lCut = new TKvCut(c.X, c.Y, c.IsH ? cdHorizontal : cdVertical, c.Len);
    lCut->theNeedShift = c.NeedShift;
    lCut->theIndex = static_cast<std::int32_t>(theCuts.size());
    theCuts.push_back(lCut);
    (c.IsH ? theHorzCuts : theVertCuts).push_back(lCut);
  }
}

bool TKvOstraCandidate::PrepareLoadedLayoutAsComplete() {
  theSegment.reset();
  theSegments.clear();
  SyncShiftTrackingWithCuts(false);
  return true;
}

// --- Machine envelope and first move ---

// C1 (the first vertical shift), its amount sd and the first-move distance G of one shift model.
struct TKvFirstMove {
  std::int32_t C1 = -1;  // cut index, -1 without a first move
  const std::vector<TSegmentStep>* OwnerSteps = nullptr;
  std::int64_t Sd = 0;
  std::int64_t G = 0;
  const std::vector<char>* IsShiftCut = nullptr;

  // The path lies in the region that the first move carries.
  bool InRegion(const std::vector<TSegmentStep>& aPath) const {
    if (C1 < 0) return false;
    const std::vector<TSegmentStep>& r = *OwnerSteps;
    if (StartsWith(aPath, r, r.size())) return true;
    for (std::size_t j = 0; j < r.size(); ++j) {
      const TSegmentStep& s = r[j];
      if (s.IsH || s.Far || !(*IsShiftCut)[static_cast<std::size_t>(s.SplitCutIndex)]) continue;
      if (aPath.size() > j && StartsWith(aPath, r, j) && !aPath[j].IsH && aPath[j].Far) return true;
    }
    return false;
  }
};

TKvFirstMove TKvOstraCandidate::FindFirstMove(const TKvShiftModel& aModel) const {
  TKvFirstMove f;
  f.IsShiftCut = &aModel.IsShiftCut;
  for (const TKvPhysShift& s : aModel.Shifts) {
    if (s.IsH) continue;
    f.C1 = s.CutIndex;
    f.OwnerSteps = s.OwnerSteps;
    f.Sd = s.Amount <= 0 ? Cfg().CutExcess : s.Amount;
    std::vector<TSegmentStep> lFar = *s.OwnerSteps;
    lFar.push_back(TSegmentStep{false, true, s.CutIndex});
    f.G = std::max(f.Sd, aModel.Displacement(lFar, -1).X);
    break;
  }
  return f;
}

// The first cut before aBefore in the band left of x = aX within the owner's height, or -1.
std::int32_t TKvOstraCandidate::FirstMoveBlock(std::int32_t aX, const TOwnerRect& aOwner, std::int32_t aBefore) const {
  if (aX <= 0 || aOwner.W <= 0) return -1;
  const std::int64_t k = Cfg().Kerf;
  for (std::int32_t i = 0; i < aBefore && i < static_cast<std::int32_t>(theCuts.size()); ++i) {
    const TKvCut& c = *CutAt(i);
    const bool h = c.theDirection == cdHorizontal;
    const std::int64_t lExtX = h ? c.theLength : k, lExtY = h ? k : c.theLength;
    if (c.thePosX < aX && c.thePosX + lExtX > 0 && c.thePosY < std::int64_t{aOwner.Y} + aOwner.W &&
        aOwner.Y < c.thePosY + lExtY)
      return i;
  }
  return -1;
}

bool TKvOstraCandidate::SpansOwnerHeight(std::int32_t aCut) const {
  const TOwnerRect& o = (*theCutPathTopologyCache.CutOwnerRects)[static_cast<std::size_t>(aCut)];
  const TKvCut& c = *CutAt(aCut);
  return o.Y >= c.thePosY && std::int64_t{c.thePosY} + c.theLength >= std::int64_t{o.Y} + o.W;
}

std::int32_t TKvOstraCandidate::FirstVerticalShiftCut() const {
  for (std::size_t i = 0; i < theCuts.size(); ++i)
    if (theCuts[i]->theNeedShift && theCuts[i]->theDirection == cdVertical) return static_cast<std::int32_t>(i);
  return -1;
}

void TKvOstraCandidate::MoveCutTo(std::int32_t aFrom, std::int32_t aTo) {
  UnshareCuts();
  TKvCut* lCut = CutAt(aFrom);
  theCuts.erase(theCuts.begin() + aFrom);
  theCuts.insert(theCuts.begin() + aTo, lCut);
  RenumberCuts();
  ClearSplitPointCache();
  EnsureCutPathTopology();
}

// The cut at aIndex is the first vertical shift cut, spans its owner's height and has no block before it.
bool TKvOstraCandidate::IsUsableFirstMove(std::int32_t aIndex) const {
  if (FirstVerticalShiftCut() != aIndex || !SpansOwnerHeight(aIndex)) return false;
  const TOwnerRect& o = (*theCutPathTopologyCache.CutOwnerRects)[static_cast<std::size_t>(aIndex)];
  return FirstMoveBlock(CutAt(aIndex)->thePosX, o, aIndex) < 0;
}

std::int32_t TKvOstraCandidate::FirstMoveSlot(std::int32_t aCut) const {
  const std::int32_t lC1 = FirstVerticalShiftCut();
  if (lC1 < 0 || lC1 >= aCut) return -1;
  const TKvCut& c = *CutAt(aCut);
  if (c.theDirection != cdVertical || !c.theNeedShift) return -1;
  const TOwnerRect& o = (*theCutPathTopologyCache.CutOwnerRects)[static_cast<std::size_t>(aCut)];
  if (o.L <= 0 || o.W <= 0 || !SpansOwnerHeight(aCut)) return -1;
  const std::vector<TSegmentStep>& lPath = (*theCutPathTopologyCache.CutSteps)[static_cast<std::size_t>(aCut)];
  const std::int32_t lSlot = lPath.empty() ? 0 : lPath.back().SplitCutIndex + 1;
  if (lSlot > lC1 || FirstMoveBlock(c.thePosX, o, lSlot) >= 0) return -1;
  return lSlot;
}

// Moves C1 to the first place from its block on at which it works as the first move; true when it moved.
bool TKvOstraCandidate::StrictReorder() {
  const std::int32_t lC1 = FirstVerticalShiftCut();
  if (lC1 < 0) return false;
  const TOwnerRect lOwner = (*theCutPathTopologyCache.CutOwnerRects)[static_cast<std::size_t>(lC1)];
  const std::int32_t lBlock = FirstMoveBlock(CutAt(lC1)->thePosX, lOwner, lC1);
  if (lBlock < 0) return false;
  std::int32_t lAt = lC1;
  for (std::int32_t p = lBlock; p < lC1; ++p) {
    MoveCutTo(lAt, p);
    lAt = p;
    if (IsUsableFirstMove(p)) return true;
  }
  MoveCutTo(lAt, lC1);
  return false;
}

void TKvOstraCandidate::PromoteToFirstMove(std::int32_t aCut) {
  const std::int32_t s = FirstMoveSlot(aCut);
  if (s < 0) return;
  const std::vector<TOwnerRect> lOwners = *theCutPathTopologyCache.CutOwnerRects;
  MoveCutTo(aCut, s);
  bool lKeep = IsUsableFirstMove(s);
  const std::vector<TOwnerRect>& lNow = *theCutPathTopologyCache.CutOwnerRects;
  for (std::int32_t i = 0; lKeep && i < static_cast<std::int32_t>(lOwners.size()); ++i) {
    const std::int32_t lNew = i == aCut ? s : (i >= s && i < aCut ? i + 1 : i);
    const TOwnerRect &a = lOwners[static_cast<std::size_t>(i)], &b = lNow[static_cast<std::size_t>(lNew)];
    lKeep = a.X == b.X && a.Y == b.Y && a.L == b.L && a.W == b.W;
  }
  if (!lKeep) MoveCutTo(s, aCut);
  theMachineFitOrderChanged = lKeep;
}

void TKvOstraCandidate::FirstMoveWork() {
  if (theFirstMovePromotePlus1 >= 1) {
    PromoteToFirstMove(theFirstMovePromotePlus1 - 1);
    return;
  }
  if (theFirstMovePromotePlus1 < 0) {
    theFirstMoveCandidates.clear();
    for (std::int32_t j = 0; j < static_cast<std::int32_t>(theCuts.size()); ++j)
      if (FirstMoveSlot(j) >= 0) theFirstMoveCandidates.push_back(j);
    return;
  }
  if (theMachineFitStrict && StrictReorder()) theMachineFitOrderChanged = true;
  const TKvShiftModel lModel = BuildShiftModel(true);
  EvalMachineFitSegLocal(lModel);
}

std::string TKvOstraCandidate::MachineFrameOverlap(const TKvShiftModel& aModel, const TKvFirstMove& aFirst) const {
  const TCutPathTopologyCache& t = theCutPathTopologyCache;
  const std::vector<TPhysSegment>& lSegments = *t.Segments;
  struct TItem {
    const char* Label;
    std::int64_t X, Y, L, W;
  };
  std::vector<TItem> lItems;
  const auto lAdd = [&](const char* aLabel, std::int32_t x, std::int32_t y, std::int32_t l, std::int32_t w) {
    const std::int32_t lOwner = OwnerSegment(lSegments, x, y, l, w);
    std::int64_t mx = x, my = y;
    if (lOwner >= 0) {
      const std::vector<TSegmentStep>& lPath = lSegments[static_cast<std::size_t>(lOwner)].Steps;
      const TKvShiftDelta d = aModel.Displacement(lPath, -1);
      mx += d.X - (aFirst.InRegion(lPath) ? aFirst.G : 0);
      my += d.Y;
    }
    lItems.push_back({aLabel, mx, my, l, w});
  };
  for (const TKvOstraCandidatePiece& p : thePieces)
    lAdd("piece", p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth());
  for (const TKvWaste& w : theRecyclableWaste) lAdd("reusable", w.PosX, w.PosY, w.Length, w.Width);
  for (const TKvWaste& w : theWaste) lAdd("waste", w.PosX, w.PosY, w.Length, w.Width);
  for (std::size_t i = 0; i < lItems.size(); ++i)
    for (std::size_t j = i + 1; j < lItems.size(); ++j) {
      const TItem &a = lItems[i], &b = lItems[j];
      const std::int64_t ox = std::min(a.X + a.L, b.X + b.L) - std::max(a.X, b.X);
      const std::int64_t oy = std::min(a.Y + a.W, b.Y + b.W) - std::max(a.Y, b.Y);
      if (ox > 1 && oy > 1)
        return fmt::format("machine-frame overlap: {} and {} overlap by {}x{}", a.Label, b.Label, ox, oy);
    }
  return "";
}

// The envelope test of one item along the cutting sequence: "" or the first violation.
std::string TKvOstraCandidate::EnvelopeViolation(const TKvShiftModel& aModel, const TKvFirstMove& aFirst,
                                                 const char* aLabel, std::int32_t aX, std::int32_t aY, std::int32_t aL,
                                                 std::int32_t aW) {
  const TKvConfiguration& c = Cfg();
  const std::vector<TPhysSegment>& lSegments = *theCutPathTopologyCache.Segments;
  const std::int32_t lOwner = OwnerSegment(lSegments, aX, aY, aL, aW);
  if (lOwner < 0) return fmt::format("{} has no owning segment", aLabel);
  const std::vector<TSegmentStep>& lPath = lSegments[static_cast<std::size_t>(lOwner)].Steps;
  const bool lInRegion = aFirst.InRegion(lPath);
  for (std::size_t lTime = 0; lTime <= aModel.Shifts.size(); ++lTime) {
    const std::int32_t lLimit = lTime == 0 ? 0 : aModel.Shifts[lTime - 1].CutIndex + 1;
    const std::string lSuffix = lTime == 0 ? std::string() : fmt::format(" (after shift {})", lLimit);
    const TKvShiftDelta d = aModel.Displacement(lPath, lLimit);
    const std::int64_t x = aX + d.X - (lInRegion && aFirst.C1 >= 0 && aFirst.C1 < lLimit ? aFirst.G : 0);
    const std::int64_t y = aY + d.Y;
    if (x < c.WorkspaceMinX) {
      theMachineFitXViolation = true;
      return fmt::format("{} X {} < workspace.minX {} (G={}, sd={}){}", aLabel, x, c.WorkspaceMinX, aFirst.G, aFirst.Sd,
                         lSuffix);
    }
    if (x + aL > c.WorkspaceMaxX) {
      theMachineFitXViolation = !(aFirst.C1 >= 0 && lInRegion);
      return fmt::format("{} X {} > workspace.maxX {}{}", aLabel, x + aL, c.WorkspaceMaxX, lSuffix);
    }
    if (y < c.WorkspaceMinY) return fmt::format("{} Y {} < workspace.minY {}{}", aLabel, y, c.WorkspaceMinY, lSuffix);
    if (y + aW > c.WorkspaceMaxY)
      return fmt::format("{} Y {} > workspace.maxY {}{}", aLabel, y + aW, c.WorkspaceMaxY, lSuffix);
  }
  return "";
}

std::string TKvOstraCandidate::BladeReachViolation(const TKvShiftModel& aModel, const TKvFirstMove& aFirst,
                                                   std::int32_t aCut) {
  const TKvConfiguration& c = Cfg();
  const TKvCut& lCut = *CutAt(aCut);
  const std::vector<TSegmentStep>& lPath = (*theCutPathTopologyCache.CutSteps)[static_cast<std::size_t>(aCut)];
  const bool lInRegion = aFirst.C1 >= 0 && aFirst.InRegion(lPath);
  const TKvShiftDelta d = aModel.Displacement(lPath, aCut);
  const std::int64_t lMinX = lCut.thePosX + d.X - (lInRegion && aFirst.C1 < aCut ? aFirst.G : 0);
  const std::int64_t lMinY = lCut.thePosY + d.Y;
  const bool h = lCut.theDirection == cdHorizontal;
  const std::int64_t lMaxX = lMinX + (h ? lCut.theLength : c.Kerf), lMaxY = lMinY + (h ? c.Kerf : lCut.theLength);
  const char* lLabel = h ? "H" : "V";
  const std::int32_t n = aCut + 1;
  if (lMinX < c.BladeReachMinX) {
    theMachineFitXViolation = true;
    return fmt::format("cut {} {} X {} < bladeReach.minX {} (G={}, sd={})", n, lLabel, lMinX, c.BladeReachMinX,
                       aFirst.G, aFirst.Sd);
  }
  if (lMaxX > c.BladeReachMaxX) {
    theMachineFitXViolation = !lInRegion;
    return fmt::format("cut {} {} X {} > bladeReach.maxX {} (G={}, sd={})", n, lLabel, lMaxX, c.BladeReachMaxX,
                       aFirst.G, aFirst.Sd);
  }
  if (lMinY < c.BladeReachMinY)
    return fmt::format("cut {} {} Y {} < bladeReach.minY {}", n, lLabel, lMinY, c.BladeReachMinY);
  if (lMaxY > c.BladeReachMaxY)
    return fmt::format("cut {} {} Y {} > bladeReach.maxY {}", n, lLabel, lMaxY, c.BladeReachMaxY);
  return "";
}

void TKvOstraCandidate::EvalMachineFitSegLocal(const TKvShiftModel& aModel) {
  theMachineFitOk = true;
  theMachineFitMsg.clear();
  theMachineFitXViolation = false;
  if (!Cfg().BladeReachEnabled) return;
  const TKvFirstMove lFirst = FindFirstMove(aModel);
  const auto lFail = [&](std::string aMsg) {
    if (aMsg.empty()) return false;
    theMachineFitOk = false;
    theMachineFitMsg = std::move(aMsg);
    return true;
  };
  if (theMachineFitStrict) {
    const std::size_t lC1 = static_cast<std::size_t>(std::max(lFirst.C1, 0));
    const TOwnerRect* lOwner = lFirst.C1 >= 0 ? &(*theCutPathTopologyCache.CutOwnerRects)[lC1] : nullptr;
    if (lOwner && (lOwner->L > 0 || lOwner->W > 0)) {
      const std::int32_t k = FirstMoveBlock(CutAt(lFirst.C1)->thePosX, *lOwner, lFirst.C1);
      if (k >= 0 && lFail(fmt::format("first-move block: cut {} splits C1 ({}) near region before it (machine first "
                                      "move would overlap separated material)",
                                      k + 1, lFirst.C1 + 1)))
        return;
    }
    if (lFail(MachineFrameOverlap(aModel, lFirst))) return;
  }
  for (const TKvOstraCandidatePiece& p : thePieces)
    if (lFail(EnvelopeViolation(aModel, lFirst, "piece", p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth())))
      return;
  for (const TKvWaste& w : theRecyclableWaste)
    if (lFail(EnvelopeViolation(aModel, lFirst, "reusable", w.PosX, w.PosY, w.Length, w.Width))) return;
  for (const TKvWaste& w : theWaste)
    if (lFail(EnvelopeViolation(aModel, lFirst, "waste", w.PosX, w.PosY, w.Length, w.Width))) return;
  for (const TPhysSegment& s : *theCutPathTopologyCache.Segments)
    if (lFail(EnvelopeViolation(aModel, lFirst, "segment", s.X, s.Y, s.L, s.W))) return;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(theCuts.size()); ++i)
    if (lFail(BladeReachViolation(aModel, lFirst, i))) return;
}

bool TKvOstraCandidate::CheckMachineFitSegLocal(std::string& aMsg) {
  aMsg.clear();
  if (!Cfg().BladeReachEnabled) return true;
  {
    const TFlagScope lEval(theEvalMachineFit);
    ComputePhysicalPositionsSegLocal(true, true);
  }
  if (!theSegLocalSolveClean) {
    aMsg = "segment-local shift plan is unsolvable";
    return false;
  }
  aMsg = theMachineFitMsg;
  return theMachineFitOk;
}

bool TKvOstraCandidate::CheckMachineFitSegLocalStrict(std::string& aMsg) {
  aMsg.clear();
  if (!Cfg().BladeReachEnabled) return true;
  if (!ApplySolvedPhysicalPositions()) {
    aMsg = "segment-local shift plan is unsolvable";
    return false;
  }
  theMachineFitOrderChanged = false;
  {
    const TFlagScope lEval(theEvalMachineFit), lStrict(theMachineFitStrict);
    ComputePhysicalPositionsSegLocal(false, false);
  }
  if (theMachineFitOrderChanged) {
    {
      const TFlagScope lEval(theEvalMachineFit), lStrict(theMachineFitStrict);
      ComputePhysicalPositionsSegLocal(true, true);
    }
    if (!theSegLocalSolveClean) {
      aMsg = "canonical segment-local shift plan is unsolvable";
      return false;
    }
  }
  aMsg = theMachineFitMsg;
  return theMachineFitOk;
}

bool TKvOstraCandidate::CheckShiftAreaPhys() {
  if (!Cfg().BladeReachEnabled) return true;
  std::string lMsg;
  const bool lFit = CheckMachineFitSegLocal(lMsg);
  RefreshShiftAreaTrackingFromPhysical();
  return lFit;
}

void TKvOstraCandidate::RefreshShiftAreaTrackingFromPhysical() {
  const TKvConfiguration& c = Cfg();
  std::int64_t lMaxX = c.SheetLength, lMaxY = c.SheetWidth;
  const auto lRaise = [&](std::int64_t aRight, std::int64_t aBottom) {
    lMaxX = std::max(lMaxX, aRight);
    lMaxY = std::max(lMaxY, aBottom);
  };
  for (const TKvOstraCandidatePiece& p : thePieces)
    lRaise(std::int64_t{p.GetPhysPosX()} + p.GetLength(), std::int64_t{p.GetPhysPosY()} + p.GetWidth());
  for (const auto* lList : {&theRecyclableWaste, &theWaste})
    for (const TKvWaste& w : *lList) lRaise(std::int64_t{w.PhysPosX} + w.Length, std::int64_t{w.PhysPosY} + w.Width);
  for (const TKvCut* lCut : theCuts) {
    const bool h = lCut->theDirection == cdHorizontal;
    lRaise(std::int64_t{lCut->thePhysPosX} + (h ? lCut->theLength : c.Kerf),
           std::int64_t{lCut->thePhysPosY} + (h ? c.Kerf : lCut->theLength));
  }
  theMaxShiftedX = static_cast<std::int32_t>(lMaxX);
  theMaxShiftedY = static_cast<std::int32_t>(lMaxY);
}

bool TKvOstraCandidate::PromoteFirstMoveCut(std::int32_t aSlot) {
  if (!Cfg().BladeReachEnabled || aSlot < 0 || aSlot >= static_cast<std::int32_t>(theCuts.size())) return false;
  theMachineFitOrderChanged = false;
  {
    const TFlagScope lEval(theEvalMachineFit);
    const TOnExit lReset([this] { theFirstMovePromotePlus1 = 0; });
    theFirstMovePromotePlus1 = aSlot + 1;
    ComputePhysicalPositionsSegLocal(false, false);
  }
  const bool lChanged = theMachineFitOrderChanged;
  theMachineFitOrderChanged = false;
  if (lChanged) ClearSplitPointCache();
  return lChanged;
}

bool TKvOstraCandidate::ReproveWithFirstMove(std::int32_t aSlot) {
  theFirstMoveReproveStage = 1;
  if (!PromoteFirstMoveCut(aSlot)) return false;
  theFirstMoveReproveStage = 2;
  if (!CheckShiftAreaPhys()) return false;
  theFirstMoveReproveStage = 3;
  if (!NormalizeMinimalShiftPlan()) return false;
  theFirstMoveReproveStage = 4;
  if (!SyncShiftTrackingWithCuts(true)) return false;
  theFirstMoveReproveStage = 5;
  if (!RunMachineCommitGate()) return false;
  theFirstMoveReproveStage = 0;
  return true;
}

bool TKvOstraCandidate::TryRedesignateFirstMove() {
  const TKvConfiguration& c = Cfg();
  if (!c.BladeReachEnabled || c.CutExcess <= 0 || theCuts.size() < 2) return false;
  TKvCandidateThreadState& lThread = CandidateThreadState();
  lThread.AbortFlag = false;
  {
    const TFlagScope lEval(theEvalMachineFit);
    const TOnExit lReset([this] { theFirstMovePromotePlus1 = 0; });
    theFirstMovePromotePlus1 = -1;
    ComputePhysicalPositionsSegLocal(false, false);
  }
  const std::vector<std::int32_t> lSlots = std::move(theFirstMoveCandidates);
  theFirstMoveCandidates.clear();
  for (const std::int32_t lSlot : lSlots) {
    bool lPassed = false;
    {
      TKvOstraCandidate lCopy(*this);
      lPassed = lCopy.ReproveWithFirstMove(lSlot);
    }
    if (lPassed) return ReproveWithFirstMove(lSlot);
    if (lThread.AbortFlag) return false;
  }
  return false;
}

// --- Shift plan ---

bool TKvOstraCandidate::IsShiftFeasibleForTotal(std::int32_t aTotalSC, std::int32_t aHorzSC,
                                                std::int32_t aVertSC) const {
  const TKvConfiguration& c = Cfg();
  if (c.BladeReachEnabled) return aTotalSC <= c.CutShiftTotalLimit;
  return aTotalSC <= c.CutShiftTotalLimit && aHorzSC <= c.CutShiftHorzLimit && aVertSC <= c.CutShiftVertLimit;
}

void TKvOstraCandidate::RaiseShiftedExtent() {
  const TKvConfiguration& c = Cfg();
  theMaxShiftedX = static_cast<std::int32_t>(std::max<std::int64_t>(
      theMaxShiftedX, std::int64_t{c.SheetLength} + std::int64_t{theVertShiftCount} * c.CutExcess));
  theMaxShiftedY = static_cast<std::int32_t>(std::max<std::int64_t>(
      theMaxShiftedY, std::int64_t{c.SheetWidth} + std::int64_t{theHorzShiftCount} * c.CutExcess));
}

bool TKvOstraCandidate::SyncShiftTrackingWithCuts(bool aEnforceLimits) {
  std::int32_t lTotal = 0, lHorz = 0, lVert = 0;
  CountShiftCuts(lTotal, lHorz, lVert);
  if (lTotal != theTotalShiftCount || lHorz != theHorzShiftCount || lVert != theVertShiftCount) {
    theCost += Cfg().SegmentShiftCost * (lTotal - theTotalShiftCount);
    theTotalShiftCount = lTotal;
    theHorzShiftCount = lHorz;
    theVertShiftCount = lVert;
    RaiseShiftedExtent();
  }
  return !aEnforceLimits || IsShiftFeasibleForTotal(theTotalShiftCount, theHorzShiftCount, theVertShiftCount);
}

// The cuts of each direction (vertical, horizontal) sorted by the line they lie on, by where they begin and by
// where they end, so that the cuts beside a rectangle and the cuts meeting a line are found by binary search.
struct TKvCutLineIndex {
  using TKey = std::pair<std::int64_t, std::int64_t>;
  std::vector<TKey> Lines[2];   // (line, place in the direction's list)
  std::vector<TKey> Starts[2];  // (start along the cut, line)
  std::vector<TKey> Ends[2];    // (end along the cut, line)

  TKvCutLineIndex(const std::vector<TKvCut*>& aVert, const std::vector<TKvCut*>& aHorz) {
    for (const int d : {0, 1})
      for (std::size_t i = 0; i < (d == 0 ? aVert : aHorz).size(); ++i) {
        const TKvCut& c = *(d == 0 ? aVert : aHorz)[i];
        const std::int64_t lLine = d == 0 ? c.GetPosX() : c.GetPosY(), lStart = d == 0 ? c.GetPosY() : c.GetPosX();
        Lines[d].emplace_back(lLine, static_cast<std::int64_t>(i));
        Starts[d].emplace_back(lStart, lLine);
        Ends[d].emplace_back(lStart + c.GetLength(), lLine);
      }
    for (const int d : {0, 1})
      for (auto* l : {&Lines[d], &Starts[d], &Ends[d]}) std::sort(l->begin(), l->end());
  }

  // Some cut of direction d begins (ends) at aAt with its line in [aFrom, aTo).
  static bool Meets(const std::vector<TKey>& aList, std::int64_t aAt, std::int64_t aFrom, std::int64_t aTo) {
    const auto it = std::lower_bound(aList.begin(), aList.end(), TKey{aAt, aFrom});
    return it != aList.end() && it->first == aAt && it->second < aTo;
  }

  // Calls aVisit with the places, in list order, of the cuts of one direction on the lines aNear - aKerf and
  // aFar: the only ones that can protect a rectangle between them.
  template <typename TVisit>
  bool Beside(bool aVertical, std::int64_t aNear, std::int64_t aFar, std::int64_t aKerf, TVisit aVisit) const {
    const std::vector<TKey>& l = Lines[aVertical ? 0 : 1];
    auto a = std::lower_bound(l.begin(), l.end(), TKey{aNear - aKerf, 0});
    auto b = std::lower_bound(l.begin(), l.end(), TKey{aFar, 0});
    const auto lEndA = std::upper_bound(a, l.end(), TKey{aNear - aKerf, INT64_MAX});
    const auto lEndB = std::upper_bound(b, l.end(), TKey{aFar, INT64_MAX});
    if (aNear - aKerf == aFar) b = lEndB;
    while (a != lEndA || b != lEndB) {
      const bool lTakeA = b == lEndB || (a != lEndA && a->second < b->second);
      const std::int64_t lPlace = (lTakeA ? a++ : b++)->second;
      if (!aVisit(static_cast<std::size_t>(lPlace))) return false;
    }
    return true;
  }
};

// A meeting cut made from the other side would run its overrun through aCut's kerf into the rectangle unless
// aCut shifts it away.
bool TKvOstraCandidate::CutProtects(const TKvCut& aCut, std::int32_t aX, std::int32_t aY, std::int32_t aL,
                                    std::int32_t aW, const TKvCutLineIndex* aIndex) const {
  if (Cfg().CutExcess <= 0) return false;
  const std::int64_t k = std::max(Cfg().Kerf, 0);
  const bool h = aCut.theDirection == cdHorizontal;
  const std::int64_t lLine = h ? aCut.thePosY : aCut.thePosX, lStart = h ? aCut.thePosX : aCut.thePosY;
  const std::int64_t lFrom = h ? aX : aY, lSpan = h ? aL : aW, lNear = h ? aY : aX, lFar = lNear + (h ? aW : aL);
  if (lNear != lLine + k && lFar != lLine) return false;
  if (!(lStart < lFrom + lSpan && lFrom < lStart + aCut.theLength)) return false;
  // The perpendicular cut that ends at the line (rectangle beyond the kerf) or begins beyond it (rectangle before).
  const bool lBeyond = lNear == lLine + k;
  const std::int64_t lAt = lBeyond ? lLine : lLine + k;
  if (aIndex) {
    const int d = h ? 0 : 1;
    return TKvCutLineIndex::Meets(lBeyond ? aIndex->Ends[d] : aIndex->Starts[d], lAt, lFrom, lFrom + lSpan);
  }
  for (const TKvCut* p : h ? theVertCuts : theHorzCuts) {
    const std::int64_t lAlong = h ? p->thePosX : p->thePosY, lP0 = h ? p->thePosY : p->thePosX;
    if (lFrom <= lAlong && lAlong < lFrom + lSpan && (lBeyond ? lP0 + p->theLength : lP0) == lAt) return true;
  }
  return false;
}

bool TKvOstraCandidate::WouldCutBeRequiredByReusableWaste(const TKvCut* aCut) const {
  if (aCut == nullptr) return false;
  return std::any_of(theRecyclableWaste.begin(), theRecyclableWaste.end(),
                     [&](const TKvWaste& w) { return CutProtects(*aCut, w.PosX, w.PosY, w.Length, w.Width); });
}

// The rule itself asks for an overlap of the piece with the cut's span, so the strict form asks nothing more.
bool TKvOstraCandidate::WouldCutBeRequiredByPiece(const TKvCut* aCut, bool aStrict) const {
  if (aCut == nullptr) return false;
  static_cast<void>(aStrict);
  return std::any_of(thePieces.begin(), thePieces.end(), [&](const TKvOstraCandidatePiece& p) {
    return CutProtects(*aCut, p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth());
  });
}

bool TKvOstraCandidate::AddRequiredShift(std::int32_t aCutIndex, bool aLimitTest) {
  const TKvConfiguration& c = Cfg();
  const TKvCut& lCut = *CutAt(aCutIndex);
  const bool h = lCut.theDirection == cdHorizontal;
  const bool lEdgeTrim =
      h ? (c.EdgingTop >= 1 && lCut.thePosY == c.EdgingTop) : (c.EdgingLeft >= 1 && lCut.thePosX == c.EdgingLeft);
  if (!lCut.theNeedShift && !lEdgeTrim) {
    SetCutNeedShift(CutAt(aCutIndex), true);
    ++theTotalShiftCount;
    ++(h ? theHorzShiftCount : theVertShiftCount);
    theCost += c.SegmentShiftCost;
    RaiseShiftedExtent();
  }
  return !aLimitTest || IsShiftFeasibleForTotal(theTotalShiftCount, theHorzShiftCount, theVertShiftCount);
}

// Every cut (vertical ones first) that protects the rectangle becomes a shift cut; false at the first failed
// limit test when aLimitTest is set.
bool TKvOstraCandidate::AddShiftsProtecting(const TKvCutLineIndex& aIndex, std::int32_t aX, std::int32_t aY,
                                            std::int32_t aL, std::int32_t aW, bool aLimitTest) {
  const std::int64_t k = std::max(Cfg().Kerf, 0);
  for (const bool lVertical : {true, false}) {
    const std::int64_t lNear = lVertical ? aX : aY, lFar = lNear + (lVertical ? aL : aW);
    const bool lPassed = aIndex.Beside(lVertical, lNear, lFar, k, [&](std::size_t i) {
      const TKvCut& lCut = *(lVertical ? theVertCuts : theHorzCuts)[i];
      if (lCut.theNeedShift || !CutProtects(lCut, aX, aY, aL, aW, &aIndex)) return true;
      return AddRequiredShift(lCut.theIndex, aLimitTest);
    });
    if (!lPassed) return false;
  }
  return true;
}

bool TKvOstraCandidate::AssembleRequiredActionShifts() {
  if (Cfg().CutExcess <= 0) return true;
  SyncShiftTrackingWithCuts(false);
  const TKvCutLineIndex lIndex(theVertCuts, theHorzCuts);
  for (std::size_t i = 0; i < theRecyclableWaste.size(); ++i) {
    const TKvWaste w = theRecyclableWaste[i];
    AddShiftsProtecting(lIndex, w.PosX, w.PosY, w.Length, w.Width, false);
  }
  for (std::size_t i = 0; i < thePieces.size(); ++i) {
    const TKvOstraCandidatePiece& p = thePieces[i];
    AddShiftsProtecting(lIndex, p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth(), false);
  }
  return true;
}

bool TKvOstraCandidate::HasUnresolvedReusableWasteShiftRequirements() const {
  const TKvConfiguration& c = Cfg();
  if (c.CutExcess <= 0 || theRecyclableWaste.empty()) return false;
  const TKvCutLineIndex lIndex(theVertCuts, theHorzCuts);
  for (const TKvWaste& w : theRecyclableWaste) {
    for (const bool lVertical : {true, false}) {
      const std::int64_t lNear = lVertical ? w.PosX : w.PosY, lFar = lNear + (lVertical ? w.Length : w.Width);
      const bool lClear = lIndex.Beside(lVertical, lNear, lFar, std::max(c.Kerf, 0), [&](std::size_t i) {
        const TKvCut& lCut = *(lVertical ? theVertCuts : theHorzCuts)[i];
        return lCut.theNeedShift || !CutProtects(lCut, w.PosX, w.PosY, w.Length, w.Width, &lIndex);
      });
      if (!lClear) return true;
    }
    if (c.EdgingFullLeftTopCuts) continue;
    const auto lEdgeUnshifted = [&](bool aVertical) {
      for (const TKvCut* lCut : aVertical ? theVertCuts : theHorzCuts) {
        const std::int64_t lLine = aVertical ? lCut->thePosX : lCut->thePosY;
        const std::int64_t lStart = aVertical ? lCut->thePosY : lCut->thePosX;
        const std::int64_t lFrom = aVertical ? w.PosY : w.PosX, lTo = lFrom + (aVertical ? w.Width : w.Length);
        if (lLine == (aVertical ? c.EdgingLeft : c.EdgingTop) && lStart < lTo && lFrom < lStart + lCut->theLength &&
            !lCut->theNeedShift)
          return true;
      }
      return false;
    };
    if (w.PosX == 0 && c.EdgingLeft > 0 && lEdgeUnshifted(true)) return true;
    if (w.PosY == 0 && c.EdgingTop > 0 && lEdgeUnshifted(false)) return true;
  }
  return false;
}

bool TKvOstraCandidate::EnsureReusableWasteShifts() {
  if (Cfg().CutExcess <= 0 || theRecyclableWaste.empty()) return true;
  const TKvCutLineIndex lIndex(theVertCuts, theHorzCuts);
  for (std::size_t i = 0; i < theRecyclableWaste.size(); ++i) {
    const TKvWaste w = theRecyclableWaste[i];
    if (!AddShiftsProtecting(lIndex, w.PosX, w.PosY, w.Length, w.Width, true)) return false;
  }
  return true;
}

bool TKvOstraCandidate::RepairExcessOverlaps() {
  if (Cfg().CutExcess < 1) return true;
  const TKvCutLineIndex lIndex(theVertCuts, theHorzCuts);
  for (std::size_t i = 0; i < theRecyclableWaste.size(); ++i) {
    const TKvWaste w = theRecyclableWaste[i];
    if (!AddShiftsProtecting(lIndex, w.PosX, w.PosY, w.Length, w.Width, true)) return false;
  }
  for (std::size_t i = 0; i < thePieces.size(); ++i) {
    const TKvOstraCandidatePiece& p = thePieces[i];
    if (!AddShiftsProtecting(lIndex, p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth(), true)) return false;
  }
  return EnsureReusableWasteShifts() && !CheckCutExcessOverlapsPhys();
}

bool TKvOstraCandidate::ApplyBorderShift(TKvCut* aCut, TKvShiftDirection aDirection) {
  Check(theSegment != nullptr, "ApplyBorderShift needs a current segment");
  if (aCut == nullptr || aCut->theNeedShift) return true;
  const TKvConfiguration& c = Cfg();
  SetCutNeedShift(aCut, true);
  ++theTotalShiftCount;
  if (aDirection == sdVertical) {
    ++theVertShiftCount;
    theSegment->theShiftDeltaX += c.CutExcess;
  } else {
    ++theHorzShiftCount;
    theSegment->theShiftDeltaY += c.CutExcess;
  }
  theCost += c.SegmentShiftCost;
  RaiseShiftedExtent();
  return NormalizeLayoutAfterAction(false, theTotalShiftCount);
}

bool TKvOstraCandidate::TrySetCutNeedShift(TKvCut* aCut) {
  if (aCut == nullptr || aCut->theNeedShift) return true;
  if (!SyncShiftTrackingWithCuts(true)) return false;
  const bool h = aCut->theDirection == cdHorizontal;
  const std::int32_t lHorz = theHorzShiftCount + (h ? 1 : 0), lVert = theVertShiftCount + (h ? 0 : 1);
  if (!IsShiftFeasibleForTotal(theTotalShiftCount + 1, lHorz, lVert)) return false;
  const std::int32_t lIndex = aCut->theIndex;
  SetCutNeedShift(aCut, true);
  const bool lPassed = Cfg().BladeReachEnabled ? CheckShiftAreaPhys() : !CheckCutExcessOverlapsPhys();
  if (!lPassed) {
    SetCutNeedShift(CutAt(lIndex), false);
    ComputePhysicalPositions();
    CheckShiftAreaPhys();
    return false;
  }
  ++theTotalShiftCount;
  theHorzShiftCount = lHorz;
  theVertShiftCount = lVert;
  theCost += Cfg().SegmentShiftCost;
  RaiseShiftedExtent();
  return true;
}

namespace {

// Raises the thread's nesting depth of the minimal-plan normalisation while it lives.
class TAbortableScope {
 public:
  TAbortableScope() { ++CandidateThreadState().AbortableDepth; }
  ~TAbortableScope() { --CandidateThreadState().AbortableDepth; }
  TAbortableScope(const TAbortableScope&) = delete;
  TAbortableScope& operator=(const TAbortableScope&) = delete;
};

}  // namespace

bool TKvOstraCandidate::NormalizeMinimalShiftPlan() {
  TKvCandidateThreadState& lThread = CandidateThreadState();
  lThread.AbortFlag = false;
  std::int32_t lTotal = 0, lHorz = 0, lVert = 0;
  CountShiftCuts(lTotal, lHorz, lVert);
  if (lTotal == 0) return true;
  TKvOstraCandidate lCopy(*this);
  {
    const TAbortableScope lScope;
    lCopy.RemoveUnnecessaryShifts(true, false);
  }
  // The copy differs from this layout in its shift flags alone, so the cut topology, split points and material paths
  // it built hold for this layout too.
  theSplitPointCache = lCopy.theSplitPointCache;
  theCutPathTopologyCache = lCopy.theCutPathTopologyCache;
  if (lThread.AbortFlag) return false;
  if (!lCopy.SyncShiftTrackingWithCuts(true)) return false;
  if (lCopy.theTotalShiftCount == theTotalShiftCount) return true;
  std::string lMsg;
  if (!(Cfg().BladeReachEnabled ? lCopy.CheckMachineFitSegLocal(lMsg) : lCopy.ApplySolvedPhysicalPositions()))
    return false;
  UnshareCuts();
  for (std::size_t i = 0; i < theCuts.size() && i < lCopy.theCuts.size(); ++i)
    theCuts[i]->theNeedShift = lCopy.theCuts[i]->theNeedShift;
  theTotalShiftCount = lCopy.theTotalShiftCount;
  theHorzShiftCount = lCopy.theHorzShiftCount;
  theVertShiftCount = lCopy.theVertShiftCount;
  theCost = lCopy.theCost;
  return true;
}

void TKvOstraCandidate::RemoveUnnecessaryShifts(bool aOutputMode, bool aStampFinalPositions) {
  UnshareCuts();
  const TKvConfiguration& c = Cfg();
  if (c.CutExcess <= 0 && !aOutputMode) return;
  TKvCandidateThreadState& lThread = CandidateThreadState();
  bool lRemoved = true;
  while (lRemoved) {
    lRemoved = false;
    for (std::size_t i = theCuts.size(); i-- > 0;) {
      TKvCut& lCut = *theCuts[i];
      if (!lCut.theNeedShift) continue;
      if (aOutputMode) {
        if (lThread.AbortableDepth > 0 && lThread.Hook.Function && lThread.Hook.Function(lThread.Hook.Data)) {
          lThread.AbortFlag = true;
          return;
        }
        lCut.theNeedShift = false;
        // Most shifts are needed; where the overrun that proves it is found at once, the plan is not solved.
        if (!theEvalMachineFit && HasFixedOverrunDamageNear(static_cast<std::int32_t>(i)))
          theSegLocalSolveClean = false;
        else
          ComputePhysicalPositionsSegLocal(true, false);
        if (!theSegLocalSolveClean) {
          lCut.theNeedShift = true;
          continue;
        }
      } else {
        if (WouldCutBeRequiredByReusableWaste(&lCut) || WouldCutBeRequiredByPiece(&lCut, false)) continue;
        lCut.theNeedShift = false;
        if (CheckCutExcessOverlapsPhys()) {
          lCut.theNeedShift = true;
          continue;
        }
      }
      lRemoved = true;
      --theTotalShiftCount;
      --(lCut.theDirection == cdHorizontal ? theHorzShiftCount : theVertShiftCount);
      theCost -= c.SegmentShiftCost;
    }
    if (!aOutputMode) break;
  }
  if (aStampFinalPositions) ComputePhysicalPositions();
}

bool TKvOstraCandidate::FindUnnecessaryShift(std::int32_t& aCutIndex) const {
  aCutIndex = -1;
  if (theCuts.empty()) return false;
  if (Cfg().CutExcess <= 0) {
    for (std::size_t i = theCuts.size(); i-- > 0;)
      if (theCuts[i]->theNeedShift) {
        aCutIndex = static_cast<std::int32_t>(i);
        return true;
      }
    return false;
  }
  TKvOstraCandidate lCopy(*this);
  lCopy.UnshareCuts();
  for (std::size_t i = lCopy.theCuts.size(); i-- > 0;) {
    TKvCut& lCut = *lCopy.theCuts[i];
    if (!lCut.theNeedShift) continue;
    lCut.theNeedShift = false;
    if (lCopy.ApplySolvedPhysicalPositions()) {
      aCutIndex = static_cast<std::int32_t>(i);
      return true;
    }
    lCut.theNeedShift = true;
  }
  return false;
}

std::vector<std::int32_t> TKvOstraCandidate::OverlimitKey() const {
  const TKvConfiguration& c = Cfg();
  std::vector<std::int32_t> lKey = {c.SheetLength,
                                    c.SheetWidth,
                                    c.Kerf,
                                    c.CutExcess,
                                    c.CutShiftTotalLimit,
                                    c.CutShiftHorzLimit,
                                    c.CutShiftVertLimit,
                                    c.BladeReachEnabled ? 1 : 0,
                                    c.WorkspaceMinX,
                                    c.WorkspaceMaxX,
                                    c.WorkspaceMinY,
                                    c.WorkspaceMaxY,
                                    c.BladeReachMinX,
                                    c.BladeReachMaxX,
                                    c.BladeReachMinY,
                                    c.BladeReachMaxY,
                                    c.Tuning.MaxShiftSolveIterations,
                                    static_cast<std::int32_t>(theCuts.size()),
                                    Count(),
                                    static_cast<std::int32_t>(theRecyclableWaste.size()),
                                    static_cast<std::int32_t>(theWaste.size())};
  lKey.reserve(lKey.size() + 5 * theCuts.size() + 4 * (thePieces.size() + theRecyclableWaste.size() + theWaste.size()));
  for (const TKvCut* lCut : theCuts)
    lKey.insert(lKey.end(), {lCut->thePosX, lCut->thePosY, lCut->theLength, lCut->theDirection == cdVertical ? 1 : 0,
                             lCut->theNeedShift ? 1 : 0});
  for (const TKvOstraCandidatePiece& p : thePieces)
    lKey.insert(lKey.end(), {p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth()});
  for (const auto* lList : {&theRecyclableWaste, &theWaste})
    for (const TKvWaste& w : *lList) lKey.insert(lKey.end(), {w.PosX, w.PosY, w.Length, w.Width});
  return lKey;
}

bool TKvOstraCandidate::MatchesOverlimitFailureCache() const {
  TKvCandidateThreadState& lThread = CandidateThreadState();
  const std::vector<std::int32_t> lKey = OverlimitKey();
  for (const TKvOverlimitCacheEntry& lEntry : lThread.OverlimitCache)
    if (lEntry.Configuration == theConfiguration && lEntry.Key == lKey) {
      ++lThread.OverlimitCacheHits;
      return true;
    }
  return false;
}

void TKvOstraCandidate::RememberOverlimitFailure() const {
  TKvCandidateThreadState& lThread = CandidateThreadState();
  TKvOverlimitCacheEntry& lEntry = lThread.OverlimitCache[lThread.OverlimitCacheIndex];
  lEntry.Configuration = theConfiguration;
  lEntry.Key = OverlimitKey();
  lThread.OverlimitCacheIndex = (lThread.OverlimitCacheIndex + 1) % 4;
}

bool TKvOstraCandidate::HasWasteBelowMinCutWidth() const {
  const std::int32_t m = Cfg().MinCutWidth;
  if (m <= 0) return false;
  for (const auto* lList : {&theWaste, &theRecyclableWaste})
    for (const TKvWaste& w : *lList)
      if ((w.Length > 0 && w.Length < m) || (w.Width > 0 && w.Width < m)) return true;
  return false;
}

std::string TKvOstraCandidate::ValidateSegmentLocalShiftPlan(bool aActive) {
  if (aActive && !ApplySolvedPhysicalPositions()) return "Segment-local shift plan is unsolvable";
  return "";
}

bool TKvOstraCandidate::RunMachineCommitGate() {
  theMachineFitXViolation = false;
  if (theSegment || !theSegments.empty()) return CheckShiftAreaPhys();
  std::int32_t lTotal = 0;
  do {
    lTotal = theTotalShiftCount;
    std::string lMsg;
    if (!CheckMachineFitSegLocalStrict(lMsg)) return false;
    ClearSplitPointCache();
    if (!NormalizeMinimalShiftPlan() || !SyncShiftTrackingWithCuts(true)) return false;
  } while (theTotalShiftCount != lTotal);
  return true;
}

bool TKvOstraCandidate::NormalizeLayoutAfterAction(bool aAppendOnly, std::int32_t aPriorShiftCount) {
  const TOnExit lClear([this] { ClearSplitPointCache(); });
  if (!AllPartsSatisfyMinCutWidth()) return false;
  SyncShiftTrackingWithCuts(false);
  AssembleRequiredActionShifts();
  if (HasUnresolvedReusableWasteShiftRequirements()) return false;
  SyncShiftTrackingWithCuts(false);
  const bool lOverLimit = !IsShiftFeasibleForTotal(theTotalShiftCount, theHorzShiftCount, theVertShiftCount);
  if (lOverLimit && MatchesOverlimitFailureCache()) return false;
  if (!NormalizeMinimalShiftPlan()) {
    if (lOverLimit && !CandidateThreadState().AbortFlag) RememberOverlimitFailure();
    return false;
  }
  if (!SyncShiftTrackingWithCuts(true)) return false;
  if (!Cfg().BladeReachEnabled) return ApplySolvedPhysicalPositions();
  if (RunMachineCommitGate()) return true;
  return theMachineFitXViolation && TryRedesignateFirstMove();
}

// --- Final validation ---

namespace {

struct TValidationRect {
  std::int64_t L, T, R, B;
};

// Pieces, plain waste, recyclable waste, then the cuts (kerf clamped at 0), as the checks number them.
std::vector<TValidationRect> CollectRects(const std::vector<TKvOstraCandidatePiece>& aPieces,
                                          const std::vector<TKvWaste>& aWaste, const std::vector<TKvWaste>& aRecyclable,
                                          const std::vector<TKvCut*>& aCuts, std::int32_t aKerf) {
  std::vector<TValidationRect> lRects;
  lRects.reserve(aPieces.size() + aWaste.size() + aRecyclable.size() + aCuts.size());
  for (const TKvOstraCandidatePiece& p : aPieces)
    lRects.push_back({p.GetPosX(), p.GetPosY(), std::int64_t{p.GetPosX()} + p.GetLength(),
                      std::int64_t{p.GetPosY()} + p.GetWidth()});
  for (const auto* lList : {&aWaste, &aRecyclable})
    for (const TKvWaste& w : *lList)
      lRects.push_back({w.PosX, w.PosY, std::int64_t{w.PosX} + w.Length, std::int64_t{w.PosY} + w.Width});
  const std::int64_t k = std::max(aKerf, 0);
  for (const TKvCut* c : aCuts) {
    if (c->GetDirection() == cdHorizontal)
      lRects.push_back({c->GetPosX(), c->GetPosY(), std::int64_t{c->GetPosX()} + c->GetLength(), c->GetPosY() + k});
    else if (c->GetDirection() == cdVertical)
      lRects.push_back({c->GetPosX(), c->GetPosY(), c->GetPosX() + k, std::int64_t{c->GetPosY()} + c->GetLength()});
  }
  return lRects;
}

}  // namespace

std::string TKvOstraCandidate::ValidateRectangles() const {
  const TKvConfiguration& c = Cfg();
  const std::vector<TValidationRect> lRects = CollectRects(thePieces, theWaste, theRecyclableWaste, theCuts, c.Kerf);
  for (std::size_t i = 0; i < lRects.size(); ++i) {
    const TValidationRect& a = lRects[i];
    if (a.L < 0 || a.T < 0 || a.R > c.SheetLength || a.B > c.SheetWidth)
      return fmt::format("Rectangle {} out of bounds: ({},{})-({},{}) sheet=({},{})", i, a.L, a.T, a.R, a.B,
                         c.SheetLength, c.SheetWidth);
    for (std::size_t j = i + 1; j < lRects.size(); ++j) {
      const TValidationRect& b = lRects[j];
      if (Overlaps(a.L, a.T, a.R, a.B, b.L, b.T, b.R, b.B))
        return fmt::format("Overlap between rect {} ({},{})-({},{}) and rect {} ({},{})-({},{})", i, a.L, a.T, a.R, a.B,
                           j, b.L, b.T, b.R, b.B);
    }
  }
  return "";
}

std::string TKvOstraCandidate::ValidateAreaBalance() const {
  const TKvConfiguration& c = Cfg();
  const std::int64_t lComputed = c.SheetField - theRecyclableWasteField - theUsedField;
  if (theWastedField == lComputed) return "";
  const std::vector<TValidationRect> lRects = CollectRects(thePieces, theWaste, theRecyclableWaste, theCuts, c.Kerf);
  std::vector<std::int64_t> lXs = {0, c.SheetLength}, lYs = {0, c.SheetWidth};
  for (const TValidationRect& r : lRects) {
    lXs.insert(lXs.end(), {r.L, r.R});
    lYs.insert(lYs.end(), {r.T, r.B});
  }
  for (auto* lList : {&lXs, &lYs}) {
    std::sort(lList->begin(), lList->end());
    lList->erase(std::unique(lList->begin(), lList->end()), lList->end());
  }
  for (std::size_t i = 0; i + 1 < lXs.size(); ++i)
    for (std::size_t j = 0; j + 1 < lYs.size(); ++j) {
      const std::int64_t l = lXs[i], r = lXs[i + 1], t = lYs[j], b = lYs[j + 1];
      if (l >= r || t >= b) continue;
      const bool lCovered = std::any_of(lRects.begin(), lRects.end(), [&](const TValidationRect& x) {
        return x.L <= l && x.T <= t && x.R >= r && x.B >= b;
      });
      if (!lCovered)
        return fmt::format("Coverage gap ({},{})-({},{}): tracked={} computed={}", l, t, r, b, theWastedField,
                           lComputed);
    }
  return fmt::format("Coverage mismatch: tracked={} computed={}", theWastedField, lComputed);
}

std::string TKvOstraCandidate::ValidateShiftStage() {
  const TKvConfiguration& c = Cfg();
  std::int32_t lTotal = 0, lHorz = 0, lVert = 0;
  CountShiftCuts(lTotal, lHorz, lVert);
  std::int32_t lUnnecessary = -1;
  const bool lFound = FindUnnecessaryShift(lUnnecessary);
  std::string lResult;
  const auto lAppend = [&](const std::string& aText) { lResult += (lResult.empty() ? "" : "; ") + aText; };
  if (c.BladeReachEnabled) {
    std::string lMsg;
    if (!CheckMachineFitSegLocal(lMsg))
      lResult = fmt::format("Machine fit: V={} H={} tot={} {}", lVert, lHorz, lTotal, lMsg);
    if (lTotal > c.CutShiftTotalLimit) lAppend(fmt::format("Total shifts {} > limit {}", lTotal, c.CutShiftTotalLimit));
  } else if (lTotal > c.CutShiftTotalLimit) {
    lResult = fmt::format("Total shifts {} > limit {}", lTotal, c.CutShiftTotalLimit);
  } else if (lHorz > c.CutShiftHorzLimit) {
    lResult = fmt::format("Horizontal shifts {} > limit {}", lHorz, c.CutShiftHorzLimit);
  } else if (lVert > c.CutShiftVertLimit) {
    lResult = fmt::format("Vertical shifts {} > limit {}", lVert, c.CutShiftVertLimit);
  }
  if (lFound) {
    const TKvCut& lCut = *CutAt(lUnnecessary);
    lAppend(fmt::format(
        "Unnecessary shift at cut {} ({},{} dir={} len={}): clearing NeedShift leaves the segment-local layout clean",
        lUnnecessary + 1, lCut.thePosX, lCut.thePosY, static_cast<int>(lCut.theDirection), lCut.theLength));
  }
  return lResult;
}

std::string TKvOstraCandidate::ValidateWasteSizes() const {
  const std::int32_t m = Cfg().MinCutWidth;
  if (m <= 0) return "";
  for (const bool lRecyclable : {false, true}) {
    const std::vector<TKvWaste>& lList = lRecyclable ? theRecyclableWaste : theWaste;
    const char* lLabel = lRecyclable ? "Recyclable waste" : "Waste";
    for (std::size_t i = 0; i < lList.size(); ++i) {
      const TKvWaste& w = lList[i];
      if (w.Length > 0 && w.Length < m)
        return fmt::format("{} {} ({},{} {}x{}): length {} < MinCutWidth {}", lLabel, i, w.PosX, w.PosY, w.Length,
                           w.Width, w.Length, m);
      if (w.Width > 0 && w.Width < m)
        return fmt::format("{} {} ({},{} {}x{}): width {} < MinCutWidth {}", lLabel, i, w.PosX, w.PosY, w.Length,
                           w.Width, w.Width, m);
    }
  }
  return "";
}

std::string TKvOstraCandidate::ValidateDefectsAndCounters() const {
  if (Cfg().HasDefects)
    for (std::size_t i = 0; i < thePieces.size(); ++i) {
      const TKvOstraCandidatePiece& p = thePieces[i];
      if (IntersectsDefect(p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth()))
        return fmt::format("Piece {} ({},{} {}x{}) overlaps with a defect", i, p.GetPosX(), p.GetPosY(), p.GetLength(),
                           p.GetWidth());
    }
  std::int32_t lTotal = 0, lHorz = 0, lVert = 0;
  CountShiftCuts(lTotal, lHorz, lVert);
  if (theTotalShiftCount != lTotal)
    return fmt::format("TotalShiftCount mismatch: tracked={} recounted={}", theTotalShiftCount, lTotal);
  if (theHorzShiftCount != lHorz)
    return fmt::format("HorzShiftCount mismatch: tracked={} recounted={}", theHorzShiftCount, lHorz);
  if (theVertShiftCount != lVert)
    return fmt::format("VertShiftCount mismatch: tracked={} recounted={}", theVertShiftCount, lVert);
  return "";
}

std::string TKvOstraCandidate::ValidateEdgingAndRecyclable() const {
  const TKvConfiguration& c = Cfg();
  if (c.EdgingLeft > 0 || c.EdgingTop > 0 || c.EdgingRight > 0 || c.EdgingBottom > 0)
    for (std::size_t i = 0; i < thePieces.size(); ++i) {
      const TKvOstraCandidatePiece& p = thePieces[i];
      const std::int64_t x = p.GetPosX(), y = p.GetPosY();
      const std::string lLabel = fmt::format("Piece {} ({},{} {}x{})", i, x, y, p.GetLength(), p.GetWidth());
      if (x < c.EdgingLeft) return fmt::format("{} intersects left edging strip (width {})", lLabel, c.EdgingLeft);
      if (x + p.GetLength() > c.SheetLength - c.EdgingRight)
        return fmt::format("{} intersects right edging strip (width {})", lLabel, c.EdgingRight);
      if (y < c.EdgingTop) return fmt::format("{} intersects top edging strip (width {})", lLabel, c.EdgingTop);
      if (y + p.GetWidth() > c.SheetWidth - c.EdgingBottom)
        return fmt::format("{} intersects bottom edging strip (width {})", lLabel, c.EdgingBottom);
    }
  if (!c.ReuseWaste) return "";
  for (std::size_t i = 0; i < theRecyclableWaste.size(); ++i) {
    const TKvWaste& w = theRecyclableWaste[i];
    const std::int32_t lLonger = std::max(w.Length, w.Width), lShorter = std::min(w.Length, w.Width);
    const std::string lLabel = fmt::format("Recyclable waste {} ({},{} {}x{})", i, w.PosX, w.PosY, w.Length, w.Width);
    if (lLonger < c.MinRecycleLongerDim)
      return fmt::format("{}: longer dim {} < MinRecycleLongerDim {}", lLabel, lLonger, c.MinRecycleLongerDim);
    if (lShorter < c.MinRecycleShorterDim)
      return fmt::format("{}: shorter dim {} < MinRecycleShorterDim {}", lLabel, lShorter, c.MinRecycleShorterDim);
    if (c.MaxRecycleLongerDim > 0 && lLonger > c.MaxRecycleLongerDim)
      return fmt::format("{}: longer dim {} > MaxRecycleLongerDim {}", lLabel, lLonger, c.MaxRecycleLongerDim);
    if (c.MaxRecycleShorterDim > 0 && lShorter > c.MaxRecycleShorterDim)
      return fmt::format("{}: shorter dim {} > MaxRecycleShorterDim {}", lLabel, lShorter, c.MaxRecycleShorterDim);
  }
  return "";
}

bool TKvOstraCandidate::SideBounded(bool aVertical, std::int32_t aPos, std::int32_t aFrom, std::int32_t aTo) const {
  const std::int64_t k = std::max(Cfg().Kerf, 0);
  for (const TKvCut* lCut : aVertical ? theVertCuts : theHorzCuts) {
    const std::int64_t q = aVertical ? lCut->thePosX : lCut->thePosY;
    const std::int64_t lStart = aVertical ? lCut->thePosY : lCut->thePosX;
    if ((aPos == q || aPos == q + k) && lStart <= aFrom && lStart + lCut->theLength >= aTo) return true;
  }
  return false;
}

std::string TKvOstraCandidate::ValidateSidesBounded() const {
  const TKvConfiguration& c = Cfg();
  const auto lCheck = [&](const std::string& aLabel, std::int32_t x, std::int32_t y, std::int32_t l,
                          std::int32_t w) -> std::string {
    if (x > 0 && !SideBounded(true, x, y, y + w))
      return fmt::format("{}: left side at x={} not bounded by cut", aLabel, x);
    if (std::int64_t{x} + l < c.SheetLength && !SideBounded(true, x + l, y, y + w))
      return fmt::format("{}: right side at x={} not bounded by cut", aLabel, x + l);
    if (y > 0 && !SideBounded(false, y, x, x + l))
      return fmt::format("{}: top side at y={} not bounded by cut", aLabel, y);
    if (std::int64_t{y} + w < c.SheetWidth && !SideBounded(false, y + w, x, x + l))
      return fmt::format("{}: bottom side at y={} not bounded by cut", aLabel, y + w);
    return "";
  };
  for (std::size_t i = 0; i < thePieces.size(); ++i) {
    const TKvOstraCandidatePiece& p = thePieces[i];
    const std::string lLabel =
        fmt::format("Piece {} ({},{} {}x{})", i, p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth());
    if (std::string r = lCheck(lLabel, p.GetPosX(), p.GetPosY(), p.GetLength(), p.GetWidth()); !r.empty()) return r;
  }
  for (const bool lRecyclable : {false, true}) {
    const std::vector<TKvWaste>& lList = lRecyclable ? theRecyclableWaste : theWaste;
    for (std::size_t i = 0; i < lList.size(); ++i) {
      const TKvWaste& w = lList[i];
      const std::string lLabel =
          fmt::format("{} {} ({},{} {}x{})", lRecyclable ? "Reusable" : "Waste", i, w.PosX, w.PosY, w.Length, w.Width);
      if (std::string r = lCheck(lLabel, w.PosX, w.PosY, w.Length, w.Width); !r.empty()) return r;
    }
  }
  return "";
}

std::string TKvOstraCandidate::ValidateCutsTouch() const {
  const std::int64_t k = std::max(Cfg().Kerf, 0);
  std::vector<TValidationRect> lElements = CollectRects(thePieces, theWaste, theRecyclableWaste, {}, 0);
  for (std::size_t i = 0; i < theCuts.size(); ++i) {
    const TKvCut& c = *theCuts[i];
    const bool lVertical = c.theDirection == cdVertical, lHorizontal = c.theDirection == cdHorizontal;
    const std::int64_t X = lVertical ? c.thePosX : c.thePosY, lStart = lVertical ? c.thePosY : c.thePosX;
    const bool lTouches =
        (lVertical || lHorizontal) && std::any_of(lElements.begin(), lElements.end(), [&](const TValidationRect& e) {
          const std::int64_t lNear = lVertical ? e.L : e.T, lFar = lVertical ? e.R : e.B;
          const std::int64_t lFrom = lVertical ? e.T : e.L, lTo = lVertical ? e.B : e.R;
          const bool lOnLine = lNear == X || lNear == X + k || lFar == X || lFar == X + k;
          return lOnLine && lFrom < lStart + c.theLength && lStart < lTo;
        });
    if (!lTouches)
      return fmt::format("Cut {} at ({},{}) length={} direction={} has no adjacent piece/waste", i, c.thePosX,
                         c.thePosY, c.theLength, static_cast<int>(c.theDirection));
  }
  return "";
}

std::string TKvOstraCandidate::ValidateCollinearCuts() const {
  if (Cfg().AllowEdgeCuts) return "";
  for (std::size_t i = 0; i < theCuts.size(); ++i)
    for (std::size_t j = i + 1; j < theCuts.size(); ++j) {
      const TKvCut &a = *theCuts[i], &b = *theCuts[j];
      if (a.theDirection != b.theDirection) continue;
      const bool h = a.theDirection == cdHorizontal;
      const std::int32_t lLineA = h ? a.thePosY : a.thePosX, lLineB = h ? b.thePosY : b.thePosX;
      const std::int64_t lA0 = h ? a.thePosX : a.thePosY, lB0 = h ? b.thePosX : b.thePosY;
      if (lLineA == lLineB && std::max(lA0, lB0) < std::min(lA0 + a.theLength, lB0 + b.theLength))
        return fmt::format("Collinear cuts {} and {} overlap at Pos={} (AllowEdgeCuts=False)", i, j, lLineA);
    }
  return "";
}

std::string TKvOstraCandidate::ValidateFinishedCandidate() {
  const std::int64_t lWaste = theWasteField, lRecyclable = theRecyclableWasteField, lWasted = theWastedField,
                     lCutsLength = theCutsLength;
  const TOnExit lRestore([&] {
    theWasteField = lWaste;
    theRecyclableWasteField = lRecyclable;
    theWastedField = lWasted;
    theCutsLength = lCutsLength;
  });
  RecalcFields();
  for (auto lStage : {&TKvOstraCandidate::ValidateRectangles, &TKvOstraCandidate::ValidateAreaBalance})
    if (std::string r = (this->*lStage)(); !r.empty()) return r;
  if (std::string r = ValidateShiftStage(); !r.empty()) return r;
  if (Cfg().CutExcess > 0 && CheckCutExcessOverlapsPhys())
    return "Cut excess overlaps piece or reusable waste at true make time";
  for (auto lStage : {&TKvOstraCandidate::ValidateWasteSizes, &TKvOstraCandidate::ValidateDefectsAndCounters,
                      &TKvOstraCandidate::ValidateEdgingAndRecyclable, &TKvOstraCandidate::ValidateSidesBounded,
                      &TKvOstraCandidate::ValidateCutsTouch, &TKvOstraCandidate::ValidateCollinearCuts})
    if (std::string r = (this->*lStage)(); !r.empty()) return r;
  return "";
}

// --- Finished layouts: waste merging, reusable-gap trimming, remnant repairs and promotion ---

namespace {

// Serialises the runaway reports of merging threads: each report is one block on standard error.
std::mutex gMergeReportLock;

std::int64_t AreaOf(const TKvWaste& aWaste) { return static_cast<std::int64_t>(aWaste.Length) * aWaste.Width; }

bool SameRect(const TKvWaste& a, const TKvWaste& b) {
  return a.PosX == b.PosX && a.PosY == b.PosY && a.Length == b.Length && a.Width == b.Width;
}

// Spans [a0, a1) and [b0, b1) share an inner point.
bool SpansOverlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
  return std::max(a0, b0) < std::min(a1, b1);
}

}  // namespace

TKvOstraCandidate::TTotals TKvOstraCandidate::SaveTotals() const {
  return TTotals{theWasteField,     theWastedField,    theRecyclableWasteField, theCutsLength,
                 theCost,           theIncome,         theReuseCostOffset,      theTotalShiftCount,
                 theHorzShiftCount, theVertShiftCount, theMaxShiftedX,          theMaxShiftedY};
}

void TKvOstraCandidate::RestoreTotals(const TTotals& aTotals) {
  theWasteField = aTotals.WasteField;
  theWastedField = aTotals.WastedField;
  theRecyclableWasteField = aTotals.RecyclableWasteField;
  theCutsLength = aTotals.CutsLength;
  theCost = aTotals.Cost;
  theIncome = aTotals.Income;
  theReuseCostOffset = aTotals.ReuseCostOffset;
  theTotalShiftCount = aTotals.TotalShifts;
  theHorzShiftCount = aTotals.HorzShifts;
  theVertShiftCount = aTotals.VertShifts;
  theMaxShiftedX = aTotals.MaxShiftedX;
  theMaxShiftedY = aTotals.MaxShiftedY;
}

// A new cut records its junctions on the cuts it meets; a repair that takes the cut back puts their points back.
std::vector<std::vector<TKvCutPoint>> TKvOstraCandidate::SaveCutPoints() const {
  std::vector<std::vector<TKvCutPoint>> lPoints;
  lPoints.reserve(theCuts.size());
  for (const TKvCut* lCut : theCuts) lPoints.push_back(lCut->thePoints);
  return lPoints;
}

void TKvOstraCandidate::RestoreCutPoints(const std::vector<std::vector<TKvCutPoint>>& aPoints) {
  for (std::size_t i = 0; i < aPoints.size() && i < theCuts.size(); ++i) theCuts[i]->thePoints = aPoints[i];
}

void TKvOstraCandidate::ApplyPlainAmounts(const TKvWaste& aWaste, int aSign) {
  const TKvConfiguration& c = Cfg();
  const std::int64_t A = AreaOf(aWaste);
  const double a = static_cast<double>(A) / cSquareMetre;
  theWasteField += aSign * A;
  theWastedField += aSign * A;
  theCost += aSign * (a * c.PricePerSqM + a * c.WeightOfSqM * c.UtilizationCostPerKg);
}

void TKvOstraCandidate::RecyclableAmounts(const TKvWaste& aWaste, double& aValue, double& aCost) const {
  std::int64_t lClusterArea = 0;
  const std::int32_t lClusters =
      CountDefectClusters(TRect{aWaste.PosX, aWaste.PosY, aWaste.Length, aWaste.Width}, lClusterArea);
  CalcReusableWasteValue(lClusters, static_cast<double>(lClusterArea) / cSquareMetre,
                         static_cast<double>(AreaOf(aWaste)) / cSquareMetre, aValue, aCost);
}

void TKvOstraCandidate::ApplyRecyclableAmounts(const TKvWaste& aWaste, int aSign) {
  double lValue = 0, lCost = 0;
  RecyclableAmounts(aWaste, lValue, lCost);
  theRecyclableWasteField += aSign * AreaOf(aWaste);
  theIncome += aSign * lValue;
  theCost += aSign * (lCost + Cfg().ReuseCost);
  theReuseCostOffset += aSign * (lCost + Cfg().ReuseCost);
}

void TKvOstraCandidate::ApplyCutAmounts(std::int32_t aLength, bool aNeedShift, int aSign) {
  const TKvConfiguration& c = Cfg();
  const std::int64_t lKerfArea = static_cast<std::int64_t>(aLength) * std::max(c.Kerf, 0);
  const double b = static_cast<double>(lKerfArea) / cSquareMetre;
  theCutsLength += aSign * aLength;
  theWastedField += aSign * lKerfArea;
  theCost += aSign * (aLength / cMetre * c.CutCostPerMeter + b * c.PricePerSqM +
                      b * c.WeightOfSqM * c.UtilizationCostPerKg + (aNeedShift ? c.SegmentShiftCost : 0.0));
}

// Takes a cut out of the lists and releases it; the caller renumbers. Needs unshared cuts.
void TKvOstraCandidate::DetachCut(TKvCut* aCut) {
  auto& lSublist = aCut->theDirection == cdHorizontal ? theHorzCuts : theVertCuts;
  lSublist.erase(std::remove(lSublist.begin(), lSublist.end(), aCut), lSublist.end());
  theCuts.erase(std::remove(theCuts.begin(), theCuts.end(), aCut), theCuts.end());
  const auto lForget = [aCut](TKvSegment& s) {
    for (TKvCut** lBorder : {&s.theLeftCut, &s.theTopCut, &s.theRightCut, &s.theBottomCut})
      if (*lBorder == aCut) *lBorder = nullptr;
  };
  for (auto& lSegment : theSegments) lForget(*lSegment);
  if (theSegment) lForget(*theSegment);
  ReleaseCut(aCut);
}

void TKvOstraCandidate::DropCutsFrom(std::size_t aCount) {
  while (theCuts.size() > aCount) DetachCut(theCuts.back());
  RenumberCuts();
}

// One shift more (aSign 1) or less (-1) on a cut of the unshared list: its flag, the counters and the cost.
void TKvOstraCandidate::AddShift(TKvCut* aCut, int aSign) {
  aCut->theNeedShift = aSign > 0;
  theTotalShiftCount += aSign;
  (aCut->theDirection == cdHorizontal ? theHorzShiftCount : theVertShiftCount) += aSign;
  theCost += aSign * Cfg().SegmentShiftCost;
}

// --- Merging ---

std::int32_t TKvOstraCandidate::MergeWasteSeparatedOnlyByWasteCut() {
  constexpr std::int32_t cMaxPasses = 1000;
  UnshareCuts();
  std::int32_t lMerges = 0, lPasses = 0;
  for (bool lMerged = true; lMerged;) {
    if (lPasses == cMaxPasses) {
      ReportMergeRunaway(lPasses + 1, lMerges);
      break;
    }
    ++lPasses;
    lMerged = false;
    for (auto i = static_cast<std::int32_t>(theCuts.size()); i-- > 0;)
      if (i < static_cast<std::int32_t>(theCuts.size()) && TryMergeWasteAt(i)) {
        lMerged = true;
        ++lMerges;
      }
  }
  if (lMerges > 0 && Cfg().CutExcess > 0) {
    RepairRecyclableWasteShiftViolations(true);
    SyncShiftTrackingWithCuts(true);
  }
  RecalcFields();
  return lMerges;
}

void TKvOstraCandidate::ReportMergeRunaway(std::int32_t aPasses, std::int32_t aMerges) const {
  std::string lText = fmt::format("MergeWaste runaway passes={} cuts={} merges={}\n", aPasses, theCuts.size(), aMerges);
  for (std::size_t i = 0; i < theCuts.size(); ++i) {
    const TKvCut& c = *theCuts[i];
    lText += fmt::format("  runaway-cut {} dir={} pos=({},{}) len={} ns={}\n", i, static_cast<int>(c.theDirection),
                         c.thePosX, c.thePosY, c.theLength, c.theNeedShift ? 1 : 0);
  }
  lText += fmt::format("  runaway-rects waste={} recyclable={} pieces={}\n", theWaste.size(), theRecyclableWaste.size(),
                       thePieces.size());
  // Standard output may carry the engine's result: the report goes to standard error, whole.
  const std::lock_guard lLock(gMergeReportLock);
  std::fwrite(lText.data(), 1, lText.size(), stderr);
  std::fflush(stderr);
}

bool TKvOstraCandidate::TryMergeWasteAt(std::int32_t aCutIndex) {
  TKvCut& lCut = *CutAt(aCutIndex);
  if (lCut.theNeedShift || lCut.thePreserveWasteSeparation) return false;
  if (lCut.theDirection != cdHorizontal && lCut.theDirection != cdVertical) return false;
  TMergePlan lPlan;
  lPlan.Cut = &lCut;
  if (!FindMergeNeighbours(lCut, lPlan)) return false;
  const TRect& r = lPlan.Joined;
  lPlan.Recyclable = IsReusableWasteRect(r.X, r.Y, r.W, r.L);
  if ((lPlan.Before.Recyclable || lPlan.After.Recyclable) && !lPlan.Recyclable) return false;
  if (lPlan.Before.Recyclable != lPlan.After.Recyclable && IntersectsDefect(r.X, r.Y, r.L, r.W)) return false;
  if (!FindMergeBorderCuts(lPlan) || !PlanMergeShifts(lPlan)) return false;
  CommitMerge(lPlan);
  return true;
}

// Exactly one waste rectangle ends at the cut and one starts beyond its kerf, both over the whole cut and of the
// same extent across it; the joined rectangle, over the edging strips it borders.
bool TKvOstraCandidate::FindMergeNeighbours(const TKvCut& aCut, TMergePlan& aPlan) const {
  const std::int64_t k = std::max(Cfg().Kerf, 0);
  const bool h = aCut.theDirection == cdHorizontal;
  const std::int64_t lStart = h ? aCut.thePosX : aCut.thePosY, lEnd = lStart + aCut.theLength;
  const std::int64_t lLine = h ? aCut.thePosY : aCut.thePosX;
  std::int32_t lBefore = 0, lAfter = 0;
  for (const bool lRecyclable : {false, true}) {
    const std::vector<TKvWaste>& lList = lRecyclable ? theRecyclableWaste : theWaste;
    for (std::size_t i = 0; i < lList.size(); ++i) {
      const TKvWaste& w = lList[i];
      const std::int64_t lFrom = h ? w.PosX : w.PosY, lTo = lFrom + (h ? w.Length : w.Width);
      if (lFrom > lStart || lTo < lEnd) continue;
      const std::int64_t lNear = h ? w.PosY : w.PosX, lFar = lNear + (h ? w.Width : w.Length);
      const TWasteRef lRef{lRecyclable, static_cast<std::int32_t>(i)};
      if (lFar == lLine && ++lBefore == 1) aPlan.Before = lRef;
      if (lNear == lLine + k && ++lAfter == 1) aPlan.After = lRef;
    }
  }
  if (lBefore != 1 || lAfter != 1) return false;
  const auto lAt = [this](const TWasteRef& aRef) -> const TKvWaste& {
    return (aRef.Recyclable ? theRecyclableWaste : theWaste)[static_cast<std::size_t>(aRef.Index)];
  };
  const TKvWaste &a = lAt(aPlan.Before), &b = lAt(aPlan.After);
  if (h ? (a.PosX != b.PosX || a.Length != b.Length) : (a.PosY != b.PosY || a.Width != b.Width)) return false;
  aPlan.Joined = h ? TRect{a.PosX, a.PosY, a.Length, b.PosY + b.Width - a.PosY}
                   : TRect{a.PosX, a.PosY, b.PosX + b.Length - a.PosX, a.Width};
  aPlan.Joined = ExtendRectToEdging(aPlan.Joined);
  return true;
}

// The cuts along the joined rectangle's sides (top, bottom, left, right); a side may have none, never two.
bool TKvOstraCandidate::FindMergeBorderCuts(TMergePlan& aPlan) const {
  const std::int32_t k = std::max(Cfg().Kerf, 0);
  const TRect& r = aPlan.Joined;
  const auto lTake = [&](TKvCut* aCut, std::int32_t aSide) {
    if (aPlan.Border[aSide] != nullptr && aPlan.Border[aSide] != aCut) return false;
    aPlan.Border[aSide] = aCut;
    return true;
  };
  for (TKvCut* c : theHorzCuts) {
    if (c == aPlan.Cut || !c->HasPointsBetween(r.X, r.X + r.L)) continue;
    if (c->thePosY + k == r.Y && !lTake(c, 0)) return false;
    if (c->thePosY == r.Y + r.W && !lTake(c, 1)) return false;
  }
  for (TKvCut* c : theVertCuts) {
    if (c == aPlan.Cut || !c->HasPointsBetween(r.Y, r.Y + r.W)) continue;
    if (c->thePosX + k == r.X && !lTake(c, 2)) return false;
    if (c->thePosX == r.X + r.L && !lTake(c, 3)) return false;
  }
  return true;
}

// A border cut not yet shifted needs a shift after the merge when a cut meets it from outside over a reusable
// joined rectangle, or when a piece or reusable waste lies in the reach of its overrun.
bool TKvOstraCandidate::BorderCutNeedsShift(const TMergePlan& aPlan, std::int32_t aSide) const {
  const TKvConfiguration& c = Cfg();
  const std::int64_t k = std::max(c.Kerf, 0), E = c.CutExcess;
  const TKvCut& b = *aPlan.Border[aSide];
  const TRect& r = aPlan.Joined;
  const std::int64_t x0 = r.X, y0 = r.Y, x1 = std::int64_t{r.X} + r.L, y1 = std::int64_t{r.Y} + r.W;
  if (aPlan.Recyclable) {
    const bool lVerticalBorder = aSide >= 2;
    for (const TKvCut* m : lVerticalBorder ? theHorzCuts : theVertCuts) {
      if (m == aPlan.Cut) continue;
      const std::int64_t lStart = lVerticalBorder ? m->thePosX : m->thePosY, lEnd = lStart + m->theLength;
      const std::int64_t lAcross = lVerticalBorder ? m->thePosY : m->thePosX;
      const std::int64_t lLine = lVerticalBorder ? b.thePosX : b.thePosY;
      const bool lMeets = aSide % 2 == 0 ? lEnd == lLine : lStart == lLine + k;
      if (lMeets && lAcross >= (lVerticalBorder ? y0 : x0) && lAcross < (lVerticalBorder ? y1 : x1)) return true;
    }
  }
  // The reach of the overrun: x from..to, y from..to (open).
  std::int64_t z[4];
  switch (aSide) {
    case 0: z[0] = x1, z[1] = x1 + k, z[2] = y0 - E, z[3] = y0; break;
    case 1: z[0] = x1, z[1] = x1 + k, z[2] = y1, z[3] = y1 + E; break;
    case 2: z[0] = x0 - E, z[1] = x0, z[2] = y1, z[3] = y1 + k; break;
    default: z[0] = x1, z[1] = x1 + E, z[2] = y1, z[3] = y1 + k; break;
  }
  for (const TKvOstraCandidatePiece& p : thePieces)
    if (Overlaps(p.GetPosX(), p.GetPosY(), std::int64_t{p.GetPosX()} + p.GetLength(),
                 std::int64_t{p.GetPosY()} + p.GetWidth(), z[0], z[2], z[1], z[3]))
      return true;
  for (const TKvWaste& w : theRecyclableWaste)
    if (Overlaps(w.PosX, w.PosY, std::int64_t{w.PosX} + w.Length, std::int64_t{w.PosY} + w.Width, z[0], z[2], z[1],
                 z[3]))
      return true;
  return false;
}

bool TKvOstraCandidate::PlanMergeShifts(TMergePlan& aPlan) {
  const TKvConfiguration& c = Cfg();
  aPlan.Total = theTotalShiftCount;
  aPlan.Horz = theHorzShiftCount;
  aPlan.Vert = theVertShiftCount;
  bool lNew = false;
  for (std::int32_t lSide = 0; lSide < 4; ++lSide) {
    TKvCut* b = aPlan.Border[lSide];
    if (b == nullptr) continue;
    aPlan.Need[lSide] = b->theNeedShift;
    if (c.CutExcess <= 0 || b->theNeedShift || !BorderCutNeedsShift(aPlan, lSide)) continue;
    aPlan.Need[lSide] = lNew = true;
    ++aPlan.Total;
    ++(lSide < 2 ? aPlan.Horz : aPlan.Vert);
  }
  if (!IsShiftFeasibleForTotal(aPlan.Total, aPlan.Horz, aPlan.Vert)) return false;
  if (!c.BladeReachEnabled || c.CutExcess <= 0 || !lNew) return true;
  // The machine check sees the new shifts for one call; then the plan is put back as it was.
  const std::int32_t lCounts[3] = {theTotalShiftCount, theHorzShiftCount, theVertShiftCount};
  bool lWas[4] = {false, false, false, false};
  for (std::int32_t lSide = 0; lSide < 4; ++lSide)
    if (TKvCut* b = aPlan.Border[lSide]) {
      lWas[lSide] = b->theNeedShift;
      b->theNeedShift = aPlan.Need[lSide];
    }
  theTotalShiftCount = aPlan.Total;
  theHorzShiftCount = aPlan.Horz;
  theVertShiftCount = aPlan.Vert;
  const bool lFits = CheckShiftAreaPhys();
  for (std::int32_t lSide = 0; lSide < 4; ++lSide)
    if (TKvCut* b = aPlan.Border[lSide]) b->theNeedShift = lWas[lSide];
  theTotalShiftCount = lCounts[0];
  theHorzShiftCount = lCounts[1];
  theVertShiftCount = lCounts[2];
  if (!lFits) CheckShiftAreaPhys();
  return lFits;
}

void TKvOstraCandidate::CommitMerge(TMergePlan& aPlan) {
  const TKvConfiguration& c = Cfg();
  const auto lListOf = [this](const TWasteRef& aRef) -> std::vector<TKvWaste>& {
    return aRef.Recyclable ? theRecyclableWaste : theWaste;
  };
  const TKvWaste lBefore = lListOf(aPlan.Before)[static_cast<std::size_t>(aPlan.Before.Index)];
  TWasteRef lFirst = aPlan.Before, lSecond = aPlan.After;
  if (lFirst.Recyclable == lSecond.Recyclable && lFirst.Index < lSecond.Index) std::swap(lFirst, lSecond);
  for (const TWasteRef& lRef : {lFirst, lSecond}) {
    std::vector<TKvWaste>& lList = lListOf(lRef);
    const TKvWaste w = lList[static_cast<std::size_t>(lRef.Index)];
    if (lRef.Recyclable)
      ApplyRecyclableAmounts(w, -1);
    else
      ApplyPlainAmounts(w, -1);
    ::DeleteWasteAt(lList, lRef.Index);
  }
  ApplyCutAmounts(aPlan.Cut->theLength, aPlan.Cut->theNeedShift, -1);
  DetachCut(aPlan.Cut);
  RenumberCuts();
  for (std::int32_t lSide = 0; lSide < 4; ++lSide)
    if (TKvCut* b = aPlan.Border[lSide]) b->theNeedShift = aPlan.Need[lSide];
  theCost += (aPlan.Total - theTotalShiftCount) * c.SegmentShiftCost;
  theTotalShiftCount = aPlan.Total;
  theHorzShiftCount = aPlan.Horz;
  theVertShiftCount = aPlan.Vert;
  theMaxShiftedX = static_cast<std::int32_t>(
      std::max<std::int64_t>(theMaxShiftedX, std::int64_t{c.SheetLength} + std::int64_t{aPlan.Vert} * c.CutExcess));
  theMaxShiftedY = static_cast<std::int32_t>(
      std::max<std::int64_t>(theMaxShiftedY, std::int64_t{c.SheetWidth} + std::int64_t{aPlan.Horz} * c.CutExcess));
  const TRect& r = aPlan.Joined;
  TKvWaste lJoined{r.X, r.Y, r.L, r.W, r.X + lBefore.PhysPosX - lBefore.PosX, r.Y + lBefore.PhysPosY - lBefore.PosY};
  if (aPlan.Recyclable) {
    const TTotals lSaved = SaveTotals();
    theRecyclableWaste.push_back(lJoined);
    ApplyRecyclableAmounts(lJoined, 1);
    if (c.CutExcess <= 0 || RepairMergedReusableOverrun(lJoined)) return;
    theRecyclableWaste.pop_back();
    RestoreTotals(lSaved);
  }
  theWaste.push_back(lJoined);
  ApplyPlainAmounts(lJoined, 1);
}

// --- Reusable waste repairs ---

// The border cuts without a shift whose overrun reaches into the rectangle: a perpendicular cut meets them from
// outside within the rectangle's span.
void TKvOstraCandidate::CollectEndangeringCuts(const TKvWaste& aWaste, std::vector<TKvCut*>& aCuts) const {
  aCuts.clear();
  const std::int64_t k = std::max(Cfg().Kerf, 0);
  const std::int64_t x0 = aWaste.PosX, y0 = aWaste.PosY, x1 = x0 + aWaste.Length, y1 = y0 + aWaste.Width;
  for (const bool lVertical : {true, false}) {
    const std::int64_t lFrom = lVertical ? y0 : x0, lTo = lVertical ? y1 : x1;
    const std::int64_t lNear = lVertical ? x0 : y0, lFar = lVertical ? x1 : y1;
    for (TKvCut* b : lVertical ? theVertCuts : theHorzCuts) {
      const std::int64_t lStart = lVertical ? b->thePosY : b->thePosX, lLine = lVertical ? b->thePosX : b->thePosY;
      if (b->theNeedShift || !SpansOverlap(lStart, lStart + b->theLength, lFrom, lTo)) continue;
      const bool lBefore = lLine + k == lNear, lAfter = lLine == lFar;
      if (!lBefore && !lAfter) continue;
      // A perpendicular cut at a place within the span, ending on the border cut from before or starting beyond it.
      const auto lMeets = [&](const TKvCut* m) {
        const std::int64_t lAt = lVertical ? m->thePosY : m->thePosX, lFirst = lVertical ? m->thePosX : m->thePosY;
        if (lAt < lFrom || lAt >= lTo) return false;
        return lBefore ? lFirst + m->theLength == lLine : lFirst == lLine + k;
      };
      const auto& lOthers = lVertical ? theHorzCuts : theVertCuts;
      if (std::any_of(lOthers.begin(), lOthers.end(), lMeets)) aCuts.push_back(b);
    }
  }
}

void TKvOstraCandidate::DemoteRecyclableAt(std::int32_t aIndex) {
  const TKvWaste w = theRecyclableWaste[static_cast<std::size_t>(aIndex)];
  ApplyRecyclableAmounts(w, -1);
  ::DeleteWasteAt(theRecyclableWaste, aIndex);
  theWaste.push_back(w);
  ApplyPlainAmounts(w, 1);
}

// Protects one reusable rectangle or demotes it; true when demoted. aTotal, aHorz and aVert run over the
// rectangles.
bool TKvOstraCandidate::RepairRecyclableAt(std::int32_t aIndex, bool aExactMachineGate, std::int32_t& aTotal,
                                           std::int32_t& aHorz, std::int32_t& aVert) {
  const TKvConfiguration& c = Cfg();
  const TKvWaste w = theRecyclableWaste[static_cast<std::size_t>(aIndex)];
  std::vector<TKvCut*> lCuts;
  CollectEndangeringCuts(w, lCuts);
  std::int32_t i = 0, j = 0;
  for (const TKvCut* b : lCuts) ++(b->theDirection == cdVertical ? i : j);
  if (!c.EdgingFullLeftTopCuts) {
    const auto lUnshiftedAt = [](const std::vector<TKvCut*>& aList, bool aVertical, std::int32_t aPos) {
      return std::any_of(aList.begin(), aList.end(), [&](const TKvCut* b) {
        return !b->theNeedShift && (aVertical ? b->thePosX : b->thePosY) == aPos;
      });
    };
    if (w.PosX == 0 && c.EdgingLeft > 0 && lUnshiftedAt(theVertCuts, true, c.EdgingLeft)) ++i;
    if (w.PosY == 0 && c.EdgingTop > 0 && lUnshiftedAt(theHorzCuts, false, c.EdgingTop)) ++j;
  }
  const std::int64_t lNewTotal = std::int64_t{aTotal} + i + j;
  const bool lOver = c.BladeReachEnabled ? lNewTotal > c.CutShiftTotalLimit
                                         : aVert + i > c.CutShiftVertLimit || aHorz + j > c.CutShiftHorzLimit ||
                                               lNewTotal > c.CutShiftTotalLimit;
  if (lOver) {
    DemoteRecyclableAt(aIndex);
    return true;
  }
  if (i + j == 0) return false;
  const TTotals lSaved = SaveTotals();
  const std::int32_t lRunning[3] = {aTotal, aHorz, aVert};
  std::vector<TKvCut*> lAdded;
  for (TKvCut* b : lCuts) {
    const bool lVertical = b->theDirection == cdVertical;
    if (lVertical ? c.EdgingLeft >= 1 && b->thePosX == c.EdgingLeft : c.EdgingTop >= 1 && b->thePosY == c.EdgingTop)
      continue;
    AddShift(b, 1);
    lAdded.push_back(b);
    ++aTotal;
    ++(lVertical ? aVert : aHorz);
    if (lVertical)
      theMaxShiftedX = static_cast<std::int32_t>(std::max<std::int64_t>(
          theMaxShiftedX, std::int64_t{c.SheetLength} + std::int64_t{theVertShiftCount} * c.CutExcess));
    else
      theMaxShiftedY = static_cast<std::int32_t>(std::max<std::int64_t>(
          theMaxShiftedY, std::int64_t{c.SheetWidth} + std::int64_t{theHorzShiftCount} * c.CutExcess));
  }
  if (!aExactMachineGate || !c.BladeReachEnabled || lAdded.empty() || CheckShiftAreaPhys()) return false;
  // The machine cannot make these shifts: they go again (the extents stay raised) and the rectangle is demoted.
  for (TKvCut* b : lAdded) b->theNeedShift = false;
  const std::int32_t lMaxX = theMaxShiftedX, lMaxY = theMaxShiftedY;
  RestoreTotals(lSaved);
  theMaxShiftedX = lMaxX;
  theMaxShiftedY = lMaxY;
  aTotal = lRunning[0];
  aHorz = lRunning[1];
  aVert = lRunning[2];
  CheckShiftAreaPhys();
  DemoteRecyclableAt(aIndex);
  return true;
}

std::int32_t TKvOstraCandidate::RepairRecyclableWasteShiftViolations(bool aExactMachineGate) {
  UnshareCuts();
  if (theRecyclableWaste.empty() || Cfg().CutExcess <= 0) return 0;
  std::int32_t lTotal = 0, lHorz = 0, lVert = 0;
  CountShiftCuts(lTotal, lHorz, lVert);
  std::int32_t lDemoted = 0;
  for (auto i = static_cast<std::int32_t>(theRecyclableWaste.size()); i-- > 0;)
    if (RepairRecyclableAt(i, aExactMachineGate, lTotal, lHorz, lVert)) ++lDemoted;
  RecalcFields();
  return lDemoted;
}

// What cutting the protective strip off the rectangle would cost; 1e308 when no strip can be cut off.
double TKvOstraCandidate::EstimateShrinkCost(const TKvWaste& aWaste) const {
  constexpr double cImpossible = 1e308;
  const TKvConfiguration& c = Cfg();
  const std::int32_t E = c.CutExcess, k = c.Kerf, L = aWaste.Length, W = aWaste.Width;
  const std::int32_t e = std::max(c.MinCutWidth > 0 ? c.MinCutWidth : 1, E - 2 * k), d = e + k;
  if (E < 1 || E - 2 * k < 1 || (!SatisfiesMinCutWidth(e, W) && !SatisfiesMinCutWidth(L, e))) return cImpossible;
  const std::int32_t x = aWaste.PosX, y = aWaste.PosY;
  const TRect lShrunk[4] = {{x + d, y, L - d, W}, {x, y, L - d, W}, {x, y + d, L, W - d}, {x, y, L, W - d}};
  if (std::none_of(std::begin(lShrunk), std::end(lShrunk), [&](const TRect& r) {
        return SatisfiesMinCutWidth(r.L, r.W) && IsReusableWasteRect(r.X, r.Y, r.W, r.L);
      }))
    return cImpossible;
  const double lLonger = std::max(L, W);
  const double a1 = d * lLonger / cSquareMetre, a2 = e * lLonger / cSquareMetre;
  double lValue = 0, lCost = 0;
  CalcReusableWasteValue(0, 0.0, a1, lValue, lCost);
  return lValue - lCost + a2 * c.PricePerSqM + a2 * c.WeightOfSqM * c.UtilizationCostPerKg;
}

bool TKvOstraCandidate::RepairMergedReusableOverrun(TKvWaste& aWaste) {
  if (Cfg().SegmentShiftCost > EstimateShrinkCost(aWaste))
    return TryFixMergedReusableOverrunByShrink(aWaste) || TryFixMergedReusableOverrunByShifts(aWaste);
  return TryFixMergedReusableOverrunByShifts(aWaste) || TryFixMergedReusableOverrunByShrink(aWaste);
}

bool TKvOstraCandidate::TryFixMergedReusableOverrunByShifts(const TKvWaste& aWaste) {
  UnshareCuts();
  const TKvConfiguration& c = Cfg();
  if (c.CutExcess <= 0 || !CheckCutExcessOverlapsPhys()) return true;
  const std::int64_t k = c.Kerf, x0 = aWaste.PosX, y0 = aWaste.PosY;
  const std::int64_t x1 = x0 + aWaste.Length, y1 = y0 + aWaste.Width;
  // Right, left, bottom and top border cuts, the first of each.
  TKvCut* lCand[4] = {nullptr, nullptr, nullptr, nullptr};
  for (TKvCut* v : theVertCuts) {
    if (!SpansOverlap(v->thePosY, std::int64_t{v->thePosY} + v->theLength, y0, y1)) continue;
    if (!lCand[0] && v->thePosX == x1) lCand[0] = v;
    if (!lCand[1] && v->thePosX + k == x0) lCand[1] = v;
  }
  for (TKvCut* h : theHorzCuts) {
    if (!SpansOverlap(h->thePosX, std::int64_t{h->thePosX} + h->theLength, x0, x1)) continue;
    if (!lCand[2] && h->thePosY == y1) lCand[2] = h;
    if (!lCand[3] && h->thePosY + k == y0) lCand[3] = h;
  }
  if (std::all_of(std::begin(lCand), std::end(lCand), [](const TKvCut* b) { return b == nullptr; })) return false;
  const TTotals lSaved = SaveTotals();
  bool lHad[4] = {false, false, false, false};
  for (std::size_t i = 0; i < 4; ++i) {
    if (lCand[i] == nullptr) continue;
    lHad[i] = lCand[i]->theNeedShift;
    if (!lHad[i]) AddShift(lCand[i], 1);
  }
  bool lFixed = !CheckCutExcessOverlapsPhys();
  if (lFixed) {
    // Only the shifts the rectangle needs stay.
    for (std::size_t i = 0; i < 4; ++i) {
      if (!lCand[i] || lHad[i]) continue;
      AddShift(lCand[i], -1);
      if (CheckCutExcessOverlapsPhys()) AddShift(lCand[i], 1);
    }
    if (!c.BladeReachEnabled) ComputePhysicalPositions();
    lFixed = CheckShiftAreaPhys() && IsShiftFeasibleForTotal(theTotalShiftCount, theHorzShiftCount, theVertShiftCount);
  }
  if (lFixed) return true;
  for (std::size_t i = 0; i < 4; ++i)
    if (lCand[i]) lCand[i]->theNeedShift = lHad[i];
  RestoreTotals(lSaved);
  CheckCutExcessOverlapsPhys();
  return false;
}

// The one side of the last reusable rectangle (left 0, right 1, top 2, bottom 3) that overruns of cuts reach, by
// physical positions; -1 for none or several.
std::int32_t TKvOstraCandidate::FindDamagedSide(const TKvWaste& aWaste) const {
  const std::int64_t E = Cfg().CutExcess, k = std::max(Cfg().Kerf, 0);
  const std::int64_t x0 = aWaste.PhysPosX, y0 = aWaste.PhysPosY, x1 = x0 + aWaste.Length, y1 = y0 + aWaste.Width;
  bool lMarked[4] = {false, false, false, false};
  for (const TKvCut* c : theCuts) {
    const bool h = c->theDirection == cdHorizontal;
    const std::int64_t lStart = h ? c->thePhysPosX : c->thePhysPosY, lEnd = lStart + c->theLength;
    const std::int64_t lBand = h ? c->thePhysPosY : c->thePhysPosX;
    if (!SpansOverlap(lBand, lBand + k, h ? y0 : x0, h ? y1 : x1)) continue;
    const std::int64_t lFrom = h ? x0 : y0, lTo = h ? x1 : y1;
    const std::size_t lBefore = h ? 0 : 2, lAfter = h ? 1 : 3;
    if (!lMarked[lBefore] && lEnd <= lFrom && SpansOverlap(lEnd, lEnd + E, lFrom, lTo)) lMarked[lBefore] = true;
    if (!lMarked[lAfter] && lStart >= lTo && SpansOverlap(lStart - E, lStart, lFrom, lTo)) lMarked[lAfter] = true;
  }
  std::int32_t lSide = -1;
  for (std::int32_t i = 0; i < 4; ++i)
    if (lMarked[i]) {
      if (lSide >= 0) return -1;
      lSide = i;
    }
  return lSide;
}

bool TKvOstraCandidate::TryFixMergedReusableOverrunByShrink(TKvWaste& aWaste) {
  UnshareCuts();
  const TKvConfiguration& c = Cfg();
  const std::int32_t E = c.CutExcess, k = c.Kerf;
  const std::int32_t e = std::max(c.MinCutWidth > 0 ? c.MinCutWidth : 1, E - 2 * k), d = e + k;
  if (E <= 0 || E - 2 * k <= 0 || d <= 0) return false;
  if (!CheckCutExcessOverlapsPhys()) return true;
  if (theRecyclableWaste.empty() || !SameRect(theRecyclableWaste.back(), aWaste)) return false;
  const std::int32_t lSide = FindDamagedSide(theRecyclableWaste.back());
  return lSide >= 0 && ApplyShrink(aWaste, lSide);
}

// Cuts a plain strip off the side aSide of the last reusable rectangle behind a cut that keeps the two apart.
bool TKvOstraCandidate::ApplyShrink(TKvWaste& aWaste, std::int32_t aSide) {
  const TKvConfiguration& c = Cfg();
  const std::int32_t k = c.Kerf, e = std::max(c.MinCutWidth > 0 ? c.MinCutWidth : 1, c.CutExcess - 2 * k), d = e + k;
  const TKvWaste lOld = theRecyclableWaste.back();
  const std::int32_t x = lOld.PosX, y = lOld.PosY, L = lOld.Length, W = lOld.Width;
  TKvWaste lNew = lOld, lStrip{};
  switch (aSide) {
    case 0: lNew.PosX += d, lNew.PhysPosX += d, lNew.Length -= d, lStrip = {x, y, e, W, 0, 0}; break;
    case 1: lNew.Length -= d, lStrip = {x + L - e, y, e, W, 0, 0}; break;
    case 2: lNew.PosY += d, lNew.PhysPosY += d, lNew.Width -= d, lStrip = {x, y, L, e, 0, 0}; break;
    default: lNew.Width -= d, lStrip = {x, y + W - e, L, e, 0, 0}; break;
  }
  lStrip.PhysPosX = lStrip.PosX;
  lStrip.PhysPosY = lStrip.PosY;
  if (!SatisfiesMinCutWidth(lNew.Length, lNew.Width) ||
      !IsReusableWasteRect(lNew.PosX, lNew.PosY, lNew.Width, lNew.Length) ||
      !SatisfiesMinCutWidth(lStrip.Length, lStrip.Width))
    return false;
  const TTotals lSaved = SaveTotals();
  const std::size_t lCutCount = theCuts.size(), lWasteCount = theWaste.size();
  const std::vector<std::vector<TKvCutPoint>> lPoints = SaveCutPoints();
  const auto lRollBack = [&] {
    theWaste.resize(lWasteCount);
    DropCutsFrom(lCutCount);
    RestoreCutPoints(lPoints);
    theRecyclableWaste.back() = lOld;
    RestoreTotals(lSaved);
  };
  double lOldValue = 0, lOldCost = 0, lNewValue = 0, lNewCost = 0;
  RecyclableAmounts(lOld, lOldValue, lOldCost);
  RecyclableAmounts(lNew, lNewValue, lNewCost);
  theRecyclableWaste.back() = lNew;
  theRecyclableWasteField -= AreaOf(lOld) - AreaOf(lNew);
  theIncome += lNewValue - lOldValue;
  theCost += lNewCost - lOldCost;
  theReuseCostOffset += lNewCost - lOldCost;
  TKvCut* lCut = nullptr;
  switch (aSide) {
    case 0: lCut = AddCut(lNew.PosX - k, y, W, cdVertical); break;
    case 1: lCut = AddCut(lNew.PosX + lNew.Length, y, W, cdVertical); break;
    case 2: lCut = AddCut(x, lNew.PosY - k, L, cdHorizontal); break;
    default: lCut = AddCut(x, lNew.PosY + lNew.Width, L, cdHorizontal); break;
  }
  if (lCut == nullptr) {
    lRollBack();
    return false;
  }
  lCut->thePreserveWasteSeparation = true;
  theWaste.push_back(lStrip);
  ApplyPlainAmounts(lStrip, 1);
  if (!CheckCutExcessOverlapsPhys()) {
    aWaste = lNew;
    return true;
  }
  lRollBack();
  CheckCutExcessOverlapsPhys();
  return false;
}

bool TKvOstraCandidate::WouldRecyclablePromotionViolateExcess(const TKvWaste& aWaste) {
  if (Cfg().CutExcess <= 0) return false;
  theRecyclableWaste.push_back(aWaste);
  const TOnExit lTakeBack([this] { theRecyclableWaste.pop_back(); });
  return CheckCutExcessOverlapsPhys();
}

// --- Promotion of plain waste ---

void TKvOstraCandidate::PromotePlainWasteToRecyclable() {
  UnshareCuts();
  const TKvConfiguration& c = Cfg();
  if (!c.ReuseWaste || (c.MaxRecycleLongerDim < 1 && c.MaxRecycleShorterDim < 1)) return;
  for (auto i = static_cast<std::int32_t>(theWaste.size()); i-- > 0;) {
    const TKvWaste& w = theWaste[static_cast<std::size_t>(i)];
    const std::int32_t lShorter = std::min(w.Length, w.Width), lLonger = std::max(w.Length, w.Width);
    if (!SatisfiesMinCutWidth(w.Length, w.Width) || lShorter < c.MinRecycleShorterDim ||
        lLonger < c.MinRecycleLongerDim)
      continue;
    // A maximum of 0 or less is no limit, as in the final validation.
    const bool lFits = (c.MaxRecycleShorterDim < 1 || lShorter <= c.MaxRecycleShorterDim) &&
                       (c.MaxRecycleLongerDim < 1 || lLonger <= c.MaxRecycleLongerDim);
    if (lFits)
      PromoteWholeAt(i);
    else
      PromoteSplitAt(i);
  }
  if (c.CutExcess > 0) RemoveUnnecessaryShifts(false, true);
}

bool TKvOstraCandidate::PromoteWholeAt(std::int32_t aIndex) {
  const TKvConfiguration& c = Cfg();
  const TKvWaste w = theWaste[static_cast<std::size_t>(aIndex)];
  if (!c.AllowDefectsInReusables && IntersectsDefect(w.PosX, w.PosY, w.Length, w.Width)) return false;
  const TTotals lSaved = SaveTotals();
  ApplyPlainAmounts(w, -1);
  ::DeleteWasteAt(theWaste, aIndex);
  theRecyclableWaste.push_back(w);
  ApplyRecyclableAmounts(w, 1);
  TKvWaste lEntry = w;
  if (c.CutExcess <= 0 || RepairMergedReusableOverrun(lEntry)) return true;
  // Not to be protected: plain again, at the end of the list.
  theRecyclableWaste.pop_back();
  theWaste.push_back(w);
  RestoreTotals(lSaved);
  return false;
}

bool TKvOstraCandidate::PromoteSplitAt(std::int32_t aIndex) {
  const TKvConfiguration& c = Cfg();
  const TKvWaste w = theWaste[static_cast<std::size_t>(aIndex)];
  const std::int32_t k = c.Kerf, lExcess = std::max(c.CutExcess, 0), lMinCut = std::max(c.MinCutWidth, 1);
  const std::int32_t lGap = std::max(lMinCut, lExcess);
  for (const bool lAlongLength : {true, false}) {
    const std::int32_t o = lAlongLength ? w.Length : w.Width, t = lAlongLength ? w.Width : w.Length;
    const std::int32_t lLimit = t < o ? c.MaxRecycleLongerDim : c.MaxRecycleShorterDim;
    const std::int32_t B = lLimit < 1 ? o : std::min(o, lLimit);
    const std::int32_t B1 = std::min(B, o - k - lMinCut), B2 = std::min(B1, o - k - lGap);
    if (B1 > 0 && B1 + k + lMinCut <= o && TrySplitPromotionAt(aIndex, lAlongLength, B1)) return true;
    if (B2 > 0 && B2 + k + lMinCut <= o && B2 + k + lGap <= o && B2 != B1 &&
        TrySplitPromotionAt(aIndex, lAlongLength, B2))
      return true;
  }
  return false;
}

// Splits a reusable part of size aSize off the far end of the plain rectangle, behind a new cut.
bool TKvOstraCandidate::TrySplitPromotionAt(std::int32_t aIndex, bool aAlongLength, std::int32_t aSize) {
  const TKvConfiguration& c = Cfg();
  const TKvWaste w = theWaste[static_cast<std::size_t>(aIndex)];
  const std::int32_t k = c.Kerf, H = aSize, o = aAlongLength ? w.Length : w.Width,
                     t = aAlongLength ? w.Width : w.Length;
  const std::int32_t lShorter = std::min(H, t), lLonger = std::max(H, t);
  if (lShorter < c.MinRecycleShorterDim || lLonger < c.MinRecycleLongerDim ||
      (c.MaxRecycleShorterDim >= 1 && lShorter > c.MaxRecycleShorterDim) ||
      (c.MaxRecycleLongerDim >= 1 && lLonger > c.MaxRecycleLongerDim) || o - H - k < std::max(c.MinCutWidth, 1))
    return false;
  const std::int32_t lOffset = o - H;
  TKvWaste lPart = w, lRest = w;
  TKvCut* lCut = nullptr;
  if (aAlongLength) {
    lPart.PosX += lOffset, lPart.PhysPosX += lOffset, lPart.Length = H;
    lRest.Length = lOffset - k;
    lCut = new TKvCut(w.PosX + lOffset - k, w.PosY, cdVertical, w.Width);
  } else {
    lPart.PosY += lOffset, lPart.PhysPosY += lOffset, lPart.Width = H;
    lRest.Width = lOffset - k;
    lCut = new TKvCut(w.PosX, w.PosY + lOffset - k, cdHorizontal, w.Length);
  }
  if (!SatisfiesMinCutWidth(lRest.Length, lRest.Width) || !SatisfiesMinCutWidth(lPart.Length, lPart.Width) ||
      !IsReusableWasteRect(lPart.PosX, lPart.PosY, lPart.Width, lPart.Length)) {
    delete lCut;
    return false;
  }
  const TTotals lSaved = SaveTotals();
  theWaste[static_cast<std::size_t>(aIndex)] = lRest;
  theRecyclableWaste.push_back(lPart);
  lCut->theIndex = static_cast<std::int32_t>(theCuts.size());
  theCuts.push_back(lCut);
  (aAlongLength ? theVertCuts : theHorzCuts).push_back(lCut);
  RecalcFields();
  if (c.CutExcess > 0 && CheckCutExcessOverlapsPhys() && !TryFixMergedReusableOverrunByShifts(lPart)) {
    theWaste[static_cast<std::size_t>(aIndex)] = w;
    DetachCut(lCut);
    RenumberCuts();
    theRecyclableWaste.pop_back();
    // The totals as they were, not recounted: a failed split leaves the candidate as it found it.
    RestoreTotals(lSaved);
    return false;
  }
  double lValue = 0, lCost = 0;
  RecyclableAmounts(lPart, lValue, lCost);
  const double a = static_cast<double>(AreaOf(lPart)) / cSquareMetre;
  theIncome += lValue;
  theCost += lCost + c.ReuseCost - (a * c.PricePerSqM + a * c.WeightOfSqM * c.UtilizationCostPerKg) +
             lCut->theLength / cMetre * c.CutCostPerMeter;
  theReuseCostOffset += lCost + c.ReuseCost;
  return true;
}

// --- Trimming the reusable strip at the right end ---

void TKvOstraCandidate::TrimRightReusableGaps() {
  TTrimPlan lPlan;
  if (!PlanTrim(lPlan) || !TrimPlanFits(lPlan)) return;
  TKvOstraCandidate lCopy(*this);
  if (lCopy.BuildTrimmedVariant(lPlan) && lCopy.GetScore() > GetScore()) SwapStateWith(lCopy);
}

// The full-height reusable strip at the right end, the cut before it, and where the cut could go: right of the
// pieces, leaving every reusable rectangle in between a usable part and every plain one its minimum width.
bool TKvOstraCandidate::PlanTrim(TTrimPlan& aPlan) const {
  const TKvConfiguration& c = Cfg();
  const std::int32_t k = c.Kerf, lEdge = c.SheetLength - c.EdgingRight - k;
  bool lStrip = false;
  std::int32_t T = std::numeric_limits<std::int32_t>::max(), X = T, B = std::numeric_limits<std::int32_t>::min(), R = B;
  for (const TKvWaste& w : theRecyclableWaste)
    if (w.PosX + w.Length >= lEdge) {
      lStrip = true;
      T = std::min(T, w.PosY);
      B = std::max(B, w.PosY + w.Width);
      R = std::max(R, w.PosX + w.Length);
      X = std::min(X, w.PosX);
    }
  if (!lStrip) return false;
  bool lCut = false, lNeedShift = false;
  std::int32_t lStart = std::numeric_limits<std::int32_t>::max(), lEnd = std::numeric_limits<std::int32_t>::min();
  std::int32_t lFirst = std::numeric_limits<std::int32_t>::max();
  for (const TKvCut* v : theVertCuts)
    if (v->thePosX == X - k && SpansOverlap(v->thePosY, std::int64_t{v->thePosY} + v->theLength, T, B)) {
      lCut = true;
      lStart = std::min(lStart, v->thePosY);
      lEnd = std::max(lEnd, v->thePosY + v->theLength);
      lFirst = std::min(lFirst, v->theIndex);
      lNeedShift = lNeedShift || v->theNeedShift;
    }
  if (!lCut || T != 0 || B != c.SheetWidth || lStart != 0 || lEnd != c.SheetWidth || R != c.SheetLength) return false;
  std::int32_t P = 0;
  for (const TKvOstraCandidatePiece& p : thePieces)
    if (SpansOverlap(p.GetPosY(), std::int64_t{p.GetPosY()} + p.GetWidth(), lStart, lEnd))
      P = std::max(P, p.GetPosX() + p.GetLength());
  if (P == 0) return false;
  std::int32_t s = P;
  for (const TKvWaste& w : theRecyclableWaste) {
    const std::int32_t lRight = w.PosX + w.Length;
    if (P >= lRight || lRight >= lEdge) continue;
    const std::int32_t m =
        c.MinRecycleLongerDim > 0 && w.Width < c.MinRecycleLongerDim ? c.MinRecycleLongerDim : c.MinRecycleShorterDim;
    s = std::max(s, w.PosX + std::max(m, c.MinCutWidth));
  }
  if (c.MinCutWidth > 0)
    for (const TKvWaste& w : theWaste)
      if (w.PosX < P && P < w.PosX + w.Length) s = std::max(s, w.PosX + c.MinCutWidth);
  aPlan = TTrimPlan{s, T, B, X, lStart, lEnd, lFirst, lNeedShift};
  return true;
}

// No other cut too close to the new one, its shift (or a step right by the cut excess when the limits allow no
// shift more), and room for the strip.
bool TKvOstraCandidate::TrimPlanFits(TTrimPlan& aPlan) const {
  const TKvConfiguration& c = Cfg();
  const std::int32_t k = c.Kerf;
  std::int32_t& s = aPlan.S;
  for (const TKvCut* v : theVertCuts) {
    if (!SpansOverlap(v->thePosY, std::int64_t{v->thePosY} + v->theLength, aPlan.CutStart, aPlan.CutEnd)) continue;
    if (v->thePosX == aPlan.X - k &&
        SpansOverlap(v->thePosY, std::int64_t{v->thePosY} + v->theLength, aPlan.T, aPlan.B))
      continue;
    if (v->thePosX > s - k && v->thePosX < s + k && v->thePosX != s) return false;
  }
  if (!aPlan.NeedShift && c.CutExcess >= 1 && std::any_of(theHorzCuts.begin(), theHorzCuts.end(), [&](const TKvCut* h) {
        return h->thePosX <= s && s <= std::int64_t{h->thePosX} + h->theLength && h->thePosY >= aPlan.CutStart &&
               h->thePosY < aPlan.CutEnd;
      })) {
    std::int32_t lTotal = 0, lHorz = 0, lVert = 0;
    CountShiftCuts(lTotal, lHorz, lVert);
    if ((c.CutShiftTotalLimit < 0 || std::int64_t{lTotal} + 1 <= c.CutShiftTotalLimit) &&
        (c.CutShiftVertLimit < 0 || std::int64_t{lVert} + 1 <= c.CutShiftVertLimit))
      aPlan.NeedShift = true;
    else
      s += c.CutExcess;
  }
  const std::int64_t lAfter = std::int64_t{s} + k;
  return !(c.MinCutWidth > 0 && lAfter + c.MinCutWidth > c.SheetLength) && lAfter + 1 <= c.SheetLength &&
         lAfter < aPlan.X;
}

bool TKvOstraCandidate::BuildTrimmedVariant(const TTrimPlan& aPlan) {
  const TKvConfiguration& c = Cfg();
  const std::int32_t k = c.Kerf, s = aPlan.S;
  for (const bool lRecyclable : {true, false})
    for (const TKvWaste& w : lRecyclable ? theRecyclableWaste : theWaste) {
      if (w.PosX >= s || s >= w.PosX + w.Length) continue;
      if (!SatisfiesMinCutWidth(s - w.PosX, w.Width)) return false;
      if (lRecyclable && !IsReusableWasteRect(w.PosX, w.PosY, w.Width, s - w.PosX)) return false;
    }
  const TKvWaste lStrip{s + k, aPlan.T, c.SheetLength - s - k, aPlan.B - aPlan.T, s + k, aPlan.T};
  if (!SatisfiesMinCutWidth(lStrip.Length, lStrip.Width)) return false;
  UnshareCuts();
  CutBackTrimmedWaste(s);
  // The new cut replaces the strip's cut in the order of cutting; when it also replaces or cuts back cuts made
  // earlier (a cut of the pieces at s, a horizontal cut across s), it comes before the first of them, so that the
  // order stays one the saw can follow.
  const std::int32_t lAt = std::min(aPlan.FirstCutIndex, CutBackTrimmedCuts(s));
  TKvCut* lCut = AddCut(s, aPlan.CutStart, aPlan.CutEnd - aPlan.CutStart, cdVertical);
  if (lCut == nullptr) return false;
  if (aPlan.NeedShift) {
    lCut->theNeedShift = true;
    theCost += c.SegmentShiftCost;
  }
  if (lAt < static_cast<std::int32_t>(theCuts.size()) - 1) {
    theCuts.pop_back();
    theCuts.insert(theCuts.begin() + lAt, lCut);
    RenumberCuts();
    std::stable_sort(theVertCuts.begin(), theVertCuts.end(),
                     [](const TKvCut* a, const TKvCut* b) { return a->theIndex < b->theIndex; });
  }
  if (!IsRectFree(lStrip.PosX, lStrip.PosY, lStrip.Width, lStrip.Length)) return false;
  const std::int32_t lShorter = std::min(lStrip.Length, lStrip.Width), lLonger = std::max(lStrip.Length, lStrip.Width);
  const bool lReusable =
      lShorter >= c.MinRecycleShorterDim && lLonger >= c.MinRecycleLongerDim &&
      (c.MaxRecycleShorterDim <= 0 || lShorter <= c.MaxRecycleShorterDim) &&
      (c.MaxRecycleLongerDim <= 0 || lLonger <= c.MaxRecycleLongerDim) &&
      (c.AllowDefectsInReusables || !IntersectsDefect(lStrip.PosX, lStrip.PosY, lStrip.Length, lStrip.Width));
  (lReusable ? theRecyclableWaste : theWaste).push_back(lStrip);
  if (lReusable)
    ApplyRecyclableAmounts(lStrip, 1);
  else
    ApplyPlainAmounts(lStrip, 1);
  RecalcFields();
  CountShiftCuts(theTotalShiftCount, theHorzShiftCount, theVertShiftCount);
  return NormalizeLayoutAfterAction(false, -1);
}

// Waste right of x = aS goes; waste across it keeps its left part.
void TKvOstraCandidate::CutBackTrimmedWaste(std::int32_t aS) {
  for (const bool lRecyclable : {true, false}) {
    std::vector<TKvWaste>& lList = lRecyclable ? theRecyclableWaste : theWaste;
    for (auto i = static_cast<std::int32_t>(lList.size()); i-- > 0;) {
      TKvWaste& w = lList[static_cast<std::size_t>(i)];
      if (w.PosX < aS && aS < w.PosX + w.Length) {
        TKvWaste lLeft = w;
        lLeft.Length = aS - w.PosX;
        if (lRecyclable) {
          ApplyRecyclableAmounts(w, -1);
          ApplyRecyclableAmounts(lLeft, 1);
        } else {
          ApplyPlainAmounts(w, -1);
          ApplyPlainAmounts(lLeft, 1);
        }
        w = lLeft;
      } else if (w.PosX >= aS) {
        if (lRecyclable)
          ApplyRecyclableAmounts(w, -1);
        else
          ApplyPlainAmounts(w, -1);
        ::DeleteWasteAt(lList, i);
      }
    }
  }
}

// Cuts at or right of x = aS go; horizontal cuts across it end at it. The lowest index of a cut removed or cut
// back (the number of cuts when none).
std::int32_t TKvOstraCandidate::CutBackTrimmedCuts(std::int32_t aS) {
  auto lFirst = static_cast<std::int32_t>(theCuts.size());
  for (auto i = lFirst; i-- > 0;) {
    TKvCut* lCut = CutAt(i);
    if (lCut->thePosX >= aS ||
        (lCut->theDirection == cdHorizontal && aS < std::int64_t{lCut->thePosX} + lCut->theLength))
      lFirst = i;
    if (lCut->thePosX >= aS) {
      ApplyCutAmounts(lCut->theLength, lCut->theNeedShift, -1);
      DetachCut(lCut);
    } else if (lCut->theDirection == cdHorizontal && aS < std::int64_t{lCut->thePosX} + lCut->theLength) {
      ApplyCutAmounts(lCut->thePosX + lCut->theLength - aS, false, -1);
      lCut->theLength = aS - lCut->thePosX;
      auto& lPoints = lCut->thePoints;
      lPoints.erase(std::remove_if(lPoints.begin(), lPoints.end(),
                                   [aS](const TKvCutPoint& aPoint) { return aPoint.Position >= aS; }),
                    lPoints.end());
    }
  }
  RenumberCuts();
  return lFirst;
}
