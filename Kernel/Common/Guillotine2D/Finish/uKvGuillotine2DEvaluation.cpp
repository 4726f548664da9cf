/*
 * Turns a planned layout into a scored one and then tries cheap rearrangements of it.
 * EvaluateSolution is the hub: it works on a copy, rebuilds cuts and waste when a hash of the
 * layout says they are stale, recounts metrics and score, and hands the copy back on success. The
 * repacking passes fill an emptied copy piece by piece through PlaceChecked and send it to
 * AcceptPack, which evaluates it and compares it with the current solution. The slide and
 * waste-merge passes follow the same copy, score and compare pattern. The improvement passes
 * expect a solution with status "ok" and return at once otherwise.
 */
#include "Guillotine2D/Finish/uKvGuillotine2DEvaluation.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"

namespace g2d {

namespace {

// Running 64-bit hash in which each value is folded into the state left by the ones before it, so
// the order of the calls matters as much as the values. The element count seeds it.
class TSignature {
 public:
  explicit TSignature(std::size_t aCount) : theHash(static_cast<std::uint64_t>(aCount) * 0x9E3779B1ULL) {}
  void Mix(std::uint64_t aValue) { theHash ^= aValue + 0x9E3779B97F4A7C15ULL + (theHash << 6) + (theHash >> 2); }
  // Shifts the value by 2^31 so that negative numbers hash as small positive ones: -1 becomes
  // 2147483647 and 0 becomes 2147483648.
  void Int(std::int32_t aValue) { Mix(static_cast<std::uint64_t>(std::int64_t{aValue} + 2147483648LL)); }
  // Goes through a signed byte, so 0 to 127 keep their value while 128 and above are sign-extended
  // to 64 bits; 200 is mixed as -56.
  void Byte(std::uint8_t aValue) { Mix(static_cast<std::uint64_t>(std::int64_t{static_cast<std::int8_t>(aValue)})); }
  // Zero is reserved: CutsBuiltSignature is set to 0 to mean "no cuts built", so a real hash that
  // happens to be 0 is reported as 1.
  std::uint64_t Value() const { return theHash == 0 ? 1 : theHash; }

