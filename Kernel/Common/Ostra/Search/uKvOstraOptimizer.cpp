/*
 * Prepares an optimizer for a run and supplies the ratings, bounds and stop tests for its search.
 * Configure takes over the input, sorts the pieces into groups of interchangeable ones, gathers
 * figures over them and derives profiles, try counts and time limits from those.
 * CloneForParallelWorker hands the results to a worker that borrows the pieces and follows its
 * parent's cancel and suspend flags, so the parent must outlive it. Those flags are atomics, while
 * the step counters are kept behind a lock at the progress owner.
 */
#include "Ostra/Search/uKvOstraOptimizer.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "Driver/uKvAlgorithmPieces.h"
#include "Driver/uKvPieceGroup.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Ostra/Model/uKvOstraCandidate.h"
#include "Ostra/Search/uKvOstraLearnedScore.h"
#include "uZrExceptions.h"

namespace {

// The shortest text that reads back as the same number.
std::string ShortestText(double aValue) {
  // The shortest form of a double takes at most 24 characters, so the buffer always suffices and
  // the error code need not be tested.
  char lBuffer[32];
  const auto lResult = std::to_chars(lBuffer, lBuffer + sizeof(lBuffer), aValue);
  return std::string(lBuffer, lResult.ptr);
}

// Bit 1 of the mask: masks 2 and 3 give 1, masks 1 and 4 give 0.
std::int32_t SecondTransformationBit(const TKvAlgorithmPiece& aPiece) {
  return (aPiece.GetAllowedTransformations() >> 1) & 1;
}

}  // namespace

namespace ostra {

// Describes a piece as text so that equal pieces give equal texts. A piece without a group starts
// with L, one with a group with V followed by the signatures of its members, found by recursion,
// and a null piece gives N. The order of the members counts.
std::string PieceSignature(const TKvAlgorithmPiece* aPiece) {
  if (aPiece == nullptr) return "N";
  const IFormat& f = *aPiece->GetFormat();
  const std::string lHeader =
      fmt::format("{},{},{},{},{:.15g},{:.15g},{},{},{},{},{},{}", f.GetTotalLength(), f.GetTotalWidth(),
                  aPiece->GetAllowedTransformations(), static_cast<std::uint64_t>(aPiece->GetWeight()),
                  f.GetSellingPrice(), f.GetStorageCost(), f.GetPriority(), aPiece->GetMirrored() ? 1 : 0,
                  aPiece->GetRotation(), aPiece->GetRotationStep(), aPiece->GetGroup(), aPiece->GetOrder());
  const TKvPieceGroup* g = aPiece->GetPieceGroup();
  if (g == nullptr) return "L{" + lHeader + "}";
  std::string s = "V{" + lHeader + "}[";
  for (std::int32_t i = 0; i < g->Count(); ++i) {
    const TKvPieceGroupItem& m = *g->GetItem(i);
    const std::string lMember =
        fmt::format("{},{},{},{}", m.GetPosX(), m.GetPosY(), m.GetRotation(), m.GetMirrored() ? 1 : 0);
    const std::string lSignature = PieceSignature(m.GetPiece());
    // Both parts are preceded by their length, so the text can be split in one way only and two
    // different member lists cannot run together into the same signature.
    s += fmt::format("{}:{}{}:{}", lMember.size(), lMember, lSignature.size(), lSignature);
  }
  return s + "]";
}

// A piece that holds others counts with the highest priority found inside it, at any depth:
// members with 0 and 5 and a nested group with 80 give 80.
std::int32_t PiecePriorityForSearch(const TKvAlgorithmPiece* aPiece) {
  if (aPiece == nullptr) return 0;
  const TKvPieceGroup* g = aPiece->GetPieceGroup();
  if (g == nullptr || g->Count() == 0) return aPiece->GetFormat()->GetPriority();
  // Starting from the smallest integer rather than 0 keeps the result right when all members have
  // negative priorities.
  std::int32_t lHighest = std::numeric_limits<std::int32_t>::min();
  for (std::int32_t i = 0; i < g->Count(); ++i)
    lHighest = std::max(lHighest, PiecePriorityForSearch(g->GetItem(i)->GetPiece()));
  return lHighest;
}

}  // namespace ostra

// The figures Configure gathers over the physical pieces.
struct TKvOstraOptimizer::TPieceStats {
  // The summed area of the pieces up to the medium size limit; stays 0 without a sheet area.
  std::int64_t MediumArea = 0;
  std::int64_t SuperArea = 0;
  std::int32_t SuperPieces = 0;
  std::int32_t Highest = 0;
  // Also tells whether a piece has been counted yet, since 0 is a valid value of Highest.
  std::int32_t HighestCount = 0;
  // The highest priority below Highest; 0 when there is none or when it is not positive.
  std::int32_t Second = 0;
  bool SomeZero = false;
  bool SomeNonZero = false;
  // The smallest positive priority (0: none).
  std::int32_t SmallestPositive = 0;
};

TKvOstraOptimizer::TKvOstraOptimizer() { ResetBestState(); }

TKvOstraOptimizer::~TKvOstraOptimizer() = default;

// Shared by the constructor and Reset, so a new optimizer and a reset one start from the same
// values. The figures to be maximized start at 0 or minus infinity, the waste and the costs at the
// largest 32-bit integer.
void TKvOstraOptimizer::ResetBestState() {
  theBestUsedField = theBestUsedWeight = 0.0;
  theBestScore = -std::numeric_limits<double>::infinity();
  theBestWaste = 2147483647;
  theBestCost = theBestLayoutCost = theBestPrunableCost = 2147483647.0;
  theSearchGroupCount = 0;
  theTotalStorageCredit = 0.0;
  theOnFoundBetterGate = -std::numeric_limits<double>::infinity();
  theDominantPriorityReuseProfile = theTightReusableFrontierProfile = false;
  theHasSameStockGroups = false;
  theIndependentPriorityLaneCount = 0;
  theIndependentPriorityPieces.clear();
  theSearchLaneDeadlineMs = theSearchScheduleOffsetMs = 0;
  // A ratio of 1/3 with at least 3 kept: 12 ranked children would lose 4, and 4 children would
  // lose 1.
  theMlPruneNumerator = 1;
  theMlPruneDenominator = 3;
  theMlPruneMinKeep = 3;
  theMaxThreads = 0;
  theUnitBounds = TUnitBounds{};
  theCallingThreadBudgeted = false;
  theSearchTraceLimit = -1;
  theRootPieceBudget = cDefaultRootPieceBudget;
}

