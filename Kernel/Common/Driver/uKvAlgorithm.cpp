/*
 * Implements the shared part of a cutting algorithm: its reset, its progress figure and the firing
 * of its events, plus lookup tables of per-algorithm policies. An adapter advances the counters
 * and calls the Do methods while it runs; those pass the instance itself to whichever handler the
 * owner has set. The policies do not belong to an instance: they sit in one process-wide set of
 * registries, keyed by normalised name. Registration takes the lock exclusively and queries share
 * it, and a name with no entry gets a default answer instead of an error.
 */
#include "Driver/uKvAlgorithm.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>

#include <fmt/format.h>

#include "Driver/uDmCommonBase.h"
#include "Layout/uUsedSheets.h"

namespace {

// The five policy registries. Filled at start-up and read afterwards; the lock only keeps a late registration
// (a test, say) from racing with the readers.
struct TPolicyRegistries {
  // Not recursive: a thread that holds it must not call another function that locks the
  // registries. Registered callbacks therefore run only after the lookup has released it.
  std::shared_mutex theLock;
  std::map<std::string, TKvSheetQuantityCopyPolicy, std::less<>> theCopyPolicies;
  // In the bool maps a stored false differs from a missing entry, which the queries report as
  // true.
  std::map<std::string, bool, std::less<>> thePieceMinCutSize;
  std::map<std::string, TKvPreGroupingIdentityBuilder, std::less<>> thePreGrouping;
  std::map<std::string, bool, std::less<>> thePurposeSupport;
  std::map<std::string, bool, std::less<>> thePieceGrouping;
  // Membership alone is the answer here, so an absent name means false.
  std::set<std::string, std::less<>> theLayoutReplay;
};

// The function-local static is built on first use, and the language makes that thread-safe, so a
// registration made during static initialisation finds the maps ready.
TPolicyRegistries& Registries() {
  static TPolicyRegistries lRegistries;
  return lRegistries;
}

// The key of aAlgorithmName, EArgumentException aEmptyMessage when nothing is left of it.
std::string RequiredKey(std::string_view aAlgorithmName, const char* aEmptyMessage) {
  std::string lKey = TKvAlgorithm::PolicyKey(aAlgorithmName);
  if (lKey.empty()) throw EArgumentException(aEmptyMessage);
  return lKey;
}

// Copies the mapped value out while the shared lock is held, so the result stays usable after a
// later erase. The map reference may be taken before locking because nothing is read through it
// until then. A blank name gives an empty key, which cannot be registered, and so yields aDefault.
template <typename TMap>
typename TMap::mapped_type Lookup(const TMap& aMap, std::string_view aAlgorithmName,
                                  typename TMap::mapped_type aDefault) {
  const std::string lKey = TKvAlgorithm::PolicyKey(aAlgorithmName);
  std::shared_lock lGuard(Registries().theLock);
  const auto lFound = aMap.find(lKey);
  return lFound == aMap.end() ? aDefault : lFound->second;
}

// Lets an adapter omit an operation it never uses: the failure comes at the call, not at compile
// time. For Run the text ends in "does not implement Run".
[[noreturn]] void RaiseAbstract(std::string_view aOperation) {
  throw EAbstractError(fmt::format("Abstract Error: the algorithm does not implement {}", aOperation));
}

}  // namespace

// ---- TKvAlgorithm --------------------------------------------------------------------------------------------

TKvAlgorithm::TKvAlgorithm(TKvWorkerThread* aThread)
    : theThread(aThread), theUsedSheet(std::make_unique<TUsedSheet>(nullptr, -1)) {
  TdmCommonBase::InstallAlgorithmSelection();
}

// Defined here, where TUsedSheet is a complete type, because the unique_ptr needs that to delete
// it. The handlers are dropped while the used sheet still exists.
TKvAlgorithm::~TKvAlgorithm() { ClearEvents(); }

// The thread, the stop query and the two flags RequireAI and ExternalTransformation survive a
// reset. An event handler must not call this on its sender, since clearing the events would
// destroy the callable that is still executing.
void TKvAlgorithm::Reset() {
  SetCombinationCount(0);
  SetSteps(0);
  SetCurrentStep(0);
  ClearEvents();
  theUsedSheet->Clear();
}

void TKvAlgorithm::SetSheetOptimizationPurpose(TSheetOptimizationPurpose) {}

void TKvAlgorithm::SetDefaults() { RaiseAbstract("SetDefaults"); }

void TKvAlgorithm::Configure(const std::shared_ptr<ISheet>&, const TTryConfig&, const TKvAlgorithmPieces&,
                             std::int32_t) {
  RaiseAbstract("Configure");
}

void TKvAlgorithm::Run() { RaiseAbstract("Run"); }

void TKvAlgorithm::Cancel() { RaiseAbstract("Cancel"); }

