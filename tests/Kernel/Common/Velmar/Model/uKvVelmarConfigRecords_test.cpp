/*
 * Checks how settings from a material, a stock sheet, a device and a try configuration are turned
 * into the records the Velmar algorithm works with. The builders merge several sources, fill in
 * defaults, convert units and refuse bad values. Lengths in the JSON settings are in mm and come
 * out as hundredths of a mm, so 20 becomes 2000, while values set directly on the model objects
 * are already in that unit. Refusals are compared as text made of the exception class and its
 * message.
 */
#include "Velmar/Model/uKvVelmarConfigRecords.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Json/uKvJsonText.h"
#include "Model/Objects/uDevice.h"
#include "Model/Objects/uMaterial.h"
#include "Model/Objects/uSheet.h"
#include "Model/Objects/uSheetDefect.h"
#include "Settings/uTryConfigs.h"
#include "support/KvConfigTestSupport.h"
#include "support/KvModelTestSupport.h"

namespace {

using KvModelTest::Outcome;

// Empty text leaves the material's algorithm data as constructed, which is a different case from
// passing an empty JSON object.
std::shared_ptr<TMaterial> Material(const std::string& aData = "") {
  auto lMaterial = std::make_shared<TMaterial>();
  if (!aData.empty()) lMaterial->GetAlgorithmData()->SetData(aData);
  return lMaterial;
}

// The configuration with aVelmar as internals.algorithms.velmar.
struct TVelmarConfig {
  explicit TVelmarConfig(const std::string& aVelmar = "{}") {
    // The text is pasted into a larger JSON document before parsing, so it must be a complete JSON
    // value by itself.
    theConfig.GetInternals()->CustomAlgorithmOptions = TKvJsonText::Parse(R"({"velmar": )" + aVelmar + "}");
  }
  KvConfigTest::TInstalledConfig theConfig;
};

// Both the configuration and the material are locals that outlive the call, since the builder is
// given plain pointers to them. The built record is thrown away because only the refusal text
// matters here.
std::string MaterialOutcome(const std::string& aData, const std::string& aVelmar = "{}") {
  const TVelmarConfig lConfig(aVelmar);
  const auto lMaterial = Material(aData);
  return Outcome([&] { (void)BuildVelmarMaterialConfig(lMaterial.get(), &lConfig.theConfig); });
}

struct TLengthField {
  const char* Name;
  std::int64_t Actual;
  std::int64_t Expected;
};

// The name goes into the failure message because all fields share one comparison line, which would
// not tell which of them differed.
void ExpectFields(std::initializer_list<TLengthField> aFields) {
  for (const TLengthField& f : aFields) EXPECT_EQ(f.Actual, f.Expected) << f.Name;
}

}  // namespace

