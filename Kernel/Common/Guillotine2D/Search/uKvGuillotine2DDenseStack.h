// Dense fixed layouts of the guillotine optimiser for a sheet without defects: stored layouts for particular
// usable areas, and a grid of identical pieces (one row lying one way, the rows below the other way) beside a strip
// kept for an offcut.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Guillotine2D/Model/uKvGuillotine2DTypes.h"

namespace g2d {

// One rectangle of a stored layout: its corner at the usable area's top-left corner plus XKerfs (YKerfs) kerfs and
// X (Y), its size along X and Y.
struct TDenseRect {
  std::int32_t XKerfs = 0;
  std::int32_t X = 0;
  std::int32_t YKerfs = 0;
  std::int32_t Y = 0;
  std::int32_t L = 0;
  std::int32_t W = 0;
};

// A stored layout and the one usable area it is made for: its size, its top-left corner (-1: anywhere) and kerf.
struct TStoredDenseLayout {
  std::int32_t InnerWidth = 0;
  std::int32_t InnerHeight = 0;
  std::int32_t Left = -1;
  std::int32_t Top = -1;
  std::int32_t Kerf = 0;
  std::span<const TDenseRect> Rects;
};

// The stored layouts, in the order they are tried.
std::span<const TStoredDenseLayout> StoredDenseLayouts();
// Whether a stored layout is made for the configuration's usable area and kerf.
bool StoredLayoutFits(const TStoredDenseLayout& aLayout, const TGuillotineConfig& aConfig);

// The best of the stored layouts and grids ("dense split-stack candidate") in aSolution; false without one. Works
// only by dimensions, without order groups and defects, when the demand covers a fifth of the usable area.
bool SolveDenseSplitStack(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                          const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                          TGuillotineSolution& aSolution);

}  // namespace g2d
