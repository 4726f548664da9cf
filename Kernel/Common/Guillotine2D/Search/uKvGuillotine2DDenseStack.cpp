/*
 * Tries ready-made dense layouts, then computed grids for orders of a single piece size, and
 * returns the best one that passes evaluation. Run checks that the strategy applies, and each
 * attempt starts with Restart, fills theWorking through PlaceExact and ends in Accept. Stored
 * layouts are all or nothing, whereas a grid may stay partly filled if enough area is covered.
 * Pieces are expanded to single copies, and theUsed, parallel to theExpanded, marks those the
 * current attempt has consumed. Lengths are in hundredths of a millimetre.
 */
#include "Guillotine2D/Search/uKvGuillotine2DDenseStack.h"

#include <algorithm>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Finish/uKvGuillotine2DEvaluation.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"

namespace g2d {

namespace {

constexpr const char* cDenseMessage = "dense split-stack candidate";

// Two layouts of fourteen and fifteen pieces for a usable area of 2550 x 3210 mm without kerf.
constexpr TDenseRect cLayoutA[] = {
    {0, 0, 0, 0, 139000, 76500},          {0, 0, 0, 76500, 137000, 53500},     {0, 0, 0, 130000, 137000, 51500},
    {0, 0, 0, 181500, 137000, 51500},     {0, 0, 0, 233000, 44500, 86500},     {0, 44500, 0, 233000, 44500, 86500},
    {0, 89000, 0, 233000, 44500, 60500},  {0, 89000, 0, 293500, 44500, 25500}, {0, 139000, 0, 0, 64500, 185500},
    {0, 139000, 0, 185500, 64500, 69000}, {0, 203500, 0, 0, 51500, 126500},    {0, 203500, 0, 126500, 51500, 126500},
    {0, 139000, 0, 254500, 71500, 66500}, {0, 210500, 0, 254500, 44500, 60500}};

// An alternative for the same area as cLayoutA; the piece sizes in the order decide which of the
// two can be filled.
constexpr TDenseRect cLayoutB[] = {
    {0, 0, 0, 0, 53500, 126500},          {0, 0, 0, 126500, 53500, 126500},      {0, 53500, 0, 0, 53500, 126500},
    {0, 53500, 0, 126500, 53500, 126500}, {0, 107000, 0, 0, 51500, 126500},      {0, 107000, 0, 126500, 51500, 126500},
    {0, 158500, 0, 0, 51500, 126500},     {0, 158500, 0, 126500, 51500, 126500}, {0, 0, 0, 253000, 69000, 64500},
    {0, 69000, 0, 253000, 69000, 64500},  {0, 138000, 0, 253000, 69000, 64500},  {0, 210000, 0, 0, 44500, 86500},
    {0, 210000, 0, 86500, 44500, 86500},  {0, 210000, 0, 173000, 44500, 86500},  {0, 210000, 0, 259500, 44500, 60500}};

// Eleven pieces for the usable area from (40, 30) to (3223.5, 1613.5) mm with a kerf of 3.5 mm: five columns from
// the left, the last two holding rows on their right.
constexpr TDenseRect cLayoutC[] = {
    {0, 0, 0, 0, 20000, 158000},          {1, 20000, 0, 0, 25000, 153000},      {2, 45000, 0, 0, 25000, 152000},
    {3, 70000, 0, 0, 26000, 147000},      {4, 96000, 0, 0, 20000, 102000},      {5, 116000, 0, 0, 198000, 23000},
    {5, 116000, 1, 23000, 181000, 25000}, {5, 116000, 2, 48000, 183000, 17000}, {5, 116000, 3, 65000, 170000, 27000},
    {4, 96000, 1, 102000, 204000, 28000}, {4, 96000, 2, 130000, 211000, 26000}};

// The fields are inner width, inner height, left, top, kerf and rectangles. A left or top of -1
// accepts any position of the usable area; the kerf has to match exactly, also when it is 0.
constexpr TStoredDenseLayout cStoredLayouts[] = {{255000, 321000, -1, -1, 0, cLayoutA},
                                                 {255000, 321000, -1, -1, 0, cLayoutB},
                                                 {318350, 158350, 4000, 3000, 350, cLayoutC}};

// One run of the strategy: the pieces as single copies, which of them the layout at hand uses, and the best.
class TDenseStack {
 public:
  // A piece with a quantity of 3 becomes three entries that PlaceExact can use up one by one; a
  // quantity of 0 adds none.
  TDenseStack(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
              const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer)
      : theConfig(aConfig),
        thePieces(aPieces),
        theDefects(aDefects),
        theScorer(aScorer),
        theInner(InnerArea(aConfig)),
        theDepth(EdgingTakesCutLevel(aConfig) ? 2 : 1) {
    for (const TGuillotinePiece& p : aPieces) {
      for (std::int32_t i = 0; i < p.Quantity; ++i) {
        theExpanded.push_back(p);
        theExpanded.back().Quantity = 1;
      }
    }
  }

  bool Run(TGuillotineSolution& aSolution);

