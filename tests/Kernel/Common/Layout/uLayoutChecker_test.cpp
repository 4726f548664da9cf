// The layout checker of the tests on hand-built results: a sound layout passes, and each broken invariant is
// rejected with its own fault.
#include "Layout/uLayoutChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Driver/uDmNxCommon.h"
#include "Interfaces/Lists/uISheetDefects.h"
#include "Layout/uCuts.h"
#include "Layout/uUsedSheets.h"
#include "Velmar/Adapter/uKvVelmarAlgorithm.h"
#include "Velmar/Model/uKvVelmarPiece.h"
#include "support/BeltRollLayouts.h"
#include "support/CutRuleLayouts.h"
#include "support/LayoutFixture.h"

namespace {

constexpr std::int32_t operator""_mm(unsigned long long aValue) { return static_cast<std::int32_t>(aValue * 100); }

// A panel saw that cuts full cuts only, and a nesting device that cuts any shapes. The chipboard sheet 100 is
// trimmed by 10 mm on every side, with a hole in an area the layout leaves free and a second hole inside a remnant;
// sheet 101 is the same board with two defects instead (holes and defects on one item would send it to the
// guillotine algorithm, which refuses holes). Piece 1 keeps the grain, piece 2 may turn, piece 3 is a right
// triangle for nesting.
const char* const cInput = R"({
  "defaultUnits": {"length": "mm", "angle": "deg"},
  "devices": [
    {"id": 1, "title": "Panel saw", "materialKind": "2d", "fullCutsOnly": true, "stripCutting": "none",
     "firstCutDirection": "horizontal"},
    {"id": 2, "title": "Router", "materialKind": "2d", "fullCutsOnly": false, "canCutAnyShapes": true}
  ],
  "materials": [
    {"id": 10, "title": "Chipboard 18", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
     "canHaveStructure": true, "canRotate": true, "canMirror": false,
     "reuseWaste": {"enabled": true, "minShorterLength": 200, "minLongerLength": 300}},
    {"id": 20, "title": "Plywood 6", "kind": "2d", "thickness": 6, "deviceId": 2, "kerf": 0, "canRotate": true,
     "canMirror": true}
  ],
  "stock": [
    {"id": 100, "materialId": 10, "length": 2800, "width": 2070, "structure": "byLength", "quantity": 2,
     "edging": {"left": 10, "right": 10, "top": 10, "bottom": 10},
     "holes": [{"x": 2550, "y": 100, "length": 200, "width": 200}, {"x": 2200, "y": 1300, "length": 40, "width": 40}]},
    {"id": 101, "materialId": 10, "length": 2800, "width": 2070, "structure": "byLength", "quantity": 1,
     "edging": {"left": 10, "right": 10, "top": 10, "bottom": 10},
     "defects": [{"x": 2500, "y": 1500, "length": 100, "width": 100}, {"x": 2200, "y": 700, "length": 50, "width": 50}]},
    {"id": 200, "materialId": 20, "length": 1000, "width": 1000, "quantity": 3}
  ],
  "pieces": [
    {"id": 1, "materialId": 10, "length": 500, "width": 600, "quantity": 5, "structure": ["byLength"]},
    {"id": 2, "materialId": 10, "length": 400, "width": 800, "quantity": 5, "structure": "byLength,byWidth"},
    {"id": 3, "materialId": 20, "length": 400, "width": 400, "quantity": 3, "rotationStep": 90,
     "shapeType": "rightTriangle", "shape": {"rightAnglePos": "topLeft"}}
  ]
})";

class LayoutCheckerTest : public testing::Test {
 public:
  // Sheet 0: strip 1 (y 10..610) holds four pieces 1, strip 2 (y 614..1414) four pieces 2, the kerf of 4 mm
  // after every cut; remnants right of both strips (the first holding the hole at 2550,100 as its own hole) and
  // below them; the area x 2126..2790 of strip 2 is left free. Sheet 1: two triangles along one hypotenuse, their
  // bounding boxes the same square, with the knife along the common edge and along the left side.
  void BuildGood() {
    TUsedSheetBuilder lSaw = theFixture.Add(theList, 100);
    for (std::int32_t lX : {10_mm, 514_mm, 1018_mm, 1522_mm}) lSaw.Piece(1, lX, 10_mm);
    for (std::int32_t lX : {10_mm, 414_mm, 818_mm, 1222_mm}) lSaw.Piece(2, lX, 614_mm);
    lSaw.Cut(10_mm, 610_mm, 2790_mm, 610_mm).Cut(10_mm, 1414_mm, 2790_mm, 1414_mm);
    for (std::int32_t lX : {510_mm, 1014_mm, 1518_mm, 2022_mm}) lSaw.Cut(lX, 10_mm, lX, 610_mm);
    for (std::int32_t lX : {410_mm, 814_mm, 1218_mm, 1622_mm}) lSaw.Cut(lX, 614_mm, lX, 1414_mm);
    lSaw.Waste(2026_mm, 10_mm, 764_mm, 600_mm, TWaste::irMaybe, {{524_mm, 90_mm, 200_mm, 200_mm}})
        .Waste(1626_mm, 614_mm, 500_mm, 800_mm)
        .Waste(10_mm, 1418_mm, 2780_mm, 642_mm);

    theFixture.Add(theList, 200)
        .Piece(3, 100_mm, 100_mm)
        .Piece(3, 500_mm, 500_mm, 1800)
        .Cut(100_mm, 500_mm, 500_mm, 100_mm)
        .Cut(100_mm, 100_mm, 100_mm, 500_mm);
  }

