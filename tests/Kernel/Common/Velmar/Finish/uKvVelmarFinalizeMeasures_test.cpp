/*
 * Checks the measures used while finishing a layout: a cheap signature, an exact snapshot, and the
 * score and tie-break of remnants. The signature is a weighted sum, so different layouts can share
 * one value, and MatchesSnapshot is what tells them apart.
 */
#include "Velmar/Finish/uKvVelmarFinalizeMeasures.h"

#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarTestLayouts.h"

TEST(VelmarFinalizeMeasures, SignatureWeighsRemnantsAndWasteOnly) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  EXPECT_EQ(LayoutSignature(lC), 0);
  lC.ReusableWaste = {{soRightAligned, {{1, 2, 3, 4}}}};
  lC.Waste = {{5, 6, 7, 8}};
  // 100003 + 10000019, stair 1 x 7 + 1 step x 3, its step 3 + 10 + 21 + 44 + 13, the waste 85 + 114 + 161 + 232 + 31.
  EXPECT_EQ(LayoutSignature(lC), 10100746);
  lC.Cuts.push_back({vcdVertical, 5, 0, 5, 3000});
  lC.AbsorbedWaste.push_back({0, 0, 10, 10});
  // Cuts and absorbed waste were added, yet the value stays the same: a change in these alone
  // cannot be seen by the signature.
  EXPECT_EQ(LayoutSignature(lC), 10100746);
}

TEST(VelmarFinalizeMeasures, SignatureMissesSomeChangesThatTheExactComparisonSees) {
  TKvVelmarCandidate lC = VelmarRoll(10000, 3000, true);
  lC.Waste = {{0, 0, 1000, 500}, {2000, 1000, 300, 300}};
  lC.Cuts = {{vcdVertical, 1000, 0, 1000, 3000}, {vcdHorizontal, 0, 500, 1000, 500}};
  const TVelmarLayoutSnapshot lSnapshot = TakeLayoutSnapshot(lC);
  const std::int64_t lSignature = LayoutSignature(lC);
  struct TCase {
    const char* Name;
    void (*Change)(TKvVelmarCandidate&);
  };
  const TCase lCases[] = {
      {"waste in the other order", [](TKvVelmarCandidate& aC) { std::swap(aC.Waste[0], aC.Waste[1]); }},
      {"a waste rectangle moved by (+19, -17)",
       [](TKvVelmarCandidate& aC) {
         // X weighs 17 and Y weighs 19 in a waste rectangle, so the move adds 19 x 17 = 323 and
         // takes away 17 x 19 = 323.
         aC.Waste[1].X += 19;
         aC.Waste[1].Y -= 17;
       }},
      {"cuts in the other order", [](TKvVelmarCandidate& aC) { std::swap(aC.Cuts[0], aC.Cuts[1]); }},
  };
  for (const TCase& lCase : lCases) {
    TKvVelmarCandidate lChanged = lC;
    lCase.Change(lChanged);
    EXPECT_EQ(LayoutSignature(lChanged), lSignature) << lCase.Name;
    EXPECT_FALSE(MatchesSnapshot(lChanged, lSnapshot)) << lCase.Name;
  }
  EXPECT_TRUE(MatchesSnapshot(lC, lSnapshot));
  TKvVelmarCandidate lRestored = VelmarRoll(10000, 3000, true);
  // Restoring into a fresh roll shows that the snapshot itself carries what the comparison looks
  // at.
  RestoreLayoutSnapshot(lRestored, lSnapshot);
  EXPECT_TRUE(MatchesSnapshot(lRestored, lSnapshot));
}

TEST(VelmarFinalizeMeasures, ScoreFallsByTheCuttingCostOfEveryMetreOfCut) {
  TKvVelmarCandidate lC = VelmarRoll(1000000, 300000, true);
  lC.Material.PricePerSqM = 100.0;
  lC.Material.Reusable.ValueFactor = 1.0;
  lC.Device.CutCostPerMeter = 2.0;
  lC.Material.CutCostPerMeter = 3.0;
  lC.ReusableWaste = {{soRightAligned, {{0, 0, 100000, 100000}}}};
  const double lScore = RemnantScore(lC);
  const double lTiebreak = RemnantTiebreak(lC);
  // The cut of 200000 counts as 2 metres, at 2 + 3 per metre from device and material: 10 in all.
  lC.Cuts.push_back({vcdHorizontal, 0, 100000, 200000, 100000});
  EXPECT_NEAR(RemnantScore(lC), lScore - 10.0, 1e-9);
  EXPECT_NEAR(RemnantTiebreak(lC), lTiebreak + 10.0, 1e-9);
  EXPECT_EQ(TotalCutLength(lC.Cuts), 200000);
  // The handling of each remnant enters the tie-break with its rank's cost.
  lC.Device.ReuseCost = 10.0;
  // The 20 is the cutting cost of 10 plus 10 for handling the single remnant.
  EXPECT_NEAR(RemnantTiebreak(lC), lTiebreak + 20.0, 1e-9);
}
