/*
 * Grows extra starting candidates for the search from roots that hold a single long, narrow
 * priority piece with open room to its right. AddTopRowSideSeeds checks a root, sets corridor
 * pieces aside, then calls ExtendWithSideColumn repeatedly and records each stage as a seed of its
 * own; a second pass over the same roots looks for one seed longer than those recorded. A
 * TTopRowRun holds the seeds, their keys, the reservation and the column subset, so the two
 * corridor values must be worked out again for a root before it is extended. In the automatic
 * corridor mode the results go to a separate list, and RunTopRowSidePilot can try such a list
 * within a time budget before it joins the stack. The searches poll IsSearchStopped and give up
 * early, which callers see as "nothing found".
 */
#include "Ostra/Search/uKvOstraTopRowSeeds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraExtensionActions.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "Ostra/Search/uKvOstraSideSeeds.h"

namespace ostra {

// Joins the group ids in piece order, so groups 3, 7, 3 give "3:7:3". The separator keeps 1, 23
// apart from 12, 3. Positions are not part of the key, so two layouts with the same group order
// count as duplicates. A candidate without pieces gives an empty key, which the callers refuse.
std::string SearchGroupSequenceKey(const TKvOstraCandidate& aCandidate) {
  std::string s;
  for (const TKvOstraCandidatePiece& p : aCandidate.GetPieces()) {
    if (!s.empty()) s += ':';
    s += std::to_string(p.GetPiece()->SearchGroupId);
  }
  return s;
}

}  // namespace ostra

namespace {

// Compares the sizes as stored, without turning: 300 x 200 and 200 x 300 are different here.
bool SameSize(const TKvOstraPiece& a, const TKvOstraPiece& b) {
  return a.GetLength() == b.GetLength() && a.GetWidth() == b.GetWidth();
}

}  // namespace

// The pieces kept back for a corridor under the top-row piece: two pairs by size, and two single pieces.
struct TKvOstraOptimizer::TCorridorReservation {
  // The stored, unturned sizes of the pairs. ALength below 0 means that no pair is reserved, and
  // it is the one field tested for that.
  std::int32_t ALength = -1, AWidth = -1, BLength = -1, BWidth = -1;
  // Indexes into theMyPieces, unlike the pairs, which are held by size; -1 matches no piece.
  std::int32_t C = -1, D = -1;
};

// The two pairs of a corridor by size, and the entries of the available list they take.
struct TKvOstraOptimizer::TCorridorPairs {
  ostra::TNormalizedSize A, B;
  // Positions in the root's available list, not piece indexes, in the order A, its twin, B, its
  // twin.
  std::array<std::size_t, 4> Taken;
};

// What one call of the top-row family carries from root to root.
struct TKvOstraOptimizer::TTopRowRun {
  TKvOstraVariants Recorded;
  std::set<std::string> Keys;
  // The largest piece count among the recorded seeds; a long seed has to exceed it.
  std::int32_t MaxPieces = 0;
  // Width of the first piece of the first recorded seed, 0 until there is one. The second pass
  // skips roots whose piece is wider.
  std::int32_t FirstWidth = 0;
  std::unique_ptr<TKvOstraCandidate> LongSeed;
  TCorridorReservation Reservation;
  // Piece indexes that may become columns. Empty means no restriction, not that nothing is
  // allowed.
  std::set<std::int32_t> Subset;
  // These two refer to the caller's counters, so changes show there at once.
  std::int32_t& Added;
  std::int32_t& Dropped;
};

// Without same-stock groups this is price less storage cost, plus the priority as a percentage of
// the price: price 200, storage 20 and priority 50 give 180 + 100 = 280.
double TKvOstraOptimizer::SeedPieceCredit(const TKvOstraPiece& aPiece) const {
  if (theHasSameStockGroups) return SameStockPieceCredit(aPiece.GetPiece());
  const IFormat& f = *aPiece.GetPiece()->GetFormat();
  double lCredit = f.GetSellingPrice() - f.GetStorageCost();
  if (f.GetPriority() > 0 && !theConfiguration.IgnorePriorityBoostInSearchCredit)
    lCredit += f.GetPriority() * f.GetSellingPrice() / 100.0;
  return lCredit;
}

// Serves as the tie-breaker between candidates with equal shift counts.
double TKvOstraOptimizer::SeedNetValue(const TKvOstraCandidate& aCandidate) {
  return aCandidate.GetIncome() + aCandidate.GetIncomeBoost() - aCandidate.GetCost() - aCandidate.GetCostBoost() +
         aCandidate.GetSameStockExplorationBonus();
}

