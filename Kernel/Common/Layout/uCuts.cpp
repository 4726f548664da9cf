/*
 * Keeps an ordered list of cuts on a sheet, stores and loads it, cleans it up, turns and mirrors
 * it and brings it into cutting order. theList holds the cuts in their order and theIds the ids in
 * use; a method that adds, drops or replaces cuts has to keep the two in step. Optimize chooses
 * between two ways of ordering: OrderGuillotine with its recursive SplitRegion for devices limited
 * to full cuts, and MergeTouchingCuts with OrderNearestNeighbour for the others. Sums and
 * differences of coordinates are worked out in 64 bits or as doubles and narrowed when stored.
 * CalcCutLength at the end measures lines directly and curves by numerical integration.
 */
#include "Layout/uCuts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "uZrBinaryStream.h"
#include "uZrExceptions.h"

namespace {

constexpr const char* cUnit = "Kernel/Common/uCuts";

// The layout that Save writes.
constexpr std::uint16_t CutsVersion = 65;

// Coordinates of the layouts before 32 were stored in tenths of a millimetre.
std::int32_t FromTenths(std::int32_t aValue) {
  // Widened before multiplying so that the range can be tested: 214748364 gives 2147483640 and
  // passes, 214748365 gives 2147483650 and is refused.
  const std::int64_t lValue = static_cast<std::int64_t>(aValue) * 10;
  if (lValue < INT32_MIN || lValue > INT32_MAX) throw EZrBinaryStream("Error reading file!");
  return static_cast<std::int32_t>(lValue);
}

// Takes 64-bit arguments so that the difference of two 32-bit coordinates cannot overflow.
double Distance(std::int64_t aX0, std::int64_t aY0, std::int64_t aX1, std::int64_t aY1) {
  return std::hypot(static_cast<double>(aX1 - aX0), static_cast<double>(aY1 - aY0));
}

// Narrows modulo 2^32: 2147483648 becomes -2147483648. Doing the sum in 64 bits first avoids the
// undefined overflow of signed 32-bit arithmetic.
std::int32_t Wrap(std::int64_t aValue) { return static_cast<std::int32_t>(aValue); }

}  // namespace

// ---- TCut ----

TCut::TCut(std::int32_t aId, const TCut& aOther) : theId(aId) { Assign(aOther); }

// Copies everything but the id, which lets the constructor above clone a cut under an id of its
// own.
void TCut::Assign(const TCut& aOther) {
  theKind = aOther.theKind;
  thePosX = aOther.thePosX;
  thePosY = aOther.thePosY;
  theTarX = aOther.theTarX;
  theTarY = aOther.theTarY;
  thePosXp = aOther.thePosXp;
  thePosYp = aOther.thePosYp;
  theTarXp = aOther.theTarXp;
  theTarYp = aOther.theTarYp;
  theNeedShift = aOther.theNeedShift;
  theShiftDistance = aOther.theShiftDistance;
}

double TCut::CalcLength() const { return CalcCutLength(this); }

// Sets the two end points; the kind and the control points stay as they are.
void TCut::SetLine(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aTarX, std::int32_t aTarY) {
  thePosX = aPosX;
  thePosY = aPosY;
  theTarX = aTarX;
  theTarY = aTarY;
}

// A curve swaps its two control points along with its ends, so the same path is run backwards. For
// a line they have no part in the path and stay.
void TCut::Reverse() {
  std::swap(thePosX, theTarX);
  std::swap(thePosY, theTarY);
  if (theKind == ckCurve) {
    std::swap(thePosXp, theTarXp);
    std::swap(thePosYp, theTarYp);
  }
}

// ---- TCuts: list ----

TCuts::TCuts(const TCuts& aOther)
    : theCurrentId(aOther.theCurrentId),
      theCanOptimize(aOther.theCanOptimize),
      theCanRegenerate(aOther.theCanRegenerate) {
  // The list and the id set are filled directly instead of through Add, which would advance the
  // counter just copied.
  theList.Reserve(aOther.Count());
  for (const auto& lCut : aOther.theList) {
    theList.Add(std::make_unique<TCut>(lCut->GetId(), *lCut));
    theIds.insert(lCut->GetId());
  }
}

void TCuts::Assign(const TCuts& aOther) {
  if (&aOther == this) return;
  // The copy is made first, so that a failure while copying leaves this list unchanged.
  TCuts lCopy(aOther);
  Clear();
  theList = std::move(lCopy.theList);
  theIds = std::move(lCopy.theIds);
  theCurrentId = lCopy.theCurrentId;
  theCanOptimize = lCopy.theCanOptimize;
  theCanRegenerate = lCopy.theCanRegenerate;
}

