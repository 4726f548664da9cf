/*
 * Builds the starting candidates that already hold reusable strips. The size rules in the
 * namespace are plain arithmetic on lengths, kerf and remnant limits; the optimiser's members turn
 * the sizes into candidates and keep those whose strips count as recyclable waste. A fresh root is
 * probed first for its segment, which gives the strip range and from that the sizes. Far-end
 * strips go to theReuseTemplates, strips at the origin straight to theVariants.
 * PushUniformPriorityTemplateRoots copies from theReuseTemplates, so it has an effect only after
 * PrepareReuseTemplates has filled that list.
 */
#include "Ostra/Reuse/uKvOstraReuseRoots.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <utility>

#include "Driver/uKvAlgorithmPieces.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace ostra {

namespace {

// Used as a grid step, this puts the second grid size 60000 above the base, so the grid usually
// holds the base size at most.
constexpr std::int32_t cNoPieceStep = 60000;
constexpr std::size_t cMaxCombinationSizes = 8;

// The distinct non-zero lengths, and widths of the pieces that turn, in piece order.
std::vector<std::int32_t> PieceDimensions(const std::vector<TReusePieceSize>& aPieces) {
  // Kept as a list and not a set because the order carries through to the order in which sizes are
  // tried. A turning 800 x 400 piece followed by a fixed 400 x 300 one gives 800, 400: the second
  // length is known already and its width does not count.
  std::vector<std::int32_t> lDims;
  const auto lAdd = [&](std::int32_t d) {
    if (d != 0 && std::find(lDims.begin(), lDims.end(), d) == lDims.end()) lDims.push_back(d);
  };
  for (const TReusePieceSize& p : aPieces) {
    lAdd(p.Length);
    if (p.Turns) lAdd(p.Width);
  }
  return lDims;
}

// The space a strip across the pass needs beside the rest: a kerf, and where a cut excess may not be shifted
// away, a separating strip with its kerf.
std::int64_t CombinationReserve(const TKvConfiguration& c, bool aAlongLength) {
  // With Kerf 4, CutExcess 20, MinCutWidth 10, no blade reach and a shift limit of 0 the reserve
  // is 4 + 4 + max(20 - 8, 10) = 20; with a shift limit above 0 it is just the kerf of 4.
  std::int64_t lReserve = c.Kerf;
  const std::int32_t lShiftLimit = aAlongLength ? c.CutShiftVertLimit : c.CutShiftHorzLimit;
  if (c.CutExcess > 0 && !c.BladeReachEnabled && lShiftLimit == 0)
    lReserve += c.Kerf + std::max<std::int64_t>(std::int64_t{c.CutExcess} - 2 * c.Kerf, std::max(1, c.MinCutWidth));
  return lReserve;
}

// Sums of two to ReuseTemplateMaxComponents piece sizes (a kerf between two) up to aRoom, at most
// MaxReuseTemplateSpans of them. Once that many are recorded no later sum can count, so the passes end there.
std::set<std::int64_t> CombinationSpans(const TKvTuning& t, std::int32_t aKerf, const std::set<std::int64_t>& aDims,
                                        std::int64_t aRoom) {
  // Each pass adds one more piece to the sums of the pass before, starting from 0. With sizes 300
  // and 500, kerf 4, room 1100 and three components, pass two records 604, 804 and 1004, and pass
  // three adds 908 (604 + 4 + 300); all else is above the room.
  std::set<std::int64_t> lSpans, lSums{0};
  const std::size_t lMaxSpans = static_cast<std::size_t>(std::max(0, t.MaxReuseTemplateSpans));
  for (std::int32_t lPass = 1; lPass <= t.ReuseTemplateMaxComponents && lSpans.size() < lMaxSpans; ++lPass) {
    std::set<std::int64_t> lNext;
    for (const std::int64_t s : lSums)
      for (const std::int64_t d : aDims) {
        const std::int64_t lSum = s + d + (s > 0 ? aKerf : 0);
        // The insert also drops a sum reached in another order, such as 500 + 300 after 300 + 500,
        // so that it is not extended twice.
        if (lSum <= 0 || lSum > aRoom || !lNext.insert(lSum).second) continue;
        // Sums of pass one are single pieces; they only seed the next pass, since
        // ReuseTemplateSizes covers them with its whole multiples.
        if (lPass >= 2 && lSpans.size() < lMaxSpans) lSpans.insert(lSum);
        if (lSpans.size() >= lMaxSpans) return lSpans;
      }
    // Sizes are positive, so sums only grow: once a pass finds none within the room, no later pass
    // can.
    if (lNext.empty()) break;
    lSums = std::move(lNext);
  }
  return lSpans;
}

// Turns the spans of combined pieces into strip sizes by taking each span and its reserve from the
// pass's span, and appends the largest of them to aSizes.
void AddCombinationSizes(const TKvConfiguration& c, const TReuseTemplatePass& aPass,
                         const std::vector<std::int32_t>& aDims, std::vector<std::int32_t>& aSizes) {
  const std::int64_t lReserve = CombinationReserve(c, aPass.AlongLength);
  // The room is what the pieces may fill while the smallest strip still fits. For a span of 3000,
  // a reserve of 4 and a smallest strip of 200 it is 2796, and a combination of exactly 2796
  // leaves a strip of 200.
  const std::int64_t lRoom = aPass.Span - lReserve - aPass.Range.Min;
  if (lRoom <= 0) return;
  std::set<std::int64_t> lDims;
  std::int64_t lLargest = 0;
  for (const std::int32_t d : aDims) {
    // Taken over all sizes, even those too large for the room. If the largest does not fit, each
    // span is shorter than it and no size is offered at all.
    lLargest = std::max<std::int64_t>(lLargest, d);
    if (d > 0 && d <= lRoom) lDims.insert(d);
  }
  // The part of the cut excess that two kerfs do not cover. Where there is one, each span is
  // offered a second time with a further kerf and this gap: Kerf 4 and CutExcess 20 give 12, so
  // the second strip is 16 smaller than the first.
  const std::int64_t g = std::max<std::int64_t>(std::int64_t{c.CutExcess} - 2 * c.Kerf, 0);
  // Sorted downward, so that the cap below keeps the largest strips; the set also merges spans
  // that lead to the same size.
  std::set<std::int64_t, std::greater<>> lCandidates;
  const auto lOffer = [&](std::int64_t aSize) {
    if (aSize >= aPass.Range.Min && aSize <= aPass.Range.Max) lCandidates.insert(aSize);
  };
  for (const std::int64_t lSpan : CombinationSpans(c.Tuning, c.Kerf, lDims, lRoom)) {
    if (lSpan < lLargest) continue;
    lOffer(aPass.Span - (lSpan + lReserve));
    if (g >= 1 && lRoom >= c.Kerf + lSpan + g) lOffer(aPass.Span - (lSpan + c.Kerf + g + lReserve));
  }
  for (const std::int64_t s : lCandidates) {
    if (aSizes.size() >= cMaxCombinationSizes) break;
    aSizes.push_back(static_cast<std::int32_t>(s));
  }
}

}  // namespace

