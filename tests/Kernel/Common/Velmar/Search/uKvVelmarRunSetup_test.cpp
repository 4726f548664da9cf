/*
 * Checks the steps that prepare a search run: reading switches, setting deadlines, counting,
 * listing and sorting the offered belts, deciding on late fill, charging the required-source scan
 * and holding back a time reserve. The steps share the optimizer's run state, where the hard cap
 * is stored first and then limits the main deadline. Most tests make an optimizer from the shared
 * belts with their own configuration and call one step directly. Time comes in as a tick argument
 * or a fixed clock, so the expected deadlines are exact numbers.
 */
#include "Velmar/Search/uKvVelmarRunSetup.h"

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Builds an environment lookup from a map. The returned function owns the map, so the text
// pointers it hands out stay valid only as long as that function, or the copy that was called,
// lives.
TVelmarGetEnv Env(std::map<std::string, std::string> aValues) {
  return [lValues = std::move(aValues)](const char* aName) -> const char* {
    const auto lIt = lValues.find(aName);
    // An unset name gives null, which differs from a name set to empty text.
    return lIt == lValues.end() ? nullptr : lIt->second.c_str();
  };
}

std::unique_ptr<TKvVelmarPiece> Belt(std::int64_t aId, int aQuantity, int aPlanningPriority,
                                     std::int64_t aLength = 500) {
  auto lPiece = std::make_unique<TKvVelmarPiece>(aId, aLength, 100, aQuantity, 0, 1.0, false, 1.0, 0.0);
  lPiece->PlanningPriority = aPlanningPriority;
  return lPiece;
}

// Belt 1: mandatory, quantity 2; belt 2: optional, quantity 1; belt 3: virtual of a mandatory and an optional
// member, quantity 2; belt 4: mandatory, quantity 1, longer than the roll.
struct TSetupFixture {
  TSetupFixture() {
    Pieces.Add(Belt(1, 2, 5));
    Pieces.Add(Belt(2, 1, 1));
    // The virtual belt's own priority is 0, below the threshold of 2 used later. It still counts
    // as a mandatory pending entry because member 31 has priority 4.
    auto& lVirtual = Pieces.Add(Belt(3, 2, 0));
    lVirtual.VirtualMembers.emplace_back(Belt(31, 1, 4), 0, 0, 250, 100, false);
    lVirtual.VirtualMembers.emplace_back(Belt(32, 1, 0), 250, 0, 250, 100, false);
    Pieces.Add(Belt(4, 1, 5, 9000));
  }
  // The roll is 5000 long, so belt 4 with its 9000 can never fit. One fixture can make several
  // optimizers that differ only in their configuration.
  std::unique_ptr<TKvVelmarOptimizer> Make(const TVelmarOptimizerConfig& aConfig) {
    TVelmarRollConfig lRoll;
    lRoll.RollLength = 5000;
    lRoll.RollWidth = 1000;
    return std::make_unique<TKvVelmarOptimizer>(Pieces, aConfig, TVelmarDeviceConfig{}, TVelmarMaterialConfig{}, lRoll,
                                                TVelmarOptimizerSwitches{});
  }
  TKvVelmarPieces Pieces;
};

}  // namespace

