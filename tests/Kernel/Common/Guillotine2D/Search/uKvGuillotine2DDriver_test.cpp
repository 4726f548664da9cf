// The guillotine optimiser's driver: the strategy sequence on the sheet and its transposed copy, the gates of the
// families, the acceptance rules, time limit and cancellation, filtering and the retry without a blamed piece.
#include "Guillotine2D/Search/uKvGuillotine2DDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Guillotine2D/Finish/uKvGuillotine2DCuts.h"
#include "Guillotine2D/Finish/uKvGuillotine2DEvaluation.h"
#include "Guillotine2D/Model/uKvGuillotine2DModel.h"
#include "support/GuillotineLayout.h"
#include "uZrExceptions.h"

namespace {

using namespace g2d;

// Runs the optimiser on small jobs and checks the message, the counts and the geometry of what
// comes back. A job is put together with chained calls, handed over by Run, and its result stays
// in theSolution, where Faults lets a separate layout checker judge it against the same pieces and
// defects. Tests that depend on time put a hand-moved clock into the optimiser before Run, so the
// speed of the machine plays no part. The acceptance test goes past Run and gives
// TGuillotineDriver hand-made solutions to compare.
struct TJob {
  TJob(std::int32_t aLength, std::int32_t aWidth, std::int32_t aKerf) {
    theConfig.SheetLength = aLength;
    theConfig.SheetWidth = aWidth;
    theConfig.Kerf = aKerf;
  }
  TJob& Piece(std::int32_t aLength, std::int32_t aWidth, std::int32_t aQuantity = 1, std::int32_t aGroup = 0,
              std::int32_t aOrder = 0) {
    // The id is the 1-based position in the list, so the first call makes piece "1". The tests
    // compare these ids with PieceId and UnplacedPieceIds, so inserting a piece in front shifts
    // the expected values.
    thePieces.push_back({std::to_string(thePieces.size() + 1), aLength, aWidth, aQuantity, 0, true,
                         cAllGuillotineStructures, aGroup, aOrder});
    return *this;
  }
  TJob& Defect(std::int32_t aX, std::int32_t aY, std::int32_t aLength, std::int32_t aWidth) {
    theDefects.push_back({aX, aY, aLength, aWidth});
    return *this;
  }
  // Both lists are emptied first, so a second call does not double the demand. FConfig is
  // overwritten from theConfig, so settings belong in theConfig. The clock, the callbacks and a
  // cancel request are not touched here, which lets a test set them on theOptimizer beforehand.
  bool Run() {
    theOptimizer.FConfig = theConfig;
    theOptimizer.ClearPieces();
    theOptimizer.ClearDefects();
    for (const TGuillotinePiece& p : thePieces) theOptimizer.AddPiece(p);
    for (const TGuillotineDefect& d : theDefects) theOptimizer.AddDefect(d);
    return theOptimizer.Optimize(&theSolution);
  }
  // The checker gets a normalised copy, so theConfig keeps the values the test wrote, even those
  // NormalizeConfig would mend.
  std::string Faults() const {
    TGuillotineConfig lConfig = theConfig;
    NormalizeConfig(lConfig);
    return LayoutFaultsText(TGuillotineLayoutCheck(lConfig, thePieces, theDefects).Faults(theSolution));
  }
  // Counts copies, not records: Piece(3000, 2000, 2) adds 2. That is the number to hold against
  // placements plus unplaced ids, since both of those lists name each copy separately.
  std::int32_t Demand() const {
    std::int32_t lSum = 0;
    for (const TGuillotinePiece& p : thePieces) lSum += p.Quantity;
    return lSum;
  }

