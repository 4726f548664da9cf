// The search credits and bounds: the bookkeeping of a placed piece, the credit of a first piece, remnant values,
// the outward rounding and the rigorous money bound; the variant score with its credit terms, the admission test,
// the optimistic score and the order of reuse-strip roots.
#include "Ostra/Search/uKvOstraScoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Driver/uKvAlgorithmPieces.h"
#include "Driver/uKvPieceGroup.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "Kernel/Common/Ostra/OstraTestFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraLearnedScore.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "support/LayoutFixture.h"

namespace {

using namespace ostra_test;

constexpr double cInf = std::numeric_limits<double>::infinity();
constexpr double cNaN = std::numeric_limits<double>::quiet_NaN();
const auto cRotate = TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate);

class OstraScoringTest : public testing::Test {
 public:
  TKvOstraPiece* Add(std::int64_t aId, TKvAlgorithmPiece::TTransformations aTransformations = 0) {
    theWorld.theAlgorithmPieces.Add(
        std::make_unique<TKvAlgorithmPiece>(theWorld.theFixture.Piece(aId), false, 0, aTransformations, 900, 1, 0, 0));
    theWorld.thePieces.Add(
        std::make_unique<TKvOstraPiece>(theWorld.theAlgorithmPieces[theWorld.theAlgorithmPieces.GetCount() - 1]));
    return theWorld.thePieces[theWorld.thePieces.Count() - 1];
  }
  IFormat& Format(std::int64_t aId) { return *theWorld.theFixture.Piece(aId); }
  void SetMoney(std::int64_t aId, double aPrice, double aStorage, std::int32_t aPriority) {
    Format(aId).SetSellingPrice(aPrice);
    Format(aId).SetStorageCost(aStorage);
    Format(aId).SetPriority(aPriority);
  }

  void Configure(std::int64_t aTotalField = 0) {
    theOptimizer.Configure(theTry, theConfig, std::make_unique<TKvOstraPieces>(theWorld.thePieces), 1, aTotalField);
  }
  // A root over the optimiser's own pieces and configuration.
  std::unique_ptr<TKvOstraCandidate> Root() const {
    return std::make_unique<TKvOstraCandidate>(*theOptimizer.GetMyPieces(), &theOptimizer.GetConfiguration());
  }

  TOstraWorld theWorld;
  TKvConfiguration theConfig = PlainConfiguration();
  TOptimizerConfig theTry;
  TKvOstraOptimizer theOptimizer;
};

// Restores the process-wide learned-score switch.
class TMlSwitch {
 public:
  explicit TMlSwitch(bool aOn) : theBefore(ostra::IsMlEmbedded()) { ostra::SetMlEmbedded(aOn); }
  ~TMlSwitch() { ostra::SetMlEmbedded(theBefore); }

 private:
  bool theBefore;
};

}  // namespace

TEST(OstraOutwardRounding, StepsAwayFromTheExactValueAndKeepsSubnormalsOut) {
  struct TCase {
    double theValue;
    double theUp;
    double theDown;
  };
  const TCase lCases[] = {
      {1.0, std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0)},
      {-1.0, std::nextafter(-1.0, 0.0), std::nextafter(-1.0, -2.0)},
      {0.0, 0.0, 0.0},
      {DBL_TRUE_MIN, DBL_MIN, 0.0},
      {-DBL_TRUE_MIN, 0.0, -DBL_MIN},
      {DBL_MAX, cInf, std::nextafter(DBL_MAX, 0.0)},
      {cInf, cInf, cInf},
  };
  for (const TCase& k : lCases) {
    SCOPED_TRACE(k.theValue);
    EXPECT_EQ(ostra::RoundUpOutward(k.theValue), k.theUp);
    EXPECT_EQ(ostra::RoundDownOutward(k.theValue), k.theDown);
  }
  EXPECT_TRUE(std::isnan(ostra::RoundUpOutward(cNaN)));
}