 private:
  std::uint64_t theHash;
};

// Feeds the settings into the signature in a fixed order. A setting that influences cuts or waste
// has to be mixed in here; otherwise changing it leaves the signature equal and EvaluateSolution
// goes on using the old cuts.
void MixConfig(TSignature& s, const TGuillotineConfig& c) {
  for (std::int32_t v : {c.SheetLength, c.SheetWidth, c.Kerf, c.MinParallelGap, c.MinCutSize, c.EdgeCutMarginLeft,
                         c.EdgeCutMarginTop, c.EdgeCutMarginRight, c.EdgeCutMarginBottom})
    s.Int(v);
  s.Byte(c.AllowEdgeCuts);
  for (std::int32_t v : {c.EdgingLeft, c.EdgingTop, c.EdgingRight, c.EdgingBottom}) s.Int(v);
  s.Byte(c.EdgeCutMode);
  s.Byte(c.CutOrderStrategy);
  s.Byte(c.CutLeftAndTopEdgesFirst);
  s.Int(c.MaxCutDepth);
  s.Byte(c.FirstCutDirection);
  s.Byte(c.CountEdgingInCutDepth);
  for (std::int32_t v : {c.MaxVerticalCutLength, c.MaxHorizontalCutLength, c.MinReusableLength, c.MinReusableWidth,
                         c.PreferredReusableLength, c.PreferredReusableWidth, c.MaxReusableLength, c.MaxReusableWidth})
    s.Int(v);
  s.Byte(c.AllowDefectsInReusables);
  s.Byte(c.BestSolutionCriterion);
}

bool IsStatus(const TGuillotineSolution& aSolution, const char* aStatus) { return SameId(aSolution.Status, aStatus); }

// Looks at the three built lists and not at the placements; EvaluateSolution uses it to spot a
// layout whose signature outlived its cuts.
bool NothingBuilt(const TGuillotineSolution& aSolution) {
  return aSolution.Cuts.empty() && aSolution.Waste.empty() && aSolution.ReusableWaste.empty();
}

// Last step of an evaluation, shared by EvaluateSolution and MergeWastePostProcess. Unplaced ids
// and metrics are counted against the list MetricsPieceList returns, which need not be aPieces
// itself. Cuts and waste must already be final, as nothing is built here.
void RescoreAsOk(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                 const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aSolution,
                 const TGuillotineScorer& aScorer) {
  const std::vector<TGuillotinePiece>& lPieces = MetricsPieceList(aPieces);
  RecordUnplacedIds(lPieces, aSolution);
  ComputeMetrics(aConfig, lPieces, aDefects, aSolution);
  aSolution.Status = "ok";
  ApplyScore(aConfig, aScorer, aSolution);
}

// The two rectangles as one when they share a whole edge.
bool Joined(const TGuillotineWaste& a, const TGuillotineWaste& b, TGuillotineWaste& aMerged) {
  // Edges must meet exactly; rectangles separated by even one unit, such as a kerf, do not join.
  // For example (0, 0, 100 x 50) and (100, 0, 40 x 50) give (0, 0, 140 x 50), in whichever order
  // they are passed. Class and defect flag of the result are placeholders that MergeOnce fills in.
  const auto lRight = [](const TGuillotineWaste& w) { return w.X + w.Length; };
  const auto lBottom = [](const TGuillotineWaste& w) { return w.Y + w.Width; };
  if (a.Y == b.Y && lBottom(a) == lBottom(b) && (lRight(a) == b.X || lRight(b) == a.X)) {
    const TGuillotineWaste& lLeft = lRight(a) == b.X ? a : b;
    const TGuillotineWaste& lOther = &lLeft == &a ? b : a;
    aMerged = {lLeft.X, lLeft.Y, lRight(lOther) - lLeft.X, lLeft.Width, gwcPureWaste, false};
    return true;
  }
  if (a.X == b.X && lRight(a) == lRight(b) && (lBottom(a) == b.Y || lBottom(b) == a.Y)) {
    const TGuillotineWaste& lUpper = lBottom(a) == b.Y ? a : b;
    const TGuillotineWaste& lOther = &lUpper == &a ? b : a;
    aMerged = {lUpper.X, lUpper.Y, lUpper.Length, lBottom(lOther) - lUpper.Y, gwcPureWaste, false};
    return true;
  }
  return false;
}

// True when a cut runs through the interior of the rectangle. The comparisons are strict, so a cut
// along its border or one that merely touches it at an end does not count. With a rectangle
// spanning x 0 to 140, a vertical cut at x = 100 over part of its height counts, one at x = 140
// does not. Min and max allow for cuts stored with their ends in either order.
bool CutInside(const TGuillotineSolution& aSolution, const TGuillotineWaste& w) {
  const std::int32_t lRight = w.X + w.Length;
  const std::int32_t lBottom = w.Y + w.Width;
  return std::any_of(aSolution.Cuts.begin(), aSolution.Cuts.end(), [&](const TGuillotineCut& c) {
    if (c.Orientation == gcoVertical)
      return w.X < c.X1 && c.X1 < lRight &&
             std::max(w.Y, std::min(c.Y1, c.Y2)) < std::min(lBottom, std::max(c.Y1, c.Y2));
    return w.Y < c.Y1 && c.Y1 < lBottom && std::max(w.X, std::min(c.X1, c.X2)) < std::min(lRight, std::max(c.X1, c.X2));
  });
}

// Matches by position and size alone and erases one entry, so an identical second rectangle stays
// in the list.
void RemoveFirst(std::vector<TGuillotineWaste>& aList, const TGuillotineWaste& w) {
  const auto lAt = std::find_if(aList.begin(), aList.end(), [&](const TGuillotineWaste& o) {
    return o.X == w.X && o.Y == w.Y && o.Length == w.Length && o.Width == w.Width;
  });
  if (lAt != aList.end()) aList.erase(lAt);
}

// Copy of a waste rectangle with the list it came from. MergeOnce loops over these copies, so
// erasing from the solution's lists or restoring them does not disturb the loop.
struct TRectRef {
  bool IsReusable = false;
  TGuillotineWaste Rect;
};

// One pass of the merge: true when it joined a pair.
bool MergeOnce(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
               TGuillotineSolution& aSolution) {
  std::vector<TRectRef> lRefs;
  for (const TGuillotineWaste& w : aSolution.Waste) lRefs.push_back({false, w});
  for (const TGuillotineWaste& w : aSolution.ReusableWaste) lRefs.push_back({true, w});
  for (std::size_t i = 0; i < lRefs.size(); ++i) {
    for (std::size_t j = i + 1; j < lRefs.size(); ++j) {
      TGuillotineWaste lMerged;
      if (!Joined(lRefs[i].Rect, lRefs[j].Rect, lMerged)) continue;
      // The class follows from the merged size, so two pure pieces can become a reusable one. The
      // reverse is refused on the next line: a reusable rectangle is never given up for a merged
      // one that no longer classes as reusable.
      lMerged.WasteClass = ReusableClass(aConfig, lMerged.Length, lMerged.Width);
      if (lMerged.WasteClass == gwcPureWaste && (lRefs[i].IsReusable || lRefs[j].IsReusable)) continue;
      if (CutInside(aSolution, lMerged)) continue;
      // Both parts have to leave their lists before the merged rectangle is tried, so a refusal by
      // TryAddWaste needs the backup to bring them back.
      const TGuillotineSolution lBackup = aSolution;
      for (const TRectRef* r : {&lRefs[i], &lRefs[j]})
        RemoveFirst(r->IsReusable ? aSolution.ReusableWaste : aSolution.Waste, r->Rect);
      lMerged.HasDefect = lRefs[i].Rect.HasDefect || lRefs[j].Rect.HasDefect;
      // Returns after the first success because the collected copies no longer match the solution;
      // the caller starts again with a new pass.
      if (TryAddWaste(aConfig, aDefects, aSolution, lMerged.WasteClass != gwcPureWaste, lMerged)) return true;
      aSolution = lBackup;
    }
  }
  return false;
}

// A planning copy of aSolution without placements, to be filled anew.
TGuillotineSolution EmptiedCopy(const TGuillotineSolution& aSolution) {
  TGuillotineSolution lCopy = aSolution;
  InvalidatePlan(lCopy);
  lCopy.Placements.clear();
  return lCopy;
}

std::int32_t Longer(const TGuillotinePiece& p) { return std::max(p.Length, p.Width); }
std::int32_t Shorter(const TGuillotinePiece& p) { return std::min(p.Length, p.Width); }
// More than three times as long as wide: 300 x 100 is not elongated, 301 x 100 is. The product is
// taken in 64 bits so that it cannot overflow.
bool Elongated(const TGuillotinePiece& p) { return std::int64_t{Longer(p)} > 3 * std::int64_t{Shorter(p)}; }

// Tie-breaker that keeps the sort orders below independent of the case of the ids. The cast to
// unsigned char is required because tolower is undefined for negative char values.
bool IdBefore(const std::string& aA, const std::string& aB) {
  return std::lexicographical_compare(aA.begin(), aA.end(), aB.begin(), aB.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) < std::tolower(static_cast<unsigned char>(b));
  });
}

