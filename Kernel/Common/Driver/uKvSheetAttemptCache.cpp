/*
 * Keeps finished sheet attempts under text signatures, so that a repeated attempt can be answered
 * without a new search. PrepareAttempt describes the current attempt, TryReplayCachedAttempt looks
 * for an equal entry or a layout that still fits, and StoreAttemptResult files a new result under
 * the prepared description and then forgets that description. Count, signature bytes and layout
 * charge are bounded, and eviction passes over pinned entries, which the pin stack refers to by
 * raw pointer. The free functions build the bounded texts, the hash keys and the sorted
 * fingerprints.
 */
#include "Driver/uKvSheetAttemptCache.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

#include "Driver/uKvAlgorithm.h"
#include "Driver/uKvAlgorithmPieces.h"
#include "Driver/uKvPieceGroup.h"
#include "Interfaces/Lists/uISheetDefects.h"
#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uCuts.h"
#include "Layout/uPageData.h"
#include "Layout/uUsedSheets.h"
#include "uZrCodePage.h"
#include "uZrExceptions.h"
#include "uZrSHA1.h"

namespace {

constexpr std::uint64_t cMaxUInt64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::int32_t cMaxInt32 = std::numeric_limits<std::int32_t>::max();
// Offset basis and prime of the 64-bit FNV-1a hash.
constexpr std::uint64_t cFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t cFnvPrime = 1099511628211ull;

// Sums stop at the maximum instead of wrapping, so that an oversized cost still compares as over
// budget.
std::uint64_t SatAdd(std::uint64_t aA, std::uint64_t aB) { return aA > cMaxUInt64 - aB ? cMaxUInt64 : aA + aB; }

std::uint64_t SatMul(std::uint64_t aA, std::uint64_t aB) {
  // A zero factor must leave here, since the overflow test below divides by aB.
  if (aA == 0 || aB == 0) return 0;
  return aA > cMaxUInt64 / aB ? cMaxUInt64 : aA * aB;
}

// Twice the text's length in code units: what one retained character costs.
std::uint64_t TextBytes(std::string_view aText) { return 2 * static_cast<std::uint64_t>(SignatureTextLength(aText)); }

bool IsAscii(std::string_view aText) {
  return std::all_of(aText.begin(), aText.end(), [](char aChar) { return static_cast<unsigned char>(aChar) < 0x80; });
}

// Hashes the UTF-16 units of the text, low byte before high byte: the letter A feeds 0x41 and then
// 0x00. ASCII text gives the same units without the conversion, so both paths produce one and the
// same hash.
void FnvFeed(std::uint64_t& aHash, std::string_view aText) {
  auto lFeedUnit = [&aHash](std::uint16_t aUnit) {
    aHash = (aHash ^ (aUnit & 0xFFu)) * cFnvPrime;
    aHash = (aHash ^ (aUnit >> 8)) * cFnvPrime;
  };
  if (IsAscii(aText)) {
    for (char lChar : aText) lFeedUnit(static_cast<unsigned char>(lChar));
    return;
  }
  for (char16_t lUnit : TZrCodePage::Utf8ToUtf16(aText)) lFeedUnit(static_cast<std::uint16_t>(lUnit));
}

std::int64_t FinishKey(std::uint64_t aHash) {
  const auto lKey = static_cast<std::int64_t>(aHash);
  // Key 0 is reserved for having no current attempt: ClearCurrentAttempt sets it and
  // StoreAttemptResult refuses it. A hash that happens to be 0 therefore becomes 1.
  return lKey == 0 ? 1 : lKey;
}

std::string Join(std::span<const std::string> aItems, std::string_view aSeparator) {
  std::string lText;
  for (std::size_t i = 0; i < aItems.size(); ++i) {
    if (i > 0) lText += aSeparator;
    lText += aItems[i];
  }
  return lText;
}

// Input signatures, demand fingerprints and the task configuration text all use this form, so a
// change of its fields changes all three.
std::string PieceConfigText(const TKvAttemptPieceConfig& aItem) {
  return fmt::format("{}:{}:{}:{}:{}:{}", aItem.Id, aItem.Count, aItem.Rotation, aItem.Mirrored ? 1 : 0, aItem.Weight,
                     aItem.Order);
}

// Format id, the two stored dimensions and what the algorithm may do with the piece.
std::string SourcePieceKey(const TKvAlgorithmPiece& aPiece) {
  // The format is dereferenced without a test, so callers must leave out pieces without one first.
  const IFormat& lFormat = *aPiece.GetFormat();
  return fmt::format("{}:{}:{}:{}:{}:{}:{}:{}:{}:{}", lFormat.GetId(), lFormat.GetLength(), lFormat.GetWidth(),
                     aPiece.GetMirrored() ? 1 : 0, aPiece.GetRotation(), aPiece.GetAllowedTransformations(),
                     aPiece.GetRotationStep(), aPiece.GetWeight(), aPiece.GetGroup(), aPiece.GetOrder());
}

// Describes one search piece completely enough to tell inputs apart. A plain piece of format 12
// with length 500 and width 300 starts with f12:500:300. A virtual piece starts with v and adds
// its members with their positions, so two groups of equal outer size but different arrangement
// get different texts.
std::string SearchPieceText(const TKvAlgorithmPiece& aPiece) {
  const std::shared_ptr<IFormat>& lFormat = aPiece.GetFormat();
  const bool lVirtual = aPiece.GetIsVirtual();
  std::string lText = lVirtual ? "v" : fmt::format("f{}", lFormat ? lFormat->GetId() : 0);
  lText += fmt::format(":{}:{}:{}:{}:{}:{}:{}:{}:{}:{}", lFormat ? lFormat->GetLength() : 0,
                       lFormat ? lFormat->GetWidth() : 0, aPiece.GetMirrored() ? 1 : 0, aPiece.GetRotation(),
                       aPiece.GetAllowedTransformations(), aPiece.GetRotationStep(), aPiece.GetWeight(),
                       aPiece.GetGroup(), aPiece.GetOrder(), lVirtual ? 1 : 0);
  if (lVirtual) {
    // A virtual piece must have its piece group here, while a member without a piece or format is
    // written with id 0.
    const TKvPieceGroup& lGroup = *aPiece.GetPieceGroup();
    lText += fmt::format("[{}", lGroup.Count());
    for (std::int32_t i = 0; i < lGroup.Count(); ++i) {
      const TKvPieceGroupItem& lItem = *lGroup.GetItem(i);
      const TKvAlgorithmPiece* lMember = lItem.GetPiece();
      const std::int64_t lId = lMember && lMember->GetFormat() ? lMember->GetFormat()->GetId() : 0;
      lText += fmt::format(";{}:{}:{}:{}:{}", lId, lItem.GetPosX(), lItem.GetPosY(), lItem.GetRotation(),
                           lItem.GetMirrored() ? 1 : 0);
    }
    lText += "]";
  }
  return lText;
}

// The search pieces with every piece group replaced by its members' pieces, in order.
void Flatten(const TKvAlgorithmPieces* aPieces, std::vector<const TKvAlgorithmPiece*>& aFlat) {
  // Only one level is opened: a member that is itself virtual goes into aFlat as it is. The
  // pointers are borrowed from aPieces, which must outlive aFlat.
  if (!aPieces) return;
  for (std::int32_t i = 0; i < aPieces->GetCount(); ++i) {
    const TKvAlgorithmPiece* lPiece = aPieces->GetItems(i);
    if (!lPiece) continue;
    if (lPiece->GetIsVirtual()) {
      const TKvPieceGroup& lGroup = *lPiece->GetPieceGroup();
      for (std::int32_t j = 0; j < lGroup.Count(); ++j)
        if (lGroup.GetItem(j)->GetPiece()) aFlat.push_back(lGroup.GetItem(j)->GetPiece());
    } else {
      aFlat.push_back(lPiece);
    }
  }
}

// Pieces of each format id still free.
std::map<std::int64_t, std::int64_t> FreeCounts(std::span<const TKvAttemptPieceConfig> aFreeFormats) {
  // Entries that share a format id are added up: counts of 3 and 2 for one id give 5 free pieces.
  std::map<std::int64_t, std::int64_t> lCounts;
  for (const TKvAttemptPieceConfig& lItem : aFreeFormats)
    if (lItem.Count > 0) lCounts[lItem.Id] += lItem.Count;
  return lCounts;
}

// Tells whether the search could have placed aPiece the way aPlaced lies. A differing mirror state
// needs the mirror permission, and a differing rotation must be a whole number of the piece's
// rotation steps.
bool AdmitsPlacement(const TKvAlgorithmPiece& aPiece, const TUsedFormat& aPlaced) {
  if (aPiece.GetFormat()->GetId() != aPlaced.theFormat->GetId()) return false;
  if (!aPiece.Allows(TKvAlgorithmPiece::CanMirror) && aPiece.GetMirrored() != aPlaced.theMirrored) return false;
  // The remainder of a negative number is negative in C++, hence the second modulo. Placed at 0
  // with the piece at 900, the turn is -900 and becomes 2700, which step 900 admits and step 1800
  // does not.
  const std::int32_t lTurn =
      ((static_cast<std::int32_t>(aPlaced.theRotation) - aPiece.GetRotation()) % 3600 + 3600) % 3600;
  // Step 0 must be caught before the modulo below. It leaves just the piece's own rotation.
  if (!aPiece.Allows(TKvAlgorithmPiece::CanRotate) || aPiece.GetRotationStep() == 0) return lTurn == 0;
  return lTurn % aPiece.GetRotationStep() == 0;
}

// Every key of aNeeded is in aHeld (both sorted ascending).
bool ContainsAll(const std::vector<std::string>& aHeld, const std::vector<std::string>& aNeeded) {
  // Duplicates count, because a held key is used up by its match: held A, B does not contain
  // needed A, A. Unsorted input would make the single forward walk miss keys, which is why the
  // entry constructor and SetCurrentAttempt both sort.
  if (aHeld.size() < aNeeded.size()) return false;
  std::size_t lHeld = 0;
  for (const std::string& lKey : aNeeded) {
    while (lHeld < aHeld.size() && aHeld[lHeld] < lKey) ++lHeld;
    if (lHeld == aHeld.size() || aHeld[lHeld] != lKey) return false;
    ++lHeld;
  }
  return true;
}

// Reports a broken internal rule of the cache, as opposed to an ordinary miss, which returns
// false.
[[noreturn]] void Fail(const char* aMessage) { throw EInvalidOpException(aMessage); }

}  // namespace

