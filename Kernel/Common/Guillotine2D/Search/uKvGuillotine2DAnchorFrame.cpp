/*
 * Builds candidate cutting layouts by fixing one element first, enumerating what can go around it
 * and keeping the best scored result. Both strategies are short-lived objects: the free functions
 * at the end construct one over the caller's references, call Run once and take its best layout by
 * move. TAnchorFrame leaves the regions beside its anchor to PartitionRect, while TDefectAligned
 * sets piece after piece through TryAddPlacement. Trials work on copies of a layout, so a failed
 * one is dropped with nothing to undo. A layout reaches theBest only after EvaluateSolution has
 * accepted it. Y grows downwards, and coordinates include the offset of the inner area.
 */
#include "Guillotine2D/Search/uKvGuillotine2DAnchorFrame.h"

#include <algorithm>
#include <string>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Finish/uKvGuillotine2DEvaluation.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "Guillotine2D/Search/uKvGuillotine2DPartition.h"
#include "Guillotine2D/Search/uKvGuillotine2DWorkPieces.h"

namespace g2d {

namespace {

// Needed for the row value in FillLeftRows: the area of two 32-bit sides can come near 4.6e18, so
// multiplying it by a priority weight and by 1000 can leave the 64-bit range. __extension__ keeps
// pedantic builds from warning about the non-standard type.
__extension__ typedef __int128 TWide;

constexpr const char* cAnchorMessage = "tall anchor frame candidate";
constexpr const char* cDefectAlignedMessage = "defect-aligned bottom reusable candidate";

bool AnyGroup(const std::vector<TGuillotinePiece>& aPieces) {
  return std::any_of(aPieces.begin(), aPieces.end(), [](const TGuillotinePiece& p) { return p.Group != 0; });
}

// ---- The tall anchor frame ---------------------------------------------------------------------------------------

class TAnchorFrame {
 public:
  // Stores references, so the arguments must outlive the object. theLevel becomes 1 when edging
  // takes a cut level; the anchor and the partition calls then start one level deeper.
  TAnchorFrame(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
               const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
               const TGuillotineClock& aClock)
      : theConfig(aConfig),
        thePieces(aPieces),
        theDefects(aDefects),
        theScorer(aScorer),
        theClock(aClock),
        theInner(InnerArea(aConfig)),
        theLevel(EdgingTakesCutLevel(aConfig) ? 1 : 0) {}

  bool Run(TGuillotineSolution& aSolution);

 private:
  // Meaningful only once Run has set theDeadline from the same clock.
  bool Expired() const { return theClock() > theDeadline; }
  void CollectFrameSizes();
  void TryAnchor(std::size_t aIndex, bool aTurned, std::int32_t a, std::int32_t m);
  // Places the anchor at (aX, aY), fills the regions in their order and scores the layout.
  void TryFrame(std::size_t aIndex, bool aTurned, std::int32_t aX, std::int32_t aY,
                std::initializer_list<TSegmentRect> aRegions);
  void Keep(TGuillotineSolution& aLayout);

