/*
 * Checks how a required anchor belt and preserved belts are counted, tested for and moved forward,
 * on hand-built strips without running a search. The requirements live in the optimizer: each test
 * sets them there and then passes a candidate, a strip list or a pending list to free functions
 * that read them back. Flags in the run state can switch a check on or replace its count, so the
 * tests change one flag at a time and ask again.
 */
#include "Velmar/Search/uKvVelmarRequired.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TKvVelmarPiece> Belt(std::int64_t aId, int aQuantity) {
  auto lPiece = std::make_unique<TKvVelmarPiece>(aId, 500, 100, aQuantity, 0, 1.0, false, 1.0, 0.0);
  // Priority 5 lies above the fixture's threshold of 2, which makes these belts mandatory.
  lPiece->PlanningPriority = 5;
  return lPiece;
}

// Belts a (id 1), anchor (id 2, quantity 3) and b (id 3).
struct TRequiredFixture {
  TRequiredFixture() {
    // The addresses are kept because strips and pending entries name a belt by pointer, so the
    // tests must use these same objects.
    A = &Pieces.Add(Belt(1, 2));
    Anchor = &Pieces.Add(Belt(2, 3));
    B = &Pieces.Add(Belt(3, 2));
    TVelmarOptimizerConfig lConfig;
    lConfig.OptionalPriorityBelow = 2;
    Optimizer = std::make_unique<TKvVelmarOptimizer>(Pieces, lConfig, TVelmarDeviceConfig{}, TVelmarMaterialConfig{},
                                                     TVelmarRollConfig{}, TVelmarOptimizerSwitches{});
  }
  // Puts the given belts into one block. All members get the same position and size, so two or
  // more overlap: the strip is good for counting belts, not as a layout.
  TVelmarStrip StripOf(const std::vector<const TKvVelmarPiece*>& aMembers) const {
    TVelmarStrip lStrip;
    lStrip.Blocks.emplace_back();
    for (const auto* lPiece : aMembers) lStrip.Blocks.back().Members.push_back({lPiece, 0, 0, 500, 100, false});
    return lStrip;
  }
  // Declared before Optimizer, so it is destroyed after it and the belts outlive the optimizer
  // built from them.
  TKvVelmarPieces Pieces;
  const TKvVelmarPiece* A = nullptr;
  const TKvVelmarPiece* Anchor = nullptr;
  const TKvVelmarPiece* B = nullptr;
  std::unique_ptr<TKvVelmarOptimizer> Optimizer;
};

}  // namespace

TEST(VelmarRequired, TheAnchorIsCountedOverAllStrips) {
  TRequiredFixture lF;
  TKvVelmarCandidate lCandidate;
  lCandidate.Strips = {lF.StripOf({lF.Anchor, lF.A}), lF.StripOf({lF.Anchor})};
  // No anchor set: every candidate satisfies it.
  EXPECT_EQ(AnchorCountInCandidate(*lF.Optimizer, &lCandidate), 0);
  EXPECT_TRUE(RequiredAnchorSatisfied(*lF.Optimizer, &lCandidate));
  // A null candidate fails even while no anchor is required.
  EXPECT_FALSE(RequiredAnchorSatisfied(*lF.Optimizer, nullptr));
  EXPECT_FALSE(RequiredAnchorStillShort(*lF.Optimizer, &lCandidate.Strips));

  // Three anchors are now required. The two strips hold one each, so the count is 2 and the
  // candidate is one short.
  lF.Optimizer->SetRequiredAnchor(lF.Anchor, 3, false);
  EXPECT_EQ(AnchorCountInCandidate(*lF.Optimizer, &lCandidate), 2);
  EXPECT_FALSE(RequiredAnchorSatisfied(*lF.Optimizer, &lCandidate));
  EXPECT_TRUE(RequiredAnchorStillShort(*lF.Optimizer, &lCandidate.Strips));
  // The third anchor sits behind another belt in its strip, so the count has to look at every
  // member and not just the first.
  lCandidate.Strips.push_back(lF.StripOf({lF.B, lF.Anchor}));
  EXPECT_TRUE(RequiredAnchorSatisfied(*lF.Optimizer, &lCandidate));
  EXPECT_TRUE(RequiredConditionsMet(*lF.Optimizer, &lCandidate));
  EXPECT_FALSE(RequiredAnchorStillShort(*lF.Optimizer, &lCandidate.Strips));
  // In the residual phase the phase's own flag answers.
  lF.Optimizer->RunState().ResidualMode = true;
  // The strips already hold 3 of 3 anchors, so the count alone would answer false; the flag
  // overrides it.
  lF.Optimizer->RunState().ResidualRequiredAnchorMode = true;
  EXPECT_TRUE(RequiredAnchorStillShort(*lF.Optimizer, &lCandidate.Strips));
}

