/*
 * Searches three families of layouts for sheets without defects: a top row over a header with a
 * side column and a reusable strip at the right, one or two headers with rows below, and a stack
 * of turned pieces at the left with a column beside it. Run tries them in that order under one
 * deadline. Each attempt rebuilds the shared working layout and the used flags, fills areas
 * greedily with the piece of the largest key, and competes for the best layout. The first family
 * builds and checks its own cut tree; the other two go through the common evaluation.
 */
#include "Guillotine2D/Search/uKvGuillotine2DSideStrip.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <numeric>
#include <string>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Finish/uKvGuillotine2DEvaluation.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"

namespace g2d {

namespace {

// Multipliers that pack several criteria into one 64-bit key for BestAmong. The result is a
// weighted sum, not a strict ranking, so a large enough difference in a lower term can outweigh a
// small one in a higher term.
constexpr std::int64_t cE6 = 1000000;
constexpr std::int64_t cE9 = 1000000000;
constexpr std::int64_t cE11 = 100000000000;
constexpr std::int64_t cE12 = 1000000000000;
// The largest number of stack pieces whose subsets are enumerated, and the strip width step of the
// top-row-side layout.
constexpr std::size_t cMaxStackPieces = 22;
constexpr std::int64_t cStripStep = 2500;
// StackSearch reads the clock only at multiples of this. With up to 12 eligible pieces the masks
// end at 4095, so that loop never reads it.
constexpr std::uint64_t cMasksPerClockRead = 4096;

const char* const cStackMessage = "side-strip stack candidate";
const char* const cReusableLMessage = "side-strip reusable L candidate";

// The orders the side column tries, in the order the stack attempts run them.
enum TStackSortMode : std::uint8_t { ssmWidthDesc, ssmWidthAsc, ssmAreaDesc, ssmLengthDesc, ssmResidualRows };
// Must equal the number of TStackSortMode values: it sizes the order cache, which the mode
// indexes, and bounds the loop in StackSearch that casts a counter to a mode.
constexpr std::size_t cStackSortModes = 5;

bool IdLess(const std::string& aA, const std::string& aB) {
  // The cast to unsigned char is needed because tolower is undefined for negative char values. Ids
  // that differ only in case rank as equal here, and the stable sorts then keep their input order.
  return std::lexicographical_compare(aA.begin(), aA.end(), aB.begin(), aB.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) < std::tolower(static_cast<unsigned char>(b));
  });
}

std::int64_t PieceArea(const TGuillotinePiece& aPiece) { return std::int64_t{aPiece.Length} * aPiece.Width; }

// The keys of a stack order, smaller first; the id decides what they leave equal.
std::array<std::int64_t, 4> StackOrderKeys(TStackSortMode aMode, const TGuillotinePiece& p, std::int64_t aLongRow) {
  const std::int64_t lArea = PieceArea(p);
  switch (aMode) {
    case ssmWidthDesc: return {-std::int64_t{p.Width}, -lArea, 0, 0};
    case ssmWidthAsc: return {p.Width, -std::int64_t{p.Length}, -lArea, 0};
    case ssmAreaDesc: return {-lArea, 0, 0, 0};
    case ssmLengthDesc: return {-std::int64_t{p.Length}, -lArea, 0, 0};
    case ssmResidualRows: break;
  }
  // Larger values come first through negation. After priority, pieces up to aLongRow go before
  // longer ones, then the longer piece first. With aLongRow 720 and equal priorities, lengths 800,
  // 700 and 300 are ordered 700, 300, 800.
  return {-PriorityWeightMilli(p.Priority), p.Length > aLongRow ? 1 : 0, -std::int64_t{p.Length}, -lArea};
}

// A rectangle [X0, X1) x [Y0, Y1) of the cut tree.
struct TBox {
  std::int32_t X0 = 0;
  std::int32_t Y0 = 0;
  std::int32_t X1 = 0;
  std::int32_t Y1 = 0;
  // FindLeaf identifies a leaf by its four exact coordinates, so a caller must name the very box
  // that an earlier split left open.
  bool operator==(const TBox&) const = default;
};

// One open rectangle of the cut tree, with the level and direction of the cut that made it.
struct TLeafState {
  TBox Box;
  std::int32_t Depth = 0;
  // False only for the whole sheet that Build starts from; PreviousDirection has no meaning then.
  bool HasPreviousDirection = false;
  TGuillotineCutOrientation PreviousDirection = gcoVertical;
};

// Where the parts of a top-row-side layout meet: the bottom of the top row, the header's top and bottom, the top of
// the band below the header, the bottom of the side column after its kerf and the side column's right edge.
struct TTopRowSideFrame {
  std::int32_t RowBottom = 0;
  std::int32_t HeaderY = 0;
  std::int32_t HeaderBottom = 0;
  std::int32_t MainY = 0;
  std::int32_t ColumnBottomPlusKerf = 0;
  std::int32_t ColumnRight = 0;
};

// The placements of a top-row-side layout sorted into its parts.
struct TTopRowSideParts {
  std::vector<TGuillotinePlacement> TopRow;
  std::vector<TGuillotinePlacement> Column;
  std::vector<TGuillotinePlacement> MainBand;
  TGuillotinePlacement Header;
  bool HasHeader = false;
  // The furthest right edge over all placements, not just those sorted into a part. Build makes
  // its first cut there.
  std::int32_t MaxRight = 0;
};

// The explicit guillotine tree of a top-row-side layout over the whole sheet: every cut splits one open leaf from
// edge to edge, every leaf ends as a piece's cell, waste or the reusable strip. It writes the cuts and the waste
// into the solution.
class TSideCutTree {
 public:
  TSideCutTree(const TGuillotineConfig& aConfig, const std::vector<TGuillotineDefect>& aDefects,
               TGuillotineSolution& aSolution)
      : c(aConfig), theDefects(aDefects), s(aSolution) {}

  bool Build(const TTopRowSideParts& aParts, const TTopRowSideFrame& f);

 private:
  void AddLeaf(const TBox& aBox, std::int32_t aDepth, bool aHasPrevious, TGuillotineCutOrientation aPrevious) {
    // Empty and inverted boxes are dropped. With kerf 5, a cut at 998 in a leaf ending at 1000
    // puts the second part at 1003, and no leaf is opened for it.
    if (aBox.X0 < aBox.X1 && aBox.Y0 < aBox.Y1) theLeaves.push_back({aBox, aDepth, aHasPrevious, aPrevious});
  }
  std::ptrdiff_t FindLeaf(const TBox& aBox) const {
    const auto lAt =
        std::find_if(theLeaves.begin(), theLeaves.end(), [&](const TLeafState& l) { return l.Box == aBox; });
    return lAt == theLeaves.end() ? -1 : lAt - theLeaves.begin();
  }
  bool SplitLeaf(const TBox& aBox, std::int32_t aPosition, bool aHorizontal);
  bool CloseLeaf(const TBox& aBox, bool aReusable);
  bool CheckCell(const TGuillotinePlacement& p, bool aGapsAlongY, const TBox& aCell);
  bool CheckLine(const std::vector<TGuillotinePlacement>& aList, bool aAlongX, const TBox& aBox, bool aLastReusable);

  const TGuillotineConfig& c;
  const std::vector<TGuillotineDefect>& theDefects;
  TGuillotineSolution& s;
  std::vector<TLeafState> theLeaves;
};

