// Polish of finished candidates: waste merged across cuts that separate only waste, the reusable strip at the
// right end trimmed to the pieces, plain waste promoted to reusable waste whole or split, and the remnant repairs
// (which without cut excess have nothing to repair).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Kernel/Common/Ostra/OstraTestFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"

static void PrintTo(const TKvWaste& w, std::ostream* aOut) {
  *aOut << "(" << w.PosX << "," << w.PosY << " " << w.Length << "x" << w.Width << ")";
}

namespace {

using namespace ostra_test;

struct TCutGeometry {
  std::int32_t X, Y, Len;
  TCutDirection Dir;
  bool NeedShift;
  bool operator==(const TCutGeometry&) const = default;
  friend void PrintTo(const TCutGeometry& c, std::ostream* aOut) {
    *aOut << (c.Dir == cdVertical ? "V(" : "H(") << c.X << "," << c.Y << " len " << c.Len
          << (c.NeedShift ? " shift)" : ")");
  }
};

std::vector<TCutGeometry> CutsOf(const TKvOstraCandidate& c) {
  std::vector<TCutGeometry> lCuts;
  for (const TKvCut* lCut : c.GetCuts())
    lCuts.push_back({lCut->GetPosX(), lCut->GetPosY(), lCut->GetLength(), lCut->GetDirection(), lCut->GetNeedShift()});
  return lCuts;
}

bool IndexesInOrder(const TKvOstraCandidate& c) {
  for (std::size_t i = 0; i < c.GetCuts().size(); ++i)
    if (c.GetCuts()[i]->GetIndex() != static_cast<std::int32_t>(i)) return false;
  return true;
}

std::vector<TKvWaste> Rects(std::vector<TKvWaste> aList) {
  for (TKvWaste& w : aList) w.PhysPosX = w.PhysPosY = 0;
  return aList;
}

class OstraFinishTest : public testing::Test {
 public:
  // A candidate with nothing placed: rectangles and cuts are laid directly (x, y, length, width).
  std::unique_ptr<TKvOstraCandidate> Empty() {
    return std::make_unique<TKvOstraCandidate>(theWorld.thePieces, &theConfig);
  }
  static void Waste(TKvOstraCandidate& c, std::int32_t x, std::int32_t y, std::int32_t l, std::int32_t w,
                    bool aPlain = true) {
    ASSERT_GE(c.RecordWaste(x, y, aPlain, w, l), 0);
  }

