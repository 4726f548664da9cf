/*
 * Checks how TVelmarCandidateFinisher turns a search candidate into a finished layout without
 * touching the source. A copy is finished first with reuse on; if that is refused for a cap or for
 * the area balance, a second attempt runs with reuse off and its result is handed over under a
 * longer kind name. Cuts that lie too close either refuse the source outright or send a remnant
 * back to plain waste. Several tests pass their own finishing function to force one of these
 * paths, then read the warnings, the kind and the profile counters to see which was taken. The
 * look-ahead tests compare candidates by their finished forms.
 */
#include "Velmar/Finish/uKvVelmarFinalizeCopy.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "Velmar/Finish/uKvVelmarFinalize.h"
#include "Velmar/Model/uKvVelmarErrors.h"
#include "Velmar/Stairs/uKvVelmarGuillotine.h"
#include "support/VelmarCandidateChecker.h"

namespace {

// A search candidate holding the given layout.
TVelmarOptimizerCandidate SearchCandidate(const TKvVelmarCandidate& aLayout) {
  TVelmarOptimizerCandidate lC;
  // Only the layout part is assigned; the members that TVelmarOptimizerCandidate adds keep their
  // defaults.
  static_cast<TKvVelmarCandidate&>(lC) = aLayout;
  return lC;
}

// A narrow-blank strip along the top whose band of plain waste underneath is narrower than the bottom edge distance
// and too wide to fold into the strip within the production-width cap. As a remnant the band would pass; below
// the remnant's minimum width it cannot be one, so no form of the layout stays within the cap.
TVelmarOptimizerCandidate NarrowBlankOverCap() {
  // The band is 1000 - 900 = 100 wide: under the edge distance of 200, and under the 150 a remnant
  // needs. Folding it in would make the strip 1000 wide, over the cap of 950.
  TVelmarOptimizerCandidate lC = SearchCandidate(VelmarRoll(10000, 1000, false));
  lC.Roll.Id = 7;
  lC.Material.MinEdgeDistance = {0, 0, 0, 200};
  lC.Material.MinEdgeDistanceSet = {false, false, false, true};
  lC.Material.Reusable.MinShorterLength = 150;
  lC.NarrowBlankMaxWidth = 950;
  TVelmarStrip lS = VelmarStrip(0, 0, 10000, 900);
  lS.Kind = skNarrowBlank;
  lS.Blocks[0].Kind = bkNarrowBlank;
  lC.Strips.push_back(lS);
  // The cuts are derived from the strips, so this comes after the strip has been added.
  DeriveGuillotineCuts(lC);
  return lC;
}

// Two strips stacked at the start of the roll, the rest free.
TVelmarOptimizerCandidate TwoStrips() {
  TVelmarOptimizerCandidate lC = SearchCandidate(VelmarRoll(10000, 3000, true));
  lC.Roll.Id = 7;
  // The price and the value factor give remnants a worth. The tests that expect a positive
  // IncomeBoost or a better preview with reuse on depend on it.
  lC.Material.PricePerSqM = 5.0;
  lC.Material.Reusable.ValueFactor = 0.5;
  AddStrips(lC, {{0, 0, 6000, 1000}, {0, 1000, 4000, 1000}});
  DeriveGuillotineCuts(lC);
  return lC;
}

// The sink points back at this object, so it must be declared before the finisher that uses it and
// stay in place while that finisher lives.
struct TWarnings {
  std::vector<std::string> Lines;
  TVelmarCandidateFinisher::TWarn Sink() {
    return [this](const std::string& aLine) { Lines.push_back(aLine); };
  }
};

}  // namespace

TEST(VelmarFinalizeCopy, KindsCountInTheSlotOfTheirFirstWord) {
  // A kind without a slot of its own counts in slot 0, as "finalize-reusable-stairs" does; the
  // plain "emit" of the later tests is read there too. "fallback-projected-reuse" shows that the
  // deciding word need not stand at the front.
  const std::vector<std::pair<std::string, int>> lCases = {
      {"projected-reuse-net", 1},      {"finalized-score-preview", 2},        {"locked-late-fill-stage", 3},
      {"fewer-remnants", 4},           {"finalize-mandatory-safety-base", 5}, {"emit-fallback", 6},
      {"finalize-reusable-stairs", 0}, {"fallback-projected-reuse", 1},       {"", 0}};
  for (const auto& [lKind, lSlot] : lCases) EXPECT_EQ(VelmarFinalizeSlotOf(lKind), lSlot) << lKind;
  EXPECT_STREQ(VelmarFinalizeSlotName(5), "mandatory-observer");
  EXPECT_STREQ(VelmarFinalizeSlotName(6), "emit-fallback");
}

