// What the candidate's units (uKvOstraCandidate*.cpp) share: the lengths and areas per metre, the rectangle
// tests and the segment-local shift model of the physical positions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Base/uKvRect.h"
#include "Base/uKvScopeGuard.h"
#include "Base/uKvUnitScales.h"
#include "Ostra/Model/uKvOstraCandidate.h"

namespace ostra::candidate_detail {

constexpr double cMetre = KvUnitsPerMeter;              // lengths per metre
constexpr double cSquareMetre = KvUnitsPerSquareMeter;  // areas per square metre

// Whether the rectangles given by their edges share area (touching ones do not).
inline bool Overlaps(std::int64_t aL1, std::int64_t aT1, std::int64_t aR1, std::int64_t aB1, std::int64_t aL2,
                     std::int64_t aT2, std::int64_t aR2, std::int64_t aB2) {
  return KvRectsOverlap(TKvRect{aL1, aT1, aR1, aB1}, TKvRect{aL2, aT2, aR2, aB2});
}

inline std::int64_t AreaOf(const TKvWaste& aWaste) { return static_cast<std::int64_t>(aWaste.Length) * aWaste.Width; }

inline std::int64_t RectArea(std::int32_t aL, std::int32_t aW) {
  return static_cast<std::int64_t>(std::max(aL, 0)) * std::max(aW, 0);
}

// The segment that owns a rectangle: the smallest (the first of equal ones) containing its centre, else the
// smallest containing its corner; -1 when none does.
inline std::int32_t OwnerSegment(const std::vector<TPhysSegment>& aSegments, std::int32_t aX, std::int32_t aY,
                                 std::int32_t aL, std::int32_t aW) {
  const auto lPick = [&](auto aContains) {
    std::int32_t lBest = -1;
    std::int64_t lBestArea = 0;
    for (std::size_t i = 0; i < aSegments.size(); ++i) {
      const TPhysSegment& s = aSegments[i];
      if (!aContains(s)) continue;
      const std::int64_t a = RectArea(s.L, s.W);
      if (lBest < 0 || a < lBestArea) {
        lBest = static_cast<std::int32_t>(i);
        lBestArea = a;
      }
    }
    return lBest;
  };
  const std::int64_t cx = 2 * std::int64_t{aX} + aL, cy = 2 * std::int64_t{aY} + aW;
  const std::int32_t lByCentre = lPick([&](const TPhysSegment& s) {
    return 2 * std::int64_t{s.X} <= cx && cx <= 2 * (std::int64_t{s.X} + s.L) && 2 * std::int64_t{s.Y} <= cy &&
           cy <= 2 * (std::int64_t{s.Y} + s.W);
  });
  if (lByCentre >= 0) return lByCentre;
  return lPick([&](const TPhysSegment& s) {
    return s.X <= aX && aX <= std::int64_t{s.X} + s.L && s.Y <= aY && aY <= std::int64_t{s.Y} + s.W;
  });
}

// Paths are compared by the kind and the side of every split: a region is split by one cut at most, so the sides
// taken name the region.
inline bool StartsWith(const std::vector<TSegmentStep>& aPath, const std::vector<TSegmentStep>& aPrefix,
                       std::size_t aCount) {
  if (aPath.size() < aCount || aPrefix.size() < aCount) return false;
  for (std::size_t i = 0; i < aCount; ++i)
    if (aPath[i].IsH != aPrefix[i].IsH || aPath[i].Far != aPrefix[i].Far) return false;
  return true;
}

}  // namespace ostra::candidate_detail

// One shift of the segment-local model: the cut, the path of the region that it split and how far it moves the
// material beyond it.
struct TKvPhysShift {
  bool IsH = false;
  std::int32_t CutIndex = 0;
  const std::vector<TSegmentStep>* OwnerSteps = nullptr;
  std::int32_t Amount = 0;
};

struct TKvShiftDelta {
  std::int64_t X = 0;
  std::int64_t Y = 0;
};

// The shifts of one layout and the rule that tells which of them moves a path, and as which cut's move.
struct TKvShiftModel {
  std::vector<TKvPhysShift> Shifts;
  std::vector<char> IsShiftCut;  // per cut

  std::int32_t Attribution(const std::vector<TSegmentStep>& aPath, std::size_t aShift) const {
    const TKvPhysShift& lShift = Shifts[aShift];
    const std::vector<TSegmentStep>& r = *lShift.OwnerSteps;
    const std::size_t n = r.size();
    // Beyond the shift cut inside the region it split.
    if (aPath.size() > n && ostra::candidate_detail::StartsWith(aPath, r, n) && aPath[n].IsH == lShift.IsH &&
        aPath[n].Far)
      return lShift.CutIndex;
    // Beyond an earlier split of the same kind by a shift cut, on whose near side this shift cut lies.
    for (std::size_t j = 0; j < n; ++j) {
      const TSegmentStep& lStep = r[j];
      if (lStep.IsH != lShift.IsH || lStep.Far) continue;
      const auto lSplit = static_cast<std::size_t>(lStep.SplitCutIndex);
      if (lSplit >= IsShiftCut.size() || !IsShiftCut[lSplit]) continue;
      if (aPath.size() <= j || !ostra::candidate_detail::StartsWith(aPath, r, j) || aPath[j].IsH != lShift.IsH ||
          !aPath[j].Far)
        continue;
      for (const TKvPhysShift& lOther : Shifts)
        if (lOther.IsH == lShift.IsH && lOther.OwnerSteps->size() == j &&
            ostra::candidate_detail::StartsWith(*lOther.OwnerSteps, r, j))
          return lOther.CutIndex;
      return -1;
    }
    return -1;
  }

  // The displacement by the shifts attributed to cuts below aLimit (all of them for a negative limit).
  TKvShiftDelta Displacement(const std::vector<TSegmentStep>& aPath, std::int32_t aLimit) const {
    TKvShiftDelta d;
    if (aPath.empty()) return d;
    for (std::size_t i = 0; i < Shifts.size(); ++i) {
      const std::int32_t a = Attribution(aPath, i);
      if (a < 0 || (aLimit >= 0 && a >= aLimit)) continue;
      (Shifts[i].IsH ? d.Y : d.X) += Shifts[i].Amount;
    }
    return d;
  }
};