  TGuillotineConfig theConfig;
  std::vector<TGuillotinePiece> thePieces;
  std::vector<TGuillotineDefect> theDefects;
  TKvGuillotine2DOptimizer theOptimizer;
  TGuillotineSolution theSolution;
};

// Compares the bare piece rectangles with the defects, without any kerf around them, and does so
// apart from the layout checker.
bool OverDefect(const TGuillotineSolution& aSolution, const std::vector<TGuillotineDefect>& aDefects) {
  for (const TGuillotinePlacement& p : aSolution.Placements) {
    if (AnyDefectOverlaps(aDefects, p.X, p.Y, p.Length, p.Width)) return true;
  }
  return false;
}

// A clock that moves only when told.
struct TStepClock {
  std::int64_t theNow = 1000;
  // The function keeps a pointer to this object. It therefore sees later changes of theNow, and it
  // must not be called once the clock object is gone.
  TGuillotineClock Clock() {
    return [this] { return theNow; };
  }
};

TEST(GuillotineDriverTest, MixedPiecesAroundADefectGiveASoundStripeLayout) {
  // The engine lives outside the loop, so the second mode goes on drawing where the first stopped
  // and gets other pieces. Nothing here compares the two modes with each other.
  std::mt19937 lRandom(7);
  std::uniform_int_distribution<std::int32_t> lSide(20000, 90000);
  for (const bool lByOrder : {false, true}) {
    SCOPED_TRACE(lByOrder ? "by order" : "by dimensions");
    TJob lJob(280000, 207000, 440);
    lJob.theConfig.PieceSelectionMode = lByOrder ? gpsmByOrder : gpsmByDimensions;
    // The language leaves open which of the two arguments draws first, so length and width may
    // change places between compilers. The checks below therefore name no concrete size.
    for (int i = 0; i < 30; ++i) lJob.Piece(lSide(lRandom), lSide(lRandom));
    lJob.Defect(120000, 80000, 15000, 9000);
    ASSERT_TRUE(lJob.Run()) << lJob.theSolution.MessageText;
    const TGuillotineSolution& s = lJob.theSolution;
    EXPECT_EQ(s.Status, "ok");
    // Which of the two families wins depends on the drawn pieces, so either message will do. A
    // result of another family would fail here.
    EXPECT_TRUE(s.MessageText == "stripe guillotine candidate" ||
                s.MessageText == "transposed stripe guillotine candidate")
        << s.MessageText;
    EXPECT_FALSE(s.Placements.empty());
    // Thirty records of quantity 1: each must turn up either as a placement or as an unplaced id,
    // so a lost or doubled piece shows in the sum.
    EXPECT_EQ(s.Placements.size() + s.UnplacedPieceIds.size(), 30u);
    EXPECT_FALSE(OverDefect(s, lJob.theDefects));
    EXPECT_EQ(lJob.Faults(), "no faults");
    EXPECT_GT(lJob.theOptimizer.FCandidateCount, 0);
    // The piece list is the optimiser's again.
    EXPECT_EQ(lJob.theOptimizer.Pieces().size(), 30u);
  }
}

// Each case changes one group of cutting rules on otherwise equal jobs, and the layout checker
// then holds the result to that same configuration.
TEST(GuillotineDriverTest, CuttingRulesHoldOnEveryResult) {
  struct TCase {
    const char* theName;
    std::function<void(TGuillotineConfig&)> theSet;
  };
  const TCase lCases[] = {
      {"cut distance", [](TGuillotineConfig& c) { c.MinParallelGap = 1000; }},
      {"edge distances", [](TGuillotineConfig& c) { c.EdgeCutMarginLeft = c.EdgeCutMarginBottom = 2500; }},
      {"depth 3", [](TGuillotineConfig& c) { c.MaxCutDepth = 3; }},
      {"edging and part size",
       [](TGuillotineConfig& c) {
         // The edging must not be smaller than MinCutSize, otherwise NormalizeConfig refuses the
         // job: here 1500 against 1000.
         c.EdgingLeft = c.EdgingTop = 1500;
         c.MinCutSize = 1000;
       }},
      {"first cut horizontal", [](TGuillotineConfig& c) { c.FirstCutDirection = gfdHorizontal; }},
      {"reusable sizes",
       [](TGuillotineConfig& c) {
         c.MinReusableLength = 30000;
         c.MinReusableWidth = 20000;
       }},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theName);
    // Seeded anew for each case, so all cases cut the same pieces and differ only in the rule set
    // below.
    std::mt19937 lRandom(11);
    std::uniform_int_distribution<std::int32_t> lSide(10000, 60000);
    TJob lJob(250000, 120000, 400);
    lCase.theSet(lJob.theConfig);
    // Quantities alternate between 1 and 2: six records of each make a demand of 18 copies, which
    // the sum at the end of the loop must reach.
    for (int i = 0; i < 12; ++i) lJob.Piece(lSide(lRandom), lSide(lRandom), 1 + i % 2);
    lJob.Defect(40000, 30000, 8000, 5000).Defect(180000, 70000, 3000, 30000);
    ASSERT_TRUE(lJob.Run()) << lJob.theSolution.MessageText;
    EXPECT_FALSE(OverDefect(lJob.theSolution, lJob.theDefects));
    EXPECT_EQ(lJob.Faults(), "no faults");
    EXPECT_EQ(lJob.theSolution.Placements.size() + lJob.theSolution.UnplacedPieceIds.size(),
              static_cast<std::size_t>(lJob.Demand()));
  }
}

