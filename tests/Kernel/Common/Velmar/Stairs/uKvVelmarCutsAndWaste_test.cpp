#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "Velmar/Stairs/uKvVelmarGuillotine.h"
#include "support/VelmarCandidateChecker.h"
#include "uZrExceptions.h"

namespace {

std::vector<std::string> CutTexts(const TKvVelmarCandidate& aC) {
  std::vector<std::string> lTexts;
  for (const TVelmarCut& lCut : aC.Cuts) {
    lTexts.push_back(
        lCut.Direction == vcdHorizontal
            ? "H y=" + std::to_string(lCut.Y1) + " x " + std::to_string(lCut.X1) + ".." + std::to_string(lCut.X2)
            : "V x=" + std::to_string(lCut.X1) + " y " + std::to_string(lCut.Y1) + ".." + std::to_string(lCut.Y2));
  }
  return lTexts;
}

std::vector<std::vector<TVelmarRect>> Remnants(const TKvVelmarCandidate& aC) {
  std::vector<std::vector<TVelmarRect>> lList;
  for (const TVelmarStairWaste& lStair : aC.ReusableWaste) lList.push_back(lStair.Steps);
  return lList;
}

using TSteps = std::vector<std::vector<TVelmarRect>>;

}  // namespace

//  y=0    SSSSSSSSSSSSSSSS....     strip 1 ends at 8000
//         SSSSSSSSSSSS........     strip 2, the lone short last strip, ends at 6000
//  y=3000 ....................
TEST(VelmarCutsAndWaste, TwoStripsWithoutStairsGiveThreeRectangularRemnants) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, false);
  AddStrips(lC, {{0, 0, 8000, 1000}, {0, 1000, 6000, 1000}});
  ComputeCutsAndWaste(lC);
  EXPECT_EQ(CutTexts(lC), (std::vector<std::string>{"H y=1000 x 0..8000", "H y=2000 x 0..6000", "V x=6000 y 1000..3000",
                                                    "V x=8000 y 0..3000"}));
  EXPECT_TRUE(lC.Waste.empty());
  EXPECT_EQ(Remnants(lC), (TSteps{{{6000, 1000, 2000, 2000}}, {{0, 2000, 6000, 1000}}, {{8000, 0, 2000, 3000}}}));
  EXPECT_EQ(VelmarCandidateFaults(lC), "");
}

TEST(VelmarCutsAndWaste, TwoStripsWithStairsGiveOneRightAlignedStair) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  AddStrips(lC, {{0, 0, 8000, 1000}, {0, 1000, 6000, 1000}});
  ComputeCutsAndWaste(lC);
  EXPECT_EQ(Remnants(lC), (TSteps{{{0, 2000, 10000, 1000}, {6000, 1000, 4000, 1000}, {8000, 0, 2000, 1000}}}));
  EXPECT_EQ(CutTexts(lC), (std::vector<std::string>{"H y=1000 x 0..8000", "H y=2000 x 0..6000", "V x=6000 y 1000..2000",
                                                    "V x=8000 y 0..1000"}));
  EXPECT_TRUE(lC.Waste.empty());
  EXPECT_EQ(VelmarCandidateFaults(lC), "");
}

// The right remnants of strips 1 and 2 chain into one stair; the cut under strip 1 must not run on between its two
// steps.
TEST(VelmarCutsAndWaste, ChainedRightRemnantsKeepNoCutBetweenTheirSteps) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  AddStrips(lC, {{0, 0, 8000, 1000}, {0, 1000, 6000, 1000}, {0, 2000, 9000, 1000}});
  ComputeCutsAndWaste(lC);
  EXPECT_EQ(Remnants(lC)[0], (std::vector<TVelmarRect>{{6000, 1000, 3000, 1000}, {8000, 0, 1000, 1000}}));
  EXPECT_EQ(CheckVelmarStepJoints(lC), std::vector<std::string>{}) << DumpVelmarCandidate(lC);
  EXPECT_EQ(VelmarCandidateFaults(lC), "");
}

