// The end geometry of a bar piece as the algorithm derives it and as each orientation shows it: square ends on a saw
// that cannot cut slants, and a slanted left end turned to the right.
#include "Linear/uKvLinearPiece.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Linear/uKvLinearAlgorithm.h"
#include "support/LinearBarJob.h"
#include "uZrExceptions.h"

namespace {

// Width 40 mm = 4000, kerf 4 mm = 400, minimum cut size 5 mm = 500 (hundredths of a millimetre).
struct TOrientation {
  bool Rotated, Mirrored;
};
constexpr TOrientation cOrientations[] = {{false, false}, {true, false}, {false, true}, {true, true}};

// The piece list of a configured run on one piece.
struct TConfigured {
  TConfigured(const std::string& aPiece, bool aSlants) : Job(Input(aPiece, aSlants), {1}) {
    Algorithm.Configure(Job.Fixture.Sheet(100), Job.Try, Job.Pieces, 0);
  }
  static std::string Input(const std::string& aPiece, bool aSlants) {
    LinearBarJob::TBar lBar;
    lBar.MinCutSize = 5;
    lBar.Slants = aSlants;
    return LinearBarJob::Input(lBar, "[" + aPiece + "]");
  }
  const TKvLinearPieceList& Pieces() const { return Algorithm.GetPieces(); }

  LinearBarJob::TJob Job;
  TKvLinearAlgorithm Algorithm{nullptr};
};

TEST(KvLinearPiece, ASawWithoutSlantsGivesSquareEndsInEveryOrientation) {
  const TConfigured lRun(
      R"({"id": 1, "materialId": 10, "length": 500, "quantity": 1, "shapeType": "linear",
          "shape": {"LeftAngle": 0.5, "RightAngle": -0.3}})",
      false);
  const TKvLinearPiece& lPiece = lRun.Pieces().GetItem(0);
  // The saw cuts the ends square, so the whole length of the format's outline (its bounds, rounded outwards) is
  // the inner length.
  const std::int32_t lLength = lPiece.GetPiece()->GetFormat()->GetTotalLength();
  EXPECT_EQ(lPiece.theInnerLength, lLength);
  EXPECT_DOUBLE_EQ(lPiece.theField, lLength * 4000.0);
  for (const TOrientation o : cOrientations) {
    SCOPED_TRACE(fmt::format("rotated {}, mirrored {}", o.Rotated, o.Mirrored));
    EXPECT_EQ(lPiece.CalcEffectiveMetrics(o.Rotated, o.Mirrored),
              (TKvLinearPieceMetrics{0.0, 0.0, 0, 0, -400, 400, -500, 500}));
  }
}

// A left end at +0.1 rad: 4000 x tan 0.1 = 401.3 -> 402 across the bar, 400 / cos 0.1 = 402.01 -> 403 of kerf and
// 500 / cos 0.1 = 502.5 -> 503 of minimum space along it; the right end is square.
TEST(KvLinearPiece, ASlantedEndKeepsItsShiftsAndTheSignRuleInEveryOrientation) {
  const TConfigured lRun(
      R"({"id": 1, "materialId": 10, "length": 500, "quantity": 1, "shapeType": "linear",
          "shape": {"LeftAngle": 0.1, "RightAngle": 0}})",
      true);
  const TKvLinearPiece& lPiece = lRun.Pieces().GetItem(0);
  const std::int32_t lLength = lPiece.GetPiece()->GetFormat()->GetTotalLength();
  EXPECT_EQ(lPiece.theInnerLength, lLength - 402);
  EXPECT_NEAR(lPiece.theField, lLength * 4000.0 - 4000.0 * 4000 * std::tan(0.1) / 2, 1e-6);
  struct TCase {
    TOrientation Orientation;
    TKvLinearPieceMetrics Metrics;
  };
  const TCase lCases[] = {{{false, false}, {0.1, 0.0, 402, 0, 403, 400, 503, 500}},
                          // Turned end for end the slanted end comes to the right, leaning the other way; the square
                          // end on the left keeps negative shifts.
                          {{true, false}, {0.0, -0.1, 0, -402, -400, -403, -500, -503}},
                          {{false, true}, {-0.1, 0.0, -402, 0, -403, 400, -503, 500}},
                          {{true, true}, {0.0, 0.1, 0, 402, -400, 403, -500, 503}}};
  for (const TCase& c : lCases) {
    SCOPED_TRACE(fmt::format("rotated {}, mirrored {}", c.Orientation.Rotated, c.Orientation.Mirrored));
    const TKvLinearPieceMetrics m = lPiece.CalcEffectiveMetrics(c.Orientation.Rotated, c.Orientation.Mirrored);
    EXPECT_DOUBLE_EQ(m.LeftAngle, c.Metrics.LeftAngle);
    EXPECT_DOUBLE_EQ(m.RightAngle, c.Metrics.RightAngle);
    EXPECT_EQ(m.LeftSlantShift, c.Metrics.LeftSlantShift);
    EXPECT_EQ(m.RightSlantShift, c.Metrics.RightSlantShift);
    EXPECT_EQ(m.LeftKerfShift, c.Metrics.LeftKerfShift);
    EXPECT_EQ(m.RightKerfShift, c.Metrics.RightKerfShift);
    EXPECT_EQ(m.LeftMinSpaceShift, c.Metrics.LeftMinSpaceShift);
    EXPECT_EQ(m.RightMinSpaceShift, c.Metrics.RightMinSpaceShift);
  }
}

TEST(KvLinearPiece, ACopyOfTheListCopiesEveryPiece) {
  const TConfigured lRun(R"({"id": 1, "materialId": 10, "length": 500, "quantity": 2})", true);
  const TKvLinearPieceList& lPieces = lRun.Pieces();
  TKvLinearPieceList lCopy;
  lCopy.Assign(lPieces);
  ASSERT_EQ(lCopy.Count(), 2);
  EXPECT_NE(&lCopy.GetItem(0), &lPieces.GetItem(0));
  EXPECT_EQ(lCopy.GetItem(1).theInnerLength, 50000);
  EXPECT_EQ(lCopy.GetItem(1).GetPiece(), lPieces.GetItem(1).GetPiece());
  EXPECT_THROW(lCopy.GetItem(2), EArgumentOutOfRangeException);
}

}  // namespace