// The id counter starts again at 0 and both flags go back to true.
void TCuts::Clear() {
  theList.Clear();
  theIds.clear();
  theCurrentId = 0;
  theCanOptimize = true;
  theCanRegenerate = true;
}

TCut* TCuts::GetIndex(std::int32_t aIdx) const { return theList.At(aIdx).get(); }

// A negative id or one in use is replaced by the counter. After Clear, Add(5) gives id 5 and sets
// the counter to 6, a second Add(5) gives 6 and sets it to 7, and Add(2) gives 2 and sets it to 8.
// Until it wraps, the counter thus stays above the ids given out. The returned pointer survives
// reordering, because the list holds the cuts by unique_ptr, and ends with the removal of the cut.
TCut* TCuts::Add(std::int32_t aId) {
  const std::int32_t lId = (aId < 0 || theIds.contains(aId)) ? theCurrentId : aId;
  theList.Add(std::make_unique<TCut>(lId));
  theIds.insert(lId);
  theCurrentId =
      lId > theCurrentId ? Wrap(static_cast<std::int64_t>(lId) + 1) : Wrap(static_cast<std::int64_t>(theCurrentId) + 1);
  return theList.Last().get();
}

// Removes the cut from the list and its id from the set together. The extracted cut lives until
// the end of the statement, so its id can still be read.
void TCuts::EraseAt(std::int32_t aIdx) { theIds.erase(theList.Extract(aIdx)->GetId()); }

void TCuts::Delete(std::int32_t aId) { EraseAt(IndexById(aId)); }

void TCuts::DeleteIndex(std::int32_t aIdx) { EraseAt(aIdx); }

std::int32_t TCuts::IndexById(std::int32_t aId) const {
  // The set answers for a missing id without a walk through the list.
  if (!theIds.contains(aId)) return -1;
  for (std::int32_t lIdx = 0; lIdx < Count(); ++lIdx)
    if (theList.At(lIdx)->GetId() == aId) return lIdx;
  return -1;
}

// The direction counts: a line stored from (0,0) to (10,0) is not found as (10,0) to (0,0). The
// first match wins.
std::int32_t TCuts::IndexOfLine(std::int32_t aPosX, std::int32_t aPosY, std::int32_t aTarX, std::int32_t aTarY) const {
  for (std::int32_t lIdx = 0; lIdx < Count(); ++lIdx) {
    const TCut& lCut = *theList.At(lIdx);
    if (lCut.GetPosX() == aPosX && lCut.GetPosY() == aPosY && lCut.GetTarX() == aTarX && lCut.GetTarY() == aTarY)
      return lIdx;
  }
  return -1;
}

// ---- TCuts: binary form ----

bool TCuts::Save(TZrBinaryStream& aStream) const {
  // LoadCuts must read exactly this sequence, with the count ahead of the two flags. A change of
  // the layout needs a higher CutsVersion and a version test in LoadCuts. The id counter is not
  // written; it is rebuilt as Load passes the cuts through Add.
  aStream.WriteModuleVersion(CutsVersion);
  aStream.WriteInteger(Count());
  aStream.WriteBoolean(theCanOptimize);
  aStream.WriteBoolean(theCanRegenerate);
  for (const auto& lCut : theList) {
    aStream.WriteInteger(lCut->GetId());
    aStream.WriteByte(lCut->GetKind());
    aStream.WriteInteger(lCut->GetPosX());
    aStream.WriteInteger(lCut->GetPosY());
    aStream.WriteInteger(lCut->GetTarX());
    aStream.WriteInteger(lCut->GetTarY());
    aStream.WriteInteger(lCut->GetPosXp());
    aStream.WriteInteger(lCut->GetPosYp());
    aStream.WriteInteger(lCut->GetTarXp());
    aStream.WriteInteger(lCut->GetTarYp());
    aStream.WriteBoolean(lCut->GetNeedShift());
    aStream.WriteInteger(lCut->GetShiftDistance());
  }
  return true;
}

bool TCuts::Load(TZrBinaryStream& aStream) {
  // Done before the version is read, so the list is empty even when that already fails.
  Clear();
  const std::uint16_t lVersion = aStream.ReadModuleVersionInRanges({{5, 12}, {20, CutsVersion}});
  try {
    if (lVersion <= 6) {
      // Versions 5 and 6 are read but not kept: five integers per record are skipped to bring the
      // stream past the block, and the list stays empty.
      const std::int32_t lCount = aStream.ReadInteger();
      for (std::int32_t lIdx = 0; lIdx < lCount; ++lIdx)
        for (int lValue = 0; lValue < 5; ++lValue) aStream.ReadInteger();
    } else if (lVersion <= 31) {
      // This layout stores y before x and has no shift flag.
      LoadLines(aStream, true, false);
    } else if (lVersion <= 54) {
      // From here on x comes first; the shift flag was added with version 54.
      LoadLines(aStream, false, lVersion >= 54);
    } else {
      LoadCuts(aStream, lVersion);
    }
  } catch (...) {
    // No half-read list survives a broken stream.
    Clear();
    throw;
  }
  return true;
}