TEST(VelmarFinalizeCopy, FinishedCopyLeavesTheSourceAlone) {
  const TVelmarOptimizerCandidate lSource = TwoStrips();
  const std::string lBefore = DumpVelmarCandidate(lSource);
  TVelmarJudgeSettings lS;
  lS.FinalizeProfile = true;
  TVelmarCandidateFinisher lFinisher(lS);
  std::unique_ptr<TVelmarOptimizerCandidate> lResult;
  std::string lKind;
  ASSERT_TRUE(lFinisher.FinalizeCandidateCopy(&lSource, lResult, "finalize-reusable-stairs", &lKind));
  EXPECT_EQ(lKind, "finalize-reusable-stairs");
  EXPECT_EQ(DumpVelmarCandidate(lSource), lBefore);
  EXPECT_EQ(VelmarCandidateFaults(*lResult), "");
  EXPECT_FALSE(lResult->ReusableWaste.empty());
  EXPECT_GT(lResult->IncomeBoost, 0.0);
  EXPECT_EQ(lFinisher.Profile()[0].Calls, 1);
  EXPECT_EQ(lFinisher.Profile()[0].Rejects, 0);
  // One finishing makes at least two spacing checks. The test with close cuts shows that one of
  // them comes before the finishing function is called.
  EXPECT_GE(lFinisher.Spacing().Calls, 2);

  std::unique_ptr<TVelmarOptimizerCandidate> lInPlace = CloneCandidate(lSource, lS);
  // Finishing in place has to give the same layout as finishing a copy, although the kind passed
  // is a different one.
  ASSERT_TRUE(lFinisher.FinalizeCandidateInPlace(lInPlace, "emit"));
  EXPECT_EQ(DumpVelmarCandidate(*lInPlace), DumpVelmarCandidate(*lResult));
  // A null source is refused, and the result of the earlier call still held in lResult is cleared,
  // so a caller cannot mistake it for a new one.
  EXPECT_FALSE(lFinisher.FinalizeCandidateCopy(nullptr, lResult, "emit"));
  EXPECT_EQ(lResult, nullptr);
}

// The cap is breached by every form of this layout: the copy is given up with a warning, never with an exception.
TEST(VelmarFinalizeCopy, CapBreachedByEveryFormRefusesTheCopyWithAWarning) {
  const TVelmarOptimizerCandidate lSource = NarrowBlankOverCap();
  TVelmarJudgeSettings lS;
  lS.FinalizeProfile = true;
  TWarnings lWarnings;
  TVelmarCandidateFinisher lFinisher(lS, nullptr, lWarnings.Sink());
  std::unique_ptr<TVelmarOptimizerCandidate> lResult;
  EXPECT_FALSE(lFinisher.FinalizeCandidateCopy(&lSource, lResult, "finalize-reusable-stairs"));
  EXPECT_EQ(lResult, nullptr);
  // The first warning belongs to the refused finishing with reuse, the second to the plain-waste
  // attempt that failed after it.
  ASSERT_EQ(lWarnings.Lines.size(), 2u);
  EXPECT_NE(lWarnings.Lines[1].find("plain-waste fallback of a \"finalize-reusable-stairs\" copy"), std::string::npos)
      << lWarnings.Lines[1];
  EXPECT_NE(lWarnings.Lines[1].find("final narrow-blank edge waste exceeds production-width cap"), std::string::npos);
  const TVelmarFinalizeSlot& lSlot = lFinisher.Profile()[0];
  // The slot counts one reject although two attempts failed; the second shows up as a plain
  // attempt with no valid result.
  EXPECT_EQ(lSlot.Rejects, 1);
  EXPECT_EQ(lSlot.PlainAttempts, 1);
  EXPECT_EQ(lSlot.PlainValid, 0);
}