// Narrows an upper bound by the caps and raises a lower bound by the minimums, and gives a range
// only if they do not cross. The bounds apply to the strip without edging, while remnant limits
// include it, hence the subtractions of aEdging.
std::optional<TReuseStripRange> ReuseStripLimits(const TKvConfiguration& c, std::int32_t aSpan, std::int32_t aEdging,
                                                 std::int32_t aCross, bool aAlongLength, bool aThirdOfLength) {
  // Beside the strip there must be space for a kerf and a piece of material no narrower than the
  // least cut. A span of 1000 with Kerf 4 and MinCutWidth 20 allows at most 976.
  std::int64_t lMax = std::int64_t{aSpan} - c.Kerf - std::max(1, c.MinCutWidth);
  if (lMax < 1) return std::nullopt;
  if (c.MaxReuseStripSize > 0)
    lMax = std::min<std::int64_t>(lMax, c.MaxReuseStripSize);
  else if (aThirdOfLength)
    lMax = std::min<std::int64_t>(lMax, c.SheetLength / 3);
  else if (c.MaxRecycleLongerDim < 1 && c.MaxRecycleShorterDim < 1)
    lMax = std::min<std::int64_t>(lMax, (aAlongLength ? c.SheetLength : c.SheetWidth) / 3);
  if (c.MaxRecycleLongerDim > 0) {
    if (c.MaxRecycleLongerDim < aCross) return std::nullopt;
    lMax = std::min<std::int64_t>(lMax, std::int64_t{c.MaxRecycleLongerDim} - aEdging);
  }
  // The shorter-side limit binds the strip only where the cross size exceeds it, as the strip's
  // depth must then be the shorter side. With a limit of 600, edging 10 and a cross size of 1500
  // the strip is at most 590; with a cross size of 500 this limit leaves it alone.
  if (c.MaxRecycleShorterDim > 0 && c.MaxRecycleShorterDim < aCross)
    lMax = std::min<std::int64_t>(lMax, std::int64_t{c.MaxRecycleShorterDim} - aEdging);
  // A cross size below the least shorter side cannot be mended by any depth.
  if (c.MinRecycleShorterDim >= 1 && aCross < c.MinRecycleShorterDim) return std::nullopt;
  std::int64_t lMin = std::max<std::int64_t>(1, std::int64_t{c.MinCutWidth} - aEdging);
  lMin = c.MinRecycleShorterDim < 1 ? std::max<std::int64_t>(lMin, c.Tuning.DefaultReuseTemplateMinStripSize)
                                    : std::max<std::int64_t>(lMin, std::int64_t{c.MinRecycleShorterDim} - aEdging);
  // The cross size is too small to be the longer side, so the strip's depth has to reach that
  // minimum.
  if (c.MinRecycleLongerDim > 0 && aCross < c.MinRecycleLongerDim)
    lMin = std::max<std::int64_t>(lMin, std::int64_t{c.MinRecycleLongerDim} - aEdging);
  if (lMax < lMin) return std::nullopt;
  return TReuseStripRange{static_cast<std::int32_t>(lMin), static_cast<std::int32_t>(lMax)};
}

