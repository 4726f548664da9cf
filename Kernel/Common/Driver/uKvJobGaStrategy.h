// The genetic job strategy: evolves the tasks of one job, each individual a task with its own sheet order, piece
// order and search settings; finished populations are ranked by their tasks' notes and bred into the next one.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Driver/uKvJobStrategy.h"
#include "Driver/uKvPieceConfigList.h"
#include "Settings/uTryConfigs.h"

// One member of a population.
struct TGaIndividual {
  // Identity within the strategy (a fresh one per individual).
  std::int64_t theId = 0;
  TTask* theTask = nullptr;  // not owned
  std::vector<std::int64_t> theSheetOrder;
  TKvPieceConfigList thePieceOrder;
  TTryConfig theTryConfig;
  std::int32_t theSlotCount = 0;
  // 0 from large, 1 from small, 2 random: the order the task's sheet-order strategy starts from.
  std::int32_t theStrategy = 0;
  // Taken over from the best-solutions store rather than bred.
  bool theExternal = false;
  double theFitness = 0.0;
};

// Whether the task of an individual is still alive after its registration.
struct TGaTaskLifetimeProbe {
  bool FAlive = true;
};

class TKvGaJobStrategy : public TKvJobStrategy {
 public:
  explicit TKvGaJobStrategy(TKvJobStrategyHost& aHost);
  // A population or elite still held is a failed assertion, reported on the debug output (a destructor cannot
  // raise).
  ~TKvGaJobStrategy() override;

  static std::string ClassName() { return "TKvGaJobStrategy"; }
  // Tries with the genetic level (olAI).
  static bool Handles(const TTryConfig& aTryConfig);
  static std::int32_t PreparationStepsFor(const TTryConfig& aTryConfig);
  // Before the simple strategy, which handles every try.
  static std::int32_t Priority() { return 100; }

  void Start() override;
  // aRawWork (percent summed over the tasks, finished removed ones included) over every individual of every
  // population; 0 when the try asks for none.
  float ScaleProgress(float aRawWork) override;
  void OnTaskFinished(TTask* aTask, TTaskState aState) override;
  void OnTaskRemoved(TTask* aTask) override;
  void Stop() override;

  // For the tests and the log.
  std::int32_t GetPopulationCount() const { return thePopulationCount; }
  std::int32_t GetPopulationResetCount() const { return thePopulationResetCount; }
  std::int32_t GetNotBetterPopulationCount() const { return theNotBetterPopulationCount; }
  const std::vector<std::unique_ptr<TGaIndividual>>& GetPopulation() const { return thePopulation; }
  const std::vector<std::unique_ptr<TGaIndividual>>& GetBestIndividuals() const { return theBestIndividuals; }
  void SetSeed(std::uint32_t aSeed) { theRandom.seed(aSeed); }

  // The piece order of aSource laid onto the host's start formats by their "%d|%d|%d|%d|%d" keys. Exceptions
  // "CreatePieceOrder: piece config count mismatch (source=%d, host=%d)." and "CreatePieceOrder: piece config %s
  // not found/exhausted in Host.StartFormats.".
  TKvPieceConfigList CreatePieceOrder(const TKvPieceConfigList& aSource) const;
  static std::string PieceKey(const TKvPieceConfig& aItem);

 protected:
  // The individual's fitness: the final score of its task's note, ranked among the tasks of the population.
  virtual void RankPopulation();

 private:
  std::int32_t Individuals() const;
  std::int32_t Populations() const;
  bool BreakSignaled() const;
  void GeneratePopulation();
  void FinishPopulation(TTask* aFinished);
  void TakeOverExternals();
  void RebuildBest();
  const TGaIndividual* SelectParent(const TGaIndividual* aOther, std::int32_t aMinTaskIndex, bool aRestricted);
  std::unique_ptr<TGaIndividual> Crossover(const TGaIndividual& aA, const TGaIndividual& aB);
  void Mutate(TGaIndividual& aChild, std::int32_t aRadiation);
  bool Chance(std::int32_t aPercent);
  void Register(std::unique_ptr<TGaIndividual> aIndividual);
  bool IsBest(const TTask* aTask) const;
  void Clear();

  std::vector<std::unique_ptr<TGaIndividual>> thePopulation;
  std::vector<std::unique_ptr<TGaIndividual>> theBestIndividuals;
  std::int32_t thePopulationCount = 0;
  std::int64_t theBestIndividualId = -1;
  std::int32_t theNotBetterPopulationCount = 0;
  std::int32_t thePopulationResetCount = 0;
  std::int32_t theResetPopulationPatience = 5;
  std::int32_t theGiveUpPatience = 10;
  std::int64_t theNextId = 1;
  bool theStarted = false;
  std::mt19937 theRandom{20240601};
};
