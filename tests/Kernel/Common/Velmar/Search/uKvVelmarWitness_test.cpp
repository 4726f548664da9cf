#include "Velmar/Search/uKvVelmarWitness.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "Velmar/Search/uKvVelmarRequired.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"
#include "Velmar/Search/uKvVelmarStripCommit.h"
#include "support/VelmarCandidateChecker.h"

namespace {

// A roll 10000 x 2000, a full-length belt X 1200 wide, another X2 1900 wide, and the required anchor A.
struct TWitnessRun : TVelmarStripSearchFixture {
  explicit TWitnessRun(int aOptionalBelow = 0, std::int64_t aAnchorWidth = 500) {
    Config.OptionalPriorityBelow = aOptionalBelow;
    X = &Belt(10000, 1200, 1, false, 10.0, 5);
    X2 = &Belt(10000, 1900, 1, false, 10.0, 5);
    A = &Belt(3000, aAnchorWidth, 1, false, 10.0, 5);
    Switches.RequiredTrace = true;
    Start();
    Optimizer->SetRequiredAnchor(A, 1, false);
    Optimizer->SetTraceSink([this](const std::string& aLine) { Trace.push_back(aLine); });
    Judge.RequiredTest = [this](const TKvVelmarCandidate& aC) { return RequiredAnchorSatisfied(*Optimizer, &aC); };
  }

  // The finished layout of the strips, judged without the anchor (which it may miss).
  std::unique_ptr<TKvVelmarCandidate> Layout(const std::vector<TVelmarStrip>& aStrips) {
    TVelmarStripSearchResult lResult;
    TVelmarStripSearchSetup lSetup = Setup();
    const TVelmarJudgeSettings lPlain = [this] {
      TVelmarJudgeSettings lJudge = Judge;
      lJudge.RequiredTest = nullptr;
      return lJudge;
    }();
    lSetup.Judge = &lPlain;
    TVelmarStripStack lStack(*Optimizer, lSetup, lResult);
    for (const TVelmarStrip& lStrip : aStrips) lStack.Push(lStrip);
    lStack.Commit(true, true);
    return std::move(lResult.Incumbent);
  }

  bool Find(const TKvVelmarCandidate* aCandidate, bool& aStopped) {
    return FindCertifiedWitness(*Optimizer, Rules, aCandidate, aStopped,
                                [this](const std::string& aText) { Trace.push_back(aText); });
  }

  bool Traced(const std::string& aText) const {
    for (const std::string& lLine : Trace)
      if (lLine.find(aText) != std::string::npos) return true;
    return false;
  }

  const TKvVelmarPiece* X = nullptr;
  const TKvVelmarPiece* X2 = nullptr;
  const TKvVelmarPiece* A = nullptr;
  std::vector<std::string> Trace;
};

}  // namespace

