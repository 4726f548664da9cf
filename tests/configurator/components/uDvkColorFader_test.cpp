#include "uDvkColorFader.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "support/ManualClock.h"

namespace {

std::vector<int> Rgb(const QColor& aColor) { return {aColor.red(), aColor.green(), aColor.blue()}; }

TEST(DvkColorFaderTest, HtmlTextsAndNames) {
  EXPECT_EQ(Rgb(TDvkColorFader::HTML2Color("#FF8000")), (std::vector<int>{255, 128, 0}));
  EXPECT_EQ(Rgb(TDvkColorFader::HTML2Color("FF8000")), (std::vector<int>{255, 128, 0}));
  EXPECT_EQ(Rgb(TDvkColorFader::HTML2Color("Navy")), (std::vector<int>{0, 0, 128}));
  EXPECT_EQ(Rgb(TDvkColorFader::HTML2Color("no such colour")), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Rgb(TDvkColorFader::HTML2Color("#-12345")), (std::vector<int>{0, 0, 0}));
  struct TCase {
    QColor theColor;
    bool theHash;
    const char* theText;
  };
  for (const TCase& lCase : std::vector<TCase>{{QColor(255, 0, 0), false, "red"},
                                               {QColor(1, 2, 3), false, "010203"},
                                               {QColor(1, 2, 3), true, "#010203"},
                                               {QColor(211, 211, 211), false, "lightgrey"},
                                               {QColor(128, 128, 128), true, "#gray"},
                                               {QColor(0, 255, 255), false, "aqua"},  // the first of equal names
                                               {QColor(), false, "000000"}})
    EXPECT_EQ(TDvkColorFader::Color2HTML(lCase.theColor, lCase.theHash).toStdString(), lCase.theText);
  const auto& lNames = TDvkColorFader::ColorNames();
  EXPECT_EQ(lNames.size(), 140u);
  EXPECT_TRUE(
      std::is_sorted(lNames.begin(), lNames.end(), [](const auto& aA, const auto& aB) { return aA.first < aB.first; }));
}

TEST(DvkColorFaderTest, VectorInterpolateEndsAndBlack) {
  const QColor lOrange(255, 128, 0), lBlue(0, 0, 200), lBlack(0, 0, 0);
  struct TCase {
    QColor theFirst;
    QColor theSecond;
    double theMix;
    std::vector<int> theExpected;
  };
  for (const TCase& lCase : std::vector<TCase>{{lOrange, lBlue, 1, {255, 128, 0}},
                                               {lOrange, lBlue, 0, {0, 0, 200}},
                                               {lBlack, lBlue, 1, {0, 0, 0}},  // no 0 / 0
                                               {lBlue, lBlack, 0, {0, 0, 0}},
                                               {lBlue, lBlue, 0.3, {0, 0, 200}}})
    EXPECT_EQ(Rgb(TDvkColorFader::VectorInterpolate(lCase.theFirst, lCase.theSecond, lCase.theMix)), lCase.theExpected)
        << lCase.theMix;
  EXPECT_EQ(Rgb(TDvkColorFader::MulColor(QColor(100, 200, 10), 1.5, 0.5, 0)), (std::vector<int>{150, 100, 0}));
  EXPECT_EQ(Rgb(TDvkColorFader::MulColor(QColor(200, 200, 200), 2, 1, 1)), (std::vector<int>{255, 200, 200}));
  EXPECT_EQ(Rgb(TDvkColorFader::AddColor(QColor(250, 5, 100), 10, -10, 0)), (std::vector<int>{255, 0, 100}));
  EXPECT_EQ(TDvkColorFader::Lighten(QColor(100, 0, 0), 1).lightness(), 100);
  EXPECT_EQ(Rgb(TDvkColorFader::Darken(QColor(100, 0, 0), 1)), (std::vector<int>{0, 0, 0}));
}

TEST(DvkColorFaderTest, StepsFadeInAndAdvance) {
  TManualClock lClock;
  TDvkColorFader lFader(false, false, 100);
  EXPECT_FALSE(lFader.CurrentColor().isValid()) << "no steps: the last colour, none yet";
  lFader.AddStep(100, QColor(255, 0, 0));
  lFader.SetCurrentColor(QColor(0, 0, 255));
  lClock.AdvanceS(0.25);
  const QColor lHalfway = lFader.CurrentColor();
  EXPECT_GT(lHalfway.red(), 0);
  EXPECT_GT(lHalfway.blue(), 0);
  lClock.AdvanceS(0.25);
  EXPECT_EQ(Rgb(lFader.CurrentColor()), (std::vector<int>{255, 0, 0})) << "one step after the fade-in";
  lClock.AdvanceS(10);
  EXPECT_EQ(Rgb(lFader.CurrentColor()), (std::vector<int>{255, 0, 0}));

  lFader.AddStep(100, QColor(0, 255, 0));
  lFader.theCyclic = true;
  lClock.AdvanceS(0.05);  // 10.05 s after the step began: 100 whole steps and 50 ms
  EXPECT_EQ(Rgb(lFader.CurrentColor()), (std::vector<int>{255, 0, 0}));
  lClock.AdvanceS(0.1);
  EXPECT_EQ(Rgb(lFader.CurrentColor()), (std::vector<int>{0, 255, 0}));
}

TEST(DvkColorFaderTest, StepsOfNoTimeAndTheLastStepEndTheAdvance) {
  TManualClock lClock;
  for (const bool lCyclic : {true, false}) {
    TDvkColorFader lFader(true, lCyclic, 100);
    lFader.AddStep(0, QColor(255, 0, 0));
    lFader.AddStep(0, QColor(0, 255, 0));
    lClock.AdvanceS(1);
    EXPECT_TRUE(lFader.CurrentColor().isValid()) << lCyclic;  // returns at all
    TDvkColorFader lOnce(false, lCyclic, 100);
    lOnce.AddStep(100, QColor(255, 0, 0));
    lOnce.AddStep(100, QColor(0, 255, 0));
    lClock.AdvanceS(5);
    const QColor lColor = lOnce.CurrentColor();
    if (!lCyclic) {
      EXPECT_EQ(Rgb(lColor), (std::vector<int>{0, 255, 0})) << "the last step stays";
    }
  }
}

}  // namespace