// A finishing refused for a cap or for covering more than the roll drops that copy; the plain-waste copy is handed
// over, with reuse on again.
TEST(VelmarFinalizeCopy, RefusedFinishingFallsBackToPlainWaste) {
  struct TCase {
    const char* Name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*Refuse)(TKvVelmarCandidate&);
    const char* Message;
  };
  const std::vector<TCase> lCases = {
      {"remnant cap",
       [](TKvVelmarCandidate&) { throw EVelmarCapExceeded("terminal remnant budget failed hard cap: 2 > 1"); },
       "terminal remnant budget failed hard cap: 2 > 1"},
      {"narrow-blank cap",
       [](TKvVelmarCandidate&) {
         throw EVelmarCapExceeded("final narrow-blank edge fold exceeds production-width cap: 900 + 100 > 950");
       },
       "final narrow-blank edge fold exceeds production-width cap"},
      {"area balance",
       [](TKvVelmarCandidate& aC) {
         // This remnant covers the whole 10000 x 3000 roll on top of the two strips, so the unused
         // area turns negative. Nothing is thrown here: the finisher's own balance check after the
         // finishing has to notice it. The 7 in the expected message is the Roll.Id set in
         // TwoStrips.
         TVelmarStairWaste lAll;
         lAll.Steps.push_back({0, 0, 10000, 3000});
         aC.ReusableWaste.push_back(lAll);
       },
       "Negative finalized unreused-area conservation for roll 7: "},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    const TVelmarOptimizerCandidate lSource = TwoStrips();
    TVelmarJudgeSettings lS;
    lS.FinalizeProfile = true;
    TWarnings lWarnings;
    auto lFinish = [&](TKvVelmarCandidate& aC) {
      FinalizeReusableStairs(aC);
      // The refusal applies only while reuse is on. The plain-waste attempt runs with it off, gets
      // past this line and can succeed.
      if (aC.Material.Reusable.Enabled) lCase.Refuse(aC);
    };
    TVelmarCandidateFinisher lFinisher(lS, lFinish, lWarnings.Sink());
    std::unique_ptr<TVelmarOptimizerCandidate> lResult;
    std::string lKind;
    ASSERT_TRUE(lFinisher.FinalizeCandidateCopy(&lSource, lResult, "emit", &lKind));
    EXPECT_EQ(lKind, "emit-plain-waste-fallback");
    EXPECT_TRUE(lResult->ReusableWaste.empty());
    // Reuse was switched off for the fallback attempt and has to be on again in the copy handed
    // over.
    EXPECT_TRUE(lResult->Material.Reusable.Enabled);
    EXPECT_EQ(VelmarCandidateFaults(*lResult), "");
    ASSERT_EQ(lWarnings.Lines.size(), 1u);
    EXPECT_NE(lWarnings.Lines[0].find("\"emit\""), std::string::npos) << lWarnings.Lines[0];
    EXPECT_NE(lWarnings.Lines[0].find(lCase.Message), std::string::npos) << lWarnings.Lines[0];
    // The refused first attempt still counts as a reject, even though the call as a whole
    // succeeds.
    EXPECT_EQ(lFinisher.Profile()[0].Rejects, 1);
    EXPECT_EQ(lFinisher.Profile()[0].PlainValid, 1);
  }
}

TEST(VelmarFinalizeCopy, OtherFailuresPassThroughWithReuseRestored) {
  const TVelmarOptimizerCandidate lSource = TwoStrips();
  TVelmarJudgeSettings lS;
  int lCalls = 0;
  auto lFinish = [&](TKvVelmarCandidate& aC) {
    // The first call fails with a cap, which starts the plain-waste attempt. The second call then
    // fails with another exception type, which must reach the caller instead of becoming a
    // warning.
    if (++lCalls == 1) throw EVelmarCapExceeded("cap");
    EXPECT_FALSE(aC.Material.Reusable.Enabled);
    throw EInvalidOpException("broken layout");
  };
  TWarnings lWarnings;
  TVelmarCandidateFinisher lFinisher(lS, lFinish, lWarnings.Sink());
  std::unique_ptr<TVelmarOptimizerCandidate> lResult;
  EXPECT_THROW(lFinisher.FinalizeCandidateCopy(&lSource, lResult, "emit"), EInvalidOpException);
  EXPECT_EQ(lCalls, 2);
  EXPECT_TRUE(lSource.Material.Reusable.Enabled);
}

TEST(VelmarFinalizeCopy, SourceWithCloseCutsIsNeverFinished) {
  TVelmarOptimizerCandidate lSource = TwoStrips();
  lSource.Device.MinCutDistance = 100;
  // TwoStrips has a strip boundary at Y 1000, so this cut at 1050 lies only 50 away from it, under
  // the minimum of 100.
  lSource.Cuts.push_back({vcdHorizontal, 0, 1050, 6000, 1050});
  TVelmarJudgeSettings lS;
  int lCalls = 0;
  TVelmarCandidateFinisher lFinisher(lS, [&](TKvVelmarCandidate&) { ++lCalls; });
  std::unique_ptr<TVelmarOptimizerCandidate> lResult;
  EXPECT_FALSE(lFinisher.FinalizeCandidateCopy(&lSource, lResult, "emit"));
  EXPECT_EQ(lCalls, 0);
  // A candidate that cannot be finished scores -1e300, so it loses to any ordinary score.
  EXPECT_DOUBLE_EQ(lFinisher.FinalizedScorePreview(&lSource), -1e300);
  double lNet = 1.0;
  EXPECT_FALSE(lFinisher.ProjectedReuseNet(lSource, lNet));
}