TEST(GuillotineDriverTest, OrderGroupsComeOffInTheirOrder) {
  TJob lJob(100000, 60000, 300);
  lJob.theConfig.MaxCutDepth = 3;
  lJob.theConfig.PieceSelectionMode = gpsmByOrder;
  for (std::int32_t i = 0; i < 5; ++i) lJob.Piece(30000 - i * 2000, 20000 + i * 1000, 1, 1, i + 1);
  for (std::int32_t i = 0; i < 5; ++i) lJob.Piece(25000, 15000 - i * 1000, 1, 2, i + 1);
  // The defect spans the full sheet width from x = 50000 to 52000, so no piece can lie across it
  // and both groups have to be arranged in the parts beside it.
  lJob.Defect(50000, 0, 2000, 60000);
  ASSERT_TRUE(lJob.Run()) << lJob.theSolution.MessageText;
  EXPECT_EQ(lJob.Faults(), "no faults");
  std::string lMessage;
  // Replays the cuts with the optimiser's own FConfig, the configuration the run worked with,
  // instead of the raw one kept in the job.
  EXPECT_TRUE(CheckOrderSequence(lJob.theOptimizer.FConfig, lJob.theSolution, lMessage)) << lMessage;
}

TEST(GuillotineDriverTest, CancelledBeforeTheSearch) {
  TJob lJob(1000, 1000, 0);
  lJob.Piece(100, 100);
  // Run leaves the request standing, so Optimize meets it before any strategy has started.
  lJob.theOptimizer.Cancel();
  EXPECT_FALSE(lJob.Run());
  EXPECT_EQ(lJob.theSolution.Status, "cancelled");
  EXPECT_EQ(lJob.theSolution.MessageText, "optimization cancelled before search");
  // A missing result object raises an exception instead of returning false like the cancelled run
  // above.
  EXPECT_THROW(lJob.theOptimizer.Optimize(nullptr), EArgumentNilException);
}

TEST(GuillotineDriverTest, APieceBelowTheSmallestPartIsReportedAndNeverOffered) {
  TJob lJob(10000, 10000, 10);
  lJob.theConfig.MinCutSize = 500;
  // Piece 1 fits the sheet, but its width of 400 lies below MinCutSize 500. Piece 2 makes sure
  // there is still something to place.
  lJob.Piece(3000, 400).Piece(3000, 2000, 2);
  ASSERT_TRUE(lJob.Run()) << lJob.theSolution.MessageText;
  EXPECT_EQ(lJob.theSolution.UnplacedPieceIds, std::vector<std::string>{"1"});
  EXPECT_EQ(lJob.theSolution.Placements.size(), 2u);
  // One copy of piece 1 and two of piece 2: the count comes from the full demand, although piece 1
  // was filtered out before the search.
  EXPECT_EQ(lJob.theSolution.Metrics.PieceCount, 3);
  EXPECT_EQ(lJob.Faults(), "no faults");
}

TEST(GuillotineDriverTest, HorizontalFirstCutRunsOnlyTheTransposedFamily) {
  TJob lJob(10000, 5000, 10);
  lJob.theConfig.FirstCutDirection = gfdHorizontal;
  // The copies can only lie above each other: 2000 + 10 + 2000 fits into 5000, while 6000 + 10 +
  // 6000 does not fit into 10000.
  lJob.Piece(6000, 2000, 2);
  ASSERT_TRUE(lJob.Run());
  EXPECT_EQ(lJob.theSolution.MessageText, "transposed stripe guillotine candidate");
  EXPECT_EQ(lJob.Faults(), "no faults");
  // Nothing fits: only the transposed raw stripe left a message.
  TJob lNone(1000, 500, 10);
  lNone.theConfig.FirstCutDirection = gfdHorizontal;
  // Replaces the length of 1000 given above. NormalizeConfig lets a zero length pass, so the
  // refusal comes from the strategy itself and ends up in the collected message.
  lNone.theConfig.SheetLength = 0;
  lNone.Piece(600, 200);
  EXPECT_FALSE(lNone.Run());
  EXPECT_EQ(lNone.theSolution.Status, "no_solution");
  EXPECT_EQ(lNone.theSolution.MessageText,
            "no valid guillotine candidate found: horizontal raw: sheet dimensions are not positive");
}

