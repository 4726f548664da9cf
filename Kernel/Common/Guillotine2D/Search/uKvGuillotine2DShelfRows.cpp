/*
 * Packs copies of one piece size into horizontal rows: some rows in one orientation, then the
 * remaining copies in the other. The entry function expands quantities into one pointer per copy,
 * turns away demands it cannot treat, and runs one trial for each number of first rows, once
 * starting with lying copies and once with turned ones. Each trial rebuilds the same working
 * layout from the top, and a row that does not fit or a refused placement abandons it. A complete
 * trial replaces the kept layout only after evaluation accepts it and the comparison prefers it.
 */
#include "Guillotine2D/Search/uKvGuillotine2DShelfRows.h"

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Finish/uKvGuillotine2DEvaluation.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"

namespace g2d {

namespace {

class TShelfRows {
 public:
  TShelfRows(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
             const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
             std::vector<const TGuillotinePiece*> aCopies)
      : c(aConfig),
        thePieces(aPieces),
        theDefects(aDefects),
        theScorer(aScorer),
        theCopies(std::move(aCopies)),
        theInner(InnerArea(aConfig)),
        L(theCopies.front()->Length),
        Wd(theCopies.front()->Width) {}

  // n pieces need n sizes but only n - 1 kerfs, so one kerf is added to the width before dividing
  // by size plus kerf. With width 1000, kerf 5 and size 330 this gives 1005 / 335 = 3; without the
  // added kerf it would give 2.
  std::int32_t ShelfCount(std::int32_t aSize) const {
    const std::int64_t lStep = std::int64_t{aSize} + c.Kerf;
    return lStep <= 0 ? 0 : static_cast<std::int32_t>((std::int64_t{theInner.Right - theInner.Left} + c.Kerf) / lStep);
  }
  void TryShelfSplit(bool aFirstTurned, std::int32_t aFirstRows);
  bool Kept() const { return theHasKept; }
  const TGuillotineSolution& KeptLayout() const { return theKept; }
  std::int32_t LyingPerRow() const { return ShelfCount(L); }
  std::int32_t StandingPerRow() const { return ShelfCount(Wd); }
  std::size_t Count() const { return theCopies.size(); }

 private:
  bool PlaceShelfRows(bool aTurned, std::int32_t aMaxRows);