// Cuts the leaf at aPosition, with the kerf taken from the far side: a leaf from 0 to 1000 cut at
// 400 with kerf 5 becomes 0 to 400 and 405 to 1000. The position must lie strictly inside the
// leaf. The checks come before the first change, so a refused split returns false with the cuts
// and open leaves as they were.
bool TSideCutTree::SplitLeaf(const TBox& b, std::int32_t aPosition, bool aHorizontal) {
  const std::ptrdiff_t lIndex = FindLeaf(b);
  if (lIndex < 0) return false;
  const std::int32_t lLow = aHorizontal ? b.Y0 : b.X0, lHigh = aHorizontal ? b.Y1 : b.X1;
  if (aPosition <= lLow || aPosition >= lHigh) return false;
  const std::int32_t p2 = AddKerfChecked(aPosition, c.Kerf, "side-tree split");
  if (!CutRespectsEdgeMargins(c, aHorizontal, aPosition, aHorizontal ? b.X0 : b.Y0, aHorizontal ? b.X1 : b.Y1))
    return false;
  const TGuillotineCutOrientation lDirection = aHorizontal ? gcoHorizontal : gcoVertical;
  TGuillotineCut lCut = aHorizontal ? TGuillotineCut{lDirection, b.X0, aPosition, b.X1, aPosition, 0, false}
                                    : TGuillotineCut{lDirection, aPosition, b.Y0, aPosition, b.Y1, 0, false};
  // The new cut is compared with every cut already in the solution, including those in other
  // branches of the tree. Build therefore has to clear the cuts first.
  for (const TGuillotineCut& lOther : s.Cuts) {
    std::int64_t lGap = 0;
    if (CheckParallelCutGap(lCut, lOther, c.Kerf, lGap, c.AllowEdgeCuts, c.MinParallelGap) != pcgNone) return false;
  }
  const TBox lFirst = aHorizontal ? TBox{b.X0, b.Y0, b.X1, aPosition} : TBox{b.X0, b.Y0, aPosition, b.Y1};
  const TBox lSecond = aHorizontal ? TBox{b.X0, p2, b.X1, b.Y1} : TBox{p2, b.Y0, b.X1, b.Y1};
  for (const TBox& lPart : {lFirst, lSecond}) {
    const std::int32_t l = lPart.X1 - lPart.X0, w = lPart.Y1 - lPart.Y0;
    // A part the kerf has consumed has no size to check and is passed over.
    if (l > 0 && w > 0 && !FitsMinCutSize(c, l, w)) return false;
  }
  // Taken as a copy because the erase and the new leaves below would invalidate a reference into
  // the vector.
  const TLeafState lLeaf = theLeaves[static_cast<std::size_t>(lIndex)];
  // A cut in the same direction as the one that made the leaf stays on its level; a change of
  // direction, or the first cut, goes one deeper. In Build the cut beside the strip gets 1, the
  // cuts below the top row and header 2, and the cut beside the column 3.
  lCut.Depth = lLeaf.HasPreviousDirection && lLeaf.PreviousDirection == lDirection ? lLeaf.Depth : lLeaf.Depth + 1;
  s.Cuts.push_back(lCut);
  theLeaves.erase(theLeaves.begin() + lIndex);
  AddLeaf(lFirst, lCut.Depth, true, lDirection);
  AddLeaf(lSecond, lCut.Depth, true, lDirection);
  return true;
}

bool TSideCutTree::CloseLeaf(const TBox& b, bool aReusable) {
  // An empty box counts as closed, so callers can pass the rest after a last piece without testing
  // whether there is any.
  if (b.X0 >= b.X1 || b.Y0 >= b.Y1) return true;
  const std::int32_t l = b.X1 - b.X0, w = b.Y1 - b.Y0;
  const TGuillotineWasteClass lClass = aReusable ? ReusableClass(c, l, w) : gwcPureWaste;
  // A rest that was asked for as reusable but is too small for a reusable class fails the whole
  // tree instead of turning into plain waste.
  if (aReusable && lClass == gwcPureWaste) return false;
  const std::ptrdiff_t lIndex = FindLeaf(b);
  if (lIndex >= 0) theLeaves.erase(theLeaves.begin() + lIndex);
  return TryAddWaste(c, theDefects, s, aReusable,
                     {b.X0, b.Y0, l, w, lClass, AnyDefectOverlaps(theDefects, b.X0, b.Y0, l, w)});
}

// The piece fills its cell across one axis; the gaps on the other (above and below it with aGapsAlongY, else left
// and right of it) are cut off and closed as waste.
bool TSideCutTree::CheckCell(const TGuillotinePlacement& p, bool aGapsAlongY, const TBox& aCell) {
  const std::int32_t lLow = aGapsAlongY ? aCell.Y0 : aCell.X0, lHigh = aGapsAlongY ? aCell.Y1 : aCell.X1;
  const std::int32_t lPieceLow = aGapsAlongY ? p.Y : p.X;
  const std::int32_t lPieceHigh = lPieceLow + (aGapsAlongY ? p.Width : p.Length);
  const bool lFillsAcross =
      aGapsAlongY ? p.X == aCell.X0 && p.X + p.Length == aCell.X1 : p.Y == aCell.Y0 && p.Y + p.Width == aCell.Y1;
  if (!lFillsAcross || lPieceLow < lLow || lPieceHigh > lHigh) return false;
  const auto lPart = [&](std::int32_t aFrom, std::int32_t aTo) {
    return aGapsAlongY ? TBox{aCell.X0, aFrom, aCell.X1, aTo} : TBox{aFrom, aCell.Y0, aTo, aCell.Y1};
  };
  std::int32_t lFrom = lLow;
  // The cut is set one kerf before the piece so that the kerf ends at its edge. For a cell 0 to
  // 100, a piece 30 to 80 and kerf 5, the cuts fall at 25 and 80, and the waste is 0 to 25 and 85
  // to 100. A gap no wider than the kerf leaves no position inside the cell, and SplitLeaf refuses
  // it.
  if (lPieceLow > lLow) {
    if (!SplitLeaf(aCell, lPieceLow - c.Kerf, aGapsAlongY) || !CloseLeaf(lPart(lLow, lPieceLow - c.Kerf), false))
      return false;
    lFrom = lPieceLow;
  }
  if (lPieceHigh >= lHigh) return true;
  return SplitLeaf(lPart(lFrom, lHigh), lPieceHigh, aGapsAlongY) && CloseLeaf(lPart(lPieceHigh + c.Kerf, lHigh), false);
}

// The pieces of aList (sorted along the line) side by side in aBox, each in a cell cut off across the line; the
// gaps between them are waste, the rest after the last one is waste or, with aLastReusable, a reusable offcut.
bool TSideCutTree::CheckLine(const std::vector<TGuillotinePlacement>& aList, bool aAlongX, const TBox& aBox,
                             bool aLastReusable) {
  // Cuts run across the line, so a row along X is divided by vertical cuts and a column by
  // horizontal ones.
  const bool lHorizontalCuts = !aAlongX;
  const std::int32_t lEnd = aAlongX ? aBox.X1 : aBox.Y1;
  const auto lPart = [&](std::int32_t aFrom, std::int32_t aTo) {
    return aAlongX ? TBox{aFrom, aBox.Y0, aTo, aBox.Y1} : TBox{aBox.X0, aFrom, aBox.X1, aTo};
  };
  std::int32_t lAt = aAlongX ? aBox.X0 : aBox.Y0;
  for (const TGuillotinePlacement& p : aList) {
    const std::int32_t lLow = aAlongX ? p.X : p.Y;
    const std::int32_t lHigh = lLow + (aAlongX ? p.Length : p.Width);
    if (lAt < lLow) {
      if (!SplitLeaf(lPart(lAt, lEnd), lLow - c.Kerf, lHorizontalCuts) || !CloseLeaf(lPart(lAt, lLow - c.Kerf), false))
        return false;
      lAt = lLow;
    }
    // In a box from 0 to 1000 with kerf 5, pieces at 0 to 300 and 305 to 700 give cuts at 300 and
    // 700. After the first, lAt is 305, which is where the second piece begins, so no gap is cut;
    // the rest from 705 is closed at the end. A piece that overlaps its predecessor starts before
    // lAt and is refused by CheckCell.
    if (lHigh < lEnd) {
      if (!SplitLeaf(lPart(lAt, lEnd), lHigh, lHorizontalCuts) || !CheckCell(p, aAlongX, lPart(lAt, lHigh)))
        return false;
      lAt = lHigh + c.Kerf;
    } else {
      // A piece reaching the end of the box needs no cut behind it. Setting lAt to the end makes
      // the final CloseLeaf see an empty box and succeed.
      if (!CheckCell(p, aAlongX, lPart(lAt, lEnd))) return false;
      lAt = lEnd;
    }
  }
  return CloseLeaf(lPart(lAt, lEnd), aLastReusable);
}

