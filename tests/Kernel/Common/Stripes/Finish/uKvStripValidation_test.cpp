/*
 * Runs the validation suites and the fault finders behind one table of cases per test. Two tests
 * run whole suites, first through the optimiser's entry points, whose output depends on
 * KV_STRIPES_VALIDATION, then directly into a string stream. The other tests hand small solutions
 * to DepthFault and MissingCutFault and compare the complete fault text, so a change of wording
 * there breaks them as surely as a change of logic.
 */
#include "Stripes/Finish/uKvStripValidation.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Stripes/Search/uKvStripOptimizer.h"

using namespace strip;

namespace {

// The last line of a suite's report.
std::string LastLine(const std::string& aText) {
  // Trailing newlines go first, otherwise the text after the last one would be empty: "a\nb\n"
  // gives "b". Text without a line break comes back whole.
  std::string lText = aText;
  while (!lText.empty() && lText.back() == '\n') lText.pop_back();
  const std::size_t lAt = lText.rfind('\n');
  return lAt == std::string::npos ? lText : lText.substr(lAt + 1);
}

TEST(KvStripValidationTest, EntryPointsAnswerByTheBuildSwitch) {
  struct TCase {
    const char* Name;
    // Points to a const member function, so it needs an object to run on, as in (o.*c.Run)()
    // below.
    bool (TKvStripOptimizer::*Run)() const;
  };
  const std::vector<TCase> lCases = {{"RunNegativeDepthTest", &TKvStripOptimizer::RunNegativeDepthTest},
                                     {"RunMissingCutRegressionTest", &TKvStripOptimizer::RunMissingCutRegressionTest}};
  TKvStripOptimizer o;
  o.SetupSheet(800, 400, 3, 0, 0, 0, 0, ecOptimal, oecDefault);
  // Gives the optimiser a recognisable state, one piece with id 7 on a sheet 800 long, which the
  // checks at the end of the loop expect to find untouched.
  o.AddPiece(7, 100, 50, 1, false, 0, 0, 0.0, 0);
  for (const TCase& c : lCases) {
    // gtest allows one stdout capture at a time, so each round has to fetch the captured text
    // before the next one starts. Nothing between the two calls may leave the loop.
    testing::internal::CaptureStdout();
    const bool lPassed = (o.*c.Run)();
    const std::string lOut = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(lPassed) << c.Name << "\n" << lOut;
#ifdef KV_STRIPES_VALIDATION
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(LastLine(lOut).rfind(std::string(c.Name) + ": ", 0), 0U) << lOut;
    EXPECT_NE(LastLine(lOut).find(" cases, 0 failed"), std::string::npos) << lOut;
#else
    EXPECT_EQ(lOut, std::string(c.Name) + ": KV_STRIPES_VALIDATION not enabled — skipped\n");
#endif
    // The suites work on sheets of their own.
    EXPECT_EQ(o.SheetLength(), 800) << c.Name;
    // ASSERT rather than EXPECT, because the next line reads the first piece and must not run on
    // an empty list.
    ASSERT_EQ(o.Pieces().size(), 1U) << c.Name;
    EXPECT_EQ(o.Pieces()[0].Id, 7) << c.Name;
    EXPECT_EQ(o.PublishedSolutionGeneration(), 0) << c.Name;
  }
}

// Has no build switch around it, so the suites have to run and pass in either kind of build.
TEST(KvStripValidationTest, SuitesPassOnTheOptimiserAsBuilt) {
  struct TCase {
    const char* Name;
    bool (*Run)(std::ostream&);
  };
  const std::vector<TCase> lCases = {{"RunNegativeDepthTest", &TKvStripValidation::NegativeDepthSuite},
                                     {"RunMissingCutRegressionTest", &TKvStripValidation::MissingCutSuite}};
  for (const TCase& c : lCases) {
    std::ostringstream lOut;
    EXPECT_TRUE(c.Run(lOut)) << lOut.str();
    // Nothing but the closing line: no case failed.
    const std::string lText = lOut.str();
    // Holds only when the report is a single line ending in one newline.
    EXPECT_EQ(lText, LastLine(lText) + "\n") << lText;
    EXPECT_EQ(lText.rfind(std::string(c.Name) + ": ", 0), 0U) << lText;
    EXPECT_NE(lText.find(" failed"), std::string::npos) << lText;
    // Catches a suite that passes because it ran nothing. The space before the 0 matters: " 10
    // cases" does not contain " 0 cases".
    EXPECT_EQ(lText.find(" 0 cases"), std::string::npos) << lText;
  }
}

TEST(KvStripValidationTest, DepthFaultFindsAnItemOutsideTheStripeLevels) {
  struct TCase {
    const char* Name;
    std::vector<std::int32_t> Depths;
    std::int32_t First;
    std::int32_t Max;
    const char* Fault;  // nullptr: passes
  };
  // Both bounds are inclusive: depths 1 and 3 pass within 1..3. The lower bound need not be 1;
  // with 4..6 a depth of 3 is already a fault, though it is positive.
  const std::vector<TCase> lCases = {
      {"every depth inside", {1, 2, 3}, 1, 3, nullptr},
      {"no items", {}, 1, 1, nullptr},
      {"negative depth", {1, -1}, 1, 5, "piece 2 at (20, 0) 10 x 10: depth -1 outside 1..5"},
      {"zero depth", {0}, 1, 5, "piece 1 at (0, 0) 10 x 10: depth 0 outside 1..5"},
      {"below the counted edging", {4, 3}, 4, 6, "piece 2 at (20, 0) 10 x 10: depth 3 outside 4..6"},
      {"above the limit", {2, 3}, 1, 2, "piece 2 at (20, 0) 10 x 10: depth 3 outside 1..2"},
  };
  for (const TCase& c : lCases) {
    TSolution s;
    // Ids count from 1 and pieces stand 20 apart, so the second depth belongs to piece 2 at (20,
    // 0), as the expected texts say.
    for (std::size_t i = 0; i < c.Depths.size(); ++i)
      s.Items.push_back({static_cast<std::int64_t>(i) + 1, static_cast<std::int32_t>(i) * 20, 0, 10, 10, c.Depths[i]});
    EXPECT_EQ(TKvStripValidation::DepthFault(s, c.First, c.Max), c.Fault ? c.Fault : "") << c.Name;
  }
}

// A sheet 100 x 50 with kerf 2 and two pieces side by side:
//   0        40 42        80      100
//   | piece 1 |k| piece 2 |  rest  |  0..30
//   |--------- cut at Y 30 --------|
TEST(KvStripValidationTest, MissingCutFaultFindsASideThatNoCutCovers) {
  // Piece 2 starts at 42, one kerf behind the end of piece 1, and ends at 42 + 38 = 80.
  const std::vector<TPlacedItem> lItems = {{1, 0, 0, 40, 30, 1}, {2, 42, 0, 38, 30, 2}};
  // The cases pick these by index: 0 is the cut below both pieces, 1 the one between them, 2 the
  // one behind piece 2. The cut at 40 serves two sides, the right of piece 1 and the left of piece
  // 2, since 42 - 2 = 40.
  const std::vector<TCut> lFull = {{0, 30, 100, 30}, {40, 0, 40, 30}, {80, 0, 80, 30}};
  struct TCase {
    const char* Name;
    std::vector<TCut> Cuts;
    const char* Fault;  // nullptr: passes
  };
  // Only one fault is reported, the first in item order: without the cut below, both pieces lack
  // their bottom cut, but the text names piece 1. The gap from 50 to 55 lies under piece 2 alone,
  // which spans 42 to 80, so piece 1 passes there.
  const std::vector<TCase> lCases = {
      {"every side cut", lFull, nullptr},
      {"the cut below split in two that meet", {{0, 30, 60, 30}, {60, 30, 100, 30}, lFull[1], lFull[2]}, nullptr},
      {"no cut between the pieces", {lFull[0], lFull[2]}, "piece 1 at (0, 0) 40 x 30: no cut along its right side"},
      {"the cut between them too short",
       {lFull[0], {40, 0, 40, 20}, lFull[2]},
       "piece 1 at (0, 0) 40 x 30: no cut along its right side"},
      {"the cut between them one kerf off",
       {lFull[0], {42, 0, 42, 30}, lFull[2]},
       "piece 1 at (0, 0) 40 x 30: no cut along its right side"},
      {"no cut behind the second piece",
       {lFull[0], lFull[1]},
       "piece 2 at (42, 0) 38 x 30: no cut along its right side"},
      {"a gap in the cut below",
       {{0, 30, 50, 30}, {55, 30, 100, 30}, lFull[1], lFull[2]},
       "piece 2 at (42, 0) 38 x 30: no cut along its bottom side"},
      {"no cut below", {lFull[1], lFull[2]}, "piece 1 at (0, 0) 40 x 30: no cut along its bottom side"},
  };
  for (const TCase& c : lCases) {
    TSolution s;
    s.Items = lItems;
    s.Cuts = c.Cuts;
    EXPECT_EQ(TKvStripValidation::MissingCutFault(s, 100, 50, 2), c.Fault ? c.Fault : "") << c.Name;
  }
}

// Sides on the sheet's edge need no cut; a side inside needs the cut one kerf before it (left, top) or on it
// (right, bottom), with no kerf the cut on the line serves both sides.
TEST(KvStripValidationTest, MissingCutFaultReadsTheKerfAndTheSheetEdge) {
  struct TCase {
    const char* Name;
    TPlacedItem Item;
    std::vector<TCut> Cuts;
    std::int32_t Kerf;
    const char* Fault;  // nullptr: passes
  };
  // With kerf 2 the piece at (10, 10) of 20 x 20 needs cuts at 10 - 2 = 8 on the left and top, and
  // at 10 + 20 = 30 on the right and bottom. The corner piece ends at 60 + 40 = 100 and 30 + 20 =
  // 50, both on the sheet's edge, so only the cuts at 58 and 28 remain.
  const std::vector<TCase> lCases = {
      {"filling the sheet", {1, 0, 0, 100, 50, 1}, {}, 2, nullptr},
      {"inside, cut on all four sides",
       {1, 10, 10, 20, 20, 2},
       {{8, 0, 8, 50}, {30, 0, 30, 50}, {0, 8, 100, 8}, {0, 30, 100, 30}},
       2,
       nullptr},
      {"left cut on the piece's edge instead of one kerf before",
       {1, 10, 10, 20, 20, 2},
       {{10, 0, 10, 50}, {30, 0, 30, 50}, {0, 8, 100, 8}, {0, 30, 100, 30}},
       2,
       "piece 1 at (10, 10) 20 x 20: no cut along its left side"},
      {"top cut missing",
       {1, 10, 10, 20, 20, 2},
       {{8, 0, 8, 50}, {30, 0, 30, 50}, {0, 30, 100, 30}},
       2,
       "piece 1 at (10, 10) 20 x 20: no cut along its top side"},
      {"no kerf: cuts on the edges",
       {1, 10, 10, 20, 20, 2},
       {{10, 0, 10, 50}, {30, 0, 30, 50}, {0, 10, 100, 10}, {0, 30, 100, 30}},
       0,
       nullptr},
      {"at the far corner, cuts on the two inner sides",
       {1, 60, 30, 40, 20, 2},
       {{58, 0, 58, 50}, {58, 28, 100, 28}},
       2,
       nullptr},
  };
  for (const TCase& c : lCases) {
    TSolution s;
    s.Items = {c.Item};
    s.Cuts = c.Cuts;
    EXPECT_EQ(TKvStripValidation::MissingCutFault(s, 100, 50, c.Kerf), c.Fault ? c.Fault : "") << c.Name;
  }
}

}  // namespace