TEST(VelmarRunSetup, RunSwitchesFallBackOnBadNumbersAndKeepTheirFloors) {
  const TVelmarRunSwitches lDefaults = ReadVelmarRunSwitches(Env({}), vopNormal);
  EXPECT_EQ(lDefaults.BeamWidth, 8);
  EXPECT_EQ(lDefaults.StripMinBreadth, 2);
  EXPECT_EQ(lDefaults.FromEmptyWallMs, 4000);
  // The value -1 means that late fill is not forced; 0 forces it off and 1 forces it on.
  EXPECT_EQ(lDefaults.LateFillForced, -1);
  EXPECT_EQ(lDefaults.PlacedCountWeight, 0.001);

  struct TCase {
    const char* Name;
    const char* Value;
    // A pointer to member lets one table check different int switches.
    int TVelmarRunSwitches::*Field;
    int Expected;
  };
  // A number below the floor is raised to it, so a beam width of 0 becomes 1. Text that is not
  // wholly a number gives the default, so 12x becomes 8 and not 12. For late fill just 0 and 1
  // count; yes leaves it at -1.
  const TCase lCases[] = {
      {"KV_VELMAR_BEAM_WIDTH", "0", &TVelmarRunSwitches::BeamWidth, 1},
      {"KV_VELMAR_BEAM_WIDTH", "abc", &TVelmarRunSwitches::BeamWidth, 8},
      {"KV_VELMAR_BEAM_WIDTH", "12", &TVelmarRunSwitches::BeamWidth, 12},
      {"KV_VELMAR_BEAM_WIDTH", "12x", &TVelmarRunSwitches::BeamWidth, 8},
      {"KV_VELMAR_STRIP_MIN_BREADTH", "-3", &TVelmarRunSwitches::StripMinBreadth, 1},
      {"KV_VELMAR_FROMEMPTY_FACTOR", "0", &TVelmarRunSwitches::FromEmptyFactor, 1},
      {"KV_VELMAR_FROMEMPTY_MAXPIECES", "7", &TVelmarRunSwitches::FromEmptyMaxPieces, 7},
      {"KV_VELMAR_LATE_FILL", "0", &TVelmarRunSwitches::LateFillForced, 0},
      {"KV_VELMAR_LATE_FILL", "1", &TVelmarRunSwitches::LateFillForced, 1},
      {"KV_VELMAR_LATE_FILL", "yes", &TVelmarRunSwitches::LateFillForced, -1},
  };
  for (const auto& lCase : lCases) {
    SCOPED_TRACE(std::string(lCase.Name) + "=" + lCase.Value);
    EXPECT_EQ(ReadVelmarRunSwitches(Env({{lCase.Name, lCase.Value}}), vopNormal).*lCase.Field, lCase.Expected);
  }
  // The wall time has a floor of 100, so 50 is raised.
  EXPECT_EQ(ReadVelmarRunSwitches(Env({{"KV_VELMAR_FROMEMPTY_WALLMS", "50"}}), vopNormal).FromEmptyWallMs, 100);
  EXPECT_EQ(ReadVelmarRunSwitches(Env({{"KV_VELMAR_ANCHOR", "maxEdge"}}), vopNormal).AnchorMethod, amMaxEdge);
  EXPECT_EQ(ReadVelmarRunSwitches(Env({{"KV_VELMAR_STRIPRANK", "Placed"}}), vopNormal).StripRankMethod, srWeight);
}

TEST(VelmarRunSetup, FromEmptyTuningIsReadOnlyWithItsPurpose) {
  const auto lEnv = Env({{"KV_VELMAR_SEG", "byWidth"},
                         {"KV_VELMAR_CUT", "shorterCut"},
                         {"KV_VELMAR_LOC_K", "2.5"},
                         {"KV_VELMAR_REM", "stranded"},
                         {"KV_VELMAR_SEAL", "1"}});
  // With the normal purpose the five settings are ignored and the defaults stand, although the
  // environment holds them.
  const TVelmarRunSwitches lNormal = ReadVelmarRunSwitches(lEnv, vopNormal);
  EXPECT_EQ(lNormal.SegmentOrder, 0);
  EXPECT_EQ(lNormal.CutRule, 0);
  EXPECT_EQ(lNormal.LocationWeight, 1e12);
  EXPECT_FALSE(lNormal.StrandedRemnants);
  EXPECT_FALSE(lNormal.Seal);
  const TVelmarRunSwitches lFromEmpty = ReadVelmarRunSwitches(lEnv, vopFromEmpty);
  EXPECT_EQ(lFromEmpty.SegmentOrder, 3);
  EXPECT_EQ(lFromEmpty.CutRule, 3);
  EXPECT_EQ(lFromEmpty.LocationWeight, 2.5);
  EXPECT_TRUE(lFromEmpty.StrandedRemnants);
  EXPECT_TRUE(lFromEmpty.Seal);
  // Fewer remnants sets the top-position segment order and full-width bands.
  const TVelmarRunSwitches lFewer =
      ReadVelmarRunSwitches(Env({{"KV_VELMAR_SEG", "byWidth"}, {"KV_VELMAR_FEWER_REMNANTS", "1"}}), vopFromEmpty);
  // byWidth alone gave order 3 above; the fewer-remnants switch wins over it.
  EXPECT_EQ(lFewer.SegmentOrder, 7);
  EXPECT_EQ(lFewer.CutRule, 1);
}