bool TKvOstraOptimizer::IsTightUltra() const {
  const TKvConfiguration& c = theConfiguration;
  const TKvTuning& t = c.Tuning;
  // The shift limit must be set and small against the step tries: with DefaultNextStepTries at 10,
  // limits 1 to 5 pass and 0 does not.
  return !c.PreserveInputOrder && theUsePriorityPrimary && theUltraTierSubsetProfile &&
         t.SuperPrioMinPieces <= theSuperPieceCount && theSuperPieceCount <= t.DominantPriorityMaxPieces &&
         c.CutShiftTotalLimit > 0 && std::max(1, t.DefaultNextStepTries / 2) >= c.CutShiftTotalLimit;
}

bool TKvOstraOptimizer::IsTopRowSideEnabled(bool aTightUltra) const {
  const TKvTuning& t = theConfiguration.Tuning;
  // The independent lanes are counted where there are any, otherwise all pieces.
  const std::int32_t n = theIndependentPriorityLaneCount >= 1 ? theIndependentPriorityLaneCount : theMyPieces->Count();
  if (t.TopRowSideRequireTightUltra) {
    // A tight job passes without the piece count range below. Other jobs need the automatic
    // corridor, enough time and a count in range; a hard limit of 0 skips the time test.
    if (aTightUltra) return true;
    if (!t.TopRowSideAutoCorridor) return false;
    if (theHardLimitMs != 0 && theHardLimitMs < std::max(0, t.TopRowSideAutoMinTimeMs)) return false;
  }
  return n >= t.ModerateSideMinPieces && n <= t.ModerateSideMaxPieces;
}

bool TKvOstraOptimizer::IsTopRowRoot(const TKvOstraCandidate& aCandidate) const {
  const TKvTuning& t = theConfiguration.Tuning;
  // This test comes first because the rest reads piece 0 and the open segment.
  if (aCandidate.Count() != 1 || aCandidate.GetSegment() == nullptr) return false;
  const TKvOstraCandidatePiece& p = aCandidate.GetPiece(0);
  // The piece must be long both in absolute terms and as a share of the sheet, and the open
  // segment tall enough to hold columns.
  return p.GetPiece()->GetPiece()->GetFormat()->GetPriority() > 0 && p.GetWidth() <= t.ModerateRowPieceMaxWidth &&
         p.GetLength() >= t.ModerateSideTopRowMinLength &&
         p.GetLength() >= theConfiguration.SheetLength * t.ModerateSideTopRowMinSegmentRatio &&
         aCandidate.GetSegment()->GetWidth() >= theConfiguration.SheetWidth * t.ModerateSideColumnMinSheetWidthRatio &&
         ostra::IsOpenRightOf(aCandidate, p, theConfiguration.Kerf);
}

// Pairs match by size, so every piece of that stored size is held back, not just the two that were
// found. A piece stored the other way round is not.
bool TKvOstraOptimizer::IsReservedPiece(std::int32_t aIndex, const TCorridorReservation& r) const {
  if (aIndex == r.C || aIndex == r.D) return true;
  if (r.ALength < 0) return false;
  const TKvOstraPiece& p = *theMyPieces->GetItem(aIndex);
  return (p.GetLength() == r.ALength && p.GetWidth() == r.AWidth) ||
         (p.GetLength() == r.BLength && p.GetWidth() == r.BWidth);
}

