// Small measures of a roll layout candidate that the search and the judging of candidates read: the areas of the
// remnants and of the placed belts, the unreused-area balance, the planning units placed, the remnants the layout
// would really yield once cut, the weight-deferral bonus with its sole-host scope, and whether one layout keeps all
// strips of another.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "Velmar/Model/uKvVelmarCandidate.h"
#include "Velmar/Model/uKvVelmarPieces.h"

// What the judging of candidates reads from its run: the optimiser's ranking settings and the switches it took.
struct TVelmarJudgeSettings {
  int OptionalPriorityBelow = 0;
  std::string PieceSelectionMode;
  bool PreferAreaFirst = false;
  bool PreferFewerRemnants = false;
  bool WeightDeferral = true;       // off when KV_VELMAR_WEIGHT_DEFERRAL = "0"
  bool SoleHostCredit = true;       // off when KV_VELMAR_SOLE_HOST_CREDIT = "0"
  bool RollCountFirst = false;      // KV_VELMAR_ROLL_COUNT_FIRST = "1"
  bool SearchRemnantValue = false;  // KV_VELMAR_SEARCH_REMVAL = "1"
  bool ReuseLookahead = false;      // KV_VELMAR_REUSE_LOOKAHEAD = "1"
  bool FinalizeProfile = false;     // KV_VELMAR_FINALIZE_PROFILE = "1"
  // The run sets it once from ComputeSoleHostCreditScope.
  bool SoleHostScope = false;
  // Set only when the caller imposes a required anchor: whether a layout meets it.
  std::function<bool(const TKvVelmarCandidate&)> RequiredTest;
  // Whether the caller imposes required preservations, whose answer each candidate caches.
  bool RequiredPreservationActive = false;
};

std::int64_t ReusableArea(const TKvVelmarCandidate& aCandidate);
// The area the suggested remnants hold beyond the remnants, never below 0.
std::int64_t SuggestedExtraArea(const TKvVelmarCandidate& aCandidate);
std::int64_t PlacedArea(const TKvVelmarCandidate* aCandidate);
// The usable roll area that neither a belt nor a remnant takes (a remnant counts with its part inside the usable
// rectangle). Raises EVelmarAreaConservation when the parts cover more than the roll.
std::int64_t UnreusedAreaConservation(const TKvVelmarCandidate& aCandidate);

// A plain piece is one planning unit, a virtual one as many as its members hold; a unit is optional below the
// threshold (when it is positive), mandatory otherwise.
bool IsOptionalPiece(const TKvVelmarPiece& aPiece, int aOptionalBelow);
void AddPlanningUnits(const TKvVelmarPiece& aPiece, int aOptionalBelow, std::int64_t& aMandatory,
                      std::int64_t& aOptional, std::map<int, std::int64_t>* aTiers = nullptr);
std::int64_t PlacedMandatoryUnits(const TKvVelmarCandidate& aCandidate, int aOptionalBelow);
std::int64_t PlacedOptionalUnits(const TKvVelmarCandidate& aCandidate, int aOptionalBelow);
// The mandatory units placed, by planning priority; aTotal gets their sum.
std::map<int, std::int64_t> PlacedMandatoryTiers(const TKvVelmarCandidate& aCandidate, int aOptionalBelow,
                                                 std::int64_t& aTotal);

// How many remnants the layout yields once cut and their area: every remnant and every plain waste rectangle of
// reusable size clear of holes and strips is an item; items stacked on one right edge form one remnant.
void ProjectedReusableCountAndArea(const TKvVelmarCandidate& aCandidate, int& aCount, std::int64_t& aArea);

double WeightDeferralBonus(const TKvVelmarPiece* aPiece, const TVelmarJudgeSettings& aSettings);
double StripSearchBonus(const TVelmarStrip& aStrip, const TVelmarJudgeSettings& aSettings);
double SearchScore(const TKvVelmarCandidate& aCandidate);
// Whether the roll must host an exclusive mandatory belt while ordinary mandatory belts that fit it compete for it.
// aFitsRoll is the input's test of a plain piece against the roll.
bool ComputeSoleHostCreditScope(const TKvVelmarPieces& aPieces, const TVelmarJudgeSettings& aSettings,
                                const std::function<bool(const TKvVelmarPiece&)>& aFitsRoll);

// Whether every strip of aBase lives on in aCandidate: a strip on the same row and width that covers it and holds
// its blocks in order, shifted with the strip.
bool StripsPreservedIn(const TKvVelmarCandidate& aBase, const TKvVelmarCandidate& aCandidate);
bool BlocksPreservedIn(const TVelmarStrip& aStrip, const TVelmarStrip& aBaseStrip);
