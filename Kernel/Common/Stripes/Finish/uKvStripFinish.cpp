/*
 * Turns the stripes picked by the search into a finished sheet layout and hands it over as the
 * best solution. The build step lays the stripes side by side along X in usable-area coordinates,
 * adds the remnant and tidies cuts and waste. The edging step then shifts everything into sheet
 * coordinates, adds the trims and puts the cuts in sawing order. It needs the heavy-stripe flag
 * from the build and runs once per solution, since it shifts in place. Publishing swaps the
 * private result in under theBestCS; the optimiser's own member functions at the end only forward
 * to these steps.
 */
#include "Stripes/Finish/uKvStripFinish.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "Stripes/Model/uKvStripGeometry.h"
#include "Stripes/Search/uKvStripOptimizer.h"
#include "uZrExceptions.h"

using namespace strip;

namespace {

TWasteRect Classified(const TKvStripOptimizer& o, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  TWasteRect r{x, y, w, h, false, wcPureWaste, false};
  r.WasteClass =
      ClassifyWaste(r.W, r.H, o.MinShorterRecycle, o.MinLongerRecycle, o.PrefShorterRecycle, o.PrefLongerRecycle);
  r.IsReusable = r.WasteClass != wcPureWaste;
  return r;
}

// Needed after every change of W or H: a rectangle that has grown may move to a better waste
// class, and IsReusable has to follow it.
void Reclassify(const TKvStripOptimizer& o, TWasteRect& r) {
  r.WasteClass =
      ClassifyWaste(r.W, r.H, o.MinShorterRecycle, o.MinLongerRecycle, o.PrefShorterRecycle, o.PrefLongerRecycle);
  r.IsReusable = r.WasteClass != wcPureWaste;
}

// A limit below 1 turns the test off. With a limit of 600, a stripe of 600 is heavy and one of 599
// is not.
bool IsHeavy(const TKvStripOptimizer& o, const TStripeCandidate& c) {
  return o.MaxPassThroughLength >= 1 && c.FinalWidth >= o.MaxPassThroughLength;
}

}  // namespace

