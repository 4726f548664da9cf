// The ostra view of pieces: free-when-default same-stock metadata, copies of pieces and placed pieces, and the
// credit and same-stock arithmetic.
#include "Ostra/Model/uKvOstraCandidatePiece.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Ostra/Model/uKvOstraPieces.h"
#include "support/LayoutFixture.h"

namespace {

// Smallest layout the shared fixture needs: one device, one 2d material, one stock sheet and one
// piece of 600 x 300 mm. Piece id 1 is looked up by the fixture class below, and the differing
// length and width let the tests tell a rotated piece from an unrotated one, so keep them unequal.
const char* const cInput = R"({
  "defaultUnits": {"length": "mm", "angle": "deg"},
  "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
  "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4}],
  "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 500, "quantity": 1}],
  "pieces": [{"id": 1, "materialId": 10, "length": 600, "width": 300, "quantity": 1}]
})";

class OstraPieceTest : public testing::Test {
 public:
  // Must stay declared before theAlgorithmPiece: members are initialised in declaration order, and
  // that one takes its piece from this fixture.
  TLayoutFixture theFixture{cInput};
  TKvAlgorithmPiece theAlgorithmPiece{theFixture.Piece(1), false, 0, 0, 900, 1, 0, 0};
};

TEST_F(OstraPieceTest, SizesComeFromTheFormatsTotals) {
  const TKvOstraPiece lPiece(&theAlgorithmPiece);
  // Sizes come back in hundredths of a millimetre, so 600 mm reads as 60000 and 300 mm as 30000;
  // the field is their product, 1800000000.
  EXPECT_EQ(lPiece.GetLength(), 60000);
  EXPECT_EQ(lPiece.GetWidth(), 30000);
  EXPECT_EQ(lPiece.GetField(), 1800000000);
  EXPECT_EQ(lPiece.SameSizeId, -1);
  EXPECT_EQ(lPiece.SearchGroupId, -1);
  // Passing true asks for the rotated view, which swaps the two sides: 60000 x 30000 becomes 30000
  // x 60000.
  EXPECT_EQ(lPiece.CalcEffectiveMetrics(true).Length, 30000);
  EXPECT_EQ(lPiece.CalcEffectiveMetrics(true).Width, 60000);
}

// Each property: a non-default value creates the record, the default value given back frees it (when nothing
// else is set), and the getter answers the default without a record.
TEST_F(OstraPieceTest, MetadataExistsOnlyWhileAValueDiffersFromItsDefault) {
  struct TCase {
    const char* Name;
    // One signature covers both the integer and the floating-point setters; each lambda picks its
    // own pair of values, so the loop below needs no knowledge of the property's type.
    std::function<void(TKvOstraPiece&, bool)> Set;  // true: a non-default value, false: the default
    std::function<bool(const TKvOstraPiece&)> IsDefault;
  };
  const TCase lCases[] = {
      {"GroupId", [](TKvOstraPiece& p, bool v) { p.SetSameStockGroupId(v ? 7 : 0); },
       [](const TKvOstraPiece& p) { return p.GetSameStockGroupId() == 0; }},
      {"GroupIndex", [](TKvOstraPiece& p, bool v) { p.SetSameStockGroupIndex(v ? 0 : -1); },
       [](const TKvOstraPiece& p) { return p.GetSameStockGroupIndex() == -1; }},
      {"GroupMemberCount", [](TKvOstraPiece& p, bool v) { p.SetSameStockGroupMemberCount(v ? 3 : 0); },
       [](const TKvOstraPiece& p) { return p.GetSameStockGroupMemberCount() == 0; }},
      {"CurrentMemberCount", [](TKvOstraPiece& p, bool v) { p.SetSameStockGroupCurrentMemberCount(v ? 2 : 0); },
       [](const TKvOstraPiece& p) { return p.GetSameStockGroupCurrentMemberCount() == 0; }},
      {"GroupValue", [](TKvOstraPiece& p, bool v) { p.SetSameStockGroupValue(v ? 1.5 : 0.0); },
       [](const TKvOstraPiece& p) { return p.GetSameStockGroupValue() == 0.0; }},
      {"GroupCreditSum", [](TKvOstraPiece& p, bool v) { p.SetSameStockGroupCreditSum(v ? 9.0 : 0.0); },
       [](const TKvOstraPiece& p) { return p.GetSameStockGroupCreditSum() == 0.0; }},
      {"PhysicalMemberCount", [](TKvOstraPiece& p, bool v) { p.SetSameStockPhysicalMemberCount(v ? 4 : 0); },
       [](const TKvOstraPiece& p) { return p.GetSameStockPhysicalMemberCount() == 0; }},
  };
  for (const TCase& c : lCases) {
    TKvOstraPiece lPiece(&theAlgorithmPiece);
    // Writing the default to a fresh piece must be a no-op, not a reason to create a record that
    // holds only defaults.
    c.Set(lPiece, false);
    EXPECT_EQ(lPiece.GetSameStockMetadata(), nullptr) << c.Name << ": the default allocates nothing";
    c.Set(lPiece, true);
    ASSERT_NE(lPiece.GetSameStockMetadata(), nullptr) << c.Name;
    EXPECT_FALSE(c.IsDefault(lPiece)) << c.Name;
    // With nothing else set, this write has to free the record, and the getter must then answer
    // the default on its own.
    c.Set(lPiece, false);
    EXPECT_TRUE(c.IsDefault(lPiece)) << c.Name;
    EXPECT_EQ(lPiece.GetSameStockMetadata(), nullptr) << c.Name << ": back at the defaults the record goes";
    // While another value is set the record stays; group index 0 is such a value (its default is -1).
    const bool lIndexCase = std::string(c.Name) == "GroupIndex";
    // The second value must belong to a different property than the one under test. In the
    // GroupIndex case an index of 0 would be overwritten by the later -1, leaving nothing to hold
    // the record, so the group id is used there instead.
    if (lIndexCase)
      lPiece.SetSameStockGroupId(7);
    else
      lPiece.SetSameStockGroupIndex(0);
    c.Set(lPiece, true);
    c.Set(lPiece, false);
    EXPECT_NE(lPiece.GetSameStockMetadata(), nullptr) << c.Name;
    EXPECT_TRUE(c.IsDefault(lPiece)) << c.Name;
  }
}

