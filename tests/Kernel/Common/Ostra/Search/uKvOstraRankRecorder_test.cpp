// The recording of ranked children: each record holds the features the learned score reads for that child.
#include "Ostra/Search/uKvOstraRankRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "Driver/uKvAlgorithmPieces.h"
#include "Model/Objects/uFormat.h"
#include "Ostra/Model/uKvOstraPieces.h"
#include "Ostra/Search/uKvOstraOptimizer.h"
#include "Ostra/Search/uKvOstraTreeFitter.h"

namespace {

using namespace ostra;

// Ten rotatable pieces of four sizes on a 2800 x 2070 mm sheet.
struct TTinyJob {
  TTinyJob() {
    theConfig.SheetLength = 280000;
    theConfig.SheetWidth = 207000;
    theConfig.SheetField = std::int64_t{280000} * 207000;
    theConfig.Kerf = 420;
    theConfig.CutShiftTotalLimit = theConfig.CutShiftHorzLimit = theConfig.CutShiftVertLimit = 2147483647;
    theConfig.CutCostPerMeter = 1.0;
    theConfig.PricePerSqM = 10;
    theConfig.Tuning = DefaultTuning();
    const std::int32_t lSizes[][2] = {{90000, 60000}, {120000, 40000}, {50000, 50000}, {70000, 30000}};
    const auto lTurn = TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate);
    for (int k = 0; k < 10; ++k) {
      auto lFormat = std::make_shared<TFormat>();
      lFormat->SetLength(static_cast<std::uint32_t>(lSizes[k % 4][0]));
      lFormat->SetWidth(static_cast<std::uint32_t>(lSizes[k % 4][1]));
      lFormat->SetSellingPrice(50.0 + 10 * k);
      theAlgorithmPieces.Add(std::make_unique<TKvAlgorithmPiece>(lFormat, false, 0, lTurn, 900, 1, 0, 0));
      thePieces.Add(std::make_unique<TKvOstraPiece>(theAlgorithmPieces[theAlgorithmPieces.GetCount() - 1]));
    }
    theTry.FirstStepTries = 4;
    theTry.NextStepTries = 3;
    theTry.BestSolutionCriteria = {0.8, 2.0};
  }

  // A configured optimiser that has its roots and searched aSteps variants.
  void Search(TKvOstraOptimizer& aOptimizer, std::int32_t aSteps) const {
    aOptimizer.StartRunClock();
    aOptimizer.SetHardLimitMs(0);
    aOptimizer.PrepareRoots(true);
    aOptimizer.DrainVariants(aSteps);
  }

  TKvConfiguration theConfig;
  TOptimizerConfig theTry;
  TKvAlgorithmPieces theAlgorithmPieces{true};
  TKvOstraPieces thePieces;
};

struct TMlSwitchScope {
  explicit TMlSwitchScope(bool aOn) { SetMlEmbedded(aOn); }
  ~TMlSwitchScope() {
    SetMlEmbedded(true);
    SetMlTableOverride(nullptr);
  }
};

}  // namespace

// The ranking's learned score of every recorded child changes with the table exactly as the table's value of the
// recorded features does: the features recorded are the ones the ranking scores.
TEST(KvOstraRankRecorder, RecordsTheFeaturesTheRankingScores) {
  const TMlSwitchScope lScope(true);
  TTinyJob lJob;
  TKvOstraOptimizer o;
  o.Configure(lJob.theTry, lJob.theConfig, std::make_unique<TKvOstraPieces>(lJob.thePieces), 1, 0);
  ASSERT_TRUE(o.UseMlScoring());
  std::vector<TMlRecordedChild> lRecords;
  {
    TKvOstraRankRecorder lRecorder(o, 1, 1000);
    lJob.Search(o, 40);
    lRecords = std::move(lRecorder.Records());
    EXPECT_EQ(lRecorder.Seen(), static_cast<std::int64_t>(lRecords.size()));
  }
  EXPECT_FALSE(o.OnRankedChild) << "the recorder unhooks itself";
  ASSERT_GE(lRecords.size(), 10u);
  // A second table whose trees split on all kinds of features, fitted to arbitrary targets of the records.
  std::vector<TMlSample> lSamples;
  std::mt19937 lRandom(3);
  for (const TMlRecordedChild& r : lRecords)
    lSamples.push_back({r.Features, std::uniform_real_distribution<double>(-1e5, 1e5)(lRandom)});
  TMlFitOptions lOptions;
  lOptions.MinLeafSamples = 1;
  const TMlTable lOther = FitCorrectionTrees(MlNodeTable(), lSamples, lOptions);
  std::int32_t lDiffering = 0;
  for (const TMlRecordedChild& r : lRecords) {
    const TKvOstraCandidate& c = *r.Child;
    EXPECT_EQ(r.Features[mfScore], c.GetScore());
    EXPECT_EQ(r.Features[mfCount], c.Count());
    SetMlTableOverride(nullptr);
    const double lShipped = o.EstimateSameStockOptimisticScore(c) - ScoreEmbeddedEnsemble(r.Features);
    SetMlTableOverride(&lOther);
    const double lTrained = o.EstimateSameStockOptimisticScore(c) - ScoreTrees(lOther, r.Features);
    EXPECT_NEAR(lShipped, lTrained, 1e-6 * (1 + std::abs(lShipped)));
    lDiffering += ScoreTrees(lOther, r.Features) != ScoreTrees(MlNodeTable(), r.Features) ? 1 : 0;
  }
  EXPECT_GT(lDiffering, static_cast<std::int32_t>(lRecords.size()) / 2);
}

// Every third child up to the limit; the search itself runs on unchanged.
TEST(KvOstraRankRecorder, KeepsEveryStrideThChildUpToTheLimit) {
  const TMlSwitchScope lScope(false);
  TTinyJob lJob;
  TKvOstraOptimizer lPlain, lRecorded;
  lPlain.Configure(lJob.theTry, lJob.theConfig, std::make_unique<TKvOstraPieces>(lJob.thePieces), 1, 0);
  lRecorded.Configure(lJob.theTry, lJob.theConfig, std::make_unique<TKvOstraPieces>(lJob.thePieces), 1, 0);
  lJob.Search(lPlain, 60);
  TKvOstraRankRecorder lEvery(lRecorded, 3, 1000000);
  lJob.Search(lRecorded, 60);
  ASSERT_GE(lEvery.Seen(), 9);
  EXPECT_EQ(static_cast<std::int64_t>(lEvery.Records().size()), (lEvery.Seen() + 2) / 3);
  EXPECT_EQ(lPlain.GetVariantsExpanded(), lRecorded.GetVariantsExpanded());
  EXPECT_EQ(lPlain.GetBestScore(), lRecorded.GetBestScore());
  TKvOstraOptimizer lCapped;
  lCapped.Configure(lJob.theTry, lJob.theConfig, std::make_unique<TKvOstraPieces>(lJob.thePieces), 1, 0);
  TKvOstraRankRecorder lFew(lCapped, 1, 5);
  lJob.Search(lCapped, 60);
  EXPECT_EQ(lFew.Records().size(), 5u);
  EXPECT_EQ(lFew.Seen(), lEvery.Seen());
}
