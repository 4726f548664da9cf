/*
 * Turns environment variables, configuration and the piece list into the state a run starts from.
 * Deadlines live in the optimiser's run state and are built in order: BeginRunDeadlines resets
 * that state and sets the hard cap, SetMainDeadline derives the soft deadline from it, and
 * ApplyCompletionReserve may then pull the soft deadline forward. CountOfferedUnits yields the
 * offer that MixedSafetyMode and LateFillOn judge, while BuildPendingList and SortRunPending make
 * the ordered work list. A tick of 0 means that no deadline is set.
 */
#include "Velmar/Search/uKvVelmarRunSetup.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "Velmar/Search/uKvVelmarPlanning.h"
#include "Velmar/Search/uKvVelmarRequired.h"

namespace {

bool Holds(const TVelmarGetEnv& aGetEnv, const char* aName, const char* aText) {
  const char* lValue = aGetEnv(aName);
  // The null test must come first, since strcmp on an unset variable's null pointer is undefined.
  return lValue != nullptr && std::strcmp(lValue, aText) == 0;
}

std::int64_t EnvInteger(const TVelmarGetEnv& aGetEnv, const char* aName, std::int64_t aDefault) {
  const char* lValue = aGetEnv(aName);
  if (lValue == nullptr) return aDefault;
  const char* lEnd = lValue + std::strlen(lValue);
  std::int64_t lResult = 0;
  const auto lParsed = std::from_chars(lValue, lEnd, lResult);
  // The parse has to use up the whole text, so "40ms", " 40" and "+40" give the default, and so
  // does a number too large for 64 bits.
  return (lParsed.ec == std::errc() && lParsed.ptr == lEnd && lEnd != lValue) ? lResult : aDefault;
}

// Reads in 64 bits and then clamps, so a number beyond int is held at the limit instead of falling
// back to the default. With default 8 and minimum 1, "0" gives 1, "abc" gives 8 and "3000000000"
// gives 2147483647.
int EnvIntAtLeast(const TVelmarGetEnv& aGetEnv, const char* aName, int aDefault, int aMinimum) {
  const std::int64_t lValue = EnvInteger(aGetEnv, aName, aDefault);
  if (lValue < aMinimum) return aMinimum;
  return lValue > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(lValue);
}

std::string EnvText(const TVelmarGetEnv& aGetEnv, const char* aName) {
  const char* lValue = aGetEnv(aName);
  return lValue == nullptr ? std::string() : std::string(lValue);
}

void ReadFromEmptyTuning(const TVelmarGetEnv& aGetEnv, TVelmarRunSwitches& aS) {
  aS.SegmentOrder = ParseSegmentOrder(EnvText(aGetEnv, "KV_VELMAR_SEG"));
  aS.PieceOrder = ParsePieceOrder(EnvText(aGetEnv, "KV_VELMAR_PIECE"));
  aS.LocationRule = ParseLocationRule(EnvText(aGetEnv, "KV_VELMAR_LOC"));
  aS.CutRule = ParseCutRule(EnvText(aGetEnv, "KV_VELMAR_CUT"));
  aS.SeriesGrouping = ParseSeriesGrouping(EnvText(aGetEnv, "KV_VELMAR_GROUP"));
  // Must follow the parsing of KV_VELMAR_SEG and KV_VELMAR_CUT, because this switch overrides both
  // of them.
  if (Holds(aGetEnv, "KV_VELMAR_FEWER_REMNANTS", "1")) {
    aS.SegmentOrder = ParseSegmentOrder("byPosTop");
    aS.CutRule = ParseCutRule("fullWidthBand");
  }
  aS.LocationWeight = EnvFloat(aGetEnv, "KV_VELMAR_LOC_K", 1e12);
  aS.StrandedRemnants = ParseRemnantRule(EnvText(aGetEnv, "KV_VELMAR_REM"));
  aS.RemnantWeight = EnvFloat(aGetEnv, "KV_VELMAR_REM_K", 1.0);
  aS.Seal = Holds(aGetEnv, "KV_VELMAR_SEAL", "1");
  aS.FromEmptyOnHoles = Holds(aGetEnv, "KV_VELMAR_FE_HOLES", "1");
}

}  // namespace