void TKvOstraOptimizer::ResetNearEndReflection() {
  theNearEndReflectionAttempts = 0;
  theNearEndReflectionSpentMs = 0;
  theNearEndReflectionDepth = 0;
  theNearEndUsableValid = false;
  theNearEndReflectionKeys.clear();
}

// Brings the object back to the state before Configure. No search may be running on it or on a
// clone, because the pieces are freed here and clones only borrow them.
void TKvOstraOptimizer::Reset() {
  theSuspendRequested.store(false, std::memory_order_release);
  theCancelled.store(false, std::memory_order_release);
  theOwnedPieces.reset();
  // This pointer refers to the list just freed, so it must be cleared along with it.
  theMyPieces = nullptr;
  theSearchState.clear();
  theCombinationCount = theValidationRejectCount = theFvSafetyNetRejectCount = theVariantsExpanded = 0;
  {
    // GetProgressSnapshot reads both counters under this lock and may run on another thread.
    std::lock_guard lGuard(theProgressLock);
    theSteps = theCurrentStep = 0;
  }
  theProgressOwner = nullptr;
  ResetNearEndReflection();
  ResetBestState();
}

// Looks at this optimizer and at each one above it, so cancelling a parent stops its workers
// without touching their own flags. The reverse does not hold: a flag set at a worker is not seen
// here by its parent.
bool TKvOstraOptimizer::IsCancelled() const {
  for (const TKvOstraOptimizer* o = this; o != nullptr; o = o->theParentForCancel)
    if (o->theCancelled.load(std::memory_order_acquire)) return true;
  return false;
}

bool TKvOstraOptimizer::IsSuspendRequested() const {
  for (const TKvOstraOptimizer* o = this; o != nullptr; o = o->theParentForCancel)
    if (o->theSuspendRequested.load(std::memory_order_acquire)) return true;
  return false;
}

// Workers hold copies of the configuration; following the chain to its top gives them all the same
// address. It is valid as long as the root optimizer lives.
const TKvConfiguration* TKvOstraOptimizer::RootConfigurationPointer() const {
  const TKvOstraOptimizer* o = this;
  while (o->theParentForCancel != nullptr) o = o->theParentForCancel;
  return &o->theConfiguration;
}

// The ratio is stored unchecked because MlPruneDropCount drops nothing when either part is not
// positive. A minimum of 0 or less leaves the current one in place.
void TKvOstraOptimizer::SetMlPruneRatio(std::int32_t aNumerator, std::int32_t aDenominator, std::int32_t aMinKeep) {
  theMlPruneNumerator = aNumerator;
  theMlPruneDenominator = aDenominator;
  if (aMinKeep > 0) theMlPruneMinKeep = aMinKeep;
}

// Same-stock groups turn the learned score off unless an independent priority lane is being
// searched.
bool TKvOstraOptimizer::UseMlScoring() const {
  return ostra::IsMlEmbedded() && !(theHasSameStockGroups && theIndependentPriorityLaneCount < 1);
}

// ---- Configure ----

void TKvOstraOptimizer::TakeInput(const TOptimizerConfig& aTryConfig, const TKvConfiguration& aConfiguration,
                                  std::unique_ptr<TKvOstraPieces> aMyPieces, std::uint64_t aTotalWeight,
                                  std::int64_t aTotalField) {
  // A null list passes through here without being used; Configure rejects it right after this
  // method.
  theOwnedPieces = std::move(aMyPieces);
  theMyPieces = theOwnedPieces.get();
  theTryConfig = aTryConfig;
  theConfiguration = aConfiguration;
  // Defaults and the limits below change the optimizer's own copy, not the caller's configuration.
  ApplyTuningDefaults(theConfiguration.Tuning);
  theTotalWeight = aTotalWeight;
  theTotalField = aTotalField;
  TKvConfiguration& c = theConfiguration;
  // A remnant cannot be longer than the sheet: a maximum of 400000 on a sheet of 321000 becomes
  // 321000. A sheet dimension of 0 sets no limit.
  if (c.SheetLength > 0 && c.MaxRecycleLongerDim > c.SheetLength) c.MaxRecycleLongerDim = c.SheetLength;
  if (c.SheetWidth > 0 && c.MaxRecycleShorterDim > c.SheetWidth) c.MaxRecycleShorterDim = c.SheetWidth;
  theSearchState.clear();
  // AddPieceStats adds to both totals, so a second Configure would count on top of the first
  // without this.
  theTotalStorageCredit = theTotalPriorityBoost = 0.0;
  // The tight frontier profile relies on this line: Configure assigns it only under certain
  // conditions and would otherwise keep the value of the previous run.
  theDominantPriorityReuseProfile = theTightReusableFrontierProfile = theBroadUltraTierProfile = false;
  theUltraTierSubsetProfile = theAllPositiveDominantTierLaneProfile = theUsePriorityPrimary = false;
  theSuperPieceCount = 0;
}

// One group with at least two current members is enough to turn grouping on, so the scan ends
// there. If there is none, the option is switched off in the own configuration as well and the run
// goes on as without groups.
void TKvOstraOptimizer::ScanSameStockGroups() {
  theHasSameStockGroups = false;
  if (!theConfiguration.SameStockGroupingEnabled) return;
  for (std::int32_t i = 0; i < theMyPieces->Count(); ++i) {
    const TKvOstraPiece& p = *theMyPieces->GetItem(i);
    // Pieces outside a group, or in a group of one, say nothing about grouping and are passed over
    // before the metadata is checked.
    if (p.GetSameStockGroupId() <= 0 || p.GetSameStockGroupIndex() < 0 || p.GetSameStockGroupMemberCount() < 2 ||
        p.GetSameStockPhysicalMemberCount() <= 0)
      continue;
    if (p.GetSameStockGroupCurrentMemberCount() <= 0)
      throw EInvalidOpException("Same-stock grouping requires current physical demand metadata.");
    if (p.GetSameStockGroupCurrentMemberCount() > 1) {
      theHasSameStockGroups = true;
      return;
    }
  }
  theConfiguration.SameStockGroupingEnabled = false;
}