// Both sides of each piece count, also for pieces that may not turn.
std::int32_t ReuseTemplateStep(const std::vector<TReusePieceSize>& aPieces) {
  std::int32_t lStep = 2147483647;
  for (const TReusePieceSize& p : aPieces) lStep = std::min({lStep, p.Length, p.Width});
  // Without pieces the smallest size stays unset; a grid of that step would overflow.
  return lStep < 1 || lStep == 2147483647 ? cNoPieceStep : lStep;
}

std::vector<std::int32_t> ReuseTemplateSizes(const TKvConfiguration& c, const TReuseTemplatePass& aPass,
                                             const std::vector<TReusePieceSize>& aPieces, std::int32_t aLaneCount) {
  const TKvTuning& t = c.Tuning;
  const std::int64_t lMin = aPass.Range.Min, lMax = aPass.Range.Max, lStep = ReuseTemplateStep(aPieces);
  std::vector<std::int32_t> lSizes;
  // The grid is anchored at the remnant minimum without taking off the edging, so it can start
  // above the range's own smallest size; that one is added separately at the end.
  std::int64_t lBase = c.MinRecycleShorterDim >= 1 ? c.MinRecycleShorterDim : t.DefaultReuseTemplateMinStripSize;
  if (c.MinRecycleLongerDim > 0 && aPass.Cross < c.MinRecycleLongerDim)
    lBase = std::max<std::int64_t>(lBase, c.MinRecycleLongerDim);
  // Rounds up to the first grid size not below the range. Base 200, step 300 and a minimum of 350
  // give n = 1 and a first size of 500.
  const std::int64_t n = lMin > lBase ? (lMin - lBase + lStep - 1) / lStep : 0;
  for (std::int64_t s = lBase + n * lStep; s <= lMax; s += lStep) lSizes.push_back(static_cast<std::int32_t>(s));
  // Order matters here: PrepareReuseTemplates skips repeats and stops when its budget is full, so
  // sizes added late may not be tried.
  lSizes.push_back(aPass.Range.Max);
  const std::vector<std::int32_t> lDims = PieceDimensions(aPieces);
  // A span of 3000 with a piece size of 700 and kerf 4 gives 2296, 1592, 888 and 184, of which
  // those within the range stay.
  for (const std::int32_t v : lDims)
    for (std::int64_t m = 1; m * (std::int64_t{v} + c.Kerf) < aPass.Span; ++m) {
      const std::int64_t s = aPass.Span - m * (std::int64_t{v} + c.Kerf);
      if (s >= lMin && s <= lMax) lSizes.push_back(static_cast<std::int32_t>(s));
    }
  if (aPass.AlongLength && t.ReuseTemplateMixedSpanMaxPieces >= aLaneCount) {
    // A list of its own, because AddCombinationSizes counts what the list already holds against
    // its cap; with lSizes the grid would use that up.
    std::vector<std::int32_t> lCombined;
    AddCombinationSizes(c, aPass, lDims, lCombined);
    lSizes.insert(lSizes.end(), lCombined.begin(), lCombined.end());
  }
  lSizes.push_back(aPass.Range.Min);
  return lSizes;
}