TEST(VelmarRunSetup, DeadlinesTakeTheEarlierCap) {
  TSetupFixture lF;
  struct TCase {
    // In the three inputs 0 means not set. The run starts at tick 1000, so a hard cap of 3000 ms
    // ends at 4000 and a timeout of 2000 ms at 3000. The expected cap is the earlier of the
    // absolute tick and the relative cap; the main deadline is the earlier of that cap and the
    // soft budget.
    std::uint64_t AbsoluteTick;
    std::int64_t HardCapMs;
    std::int64_t TimeoutMs;
    std::uint64_t ExpectedCap;
    std::uint64_t ExpectedMain;
  };
  const std::uint64_t cMaxTick = std::numeric_limits<std::uint64_t>::max();
  const TCase lCases[] = {
      {0, 0, 0, 0, 0},                  // no deadline at all
      {0, 0, 2000, 0, 3000},            // only the soft budget
      {5000, 3000, 0, 4000, 4000},      // the relative cap is earlier
      {3000, 3000, 10000, 3000, 3000},  // the absolute tick is earlier
      {0, 9000, 500, 10000, 1500},      // the soft budget ends first
  };
  for (const auto& lCase : lCases) {
    SCOPED_TRACE(testing::Message() << lCase.AbsoluteTick << " " << lCase.HardCapMs << " " << lCase.TimeoutMs);
    TVelmarOptimizerConfig lConfig;
    lConfig.TimeoutHardDeadlineTick = lCase.AbsoluteTick;
    lConfig.TimeoutHardCapMs = lCase.HardCapMs;
    lConfig.TimeoutMs = lCase.TimeoutMs;
    auto lOptimizer = lF.Make(lConfig);
    // Set beforehand to show that a new run clears a failure left by an earlier one.
    lOptimizer->RunState().AccountingFailed = true;
    // Has to come before SetMainDeadline, which is limited by the cap stored here: in the third
    // row, without a timeout, the main deadline is the cap itself.
    BeginRunDeadlines(*lOptimizer, 1000);
    EXPECT_FALSE(lOptimizer->RunState().AccountingFailed);
    EXPECT_EQ(lOptimizer->RunState().HardDeadlineCap, lCase.ExpectedCap);
    // Only an absolute tick switches this on; a relative cap alone does not.
    EXPECT_EQ(lOptimizer->RunState().AbsoluteSetupDeadlineEnabled, lCase.AbsoluteTick != 0);
    EXPECT_EQ(SetMainDeadline(*lOptimizer, 1000), lCase.ExpectedMain);
    EXPECT_EQ(lOptimizer->RunState().SoftDeadline, lCase.ExpectedMain);
  }
  // Ticks near the end of the counter are held there.
  EXPECT_EQ(SaturatedTick(cMaxTick - 10, 100), cMaxTick);
  EXPECT_EQ(SaturatedTick(cMaxTick - 100, 100), cMaxTick);
  EXPECT_EQ(SaturatedTick(5, 0), 5U);

  // The time switch is armed only with the dynamic method switch on.
  TVelmarOptimizerConfig lConfig;
  lConfig.DynMethodSwitchMs = 700;
  auto lOff = lF.Make(lConfig);
  BeginRunDeadlines(*lOff, 1000);
  // Tick 0 means that the switch is not armed. Once on, it is due at 1000 + 700 = 1700.
  EXPECT_EQ(lOff->RunState().MethodSwitchTick, 0U);
  lConfig.DynMethodSwitchOn = true;
  auto lOn = lF.Make(lConfig);
  BeginRunDeadlines(*lOn, 1000);
  EXPECT_EQ(lOn->RunState().MethodSwitchTick, 1700U);
}

