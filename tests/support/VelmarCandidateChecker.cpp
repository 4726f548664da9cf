/*
 * Tests a candidate layout by plain geometry and describes each violation in a line of text; an
 * empty list means that none was found. The checks are independent of each other and take the
 * candidate as const, so a test may call one alone or run them together through
 * CheckVelmarCandidate. VelmarCandidateFaults turns the joint result into one text for a failure
 * message. The cut test shared by the checks ignores mere contact along an edge, since
 * neighbouring pieces and the cuts between them have their borders in common.
 */
#include "support/VelmarCandidateChecker.h"

#include <algorithm>

#include <fmt/format.h>

#include "Velmar/Stairs/uKvVelmarGuillotine.h"
#include "Velmar/Stairs/uKvVelmarStairRules.h"
#include "uZrExceptions.h"

namespace {

std::string Text(const TVelmarRect& aR) {
  return fmt::format("({},{},{},{})", aR.X, aR.Y, aR.RectLength, aR.RectWidth);
}

std::string Text(const TVelmarCut& aC) {
  return aC.Direction == vcdHorizontal ? fmt::format("H y={} x {}..{}", aC.Y1, aC.X1, aC.X2)
                                       : fmt::format("V x={} y {}..{}", aC.X1, aC.Y1, aC.Y2);
}

// Borders may coincide, so a rectangle counts as inside itself.
bool Inside(const TVelmarRect& aInner, const TVelmarRect& aOuter) {
  return aInner.X >= aOuter.X && aInner.End() <= aOuter.End() && aInner.Y >= aOuter.Y &&
         aInner.Bottom() <= aOuter.Bottom();
}

// The comparisons are strict, so a cut along an edge or one that just reaches it does not cross.
// For a rectangle with X 0..100 and Y 0..50, a vertical cut at x=100 passes, and so does one at
// x=40 over y 50..80, while x=40 over y 40..80 crosses. The minimum and maximum allow the ends of
// a cut to come in either order.
bool CutCrosses(const TVelmarCut& aCut, const TVelmarRect& aR) {
  if (aCut.Direction == vcdVertical) {
    return aR.X < aCut.X1 && aCut.X1 < aR.End() && std::min(aCut.Y1, aCut.Y2) < aR.Bottom() &&
           aR.Y < std::max(aCut.Y1, aCut.Y2);
  }
  return aR.Y < aCut.Y1 && aCut.Y1 < aR.Bottom() && std::min(aCut.X1, aCut.X2) < aR.End() &&
         aR.X < std::max(aCut.X1, aCut.X2);
}

// The ends belong to the cut here, so a cut that meets another exactly at its tip still counts as
// resting on it.
bool PointOnCut(std::int64_t aX, std::int64_t aY, const TVelmarCut& aCut) {
  if (aCut.Direction == vcdVertical) {
    return aX == aCut.X1 && std::min(aCut.Y1, aCut.Y2) <= aY && aY <= std::max(aCut.Y1, aCut.Y2);
  }
  return aY == aCut.Y1 && std::min(aCut.X1, aCut.X2) <= aX && aX <= std::max(aCut.X1, aCut.X2);
}

// Corners count, interior points don't: one coordinate must lie on a border while the other is
// within the rectangle's range.
bool PointOnRectEdge(std::int64_t aX, std::int64_t aY, const TVelmarRect& aR) {
  const bool lInX = aR.X <= aX && aX <= aR.End();
  const bool lInY = aR.Y <= aY && aY <= aR.Bottom();
  return (lInX && (aY == aR.Y || aY == aR.Bottom())) || (lInY && (aX == aR.X || aX == aR.End()));
}

}  // namespace

