// Physical positions, the shift solver, the machine envelope and the shift-plan gate, on the machine case's
// layout loaded directly and on layouts built with cut excess.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Driver/uKvPieceGroups.h"
#include "Interfaces/Objects/uISheet.h"
#include "Kernel/Common/Ostra/OstraTestFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"

namespace {

using namespace ostra_test;

class OstraShiftLayout : public ::testing::Test {
 protected:
  // The layout with its vertical cut as a shift cut or not, and optionally the horizontal one too.
  TKvOstraCandidate& Load(bool aShiftV, bool aShiftH = false) {
    theCandidate = std::make_unique<TKvOstraCandidate>(thePieces, &theConfig);
    LoadShiftLayout(*theCandidate, aShiftV, aShiftH);
    return *theCandidate;
  }

  TKvConfiguration theConfig = SolverConfiguration();
  TKvOstraPieces thePieces;
  std::unique_ptr<TKvOstraCandidate> theCandidate;
};

TEST_F(OstraShiftLayout, TheShiftMovesOnlyTheRegionBeyondItsCut) {
  TKvOstraCandidate& c = Load(true);
  ASSERT_TRUE(c.ApplySolvedPhysicalPositions());
  const TCutPathTopologyCache& t = c.GetCutPathTopologyCache();
  ASSERT_EQ(t.Segments->size(), 3u);
  const auto lRect = [](const TOwnerRect& r) { return std::vector<std::int32_t>{r.X, r.Y, r.L, r.W}; };
  EXPECT_EQ(lRect((*t.CutOwnerRects)[0]), (std::vector<std::int32_t>{0, 0, 10000, 10000}));
  EXPECT_EQ(lRect((*t.CutOwnerRects)[1]), (std::vector<std::int32_t>{0, 0, 5000, 10000}));
  EXPECT_EQ(c.GetRecyclableWaste()[0].PhysPosX, 5600);
  EXPECT_EQ(c.GetRecyclableWaste()[0].PhysPosY, 0);
  for (const TKvWaste& w : c.GetWaste()) EXPECT_EQ(w.PhysPosX, w.PosX);
  const TKvCut& v = *c.GetCuts()[0];
  EXPECT_EQ(v.GetShiftDistance(), 500);
  EXPECT_EQ(v.GetExecutedShiftDistance(), 500);
  EXPECT_EQ(c.GetCuts()[1]->GetShiftDistance(), 0);
  EXPECT_FALSE(c.CheckCutExcessOverlapsPhysSegLocal());
  EXPECT_FALSE(c.CheckCutExcessOverlapsPhysFullSide());
  // The full side model moves everything beyond x = 5100 across the sheet: the same for this layout.
  c.ComputePhysicalPositionsFullSide();
  EXPECT_EQ(c.GetRecyclableWaste()[0].PhysPosX, 5600);
  EXPECT_EQ(c.GetWaste()[1].PhysPosX, 0);
}

TEST_F(OstraShiftLayout, WithoutTheShiftTheOverrunDamagesTheRemnant) {
  TKvOstraCandidate& c = Load(false);
  EXPECT_TRUE(c.CheckCutExcessOverlapsPhysSegLocal());
  EXPECT_TRUE(c.CheckCutExcessOverlapsPhysFullSide());
  EXPECT_TRUE(c.CheckCutExcessOverlapsPhys());
  theConfig.CutShiftTotalLimit = 5;
  EXPECT_EQ(c.ValidateFinishedCandidate(), "Cut excess overlaps piece or reusable waste at true make time");
  // Without cut excess nothing reaches anything.
  theConfig.CutExcess = 0;
  EXPECT_FALSE(c.CheckCutExcessOverlapsPhys());
}

TEST_F(OstraShiftLayout, ValidationHoldsTheShiftCountAgainstTheLimit) {
  TKvOstraCandidate& c = Load(true);
  ASSERT_TRUE(c.PrepareLoadedLayoutAsComplete());
  EXPECT_EQ(c.GetSegment(), nullptr);
  EXPECT_EQ(c.GetTotalShiftCount(), 1);
  EXPECT_EQ(c.GetVertShiftCount(), 1);
  EXPECT_DOUBLE_EQ(c.GetCost(), 2.5);
  theConfig.CutShiftTotalLimit = 0;
  EXPECT_EQ(c.ValidateFinishedCandidate(), "Total shifts 1 > limit 0");
  theConfig.CutShiftTotalLimit = 5;
  EXPECT_EQ(c.ValidateFinishedCandidate(), "");
}

TEST_F(OstraShiftLayout, LoadingNeedsACandidateWithoutCuts) {
  TKvOstraCandidate& c = Load(true);
  try {
    c.LoadLayoutForSolver({}, {}, {});
    FAIL() << "loaded twice";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("LoadLayoutForSolver requires a freshly created candidate"),
              std::string::npos);
    EXPECT_NE(std::string(e.what()).find("Kernel/Common/uKvOstraCandidate"), std::string::npos);
  }
}

