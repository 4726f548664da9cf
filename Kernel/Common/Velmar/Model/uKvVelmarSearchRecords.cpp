/*
 * Pieces become pending entries that can be turned, widened into sets and weighed, and setting
 * names become numbers or enum values. The planning part works in two steps: ClassifyPlanningPiece
 * breaks a piece down to its real belts and counts them by priority, then ComparePlanningVectors
 * weighs two such counts. The comparers for pieces, strips and candidates differ in what they feed
 * into the first step, while CompareOptionRegret enters at the second with counts stored in the
 * options. Classification adds to the caller's counts without clearing them, so each comparison
 * starts from fresh ones.
 */
#include "Velmar/Model/uKvVelmarSearchRecords.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "Base/uKvUnitScales.h"
#include "Velmar/Model/uKvVelmarInput.h"
#include "Velmar/Model/uKvVelmarOptimizerSwitches.h"
#include "uZrExceptions.h"

namespace {

struct TNameValue {
  const char* Name;
  int Value;
};

// Scans in table order and returns 0 for an unknown name, which is why the tables number their
// entries from 1.
template <std::size_t N>
int LookUp(const TNameValue (&aTable)[N], const std::string& aName) {
  for (const auto& lEntry : aTable) {
    if (aName == lEntry.Name) return lEntry.Value;
  }
  return 0;
}

// Adds to aTiers and aMandatory without resetting them, so CompareCandidatePlanning can sum
// several strips into one pair. The optional count is dropped. Members without a source are
// skipped here because ClassifyPlanningPiece raises on null.
void ClassifyStripMembers(const TVelmarStrip& aStrip, int aOptionalBelow, TVelmarPlanningTiers& aTiers,
                          std::int64_t& aMandatory) {
  std::int64_t lOptional = 0;
  for (const auto& lBlock : aStrip.Blocks) {
    for (const auto& lMember : lBlock.Members) {
      if (lMember.SourcePiece != nullptr)
        ClassifyPlanningPiece(lMember.SourcePiece, aOptionalBelow, &aTiers, lOptional, aMandatory, 1);
    }
  }
}

}  // namespace

bool RequiredOccurrenceContains(const TRequiredOccurrenceSet* aSet, const TKvVelmarPiece* aSource, int aSeq) {
  if (aSet == nullptr) return false;
  const auto lIt = aSet->find(aSource);
  return lIt != aSet->end() && lIt->second.count(aSeq) > 0;
}

void RequiredOccurrenceAdd(TRequiredOccurrenceSet* aSet, const TKvVelmarPiece* aSource, int aSeq) {
  if (aSet != nullptr) (*aSet)[aSource].insert(aSeq);
}

bool RequiredOccurrenceRemove(TRequiredOccurrenceSet* aSet, const TPendingPiece& aPending) {
  if (aSet == nullptr) return false;
  const auto lIt = aSet->find(aPending.Source);
  if (lIt == aSet->end() || lIt->second.erase(aPending.OccurrenceSeq) == 0) return false;
  // Dropping the emptied entry lets an empty map mean that no occurrence is left.
  if (lIt->second.empty()) aSet->erase(lIt);
  return true;
}

// Keeps the address of aPiece, so the piece must outlive the result. A piece 500 long and 120 wide
// gives EffLength 120 and EffWidth 500 when rotated. CanRotate is not tested here, only in
// OrientPendingPiece.
TPendingPiece MakePendingPiece(const TKvVelmarPiece& aPiece, int aOccurrenceSeq, bool aRotated) {
  TPendingPiece lP;
  lP.Source = &aPiece;
  lP.OccurrenceSeq = aOccurrenceSeq;
  lP.Rotated = aRotated;
  lP.SellingPrice = aPiece.EffectiveSellingPrice();
  lP.Weight = aPiece.EffectiveWeight();
  lP.EffLength = aRotated ? aPiece.PieceWidth : aPiece.PieceLength;
  lP.EffWidth = aRotated ? aPiece.PieceLength : aPiece.PieceWidth;
  return lP;
}

