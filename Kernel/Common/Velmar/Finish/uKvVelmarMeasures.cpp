/*
 * Computes the figures by which layouts are weighed, reading the candidate and never changing it.
 * Areas are summed from the strips and remnants, planning units from the source pieces of the
 * placed members, and the projected remnants by joining stacked rectangles into groups. The weight
 * bonus depends on a scope flag in the settings, so ComputeSoleHostCreditScope has to run and its
 * result be stored before bonuses are worked out. The last part compares two layouts strip by
 * strip and block by block to tell whether one still contains the other.
 */
#include "Velmar/Finish/uKvVelmarMeasures.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include <fmt/format.h>

#include "Velmar/Model/uKvVelmarErrors.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"

std::int64_t ReusableArea(const TKvVelmarCandidate& aCandidate) {
  std::int64_t lSum = 0;
  for (const TVelmarStairWaste& lStair : aCandidate.ReusableWaste) lSum += lStair.TotalArea();
  return lSum;
}

std::int64_t SuggestedExtraArea(const TKvVelmarCandidate& aCandidate) {
  std::int64_t lSum = 0;
  for (const TVelmarStairWaste& lStair : aCandidate.SuggestedReusable) lSum += lStair.TotalArea();
  // Both sums cover whole lists, so a layout whose suggestions hold 500 against 300 in its
  // remnants gives 200, and one without suggestions gives 0.
  return std::max<std::int64_t>(lSum - ReusableArea(aCandidate), 0);
}

std::int64_t PlacedArea(const TKvVelmarCandidate* aCandidate) {
  if (aCandidate == nullptr) return 0;
  std::int64_t lSum = 0;
  for (const TVelmarStrip& lStrip : aCandidate->Strips) lSum += lStrip.MembersArea();
  return lSum;
}

std::int64_t UnreusedAreaConservation(const TKvVelmarCandidate& aCandidate) {
  // With optimal edging cuts the edging behind the last strip is not cut off on its own and stays in the remnants
  // made there; the balance is over the usable rectangle, so only the part of a remnant inside it counts.
  const TVelmarInnerBounds lB = RollInnerBounds(aCandidate.Roll);
  // The sizes are held at 0 or more, so bounds that cross give an empty rectangle and no remnant
  // area counts.
  const TVelmarRect lInner{lB.MinX, lB.MinY, std::max<std::int64_t>(lB.MaxX - lB.MinX, 0),
                           std::max<std::int64_t>(lB.MaxY - lB.MinY, 0)};
  std::int64_t lReusable = 0;
  for (const TVelmarStairWaste& lStair : aCandidate.ReusableWaste) {
    for (const TVelmarRect& lStep : lStair.Steps) lReusable += RectOverlapArea(lStep, lInner);
  }
  // A usable area of 1000000 with 700000 placed and 200000 of remnants inside it leaves 100000.
  // Zero is a valid balance; only a negative one raises.
  const std::int64_t lValue = CalcRollUsableArea(aCandidate.Roll) - PlacedArea(&aCandidate) - lReusable;
  if (lValue < 0) {
    throw EVelmarAreaConservation(
        fmt::format("Negative finalized unreused-area conservation for roll {}: {}", aCandidate.Roll.Id, lValue));
  }
  return lValue;
}

bool IsOptionalPiece(const TKvVelmarPiece& aPiece, int aOptionalBelow) {
  // With a threshold of 3, priority 2 is optional and priority 3 mandatory.
  return aOptionalBelow > 0 && aPiece.PlanningPriority < aOptionalBelow;
}

void AddPlanningUnits(const TKvVelmarPiece& aPiece, int aOptionalBelow, std::int64_t& aMandatory,
                      std::int64_t& aOptional, std::map<int, std::int64_t>* aTiers) {
  // ClassifyPlanningPiece takes the optional counter before the mandatory one, the reverse of the
  // order here; swapping them would still compile.
  ClassifyPlanningPiece(&aPiece, aOptionalBelow, aTiers, aOptional, aMandatory, 1);
}