  TUsedSheet& Saw() { return *theList.GetItem(0); }
  TUsedSheet& Nest() { return *theList.GetItem(1); }
  TUsedSheetBuilder Build(TUsedSheet& aUsed) { return {theFixture, aUsed}; }

  TLayoutFixture theFixture{cInput};
  TUsedSheets theList;
  TLayoutChecker theChecker{theFixture.Module()};
};

std::vector<std::string> Rules(const std::vector<TLayoutFault>& aFaults) {
  std::vector<std::string> lRules;
  for (const TLayoutFault& lFault : aFaults) lRules.push_back(lFault.Rule);
  return lRules;
}

TEST_F(LayoutCheckerTest, SoundLayoutPasses) {
  BuildGood();
  // A second item of sheet 100 cut lengthwise first, against the device's preferred direction; the cut after the
  // first one starts behind its kerf.
  theFixture.Add(theList, 100)
      .Piece(1, 10_mm, 10_mm)
      .Piece(2, 514_mm, 10_mm)
      .Cut(510_mm, 10_mm, 510_mm, 2060_mm)
      .Cut(10_mm, 610_mm, 510_mm, 610_mm)
      .Cut(514_mm, 810_mm, 2790_mm, 810_mm)
      .Cut(914_mm, 10_mm, 914_mm, 810_mm);
  const std::vector<TLayoutFault> lFaults = theChecker.Check(theList);
  EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);
  // The same against the figures the model reports, and each layout on its own.
  EXPECT_TRUE(theChecker.Check(theList, LayoutFiguresOf(theList)).empty());
  for (std::int32_t i = 0; i < theList.Count(); ++i) {
    TUsedSheet lCopy(nullptr, -1, *theList.GetItem(i));
    EXPECT_TRUE(theChecker.CheckSheet(lCopy, i).empty()) << LayoutFaultsText(theChecker.CheckSheet(lCopy, i));
  }
}