// Lays the first aCount stripes from x = 0, each followed by its end cut and one kerf. With L =
// 1000, k = 4 and stripes of 300 and 200, the cuts are at 300 and 504, and the remnant starts at
// 508 with length 492. aHeavyAtEnd is an output that the edging step needs later.
void TKvStripFinish::BuildSolutionFromPath(const TKvStripOptimizer& aOpt, const std::vector<TStripeCandidate>& aPath,
                                           std::int32_t aCount, bool& aHeavyAtEnd, TSolution& aSolution,
                                           std::int64_t aUsedArea) {
  const TKvStripOptimizer& o = aOpt;
  aSolution.Clear();
  aSolution.UsedArea = aUsedArea;
  // A negative count becomes 0 and one past the end of the path is cut down to its size.
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(aCount, 0)), aPath.size());
  std::vector<const TStripeCandidate*> lOrder;
  std::vector<const TStripeCandidate*> lHeavy;
  for (std::size_t i = 0; i < n; ++i)
    (o.MaxPassThroughLength > 0 && IsHeavy(o, aPath[i]) ? lHeavy : lOrder).push_back(&aPath[i]);
  // A heavy stripe has to be the last one on the sheet, and only one stripe can be last.
  if (lHeavy.size() > 1)
    throw Exception(fmt::format(
        "BuildSolutionFromPath: {} stripes have FinalWidth >= MaxPassThroughLength={}; only one is allowed.",
        lHeavy.size(), o.MaxPassThroughLength));
  // The other stripes keep their order from the path; the heavy one goes behind them.
  lOrder.insert(lOrder.end(), lHeavy.begin(), lHeavy.end());
  aHeavyAtEnd = !lOrder.empty() && IsHeavy(o, *lOrder.back());
  const std::int32_t L = o.UsableLength();
  const std::int32_t W = o.UsableWidth();
  const std::int32_t k = o.Kerf();
  std::int32_t x = 0;
  bool lRemnantMade = false;
  for (std::size_t s = 0; s < lOrder.size(); ++s) {
    const TStripeCandidate& c = *lOrder[s];
    if (s + 1 == lOrder.size() && aHeavyAtEnd) {
      // A heavy stripe is pushed against the end of the usable length, so the remnant goes in
      // front of it. With L = 1000, k = 4, x = 304 and a width of 500, the gap is 196: the remnant
      // gets 192, its cut is at 496 and the stripe runs from 500 to 1000. A gap of one kerf or
      // less leaves no remnant, and the stripe stays at x.
      const std::int32_t lGap = L - x - c.FinalWidth;
      if (lGap > k) {
        const std::int32_t R = lGap - k;
        aSolution.Waste.push_back(Classified(o, x, 0, R, W));
        aSolution.Cuts.push_back({x + R, 0, x + R, W});
        x += R + k;
        aSolution.RemnantLength = R;
        lRemnantMade = true;
      }
    }
    const std::int32_t e = x + c.FinalWidth;
    // A stripe that ends exactly at L needs no end cut, and x then stays at L without a kerf.
    if (e < L) aSolution.Cuts.push_back({e, 0, e, W});
    // The stripe's own coordinates start at 0, so its waste, pieces and cuts are copied and
    // shifted by x; the candidate itself stays unchanged.
    for (TWasteRect w : c.Waste) {
      w.X += x;
      aSolution.Waste.push_back(w);
    }
    for (TPlacedItem i : c.Items) {
      i.X += x;
      aSolution.Items.push_back(i);
    }
    for (const TCut& t : c.Cuts) aSolution.Cuts.push_back({t.X1 + x, t.Y1, t.X2 + x, t.Y2});
    x = e < L ? e + k : e;
  }
  // The rest behind the last stripe. Without any stripe this is the whole usable area; when the
  // last kerf reaches or passes L, there is no remnant.
  if (!lRemnantMade) {
    if (x < L) {
      aSolution.Waste.push_back(Classified(o, x, 0, L - x, W));
      aSolution.RemnantLength = L - x;
    } else {
      aSolution.RemnantLength = 0;
    }
  }
  // Cuts are dropped before the merge because a cut lying in the gap between two waste rectangles
  // keeps them apart.
  DropUnsupportedCuts(o, aSolution);
  MergeWaste(o, aSolution);
}

void TKvStripFinish::DropUnsupportedCuts(const TKvStripOptimizer& o, TSolution& aSolution) {
  const std::int64_t L = o.UsableLength();
  const std::int32_t W = o.UsableWidth();
  const std::int32_t k = o.Kerf();
  std::vector<TCut> lKept;
  for (const TCut& c : aSolution.Cuts) {
    const bool lFullWidth = c.X1 == c.X2 && std::min(c.Y1, c.Y2) == 0 && std::max(c.Y1, c.Y2) == W;
    // A stripe's end cut whose kerf reaches the end of the sheet's usable length has no waste
    // behind it, so it is kept without asking CutSupported. With L = 1000 and k = 4 this holds for
    // cuts at 996 to 999. The sum is taken in 64 bits so that it cannot overflow.
    const bool lAtEnd = k > 0 && lFullWidth && c.X1 >= 0 && c.X1 < L && L <= static_cast<std::int64_t>(c.X1) + k;
    if (lAtEnd || CutSupported(c, aSolution.Items, aSolution.Items.size(), aSolution.Waste, k, W)) lKept.push_back(c);
  }
  aSolution.Cuts = std::move(lKept);
}

