/*
 * Checks the validation and normalisation of Velmar input before it is used: value settings, stock
 * holes, edge margins, remnant bounds, splice allowances, piece orientations and weights. Bad
 * input raises EArgumentException, and one table compares each full message, so a change of
 * wording or of the order of checks shows up there. The remaining tests cover accepted input,
 * limits that are just met and the arithmetic behind the checks. Lengths are integers in
 * hundredths of a mm, and messages print them as mm.
 */
#include "Velmar/Model/uKvVelmarInput.h"

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "uZrExceptions.h"

namespace {

// Returns an owning pointer because both the piece list and a virtual member take over the piece.
// Splice values stay at their defaults until a test sets them.
std::unique_ptr<TKvVelmarPiece> Belt(std::int64_t aId, std::int64_t aLength, std::int64_t aWidth,
                                     bool aCanRotate = false) {
  return std::make_unique<TKvVelmarPiece>(aId, aLength, aWidth, 1, 0, 1.0, aCanRotate, 1.0, 0.0);
}

// The fixed size of 1000 x 200 is what the hole cases are measured against, such as 950 + 100 =
// 1050 lying past the end.
TVelmarRollConfig Roll(std::vector<TVelmarRect> aHoles) {
  TVelmarRollConfig lRoll;
  lRoll.RollLength = 1000;
  lRoll.RollWidth = 200;
  lRoll.Holes = std::move(aHoles);
  return lRoll;
}

// The shorter pair comes first, and within each pair the minimum comes before the maximum. Step
// bounds keep their defaults, so only the width and length intervals are under test.
TVelmarReusableConfig Bounds(std::int64_t aMinShorter, std::int64_t aMaxShorter, std::int64_t aMinLonger,
                             std::int64_t aMaxLonger) {
  TVelmarReusableConfig lReusable;
  lReusable.MinShorterLength = aMinShorter;
  lReusable.MaxShorterLength = aMaxShorter;
  lReusable.MinLongerLength = aMinLonger;
  lReusable.MaxLongerLength = aMaxLonger;
  return lReusable;
}

// A virtual belt of two members: the first producible only along its length, the second only across.
TKvVelmarPiece CrossedVirtualBelt() {
  // The sizes given with the members decide, not the 300 x 600 of their own pieces. The first has
  // 500 - 400 = 100 along its length and 300 - 400 = -100 across; the second has the same numbers
  // swapped. Each could be made alone, but no single orientation of the parent suits both.
  TKvVelmarPiece lVirtual(7, 600, 600, 1, 0, 1.0, true, 1.0, 0.0);
  auto lFirst = Belt(71, 300, 600);
  lFirst->SpliceBeltReduction = 400;
  auto lSecond = Belt(72, 300, 600);
  lSecond->SpliceBeltReduction = 400;
  lVirtual.VirtualMembers.emplace_back(std::move(lFirst), 0, 0, 500, 300, false);
  lVirtual.VirtualMembers.emplace_back(std::move(lSecond), 0, 300, 300, 500, false);
  return lVirtual;
}

// The values read are dropped, since the callers only want the exception. Text that is not JSON
// would fail in the parser before reaching the reader.
void ReadValue(const char* aText) {
  TVelmarValueConfig lValue;
  double lMultiplier = 0.0;
  ReadVelmarValueConfig(nlohmann::json::parse(aText), lValue, lMultiplier);
}

// Check has to throw by itself, and Message is the complete text, not just a part of it.
struct TRefusal {
  const char* Name;
  std::function<void()> Check;
  const char* Message;
};

}  // namespace