// The turn is relative to the current orientation: turning an already rotated entry brings it
// back. When the production length fails, aResult has already been overwritten, so callers may use
// it only after true.
bool OrientPendingPiece(const TPendingPiece& aPending, bool aRotate, TPendingPiece& aResult) {
  if (aPending.Source == nullptr || (aRotate && !aPending.Source->CanRotate)) return false;
  aResult = aPending;
  if (aRotate) {
    std::swap(aResult.EffLength, aResult.EffWidth);
    aResult.Rotated = !aResult.Rotated;
  }
  std::int64_t lProduced = 0;
  return EffectiveProductionLength(lProduced, aResult.Source->SpliceBeltReduction, aResult.Source->SpliceBeltAllowance,
                                   aResult.EffLength) &&
         lProduced > 0;
}

// K belts have K - 1 joints, each adding SetPerBeltExtra, and the set adds SetBaseExtra once. With
// width 100, extras 5 and 20 and K = 3 this gives 300 + 10 + 20 = 330. A single belt carries no
// extras.
std::int64_t SetBlockWidth(const TPendingPiece& aPending, int aK) {
  if (aK <= 1 || aPending.Source == nullptr) return aPending.EffWidth;
  return aK * aPending.EffWidth + (aK - 1) * aPending.Source->SetPerBeltExtra + aPending.Source->SetBaseExtra;
}

double StripWeight(const TVelmarStrip& aStrip) {
  double lWeight = 0.0;
  for (const auto& lBlock : aStrip.Blocks) {
    for (const auto& lMember : lBlock.Members) {
      if (lMember.SourcePiece != nullptr) lWeight += lMember.SourcePiece->EffectiveWeight();
    }
  }
  return lWeight;
}

double CandidateWeight(const TKvVelmarCandidate& aCandidate) {
  double lWeight = 0.0;
  for (const auto& lStrip : aCandidate.Strips) lWeight += StripWeight(lStrip);
  return lWeight;
}

// The divisor is the square of 100,000 length units per metre: 250,000 by 400,000 units gives
// 10.0. It matches LengthToM only while KvUnitsPerMeter has that same value.
double AreaToSqM(std::int64_t aArea) { return static_cast<double>(aArea) / 10000000000.0; }
double LengthToM(std::int64_t aLength) { return static_cast<double>(aLength) / KvUnitsPerMeter; }

double EnvFloat(const std::function<const char*(const char*)>& aGetEnv, const char* aName, double aDefault) {
  double lValue = 0.0;
  return ParseVelmarDecimal(aGetEnv(aName), lValue) ? lValue : aDefault;
}

// Two positions conflict when they are closer than aGap + aMinDistance, except at exactly aGap
// apart. With a gap of 4 and a minimum of 50, distances 3 and 53 conflict while 4 and 54 do not.
// Equal positions count as one cut, and a position at or beyond aLimit is ignored.
bool CutSpacingConflict(std::int64_t aP1, std::int64_t aP2, std::int64_t aLimit, std::int64_t aGap,
                        std::int64_t aMinDistance) {
  if (aMinDistance <= 0 || aP1 == aP2 || aP1 >= aLimit || aP2 >= aLimit) return false;
  const std::int64_t lDistance = aP1 > aP2 ? aP1 - aP2 : aP2 - aP1;
  return lDistance < aGap + aMinDistance && lDistance != aGap;
}

bool SegmentStairOrderLess(const TVelmarRect& aA, const TVelmarRect& aB) {
  if (aA.X != aB.X) return aA.X < aB.X;
  return aA.Y < aB.Y;
}

// Callers receive the number, not the name, so entries may be reordered here but not renumbered on
// their own.
int ParseSegmentOrder(const std::string& aName) {
  static const TNameValue cNames[] = {{"byArea", 1},   {"bySmallArea", 2},  {"byWidth", 3},  {"byWideWidth", 4},
                                      {"byLength", 5}, {"byLongLength", 6}, {"byPosTop", 7}, {"protectLargest", 8}};
  return LookUp(cNames, aName);
}

int ParsePieceOrder(const std::string& aName) {
  static const TNameValue cNames[] = {{"byWeight", 1}, {"byOrder", 2}, {"bySize", 3}};
  return LookUp(cNames, aName);
}

