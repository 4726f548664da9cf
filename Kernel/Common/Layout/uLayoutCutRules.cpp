/*
 * Holds the stored cuts of one layout against limits gathered from its sheet, its material and the
 * material's device, and hands each breach to a callback as a rule key with a text. Lengths,
 * distances between parallel cuts and distances to the sheet's sides are judged from the straight
 * cuts alone. After that the cuts are replayed in list order, each splitting one part of the sheet
 * in two. The parts left at the end, with the cut that made each, serve the checks of part sizes
 * and of the order in which grouped pieces come free. Those two run only when the whole replay
 * succeeded.
 */
#include "Layout/uLayoutCutRules.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Base/uKvRect.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uCuts.h"
#include "Layout/uUsedSheets.h"

namespace {

// The limits are kept as signed numbers, where 0 or less means no limit. A plain cast could turn a
// huge setting negative and switch the rule off, so 4000000000 becomes 2147483647.
std::int32_t Limit(std::uint32_t aValue) {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(aValue, std::numeric_limits<std::int32_t>::max()));
}

// The sides in the order left, top, right, bottom; -1 for a side a rectangle leaves absent, all absent without one.
std::array<std::int32_t, 4> Sides(const std::shared_ptr<IRectangle>& aSides) {
  // Absent is -1 and not 0, so that LayoutCutRulesOf can tell a side that was never set from one
  // set to 0.
  if (!aSides) return {-1, -1, -1, -1};
  return {aSides->GetWest(), aSides->GetNorth(), aSides->GetEast(), aSides->GetSouth()};
}

// A straight cut along an axis with a length: vertical cuts lie at x = Pos over y in [From, To], the others at
// y = Pos over x in [From, To].
struct TLine {
  // Position in the stored cut list, not the cut's id. Replay uses it to keep in step with the
  // list, and parts refer to their cut by it.
  std::int32_t Index = 0;
  const TCut* Cut = nullptr;
  bool Vertical = false;
  std::int64_t Pos = 0;
  std::int64_t From = 0;
  std::int64_t To = 0;
};

// Ends are ordered whichever way the cut runs: from (100,500) to (100,0) gives a vertical line at
// 100 from 0 to 500. A cut whose ends coincide still yields a line, with From equal to To; other
// kinds and slanted cuts yield none.
std::optional<TLine> LineOf(const TCut& aCut, std::int32_t aIndex) {
  if (aCut.GetKind() != ckLine) return std::nullopt;
  const bool lVertical = aCut.GetPosX() == aCut.GetTarX();
  if (!lVertical && aCut.GetPosY() != aCut.GetTarY()) return std::nullopt;
  TLine lLine{aIndex,
              &aCut,
              lVertical,
              lVertical ? aCut.GetPosX() : aCut.GetPosY(),
              lVertical ? std::min(aCut.GetPosY(), aCut.GetTarY()) : std::min(aCut.GetPosX(), aCut.GetTarX()),
              lVertical ? std::max(aCut.GetPosY(), aCut.GetTarY()) : std::max(aCut.GetPosX(), aCut.GetTarX())};
  return lLine;
}

std::string CutText(const TLine& aLine) {
  const TCut& lCut = *aLine.Cut;
  return fmt::format("cut {} (index {}) ({},{})-({},{})", lCut.GetId(), aLine.Index, lCut.GetPosX(), lCut.GetPosY(),
                     lCut.GetTarX(), lCut.GetTarY());
}

// A part of the sheet the cuts have made so far, [Left, Right) x [Top, Bottom): made by the cut of list index
// Made (-1: the whole sheet), on cut level Depth along Direction (cdAny: no cut yet).
struct TPart {
  std::int64_t Left = 0;
  std::int64_t Top = 0;
  std::int64_t Right = 0;
  std::int64_t Bottom = 0;
  std::int32_t Made = -1;
  std::int32_t Depth = 0;
  TCutDirection Direction = cdAny;
};