// Input order kept: 0 and 2 are one search group (100 x 50 mm), 1 and 3 groups of their own.
TEST_F(OstraScoringTest, APlacedPieceLeavesTheListsAndHandsItsGroupToTheNextAvailableMember) {
  theConfig.PreserveInputOrder = true;
  Add(2);
  Add(3);
  Add(2);
  Add(1);
  Configure();
  const TKvOstraPieces& p = *theOptimizer.GetMyPieces();
  const std::int32_t A = p[0]->SearchGroupId, B = p[1]->SearchGroupId, C = p[3]->SearchGroupId;
  ASSERT_EQ(p[2]->SearchGroupId, A);
  auto c = Root();
  ASSERT_EQ(c->GetAvailableGroups(), (std::vector<std::int32_t>{A, B, C}));
  ASSERT_EQ(c->GetAvailableGroupPieces(), (std::vector<std::int32_t>{0, 1, 3}));

  // A member that is not its group's representative changes nothing but the available pieces and sizes.
  TKvOstraCandidate lOther(*c);
  theOptimizer.RecordPlacedPiece(lOther, 2);
  EXPECT_EQ(lOther.GetAvailablePieces(), (std::vector<std::int32_t>{0, 1, 3}));
  EXPECT_EQ(lOther.GetAvailableGroups(), (std::vector<std::int32_t>{A, B, C}));
  EXPECT_EQ(lOther.GetAvailableGroupPieces(), (std::vector<std::int32_t>{0, 1, 3}));
  std::int32_t lSum = 0;
  ASSERT_TRUE(lOther.AvailableSizes().TryGetValue(10000, lSum));
  EXPECT_EQ(lSum, 5000);
  ASSERT_TRUE(lOther.AvailableSizes().TryGetValue(5000, lSum));
  EXPECT_EQ(lSum, 10000);

  // The representative hands over to piece 2, which stands after B's representative: A moves behind B.
  theOptimizer.RecordPlacedPiece(*c, 0);
  EXPECT_EQ(c->GetAvailablePieces(), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(c->GetAvailableGroups(), (std::vector<std::int32_t>{B, A, C}));
  EXPECT_EQ(c->GetAvailableGroupPieces(), (std::vector<std::int32_t>{1, 2, 3}));
  // The last member of a group takes the group out of both lists.
  theOptimizer.RecordPlacedPiece(*c, 1);
  theOptimizer.RecordPlacedPiece(*c, 2);
  EXPECT_EQ(c->GetAvailableGroups(), (std::vector<std::int32_t>{C}));
  EXPECT_EQ(c->GetAvailableGroupPieces(), (std::vector<std::int32_t>{3}));
  EXPECT_FALSE(c->AvailableSizes().TryGetValue(10000, lSum));
  // Its sizes are gone too: a second booking of the same piece is an error.
  EXPECT_THROW(theOptimizer.RecordPlacedPiece(*c, 2), std::exception);
}

// A piece of price 10, storage 2 and priority 50 lowers the credit by 13 with its priority share, by 8 without.
TEST_F(OstraScoringTest, APlacedPieceLowersTheCreditByItsMarginWithTheBoostWhereTheSearchCountsIt) {
  struct TCase {
    const char* theName;
    bool theMl;
    bool theIgnoreBoost;
    std::int32_t theWideTierMin;
    double theDrop;
  };
  // Piece 1 at priority 50 and piece 3 at 0 make priority the primary order; one piece is at the top tier.
  const TCase lCases[] = {
      {"learned score on", true, false, 1, 13.0},
      {"priority first with a wide top tier", false, false, 1, 8.0},
      {"priority first with a narrow top tier", false, false, 2, 13.0},
      {"boosts ignored", true, true, 1, 8.0},
  };
  SetMoney(1, 10.0, 2.0, 50);
  SetMoney(3, 1.0, 0.0, 0);
  Add(1);
  Add(3);
  for (const TCase& k : lCases) {
    SCOPED_TRACE(k.theName);
    const TMlSwitch lMl(k.theMl);
    theConfig.Tuning = DefaultTuning();
    theConfig.Tuning.SuperPrioMaxPriority = 50;
    theConfig.Tuning.WideSuperTierMinPieces = k.theWideTierMin;
    // Densely packed pieces whose priority shares are worth less than the stock: the search ignores the shares.
    if (k.theIgnoreBoost) {
      theConfig.Tuning.DensePackingThreshold = 0.0;
      theConfig.Tuning.PriorityBoostThreshold = 1e9;
    }
    Configure(k.theIgnoreBoost ? std::int64_t{10000000000} : 0);
    ASSERT_TRUE(theOptimizer.GetUsePriorityPrimary());
    ASSERT_EQ(theOptimizer.GetConfiguration().IgnorePriorityBoostInSearchCredit, k.theIgnoreBoost);
    auto c = Root();
    const double lCredit = c->GetRemainingCredit(), lPositive = c->GetRemainingPositiveCredit();
    theOptimizer.RecordPlacedPiece(*c, 0);
    EXPECT_DOUBLE_EQ(c->GetRemainingCredit(), lCredit - k.theDrop);
    EXPECT_DOUBLE_EQ(c->GetRemainingPositiveCredit(), lPositive - k.theDrop);
  }
  // A piece that costs more to store than it sells for lowers the credit, not the positive credit.
  SetMoney(3, 1.0, 4.0, 0);
  Configure();
  auto c = Root();
  const double lCredit = c->GetRemainingCredit(), lPositive = c->GetRemainingPositiveCredit();
  theOptimizer.RecordPlacedPiece(*c, 1);
  EXPECT_DOUBLE_EQ(c->GetRemainingCredit(), lCredit + 3.0);
  EXPECT_DOUBLE_EQ(c->GetRemainingPositiveCredit(), lPositive);
}

TEST_F(OstraScoringTest, ARemnantIsWorthItsExpectedUseWithinTheRemnantSizesAndNeverLessThanNothing) {
  struct TCase {
    const char* theName;
    std::int32_t theLength;
    std::int32_t theWidth;
    double theUsage;
    double theReuseCost;
    double theExpected;
  };
  // Remnants 20..80 000 long and 10..40 000 wide; material 10 per m^2 at twice the price; 2 kg/m^2 at 0.5 per kg.
  // 50 000 x 20 000 is 0.1 m^2: 0.1 x 0.5 x 10 x 2 + 0.1 x 2 x 0.5 = 1.1.
  const TCase lCases[] = {
      {"inside the sizes", 50000, 20000, 0.5, 0.0, 1.1},
      {"turned", 20000, 50000, 0.5, 0.0, 1.1},
      {"less the cost of keeping it", 50000, 20000, 0.5, 0.6, 0.5},
      {"a cost above the value", 50000, 20000, 0.5, 2.0, 0.0},
      {"use above 1 counts as 1", 50000, 20000, 3.0, 0.0, 2.1},
      {"a use that is no number", 50000, 20000, cNaN, 0.0, 0.0},
      {"shorter than the longer minimum", 19999, 10000, 0.5, 0.0, 0.0},
      {"narrower than the shorter minimum", 50000, 9999, 0.5, 0.0, 0.0},
      {"longer than the longer maximum", 80001, 20000, 0.5, 0.0, 0.0},
      {"wider than the shorter maximum", 50000, 40001, 0.5, 0.0, 0.0},
      {"no area", 0, 20000, 0.5, 0.0, 0.0},
  };
  theConfig.ReuseWaste = true;
  theConfig.MinRecycleLongerDim = 20000;
  theConfig.MinRecycleShorterDim = 10000;
  theConfig.MaxRecycleLongerDim = 80000;
  theConfig.MaxRecycleShorterDim = 40000;
  theConfig.PriceToCostMultiplier = 2.0;
  theConfig.WeightOfSqM = 2.0;
  theConfig.UtilizationCostPerKg = 0.5;
  Add(1);
  for (const TCase& k : lCases) {
    SCOPED_TRACE(k.theName);
    theConfig.ReusableWasteExpectedUsage = k.theUsage;
    theConfig.ReuseCost = k.theReuseCost;
    Configure();
    EXPECT_NEAR(theOptimizer.ReusableRemnantValue(k.theLength, k.theWidth), k.theExpected, 1e-12);
  }
  theConfig.ReuseWaste = false;
  Configure();
  EXPECT_EQ(theOptimizer.ReusableRemnantValue(50000, 20000), 0.0);
}

// The open segment beside a placed 400 x 200 mm piece is too wide to be a remnant; cut to the widest remnant it is.
TEST_F(OstraScoringTest, TheReusableLiftCutsTheOpenSegmentToTheWidestRemnant) {
  theConfig.ReuseWaste = true;
  theConfig.MaxRecycleShorterDim = 10000;
  theConfig.ReusableWasteExpectedUsage = 1.0;
  Add(3);
  Add(2);
  Configure();
  auto c = Root();
  EXPECT_EQ(theOptimizer.CalcReusableLift(*c), 0.0);  // nothing placed yet
  ASSERT_TRUE(c->AddPiece(theOptimizer.GetMyPieces()->GetItem(0), 0, 0, false, cdVertical, false, 0));
  const TKvSegment* g = c->GetSegment();
  ASSERT_NE(g, nullptr);
  ASSERT_GT(std::min(g->GetLength(), g->GetWidth()), 10000);
  EXPECT_EQ(theOptimizer.ReusableRemnantValue(g->GetLength(), g->GetWidth()), 0.0);
  const double lAlongLength = theOptimizer.ReusableRemnantValue(g->GetLength(), 10000);
  const double lAlongWidth = theOptimizer.ReusableRemnantValue(10000, g->GetWidth());
  EXPECT_GT(std::max(lAlongLength, lAlongWidth), 0.0);
  EXPECT_DOUBLE_EQ(theOptimizer.CalcReusableLift(*c), std::max(lAlongLength, lAlongWidth));
}

// Pieces 1 (600 x 300 mm, credit 20 + 20) and 3 (400 x 200 mm, credit 7 + 7) share the top priority on a strict root; a
// turned piece 3 fits after piece 1 along the 1000 mm side (600 + 4 + 200 mm, over 75 % of it).
TEST_F(OstraScoringTest, AFirstTopPieceOnAStrictRootEarnsThePartnerThatFillsTheLongSideWithIt) {
  struct TCase {
    const char* theName;
    bool theStrictRoot;
    std::int64_t thePartner;
    bool thePartnerTurns;
    std::int32_t thePartnerPriority;
    double theExpected;
  };
  const TCase lCases[] = {
      {"strict root with a turnable partner", true, 3, true, 100, 54.0},
      {"the partner cannot turn", true, 3, false, 100, 40.0},
      {"not a strict root", false, 3, true, 100, 40.0},
      {"the partner of another priority", true, 3, true, 99, 40.0},
      // 600 + 4 + 100 mm fill less than three quarters of the side.
      {"a partner too short", true, 2, true, 100, 40.0},
  };
  theConfig.Tuning.SuperPrioMaxPriority = 99;
  theConfig.Tuning.SuperPrioBroadTierMinPieces = 2;
  theConfig.Tuning.SuperTierFullFitRatio = 0.0;
  theConfig.Tuning.SuperTierSubsetMaxAreaRatio = 10.0;
  for (const TCase& k : lCases) {
    SCOPED_TRACE(k.theName);
    SetMoney(1, 20.0, 0.0, 100);
    const std::int64_t lFiller = k.thePartner == 3 ? 2 : 3;
    SetMoney(k.thePartner, 7.0, 0.0, k.thePartnerPriority);
    SetMoney(lFiller, 1.0, 0.0, 0);
    theWorld.thePieces.Clear();
    Add(1);
    Add(k.thePartner, k.thePartnerTurns ? cRotate : 0);
    Add(lFiller);
    Configure();
    ASSERT_TRUE(theOptimizer.GetUltraTierSubsetProfile());
    auto c = Root();
    c->SetUltraTierStrictRoot(k.theStrictRoot);
    EXPECT_DOUBLE_EQ(theOptimizer.FirstPieceLookaheadValue(c.get(), 0, false), k.theExpected);
    // Piece 1 turned is 600 mm across the 500 mm side: no pair.
    EXPECT_DOUBLE_EQ(theOptimizer.FirstPieceLookaheadValue(c.get(), 0, true), 40.0);
  }
  EXPECT_EQ(theOptimizer.FirstPieceLookaheadValue(nullptr, 0, false), 40.0);
  EXPECT_EQ(theOptimizer.FirstPieceLookaheadValue(nullptr, 3, false), 0.0);
  EXPECT_EQ(theOptimizer.FirstPieceLookaheadValue(nullptr, -1, false), 0.0);
}

// Under bscCost, reuse on, material 10 per m^2 expected to sell at 3 x 0.5 = 1.5 times its price: the remnant rate
// is 5 per m^2. Piece 1 (0.18 m^2, price 20) has the margin 20 - 0.9 = 19.1; the free 0.5 m^2 adds 2.5.
TEST_F(OstraScoringTest, TheMoneyBoundValuesTheFreeAreaAsRemnantAndThePiecesLeftAtTheirMargin) {
  theTry.BestSolutionCriterion = bscCost;
  theConfig.ReuseWaste = true;
  theConfig.PriceToCostMultiplier = 3.0;
  theConfig.ReusableWasteExpectedUsage = 0.5;
  Add(1);
  Configure();
  auto c = Root();
  const double lBound = theOptimizer.CalcFinancialUpperBound(*c);
  EXPECT_NEAR(lBound, 21.6, 1e-9);
  EXPECT_GT(lBound, theOptimizer.PlainVariantBound(*c));
  // Placed, the piece counts at its full margin, and its area is no longer free.
  ASSERT_TRUE(c->AddPiece(theOptimizer.GetMyPieces()->GetItem(0), 0, 0, false, cdVertical, false, 0));
  theOptimizer.RecordPlacedPiece(*c, 0);
  const double lPlaced = theOptimizer.CalcFinancialUpperBound(*c);
  EXPECT_NEAR(lPlaced, 20.0 + 5.0 * (0.5 - 0.18), 1e-9);
  EXPECT_GE(lPlaced, theOptimizer.PlainVariantBound(*c));
}

// Three 600 x 300 mm pieces of price 20 need more than the 1000 x 500 mm sheet: their margin density times the
// free area (55.6) stays below their total (60), the bound never below the plain one.
TEST_F(OstraScoringTest, TheMoneyBoundIsNeverBelowThePlainBound) {
  theTry.BestSolutionCriterion = bscCost;
  for (int i = 0; i < 3; ++i) Add(1);
  for (const bool lReuse : {false, true}) {
    SCOPED_TRACE(lReuse);
    theConfig.ReuseWaste = lReuse;
    Configure();
    auto c = Root();
    EXPECT_GE(theOptimizer.CalcFinancialUpperBound(*c), theOptimizer.PlainVariantBound(*c));
    EXPECT_DOUBLE_EQ(theOptimizer.PlainVariantBound(*c), 60.0);
  }
}

TEST_F(OstraScoringTest, TheMoneyBoundIsUnboundedWhereItCannotBeTrusted) {
  struct TCase {
    const char* theName;
    void (*theChange)(TKvConfiguration&, TOptimizerConfig&);
  };
  const TCase lCases[] = {
      {"criterion optimal", [](TKvConfiguration&, TOptimizerConfig& t) { t.BestSolutionCriterion = bscOptimal; }},
      {"criterion sheet area",
       [](TKvConfiguration&, TOptimizerConfig& t) { t.BestSolutionCriterion = bscSmallestSheetArea; }},
      {"criterion waste area",
       [](TKvConfiguration&, TOptimizerConfig& t) { t.BestSolutionCriterion = bscSmallestWasteArea; }},
      {"criterion custom", [](TKvConfiguration&, TOptimizerConfig& t) { t.BestSolutionCriterion = bscCustom; }},
      {"criterion production time",
       [](TKvConfiguration&, TOptimizerConfig& t) { t.BestSolutionCriterion = bscProductionTime; }},
      {"price NaN", [](TKvConfiguration& c, TOptimizerConfig&) { c.PricePerSqM = cNaN; }},
      {"price negative", [](TKvConfiguration& c, TOptimizerConfig&) { c.PricePerSqM = -1.0; }},
      {"multiplier infinite", [](TKvConfiguration& c, TOptimizerConfig&) { c.PriceToCostMultiplier = cInf; }},
      {"usage NaN", [](TKvConfiguration& c, TOptimizerConfig&) { c.ReusableWasteExpectedUsage = cNaN; }},
      {"cut cost infinite", [](TKvConfiguration& c, TOptimizerConfig&) { c.CutCostPerMeter = cInf; }},
      {"cut cost negative", [](TKvConfiguration& c, TOptimizerConfig&) { c.CutCostPerMeter = -0.5; }},
      {"shift cost negative", [](TKvConfiguration& c, TOptimizerConfig&) { c.SegmentShiftCost = -1.0; }},
      {"reuse cost negative", [](TKvConfiguration& c, TOptimizerConfig&) { c.ReuseCost = -1.0; }},
      {"disposal NaN", [](TKvConfiguration& c, TOptimizerConfig&) { c.UtilizationCostPerKg = cNaN; }},
      {"disposal earns money",
       [](TKvConfiguration& c, TOptimizerConfig&) {
         c.UtilizationCostPerKg = -1.0;
         c.WeightOfSqM = 2.0;
       }},
      {"weight infinite", [](TKvConfiguration& c, TOptimizerConfig&) { c.WeightOfSqM = -cInf; }},
      {"defect alpha NaN", [](TKvConfiguration& c, TOptimizerConfig&) { c.DefectClusterAlpha = cNaN; }},
  };
  Add(1);
  for (const TCase& k : lCases) {
    SCOPED_TRACE(k.theName);
    theConfig = PlainConfiguration();
    theTry.BestSolutionCriterion = bscCost;
    k.theChange(theConfig, theTry);
    Configure();
    EXPECT_EQ(theOptimizer.CalcFinancialUpperBound(*Root()), cInf);
  }
  theConfig = PlainConfiguration();
  Configure();
  ASSERT_TRUE(std::isfinite(theOptimizer.CalcFinancialUpperBound(*Root())));
}

// Money that is no number on a piece, or on the candidate through a placed piece, and a candidate that uses more
// than the sheet.
TEST_F(OstraScoringTest, TheMoneyBoundIsUnboundedForPiecesAndCandidatesWithoutFiniteMoney) {
  theTry.BestSolutionCriterion = bscCost;
  Add(1);
  Add(3);
  struct TCase {
    const char* theName;
    double thePrice;
    double theStorage;
    bool thePlaced;
  };
  const TCase lCases[] = {
      {"an available piece's price is no number", cNaN, 0.0, false},
      {"an available piece's storage is infinite", 5.0, cInf, false},
      {"a placed piece's price is infinite", cInf, 0.0, true},
  };
  for (const TCase& k : lCases) {
    SCOPED_TRACE(k.theName);
    SetMoney(3, k.thePrice, k.theStorage, 0);
    Configure();
    auto c = Root();
    if (k.thePlaced) {
      const std::int32_t lIndex = 1;
      ASSERT_TRUE(c->AddPiece(theOptimizer.GetMyPieces()->GetItem(lIndex), 0, 0, false, cdVertical, false, 0));
      theOptimizer.RecordPlacedPiece(*c, lIndex);
    }
    EXPECT_EQ(theOptimizer.CalcFinancialUpperBound(*c), cInf);
  }
  SetMoney(3, 5.0, 0.0, 0);
  Configure();
  auto c = Root();
  ASSERT_TRUE(c->AddPiece(theOptimizer.GetMyPieces()->GetItem(0), 0, 0, false, cdVertical, false, 0));
  ASSERT_TRUE(std::isfinite(theOptimizer.CalcFinancialUpperBound(*c)));
  // The same candidate judged against a sheet smaller than what it already uses.
  theConfig.SheetField = c->GetUsedField() - 1;
  TKvOstraOptimizer lSmaller;
  lSmaller.Configure(theTry, theConfig, std::make_unique<TKvOstraPieces>(theWorld.thePieces), 1, 0);
  EXPECT_EQ(lSmaller.CalcFinancialUpperBound(*c), cInf);
}

namespace {

// A 1000 x 200 mm strip sheet for the lookahead and tall pieces for the tall-slot credit.
const char* const cStripInput = R"({
  "defaultUnits": {"length": "mm", "angle": "deg"},
  "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
  "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4}],
  "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 200, "quantity": 1}],
  "pieces": [
    {"id": 11, "materialId": 10, "length": 450, "width": 200, "quantity": 1},
    {"id": 12, "materialId": 10, "length": 440, "width": 200, "quantity": 1},
    {"id": 13, "materialId": 10, "length": 280, "width": 200, "quantity": 1},
    {"id": 14, "materialId": 10, "length": 270, "width": 200, "quantity": 1},
    {"id": 15, "materialId": 10, "length": 497, "width": 200, "quantity": 1},
    {"id": 21, "materialId": 10, "length": 200, "width": 950, "quantity": 1},
    {"id": 22, "materialId": 10, "length": 200, "width": 950, "quantity": 1},
    {"id": 23, "materialId": 10, "length": 200, "width": 950, "quantity": 1},
    {"id": 24, "materialId": 10, "length": 200, "width": 950, "quantity": 1},
    {"id": 25, "materialId": 10, "length": 200, "width": 950, "quantity": 1},
    {"id": 26, "materialId": 10, "length": 950, "width": 200, "quantity": 1},
    {"id": 27, "materialId": 10, "length": 200, "width": 800, "quantity": 1}
  ]
})";