// The finishing leaves a remnant whose top edge runs 50 under the strip's bottom cut, closer than the machine
// allows; the remnant goes back to plain waste and the finishing runs again without that cut.
TEST(VelmarFinalizeCopy, RemnantAlongACloseCutIsDemoted) {
  TVelmarOptimizerCandidate lSource = SearchCandidate(VelmarRoll(10000, 3000, false));
  lSource.Device.MinCutDistance = 100;
  AddStrips(lSource, {{0, 0, 10000, 1000}});
  TVelmarStairWaste lRemnant;
  // The remnant fills the roll from 1050 down to 1050 + 1950 = 3000.
  lRemnant.Steps.push_back({0, 1050, 10000, 1950});
  lSource.ReusableWaste.push_back(lRemnant);
  auto lFinish = [](TKvVelmarCandidate& aC) {
    aC.Cuts = {{vcdHorizontal, 0, 1000, 10000, 1000}};
    // One cut is written along the top of each remnant still present. On the first run that puts
    // 1050 beside 1000; once the remnant has become waste, only the cut at 1000 is left.
    for (const TVelmarStairWaste& lStair : aC.ReusableWaste) {
      aC.Cuts.push_back({vcdHorizontal, 0, lStair.Steps[0].Y, 10000, lStair.Steps[0].Y});
    }
  };
  TVelmarJudgeSettings lS;
  TVelmarCandidateFinisher lFinisher(lS, lFinish);
  std::unique_ptr<TVelmarOptimizerCandidate> lResult;
  std::string lKind;
  ASSERT_TRUE(lFinisher.FinalizeCandidateCopy(&lSource, lResult, "emit", &lKind));
  EXPECT_EQ(lKind, "emit-cut-spacing-demotion");
  EXPECT_TRUE(lResult->ReusableWaste.empty());
  EXPECT_EQ(lResult->Waste, (std::vector<TVelmarRect>{{0, 1050, 10000, 1950}}));
  EXPECT_EQ(lResult->Cuts.size(), 1u);
  // Without a minimum distance nothing is ever demoted for spacing.
  lSource.Device.MinCutDistance = 0;
  ASSERT_TRUE(lFinisher.FinalizeCandidateCopy(&lSource, lResult, "emit", &lKind));
  EXPECT_EQ(lKind, "emit");
  EXPECT_EQ(lResult->ReusableWaste.size(), 1u);
}

// The look-aheads judge two layouts with the same belts by their finished forms.
TEST(VelmarFinalizeCopy, LookAheadsCompareFinishedForms) {
  const TVelmarOptimizerCandidate lPlain = TwoStrips();
  TVelmarOptimizerCandidate lNoReuse = TwoStrips();
  // The two candidates differ only in this switch, so a difference in their previews comes from
  // reuse alone.
  lNoReuse.Material.Reusable.Enabled = false;
  TVelmarJudgeSettings lS;
  TVelmarCandidateFinisher lFinisher(lS);
  const double lWith = lFinisher.FinalizedScorePreview(&lPlain);
  const double lWithout = lFinisher.FinalizedScorePreview(&lNoReuse);
  EXPECT_GT(lWith, lWithout);
  EXPECT_TRUE(lFinisher.IsBetterByFinalizedPreview(&lPlain, &lNoReuse));
  EXPECT_FALSE(lFinisher.IsBetterByFinalizedPreview(&lNoReuse, &lPlain));
  double lNet = 0.0;
  ASSERT_TRUE(lFinisher.ProjectedReuseNet(lPlain, lNet));
  EXPECT_GT(lNet, 0.0);
  EXPECT_TRUE(lFinisher.IsBetterByProjectedReuse(&lPlain, &lNoReuse));
  // With no candidate to compare against, the first one wins.
  EXPECT_TRUE(lFinisher.IsBetterByProjectedReuse(&lPlain, nullptr));
  // The incumbent test uses the look-ahead only when switched on; unscored layouts tie otherwise.
  EXPECT_FALSE(lFinisher.IsBetterForIncumbent(&lPlain, &lNoReuse));
  // The finisher was built before this change and is expected to follow it, so it has to read lS
  // itself and not a copy; lS must therefore outlive it.
  lS.ReuseLookahead = true;
  EXPECT_TRUE(lFinisher.IsBetterForIncumbent(&lPlain, &lNoReuse));
}