TEST(GuillotineDriverTest, WhenTheTimeIsSpentAfterTheFirstStripeThatCandidateWins) {
  TJob lJob(10000, 5000, 10);
  lJob.Piece(6000, 2000).Piece(3000, 4000).Piece(2000, 2000, 3);
  TStepClock lClock;
  // The clock moves 1000 at the first candidate, far beyond these 50 ms, so the searches that
  // follow find their time spent.
  lJob.theConfig.TimeoutMS = 50;
  lJob.theOptimizer.SetClock(lClock.Clock());
  int lFound = 0;
  lJob.theOptimizer.FOnFoundBetter = [&](const TGuillotineSolution&) {
    // Only the first report moves the clock. The later ones are just counted.
    if (++lFound == 1) lClock.theNow += 1000;
  };
  ASSERT_TRUE(lJob.Run());
  EXPECT_EQ(lJob.theSolution.MessageText, "stripe guillotine candidate");
  // The first stripe, the same layout as the winner of the pass, and the final solution.
  EXPECT_EQ(lFound, 3);
  // The elapsed time comes from the injected clock, so it contains the step made in the callback.
  EXPECT_GE(lJob.theSolution.ElapsedMS, 1000);
  EXPECT_EQ(lJob.Faults(), "no faults");
}

TEST(GuillotineDriverTest, AcceptanceRules) {
  TKvGuillotine2DOptimizer lOptimizer;
  lOptimizer.FConfig.SheetLength = 1000;
  lOptimizer.FConfig.SheetWidth = 1000;
  // Piece 1 fits the sheet but two of it never do: large. Piece 2 is small.
  lOptimizer.AddPiece({"1", 700, 600, 2, 0, true, 0, 0, 0});
  lOptimizer.AddPiece({"2", 100, 100, 5, 0, true, 0, 0, 0});
  TGuillotineDriver lDriver(lOptimizer);
  // Two copies side by side need 1400 or 1200 of the 1000 available, whichever way they are
  // turned.
  EXPECT_TRUE(lDriver.IsLargePiece(lOptimizer.Pieces()[0]));
  EXPECT_FALSE(lDriver.IsLargePiece(lOptimizer.Pieces()[1]));
  // Fills in only the note, waste, ids and message. The placements have no size or position, so
  // the rules tested with it have to decide from those values.
  const auto lSolution = [](double aNote, std::int64_t aWaste, std::vector<std::string> aPlaced,
                            std::vector<std::string> aUnplaced, const char* aText = "") {
    TGuillotineSolution s;
    s.Note = aNote;
    s.Metrics.WastedField = aWaste;
    for (const std::string& lId : aPlaced) s.Placements.push_back({lId});
    s.UnplacedPieceIds = std::move(aUnplaced);
    s.MessageText = aText;
    return s;
  };
  const TGuillotineSolution lLarge = lSolution(1.0, 500, {"1"}, {"1", "2"});
  // Better in note, in waste and in number of placements, yet it must lose to lLarge. In Accepts
  // the first argument is the best solution so far and the second the challenger.
  const TGuillotineSolution lSmallBetter = lSolution(2.0, 100, {"2", "2", "2"}, {"1", "1"});
  // More large pieces win before the notes count.
  EXPECT_TRUE(lDriver.Accepts(lSmallBetter, lLarge));
  EXPECT_FALSE(lDriver.Accepts(lLarge, lSmallBetter));
  // Level notes: less waste.
  EXPECT_TRUE(lDriver.Accepts(lSolution(1.0, 500, {"2"}, {}), lSolution(1.00005, 400, {"2"}, {})));
  // A tall anchor frame best with fewer placements goes, even with the higher note.
  EXPECT_TRUE(lDriver.Accepts(lSolution(3.0, 0, {"2"}, {}, "Tall Anchor Frame Candidate"),
                              lSolution(1.0, 900, {"2", "2"}, {})));
  // In remaining-sheets mode fewer further sheets win over a better note.
  lDriver.SetRemainingSheetsMode(true);
  const TGuillotineSolution lFewerSheets = lSolution(1.0, 800, {"1"}, {"1"});
  const TGuillotineSolution lMoreSheets = lSolution(5.0, 0, {"2"}, {"1", "1"});
  EXPECT_EQ(lDriver.RemainingSheetsBound(lFewerSheets), 1);
  // Area alone would allow one sheet, since 2 x 420000 = 840000 is less than 1000000. The bound is
  // 2 because two copies of piece 1 never share a sheet.
  EXPECT_EQ(lDriver.RemainingSheetsBound(lMoreSheets), 2);
  EXPECT_TRUE(lDriver.Accepts(lMoreSheets, lFewerSheets));
  EXPECT_FALSE(lDriver.Accepts(lFewerSheets, lMoreSheets));
}

