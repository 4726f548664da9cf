// The end of a belt-roll run's base search: every finalist (the incumbent and each base contender) gets a late fill
// that keeps its strips and puts further belts into its free area, accepted only when the finished copies say the
// fill gained; then the finalists are compared and one layout is chosen to hand over.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Velmar/Finish/uKvVelmarFinalizeCopy.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Search/uKvVelmarBaseTrace.h"
#include "Velmar/Search/uKvVelmarContenders.h"

// The fill of a late fill: a new layout holding aBase's strips and more, or null.
using TVelmarLateFill = std::function<std::unique_ptr<TVelmarOptimizerCandidate>(const TVelmarOptimizerCandidate&)>;

// What the finalist choice reads of its run. The pointers are not owned and must outlive it.
struct TVelmarFinalistSetup {
  const TVelmarJudgeSettings* Judge = nullptr;
  TVelmarCandidateFinisher* Finisher = nullptr;
  const TVelmarBaseTrace* Trace = nullptr;
  // The run's base contenders; null when the run keeps none.
  TVelmarContenders* Contenders = nullptr;
  // The run's late-fill switch, and whether it was forced on.
  bool LateFill = false;
  bool LateFillForced = false;
  // The planning units on offer.
  std::int64_t OfferedMandatory = 0;
  std::int64_t OfferedOptional = 0;
  TVelmarLateFill Fill;
};

class TVelmarFinalists {
 public:
  TVelmarFinalists(TKvVelmarOptimizer& aOptimizer, const TVelmarFinalistSetup& aSetup)
      : theOptimizer(aOptimizer), theSetup(aSetup) {}

  // Both mandatory and optional units on offer under a threshold: the fill runs twice, mandatory belts first.
  bool Mixed() const;
  // The late fill of aBase with the budgets and time limits lent from now on (all put back afterwards); true with
  // an accepted fill in aResult.
  bool RunLateFill(const TVelmarOptimizerCandidate* aBase, std::unique_ptr<TVelmarOptimizerCandidate>& aResult);
  // Compares the finished copies of the fill and its base; on acceptance aCandidate becomes its finished copy.
  bool LateFillVerdict(std::unique_ptr<TVelmarOptimizerCandidate>& aCandidate, const TVelmarOptimizerCandidate* aBase);
  // Shares the budgets and time limits out among the finalists, fills and compares them; true when aResult holds
  // the layout to hand over.
  bool SelectFinalist(const TVelmarOptimizerCandidate* aIncumbent, std::unique_ptr<TVelmarOptimizerCandidate>& aResult);
  // 1 while the mandatory belts of a mixed run are filled in, 2 while the optional ones are, else 0.
  int Stage() const { return theStage; }

 private:
  bool Expired() const;
  bool LateFillAllowed() const;
  void BaseTrace(const std::string& aText) const;
  std::unique_ptr<TVelmarOptimizerCandidate> FinalizedCopy(const TVelmarOptimizerCandidate* aSource,
                                                           const char* aKind) const;
  bool StagedVerdict(const TVelmarOptimizerCandidate& aFill, const TVelmarOptimizerCandidate& aBase) const;
  bool FillStage(int aStage, const TVelmarOptimizerCandidate* aBase, std::unique_ptr<TVelmarOptimizerCandidate>& aOut);
  bool ContenderStage(const TVelmarOptimizerCandidate* aIncumbent, bool aLate,
                      std::unique_ptr<TVelmarOptimizerCandidate>& aResult);

  TKvVelmarOptimizer& theOptimizer;
  const TVelmarFinalistSetup& theSetup;
  int theStage = 0;
};