TEST_F(OstraShiftLayout, TheWorkspaceLimitsTheFirstMove) {
  theConfig.BladeReachEnabled = true;
  theConfig.WorkspaceMinX = -100;
  theConfig.WorkspaceMaxX = theConfig.WorkspaceMaxY = 20000;
  theConfig.WorkspaceMinY = -1000;
  theConfig.BladeReachMinX = theConfig.BladeReachMinY = -1000;
  theConfig.BladeReachMaxX = theConfig.BladeReachMaxY = 20000;
  TKvOstraCandidate& c = Load(true);
  std::string lMsg;
  // After the first vertical shift everything in its region is taken back by G = 500 on the machine.
  EXPECT_FALSE(c.CheckMachineFitSegLocal(lMsg));
  EXPECT_EQ(lMsg, "waste X -500 < workspace.minX -100 (G=500, sd=500) (after shift 1)");
  EXPECT_EQ(c.GetMachineFitMsg(), lMsg);
  EXPECT_TRUE(c.GetMachineFitXViolation());
  EXPECT_FALSE(c.CheckShiftAreaPhys());
  theConfig.WorkspaceMinX = -15000;
  EXPECT_TRUE(c.CheckMachineFitSegLocal(lMsg));
  EXPECT_EQ(lMsg, "");
  EXPECT_FALSE(c.GetMachineFitXViolation());
  EXPECT_EQ(c.GetRecyclableWaste()[0].PhysPosX, 5600);
  // A cut out of the blade's reach, measured where the cut is made.
  theConfig.BladeReachMaxY = 9000;
  EXPECT_FALSE(c.CheckMachineFitSegLocal(lMsg));
  EXPECT_EQ(lMsg, "cut 1 V Y 10000 > bladeReach.maxY 9000");
  theConfig.BladeReachMaxY = 20000;
  theConfig.WorkspaceMaxY = 9999;
  EXPECT_FALSE(c.CheckMachineFitSegLocal(lMsg));
  EXPECT_EQ(lMsg, "reusable Y 10000 > workspace.maxY 9999");
  theConfig.WorkspaceMaxY = 20000;
  // The first move takes the shifted rectangle back to x + length = 10000, so only its start position fails.
  theConfig.WorkspaceMaxX = 9999;
  EXPECT_FALSE(c.CheckMachineFitSegLocal(lMsg));
  EXPECT_EQ(lMsg, "reusable X 10000 > workspace.maxX 9999");
  // In the first-move region a maximum-X violation is no X violation.
  EXPECT_FALSE(c.GetMachineFitXViolation());
  // The strict form passes where the plain one does, and the extent follows the physical positions.
  theConfig.WorkspaceMaxX = 20000;
  EXPECT_TRUE(c.CheckMachineFitSegLocalStrict(lMsg)) << lMsg;
  EXPECT_TRUE(c.CheckShiftAreaPhys());
  EXPECT_EQ(c.GetMaxShiftedX(), 10500);
  EXPECT_EQ(c.GetMaxShiftedY(), 10000);
}

TEST_F(OstraShiftLayout, WithTheEnvelopeTheGateAsksTheMachine) {
  theConfig.BladeReachEnabled = true;
  theConfig.WorkspaceMinX = -100;
  theConfig.WorkspaceMinY = theConfig.BladeReachMinX = theConfig.BladeReachMinY = -1000;
  theConfig.WorkspaceMaxX = theConfig.WorkspaceMaxY = theConfig.BladeReachMaxX = theConfig.BladeReachMaxY = 20000;
  // Only the total limit counts with the envelope on.
  theConfig.CutShiftVertLimit = 0;
  for (const bool lFinished : {false, true}) {
    SCOPED_TRACE(lFinished);
    TKvOstraCandidate& c = Load(false);
    if (lFinished) {
      ASSERT_TRUE(c.PrepareLoadedLayoutAsComplete());
    }
    theConfig.WorkspaceMinX = -100;
    EXPECT_FALSE(c.NormalizeLayoutAfterAction(true, 0));
    EXPECT_EQ(c.GetMachineFitMsg(), "waste X -500 < workspace.minX -100 (G=500, sd=500) (after shift 1)");
    theConfig.WorkspaceMinX = -15000;
    EXPECT_TRUE(c.NormalizeLayoutAfterAction(true, 0));
    EXPECT_EQ(c.GetVertShiftCount(), 1);
    EXPECT_EQ(c.GetMachineFitMsg(), "");
  }
}

TEST_F(OstraShiftLayout, WithTheEnvelopeOffEveryMachineCheckPasses) {
  TKvOstraCandidate& c = Load(false);
  std::string lMsg = "stale";
  EXPECT_TRUE(c.CheckMachineFitSegLocal(lMsg));
  EXPECT_EQ(lMsg, "");
  EXPECT_TRUE(c.CheckMachineFitSegLocalStrict(lMsg));
  EXPECT_TRUE(c.CheckShiftAreaPhys());
  EXPECT_FALSE(c.PromoteFirstMoveCut(0));
  EXPECT_FALSE(c.TryRedesignateFirstMove());
  EXPECT_EQ(c.GetMachineFitMsg(), "");
}

TEST_F(OstraShiftLayout, TheMinimalPlanDropsTheNeedlessShift) {
  TKvOstraCandidate& c = Load(true, true);
  ASSERT_TRUE(c.PrepareLoadedLayoutAsComplete());
  ASSERT_EQ(c.GetTotalShiftCount(), 2);
  ASSERT_EQ(c.GetHorzShiftCount(), 1);
  const double lCost = c.GetCost();
  std::int32_t lIndex = -1;
  EXPECT_TRUE(c.FindUnnecessaryShift(lIndex));
  EXPECT_EQ(lIndex, 1);
  EXPECT_TRUE(c.GetCuts()[1]->GetNeedShift()) << "the search works on a copy";
  ASSERT_TRUE(c.NormalizeMinimalShiftPlan());
  EXPECT_EQ(c.GetTotalShiftCount(), 1);
  EXPECT_EQ(c.GetHorzShiftCount(), 0);
  EXPECT_EQ(c.GetVertShiftCount(), 1);
  EXPECT_TRUE(c.GetCuts()[0]->GetNeedShift());
  EXPECT_FALSE(c.GetCuts()[1]->GetNeedShift());
  EXPECT_DOUBLE_EQ(c.GetCost(), lCost - theConfig.SegmentShiftCost);
  EXPECT_FALSE(c.FindUnnecessaryShift(lIndex));
  EXPECT_EQ(lIndex, -1);
}

TEST_F(OstraShiftLayout, RemovalOutsideOutputModeKeepsWhatTheRemnantRequires) {
  TKvOstraCandidate& c = Load(true, true);
  ASSERT_TRUE(c.PrepareLoadedLayoutAsComplete());
  EXPECT_TRUE(c.WouldCutBeRequiredByReusableWaste(c.GetCuts()[0]));
  EXPECT_FALSE(c.WouldCutBeRequiredByReusableWaste(c.GetCuts()[1]));
  c.RemoveUnnecessaryShifts(false, true);
  EXPECT_TRUE(c.GetCuts()[0]->GetNeedShift());
  EXPECT_FALSE(c.GetCuts()[1]->GetNeedShift());
  EXPECT_EQ(c.GetTotalShiftCount(), 1);
  // Without cut excess the output mode finds no plan that needs a shift.
  theConfig.CutExcess = 0;
  c.RemoveUnnecessaryShifts(true, false);
  EXPECT_EQ(c.GetTotalShiftCount(), 0);
  EXPECT_FALSE(c.GetCuts()[0]->GetNeedShift());
}

