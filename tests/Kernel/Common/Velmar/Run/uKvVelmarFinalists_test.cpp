#include "Velmar/Run/uKvVelmarFinalists.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"
#include "Velmar/Search/uKvVelmarStripCommit.h"
#include "support/VelmarCandidateChecker.h"

namespace {

// A roll 10000 x 2000 with a threshold of 5: two mandatory belts M and one optional belt O. The fill of a late fill
// adds the strips given for its stage below the base's strips.
struct TFinalistRun : TVelmarStripSearchFixture {
  explicit TFinalistRun(const TVelmarOptimizerSwitches& aSwitches = {}) {
    Config.OptionalPriorityBelow = 5;
    M = &Belt(3000, 800, 2, false, 10.0, 7);
    O = &Belt(3000, 300, 1, false, 10.0, 3);
    OptimizerSwitches = aSwitches;
    OptimizerSwitches.BaseTrace = true;
    Start();
    Optimizer->SetTraceSink([this](const std::string& aLine) { Trace.push_back(aLine); });
    Finisher = std::make_unique<TVelmarCandidateFinisher>(Judge);
    BaseTrace = std::make_unique<TVelmarBaseTrace>(*Optimizer, 0);
    Keeper = std::make_unique<TVelmarContenders>(*Optimizer, Rules, Judge, *BaseTrace);
    Finals.Judge = &Judge;
    Finals.Finisher = Finisher.get();
    Finals.Trace = BaseTrace.get();
    Finals.LateFill = true;
    Finals.Fill = [this](const TVelmarOptimizerCandidate& aBase) -> std::unique_ptr<TVelmarOptimizerCandidate> {
      SeenTimeoutMs.push_back(Optimizer->Config().TimeoutMs);
      SeenWorkBudget.push_back(Optimizer->Config().WorkBudget);
      SeenSoftDeadline.push_back(Optimizer->RunState().SoftDeadline);
      const auto lExtra = Extra.find(Finalists->Stage());
      if (lExtra == Extra.end()) return nullptr;
      std::vector<TVelmarStrip> lStrips = aBase.Strips;
      std::int64_t lY = 0;
      for (const TVelmarStrip& lStrip : lStrips) lY = std::max(lY, lStrip.Bottom());
      for (TVelmarStrip lStrip : lExtra->second) {
        lStrip.Y = lY;
        lY += lStrip.StripWidth;
        lStrips.push_back(lStrip);
      }
      return Layout(lStrips);
    };
    Finalists = std::make_unique<TVelmarFinalists>(*Optimizer, Finals);
  }

  std::unique_ptr<TVelmarOptimizerCandidate> Layout(const std::vector<TVelmarStrip>& aStrips) {
    TVelmarStripSearchResult lResult;
    const TVelmarStripSearchSetup lSetup = Setup();
    {
      TVelmarStripStack lStack(*Optimizer, lSetup, lResult);
      for (const TVelmarStrip& lStrip : aStrips) lStack.Push(lStrip);
      lStack.Commit(true, true);
    }
    EXPECT_NE(lResult.Incumbent, nullptr);
    auto* lOwn = dynamic_cast<TVelmarOptimizerCandidate*>(lResult.Incumbent.get());
    if (lOwn != nullptr) lResult.Incumbent.release();
    return std::unique_ptr<TVelmarOptimizerCandidate>(lOwn);
  }

  // A contender kept as it is, with no potential.
  void AddContender(const std::vector<TVelmarStrip>& aStrips) {
    TBaseContender lC;
    lC.Cand = Layout(aStrips);
    Keeper->List().push_back(std::move(lC));
  }

  bool Traced(const std::string& aText) const {
    for (const std::string& lLine : Trace)
      if (lLine.find(aText) != std::string::npos) return true;
    return false;
  }

  const TKvVelmarPiece* M = nullptr;
  const TKvVelmarPiece* O = nullptr;
  std::vector<std::string> Trace;
  std::unique_ptr<TVelmarCandidateFinisher> Finisher;
  std::unique_ptr<TVelmarBaseTrace> BaseTrace;
  std::unique_ptr<TVelmarContenders> Keeper;
  TVelmarFinalistSetup Finals;
  std::unique_ptr<TVelmarFinalists> Finalists;
  // The strips the fill adds, by stage.
  std::map<int, std::vector<TVelmarStrip>> Extra;
  std::vector<std::int64_t> SeenTimeoutMs;
  std::vector<std::int64_t> SeenWorkBudget;
  std::vector<std::uint64_t> SeenSoftDeadline;
};

}  // namespace