// Wants the roll tiled without gaps or overlaps. The edges of the pieces and holes cut the roll
// into a grid in which no edge runs through a cell, so a piece that overlaps a cell covers all of
// it, and one test per cell is enough. On a roll of 100 by 50 with a strip over x 0..60 and waste
// over x 70..100, the X values 0, 60, 70 and 100 give three cells, and the one at 60..70 is
// reported as covered 0 times.
std::vector<std::string> CheckVelmarCover(const TKvVelmarCandidate& aCandidate) {
  std::vector<std::string> lFaults;
  const TVelmarRollConfig& lRoll = aCandidate.Roll;
  std::vector<std::pair<std::string, TVelmarRect>> lPieces;
  for (const TVelmarStrip& lS : aCandidate.Strips) lPieces.emplace_back("strip", lS.Rect());
  for (const TVelmarRect& lW : aCandidate.Waste) {
    // Waste within a strip is already covered by the strip's own rectangle; listing it as well
    // would count its cells twice.
    const bool lInStrip = std::any_of(aCandidate.Strips.begin(), aCandidate.Strips.end(),
                                      [&](const TVelmarStrip& aS) { return Inside(lW, aS.Rect()); });
    if (!lInStrip) lPieces.emplace_back("waste", lW);
  }
  for (const TVelmarRect& lA : aCandidate.AbsorbedWaste) lPieces.emplace_back("absorbed", lA);
  for (const TVelmarStairWaste& lStair : aCandidate.ReusableWaste) {
    for (const TVelmarRect& lStep : lStair.Steps) lPieces.emplace_back("step", lStep);
  }
  std::vector<std::int64_t> lXs{0, lRoll.RollLength};
  std::vector<std::int64_t> lYs{0, lRoll.RollWidth};
  auto lEdges = [&](const TVelmarRect& aR) {
    // Edges are clamped so that the grid never leaves the roll; a piece that sticks out has its
    // own fault by then.
    lXs.insert(lXs.end(), {std::clamp<std::int64_t>(aR.X, 0, lRoll.RollLength),
                           std::clamp<std::int64_t>(aR.End(), 0, lRoll.RollLength)});
    lYs.insert(lYs.end(), {std::clamp<std::int64_t>(aR.Y, 0, lRoll.RollWidth),
                           std::clamp<std::int64_t>(aR.Bottom(), 0, lRoll.RollWidth)});
  };
  for (const auto& lPiece : lPieces) {
    const TVelmarRect& lR = lPiece.second;
    if (lR.RectLength <= 0 || lR.RectWidth <= 0) lFaults.push_back(fmt::format("empty {} {}", lPiece.first, Text(lR)));
    if (lR.X < 0 || lR.Y < 0 || lR.End() > lRoll.RollLength || lR.Bottom() > lRoll.RollWidth) {
      lFaults.push_back(fmt::format("{} {} outside the roll", lPiece.first, Text(lR)));
    }
    lEdges(lR);
  }
  for (const TVelmarRect& lHole : lRoll.Holes) lEdges(lHole);
  std::sort(lXs.begin(), lXs.end());
  // Without the duplicates no cell has a zero length or width.
  lXs.erase(std::unique(lXs.begin(), lXs.end()), lXs.end());
  std::sort(lYs.begin(), lYs.end());
  lYs.erase(std::unique(lYs.begin(), lYs.end()), lYs.end());
  // The scan stops once 20 faults are listed, since a single misplaced piece can spoil many cells.
  // Faults of the pieces found above count towards the limit, so the scan may be cut short or left
  // out.
  for (std::size_t lI = 0; lI + 1 < lXs.size() && lFaults.size() < 20; ++lI) {
    for (std::size_t lJ = 0; lJ + 1 < lYs.size() && lFaults.size() < 20; ++lJ) {
      const TVelmarRect lCell{lXs[lI], lYs[lJ], lXs[lI + 1] - lXs[lI], lYs[lJ + 1] - lYs[lJ]};
      std::vector<std::string> lBy;
      for (const auto& lPiece : lPieces) {
        if (RectsOverlap(lCell, lPiece.second)) lBy.push_back(lPiece.first + " " + Text(lPiece.second));
      }
      // A hole counts as one cover, however many holes touch the cell, so a cell over a hole must
      // have no piece on it.
      if (aCandidate.RectOverlapsStockHole(lCell)) lBy.emplace_back("hole");
      if (lBy.size() == 1) continue;
      std::string lList;
      for (const std::string& lName : lBy) lList += " " + lName;
      lFaults.push_back(fmt::format("cell {} covered {} times:{}", Text(lCell), lBy.size(), lList));
    }
  }
  return lFaults;
}