TEST(VelmarInput, EveryRefusalIsAnArgumentErrorWithItsMessage) {
  // Default settings shared by the edging cases, which capture them by reference, so they must be
  // declared ahead of the table and outlive it.
  TVelmarMaterialConfig lMaterial;
  TVelmarDeviceConfig lDevice;
  // The first multiplier, 1.0000001, is refused although the message shows it rounded to 1: the
  // check uses the full value, not the printed one.
  const std::vector<TRefusal> lCases = {
      {"multiplier above one", [] { ReadValue(R"({"remnantValueMultiplier": 1.0000001})"); },
       "config.internals.algorithms.velmar.remnantValueMultiplier (1) must be a finite number in 0..1."},
      {"multiplier negative", [] { ReadValue(R"({"remnantValueMultiplier": -0.5})"); },
       "config.internals.algorithms.velmar.remnantValueMultiplier (-0.5) must be a finite number in 0..1."},
      {"multiplier text", [] { ReadValue(R"({"remnantValueMultiplier": "half"})"); },
       "config.internals.algorithms.velmar.remnantValueMultiplier must be a number."},
      {"value not an object", [] { ReadValue(R"({"value": 3})"); },
       "config.internals.algorithms.velmar.value must be an object."},
      {"enabled not a boolean", [] { ReadValue(R"({"value": {"enabled": 1}})"); },
       "config.internals.algorithms.velmar.value.enabled must be a boolean."},
      {"cogTrace not a boolean", [] { ReadValue(R"({"value": {"cogTrace": "yes"}})"); },
       "config.internals.algorithms.velmar.value.cogTrace must be a boolean."},
      {"floor above one", [] { ReadValue(R"({"value": {"floorPct": 2}})"); },
       "config.internals.algorithms.velmar.value.floorPct (2) must be a finite number in 0..1."},
      {"schedule not an array", [] { ReadValue(R"({"value": {"fragmentationSched": {}}})"); },
       "config.internals.algorithms.velmar.value.fragmentationSched must be an array."},
      {"schedule entry text", [] { ReadValue(R"({"value": {"fragmentationSched": [1, "x"]}})"); },
       "config.internals.algorithms.velmar.value.fragmentationSched[1] must be a number."},
      {"schedule entry infinite",
       [] {
         // JSON text has no way to write infinity, so this case builds the settings object in code
         // instead of going through ReadValue.
         TVelmarValueConfig lValue;
         double lMultiplier = 0.0;
         nlohmann::json lSettings = {
             {"value", {{"fragmentationSched", {0.5, std::numeric_limits<double>::infinity()}}}}};
         ReadVelmarValueConfig(lSettings, lValue, lMultiplier);
       },
       "config.internals.algorithms.velmar.value.fragmentationSched[1] must be a finite number."},
      {"hole without width",
       [] {
         auto lRoll = Roll({{0, 0, 100, 0}});
         NormalizeAndValidateStockHoles(lRoll);
       },
       "stock.holes entries must have positive length and width."},
      {"hole below the top edge",
       [] {
         // Only the Y of 5 is wrong here; the hole ends at 55 and lies well inside the width of
         // 200.
         auto lRoll = Roll({{0, 5, 100, 50}});
         NormalizeAndValidateStockHoles(lRoll);
       },
       "Velmar stair stock holes must be aligned to the top edge (y=0)."},
      {"hole past the roll end",
       [] {
         auto lRoll = Roll({{950, 0, 100, 50}});
         NormalizeAndValidateStockHoles(lRoll);
       },
       "stock.holes entry is outside the stock rectangle."},
      {"hole wider than the roll",
       [] {
         auto lRoll = Roll({{0, 0, 100, 201}});
         NormalizeAndValidateStockHoles(lRoll);
       },
       "stock.holes entry is outside the stock rectangle."},
      {"holes with a gap",
       [] {
         // The first hole ends at X 5 and the next starts at 10, so the holes do not run on from
         // the left end without a break.
         auto lRoll = Roll({{0, 0, 5, 50}, {10, 0, 5, 50}});
         NormalizeAndValidateStockHoles(lRoll);
       },
       "Velmar stair stock holes must form a contiguous left prefix in every width band."},
      {"holes with a gap after sorting",
       [] {
         // Given in reverse order. Once sorted, the first hole ends at 90 and the second starts at
         // 100, so sorting alone cannot make the pair valid.
         auto lRoll = Roll({{100, 0, 50, 50}, {0, 0, 90, 80}});
         NormalizeAndValidateStockHoles(lRoll);
       },
       "Velmar stair stock holes must form a contiguous left prefix in every width band."},
      {"holes growing wider to the right",
       [] {
         // The holes touch at X 100, but the rows 50..80 are open from 0 to 100 and blocked only
         // after that, so that band has no hole starting at the left end.
         auto lRoll = Roll({{0, 0, 100, 50}, {100, 0, 50, 80}});
         NormalizeAndValidateStockHoles(lRoll);
       },
       "Velmar stair stock holes must form a contiguous left prefix in every width band."},
      {"holes one unit wider to the right",
       [] {
         // One unit is enough: row 50..51 is blocked only from X 100 on. There is no tolerance.
         auto lRoll = Roll({{0, 0, 100, 50}, {100, 0, 50, 51}});
         NormalizeAndValidateStockHoles(lRoll);
       },
       "Velmar stair stock holes must form a contiguous left prefix in every width band."},
      {"holes overlapping",
       [] {
         // The second hole starts at 60, before the first ends at 100. Overlap is refused with the
         // same message as a gap, even though every blocked row does begin at the left end.
         auto lRoll = Roll({{0, 0, 100, 80}, {60, 0, 50, 50}});
         NormalizeAndValidateStockHoles(lRoll);
       },
       "Velmar stair stock holes must form a contiguous left prefix in every width band."},
      {"left edge distance",
       [&] {
         // The value and its Set flag are separate fields, so a test that wants a margin to be
         // given fills in both. 150 units print as 1.500 mm.
         auto lRoll = Roll({});
         lRoll.MinEdgeDistance.Left = 150;
         lRoll.MinEdgeDistanceSet.Left = true;
         ValidateRollEdging(lRoll, lMaterial, lDevice);
       },
       "Velmar supports only top and bottom edge margins: the effective minEdgeDistance.left/right must be 0 (left "
       "1.500 mm, right 0.000 mm)."},
      {"right edge distance from the device",
       [&] {
         // The roll gives no margin of its own, so the device's 25 becomes the effective one and
         // is refused just as a margin on the roll would be.
         TVelmarDeviceConfig lWithRight;
         lWithRight.MinEdgeDistance.Right = 25;
         lWithRight.MinEdgeDistanceSet.Right = true;
         ValidateRollEdging(Roll({}), lMaterial, lWithRight);
       },
       "Velmar supports only top and bottom edge margins: the effective minEdgeDistance.left/right must be 0 (left "
       "0.000 mm, right 0.250 mm)."},
      {"negative edging",
       [&] {
         auto lRoll = Roll({});
         lRoll.Edging.Right = -1;
         ValidateRollEdging(lRoll, lMaterial, lDevice);
       },
       "right edge values must not be negative."},
      {"edging and distance on one side",
       [&] {
         // Edging and a margin are each allowed at the bottom edge, but not together on the same
         // side, even when they are equal.
         auto lRoll = Roll({});
         lRoll.Edging.Bottom = 100;
         lRoll.MinEdgeDistance.Bottom = 100;
         lRoll.MinEdgeDistanceSet.Bottom = true;
         ValidateRollEdging(lRoll, lMaterial, lDevice);
       },
       "stock.edging.bottom and effective minEdgeDistance.bottom must not both be set."},
      {"edging below the minimum cut",
       [&] {
         // The trim strip would be 300 wide and the device cannot cut less than 500. A strip of
         // exactly 500 is accepted in AcceptedInputKeepsItsValues.
         auto lRoll = Roll({});
         lRoll.Edging.Top = 300;
         TVelmarDeviceConfig lCutting;
         lCutting.MinCutSize = 500;
         ValidateRollEdging(lRoll, lMaterial, lCutting);
       },
       "stock.edging.top (3 mm) is smaller than device.minCutSize 5 mm -- the trim strip cannot be cut out."},
      {"negative remnant floor",
       [] {
         // A minimum of 0 switches the floor off, so the first refused value is -1. One message
         // covers all four minimums and does not say which one was negative.
         TVelmarReusableConfig lReusable;
         lReusable.MinStepWidth = -1;
         ValidateReuseWasteBounds(lReusable);
       },
       "reuseWaste min bounds must be >= 0 (0 = no floor / off): minLongerLength, minShorterLength, minStepLength and "
       "minStepWidth are lengths in mm and cannot be negative."},
      {"empty width interval", [] { ValidateReuseWasteBounds(Bounds(500, 400, 0, 0)); },
       "reuseWaste width interval is empty: minShorterLength (effective, after any narrow-stock lowering) exceeds "
       "maxShorterLength -- the min and max of the same remnant WIDTH (base / single-rectangle step), so no reusable "
       "remnant can exist. Lower minShorterLength or raise maxShorterLength."},
      {"width checked before length", [] { ValidateReuseWasteBounds(Bounds(500, 400, 900, 800)); },
       "reuseWaste width interval is empty: minShorterLength (effective, after any narrow-stock lowering) exceeds "
       "maxShorterLength -- the min and max of the same remnant WIDTH (base / single-rectangle step), so no reusable "
       "remnant can exist. Lower minShorterLength or raise maxShorterLength."},
      {"empty length interval", [] { ValidateReuseWasteBounds(Bounds(0, 400, 900, 800)); },
       "reuseWaste length interval is empty: minLongerLength exceeds maxLongerLength -- the min and max of the same "
       "remnant LENGTH (top / single-rectangle step), so no reusable remnant can exist. Lower minLongerLength or raise "
       "maxLongerLength."},
      {"empty step-length interval",
       [] {
         // The minimum exceeds the maximum by one unit, the smallest empty interval. The overall
         // width and length bounds are left alone, so their checks do not answer first.
         TVelmarReusableConfig lReusable;
         lReusable.MinStepLength = 10;
         lReusable.MaxStepLength = 9;
         ValidateReuseWasteBounds(lReusable);
       },
       "reuseWaste step-length interval is empty: minStepLength exceeds maxStepLength -- no staircase base/inner step "
       "can satisfy both, making multi-step remnants impossible. To disable stairs use allowStairs=false or "
       "maxStepCount=1; otherwise lower minStepLength or raise maxStepLength."},
      {"empty step-width interval",
       [] {
         TVelmarReusableConfig lReusable;
         lReusable.MinStepWidth = 10;
         lReusable.MaxStepWidth = 9;
         ValidateReuseWasteBounds(lReusable);
       },
       "reuseWaste step-width interval is empty: minStepWidth exceeds maxStepWidth -- no staircase inner/top step can "
       "satisfy both, making multi-step remnants impossible. To disable stairs use allowStairs=false or "
       "maxStepCount=1; otherwise lower minStepWidth or raise maxStepWidth."},
      {"kerf", [] { ValidateKerf(50); },
       "material.kerf is 0.500 mm. Velmar does not support a kerf (cuts are ideal lines); set material.kerf to 0."},
      {"negative kerf", [] { ValidateKerf(-25); },
       "material.kerf resolves to a negative length (-0.250 mm); it must be 0 for Velmar."},
      {"cut excess", [] { ValidateCutExcess(120); },
       "material.cutShift.cutExcess is 1.200 mm. Velmar does not support cut excess (overrun); set "
       "material.cutShift.cutExcess to 0."},
      {"negative cut excess", [] { ValidateCutExcess(-1); },
       "material.cutShift.cutExcess resolves to a negative length (-0.010 mm); it must be 0 for Velmar."},
      {"material series allowance",
       [] {
         // Both values are negative, and the message names the series allowance, which fixes the
         // order in which the two are checked.
         TVelmarMaterialConfig lNegative;
         lNegative.SpliceSeriesAllowance = -100;
         lNegative.SpliceBeltReduction = -100;
         ValidateSpliceSettings(lNegative, TKvVelmarPieces{});
       },
       "material.algorithmData.velmar.splice.seriesAllowance resolves to a negative length (-1.000 mm); "
       "SpliceSeriesAllowance must be >= 0."},
      {"belt allowance",
       [] {
         TKvVelmarPieces lPieces;
         lPieces.Add(Belt(4, 1000, 100)).SpliceBeltAllowance = -150;
         ValidateSpliceSettings(TVelmarMaterialConfig{}, lPieces);
       },
       "piece 4.algorithmData.velmar.splice.perBeltAllowance resolves to a negative length (-1.500 mm); "
       "SpliceBeltAllowance must be >= 0."},
      {"member reduction",
       [] {
         // The first member is valid and the bad one is second, so the message must name index 1
         // along with the parent's id 5. The member's own id 51 does not appear.
         TKvVelmarPieces lPieces;
         auto& lVirtual = lPieces.Add(Belt(5, 1000, 100));
         auto lMember = Belt(51, 1000, 100);
         lMember->SpliceBeltReduction = -1;
         lVirtual.VirtualMembers.emplace_back(Belt(50, 500, 100), 0, 0, 500, 100, false);
         lVirtual.VirtualMembers.emplace_back(std::move(lMember), 500, 0, 500, 100, false);
         ValidateSpliceSettings(TVelmarMaterialConfig{}, lPieces);
       },
       "piece 5.virtualMembers[1].algorithmData.velmar.splice.perBeltReduction resolves to a negative length (-0.010 "
       "mm); SpliceBeltReduction must be >= 0."},
      {"no producible orientation",
       [] {
         // 300 - 300 leaves 0, and a production length has to be positive. The belt may not
         // rotate, so there is no second orientation to try. The reduction also exceeds the
         // allowance of 0, but the orientation is reported first.
         TKvVelmarPieces lPieces;
         lPieces.Add(Belt(3, 300, 100)).SpliceBeltReduction = 300;
         ValidateSpliceSettings(TVelmarMaterialConfig{}, lPieces);
       },
       "piece 3.algorithmData.velmar.splice has no allowed orientation with a positive effective production length."},
      {"reduction beyond the allowance",
       [] {
         // The production length is 1000 + 100 - 150 = 950, so the orientation check passes and
         // only the comparison of reduction with allowance can refuse the belt.
         TKvVelmarPieces lPieces;
         auto& lBelt = lPieces.Add(Belt(4, 1000, 100));
         lBelt.SpliceBeltAllowance = 100;
         lBelt.SpliceBeltReduction = 150;
         ValidateSpliceSettings(TVelmarMaterialConfig{}, lPieces);
       },
       "piece 4: piece.algorithmData.velmar.splice.perBeltReduction (1.500 mm) exceeds perBeltAllowance (1.000 mm); "
       "the belt would overlap its neighbour on the roll."},
      {"member reduction beyond its allowance",
       [] {
         // The comparison also reaches the members: a reduction of one unit against an allowance
         // of 0 is refused, although 499 or more would be left to produce.
         TKvVelmarPieces lPieces;
         auto& lVirtual = lPieces.Add(Belt(5, 1000, 100));
         auto lMember = Belt(51, 1000, 100);
         lMember->SpliceBeltReduction = 1;
         lVirtual.VirtualMembers.emplace_back(Belt(50, 500, 100), 0, 0, 500, 100, false);
         lVirtual.VirtualMembers.emplace_back(std::move(lMember), 500, 0, 500, 100, false);
         ValidateSpliceSettings(TVelmarMaterialConfig{}, lPieces);
       },
       "piece 5.virtualMembers[1]: piece.algorithmData.velmar.splice.perBeltReduction (0.010 mm) exceeds "
       "perBeltAllowance (0.000 mm); the belt would overlap its neighbour on the roll."},
      {"members producible in different orientations",
       [] { ValidatePieceOrientations(CrossedVirtualBelt(), "piece 7"); },
       "piece 7.virtualMembers[1].algorithmData.velmar.splice has no allowed orientation with a positive effective "
       "production length."},
      {"stock defects", [] { ValidateNoStockDefects(2, 17); },
       "stock 17 has 2 defect(s). Velmar does not support stock defects; remove stock.defects or select another "
       "algorithm. Stock holes (stock.holes) remain supported."},
      {"order group", [] { ValidateNoOrderGroups(0, 3, "piece 9"); },
       "piece 9: Velmar does not support order groups (group=0, order=3). Set the piece's group and order to 0, or "
       "assign the material to an algorithm that sequences order groups (LAYOUT_RULES rule 82: reject, never "
       "ignore)."},
  };
  for (const auto& lCase : lCases) {
    // All cases share the same assertions, so the trace is what tells which one failed.
    SCOPED_TRACE(lCase.Name);
    try {
      lCase.Check();
      // Reached only when nothing was thrown. Without it, a check that wrongly accepts its input
      // would pass unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const EArgumentException& lError) {
      // Only EArgumentException is caught. An exception of an unrelated type would leave the loop
      // and end the test with the later cases not run.
      EXPECT_EQ(lError.ClassName(), "EArgumentException");
      EXPECT_EQ(std::string(lError.what()), lCase.Message);
    }
  }
}