// Places aPiece at (aX, aY), turned when aRotated, with every check; false when anything refuses it.
bool PlaceChecked(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                  const std::vector<TGuillotineDefect>& aDefects, const TGuillotinePiece& aPiece, bool aRotated,
                  std::int64_t aX, std::int64_t aY, std::int32_t aDepth, TGuillotineSolution& aSolution) {
  const TInnerArea lInner = InnerArea(aConfig);
  const std::int32_t l = aRotated ? aPiece.Width : aPiece.Length;
  const std::int32_t w = aRotated ? aPiece.Length : aPiece.Width;
  if (!StructureAllowed(aConfig, aPiece.Structures, aRotated)) return false;
  if (aX + l > lInner.Right || aY + w > lInner.Bottom) return false;
  const auto x = static_cast<std::int32_t>(aX);
  const auto y = static_cast<std::int32_t>(aY);
  if (AnyDefectOverlaps(aDefects, x, y, l, w)) return false;
  TGuillotinePlacement p{aPiece.Id, aPiece.Group, aPiece.Order, x, y, l, w, aRotated, aPiece.Priority, aDepth};
  return TryAddPlacement(aConfig, aPieces, aDefects, p, aSolution);
}

// Accepts a repacked layout that is better, or (aTolerant) one of equal content and compactness whose note is
// at most 0.05 lower.
void AcceptPack(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aCandidate,
                TGuillotineSolution& aSolution, const TGuillotineScorer& aScorer, bool aTolerant) {
  if (!EvaluateSolution(aConfig, aPieces, aDefects, false, false, &aCandidate, aScorer)) return;
  const TGuillotineScoreMetrics& c = aCandidate.Metrics;
  const TGuillotineScoreMetrics& s = aSolution.Metrics;
  const bool lTolerated = aTolerant && aCandidate.Note >= aSolution.Note - 0.05 &&
                          c.PlacementCount == s.PlacementCount && c.UnplacedCount == s.UnplacedCount &&
                          c.UsedField == s.UsedField && c.LayoutQuality >= s.LayoutQuality - 0.0001;
  if (IsBetterSolution(aCandidate, aSolution) || lTolerated) aSolution = aCandidate;
}

