// The series a strip can start with at one position: equal solo belts one after the other, SETs of equal belts in
// one or more rows, a SET or solo block of the anchor followed by blocks of other belts of the same width, and
// narrow blanks of narrow belts one above the other, one blank after the other. The
// builders hand every finished strip to an offer sink, which keeps the best of a group; the schedule of one anchor
// decides which builders run and when the kept best is emitted as an option. Also the search for a SET of a belt
// whose width equals a strip's width exactly, used when a strip is lengthened.
//
// In the ordinary search mode each scan of the pending list is counted as a lump sum, and the pending entries a
// builder takes are those not yet in its remove list. In the optional-priority mode of a run every entry looked at
// is charged, the builders stop when the run must stop, and admission scopes keep optional belts back while
// mandatory ones are pending: an entry is taken when the scope has not consumed it and admits it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Velmar/Search/uKvVelmarSeriesRules.h"

class TKvVelmarOptimizer;

// Receives the strips the builders offer. Offer may keep or drop the strip; ClearKept forgets what is kept;
// EmitKept turns what is kept (if anything) into an option and forgets it.
//
// A builder that grows one strip in place (each stage the one before with blocks appended) may hand its stages to a
// sink that takes stages without copying them: OfferStage judges and books a stage as Offer would and answers
// whether the sink now keeps it. The stage kept is owed until the builder, done growing, hands over the last stage
// so kept with SettleStage; nothing else may reach the sink meanwhile. A sink that takes no stages gets every stage
// through Offer.
class IVelmarStripOfferSink {
 public:
  virtual ~IVelmarStripOfferSink() = default;
  virtual void Offer(TVelmarStrip aStrip, std::vector<int> aRemoveIdx, double aScore) = 0;
  virtual void ClearKept() = 0;
  virtual void EmitKept() = 0;
  virtual bool TakesStages() const { return false; }
  virtual bool OfferStage(const TVelmarStrip& aStrip, const std::vector<int>& aRemoveIdx, double aScore);
  virtual void SettleStage(TVelmarStrip aStrip, std::vector<int> aRemoveIdx);
};

// The scans and evaluations the builders performed, for the caller's work meter.
struct TVelmarSeriesWork {
  std::int64_t ScanElems = 0;
  std::int64_t EvalCalls = 0;
};

struct TVelmarSeriesSwitches {
  bool RotateFollowers = false;  // the plain series may take followers turned
  bool SkipFollower = false;     // the schedule adds the plain series without its first follower and the anchor alone
};

class TVelmarSeriesEnumerator {
 public:
  // aShouldStop answers whether the search must stop (budget, deadline, cancel); it may be empty.
  TVelmarSeriesEnumerator(const TVelmarStripRules& aRules, const std::vector<TPendingPiece>& aPending,
                          IVelmarStripOfferSink& aSink, int aOptionalPriorityBelow, TVelmarSeriesSwitches aSwitches,
                          std::function<bool()> aShouldStop = {});

  // The run whose work meter the builders book on and whose stop tests and mode they follow; without one (null)
  // the work is only tallied in Work() and the builders follow the ordinary mode.
  void SetMeter(TKvVelmarOptimizer* aMeter) { theMeter = aMeter; }
  // The row every later anchor takes in place of the roll's row at its height (a free rectangle's, its start and
  // length); null goes back to the roll's rows.
  void SetRowOverride(const TVelmarPositionRow* aRow) { theRowOverride = aRow; }

  // Takes pending entry aIndex as the anchor (turned when aRotated) at the position (aX and aY on the roll: aX only
  // places the strips; the row is derived from aY) with aRemainingWidth across the roll. False when the index is
  // outside the list or a turned anchor cannot turn.
  bool SetAnchor(int aIndex, bool aRotated, std::int64_t aY, std::int64_t aRemainingWidth);

  // Runs the series builders for the anchor and emits up to three options through the sink; a narrow-blank anchor
  // yields at most one, its narrow-blank series.
  void AddAnchorSeries();

  // aSkip -1: the full series (records the follow-match count); -2: the anchor alone; >= 0 leaves out that follower.
  void EvaluatePlainSeries(int aSkip);
  void EvaluateSetSeries(int aK, int aRows);
  void EvaluateMixedSeries(int aK);
  // Narrow belts one above the other in narrow blanks; with series allowed, further blanks of the first one's width
  // follow along the row.
  void EvaluateNarrowBlankSeries();

  int FollowMatchCount() const { return theFollowMatchCount; }
  const TVelmarSeriesWork& Work() const { return theWork; }
  const TVelmarPositionRow& Row() const { return theRow; }
  const TPendingPiece& Anchor() const { return theAnchor; }

