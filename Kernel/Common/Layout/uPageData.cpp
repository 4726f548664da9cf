/*
 * Holds one page of a layout: its cuts in sheet coordinates, and the same cuts turned, mirrored
 * and ordered for the plotter. The page's own rotation and mirror are combined with the plotter's
 * defaults and axis directions into one effective turn and mirror, which both the cuts and the
 * point conversions use. Changing the rotation, the mirror, the cuts or the plotter through its
 * setter rebuilds the plotter cuts from the originals. Assign and Load take over the finished
 * plotter cuts as they are.
 */
#include "Layout/uPageData.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "Interfaces/Objects/uIPlotterInfo.h"
#include "Layout/uCuts.h"
#include "Layout/uLayoutStreamData.h"
#include "uZrBinaryStream.h"
#include "uZrExceptions.h"

namespace {

constexpr TMirrors HorizontalBit = MirrorBit(mHorizontal);
constexpr TMirrors VerticalBit = MirrorBit(mVertical);

// Brings an angle into 0 to 359, as -90 to 270 and 450 to 90, so that the later switches need to
// know just the four quarter turns.
std::int32_t NormalizeAngle(std::int32_t aAngle) {
  while (aAngle < 0) aAngle += 360;
  while (aAngle >= 360) aAngle -= 360;
  return aAngle;
}

}  // namespace

TPageData::TPageData()
    : theTrueOrigCuts(std::make_unique<TCuts>()),
      theCuts(std::make_unique<TCuts>()),
      thePlotterInfo(std::make_shared<TLayoutStreamData>()) {}

// A deep copy: cuts and plotter description become objects of its own. The index is not taken
// over; the copy starts at -1.
TPageData::TPageData(const TPageData& aOther)
    : theIndex(-1),
      theRotation(aOther.theRotation),
      theMirror(aOther.theMirror),
      theStatus(aOther.theStatus),
      theTrueOrigCuts(std::make_unique<TCuts>(*aOther.theTrueOrigCuts)),
      theCuts(std::make_unique<TCuts>(*aOther.theCuts)),
      thePlotterInfo(std::make_shared<TLayoutStreamData>(*aOther.thePlotterInfo)),
      theKerf(aOther.theKerf),
      theSheetLength(aOther.theSheetLength),
      theSheetWidth(aOther.theSheetWidth),
      theSheetEdgingLeft(aOther.theSheetEdgingLeft),
      theSheetEdgingTop(aOther.theSheetEdgingTop),
      theSheetEdgingRight(aOther.theSheetEdgingRight),
      theSheetEdgingBottom(aOther.theSheetEdgingBottom) {}

TPageData::~TPageData() = default;

// Keeps this page's index. The plotter values are written into the description object already
// held, so whoever shares that pointer sees them change.
void TPageData::Assign(const TPageData& aOther) {
  if (&aOther == this) return;
  theRotation = aOther.theRotation;
  theMirror = aOther.theMirror;
  theStatus = aOther.theStatus;
  theTrueOrigCuts->Assign(*aOther.theTrueOrigCuts);
  theCuts->Assign(*aOther.theCuts);
  thePlotterInfo->Assign(*aOther.thePlotterInfo);
  theKerf = aOther.theKerf;
  theSheetLength = aOther.theSheetLength;
  theSheetWidth = aOther.theSheetWidth;
  theSheetEdgingLeft = aOther.theSheetEdgingLeft;
  theSheetEdgingTop = aOther.theSheetEdgingTop;
  theSheetEdgingRight = aOther.theSheetEdgingRight;
  theSheetEdgingBottom = aOther.theSheetEdgingBottom;
}

// Leaves the index and the plotter description as they are.
void TPageData::Clear() {
  theRotation = 0;
  theMirror = 0;
  theStatus = 0;
  theTrueOrigCuts->Clear();
  theCuts->Clear();
  theKerf = 0;
  theSheetLength = 0;
  theSheetWidth = 0;
  theSheetEdgingLeft = 0;
  theSheetEdgingTop = 0;
  theSheetEdgingRight = 0;
  theSheetEdgingBottom = 0;
}