// Lays all pieces in one strip, side by side along X or stacked along Y, longest first. Each piece
// is turned so that its long side lies across the strip: along X, a 600 x 300 piece is turned,
// takes 300 of the strip and, with a kerf of 4, moves the cursor by 304. One piece that cannot be
// placed ends the attempt with aSolution unchanged.
void TryStripMode(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                  const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aSolution,
                  const TGuillotineScorer& aScorer, bool aAlongX) {
  const TInnerArea lInner = InnerArea(aConfig);
  TGuillotineSolution lCopy = EmptiedCopy(aSolution);
  std::vector<TGuillotinePlacement> lOrder = aSolution.Placements;
  std::stable_sort(lOrder.begin(), lOrder.end(), [](const TGuillotinePlacement& a, const TGuillotinePlacement& b) {
    const std::int32_t la = std::max(a.Length, a.Width), lb = std::max(b.Length, b.Width);
    return la != lb ? la > lb : IdBefore(a.PieceId, b.PieceId);
  });
  std::int64_t lCursor = aAlongX ? lInner.Left : lInner.Top;
  bool lCompact = true;
  for (const TGuillotinePlacement& lOld : lOrder) {
    const TGuillotinePiece* lPiece = FindPiece(aPieces, lOld.PieceId);
    if (!lPiece) return;
    if (Elongated(*lPiece)) lCompact = false;
    const bool lRotated = aAlongX ? lPiece->Length >= lPiece->Width : lPiece->Length < lPiece->Width;
    const std::int64_t x = aAlongX ? lCursor : lInner.Left;
    const std::int64_t y = aAlongX ? lInner.Top : lCursor;
    if (!PlaceChecked(aConfig, aPieces, aDefects, *lPiece, lRotated, x, y, lOld.Depth, lCopy)) return;
    const TGuillotinePlacement& lNew = lCopy.Placements.back();
    lCursor += (aAlongX ? lNew.Length : lNew.Width) + std::int64_t{aConfig.Kerf};
  }
  // The tolerance applies to the strip along X and only if it holds no elongated piece; otherwise
  // the repack must be truly better.
  AcceptPack(aConfig, aPieces, aDefects, lCopy, aSolution, aScorer, aAlongX && lCompact);
}