// Looks for C, which stands beside the B pair, and D, which goes in the room right of it. Returns
// 1 when both are found, 0 when there is no such couple and -1 on a stop; aOut is written only
// with 1.
std::int32_t TKvOstraOptimizer::FindCorridorSingles(const TKvOstraCandidate& aRoot, const TCorridorPairs& aPairs,
                                                    TCorridorReservation& aOut) {
  const TKvConfiguration& c = theConfiguration;
  const std::int64_t K = c.Kerf;
  const std::vector<std::int32_t>& v = aRoot.GetAvailablePieces();
  const TKvOstraCandidatePiece& lTop = aRoot.GetPiece(0);
  // Height left under the top piece after one kerf: sheet width 2000, piece at 0 with width 300
  // and kerf 5 leave 1695.
  const std::int64_t lBelow = std::int64_t{c.SheetWidth} - lTop.GetPosY() - lTop.GetWidth() - K;
  const auto lTaken = [&](std::size_t i) {
    return std::find(aPairs.Taken.begin(), aPairs.Taken.end(), i) != aPairs.Taken.end();
  };
  const std::int64_t LA = aPairs.A.Length, WA = aPairs.A.Width, LB = aPairs.B.Length, WB = aPairs.B.Width;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (IsSearchStopped()) return -1;
    if (lTaken(i)) continue;
    const TKvOstraPiece& lC = *theMyPieces->GetItem(v[i]);
    const auto C = ostra::NormalizedSize(lC);
    if (!C || !lC.GetPiece()->MayTurnQuarter()) continue;
    // s is the length taken by B, a kerf and C; e is what this leaves beyond A and a kerf; lRight
    // is the room after s and a kerf. With K 5, LB 400, C width 130, LA 500 and a top length of
    // 1000: s = 535, e = 30, lRight = 460.
    const std::int64_t s = K + LB + C->Width, e = s - LA - K, lRight = std::int64_t{lTop.GetLength()} - s - K;
    // The strip e must be wide enough to cut yet within the allowed excess. The height must hold
    // two A rows with either C or two B rows under them: K 5, WA 100, C length 600 and WB 150 need
    // 810 and 515.
    if (e < c.MinCutWidth || e > c.CutExcess || lBelow < 2 * (K + WA) + C->Length ||
        lBelow < 2 * (K + WA) + 2 * WB + K || lRight < c.MinCutWidth)
      continue;
    std::int32_t lBestD = -1, lBestLength = 0;
    for (std::size_t j = 0; j < v.size(); ++j) {
      if (IsSearchStopped()) return -1;
      if (j == i || lTaken(j)) continue;
      const auto D = ostra::NormalizedSize(*theMyPieces->GetItem(v[j]));
      // D may lie either way round.
      if (!D || !((lRight >= D->Width && lBelow >= D->Length) || (lRight >= D->Length && lBelow >= D->Width))) continue;
      // Keeps the shortest D that fits, and the earlier one on equal lengths.
      if (lBestD >= 0 && D->Length >= lBestLength) continue;
      lBestD = v[j];
      lBestLength = D->Length;
    }
    // A C without a D is no use; the next C is tried.
    if (lBestD < 0) continue;
    aOut.C = v[i];
    aOut.D = lBestD;
    return 1;
  }
  return 0;
}

// Tries pairs A and B in list order and takes the first combination for which C and D exist. aOut
// is reset at the start and filled only when the result is true, so a failure or stop leaves no
// reservation behind.
bool TKvOstraOptimizer::FindCorridorReservation(const TKvOstraCandidate& aRoot, TCorridorReservation& aOut) {
  const TKvConfiguration& c = theConfiguration;
  aOut = {};
  if (!c.Tuning.TopRowSideReserveCorridorPieces || aRoot.Count() != 1 || c.CutExcess <= 0) return false;
  const std::vector<std::int32_t>& v = aRoot.GetAvailablePieces();
  const auto lPiece = [&](std::size_t i) -> const TKvOstraPiece& { return *theMyPieces->GetItem(v[i]); };
  // The first later entry of the same size that is not one of aSkip.
  const auto lTwin = [&](std::size_t i, std::size_t aSkip1, std::size_t aSkip2) -> std::size_t {
    for (std::size_t j = i + 1; j < v.size(); ++j)
      if (j != aSkip1 && j != aSkip2 && SameSize(lPiece(i), lPiece(j))) return j;
    // The list size stands for "no twin". Passed as a skip value it skips nothing, as no entry has
    // that position.
    return v.size();
  };
  for (std::size_t a = 0; a < v.size(); ++a) {
    if (IsSearchStopped()) return false;
    const auto A = ostra::NormalizedSize(lPiece(a));
    // With a cut excess of 30, an A wider than 120 is passed over.
    if (!A || std::int64_t{A->Width} > 4 * std::int64_t{c.CutExcess}) continue;
    const std::size_t a2 = lTwin(a, v.size(), v.size());
    if (a2 == v.size()) continue;
    for (std::size_t b = 0; b < v.size(); ++b) {
      if (IsSearchStopped()) return false;
      if (b == a || b == a2) continue;
      const auto B = ostra::NormalizedSize(lPiece(b));
      // B must be strictly shorter than A; C's width has to make up the difference and the strip.
      if (!B || B->Length >= A->Length) continue;
      const std::size_t b2 = lTwin(b, a, a2);
      if (b2 == v.size()) continue;
      const std::int32_t lFound = FindCorridorSingles(aRoot, {*A, *B, {a, a2, b, b2}}, aOut);
      if (lFound < 0) return false;
      if (lFound == 0) continue;
      // Stored sizes, not normalised ones, because IsReservedPiece compares with the stored sizes.
      aOut.ALength = lPiece(a).GetLength();
      aOut.AWidth = lPiece(a).GetWidth();
      aOut.BLength = lPiece(b).GetLength();
      aOut.BWidth = lPiece(b).GetWidth();
      return true;
    }
  }
  return false;
}