// Counts one piece into the figures and into the optimizer's own totals. It must run once per
// piece, because everything here is a sum or a running maximum.
void TKvOstraOptimizer::AddPieceStats(const IFormat& f, TPieceStats& s) {
  theTotalStorageCredit += f.GetStorageCost();
  const std::int64_t lArea = std::int64_t{f.GetTotalLength()} * f.GetTotalWidth();
  const double lSheetField = static_cast<double>(theConfiguration.SheetField);
  if (theConfiguration.SheetField > 0 && lArea <= lSheetField * theConfiguration.Tuning.MediumPieceAreaRatio)
    s.MediumArea += lArea;
  const std::int32_t lPriority = f.GetPriority();
  // The priority acts as a percentage of the selling price: priority 20 at a price of 50 adds 10.
  if (lPriority > 0) theTotalPriorityBoost += lPriority * f.GetSellingPrice() / 100.0;
  if (lPriority >= theConfiguration.Tuning.SuperPrioMaxPriority) {
    ++s.SuperPieces;
    s.SuperArea += lArea;
  }
  // The first piece always enters here, whatever its priority, because no piece has been counted
  // yet. Priorities 5, 80, 5, 80 end with Highest 80, HighestCount 2 and Second 5.
  if (lPriority > s.Highest || s.HighestCount == 0) {
    // The former highest becomes the second. For the first piece there is no former one, and the
    // initial 0 must not be taken for it.
    if (s.HighestCount > 0) s.Second = s.Highest;
    s.Highest = lPriority;
    s.HighestCount = 1;
  } else if (lPriority == s.Highest) {
    ++s.HighestCount;
  } else if (lPriority > s.Second) {
    s.Second = lPriority;
  }
  (lPriority == 0 ? s.SomeZero : s.SomeNonZero) = true;
}

// Pieces with the same signature get the same SearchGroupId, numbered from 0 in the order of first
// appearance, so the ids can index theSearchState. The same pass gathers the figures for
// DeriveProfiles.
void TKvOstraOptimizer::AssignSearchGroups(TPieceStats& s) {
  std::unordered_map<std::int64_t, std::int32_t> lSizeIds;
  std::map<std::string, std::int32_t> lSignatures;
  for (std::int32_t i = 0; i < theMyPieces->Count(); ++i) {
    TKvOstraPiece& p = *theMyPieces->GetItem(i);
    const TKvAlgorithmPiece& a = *p.GetPiece();
    const IFormat& f = *a.GetFormat();
    const std::int32_t b = SecondTransformationBit(a);
    const std::int64_t lSizeKey = std::int64_t{f.GetTotalLength()} * 100000 + std::int64_t{f.GetTotalWidth()} * 10 + b;
    // The size is read before the insertion, so a new key gets the next free number, and a known
    // key keeps the one it has.
    p.SameSizeId = lSizeIds.try_emplace(lSizeKey, static_cast<std::int32_t>(lSizeIds.size())).first->second;
    // The separators keep 12 and 3 apart from 1 and 23, and the shortest exact text of the prices
    // keeps two values apart that differ only in their last digit.
    std::string lSignature = std::to_string(f.GetTotalLength()) + "|" + std::to_string(f.GetTotalWidth()) + "|" +
                             std::to_string(b) + "|" + std::to_string(a.GetWeight()) + "|" +
                             ShortestText(f.GetSellingPrice()) + "|" + ShortestText(f.GetStorageCost()) + "|" +
                             std::to_string(f.GetPriority());
    // When grouping is on, equal size and price no longer make pieces interchangeable: the group
    // data must agree too, and for virtual pieces also the contents.
    if (theHasSameStockGroups) {
      if (a.IsVirtual()) lSignature += "|v=" + ostra::PieceSignature(&a);
      lSignature += "|g=" + std::to_string(p.GetSameStockGroupId()) + "," + std::to_string(p.GetSameStockGroupIndex()) +
                    "," + std::to_string(p.GetSameStockGroupMemberCount()) + "," +
                    std::to_string(p.GetSameStockGroupCurrentMemberCount()) + "," +
                    ShortestText(p.GetSameStockGroupValue()) + "," +
                    std::to_string(p.GetSameStockPhysicalMemberCount());
    }
    p.SearchGroupId = lSignatures.try_emplace(lSignature, static_cast<std::int32_t>(lSignatures.size())).first->second;
    // Counted here only without groups; otherwise the pass below does it, so no piece enters the
    // figures twice.
    if (!theHasSameStockGroups) AddPieceStats(f, s);
    // The smallest positive priority is taken over the listed pieces in both cases. A virtual
    // piece counts with the highest priority it contains.
    const std::int32_t lPriority = theHasSameStockGroups ? ostra::PiecePriorityForSearch(&a) : f.GetPriority();
    if (lPriority > 0 && (s.SmallestPositive == 0 || lPriority < s.SmallestPositive)) s.SmallestPositive = lPriority;
  }
  // With same-stock groups the statistics count the physical pieces, inside virtual ones too.
  if (theHasSameStockGroups) {
    // A std::function because the lambda calls itself by name. Only pieces without a group reach
    // AddPieceStats, so a virtual piece adds its members and not its own area as well. Null
    // members are skipped.
    const std::function<void(const TKvAlgorithmPiece&)> lPhysical = [&](const TKvAlgorithmPiece& a) {
      if (const TKvPieceGroup* g = a.GetPieceGroup()) {
        for (std::int32_t k = 0; k < g->Count(); ++k)
          if (const TKvAlgorithmPiece* m = g->GetItem(k)->GetPiece()) lPhysical(*m);
        return;
      }
      AddPieceStats(*a.GetFormat(), s);
    };
    for (std::int32_t i = 0; i < theMyPieces->Count(); ++i) lPhysical(*theMyPieces->GetItem(i)->GetPiece());
  }
  theSearchGroupCount = static_cast<std::int32_t>(lSignatures.size());
  // One zeroed entry per search group, indexed by SearchGroupId.
  theSearchState.assign(static_cast<std::size_t>(theSearchGroupCount), 0);
}