std::string PartText(const TPart& aPart) {
  return fmt::format("({},{})-({},{})", aPart.Left, aPart.Top, aPart.Right, aPart.Bottom);
}

// A placed piece as its rectangle on the sheet.
struct TPlaced {
  std::int32_t Placement = 0;
  std::string Name;
  // 0 means no group; CheckOrderGroups passes such a piece over.
  std::uint16_t Group = 0;
  std::uint16_t Order = 0;
  std::int64_t Left = 0;
  std::int64_t Top = 0;
  std::int64_t Right = 0;
  std::int64_t Bottom = 0;
};

// One object serves one run: Run appends to the lists below without clearing them. The rules, the
// layout and the callback are held by reference and must outlive it.
class TCutRulesCheck {
 public:
  TCutRulesCheck(const TLayoutCutRules& aRules, const TUsedSheet& aLayout, const TLayoutCutRuleFault& aFault);
  void Run();

 private:
  void CheckLengths();
  void CheckDistances(bool aVertical);
  void CheckEdgeDistances();
  bool Replay();
  void Split(std::size_t aPart, const TLine& aLine);
  bool IsEdgingCut(const TLine& aLine) const;
  void CollectPieces();
  void CheckPartSizes();
  void CheckOrderGroups();
  std::string MadeText(std::int32_t aMade) const;

  const TLayoutCutRules& theRules;
  const TUsedSheet& theLayout;
  const TLayoutCutRuleFault& theFault;
  std::int64_t theLength = 0;
  std::int64_t theWidth = 0;
  std::int64_t theKerf = 0;
  // Left, top, right, bottom.
  std::array<std::int64_t, 4> theEdging{};
  // In the order of the cut list, which Replay relies on; CheckDistances therefore sorts pointers
  // of its own and leaves this list alone.
  std::vector<TLine> theLines;
  // The parts not yet split further. They never overlap, and a split replaces one by at most two.
  std::vector<TPart> theParts;
  std::vector<TPlaced> thePieces;
};

TCutRulesCheck::TCutRulesCheck(const TLayoutCutRules& aRules, const TUsedSheet& aLayout,
                               const TLayoutCutRuleFault& aFault)
    : theRules(aRules), theLayout(aLayout), theFault(aFault) {
  // Dereferenced unchecked, so the layout must have a sheet; CheckLayoutCutRules returns early
  // when it has none.
  const ISheet& lSheet = *aLayout.GetSheet();
  theLength = lSheet.GetLength();
  theWidth = lSheet.GetWidth();
  const std::shared_ptr<IMaterial> lMaterial = lSheet.GetMaterial();
  theKerf = lMaterial ? lMaterial->GetKerf() : 0;
  const std::array<std::int32_t, 4> lEdging = Sides(lSheet.GetEdging());
  // An absent side counts as no edging, so later tests for a value above 0 mean that the side has
  // an edging.
  for (std::size_t s = 0; s < lEdging.size(); ++s) theEdging[s] = std::max(lEdging[s], 0);
}

void TCutRulesCheck::Run() {
  const TCuts& lCuts = theLayout.GetStoredCuts();
  for (std::int32_t c = 0; c < lCuts.Count(); ++c) {
    const std::optional<TLine> lLine = LineOf(*lCuts.GetIndex(c), c);
    // Cuts without length are dropped, since they separate nothing; Replay passes over them as
    // well.
    if (lLine && lLine->From < lLine->To) theLines.push_back(*lLine);
  }
  CheckLengths();
  CheckDistances(true);
  CheckDistances(false);
  CheckEdgeDistances();
  // After a failed replay the parts reflect only some of the cuts, and faults about their sizes or
  // release order would be misleading.
  if (!Replay()) return;
  CollectPieces();
  CheckPartSizes();
  CheckOrderGroups();
}