// Picks, from the unreserved tall pieces, the set of columns that best fills the segment length.
// The result says whether the set is large and full enough, but Subset is filled even when that
// fails. A stop, or a root without a reservation, leaves it empty.
bool TKvOstraOptimizer::SelectCorridorColumnSubset(const TKvOstraCandidate& aRoot, TTopRowRun& aRun) {
  const TKvConfiguration& c = theConfiguration;
  const TKvTuning& t = c.Tuning;
  aRun.Subset.clear();
  if (aRun.Reservation.ALength < 0 || aRoot.GetSegment() == nullptr) return false;
  const std::vector<std::int32_t>& v = aRoot.GetAvailablePieces();
  // The cap of 20 bounds the loop below to 2^20 - 1 = 1,048,575 sets and keeps the shifts inside
  // 32 bits.
  const std::size_t k = std::min(v.size(), static_cast<std::size_t>(std::clamp(t.TopRowSideSubsetMaxPieces, 0, 20)));
  std::vector<std::int32_t> lIndexes, lThickness;
  for (std::size_t i = 0; i < v.size() && lIndexes.size() < k; ++i) {
    if (IsSearchStopped()) return false;
    if (IsReservedPiece(v[i], aRun.Reservation)) continue;
    const auto s = ostra::NormalizedSize(*theMyPieces->GetItem(v[i]));
    if (!s || s->Width > t.ModerateSideColumnMaxLength || s->Length < t.ModerateSideColumnMinWidth ||
        s->Length < c.SheetWidth * t.ModerateSideColumnMinSheetWidthRatio)
      continue;
    lIndexes.push_back(v[i]);
    // A column stands upright, so its normalised width is what it takes of the segment length.
    lThickness.push_back(s->Width);
  }
  const std::int64_t L = aRoot.GetSegment()->GetLength();
  std::int64_t lBestSpan = -1;
  std::int32_t lBestMembers = 0;
  double lBestCredit = -1.0;
  std::uint32_t lBestMask = 0;
  const std::uint32_t lEnd = std::uint32_t{1} << lIndexes.size();
  for (std::uint32_t lMask = 1; lMask < lEnd; ++lMask) {
    // Polls for a stop at every 1024th set.
    if ((lMask & 0x3FFu) == 0 && IsSearchStopped()) return false;
    std::int64_t lSpan = 0;
    std::int32_t lMembers = 0;
    double lCredit = 0.0;
    for (std::size_t i = 0; i < lIndexes.size(); ++i) {
      if ((lMask >> i & 1u) == 0) continue;
      lSpan += lThickness[i];
      ++lMembers;
      lCredit += SeedPieceCredit(*theMyPieces->GetItem(lIndexes[i]));
    }
    // Kerfs lie between columns: 100, 120 and 80 with kerf 5 span 310.
    lSpan += std::int64_t{lMembers - 1} * c.Kerf;
    // The widest span that fits wins, then more columns, then higher credit; on a full tie the
    // earlier set stays.
    if (lSpan > L || std::tie(lSpan, lMembers, lCredit) <= std::tie(lBestSpan, lBestMembers, lBestCredit)) continue;
    std::tie(lBestSpan, lBestMembers, lBestCredit, lBestMask) = std::tie(lSpan, lMembers, lCredit, lMask);
  }
  // If no set fitted, the mask is 0 and Subset stays empty.
  for (std::size_t i = 0; i < lIndexes.size(); ++i)
    if ((lBestMask >> i & 1u) != 0) aRun.Subset.insert(lIndexes[i]);
  if (lBestMembers < std::max(1, t.TopRowSideAutoMinColumns)) return false;
  // At a segment length of 1000 and 90 percent, the span must reach 900. The test above ensures
  // that there is a real span here.
  return lBestSpan * 100 >= L * std::clamp(t.TopRowSideAutoMinFillPct, 0, 100);
}

bool TKvOstraOptimizer::PassesCorridorChecks(const TKvOstraCandidate& aRoot, TTopRowRun& aRun, bool aAutoCorridor) {
  // Needed because the automatic mode skips the selection when nothing is reserved, which would
  // leave the subset of the previous root in force.
  aRun.Subset.clear();
  const bool lReserved = FindCorridorReservation(aRoot, aRun.Reservation);
  if (!aAutoCorridor) {
    // The result is ignored on purpose: outside the automatic mode, reservation and subset merely
    // narrow the choice of columns and do not rule out a root.
    SelectCorridorColumnSubset(aRoot, aRun);
    return true;
  }
  return lReserved && SelectCorridorColumnSubset(aRoot, aRun);
}

