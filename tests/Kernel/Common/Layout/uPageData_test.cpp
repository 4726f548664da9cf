/*
 * Checks how a page turns its layout cuts into plotter cuts, converts points between the two
 * coordinate systems and stores itself. A TPageData keeps the layout cuts as given
 * (GetTrueOrigCuts) and derives the plotter cuts (GetCuts) from them, using the sheet size, its
 * rotation and mirror and the plotter settings. The tests set the sheet size before they add cuts,
 * and a later change of rotation or plotter derives the plotter cuts again. A saved page carries
 * both cut lists, and the helpers for old versions write the byte layouts that the loader still
 * accepts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Layout/uCuts.h"
#include "Layout/uLayoutStreamData.h"
#include "Layout/uPageData.h"
#include "support/KvModelTestSupport.h"
#include "uZrBinaryStream.h"

using KvModelTest::Outcome;

namespace {

constexpr TMirrors H = MirrorBit(mHorizontal);
constexpr TMirrors V = MirrorBit(mVertical);

// The index -1 appends, so GetTrueOrigCuts lists the cuts in the order they were added.
void AddLine(TCuts& aCuts, int32_t aX0, int32_t aY0, int32_t aX1, int32_t aY1) {
  aCuts.Add(-1)->SetLine(aX0, aY0, aX1, aY1);
}

// Each text gives the start before the end, so a comparison notices a reversed cut as well as a
// changed order.
std::vector<std::string> Lines(const TCuts& aCuts) {
  std::vector<std::string> lLines;
  for (int32_t i = 0; i < aCuts.Count(); ++i) {
    const TCut* lCut = aCuts.GetIndex(i);
    lLines.push_back(std::to_string(lCut->GetPosX()) + "," + std::to_string(lCut->GetPosY()) + "-" +
                     std::to_string(lCut->GetTarX()) + "," + std::to_string(lCut->GetTarY()));
  }
  return lLines;
}

// A 1000 x 600 page with edging (10, 20, 30, 40) and kerf 4.
void SetSheet(TPageData& aPage) {
  aPage.SetSheetLength(1000);
  aPage.SetSheetWidth(600);
  aPage.SetSheetEdgingLeft(10);
  aPage.SetSheetEdgingTop(20);
  aPage.SetSheetEdgingRight(30);
  aPage.SetSheetEdgingBottom(40);
  aPage.SetKerf(4);
}

std::string Save(const TPageData& aPage) {
  std::stringstream lStream;
  TZrBinaryStream lBinary(lStream);
  EXPECT_TRUE(aPage.Save(lBinary));
  return lStream.str();
}

void Load(TPageData& aPage, const std::string& aBytes) {
  std::stringstream lStream(aBytes);
  TZrBinaryStream lBinary(lStream);
  EXPECT_TRUE(aPage.Load(lBinary));
}

// A plotter block as a page of module version aVersion stores it (default description values).
void WriteOldPlotterBlock(TZrBinaryStream& aOut, uint16_t aVersion) {
  // The block grows with the version: 66 bytes for 23, 74 for 31, 75 for 54 and 79 for 60. The
  // order of the writes is the format itself, and one field too many or too few would shift
  // everything the page reads after it.
  aOut.WriteInteger(ptCNC);
  if (aVersion > 41) aOut.WriteByte(MaterialKindBit(mk2D));
  aOut.WriteInteger(adEast);
  aOut.WriteInteger(adSouth);
  aOut.WriteInteger(200);
  aOut.WriteInteger(100);
  aOut.WriteBoolean(false);
  if (aVersion > 23) {
    aOut.WriteBoolean(true);
    if (aVersion >= 45)
      aOut.WriteByte(scNone);
    else
      aOut.WriteBoolean(true);
    if (aVersion > 57) aOut.WriteInteger(120000);
    aOut.WriteBoolean(false);
    aOut.WriteInteger(0);
    aOut.WriteBoolean(false);
  }
  aOut.WriteBoolean(true);
  if (aVersion < 45 || aVersion >= 48) aOut.WriteInteger(mdAny);
  for (int i = 0; i < 4; ++i) aOut.WriteInteger(5);
  aOut.WriteInteger(mdAlongX);
  aOut.WriteInteger(10);
  aOut.WriteInteger(10);
  aOut.WriteInteger(5);
  if (aVersion >= 7) {
    aOut.WriteInteger(0);
    aOut.WriteInteger(0);
  }
}

// An empty cut block of the given version (the layouts of 7-54 have no flags).
void WriteEmptyCuts(TZrBinaryStream& aOut, uint16_t aVersion) {
  // A cut block starts with a version of its own, separate from the one at the start of the page.
  aOut.WriteWord(aVersion);
  aOut.WriteInteger(0);
  if (aVersion >= 57) {
    aOut.WriteBoolean(true);
    aOut.WriteBoolean(true);
  }
}

}  // namespace

TEST(TPageDataTest, NewPageHasNoIndexAndDefaultPlotterWithoutTurn) {
  TPageData lPage;
  EXPECT_EQ(lPage.GetIndex(), -1);
  EXPECT_EQ(lPage.GetRotation(), 0);
  EXPECT_EQ(lPage.GetMirror(), 0);
  ASSERT_TRUE(lPage.GetPlotterInfo());
  int32_t lRotation = -1;
  TMirrors lMirror = 0xFF;
  lPage.GetEffectiveModificator(lRotation, lMirror);
  EXPECT_EQ(lRotation, 0);
  EXPECT_EQ(lMirror, 0);
  EXPECT_EQ(lPage.GetDirection(), (TPagePoint{1, 1}));
}

TEST(TPageDataTest, DefaultPlotterKeepsLayoutCutsOrientedFromOrigin) {
  TPageData lPage;
  SetSheet(lPage);
  TCuts lCuts;
  AddLine(lCuts, 500, 600, 500, 0);  // runs towards the origin: reversed by the plotter's two-way moves
  AddLine(lCuts, 0, 300, 500, 300);
  lPage.SetCuts(&lCuts);
  EXPECT_EQ(Lines(lPage.GetTrueOrigCuts()), (std::vector<std::string>{"500,600-500,0", "0,300-500,300"}));
  // The first cut now ends at (500, 600). From there the second starts at (500, 300), which is 300
  // away, and not at (0, 300), about 583 away, so both cuts are reversed while the layout list
  // stays as given.
  EXPECT_EQ(Lines(lPage.GetCuts()), (std::vector<std::string>{"500,0-500,600", "500,300-0,300"}));

  lPage.SetCuts(nullptr);
  EXPECT_EQ(lPage.GetTrueOrigCuts().Count(), 0);
  EXPECT_EQ(lPage.GetCuts().Count(), 0);
}

// The plotter axes contribute a turn and a mirror of their own. Default and page rotation are
// added and brought into one full turn, and equal mirrors cancel out. With x west and y north the
// axes give H and V, the default mirror gives H and V again, so 0 remains, and the rotation is 0 +
// 90 = 90.
TEST(TPageDataTest, EffectiveModificatorFollowsPlotterAxes) {
  // x axis, y axis, default rotation, default mirror, page rotation -> effective rotation and mirror.
  const std::vector<std::tuple<TAxisDirection, TAxisDirection, int32_t, TMirrors, int32_t, int32_t, TMirrors>> lCases =
      {
          {adEast, adSouth, 0, 0, 0, 0, 0},
          {adEast, adWest, 0, 0, 0, 90, V},  // y pointing west: turned a quarter and mirrored vertically
          {adWest, adSouth, 0, 0, 0, 0, H},
          {adSouth, adEast, 0, 0, 0, 90, H},
          {adEast, adNorth, 0, 0, 0, 0, V},
          {adEast, adSouth, 270, H, 180, 90, H},  // 450 brought into [0, 360)
          {adEast, adSouth, -90, 0, 0, 270, 0},
          {adWest, adNorth, 0, H | V, 90, 90, 0},  // the axes undo the default mirror
      };
  for (const auto& [lAxisX, lAxisY, lDefaultRotation, lDefaultMirror, lPageRotation, lRotation, lMirror] : lCases) {
    TPageData lPage;
    auto lPlotter = std::make_shared<TLayoutStreamData>();
    lPlotter->SetAxisX(lAxisX);
    lPlotter->SetAxisY(lAxisY);
    lPlotter->SetDefaultRotation(lDefaultRotation);
    lPlotter->SetDefaultMirror(lDefaultMirror);
    lPage.SetPlotterInfo(lPlotter);
    lPage.SetRotation(lPageRotation);
    int32_t lGotRotation = 0;
    TMirrors lGotMirror = 0;
    lPage.GetEffectiveModificator(lGotRotation, lGotMirror);
    EXPECT_EQ(lGotRotation, lRotation) << lAxisX << " " << lAxisY << " " << lDefaultRotation;
    EXPECT_EQ(lGotMirror, lMirror) << lAxisX << " " << lAxisY << " " << lDefaultRotation;
  }
}

// Runs 4 turns x 4 mirrors x 3 points. The far corner exposes a mix-up of length and width, and
// (123, 45) has no symmetry that could hide a wrong sign.
TEST(TPageDataTest, PointConversionIsInvertibleForEveryTurnAndMirror) {
  for (int32_t lRotation : {0, 90, 180, 270}) {
    for (TMirrors lMirror : {TMirrors(0), H, V, TMirrors(H | V)}) {
      TPageData lPage;
      SetSheet(lPage);
      lPage.SetRotation(lRotation);
      lPage.SetMirror(lMirror);
      for (const auto& [lX, lY] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1000, 600}, {123, 45}}) {
        int32_t lPx = lX, lPy = lY;
        lPage.CalcPoint(lPx, lPy);
        lPage.UnCalcPoint(lPx, lPy);
        EXPECT_EQ(lPx, lX) << lRotation << "/" << int(lMirror);
        EXPECT_EQ(lPy, lY) << lRotation << "/" << int(lMirror);
        // The fractions 0.25 and 0.5 are exact in binary, so adding them to or subtracting them
        // from whole sheet sizes causes no rounding.
        double lFx = lX + 0.25, lFy = lY + 0.5;
        lPage.CalcPointF(lFx, lFy);
        lPage.UnCalcPointF(lFx, lFy);
        EXPECT_DOUBLE_EQ(lFx, lX + 0.25);
        EXPECT_DOUBLE_EQ(lFy, lY + 0.5);
      }
    }
  }
}

// At 90 degrees (x, y) becomes (y, 1000 - x), so (100, 50) gives (50, 900). The mirror comes after
// the turn and uses the height of the turned page: with V, 900 becomes 1000 - 900 = 100.
TEST(TPageDataTest, PointConversionTable) {
  // Page rotation, mirror -> the plotter coordinates of the layout point (100, 50) on 1000 x 600, the origin, and
  // the axis signs.
  const std::vector<std::tuple<int32_t, TMirrors, TPagePoint, TPagePoint, TPagePoint>> lCases = {
      {0, 0, {100, 50}, {0, 0}, {1, 1}},           {90, 0, {50, 900}, {1000, 0}, {1, -1}},
      {180, 0, {900, 550}, {1000, 600}, {-1, -1}}, {270, 0, {550, 100}, {0, 600}, {-1, 1}},
      {0, H, {900, 50}, {1000, 0}, {-1, 1}},       {90, V, {50, 100}, {0, 0}, {1, 1}},
  };
  for (const auto& [lRotation, lMirror, lPoint, lOrigin, lDirection] : lCases) {
    TPageData lPage;
    SetSheet(lPage);
    lPage.SetRotation(lRotation);
    lPage.SetMirror(lMirror);
    int32_t lX = 100, lY = 50;
    lPage.CalcPoint(lX, lY);
    EXPECT_EQ((TPagePoint{lX, lY}), lPoint) << lRotation << "/" << int(lMirror);
    // The origin is the layout point that lands on plotter (0, 0), not the converted layout
    // origin. At 90 degrees (1000, 0) lands there, while (0, 0) would go to (0, 1000).
    lPage.GetOriginPoint(lX, lY);
    EXPECT_EQ((TPagePoint{lX, lY}), lOrigin) << lRotation << "/" << int(lMirror);
    // Each sign belongs to a plotter axis. At 90 degrees plotter x grows with layout y, giving 1,
    // and plotter y falls as layout x grows, giving -1.
    EXPECT_EQ(lPage.GetDirection(), lDirection) << lRotation << "/" << int(lMirror);
  }
}

TEST(TPageDataTest, TurnedPageTurnsCutsAndEdging) {
  TPageData lPage;
  SetSheet(lPage);
  TCuts lCuts;
  AddLine(lCuts, 0, 100, 1000, 100);
  lPage.SetCuts(&lCuts);
  // The cuts are already set, so the rotation itself has to derive the plotter cuts again. The
  // start (0, 100) goes to (100, 1000) and the end (1000, 100) to (100, 0).
  lPage.SetRotation(90);
  // (x, y) -> (y, L - x): the horizontal cut at y 100 becomes the vertical cut at x 100 (a single cut is not
  // reordered or reoriented).
  EXPECT_EQ(Lines(lPage.GetCuts()), (std::vector<std::string>{"100,1000-100,0"}));
  EXPECT_EQ(Lines(lPage.GetTrueOrigCuts()), (std::vector<std::string>{"0,100-1000,100"}));
}

TEST(TPageDataTest, WrongAnglesFailWithTheirMessages) {
  TPageData lPage;
  SetSheet(lPage);
  lPage.SetRotation(45);  // no cuts: nothing to turn
  int32_t lX = 0, lY = 0;
  double lFx = 0, lFy = 0;
  // The setter accepted 45, and the failure comes only when the angle is used. CalcPointF reports
  // the name CalcPoint, and GetOriginPoint reports UnCalcPoint, the conversion that leads from
  // plotter (0, 0) back to the layout.
  EXPECT_EQ(Outcome([&] { lPage.CalcPoint(lX, lY); }), "Exception: TPageData.CalcPoint - wrong angle!");
  EXPECT_EQ(Outcome([&] { lPage.UnCalcPoint(lX, lY); }), "Exception: TPageData.UnCalcPoint - wrong angle!");
  EXPECT_EQ(Outcome([&] { lPage.CalcPointF(lFx, lFy); }), "Exception: TPageData.CalcPoint - wrong angle!");
  EXPECT_EQ(Outcome([&] { lPage.GetOriginPoint(lX, lY); }), "Exception: TPageData.UnCalcPoint - wrong angle!");
  EXPECT_EQ(Outcome([&] { (void)lPage.GetDirection(); }), "Exception: TPageData.GetDirection - wrong angle!");

  TCuts lCuts;
  AddLine(lCuts, 0, 100, 1000, 100);
  EXPECT_EQ(Outcome([&] { lPage.SetCuts(&lCuts); }), "Exception: TCuts.Rotate - wrong angle!");
}

TEST(TPageDataTest, CutOrderingFailureReachesTheCaller) {
  // Strips by length with a depth limit of 1: the first full cuts are vertical (stage 1), the horizontal cuts
  // inside the strips would be stage 2.
  TPageData lPage;
  lPage.SetSheetLength(1000);
  lPage.SetSheetWidth(1000);
  auto lPlotter = std::make_shared<TLayoutStreamData>();
  lPlotter->SetStripCuts(scByLength);
  lPlotter->SetCutsDepthOn(true);
  lPlotter->SetCutsDepth(1);
  lPlotter->SetCutsDepthIncMargins(true);
  lPage.SetPlotterInfo(lPlotter);
  TCuts lCuts;
  AddLine(lCuts, 500, 0, 500, 1000);
  // This cut spans only the left strip, from x 0 to 500, so it has to wait for the cut at x 500.
  AddLine(lCuts, 0, 300, 500, 300);
  EXPECT_EQ(Outcome([&] { lPage.SetCuts(&lCuts); }), "Exception: Max cut depth exceeded!");
  // The layout cuts are stored before the plotter cuts are derived, so the failure leaves both
  // originals and an empty plotter list, not a half-made one.
  EXPECT_EQ(lPage.GetTrueOrigCuts().Count(), 2);
  EXPECT_EQ(lPage.GetCuts().Count(), 0);

  // Setting the plotter again derives the cuts from the originals kept above, without a second
  // SetCuts.
  lPlotter->SetCutsDepth(2);
  lPage.SetPlotterInfo(lPlotter);
  EXPECT_EQ(lPage.GetCuts().Count(), 2);
}

TEST(TPageDataTest, CopyAndAssignTakeEverythingButTheIndex) {
  TPageData lPage;
  SetSheet(lPage);
  lPage.SetIndex(7);
  lPage.SetStatus(PageStatusBit(sPlotted));
  TCuts lCuts;
  AddLine(lCuts, 0, 100, 1000, 100);
  lPage.SetCuts(&lCuts);
  lPage.SetMirror(H);
  lPage.GetPlotterInfo()->SetSizeX(777);

  TPageData lCopy(lPage);
  EXPECT_EQ(lCopy.GetIndex(), -1);
  EXPECT_EQ(lCopy.GetMirror(), H);
  EXPECT_EQ(lCopy.GetStatus(), PageStatusBit(sPlotted));
  EXPECT_EQ(Lines(lCopy.GetCuts()), Lines(lPage.GetCuts()));
  // A copied page gets a settings object of its own, so a later change to one page's plotter does
  // not reach the other.
  EXPECT_NE(lCopy.GetPlotterInfo(), lPage.GetPlotterInfo());
  EXPECT_EQ(lCopy.GetPlotterInfo()->GetSizeX(), 777u);
  EXPECT_EQ(lCopy.GetSheetEdgingBottom(), 40);

  TPageData lOther;
  lOther.SetIndex(3);
  const auto lOwnPlotter = lOther.GetPlotterInfo();
  lOther.Assign(lPage);
  EXPECT_EQ(lOther.GetIndex(), 3);
  // Assign copies the values into the existing settings object and does not replace it, so a
  // pointer taken earlier, such as lOwnPlotter, still belongs to the page and shows the new 777.
  EXPECT_EQ(lOther.GetPlotterInfo(), lOwnPlotter);
  EXPECT_EQ(lOwnPlotter->GetSizeX(), 777u);
  EXPECT_EQ(Lines(lOther.GetTrueOrigCuts()), Lines(lPage.GetTrueOrigCuts()));
  EXPECT_EQ(lOther.GetKerf(), 4);

  lOther.Clear();
  EXPECT_EQ(lOther.GetIndex(), 3);
  EXPECT_EQ(lOther.GetPlotterInfo(), lOwnPlotter);
  EXPECT_EQ(lOther.GetCuts().Count(), 0);
  EXPECT_EQ(lOther.GetMirror(), 0);
  EXPECT_EQ(lOther.GetSheetLength(), 0);
}

TEST(TPageDataTest, SaveLoadKeepsStoredPlotterCutsAndDropsSaved) {
  TPageData lPage;
  SetSheet(lPage);
  lPage.SetIndex(4);
  lPage.SetStatus(PageStatusBit(sPlotted) | PageStatusBit(sSaved));
  TCuts lCuts;
  AddLine(lCuts, 0, 100, 1000, 100);
  AddLine(lCuts, 300, 0, 300, 100);
  lPage.SetCuts(&lCuts);
  lPage.SetRotation(180);
  lPage.GetPlotterInfo()->SetHeadSize(33);
  // Plotter cuts that regeneration would not make: the loader must take them as stored.
  lPage.GetCuts().Add(-1)->SetLine(1, 2, 3, 2);
  const std::vector<std::string> lStoredCuts = Lines(lPage.GetCuts());

  TPageData lLoaded;
  Load(lLoaded, Save(lPage));
  EXPECT_EQ(lLoaded.GetIndex(), 4);
  EXPECT_EQ(lLoaded.GetRotation(), 180);
  EXPECT_EQ(lLoaded.GetStatus(), PageStatusBit(sPlotted));
  EXPECT_EQ(Lines(lLoaded.GetTrueOrigCuts()), Lines(lPage.GetTrueOrigCuts()));
  EXPECT_EQ(Lines(lLoaded.GetCuts()), lStoredCuts);
  EXPECT_EQ(lLoaded.GetPlotterInfo()->GetHeadSize(), 33u);
  EXPECT_EQ(std::make_tuple(lLoaded.GetKerf(), lLoaded.GetSheetLength(), lLoaded.GetSheetWidth()),
            std::make_tuple(4, 1000, 600));
  EXPECT_EQ(std::make_tuple(lLoaded.GetSheetEdgingLeft(), lLoaded.GetSheetEdgingTop(), lLoaded.GetSheetEdgingRight(),
                            lLoaded.GetSheetEdgingBottom()),
            std::make_tuple(10, 20, 30, 40));
}

// The stored numbers stay the same and the version decides how they are read. Up to 54 they count
// ten times as much: length 100 becomes 1000 and kerf 2 becomes 20, while version 60 takes them as
// they are. Version 23 stores neither kerf nor edging, so both come out as 0.
TEST(TPageDataTest, OlderVersionsConvertTheirSizes) {
  // Version -> kerf, length, width, edging left (the stored values are 2, 100, 60, 3 in the order of the version).
  const std::vector<std::tuple<uint16_t, int32_t, int32_t, int32_t, int32_t>> lCases = {
      {23, 0, 1000, 600, 0},
      {31, 20, 1000, 600, 30},
      {54, 20, 1000, 600, 30},
      {60, 2, 100, 60, 3},
  };
  for (const auto& [lVersion, lKerf, lLength, lWidth, lLeft] : lCases) {
    std::stringstream lStream;
    TZrBinaryStream lOut(lStream);
    lOut.WriteWord(lVersion);
    lOut.WriteInteger(2);  // index
    lOut.WriteInteger(90);
    lOut.WriteInteger(H);
    lOut.WriteInteger(PageStatusBit(sSaved));
    const uint16_t lCutsVersion = lVersion >= 55 ? 65 : lVersion;
    WriteEmptyCuts(lOut, lCutsVersion);
    // Pages up to version 23 hold three cut blocks and later ones two. Without the extra block the
    // loader would take the plotter block for cuts.
    if (lVersion <= 23) WriteEmptyCuts(lOut, lCutsVersion);
    WriteEmptyCuts(lOut, lCutsVersion);
    WriteOldPlotterBlock(lOut, lVersion);
    if (lVersion <= 23) {
      lOut.WriteInteger(60);
      lOut.WriteInteger(100);
    } else {
      lOut.WriteInteger(2);
      // Up to version 31 the width is stored first, so 60 followed by 100 still has to give length
      // 1000 and width 600.
      if (lVersion <= 31) {
        lOut.WriteInteger(60);
        lOut.WriteInteger(100);
      } else {
        lOut.WriteInteger(100);
        lOut.WriteInteger(60);
      }
      for (int i = 0; i < 4; ++i) lOut.WriteInteger(3);
    }
    TPageData lPage;
    Load(lPage, lStream.str());
    EXPECT_EQ(lPage.GetIndex(), 2) << lVersion;
    EXPECT_EQ(lPage.GetRotation(), 90) << lVersion;
    EXPECT_EQ(lPage.GetStatus(), 0) << lVersion;
    EXPECT_EQ(lPage.GetPlotterInfo()->GetPlotterType(), ptCNC) << lVersion;
    EXPECT_EQ(lPage.GetKerf(), lKerf) << lVersion;
    EXPECT_EQ(lPage.GetSheetLength(), lLength) << lVersion;
    EXPECT_EQ(lPage.GetSheetWidth(), lWidth) << lVersion;
    EXPECT_EQ(lPage.GetSheetEdgingLeft(), lLeft) << lVersion;
    EXPECT_EQ(lPage.GetSheetEdgingBottom(), lLeft) << lVersion;
  }

  // The stream holds nothing but the version word, so the version has to be refused before any
  // further field is read; otherwise the test would meet a read error and not this message.
  for (uint16_t lVersion : {4, 13, 66}) {
    std::stringstream lStream;
    TZrBinaryStream lOut(lStream);
    lOut.WriteWord(lVersion);
    TPageData lPage;
    EXPECT_EQ(Outcome([&] { Load(lPage, lStream.str()); }), "Exception: Wrong module version!") << lVersion;
  }
}