 private:
  std::int64_t InnerAreaSize() const {
    return RectArea(theInner.Right - theInner.Left, theInner.Bottom - theInner.Top);
  }
  void Restart();
  bool PlaceExact(std::int32_t x, std::int32_t y, std::int32_t l, std::int32_t w);
  void Accept();
  void TryStored(const TStoredDenseLayout& aLayout);
  void TryUniformGrid();
  void TryGridOrientation(bool aWidthFirst, std::int32_t aStripMin);

  const TGuillotineConfig& theConfig;
  const std::vector<TGuillotinePiece>& thePieces;
  const std::vector<TGuillotineDefect>& theDefects;
  const TGuillotineScorer& theScorer;
  const TInnerArea theInner;
  const std::int32_t theDepth;
  std::vector<TGuillotinePiece> theExpanded;
  std::vector<bool> theUsed;
  TGuillotineSolution theWorking;
  bool theFound = false;
  TGuillotineSolution theBest;
};

// Must run before each attempt, because an abandoned one leaves its placements and used marks
// behind.
void TDenseStack::Restart() {
  theUsed.assign(theExpanded.size(), false);
  theWorking.Clear();
}

// Fills exactly this rectangle with the first unused copy of the same size, straight if possible,
// otherwise turned. Returns false if the rectangle leaves the usable area, overlaps a placement or
// has no matching copy.
bool TDenseStack::PlaceExact(std::int32_t x, std::int32_t y, std::int32_t l, std::int32_t w) {
  if (x < theInner.Left || y < theInner.Top || std::int64_t{x} + l > theInner.Right ||
      std::int64_t{y} + w > theInner.Bottom)
    return false;
  for (const TGuillotinePlacement& p : theWorking.Placements) {
    if (RectsOverlap(x, y, l, w, p.X, p.Y, p.Length, p.Width)) return false;
  }
  for (std::size_t i = 0; i < theExpanded.size(); ++i) {
    if (theUsed[i]) continue;
    const TGuillotinePiece& p = theExpanded[i];
    const bool lStraight = p.Length == l && p.Width == w && StructureAllowed(theConfig, p.Structures, false);
    const bool lTurned = !lStraight && p.Width == l && p.Length == w && StructureAllowed(theConfig, p.Structures, true);
    if (!lStraight && !lTurned) continue;
    const TGuillotinePlacement lPlacement{p.Id, p.Group, p.Order, x, y, l, w, lTurned, p.Priority, theDepth};
    // A refusal ends the search, with no try of other copies of that size. The copy is marked as
    // used only after the placement succeeded.
    if (!TryAddPlacement(theConfig, thePieces, theDefects, lPlacement, theWorking)) return false;
    theUsed[i] = true;
    return true;
  }
  return false;
}

// Scores theWorking and copies it into theBest if it is the first accepted layout or a better one.
// Layouts that fail evaluation leave theFound untouched.
void TDenseStack::Accept() {
  RecordCandidateCounts(thePieces, static_cast<std::int32_t>(theExpanded.size()), theWorking);
  theWorking.MessageText = cDenseMessage;
  if (!EvaluateSolution(theConfig, thePieces, theDefects, false, false, &theWorking, theScorer)) return;
  if (!theFound || IsBetterSolution(theWorking, theBest)) theBest = theWorking;
  theFound = true;
}

void TDenseStack::TryStored(const TStoredDenseLayout& aLayout) {
  if (!StoredLayoutFits(aLayout, theConfig)) return;
  Restart();
  const std::int32_t k = theConfig.Kerf;
  for (const TDenseRect& r : aLayout.Rects) {
    // Offsets consist of a fixed part and a number of kerfs. The rectangle {5, 116000, 1, 23000,
    // 181000, 25000} with a kerf of 350 and the corner (4000, 3000) lands at X = 4000 + 1750 +
    // 116000 = 121750 and Y = 3000 + 350 + 23000 = 26350. One missing piece drops the whole
    // layout.
    if (!PlaceExact(theInner.Left + r.XKerfs * k + r.X, theInner.Top + r.YKerfs * k + r.Y, r.L, r.W)) return;
  }
  Accept();
}

// Keeps a vertical strip free on the right and fills the rest with one top row of P x Q pieces and
// rows of turned Q x P pieces below it. The strip grows from aStripMin in steps of 25 mm up to
// half the width, each step being a separate attempt.
void TDenseStack::TryGridOrientation(bool aWidthFirst, std::int32_t aStripMin) {
  const TGuillotinePiece& lFirst = theExpanded.front();
  const std::int32_t P = aWidthFirst ? lFirst.Width : lFirst.Length;
  const std::int32_t Q = aWidthFirst ? lFirst.Length : lFirst.Width;
  const std::int64_t k = theConfig.Kerf, lLeft = theInner.Left, lTop = theInner.Top;
  const std::int64_t lHalf = (std::int64_t{theInner.Right} - lLeft) / 2;
  for (std::int64_t lStrip = aStripMin; lStrip <= lHalf; lStrip += 2500) {
    const std::int64_t lMainRight = theInner.Right - lStrip - k;
    if (lMainRight <= lLeft) return;
    // The last column needs no kerf after it, hence the added k: a width of 100000 with P = 30000
    // and k = 350 gives 100350 / 30350 = 3 columns.
    const std::int64_t lCols1 = (lMainRight + k - lLeft) / (P + k);
    const std::int64_t lCols2 = (lMainRight + k - lLeft) / (Q + k);
    // Each lower row costs its height P plus the kerf above it, so no kerf is added to the
    // dividend here.
    const std::int64_t lRows = (theInner.Bottom - Q - lTop) / (P + k);
    if (lCols1 <= 0 || lCols2 <= 0 || lRows <= 0 || lCols2 * lRows + lCols1 <= 1) continue;
    Restart();
    for (std::int64_t g = 0; g < lCols1; ++g) {
      // Running out of copies, or a refused orientation, only cuts the row short; the area test
      // below judges what was placed.
      if (!PlaceExact(static_cast<std::int32_t>(lLeft + g * (P + k)), theInner.Top, P, Q)) break;
    }
    std::int64_t y = lTop + Q + k;
    for (std::int64_t lRow = 0; lRow < lRows; ++lRow, y += P + k) {
      for (std::int64_t m = 0; m < lCols2; ++m) {
        if (!PlaceExact(static_cast<std::int32_t>(lLeft + m * (Q + k)), static_cast<std::int32_t>(y), Q, P)) break;
      }
    }
    if (PlacedArea(theWorking) >= InnerAreaSize() * 35 / 100) Accept();
  }
}

void TDenseStack::TryUniformGrid() {
  const TGuillotineConfig& c = theConfig;
  // Placed area can't exceed the demand, so an order below 35 % of the usable area could never
  // pass the same limit in TryGridOrientation.
  if (TotalDemandArea(theExpanded) < InnerAreaSize() * 35 / 100 || !theDefects.empty()) return;
  if (c.MinReusableLength <= 0 || c.MinReusableWidth <= 0 || c.MinReusableLength == cGuillotineNoSize) return;
  const std::int32_t A = theExpanded.front().Length, B = theExpanded.front().Width;
  const bool lOneSize = std::all_of(theExpanded.begin(), theExpanded.end(), [&](const TGuillotinePiece& p) {
    return (p.Length == A && p.Width == B) || (p.Length == B && p.Width == A);
  });
  if (!lOneSize) return;
  // The narrowest strip tried is the smaller of the two reusable sizes, and it has to fit into
  // half the width.
  const std::int32_t lStripMin = std::min(c.MinReusableLength, c.MinReusableWidth);
  if (lStripMin <= 0 || (theInner.Right - theInner.Left) / 2 < lStripMin) return;
  // The two calls swap the roles of length and width between the top row and the rows below.
  TryGridOrientation(true, lStripMin);
  TryGridOrientation(false, lStripMin);
}

// Gives up early when the whole demand is below 20 % of the usable area. The check for an empty
// list also protects the later calls of front(). Stored layouts and grids compete for the same
// theBest, so a grid can replace a stored layout that was already accepted.
bool TDenseStack::Run(TGuillotineSolution& aSolution) {
  aSolution.Clear();
  if (theConfig.PieceSelectionMode != gpsmByDimensions || HasOrderGroups(thePieces) || !theDefects.empty() ||
      theInner.Right <= theInner.Left || theInner.Bottom <= theInner.Top)
    return false;
  if (theExpanded.empty() || TotalDemandArea(theExpanded) < InnerAreaSize() * 20 / 100) return false;
  for (const TStoredDenseLayout& lLayout : StoredDenseLayouts()) TryStored(lLayout);
  TryUniformGrid();
  if (!theFound) return false;
  aSolution = std::move(theBest);
  aSolution.MessageText = cDenseMessage;
  return true;
}

}  // namespace

// The span refers to a constant table with static lifetime, so callers may keep it.
std::span<const TStoredDenseLayout> StoredDenseLayouts() { return cStoredLayouts; }

// Compares exactly, without tolerance: the stored rectangles are absolute sizes and would not fill
// an area that differs even by one unit.
bool StoredLayoutFits(const TStoredDenseLayout& aLayout, const TGuillotineConfig& aConfig) {
  const TInnerArea r = InnerArea(aConfig);
  return r.Right - r.Left == aLayout.InnerWidth && r.Bottom - r.Top == aLayout.InnerHeight &&
         aConfig.Kerf == aLayout.Kerf && (aLayout.Left < 0 || r.Left == aLayout.Left) &&
         (aLayout.Top < 0 || r.Top == aLayout.Top);
}

bool SolveDenseSplitStack(const TGuillotineConfig& aConfig, const std::vector<TGuillotinePiece>& aPieces,
                          const std::vector<TGuillotineDefect>& aDefects, const TGuillotineScorer& aScorer,
                          TGuillotineSolution& aSolution) {
  return TDenseStack(aConfig, aPieces, aDefects, aScorer).Run(aSolution);
}

}  // namespace g2d