namespace {

// A random roll: size, edging, edging-cut order, reuse limits and stairs drawn per seed; with aHoles one or two
// holes at the roll start, the strips beside them.
TKvVelmarCandidate RandomLayout(unsigned aSeed, bool aHoles, TVelmarCogTrace* aTrace = nullptr) {
  std::mt19937 lRng(aSeed);
  std::uniform_int_distribution<int> lPick(0, 5);
  TKvVelmarCandidate lC =
      VelmarRoll(1000 * (5 + lPick(lRng)), 500 * (3 + lPick(lRng)), lPick(lRng) > 1, TVelmarSwitches{}, aTrace);
  lC.Device.EdgingCuts = static_cast<TVelmarEdgingCuts>(lPick(lRng) % 3);
  lC.Device.OriginEdgingCuts = static_cast<TVelmarOriginEdgingCuts>(lPick(lRng) % 2);
  if (lPick(lRng) < 2) lC.Roll.Edging = {50, 50, 50, 50};
  if (lPick(lRng) == 0) lC.Material.Reusable.MinShorterLength = 300;
  if (lPick(lRng) == 0) lC.Material.Reusable.MaxLongerLength = 4000;
  if (lPick(lRng) == 0) lC.Material.Reusable.MaxCogOffset = 100;
  if (lPick(lRng) == 0) lC.Material.Reusable.LiftSafety = {true, 0, 400, 0};
  if (lPick(lRng) < 2) {
    lC.Material.MinEdgeDistance = {0, 0, 150, 450};
    lC.Material.MinEdgeDistanceSet = {false, false, true, true};
    lC.Material.Reusable.Enabled = lPick(lRng) > 1;
  }
  lC.ValueConfig.CogTrace = aTrace != nullptr;
  std::int64_t lStartX = lC.Roll.Edging.Left;
  if (aHoles) {
    const std::int64_t lHoleLength = 200 + 100 * lPick(lRng);
    const std::int64_t lY = lC.Roll.RollWidth / 4;
    lC.Roll.Holes.push_back({lStartX, lY, lHoleLength, lC.Roll.RollWidth / 4});
    if (lPick(lRng) < 3) lC.Roll.Holes.push_back({lStartX, 2 * lY, lHoleLength / 2, lY});
    lStartX += lHoleLength;
  }
  AddRandomStrips(lC, lRng, lStartX);
  return lC;
}

}  // namespace

TEST(VelmarCutsAndWaste, RandomStripLayoutsPassTheChecker) {
  for (const bool lHoles : {false, true}) {
    for (unsigned lSeed = 1; lSeed <= 250; ++lSeed) {
      TKvVelmarCandidate lC = RandomLayout(lSeed, lHoles);
      ComputeCutsAndWaste(lC);
      ASSERT_EQ(VelmarCandidateFaults(lC), "") << "seed " << lSeed << (lHoles ? " with holes" : "");
    }
  }
}