TEST(VelmarConfigRecords, AMaterialWithoutDataGetsTheDefaults) {
  const TVelmarConfig lConfig;
  const auto lMaterial = Material();
  // Switching reuse off is expressed through the minimum lengths: both become 2147483647, the
  // largest signed 32-bit number, instead of a separate flag being checked here.
  lMaterial->SetReuseWaste(false);
  const TVelmarMaterialConfig r = BuildVelmarMaterialConfig(lMaterial.get(), &lConfig.theConfig);
  EXPECT_EQ(r.SpliceCode, "default");
  EXPECT_TRUE(r.SetAllow);
  EXPECT_TRUE(r.Reusable.AllowStairs);
  EXPECT_TRUE(r.Reusable.CogAlternatives);
  EXPECT_TRUE(r.Reusable.LiftSafety.Enabled);
  EXPECT_DOUBLE_EQ(r.Reusable.ValueFactor, 0.5);
  // These are hundredths of a mm, so 750000 stands for 7500 mm.
  ExpectFields({{"SetMaxLimitedLength", r.SetMaxLimitedLength, 750000},
                {"SetMaxLimitedWidth", r.SetMaxLimitedWidth, 75000},
                {"SetUnlimitedLengthMaxWidth", r.SetUnlimitedLengthMaxWidth, 40000},
                {"MinStairWidth", r.Reusable.LiftSafety.MinStairWidth, 120000},
                {"ForkSpacing", r.Reusable.LiftSafety.ForkSpacing, 100000},
                {"CogMidpointTolerance", r.Reusable.LiftSafety.CogMidpointTolerance, 20000},
                {"SmallMachineMaxWidth", r.Reusable.SmallMachineMaxWidth, 120000},
                {"MaxCogOffset", r.Reusable.MaxCogOffset, 0},
                {"MinLongerLength without reuse", r.Reusable.MinLongerLength, 2147483647},
                {"MinShorterLength without reuse", r.Reusable.MinShorterLength, 2147483647}});
  lMaterial->SetReuseWaste(true);
  // This setter takes the internal unit, so 30000 comes back unchanged instead of being multiplied
  // by 100.
  lMaterial->SetMinLongerRecycleSize(30000);
  EXPECT_EQ(BuildVelmarMaterialConfig(lMaterial.get(), &lConfig.theConfig).Reusable.MinLongerLength, 30000);
  // A null material is accepted, but its splice code is empty, unlike the "default" of a material
  // without data.
  EXPECT_EQ(BuildVelmarMaterialConfig(nullptr, &lConfig.theConfig).SpliceCode, "");
}

TEST(VelmarConfigRecords, MaterialDataWinsOverTheConfigurationAndNestedKeysOverFlatOnes) {
  // The merge goes key by key and not object by object: the material also has a liftSafety object,
  // yet minStairWidth and enabled still come from here.
  const TVelmarConfig lConfig(R"({"value": {"maxCogOffset": 50, "liftSafety": {"forkSpacing": 900,
                                  "minStairWidth": 800, "enabled": false}}})");
  // An explicit 0 counts as a given value, so forkSpacing 0 beats the configuration's 900. The
  // nested setBaseExtra of 20 beats the flat 10, and setPerBeltExtra shows that a flat key alone
  // is still read.
  const auto lMaterial = Material(R"({"velmar": {"setBaseExtra": 10, "set": {"setBaseExtra": 20},
      "setPerBeltExtra": 7, "reuseWaste": {"liftSafety": {"forkSpacing": 0}, "maxStepCount": 3.9,
      "machineHandling": {"smallMachineMaxWidth": 1000}},
      "sizeProvisionBands": [{"lengthFrom": 100, "lengthTill": 0, "rate": 100}]}})");
  const TVelmarMaterialConfig r = BuildVelmarMaterialConfig(lMaterial.get(), &lConfig.theConfig);
  ExpectFields({{"SetBaseExtra", r.SetBaseExtra, 2000},
                {"SetPerBeltExtra", r.SetPerBeltExtra, 700},
                {"ForkSpacing of the material", r.Reusable.LiftSafety.ForkSpacing, 0},
                {"MinStairWidth of the configuration", r.Reusable.LiftSafety.MinStairWidth, 80000},
                {"MaxCogOffset of the configuration", r.Reusable.MaxCogOffset, 5000},
                {"MaxStepCount truncated", r.Reusable.MaxStepCount, 3},
                {"SmallMachineMaxWidth", r.Reusable.SmallMachineMaxWidth, 100000}});
  EXPECT_FALSE(r.Reusable.LiftSafety.Enabled);
  // The band is accepted although lengthTill 0 is below lengthFrom 100. The rate is a percentage
  // and is not scaled like the lengths; 100 is the highest value allowed.
  ASSERT_EQ(r.SizeProvisionBands.size(), 1u);
  EXPECT_EQ(r.SizeProvisionBands[0].LengthFrom, 10000);
  EXPECT_DOUBLE_EQ(r.SizeProvisionBands[0].Rate, 100.0);
}