TVelmarRunSwitches ReadVelmarRunSwitches(const TVelmarGetEnv& aGetEnv, TVelmarOptimizationPurpose aPurpose) {
  TVelmarRunSwitches lS;
  lS.FinalizeProfile = Holds(aGetEnv, "KV_VELMAR_FINALIZE_PROFILE", "1");
  lS.ReuseLookahead = Holds(aGetEnv, "KV_VELMAR_REUSE_LOOKAHEAD", "1");
  lS.Beam = Holds(aGetEnv, "KV_VELMAR_BEAM", "1");
  lS.BeamWidth = EnvIntAtLeast(aGetEnv, "KV_VELMAR_BEAM_WIDTH", 8, 1);
  // For another purpose these fields keep the initial values of the struct, even when their
  // variables are set.
  if (aPurpose == vopFromEmpty) ReadFromEmptyTuning(aGetEnv, lS);
  lS.PlacedCountWeight = EnvFloat(aGetEnv, "KV_VELMAR_PLACEDCOUNT_W", 0.001);
  lS.AnchorMethod = ParseAnchorMethod(EnvText(aGetEnv, "KV_VELMAR_ANCHOR"));
  lS.StripRankMethod = ParseStripRankMethod(EnvText(aGetEnv, "KV_VELMAR_STRIPRANK"));
  lS.RotFollow = Holds(aGetEnv, "KV_VELMAR_ROT_FOLLOW", "1");
  lS.SkipFollow = Holds(aGetEnv, "KV_VELMAR_SKIP_FOLLOW", "1");
  lS.DeadEnd = EnvInteger(aGetEnv, "KV_VELMAR_DEADEND", 0);
  lS.LnsAxis = EnvInteger(aGetEnv, "KV_VELMAR_LNS_AXIS", 0);
  lS.SearchRemnantValue = Holds(aGetEnv, "KV_VELMAR_SEARCH_REMVAL", "1");
  lS.StripMinBreadth = EnvIntAtLeast(aGetEnv, "KV_VELMAR_STRIP_MIN_BREADTH", 2, 1);
  // The lowest int as minimum means no lower bound: "0" and "-5" pass through unchanged.
  lS.FromEmptyMaxPieces = EnvIntAtLeast(aGetEnv, "KV_VELMAR_FROMEMPTY_MAXPIECES", 40, std::numeric_limits<int>::min());
  lS.FromEmptyFactor = EnvIntAtLeast(aGetEnv, "KV_VELMAR_FROMEMPTY_FACTOR", 6, 1);
  lS.FromEmptyWallMs = std::max<std::int64_t>(EnvInteger(aGetEnv, "KV_VELMAR_FROMEMPTY_WALLMS", 4000), 100);
  lS.RequiredTrace = Holds(aGetEnv, "KV_VELMAR_REQUIRED_TRACE", "1");
  lS.FromEmptyTrace = Holds(aGetEnv, "KV_VELMAR_FE_TRACE", "1");
  // Three states: unset or any other text leaves -1, which LateFillOn tells apart from a forced 0
  // or 1.
  if (Holds(aGetEnv, "KV_VELMAR_LATE_FILL", "1")) lS.LateFillForced = 1;
  if (Holds(aGetEnv, "KV_VELMAR_LATE_FILL", "0")) lS.LateFillForced = 0;
  lS.NoFinalizeBoth = Holds(aGetEnv, "KV_VELMAR_NO_FINALIZE_BOTH", "1");
  return lS;
}

std::uint64_t SaturatedTick(std::uint64_t aStart, std::int64_t aMs) {
  if (aMs <= 0) return aStart;
  const auto lMs = static_cast<std::uint64_t>(aMs);
  // Compares against the room left before adding, because the unsigned sum would wrap to a small
  // tick and look like a deadline long past.
  return aStart > std::numeric_limits<std::uint64_t>::max() - lMs ? std::numeric_limits<std::uint64_t>::max()
                                                                  : aStart + lMs;
}