// Edging 100 on every side of a 10000 x 3000 roll under a strip stack reaching x 6100 and y 1100: the edging waste
// and edging cuts for each edging-cut order and origin rule.
TEST(VelmarCutsAndWaste, EdgingWasteAndCutsFollowTheCutOrder) {
  struct TCase {
    TVelmarEdgingCuts Cuts;
    TVelmarOriginEdgingCuts Origin;
    std::vector<TVelmarRect> Waste;
    std::vector<std::string> CutList;
  };
  const std::vector<TCase> lCases = {
      {vecOptimal, voeDefault, {{0, 0, 6100, 100}, {0, 100, 100, 1000}}, {"V x=100 y 100..1100", "H y=100 x 0..6100"}},
      {vecOptimal,
       voeTwoFullCuts,
       {{0, 0, 100, 100}, {100, 0, 6000, 100}, {0, 100, 100, 1000}},
       {"V x=100 y 0..1100", "H y=100 x 100..6100"}},
      {vecHorizontalFirst,
       voeDefault,
       {{0, 0, 10000, 100}, {0, 100, 100, 2800}, {9900, 100, 100, 2800}, {0, 2900, 10000, 100}},
       {"V x=100 y 100..2900", "V x=9900 y 100..2900", "H y=100 x 0..10000", "H y=2900 x 0..10000"}},
      {vecHorizontalFirst,
       voeTwoFullCuts,
       {{0, 0, 100, 100}, {100, 0, 9900, 100}, {0, 100, 100, 2900}, {9900, 100, 100, 2800}, {100, 2900, 9900, 100}},
       {"V x=100 y 0..3000", "V x=9900 y 100..2900", "H y=100 x 100..10000", "H y=2900 x 100..10000"}},
      {vecVerticalFirst,
       voeDefault,
       {{100, 0, 9800, 100}, {0, 0, 100, 3000}, {9900, 0, 100, 3000}, {100, 2900, 9800, 100}},
       {"V x=100 y 0..3000", "V x=9900 y 0..3000", "H y=100 x 100..9900", "H y=2900 x 100..9900"}},
      {vecVerticalFirst,
       voeTwoFullCuts,
       {{0, 0, 100, 100}, {100, 0, 9800, 100}, {0, 100, 100, 2900}, {9900, 0, 100, 3000}, {100, 2900, 9800, 100}},
       {"V x=100 y 0..3000", "V x=9900 y 0..3000", "H y=100 x 100..9900", "H y=2900 x 100..9900"}},
  };
  for (const TCase& lCase : lCases) {
    TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
    lC.Roll.Edging = {100, 100, 100, 100};
    lC.Device.EdgingCuts = lCase.Cuts;
    lC.Device.OriginEdgingCuts = lCase.Origin;
    AppendStripEdging(lC, 6100, 1100);
    EXPECT_EQ(lC.Waste, lCase.Waste) << lCase.Cuts << "/" << lCase.Origin;
    EXPECT_EQ(CutTexts(lC), lCase.CutList) << lCase.Cuts << "/" << lCase.Origin;
    // The whole layout with its strip passes the checker.
    TKvVelmarCandidate lFull = VelmarRoll(10000, 3000, true);
    lFull.Roll.Edging = lC.Roll.Edging;
    lFull.Device = lC.Device;
    AddStrips(lFull, {{100, 100, 6000, 1000}});
    ComputeCutsAndWaste(lFull);
    EXPECT_EQ(VelmarCandidateFaults(lFull), "") << lCase.Cuts << "/" << lCase.Origin;
  }
}

// A bottom band narrower than the bottom edge distance cannot be cut off: it goes with the strip above it and the
// cut between them goes; a band exactly as wide as the distance stays plain waste.
TEST(VelmarCutsAndWaste, NarrowBottomBandIsAbsorbedIntoTheStrip) {
  for (const std::int64_t lBand : {300, 500}) {
    TKvVelmarCandidate lC = VelmarRoll(10000, 3000, false);
    lC.Material.Reusable.Enabled = false;
    lC.Roll.MinEdgeDistance.Bottom = 500;
    lC.Roll.MinEdgeDistanceSet.Bottom = true;
    AddStrips(lC, {{0, 0, 10000, 3000 - lBand}});
    ComputeCutsAndWaste(lC);
    const TVelmarRect lBandRect{0, 3000 - lBand, 10000, lBand};
    if (lBand < 500) {
      EXPECT_EQ(lC.AbsorbedWaste, std::vector<TVelmarRect>{lBandRect});
      EXPECT_TRUE(lC.Waste.empty());
      EXPECT_TRUE(lC.Cuts.empty());
    } else {
      EXPECT_TRUE(lC.AbsorbedWaste.empty());
      EXPECT_EQ(lC.Waste, std::vector<TVelmarRect>{lBandRect});
      EXPECT_EQ(CutTexts(lC), std::vector<std::string>{"H y=2500 x 0..10000"});
    }
    EXPECT_EQ(VelmarCandidateFaults(lC), "") << lBand;
  }
}