// Limits of 100 and 500 give a step of 100 and widths 500, 400, 300, 200, 100. A range narrower
// than 4 would divide to 0, hence the floor of 1, without which the ladder would not advance and
// the remainder in IsRecyclableLadderSize would divide by zero.
std::int32_t RecyclableLadderStep(const TKvConfiguration& c) {
  return std::max<std::int32_t>(
      1, static_cast<std::int32_t>((std::int64_t{c.MaxRecycleShorterDim} - c.MinRecycleShorterDim) / 4));
}

bool IsRecyclableLadderSize(const TKvConfiguration& c, std::int32_t aSize) {
  return aSize >= c.MinRecycleShorterDim && aSize <= c.MaxRecycleShorterDim &&
         (std::int64_t{c.MaxRecycleShorterDim} - aSize) % RecyclableLadderStep(c) == 0;
}

std::vector<std::int32_t> NearEndExactStripSizes(const TKvConfiguration& c, std::int32_t aLength,
                                                 const TReuseStripRange& aRange,
                                                 const std::vector<TReusePieceSize>& aPieces, std::size_t aMaxSizes) {
  std::vector<std::int32_t> lDims = PieceDimensions(aPieces);
  std::vector<std::int32_t> lSizes;
  if (lDims.empty()) return lSizes;
  // Larger sizes come first within one multiple, and the last entry is the smallest, which sets
  // the pitch that bounds the outer loop.
  std::sort(lDims.begin(), lDims.end(), std::greater<>());
  const std::int64_t lPitch = std::int64_t{lDims.back()} + c.Kerf;
  if (lPitch <= 0) return lSizes;
  std::set<std::int64_t> lSeen;
  // Past the smallest piece's multiple that reaches below the range, every size lies below it.
  for (std::int64_t lMult = 1; lMult <= (std::int64_t{aLength} - 1) / lPitch && aLength - lMult * lPitch >= aRange.Min;
       ++lMult)
    for (const std::int32_t d : lDims) {
      if (lSizes.size() >= aMaxSizes) return lSizes;
      const std::int64_t lUsed = lMult * (std::int64_t{d} + c.Kerf);
      // A large piece can overrun the length at a multiple where a smaller one still fits, so the
      // loop goes on to the next size.
      if (lUsed >= aLength) continue;
      const std::int64_t s = aLength - lUsed;
      if (!lSeen.insert(s).second) continue;
      // Ladder widths are left out because AddRecyclableWidthLadder tries them itself. For a
      // length of 3000, kerf 4 and sizes 700 and 400 the order before this test is 2296, 2596,
      // 1592, 2192.
      if (s >= aRange.Min && s <= aRange.Max && !IsRecyclableLadderSize(c, static_cast<std::int32_t>(s)))
        lSizes.push_back(static_cast<std::int32_t>(s));
    }
  return lSizes;
}

}  // namespace ostra

std::vector<ostra::TReusePieceSize> TKvOstraOptimizer::ReusePieceSizes() const {
  std::vector<ostra::TReusePieceSize> lSizes;
  const std::int32_t lCount = theMyPieces != nullptr ? theMyPieces->Count() : 0;
  for (std::int32_t i = 0; i < lCount; ++i) {
    const TKvOstraPiece& p = *(*theMyPieces)[i];
    lSizes.push_back({p.GetLength(), p.GetWidth(), p.GetPiece()->MayTurnQuarter()});
  }
  return lSizes;
}