// A side is covered by the roll's edge, by cuts meeting end to end, and by hole edges on its line; a gap of one unit
// is not.
TEST(VelmarWitness, SideCoverage) {
  struct TCase {
    const char* Name;
    bool Horizontal;
    std::vector<TVelmarCut> Cuts;
    std::vector<TVelmarRect> Holes;
    std::int64_t Start;
    std::int64_t End;
    std::int64_t Line;
    bool Covered;
  };
  const TCase lCases[] = {
      {"the roll's top edge", true, {}, {}, 100, 900, 0, true},
      {"the roll's bottom edge", true, {}, {}, 100, 900, 2000, true},
      {"the roll's far end", false, {}, {}, 0, 2000, 10000, true},
      {"no cut", true, {}, {}, 100, 900, 300, false},
      {"two cuts end to end",
       true,
       {{vcdHorizontal, 0, 300, 500, 300}, {vcdHorizontal, 1000, 300, 500, 300}},
       {},
       100,
       900,
       300,
       true},
      {"a gap of one",
       true,
       {{vcdHorizontal, 0, 300, 500, 300}, {vcdHorizontal, 501, 300, 1000, 300}},
       {},
       100,
       900,
       300,
       false},
      {"a cut on another line", true, {{vcdHorizontal, 0, 301, 1000, 301}}, {}, 100, 900, 300, false},
      {"a vertical cut along a horizontal side", true, {{vcdVertical, 300, 0, 300, 1000}}, {}, 100, 900, 300, false},
      {"a hole's bottom edge between cuts",
       true,
       {{vcdHorizontal, 0, 300, 400, 300}, {vcdHorizontal, 700, 300, 1000, 300}},
       {{400, 100, 300, 200}},
       100,
       900,
       300,
       true},
      {"a vertical cut drawn upwards", false, {{vcdVertical, 500, 1500, 500, 0}}, {}, 200, 1500, 500, true},
      {"a hole's left edge", false, {{vcdVertical, 500, 0, 500, 800}}, {{500, 800, 100, 900}}, 200, 1500, 500, true},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TWitnessRun lRun;
    TKvVelmarCandidate lC = VelmarRoll(10000, 2000, false);
    lC.Cuts = lCase.Cuts;
    lC.Roll.Holes = lCase.Holes;
    bool lStopped = false;
    const bool lCovered =
        lCase.Horizontal
            ? HorizontalSideCovered(*lRun.Optimizer, lC, false, lCase.End, lCase.Start, lCase.Line, lStopped)
            : VerticalSideCovered(*lRun.Optimizer, lC, false, lCase.End, lCase.Start, lCase.Line, lStopped);
    EXPECT_EQ(lCovered, lCase.Covered);
    EXPECT_FALSE(lStopped);
  }
}

// The waste below a full-length strip is a witness for an anchor that fits it, none for one that does not; a
// rectangle over a strip, a composite one, or one past the usable area is never certified.
TEST(VelmarWitness, WasteWitnessAndCertification) {
  TWitnessRun lRun;
  const auto lLayout = lRun.Layout({BeltStrip(*lRun.X, 1, 0)});
  ASSERT_NE(lLayout, nullptr);
  EXPECT_EQ(VelmarCandidateFaults(*lLayout), "");
  ASSERT_EQ(lLayout->Waste, (std::vector<TVelmarRect>{{0, 1200, 10000, 800}}));
  bool lStopped = true;
  EXPECT_TRUE(lRun.Find(lLayout.get(), lStopped));
  EXPECT_FALSE(lStopped);
  EXPECT_TRUE(lRun.Traced("witness_begin placed=1 required=0 waste=1 reusable=0"));
  EXPECT_TRUE(lRun.Traced("witness_win kind=waste index=0 x=0 y=1200 length=10000 width=800"));

  struct TCase {
    const char* Name;
    TFreeRectRef Ref;
    bool Certified;
  };
  const TCase lCases[] = {
      {"the waste", {frWaste, 0, {0, 1200, 10000, 800}, false}, true},
      {"its left part: no cut on its right side", {frWaste, 0, {0, 1200, 5000, 800}, false}, false},
      {"over the strip", {frWaste, 0, {0, 1000, 10000, 1000}, false}, false},
      {"composite", {frComposite, -1, {0, 1200, 10000, 800}, false}, false},
      {"past the roll", {frWaste, 0, {0, 1200, 10000, 900}, false}, false},
      {"empty", {frWaste, 0, {0, 1200, 0, 800}, false}, false},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TFreeRectRef lRef = lCase.Ref;
    EXPECT_EQ(CertifyFreeRect(*lRun.Optimizer, lLayout.get(), lRef, false, lStopped), lCase.Certified);
    EXPECT_EQ(lRef.BoundaryCertified, lCase.Certified);
    EXPECT_FALSE(lStopped);
  }

  TWitnessRun lWide(0, 900);
  const auto lNoRoom = lWide.Layout({BeltStrip(*lWide.X, 1, 0)});
  EXPECT_FALSE(lWide.Find(lNoRoom.get(), lStopped));
  EXPECT_FALSE(lStopped);
  EXPECT_TRUE(lWide.Traced("witness_none"));
}