void TCutRulesCheck::CheckLengths() {
  for (const TLine& lLine : theLines) {
    const std::int32_t lLimit = lLine.Vertical ? theRules.MaxVerticalCutLength : theRules.MaxHorizontalCutLength;
    // A limit of 0 is no limit, and a cut exactly as long as the limit passes.
    if (lLimit > 0 && lLine.To - lLine.From > lLimit) {
      theFault("cut-length", fmt::format("{} is {} long; the device cuts {} cuts of at most {}", CutText(lLine),
                                         lLine.To - lLine.From, lLine.Vertical ? "vertical" : "horizontal", lLimit));
    }
  }
}

// The parallel cuts of one direction whose spans overlap, taken in the order of their positions so that only the
// near ones are compared.
void TCutRulesCheck::CheckDistances(bool aVertical) {
  std::vector<const TLine*> lLines;
  for (const TLine& lLine : theLines) {
    if (lLine.Vertical == aVertical) lLines.push_back(&lLine);
  }
  std::stable_sort(lLines.begin(), lLines.end(), [](const TLine* aA, const TLine* aB) { return aA->Pos < aB->Pos; });
  const std::int64_t lGap = std::max(theRules.MinCutDistance, 0);
  for (std::size_t i = 0; i < lLines.size(); ++i) {
    const TLine& lA = *lLines[i];
    for (std::size_t j = i + 1; j < lLines.size(); ++j) {
      const TLine& lB = *lLines[j];
      const std::int64_t lDistance = lB.Pos - lA.Pos;
      // Positions ascend, so once one line is far enough away all later ones are too. Distances
      // run from line to line and include the first cut's kerf: with a kerf of 4 and a gap of 20,
      // lines at 100 and 124 pass, while 100 and 120 leave only 16. The test for more than 0 keeps
      // lines at one position in the comparison even when kerf and gap are 0.
      if (lDistance > 0 && lDistance >= theKerf && (lGap == 0 || lDistance >= theKerf + lGap)) break;
      // Cuts that merely meet end to end share no stretch and do not disturb each other.
      if (std::max(lA.From, lB.From) >= std::min(lA.To, lB.To)) continue;
      const std::string lPair = fmt::format("{} and {}", CutText(lA), CutText(lB));
      if (lDistance == 0) {
        // Two cuts over exactly the same stretch get no fault here; in the replay the second one
        // finds no part around its line.
        if (lA.From != lB.From || lA.To != lB.To)
          theFault("cut-distance", fmt::format("{} lie on one line over a common stretch", lPair));
      } else if (lDistance < theKerf) {
        if (!theRules.AllowEdgeCuts)
          theFault("cut-distance", fmt::format("{} lie {} apart, within the kerf {}", lPair, lDistance, theKerf));
      } else if (lDistance > theKerf) {
        // Reached only when a strip narrower than the gap remains. A distance equal to the kerf is
        // not reported, because no material is left between the two cuts.
        theFault("cut-distance", fmt::format("{} leave {} between their kerfs; the device keeps parallel cuts {} apart",
                                             lPair, lDistance - theKerf, lGap));
      }
    }
  }
}

void TCutRulesCheck::CheckEdgeDistances() {
  const std::array<std::int32_t, 4> lMargins{theRules.MinEdgeDistanceLeft, theRules.MinEdgeDistanceTop,
                                             theRules.MinEdgeDistanceRight, theRules.MinEdgeDistanceBottom};
  static const char* const cSides[] = {"left", "top", "right", "bottom"};
  for (const TLine& lLine : theLines) {
    // Indexes into the order left, top, right, bottom: a vertical cut is measured against 0 and 2,
    // a horizontal one against 1 and 3.
    const std::size_t lNear = lLine.Vertical ? 0 : 1;
    const std::size_t lFar = lNear + 2;
    const std::int64_t lExtent = lLine.Vertical ? theLength : theWidth;
    // The kerf lies behind the line and uses up material on the far side: at 2990 on a length of
    // 3000 with a kerf of 4, only 6 remain.
    const std::int64_t lFarDistance = lExtent - lLine.Pos - theKerf;
    const auto lCheck = [&](std::size_t aSide, std::int64_t aDistance, const char* aHow) {
      // A side with an edging is exempt from the margin. With a distance of 0 or less no strip
      // remains between cut and side, so there is nothing to measure.
      if (theEdging[aSide] > 0 || aDistance <= 0 || aDistance >= lMargins[aSide]) return;
      theFault("cut-edge-distance", fmt::format("{} lies {} from the {} side{}; the device keeps cuts {} from it",
                                                CutText(lLine), aDistance, cSides[aSide], aHow, lMargins[aSide]));
    };
    lCheck(lNear, lLine.Pos, "");
    lCheck(lFar, lFarDistance, " behind its kerf");
  }
}