  TOstraWorld theWorld;
  TKvConfiguration theConfig = PlainConfiguration();
};

//  +---------+-+-------------+
//  |    A    |V|      B      |   one rectangle with the kerf of V after the merge
//  +---------+-+-------------+
TEST_F(OstraFinishTest, TwoWastesAcrossAWasteOnlyCutBecomeOneWithTheKerf) {
  // Built by the building actions: two strips across the sheet, then a piece and its waste below.
  TKvOstraPiece* lPiece = theWorld.Add(3);
  TKvOstraCandidate c(theWorld.thePieces, &theConfig);
  ASSERT_TRUE(c.AddWaste(100000, 10000, cdHorizontal, false));
  ASSERT_TRUE(c.AddWaste(100000, 10000, cdHorizontal, false));
  ASSERT_TRUE(c.AddPiece(lPiece, 0, 0, false, cdVertical, false, 0));
  for (int i = 0; c.GetSegment() && i < 10; ++i) ASSERT_TRUE(c.CloseSegment());
  ASSERT_EQ(c.ValidateFinishedCandidate(), "");
  const std::vector<TCutGeometry> lCuts = CutsOf(c);
  ASSERT_EQ(lCuts[0], (TCutGeometry{0, 10000, 100000, cdHorizontal, false}));
  const double lCost = c.GetCost();

  EXPECT_EQ(c.MergeWasteSeparatedOnlyByWasteCut(), 1);
  // The first cut is gone and the others moved up, numbered by their new places.
  EXPECT_EQ(CutsOf(c), std::vector<TCutGeometry>(lCuts.begin() + 1, lCuts.end()));
  EXPECT_TRUE(IndexesInOrder(c));
  EXPECT_EQ(Rects(c.GetWaste()).back(), (TKvWaste{0, 0, 100000, 20400, 0, 0}));
  EXPECT_EQ(c.GetWaste().size(), 3u);
  EXPECT_EQ(c.GetCutsLength(), 100000 + 29200 + 40000);
  // The cut's length (1 m at 1.0) is saved; its kerf area stays priced, now as waste.
  EXPECT_NEAR(c.GetCost(), lCost - 1.0, 1e-9);
  EXPECT_EQ(c.ValidateFinishedCandidate(), "");
  // Nothing more to merge.
  EXPECT_EQ(c.MergeWasteSeparatedOnlyByWasteCut(), 0);
}

TEST_F(OstraFinishTest, MergesNeedExactlyOneMatchingWasteOnEachSide) {
  theConfig.ReuseWaste = true;
  theConfig.MinRecycleLongerDim = 10000;
  theConfig.MinRecycleShorterDim = 5000;
  theConfig.ReusableWasteExpectedUsage = 1.0;
  theConfig.AllowDefectsInReusables = true;
  struct TCase {
    const char* Name;
    std::function<void(TKvOstraCandidate&)> Build;
    std::int32_t Merges;
    std::size_t Plain, Reusable;
  };
  // A is (0,0 40000x50000) left of V(40000); the right side varies. The whole sheet qualifies as reusable.
  const auto lLeft = [](TKvOstraCandidate& c, bool aPlain) {
    Waste(c, 0, 0, 40000, 50000, aPlain);
    c.AddCut(40000, 0, 50000, cdVertical);
  };
  const TCase lCases[] = {
      {"plain beside plain, the joined one reusable",
       [&](auto& c) { lLeft(c, true), Waste(c, 40400, 0, 59600, 50000); }, 1, 0, 1},
      {"plain beside plain, joined too long to be reused",
       [&](auto& c) {
         theConfig.MaxRecycleLongerDim = 60000;
         lLeft(c, true), Waste(c, 40400, 0, 59600, 50000);
       },
       1, 1, 0},
      {"the cut is a shift cut",
       [&](auto& c) {
         lLeft(c, true), Waste(c, 40400, 0, 59600, 50000);
         c.SetCutNeedShift(c.GetCuts()[0], true);
       },
       0, 2, 0},
      {"two rectangles on the far side, their own cut a shift cut",
       [&](auto& c) {
         lLeft(c, true), Waste(c, 40400, 0, 59600, 20000), Waste(c, 40400, 20400, 59600, 29600);
         c.SetCutNeedShift(c.AddCut(40400, 20000, 59600, cdHorizontal), true);
       },
       0, 3, 0},
      {"two rectangles on the far side merge first, then across V",
       [&](auto& c) {
         lLeft(c, true), Waste(c, 40400, 0, 59600, 20000), Waste(c, 40400, 20400, 59600, 29600);
         c.AddCut(40400, 20000, 59600, cdHorizontal);
       },
       2, 0, 1},
      {"a shorter cut with rectangles of different widths",
       [&](auto& c) {
         Waste(c, 0, 0, 40000, 50000), Waste(c, 40400, 0, 59600, 30000);
         c.AddCut(40000, 0, 30000, cdVertical);
       },
       0, 2, 0},
      {"plain beside reusable, the joined one reusable",
       [&](auto& c) { lLeft(c, true), Waste(c, 40400, 0, 59600, 50000, false); }, 1, 0, 1},
      {"reusable beside reusable", [&](auto& c) { lLeft(c, false), Waste(c, 40400, 0, 59600, 50000, false); }, 1, 0, 1},
      {"reusable beside plain, joined too long to be reused",
       [&](auto& c) {
         theConfig.MaxRecycleLongerDim = 60000;
         lLeft(c, true), Waste(c, 40400, 0, 59600, 50000, false);
       },
       0, 1, 1},
      {"reusable beside plain, joined over a defect",
       [&](auto& c) {
         theConfig.HasDefects = true;
         theConfig.Defects = {{1000, 1000, 2000, 2000}};
         lLeft(c, true), Waste(c, 40400, 0, 59600, 50000, false);
       },
       0, 1, 1},
      {"both reusable over a defect",
       [&](auto& c) {
         theConfig.HasDefects = true;
         theConfig.Defects = {{1000, 1000, 2000, 2000}};
         lLeft(c, false), Waste(c, 40400, 0, 59600, 50000, false);
       },
       1, 0, 1},
  };
  for (const TCase& lCase : lCases) {
    theConfig.MaxRecycleLongerDim = 0;
    theConfig.HasDefects = false;
    theConfig.Defects.clear();
    auto c = Empty();
    lCase.Build(*c);
    EXPECT_EQ(c->MergeWasteSeparatedOnlyByWasteCut(), lCase.Merges) << lCase.Name;
    EXPECT_EQ(c->GetWaste().size(), lCase.Plain) << lCase.Name;
    EXPECT_EQ(c->GetRecyclableWaste().size(), lCase.Reusable) << lCase.Name;
    if (lCase.Merges == 0) continue;
    const std::vector<TKvWaste>& lList = lCase.Plain == 1 ? c->GetWaste() : c->GetRecyclableWaste();
    EXPECT_EQ(Rects(lList), (std::vector<TKvWaste>{{0, 0, 100000, 50000, 0, 0}})) << lCase.Name;
    EXPECT_TRUE(c->GetCuts().empty()) << lCase.Name;
    EXPECT_EQ(c->GetWastedField() + c->GetRecyclableWasteField(), std::int64_t{100000} * 50000) << lCase.Name;
  }
}

TEST_F(OstraFinishTest, MergedTotalsMatchALayoutBuiltInOnePiece) {
  theConfig.ReuseWaste = true;
  theConfig.MinRecycleLongerDim = 10000;
  theConfig.MinRecycleShorterDim = 5000;
  theConfig.ReusableWasteExpectedUsage = 0.5;
  theConfig.ReuseCost = 0.25;
  auto c = Empty();
  Waste(*c, 0, 0, 40000, 50000, true);
  c->AddCut(40000, 0, 50000, cdVertical);
  Waste(*c, 40400, 0, 59600, 50000, false);
  ASSERT_EQ(c->MergeWasteSeparatedOnlyByWasteCut(), 1);
  auto lWhole = Empty();
  Waste(*lWhole, 0, 0, 100000, 50000, false);
  EXPECT_NEAR(c->GetCost(), lWhole->GetCost(), 1e-9);
  EXPECT_NEAR(c->GetIncome(), lWhole->GetIncome(), 1e-9);
  EXPECT_NEAR(c->GetReuseCostOffset(), lWhole->GetReuseCostOffset(), 1e-9);
  EXPECT_EQ(c->GetRecyclableWasteField(), lWhole->GetRecyclableWasteField());
  EXPECT_EQ(c->GetWasteField(), 0);
}

//  +----------+------------+
//  |    P3    |    waste   |
//  +====H=====+=====+======+   H: its overrun beside the joined rectangle's right end reaches P3
//  |  A  |V|  B  |S|   C   |   S: a shift cut
//  +-----+-+-----+-+-------+
TEST_F(OstraFinishTest, AMergeThatGivesABorderCutAShiftMustKeepTheLimits) {
  TKvOstraPiece* lPiece = theWorld.Add(3);
  struct TCase {
    std::int32_t CutExcess, TotalLimit, HorzLimit;
    bool BladeReach;
    std::int32_t WorkspaceMaxY;
    std::int32_t Merges;
    bool TopShift;
  };
  // The machine envelope holds the total only, and refuses the shift that would carry the rectangle below 50500.
  const TCase lCases[] = {{0, 1, 5, false, 200000, 1, false},   {1000, 1, 5, false, 200000, 0, false},
                          {1000, 2, 5, false, 200000, 1, true}, {1000, 2, 0, false, 200000, 0, false},
                          {1000, 2, 0, true, 200000, 1, true},  {1000, 1, 5, true, 200000, 0, false},
                          {1000, 2, 5, true, 200000, 1, true},  {1000, 2, 5, true, 50500, 0, false}};
  theConfig.WorkspaceMinX = theConfig.WorkspaceMinY = theConfig.BladeReachMinX = theConfig.BladeReachMinY = -200000;
  theConfig.WorkspaceMaxX = theConfig.BladeReachMaxX = theConfig.BladeReachMaxY = 200000;
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(testing::Message() << lCase.CutExcess << "/" << lCase.TotalLimit << "/" << lCase.HorzLimit << "/"
                                    << lCase.BladeReach << "/" << lCase.WorkspaceMaxY);
    theConfig.CutExcess = 0;
    theConfig.BladeReachEnabled = false;
    theConfig.CutShiftTotalLimit = lCase.TotalLimit;
    theConfig.CutShiftHorzLimit = lCase.HorzLimit;
    theConfig.WorkspaceMaxY = lCase.WorkspaceMaxY;
    theConfig.SegmentShiftCost = 0.75;
    TKvOstraCandidate c(theWorld.thePieces, &theConfig);
    ASSERT_TRUE(c.AddPiece(lPiece, 0, 0, false, cdHorizontal, false, 0));
    ASSERT_TRUE(c.CloseSegment());
    ASSERT_TRUE(c.AddWaste(10000, 29600, cdVertical, false));
    ASSERT_TRUE(c.AddWaste(9600, 29600, cdVertical, false));
    ASSERT_TRUE(c.CloseSegment());
    ASSERT_EQ(CutsOf(c).back(), (TCutGeometry{20000, 20400, 29600, cdVertical, false}));
    c.SetCutNeedShift(c.GetCuts().back(), true);
    c.SyncShiftTrackingWithCuts(false);
    theConfig.CutExcess = lCase.CutExcess;
    theConfig.BladeReachEnabled = lCase.BladeReach;
    c.CheckShiftAreaPhys();  // the physical positions a refused merge leaves
    const std::string lBefore = Describe(c);
    const double lCost = c.GetCost();
    EXPECT_EQ(c.MergeWasteSeparatedOnlyByWasteCut(), lCase.Merges);
    const TKvCut& lTop = *c.GetCuts()[0];
    ASSERT_EQ(lTop.GetPosY(), 20000);
    EXPECT_EQ(lTop.GetNeedShift(), lCase.TopShift);
    EXPECT_EQ(c.GetTotalShiftCount(), lCase.TopShift ? 2 : 1);
    EXPECT_EQ(c.GetHorzShiftCount(), lCase.TopShift ? 1 : 0);
    EXPECT_EQ(c.GetMaxShiftedY(), lCase.TopShift ? 51000 : 50000);
    if (lCase.Merges == 0) {
      EXPECT_EQ(Describe(c), lBefore);
      continue;
    }
    EXPECT_EQ(Rects(c.GetWaste()).back(), (TKvWaste{0, 20400, 20000, 29600, 0, 0}));
    // The removed cut's length (0.296 m) saved, a shift paid.
    EXPECT_NEAR(c.GetCost(), lCost - 0.296 + (lCase.TopShift ? 0.75 : 0.0), 1e-9);
  }
}