// A segment layout: segments side by side from the left, the free part under each becomes a bottom remnant, and
// touching bottom remnants reaching farther up to the right become one stair.
TEST(VelmarCutsAndWaste, SegmentLayoutsPassTheCheckerWithAndWithoutHoles) {
  for (const int lVariant : {0, 1, 2}) {
    const TVelmarSwitches lSwitches{.BaselineHoles = lVariant == 2};
    TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true, lSwitches);
    lC.IsSegmentLayout = true;
    if (lVariant > 0) lC.Roll.Holes.push_back({9000, 0, 1000, 800});
    AddStrips(lC, {{0, 0, 3000, 2000}, {3000, 0, 3000, 1500}, {6000, 0, 2500, 1000}});
    ComputeCutsAndWaste(lC);
    EXPECT_EQ(VelmarCandidateFaults(lC), "") << "variant " << lVariant;
    if (lVariant == 0) {
      ASSERT_FALSE(lC.ReusableWaste.empty());
      EXPECT_GE(lC.ReusableWaste.front().Steps.size() + lC.ReusableWaste.back().Steps.size(), 3u)
          << DumpVelmarCandidate(lC);
    }
  }
}

// A strip layout on a roll with a hole at its start: the strips lie right of the hole and no cut runs through it.
TEST(VelmarCutsAndWaste, HoledRollStripLayoutPassesTheChecker) {
  for (const bool lBaseline : {false, true}) {
    const TVelmarSwitches lSwitches{.BaselineHoles = lBaseline};
    TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true, lSwitches);
    lC.Roll.Holes.push_back({0, 1000, 1500, 1000});
    AddStrips(lC, {{1500, 0, 6000, 1200}, {1500, 1200, 4000, 800}});
    ComputeCutsAndWaste(lC);
    EXPECT_EQ(VelmarCandidateFaults(lC), "") << lBaseline;
    EXPECT_FALSE(lC.ReusableWaste.empty());
  }
}

namespace {

TVelmarCogTrace TraceLayouts(unsigned aFirstSeed, unsigned aCount) {
  TVelmarCogTrace lTrace;
  for (unsigned lSeed = aFirstSeed; lSeed < aFirstSeed + aCount; ++lSeed) {
    TKvVelmarCandidate lC = RandomLayout(lSeed, lSeed % 2 == 0, &lTrace);
    lC.Material.Reusable.LiftSafety = {true, 0, 400, 0};
    ComputeCutsAndWaste(lC);
  }
  return lTrace;
}

std::int64_t TotalCount(const TVelmarCogTrace& aTrace) {
  std::int64_t lSum = 0;
  for (const auto& lEntry : aTrace.Entries()) lSum += lEntry.second;
  return lSum;
}

}  // namespace

// Each optimiser owns its trace counters; two threads counting at once share nothing, and their merged counts are
// those of one thread doing both halves.
TEST(VelmarCutsAndWasteThreads, CogTraceCountsOfTwoThreadsMergeToTheSerialCounts) {
  TVelmarCogTrace lSerial = TraceLayouts(1, 1000);
  lSerial.Merge(TraceLayouts(1001, 1000));
  ASSERT_GT(TotalCount(lSerial), 0);
  TVelmarCogTrace lA;
  TVelmarCogTrace lB;
  std::thread lFirst([&] { lA = TraceLayouts(1, 1000); });
  std::thread lSecond([&] { lB = TraceLayouts(1001, 1000); });
  lFirst.join();
  lSecond.join();
  lA.Merge(lB);
  EXPECT_EQ(lA.Entries(), lSerial.Entries());
  EXPECT_EQ(lA.Lines(), lSerial.Lines());
}

