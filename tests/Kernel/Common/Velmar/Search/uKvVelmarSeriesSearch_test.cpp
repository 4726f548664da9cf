#include "Velmar/Search/uKvVelmarSeriesSearch.h"

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Kernel/Common/Velmar/VelmarStripSearchFixture.h"

namespace {

// Keeps the best offer of a group, as the search does, and records every offer and every emitted option.
class TRecordingSink : public IVelmarStripOfferSink {
 public:
  struct TOffer {
    TVelmarStrip Strip;
    std::vector<int> RemoveIdx;
    double Score = 0.0;
  };
  void Offer(TVelmarStrip aStrip, std::vector<int> aRemoveIdx, double aScore) override {
    Offers.push_back({aStrip, aRemoveIdx, aScore});
    if (Keeps(aStrip) && (!Kept || aScore > Kept->Score))
      Kept = TOffer{std::move(aStrip), std::move(aRemoveIdx), aScore};
  }
  bool Keeps(const TVelmarStrip& aStrip) const {
    return !SetsOnly || aStrip.Kind == skSet || aStrip.Kind == skSetSeries;
  }
  void ClearKept() override { Kept.reset(); }
  void EmitKept() override {
    if (Kept) Emitted.push_back(*Kept);
    Kept.reset();
  }
  std::vector<TOffer> Offers;
  std::vector<TOffer> Emitted;
  std::optional<TOffer> Kept;
  bool SetsOnly = false;
};

class VelmarSeriesSearch : public ::testing::Test {
 protected:
  VelmarSeriesSearch() {
    theRules.Roll.RollLength = 10000;
    theRules.Roll.RollWidth = 2000;
  }

  // A belt of its own piece (distinct pieces, unless the same piece is added several times with AddEntries).
  TKvVelmarPiece& Piece(std::int64_t aLength, std::int64_t aWidth, bool aCanRotate = false, double aPrice = 10.0) {
    thePieces.push_back(std::make_unique<TKvVelmarPiece>(static_cast<std::int64_t>(thePieces.size() + 1), aLength,
                                                         aWidth, 9, 5, 1.0, aCanRotate, aPrice, 0.0));
    return *thePieces.back();
  }
  void AddEntries(const TKvVelmarPiece& aPiece, int aCount) {
    for (int lI = 0; lI < aCount; ++lI) thePending.push_back(MakePendingPiece(aPiece, lI + 1, false));
  }
  TVelmarSeriesEnumerator Enumerator(TVelmarSeriesSwitches aSwitches = {}) {
    return TVelmarSeriesEnumerator(theRules, thePending, theSink, 0, aSwitches);
  }

  TVelmarStripRules theRules;
  std::vector<std::unique_ptr<TKvVelmarPiece>> thePieces;
  std::vector<TPendingPiece> thePending;
  TRecordingSink theSink;
};

int CountKind(const TVelmarStrip& aStrip, TVelmarBlockKind aKind) {
  int lCount = 0;
  for (const TVelmarBlock& lBlock : aStrip.Blocks) lCount += lBlock.Kind == aKind ? 1 : 0;
  return lCount;
}

}  // namespace