// Old cuts and waste are cleared first, because SplitLeaf measures gaps against them. On false the
// solution holds a partly built tree, and the caller must not keep it.
bool TSideCutTree::Build(const TTopRowSideParts& aParts, const TTopRowSideFrame& f) {
  s.Cuts.clear();
  s.Waste.clear();
  s.ReusableWaste.clear();
  s.ConstructionFailed = false;
  s.ConstructionFailedPieceId.clear();
  theLeaves.clear();
  const std::int32_t L = c.SheetLength, W = c.SheetWidth, k = c.Kerf, lRight = aParts.MaxRight;
  AddLeaf({0, 0, L, W}, 0, false, gcoVertical);
  // The order is fixed, since each step names a leaf that an earlier split opened: the strip at
  // the right, the top row, the header, then the side column and the band beside it. The boxes
  // start at the sheet edge and not at the inner area, so a margin left of or above the pieces is
  // cut off as waste by the line and cell checks.
  return SplitLeaf({0, 0, L, W}, lRight, false) && CloseLeaf({lRight + k, 0, L, W}, true) &&
         SplitLeaf({0, 0, lRight, W}, f.RowBottom, true) &&
         CheckLine(aParts.TopRow, true, {0, 0, lRight, f.RowBottom}, false) &&
         SplitLeaf({0, f.RowBottom + k, lRight, W}, f.HeaderBottom, true) &&
         CheckCell(aParts.Header, false, {0, f.HeaderY, lRight, f.HeaderBottom}) &&
         SplitLeaf({0, f.MainY, lRight, W}, f.ColumnRight, false) &&
         CheckLine(aParts.Column, false, {0, f.MainY, f.ColumnRight, W}, true) &&
         CheckLine(aParts.MainBand, true, {f.ColumnRight + k, f.MainY, lRight, W}, false);
}

// The shared state of one call: the inner bounds, the working layout each attempt rebuilds, the pieces it has
// used, the best layout so far and the deadline.
class TSideStripSolver {
 public:
  TSideStripSolver(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                   const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                   const TGuillotineClock& aClock);

  bool Run(TGuillotineSolution& aSolution, TGuillotineSolution* aReusableL, bool* aHasReusableL);

 private:
  const TGuillotinePiece& P(std::size_t i) const { return thePieces[i]; }
  // A record of one piece that may lie in that orientation.
  bool Fits(std::size_t i, bool aTurned) const {
    return P(i).Quantity == 1 && StructureAllowed(c, P(i).Structures, aTurned);
  }
  bool Free(std::size_t i) const { return !theUsed[i]; }
  bool PastDeadline() const { return theClock() > theDeadline; }
  // Adds to a counter of the thread state, not of this object. Searches that stop early or skip
  // work also report an amount for what they left out.
  static void Count(std::int64_t aCandidates) { ThreadState().ExaminedCandidates += aCandidates; }
  // The piece with the strictly largest key among those aAdmit takes (the first of equal keys); -1 when none.
  template <class TAdmit, class TKey>
  std::ptrdiff_t BestAmong(TAdmit aAdmit, TKey aKey) const;

  void StartAttempt();
  void AddPlacement(std::size_t i, std::int64_t aX, std::int64_t aY, bool aRotated);
  bool OverlapsPlaced(std::int64_t aX, std::int64_t aY, std::int32_t aLength, std::int32_t aWidth) const;
  // Integer arithmetic: with an inner area of 1,000,000 the placed pieces must cover at least
  // 350,000.
  bool HasEnoughCover() const { return PlacedArea(theWorking) >= theInnerArea * 35 / 100; }
  void RefreshCounters(const char* aMessage);
  void Keep(const TGuillotineSolution& aCandidate);
  void AcceptStackCandidate();

  const std::vector<std::size_t>& BuildStackOrder(TStackSortMode aMode);
  void StackSearch();
  void StackAttempt(std::uint64_t aMask, TStackSortMode aMode, std::size_t aCount);
  void FillUnderStack(std::size_t aCount);
  void FillBelowStackPieces(std::size_t aCount);
  bool PlaceGapPiece(bool aLeftmostFirst);
  void UpgradeLastRowPiece();

  void TryTopRowHeaderSideLayout();
  bool TryStripAndHeader(std::int32_t aStripW, std::size_t i);
  bool BuildTopStackRow(std::size_t i);
  void TrySideWidth(std::size_t i, std::int32_t a);
  std::int64_t FillMainColumns(std::int32_t a, std::int32_t y);
  std::int64_t FillSideColumn(std::int32_t a, std::int32_t y, std::int32_t& aColumnBottom);
  void ConsiderCandidateWithKnownReuse(const TTopRowSideFrame& f);
  TTopRowSideParts SortTopRowSideParts(const TTopRowSideFrame& f) const;

  void TryHeaderPairs();
  void TryHeaderPair(std::size_t a, std::ptrdiff_t b);
  void TryBuildHeaderResidualLayout(std::size_t a, std::ptrdiff_t b);
  std::ptrdiff_t PickRowPiece(bool aWide) const;

  const TGuillotineConfig& c;
  const std::vector<TGuillotinePiece>& thePieces;
  const std::vector<TGuillotineDefect>& theDefects;
  const TGuillotineScorer& theScorer;
  const TGuillotineClock& theClock;
  const std::size_t n;
  // theDepth is the cut level written into each placement: 2 when edging takes a level of its own,
  // else 1.
  std::int32_t left = 0, top = 0, right = 0, bottom = 0, InnerW = 0, InnerH = 0, kerf = 0, theDepth = 1;
  std::int64_t theInnerArea = 0;
  // One flag per piece record, not per copy. That is enough because Fits admits only records with
  // a quantity of 1.
  std::vector<bool> theUsed;
  TGuillotineSolution theWorking;
  TGuillotineSolution theBest;
  bool theFound = false;
  // The best among the top-row-side layouts alone, while theBest is shared by the three searches.
  TGuillotineSolution theBestL;
  bool theFoundL = false;
  // False once a placement of the current attempt was refused; the attempt runs on but cannot be
  // accepted.
  bool theOk = true;
  std::vector<std::size_t> theEligible;
  // The orders depend only on the pieces and the inner width, which do not change during a call,
  // so each is sorted at most once.
  std::array<std::vector<std::size_t>, cStackSortModes> theOrderCache;
  std::array<bool, cStackSortModes> theOrderCached{};
  // theSideX and theSideW describe the column beside the stack, and PlaceGapPiece and
  // UpgradeLastRowPiece recognise column or row pieces by theSideX. TryHeaderPairs sets it to the
  // left edge instead, so that its rows are recognised the same way.
  std::int32_t theSideX = 0, theSideW = 0, theRowY = 0;
  std::int64_t theDeadline = 0;
  // The top-row-side layout's reusable strip edge, its top row and the row's height and right end.
  std::int32_t theMainRight = 0, theRowH = 0, theRowEnd = 0;
  std::vector<std::size_t> theRow;
};

TSideStripSolver::TSideStripSolver(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                                   const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                                   const TGuillotineClock& aClock)
    : c(aConfig), thePieces(aPieces), theDefects(aDefects), theScorer(aScorer), theClock(aClock), n(aPieces.size()) {
  const TInnerArea lInner = InnerArea(aConfig);
  left = lInner.Left;
  top = lInner.Top;
  right = lInner.Right;
  bottom = lInner.Bottom;
  InnerW = right - left;
  InnerH = bottom - top;
  theInnerArea = RectArea(InnerW, InnerH);
  kerf = aConfig.Kerf;
  theDepth = EdgingTakesCutLevel(aConfig) ? 2 : 1;
  theUsed.assign(n, false);
}

