// The console output of the command-line runner: the statistics of a result in the display units, the time
// text, percentages, the progress line and the performance figure.
#include "uNxStandalone.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Driver/uDmNxCommon.h"
#include "Layout/uUsedSheets.h"
#include "support/LayoutFixture.h"
#include "uNxGlobalConfig.h"
#include "uNxOutput.h"
#include "uZrExceptions.h"

namespace {

// Coordinates are whole hundredths of a millimetre, so mm(290) is 29000; the JSON below gives
// plain millimetres instead.
constexpr std::int32_t mm(std::int32_t aValue) { return aValue * 100; }

// The stock adds up to 5 items (3 boards, 2 bars) and the demand to 12 pieces (6 and 6). The
// layouts below use only part of both, so the "Left" lines have something to show. Changing a
// quantity here changes those expected numbers.
const char* const cInput = R"({
  "defaultUnits": {"length": "mm"},
  "devices": [
    {"id": 1, "title": "Saw", "materialKind": "2d"},
    {"id": 2, "title": "Mitre saw", "materialKind": "1d"}
  ],
  "materials": [
    {"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 0, "canRotate": true},
    {"id": 12, "title": "Bar", "kind": "1d", "width": 40, "thickness": 20, "deviceId": 2, "kerf": 0}
  ],
  "stock": [
    {"id": 100, "materialId": 10, "length": 1000, "width": 600, "quantity": 3},
    {"id": 120, "materialId": 12, "length": 3000, "quantity": 2}
  ],
  "pieces": [
    {"id": 1, "materialId": 10, "length": 400, "width": 290, "quantity": 6},
    {"id": 3, "materialId": 12, "length": 1000, "quantity": 6}
  ]
})";

// Each test gets a new fixture object and so starts with an empty theList; it must add the layouts
// it needs before calling Statistics.
class NxStandaloneStatisticsTest : public testing::Test {
 protected:
  NxStandaloneStatisticsTest() : theFixture(cInput), theConfig("") { theConfig.ReadGlobalConfig(); }

  // Board 100 twice with two doors and two cuts each.
  void AddBoards() {
    // The doors stack to 580 of the 600 mm width. Per board the cuts measure 400 + 600 = 1000 mm,
    // and the quantity of 2 doubles everything.
    theFixture.Add(theList, 100, 2)
        .Piece(1, 0, 0)
        .Piece(1, 0, mm(290))
        .Cut(0, mm(290), mm(400), mm(290))
        .Cut(mm(400), 0, mm(400), mm(600));
  }
  // Bar 120 once with two pieces and their two cuts.
  void AddBar() {
    theFixture.Add(theList, 120, 1)
        .Piece(3, 0, 0)
        .Piece(3, mm(1000), 0)
        .Cut(mm(1000), 0, mm(1000), mm(40))
        .Cut(mm(2000), 0, mm(2000), mm(40));
  }

  // The task is built from theList on each call and the configuration is passed along, so a test
  // may change the units between two calls. The defaults give 1500 variants / 0.75 s = 2000 per
  // second.
  std::string Statistics(std::int64_t aCombinations = 1500, std::int64_t aElapsedMs = 750) {
    TNxUsedSheetsOutputTask lTask(theList);
    std::ostringstream lOut;
    TNxStandalone::WriteStatistics(lOut, &lTask, theFixture.Module(), theConfig, aCombinations, aElapsedMs);
    return lOut.str();
  }

  TLayoutFixture theFixture;
  TNxGlobalConfig theConfig;
  TUsedSheets theList;
};

// Matches a whole line, never a part of one. The first search needs a line break in front, so the
// rfind at position 0 covers the very first line of the text.
bool HasLine(const std::string& aText, const std::string& aLine) {
  return aText.find("\n" + aLine + "\n") != std::string::npos || aText.rfind(aLine + "\n", 0) == 0;
}

}  // namespace

TEST_F(NxStandaloneStatisticsTest, BothTablesCountEverySheetByItsQuantity) {
  AddBoards();
  AddBar();
  const std::string lText = Statistics();
  // Boards: 2 x 1000 x 600 = 1200000 total, 4 x 400 x 290 = 464000 used, 38.67%. The bar's two
  // cuts stay out of the 2D count. Bar: 2000 of 3000 mm is 66.67%. The item lines span both kinds:
  // 2 + 1 = 3 sheets used of 5, 4 + 2 = 6 pieces used of 12.
  for (const char* lLine :
       {"2D Statistics:", "  Total field      : 1200000.0 mm\u00b2", "  Used field       : 464000.0 mm\u00b2 (38.67%)",
        "  Number of cuts   : 4", "  Length of cuts   : 2000.0 mm", "1D Statistics:", "  Total length     : 3000.0 mm",
        "  Used length      : 2000.0 mm (66.67%)", "  Used stock items : 3", "  Left stock items : 2",
        "  Used pieces      : 6", "  Left pieces      : 6", "  Optimization time: 750 milliseconds",
        "  Variants checked : 1500", "  Performance      : 2000.00 variants per second"})
    EXPECT_TRUE(HasLine(lText, lLine)) << lLine << "\n" << lText;
  // The lines in their order, an empty line between the blocks.
  EXPECT_EQ(lText.find("2D Statistics:\n"), 0u) << lText;
  // find returns npos, the largest size_t, when the text is missing, so "less than size" fails in
  // that case.
  EXPECT_LT(lText.find("  Length of cuts   : 2000.0 mm\n\n1D Statistics:"), lText.size()) << lText;
  EXPECT_LT(lText.find("  Left pieces      : 6\n\n  Optimization time: 750 milliseconds\n\n  Variants checked"),
            lText.size())
      << lText;
}

