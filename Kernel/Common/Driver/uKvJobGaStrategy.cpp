/*
 * Searches for a good job result by breeding: an individual combines a try configuration, a sheet
 * order and a piece order, and its fitness comes from the task that ran it. Start fills the first
 * population and Register gives each individual its task. Once every task of the host has
 * finished, OnTaskFinished calls FinishPopulation, which ranks the individuals and then stops,
 * starts again at random or breeds children. Individuals hold plain pointers to tasks, so
 * OnTaskRemoved has to drop them from thePopulation and theBestIndividuals when a task goes.
 */
#include "Driver/uKvJobGaStrategy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>

#include "Driver/uKvBestSolutionsStore.h"
#include "Driver/uTaskNote.h"
#include "uZrApplication.h"
#include "uZrDebugOutput.h"
#include "uZrExceptions.h"
#include "uZrLog.h"

namespace {

constexpr const char* cUnit = "Kernel/Common/uKvJobGaStrategy";
// Neighbours in the ranking whose fitness differs by less than this count as duplicates in
// FinishPopulation.
constexpr double cSameFitness = 0.0000001;
// The optimisation levels a mutation may flip (never the genetic or adaptive level).
constexpr TOptimizationLevel cFlippableLevels[] = {olPredict,      olLastSheetOptimization, olGrouping,
                                                   olFirstFullFit, olOnlyFastMethod,        olEqualAndMoreEqual};

// Order crossover of two orders holding the same multiset: the slice [aFrom, aTo) of aA in place, the rest filled
// in aB's order with what the slice has not used up.
template <typename T, typename TKey>
std::vector<T> OrderCrossover(const std::vector<T>& aA, const std::vector<T>& aB, std::size_t aFrom, std::size_t aTo,
                              TKey aKey) {
  // Counting per key keeps repeated entries right. With aA = 1 2 3 4, aB = 4 3 2 1 and the slice
  // [1, 3), 2 and 3 stay in place, the counts leave 1 and 4, aB supplies them as 4 1, and the
  // child is 4 2 3 1.
  std::map<decltype(aKey(aA[0])), std::int32_t> lLeft;
  for (const T& lItem : aA) ++lLeft[aKey(lItem)];
  for (std::size_t i = aFrom; i < aTo; ++i) --lLeft[aKey(aA[i])];
  std::vector<T> lFill;
  for (const T& lItem : aB) {
    auto lIt = lLeft.find(aKey(lItem));
    if (lIt != lLeft.end() && lIt->second > 0) {
      --lIt->second;
      lFill.push_back(lItem);
    }
  }
  std::vector<T> lChild;
  std::size_t lNext = 0;
  for (std::size_t i = 0; i < aA.size(); ++i) {
    if (i >= aFrom && i < aTo)
      lChild.push_back(aA[i]);
    else if (lNext < lFill.size())
      lChild.push_back(lFill[lNext++]);
    else
      lChild.push_back(aA[i]);  // aB did not hold the same multiset: keep aA's entry
  }
  return lChild;
}

// The members of PieceKey as one value, equal exactly when the texts are: the lists of many piece kinds are
// matched without formatting a text for each entry.
using TPieceIdentity = std::tuple<std::int64_t, std::int32_t, std::uint16_t, bool, std::int32_t>;

// Must name the same fields as PieceKey: crossover and the matching against the host's list go by
// this value, while the text serves the error message.
TPieceIdentity IdentityOf(const TKvPieceConfig& aItem) {
  return {aItem.Id, aItem.Count, aItem.Rotation, aItem.Mirrored, aItem.Order};
}

struct TPieceIdentityHash {
  std::size_t operator()(const TPieceIdentity& aKey) const {
    std::uint64_t h = static_cast<std::uint64_t>(std::get<0>(aKey)) * 0x9E3779B97F4A7C15ULL;
    // The casts through uint32 keep a negative count or order from spreading its sign over the
    // upper bits. Overlapping fields can collide, which costs time but no correctness, as the map
    // compares the whole tuple.
    h ^= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(std::get<1>(aKey))) << 24) ^
         (std::uint64_t{std::get<2>(aKey)} << 8) ^ (std::get<3>(aKey) ? 1u : 0u) ^
         (static_cast<std::uint64_t>(static_cast<std::uint32_t>(std::get<4>(aKey))) << 40);
    h ^= h >> 29;
    return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ULL);
  }
};