// Followers of the anchor's width join one after the other until the row is full; a follower that has that width
// only when turned joins only with turned followers allowed; aSkip leaves out one follower or all of them.
TEST_F(VelmarSeriesSearch, PlainSeriesTakesFollowersInOrder) {
  const TKvVelmarPiece& lAnchor = Piece(3000, 500);
  AddEntries(lAnchor, 1);
  AddEntries(Piece(2000, 500), 1);        // 1: a follower
  AddEntries(Piece(500, 2500, true), 1);  // 2: 500 wide only when turned, 2500 long then
  AddEntries(Piece(4000, 500), 1);        // 3: no longer fits after 1 and 2 (or after 1 alone: 3000+2000+4000+...)
  AddEntries(Piece(1000, 600), 1);        // 4: another width
  struct TCase {
    bool RotateFollowers;
    int Skip;
    std::vector<int> Removed;
    int Followers;
  };
  const std::vector<TCase> lCases = {
      {false, -1, {0, 1, 3}, 2},  // 3000 + 2000 + 4000 <= 10000
      {true, -1, {0, 1, 2}, 2},   // 3000 + 2000 + 2500, then 4000 no longer fits
      {false, 0, {0, 3}, -1},     // follower 0 (index 1) left out, follower 1 (index 3) taken
      {false, 1, {0, 1}, -1},     // follower 1 left out
      {false, -2, {0}, -1},       // the anchor alone
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(::testing::Message() << lCase.RotateFollowers << " skip " << lCase.Skip);
    theSink = TRecordingSink();
    TVelmarSeriesEnumerator lE = Enumerator({lCase.RotateFollowers, false});
    ASSERT_TRUE(lE.SetAnchor(0, false, 0, 2000));
    lE.EvaluatePlainSeries(lCase.Skip);
    ASSERT_EQ(theSink.Offers.size(), 1u);
    const TRecordingSink::TOffer& lOffer = theSink.Offers.front();
    EXPECT_EQ(lOffer.RemoveIdx, lCase.Removed);
    EXPECT_EQ(lOffer.Strip.Kind, lCase.Removed.size() > 1 ? skSeries : skSolo);
    EXPECT_EQ(lOffer.Strip.Blocks.size(), lCase.Removed.size());
    std::int64_t lX = 0;
    for (const TVelmarBlock& lBlock : lOffer.Strip.Blocks) {
      EXPECT_EQ(lBlock.OffsetX, lX);
      lX += lBlock.BlockLength;
    }
    EXPECT_EQ(lOffer.Strip.StripLength, lX);
    if (lCase.Followers >= 0) {
      EXPECT_EQ(lE.FollowMatchCount(), lCase.Followers);
    }
  }
}

// The plain series refuses an anchor that is too wide for the remaining width or too long for the row, and an
// anchor that may not turn cannot be taken turned.
TEST_F(VelmarSeriesSearch, AnchorMustFitThePosition) {
  AddEntries(Piece(3000, 500), 1);
  AddEntries(Piece(9000, 400), 1);
  TVelmarSeriesEnumerator lE = Enumerator();
  EXPECT_FALSE(lE.SetAnchor(0, true, 0, 2000));
  EXPECT_FALSE(lE.SetAnchor(2, false, 0, 2000));
  ASSERT_TRUE(lE.SetAnchor(0, false, 0, 499));
  lE.EvaluatePlainSeries(-1);
  lE.AddAnchorSeries();
  EXPECT_TRUE(theSink.Offers.empty());
  theRules.Roll.Holes = {{0, 0, 2000, 1000}};  // the row at y 0 starts at 2000: 9000 no longer fits
  ASSERT_TRUE(lE.SetAnchor(1, false, 0, 2000));
  EXPECT_EQ(lE.Row().StartX, 2000);
  lE.EvaluatePlainSeries(-1);
  EXPECT_TRUE(theSink.Offers.empty());
  ASSERT_TRUE(lE.SetAnchor(1, false, 1000, 2000));
  lE.EvaluatePlainSeries(-1);
  ASSERT_EQ(theSink.Offers.size(), 1u);
  EXPECT_EQ(theSink.Offers.front().Strip.X, 0);
  EXPECT_EQ(theSink.Offers.front().Strip.Y, 1000);
}

// Without the skip switch one anchor yields one option; with it, also the series without its first follower and
// the anchor alone, each the best of its own group.
TEST_F(VelmarSeriesSearch, ScheduleEmitsOneOptionPerGroup) {
  AddEntries(Piece(3000, 500), 1);
  AddEntries(Piece(2000, 500), 1);
  AddEntries(Piece(1000, 500), 1);
  for (const bool lSkip : {false, true}) {
    SCOPED_TRACE(lSkip);
    theSink = TRecordingSink();
    TVelmarSeriesEnumerator lE = Enumerator({false, lSkip});
    ASSERT_TRUE(lE.SetAnchor(0, false, 0, 2000));
    lE.AddAnchorSeries();
    ASSERT_EQ(theSink.Emitted.size(), lSkip ? 3u : 1u);
    EXPECT_EQ(theSink.Emitted[0].RemoveIdx, (std::vector<int>{0, 1, 2}));
    if (!lSkip) continue;
    EXPECT_EQ(theSink.Emitted[1].RemoveIdx, (std::vector<int>{0, 2}));
    EXPECT_EQ(theSink.Emitted[2].RemoveIdx, (std::vector<int>{0}));
    EXPECT_EQ(theSink.Emitted[2].Strip.Kind, skSolo);
  }
}

