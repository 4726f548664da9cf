#include "Velmar/Search/uKvVelmarStripCommit.h"

#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "Velmar/Search/uKvVelmarRequired.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"
#include "support/VelmarCandidateChecker.h"

namespace {

// A strip of solo blocks of aPiece, one after the other, at aY.
TVelmarStrip SoloStrip(const TKvVelmarPiece& aPiece, int aBlocks, std::int64_t aY) {
  TVelmarStrip lStrip;
  lStrip.Y = aY;
  lStrip.StripWidth = aPiece.PieceWidth;
  lStrip.Kind = aBlocks > 1 ? skSeries : skSolo;
  for (int i = 0; i < aBlocks; ++i)
    BuildSoloBlock(lStrip, MakePendingPiece(aPiece, i + 1, false), i * aPiece.PieceLength);
  lStrip.StripLength = aBlocks * aPiece.PieceLength;
  return lStrip;
}

}  // namespace

// Which stacks become candidates and which of them replace the incumbent.
TEST(VelmarStripCommit, CommitBuildsCheckedCandidatesAndKeepsTheBetter) {
  TVelmarStripSearchFixture lRun;
  const TKvVelmarPiece& lShort = lRun.Belt(3000, 800, 2);
  const TKvVelmarPiece& lWide = lRun.Belt(3000, 1500, 1);
  TKvVelmarOptimizer& lOptimizer = lRun.Start();
  TVelmarStripSearchResult lResult;
  const TVelmarStripSearchSetup lSetup = lRun.Setup();
  TVelmarStripStack lStack(lOptimizer, lSetup, lResult);

  const TVelmarCommitAnswer lEmpty = lStack.Commit(false, false);
  EXPECT_FALSE(lEmpty.Built);
  EXPECT_EQ(lResult.Commits, 0);

  // Two strips 1500 + 800 are wider than the roll's 2000.
  lStack.Push(SoloStrip(lWide, 1, 0));
  lStack.Push(SoloStrip(lShort, 1, 1500));
  EXPECT_FALSE(lStack.Commit(false, false).Built);
  lStack.Pop();
  lStack.Pop();

  lStack.Push(SoloStrip(lShort, 1, 0));
  const std::int64_t lCloneBefore = lOptimizer.WorkCloneCost();
  const TVelmarCommitAnswer lOne = lStack.Commit(false, false);
  EXPECT_TRUE(lOne.Built && lOne.Improved);
  // One strip and one more, one block.
  EXPECT_EQ(lOptimizer.WorkCloneCost() - lCloneBefore, 3);
  lStack.Push(SoloStrip(lShort, 1, 800));
  const TVelmarCommitAnswer lTwo = lStack.Commit(false, false);
  EXPECT_TRUE(lTwo.Built && lTwo.Improved);
  lStack.Pop();
  const TVelmarCommitAnswer lAgain = lStack.Commit(false, false);
  EXPECT_TRUE(lAgain.Built);
  EXPECT_FALSE(lAgain.Improved);
  EXPECT_EQ(lResult.Commits, 3);
  EXPECT_EQ(lResult.Improvements, 2);
  ASSERT_NE(lResult.Incumbent, nullptr);
  EXPECT_EQ(lResult.Incumbent->PlacedCount(), 2);
  EXPECT_EQ(lResult.Incumbent->PieceCount(), 3);
  EXPECT_EQ(VelmarCandidateFaults(*lResult.Incumbent), "");
  EXPECT_EQ(lStack.Count(), 1);
}

// The stack is the working candidate the clone-unit count reads, and only while the stack lives.
TEST(VelmarStripCommit, StackIsTheWorkingCandidateWhileItLives) {
  TVelmarStripSearchFixture lRun;
  const TKvVelmarPiece& lBelt = lRun.Belt(3000, 800, 2);
  TKvVelmarOptimizer& lOptimizer = lRun.Start();
  TVelmarStripSearchResult lResult;
  const TVelmarStripSearchSetup lSetup = lRun.Setup();
  {
    TVelmarStripStack lStack(lOptimizer, lSetup, lResult);
    lStack.Push(SoloStrip(lBelt, 2, 0));
    ASSERT_NE(lOptimizer.RunState().WorkingCandidate, nullptr);
    EXPECT_EQ(lOptimizer.RunState().WorkingCandidate->Strips.size(), 1u);
    EXPECT_EQ(lOptimizer.RunState().WorkingCandidate->Strips[0].GroupId, 1);
  }
  EXPECT_EQ(lOptimizer.RunState().WorkingCandidate, nullptr);
}