// The host's start formats with the entries of equal key chained in list order, so that each entry of an order
// takes the first entry of its key not yet taken, as CreatePieceOrder does, without a text per entry.
class THostPieceKeys {
 public:
  // Builds one chain per key in a single pass, lLast holding each chain's tail under the index of
  // its first entry. For keys A B A, theFirst becomes 0 1 0 and theNext 2 -1 -1. Only indices are
  // stored, so they fit just the list given here, in its present order.
  explicit THostPieceKeys(const TKvPieceConfigList& aHost)
      : theFirst(static_cast<std::size_t>(aHost.Count())), theNext(static_cast<std::size_t>(aHost.Count()), -1) {
    theFirstOf.reserve(static_cast<std::size_t>(aHost.Count()));
    std::vector<std::int32_t> lLast(static_cast<std::size_t>(aHost.Count()), -1);
    for (std::int32_t i = 0; i < aHost.Count(); ++i) {
      const auto [lIt, lNew] = theFirstOf.try_emplace(IdentityOf(aHost[i]), i);
      const std::int32_t lFirst = lIt->second;
      theFirst[static_cast<std::size_t>(i)] = lFirst;
      if (!lNew) theNext[static_cast<std::size_t>(lLast[static_cast<std::size_t>(lFirst)])] = i;
      lLast[static_cast<std::size_t>(lFirst)] = i;
    }
  }

  // Every key's first entry is free again.
  void Restart() {
    // theTake is empty until the first Restart, which must therefore come before Take and
    // TakeLike. Slots of later entries of a key are not set, because TakeOfKey is reached with
    // first entries only.
    theTake.resize(theFirst.size());
    for (std::size_t i = 0; i < theFirst.size(); ++i)
      if (theFirst[i] == static_cast<std::int32_t>(i)) theTake[i] = static_cast<std::int32_t>(i);
  }
  // The first entry not yet taken of the key that aItem has (taking it), or -1.
  std::int32_t Take(const TKvPieceConfig& aItem) {
    const auto lIt = theFirstOf.find(IdentityOf(aItem));
    return lIt == theFirstOf.end() ? -1 : TakeOfKey(lIt->second);
  }
  // As Take for the key of the host's entry aIndex.
  std::int32_t TakeLike(std::int32_t aIndex) { return TakeOfKey(theFirst[static_cast<std::size_t>(aIndex)]); }

 private:
  // Hands out the chain from its head: for keys A B A, asking for A yields 0, then 2, then -1 from
  // there on until Restart.
  std::int32_t TakeOfKey(std::int32_t aFirst) {
    std::int32_t& lTake = theTake[static_cast<std::size_t>(aFirst)];
    const std::int32_t lResult = lTake;
    if (lResult >= 0) lTake = theNext[static_cast<std::size_t>(lResult)];
    return lResult;
  }

  std::unordered_map<TPieceIdentity, std::int32_t, TPieceIdentityHash> theFirstOf;
  std::vector<std::int32_t> theFirst;  // per entry, the first entry of its key
  std::vector<std::int32_t> theNext;   // per entry, the next one of its key, or -1
  std::vector<std::int32_t> theTake;   // per first entry of a key, the next one to take, or -1
};

std::vector<TKvPieceConfig> Items(const TKvPieceConfigList& aList) {
  return std::vector<TKvPieceConfig>(aList.Items().begin(), aList.Items().end());
}

TKvPieceConfigList ListOf(const std::vector<TKvPieceConfig>& aItems) {
  TKvPieceConfigList lList;
  for (const TKvPieceConfig& lItem : aItems) lList.Add(lItem);
  return lList;
}

}  // namespace

TKvGaJobStrategy::TKvGaJobStrategy(TKvJobStrategyHost& aHost) : TKvJobStrategy(aHost) {}

TKvGaJobStrategy::~TKvGaJobStrategy() {
  // A destructor cannot raise: the failed assertion is reported and the lists go with the strategy.
  if (!thePopulation.empty() || !theBestIndividuals.empty())
    ZrDebugOutput(fmt::format("Assertion failed ({}): genetic strategy destroyed with live individuals\n", cUnit));
}