// ---- Texts ------------------------------------------------------------------------------------------------------

std::int32_t SignatureCharLimit(std::uint64_t aBytes) {
  // Turns a byte budget into a character limit, taking off 128 bytes and allowing 4 per character:
  // 1000 bytes give (1000 - 128) / 4 = 218. The early return also keeps the unsigned subtraction
  // from wrapping.
  if (aBytes <= 128) return 0;
  return static_cast<std::int32_t>(std::min<std::uint64_t>((aBytes - 128) / 4, cMaxInt32));
}

// Counts the UTF-16 units of a UTF-8 text without converting it. A two- or three-byte character
// counts 1, a four-byte one counts 2, as its lead byte passes both tests.
std::int32_t SignatureTextLength(std::string_view aText) {
  std::int64_t lUnits = 0;
  for (char lChar : aText) {
    const auto lByte = static_cast<unsigned char>(lChar);
    if ((lByte & 0xC0) != 0x80) ++lUnits;  // a lead byte starts a character
    if ((lByte & 0xF8) == 0xF0) ++lUnits;  // beyond the basic plane: a surrogate pair
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(lUnits, cMaxInt32));
}

std::int64_t CalcSignatureKey(std::string_view aText) {
  std::uint64_t lHash = cFnvOffset;
  FnvFeed(lHash, aText);
  return FinishKey(lHash);
}

// Gives the key of the items joined by commas without building the joined text. The order of the
// items matters, so the fingerprint builders sort before they call this.
std::int64_t CalcFingerprintKey(std::span<const std::string> aItems) {
  std::uint64_t lHash = cFnvOffset;
  for (std::size_t i = 0; i < aItems.size(); ++i) {
    if (i > 0) FnvFeed(lHash, ",");
    FnvFeed(lHash, aItems[i]);
  }
  return FinishKey(lHash);
}

TKvBoundedSignatureBuilder::TKvBoundedSignatureBuilder(std::int32_t aMaxChars)
    : theMaxChars(std::max(aMaxChars, 0)), theCapacity(std::min(theMaxChars, 256)) {
  theBuilder.reserve(static_cast<std::size_t>(theCapacity));
}

bool TKvBoundedSignatureBuilder::TryAppend(std::string_view aText) {
  // Overflow is final: once a part was refused, shorter later parts are refused too. Otherwise a
  // signature could lack a part in its middle and equal that of another input.
  if (theOverflowed) return false;
  const std::int32_t lLength = SignatureTextLength(aText);
  // Comparing with the remaining length avoids the sum theLength + lLength, which could overflow.
  if (lLength > theMaxChars - theLength) {
    theOverflowed = true;
    return false;
  }
  const std::int32_t lNewLength = theLength + lLength;
  if (lNewLength > theCapacity) {
    // The capacity doubles up to the limit: from 256 with a limit of 1000, a need of 600 goes
    // through 512 to 1000 instead of 1024. The 64-bit type keeps the doubling from overflowing.
    std::int64_t lCapacity = std::min(std::max(theCapacity, 16), theMaxChars);
    while (lCapacity < lNewLength) lCapacity = lCapacity * 2 > theMaxChars ? theMaxChars : lCapacity * 2;
    theCapacity = static_cast<std::int32_t>(lCapacity);
    theBuilder.reserve(static_cast<std::size_t>(theCapacity));
  }
  theBuilder.append(aText);
  theLength = lNewLength;
  return true;
}

// Copies the text out, so the builder keeps its content. After an overflow the caller gets an
// empty text and false, not the part that fitted.
bool TKvBoundedSignatureBuilder::TryTake(std::string& aValue) {
  if (theOverflowed) {
    aValue.clear();
    return false;
  }
  aValue = theBuilder;
  return true;
}

