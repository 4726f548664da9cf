// The identical pieces of one sheet attempt: the kinds of pieces that agree in everything that matters to placing,
// the blocks (piece groups) that many small pieces of a kind are joined into before an algorithm runs, and the
// splitting of placed blocks back into their pieces.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "Base/uKvStopQuery.h"
#include "Driver/uKvAlgorithm.h"
#include "Driver/uKvAlgorithmPieces.h"
#include "Driver/uKvPieceGroup.h"
#include "uZrIndexedList.h"

class IMaterial;
class ISheet;
class TUsedSheet;

// Bounds of the blocks that Group makes.
inline constexpr std::int32_t cDefaultMaxGroupPieces = 64;
// Percent of the sheet's usable field that one block may cover at most.
inline constexpr std::int32_t cDefaultMaxGroupFieldPercent = 25;
// Pieces larger than this percent of the sheet's field stay single: joining them would take the algorithm's
// freedom for little gain.
inline constexpr std::int32_t cMaxGroupedPieceFieldPercent = 5;

// An owning list of piece groups over the search pieces of an attempt. Group takes member pieces out of the pieces
// list into the blocks and puts one virtual piece per block in their place; Reduce and Ungroup() give them back.
// The pieces list (the task's) must outlive the groups made on it; Clear takes the virtual pieces out of it.
class TKvPieceGroups {
 public:
  // One kind of identical piece.
  struct TSamePiece {
    std::int32_t theLength = 0;  // cutting size as the pieces lie (turned by their rotation)
    std::int32_t theWidth = 0;
    std::int64_t theField = 0;  // of one piece
    bool theMirrored = false;
    std::uint16_t theRotation = 0;
    TKvAlgorithmPiece::TTransformations theAllowedTransformations = 0;
    std::uint16_t theRotationStep = 0;
    std::uint16_t theGroup = 0;
    std::uint16_t theOrder = 0;
    std::int64_t theSumField = 0;
    std::int32_t theCount = 0;
    // The single pieces of the kind still in the pieces list (not owned).
    std::vector<TKvAlgorithmPiece*> thePieces;
  };

  TKvPieceGroups() = default;
  // Frees the groups and their members; the pieces list is not touched (it may be gone already).
  ~TKvPieceGroups() = default;
  TKvPieceGroups(const TKvPieceGroups&) = delete;
  TKvPieceGroups& operator=(const TKvPieceGroups&) = delete;

  // "%d:%d:%d:%d:%d:%d:%d:%d": the format's cutting length and width as the piece lies, mirrored, rotation,
  // allowed transformations, rotation step, group and order. Equal keys: one kind. A piece without format: "".
  static std::string GetPieceKey(const TKvAlgorithmPiece& aPiece);

  // Takes the virtual pieces of the groups out of the pieces list (their members go with the groups), frees the
  // groups and forgets the kinds.
  void Clear();
  // The kinds of the real pieces of aPieces. With identities, a format joins only formats of the same identity
  // (a format without one only itself). A stop that aStop reports ends the pass with the kinds found so far.
  void Prepare(const std::shared_ptr<IMaterial>& aMaterial, TKvAlgorithmPieces& aPieces,
               std::span<const TKvAlgorithmFormatIdentity> aIdentities = {}, const TKvStopQuery* aStop = nullptr);
  // The pieces cover more than 1.5 times the sheet, or a kind has more than 20 pieces each below 1% of it.
  bool NeedGrouping(const ISheet& aSheet) const;
  // Joins the pieces of each kind into blocks of c x r pieces with the kerf between them: as many pieces as
  // aMaxGroupPieces allows, each block within the sheet's usable frame and within aMaxGroupFieldPercent of its
  // field; the pieces a kind has left over stay single, and so do kinds of pieces above
  // cMaxGroupedPieceFieldPercent of the sheet. Sheet material only. Each block takes the place of its first member
  // in the pieces list. A stop that aStop reports ends the pass with the blocks made so far. Returns the blocks made.
  std::int32_t Group(const ISheet& aSheet, std::int32_t aMaxGroupPieces = cDefaultMaxGroupPieces,
                     std::int32_t aMaxGroupFieldPercent = cDefaultMaxGroupFieldPercent,
                     const TKvStopQuery* aStop = nullptr);
  // Dissolves the blocks that cannot lie on the sheet's usable frame in any orientation their piece allows.
  void Reduce(const ISheet& aSheet);
  // Dissolves every block: the pieces list holds the original pieces again.
  void Ungroup();
  // Replaces each placed block of aUsedSheet by its members at their places on the sheet (turned and mirrored
  // with the block); held cuts, made for the blocks, are dropped. Returns the blocks split. EInvalidOpException
  // for a block placed twice or turned by other than quarter turns.
  std::int32_t Ungroup(TUsedSheet& aUsedSheet) const;

