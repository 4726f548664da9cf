// Candidates on several threads: copies share their cut objects across threads by reference count, so releasing
// and unsharing them concurrently must keep every count exact (run under ThreadSanitizer by the thread label).
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "Kernel/Common/Ostra/OstraTestFixture.h"
#include "Ostra/Model/uKvOstraCandidate.h"

namespace {

using namespace ostra_test;

TEST(OstraCandidateThreads, CopiesReleasedOnTwoThreadsKeepTheCountsExact) {
  TOstraWorld lWorld;
  TKvOstraPiece* lPiece = lWorld.Add(3);
  const TKvConfiguration lConfig = PlainConfiguration();
  TKvOstraCandidate lRoot(lWorld.thePieces, &lConfig);
  ASSERT_TRUE(lRoot.AddPiece(lPiece, 0, 0, false, cdHorizontal, false, 30000));
  std::vector<std::unique_ptr<TKvOstraCandidate>> lFirst, lSecond;
  for (int i = 0; i < 200; ++i) {
    lFirst.push_back(std::make_unique<TKvOstraCandidate>(lRoot));
    lSecond.push_back(std::make_unique<TKvOstraCandidate>(lRoot));
  }
  ASSERT_EQ(lRoot.GetCuts()[0]->GetRefCount(), 401);
  // One thread drops its copies, the other changes a cut in each of its own (unsharing) and drops them.
  std::thread lDrop([&] { lFirst.clear(); });
  std::thread lChange([&] {
    for (auto& c : lSecond) {
      c->SetCutNeedShift(c->GetCuts()[1], true);
      c.reset();
    }
  });
  lDrop.join();
  lChange.join();
  for (const TKvCut* lCut : lRoot.GetCuts()) EXPECT_EQ(lCut->GetRefCount(), 1);
  EXPECT_FALSE(lRoot.GetCuts()[1]->GetNeedShift());
}

TEST(OstraCandidateThreads, FourThreadsCopyBuildAndScoreCandidates) {
  TOstraWorld lWorld;
  TKvOstraPiece* lBig = lWorld.Add(1);
  TKvOstraPiece* lSmall = lWorld.Add(3);
  const TKvConfiguration lConfig = PlainConfiguration();
  TKvOstraCandidate lRoot(lWorld.thePieces, &lConfig);
  ASSERT_TRUE(lRoot.AddWaste(100000, 1000, cdHorizontal, false));
  // Each worker owns a copy of the root; all copies share the root's cuts.
  std::vector<std::unique_ptr<TKvOstraCandidate>> lOwn;
  for (int i = 0; i < 4; ++i) lOwn.push_back(std::make_unique<TKvOstraCandidate>(lRoot));
  // One round of a worker: a copy, the big piece, the small one tried on a further copy (a failed placement
  // leaves its copy half-changed), every segment closed; the score, or -1 for a layout that fails its check.
  const auto lRound = [&](const TKvOstraCandidate& aOwn, int aWorker) {
    TKvOstraCandidate c(aOwn);
    if (!c.AddPiece(lBig, 0, 0, false, aWorker % 2 == 0 ? cdVertical : cdHorizontal, false, 0)) return -2.0;
    TKvOstraCandidate lTrial(c);
    if (lTrial.AddPiece(lSmall, 0, 0, aWorker >= 2, cdVertical, false, 0)) c.SwapStateWith(lTrial);
    while (c.GetSegment() && c.CloseSegment()) {
    }
    return c.ValidateFinishedCandidate().empty() ? c.GetScore() : -1.0;
  };
  std::vector<double> lExpected;
  for (int t = 0; t < 4; ++t) lExpected.push_back(lRound(*lOwn[static_cast<std::size_t>(t)], t));
  std::vector<int> lSame(4, 0);
  std::vector<std::thread> lThreads;
  for (int t = 0; t < 4; ++t)
    lThreads.emplace_back([&, t] {
      const auto i = static_cast<std::size_t>(t);
      for (int n = 0; n < 50; ++n)
        if (lRound(*lOwn[i], t) == lExpected[i]) ++lSame[i];
      ClearCandidateThreadScratch();
    });
  for (std::thread& t : lThreads) t.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_GT(lExpected[static_cast<std::size_t>(t)], 0.0) << t;
    EXPECT_EQ(lSame[static_cast<std::size_t>(t)], 50) << t;
  }
  for (const TKvCut* lCut : lRoot.GetCuts()) EXPECT_EQ(lCut->GetRefCount(), 5);
}

// Each thread solves and gates candidates of its own over one shared configuration: the solver's scratch and the
// overlimit cache are the thread's own, so each thread's hits count only its own failures.
TEST(OstraCandidateThreads, TwoThreadsSolveAndGateTheirOwnCandidates) {
  TKvConfiguration lLimited = SolverConfiguration();
  lLimited.CutShiftTotalLimit = 0;
  const TKvConfiguration lFree = SolverConfiguration();
  const TKvOstraPieces lNoPieces;
  constexpr int cRounds = 20;
  const auto lWork = [&](std::int64_t& aHits, int& aGood) {
    ClearCandidateThreadScratch();
    const std::int64_t lBefore = CandidateThreadState().OverlimitCacheHits;
    for (int n = 0; n < cRounds; ++n) {
      TKvOstraCandidate lSolved(lNoPieces, &lFree);
      LoadShiftLayout(lSolved, n % 2 == 0, false);
      const bool lGate = lSolved.NormalizeLayoutAfterAction(true, 0);
      TKvOstraCandidate lOver(lNoPieces, &lLimited);
      LoadShiftLayout(lOver, false, false);
      TKvOstraCandidate lAgain(lOver);
      const bool lOverFails = !lOver.NormalizeLayoutAfterAction(true, 0) && !lAgain.NormalizeLayoutAfterAction(true, 0);
      if (lGate && lOverFails && lSolved.GetRecyclableWaste()[0].PhysPosX == 5600) ++aGood;
    }
    aHits = CandidateThreadState().OverlimitCacheHits - lBefore;
  };
  std::int64_t lHits[2] = {0, 0};
  int lGood[2] = {0, 0};
  std::thread lFirst([&] { lWork(lHits[0], lGood[0]); });
  std::thread lSecond([&] { lWork(lHits[1], lGood[1]); });
  lFirst.join();
  lSecond.join();
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(lGood[t], cRounds) << t;
    // Only the very first over-limit layout of a thread misses its cache.
    EXPECT_EQ(lHits[t], 2 * cRounds - 1) << t;
  }
}

TEST(OstraCandidateThreads, AnotherThreadMissesTheOverlimitCache) {
  TKvConfiguration lLimited = SolverConfiguration();
  lLimited.CutShiftTotalLimit = 0;
  const TKvOstraPieces lNoPieces;
  TKvOstraCandidate c(lNoPieces, &lLimited);
  LoadShiftLayout(c, true, false);
  ClearCandidateThreadScratch();
  c.RememberOverlimitFailure();
  EXPECT_TRUE(c.MatchesOverlimitFailureCache());
  bool lElsewhere = true;
  std::thread lOther([&] { lElsewhere = c.MatchesOverlimitFailureCache(); });
  lOther.join();
  EXPECT_FALSE(lElsewhere);
  ClearCandidateThreadScratch();
}

}  // namespace