// Describes what the attempts of one context share: algorithm, sheet, configuration hash, cut
// shift and stack size. Free stock, demand and pieces belong to the input signature. On false
// aSignature is empty.
bool TryBuildContextSignature(const TKvAttemptContext& aContext, std::string& aSignature, std::int32_t aMaxChars) {
  aSignature.clear();
  const std::string lName = TKvAlgorithm::PolicyKey(aContext.AlgorithmName);
  if (aMaxChars < SignatureTextLength(aContext.AlgorithmName)) return false;
  TKvBoundedSignatureBuilder lBuilder(aMaxChars);
  // The chain stops at the first part that does not fit, and a partial text is not handed out.
  bool lOk = lBuilder.TryAppend("sheet-layout-context-v1|algorithm:") && lBuilder.TryAppend(lName) &&
             lBuilder.TryAppend(fmt::format("|sheet:{}", aContext.SheetId)) && lBuilder.TryAppend("|cfg:") &&
             lBuilder.TryAppend(aContext.ConfigHash) &&
             lBuilder.TryAppend(fmt::format("|shift:{}", aContext.CutShift)) &&
             lBuilder.TryAppend(fmt::format("|stack:{}", aContext.StackSize));
  // The purpose goes in just for algorithms that support it. For the others, attempts that differ
  // in purpose alone share one signature and so one set of entries.
  if (lOk && TKvAlgorithm::AlgorithmSupportsSheetOptimizationPurpose(aContext.AlgorithmName))
    lOk = lBuilder.TryAppend(fmt::format("|purpose:{}", aContext.Purpose));
  return lOk && lBuilder.TryTake(aSignature);
}

bool TryBuildInputSignature(std::string_view aContextSignature, std::int32_t aMaxChars, std::string& aSignature,
                            std::uint64_t aByteBudget, std::span<const std::int64_t> aFreeSheets,
                            std::span<const TKvAttemptPieceConfig> aFreeFormats,
                            const TKvAlgorithmPieces* aSearchPieces) {
  // Stock and demand are sorted before they are written, so their order in the input does not
  // matter. The search pieces keep their given order, so the same pieces in another order make a
  // different signature.
  aSignature.clear();
  // Every part is paid for from the budget before it is built.
  const std::uint64_t lFixed = SatAdd(TextBytes(aContextSignature), cSheetAttemptEntryOverhead);
  if (lFixed > aByteBudget) return false;
  std::uint64_t lRest = aByteBudget - lFixed;
  // The reserve is taken off before anything variable is paid for. PrepareAttempt takes the same
  // reserve off the budget for the source piece keys.
  if (lRest < cSheetAttemptReserve) return false;
  lRest -= cSheetAttemptReserve;
  const std::uint64_t lStockCost = SatMul(8, aFreeSheets.size());
  if (lStockCost > lRest) return false;
  lRest -= lStockCost;
  const auto lDemandCount = static_cast<std::uint64_t>(
      std::count_if(aFreeFormats.begin(), aFreeFormats.end(), [](const auto& aItem) { return aItem.Count > 0; }));
  if (SatMul(4, lDemandCount) > lRest) return false;
  // The plain product is exact here: had it overflowed, the saturated one above would have
  // exceeded lRest.
  lRest -= 4 * lDemandCount;

  std::vector<std::int64_t> lStock(aFreeSheets.begin(), aFreeSheets.end());
  std::sort(lStock.begin(), lStock.end());
  std::vector<std::string> lDemand;
  lDemand.reserve(static_cast<std::size_t>(lDemandCount));
  for (const TKvAttemptPieceConfig& lItem : aFreeFormats) {
    if (lItem.Count <= 0) continue;
    std::string lText = PieceConfigText(lItem);
    const std::uint64_t lCost = SatAdd(TextBytes(lText), 32);
    if (lCost > lRest) return false;
    lRest -= lCost;
    lDemand.push_back(std::move(lText));
  }
  // The order is that of texts, so an entry starting with 10: comes before one starting with 9:.
  // Any fixed order would do, as it just has to be the same for equal demands.
  std::sort(lDemand.begin(), lDemand.end());

  // Whichever is smaller applies, the caller's limit or what the budget still allows after stock
  // and demand were paid.
  TKvBoundedSignatureBuilder lBuilder(std::min(aMaxChars, SignatureCharLimit(lRest)));
  if (!lBuilder.TryAppend(aContextSignature) || !lBuilder.TryAppend("|input-v1|stock:")) return false;
  for (std::size_t i = 0; i < lStock.size(); ++i)
    if (!lBuilder.TryAppend(i > 0 ? fmt::format(",{}", lStock[i]) : fmt::format("{}", lStock[i]))) return false;
  if (!lBuilder.TryAppend("|demand:")) return false;
  for (std::size_t i = 0; i < lDemand.size(); ++i)
    if ((i > 0 && !lBuilder.TryAppend(",")) || !lBuilder.TryAppend(lDemand[i])) return false;
  if (!lBuilder.TryAppend("|pieces:")) return false;
  if (aSearchPieces) {
    // The index cannot decide about the comma, because null pieces are skipped and the first
    // written piece may stand at a later index. A missing list and an empty one give the same
    // text.
    bool lFirst = true;
    for (std::int32_t i = 0; i < aSearchPieces->GetCount(); ++i) {
      const TKvAlgorithmPiece* lPiece = aSearchPieces->GetItems(i);
      if (!lPiece) continue;
      if ((!lFirst && !lBuilder.TryAppend(",")) || !lBuilder.TryAppend(SearchPieceText(*lPiece))) return false;
      lFirst = false;
    }
  }
  return lBuilder.TryTake(aSignature);
}

// Lists the sorted keys of all pieces that have a format, with groups opened into their members.
// TryReplayCachedAttempt uses them to see whether a cached search had at least the present pieces
// to choose from. On false aKeys is empty.
bool TryBuildSourcePieceKeys(std::string_view aContextSignature, std::string_view aInputSignature,
                             std::vector<std::string>& aKeys, std::uint64_t aByteBudget,
                             const TKvAlgorithmPieces* aSearchPieces) {
  aKeys.clear();
  std::uint64_t lTotal = TKvCachedSheetAttempt::CalculateRetainedSignatureBytes(aContextSignature, aInputSignature, {});
  if (lTotal > aByteBudget) return false;
  std::vector<const TKvAlgorithmPiece*> lFlat;
  Flatten(aSearchPieces, lFlat);
  // Counting pass: the keys are paid for before any is kept.
  std::int64_t lCount = 0;
  for (const TKvAlgorithmPiece* lPiece : lFlat) {
    // Pieces without a format are passed over here, whereas MatchesSearchPieces refuses the whole
    // layout because of them.
    if (!lPiece->GetFormat()) continue;
    // The 36 bytes are the 32 and the 4 that CalculateRetainedSignatureBytes charges for a key, so
    // lTotal ends at the charge an entry with these keys will carry.
    lTotal = SatAdd(lTotal, SatAdd(TextBytes(SourcePieceKey(*lPiece)), 36));
    if (lTotal > aByteBudget || ++lCount >= cMaxInt32) return false;
  }
  std::vector<std::string> lKeys;
  lKeys.reserve(static_cast<std::size_t>(lCount));
  for (const TKvAlgorithmPiece* lPiece : lFlat)
    if (lPiece->GetFormat()) lKeys.push_back(SourcePieceKey(*lPiece));
  // The second pass must keep exactly the keys that the first one paid for.
  if (static_cast<std::int64_t>(lKeys.size()) != lCount) Fail("Source piece certificate count changed");
  std::sort(lKeys.begin(), lKeys.end());
  aKeys = std::move(lKeys);
  return true;
}