class OstraStripScoringTest : public testing::Test {
 public:
  OstraStripScoringTest() {
    theConfig.SheetLength = 100000;
    theConfig.SheetWidth = 20000;
    theConfig.SheetField = std::int64_t{100000} * 20000;
    theConfig.ReuseWaste = true;
    theConfig.Tuning.ReuseCreditLookaheadMinPlacedPieces = 0;
  }
  void Add(std::int64_t aId, double aPrice, std::int32_t aPriority,
           TKvAlgorithmPiece::TTransformations aTransformations = 0) {
    theFixture.Piece(aId)->SetSellingPrice(aPrice);
    theFixture.Piece(aId)->SetPriority(aPriority);
    theAlgorithmPieces.Add(
        std::make_unique<TKvAlgorithmPiece>(theFixture.Piece(aId), false, 0, aTransformations, 900, 1, 0, 0));
    thePieces.Add(std::make_unique<TKvOstraPiece>(theAlgorithmPieces[theAlgorithmPieces.GetCount() - 1]));
  }
  void Configure() {
    theOptimizer.Configure(TOptimizerConfig{}, theConfig, std::make_unique<TKvOstraPieces>(thePieces), 1, 0);
  }
  void Clear() { thePieces.Clear(); }
  std::unique_ptr<TKvOstraCandidate> Root() const {
    return std::make_unique<TKvOstraCandidate>(*theOptimizer.GetMyPieces(), &theOptimizer.GetConfiguration());
  }