// An unchanged value returns early and saves the rebuild, which orders all cuts anew.
void TPageData::SetRotation(std::int32_t aValue) {
  if (aValue == theRotation) return;
  theRotation = aValue;
  Regenerate();
}

void TPageData::SetMirror(TMirrors aValue) {
  if (aValue == theMirror) return;
  theMirror = aValue;
  Regenerate();
}

void TPageData::SetCuts(const TCuts* aValue) {
  if (aValue == nullptr) {
    theTrueOrigCuts->Clear();
    theCuts->Clear();
    return;
  }
  // A caller may pass the page's own original cuts, for instance after editing them; then nothing
  // is copied and just the plotter cuts are rebuilt.
  if (aValue != theTrueOrigCuts.get()) theTrueOrigCuts->Assign(*aValue);
  Regenerate();
}

void TPageData::SetPlotterInfo(const std::shared_ptr<IPlotterInfo>& aValue) {
  // Every conversion reads the description, so a page never goes without one.
  if (!aValue) throw EArgumentNilException("Value");
  // The page shares this object with the caller. Later changes made directly to it do not rebuild
  // the cuts.
  thePlotterInfo = aValue;
  Regenerate();
}

// The rotation is meant to be applied first, the mirror to the turned sheet. Mirrors combine by
// exclusive or, so a flip set on both the page and the plotter cancels out.
void TPageData::GetEffectiveModificator(std::int32_t& aRotation, TMirrors& aMirror) const {
  aMirror = static_cast<TMirrors>(thePlotterInfo->GetDefaultMirror() ^ theMirror);
  aRotation = thePlotterInfo->GetDefaultRotation() + theRotation;
  // East and south are the sheet's own directions and add nothing. With x west and y south on a
  // sheet of length 100, x = 10 becomes 90.
  switch (thePlotterInfo->GetAxisX()) {
    case adWest:
    case adSouth: aMirror ^= HorizontalBit; break;
    default: break;
  }
  switch (thePlotterInfo->GetAxisY()) {
    case adWest:
      aRotation += 90;
      aMirror ^= VerticalBit;
      break;
    case adNorth: aMirror ^= VerticalBit; break;
    case adEast: aRotation += 90; break;
    case adSouth: break;
  }
  aRotation = NormalizeAngle(aRotation);
}

// Starts from the original cuts each time, so repeated changes do not add up.
void TPageData::Regenerate() {
  std::int32_t lRotation = 0;
  TMirrors lMirror = 0;
  GetEffectiveModificator(lRotation, lMirror);

  TCuts lCuts(*theTrueOrigCuts);
  lCuts.Rotate(lRotation, theSheetLength, theSheetWidth);
  lCuts.Mirror(lMirror, lRotation, theSheetLength, theSheetWidth);

  std::int32_t lLeft = theSheetEdgingLeft;
  std::int32_t lTop = theSheetEdgingTop;
  std::int32_t lRight = theSheetEdgingRight;
  std::int32_t lBottom = theSheetEdgingBottom;
  std::int32_t lLength = theSheetLength;
  std::int32_t lWidth = theSheetWidth;
  // The edgings move with their sides. At 90 degrees, left 1, top 2, right 3 and bottom 4 become
  // left 2, top 3, right 4 and bottom 1.
  switch (lRotation) {
    case 90:
      lLeft = theSheetEdgingTop;
      lTop = theSheetEdgingRight;
      lRight = theSheetEdgingBottom;
      lBottom = theSheetEdgingLeft;
      break;
    case 180:
      lLeft = theSheetEdgingRight;
      lTop = theSheetEdgingBottom;
      lRight = theSheetEdgingLeft;
      lBottom = theSheetEdgingTop;
      break;
    case 270:
      lLeft = theSheetEdgingBottom;
      lTop = theSheetEdgingLeft;
      lRight = theSheetEdgingTop;
      lBottom = theSheetEdgingRight;
      break;
    default: break;
  }
  // Comes after the turn, as the mirror refers to the sides of the turned sheet.
  if ((lMirror & HorizontalBit) != 0) std::swap(lLeft, lRight);
  if ((lMirror & VerticalBit) != 0) std::swap(lTop, lBottom);
  // Optimize gets the sheet as it lies on the plotter, so a quarter turn exchanges length and
  // width.
  if (lRotation == 90 || lRotation == 270) std::swap(lLength, lWidth);

  // A failed ordering leaves no plotter cuts behind that look ordered; the failure goes to the caller.
  theCuts->Clear();
  lCuts.Optimize(lLength, lWidth, lLeft, lTop, lRight, lBottom, theKerf, *thePlotterInfo);
  theCuts->Assign(lCuts);
}