void TCuts::LoadLines(TZrBinaryStream& aStream, bool aYFirst, bool aNeedShift) {
  const std::int32_t lCount = aStream.ReadInteger();
  for (std::int32_t lIdx = 0; lIdx < lCount; ++lIdx) {
    const std::int32_t lId = aStream.ReadInteger();
    std::int32_t lValues[4];
    for (std::int32_t& lValue : lValues) lValue = FromTenths(aStream.ReadInteger());
    // When aNeedShift is false the right side is not evaluated, so nothing is read for a flag that
    // the layout does not have.
    const bool lNeedShift = aNeedShift && aStream.ReadBoolean();
    // The cut is added once its record is complete. Add may give it another id if the stored one
    // is negative or already taken.
    TCut* lCut = Add(lId);
    // With y first, the stored values 1, 2, 3, 4 become the line from (2,1) to (4,3).
    if (aYFirst)
      lCut->SetLine(lValues[1], lValues[0], lValues[3], lValues[2]);
    else
      lCut->SetLine(lValues[0], lValues[1], lValues[2], lValues[3]);
    lCut->SetNeedShift(lNeedShift);
  }
}

// Fields that older versions lack get defaults: both flags are read from version 57 and are true
// before, the shift distance is read from version 60 and is 0 before. Version 58, for instance,
// has the flags but no distance.
void TCuts::LoadCuts(TZrBinaryStream& aStream, std::uint16_t aVersion) {
  const std::int32_t lCount = aStream.ReadInteger();
  bool lCanOptimize = true;
  bool lCanRegenerate = true;
  if (aVersion >= 57) {
    lCanOptimize = aStream.ReadBoolean();
    lCanRegenerate = aStream.ReadBoolean();
  }
  for (std::int32_t lIdx = 0; lIdx < lCount; ++lIdx) {
    const std::int32_t lId = aStream.ReadInteger();
    const auto lKind = static_cast<TCutKind>(aStream.ReadByte());
    std::int32_t lValues[8];
    // The order is start x and y, target x and y, then the control points of the start and of the
    // target.
    for (std::int32_t& lValue : lValues) lValue = aStream.ReadInteger();
    const bool lNeedShift = aStream.ReadBoolean();
    const std::int32_t lShiftDistance = aVersion >= 60 ? aStream.ReadInteger() : 0;
    TCut* lCut = Add(lId);
    lCut->SetKind(lKind);
    lCut->SetLine(lValues[0], lValues[1], lValues[2], lValues[3]);
    lCut->SetPosXp(lValues[4]);
    lCut->SetPosYp(lValues[5]);
    lCut->SetTarXp(lValues[6]);
    lCut->SetTarYp(lValues[7]);
    lCut->SetNeedShift(lNeedShift);
    lCut->SetShiftDistance(lShiftDistance);
  }
  theCanOptimize = lCanOptimize;
  theCanRegenerate = lCanRegenerate;
}

// ---- TCuts: clean-up ----

void TCuts::RemoveInvalid(std::int32_t aLength, std::int32_t aWidth) {
  ZrAssert(theCanOptimize, cUnit);
  // Runs backwards, so that erasing a cut does not shift the ones still to be looked at.
  for (std::int32_t lIdx = Count(); lIdx-- > 0;) {
    const TCut& lCut = *theList.At(lIdx);
    if (!lCut.IsLine()) continue;
    // Borders count as outside: with a length of 300000 a vertical cut at 300000 goes and one at
    // 299999 stays. Slanted lines match neither test and stay.
    const bool lOnBorder = (lCut.IsVertical() && (lCut.GetPosX() <= 0 || lCut.GetPosX() >= aLength)) ||
                           (lCut.IsHorizontal() && (lCut.GetPosY() <= 0 || lCut.GetPosY() >= aWidth));
    if (lOnBorder) EraseAt(lIdx);
  }
}

void TCuts::RemoveDuplicates() {
  ZrAssert(theCanOptimize, cUnit);
  // Of equal lines the first one stays.
  std::set<std::array<std::int32_t, 4>> lSeen;
  std::vector<std::unique_ptr<TCut>> lKept;
  lKept.reserve(static_cast<std::size_t>(Count()));
  for (std::unique_ptr<TCut>& lCut : theList) {
    // Curves skip the comparison and are kept. The direction is part of the key, so a line and its
    // reverse both stay.
    if (lCut->IsLine() && !lSeen.insert({lCut->GetPosX(), lCut->GetPosY(), lCut->GetTarX(), lCut->GetTarY()}).second) {
      theIds.erase(lCut->GetId());
      continue;
    }
    lKept.push_back(std::move(lCut));
  }
  // After the swap lKept owns the old vector with the dropped duplicates, which are destroyed on
  // return.
  theList.Items().swap(lKept);
}