namespace {

void CountPlacedUnits(const TKvVelmarCandidate& aCandidate, int aOptionalBelow, std::int64_t& aMandatory,
                      std::int64_t& aOptional, std::map<int, std::int64_t>* aTiers) {
  for (const TVelmarStrip& lStrip : aCandidate.Strips) {
    for (const TVelmarBlock& lBlock : lStrip.Blocks) {
      for (const TVelmarStripMember& lMember : lBlock.Members) {
        // Members without a source piece count as no unit.
        if (lMember.SourcePiece != nullptr) {
          AddPlanningUnits(*lMember.SourcePiece, aOptionalBelow, aMandatory, aOptional, aTiers);
        }
      }
    }
  }
}

}  // namespace

std::int64_t PlacedMandatoryUnits(const TKvVelmarCandidate& aCandidate, int aOptionalBelow) {
  std::int64_t lMandatory = 0;
  std::int64_t lOptional = 0;
  CountPlacedUnits(aCandidate, aOptionalBelow, lMandatory, lOptional, nullptr);
  return lMandatory;
}

std::int64_t PlacedOptionalUnits(const TKvVelmarCandidate& aCandidate, int aOptionalBelow) {
  std::int64_t lMandatory = 0;
  std::int64_t lOptional = 0;
  CountPlacedUnits(aCandidate, aOptionalBelow, lMandatory, lOptional, nullptr);
  return lOptional;
}

std::map<int, std::int64_t> PlacedMandatoryTiers(const TKvVelmarCandidate& aCandidate, int aOptionalBelow,
                                                 std::int64_t& aTotal) {
  std::map<int, std::int64_t> lTiers;
  std::int64_t lOptional = 0;
  // CountPlacedUnits only adds to its counters, so the caller's total has to start from 0.
  aTotal = 0;
  CountPlacedUnits(aCandidate, aOptionalBelow, aTotal, lOptional, &lTiers);
  return lTiers;
}

namespace {

// The vertical extent, right edge and area of one remnant or waste rectangle, which is all that
// the grouping by right edge needs.
struct TProjectedItem {
  std::int64_t Top = 0;
  std::int64_t Bottom = 0;
  std::int64_t Right = 0;
  std::int64_t Area = 0;
};

// Union-find lookup in two passes: the first finds the root, the second points the entries on the
// way straight at it, so later lookups are short. Roots themselves stay unchanged.
int FindRoot(std::vector<int>& aParent, int aI) {
  int lRoot = aI;
  while (aParent[static_cast<std::size_t>(lRoot)] != lRoot) lRoot = aParent[static_cast<std::size_t>(lRoot)];
  while (aParent[static_cast<std::size_t>(aI)] != lRoot) {
    const int lNext = aParent[static_cast<std::size_t>(aI)];
    aParent[static_cast<std::size_t>(aI)] = lRoot;
    aI = lNext;
  }
  return lRoot;
}

std::vector<TProjectedItem> ProjectedItems(const TKvVelmarCandidate& aCandidate) {
  std::vector<TProjectedItem> lItems;
  for (const TVelmarStairWaste& lStair : aCandidate.ReusableWaste) {
    // The first step seeds the extent below, so a stair without steps must be left out.
    if (lStair.Steps.empty()) continue;
    // The area is the sum of the steps and not that of the enclosing box, which would be too large
    // for a stepped shape.
    TProjectedItem lItem{lStair.Steps[0].Y, lStair.Steps[0].Bottom(), lStair.Steps[0].End(), lStair.TotalArea()};
    for (const TVelmarRect& lStep : lStair.Steps) {
      lItem.Top = std::min(lItem.Top, lStep.Y);
      lItem.Bottom = std::max(lItem.Bottom, lStep.Bottom());
      lItem.Right = std::max(lItem.Right, lStep.End());
    }
    lItems.push_back(lItem);
  }
  for (const TVelmarRect& lW : aCandidate.Waste) {
    if (!IsUsableReusableRect(aCandidate.Material.Reusable, lW.RectLength, lW.RectWidth)) continue;
    if (aCandidate.RectOverlapsStockHole(lW) || aCandidate.RectOverlapsStrip(lW)) continue;
    lItems.push_back({lW.Y, lW.Bottom(), lW.End(), VelmarRectArea(lW)});
  }
  return lItems;
}

}  // namespace