// Tries both orientations and ignores the reservation, so room that just a reserved piece could
// use still counts as usable.
bool TKvOstraOptimizer::AnyPieceFitsOpenSegment(const TKvOstraCandidate& aCandidate) {
  for (const std::int32_t i : aCandidate.GetAvailableGroupPieces()) {
    const TKvOstraPiece& lPiece = *theMyPieces->GetItem(i);
    for (const bool lRotated : {false, true}) {
      // A stop counts as a fit: nothing is closed on the way out.
      if (IsSearchStopped()) return true;
      TPlacement p;
      std::vector<std::int32_t> lDefects;
      if (TryPlaceAtSegmentOrigin(aCandidate, lPiece, lRotated, p) &&
          !(theConfiguration.HasDefects && CollectPlacementDefects(lPiece, p, lDefects)))
        return true;
    }
  }
  return false;
}

// Turns the open segment under the last piece into waste so that work can go on to the right.
// Returns false and leaves the candidate as it was when the segment is elsewhere, is too high to
// give up, or can still take a piece.
bool TKvOstraOptimizer::FillUnderLastPiece(std::unique_ptr<TKvOstraCandidate>& aCandidate) {
  const TKvSegment* s = aCandidate->GetSegment();
  if (s == nullptr || aCandidate->Count() == 0) return false;
  const TKvOstraCandidatePiece& p = aCandidate->GetPiece(aCandidate->Count() - 1);
  const std::int32_t k = theConfiguration.Kerf;
  // The segment must start at the piece's left edge and at least a kerf below it: a piece at 0
  // with width 900 and kerf 5 needs a segment starting at 905 or more.
  if (s->GetPosX() != p.GetPosX() || std::int64_t{s->GetPosY()} < std::int64_t{p.GetPosY()} + p.GetWidth() + k ||
      s->GetWidth() > theConfiguration.Tuning.ModerateSideUnderColumnWasteMax)
    return false;
  // A segment no longer than the piece plus a kerf is given up without a fit test: for piece
  // length 100 and kerf 5 that is up to 105.
  if (std::int64_t{p.GetLength()} + k < s->GetLength() && AnyPieceFitsOpenSegment(*aCandidate)) return false;
  // The waste goes on a copy, so a refused AddWaste leaves the caller's candidate intact.
  auto lFilled = std::make_unique<TKvOstraCandidate>(*aCandidate);
  if (!lFilled->AddWaste(s->GetLength(), s->GetWidth(), cdHorizontal, false)) return false;
  aCandidate = std::move(lFilled);
  return true;
}

// Picks the piece and orientation with the highest priority, then credit, then used width. aIndex
// and aPlacement have meaning only when the result is true.
bool TKvOstraOptimizer::FindTopRowSideColumn(const TKvOstraCandidate& aCandidate, const TTopRowRun& aRun,
                                             std::int32_t& aIndex, TPlacement& aPlacement, bool& aStopped) {
  std::int32_t lBestPriority = -1, lBestWidth = -1;
  double lBestCredit = -1.0;
  for (const std::int32_t i : aCandidate.GetAvailableGroupPieces()) {
    if ((aStopped = IsSearchStopped())) return false;
    if (IsReservedPiece(i, aRun.Reservation) || (!aRun.Subset.empty() && aRun.Subset.count(i) == 0)) continue;
    const TKvOstraPiece& lPiece = *theMyPieces->GetItem(i);
    // Raising the priority to at least 0 lets the first fitting piece beat the start value of -1
    // even if its credit is negative, and makes the final test valid.
    const std::int32_t lPriority = theUsePriorityPrimary ? std::max(0, EffectivePiecePriority(&lPiece)) : 0;
    const double lCredit = SeedPieceCredit(lPiece);
    for (const bool lRotated : {false, true}) {
      TPlacement p;
      std::vector<std::int32_t> lDefects;
      if (!TryPlaceAtSegmentOrigin(aCandidate, lPiece, lRotated, p) ||
          !IsSideColumnPlacement(p.UsedLength, p.UsedWidth) ||
          (theConfiguration.HasDefects && CollectPlacementDefects(lPiece, p, lDefects)))
        continue;
      if (std::tie(lPriority, lCredit, p.UsedWidth) <= std::tie(lBestPriority, lBestCredit, lBestWidth)) continue;
      std::tie(lBestPriority, lBestCredit, lBestWidth) = std::tie(lPriority, lCredit, p.UsedWidth);
      aIndex = i;
      aPlacement = p;
    }
  }
  return lBestPriority >= 0;
}