TEST_F(OstraPieceTest, CopiesOwnTheirMetadataAndOwningPlacedPiecesTheirPiece) {
  TKvOstraPieces lPieces;
  lPieces.Add(std::make_unique<TKvOstraPiece>(&theAlgorithmPiece));
  lPieces[0]->SetSameStockGroupValue(2.0);
  lPieces[0]->SearchGroupId = 3;
  // The copy must duplicate the metadata record, not its pointer: writing 5.0 through the copy has
  // to leave 2.0 in the original. The underlying algorithm piece, by contrast, is shared by both.
  const TKvOstraPieces lCopy(lPieces);
  lCopy[0]->SetSameStockGroupValue(5.0);
  EXPECT_EQ(lPieces[0]->GetSameStockGroupValue(), 2.0);
  EXPECT_EQ(lCopy[0]->SearchGroupId, 3);
  EXPECT_EQ(lCopy[0]->GetPiece(), &theAlgorithmPiece);
  TKvOstraPieces lAssigned;
  // The target starts with two pieces so that Assign is shown to replace the content: a count of 1
  // afterwards rules out appending, which would give 3.
  lAssigned.Add(std::make_unique<TKvOstraPiece>(&theAlgorithmPiece));
  lAssigned.Add(std::make_unique<TKvOstraPiece>(&theAlgorithmPiece));
  lAssigned.Assign(lPieces);
  ASSERT_EQ(lAssigned.Count(), 1);
  EXPECT_NE(lAssigned[0], lPieces[0]);
  EXPECT_EQ(lAssigned[0]->GetSameStockGroupValue(), 2.0);

  // A shared piece stays shared; an owned one is copied (ASan tells a double free).
  const TKvOstraCandidatePiece lShared(lPieces[0], 10, 20, true, false);
  const TKvOstraCandidatePiece lSharedCopy(lShared);
  EXPECT_EQ(lSharedCopy.GetPiece(), lPieces[0]);
  EXPECT_FALSE(lSharedCopy.GetOwnsPiece());
  EXPECT_EQ(lSharedCopy.GetPhysPosX(), 10);
  EXPECT_EQ(lSharedCopy.GetLength(), 30000);
  // With ownership true the candidate takes over the newly allocated piece. Its copy therefore
  // needs a piece of its own, or both destructors would delete the same one.
  const TKvOstraCandidatePiece lOwned(new TKvOstraPiece(*lPieces[0]), 0, 0, false, true);
  const TKvOstraCandidatePiece lOwnedCopy(lOwned);
  EXPECT_TRUE(lOwnedCopy.GetOwnsPiece());
  EXPECT_NE(lOwnedCopy.GetPiece(), lOwned.GetPiece());
  EXPECT_EQ(lOwnedCopy.GetPiece()->GetSameStockGroupValue(), 2.0);
}