namespace {

TKvVelmarCandidate NarrowBlankRoll(std::int64_t aCap) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, false);
  lC.NarrowBlankMaxWidth = aCap;
  AddStrips(lC, {{0, 10, 5000, 40}});
  lC.Strips[0].Blocks[0].Kind = bkNarrowBlank;
  lC.Strips[0].Blocks[0].Members.push_back({nullptr, 0, 0, 5000, 40, false});
  return lC;
}

}  // namespace

// A band of 5 under a narrow-blank strip 40 wide folds into it within a cap of 45; a cap of 44 refuses the fold.
TEST(VelmarCutsAndWaste, NarrowBlankFoldsStayWithinTheProductionWidth) {
  TKvVelmarCandidate lC = NarrowBlankRoll(45);
  lC.AbsorbedWaste = {{0, 5, 5000, 5}};
  EXPECT_TRUE(FoldNarrowBlankEdgeBands(lC));
  EXPECT_EQ(lC.Strips[0].Y, 5);
  EXPECT_EQ(lC.Strips[0].StripWidth, 45);
  EXPECT_EQ(lC.Strips[0].Blocks[0].Members[0].OffsetY, 5);
  EXPECT_TRUE(lC.AbsorbedWaste.empty());

  TKvVelmarCandidate lTight = NarrowBlankRoll(44);
  lTight.AbsorbedWaste = {{0, 5, 5000, 5}};
  try {
    FoldNarrowBlankEdgeBands(lTight);
    FAIL() << "no exception";
  } catch (const Exception& lE) {
    EXPECT_STREQ(lE.what(), "final narrow-blank edge fold exceeds production-width cap: 40 + 5 > 44");
  }
  // A band beside a strip of solo blocks is not folded.
  TKvVelmarCandidate lSolo = NarrowBlankRoll(44);
  lSolo.Strips[0].Blocks[0].Kind = bkSolo;
  lSolo.AbsorbedWaste = {{0, 5, 5000, 5}};
  EXPECT_FALSE(FoldNarrowBlankEdgeBands(lSolo));
}

TEST(VelmarCutsAndWaste, NarrowBlankEdgeGateRefusesAnEdgeBandPastTheCap) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, false);
  lC.NarrowBlankMaxWidth = 44;
  lC.Roll.MinEdgeDistance.Top = 5;
  lC.Roll.MinEdgeDistanceSet.Top = true;
  AddStrips(lC, {{0, 3, 5000, 42}});
  lC.Strips[0].GroupId = 7;
  lC.Strips[0].Blocks[0].Kind = bkNarrowBlank;
  lC.Waste = {{0, 0, 5000, 3}};
  try {
    CheckNarrowBlankEdgeWaste(lC);
    FAIL() << "no exception";
  } catch (const Exception& lE) {
    EXPECT_STREQ(lE.what(), "final narrow-blank edge waste exceeds production-width cap: group 7, 45 > 44");
  }
  lC.Switches.NoEdgeGate = true;
  EXPECT_NO_THROW(CheckNarrowBlankEdgeWaste(lC));
}

// Three strips and a remnant in a pinwheel: the derivation can only cut through the remnant, which then goes back
// to plain waste instead of being kept whole with a cut inside it.
TEST(VelmarCutsAndWaste, RemnantCutThroughByTheDerivationBecomesWaste) {
  TKvVelmarCandidate lC = VelmarRoll(3000, 3000, true);
  AddStrips(lC, {{0, 0, 2000, 1000}, {2000, 0, 1000, 2000}, {1000, 2000, 2000, 1000}});
  const TVelmarRect lStep{0, 1000, 1000, 2000};
  lC.ReusableWaste.push_back({soRightAligned, {lStep}});
  DeriveGuillotineCuts(lC);
  EXPECT_FALSE(CheckVelmarCutCrossings(lC).empty());
  DropCrossedRemnants(lC);
  EXPECT_TRUE(lC.ReusableWaste.empty());
  EXPECT_NE(std::find(lC.Waste.begin(), lC.Waste.end(), lStep), lC.Waste.end());
  EXPECT_EQ(VelmarCandidateFaults(lC), "");
}