 private:
  class TScope;
  bool Priority() const;
  bool ShouldStop() const;
  // The ordinary mode's lump sums; in the optional-priority mode the evaluation call is charged (false: refused).
  void CountScan(std::int64_t aCount);
  bool CountEval(int aScans);
  // One entry looked at in the optional-priority mode; always true in the ordinary mode.
  bool ChargeEntry() const;
  int CountCompanionsAdmitted() const;
  void EvaluateMixedSeriesCharged(int aK);
  std::vector<TBlockCfg> MixedConfigsCharged(std::int64_t aTargetWidth, int aK, const std::vector<int>& aPerEntryCount,
                                             const TScope& aScope) const;
  void AppendMixedCharged(TVelmarStrip& aStrip, std::vector<int>& aRemoveIdx, const std::vector<TBlockCfg>& aConfigs,
                          std::int64_t& aX, double& aValue);
  std::int64_t AnchorAllowance() const;
  bool AnchorFitsAlone() const;
  int CountCompanions() const;
  void RunSetSchedule(int aCompanions);
  void RunMixedSchedule(int aCompanions);
  TVelmarStrip NewStrip(TVelmarStripKind aKind, std::int64_t aWidth) const;
  // Finishes the strip (length, allowance, last length test) and offers it; false when the last test fails.
  bool FinishAndOffer(TVelmarStrip& aStrip, std::vector<int>& aRemoveIdx, std::int64_t aLength, std::int64_t aAllowance,
                      double aValue);
  struct TNarrowSeries;
  bool StartNextNarrowSeries(TNarrowSeries& aSeries, const std::vector<int>& aRemoveIdx, TScope& aScope);
  void GrowNarrowSeries(TNarrowSeries& aSeries, const std::vector<int>& aRemoveIdx, std::int64_t aStripWidth,
                        std::int64_t aStripAllowance, TScope& aScope);
  bool NarrowGrowthAdmitted(const TNarrowSeries& aSeries, const std::vector<TPendingPiece>& aTrial,
                            std::int64_t aStripWidth, std::int64_t aStripAllowance, TScope& aScope) const;
  std::vector<TBlockCfg> MixedBlockConfigs(std::int64_t aTargetWidth, int aK) const;
  bool CollectSetEntries();
  struct TSetGrowth;
  void GrowSetSeries(int aK, std::int64_t aMaxRows);
  void GrowSetStage(int aK, std::int64_t aRows, TSetGrowth& aGrowth);
  bool AppendSetRows(int aK, std::int64_t aRows, TSetGrowth& aGrowth) const;
  std::vector<int> FreeMatching(const TKvVelmarPiece* aPiece, const std::vector<char>& aUsed, std::int64_t aWidth,
                                std::int64_t aLength) const;
  void AppendPendingBlock(TVelmarStrip& aStrip, const std::vector<int>& aTaken, std::int64_t aOffsetX) const;

  const TVelmarStripRules& theRules;
  const std::vector<TPendingPiece>& thePending;
  IVelmarStripOfferSink& theSink;
  int theOptionalPriorityBelow;
  TVelmarSeriesSwitches theSwitches;
  std::function<bool()> theShouldStop;
  TKvVelmarOptimizer* theMeter = nullptr;
  const TVelmarPositionRow* theRowOverride = nullptr;
  TPendingPiece theAnchor;
  int theIndex = -1;
  std::int64_t theY = 0;
  std::int64_t theRemainingWidth = 0;
  std::int64_t theLength = 0;
  TVelmarPositionRow theRow;
  int theFollowMatchCount = 0;
  TVelmarSeriesWork theWork;
  // The entries a SET series of the current anchor may take (pending indexes and their orientation).
  struct TSetEntries {
    bool Known = false;
    std::vector<int> Indexes;
    std::vector<TPendingPiece> Oriented;
  };
  TSetEntries theSetEntries;
};

// Orders two block configurations of a mixed series: negative when aA goes first. Planning first, then an empty
// block before a positive one, then the greater income per unit of length; equal ratios are equal.
int CompareBlockCfg(const TBlockCfg& aA, const TBlockCfg& aB, int aOptionalPriorityBelow);

// Whether a SET of aEntry (pending index aIndex) has exactly aTargetWidth, fits aAvailableWidth and finds enough
// matching companions in aPending; tries the entry as it lies, then turned. aCount gets the belt count and
// aOriented the entry in the orientation that made it.
bool ExactWidthSetFill(const TVelmarStripRules& aRules, const TPendingPiece& aEntry,
                       const std::vector<TPendingPiece>* aPending, int aIndex, int& aCount, TPendingPiece& aOriented,
                       std::int64_t aAvailableWidth, std::int64_t aTargetWidth);