// Gives the demand as a sorted list together with its hash key. Both are reset first and filled
// together at the end, so a refusal leaves an empty list and key 0.
bool TryBuildFreeDemandFingerprint(std::span<const TKvAttemptPieceConfig> aFreeFormats, std::uint64_t aBudget,
                                   std::vector<TKvAttemptPieceConfig>& aItems, std::int64_t& aKey) {
  aItems.clear();
  aKey = 0;
  std::vector<TKvAttemptPieceConfig> lItems;
  for (const TKvAttemptPieceConfig& lItem : aFreeFormats)
    if (lItem.Count > 0) lItems.push_back(lItem);
  // The charge is 32 bytes plus 32 per entry: a budget of 100 leaves 68 and admits 2 entries.
  // Dividing the budget avoids an overflowing product, and the first test keeps the subtraction
  // from wrapping.
  if (aBudget < 32 || (aBudget - 32) / 32 < lItems.size()) return false;
  auto lTie = [](const TKvAttemptPieceConfig& a) {
    // All six fields take part, so entries that compare equal also have equal texts and the key
    // does not depend on the input order. Entries of one format are not merged: counts 3 and 2
    // give another key than a single 5.
    return std::make_tuple(a.Id, a.Count, a.Rotation, a.Mirrored, a.Weight, a.Order);
  };
  std::sort(lItems.begin(), lItems.end(), [&](const auto& a, const auto& b) { return lTie(a) < lTie(b); });
  std::vector<std::string> lTexts;
  lTexts.reserve(lItems.size());
  for (const TKvAttemptPieceConfig& lItem : lItems) lTexts.push_back(PieceConfigText(lItem));
  aKey = CalcFingerprintKey(lTexts);
  aItems = std::move(lItems);
  return true;
}

bool TryBuildFreeStockFingerprint(std::span<const std::int64_t> aFreeSheets, std::uint64_t aBudget,
                                  std::vector<std::int64_t>& aIds, std::int64_t& aKey) {
  aIds.clear();
  aKey = 0;
  // An id costs 8 bytes here, after the same fixed 32: a budget of 100 admits 68 / 8 = 8 sheets.
  // Repeated ids stay in the list and count each time.
  if (aBudget < 32 || (aBudget - 32) / 8 < aFreeSheets.size()) return false;
  std::vector<std::int64_t> lIds(aFreeSheets.begin(), aFreeSheets.end());
  std::sort(lIds.begin(), lIds.end());
  std::vector<std::string> lTexts;
  lTexts.reserve(lIds.size());
  for (std::int64_t lId : lIds) lTexts.push_back(fmt::format("{}", lId));
  aKey = CalcFingerprintKey(lTexts);
  aIds = std::move(lIds);
  return true;
}

TKvAttemptStateCertificate BuildAttemptStateCertificate(std::span<const TKvAttemptPieceConfig> aFreeFormats,
                                                        std::span<const std::int64_t> aFreeSheets) {
  TKvAttemptStateCertificate lResult;
  const std::uint64_t lBudget =
      cSheetAttemptSignatureBudget > cSheetAttemptReserve ? cSheetAttemptSignatureBudget - cSheetAttemptReserve : 0;
  // Demand is paid for first and stock gets what is left. If either does not fit, a fresh
  // certificate is returned, so a filled demand without its stock does not get out.
  if (!TryBuildFreeDemandFingerprint(aFreeFormats, lBudget, lResult.RemainingDemand, lResult.RemainingDemandKey))
    return {};
  // Repeats the charge made by TryBuildFreeDemandFingerprint: 3 entries take 3 * 32 + 32 = 128
  // bytes. The two must change together.
  const std::uint64_t lSpent = SatAdd(SatMul(32, lResult.RemainingDemand.size()), 32);
  const std::uint64_t lStockBudget = lBudget > lSpent ? lBudget - lSpent : 0;
  if (!TryBuildFreeStockFingerprint(aFreeSheets, lStockBudget, lResult.RemainingStock, lResult.RemainingStockKey))
    return {};
  // Set last, once both lists and both keys are filled.
  lResult.Available = true;
  return lResult;
}

// ---- Entries ----------------------------------------------------------------------------------------------------

TKvCachedSheetAttempt::TKvCachedSheetAttempt(std::string aContextSignature, std::string aInputSignature,
                                             std::vector<std::string> aSourcePieceKeys, const TUsedSheet* aSolution)
    : theContextSignature(std::move(aContextSignature)),
      theInputSignature(std::move(aInputSignature)),
      theSourcePieceKeys(std::move(aSourcePieceKeys)) {
  if (!aSolution) throw EArgumentNilException("aSolution");
  // ContainsAll walks these keys in ascending order.
  std::sort(theSourcePieceKeys.begin(), theSourcePieceKeys.end());
  // The entry owns a TUsedSheet of its own, built from the caller's, and does not keep the
  // caller's pointer.
  theSolution = std::make_unique<TUsedSheet>(nullptr, aSolution->GetId(), *aSolution);
  // Both charges are fixed here once. RemoveCachedAttempt later subtracts these stored values, so
  // that the totals of the cache come back to where they were.
  theRetainedSignatureBytes =
      CalculateRetainedSignatureBytes(theContextSignature, theInputSignature, theSourcePieceKeys);
  theRetainedLayoutChargeBytes = CalculateRetainedLayoutChargeBytes(theSolution.get());
}

TKvCachedSheetAttempt::~TKvCachedSheetAttempt() = default;

std::uint64_t TKvCachedSheetAttempt::CalculateRetainedSignatureBytes(std::string_view aContextSignature,
                                                                     std::string_view aInputSignature,
                                                                     std::span<const std::string> aSourcePieceKeys) {
  // The charge is an estimate made of 2 bytes per text unit, a fixed overhead and 36 bytes per
  // key. Two keys of 20 units add 2 * (40 + 36) = 152 bytes.
  std::uint64_t lBytes =
      SatAdd(SatAdd(TextBytes(aContextSignature), TextBytes(aInputSignature)), cSheetAttemptEntryOverhead);
  lBytes = SatAdd(lBytes, SatMul(4, aSourcePieceKeys.size()));
  for (const std::string& lKey : aSourcePieceKeys) lBytes = SatAdd(lBytes, SatAdd(TextBytes(lKey), 32));
  return lBytes;
}

std::uint64_t TKvCachedSheetAttempt::CalculateRetainedLayoutChargeBytes(const TUsedSheet* aSolution) {
  // A missing layout gets the highest possible charge instead of a cheap one.
  if (!aSolution) return cMaxUInt64;
  const TWaste& lWaste = aSolution->GetWaste();
  // Flat rates stand in for the real memory use: a sheet with 10 used formats and 2 waste pieces,
  // without cuts, shape texts or holes, is charged 4096 + 2560 + 4096 = 10752 bytes.
  std::uint64_t lBytes = 4096;
  lBytes = SatAdd(lBytes, SatMul(256, static_cast<std::uint64_t>(aSolution->GetUsedFormats().Count())));
  lBytes = SatAdd(lBytes, SatMul(2048, static_cast<std::uint64_t>(lWaste.Count())));
  lBytes = SatAdd(lBytes, SatMul(512, static_cast<std::uint64_t>(aSolution->GetStoredCuts().Count())));
  lBytes = SatAdd(lBytes, SatMul(512, static_cast<std::uint64_t>(aSolution->GetPageData().GetCuts().Count())));
  for (std::int32_t i = 0; i < lWaste.Count(); ++i) {
    const TWasteRect& lRect = lWaste.GetItem(i);
    lBytes = SatAdd(lBytes, TextBytes(lRect.GetShapePathAsString()));
    const auto& lHoles = lRect.GetHoles();
    // A negative count would turn into a huge number in the unsigned cast, so it is raised to 0
    // first.
    if (lHoles) lBytes = SatAdd(lBytes, SatMul(512, static_cast<std::uint64_t>(std::max(lHoles->GetCount(), 0))));
  }
  return lBytes;
}

