/*
 * Copies a plotter description from one object to another and moves it to and from a page's binary
 * stream. The stream block carries no names, lengths or version of its own, so the order and width
 * of the writes are the format, and the loader has to follow them step for step. The loader picks
 * the layout by the version of the surrounding page, while the saver writes just the newest one.
 * Both stream methods are static and work through the interface, so they serve any plotter
 * description.
 */
#include "Layout/uLayoutStreamData.h"

#include "uZrBinaryStream.h"

// Reads through the interface alone, so the source may be another implementation. The any-shape
// flag is copied here, although the stream block leaves it out.
void TLayoutStreamData::Assign(const IPlotterInfo& aOther) {
  thePlotterType = aOther.GetPlotterType();
  theMaterialKinds = aOther.GetMaterialKinds();
  theAxisX = aOther.GetAxisX();
  theAxisY = aOther.GetAxisY();
  theSizeX = aOther.GetSizeX();
  theSizeY = aOther.GetSizeY();
  theCanCrossCuts = aOther.GetCanCrossCuts();
  theFullCutsOnly = aOther.GetFullCutsOnly();
  theCanCutAnyShapes = aOther.GetCanCutAnyShapes();
  theStripCuts = aOther.GetStripCuts();
  theMaxStripeWidth = aOther.GetMaxStripeWidth();
  theCutsDepthOn = aOther.GetCutsDepthOn();
  theCutsDepth = aOther.GetCutsDepth();
  theCutsDepthIncMargins = aOther.GetCutsDepthIncMargins();
  theTwoDimensionMoves = aOther.GetTwoDimensionMoves();
  thePrefferedDirection = aOther.GetPrefferedDirection();
  theMarginWest = aOther.GetMarginWest();
  theMarginNorth = aOther.GetMarginNorth();
  theMarginEast = aOther.GetMarginEast();
  theMarginSouth = aOther.GetMarginSouth();
  theBridgeMoveDirection = aOther.GetBridgeMoveDirection();
  theBridgeSize = aOther.GetBridgeSize();
  theHeadSize = aOther.GetHeadSize();
  theHeadKnifeSpace = aOther.GetHeadKnifeSpace();
  theDefaultRotation = aOther.GetDefaultRotation();
  theDefaultMirror = aOther.GetDefaultMirror();
}

// Writes the layout that LoadFromStream expects for versions above 57. A value added, dropped or
// moved here needs a matching version test there, or everything after it in the page is read from
// the wrong place.
void TLayoutStreamData::SaveToStream(TZrBinaryStream& aStream, const IPlotterInfo& aPlotterInfo) {
  aStream.WriteInteger(aPlotterInfo.GetPlotterType());
  aStream.WriteByte(aPlotterInfo.GetMaterialKinds());
  aStream.WriteInteger(aPlotterInfo.GetAxisX());
  aStream.WriteInteger(aPlotterInfo.GetAxisY());
  aStream.WriteCardinal(aPlotterInfo.GetSizeX());
  aStream.WriteCardinal(aPlotterInfo.GetSizeY());
  aStream.WriteBoolean(aPlotterInfo.GetCanCrossCuts());
  aStream.WriteBoolean(aPlotterInfo.GetFullCutsOnly());
  // One byte, as the loader reads it from version 45 on; most other enumerations here take an
  // Integer.
  aStream.WriteByte(aPlotterInfo.GetStripCuts());
  aStream.WriteInteger(aPlotterInfo.GetMaxStripeWidth());
  aStream.WriteBoolean(aPlotterInfo.GetCutsDepthOn());
  aStream.WriteCardinal(aPlotterInfo.GetCutsDepth());
  aStream.WriteBoolean(aPlotterInfo.GetCutsDepthIncMargins());
  aStream.WriteBoolean(aPlotterInfo.GetTwoDimensionMoves());
  aStream.WriteInteger(aPlotterInfo.GetPrefferedDirection());
  aStream.WriteCardinal(aPlotterInfo.GetMarginWest());
  aStream.WriteCardinal(aPlotterInfo.GetMarginNorth());
  aStream.WriteCardinal(aPlotterInfo.GetMarginEast());
  aStream.WriteCardinal(aPlotterInfo.GetMarginSouth());
  aStream.WriteInteger(aPlotterInfo.GetBridgeMoveDirection());
  aStream.WriteCardinal(aPlotterInfo.GetBridgeSize());
  aStream.WriteCardinal(aPlotterInfo.GetHeadSize());
  aStream.WriteCardinal(aPlotterInfo.GetHeadKnifeSpace());
  aStream.WriteInteger(aPlotterInfo.GetDefaultRotation());
  aStream.WriteInteger(aPlotterInfo.GetDefaultMirror());
}

