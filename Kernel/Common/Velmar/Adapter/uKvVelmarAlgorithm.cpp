/*
 * Turns a try's pieces into belts, runs the optimiser on them, and writes the layouts it reports
 * into a used sheet. Run reads the configuration kept by Configure, refuses bad input, then hands
 * over to RunOptimizer, whose callback passes a better layout to PublishVelmarLayout and on
 * through ExportVelmarLayout to TVelmarExport. The export sums technological waste while it places
 * strips, so that total is read after them. The map of run formats filled while the belts are
 * built is what later turns a belt id back into a format. Cancel and suspend requests arrive
 * through atomics; the other run state has no lock.
 */
#include "Velmar/Adapter/uKvVelmarAlgorithm.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "Base/uKvScopeGuard.h"
#include "Driver/uKvAlgorithmPieces.h"
#include "Driver/uKvPieceGroup.h"
#include "Interfaces/Objects/uIDevice.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uISheet.h"
#include "Interfaces/uIKvAlgorithmData.h"
#include "Layout/uCuts.h"
#include "Layout/uUsedFormats.h"
#include "Layout/uUsedSheets.h"
#include "Layout/uWaste.h"
#include "Model/Lists/uSheetDefects.h"
#include "Model/Objects/uSheetDefect.h"
#include "Settings/uKvGlobalConfig.h"
#include "Velmar/Model/uKvVelmarConfigRecords.h"
#include "Velmar/Model/uKvVelmarInput.h"
#include "Velmar/Model/uKvVelmarLoadValidation.h"
#include "Velmar/Model/uKvVelmarPiece.h"
#include "Velmar/Model/uKvVelmarPieces.h"
#include "Velmar/Model/uKvVelmarSwitches.h"
#include "uZrApplication.h"
#include "uZrExceptions.h"
#include "uZrLog.h"

namespace {

// Layout values are 64-bit, the used sheet takes 32-bit ones. Throwing here stops an export
// instead of writing a wrapped coordinate; both limits themselves still pass.
std::int32_t Fit(std::int64_t aValue) {
  if (aValue < std::numeric_limits<std::int32_t>::min() || aValue > std::numeric_limits<std::int32_t>::max())
    throw EInvalidOpException(fmt::format("Velmar layout value {} does not fit the used sheet", aValue));
  return static_cast<std::int32_t>(aValue);
}

// Gives the grid lines for the cell scans below: ascending and without duplicates, so two
// neighbours always enclose a cell of positive size.
std::vector<std::int64_t> SortedUnique(std::vector<std::int64_t> aValues) {
  std::sort(aValues.begin(), aValues.end());
  aValues.erase(std::unique(aValues.begin(), aValues.end()), aValues.end());
  return aValues;
}

// One export: the used sheet written and the technological waste counted.
class TVelmarExport {
 public:
  // Keeps references to both arguments, so the context and the sheet must outlive this object.
  TVelmarExport(const TVelmarExportContext& aContext, TUsedSheet& aSheet) : theContext(aContext), theSheet(aSheet) {}

  // Places the members and adds up the technological waste on the way. Waste inside virtual pieces
  // is written to the sheet here too, before Waste adds the layout's own lists.
  void Strips(const TKvVelmarCandidate& aLayout) {
    for (const TVelmarStrip& s : aLayout.Strips) {
      for (std::size_t b = 0; b < s.Blocks.size(); ++b) {
        const TVelmarBlock& lBlock = s.Blocks[b];
        for (const TVelmarStripMember& m : lBlock.Members)
          PlaceMember(m.SourcePiece, m.Rotated, s.X + lBlock.OffsetX + m.OffsetX, s.Y + m.OffsetY, m.MemberLen,
                      m.MemberWid);
        // A block's own losses depend on its kind: a set loses the gaps between its belts, a
        // narrow blank whatever its members leave of its area. A blank of 1000 x 100 with members
        // of 1000 x 60 and 1000 x 30 adds 100000 - 90000 = 10000.
        if (lBlock.Kind == bkSet) CountSetGaps(lBlock);
        if (lBlock.Kind == bkNarrowBlank) {
          std::int64_t lMembers = 0;
          for (const TVelmarStripMember& m : lBlock.Members) lMembers += m.MemberLen * m.MemberWid;
          theTechnological += std::max<std::int64_t>(0, lBlock.BlockLength * lBlock.BlockWidth - lMembers);
        }
        // A gap between two neighbouring blocks is lost over the full strip width. With a block
        // ending at 3000, the next starting at 3010 and a strip 500 wide, 10 * 500 = 5000 is
        // added. Segment layouts skip this, and touching blocks add nothing.
        if (!aLayout.IsSegmentLayout && b + 1 < s.Blocks.size()) {
          const std::int64_t lEnd = lBlock.OffsetX + lBlock.BlockLength;
          if (s.Blocks[b + 1].OffsetX > lEnd) theTechnological += (s.Blocks[b + 1].OffsetX - lEnd) * s.StripWidth;
        }
      }
      if (s.RightSpliceAllowance > 0) {
        // In a segment layout the allowance is as wide as the last block, not the strip; a strip
        // without blocks falls back to the strip width.
        const std::int64_t w = aLayout.IsSegmentLayout && !s.Blocks.empty() ? s.Blocks.back().BlockWidth : s.StripWidth;
        theTechnological += s.RightSpliceAllowance * w;
      }
    }
  }

