/*
 * Checks a shape whose outline is a stored SVG path string: how it is saved, loaded, scaled,
 * grown, compared and copied. Text that needs no change is kept character for character, whereas a
 * scale other than 1, or a difference between surplus and margin, sends the outline through reader
 * and writer and yields the text form of TZrPathData. The tests build shapes with AnyShape, read
 * grown outlines back as contours, and use Outcome to turn a raise into comparable text. A change
 * counter tells apart the calls that fire the change event and loading, which does not.
 */
#include "Shapes/uKvAnyShape.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Shapes/uKvRectangleShape.h"
#include "support/KvModelTestSupport.h"
#include "support/KvShapeTestSupport.h"
#include "uZrPathData.h"

using KvModelTest::Outcome;
using KvModelTest::TChangeCounter;
using namespace KvShapeTest;

namespace {

// An outline written the way people write SVG by hand: relative commands, H and V, an arc and implicit
// repeats of the line command.
constexpr const char* HandWritten = "m10,10 h80 v30 a10,10 0 0 1 -10,10 H30 l-10,-5 -10,-5Z";

std::shared_ptr<TKvAnyShape> AnyShape(const std::string& aPath) {
  auto lShape = std::make_shared<TKvAnyShape>();
  lShape->SetPath(aPath);
  return lShape;
}

TEST(AnyShapeTest, SavesFormatAndPathOnlyAndLoadsThemBack) {
  const auto lShape = AnyShape("M0,0 L100,0 L100,50 Z");
  // Saving in centimetres and degrees and loading in inches and radians must leave 100 as 100: the
  // unit arguments do not convert path coordinates.
  const std::string lText = lShape->SaveToString(luCentimeters, auDegrees);
  EXPECT_EQ(lText, R"({"format":"svg-path","path":"M0,0 L100,0 L100,50 Z"})");

  TKvAnyShape lLoaded;
  TChangeCounter lChanges(lLoaded.GetOnChange());
  ASSERT_TRUE(lLoaded.LoadFromString(lText, luInches, auRadians));
  EXPECT_EQ(lLoaded.GetPath(), "M0,0 L100,0 L100,50 Z");
  EXPECT_EQ(lChanges.Count(), 0);  // loading stores without event
  EXPECT_TRUE(lShape->IsSame(std::make_shared<TKvAnyShape>(lText, KvDefaultUnits)));
}

TEST(AnyShapeTest, LoadRefusesOtherFormatsAndMissingMembersKeepingTheOutline) {
  struct TCase {
    const char* theText;
    bool theLoads;
    const char* thePath;
    // What the constructor from text raises; the general refusal when empty.
    const char* theRaised = "";
  };
  // Scale 10 turns L10,5 into L100,50 and leaves a trailing space because the text is rewritten;
  // null and 1 count as no scale, so the text is taken as it stands. An empty path is a valid
  // outline, while a missing or non-string path or a scale given as a string is refused.
  const std::vector<TCase> lCases{
      {R"({"format":"svg-path","path":"M0,0 L10,0 L10,5 Z","scale":10})", true, "M0,0 L100,0 L100,50 Z "},
      {R"({"format":"svg-path","path":"M0,0 L10,0 L10,5 Z","scale":null})", true, "M0,0 L10,0 L10,5 Z"},
      {R"({"format":"svg-path","path":"M0,0 L10,0 L10,5 Z","scale":1})", true, "M0,0 L10,0 L10,5 Z"},
      {R"({"format":"svg-path","path":""})", true, ""},
      {R"({"format":"dxf","path":"M0,0 Z"})", false, "M1,1 L2,2 Z"},
      {R"({"path":"M0,0 L10,0 L10,5 Z"})", false, "M1,1 L2,2 Z"},
      {R"({"format":"svg-path"})", false, "M1,1 L2,2 Z"},
      {R"({"format":"svg-path","path":7})", false, "M1,1 L2,2 Z"},
      {R"({"format":"svg-path","path":"M0,0 L10,0","scale":"10"})", false, "M1,1 L2,2 Z"},
      // Path text the path reader refuses, scaled or not, fails with the reader's message.
      {R"({"format":"svg-path","path":"M0,0 L10,x","scale":2})", false, "M1,1 L2,2 Z",
       "EConvertError: Invalid path data at position 10: number expected."},
      {R"({"format":"svg-path","path":"M0,0 Lx"})", false, "M1,1 L2,2 Z",
       "EConvertError: Invalid path data at position 7: number expected."},
      {R"(["svg-path"])", false, "M1,1 L2,2 Z"},
      {"svg-path", false, "M1,1 L2,2 Z"},
  };
  for (const TCase& lCase : lCases) {
    // A new shape for each case, since a successful load replaces the outline that the refused
    // cases expect to find.
    const auto lShape = AnyShape("M1,1 L2,2 Z");
    EXPECT_EQ(lShape->LoadFromString(lCase.theText, luDefault, auDefault), lCase.theLoads) << lCase.theText;
    EXPECT_EQ(lShape->GetPath(), lCase.thePath) << lCase.theText;
    // The constructor has no result to return, so it raises where LoadFromString gives false. An
    // empty theRaised begins with the terminating zero and selects the general message.
    const std::string lRaised = *lCase.theRaised ? lCase.theRaised : "Exception: Failed to load shape from string!";
    EXPECT_EQ(Outcome([&] { TKvAnyShape lFromText(lCase.theText, KvDefaultUnits); }), lCase.theLoads ? "ok" : lRaised)
        << lCase.theText;
  }
}

// A hand-written outline read with a scale comes in the path-data text form: only M, L, C and Z, and reading
// that text again gives the same points.
TEST(AnyShapeTest, AScaledOutlineIsWrittenInThePathDataTextForm) {
  TKvAnyShape lShape;
  // Relative commands become absolute points times 2.5: m10,10 gives 25,25, h80 reaches x = 90 and
  // so 225, v30 reaches y = 40 and so 100.
  ASSERT_TRUE(lShape.LoadFromString(std::string(R"({"format":"svg-path","scale":2.5,"path":")") + HandWritten + R"("})",
                                    luDefault, auDefault));
  const std::string lStored = lShape.GetPath();
  EXPECT_EQ(lStored.substr(0, 24), "M25,25 L225,25 L225,100 ");
  EXPECT_EQ(lStored.find_first_not_of("MLCZ0123456789.,- "), std::string::npos) << lStored;
  EXPECT_NE(lStored.find(" C"), std::string::npos) << lStored;  // the arc as curves
  EXPECT_EQ(lStored.substr(lStored.size() - 2), "Z ");

  // The expected points come from scaling the parsed source directly, so equality after rereading
  // lStored shows that the written decimals lose nothing for this outline.
  TZrPathData lExpected(HandWritten);
  lExpected.Scale(2.5, 2.5);
  const TZrPathData lReread(lStored);
  EXPECT_EQ(lReread.Points(), lExpected.Points());
  EXPECT_EQ(lReread.GetData(), lStored);

  // Saved and loaded without scale the text stays as it is.
  TKvAnyShape lLoaded(lShape.SaveToString(luDefault, auDefault), KvDefaultUnits);
  EXPECT_EQ(lLoaded.GetPath(), lStored);
}

TEST(AnyShapeTest, NetOutlineIsTheStoredTextOrTheOutlineGrownByTheDifference) {
  const auto lShape = AnyShape("M0,0 L100,0 L100,50 L0,50 Z");
  // Length 1 and width 2 do not stretch the 100 x 50 outline, and equal surplus and margin cancel,
  // so the stored text comes back without the trailing space a rewrite would add.
  EXPECT_EQ(lShape->GetNetPath(1, 2, 0, 0), "M0,0 L100,0 L100,50 L0,50 Z");
  EXPECT_EQ(lShape->GetNetPath(1, 2, 25, 25), "M0,0 L100,0 L100,50 L0,50 Z");

  struct TCase {
    int32_t theSurplus, theMargin;
    TBoundsD theBounds;
  };
  const TPolygonD lNominal = Contours(lShape->GetPath())[0];
  // Only surplus minus margin counts: 30 and 25 move each side out by 5, from 0..100 by 0..50 to
  // -5..105 by -5..55.
  for (const TCase& lCase :
       {TCase{10, 0, {-10, -10, 110, 60}}, TCase{0, 10, {10, 10, 90, 40}}, TCase{30, 25, {-5, -5, 105, 55}}}) {
    const std::string lNet = lShape->GetNetPath(0, 0, lCase.theSurplus, lCase.theMargin);
    SCOPED_TRACE(lNet);
    EXPECT_EQ(lShape->GetGrossPath(0, 0, lCase.theSurplus, lCase.theMargin), lNet);
    EXPECT_TRUE(EveryContourClosed(lNet));
    EXPECT_EQ(TZrPathData(lNet).GetData(), lNet);  // the path-data text form
    const auto lContours = Contours(lNet);
    ASSERT_EQ(lContours.size(), 1u);
    const TBoundsD lBounds = Bounds(lContours[0]);
    EXPECT_DOUBLE_EQ(lBounds.Left, lCase.theBounds.Left);
    EXPECT_DOUBLE_EQ(lBounds.Top, lCase.theBounds.Top);
    EXPECT_DOUBLE_EQ(lBounds.Right, lCase.theBounds.Right);
    EXPECT_DOUBLE_EQ(lBounds.Bottom, lCase.theBounds.Bottom);
    // An area equal to that of the bounding box means the corners stay square: growing by 10 gives
    // 120 x 70 = 8400, which rounded corners would fall short of.
    EXPECT_DOUBLE_EQ(Area(lContours[0]), (lBounds.Right - lBounds.Left) * (lBounds.Bottom - lBounds.Top));
    if (lCase.theSurplus > lCase.theMargin) {
      EXPECT_TRUE(Contains(lContours[0], lNominal));
    } else {
      EXPECT_TRUE(Contains(lNominal, lContours[0]));
    }
  }

  // A curved outline grown by 10 holds the nominal one and is larger by about its perimeter times 10.
  const auto lCurved = AnyShape(HandWritten);
  const std::string lGrown = lCurved->GetNetPath(0, 0, 10, 0);
  const TPolygonD lCurvedNominal = Contours(HandWritten)[0];
  const auto lGrownContours = Contours(lGrown);
  ASSERT_EQ(lGrownContours.size(), 1u);
  EXPECT_TRUE(Contains(lGrownContours[0], lCurvedNominal));
  // The nominal perimeter is about 228, so 200 is a lower bound that leaves room for the
  // flattening of the arc.
  EXPECT_GT(Area(lGrownContours[0]), Area(lCurvedNominal) + 10 * 200);

  // Shrunk by more than half its width nothing is left.
  EXPECT_EQ(lShape->GetNetPath(0, 0, 0, 30), "");
}

TEST(AnyShapeTest, HasNoParametersNorEdges) {
  auto lShape = std::make_shared<TKvAnyShape>();
  EXPECT_EQ(lShape->GetShapeType(), stAny);
  EXPECT_EQ(lShape->GetEdgeCount(), 0);
  EXPECT_EQ(lShape->GetParamCount(), 0);
  std::string lName, lCaption;
  TShapeParamKind lKind = spkLength;
  bool lEnabled = false;
  const std::string lNoParameters = "Exception: AnyShape has no additional parameters!";
  const std::string lNoEdges = "ENotImplemented: AnyShape edges not supported yet!";
  EXPECT_EQ(Outcome([&] { lShape->GetParamByName("depth"); }), lNoParameters);
  EXPECT_EQ(Outcome([&] { lShape->SetParamByName("depth", 1); }), lNoParameters);
  EXPECT_EQ(Outcome([&] { lShape->GetParamByIndex(0); }), lNoParameters);
  EXPECT_EQ(Outcome([&] { lShape->SetParamByIndex(0, 1); }), lNoParameters);
  EXPECT_EQ(Outcome([&] { lShape->GetParamInfo(0, lName, lCaption, lKind, lEnabled); }), lNoParameters);
  EXPECT_EQ(Outcome([&] { lShape->GetEdgeBandByIndex(0); }), lNoEdges);
  EXPECT_EQ(Outcome([&] { lShape->SetEdgeBandByIndex(0, nullptr); }), lNoEdges);
  EXPECT_EQ(Outcome([&] { lShape->GetEdgeInfo(0, lName, lCaption, lEnabled); }), lNoEdges);
  // Lookup by name has its own refusal, so its message differs from that of the index calls.
  EXPECT_EQ(Outcome([&] { lShape->GetEdgeBandByName("leftVeneerId"); }), "Exception: Unknown shape edge!");
}

TEST(AnyShapeTest, PathChangesFireOnceAndCompareCharacterForCharacter) {
  auto lShape = AnyShape("M0,0 L100,0 L100,50 Z");
  TChangeCounter lChanges(lShape->GetOnChange());
  lShape->SetPath("M0,0 L100,0 L100,50 Z");
  EXPECT_EQ(lChanges.Take(), 0);
  // 100.0 is the same coordinate as 100 but different text, so it counts as a change here and as a
  // difference in IsSame below.
  lShape->SetPath("M0,0 L100.0,0 L100,50 Z");
  EXPECT_EQ(lChanges.Take(), 1);
  EXPECT_EQ(lChanges.Sender(), static_cast<IKvObject*>(lShape.get()));

  EXPECT_FALSE(lShape->IsSame(AnyShape("M0,0 L100,0 L100,50 Z")));
  EXPECT_TRUE(lShape->IsSame(AnyShape("M0,0 L100.0,0 L100,50 Z")));
  EXPECT_FALSE(lShape->IsSame(std::make_shared<TKvRectangleShape>()));
  EXPECT_FALSE(lShape->IsSame(nullptr));

  TKvAnyShape lTarget;
  TChangeCounter lTargetChanges(lTarget.GetOnChange());
  lTarget.Assign(*lShape);
  EXPECT_EQ(lTarget.GetPath(), "M0,0 L100.0,0 L100,50 Z");
  EXPECT_EQ(lTargetChanges.Take(), 1);
  // Assigning another type of shape must raise without touching the outline the target already
  // holds.
  EXPECT_EQ(Outcome([&] { lTarget.Assign(TKvRectangleShape()); }), "Exception: Shapes not compatible!");
  EXPECT_EQ(lTarget.GetPath(), "M0,0 L100.0,0 L100,50 Z");

  const TKvAnyShape lCopy(*lShape);
  EXPECT_EQ(lCopy.GetPath(), lShape->GetPath());
}

}  // namespace