// The number of pieces the current search has to deal with: the independent priority lane if there
// is one, otherwise the whole list.
std::int32_t TKvOstraOptimizer::LaneSize() const {
  return theIndependentPriorityLaneCount >= 1 ? theIndependentPriorityLaneCount : theMyPieces->Count();
}

// Tells whether the caller left both try counts at their defaults. Counts chosen by the caller are
// not adjusted.
bool TKvOstraOptimizer::TriesAtDefault() const {
  return theTryConfig.FirstStepTries == theConfiguration.Tuning.DefaultFirstStepTries &&
         theTryConfig.NextStepTries == theConfiguration.Tuning.DefaultNextStepTries;
}

void TKvOstraOptimizer::DeriveProfiles(const TPieceStats& s) {
  TKvConfiguration& c = theConfiguration;
  const TKvTuning& t = c.Tuning;
  const double lSheetField = static_cast<double>(c.SheetField);
  const double lDensity = c.SheetField > 0 ? static_cast<double>(s.MediumArea) / lSheetField : 0.0;
  // Lengths are in hundredths of a millimetre, so dividing by 10000 gives square millimetres and
  // by 1000000 square metres: 321000 x 225000 is 7.2225 square metres.
  const double lStockValue = static_cast<double>(theTotalField) / 10000.0 / 1000000.0 * c.PricePerSqM;
  // The priority boost is left out only when it is small in two ways, below its own threshold and
  // below the value of the stock, and the medium pieces fill enough of the sheet.
  c.IgnorePriorityBoostInSearchCredit = !c.ReuseWaste && lDensity >= t.DensePackingThreshold &&
                                        t.PriorityBoostThreshold > theTotalPriorityBoost && lStockValue > 0 &&
                                        lStockValue > theTotalPriorityBoost;
  // Priorities separate the pieces only when some have one and others do not.
  theUsePriorityPrimary = s.SomeZero && s.SomeNonZero;
  const std::int32_t lLane = LaneSize();
  // The highest priority must stand clear of the next one. With a ratio of 10, a second of 8
  // passes against a highest of 80, and a second of 9 does not. Without a positive second the gap
  // is taken as given.
  const bool lGap = s.Second == 0 || s.Second * t.PriorityGapRatio <= s.Highest;
  theDominantPriorityReuseProfile = c.ReuseWaste && theUsePriorityPrimary && t.DominantPriorityMaxPieces >= lLane &&
                                    s.Highest >= t.MinDominantPriority &&
                                    t.DominantPriorityMaxTopPriorityCount >= s.HighestCount && lGap;
  const bool lUltra = theUsePriorityPrimary && s.SuperPieces >= t.SuperPrioBroadTierMinPieces &&
                      s.Highest >= t.SuperPrioMaxPriority && c.SheetField > 0;
  const double lSuperArea = static_cast<double>(s.SuperArea);
  // The area of the super pieces decides between this profile and the next: up to the full-fit
  // ratio it is the broad one, above it and up to the subset ratio the subset one, beyond that
  // neither. The two are never set together.
  theBroadUltraTierProfile = lUltra && lSuperArea <= lSheetField * t.SuperTierFullFitRatio;
  theUltraTierSubsetProfile = lUltra && lSuperArea > lSheetField * t.SuperTierFullFitRatio &&
                              lSuperArea <= lSheetField * t.SuperTierSubsetMaxAreaRatio;
  // Needs a list without zero priorities, whereas the three profiles above need both kinds, so it
  // excludes them.
  theAllPositiveDominantTierLaneProfile =
      !c.PreserveInputOrder && !s.SomeZero && s.SomeNonZero && t.DominantPriorityMaxPieces >= lLane &&
      t.SuperPrioBroadTierMinPieces <= s.SuperPieces && s.SuperPieces < theMyPieces->Count() &&
      s.Highest >= t.SuperPrioMaxPriority && s.Second > 0 && s.Second * t.PriorityGapRatio <= s.Highest &&
      c.SheetField > 0 && lSuperArea <= lSheetField * t.SuperTierFullFitRatio;
  theSuperPieceCount = s.SuperPieces;
}

// Widens or narrows the default try counts. The rules run in order and a later one overwrites an
// earlier one. The second excludes the other two, because it needs a list without zero priorities,
// but the third can replace the first.
void TKvOstraOptimizer::AdjustTryBudget(const TPieceStats& s) {
  const TKvConfiguration& c = theConfiguration;
  const TKvTuning& t = c.Tuning;
  if (!TriesAtDefault()) return;
  std::int32_t& lFirst = theTryConfig.FirstStepTries;
  std::int32_t& lNext = theTryConfig.NextStepTries;
  if (!UseMlScoring() && theUsePriorityPrimary && s.SuperPieces >= t.WideSuperTierMinPieces)
    lFirst = t.DefaultFirstStepTries * 6 / 5;
  // For lists whose priorities lie close together: with a maximum ratio of 2, priorities from 6 to
  // 10 qualify because 12 exceeds 10, and priorities from 5 to 10 do not.
  if (c.UniformPriorityWideningEnabled && !c.ReuseWaste && !s.SomeZero && s.SomeNonZero &&
      LaneSize() >= t.UniformPriorityMinPieces && s.SmallestPositive > 0 &&
      s.SmallestPositive * t.UniformPriorityMaxRatio > s.Highest) {
    lFirst = t.UniformPriorityFirstLevel;
    lNext = t.UniformPriorityNextLevel;
  }
  if (c.PreserveInputOrder && s.SomeZero && s.SomeNonZero && c.SheetField > 0 && c.SheetField < theTotalField) {
    // Twice the number of groups, but between one and four times the default. With a default of
    // 100, 150 groups give 300, 30 groups give 100 and 500 groups give 400.
    lFirst = std::max(std::min(4 * t.DefaultFirstStepTries, 2 * theSearchGroupCount), t.DefaultFirstStepTries);
    // Many first tries are paid for with fewer later ones: a default of 20 becomes 6, and it does
    // not fall below 3.
    lNext = std::max(t.DefaultNextStepTries / 3, 3);
  }
}