TVelmarJudgeSettings VelmarJudgeSettingsOf(const TKvVelmarOptimizer& aOptimizer, const TVelmarRunSwitches& aSwitches) {
  const TVelmarOptimizerConfig& lConfig = aOptimizer.Config();
  const TVelmarOptimizerSwitches& lFlags = aOptimizer.Switches();
  TVelmarJudgeSettings lS;
  lS.OptionalPriorityBelow = lConfig.OptionalPriorityBelow;
  lS.PieceSelectionMode = lConfig.PieceSelectionMode;
  lS.PreferAreaFirst = lConfig.PreferAreaFirst;
  lS.PreferFewerRemnants = lConfig.PreferFewerRemnants;
  // The optimiser's flags switch features off and the judge's settings switch them on, hence the
  // negations here and on the next line.
  lS.WeightDeferral = !lFlags.NoWeightDeferral;
  lS.SoleHostCredit = !lFlags.NoSoleHostCredit;
  lS.RollCountFirst = lFlags.RollCountFirst;
  lS.SearchRemnantValue = aSwitches.SearchRemnantValue;
  lS.ReuseLookahead = aSwitches.ReuseLookahead;
  lS.FinalizeProfile = aSwitches.FinalizeProfile;
  if (aOptimizer.RequiredAnchor() != nullptr) {
    // The test keeps a pointer to the optimiser, so the returned settings must not be used after
    // the optimiser is gone. Without an anchor RequiredTest stays as the settings type initialises
    // it.
    const TKvVelmarOptimizer* lOptimizer = &aOptimizer;
    lS.RequiredTest = [lOptimizer](const TKvVelmarCandidate& aCandidate) {
      return RequiredConditionsMet(*lOptimizer, &aCandidate);
    };
  }
  lS.RequiredPreservationActive = aOptimizer.RequiredPreservationActive();
  return lS;
}

TVelmarStripRules VelmarStripRulesOf(const TKvVelmarOptimizer& aOptimizer) {
  TVelmarStripRules lRules;
  lRules.Roll = aOptimizer.Roll();
  lRules.Material = aOptimizer.Material();
  lRules.Device = aOptimizer.Device();
  lRules.NarrowBlank = aOptimizer.Config().NarrowBlank;
  lRules.ProductionOrder = aOptimizer.Config().ProductionOrder;
  return lRules;
}

void BeginRunDeadlines(TKvVelmarOptimizer& aOptimizer, std::uint64_t aStartTick) {
  // The reset has to come first, as it would wipe the cap and the switch tick set below.
  aOptimizer.ResetRunState();
  const TVelmarOptimizerConfig& lConfig = aOptimizer.Config();
  TVelmarRunState& lRun = aOptimizer.RunState();
  lRun.AbsoluteSetupDeadlineEnabled = lConfig.TimeoutHardDeadlineTick != 0;
  if (lRun.AbsoluteSetupDeadlineEnabled) lRun.HardDeadlineCap = lConfig.TimeoutHardDeadlineTick;
  if (lConfig.TimeoutHardCapMs > 0) {
    const std::uint64_t lCap = SaturatedTick(aStartTick, lConfig.TimeoutHardCapMs);
    // The earlier of the two caps wins, and 0 counts as no cap yet. With start 1000, an absolute
    // tick of 5000 and a hard cap of 3000 ms, the cap becomes 4000.
    if (lRun.HardDeadlineCap == 0 || lCap < lRun.HardDeadlineCap) lRun.HardDeadlineCap = lCap;
  }
  if (lConfig.DynMethodSwitchOn && lConfig.DynMethodSwitchMs > 0)
    lRun.MethodSwitchTick = SaturatedTick(aStartTick, lConfig.DynMethodSwitchMs);
}