// ---- Cache ------------------------------------------------------------------------------------------------------

TKvSheetAttemptCache::TKvSheetAttemptCache() = default;

TKvSheetAttemptCache::~TKvSheetAttemptCache() { Clear(); }

void TKvSheetAttemptCache::Clear() {
  // The pin stack goes first, as it points into entries that the buckets own and that are
  // destroyed two lines below.
  theStrategyStableReplayEntries.clear();
  theStrategyAttemptCacheOrder.clear();
  theStrategyAttemptCache.clear();
  theStrategyAttemptCacheEntryCount = 0;
  theStrategyAttemptCacheSignatureBytes = 0;
  theStrategyAttemptCacheLayoutChargeBytes = 0;
  ClearCurrentAttempt();
  theStrategyAttemptCacheHits = 0;
  theStrategyAttemptCacheMisses = 0;
  theStrategyAttemptLayoutReplayHits = 0;
  // ClearCurrentAttempt leaves this flag and the counters alone, so they last over many attempts
  // until the whole cache is cleared.
  theStrategyAttemptStableReplayUnavailable = false;
}

// Forgets the attempt in preparation. With key 0 a later StoreAttemptResult stores nothing.
void TKvSheetAttemptCache::ClearCurrentAttempt() {
  theStrategyAttemptCacheKey = 0;
  theStrategyAttemptCacheContextSignature.clear();
  theStrategyAttemptCacheInputSignature.clear();
  theStrategyAttemptCacheSourcePieceKeys.clear();
  theStrategyAttemptAllowLayoutReplay = false;
  theStrategyAttemptReplayed = false;
}

void TKvSheetAttemptCache::SetCurrentAttempt(std::int64_t aKey, std::string aContextSignature,
                                             std::string aInputSignature, std::vector<std::string> aSourcePieceKeys,
                                             bool aAllowLayoutReplay) {
  std::sort(aSourcePieceKeys.begin(), aSourcePieceKeys.end());
  theStrategyAttemptCacheKey = aKey;
  theStrategyAttemptCacheContextSignature = std::move(aContextSignature);
  theStrategyAttemptCacheInputSignature = std::move(aInputSignature);
  theStrategyAttemptCacheSourcePieceKeys = std::move(aSourcePieceKeys);
  theStrategyAttemptAllowLayoutReplay = aAllowLayoutReplay;
  theStrategyAttemptReplayed = false;
}

// Signs the attempt about to run, which the replay and the store then refer to. False means that
// no signature fitted the budget: no attempt is current, so nothing will be found or stored for
// it.
bool TKvSheetAttemptCache::PrepareAttempt(const TKvAttemptContext& aContext, const TKvSheetAttemptView& aView) {
  ClearCurrentAttempt();
  auto lUnsigned = [&] {
    ClearCurrentAttempt();
    // Remembers that a node of the stable replay could not be signed, so that StoreAttemptResult
    // does not take the missing entry for an error when it is asked to pin.
    if (aView.IsStableNewNode()) theStrategyAttemptStableReplayUnavailable = true;
    return false;
  };
  constexpr std::uint64_t lBudget = cSheetAttemptSignatureBudget;
  std::string lContext;
  if (lBudget <= cSheetAttemptEntryOverhead ||
      !TryBuildContextSignature(aContext, lContext, SignatureCharLimit(lBudget - cSheetAttemptEntryOverhead)))
    return lUnsigned();
  const std::uint64_t lUsed = SatAdd(TextBytes(lContext), cSheetAttemptEntryOverhead);
  std::string lInput;
  // The full budget is passed, because TryBuildInputSignature charges the context and the overhead
  // itself. The character limit alone is reduced beforehand.
  if (lUsed > lBudget || !TryBuildInputSignature(lContext, SignatureCharLimit(lBudget - lUsed), lInput, lBudget,
                                                 aView.FreeSheets, aView.FreeFormats, aView.SearchPieces))
    return lUnsigned();
  // The key covers the context but not the input. Attempts of one context therefore meet in one
  // bucket, where the layout replay can look through entries made from other inputs.
  const std::int64_t lKey = CalcSignatureKey(lContext);
  bool lAllowReplay = TKvAlgorithm::AlgorithmSupportsSheetLayoutReplay(aContext.AlgorithmName);
  std::vector<std::string> lKeys;
  if (lAllowReplay &&
      (lBudget <= cSheetAttemptReserve ||
       !TryBuildSourcePieceKeys(lContext, lInput, lKeys, lBudget - cSheetAttemptReserve, aView.SearchPieces))) {
    // Without the piece keys just the layout replay is given up. Exact hits need the two
    // signatures alone and stay possible.
    lAllowReplay = false;
    lKeys.clear();
  }
  SetCurrentAttempt(lKey, std::move(lContext), std::move(lInput), std::move(lKeys), lAllowReplay);
  return true;
}

TKvSheetAttemptCache::TBucket* TKvSheetAttemptCache::FindBucket(std::int64_t aKey) {
  const auto lFound = theStrategyAttemptCache.find(aKey);
  return lFound == theStrategyAttemptCache.end() ? nullptr : lFound->second.get();
}

// The index is the depth in the pinned prefix, 0 being the entry pinned first.
TKvCachedSheetAttempt* TKvSheetAttemptCache::GetPinned(std::int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= GetPinnedDepth()) throw EArgumentOutOfRangeException("aIndex");
  return theStrategyStableReplayEntries[static_cast<std::size_t>(aIndex)];
}

// Checks that the layout can be taken from what is free now: the same stock sheet, a quantity of
// 1, and no more pieces of a format than are left. Three placed pieces of a format with 2 free
// fail. Rotation and mirroring are left to MatchesSearchPieces.
bool TKvSheetAttemptCache::FitsCurrentStock(const TUsedSheet* aSolution, const TKvSheetAttemptView& aView) {
  if (!aSolution || !aSolution->GetSheet()) return false;
  if (aSolution->GetSheet()->GetId() != aView.StockSheetId || aSolution->GetQuantity() != 1) return false;
  std::map<std::int64_t, std::int64_t> lPlaced;
  const TUsedFormats& lFormats = aSolution->GetUsedFormats();
  for (std::int32_t i = 0; i < lFormats.Count(); ++i) {
    const TUsedFormat& lEntry = *lFormats.GetItem(i);
    if (!lEntry.theFormat) return false;
    ++lPlaced[lEntry.theFormat->GetId()];
  }
  const std::map<std::int64_t, std::int64_t> lFree = FreeCounts(aView.FreeFormats);
  for (const auto& [lId, lCount] : lPlaced) {
    const auto lFound = lFree.find(lId);
    // The quantity is 1 after the test above, so the product equals lCount.
    if (lFound == lFree.end() || lCount * aSolution->GetQuantity() > lFound->second) return false;
  }
  return true;
}