// ---- TCuts: turning and mirroring ----

void TCuts::Rotate(std::int32_t aAngle, std::int32_t aLength, std::int32_t aWidth) {
  std::int32_t lAngle = aAngle % 360;
  // The remainder of a negative number is negative, so -90 becomes 270 here.
  if (lAngle < 0) lAngle += 360;
  if (lAngle == 0 || theList.Empty()) return;
  if (lAngle != 90 && lAngle != 180 && lAngle != 270) throw Exception("TCuts.Rotate - wrong angle!");
  const std::int64_t lL = aLength;
  const std::int64_t lW = aWidth;
  // The coordinates come in by value, so both are known before the first setter runs; otherwise
  // the new y of a quarter turn would be computed from an x already overwritten.
  const auto lTurn = [&](std::int32_t aX, std::int32_t aY, auto aSetX, auto aSetY) {
    switch (lAngle) {
      case 90:
        aSetX(aY);
        aSetY(Wrap(lL - aX));
        break;
      case 180:
        aSetX(Wrap(lL - aX));
        aSetY(Wrap(lW - aY));
        break;
      default:
        aSetX(Wrap(lW - aY));
        aSetY(aX);
        break;
    }
  };
  for (const auto& lCut : theList) {
    TCut* lC = lCut.get();
    lTurn(
        lC->GetPosX(), lC->GetPosY(), [lC](std::int32_t aV) { lC->SetPosX(aV); },
        [lC](std::int32_t aV) { lC->SetPosY(aV); });
    lTurn(
        lC->GetTarX(), lC->GetTarY(), [lC](std::int32_t aV) { lC->SetTarX(aV); },
        [lC](std::int32_t aV) { lC->SetTarY(aV); });
    lTurn(
        lC->GetPosXp(), lC->GetPosYp(), [lC](std::int32_t aV) { lC->SetPosXp(aV); },
        [lC](std::int32_t aV) { lC->SetPosYp(aV); });
    lTurn(
        lC->GetTarXp(), lC->GetTarYp(), [lC](std::int32_t aV) { lC->SetTarXp(aV); },
        [lC](std::int32_t aV) { lC->SetTarYp(aV); });
  }
}

// aLength and aWidth are those of the unturned sheet, while the cuts are already turned by
// aRotation. For 300 by 200 turned by 90 the sheet is 200 long, so a horizontal mirror takes x =
// 20 to 180.
void TCuts::Mirror(TMirrors aMirror, std::int32_t aRotation, std::int32_t aLength, std::int32_t aWidth) {
  if (aMirror == 0) return;
  std::int64_t lL = aLength;
  std::int64_t lW = aWidth;
  if (aRotation == 90 || aRotation == 270) std::swap(lL, lW);
  const bool lHorizontal = (aMirror & MirrorBit(mHorizontal)) != 0;
  const bool lVertical = (aMirror & MirrorBit(mVertical)) != 0;
  for (const auto& lCut : theList) {
    TCut& lC = *lCut;
    if (lHorizontal) {
      lC.SetPosX(Wrap(lL - lC.GetPosX()));
      lC.SetTarX(Wrap(lL - lC.GetTarX()));
      lC.SetPosXp(Wrap(lL - lC.GetPosXp()));
      lC.SetTarXp(Wrap(lL - lC.GetTarXp()));
    }
    if (lVertical) {
      lC.SetPosY(Wrap(lW - lC.GetPosY()));
      lC.SetTarY(Wrap(lW - lC.GetTarY()));
      lC.SetPosYp(Wrap(lW - lC.GetPosYp()));
      lC.SetTarYp(Wrap(lW - lC.GetTarYp()));
    }
  }
}

// ---- TCuts: plotter order ----

// A part of the sheet that the guillotine order splits, with the direction its cuts are expected to run and the
// cutting stage they belong to.
struct TCuts::TRegion {
  std::int64_t Left = 0;
  std::int64_t Top = 0;
  std::int64_t Length = 0;
  std::int64_t Width = 0;
  // Only a preference: a region that can be split just the other way is split that way, at the
  // cost of one more stage.
  TCutDirection Expected = cdHorizontal;
  std::int64_t Stage = 0;
};