// Joins two waste rectangles that share a full side and either touch or lie one kerf apart,
// provided no cut runs through that gap. The later entry must lie below or to the right of the
// earlier one.
void TKvStripFinish::MergeWaste(const TKvStripOptimizer& o, TSolution& aSolution) {
  const std::int32_t k = o.Kerf();
  std::vector<TWasteRect>& v = aSolution.Waste;
  // True if a single cut on that exact line covers the whole shared side; a shorter cut does not
  // count.
  const auto lCutOn = [&aSolution](bool aHorizontal, std::int32_t aPos, std::int32_t aFrom, std::int32_t aTo) {
    return std::any_of(aSolution.Cuts.begin(), aSolution.Cuts.end(), [&](const TCut& c) {
      if (aHorizontal)
        return c.Y1 == aPos && c.Y2 == aPos && std::min(c.X1, c.X2) <= aFrom && std::max(c.X1, c.X2) >= aTo;
      return c.X1 == aPos && c.X2 == aPos && std::min(c.Y1, c.Y2) <= aFrom && std::max(c.Y1, c.Y2) >= aTo;
    });
  };
  // Starts over after each merge, since the erase shifts the entries and the grown rectangle may
  // now match others. It ends because each merge removes one entry.
  for (bool lChanged = true; lChanged;) {
    lChanged = false;
    for (std::size_t i = 0; i < v.size() && !lChanged; ++i) {
      for (std::size_t j = i + 1; j < v.size() && !lChanged; ++j) {
        TWasteRect& a = v[i];
        const TWasteRect& b = v[j];
        const std::int32_t lBottom = a.Y + a.H;
        const std::int32_t lRight = a.X + a.W;
        if (a.X == b.X && a.W == b.W && (b.Y == lBottom || b.Y == lBottom + k)) {
          const std::int32_t lGap = b.Y - lBottom;
          if (lGap == k && lCutOn(true, lBottom, a.X, a.X + a.W)) continue;
          // The uncut kerf becomes part of the waste: heights of 100 and 50 with a gap of 4 give
          // 154.
          a.H = a.H + lGap + b.H;
        } else if (a.Y == b.Y && a.H == b.H && (b.X == lRight || b.X == lRight + k)) {
          const std::int32_t lGap = b.X - lRight;
          if (lGap == k && lCutOn(false, lRight, a.Y, a.Y + a.H)) continue;
          a.W = a.W + lGap + b.W;
        } else {
          continue;
        }
        Reclassify(o, a);
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(j));
        lChanged = true;
      }
    }
  }
}

namespace {

// The edging trims of one solution, in sheet coordinates.
class TEdgingFinisher {
 public:
  TEdgingFinisher(const TKvStripOptimizer& aOpt, TSolution& aSolution)
      : o(aOpt),
        s(aSolution),
        Lp(aOpt.SheetLength()),
        Wp(aOpt.SheetWidth()),
        k(aOpt.Kerf()),
        lE(aOpt.EdgingLeft()),
        tE(aOpt.EdgingTop()),
        rE(aOpt.EdgingRight()),
        bE(aOpt.EdgingBottom()),
        lO(aOpt.OffLeft()),
        tO(aOpt.OffTop()),
        rO(aOpt.OffRight()),
        bO(aOpt.OffBottom()),
        theTwoFull(aOpt.OriginEdgingCuts() == oecTwoFullCuts) {}

  void Run(bool aHeavyAtEnd) {
    MoveIntoSheet();
    // The trims are appended after this index, which is how OrderCuts tells them from the stripes'
    // cuts; nothing may be inserted or removed before it in between.
    c0 = s.Cuts.size();
    if (o.EdgingCuts() == ecHorizontalFirst)
      HorizontalFirst();
    else if (o.EdgingCuts() == ecVerticalFirst)
      VerticalFirst();
    else
      Optimal(aHeavyAtEnd);
    // AddWaste checks only the waste it adds itself. Pieces, and rectangles that grew to the
    // sheet's edge, are checked here.
    CheckSizes();
    // The cut list is the cutting order: the trims go where the saw makes them, also where the depth count does
    // not read the order.
    OrderCuts();
  }