// A one-step remnant may be a witness, a two-step one never; a holed roll answers no at once, without a charge; a
// refused scan charge stops the search.
TEST(VelmarWitness, RemnantsHolesAndCharges) {
  TWitnessRun lRun(1);
  TKvVelmarCandidate lC = VelmarRoll(10000, 2000, true);
  // The two-step remnant's lower step has cut sides too, yet it is never a witness.
  lC.Cuts = {{vcdHorizontal, 0, 1000, 10000, 1000},
             {vcdVertical, 5000, 1000, 5000, 2000},
             {vcdHorizontal, 0, 1500, 5000, 1500}};
  TVelmarStairWaste lTwoSteps;
  lTwoSteps.Steps = {{0, 1500, 5000, 500}, {2000, 1000, 3000, 500}};
  TVelmarStairWaste lOneStep;
  lOneStep.Steps = {{5000, 1000, 5000, 1000}};
  lC.ReusableWaste = {lTwoSteps, lOneStep};
  bool lStopped = false;
  EXPECT_TRUE(lRun.Find(&lC, lStopped));
  EXPECT_TRUE(lRun.Traced("witness_win kind=reusable index=1 x=5000 y=1000 length=5000 width=1000"));

  lC.Roll.Holes = {{100, 100, 100, 100}};
  const std::int64_t lScans = lRun.Optimizer->WorkScanElems();
  EXPECT_FALSE(lRun.Find(&lC, lStopped));
  EXPECT_FALSE(lStopped);
  EXPECT_EQ(lRun.Optimizer->WorkScanElems(), lScans);

  lC.Roll.Holes.clear();
  lC.Waste = {{0, 0, 10000, 1000}};
  lRun.Optimizer->MutableConfig().WorkBudgetHardCap = lRun.Optimizer->CurrentWorkConsumed() + 1;
  EXPECT_FALSE(lRun.Find(&lC, lStopped));
  EXPECT_TRUE(lStopped);
  EXPECT_TRUE(lRun.Traced("witness_stop kind=waste index=0 reason=scan-charge"));
}

// Under the private prefix a layout that misses the anchor but leaves a witness becomes the private seed; one
// without a witness goes on to the ordinary comparison, which it cannot win.
TEST(VelmarWitness, PrivateSeedOfTheStackCommit) {
  TWitnessRun lRun(1);
  TVelmarStripSearchResult lResult;
  TVelmarStripSearchSetup lSetup = lRun.Setup();
  lSetup.PrivatePrefix = true;
  TVelmarStripStack lStack(*lRun.Optimizer, lSetup, lResult);
  lStack.Push(BeltStrip(*lRun.X, 1, 0));
  lStack.Commit(true, true);
  ASSERT_NE(lResult.PrivateSeed, nullptr);
  EXPECT_EQ(lResult.Incumbent, nullptr);
  EXPECT_EQ(VelmarCandidateFaults(*lResult.PrivateSeed), "");
  EXPECT_TRUE(lRun.Traced("private_prefix placed=1 required=0 preserve=1 normal_better=0 private_better=1 witness=1"));
  EXPECT_TRUE(lRun.Traced("seed_replace old_placed=-1 old_required=-1 new_placed=1 new_required=0"));
  lStack.Pop();

  const TKvVelmarCandidate* lSeed = lResult.PrivateSeed.get();
  lStack.Push(BeltStrip(*lRun.X2, 1, 0));
  lStack.Commit(true, true);
  EXPECT_EQ(lResult.PrivateSeed.get(), lSeed);
  EXPECT_EQ(lResult.Incumbent, nullptr);
  EXPECT_FALSE(lResult.PrivatePrefixStopped);
}