bool TKvGaJobStrategy::Handles(const TTryConfig& aTryConfig) { return aTryConfig.theOptimizationLevels.Contains(olAI); }

std::int32_t TKvGaJobStrategy::PreparationStepsFor(const TTryConfig& aTryConfig) {
  return aTryConfig.GetGaIndividuals();
}

std::int32_t TKvGaJobStrategy::Individuals() const { return FHost->GetTryConfig().GetGaIndividuals(); }
std::int32_t TKvGaJobStrategy::Populations() const { return FHost->GetTryConfig().GetGaPopulations(); }

bool TKvGaJobStrategy::BreakSignaled() const {
  return FHost->GetBreakSignaled() || FHost->GetOptimizationBreakSignaled();
}

void TKvGaJobStrategy::Start() {
  // Only the lists and counters start afresh; theNextId runs on, so ids given out earlier are not
  // reused. theStarted must be true before the first task is registered, since OnTaskFinished
  // ignores every call until then.
  Clear();
  thePopulationCount = 0;
  theBestIndividualId = -1;
  theNotBetterPopulationCount = 0;
  thePopulationResetCount = 0;
  theStarted = true;
  GeneratePopulation();
}

float TKvGaJobStrategy::ScaleProgress(float aRawWork) {
  // A try whose AI level is unknown, or that asks for no individual, has nothing to scale by.
  double lTotal = 0;
  try {
    lTotal = double(Populations()) * double(Individuals());
  } catch (const Exception&) {
    return 0.0f;
  }
  if (!(lTotal > 0)) return 0.0f;
  // With 4 populations of 25 individuals lTotal is 100, so a raw work of 5000 gives 50. The clamp
  // holds the result at 100 when more work is reported than was planned.
  return static_cast<float>(std::clamp(double(aRawWork) / lTotal, 0.0, 100.0));
}

void TKvGaJobStrategy::Stop() {
  // Lowered first, so that a task ending later starts no new population. Clear drops the
  // individuals but deletes no task, and it has to run before destruction, which reports
  // individuals still listed.
  theStarted = false;
  Clear();
}

void TKvGaJobStrategy::Clear() {
  thePopulation.clear();
  theBestIndividuals.clear();
}

void TKvGaJobStrategy::OnTaskRemoved(TTask* aTask) {
  // Both lists are searched, as an elite individual lives in theBestIndividuals while its
  // successors run. Register also calls this to take back an individual whose registration failed.
  const auto lOf = [aTask](const std::unique_ptr<TGaIndividual>& aI) { return aI->theTask == aTask; };
  std::erase_if(thePopulation, lOf);
  std::erase_if(theBestIndividuals, lOf);
}

bool TKvGaJobStrategy::IsBest(const TTask* aTask) const {
  return std::any_of(theBestIndividuals.begin(), theBestIndividuals.end(),
                     [aTask](const std::unique_ptr<TGaIndividual>& aI) { return aI->theTask == aTask; });
}

void TKvGaJobStrategy::OnTaskFinished(TTask* aTask, TTaskState) {
  if (!theStarted || BreakSignaled() || !FHost->GetTryConfig().theOptimizationLevels.Contains(olAI)) return;
  // Only the end that leaves no task running closes the population; earlier ends return here.
  // Tasks of the host that this strategy did not spawn delay it as well.
  if (!FHost->AllTasksFinished()) return;
  FinishPopulation(aTask);
}

// ---- Population ------------------------------------------------------------------------------------------------

std::string TKvGaJobStrategy::PieceKey(const TKvPieceConfig& aItem) {
  return fmt::format("{}|{}|{}|{}|{}", aItem.Id, aItem.Count, aItem.Rotation, aItem.Mirrored ? 1 : 0, aItem.Order);
}

TKvPieceConfigList TKvGaJobStrategy::CreatePieceOrder(const TKvPieceConfigList& aSource) const {
  const TKvPieceConfigList& lHost = FHost->GetStartFormats();
  if (aSource.Count() != lHost.Count())
    throw Exception(fmt::format("CreatePieceOrder: piece config count mismatch (source={}, host={}).", aSource.Count(),
                                lHost.Count()));
  // Each host entry is taken at most once and the counts are equal, so the result is a permutation
  // of the host's start formats. It holds the host's own entries, not those of aSource; an unknown
  // key or one asked for too often throws.
  THostPieceKeys lKeys(lHost);
  lKeys.Restart();
  TKvPieceConfigList lResult;
  for (const TKvPieceConfig& lItem : aSource.Items()) {
    const std::int32_t lAt = lKeys.Take(lItem);
    if (lAt < 0)
      throw Exception(
          fmt::format("CreatePieceOrder: piece config {} not found/exhausted in Host.StartFormats.", PieceKey(lItem)));
    lResult.Add(lHost[lAt]);
  }
  return lResult;
}