  TLayoutFixture theFixture{cStripInput};
  TKvAlgorithmPieces theAlgorithmPieces{true};
  TKvOstraPieces thePieces;
  TKvConfiguration theConfig = PlainConfiguration();
  TKvOstraOptimizer theOptimizer;
};

}  // namespace

// Pieces 200 mm across the 1000 x 200 mm strip, each of credit 10 + 10 % = 11, end to end with 4 mm between them.
TEST_F(OstraStripScoringTest, TheLookaheadPaysForAStripFilledEndToEnd) {
  struct TCase {
    const char* theName;
    std::int64_t thePiece;
    std::int32_t theCopies;
    double thePrice;
    double theExpected;
  };
  const TCase lCases[] = {
      {"two pieces fill 90.4 %", 11, 2, 10.0, 50.0 + 0.35 * 22},
      {"two pieces fill 88.4 %", 12, 2, 10.0, 0.0},
      {"three pieces fill 84.8 %", 13, 3, 10.0, 75.0 + 0.35 * 33},
      {"three pieces fill 81.8 %", 14, 3, 10.0, 0.0},
      {"a third piece that does not fit is left out", 11, 3, 10.0, 50.0 + 0.35 * 22},
      {"a leftover of 2 mm cannot be cut", 15, 2, 10.0, 0.0},
      {"the bonus is capped", 11, 2, 10000.0, 900.0},
      {"one piece is no strip", 11, 1, 10.0, 0.0},
  };
  theConfig.Tuning.ReuseCreditLookaheadMinRemainingPieces = 1;
  for (const TCase& k : lCases) {
    SCOPED_TRACE(k.theName);
    Clear();
    for (std::int32_t i = 0; i < k.theCopies; ++i) Add(k.thePiece, k.thePrice, 10);
    Configure();
    EXPECT_NEAR(theOptimizer.ReuseCreditLookahead(*Root()), k.theExpected, 1e-9);
  }
  // The same strip without remnants, or in a segment not four times as long as wide, earns nothing.
  Clear();
  Add(11, 10.0, 10);
  Add(11, 10.0, 10);
  theConfig.ReuseWaste = false;
  Configure();
  EXPECT_EQ(theOptimizer.ReuseCreditLookahead(*Root()), 0.0);
  theConfig.ReuseWaste = true;
  theConfig.SheetWidth = 25001;
  theConfig.SheetField = std::int64_t{100000} * 25001;
  Configure();
  EXPECT_EQ(theOptimizer.ReuseCreditLookahead(*Root()), 0.0);
}