template <class TAdmit, class TKey>
std::ptrdiff_t TSideStripSolver::BestAmong(TAdmit aAdmit, TKey aKey) const {
  std::ptrdiff_t lBest = -1;
  std::int64_t lBestKey = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!aAdmit(i)) continue;
    const std::int64_t lKey = aKey(i);
    // Emptiness is judged by lBest and not by the key, because keys with subtracted terms can be
    // negative and must still be able to win.
    if (lBest < 0 || lKey > lBestKey) {
      lBest = static_cast<std::ptrdiff_t>(i);
      lBestKey = lKey;
    }
  }
  return lBest;
}

// ---- The shared routines -----------------------------------------------------------------------------------------

void TSideStripSolver::StartAttempt() {
  // theRow and the side and strip positions are left alone on purpose: they belong to the loops
  // around the attempts. TrySideWidth, for example, starts an attempt and then places the row that
  // BuildTopStackRow chose before it.
  std::fill(theUsed.begin(), theUsed.end(), false);
  theWorking.Clear();
  theOk = true;
}

// A refused placement spoils the attempt (it is not accepted) without ending it.
void TSideStripSolver::AddPlacement(std::size_t i, std::int64_t aX, std::int64_t aY, bool aRotated) {
  const TGuillotinePiece& p = P(i);
  const TGuillotinePlacement lPlacement{p.Id,
                                        p.Group,
                                        p.Order,
                                        static_cast<std::int32_t>(aX),
                                        static_cast<std::int32_t>(aY),
                                        aRotated ? p.Width : p.Length,
                                        aRotated ? p.Length : p.Width,
                                        aRotated,
                                        p.Priority,
                                        theDepth};
  if (!TryAddPlacement(c, thePieces, theDefects, lPlacement, theWorking)) theOk = false;
  // Marked even after a refusal, so that the filling loops do not pick the same piece again in
  // this attempt.
  theUsed[i] = true;
}

bool TSideStripSolver::OverlapsPlaced(std::int64_t aX, std::int64_t aY, std::int32_t aLength,
                                      std::int32_t aWidth) const {
  // The callers compare the 64-bit positions with the inner bounds before calling, so the
  // narrowing keeps the value.
  const auto x = static_cast<std::int32_t>(aX), y = static_cast<std::int32_t>(aY);
  return std::any_of(theWorking.Placements.begin(), theWorking.Placements.end(), [&](const TGuillotinePlacement& p) {
    return RectsOverlap(x, y, aLength, aWidth, p.X, p.Y, p.Length, p.Width);
  });
}

void TSideStripSolver::RefreshCounters(const char* aMessage) {
  // The list of unplaced ids has to be renewed first, because UnplacedCount is read from it below.
  RecordUnplacedIds(thePieces, theWorking);
  theWorking.Counters.CandidateCount = static_cast<std::int32_t>(n);
  theWorking.Counters.PlacedCount = static_cast<std::int32_t>(theWorking.Placements.size());
  theWorking.Counters.UnplacedCount = static_cast<std::int32_t>(theWorking.UnplacedPieceIds.size());
  theWorking.MessageText = aMessage;
}

void TSideStripSolver::Keep(const TGuillotineSolution& aCandidate) {
  if (!theFound || IsBetterSolution(aCandidate, theBest)) {
    theBest = aCandidate;
    theFound = true;
  }
}

// Also the way in for both header layouts, which therefore carry the stack message too. Evaluation
// works on theWorking itself, and a layout it rejects is never compared with the best.
void TSideStripSolver::AcceptStackCandidate() {
  if (!theOk) return;
  RefreshCounters(cStackMessage);
  if (!EvaluateSolution(c, thePieces, theDefects, false, false, &theWorking, theScorer)) return;
  Keep(theWorking);
}

// ---- The stack search --------------------------------------------------------------------------------------------

const std::vector<std::size_t>& TSideStripSolver::BuildStackOrder(TStackSortMode aMode) {
  std::vector<std::size_t>& lOrder = theOrderCache[aMode];
  if (theOrderCached[aMode]) return lOrder;
  lOrder.resize(n);
  std::iota(lOrder.begin(), lOrder.end(), std::size_t{0});
  // The 72 percent limit matters only to ssmResidualRows; the other modes ignore it.
  const std::int64_t lLongRow = std::int64_t{InnerW} * 72 / 100;
  std::stable_sort(lOrder.begin(), lOrder.end(), [&](std::size_t a, std::size_t b) {
    const auto lA = StackOrderKeys(aMode, P(a), lLongRow), lB = StackOrderKeys(aMode, P(b), lLongRow);
    return lA != lB ? lA < lB : IdLess(P(a).Id, P(b).Id);
  });
  theOrderCached[aMode] = true;
  return lOrder;
}

// Walks through the non-empty subsets of the eligible pieces, bit b of the mask standing for
// theEligible[b]. A subset whose total width suits a stack is tried with each of the sort modes
// for the column beside it.
void TSideStripSolver::StackSearch() {
  const std::size_t m = theEligible.size();
  std::int64_t lEligibleArea = 0;
  for (const std::size_t i : theEligible) lEligibleArea += RectArea(P(i).Length, P(i).Width);
  // The search is skipped when the eligible pieces together cover less than 12 or more than 85
  // percent of the inner area, or when there are too many to enumerate. A count is still reported,
  // normally five orders for each of the 2^m masks.
  if (lEligibleArea < theInnerArea * 12 / 100 || lEligibleArea > theInnerArea * 85 / 100 || m > cMaxStackPieces) {
    if (m > cMaxStackPieces)
      Count(484);
    else if (m > 0)
      Count(std::int64_t{5} << m);
    return;
  }
  // Must happen before the masks are read, since a bit refers to the sorted position. It also puts
  // the widest stack pieces at the left.
  std::stable_sort(theEligible.begin(), theEligible.end(), [&](std::size_t a, std::size_t b) {
    if (P(a).Width != P(b).Width) return P(a).Width > P(b).Width;
    if (P(a).Length != P(b).Length) return P(a).Length < P(b).Length;
    return IdLess(P(a).Id, P(b).Id);
  });
  // With an inner width of 1000 the stack, kerfs between its pieces included, must be from 200 to
  // 480 wide.
  const std::int64_t lMaxStack = std::int64_t{InnerW} * 48 / 100, lMinStack = std::int64_t{InnerW} * 20 / 100;
  const std::uint64_t lEnd = std::uint64_t{1} << m;
  for (std::uint64_t lMask = 1; lMask < lEnd; ++lMask) {
    if (lMask % cMasksPerClockRead == 0 && PastDeadline()) {
      Count(static_cast<std::int64_t>(5 * (lEnd - lMask)));
      return;
    }
    std::int64_t lStackW = 0;
    std::size_t lCount = 0;
    // Adding stops as soon as the stack is too wide. lCount may then be too small, but the width
    // test below skips such a mask before it is used.
    for (std::size_t b = 0; b < m && lStackW <= lMaxStack; ++b) {
      if ((lMask >> b & 1) == 0) continue;
      lStackW += (lCount > 0 ? kerf : 0) + std::int64_t{P(theEligible[b]).Width};
      ++lCount;
    }
    if (lStackW * InnerH < theInnerArea * 20 / 100 || lStackW < lMinStack || lStackW > lMaxStack) continue;
    // The column starts one kerf after the stack: stack pieces 150 and 200 wide with kerf 5 make
    // 355, so it begins at left + 360.
    theSideX = static_cast<std::int32_t>(left + lStackW + kerf);
    theSideW = right - theSideX;
    if (theSideW <= InnerW / 3) continue;
    for (std::size_t k = 0; k < cStackSortModes; ++k) StackAttempt(lMask, static_cast<TStackSortMode>(k), lCount);
  }
}