  const TGuillotineConfig& theConfig;
  const std::vector<TGuillotinePiece>& thePieces;
  const std::vector<TGuillotineDefect>& theDefects;
  const TGuillotineScorer& theScorer;
  const TGuillotineClock& theClock;
  const TInnerArea theInner;
  const std::int32_t theLevel;
  std::int64_t theDeadline = 0;
  // Built once in Run and then only read: each frame uses up its own copy.
  std::vector<TWorkPiece> theWork;
  std::vector<std::int32_t> theBands;
  std::vector<std::int32_t> theColumns;
  // Keys of the anchors already tried, so that equal copies of a piece don't spend the time budget
  // on the same frames again.
  std::vector<std::string> theTried;
  bool theHasBest = false;
  TGuillotineSolution theBest;
};

// Takes the frame sizes from the pieces' own extents, so a band or column matches at least one
// piece exactly. Both limits are inclusive: with H = 120000 a band may be 10000 to 36000 high,
// with W = 100000 a column 10000 to 55000 wide.
void TAnchorFrame::CollectFrameSizes() {
  const std::int64_t W = theInner.Right - theInner.Left, H = theInner.Bottom - theInner.Top;
  for (const TWorkPiece& w : theWork) {
    for (const bool lTurned : {false, true}) {
      std::int32_t x = 0, y = 0;
      if (!OrientedSize(theConfig, w.Length, w.Width, w.Structures, lTurned, x, y)) continue;
      if (H / 12 <= y && y <= H * 3 / 10) AddUniqueInt(theBands, y);
      if (W / 10 <= x && x <= W * 55 / 100) AddUniqueInt(theColumns, x);
    }
  }
  SortUniqueInts(theBands);
  SortUniqueInts(theColumns);
}

// Notes within 0.0001 of each other count as level; then more placements win, and with equal
// counts the smaller WastedField. A note of 0.50005 against 0.50000 is therefore decided by the
// placements. The first layout kept wins a full tie. aLayout is moved from when it is kept, so the
// caller must not read it afterwards.
void TAnchorFrame::Keep(TGuillotineSolution& aLayout) {
  if (theHasBest) {
    const bool lBetter = aLayout.Note > theBest.Note + 0.0001;
    const bool lLevel = !lBetter && aLayout.Note >= theBest.Note - 0.0001;
    const std::size_t n = aLayout.Placements.size(), nBest = theBest.Placements.size();
    if (!lBetter &&
        !(lLevel && (n > nBest || (n == nBest && aLayout.Metrics.WastedField < theBest.Metrics.WastedField))))
      return;
  }
  theBest = std::move(aLayout);
  theHasBest = true;
}

void TAnchorFrame::TryFrame(std::size_t aIndex, bool aTurned, std::int32_t aX, std::int32_t aY,
                            std::initializer_list<TSegmentRect> aRegions) {
  TGuillotineSolution lLayout;
  std::vector<TWorkPiece> lWork = theWork;
  if (!PlaceWorkPieceAtDepth(theConfig, thePieces, theDefects, aX, aY, aTurned, theLevel + 1, lWork[aIndex], lLayout))
    return;
  // The anchor must leave the list before the regions are filled, or it could be placed a second
  // time. The erase shifts later indices, so aIndex is valid only up to here.
  lWork.erase(lWork.begin() + static_cast<std::ptrdiff_t>(aIndex));
  const TPartitionCall lCall{0, -1, 3, true, true, theLevel};
  for (const TSegmentRect& r : aRegions) {
    // TryAnchor passes regions without checking their size; those with no width or height are
    // dropped here.
    if (r.Right <= r.X || r.Bottom <= r.Y || lWork.empty()) continue;
    PartitionRect(theConfig, thePieces, theDefects, theClock, theDeadline, 4, 8, lCall, r, lWork, lLayout);
  }
  // Work pieces left over after the last region are reported child by child, since one work piece
  // can stand for several pieces.
  for (const TWorkPiece& w : lWork) {
    for (const TWorkChild& c : w.Children) lLayout.UnplacedPieceIds.push_back(c.PieceId);
  }
  lLayout.MessageText = cAnchorMessage;
  lLayout.Status = "planning";
  if (!EvaluateSolution(theConfig, thePieces, theDefects, false, false, &lLayout, theScorer)) return;
  // Set again so that the kept layout carries this text whatever the evaluation wrote into it.
  lLayout.MessageText = cAnchorMessage;
  Keep(lLayout);
}

// Here a is the anchor's extent along X and m its extent along Y. Two families of frames are
// tried: a full-width band above the anchor, and a full-height column to its left. Sizes run from
// largest to smallest, so the big frames get their turn before the time is up.
void TAnchorFrame::TryAnchor(std::size_t aIndex, bool aTurned, std::int32_t a, std::int32_t m) {
  const TInnerArea& r = theInner;
  const std::int32_t k = theConfig.Kerf, W = r.Right - r.Left, H = r.Bottom - r.Top;
  for (auto c = theBands.rbegin(); c != theBands.rend() && !Expired(); ++c) {
    // Band, kerf and anchor must fit in the height. With H = 300000, k = 350 and m = 200000 a band
    // of 90000 passes (290350), and the 9650 left under the anchor belong to neither region. The
    // sum is 64-bit to avoid overflow.
    if (std::int64_t{m} + k + *c > H) continue;
    const std::int32_t lBandBottom = r.Top + *c;
    TryFrame(aIndex, aTurned, r.Left, lBandBottom + k,
             {{r.Left, r.Top, r.Right, lBandBottom}, {r.Left + a + k, lBandBottom + k, r.Right, r.Bottom}});
  }
  for (auto c = theColumns.rbegin(); c != theColumns.rend() && !Expired(); ++c) {
    if (std::int64_t{*c} + k + a > W) continue;
    const std::int32_t x = r.Left + *c + k;
    // Order of filling: the column, the space right of the anchor down to the anchor's bottom
    // edge, then the strip below the anchor. For an anchor of full height, m = H, the third region
    // starts at or past the bottom edge and TryFrame skips it.
    TryFrame(aIndex, aTurned, x, r.Top,
             {{r.Left, r.Top, r.Left + *c, r.Bottom},
              {x + a + k, r.Top, r.Right, std::min(r.Bottom, r.Top + m)},
              {x, r.Top + m + k, r.Right, r.Bottom}});
  }
}

bool TAnchorFrame::Run(TGuillotineSolution& aSolution) {
  aSolution.Clear();
  const std::int64_t W = theInner.Right - theInner.Left, H = theInner.Bottom - theInner.Top;
  if (theConfig.PieceSelectionMode != gpsmByDimensions || AnyGroup(thePieces) || !theDefects.empty() || W <= 0 ||
      H <= 0)
    return false;
  // The budget starts before the work pieces are built, so that preparation counts against it.
  theDeadline = theClock() + cTallAnchorBudgetMs;
  TGuillotineCounters lCounters;
  BuildWorkPieces(theConfig, thePieces, theWork, lCounters);
  if (theWork.size() <= 3) return false;
  CollectFrameSizes();
  // Running out of time only ends the search; the best frame found until then is still returned.
  for (std::size_t i = 0; i < theWork.size() && !Expired(); ++i) {
    const TWorkPiece& w = theWork[i];
    for (const bool lTurned : {false, true}) {
      std::int32_t a = 0, m = 0;
      if (Expired() || !OrientedSize(theConfig, w.Length, w.Width, w.Structures, lTurned, a, m)) continue;
      // A tall anchor covers at least 55 % of the height and at most 75 % of the width, which
      // leaves room for a frame. With H = 300000 that means m from 165000 to 300000.
      if (m < H * 55 / 100 || m > H || a > W * 75 / 100) continue;
      std::string lKey =
          w.PieceId + ":" + std::to_string(lTurned ? 1 : 0) + ":" + std::to_string(a) + ":" + std::to_string(m);
      if (std::find(theTried.begin(), theTried.end(), lKey) != theTried.end()) continue;
      theTried.push_back(std::move(lKey));
      TryAnchor(i, lTurned, a, m);
    }
  }
  if (!theHasBest) return false;
  aSolution = std::move(theBest);
  return true;
}

// ---- The defect-aligned bottom offcut ----------------------------------------------------------------------------

class TDefectAligned {
 public:
  TDefectAligned(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                 const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                 const TGuillotineClock& aClock, std::int64_t aDeadline)
      : theConfig(aConfig),
        thePieces(aPieces),
        theDefects(aDefects),
        theScorer(aScorer),
        theClock(aClock),
        theDeadline(aDeadline),
        theInner(InnerArea(aConfig)) {}