// The order of the steps matters: the group scan decides how pieces are signed and counted, the
// profiles need the finished figures, and the try counts need the profiles. An exception leaves
// the object partly configured.
void TKvOstraOptimizer::Configure(const TOptimizerConfig& aTryConfig, const TKvConfiguration& aConfiguration,
                                  std::unique_ptr<TKvOstraPieces> aMyPieces, std::uint64_t aTotalWeight,
                                  std::int64_t aTotalField) {
  TakeInput(aTryConfig, aConfiguration, std::move(aMyPieces), aTotalWeight, aTotalField);
  if (theMyPieces == nullptr) throw EArgumentNilException("aMyPieces");
  ScanSameStockGroups();
  TPieceStats lStats;
  AssignSearchGroups(lStats);
  DeriveProfiles(lStats);
  // Taken before AdjustTryBudget, which may change the counts; the test further down asks what the
  // caller passed in.
  const bool lAtDefault = TriesAtDefault();
  AdjustTryBudget(lStats);

  const TKvConfiguration& c = theConfiguration;
  if (c.ReuseWaste && !lStats.SomeNonZero && c.SheetField > 0 && c.MinRecycleShorterDim > 0 &&
      c.MinRecycleLongerDim > 0 && lAtDefault) {
    if (BoundedSearchLimit() >= LaneSize()) {
      const double lFront =
          static_cast<double>(c.MinRecycleShorterDim) * c.MinRecycleLongerDim + static_cast<double>(theTotalField);
      const double lField = static_cast<double>(c.SheetField);
      // All pieces plus the smallest recyclable remnant must come to between 80 and 125 percent of
      // the sheet. On a sheet of area 100, pieces of 85 and a remnant of 10 make 95 and qualify;
      // pieces of 60 make 70 and do not.
      theTightReusableFrontierProfile = lFront >= 0.8 * lField && lFront <= 1.25 * lField;
    }
  }
  if (theTightReusableFrontierProfile) {
    // With the switch off UpdateMethodSpeed returns at once, so this profile keeps the full method
    // throughout the run.
    theTryConfig.DynMethodSwitchOn = false;
    theFastMethodSwitchLimitS = 0.0;
  } else {
    theFastMethodSwitchLimitS = theTryConfig.DynMethodSwitchOn ? theTryConfig.DynMethodSwitchSeconds : 0.0;
  }
  // Must come after ScanSameStockGroups, whose result it takes, and after the configuration is
  // final.
  theSameStockTargets = BuildSameStockBatchTargets(theConfiguration, *theMyPieces, theHasSameStockGroups);
  theFastMethodSwitchMs = theVeryFastMethodSwitchMs = 0;
  theFastMethod = theVeryFastMethod = false;
  // Seconds become whole milliseconds, 2.5 giving 2500. A value of 0 stands for no limit, and
  // IsDeadlineDue reads it that way.
  theHardLimitMs =
      c.HardTimeLimitSeconds > 0 ? static_cast<std::int64_t>(std::nearbyint(c.HardTimeLimitSeconds * 1000.0)) : 0;
}

// ---- Clone ----

std::unique_ptr<TKvOstraOptimizer> TKvOstraOptimizer::CloneForParallelWorker() const {
  // The worker's best results come from its constructor and are not copied, and neither are the
  // flags for the faster methods. A field added to the class reaches workers only if it is copied
  // here.
  auto o = std::make_unique<TKvOstraOptimizer>();
  o->theTryConfig = theTryConfig;
  o->theConfiguration = theConfiguration;
  o->theTotalWeight = theTotalWeight;
  o->theTotalField = theTotalField;
  o->theTotalStorageCredit = theTotalStorageCredit;
  o->theTotalPriorityBoost = theTotalPriorityBoost;
  o->theDominantPriorityReuseProfile = theDominantPriorityReuseProfile;
  o->theTightReusableFrontierProfile = theTightReusableFrontierProfile;
  o->theBroadUltraTierProfile = theBroadUltraTierProfile;
  o->theUltraTierSubsetProfile = theUltraTierSubsetProfile;
  o->theAllPositiveDominantTierLaneProfile = theAllPositiveDominantTierLaneProfile;
  o->theUsePriorityPrimary = theUsePriorityPrimary;
  o->theHasSameStockGroups = theHasSameStockGroups;
  o->theIndependentPriorityLaneCount = theIndependentPriorityLaneCount;
  o->theIndependentPriorityPieces = theIndependentPriorityPieces;
  o->theSearchLaneDeadlineMs = theSearchLaneDeadlineMs;
  o->theSearchScheduleOffsetMs = theSearchScheduleOffsetMs;
  o->theSameStockTargets = theSameStockTargets;
  o->theSuperPieceCount = theSuperPieceCount;
  o->theSearchGroupCount = theSearchGroupCount;
  o->theFastMethodSwitchLimitS = theFastMethodSwitchLimitS;
  o->theHardLimitMs = theHardLimitMs;
  o->theNoBestDeadlineMs = theNoBestDeadlineMs;
  o->theAnyBestCommitted = theAnyBestCommitted;
  o->theMaxThreads = theMaxThreads;
  o->theProfileFileName = theProfileFileName;
  o->theSearchTraceFileName = theSearchTraceFileName;
  o->theSearchTraceLimit = theSearchTraceLimit;
  o->theSearchTrace = theSearchTrace;
  o->theUnitBounds = theUnitBounds;
  {
    // The total may be changed by another thread through the progress methods while the clone is
    // made.
    std::lock_guard lGuard(theProgressLock);
    o->theSteps = theSteps;
  }
  o->SetMlPruneRatio(theMlPruneNumerator, theMlPruneDenominator, theMlPruneMinKeep);
  o->theRunStart = theRunStart;
  // Only the plain pointer is passed on; the worker's theOwnedPieces stays empty, so the pieces
  // are freed once, by their owner.
  o->theMyPieces = theMyPieces;
  // Each worker counts in its own array, so workers do not write to shared search state.
  o->theSearchState.assign(static_cast<std::size_t>(theSearchGroupCount), 0);
  o->theProgressOwner = this;
  // Links the worker into the chain that IsCancelled and IsSuspendRequested climb.
  o->theParentForCancel = this;
  return o;
}