// The verdict of a single late fill: more mandatory belts, or as many with a better score, unless the roll count
// comes first; strips of the base that the fill loses refuse it.
TEST(VelmarFinalists, LateFillVerdict) {
  struct TCase {
    const char* Name;
    bool RollCountFirst;
    bool AddMandatory;
    bool DropBaseStrip;
    bool Accepted;
  };
  const TCase lCases[] = {
      {"another mandatory belt", false, true, false, true},
      {"an optional belt raises the score", false, false, false, true},
      {"an optional belt under the roll count first", true, false, false, false},
      {"another mandatory belt under the roll count first", true, true, false, true},
      {"a base strip lost", false, false, true, false},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TVelmarOptimizerSwitches lSwitches;
    lSwitches.RollCountFirst = lCase.RollCountFirst;
    TFinalistRun lRun(lSwitches);
    const auto lBase = lRun.Layout({BeltStrip(*lRun.M, 1, 0)});
    // A lost base strip: the belt O above the base's M, which moves down.
    std::vector<TVelmarStrip> lFill;
    if (lCase.DropBaseStrip) lFill.push_back(BeltStrip(*lRun.O, 1, 0));
    lFill.push_back(BeltStrip(*lRun.M, 1, lCase.DropBaseStrip ? 300 : 0));
    if (!lCase.DropBaseStrip)
      lFill.push_back(lCase.AddMandatory ? BeltStrip(*lRun.M, 2, 800) : BeltStrip(*lRun.O, 1, 800));
    auto lCandidate = lRun.Layout(lFill);
    const TVelmarOptimizerCandidate* lBefore = lCandidate.get();
    EXPECT_EQ(lRun.Finalists->LateFillVerdict(lCandidate, lBase.get()), lCase.Accepted);
    ASSERT_NE(lCandidate, nullptr);
    EXPECT_EQ(lCandidate.get() != lBefore, lCase.Accepted);
    EXPECT_EQ(VelmarCandidateFaults(*lCandidate), "");
    EXPECT_EQ(lRun.Traced("late_fill_verdict base_placed=1 "), !lCase.DropBaseStrip);
  }
}

// A mixed offer fills mandatory belts first, then optional ones; a first stage that adds optional units is refused
// even with more mandatory ones. The budgets are lent from now on and put back.
TEST(VelmarFinalists, MixedLateFillInTwoStages) {
  TFinalistRun lRun;
  lRun.Finals.OfferedMandatory = 2;
  lRun.Finals.OfferedOptional = 1;
  lRun.Optimizer->MutableConfig().WorkBudget = 5000;
  lRun.Optimizer->MutableConfig().TimeoutMs = 700;
  lRun.Optimizer->AddDirectWork(0, 1, 0);
  const std::int64_t lConsumed = lRun.Optimizer->CurrentWorkConsumed();
  const auto lBase = lRun.Layout({BeltStrip(*lRun.M, 1, 0)});
  lRun.Extra[1] = {BeltStrip(*lRun.M, 2, 0), BeltStrip(*lRun.O, 1, 0)};
  lRun.Extra[2] = {BeltStrip(*lRun.O, 1, 0)};
  std::unique_ptr<TVelmarOptimizerCandidate> lResult;
  ASSERT_TRUE(lRun.Finalists->RunLateFill(lBase.get(), lResult));
  ASSERT_NE(lResult, nullptr);
  EXPECT_EQ(lResult->PlacedCount(), 2);
  EXPECT_EQ(lResult->Strips.size(), 2U);
  EXPECT_EQ(VelmarCandidateFaults(*lResult), "");
  EXPECT_EQ(lRun.SeenWorkBudget, (std::vector<std::int64_t>{5000 + lConsumed, 5000 + lConsumed}));
  EXPECT_EQ(lRun.SeenSoftDeadline, (std::vector<std::uint64_t>{lRun.Tick + 700, lRun.Tick + 700}));
  EXPECT_EQ(lRun.Optimizer->Config().WorkBudget, 5000);
  EXPECT_EQ(lRun.Optimizer->RunState().SoftDeadline, 0U);
  EXPECT_EQ(lRun.Optimizer->RunState().PieceFilterMode, 0);
  EXPECT_EQ(lRun.Finalists->Stage(), 0);

  // An offer of mandatory belts alone fills once; optional belts alone do not fill unless forced.
  TFinalistRun lOnlyOptional;
  lOnlyOptional.Finals.OfferedOptional = 1;
  const auto lBase2 = lOnlyOptional.Layout({BeltStrip(*lOnlyOptional.O, 1, 0)});
  lOnlyOptional.Extra[0] = {BeltStrip(*lOnlyOptional.M, 1, 0)};
  EXPECT_FALSE(lOnlyOptional.Finalists->RunLateFill(lBase2.get(), lResult));
  EXPECT_TRUE(lOnlyOptional.SeenWorkBudget.empty());
  lOnlyOptional.Finals.LateFillForced = true;
  EXPECT_TRUE(lOnlyOptional.Finalists->RunLateFill(lBase2.get(), lResult));
}