TEST(GuillotineDriverTest, ACutBuildFailureSetsItsPieceAsideAndPlansAgain) {
  // No cut may run closer than 2000 to the top edge. Piece 1 runs the sheet's whole length and always lies at the
  // top, so every layout with it needs a cut at y = 1000 and fails; the retry plans without it.
  //   +--------------------+
  //   |         1          |  y = 1000
  //   +------+             |
  //   |  2   |             |  piece 2: 3500 x 3500
  //   +------+-------------+
  for (const TGuillotinePieceSelectionMode lMode : {gpsmByOrder, gpsmByDimensions}) {
    TJob lJob(10000, 4000, 0);
    lJob.theConfig.EdgeCutMarginTop = 2000;
    lJob.theConfig.PieceSelectionMode = lMode;
    // The two can never share the sheet: piece 1 takes the full length and 1000 of the width, and
    // the 3000 left are too few for 3500. Piece 2 alone needs a cut at y = 3500, well beyond the
    // margin.
    lJob.Piece(10000, 1000).Piece(3500, 3500);
    ASSERT_TRUE(lJob.Run()) << lJob.theSolution.MessageText;
    EXPECT_EQ(lJob.Faults(), "no faults");
    ASSERT_EQ(lJob.theSolution.Placements.size(), 1u);
    EXPECT_EQ(lJob.theSolution.Placements[0].PieceId, "2");
    // The piece that was set aside is reported once as unplaced, and PieceCount below still
    // contains it.
    EXPECT_EQ(lJob.theSolution.UnplacedPieceIds, std::vector<std::string>{"1"});
    EXPECT_EQ(lJob.theSolution.Metrics.PieceCount, 2);
  }
}

// On a job made for it each of the fixed layout families gives the final layout, with every piece placed. The
// clock stands still, so that no budget runs out however slow the machine.
TEST(GuillotineDriverTest, EachLayoutFamilyWinsOnAJobMadeForIt) {
  // Gives a job the offcut sizes that the two reuse cases need. The other two cases run without
  // them.
  const auto lOffcuts = [](TJob& j) {
    j.theConfig.MinReusableLength = 40000;
    j.theConfig.MinReusableWidth = 20000;
  };
  struct TCase {
    const char* theMessage;
    std::int32_t theLength, theWidth, theKerf;
    std::function<void(TJob&)> theSet;
  };
  const TCase lCases[] = {
      {"tall anchor frame candidate", 280000, 207000, 440,
       [](TJob& j) {
         j.Piece(120000, 180000).Piece(150000, 40000).Piece(90000, 25000, 2).Piece(60000, 50000, 3);
         j.Piece(40000, 30000, 4);
       }},
      {"dense split-stack candidate", 255000, 321000, 0,
       [](TJob& j) {
         // Fifteen copies of five sizes that cover about 98.6 % of the sheet. With mixed sizes the
         // grid of one size is out of the question, so the candidate has to come from a stored
         // layout.
         j.Piece(53500, 126500, 4).Piece(51500, 126500, 4).Piece(69000, 64500, 3).Piece(44500, 86500, 3);
         j.Piece(44500, 60500, 1);
       }},
      {"preallocated reuse strip candidate", 280000, 207000, 440,
       [&](TJob& j) {
         lOffcuts(j);
         j.Piece(72000, 56000, 3).Piece(45000, 30000, 4);
       }},
      {"defect-aligned bottom reusable candidate", 280000, 207000, 440,
       [&](TJob& j) {
         lOffcuts(j);
         j.Piece(120000, 60000).Piece(110000, 50000).Piece(140000, 40000).Piece(60000, 100000).Piece(50000, 30000);
         j.Defect(150000, 20000, 5000, 5000);
       }},
  };
  for (const TCase& c : lCases) {
    SCOPED_TRACE(c.theMessage);
    TJob j(c.theLength, c.theWidth, c.theKerf);
    c.theSet(j);
    TStepClock lClock;
    j.theOptimizer.SetClock(lClock.Clock());
    ASSERT_TRUE(j.Run()) << j.theSolution.MessageText;
    EXPECT_EQ(j.theSolution.MessageText, c.theMessage);
    // Compared with the number of copies, so a family that wins but leaves one copy out fails.
    EXPECT_EQ(j.theSolution.Placements.size(), static_cast<std::size_t>(j.Demand()));
    EXPECT_EQ(j.Faults(), "no faults");
  }
}

}  // namespace