TEST_F(OstraShiftLayout, TheGateAddsTheRequiredShift) {
  TKvOstraCandidate& c = Load(false);
  ASSERT_TRUE(c.PrepareLoadedLayoutAsComplete());
  EXPECT_TRUE(c.HasUnresolvedReusableWasteShiftRequirements());
  ASSERT_TRUE(c.NormalizeLayoutAfterAction(true, 0));
  EXPECT_TRUE(c.GetCuts()[0]->GetNeedShift());
  EXPECT_EQ(c.GetTotalShiftCount(), 1);
  EXPECT_EQ(c.GetMaxShiftedX(), 10500);
  EXPECT_FALSE(c.HasUnresolvedReusableWasteShiftRequirements());
  EXPECT_FALSE(c.GetSplitPointCache().Valid);
  EXPECT_EQ(c.GetRecyclableWaste()[0].PhysPosX, 5600);
}

TEST_F(OstraShiftLayout, ABorderShiftNeedsACurrentSegmentAndEndsInTheGate) {
  TKvOstraCandidate& c = Load(false);
  // The loaded candidate still has the sheet as its current segment: the border shift moves it and the gate
  // keeps the shift, which the remnant needs.
  ASSERT_NE(c.GetSegment(), nullptr);
  EXPECT_TRUE(c.ApplyBorderShift(c.GetCuts()[0], sdVertical));
  EXPECT_TRUE(c.GetCuts()[0]->GetNeedShift());
  EXPECT_EQ(c.GetTotalShiftCount(), 1);
  EXPECT_EQ(c.GetVertShiftCount(), 1);
  EXPECT_DOUBLE_EQ(c.GetCost(), 2.5);
  EXPECT_TRUE(c.ApplyBorderShift(c.GetCuts()[0], sdVertical)) << "already a shift cut";
  EXPECT_EQ(c.GetTotalShiftCount(), 1);
  // A border shift that nothing needs is dropped again by the gate's minimal plan.
  EXPECT_TRUE(c.ApplyBorderShift(c.GetCuts()[1], sdHorizontal));
  EXPECT_FALSE(c.GetCuts()[1]->GetNeedShift());
  EXPECT_EQ(c.GetHorzShiftCount(), 0);
  EXPECT_DOUBLE_EQ(c.GetCost(), 2.5);
  // Over the limit the gate fails, with the border shift still added.
  theConfig.CutShiftTotalLimit = 0;
  EXPECT_FALSE(c.ApplyBorderShift(c.GetCuts()[1], sdHorizontal));
  EXPECT_TRUE(c.GetCuts()[1]->GetNeedShift());
  EXPECT_EQ(c.GetTotalShiftCount(), 2);
  ASSERT_TRUE(c.PrepareLoadedLayoutAsComplete());
  EXPECT_THROW(c.ApplyBorderShift(c.GetCuts()[1], sdHorizontal), EAssertionFailed);
}

TEST_F(OstraShiftLayout, TheGateFailsOverTheLimitAndTheThreadRemembersIt) {
  theConfig.CutShiftTotalLimit = 0;
  ClearCandidateThreadScratch();
  TKvOstraCandidate& c = Load(false);
  ASSERT_TRUE(c.PrepareLoadedLayoutAsComplete());
  TKvOstraCandidate lSame(c);
  const std::int64_t lHits = CandidateThreadState().OverlimitCacheHits;
  EXPECT_FALSE(c.NormalizeLayoutAfterAction(true, 0));
  EXPECT_FALSE(c.GetSplitPointCache().Valid);
  EXPECT_EQ(CandidateThreadState().OverlimitCacheHits, lHits);
  EXPECT_FALSE(lSame.NormalizeLayoutAfterAction(true, 0));
  EXPECT_EQ(CandidateThreadState().OverlimitCacheHits, lHits + 1);
  // Another configuration record is another key, even with equal values.
  const TKvConfiguration lOther = theConfig;
  TKvOstraCandidate lElsewhere(c);
  lElsewhere.SetConfiguration(&lOther);
  EXPECT_FALSE(lElsewhere.MatchesOverlimitFailureCache());
  ClearCandidateThreadScratch();
  EXPECT_FALSE(lSame.MatchesOverlimitFailureCache());
}

TEST_F(OstraShiftLayout, TrySetCutNeedShiftKeepsOnlyAShiftThatFits) {
  TKvOstraCandidate& c = Load(false);
  ASSERT_TRUE(c.PrepareLoadedLayoutAsComplete());
  theConfig.CutShiftVertLimit = 0;
  EXPECT_FALSE(c.TrySetCutNeedShift(c.GetCuts()[0]));
  EXPECT_FALSE(c.GetCuts()[0]->GetNeedShift());
  theConfig.CutShiftVertLimit = 1;
  EXPECT_TRUE(c.TrySetCutNeedShift(c.GetCuts()[0]));
  EXPECT_EQ(c.GetVertShiftCount(), 1);
  EXPECT_DOUBLE_EQ(c.GetCost(), 2.5);
  EXPECT_TRUE(c.RepairExcessOverlaps());
  EXPECT_TRUE(c.EnsureReusableWasteShifts());
}

TEST_F(OstraShiftLayout, AnAbortingHookEndsTheMinimalPlanWithoutRememberingIt) {
  TKvOstraCandidate& c = Load(true, true);
  ASSERT_TRUE(c.PrepareLoadedLayoutAsComplete());
  static int lAsked = 0;
  lAsked = 0;
  {
    const TKvCandidateThreadHookScope lHook(
        [](void* aData) {
          ++*static_cast<int*>(aData);
          return true;
        },
        &lAsked);
    EXPECT_FALSE(c.NormalizeMinimalShiftPlan());
    EXPECT_TRUE(CandidateThreadState().AbortFlag);
    EXPECT_EQ(lAsked, 1);
    EXPECT_EQ(c.GetTotalShiftCount(), 2) << "an aborted plan changes nothing";
  }
  EXPECT_EQ(CandidateThreadState().Hook.Function, nullptr);
  EXPECT_EQ(CandidateThreadState().AbortableDepth, 0);
  ASSERT_TRUE(c.NormalizeMinimalShiftPlan());
  EXPECT_EQ(c.GetTotalShiftCount(), 1);
}

TEST_F(OstraShiftLayout, SolvingACopyLeavesTheSharedCutsOfTheOriginal) {
  TKvOstraCandidate& c = Load(true);
  TKvOstraCandidate lCopy(c);
  ASSERT_TRUE(lCopy.ApplySolvedPhysicalPositions());
  EXPECT_EQ(lCopy.GetCuts()[0]->GetShiftDistance(), 500);
  EXPECT_EQ(c.GetCuts()[0]->GetShiftDistance(), 0);
  EXPECT_NE(c.GetCuts()[0], lCopy.GetCuts()[0]);
  // A second solve of unchanged geometry writes nothing and keeps its cuts.
  const TKvCut* lBefore = lCopy.GetCuts()[0];
  TKvOstraCandidate lThird(lCopy);
  ASSERT_TRUE(lThird.ApplySolvedPhysicalPositions());
  EXPECT_EQ(lThird.GetCuts()[0], lBefore);
}