// Serves whole and fractional coordinates with the same steps, so both agree. The inverse undoes
// the forward conversion exactly, in the opposite order.
template <typename T>
void TPageData::Transform(T& aX, T& aY, bool aInverse, const char* aMessage) const {
  std::int32_t lRotation = 0;
  TMirrors lMirror = 0;
  GetEffectiveModificator(lRotation, lMirror);
  // Tested before the point is touched, so a failed call leaves the caller's coordinates as they
  // were.
  if (lRotation != 0 && lRotation != 90 && lRotation != 180 && lRotation != 270) throw Exception(aMessage);
  const T lLength = static_cast<T>(theSheetLength);
  const T lWidth = static_cast<T>(theSheetWidth);
  const bool lTurned = lRotation == 90 || lRotation == 270;
  // Mirroring happens within the turned sheet, whose sides are exchanged at 90 and 270 degrees.
  const T lTurnedLength = lTurned ? lWidth : lLength;
  const T lTurnedWidth = lTurned ? lLength : lWidth;
  const auto lMirrorPoint = [&]() {
    if ((lMirror & HorizontalBit) != 0) aX = lTurnedLength - aX;
    if ((lMirror & VerticalBit) != 0) aY = lTurnedWidth - aY;
  };
  // Both inputs are kept, since the first assignment overwrites a value the second may need.
  const T lX = aX;
  const T lY = aY;
  // On a sheet of 100 by 50 turned by 90 degrees, (10, 20) becomes (20, 90).
  if (!aInverse) {
    switch (lRotation) {
      case 90:
        aX = lY;
        aY = lLength - lX;
        break;
      case 180:
        aX = lLength - lX;
        aY = lWidth - lY;
        break;
      case 270:
        aX = lWidth - lY;
        aY = lX;
        break;
      default: break;
    }
    lMirrorPoint();
    return;
  }
  // The mirror was applied last, so it is undone first; it is its own inverse. Then (20, 90) from
  // the example above gives back x = 100 - 90 = 10 and y = 20.
  lMirrorPoint();
  const T lMx = aX;
  const T lMy = aY;
  switch (lRotation) {
    case 90:
      aX = lLength - lMy;
      aY = lMx;
      break;
    case 180:
      aX = lLength - lMx;
      aY = lWidth - lMy;
      break;
    case 270:
      aX = lMy;
      aY = lWidth - lMx;
      break;
    default: break;
  }
}

void TPageData::CalcPoint(std::int32_t& aX, std::int32_t& aY) const {
  Transform(aX, aY, false, "TPageData.CalcPoint - wrong angle!");
}

void TPageData::UnCalcPoint(std::int32_t& aX, std::int32_t& aY) const {
  Transform(aX, aY, true, "TPageData.UnCalcPoint - wrong angle!");
}

void TPageData::CalcPointF(double& aX, double& aY) const {
  Transform(aX, aY, false, "TPageData.CalcPoint - wrong angle!");
}

void TPageData::UnCalcPointF(double& aX, double& aY) const {
  Transform(aX, aY, true, "TPageData.UnCalcPoint - wrong angle!");
}

// Finds the sheet point that lies at the plotter's zero. With a sheet length of 100 and a turn of
// 90 degrees that is (100, 0).
void TPageData::GetOriginPoint(std::int32_t& aX, std::int32_t& aY) const {
  aX = 0;
  aY = 0;
  UnCalcPoint(aX, aY);
}