  // Both plain lists go in as not reusable; only the stair remnants become reusable waste. None of
  // this touches the technological total.
  void Waste(const TKvVelmarCandidate& aLayout) {
    TWaste& lWaste = theSheet.GetWaste();
    for (const auto* lList : {&aLayout.Waste, &aLayout.AbsorbedWaste})
      for (const TVelmarRect& r : *lList)
        lWaste.Add(Fit(r.X), Fit(r.Y), Fit(r.RectLength), Fit(r.RectWidth), TWaste::irNo);
    for (const TVelmarStairWaste& lStair : aLayout.ReusableWaste) AddStairRemnant(lStair.Steps);
  }

  // The lines are taken over exactly as the layout has them, and both flags are switched off
  // before the first is added. CalculateCuts does nothing for this algorithm, so these stored cuts
  // are its only ones.
  void Cuts(const TKvVelmarCandidate& aLayout) {
    TCuts& lCuts = theSheet.GetStoredCuts();
    lCuts.SetCanOptimize(false);
    lCuts.SetCanRegenerate(false);
    for (const TVelmarCut& c : aLayout.Cuts) lCuts.Add(-1)->SetLine(Fit(c.X1), Fit(c.Y1), Fit(c.X2), Fit(c.Y2));
  }

  std::int64_t Technological() const { return theTechnological; }

 private:
  // An entry holding a null format counts as not found, so the search goes on to the next map and
  // the caller never receives null.
  std::shared_ptr<IFormat> FindFormat(std::int64_t aId) const {
    for (const TVelmarFormatsById* lFormats : {theContext.RunFormats, theContext.TryFormats}) {
      if (lFormats == nullptr) continue;
      if (const auto lFound = lFormats->find(aId); lFound != lFormats->end() && lFound->second) return lFound->second;
    }
    throw EInvalidOpException(
        fmt::format("Velmar layout names piece {}, which is not among the pieces of this run", aId));
  }

  // Resolves a piece down to real formats. A virtual piece is never placed itself: its members are
  // placed recursively relative to its corner, then its uncovered cells become waste. aLen and
  // aWid matter only for that last step.
  void PlaceMember(const TKvVelmarPiece* aPiece, bool aRotated, std::int64_t aX, std::int64_t aY, std::int64_t aLen,
                   std::int64_t aWid) {
    if (aPiece == nullptr) return;
    if (!aPiece->IsVirtual()) {
      // A belt with InputDimSwapped already has its length and width exchanged against the format,
      // so lying unrotated in the layout means the format is turned. Equal flags cancel out to 0;
      // differing flags give 900, the quarter turn.
      const std::uint16_t lRotation = aRotated == aPiece->InputDimSwapped ? 0 : 900;
      theSheet.GetUsedFormats().Add(FindFormat(aPiece->Id), Fit(aX), Fit(aY), lRotation, false);
      return;
    }
    for (const TVelmarVirtualPieceMember& m : aPiece->VirtualMembers) {
      const TVelmarMemberPlacement p = TransposeVirtualMember(aPiece, m, aRotated);
      PlaceMember(m.SourcePiece.get(), p.Rotated, aX + p.X, aY + p.Y, p.Len, p.Wid);
    }
    AddVirtualGapWaste(*aPiece, aRotated, aX, aY, aLen, aWid);
  }

