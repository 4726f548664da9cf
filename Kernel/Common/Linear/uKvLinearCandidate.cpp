/*
 * Keeps the state of one partly filled bar: the pieces laid, the indexes they took from the run's
 * list and the running waste, cut and penalty figures. Laying a piece takes separate steps: Add
 * records it and updates the figures, MarkLaid closes its index, and the caller moves the open
 * end. Laid pieces point into the run's piece list, so that list must outlive every bar and its
 * copies.
 */
#include "Linear/uKvLinearCandidate.h"

#include <algorithm>
#include <cmath>

#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"
#include "uZrExceptions.h"

TKvLinearCandidate::TKvLinearCandidate(const TKvLinearPieceList& aAvailablePieces, std::int32_t aMaxLength,
                                       std::int32_t aUsedLength, std::int32_t aSlantShift, std::int32_t aKerfShift,
                                       std::int32_t aMinSpaceShift)
    : theMaxLength(aMaxLength),
      theUsedLength(aUsedLength),
      theSlantShift(aSlantShift),
      theKerfShift(aKerfShift),
      theMinSpaceShift(aMinSpaceShift),
      theRunPieceCount(aAvailablePieces.Count()) {}

bool TKvLinearCandidate::IsOpen(std::int32_t aIndex) const {
  return aIndex >= 0 && aIndex < theRunPieceCount &&
         !std::binary_search(theLaidIndexes.begin(), theLaidIndexes.end(), aIndex);
}

// Inserting at the lower bound keeps the indexes ascending, which the binary search in IsOpen
// relies on; a refused index changes nothing.
void TKvLinearCandidate::MarkLaid(std::int32_t aIndex) {
  const auto lAt = std::lower_bound(theLaidIndexes.begin(), theLaidIndexes.end(), aIndex);
  if (aIndex < 0 || aIndex >= theRunPieceCount || (lAt != theLaidIndexes.end() && *lAt == aIndex))
    throw EArgumentOutOfRangeException("aIndex");
  theLaidIndexes.insert(lAt, aIndex);
}

std::size_t TKvLinearCandidate::GetHeapBytes() const {
  return theLaidIndexes.capacity() * sizeof(std::int32_t) + thePieces.capacity() * sizeof(TKvLinearCandidatePiece);
}

// The run's piece count becomes 0 too, so afterwards IsOpen is false and MarkLaid throws for every
// index.
void TKvLinearCandidate::Clear() {
  const std::int32_t lMaxLength = theMaxLength;
  *this = TKvLinearCandidate(TKvLinearPieceList(), lMaxLength, 0, 0, 0, 0);
}

void TKvLinearCandidate::Add(const TKvLinearPiece& aPiece, std::int32_t aPosX, bool aRotated, bool aMirrored) {
  thePieces.emplace_back(aPiece, aPosX, aRotated, aMirrored);
  const TKvLinearCandidatePiece& lNew = thePieces.back();
  const IFormat& lFormat = *aPiece.GetPiece()->GetFormat();
  const auto lWidth = static_cast<double>(static_cast<std::uint32_t>(lFormat.GetTotalWidth()));
  // Must precede the update of theUsedField, which here covers only the earlier pieces: position
  // 1000, left shift 100, width 50 and used field 45000 give 950 * 50 - 45000 = 2500.
  theWasteField = (aPosX - lNew.GetLeftSlantShift() / 2.0) * lWidth - theUsedField;
  // The cut before the piece serves the piece before it too when their slants meet.
  const auto lMeeting = static_cast<float>(lNew.GetLeftSlantShift() + theSlantShift);
  // theSlantShift is still the previous piece's: 30 against -30 sums to 0 and adds one cut, 30
  // against 30 adds two.
  theCutCount += std::fabs(lMeeting) <= 1e-4f ? 1 : 2;
  if (thePieces.size() >= 2) {
    const IFormat& lPrevious = *thePieces[thePieces.size() - 2].GetPiece().GetPiece()->GetFormat();
    if (lPrevious.GetId() != lFormat.GetId()) theLayoutPenalty += 1;
    if (static_cast<std::uint32_t>(lFormat.GetTotalLength()) > static_cast<std::uint32_t>(lPrevious.GetTotalLength()))
      theLayoutPenalty += 2;
  }
  // Recomputed from running totals, not accumulated: width 50, 3 cuts, layout penalty 3 and waste
  // 2500 give 50 * 9 + 2500 = 2950.
  thePenalty = lWidth * (theCutCount * 1.0 + theLayoutPenalty * 2.0) + theWasteField;
  theUsedField += aPiece.theField;
  theUsedWeight += static_cast<double>(aPiece.GetPiece()->GetWeight());
}

const TKvLinearCandidatePiece& TKvLinearCandidate::GetPiece(std::int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= GetCount()) throw EArgumentOutOfRangeException("aIndex");
  return thePieces[static_cast<std::size_t>(aIndex)];
}
