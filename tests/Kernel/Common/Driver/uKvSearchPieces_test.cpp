/*
 * Checks how BuildSearchPieces turns demand entries and one sheet into the pieces to be placed.
 * The tests run tables of cases: each case adjusts a plain base demand, builds a set from it and
 * compares the pieces and the set's flags with expected values. They cover three stages: composing
 * and rounding a weight, fitting a piece to the sheet's grain, and holding back members of an
 * ordered group. Each built piece carries the index of its demand entry, which ties results back
 * to the input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Driver/uKvSearchPieces.h"
#include "uZrExceptions.h"

namespace {

using TP = TKvAlgorithmPiece;
constexpr TP::TTransformations kRotate = TP::TransformationBit(TP::CanRotate);
constexpr TP::TTransformations kMirror = TP::TransformationBit(TP::CanMirror);
// An empty mask sets no demand on the grain: the cases below take such a piece on grained and
// ungrained sheets alike.
constexpr TOrnaments kAny = 0;
constexpr TOrnaments kLengthOnly = OrnamentBit(oByLength);
constexpr TOrnaments kWidthOnly = OrnamentBit(oByWidth);
constexpr TOrnaments kNoneOnly = OrnamentBit(oNone);
constexpr TOrnaments kBothGrains = OrnamentBit(oByLength) | OrnamentBit(oByWidth);
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// The two flags are the material's permission to rotate and then to mirror; the last value is the
// grain, here none.
const TKvSearchSheet kSheet{mk2D, true, true, oNone};

// A piece of the sheet's material, ungrained, one wanted, weighed by its area of 1000 at the normal priority.
TKvSearchDemand Piece(std::int64_t aId, std::uint16_t aGroup = 0, std::uint16_t aOrder = 0) {
  // Each test overrides only the fields it is about, so a changed value here shifts expectations
  // throughout, for example the weight of 1000 taken from the area.
  TKvSearchDemand lD;
  lD.FormatId = aId;
  lD.Count = 1;
  lD.Group = aGroup;
  lD.Order = aOrder;
  lD.Field = 1000;
  lD.Priority = 1;
  lD.RotationStep = 900;
  return lD;
}

// Such an entry gives no piece itself. It sets the set's Foreign flag and, in a group other than
// 0, limits the orders of that group.
TKvSearchDemand Foreign(std::int64_t aId, std::uint16_t aGroup, std::uint16_t aOrder) {
  TKvSearchDemand lD = Piece(aId, aGroup, aOrder);
  lD.OwnMaterial = false;
  return lD;
}

// A weight of 0 means that none is given, and the next source is tried: the format's weight, then
// the area.
struct TWeightCase {
  std::string theName;
  std::int64_t theWeight;
  double theFormatWeight;
  std::int64_t theField;
  std::int32_t thePriority;
  std::uint16_t theGroup;
  double theModifier;
  std::int64_t theExpected;
};

// The chosen base weight is multiplied by the priority, by 100 for a group other than 0, and by
// the modifier, and rounded only after that. With 7, priority 3, group 2 and modifier 0.0015 this
// is 7 * 3 * 100 * 0.0015 = 3.15, so 3; rounding 7 * 0.0015 first would give 0. A product too
// large for the type stays at its maximum instead of overflowing.
TEST(SearchPiecesTest, WeightComposesFromTheDemandAndTheFormat) {
  const std::vector<TWeightCase> lCases = {
      {"area when no weight is given", 0, 0, 1000, 1, 0, 1, 1000},
      {"the format's weight, rounded, before the area", 0, 12.5, 1000, 1, 0, 1, 13},
      {"a negative format weight falls back to the area", 0, -5, 1000, 1, 0, 1, 1000},
      {"the demand's weight before the format's", 7, 12.5, 1000, 1, 0, 1, 7},
      {"priority multiplies", 7, 0, 0, 3, 0, 1, 21},
      {"a group member weighs a hundred times more", 7, 0, 0, 1, 2, 1, 700},
      {"the modifier multiplies last, then the weight is rounded", 7, 0, 0, 3, 2, 0.0015, 3},
      {"a priority of 0 gives weight 0", 7, 0, 0, 0, 0, 1, 0},
      {"an area of 0 gives weight 0", 0, 0, 0, 1, 0, 1, 0},
      {"beyond the Int64 range holds at its maximum", kInt64Max, 0, 0, 1, 1, 1e6, kInt64Max},
  };
  for (const TWeightCase& lCase : lCases) {
    TKvSearchDemand lD = Piece(1, lCase.theGroup);
    lD.Weight = lCase.theWeight;
    lD.FormatWeight = lCase.theFormatWeight;
    lD.Field = lCase.theField;
    lD.Priority = lCase.thePriority;
    lD.WeightModifier = lCase.theModifier;
    const TKvSearchPieceSet lSet = BuildSearchPieces(kSheet, std::vector{lD});
    // A piece of weight 0 is still built, so one piece is expected in each case.
    ASSERT_EQ(lSet.Pieces.size(), 1u) << lCase.theName;
    EXPECT_EQ(lSet.Pieces[0].Weight, lCase.theExpected) << lCase.theName;
  }
}

// A negative demand weight is an error, unlike a negative format weight, which merely falls back
// to the area.
TEST(SearchPiecesTest, NegativeWeightIsRefusedNamingTheFormat) {
  const std::vector<std::pair<std::string, TKvSearchDemand>> lCases = {
      {"negative modifier",
       [] {
         TKvSearchDemand lD = Piece(42);
         lD.WeightModifier = -1;
         return lD;
       }()},
      {"negative demand weight",
       [] {
         TKvSearchDemand lD = Piece(42);
         lD.Weight = -3;
         return lD;
       }()},
  };
  for (const auto& [lName, lD] : lCases) {
    try {
      // The valid format 1 comes first, so the message has to name the entry at fault and not just
      // the first one.
      BuildSearchPieces(kSheet, std::vector{Piece(1), lD});
      ADD_FAILURE() << lName << ": no exception";
    } catch (const Exception& lE) {
      EXPECT_NE(lE.Message().find("Format 42 composed a negative piece weight"), std::string::npos) << lName;
    }
  }
}

// When theTaken is false the three expected values after it are not compared.
struct TOrientCase {
  std::string theName;
  TKvSearchSheet theSheet;
  TOrnaments theOrnaments;
  bool thePlainShape;
  std::uint16_t theRotation;
  bool theTaken;
  std::uint16_t theExpectedRotation;
  std::uint16_t theExpectedStep;
  TP::TTransformations theExpectedAllowed;
};

// Angles are in tenths of a degree, so 900 is a quarter turn. On a grained sheet a piece bound to
// one direction gets a step of 1800, since a quarter turn would put it across the grain. If its
// direction differs from the sheet's, it is first turned by 900: from 2700 this gives 3600, which
// wraps to 0. On a bar the grain is not compared and the rotation stays.
TEST(SearchPiecesTest, GrainDecidesRotationAndStep) {
  const TKvSearchSheet lBar{mk1D, true, true, oByLength};
  const TKvSearchSheet lFixedBar{mk1D, false, true, oByLength};
  const TKvSearchSheet lUngrained{mk2D, true, false, oNone};
  const TKvSearchSheet lByLength{mk2D, true, true, oByLength};
  // Rotation is forbidden here, yet a piece bound to the other direction still starts at 900: the
  // permissions limit Allowed, not the turn that aligns the grain.
  const TKvSearchSheet lByWidth{mk2D, false, false, oByWidth};
  const std::vector<TOrientCase> lCases = {
      {"a bar turns and mirrors a shaped piece in half turns", lBar, kWidthOnly, false, 900, true, 900, 1800,
       kRotate | kMirror},
      {"a bar leaves a plain piece as it is", lBar, kAny, true, 0, true, 0, 1800, 0},
      {"a bar takes the material's transformations", lFixedBar, kAny, false, 0, true, 0, 1800, kMirror},
      {"any grain on an ungrained sheet keeps the format's step", lUngrained, kAny, true, 0, true, 0, 900, kRotate},
      {"ungrained-only on an ungrained sheet", lUngrained, kNoneOnly, true, 0, true, 0, 900, kRotate},
      {"grained-only on an ungrained sheet is held back", lUngrained, kBothGrains, true, 0, false, 0, 0, 0},
      {"both grains on a grained sheet keep the step", lByLength, kBothGrains, true, 0, true, 0, 900,
       kRotate | kMirror},
      {"along the grain only turns in half turns", lByLength, kLengthOnly, true, 0, true, 0, 1800, kRotate | kMirror},
      {"across the grain only is turned a quarter", lByLength, kWidthOnly, true, 0, true, 900, 1800, kRotate | kMirror},
      {"a quarter turn wraps past a full turn", lByLength, kWidthOnly, true, 2700, true, 0, 1800, kRotate | kMirror},
      {"ungrained-only on a grained sheet is held back", lByLength, kNoneOnly, true, 0, false, 0, 0, 0},
      {"along a width grain", lByWidth, kWidthOnly, true, 0, true, 0, 1800, 0},
      {"across a width grain", lByWidth, kLengthOnly, true, 0, true, 900, 1800, 0},
  };
  for (const TOrientCase& lCase : lCases) {
    TKvSearchDemand lD = Piece(1);
    lD.Ornaments = lCase.theOrnaments;
    lD.PlainShape = lCase.thePlainShape;
    lD.Rotation = lCase.theRotation;
    lD.Mirrored = true;
    const TKvSearchPieceSet lSet = BuildSearchPieces(lCase.theSheet, std::vector{lD});
    ASSERT_EQ(lSet.Pieces.size(), lCase.theTaken ? 1u : 0u) << lCase.theName;
    // The pieces are in group 0, so one refused for its grain must not report a limited group.
    EXPECT_FALSE(lSet.GroupLimited) << lCase.theName;
    if (!lCase.theTaken) continue;
    const TKvSearchPiece& lP = lSet.Pieces[0];
    EXPECT_EQ(lP.Rotation, lCase.theExpectedRotation) << lCase.theName;
    EXPECT_EQ(lP.RotationStep, lCase.theExpectedStep) << lCase.theName;
    EXPECT_EQ(lP.Allowed, lCase.theExpectedAllowed) << lCase.theName;
    EXPECT_TRUE(lP.Mirrored) << lCase.theName;
  }
}

struct THoldBackCase {
  std::string theName;
  std::vector<TKvSearchDemand> theDemand;
  std::vector<std::size_t> theExpected;  // the demand entries that give pieces
  bool theGroupLimited;
  bool theForeign;
};

// In each group the lowest order of a member that cannot be placed is the limit, and only higher
// orders are dropped. With a foreign member at order 1, orders 0 and 1 stay and order 2 goes. The
// limit applies wherever the member stands in the list, so entries before it are dropped as well.
TEST(SearchPiecesTest, GroupsAreHeldBackFromTheirLowestMissingOrder) {
  TKvSearchDemand lGrainedOnly = Piece(9, 1, 1);
  lGrainedOnly.Ornaments = kLengthOnly;  // cannot go onto the ungrained sheet
  TKvSearchDemand lNone = Piece(8, 1, 0);
  // If this entry were not skipped for its zero count, its order 0 would hold back order 1 and its
  // material would set Foreign.
  lNone.Count = 0;
  lNone.OwnMaterial = false;
  TKvSearchDemand lNegative = Piece(7, 1, 5);
  lNegative.Count = -2;
  const std::vector<THoldBackCase> lCases = {
      {"no groups", {Piece(1), Piece(2)}, {0, 1}, false, false},
      {"another material alone", {Piece(1), Foreign(2, 0, 0), Piece(3)}, {0, 2}, false, true},
      {"a foreign member holds back higher orders after it",
       {Foreign(1, 1, 1), Piece(2, 1, 0), Piece(3, 1, 1), Piece(4, 1, 2), Piece(5, 2, 3)},
       {1, 2, 4},
       true,
       true},
      {"a foreign member takes back higher orders before it",
       {Piece(1, 1, 3), Piece(2, 1, 1), Foreign(3, 1, 2), Piece(4, 0, 9)},
       {1, 3},
       true,
       true},
      {"the lowest held-back order counts", {Foreign(1, 1, 4), Foreign(2, 1, 2), Piece(3, 1, 3)}, {}, true, true},
      {"a member whose grain does not fit holds back its group",
       {lGrainedOnly, Piece(2, 1, 2), Piece(3, 1, 1)},
       {2},
       true,
       false},
      {"group 0 is never held back", {Foreign(1, 0, 0), Piece(2, 0, 5)}, {1}, false, true},
      {"entries without a count are skipped", {lNone, Piece(2, 1, 1)}, {1}, false, false},
      {"a negative count gives no pieces but is held back", {Foreign(1, 1, 1), lNegative}, {}, true, true},
  };
  for (const THoldBackCase& lCase : lCases) {
    const TKvSearchPieceSet lSet = BuildSearchPieces(kSheet, lCase.theDemand);
    std::vector<std::size_t> lGiven;
    for (const TKvSearchPiece& lP : lSet.Pieces) {
      // Collected in the order of the set, so the comparison below also checks that pieces keep
      // the order of the demand.
      lGiven.push_back(lP.Demand);
      EXPECT_EQ(lP.Count, lCase.theDemand[lP.Demand].Count) << lCase.theName;
      EXPECT_EQ(lP.Group, lCase.theDemand[lP.Demand].Group) << lCase.theName;
      EXPECT_EQ(lP.Order, lCase.theDemand[lP.Demand].Order) << lCase.theName;
    }
    EXPECT_EQ(lGiven, lCase.theExpected) << lCase.theName;
    EXPECT_EQ(lSet.GroupLimited, lCase.theGroupLimited) << lCase.theName;
    EXPECT_EQ(lSet.Foreign, lCase.theForeign) << lCase.theName;
  }
}

}  // namespace
