/*
 * Sorts the pieces of one sheet attempt into kinds, joins small ones into blocks and later splits
 * placed blocks again. Prepare must run first: it fills the kinds that NeedGrouping and Group work
 * from. Group plans all blocks with GroupKind and then swaps them into the pieces list with
 * AddBlocks, while Dissolve reverses that for one block on behalf of Reduce and Ungroup. A used
 * sheet has to be split while the blocks still exist, because its entries are recognised by the
 * block's format. The kinds are shared state: groups, map and callers point into them until Clear.
 */
#include "Driver/uKvPieceGroups.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "Interfaces/Objects/uIFormat.h"
#include "Interfaces/Objects/uIMaterial.h"
#include "Interfaces/Objects/uIRectangle.h"
#include "Interfaces/Objects/uISheet.h"
#include "Layout/uCuts.h"
#include "Layout/uUsedSheets.h"
#include "uZrExceptions.h"

namespace {

constexpr const char* cUnit = "Kernel/Common/uKvPieceGroups";

// 900 and 2700 give the odd quotients 1 and 3, so length and width trade places; 0 and 1800 give
// even ones. An angle between quarter turns counts as the quarter turn below it, so 450 is not
// turned.
bool IsQuarterTurned(std::uint16_t aRotation) { return (aRotation / 900) % 2 == 1; }

// The cutting size of the piece's format as the piece lies.
std::pair<std::int32_t, std::int32_t> LyingSize(const TKvAlgorithmPiece& aPiece) {
  const IFormat& lFormat = *aPiece.GetFormat();
  std::int32_t lLength = lFormat.GetTotalLength();
  std::int32_t lWidth = lFormat.GetTotalWidth();
  if (IsQuarterTurned(aPiece.GetRotation())) std::swap(lLength, lWidth);
  return {lLength, lWidth};
}

// The sheet's length and width inside its edging.
std::pair<std::int64_t, std::int64_t> UsableSize(const ISheet& aSheet) {
  std::int64_t lLength = aSheet.GetLength();
  std::int64_t lWidth = aSheet.GetWidth();
  if (const auto lEdging = aSheet.GetEdging()) {
    // Widening the first operand makes the whole sum 64-bit. A sheet of 2800 x 2070 with an edging
    // of 10 on every side leaves 2780 x 2050, and an edging wider than the sheet ends at 0 below.
    lLength -= static_cast<std::int64_t>(lEdging->GetWest()) + lEdging->GetEast();
    lWidth -= static_cast<std::int64_t>(lEdging->GetNorth()) + lEdging->GetSouth();
  }
  return {std::max<std::int64_t>(lLength, 0), std::max<std::int64_t>(lWidth, 0)};
}

std::int64_t SheetField(const ISheet& aSheet) {
  return static_cast<std::int64_t>(aSheet.GetLength()) * aSheet.GetWidth();
}

std::uint16_t Normalized(std::int32_t aRotation) {
  // The remainder of a negative number is negative in C++, hence the second step: -900 becomes
  // 2700, and 3600 becomes 0.
  return static_cast<std::uint16_t>(((aRotation % 3600) + 3600) % 3600);
}

}  // namespace

std::string TKvPieceGroups::GetPieceKey(const TKvAlgorithmPiece& aPiece) {
  if (!aPiece.GetFormat()) return {};
  const auto [lLength, lWidth] = LyingSize(aPiece);
  // A 600 x 300 format on a piece turned by 900 starts the key with "300:600:0:900". Format
  // identities are not part of this text; KindKeyOf adds them for the map.
  return fmt::format("{}:{}:{}:{}:{}:{}:{}:{}", lLength, lWidth, aPiece.GetMirrored() ? 1 : 0, aPiece.GetRotation(),
                     aPiece.GetAllowedTransformations(), aPiece.GetRotationStep(), aPiece.GetGroup(),
                     aPiece.GetOrder());
}

