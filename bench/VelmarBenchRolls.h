// Seeded belt rolls for the velmar benchmarks: belt types drawn from a seed and a strip layout of them stacked
// across the roll column by column (each column separated from the next by a full-width cut, so the layout is
// always separable edge to edge). The same seed gives the same roll.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>

#include <sys/resource.h>

#include "Velmar/Model/uKvVelmarCandidate.h"
#include "Velmar/Model/uKvVelmarPieces.h"

// The benchmarks' two roll sizes: 50 m x 1.6 m and 200 m x 2.5 m.
struct TVelmarBenchRollShape {
  std::int64_t Length;
  std::int64_t Width;
};
inline constexpr TVelmarBenchRollShape cVelmarBenchRolls[] = {{5000000, 160000}, {20000000, 250000}};

// The process's peak resident size so far, in MB.
inline double VelmarBenchPeakRssMb() {
  rusage lUsage{};
  getrusage(RUSAGE_SELF, &lUsage);
  return static_cast<double>(lUsage.ru_maxrss) / 1024.0;
}

struct TVelmarBenchRoll {
  TKvVelmarPieces Pieces;
  TKvVelmarCandidate Layout;
};

// aTypes belt types 0.5 to 4 m long and 5 to 40 cm wide (a tenth of them narrower than 10 cm), then up to aStrips
// strips of one or two belts of a type each, stacked down the roll and column after column while the roll lasts.
inline std::unique_ptr<TVelmarBenchRoll> MakeVelmarBenchRoll(std::uint32_t aSeed, std::int64_t aRollLength,
                                                             std::int64_t aRollWidth, int aTypes, int aStrips) {
  auto lRoll = std::make_unique<TVelmarBenchRoll>();
  std::mt19937 lRng(aSeed);
  std::uniform_int_distribution<std::int64_t> lLength(50000, 400000);
  std::uniform_int_distribution<std::int64_t> lWidth(5000, 40000);
  std::uniform_int_distribution<int> lCount(1, 2);
  for (int lI = 0; lI < aTypes; ++lI) {
    const std::int64_t lW = lI % 10 == 9 ? lWidth(lRng) / 4 : lWidth(lRng);
    auto lPiece = std::make_unique<TKvVelmarPiece>(lI + 1, lLength(lRng), lW, 50, 5, 1.0 + lI % 7, true,
                                                   static_cast<double>(lW) / 1000.0, 0.0);
    lRoll->Pieces.Add(std::move(lPiece));
  }
  TKvVelmarCandidate& lC = lRoll->Layout;
  lC.Roll.RollLength = aRollLength;
  lC.Roll.RollWidth = aRollWidth;
  lC.Material.PricePerSqM = 12.0;
  lC.Material.Reusable.Enabled = true;
  lC.Material.Reusable.ValueFactor = 0.5;
  lC.Material.Reusable.MinShorterLength = 20000;
  lC.Device.CutCostPerMeter = 0.1;
  std::uniform_int_distribution<int> lType(0, aTypes - 1);
  std::int64_t lX = 0;
  while (static_cast<int>(lC.Strips.size()) < aStrips && lX < aRollLength) {
    std::int64_t lY = 0;
    std::int64_t lColumnEnd = lX;
    for (int lTries = 0; lTries < 30 && static_cast<int>(lC.Strips.size()) < aStrips; ++lTries) {
      const TKvVelmarPiece& lPiece = lRoll->Pieces[lType(lRng)];
      const int lK = lCount(lRng);
      const std::int64_t lStripLength = lPiece.PieceLength * lK;
      if (lY + lPiece.PieceWidth > aRollWidth || lX + lStripLength > aRollLength) continue;
      TVelmarStrip lS;
      lS.X = lX;
      lS.Y = lY;
      lS.StripLength = lStripLength;
      lS.StripWidth = lPiece.PieceWidth;
      lS.Kind = lK > 1 ? skSeries : skSolo;
      for (int lB = 0; lB < lK; ++lB) {
        TVelmarBlock lBlock;
        lBlock.OffsetX = lB * lPiece.PieceLength;
        lBlock.BlockLength = lPiece.PieceLength;
        lBlock.BlockWidth = lPiece.PieceWidth;
        lBlock.Members.push_back({&lPiece, 0, 0, lPiece.PieceLength, lPiece.PieceWidth, false});
        lS.Blocks.push_back(lBlock);
      }
      lC.Strips.push_back(lS);
      lY += lPiece.PieceWidth;
      lColumnEnd = std::max(lColumnEnd, lX + lStripLength);
    }
    if (lColumnEnd == lX) break;
    lX = lColumnEnd;
  }
  return lRoll;
}