  bool Run(TGuillotineSolution& aSolution);

 private:
  bool Applies() const;
  bool Expired() const { return theDeadline != 0 && theClock() >= theDeadline; }
  // Works on the index into thePieces; aX and aY are set only when the orientation is allowed.
  bool Size(std::size_t aPiece, bool aTurned, std::int32_t& aX, std::int32_t& aY) const {
    const TGuillotinePiece& p = thePieces[aPiece];
    return OrientedSize(theConfig, p.Length, p.Width, p.Structures, aTurned, aX, aY);
  }
  bool Placed(const TGuillotineSolution& aLayout, std::size_t aPiece) const;
  bool PlaceAt(TGuillotineSolution& aLayout, std::size_t aPiece, bool aTurned, std::int32_t aX, std::int32_t aY,
               std::int32_t aDepth) const;
  // The piece at aX on the first free row from aY0 whose placement passes; its bottom edge in aBottom.
  bool PlaceOnFreeRow(TGuillotineSolution& aLayout, std::size_t aPiece, bool aTurned, std::int32_t aX, std::int32_t aY0,
                      std::int32_t aDepth, std::int32_t& aBottom) const;
  void TryLine(std::int32_t x);
  void TryColumnPair(std::int32_t x, std::size_t i, bool aTurnedI, std::size_t j, bool aTurnedJ);
  std::int32_t FillLeftRows(TGuillotineSolution& aLayout, std::int32_t x) const;
  void TallPieceVariant(const TGuillotineSolution& aLayout, std::int32_t x, std::int32_t y);
  void BottomPairVariant(const TGuillotineSolution& aLayout, std::int32_t x, std::int32_t y);
  void Score(TGuillotineSolution aLayout);