// Lays the stack from the left along the top, one piece under it, the side column in the order of
// aMode, more pieces under single stack pieces, and at most one turned piece in a gap. Later steps
// take from what earlier ones left. The stack must be placed first, because the filling methods
// find it as the first aCount placements.
void TSideStripSolver::StackAttempt(std::uint64_t aMask, TStackSortMode aMode, std::size_t aCount) {
  Count(1);
  StartAttempt();
  std::int64_t x = left;
  for (std::size_t b = 0; b < theEligible.size(); ++b) {
    if ((aMask >> b & 1) == 0) continue;
    const std::size_t i = theEligible[b];
    AddPlacement(i, x, top, true);
    // The piece is turned, so its Width is what it takes up along X.
    x += std::int64_t{P(i).Width} + kerf;
  }
  FillUnderStack(aCount);
  theRowY = top;
  for (const std::size_t i : BuildStackOrder(aMode)) {
    const TGuillotinePiece& p = P(i);
    // A piece that does not fit is passed over and the loop goes on, so a smaller one later in the
    // order can still use the remaining height.
    if (!Free(i) || !Fits(i, false) || p.Width < InnerH / 10 || p.Length > theSideW ||
        std::int64_t{theRowY} + p.Width > bottom)
      continue;
    AddPlacement(i, theSideX, theRowY, false);
    theRowY += p.Width + kerf;
  }
  FillBelowStackPieces(aCount);
  PlaceGapPiece(false);
  if (HasEnoughCover()) AcceptStackCandidate();
}

// At most one piece below the stack, under the stack pieces of some prefix, the one of the largest weighted area.
void TSideStripSolver::FillUnderStack(std::size_t aCount) {
  const std::size_t lStack = std::min(aCount, theWorking.Placements.size());
  std::int64_t lReach = left, lDrop = 0, lWinnerY = 0, lWinnerKey = 0;
  std::ptrdiff_t lWinner = -1;
  // Each prefix offers a rectangle as wide as its reach and starting below its deepest piece. With
  // top 0, bottom 1000 and kerf 5, a piece 150 wide and 900 deep offers 150 x 95; adding one 200
  // wide and 950 deep offers 355 x 45. A free piece is tested against each of them.
  for (std::size_t k = 0; k < lStack; ++k) {
    const TGuillotinePlacement& s = theWorking.Placements[k];
    lReach = std::max(lReach, std::int64_t{s.X} + s.Length);
    lDrop = std::max<std::int64_t>(lDrop, s.Width);
    if (lReach <= left) continue;
    const std::int64_t y = top + lDrop + kerf, lRoom = bottom - y;
    if (lRoom <= 0) continue;
    for (std::size_t i = 0; i < n; ++i) {
      if (!Free(i) || !Fits(i, false) || P(i).Length > lReach - left || P(i).Width > lRoom) continue;
      const std::int64_t lKey = WeightedArea(P(i).Priority, PieceArea(P(i)));
      if (lWinner < 0 || lKey > lWinnerKey) {
        lWinner = static_cast<std::ptrdiff_t>(i);
        lWinnerKey = lKey;
        lWinnerY = y;
      }
    }
  }
  if (lWinner >= 0) AddPlacement(static_cast<std::size_t>(lWinner), left, lWinnerY, false);
}

// Under each turned stack piece, from the last to the first, pieces one below the other from its left edge.
void TSideStripSolver::FillBelowStackPieces(std::size_t aCount) {
  for (std::size_t k = std::min(aCount, theWorking.Placements.size()); k-- > 0;) {
    // A copy, because AddPlacement can grow the vector and leave a reference dangling.
    const TGuillotinePlacement s = theWorking.Placements[k];
    if (!s.Rotated) continue;
    // The room reaches to the right edge of the inner area and not just of the stack, so a piece
    // may run on below the side column; OverlapsPlaced keeps it off what already lies there.
    const std::int64_t x = s.X, lRoomX = right - x;
    std::int64_t y = std::int64_t{s.Y} + s.Width + kerf;
    if (lRoomX <= 0) continue;
    while (y < bottom) {
      const std::ptrdiff_t lPick = BestAmong(
          [&](std::size_t i) {
            const TGuillotinePiece& p = P(i);
            return Free(i) && Fits(i, false) && p.Length <= lRoomX && y + p.Width <= bottom &&
                   !OverlapsPlaced(x, y, p.Length, p.Width);
          },
          [&](std::size_t i) {
            const TGuillotinePiece& p = P(i);
            // After priority, a piece too long for the side column gets a bonus, as that column
            // could not have taken it; then length counts most.
            return PriorityWeightMilli(p.Priority) * cE12 + (p.Length > theSideW ? cE11 : 0) +
                   std::int64_t{p.Length} * 100000 + PieceArea(p) - p.Width;
          });
      // y does not step past an obstacle: when nothing can be placed at this height, filling under
      // this stack piece ends.
      if (lPick < 0) break;
      AddPlacement(static_cast<std::size_t>(lPick), x, y, false);
      y += std::int64_t{P(static_cast<std::size_t>(lPick)).Width} + kerf;
    }
  }
}

// One piece turned to the right of a side-column or row piece: the one of the largest weighted area, or with
// aLeftmostFirst the one furthest left, then highest up.
bool TSideStripSolver::PlaceGapPiece(bool aLeftmostFirst) {
  std::ptrdiff_t lWinner = -1;
  std::int64_t lX = 0, lY = 0, lKey = 0;
  for (std::size_t k = 0; k < theWorking.Placements.size(); ++k) {
    const TGuillotinePlacement& q = theWorking.Placements[k];
    // Turned pieces at or right of theSideX count as neighbours too, so repeated calls can line up
    // one turned piece after another towards the right.
    if (q.X != theSideX && !(q.Rotated && q.X >= theSideX)) continue;
    const std::int64_t x = std::int64_t{q.X} + q.Length + kerf, y = q.Y;
    for (std::size_t i = 0; i < n; ++i) {
      const TGuillotinePiece& p = P(i);
      if (!Free(i) || !Fits(i, true) || x + p.Width > right || y + p.Length > bottom ||
          OverlapsPlaced(x, y, p.Width, p.Length))
        continue;
      const std::int64_t lNewKey = WeightedArea(p.Priority, PieceArea(p));
      const bool lBetter =
          lWinner < 0 ||
          (aLeftmostFirst ? x < lX || (x == lX && (y < lY || (y == lY && lNewKey > lKey))) : lNewKey > lKey);
      if (!lBetter) continue;
      lWinner = static_cast<std::ptrdiff_t>(i);
      lX = x;
      lY = y;
      lKey = lNewKey;
    }
  }
  if (lWinner < 0) return false;
  AddPlacement(static_cast<std::size_t>(lWinner), lX, lY, true);
  return true;
}

// The last row piece below the headers gives its place to the largest free piece that fits there and is larger.
void TSideStripSolver::UpgradeLastRowPiece() {
  std::vector<TGuillotinePlacement>& lPlacements = theWorking.Placements;
  std::size_t lIndex = lPlacements.size();
  while (lIndex-- > 0) {
    const TGuillotinePlacement& q = lPlacements[lIndex];
    // Requiring a position below top leaves the headers out, since they lie at top itself.
    if (q.X == theSideX && q.Y > top && !q.Rotated) break;
  }
  // When the loop finds nothing, the last decrement wraps the unsigned index to its largest value,
  // which this test catches.
  if (lIndex >= lPlacements.size()) return;
  const TGuillotinePlacement lOld = lPlacements[lIndex];
  const std::int64_t lOldArea = RectArea(lOld.Length, lOld.Width);
  const std::ptrdiff_t lPick = BestAmong(
      [&](std::size_t i) {
        // The new piece may be longer than the old one, up to the full inner width, but no higher.
        // This relies on the row having nothing to its right yet, so the caller fills the gaps
        // only afterwards.
        return Free(i) && Fits(i, false) && P(i).Length <= InnerW && P(i).Width <= lOld.Width &&
               PieceArea(P(i)) > lOldArea;
      },
      [&](std::size_t i) { return PieceArea(P(i)); });
  if (lPick < 0) return;
  const TGuillotinePiece& p = P(static_cast<std::size_t>(lPick));
  // Starts from the old placement so that position and cut level carry over.
  TGuillotinePlacement lNew = lOld;
  lNew.PieceId = p.Id;
  lNew.Group = p.Group;
  lNew.Order = p.Order;
  lNew.Priority = p.Priority;
  lNew.Length = p.Length;
  lNew.Width = p.Width;
  lNew.Rotated = false;
  if (!ReplacePlacement(c, thePieces, theDefects, lNew, lIndex, theWorking)) return;
  // The displaced piece becomes free again, and PlaceGapPiece may still use it. If the replacement
  // was refused, the flags are left unchanged.
  for (std::size_t i = 0; i < n; ++i) {
    if (SameId(P(i).Id, lOld.PieceId)) {
      theUsed[i] = false;
      break;
    }
  }
  theUsed[static_cast<std::size_t>(lPick)] = true;
}

