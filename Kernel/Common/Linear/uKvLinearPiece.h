// One piece of a bar search: the geometry of its two ends derived once per run (inner length, slant, kerf and
// minimum-space shifts along the bar, area), and the ends it shows in each of its four orientations.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TKvAlgorithmPiece;

// The ends of a piece in one orientation. Angles in radians; a positive angle leans the end outwards at the bottom
// of the bar. A shift has the sign of its angle; at a square end the left shifts are negative and the right ones
// positive (a square piece has LeftKerfShift -kerf and RightKerfShift +kerf).
struct TKvLinearPieceMetrics {
  double LeftAngle = 0.0;
  double RightAngle = 0.0;
  // How far the slanted cut runs along the bar across the bar's width.
  std::int32_t LeftSlantShift = 0;
  std::int32_t RightSlantShift = 0;
  // The kerf and the device's minimum cut width measured along the bar.
  std::int32_t LeftKerfShift = 0;
  std::int32_t RightKerfShift = 0;
  std::int32_t LeftMinSpaceShift = 0;
  std::int32_t RightMinSpaceShift = 0;

  friend bool operator==(const TKvLinearPieceMetrics&, const TKvLinearPieceMetrics&) = default;
};

class TKvLinearPiece {
 public:
  // Keeps the algorithm piece (not owned); every figure 0 until the algorithm fills it.
  explicit TKvLinearPiece(const TKvAlgorithmPiece* aPiece) : thePiece(aPiece) {}
  TKvLinearPiece(const TKvLinearPiece& aOther) = default;
  TKvLinearPiece& operator=(const TKvLinearPiece& aOther) = default;

  const TKvAlgorithmPiece* GetPiece() const { return thePiece; }

  // The ends in an orientation: rotated turns the piece end for end within the bar's plane, mirrored flips it
  // across the bar's axis. Square ends in every orientation when the device of the format's material cannot cut
  // slants or the format has no shape; "Unknown shape type!" for a shape that is not an angled bar.
  TKvLinearPieceMetrics CalcEffectiveMetrics(bool aRotated, bool aMirrored) const;
  void CalcEffectiveMetrics(bool aRotated, bool aMirrored, TKvLinearPieceMetrics& aMetrics) const;
  // Keeps the ends of all four orientations, once the figures below are set, for Metrics: the search asks for them
  // at every fit test.
  void CacheMetrics();
  // The ends as CacheMetrics kept them (all 0 before).
  const TKvLinearPieceMetrics& Metrics(bool aRotated, bool aMirrored) const {
    return theMetrics[(aRotated ? 1 : 0) + (aMirrored ? 2 : 0)];
  }
  // The id of the piece's format and its slot among the formats of the run (set by the algorithm).
  std::int64_t theFormatId = 0;
  std::int32_t theFormatSlot = 0;

  // The format's total length less both slant shifts: the length of the piece's shorter edge.
  std::int32_t theInnerLength = 0;
  // The shifts of the unturned piece.
  std::int32_t theLeftSlantShift = 0;
  std::int32_t theRightSlantShift = 0;
  std::int32_t theLeftKerfShift = 0;
  std::int32_t theRightKerfShift = 0;
  std::int32_t theLeftMinSpaceShift = 0;
  std::int32_t theRightMinSpaceShift = 0;
  double theField = 0.0;

 private:
  const TKvAlgorithmPiece* thePiece;
  std::array<TKvLinearPieceMetrics, 4> theMetrics{};
};

// The pieces of one run, owned; copies copy every piece.
class TKvLinearPieceList {
 public:
  TKvLinearPieceList() = default;
  TKvLinearPieceList(const TKvLinearPieceList& aOther) { Assign(aOther); }
  TKvLinearPieceList& operator=(const TKvLinearPieceList& aOther) {
    Assign(aOther);
    return *this;
  }
  // Empties the list, then appends copies of the other's pieces in order.
  void Assign(const TKvLinearPieceList& aOther);

  std::int32_t Count() const { return static_cast<std::int32_t>(theItems.size()); }
  // EArgumentOutOfRangeException "aIndex" outside 0..Count()-1.
  TKvLinearPiece& GetItem(std::int32_t aIndex) const;
  TKvLinearPiece& Add(std::unique_ptr<TKvLinearPiece> aPiece);
  void Clear() { theItems.clear(); }
  // Stable: pieces that compare equal keep their order.
  template <class TLess>
  void Sort(TLess aLess) {
    std::stable_sort(theItems.begin(), theItems.end(),
                     [&](const std::unique_ptr<TKvLinearPiece>& aA, const std::unique_ptr<TKvLinearPiece>& aB) {
                       return aLess(*aA, *aB);
                     });
  }

 private:
  std::vector<std::unique_ptr<TKvLinearPiece>> theItems;
};