// Splits the pieces into two rows of similar length, long sides along X. Longest first, each goes
// to the shorter row, ties to the first. With long sides 500, 400, 300 and 200 and a kerf of 4,
// the rows become 500 + 200 and 400 + 300, both at 708 including the kerf after the last piece.
// Layouts of three pieces or fewer, or with an elongated piece, are left alone.
void TryBalancedTwoRows(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                        const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aSolution,
                        const TGuillotineScorer& aScorer) {
  if (aSolution.Placements.size() <= 3) return;
  std::vector<const TGuillotinePiece*> lPieces;
  for (const TGuillotinePlacement& p : aSolution.Placements) {
    const TGuillotinePiece* lPiece = FindPiece(aPieces, p.PieceId);
    if (!lPiece || Elongated(*lPiece)) return;
    lPieces.push_back(lPiece);
  }
  std::stable_sort(lPieces.begin(), lPieces.end(), [](const TGuillotinePiece* a, const TGuillotinePiece* b) {
    return Longer(*a) != Longer(*b) ? Longer(*a) > Longer(*b) : IdBefore(a->Id, b->Id);
  });
  std::int64_t lLength[2] = {0, 0}, lHeight[2] = {0, 0};
  std::vector<int> lRow;
  for (const TGuillotinePiece* p : lPieces) {
    const bool lRotated = p->Width > p->Length;
    if (!StructureAllowed(aConfig, p->Structures, lRotated)) return;
    const int r = lLength[1] < lLength[0] ? 1 : 0;
    lLength[r] += Longer(*p) + std::int64_t{aConfig.Kerf};
    lHeight[r] = std::max<std::int64_t>(lHeight[r], Shorter(*p));
    lRow.push_back(r);
  }
  const TInnerArea lInner = InnerArea(aConfig);
  if (lInner.Top + lHeight[0] + aConfig.Kerf + lHeight[1] > lInner.Bottom) return;
  for (int r = 0; r < 2; ++r) {
    // The row length counts a kerf after its last piece, which needs no room on the sheet and is
    // taken off again before the check.
    if (lInner.Left + std::max<std::int64_t>(lLength[r] - aConfig.Kerf, 0) > lInner.Right) return;
  }
  TGuillotineSolution lCopy = EmptiedCopy(aSolution);
  std::int64_t lCursor[2] = {lInner.Left, lInner.Left};
  const std::int64_t lRowY[2] = {lInner.Top, lInner.Top + lHeight[0] + aConfig.Kerf};
  for (std::size_t i = 0; i < lPieces.size(); ++i) {
    const TGuillotinePiece& p = *lPieces[i];
    const int r = lRow[i];
    if (!PlaceChecked(aConfig, aPieces, aDefects, p, p.Width > p.Length, lCursor[r], lRowY[r], 0, lCopy)) return;
    lCursor[r] += Longer(p) + std::int64_t{aConfig.Kerf};
  }
  AcceptPack(aConfig, aPieces, aDefects, lCopy, aSolution, aScorer, true);
}

// The row of every piece for one row limit; false when a piece is longer than the limit.
bool AssignRows(const std::vector<const TGuillotinePiece*>& aPieces, std::int64_t aLimit, std::int32_t aKerf,
                std::vector<int>& aRows, std::vector<std::int64_t>& aUsed, std::vector<std::int64_t>& aHeights) {
  aRows.clear();
  aUsed.clear();
  aHeights.clear();
  for (const TGuillotinePiece* p : aPieces) {
    if (p->Length > aLimit) return false;
    int lBest = -1;
    std::int64_t lBestSlack = 0;
    for (std::size_t r = 0; r < aUsed.size(); ++r) {
      const std::int64_t lNeed = aUsed[r] + aKerf + p->Length;
      if (lNeed > aLimit) continue;
      if (lBest < 0 || aLimit - lNeed < lBestSlack) {
        lBest = static_cast<int>(r);
        lBestSlack = aLimit - lNeed;
      }
    }
    if (lBest < 0) {
      aUsed.push_back(p->Length);
      aHeights.push_back(p->Width);
      aRows.push_back(static_cast<int>(aUsed.size()) - 1);
    } else {
      aUsed[lBest] += aKerf + p->Length;
      aHeights[lBest] = std::max<std::int64_t>(aHeights[lBest], p->Width);
      aRows.push_back(lBest);
    }
  }
  return true;
}