// SET series of k belts in r rows need k x r matching entries (the anchor's own counts) and room for r rows plus
// the splice allowance.
TEST_F(VelmarSeriesSearch, SetSeriesNeedsEntriesAndRows) {
  TKvVelmarPiece& lBelt = (Piece(3000, 500));
  lBelt.ApplySetOptions(true, "S", 30, 10);
  lBelt.SpliceSeriesAllowance = 500;
  struct TCase {
    int Entries;
    std::int64_t RollLength;
    int K, Rows;
    bool Offered;
    TVelmarStripKind Kind;
  };
  const std::vector<TCase> lCases = {
      {6, 10000, 2, 3, true, skSetSeries}, {5, 10000, 2, 3, false, skSetSeries}, {6, 9499, 2, 3, false, skSetSeries},
      {6, 9500, 2, 3, true, skSetSeries},  {2, 10000, 2, 1, true, skSet},        {6, 10000, 3, 2, true, skSetSeries},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(::testing::Message() << lCase.Entries << " " << lCase.RollLength << " " << lCase.K << "x"
                                      << lCase.Rows);
    thePending.clear();
    theSink = TRecordingSink();
    AddEntries(lBelt, lCase.Entries);
    theRules.Roll.RollLength = lCase.RollLength;
    TVelmarSeriesEnumerator lE = Enumerator();
    ASSERT_TRUE(lE.SetAnchor(0, false, 0, 2000));
    lE.EvaluateSetSeries(lCase.K, lCase.Rows);
    ASSERT_EQ(theSink.Offers.size(), lCase.Offered ? 1u : 0u);
    if (!lCase.Offered) continue;
    const TVelmarStrip& lStrip = theSink.Offers.front().Strip;
    EXPECT_EQ(lStrip.Kind, lCase.Kind);
    EXPECT_EQ(lStrip.StripWidth, lCase.K * 500 + (lCase.K - 1) * 10 + 30);
    EXPECT_EQ(lStrip.StripLength, lCase.Rows * 3000);
    EXPECT_EQ(lStrip.RightSpliceAllowance, 500);
    EXPECT_EQ(static_cast<int>(theSink.Offers.front().RemoveIdx.size()), lCase.K * lCase.Rows);
    EXPECT_EQ(CountKind(lStrip, bkSet), lCase.Rows);
  }
}

namespace {

// Everything of an emitted option: the strip's place, sizes and kind, each block and member, the entries and score.
std::string OfferText(const TRecordingSink::TOffer& aOffer) {
  const TVelmarStrip& lS = aOffer.Strip;
  std::ostringstream lText;
  lText << lS.X << "," << lS.Y << " " << lS.StripLength << "x" << lS.StripWidth << "+" << lS.RightSpliceAllowance
        << " k" << static_cast<int>(lS.Kind) << " score " << aOffer.Score << " :";
  for (const int lI : aOffer.RemoveIdx) lText << " " << lI;
  for (const TVelmarBlock& lB : lS.Blocks) {
    lText << " [" << lB.OffsetX << " " << lB.BlockLength << "x" << lB.BlockWidth << " k" << static_cast<int>(lB.Kind);
    for (const TVelmarStripMember& lM : lB.Members)
      lText << " " << lM.SourcePiece << " " << lM.OffsetY << " " << lM.MemberLen << "x" << lM.MemberWid;
    lText << "]";
  }
  return lText.str();
}

// Takes the stages of a growing strip with the recording sink's rule (a higher score than the one kept); with
// SetsOnly, both keep SET strips only, so that a SET stage can be kept while the strip grows past it.
class TStagingSink : public TRecordingSink {
 public:
  bool TakesStages() const override { return true; }
  bool OfferStage(const TVelmarStrip& aStrip, const std::vector<int>&, double aScore) override {
    ++Stages;
    if (!Keeps(aStrip) || (Owed ? !(aScore > *Owed) : Kept && !(aScore > Kept->Score))) return false;
    Kept.reset();
    Owed = aScore;
    return true;
  }
  void SettleStage(TVelmarStrip aStrip, std::vector<int> aRemoveIdx) override {
    ASSERT_TRUE(Owed.has_value());
    ++Settled;
    Kept = TOffer{std::move(aStrip), std::move(aRemoveIdx), *Owed};
    Owed.reset();
  }
  std::optional<double> Owed;
  int Stages = 0;
  int Settled = 0;
};

}  // namespace