TEST(VelmarConfigRecords, MaterialRefusalsNameTheirKey) {
  // Data is the material's own text and Velmar the configuration's. Keeping them apart lets a case
  // show that the message names the source the bad value came from.
  struct TCase {
    const char* Data;
    const char* Velmar;
    const char* Outcome;
  };
  // The forkSpacing case puts the bad value in the configuration, so its path starts with
  // config.internals and not with the material. List entries are named by an index counted from 0:
  // the empty first band is accepted and the error points at entry 1.
  const TCase lCases[] = {
      {R"({"velmar": {"reuseWaste": {"maxCogOffset": -1.5}}})", "{}",
       "EArgumentException: material.algorithmData.velmar.reuseWaste.maxCogOffset (-1.5 mm) must not be negative "
       "(0 = off)."},
      {R"({"velmar": {"reuseWaste": {"liftSafety": {"cogMidpointTolerance": -2}}}})", "{}",
       "EArgumentException: material.algorithmData.velmar.reuseWaste.liftSafety.cogMidpointTolerance (-2.0 mm) must "
       "not be negative (0 = strictest)."},
      {"{}", R"({"value": {"liftSafety": {"forkSpacing": -3}}})",
       "EArgumentException: config.internals.algorithms.velmar.value.liftSafety.forkSpacing (-3.0 mm) must not be "
       "negative (0 = fork geometry unknown, rule inert)."},
      {R"({"velmar": {"reuseWaste": {"maxRemnantsPerSheet": -2}}})", "{}",
       "EArgumentException: material.algorithmData.velmar.reuseWaste.maxRemnantsPerSheet (-2) must not be negative "
       "(0 = no cap)."},
      {R"({"velmar": {"reuseWaste": {"remnantPenaltySchedule": [1, -0.5]}}})", "{}",
       "EArgumentException: remnantPenaltySchedule[1]: multiplier -0.5 must not be negative."},
      {R"({"velmar": {"reuseWaste": {"remnantPenaltySchedule": [1, "x"]}}})", "{}",
       "EArgumentException: material.algorithmData.velmar.reuseWaste.remnantPenaltySchedule[1] must be a number."},
      {R"({"velmar": {"sizeProvisionBands": [{"rate": 100.5}]}})", "{}",
       "EArgumentException: sizeProvisionBands[0]: rate 100.5 is outside 0..100 percent."},
      {R"({"velmar": {"sizeProvisionBands": [{}, {"widthFrom": 30, "widthTill": 20}]}})", "{}",
       "EArgumentException: sizeProvisionBands[1]: widthFrom exceeds widthTill."},
      {R"({"velmar": {"sizeProvisionBands": [{"lengthTill": "long"}]}})", "{}",
       "EArgumentException: material.algorithmData.velmar.sizeProvisionBands[0].lengthTill must be a length."},
      {R"({"velmar": {"reuseWaste": {"machineHandling": {"smallMachineMaxWidth": 0}}}})", "{}",
       "EArgumentException: material.algorithmData.velmar.reuseWaste.machineHandling.smallMachineMaxWidth must be "
       "positive."},
      {R"({"velmar": {"reuseWaste": 5}})", "{}",
       "EArgumentException: material.algorithmData.velmar.reuseWaste must be an object."},
  };
  for (const TCase& c : lCases) EXPECT_EQ(MaterialOutcome(c.Data, c.Velmar), c.Outcome) << c.Data << c.Velmar;
}