void TKvGaJobStrategy::GeneratePopulation() {
  ++thePopulationCount;
  const std::int32_t lCount = Individuals();
  // The start order first, ordered by format id (stable), then random permutations. An order is one of the host's
  // entries, each position then taking the first entry of its key left (CreatePieceOrder of that order).
  const TKvPieceConfigList& lHost = FHost->GetStartFormats();
  std::vector<std::int32_t> lStart(static_cast<std::size_t>(lHost.Count()));
  for (std::int32_t i = 0; i < lHost.Count(); ++i) lStart[static_cast<std::size_t>(i)] = i;
  std::stable_sort(lStart.begin(), lStart.end(),
                   [&](std::int32_t aA, std::int32_t aB) { return lHost[aA].Id < lHost[aB].Id; });
  THostPieceKeys lKeys(lHost);
  for (std::int32_t i = 0; i < lCount && !BreakSignaled(); ++i) {
    auto lI = std::make_unique<TGaIndividual>();
    lI->theTryConfig = FHost->GetTryConfig();
    lI->theSheetOrder = FHost->GetStartSheets();
    std::vector<std::int32_t> lPieces = lStart;
    // Only the first individual of a run's first population keeps the sorted order; after a reset
    // every individual is random. Strategies 1 and 2 are soFromLarge and soFromSmall in Register,
    // so a try with soRandom also begins with soFromLarge here. Shuffled individuals need 0,
    // soCustom.
    if (i == 0 && thePopulationResetCount == 0) {
      lI->theStrategy = lI->theTryConfig.theSheetOrder == soFromSmall ? 2 : 1;
    } else {
      std::shuffle(lI->theSheetOrder.begin(), lI->theSheetOrder.end(), theRandom);
      std::shuffle(lPieces.begin(), lPieces.end(), theRandom);
      lI->theStrategy = 0;
    }
    // The previous individual has used up every chain. Taking by key puts equal entries in host
    // order, so orders that differ only in which of two equal entries comes first give the same
    // list.
    lKeys.Restart();
    for (const std::int32_t lAt : lPieces) lI->thePieceOrder.Add(lHost[lKeys.TakeLike(lAt)]);
    Register(std::move(lI));
  }
}

void TKvGaJobStrategy::Register(std::unique_ptr<TGaIndividual> aIndividual) {
  TGaIndividual& lI = *aIndividual;
  lI.theId = theNextId++;
  static constexpr TSheetOrder cOrders[] = {soCustom, soFromLarge, soFromSmall};
  // An index outside 0 to 2 leaves the sheet order of the try configuration as it is.
  if (lI.theStrategy >= 0 && lI.theStrategy < 3) lI.theTryConfig.theSheetOrder = cOrders[lI.theStrategy];
  std::unique_ptr<TTask> lTask =
      FHost->SpawnDetachedTask(lI.theTryConfig, lI.theSheetOrder, lI.thePieceOrder, thePopulationCount);
  // RegisterTask may run callbacks that destroy the task, and lRaw must not be touched after that.
  // The handler on the task's destruction clears FAlive; it holds a weak pointer, so it does
  // nothing if it outlives the probe.
  auto lProbe = std::make_shared<TGaTaskLifetimeProbe>();
  const std::weak_ptr<TGaTaskLifetimeProbe> lWeak = lProbe;
  TTask* lRaw = lTask.get();
  lRaw->OnDestroy().Add(lProbe.get(), [lWeak](TTask*) {
    if (const auto lP = lWeak.lock()) lP->FAlive = false;
  });
  lI.theTask = lRaw;
  // Listed before the registration, so that a callback from RegisterTask finds the individual and
  // OnTaskRemoved can erase it. After this line lI may be gone and must not be used.
  thePopulation.push_back(std::move(aIndividual));
  TTask* const lRegistered = FHost->RegisterTask(std::move(lTask), true);
  // Has to come before any use of lRaw, including the removal of the handler below.
  if (!lProbe->FAlive) {
    OnTaskRemoved(lRaw);
    throw Exception("RegisterTask callback removed the GA individual task");
  }
  lRaw->OnDestroy().Remove(lProbe.get());
  if (lRegistered == nullptr) {
    OnTaskRemoved(lRaw);
    throw Exception("RegisterTask rejected a forced GA individual registration");
  }
}

