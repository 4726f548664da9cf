/*
 * Adds up areas and piece counts over strips, blocks and members, tests whether two strips fit one
 * series, and edits the candidate's cuts and waste in place. Totals are delegated downward from
 * strip to block, so how a member counts is settled in TVelmarBlock alone. The span removals all
 * meet in RemoveCutSpan, which shortens, splits or erases entries of Cuts, so indexes and
 * references into Cuts must not be kept across such a call. A text dump of the resulting lists
 * closes the set.
 */
#include "Velmar/Model/uKvVelmarCandidate.h"

#include <algorithm>

#include <fmt/format.h>

#include "Velmar/Model/uKvVelmarPiece.h"

std::int64_t TVelmarStairWaste::TotalArea() const {
  std::int64_t lSum = 0;
  for (const TVelmarRect& lStep : Steps) lSum += VelmarRectArea(lStep);
  return lSum;
}

std::int64_t TVelmarBlock::MembersArea() const {
  std::int64_t lSum = 0;
  for (const TVelmarStripMember& lMember : Members) {
    // A virtual piece counts with its own effective field instead of the length times width of its
    // place, so this sum can differ from the members' rectangles.
    if (lMember.SourcePiece != nullptr && lMember.SourcePiece->IsVirtual()) {
      lSum += lMember.SourcePiece->EffectiveField();
    } else {
      lSum += lMember.MemberLen * lMember.MemberWid;
    }
  }
  return lSum;
}

int TVelmarBlock::MemberCount() const {
  int lSum = 0;
  for (const TVelmarStripMember& lMember : Members) {
    // A member without a piece still counts as one; a piece may stand for several.
    lSum += lMember.SourcePiece == nullptr ? 1 : lMember.SourcePiece->EffectivePieceCount();
  }
  return lSum;
}

std::int64_t TVelmarStrip::MembersArea() const {
  std::int64_t lSum = 0;
  for (const TVelmarBlock& lBlock : Blocks) lSum += lBlock.MembersArea();
  return lSum;
}

int TVelmarStrip::TotalMemberCount() const {
  int lSum = 0;
  for (const TVelmarBlock& lBlock : Blocks) lSum += lBlock.MemberCount();
  return lSum;
}

// Use aCode only after a true result: on a mismatch it still holds the first member's code. A
// strip without members gives false, since there is no code to share.
bool GetStripCommonSpliceCode(const TVelmarStrip& aStrip, std::string& aCode) {
  aCode.clear();
  bool lAny = false;
  for (const TVelmarBlock& lBlock : aStrip.Blocks) {
    for (const TVelmarStripMember& lMember : lBlock.Members) {
      if (lMember.SourcePiece == nullptr) return false;
      if (!lAny) {
        aCode = lMember.SourcePiece->SpliceCode;
        lAny = true;
      } else if (lMember.SourcePiece->SpliceCode != aCode) {
        return false;
      }
    }
  }
  return lAny;
}

// The cheap tests on kind, width and allowance come first, the walk over all members last. Being
// symmetric, the answer does not depend on the order of the two strips; a strip is not compatible
// with itself.
bool StripsAreSeriesCompatible(const TVelmarStrip* aA, const TVelmarStrip* aB) {
  if (aA == nullptr || aB == nullptr || aA == aB) return false;
  auto lSeriesKind = [](const TVelmarStrip* aS) { return aS->Kind == skSolo || aS->Kind == skSeries; };
  if (!lSeriesKind(aA) || !lSeriesKind(aB) || aA->StripWidth <= 0) return false;
  if (aA->StripWidth != aB->StripWidth || aA->RightSpliceAllowance != aB->RightSpliceAllowance) return false;
  auto lNarrow = [](const TVelmarStrip* aS) {
    return std::any_of(aS->Blocks.begin(), aS->Blocks.end(),
                       [](const TVelmarBlock& aB) { return aB.Kind == bkNarrowBlank; });
  };
  if (lNarrow(aA) || lNarrow(aB)) return false;
  std::string lCodeA;
  std::string lCodeB;
  return GetStripCommonSpliceCode(*aA, lCodeA) && GetStripCommonSpliceCode(*aB, lCodeB) && lCodeA == lCodeB;
}