TKvPieceGroups::TKindKey TKvPieceGroups::KindKeyOf(const TKvAlgorithmPiece& aPiece) const {
  TKindKey lKey;
  std::tie(lKey.theLength, lKey.theWidth) = LyingSize(aPiece);
  lKey.theMirrored = aPiece.GetMirrored();
  lKey.theRotation = aPiece.GetRotation();
  lKey.theAllowedTransformations = aPiece.GetAllowedTransformations();
  lKey.theRotationStep = aPiece.GetRotationStep();
  lKey.theGroup = aPiece.GetGroup();
  lKey.theOrder = aPiece.GetOrder();
  if (theWithIdentities) {
    // The format is dereferenced unchecked, so callers must rule out pieces without one first, as
    // Prepare and FindSamePiece do.
    const std::int64_t lId = aPiece.GetFormat()->GetId();
    const auto lFound = theIdentities.find(lId);
    // The prefixes keep the two sorts of text apart: a format whose identity reads "#5" is stored
    // as "=#5" and cannot match the format with id 5 that has no identity.
    lKey.theIdentity = lFound != theIdentities.end() ? lFound->second : fmt::format("#{}", lId);
  }
  return lKey;
}

std::size_t TKvPieceGroups::TKindKeyHash::operator()(const TKindKey& aKey) const {
  std::uint64_t lHash = 0xcbf29ce484222325ULL;
  const auto lMix = [&lHash](std::uint64_t aValue) { lHash = (lHash ^ aValue) * 0x100000001b3ULL; };
  lMix(static_cast<std::uint32_t>(aKey.theLength));
  lMix(static_cast<std::uint32_t>(aKey.theWidth));
  // Rotation and rotation step are 16 bits wide, so each keeps its own bits in the packed word.
  // Collisions would cost time but not correctness, since the map still compares whole keys; a new
  // key field must be added to the comparison first of all.
  lMix((std::uint64_t{aKey.theMirrored} << 48) | (std::uint64_t{aKey.theAllowedTransformations} << 32) |
       (std::uint64_t{aKey.theRotation} << 16) | aKey.theRotationStep);
  lMix((std::uint64_t{aKey.theGroup} << 16) | aKey.theOrder);
  if (!aKey.theIdentity.empty()) lMix(std::hash<std::string>()(aKey.theIdentity));
  return static_cast<std::size_t>(lHash);
}

void TKvPieceGroups::Clear() {
  if (thePieces && !theItems.Empty()) {
    std::unordered_set<const TKvPieceGroup*> lOurs;
    lOurs.reserve(static_cast<std::size_t>(theItems.Count()));
    // The virtual pieces are matched by group address, so virtual pieces of other owners stay in
    // the list. This has to happen before theItems is cleared, while the groups they point to
    // still exist.
    for (const TGroupEntry& lEntry : theItems) lOurs.insert(lEntry.theGroup.get());
    thePieces->DeleteWhere([&lOurs](const TKvAlgorithmPiece* aPiece) {
      return aPiece && aPiece->GetIsVirtual() && lOurs.count(aPiece->GetPieceGroup()) != 0;
    });
  }
  theItems.Clear();
  theSamePieceMap.clear();
  theWithIdentities = false;
  theIdentities.clear();
  theSamePieces.Clear();
  theMaterial.reset();
  thePieces = nullptr;
  theField = 0;
}

