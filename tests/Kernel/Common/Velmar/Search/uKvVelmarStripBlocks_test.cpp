/*
 * Checks how belts are laid side by side into the blocks of a strip, and the width, length and
 * compatibility rules that decide which belts may share one. Each test makes its belts, wraps them
 * as pending entries and passes these to the builders, which append a block to the strip and
 * return a reference to it. The rule tests need no strip, only a rules object whose fields are
 * changed between checks, so the order of those changes matters.
 */
#include "Velmar/Search/uKvVelmarStripBlocks.h"

#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "uZrExceptions.h"

namespace {

std::unique_ptr<TKvVelmarPiece> Belt(std::int64_t aLength, std::int64_t aWidth, bool aCanRotate = false) {
  return std::make_unique<TKvVelmarPiece>(1, aLength, aWidth, 1, 5, 1.0, aCanRotate, 10.0, 0.0);
}

// The block's member ends up pointing at the belt itself, so the belt must outlive every entry and
// block made from it.
TPendingPiece Entry(const TKvVelmarPiece& aPiece, bool aRotated = false) {
  return MakePendingPiece(aPiece, 1, aRotated);
}

// The trim of 50 is added once per narrow blank, not per belt.
TVelmarStripRules NarrowRules(std::int64_t aMinCutDistance) {
  TVelmarStripRules lR;
  lR.Device.MinCutDistance = aMinCutDistance;
  lR.NarrowBlank.Enabled = true;
  lR.Roll.NarrowBlankTrimAllowance = 50;
  return lR;
}

}  // namespace

// SET belts lie at y = 0, w + e, 2(w + e); the base extra only widens the block.
TEST(VelmarStripBlocks, SetBlockStacksBeltsWithTheirExtras) {
  auto lBelt = Belt(5000, 1000);
  lBelt->SetPerBeltExtra = 20;
  lBelt->SetBaseExtra = 50;
  lBelt->SpliceBeltAllowance = 100;
  auto lShort = Belt(4000, 1000);
  TVelmarStrip lStrip;
  // Width is 3 * 1000 + 2 * 20 + 50 = 3090. The gap of 20 also follows the middle belt, which sets
  // none itself. Length is the longest belt plus its splice allowance, 5000 + 100.
  const TVelmarBlock& lBlock = BuildSetBlock(lStrip, {Entry(*lBelt), Entry(*lShort), Entry(*lBelt)}, 700);
  ASSERT_EQ(lStrip.Blocks.size(), 1u);
  EXPECT_EQ(lBlock.Kind, bkSet);
  EXPECT_EQ(lBlock.OffsetX, 700);
  EXPECT_EQ(lBlock.BlockWidth, 3090);
  EXPECT_EQ(lBlock.BlockLength, 5100);
  ASSERT_EQ(lBlock.Members.size(), 3u);
  EXPECT_EQ(lBlock.Members[1].OffsetY, 1020);
  EXPECT_EQ(lBlock.Members[2].OffsetY, 2040);
  EXPECT_EQ(lBlock.Members[1].MemberLen, 4000);
  EXPECT_FALSE(lBlock.ContainsNarrowPieces);

  const std::vector<TPendingPiece> lPending = {Entry(*lShort), Entry(*lBelt)};
  // The index order becomes the member order, so index 1, the belt with the extras, lies first.
  const TVelmarBlock& lFromIndexes = BuildSetBlockFromIndexes(lStrip, lPending, {1, 0}, 0);
  EXPECT_EQ(lFromIndexes.BlockWidth, 2 * 1000 + 20 + 50);
  EXPECT_EQ(lFromIndexes.Members[0].SourcePiece, lBelt.get());
  // Index 2 is past the end of the two pending entries.
  EXPECT_THROW(BuildSetBlockFromIndexes(lStrip, lPending, {0, 2}, 0), EListError);
  EXPECT_EQ(BuildSetBlock(lStrip, {}, 0).BlockWidth, 0);
}