 private:
  // A side without edging gets no shift, even if its offset is not zero.
  void MoveIntoSheet() {
    const std::int32_t dx = lE >= 1 ? lO : 0;
    const std::int32_t dy = tE > 0 ? tO : 0;
    if (dx == 0 && dy == 0) return;
    for (TPlacedItem& i : s.Items) i.X += dx, i.Y += dy;
    for (TCut& c : s.Cuts) c.X1 += dx, c.X2 += dx, c.Y1 += dy, c.Y2 += dy;
    for (TWasteRect& w : s.Waste) w.X += dx, w.Y += dy;
  }
  // An empty strip is skipped silently, but one that breaks the minimum cut size raises an
  // exception, which abandons the whole solution before it is published.
  void AddWaste(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    if (w <= 0 || h <= 0) return;
    if (!PassesSizeRule(w, h, o.MinCutSize()))
      throw Exception(
          fmt::format("FinalizeSolutionWithEdging: waste ({} x {}) violates MinCutSize={}.", w, h, o.MinCutSize()));
    s.Waste.push_back(Classified(o, x, y, w, h));
  }
  void AddCut(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    if (x1 != x2 || y1 != y2) s.Cuts.push_back({x1, y1, x2, y2});
  }
  void Top(std::int32_t aFrom, std::int32_t aTo) {
    if (tE <= 0) return;
    AddWaste(aFrom, 0, aTo - aFrom, tE);
    AddCut(aFrom, tE, aTo, tE);
  }
  void Left(std::int32_t aFrom, std::int32_t aTo) {
    if (lE <= 0) return;
    AddWaste(0, aFrom, lE, aTo - aFrom);
    AddCut(lE, aFrom, lE, aTo);
  }
  void Right(std::int32_t aFrom, std::int32_t aTo) {
    if (rE <= 0) return;
    AddWaste(Lp - rE, aFrom, rE, aTo - aFrom);
    AddCut(Lp - rO, aFrom, Lp - rO, aTo);
  }
  void Bottom(std::int32_t aFrom, std::int32_t aTo) {
    if (bE <= 0) return;
    AddWaste(aFrom, Wp - bE, aTo - aFrom, bE);
    AddCut(aFrom, Wp - bO, aTo, Wp - bO);
  }
  // Each trim spans only what the full ones leave, so every corner belongs to one trim. With two
  // full cuts the left trim takes the lower left corner and the bottom trim the lower right;
  // otherwise top and bottom both run the full length.
  void HorizontalFirst() {
    Top(0, Lp);
    if (theTwoFull) {
      Left(tO, Wp);
      Bottom(lO, Lp);
      Right(tO, Wp - bO);
      return;
    }
    Left(tO, Wp - bO);
    Right(tO, Wp - bO);
    Bottom(0, Lp);
  }
  // The same division with the roles swapped: the left trim, and without two full cuts also the
  // right one, runs the full width, and the others fit in between.
  void VerticalFirst() {
    Left(0, Wp);
    if (theTwoFull) {
      Top(lO, Lp);
      Right(tO, Wp);
      Bottom(lO, Lp - rO);
      return;
    }
    Right(0, Wp);
    Top(lO, Lp - rO);
    Bottom(lO, Lp - rO);
  }
  void Optimal(bool aHeavyAtEnd);
  void StripeTrims(std::int32_t x0, std::int32_t x1);
  void SideTrim(bool aTop, std::int32_t x0, std::int32_t x1);
  void CheckSizes() const {
    const std::int32_t m = o.MinCutSize();
    if (m <= 0) return;
    for (const TPlacedItem& i : s.Items)
      if (!PassesSizeRule(i.W, i.H, m))
        throw Exception(
            fmt::format("FinalizeSolutionWithEdging: piece ({} x {}) violates MinCutSize={}.", i.W, i.H, m));
    for (const TWasteRect& w : s.Waste)
      if (!PassesSizeRule(w.W, w.H, m))
        throw Exception(
            fmt::format("FinalizeSolutionWithEdging: final waste ({} x {}) violates MinCutSize={}.", w.W, w.H, m));
  }
  void OrderCuts();