// Largest first by length, width, longer side or area, for modes 0 to 3. Ties fall back to area
// and then to the id. The order decides the result of AssignRows, which handles the pieces one
// after another.
void SortForRepack(std::vector<const TGuillotinePiece*>& aPieces, int aMode) {
  const auto lKey = [aMode](const TGuillotinePiece& p) -> std::int64_t {
    switch (aMode) {
      case 0: return p.Length;
      case 1: return p.Width;
      case 2: return Longer(p);
      default: return RectArea(p.Length, p.Width);
    }
  };
  std::stable_sort(aPieces.begin(), aPieces.end(), [&](const TGuillotinePiece* a, const TGuillotinePiece* b) {
    if (lKey(*a) != lKey(*b)) return lKey(*a) > lKey(*b);
    const std::int64_t la = RectArea(a->Length, a->Width), lb = RectArea(b->Length, b->Width);
    return la != lb ? la > lb : IdBefore(a->Id, b->Id);
  });
}

// The top of the repacked rows: below every defect that lies across their span.
std::int64_t RepackTop(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                       const TInnerArea& aInner, std::int32_t aRight) {
  // The rows start below the lowest such defect, not between defects: one at Y = 100 with width 20
  // and a kerf of 4 moves the top to at least 124. A defect near the bottom can leave no height at
  // all, in which case the caller gives up.
  std::int64_t lTop = aInner.Top;
  for (const TGuillotineDefect& d : aDefects) {
    if (d.X < aRight && aInner.Left < d.X + d.Length)
      lTop = std::max<std::int64_t>(lTop, std::int64_t{d.Y} + d.Width + aConfig.Kerf);
  }
  return lTop;
}

}  // namespace

std::uint64_t ComputeCutsSignature(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                                   const TGuillotineSolution& aSolution, bool aSearch, bool aExact) {
  TSignature s(aSolution.Placements.size());
  // The two search flags are part of the signature, so cuts built without a search are not taken
  // for the result of one.
  if (aExact) s.Mix(0xA5A5A5A5A5A5A5A5ULL);
  if (aSearch) s.Mix(0x5A5A5A5A5A5A5A5AULL);
  MixConfig(s, aConfig);
  // The count marks where the defects end and the placements begin. Placements are hashed in list
  // order, so the same rectangles listed differently give another signature.
  s.Mix(static_cast<std::uint64_t>(static_cast<std::int64_t>(aDefects.size())));
  for (const TGuillotineDefect& d : aDefects) {
    for (std::int32_t v : {d.X, d.Y, d.Length, d.Width}) s.Int(v);
  }
  for (const TGuillotinePlacement& p : aSolution.Placements) {
    for (std::int32_t v : {p.X, p.Y, p.Length, p.Width}) s.Int(v);
    s.Byte(p.Rotated);
    s.Int(p.Group);
    s.Int(p.Order);
  }
  return s.Value();
}

bool EvaluateSolution(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                      const std::vector<TGuillotineDefect>& aDefects, bool aSearch, bool aExact,
                      TGuillotineSolution* aSolution, const TGuillotineScorer& aScorer) {
  if (!aSolution) return false;
  // Read before the status changes below; it decides whether a failure may be written back to the
  // caller's solution.
  const bool lWasPlanning = IsStatus(*aSolution, "planning");
  const std::uint64_t lSignature = ComputeCutsSignature(aConfig, aDefects, *aSolution, aSearch, aExact);
  TGuillotineSolution lCopy = *aSolution;
  // A layout with placements but no cuts and no waste cannot be up to date, whatever its signature
  // says. Signatures are never 0, so this forces a rebuild.
  if (!lCopy.Placements.empty() && NothingBuilt(lCopy)) lCopy.CutsBuiltSignature = 0;
  const bool lUpToDate = lSignature == lCopy.CutsBuiltSignature && !lCopy.ConstructionFailed && IsStatus(lCopy, "ok");
  lCopy.Status = "planning";
  if (!lUpToDate) {
    lCopy.Cuts.clear();
    lCopy.Waste.clear();
    lCopy.ReusableWaste.clear();
    lCopy.CutsBuiltSignature = 0;
    BuildWasteAndCuts(aConfig, aPieces, aDefects, lCopy, aSearch, true, aExact);
    if (lCopy.ConstructionFailed) {
      if (lWasPlanning) {
        aSolution->ConstructionFailed = true;
        aSolution->ConstructionFailedPieceId = lCopy.ConstructionFailedPieceId;
        aSolution->MessageText = lCopy.MessageText;
      }
      return false;
    }
    // Stored after a successful build only. Metrics and score are recomputed below even when the
    // cuts are reused, because the piece list and the scorer are not part of the signature.
    lCopy.CutsBuiltSignature = lSignature;
  }
  RescoreAsOk(aConfig, aPieces, aDefects, lCopy, aScorer);
  *aSolution = std::move(lCopy);
  return true;
}

