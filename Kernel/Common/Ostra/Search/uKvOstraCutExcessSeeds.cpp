/*
 * Builds starting layouts that hold one upright piece in a first vertical strip, for a cut excess
 * larger than the kerf. AddCutExcessSeeds picks pieces and orientations and sets the gap;
 * BuildCutExcessSeed lays out one candidate or gives nullptr, asking HasPieceRightOfStrip whether
 * the room beside the strip is of use. A seed is kept only when its open segment starts exactly
 * one kerf right of the strip.
 */
#include "Ostra/Search/uKvOstraCutExcessSeeds.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

#include "Driver/uKvAlgorithmPieces.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

// Sizes are taken unturned, and only the index itself is skipped, so a second piece of the same
// format counts. In a room of 636 x 500 a piece of 600 x 400 gives true, one of 450 x 400 does
// not, as 450 can stand across 500.
bool TKvOstraOptimizer::HasPieceRightOfStrip(std::int32_t aPieceIndex, std::int64_t aRoomLength,
                                             std::int32_t aRoomWidth) const {
  // A piece that cannot stand across the sheet's open width, yet fits lying right of the strip.
  for (std::int32_t j = 0; j < theMyPieces->Count(); ++j) {
    if (j == aPieceIndex) continue;
    const TKvOstraPiece& p = *theMyPieces->GetItem(j);
    if (p.GetLength() > aRoomWidth && aRoomLength >= p.GetLength() && aRoomWidth >= p.GetWidth()) return true;
  }
  return false;
}

std::unique_ptr<TKvOstraCandidate> TKvOstraOptimizer::BuildCutExcessSeed(std::int32_t aPieceIndex, bool aRotated,
                                                                         std::int32_t aGap) {
  const TKvConfiguration& c = theConfiguration;
  TKvOstraPiece& lPiece = *theMyPieces->GetItem(aPieceIndex);
  const std::int32_t a = aRotated ? lPiece.GetWidth() : lPiece.GetLength();
  const std::int32_t b = aRotated ? lPiece.GetLength() : lPiece.GetWidth();
  auto lSeed = std::make_unique<TKvOstraCandidate>(*theMyPieces, &theConfiguration);
  const TKvSegment* s = lSeed->GetSegment();
  if (s == nullptr || s->GetWidth() < b) return nullptr;
  // With a = 300, a kerf of 4 and a gap of 56 the strip is 360 long, and for a segment at 0 the
  // room beside it starts at 364.
  const std::int64_t F = std::int64_t{a} + c.Kerf + aGap;
  if (F >= s->GetLength() / 2) return nullptr;
  const std::int64_t r = s->GetPosX() + F + c.Kerf;
  if (!HasPieceRightOfStrip(aPieceIndex, s->GetLength() - F - c.Kerf, s->GetWidth())) return nullptr;
  if (!lSeed->SplitCurrentSegment(static_cast<std::int32_t>(F), cdVertical)) return nullptr;
  // The split has made the strip the current segment, so the position must be read again before
  // the defect check.
  s = lSeed->GetSegment();
  if (c.HasDefects) {
    std::vector<std::int32_t> lDefects;
    if (CollectPlacementDefects(lPiece, {aRotated, a, b, s->GetPosX(), s->GetPosY()}, lDefects)) return nullptr;
  }
  // The piece fills the strip's width or leaves a kerf and a minimum cut: with 4 and 10, a rest of
  // 0 or 14 passes, 13 does not.
  const std::int64_t lBelow = std::int64_t{s->GetWidth()} - b;
  if (lBelow != 0 && lBelow < std::int64_t{c.MinCutWidth} + c.Kerf) return nullptr;
  if (!lSeed->AddPiece(&lPiece, s->GetPosX(), s->GetPosY(), aRotated, cdVertical, false, 0)) return nullptr;
  RecordPlacedPiece(*lSeed, aPieceIndex);
  // The rest of the strip is closed; the search goes on right of it.
  while (lSeed->GetSegment() != nullptr && lSeed->GetSegment()->GetPosX() < r)
    if (!lSeed->CloseSegment()) return nullptr;
  s = lSeed->GetSegment();
  if (s == nullptr || s->GetPosX() != r || lSeed->GetTotalShiftCount() != 0) return nullptr;
  lSeed->SetFirstLevel(true);
  return lSeed;
}

void TKvOstraOptimizer::AddCutExcessSeeds(TKvOstraVariants& aSeeds) {
  const TKvConfiguration& c = theConfiguration;
  if (c.PreserveInputOrder || c.Kerf >= c.CutExcess || theTryConfig.FirstStepTries <= 0) return;
  const std::int32_t lGap = std::max(c.MinCutWidth, c.CutExcess - c.Kerf);
  std::unordered_set<std::int64_t> lTried;
  std::int32_t lAdded = 0;
  const auto lMustStop = [&] { return IsSearchStopped() || lAdded >= theTryConfig.FirstStepTries; };
  for (std::int32_t i = 0; i < theMyPieces->Count(); ++i) {
    if (lMustStop()) return;
    const TKvOstraPiece& p = *theMyPieces->GetItem(i);
    for (const bool lRotated : {false, true}) {
      if (lMustStop()) return;
      if (lRotated && !p.GetPiece()->MayTurnQuarter()) continue;
      const std::int32_t a = lRotated ? p.GetWidth() : p.GetLength();
      const std::int32_t b = lRotated ? p.GetLength() : p.GetWidth();
      // Only the shorter side may lie along the sheet's length, so squares give no seed; 800 x 300
      // passes only when turned.
      if (a <= 0 || a >= b) continue;
      // A group's orientation is tried once, whether or not it gave a seed.
      if (!lTried.insert(ostra::CutExcessSeedKey(p.SearchGroupId, lRotated)).second) continue;
      if (auto lSeed = BuildCutExcessSeed(i, lRotated, lGap)) {
        aSeeds.push_back(std::move(lSeed));
        ++lAdded;
      }
    }
  }
}