  const TKvStripOptimizer& o;
  TSolution& s;
  // A cut's coordinate is the low side of its kerf. On the left the waste ends at lE, where the
  // cut is, and the usable area starts at lO; on the right the cut is at Lp - rO and the waste
  // starts at Lp - rE.
  const std::int32_t Lp, Wp, k, lE, tE, rE, bE, lO, tO, rO, bO;
  const bool theTwoFull;
  std::size_t c0 = 0;
};

// Trims stripe by stripe instead of along the whole sheet, so a stripe with no piece at an edge
// needs no trim cut there, and a remnant at the end keeps its edging.
void TEdgingFinisher::Optimal(bool aHeavyAtEnd) {
  const bool lRemnant = s.RemnantLength >= 1 && !aHeavyAtEnd;
  const std::int32_t lRemnantX = Lp - rO - s.RemnantLength;
  Left(0, Wp);
  if (theTwoFull) Top(lO, Lp);
  // The bounds are cut positions, so a stripe runs from one bound plus k to the next. Without a
  // left trim, -k makes the first stripe start at 0.
  std::vector<std::int32_t> lBounds{lE > 0 ? lE : -k};
  for (TCut& c : s.Cuts) {
    if (c.X1 != c.X2 || std::min(c.Y1, c.Y2) != tO || std::max(c.Y1, c.Y2) != Wp - bO) continue;
    // Cuts across the full usable width are lengthened through the edging, so that each stripe is
    // separated with its edging still on it.
    c.Y1 = theTwoFull ? tO : 0;
    c.Y2 = Wp;
    if (c.X1 > lE && c.X1 < Lp - rO) lBounds.push_back(c.X1);
  }
  std::sort(lBounds.begin(), lBounds.end());
  lBounds.erase(std::unique(lBounds.begin(), lBounds.end()), lBounds.end());
  std::int32_t lLastX = lBounds.back();
  if ((s.RemnantLength == 0 || aHeavyAtEnd) && lLastX < Lp - rO - k) {
    // The last stripe reaches the end of the usable length: its trims run up to there.
    if (rE > 0) AddCut(Lp - rO, theTwoFull ? tO : 0, Lp - rO, Wp);
    lLastX = Lp - rO;
    lBounds.push_back(lLastX);
  }
  for (std::size_t b = 1; b < lBounds.size(); ++b)
    if (!lRemnant || lBounds[b] <= lRemnantX) StripeTrims(lBounds[b - 1], lBounds[b]);
  // The remnant must still be a waste entry of its own with exactly this position and size; it
  // then grows to the sheet's right and bottom edges, and to the top edge unless a full top trim
  // was cut.
  if (lRemnant) {
    const auto lFound = std::find_if(s.Waste.begin(), s.Waste.end(), [&](const TWasteRect& w) {
      return w.X == lRemnantX && w.Y == tO && w.W == s.RemnantLength && w.H == Wp - bO - tO;
    });
    ZrAssert(lFound != s.Waste.end(), "Kernel/Common/uKvStripOptimizer");
    lFound->W = Lp - lFound->X;
    if (!theTwoFull && tE > 0) lFound->Y = 0;
    lFound->H = Wp - lFound->Y;
    Reclassify(o, *lFound);
  } else if (rE > 0 && Lp - lLastX - k > 0) {
    // Waste right of the last cut. With Lp = 1000, rO = 14 and k = 4, a cut at 986 leaves 10; a
    // stripe end at 984 serves as the right trim itself and leaves 12.
    const std::int32_t y = theTwoFull ? tO : 0;
    AddWaste(lLastX + k, y, Lp - lLastX - k, Wp - y);
  }
}

void TEdgingFinisher::StripeTrims(std::int32_t x0, std::int32_t x1) {
  if (!theTwoFull && tE > 0) SideTrim(true, x0, x1);
  if (bE > 0) SideTrim(false, x0, x1);
}

// Handles one edge of the stripe between the cuts at x0 and x1. If a piece touches the edging
// line, a trim cut is made across the stripe; if not, the edging is added to the waste there
// without a cut.
void TEdgingFinisher::SideTrim(bool aTop, std::int32_t x0, std::int32_t x1) {
  const std::int32_t lEdge = aTop ? tO : Wp - bO;
  const std::int32_t w = x1 - x0 - k;
  if (w <= 0) return;
  // The range excludes x1, so with a kerf of 0 whatever starts right at the next stripe is not
  // counted here.
  const bool lTouches = std::any_of(s.Items.begin(), s.Items.end(), [&](const TPlacedItem& i) {
    return i.X >= x0 && i.X < x1 && (aTop ? i.Y == lEdge : i.Y + i.H == lEdge);
  });
  if (lTouches) {
    const std::int32_t y = aTop ? tE : Wp - bO;
    AddCut(x0 + k, y, x1, y);
    if (aTop)
      AddWaste(x0 + k, 0, w, tE);
    else
      AddWaste(x0 + k, Wp - bE, w, bE);
    return;
  }
  std::int64_t lSum = 0;
  for (TWasteRect& r : s.Waste) {
    if (r.X < x0 || r.X >= x1) continue;
    if (aTop && r.Y == lEdge) {
      // The lower end stays where it was, so the bottom pass still recognises a rectangle that
      // reaches both edges.
      r.H += r.Y;
      r.Y = 0;
    } else if (!aTop && r.Y + r.H == lEdge) {
      r.H = Wp - r.Y;
    } else {
      continue;
    }
    Reclassify(o, r);
    lSum += r.W;
  }
  if (lSum >= w) return;
  if (aTop) {
    AddWaste(x0 + k, 0, w, tO);
    return;
  }
  // A cut one kerf above the line uses up that material; without it, the kerf's width belongs to
  // the waste. With Wp = 500, bO = 14 and k = 4, the strip starts at 486 with height 14, or at 482
  // with height 18.
  const bool lCutAbove = std::any_of(s.Cuts.begin(), s.Cuts.end(), [&](const TCut& c) {
    return c.Y1 == c.Y2 && c.Y1 == lEdge - k && std::min(c.X1, c.X2) <= x0 + k && std::max(c.X1, c.X2) >= x1 - k;
  });
  if (lCutAbove)
    AddWaste(x0 + k, Wp - bO, w, bO);
  else
    AddWaste(x0 + k, Wp - bO - k, w, bO + k);
}

void TEdgingFinisher::OrderCuts() {
  std::vector<TCut> lTrims(s.Cuts.begin() + static_cast<std::ptrdiff_t>(c0), s.Cuts.end());
  std::vector<TCut> lRest(s.Cuts.begin(), s.Cuts.begin() + static_cast<std::ptrdiff_t>(c0));
  if (o.EdgingCuts() != ecOptimal) {
    // The bottom trim was added after the left and right ones, but those reach only between the
    // two horizontal trims, so both horizontal trims have to be cut first.
    if (o.EdgingCuts() == ecHorizontalFirst && !theTwoFull) {
      std::vector<TCut> lSorted;
      for (const TCut& c : lTrims)
        if (c.Y1 == c.Y2) lSorted.push_back(c);
      for (const TCut& c : lTrims)
        if (c.X1 == c.X2 && c.Y1 != c.Y2) lSorted.push_back(c);
      lTrims = std::move(lSorted);
    }
    lTrims.insert(lTrims.end(), lRest.begin(), lRest.end());
    s.Cuts = std::move(lTrims);
    return;
  }
  std::vector<TCut> lFront;
  // Finds a trim by its exact coordinates, so these must match what Optimal passed to Left and
  // Top; a trim that is not in the list is skipped.
  const auto lTake = [&](const TCut& aCut) {
    const auto lAt = std::find(lTrims.begin(), lTrims.end(), aCut);
    if (lAt == lTrims.end()) return;
    lFront.push_back(*lAt);
    lTrims.erase(lAt);
  };
  if (lE > 0) lTake({lE, 0, lE, Wp});
  if (theTwoFull && tE > 0) lTake({lO, tE, Lp, tE});
  // Behind those: the cuts from the top (below a full top trim) to the bottom edge (the stripes' ends), then the
  // trims along the edging lines, then the stripes' own cuts, each group in its order.
  lRest.insert(lRest.end(), lTrims.begin(), lTrims.end());
  const auto lFull = [&](const TCut& c) {
    return c.X1 == c.X2 && std::min(c.Y1, c.Y2) <= (theTwoFull ? tO : 0) && std::max(c.Y1, c.Y2) == Wp;
  };
  const auto lEdgeLine = [&](const TCut& c) {
    return c.Y1 == c.Y2 && ((tE > 0 && c.Y1 == tE) || (bE > 0 && c.Y1 == Wp - bO));
  };
  for (const TCut& c : lRest)
    if (lFull(c)) lFront.push_back(c);
  for (const TCut& c : lRest)
    if (!lFull(c) && lEdgeLine(c)) lFront.push_back(c);
  for (const TCut& c : lRest)
    if (!lFull(c) && !lEdgeLine(c)) lFront.push_back(c);
  s.Cuts = std::move(lFront);
}

}  // namespace

