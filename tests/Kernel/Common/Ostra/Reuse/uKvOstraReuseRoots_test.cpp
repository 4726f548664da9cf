// Roots that begin with reusable strips: the strip range, the sizes of the reuse templates, the ladder of
// recyclable widths, the strips that leave whole piece multiples, and the templates as roots of a uniform job.
#include "Ostra/Reuse/uKvOstraReuseRoots.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/Common/Ostra/OstraSearchFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraOptimizer.h"

namespace {

using namespace ostra_test;
using ostra::TReusePieceSize;
using ostra::TReuseStripRange;

// The 1000 x 500 mm sheet with remnants of at least 100 mm on their shorter side.
TKvConfiguration ReuseConfiguration() {
  TKvConfiguration c = SearchConfiguration();
  c.ReuseWaste = true;
  c.MinRecycleShorterDim = 10000;
  return c;
}

TEST(OstraReuseStripLimitsTest, Table) {
  struct TCase {
    const char* Name;
    void (*Adjust)(TKvConfiguration&);
    std::int32_t Span = 100000, Edging = 0, Cross = 50000;
    bool AlongLength = true, ThirdOfLength = false;
    std::optional<TReuseStripRange> Range;
  };
  const auto lNone = [](TKvConfiguration&) {};
  const std::vector<TCase> lCases = {
      {"a third of the sheet's length", lNone, 100000, 0, 50000, true, false, TReuseStripRange{10000, 33333}},
      {"a third of its width across", lNone, 50000, 0, 100000, false, false, TReuseStripRange{10000, 16666}},
      {"no room beside a kerf", lNone, 440, 0, 50000, true, false, std::nullopt},
      {"the default least size", [](TKvConfiguration& c) { c.MinRecycleShorterDim = 0; }, 100000, 0, 50000, true, false,
       std::nullopt},
      {"the default least size on a long sheet",
       [](TKvConfiguration& c) {
         c.MinRecycleShorterDim = 0;
         c.SheetLength = 300000;
       },
       300000, 0, 50000, true, false, TReuseStripRange{60000, 100000}},
      {"a largest strip size", [](TKvConfiguration& c) { c.MaxReuseStripSize = 25000; }, 100000, 0, 50000, true, false,
       TReuseStripRange{10000, 25000}},
      {"largest longer side below the strip's width", [](TKvConfiguration& c) { c.MaxRecycleLongerDim = 40000; },
       100000, 0, 50000, true, false, std::nullopt},
      {"largest longer side less the edging", [](TKvConfiguration& c) { c.MaxRecycleLongerDim = 60000; }, 100000, 500,
       50000, true, false, TReuseStripRange{9500, 59500}},
      {"largest shorter side below the strip's width", [](TKvConfiguration& c) { c.MaxRecycleShorterDim = 30000; },
       100000, 0, 50000, true, false, TReuseStripRange{10000, 30000}},
      {"largest shorter side as wide as the strip", [](TKvConfiguration& c) { c.MaxRecycleShorterDim = 50000; }, 100000,
       0, 50000, true, false, TReuseStripRange{10000, 99559}},
      {"strip narrower than the least shorter side", [](TKvConfiguration& c) { c.MinRecycleShorterDim = 60000; },
       100000, 0, 50000, true, false, std::nullopt},
      {"strip narrower than the least longer side",
       [](TKvConfiguration& c) {
         c.MinRecycleLongerDim = 70000;
         c.MaxRecycleShorterDim = 50000;
       },
       100000, 0, 50000, true, false, TReuseStripRange{70000, 99559}},
      {"a third of the length whatever the remnant sizes", [](TKvConfiguration& c) { c.MaxRecycleShorterDim = 50000; },
       100000, 0, 50000, true, true, TReuseStripRange{10000, 33333}},
      {"a largest strip size before the third", [](TKvConfiguration& c) { c.MaxReuseStripSize = 80000; }, 100000, 0,
       50000, true, true, TReuseStripRange{10000, 80000}},
      {"minimum cut width less the edging", [](TKvConfiguration& c) { c.MinCutWidth = 20000; }, 100000, 5000, 50000,
       true, false, TReuseStripRange{15000, 33333}},
  };
  for (const TCase& t : lCases) {
    SCOPED_TRACE(t.Name);
    TKvConfiguration c = ReuseConfiguration();
    t.Adjust(c);
    EXPECT_EQ(ostra::ReuseStripLimits(c, t.Span, t.Edging, t.Cross, t.AlongLength, t.ThirdOfLength), t.Range);
  }
}

TEST(OstraReuseTemplateSizesTest, StepOfTheGrid) {
  EXPECT_EQ(ostra::ReuseTemplateStep({}), 60000);
  EXPECT_EQ(ostra::ReuseTemplateStep({{30000, 25000, false}, {40000, 27000, true}}), 25000);
  EXPECT_EQ(ostra::ReuseTemplateStep({{30000, 0, false}}), 60000);
}

// One 300 x 250 mm piece that turns, 100 to 500 mm remnants, a 1000 mm span.
TEST(OstraReuseTemplateSizesTest, SizesInTheirOrder) {
  TKvConfiguration c = ReuseConfiguration();
  c.MinRecycleShorterDim = 20000;
  c.MaxRecycleShorterDim = 50000;
  const std::vector<TReusePieceSize> lPieces = {{30000, 25000, true}};
  ostra::TReuseTemplatePass lPass{100000, 50000, {20000, 50000}, true};
  // Grid from 200 mm by 250 mm, the largest, the span less two 300 mm and two or three 250 mm pieces, the spans
  // beside sums of two to three pieces (250 + 250, 250 + 300, 300 + 300, 250 + 250 + 250), the least.
  const std::vector<std::int32_t> lFull = {20000, 45000, 50000, 39120, 49120, 23680, 49120, 44120, 39120, 23680, 20000};
  EXPECT_EQ(ostra::ReuseTemplateSizes(c, lPass, lPieces, 1), lFull);
  const std::vector<std::int32_t> lNoSums = {20000, 45000, 50000, 39120, 49120, 23680, 20000};
  EXPECT_EQ(ostra::ReuseTemplateSizes(c, lPass, lPieces, 33), lNoSums) << "too many pieces for sums";
  lPass.AlongLength = false;
  EXPECT_EQ(ostra::ReuseTemplateSizes(c, lPass, lPieces, 1), lNoSums) << "no sums across the sheet";
  // A 20 mm cut excess that may not be shifted: a separator of 11.2 mm and two kerfs beside the rest, and each
  // sum once more with the separator's gap.
  lPass.AlongLength = true;
  c.CutExcess = 2000;
  c.CutShiftVertLimit = 0;
  const std::vector<std::int32_t> lSeparated = {20000, 45000, 50000, 39120, 49120, 23680, 47560, 46000,
                                                42560, 41000, 37560, 36000, 22120, 20560, 20000};
  EXPECT_EQ(ostra::ReuseTemplateSizes(c, lPass, lPieces, 1), lSeparated);
  // Where the cut excess can be shifted away, no separator, but each sum also with the gap and a kerf.
  c.CutShiftVertLimit = 1;
  const std::vector<std::int32_t> lShifted = {20000, 45000, 50000, 39120, 49120, 23680, 49120, 47560,
                                              44120, 42560, 39120, 37560, 23680, 22120, 20000};
  EXPECT_EQ(ostra::ReuseTemplateSizes(c, lPass, lPieces, 1), lShifted);
}

// Many piece sizes give many sums; only the eight largest spans beside them are tried.
TEST(OstraReuseTemplateSizesTest, AtMostEightSums) {
  TKvConfiguration c = ReuseConfiguration();
  c.MaxRecycleShorterDim = 60000;
  const std::vector<TReusePieceSize> lPieces = {
      {11000, 11000, false}, {13000, 13000, false}, {17000, 17000, false}, {19000, 19000, false}};
  const ostra::TReuseTemplatePass lPass{100000, 50000, {10000, 60000}, true};
  const std::vector<std::int32_t> lWith = ostra::ReuseTemplateSizes(c, lPass, lPieces, 1);
  const std::vector<std::int32_t> lWithout = ostra::ReuseTemplateSizes(c, lPass, lPieces, 33);
  ASSERT_EQ(lWith.size(), lWithout.size() + 8);
  const std::vector<std::int32_t> lSums(lWith.end() - 9, lWith.end() - 1);
  // The largest within 600 mm: beside 110 + 110 + 170 mm and two kerfs, and a kerf.
  EXPECT_EQ(lSums.front(), 100000 - 39880 - 440);
  EXPECT_TRUE(std::is_sorted(lSums.rbegin(), lSums.rend()));
  EXPECT_EQ(std::set<std::int32_t>(lSums.begin(), lSums.end()).size(), 8u);
}

TEST(OstraRecyclableLadderTest, StepsAndSizes) {
  TKvConfiguration c = ReuseConfiguration();
  c.MinRecycleShorterDim = 20000;
  c.MaxRecycleShorterDim = 50000;
  EXPECT_EQ(ostra::RecyclableLadderStep(c), 7500);
  for (const auto& [lSize, lOnLadder] : std::vector<std::pair<std::int32_t, bool>>{
           {50000, true}, {42500, true}, {42499, false}, {20000, true}, {12500, false}, {57500, false}})
    EXPECT_EQ(ostra::IsRecyclableLadderSize(c, lSize), lOnLadder) << lSize;
  c.MaxRecycleShorterDim = 20000;
  EXPECT_EQ(ostra::RecyclableLadderStep(c), 1);
}

// A 1000 mm segment, 300 x 250 mm turning and 200 x 100 mm pieces: the strips that leave two or more of them.
TEST(OstraNearEndExactStripsTest, Sizes) {
  TKvConfiguration c = ReuseConfiguration();
  c.MinRecycleShorterDim = 19120;
  c.MaxRecycleShorterDim = 49120;  // the ladder: 491.2, 416.2, 341.2, 266.2 and 191.2 mm
  const std::vector<TReusePieceSize> lPieces = {{30000, 25000, true}, {20000, 10000, false}};
  // Two multiples: 1000 - 2 x 304.4, (1000 - 2 x 254.4 on the ladder), three: 1000 - 3 x 304.4, 254.4 and 204.4,
  // four: 1000 - 4 x 204.4.
  EXPECT_EQ(ostra::NearEndExactStripSizes(c, 100000, {5000, 50000}, lPieces),
            (std::vector<std::int32_t>{39120, 8680, 23680, 38680, 18240}));
  EXPECT_EQ(ostra::NearEndExactStripSizes(c, 100000, {5000, 50000}, lPieces, 2),
            (std::vector<std::int32_t>{39120, 8680}));
  EXPECT_EQ(ostra::NearEndExactStripSizes(c, 100000, {20000, 30000}, lPieces), (std::vector<std::int32_t>{23680}));
  EXPECT_TRUE(ostra::NearEndExactStripSizes(c, 100000, {5000, 50000}, {}).empty());
}

}  // namespace