  // The cells of a virtual piece that no member covers are waste, and count as technological waste.
  void AddVirtualGapWaste(const TKvVelmarPiece& aPiece, bool aRotated, std::int64_t aX, std::int64_t aY,
                          std::int64_t aLen, std::int64_t aWid) {
    // The member edges and the outer edges cut the piece into a grid, and each uncovered cell
    // becomes its own waste rectangle. A piece of 1000 x 300 with one member of 1000 x 200 at its
    // corner gets rows 0, 200 and 300, and the cell from 200 to 300 adds 100000. A nested virtual
    // member counts as covered here, since its own gaps are handled when it is placed.
    std::vector<TVelmarMemberPlacement> lMembers;
    std::vector<std::int64_t> lXs{0, aLen};
    std::vector<std::int64_t> lYs{0, aWid};
    for (const TVelmarVirtualPieceMember& m : aPiece.VirtualMembers) {
      const TVelmarMemberPlacement p = TransposeVirtualMember(&aPiece, m, aRotated);
      lMembers.push_back(p);
      lXs.insert(lXs.end(), {p.X, p.X + p.Len});
      lYs.insert(lYs.end(), {p.Y, p.Y + p.Wid});
    }
    lXs = SortedUnique(std::move(lXs));
    lYs = SortedUnique(std::move(lYs));
    for (std::size_t j = 0; j + 1 < lYs.size(); ++j)
      for (std::size_t i = 0; i + 1 < lXs.size(); ++i) {
        const std::int64_t x1 = lXs[i], x2 = lXs[i + 1], y1 = lYs[j], y2 = lYs[j + 1];
        // Every member edge is a grid line, so a cell lies either wholly inside a member or wholly
        // outside it; partial cover needs no handling.
        const bool lCovered = std::any_of(lMembers.begin(), lMembers.end(), [&](const TVelmarMemberPlacement& p) {
          return x1 >= p.X && x2 <= p.X + p.Len && y1 >= p.Y && y2 <= p.Y + p.Wid;
        });
        if (lCovered || x1 >= x2 || y1 >= y2) continue;
        theSheet.GetWaste().Add(Fit(aX + x1), Fit(aY + y1), Fit(x2 - x1), Fit(y2 - y1), TWaste::irNo);
        theTechnological += (x2 - x1) * (y2 - y1);
      }
  }

  // Expects the members in ascending OffsetY. Take a block 1000 long and 330 wide, belts 100 wide
  // at 0, 105 and 210, a per-belt extra of 5 and a base extra of 10: the gaps count 5 and 5, the
  // rest of 20 is capped at 10, and 1000 * 20 = 20000 is added.
  void CountSetGaps(const TVelmarBlock& aBlock) {
    if (aBlock.Members.empty()) return;
    // The first member's settings stand for the whole block. Without a source piece both extras
    // are 0, so gaps count nothing, and the rest counts only in a block with narrow pieces.
    const TKvVelmarPiece* lFirst = aBlock.Members.front().SourcePiece;
    const std::int64_t lPerBelt = lFirst ? lFirst->SetPerBeltExtra : 0;
    const std::int64_t lBase = lFirst ? lFirst->SetBaseExtra : 0;
    std::int64_t lPrevEnd = 0;
    for (std::size_t k = 0; k < aBlock.Members.size(); ++k) {
      const TVelmarStripMember& m = aBlock.Members[k];
      const std::int64_t lGap = m.OffsetY - lPrevEnd;
      // Only the part of a gap up to the per-belt extra is technological; space before the first
      // belt is not counted.
      if (lGap > 0 && k > 0) theTechnological += aBlock.BlockLength * std::min(lGap, lPerBelt);
      lPrevEnd = m.OffsetY + m.MemberWid;
    }
    // The rest behind the last belt is capped by the base extra, except in a block with narrow
    // pieces, where all of it counts.
    const std::int64_t lRest = aBlock.BlockWidth - lPrevEnd;
    if (lRest > 0)
      theTechnological += aBlock.BlockLength * (aBlock.ContainsNarrowPieces ? lRest : std::min(lRest, lBase));
  }