// The reusable rectangle right of P1 has the piece's bottom cut ending on its left border cut: the overrun of
// that cut runs into it unless the border cut is shifted.
TEST_F(OstraFinishTest, AReusableRectangleGetsItsShiftOrBecomesPlainWaste) {
  theConfig.ReuseWaste = true;
  theConfig.MinRecycleLongerDim = 10000;
  theConfig.MinRecycleShorterDim = 5000;
  theConfig.ReusableWasteExpectedUsage = 1.0;
  theConfig.SegmentShiftCost = 0.75;
  TKvOstraPiece* lPiece = theWorld.Add(1);
  struct TCase {
    const char* Name;
    std::int32_t Total, Horz, Vert;
    bool BladeReach;
    std::int32_t Demoted;
  };
  const TCase lCases[] = {
      {"within the limits", 1, 0, 1, false, 0},
      {"one shift over the total", 0, 5, 5, false, 1},
      {"one shift over the vertical limit", 5, 5, 0, false, 1},
      {"the machine envelope counts the total only", 1, 0, 0, true, 0},
      {"the machine envelope, over the total", 0, 5, 5, true, 1},
  };
  for (const TCase& lCase : lCases) {
    theConfig.CutExcess = 0;
    theConfig.BladeReachEnabled = false;
    TKvOstraCandidate c(theWorld.thePieces, &theConfig);
    ASSERT_TRUE(c.AddPiece(lPiece, 0, 0, false, cdVertical, false, 0));
    ASSERT_TRUE(c.CloseSegment());
    ASSERT_TRUE(c.CloseSegment());
    ASSERT_EQ(Rects(c.GetRecyclableWaste()),
              (std::vector<TKvWaste>{{0, 30400, 60000, 19600, 0, 0}, {60400, 0, 39600, 50000, 0, 0}}));
    theConfig.CutExcess = 1000;
    theConfig.CutShiftTotalLimit = lCase.Total;
    theConfig.CutShiftHorzLimit = lCase.Horz;
    theConfig.CutShiftVertLimit = lCase.Vert;
    theConfig.BladeReachEnabled = lCase.BladeReach;
    const double lCost = c.GetCost(), lIncome = c.GetIncome();
    const std::int64_t lField = std::int64_t{39600} * 50000;
    EXPECT_EQ(c.RepairRecyclableWasteShiftViolations(false), lCase.Demoted) << lCase.Name;
    const TKvCut& lBorder = *c.GetCuts()[0];
    ASSERT_EQ(lBorder.GetPosX(), 60000);
    if (lCase.Demoted == 1) {
      EXPECT_FALSE(lBorder.GetNeedShift()) << lCase.Name;
      EXPECT_EQ(c.GetTotalShiftCount(), 0) << lCase.Name;
      EXPECT_EQ(Rects(c.GetWaste()), (std::vector<TKvWaste>{{60400, 0, 39600, 50000, 0, 0}})) << lCase.Name;
      EXPECT_EQ(c.GetRecyclableWasteField(), std::int64_t{60000} * 19600) << lCase.Name;
      EXPECT_EQ(c.GetWasteField(), lField) << lCase.Name;
      // Its value (equal to its cost here) gone, its price as plain waste paid: 0.198 m^2 at 10 (1.98).
      EXPECT_NEAR(c.GetIncome(), lIncome - 1.98, 1e-9) << lCase.Name;
      EXPECT_NEAR(c.GetCost(), lCost, 1e-9) << lCase.Name;
      continue;
    }
    EXPECT_TRUE(lBorder.GetNeedShift()) << lCase.Name;
    EXPECT_EQ(c.GetTotalShiftCount(), 1) << lCase.Name;
    EXPECT_EQ(c.GetVertShiftCount(), 1) << lCase.Name;
    EXPECT_EQ(c.GetMaxShiftedX(), 101000) << lCase.Name;
    EXPECT_EQ(c.GetRecyclableWaste().size(), 2u) << lCase.Name;
    EXPECT_NEAR(c.GetCost(), lCost + 0.75, 1e-9) << lCase.Name;
    // Protected now: a second run has nothing to do.
    EXPECT_EQ(c.RepairRecyclableWasteShiftViolations(false), 0) << lCase.Name;
    EXPECT_EQ(c.GetTotalShiftCount(), 1) << lCase.Name;
  }
}

