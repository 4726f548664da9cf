/*
 * Checks how a placed piece's extent and the furthest piece end are worked out from an engine
 * output in JSON. Piece builds one output entry; the extent tests feed it alone, while the end
 * tests nest such entries in cuttings.
 */
#include "engine_run.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using bench::TJson;

TJson Piece(double aX, double aLength, double aWidth, TJson aRotation) {
  TJson lPiece = {{"pieceId", 1}, {"x", aX}, {"y", 0.0}, {"bbox", {{"length", aLength}, {"width", aWidth}}}};
  // A null rotation leaves the key out, so that case covers an output that has no rotation at all.
  if (!aRotation.is_null()) lPiece["rotation"] = std::move(aRotation);
  return lPiece;
}

struct TExtentCase {
  const char* theName;
  TJson theRotation;
  double theAlong;
  double theAcross;
};

// The bbox is the piece's own size: a quarter turn, however the output writes it, swaps what lies along the sheet.
TEST(BenchPlacedExtent, AQuarterTurnSpansTheBboxWidthAlongTheSheet) {
  // With a bbox of 12 by 15, no turn or a half turn gives 12 along and 15 across; one or three
  // quarters give 15 and 12.
  const TExtentCase lCases[] = {{"no rotation", TJson(), 12, 15},
                                {"zero radians as text", "0.000000rad", 12, 15},
                                {"a quarter turn in radians", "1.570796rad", 15, 12},
                                {"a quarter turn as a number", 1.5707963267948966, 15, 12},
                                {"three quarters in degrees", "270.000000deg", 15, 12},
                                {"a half turn", "180.000000deg", 12, 15}};
  for (const TExtentCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    const bench::TPlacedExtent lExtent = bench::PlacedPieceExtent(Piece(0, 12, 15, lCase.theRotation));
    EXPECT_NEAR(lExtent.theAlong, lCase.theAlong, 1e-4);
    EXPECT_NEAR(lExtent.theAcross, lCase.theAcross, 1e-4);
  }
}

TEST(BenchPlacedExtent, ARotationOfAnotherUnitIsRefused) {
  EXPECT_THROW(bench::PlacedPieceExtent(Piece(0, 12, 15, "90grad")), std::runtime_error);
  EXPECT_THROW(bench::PlacedPieceExtent(Piece(0, 12, 15, "rad")), std::runtime_error);
}

// A turned piece ends at its x plus its bbox width, not plus its own length; every cutting counts.
TEST(BenchGreatestPieceEnd, ATurnedPieceEndsAtItsWidth) {
  // The ends are 80, 80 + 15 = 95 and 95 + 2 = 97 in the first cutting, and 90 + 40 = 130 in the
  // second.
  const TJson lOutput = {
      {"cuttings",
       {{{"pieces", {Piece(0, 80, 4, "0.000000rad"), Piece(80, 12, 15, "1.570796rad"), Piece(95, 2, 12, TJson())}}},
        {{"pieces", {Piece(90, 10, 40, "1.570796rad")}}}}}};
  EXPECT_EQ(bench::GreatestPieceEnd(lOutput), 130);
  // By its width the turned piece ends at 100 + 15 = 115; its length would give 112.
  const TJson lTurnedLast = {
      {"cuttings", {{{"pieces", {Piece(0, 80, 4, TJson()), Piece(100, 12, 15, "1.570796rad")}}}}}};
  EXPECT_EQ(bench::GreatestPieceEnd(lTurnedLast), 115);
  // An output without cuttings yields 0, not an error.
  EXPECT_EQ(bench::GreatestPieceEnd(TJson::object()), 0);
}

}  // namespace