// ---- The top-row-side layout -------------------------------------------------------------------------------------

void TSideStripSolver::TryTopRowHeaderSideLayout() {
  if (!theDefects.empty() || c.MinReusableLength <= 0 || c.MinReusableWidth <= 0 ||
      c.MinReusableLength == cGuillotineNoSize)
    return;
  const auto lN = static_cast<std::int64_t>(n);
  if (n > 40) {
    Count(lN * lN * 40);
    return;
  }
  const std::int64_t lMaxStrip = InnerW / 2;
  // Strip widths run from the smaller reusable minimum up to half the inner width. With an inner
  // width of 300000 and a minimum of 50000 that is 50000, 52500 and so on to 150000, or 41 widths.
  for (std::int64_t lStripW = std::min(c.MinReusableLength, c.MinReusableWidth); lStripW <= lMaxStrip;
       lStripW += cStripStep) {
    if (PastDeadline()) {
      Count(((lMaxStrip - lStripW) / cStripStep + 1) * lN * lN);
      return;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (!TryStripAndHeader(static_cast<std::int32_t>(lStripW), i)) {
        Count(lN - 1);
        continue;
      }
      // The lengths of the other pieces serve as widths for the side column. Equal lengths would
      // build the same layout again, so a repeated one is counted but not tried. Piece j only
      // lends its length and need not end up in the column.
      std::vector<std::int32_t> lSeenLengths;
      for (std::size_t j = 0; j < n; ++j) {
        if (j == i) continue;
        if (AddUniqueInt(lSeenLengths, P(j).Length))
          TrySideWidth(i, P(j).Length);
        else
          Count(1);
      }
    }
  }
}

bool TSideStripSolver::TryStripAndHeader(std::int32_t aStripW, std::size_t i) {
  // Sets the right limit that the top row, the main band and the side column later keep to. It
  // stays in force for all side widths tried with this strip and header.
  theMainRight = right - aStripW;
  if (theMainRight <= left || ReusableClass(c, aStripW, InnerH) == gwcPureWaste) return false;
  const TGuillotinePiece& p = P(i);
  // With an inner height of 800 the header must be from 100 to 400 high.
  if (!Fits(i, false) || p.Length > theMainRight - left || p.Width < InnerH / 8 || p.Width > InnerH / 2) return false;
  return BuildTopStackRow(i);
}

// The row of narrow pieces above header i, from the left, until it is as long as the header.
bool TSideStripSolver::BuildTopStackRow(std::size_t i) {
  // Only chooses pieces and records the row's height and end; TrySideWidth places them anew for
  // each side width.
  const std::int32_t L = P(i).Length, H = P(i).Width;
  theRow.clear();
  std::int64_t x = left;
  theRowH = 0;
  theRowEnd = left;
  do {
    const std::ptrdiff_t lPick = BestAmong(
        [&](std::size_t j) {
          return j != i && std::find(theRow.begin(), theRow.end(), j) == theRow.end() && Fits(j, false) &&
                 P(j).Width <= H / 2 && x + P(j).Length <= theMainRight;
        },
        [&](std::size_t j) {
          const TGuillotinePiece& p = P(j);
          // The Width term is subtracted with a large weight, so after priority flat pieces are
          // preferred, and among equally flat ones the longer.
          return PriorityWeightMilli(p.Priority) * cE12 - p.Width * cE9 + p.Length * cE6 + PieceArea(p);
        });
    if (lPick < 0) break;
    const TGuillotinePiece& p = P(static_cast<std::size_t>(lPick));
    theRow.push_back(static_cast<std::size_t>(lPick));
    x += std::int64_t{p.Length} + kerf;
    // x already includes the kerf for a next piece, which is not part of the row's length.
    theRowEnd = static_cast<std::int32_t>(std::max<std::int64_t>(theRowEnd, x - kerf));
    theRowH = std::max(theRowH, p.Width);
  } while (theRowEnd - left < L);
  // The row must reach three quarters of the header's length and its bounding box a fifth of the
  // header's area. For a header of 800 x 200 a row of 600 x 50 covers 30000 and fails against
  // 32000, while 700 x 50 passes with 35000.
  return theRowH > 0 && std::int64_t{theRowEnd} - left >= std::int64_t{L} * 3 / 4 &&
         RectArea(theRowEnd - left, theRowH) >= RectArea(L, H) / 5;
}

// The layout of header i over a side column a wide: the top row, the header, the column at the left edge and the
// band of turned pieces to its right, all left of the reusable strip.
void TSideStripSolver::TrySideWidth(std::size_t i, std::int32_t a) {
  Count(1);
  if (a <= 0 || a >= theMainRight - left) return;
  StartAttempt();
  std::int64_t x = left;
  for (const std::size_t j : theRow) {
    AddPlacement(j, x, top, false);
    x += std::int64_t{P(j).Length} + kerf;
  }
  const std::int64_t lHeaderY = std::int64_t{top} + theRowH + kerf;
  AddPlacement(i, left, lHeaderY, false);
  const std::int64_t lMainY = lHeaderY + P(i).Width + kerf;
  // There must be height left below the header and width left beside the column, or the band would
  // have no place.
  if (lMainY >= bottom || std::int64_t{left} + a + kerf >= theMainRight) return;
  const auto y = static_cast<std::int32_t>(lMainY);
  std::int32_t lColumnBottom = y;
  // The band chooses before the column, so it gets the better pieces for its key and the column
  // works with the rest. Both must receive at least one piece.
  const std::int64_t lMainArea = FillMainColumns(a, y);
  const std::int64_t lColumnArea = FillSideColumn(a, y, lColumnBottom);
  if (lMainArea <= 0 || lColumnArea <= 0 || !HasEnoughCover()) return;
  // With left and top 0, kerf 5, row height 50, header height 200 and a = 300, this gives a row
  // bottom of 50, a header from 55 to 255, a main top of 260 and a column edge of 300.
  ConsiderCandidateWithKnownReuse(
      {top + theRowH, static_cast<std::int32_t>(lHeaderY), y - kerf, y, lColumnBottom + kerf, left + a});
}

std::int64_t TSideStripSolver::FillMainColumns(std::int32_t a, std::int32_t y) {
  std::int64_t lArea = 0;
  for (std::int64_t x = std::int64_t{left} + a + kerf; x < theMainRight;) {
    const std::ptrdiff_t lPick = BestAmong(
        [&](std::size_t i) {
          return Free(i) && Fits(i, true) && x + P(i).Width <= theMainRight && std::int64_t{y} + P(i).Length <= bottom;
        },
        [&](std::size_t i) {
          const TGuillotinePiece& p = P(i);
          // At equal priority length dominates, but not strictly: 2000 x 500 scores 2,000,500,000
          // and loses to 1999 x 3000 with 2,001,997,000, because the larger area makes up for one
          // unit of length.
          return PriorityWeightMilli(p.Priority) * cE12 + p.Length * cE6 - p.Width * std::int64_t{1000} + PieceArea(p);
        });
    if (lPick < 0) break;
    const TGuillotinePiece& p = P(static_cast<std::size_t>(lPick));
    AddPlacement(static_cast<std::size_t>(lPick), x, y, true);
    lArea += PieceArea(p);
    x += std::int64_t{p.Width} + kerf;
  }
  return lArea;
}