// Must run before SplitRegion, which takes a cut that is not vertical for a horizontal one. It
// changes nothing, so raising leaves the list intact.
void TCuts::CheckStraightAxisParallel() const {
  for (const auto& lCut : theList) {
    if (!lCut->IsLine())
      throw EInvalidOpException(
          fmt::format("Cut {} is a curve; guillotine cutting runs straight cuts only!", lCut->GetId()));
    if (!lCut->IsVertical() && !lCut->IsHorizontal())
      throw EInvalidOpException(fmt::format(
          "Cut {} is slanted; guillotine cutting runs cuts parallel to the sheet edges only!", lCut->GetId()));
  }
}

void TCuts::Optimize(std::int32_t aLength, std::int32_t aWidth, std::int32_t aEdgingLeft, std::int32_t aEdgingTop,
                     std::int32_t aEdgingRight, std::int32_t aEdgingBottom, std::int32_t aKerf,
                     const IPlotterInfo& aPlotterInfo) {
  // A list with fewer than two cuts, or one barred from optimising, keeps its order and
  // directions.
  if (Count() < 2 || !theCanOptimize) return;
  if (aPlotterInfo.GetFullCutsOnly()) {
    if (aPlotterInfo.GetStripCuts() != scNone)
      OrderGuillotine(aLength, aWidth, aEdgingLeft, aEdgingTop, aEdgingRight, aEdgingBottom, aKerf, aPlotterInfo);
    // Comes after the ordering, since the best direction of a cut depends on where the one before
    // it ended. With scNone the stored order is kept and only directions may change.
    if (aPlotterInfo.GetTwoDimensionMoves()) OrientFromOrigin();
    return;
  }
  // Merging comes first because it changes the end points and the number of cuts that the ordering
  // works on.
  if (aPlotterInfo.GetCanCrossCuts()) MergeTouchingCuts();
  OrderNearestNeighbour(aPlotterInfo.GetTwoDimensionMoves());
}

void TCuts::OrderGuillotine(std::int32_t aLength, std::int32_t aWidth, std::int32_t aEdgingLeft,
                            std::int32_t aEdgingTop, std::int32_t aEdgingRight, std::int32_t aEdgingBottom,
                            std::int32_t aKerf, const IPlotterInfo& aPlotterInfo) {
  // Everything is worked out on positions first; the list changes only once the order is complete.
  TRegion lRoot;
  switch (aPlotterInfo.GetStripCuts()) {
    case scByLength: lRoot.Expected = cdHorizontal; break;
    case scByWidth: lRoot.Expected = cdVertical; break;
    default: throw Exception("Unknown device preffered cut direction!");
  }
  CheckStraightAxisParallel();

  // lTaken marks the cuts already placed and lOrder collects their list indices in cutting order,
  // so no cut is placed twice.
  std::vector<bool> lTaken(static_cast<std::size_t>(Count()), false);
  std::vector<std::size_t> lOrder;
  lOrder.reserve(static_cast<std::size_t>(Count()));
  const std::int64_t lKerf = aKerf;
  // When the depth limit leaves out the margins, the edging cuts go first and outside the stage
  // count, and the splitting starts on the trimmed sheet. Otherwise they are found as ordinary
  // cuts of the whole sheet.
  if (aPlotterInfo.GetCutsDepthOn() && !aPlotterInfo.GetCutsDepthIncMargins()) {
    const std::int64_t lLeft = lKerf + aEdgingLeft;
    const std::int64_t lTop = lKerf + aEdgingTop;
    const std::int64_t lRight = static_cast<std::int64_t>(aLength) - aEdgingRight;
    const std::int64_t lBottom = static_cast<std::int64_t>(aWidth) - aEdgingBottom;
    for (std::size_t lIdx = 0; lIdx < lTaken.size(); ++lIdx) {
      const TCut& lCut = *theList.Items()[lIdx];
      const bool lEdging = (lCut.IsVertical() && (lCut.GetPosX() <= lLeft || lCut.GetPosX() >= lRight)) ||
                           (lCut.IsHorizontal() && (lCut.GetPosY() <= lTop || lCut.GetPosY() >= lBottom));
      if (!lEdging) continue;
      lTaken[lIdx] = true;
      lOrder.push_back(lIdx);
    }
    lRoot.Left = lLeft;
    lRoot.Top = lTop;
    // The far border equals lRight: with length 300000, edgings of 1000 and kerf 40, Left is 1040
    // and Length 297960, which together give 299000.
    lRoot.Length = static_cast<std::int64_t>(aLength) - aEdgingLeft - aEdgingRight - lKerf;
    lRoot.Width = static_cast<std::int64_t>(aWidth) - aEdgingTop - aEdgingBottom - lKerf;
  } else {
    lRoot.Length = aLength;
    lRoot.Width = aWidth;
  }
  // May raise when the depth is exceeded; nothing has been moved out of the list by then.
  SplitRegion(lRoot, aPlotterInfo, lTaken, lOrder);

  // Cuts that no region reached are dropped.
  std::vector<std::unique_ptr<TCut>> lList;
  lList.reserve(lOrder.size());
  for (std::size_t lIdx : lOrder) lList.push_back(std::move(theList.Items()[lIdx]));
  theList = TList(std::move(lList));
  // Rebuilt from the new list, so that the ids of dropped cuts are free again.
  theIds.clear();
  for (const auto& lCut : theList) theIds.insert(lCut->GetId());
}