  const TGuillotineConfig& c;
  const std::vector<TGuillotinePiece>& thePieces;
  const std::vector<TGuillotineDefect>& theDefects;
  const TGuillotineScorer& theScorer;
  // One pointer per copy into the caller's pieces, never empty because the constructor reads the
  // front. It is declared before L and Wd so that it is already filled when they are initialised
  // from it.
  std::vector<const TGuillotinePiece*> theCopies;
  TInnerArea theInner;
  std::int32_t L;
  std::int32_t Wd;
  TGuillotineSolution theWorking;
  TGuillotineSolution theKept;
  bool theHasKept = false;
  // Progress of the current trial. TryShelfSplit resets it, and its two PlaceShelfRows calls share
  // it, so the second block continues below the first.
  std::size_t thePlaced = 0;
  std::int32_t theRows = 0;
  std::int64_t theY = 0;
};

// Adds rows until the copies run out or aMaxRows rows are laid; a negative aMaxRows sets no limit.
// On false the copies already added stay in theWorking, so the caller has to drop the trial.
bool TShelfRows::PlaceShelfRows(bool aTurned, std::int32_t aMaxRows) {
  const std::int32_t lX = aTurned ? Wd : L;
  const std::int32_t lHeight = aTurned ? L : Wd;
  const std::int32_t lPerRow = ShelfCount(lX);
  if (lPerRow <= 0) return false;
  for (std::int32_t lRowsHere = 0;; ++lRowsHere) {
    // Tested before the height, so that a finished block is not refused for want of room for one
    // more row.
    if (thePlaced == theCopies.size() || (aMaxRows >= 0 && lRowsHere == aMaxRows)) return true;
    if (theY + lHeight > theInner.Bottom) return false;
    // The last row may be short: 10 copies at 4 per row give rows of 4, 4 and 2.
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(lPerRow), theCopies.size() - thePlaced);
    for (std::size_t j = 0; j < k; ++j) {
      const TGuillotinePiece& p = *theCopies[thePlaced];
      const std::int64_t x = theInner.Left + (std::int64_t{lX} + c.Kerf) * static_cast<std::int64_t>(j);
      const TGuillotinePlacement lPlacement{
          p.Id,    p.Group,    p.Order,    static_cast<std::int32_t>(x), static_cast<std::int32_t>(theY), lX, lHeight,
          aTurned, p.Priority, theRows + 1};
      // Copies share a size but may come from different records, so the structure rule is checked
      // for each copy.
      if (!StructureAllowed(c, p.Structures, aTurned) ||
          !TryAddPlacement(c, thePieces, theDefects, lPlacement, theWorking))
        return false;
      ++thePlaced;
    }
    ++theRows;
    if (thePlaced < theCopies.size()) theY += std::int64_t{lHeight} + c.Kerf;
  }
}

void TShelfRows::TryShelfSplit(bool aFirstTurned, std::int32_t aFirstRows) {
  theWorking.Clear();
  theWorking.Status = "planning";
  thePlaced = 0;
  theRows = 0;
  theY = theInner.Top;
  if (aFirstRows > 0 && !PlaceShelfRows(aFirstTurned, aFirstRows)) return;
  // Skipped when the first block took every copy, which is how layouts in a single orientation
  // arise.
  if (thePlaced < theCopies.size() && !PlaceShelfRows(!aFirstTurned, -1)) return;
  if (thePlaced != theCopies.size()) return;
  const auto n = static_cast<std::int32_t>(theCopies.size());
  theWorking.Counters.Attempts = n;
  theWorking.Counters.CandidateCount = n;
  theWorking.Counters.PlacedCount = static_cast<std::int32_t>(theWorking.Placements.size());
  theWorking.Counters.UnplacedCount = 0;
  theWorking.MessageText = "homogeneous shelf row candidate";
  if (!EvaluateSolution(c, thePieces, theDefects, false, false, &theWorking, theScorer)) return;
  if (!theHasKept || IsBetterSolution(theWorking, theKept)) {
    theKept = theWorking;
    theHasKept = true;
  }
}

}  // namespace

bool SolveHomogeneousShelfRows(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                               const std::vector<TGuillotineDefect>& aDefects, TGuillotineSolution* aSolution,
                               const TGuillotineScorer& aScorer) {
  if (!aSolution || aPieces.empty() || aConfig.PieceSelectionMode != gpsmByDimensions || HasOrderGroups(aPieces))
    return false;
  std::vector<const TGuillotinePiece*> lCopies;
  for (const TGuillotinePiece& p : aPieces) {
    if (p.Quantity < 1) continue;
    // Sizes are compared as given, without turning: 300 x 200 and 200 x 300 count as different and
    // end the call.
    if (!lCopies.empty() && (p.Length != lCopies.front()->Length || p.Width != lCopies.front()->Width)) return false;
    for (std::int32_t q = 0; q < p.Quantity; ++q) lCopies.push_back(&p);
  }
  const TInnerArea lInner = InnerArea(aConfig);
  if (lCopies.size() < 2 || lCopies.front()->Length < 1 || lCopies.front()->Width < 1 ||
      lInner.Right - lInner.Left <= 0 || lInner.Top >= lInner.Bottom)
    return false;
  TShelfRows lShelves(aConfig, aPieces, aDefects, aScorer, std::move(lCopies));
  const auto n = static_cast<std::int64_t>(lShelves.Count());
  for (const bool lTurned : {false, true}) {
    const std::int64_t lPerRow = lTurned ? lShelves.StandingPerRow() : lShelves.LyingPerRow();
    if (lPerRow <= 0) continue;
    // The bound is the copies divided by the row capacity, rounded up: 10 copies at 4 per row give
    // (10 + 3) / 4 = 3, and with 3 first rows nothing is left for the other orientation.
    for (std::int64_t i = 1; i <= (n + lPerRow - 1) / lPerRow; ++i)
      lShelves.TryShelfSplit(lTurned, static_cast<std::int32_t>(i));
  }
  if (!lShelves.Kept()) return false;
  *aSolution = lShelves.KeptLayout();
  return true;
}

}  // namespace g2d