TEST(VelmarStripBlocks, NarrowBlankAndSoloBlocks) {
  auto lA = Belt(5000, 300);
  auto lB = Belt(6000, 400);
  const TVelmarStripRules lRules = NarrowRules(1000);
  TVelmarStrip lStrip;
  const TVelmarBlock& lNarrow = BuildNarrowBlankBlock(lRules, lStrip, {Entry(*lA), Entry(*lB)}, 0, 0);
  EXPECT_EQ(lNarrow.Kind, bkNarrowBlank);
  EXPECT_EQ(lNarrow.Members[1].OffsetY, 300);
  EXPECT_EQ(lNarrow.BlockWidth, 1000);  // 750 raised to the minimum cut distance
  EXPECT_EQ(lNarrow.BlockLength, 6000);
  // A width of 1200 passed in takes the place of the computed 1000.
  EXPECT_EQ(BuildNarrowBlankBlock(lRules, lStrip, {Entry(*lA), Entry(*lB)}, 1200, 0).BlockWidth, 1200);
  // With a minimum of 500 the sum 300 + 400 + 50 stands as it is.
  EXPECT_EQ(BuildNarrowBlankBlock(NarrowRules(500), lStrip, {Entry(*lA), Entry(*lB)}, 0, 0).BlockWidth, 750);

  auto lTurned = Belt(5000, 800, true);
  const TVelmarBlock& lSolo = BuildSoloBlock(lStrip, Entry(*lTurned, true), 40);
  EXPECT_EQ(lSolo.BlockLength, 800);
  EXPECT_EQ(lSolo.BlockWidth, 5000);
  EXPECT_TRUE(lSolo.Members[0].Rotated);
  // An entry without a belt still appends a block, of length zero, which the count of five below
  // includes.
  EXPECT_EQ(BuildSoloBlock(lStrip, TPendingPiece{}, 0).BlockLength, 0);
  EXPECT_EQ(lStrip.Blocks.size(), 5u);
}

TEST(VelmarStripBlocks, SetWidthRule) {
  auto lBelt = Belt(5000, 1000);
  lBelt->SetPerBeltExtra = 20;
  lBelt->SetBaseExtra = 50;
  std::int64_t lWidth = 0;
  EXPECT_TRUE(SetBlockWidthChecked(Entry(*lBelt), 3, lWidth));
  EXPECT_EQ(lWidth, 3090);
  // A single belt gets neither the gap nor the base extra.
  EXPECT_TRUE(SetBlockWidthChecked(Entry(*lBelt), 1, lWidth));
  EXPECT_EQ(lWidth, 1000);
  EXPECT_FALSE(SetBlockWidthChecked(Entry(*lBelt), 0, lWidth));
  lBelt->SetBaseExtra = -1;
  EXPECT_FALSE(SetBlockWidthChecked(Entry(*lBelt), 2, lWidth));
  lBelt->SetBaseExtra = 0;
  // Three times half the maximum overflows, and the width must be refused, not wrapped. The base
  // extra is back at 0 so that it can't cause the refusal.
  lBelt->PieceWidth = std::numeric_limits<std::int64_t>::max() / 2;
  EXPECT_FALSE(SetBlockWidthChecked(Entry(*lBelt), 3, lWidth));
}

