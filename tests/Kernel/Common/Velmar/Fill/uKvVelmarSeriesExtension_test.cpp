/*
 * Checks how a strip joins neighbouring strips of the same series into one longer strip. In the
 * merge cases a layout is built from the neighbours, TVelmarFillSpace places the new strip against
 * them, and CommitSeriesExtension folds them together. The refusal cases set up options by hand
 * and put them to ValidateSeriesExtension. Behind the numbers is the rule that a joined strip may
 * use its left neighbour's splice allowance: a gap of 2000 after an allowance of 200 takes a strip
 * of 2200.
 */
#include "Velmar/Fill/uKvVelmarSeriesExtension.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "Kernel/Common/Velmar/VelmarTestLayouts.h"
#include "Velmar/Fill/uKvVelmarFillSpace.h"
#include "Velmar/Stairs/uKvVelmarCutsAndWaste.h"
#include "support/VelmarCandidateChecker.h"

namespace {

// A 10000 x 2000 roll; belts 500 wide with a series allowance of 200 on one splice code, so strips of them join.
struct TSeriesRun : TVelmarStripSearchFixture {
  TSeriesRun() { OptimizerSwitches.SeriesTrace = true; }
  // Starts the optimiser once the belts are in, its trace lines kept.
  void Begin() {
    // Start runs before the sink is set through Optimizer, so lines written during Start are not
    // kept here. The sink holds a pointer to this run, which therefore must not be copied or moved
    // afterwards.
    Start();
    Optimizer->SetTraceSink([this](const std::string& aLine) { Trace.push_back(aLine); });
  }
  TKvVelmarPiece& SeriesBelt(std::int64_t aLength, int aQuantity = 2) {
    TKvVelmarPiece& lPiece = Belt(aLength, 500, aQuantity);
    lPiece.SpliceSeriesAllowance = 200;
    return lPiece;
  }
  // The belt's strip at aX on the top row, with its allowance.
  static TVelmarStrip SeriesStrip(const TKvVelmarPiece& aPiece, int aSeq, std::int64_t aX) {
    TVelmarStrip lStrip = BeltStrip(aPiece, aSeq, 0);
    lStrip.X = aX;
    lStrip.RightSpliceAllowance = aPiece.SpliceSeriesAllowance;
    return lStrip;
  }
  // The strips have to be in place before the rebuild, which derives the cuts and the waste from
  // them. A failed rebuild is reported but does not stop the test.
  TKvVelmarCandidate Layout(const std::vector<TVelmarStrip>& aStrips) const {
    TKvVelmarCandidate lC = VelmarRoll(Roll.RollLength, Roll.RollWidth, true);
    lC.Roll = Roll;
    lC.Material = Material;
    lC.Device = Device;
    lC.Strips = aStrips;
    EXPECT_TRUE(RebuildRecursiveCutsAndWaste(lC, false));
    return lC;
  }
  // The option of the belt's strip in aRect, placed and joined as the fill would.
  TStripOption Option(const TKvVelmarCandidate& aLayout, const TKvVelmarPiece& aPiece, int aSeq,
                      const TVelmarRect& aRect) {
    TStripOption lOption;
    // The strip starts at the rectangle's X, and SeriesExtensionOK has to correct that and set the
    // neighbour indices in lOption, because nothing here does so later. In the left case the strip
    // moves from 2200 back to 2000.
    lOption.Strip = SeriesStrip(aPiece, aSeq, aRect.X);
    EXPECT_TRUE(TVelmarFillSpace(*Optimizer, Rules).SeriesExtensionOK(lOption, aRect, aLayout));
    return lOption;
  }
  std::vector<std::string> Trace;
};

TFreeRectRef Free(const TVelmarRect& aRect) { return {frWaste, 0, aRect, false}; }

// Offsets count from the strip's own X, not from the roll's start: in the right case the merged
// strip lies at 1000 and its offsets are 0 and 2000.
std::vector<std::int64_t> BlockOffsets(const TVelmarStrip& aStrip) {
  std::vector<std::int64_t> lOffsets;
  for (const TVelmarBlock& lBlock : aStrip.Blocks) lOffsets.push_back(lBlock.OffsetX);
  return lOffsets;
}

}  // namespace