// A layout solved before on this thread gets the plan it got then, stamped alike; a layout that differs in a shift
// flag or in the cut excess is solved afresh.
TEST_F(OstraShiftLayout, TheThreadAnswersALayoutItSolvedBeforeWithTheSamePlan) {
  ClearCandidateThreadScratch();
  const std::int64_t lHits = CandidateThreadState().ShiftSolveCacheHits;
  ASSERT_TRUE(Load(true).ApplySolvedPhysicalPositions());
  const std::string lFirst = Describe(*theCandidate);
  EXPECT_EQ(CandidateThreadState().ShiftSolveCacheHits, lHits);
  ASSERT_TRUE(Load(true).ApplySolvedPhysicalPositions());
  EXPECT_EQ(CandidateThreadState().ShiftSolveCacheHits, lHits + 1);
  EXPECT_EQ(Describe(*theCandidate), lFirst);
  EXPECT_EQ(theCandidate->GetCuts()[0]->GetShiftDistance(), 500);

  EXPECT_FALSE(Load(false).ApplySolvedPhysicalPositions());
  EXPECT_EQ(CandidateThreadState().ShiftSolveCacheHits, lHits + 1);
  theConfig.CutExcess = 700;
  ASSERT_TRUE(Load(true).ApplySolvedPhysicalPositions());
  EXPECT_EQ(CandidateThreadState().ShiftSolveCacheHits, lHits + 1);
  EXPECT_EQ(theCandidate->GetCuts()[0]->GetShiftDistance(), 700);
  ClearCandidateThreadScratch();
}

// The layout keeps the cut topology and split points that the copy of the shift-plan reduction built: a later solve
// of the same geometry builds nothing.
TEST_F(OstraShiftLayout, TheMinimalPlanLeavesItsGeometryToTheLayout) {
  TKvOstraCandidate& c = Load(true, true);
  ASSERT_TRUE(c.PrepareLoadedLayoutAsComplete());
  c.ClearSplitPointCache();
  ASSERT_TRUE(c.NormalizeMinimalShiftPlan());
  ASSERT_EQ(c.GetTotalShiftCount(), 1);
  ASSERT_TRUE(c.GetCutPathTopologyCache().Valid);
  ASSERT_TRUE(c.GetSplitPointCache().Valid);
  const TPhysSegment* lSegments = c.GetCutPathTopologyCache().Segments->data();
  const std::vector<TSplitPointRec>* lPoints = c.GetSplitPointCache().Points->data();
  ASSERT_TRUE(c.ApplySolvedPhysicalPositions());
  EXPECT_EQ(c.GetCutPathTopologyCache().Segments->data(), lSegments);
  EXPECT_EQ(c.GetSplitPointCache().Points->data(), lPoints);
}

// A fixed overrun is one that every shift moves together with the material it reaches, or leaves with it.
TEST(OstraShiftSolver, AFixedOverrunIsOneNoShiftParts) {
  struct TCase {
    const char* Name;
    std::vector<TKvSolverLayoutCut> Cuts;
    std::int32_t Near;
    bool Fixed;
    bool Clean;
  };
  const std::vector<TCase> lCases = {
      {"no shift: the overrun of the cut that ends on the vertical cut reaches the rectangle",
       {{5000, 0, 10000, false, false}, {0, 4000, 5000, true, false}},
       0,
       true,
       false},
      {"the vertical shift moves the rectangle out of the overrun's way",
       {{5000, 0, 10000, false, true}, {0, 4000, 5000, true, false}},
       0,
       false,
       true},
      {"a cut past the shift cut moves with nothing: a raise of the shift clears it",
       {{5000, 0, 10000, false, true}, {0, 4000, 5200, true, false}},
       0,
       false,
       true},
      {"the cut made before the shift reaches the rectangle before the shift moves it",
       {{0, 4000, 5000, true, false}, {5000, 0, 10000, false, true}},
       1,
       true,
       false},
      {"a cut that meets nothing near the asked one",
       {{5000, 0, 10000, false, false}, {0, 4000, 5000, true, false}, {5100, 8000, 4900, true, false}},
       2,
       false,
       false},
  };
  const TKvConfiguration lConfig = SolverConfiguration();
  TKvOstraPieces lPieces;
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TKvOstraCandidate c(lPieces, &lConfig);
    c.LoadLayoutForSolver({Rect(5100, 0, 4900, 8000), Rect(5100, 8100, 4900, 1900)}, {}, lCase.Cuts);
    EXPECT_EQ(c.HasFixedOverrunDamageNear(lCase.Near), lCase.Fixed);
    EXPECT_EQ(c.ApplySolvedPhysicalPositions(), lCase.Clean);
  }
}

// Seeded guillotine layouts of the machine case: a region is split by a cut across it (the cut before the cuts of
// its parts) until a random depth, a leaf is a remnant or plain waste, and a cut is a shift cut by chance.
struct TGuillotineLayout {
  std::vector<TKvWaste> Damageable, Waste;
  std::vector<TKvSolverLayoutCut> Cuts;
};

void SplitRegion(std::mt19937& aRandom, std::int32_t x, std::int32_t y, std::int32_t l, std::int32_t w,
                 std::int32_t aDepth, TGuillotineLayout& aLayout) {
  const std::int32_t k = 100, lMin = 800;
  const bool lAcrossX = std::uniform_int_distribution<int>(0, 1)(aRandom) == 1;
  const std::int32_t lSpan = lAcrossX ? l : w;
  if (aDepth == 0 || lSpan < 2 * lMin + k) {
    (std::uniform_int_distribution<int>(0, 2)(aRandom) > 0 ? aLayout.Damageable : aLayout.Waste)
        .push_back(Rect(x, y, l, w));
    return;
  }
  const std::int32_t lAt = std::uniform_int_distribution<std::int32_t>(lMin, lSpan - lMin - k)(aRandom);
  const bool lShift = std::uniform_int_distribution<int>(0, 2)(aRandom) == 0;
  if (lAcrossX) {
    aLayout.Cuts.push_back({x + lAt, y, w, false, lShift});
    SplitRegion(aRandom, x, y, lAt, w, aDepth - 1, aLayout);
    SplitRegion(aRandom, x + lAt + k, y, l - lAt - k, w, aDepth - 1, aLayout);
  } else {
    aLayout.Cuts.push_back({x, y + lAt, l, true, lShift});
    SplitRegion(aRandom, x, y, l, lAt, aDepth - 1, aLayout);
    SplitRegion(aRandom, x, y + lAt + k, l, w - lAt - k, aDepth - 1, aLayout);
  }
}