TEST(VelmarInput, AcceptedInputKeepsItsValues) {
  TVelmarValueConfig lValue;
  double lMultiplier = 0.0;
  // The limits 0 and 1 belong to the allowed range. Schedule entries only have to be finite
  // numbers, so a negative one and one above 1 are kept as they are.
  ReadVelmarValueConfig(nlohmann::json::parse(R"({"remnantValueMultiplier": 1,
      "value": {"enabled": true, "floorPct": 0, "fragmentationSched": [3, -2.5, 100]}})"),
                        lValue, lMultiplier);
  EXPECT_EQ(lMultiplier, 1.0);
  EXPECT_TRUE(lValue.Enabled);
  EXPECT_FALSE(lValue.CogTrace);
  EXPECT_EQ(lValue.FloorPct, 0.0);
  EXPECT_EQ(lValue.FragmentationSched, (std::vector<double>{3, -2.5, 100}));

  // The variables still hold the values read above, so this shows that null settings reset every
  // one of them to its default and do not leave old values standing.
  ReadVelmarValueConfig(nlohmann::json(), lValue, lMultiplier);
  EXPECT_EQ(lMultiplier, 0.5);
  EXPECT_FALSE(lValue.Enabled);
  EXPECT_EQ(lValue.FloorPct, 0.25);
  EXPECT_TRUE(lValue.FragmentationSched.empty());

  // A staircase given out of order is sorted: X ascending, the wider of two at one X first.
  auto lRoll = Roll({{100, 0, 50, 50}, {0, 0, 100, 80}});
  // The function sorts the holes in place, which is why the roll is checked after the call.
  NormalizeAndValidateStockHoles(lRoll);
  EXPECT_EQ(lRoll.Holes, (std::vector<TVelmarRect>{{0, 0, 100, 80}, {100, 0, 50, 50}}));
  // A hole may take the full width of 200, as long as it starts at the left end.
  auto lFullWidth = Roll({{0, 0, 300, 200}});
  EXPECT_NO_THROW(NormalizeAndValidateStockHoles(lFullWidth));

  TVelmarReusableConfig lOpen = Bounds(500, 0, 0, 800);  // a bound of 0 is no bound
  EXPECT_NO_THROW(ValidateReuseWasteBounds(lOpen));
  auto lEdged = Roll({});
  lEdged.Edging.Top = 500;
  TVelmarDeviceConfig lCutting;
  // Equal to the edging: only a strip narrower than the minimum is refused.
  lCutting.MinCutSize = 500;
  EXPECT_NO_THROW(ValidateRollEdging(lEdged, TVelmarMaterialConfig{}, lCutting));
  EXPECT_NO_THROW(ValidateNoOrderGroups(0, 0, "piece 1"));
  EXPECT_NO_THROW(ValidateNoStockDefects(0, 1));
}