// The merged length counts the blocks alone, 2000 + 2200 + 2000 = 6200 for the bridge, while the
// allowance of 200 is kept separately at the right end.
TEST(VelmarSeriesExtension, LeftRightAndBridgeMergeIntoOneSeriesStrip) {
  struct TCase {
    const char* Name;
    std::vector<std::int64_t> NeighbourX;  // strips of the 2000 belt on the top row
    TVelmarRect Free;
    std::int64_t AddedLength;
    std::int64_t WantX;
    std::int64_t WantLength;
    std::vector<std::int64_t> WantOffsets;
    // In the trace, blocks gives the added strip's blocks plus those of its neighbours, and belts
    // gives the added length.
    const char* WantTrace;
  };
  // On the right side the added strip ends at the neighbour's X, 3000, so it starts at 1000 and
  // the first 1000 of the rectangle stay free.
  const TCase lCases[] = {
      {"left",
       {0},
       {2200, 0, 7800, 500},
       2000,
       0,
       4000,
       {0, 2000},
       "SERIES_TRACE extend side=left roll=0 x=0 y=0 blocks=1+1 length=4000 belts=2000"},
      {"right",
       {3000},
       {0, 0, 3000, 500},
       2000,
       1000,
       4000,
       {0, 2000},
       "SERIES_TRACE extend side=right roll=0 x=1000 y=0 blocks=1+1 length=4000 belts=2000"},
      // The added strip fills the gap with the left strip's allowance: 2000 + 200.
      {"bridge",
       {0, 4200},
       {2200, 0, 2000, 500},
       2200,
       0,
       6200,
       {0, 2000, 4200},
       "SERIES_TRACE extend side=bridge roll=0 x=0 y=0 blocks=1+2 length=6200 belts=2200"},
  };
  for (const TCase& lCase : lCases) {
    TSeriesRun lRun;
    const TKvVelmarPiece& lBelt = lRun.SeriesBelt(2000);
    // lBelt is still read after this second belt is added, so earlier pieces must stay where they
    // are in the fixture's storage.
    const TKvVelmarPiece& lAdded = lRun.SeriesBelt(lCase.AddedLength, 1);
    lRun.Begin();
    std::vector<TVelmarStrip> lStrips;
    for (std::size_t i = 0; i < lCase.NeighbourX.size(); ++i)
      lStrips.push_back(TSeriesRun::SeriesStrip(lBelt, static_cast<int>(i) + 1, lCase.NeighbourX[i]));
    TKvVelmarCandidate lC = lRun.Layout(lStrips);
    const TStripOption lOption = lRun.Option(lC, lAdded, 1, lCase.Free);

    ASSERT_TRUE(CommitSeriesExtension(lC, Free(lCase.Free), lOption, *lRun.Optimizer)) << lCase.Name;
    ASSERT_EQ(lC.Strips.size(), 1U) << lCase.Name;
    const TVelmarStrip& lMerged = lC.Strips[0];
    EXPECT_EQ(lMerged.Kind, skSeries) << lCase.Name;
    EXPECT_EQ(lMerged.X, lCase.WantX) << lCase.Name;
    EXPECT_EQ(lMerged.StripLength, lCase.WantLength) << lCase.Name;
    EXPECT_EQ(lMerged.RightSpliceAllowance, 200) << lCase.Name;
    EXPECT_EQ(BlockOffsets(lMerged), lCase.WantOffsets) << lCase.Name;
    EXPECT_EQ(lRun.Trace, std::vector<std::string>{lCase.WantTrace}) << lCase.Name;
    EXPECT_EQ(VelmarCandidateFaults(lC), "") << lCase.Name;
  }
}