// Collects the cuts that run from border to border of the region, places those of one direction
// and goes on with the strips between them. In a region of 300 by 200, a vertical cut at x = 100
// over the full width is placed first; a horizontal cut from x = 100 to 300 does not span the
// region but does span the second strip, so it follows one stage later.
void TCuts::SplitRegion(const TRegion& aRegion, const IPlotterInfo& aPlotterInfo, std::vector<bool>& aTaken,
                        std::vector<std::size_t>& aOrder) const {
  const std::int64_t lRight = aRegion.Left + aRegion.Length;
  const std::int64_t lBottom = aRegion.Top + aRegion.Width;
  std::vector<std::size_t> lVertical;
  std::vector<std::size_t> lHorizontal;
  for (std::size_t lIdx = 0; lIdx < theList.Items().size(); ++lIdx) {
    if (aTaken[lIdx]) continue;
    const TCut& lCut = *theList.Items()[lIdx];
    if (lCut.IsVertical()) {
      const std::int64_t lX = lCut.GetPosX();
      // The ends must meet the borders exactly, in either direction, and the position must lie
      // strictly inside; a cut on the border would split nothing off.
      if (std::min(lCut.GetPosY(), lCut.GetTarY()) == aRegion.Top &&
          std::max(lCut.GetPosY(), lCut.GetTarY()) == lBottom && lX > aRegion.Left && lX < lRight)
        lVertical.push_back(lIdx);
    } else {
      const std::int64_t lY = std::min(lCut.GetPosY(), lCut.GetTarY());
      if (std::min(lCut.GetPosX(), lCut.GetTarX()) == aRegion.Left &&
          std::max(lCut.GetPosX(), lCut.GetTarX()) == lRight && lY > aRegion.Top && lY < lBottom)
        lHorizontal.push_back(lIdx);
    }
  }
  TCutDirection lDirection;
  std::vector<std::size_t>* lCandidates;
  // The expected direction wins whenever it has candidates; the other one is taken only if the
  // expected one has none.
  if (!lVertical.empty() && (aRegion.Expected == cdVertical || lHorizontal.empty())) {
    lDirection = cdVertical;
    lCandidates = &lVertical;
  } else if (!lHorizontal.empty() && (aRegion.Expected == cdHorizontal || lVertical.empty())) {
    lDirection = cdHorizontal;
    lCandidates = &lHorizontal;
  } else {
    // Nothing splits this region any further. Cuts still inside it stay unmarked and do not enter
    // the order.
    return;
  }
  // Splitting against the expected direction counts as having passed over one stage. A depth of 2
  // admits the stages 0 to 2.
  const std::int64_t lStage = aRegion.Stage + (lDirection != aRegion.Expected ? 1 : 0);
  if (aPlotterInfo.GetCutsDepthOn() && static_cast<std::int64_t>(aPlotterInfo.GetCutsDepth()) < lStage)
    throw Exception("Max cut depth exceeded!");

  const auto lPosition = [this, lDirection](std::size_t aIdx) -> std::int64_t {
    const TCut& lCut = *theList.Items()[aIdx];
    return lDirection == cdVertical ? lCut.GetPosX() : std::min(lCut.GetPosY(), lCut.GetTarY());
  };
  // The stable sort keeps cuts at the same position in list order.
  std::stable_sort(lCandidates->begin(), lCandidates->end(),
                   [&](std::size_t aA, std::size_t aB) { return lPosition(aA) < lPosition(aB); });
  for (std::size_t lIdx : *lCandidates) {
    // At least one cut is taken before going deeper, so the recursion comes to an end.
    aTaken[lIdx] = true;
    aOrder.push_back(lIdx);
  }

  // The strips between the cuts, the cut positions being their borders.
  const bool lVerticalCuts = lDirection == cdVertical;
  std::int64_t lFrom = lVerticalCuts ? aRegion.Left : aRegion.Top;
  const std::int64_t lEnd = lVerticalCuts ? lRight : lBottom;
  TRegion lStrip = aRegion;
  lStrip.Expected = lVerticalCuts ? cdHorizontal : cdVertical;
  lStrip.Stage = lStage + 1;
  // One strip more than there are cuts: cuts at 100 and 180 in a region from 0 to 300 give 0 to
  // 100, 100 to 180 and 180 to 300. A strip is finished completely before the next one begins.
  for (std::size_t lIdx = 0; lIdx <= lCandidates->size(); ++lIdx) {
    const std::int64_t lTo = lIdx < lCandidates->size() ? lPosition((*lCandidates)[lIdx]) : lEnd;
    if (lVerticalCuts) {
      lStrip.Left = lFrom;
      lStrip.Length = lTo - lFrom;
    } else {
      lStrip.Top = lFrom;
      lStrip.Width = lTo - lFrom;
    }
    SplitRegion(lStrip, aPlotterInfo, aTaken, aOrder);
    lFrom = lTo;
  }
}