std::vector<std::string> CheckVelmarRemnants(const TKvVelmarCandidate& aCandidate) {
  std::vector<std::string> lFaults;
  for (const TVelmarStairWaste& lStair : aCandidate.ReusableWaste) {
    if (CheckReusableStair(aCandidate, lStair, false)) continue;
    std::string lSteps;
    for (const TVelmarRect& lStep : lStair.Steps) lSteps += " " + Text(lStep);
    lFaults.push_back("remnant refused:" + lSteps);
  }
  return lFaults;
}

std::vector<std::string> CheckVelmarCutCrossings(const TKvVelmarCandidate& aCandidate) {
  std::vector<std::string> lFaults;
  for (const TVelmarCut& lCut : aCandidate.Cuts) {
    for (const TVelmarStrip& lS : aCandidate.Strips) {
      if (!CutCrosses(lCut, lS.Rect())) continue;
      // A cut inside one strip may run between its blocks.
      const bool lWithin = lCut.Direction == vcdVertical
                               ? lS.Y <= std::min(lCut.Y1, lCut.Y2) && std::max(lCut.Y1, lCut.Y2) <= lS.Bottom()
                               : lS.X <= std::min(lCut.X1, lCut.X2) && std::max(lCut.X1, lCut.X2) <= lS.End();
      const bool lCrossesBlock = std::any_of(lS.Blocks.begin(), lS.Blocks.end(), [&](const TVelmarBlock& aB) {
        // A block's place is derived from its strip: OffsetX runs from the strip's left end, and
        // each block starts at the strip's Y.
        return CutCrosses(lCut, {lS.X + aB.OffsetX, lS.Y, aB.BlockLength, aB.BlockWidth});
      });
      if (!lWithin || lCrossesBlock)
        lFaults.push_back(fmt::format("cut {} crosses strip {}", Text(lCut), Text(lS.Rect())));
    }
    for (const TVelmarStairWaste& lStair : aCandidate.ReusableWaste) {
      for (const TVelmarRect& lStep : lStair.Steps) {
        if (CutCrosses(lCut, lStep)) lFaults.push_back(fmt::format("cut {} crosses step {}", Text(lCut), Text(lStep)));
      }
    }
    for (const TVelmarRect& lHole : aCandidate.Roll.Holes) {
      if (CutCrosses(lCut, lHole)) lFaults.push_back(fmt::format("cut {} crosses hole {}", Text(lCut), Text(lHole)));
    }
  }
  // The derivation runs on a copy, so whatever it changes is dropped with the copy; only whether
  // it throws matters here.
  TKvVelmarCandidate lCopy = aCandidate;
  lCopy.CogTrace = nullptr;
  try {
    DeriveGuillotineCuts(lCopy);
  } catch (const Exception& lE) {
    lFaults.push_back(std::string("cut derivation refused: ") + lE.what());
  }
  return lFaults;
}

