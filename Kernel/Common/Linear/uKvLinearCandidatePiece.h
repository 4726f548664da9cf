// One piece laid in a bar of the search: where it lies along the bar, how it is turned, and the ends it shows there.
#pragma once

#include <cstdint>

#include "Linear/uKvLinearPiece.h"

class TKvLinearCandidatePiece {
 public:
  // The ends of aPiece (not owned) in the orientation, as it keeps them (CacheMetrics).
  TKvLinearCandidatePiece(const TKvLinearPiece& aPiece, std::int32_t aPosX, bool aRotated, bool aMirrored)
      : thePiece(&aPiece),
        thePosX(aPosX),
        theRotated(aRotated),
        theMirrored(aMirrored),
        theEffectiveMetrics(aPiece.Metrics(aRotated, aMirrored)) {}
  TKvLinearCandidatePiece(const TKvLinearCandidatePiece& aOther) = default;
  TKvLinearCandidatePiece& operator=(const TKvLinearCandidatePiece& aOther) = default;

  const TKvLinearPiece& GetPiece() const { return *thePiece; }
  // The top-left corner of the piece along the bar.
  std::int32_t GetPosX() const { return thePosX; }
  bool GetRotated() const { return theRotated; }
  bool GetMirrored() const { return theMirrored; }
  const TKvLinearPieceMetrics& GetEffectiveMetrics() const { return theEffectiveMetrics; }

  double GetLeftAngle() const { return theEffectiveMetrics.LeftAngle; }
  double GetRightAngle() const { return theEffectiveMetrics.RightAngle; }
  std::int32_t GetLeftSlantShift() const { return theEffectiveMetrics.LeftSlantShift; }
  std::int32_t GetRightSlantShift() const { return theEffectiveMetrics.RightSlantShift; }
  std::int32_t GetLeftKerfShift() const { return theEffectiveMetrics.LeftKerfShift; }
  std::int32_t GetRightKerfShift() const { return theEffectiveMetrics.RightKerfShift; }
  std::int32_t GetLeftMinSpaceShift() const { return theEffectiveMetrics.LeftMinSpaceShift; }
  std::int32_t GetRightMinSpaceShift() const { return theEffectiveMetrics.RightMinSpaceShift; }

 private:
  const TKvLinearPiece* thePiece;
  std::int32_t thePosX;
  bool theRotated;
  bool theMirrored;
  TKvLinearPieceMetrics theEffectiveMetrics;
};