std::optional<ostra::TReuseStripRange> TKvOstraOptimizer::ComputeReuseStripLimits(const TKvOstraCandidate& aRoot,
                                                                                  bool aAlongLength,
                                                                                  bool aThirdOfLength) const {
  const TKvSegment* s = aRoot.GetSegment();
  if (s == nullptr) return std::nullopt;
  const std::int32_t lSpan = aAlongLength ? s->GetLength() : s->GetWidth();
  // The far end's edging: a strip one unit deep there, extended to the sheet's edging.
  const TKvWaste r =
      aAlongLength ? aRoot.GetWasteRectWithEdging(s->GetPosX() + s->GetLength() - 1, s->GetPosY(), 1, s->GetWidth())
                   : aRoot.GetWasteRectWithEdging(s->GetPosX(), s->GetPosY() + s->GetWidth() - 1, s->GetLength(), 1);
  // The probe strip is one unit deep, so whatever the rectangle has beyond that unit is edging: a
  // depth of 16 means an edging of 15.
  const std::int32_t e = (aAlongLength ? r.Length : r.Width) - 1;
  const std::int32_t lCross = aAlongLength ? r.Width : r.Length;
  return ostra::ReuseStripLimits(theConfiguration, lSpan, e, lCross, aAlongLength, aThirdOfLength);
}

void TKvOstraOptimizer::PrepareReuseTemplates() {
  const TKvConfiguration& c = theConfiguration;
  theReuseTemplates.clear();
  if (!c.ReuseWaste) return;
  const std::vector<ostra::TReusePieceSize> lPieces = ReusePieceSizes();
  std::set<std::pair<std::int32_t, bool>> lTried;
  // Caps the templates made by both passes together; AddSinglePieceReuseTemplates below is called
  // without it.
  const auto lMax = static_cast<std::size_t>(RootsWithinBudget());
  for (const bool lAlongLength : {true, false}) {
    if (IsSearchStopped()) break;
    ostra::TReuseTemplatePass lPass;
    lPass.AlongLength = lAlongLength;
    {
      // The probe lives only in this block; its segment's figures are copied to lPass before it
      // goes. A missing segment already yields no range, so the order of the two lookups does no
      // harm.
      const auto lProbe = NewRoot();
      const TKvSegment* s = lProbe->GetSegment();
      const auto lRange = ComputeReuseStripLimits(*lProbe, lAlongLength, false);
      if (s == nullptr || !lRange) continue;
      lPass.Span = lAlongLength ? s->GetLength() : s->GetWidth();
      lPass.Cross = lAlongLength ? s->GetWidth() : s->GetLength();
      lPass.Range = *lRange;
    }
    for (const std::int32_t lSize : ostra::ReuseTemplateSizes(c, lPass, lPieces, LaneSize())) {
      if (IsSearchStopped() || theReuseTemplates.size() >= lMax) break;
      if (!lTried.insert({lSize, lAlongLength}).second) continue;
      auto lRoot = NewRoot();
      // A size within the limits can still fail here: the strip must be placed and must also be
      // listed as recyclable waste.
      if (!lRoot->AllocateReuseStrip(lAlongLength ? cdVertical : cdHorizontal, lSize) ||
          lRoot->GetRecyclableWaste().empty())
        continue;
      lRoot->SetFirstLevel(true);
      theReuseTemplates.push_back(std::move(lRoot));
    }
  }
  AddSinglePieceReuseTemplates(theReuseTemplates);
  // Sorting comes last, so the order of sizes above decides which templates are made, not which
  // run first.
  SortRootVariantsByOptimisticScore(theReuseTemplates);
}