  void AddStairRemnant(const std::vector<TVelmarRect>& aSteps) {
    if (aSteps.empty()) return;
    TVelmarRect lBounds;
    std::vector<TVelmarRect> lHoles;
    StairBoundsAndHoles(aSteps, lBounds, lHoles);
    // Stays null when the steps fill their bounding rectangle, so the remnant is then added
    // without a defect list.
    std::shared_ptr<TSheetDefects> lDefects;
    if (!lHoles.empty()) {
      lDefects = std::make_shared<TSheetDefects>();
      for (const TVelmarRect& h : lHoles) {
        auto lHole = std::make_shared<TSheetDefect>();
        // Hole positions are relative to the bounds and never negative, so the cast to unsigned
        // keeps their value.
        lHole->SetPosX(static_cast<std::uint32_t>(Fit(h.X)));
        lHole->SetPosY(static_cast<std::uint32_t>(Fit(h.Y)));
        lHole->SetLength(static_cast<std::uint32_t>(Fit(h.RectLength)));
        lHole->SetWidth(static_cast<std::uint32_t>(Fit(h.RectWidth)));
        lDefects->Add(lHole);
      }
    }
    theSheet.GetWaste().Add(Fit(lBounds.X), Fit(lBounds.Y), Fit(lBounds.RectLength), Fit(lBounds.RectWidth),
                            TWaste::irYes, nullptr, {}, -1, lDefects);
  }

  const TVelmarExportContext& theContext;
  TUsedSheet& theSheet;
  std::int64_t theTechnological = 0;
};

// Appends the leaves in the order they are met; a piece with a group contributes its members but
// never itself. Run uses the same walk for its order check, so the check sees the pieces the belts
// are made of.
void CollectLeafPieces(const TKvAlgorithmPiece* aPiece, std::vector<const TKvAlgorithmPiece*>& aLeaves) {
  if (aPiece == nullptr) return;
  if (const TKvPieceGroup* lGroup = aPiece->GetPieceGroup()) {
    for (std::int32_t i = 0; i < lGroup->Count(); ++i)
      if (const TKvPieceGroupItem* lItem = lGroup->GetItem(i)) CollectLeafPieces(lItem->GetPiece(), aLeaves);
    return;
  }
  aLeaves.push_back(aPiece);
}

// The format's own SET, production-order and splice settings over the belt's current ones.
void ApplyFormatOverrides(const IKvAlgorithmData& aData, TKvVelmarPiece& aBelt) {
  // Each SET and splice setting is read with the belt's current value as the fallback, so a format
  // overrides only what it names. The material's settings must therefore be on the belt already.
  const auto lLength = [&](const char* aPath, std::int64_t aDefault) -> std::int64_t {
    return aData.GetLength(aPath, static_cast<std::int32_t>(aDefault));
  };
  const bool lAllow = aData.GetBoolean("velmar.set.allow", aBelt.AllowSet);
  const std::string lSetCode = aData.GetString("velmar.set.code", aBelt.SetCode);
  const std::int64_t lBase = lLength("velmar.set.setBaseExtra", aBelt.SetBaseExtra);
  const std::int64_t lPerBelt = lLength("velmar.set.setPerBeltExtra", aBelt.SetPerBeltExtra);
  aBelt.ApplySetOptions(lAllow, lSetCode, lBase, lPerBelt);
  // Two spellings of the key are accepted. The first one read serves as the fallback of the
  // second, so velmar.productionOrderId wins when both are given.
  const std::string lOrder = aData.GetString("velmar.production_order_id", "");
  aBelt.ProductionOrderId = aData.GetString("velmar.productionOrderId", lOrder);
  const std::int64_t lSeries = lLength("velmar.splice.seriesAllowance", aBelt.SpliceSeriesAllowance);
  const std::int64_t lAllowance = lLength("velmar.splice.perBeltAllowance", aBelt.SpliceBeltAllowance);
  const std::int64_t lReduction = lLength("velmar.splice.perBeltReduction", aBelt.SpliceBeltReduction);
  const std::string lCode = aData.GetString("velmar.splice.code", aBelt.SpliceCode);
  aBelt.SetSplice(lCode, lSeries, lAllowance, lReduction);
}

std::unique_ptr<TKvVelmarPiece> NewBelt(const TKvAlgorithmPiece& aPiece, const IFormat& aFormat, bool aSwapped,
                                        bool aCanRotate, const TKvAlgorithmPieces& aPieces,
                                        const TVelmarMaterialConfig& aMaterial) {
  std::int64_t lLength = aFormat.GetTotalLength();
  std::int64_t lWidth = aFormat.GetTotalWidth();
  // The belt is measured as the piece lies in its input; InputDimSwapped remembers the exchange so
  // that the export can undo it in the rotation.
  if (aSwapped) std::swap(lLength, lWidth);
  auto lBelt = std::make_unique<TKvVelmarPiece>(aFormat.GetId(), lLength, lWidth, 1, aFormat.GetPriority(),
                                                static_cast<double>(aPiece.GetWeight()), aCanRotate,
                                                aFormat.GetSellingPrice(), aFormat.GetStorageCost());
  lBelt->PlanningPriority = aFormat.GetEffectivePriority();
  lBelt->WeightModifier = lBelt->FormatWeightModifier = aFormat.GetWeightModifier();
  lBelt->OrderGroup = aFormat.GetGroup();
  lBelt->SourceId = aFormat.GetDescription();
  lBelt->InputDimSwapped = aSwapped;
  lBelt->ExclusiveToRoll = aPieces.IsExclusiveToOfferedSheet(aFormat.GetId());
  // Order matters: the material's values go on first, then the format's overrides, which use them
  // as fallbacks.
  lBelt->SetSplice(aMaterial.SpliceCode, aMaterial.SpliceSeriesAllowance, aMaterial.SpliceBeltAllowance,
                   aMaterial.SpliceBeltReduction);
  lBelt->ApplySetOptions(aMaterial.SetAllow, aMaterial.SetCode, aMaterial.SetBaseExtra, aMaterial.SetPerBeltExtra);
  if (const std::shared_ptr<IKvAlgorithmData> lData = aFormat.GetAlgorithmData()) ApplyFormatOverrides(*lData, *lBelt);
  return lBelt;
}

}  // namespace