namespace {

std::string Wastes(const TKvOstraCandidate& c) {
  std::string s;
  for (const TKvWaste& r : c.GetRecyclableWaste())
    s += std::to_string(r.PosX) + "," + std::to_string(r.PosY) + " " + std::to_string(r.Length) + "x" +
         std::to_string(r.Width) + ";";
  if (const TKvSegment* g = c.GetSegment())
    s += " open " + std::to_string(g->GetPosX()) + "," + std::to_string(g->GetPosY()) + " " +
         std::to_string(g->GetLength()) + "x" + std::to_string(g->GetWidth());
  return s;
}

// 200 to 500 mm remnants, three 300 x 250 mm pieces that turn (one search group) on the 1000 x 500 mm sheet.
void ThreePieceWorld(TSearchWorld& w) {
  w.theConfig = ReuseConfiguration();
  w.theConfig.MinRecycleShorterDim = 20000;
  w.theConfig.MaxRecycleShorterDim = 50000;
  for (int i = 0; i < 3; ++i) w.Add(1, {30000, 25000, true});
}

// The reserved strip of a template: its direction (true: along the sheet's length) and size.
std::pair<bool, std::int32_t> TemplateStrip(const TKvOstraCandidate& t) {
  const TKvWaste& r = t.GetRecyclableWaste().front();
  return r.Width == 50000 ? std::pair{true, r.Length} : std::pair{false, r.Width};
}

// Each size and direction once, every template a first-level root with its strip at the far end.
TEST(OstraReuseRootsTest, TemplatesInBothDirections) {
  TSearchWorld w;
  ThreePieceWorld(w);
  w.Configure();
  for (int lRun = 0; lRun < 2; ++lRun) {
    w.theOptimizer.PrepareReuseTemplates();
    std::set<std::pair<bool, std::int32_t>> lStrips;
    for (const auto& t : w.theOptimizer.ReuseTemplates()) {
      SCOPED_TRACE(Wastes(*t));
      ASSERT_EQ(t->GetRecyclableWaste().size(), 1u);
      EXPECT_TRUE(t->GetFirstLevel());
      EXPECT_TRUE(t->GetHasAllocatedReuseStrip());
      EXPECT_EQ(t->Count(), 0);
      const TKvWaste& r = t->GetRecyclableWaste().front();
      EXPECT_EQ(r.PosX + r.Length, 100000);
      EXPECT_EQ(r.PosY + r.Width, 50000);
      EXPECT_TRUE(lStrips.insert(TemplateStrip(*t)).second);
    }
    // Along: the grid 200, 450, 700, 950 mm, the largest 995.59 mm, 1000 mm less one or two 300 mm pieces or one
    // to three 250 mm pieces with their kerfs, less sums of pieces and a kerf (441.2 mm), the least. Across: the
    // grid, the largest, 500 mm less one 250 mm piece.
    const std::set<std::pair<bool, std::int32_t>> lExpected = {
        {true, 20000}, {true, 23680},  {true, 39120},  {true, 44120},  {true, 45000},
        {true, 49120}, {true, 69560},  {true, 70000},  {true, 74560},  {true, 95000},
        {true, 99559}, {false, 20000}, {false, 24560}, {false, 45000}, {false, 49559}};
    EXPECT_EQ(lStrips, lExpected) << "run " << lRun;
  }
}

// The templates' piece lists stop at the root budget: the first sizes of the along pass, as many as fit.
TEST(OstraReuseRootsTest, TheTemplatesStopAtTheRootBudget) {
  TSearchWorld w;
  ThreePieceWorld(w);
  w.Configure();
  w.theOptimizer.PrepareReuseTemplates();
  std::set<std::pair<bool, std::int32_t>> lAll;
  for (const auto& t : w.theOptimizer.ReuseTemplates()) lAll.insert(TemplateStrip(*t));
  const std::int32_t lPieces = w.theOptimizer.GetMyPieces()->Count();
  w.theOptimizer.theRootPieceBudget = 4 * lPieces;
  w.theOptimizer.PrepareReuseTemplates();
  ASSERT_EQ(w.theOptimizer.ReuseTemplates().size(), 4u);
  for (const auto& t : w.theOptimizer.ReuseTemplates()) {
    EXPECT_TRUE(lAll.count(TemplateStrip(*t)) != 0);
    EXPECT_TRUE(TemplateStrip(*t).first) << "an along strip";
  }
}

// Without remnants there is nothing to reserve; with them the run's root preparation keeps the templates apart
// and puts the roots with strips at the origin on the stack.
TEST(OstraReuseRootsTest, RootPreparation) {
  for (const bool lReuse : {false, true}) {
    SCOPED_TRACE(lReuse ? "remnants" : "no remnants");
    TSearchWorld w;
    ThreePieceWorld(w);
    w.theConfig.ReuseWaste = lReuse;
    w.Configure();
    w.theOptimizer.PrepareRoots(true);
    std::size_t lStripRoots = 0;
    for (const auto& v : w.theOptimizer.Variants())
      if (v->Count() == 0 && !v->GetRecyclableWaste().empty()) ++lStripRoots;
    EXPECT_EQ(w.theOptimizer.ReuseTemplates().size(), lReuse ? 15u : 0u);
    EXPECT_EQ(lStripRoots, lReuse ? 12u : 0u) << "11 ladder roots, one exact strip";
  }
}

// The widths 500, 425, 350, 275 and 200 mm, each with as many strips (up to three) as leave room behind them.
TEST(OstraReuseRootsTest, RecyclableWidthLadder) {
  TSearchWorld w;
  ThreePieceWorld(w);
  w.Configure();
  w.theOptimizer.AddRecyclableWidthLadder();
  std::vector<std::pair<std::int32_t, std::size_t>> lRoots;
  for (const auto& v : w.theOptimizer.Variants()) {
    SCOPED_TRACE(Wastes(*v));
    EXPECT_TRUE(v->GetFirstLevel());
    ASSERT_NE(v->GetSegment(), nullptr);
    for (const TKvWaste& r : v->GetRecyclableWaste()) EXPECT_EQ(r.Width, 50000);
    lRoots.push_back({v->GetRecyclableWaste().front().Length, v->GetRecyclableWaste().size()});
  }
  const std::vector<std::pair<std::int32_t, std::size_t>> lExpected = {{50000, 1}, {42500, 1}, {42500, 2}, {35000, 1},
                                                                       {35000, 2}, {27500, 1}, {27500, 2}, {27500, 3},
                                                                       {20000, 1}, {20000, 2}, {20000, 3}};
  EXPECT_EQ(lRoots, lExpected);
}

// Strips at the origin that leave two 300 or 250 mm pieces, or three 250 or 200 mm ones, up to the count kept.
TEST(OstraReuseRootsTest, NearEndExactStrips) {
  for (const std::int32_t lMax : {8, 2, 0}) {
    SCOPED_TRACE(lMax);
    TSearchWorld w;
    ThreePieceWorld(w);
    w.theConfig.MaxReuseStripSize = 50000;
    w.theConfig.Tuning.NearEndExactReuseStripMax = lMax;
    w.Add(2, {20000, 10000, false});
    w.Configure();
    w.theOptimizer.AddNearEndExactStrips();
    std::vector<std::int32_t> lStrips;
    for (const auto& v : w.theOptimizer.Variants()) {
      ASSERT_EQ(v->GetRecyclableWaste().size(), 1u);
      EXPECT_TRUE(v->GetFirstLevel());
      EXPECT_EQ(v->GetRecyclableWaste().front().PosX, 0);
      lStrips.push_back(v->GetRecyclableWaste().front().Length);
    }
    const std::vector<std::int32_t> lAll = {39120, 49120, 23680, 38680};
    EXPECT_EQ(lStrips, std::vector<std::int32_t>(lAll.begin(), lAll.begin() + std::min<std::size_t>(lMax, 4)));
  }
}

// The far end's edging widens the strip: its range is the remnant's less the edging it gains.
TEST(OstraReuseRootsTest, StripLimitsWithEdging) {
  TSearchWorld w;
  ThreePieceWorld(w);
  w.theConfig.EdgingLeft = w.theConfig.EdgingRight = w.theConfig.EdgingTop = w.theConfig.EdgingBottom = 1000;
  w.Configure();
  const auto lRoot = w.Root();
  // The usable sheet lies a kerf inside each edging strip: the far-end strip gains 14.4 mm.
  ASSERT_EQ(lRoot->GetSegment()->GetLength(), 97120);
  EXPECT_EQ(w.theOptimizer.ComputeReuseStripLimits(*lRoot, true, false), (TReuseStripRange{18560, 96679}));
  EXPECT_EQ(w.theOptimizer.ComputeReuseStripLimits(*lRoot, true, true), (TReuseStripRange{18560, 33333}));
}

// A job of one search group and enough pieces starts with copies of the first templates as well, the first on top.
TEST(OstraReuseRootsTest, UniformPriorityTemplateRoots) {
  struct TCase {
    const char* Name;
    std::int32_t MinPieces;
    bool SecondGroup;
    std::size_t Copies;
  };
  for (const TCase& t : std::vector<TCase>{
           {"three pieces", 3, false, 2}, {"too few pieces", 4, false, 0}, {"two search groups", 3, true, 0}}) {
    SCOPED_TRACE(t.Name);
    TSearchWorld w;
    ThreePieceWorld(w);
    if (t.SecondGroup) w.Add(2, {20000, 10000, false});
    w.theConfig.Tuning.UniformPriorityMinPieces = t.MinPieces;
    w.theTry.FirstStepTries = 2;
    w.Configure();
    w.theOptimizer.PrepareReuseTemplates();
    w.theOptimizer.PushUniformPriorityTemplateRoots();
    const TKvOstraVariants& v = w.theOptimizer.Variants();
    ASSERT_EQ(v.size(), t.Copies);
    if (t.Copies == 0) continue;
    const TKvOstraVariants& lTemplates = w.theOptimizer.ReuseTemplates();
    EXPECT_EQ(Wastes(*v.back()), Wastes(*lTemplates[0]));
    EXPECT_EQ(Wastes(*v.front()), Wastes(*lTemplates[1]));
    EXPECT_NE(v.back().get(), lTemplates[0].get());
    EXPECT_TRUE(v.back()->GetFirstLevel());
  }
}

}  // namespace