TEST(VelmarRunSetup, OfferedUnitsAndThePendingList) {
  TSetupFixture lF;
  TVelmarOptimizerConfig lConfig;
  auto lPlain = lF.Make(lConfig);
  const TVelmarOffer lAll = CountOfferedUnits(*lPlain, false);
  // Units count the members of a virtual belt, so its two copies of two members give 4.
  EXPECT_EQ(lAll.Total, 2 + 1 + 2 * 2 + 1);
  EXPECT_FALSE(lAll.Mixed());
  int lMandatoryEntries = 0;
  const std::vector<TPendingPiece> lEvery = BuildPendingList(*lPlain, false, lMandatoryEntries);
  // Entries count copies and not members: 2 + 1 + 2 + 1 = 6, where the units above came to 8.
  EXPECT_EQ(lEvery.size(), 6U);  // without a threshold the long belt stays in
  EXPECT_EQ(lMandatoryEntries, 6);
  // Occurrences are numbered from 1 within each belt.
  EXPECT_EQ(lEvery[0].OccurrenceSeq, 1);
  EXPECT_EQ(lEvery[1].OccurrenceSeq, 2);

  lConfig.OptionalPriorityBelow = 2;
  auto lThreshold = lF.Make(lConfig);
  const TVelmarOffer lOffer = CountOfferedUnits(*lThreshold, false);
  // Each copy of the virtual belt adds one unit to both sides: member 31 is mandatory and member
  // 32 optional.
  EXPECT_EQ(lOffer.Mandatory, 2 + 2 + 1);
  EXPECT_EQ(lOffer.Optional, 1 + 2);
  EXPECT_EQ(lOffer.Total, 8);
  EXPECT_TRUE(lOffer.Mixed());
  const std::vector<TPendingPiece> lFitting = BuildPendingList(*lThreshold, false, lMandatoryEntries);
  EXPECT_EQ(lFitting.size(), 5U);  // the long belt cannot fit the roll
  // Two entries of belt 1 and two of the virtual belt. Belt 2 is optional and belt 4 has been left
  // out.
  EXPECT_EQ(lMandatoryEntries, 4);
  // The true argument keeps out wholly optional belts. The virtual belt stays because one of its
  // members is mandatory.
  const std::vector<TPendingPiece> lSafe = BuildPendingList(*lThreshold, true, lMandatoryEntries);
  EXPECT_EQ(lSafe.size(), 4U);  // the optional belt stays out as well
  for (const auto& lEntry : lSafe) EXPECT_NE(lEntry.Source, &lF.Pieces[1]);

  // The active set-up deadline cuts the count short.
  lThreshold->RunState().AbsoluteSetupDeadlineEnabled = true;
  lThreshold->RunState().HardDeadlineCap = 1;
  lThreshold->SetClock([] { return std::uint64_t{5}; });
  EXPECT_TRUE(CountOfferedUnits(*lThreshold, true).DeadlineHit);
}

TEST(VelmarRunSetup, ASortPastTheDeadlineLeavesTheListAsItWas) {
  TSetupFixture lF;
  TVelmarOptimizerConfig lConfig;
  lConfig.OptionalPriorityBelow = 2;
  auto lOptimizer = lF.Make(lConfig);
  std::vector<TPendingPiece> lPending;
  // Belt 1 (mandatory) and belt 2 (optional) alternate. The occurrence is the list position, so it
  // is unique and shows the order: belt 1 holds the even numbers, belt 2 the odd ones.
  for (int i = 0; i < 50; ++i) lPending.push_back(MakePendingPiece(lF.Pieces[i % 2], i, false));
  const std::vector<TPendingPiece> lBefore = lPending;
  lOptimizer->RunState().HardDeadlineCap = 10;
  lOptimizer->SetClock([] { return std::uint64_t{20}; });
  // With true the deadline is respected: the clock reads 20 against a cap of 10, so the sort
  // reports false. A half-sorted list would be worse than the old order, hence the check of every
  // entry.
  EXPECT_FALSE(SortRunPending(*lOptimizer, lPending, true));
  for (std::size_t i = 0; i < lPending.size(); ++i) EXPECT_EQ(lPending[i].OccurrenceSeq, lBefore[i].OccurrenceSeq);
  // The ordinary set-up order without an absolute deadline sorts: mandatory belts first, in their built order.
  EXPECT_TRUE(SortRunPending(*lOptimizer, lPending, false));
  for (std::size_t i = 0; i < 25; ++i) {
    EXPECT_EQ(lPending[i].Source, &lF.Pieces[0]);
    // Equal belts must keep their order, so the first 25 entries carry 0, 2, 4 up to 48.
    EXPECT_EQ(lPending[i].OccurrenceSeq, static_cast<int>(2 * i));
  }
}

