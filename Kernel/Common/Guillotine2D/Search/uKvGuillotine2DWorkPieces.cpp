/*
 * Prepares the list of work pieces and picks from it the next piece for a free segment of the
 * sheet. BuildWorkPieces expands quantities into single entries and sorts them;
 * FindPieceForSegment then walks the list in that order, tests both orientations of each piece and
 * returns the first fit or, under a scored segment order, the best one. The sort order therefore
 * decides the layout directly. The sort mode, the strict gap rule and the preferred orientation
 * come from the thread state, so they must be set before the calls. The search leaves the list
 * unchanged; the caller removes what it has placed.
 */
#include "Guillotine2D/Search/uKvGuillotine2DWorkPieces.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <map>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"

namespace g2d {

namespace {

// The area of two 32-bit sides can come close to 2^62, which leaves almost no room in 64 bits for
// a priority weight as a factor.
__extension__ typedef __int128 TWide;

// -1, 0 or 1 as a is before, level with or after b in descending order of the values.
template <class T>
int Descending(T aA, T aB) {
  return aA > aB ? -1 : aA < aB ? 1 : 0;
}

template <class T>
int Ascending(T aA, T aB) {
  return aA < aB ? -1 : aA > aB ? 1 : 0;
}

// Compares without regard to case, character by character, so "P10" comes before "p2"; if one id
// is the start of the other, the shorter comes first. The cast to unsigned char is needed because
// tolower is undefined for negative values other than EOF.
int CompareIds(const std::string& aA, const std::string& aB) {
  const std::size_t lCount = std::min(aA.size(), aB.size());
  for (std::size_t i = 0; i < lCount; ++i) {
    const int a = std::tolower(static_cast<unsigned char>(aA[i]));
    const int b = std::tolower(static_cast<unsigned char>(aB[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  return Ascending(aA.size(), aB.size());
}

std::int32_t LongerSide(const TWorkPiece& aPiece) { return std::max(aPiece.Length, aPiece.Width); }
std::int32_t ShorterSide(const TWorkPiece& aPiece) { return std::min(aPiece.Length, aPiece.Width); }

// The keys after the sizes that every mode shares: length, rotatable first, group, order, id.
int CompareTail(const TWorkPiece& a, const TWorkPiece& b) {
  if (int r = Descending(a.Length, b.Length)) return r;
  if (int r = Descending(a.CanRotate, b.CanRotate)) return r;
  if (int r = Ascending(a.Group, b.Group)) return r;
  if (int r = Ascending(a.Order, b.Order)) return r;
  return CompareIds(a.PieceId, b.PieceId);
}

// Negative when a goes first. Mode 3 merges priority and size into one product, mode 4 ignores the
// priority, and the other modes put the priority before every size. At equal priority, 1000 x 200
// precedes 800 x 800 in mode 0 (longer side), but follows it in mode 1 (area 200000 against
// 640000).
int CompareByMode(std::int32_t aMode, const TWorkPiece& a, const TWorkPiece& b) {
  const std::int64_t lAreaA = WorkPieceArea(a);
  const std::int64_t lAreaB = WorkPieceArea(b);
  if (aMode == 3) {
    if (int r = Descending(TWide{PriorityWeightMilli(a.Priority)} * lAreaA,
                           TWide{PriorityWeightMilli(b.Priority)} * lAreaB))
      return r;
    if (int r = Ascending(a.Group, b.Group)) return r;
    if (int r = Ascending(a.Order, b.Order)) return r;
    return CompareIds(a.PieceId, b.PieceId);
  }
  if (aMode == 4) {
    if (int r = Descending(LongerSide(a), LongerSide(b))) return r;
    // Among equally long pieces the narrower goes first here, 900 x 200 before 900 x 500, unlike
    // the descending sizes elsewhere.
    if (int r = Ascending(ShorterSide(a), ShorterSide(b))) return r;
    if (int r = Descending(lAreaA, lAreaB)) return r;
    return CompareTail(a, b);
  }
  if (int r = Descending(PriorityWeightMilli(a.Priority), PriorityWeightMilli(b.Priority))) return r;
  if (aMode == 0) {
    if (int r = Descending(LongerSide(a), LongerSide(b))) return r;
  }
  if (aMode == 2) {
    if (int r = Descending(ShorterSide(a), ShorterSide(b))) return r;
  }
  if (int r = Descending(lAreaA, lAreaB)) return r;
  if (aMode != 0) {
    if (int r = Descending(LongerSide(a), LongerSide(b))) return r;
  }
  return CompareTail(a, b);
}

// The smallest order still in the list for every order group.
std::map<std::int32_t, std::int32_t> SmallestOrders(const std::vector<TWorkPiece>& aWork) {
  // Built from the pieces still in the list, so the next order of a group is released as soon as
  // the last piece of the order before it has been removed. Group 0 stands for no ordering.
  std::map<std::int32_t, std::int32_t> lSmallest;
  for (const TWorkPiece& lPiece : aWork) {
    if (lPiece.Group == 0) continue;
    const auto [lAt, lNew] = lSmallest.emplace(lPiece.Group, lPiece.Order);
    if (!lNew) lAt->second = std::min(lAt->second, lPiece.Order);
  }
  return lSmallest;
}

// Whether a strip left beside a piece is too narrow for the gap rule; no rest at all is fine. With
// MinParallelGap 50, MinCutSize 20 and kerf 4, a rest of 30 is a sliver in strict mode (30 < 54)
// but not in gentle mode (30 < 24 fails).
bool IsSliver(const TGuillotineConfig& aConfig, std::int32_t aRest) {
  const std::int32_t lGap =
      ThreadState().StrictGap ? aConfig.MinParallelGap : std::min(aConfig.MinParallelGap, aConfig.MinCutSize);
  return lGap > 0 && aRest > 0 && std::int64_t{aRest} < std::int64_t{lGap} + aConfig.Kerf;
}

constexpr std::int64_t cBillion = 1000000000;

// Rates the free rectangle left below the piece; the ascending strategies negate the value, so
// that the highest score wins in every case. With a strip 1000 long, bottom limit 2000, a piece
// 596 wide at Y 0 and kerf 4, the rest is 1400 and s is 1400000. The factor of a billion lets the
// chosen side decide and the area only break ties, as long as the areas stay below a billion.
std::int64_t SegmentScore(const TGuillotineConfig& aConfig, std::int32_t aL, std::int32_t aW, std::int32_t aY,
                          std::int32_t aBottomLimit, std::int32_t aStripLength) {
  const std::int64_t a = aStripLength > 0 ? aStripLength : aL;
  // A piece flush with the bottom would otherwise give a negative rest of one kerf.
  const std::int64_t lRest = std::max<std::int64_t>(0, std::int64_t{aBottomLimit} - aW - aY - aConfig.Kerf);
  const std::int64_t s = a * lRest;
  switch (aConfig.SegmentOrderStrategy) {
    case gsosSegmentSizeDesc: return s;
    case gsosSegmentSizeAsc: return -s;
    case gsosSegmentShorterDimDesc: return s + std::min(a, lRest) * cBillion;
    case gsosSegmentShorterDimAsc: return -(s + std::min(a, lRest) * cBillion);
    case gsosSegmentLongerDimDesc: return s + std::max(a, lRest) * cBillion;
    default: return -(s + std::max(a, lRest) * cBillion);
  }
}

// The free rectangle under examination, with the limits as coordinates, not sizes. StripLength 0
// means that the stripe is still empty and the piece may set its width.
struct TSegmentBounds {
  std::int32_t LeftX = 0;
  std::int32_t TopY = 0;
  std::int32_t RightLimit = 0;
  std::int32_t BottomLimit = 0;
  std::int32_t StripLength = 0;
};

// Rates one orientation against the segment, only to decide which is tried first; higher is
// closer, and an impossible orientation gets the lowest value. Defects, gaps and uncuttable rests
// are left to OrientationFits.
std::int64_t FitScore(const TGuillotineConfig& aConfig, const TWorkPiece& aPiece, bool aRotated,
                      const TSegmentBounds& b) {
  constexpr std::int64_t cLowest = std::numeric_limits<std::int64_t>::min();
  const std::int64_t l = aRotated ? aPiece.Width : aPiece.Length;
  const std::int64_t w = aRotated ? aPiece.Length : aPiece.Width;
  if (!StructureAllowed(aConfig, aPiece.Structures, aRotated)) return cLowest;
  if ((b.StripLength > 0 && b.StripLength < l) || b.LeftX + l > b.RightLimit || b.TopY + w > b.BottomLimit)
    return cLowest;
  std::int64_t h = std::int64_t{b.RightLimit} - b.LeftX;
  if (b.StripLength > 0) h = std::min<std::int64_t>(h, b.StripLength);
  const std::int64_t v = std::int64_t{b.BottomLimit} - b.TopY;
  if (h <= 0 || v <= 0) return cLowest;
  switch (aConfig.PiecePlacementStrategy) {
    // The first term punishes room left in both directions, the second a different aspect ratio.
    // In a 1000 x 2000 segment, 500 x 1000 scores -500000 - 0 and the turned 1000 x 500 scores 0 -
    // 1500000, so the unturned one is tried first.
    case gppsSegmentSizeFit: return -(h - l) * (v - w) - std::llabs(h * w - v * l);
    case gppsSegmentLongerDimFit:
      return -(std::llabs(std::max(l, w) - std::max(h, v)) * 1000000 + std::llabs(std::min(l, w) - std::min(h, v)));
    default:
      return -(std::llabs(std::min(l, w) - std::min(h, v)) * 1000000 + std::llabs(std::max(l, w) - std::max(h, v)));
  }
}

// The Y at which (aX, aTopY, aL, aW) clears every defect by moving down; false when it leaves the segment.
bool SettleBelowDefects(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                        std::int32_t aX, std::int32_t aTopY, std::int32_t aL, std::int32_t aW, std::int32_t aBottom,
                        std::int32_t& aY) {
  std::int64_t y = aTopY;
  for (;;) {
    if (y + aW > aBottom) return false;
    const auto lHit = std::find_if(aDefects.begin(), aDefects.end(), [&](const TGuillotineDefect& d) {
      return RectsOverlap(aX, static_cast<std::int32_t>(y), aL, aW, d.X, d.Y, d.Length, d.Width);
    });
    if (lHit == aDefects.end()) {
      // Above the piece the defect's strip must come off as a part of its own.
      if (!UncuttableRest(aConfig, y - aTopY)) break;
      // Leaves a strip above the piece that can just be cut off, then tests again, since the lower
      // place may hit another defect. With top 0, kerf 4, MinCutSize 20 and a defect over 0..10, y
      // goes to 14, which is too little, and then to 24.
      y = std::int64_t{aTopY} + aConfig.Kerf + std::max(aConfig.MinCutSize, 1);
      continue;
    }
    y = std::int64_t{lHit->Y} + lHit->Width + aConfig.Kerf;
  }
  aY = static_cast<std::int32_t>(y);
  return true;
}

// The checks of one orientation of a work piece; false with the rejection counted.
bool OrientationFits(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                     const TWorkPiece& aPiece, bool aRotated, const TSegmentBounds& b, TGuillotineCounters& aCounters,
                     std::int32_t& aY) {
  const std::int32_t l = aRotated ? aPiece.Width : aPiece.Length;
  const std::int32_t w = aRotated ? aPiece.Length : aPiece.Width;
  // The order of the checks decides which counter a piece with several obstacles is booked under:
  // only the first failure counts.
  if (!StructureAllowed(aConfig, aPiece.Structures, aRotated)) {
    ++aCounters.RejectedByStructure;
    return false;
  }
  if (b.StripLength > 0 && l > b.StripLength) {
    ++aCounters.RejectedByBounds;
    return false;
  }
  const bool lGapRules = aConfig.MinParallelGap > 0 || !aConfig.AllowEdgeCuts;
  if (lGapRules && b.StripLength > 0 && l < b.StripLength && IsSliver(aConfig, b.StripLength - l)) {
    ++aCounters.RejectedByMinParallelGap;
    return false;
  }
  // In strict mode the piece itself must also be at least the gap wide wherever it starts away
  // from the sheet's zero edge. With a gap of 50, a piece 40 wide is refused at TopY 300 but
  // passes this test at TopY 0.
  if (ThreadState().StrictGap && aConfig.MinParallelGap > 0 &&
      ((b.StripLength == 0 && b.LeftX > 0 && l < aConfig.MinParallelGap) ||
       (b.TopY > 0 && w < aConfig.MinParallelGap))) {
    ++aCounters.RejectedByMinParallelGap;
    return false;
  }
  if (std::int64_t{b.LeftX} + l > b.RightLimit || std::int64_t{b.TopY} + w > b.BottomLimit) {
    ++aCounters.RejectedByBounds;
    return false;
  }
  if (!SettleBelowDefects(aConfig, aDefects, b.LeftX, b.TopY, l, w, b.BottomLimit, aY)) {
    ++aCounters.RejectedByDefect;
    return false;
  }
  // A rest beside or below the piece that no cut can take off would make the cut builder refuse the whole layout.
  const std::int64_t lAcross =
      (b.StripLength > 0 ? std::int64_t{b.StripLength} : std::int64_t{b.RightLimit} - b.LeftX) - l;
  // Measured from the settled aY, since a defect may have pushed the piece down and shortened the
  // rest.
  const std::int64_t lBelow = std::int64_t{b.BottomLimit} - aY - w;
  if (UncuttableRest(aConfig, lAcross) || UncuttableRest(aConfig, lBelow)) {
    ++aCounters.RejectedByKerf;
    return false;
  }
  return true;
}

// Relies on the scored strategies standing next to each other in the enumeration; a new one placed
// among them also needs its own case in SegmentScore, or it is scored by the default branch.
bool ScoredSegmentOrder(TGuillotineSegmentOrderStrategy aStrategy) {
  return aStrategy >= gsosSegmentSizeDesc && aStrategy <= gsosSegmentLongerDimAsc;
}

}  // namespace

// The sort is stable, so pieces that tie in every key keep the order they had in the list.
void SortWorkPieces(std::vector<TWorkPiece>& aWork) {
  const std::int32_t lMode = ThreadState().PieceOrderCode;
  std::stable_sort(aWork.begin(), aWork.end(),
                   [lMode](const TWorkPiece& a, const TWorkPiece& b) { return CompareByMode(lMode, a, b) < 0; });
}

void BuildWorkPieces(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                     std::vector<TWorkPiece>& aWork, TGuillotineCounters& aCounters) {
  aWork.clear();
  std::vector<std::int32_t> lGroups;
  for (std::size_t i = 0; i < aPieces.size(); ++i) {
    const TGuillotinePiece& lPiece = aPieces[i];
    if (lPiece.Group != 0) AddUniqueInt(lGroups, lPiece.Group);
    // One entry per item, all with the index of their source piece; a quantity of zero or less
    // adds none.
    for (std::int32_t q = 0; q < lPiece.Quantity; ++q)
      aWork.push_back(MakeWorkPiece(lPiece, static_cast<std::int32_t>(i)));
  }
  aCounters.OrderGroupCount = static_cast<std::int32_t>(lGroups.size());
  if (aConfig.PieceSelectionMode == gpsmByDimensions) {
    SortWorkPieces(aWork);
  } else if (aConfig.PieceSelectionMode == gpsmByWeight) {
    std::stable_sort(aWork.begin(), aWork.end(), [](const TWorkPiece& a, const TWorkPiece& b) {
      if (int r = Descending(a.Priority, b.Priority)) return r < 0;
      if (int r = Descending(WorkPieceArea(a), WorkPieceArea(b))) return r < 0;
      return a.InputIndex < b.InputIndex;
    });
  } else {
    std::stable_sort(aWork.begin(), aWork.end(),
                     [](const TWorkPiece& a, const TWorkPiece& b) { return a.InputIndex < b.InputIndex; });
  }
}

// Whether a rest of this size can't be cut off. Zero needs no cut, and a negative rest also
// passes, so callers check the bounds themselves. With kerf 4 and MinCutSize 20, 23 is uncuttable
// and 24 is fine. Without edge cuts, a rest narrower than the kerf is refused even when MinCutSize
// is 0.
bool UncuttableRest(const TGuillotineConfig& aConfig, std::int64_t aRest) {
  if (aRest <= 0) return false;
  if (!aConfig.AllowEdgeCuts && aRest < aConfig.Kerf) return true;
  return aConfig.MinCutSize > 0 && aRest < std::int64_t{aConfig.Kerf} + aConfig.MinCutSize;
}

// The same order rule that FindPieceForSegment applies through SmallestOrders, for a single piece:
// equal orders don't block each other. aIndex must lie within the list.
bool BlockedByOrder(const std::vector<TWorkPiece>& aWork, std::size_t aIndex) {
  const TWorkPiece& lPiece = aWork[aIndex];
  if (lPiece.Group == 0) return false;
  return std::any_of(aWork.begin(), aWork.end(), [&](const TWorkPiece& aOther) {
    return aOther.Group == lPiece.Group && aOther.Order < lPiece.Order;
  });
}

// aCandidate is written only when a piece fits. The rejection counters grow per orientation tried,
// but only once for a piece held back by its order.
bool FindPieceForSegment(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                         const std::vector<TWorkPiece>& aWork, TGuillotineCounters& aCounters,
                         TSegmentCandidate& aCandidate, std::int32_t aLeftX, std::int32_t aTopY,
                         std::int32_t aRightLimit, std::int32_t aBottomLimit, std::int32_t aStripLength) {
  const TSegmentBounds lBounds{aLeftX, aTopY, aRightLimit, aBottomLimit, aStripLength};
  const std::map<std::int32_t, std::int32_t> lSmallest = SmallestOrders(aWork);
  const bool lScored = ScoredSegmentOrder(aConfig.SegmentOrderStrategy);
  TGuillotineThreadState& lThread = ThreadState();
  bool lFound = false;
  std::int64_t lBestScore = 0;
  for (std::size_t i = 0; i < aWork.size(); ++i) {
    const TWorkPiece& lPiece = aWork[i];
    if (lPiece.Group != 0 && lSmallest.at(lPiece.Group) < lPiece.Order) {
      ++aCounters.RejectedByOrder;
      continue;
    }
    bool lOrder[2] = {false, true};
    // The variant tries the turned orientation first for pieces at least as long as wide, provided
    // the structure allows it and the turned piece fits the strip length.
    if (lThread.PieceOrderVariant && lPiece.Length >= lPiece.Width &&
        StructureAllowed(aConfig, lPiece.Structures, true) && (aStripLength <= 0 || lPiece.Width <= aStripLength))
      std::swap(lOrder[0], lOrder[1]);
    // Only a strictly better fit swaps, so on a tie the order chosen above stands.
    if (aConfig.PiecePlacementStrategy != gppsDefault &&
        FitScore(aConfig, lPiece, lOrder[1], lBounds) > FitScore(aConfig, lPiece, lOrder[0], lBounds))
      std::swap(lOrder[0], lOrder[1]);
    for (const bool lRotated : lOrder) {
      ++lThread.WorkCounter;
      std::int32_t y = 0;
      if (!OrientationFits(aConfig, aDefects, lPiece, lRotated, lBounds, aCounters, y)) continue;
      const std::int32_t l = lRotated ? lPiece.Width : lPiece.Length;
      const std::int32_t w = lRotated ? lPiece.Length : lPiece.Width;
      const TSegmentCandidate lCandidate{static_cast<std::int32_t>(i), l, w, y, lRotated};
      // Without scoring the first fit ends the search, so neither later pieces nor the other
      // orientation are looked at.
      if (!lScored) {
        aCandidate = lCandidate;
        return true;
      }
      const std::int64_t lScore = SegmentScore(aConfig, l, w, y, aBottomLimit, aStripLength);
      // The flag is needed because the scores of ascending strategies are zero or negative. On
      // equal scores the earlier piece in the list stays.
      if (!lFound || lScore > lBestScore) {
        lFound = true;
        lBestScore = lScore;
        aCandidate = lCandidate;
      }
    }
  }
  return lFound;
}

}  // namespace g2d