// Follows the tool from (0,0) in the given order and turns a cut whose target is nearer than its
// start. A cut from (300,50) to (0,50) is turned at first, being about 304 away at its start and
// 50 at its target, and leaves the tool at (300,50). On a tie the direction stays.
void TCuts::OrientFromOrigin() {
  CheckStraightAxisParallel();
  std::int64_t lX = 0;
  std::int64_t lY = 0;
  for (const auto& lCut : theList) {
    if (Distance(lX, lY, lCut->GetPosX(), lCut->GetPosY()) > Distance(lX, lY, lCut->GetTarX(), lCut->GetTarY()))
      lCut->Reverse();
    lX = lCut->GetTarX();
    lY = lCut->GetTarY();
  }
}

void TCuts::MergeTouchingCuts() {
  bool lMerged = true;
  // Repeated until a pass joins nothing, because a cut that has grown may touch one it was
  // compared with before. Each join removes a cut, so this ends.
  while (lMerged) {
    lMerged = false;
    for (std::size_t lI = 0; lI < theList.Items().size(); ++lI) {
      TCut& lCut = *theList.Items()[lI];
      if (!lCut.IsLine()) continue;
      std::size_t lJ = lI + 1;
      while (lJ < theList.Items().size()) {
        const TCut& lOther = *theList.Items()[lJ];
        bool lJoined = false;
        if (lOther.IsLine()) {
          if (lCut.IsVertical() && lOther.IsVertical() && lCut.GetPosX() == lOther.GetPosX()) {
            // Joins the target of one cut to the start of the other: 0 to 100 and 100 to 250
            // become 0 to 250. The cut at lI keeps its id and place.
            if (lOther.GetTarY() == lCut.GetPosY()) {
              lCut.SetPosY(lOther.GetPosY());
              lJoined = true;
            } else if (lCut.GetTarY() == lOther.GetPosY()) {
              lCut.SetTarY(lOther.GetTarY());
              lJoined = true;
            }
          }
          if (!lJoined && lCut.IsHorizontal() && lOther.IsHorizontal() && lCut.GetPosY() == lOther.GetPosY()) {
            if (lOther.GetTarX() == lCut.GetPosX()) {
              lCut.SetPosX(lOther.GetPosX());
              lJoined = true;
            } else if (lCut.GetTarX() == lOther.GetPosX()) {
              lCut.SetTarX(lOther.GetTarX());
              lJoined = true;
            }
          }
        }
        if (lJoined) {
          // lJ stays, since the next cut moves into its place. lOther no longer exists after this,
          // while lCut stays valid because erasing moves pointers, not cuts.
          EraseAt(static_cast<std::int32_t>(lJ));
          lMerged = true;
        } else {
          ++lJ;
        }
      }
    }
  }
}

// Picks the nearest remaining cut again and again, starting from (0,0); positions before lK are
// final. This is a greedy choice with quadratic effort, not a search for the shortest total way.
void TCuts::OrderNearestNeighbour(bool aTwoDimensionMoves) {
  std::int64_t lX = 0;
  std::int64_t lY = 0;
  for (std::size_t lK = 0; lK < theList.Items().size(); ++lK) {
    // Also a limit: if no remaining cut is nearer than this, the one at lK keeps its place and
    // direction.
    double lBest = 2147483647.0;
    std::size_t lBestIdx = lK;
    bool lReverse = false;
    for (std::size_t lIdx = lK; lIdx < theList.Items().size(); ++lIdx) {
      const TCut& lCut = *theList.Items()[lIdx];
      const double lFromStart = Distance(lX, lY, lCut.GetPosX(), lCut.GetPosY());
      double lDistance = lFromStart;
      bool lReversed = false;
      // Without such moves just the start point counts and no cut is turned.
      if (aTwoDimensionMoves) {
        const double lFromTarget = Distance(lX, lY, lCut.GetTarX(), lCut.GetTarY());
        lReversed = lFromTarget < lFromStart;
        lDistance = std::min(lFromStart, lFromTarget);
      }
      if (lDistance < lBest) {
        lBest = lDistance;
        lBestIdx = lIdx;
        lReverse = lReversed;
      }
    }
    std::swap(theList.Items()[lK], theList.Items()[lBestIdx]);
    if (lReverse) theList.Items()[lK]->Reverse();
    // Read after the reversal, so that it is the end where the tool really stops. From (0,0), a
    // cut from (60,0) to (10,0) is reached at its target, turned, and leaves the tool at (60,0).
    lX = theList.Items()[lK]->GetTarX();
    lY = theList.Items()[lK]->GetTarY();
  }
}