std::int64_t TSideStripSolver::FillSideColumn(std::int32_t a, std::int32_t y, std::int32_t& aColumnBottom) {
  std::int64_t lArea = 0;
  // Stays at the start of the column when nothing is placed. Otherwise it is the bottom edge of
  // the last piece without its kerf, which the caller adds.
  aColumnBottom = y;
  for (std::int64_t lY = y; lY < bottom;) {
    const std::ptrdiff_t lPick = BestAmong(
        [&](std::size_t i) { return Free(i) && Fits(i, false) && P(i).Length <= a && lY + P(i).Width <= bottom; },
        [&](std::size_t i) {
          const TGuillotinePiece& p = P(i);
          // Admitted pieces are no longer than a, so the distance term favours the one that fills
          // the column's width best: with a = 300, a length of 280 costs 20,000,000 against a
          // length of 300.
          return PriorityWeightMilli(p.Priority) * cE12 - std::abs(std::int64_t{a} - p.Length) * cE6 + PieceArea(p) -
                 p.Width;
        });
    if (lPick < 0) break;
    const TGuillotinePiece& p = P(static_cast<std::size_t>(lPick));
    AddPlacement(static_cast<std::size_t>(lPick), left, lY, false);
    lArea += PieceArea(p);
    aColumnBottom = static_cast<std::int32_t>(lY + p.Width);
    lY += std::int64_t{p.Width} + kerf;
  }
  return lArea;
}

TTopRowSideParts TSideStripSolver::SortTopRowSideParts(const TTopRowSideFrame& f) const {
  TTopRowSideParts lParts;
  for (const TGuillotinePlacement& p : theWorking.Placements) {
    lParts.MaxRight = std::max(lParts.MaxRight, p.X + p.Length);
    // The exact comparisons work because the frame comes from the same coordinates at which
    // TrySideWidth placed the pieces.
    if (p.Y == top && p.Y + p.Width <= f.RowBottom) {
      lParts.TopRow.push_back(p);
    } else if (p.X == left && p.Y == f.HeaderY && p.Y + p.Width == f.HeaderBottom) {
      lParts.Header = p;
      lParts.HasHeader = true;
    } else if (p.X == left && p.Y >= f.MainY && p.X + p.Length <= f.ColumnRight) {
      lParts.Column.push_back(p);
    } else if (p.X >= f.ColumnRight + kerf && p.Y == f.MainY) {
      lParts.MainBand.push_back(p);
    }
  }
  // CheckLine walks its list in rising order along the line, so the parts are sorted before they
  // reach the cut tree.
  const auto lByX = [](const TGuillotinePlacement& a, const TGuillotinePlacement& b) { return a.X < b.X; };
  std::stable_sort(lParts.TopRow.begin(), lParts.TopRow.end(), lByX);
  std::stable_sort(lParts.MainBand.begin(), lParts.MainBand.end(), lByX);
  std::stable_sort(lParts.Column.begin(), lParts.Column.end(),
                   [](const TGuillotinePlacement& a, const TGuillotinePlacement& b) { return a.Y < b.Y; });
  return lParts;
}

// A top-row-side layout is cut by its own tree, which proves it and gives its waste and the reusable strip, and
// then scored as it stands.
void TSideStripSolver::ConsiderCandidateWithKnownReuse(const TTopRowSideFrame& f) {
  const bool lEdgingFree = !HasEdging(c) || (c.EdgeCutMode == gemOptimal && !c.CutLeftAndTopEdgesFirst);
  // Limits on cut depth and cut length are not checked by TSideCutTree, so a configuration that
  // sets one of them is turned away here.
  if (!lEdgingFree || c.MaxCutDepth >= 1 || c.MaxVerticalCutLength >= 1 || c.MaxHorizontalCutLength >= 1 || !theOk)
    return;
  RefreshCounters(cReusableLMessage);
  const TTopRowSideParts lParts = SortTopRowSideParts(f);
  // Both offcuts, the strip at the right and the rest under the column, must have some size left
  // after the kerf. The tree would not notice their absence, since CloseLeaf accepts an empty box.
  if (!lParts.HasHeader || lParts.TopRow.empty() || lParts.Column.empty() || lParts.MainBand.empty() ||
      std::int64_t{lParts.MaxRight} + kerf >= c.SheetLength || f.ColumnBottomPlusKerf >= c.SheetWidth)
    return;
  if (!TSideCutTree(c, theDefects, theWorking).Build(lParts, f)) return;
  const std::vector<TGuillotinePiece>& lPieces = MetricsPieceList(thePieces);
  RecordUnplacedIds(lPieces, theWorking);
  // EvaluateSolution is not run for this layout, so metrics, status and score are set here, from
  // the cuts and waste the tree has just written.
  ComputeMetrics(c, lPieces, theDefects, theWorking);
  theWorking.Status = "ok";
  ApplyScore(c, theScorer, theWorking);
  // The cuts are those of this very layout: a later evaluation keeps them.
  theWorking.CutsBuiltSignature = ComputeCutsSignature(c, theDefects, theWorking, false, false);
  Keep(theWorking);
  // Kept a second time apart from theBest, so the best layout with a reusable strip survives when
  // one of another family beats it.
  if (!theFoundL || IsBetterSolution(theWorking, theBestL)) {
    theBestL = theWorking;
    theFoundL = true;
  }
}

// ---- The header layouts ------------------------------------------------------------------------------------------

void TSideStripSolver::TryHeaderPairs() {
  if (TotalDemandArea(thePieces) < theInnerArea * 25 / 100) return;
  // Makes the rows at the left edge count as the side column for PlaceGapPiece and
  // UpgradeLastRowPiece. StackSearch sets its own value for each stack, so this one does not carry
  // over.
  theSideX = left;
  const auto lN = static_cast<std::int64_t>(n);
  for (std::size_t a = 0; a < n; ++a) {
    if (PastDeadline()) {
      Count((lN - static_cast<std::int64_t>(a)) * (lN + 1));
      return;
    }
    const TGuillotinePiece& p = P(a);
    if (!Fits(a, false) || p.Length > InnerW || p.Width < InnerH / 8 || p.Width > InnerH) continue;
    // The value -1 stands for a header with nothing beside it.
    for (std::ptrdiff_t b = -1; b < static_cast<std::ptrdiff_t>(n); ++b) {
      if (b != static_cast<std::ptrdiff_t>(a)) TryHeaderPair(a, b);
    }
  }
}

// Header a (and b beside it) along the top, first with the residual column, then with rows below them that end
// in a larger last piece and turned pieces in the gaps.
void TSideStripSolver::TryHeaderPair(std::size_t a, std::ptrdiff_t b) {
  Count(1);
  StartAttempt();
  AddPlacement(a, left, top, false);
  const std::int32_t lHeadH = P(a).Width;
  const std::int64_t lHeadRight = std::int64_t{left} + P(a).Length;
  if (b >= 0) {
    const TGuillotinePiece& q = P(static_cast<std::size_t>(b));
    // The second header may not be higher than the first, so of two headers with different heights
    // only the order with the higher one at the left is built.
    if (!Fits(static_cast<std::size_t>(b), false) || lHeadRight + kerf + q.Length > right || q.Width > lHeadH) return;
    AddPlacement(static_cast<std::size_t>(b), lHeadRight + kerf, top, false);
  }
  // Saved because the residual layout starts an attempt of its own and resets the flag.
  const bool lOk = theOk;
  TryBuildHeaderResidualLayout(a, b);
  const std::size_t lHeaders = b < 0 ? 1 : 2;
  // The residual layout left its headers at the front of the placements, so the second variant
  // cuts the list back to them instead of placing them again. The layout may already have been
  // evaluated, hence the call to InvalidatePlan before it changes; the used flags are then rebuilt
  // to match the headers.
  InvalidatePlan(theWorking);
  if (theWorking.Placements.size() > lHeaders) theWorking.Placements.resize(lHeaders);
  std::fill(theUsed.begin(), theUsed.end(), false);
  theUsed[a] = true;
  if (b >= 0) theUsed[static_cast<std::size_t>(b)] = true;
  theOk = lOk;
  std::int64_t lRowY = std::int64_t{top} + lHeadH + kerf;
  for (const std::size_t i : BuildStackOrder(ssmResidualRows)) {
    const TGuillotinePiece& p = P(i);
    if (!Free(i) || !Fits(i, false) || p.Width < InnerH / 10 || p.Length > InnerW || lRowY + p.Width > bottom) continue;
    AddPlacement(i, left, lRowY, false);
    lRowY += std::int64_t{p.Width} + kerf;
  }
  UpgradeLastRowPiece();
  // Adds up to six turned pieces, one per call, and stops at the first call that finds none.
  for (int t = 0; t < 6 && PlaceGapPiece(true); ++t) {
  }
  if (HasEnoughCover()) AcceptStackCandidate();
}