// Adds one column right of the last piece and keeps the best resulting child. On false, aCandidate
// is unchanged. n is the old piece count, hence also the index of the new piece in a child; c must
// not be used once aCandidate is replaced.
bool TKvOstraOptimizer::ExtendWithSideColumn(std::unique_ptr<TKvOstraCandidate>& aCandidate, TTopRowRun& aRun) {
  const TKvOstraCandidate& c = *aCandidate;
  const std::int32_t k = theConfiguration.Kerf, n = c.Count();
  if (c.GetSegment() == nullptr || n == 0 || !ostra::IsOpenRightOf(c, c.GetPiece(n - 1), k)) return false;
  std::int32_t lIndex = -1;
  TPlacement lPlacement;
  bool lStopped = false;
  if (!FindTopRowSideColumn(c, aRun, lIndex, lPlacement, lStopped)) return false;
  TKvOstraPiece& lPiece = *theMyPieces->GetItem(lIndex);
  // Retries are collected in their own list, as appending to lChildren while looping over it could
  // invalidate the loop.
  TKvOstraVariants lChildren, lRetried;
  std::int32_t lFound = 0, lRejected = 0;
  AddPlacementVariants(lChildren, c, lPiece, lIndex, lPlacement, lFound, lRejected, false);
  // Children that did not take the piece (a strip was cut first) get it beyond the strip.
  for (const auto& lChild : lChildren) {
    if (IsSearchStopped()) break;
    if (lChild->Count() != n || lChild->GetSegment() == nullptr) continue;
    TPlacement p;
    std::vector<std::int32_t> lDefects;
    if (TryPlaceAtSegmentOrigin(*lChild, lPiece, lPlacement.Rotated, p) &&
        IsSideColumnPlacement(p.UsedLength, p.UsedWidth) &&
        !(theConfiguration.HasDefects && CollectPlacementDefects(lPiece, p, lDefects)))
      AddPlacementVariants(lRetried, *lChild, lPiece, lIndex, p, lFound, lRejected, false);
  }
  for (auto& r : lRetried) lChildren.push_back(std::move(r));
  std::unique_ptr<TKvOstraCandidate> lWinner;
  for (auto& lChild : lChildren) {
    // A child that leaves room under the new column is kept only if that room can be closed as
    // waste.
    if (lChild->Count() == n + 1 && lChild->GetSegment() != nullptr &&
        !ostra::IsOpenRightOf(*lChild, lChild->GetPiece(n), k) && !FillUnderLastPiece(lChild)) {
      ++aRun.Dropped;
      continue;
    }
    // Tested again because closing the room has changed the child. This also drops the strip-only
    // children, which still have n pieces.
    if (lChild->Count() != n + 1 || !ostra::IsOpenRightOf(*lChild, lChild->GetPiece(n), k)) {
      ++aRun.Dropped;
      continue;
    }
    // Fewer shifts win whatever the value; with equal shifts a strictly higher net value is
    // needed, so the earlier child stays on a tie.
    if (lWinner && (lChild->GetTotalShiftCount() > lWinner->GetTotalShiftCount() ||
                    (lChild->GetTotalShiftCount() == lWinner->GetTotalShiftCount() &&
                     !(SeedNetValue(*lChild) > SeedNetValue(*lWinner)))))
      continue;
    lWinner = std::move(lChild);
  }
  if (!lWinner) return false;
  aCandidate = std::move(lWinner);
  return true;
}

// Stores a copy, since the caller goes on extending its own candidate. Seeds past the maximum and
// repeated group sequences are ignored without a count.
void TKvOstraOptimizer::RecordTopRowSideSeed(const TKvOstraCandidate& aCandidate, TTopRowRun& aRun) {
  if (static_cast<std::int32_t>(aRun.Recorded.size()) >= theConfiguration.Tuning.ModerateSideSeedMaxSideSeeds) return;
  const std::string lKey = ostra::SearchGroupSequenceKey(aCandidate);
  if (lKey.empty() || !aRun.Keys.insert(lKey).second) return;
  auto lSeed = std::make_unique<TKvOstraCandidate>(aCandidate);
  // The working copy had this flag cleared, so it is set again on the stored seed.
  lSeed->SetFirstLevel(true);
  aRun.Recorded.push_back(std::move(lSeed));
  ++aRun.Added;
  aRun.MaxPieces = std::max(aRun.MaxPieces, aCandidate.Count());
  if (aRun.FirstWidth == 0) aRun.FirstWidth = aCandidate.GetPiece(0).GetWidth();
}

