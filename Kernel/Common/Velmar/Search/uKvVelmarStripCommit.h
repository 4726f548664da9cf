// The working strip stack of the strip search and what becomes of it: a stack turned into a finished layout
// candidate, checked, scored and kept as the incumbent when it is better, and the required anchor tried as a strip
// of its own on top of the stack. Also what the strip search reads of its run and what it hands back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Velmar/Finish/uKvVelmarMeasures.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Search/uKvVelmarRunSetup.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"

class TVelmarContenders;

// What the strip search reads of its run. The pointers are not owned and must outlive the search.
struct TVelmarStripSearchSetup {
  const TVelmarStripRules* Rules = nullptr;
  const TVelmarJudgeSettings* Judge = nullptr;
  const TVelmarRunSwitches* Switches = nullptr;
  // The piece count every candidate of the run carries: the units on offer.
  int PlanningUnitTotal = 0;
  // Mandatory coverage safety in the optional-priority mode: a layout that keeps a required anchor's place free
  // is held apart as a private seed.
  bool PrivatePrefix = false;
  // The run's base contenders (null: the run keeps none): the incumbent's potential follows every new incumbent,
  // and the layouts that do not become the incumbent are offered to them.
  TVelmarContenders* Contenders = nullptr;
};

// What the strip search hands back to its run.
struct TVelmarStripSearchResult {
  // In: the best layout so far (null: none); out: the best layout known when the search ends.
  std::unique_ptr<TKvVelmarCandidate> Incumbent;
  // A layout that keeps the required anchor's place free, kept apart from the incumbent.
  std::unique_ptr<TKvVelmarCandidate> PrivateSeed;
  bool PrivatePrefixStopped = false;
  // The optional-priority mode reached its hard work cap or hard deadline.
  bool HardExhausted = false;
  // How many stacks were turned into candidates, and how many of them became the incumbent.
  std::int64_t Commits = 0;
  std::int64_t Improvements = 0;
};

// The answers of a leaf evaluation.
enum TVelmarLeafOutcome : std::uint8_t { vloRejected = 0, vloCommitted = 1, vloStopped = 2 };
const char* VelmarLeafOutcomeName(int aOutcome);

struct TVelmarCommitAnswer {
  bool Built = false;
  bool Stopped = false;
  bool Improved = false;
};

class TVelmarStripStack {
 public:
  // The stack is the strip list of a working candidate that the optimiser's clone-unit count reads while the
  // stack lives. aResult receives the incumbent and the other answers of the search.
  TVelmarStripStack(TKvVelmarOptimizer& aOptimizer, const TVelmarStripSearchSetup& aSetup,
                    TVelmarStripSearchResult& aResult);
  ~TVelmarStripStack();
  TVelmarStripStack(const TVelmarStripStack&) = delete;
  TVelmarStripStack& operator=(const TVelmarStripStack&) = delete;

  const std::vector<TVelmarStrip>& Strips() const { return theWorking->Strips; }
  int Count() const { return static_cast<int>(theWorking->Strips.size()); }
  // The strip gets the next group id.
  void Push(TVelmarStrip aStrip);
  void Pop();

  // Turns the stack into a candidate and offers it; without aForce an empty stack builds nothing. aSkipCharge:
  // the caller has paid the clone units already.
  TVelmarCommitAnswer Commit(bool aForce, bool aSkipCharge);
  void MarkPrivatePrefixStopped() { theResult.PrivatePrefixStopped = true; }
  // Tries aAnchor alone as one strip of length aStripLength on top of the stack, at the cursor aY with
  // aRemainingWidth left across the roll: 0 rejected, 1 committed as a better layout, 2 stopped. Outside the
  // optional-priority mode and for an anchor without mandatory units the answer is 1 without a try.
  // In the residual mode the strip goes to the leaf evaluator instead, with aLeafIndex, the anchor's pending index,
  // as its one removal.
  int RequiredAnchorCheckpoint(const TPendingPiece& aAnchor, std::int64_t aStripLength, std::int64_t aY,
                               std::int64_t aRemainingWidth, int aLeafIndex = -1);
  // What evaluates a strip at the free leaf of the residual mode: 0 rejected, 1 committed, 2 stopped.
  using TLeafEvaluator = std::function<int(TVelmarStrip&, const std::vector<int>&, bool aPrepaid)>;
  void SetLeafEvaluator(TLeafEvaluator aEvaluator) { theLeafEvaluator = std::move(aEvaluator); }
  // What tries a strip option at once as the next strip of the stack, one level deeper into the search, with the
  // same answers (null: options are not tried while they are built).
  void SetStepEvaluator(TLeafEvaluator aEvaluator) { theStepEvaluator = std::move(aEvaluator); }
  const TLeafEvaluator& StepEvaluator() const { return theStepEvaluator; }

  TKvVelmarOptimizer& Optimizer() { return theOptimizer; }
  const TVelmarStripSearchSetup& Setup() const { return theSetup; }
  const TVelmarStripRules& Rules() const { return *theSetup.Rules; }
  const TKvVelmarCandidate* Incumbent() const { return theResult.Incumbent.get(); }
  TVelmarStripSearchResult& Result() { return theResult; }
  // Writes a required-obligation trace line when the run's trace switch is on.
  void RequiredTrace(const std::string& aText) const;

 private:
  bool StackFits() const;
  bool ChargeCommit(bool aPreserving, TVelmarCommitAnswer& aAnswer);
  std::unique_ptr<TVelmarOptimizerCandidate> BuildCandidate(bool aPreserving) const;
  void Offer(std::unique_ptr<TVelmarOptimizerCandidate> aCandidate, TVelmarCommitAnswer& aAnswer);
  bool CheckpointStrip(const TPendingPiece& aAnchor, std::int64_t aStripLength, std::int64_t aY,
                       std::int64_t aRemainingWidth, TVelmarStrip& aStrip) const;

  TKvVelmarOptimizer& theOptimizer;
  const TVelmarStripSearchSetup& theSetup;
  TVelmarStripSearchResult& theResult;
  std::unique_ptr<TKvVelmarCandidate> theWorking;
  const TKvVelmarCandidate* thePreviousWorking;
  TLeafEvaluator theLeafEvaluator;
  TLeafEvaluator theStepEvaluator;
};