TEST_F(LayoutCheckerTest, EachBrokenInvariantHasItsFault) {
  struct TCase {
    const char* theName;
    std::function<void(LayoutCheckerTest&)> theBreak;
    std::vector<std::string> theRules;
    // A part of the first fault's text.
    const char* theText;
  };
  using T = LayoutCheckerTest;
  const TCase lCases[] = {
      {"piece beyond the sheet's right side",
       [](T& t) { t.Build(t.Saw()).Piece(1, 2400_mm, 614_mm); },
       {"piece-outside-sheet"},
       "sheet 0 (stock 100): piece 1 (placement 8) at (240000,61400)-(290000,121400)"},
      {"piece in the trimmed edging",
       [](T& t) { t.Build(t.Saw()).Piece(1, 2295_mm, 614_mm); },
       {"piece-in-edging"},
       "piece 1 (placement 8) at (229500,61400)-(279500,121400) reaches into the edging"},
      {"triangles pushed into each other",
       [](T& t) {
         t.Nest().GetUsedFormats().GetItem(1)->thePosY = 480_mm;
         t.Nest().GetStoredCuts().DeleteIndex(0);
       },
       {"pieces-overlap"},
       "sheet 1 (stock 200): piece 3 (placement 0) and piece 3 (placement 1) overlap by"},
      {"piece over a defect",
       [](T& t) { t.theFixture.Add(t.theList, 101).Piece(1, 2130_mm, 614_mm); },
       {"piece-over-defect"},
       "sheet 2 (stock 101): piece 1 (placement 0) lies over defect 1 at (220000,70000)-(225000,75000)"},
      {"piece over a hole",
       [](T& t) { t.Build(t.Saw()).Piece(1, 2130_mm, 814_mm); },
       {"piece-over-hole"},
       "piece 1 (placement 8) lies over hole 1 at (220000,130000)-(224000,134000)"},
      {"saw cut through a piece",
       [](T& t) { t.Build(t.Saw()).Cut(1200_mm, 10_mm, 1200_mm, 610_mm); },
       {"kerf-crosses-piece"},
       "the kerf of cut 10 (index 10) (120000,1000)-(120000,61000) (kerf 400) runs through "
       "piece 1 (placement 2)"},
      {"curved knife through a triangle",
       [](T& t) { t.Build(t.Nest()).Curve(50_mm, 300_mm, 300_mm, 250_mm, 300_mm, 350_mm, 50_mm, 400_mm); },
       {"kerf-crosses-piece"},
       "sheet 1 (stock 200): the kerf of cut 2 (index 2)"},
      {"cut running off the sheet",
       [](T& t) { t.Build(t.Saw()).Cut(2795_mm, 0, 2795_mm, 2100_mm); },
       {"cut-outside-sheet"},
       "cut 10 (index 10) (279500,0)-(279500,210000) leaves the sheet (0,0)-(280000,207000)"},
      {"a cut between two pieces missing",
       [](T& t) { t.Saw().GetStoredCuts().Delete(3); },
       {"not-guillotine"},
       "piece 1 (placement 1), piece 1 (placement 2) in the part (51000,1000)-(151800,61000) are not separated by "
       "a full cut"},
      {"a cut between two pieces stopping short",
       [](T& t) { t.Saw().GetStoredCuts().GetIndex(3)->SetTarY(400_mm); },
       {"not-guillotine"},
       "are not separated by a full cut; cut 3 there does not run through it"},
      {"a cut stopping short inside a remnant",
       [](T& t) { t.Build(t.Saw()).Cut(2400_mm, 10_mm, 2400_mm, 300_mm); },
       {"cut-not-full"},
       "cut 10 (index 10) (240000,1000)-(240000,30000) does not run through the part it lies in"},
      {"mirrored where the material forbids it",
       [](T& t) { t.Saw().GetUsedFormats().GetItem(4)->theMirrored = true; },
       {"piece-rotation"},
       "piece 2 (placement 4) is mirrored although its material does not allow mirroring"},
      {"a full turn written as 3600",
       [](T& t) { t.Saw().GetUsedFormats().GetItem(4)->theRotation = 3600; },
       {"piece-rotation"},
       "piece 2 (placement 4) has rotation 3600, outside 0..3599"},
      {"grain-locked piece turned",
       [](T& t) { t.Build(t.Saw()).Piece(1, 2130_mm, 750_mm, 900); },
       {"piece-grain"},
       "piece 1 (placement 8) lies turned on a sheet of grain oByLength, so its grain runs oByWidth; it accepts "
       "{oByLength}"},
      {"more triangles than demanded",
       [](T& t) { t.Nest().SetQuantity(2); },
       {"demand-exceeded"},
       "piece 3 is placed 4 times (sheet 1: 2 x 2), 3 are demanded"},
      {"waste over a piece",
       [](T& t) { t.Build(t.Saw()).Waste(10_mm, 10_mm, 100_mm, 100_mm, TWaste::irNo); },
       {"waste-overlaps-piece"},
       "waste 3 at (1000,1000)-(11000,11000) overlaps piece 1 (placement 0)"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    theList.Clear();
    BuildGood();
    lCase.theBreak(*this);
    const std::vector<TLayoutFault> lFaults = theChecker.Check(theList);
    EXPECT_EQ(Rules(lFaults), lCase.theRules) << LayoutFaultsText(lFaults);
    if (!lFaults.empty()) {
      EXPECT_NE(lFaults.front().Text.find(lCase.theText), std::string::npos) << lFaults.front().Text;
    }
  }
}

// The figures a result reports are checked against its layouts: the fields of each stock item, and the list's
// totals against the entries' figures times their quantities.
TEST_F(LayoutCheckerTest, ReportedFiguresMustAddUp) {
  BuildGood();
  struct TCase {
    const char* theName;
    std::function<void(TLayoutFigures&)> theBreak;
    std::vector<std::string> theRules;
    const char* theText;
  };
  const TCase lCases[] = {
      {"wasted field one too large",
       [](TLayoutFigures& f) { ++f.Sheets[0].Wasted; },
       {"sheet-fields"},
       "sheet 0 (stock 100): used "},
      {"used field not the pieces'",
       [](TLayoutFigures& f) {
         f.Sheets[1].Used -= 10;
         f.Sheets[1].Wasted += 10;
       },
       {"sheet-used-field"},
       "sheet 1 (stock 200): reports a used field of"},
      {"total of another stock item",
       [](TLayoutFigures& f) {
         f.Sheets[1].Total += 5;
         f.Sheets[1].Wasted += 5;
       },
       {"sheet-total"},
       "reports a total of 10000000005; the stock item has 10000000000"},
      {"kerf waste total off",
       [](TLayoutFigures& f) { f.Totals.KerfWasteField += 1; },
       {"list-totals"},
       "the list reports kerf waste field"},
      {"cut count total off",
       [](TLayoutFigures& f) { f.Totals.CutCount = 13; },
       {"list-totals"},
       "the list reports cut count 13, its entries sum to 12"},
      {"one sheet's figures missing",
       [](TLayoutFigures& f) { f.Sheets.pop_back(); },
       {"figures-missing"},
       "the figures hold 1 sheets, the list 2"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    TLayoutFigures lFigures = LayoutFiguresOf(theList);
    lCase.theBreak(lFigures);
    const std::vector<TLayoutFault> lFaults = theChecker.Check(theList, lFigures);
    EXPECT_EQ(Rules(lFaults), lCase.theRules) << LayoutFaultsText(lFaults);
    if (!lFaults.empty()) {
      EXPECT_NE(lFaults.front().Text.find(lCase.theText), std::string::npos) << lFaults.front().Text;
    }
  }
}

// Several faults of one result are all reported, in the order of the sheets and of the checks.
// With a spacing, outlines must keep that distance less two units of rounding. Two triangles one above the other:
// the lower corner of the first and the upper corner of the second are aGap apart, everything else farther.
TEST_F(LayoutCheckerTest, WithASpacingOutlinesKeepTheirDistance) {
  struct TCase {
    std::int32_t theGap;
    std::int32_t theSpacing;
    std::vector<std::string> theRules;
  };
  const TCase lCases[] = {
      {400, 400, {}},                    // the kerf apart
      {399, 400, {}},                    // within the rounding
      {397, 400, {"pieces-too-close"}},  // nearer
      {0, 400, {"pieces-too-close"}},    // touching
      {0, 0, {}},                        // no spacing asked
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(fmt::format("gap {} spacing {}", c.theGap, c.theSpacing));
    TUsedSheets lList;
    theFixture.Add(lList, 200).Piece(3, 100_mm, 100_mm).Piece(3, 100_mm, 500_mm + c.theGap);
    TLayoutCheckOptions lOptions;
    lOptions.Spacing = c.theSpacing;
    const TLayoutChecker lChecker(theFixture.Module(), lOptions);
    const std::vector<TLayoutFault> lFaults = lChecker.CheckSheet(*lList.GetItem(0));
    std::vector<std::string> lRules;
    for (const TLayoutFault& f : lFaults)
      if (f.Rule.rfind("pieces-", 0) == 0) lRules.push_back(f.Rule);
    EXPECT_EQ(lRules, c.theRules) << LayoutFaultsText(lFaults);
  }
}

TEST_F(LayoutCheckerTest, ReportsEveryFault) {
  BuildGood();
  Build(Saw()).Piece(1, 2400_mm, 614_mm).Cut(0, 2065_mm, 2900_mm, 2065_mm);
  Nest().SetQuantity(2);
  EXPECT_EQ(Rules(theChecker.Check(theList)),
            (std::vector<std::string>{"piece-outside-sheet", "cut-outside-sheet", "demand-exceeded"}));
}

// A sheet with two holes, one at its corner: a piece laid into the corner lies in the first hole, one laid against
// the holes' edges (the cut between them runs on through the hole) lies on material only.
TEST(LayoutChecker, PiecesOverStockHolesAreFaults) {
  const TLayoutFixture lFixture(R"({
    "defaultUnits": {"length": "mm"},
    "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
    "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                   "canRotate": true}],
    "stock": [{"id": 100, "materialId": 10, "length": 1800, "width": 1200, "quantity": 2,
               "holes": [{"x": 0, "y": 0, "length": 600, "width": 300}, {"x": 900, "y": 500, "length": 300, "width": 300}]}],
    "pieces": [{"id": 1, "materialId": 10, "length": 400, "width": 300, "quantity": 12},
               {"id": 2, "materialId": 10, "length": 250, "width": 200, "quantity": 8}]})");
  struct TCase {
    const char* theName;
    std::function<void(TUsedSheetBuilder&)> theLayout;
    std::vector<std::string> theRules;
  };
  const TCase lCases[] = {
      {"into the corner", [](TUsedSheetBuilder& b) { b.Piece(1, 0, 0); }, {"piece-over-hole"}},
      {"across the second hole", [](TUsedSheetBuilder& b) { b.Piece(1, 808_mm, 304_mm); }, {"piece-over-hole"}},
      {"beside the holes",
       [](TUsedSheetBuilder& b) { b.Piece(1, 600_mm, 0).Piece(2, 0, 304_mm).Cut(0, 300_mm, 1800_mm, 300_mm); },
       {}},
  };
  const TLayoutChecker lChecker(lFixture.Module());
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    TUsedSheets lList;
    TUsedSheetBuilder lBuilder = lFixture.Add(lList, 100);
    lCase.theLayout(lBuilder);
    const std::vector<TLayoutFault> lFaults = lChecker.Check(lList);
    EXPECT_EQ(Rules(lFaults), lCase.theRules) << LayoutFaultsText(lFaults);
  }
}