  const TGuillotineConfig& theConfig;
  const std::vector<TGuillotinePiece>& thePieces;
  const std::vector<TGuillotineDefect>& theDefects;
  const TGuillotineScorer& theScorer;
  const TGuillotineClock& theClock;
  const std::int64_t theDeadline;
  const TInnerArea theInner;
  bool theHasBest = false;
  TGuillotineSolution theBest;
};

// Four pieces are the least a scored layout holds: two in the right column and two more from a
// variant. One unit per piece lets Placed go by the id alone. Cut limits rule the strategy out
// because its placements carry fixed depths of 2 to 4.
bool TDefectAligned::Applies() const {
  const TGuillotineConfig& c = theConfig;
  const std::size_t n = thePieces.size();
  if (c.PieceSelectionMode != gpsmByDimensions || AnyGroup(thePieces) || n < 4 || n > 16 || theDefects.empty())
    return false;
  if (std::any_of(thePieces.begin(), thePieces.end(), [](const TGuillotinePiece& p) { return p.Quantity != 1; }))
    return false;
  return c.MaxCutDepth < 1 && c.MaxVerticalCutLength < 1 && c.MaxHorizontalCutLength < 1 &&
         theInner.Right > theInner.Left && theInner.Bottom > theInner.Top;
}

bool TDefectAligned::Placed(const TGuillotineSolution& aLayout, std::size_t aPiece) const {
  return std::any_of(aLayout.Placements.begin(), aLayout.Placements.end(),
                     [&](const TGuillotinePlacement& p) { return SameId(p.PieceId, thePieces[aPiece].Id); });
}

bool TDefectAligned::PlaceAt(TGuillotineSolution& aLayout, std::size_t aPiece, bool aTurned, std::int32_t aX,
                             std::int32_t aY, std::int32_t aDepth) const {
  const TGuillotinePiece& p = thePieces[aPiece];
  TGuillotinePlacement lPlacement{p.Id, p.Group, p.Order, aX, aY, p.Length, p.Width, aTurned, p.Priority, aDepth};
  // The placement holds the extents as they lie, Length along X and Width along Y, so a turned
  // piece needs them swapped.
  if (aTurned) std::swap(lPlacement.Length, lPlacement.Width);
  return TryAddPlacement(theConfig, thePieces, theDefects, lPlacement, aLayout);
}

// A free row can start only at aY0 or one kerf below a defect, so just these heights are tried,
// from the top down. A defect with Y = 1000 and Width = 500 gives, with a kerf of 350, the row
// 1850. The loop relies on a refused placement leaving aLayout as it was. aBottom is written only
// on success.
bool TDefectAligned::PlaceOnFreeRow(TGuillotineSolution& aLayout, std::size_t aPiece, bool aTurned, std::int32_t aX,
                                    std::int32_t aY0, std::int32_t aDepth, std::int32_t& aBottom) const {
  std::int32_t lX = 0, lY = 0;
  if (!Size(aPiece, aTurned, lX, lY)) return false;
  if (aX < theInner.Left || std::int64_t{aX} + lX > theInner.Right) return false;
  std::vector<std::int32_t> lRows;
  const auto lKeep = [&](std::int64_t y) {
    if (y >= aY0 && y + lY <= theInner.Bottom) AddUniqueInt(lRows, static_cast<std::int32_t>(y));
  };
  lKeep(aY0);
  for (const TGuillotineDefect& d : theDefects) {
    // Only defects that share some X range with the piece add a row; one that merely touches its
    // side edge does not.
    if (d.X < std::int64_t{aX} + lX && aX < std::int64_t{d.X} + d.Length)
      lKeep(std::int64_t{d.Y} + d.Width + theConfig.Kerf);
  }
  SortUniqueInts(lRows);
  for (const std::int32_t y : lRows) {
    if (PlaceAt(aLayout, aPiece, aTurned, aX, y, aDepth)) {
      aBottom = y + lY;
      return true;
    }
  }
  return false;
}

// Takes the layout by value because evaluation changes it and the best one is moved into theBest.
// The piece count equals the unit count here, as Applies demands a quantity of 1.
void TDefectAligned::Score(TGuillotineSolution aLayout) {
  RecordCandidateCounts(thePieces, static_cast<std::int32_t>(thePieces.size()), aLayout);
  aLayout.MessageText = cDefectAlignedMessage;
  if (!EvaluateSolution(theConfig, thePieces, theDefects, false, false, &aLayout, theScorer)) return;
  aLayout.MessageText = cDefectAlignedMessage;
  if (theHasBest && !IsBetterSolution(aLayout, theBest)) return;
  theBest = std::move(aLayout);
  theHasBest = true;
}

// Stacks wide, flat pieces at the left edge, one per row, taking the most valuable one that fits
// each time. Returns the first Y below the last row and its kerf, or the top edge if no row was
// placed. That Y can lie past the bottom edge by up to one kerf. The loop ends because each round
// uses up a piece.
std::int32_t TDefectAligned::FillLeftRows(TGuillotineSolution& aLayout, std::int32_t x) const {
  const std::int64_t lLeftWidth = x - theInner.Left;
  const std::int64_t lMaxY = (std::int64_t{theInner.Bottom} - theInner.Top) / 3;
  std::int32_t y = theInner.Top;
  for (;;) {
    bool lFound = false;
    TWide lBestValue = 0;
    TGuillotineSolution lBest;
    std::int32_t lBestBottom = 0;
    for (std::size_t p = 0; p < thePieces.size(); ++p) {
      if (Placed(aLayout, p)) continue;
      for (const bool lTurned : {false, true}) {
        std::int32_t lX = 0, lY = 0, lBottom = 0;
        // A row piece spans 70 to 100 % of the left width and at most a third of the height. With
        // a left width of 100000, 70000 passes and 69999 does not.
        if (!Size(p, lTurned, lX, lY) || lX * std::int64_t{10} < lLeftWidth * 7 || lX > lLeftWidth || lY > lMaxY)
          continue;
        // Area weighted by priority decides; at equal weighted area the longer and flatter piece
        // wins through the small last terms.
        const TWide lValue =
            TWide{PriorityWeightMilli(thePieces[p].Priority)} * RectArea(lX, lY) * 1000 + TWide{lX} * 10 - lY;
        // Compared before placing, so the costly copy and placement run only for a piece that
        // would take the lead.
        if (lFound && lValue <= lBestValue) continue;
        TGuillotineSolution lTry = aLayout;
        if (!PlaceOnFreeRow(lTry, p, lTurned, theInner.Left, y, 3, lBottom)) continue;
        lFound = true;
        lBestValue = lValue;
        lBest = std::move(lTry);
        lBestBottom = lBottom;
      }
    }
    if (!lFound) return y;
    aLayout = std::move(lBest);
    y = lBestBottom + theConfig.Kerf;
  }
}

// Puts a tall piece at the left edge below the rows and a second piece between it and the line x.
// Only layouts with both pieces are scored; a tall piece alone yields nothing.
void TDefectAligned::TallPieceVariant(const TGuillotineSolution& aLayout, std::int32_t x, std::int32_t y) {
  const std::int32_t k = theConfig.Kerf;
  const std::int64_t lLeftWidth = x - theInner.Left, H = std::int64_t{theInner.Bottom} - theInner.Top;
  for (std::size_t t = 0; t < thePieces.size(); ++t) {
    if (Placed(aLayout, t)) continue;
    for (const bool lTurnedT : {false, true}) {
      std::int32_t lX = 0, lY = 0, lBottom = 0;
      if (!Size(t, lTurnedT, lX, lY) || lX > lLeftWidth || lY * std::int64_t{100} < H * 45) continue;
      TGuillotineSolution lTall = aLayout;
      if (!PlaceOnFreeRow(lTall, t, lTurnedT, theInner.Left, y, 4, lBottom)) continue;
      const std::int64_t r = std::int64_t{theInner.Left} + lX;
      for (std::size_t o = 0; o < thePieces.size(); ++o) {
        if (o == t || Placed(lTall, o)) continue;
        for (const bool lTurnedO : {false, true}) {
          std::int32_t oX = 0, oY = 0;
          if (!Size(o, lTurnedO, oX, oY) || oY < theConfig.MinReusableWidth || r + k + oX > x) continue;
          // Candidate X positions for the second piece: against the tall piece, against the line
          // x, and one kerf to either side of each defect. With a defect at X = 50000, oX = 20000
          // and k = 350, the position left of it is 29650.
          std::vector<std::int64_t> lXs = {r + k, std::int64_t{x} - oX};
          for (const TGuillotineDefect& d : theDefects) {
            lXs.push_back(std::int64_t{d.X} + d.Length + k);
            lXs.push_back(std::int64_t{d.X} - oX - k);
          }
          std::sort(lXs.begin(), lXs.end());
          lXs.erase(std::unique(lXs.begin(), lXs.end()), lXs.end());
          for (const std::int64_t lAt : lXs) {
            // Defect positions may fall outside the gap. After this test the value lies between
            // two valid sheet coordinates, so the cast to 32 bits loses nothing.
            if (lAt < r + k || lAt > std::int64_t{x} - oX) continue;
            TGuillotineSolution lTry = lTall;
            std::int32_t lOBottom = 0;
            // Searches from the top edge, not from y, so the second piece can also rise into space
            // the rows left free on their right.
            if (PlaceOnFreeRow(lTry, o, lTurnedO, static_cast<std::int32_t>(lAt), theInner.Top, 4, lOBottom))
              Score(std::move(lTry));
          }
        }
      }
    }
  }
}

// Sets two pieces side by side below the rows with their bottom edges level, so that one
// horizontal line closes both and the sheet below it stays whole. The starting heights are y and
// one kerf below each defect that reaches into the left part.
void TDefectAligned::BottomPairVariant(const TGuillotineSolution& aLayout, std::int32_t x, std::int32_t y) {
  const std::int32_t k = theConfig.Kerf;
  const std::int64_t lLeftWidth = x - theInner.Left;
  std::vector<std::int32_t> lLines;
  if (y <= theInner.Bottom) lLines.push_back(y);
  for (const TGuillotineDefect& d : theDefects) {
    if (std::int64_t{d.X} + d.Length > theInner.Left && d.X < x) AddUniqueInt(lLines, d.Y + d.Width + k);
  }
  SortUniqueInts(lLines);
  const std::size_t n = thePieces.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Both orders of a pair are tried, as i takes the left edge and j stands one kerf to its
    // right.
    for (std::size_t j = 0; j < n; ++j) {
      if (i == j || Placed(aLayout, i) || Placed(aLayout, j)) continue;
      for (const bool lTurnedI : {false, true}) {
        for (const bool lTurnedJ : {false, true}) {
          std::int32_t iX = 0, iY = 0, jX = 0, jY = 0;
          if (!Size(i, lTurnedI, iX, iY) || !Size(j, lTurnedJ, jX, jY) || std::int64_t{iX} + k + jX > lLeftWidth)
            continue;
          const std::int32_t h = std::max(iY, jY);
          for (const std::int32_t B : lLines) {
            if (std::int64_t{B} + h > theInner.Bottom) continue;
            TGuillotineSolution lTry = aLayout;
            // The shorter piece moves down to the common bottom edge: with B = 100000, iY = 40000
            // and jY = 30000 the tops are 100000 and 110000, and both end at 140000. Lines above y
            // are not filtered out, so it is the placement check that decides on them.
            if (PlaceAt(lTry, i, lTurnedI, theInner.Left, B + h - iY, 4) &&
                PlaceAt(lTry, j, lTurnedJ, theInner.Left + iX + k, B + h - jY, 4))
              Score(std::move(lTry));
          }
        }
      }
    }
  }
}

// Order matters: the column right of the line comes first, then the left rows, and both variants
// start from that same layout. They copy it, so the first variant leaves nothing behind for the
// second.
void TDefectAligned::TryColumnPair(std::int32_t x, std::size_t i, bool aTurnedI, std::size_t j, bool aTurnedJ) {
  TGuillotineSolution lLayout;
  std::int32_t lBottomI = 0, lBottomJ = 0;
  const std::int32_t lColumnX = x + theConfig.Kerf;
  if (!PlaceOnFreeRow(lLayout, i, aTurnedI, lColumnX, theInner.Top, 2, lBottomI) ||
      !PlaceOnFreeRow(lLayout, j, aTurnedJ, lColumnX, lBottomI + theConfig.Kerf, 2, lBottomJ))
    return;
  const std::int32_t y = FillLeftRows(lLayout, x);
  TallPieceVariant(lLayout, x, y);
  BottomPairVariant(lLayout, x, y);
}

// Tries each ordered pair of pieces as the column right of x; order counts because i goes on top.
// The column begins one kerf after x, which is why the kerf is taken off the right width. Time is
// checked between pairs, so a pair already begun runs through its variants past the deadline.
void TDefectAligned::TryLine(std::int32_t x) {
  const std::int64_t lLeftWidth = x - theInner.Left;
  const std::int64_t lRightWidth = std::int64_t{theInner.Right} - x - theConfig.Kerf;
  if (lLeftWidth <= 0 || lRightWidth <= 0) return;
  const std::size_t n = thePieces.size();
  for (std::size_t i = 0; i < n && !Expired(); ++i) {
    for (std::size_t j = 0; j < n && !Expired(); ++j) {
      if (i == j) continue;
      for (const bool lTurnedI : {false, true}) {
        for (const bool lTurnedJ : {false, true}) {
          std::int32_t iX = 0, iY = 0, jX = 0, jY = 0;
          if (Size(i, lTurnedI, iX, iY) && Size(j, lTurnedJ, jX, jY) && iX <= lRightWidth && jX <= lRightWidth)
            TryColumnPair(x, i, lTurnedI, j, lTurnedJ);
        }
      }
    }
  }
}

bool TDefectAligned::Run(TGuillotineSolution& aSolution) {
  aSolution.Clear();
  if (!Applies()) return false;
  const std::int64_t lMin = theConfig.MinReusableWidth;
  std::vector<std::int32_t> lLines;
  for (const TGuillotineDefect& d : theDefects) {
    const std::int64_t x = std::int64_t{d.X} + d.Length;
    // Both sides of the line must be wider than MinReusableWidth, the right one after the kerf.
    // With Left = 0, Right = 255000, a minimum of 50000 and a kerf of 350, x must lie strictly
    // between 50000 and 204650.
    if (theInner.Left + lMin < x && x + theConfig.Kerf + lMin < theInner.Right)
      AddUniqueInt(lLines, static_cast<std::int32_t>(x));
  }
  if (lLines.empty()) return false;
  SortUniqueInts(lLines);
  // Rightmost line first, so the widest left part is examined even when time is short.
  for (auto x = lLines.rbegin(); x != lLines.rend() && !Expired(); ++x) TryLine(*x);
  if (!theHasBest) return false;
  aSolution = std::move(theBest);
  return true;
}

}  // namespace