void TKvPieceGroups::Prepare(const std::shared_ptr<IMaterial>& aMaterial, TKvAlgorithmPieces& aPieces,
                             std::span<const TKvAlgorithmFormatIdentity> aIdentities, const TKvStopQuery* aStop) {
  // The members taken out of the list are owned by the blocks, so the list must own its pieces too.
  ZrAssert(aPieces.GetOwnsObjects(), cUnit);
  // Clear works on the list of the previous Prepare, so it must run before thePieces is pointed at
  // the new one.
  Clear();
  theMaterial = aMaterial;
  thePieces = &aPieces;
  theWithIdentities = !aIdentities.empty();
  for (const TKvAlgorithmFormatIdentity& lIdentity : aIdentities)
    theIdentities[lIdentity.FormatId] = "=" + lIdentity.Identity;
  theSamePieceMap.reserve(static_cast<std::size_t>(aPieces.GetCount()));
  TKvStopPoll lPoll(aStop);
  for (std::int32_t i = 0; i < aPieces.GetCount() && !lPoll.Due(); ++i) {
    TKvAlgorithmPiece* lPiece = aPieces.GetItems(i);
    // Virtual pieces are passed over so that a block never becomes a member of another block.
    if (!lPiece || !lPiece->GetFormat() || lPiece->GetIsVirtual()) continue;
    const TKindKey lKey = KindKeyOf(*lPiece);
    // The reference is to the map's own slot: a new key yields null there, and the branch below
    // fills it in.
    TSamePiece*& lKind = theSamePieceMap[lKey];
    if (!lKind) {
      auto lNew = std::make_unique<TSamePiece>();
      lNew->theLength = lKey.theLength;
      lNew->theWidth = lKey.theWidth;
      lNew->theField = lPiece->GetFormat()->GetTotalField();
      lNew->theMirrored = lPiece->GetMirrored();
      lNew->theRotation = lPiece->GetRotation();
      lNew->theAllowedTransformations = lPiece->GetAllowedTransformations();
      lNew->theRotationStep = lPiece->GetRotationStep();
      lNew->theGroup = lPiece->GetGroup();
      lNew->theOrder = lPiece->GetOrder();
      // The address is taken before the move and stays valid as the list grows, because the list
      // holds pointers to the kinds and not the kinds themselves.
      lKind = lNew.get();
      theSamePieces.Add(std::move(lNew));
    }
    // Count and field sums describe the pieces as Prepare found them. Grouping shortens thePieces
    // but leaves these totals alone, so NeedGrouping answers the same before and after Group.
    lKind->theSumField += lKind->theField;
    ++lKind->theCount;
    lKind->thePieces.push_back(lPiece);
    theField += lKind->theField;
  }
}

bool TKvPieceGroups::NeedGrouping(const ISheet& aSheet) const {
  const std::int64_t lSheetField = SheetField(aSheet);
  // 2 x field > 3 x sheet field: more than 1.5 times the sheet, without rounding.
  if (2 * theField > 3 * lSheetField) return true;
  // Both bounds are strict: on a sheet field of 1,000,000 a kind needs a piece field below 10,000
  // and at least 21 pieces.
  return std::any_of(theSamePieces.begin(), theSamePieces.end(), [lSheetField](const auto& aKind) {
    return aKind->theField * 100 < lSheetField && aKind->theCount > 20;
  });
}

std::int32_t TKvPieceGroups::Group(const ISheet& aSheet, std::int32_t aMaxGroupPieces,
                                   std::int32_t aMaxGroupFieldPercent, const TKvStopQuery* aStop) {
  // A block needs two members, so a smaller maximum can make none. The check of thePieces also
  // covers a call without Prepare.
  if (!thePieces || !theMaterial || theMaterial->GetKind() != mk2D || aMaxGroupPieces < 2 || aMaxGroupFieldPercent <= 0)
    return 0;
  const auto [lUsableLength, lUsableWidth] = UsableSize(aSheet);
  // Multiplying before dividing keeps the precision: 2800 x 2070 is 5,796,000, of which 25 percent
  // is 1,449,000. The base is the whole sheet field with its edging, while the frame check uses
  // the usable size.
  const std::int64_t lMaxField = SheetField(aSheet) * std::min(aMaxGroupFieldPercent, 100) / 100;
  const auto lKerf = static_cast<std::int32_t>(theMaterial->GetKerf());
  const std::int64_t lSheetField = SheetField(aSheet);
  // The blocks are planned first and the pieces list is rebuilt once for all of them: taking each block's members
  // out one by one would shift the list for every member.
  std::vector<TNewBlock> lBlocks;
  std::unordered_map<const TKvAlgorithmPiece*, TKvAlgorithmPiece*> lJoins;
  // One poll serves all kinds and is handed on to GroupKind, so a stop seen between two blocks
  // also ends the pass over the kinds.
  TKvStopPoll lPoll(aStop);
  for (const auto& lKind : theSamePieces) {
    if (lPoll.Due()) break;
    if (lKind->theField * 100 <= lSheetField * cMaxGroupedPieceFieldPercent)
      GroupKind(*lKind, static_cast<std::int32_t>(std::min<std::int64_t>(lUsableLength, INT32_MAX)),
                static_cast<std::int32_t>(std::min<std::int64_t>(lUsableWidth, INT32_MAX)), lMaxField, aMaxGroupPieces,
                lKerf, lBlocks, lJoins, lPoll);
  }
  // This runs after a stop as well, so that every block already planned is put in place
  // completely.
  AddBlocks(lBlocks, lJoins, lKerf);
  return static_cast<std::int32_t>(lBlocks.size());
}