// A fixed overrun found near a cut whose shift is dropped proves the plan unsolvable: the solver never clears such a
// plan, and the reduction of the output mode drops exactly the shifts that a reduction solving every plan drops.
TEST(OstraShiftSolver, AFixedOverrunOnlyMarksPlansTheSolverCannotClear) {
  const TKvConfiguration lConfig = SolverConfiguration();
  TKvOstraPieces lPieces;
  const auto lSolvedClean = [&](const TGuillotineLayout& aLayout) {
    TKvOstraCandidate c(lPieces, &lConfig);
    c.LoadLayoutForSolver(aLayout.Damageable, aLayout.Waste, aLayout.Cuts);
    return c.ApplySolvedPhysicalPositions();
  };
  std::int32_t lFixed = 0, lUnclean = 0, lDropped = 0;
  for (std::uint32_t lSeed = 1; lSeed <= 60; ++lSeed) {
    SCOPED_TRACE(lSeed);
    std::mt19937 lRandom(lSeed);
    TGuillotineLayout lLayout;
    SplitRegion(lRandom, 0, 0, lConfig.SheetLength, lConfig.SheetWidth, 4 + static_cast<std::int32_t>(lSeed % 3),
                lLayout);
    for (std::size_t i = 0; i < lLayout.Cuts.size(); ++i) {
      if (!lLayout.Cuts[i].NeedShift) continue;
      TGuillotineLayout lWithout = lLayout;
      lWithout.Cuts[i].NeedShift = false;
      TKvOstraCandidate c(lPieces, &lConfig);
      c.LoadLayoutForSolver(lWithout.Damageable, lWithout.Waste, lWithout.Cuts);
      const bool lIsFixed = c.HasFixedOverrunDamageNear(static_cast<std::int32_t>(i));
      const bool lClean = lSolvedClean(lWithout);
      EXPECT_FALSE(lIsFixed && lClean) << "cut " << i;
      lFixed += lIsFixed ? 1 : 0;
      lUnclean += lClean ? 0 : 1;
    }
    // The reduction as the output mode makes it, every plan solved: from the last cut to the first, a shift goes
    // when the plan without it is clean, until a sweep drops nothing.
    TGuillotineLayout lReduced = lLayout;
    for (bool lRemoved = true; lRemoved;) {
      lRemoved = false;
      for (std::size_t i = lReduced.Cuts.size(); i-- > 0;) {
        if (!lReduced.Cuts[i].NeedShift) continue;
        lReduced.Cuts[i].NeedShift = false;
        if (lSolvedClean(lReduced))
          lRemoved = true;
        else
          lReduced.Cuts[i].NeedShift = true;
      }
    }
    TKvOstraCandidate c(lPieces, &lConfig);
    c.LoadLayoutForSolver(lLayout.Damageable, lLayout.Waste, lLayout.Cuts);
    ASSERT_TRUE(c.PrepareLoadedLayoutAsComplete());
    c.RemoveUnnecessaryShifts(true, false);
    for (std::size_t i = 0; i < lReduced.Cuts.size(); ++i) {
      EXPECT_EQ(c.GetCuts()[i]->GetNeedShift(), lReduced.Cuts[i].NeedShift) << "cut " << i;
      lDropped += lLayout.Cuts[i].NeedShift && !lReduced.Cuts[i].NeedShift ? 1 : 0;
    }
  }
  // The layouts hold both kinds of shifts, and most needed shifts are proven so.
  EXPECT_GT(lDropped, 0);
  EXPECT_GT(lFixed, lUnclean / 2);
}

// The solver on small layouts of damageable ("D") and plain ("W") rectangles with at most one shift cut.
struct TSolverCase {
  const char* Name;
  std::vector<TKvWaste> Damageable;
  std::vector<TKvWaste> Waste;
  std::vector<TKvSolverLayoutCut> Cuts;
  std::int32_t Iterations;
  bool Clean;
  std::vector<std::int32_t> ShiftDistances;  // of the first cuts, when clean
};

TEST(OstraShiftSolver, EdgeCases) {
  const std::vector<TSolverCase> lCases = {
      {"two overlapping damageable rectangles that no shift moves",
       {Rect(0, 0, 3000, 3000), Rect(2000, 2000, 3000, 3000)},
       {},
       {},
       8000,
       false,
       {}},
      {"two overlapping plain wastes", {}, {Rect(0, 0, 3000, 3000), Rect(2000, 2000, 3000, 3000)}, {}, 8000, true, {}},
      // Horizontal cuts that run past the vertical shift cut (they belong to no region, so no shift moves
      // them): their overruns reach 100 and 300 into the shifted rectangle, which takes two raises.
      {"one overrun cleared by one raise",
       {Rect(5100, 0, 4900, 10000)},
       {},
       {{5000, 0, 10000, false, true}, {0, 4000, 5200, true, false}},
       1,
       true,
       {600}},
      {"two overruns with the default limit",
       {Rect(5100, 0, 4900, 10000)},
       {},
       {{5000, 0, 10000, false, true}, {0, 4000, 5200, true, false}, {0, 6000, 5400, true, false}},
       0,
       true,
       {800}},
      {"two overruns with one raise allowed",
       {Rect(5100, 0, 4900, 10000)},
       {},
       {{5000, 0, 10000, false, true}, {0, 4000, 5200, true, false}, {0, 6000, 5400, true, false}},
       1,
       false,
       {}},
      {"an overrun of a cut made before the shift",
       {Rect(5100, 0, 4900, 10000)},
       {},
       {{0, 4000, 5000, true, false}, {5000, 0, 10000, false, true}},
       8000,
       false,
       {}},
      // Two overruns ask for the same raise of 100, the first of the first shift (which moves both rectangles),
      // the second of either; the first one found wins, so the second shift keeps its amount.
      {"equal raises: the first found",
       {Rect(3100, 0, 2900, 10000), Rect(6100, 0, 3900, 10000)},
       {},
       {{3000, 0, 10000, false, true},
        {6000, 0, 10000, false, true},
        {0, 4000, 3200, true, false},
        {0, 6000, 6700, true, false}},
       8000,
       true,
       {600, 500}},
  };
  for (const TSolverCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TKvConfiguration lConfig = SolverConfiguration();
    lConfig.Tuning.MaxShiftSolveIterations = lCase.Iterations;
    TKvOstraPieces lPieces;
    TKvOstraCandidate c(lPieces, &lConfig);
    c.LoadLayoutForSolver(lCase.Damageable, lCase.Waste, lCase.Cuts);
    EXPECT_EQ(c.ApplySolvedPhysicalPositions(), lCase.Clean);
    if (!lCase.Clean) continue;
    for (std::size_t i = 0; i < lCase.ShiftDistances.size(); ++i)
      EXPECT_EQ(c.GetCuts()[i]->GetShiftDistance(), lCase.ShiftDistances[i]) << i;
  }
}