TEST(VelmarSeriesExtension, JoinsThatDoNotHoldAreRefused) {
  TSeriesRun lRun;
  const TKvVelmarPiece& lBelt = lRun.SeriesBelt(2000, 3);
  TKvVelmarPiece& lOtherKey = lRun.Belt(2000, 500);
  lOtherKey.SpliceSeriesAllowance = 100;
  lRun.Begin();
  const TKvVelmarCandidate lC =
      lRun.Layout({TSeriesRun::SeriesStrip(lBelt, 1, 0), TSeriesRun::SeriesStrip(lBelt, 2, 4200)});
  const TVelmarRect lGap{2200, 0, 2000, 500};
  // A strip at the left joint, a bridge when it is exactly 2200 long.
  const auto lBridge = [&](std::int64_t aLength) {
    TStripOption lOption;
    lOption.Strip = TSeriesRun::SeriesStrip(lBelt, 3, 2000);
    // Strip and block lengths change together, so that a refusal comes from the joint and not from
    // a strip that disagrees with its block.
    lOption.Strip.StripLength = aLength;
    lOption.Strip.Blocks[0].BlockLength = aLength;
    lOption.ExtendLeftIdx = 0;
    lOption.ExtendRightIdx = 1;
    return lOption;
  };
  TVelmarSeriesJoin lJoin;
  // The exact bridge has to pass first, as the cases below are variations of it. The total of 6400
  // is the merged 6200 plus the trailing allowance of 200.
  ASSERT_TRUE(ValidateSeriesExtension(lC, Free(lGap), lBridge(2200), lJoin));
  EXPECT_TRUE(lJoin.Bridge());
  EXPECT_EQ(lJoin.MergedTotalLength, 6400);

  struct TCase {
    const char* Name;
    TStripOption Option;
  };
  // From X 2000, a length of 2300 ends at 4300, inside the right neighbour, and 2100 ends at 4100,
  // leaving 100 open before it.
  std::vector<TCase> lCases = {{"bridge one longer", lBridge(2300)}, {"bridge one shorter", lBridge(2100)}};
  lCases.push_back({"same neighbour twice", lBridge(2200)});
  lCases.back().Option.ExtendRightIdx = 0;
  lCases.push_back({"no join", lBridge(2200)});
  // An index of -1 means no neighbour on that side.
  lCases.back().Option.ExtendLeftIdx = -1;
  lCases.back().Option.ExtendRightIdx = -1;
  lCases.push_back({"neighbour out of range", lBridge(2200)});
  lCases.back().Option.ExtendRightIdx = 2;
  lCases.push_back({"not on the rectangle's row", lBridge(2200)});
  lCases.back().Option.Strip.Y = 100;
  lCases.push_back({"another series key", lBridge(2200)});
  // This strip ends at 2100 + 2100 = 4200, exactly at the right neighbour, but carries an
  // allowance of 100 instead of 200.
  lCases.back().Option.Strip = TSeriesRun::SeriesStrip(lOtherKey, 1, 2100);
  lCases.back().Option.Strip.StripLength = 2100;
  lCases.push_back({"left join off the joint", lBridge(1500)});
  // The left neighbour ends at 2000, so a start at 2100 leaves its block edge untouched. With the
  // right index cleared, only the left joint is judged.
  lCases.back().Option.Strip.X = 2100;
  lCases.back().Option.ExtendRightIdx = -1;
  lCases.push_back({"right join short of the neighbour", lBridge(1500)});
  // The strip ends at 2600 + 1500 = 4100, which is 100 short of the right neighbour at 4200.
  lCases.back().Option.Strip.X = 2600;
  lCases.back().Option.ExtendLeftIdx = -1;
  for (const TCase& lCase : lCases)
    EXPECT_FALSE(ValidateSeriesExtension(lC, Free(lGap), lCase.Option, lJoin)) << lCase.Name;

  // A refused join leaves the layout as it was.
  TKvVelmarCandidate lCopy = lC;
  EXPECT_FALSE(CommitSeriesExtension(lCopy, Free(lGap), lBridge(2300), *lRun.Optimizer));
  EXPECT_EQ(DumpVelmarCandidate(lCopy), DumpVelmarCandidate(lC));
  EXPECT_TRUE(lRun.Trace.empty());
}

TEST(VelmarSeriesExtension, AllowanceRectangle) {
  // The allowance begins where the strip ends, at 300 + 2000 = 2300, and takes over the strip's Y
  // and width.
  TVelmarStrip lStrip = VelmarStrip(300, 400, 2000, 500);
  lStrip.RightSpliceAllowance = 150;
  EXPECT_EQ(StripAllowanceRect(lStrip), (TVelmarRect{2300, 400, 150, 500}));
}