// Reads the cap that BeginRunDeadlines stored, so it must run after it. The timeout counts from
// aStartTick and not from the moment of the call.
std::uint64_t SetMainDeadline(TKvVelmarOptimizer& aOptimizer, std::uint64_t aStartTick) {
  TVelmarRunState& lRun = aOptimizer.RunState();
  const std::int64_t lTimeout = aOptimizer.Config().TimeoutMs;
  std::uint64_t lMain = lTimeout > 0 ? SaturatedTick(aStartTick, lTimeout) : 0;
  // Start 1000 and timeout 5000 give 6000, which a cap of 4000 cuts to 4000. With no timeout the
  // cap itself becomes the deadline, and with neither the result is 0.
  if (lRun.HardDeadlineCap != 0 && (lMain == 0 || lRun.HardDeadlineCap < lMain)) lMain = lRun.HardDeadlineCap;
  lRun.SoftDeadline = lMain;
  return lMain;
}

bool ApplyCompletionReserve(TKvVelmarOptimizer& aOptimizer, std::uint64_t aNow, std::string& aTrace) {
  TVelmarRunState& lRun = aOptimizer.RunState();
  if (!aOptimizer.Switches().CompletionReserve || aOptimizer.Config().WorkBudget > 0) return false;
  const std::uint64_t lMain = lRun.SoftDeadline;
  const std::uint64_t lCap = lRun.HardDeadlineCap;
  // A cap later than the soft deadline means that the timeout rules, or that a reserve was already
  // taken, so a second call changes nothing.
  if (lMain == 0 || lCap == 0 || lCap > lMain || lMain <= aNow) return false;
  // With 10 ticks left, the quarters give 2 * 3 = 6 and the remainder 2 * 3 / 4 = 1, so the soft
  // deadline lands at aNow + 7 and 3 ticks are reserved. The hard cap itself stays where it is.
  const std::uint64_t lLeft = lMain - aNow;
  // Three quarters, rounded down, without overflow.
  lRun.SoftDeadline = aNow + (lLeft / 4) * 3 + (lLeft % 4) * 3 / 4;
  aTrace += fmt::format(" completion_reserve_ms={}", lCap - lRun.SoftDeadline);
  return true;
}

TVelmarOffer CountOfferedUnits(TKvVelmarOptimizer& aOptimizer, bool aActiveSetupDeadline) {
  TVelmarOffer lOffer;
  const TKvVelmarPieces& lPieces = aOptimizer.Pieces();
  const bool lThreshold = aOptimizer.OptionalPriorityMode();
  for (int i = 0; i < lPieces.Count(); ++i) {
    const TKvVelmarPiece& lPiece = lPieces[i];
    // Without a threshold Mandatory and Optional stay 0, so Mixed() is false for such an offer.
    if (!lThreshold) {
      lOffer.Total += static_cast<std::int64_t>(lPiece.EffectivePieceCount()) * lPiece.Quantity;
      continue;
    }
    std::int64_t lMandatory = 0;
    std::int64_t lOptional = 0;
    if (aActiveSetupDeadline) {
      if (!TryActiveSetupPlanningPieceTotals(aOptimizer, &lPiece, lMandatory, lOptional)) {
        // The piece that hit the deadline is left out, so the totals cover just the pieces before
        // it and callers must look at DeadlineHit.
        lOffer.DeadlineHit = true;
        break;
      }
    } else {
      PlanningPieceTotals(&lPiece, aOptimizer.Config().OptionalPriorityBelow, lMandatory, lOptional);
    }
    // The limit applies to the units of one piece before its quantity is multiplied in.
    if (lMandatory + lOptional > std::numeric_limits<int>::max())
      throw EArgumentOutOfRangeException(
          fmt::format("Piece {} expands to too many logical planning units: {}", lPiece.Id, lMandatory + lOptional));
    // A piece with 2 mandatory and 1 optional unit and quantity 3 adds 6, 3 and 9.
    lOffer.Mandatory += lMandatory * lPiece.Quantity;
    lOffer.Optional += lOptional * lPiece.Quantity;
    lOffer.Total += (lMandatory + lOptional) * lPiece.Quantity;
  }
  return lOffer;
}