void TKvAlgorithm::RequestSuspend() { RaiseAbstract("RequestSuspend"); }

double TKvAlgorithm::GetProgressPercent() const {
  // Read once, so the zero test and the divisor use the same value even if another thread changes
  // the steps meanwhile.
  const std::uint32_t lSteps = GetSteps();
  if (lSteps == 0) return 0.0;
  // The two counters are loaded separately and may not match, so the step is capped: 3 of 8 gives
  // 37.5, while 9 of 8 gives 100 and not 112.5.
  const std::uint32_t lCurrent = std::min(GetCurrentStep(), lSteps);
  return static_cast<double>(lCurrent) * 100.0 / static_cast<double>(lSteps);
}

// The test matters here and in the other three Do methods, because calling an empty std::function
// throws std::bad_function_call.
void TKvAlgorithm::DoFinished() {
  if (theOnFinished) theOnFinished(this);
}

void TKvAlgorithm::DoFoundBetter() {
  if (theOnFoundBetter) theOnFoundBetter(this);
}

void TKvAlgorithm::DoProgress() {
  if (theOnProgress) theOnProgress(this);
}

void TKvAlgorithm::DoReadyForSuspend() {
  if (theOnReadyForSuspend) theOnReadyForSuspend(this);
}

void TKvAlgorithm::ClearEvents() {
  theOnFinished = nullptr;
  theOnFoundBetter = nullptr;
  theOnProgress = nullptr;
  theOnReadyForSuspend = nullptr;
}

// ---- Class-level policies ------------------------------------------------------------------------------------

std::string TKvAlgorithm::PolicyKey(std::string_view aAlgorithmName) {
  // Without the unsigned cast, bytes above 127 would be negative where char is signed and would be
  // trimmed as blanks, damaging UTF-8 names.
  const auto lIsBlank = [](char aChar) { return static_cast<unsigned char>(aChar) <= 32; };
  while (!aAlgorithmName.empty() && lIsBlank(aAlgorithmName.front())) aAlgorithmName.remove_prefix(1);
  while (!aAlgorithmName.empty() && lIsBlank(aAlgorithmName.back())) aAlgorithmName.remove_suffix(1);
  std::string lKey(aAlgorithmName);
  // Only ASCII letters change, independent of the locale; inner blanks stay. " Fast Cut " becomes
  // "fast cut".
  for (char& lChar : lKey)
    if (lChar >= 'A' && lChar <= 'Z') lChar = static_cast<char>(lChar - 'A' + 'a');
  return lKey;
}

void TKvAlgorithm::RegisterSheetQuantityCopyPolicy(std::string_view aAlgorithmName,
                                                   TKvSheetQuantityCopyPolicy aPolicy) {
  // The name is checked before the policy, so a call with both missing reports the name.
  std::string lKey = RequiredKey(aAlgorithmName, "A sheet-copy policy requires an algorithm name.");
  if (aPolicy == nullptr) throw EArgumentNilException("aPolicy");
  TPolicyRegistries& lRegistries = Registries();
  std::unique_lock lGuard(lRegistries.theLock);
  // Check and insertion share one exclusive lock, so two threads cannot both register the name.
  // emplace alone would silently keep the first policy.
  if (lRegistries.theCopyPolicies.contains(lKey))
    throw EArgumentException(fmt::format("A sheet-copy policy is already registered for algorithm \"{}\".", lKey));
  lRegistries.theCopyPolicies.emplace(std::move(lKey), aPolicy);
}

bool TKvAlgorithm::CanCopySheetQuantity(std::string_view aAlgorithmName, const TUsedSheet& aUsedSheet) {
  const TKvSheetQuantityCopyPolicy lPolicy = Lookup(Registries().theCopyPolicies, aAlgorithmName, nullptr);
  // The policy runs with the lock released, so it may query the registries itself.
  return lPolicy == nullptr || lPolicy(aUsedSheet);
}

void TKvAlgorithm::RegisterPieceMinCutSizeRequirement(std::string_view aAlgorithmName, bool aRequired) {
  std::string lKey = RequiredKey(aAlgorithmName, "A piece-minimum-size requirement requires an algorithm name.");
  TPolicyRegistries& lRegistries = Registries();
  std::unique_lock lGuard(lRegistries.theLock);
  // The last registration wins: true followed by false leaves false.
  lRegistries.thePieceMinCutSize.insert_or_assign(std::move(lKey), aRequired);
}

bool TKvAlgorithm::AlgorithmRequiresPieceMinCutSize(std::string_view aAlgorithmName) {
  return Lookup(Registries().thePieceMinCutSize, aAlgorithmName, true);
}