bool OrientedSize(const TGuillotineConfig& aConfig, std::int32_t aLength, std::int32_t aWidth,
                  TGuillotineStructures aStructures, bool aTurned, std::int32_t& aX, std::int32_t& aY) {
  // Turning a square gives the same rectangle, so refusing it saves callers that loop over both
  // orientations a duplicate trial. On false aX and aY keep their old values.
  if ((aTurned && aLength == aWidth) || !StructureAllowed(aConfig, aStructures, aTurned)) return false;
  aX = aTurned ? aWidth : aLength;
  aY = aTurned ? aLength : aWidth;
  return true;
}

bool TryTallAnchorFrameCandidate(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                                 const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                                 const TGuillotineClock& aClock, TGuillotineSolution& aSolution) {
  return TAnchorFrame(aConfig, aPieces, aDefects, aScorer, aClock).Run(aSolution);
}

bool TryDefectAlignedBottomReusableCandidate(const TGuillotineConfig& aConfig,
                                             const std::vector<TGuillotinePiece>& aPieces,
                                             const std::vector<TGuillotineDefect>& aDefects, std::int64_t aDeadline,
                                             const TGuillotineClock& aClock, TGuillotineSolution& aSolution,
                                             const TGuillotineScorer& aScorer) {
  return TDefectAligned(aConfig, aPieces, aDefects, aScorer, aClock, aDeadline).Run(aSolution);
}

}  // namespace g2d