TEST(VelmarInput, EffectiveProductionLength) {
  const std::int64_t cMax = std::numeric_limits<std::int64_t>::max();
  struct TCase {
    // The result is length + allowance - reduction, for example 300 + 50 - 200 = 150. Ok is true
    // only if it is positive and fits into 64 bits.
    std::int64_t Reduction, Allowance, Length, Result;
    bool Ok;
  };
  // The rows with cMax test both sides of the overflow: cMax - 10 + 10 just fits, while cMax - 9 +
  // 10 does not, and the result is then held at cMax with a false return. A result of 0 or below
  // is still written out, also with false.
  const TCase lCases[] = {
      {0, 0, 300, 300, true},         {0, 50, 300, 350, true},   {300, 0, 300, 0, false},
      {300, 0, 301, 1, true},         {200, 50, 300, 150, true}, {0, 10, cMax - 10, cMax, true},
      {0, 10, cMax - 9, cMax, false}, {0, 10, -20, -10, false},  {100, 100, 0, 0, false},
  };
  for (const auto& lCase : lCases) {
    SCOPED_TRACE(testing::Message() << lCase.Reduction << "/" << lCase.Allowance << "/" << lCase.Length);
    // No row expects -1, so a call that returned without writing its result would be noticed.
    std::int64_t lResult = -1;
    EXPECT_EQ(EffectiveProductionLength(lResult, lCase.Reduction, lCase.Allowance, lCase.Length), lCase.Ok);
    EXPECT_EQ(lResult, lCase.Result);
  }

  // The roll fit goes by the production length along the roll and the plain width across it.
  auto lBelt = Belt(1, 900, 300, true);
  lBelt->SpliceBeltAllowance = 100;
  // 900 + 100 takes up exactly 1000, which still fits. One unit less of roll is too short, and the
  // other orientation would need 900 across a width of 300.
  EXPECT_TRUE(PieceFitsRoll(*lBelt, 1000, 300));
  EXPECT_FALSE(PieceFitsRoll(*lBelt, 999, 300));
  EXPECT_TRUE(PieceFitsRoll(*lBelt, 400, 900));  // rotated: 300 + 100 along, 900 across
  // The same roll as in the rotated case, now refused because 1000 along does not fit into 400.
  lBelt->CanRotate = false;
  EXPECT_FALSE(PieceFitsRoll(*lBelt, 400, 900));
  EXPECT_TRUE(EdgingAnyPositive({0, 0, 0, 1}));
  // A negative side does not count as edging; here it only yields false, while ValidateRollEdging
  // is what refuses it.
  EXPECT_FALSE(EdgingAnyPositive({0, -5, 0, 0}));
}