// Cuts aCount strips of equal size off the segment's near end, one after another. The result is
// null as soon as one does not fit or is not kept as a remnant, so a caller never gets a root with
// fewer strips.
std::unique_ptr<TKvOstraCandidate> TKvOstraOptimizer::BuildOriginStripRoot(std::int32_t aSize,
                                                                           std::int32_t aCount) const {
  const TKvConfiguration& c = theConfiguration;
  auto lRoot = NewRoot();
  for (std::int32_t i = 0; i < aCount; ++i) {
    // Read anew for each strip, since the one before has changed what is open. With size 500, Kerf
    // 4 and MinCutWidth 20 a segment must still be at least 524 long.
    const TKvSegment* s = lRoot->GetSegment();
    if (s == nullptr || s->GetLength() < aSize ||
        std::int64_t{s->GetLength()} - aSize < std::int64_t{c.Kerf} + c.MinCutWidth ||
        !lRoot->AddWaste(aSize, s->GetWidth(), cdVertical, false))
      return nullptr;
  }
  if (lRoot->GetSegment() == nullptr || static_cast<std::int32_t>(lRoot->GetRecyclableWaste().size()) != aCount)
    return nullptr;
  lRoot->SetFirstLevel(true);
  return lRoot;
}

void TKvOstraOptimizer::AddRecyclableWidthLadder() {
  const TKvConfiguration& c = theConfiguration;
  if (!c.ReuseWaste || c.MaxRecycleShorterDim <= 0) return;
  const std::int32_t lStep = ostra::RecyclableLadderStep(c);
  for (std::int64_t w = c.MaxRecycleShorterDim; w >= c.MinRecycleShorterDim && !IsSearchStopped(); w -= lStep)
    for (std::int32_t k = 1; k <= 3; ++k) {
      auto lRoot = BuildOriginStripRoot(static_cast<std::int32_t>(w), k);
      // If k strips do not work at this width, more of them are not tried.
      if (!lRoot) break;
      theVariants.push_back(std::move(lRoot));
    }
}

void TKvOstraOptimizer::AddNearEndExactStrips() {
  const TKvConfiguration& c = theConfiguration;
  const std::int32_t lMaxKept = c.Tuning.NearEndExactReuseStripMax;
  if (!c.ReuseWaste || c.MaxRecycleShorterDim <= 0 || theMyPieces == nullptr || theMyPieces->Count() == 0 ||
      lMaxKept <= 0)
    return;
  std::int32_t lLength = 0;
  std::optional<ostra::TReuseStripRange> lRange;
  {
    const auto lProbe = NewRoot();
    if (lProbe->GetSegment() == nullptr) return;
    lLength = lProbe->GetSegment()->GetLength();
    lRange = ComputeReuseStripLimits(*lProbe, true, true);
  }
  if (!lRange) return;
  // Bounds the work when many sizes fail: keeping 5 allows 32 attempts, keeping 20 allows 80.
  // Failed roots count as attempts but not as kept.
  const std::int64_t lMaxBuilt = std::max<std::int64_t>(32, std::int64_t{4} * lMaxKept);
  std::int32_t lKept = 0, lBuilt = 0;
  for (const std::int32_t lSize :
       ostra::NearEndExactStripSizes(c, lLength, *lRange, ReusePieceSizes(), static_cast<std::size_t>(lMaxBuilt))) {
    if (lKept >= lMaxKept || lBuilt >= lMaxBuilt || IsSearchStopped()) break;
    ++lBuilt;
    if (auto lRoot = BuildOriginStripRoot(lSize, 1)) {
      theVariants.push_back(std::move(lRoot));
      ++lKept;
    }
  }
}

void TKvOstraOptimizer::PushUniformPriorityTemplateRoots() {
  const TKvConfiguration& c = theConfiguration;
  if (!c.ReuseWaste || theSearchGroupCount != 1 || LaneSize() < c.Tuning.UniformPriorityMinPieces) return;
  const std::size_t lCount =
      std::min(theReuseTemplates.size(), static_cast<std::size_t>(std::max(0, theTryConfig.FirstStepTries)));
  // Pushed from the last to the first, so that the best-sorted template ends at the back of
  // theVariants. They are copies, as theReuseTemplates keeps its own for the template runs.
  for (std::size_t i = lCount; i-- > 0;) {
    auto lCopy = std::make_unique<TKvOstraCandidate>(*theReuseTemplates[i]);
    lCopy->SetFirstLevel(true);
    theVariants.push_back(std::move(lCopy));
  }
}