// The SET series of an anchor grow row by row when the sink takes stages: the options emitted, the scans and the
// evaluations booked are those of building each row count whole, on rolls whose rows the entries, the length with
// the splice allowance or a hole limit, and when a SET stage is kept while the strip grows on (scores falling with
// every row: the kept stage is cut back to and handed over once).
TEST_F(VelmarSeriesSearch, GrowingSetSeriesMatchTheSeriesBuiltWhole) {
  struct TCase {
    const char* Name;
    int Entries;
    std::int64_t RollLength;
    std::int64_t SeriesAllowance;
    bool Hole;
    double PricePerSqM;
    bool SetsOnly;
  };
  const std::vector<TCase> lCases = {
      {"rows the entries limit", 7, 10000, 0, false, 0.0, false},
      {"rows the length and the allowance limit", 12, 9499, 500, false, 0.0, false},
      {"a hole shortens the row", 12, 10000, 0, true, 0.0, false},
      {"a long roll", 40, 100000, 300, false, 0.0, false},
      {"scores fall with every row", 40, 100000, 0, false, 1.0e9, true},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    thePieces.clear();
    thePending.clear();
    TKvVelmarPiece& lBelt = Piece(3000, 500);
    lBelt.ApplySetOptions(true, "S", 30, 10);
    lBelt.SpliceSeriesAllowance = lCase.SeriesAllowance;
    AddEntries(lBelt, lCase.Entries);
    theRules.Roll.RollLength = lCase.RollLength;
    theRules.Roll.Holes.clear();
    if (lCase.Hole) theRules.Roll.Holes = {{0, 0, 2000, 1000}};
    theRules.Material.PricePerSqM = lCase.PricePerSqM;
    std::vector<std::string> lTexts[2];
    TVelmarSeriesWork lWork[2];
    TStagingSink lStaging;
    for (const bool lStaged : {false, true}) {
      theSink = TRecordingSink();
      theSink.SetsOnly = lCase.SetsOnly;
      lStaging.SetsOnly = lCase.SetsOnly;
      TRecordingSink& lSink = lStaged ? lStaging : theSink;
      TVelmarSeriesEnumerator lE(theRules, thePending, lSink, 0, {});
      ASSERT_TRUE(lE.SetAnchor(0, false, 0, 2000));
      lE.AddAnchorSeries();
      for (const TRecordingSink::TOffer& lOffer : lSink.Emitted) lTexts[lStaged].push_back(OfferText(lOffer));
      lWork[lStaged] = lE.Work();
    }
    EXPECT_EQ(lTexts[1], lTexts[0]);
    ASSERT_FALSE(lTexts[0].empty());
    EXPECT_EQ(lWork[1].ScanElems, lWork[0].ScanElems);
    EXPECT_EQ(lWork[1].EvalCalls, lWork[0].EvalCalls);
    EXPECT_GT(lStaging.Stages, 0);
    EXPECT_FALSE(lStaging.Owed.has_value());
    EXPECT_LE(lStaging.Settled, 3);  // at most one hand-over per belt count (two to four belts across 2000)
    if (lCase.SetsOnly) {
      EXPECT_EQ(lStaging.Settled, 1);
      ASSERT_FALSE(lStaging.Emitted.empty());
      EXPECT_EQ(lStaging.Emitted.front().Strip.Kind, skSet);  // the stage of one row
    }
  }
}