// An algorithm's layout before its cuts are computed is checked without the full-cuts rule; once it holds cuts,
// they must take it apart.
TEST_F(LayoutCheckerTest, AnUncutLayoutIsNotHeldToTheFullCutsRule) {
  BuildGood();
  TUsedSheet lUncut(nullptr, -1, Saw());
  lUncut.GetStoredCuts().Clear();
  EXPECT_TRUE(theChecker.CheckSheet(lUncut).empty()) << LayoutFaultsText(theChecker.CheckSheet(lUncut));
  Build(lUncut).Cut(10_mm, 610_mm, 2790_mm, 610_mm);
  EXPECT_EQ(Rules(theChecker.CheckSheet(lUncut)), (std::vector<std::string>{"not-guillotine", "not-guillotine"}));
}

// Without repositories the checker holds the layouts against their own pieces and stock: the same faults for the
// demand and the stock.
TEST_F(LayoutCheckerTest, WithoutRepositoriesTheLayoutsOwnPiecesAndStockCount) {
  BuildGood();
  const TLayoutChecker lOwn;
  EXPECT_TRUE(lOwn.Check(theList).empty()) << LayoutFaultsText(lOwn.Check(theList));
  Nest().SetQuantity(4);
  EXPECT_EQ(Rules(lOwn.Check(theList)), Rules(theChecker.Check(theList)));
  EXPECT_EQ(Rules(lOwn.Check(theList)), (std::vector<std::string>{"demand-exceeded", "stock-exceeded"}));
}

