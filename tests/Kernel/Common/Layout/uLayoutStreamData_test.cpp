/*
 * Checks how plotter settings are held in memory and stored as a binary block whose layout depends
 * on a version. Written and LoadBlock put a TZrBinaryStream over string streams, so a block is a
 * plain string that can be compared byte for byte. Changed supplies settings that differ from the
 * defaults, which lets a test tell a value that was read from one the loader left alone. The block
 * does not carry its version, so the caller has to pass it to the loader.
 */
#include "Layout/uLayoutStreamData.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "uZrBinaryStream.h"

namespace {

std::string Written(const std::function<void(TZrBinaryStream&)>& aWrite) {
  std::ostringstream lStream;
  TZrBinaryStream lBinary(lStream);
  aWrite(lBinary);
  return lStream.str();
}

// The end position is compared with the data size because a wrong version branch can still give
// plausible values while leaving bytes behind. After a failed read tellg gives -1, so reading too
// far fails the comparison as well.
void LoadBlock(std::uint16_t aVersion, const std::string& aData, IPlotterInfo& aInto) {
  std::istringstream lStream(aData);
  TZrBinaryStream lBinary(lStream);
  TLayoutStreamData::LoadFromStream(aVersion, lBinary, aInto);
  EXPECT_EQ(static_cast<std::streamoff>(aData.size()), static_cast<std::streamoff>(lStream.tellg()))
      << "version " << aVersion << " reads the whole block";
}

// Every setting changed away from its default.
TLayoutStreamData Changed() {
  TLayoutStreamData p;
  p.SetPlotterType(ptCNC);
  p.SetMaterialKinds(MaterialKindBit(mk2D));
  p.SetAxisX(adWest);
  p.SetAxisY(adNorth);
  // Above 2147483647, so the size has to pass through its four stored bytes without coming back as
  // a negative number.
  p.SetSizeX(4000000000u);
  p.SetSizeY(2);
  p.SetCanCrossCuts(true);
  p.SetFullCutsOnly(false);
  p.SetCanCutAnyShapes(false);
  p.SetStripCuts(scByWidth);
  // The negative width has to keep its sign in the block, and it stands out when an older block
  // does not store the field.
  p.SetMaxStripeWidth(-3);
  p.SetCutsDepthOn(true);
  p.SetCutsDepth(4);
  p.SetCutsDepthIncMargins(true);
  p.SetTwoDimensionMoves(false);
  p.SetPrefferedDirection(mdAlongY);
  p.SetMarginWest(6);
  p.SetMarginNorth(7);
  p.SetMarginEast(8);
  p.SetMarginSouth(9);
  p.SetBridgeMoveDirection(mdAny);
  p.SetBridgeSize(11);
  p.SetHeadSize(12);
  p.SetHeadKnifeSpace(13);
  p.SetDefaultRotation(270);
  p.SetDefaultMirror(MirrorBit(mHorizontal) | MirrorBit(mVertical));
  return p;
}

std::string SavedBlock(const IPlotterInfo& aInfo) {
  return Written([&](TZrBinaryStream& s) { TLayoutStreamData::SaveToStream(s, aInfo); });
}

TEST(TLayoutStreamData, DefaultsAndCopies) {
  const TLayoutStreamData p;
  EXPECT_EQ(ptUnknown, p.GetPlotterType());
  EXPECT_EQ(MaterialKindBit(mk1D) | MaterialKindBit(mk2D), p.GetMaterialKinds());
  EXPECT_EQ(adEast, p.GetAxisX());
  EXPECT_EQ(adSouth, p.GetAxisY());
  EXPECT_EQ(133u, p.GetSizeX());
  EXPECT_EQ(100u, p.GetSizeY());
  EXPECT_FALSE(p.GetCanCrossCuts());
  EXPECT_TRUE(p.GetFullCutsOnly());
  EXPECT_TRUE(p.GetCanCutAnyShapes());
  EXPECT_EQ(scNone, p.GetStripCuts());
  EXPECT_EQ(120000, p.GetMaxStripeWidth());
  EXPECT_FALSE(p.GetCutsDepthOn());
  EXPECT_EQ(0u, p.GetCutsDepth());
  EXPECT_FALSE(p.GetCutsDepthIncMargins());
  EXPECT_TRUE(p.GetTwoDimensionMoves());
  EXPECT_EQ(mdAny, p.GetPrefferedDirection());
  EXPECT_EQ(5u, p.GetMarginWest());
  EXPECT_EQ(5u, p.GetMarginNorth());
  EXPECT_EQ(5u, p.GetMarginEast());
  EXPECT_EQ(5u, p.GetMarginSouth());
  EXPECT_EQ(mdAlongX, p.GetBridgeMoveDirection());
  EXPECT_EQ(10u, p.GetBridgeSize());
  EXPECT_EQ(10u, p.GetHeadSize());
  EXPECT_EQ(5u, p.GetHeadKnifeSpace());
  EXPECT_EQ(0, p.GetDefaultRotation());
  EXPECT_EQ(0, p.GetDefaultMirror());

  const TLayoutStreamData lChanged = Changed();
  // The cast selects construction from the interface instead of the copy constructor of the class.
  const TLayoutStreamData lCopy(static_cast<const IPlotterInfo&>(lChanged));
  EXPECT_EQ(SavedBlock(lChanged), SavedBlock(lCopy));
  // The saved blocks do not contain this flag, so their equality above says nothing about it.
  EXPECT_FALSE(lCopy.GetCanCutAnyShapes());
  TLayoutStreamData lAssigned;
  lAssigned.Assign(lChanged);
  EXPECT_EQ(SavedBlock(lChanged), SavedBlock(lAssigned));
}

TEST(TLayoutStreamData, BlockRoundTripKeepsEveryStoredValue) {
  const TLayoutStreamData lSource = Changed();
  const std::string lData = SavedBlock(lSource);
  // 18 integers of four bytes and 7 values of one byte (material kinds, strip cuts and five
  // Booleans) make 72 + 7 = 79.
  EXPECT_EQ(79u, lData.size());
  TLayoutStreamData lLoaded;
  LoadBlock(65, lData, lLoaded);
  EXPECT_EQ(lData, SavedBlock(lLoaded));
  EXPECT_EQ(4000000000u, lLoaded.GetSizeX());
  EXPECT_TRUE(lLoaded.GetCanCutAnyShapes()) << "the any-shape flag is not stored and keeps the reader's value";

  TLayoutStreamData lDefaults;
  TLayoutStreamData lReader = Changed();
  // Loading the defaults over changed settings shows that stored fields are overwritten even when
  // the new value is false or 0.
  LoadBlock(65, SavedBlock(lDefaults), lReader);
  lReader.SetCanCutAnyShapes(true);
  EXPECT_EQ(SavedBlock(lDefaults), SavedBlock(lReader));
}

TEST(TLayoutStreamData, OlderBlocks) {
  // Version 44: the strip direction is a Boolean; no max stripe width before 58.
  TLayoutStreamData p44 = Changed();
  LoadBlock(44, Written([](TZrBinaryStream& s) {
              s.WriteInteger(1);
              s.WriteByte(MaterialKindBit(mk1D));
              for (int v : {2, 3, 50, 60}) s.WriteInteger(v);
              s.WriteBoolean(false);  // cross cuts
              s.WriteBoolean(true);   // full cuts only
              s.WriteBoolean(true);   // strips by length
              s.WriteBoolean(false);  // depth on
              s.WriteInteger(2);
              s.WriteBoolean(false);
              s.WriteBoolean(true);  // two-dimension moves
              s.WriteInteger(1);     // preferred direction
              // These are the four margins, the bridge direction and size, the head size, the
              // knife space, the rotation and the mirror, in stored order.
              for (int v : {21, 22, 23, 24, 0, 31, 32, 33, 90, 1}) s.WriteInteger(v);
            }),
            p44);
  EXPECT_EQ(ptCNC, p44.GetPlotterType());
  EXPECT_EQ(MaterialKindBit(mk1D), p44.GetMaterialKinds());
  EXPECT_EQ(adEast, p44.GetAxisX());
  EXPECT_EQ(50u, p44.GetSizeX());
  EXPECT_EQ(scByLength, p44.GetStripCuts());
  EXPECT_EQ(-3, p44.GetMaxStripeWidth()) << "kept";
  EXPECT_EQ(2u, p44.GetCutsDepth());
  EXPECT_EQ(mdAlongY, p44.GetPrefferedDirection());
  EXPECT_EQ(24u, p44.GetMarginSouth());
  EXPECT_EQ(33u, p44.GetHeadKnifeSpace());
  EXPECT_EQ(90, p44.GetDefaultRotation());
  EXPECT_EQ(1, p44.GetDefaultMirror());

  // Versions 45-47: the strip direction is a Byte and there is no preferred direction.
  TLayoutStreamData p46 = Changed();
  // After the two-dimension flag the margins follow directly. A loader that expected a preferred
  // direction here would take 21 for it and read every later field four bytes too far on.
  LoadBlock(46, Written([](TZrBinaryStream& s) {
              s.WriteInteger(0);
              s.WriteByte(1);
              for (int v : {2, 3, 50, 60}) s.WriteInteger(v);
              s.WriteBoolean(false);
              s.WriteBoolean(true);
              s.WriteByte(0);
              s.WriteBoolean(false);
              s.WriteInteger(2);
              s.WriteBoolean(false);
              s.WriteBoolean(true);
              for (int v : {21, 22, 23, 24, 0, 31, 32, 33, 0, 0}) s.WriteInteger(v);
            }),
            p46);
  EXPECT_EQ(1, p46.GetMaterialKinds());
  EXPECT_EQ(scNone, p46.GetStripCuts());
  EXPECT_EQ(mdAlongY, p46.GetPrefferedDirection()) << "kept";
  EXPECT_EQ(21u, p46.GetMarginWest());

  // Version 6: no material kinds, no guillotine block, no default rotation or mirror (both 0).
  TLayoutStreamData p6 = Changed();
  LoadBlock(6, Written([](TZrBinaryStream& s) {
              for (int v : {1, 2, 3, 50, 60}) s.WriteInteger(v);
              s.WriteBoolean(true);
              s.WriteBoolean(true);
              s.WriteInteger(2);
              for (int v : {21, 22, 23, 24, 0, 31, 32, 33}) s.WriteInteger(v);
            }),
            p6);
  EXPECT_EQ(MaterialKindBit(mk2D), p6.GetMaterialKinds()) << "kept";
  EXPECT_FALSE(p6.GetFullCutsOnly()) << "kept";
  EXPECT_EQ(scByWidth, p6.GetStripCuts()) << "kept";
  EXPECT_EQ(mdAny, p6.GetPrefferedDirection());
  // Changed set 270 degrees and both mirrors, so these zeros are written by the loader. Rotation
  // and mirror are reset when the block lacks them, while the fields checked above as kept are
  // left alone.
  EXPECT_EQ(0, p6.GetDefaultRotation());
  EXPECT_EQ(0, p6.GetDefaultMirror());
}

}  // namespace