// Tells for the plotter's x and y whether they grow (1) or shrink (-1) as the sheet coordinate
// they follow grows. At 90 degrees the plotter's x is the sheet's y, and its y is the length minus
// the sheet's x, hence {1, -1}.
TPagePoint TPageData::GetDirection() const {
  std::int32_t lRotation = 0;
  TMirrors lMirror = 0;
  GetEffectiveModificator(lRotation, lMirror);
  TPagePoint lResult;
  switch (lRotation) {
    case 0: lResult = {1, 1}; break;
    case 90: lResult = {1, -1}; break;
    case 180: lResult = {-1, -1}; break;
    case 270: lResult = {-1, 1}; break;
    default: throw Exception("TPageData.GetDirection - wrong angle!");
  }
  if ((lMirror & HorizontalBit) != 0) lResult.X = -lResult.X;
  if ((lMirror & VerticalBit) != 0) lResult.Y = -lResult.Y;
  return lResult;
}

// The order of the writes is the file format and has to match the newest branch of Load. The
// plotter cuts are stored along with the originals, so loading need not order them again.
bool TPageData::Save(TZrBinaryStream& aStream) const {
  aStream.WriteModuleVersion();
  aStream.WriteInteger(theIndex);
  aStream.WriteInteger(theRotation);
  aStream.WriteInteger(theMirror);
  aStream.WriteInteger(theStatus);
  theTrueOrigCuts->Save(aStream);
  theCuts->Save(aStream);
  TLayoutStreamData::SaveToStream(aStream, *thePlotterInfo);
  aStream.WriteInteger(theKerf);
  aStream.WriteInteger(theSheetLength);
  aStream.WriteInteger(theSheetWidth);
  aStream.WriteInteger(theSheetEdgingLeft);
  aStream.WriteInteger(theSheetEdgingTop);
  aStream.WriteInteger(theSheetEdgingRight);
  aStream.WriteInteger(theSheetEdgingBottom);
  return true;
}

bool TPageData::Load(TZrBinaryStream& aStream) {
  // The version read here steers everything below, including the plotter block, which has none of
  // its own.
  const std::uint16_t lVersion = aStream.ReadModuleVersionInRanges({{5, 12}, {20, 65}});
  theIndex = aStream.ReadInteger();
  theRotation = aStream.ReadInteger();
  theMirror = static_cast<TMirrors>(aStream.ReadInteger());
  // The saved flag is dropped on loading, whatever the file holds; the other status bits are kept.
  theStatus = static_cast<TPageStatuses>(aStream.ReadInteger() & ~PageStatusBit(sSaved));
  theTrueOrigCuts->Load(aStream);
  // Versions up to 23 hold one more list of cuts in between. It is read and thrown away to bring
  // the stream to the plotter cuts.
  if (lVersion <= 23) {
    TCuts lDropped;
    lDropped.Load(aStream);
  }
  theCuts->Load(aStream);
  TLayoutStreamData::LoadFromStream(lVersion, aStream, *thePlotterInfo);

  // These versions end with width and length, in that order, and have neither kerf nor edging.
  if (lVersion <= 23) {
    theSheetWidth = aStream.ReadInteger() * 10;
    theSheetLength = aStream.ReadInteger() * 10;
    theKerf = 0;
    theSheetEdgingLeft = theSheetEdgingTop = theSheetEdgingRight = theSheetEdgingBottom = 0;
    return true;
  }
  // Files before version 55 hold tenths; a value that no longer fits once scaled is a damaged file.
  const std::int64_t lScale = lVersion <= 54 ? 10 : 1;
  // Multiplies in 64 bits so that the range test sees the true product: a stored 3210 becomes
  // 32100, while 300000000 would become 3000000000 and throws.
  const auto lRead = [&]() -> std::int32_t {
    const std::int64_t lValue = static_cast<std::int64_t>(aStream.ReadInteger()) * lScale;
    if (lValue < std::numeric_limits<std::int32_t>::min() || lValue > std::numeric_limits<std::int32_t>::max())
      throw Exception("Page data value out of range");
    return static_cast<std::int32_t>(lValue);
  };
  theKerf = lRead();
  // Up to version 31 the width comes before the length. Both are plain Integers, so a mix-up would
  // go unnoticed and exchange the sheet's sides.
  if (lVersion <= 31) {
    theSheetWidth = lRead();
    theSheetLength = lRead();
  } else {
    theSheetLength = lRead();
    theSheetWidth = lRead();
  }
  theSheetEdgingLeft = lRead();
  theSheetEdgingTop = lRead();
  theSheetEdgingRight = lRead();
  theSheetEdgingBottom = lRead();
  return true;
}