// The map is cleared even when there are no pieces, so formats of an earlier run cannot answer a
// lookup.
std::unique_ptr<TKvVelmarPieces> BuildVelmarPieces(const TKvAlgorithmPieces* aPieces,
                                                   const TVelmarMaterialConfig& aMaterial, bool aMaterialIs2D,
                                                   TVelmarFormatsById& aRunFormats) {
  auto lBelts = std::make_unique<TKvVelmarPieces>();
  aRunFormats.clear();
  if (aPieces == nullptr) return lBelts;
  std::vector<const TKvAlgorithmPiece*> lLeaves;
  for (std::int32_t i = 0; i < aPieces->GetCount(); ++i) CollectLeafPieces(aPieces->GetItems(i), lLeaves);
  // Points into the list owned by lBelts, so a belt must keep its address while others are added.
  std::unordered_map<std::string, TKvVelmarPiece*> lByKey;
  for (const TKvAlgorithmPiece* p : lLeaves) {
    const std::shared_ptr<IFormat>& lFormat = p->GetFormat();
    if (!lFormat) continue;
    aRunFormats[lFormat->GetId()] = lFormat;
    // Only the exchange of the sides matters, not the direction: pieces of one format turned 900
    // and 2700, with equal weight and freedom to turn, become one belt of quantity 2.
    const bool lSwapped = p->GetRotation() == 900 || p->GetRotation() == 2700;
    const bool lCanRotate = aMaterialIs2D && p->MayTurnQuarter();
    // Holds the weight as given, before the rescaling, so pieces of one format with different
    // weights stay separate belts.
    const std::string lKey = fmt::format("{}|{}{}|{}", lFormat->GetId(), lSwapped ? 1 : 0, p->MayTurnQuarter() ? 1 : 0,
                                         static_cast<double>(p->GetWeight()));
    if (const auto lFound = lByKey.find(lKey); lFound != lByKey.end()) {
      ++lFound->second->Quantity;
      continue;
    }
    lByKey[lKey] = &lBelts->Add(NewBelt(*p, *lFormat, lSwapped, lCanRotate, *aPieces, aMaterial));
  }
  // Must follow the merging: the keys compare the original weights, and the rescaling needs the
  // complete list.
  NormalizePieceWeights(*lBelts);
  return lBelts;
}

// Looks only at the top level and does not open groups, unlike BuildVelmarPieces. Pieces without a
// format are passed over, and a repeated id keeps the last one.
TVelmarFormatsById VelmarTryFormats(const TKvAlgorithmPieces* aPieces) {
  TVelmarFormatsById lFormats;
  if (aPieces == nullptr) return lFormats;
  for (std::int32_t i = 0; i < aPieces->GetCount(); ++i)
    if (const TKvAlgorithmPiece* p = aPieces->GetItems(i); p != nullptr && p->GetFormat())
      lFormats[p->GetFormat()->GetId()] = p->GetFormat();
  return lFormats;
}

