// Plain fill steps for the tests of the fill searches: the free rectangles are the plain waste and the one-step
// remnants as the layout lists them, an option is a row of equal belts from the rectangle's top-left corner, and a
// placement adds the strip and derives the cuts and free area again by recursive splits.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "Velmar/Fill/uKvVelmarFillSteps.h"
#include "Velmar/Model/uKvVelmarPieces.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "Velmar/Stairs/uKvVelmarGuillotine.h"

// A reference is a kind, an index and a copy of the rectangle, and it holds only while the layout
// still lists an equal rectangle at that index. Placing a strip derives both lists again, so an
// older reference may point past the end or at another rectangle. The index must not be negative.
// A remnant of several steps does not match.
inline bool TestFreeRectPresent(const TKvVelmarCandidate& aCandidate, const TFreeRectRef& aRef) {
  if (aRef.Kind == frWaste)
    return aRef.Index < static_cast<int>(aCandidate.Waste.size()) &&
           aCandidate.Waste[static_cast<std::size_t>(aRef.Index)] == aRef.Rect;
  return aRef.Index < static_cast<int>(aCandidate.ReusableWaste.size()) &&
         aCandidate.ReusableWaste[static_cast<std::size_t>(aRef.Index)].Steps.size() == 1 &&
         aCandidate.ReusableWaste[static_cast<std::size_t>(aRef.Index)].Steps[0] == aRef.Rect;
}

