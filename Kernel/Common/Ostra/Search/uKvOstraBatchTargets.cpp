/*
 * Works out, for each same-stock group, an upper limit on how many of its members one sheet can
 * take. The pieces of a group are flattened into plain rectangles, and the target starts at the
 * group's member count. Independent capacity bounds then lower it, each counting too many rather
 * than too few, so their minimum still holds. All of them measure in the usable area, the sheet
 * without its edging.
 */
#include "Ostra/Search/uKvOstraBatchTargets.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

#include "Driver/uKvAlgorithmPieces.h"
#include "Driver/uKvPieceGroup.h"
#include "Interfaces/Objects/uIFormat.h"

namespace {

struct TMember {
  std::int32_t Length = 0;
  std::int32_t Width = 0;
  bool CanRotate = false;
};

// As the largest value it sorts behind every real need, so CountFitting can stop at the first one.
constexpr std::int64_t cUncounted = std::numeric_limits<std::int64_t>::max();

// How many of the needs, smallest first, fit into aCapacity together; cUncounted needs are never counted.
std::int32_t CountFitting(std::vector<std::int64_t> aNeeds, std::int64_t aCapacity) {
  // Taking the smallest needs first gives the highest possible count: needs 9, 3, 5 in a capacity
  // of 10 give 3 + 5 = 8, so two fit. Zero needs count for free.
  std::sort(aNeeds.begin(), aNeeds.end());
  std::int32_t n = 0;
  std::int64_t lUsed = 0;
  for (const std::int64_t lNeed : aNeeds) {
    if (lNeed == cUncounted || lUsed + lNeed > aCapacity) break;
    lUsed += lNeed;
    ++n;
  }
  return n;
}

// Nested groups are resolved down to single pieces. An entry without a piece is skipped, which
// leaves the list shorter than the group's physical count.
void CollectMembers(const TKvAlgorithmPiece& aPiece, std::vector<TMember>& aMembers) {
  if (const TKvPieceGroup* g = aPiece.GetPieceGroup()) {
    for (std::int32_t i = 0; i < g->Count(); ++i)
      if (const TKvAlgorithmPiece* m = g->GetItem(i)->GetPiece()) CollectMembers(*m, aMembers);
    return;
  }
  const bool lRotate = aPiece.MayTurnQuarter();
  aMembers.push_back({aPiece.GetFormat()->GetTotalLength(), aPiece.GetFormat()->GetTotalWidth(), lRotate});
}

// The orientations of a member as (extent along x, extent along y).
std::vector<std::pair<std::int32_t, std::int32_t>> Orientations(const TMember& m) {
  if (m.CanRotate) return {{m.Length, m.Width}, {m.Width, m.Length}};
  return {{m.Length, m.Width}};
}

// With points spaced h by g, a placed rectangle takes up at least (length / h) * (width / g) of
// them, rounded down, and the sheet offers lCells. Sheet 100 x 60 and fixed members 60 x 40 with h
// = 60, g = 40: one cell, one needed by each, so one fits. Sizes must be positive, as they are
// divisors; if none fits the sheet, the result sets no limit.
std::int32_t GridBound(const std::vector<TMember>& aMembers, const std::vector<std::int32_t>& aSizes, std::int32_t L,
                       std::int32_t W) {
  std::int32_t lBound = std::numeric_limits<std::int32_t>::max();
  for (const std::int32_t h : aSizes) {
    for (const std::int32_t g : aSizes) {
      if (h > L || g > W) continue;
      const std::int64_t lCells = std::int64_t{L / h} * (W / g);
      std::vector<std::int64_t> lNeeds;
      for (const TMember& m : aMembers) {
        std::int64_t lNeed = std::int64_t{m.Length / h} * (m.Width / g);
        if (m.CanRotate) lNeed = std::min(lNeed, std::int64_t{m.Width / h} * (m.Length / g));
        lNeeds.push_back(lNeed);
      }
      lBound = std::min(lBound, CountFitting(std::move(lNeeds), lCells));
    }
  }
  return lBound;
}

// Along x (aAlongX) or y: a member lying across a band too narrow for two of it needs its extent plus a kerf.
std::int32_t StripBound(const std::vector<TMember>& aMembers, std::int32_t L, std::int32_t W, std::int32_t aKerf,
                        bool aAlongX) {
  std::vector<std::int64_t> lNeeds;
  for (const TMember& m : aMembers) {
    std::int64_t lNeed = cUncounted;
    for (const auto& [x, y] : Orientations(m)) {
      if (x > L || y > W) continue;
      // Two members that each take more than half the width cannot lie side by side, so they share
      // the length. L = 1000, W = 500, kerf 5, members 330 x 300: each needs 335 of 1005, so three
      // fit. The capacity has one extra kerf because the last member needs none behind it.
      const std::int64_t n = aAlongX ? (W < 2 * std::int64_t{y} ? std::int64_t{x} + aKerf : 0)
                                     : (L < 2 * std::int64_t{x} ? std::int64_t{y} + aKerf : 0);
      lNeed = std::min(lNeed, n);
    }
    lNeeds.push_back(lNeed);
  }
  return CountFitting(std::move(lNeeds), std::int64_t{aAlongX ? L : W} + aKerf);
}

// Along x (aAlongX) or y: defects that leave no room across for the thinnest member block their stretch; the free
// gaps hold members of the shortest extent along.
std::int32_t DefectBound(const TKvConfiguration& c, const std::vector<TMember>& aMembers, std::int32_t L,
                         std::int32_t W, bool aAlongX) {
  // The two minima may come from different members or orientations, which can only raise the
  // count.
  std::int32_t a = std::numeric_limits<std::int32_t>::max(), b = a;
  for (const TMember& m : aMembers)
    for (const auto& [x, y] : Orientations(m)) {
      if (x > L || y > W) continue;
      a = std::min(a, aAlongX ? x : y);
      b = std::min(b, aAlongX ? y : x);
    }
  const std::int32_t lAlong = aAlongX ? L : W, lAcross = aAlongX ? W : L;
  if (a == std::numeric_limits<std::int32_t>::max() || lAcross >= 2 * std::int64_t{b})
    return std::numeric_limits<std::int32_t>::max();
  const std::int32_t lEdgeAlong = aAlongX ? c.EdgingLeft : c.EdgingTop;
  const std::int32_t lEdgeAcross = aAlongX ? c.EdgingTop : c.EdgingLeft;
  std::vector<std::pair<std::int32_t, std::int32_t>> lBlocked;
  for (const TKvDefect& d : c.Defects) {
    const std::int32_t lFrom = (aAlongX ? d.MinY : d.MinX) - lEdgeAcross,
                       lTo = (aAlongX ? d.MaxY : d.MaxX) - lEdgeAcross;
    const std::int64_t lCross = std::int64_t{std::min(lTo, lAcross)} - std::max(lFrom, 0);
    // Judged by the total width left, wherever the defect lies: with 500 across and b = 300, a
    // defect 250 wide blocks its stretch, one 100 wide does not.
    if (lCross <= 0 || lCross + b <= lAcross) continue;
    const std::int32_t lStart = std::clamp((aAlongX ? d.MinX : d.MinY) - lEdgeAlong, 0, lAlong);
    const std::int32_t lEnd = std::clamp((aAlongX ? d.MaxX : d.MaxY) - lEdgeAlong, 0, lAlong);
    lBlocked.emplace_back(lStart, lEnd);
  }
  std::sort(lBlocked.begin(), lBlocked.end());
  std::int64_t lTotal = 0;
  std::int32_t lFree = 0;
  const auto lGap = [&](std::int32_t aEnd) {
    // n members need n extents but only n - 1 kerfs: a gap of 640 with a = 210 and kerf 5 gives
    // 645 / 215 = 3.
    if (aEnd > lFree) lTotal += (std::int64_t{aEnd} - lFree + c.Kerf) / (std::int64_t{a} + c.Kerf);
  };
  for (const auto& [lStart, lEnd] : lBlocked) {
    lGap(lStart);
    // Stretches may overlap or nest: after 300 to 500, one from 350 to 400 must not move the free
    // start back.
    lFree = std::max(lFree, lEnd);
  }
  lGap(lAlong);
  return static_cast<std::int32_t>(std::min<std::int64_t>(lTotal, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

TKvSameStockBatchTargets BuildSameStockBatchTargets(const TKvConfiguration& c, const TKvOstraPieces& aPieces,
                                                    bool aHasSameStockGroups) {
  TKvSameStockBatchTargets r;
  if (!aHasSameStockGroups) return r;
  std::int32_t lGroups = 0;
  for (std::int32_t i = 0; i < aPieces.Count(); ++i)
    lGroups = std::max(lGroups, aPieces[i]->GetSameStockGroupIndex() + 1);
  r.Targets.assign(static_cast<std::size_t>(lGroups), 0);
  r.Exact.assign(static_cast<std::size_t>(lGroups), false);
  r.SingletonCapacity.assign(static_cast<std::size_t>(lGroups), false);
  r.PublicationSafe.assign(static_cast<std::size_t>(lGroups), false);
  const std::int32_t L = std::max(0, c.SheetLength - c.EdgingLeft - c.EdgingRight);
  const std::int32_t W = std::max(0, c.SheetWidth - c.EdgingTop - c.EdgingBottom);
  for (std::int32_t g = 0; g < lGroups; ++g) {
    std::int32_t lCurrent = 0;
    std::int64_t lPhysical = 0;
    std::vector<TMember> lMembers;
    // Size 1 makes the grid bound include a plain comparison of areas. The cap of 32 sizes limits
    // the pairs tried; a size left out only loosens the bound.
    std::vector<std::int32_t> lSizes{1};
    for (std::int32_t i = 0; i < aPieces.Count(); ++i) {
      const TKvOstraPiece& p = *aPieces[i];
      if (p.GetSameStockGroupIndex() != g) continue;
      lCurrent = p.GetSameStockGroupCurrentMemberCount();
      lPhysical += p.GetSameStockPhysicalMemberCount();
      CollectMembers(*p.GetPiece(), lMembers);
    }
    for (const TMember& m : lMembers)
      for (const std::int32_t v : {m.Length, m.Width})
        if (v > 0 && lSizes.size() < 32 && std::find(lSizes.begin(), lSizes.end(), v) == lSizes.end())
          lSizes.push_back(v);
    std::int64_t lTarget = std::min<std::int64_t>(lCurrent, lPhysical);
    // The bounds count only listed members, so an incomplete list could push the target too low;
    // the plain count then stands.
    if (lCurrent > 1 && static_cast<std::int64_t>(lMembers.size()) == lPhysical) {
      lTarget = std::min<std::int64_t>(lTarget, GridBound(lMembers, lSizes, L, W));
      lTarget = std::min<std::int64_t>(lTarget, StripBound(lMembers, L, W, c.Kerf, true));
      lTarget = std::min<std::int64_t>(lTarget, StripBound(lMembers, L, W, c.Kerf, false));
      if (c.HasDefects) {
        lTarget = std::min<std::int64_t>(lTarget, DefectBound(c, lMembers, L, W, true));
        lTarget = std::min<std::int64_t>(lTarget, DefectBound(c, lMembers, L, W, false));
      }
    }
    const auto k = static_cast<std::size_t>(g);
    r.Targets[k] = static_cast<std::int32_t>(lTarget);
    r.PublicationSafe[k] = true;
    // Needs the current count to cover all physical members: 4 of 4 with a target of 1 sets it, 3
    // of 4 does not.
    r.SingletonCapacity[k] = lPhysical == lCurrent && lTarget == 1;
  }
  return r;
}