// With a left edging strip beside the piece, the rectangle under the piece starts at x = 0 and the strip's cut at
// x = 1000 counts as one more vertical shift against the limit, though it is never given one. The piece's bottom
// cut, on which the strip's cut ends, is the rectangle's endangered top border; the piece's right cut is the
// endangered left border of the rectangle right of the piece.
TEST_F(OstraFinishTest, TheLeftEdgingCutCountsAgainstTheLimitOfARemnantAtTheSheetsEdge) {
  theConfig.ReuseWaste = true;
  theConfig.MinRecycleLongerDim = 10000;
  theConfig.MinRecycleShorterDim = 5000;
  theConfig.ReusableWasteExpectedUsage = 1.0;
  theConfig.EdgingLeft = 1000;
  TKvOstraPiece* lPiece = theWorld.Add(1);
  for (const std::int32_t lVertLimit : {1, 2}) {
    SCOPED_TRACE(lVertLimit);
    theConfig.CutExcess = 0;
    theConfig.CutShiftVertLimit = lVertLimit;
    TKvOstraCandidate c(theWorld.thePieces, &theConfig);
    ASSERT_TRUE(c.AddPiece(lPiece, 0, 0, false, cdVertical, false, 0));
    ASSERT_TRUE(c.CloseSegment());
    ASSERT_TRUE(c.CloseSegment());
    ASSERT_EQ(Rects(c.GetRecyclableWaste()),
              (std::vector<TKvWaste>{Rect(0, 30400, 61400, 19600), Rect(61800, 0, 38200, 50000)}));
    const std::vector<TCutGeometry> lCuts = CutsOf(c);
    ASSERT_EQ(lCuts.size(), 3u);
    ASSERT_EQ(lCuts[2], (TCutGeometry{1000, 0, 30000, cdVertical, false}));
    theConfig.CutExcess = 1000;
    EXPECT_EQ(c.RepairRecyclableWasteShiftViolations(false), lVertLimit == 1 ? 1 : 0);
    EXPECT_EQ(CutsOf(c)[0], (TCutGeometry{61400, 0, 50000, cdVertical, true}));
    EXPECT_EQ(CutsOf(c)[1], (TCutGeometry{0, 30000, 61400, cdHorizontal, lVertLimit == 2}));
    EXPECT_FALSE(c.GetCuts()[2]->GetNeedShift());
    EXPECT_EQ(c.GetTotalShiftCount(), lVertLimit);
    EXPECT_EQ(c.GetRecyclableWaste().size(), lVertLimit == 1 ? 1u : 2u);
  }
}

// A staircase of unit rectangles without kerf: each cut joins the rectangle grown so far with one more column or
// row, and only after the cut before it (a lower index, tried later in a pass) has merged. One merge per pass, so
// 1001 cuts outlast the 1000 passes.
void LayStaircase(TKvOstraCandidate& c) {
  ASSERT_GE(c.RecordWaste(0, 0, true, 1, 1), 0);
  std::int32_t w = 1, h = 1;
  for (int i = 0; i <= 1000; ++i) {
    if (i % 2 == 0) {
      ASSERT_GE(c.RecordWaste(w, 0, true, h, 1), 0);
      c.AddCut(w, 0, h, cdVertical);
      ++w;
    } else {
      ASSERT_GE(c.RecordWaste(0, h, true, 1, w), 0);
      c.AddCut(0, h, w, cdHorizontal);
      ++h;
    }
  }
}

const char* const cRunawayReport =
    "MergeWaste runaway passes=1001 cuts=1 merges=1000\n"
    "  runaway-cut 0 dir=1 pos=(501,0) len=501 ns=0\n"
    "  runaway-rects waste=2 recyclable=0 pieces=0\n";

TEST_F(OstraFinishTest, ARunawayMergeIsReportedOnStandardErrorAndKeepsItsMerges) {
  theConfig.Kerf = 0;
  auto c = Empty();
  LayStaircase(*c);
  ASSERT_EQ(c->GetCuts().size(), 1001u);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const std::int32_t lMerges = c->MergeWasteSeparatedOnlyByWasteCut();
  const std::string lErr = testing::internal::GetCapturedStderr();
  const std::string lOut = testing::internal::GetCapturedStdout();
  EXPECT_EQ(lMerges, 1000);
  EXPECT_EQ(lErr, cRunawayReport);
  EXPECT_EQ(lOut, "");
  // The totals are recounted after the stop: two rectangles, one cut of no kerf.
  EXPECT_EQ(c->GetWasteField(), std::int64_t{501} * 501 + 501);
  EXPECT_EQ(c->GetCutsLength(), 501);
}

TEST_F(OstraFinishTest, RunawayReportsOfTwoThreadsComeWhole) {
  theConfig.Kerf = 0;
  auto a = Empty(), b = Empty();
  LayStaircase(*a);
  LayStaircase(*b);
  testing::internal::CaptureStderr();
  std::thread lOther([&] { b->MergeWasteSeparatedOnlyByWasteCut(); });
  a->MergeWasteSeparatedOnlyByWasteCut();
  lOther.join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(cRunawayReport) + cRunawayReport);
}

// The plain example of the promotion: 3000 x 1000 with reusable sizes up to 2000 x 1000 and at least 500 x 300.
TEST_F(OstraFinishTest, PlainWasteTooLargeIsSplitIntoAReusablePartAtItsFarEnd) {
  theConfig.Kerf = 4;
  theConfig.ReuseWaste = true;
  theConfig.MaxRecycleLongerDim = 2000;
  theConfig.MaxRecycleShorterDim = 1000;
  theConfig.MinRecycleLongerDim = 500;
  theConfig.MinRecycleShorterDim = 300;
  theConfig.ReusableWasteExpectedUsage = 1.0;
  theConfig.ReuseCost = 0.5;
  struct TCase {
    std::int32_t L, W;
    TKvWaste Part, Rest;
    TCutGeometry Cut;
  };
  const TCase lCases[] = {
      // Along the length.
      {3000, 1000, {1000, 0, 2000, 1000, 0, 0}, {0, 0, 996, 1000, 0, 0}, {996, 0, 1000, cdVertical, false}},
      // Standing: the length split would leave a part 3000 long, so the width is split.
      {1000, 3000, {0, 1000, 1000, 2000, 0, 0}, {0, 0, 1000, 996, 0, 0}, {0, 996, 1000, cdHorizontal, false}},
  };
  for (const TCase& lCase : lCases) {
    theConfig.SheetLength = lCase.L;
    theConfig.SheetWidth = lCase.W;
    theConfig.SheetField = std::int64_t{lCase.L} * lCase.W;
    TKvOstraCandidate c(theWorld.thePieces, &theConfig);
    ASSERT_TRUE(c.CloseSegment());
    ASSERT_EQ(c.GetWaste().size(), 1u) << "too large to be reused as it is";
    c.PromotePlainWasteToRecyclable();
    EXPECT_EQ(Rects(c.GetRecyclableWaste()), (std::vector<TKvWaste>{lCase.Part})) << lCase.L;
    EXPECT_EQ(Rects(c.GetWaste()), (std::vector<TKvWaste>{lCase.Rest})) << lCase.L;
    EXPECT_EQ(CutsOf(c), (std::vector<TCutGeometry>{lCase.Cut})) << lCase.L;
    EXPECT_EQ(c.GetRecyclableWaste()[0].PhysPosX, lCase.Part.PosX);
    EXPECT_EQ(c.GetRecyclableWaste()[0].PhysPosY, lCase.Part.PosY);
    EXPECT_EQ(c.ValidateFinishedCandidate(), "") << lCase.L;
    // The money is that of the same layout built by the actions (with the rest too narrow to be reused there).
    TKvConfiguration lBuiltConfig = theConfig;
    lBuiltConfig.MinRecycleShorterDim = 997;
    TKvOstraCandidate lBuilt(theWorld.thePieces, &lBuiltConfig);
    const bool lAlong = lCase.Cut.Dir == cdVertical;
    ASSERT_TRUE(lBuilt.AddWaste(lAlong ? 996 : 1000, lAlong ? 1000 : 996, lCase.Cut.Dir, false));
    ASSERT_TRUE(lBuilt.CloseSegment());
    ASSERT_EQ(Rects(lBuilt.GetRecyclableWaste()), Rects(c.GetRecyclableWaste()));
    EXPECT_NEAR(c.GetCost(), lBuilt.GetCost(), 1e-12);
    EXPECT_NEAR(c.GetIncome(), lBuilt.GetIncome(), 1e-12);
    EXPECT_NEAR(c.GetReuseCostOffset(), lBuilt.GetReuseCostOffset(), 1e-12);
    EXPECT_EQ(c.GetWastedField(), lBuilt.GetWastedField());
  }
}