void ProjectedReusableCountAndArea(const TKvVelmarCandidate& aCandidate, int& aCount, std::int64_t& aArea) {
  const std::vector<TProjectedItem> lItems = ProjectedItems(aCandidate);
  const int lN = static_cast<int>(lItems.size());
  std::vector<int> lParent(lItems.size());
  std::iota(lParent.begin(), lParent.end(), 0);
  aArea = 0;
  for (int lI = 0; lI < lN; ++lI) {
    const TProjectedItem& lA = lItems[static_cast<std::size_t>(lI)];
    aArea += lA.Area;
    for (int lJ = lI + 1; lJ < lN; ++lJ) {
      const TProjectedItem& lB = lItems[static_cast<std::size_t>(lJ)];
      // Items 0 to 300 and 300 to 500 with the same right edge join; a gap of one unit keeps them
      // apart. Joining is transitive, so a third item from 500 down falls into the same group
      // although it does not touch the first.
      if (lA.Right == lB.Right && (lA.Bottom == lB.Top || lB.Bottom == lA.Top)) {
        lParent[static_cast<std::size_t>(FindRoot(lParent, lI))] = FindRoot(lParent, lJ);
      }
    }
  }
  aCount = 0;
  for (int lI = 0; lI < lN; ++lI) {
    // Each group has exactly one entry that is its own root, so counting roots counts the
    // remnants.
    if (FindRoot(lParent, lI) == lI) ++aCount;
  }
}

double WeightDeferralBonus(const TKvVelmarPiece* aPiece, const TVelmarJudgeSettings& aSettings) {
  if (aPiece == nullptr || !aSettings.WeightDeferral || aSettings.OptionalPriorityBelow <= 0 ||
      IsOptionalPiece(*aPiece, aSettings.OptionalPriorityBelow)) {
    return 0.0;
  }
  double lModifier = aPiece->WeightModifier;
  // Under the sole-host scope an exclusive belt earns at least its full selling price as bonus: at
  // price 100 a modifier of 1.5 gives 50 normally and 100 here. A modifier above 2 is kept.
  if (aSettings.SoleHostScope && aPiece->ExclusiveToRoll && lModifier < 2.0) lModifier = 2.0;
  return lModifier > 1.0 ? aPiece->EffectiveSellingPrice() * (lModifier - 1.0) : 0.0;
}

double StripSearchBonus(const TVelmarStrip& aStrip, const TVelmarJudgeSettings& aSettings) {
  double lSum = 0.0;
  for (const TVelmarBlock& lBlock : aStrip.Blocks) {
    for (const TVelmarStripMember& lMember : lBlock.Members)
      lSum += WeightDeferralBonus(lMember.SourcePiece, aSettings);
  }
  return lSum;
}

double SearchScore(const TKvVelmarCandidate& aCandidate) { return aCandidate.Score() + aCandidate.SearchBonus; }

namespace {

// Collects two facts over the pieces visited and lets the walk stop once both hold. It keeps
// references to the settings and the fit test, so it must not outlive them.
struct TSoleHostWalk {
  const TVelmarJudgeSettings& Settings;
  const std::function<bool(const TKvVelmarPiece&)>& FitsRoll;
  bool Exclusive = false;
  bool Competing = false;

  bool Done() const { return Exclusive && Competing; }
  void Visit(const TKvVelmarPiece& aPiece) {
    // A virtual piece is judged through its members alone, nested ones included; its own priority
    // and exclusive flag are not read.
    if (aPiece.IsVirtual()) {
      for (const TVelmarVirtualPieceMember& lMember : aPiece.VirtualMembers) {
        if (Done()) return;
        if (lMember.SourcePiece != nullptr) Visit(*lMember.SourcePiece);
      }
      return;
    }
    if (IsOptionalPiece(aPiece, Settings.OptionalPriorityBelow)) return;
    // One belt can set only one of the flags, so the scope needs two different plain belts. The
    // fit test is skipped once a competitor is known.
    if (aPiece.ExclusiveToRoll) {
      Exclusive = true;
    } else if (!Competing && FitsRoll(aPiece)) {
      Competing = true;
    }
  }
};

}  // namespace