// The unplaced ids are renewed first, as the unplaced counter is the length of that list.
void RecordCandidateCounts(const std::vector<TGuillotinePiece>& aPieces, std::int32_t aCandidates,
                           TGuillotineSolution& aSolution) {
  RecordUnplacedIds(aPieces, aSolution);
  aSolution.Counters.CandidateCount = aCandidates;
  aSolution.Counters.PlacedCount = static_cast<std::int32_t>(aSolution.Placements.size());
  aSolution.Counters.UnplacedCount = static_cast<std::int32_t>(aSolution.UnplacedPieceIds.size());
}

// Notes within 0.0001 of each other count as level, so 8.00005 against 8.00000 is settled by the
// wasted field. With equal waste neither is better, which keeps the current solution in place and
// avoids pointless swaps.
bool IsBetterSolution(const TGuillotineSolution& aA, const TGuillotineSolution& aB) {
  if (aA.Note > aB.Note + 0.0001) return true;
  if (aA.Note < aB.Note - 0.0001) return false;
  return aA.Metrics.WastedField < aB.Metrics.WastedField;
}

void MergeAdjacentWaste(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
                        TGuillotineSolution& aSolution) {
  // Ends because each successful pass replaces two rectangles by one.
  while (MergeOnce(aConfig, aDefects, aSolution)) {
  }
}

void MergeWastePostProcess(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                           const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aSolution,
                           const TGuillotineScorer& aScorer) {
  if (!IsStatus(aSolution, "ok")) return;
  TGuillotineSolution lCopy = aSolution;
  lCopy.Status = "planning";
  MergeAdjacentWaste(aConfig, aDefects, lCopy);
  RescoreAsOk(aConfig, aPieces, aDefects, lCopy, aScorer);
  if (IsBetterSolution(lCopy, aSolution)) aSolution = std::move(lCopy);
}

void TryStripOrientationPack(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                             const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aSolution,
                             const TGuillotineScorer& aScorer) {
  // The three attempts run in turn on the same solution, so each has to beat what the earlier ones
  // left behind.
  if (aSolution.Placements.size() < 2 || !IsStatus(aSolution, "ok")) return;
  TryStripMode(aConfig, aPieces, aDefects, aSolution, aScorer, false);
  TryStripMode(aConfig, aPieces, aDefects, aSolution, aScorer, true);
  TryBalancedTwoRows(aConfig, aPieces, aDefects, aSolution, aScorer);
}

