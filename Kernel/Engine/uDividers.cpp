/*
 * Decides whether placed rectangles can be separated by straight cuts that run through the whole
 * area, and collects the leftover rectangles as waste. Divide checks the input, then DivideArea
 * and SplitArea call each other: SplitArea cuts an area into groups along one direction,
 * DivideArea takes each group further and changes direction when no cut is left. They share the
 * piece copies, the index list that is sorted in place, one group list per level and two histories
 * of areas already solved or failed. Separately, FindInRect lists the through-cut lines inside a
 * rectangle, which the sort methods then put in order.
 */
#include "Engine/uDividers.h"

#include <algorithm>
#include <limits>

#include "uZrApplication.h"
#include "uZrExceptions.h"

namespace {

constexpr std::int32_t cMaxInt = std::numeric_limits<std::int32_t>::max();

// The shifts fold high bits into low ones and the odd multipliers carry low bits upwards. Each
// step can be undone, so different inputs give different results.
std::uint64_t Mix(std::uint64_t aValue) {
  aValue ^= aValue >> 33;
  aValue *= 0xff51afd7ed558ccdULL;
  aValue ^= aValue >> 33;
  aValue *= 0xc4ceb9fe1a85ec53ULL;
  aValue ^= aValue >> 33;
  return aValue;
}

// cdAny would also turn into cdHorizontal, so callers pass one of the two real directions.
TCutDirection Other(TCutDirection aDir) { return aDir == cdHorizontal ? cdVertical : cdHorizontal; }

// The through-cut positions along one axis among the half-open intervals [aFrom[i], aTo[i]) (sorted by start):
// the starts and ends that lie strictly inside (aLow, aHigh] for starts, [.., aHigh) for ends and not inside an
// interval.
template <typename TAdd>
void LinePositions(std::vector<std::int32_t>& aOrder, const std::vector<TRectOnPos>& aRects, bool aVertical,
                   std::int32_t aLow, std::int32_t aHigh, TAdd aAdd) {
  const auto lFrom = [&](std::int32_t i) { return aVertical ? aRects[i].X : aRects[i].Y; };
  const auto lTo = [&](std::int32_t i) {
    return aVertical ? aRects[i].X + aRects[i].Length : aRects[i].Y + aRects[i].Width;
  };
  std::sort(aOrder.begin(), aOrder.end(), [&](std::int32_t a, std::int32_t b) { return lFrom(a) < lFrom(b); });
  // Walk the starts in order with the farthest end so far: a start at or beyond it is a free line, and so is
  // that farthest end when the next start is at or beyond it.
  std::int32_t lReach = std::numeric_limits<std::int32_t>::min();
  std::int32_t lLast = std::numeric_limits<std::int32_t>::min();
  const auto lEmit = [&](std::int32_t aPos) {
    // Positions arrive in ascending order, so comparing with the last one is enough to drop
    // duplicates. With [0,10), [10,20), [25,30) and limits 0 and 30 the lines are 10, 20 and 25:
    // 10 is met as an end and as a start but is added once, and 0 and 30 lie on the border.
    if (aPos > aLow && aPos < aHigh && aPos != lLast) {
      aAdd(aPos);
      lLast = aPos;
    }
  };
  for (const std::int32_t i : aOrder) {
    if (lFrom(i) >= lReach) {
      // The first interval has no end before it to report.
      if (lReach != std::numeric_limits<std::int32_t>::min()) lEmit(lReach);
      lEmit(lFrom(i));
    }
    // The maximum is needed because an interval that starts later may end earlier, as [5,10) does
    // after [0,30).
    lReach = std::max(lReach, lTo(i));
  }
  if (!aOrder.empty()) lEmit(lReach);
}

}  // namespace

