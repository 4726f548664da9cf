// Small roll layouts for the tests of the belt-roll model: a roll with no edging and reuse on, strips with one
// full-width block each, and seeded random strip stacks.
#pragma once

#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "Velmar/Model/uKvVelmarCandidate.h"

// Readable rectangles and cuts in test failures.
inline void PrintTo(const TVelmarRect& aR, std::ostream* aOut) {
  *aOut << "(" << aR.X << "," << aR.Y << "," << aR.RectLength << "," << aR.RectWidth << ")";
}
inline void PrintTo(const TVelmarCut& aC, std::ostream* aOut) {
  *aOut << (aC.Direction == vcdVertical ? "V(" : "H(") << aC.X1 << "," << aC.Y1 << "," << aC.X2 << "," << aC.Y2 << ")";
}

inline TKvVelmarCandidate VelmarRoll(std::int64_t aLength, std::int64_t aWidth, bool aStairs,
                                     const TVelmarSwitches& aSwitches = TVelmarSwitches{},
                                     TVelmarCogTrace* aTrace = nullptr) {
  TKvVelmarCandidate lC(aSwitches, aTrace);
  lC.Roll.RollLength = aLength;
  lC.Roll.RollWidth = aWidth;
  lC.Device.EdgingCuts = vecOptimal;
  lC.Material.Reusable.Enabled = true;
  lC.Material.Reusable.AllowStairs = aStairs;
  return lC;
}

inline TVelmarStrip VelmarStrip(std::int64_t aX, std::int64_t aY, std::int64_t aLength, std::int64_t aWidth) {
  TVelmarStrip lS;
  lS.X = aX;
  lS.Y = aY;
  lS.StripLength = aLength;
  lS.StripWidth = aWidth;
  TVelmarBlock lB;
  lB.BlockLength = aLength;
  lB.BlockWidth = aWidth;
  lS.Blocks.push_back(lB);
  return lS;
}

inline void AddStrips(TKvVelmarCandidate& aC, const std::vector<TVelmarRect>& aRects) {
  for (const TVelmarRect& lR : aRects) aC.Strips.push_back(VelmarStrip(lR.X, lR.Y, lR.RectLength, lR.RectWidth));
}

// A stack of 1 to 4 strips from the top of the roll (or from the holes' right edge), lengths and widths drawn
// from a coarse grid, sometimes with a gap above a strip, a splice allowance or a second, narrower block.
inline void AddRandomStrips(TKvVelmarCandidate& aC, std::mt19937& aRng, std::int64_t aStartX) {
  std::uniform_int_distribution<int> lCount(1, 4);
  std::uniform_int_distribution<int> lUnit(1, 10);
  std::uniform_int_distribution<int> lCoin(0, 3);
  const int lN = lCount(aRng);
  std::int64_t lY = aC.Roll.Edging.Top;
  const std::int64_t lBottom = aC.Roll.RollWidth - aC.Roll.Edging.Bottom;
  const std::int64_t lRoom = aC.Roll.RollLength - aC.Roll.Edging.Right - aStartX;
  for (int lI = 0; lI < lN && lY < lBottom; ++lI) {
    if (lCoin(aRng) == 0) lY += 100 * lUnit(aRng);
    const std::int64_t lWidth = std::min<std::int64_t>(200 * lUnit(aRng), lBottom - lY);
    if (lWidth <= 0) break;
    const std::int64_t lLength = std::max<std::int64_t>(lRoom * lUnit(aRng) / 10 - 200, 100);
    const bool lSplice = lCoin(aRng) == 0;
    TVelmarStrip lS = VelmarStrip(aStartX, lY, lLength, lWidth);
    if (lSplice) lS.RightSpliceAllowance = 100;
    if (lCoin(aRng) == 0 && lLength >= 400) {
      lS.Blocks[0].BlockLength = lLength / 2;
      TVelmarBlock lB;
      lB.OffsetX = lLength / 2 + (lCoin(aRng) == 0 ? 100 : 0);
      lB.BlockLength = lLength - lB.OffsetX;
      lB.BlockWidth = lWidth;
      lS.Blocks.push_back(lB);
    }
    aC.Strips.push_back(lS);
    lY += lWidth;
  }
}