bool ComputeSoleHostCreditScope(const TKvVelmarPieces& aPieces, const TVelmarJudgeSettings& aSettings,
                                const std::function<bool(const TKvVelmarPiece&)>& aFitsRoll) {
  if (!aSettings.SoleHostCredit || !aSettings.WeightDeferral || aSettings.OptionalPriorityBelow < 1) return false;
  TSoleHostWalk lWalk{aSettings, aFitsRoll};
  for (int lI = 0; lI < aPieces.Count() && !lWalk.Done(); ++lI) {
    // Pieces with no quantity left neither claim the roll nor compete for it.
    if (aPieces[lI].Quantity > 0) lWalk.Visit(aPieces[lI]);
  }
  return lWalk.Done();
}

namespace {

// Source pieces are compared by address, so equal belts held in separate objects do not match.
bool MembersEqual(const TVelmarStripMember& aA, const TVelmarStripMember& aB) {
  return aA.SourcePiece == aB.SourcePiece && aA.OffsetX == aB.OffsetX && aA.OffsetY == aB.OffsetY &&
         aA.MemberLen == aB.MemberLen && aA.MemberWid == aB.MemberWid && aA.Rotated == aB.Rotated;
}

// Only the block's own offset is shifted; the members' offsets must agree as they stand.
bool BlockMatches(const TVelmarBlock& aBlock, const TVelmarBlock& aBase, std::int64_t aShift) {
  return aBlock.OffsetX == aBase.OffsetX + aShift && aBlock.BlockLength == aBase.BlockLength &&
         aBlock.BlockWidth == aBase.BlockWidth && aBlock.Kind == aBase.Kind &&
         aBlock.ContainsNarrowPieces == aBase.ContainsNarrowPieces && aBlock.Members.size() == aBase.Members.size() &&
         std::equal(aBlock.Members.begin(), aBlock.Members.end(), aBase.Members.begin(), MembersEqual);
}

}  // namespace

bool BlocksPreservedIn(const TVelmarStrip& aStrip, const TVelmarStrip& aBaseStrip) {
  if (aBaseStrip.Blocks.empty()) return true;
  // The shift keeps the position on the roll: for a base strip at X 1000 and a covering strip at
  // 400 it is 600, so a base block at offset 0 is expected at offset 600.
  const std::int64_t lShift = aBaseStrip.X - aStrip.X;
  const std::int64_t lFirst = aBaseStrip.Blocks[0].OffsetX + lShift;
  const auto lStart = std::find_if(aStrip.Blocks.begin(), aStrip.Blocks.end(),
                                   [&](const TVelmarBlock& aBlock) { return aBlock.OffsetX == lFirst; });
  if (lStart == aStrip.Blocks.end()) return false;
  const auto lLeft = static_cast<std::size_t>(aStrip.Blocks.end() - lStart);
  // Checked before the loop, which would otherwise run past the end of aStrip.Blocks. Extra blocks
  // may stand before or after the base blocks, but not between them.
  if (lLeft < aBaseStrip.Blocks.size()) return false;
  for (std::size_t lI = 0; lI < aBaseStrip.Blocks.size(); ++lI) {
    if (!BlockMatches(*(lStart + static_cast<std::ptrdiff_t>(lI)), aBaseStrip.Blocks[lI], lShift)) return false;
  }
  return true;
}

bool StripsPreservedIn(const TKvVelmarCandidate& aBase, const TKvVelmarCandidate& aCandidate) {
  for (const TVelmarStrip& lBase : aBase.Strips) {
    // One longer strip may cover several base strips of the same row. A base without strips counts
    // as preserved.
    const bool lFound = std::any_of(aCandidate.Strips.begin(), aCandidate.Strips.end(), [&](const TVelmarStrip& aS) {
      return aS.Y == lBase.Y && aS.StripWidth == lBase.StripWidth &&
             aS.RightSpliceAllowance == lBase.RightSpliceAllowance && aS.X <= lBase.X &&
             aS.X + aS.StripLength >= lBase.X + lBase.StripLength && aS.Blocks.size() >= lBase.Blocks.size() &&
             BlocksPreservedIn(aS, lBase);
    });
    if (!lFound) return false;
  }
  return true;
}