  std::int32_t Count() const { return theItems.Count(); }
  TKvPieceGroup* GetItem(std::int32_t aIndex) const;
  // The group whose format is aFormat, or none.
  TKvPieceGroup* FindByFormat(const IFormat* aFormat) const;
  const std::shared_ptr<IMaterial>& GetMaterial() const { return theMaterial; }
  TKvAlgorithmPieces* GetPieces() const { return thePieces; }
  std::int32_t GetSamePieceCount() const { return theSamePieces.Count(); }
  const TSamePiece& GetSamePiece(std::int32_t aIndex) const;
  // The kind of a real piece of the list, or none.
  const TSamePiece* FindSamePiece(const TKvAlgorithmPiece& aPiece) const;
  // Total field of the pieces.
  std::int64_t GetField() const { return theField; }

 private:
  struct TGroupEntry {
    std::unique_ptr<TKvPieceGroup> theGroup;
    TSamePiece* theKind;
  };
  // What GetPieceKey writes, and with identities "=" and the format's identity or "#" and its id; equal keys are
  // equal texts.
  struct TKindKey {
    std::int32_t theLength = 0;
    std::int32_t theWidth = 0;
    bool theMirrored = false;
    std::uint16_t theRotation = 0;
    TKvAlgorithmPiece::TTransformations theAllowedTransformations = 0;
    std::uint16_t theRotationStep = 0;
    std::uint16_t theGroup = 0;
    std::uint16_t theOrder = 0;
    std::string theIdentity;
    bool operator==(const TKindKey&) const = default;
  };
  struct TKindKeyHash {
    std::size_t operator()(const TKindKey& aKey) const;
  };
  // The key of a real piece, with its format's identity when Prepare was given identities.
  TKindKey KindKeyOf(const TKvAlgorithmPiece& aPiece) const;

  // A block of one pass of Group whose members are still in the pieces list: the kind's single pieces from
  // theFirst on, theCount of them in rows of theColumns.
  struct TNewBlock {
    std::unique_ptr<TKvPieceGroup> theGroup;
    std::unique_ptr<TKvAlgorithmPiece> theVirtual;
    TSamePiece* theKind = nullptr;
    std::size_t theFirst = 0;
    std::int64_t theCount = 0;
    std::int64_t theColumns = 0;
  };
  // The blocks of the kind's pieces, each member mapped to its block's virtual piece in aJoins.
  void GroupKind(TSamePiece& aKind, std::int32_t aUsableLength, std::int32_t aUsableWidth, std::int64_t aMaxField,
                 std::int32_t aMaxPieces, std::int32_t aKerf, std::vector<TNewBlock>& aBlocks,
                 std::unordered_map<const TKvAlgorithmPiece*, TKvAlgorithmPiece*>& aJoins, TKvStopPoll& aPoll);
  // The virtual pieces of aBlocks in the pieces list in place of their members, and the members in the blocks.
  void AddBlocks(std::vector<TNewBlock>& aBlocks,
                 const std::unordered_map<const TKvAlgorithmPiece*, TKvAlgorithmPiece*>& aJoins, std::int32_t aKerf);
  void Dissolve(std::int32_t aIndex);

  template <typename T>
  using TList = TZrIndexedList<T, TZrListIndexAssert<"Kernel/Common/uKvPieceGroups">>;

  TList<TGroupEntry> theItems;
  std::shared_ptr<IMaterial> theMaterial;
  TKvAlgorithmPieces* thePieces = nullptr;
  TList<std::unique_ptr<TSamePiece>> theSamePieces;
  std::unordered_map<TKindKey, TSamePiece*, TKindKeyHash> theSamePieceMap;
  // With identities, the identity part of each format's key (the formats without one key by their id).
  bool theWithIdentities = false;
  std::map<std::int64_t, std::string> theIdentities;
  std::int64_t theField = 0;
};