std::vector<std::string> CheckVelmarStepJoints(const TKvVelmarCandidate& aCandidate) {
  std::vector<std::string> lFaults;
  for (const TVelmarStairWaste& lStair : aCandidate.ReusableWaste) {
    for (std::size_t lI = 0; lI < lStair.Steps.size(); ++lI) {
      // Both orders of a pair are visited because the tests below look only for lA ending where lB
      // begins; a joint the other way round is found when the two swap roles.
      for (std::size_t lJ = 0; lJ < lStair.Steps.size(); ++lJ) {
        const TVelmarRect& lA = lStair.Steps[lI];
        const TVelmarRect& lB = lStair.Steps[lJ];
        if (lI == lJ) continue;
        for (const TVelmarCut& lCut : aCandidate.Cuts) {
          bool lAlong = false;
          if (lCut.Direction == vcdHorizontal && lA.Bottom() == lB.Y && lCut.Y1 == lB.Y) {
            // The cut, lA and lB must share a stretch of positive length. With lA over x 0..60, lB
            // over 40..100 and a cut over 0..50, the start is 40 and the end 50, which is a fault;
            // a cut over 60..100 gives 60 and 60 and passes.
            lAlong = std::max({lA.X, lB.X, std::min(lCut.X1, lCut.X2)}) <
                     std::min({lA.End(), lB.End(), std::max(lCut.X1, lCut.X2)});
          } else if (lCut.Direction == vcdVertical && lA.End() == lB.X && lCut.X1 == lB.X) {
            lAlong = std::max({lA.Y, lB.Y, std::min(lCut.Y1, lCut.Y2)}) <
                     std::min({lA.Bottom(), lB.Bottom(), std::max(lCut.Y1, lCut.Y2)});
          }
          if (lAlong)
            lFaults.push_back(fmt::format("cut {} runs between steps {} and {}", Text(lCut), Text(lA), Text(lB)));
        }
      }
    }
  }
  return lFaults;
}

std::vector<std::string> CheckVelmarCutEnds(const TKvVelmarCandidate& aCandidate) {
  std::vector<std::string> lFaults;
  const TVelmarRollConfig& lRoll = aCandidate.Roll;
  for (std::size_t lI = 0; lI < aCandidate.Cuts.size(); ++lI) {
    const TVelmarCut& lCut = aCandidate.Cuts[lI];
    // Each end must rest on the roll's border, on a cut of the other direction or on the edge of a
    // hole.
    for (const auto& [lX, lY] : {std::pair{lCut.X1, lCut.Y1}, std::pair{lCut.X2, lCut.Y2}}) {
      const bool lOnEdge = lX == 0 || lY == 0 || lX == lRoll.RollLength || lY == lRoll.RollWidth;
      bool lOnCut = false;
      for (std::size_t lK = 0; lK < aCandidate.Cuts.size() && !lOnCut; ++lK) {
        // Cuts of the same direction give no support, so two collinear cuts that meet end to end
        // don't hold each other up.
        lOnCut = lK != lI && aCandidate.Cuts[lK].Direction != lCut.Direction && PointOnCut(lX, lY, aCandidate.Cuts[lK]);
      }
      const bool lOnHole =
          std::any_of(lRoll.Holes.begin(), lRoll.Holes.end(),
                      [&, lX = lX, lY = lY](const TVelmarRect& aH) { return PointOnRectEdge(lX, lY, aH); });
      if (!lOnEdge && !lOnCut && !lOnHole)
        lFaults.push_back(fmt::format("cut {} ends at ({},{}) on nothing", Text(lCut), lX, lY));
    }
  }
  return lFaults;
}

std::vector<std::string> CheckVelmarCandidate(const TKvVelmarCandidate& aCandidate) {
  std::vector<std::string> lAll;
  // The checks share one signature, which is what lets them stand in one list; their order here is
  // the order of the faults in the result.
  for (auto* lCheck : {&CheckVelmarCover, &CheckVelmarRemnants, &CheckVelmarCutCrossings, &CheckVelmarStepJoints,
                       &CheckVelmarCutEnds}) {
    const std::vector<std::string> lFaults = lCheck(aCandidate);
    lAll.insert(lAll.end(), lFaults.begin(), lFaults.end());
  }
  return lAll;
}

std::string VelmarCandidateFaults(const TKvVelmarCandidate& aCandidate) {
  const std::vector<std::string> lFaults = CheckVelmarCandidate(aCandidate);
  // The empty text stands for no faults, so the dump of the candidate is made only when there is
  // something to explain.
  if (lFaults.empty()) return "";
  std::string lText;
  for (const std::string& lFault : lFaults) lText += lFault + "\n";
  return lText + DumpVelmarCandidate(aCandidate);
}