void TKvStripFinish::FinalizeSolutionWithEdging(const TKvStripOptimizer& aOpt, TSolution& aSolution, bool aHeavyAtEnd) {
  TEdgingFinisher(aOpt, aSolution).Run(aHeavyAtEnd);
}

// Builds in a local solution, so an exception on the way leaves the published one as it was. An
// empty plan publishes nothing.
void TKvStripFinish::PublishBestPlan(TKvStripOptimizer& aOpt) {
  if (aOpt.theBestPlan.empty()) return;
  TSolution lSolution;
  bool lHeavyAtEnd = false;
  BuildSolutionFromPath(aOpt, aOpt.theBestPlan, static_cast<std::int32_t>(aOpt.theBestPlan.size()), lHeavyAtEnd,
                        lSolution, aOpt.theBestPlanUsedArea);
  FinalizeSolutionWithEdging(aOpt, lSolution, lHeavyAtEnd);
  PublishSolution(aOpt, &lSolution, aOpt.theSearchBestRemnantLength.load(), true, aOpt.theSearchBestWaste.load());
}

void TKvStripFinish::PublishSolution(TKvStripOptimizer& aOpt, TSolution* aCompleteSolution, std::int32_t aRemnantLength,
                                     bool aCountGeneration, std::int64_t aWaste) {
  if (aCompleteSolution == nullptr) throw EArgumentNilException("aCompleteSolution");
  if (aCompleteSolution == aOpt.theBestSolution.get())
    throw EArgumentException("PublishSolution requires a private transaction solution.");
  // Layout, waste and remnant length change under one lock, so a reader holding it sees values
  // that belong together. The generation rises last.
  std::lock_guard lLock(aOpt.theBestCS);
  aOpt.theBestSolution->SwapContents(aCompleteSolution);
  aOpt.theBestWaste = aWaste;
  aOpt.theBestRemnantLength = aRemnantLength;
  if (aCountGeneration) aOpt.thePublishedSolutionGeneration.fetch_add(1);
}