TEST(VelmarStripBlocks, SizeRules) {
  struct TCase {
    const char* Name;
    // Zero switches a limit off.
    std::int64_t MaxLength, MaxWidth, UnlimitedWidth, Width, Length;
    bool Allowed;
  };
  // Both limits are inclusive, and a width up to the unlimited-length width escapes the length
  // limit: 1000 passes at 90000, while 1500 fails at 5001.
  const std::vector<TCase> lCases = {
      {"no limits", 0, 0, 0, 9000, 90000, true},
      {"no width", 0, 0, 0, 0, 100, false},
      {"narrow enough for any length", 5000, 2000, 1000, 1000, 90000, true},
      {"too long for a limited width", 5000, 2000, 1000, 1500, 5001, false},
      {"within both limits", 5000, 2000, 1000, 2000, 5000, true},
      {"too wide", 5000, 2000, 1000, 2001, 100, false},
      {"only a length limit", 5000, 0, 0, 9000, 5000, true},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TVelmarStripRules lR;
    lR.Material.SetMaxLimitedLength = lCase.MaxLength;
    lR.Material.SetMaxLimitedWidth = lCase.MaxWidth;
    lR.Material.SetUnlimitedLengthMaxWidth = lCase.UnlimitedWidth;
    EXPECT_EQ(SetSizeAllowed(lR, lCase.Width, lCase.Length), lCase.Allowed);
  }

  TVelmarStripRules lR = NarrowRules(1000);
  auto lNarrow = Belt(5000, 999);
  auto lWide = Belt(5000, 1000);
  // Narrow means strictly below the minimum cut distance, so 999 counts and 1000 doesn't.
  EXPECT_TRUE(IsNarrowBlankEntry(lR, Entry(*lNarrow)));
  EXPECT_FALSE(IsNarrowBlankEntry(lR, Entry(*lWide)));
  lR.NarrowBlank.MaxWidth = 1500;
  EXPECT_TRUE(NarrowBlankWidthAllowed(lR, 1500));
  EXPECT_FALSE(NarrowBlankWidthAllowed(lR, 1501));
  EXPECT_FALSE(NarrowBlankWidthAllowed(lR, 0));
  EXPECT_EQ(AtLeastMinCutDistance(lR, 10), 1000);
  // Zero stays zero: an empty width isn't raised to the minimum.
  EXPECT_EQ(AtLeastMinCutDistance(lR, 0), 0);
  lR.Device.OptionalEdging = true;
  lR.Roll.RollWidth = 2000;
  EXPECT_FALSE(FitsOptionalEdgingWidth(lR, 2001));
  EXPECT_TRUE(FitsOptionalEdgingWidth(lR, 2000));

  // The shortest belt decides the trim allowance once a threshold is set.
  lR.NarrowBlank.LengthTrimThreshold = 4000;
  lR.NarrowBlank.ShortBeltTrimAllowance = 30;
  lR.NarrowBlank.LongBeltTrimAllowance = 70;
  auto lShort = Belt(3999, 200);
  // 3999 is under the threshold of 4000, so the short allowance holds although the other belt is
  // 5000 long.
  EXPECT_EQ(NarrowSeriesTrimAllowance(lR, {Entry(*lNarrow), Entry(*lShort)}), 30);
  EXPECT_EQ(NarrowSeriesTrimAllowance(lR, {Entry(*lNarrow)}), 70);
  // With no belts there is no shortest one, and the roll's own allowance of 50 applies.
  EXPECT_EQ(NarrowSeriesTrimAllowance(lR, {}), 50);
  lShort->SpliceSeriesAllowance = 25;
  EXPECT_EQ(NarrowSeriesMaxSpliceAllowance({Entry(*lNarrow), Entry(*lShort)}), 25);
  EXPECT_EQ(NarrowSeriesMaxLength({Entry(*lNarrow), Entry(*lShort)}), 5000);
}

TEST(VelmarStripBlocks, SetCompatibility) {
  TVelmarStripRules lR;
  auto lA = Belt(5000, 1000, true);
  auto lB = Belt(1000, 5000, true);
  lA->SetCode = "x";
  lB->SetCode = "x";
  // The natural sizes differ, 5000 x 1000 against 1000 x 5000, yet two turnable belts with the
  // same set code match.
  EXPECT_TRUE(SetCompatible(lR, Entry(*lA), Entry(*lB)));
  lB->ProductionOrderId = "order 2";
  lR.ProductionOrder.EnforceSameOrder = true;
  EXPECT_FALSE(SetCompatible(lR, Entry(*lA), Entry(*lB)));
  lB->AllowSet = false;
  // Order enforcement is off again, so only the belt's own ban on sets can refuse the pair.
  lR.ProductionOrder.EnforceSameOrder = false;
  EXPECT_FALSE(SetCompatible(lR, Entry(*lA), Entry(*lB)));
}