// The plain sheet with a cut excess of 1000 and remnants: a 30000 long strip reserved at the right, then the big
// piece as a row, whose bottom cut runs over the whole rest and ends on the strip's cut.
TKvConfiguration ExcessConfiguration(std::int32_t aExcess) {
  TKvConfiguration c = PlainConfiguration();
  c.CutExcess = aExcess;
  c.ReuseWaste = true;
  c.SegmentShiftCost = 3.0;
  return c;
}

TEST(OstraShiftBuilding, APieceBesideARemnantMakesTheStripCutAShift) {
  TOstraWorld lWorld;
  TKvOstraPiece* lPiece = lWorld.Add(1);
  double lCosts[2] = {0, 0};
  for (const std::int32_t lExcess : {0, 1000}) {
    SCOPED_TRACE(lExcess);
    const TKvConfiguration lConfig = ExcessConfiguration(lExcess);
    TKvOstraCandidate c(lWorld.thePieces, &lConfig);
    ASSERT_TRUE(c.AllocateReuseStrip(cdVertical, 30000));
    ASSERT_EQ(c.GetRecyclableWaste().size(), 1u);
    EXPECT_EQ(c.GetTotalShiftCount(), 0) << "nothing meets the strip's cut yet";
    ASSERT_TRUE(c.AddPiece(lPiece, 0, 0, false, cdHorizontal, false, 0));
    const TKvCut& lStripCut = *c.GetCuts()[0];
    ASSERT_EQ(lStripCut.GetPosX(), 69600);
    EXPECT_EQ(lStripCut.GetNeedShift(), lExcess > 0);
    EXPECT_EQ(c.GetTotalShiftCount(), lExcess > 0 ? 1 : 0);
    EXPECT_EQ(c.GetVertShiftCount(), c.GetTotalShiftCount());
    EXPECT_EQ(c.GetHorzShiftCount(), 0);
    EXPECT_EQ(c.GetRecyclableWaste()[0].PhysPosX, 70000 + lExcess);
    EXPECT_EQ(c.GetMaxShiftedX(), 100000 + lExcess);
    lCosts[lExcess > 0] = c.GetCost();
  }
  EXPECT_DOUBLE_EQ(lCosts[1] - lCosts[0], 3.0);
}

TEST(OstraShiftBuilding, WithoutVerticalShiftsTheReuseStripGetsASeparator) {
  struct TCase {
    std::int32_t MinCutWidth;
    std::int32_t Separator;
  };
  TOstraWorld lWorld;
  TKvOstraPiece* lPiece = lWorld.Add(1);
  for (const TCase& lCase : {TCase{0, 200}, TCase{500, 500}}) {
    SCOPED_TRACE(lCase.MinCutWidth);
    TKvConfiguration lConfig = ExcessConfiguration(1000);
    lConfig.CutShiftVertLimit = 0;
    lConfig.MinCutWidth = lCase.MinCutWidth;
    TKvOstraCandidate c(lWorld.thePieces, &lConfig);
    ASSERT_TRUE(c.AllocateReuseStrip(cdVertical, 30000));
    const std::int32_t s = lCase.Separator;
    ASSERT_EQ(c.GetWaste().size(), 1u);
    EXPECT_EQ(c.GetWaste()[0], (TKvWaste{69600 - s, 0, s, 50000, 69600 - s, 0}));
    ASSERT_EQ(c.GetCuts().size(), 2u);
    EXPECT_EQ(c.GetCuts()[0]->GetPosX(), 69200 - s);
    EXPECT_EQ(c.GetCuts()[1]->GetPosX(), 69600);
    EXPECT_EQ(c.GetSegment()->GetLength(), 69200 - s);
    // The row's bottom cut now ends on the separator, whose overrun damage is harmless: no shift is needed.
    ASSERT_TRUE(c.AddPiece(lPiece, 0, 0, false, cdHorizontal, false, 0));
    EXPECT_EQ(c.GetTotalShiftCount(), 0);
  }
}

void CloseAll(TKvOstraCandidate& c) {
  for (int i = 0; c.GetSegment() && i < 100; ++i) ASSERT_TRUE(c.CloseSegment());
  ASSERT_EQ(c.GetSegment(), nullptr);
}

// A block of two small pieces placed where one of its inner cuts begins or ends on a border cut of its segment:
// - column: the big piece as a column at the left, its lower rest closed; the block, its members one above the
//   other, at the top of the column right of it. The cut between them begins on the column's cut.
// - row: the big piece as a row at the top, the rest right of it closed; the block, its members side by side, at
//   the left under the row. The cut between them begins on the row's cut.
// - remnant: a reusable strip reserved at the right leaves a column exactly as long as the block, members one
//   above the other; the cut between them ends on the strip's cut.
// Each inner cut overruns through the border cut's kerf, by the cut excess, into the material beyond unless the
// border cut shifts the block's side away. With a gap, a narrow waste strip closed before the block keeps the big
// piece away from the border cut, yet within the overrun's reach.
enum class TGroupLayout { Column, Row, Remnant };