TEST(VelmarInput, ASpliceReductionUpToTheAllowanceIsTaken) {
  struct TCase {
    std::int64_t Reduction;
    std::int64_t Allowance;
    bool Taken;
  };
  // Equal values are accepted, and one unit more is not. The belt is 1000 long, so its production
  // length stays positive in every row and the comparison alone decides.
  const TCase lCases[] = {{0, 0, true}, {150, 150, true}, {149, 150, true}, {151, 150, false}, {1, 0, false}};
  for (const TCase& c : lCases) {
    SCOPED_TRACE(testing::Message() << c.Reduction << " / " << c.Allowance);
    TKvVelmarPieces lPieces;
    auto& lBelt = lPieces.Add(Belt(4, 1000, 100));
    lBelt.SpliceBeltAllowance = c.Allowance;
    lBelt.SpliceBeltReduction = c.Reduction;
    if (c.Taken)
      EXPECT_NO_THROW(ValidateSpliceSettings(TVelmarMaterialConfig{}, lPieces));
    else
      EXPECT_THROW(ValidateSpliceSettings(TVelmarMaterialConfig{}, lPieces), EArgumentException);
  }
}

TEST(VelmarInput, OrientationsFollowTheMembersDownTheTree) {
  // The middle member lies turned in its parent, so the inner one is turned exactly when the parent is not; a
  // turned member runs its width along the roll.
  TKvVelmarPiece lVirtual(8, 600, 600, 1, 0, 1.0, true, 1.0, 0.0);
  // Turned, the inner member has 300 - 350 = -50 along the roll; unturned it has 400 - 350 = 50.
  // Only the parent's rotated orientation can therefore be made.
  auto lInner = Belt(82, 400, 300);
  lInner->SpliceBeltReduction = 350;
  auto lMiddle = Belt(81, 600, 300);
  lMiddle->VirtualMembers.emplace_back(std::move(lInner), 0, 0, 400, 300, false);
  lVirtual.VirtualMembers.emplace_back(std::move(lMiddle), 0, 0, 600, 300, true);
  // Parent unrotated: the inner member runs 300 - 350 along; parent rotated: 400 - 350.
  EXPECT_NO_THROW(ValidatePieceOrientations(lVirtual, "piece 8"));
  // This takes away the one orientation that worked. The path in the message then has to lead
  // through both levels to the inner member.
  lVirtual.CanRotate = false;
  try {
    ValidatePieceOrientations(lVirtual, "piece 8");
    ADD_FAILURE() << "accepted";
  } catch (const EArgumentException& lError) {
    EXPECT_EQ(std::string(lError.what()),
              "piece 8.virtualMembers[0].virtualMembers[0].algorithmData.velmar.splice has no allowed orientation with "
              "a positive effective production length.");
  }
  // A member without a piece of its own passes.
  TKvVelmarPiece lHollow(9, 600, 600, 1, 0, 1.0, false, 1.0, 0.0);
  lHollow.VirtualMembers.emplace_back(nullptr, 0, 0, 600, 600, false);
  EXPECT_NO_THROW(ValidatePieceOrientations(lHollow, "piece 9"));
}

