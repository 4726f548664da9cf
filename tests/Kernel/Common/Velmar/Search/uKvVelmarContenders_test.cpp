#include "Velmar/Search/uKvVelmarContenders.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"
#include "Velmar/Search/uKvVelmarStripCommit.h"
#include "support/VelmarCandidateChecker.h"

namespace {

// A roll 10000 x 2000 whose incumbent (a short wide belt A at the top) leaves no room for the long belt B or the
// long narrow belts S; a layout with B at the top still has room for every S. B earns most, S least.
struct TContenderRun : TVelmarStripSearchFixture {
  TContenderRun() {
    Config.OptionalPriorityBelow = 1;
    A = &Belt(1500, 1800, 1, false, 10.0, 9);
    B = &Belt(9000, 1000, 1, false, 500.0, 9);
    S = &Belt(9500, 300, 3, false, 1.0, 5);
    Start();
    OptimizerSwitches.BaseTrace = true;
    Optimizer = std::make_unique<TKvVelmarOptimizer>(Pieces, Config, Device, Material, Roll, OptimizerSwitches,
                                                     TVelmarSwitches{});
    Optimizer->SetClock([this] { return Tick; });
    Optimizer->SetTraceSink([this](const std::string& aLine) { Trace.push_back(aLine); });
    Optimizer->ResetRunState();
    BaseTrace = std::make_unique<TVelmarBaseTrace>(*Optimizer, 0);
    Keeper = std::make_unique<TVelmarContenders>(*Optimizer, Rules, Judge, *BaseTrace);
  }

  // The finished layout of the strips, committed alone.
  std::unique_ptr<TKvVelmarCandidate> Layout(const std::vector<TVelmarStrip>& aStrips) {
    TVelmarStripSearchResult lResult;
    const TVelmarStripSearchSetup lSetup = Setup();
    TVelmarStripStack lStack(*Optimizer, lSetup, lResult);
    for (const TVelmarStrip& lStrip : aStrips) lStack.Push(lStrip);
    lStack.Commit(true, false);
    EXPECT_NE(lResult.Incumbent, nullptr);
    if (lResult.Incumbent) {
      EXPECT_EQ(VelmarCandidateFaults(*lResult.Incumbent), "");
    }
    return std::move(lResult.Incumbent);
  }

  bool Traced(const std::string& aStart) const {
    for (const std::string& lLine : Trace)
      if (lLine.find(" " + aStart) != std::string::npos) return true;
    return false;
  }

  const TKvVelmarPiece* A = nullptr;
  const TKvVelmarPiece* B = nullptr;
  const TKvVelmarPiece* S = nullptr;
  std::vector<std::string> Trace;
  std::unique_ptr<TVelmarBaseTrace> BaseTrace;
  std::unique_ptr<TVelmarContenders> Keeper;
};

}  // namespace

TEST(VelmarContenders, FreeFrontierOfAStripStack) {
  TKvVelmarCandidate lEmpty = VelmarRoll(10000, 2000, false);
  EXPECT_EQ(StripStackFreeFrontier(lEmpty), (std::vector<TVelmarRect>{{0, 0, 10000, 2000}}));

  TKvVelmarCandidate lTwo = VelmarRoll(10000, 2000, false);
  AddStrips(lTwo, {{0, 0, 6000, 500}, {0, 500, 3000, 500}});
  EXPECT_EQ(StripStackFreeFrontier(lTwo),
            (std::vector<TVelmarRect>{{6000, 0, 4000, 2000}, {3000, 500, 7000, 1500}, {0, 1000, 10000, 1000}}));

  // Strips given out of order are read by rising Y; a roll filled to the bottom adds no band below.
  TKvVelmarCandidate lFull = VelmarRoll(10000, 2000, false);
  lFull.Roll.Edging.Left = 100;
  AddStrips(lFull, {{100, 1200, 9900, 800}, {100, 0, 2000, 1200}});
  EXPECT_EQ(StripStackFreeFrontier(lFull), (std::vector<TVelmarRect>{{2100, 0, 7900, 1200}}));
}

// The potential counts a source whole when its next belt fits the free frontier, else as placed (unreached).
TEST(VelmarContenders, CompletionPotentialAndUnreachedSources) {
  TContenderRun lRun;
  const auto lWithA = lRun.Layout({BeltStrip(*lRun.A, 1, 0)});
  const auto lWithB = lRun.Layout({BeltStrip(*lRun.B, 1, 0)});
  TVelmarPlanningTiers lTiers;
  std::int64_t lTotal = 0;
  TVelmarContenders::TUnreached lUnreached;
  ASSERT_TRUE(lRun.Keeper->CandidateCompletionPotential(lWithA.get(), lTiers, lTotal, &lUnreached));
  EXPECT_EQ(FormatTierVector(lTiers, lTotal), "9:1 total=1");
  EXPECT_EQ(lUnreached, (TVelmarContenders::TUnreached{{lRun.B, 0}, {lRun.S, 0}}));
  ASSERT_TRUE(lRun.Keeper->CandidateCompletionPotential(lWithB.get(), lTiers, lTotal, &lUnreached));
  EXPECT_EQ(FormatTierVector(lTiers, lTotal), "9:1 5:3 total=4");
  EXPECT_EQ(lUnreached, (TVelmarContenders::TUnreached{{lRun.A, 0}}));
  EXPECT_FALSE(lRun.Keeper->CandidateCompletionPotential(nullptr, lTiers, lTotal, &lUnreached));

  lRun.Keeper->UpdateIncumbentPotential(lWithA.get());
  EXPECT_TRUE(lRun.Keeper->ContenderEligible(lWithB.get()));
  // A layout of A again places no more of B or S and has no room for them.
  const auto lAgain = lRun.Layout({BeltStrip(*lRun.A, 1, 0)});
  EXPECT_FALSE(lRun.Keeper->ContenderEligible(lAgain.get()));
  EXPECT_TRUE(lRun.Traced("incumbent placed=1 strips=1 potential=[9:1 total=1] unreached_sources=2"));
}

