// The working strip stack of the strip search and what becomes of it: a stack turned into a finished layout
// candidate, checked, scored and kept as the incumbent when it is better, and the required anchor tried as a strip
// of its own on top of the stack.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Search/uKvVelmarStripSearch.h"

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