// On both sides the kerf lies on the inner side of the edging strip. With length 3000, edging 10
// and kerf 4, the left cut is at 10 and the right one at 2986, its kerf ending at 2990. The match
// is exact; a cut one unit off counts as an ordinary cut.
bool TCutRulesCheck::IsEdgingCut(const TLine& aLine) const {
  const std::size_t lNear = aLine.Vertical ? 0 : 1;
  const std::int64_t lExtent = aLine.Vertical ? theLength : theWidth;
  return (theEdging[lNear] > 0 && aLine.Pos == theEdging[lNear]) ||
         (theEdging[lNear + 2] > 0 && aLine.Pos == lExtent - theEdging[lNear + 2] - theKerf);
}

// The cuts in their order, each splitting one part from side to side into the part before its line and the part
// behind its kerf; false (reported) at a cut that splits none.
bool TCutRulesCheck::Replay() {
  TPart lSheet{0, 0, theLength, theWidth};
  if (theRules.FirstCutDirection != cdAny) {
    // A prescribed first direction counts as level 1 already begun. With vertical prescribed, a
    // first vertical cut stays on level 1 and a first horizontal one lands on level 2.
    lSheet.Depth = 1;
    lSheet.Direction = theRules.FirstCutDirection;
  }
  theParts.push_back(lSheet);
  const TCuts& lCuts = theLayout.GetStoredCuts();
  // Walks theLines alongside the cut list; both ascend by index, so one comparison per cut is
  // enough.
  std::size_t lNext = 0;
  for (std::int32_t c = 0; c < lCuts.Count(); ++c) {
    const TCut& lCut = *lCuts.GetIndex(c);
    if (lNext < theLines.size() && theLines[lNext].Index == c) {
      const TLine& lLine = theLines[lNext++];
      const auto lSplits = [&](const TPart& aPart) {
        // The line must lie strictly inside the part and reach exactly from one side to the other.
        // A cut that stops short, or runs on across a neighbouring part, matches none.
        return lLine.Vertical ? aPart.Left < lLine.Pos && lLine.Pos < aPart.Right && lLine.From == aPart.Top &&
                                    lLine.To == aPart.Bottom
                              : aPart.Top < lLine.Pos && lLine.Pos < aPart.Bottom && lLine.From == aPart.Left &&
                                    lLine.To == aPart.Right;
      };
      const auto lPart = std::find_if(theParts.begin(), theParts.end(), lSplits);
      if (lPart == theParts.end()) {
        theFault("cut-sequence", fmt::format("{} does not take a part that the cuts before it leave apart from side "
                                             "to side; the cuts after it are not replayed",
                                             CutText(lLine)));
        return false;
      }
      Split(static_cast<std::size_t>(lPart - theParts.begin()), lLine);
    } else if (const std::optional<TLine> lPoint = LineOf(lCut, c); !lPoint) {
      // Only cuts that are not axis-parallel lines get here; one without length yields a line and
      // is skipped without a fault.
      theFault("cut-sequence",
               fmt::format("cut {} (index {}) is not a straight cut along an axis; the cuts after it are not replayed",
                           lCut.GetId(), c));
      return false;
    }
  }
  return true;
}