// A 300 x 1000 mm slot; pieces 200 x 950 mm fill it to 95 % of its height, credits 10 to 50.
TEST_F(OstraStripScoringTest, TheTallSlotCreditCountsThePiecesThatFillTheSlotAndTheirBestCredits) {
  struct TCase {
    const char* theName;
    std::vector<std::int64_t> thePieces;
    bool theTurns;
    std::int32_t theExcluded;
    double thePriceFactor;
    double theExpected;
  };
  const TCase lCases[] = {
      // 5 x 12 plus the best four credits (140) x 0.45.
      {"five fitting pieces", {21, 22, 23, 24, 25}, false, -1, 1.0, 60.0 + 63.0},
      {"the piece left out", {21, 22, 23, 24, 25}, false, 4, 1.0, 48.0 + 45.0},
      {"two are too few", {21, 22}, false, -1, 1.0, 0.0},
      {"a lying piece fits only turned", {21, 22, 26}, false, -1, 1.0, 0.0},
      {"a turnable lying piece fits", {21, 22, 26}, true, -1, 1.0, 36.0 + 0.45 * 60},
      {"a piece of 80 % of the height does not count", {21, 22, 27}, false, -1, 1.0, 0.0},
      {"the credit is capped", {21, 22, 23, 24, 25}, false, -1, 100.0, 420.0},
  };
  for (const TCase& k : lCases) {
    SCOPED_TRACE(k.theName);
    Clear();
    double lPrice = 10.0;
    for (const std::int64_t lId : k.thePieces) {
      Add(lId, lPrice * k.thePriceFactor, 0, k.theTurns ? cRotate : 0);
      lPrice += 10.0;
    }
    Configure();
    EXPECT_NEAR(theOptimizer.CalcTallSlotScore(*Root(), 30000, k.theExcluded, 100000), k.theExpected, 1e-9);
  }
  // A slot that is not tall, or not tall enough.
  EXPECT_EQ(theOptimizer.CalcTallSlotScore(*Root(), 100000, -1, 100000), 0.0);
  EXPECT_EQ(theOptimizer.CalcTallSlotScore(*Root(), 30000, -1, 89999), 0.0);
}