// The switches are held by value but the trace only by pointer, so copies of a candidate share one
// trace, which must outlive them all.
TKvVelmarCandidate::TKvVelmarCandidate(const TVelmarSwitches& aSwitches, TVelmarCogTrace* aCogTrace)
    : Switches(aSwitches), CogTrace(aCogTrace) {}

int TKvVelmarCandidate::PlacedCount() const {
  int lSum = 0;
  for (const TVelmarStrip& lStrip : Strips) lSum += lStrip.TotalMemberCount();
  return lSum;
}

bool TKvVelmarCandidate::RectOverlapsStrip(const TVelmarRect& aRect) const {
  return std::any_of(Strips.begin(), Strips.end(),
                     [&](const TVelmarStrip& aStrip) { return RectsOverlap(aRect, aStrip.Rect()); });
}

bool TKvVelmarCandidate::RectOverlapsStockHole(const TVelmarRect& aRect) const {
  return std::any_of(Roll.Holes.begin(), Roll.Holes.end(),
                     [&](const TVelmarRect& aHole) { return RectsOverlap(aRect, aHole); });
}

void TKvVelmarCandidate::PromoteWasteToReusable() {
  if (!Material.Reusable.Enabled) return;
  // Walking from the back keeps the indexes still to be visited valid after an erase. A rectangle
  // that is refused stays in Waste.
  for (std::size_t lI = Waste.size(); lI-- > 0;) {
    const TVelmarRect lRect = Waste[lI];
    if (!RectOverlapsStrip(lRect) && TryEmitReusableRect(lRect)) Waste.erase(Waste.begin() + lI);
  }
}

namespace {

// Removes [aLo, aHi] from the cuts of direction aDir on the line aAt; lFixed/lFrom/lTo pick the cut's coordinates.
void RemoveCutSpan(std::vector<TVelmarCut>& aCuts, TVelmarCutDir aDir, std::int64_t aAt, std::int64_t aLo,
                   std::int64_t aHi) {
  const bool lVertical = aDir == vcdVertical;
  for (std::size_t lI = 0; lI < aCuts.size(); ++lI) {
    TVelmarCut& lCut = aCuts[lI];
    if (lCut.Direction != aDir || (lVertical ? lCut.X1 : lCut.Y1) != aAt) continue;
    std::int64_t& lFrom = lVertical ? lCut.Y1 : lCut.X1;
    std::int64_t& lTo = lVertical ? lCut.Y2 : lCut.X2;
    const std::int64_t lLo = std::max(lFrom, aLo);
    const std::int64_t lHi = std::min(lTo, aHi);
    // Spans that merely touch the cut's end leave it alone, as does a cut of zero length.
    if (lLo >= lHi) continue;
    // Removing 30..60 from a cut 0..100 leaves 0..30 here and a tail 60..100. lTo must be written
    // before the insert, which may move the vector's storage and leave the references dangling.
    // The extra step of lI then passes over the tail.
    if (lFrom < lLo && lHi < lTo) {
      TVelmarCut lTail = lCut;
      (lVertical ? lTail.Y1 : lTail.X1) = lHi;
      lTo = lLo;
      aCuts.insert(aCuts.begin() + static_cast<std::ptrdiff_t>(lI) + 1, lTail);
      ++lI;
    } else if (lFrom < lLo) {
      lTo = lLo;
    } else if (lHi >= lTo) {
      // The span covers the whole cut. At index 0 the decrement wraps around and the loop's
      // increment brings it back to 0, so the entry that moved up is still examined.
      aCuts.erase(aCuts.begin() + static_cast<std::ptrdiff_t>(lI));
      --lI;
    } else {
      lFrom = lHi;
    }
  }
}

}  // namespace