// The returned steps keep a reference to aPieces, which must outlive them.
inline TVelmarFillSteps TestFillSteps(const TKvVelmarPieces& aPieces) {
  TVelmarFillSteps lSteps;
  lSteps.RemainingPending = [&aPieces](const TKvVelmarCandidate& aCandidate) {
    // Units are counted by the address of their piece record, so the layout has to be built from
    // the records of aPieces itself; a copy of a piece would count as unplaced.
    std::map<const TKvVelmarPiece*, int> lPlaced;
    for (const TVelmarStrip& lS : aCandidate.Strips)
      for (const TVelmarBlock& lB : lS.Blocks)
        for (const TVelmarStripMember& lM : lB.Members) ++lPlaced[lM.SourcePiece];
    std::vector<TPendingPiece> lPending;
    for (int i = 0; i < aPieces.Count(); ++i) {
      // Numbering goes on after the count placed, whichever units those were: with quantity 3 and
      // one unit in the layout, entries 2 and 3 remain. A piece not yet placed gets a count of 0
      // from the map and starts at 1.
      const TKvVelmarPiece& lPiece = aPieces[i];
      for (int lQ = lPlaced[&lPiece] + 1; lQ <= lPiece.Quantity; ++lQ)
        lPending.push_back(MakePendingPiece(lPiece, lQ, false));
    }
    return lPending;
  };
  lSteps.CollectFreeRects = [](const TKvVelmarCandidate& aCandidate, const std::vector<TPendingPiece>&, bool) {
    std::vector<TFreeRectRef> lRects;
    for (std::size_t i = 0; i < aCandidate.Waste.size(); ++i)
      lRects.push_back({frWaste, static_cast<int>(i), aCandidate.Waste[i], true});
    // Remnants of several steps are skipped, but the index stays the position in ReusableWaste and
    // not in lRects, because TestFreeRectPresent looks the rectangle up by it.
    for (std::size_t i = 0; i < aCandidate.ReusableWaste.size(); ++i)
      if (aCandidate.ReusableWaste[i].Steps.size() == 1)
        lRects.push_back({frReusable, static_cast<int>(i), aCandidate.ReusableWaste[i].Steps[0], true});
    return lRects;
  };
  lSteps.GenerateOptions = [](const TKvVelmarCandidate&, const TFreeRectRef& aRef,
                              const std::vector<TPendingPiece>& aPending, bool) {
    std::vector<TStripOption> lOptions;
    std::set<const TKvVelmarPiece*> lSeen;
    for (int i = 0; i < static_cast<int>(aPending.size()); ++i) {
      const TPendingPiece& lFirst = aPending[static_cast<std::size_t>(i)];
      // The piece is marked as seen before its width is tested, so each piece is judged once, at
      // its first pending entry, and gives at most one option.
      if (!lSeen.insert(lFirst.Source).second || lFirst.EffWidth > aRef.Rect.RectWidth) continue;
      TStripOption lOption;
      lOption.Strip.X = aRef.Rect.X;
      lOption.Strip.Y = aRef.Rect.Y;
      lOption.Strip.StripWidth = lFirst.EffWidth;
      for (int j = i; j < static_cast<int>(aPending.size()); ++j) {
        const TPendingPiece& lEntry = aPending[static_cast<std::size_t>(j)];
        // Entries of other pieces are passed over, not taken as the end of the row. In a rectangle
        // 10000 long, belts of 4000 go in at 0 and 4000; a third would end at 12000 and stays out.
        if (lEntry.Source != lFirst.Source || lOption.Strip.StripLength + lEntry.EffLength > aRef.Rect.RectLength)
          continue;
        // The strip's length so far is the offset of the new block, so it may grow only after the
        // block is built.
        BuildSoloBlock(lOption.Strip, lEntry, lOption.Strip.StripLength);
        lOption.Strip.StripLength += lEntry.EffLength;
        lOption.RemoveIdx.push_back(j);
      }
      // Nothing was taken when the belt is longer than the rectangle.
      if (lOption.RemoveIdx.empty()) continue;
      lOption.Strip.Kind = lOption.RemoveIdx.size() > 1 ? skSeries : skSolo;
      lOption.Score = static_cast<double>(lOption.Strip.StripArea());
      lOptions.push_back(std::move(lOption));
    }
    // The largest strip area comes first; the stable sort keeps equal areas in pending order, so
    // the same input gives the same order of options.
    std::stable_sort(lOptions.begin(), lOptions.end(),
                     [](const TStripOption& aA, const TStripOption& aB) { return aA.Score > aB.Score; });
    return lOptions;
  };
  lSteps.LeafOptionAdmissible = [](const TKvVelmarCandidate& aCandidate, const TFreeRectRef& aRef,
                                   const TStripOption& aOption) {
    const TVelmarRect lStrip = aOption.Strip.Rect();
    // The presence test comes first, since the bounds mean nothing for a stale reference. A strip
    // may touch the rectangle's edges.
    return TestFreeRectPresent(aCandidate, aRef) && lStrip.X >= aRef.Rect.X && lStrip.Y >= aRef.Rect.Y &&
           lStrip.End() <= aRef.Rect.End() && lStrip.Bottom() <= aRef.Rect.Bottom() &&
           !aCandidate.RectOverlapsStrip(lStrip) && CanAddGuillotineStrip(aCandidate, &aOption.Strip);
  };
  lSteps.ApplyLeafOption = [](TKvVelmarCandidate& aCandidate, const TFreeRectRef& aRef, const TStripOption& aOption) {
    // The reference is checked again because an earlier placement may have changed the lists; on
    // this path the layout is left untouched.
    if (!TestFreeRectPresent(aCandidate, aRef)) return false;
    TVelmarStrip lStrip = aOption.Strip;
    // The new strip gets a group of its own, one above the highest in use: 1 on a layout without
    // strips, 4 when the highest is 3.
    int lGroup = 0;
    for (const TVelmarStrip& lS : aCandidate.Strips) lGroup = std::max(lGroup, lS.GroupId);
    lStrip.GroupId = lGroup + 1;
    aCandidate.Strips.push_back(std::move(lStrip));
    // The result is that of the rebuild. The strip has been added by then, so a false here, unlike
    // the one above, does not mean an unchanged layout.
    return RebuildRecursiveCutsAndWaste(aCandidate, false);
  };
  return lSteps;
}