// Under bscCost with remnants worth 1.5 times their price: the root's cost bound is 20 (the credit of piece 1),
// its money bound 21.6 (the free sheet adds 2.5 as remnant, the piece 19.1 after the remnant it takes).
TEST_F(OstraScoringTest, TheAdmissionTestKeepsAChildWhileAnyRuleOrBoundAllowsIt) {
  struct TCase {
    const char* theName;
    TBestSolutionCriterion theCriterion;
    double theBest;
    double thePrunableCost;
    bool theNothingLeft;
    bool theAdmitted;
    bool theDeferrable;
  };
  const TCase lCases[] = {
      {"before any best", bscCost, -cInf, -1.0, false, true, false},
      {"the cost bound beats the best", bscCost, 19.5, -1.0, false, true, false},
      {"only the money bound beats the best", bscCost, 21.0, -1.0, false, true, true},
      {"no bound beats the best", bscCost, 22.0, -1.0, false, false, false},
      {"the waste costs no more than the prunable cost", bscCost, 22.0, 0.0, false, true, false},
      {"another criterion", bscOptimal, 22.0, -1.0, false, true, false},
      {"a remnant layout with nothing left to place", bscCost, 22.0, -1.0, true, true, false},
  };
  theConfig.ReuseWaste = true;
  theConfig.PriceToCostMultiplier = 3.0;
  theConfig.ReusableWasteExpectedUsage = 0.5;
  Add(1);
  for (const TCase& k : lCases) {
    SCOPED_TRACE(k.theName);
    theTry.BestSolutionCriterion = k.theCriterion;
    Configure();
    theOptimizer.SetBestScore(k.theBest);
    theOptimizer.SetBestPrunableCost(k.thePrunableCost);
    auto c = Root();
    if (k.theNothingLeft) theOptimizer.RecordPlacedPiece(*c, 0);
    EXPECT_EQ(theOptimizer.IsChildAdmitted(*c), k.theAdmitted);
    EXPECT_EQ(theOptimizer.IsDeferrableFinancialWork(c.get()), k.theDeferrable);
  }
  EXPECT_FALSE(theOptimizer.IsDeferrableFinancialWork(nullptr));
}

