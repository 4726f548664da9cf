// The result cache of a task's sheet attempts: the texts that sign an attempt (context and input signatures,
// source piece keys, the state fingerprints), the bounded and pinned store of finished layouts, and the text and
// SHA-1 hash of a task's configuration that the context signature carries.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Driver/uKvPieceConfigList.h"

class TKvAlgorithmPieces;
class TUsedSheet;

// ---- Budgets (fixed in the program) ----
inline constexpr std::uint64_t cSheetAttemptSignatureBudget = 16777216 / 16;  // bytes of signatures and keys
inline constexpr std::uint64_t cSheetAttemptLayoutBudget = 67108864 / 16;     // layout charge bytes
inline constexpr std::int32_t cSheetAttemptEntryBound = 512;
// Entries of one context signature with other inputs beyond which a result that need not be pinned is dropped.
inline constexpr std::int32_t cSheetAttemptAliasBound = 32;
inline constexpr std::uint64_t cSheetAttemptEntryOverhead = 96;
// Taken off the signature budget before source keys and fingerprints are paid for.
inline constexpr std::uint64_t cSheetAttemptReserve = 4096;

// The character limit that a byte budget pays for: 0 up to 128 bytes, else (x - 128) div 4, at most 2147483647.
std::int32_t SignatureCharLimit(std::uint64_t aBytes);
// Length of a UTF-8 text in UTF-16 code units: signatures are measured and hashed as wide strings.
std::int32_t SignatureTextLength(std::string_view aText);
// FNV-1a, 64 bits, over the text's UTF-16 code units (low byte, then high byte); 0 becomes 1.
std::int64_t CalcSignatureKey(std::string_view aText);
// The same hash over the items with a "," between them (0 becomes 1).
std::int64_t CalcFingerprintKey(std::span<const std::string> aItems);

// A text that refuses to grow past its character limit; after the first refused append it yields nothing.
class TKvBoundedSignatureBuilder {
 public:
  explicit TKvBoundedSignatureBuilder(std::int32_t aMaxChars);

  // False when already overflowed or when aText does not fit into what the limit leaves (then overflowed).
  bool TryAppend(std::string_view aText);
  // The built text and true; an empty text and false after an overflow.
  bool TryTake(std::string& aValue);

  std::int32_t GetMaxChars() const { return theMaxChars; }
  std::int32_t GetLength() const { return theLength; }
  // Characters the builder has made room for; never above the limit.
  std::int32_t GetCapacity() const { return theCapacity; }
  bool GetOverflowed() const { return theOverflowed; }

 private:
  std::string theBuilder;
  std::int32_t theMaxChars;
  std::int32_t theLength = 0;
  std::int32_t theCapacity;
  bool theOverflowed = false;
};

// One piece config of the free demand as the task holds it (theFreeFormats).
using TKvAttemptPieceConfig = TKvPieceConfig;

// What a sheet attempt is run in: the parts of the task's state that sign it and against which a cached layout
// is admitted. The spans and the pieces must outlive the call they are handed to.
struct TKvSheetAttemptView {
  // Of the current strategy action.
  std::int64_t StockSheetId = 0;
  bool StableReplayRequired = false;
  bool StableReplayNewNode = false;
  std::int32_t StableReplayPrefixDepth = 0;
  std::int32_t StableReplayPrefixIndex = 0;
  // theFreeSheets (one id per free piece of stock) and theFreeFormats.
  std::span<const std::int64_t> FreeSheets;
  std::span<const TKvAttemptPieceConfig> FreeFormats;
  // theSearchPieces; none counts as an empty list.
  const TKvAlgorithmPieces* SearchPieces = nullptr;
  // The strategy's capture gate (with the mandatory-piece admission where enabled) for a layout appended after
  // the material's accepted sheets; none admits every layout.
  std::function<bool(const TUsedSheet& aSolution)> PassesCaptureGate;
  // Layout replay: the strategy prefers aCandidate's attempt metrics to aBest's; none keeps the first candidate.
  std::function<bool(const TUsedSheet& aCandidate, const TUsedSheet& aBest)> SearchMetricsBetterThan;

  bool IsStableNewNode() const { return StableReplayRequired && StableReplayNewNode; }
  bool IsStableExistingNode() const { return StableReplayRequired && !StableReplayNewNode; }
};