// ---- Scores ----

double TKvOstraOptimizer::CalcWasteCost(const TKvOstraCandidate& aCandidate) const {
  // The wasted area in square metres is charged twice, for its purchase and for its disposal by
  // weight. One square metre at a price of 5 and 10 kg at 0.1 per kg costs 5 + 1 = 6.
  const double a = static_cast<double>(aCandidate.GetWasteField()) / 10000.0 / 1000000.0;
  return a * theConfiguration.PricePerSqM + a * theConfiguration.WeightOfSqM * theConfiguration.UtilizationCostPerKg;
}

double TKvOstraOptimizer::CalcClassicScore(const TKvOstraCandidate& aCandidate) const {
  const std::int64_t lSheetField = theConfiguration.SheetField;
  // Without a sheet area there is nothing to rate.
  if (lSheetField <= 0) return 0.0;
  const double lField = static_cast<double>(lSheetField);
  const double lUsed = static_cast<double>(aCandidate.GetUsedField());
  // The used share of the sheet, written as one minus the unused share: 80 used of 100 gives 0.8.
  const double r = 1.0 - (lField - lUsed) / lField;
  const TOptimizationLevels l = theTryConfig.OptimizationLevels;
  double t = lUsed / lField;
  // The weighted form needs weights; pieces that weigh nothing are rated by their area.
  if ((l.Contains(olAI) || l.Contains(olEqualAndMoreEqual) || l.Contains(olAdaptive)) && theTotalWeight > 0) {
    // The stock's area in sheets times the share of its weight that is placed. The logistic curve
    // below maps it to between 0.5 and 1: nothing placed gives 0.5, and a value of 1 gives about
    // 0.73.
    const double x = (static_cast<double>(theTotalField) / lField) * static_cast<double>(aCandidate.GetUsedWeight()) /
                     static_cast<double>(theTotalWeight);
    t = 1.0 / (1.0 + std::exp(-x));
  }
  return r * theTryConfig.BestSolutionCriteria.NotUsedWeight + t * theTryConfig.BestSolutionCriteria.UsedFieldWeight;
}

// Scores of the two criteria are on different scales, so they can be compared only within the same
// criterion.
double TKvOstraOptimizer::GetCandidateScore(const TKvOstraCandidate& aCandidate) const {
  return theTryConfig.BestSolutionCriterion == bscCost ? aCandidate.GetScore() : CalcClassicScore(aCandidate);
}

// ---- Same-stock batches ----

bool TKvOstraOptimizer::GroupHasSeveralCurrentMembers(std::int32_t aGroupIndex) const {
  for (std::int32_t i = 0; i < theMyPieces->Count(); ++i) {
    const TKvOstraPiece& p = *theMyPieces->GetItem(i);
    if (p.GetSameStockGroupIndex() == aGroupIndex && p.GetSameStockGroupCurrentMemberCount() > 1) return true;
  }
  return false;
}

// A group must be either untouched or placed exactly to its target: with a target of 3, counts of
// 0 and 3 pass, while 1, 2 and 4 fail.
bool TKvOstraOptimizer::IsSameStockBatchComplete(const TKvOstraCandidate& aCandidate) const {
  if (!theHasSameStockGroups) return true;
  for (std::size_t g = 0; g < theSameStockTargets.Targets.size(); ++g) {
    const std::int32_t lPlaced = aCandidate.GetSameStockGroupPlacedCount(static_cast<std::int32_t>(g));
    if (lPlaced <= 0) continue;
    if (lPlaced != theSameStockTargets.Targets[g]) return false;
    // A single placed piece forms a batch only if the group allows for singletons or no listed
    // piece of it has more than one current member.
    if (lPlaced == 1 && !theSameStockTargets.SingletonCapacity[g] &&
        GroupHasSeveralCurrentMembers(static_cast<std::int32_t>(g)))
      return false;
  }
  return true;
}

// Stricter than completeness: each group that has a piece placed must also be marked safe for
// publication.
bool TKvOstraOptimizer::IsSameStockPublishable(const TKvOstraCandidate& aCandidate) const {
  if (!IsSameStockBatchComplete(aCandidate)) return false;
  for (std::size_t g = 0; g < theSameStockTargets.Targets.size(); ++g)
    if (aCandidate.GetSameStockGroupPlacedCount(static_cast<std::int32_t>(g)) > 0 &&
        !theSameStockTargets.PublicationSafe[g])
      return false;
  return true;
}

// An optimistic test for partly placed groups. It counts each available piece that fits the open
// segment on its own, without asking whether they fit together. With a target of 4 and 2 placed,
// two such pieces are enough to go on.
bool TKvOstraOptimizer::CanStillMeetSameStockTargets(const TKvOstraCandidate& aCandidate) const {
  for (std::size_t g = 0; g < theSameStockTargets.Targets.size(); ++g) {
    const auto lGroup = static_cast<std::int32_t>(g);
    std::int64_t lReach = aCandidate.GetSameStockGroupPlacedCount(lGroup);
    const std::int32_t lTarget = theSameStockTargets.Targets[g];
    // Groups not yet started put no demand on the candidate, and those at their target need
    // nothing more.
    if (lReach <= 0 || lReach >= lTarget) continue;
    for (const std::int32_t i : aCandidate.GetAvailablePieces()) {
      const TKvOstraPiece& p = *theMyPieces->GetItem(i);
      if (p.GetSameStockGroupIndex() != lGroup) continue;
      const TKvAlgorithmPiece& a = *p.GetPiece();
      const bool lFits = a.IsVirtual() || aCandidate.CanFitInOpenSegment(p.GetLength(), p.GetWidth()) ||
                         (a.MayTurnQuarter() && aCandidate.CanFitInOpenSegment(p.GetWidth(), p.GetLength()));
      // A virtual piece may bring several physical members at once, and targets are counted in
      // physical pieces.
      if (lFits) lReach += p.GetSameStockPhysicalMemberCount();
    }
    if (lReach < lTarget) return false;
  }
  return true;
}