class OstraGroupShift : public ::testing::Test {
 protected:
  OstraGroupShift() {
    theBig = theWorld.Add(1);
    for (int i = 0; i < 2; ++i)
      theWorld.theAlgorithmPieces.Add(
          std::make_unique<TKvAlgorithmPiece>(theWorld.theFixture.Piece(2), false, 0, 0, 900, 1, 0, 0));
    theGroups.Prepare(theWorld.theFixture.Sheet(100)->GetMaterial(), theWorld.theAlgorithmPieces);
    EXPECT_EQ(theGroups.Group(*theWorld.theFixture.Sheet(100), 2), 1);
    for (std::int32_t i = 0; i < theWorld.theAlgorithmPieces.GetCount(); ++i)
      if (theWorld.theAlgorithmPieces[i]->GetIsVirtual())
        theWorld.thePieces.Add(std::make_unique<TKvOstraPiece>(theWorld.theAlgorithmPieces[i]));
    theBlock = theWorld.thePieces[theWorld.thePieces.Count() - 1];
    EXPECT_TRUE(theBlock->GetPiece()->GetIsVirtual());
    theSideBySide = theBlock->GetLength() > theBlock->GetWidth();
  }

  static TKvConfiguration Config(TGroupLayout aLayout, std::int32_t aExcess, bool aEnvelope) {
    TKvConfiguration c = PlainConfiguration();
    c.CutExcess = aExcess;
    c.ReuseWaste = aLayout == TGroupLayout::Remnant;
    c.SegmentShiftCost = 3.0;
    c.BladeReachEnabled = aEnvelope;
    c.WorkspaceMinX = c.WorkspaceMinY = c.BladeReachMinX = c.BladeReachMinY = -200000;
    c.WorkspaceMaxX = c.WorkspaceMaxY = c.BladeReachMaxX = c.BladeReachMaxY = 300000;
    return c;
  }

  // Builds the layout up to the block, then places it; the border cut's index goes to theBorder.
  bool Build(TKvOstraCandidate& c, TGroupLayout aLayout, std::int32_t aGap) {
    const bool lRow = aLayout == TGroupLayout::Row;
    if (aLayout == TGroupLayout::Remnant) {
      EXPECT_TRUE(c.AllocateReuseStrip(cdVertical, 100000 - 400 - 10000));
    } else {
      EXPECT_TRUE(c.AddPiece(theBig, 0, 0, false, lRow ? cdHorizontal : cdVertical, false, 0));
      EXPECT_TRUE(c.CloseSegment());
    }
    if (aGap > 0) {
      EXPECT_TRUE(c.SplitCurrentSegment(aGap, lRow ? cdHorizontal : cdVertical));
      EXPECT_TRUE(c.CloseSegment());
    }
    const TKvSegment* s = c.GetSegment();
    if (!s) return false;
    const TKvCut* lBorder = aLayout == TGroupLayout::Remnant ? s->GetRightCut()
                            : lRow                           ? s->GetTopCut()
                                                             : s->GetLeftCut();
    theBorder = lBorder ? lBorder->GetIndex() : -1;
    EXPECT_EQ(theBorder, aGap > 0 ? 2 : 0);
    const bool lStacked = !lRow;
    return c.AddPiece(theBlock, 0, 0, theSideBySide == lStacked, cdHorizontal, false, 0);
  }

  TOstraWorld theWorld;
  TKvPieceGroups theGroups;
  TKvOstraPiece* theBig = nullptr;
  TKvOstraPiece* theBlock = nullptr;
  bool theSideBySide = false;
  std::int32_t theBorder = -1;
};

struct TGroupCase {
  TGroupLayout Layout;
  std::int32_t Gap;
};

constexpr TGroupCase cGroupCases[] = {{TGroupLayout::Column, 0},
                                      {TGroupLayout::Column, 100},
                                      {TGroupLayout::Row, 0},
                                      {TGroupLayout::Row, 100},
                                      {TGroupLayout::Remnant, 0}};

TEST_F(OstraGroupShift, TheBorderCutUnderAnInnerCutsOverrunShifts) {
  for (const TGroupCase& lCase : cGroupCases)
    for (const bool lEnvelope : {false, true}) {
      SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(lCase.Layout) << " gap " << lCase.Gap
                                      << " envelope " << lEnvelope);
      const bool lRow = lCase.Layout == TGroupLayout::Row;
      const TKvConfiguration lPlainConfig = Config(lCase.Layout, 0, lEnvelope);
      const TKvConfiguration lConfig = Config(lCase.Layout, 1000, lEnvelope);
      TKvOstraCandidate lPlain(theWorld.thePieces, &lPlainConfig), c(theWorld.thePieces, &lConfig);
      ASSERT_TRUE(Build(lPlain, lCase.Layout, lCase.Gap));
      EXPECT_EQ(lPlain.GetTotalShiftCount(), 0);
      ASSERT_TRUE(Build(c, lCase.Layout, lCase.Gap));
      const std::size_t lFirst = lCase.Layout == TGroupLayout::Remnant ? 0 : 1;
      ASSERT_EQ(c.Count(), static_cast<std::int32_t>(lFirst) + 2);
      const TKvOstraCandidatePiece &a = c.GetPieces()[lFirst], &b = c.GetPieces()[lFirst + 1];
      // The inner cut between the members.
      EXPECT_TRUE(std::any_of(c.GetCuts().begin(), c.GetCuts().end(), [&](const TKvCut* k) {
        return lRow ? k->GetDirection() == cdVertical && k->GetPosX() == a.GetPosX() + a.GetLength() &&
                          k->GetPosY() == a.GetPosY()
                    : k->GetDirection() == cdHorizontal && k->GetPosX() == a.GetPosX() &&
                          k->GetPosY() == a.GetPosY() + a.GetWidth();
      }));
      EXPECT_TRUE(c.GetCuts()[static_cast<std::size_t>(theBorder)]->GetNeedShift());
      EXPECT_EQ(c.GetTotalShiftCount(), 1);
      EXPECT_EQ(c.GetHorzShiftCount(), lRow ? 1 : 0);
      EXPECT_EQ(c.GetVertShiftCount(), lRow ? 0 : 1);
      EXPECT_DOUBLE_EQ(c.GetCost() - lPlain.GetCost(), 3.0);
      // With the envelope the machine check measures the shifted extent on the physical layout instead.
      if (!lEnvelope) {
        EXPECT_EQ(c.GetMaxShiftedX(), lRow ? 100000 : 101000);
        EXPECT_EQ(c.GetMaxShiftedY(), lRow ? 51000 : 50000);
      }
      if (lCase.Layout == TGroupLayout::Remnant) {
        EXPECT_EQ(c.GetRecyclableWaste()[0].PhysPosX, c.GetRecyclableWaste()[0].PosX + 1000);
      } else {
        // The big piece stays, the block's side moves away.
        EXPECT_EQ(c.GetPieces()[0].GetPhysPosX(), 0);
        EXPECT_EQ(c.GetPieces()[0].GetPhysPosY(), 0);
        for (const TKvOstraCandidatePiece* p : {&a, &b}) {
          EXPECT_EQ(p->GetPhysPosX(), p->GetPosX() + (lRow ? 0 : 1000));
          EXPECT_EQ(p->GetPhysPosY(), p->GetPosY() + (lRow ? 1000 : 0));
        }
      }
      CloseAll(c);
      EXPECT_EQ(c.GetTotalShiftCount(), 1);
      EXPECT_EQ(c.ValidateFinishedCandidate(), "");
    }
}