void TKvGaJobStrategy::TakeOverExternals() {
  TKvBestSolutionsStore* lStore = FHost->GetBestSolutionsStore();
  if (lStore == nullptr) return;
  for (std::int32_t i = 0; i < lStore->GetCount(); ++i) {
    TTask* lTask = lStore->GetItem(i);
    // Takes in kept tasks that are still with the job and that no individual stands for yet. As
    // externals they can be parents, but RebuildBest does not make them elite and FinishPopulation
    // does not delete their tasks.
    if (lTask == nullptr || FHost->IndexOfTask(lTask) < 0) continue;
    const auto lHas = [lTask](const std::unique_ptr<TGaIndividual>& aI) { return aI->theTask == lTask; };
    if (std::any_of(thePopulation.begin(), thePopulation.end(), lHas) ||
        std::any_of(theBestIndividuals.begin(), theBestIndividuals.end(), lHas))
      continue;
    auto lI = std::make_unique<TGaIndividual>();
    lI->theId = theNextId++;
    lI->theTask = lTask;
    lI->theExternal = true;
    lI->theTryConfig = lTask->GetTryConfig();
    lI->theSheetOrder = lTask->GetStartSheets();
    try {
      lI->thePieceOrder = CreatePieceOrder(lTask->GetStartFormats());
    } catch (const Exception&) {
      continue;  // a task of another demand cannot be bred from
    }
    thePopulation.push_back(std::move(lI));
  }
}

void TKvGaJobStrategy::RankPopulation() {
  // The notes are ranked among the finished tasks of the population, so that the ranges of the note are those
  // of the population.
  TKvBestSolutionsStore lStore(static_cast<std::int32_t>(thePopulation.size()) + 1);
  for (const auto& lI : thePopulation)
    if (lI->theTask != nullptr && lI->theTask->GetState() == tsFinished && lStore.IndexOf(lI->theTask) < 0)
      lStore.CheckSolution(lI->theTask);
  // A second pass is needed because each added task can shift the ranges and so the scores of
  // those before it. An individual without a finished task gets minus infinity and sorts last.
  for (const auto& lI : thePopulation) {
    const std::int32_t lAt = lI->theTask != nullptr ? lStore.IndexOf(lI->theTask) : -1;
    lI->theFitness = lAt < 0 ? -std::numeric_limits<double>::infinity() : lStore.FinalScore(lStore.GetNote(lAt));
  }
}

const TGaIndividual* TKvGaJobStrategy::SelectParent(const TGaIndividual* aOther, std::int32_t aMinTaskIndex,
                                                    bool aRestricted) {
  const std::int64_t lN = static_cast<std::int64_t>(thePopulation.size());
  if (lN == 0) return nullptr;
  // Draws by rank: of N individuals the first has weight N and the last 1, so thePopulation must
  // stand best first. For N = 4 the draw is 0 to 9; a draw of 7 passes the sums 4 and 7 and stops
  // at 9, the third individual.
  std::uniform_int_distribution<std::int64_t> lDraw(0, lN * (lN + 1) / 2 - 1);
  const std::int64_t lR = lDraw(theRandom);
  std::int64_t lSum = 0;
  for (std::int64_t i = 0; i < lN; ++i) {
    lSum += lN - i;
    if (lSum > lR) {
      const TGaIndividual* lPick = thePopulation[static_cast<std::size_t>(i)].get();
      // A restricted draw fails instead of drawing again, and the caller repeats it. With
      // aMinTaskIndex 0 it refuses aOther and individuals whose task has left the job.
      if (aRestricted &&
          (lPick == aOther || lPick->theTask == nullptr || FHost->IndexOfTask(lPick->theTask) < aMinTaskIndex))
        return nullptr;
      return lPick;
    }
  }
  return nullptr;
}