TEST(VelmarConfigRecords, RollTakesTheStockItem) {
  auto lMaterial = Material();
  auto lSheet = std::make_shared<TSheet>();
  lSheet->SetMaterial(lMaterial);
  lSheet->SetId(7);
  lSheet->SetLength(500000);
  lSheet->SetWidth(120000);
  lSheet->SetPricePerSqM(12.5);
  lSheet->SetOrnament(oByWidth);
  TVelmarRollConfig r = BuildVelmarRollConfig(lSheet);
  EXPECT_EQ(r.Id, 7);
  // The limit of 1200 mm is inclusive: a width of 120000 gets no allowance, and one unit more gets
  // 2000.
  EXPECT_EQ(r.NarrowBlankTrimAllowance, 0) << "1200 mm wide";
  EXPECT_EQ(r.TeOrnament, 2);
  EXPECT_DOUBLE_EQ(r.PricePerSqM, 12.5);
  EXPECT_FALSE(r.PriceIsAssumed);
  lSheet->SetWidth(120001);
  lSheet->SetOrnament(oByLength);
  r = BuildVelmarRollConfig(lSheet);
  EXPECT_EQ(r.NarrowBlankTrimAllowance, 2000) << "1200.01 mm wide";
  EXPECT_EQ(r.TeOrnament, 1);

  auto lHole = std::make_shared<TSheetDefect>();
  lHole->SetPosX(0);
  lHole->SetPosY(100);
  lHole->SetLength(1000);
  lHole->SetWidth(1000);
  lSheet->GetHoles()->Add(lHole);
  EXPECT_EQ(Outcome([&] { BuildVelmarRollConfig(lSheet); }),
            "EArgumentException: Velmar stair stock holes must be aligned to the top edge (y=0).");
  // The list holds the same hole object, so moving it here also changes the one already added to
  // the sheet. It then passes, because it starts at the top edge.
  lHole->SetPosY(0);
  EXPECT_EQ(BuildVelmarRollConfig(lSheet).Holes.size(), 1u);
  lSheet->GetDefects()->Add(std::make_shared<TSheetDefect>());
  lSheet->GetDefects()->Add(std::make_shared<TSheetDefect>());
  // A result of 0 from rfind with start position 0 means the text begins with this prefix, so the
  // rest of the message is left open.
  EXPECT_EQ(Outcome([&] { BuildVelmarRollConfig(lSheet); }).rfind("EArgumentException: stock 7 has 2 defect(s).", 0),
            0u);
}

TEST(VelmarConfigRecords, EdgeDistanceSidesAndDevice) {
  // A side of -1 means absent and counts as 0. Only values below that are refused.
  EXPECT_EQ(VelmarEdgeSideDistance(-1), 0);
  EXPECT_EQ(VelmarEdgeSideDistance(0), 0);
  EXPECT_EQ(VelmarEdgeSideDistance(250), 250);
  EXPECT_EQ(Outcome([] { VelmarEdgeSideDistance(-2); }),
            "EArgumentException: minEdgeDistance side must be >= 0 (or absent).");
  TDevice lDevice;
  lDevice.GetMinEdgeDistance()->SetWest(-1);
  lDevice.GetMinEdgeDistance()->SetNorth(300);
  lDevice.SetEdgingCuts(ecVerticalFirst);
  const TVelmarDeviceConfig d = BuildVelmarDeviceConfig(&lDevice);
  // West maps to Left and north to Top. The -1 leaves the Left flag unset, so an absent side can
  // be told apart from one that was given.
  EXPECT_FALSE(d.MinEdgeDistanceSet.Left);
  EXPECT_TRUE(d.MinEdgeDistanceSet.Top);
  EXPECT_EQ(d.MinEdgeDistance.Top, 300);
  EXPECT_TRUE(d.OptionalEdging);
  EXPECT_EQ(d.EdgingCuts, vecVerticalFirst);
  EXPECT_FALSE(BuildVelmarDeviceConfig(nullptr).OptionalEdging);
}