void TCutRulesCheck::Split(std::size_t aPart, const TLine& aLine) {
  // A copy, because the erase below removes the original.
  const TPart lPart = theParts[aPart];
  theParts.erase(theParts.begin() + static_cast<std::ptrdiff_t>(aPart));
  const TCutDirection lDirection = aLine.Vertical ? cdVertical : cdHorizontal;
  TPart lChild = lPart;
  lChild.Made = aLine.Index;
  // An edging cut that does not count passes on the parent's level and direction unchanged, so the
  // next cut is judged as if the trimming had not happened.
  if (theRules.CountEdgingInCutDepth || !IsEdgingCut(aLine)) {
    // The level rises only when the direction changes: vertical, vertical, horizontal, vertical
    // gives levels 1, 1, 2, 3 on a sheet with no prescribed direction.
    lChild.Depth = lPart.Direction == lDirection ? lPart.Depth : lPart.Depth + 1;
    lChild.Direction = lDirection;
    // 0 is no limit. The split goes on after the fault, so deeper cuts are reported as well.
    if (theRules.MaxCutDepth > 0 && lChild.Depth > theRules.MaxCutDepth) {
      theFault("cut-depth", fmt::format("{} lies at cut level {}; the device cuts {} levels at most", CutText(aLine),
                                        lChild.Depth, theRules.MaxCutDepth));
    }
  }
  // Both halves share cut, level and direction and differ only at the line: a part from 0 to 1000
  // cut at 400 with a kerf of 4 becomes 0 to 400 and 404 to 1000.
  TPart lBefore = lChild;
  TPart lBehind = lChild;
  (aLine.Vertical ? lBefore.Right : lBefore.Bottom) = aLine.Pos;
  (aLine.Vertical ? lBehind.Left : lBehind.Top) = aLine.Pos + theKerf;
  for (const TPart& lNew : {lBefore, lBehind}) {
    // The kerf may swallow everything behind the line: a cut at 98 in a part ending at 100 with a
    // kerf of 4 leaves nothing there, and an empty part must not reach the size check.
    if (lNew.Left < lNew.Right && lNew.Top < lNew.Bottom) theParts.push_back(lNew);
  }
}

void TCutRulesCheck::CollectPieces() {
  const TUsedFormats& lFormats = theLayout.GetUsedFormats();
  const std::shared_ptr<IMaterial> lMaterial = theLayout.GetSheet()->GetMaterial();
  for (std::int32_t i = 0; i < lFormats.Count(); ++i) {
    const std::shared_ptr<IFormat>& lFormat = lFormats.GetItem(i)->theFormat;
    // A placement without a format has nothing to name or measure; the index i still counts it, so
    // the names keep matching the layout's placements.
    if (!lFormat) continue;
    TPlaced lPiece{i, fmt::format("piece {} (placement {})", lFormat->GetId(), i), lFormat->GetGroup(),
                   lFormat->GetOrder()};
    try {
      const TRectBounds lBounds = lFormats.CalcItemBounds(lMaterial, i);
      lPiece.Left = lBounds.Left;
      lPiece.Top = lBounds.Top;
      lPiece.Right = lBounds.Right;
      lPiece.Bottom = lBounds.Bottom;
    } catch (const std::exception&) {
      continue;  // the layout check reports the outline
    }
    thePieces.push_back(std::move(lPiece));
  }
}

std::string TCutRulesCheck::MadeText(std::int32_t aMade) const {
  // The whole sheet carries -1, which must not be used as a list index.
  if (aMade < 0) return "without a cut";
  const TCut& lCut = *theLayout.GetStoredCuts().GetIndex(aMade);
  return fmt::format("at cut {} (index {})", lCut.GetId(), aMade);
}