void TryRowRepackForLayoutQuality(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                                  const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aSolution,
                                  const TGuillotineScorer& aScorer) {
  // Repacks 4 to 20 pieces, unturned, into rows within the width the layout already uses. Four
  // sort orders times 21 row limits give up to 84 trials, which is why the piece count is bounded.
  // Span and top are taken from the starting layout and stay fixed while better repacks replace
  // aSolution.
  const std::size_t lCount = aSolution.Placements.size();
  if (!IsStatus(aSolution, "ok") || lCount < 4 || lCount > 20) return;
  const TInnerArea lInner = InnerArea(aConfig);
  std::int32_t lRight = lInner.Left;
  for (const TGuillotinePlacement& p : aSolution.Placements) lRight = std::max(lRight, p.X + p.Length);
  lRight = std::min(lRight, lInner.Right);
  const std::int64_t lSpan = std::int64_t{lRight} - lInner.Left;
  const std::int64_t lTop = RepackTop(aConfig, aDefects, lInner, lRight);
  if (lSpan <= 0 || lTop >= lInner.Bottom) return;
  std::vector<const TGuillotinePiece*> lPieces;
  for (const TGuillotinePlacement& p : aSolution.Placements) {
    const TGuillotinePiece* lPiece = FindPiece(aPieces, p.PieceId);
    // Every trial places the pieces unturned, so a piece whose structure forbids that rules out
    // the whole pass.
    if (!lPiece || !StructureAllowed(aConfig, lPiece->Structures, false)) return;
    // These point into aPieces, not into the solution, and so stay valid when AcceptPack
    // overwrites aSolution.
    lPieces.push_back(lPiece);
  }
  std::vector<int> lRows, lPrevious;
  std::vector<std::int64_t> lUsed, lHeights;
  for (int lMode = 0; lMode < 4; ++lMode) {
    SortForRepack(lPieces, lMode);
    for (int lPercent = 80; lPercent <= 100; ++lPercent) {
      // Row limits from 80 to 100 percent of the span: for a span of 2000 they run from 1600 to
      // 2000 in steps of 20. A tighter limit may spread the pieces over more, shorter rows.
      const std::int64_t lLimit = lSpan * lPercent / 100;
      if (lLimit < 1 || !AssignRows(lPieces, lLimit, aConfig.Kerf, lRows, lUsed, lHeights)) continue;
      if (lRows == lPrevious) continue;
      lPrevious = lRows;
      std::int64_t lTotal = 0;
      for (std::size_t r = 0; r < lHeights.size(); ++r) lTotal += lHeights[r] + (r > 0 ? aConfig.Kerf : 0);
      if (lTop + lTotal > lInner.Bottom) continue;
      std::vector<std::int64_t> lRowY(lHeights.size()), lCursor(lHeights.size(), lInner.Left);
      for (std::size_t r = 0; r < lHeights.size(); ++r)
        lRowY[r] = r == 0 ? lTop : lRowY[r - 1] + lHeights[r - 1] + aConfig.Kerf;
      TGuillotineSolution lCopy = EmptiedCopy(aSolution);
      bool lPlaced = true;
      for (std::size_t i = 0; i < lPieces.size() && lPlaced; ++i) {
        const std::size_t r = static_cast<std::size_t>(lRows[i]);
        lPlaced = PlaceChecked(aConfig, aPieces, aDefects, *lPieces[i], false, lCursor[r], lRowY[r], 0, lCopy);
        lCursor[r] += lPieces[i]->Length + std::int64_t{aConfig.Kerf};
      }
      if (lPlaced) AcceptPack(aConfig, aPieces, aDefects, lCopy, aSolution, aScorer, false);
    }
  }
}

void TrySlidePlacementsToFarEdges(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                                  const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution& aSolution,
                                  const TGuillotineScorer& aScorer) {
  if (!IsStatus(aSolution, "ok")) return;
  const TInnerArea lInner = InnerArea(aConfig);
  TGuillotineSolution lBest = aSolution;
  for (std::size_t i = 0; i < lBest.Placements.size(); ++i) {
    const TGuillotinePlacement lOriginal = lBest.Placements[i];
    // The two moves are alternatives, each starting from the original position: right to the far
    // edge, or down to it. If both are accepted in turn, the second replaces the first, so a piece
    // ends up moved along one axis.
    TGuillotinePlacement lMoves[2] = {lOriginal, lOriginal};
    lMoves[0].X = lInner.Right - lOriginal.Length;
    lMoves[1].Y = lInner.Bottom - lOriginal.Width;
    // A piece already at the edge gives an equal coordinate and is skipped, which saves an
    // evaluation.
    const bool lUseful[2] = {lMoves[0].X > lOriginal.X, lMoves[1].Y > lOriginal.Y};
    for (int m = 0; m < 2; ++m) {
      if (!lUseful[m]) continue;
      TGuillotineSolution lScratch = lBest;
      if (!ReplacePlacement(aConfig, aPieces, aDefects, lMoves[m], i, lScratch)) continue;
      if (EvaluateSolution(aConfig, aPieces, aDefects, false, false, &lScratch, aScorer) &&
          IsBetterSolution(lScratch, lBest))
        lBest = std::move(lScratch);
    }
  }
  // Compared with the starting solution once more, since drops in the note within the 0.0001 band
  // can add up over several accepted steps.
  if (IsBetterSolution(lBest, aSolution)) aSolution = std::move(lBest);
}

}  // namespace g2d
