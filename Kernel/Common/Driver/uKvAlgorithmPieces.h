// The pieces an algorithm is to place on one stock sheet, with the demand and the sheet fits of the attempt, and
// the lookup of the piece that a placed rectangle of a given cutting size and grain stands for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "Base/uICommon.h"

class IFormat;
class IMaterial;
// A block of identical pieces handled as one virtual piece; built by the pre-grouping of the optimisation driver.
class TKvPieceGroup;

// One piece to place: its format with the orientation it is handed in, what the algorithm may do with it, and the
// values the algorithm chooses by.
class TKvAlgorithmPiece {
 public:
  enum TTransformation : std::uint8_t { CanMirror, CanRotate };
  // A set of TTransformation as a bit mask, bit n for ordinal n.
  using TTransformations = std::uint8_t;
  static constexpr TTransformations TransformationBit(TTransformation aTransformation) {
    return static_cast<TTransformations>(1u << aTransformation);
  }

  // No piece group.
  TKvAlgorithmPiece(std::shared_ptr<IFormat> aFormat, bool aMirrored, std::uint16_t aRotation,
                    TTransformations aAllowedTransformations, std::uint16_t aRotationStep, std::int64_t aWeight,
                    std::uint16_t aGroup, std::uint16_t aOrder);
  // Everything of aOther, the piece group by reference.
  TKvAlgorithmPiece(const TKvAlgorithmPiece& aOther) = default;
  TKvAlgorithmPiece& operator=(const TKvAlgorithmPiece& aOther) = default;
  void Assign(const TKvAlgorithmPiece& aOther) { *this = aOther; }

  const std::shared_ptr<IFormat>& GetFormat() const { return theFormat; }
  bool GetMirrored() const { return theMirrored; }
  // Tenths of a degree, as the format's rotation.
  std::uint16_t GetRotation() const { return theRotation; }
  TTransformations GetAllowedTransformations() const { return theAllowedTransformations; }
  bool Allows(TTransformation aTransformation) const {
    return (theAllowedTransformations & TransformationBit(aTransformation)) != 0;
  }
  std::uint16_t GetRotationStep() const { return theRotationStep; }
  // Whether a layout of rectangles may lay the piece turned by a quarter: it may rotate and its rotation step
  // reaches 90 degrees. A piece held to its grain has step 1800 (or 0), and a quarter turn would lay it across.
  bool MayTurnQuarter() const { return Allows(CanRotate) && theRotationStep != 0 && 900 % theRotationStep == 0; }
  std::int64_t GetWeight() const { return theWeight; }
  void SetWeight(std::int64_t aValue) { theWeight = aValue; }
  std::uint16_t GetGroup() const { return theGroup; }
  void SetGroup(std::uint16_t aValue) { theGroup = aValue; }
  std::uint16_t GetOrder() const { return theOrder; }
  void SetOrder(std::uint16_t aValue) { theOrder = aValue; }
  // Not owned: the pre-grouping keeps its groups alive while the pieces are in use.
  TKvPieceGroup* GetPieceGroup() const { return thePieceGroup; }
  void SetPieceGroup(TKvPieceGroup* aValue) { thePieceGroup = aValue; }
  // The piece stands for a group of pieces.
  bool GetIsVirtual() const { return thePieceGroup != nullptr; }
  bool IsVirtual() const { return GetIsVirtual(); }

 private:
  std::shared_ptr<IFormat> theFormat;
  bool theMirrored;
  std::uint16_t theRotation;
  TTransformations theAllowedTransformations;
  std::uint16_t theRotationStep;
  std::int64_t theWeight;
  std::uint16_t theGroup;
  std::uint16_t theOrder;
  TKvPieceGroup* thePieceGroup = nullptr;
};

// How many pieces of a format are wanted.
struct TKvAlgorithmDemandItem {
  std::shared_ptr<IFormat> Format;
  std::int32_t Count = 0;
};