// Tells whether the present search pieces could have produced this layout. Every placement must
// match a piece of its format in rotation and mirroring, and no format may be used more often than
// it is offered.
bool TKvSheetAttemptCache::MatchesSearchPieces(const TUsedSheet& aSolution, const TKvSheetAttemptView& aView) {
  if (aSolution.GetQuantity() != 1) return false;
  std::vector<const TKvAlgorithmPiece*> lFlat;
  Flatten(aView.SearchPieces, lFlat);
  const TUsedFormats& lFormats = aSolution.GetUsedFormats();
  if (static_cast<std::int64_t>(lFlat.size()) < lFormats.Count()) return false;
  // The pieces of each format, which must agree in their source key.
  std::map<std::int64_t, std::vector<const TKvAlgorithmPiece*>> lById;
  std::map<std::int64_t, std::string> lKeyById;
  for (const TKvAlgorithmPiece* lPiece : lFlat) {
    if (!lPiece->GetFormat()) return false;
    const std::int64_t lId = lPiece->GetFormat()->GetId();
    std::string lKey = SourcePieceKey(*lPiece);
    const auto [lKnown, lNew] = lKeyById.emplace(lId, lKey);
    // Pieces of one format that differ in their key, for instance in weight or rotation step, end
    // the test. One piece could no longer speak for all of its format below.
    if (!lNew && lKnown->second != lKey) return false;
    lById[lId].push_back(lPiece);
  }
  std::map<std::int64_t, std::size_t> lUsed;
  for (std::int32_t i = 0; i < lFormats.Count(); ++i) {
    const TUsedFormat& lEntry = *lFormats.GetItem(i);
    if (!lEntry.theFormat) return false;
    const auto lPieces = lById.find(lEntry.theFormat->GetId());
    if (lPieces == lById.end()) return false;
    // The pieces of one format are alike, so the first admits a placement exactly when any does.
    if (!AdmitsPlacement(*lPieces->second.front(), lEntry)) return false;
    // With 2 pieces of a format the third placement counts up to 3 and fails.
    if (++lUsed[lPieces->first] > lPieces->second.size()) return false;
  }
  return true;
}

// A view without a gate admits every layout.
bool TKvSheetAttemptCache::PassesAdmission(const TUsedSheet& aSolution, const TKvSheetAttemptView& aView) const {
  return !aView.PassesCaptureGate || aView.PassesCaptureGate(aSolution);
}

// Tries an exact hit first and then, where allowed, the best layout that another input of the same
// context left behind. The chosen sheet goes to aAdopt, whose result is the sheet actually used.
// An ordinary miss returns false and keeps the prepared signatures for StoreAttemptResult.
bool TKvSheetAttemptCache::TryReplayCachedAttempt(
    const TKvSheetAttemptView& aView, const std::function<const TUsedSheet*(const TUsedSheet& aSolution)>& aAdopt) {
  const bool lExistingNode = aView.IsStableExistingNode();
  if (aView.StableReplayRequired) {
    // The pin stack must mirror the path of the depth-first search. At depth 3 a new node has
    // index 3 and an existing one an index from 0 to 2. Anything else would replay or pin the
    // wrong entry, so it throws.
    if (GetPinnedDepth() != aView.StableReplayPrefixDepth) Fail("DFS cache prefix depth mismatch");
    if (aView.StableReplayNewNode) {
      if (aView.StableReplayPrefixIndex != aView.StableReplayPrefixDepth) Fail("DFS new-node cache index mismatch");
    } else if (aView.StableReplayPrefixIndex < 0 || aView.StableReplayPrefixIndex >= aView.StableReplayPrefixDepth) {
      Fail("DFS cache prefix index out of range");
    }
  }
  TBucket* lBucket = FindBucket(theStrategyAttemptCacheKey);
  if (!lBucket) {
    if (lExistingNode) Fail("Pinned DFS cache bucket is missing");
    return false;
  }
  TKvCachedSheetAttempt* lFound = nullptr;
  for (const auto& lEntry : *lBucket) {
    // The bucket key is just a hash, so both signatures are compared in full. Equal texts still
    // have to pass the stock check against the present view.
    if (lEntry->theContextSignature == theStrategyAttemptCacheContextSignature &&
        lEntry->theInputSignature == theStrategyAttemptCacheInputSignature &&
        FitsCurrentStock(lEntry->theSolution.get(), aView)) {
      lFound = lEntry.get();
      break;
    }
  }
  // An existing node must find the very entry that was pinned for it. Another entry, even an equal
  // one, would mean that the replayed path has left the recorded one, so this is no miss but an
  // error.
  if (lExistingNode && (!lFound || GetPinned(aView.StableReplayPrefixIndex) != lFound))
    Fail("Pinned DFS cache entry is missing");
  bool lLayoutReplay = false;
  if (!lFound && theStrategyAttemptAllowLayoutReplay) {
    for (const auto& lEntry : *lBucket) {
      const TUsedSheet& lSolution = *lEntry->theSolution;
      // An entry qualifies when its search had at least the present pieces and its layout uses no
      // others. Made from A, A, B, it can serve a search for A, B if it placed one A and one B.
      // Entries with the same input were already turned down by the stock check of the exact
      // search.
      if (lEntry->theContextSignature != theStrategyAttemptCacheContextSignature ||
          lEntry->theInputSignature == theStrategyAttemptCacheInputSignature ||
          !ContainsAll(lEntry->theSourcePieceKeys, theStrategyAttemptCacheSourcePieceKeys) ||
          !FitsCurrentStock(&lSolution, aView) || !MatchesSearchPieces(lSolution, aView) ||
          lSolution.GetSelectionUtilityActive() || !PassesAdmission(lSolution, aView))
        continue;
      // Without a comparison function the first suitable entry stays. With one, a later entry has
      // to be better to replace it, so ties keep the earlier one.
      if (!lFound || (aView.SearchMetricsBetterThan && aView.SearchMetricsBetterThan(lSolution, *lFound->theSolution)))
        lFound = lEntry.get();
    }
    lLayoutReplay = lFound != nullptr;
  }
  if (!lFound) return false;

  // Without aAdopt there is no actual sheet. A layout replay then stores nothing, as the stock
  // check refuses a null sheet, but the hit still counts.
  const TUsedSheet* lActual = aAdopt ? aAdopt(*lFound->theSolution) : nullptr;
  if (lLayoutReplay) {
    // Under the current signatures, so that the next equal attempt is an exact hit.
    StoreAttemptResult(aView.IsStableNewNode(), lActual, aView, false, true);
  } else {
    // An existing node has its pin already; a second one would put the stack out of step with the
    // depth of the search.
    if (aView.IsStableNewNode()) PinCachedAttempt(lFound);
    ClearCurrentAttempt();
  }
  ++theStrategyAttemptCacheHits;
  if (lLayoutReplay) ++theStrategyAttemptLayoutReplayHits;
  // Must come after the branches above, because both reach ClearCurrentAttempt, which resets this
  // flag.
  theStrategyAttemptReplayed = true;
  return true;
}

void TKvSheetAttemptCache::PinCachedAttempt(TKvCachedSheetAttempt* aAttempt) {
  if (!aAttempt) throw EArgumentNilException("aAttempt");
  if (aAttempt->theStableReplayPinCount == cMaxInt32) Fail("DFS cache pin overflow");
  // Reserving first leaves the push nothing to allocate, so the stack and the pin count change
  // together or not at all.
  theStrategyStableReplayEntries.reserve(theStrategyStableReplayEntries.size() + 1);
  theStrategyStableReplayEntries.push_back(aAttempt);
  ++aAttempt->theStableReplayPinCount;
}