TEST(VelmarRequired, PreservationIsReadFromTheCandidateCache) {
  TRequiredFixture lF;
  lF.Optimizer->SetRequiredAnchor(lF.Anchor, 1, false);
  lF.Optimizer->AddRequiredPreservation(lF.B, 2);
  // Built directly and not by NewCandidate, so it has no optimizer cache to read the preservation
  // result from.
  TKvVelmarCandidate lPlain;
  lPlain.Strips = {lF.StripOf({lF.Anchor})};
  // The preservation switch of the run is off: nothing is checked.
  EXPECT_TRUE(RequiredPreservationMet(*lF.Optimizer, &lPlain));
  lF.Optimizer->RunState().PreservationSwitch = true;
  EXPECT_THROW(
      {
        try {
          // The message is checked inside and the exception thrown on, so that the outer
          // EXPECT_THROW still sees its type.
          RequiredPreservationMet(*lF.Optimizer, &lPlain);
        } catch (const EInvalidOpException& lError) {
          EXPECT_STREQ(lError.what(), "Required preservation candidate has no optimizer cache");
          throw;
        }
      },
      EInvalidOpException);
  auto lCached = lF.Optimizer->NewCandidate();
  // These strips hold the one required anchor, which leaves preservation to decide the results
  // below.
  lCached->Strips = lPlain.Strips;
  // A cache whose result is not yet marked as known throws as well; it does not count as unmet.
  EXPECT_THROW(RequiredConditionsMet(*lF.Optimizer, lCached.get()), EInvalidOpException);
  lCached->RequiredPreservationKnown = true;
  EXPECT_FALSE(RequiredConditionsMet(*lF.Optimizer, lCached.get()));
  // The strips still hold no belt b, yet the answer turns true: the cached flag is believed and
  // nothing is recounted.
  lCached->RequiredPreservationMet = true;
  EXPECT_TRUE(RequiredConditionsMet(*lF.Optimizer, lCached.get()));

  // Copies count the preserved belts by slot.
  std::vector<int> lCounts(1, 0);
  // Belt b is the only preserved belt and so has slot 0. It occurs twice and belt a is not
  // counted, which gives 2.
  const TVelmarStrip lStrip = lF.StripOf({lF.B, lF.A, lF.B});
  const TVelmarStrip lCopy = CloneStripCountingPreserved(*lF.Optimizer, lStrip, lCounts);
  EXPECT_EQ(lCounts, std::vector<int>{2});
  ASSERT_EQ(lCopy.Blocks.size(), 1U);
  EXPECT_EQ(lCopy.Blocks[0].Members.size(), 3U);
  // With no slot 0 to count into, the copy must throw and not write past the end.
  std::vector<int> lTooShort;
  EXPECT_THROW(CloneStripCountingPreserved(*lF.Optimizer, lStrip, lTooShort), EArgumentOutOfRangeException);
}

TEST(VelmarRequired, AnchorEntriesMoveToTheFront) {
  TRequiredFixture lF;
  // Packs belt and occurrence into one number: occurrence 2 of belt 2 becomes 22. The list below
  // starts as 11, 21, 31, 22.
  const auto lIds = [](const std::vector<TPendingPiece>& aList) {
    std::vector<std::int64_t> lResult;
    for (const auto& lEntry : aList) lResult.push_back(lEntry.Source->Id * 10 + lEntry.OccurrenceSeq);
    return lResult;
  };
  std::vector<TPendingPiece> lPending = {MakePendingPiece(*lF.A, 1, false), MakePendingPiece(*lF.Anchor, 1, false),
                                         MakePendingPiece(*lF.B, 1, false), MakePendingPiece(*lF.Anchor, 2, false)};
  const std::vector<TPendingPiece> lBefore = lPending;
  MoveAnchorEntriesToFront(*lF.Optimizer, &lPending, 5);  // no anchor: unchanged
  EXPECT_EQ(lIds(lPending), lIds(lBefore));
  lF.Optimizer->SetRequiredAnchor(lF.Anchor, 1, false);
  // A limit of 1 moves just the first anchor entry. The rest, with the second anchor entry, keep
  // their order.
  MoveAnchorEntriesToFront(*lF.Optimizer, &lPending, 1);
  EXPECT_EQ(lIds(lPending), (std::vector<std::int64_t>{21, 11, 31, 22}));
  lPending = lBefore;
  // The limit may exceed the anchor entries present: both move, in their own order. The limit
  // passed here decides, not the count of 1 set on the optimizer.
  MoveAnchorEntriesToFront(*lF.Optimizer, &lPending, 3);
  EXPECT_EQ(lIds(lPending), (std::vector<std::int64_t>{21, 22, 11, 31}));
  // A null list must be accepted and left alone.
  MoveAnchorEntriesToFront(*lF.Optimizer, nullptr, 3);
}
