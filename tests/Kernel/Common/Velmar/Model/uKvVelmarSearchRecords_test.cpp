/*
 * The planning tests build small belts and strips and check the ordering by priority at each
 * level: tier vectors, single pieces, strips and whole candidates. A threshold divides belts into
 * mandatory and optional, and a threshold of 0 switches the comparisons off. The remaining tests
 * cover pending occurrences with their required set, the parsing of tuning names, and the spacing
 * between cuts. Comparison results are signed, with a positive value when the first argument is
 * ahead.
 */
#include "Velmar/Model/uKvVelmarSearchRecords.h"

#include <memory>

#include <gtest/gtest.h>

#include "uZrExceptions.h"

namespace {

std::unique_ptr<TKvVelmarPiece> Belt(std::int64_t aId, int aPlanningPriority, bool aCanRotate = false) {
  auto lPiece = std::make_unique<TKvVelmarPiece>(aId, 500, 100, 1, 0, 1.0, aCanRotate, 1.0, 0.0);
  lPiece->PlanningPriority = aPlanningPriority;
  return lPiece;
}

// Puts all belts into one block at the same position, which is enough because the planning
// comparisons look at priorities and counts. The strip holds the caller's pointers, so the belts
// must outlive it.
TVelmarStrip StripOf(const std::vector<const TKvVelmarPiece*>& aPieces) {
  TVelmarStrip lStrip;
  lStrip.Blocks.emplace_back();
  for (const auto* lPiece : aPieces) lStrip.Blocks.back().Members.push_back({lPiece, 0, 0, 500, 100, false});
  return lStrip;
}

}  // namespace

TEST(VelmarSearchRecords, PlanningVectorsCompareFromTheHighestPriorityDown) {
  struct TCase {
    TVelmarPlanningTiers A, B;
    std::int64_t TotalA, TotalB;
    int Expected;
  };
  const TCase lCases[] = {
      {{{5, 1}}, {{5, 1}, {3, 4}}, 1, 5, -1},  // equal at 5, 0 against 4 at 3
      {{{2, 3}}, {{2, 3}}, 7, 6, 1},           // equal tiers: the larger total
      {{{9, 1}}, {{3, 50}}, 1, 50, 1},         // one belt of the highest priority outweighs many lower
      {{{4, 0}}, {}, 0, 0, 0},                 // a zero entry counts as missing
      {{}, {}, 3, 3, 0},
  };
  for (const auto& lCase : lCases) {
    EXPECT_EQ(ComparePlanningVectors(lCase.A, lCase.B, lCase.TotalA, lCase.TotalB), lCase.Expected);
    // Swapping the arguments must flip the sign exactly; an ordering that broke this could not be
    // used for sorting.
    EXPECT_EQ(ComparePlanningVectors(lCase.B, lCase.A, lCase.TotalB, lCase.TotalA), -lCase.Expected);
  }
}