int ParseLocationRule(const std::string& aName) {
  static const TNameValue cNames[] = {
      {"fillWidth", 1}, {"fillLength", 2}, {"bestFit", 3}, {"minLeftover", 4}, {"constrained", 5}};
  return LookUp(cNames, aName);
}

int ParseCutRule(const std::string& aName) {
  static const TNameValue cNames[] = {{"fullWidthBand", 1}, {"bottomFirst", 2}, {"shorterCut", 3}, {"smallerDiff", 4}};
  return LookUp(cNames, aName);
}

bool ParseRemnantRule(const std::string& aName) { return aName == "stranded"; }

// The default amWeightArea has no name of its own, so a misspelt name cannot be told from a
// deliberate default.
TAnchorMethod ParseAnchorMethod(const std::string& aName) {
  if (aName == "area") return amArea;
  if (aName == "maxEdge") return amMaxEdge;
  if (aName == "width") return amWidth;
  if (aName == "length") return amLength;
  return amWeightArea;
}

TStripRankMethod ParseStripRankMethod(const std::string& aName) {
  if (aName == "placed") return srPlaced;
  if (aName == "score") return srScore;
  return srWeight;
}

int ParseSeriesGrouping(const std::string& aName) {
  static const TNameValue cNames[] = {{"seriesEager", 1}, {"seriesLazy", 2}};
  return LookUp(cNames, aName);
}

// A virtual piece passes the full amount to each member and its own priority is not consulted:
// amount 2 with three plain members adds 6 units.
void ClassifyPlanningPiece(const TKvVelmarPiece* aPiece, int aOptionalBelow, TVelmarPlanningTiers* aTiers,
                           std::int64_t& aOptional, std::int64_t& aMandatory, std::int64_t aAmount) {
  // Tested before the amount, so a null piece raises even for amount 0.
  if (aPiece == nullptr) throw EArgumentNilException("Planning classification received a nil piece");
  if (aAmount <= 0) return;
  if (aPiece->IsVirtual()) {
    for (std::size_t i = 0; i < aPiece->VirtualMembers.size(); ++i) {
      const TKvVelmarPiece* lSource = aPiece->VirtualMembers[i].SourcePiece.get();
      if (lSource == nullptr)
        throw EArgumentException(fmt::format("Virtual piece {} has a nil planning member at index {}", aPiece->Id, i));
      ClassifyPlanningPiece(lSource, aOptionalBelow, aTiers, aOptional, aMandatory, aAmount);
    }
    return;
  }
  // The threshold itself is mandatory: with aOptionalBelow 5, priority 4 is optional and 5 is not.
  // A threshold of 0 or less makes every belt mandatory.
  if (aOptionalBelow > 0 && aPiece->PlanningPriority < aOptionalBelow) {
    aOptional += aAmount;
    return;
  }
  aMandatory += aAmount;
  if (aTiers != nullptr) (*aTiers)[aPiece->PlanningPriority] += aAmount;
}

void PlanningPieceTotals(const TKvVelmarPiece* aPiece, int aOptionalBelow, std::int64_t& aMandatory,
                         std::int64_t& aOptional) {
  aMandatory = 0;
  aOptional = 0;
  ClassifyPlanningPiece(aPiece, aOptionalBelow, nullptr, aOptional, aMandatory, 1);
}

// Keys of both maps are walked from the highest priority down, a missing one counting as 0. {5:2,
// 3:10} loses to {5:2, 4:1}, because priority 4 decides before the larger count at 3 is seen.
int ComparePlanningVectors(const TVelmarPlanningTiers& aTiersA, const TVelmarPlanningTiers& aTiersB,
                           std::int64_t aTotalA, std::int64_t aTotalB) {
  std::set<int, std::greater<>> lKeys;
  for (const auto& lEntry : aTiersA) lKeys.insert(lEntry.first);
  for (const auto& lEntry : aTiersB) lKeys.insert(lEntry.first);
  for (int lKey : lKeys) {
    const auto lA = aTiersA.find(lKey);
    const auto lB = aTiersB.find(lKey);
    const std::int64_t lValueA = lA == aTiersA.end() ? 0 : lA->second;
    const std::int64_t lValueB = lB == aTiersB.end() ? 0 : lB->second;
    if (lValueA != lValueB) return lValueA > lValueB ? 1 : -1;
  }
  // Equal tiers filled by ClassifyPlanningPiece imply equal totals, so this matters for totals
  // supplied separately, such as RegretTotal.
  if (aTotalA != aTotalB) return aTotalA > aTotalB ? 1 : -1;
  return 0;
}

