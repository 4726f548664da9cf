/*
 * Checks the cut list TCuts: identifiers, copying, curve lengths, the binary form and its older
 * versions, clean-up, turning and mirroring, and the order that Optimize produces. AddLine and
 * AddCurve fill a list, Lines reduces it to comparable ends, and Saved gives bytes that stand for
 * the stored state of the whole list. LoadInto and Outcome turn exceptions into strings, with "ok"
 * for a normal return. Optimize takes its settings from a TLayoutStreamData: guillotine order,
 * nearest-neighbour order and merging are selected there. Coordinates grow to the right and
 * downwards, so y 0 is the top edge of the sheet.
 */
#include "Layout/uCuts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "Base/uKvTools.h"
#include "Layout/uLayoutStreamData.h"
#include "support/KvModelTestSupport.h"
#include "uZrBinaryStream.h"

namespace {

using KvModelTest::Outcome;

// A value copy of a cut's identifier and end points, for comparing whole lists at once. Kind,
// control points, flags and shift distance are not part of it, so tests that depend on those check
// them separately or compare the output of Saved.
struct TLine {
  std::int32_t Id, PosX, PosY, TarX, TarY;
  friend bool operator==(const TLine&, const TLine&) = default;
};

// GoogleTest finds this operator through the namespace of TLine and prints readable cuts in a
// failure instead of raw bytes.
std::ostream& operator<<(std::ostream& aStream, const TLine& aLine) {
  return aStream << "#" << aLine.Id << " (" << aLine.PosX << "," << aLine.PosY << ")-(" << aLine.TarX << ","
                 << aLine.TarY << ")";
}

// The kind is not set, so this relies on a new cut being a straight line. A negative aId asks the
// list to choose the identifier. The returned pointer refers to the cut inside the list, so
// changes made through it are changes to the list.
TCut* AddLine(TCuts& aCuts, std::int32_t aId, std::int32_t aPosX, std::int32_t aPosY, std::int32_t aTarX,
              std::int32_t aTarY) {
  TCut* lCut = aCuts.Add(aId);
  lCut->SetLine(aPosX, aPosY, aTarX, aTarY);
  return lCut;
}

// Points come in drawing order: start, first control point, second control point, target. The
// binary form and the table in the rotation test put the target before the control points. Eight
// numbers are required, since the indexes up to 7 are used without a check.
TCut* AddCurve(TCuts& aCuts, std::int32_t aId, std::vector<std::int32_t> aPoints) {
  TCut* lCut = aCuts.Add(aId);
  lCut->SetKind(ckCurve);
  lCut->SetLine(aPoints[0], aPoints[1], aPoints[6], aPoints[7]);
  lCut->SetPosXp(aPoints[2]);
  lCut->SetPosYp(aPoints[3]);
  lCut->SetTarXp(aPoints[4]);
  lCut->SetTarYp(aPoints[5]);
  return lCut;
}

std::vector<TLine> Lines(const TCuts& aCuts) {
  std::vector<TLine> lLines;
  for (std::int32_t i = 0; i < aCuts.Count(); ++i) {
    const TCut& c = *aCuts[i];
    lLines.push_back({c.GetId(), c.GetPosX(), c.GetPosY(), c.GetTarX(), c.GetTarY()});
  }
  return lLines;
}

// The bytes hold the flags and the fields of each cut but not the identifier counter, so equal
// results from Saved do not prove equal counters; tests that care also call GetCurrentId.
std::string Saved(const TCuts& aCuts) {
  std::ostringstream lStream;
  TZrBinaryStream lBinary(lStream);
  EXPECT_TRUE(aCuts.Save(lBinary));
  return lStream.str();
}

// Builds input for Load field by field, which lets the tests produce older versions and damaged
// data that Save does not write.
std::string Written(const std::function<void(TZrBinaryStream&)>& aWrite) {
  std::ostringstream lStream;
  TZrBinaryStream lBinary(lStream);
  aWrite(lBinary);
  return lStream.str();
}

std::string LoadInto(TCuts& aCuts, const std::string& aData) {
  std::istringstream lStream(aData);
  TZrBinaryStream lBinary(lStream);
  return Outcome([&] { aCuts.Load(lBinary); });
}

// A negative request takes the counter's value, and so does an identifier already in use. A free
// identifier at or above the counter moves the counter to one past it (10 gives 11), and a free
// lower one is granted while the counter still goes up by one (1 moves it from 12 to 13).
TEST(TCuts, AddHandsOutFreeIdentifiersAndKeepsTheCounterAboveThem) {
  TCuts lCuts;
  EXPECT_EQ(0, lCuts.Add(-1)->GetId());
  EXPECT_EQ(1, lCuts.Add(-1)->GetId());
  EXPECT_EQ(2, lCuts.Add(-5)->GetId());
  EXPECT_EQ(3, lCuts.GetCurrentId());
  EXPECT_EQ(10, lCuts.Add(10)->GetId());
  EXPECT_EQ(11, lCuts.GetCurrentId());
  EXPECT_EQ(11, lCuts.Add(2)->GetId()) << "a used identifier gives the counter's value";
  EXPECT_EQ(12, lCuts.GetCurrentId());
  lCuts.Delete(1);
  EXPECT_EQ(1, lCuts.Add(1)->GetId()) << "a free lower identifier is taken";
  EXPECT_EQ(13, lCuts.GetCurrentId()) << "and the counter still grows";
  EXPECT_EQ(13, lCuts.Add(1)->GetId());

  // Cuts stay in the order of adding, not of identifier: the list now reads 0, 2, 10, 11, 1, 13,
  // so 10 is at index 2 and index 6 is the first one past the end.
  EXPECT_EQ(2, lCuts.IndexById(10));
  EXPECT_EQ(-1, lCuts.IndexById(99));
  // Delete takes an identifier and DeleteIndex a position. An unknown identifier ends up as
  // position -1, which is why the message shows -1 and not 99.
  EXPECT_EQ("EArgumentOutOfRangeException: List index out of bounds (-1)", Outcome([&] { lCuts.Delete(99); }));
  EXPECT_EQ("EArgumentOutOfRangeException: List index out of bounds (6)", Outcome([&] { lCuts.GetIndex(6); }));
  EXPECT_EQ("EArgumentOutOfRangeException: List index out of bounds (-1)", Outcome([&] { lCuts.DeleteIndex(-1); }));
  lCuts.DeleteIndex(0);
  EXPECT_EQ(-1, lCuts.IndexById(0));
  EXPECT_EQ(0, lCuts.Add(0)->GetId()) << "a deleted identifier is free again";
}

// The search compares the four end coordinates as stored. The same segment asked for from its
// other end is not found, and control points play no part in the match.
TEST(TCuts, IndexOfLineMatchesStartAndTargetInTheirOrientation) {
  TCuts lCuts;
  AddLine(lCuts, -1, 0, 10, 100, 10);
  AddCurve(lCuts, -1, {5, 5, 1, 1, 2, 2, 50, 50});
  EXPECT_EQ(0, lCuts.IndexOfLine(0, 10, 100, 10));
  EXPECT_EQ(-1, lCuts.IndexOfLine(100, 10, 0, 10));
  EXPECT_EQ(1, lCuts.IndexOfLine(5, 5, 50, 50)) << "the kind is not looked at";
}

// The identifiers are added in falling order so that the counter, 9, is neither one past the
// highest identifier nor the number of cuts. A copy that worked it out afresh from either would
// fail.
TEST(TCuts, CopyAndAssignKeepIdentifiersCounterAndFlags) {
  TCuts lSource;
  AddLine(lSource, 7, 1, 2, 3, 4)->SetNeedShift(true);
  AddCurve(lSource, 3, {1, 2, 3, 4, 5, 6, 7, 8})->SetShiftDistance(90);
  lSource.SetCanOptimize(false);
  lSource.SetCanRegenerate(false);

  TCuts lCopy(lSource);
  EXPECT_EQ(Saved(lSource), Saved(lCopy));
  EXPECT_EQ(9, lCopy.GetCurrentId()) << "7 set it to 8, the lower 3 added one";
  EXPECT_NE(lSource[0], lCopy[0]) << "the cuts are copies";

  TCuts lTarget;
  // The target starts with a cut of its own, which shows that Assign replaces the contents instead
  // of appending to them.
  AddLine(lTarget, 50, 0, 0, 1, 1);
  lTarget.Assign(lSource);
  EXPECT_EQ(Saved(lSource), Saved(lTarget));
  EXPECT_EQ(9, lTarget.GetCurrentId());
  EXPECT_EQ(-1, lTarget.IndexById(50));

  // Clear also puts the counter back to 0 and both flags back to true, so a cleared list behaves
  // like a new one.
  lTarget.Clear();
  EXPECT_EQ(0, lTarget.Count());
  EXPECT_EQ(0, lTarget.GetCurrentId());
  EXPECT_TRUE(lTarget.GetCanOptimize());
  EXPECT_TRUE(lTarget.GetCanRegenerate());
}

// The straight line is a 3-4-5 triangle scaled to 500. The first curve has its control points
// evenly spaced on a straight line, so its length has to equal the distance between its ends.
TEST(TCuts, CutLengthOfLinesAndCurves) {
  TCuts lCuts;
  EXPECT_DOUBLE_EQ(500.0, AddLine(lCuts, -1, 0, 0, 300, 400)->CalcLength());
  EXPECT_NEAR(300.0, AddCurve(lCuts, -1, {0, 0, 100, 0, 200, 0, 300, 0})->CalcLength(), 1e-9);
  // The usual cubic of a quarter circle of radius 100000, against a fine polyline along it.
  const double lQuarter = AddCurve(lCuts, -1, {0, 100000, 0, 44772, 44772, 0, 100000, 0})->CalcLength();
  double lPolyline = 0.0;
  // One coordinate of a cubic Bezier curve at t, with p0 and p3 as its ends and p1 and p2 as its
  // control points. It is called separately for x and y.
  const auto lAt = [](double t, double p0, double p1, double p2, double p3) {
    const double u = 1.0 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
  };
  // Summing 100000 short chords gives a reference that does not depend on the method under test.
  // Chords run slightly inside the arc, so the sum can fall short of the true length only by a
  // tiny amount.
  for (int i = 0; i < 100000; ++i) {
    const double t0 = i / 100000.0, t1 = (i + 1) / 100000.0;
    lPolyline += std::hypot(lAt(t1, 0, 0, 44772, 100000) - lAt(t0, 0, 0, 44772, 100000),
                            lAt(t1, 100000, 44772, 0, 0) - lAt(t0, 100000, 44772, 0, 0));
  }
  EXPECT_NEAR(lPolyline, lQuarter, 2.0);
  // The curve merely approximates the circle, hence the wider tolerance against pi / 2 * 100000,
  // about 157080, than against the polyline along the same curve.
  EXPECT_NEAR(100000.0 * std::numbers::pi / 2.0, lQuarter, 100.0);
  TCut* lOdd = AddLine(lCuts, -1, 0, 0, 300, 400);
  // A kind that is neither line nor curve has length 0 instead of raising, and so does a null cut.
  lOdd->SetKind(static_cast<TCutKind>(7));
  EXPECT_EQ(0.0, lOdd->CalcLength());
  EXPECT_EQ(0.0, CalcCutLength(nullptr));
}

// ---- binary form ----

TEST(TCuts, SaveAndLoadKeepEveryField) {
  TCuts lSource;
  TCut* lLine = AddLine(lSource, 4, 10, 20, 30, 40);
  lLine->SetNeedShift(true);
  lLine->SetShiftDistance(-77);
  // The target lies at both ends of the 32-bit range, so a narrower field or a scaling step on the
  // way through the stream would be noticed.
  AddCurve(lSource, 2, {1, -2, 3, 4, 5, 6, 2147483647, -2147483647 - 1});
  lSource.SetCanOptimize(false);
  lSource.SetCanRegenerate(true);

  const std::string lData = Saved(lSource);
  TCuts lLoaded;
  AddLine(lLoaded, 99, 0, 0, 5, 5);
  EXPECT_EQ("ok", LoadInto(lLoaded, lData));
  ASSERT_EQ(2, lLoaded.Count());
  // Saving the loaded list again and comparing bytes covers the stored fields at once; the single
  // checks below then show which getter each value belongs to.
  EXPECT_EQ(lData, Saved(lLoaded));
  const TCut& lCurve = *lLoaded[1];
  EXPECT_EQ(2, lCurve.GetId());
  EXPECT_EQ(ckCurve, lCurve.GetKind());
  EXPECT_EQ(3, lCurve.GetPosXp());
  EXPECT_EQ(6, lCurve.GetTarYp());
  EXPECT_EQ(-2147483647 - 1, lCurve.GetTarY());
  EXPECT_TRUE(lLoaded[0]->GetNeedShift());
  EXPECT_EQ(-77, lLoaded[0]->GetShiftDistance());
  EXPECT_FALSE(lLoaded.GetCanOptimize());
  EXPECT_TRUE(lLoaded.GetCanRegenerate());
  // The counter is not stored but follows from adding the cuts again on loading: 4 moves it to 5,
  // and the free lower 2 adds one more. The 99 that was there before has no effect.
  EXPECT_EQ(6, lLoaded.GetCurrentId());

  // The exact layout: version, count, flags, then per cut id, kind, eight points, need-shift, shift distance.
  const std::string lExpected = Written([](TZrBinaryStream& s) {
    s.WriteWord(65);
    s.WriteInteger(1);
    s.WriteBoolean(true);
    // The second flag is the one for regenerating; it is false here and the optimising flag true,
    // so swapping the two would change the bytes.
    s.WriteBoolean(false);
    s.WriteInteger(0);
    s.WriteByte(0);
    // A straight line still writes its control points, as four zeros after start and target, so
    // each cut takes the same number of bytes whatever its kind.
    for (int v : {1, 2, 3, 4, 0, 0, 0, 0}) s.WriteInteger(v);
    s.WriteBoolean(false);
    s.WriteInteger(0);
  });
  TCuts lOne;
  AddLine(lOne, -1, 1, 2, 3, 4);
  lOne.SetCanRegenerate(false);
  EXPECT_EQ(lExpected, Saved(lOne));
}

// The version word at the front selects the layout. The same lCuts is loaded several times, so
// each step also shows that cuts from the previous load are gone.
TEST(TCuts, LoadsOlderLayouts) {
  TCuts lCuts;
  // Version 31: y before x, in tenths of a millimetre; no flags.
  EXPECT_EQ("ok", LoadInto(lCuts, Written([](TZrBinaryStream& s) {
                             s.WriteWord(31);
                             s.WriteInteger(2);
                             for (int v : {5, 1, 2, 3, 4}) s.WriteInteger(v);
                             for (int v : {5, 10, 20, 30, 40}) s.WriteInteger(v);
                           })));
  EXPECT_EQ((std::vector<TLine>{{5, 20, 10, 40, 30}, {6, 200, 100, 400, 300}}), Lines(lCuts))
      << "the second stored id 5 was taken and gets the counter";

  // Version 54: x first, tenths, with need-shift.
  EXPECT_EQ("ok", LoadInto(lCuts, Written([](TZrBinaryStream& s) {
                             s.WriteWord(54);
                             s.WriteInteger(1);
                             for (int v : {3, 1, 2, 3, 4}) s.WriteInteger(v);
                             s.WriteBoolean(true);
                           })));
  EXPECT_EQ((std::vector<TLine>{{3, 10, 20, 30, 40}}), Lines(lCuts));
  EXPECT_TRUE(lCuts[0]->GetNeedShift());

  // Version 56: no flags and no shift distance; both flags true.
  TCuts lFlags;
  // This flag is switched off first because the data holds none; the true found after loading must
  // therefore have been set by Load itself.
  lFlags.SetCanOptimize(false);
  EXPECT_EQ("ok", LoadInto(lFlags, Written([](TZrBinaryStream& s) {
                             s.WriteWord(56);
                             s.WriteInteger(1);
                             s.WriteInteger(8);
                             s.WriteByte(1);
                             for (int v : {1, 2, 3, 4, 5, 6, 7, 8}) s.WriteInteger(v);
                             s.WriteBoolean(true);
                           })));
  ASSERT_EQ(1, lFlags.Count());
  EXPECT_EQ(ckCurve, lFlags[0]->GetKind());
  EXPECT_EQ(7, lFlags[0]->GetTarXp());
  EXPECT_EQ(0, lFlags[0]->GetShiftDistance());
  EXPECT_TRUE(lFlags.GetCanOptimize());
  EXPECT_TRUE(lFlags.GetCanRegenerate());

  // Version 6: the entries are read and dropped.
  EXPECT_EQ("ok", LoadInto(lCuts, Written([](TZrBinaryStream& s) {
                             s.WriteWord(6);
                             s.WriteInteger(2);
                             // Two entries of five integers each. They are consumed without
                             // becoming cuts, so loading succeeds and the list is empty.
                             for (int v = 0; v < 10; ++v) s.WriteInteger(v);
                             s.WriteWord(77);
                           })));
  EXPECT_EQ(0, lCuts.Count());
}

TEST(TCuts, LoadFailuresLeaveAnEmptyList) {
  // Version 66 is one above the 65 that Save writes. The third case announces two cuts but ends
  // after the first identifier. In the last, 300000000 tenths become 3000000000 after scaling by
  // ten, more than a 32-bit coordinate can hold, and this is reported as a read error instead of
  // wrapping.
  const std::vector<std::pair<std::string, std::string>> lCases = {
      {Written([](TZrBinaryStream& s) { s.WriteWord(13); }), "Exception: Wrong module version!"},
      {Written([](TZrBinaryStream& s) { s.WriteWord(66); }), "Exception: Wrong module version!"},
      {Written([](TZrBinaryStream& s) {
         s.WriteWord(65);
         s.WriteInteger(2);
         s.WriteBoolean(true);
         s.WriteBoolean(true);
         s.WriteInteger(1);
       }),
       "EZrBinaryStream: Error reading file!"},
      {Written([](TZrBinaryStream& s) {
         s.WriteWord(40);
         s.WriteInteger(1);
         for (int v : {1, 0, 0, 300000000, 0}) s.WriteInteger(v);
       }),
       "EZrBinaryStream: Error reading file!"},
  };
  for (const auto& [lData, lOutcome] : lCases) {
    TCuts lCuts;
    // A cut and a cleared flag are in place before the load, so an empty list with the flag set
    // proves that the old state was dropped even though loading failed.
    AddLine(lCuts, -1, 0, 0, 1, 1);
    lCuts.SetCanOptimize(false);
    EXPECT_EQ(lOutcome, LoadInto(lCuts, lData));
    EXPECT_EQ(0, lCuts.Count());
    EXPECT_TRUE(lCuts.GetCanOptimize());
  }
}

// ---- clean-up ----

TEST(TCuts, RemoveInvalidDropsLinesOnTheBorderOnly) {
  TCuts lCuts;
  AddLine(lCuts, 0, 0, 0, 0, 2070);        // left border
  AddLine(lCuts, 1, 2800, 10, 2800, 500);  // right border
  AddLine(lCuts, 2, 0, 2070, 2800, 2070);  // bottom border
  AddLine(lCuts, 3, 10, -5, 900, -5);      // above the sheet
  AddLine(lCuts, 4, 1400, 0, 1400, 2070);  // inside
  AddLine(lCuts, 5, 0, 1000, 2800, 1000);  // inside
  AddLine(lCuts, 6, 0, 0, 2800, 2070);     // slanted: kept
  AddCurve(lCuts, 7, {0, 0, 0, 100, 0, 200, 0, 300});
  lCuts.RemoveInvalid(2800, 2070);
  std::vector<std::int32_t> lIds;
  for (const TLine& l : Lines(lCuts)) lIds.push_back(l.Id);
  EXPECT_EQ((std::vector<std::int32_t>{4, 5, 6, 7}), lIds);
}

// Lines are equal when start and target agree in that orientation. Cuts 2 and 5 repeat 0 and cut 4
// repeats 1, although other lines stand between them, so the search is not limited to neighbours.
// The two identical curves both stay.
TEST(TCuts, RemoveDuplicatesKeepsTheFirstOfEqualLines) {
  TCuts lCuts;
  AddLine(lCuts, 0, 0, 500, 2800, 500);
  AddLine(lCuts, 1, 700, 0, 700, 500);
  AddLine(lCuts, 2, 0, 500, 2800, 500);
  AddLine(lCuts, 3, 2800, 500, 0, 500);  // reversed: not a duplicate
  AddLine(lCuts, 4, 700, 0, 700, 500);
  AddLine(lCuts, 5, 0, 500, 2800, 500);
  AddCurve(lCuts, 6, {0, 0, 1, 1, 2, 2, 3, 3});
  AddCurve(lCuts, 7, {0, 0, 1, 1, 2, 2, 3, 3});
  lCuts.RemoveDuplicates();
  std::vector<std::int32_t> lIds;
  for (const TLine& l : Lines(lCuts)) lIds.push_back(l.Id);
  EXPECT_EQ((std::vector<std::int32_t>{0, 1, 3, 6, 7}), lIds);
}

TEST(TCuts, CleanUpNeedsCanOptimize) {
  TCuts lCuts;
  // This line lies on the left border, so RemoveInvalid would drop it if the assertion did not
  // come first; the count of 1 at the end shows that nothing was removed.
  AddLine(lCuts, -1, 0, 0, 0, 10);
  lCuts.SetCanOptimize(false);
  EXPECT_EQ("EAssertionFailed: Assertion failure (Kernel/Common/uCuts)", Outcome([&] { lCuts.RemoveInvalid(10, 10); }));
  EXPECT_EQ("EAssertionFailed: Assertion failure (Kernel/Common/uCuts)", Outcome([&] { lCuts.RemoveDuplicates(); }));
  EXPECT_EQ(1, lCuts.Count());
}

// ---- turning and mirroring ----

TEST(TCuts, RotateTurnsAllFourPoints) {
  struct TCase {
    std::int32_t Angle;
    std::vector<std::int32_t> Expected;  // start, target, first and second control point
  };
  // Sheet 2800 x 2070; the curve runs (100,200) -> (300,400) via (10,20), (30,40).
  const std::vector<TCase> lCases = {
      {0, {100, 200, 300, 400, 10, 20, 30, 40}},         {360, {100, 200, 300, 400, 10, 20, 30, 40}},
      {90, {200, 2700, 400, 2500, 20, 2790, 40, 2770}},  {-270, {200, 2700, 400, 2500, 20, 2790, 40, 2770}},
      {450, {200, 2700, 400, 2500, 20, 2790, 40, 2770}}, {180, {2700, 1870, 2500, 1670, 2790, 2050, 2770, 2030}},
      {270, {1870, 100, 1670, 300, 2050, 10, 2030, 30}},
  };
  for (const TCase& lCase : lCases) {
    TCuts lCuts;
    AddCurve(lCuts, -1, {100, 200, 10, 20, 30, 40, 300, 400});
    lCuts.Rotate(lCase.Angle, 2800, 2070);
    const TCut& c = *lCuts[0];
    EXPECT_EQ(lCase.Expected, (std::vector<std::int32_t>{c.GetPosX(), c.GetPosY(), c.GetTarX(), c.GetTarY(),
                                                         c.GetPosXp(), c.GetPosYp(), c.GetTarXp(), c.GetTarYp()}))
        << "angle " << lCase.Angle;
  }
  // The angle is checked only once there is a cut to turn, so 45 degrees passes on an empty list.
  // With a cut it raises, and the coordinates stay as they were.
  TCuts lCuts;
  EXPECT_EQ("ok", Outcome([&] { lCuts.Rotate(45, 2800, 2070); })) << "an empty list is not turned";
  AddLine(lCuts, -1, 1, 2, 3, 4);
  EXPECT_EQ("Exception: TCuts.Rotate - wrong angle!", Outcome([&] { lCuts.Rotate(45, 2800, 2070); }));
  EXPECT_EQ((std::vector<TLine>{{0, 1, 2, 3, 4}}), Lines(lCuts));
}

// The sheet size is given as it was before turning. At 90 and 270 degrees the x axis spans the
// former width of 2070, so x 100 mirrors to 2070 - 100 = 1970, while y is mirrored against 2800.
TEST(TCuts, MirrorUsesTheSheetBeforeTheRotation) {
  TCuts lCuts;
  AddCurve(lCuts, -1, {100, 200, 10, 20, 30, 40, 300, 400});
  // An empty mask mirrors nothing. The calls that follow build on each other's result, so their
  // order matters: the second horizontal mirror at angle 0 restores the curve before the turned
  // cases begin.
  lCuts.Mirror(0, 0, 2800, 2070);
  EXPECT_EQ(100, lCuts[0]->GetPosX());
  lCuts.Mirror(MirrorBit(mHorizontal), 0, 2800, 2070);
  EXPECT_EQ((std::vector<TLine>{{0, 2700, 200, 2500, 400}}), Lines(lCuts));
  EXPECT_EQ(2790, lCuts[0]->GetPosXp());
  lCuts.Mirror(MirrorBit(mHorizontal), 0, 2800, 2070);
  lCuts.Mirror(MirrorBit(mHorizontal), 90, 2800, 2070);
  EXPECT_EQ((std::vector<TLine>{{0, 1970, 200, 1770, 400}}), Lines(lCuts)) << "x against the sheet width";
  // Both axes in one call: x 1970 returns to 2070 - 1970 = 100 and y 200 becomes 2800 - 200 =
  // 2600. The control points follow, 20 becoming 2780.
  lCuts.Mirror(MirrorBit(mHorizontal) | MirrorBit(mVertical), 270, 2800, 2070);
  EXPECT_EQ((std::vector<TLine>{{0, 100, 2600, 300, 2400}}), Lines(lCuts));
  EXPECT_EQ(2780, lCuts[0]->GetPosYp());
}

// ---- plotter order ----

// A guillotine layout of a 2800 x 2070 sheet, in a scrambled list order:
//   a full horizontal cut at y 1000; above it vertical cuts at x 600 and 1200; in the strip left of 600 a
//   horizontal cut at y 400; below 1000 a vertical cut at x 2000; and a horizontal cut in the strip 600..1200 that
//   stops short of the strip's right border at 1100.
void AddGuillotineLayout(TCuts& aCuts) {
  // The identifiers follow the scrambled list order and not the cutting order, so the results show
  // directly how the cuts were rearranged.
  AddLine(aCuts, 10, 1200, 0, 1200, 1000);
  AddLine(aCuts, 11, 600, 500, 1100, 500);
  AddLine(aCuts, 12, 0, 400, 600, 400);
  AddLine(aCuts, 13, 2000, 1000, 2000, 2070);
  AddLine(aCuts, 14, 600, 0, 600, 1000);
  AddLine(aCuts, 15, 0, 1000, 2800, 1000);
}

// Sets nothing but the strip direction. The callers rely on the defaults for the rest, such as
// two-dimension moves being on, and change what they need on the returned copy.
TLayoutStreamData GuillotinePlotter(TStripCutting aStrips) {
  TLayoutStreamData lPlotter;
  lPlotter.SetStripCuts(aStrips);
  return lPlotter;
}

// A region is divided by the cuts that span it from side to side, and the resulting parts are then
// handled from the origin outwards. Cut 15 splits the sheet, 14 and 10 divide the upper part, 12
// divides its first strip, and 13 follows in the lower part. Cut 11 ends at 1100 while its strip
// reaches 1200, so it spans nothing.
TEST(TCuts, GuillotineOrderFollowsTheStripsAndOrientsFromTheOrigin) {
  TCuts lCuts;
  AddGuillotineLayout(lCuts);
  TLayoutStreamData lPlotter = GuillotinePlotter(scByLength);
  lPlotter.SetTwoDimensionMoves(false);
  lCuts.Optimize(2800, 2070, 0, 0, 0, 0, 4, lPlotter);
  EXPECT_EQ((std::vector<TLine>{{15, 0, 1000, 2800, 1000},
                                {14, 600, 0, 600, 1000},
                                {10, 1200, 0, 1200, 1000},
                                {12, 0, 400, 600, 400},
                                {13, 2000, 1000, 2000, 2070}}),
            Lines(lCuts))
      << "the short cut 11 belongs to no region and is dropped";
  EXPECT_EQ(-1, lCuts.IndexById(11));

  // With two-dimension moves every cut starts at its end nearer to where the previous one ended.
  TCuts lOriented;
  AddGuillotineLayout(lOriented);
  lOriented.Optimize(2800, 2070, 0, 0, 0, 0, 4, GuillotinePlotter(scByLength));
  // Cut 15 ends at (2800,1000), which is nearer to the lower end of 14, so 14 runs upwards and
  // stops at (600,0). From there 10 runs down from y 0, and 12 then starts at x 600, the end
  // closer to (1200,1000). Only direction changes; the sequence is the same as before.
  EXPECT_EQ((std::vector<TLine>{{15, 0, 1000, 2800, 1000},
                                {14, 600, 1000, 600, 0},
                                {10, 1200, 0, 1200, 1000},
                                {12, 600, 400, 0, 400},
                                {13, 2000, 1000, 2000, 2070}}),
            Lines(lOriented));

  // By width the first cuts must run vertically; there is no full vertical cut, so the horizontal one is taken.
  TCuts lByWidth;
  AddGuillotineLayout(lByWidth);
  lByWidth.Optimize(2800, 2070, 0, 0, 0, 0, 4, GuillotinePlotter(scByWidth));
  EXPECT_EQ(15, lByWidth[0]->GetId());
  EXPECT_EQ(5, lByWidth.Count());
}

// The trim cuts come first, and under the depth limit they do not count as stages. The root region
// starts at 10 + 4 = 14, so cut 0, which starts at x 14, spans it, and cut 2 spans the strip above
// it. Both fit a limit of 1.
TEST(TCuts, GuillotineOrderTakesTheEdgingCutsFirstUnderADepthLimit) {
  // Trim cuts at x 10 and y 10 (edging 10 left and top, kerf 4): the root region starts at 14.
  TCuts lCuts;
  AddLine(lCuts, 0, 14, 1000, 2800, 1000);
  AddLine(lCuts, 1, 10, 0, 10, 2070);
  AddLine(lCuts, 2, 1400, 14, 1400, 1000);
  AddLine(lCuts, 3, 0, 10, 2800, 10);
  TLayoutStreamData lPlotter = GuillotinePlotter(scByLength);
  lPlotter.SetTwoDimensionMoves(false);
  lPlotter.SetCutsDepthOn(true);
  lPlotter.SetCutsDepth(1);
  lCuts.Optimize(2800, 2070, 10, 10, 0, 0, 4, lPlotter);
  std::vector<std::int32_t> lIds;
  for (const TLine& l : Lines(lCuts)) lIds.push_back(l.Id);
  EXPECT_EQ((std::vector<std::int32_t>{1, 3, 0, 2}), lIds);

  // Counting the edging cuts as stages the whole sheet is the root: the cut at y 1000 no longer spans it.
  TCuts lCounted;
  AddLine(lCounted, 0, 14, 1000, 2800, 1000);
  AddLine(lCounted, 1, 10, 0, 10, 2070);
  AddLine(lCounted, 2, 1400, 14, 1400, 1000);
  AddLine(lCounted, 3, 0, 10, 2800, 10);
  // The root is now the full sheet from 0. Cut 3 spans it, but cut 0 starts at 14 and cut 1 runs
  // from y 0 across the strip boundary at y 10, so neither matches a region and both are dropped
  // along with cut 2.
  lPlotter.SetCutsDepthIncMargins(true);
  lCounted.Optimize(2800, 2070, 10, 10, 0, 0, 4, lPlotter);
  lIds.clear();
  for (const TLine& l : Lines(lCounted)) lIds.push_back(l.Id);
  EXPECT_EQ((std::vector<std::int32_t>{3}), lIds) << "below the trim cut at y 10 nothing spans its strip";
}

TEST(TCuts, GuillotineFailuresLeaveTheListAsItWas) {
  struct TCase {
    const char* Name;
    std::function<void(TCuts&)> Build;
    std::function<void(TLayoutStreamData&)> Plotter;
    std::string Outcome;
  };
  // The returned function holds a copy of the limit, since it is called after lDepth itself has
  // returned.
  const auto lDepth = [](std::uint32_t aDepth) {
    return [aDepth](TLayoutStreamData& p) {
      p.SetCutsDepthOn(true);
      p.SetCutsDepth(aDepth);
    };
  };
  // With strips by length a horizontal first cut is stage 0. The scrambled layout goes horizontal,
  // vertical, horizontal and so reaches stage 2, which a limit of 1 refuses and a limit of 2
  // allows. Curves and slanted lines raise an exception naming the cut, unlike a straight cut that
  // merely fits no region, which is dropped.
  const std::vector<TCase> lCases = {
      {"three stages under a limit of 1", AddGuillotineLayout, lDepth(1), "Exception: Max cut depth exceeded!"},
      {"three stages under a limit of 2", AddGuillotineLayout, lDepth(2), "ok"},
      // Vertical first cuts on strips by length start at stage 1; horizontal cuts inside them are stage 2.
      {"vertical first cuts by length",
       [](TCuts& c) {
         AddLine(c, -1, 1400, 0, 1400, 2070);
         AddLine(c, -1, 0, 1000, 1400, 1000);
       },
       lDepth(1), "Exception: Max cut depth exceeded!"},
      {"vertical first cuts alone",
       [](TCuts& c) {
         AddLine(c, -1, 1400, 0, 1400, 2070);
         AddLine(c, -1, 700, 0, 700, 2070);
       },
       lDepth(1), "ok"},
      {"a curve",
       [](TCuts& c) {
         AddLine(c, -1, 0, 1000, 2800, 1000);
         AddCurve(c, 5, {0, 0, 10, 10, 20, 20, 30, 30});
       },
       [](TLayoutStreamData&) {}, "EInvalidOpException: Cut 5 is a curve; guillotine cutting runs straight cuts only!"},
      {"a slanted line",
       [](TCuts& c) {
         AddLine(c, -1, 0, 1000, 2800, 1000);
         AddLine(c, 8, 0, 0, 2800, 2070);
       },
       [](TLayoutStreamData&) {},
       "EInvalidOpException: Cut 8 is slanted; guillotine cutting runs cuts parallel to the sheet edges only!"},
      {"a curve without strips, oriented from the origin",
       [](TCuts& c) {
         AddLine(c, -1, 2800, 1000, 0, 1000);
         AddCurve(c, 5, {0, 0, 10, 10, 20, 20, 30, 30});
       },
       [](TLayoutStreamData& p) { p.SetStripCuts(scNone); },
       "EInvalidOpException: Cut 5 is a curve; guillotine cutting runs straight cuts only!"},
      {"an unknown strip direction", AddGuillotineLayout,
       [](TLayoutStreamData& p) { p.SetStripCuts(static_cast<TStripCutting>(7)); },
       "Exception: Unknown device preffered cut direction!"},
  };
  for (const TCase& lCase : lCases) {
    TCuts lCuts;
    lCase.Build(lCuts);
    TLayoutStreamData lPlotter = GuillotinePlotter(scByLength);
    lPlotter.SetTwoDimensionMoves(false);
    // The case's own settings are applied after the common ones so that they can override them.
    lCase.Plotter(lPlotter);
    // Without strips and with two-dimension moves off, Optimize keeps the list as it is and would
    // not look at the curve. Turning the moves on makes it orient the cuts and reach the check.
    if (lPlotter.GetStripCuts() == scNone) lPlotter.SetTwoDimensionMoves(true);
    const std::string lBefore = Saved(lCuts);
    // Kerf 0: under a depth limit the root region starts after the kerf, and these cuts start at the sheet's edge.
    EXPECT_EQ(lCase.Outcome, Outcome([&] { lCuts.Optimize(2800, 2070, 0, 0, 0, 0, 0, lPlotter); })) << lCase.Name;
    // A successful run reorders and may drop cuts, so the comparison of bytes applies to the
    // failing cases alone.
    if (lCase.Outcome != "ok") {
      EXPECT_EQ(lBefore, Saved(lCuts)) << lCase.Name;
    }
  }
}

// A single curve would be refused by guillotine ordering, so "ok" shows that a list of one cut is
// left before any check. A list with CanOptimize off is also returned unchanged, without the
// assertion that RemoveInvalid and RemoveDuplicates raise.
TEST(TCuts, OptimizeLeavesShortOrFinalListsAlone) {
  TCuts lOne;
  AddCurve(lOne, -1, {0, 0, 1, 1, 2, 2, 3, 3});
  EXPECT_EQ("ok", Outcome([&] { lOne.Optimize(2800, 2070, 0, 0, 0, 0, 4, GuillotinePlotter(scByLength)); }));
  TCuts lFinal;
  AddGuillotineLayout(lFinal);
  lFinal.SetCanOptimize(false);
  const std::string lBefore = Saved(lFinal);
  lFinal.Optimize(2800, 2070, 0, 0, 0, 0, 4, GuillotinePlotter(scByLength));
  EXPECT_EQ(lBefore, Saved(lFinal));
  // Without strips and without two-dimension moves the order is kept as it is.
  TCuts lKept;
  AddGuillotineLayout(lKept);
  TLayoutStreamData lPlotter;
  lPlotter.SetTwoDimensionMoves(false);
  const std::string lKeptBefore = Saved(lKept);
  lKept.Optimize(2800, 2070, 0, 0, 0, 0, 4, lPlotter);
  // Equal bytes also mean that cut 11 is still there: dropping cuts that span no region belongs to
  // the guillotine ordering, which does not run here.
  EXPECT_EQ(lKeptBefore, Saved(lKept));
}

// The tool starts at the origin. Cut 2 is nearest and ends at (100,300); from there cut 1 starts
// about 447 away and cut 3 500 away, so 1 is next. From (900,500) the far end of cut 3 is about
// 224 away and its start about 361, so it is reversed when moves in both directions are allowed.
TEST(TCuts, NearestNeighbourOrder) {
  const auto lBuild = [](TCuts& c) {
    AddLine(c, 1, 500, 500, 900, 500);
    AddLine(c, 2, 100, 0, 100, 300);
    AddLine(c, 3, 600, 300, 1000, 300);
  };
  TLayoutStreamData lPlotter;
  lPlotter.SetFullCutsOnly(false);

  TCuts lTwoWay;
  lBuild(lTwoWay);
  lTwoWay.Optimize(2800, 2070, 0, 0, 0, 0, 4, lPlotter);
  EXPECT_EQ((std::vector<TLine>{{2, 100, 0, 100, 300}, {1, 500, 500, 900, 500}, {3, 1000, 300, 600, 300}}),
            Lines(lTwoWay));

  TCuts lOneWay;
  lBuild(lOneWay);
  // Now only the start of a cut counts as a place to begin, so the sequence stays the same but cut
  // 3 keeps its stored direction.
  lPlotter.SetTwoDimensionMoves(false);
  lOneWay.Optimize(2800, 2070, 0, 0, 0, 0, 4, lPlotter);
  EXPECT_EQ((std::vector<TLine>{{2, 100, 0, 100, 300}, {1, 500, 500, 900, 500}, {3, 600, 300, 1000, 300}}),
            Lines(lOneWay));

  // Equal distances: the earliest cut wins. A reversed curve keeps its shape.
  TCuts lTies;
  // Cuts 1 and 2 both start 300 from the origin, and the one earlier in the list wins.
  AddLine(lTies, 1, 0, 300, 0, 400);
  AddLine(lTies, 2, 300, 0, 400, 0);
  AddCurve(lTies, 3, {5000, 5000, 4000, 4100, 3000, 3100, 500, 0});
  lPlotter.SetTwoDimensionMoves(true);
  lTies.Optimize(2800, 2070, 0, 0, 0, 0, 4, lPlotter);
  EXPECT_EQ((std::vector<TLine>{{1, 0, 300, 0, 400}, {2, 300, 0, 400, 0}, {3, 500, 0, 5000, 5000}}), Lines(lTies));
  // Reversing a curve swaps its control points together with its ends. Swapping the ends alone
  // would draw a different curve between the same two points.
  EXPECT_EQ(3000, lTies[2]->GetPosXp());
  EXPECT_EQ(3100, lTies[2]->GetPosYp());
  EXPECT_EQ(4000, lTies[2]->GetTarXp());
  EXPECT_EQ(4100, lTies[2]->GetTarYp());
}

TEST(TCuts, CrossCutsMergeCollinearLinesThatTouchEndToStart) {
  TLayoutStreamData lPlotter;
  lPlotter.SetFullCutsOnly(false);
  // Enables the merging; two-dimension moves are off so that the stored directions decide what
  // touches.
  lPlotter.SetCanCrossCuts(true);
  lPlotter.SetTwoDimensionMoves(false);

  // The first line ends at (0,100), where the second starts, and both lie on x 0, so they become
  // one line under the first identifier. They also lie on the sheet's left border, which shows
  // that Optimize does not remove border lines.
  TCuts lJoined;
  AddLine(lJoined, -1, 0, 0, 0, 100);
  AddLine(lJoined, -1, 0, 100, 0, 250);
  lJoined.Optimize(2800, 2070, 0, 0, 0, 0, 4, lPlotter);
  EXPECT_EQ((std::vector<TLine>{{0, 0, 0, 0, 250}}), Lines(lJoined));

  // These lines share a point too, but it is the start of both and they run apart, so there is no
  // end-to-start contact and they stay two cuts.
  TCuts lApart;
  AddLine(lApart, -1, 0, 100, 0, 0);
  AddLine(lApart, -1, 0, 100, 0, 250);
  lApart.Optimize(2800, 2070, 0, 0, 0, 0, 4, lPlotter);
  EXPECT_EQ(2, lApart.Count());

  // A chain in any list order becomes one cut over passes; a curve between them is left out of the merging.
  TCuts lChain;
  AddLine(lChain, -1, 200, 50, 300, 50);
  AddCurve(lChain, -1, {100, 50, 1, 1, 2, 2, 200, 50});
  AddLine(lChain, -1, 0, 50, 100, 50);
  AddLine(lChain, -1, 100, 50, 200, 50);
  AddLine(lChain, -1, 300, 50, 300, 80);
  lChain.Optimize(2800, 2070, 0, 0, 0, 0, 4, lPlotter);
  ASSERT_EQ(3, lChain.Count());
  // IndexOfLine gives -1 for a missing line. The test asks only whether the merged cut exists, not
  // where it stands in the list.
  EXPECT_EQ(1, lChain.IndexOfLine(0, 50, 300, 50) >= 0 ? 1 : 0);
}

}  // namespace