// With the envelope on, only the total limit counts.
TEST_F(OstraGroupShift, ABlockWhoseShiftPassesALimitIsNotPlaced) {
  struct TLimits {
    std::int32_t Total, PerAxis;
    bool Envelope, Placed;
  };
  for (const TGroupCase& lCase : cGroupCases)
    for (const TLimits& lLimits : {TLimits{5, 0, false, false}, TLimits{0, 5, false, false}, TLimits{0, 5, true, false},
                                   TLimits{5, 0, true, true}, TLimits{1, 1, false, true}}) {
      SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(lCase.Layout) << " gap " << lCase.Gap
                                      << " limits " << lLimits.Total << "/" << lLimits.PerAxis << " envelope "
                                      << lLimits.Envelope);
      TKvConfiguration lConfig = Config(lCase.Layout, 1000, lLimits.Envelope);
      lConfig.CutShiftTotalLimit = lLimits.Total;
      (lCase.Layout == TGroupLayout::Row ? lConfig.CutShiftHorzLimit : lConfig.CutShiftVertLimit) = lLimits.PerAxis;
      TKvOstraCandidate c(theWorld.thePieces, &lConfig);
      EXPECT_EQ(Build(c, lCase.Layout, lCase.Gap), lLimits.Placed);
      if (!lLimits.Placed) continue;
      CloseAll(c);
      EXPECT_EQ(c.ValidateFinishedCandidate(), "");
    }
}

// The first move on cut orders without material: the envelope is wide, so only the order of the cuts matters.
class OstraFirstMove : public ::testing::Test {
 protected:
  OstraFirstMove() {
    theConfig.BladeReachEnabled = true;
    theConfig.WorkspaceMinX = theConfig.WorkspaceMinY = theConfig.BladeReachMinX = theConfig.BladeReachMinY = -50000;
    theConfig.WorkspaceMaxX = theConfig.WorkspaceMaxY = theConfig.BladeReachMaxX = theConfig.BladeReachMaxY = 50000;
  }

  TKvOstraCandidate& Load(const std::vector<TKvSolverLayoutCut>& aCuts) {
    theCandidate = std::make_unique<TKvOstraCandidate>(thePieces, &theConfig);
    theCandidate->LoadLayoutForSolver({}, {}, aCuts);
    return *theCandidate;
  }

  static std::vector<std::int32_t> CutXs(const TKvOstraCandidate& c) {
    std::vector<std::int32_t> lXs;
    for (const TKvCut* lCut : c.GetCuts()) lXs.push_back(lCut->GetPosX());
    return lXs;
  }

  TKvConfiguration theConfig = SolverConfiguration();
  TKvOstraPieces thePieces;
  std::unique_ptr<TKvOstraCandidate> theCandidate;
};

// A horizontal cut across the sheet, then in the upper half a plain vertical cut at 3000 before the first vertical
// shift cut at 6000: the plain cut splits the region left of the first move before it.
TEST_F(OstraFirstMove, TheStrictCheckMovesTheFirstMoveBeforeItsBlock) {
  TKvOstraCandidate& c =
      Load({{0, 5000, 10000, true, false}, {3000, 0, 5000, false, false}, {6000, 0, 5000, false, true}});
  std::string lMsg;
  EXPECT_TRUE(c.CheckMachineFitSegLocal(lMsg)) << "the plain check does not look at the first move";
  EXPECT_EQ(CutXs(c), (std::vector<std::int32_t>{0, 3000, 6000}));
  EXPECT_TRUE(c.CheckMachineFitSegLocalStrict(lMsg)) << lMsg;
  EXPECT_EQ(lMsg, "");
  EXPECT_EQ(CutXs(c), (std::vector<std::int32_t>{0, 6000, 3000}));
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(c.GetCuts()[static_cast<std::size_t>(i)]->GetIndex(), i);
}

TEST_F(OstraFirstMove, AFirstMoveThatCannotMoveIsBlocked) {
  // Short of the region's height, the first move cannot go before the block.
  TKvOstraCandidate& c =
      Load({{0, 5000, 10000, true, false}, {3000, 0, 5000, false, false}, {6000, 0, 4000, false, true}});
  std::string lMsg;
  EXPECT_FALSE(c.CheckMachineFitSegLocalStrict(lMsg));
  EXPECT_EQ(lMsg,
            "first-move block: cut 2 splits C1 (3) near region before it (machine first move would overlap separated "
            "material)");
  EXPECT_EQ(CutXs(c), (std::vector<std::int32_t>{0, 3000, 6000})) << "moved back";
}

// The first vertical shift cut at 2000 lies in the lower half; the one at 6000 in the upper half can be made the
// first move, right after the horizontal cut that made its region.
TEST_F(OstraFirstMove, PromotionMovesAShiftCutToItsSlot) {
  const std::vector<TKvSolverLayoutCut> lCuts = {
      {0, 5000, 10000, true, false}, {2000, 5100, 4900, false, true}, {6000, 0, 5000, false, true}};
  TKvOstraCandidate& c = Load(lCuts);
  EXPECT_FALSE(c.PromoteFirstMoveCut(1)) << "already the first move";
  EXPECT_FALSE(c.PromoteFirstMoveCut(3)) << "no such cut";
  ASSERT_TRUE(c.PromoteFirstMoveCut(2));
  EXPECT_EQ(CutXs(c), (std::vector<std::int32_t>{0, 6000, 2000}));
  // Redesignation tries the same on a copy first, then on the candidate.
  TKvOstraCandidate& d = Load(lCuts);
  EXPECT_TRUE(d.TryRedesignateFirstMove());
  EXPECT_EQ(CutXs(d), (std::vector<std::int32_t>{0, 6000, 2000}));
  EXPECT_EQ(d.GetFirstMoveReproveStage(), 0);
}

}  // namespace