// The check after a published layout lets a sound one pass and ends the process at a broken one, naming the rule,
// the sheet and every placement.
TEST_F(LayoutCheckerTest, PublishedLayoutCheckAbortsAtABrokenRule) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  BuildGood();
  TUsedSheet lSound(nullptr, -1, Nest());
  CheckPublishedLayout(lSound);
  TUsedSheet lBroken(nullptr, -1, Nest());
  lBroken.SetAlgorithmName("nesting");
  lBroken.GetUsedFormats().GetItem(1)->thePosY = 480_mm;
  EXPECT_DEATH(CheckPublishedLayout(lBroken),
               "pieces-overlap: sheet 0 \\(stock 200\\): piece 3 \\(placement 0\\) and piece 3 \\(placement 1\\).*"
               "stock 200 \\(100000 x 100000\\), algorithm \"nesting\", quantity 1.*"
               "placement 1: piece 3 \\(40000 x 40000\\) at \\(50000,48000\\) rotation 1800");
}

// Given the cut rules of the saw's device, the checker holds the layouts to them: the sound layouts pass, and each
// broken copy has its fault; the same copies pass without the rules, held to the layout's own rules only.
TEST(LayoutCheckerCutRules, EachBrokenCutRuleHasItsFault) {
  using namespace cut_rule_layouts;
  const TLayoutFixture lFixture(cut_rule_layouts::cInput);
  const TLayoutCutRules lRules = LayoutCutRulesOf(*lFixture.Sheet(100));
  const TLayoutChecker lWithout(lFixture.Module());
  for (const TCutRuleCase& lCase : Cases()) {
    SCOPED_TRACE(lCase.Name);
    TUsedSheets lList;
    TUsedSheet& lSaw = AddSound(lFixture, lList).Sheet();
    TLayoutCheckOptions lOptions;
    lOptions.CutRules = lRules;
    lCase.Break(lSaw, *lOptions.CutRules);
    const std::vector<TLayoutFault> lFaults = TLayoutChecker(lFixture.Module(), lOptions).Check(lList);
    EXPECT_EQ(Rules(lFaults), lCase.Rules) << LayoutFaultsText(lFaults);
    if (!lFaults.empty()) {
      EXPECT_NE(lFaults.front().Text.find(std::string("sheet 0 (stock 100): ") + lCase.Text), std::string::npos)
          << lFaults.front().Text;
    }
    EXPECT_TRUE(lWithout.Check(lList).empty()) << LayoutFaultsText(lWithout.Check(lList));
  }
}

// The sound layouts pass the rules of their stock, in the list and each by itself. The edging cut lies at level 0
// and keeps the cut levels below it as they were, unless the device counts the edging in the depth.
TEST(LayoutCheckerCutRules, SoundLayoutsPass) {
  using namespace cut_rule_layouts;
  const TLayoutFixture lFixture(cut_rule_layouts::cInput);
  for (const std::int64_t lStock : {100, 101}) {
    SCOPED_TRACE(lStock);
    TUsedSheets lList;
    TUsedSheet& lSaw = (lStock == 100 ? AddSound(lFixture, lList) : AddEdged(lFixture, lList)).Sheet();
    TLayoutCheckOptions lOptions;
    lOptions.CutRules = LayoutCutRulesOf(*lFixture.Sheet(lStock));
    const TLayoutChecker lChecker(lFixture.Module(), lOptions);
    EXPECT_TRUE(lChecker.Check(lList).empty()) << LayoutFaultsText(lChecker.Check(lList));
    EXPECT_TRUE(lChecker.CheckSheet(lSaw).empty()) << LayoutFaultsText(lChecker.CheckSheet(lSaw));
  }
  TUsedSheets lList;
  TUsedSheet& lEdged = AddEdged(lFixture, lList).Sheet();
  TLayoutCheckOptions lOptions;
  lOptions.CutRules = LayoutCutRulesOf(*lFixture.Sheet(101));
  lOptions.CutRules->CountEdgingInCutDepth = true;
  const std::vector<TLayoutFault> lFaults = TLayoutChecker(lOptions).CheckSheet(lEdged);
  EXPECT_EQ(Rules(lFaults), (std::vector<std::string>{"cut-depth", "cut-depth"})) << LayoutFaultsText(lFaults);
  EXPECT_NE(LayoutFaultsText(lFaults).find("cut 2 (index 2) (0,21400)-(30000,21400) lies at cut level 4"),
            std::string::npos);
}

// The check after a published layout holds the layouts of "guillotine2D" to the cut rules of their stock, and those
// of other algorithms not.
TEST(LayoutCheckerCutRules, PublishedGuillotineLayoutsAreHeldToTheirStocksCutRules) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TLayoutFixture lFixture(cut_rule_layouts::cInput);
  TUsedSheets lList;
  TUsedSheet& lSaw = cut_rule_layouts::AddSound(lFixture, lList).Sheet();
  lSaw.SetAlgorithmName("guillotine2D");
  CheckPublishedLayout(lSaw);
  cut_rule_layouts::AddCut(lSaw, cut_rule_layouts::mm(708), cut_rule_layouts::mm(100), cut_rule_layouts::mm(1000),
                           cut_rule_layouts::mm(100));
  EXPECT_DEATH(CheckPublishedLayout(lSaw),
               "cut-depth: sheet 0 \\(stock 100\\): cut 4 \\(index 4\\).*lies at cut level 4");
  lSaw.SetAlgorithmName("rectangles");
  CheckPublishedLayout(lSaw);
}

// ---- Bars ----