TEST_F(NxStandaloneStatisticsTest, OnlyOneDimensionalStockLeavesTheAreaTableAtZero) {
  AddBar();
  const std::string lText = Statistics();
  // With a total area of 0 the percentages must come out as 0.00 rather than as the result of a
  // division by zero.
  for (const char* lLine : {"  Total field      : 0.0 mm\u00b2", "  Used field       : 0.0 mm\u00b2 (0.00%)",
                            "  Wasted field     : 0.0 mm\u00b2 (0.00%)", "  Reusable field   : 0.0 mm\u00b2 (0.00%)",
                            "  Number of cuts   : 0", "  Length of cuts   : 0.0 mm"})
    EXPECT_TRUE(HasLine(lText, lLine)) << lLine << "\n" << lText;
}

TEST_F(NxStandaloneStatisticsTest, UnitsFollowTheDisplayUnitsOfTheConfiguration) {
  AddBoards();
  AddBar();
  // Areas scale by the square of the length factor: 1200000 mm² / 100 = 12000 cm², but 3000 mm /
  // 10 = 300 cm.
  theConfig.GetConfig()->Units = uCentimeters;
  std::string lText = Statistics();
  EXPECT_TRUE(HasLine(lText, "  Total field      : 12000.0 cm\u00b2")) << lText;
  EXPECT_TRUE(HasLine(lText, "  Total length     : 300.0 cm")) << lText;
  theConfig.GetConfig()->Units = uInches;
  lText = Statistics();
  // 2000 mm / 25.4 = 78.74, shown with one decimal. The percentage is a ratio and stays at 38.67
  // in every unit.
  EXPECT_TRUE(HasLine(lText, "  Length of cuts   : 78.7 in")) << lText;
  EXPECT_TRUE(lText.find(" in\u00b2 (38.67%)") != std::string::npos) << lText;

  // A value the writer does not know must raise an exception instead of printing figures with a
  // wrong unit.
  theConfig.GetConfig()->Units = static_cast<TUnits>(7);
  try {
    Statistics();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unknown unit type!");
  }
}

TEST_F(NxStandaloneStatisticsTest, NoTaskPrintsNoResultsFound) {
  std::ostringstream lOut;
  TNxStandalone::WriteStatistics(lOut, nullptr, theFixture.Module(), theConfig, 10, 10);
  EXPECT_EQ(lOut.str(), "No results found!\n");
}

TEST_F(NxStandaloneStatisticsTest, PerformanceWithoutMeasuredTimeIsZero) {
  AddBar();
  // Zero elapsed time gives a rate of 0.00, not a division by zero; 1 variant in 3 s rounds to
  // 0.33.
  EXPECT_TRUE(HasLine(Statistics(5000, 0), "  Performance      : 0.00 variants per second"));
  EXPECT_TRUE(HasLine(Statistics(5000, 0), "  Optimization time: 0 milliseconds"));
  EXPECT_TRUE(HasLine(Statistics(1, 3000), "  Performance      : 0.33 variants per second"));
}

TEST(NxStandalone, ElapsedTimeNamesOnlyThePartsThatAreNotZero) {
  struct TCase {
    std::int64_t theMs;
    const char* theText;
  };
  // Zero parts are skipped even in the middle: 3605001 ms has no minutes, so the hour is followed
  // by the seconds. If nothing remains, or the time is negative, "0 milliseconds" is printed.
  for (const TCase& c :
       {TCase{0, "0 milliseconds"}, TCase{1, "1 millisecond"}, TCase{999, "999 milliseconds"}, TCase{1000, "1 second"},
        TCase{120'000, "2 minutes"}, TCase{61'001, "1 minute, 1 second, 1 millisecond"},
        TCase{3'605'001, "1 hour, 5 seconds, 1 millisecond"}, TCase{7'200'000, "2 hours"},
        // A day and more: the hours of the day part only, as a clock shows them.
        TCase{25 * 3'600'000LL + 2000, "1 hour, 2 seconds"}, TCase{-5, "0 milliseconds"}}) {
    EXPECT_EQ(TNxStandalone::ElapsedText(c.theMs), c.theText) << c.theMs;
  }
}

TEST(NxStandalone, PercentagesAndTheProgressLine) {
  EXPECT_EQ(TNxStandalone::PercentText(1, 3), "33.33");
  EXPECT_EQ(TNxStandalone::PercentText(2, 3), "66.67");
  // A total of zero or below yields 0.00 whatever the part is.
  EXPECT_EQ(TNxStandalone::PercentText(5, 0), "0.00");
  EXPECT_EQ(TNxStandalone::PercentText(5, -1), "0.00");
  EXPECT_EQ(TNxStandalone::PercentText(3, 3), "100.00");
  std::ostringstream lOut;
  // The float nearest to 12.345 lies slightly above it, hence 12.35. The carriage return lets the
  // next call overwrite the line, and the trailing blanks cover leftovers of a longer number.
  TNxStandalone::WriteProgress(lOut, 12.345f);
  TNxStandalone::WriteProgress(lOut, 0.0f);
  EXPECT_EQ(lOut.str(), "Optimizing... 12.35%    \rOptimizing... 0.00%    \r");
}