void TKvPieceGroups::GroupKind(TSamePiece& aKind, std::int32_t aUsableLength, std::int32_t aUsableWidth,
                               std::int64_t aMaxField, std::int32_t aMaxPieces, std::int32_t aKerf,
                               std::vector<TNewBlock>& aBlocks,
                               std::unordered_map<const TKvAlgorithmPiece*, TKvAlgorithmPiece*>& aJoins,
                               TKvStopPoll& aPoll) {
  const std::int64_t lLength = aKind.theLength;
  const std::int64_t lWidth = aKind.theWidth;
  const std::int64_t lLimit = std::min<std::int64_t>(aMaxPieces, static_cast<std::int64_t>(aKind.thePieces.size()));
  if (lLength <= 0 || lWidth <= 0 || lLimit < 2) return;
  // The grid of the most pieces that fits; of equal ones the squarest block, then the one of fewer columns.
  std::int64_t lBestColumns = 0, lBestRows = 0, lBestLength = 0, lBestWidth = 0;
  // For pieces of 100 x 50, a kerf of 4 and a limit of 4, the single column of 4 rows (100 x 212)
  // is found first. The 2 x 2 grid (204 x 104) holds as many and is squarer, so it replaces it; 4
  // x 1 (412 x 50) loses. Both inner limits may break off, because block length grows with the
  // columns, and block width and field grow with the rows.
  for (std::int64_t lColumns = 1; lColumns <= lLimit; ++lColumns) {
    const std::int64_t lBlockLength = lColumns * lLength + (lColumns - 1) * aKerf;
    if (lBlockLength > aUsableLength) break;
    for (std::int64_t lRows = 1; lColumns * lRows <= lLimit; ++lRows) {
      const std::int64_t lBlockWidth = lRows * lWidth + (lRows - 1) * aKerf;
      if (lBlockWidth > aUsableWidth || lBlockLength * lBlockWidth > aMaxField) break;
      if (lColumns * lRows < 2) continue;
      const std::int64_t lCount = lColumns * lRows, lBest = lBestColumns * lBestRows;
      // Compares long side to short side by cross-multiplication, without rounding: 204 * 100 =
      // 20,400 is below 212 * 104 = 22,048, so 204 x 104 wins over 100 x 212. A tie is not
      // squarer, which keeps the earlier grid with fewer columns.
      const bool lSquarer = std::max(lBlockLength, lBlockWidth) * std::min(lBestLength, lBestWidth) <
                            std::max(lBestLength, lBestWidth) * std::min(lBlockLength, lBlockWidth);
      if (lCount > lBest || (lCount == lBest && lSquarer)) {
        lBestColumns = lColumns;
        lBestRows = lRows;
        lBestLength = lBlockLength;
        lBestWidth = lBlockWidth;
      }
    }
  }
  const std::int64_t lPerBlock = lBestColumns * lBestRows;
  if (lPerBlock < 2) return;
  // The block may turn if its members can reach exactly a quarter turn: a step of 450 divides 900,
  // a step of 600 does not. The test for 0 must precede the remainder, which would otherwise
  // divide by zero.
  const bool lTurns =
      (aKind.theAllowedTransformations & TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate)) != 0 &&
      aKind.theRotationStep != 0 && 900 % aKind.theRotationStep == 0;
  const auto lBlockSize = static_cast<std::size_t>(lPerBlock);
  // Whole blocks are cut from the front of the kind: 10 pieces at 4 per block give blocks at 0 and
  // 4 and leave 2 single. lFirst advances only past a full block, so the unsigned subtraction
  // cannot wrap.
  for (std::size_t lFirst = 0; aKind.thePieces.size() - lFirst >= lBlockSize && !aPoll.Due(); lFirst += lBlockSize) {
    TNewBlock lBlock;
    // The waste is the kerf inside the block: 204 x 104 less four pieces of 100 x 50 is 21,216 -
    // 20,000 = 1,216.
    lBlock.theGroup = std::make_unique<TKvPieceGroup>(theMaterial, static_cast<std::int32_t>(lBestLength),
                                                      static_cast<std::int32_t>(lBestWidth),
                                                      lBestLength * lBestWidth - lPerBlock * lLength * lWidth, true);
    std::int64_t lWeight = 0;
    for (std::size_t i = lFirst; i < lFirst + lBlockSize; ++i) lWeight += aKind.thePieces[i]->GetWeight();
    lBlock.theGroup->SetWeight(lWeight);
    // The virtual piece is offered quarter turns or nothing, because splitting a used sheet
    // rejects other angles. Group and order are taken from the kind, whose members share them.
    lBlock.theVirtual = std::make_unique<TKvAlgorithmPiece>(
        lBlock.theGroup->GetGroupFormat(), false, 0,
        lTurns ? TKvAlgorithmPiece::TransformationBit(TKvAlgorithmPiece::CanRotate) : 0,
        static_cast<std::uint16_t>(lTurns ? 900 : 0), lWeight, aKind.theGroup, aKind.theOrder);
    lBlock.theVirtual->SetPieceGroup(lBlock.theGroup.get());
    for (std::size_t i = lFirst; i < lFirst + lBlockSize; ++i) aJoins[aKind.thePieces[i]] = lBlock.theVirtual.get();
    lBlock.theKind = &aKind;
    // The block records positions in the kind's thePieces, not the pieces themselves, so that
    // vector must stay unchanged until AddBlocks has read them.
    lBlock.theFirst = lFirst;
    lBlock.theCount = lPerBlock;
    lBlock.theColumns = lBestColumns;
    aBlocks.push_back(std::move(lBlock));
  }
}