std::vector<TPendingPiece> BuildPendingList(const TKvVelmarOptimizer& aOptimizer, bool aMandatoryCoverageSafety,
                                            int& aMandatoryEntries) {
  aMandatoryEntries = 0;
  std::vector<TPendingPiece> lPending;
  const TKvVelmarPieces& lPieces = aOptimizer.Pieces();
  for (int i = 0; i < lPieces.Count(); ++i) {
    const TKvVelmarPiece& lPiece = lPieces[i];
    const bool lMandatory = MandatoryPlanningUnits(aOptimizer, &lPiece) > 0;
    if (aMandatoryCoverageSafety && !lMandatory) continue;
    // Tested once per piece, before the expansion, so a piece that cannot fit drops out with its
    // whole quantity.
    if (PieceCannotFitRoll(aOptimizer, &lPiece)) continue;
    for (int lSeq = 1; lSeq <= lPiece.Quantity; ++lSeq) {
      lPending.push_back(MakePendingPiece(lPiece, lSeq, false));
      // Counts list entries and not planning units: a piece with 2 mandatory units and quantity 3
      // adds 3.
      if (lMandatory) ++aMandatoryEntries;
    }
  }
  return lPending;
}

bool SortRunPending(TKvVelmarOptimizer& aOptimizer, std::vector<TPendingPiece>& aPending, bool aActiveSetup) {
  // Starts the comparison count afresh, so that comparisons from an earlier sort are not carried
  // into this one.
  aOptimizer.RunState().ActiveSetupSortComparisons = 0;
  try {
    if (aActiveSetup) {
      TKvVelmarOptimizer::SortPending(aPending, [&aOptimizer](const TPendingPiece& aA, const TPendingPiece& aB) {
        return aOptimizer.ActiveSetupOrder(aA, aB);
      });
    } else {
      TKvVelmarOptimizer::SortPending(aPending, [&aOptimizer](const TPendingPiece& aA, const TPendingPiece& aB) {
        return aOptimizer.SetupOrder(aA, aB);
      });
    }
  } catch (const EActiveSetupDeadline&) {
    // The deadline is signalled by an exception thrown out of the sort; it is turned into a plain
    // false here, while other exceptions pass on to the caller.
    return false;
  }
  return true;
}

bool RunMandatoryCoverageSafety(const TKvVelmarOptimizer& aOptimizer) {
  return aOptimizer.OptionalPriorityMode() && aOptimizer.Config().MandatoryCoverageSafety;
}

bool MixedSafetyMode(const TKvVelmarOptimizer& aOptimizer, const TVelmarOffer& aOffer) {
  return RunMandatoryCoverageSafety(aOptimizer) && aOptimizer.RequiredAnchor() == nullptr && aOffer.Mixed();
}

bool LateFillOn(const TKvVelmarOptimizer& aOptimizer, const TVelmarOffer& aOffer, const TVelmarRunSwitches& aSwitches) {
  const bool lMixed = aOptimizer.OptionalPriorityMode() && aOffer.Mixed();
  // Comes before the forced value, so even a forced 1 cannot turn the late fill on in these cases.
  if (RunMandatoryCoverageSafety(aOptimizer) && (lMixed || aOptimizer.RequiredAnchor() != nullptr)) return false;
  // With -1 the fill runs unless the offer is mixed, with 1 it runs for a mixed offer too, and
  // with 0 it is off.
  return aSwitches.LateFillForced != 0 && (!lMixed || aSwitches.LateFillForced == 1);
}

// True also means that nothing was owed, so a caller needs to stop just on false.
bool ChargeRequiredSourceSetup(TKvVelmarOptimizer& aOptimizer) {
  if (!RunMandatoryCoverageSafety(aOptimizer) || aOptimizer.RequiredAnchor() == nullptr ||
      aOptimizer.RequiredPreservationOrder().empty() || !aOptimizer.RequiredSourceSetupChargePending())
    return true;
  const std::int64_t lElems = aOptimizer.RequiredSourceSetupScanElems();
  if (aOptimizer.RequiredSourceIndex() == nullptr || lElems <= 0)
    throw EInvalidOpException("Required source setup accounting is unavailable");
  if (!aOptimizer.ChargeWork(false, 0, 0, 0, lElems)) return false;
  // Cleared after the charge is accepted, so a refused charge stays pending and a successful one
  // is not made twice.
  aOptimizer.ClearRequiredSourceSetupChargePending();
  return true;
}