// The context of an attempt as its signature names it.
struct TKvAttemptContext {
  std::string AlgorithmName;
  std::int64_t SheetId = 0;
  // theConfigHash of the task.
  std::string ConfigHash;
  std::int32_t CutShift = 0;
  std::int32_t StackSize = 0;
  // Ordinal of the sheet optimisation purpose.
  std::int32_t Purpose = 0;
};

// Texts of an attempt (pure functions of their arguments).
// False when aMaxChars is below the algorithm name's length or the text does not fit aMaxChars.
bool TryBuildContextSignature(const TKvAttemptContext& aContext, std::string& aSignature, std::int32_t aMaxChars);
// The context signature followed by the free stock, the free demand and the search pieces; false when the text
// or its parts do not fit aByteBudget or aMaxChars.
bool TryBuildInputSignature(std::string_view aContextSignature, std::int32_t aMaxChars, std::string& aSignature,
                            std::uint64_t aByteBudget, std::span<const std::int64_t> aFreeSheets,
                            std::span<const TKvAttemptPieceConfig> aFreeFormats,
                            const TKvAlgorithmPieces* aSearchPieces);
// The key of every real piece of the search pieces (members of piece groups included), sorted ascending; false
// when they do not fit aByteBudget.
bool TryBuildSourcePieceKeys(std::string_view aContextSignature, std::string_view aInputSignature,
                             std::vector<std::string>& aKeys, std::uint64_t aByteBudget,
                             const TKvAlgorithmPieces* aSearchPieces);

// The state fingerprints that certify the remaining demand and stock to the strategy.
struct TKvAttemptStateCertificate {
  bool Available = false;
  std::int64_t RemainingDemandKey = 0;
  std::int64_t RemainingStockKey = 0;
  // Free piece configs with a positive count, sorted by id, count, rotation, mirrored, weight and order.
  std::vector<TKvAttemptPieceConfig> RemainingDemand;
  // Free stock ids, sorted ascending.
  std::vector<std::int64_t> RemainingStock;
};
bool TryBuildFreeDemandFingerprint(std::span<const TKvAttemptPieceConfig> aFreeFormats, std::uint64_t aBudget,
                                   std::vector<TKvAttemptPieceConfig>& aItems, std::int64_t& aKey);
bool TryBuildFreeStockFingerprint(std::span<const std::int64_t> aFreeSheets, std::uint64_t aBudget,
                                  std::vector<std::int64_t>& aIds, std::int64_t& aKey);
// Both fingerprints within the signature budget less the reserve; Available only when both fit.
TKvAttemptStateCertificate BuildAttemptStateCertificate(std::span<const TKvAttemptPieceConfig> aFreeFormats,
                                                        std::span<const std::int64_t> aFreeSheets);

// One cache entry, owned by its bucket: both signatures, the source piece keys, its own copy of the layout and
// the bytes it is charged.
class TKvCachedSheetAttempt {
 public:
  // EArgumentNilException "aSolution" without a solution. The keys are kept sorted ascending.
  TKvCachedSheetAttempt(std::string aContextSignature, std::string aInputSignature,
                        std::vector<std::string> aSourcePieceKeys, const TUsedSheet* aSolution);
  ~TKvCachedSheetAttempt();
  TKvCachedSheetAttempt(const TKvCachedSheetAttempt&) = delete;
  TKvCachedSheetAttempt& operator=(const TKvCachedSheetAttempt&) = delete;

  // 2 x both signature lengths + 96 + per key 4 + 2 x its length + 32; saturating.
  static std::uint64_t CalculateRetainedSignatureBytes(std::string_view aContextSignature,
                                                       std::string_view aInputSignature,
                                                       std::span<const std::string> aSourcePieceKeys);
  // 4096 + 256 per placement + 2048 per waste region + 512 per stored and per page cut + per waste region twice
  // its text and 512 per hole; the largest value without a solution; saturating.
  static std::uint64_t CalculateRetainedLayoutChargeBytes(const TUsedSheet* aSolution);

  const std::string& GetContextSignature() const { return theContextSignature; }
  const std::string& GetInputSignature() const { return theInputSignature; }
  const std::vector<std::string>& GetSourcePieceKeys() const { return theSourcePieceKeys; }
  std::uint64_t GetRetainedSignatureBytes() const { return theRetainedSignatureBytes; }
  std::uint64_t GetRetainedLayoutChargeBytes() const { return theRetainedLayoutChargeBytes; }
  const TUsedSheet& GetSolution() const { return *theSolution; }
  // Places on the pinned prefix that hold this entry; 0 = not pinned.
  std::int32_t GetStableReplayPinCount() const { return theStableReplayPinCount; }