// A mixed series starts with the anchor's k-belt block and appends blocks of other pieces of the same width; its
// kind follows the blocks it holds.
TEST_F(VelmarSeriesSearch, MixedSeriesKinds) {
  TKvVelmarPiece& lAnchor = (Piece(3000, 500));
  lAnchor.ApplySetOptions(true, "S", 0, 0);
  TKvVelmarPiece& lHalf = (Piece(2000, 250));  // two of them make 500
  lHalf.ApplySetOptions(true, "S", 0, 0);
  const TKvVelmarPiece& lSame = Piece(2500, 500);    // one solo block of 500
  const TKvVelmarPiece& lWider = Piece(2500, 1000);  // matches two anchor belts
  struct TCase {
    std::string Name;
    int AnchorEntries, HalfEntries, SameEntries, WiderEntries, K;
    TVelmarStripKind Kind;
    int Blocks;
  };
  const std::vector<TCase> lCases = {
      {"alone solo", 1, 0, 0, 0, 1, skSolo, 1},       {"alone set", 2, 0, 0, 0, 2, skSet, 1},
      {"set after solo", 1, 2, 0, 0, 1, skSeries, 2}, {"sets only", 2, 8, 0, 0, 2, skSetSeries, 3},
      {"with a solo", 2, 0, 0, 1, 2, skSeries, 2},    {"solo followers", 1, 0, 3, 0, 1, skSeries, 3},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    thePending.clear();
    theSink = TRecordingSink();
    AddEntries(lAnchor, lCase.AnchorEntries);
    AddEntries(lHalf, lCase.HalfEntries);
    AddEntries(lSame, lCase.SameEntries);
    AddEntries(lWider, lCase.WiderEntries);
    TVelmarSeriesEnumerator lE = Enumerator();
    ASSERT_TRUE(lE.SetAnchor(0, false, 0, 2000));
    lE.EvaluateMixedSeries(lCase.K);
    ASSERT_EQ(theSink.Offers.size(), 1u);
    const TVelmarStrip& lStrip = theSink.Offers.front().Strip;
    EXPECT_EQ(lStrip.Kind, lCase.Kind);
    EXPECT_EQ(static_cast<int>(lStrip.Blocks.size()), lCase.Blocks);
    EXPECT_EQ(lStrip.StripWidth, lCase.K * 500);
    EXPECT_LE(lStrip.StripLength, 10000);
  }
}

// The configurations go in the order of their income per unit of length, whatever the pending order.
TEST_F(VelmarSeriesSearch, MixedSeriesPrefersIncomePerLength) {
  AddEntries(Piece(2000, 500, false, 10.0), 1);  // the anchor
  AddEntries(Piece(4000, 500, false, 10.0), 2);  // 2.5 per metre
  AddEntries(Piece(2000, 500, false, 10.0), 2);  // 5 per metre
  TVelmarSeriesEnumerator lE = Enumerator();
  ASSERT_TRUE(lE.SetAnchor(0, false, 0, 2000));
  lE.EvaluateMixedSeries(1);
  ASSERT_EQ(theSink.Offers.size(), 1u);
  // 2000 + 2000 + 2000 + 4000 fill the 10000: the short belts go in before the long one
  EXPECT_EQ(theSink.Offers.front().RemoveIdx, (std::vector<int>{0, 3, 4, 1}));
  EXPECT_EQ(theSink.Offers.front().Strip.StripLength, 10000);
}

TEST(VelmarBlockCfgOrder, EqualPlanningComparesIncomePerLength) {
  const TBlockCfg lRich{nullptr, 0, 1, 1000, 500, 20.0};
  const TBlockCfg lPoor{nullptr, 1, 1, 2000, 500, 20.0};
  const TBlockCfg lEmpty{nullptr, 2, 1, 0, 500, 0.0};
  const TBlockCfg lRichToo{nullptr, 3, 2, 2000, 500, 40.0};
  EXPECT_LT(CompareBlockCfg(lRich, lPoor, 0), 0);
  EXPECT_GT(CompareBlockCfg(lPoor, lRich, 0), 0);
  EXPECT_LT(CompareBlockCfg(lEmpty, lRich, 0), 0);
  EXPECT_EQ(CompareBlockCfg(lEmpty, lEmpty, 0), 0);
  EXPECT_EQ(CompareBlockCfg(lRich, lRichToo, 0), 0);
}