// Five 400 x 200 mm pieces of credit 5 on the 1000 x 500 mm sheet: four more fit.
TEST_F(OstraScoringTest, TheOptimisticScoreAddsTheAverageCreditOfThePiecesTheOpenSegmentTakes) {
  SetMoney(3, 5.0, 0.0, 0);
  for (int i = 0; i < 5; ++i) Add(3);
  Configure();
  auto c = Root();
  ASSERT_EQ(theOptimizer.EstimateUniformPieceCapacity(*c), 4);
  EXPECT_DOUBLE_EQ(theOptimizer.EstimateOptimisticScore(c.get()), c->GetScore() + 4 * 5.0);
  // Nothing that fits leaves the score; no open segment, or no candidate, the lowest value.
  Add(1);
  Configure();
  auto lMixed = Root();
  EXPECT_DOUBLE_EQ(theOptimizer.EstimateOptimisticScore(lMixed.get()), lMixed->GetScore());
  ASSERT_TRUE(lMixed->PrepareLoadedLayoutAsComplete());
  EXPECT_EQ(theOptimizer.EstimateOptimisticScore(lMixed.get()), -1e100);
  EXPECT_EQ(theOptimizer.EstimateOptimisticScore(nullptr), -1e100);
}

// Roots of eight 400 x 200 mm pieces, each with a reusable strip of another size: a larger strip leaves room for
// fewer pieces.
TEST_F(OstraScoringTest, UniformReuseStripRootsAreSortedBestOptimisticScoreFirstAndTiesKeepTheirOrder) {
  theConfig.ReuseWaste = true;
  SetMoney(3, 5.0, 0.0, 0);
  for (int i = 0; i < 8; ++i) Add(3);
  Configure();
  std::vector<std::unique_ptr<TKvOstraCandidate>> lRoots;
  for (const std::int32_t lStrip : {50000, 30000, 10000, 30000}) {
    lRoots.push_back(Root());
    ASSERT_TRUE(lRoots.back()->AllocateReuseStrip(cdVertical, lStrip));
    ASSERT_TRUE(theOptimizer.IsUniformReuseStripRoot(*lRoots.back()));
  }
  std::vector<const TKvOstraCandidate*> lExpected;
  for (const auto& r : lRoots) lExpected.push_back(r.get());
  const auto lScore = [&](const TKvOstraCandidate* r) { return theOptimizer.EstimateOptimisticScore(r); };
  std::stable_sort(lExpected.begin(), lExpected.end(),
                   [&](const TKvOstraCandidate* a, const TKvOstraCandidate* b) { return lScore(a) > lScore(b); });
  ASSERT_GT(lScore(lExpected.front()), lScore(lExpected.back()));
  // A list led by a root without a strip stays as it is.
  std::vector<std::unique_ptr<TKvOstraCandidate>> lPlain;
  lPlain.push_back(Root());
  lPlain.push_back(std::make_unique<TKvOstraCandidate>(*lRoots[2]));
  const TKvOstraCandidate* lFirst = lPlain.front().get();
  theOptimizer.SortRootVariantsByOptimisticScore(lPlain);
  EXPECT_EQ(lPlain.front().get(), lFirst);

  theOptimizer.SortRootVariantsByOptimisticScore(lRoots);
  for (std::size_t i = 0; i < lRoots.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lRoots[i].get(), lExpected[i]);
  }
}