// Entering, replacing, refusing, the same belts placed, and the drops an incumbent's potential causes.
TEST(VelmarContenders, KeepingRules) {
  TContenderRun lRun;
  const TKvVelmarPiece& lB = *lRun.B;
  const TKvVelmarPiece& lS = *lRun.S;
  const auto lIncumbent = lRun.Layout({BeltStrip(*lRun.A, 1, 0)});
  auto lOnlyB = lRun.Layout({BeltStrip(lB, 1, 0)});
  auto lOnlyS = lRun.Layout({BeltStrip(lS, 1, 0)});
  auto lBAndS = lRun.Layout({BeltStrip(lB, 1, 0), BeltStrip(lS, 1, 1000)});
  auto lTwoS = lRun.Layout({BeltStrip(lS, 1, 0), BeltStrip(lS, 2, 300)});
  auto lBLower = lRun.Layout({BeltStrip(lB, 1, 1000)});
  TVelmarContenders& lKeeper = *lRun.Keeper;

  // Nothing is kept before the incumbent's potential is known.
  lKeeper.OfferBaseContender(lOnlyB);
  EXPECT_NE(lOnlyB, nullptr);
  lKeeper.UpdateIncumbentPotential(lIncumbent.get());
  ASSERT_TRUE(lKeeper.IncumbentPotentialKnown());

  const TKvVelmarCandidate* lPtrB = lOnlyB.get();
  const TKvVelmarCandidate* lPtrBS = lBAndS.get();
  lKeeper.OfferBaseContender(lOnlyB);
  lKeeper.OfferBaseContender(lOnlyS);
  EXPECT_EQ(lOnlyB, nullptr);
  EXPECT_EQ(lOnlyS, nullptr);
  ASSERT_EQ(lKeeper.List().size(), 2U);
  // All three have the potential 9:1 5:3; B and S beats B beats S, so B and S replaces S.
  lKeeper.OfferBaseContender(lBAndS);
  EXPECT_EQ(lBAndS, nullptr);
  ASSERT_EQ(lKeeper.List().size(), 2U);
  EXPECT_EQ(lKeeper.List()[0].Cand.get(), lPtrB);
  EXPECT_EQ(lKeeper.List()[1].Cand.get(), lPtrBS);
  EXPECT_TRUE(lRun.Traced("contender_replaced placed=1 potential=[9:1 5:3 total=4]"));
  // Two S are worse than both kept and stay with the caller.
  lKeeper.OfferBaseContender(lTwoS);
  EXPECT_NE(lTwoS, nullptr);
  // The same belts as a kept contender never add an entry.
  lKeeper.OfferBaseContender(lBLower);
  EXPECT_EQ(lKeeper.List().size(), 2U);

  // An incumbent whose potential is as high drops both; one whose potential is unknown clears the list.
  lKeeper.UpdateIncumbentPotential(lTwoS.get());
  EXPECT_TRUE(lKeeper.List().empty());
  EXPECT_TRUE(lRun.Traced("contender_dropped placed=2 potential=[9:1 5:3 total=4]"));
  lKeeper.UpdateIncumbentPotential(lIncumbent.get());
  auto lAgainB = lRun.Layout({BeltStrip(lB, 1, 0)});
  lKeeper.OfferBaseContender(lAgainB);
  ASSERT_EQ(lKeeper.List().size(), 1U);
  lRun.Optimizer->MutableConfig().WorkBudgetHardCap = 1;
  lKeeper.UpdateIncumbentPotential(lIncumbent.get());
  EXPECT_FALSE(lKeeper.IncumbentPotentialKnown());
  EXPECT_TRUE(lKeeper.List().empty());
  EXPECT_TRUE(lRun.Traced("incumbent potential=unknown contenders=cleared"));
}

// The stack commit offers every layout that does not become the incumbent, and the old incumbent when one does.
TEST(VelmarContenders, StackCommitOffersTheLayoutsLeft) {
  TContenderRun lRun;
  TVelmarStripSearchResult lResult;
  TVelmarStripSearchSetup lSetup = lRun.Setup();
  lSetup.Contenders = lRun.Keeper.get();
  TVelmarStripStack lStack(*lRun.Optimizer, lSetup, lResult);
  lStack.Push(BeltStrip(*lRun.A, 1, 0));
  ASSERT_TRUE(lStack.Commit(false, false).Improved);
  EXPECT_TRUE(lRun.Keeper->IncumbentPotentialKnown());
  lStack.Pop();
  lStack.Push(BeltStrip(*lRun.B, 1, 0));
  const bool lBImproved = lStack.Commit(false, false).Improved;
  ASSERT_NE(lResult.Incumbent, nullptr);
  const std::vector<TBaseContender>& lList = lRun.Keeper->List();
  if (lBImproved) {
    // A's potential is below B's: A is refused.
    EXPECT_TRUE(lList.empty());
  } else {
    ASSERT_EQ(lList.size(), 1U);
    EXPECT_EQ(lList[0].Cand->Strips[0].Blocks[0].Members[0].SourcePiece, lRun.B);
    EXPECT_EQ(VelmarCandidateFaults(*lList[0].Cand), "");
  }
}