void TKvPieceGroups::AddBlocks(std::vector<TNewBlock>& aBlocks,
                               const std::unordered_map<const TKvAlgorithmPiece*, TKvAlgorithmPiece*>& aJoins,
                               std::int32_t aKerf) {
  if (aBlocks.empty()) return;
  // From here on the list holds the virtual pieces and the blocks own their members.
  thePieces->JoinEntries(aJoins);
  for (TNewBlock& lBlock : aBlocks) {
    // Ownership is given up only after JoinEntries has put the pointer into the list; keeping it
    // here would free the piece twice.
    lBlock.theVirtual.release();  // held by the list
    TSamePiece& lKind = *lBlock.theKind;
    const std::int64_t lLength = lKind.theLength, lWidth = lKind.theWidth;
    for (std::int64_t lCell = 0; lCell < lBlock.theCount; ++lCell) {
      // The kind's raw pointer becomes an owning one. That is valid because JoinEntries has
      // already taken the member out of the list.
      std::unique_ptr<TKvAlgorithmPiece> lOwned(lKind.thePieces[lBlock.theFirst + static_cast<std::size_t>(lCell)]);
      // Cells fill row by row. With 2 columns, pieces of 100 x 50 and a kerf of 4, cell 3 is
      // column 1, row 1 and lies at 104, 54.
      const std::int64_t lColumn = lCell % lBlock.theColumns, lRow = lCell / lBlock.theColumns;
      lBlock.theGroup->Add(std::make_unique<TKvPieceGroupItem>(
          std::move(lOwned), static_cast<std::int32_t>(lColumn * (lLength + aKerf)),
          static_cast<std::int32_t>(lRow * (lWidth + aKerf)), lKind.theRotation, lKind.theMirrored));
    }
    // Moving the pointer does not move the group, so the address held by the virtual piece stays
    // good. The kind is kept so that Dissolve can return the members to it.
    theItems.Add({std::move(lBlock.theGroup), &lKind});
  }
  // The grouped pieces leave their kinds: each kind's blocks took its first pieces.
  for (std::size_t i = aBlocks.size(); i-- > 0;) {
    TNewBlock& lBlock = aBlocks[i];
    if (i + 1 < aBlocks.size() && aBlocks[i + 1].theKind == lBlock.theKind) continue;
    auto& lPieces = lBlock.theKind->thePieces;
    lPieces.erase(lPieces.begin(), lPieces.begin() + static_cast<std::ptrdiff_t>(lBlock.theFirst + lBlock.theCount));
  }
}

