// What a belt-roll run settles before it searches: the tuning switches it reads when it starts, its deadlines,
// the units on offer, and the sorted list of pending belt occurrences.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Velmar/Finish/uKvVelmarMeasures.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Model/uKvVelmarOptimizerSwitches.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"

// The switches a run reads when it starts. A "1" switch is on only for exactly "1"; numbers are decimal, an unset
// or bad value gives the default. The from-empty tuning is read only with that purpose.
struct TVelmarRunSwitches {
  bool FinalizeProfile = false;                 // KV_VELMAR_FINALIZE_PROFILE
  bool ReuseLookahead = false;                  // KV_VELMAR_REUSE_LOOKAHEAD
  bool Beam = false;                            // KV_VELMAR_BEAM
  int BeamWidth = 8;                            // KV_VELMAR_BEAM_WIDTH, at least 1
  int SegmentOrder = 0;                         // KV_VELMAR_SEG (KV_VELMAR_FEWER_REMNANTS: "byPosTop")
  int PieceOrder = 0;                           // KV_VELMAR_PIECE
  int LocationRule = 0;                         // KV_VELMAR_LOC
  int CutRule = 0;                              // KV_VELMAR_CUT (KV_VELMAR_FEWER_REMNANTS: "fullWidthBand")
  int SeriesGrouping = 0;                       // KV_VELMAR_GROUP
  double LocationWeight = 1e12;                 // KV_VELMAR_LOC_K
  bool StrandedRemnants = false;                // KV_VELMAR_REM = "stranded"
  double RemnantWeight = 1.0;                   // KV_VELMAR_REM_K
  bool Seal = false;                            // KV_VELMAR_SEAL
  double PlacedCountWeight = 0.001;             // KV_VELMAR_PLACEDCOUNT_W
  TAnchorMethod AnchorMethod = amWeightArea;    // KV_VELMAR_ANCHOR
  TStripRankMethod StripRankMethod = srWeight;  // KV_VELMAR_STRIPRANK
  bool RotFollow = false;                       // KV_VELMAR_ROT_FOLLOW
  bool SkipFollow = false;                      // KV_VELMAR_SKIP_FOLLOW
  std::int64_t DeadEnd = 0;                     // KV_VELMAR_DEADEND
  std::int64_t LnsAxis = 0;                     // KV_VELMAR_LNS_AXIS
  bool SearchRemnantValue = false;              // KV_VELMAR_SEARCH_REMVAL
  int StripMinBreadth = 2;                      // KV_VELMAR_STRIP_MIN_BREADTH, at least 1
  int FromEmptyMaxPieces = 40;                  // KV_VELMAR_FROMEMPTY_MAXPIECES
  int FromEmptyFactor = 6;                      // KV_VELMAR_FROMEMPTY_FACTOR, at least 1
  std::int64_t FromEmptyWallMs = 4000;          // KV_VELMAR_FROMEMPTY_WALLMS, at least 100
  bool FromEmptyOnHoles = false;                // KV_VELMAR_FE_HOLES
  bool FromEmptyTrace = false;                  // KV_VELMAR_FE_TRACE
  bool RequiredTrace = false;                   // KV_VELMAR_REQUIRED_TRACE
  int LateFillForced = -1;                      // KV_VELMAR_LATE_FILL: "1" 1, "0" 0, otherwise -1
  bool NoFinalizeBoth = false;                  // KV_VELMAR_NO_FINALIZE_BOTH
};

TVelmarRunSwitches ReadVelmarRunSwitches(const TVelmarGetEnv& aGetEnv, TVelmarOptimizationPurpose aPurpose);

// What the judging of the run's candidates reads: the optimiser's ranking settings, its switches and the run's, and
// the caller's obligations. The sole-host scope is left for the run to settle.
TVelmarJudgeSettings VelmarJudgeSettingsOf(const TKvVelmarOptimizer& aOptimizer, const TVelmarRunSwitches& aSwitches);
// What the strip builders read: the roll, material and machine and the narrow-blank and production-order settings.
TVelmarStripRules VelmarStripRulesOf(const TKvVelmarOptimizer& aOptimizer);

// Clears the run state and the work meter and sets the hard deadline cap from the absolute deadline tick and the
// hard cap of the configuration, and the method-switch tick.
void BeginRunDeadlines(TKvVelmarOptimizer& aOptimizer, std::uint64_t aStartTick);
// After the set-up: start + TimeoutMs (none for 0), never later than the hard deadline cap; stored as the soft
// deadline of the stop tests and returned.
std::uint64_t SetMainDeadline(TKvVelmarOptimizer& aOptimizer, std::uint64_t aStartTick);
// aStart + aMs, held at the largest tick.
std::uint64_t SaturatedTick(std::uint64_t aStart, std::int64_t aMs);

// After a width-fill seed: with the reserve switched on, no work budget, and a main deadline that is the hard cap and
// still ahead, the main deadline moves to aNow + 3/4 of the time left; aTrace gets " completion_reserve_ms=%d"
// (the time the reserve keeps). False when nothing changed.
bool ApplyCompletionReserve(TKvVelmarOptimizer& aOptimizer, std::uint64_t aNow, std::string& aTrace);

// The units on offer: mandatory and optional planning units times quantity; without a threshold the total counts
// effective belts times quantity. DeadlineHit when the active set-up deadline cut the count short.
struct TVelmarOffer {
  std::int64_t Mandatory = 0;
  std::int64_t Optional = 0;
  std::int64_t Total = 0;
  bool DeadlineHit = false;
  bool Mixed() const { return Mandatory > 0 && Optional > 0; }
};
TVelmarOffer CountOfferedUnits(TKvVelmarOptimizer& aOptimizer, bool aActiveSetupDeadline);

// Mandatory coverage safety counts only with a threshold.
bool RunMandatoryCoverageSafety(const TKvVelmarOptimizer& aOptimizer);
// The mixed-safety mode: a threshold, coverage safety, no anchor and a mixed offer.
bool MixedSafetyMode(const TKvVelmarOptimizer& aOptimizer, const TVelmarOffer& aOffer);
// The late fill: not switched off, and for a mixed offer only when switched on; never with coverage safety on a
// mixed offer or with an anchor.
bool LateFillOn(const TKvVelmarOptimizer& aOptimizer, const TVelmarOffer& aOffer, const TVelmarRunSwitches& aSwitches);
// Charges the elements scanned while building the required-source index, when a run with coverage safety, an
// anchor and preservations still owes them; false when the charge is refused (the run then ends without search).
bool ChargeRequiredSourceSetup(TKvVelmarOptimizer& aOptimizer);

// One unrotated entry per unit of quantity, belt by belt; under mandatory coverage safety belts without a mandatory
// unit stay out, and with a threshold the root fit filter drops belts that cannot fit the roll.
std::vector<TPendingPiece> BuildPendingList(const TKvVelmarOptimizer& aOptimizer, bool aMandatoryCoverageSafety,
                                            int& aMandatoryEntries);
// Sorts with the active set-up order or the set-up order; false when the set-up deadline expired during the sort
// (the list is then left as it was).
bool SortRunPending(TKvVelmarOptimizer& aOptimizer, std::vector<TPendingPiece>& aPending, bool aActiveSetup);