TEST(VelmarConfigRecords, OptimiserDefaultsAndClamps) {
  const TVelmarConfig lDefaults;
  // Without a try the time limit is 0, and the purpose passed in is carried over as it is.
  const TVelmarOptimizerConfig d = BuildVelmarOptimizerConfig(nullptr, &lDefaults.theConfig, vopRefine);
  EXPECT_EQ(d.OptimizationPurpose, vopRefine);
  EXPECT_FALSE(d.PreferAreaFirst);
  EXPECT_TRUE(d.PreferFewerRemnants);
  EXPECT_TRUE(d.NarrowBlank.Enabled && d.NarrowBlank.AllowSeries && d.NarrowBlank.AllowDifferentWidths &&
              d.NarrowBlank.AllowDifferentSpliceAllowances);
  EXPECT_TRUE(d.ProductionOrder.EnforceSameOrder);
  EXPECT_EQ(d.PieceSelectionMode, "byDimensions");
  EXPECT_DOUBLE_EQ(d.TeBigThreshold, 0.35);
  ExpectFields({{"StockDfsMaxDepth", d.StockDfsMaxDepth, 1},
                {"StockDfsBranchLimit", d.StockDfsBranchLimit, 4},
                {"StockDfsOrderEvalBudget", d.StockDfsOrderEvalBudget, 12},
                {"StockDfsOrderEvalBudgetLarge", d.StockDfsOrderEvalBudgetLarge, 8},
                {"RecursiveFillMaxDepth", d.RecursiveFillMaxDepth, 5},
                {"RecursiveFillMaxRects", d.RecursiveFillMaxRects, 6},
                {"RecursiveFillMaxAnchors", d.RecursiveFillMaxAnchors, 10},
                {"RecursiveFillMaxOptions", d.RecursiveFillMaxOptions, 14},
                {"NarrowBlank.MaxWidth", d.NarrowBlank.MaxWidth, 40000},
                {"OptionalPriorityBelow", d.OptionalPriorityBelow, 0},
                {"TimeoutMs without a try", d.TimeoutMs, 0},
                {"WorkBudget", d.WorkBudget, 0}});

  // The two zeros are treated differently: the branch limit is raised to 1, while the depth stays
  // 0. The work budget is larger than 32 bits can hold and must not be cut on its way through.
  TVelmarConfig lConfig(R"({"stockDfsBranchLimit": 0, "recursiveFillMaxDepth": 0, "workBudget": 9000000000,
                            "value": {"cogTrace": true}})");
  lConfig.theConfig.GetInternals()->Priority.OptionalBelow = 3;
  TTryConfig lTry;
  lTry.theMaxSheetTimeOn = true;
  // Times in a try are in seconds and become milliseconds: 3 gives 3000 for both the timeout and
  // the hard cap, and 0.25 gives 250.
  lTry.theMaxSheetTimeS = 3;
  lTry.theDynMethodSwitch = 0.25;
  lTry.theFirstStepTries = 0;
  const TVelmarOptimizerConfig c = BuildVelmarOptimizerConfig(&lTry, &lConfig.theConfig, vopNormal);
  ExpectFields({{"StockDfsBranchLimit 0", c.StockDfsBranchLimit, 1},
                {"RecursiveFillMaxDepth 0", c.RecursiveFillMaxDepth, 0},
                {"TimeoutMs", c.TimeoutMs, 3000},
                {"TimeoutHardCapMs", c.TimeoutHardCapMs, 3000},
                {"DynMethodSwitchMs", c.DynMethodSwitchMs, 250},
                {"FirstStepTries", c.FirstStepTries, 1},
                {"WorkBudget beyond 32 bits", c.WorkBudget, 9000000000},
                {"OptionalPriorityBelow", c.OptionalPriorityBelow, 3}});
  // The settings ask for cogTrace but do not give enabled, and the built record has the trace off.
  EXPECT_FALSE(c.Value.CogTrace);

  // The same try is changed further, so its time limit is still on. A negative switch time becomes
  // 0 instead of being refused.
  lTry.theDynMethodSwitch = -1;
  lTry.theMaxSheetCombsOn = true;
  // The combination limit becomes a hard cap, which pulls the configured budget of 9000000000 down
  // to 1000000.
  lTry.theMaxSheetCombs = 1000000;
  const TVelmarOptimizerConfig h = BuildVelmarOptimizerConfig(&lTry, &lConfig.theConfig, vopNormal);
  ExpectFields({{"DynMethodSwitchMs of -1 s", h.DynMethodSwitchMs, 0},
                {"WorkBudgetHardCap", h.WorkBudgetHardCap, 1000000},
                {"WorkBudget above the cap", h.WorkBudget, 1000000}});
}