TEST_F(OstraFinishTest, PlainWasteWithinTheLimitsIsPromotedWhole) {
  theConfig.ReuseWaste = true;
  theConfig.MinRecycleLongerDim = 10000;
  theConfig.MinRecycleShorterDim = 5000;
  theConfig.ReusableWasteExpectedUsage = 1.0;
  theConfig.Defects = {{90000, 0, 91000, 1000}};
  theConfig.HasDefects = true;
  struct TCase {
    const char* Name;
    std::int32_t MaxLonger, MaxShorter;
    bool AllowDefects;
    std::size_t Reusable, Cuts;
  };
  // A (0,0 30000x20000) fits every limit; B (60000,0 40000x20000) lies on the defect; C (0,20400 100000x6000) is
  // long. With a longer maximum of 30000, C gives a part of 30000 at its right end and B none (each of its parts
  // meets the defect or is too long).
  const TCase lCases[] = {
      {"no maximum: nothing to do", 0, 0, false, 0, 0},
      {"only a longer maximum", 30000, 0, false, 2, 1},
      {"only a shorter maximum", 0, 20000, false, 2, 0},
      {"only a shorter maximum, defects allowed", 0, 20000, true, 3, 0},
  };
  for (const TCase& lCase : lCases) {
    theConfig.MaxRecycleLongerDim = lCase.MaxLonger;
    theConfig.MaxRecycleShorterDim = lCase.MaxShorter;
    theConfig.AllowDefectsInReusables = lCase.AllowDefects;
    auto c = Empty();
    Waste(*c, 0, 0, 30000, 20000);
    Waste(*c, 60000, 0, 40000, 20000);
    Waste(*c, 0, 20400, 100000, 6000);
    c->PromotePlainWasteToRecyclable();
    EXPECT_EQ(c->GetRecyclableWaste().size(), lCase.Reusable) << lCase.Name;
    EXPECT_EQ(c->GetCuts().size(), lCase.Cuts) << lCase.Name;
    std::int64_t lReusable = 0;
    for (const TKvWaste& w : c->GetRecyclableWaste()) lReusable += std::int64_t{w.Length} * w.Width;
    EXPECT_EQ(c->GetRecyclableWasteField(), lReusable) << lCase.Name;
    EXPECT_EQ(c->GetWasteField() + lReusable + c->GetCutsLength() * 400, std::int64_t{2000000000}) << lCase.Name;
  }
}

//  +------+----+--------------+        +------+---------------------+
//  |  P1  |gap |   reusable   |   ->   |  P1  |      reusable       |
//  +--H---+    |              |        +--H---+                     |
//  | waste|    |              |        | waste|                     |
//  +------+----+--------------+        +------+---------------------+
TEST_F(OstraFinishTest, TheReusableStripAtTheRightEndGrowsToThePieces) {
  theConfig.ReuseWaste = true;
  theConfig.MinRecycleLongerDim = 10000;
  theConfig.MinRecycleShorterDim = 20000;
  theConfig.ReusableWasteExpectedUsage = 1.0;
  TKvOstraPiece* lPiece = theWorld.Add(1);
  const auto lBuild = [&] {
    auto c = std::make_unique<TKvOstraCandidate>(theWorld.thePieces, &theConfig);
    EXPECT_TRUE(c->AddPiece(lPiece, 0, 0, false, cdVertical, false, 0));
    EXPECT_TRUE(c->CloseSegment());                            // under the piece
    EXPECT_TRUE(c->AddWaste(4000, 50000, cdVertical, false));  // a gap too narrow to be reused
    EXPECT_TRUE(c->CloseSegment());
    EXPECT_EQ(c->GetRecyclableWaste().size(), 1u);
    EXPECT_EQ(c->ValidateFinishedCandidate(), "");
    return c;
  };
  {
    auto c = lBuild();
    const double lScore = c->GetScore();
    c->TrimRightReusableGaps();
    EXPECT_EQ(Rects(c->GetRecyclableWaste()), (std::vector<TKvWaste>{{60400, 0, 39600, 50000, 0, 0}}));
    EXPECT_EQ(Rects(c->GetWaste()), (std::vector<TKvWaste>{{0, 30400, 60000, 19600, 0, 0}}));
    // The piece's right cut and the strip's cut went; the new one comes first, as the cut it replaces at x = 60000
    // did: the piece's bottom cut lies on its left.
    EXPECT_EQ(CutsOf(*c), (std::vector<TCutGeometry>{{60000, 0, 50000, cdVertical, false},
                                                     {0, 30000, 60000, cdHorizontal, false}}));
    EXPECT_TRUE(IndexesInOrder(*c));
    // The gap's price (0.2) and a cut of 0.5 m with its kerf (0.5 + 0.02) saved.
    EXPECT_NEAR(c->GetScore(), lScore + 0.72, 1e-9);
    EXPECT_EQ(c->ValidateFinishedCandidate(), "");
  }
  // The grown strip would be too wide to be reused: as plain waste it scores lower, and nothing changes.
  theConfig.MaxRecycleShorterDim = 36000;
  {
    auto c = lBuild();
    const std::string lBefore = Describe(*c);
    c->TrimRightReusableGaps();
    EXPECT_EQ(Describe(*c), lBefore);
  }
  // A strip under a plain one, not reaching the sheet's top, is left alone.
  theConfig.MaxRecycleShorterDim = 0;
  {
    TKvOstraCandidate c(theWorld.thePieces, &theConfig);
    ASSERT_TRUE(c.AddPiece(lPiece, 0, 0, false, cdVertical, false, 0));
    ASSERT_TRUE(c.CloseSegment());
    ASSERT_TRUE(c.AddWaste(39600, 4000, cdHorizontal, false));
    ASSERT_TRUE(c.AddWaste(4000, 45600, cdVertical, false));
    ASSERT_TRUE(c.CloseSegment());
    ASSERT_EQ(Rects(c.GetRecyclableWaste()), (std::vector<TKvWaste>{{64800, 4400, 35200, 45600, 0, 0}}));
    const std::string lBefore = Describe(c);
    c.TrimRightReusableGaps();
    EXPECT_EQ(Describe(c), lBefore);
  }
}