TEST(VelmarRunSetup, LateFillAndCoverageSafetyFollowTheOffer) {
  TSetupFixture lF;
  // The offers are filled by hand, so the belts in the fixture play no part in these decisions.
  TVelmarOffer lMixed;
  lMixed.Mandatory = 3;
  lMixed.Optional = 2;
  TVelmarOffer lMandatoryOnly;
  lMandatoryOnly.Mandatory = 3;
  TVelmarRunSwitches lDefault;
  TVelmarRunSwitches lForcedOn;
  lForcedOn.LateFillForced = 1;
  TVelmarRunSwitches lForcedOff;
  lForcedOff.LateFillForced = 0;
  TVelmarOptimizerConfig lConfig;
  lConfig.OptionalPriorityBelow = 2;
  auto lThreshold = lF.Make(lConfig);
  EXPECT_TRUE(LateFillOn(*lThreshold, lMandatoryOnly, lDefault));
  // An optional unit in the offer turns late fill off unless a switch forces it.
  EXPECT_FALSE(LateFillOn(*lThreshold, lMixed, lDefault));
  EXPECT_TRUE(LateFillOn(*lThreshold, lMixed, lForcedOn));
  EXPECT_FALSE(LateFillOn(*lThreshold, lMandatoryOnly, lForcedOff));
  EXPECT_FALSE(MixedSafetyMode(*lThreshold, lMixed));
  lConfig.MandatoryCoverageSafety = true;
  auto lSafe = lF.Make(lConfig);
  EXPECT_TRUE(MixedSafetyMode(*lSafe, lMixed));
  // Coverage safety with a mixed offer outranks even a forced late fill; with a mandatory-only
  // offer it does not interfere.
  EXPECT_FALSE(LateFillOn(*lSafe, lMixed, lForcedOn));
  EXPECT_TRUE(LateFillOn(*lSafe, lMandatoryOnly, lDefault));
  // A required anchor turns off both late fill and the mixed safety mode, whatever the offer.
  lSafe->SetRequiredAnchor(&lF.Pieces[0], 1, false);
  EXPECT_FALSE(LateFillOn(*lSafe, lMandatoryOnly, lDefault));
  EXPECT_FALSE(MixedSafetyMode(*lSafe, lMixed));
  // Without a threshold coverage safety does not count and no offer is mixed.
  lConfig.OptionalPriorityBelow = 0;
  auto lPlain = lF.Make(lConfig);
  EXPECT_FALSE(RunMandatoryCoverageSafety(*lPlain));
  // The safety option is still set here, and the offer still holds both counts. Without a
  // threshold neither matters, so late fill stays on.
  EXPECT_TRUE(LateFillOn(*lPlain, lMixed, lDefault));
}

