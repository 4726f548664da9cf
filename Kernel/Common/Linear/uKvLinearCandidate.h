// One partly filled bar of the search: the pieces laid so far, the pieces still open to it, its open right end and
// its running waste, cut and penalty figures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Linear/uKvLinearCandidatePiece.h"

class TKvLinearCandidate {
 public:
  // Every piece of aAvailablePieces open (indexes 0 .. n-1), nothing laid, the open end as given. Only the count of
  // the list is kept: a bar holds what it laid, not what it left open, so that the search's many bars stay small
  // however many pieces the run has.
  TKvLinearCandidate(const TKvLinearPieceList& aAvailablePieces, std::int32_t aMaxLength, std::int32_t aUsedLength,
                     std::int32_t aSlantShift, std::int32_t aKerfShift, std::int32_t aMinSpaceShift);
  TKvLinearCandidate(const TKvLinearCandidate& aOther) = default;
  TKvLinearCandidate& operator=(const TKvLinearCandidate& aOther) = default;
  void Assign(const TKvLinearCandidate& aOther) { *this = aOther; }

  // Empties both lists and sets every figure but the maximum length to 0.
  void Clear();
  // Lays aPiece at aPosX in the orientation and updates the waste, cut and penalty figures; the caller then moves
  // the open end (the fields below) to the new piece's right end.
  void Add(const TKvLinearPiece& aPiece, std::int32_t aPosX, bool aRotated, bool aMirrored);

  std::int32_t GetCount() const { return static_cast<std::int32_t>(thePieces.size()); }
  // The size of the run's piece list the bar was opened on.
  std::int32_t GetRunPieceCount() const { return theRunPieceCount; }
  // Whether the run's piece aIndex may still be added: within the list and not laid yet.
  bool IsOpen(std::int32_t aIndex) const;
  // Takes the run's piece aIndex out of the open ones; EArgumentOutOfRangeException "aIndex" outside the list or
  // laid already.
  void MarkLaid(std::int32_t aIndex);
  // The heap memory the bar holds, in bytes: it grows with the pieces laid, not with the run's piece list.
  std::size_t GetHeapBytes() const;
  // EArgumentOutOfRangeException "aIndex" outside 0..GetCount()-1.
  const TKvLinearCandidatePiece& GetPiece(std::int32_t aIndex) const;

  // Indexes into the run's piece list of the pieces laid, ascending; every other index below the run's piece count
  // may still be added.
  std::vector<std::int32_t> theLaidIndexes;
  std::vector<TKvLinearCandidatePiece> thePieces;
  // The usable bar length.
  std::int32_t theMaxLength = 0;
  // The length used so far, not counting the last piece's right slant shift.
  std::int32_t theUsedLength = 0;
  // The right shifts of the last piece (for an empty bar: 0, the kerf of an edging at the start, 0).
  std::int32_t theSlantShift = 0;
  std::int32_t theKerfShift = 0;
  std::int32_t theMinSpaceShift = 0;
  double theUsedField = 0.0;
  double theUsedWeight = 0.0;
  // The waste area in front of the last piece.
  double theWasteField = 0.0;
  std::int32_t theCutCount = 0;
  // For changes of format and for a piece longer than the one before it.
  double theLayoutPenalty = 0.0;
  // The combined penalty of the last step.
  double thePenalty = 0.0;

 private:
  std::int32_t theRunPieceCount = 0;
};