// Cuts the bounds into a grid along the step edges and collects the empty runs row by row. Steps
// {100, 20, 300, 50} and {100, 70, 180, 50} give bounds {100, 20, 300, 100}; in the second row x =
// 280 is uncovered up to 400, which gives the hole {180, 50, 120, 50}.
void StairBoundsAndHoles(const std::vector<TVelmarRect>& aSteps, TVelmarRect& aBounds,
                         std::vector<TVelmarRect>& aHoles) {
  aBounds = {};
  aHoles.clear();
  if (aSteps.empty()) return;
  std::int64_t lMinX = aSteps[0].X, lMinY = aSteps[0].Y, lMaxX = aSteps[0].End(), lMaxY = aSteps[0].Bottom();
  std::vector<std::int64_t> lXs, lYs;
  for (const TVelmarRect& s : aSteps) {
    lMinX = std::min(lMinX, s.X);
    lMinY = std::min(lMinY, s.Y);
    lMaxX = std::max(lMaxX, s.End());
    lMaxY = std::max(lMaxY, s.Bottom());
    lXs.insert(lXs.end(), {s.X, s.End()});
    lYs.insert(lYs.end(), {s.Y, s.Bottom()});
  }
  aBounds = {lMinX, lMinY, lMaxX - lMinX, lMaxY - lMinY};
  lXs = SortedUnique(std::move(lXs));
  lYs = SortedUnique(std::move(lYs));
  // Tests a cell by its low corner alone, which is enough because no step edge runs through a
  // cell. The half-open comparison gives a point on a shared edge to the cell that starts there.
  const auto lCovered = [&](std::int64_t x, std::int64_t y) {
    return std::any_of(aSteps.begin(), aSteps.end(),
                       [&](const TVelmarRect& s) { return s.X <= x && x < s.End() && s.Y <= y && y < s.Bottom(); });
  };
  for (std::size_t i = 0; i + 1 < lYs.size(); ++i) {
    const std::int64_t y = lYs[i], lBand = lYs[i + 1] - lYs[i];
    // lXs.size() means that no run is open; it can never be the index of a real start.
    std::size_t lRunStart = lXs.size();
    // Goes on to the last grid line, which starts no cell: it counts as not empty and so closes a
    // run reaching the right border.
    for (std::size_t j = 0; j + 1 <= lXs.size(); ++j) {
      const bool lAtEnd = j + 1 == lXs.size();
      const bool lEmpty = !lAtEnd && !lCovered(lXs[j], y);
      if (lEmpty && lRunStart == lXs.size()) lRunStart = j;
      if (!lEmpty && lRunStart != lXs.size()) {
        if (lXs[j] > lXs[lRunStart] && lBand > 0)
          aHoles.push_back({lXs[lRunStart] - lMinX, y - lMinY, lXs[j] - lXs[lRunStart], lBand});
        lRunStart = lXs.size();
      }
    }
  }
}

// On false the sheet still holds the waste, cuts and money of the layout, and after an exception
// it is half written. Callers that must keep an earlier layout export into a separate sheet, as
// PublishVelmarLayout does.
bool ExportVelmarLayout(const TKvVelmarCandidate& aLayout, const TVelmarExportContext& aContext, TUsedSheet& aSheet) {
  aSheet.Clear();
  aSheet.SetSheet(aContext.Sheet);
  TVelmarExport lExport(aContext, aSheet);
  lExport.Strips(aLayout);
  lExport.Waste(aLayout);
  lExport.Cuts(aLayout);
  aSheet.SetIncome(aLayout.Income);
  aSheet.SetIncomeBoost(aLayout.IncomeBoost);
  // The roll's extraction cost comes on top of the layout's own costs; without a sheet it is 0.
  aSheet.SetCost(aLayout.WasteCost + aLayout.CuttingCost + aLayout.ReuseHandlingCost +
                 (aContext.Sheet ? aContext.Sheet->GetExtractionCost() : 0.0));
  // Read only now, since placing the strips is what fills the total.
  aSheet.SetTechnologicalWasteField(lExport.Technological());
  aSheet.SetEdgingWasteField(aSheet.CalcEdgingWasteField());
  return aSheet.GetUsedFormats().Count() > 0;
}