// Takes pins off from the deepest node up: going from 5 to 3 releases indexes 4 and 3. An entry
// may be pinned at several depths, hence the count, and becomes evictable once its count is 0.
void TKvSheetAttemptCache::TruncatePinnedPrefix(std::int32_t aDepth) {
  if (aDepth < 0 || aDepth > GetPinnedDepth()) Fail("Invalid DFS cache prefix depth");
  while (GetPinnedDepth() > aDepth) {
    TKvCachedSheetAttempt* lEntry = theStrategyStableReplayEntries.back();
    if (lEntry->theStableReplayPinCount <= 0) Fail("DFS cache pin underflow");
    --lEntry->theStableReplayPinCount;
    theStrategyStableReplayEntries.pop_back();
  }
  // Nothing is added here. The call brings the cache back within its bounds, now that the released
  // entries may be evicted.
  if (!MakeCacheRoom(0, nullptr, 0, 0)) Fail("Pinned DFS cache exceeds its global bound");
}

// Drops one entry and its share of the totals. Later entries of the bucket move down by one index.
// An emptied bucket and its place in the eviction order are left for the caller to handle.
void TKvSheetAttemptCache::RemoveCachedAttempt(TBucket* aBucket, std::int32_t aIndex) {
  if (!aBucket || aIndex < 0 || static_cast<std::size_t>(aIndex) >= aBucket->size())
    throw EArgumentOutOfRangeException("aIndex");
  const TKvCachedSheetAttempt& lEntry = *(*aBucket)[static_cast<std::size_t>(aIndex)];
  if (lEntry.theStableReplayPinCount > 0) Fail("Cannot evict a pinned DFS cache entry");
  if (theStrategyAttemptCacheEntryCount == 0 ||
      theStrategyAttemptCacheSignatureBytes < lEntry.theRetainedSignatureBytes ||
      theStrategyAttemptCacheLayoutChargeBytes < lEntry.theRetainedLayoutChargeBytes)
    Fail("Strategy cache accounting underflow");
  // lEntry refers into the bucket, so its charges must be subtracted before the erase destroys it.
  --theStrategyAttemptCacheEntryCount;
  theStrategyAttemptCacheSignatureBytes -= lEntry.theRetainedSignatureBytes;
  theStrategyAttemptCacheLayoutChargeBytes -= lEntry.theRetainedLayoutChargeBytes;
  aBucket->erase(aBucket->begin() + aIndex);
}

bool TKvSheetAttemptCache::CacheFits(std::int32_t aEntriesToAdd, std::uint64_t aNewSignatureBytes,
                                     std::uint64_t aNewLayoutBytes) const {
  // The new amounts are tested against their budgets before they are subtracted, so the
  // differences cannot wrap. With a budget of 100 and 30 new bytes, at most 70 may be in use.
  return aEntriesToAdd >= 0 && aEntriesToAdd <= cSheetAttemptEntryBound &&
         theStrategyAttemptCacheEntryCount + aEntriesToAdd <= cSheetAttemptEntryBound &&
         aNewSignatureBytes <= cSheetAttemptSignatureBudget &&
         theStrategyAttemptCacheSignatureBytes <= cSheetAttemptSignatureBudget - aNewSignatureBytes &&
         aNewLayoutBytes <= cSheetAttemptLayoutBudget &&
         theStrategyAttemptCacheLayoutChargeBytes <= cSheetAttemptLayoutBudget - aNewLayoutBytes;
}

// Evicts entries until the new amounts fit. Buckets are taken in the order of the queue, which a
// hit does not change, and within a bucket the oldest entry goes first. Evictions already made
// stay made even when the result is false.
bool TKvSheetAttemptCache::MakeCacheRoom(std::int32_t aEntriesToAdd, const TKvCachedSheetAttempt* aProtected,
                                         std::uint64_t aNewLayoutBytes, std::uint64_t aNewSignatureBytes) {
  if (aProtected && (aProtected->theRetainedSignatureBytes > theStrategyAttemptCacheSignatureBytes ||
                     aProtected->theRetainedLayoutChargeBytes > theStrategyAttemptCacheLayoutChargeBytes ||
                     theStrategyAttemptCacheEntryCount < 1))
    Fail("Invalid protected cache replacement");
  // Amounts that would not fit an empty cache are refused before anything is evicted for them.
  if (aEntriesToAdd < 0 || aEntriesToAdd > cSheetAttemptEntryBound ||
      aNewSignatureBytes > cSheetAttemptSignatureBudget || aNewLayoutBytes > cSheetAttemptLayoutBudget)
    return false;
  std::size_t lIdlePasses = 0;
  while (!CacheFits(aEntriesToAdd, aNewSignatureBytes, aNewLayoutBytes)) {
    if (theStrategyAttemptCacheOrder.empty()) break;
    const std::int64_t lKey = theStrategyAttemptCacheOrder.front();
    theStrategyAttemptCacheOrder.pop_front();
    const auto lFound = theStrategyAttemptCache.find(lKey);
    if (lFound == theStrategyAttemptCache.end()) {
      lIdlePasses = 0;
      continue;
    }
    TBucket& lBucket = *lFound->second;
    bool lRemoved = false;
    std::size_t lIndex = 0;
    // The index stays put after a removal, as the next entry has moved into its place. It advances
    // only over protected and pinned entries.
    while (lIndex < lBucket.size() && !CacheFits(aEntriesToAdd, aNewSignatureBytes, aNewLayoutBytes)) {
      const TKvCachedSheetAttempt* lEntry = lBucket[lIndex].get();
      if (lEntry == aProtected || lEntry->theStableReplayPinCount > 0) {
        ++lIndex;
        continue;
      }
      RemoveCachedAttempt(&lBucket, static_cast<std::int32_t>(lIndex));
      lRemoved = true;
    }
    if (lBucket.empty()) {
      theStrategyAttemptCache.erase(lFound);
      lRemoved = true;
    } else {
      // A bucket with entries left goes to the back, so the next round begins with another one.
      theStrategyAttemptCacheOrder.push_back(lKey);
    }
    lIdlePasses = lRemoved ? 0 : lIdlePasses + 1;
    // A whole round without a removal means that just protected or pinned entries are left. With 3
    // such buckets the loop ends after the third pass instead of turning for ever.
    if (lIdlePasses >= theStrategyAttemptCacheOrder.size()) break;
  }
  return CacheFits(aEntriesToAdd, aNewSignatureBytes, aNewLayoutBytes);
}