// Belts 1000 wide with 20 per belt and 50 at the base: two make 2070.
TEST_F(VelmarSeriesSearch, ExactWidthSetFill) {
  TKvVelmarPiece& lBelt = (Piece(3000, 1000));
  lBelt.ApplySetOptions(true, "S", 50, 20);
  struct TCase {
    std::int64_t Target, Available, MinCut;
    int Entries;
    bool Found;
    int Count;
  };
  const std::vector<TCase> lCases = {
      {2070, 5000, 0, 2, true, 2},    {2070, 5000, 2070, 2, true, 2}, {2060, 5000, 0, 2, false, 0},
      {2070, 5000, 0, 1, false, 0},   {2070, 2069, 0, 2, false, 0},   {3090, 5000, 0, 3, true, 3},
      {3090, 5000, 0, 2, false, 0},   {1000, 5000, 0, 2, false, 0},   {0, 5000, 0, 2, false, 0},
      {2500, 5000, 2500, 2, true, 2},  // the minimum cut distance raises 2070 to the target
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(::testing::Message() << lCase.Target << " " << lCase.Available << " " << lCase.MinCut << " "
                                      << lCase.Entries);
    thePending.clear();
    AddEntries(lBelt, lCase.Entries);
    theRules.Device.MinCutDistance = lCase.MinCut;
    int lCount = 0;
    TPendingPiece lO;
    EXPECT_EQ(ExactWidthSetFill(theRules, thePending[0], &thePending, 0, lCount, lO, lCase.Available, lCase.Target),
              lCase.Found);
    if (lCase.Found) {
      EXPECT_EQ(lCount, lCase.Count);
    }
  }
  int lCount = 0;
  TPendingPiece lO;
  EXPECT_FALSE(ExactWidthSetFill(theRules, thePending[0], nullptr, 0, lCount, lO, 5000, 2070));
}

// A belt that may turn is tried turned when it cannot make the width as it lies.
TEST_F(VelmarSeriesSearch, ExactWidthSetFillTurnsTheBelt) {
  TKvVelmarPiece& lBelt = (Piece(1000, 3000, true));
  lBelt.ApplySetOptions(true, "S", 50, 20);
  AddEntries(lBelt, 2);
  int lCount = 0;
  TPendingPiece lO;
  ASSERT_TRUE(ExactWidthSetFill(theRules, thePending[0], &thePending, 0, lCount, lO, 5000, 2070));
  EXPECT_EQ(lCount, 2);
  EXPECT_TRUE(lO.Rotated);
  EXPECT_EQ(lO.EffWidth, 1000);
}

// Belts 400 wide are narrow below a minimum cut distance of 500. The first blank sets the strip's width; later
// blanks must have that width, and a blank whose width would pass the maximum does not take the belt.
TEST_F(VelmarSeriesSearch, NarrowBlankSeries) {
  theRules.Device.MinCutDistance = 500;
  theRules.NarrowBlank.Enabled = true;
  TKvVelmarPiece& lBelt = Piece(3000, 400);
  struct TCase {
    bool AllowSeries;
    std::int64_t MaxWidth;
    int Entries;
    std::vector<int> MembersPerBlock;
    std::int64_t Width;
  };
  const std::vector<TCase> lCases = {
      {false, 900, 4, {2}, 800},      {true, 900, 4, {2, 2}, 800},
      {true, 900, 5, {2, 2}, 800},                              // the fifth belt alone would be 500 wide
      {true, 900, 8, {2, 2, 2}, 800},                           // a fourth blank no longer fits the length
      {true, 0, 4, {4}, 1600},        {true, 0, 6, {5}, 2000},  // the remaining width holds five
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(::testing::Message() << lCase.AllowSeries << " " << lCase.MaxWidth << " " << lCase.Entries);
    thePending.clear();
    theSink = TRecordingSink();
    AddEntries(lBelt, lCase.Entries);
    theRules.NarrowBlank.AllowSeries = lCase.AllowSeries;
    theRules.NarrowBlank.MaxWidth = lCase.MaxWidth;
    TVelmarSeriesEnumerator lE = Enumerator({false, true});
    ASSERT_TRUE(lE.SetAnchor(0, false, 0, 2000));
    lE.AddAnchorSeries();
    ASSERT_EQ(theSink.Offers.size(), 1u);
    ASSERT_EQ(theSink.Emitted.size(), 1u);
    const TVelmarStrip& lStrip = theSink.Emitted.front().Strip;
    EXPECT_EQ(lStrip.Kind, lCase.MembersPerBlock.size() > 1 ? skNarrowBlankSeries : skNarrowBlank);
    EXPECT_EQ(lStrip.StripWidth, lCase.Width);
    ASSERT_EQ(lStrip.Blocks.size(), lCase.MembersPerBlock.size());
    for (std::size_t lB = 0; lB < lStrip.Blocks.size(); ++lB) {
      EXPECT_EQ(lStrip.Blocks[lB].Kind, bkNarrowBlank);
      EXPECT_EQ(lStrip.Blocks[lB].OffsetX, static_cast<std::int64_t>(lB) * 3000);
      EXPECT_EQ(static_cast<int>(lStrip.Blocks[lB].Members.size()), lCase.MembersPerBlock[lB]);
    }
    EXPECT_EQ(lStrip.StripLength, static_cast<std::int64_t>(lStrip.Blocks.size()) * 3000);
  }
}