bool PublishVelmarLayout(const TKvVelmarCandidate& aLayout, const TVelmarExportContext& aContext,
                         TUsedSheet& aPublished, const std::function<void(const std::string&)>& aWarn) {
  // The export works on this scratch sheet, so an exception from it leaves aPublished untouched as
  // well.
  TUsedSheet lFresh(nullptr, -1);
  if (ExportVelmarLayout(aLayout, aContext, lFresh)) {
    aPublished.Assign(lFresh);
    return true;
  }
  const std::string lMessage =
      fmt::format("Velmar: a layout of roll {} places no piece; the layout published before stays.", aLayout.Roll.Id);
  if (aWarn)
    aWarn(lMessage);
  else
    ZrApplication().Log().Warning(lMessage);
  return false;
}

// ---- The adapter ----

TKvVelmarAlgorithm::TKvVelmarAlgorithm(TKvWorkerThread* aThread) : TKvAlgorithm(aThread) {
  // A virtual call in a constructor reaches this class's version and not a later override; the
  // qualified name makes that plain.
  TKvVelmarAlgorithm::SetDefaults();
}

TKvVelmarAlgorithm::~TKvVelmarAlgorithm() = default;

void TKvVelmarAlgorithm::SetDefaults() {
  SetRequireAI(false);
  SetExternalTransformation(false);
  theCancelRequested.store(false, std::memory_order_release);
  theSuspendRequested.store(false, std::memory_order_release);
  theProgressFired = false;
  theLastWorkProgressTick = 0;
  theOptimizationPurpose = vopNormal;
}

// The clock is left alone, so one given by SetClock stays in use after a reset.
void TKvVelmarAlgorithm::Reset() {
  TKvAlgorithm::Reset();
  theSheet.reset();
  theMaterial.reset();
  theDevice.reset();
  theTryConfig = nullptr;
  thePieces = nullptr;
  theRunFormats.clear();
  theCancelRequested.store(false, std::memory_order_release);
  theSuspendRequested.store(false, std::memory_order_release);
  theProgressFired = false;
  theLastWorkProgressTick = 0;
  theOptimizationPurpose = vopNormal;
}

void TKvVelmarAlgorithm::SetSheetOptimizationPurpose(TSheetOptimizationPurpose aPurpose) {
  switch (aPurpose) {
    case sopNormal: theOptimizationPurpose = vopNormal; break;
    case sopRefine: theOptimizationPurpose = vopRefine; break;
    case sopFromEmpty: theOptimizationPurpose = vopFromEmpty; break;
    default: break;
  }
}

// The try and the pieces are kept by address, not copied, and must live until the run is over. A
// pending suspend request is not cleared here.
void TKvVelmarAlgorithm::Configure(const std::shared_ptr<ISheet>& aSheet, const TTryConfig& aTryConfig,
                                   const TKvAlgorithmPieces& aPieces, std::int32_t /*aCutShiftTotalLimit*/) {
  // The worker may cancel before its thread reaches Run: only a new configuration forgets a cancel.
  theCancelRequested.store(false, std::memory_order_release);
  theSheet = aSheet;
  theTryConfig = &aTryConfig;
  thePieces = &aPieces;
  theMaterial = aSheet ? aSheet->GetMaterial() : nullptr;
  theDevice = theMaterial ? theMaterial->GetDevice() : nullptr;
}

void TKvVelmarAlgorithm::WorkProgress(std::int64_t aWork) {
  // A negative report becomes 0, since the cast to unsigned would turn it into a huge count.
  SetCombinationCount(static_cast<std::uint64_t>(std::max<std::int64_t>(aWork, 0)));
  if (GetOnProgress()) {
    const std::uint64_t lNow = theClock();
    // The flag lets the first report through whatever the clock reads. Reports at 1000, 1060 and
    // 1100 fire at 1000 and 1100.
    if (!theProgressFired || lNow - theLastWorkProgressTick >= 100) {
      theProgressFired = true;
      theLastWorkProgressTick = lNow;
      DoProgress();
    }
  }
  if (theSuspendRequested.load(std::memory_order_acquire) && !theCancelRequested.load(std::memory_order_acquire)) {
    // Cleared before the event fires, so a request made while the handler runs is kept for the
    // next report. With a cancel pending, the suspend request simply stays set.
    theSuspendRequested.store(false, std::memory_order_release);
    DoReadyForSuspend();
  }
}