std::size_t TWasteHistoryKeyHash::operator()(const TWasteHistoryKey& aKey) const noexcept {
  // The step through uint32_t keeps a negative Top from spreading its sign bits over the half that
  // holds Left.
  const std::uint64_t lPos =
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(aKey.Left)) << 32) | static_cast<std::uint32_t>(aKey.Top);
  const std::uint64_t lSize = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(aKey.Length)) << 32) |
                              static_cast<std::uint32_t>(aKey.Width);
  return static_cast<std::size_t>(Mix(Mix(lPos) ^ (lSize + 0x9e3779b97f4a7c15ULL)) + aKey.CutDirection);
}

// The first entry for a key stays: a second call with the same area and direction changes nothing
// and returns false. The waste is copied, so the caller may go on using its list; a null pointer
// leaves the entry without one.
bool TWasteHistory::Add(std::int32_t aLeft, std::int32_t aTop, const TRectsOnPos* aWaste, TCutDirection aFirstCutDir,
                        std::int32_t aCutDepth, TCutDirection aCutDirection, std::int32_t aLength,
                        std::int32_t aWidth) {
  const auto [lIt, lAdded] = theEntries.try_emplace(MakeKey(aLeft, aTop, aLength, aWidth, aCutDirection));
  if (!lAdded) return false;
  TWasteHistoryEntry& lEntry = lIt->second;
  lEntry.theLeft = aLeft;
  lEntry.theTop = aTop;
  lEntry.theLength = aLength;
  lEntry.theWidth = aWidth;
  lEntry.theCutDepth = aCutDepth;
  lEntry.theCutDirection = aCutDirection;
  lEntry.theFirstCutDir = aFirstCutDir;
  if (aWaste != nullptr) lEntry.theWaste = std::make_unique<TRectsOnPos>(*aWaste);
  return true;
}

// Width comes before length here, the reverse of Add. Both hand them to MakeKey in the same order,
// so take care when swapping arguments. The result is null when the key is absent.
const TWasteHistoryEntry* TWasteHistory::Find(std::int32_t aLeft, std::int32_t aTop, TCutDirection aCutDirection,
                                              std::int32_t aWidth, std::int32_t aLength) const {
  const auto lIt = theEntries.find(MakeKey(aLeft, aTop, aLength, aWidth, aCutDirection));
  return lIt == theEntries.end() ? nullptr : &lIt->second;
}

bool TDividerList::HasOfType(std::uint8_t aType) const {
  return std::any_of(theItems.begin(), theItems.end(), [aType](const TDividerLine& l) { return l.Type == aType; });
}

void TDividerList::RemoveOfType(std::uint8_t aType) {
  std::erase_if(theItems.Items(), [aType](const TDividerLine& l) { return l.Type == aType; });
}

void TDividerList::SortByNote() {
  // The stable sort leaves lines with equal notes in their present order.
  std::stable_sort(theItems.begin(), theItems.end(),
                   [](const TDividerLine& a, const TDividerLine& b) { return a.Note < b.Note; });
}

void TDividerList::SortByX() {
  // A line of type 1 is vertical: Position is its X and Start the Y where it begins. For the other
  // type the two swap roles, so both lambdas yield the starting point of the line.
  const auto lX = [](const TDividerLine& l) { return l.Type == 1 ? l.Position : l.Start; };
  const auto lY = [](const TDividerLine& l) { return l.Type == 1 ? l.Start : l.Position; };
  std::stable_sort(theItems.begin(), theItems.end(), [&](const TDividerLine& a, const TDividerLine& b) {
    return lX(a) != lX(b) ? lX(a) < lX(b) : lY(a) < lY(b);
  });
}

void TDividerList::SortByY() {
  const auto lX = [](const TDividerLine& l) { return l.Type == 1 ? l.Position : l.Start; };
  const auto lY = [](const TDividerLine& l) { return l.Type == 1 ? l.Start : l.Position; };
  std::stable_sort(theItems.begin(), theItems.end(), [&](const TDividerLine& a, const TDividerLine& b) {
    // The same starting points as in SortByX, but compared by Y first and by X on a tie.
    return lY(a) != lY(b) ? lY(a) < lY(b) : lX(a) < lX(b);
  });
}

