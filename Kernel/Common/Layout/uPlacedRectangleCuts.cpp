#include "Layout/uPlacedRectangleCuts.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Engine/uSheetCombinationOptimizer.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uCuts.h"
#include "Layout/uUsedSheets.h"

namespace {

std::int32_t Add(std::int64_t a, std::int64_t b) { return TSheetCombinationOptimizer::SaturatedAdd(a, b); }

// The guillotine cuts of placed rectangles (each enlarged by the kerf at its right and bottom side) inside an area
// given the same way: at each level the cuts of one direction that separate the groups of rectangles from each
// other and from the waste beside them; a level without such a cut goes on in the other direction.
class TCutDeriver {
 public:
  struct TBox {
    std::int32_t X0, Y0, X1, Y1;  // enlarged: the right and bottom edges include the kerf
  };

  TCutDeriver(std::vector<TBox> aRects, std::int32_t aKerf, TCuts& aCuts)
      : theRects(std::move(aRects)), theKerf(aKerf), theCuts(aCuts) {}

  void Derive(const TBox& aArea, std::vector<std::int32_t> aItems, bool aVertical, bool aTriedOther) {
    if (aItems.empty()) return;
    const auto lFrom = [&](std::int32_t i) { return aVertical ? theRects[i].X0 : theRects[i].Y0; };
    const auto lTo = [&](std::int32_t i) { return aVertical ? theRects[i].X1 : theRects[i].Y1; };
    std::sort(aItems.begin(), aItems.end(), [&](std::int32_t a, std::int32_t b) { return lFrom(a) < lFrom(b); });
    struct TGroup {
      std::int32_t From, To;
      std::vector<std::int32_t> Items;
    };
    std::vector<TGroup> lGroups;
    for (const std::int32_t i : aItems) {
      if (lGroups.empty() || lFrom(i) >= lGroups.back().To)
        lGroups.push_back({lFrom(i), lTo(i), {}});
      else
        lGroups.back().To = std::max(lGroups.back().To, lTo(i));
      lGroups.back().Items.push_back(i);
    }
    const std::int32_t lStart = aVertical ? aArea.X0 : aArea.Y0;
    const std::int32_t lEnd = aVertical ? aArea.X1 : aArea.Y1;
    // Cut positions (the line; its kerf follows it) and the parts between them.
    std::vector<std::int32_t> lLines;
    std::vector<TBox> lParts;
    std::int32_t lPos = lStart;
    for (const TGroup& g : lGroups) {
      if (g.From - lPos >= theKerf && g.From > lPos) {
        lLines.push_back(g.From - theKerf);
        lPos = g.From;
      }
      std::int32_t lPartEnd = lEnd;
      if (g.To < lEnd) {
        lLines.push_back(g.To - theKerf);
        lPartEnd = g.To;
      }
      TBox lPart = aArea;
      (aVertical ? lPart.X0 : lPart.Y0) = lPos;
      (aVertical ? lPart.X1 : lPart.Y1) = lPartEnd;
      lParts.push_back(lPart);
      lPos = lPartEnd;
    }
    if (lLines.empty()) {
      // One group over the whole area: the other direction, unless that was tried already.
      if (!aTriedOther) Derive(aArea, std::move(lGroups.front().Items), !aVertical, true);
      return;
    }
    for (const std::int32_t lLine : lLines) {
      TCut* lCut = theCuts.Add(-1);
      if (aVertical)
        lCut->SetLine(lLine, aArea.Y0, lLine, aArea.Y1 - theKerf);
      else
        lCut->SetLine(aArea.X0, lLine, aArea.X1 - theKerf, lLine);
    }
    for (std::size_t p = 0; p < lParts.size(); ++p) Derive(lParts[p], std::move(lGroups[p].Items), !aVertical, false);
  }

 private:
  std::vector<TBox> theRects;
  std::int32_t theKerf;
  TCuts& theCuts;
};

}  // namespace