// A later blank may take a belt that fits the anchor only turned; one with other splice settings stays out.
TEST_F(VelmarSeriesSearch, NarrowBlankTakesTurnedBeltsOfTheSameSplice) {
  theRules.Device.MinCutDistance = 500;
  theRules.NarrowBlank.Enabled = true;
  theRules.NarrowBlank.MaxWidth = 900;
  AddEntries(Piece(3000, 400), 2);
  AddEntries(Piece(400, 3000, true), 1);
  TKvVelmarPiece& lOther = Piece(3000, 400);
  lOther.SpliceCode = "other";
  AddEntries(lOther, 1);
  TVelmarSeriesEnumerator lE = Enumerator();
  ASSERT_TRUE(lE.SetAnchor(0, false, 0, 2000));
  lE.EvaluateNarrowBlankSeries();
  ASSERT_EQ(theSink.Offers.size(), 1u);
  EXPECT_EQ(theSink.Offers.front().RemoveIdx, (std::vector<int>{0, 1}));
  theRules.NarrowBlank.AllowSeries = true;
  theSink = TRecordingSink();
  lE.EvaluateNarrowBlankSeries();
  ASSERT_EQ(theSink.Offers.size(), 1u);
  EXPECT_EQ(theSink.Offers.front().RemoveIdx, (std::vector<int>{0, 1}));  // the turned belt alone is 500 wide
}

// With a run's meter in the optional-priority mode an optional follower stays back while a mandatory belt that the
// series does not take is pending; in the ordinary mode it joins. A budget that cannot pay the evaluation offers
// nothing; a paid one charges the entries looked at one by one.
TEST(VelmarSeriesSearchMeter, PriorityModeAdmitsAndCharges) {
  struct TCase {
    const char* Name;
    int OptionalBelow;
    bool MandatoryElsewhere;
    std::int64_t Budget;
    std::vector<std::vector<int>> Removed;
  };
  const std::vector<TCase> lCases = {
      {"ordinary mode takes the optional follower", 0, true, 0, {{0, 1}}},
      {"a pending mandatory belt keeps it back", 3, true, 0, {{0}}},
      {"nothing mandatory left: it joins", 3, false, 0, {{0, 1}}},
      {"a budget below one evaluation", 3, false, 1000, {}},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TVelmarStripSearchFixture lRun;
    lRun.Config.OptionalPriorityBelow = lCase.OptionalBelow;
    lRun.Config.WorkBudget = lCase.Budget;
    lRun.Belt(3000, 500, 1, false, 10.0, 5);
    lRun.Belt(2000, 500, 1, false, 10.0, 1);
    if (lCase.MandatoryElsewhere) lRun.Belt(4000, 700, 1, false, 10.0, 5);
    TKvVelmarOptimizer& lOptimizer = lRun.Start();
    const std::vector<TPendingPiece> lPending = lRun.Pending();
    TRecordingSink lSink;
    TVelmarSeriesEnumerator lEnumerator(lRun.Rules, lPending, lSink, lCase.OptionalBelow, {});
    lEnumerator.SetMeter(&lOptimizer);
    ASSERT_TRUE(lEnumerator.SetAnchor(0, false, 0, 2000));
    lEnumerator.EvaluatePlainSeries(-1);
    std::vector<std::vector<int>> lRemoved;
    for (const auto& lOffer : lSink.Offers) lRemoved.push_back(lOffer.RemoveIdx);
    EXPECT_EQ(lRemoved, lCase.Removed);
    if (lCase.OptionalBelow > 0 && !lRemoved.empty()) {
      EXPECT_EQ(lOptimizer.WorkEvalCalls(), 1);
      EXPECT_GE(lOptimizer.WorkScanElems(), static_cast<std::int64_t>(lPending.size()) - 1);
      EXPECT_EQ(lEnumerator.Work().ScanElems, 0);
    }
    if (lCase.OptionalBelow == 0) {
      EXPECT_EQ(lOptimizer.WorkScanElems(), lEnumerator.Work().ScanElems);
      EXPECT_EQ(lOptimizer.WorkEvalCalls(), 1);
    }
  }
}