// Places the headers, then one piece per row at the left edge, and finally a line of turned pieces
// to the right of the first row.
void TSideStripSolver::TryBuildHeaderResidualLayout(std::size_t a, std::ptrdiff_t b) {
  const TGuillotinePiece& h = P(a);
  if (!Fits(a, false) || h.Length > InnerW || h.Width > InnerH || h.Width < InnerH / 8) return;
  StartAttempt();
  AddPlacement(a, left, top, false);
  std::int32_t lHeadH = h.Width;
  const std::int64_t lHeadRight = std::int64_t{left} + h.Length;
  if (b >= 0) {
    const auto bi = static_cast<std::size_t>(b);
    if (bi == a || !Fits(bi, false) || lHeadRight + kerf + P(bi).Length > right || P(bi).Width > lHeadH) return;
    AddPlacement(bi, lHeadRight + kerf, top, false);
    lHeadH = std::max(lHeadH, P(bi).Width);
  }
  theRowY = top + lHeadH + kerf;
  while (theRowY < bottom) {
    std::int64_t lMinW = -1;
    for (std::size_t i = 0; i < n; ++i) {
      if (Free(i) && Fits(i, false) && P(i).Width >= InnerH / 10 && P(i).Length <= InnerW &&
          (lMinW < 0 || P(i).Width < lMinW))
        lMinW = P(i).Width;
    }
    if (lMinW < 0) break;
    // The narrowest usable piece shows whether two more rows could fit. With 250 left, a narrowest
    // width of 125 and kerf 5, two rows need 255, so this row is the last. The last row prefers
    // long pieces and earlier rows the others, which leaves width beside them for the turned
    // pieces; the other kind is the fallback.
    const bool lLast = bottom - theRowY < 2 * lMinW + kerf;
    std::ptrdiff_t lPick = PickRowPiece(lLast);
    if (lPick < 0) lPick = PickRowPiece(!lLast);
    if (lPick < 0) break;
    AddPlacement(static_cast<std::size_t>(lPick), left, theRowY, false);
    theRowY += P(static_cast<std::size_t>(lPick)).Width + kerf;
    if (lLast) break;
  }
  // Index of the first row piece, which follows the one or two headers. Without such a piece there
  // is nothing to line the turned pieces up with.
  const std::size_t k = b < 0 ? 1 : 2;
  if (!HasEnoughCover() || theWorking.Placements.size() <= k) return;
  const std::int64_t lRowTop = theWorking.Placements[k].Y;
  const TGuillotinePlacement lLastRow = theWorking.Placements.back();
  const std::int64_t lLastRight = std::int64_t{lLastRow.X} + lLastRow.Length;
  for (std::int64_t x = std::int64_t{left} + theWorking.Placements[k].Length + kerf; x < right;) {
    const std::ptrdiff_t lPick = BestAmong(
        [&](std::size_t i) {
          const TGuillotinePiece& p = P(i);
          return Free(i) && Fits(i, true) && x + p.Width <= right && lRowTop + p.Length <= bottom &&
                 (x >= lLastRight || lLastRow.Y >= lRowTop + p.Length + kerf) &&
                 !OverlapsPlaced(x, lRowTop, p.Width, p.Length);
        },
        [&](std::size_t i) { return WeightedArea(P(i).Priority, PieceArea(P(i))); });
    if (lPick < 0) break;
    AddPlacement(static_cast<std::size_t>(lPick), x, lRowTop, true);
    x += std::int64_t{P(static_cast<std::size_t>(lPick)).Width} + kerf;
  }
  if (HasEnoughCover()) AcceptStackCandidate();
}

// The row piece of the largest weighted area among the long ones (aWide) or the others.
std::ptrdiff_t TSideStripSolver::PickRowPiece(bool aWide) const {
  const std::int64_t lLongRow = std::int64_t{InnerW} * 72 / 100;
  return BestAmong(
      [&](std::size_t i) {
        const TGuillotinePiece& p = P(i);
        // With an inner width of 1000 a piece is long above 720; one of exactly 720 belongs to the
        // others. The height test uses theRowY, so the caller must have set it to the current row.
        return Free(i) && Fits(i, false) && (p.Length > lLongRow) == aWide && p.Width >= InnerH / 10 &&
               p.Length <= InnerW && std::int64_t{theRowY} + p.Width <= bottom;
      },
      [&](std::size_t i) { return PriorityWeightMilli(P(i).Priority) * cE12 + PieceArea(P(i)); });
}

// ---- The call ----------------------------------------------------------------------------------------------------

bool TSideStripSolver::Run(TGuillotineSolution& aSolution, TGuillotineSolution* aReusableL, bool* aHasReusableL) {
  // The outputs are reset before any check, so a call that returns false leaves no old layout
  // behind.
  aSolution.Clear();
  if (aReusableL) aReusableL->Clear();
  if (aHasReusableL) *aHasReusableL = false;
  // The area test drops demands covering less than 20 percent of the inner area.
  if (c.PieceSelectionMode != gpsmByDimensions || HasOrderGroups(thePieces) || !theDefects.empty() || InnerW <= 0 ||
      InnerH <= 0 || theInnerArea <= 0 || TotalDemandArea(thePieces) < theInnerArea * 20 / 100)
    return false;
  for (std::size_t i = 0; i < n; ++i) {
    const TGuillotinePiece& p = P(i);
    // Stack candidates stand turned over at least three quarters of the inner height and are
    // narrow. For an inner area of 3000 x 2000 that means a length from 1500 to 2000 and a width
    // up to 450.
    if (Fits(i, true) && std::int64_t{InnerH} * 3 / 4 <= p.Length && p.Length <= InnerH &&
        p.Width <= std::int64_t{InnerW} * 15 / 100)
      theEligible.push_back(i);
  }
  // One budget covers the three searches, so time spent by an earlier one is missing for the later
  // ones.
  theDeadline = theClock() + cSideStripBudgetMs;
  TryTopRowHeaderSideLayout();
  TryHeaderPairs();
  StackSearch();
  // Both pointers must be given to receive this layout. It never comes with a false result,
  // because each such layout has also gone through Keep.
  if (theFoundL && aReusableL && aHasReusableL) {
    *aReusableL = theBestL;
    *aHasReusableL = true;
  }
  if (!theFound) return false;
  aSolution = theBest;
  return true;
}

}  // namespace

bool SolveSideStripStack(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                         const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                         TGuillotineSolution& aSolution, const TGuillotineClock& aClock,
                         TGuillotineSolution* aReusableL, bool* aHasReusableL) {
  // The solver lives for this one call, so no used flags, cached orders or best layouts pass from
  // one call to the next.
  return TSideStripSolver(aConfig, aPieces, aDefects, aScorer, aClock).Run(aSolution, aReusableL, aHasReusableL);
}

}  // namespace g2d