// Shared end of a completed run and of one cancelled early. The step is set first, so the last
// progress event already shows the run as complete.
void TKvVelmarAlgorithm::FinishRun() {
  SetCurrentStep(GetSteps());
  DoProgress();
  DoFinished();
}

void TKvVelmarAlgorithm::Run() {
  SetSteps(1);
  SetCurrentStep(0);
  SetCombinationCount(0);
  theProgressFired = false;
  theLastWorkProgressTick = 0;
  DoProgress();
  // Checked after the first progress event, so a cancel made by its handler also ends the run
  // here, before any input is checked.
  if (theCancelRequested.load(std::memory_order_acquire)) {
    FinishRun();
    return;
  }
  const TKvGlobalConfig* lConfig = KvGlobalConfig();
  const TVelmarDeviceConfig lDevice = BuildVelmarDeviceConfig(theDevice.get());
  const TVelmarMaterialConfig lMaterial = BuildVelmarMaterialConfig(theMaterial.get(), lConfig);
  const TVelmarRollConfig lRoll = BuildVelmarRollConfig(theSheet);
  const TVelmarOptimizerConfig lOptimizerConfig =
      BuildVelmarOptimizerConfig(theTryConfig, lConfig, theOptimizationPurpose);
  std::vector<const TKvAlgorithmPiece*> lLeaves;
  if (thePieces != nullptr)
    for (std::int32_t i = 0; i < thePieces->GetCount(); ++i) CollectLeafPieces(thePieces->GetItems(i), lLeaves);
  // Checks each leaf before equal pieces are merged, because the merge key contains neither the
  // group nor the order.
  for (const TKvAlgorithmPiece* p : lLeaves)
    if (const std::shared_ptr<IFormat>& f = p->GetFormat())
      ValidateNoOrderGroups(f->GetGroup(), f->GetOrder(), fmt::format("piece {}", f->GetId()));
  const bool lIs2D = theMaterial && theMaterial->GetKind() == mk2D;
  const std::unique_ptr<TKvVelmarPieces> lBelts = BuildVelmarPieces(thePieces, lMaterial, lIs2D, theRunFormats);
  // These checks throw, so a refused input never reaches the optimiser. The splice check needs the
  // finished belts, as a format may have replaced the material's splice settings.
  ValidateRollEdging(lRoll, lMaterial, lDevice);
  ValidateReuseWasteBounds(lMaterial.Reusable);
  ValidateCutExcess(theMaterial ? theMaterial->GetCutExcess() : 0);
  ValidateKerf(lMaterial.Kerf);
  ValidateSpliceSettings(lMaterial, *lBelts);
  RunOptimizer(*lBelts, lDevice, lMaterial, lRoll, lOptimizerConfig);
  FinishRun();
}

void TKvVelmarAlgorithm::RunOptimizer(const TKvVelmarPieces& aBelts, const TVelmarDeviceConfig& aDevice,
                                      const TVelmarMaterialConfig& aMaterial, const TVelmarRollConfig& aRoll,
                                      const TVelmarOptimizerConfig& aConfig) {
  // The context points into this local map and the found-better callback refers to the context, so
  // both are declared before the optimiser and outlive it.
  const TVelmarFormatsById lTryFormats = VelmarTryFormats(thePieces);
  const TVelmarExportContext lContext{theSheet, &theRunFormats, &lTryFormats};
  TKvVelmarOptimizer lOptimizer(aBelts, aConfig, aDevice, aMaterial, aRoll);
  lOptimizer.SetClock(theClock);
  // The optimiser gets the address of the flag, so a Cancel from another thread becomes visible to
  // it during the run.
  lOptimizer.SetCancelFlag(&theCancelRequested);
  lOptimizer.SetOnWorkProgress([this](std::int64_t aWork) { WorkProgress(aWork); });
  lOptimizer.SetOnFoundBetter([this, &lContext](const TKvVelmarCandidate& aLayout) {
    // A layout that places no piece is not announced: the event fires only after the used sheet
    // was replaced.
    if (PublishVelmarLayout(aLayout, lContext, GetUsedSheet())) DoFoundBetter();
  });
  // Takes over the final work count even when Run throws. Declared after the optimiser, the guard
  // runs before the optimiser is destroyed and can still query it.
  const auto lTakeWork = MakeScopeGuard([&] {
    SetCombinationCount(static_cast<std::uint64_t>(std::max<std::int64_t>(lOptimizer.CurrentWorkConsumed(), 0)));
  });
  lOptimizer.Run();
}