 private:
  friend class TKvSheetAttemptCache;

  std::string theContextSignature;
  std::string theInputSignature;
  std::vector<std::string> theSourcePieceKeys;
  std::uint64_t theRetainedSignatureBytes;
  std::uint64_t theRetainedLayoutChargeBytes;
  std::unique_ptr<TUsedSheet> theSolution;
  std::int32_t theStableReplayPinCount = 0;
};

// The attempt cache of one task: buckets of entries by the key of the context signature, the order in which
// buckets are evicted, the pinned prefix of the depth-first path, the running totals and the fields of the
// attempt under way. Used only by the task's driving thread; holds no lock. Every change reserves its room
// first, so that a failing step leaves totals, buckets, key queue and pinned prefix consistent. Failures are
// EInvalidOpException (internal errors of the task) and the argument errors named at the operations.
class TKvSheetAttemptCache {
 public:
  using TBucket = std::vector<std::unique_ptr<TKvCachedSheetAttempt>>;

  TKvSheetAttemptCache();
  ~TKvSheetAttemptCache();
  TKvSheetAttemptCache(const TKvSheetAttemptCache&) = delete;
  TKvSheetAttemptCache& operator=(const TKvSheetAttemptCache&) = delete;

  // Empties everything: entries, pinned prefix, totals, counters and the current attempt.
  void Clear();

  // ---- The attempt under way ----
  // Clears key, signatures, source keys and the layout-replay and replayed flags.
  void ClearCurrentAttempt();
  // Signs the attempt: context and input signature, key, layout-replay permission (the algorithm policy) and,
  // with it, the source piece keys (a failure there only takes the permission away). False when a signature
  // cannot be built: the attempt fields are cleared and a new stable node marks the stable replay unavailable.
  bool PrepareAttempt(const TKvAttemptContext& aContext, const TKvSheetAttemptView& aView);
  // Answers the attempt from the cache. On a hit aAdopt is called with the cached layout; it appends a copy to
  // the strategy's used sheets and returns that copy, the new actual sheet. A layout replay is stored under the
  // current signatures at once. The caller then sets its combination counts to 0. Raises the DFS errors of a
  // stable replay.
  bool TryReplayCachedAttempt(const TKvSheetAttemptView& aView,
                              const std::function<const TUsedSheet*(const TUsedSheet& aSolution)>& aAdopt);
  // Stores aActualSheet under the current signatures (then cleared) when it may be cached. aPin: the result must
  // stay on the pinned prefix (StableReplayRequired and StableReplayNewNode of the action).
  void StoreAttemptResult(bool aPin, const TUsedSheet* aActualSheet, const TKvSheetAttemptView& aView,
                          bool aBreakSignaled, bool aSearchAttemptInFlight);

  // ---- Pinned prefix and bounds ----
  // EArgumentNilException "aAttempt"; "DFS cache pin overflow".
  void PinCachedAttempt(TKvCachedSheetAttempt* aAttempt);
  // Keeps the first aDepth pinned places, then brings the cache within its bounds.
  void TruncatePinnedPrefix(std::int32_t aDepth);
  // EArgumentOutOfRangeException "aIndex" for no bucket or an index outside it.
  void RemoveCachedAttempt(TBucket* aBucket, std::int32_t aIndex);
  bool CacheFits(std::int32_t aEntriesToAdd, std::uint64_t aNewSignatureBytes, std::uint64_t aNewLayoutBytes) const;
  // Evicts unpinned entries bucket by bucket in insertion order, sparing aProtected, until the addition fits.
  bool MakeCacheRoom(std::int32_t aEntriesToAdd, const TKvCachedSheetAttempt* aProtected, std::uint64_t aNewLayoutBytes,
                     std::uint64_t aNewSignatureBytes);

  // ---- Admission of a cached layout ----
  // Same stock sheet, quantity 1, every placement with a format and no format placed more often than still free.
  static bool FitsCurrentStock(const TUsedSheet* aSolution, const TKvSheetAttemptView& aView);
  // Every placement admitted by a distinct flattened search piece of its format (layout replay).
  static bool MatchesSearchPieces(const TUsedSheet& aSolution, const TKvSheetAttemptView& aView);