// Replaces the list with the free cut lines of the rectangle, vertical ones first, then horizontal
// ones. The return value is the number of pieces that lie wholly inside, not the number of lines.
std::int32_t TDividerList::FindInRect(const TRectsOnPos& aComb, std::int32_t aLeft, std::int32_t aTop,
                                      std::int32_t aLength, std::int32_t aWidth, std::int32_t aMaxHorzCutLength,
                                      std::int32_t aMaxVertCutLength) {
  theItems.Clear();
  std::vector<TRectOnPos> lInside;
  lInside.reserve(static_cast<size_t>(aComb.Count()));
  // The far edges are summed in 64 bits, since position plus size may exceed 32 bits.
  const std::int64_t lRight = static_cast<std::int64_t>(aLeft) + aLength;
  const std::int64_t lBottom = static_cast<std::int64_t>(aTop) + aWidth;
  for (std::int32_t i = 0; i < aComb.Count(); ++i) {
    const TRectOnPos& r = *aComb.GetItem(i);
    // A piece that only partly overlaps the rectangle is left out and so does not block a line.
    if (r.X >= aLeft && r.Y >= aTop && static_cast<std::int64_t>(r.X) + r.Length <= lRight &&
        static_cast<std::int64_t>(r.Y) + r.Width <= lBottom)
      lInside.push_back(r);
  }
  theScratch.resize(lInside.size());
  // A vertical line is as long as the rectangle is wide, so a width above the limit rules out all
  // of them at once.
  if (aWidth <= aMaxVertCutLength) {
    for (size_t i = 0; i < lInside.size(); ++i) theScratch[i] = static_cast<std::int32_t>(i);
    LinePositions(theScratch, lInside, true, aLeft, static_cast<std::int32_t>(std::min<std::int64_t>(lRight, cMaxInt)),
                  [&](std::int32_t aPos) {
                    theItems.Add({aPos, aTop, aWidth, 1, aPos});
                  });
  }
  if (aLength <= aMaxHorzCutLength) {
    // The indices are written anew because the vertical pass may have been skipped, leaving old
    // content in the scratch list.
    for (size_t i = 0; i < lInside.size(); ++i) theScratch[i] = static_cast<std::int32_t>(i);
    LinePositions(theScratch, lInside, false, aTop, static_cast<std::int32_t>(std::min<std::int64_t>(lBottom, cMaxInt)),
                  [&](std::int32_t aPos) {
                    theItems.Add({aPos, aLeft, aLength, 0, aPos});
                  });
  }
  return static_cast<std::int32_t>(lInside.size());
}

// The history keys hold area and direction but not the pieces. Entries carried over to another set
// of pieces would give wrong answers, which is why Divide calls this before it returns a result.
void TDivider::Clear() {
  theWasteHistory.Clear();
  theDepthHistory.Clear();
}