// Whether a format fits the stock sheet being offered, and on how many other free stock sheets it would fit.
struct TKvAlgorithmSheetFit {
  std::shared_ptr<IFormat> Format;
  std::int64_t FormatId = 0;
  bool FitsOfferedSheet = false;
  std::int32_t OtherFreeSheetCount = 0;

  // The piece can go only onto the offered sheet.
  bool GetExclusive() const { return FitsOfferedSheet && OtherFreeSheetCount == 0; }
};

// The list of pieces handed to an algorithm. A list created as owning frees its pieces when they leave it or when
// it goes; a list created as not owning leaves the pieces to whoever added them, but frees the copies it makes
// itself (Assign from an owning list) and the pieces handed to it as std::unique_ptr.
class TKvAlgorithmPieces {
 public:
  explicit TKvAlgorithmPieces(bool aOwnsObjects = true) : theOwnsObjects(aOwnsObjects) {}
  // Owns its pieces exactly when aOther does; the tables and flags of aOther; the pieces of aOther in order, as
  // new copies when owning, else the same objects (but copies of those aOther frees itself).
  TKvAlgorithmPieces(const TKvAlgorithmPieces& aOther);
  TKvAlgorithmPieces& operator=(const TKvAlgorithmPieces& aOther) {
    Assign(aOther);
    return *this;
  }
  ~TKvAlgorithmPieces() { Clear(); }

  // Empties the list, takes over the tables and flags of aOther and adds its pieces in order: as new copies when
  // either list owns its pieces, else the same objects. Assigning a list to itself changes nothing.
  void Assign(const TKvAlgorithmPieces& aOther);

  bool GetOwnsObjects() const { return theOwnsObjects; }
  std::int32_t GetCount() const { return static_cast<std::int32_t>(theItems.size()); }
  // The caller keeps aIndex within 0 and GetCount() - 1 (an assertion failure otherwise).
  TKvAlgorithmPiece* GetItems(std::int32_t aIndex) const;
  TKvAlgorithmPiece* operator[](std::int32_t aIndex) const { return GetItems(aIndex); }
  // Appends; an owning list takes the piece over. Returns the position.
  std::int32_t Add(TKvAlgorithmPiece* aPiece);
  // Appends and takes the piece over, whether the list owns its pieces or not.
  std::int32_t Add(std::unique_ptr<TKvAlgorithmPiece> aPiece);
  void Insert(std::int32_t aIndex, TKvAlgorithmPiece* aPiece);
  // Removes the entry, freeing the piece when the list holds it.
  void Delete(std::int32_t aIndex);
  // Removes the entry without freeing the piece; the caller takes over a piece the list held.
  TKvAlgorithmPiece* Extract(std::int32_t aIndex);
  // Position of the entry that is this object, or -1.
  std::int32_t IndexOfPiece(const TKvAlgorithmPiece* aPiece) const;
  // Joins entries in one pass: each entry whose piece is a key of aJoins leaves the list without being freed (the
  // caller takes it over, as from Extract), and the first in the list of the entries mapped to one piece gets that
  // piece in its place, held as Insert holds it. Every key must be the piece of an entry (an assertion failure
  // otherwise, the list left as it was).
  void JoinEntries(const std::unordered_map<const TKvAlgorithmPiece*, TKvAlgorithmPiece*>& aJoins);
  // Removes every entry whose piece aWhich (which must not raise) picks, freeing the pieces the list holds, in one
  // pass.
  void DeleteWhere(const std::function<bool(const TKvAlgorithmPiece*)>& aWhich);
  // Empties the list, freeing the pieces it holds. The tables stay.
  void Clear();

  // A copy of aDemand; an empty array clears it.
  void SetOriginalDemand(std::span<const TKvAlgorithmDemandItem> aDemand);
  void SetCurrentDemand(std::span<const TKvAlgorithmDemandItem> aDemand);
  void ClearCurrentDemand();
  void SetSheetFits(std::span<const TKvAlgorithmSheetFit> aFits);
  // As SetSheetFits, taking over aFits.
  void TakeSheetFits(std::vector<TKvAlgorithmSheetFit>&& aFits);
  void ClearSheetFits();