TEST_F(OstraScoringTest, TheVariantScoreIsTheLearnedEstimateOrTheBoundLessTheShiftPenalty) {
  Add(1);
  Add(3);
  {
    const TMlSwitch lMl(true);
    Configure();
    // A root scores 0: the first tree's lowest leaf, the other trees add nothing.
    EXPECT_NEAR(theOptimizer.EstimateSameStockOptimisticScore(*Root()), 1312999.064, 1e-6);
  }
  const TMlSwitch lMl(false);
  struct TCase {
    const char* theName;
    std::int32_t theLimit;
    double thePenaltyShare;
  };
  // One shift made: r = min(1, 1 / limit), penalty r^2 x 0.3 x the credit left.
  const TCase lCases[] = {
      {"half the limit spent", 2, 0.25 * 0.3},
      {"the limit reached", 1, 0.3},
      {"no limit", 2147483647, 0.0},
      {"a limit below 1", 0, 0.0},
  };
  for (const TCase& k : lCases) {
    SCOPED_TRACE(k.theName);
    theConfig.CutShiftTotalLimit = k.theLimit;
    Configure();
    auto c = Root();
    EXPECT_DOUBLE_EQ(theOptimizer.EstimateSameStockOptimisticScore(*c), theOptimizer.CalcCostBound(*c));
    LoadShiftLayout(*c, true, false);
    ASSERT_TRUE(c->PrepareLoadedLayoutAsComplete());
    ASSERT_EQ(c->GetTotalShiftCount(), 1);
    const double lCredit = c->GetRemainingPositiveCredit();
    ASSERT_GT(lCredit, 0.0);
    EXPECT_NEAR(theOptimizer.EstimateSameStockOptimisticScore(*c),
                theOptimizer.CalcCostBound(*c) - k.thePenaltyShare * lCredit, 1e-9);
  }
}

// A block of two 600 x 300 mm members (price 20, priority 50: credit 30 each) of one same-stock group.
TEST_F(OstraScoringTest, WithSameStockGroupsABlockCountsAndLosesTheCreditOfEachMember) {
  SetMoney(1, 20.0, 0.0, 50);
  const TKvAlgorithmPiece lMember(theWorld.theFixture.Piece(1), false, 0, 0, 900, 1, 0, 0);
  TKvPieceGroup lBlock(theWorld.theFixture.Sheet(100)->GetMaterial(), 60000, 60400, 0, true);
  lBlock.Add(std::make_unique<TKvPieceGroupItem>(std::make_unique<TKvAlgorithmPiece>(lMember), 0, 0, 0, false));
  lBlock.Add(std::make_unique<TKvPieceGroupItem>(std::make_unique<TKvAlgorithmPiece>(lMember), 0, 30400, 0, false));
  theWorld.theAlgorithmPieces.Add(
      std::make_unique<TKvAlgorithmPiece>(lBlock.GetGroupFormat(), false, 0, 0, 900, 2, 0, 0));
  TKvAlgorithmPiece& lVirtual = *theWorld.theAlgorithmPieces[theWorld.theAlgorithmPieces.GetCount() - 1];
  lVirtual.SetPieceGroup(&lBlock);
  TKvOstraPiece* p = theWorld.thePieces[theWorld.thePieces.Add(std::make_unique<TKvOstraPiece>(&lVirtual))];
  p->SetSameStockGroupId(7);
  p->SetSameStockGroupIndex(0);
  p->SetSameStockGroupMemberCount(2);
  p->SetSameStockGroupCurrentMemberCount(2);
  p->SetSameStockPhysicalMemberCount(2);
  Add(3);
  theConfig.SameStockGroupingEnabled = true;
  Configure();
  ASSERT_TRUE(theOptimizer.GetHasSameStockGroups());
  EXPECT_DOUBLE_EQ(theOptimizer.SameStockPieceCredit(&lVirtual), 60.0);
  EXPECT_EQ(theOptimizer.SameStockPieceCredit(nullptr), 0.0);
  EXPECT_EQ(theOptimizer.EffectivePiecePriority(theOptimizer.GetMyPieces()->GetItem(0)), 50);
  auto c = Root();
  const double lCredit = c->GetRemainingCredit();
  ASSERT_EQ(c->GetSameStockGroupRemainingCount(0), 2);
  theOptimizer.RecordPlacedPiece(*c, 0);
  EXPECT_DOUBLE_EQ(c->GetRemainingCredit(), lCredit - 60.0);
  EXPECT_EQ(c->GetSameStockGroupRemainingCount(0), 0);
  EXPECT_EQ(c->GetAvailablePieces(), (std::vector<std::int32_t>{1}));
}
