// The genetic job strategy over a host whose tasks are finished as soon as they are registered and never
// improve: the populations, their regeneration and the end of breeding, the progress scale and the piece orders.
#include "Driver/uKvJobGaStrategy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "Driver/uTask.h"
#include "Layout/uUsedSheets.h"
#include "support/KvModelTestSupport.h"

namespace {

using KvModelTest::Outcome;

// Holds the tasks; every task is created finished with the same empty result.
class TScriptedHost : public TKvJobStrategyHost {
 public:
  // The formats are added in the order 2, 1, 3, so a start order sorted by id can be told from the
  // host's own. Their counts 1 + 4 + 2 make the total of 7 that the first test expects of each
  // individual.
  explicit TScriptedHost(std::int32_t aAiLevel) {
    theTry.theOptimizationLevels.Include(olAI);
    theTry.theAiLevel = aAiLevel;
    theStartSheets = {100, 100, 101};
    theStartFormats.Add(2, 1);
    theStartFormats.Add(1, 4, 900);
    theStartFormats.Add(3, 2);
  }

  TTryConfig& GetTryConfig() override { return theTry; }
  const std::vector<std::int64_t>& GetStartSheets() const override { return theStartSheets; }
  const TKvPieceConfigList& GetStartFormats() const override { return theStartFormats; }
  std::int32_t GetSheetCount() const override { return 2; }
  bool GetBreakSignaled() const override { return theBreak; }
  bool GetOptimizationBreakSignaled() const override { return false; }
  bool AllTasksFinished() const override { return true; }
  std::int32_t GetSkippedTasks() const override { return 0; }
  void IncSkippedTasks() override {}
  std::int32_t GetRemovedFinishedTaskCount() const override { return 0; }
  std::shared_ptr<ISheets> GetSheetsRepository() const override { return nullptr; }
  TKvBestSolutionsStore* GetBestSolutionsStore() override { return nullptr; }
  TTask* SpawnTask(const std::vector<std::int64_t>& aSheets, const TKvPieceConfigList& aFormats) override {
    return RegisterTask(SpawnDetachedTask(theTry, aSheets, aFormats, 0), true);
  }
  TTask* SpawnTask(const TTryConfig& aTry, const std::vector<std::int64_t>& aSheets, const TKvPieceConfigList& aFormats,
                   std::int32_t aDepth) override {
    return RegisterTask(SpawnDetachedTask(aTry, aSheets, aFormats, aDepth), true);
  }
  // The sheet and format arguments are ignored: the new task gets the source's own start lists.
  TTask* SpawnTask(const TTask& aSource, const std::vector<std::int64_t>*, const TKvPieceConfigList*,
                   std::int32_t aDepth) override {
    return SpawnTask(aSource.GetTryConfig(), aSource.GetStartSheets(), aSource.GetStartFormats(), aDepth);
  }
  std::unique_ptr<TTask> SpawnDetachedTask(const TTryConfig& aTry, const std::vector<std::int64_t>& aSheets,
                                           const TKvPieceConfigList& aFormats, std::int32_t aDepth) override {
    // The empty TUsedSheets and the closing true make a task that is finished from birth with the
    // same result as its siblings, so breeding finds no improvement and the populations go stale.
    return std::make_unique<TTask>(aDepth, nullptr, &aTry, TUsedSheets(), &aSheets, &aFormats, nullptr, nullptr, true);
  }
  std::unique_ptr<TTask> SpawnDetachedTask(const TTask& aSource, const std::vector<std::int64_t>*,
                                           const TKvPieceConfigList*, std::int32_t aDepth) override {
    return SpawnDetachedTask(aSource.GetTryConfig(), aSource.GetStartSheets(), aSource.GetStartFormats(), aDepth);
  }
  TTask* RegisterTask(std::unique_ptr<TTask> aTask, bool) override {
    // Counted ahead of the drop check, so a dropped task counts too. The tests measure breeding by
    // this number, because theTasks can also shrink through DeleteTask.
    ++theRegistered;
    // Works once: the flag resets itself, so just the next registration returns nullptr.
    if (theDropNext) {
      theDropNext = false;
      return nullptr;  // the task is freed here, as an observer deleting it would
    }
    theTasks.push_back(std::move(aTask));
    return theTasks.back().get();
  }
  std::int32_t TaskCount() const override { return static_cast<std::int32_t>(theTasks.size()); }
  TTask* GetTask(std::int32_t aIndex) const override { return theTasks.at(aIndex).get(); }
  void DeleteTask(TTask* aTask) override {
    const std::int32_t lAt = IndexOfTask(aTask);
    if (lAt < 0) return;
    // The strategy hears of the removal while the task still exists, so the pointer it receives is
    // valid during the call. lAt was found before that, so OnTaskRemoved must leave theTasks
    // unchanged.
    if (theStrategy != nullptr) theStrategy->OnTaskRemoved(aTask);
    theTasks.erase(theTasks.begin() + lAt);
  }
  std::int32_t IndexOfTask(const TTask* aTask) const override {
    for (std::size_t i = 0; i < theTasks.size(); ++i)
      if (theTasks[i].get() == aTask) return static_cast<std::int32_t>(i);
    return -1;
  }
  bool RunMoreTasks() override { return false; }
  std::int32_t JobIndex() const override { return 0; }
  std::int32_t JobIndexOfTask(const TTask*) const override { return 0; }