// ---- Run clock and method switch ----

std::int64_t TKvOstraOptimizer::ElapsedMs() const {
  // Clones copy the start time, so parent and workers measure against the same clock.
  return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - theRunStart).count();
}

// Moves from the normal method to the fast one and later to the very fast one, at most one step
// per call and never back.
void TKvOstraOptimizer::UpdateMethodSpeed(std::int64_t aNowMs) {
  if (theVeryFastMethod || !theTryConfig.DynMethodSwitchOn) return;
  if (theHardLimitMs > 0) {
    // Part of the time limit is reserved for the slower methods. With a limit of 10000 ms, an
    // offset of 2000 and a fraction of 0.25, no change happens before 4000 ms.
    const double lGrace = static_cast<double>(theHardLimitMs - theSearchScheduleOffsetMs) *
                          theConfiguration.Tuning.ModePromotionGraceFraction;
    if (aNowMs - theSearchScheduleOffsetMs < static_cast<std::int64_t>(std::nearbyint(lGrace))) return;
  }
  const double lLimitMs = theFastMethodSwitchLimitS * 1000.0;
  if (theFastMethod) {
    if (static_cast<double>(aNowMs - theVeryFastMethodSwitchMs) > lLimitMs) theVeryFastMethod = true;
  } else if (static_cast<double>(aNowMs - theFastMethodSwitchMs) > lLimitMs) {
    theFastMethod = true;
    // The second period starts at the moment of the first change, so the fast method gets a full
    // period of its own.
    theVeryFastMethodSwitchMs = aNowMs;
  }
}

// ---- Bounds ----

double TKvOstraOptimizer::CalcCostBound(const TKvOstraCandidate& aCandidate) const {
  // Starts from the score reached and adds the positive credit still open, as if the remaining
  // pieces could be had without further cost.
  double lBound = aCandidate.GetScore() + aCandidate.GetRemainingPositiveCredit();
  if (theHasSameStockGroups) lBound += aCandidate.GetSameStockGroupingHeadroom();
  const TKvConfiguration& c = theConfiguration;
  const TKvSegment* lSegment = aCandidate.GetSegment();
  if (!c.ReuseWaste || lSegment == nullptr || aCandidate.GetRecyclableWaste().empty()) return lBound;
  // The inner maximum matters: a negative setting cast to an unsigned size would become huge and
  // switch the addition below off for good.
  if (aCandidate.GetPieces().size() < static_cast<std::size_t>(std::max(c.Tuning.ReuseBoundMinPlacedPieces, 0)))
    return lBound;
  const std::int64_t lArea = std::int64_t{lSegment->GetLength()} * lSegment->GetWidth();
  const std::int32_t lShorter = std::min(lSegment->GetLength(), lSegment->GetWidth());
  const std::int32_t lLonger = std::max(lSegment->GetLength(), lSegment->GetWidth());
  // The open segment may itself end up as a reusable remnant, so its value is added if it is large
  // enough to recycle and small enough against the sheet. One square metre at a price of 5 and a
  // factor of 0.5 raises the bound by 2.5.
  if (static_cast<double>(lArea) < static_cast<double>(c.SheetField) * c.Tuning.ReuseBoundMaxSegmentAreaRatio &&
      lShorter >= c.MinRecycleShorterDim && lLonger >= c.MinRecycleLongerDim)
    lBound += c.PricePerSqM * c.RemnantBoundOptimismFactor * static_cast<double>(lArea) / 10000.0 / 1000000.0;
  return lBound;
}

namespace {

struct TOrientation {
  std::int64_t Length;
  std::int64_t Width;
};

// How many pieces of aPiece fit in a grid into aLength x aWidth with aKerf between them.
std::int64_t GridCount(std::int64_t aLength, std::int64_t aWidth, TOrientation aPiece, std::int64_t aKerf) {
  if (aLength <= 0 || aWidth <= 0 || aPiece.Length + aKerf <= 0 || aPiece.Width + aKerf <= 0) return 0;
  // A row of n pieces has n - 1 cuts between them, so adding one kerf to both sides turns the
  // count into a plain division. Pieces of 30 with a kerf of 5 in 100 give 105 / 35 = 3, which
  // fill 3 x 30 + 2 x 5 = 100.
  const std::int64_t lAlong = (aLength + aKerf) / (aPiece.Length + aKerf);
  const std::int64_t lAcross = (aWidth + aKerf) / (aPiece.Width + aKerf);
  return lAlong > 0 && lAcross > 0 ? lAlong * lAcross : 0;
}

}  // namespace

// Answers only when a single group is still available, so that one piece can stand for them all;
// otherwise it returns 0, which here means no estimate. The result is the best of the patterns
// tried, not a proven maximum.
std::int32_t TKvOstraOptimizer::EstimateUniformPieceCapacity(const TKvOstraCandidate& aCandidate) const {
  const TKvSegment* lSegment = aCandidate.GetSegment();
  if (theMyPieces == nullptr || lSegment == nullptr || aCandidate.GetAvailableGroups().size() != 1 ||
      aCandidate.GetAvailableGroupPieces().empty() || aCandidate.GetAvailablePieces().empty())
    return 0;
  const TKvOstraPiece& lPiece = *theMyPieces->GetItem(aCandidate.GetAvailableGroupPieces().front());
  const bool lTurns = lPiece.GetPiece()->MayTurnQuarter();
  std::vector<TOrientation> lOrientations{{lPiece.GetLength(), lPiece.GetWidth()}};
  if (lTurns) lOrientations.push_back({lPiece.GetWidth(), lPiece.GetLength()});
  const std::int64_t L = lSegment->GetLength(), W = lSegment->GetWidth(), k = theConfiguration.Kerf;
  std::int64_t lBest = 0;
  for (const TOrientation& o : lOrientations) lBest = std::max(lBest, GridCount(L, W, o, k));
  for (const TOrientation& o1 : lOrientations) {
    // A row along the segment needs the piece to fit across it, a column across it to fit along it.
    const std::int64_t lRow = o1.Width <= W ? GridCount(L, o1.Width, o1, k) : 0;
    const std::int64_t lColumn = o1.Length <= L ? GridCount(o1.Length, W, o1, k) : 0;
    // The rest beside the first row or column is filled in either orientation. In 100 x 80 without
    // kerf, pieces of 60 x 40 give 2 in a plain grid, but a column of 2 leaves 40 x 80 for one
    // turned piece, 3 in total.
    for (const TOrientation& o2 : lOrientations) {
      if (lRow >= 1) lBest = std::max(lBest, lRow + GridCount(L, std::max<std::int64_t>(0, W - o1.Width - k), o2, k));
      if (lColumn >= 1)
        lBest = std::max(lBest, lColumn + GridCount(std::max<std::int64_t>(0, L - o1.Length - k), W, o2, k));
    }
  }
  // There may be more room than pieces, so the estimate is capped at the number available.
  return static_cast<std::int32_t>(std::min<std::int64_t>(lBest, aCandidate.GetAvailablePieces().size()));
}