std::unique_ptr<TGaIndividual> TKvGaJobStrategy::Crossover(const TGaIndividual& aA, const TGaIndividual& aB) {
  auto lChild = std::make_unique<TGaIndividual>();
  // The settings come from aA alone; slot count and strategy are tossed for separately, and sheets
  // and pieces get cuts of their own.
  lChild->theTryConfig = aA.theTryConfig;
  lChild->theSlotCount = Chance(50) ? aA.theSlotCount : aB.theSlotCount;
  lChild->theStrategy = Chance(50) ? aA.theStrategy : aB.theStrategy;
  const auto lCut = [this](std::size_t aSize, std::size_t& aFrom, std::size_t& aTo) {
    // The upper bound is included, as aTo is exclusive. Equal positions give an empty slice, and
    // the child then follows aB throughout; 0 and aSize copy aA.
    std::uniform_int_distribution<std::size_t> lPos(0, aSize);
    aFrom = lPos(theRandom);
    aTo = lPos(theRandom);
    if (aFrom > aTo) std::swap(aFrom, aTo);
  };
  std::size_t lFrom = 0, lTo = 0;
  lChild->theSheetOrder = aA.theSheetOrder;
  if (!aA.theSheetOrder.empty()) {
    lCut(aA.theSheetOrder.size(), lFrom, lTo);
    lChild->theSheetOrder =
        OrderCrossover(aA.theSheetOrder, aB.theSheetOrder, lFrom, lTo, [](std::int64_t aId) { return aId; });
  }
  const std::vector<TKvPieceConfig> lA = Items(aA.thePieceOrder), lB = Items(aB.thePieceOrder);
  lChild->thePieceOrder = aA.thePieceOrder;
  if (!lA.empty()) {
    lCut(lA.size(), lFrom, lTo);
    lChild->thePieceOrder = ListOf(OrderCrossover(lA, lB, lFrom, lTo, &IdentityOf));
  }
  return lChild;
}

bool TKvGaJobStrategy::Chance(std::int32_t aPercent) {
  std::uniform_int_distribution<std::int32_t> lDraw(0, 99);
  // The draw is 0 to 99, so 5 holds for 0 to 4, five cases in a hundred, and 100 or more holds for
  // every draw.
  return lDraw(theRandom) < aPercent;
}