void TKvPieceGroups::Dissolve(std::int32_t aIndex) {
  // The entry is moved into a local, so the group outlives the deletion of the virtual piece that
  // points to it and is freed on return.
  TGroupEntry lEntry = theItems.Extract(aIndex);
  // The members go where the virtual piece was; if it is no longer in the list, they are added at
  // the end.
  std::int32_t lAt = thePieces ? thePieces->GetCount() : 0;
  if (thePieces) {
    for (std::int32_t i = 0; i < thePieces->GetCount(); ++i) {
      if (thePieces->GetItems(i) && thePieces->GetItems(i)->GetPieceGroup() == lEntry.theGroup.get()) {
        thePieces->Delete(i);
        lAt = i;
        break;
      }
    }
  }
  for (auto& lItem : lEntry.theGroup->ExtractItems()) {
    std::unique_ptr<TKvAlgorithmPiece> lPiece = lItem->ReleasePiece();
    if (!lPiece || !thePieces) continue;
    TKvAlgorithmPiece* lRaw = lPiece.get();
    // The list takes ownership here, and lRaw was saved beforehand because release empties lPiece.
    // Advancing lAt keeps the members in their block order.
    thePieces->Insert(lAt++, lPiece.release());
    // The member is single again and can be picked up by a later Group. It joins the end of its
    // kind, so the kind's order may differ from the order in the list.
    lEntry.theKind->thePieces.push_back(lRaw);
  }
}

void TKvPieceGroups::Reduce(const ISheet& aSheet) {
  const auto [lUsableLength, lUsableWidth] = UsableSize(aSheet);
  // Dissolve removes entry i, so counting down leaves the indexes still to be visited unchanged.
  // lGroup is gone once Dissolve has run.
  for (std::int32_t i = Count(); i-- > 0;) {
    const TKvPieceGroup& lGroup = *theItems.At(i).theGroup;
    const bool lFits = lGroup.GetLength() <= lUsableLength && lGroup.GetWidth() <= lUsableWidth;
    const TKvAlgorithmPiece* lFirst = lGroup.Count() > 0 ? lGroup.GetItem(0)->GetPiece() : nullptr;
    // The first member speaks for the whole block, since members are of one kind. The condition
    // has to match the one in GroupKind that decides whether the virtual piece may turn.
    const bool lTurns = lFirst && lFirst->Allows(TKvAlgorithmPiece::CanRotate) && lFirst->GetRotationStep() != 0 &&
                        900 % lFirst->GetRotationStep() == 0;
    const bool lFitsTurned = lTurns && lGroup.GetWidth() <= lUsableLength && lGroup.GetLength() <= lUsableWidth;
    if (!lFits && !lFitsTurned) Dissolve(i);
  }
}

void TKvPieceGroups::Ungroup() {
  while (!theItems.Empty()) Dissolve(Count() - 1);
}