TTrimmedArea TrimmedAreaOf(const ISheet& aSheet) {
  const std::shared_ptr<IMaterial> lMaterial = aSheet.GetMaterial();
  const std::shared_ptr<IDevice> lDevice = lMaterial ? lMaterial->GetDevice() : nullptr;
  const std::int32_t lKerf = lMaterial ? Add(lMaterial->GetKerf(), 0) : 0;
  TTrimmedArea a;
  if (const std::shared_ptr<IRectangle> lEdging = aSheet.GetEdging()) {
    // A trimmed side loses its kerf as well; a side without edging is the sheet's own edge.
    const auto lSide = [&](std::int32_t aValue) { return aValue > 0 ? Add(aValue, lKerf) : 0; };
    a.West = lSide(lEdging->GetWest());
    a.East = lSide(lEdging->GetEast());
    a.North = lSide(lEdging->GetNorth());
    a.South = lSide(lEdging->GetSouth());
  }
  const std::int64_t lLength = aSheet.GetLength();
  const std::int64_t lWidth = aSheet.GetWidth();
  if (lMaterial && lMaterial->GetAllowEdgeCuts() && (!lDevice || lDevice->GetEdgingCuts() == ecOptimal)) {
    // The trims at the far sides take their kerf out of the edging.
    a.Length = Add(lLength + lKerf - a.West, a.East != 0 ? std::int64_t{lKerf} - a.East : 0);
    a.Width = Add(lWidth + lKerf - a.North, a.South != 0 ? std::int64_t{lKerf} - a.South : 0);
  } else {
    a.Length = Add(lLength + lKerf - a.West, -std::int64_t{a.East});
    a.Width = Add(lWidth + lKerf - a.North, -std::int64_t{a.South});
  }
  return a;
}

void PlacedRectangleCuts(TUsedSheet& aUsedSheet, TCuts& aCuts, TCutDirection aPrefCutDir) {
  aCuts.Clear();
  const std::shared_ptr<ISheet>& lSheet = aUsedSheet.GetSheet();
  if (!lSheet) return;
  const std::shared_ptr<IMaterial> lMaterial = lSheet->GetMaterial();
  const std::int32_t lKerf = lMaterial ? Add(lMaterial->GetKerf(), 0) : 0;
  const TTrimmedArea lArea = TrimmedAreaOf(*lSheet);
  const TCutDeriver::TBox lTrimmed{lArea.West, lArea.North, Add(lArea.West, lArea.Length),
                                   Add(lArea.North, lArea.Width)};

  std::vector<TCutDeriver::TBox> lRects;
  std::vector<std::int32_t> lItems;
  const TUsedFormats& lFormats = aUsedSheet.GetUsedFormats();
  for (std::int32_t i = 0; i < lFormats.Count(); ++i) {
    const TUsedFormat& lEntry = *lFormats.GetItem(i);
    if (!lEntry.theFormat) continue;
    std::int32_t lLength = lEntry.theFormat->GetTotalLength();
    std::int32_t lWidth = lEntry.theFormat->GetTotalWidth();
    if ((lEntry.theRotation / 900) % 2 == 1) std::swap(lLength, lWidth);
    lItems.push_back(static_cast<std::int32_t>(lRects.size()));
    lRects.push_back({lEntry.thePosX, lEntry.thePosY, Add(std::int64_t{lEntry.thePosX} + lLength, lKerf),
                      Add(std::int64_t{lEntry.thePosY} + lWidth, lKerf)});
  }
  TCutDeriver(std::move(lRects), lKerf, aCuts).Derive(lTrimmed, std::move(lItems), aPrefCutDir == cdVertical, false);

  // Cuts that end at the trimmed border run on through the edging to the sheet edge.
  const std::int32_t lLength = Add(lSheet->GetLength(), 0);
  const std::int32_t lWidth = Add(lSheet->GetWidth(), 0);
  const std::int32_t lRight = lTrimmed.X1 - lKerf;
  const std::int32_t lBottom = lTrimmed.Y1 - lKerf;
  for (std::int32_t c = 0; c < aCuts.Count(); ++c) {
    TCut& lCut = *aCuts.GetIndex(c);
    if (lCut.IsHorizontal()) {
      if (lCut.GetPosX() == lTrimmed.X0 && lArea.West > 0) lCut.SetPosX(0);
      if (lCut.GetTarX() == lRight && lRight < lLength) lCut.SetTarX(lLength);
    } else {
      if (lCut.GetPosY() == lTrimmed.Y0 && lArea.North > 0) lCut.SetPosY(0);
      if (lCut.GetTarY() == lBottom && lBottom < lWidth) lCut.SetTarY(lWidth);
    }
  }
  aCuts.RemoveDuplicates();
}