// In the optional-priority mode the copy's clone units are charged first; a spent budget builds nothing.
TEST(VelmarStripCommit, SpentBudgetBuildsNothingInPriorityMode) {
  TVelmarStripSearchFixture lRun;
  const TKvVelmarPiece& lBelt = lRun.Belt(3000, 800, 1, false, 10.0, 5);
  lRun.Config.OptionalPriorityBelow = 3;
  lRun.Config.WorkBudget = 100;
  TKvVelmarOptimizer& lOptimizer = lRun.Start();
  TVelmarStripSearchResult lResult;
  const TVelmarStripSearchSetup lSetup = lRun.Setup();
  TVelmarStripStack lStack(lOptimizer, lSetup, lResult);
  lStack.Push(SoloStrip(lBelt, 1, 0));
  // Three clone units cost 525, more than the budget.
  EXPECT_FALSE(lStack.Commit(false, false).Built);
  EXPECT_EQ(lResult.Incumbent, nullptr);
  EXPECT_TRUE(lStack.Commit(false, true).Built);
  EXPECT_NE(lResult.Incumbent, nullptr);
}

// The required anchor tried alone on the stack: a free pass outside the optional-priority mode and for an optional
// belt, a commit for a mandatory one (the stack is as before afterwards), and a refusal for a narrow belt whose
// blank would be wider than the narrow-blank maximum.
TEST(VelmarStripCommit, RequiredAnchorCheckpointOutcomes) {
  struct TCase {
    const char* Name;
    int OptionalBelow;
    int Priority;
    std::int64_t Width;
    std::int64_t NarrowMax;
    int Outcome;
    std::int64_t Commits;
  };
  const std::vector<TCase> lCases = {
      {"ordinary mode", 0, 5, 800, 0, vloCommitted, 0},
      {"optional belt", 3, 1, 800, 0, vloCommitted, 0},
      {"mandatory belt", 3, 5, 800, 0, vloCommitted, 1},
      {"narrow blank within its maximum", 3, 5, 100, 400, vloCommitted, 1},
      {"narrow blank above its maximum", 3, 5, 100, 200, vloRejected, 0},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TVelmarStripSearchFixture lRun;
    const TKvVelmarPiece& lBelt = lRun.Belt(3000, lCase.Width, 1, false, 10.0, lCase.Priority);
    lRun.Config.OptionalPriorityBelow = lCase.OptionalBelow;
    lRun.Device.MinCutDistance = 300;
    lRun.Config.NarrowBlank.Enabled = true;
    lRun.Config.NarrowBlank.MaxWidth = lCase.NarrowMax;
    TKvVelmarOptimizer& lOptimizer = lRun.Start();
    TVelmarStripSearchResult lResult;
    const TVelmarStripSearchSetup lSetup = lRun.Setup();
    TVelmarStripStack lStack(lOptimizer, lSetup, lResult);
    const TPendingPiece lAnchor = MakePendingPiece(lBelt, 1, false);
    EXPECT_EQ(lStack.RequiredAnchorCheckpoint(lAnchor, 3000, 0, 2000), lCase.Outcome);
    EXPECT_EQ(lResult.Commits, lCase.Commits);
    EXPECT_EQ(lStack.Count(), 0);
    if (lResult.Incumbent != nullptr) {
      EXPECT_EQ(lResult.Incumbent->PlacedCount(), 1);
      EXPECT_EQ(VelmarCandidateFaults(*lResult.Incumbent), "");
    }
  }
}

// With a required anchor, a fuller layout without it never replaces an incumbent that holds it.
TEST(VelmarStripCommit, LayoutWithoutTheRequiredAnchorNeverReplacesOneWithIt) {
  TVelmarStripSearchFixture lRun;
  const TKvVelmarPiece& lAnchor = lRun.Belt(3000, 800, 1, false, 1.0, 5);
  const TKvVelmarPiece& lOther = lRun.Belt(3000, 800, 2, false, 50.0, 5);
  lRun.Config.OptionalPriorityBelow = 3;
  TKvVelmarOptimizer& lOptimizer = lRun.Start();
  lOptimizer.SetRequiredAnchor(&lAnchor, 1, false);
  lRun.Judge.RequiredTest = [&lOptimizer](const TKvVelmarCandidate& aCandidate) {
    return RequiredAnchorSatisfied(lOptimizer, &aCandidate);
  };
  TVelmarStripSearchResult lResult;
  const TVelmarStripSearchSetup lSetup = lRun.Setup();
  TVelmarStripStack lStack(lOptimizer, lSetup, lResult);
  lStack.Push(SoloStrip(lAnchor, 1, 0));
  EXPECT_TRUE(lStack.Commit(false, false).Improved);
  lStack.Pop();
  lStack.Push(SoloStrip(lOther, 1, 0));
  lStack.Push(SoloStrip(lOther, 1, 800));
  const TVelmarCommitAnswer lAnswer = lStack.Commit(false, false);
  EXPECT_TRUE(lAnswer.Built);
  EXPECT_FALSE(lAnswer.Improved);
  ASSERT_NE(lResult.Incumbent, nullptr);
  EXPECT_EQ(lResult.Incumbent->PlacedCount(), 1);
}