void TKvAlgorithm::RegisterPreGroupingPolicy(std::string_view aAlgorithmName, TKvPreGroupingIdentityBuilder aBuilder) {
  std::string lKey = RequiredKey(aAlgorithmName, "A pre-grouping policy requires an algorithm name.");
  if (aBuilder == nullptr) throw EArgumentNilException("aBuilder");
  TPolicyRegistries& lRegistries = Registries();
  std::unique_lock lGuard(lRegistries.theLock);
  if (lRegistries.thePreGrouping.contains(lKey))
    throw EArgumentException(fmt::format("A pre-grouping policy is already registered for algorithm \"{}\".", lKey));
  lRegistries.thePreGrouping.emplace(std::move(lKey), aBuilder);
}

bool TKvAlgorithm::HasPreGroupingPolicy(std::string_view aAlgorithmName) {
  return Lookup(Registries().thePreGrouping, aAlgorithmName, nullptr) != nullptr;
}

bool TKvAlgorithm::TryBuildPreGroupingIdentities(std::string_view aAlgorithmName,
                                                 std::span<const TKvAlgorithmDemandItem> aOriginalDemand,
                                                 const TKvAlgorithmPieces& aCurrentPieces,
                                                 const std::shared_ptr<IMaterial>& aMaterial,
                                                 const TTryConfig& aTryConfig,
                                                 std::vector<TKvAlgorithmFormatIdentity>& aIdentities) {
  // Emptied before the lookup, so a caller never sees identities from an earlier call, even when
  // false is returned.
  aIdentities.clear();
  const TKvPreGroupingIdentityBuilder lBuilder = Lookup(Registries().thePreGrouping, aAlgorithmName, nullptr);
  if (lBuilder == nullptr) return false;
  lBuilder(aOriginalDemand, aCurrentPieces, aMaterial, aTryConfig, aIdentities);
  // A builder that adds nothing gives the same false as no builder; HasPreGroupingPolicy tells the
  // two apart.
  return !aIdentities.empty();
}

void TKvAlgorithm::RegisterSheetOptimizationPurposeSupport(std::string_view aAlgorithmName, bool aSupportsPurpose) {
  std::string lKey = RequiredKey(aAlgorithmName, "A sheet-optimization-purpose capability requires an algorithm name.");
  TPolicyRegistries& lRegistries = Registries();
  std::unique_lock lGuard(lRegistries.theLock);
  lRegistries.thePurposeSupport.insert_or_assign(std::move(lKey), aSupportsPurpose);
}

bool TKvAlgorithm::AlgorithmSupportsSheetOptimizationPurpose(std::string_view aAlgorithmName) {
  return Lookup(Registries().thePurposeSupport, aAlgorithmName, true);
}

void TKvAlgorithm::RegisterPieceGroupingSupport(std::string_view aAlgorithmName, bool aGroupsPieces) {
  std::string lKey = RequiredKey(aAlgorithmName, "A piece-grouping capability requires an algorithm name.");
  TPolicyRegistries& lRegistries = Registries();
  std::unique_lock lGuard(lRegistries.theLock);
  lRegistries.thePieceGrouping.insert_or_assign(std::move(lKey), aGroupsPieces);
}

bool TKvAlgorithm::AlgorithmGroupsPieces(std::string_view aAlgorithmName) {
  return Lookup(Registries().thePieceGrouping, aAlgorithmName, true);
}

void TKvAlgorithm::RegisterSheetLayoutReplaySupport(std::string_view aAlgorithmName) {
  std::string lKey = RequiredKey(aAlgorithmName, "Sheet-layout replay support requires an algorithm name.");
  TPolicyRegistries& lRegistries = Registries();
  std::unique_lock lGuard(lRegistries.theLock);
  lRegistries.theLayoutReplay.insert(std::move(lKey));
}

bool TKvAlgorithm::AlgorithmSupportsSheetLayoutReplay(std::string_view aAlgorithmName) {
  // Does its own locking because Lookup needs a map with mapped values and this registry is a set.
  const std::string lKey = PolicyKey(aAlgorithmName);
  TPolicyRegistries& lRegistries = Registries();
  std::shared_lock lGuard(lRegistries.theLock);
  return lRegistries.theLayoutReplay.contains(lKey);
}

// One exclusive lock covers all the erasures. Unknown or blank names are harmless, as erasing an
// absent key does nothing. Afterwards the queries give their defaults again, and a copy or
// pre-grouping policy can be registered anew under the name.
void TKvAlgorithm::UnregisterPolicies(std::string_view aAlgorithmName) {
  const std::string lKey = PolicyKey(aAlgorithmName);
  TPolicyRegistries& lRegistries = Registries();
  std::unique_lock lGuard(lRegistries.theLock);
  lRegistries.theCopyPolicies.erase(lKey);
  lRegistries.thePieceMinCutSize.erase(lKey);
  lRegistries.thePreGrouping.erase(lKey);
  lRegistries.thePurposeSupport.erase(lKey);
  lRegistries.thePieceGrouping.erase(lKey);
  lRegistries.theLayoutReplay.erase(lKey);
}