  // ---- State ----
  std::int64_t GetKey() const { return theStrategyAttemptCacheKey; }
  const std::string& GetContextSignature() const { return theStrategyAttemptCacheContextSignature; }
  const std::string& GetInputSignature() const { return theStrategyAttemptCacheInputSignature; }
  const std::vector<std::string>& GetSourcePieceKeys() const { return theStrategyAttemptCacheSourcePieceKeys; }
  bool GetAllowLayoutReplay() const { return theStrategyAttemptAllowLayoutReplay; }
  bool GetReplayed() const { return theStrategyAttemptReplayed; }
  // Sets the current-attempt fields directly (the task's own preparation, and tests).
  void SetCurrentAttempt(std::int64_t aKey, std::string aContextSignature, std::string aInputSignature,
                         std::vector<std::string> aSourcePieceKeys, bool aAllowLayoutReplay);

  std::int32_t GetEntryCount() const { return theStrategyAttemptCacheEntryCount; }
  std::uint64_t GetSignatureBytes() const { return theStrategyAttemptCacheSignatureBytes; }
  std::uint64_t GetLayoutChargeBytes() const { return theStrategyAttemptCacheLayoutChargeBytes; }
  std::int32_t GetBucketCount() const { return static_cast<std::int32_t>(theStrategyAttemptCache.size()); }
  std::int32_t GetQueuedKeyCount() const { return static_cast<std::int32_t>(theStrategyAttemptCacheOrder.size()); }
  // The bucket of a key, or none.
  TBucket* FindBucket(std::int64_t aKey);
  std::int32_t GetPinnedDepth() const { return static_cast<std::int32_t>(theStrategyStableReplayEntries.size()); }
  TKvCachedSheetAttempt* GetPinned(std::int32_t aIndex) const;

  std::uint64_t GetHits() const { return theStrategyAttemptCacheHits; }
  std::uint64_t GetMisses() const { return theStrategyAttemptCacheMisses; }
  // The run counts a miss when a signed attempt goes to a worker.
  void CountMiss() { ++theStrategyAttemptCacheMisses; }
  std::uint64_t GetLayoutReplayHits() const { return theStrategyAttemptLayoutReplayHits; }
  // A result that the depth-first search needed pinned was not cached; reported with the attempt result.
  bool GetStableReplayUnavailable() const { return theStrategyAttemptStableReplayUnavailable; }
  void SetStableReplayUnavailable(bool aValue) { theStrategyAttemptStableReplayUnavailable = aValue; }

 private:
  bool PassesAdmission(const TUsedSheet& aSolution, const TKvSheetAttemptView& aView) const;

  std::unordered_map<std::int64_t, std::unique_ptr<TBucket>> theStrategyAttemptCache;
  std::deque<std::int64_t> theStrategyAttemptCacheOrder;
  std::vector<TKvCachedSheetAttempt*> theStrategyStableReplayEntries;
  std::int32_t theStrategyAttemptCacheEntryCount = 0;
  std::uint64_t theStrategyAttemptCacheSignatureBytes = 0;
  std::uint64_t theStrategyAttemptCacheLayoutChargeBytes = 0;

  std::int64_t theStrategyAttemptCacheKey = 0;
  std::string theStrategyAttemptCacheContextSignature;
  std::string theStrategyAttemptCacheInputSignature;
  std::vector<std::string> theStrategyAttemptCacheSourcePieceKeys;
  bool theStrategyAttemptAllowLayoutReplay = false;
  bool theStrategyAttemptReplayed = false;

  std::uint64_t theStrategyAttemptCacheHits = 0;
  std::uint64_t theStrategyAttemptCacheMisses = 0;
  std::uint64_t theStrategyAttemptLayoutReplayHits = 0;
  bool theStrategyAttemptStableReplayUnavailable = false;
};

// ---- Configuration hash of a task ----
// The configuration text: the try's key, the start sheet ids in order, the start formats in order, the weight
// modifiers and the cut-shift limits (when aHasCutShiftLimits) each sorted by id, so that equal configurations
// give equal texts whatever order their maps hand the pairs out in.
std::string BuildTaskConfigText(std::string_view aTryConfigKey, std::span<const std::int64_t> aStartSheetIds,
                                std::span<const TKvAttemptPieceConfig> aStartFormats,
                                std::span<const std::pair<std::int64_t, double>> aWeightModifiers,
                                bool aHasCutShiftLimits,
                                std::span<const std::pair<std::int64_t, std::int32_t>> aCutShiftLimits);
// SHA-1 of the text as a wide string (40 upper-case hexadecimal digits); empty when the digest fails.
std::string CalcTaskConfigHash(std::string_view aConfigText);