namespace {

void ShareTheTimeLeftFromNow(const TVelmarOptimizerSwitches& aSwitches, bool aArmed) {
  TFinalistRun lRun(aSwitches);
  lRun.Tick = 1000000000;
  lRun.Finals.OfferedMandatory = 2;
  lRun.Finals.Contenders = lRun.Keeper.get();
  lRun.Optimizer->MutableConfig().TimeoutMs = 10000;
  lRun.Optimizer->MutableConfig().WorkBudget = 900000;
  lRun.Optimizer->RunState().HardDeadlineCap = lRun.Tick + 3000;
  if (aArmed) lRun.Optimizer->RunState().SoftDeadline = lRun.Tick + 50000;
  const auto lIncumbent = lRun.Layout({BeltStrip(*lRun.M, 1, 0)});
  lRun.AddContender({BeltStrip(*lRun.O, 1, 0)});
  lRun.AddContender({BeltStrip(*lRun.M, 2, 0), BeltStrip(*lRun.O, 1, 800)});
  std::unique_ptr<TVelmarOptimizerCandidate> lResult;
  ASSERT_TRUE(lRun.Finalists->SelectFinalist(lIncumbent.get(), lResult));
  ASSERT_EQ(lRun.SeenTimeoutMs.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lRun.SeenTimeoutMs[i], 1000);
    EXPECT_EQ(lRun.SeenSoftDeadline[i], lRun.Tick + 1000);
  }
  EXPECT_EQ(lRun.SeenWorkBudget[0], 300000 + lRun.Optimizer->CurrentWorkConsumed());
  EXPECT_EQ(lRun.Optimizer->Config().TimeoutMs, 10000);
  EXPECT_EQ(lRun.Optimizer->Config().WorkBudget, 900000);
  // The second contender places both M and O: it wins.
  ASSERT_NE(lResult, nullptr);
  EXPECT_EQ(lResult->PlacedCount(), 2);
  EXPECT_EQ(VelmarCandidateFaults(*lResult), "");
  EXPECT_TRUE(lRun.Traced("finalist kind=incumbent placed=1 vector=[7:1 total=1] score="));
  EXPECT_TRUE(lRun.Traced("finalist kind=contender index=1 placed=2 vector=[7:1 total=1] "));
  EXPECT_TRUE(lRun.Traced("select winner=contender placed=2 "));
}

}  // namespace

// Three finalists on a fake clock at 10^9 with the hard cap 3000 ms ahead share what is left from now: 1000 ms
// each (not the cap's absolute tick divided); the budgets come back afterwards. So it is with the width-fill seed
// switched off and no soft deadline armed for the strip search, where counting from tick 0 would give each
// finalist a third of 10^9 + 3000 ms.
TEST(VelmarFinalists, FinalistsShareTheTimeLeftFromNow) {
  for (const bool lNoSeed : {false, true})
    for (const bool lArmed : {false, true}) {
      SCOPED_TRACE(testing::Message() << "seed off " << lNoSeed << ", soft deadline armed " << lArmed);
      TVelmarOptimizerSwitches lSwitches;
      lSwitches.NoWidthFillSeed = lNoSeed;
      ShareTheTimeLeftFromNow(lSwitches, lArmed);
    }
}

// Contenders no better than the incumbent leave it the winner; without contenders the budgets are not shared.
TEST(VelmarFinalists, IncumbentWinsTies) {
  TFinalistRun lRun;
  lRun.Finals.OfferedMandatory = 2;
  lRun.Finals.Contenders = lRun.Keeper.get();
  lRun.Optimizer->MutableConfig().TimeoutMs = 9000;
  const auto lIncumbent = lRun.Layout({BeltStrip(*lRun.M, 1, 0)});
  std::unique_ptr<TVelmarOptimizerCandidate> lResult;
  ASSERT_FALSE(lRun.Finalists->SelectFinalist(lIncumbent.get(), lResult));
  EXPECT_EQ(lRun.SeenTimeoutMs, (std::vector<std::int64_t>{9000}));
  EXPECT_FALSE(lRun.Traced("select winner"));

  lRun.AddContender({BeltStrip(*lRun.M, 1, 0)});
  lRun.AddContender({BeltStrip(*lRun.M, 2, 0)});
  ASSERT_TRUE(lRun.Finalists->SelectFinalist(lIncumbent.get(), lResult));
  ASSERT_NE(lResult, nullptr);
  EXPECT_EQ(lResult->Strips[0].Blocks[0].Members[0].SourcePiece, lRun.M);
  EXPECT_EQ(VelmarCandidateFaults(*lResult), "");
  EXPECT_TRUE(lRun.Traced("better=0"));
  EXPECT_FALSE(lRun.Traced("better=1"));
  EXPECT_TRUE(lRun.Traced("select winner=incumbent placed=1 "));
}