int ComparePiecePlanning(const TKvVelmarPiece* aPieceA, const TKvVelmarPiece* aPieceB, int aOptionalBelow,
                         std::int64_t aAmountA, std::int64_t aAmountB) {
  // With the threshold off, planning has no say and the pieces are not examined, so null raises
  // only when it is on.
  if (aOptionalBelow <= 0) return 0;
  TVelmarPlanningTiers lTiersA;
  TVelmarPlanningTiers lTiersB;
  std::int64_t lOptional = 0;
  std::int64_t lMandatoryA = 0;
  std::int64_t lMandatoryB = 0;
  ClassifyPlanningPiece(aPieceA, aOptionalBelow, &lTiersA, lOptional, lMandatoryA, aAmountA);
  ClassifyPlanningPiece(aPieceB, aOptionalBelow, &lTiersB, lOptional, lMandatoryB, aAmountB);
  return ComparePlanningVectors(lTiersA, lTiersB, lMandatoryA, lMandatoryB);
}

int CompareStripPlanning(const TVelmarStrip& aStripA, const TVelmarStrip& aStripB, int aOptionalBelow,
                         bool aRollCountFirst) {
  if (aOptionalBelow <= 0) return 0;
  TVelmarPlanningTiers lTiersA;
  TVelmarPlanningTiers lTiersB;
  std::int64_t lMandatoryA = 0;
  std::int64_t lMandatoryB = 0;
  ClassifyStripMembers(aStripA, aOptionalBelow, lTiersA, lMandatoryA);
  ClassifyStripMembers(aStripB, aOptionalBelow, lTiersB, lMandatoryB);
  if (aRollCountFirst) return ComparePlanningVectors(lTiersA, lTiersB, lMandatoryA, lMandatoryB);
  // In this mode one mandatory belt ties with nine, and priorities play no part.
  const bool lHasA = lMandatoryA > 0;
  const bool lHasB = lMandatoryB > 0;
  if (lHasA == lHasB) return 0;
  return lHasA ? 1 : -1;
}

// Belts are summed over all strips first, so their division into strips does not affect the
// result.
int CompareCandidatePlanning(const TKvVelmarCandidate& aCandA, const TKvVelmarCandidate& aCandB, int aOptionalBelow) {
  if (aOptionalBelow <= 0) return 0;
  TVelmarPlanningTiers lTiersA;
  TVelmarPlanningTiers lTiersB;
  std::int64_t lMandatoryA = 0;
  std::int64_t lMandatoryB = 0;
  for (const auto& lStrip : aCandA.Strips) ClassifyStripMembers(lStrip, aOptionalBelow, lTiersA, lMandatoryA);
  for (const auto& lStrip : aCandB.Strips) ClassifyStripMembers(lStrip, aOptionalBelow, lTiersB, lMandatoryB);
  return ComparePlanningVectors(lTiersA, lTiersB, lMandatoryA, lMandatoryB);
}

// Returns 1 when A has the larger regret. An option without tiers is read as aEmptyTiers, which
// the caller must pass empty; binding references avoids copying the maps. RegretKnown is not
// consulted.
int CompareOptionRegret(const TStripOption& aOptionA, const TStripOption& aOptionB,
                        const TVelmarPlanningTiers& aEmptyTiers) {
  const TVelmarPlanningTiers& lTiersA = aOptionA.RegretTiers ? *aOptionA.RegretTiers : aEmptyTiers;
  const TVelmarPlanningTiers& lTiersB = aOptionB.RegretTiers ? *aOptionB.RegretTiers : aEmptyTiers;
  return ComparePlanningVectors(lTiersA, lTiersB, aOptionA.RegretTotal, aOptionB.RegretTotal);
}