TEST(VelmarInput, WeightsAreRescaledIntoOneToFiveHundred) {
  // Returns the weights in the order given, so the results can be compared position by position.
  // All pieces share the id 1, as only their weights are looked at.
  const auto lNormalized = [](std::vector<double> aWeights) {
    TKvVelmarPieces lPieces;
    // Add returns a reference to the stored piece, so the weight is set on the one in the list.
    for (double lWeight : aWeights) lPieces.Add(Belt(1, 100, 100)).Weight = lWeight;
    NormalizePieceWeights(lPieces);
    std::vector<double> lResult;
    for (int i = 0; i < lPieces.Count(); ++i) lResult.push_back(lPieces[i].Weight);
    return lResult;
  };
  // With equal weights the range is 0 and cannot be divided by, so each of them becomes 1.
  EXPECT_EQ(lNormalized({7, 7, 7}), (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(lNormalized({0, 10, 5}), (std::vector<double>{1, 500, 250}));  // 250.5 to the even 250
  // Slightly above 5 gives slightly more than 250.5, which is no longer a tie and rounds up to
  // 251.
  EXPECT_EQ(lNormalized({0, 10, 5.0000001}), (std::vector<double>{1, 500, 251}));
  // (w - 0) * 499 / 998 + 1: 1.5 and 2.5 both round to 2 (ties to even), 3.5 to 4.
  EXPECT_EQ(lNormalized({0, 998, 1, 3, 5}), (std::vector<double>{1, 500, 2, 2, 4}));
  // An empty list has no smallest or largest weight and must pass through without an error.
  EXPECT_TRUE(lNormalized({}).empty());
}