  bool GetHasCurrentDemand() const { return theHasCurrentDemand; }
  bool GetHasSheetFits() const { return theHasSheetFits; }
  std::int32_t GetCurrentDemandCount() const { return static_cast<std::int32_t>(theCurrentDemand.size()); }
  std::int32_t GetOriginalDemandCount() const { return static_cast<std::int32_t>(theOriginalDemand.size()); }
  std::int32_t GetSheetFitCount() const { return static_cast<std::int32_t>(theSheetFits.size()); }
  // Copies of the entries; the caller keeps aIndex within 0 and the count minus one (an assertion failure
  // otherwise).
  TKvAlgorithmDemandItem GetCurrentDemandItem(std::int32_t aIndex) const;
  TKvAlgorithmDemandItem GetOriginalDemandItem(std::int32_t aIndex) const;
  TKvAlgorithmSheetFit GetSheetFitItem(std::int32_t aIndex) const;
  const std::vector<TKvAlgorithmDemandItem>& GetCurrentDemand() const { return theCurrentDemand; }
  const std::vector<TKvAlgorithmDemandItem>& GetOriginalDemand() const { return theOriginalDemand; }
  const std::vector<TKvAlgorithmSheetFit>& GetSheetFits() const { return theSheetFits; }

  // By the first sheet fit of the format: it fits the offered sheet and no other free sheet. False without sheet
  // fits or without a fit of the format.
  bool IsExclusiveToOfferedSheet(std::int64_t aFormatId) const;
  // Any of the formats is exclusive to the offered sheet; false for none.
  bool AnyExclusiveToOfferedSheet(std::span<const std::int64_t> aFormatIds) const;

  // The piece of this group, order and material (the same object) whose format's cutting size and grain match a
  // rectangle of aLength x aWidth with grain aOrnament as it lies or turned (aRotated), the one of the highest
  // effective priority and of those the first; -1 when none. aRotated is written only on a match.
  std::int32_t IndexOf(const std::shared_ptr<IMaterial>& aMaterial, std::uint32_t aLength, std::uint32_t aWidth,
                       TOrnament aOrnament, std::uint16_t aGroup, std::uint16_t aOrder, bool& aRotated) const;
  // The same among the pieces whose format id is in aList (sorted ascending); aListIndex is the position of the
  // id of the piece taken.
  std::int32_t IndexOf(std::span<const std::int64_t> aList, const std::shared_ptr<IMaterial>& aMaterial,
                       std::uint32_t aLength, std::uint32_t aWidth, TOrnament aOrnament, std::uint16_t aGroup,
                       std::uint16_t aOrder, bool& aRotated, std::int32_t& aListIndex) const;

 private:
  struct TEntry {
    TKvAlgorithmPiece* thePiece;
    bool theHeld;  // freed by this list
  };

  void AddEntry(std::int32_t aIndex, TKvAlgorithmPiece* aPiece, bool aHeld);
  void CopyTables(const TKvAlgorithmPieces& aOther);
  // Adds the pieces of aOther in order, as new copies held by this list when aCopy or when aOther holds them.
  void AddPiecesOf(const TKvAlgorithmPieces& aOther, bool aCopy);
  std::int32_t Search(const std::span<const std::int64_t>* aList, const std::shared_ptr<IMaterial>& aMaterial,
                      std::uint32_t aLength, std::uint32_t aWidth, TOrnament aOrnament, std::uint16_t aGroup,
                      std::uint16_t aOrder, bool& aRotated, std::int32_t* aListIndex) const;

  std::vector<TEntry> theItems;
  bool theOwnsObjects;
  std::vector<TKvAlgorithmDemandItem> theOriginalDemand;
  std::vector<TKvAlgorithmDemandItem> theCurrentDemand;
  bool theHasCurrentDemand = false;
  std::vector<TKvAlgorithmSheetFit> theSheetFits;
  bool theHasSheetFits = false;
};