// Leaves the generation alone, so emptying the result does not count as a new solution; the waste
// is set to the largest value.
void TKvStripFinish::ClearBestSolution(TKvStripOptimizer& aOpt) {
  TSolution lEmpty;
  PublishSolution(aOpt, &lEmpty, 0, false, std::numeric_limits<std::int64_t>::max());
}

// ---- The optimiser's entry points that this unit runs ----

void TKvStripOptimizer::BuildSolutionFromPath(const std::vector<TStripeCandidate>& aPath, std::int32_t aCount,
                                              bool& aHeavyAtEnd, TSolution& aSolution, std::int64_t aUsedArea) const {
  TKvStripFinish::BuildSolutionFromPath(*this, aPath, aCount, aHeavyAtEnd, aSolution, aUsedArea);
}

void TKvStripOptimizer::FinalizeSolutionWithEdging(TSolution& aSolution, bool aHeavyAtEnd) const {
  TKvStripFinish::FinalizeSolutionWithEdging(*this, aSolution, aHeavyAtEnd);
}

void TKvStripOptimizer::PublishBestPlan() { TKvStripFinish::PublishBestPlan(*this); }

void TKvStripOptimizer::PublishSolution(TSolution* aCompleteSolution, std::int32_t aRemnantLength,
                                        bool aCountGeneration, std::int64_t aWaste) {
  TKvStripFinish::PublishSolution(*this, aCompleteSolution, aRemnantLength, aCountGeneration, aWaste);
}

void TKvStripOptimizer::ClearBestSolution() { TKvStripFinish::ClearBestSolution(*this); }