  TTryConfig theTry{"ga"};
  std::vector<std::int64_t> theStartSheets;
  TKvPieceConfigList theStartFormats;
  std::vector<std::unique_ptr<TTask>> theTasks;
  // Not owned. It is set by hand after construction, because the strategy takes the host in its
  // constructor; while it is null, removals go unreported.
  TKvJobStrategy* theStrategy = nullptr;
  std::int32_t theRegistered = 0;
  bool theBreak = false;
  bool theDropNext = false;
};

TEST(KvGaJobStrategyTest, StalePopulationsRegenerateAndBreedingEndsAfterTheEleventhRegeneration) {
  TScriptedHost lHost(0);  // 20 populations
  TKvGaJobStrategy lStrategy(lHost);
  lHost.theStrategy = &lStrategy;
  lStrategy.Start();
  const std::int32_t lIndividuals = lHost.theTry.GetGaIndividuals();
  ASSERT_EQ(lHost.theRegistered, lIndividuals);
  EXPECT_EQ(static_cast<std::int32_t>(lStrategy.GetPopulation().size()), lIndividuals);
  // The first individual is the start order (formats by id); each piece order holds the start formats.
  EXPECT_EQ(lHost.theTasks[0]->GetStartSheets(), lHost.theStartSheets);
  EXPECT_EQ(lHost.theTasks[0]->GetStartFormats()[0].Id, 1);
  for (const auto& lTask : lHost.theTasks) EXPECT_EQ(lTask->GetStartFormats().TotalCount(), 7);

  std::vector<std::int32_t> lResets;
  // The bound of 30 keeps the test finite should breeding go on; the expected way out is earlier,
  // when a finish registers nothing or no population is left.
  for (std::int32_t lFinish = 1; lFinish <= 30 && lStrategy.GetPopulationCount() > 0; ++lFinish) {
    const std::int32_t lBefore = lHost.theRegistered;
    lStrategy.OnTaskFinished(lHost.theTasks.back().get(), tsWorking);
    // Recorded before the break, so the finish that breeds nothing has an entry too.
    lResets.push_back(lStrategy.GetPopulationResetCount());
    if (lHost.theRegistered == lBefore) break;  // nothing bred any more
  }
  // Finishes 1 to 6 breed (not better 0..5), the 7th regenerates, and so does every later one until the 11th
  // regeneration; the finish after it breeds nothing.
  ASSERT_GE(lResets.size(), 7u);
  // Finishes 1 to 6 leave the reset count at 0, 7 to 17 raise it from 1 to 11, and the 18th ends
  // the breeding: 6 + 11 + 1 = 18 entries.
  EXPECT_EQ(lResets[5], 0);
  EXPECT_EQ(lResets[6], 1);
  EXPECT_EQ(lResets.back(), 11);
  EXPECT_EQ(lResets.size(), 18u);
  EXPECT_TRUE(lStrategy.GetPopulation().empty());
  EXPECT_TRUE(lStrategy.GetBestIndividuals().empty());
  const std::int32_t lRegistered = lHost.theRegistered;
  // A finish reported after the end must be ignored and not start a new population.
  lStrategy.OnTaskFinished(lHost.theTasks.back().get(), tsWorking);
  EXPECT_EQ(lHost.theRegistered, lRegistered);
}

TEST(KvGaJobStrategyTest, BreakSignalStopsBreedingAndProgressNeverDividesByZero) {
  TScriptedHost lHost(1);
  TKvGaJobStrategy lStrategy(lHost);
  lHost.theStrategy = &lStrategy;
  lStrategy.Start();
  // The full scale is 100 percent for each individual of each population, so this sum maps to 100
  // and a quarter of it to 25.
  const double lAll = 100.0 * lHost.theTry.GetGaPopulations() * lHost.theTry.GetGaIndividuals();
  EXPECT_FLOAT_EQ(lStrategy.ScaleProgress(static_cast<float>(lAll)), 100.0f);
  EXPECT_FLOAT_EQ(lStrategy.ScaleProgress(static_cast<float>(lAll / 4)), 25.0f);
  lHost.theTry.theAiLevel = 9;  // no known sizes
  EXPECT_EQ(lStrategy.ScaleProgress(50.0f), 0.0f);
  // Back to a level with known sizes, so that the break signal alone explains why nothing is bred
  // below.
  lHost.theTry.theAiLevel = 1;

  lHost.theBreak = true;
  const std::int32_t lRegistered = lHost.theRegistered;
  lStrategy.OnTaskFinished(lHost.theTasks.back().get(), tsWorking);
  EXPECT_EQ(lHost.theRegistered, lRegistered);
  lStrategy.Stop();
  EXPECT_TRUE(lStrategy.GetPopulation().empty());
}

// Entries that differ only in their weight share a key: whatever the order, each position of a key takes the
// first entry of that key left, in the host's order. Orders of the population and orders made on request alike.
TEST(KvGaJobStrategyTest, PieceOrdersTakeTheEntriesOfAKeyInTheHostsOrder) {
  TScriptedHost lHost(0);
  // The list is replaced before the strategy is built and started. The weights 30, 10, 20 neither
  // rise nor fall, so sorting by weight in either direction would be noticed.
  lHost.theStartFormats.Clear();
  lHost.theStartFormats.Add(7, 1, 0, false, 30);
  lHost.theStartFormats.Add(2, 1);
  lHost.theStartFormats.Add(7, 1, 0, false, 10);
  lHost.theStartFormats.Add(1, 4, 900);
  lHost.theStartFormats.Add(7, 1, 0, false, 20);
  TKvGaJobStrategy lStrategy(lHost);
  lHost.theStrategy = &lStrategy;
  const auto lWeightsOfSeven = [](const TKvPieceConfigList& aOrder) {
    std::vector<std::int64_t> lWeights;
    for (const TKvPieceConfig& lItem : aOrder.Items())
      if (lItem.Id == 7) lWeights.push_back(lItem.Weight);
    return lWeights;
  };
  const std::vector<std::int64_t> lHostOrder{30, 10, 20};
  lStrategy.Start();
  ASSERT_GT(lHost.theTasks.size(), 2u);
  std::set<std::vector<std::int64_t>> lIds;
  for (const auto& lTask : lHost.theTasks) {
    const TKvPieceConfigList& lOrder = lTask->GetStartFormats();
    ASSERT_EQ(lOrder.Count(), 5);
    EXPECT_EQ(lWeightsOfSeven(lOrder), lHostOrder);
    std::vector<std::int64_t> lOrderIds;
    for (const TKvPieceConfig& lItem : lOrder.Items()) lOrderIds.push_back(lItem.Id);
    lIds.insert(lOrderIds);
  }
  // The set is ordered lexicographically and the sequence sorted by id is the smallest possible
  // one, so if any individual has it, it comes first.
  EXPECT_EQ(*lIds.begin(), (std::vector<std::int64_t>{1, 2, 7, 7, 7}));  // the start order, by id
  EXPECT_GT(lIds.size(), 1u) << "the other individuals are shuffled";

  TKvPieceConfigList lReversed;
  // Reversed, the list reads 7 (weight 20), 1, 7 (10), 2, 7 (30). CreatePieceOrder keeps the
  // position of each key but hands out the host's entries in turn: 7 (30), 1, 7 (10), 2, 7 (20).
  // Index 1 is therefore piece 1 with its rotation of 900.
  for (std::int32_t i = lHost.theStartFormats.Count() - 1; i >= 0; --i) lReversed.Add(lHost.theStartFormats[i]);
  const TKvPieceConfigList lMade = lStrategy.CreatePieceOrder(lReversed);
  EXPECT_EQ(lWeightsOfSeven(lMade), lHostOrder);
  EXPECT_EQ(lMade[1].Id, 1);
  EXPECT_EQ(lMade[1].Rotation, 900);
  lStrategy.Stop();
}

TEST(KvGaJobStrategyTest, RegistrationAndPieceOrderFailuresRaiseTheirMessages) {
  TScriptedHost lHost(0);
  TKvGaJobStrategy lStrategy(lHost);
  lHost.theStrategy = &lStrategy;
  // The first registration returns nullptr and frees the task, so Start has to raise instead of
  // going on with an individual that no longer exists.
  lHost.theDropNext = true;
  EXPECT_EQ(Outcome([&] { lStrategy.Start(); }), "Exception: RegisterTask callback removed the GA individual task");
  // Stop must also work after a Start that raised.
  lStrategy.Stop();

  TKvPieceConfigList lShort;
  // This entry does exist in the host, so the count, 1 against 3, is the only ground for the
  // refusal.
  lShort.Add(1, 4, 900);
  EXPECT_EQ(Outcome([&] { lStrategy.CreatePieceOrder(lShort); }),
            "Exception: CreatePieceOrder: piece config count mismatch (source=1, host=3).");
  TKvPieceConfigList lOther;
  // Three entries satisfy the count check. The host holds a single entry with this key, so the
  // second one finds it used up, and the message prints the key.
  lOther.Add(1, 4, 900);
  lOther.Add(1, 4, 900);
  lOther.Add(3, 2);
  EXPECT_EQ(Outcome([&] { lStrategy.CreatePieceOrder(lOther); }),
            "Exception: CreatePieceOrder: piece config 1|4|900|0|0 not found/exhausted in Host.StartFormats.");
  TKvPieceConfigList lReordered;
  // The host's own entries in another order are accepted, and the result follows the requested
  // order, with piece 1 at index 1. The refused calls before have not used up any of the host's
  // entries.
  lReordered.Add(3, 2);
  lReordered.Add(1, 4, 900);
  lReordered.Add(2, 1);
  EXPECT_EQ(lStrategy.CreatePieceOrder(lReordered)[1].Rotation, 900);
}

}  // namespace