// A mitre saw (minimum cut size 5 mm) and a 40 mm profile, kerf 4 mm; bars of 1000 mm, bar 101 with 10 mm of edging
// at its start. Pieces 11-13 are square (500, 300, 192 mm); piece 21
// ends leaning out at 45 degrees and piece 22 starts leaning back by as much, so the two share one slanted cut;
// piece 23 starts at -30 degrees (23.09 mm across the bar, its kerf 4.62 mm along it).
const char* const cBarInput = R"({
  "defaultUnits": {"length": "mm", "angle": "deg"},
  "devices": [{"id": 1, "title": "Mitre saw", "materialKind": "1d", "minCutSize": 5, "slants": {"supported": true}}],
  "materials": [{"id": 10, "title": "Profile", "kind": "1d", "width": 40, "thickness": 20, "deviceId": 1, "kerf": 4,
                 "algorithm": "linear"}],
  "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 40, "quantity": 4},
            {"id": 101, "materialId": 10, "length": 1000, "width": 40, "quantity": 1, "edging": {"left": 10}}],
  "pieces": [{"id": 11, "materialId": 10, "length": 500, "quantity": 2},
             {"id": 12, "materialId": 10, "length": 300, "quantity": 2},
             {"id": 13, "materialId": 10, "length": 192, "quantity": 2},
             {"id": 14, "materialId": 10, "length": 191, "quantity": 1},
             {"id": 21, "materialId": 10, "length": 500, "quantity": 2, "shapeType": "linear",
              "shape": {"leftAngle": 0, "rightAngle": 45}},
             {"id": 22, "materialId": 10, "length": 500, "quantity": 1, "shapeType": "linear",
              "shape": {"leftAngle": -45, "rightAngle": 0}},
             {"id": 23, "materialId": 10, "length": 400, "quantity": 1, "shapeType": "linear",
              "shape": {"leftAngle": -30, "rightAngle": 0}}]
})";

class LayoutCheckerBarTest : public testing::Test {
 public:
  // The exact fit: 500 | 300 | 192 mm, one shared square cut between each two, the last piece ending at the bar's
  // end. Then the mitred pair: 500 mm leaning out to 500 at the bottom, the shared cut one kerf along the bar
  // (4 / cos 45 = 5.66 mm) behind it, the second piece's square end cut 34.34 mm before the bar's end.
  void BuildGood() {
    theFixture.Add(theList, 100)
        .Piece(11, 0, 0)
        .Piece(12, 504_mm, 0)
        .Piece(13, 808_mm, 0)
        .Cut(500_mm, 0, 500_mm, 40_mm)
        .Cut(804_mm, 0, 804_mm, 40_mm);
    theFixture.Add(theList, 100)
        .Piece(21, 0, 0)
        .Piece(22, 46566, 0)
        .Cut(46000, 0, 50000, 40_mm)
        .Cut(96566, 0, 96566, 40_mm);
  }
  TUsedSheet& Exact() { return *theList.GetItem(0); }
  TUsedSheet& Mitred() { return *theList.GetItem(1); }

  TLayoutFixture theFixture{cBarInput};
  TUsedSheets theList;
  TLayoutChecker theChecker{theFixture.Module()};
};

// Sound bars pass, in the list and each by itself, though their device cuts full cuts only (as a new device does)
// and the mitred pair shares a slanted cut.
TEST_F(LayoutCheckerBarTest, SoundBarsPass) {
  BuildGood();
  const std::vector<TLayoutFault> lFaults = theChecker.Check(theList);
  EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);
  for (std::int32_t i = 0; i < theList.Count(); ++i) {
    TUsedSheet lCopy(nullptr, -1, *theList.GetItem(i));
    EXPECT_EQ(LayoutFaultsText(theChecker.CheckSheet(lCopy, i)), "no faults");
  }
  // Turned end for end, the square pieces are the same bar.
  theList.Clear();
  theFixture.Add(theList, 100)
      .Piece(11, 0, 0, 1800)
      .Piece(12, 504_mm, 0, 1800)
      .Cut(500_mm, 0, 500_mm, 40_mm)
      .Cut(804_mm, 0, 804_mm, 40_mm);
  EXPECT_EQ(LayoutFaultsText(theChecker.Check(theList)), "no faults");
}