// Each value is set as soon as it is read, so a read that throws midway leaves the description
// partly replaced.
void TLayoutStreamData::LoadFromStream(std::uint16_t aFileVersion, TZrBinaryStream& aStream,
                                       IPlotterInfo& aPlotterInfo) {
  // Enumerations and sets travel as Integers; the values keep the low byte as the one-byte types do.
  aPlotterInfo.SetPlotterType(static_cast<TPlotterType>(aStream.ReadInteger()));
  // Blocks up to version 41 have no byte here; reading one would shift all that follows.
  if (aFileVersion > 41) aPlotterInfo.SetMaterialKinds(aStream.ReadByte());
  aPlotterInfo.SetAxisX(static_cast<TAxisDirection>(aStream.ReadInteger()));
  aPlotterInfo.SetAxisY(static_cast<TAxisDirection>(aStream.ReadInteger()));
  // Written as Cardinals; the same four bytes whichever way they are read.
  aPlotterInfo.SetSizeX(aStream.ReadCardinal());
  aPlotterInfo.SetSizeY(aStream.ReadCardinal());
  aPlotterInfo.SetCanCrossCuts(aStream.ReadBoolean());
  // These cut settings came into the block together, so for versions up to 23 the description
  // keeps what it held before the call.
  if (aFileVersion > 23) {
    aPlotterInfo.SetFullCutsOnly(aStream.ReadBoolean());
    // Versions 24 to 44 hold a Boolean here, which tells two strip directions apart and cannot
    // express scNone: true becomes scByLength, false scByWidth.
    if (aFileVersion >= 45)
      aPlotterInfo.SetStripCuts(static_cast<TStripCutting>(aStream.ReadByte()));
    else
      aPlotterInfo.SetStripCuts(aStream.ReadBoolean() ? scByLength : scByWidth);
    // Sits between older values, so it has its own test: a version 50 block goes straight from the
    // strip setting to the depth switch.
    if (aFileVersion > 57) aPlotterInfo.SetMaxStripeWidth(aStream.ReadInteger());
    aPlotterInfo.SetCutsDepthOn(aStream.ReadBoolean());
    aPlotterInfo.SetCutsDepth(aStream.ReadCardinal());
    aPlotterInfo.SetCutsDepthIncMargins(aStream.ReadBoolean());
  }
  aPlotterInfo.SetTwoDimensionMoves(aStream.ReadBoolean());
  // Versions 45 to 47 lack this value; both older and newer blocks have it.
  if (aFileVersion < 45 || aFileVersion >= 48)
    aPlotterInfo.SetPrefferedDirection(static_cast<TMoveDirection>(aStream.ReadInteger()));
  aPlotterInfo.SetMarginWest(aStream.ReadCardinal());
  aPlotterInfo.SetMarginNorth(aStream.ReadCardinal());
  aPlotterInfo.SetMarginEast(aStream.ReadCardinal());
  aPlotterInfo.SetMarginSouth(aStream.ReadCardinal());
  aPlotterInfo.SetBridgeMoveDirection(static_cast<TMoveDirection>(aStream.ReadInteger()));
  aPlotterInfo.SetBridgeSize(aStream.ReadCardinal());
  aPlotterInfo.SetHeadSize(aStream.ReadCardinal());
  aPlotterInfo.SetHeadKnifeSpace(aStream.ReadCardinal());
  // The block ends earlier before version 7. Zeros are set instead of keeping old values, because
  // a leftover turn or mirror would change how the page maps its points.
  if (aFileVersion >= 7) {
    aPlotterInfo.SetDefaultRotation(aStream.ReadInteger());
    aPlotterInfo.SetDefaultMirror(static_cast<TMirrors>(aStream.ReadInteger()));
  } else {
    aPlotterInfo.SetDefaultRotation(0);
    aPlotterInfo.SetDefaultMirror(0);
  }
}