// On success aFirstCutDir receives the direction of the first cut and aWaste the leftovers. On
// failure aFirstCutDir keeps its value and aWaste ends up empty.
bool TDivider::Divide(std::int32_t aLeft, std::int32_t aTop, TCutDirection& aFirstCutDir, TCutDirection aPrefCutDir,
                      const TRectsOnPos& aComb, std::int32_t aWidth, std::int32_t aLength, TRectsOnPos& aWaste) {
  theStartDate = std::chrono::steady_clock::now();
  aWaste.Clear(false);
  const std::int32_t n = aComb.Count();
  thePieces.resize(static_cast<size_t>(n));
  theIdx.resize(static_cast<size_t>(n));
  const std::int64_t lRight = static_cast<std::int64_t>(aLeft) + aLength;
  const std::int64_t lBottom = static_cast<std::int64_t>(aTop) + aWidth;
  for (std::int32_t i = 0; i < n; ++i) {
    const TRectOnPos& r = *aComb.GetItem(i);
    // Overlaps are not tested here, but they cannot succeed: overlapping pieces share a stretch on
    // both axes, so they always land in the same group and are never parted.
    if (r.Length <= 0 || r.Width <= 0 || r.X < aLeft || r.Y < aTop ||
        static_cast<std::int64_t>(r.X) + r.Length > lRight || static_cast<std::int64_t>(r.Y) + r.Width > lBottom)
      return false;
    thePieces[static_cast<size_t>(i)] = r;
    theIdx[static_cast<size_t>(i)] = i;
  }
  // A direction given by the caller takes precedence over the strip setting.
  TCutDirection lFirst = aFirstCutDir;
  // Strips along the length begin with horizontal cuts, strips along the width with vertical ones.
  if (lFirst == cdAny && theStripCutting == scByLength) lFirst = cdHorizontal;
  if (lFirst == cdAny && theStripCutting == scByWidth) lFirst = cdVertical;
  thePrefCutDir = aPrefCutDir == cdAny ? cdHorizontal : aPrefCutDir;
  theUsedFirstCut = cdAny;
  // Sub-areas can repeat only when a free first direction fails under a depth limit and the other one is tried.
  theUseHistory = lFirst == cdAny && theMaxCutDepth < cMaxInt / 2;
  const bool lResult = DivideArea(aLeft, aTop, aLength, aWidth, lFirst, theMaxCutDepth, 0, n, aWaste, 0);
  if (lResult) {
    theLastFoundDate = std::chrono::steady_clock::now();
    // No cut is recorded when the area is empty or one piece fills it exactly; the requested
    // direction, or else the preferred one, is reported then.
    aFirstCutDir = theUsedFirstCut == cdAny ? (lFirst == cdAny ? thePrefCutDir : lFirst) : theUsedFirstCut;
  } else {
    aWaste.Clear(false);
  }
  Clear();
  const double lSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - theStartDate).count();
  if (lSeconds > 1.0) ZrApplication().Log().Warning("Divide took too much time ({:f}s)!", lSeconds);
  return lResult;
}