// Table of pure functions, all evaluated while the array is built and compared afterwards. The
// weight rows fit two straight segments, 0 to 1 over priorities 0 to 10 and 1 to 2 over 10 to 100,
// with clamping outside: 55 gives 1 + 45/90 = 1.5. The remainder rows raise the base by the
// percentage and subtract: 10 * 1.5 - 3 = 12, capped at the base of 10 in the capped variant. The
// pair ratio counts pairs: 3 of 4 gives (3 * 2) / (4 * 3) = 0.5, and exponent 4 makes it 0.0625.
TEST(OstraArithmetic, UnitRoutines) {
  constexpr double cMax = std::numeric_limits<double>::max();
  const struct {
    const char* Name;
    double Actual;
    double Expected;
  } lCases[] = {
      {"weight -5", PriorityToWeightFactor(-5), 0.0},
      {"weight 0", PriorityToWeightFactor(0), 0.0},
      {"weight 5", PriorityToWeightFactor(5), 0.5},
      {"weight 10", PriorityToWeightFactor(10), 1.0},
      {"weight 55", PriorityToWeightFactor(55), 1.5},
      {"weight 100", PriorityToWeightFactor(100), 2.0},
      {"weight 1000", PriorityToWeightFactor(1000), 2.0},
      {"remainder", CalcPercentRemainder(50, 10, 3), 12.0},
      {"remainder no percent", CalcPercentRemainder(-5, 10, 3), 7.0},
      {"remainder floor", CalcPercentRemainder(0, 10, 30), 0.0},
      {"capped remainder", CalcCappedPercentRemainder(50, 10, 3), 10.0},
      {"capped remainder floor", CalcCappedPercentRemainder(50, 10, 30), 0.0},
      {"pair ratio 3 of 4", SameStockPairRatio(3, 4, 1), 0.5},
      {"pair ratio exponent clamped to 4", SameStockPairRatio(3, 4, 9), 0.0625},
      {"pair ratio exponent 0 counts as 1", SameStockPairRatio(3, 4, 0), 0.5},
      {"pair ratio one placed", SameStockPairRatio(1, 4, 1), 0.0},
      {"pair ratio more placed than members", SameStockPairRatio(6, 4, 1), 1.0},
      {"orphans 1 of 2", static_cast<double>(SameStockOrphanCount(1, 2)), 2},
      {"orphans 2 of 3", static_cast<double>(SameStockOrphanCount(2, 3)), 1},
      {"orphans 3 of 3", static_cast<double>(SameStockOrphanCount(3, 3)), 0},
      {"orphans 0 of 5", static_cast<double>(SameStockOrphanCount(0, 5)), 0},
      {"saturating overflow", SaturatingMultiply(1e300, -1e300), -cMax},
      {"saturating zero times NaN", SaturatingMultiply(0, std::nan("")), 0.0},
      {"saturating plain", SaturatingMultiply(-3, 4), -12.0},
      {"prize", CalcSameStockPrize(3, 4, 1, 2.0, 10.0), 10.0 * 3 * 0.5 * 2.0},
      {"prize needs two placed", CalcSameStockPrize(1, 4, 1, 2.0, 10.0), 0.0},
      {"prize of a non-finite boost", CalcSameStockPrize(3, 4, 1, std::nan(""), 10.0), 0.0},
      {"acceptance less orphans", CalcSameStockAcceptanceValue(2, 4, 3, 1.5, 2.0, 10.0, 1),
       10.0 * 2 * (2.0 / 12) * 2.0 - 10.0 * 1 * 1.5},
      {"acceptance without penalty", CalcSameStockAcceptanceValue(2, 4, 3, 0.0, 2.0, 10.0, 1),
       10.0 * 2 * (2.0 / 12) * 2.0},
      {"acceptance of a single member group", CalcSameStockAcceptanceValue(2, 1, 3, 1.5, 2.0, 10.0, 1), 0.0},
  };
  // The acceptance row works out to 10 * 2 * (2 / 12) * 2 - 15, about -8.33, so a value below zero
  // is a valid result. Its penalty charges one orphan, matching SameStockOrphanCount(2, 3), while
  // the pair ratio uses 4 members. A NaN that leaked through any routine would fail here, since
  // NaN equals nothing.
  for (const auto& c : lCases) EXPECT_DOUBLE_EQ(c.Actual, c.Expected) << c.Name;
  EXPECT_FALSE(IsFiniteValue(std::nan("")));
  EXPECT_FALSE(IsFiniteValue(-std::numeric_limits<double>::infinity()));
  // The largest double still counts as finite, which matters because SaturatingMultiply returns
  // that magnitude on overflow.
  EXPECT_TRUE(IsFiniteValue(cMax));
}

}  // namespace