void TKvVelmarCandidate::RemoveVerticalCutSpan(std::int64_t aX, std::int64_t aY0, std::int64_t aY1) {
  RemoveCutSpan(Cuts, vcdVertical, aX, aY0, aY1);
}

void TKvVelmarCandidate::RemoveHorizontalCutSpan(std::int64_t aY, std::int64_t aX0, std::int64_t aX1) {
  RemoveCutSpan(Cuts, vcdHorizontal, aY, aX0, aX1);
}

void TKvVelmarCandidate::RemoveCutSpansInRect(const TVelmarRect& aRect) {
  // The loop runs over a copy because each removal may insert into or erase from Cuts. Cuts lying
  // exactly on the rectangle's edges stay: with Y 100 and width 50, a horizontal cut at 120 loses
  // its span, those at 100 and 150 do not.
  const std::vector<TVelmarCut> lSnapshot = Cuts;
  for (const TVelmarCut& lCut : lSnapshot) {
    if (lCut.Direction == vcdHorizontal && aRect.Y < lCut.Y1 && lCut.Y1 < aRect.Bottom()) {
      RemoveHorizontalCutSpan(lCut.Y1, aRect.X, aRect.End());
    } else if (lCut.Direction == vcdVertical && aRect.X < lCut.X1 && lCut.X1 < aRect.End()) {
      RemoveVerticalCutSpan(lCut.X1, aRect.Y, aRect.Bottom());
    }
  }
}

void TKvVelmarCandidate::SplitCandidateCutsAroundHoles() {
  if (Roll.Holes.empty()) return;
  std::vector<TVelmarCut> lPieces;
  // Going backward, the pieces put in at lI are not visited again and the lower indexes stay
  // valid.
  for (std::size_t lI = Cuts.size(); lI-- > 0;) {
    if (!SplitCutAroundStockHoles(Roll, Cuts[lI], lPieces)) continue;
    Cuts.erase(Cuts.begin() + static_cast<std::ptrdiff_t>(lI));
    Cuts.insert(Cuts.begin() + static_cast<std::ptrdiff_t>(lI), lPieces.begin(), lPieces.end());
  }
}

namespace {

std::string RectText(const TVelmarRect& aRect) {
  return fmt::format("({},{},{},{})", aRect.X, aRect.Y, aRect.RectLength, aRect.RectWidth);
}

}  // namespace

// Suggested remnants and money terms are not written, so candidates that differ only in those give
// the same text. Records keep list order, so the same rectangles in another order give a different
// text.
std::string DumpVelmarCandidate(const TKvVelmarCandidate& aCandidate) {
  std::string lText = fmt::format("roll {} x {}\n", aCandidate.Roll.RollLength, aCandidate.Roll.RollWidth);
  for (const TVelmarRect& lHole : aCandidate.Roll.Holes) lText += "hole " + RectText(lHole) + "\n";
  for (const TVelmarStrip& lStrip : aCandidate.Strips) {
    lText += fmt::format("strip {} blocks {}\n", RectText(lStrip.Rect()), lStrip.Blocks.size());
  }
  for (const TVelmarCut& lCut : aCandidate.Cuts) {
    lText += lCut.Direction == vcdHorizontal ? fmt::format("cut H y={} x {}..{}\n", lCut.Y1, lCut.X1, lCut.X2)
                                             : fmt::format("cut V x={} y {}..{}\n", lCut.X1, lCut.Y1, lCut.Y2);
  }
  for (const TVelmarRect& lRect : aCandidate.Waste) lText += "waste " + RectText(lRect) + "\n";
  for (const TVelmarRect& lRect : aCandidate.AbsorbedWaste) lText += "absorbed " + RectText(lRect) + "\n";
  for (const TVelmarStairWaste& lStair : aCandidate.ReusableWaste) {
    lText += "reusable";
    for (const TVelmarRect& lStep : lStair.Steps) lText += " " + RectText(lStep);
    lText += "\n";
  }
  return lText;
}