// Divides the pieces listed in theIdx from aBegin up to but excluding aEnd, where aDepth is the
// number of direction changes still allowed. Waste is appended to aWaste, and on failure the list
// is cut back to its length at entry.
bool TDivider::DivideArea(std::int32_t aLeft, std::int32_t aTop, std::int32_t aLength, std::int32_t aWidth,
                          TCutDirection aCutDir, std::int32_t aDepth, std::int32_t aBegin, std::int32_t aEnd,
                          TRectsOnPos& aWaste, std::int32_t aLevel) {
  if (Cancelled()) return false;
  // Groups hold at least one piece, so this happens only for an empty input, where the whole area
  // is waste.
  if (aBegin == aEnd) {
    if (aLength > 0 && aWidth > 0) aWaste.Add(aLeft, aTop, aLength, aWidth, 0, 0, 0, 0);
    return true;
  }
  if (aEnd - aBegin == 1) {
    const TRectOnPos& r = thePieces[static_cast<size_t>(theIdx[static_cast<size_t>(aBegin)])];
    // An exact fit needs no cut and succeeds even at depth 0. A smaller piece goes on to be
    // trimmed below.
    if (r.X == aLeft && r.Y == aTop && r.Length == aLength && r.Width == aWidth) return true;
  }
  const bool lMemo = theUseHistory && aEnd - aBegin > 1;
  if (lMemo) {
    // A division found with some depth also holds with more: an entry stored at depth 2 serves a
    // request for 3 but not for 1. Entries in this history always carry a waste list.
    if (const TWasteHistoryEntry* lDone = theWasteHistory.Find(aLeft, aTop, aCutDir, aWidth, aLength);
        lDone != nullptr && lDone->theCutDepth <= aDepth) {
      for (std::int32_t i = 0; i < lDone->theWaste->Count(); ++i) {
        const TRectOnPos& w = *lDone->theWaste->GetItem(i);
        aWaste.Add(w.X, w.Y, w.Length, w.Width, 0, 0, 0, 0);
      }
      return true;
    }
    // Failures work the other way round: one at depth 2 also rules out 1, but not 3.
    if (const TWasteHistoryEntry* lFailed = theDepthHistory.Find(aLeft, aTop, aCutDir, aWidth, aLength);
        lFailed != nullptr && lFailed->theCutDepth >= aDepth)
      return false;
  }
  const std::int32_t lWasteBefore = aWaste.Count();
  bool lResult = false;
  if (aCutDir == cdAny) {
    // Only the top level can arrive with a free direction, as deeper calls pass a fixed one. The
    // first direction that works is taken, without comparing it with the other.
    const TCutDirection lOrder[2] = {thePrefCutDir, Other(thePrefCutDir)};
    for (const TCutDirection lDir : lOrder) {
      const TSplit lSplit = SplitArea(aLeft, aTop, aLength, aWidth, lDir, aDepth, aBegin, aEnd, aWaste, aLevel);
      if (lSplit == spDone) {
        if (aLevel == 0) theUsedFirstCut = lDir;
        lResult = true;
        break;
      }
      while (aWaste.Count() > lWasteBefore) aWaste.Delete(aWaste.Count() - 1);
      if (Cancelled()) break;
    }
  } else {
    TSplit lSplit = SplitArea(aLeft, aTop, aLength, aWidth, aCutDir, aDepth, aBegin, aEnd, aWaste, aLevel);
    if (lSplit == spDone && aLevel == 0) theUsedFirstCut = aCutDir;
    // Changing direction costs one level. Take a 100 x 60 area with a 100 x 20 piece on top and
    // two 50 x 40 pieces below: the horizontal cut at 20 is free, the lower strip then has no
    // horizontal line and needs a vertical cut, so depth 1 succeeds and depth 0 fails. A result of
    // spFailed is not retried here.
    if (lSplit == spNoLines && aDepth > 0) {
      // No through-cut in the current direction: one level deeper in the other one.
      lSplit = SplitArea(aLeft, aTop, aLength, aWidth, Other(aCutDir), aDepth - 1, aBegin, aEnd, aWaste, aLevel);
      if (lSplit == spDone && aLevel == 0) theUsedFirstCut = Other(aCutDir);
    }
    lResult = lSplit == spDone;
    // Groups finished before the failing one have already added their waste, so it is taken back.
    if (!lResult)
      while (aWaste.Count() > lWasteBefore) aWaste.Delete(aWaste.Count() - 1);
  }
  if (lMemo) {
    if (lResult) {
      TRectsOnPos lPart;
      // Only the entries added by this call belong to the area; earlier ones come from its
      // neighbours.
      for (std::int32_t i = lWasteBefore; i < aWaste.Count(); ++i) {
        const TRectOnPos& w = *aWaste.GetItem(i);
        lPart.Add(w.X, w.Y, w.Length, w.Width, 0, 0, 0, 0);
      }
      theWasteHistory.Add(aLeft, aTop, &lPart, theUsedFirstCut, aDepth, aCutDir, aLength, aWidth);
    } else if (!Cancelled()) {
      theDepthHistory.Add(aLeft, aTop, nullptr, theUsedFirstCut, aDepth, aCutDir, aLength, aWidth);
    }
  }
  return lResult;
}