TEST(VelmarSearchRecords, ClassificationWalksVirtualMembers) {
  auto lVirtual = Belt(10, 0);
  lVirtual->VirtualMembers.emplace_back(Belt(11, 5), 0, 0, 250, 100, false);
  lVirtual->VirtualMembers.emplace_back(Belt(12, 1), 250, 0, 250, 100, false);
  TVelmarPlanningTiers lTiers;
  std::int64_t lOptional = 0;
  std::int64_t lMandatory = 0;
  // With threshold 3 and amount 2, the member of priority 5 adds 2 to mandatory and the member of
  // priority 1 adds 2 to optional. The container's own priority 0 adds nothing, and the tiers
  // record only the mandatory belts.
  ClassifyPlanningPiece(lVirtual.get(), 3, &lTiers, lOptional, lMandatory, 2);
  EXPECT_EQ(lMandatory, 2);
  EXPECT_EQ(lOptional, 2);
  EXPECT_EQ(lTiers, (TVelmarPlanningTiers{{5, 2}}));
  ClassifyPlanningPiece(lVirtual.get(), 3, &lTiers, lOptional, lMandatory, 0);  // no amount: nothing
  EXPECT_EQ(lMandatory, 2);

  EXPECT_THROW(ClassifyPlanningPiece(nullptr, 3, nullptr, lOptional, lMandatory, 1), EArgumentNilException);
  lVirtual->VirtualMembers.emplace_back(nullptr, 0, 0, 1, 1, false);
  // The message is checked as well as the type, since it must name the piece and the member index.
  // Passing no tiers is not what raises the error.
  try {
    ClassifyPlanningPiece(lVirtual.get(), 3, nullptr, lOptional, lMandatory, 1);
    ADD_FAILURE() << "accepted";
  } catch (const EArgumentException& lError) {
    EXPECT_EQ(std::string(lError.what()), "Virtual piece 10 has a nil planning member at index 2");
  }

  // Piece and strip comparisons are off without a threshold.
  auto lHigh = Belt(1, 8);
  auto lLow = Belt(2, 1);
  EXPECT_EQ(ComparePiecePlanning(lHigh.get(), lLow.get(), 0), 0);
  EXPECT_EQ(ComparePiecePlanning(lHigh.get(), lLow.get(), 2), 1);
  EXPECT_EQ(ComparePiecePlanning(lLow.get(), lHigh.get(), 2, 1, 1), -1);
  // Without the roll-count switch strips only compare whether they hold a mandatory belt.
  const TVelmarStrip lOneHigh = StripOf({lHigh.get()});
  const TVelmarStrip lTwoHigh = StripOf({lHigh.get(), lHigh.get()});
  const TVelmarStrip lOnlyLow = StripOf({lLow.get()});
  // Both strips hold a mandatory belt, so they tie; only the roll-count switch makes 2 beat 1.
  EXPECT_EQ(CompareStripPlanning(lTwoHigh, lOneHigh, 2, false), 0);
  EXPECT_EQ(CompareStripPlanning(lTwoHigh, lOneHigh, 2, true), 1);
  EXPECT_EQ(CompareStripPlanning(lOnlyLow, lOneHigh, 2, false), -1);
  // The zero threshold overrides the roll-count switch.
  EXPECT_EQ(CompareStripPlanning(lOnlyLow, lOneHigh, 0, true), 0);
  TKvVelmarCandidate lA;
  TKvVelmarCandidate lB;
  // Mandatory belts are summed over all strips: 1 against 2. Having more strips, or the same
  // number of belts in total, does not help the first candidate.
  lA.Strips = {lOneHigh, lOnlyLow};
  lB.Strips = {lTwoHigh};
  EXPECT_EQ(CompareCandidatePlanning(lA, lB, 2), -1);
}

TEST(VelmarSearchRecords, PendingOccurrencesAndBlocks) {
  auto lBelt = Belt(1, 0, true);
  lBelt->PieceLength = 400;
  lBelt->PieceWidth = 100;
  lBelt->SetPerBeltExtra = 5;
  lBelt->SetBaseExtra = 20;
  lBelt->SpliceBeltReduction = 150;
  const TPendingPiece lPending = MakePendingPiece(*lBelt, 3, false);
  EXPECT_EQ(lPending.EffLength, 400);
  EXPECT_EQ(lPending.EffWidth, 100);
  EXPECT_EQ(lPending.OccurrenceSeq, 3);
  // Three belts take 3 * 100, plus 5 for each of the 2 places between them, plus the base 20,
  // which makes 330. A single belt is no set and gets neither extra.
  EXPECT_EQ(SetBlockWidth(lPending, 3), 330);
  EXPECT_EQ(SetBlockWidth(lPending, 1), 100);
  TPendingPiece lTurned;
  // Turned, 100 runs along the roll, which the reduction of 150 leaves nothing of.
  EXPECT_FALSE(OrientPendingPiece(lPending, true, lTurned));
  // The oriented piece is written even when the call returns false, so callers must go by the
  // return value and not by whether the output was filled.
  EXPECT_EQ(lTurned.EffLength, 100);
  EXPECT_TRUE(lTurned.Rotated);
  EXPECT_TRUE(OrientPendingPiece(lPending, false, lTurned));
  // The pending piece is not rebuilt here, yet the next calls see the change: reduction and
  // rotation permission are read from the belt itself, which must therefore stay alive.
  lBelt->SpliceBeltReduction = 0;
  EXPECT_TRUE(OrientPendingPiece(lPending, true, lTurned));
  lBelt->CanRotate = false;
  EXPECT_FALSE(OrientPendingPiece(lPending, true, lTurned));

  TRequiredOccurrenceSet lSet;
  RequiredOccurrenceAdd(&lSet, lBelt.get(), 3);
  // Adding the same belt and occurrence again leaves one entry, so the single removal below
  // empties the set and a second one reports false.
  RequiredOccurrenceAdd(&lSet, lBelt.get(), 3);
  EXPECT_TRUE(RequiredOccurrenceContains(&lSet, lBelt.get(), 3));
  EXPECT_TRUE(RequiredOccurrenceRemove(&lSet, lPending));
  EXPECT_FALSE(RequiredOccurrenceRemove(&lSet, lPending));
  EXPECT_TRUE(lSet.empty());
  // A null set is accepted: adding does nothing and the lookup answers false.
  RequiredOccurrenceAdd(nullptr, lBelt.get(), 1);
  EXPECT_FALSE(RequiredOccurrenceContains(nullptr, lBelt.get(), 1));
}