// Extends a copy of the root as far as it goes and keeps just the end result, if it has more
// pieces than the recorded seeds.
void TKvOstraOptimizer::ExtendTopRowLongSeed(const TKvOstraCandidate& aRoot, TTopRowRun& aRun) {
  const std::int32_t lMax = theConfiguration.Tuning.ModerateSideSeedMaxSideSeeds;
  auto lCopy = std::make_unique<TKvOstraCandidate>(aRoot);
  lCopy->SetFirstLevel(false);
  while (!IsSearchStopped() && lCopy->Count() < lMax && ExtendWithSideColumn(lCopy, aRun)) {
  }
  if (lCopy->Count() <= aRun.MaxPieces) return;
  const std::string lKey = ostra::SearchGroupSequenceKey(*lCopy);
  if (lKey.empty() || aRun.Keys.count(lKey) != 0) return;
  if (aRun.LongSeed) {
    const TKvOstraCandidate &a = *lCopy, &b = *aRun.LongSeed;
    // More pieces first, then fewer shifts, then higher net value.
    const bool lBetter = a.Count() != b.Count() ? a.Count() > b.Count()
                         : a.GetTotalShiftCount() != b.GetTotalShiftCount()
                             ? a.GetTotalShiftCount() < b.GetTotalShiftCount()
                             : SeedNetValue(a) > SeedNetValue(b);
    if (!lBetter) return;
  }
  aRun.LongSeed = std::move(lCopy);
}

// In the automatic corridor mode the new seeds go to aCorridorRoots, otherwise to the end of
// aRoots.
void TKvOstraOptimizer::AddTopRowSideSeeds(TKvOstraVariants& aRoots, std::int32_t& aAdded, std::int32_t& aDropped,
                                           TKvOstraVariants& aCorridorRoots) {
  const TKvTuning& t = theConfiguration.Tuning;
  const bool lTight = IsTightUltra();
  if (!IsTopRowSideEnabled(lTight) || aRoots.empty()) return;
  const bool lAuto = t.TopRowSideRequireTightUltra && t.TopRowSideAutoCorridor && !lTight;
  const std::int32_t lMax = t.ModerateSideSeedMaxSideSeeds;
  // Fixed before anything is appended, so new seeds never serve as source roots.
  const std::size_t m =
      std::min(aRoots.size(), static_cast<std::size_t>(std::max(0, t.ModerateSideSeedMaxSourceRoots)));
  // The order must follow the fields of TTopRowRun; the last two bind its references.
  TTopRowRun lRun{{}, {}, 0, 0, nullptr, {}, {}, aAdded, aDropped};
  const auto lRecordedCount = [&] { return static_cast<std::int32_t>(lRun.Recorded.size()); };
  for (std::size_t i = 0; i < m; ++i) {
    if (IsSearchStopped() || lRecordedCount() >= lMax) break;
    // Such a reference stays valid because aRoots grows only after both passes.
    const TKvOstraCandidate& r = *aRoots[i];
    if (!IsTopRowRoot(r) || !PassesCorridorChecks(r, lRun, lAuto)) continue;
    auto lCopy = std::make_unique<TKvOstraCandidate>(r);
    lCopy->SetFirstLevel(false);
    // Every successful step is offered as a seed: a root that takes three columns can give seeds
    // of 2, 3 and 4 pieces.
    while (!IsSearchStopped() && lRecordedCount() < lMax && lCopy->Count() <= lMax && ExtendWithSideColumn(lCopy, lRun))
      RecordTopRowSideSeed(*lCopy, lRun);
  }
  if (lRun.MaxPieces > 0 && lRun.FirstWidth > 0) {
    for (std::size_t i = 0; i < m; ++i) {
      if (IsSearchStopped()) break;
      const TKvOstraCandidate& r = *aRoots[i];
      // The corridor checks run again because lRun still holds the values of the last root
      // checked.
      if (!IsTopRowRoot(r) || r.GetPiece(0).GetWidth() > lRun.FirstWidth || !PassesCorridorChecks(r, lRun, lAuto))
        continue;
      ExtendTopRowLongSeed(r, lRun);
    }
  }
  TKvOstraVariants& lOut = lAuto ? aCorridorRoots : aRoots;
  for (auto& s : lRun.Recorded) lOut.push_back(std::move(s));
  if (lRun.LongSeed) {
    lRun.LongSeed->SetFirstLevel(true);
    lOut.push_back(std::move(lRun.LongSeed));
    // The long seed is counted here, as it may have been replaced several times; the recorded ones
    // were counted when stored.
    ++aAdded;
  }
}

// Puts the seeds at the bottom of the stack, so they are taken after what is already there: stack
// a, b with seeds s, t becomes s, t, a, b, and b is still next.
void TKvOstraOptimizer::PushCutExcessSeeds() {
  TKvOstraVariants lSeeds;
  AddCutExcessSeeds(lSeeds);
  if (lSeeds.empty()) return;
  TKvOstraVariants lAbove;
  while (!theVariants.empty()) {
    lAbove.push_back(std::move(theVariants.back()));
    theVariants.pop_back();
  }
  for (auto& s : lSeeds) theVariants.push_back(std::move(s));
  for (auto it = lAbove.rbegin(); it != lAbove.rend(); ++it) theVariants.push_back(std::move(*it));
}