void TKvGaJobStrategy::Mutate(TGaIndividual& aChild, std::int32_t aRadiation) {
  TTryConfig& lTry = aChild.theTryConfig;
  const auto lRandom = [this](std::int32_t aLow, std::int32_t aHigh) {
    return std::uniform_int_distribution<std::int32_t>(aLow, aHigh)(theRandom);
  };
  // aRadiation is a percentage tossed anew for each change, so a child may get several of them or
  // none.
  if (Chance(aRadiation)) aChild.theStrategy = lRandom(0, 2);
  // Averages with a draw, pulling the value towards 0 to 100: 400 and a draw of 100 give 250.
  // Values from 1001 up stay untouched.
  if (Chance(aRadiation) && lTry.theLastPaneFastMet < 1001)
    lTry.theLastPaneFastMet = (lTry.theLastPaneFastMet + lRandom(0, 100)) / 2;
  if (Chance(aRadiation) && lTry.theNextStepTries < 11)
    lTry.theNextStepTries = std::max(1, (lTry.theNextStepTries + lRandom(1, 10) + 1) / 2);
  if (Chance(aRadiation)) {
    const std::int32_t lFlips = lRandom(1, 2);
    for (std::int32_t i = 0; i < lFlips; ++i) {
      // Two flips may hit the same level, and the second then undoes the first.
      const TOptimizationLevel lLevel = cFlippableLevels[lRandom(0, std::size(cFlippableLevels) - 1)];
      if (lTry.theOptimizationLevels.Contains(lLevel))
        lTry.theOptimizationLevels.Exclude(lLevel);
      else
        lTry.theOptimizationLevels.Include(lLevel);
    }
  }
  if (Chance(aRadiation)) lTry.theSwitchSheetOrderThreshold = lRandom(0, 99999);
  if (Chance(aRadiation)) {
    // The largest int is replaced by 10, because adding up to 3 to it would overflow. The floor
    // holds small values at 1: 1 with a draw of -3 gives 1, not -2.
    const std::int32_t lBase =
        lTry.theFirstStepTries == std::numeric_limits<std::int32_t>::max() ? 10 : lTry.theFirstStepTries;
    lTry.theFirstStepTries = std::max(1, lBase + lRandom(-3, 3));
  }
  const auto lOrderChange = [&] {
    std::vector<TKvPieceConfig> lPieces = Items(aChild.thePieceOrder);
    const bool lPiecesQualify = lPieces.size() > 1, lSheetsQualify = aChild.theSheetOrder.size() > 1;
    if (!lPiecesQualify && !lSheetsQualify) {
      ZrApplication().Log().Debug("No order mutation applies with radiation = {}", aRadiation);
      return;
    }
    // A list of one entry has no other order, so the toss between pieces and sheets happens only
    // when both have two or more.
    const bool lOnPieces = lPiecesQualify && (!lSheetsQualify || Chance(50));
    const auto lChange = [&](auto& aList) {
      const std::int32_t lLast = static_cast<std::int32_t>(aList.size()) - 1;
      const std::int32_t lA = lRandom(0, lLast), lB = lRandom(0, lLast);
      if (Chance(50)) {
        std::swap(aList[lA], aList[lB]);
      } else {
        // Moves one entry: for 1 2 3 4 with lA = 0 and lB = 2, the erase leaves 2 3 4 and the
        // insert gives 2 3 1 4. lB may be the old last index, which is then the end of the
        // shortened list. Equal positions change nothing.
        auto lItem = aList[lA];
        aList.erase(aList.begin() + lA);
        aList.insert(aList.begin() + lB, lItem);
      }
    };
    if (lOnPieces) {
      lChange(lPieces);
      aChild.thePieceOrder = ListOf(lPieces);
    } else {
      lChange(aChild.theSheetOrder);
    }
  };
  if (Chance(aRadiation)) lOrderChange();
  if (Chance(aRadiation)) aChild.theSlotCount = 1;
  // Independent of aRadiation, so a child can get a new order even at the lowest rate, and a
  // second one on top of the change above.
  if (Chance(80)) lOrderChange();
}

void TKvGaJobStrategy::RebuildBest() {
  // A tenth of the individuals, rounded, but at least one: 25 give 3 and 4 give 1. They are taken
  // from the front, so thePopulation must already be ranked; the emptied places are erased
  // afterwards.
  const std::size_t lWanted = static_cast<std::size_t>(std::max<long>(1, std::lround(double(Individuals()) / 10.0)));
  std::vector<std::unique_ptr<TGaIndividual>> lBest;
  for (auto& lI : thePopulation) {
    if (lBest.size() >= lWanted) break;
    if (lI && !lI->theExternal && lI->theTask != nullptr) lBest.push_back(std::move(lI));
  }
  std::erase_if(thePopulation, [](const std::unique_ptr<TGaIndividual>& aI) { return !aI; });
  theBestIndividuals = std::move(lBest);
}