// In the optional-priority mode a SET series and a mixed series take only what the admission lets in: a pending
// belt of a higher priority that they cannot take keeps them back, one of the same priority does not; the ordinary
// mode takes them regardless.
TEST(VelmarSeriesSearchMeter, SetAndMixedSeriesFollowTheAdmission) {
  struct TCase {
    const char* Name;
    int OptionalBelow;
    int OtherPriority;
    bool Mixed;
    std::vector<std::vector<int>> Removed;
  };
  const std::vector<TCase> lCases = {
      {"SET, ordinary mode", 0, 9, false, {{0, 1}}},
      {"SET beside a belt of the same priority", 3, 5, false, {{0, 1}}},
      {"SET kept back by a more urgent belt", 3, 9, false, {}},
      {"mixed, ordinary mode", 0, 9, true, {{0, 1}}},
      {"mixed beside a belt of the same priority", 3, 5, true, {{0, 1}}},
      {"mixed: the follower is kept back", 3, 9, true, {{0}}},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TVelmarStripSearchFixture lRun;
    lRun.Config.OptionalPriorityBelow = lCase.OptionalBelow;
    // The anchor's belt (two entries for the SET, one for the mixed series), a follower of the same width, and a
    // belt that neither series takes.
    lRun.Belt(3000, 500, lCase.Mixed ? 1 : 2, false, 10.0, 5);
    lRun.Belt(2000, 500, 1, false, 10.0, 5);
    lRun.Belt(4000, 700, 1, false, 10.0, lCase.OtherPriority);
    TKvVelmarOptimizer& lOptimizer = lRun.Start();
    const std::vector<TPendingPiece> lPending = lRun.Pending();
    TRecordingSink lSink;
    TVelmarSeriesEnumerator lEnumerator(lRun.Rules, lPending, lSink, lCase.OptionalBelow, {});
    lEnumerator.SetMeter(&lOptimizer);
    ASSERT_TRUE(lEnumerator.SetAnchor(0, false, 0, 2000));
    if (lCase.Mixed) {
      lEnumerator.EvaluateMixedSeries(1);
    } else {
      lEnumerator.EvaluateSetSeries(2, 1);
    }
    std::vector<std::vector<int>> lRemoved;
    for (const auto& lOffer : lSink.Offers) lRemoved.push_back(lOffer.RemoveIdx);
    EXPECT_EQ(lRemoved, lCase.Removed);
  }
}

// A narrow blank in the optional-priority mode: an optional narrow belt that would widen the blank stays out while
// a mandatory belt is pending elsewhere; without one, or in the ordinary mode, it shares the blank.
TEST(VelmarSeriesSearchMeter, NarrowBlankFollowsTheAdmission) {
  struct TCase {
    const char* Name;
    int OptionalBelow;
    bool MandatoryElsewhere;
    std::vector<std::vector<int>> Removed;
  };
  const std::vector<TCase> lCases = {
      {"ordinary mode", 0, true, {{0, 1}}},
      {"a pending mandatory belt keeps the optional one out", 3, true, {{0}}},
      {"nothing mandatory left", 3, false, {{0, 1}}},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.Name);
    TVelmarStripSearchFixture lRun;
    lRun.Config.OptionalPriorityBelow = lCase.OptionalBelow;
    lRun.Device.MinCutDistance = 300;
    lRun.Config.NarrowBlank.Enabled = true;
    lRun.Belt(4000, 200, 1, false, 10.0, 5);
    lRun.Belt(4000, 200, 1, false, 10.0, 1);
    if (lCase.MandatoryElsewhere) lRun.Belt(6000, 900, 1, false, 10.0, 5);
    TKvVelmarOptimizer& lOptimizer = lRun.Start();
    const std::vector<TPendingPiece> lPending = lRun.Pending();
    TRecordingSink lSink;
    TVelmarSeriesEnumerator lEnumerator(lRun.Rules, lPending, lSink, lCase.OptionalBelow, {});
    lEnumerator.SetMeter(&lOptimizer);
    ASSERT_TRUE(lEnumerator.SetAnchor(0, false, 0, 2000));
    lEnumerator.EvaluateNarrowBlankSeries();
    std::vector<std::vector<int>> lRemoved;
    for (const auto& lOffer : lSink.Offers) lRemoved.push_back(lOffer.RemoveIdx);
    EXPECT_EQ(lRemoved, lCase.Removed);
  }
}