// Runs the seeds briefly on a stack of their own and adds them to the real stack only if the best
// score rises enough. Otherwise they stay in aSeeds for the caller.
void TKvOstraOptimizer::RunTopRowSidePilot(TKvOstraVariants& aSeeds) {
  if (aSeeds.empty()) return;
  const TKvTuning& t = theConfiguration.Tuning;
  const std::int64_t lCap = std::max(0, t.TopRowSideAutoPilotMaxMs);
  const std::int32_t lPct = std::clamp(t.TopRowSideAutoPilotTimePct, 0, 100);
  // A hard limit of 60000 ms at 10 percent gives 6000, which a cap of 4000 cuts to 4000. Without a
  // hard limit the cap itself is the budget; 0 percent turns the pilot off.
  const std::int64_t p = lPct == 0 ? 0 : theHardLimitMs > 0 ? theHardLimitMs * lPct / 100 : lCap;
  const std::int64_t lBudget = std::min(lCap, p);
  if (lBudget <= 0 || IsSearchStopped()) return;
  const bool lHadBest = HasBestScore();
  const double lBestBefore = theBestScore;
  const std::int64_t lDeadline = ElapsedMs() + lBudget;
  // The seeds run at the normal speed; the stack and the speed settings are put back however the pilot ends.
  struct TRestore {
    TKvOstraOptimizer& Self;
    bool Fast, VeryFast;
    std::int64_t FastMs, VeryFastMs;
    TKvOstraVariants Stack;
    // As a destructor this also runs on the early return below. It overwrites theVariants, so
    // whatever is to survive must be put in Stack.
    ~TRestore() {
      Self.theFastMethod = Fast;
      Self.theVeryFastMethod = VeryFast;
      Self.theFastMethodSwitchMs = FastMs;
      Self.theVeryFastMethodSwitchMs = VeryFastMs;
      Self.theVariants = std::move(Stack);
    }
  } lRestore{*this,
             theFastMethod,
             theVeryFastMethod,
             theFastMethodSwitchMs,
             theVeryFastMethodSwitchMs,
             std::move(theVariants)};
  theFastMethod = theVeryFastMethod = false;
  for (std::size_t i = aSeeds.size(); i-- > 0;) {
    if (IsSearchStopped() || ElapsedMs() >= lDeadline) break;
    if (!aSeeds[i]) continue;
    theVariants.clear();
    // Runs a copy, because the seed itself may still be handed over at the end.
    theVariants.push_back(std::make_unique<TKvOstraCandidate>(*aSeeds[i]));
    const std::int64_t lNow = ElapsedMs();
    // Shares the remaining time among the i + 1 seeds left. With 4000 ms and four seeds the first
    // gets 1000; if it ends after 400, the next gets 3600 / 3 = 1200.
    const std::int64_t lSeedDeadline =
        std::min(lDeadline, lNow + std::max<std::int64_t>(1, (lDeadline - lNow) / static_cast<std::int64_t>(i + 1)));
    for (std::int32_t lIterations = 0;
         !IsSearchStopped() && !theVariants.empty() && ElapsedMs() < lSeedDeadline &&
         lIterations < t.BootstrapPhase2MaxRootIterations && lIterations < t.BootstrapPhase2MaxRootPostBootIterations;
         ++lIterations) {
      std::unique_ptr<TKvOstraCandidate> v = std::move(theVariants.back());
      theVariants.pop_back();
      theVariantsExpanded.fetch_add(1, std::memory_order_relaxed);
      v->SetFirstLevel(false);
      // A variant that is not finished goes back on top and is taken again next.
      if (!ContinueVariant(*v, 1, false, false, lSeedDeadline)) theVariants.push_back(std::move(v));
    }
  }
  theVariants.clear();
  const double g = std::clamp(t.TopRowSideAutoPilotMinGainPct, 0, 100);
  // A best of 1000 and a gain of 2 percent require 1020; the absolute value makes -1000 require
  // -980. The strict comparison matters at 0 percent, where an unchanged score would otherwise
  // pass. With no earlier best, having a score is enough.
  const bool lGained =
      lHadBest ? theBestScore > lBestBefore && theBestScore - lBestBefore >= std::abs(lBestBefore) * g / 100.0
               : HasBestScore();
  if (!lGained) return;
  for (auto& s : aSeeds)
    if (s) lRestore.Stack.push_back(std::move(s));
  // The pointers were moved out, so an empty list tells the caller that the seeds have been taken
  // over.
  aSeeds.clear();
}