void TKvSheetAttemptCache::StoreAttemptResult(bool aPin, const TUsedSheet* aActualSheet,
                                              const TKvSheetAttemptView& aView, bool aBreakSignaled,
                                              bool aSearchAttemptInFlight) {
  // The description is moved into locals and cleared at once, so every way out of this method
  // leaves no current attempt behind.
  const std::int64_t lKey = theStrategyAttemptCacheKey;
  std::string lContext = std::move(theStrategyAttemptCacheContextSignature);
  std::string lInput = std::move(theStrategyAttemptCacheInputSignature);
  std::vector<std::string> lKeys = std::move(theStrategyAttemptCacheSourcePieceKeys);
  ClearCurrentAttempt();

  if (lKey == 0 || lContext.empty() || lInput.empty() || aBreakSignaled || !aSearchAttemptInFlight ||
      !FitsCurrentStock(aActualSheet, aView)) {
    // A result to be pinned must not get lost silently, or the pin stack would miss a node.
    // Allowed exceptions are a signalled break, a missing sheet and an attempt already marked as
    // unavailable.
    if (aPin && aActualSheet && !aBreakSignaled && !theStrategyAttemptStableReplayUnavailable)
      Fail("Stable DFS result cannot be cached");
    return;
  }
  TBucket* lBucket = FindBucket(lKey);
  TKvCachedSheetAttempt* lProtected = nullptr;
  std::int32_t lAliases = 0;
  if (lBucket) {
    for (const auto& lEntry : *lBucket) {
      if (lEntry->theContextSignature != lContext) continue;
      if (lEntry->theInputSignature == lInput) {
        // When pinning, an equal entry that is found here gets replaced by the new result. It is
        // protected until the new one is in place, and it may not carry a pin itself, since the
        // stack would then point to a destroyed entry.
        if (!aPin) return;  // cached already
        if (lEntry->theStableReplayPinCount > 0) Fail("Pinned DFS alias is stale");
        lProtected = lEntry.get();
        break;
      }
      ++lAliases;
    }
  }
  // Limits how many inputs of one context are kept. A result to be pinned goes in regardless of
  // this limit.
  if (!aPin && lAliases >= cSheetAttemptAliasBound) return;

  const std::uint64_t lSignatureBytes = TKvCachedSheetAttempt::CalculateRetainedSignatureBytes(lContext, lInput, lKeys);
  const std::uint64_t lLayoutBytes = TKvCachedSheetAttempt::CalculateRetainedLayoutChargeBytes(aActualSheet);
  // The protected entry still counts in the totals, so for a moment the old and the new entry must
  // both fit.
  if (!MakeCacheRoom(1, lProtected, lLayoutBytes, lSignatureBytes)) {
    if (aPin) theStrategyAttemptStableReplayUnavailable = true;
    return;
  }
  auto lEntry =
      std::make_unique<TKvCachedSheetAttempt>(std::move(lContext), std::move(lInput), std::move(lKeys), aActualSheet);
  // Room was made for the amounts computed from the original sheet. If the stored sheet were
  // charged differently, the totals would drift when it is removed.
  if (lEntry->theRetainedSignatureBytes != lSignatureBytes || lEntry->theRetainedLayoutChargeBytes != lLayoutBytes)
    Fail("Strategy cache charge changed during copy");

  // Room first: nothing below may fail half way.
  if (aPin) {
    if (GetPinnedDepth() == cMaxInt32) Fail("DFS cache prefix is too deep");
    theStrategyStableReplayEntries.reserve(theStrategyStableReplayEntries.size() + 1);
  }
  lBucket = FindBucket(lKey);  // eviction may have dropped it
  if (lBucket) {
    if (lBucket->size() >= static_cast<std::size_t>(cMaxInt32)) Fail("Strategy cache bucket is too large");
    lBucket->reserve(lBucket->size() + 1);
  } else {
    auto lNew = std::make_unique<TBucket>();
    lNew->reserve(1);
    lBucket = theStrategyAttemptCache.emplace(lKey, std::move(lNew)).first->second.get();
    try {
      theStrategyAttemptCacheOrder.push_back(lKey);
    } catch (...) {
      // A bucket whose key is not in the queue could not be reached by MakeCacheRoom, so the
      // bucket is taken out again when the queue cannot grow.
      theStrategyAttemptCache.erase(lKey);
      throw;
    }
  }
  if (lBucket->capacity() <= lBucket->size()) Fail("Strategy cache bucket capacity was not reserved");
  if (aPin && theStrategyStableReplayEntries.capacity() <= theStrategyStableReplayEntries.size())
    Fail("DFS cache prefix capacity was not reserved");
  std::int32_t lProtectedIndex = -1;
  if (lProtected) {
    // The position is looked up just now, because the eviction above may have shifted the entries
    // of the bucket.
    const auto lAt = std::find_if(lBucket->begin(), lBucket->end(),
                                  [lProtected](const auto& aEntry) { return aEntry.get() == lProtected; });
    if (lAt == lBucket->end()) Fail("Protected stale cache entry disappeared");
    lProtectedIndex = static_cast<std::int32_t>(lAt - lBucket->begin());
  }

  // Taken before the move, after which lEntry is empty.
  TKvCachedSheetAttempt* lStored = lEntry.get();
  lBucket->push_back(std::move(lEntry));
  ++theStrategyAttemptCacheEntryCount;
  theStrategyAttemptCacheSignatureBytes += lSignatureBytes;
  theStrategyAttemptCacheLayoutChargeBytes += lLayoutBytes;
  if (aPin) {
    try {
      PinCachedAttempt(lStored);
    } catch (...) {
      // The new entry is the last one and has no pin yet, since PinCachedAttempt raises the count
      // as its final step. The removal therefore succeeds and restores the totals.
      RemoveCachedAttempt(lBucket, static_cast<std::int32_t>(lBucket->size()) - 1);
      throw;
    }
  }
  // The old entry goes last. The new one was appended behind it, so the index found above is still
  // right.
  if (lProtectedIndex >= 0) RemoveCachedAttempt(lBucket, lProtectedIndex);
}

// ---- Configuration hash -----------------------------------------------------------------------------------------

std::string BuildTaskConfigText(std::string_view aTryConfigKey, std::span<const std::int64_t> aStartSheetIds,
                                std::span<const TKvAttemptPieceConfig> aStartFormats,
                                std::span<const std::pair<std::int64_t, double>> aWeightModifiers,
                                bool aHasCutShiftLimits,
                                std::span<const std::pair<std::int64_t, std::int32_t>> aCutShiftLimits) {
  // The parts follow in a fixed order, divided by bars: key k, sheets 4 and 9, no formats and
  // modifier 1.5 for id 7 give k|4;9||7=1.5. Sheets and formats keep the order of the caller, so
  // another order makes another text.
  std::string lText(aTryConfigKey);
  lText += "|";
  std::vector<std::string> lParts;
  for (std::int64_t lId : aStartSheetIds) lParts.push_back(fmt::format("{}", lId));
  lText += Join(lParts, ";") + "|";
  lParts.clear();
  for (const TKvAttemptPieceConfig& lItem : aStartFormats) lParts.push_back(PieceConfigText(lItem));
  lText += Join(lParts, ";") + "|";
  // The maps hand out their pairs in any order: the text takes them by id.
  std::vector<std::pair<std::int64_t, double>> lModifiers(aWeightModifiers.begin(), aWeightModifiers.end());
  std::stable_sort(lModifiers.begin(), lModifiers.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  lParts.clear();
  for (const auto& [lId, lValue] : lModifiers) lParts.push_back(fmt::format("{}={}", lId, lValue));
  lText += Join(lParts, ";");
  // Having limits that are empty differs from having none: the flag alone adds a closing bar to
  // the text.
  if (aHasCutShiftLimits) {
    std::vector<std::pair<std::int64_t, std::int32_t>> lLimits(aCutShiftLimits.begin(), aCutShiftLimits.end());
    std::stable_sort(lLimits.begin(), lLimits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    lParts.clear();
    for (const auto& [lId, lLimit] : lLimits) lParts.push_back(fmt::format("{}={}", lId, lLimit));
    lText += "|";
    lText += Join(lParts, ";");
  }
  return lText;
}

std::string CalcTaskConfigHash(std::string_view aConfigText) {
  TZrSHA1 lSha;
  std::string lHash;
  // A failed hash is reported as an empty text, not as an exception.
  if (!lSha.HashStringUtf16(aConfigText, lHash)) return {};
  return lHash;
}