// Looks only at the final parts, so an intermediate part that was split later is not measured.
// Both sides must reach the minimum: with a minimum of 50, a part of 1000 x 30 is a fault, whether
// it holds a piece or is waste.
void TCutRulesCheck::CheckPartSizes() {
  const std::int64_t lMinimum = theRules.MinCutSize;
  if (lMinimum <= 0) return;
  for (const TPart& lPart : theParts) {
    if (lPart.Right - lPart.Left >= lMinimum && lPart.Bottom - lPart.Top >= lMinimum) continue;
    std::string lHolds = "waste";
    for (const TPlaced& lPiece : thePieces) {
      // Any overlap is enough to name a piece, and only the first one found is named.
      if (KvRectsOverlap({lPiece.Left, lPiece.Top, lPiece.Right, lPiece.Bottom},
                         {lPart.Left, lPart.Top, lPart.Right, lPart.Bottom})) {
        lHolds = "holding " + lPiece.Name;
        break;
      }
    }
    theFault("min-cut-size", fmt::format("the part {} that comes free {}, {}, is {} x {}; the device cuts parts of at "
                                         "least {}",
                                         PartText(lPart), MadeText(lPart.Made), lHolds, lPart.Right - lPart.Left,
                                         lPart.Bottom - lPart.Top, lMinimum));
  }
}

// Within a group a piece of a lower order must not come free at a later cut than one of a higher order; pieces that
// come free at the same cut may come in any order.
void TCutRulesCheck::CheckOrderGroups() {
  // When a piece comes free: the index of the last cut that shaped its final part. Piece points
  // into thePieces, which must not change while releases exist.
  struct TRelease {
    std::int32_t Made = -1;
    const TPlaced* Piece = nullptr;
  };
  std::vector<TRelease> lReleases;
  for (const TPlaced& lPiece : thePieces) {
    if (lPiece.Group == 0) continue;
    const auto lPart = std::find_if(theParts.begin(), theParts.end(), [&](const TPart& aPart) {
      return aPart.Left <= lPiece.Left && aPart.Top <= lPiece.Top && lPiece.Right <= aPart.Right &&
             lPiece.Bottom <= aPart.Bottom;
    });
    // A piece that no part holds whole is crossed by a cut, which the layout check reports.
    if (lPart != theParts.end()) lReleases.push_back({lPart->Made, &lPiece});
  }
  // Brings the pieces of one cut next to each other, which the loop below needs to find where a
  // cut's run ends.
  std::stable_sort(lReleases.begin(), lReleases.end(),
                   [](const TRelease& aA, const TRelease& aB) { return aA.Made < aB.Made; });
  // Per group the highest order that came free at an earlier cut, and the piece of it.
  std::map<std::uint16_t, const TRelease*> lBefore;
  // The same for the current cut, kept apart so that pieces released together are not compared
  // with each other.
  std::map<std::uint16_t, const TRelease*> lNow;
  for (std::size_t r = 0; r < lReleases.size(); ++r) {
    const TRelease& lRelease = lReleases[r];
    const TPlaced& lPiece = *lRelease.Piece;
    const auto lEarlier = lBefore.find(lPiece.Group);
    // With order 2 free at cut 3 and order 1 of the same group at cut 5, the second is a fault;
    // had both come free at cut 3, neither would be. Comparing with the highest earlier order is
    // enough to find every piece that comes too late.
    if (lEarlier != lBefore.end() && lPiece.Order < lEarlier->second->Piece->Order) {
      const TRelease& lHigher = *lEarlier->second;
      theFault("order-group", fmt::format("{} of group {}, order {}, comes free {}, after {} of order {} came free {}",
                                          lPiece.Name, lPiece.Group, lPiece.Order, MadeText(lRelease.Made),
                                          lHigher.Piece->Name, lHigher.Piece->Order, MadeText(lHigher.Made)));
    }
    // A group's first access creates a null entry. The stored pointers stay valid because
    // lReleases no longer grows.
    const TRelease*& lHighest = lNow[lPiece.Group];
    if (!lHighest || lHighest->Piece->Order < lPiece.Order) lHighest = &lRelease;
    // More pieces of the same cut follow, so the merge waits until the last of them.
    if (r + 1 < lReleases.size() && lReleases[r + 1].Made == lRelease.Made) continue;
    // The cut's run is over: its highest orders now count as earlier for all cuts that follow.
    for (const auto& [lGroup, lNowHighest] : lNow) {
      const TRelease*& lBeforeHighest = lBefore[lGroup];
      if (!lBeforeHighest || lBeforeHighest->Piece->Order < lNowHighest->Piece->Order) lBeforeHighest = lNowHighest;
    }
    lNow.clear();
  }
}

}  // namespace