namespace {

// A cubic Bezier curve: points 0 and 3 are its ends, 1 and 2 its control points. Its length is the
// integral of Speed from 0 to 1.
struct TCutCurve {
  double X[4];
  double Y[4];

  // |B'(t)| of the cubic.
  double Speed(double aT) const {
    const double lU = 1.0 - aT;
    const double lA = 3.0 * lU * lU, lB = 6.0 * lU * aT, lC = 3.0 * aT * aT;
    const double lDx = lA * (X[1] - X[0]) + lB * (X[2] - X[1]) + lC * (X[3] - X[2]);
    const double lDy = lA * (Y[1] - Y[0]) + lB * (Y[2] - Y[1]) + lC * (Y[3] - Y[2]);
    return std::hypot(lDx, lDy);
  }
};

// Adaptive Simpson integration of Speed over aA to aB. The values at both ends and the middle and
// the estimate aWhole are handed in, so a level computes just the two new quarter points.
double SimpsonStep(const TCutCurve& aCurve, double aA, double aB, double aFa, double aFm, double aFb, double aWhole,
                   double aEpsilon, int aDepth) {
  const double lM = (aA + aB) / 2.0;
  const double lLm = (aA + lM) / 2.0, lRm = (lM + aB) / 2.0;
  const double lFlm = aCurve.Speed(lLm), lFrm = aCurve.Speed(lRm);
  const double lLeft = (lM - aA) * (aFa + 4.0 * lFlm + aFm) / 6.0;
  const double lRight = (aB - lM) * (aFm + 4.0 * lFrm + aFb) / 6.0;
  const double lDelta = lLeft + lRight - aWhole;
  // For smooth speeds, halving cuts the error to about a sixteenth, so a fifteenth of the
  // difference estimates what is left and is added as a correction. At depth 0 the current
  // estimate is taken as it is.
  if (aDepth <= 0 || std::fabs(lDelta) <= 15.0 * aEpsilon) return lLeft + lRight + lDelta / 15.0;
  // Each half gets half the tolerance, so that the parts together keep to aEpsilon.
  return SimpsonStep(aCurve, aA, lM, aFa, lFlm, aFm, lLeft, aEpsilon / 2.0, aDepth - 1) +
         SimpsonStep(aCurve, lM, aB, aFm, lFrm, aFb, lRight, aEpsilon / 2.0, aDepth - 1);
}

}  // namespace

double CalcCutLength(const TCut* aCut) {
  if (aCut == nullptr) return 0.0;
  switch (aCut->GetKind()) {
    case ckLine:
      // Converting the first operand makes the subtraction run in double, where 32-bit coordinates
      // cannot overflow.
      return std::hypot(static_cast<double>(aCut->GetTarX()) - aCut->GetPosX(),
                        static_cast<double>(aCut->GetTarY()) - aCut->GetPosY());
    case ckCurve: {
      // The points go in path order: start, its control point, the target's control point, target.
      // For x of 0, 100, 200, 300 and constant y the speed is 300 throughout, so the first step
      // already returns 300.
      const TCutCurve lCurve{{static_cast<double>(aCut->GetPosX()), static_cast<double>(aCut->GetPosXp()),
                              static_cast<double>(aCut->GetTarXp()), static_cast<double>(aCut->GetTarX())},
                             {static_cast<double>(aCut->GetPosY()), static_cast<double>(aCut->GetPosYp()),
                              static_cast<double>(aCut->GetTarYp()), static_cast<double>(aCut->GetTarY())}};
      const double lF0 = lCurve.Speed(0.0), lFm = lCurve.Speed(0.5), lF1 = lCurve.Speed(1.0);
      const double lWhole = (lF0 + 4.0 * lFm + lF1) / 6.0;
      // The tolerance is one coordinate unit, with at most 20 halvings.
      return SimpsonStep(lCurve, 0.0, 1.0, lF0, lFm, lF1, lWhole, 1.0, 20);
    }
    default: return 0.0;
  }
}