// Cuts the area at every free line of one direction. spNoLines means that nothing was cut and no
// waste added, so the caller may try the other direction; spFailed means that a group could not be
// divided, and aWaste may then hold partial results that the caller has to remove.
TDivider::TSplit TDivider::SplitArea(std::int32_t aLeft, std::int32_t aTop, std::int32_t aLength, std::int32_t aWidth,
                                     TCutDirection aCutDir, std::int32_t aDepth, std::int32_t aBegin, std::int32_t aEnd,
                                     TRectsOnPos& aWaste, std::int32_t aLevel) {
  const bool lHorizontal = aCutDir == cdHorizontal;
  // A horizontal cut runs along the length of the area, a vertical one along its width.
  if (lHorizontal ? aLength > theMaxHorzCutLength : aWidth > theMaxVertCutLength) return spNoLines;
  const auto lFrom = [&](std::int32_t i) {
    const TRectOnPos& r = thePieces[static_cast<size_t>(i)];
    return lHorizontal ? r.Y : r.X;
  };
  const auto lTo = [&](std::int32_t i) {
    const TRectOnPos& r = thePieces[static_cast<size_t>(i)];
    return lHorizontal ? r.Y + r.Width : r.X + r.Length;
  };
  // Only the caller's range is sorted. Deeper calls reorder indices within their own group, so the
  // Begin and End of the groups still waiting stay valid.
  std::sort(theIdx.begin() + aBegin, theIdx.begin() + aEnd,
            [&](std::int32_t a, std::int32_t b) { return lFrom(a) < lFrom(b); });
  if (static_cast<std::int32_t>(theGroups.size()) <= aLevel) theGroups.resize(static_cast<size_t>(aLevel) + 1);
  std::vector<TGroup>& lGroups = theGroups[static_cast<size_t>(aLevel)];
  lGroups.clear();
  for (std::int32_t k = aBegin; k < aEnd; ++k) {
    const std::int32_t i = theIdx[static_cast<size_t>(k)];
    // Pieces that merely touch start a new group: [0,10), [5,20) and [20,30) give the groups
    // [0,20) and [20,30).
    if (lGroups.empty() || lFrom(i) >= lGroups.back().To)
      lGroups.push_back({k, k + 1, lFrom(i), lTo(i)});
    else {
      lGroups.back().End = k + 1;
      lGroups.back().To = std::max(lGroups.back().To, lTo(i));
    }
  }
  const std::int32_t lStart = lHorizontal ? aTop : aLeft;
  const std::int32_t lEnd = lHorizontal ? aTop + aWidth : aLeft + aLength;
  // One group filling the whole extent leaves nothing to cut. Without this exit DivideArea would
  // be called with the same area and direction without end.
  if (lGroups.size() == 1 && lGroups[0].From == lStart && lGroups[0].To == lEnd) return spNoLines;
  // Empty stripes between the groups are waste as a whole; each group is divided further in the same direction.
  const auto lAddWaste = [&](std::int32_t aFrom, std::int32_t aTo) {
    if (aTo <= aFrom) return;
    if (lHorizontal)
      aWaste.Add(aLeft, aFrom, aLength, aTo - aFrom, 0, 0, 0, 0);
    else
      aWaste.Add(aFrom, aTop, aTo - aFrom, aWidth, 0, 0, 0, 0);
  };
  std::int32_t lPos = lStart;
  // The count is taken before the loop because the reference lGroups may become invalid once a
  // deeper level grows theGroups.
  const auto lGroupCount = static_cast<std::int32_t>(lGroups.size());
  for (std::int32_t g = 0; g < lGroupCount; ++g) {
    // The list of this level is read anew: deeper levels may grow the outer vector.
    const TGroup lGroup = theGroups[static_cast<size_t>(aLevel)][static_cast<size_t>(g)];
    lAddWaste(lPos, lGroup.From);
    // The depth is passed on unchanged, since the group stays in the same direction, and it spans
    // the full area across the cuts.
    const bool lDone = lHorizontal ? DivideArea(aLeft, lGroup.From, aLength, lGroup.To - lGroup.From, cdHorizontal,
                                                aDepth, lGroup.Begin, lGroup.End, aWaste, aLevel + 1)
                                   : DivideArea(lGroup.From, aTop, lGroup.To - lGroup.From, aWidth, cdVertical, aDepth,
                                                lGroup.Begin, lGroup.End, aWaste, aLevel + 1);
    if (!lDone) return spFailed;
    lPos = lGroup.To;
  }
  // A 10 x 10 piece in the corner of a 30 x 30 area, cut horizontally first, leaves 20 x 10 beside
  // it from the deeper level and then 30 x 20 below it from this line.
  lAddWaste(lPos, lEnd);
  return spDone;
}