// The piece's bottom cut ends where the new strip cut goes: with cut excess its overrun would reach the grown
// strip, so the new cut is a shift cut, or, when no shift is left, it stays one cut excess further right.
TEST_F(OstraFinishTest, TheTrimmedStripIsKeptOutOfTheOverrun) {
  theConfig.ReuseWaste = true;
  theConfig.MinRecycleLongerDim = 10000;
  theConfig.MinRecycleShorterDim = 20000;
  theConfig.ReusableWasteExpectedUsage = 1.0;
  theConfig.SegmentShiftCost = 0.1;
  TKvOstraPiece* lPiece = theWorld.Add(1);
  for (const std::int32_t lVertLimit : {5, 0}) {
    SCOPED_TRACE(lVertLimit);
    theConfig.CutExcess = 0;
    theConfig.CutShiftVertLimit = lVertLimit;
    TKvOstraCandidate c(theWorld.thePieces, &theConfig);
    ASSERT_TRUE(c.AddPiece(lPiece, 0, 0, false, cdVertical, false, 0));
    ASSERT_TRUE(c.CloseSegment());
    ASSERT_TRUE(c.AddWaste(4000, 50000, cdVertical, false));
    ASSERT_TRUE(c.CloseSegment());
    theConfig.CutExcess = 1000;
    ASSERT_FALSE(c.CheckCutExcessOverlapsPhys());
    c.TrimRightReusableGaps();
    const bool lShift = lVertLimit > 0;
    const std::int32_t s = lShift ? 60000 : 61000;
    EXPECT_EQ(Rects(c.GetRecyclableWaste()), (std::vector<TKvWaste>{Rect(s + 400, 0, 100000 - s - 400, 50000)}));
    // At x = 60000 the new cut replaces the piece's right cut and comes first; at 61000 it follows the others.
    const std::vector<TCutGeometry> lCuts = CutsOf(c);
    EXPECT_EQ(lShift ? lCuts.front() : lCuts.back(), (TCutGeometry{s, 0, 50000, cdVertical, lShift}));
    EXPECT_EQ(lCuts.size(), lShift ? 2u : 3u);
    EXPECT_EQ(c.GetTotalShiftCount(), lShift ? 1 : 0);
    EXPECT_EQ(c.GetVertShiftCount(), lShift ? 1 : 0);
    EXPECT_FALSE(c.CheckCutExcessOverlapsPhys());
    theConfig.CutShiftTotalLimit = 5;
    EXPECT_EQ(c.ValidateFinishedCandidate(), "");
    theConfig.CutShiftTotalLimit = 2147483647;
  }
}

TEST_F(OstraFinishTest, WithoutCutExcessTheRepairsHaveNothingToDo) {
  theConfig.ReuseWaste = true;
  theConfig.MinRecycleLongerDim = 10000;
  theConfig.MinRecycleShorterDim = 5000;
  TKvOstraPiece* lPiece = theWorld.Add(1);
  TKvOstraCandidate c(theWorld.thePieces, &theConfig);
  ASSERT_TRUE(c.AddPiece(lPiece, 0, 0, false, cdVertical, false, 0));
  ASSERT_TRUE(c.CloseSegment());
  ASSERT_TRUE(c.CloseSegment());
  ASSERT_EQ(c.GetRecyclableWaste().size(), 2u);
  const std::string lBefore = Describe(c);
  EXPECT_EQ(c.RepairRecyclableWasteShiftViolations(true), 0);
  TKvWaste lLast = c.GetRecyclableWaste().back();
  EXPECT_TRUE(c.TryFixMergedReusableOverrunByShifts(lLast));
  EXPECT_FALSE(c.TryFixMergedReusableOverrunByShrink(lLast)) << "no strip protects against no excess";
  EXPECT_TRUE(c.RepairMergedReusableOverrun(lLast));
  EXPECT_FALSE(c.WouldRecyclablePromotionViolateExcess(TKvWaste{0, 0, 10, 10, 0, 0}));
  EXPECT_EQ(Describe(c), lBefore);
  EXPECT_EQ(lLast, c.GetRecyclableWaste().back());
}

}  // namespace

namespace {

using namespace ostra_test;

// The machine case (sheet 10000 x 10000, kerf 100, cut excess 500) with remnants of at least 1000 x 1000, worth
// what they cost: the horizontal cut at y = 4000 ends on the vertical cut at x = 5000, and its overrun runs
// through that cut's kerf into the reusable rectangle (5100,0 4900x10000) unless the vertical cut shifts.
// Protection by a shift costs 2.5; cutting a strip of 300 off (behind a new cut at 5400) costs about 0.003.
class OstraRepairTest : public testing::Test {
 public:
  OstraRepairTest() {
    theConfig.ReuseWaste = true;
    theConfig.MinRecycleLongerDim = theConfig.MinRecycleShorterDim = 1000;
    theConfig.ReusableWasteExpectedUsage = 1.0;
    theConfig.PricePerSqM = 10;
  }
  TKvOstraCandidate& Load(std::vector<TKvWaste> aReusable = {Rect(5100, 0, 4900, 10000)},
                          std::vector<TKvWaste> aWaste = {Rect(0, 0, 5000, 4000), Rect(0, 4100, 5000, 5900)},
                          std::vector<TKvSolverLayoutCut> aCuts = {{5000, 0, 10000, false, false},
                                                                   {0, 4000, 5000, true, false}}) {
    theCandidate = std::make_unique<TKvOstraCandidate>(thePieces, &theConfig);
    theCandidate->LoadLayoutForSolver(aReusable, aWaste, aCuts);
    EXPECT_TRUE(theCandidate->PrepareLoadedLayoutAsComplete());
    return *theCandidate;
  }