// Edge distances are settled side by side, the sheet before the material before the device; the
// other device limits come from the device alone.
TLayoutCutRules LayoutCutRulesOf(const ISheet& aSheet) {
  TLayoutCutRules lRules;
  const std::shared_ptr<IMaterial> lMaterial = aSheet.GetMaterial();
  const std::shared_ptr<IDevice> lDevice = lMaterial ? lMaterial->GetDevice() : nullptr;
  std::array<std::int32_t, 4> lEdge = Sides(aSheet.GetMinEdgeDistance());
  const std::array<std::int32_t, 4> lOfMaterial = Sides(lMaterial ? lMaterial->GetMinEdgeDistance() : nullptr);
  const std::array<std::int32_t, 4> lOfDevice = Sides(lDevice ? lDevice->GetMinEdgeDistance() : nullptr);
  for (std::size_t s = 0; s < lEdge.size(); ++s) {
    // An explicit 0 wins over a later source: with the sheet's side absent, the material's 0 and
    // the device's 15, the result is 0. Only where all three are absent does 0 stand in.
    if (lEdge[s] < 0) lEdge[s] = lOfMaterial[s] >= 0 ? lOfMaterial[s] : std::max(lOfDevice[s], 0);
  }
  lRules.MinEdgeDistanceLeft = lEdge[0];
  lRules.MinEdgeDistanceTop = lEdge[1];
  lRules.MinEdgeDistanceRight = lEdge[2];
  lRules.MinEdgeDistanceBottom = lEdge[3];
  // Cuts closer than a kerf can only exist where there is a kerf, so the permission is dropped
  // without one.
  lRules.AllowEdgeCuts = lMaterial && lMaterial->GetAllowEdgeCuts() && lMaterial->GetKerf() > 0;
  // Without a device its limits keep their defaults. Past this line the material is known to
  // exist, since the device was taken from it, and is used unchecked below.
  if (!lDevice) return lRules;
  lRules.MinCutDistance = Limit(lDevice->GetMinCutDistance());
  lRules.MinCutSize = Limit(lDevice->GetMinCutSize());
  lRules.FirstCutDirection = lDevice->GetFirstCutDirection();
  lRules.CountEdgingInCutDepth = lDevice->GetMaxCutDepthIncludeSheetEdging();
  const bool l2D = lMaterial->GetKind() == mk2D;
  // Depth and length limits apply to 2D material only, and each only while its own switch is on.
  if (l2D && lDevice->GetMaxCutDepthOn()) lRules.MaxCutDepth = Limit(lDevice->GetMaxCutDepth());
  if (l2D && lDevice->GetMaxCutLengthByLengthOn())
    lRules.MaxHorizontalCutLength = Limit(lDevice->GetMaxCutLengthByLength());
  // Vertical cuts run along y, the sheet's width, so the limit by width is theirs; the limit by
  // length goes to the horizontal ones.
  if (l2D && lDevice->GetMaxCutLengthByWidthOn())
    lRules.MaxVerticalCutLength = Limit(lDevice->GetMaxCutLengthByWidth());
  return lRules;
}

void CheckLayoutCutRules(const TLayoutCutRules& aRules, const TUsedSheet& aLayout, const TLayoutCutRuleFault& aFault) {
  // A layout without a sheet has no size to cut from, and the constructor would dereference a null
  // pointer.
  if (!aLayout.GetSheet()) return;
  TCutRulesCheck(aRules, aLayout, aFault).Run();
}