void TKvGaJobStrategy::FinishPopulation(TTask* aFinished) {
  // The elite of the earlier populations competes again, ahead of the new individuals on equal fitness.
  thePopulation.insert(thePopulation.begin(), std::make_move_iterator(theBestIndividuals.begin()),
                       std::make_move_iterator(theBestIndividuals.end()));
  theBestIndividuals.clear();
  TakeOverExternals();
  RankPopulation();
  std::stable_sort(thePopulation.begin(), thePopulation.end(),
                   [](const auto& aA, const auto& aB) { return aA->theFitness > aB->theFitness; });
  // Of two near-equal neighbours the one ranked first stays, and the thinning ends at five
  // individuals. Two at minus infinity differ by NaN, which fails the comparison, so both stay.
  for (std::size_t i = 1; i < thePopulation.size() && thePopulation.size() > 5;) {
    if (std::abs(thePopulation[i - 1]->theFitness - thePopulation[i]->theFitness) < cSameFitness)
      thePopulation.erase(thePopulation.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
  if (!thePopulation.empty()) {
    // Going by id rather than by score, a new individual in front resets the count, while the same
    // one in front again adds to it.
    if (thePopulation.front()->theId == theBestIndividualId) {
      ++theNotBetterPopulationCount;
    } else {
      theNotBetterPopulationCount = 0;
      theBestIndividualId = thePopulation.front()->theId;
    }
  }

  // Running out of reset patience alone does not end the run: it leads to a random restart below,
  // and that can happen at most theGiveUpPatience + 1 times in a run. The limit on populations and
  // a break end it regardless.
  const bool lGoOn =
      !BreakSignaled() && thePopulationCount < Populations() &&
      (theNotBetterPopulationCount <= theResetPopulationPatience || thePopulationResetCount <= theGiveUpPatience);
  if (!lGoOn) {
    // The run stops here: the finished tasks stay with the job.
    theStarted = false;
    Clear();
    return;
  }
  RebuildBest();
  // The parents are the elite and the rest of the ranked population; the rest goes with this breeding.
  std::vector<std::unique_ptr<TGaIndividual>> lParents = std::move(thePopulation);
  thePopulation.clear();

  // The elite stays in theBestIndividuals and meets the random newcomers at the next ranking.
  // theNotBetterPopulationCount is left as it is, so if none of them takes the lead, the next
  // population is random again.
  if (theNotBetterPopulationCount > theResetPopulationPatience) {
    ++thePopulationResetCount;
    GeneratePopulation();
  } else {
    ++thePopulationCount;
    std::vector<std::unique_ptr<TGaIndividual>> lPool;
    // The pool is made of copies, since theBestIndividuals and lParents are still needed for the
    // clean-up below. The elite goes in first, which gives it the highest weights in SelectParent.
    for (const auto& lI : theBestIndividuals) lPool.push_back(std::make_unique<TGaIndividual>(*lI));
    for (const auto& lI : lParents) lPool.push_back(std::make_unique<TGaIndividual>(*lI));
    std::vector<std::unique_ptr<TGaIndividual>> lChildren;
    std::swap(thePopulation, lPool);  // SelectParent draws from thePopulation
    // Mutation grows with stagnation: 5 percent after a new best, 20 percent after three
    // populations without one.
    const std::int32_t lRadiation = theNotBetterPopulationCount * 5 + 5;
    while (static_cast<std::int32_t>(lChildren.size()) < Individuals() && !BreakSignaled() && !thePopulation.empty()) {
      const TGaIndividual* lA = nullptr;
      const TGaIndividual* lB = nullptr;
      for (std::int32_t lTry = 0; lTry < 10 && lA == nullptr; ++lTry) lA = SelectParent(nullptr, 0, true);
      // An unrestricted draw on a non-empty population returns someone, so neither parent is null.
      // lB may then be lA itself, and the child differs from it through Mutate only.
      if (lA == nullptr) lA = SelectParent(nullptr, 0, false);
      for (std::int32_t lTry = 0; lTry < 10 && lB == nullptr; ++lTry) lB = SelectParent(lA, 0, true);
      if (lB == nullptr) lB = SelectParent(lA, 0, false);
      std::unique_ptr<TGaIndividual> lChild = Crossover(*lA, *lB);
      Mutate(*lChild, lRadiation);
      // Throws if the pieces are no longer exactly those of the host.
      lChild->thePieceOrder = CreatePieceOrder(lChild->thePieceOrder);
      lChildren.push_back(std::move(lChild));
    }
    // The children are registered only after all are bred, because Register appends to the very
    // list the parents were drawn from.
    thePopulation.clear();
    for (auto& lChild : lChildren) Register(std::move(lChild));
  }

  // Tasks of the old population that are not elite are deleted (the finished task itself is left to the job).
  for (const auto& lI : lParents) {
    if (lI->theTask == nullptr || lI->theTask == aFinished || lI->theExternal || IsBest(lI->theTask)) continue;
    TTask* lTask = lI->theTask;
    const bool lInNew = std::any_of(thePopulation.begin(), thePopulation.end(),
                                    [lTask](const std::unique_ptr<TGaIndividual>& aI) { return aI->theTask == lTask; });
    // The task may have left the job in the meantime, hence the lookup. A callback from DeleteTask
    // to OnTaskRemoved edits the two member lists, not the local lParents walked here.
    if (!lInNew && FHost->IndexOfTask(lTask) >= 0) FHost->DeleteTask(lTask);
  }
  FHost->RunMoreTasks();
}