  TKvConfiguration theConfig = SolverConfiguration();
  TKvOstraPieces thePieces;
  std::unique_ptr<TKvOstraCandidate> theCandidate;
};

TEST_F(OstraRepairTest, TheCheaperRepairIsTriedFirst) {
  struct TCase {
    const char* Name;
    double ShiftCost;
    std::int32_t VertLimit, MinShorter;
    bool Repaired, Shifted;
  };
  const TCase lCases[] = {
      {"a shift dearer than the strip: shrunk", 2.5, 5, 1000, true, false},
      {"a shift cheaper than the strip: shifted", 0.001, 5, 1000, true, true},
      {"no shift allowed: shrunk", 0.001, 0, 1000, true, false},
      {"the shrunk rectangle too narrow to be reused: shifted", 2.5, 5, 4600, true, true},
      {"neither", 2.5, 0, 4600, false, false},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    theConfig.SegmentShiftCost = lCase.ShiftCost;
    theConfig.CutShiftVertLimit = lCase.VertLimit;
    theConfig.MinRecycleShorterDim = lCase.MinShorter;
    TKvOstraCandidate& c = Load();
    ASSERT_TRUE(c.CheckCutExcessOverlapsPhys());
    const std::string lBefore = Describe(c);
    TKvWaste w = c.GetRecyclableWaste().back();
    ASSERT_EQ(c.RepairMergedReusableOverrun(w), lCase.Repaired);
    if (!lCase.Repaired) {
      EXPECT_EQ(Describe(c), lBefore);
      EXPECT_EQ(w, c.GetRecyclableWaste().back());
      continue;
    }
    EXPECT_FALSE(c.CheckCutExcessOverlapsPhys());
    EXPECT_EQ(c.GetCuts()[0]->GetNeedShift(), lCase.Shifted);
    EXPECT_EQ(c.GetTotalShiftCount(), lCase.Shifted ? 1 : 0);
    EXPECT_DOUBLE_EQ(c.GetCost(), lCase.Shifted ? lCase.ShiftCost : c.GetCost());
    if (lCase.Shifted) {
      EXPECT_EQ(c.GetCuts().size(), 2u);
      EXPECT_EQ(Rects({w}), (std::vector<TKvWaste>{Rect(5100, 0, 4900, 10000)}));
      continue;
    }
    // The strip of 300 beyond the damaged left side, then the separating cut, then the smaller remnant.
    EXPECT_EQ(Rects({w}), (std::vector<TKvWaste>{Rect(5500, 0, 4500, 10000)}));
    EXPECT_EQ(Rects(c.GetRecyclableWaste()), (std::vector<TKvWaste>{Rect(5500, 0, 4500, 10000)}));
    EXPECT_EQ(Rects(c.GetWaste()).back(), Rect(5100, 0, 300, 10000));
    ASSERT_EQ(c.GetCuts().size(), 3u);
    EXPECT_EQ(CutsOf(c)[2], (TCutGeometry{5400, 0, 10000, cdVertical, false}));
    EXPECT_TRUE(c.GetCuts()[2]->GetPreserveWasteSeparation());
    EXPECT_EQ(c.GetRecyclableWasteField(), -std::int64_t{400} * 10000) << "the loaded layout has no totals";
    // The separating cut is never merged away: left of it the wastes and the strip become one.
    EXPECT_EQ(c.MergeWasteSeparatedOnlyByWasteCut(), 2);
    EXPECT_EQ(CutsOf(c), (std::vector<TCutGeometry>{{5400, 0, 10000, cdVertical, false}}));
    EXPECT_EQ(Rects(c.GetRecyclableWaste()),
              (std::vector<TKvWaste>{Rect(5500, 0, 4500, 10000), Rect(0, 0, 5400, 10000)}));
  }
}

TEST_F(OstraRepairTest, FailedRepairsLeaveTheStateAsItWas) {
  struct TCase {
    const char* Name;
    std::function<TKvOstraCandidate&()> Load;
    std::function<bool(TKvOstraCandidate&)> Repair;
  };
  const auto lLast = [](TKvOstraCandidate& c) { return c.GetRecyclableWaste().back(); };
  // Above the rectangle a strip split by a vertical cut that ends on the rectangle's top cut: its overrun
  // reaches the top side, the horizontal cut's the left one.
  const auto lTwoSides = [&]() -> TKvOstraCandidate& {
    return Load(
        {Rect(5100, 3000, 4900, 7000)},
        {Rect(0, 0, 5000, 4000), Rect(0, 4100, 5000, 5900), Rect(5100, 0, 1900, 2900), Rect(7100, 0, 2900, 2900)},
        {{5000, 0, 10000, false, false},
         {0, 4000, 5000, true, false},
         {5100, 2900, 4900, true, false},
         {7000, 0, 2900, false, false}});
  };
  const TCase lCases[] = {
      {"shifts over the vertical limit", [&]() -> TKvOstraCandidate& { return Load(); },
       [&](TKvOstraCandidate& c) { return c.TryFixMergedReusableOverrunByShifts(lLast(c)); }},
      {"shrink of a rectangle that is not the last", [&]() -> TKvOstraCandidate& { return Load(); },
       [&](TKvOstraCandidate& c) {
         TKvWaste w = lLast(c);
         w.Width -= 1;
         return c.TryFixMergedReusableOverrunByShrink(w);
       }},
      {"shrink with two damaged sides", lTwoSides,
       [&](TKvOstraCandidate& c) {
         TKvWaste w = lLast(c);
         return c.TryFixMergedReusableOverrunByShrink(w);
       }},
      {"both ways, with two damaged sides", lTwoSides,
       [&](TKvOstraCandidate& c) {
         TKvWaste w = lLast(c);
         return c.RepairMergedReusableOverrun(w);
       }},
  };
  theConfig.CutShiftVertLimit = 0;
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TKvOstraCandidate& c = lCase.Load();
    ASSERT_TRUE(c.CheckCutExcessOverlapsPhys());
    const std::string lBefore = Describe(c);
    EXPECT_FALSE(lCase.Repair(c));
    EXPECT_EQ(Describe(c), lBefore);
  }
}