TEST(VelmarSearchRecords, TuningNamesAndSpacing) {
  EXPECT_EQ(ParseAnchorMethod("area"), amArea);
  // Names are case-sensitive, and an unknown one falls back to the default without an error.
  EXPECT_EQ(ParseAnchorMethod("Area"), amWeightArea);
  EXPECT_EQ(ParseAnchorMethod("nonsense"), amWeightArea);
  EXPECT_EQ(ParseStripRankMethod("score"), srScore);
  EXPECT_EQ(ParseStripRankMethod(""), srWeight);
  // These parsers return bare numbers, so the expected values fix which number belongs to which
  // name.
  EXPECT_EQ(ParseSegmentOrder("protectLargest"), 8);
  EXPECT_EQ(ParseSegmentOrder("byarea"), 0);
  EXPECT_EQ(ParseCutRule("smallerDiff"), 4);
  EXPECT_EQ(ParseLocationRule("constrained"), 5);
  EXPECT_EQ(ParsePieceOrder("bySize"), 3);
  EXPECT_EQ(ParseSeriesGrouping("seriesLazy"), 2);
  EXPECT_TRUE(ParseRemnantRule("stranded"));

  struct TCase {
    std::int64_t P1, P2, Limit, Gap, MinDistance;
    bool Expected;
  };
  // With a minimum of 50, cuts 30 apart conflict, while cuts exactly 50 apart or at the same
  // position do not. A distance equal to the gap of 20 is allowed, but 25 is not. A second cut
  // lying on the limit is exempt, and a minimum of 0 disables the check.
  const TCase lCases[] = {
      {100, 130, 1000, 0, 50, true},   {100, 150, 1000, 0, 50, false}, {100, 100, 1000, 0, 50, false},
      {100, 120, 1000, 20, 50, false}, {100, 125, 1000, 20, 50, true}, {100, 130, 130, 0, 50, false},
      {100, 130, 1000, 0, 0, false},
  };
  for (const auto& lCase : lCases)
    EXPECT_EQ(CutSpacingConflict(lCase.P1, lCase.P2, lCase.Limit, lCase.Gap, lCase.MinDistance), lCase.Expected)
        << lCase.P1 << " " << lCase.P2 << " gap " << lCase.Gap;
  EXPECT_EQ(EnvFloat([](const char*) { return "2.5"; }, "X", 1.0), 2.5);
  // Text that is only partly a number gives the default 1.0, not the leading 2.
  EXPECT_EQ(EnvFloat([](const char*) { return "2,5"; }, "X", 1.0), 1.0);
  EXPECT_EQ(EnvFloat([](const char*) { return nullptr; }, "X", 1.0), 1.0);
}