TEST_F(LayoutCheckerBarTest, EachBrokenBarRuleHasItsFault) {
  struct TCase {
    const char* theName;
    std::function<void(LayoutCheckerBarTest&)> theBreak;
    std::vector<std::string> theRules;
    const char* theText;
  };
  using T = LayoutCheckerBarTest;
  const auto lBar = [](T& t, std::int64_t aStock) { return t.theFixture.Add(t.theList, aStock); };
  const TCase lCases[] = {
      {"a piece off the bar's edge",
       [](T& t) { t.Exact().GetUsedFormats().GetItem(2)->thePosY = 2; },
       {"piece-outside-sheet", "bar-piece-position"},
       "sheet 0 (stock 100): piece 13 (placement 2) lies at y 2 with rotation 0"},
      {"square neighbours 6 mm apart: no shared cut, no room for two",
       [&](T& t) {
         lBar(t, 100)
             .Piece(11, 0, 0)
             .Piece(12, 506_mm, 0)
             .Cut(500_mm, 0, 500_mm, 40_mm)
             .Cut(502_mm, 0, 502_mm, 40_mm)
             .Cut(806_mm, 0, 806_mm, 40_mm);
       },
       {"bar-separation"},
       "sheet 2 (stock 100): piece 11 (placement 0) and piece 12 (placement 1) lie 600 apart at the top and 600 at "
       "the bottom"},
      {"slants that do not meet, one kerf apart",
       [&](T& t) {
         lBar(t, 100)
             .Piece(21, 0, 0)
             .Piece(23, 48300, 0)
             .Cut(46000, 0, 50000, 40_mm)
             .Cut(47838, 0, 50147, 40_mm)
             .Cut(88300, 0, 88300, 40_mm);
       },
       {"bar-separation"},
       "piece 21 (placement 0) and piece 23 (placement 1) lie"},
      {"the cut between two pieces missing",
       [](T& t) { t.Exact().GetStoredCuts().DeleteIndex(1); },
       {"bar-cut-missing", "bar-cut-missing"},
       "piece 12 (placement 1) has no cut along its right end (80400,0)-(80400,4000)"},
      {"the cut before the first piece in the edging",
       [&](T& t) { lBar(t, 101).Piece(11, 10_mm, 0).Cut(6_mm, 0, 6_mm, 40_mm).Cut(510_mm, 0, 510_mm, 40_mm); },
       {"bar-kerf-outside"},
       "sheet 2 (stock 101): the cut before piece 11 (placement 0) at 1000 (kerf 400) runs into the edging, which "
       "ends at 1000"},
      {"1 mm left behind the last piece, below the minimum cut size",
       [&](T& t) {
         lBar(t, 100)
             .Piece(11, 0, 0)
             .Piece(12, 504_mm, 0)
             .Piece(14, 808_mm, 0)
             .Cut(500_mm, 0, 500_mm, 40_mm)
             .Cut(804_mm, 0, 804_mm, 40_mm)
             .Cut(999_mm, 0, 999_mm, 40_mm);
       },
       {"bar-short-remnant"},
       "piece 14 (placement 2) ends 100 before the usable end of the bar at 100000"},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    theList.Clear();
    BuildGood();
    lCase.theBreak(*this);
    const std::vector<TLayoutFault> lFaults = theChecker.Check(theList);
    EXPECT_EQ(Rules(lFaults), lCase.theRules) << LayoutFaultsText(lFaults);
    // The text of the first fault of the bar rule.
    const auto lBarFault = std::find_if(lFaults.begin(), lFaults.end(),
                                        [](const TLayoutFault& aFault) { return aFault.Rule.starts_with("bar-"); });
    ASSERT_NE(lBarFault, lFaults.end());
    EXPECT_NE(lBarFault->Text.find(lCase.theText), std::string::npos) << lBarFault->Text;
  }
}

}  // namespace

namespace {

class LayoutCheckerRollTest : public testing::Test {
 public:
  void BuildGood() { belt_roll_layouts::AddStairRoll(theFixture, theList); }
  TUsedSheet& Roll() { return *theList.GetItem(0); }
  TUsedSheetBuilder Build() { return {theFixture, Roll()}; }
  // The rest's holes replaced.
  void SetRestHoles(const std::vector<std::array<std::uint32_t, 4>>& aHoles) {
    Roll().GetWaste().Clear();
    Build().Waste(3000_mm, 0, 7000_mm, 1000_mm, TWaste::irYes, aHoles);
  }

  TLayoutFixture theFixture{belt_roll_layouts::cInput};
  TUsedSheets theList;
  TLayoutChecker theChecker{theFixture.Module()};
};

}  // namespace

TEST_F(LayoutCheckerRollTest, EachBrokenStripRuleHasItsFault) {
  struct TCase {
    const char* theName;
    std::function<void(LayoutCheckerRollTest&)> theBreak;
    std::vector<std::string> theRules;
    const char* theText;
  };
  using T = LayoutCheckerRollTest;
  const TCase lCases[] = {
      {"sound", [](T&) {}, {}, ""},
      {"a cut between two steps of the rest",
       [](T& t) { t.Build().Cut(6500_mm, 200_mm, 10000_mm, 200_mm); },
       {"cut-through-rest"},
       "cut 5 (index 5) (650000,20000)-(1000000,20000) runs through waste 0 at (300000,0)-(1000000,100000)"},
      {"a cut through the stock hole",
       [](T& t) { t.Build().Cut(250_mm, 0, 250_mm, 200_mm); },
       {"cut-through-hole"},
       "runs through stock hole 0 at (0,0)-(50000,20000)"},
      {"a cut through a piece",
       [](T& t) { t.Build().Cut(1500_mm, 200_mm, 1500_mm, 600_mm); },
       {"kerf-crosses-piece"},
       ""},
      {"a cut ending in the open",
       [](T& t) { t.Roll().GetStoredCuts().GetIndex(4)->SetTarY(900_mm); },
       {"cut-end-loose"},
       "ends at (300000,90000), neither on the roll's edge, another cut nor a hole's edge"},
      {"a hole leaving its rest",
       [](T& t) {
         t.SetRestHoles({{0, 0, 3500_mm, 200_mm}, {0, 200_mm, 3000_mm, 900_mm}});
       },
       {"waste-hole-outside"},
       "has a hole (300000,20000)-(600000,110000) that is empty or leaves it"},
      {"holes of one rest overlapping",
       [](T& t) {
         t.SetRestHoles({{0, 0, 3500_mm, 200_mm}, {0, 200_mm, 2000_mm, 400_mm}, {1500_mm, 200_mm, 1500_mm, 400_mm}});
       },
       {"waste-holes-overlap"},
       "has holes (300000,20000)-(500000,60000) and (450000,20000)-(600000,60000) that overlap"},
      {"a belt laid into the rest",
       [](T& t) { t.Roll().GetUsedFormats().GetItem(4)->thePosX = 3000_mm; },
       {"waste-overlaps-piece"},
       "overlaps piece 1 (placement 4)"},
      {"a second rest laid into the stair rest",
       [](T& t) { t.Build().Waste(6500_mm, 0, 1000_mm, 200_mm, TWaste::irYes); },
       {"wastes-overlap", "sheet-fields"},  // the area is counted twice
       "waste 0 at (300000,0)-(1000000,100000) and waste 1 at (650000,0)-(750000,20000) overlap by 2000000000"},
      {"a rest offered where the roll has a hole",
       [](T& t) { t.Build().Waste(0, 0, 500_mm, 200_mm, TWaste::irYes); },
       {"rest-over-hole"},
       "waste 1 at (0,0)-(50000,20000) covers stock hole 0 at (0,0)-(50000,20000) by 1000000000"},
      {"a rest whose own hole is the roll's hole",
       [](T& t) {
         t.Build().Waste(0, 0, 500_mm, 200_mm, TWaste::irYes, {{0, 0, 500_mm, 200_mm}});
       },
       {},
       ""},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    theList.Clear();
    BuildGood();
    lCase.theBreak(*this);
    const std::vector<TLayoutFault> lFaults = theChecker.Check(theList);
    EXPECT_EQ(Rules(lFaults), lCase.theRules) << LayoutFaultsText(lFaults);
    if (!lFaults.empty()) {
      EXPECT_NE(lFaults.front().Text.find(lCase.theText), std::string::npos) << lFaults.front().Text;
    }
  }
}