TEST_F(OstraRepairTest, AMergedRemnantThatCannotBeProtectedStaysPlain) {
  // The remnant in two halves across a cut of waste only; the horizontal cut on the left is a shift cut, so
  // that the two plain wastes there stay apart.
  const auto lLoad = [&]() -> TKvOstraCandidate& {
    return Load({Rect(5100, 0, 4900, 5000), Rect(5100, 5100, 4900, 4900)},
                {Rect(0, 0, 5000, 4000), Rect(0, 4100, 5000, 5900)},
                {{5000, 0, 10000, false, false}, {0, 4000, 5000, true, true}, {5100, 5000, 4900, true, false}});
  };
  {
    TKvOstraCandidate& c = lLoad();
    EXPECT_EQ(c.MergeWasteSeparatedOnlyByWasteCut(), 1);
    EXPECT_EQ(Rects(c.GetRecyclableWaste()), (std::vector<TKvWaste>{Rect(5500, 0, 4500, 10000)}));
    EXPECT_FALSE(c.CheckCutExcessOverlapsPhys());
  }
  theConfig.CutShiftVertLimit = 0;
  theConfig.MinRecycleShorterDim = 4600;
  TKvOstraCandidate& c = lLoad();
  EXPECT_EQ(c.MergeWasteSeparatedOnlyByWasteCut(), 1);
  EXPECT_TRUE(c.GetRecyclableWaste().empty());
  EXPECT_EQ(Rects(c.GetWaste()).back(), Rect(5100, 0, 4900, 10000));
  EXPECT_EQ(c.GetCuts().size(), 2u);
  EXPECT_EQ(c.GetVertShiftCount(), 0);
}

TEST_F(OstraRepairTest, PromotionAsksWhetherTheNewRemnantIsDamaged) {
  theConfig.MaxRecycleLongerDim = 10000;
  theConfig.MaxRecycleShorterDim = 5000;
  TKvOstraCandidate& c = Load({}, {Rect(0, 0, 5000, 4000), Rect(0, 4100, 5000, 5900), Rect(5100, 0, 4900, 10000)});
  EXPECT_TRUE(c.WouldRecyclablePromotionViolateExcess(Rect(5100, 0, 4900, 10000)));
  EXPECT_TRUE(c.GetRecyclableWaste().empty());
  {
    // With the vertical cut shifted the same rectangle would be safe.
    TKvOstraCandidate lShifted(thePieces, &theConfig);
    lShifted.LoadLayoutForSolver({}, {Rect(0, 0, 5000, 4000), Rect(0, 4100, 5000, 5900)},
                                 {{5000, 0, 10000, false, true}, {0, 4000, 5000, true, false}});
    EXPECT_FALSE(lShifted.WouldRecyclablePromotionViolateExcess(Rect(5100, 0, 4900, 10000)));
    EXPECT_TRUE(lShifted.GetRecyclableWaste().empty());
  }
  // Promoted, the right rectangle is protected by the cheaper strip; the left ones need nothing.
  c.PromotePlainWasteToRecyclable();
  EXPECT_EQ(Rects(c.GetRecyclableWaste()),
            (std::vector<TKvWaste>{Rect(5500, 0, 4500, 10000), Rect(0, 4100, 5000, 5900), Rect(0, 0, 5000, 4000)}));
  EXPECT_EQ(Rects(c.GetWaste()), (std::vector<TKvWaste>{Rect(5100, 0, 300, 10000)}));
  EXPECT_FALSE(c.CheckCutExcessOverlapsPhys());
  EXPECT_EQ(c.GetTotalShiftCount(), 0);
}

// The plain rectangle right of x = 5000 is too long to be reused: split across its width, its lower part of 6000
// would be reached by the overrun of the horizontal cut on the left unless the vertical cut shifts.
TEST_F(OstraRepairTest, ASplitPartThatCannotBeProtectedIsNotPromoted) {
  theConfig.MinRecycleLongerDim = 6000;
  theConfig.MaxRecycleLongerDim = 6000;
  for (const std::int32_t lVertLimit : {5, 0}) {
    SCOPED_TRACE(lVertLimit);
    theConfig.CutShiftVertLimit = lVertLimit;
    TKvOstraCandidate& c = Load({}, {Rect(0, 0, 5000, 4000), Rect(0, 4100, 5000, 5900), Rect(5100, 0, 4900, 10000)});
    ASSERT_FALSE(c.CheckCutExcessOverlapsPhys());
    const std::string lBefore = Describe(c);
    c.PromotePlainWasteToRecyclable();
    if (lVertLimit == 0) {
      EXPECT_EQ(Describe(c), lBefore);
      continue;
    }
    EXPECT_EQ(Rects(c.GetRecyclableWaste()), (std::vector<TKvWaste>{Rect(5100, 4000, 4900, 6000)}));
    EXPECT_EQ(Rects(c.GetWaste()).back(), Rect(5100, 0, 4900, 3900));
    EXPECT_EQ(CutsOf(c).back(), (TCutGeometry{5100, 3900, 4900, cdHorizontal, false}));
    EXPECT_TRUE(c.GetCuts()[0]->GetNeedShift());
    EXPECT_EQ(c.GetVertShiftCount(), 1);
    EXPECT_FALSE(c.CheckCutExcessOverlapsPhys());
  }
}

TEST_F(OstraRepairTest, AShiftTheMachineCannotMakeDemotesTheRemnant) {
  theConfig.BladeReachEnabled = true;
  theConfig.WorkspaceMaxX = theConfig.WorkspaceMaxY = 20000;
  theConfig.WorkspaceMinY = -1000;
  theConfig.BladeReachMinX = theConfig.BladeReachMinY = -1000;
  theConfig.BladeReachMaxX = theConfig.BladeReachMaxY = 20000;
  for (const std::int32_t lMinX : {-15000, -100}) {
    SCOPED_TRACE(lMinX);
    theConfig.WorkspaceMinX = lMinX;
    TKvOstraCandidate& c = Load();
    const double lCost = c.GetCost();
    const bool lFits = lMinX == -15000;
    EXPECT_EQ(c.RepairRecyclableWasteShiftViolations(true), lFits ? 0 : 1);
    EXPECT_EQ(c.GetCuts()[0]->GetNeedShift(), lFits);
    EXPECT_EQ(c.GetTotalShiftCount(), lFits ? 1 : 0);
    EXPECT_DOUBLE_EQ(c.GetCost() - lCost, lFits ? 2.5 : 0.0) << "plain and reusable at the same price";
    EXPECT_EQ(c.GetRecyclableWaste().size(), lFits ? 1u : 0u);
    // The machine check after taking the shift back reads the extent from the physical positions again.
    EXPECT_EQ(c.GetMaxShiftedX(), lFits ? 10500 : 10000);
  }
}

}  // namespace