TEST(VelmarRunSetup, TheRequiredSourceScanIsChargedOnce) {
  TSetupFixture lF;
  TVelmarOptimizerConfig lConfig;
  lConfig.OptionalPriorityBelow = 2;
  lConfig.MandatoryCoverageSafety = true;
  auto lOptimizer = lF.Make(lConfig);
  lOptimizer->SetRequiredAnchor(&lF.Pieces[0], 1, false);
  // An anchor alone owes no scan; adding a preserved belt makes the charge pending.
  EXPECT_TRUE(ChargeRequiredSourceSetup(*lOptimizer));  // no preservation: nothing owed
  EXPECT_EQ(lOptimizer->WorkScanElems(), 0);
  lOptimizer->AddRequiredPreservation(&lF.Pieces[0], 1);
  const std::int64_t lElems = lOptimizer->RequiredSourceSetupScanElems();
  EXPECT_GT(lElems, 0);
  EXPECT_TRUE(ChargeRequiredSourceSetup(*lOptimizer));
  EXPECT_EQ(lOptimizer->WorkScanElems(), lElems);
  EXPECT_FALSE(lOptimizer->RequiredSourceSetupChargePending());
  // A second call succeeds without adding to the scan counter, so callers may repeat it.
  EXPECT_TRUE(ChargeRequiredSourceSetup(*lOptimizer));
  EXPECT_EQ(lOptimizer->WorkScanElems(), lElems);

  // A budget smaller than the scan refuses it and leaves it owed.
  lConfig.WorkBudget = 18;
  // The new optimizer has its own pending charge; the one paid above does not carry over.
  auto lTight = lF.Make(lConfig);
  lTight->SetRequiredAnchor(&lF.Pieces[0], 1, false);
  lTight->AddRequiredPreservation(&lF.Pieces[0], 1);
  // A refused charge returns false and stays pending, so it is not mistaken for one already paid.
  EXPECT_FALSE(ChargeRequiredSourceSetup(*lTight));
  EXPECT_TRUE(lTight->RequiredSourceSetupChargePending());
}

TEST(VelmarRunSetup, TheCompletionReserveKeepsAQuarterOfTheTimeLeft) {
  TSetupFixture lF;
  struct TCase {
    const char* Name;
    bool Reserve;
    std::int64_t WorkBudget;
    std::uint64_t Main, Cap, Now;
    std::uint64_t ExpectedMain;
    // Empty text means that no reserve is taken, in which case the main deadline must stay as it
    // was.
    const char* ExpectedTrace;
  };
  // In the first row 4000 ms are left; a quarter is 1000, so the main deadline moves from 5000 to
  // 4000. In the second, 10 ms are left: three quarters are 7.5, cut to 7, which gives 1007 and a
  // reserve of 3. The other rows each break one condition.
  const TCase lCases[] = {
      {"applied", true, 0, 5000, 5000, 1000, 4000, " completion_reserve_ms=1000"},
      {"rounded down", true, 0, 1010, 1010, 1000, 1007, " completion_reserve_ms=3"},
      {"switch off", false, 0, 5000, 5000, 1000, 5000, ""},
      {"work budget set", true, 100, 5000, 5000, 1000, 5000, ""},
      {"no hard cap", true, 0, 5000, 0, 1000, 5000, ""},
      {"main deadline passed", true, 0, 5000, 5000, 5000, 5000, ""},
  };
  for (const auto& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TVelmarOptimizerSwitches lSwitches;
    lSwitches.CompletionReserve = lCase.Reserve;
    TVelmarOptimizerConfig lConfig;
    lConfig.WorkBudget = lCase.WorkBudget;
    TKvVelmarOptimizer lOptimizer(lF.Pieces, lConfig, TVelmarDeviceConfig{}, TVelmarMaterialConfig{},
                                  TVelmarRollConfig{}, lSwitches);
    // Both deadlines are set directly, because the step only reads and moves what the deadline
    // set-up has stored.
    lOptimizer.RunState().SoftDeadline = lCase.Main;
    lOptimizer.RunState().HardDeadlineCap = lCase.Cap;
    std::string lTrace;
    EXPECT_EQ(ApplyCompletionReserve(lOptimizer, lCase.Now, lTrace), lCase.ExpectedTrace[0] != '\0');
    EXPECT_EQ(lOptimizer.RunState().SoftDeadline, lCase.ExpectedMain);
    EXPECT_EQ(lTrace, lCase.ExpectedTrace);
  }
}