// A splice leaves gaps between the belts of a strip and an allowance behind it: neither needs a region, and each
// belt is held at its cutting size.
TEST_F(LayoutCheckerRollTest, SpliceGapsNeedNoRegion) {
  theFixture.Add(theList, 100)
      .Piece(2, 500_mm, 0)
      .Piece(2, 3600_mm, 0)
      .Cut(500_mm, 200_mm, 6700_mm, 200_mm)
      .Cut(6700_mm, 0, 6700_mm, 200_mm);
  const std::vector<TLayoutFault> lFaults = theChecker.Check(theList);
  EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);
}

// The same roll as the belt-roll adapter writes it from its own layout: the stair remnant becomes one usable region,
// its bounding box with the empty cells as holes, and passes.
TEST_F(LayoutCheckerRollTest, AStairRemnantAsTheAdapterWritesItPasses) {
  TKvVelmarCandidate lLayout;
  const TKvVelmarPiece lWide(1, 3000_mm, 400_mm, 3, 0, 1.0, false, 1.0, 0.0);
  const TKvVelmarPiece lNarrow(2, 3000_mm, 200_mm, 2, 0, 1.0, false, 1.0, 0.0);
  const auto lStrip = [](std::int64_t aX, std::int64_t aY, std::int64_t aWidth, const TKvVelmarPiece& aPiece,
                         int aCount) {
    TVelmarStrip s;
    s.X = aX;
    s.Y = aY;
    s.StripLength = aCount * 3000_mm;
    s.StripWidth = aWidth;
    TVelmarBlock b;
    b.BlockLength = s.StripLength;
    b.BlockWidth = aWidth;
    for (int i = 0; i < aCount; ++i) b.Members.push_back({&aPiece, i * 3000_mm, 0, 3000_mm, aWidth, false});
    s.Blocks.push_back(b);
    return s;
  };
  lLayout.Strips = {lStrip(500_mm, 0, 200_mm, lNarrow, 2), lStrip(0, 200_mm, 400_mm, lWide, 2),
                    lStrip(0, 600_mm, 400_mm, lWide, 1)};
  lLayout.Cuts = {{vcdHorizontal, 500_mm, 200_mm, 6500_mm, 200_mm},
                  {vcdVertical, 6500_mm, 0, 6500_mm, 200_mm},
                  {vcdHorizontal, 0, 600_mm, 6000_mm, 600_mm},
                  {vcdVertical, 6000_mm, 200_mm, 6000_mm, 600_mm},
                  {vcdVertical, 3000_mm, 600_mm, 3000_mm, 1000_mm}};
  lLayout.ReusableWaste = {
      {soRightAligned,
       {{6500_mm, 0, 3500_mm, 200_mm}, {6000_mm, 200_mm, 4000_mm, 400_mm}, {3000_mm, 600_mm, 7000_mm, 400_mm}}}};
  const TVelmarFormatsById lFormats{{1, theFixture.Piece(1)}, {2, theFixture.Piece(2)}};
  theFixture.Add(theList, 100);
  ASSERT_TRUE(ExportVelmarLayout(lLayout, {theFixture.Sheet(100), &lFormats, nullptr}, Roll()));
  ASSERT_EQ(Roll().GetWaste().Count(), 1);
  EXPECT_EQ(Roll().GetWaste().GetItem(0).GetHoles()->GetCount(), 2);
  const std::vector<TLayoutFault> lFaults = theChecker.Check(theList);
  EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);
}