// ---- Stop tests and progress ----

bool TKvOstraOptimizer::IsDeadlineDue(std::int64_t aDeadlineMs) const {
  // A deadline of 0 means none. It is tested first, which also saves reading the clock.
  return aDeadlineMs > 0 && ElapsedMs() >= aDeadlineMs;
}

// Not a pure query: it can set the cancel flags and retire the deadline for finding a first
// result.
bool TKvOstraOptimizer::IsSearchStopped() {
  if (IsCancelled()) return true;
  // The end of a lane stops this optimizer alone and sets no flag, so others can go on.
  if (IsDeadlineDue(theSearchLaneDeadlineMs)) return true;
  if (IsDeadlineDue(theHardLimitMs)) {
    theCancelled.store(true, std::memory_order_release);
    // Setting the parent's flag lets the sibling workers stop at their next IsCancelled instead of
    // each waiting to notice the limit.
    if (theParentForCancel != nullptr) theParentForCancel->theCancelled.store(true, std::memory_order_release);
    return true;
  }
  if (theNoBestDeadlineMs > 0) {
    if (theAnyBestCommitted || HasBestScore()) {
      // Once a result exists this deadline is dropped for the rest of the run, and later calls
      // skip the test.
      theAnyBestCommitted = true;
      theNoBestDeadlineMs = 0;
    } else if (IsDeadlineDue(theNoBestDeadlineMs)) {
      return true;
    }
  }
  return false;
}

bool TKvOstraOptimizer::IsSearchStopDue() {
  if (IsDeadlineDue(theSearchLaneDeadlineMs)) return true;
  // As long as the gate is at minus infinity, only the lane deadline can end the search here;
  // cancellation and the hard limit are not looked at.
  if (theOnFoundBetterGate == -std::numeric_limits<double>::infinity()) return false;
  return IsSearchStopped();
}

// Reads both counters under one lock, so the pair belongs together even while workers advance it.
void TKvOstraOptimizer::GetProgressSnapshot(std::int32_t& aCurrentStep, std::int32_t& aSteps) const {
  const TKvOstraOptimizer& lOwner = ProgressOwner();
  std::lock_guard lGuard(lOwner.theProgressLock);
  // At least one step is reported, so a caller can divide by the total, and the clamp below gets a
  // valid range.
  aSteps = std::max(lOwner.theSteps, 1);
  aCurrentStep = std::clamp(lOwner.theCurrentStep, 0, aSteps);
}

std::int32_t TKvOstraOptimizer::GetSteps() const {
  std::int32_t lCurrent = 0;
  std::int32_t lSteps = 0;
  GetProgressSnapshot(lCurrent, lSteps);
  return lSteps;
}

std::int32_t TKvOstraOptimizer::GetCurrentStep() const {
  std::int32_t lCurrent = 0;
  std::int32_t lSteps = 0;
  GetProgressSnapshot(lCurrent, lSteps);
  return lCurrent;
}

// Starts a new count at the progress owner. No event is raised here.
void TKvOstraOptimizer::SetProgressSteps(std::int32_t aSteps) {
  const TKvOstraOptimizer& lOwner = ProgressOwner();
  std::lock_guard lGuard(lOwner.theProgressLock);
  lOwner.theSteps = std::max(aSteps, 1);
  lOwner.theCurrentStep = 0;
}

void TKvOstraOptimizer::FireProgressIfOwner() {
  // Workers have an owner and stay silent; their steps are counted but raise no event from the
  // worker itself.
  if (theProgressOwner == nullptr && OnProgress) OnProgress();
}

void TKvOstraOptimizer::AdvanceProgressStep() {
  {
    // The inner block releases the lock before the event is raised, so a handler can read the
    // progress, which takes the same lock.
    const TKvOstraOptimizer& lOwner = ProgressOwner();
    std::lock_guard lGuard(lOwner.theProgressLock);
    // Stops at the largest integer instead of overflowing.
    if (lOwner.theCurrentStep < std::numeric_limits<std::int32_t>::max()) ++lOwner.theCurrentStep;
    if (lOwner.theSteps <= 0) lOwner.theSteps = 1;
    // When more steps are taken than announced, the total grows with them: a sixth step of 5 makes
    // it 6 of 6.
    if (lOwner.theSteps < lOwner.theCurrentStep) lOwner.theSteps = lOwner.theCurrentStep;
  }
  FireProgressIfOwner();
}

void TKvOstraOptimizer::CompleteProgressSteps() {
  {
    const TKvOstraOptimizer& lOwner = ProgressOwner();
    std::lock_guard lGuard(lOwner.theProgressLock);
    if (lOwner.theSteps <= 0) lOwner.theSteps = 1;
    // Whatever the count was, current and total are now equal, so the progress reads as complete
    // even if the search ended early.
    lOwner.theCurrentStep = lOwner.theSteps;
  }
  FireProgressIfOwner();
}