// Works on the used sheet alone: the groups keep their members, whose formats are read here, and
// the pieces list is not touched.
std::int32_t TKvPieceGroups::Ungroup(TUsedSheet& aUsedSheet) const {
  TUsedFormats& lFormats = aUsedSheet.GetUsedFormats();
  std::set<const TKvPieceGroup*> lSplit;
  std::int32_t lIndex = 0;
  while (lIndex < lFormats.Count()) {
    // A copy, because the entry itself is replaced below while its position, turn and mirroring
    // are still needed for the members.
    const TUsedFormat lPlaced = *lFormats.GetItem(lIndex);
    const TKvPieceGroup* lGroup = FindByFormat(lPlaced.theFormat.get());
    if (!lGroup) {
      ++lIndex;
      continue;
    }
    // A block stands for one set of real pieces, so a second placement would place the same pieces
    // twice.
    if (!lSplit.insert(lGroup).second) throw EInvalidOpException("A piece group is placed more than once");
    if (lPlaced.theRotation % 900 != 0) throw EInvalidOpException("A piece group can only be turned by quarter turns");
    const std::int32_t lTurn = (lPlaced.theRotation / 900) % 4;
    const std::int64_t lLength = lGroup->GetLength();
    const std::int64_t lWidth = lGroup->GetWidth();
    const std::int32_t lCount = lGroup->Count();
    if (lCount == 0) {
      // The next entry moves up into this index, so lIndex is not advanced.
      lFormats.Delete(lIndex);
      continue;
    }
    // Makes room for all members at once; the loop below must fill every one of the lCount empty
    // entries.
    lFormats.DeleteAndInsertEmpty(lIndex, lCount);
    for (std::int32_t i = 0; i < lCount; ++i) {
      const TKvPieceGroupItem& lItem = *lGroup->GetItem(i);
      const TKvAlgorithmPiece& lMember = *lItem.GetPiece();
      const auto [lMemberLength, lMemberWidth] = LyingSize(lMember);
      const std::int64_t lX = lItem.GetPosX(), lY = lItem.GetPosY();
      // The member's rectangle turned with the block (the outline convention: x' = x cos - y sin,
      // y' = x sin + y cos), moved back so that the block's corner stays where it was placed.
      std::int64_t lPosX, lPosY, lSizeX = lMemberLength;
      std::int64_t lBlockX = lLength;
      // Take a block of 204 x 104 and its member of 100 x 50 at 104, 0. One quarter turn puts it
      // at x = 104 - 0 - 50 = 54, y = 104, now 50 wide in a block 104 wide. Two turns put it at x
      // = 204 - 104 - 100 = 0, y = 104 - 0 - 50 = 54.
      switch (lTurn) {
        case 1:
          lPosX = lWidth - lY - lMemberWidth;
          lPosY = lX;
          lSizeX = lMemberWidth;
          lBlockX = lWidth;
          break;
        case 2:
          lPosX = lLength - lX - lMemberLength;
          lPosY = lWidth - lY - lMemberWidth;
          break;
        case 3:
          lPosX = lY;
          lPosY = lLength - lX - lMemberLength;
          lSizeX = lMemberWidth;
          lBlockX = lWidth;
          break;
        default: lPosX = lX; lPosY = lY;
      }
      // A mirrored block is mirrored across its vertical axis after the turn.
      if (lPlaced.theMirrored) lPosX = lBlockX - lPosX - lSizeX;
      // A mirrored member is turned first and mirrored second, so turning the block runs against
      // its own angle. At 0 with one quarter turn it gets -900, which Normalized makes 2700; an
      // unmirrored one gets 900.
      const std::int32_t lRotation =
          lItem.GetMirrored() ? lItem.GetRotation() - lTurn * 900 : lItem.GetRotation() + lTurn * 900;
      // Mirroring twice cancels out, so a mirrored member in a mirrored block ends up unmirrored.
      lFormats.Replace(lIndex + i, lMember.GetFormat(), static_cast<std::int32_t>(lPlaced.thePosX + lPosX),
                       static_cast<std::int32_t>(lPlaced.thePosY + lPosY), Normalized(lRotation),
                       lItem.GetMirrored() != lPlaced.theMirrored);
    }
    // Steps over the members just written, which are final and need no lookup.
    lIndex += lCount;
  }
  // Cuts made for the blocks do not separate their members; the sheet's algorithm computes them anew.
  if (!lSplit.empty()) aUsedSheet.GetStoredCuts().Clear();
  return static_cast<std::int32_t>(lSplit.size());
}

TKvPieceGroup* TKvPieceGroups::GetItem(std::int32_t aIndex) const { return theItems.At(aIndex).theGroup.get(); }

TKvPieceGroup* TKvPieceGroups::FindByFormat(const IFormat* aFormat) const {
  if (!aFormat) return nullptr;
  // Formats are compared by address, not by size: blocks of equal size each have a format of their
  // own, and that is what tells them apart.
  for (const TGroupEntry& lEntry : theItems)
    if (lEntry.theGroup->GetGroupFormat().get() == aFormat) return lEntry.theGroup.get();
  return nullptr;
}

const TKvPieceGroups::TSamePiece& TKvPieceGroups::GetSamePiece(std::int32_t aIndex) const {
  return *theSamePieces.At(aIndex);
}

const TKvPieceGroups::TSamePiece* TKvPieceGroups::FindSamePiece(const TKvAlgorithmPiece& aPiece) const {
  // Pieces that Prepare passes over have no kind, and the format check also meets the precondition
  // of KindKeyOf.
  if (!aPiece.GetFormat() || aPiece.GetIsVirtual()) return nullptr;
  // The lookup goes by the piece's present properties, so a piece changed since Prepare may find
  // another kind or none. Members inside blocks are still found, as grouping leaves the map alone.
  const auto lFound = theSamePieceMap.find(KindKeyOf(aPiece));
  return lFound == theSamePieceMap.end() ? nullptr : lFound->second;
}
