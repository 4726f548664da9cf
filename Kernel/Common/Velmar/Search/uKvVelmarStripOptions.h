// The strip options of one step of the strip search: which pending belts serve as anchors, the strips built around
// each of them, the best strip of each group kept and turned into an option, the order of the options and how many
// of them the search tries.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Velmar/Search/uKvVelmarSeriesSearch.h"
#include "Velmar/Search/uKvVelmarStripCommit.h"

// Keeps the best strip offered since the last clear and appends it to an option list when emitted. A strip that
// would end too close to another strip's end on the stack is dropped; so is one whose blocks cannot be paid, and one
// whose evaluation at once (the stack's step evaluator) was stopped. It takes the stages of a growing strip in the
// ordinary mode, where a strip is judged by its score alone.
class TVelmarStripOfferCollector : public IVelmarStripOfferSink {
 public:
  TVelmarStripOfferCollector(TVelmarStripStack& aStack, std::vector<TStripOption>& aOptions);
  void Offer(TVelmarStrip aStrip, std::vector<int> aRemoveIdx, double aScore) override;
  void ClearKept() override;
  void EmitKept() override;
  bool TakesStages() const override;
  bool OfferStage(const TVelmarStrip& aStrip, const std::vector<int>& aRemoveIdx, double aScore) override;
  void SettleStage(TVelmarStrip aStrip, std::vector<int> aRemoveIdx) override;

 private:
  bool EndTooClose(const TVelmarStrip& aStrip) const;
  bool BeatsKept(const TVelmarStrip& aStrip, double aScore) const;
  void NothingOwed() const;
  bool EvaluatesAtOnce(const TVelmarStrip& aStrip, const std::vector<int>& aRemoveIdx);
  TVelmarStripStack& theStack;
  std::vector<TStripOption>& theOptions;
  std::optional<TStripOption> theKept;
  // The score of the stage kept while its builder still grows it.
  std::optional<double> theOwedScore;
};

// Negative when option aA goes first: with aRegretEmpty (the tiers of an option without regret) the option with less
// regret first, then options holding the required anchor first (with aRequiredFirst), then the planning of the
// strips, then the rank method, then strip weight, consumed entries and score.
int CompareStripOptions(const TKvVelmarOptimizer& aOptimizer, const TStripOption& aA, const TStripOption& aB,
                        bool aRequiredFirst, bool aRollCountFirst, TStripRankMethod aRankMethod,
                        const TVelmarPlanningTiers* aRegretEmpty = nullptr);

// What a residual round tells the options of one of its leaves: whether the round holds a best branch yet, and the
// regret of an option in the leaf with the tiers an option without regret compares with (empty: the round has no
// regret prepared).
struct TVelmarLeafRound {
  std::function<bool()> HasBest;
  std::function<void(const TVelmarRect&, TStripOption&)> Regret;
  const TVelmarPlanningTiers* EmptyTiers = nullptr;
};

class TVelmarStripOptionGenerator {
 public:
  explicit TVelmarStripOptionGenerator(TVelmarStripStack& aStack) : theStack(aStack) {}

  // Appends the options of the position at aUsedWidth across the roll to aOptions, ordered and cut to the search
  // breadth. aNextStep: the stack already holds strips below.
  void GenerateStripOptions(const std::vector<TPendingPiece>& aPending, bool aNextStep,
                            std::vector<TStripOption>& aOptions, std::int64_t aUsedWidth);
  // The options of the free rectangle aLeaf of a fixed layout: the strips start at its top left and take at most its
  // width and length. The same anchors, order and breadth as at a position of the stack; in the residual rounds
  // while a required anchor is set, the anchor is tried alone at the leaf first, and aRound (may be null) tells
  // whether the round has its best already and orders the options by regret.
  void GenerateLeafOptions(const std::vector<TPendingPiece>& aPending, std::vector<TStripOption>& aOptions,
                           const TVelmarRect& aLeaf, const TVelmarLeafRound* aRound = nullptr);
  // Cleared after a continuation anchor produced options; set again when one produced none.
  bool ContinuationAdmission() const { return theContinuationAdmission; }

 private:
  // The state of one call.
  struct TCall;
  struct TContinuation {
    const TKvVelmarPiece* Source = nullptr;
    bool Rotated = false;
    bool Recorded = false;
    bool Armed = false;
  };
  using TTried = std::map<const TKvVelmarPiece*, std::uint8_t>;

  bool PendingFitsOrientation(TCall& aCall, int aIndex, bool aRotated, TPendingPiece& aOriented);
  bool Fits(TCall& aCall, int aIndex, bool aRotated);
  bool FitsAny(TCall& aCall, int aIndex);
  static bool TriesRotated(const TPendingPiece& aEntry);
  TTried* TriedDictionary(TCall& aCall, bool aRotated);
  void MarkAnchorTried(TCall& aCall, const TKvVelmarPiece* aSource, bool aRotated);
  void ExpandAnchor(TCall& aCall, int aIndex, bool aRotated);
  void ExpandBothWays(TCall& aCall, int aIndex);
  bool AddAnchorOption(TCall& aCall, int aIndex, bool aRotated, TTried* aTried, bool aContinuation = false);
  void AdmitContinuationOptions(TCall& aCall, std::size_t aFirst);
  bool StopTest(TCall& aCall);
  bool EqualToUrgent(TCall& aCall, int aIndex) const;
  void PlainAnchors(TCall& aCall);
  bool RequiredAnchorMode() const;
  void RequiredTrace(const std::string& aText) const;
  bool RequiredOption(TCall& aCall);
  bool RequiredOrientation(TCall& aCall, int aIndex, bool aRotated);
  void RequiredSourceAnchors(TCall& aCall);
  bool PriorityAnchorScan(TCall& aCall);
  void PriorityAnchors(TCall& aCall);
  void DominantAnchor(TCall& aCall);
  void OrderAndCut(TCall& aCall);
  void Generate(const std::vector<TPendingPiece>& aPending, bool aNextStep, std::vector<TStripOption>& aOptions,
                std::int64_t aY, const TVelmarRect* aLeaf, const TVelmarLeafRound* aRound);

  TVelmarStripStack& theStack;
  bool theContinuationAdmission = true;
};
