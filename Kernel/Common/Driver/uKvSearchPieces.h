// The pieces a sheet attempt hands to the search, built from the demand without the project model: the weight
// each piece is chosen by, the rotation and step its grain allows on the sheet, and the pieces held back because
// an earlier member of their group cannot go onto this sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Base/uICommon.h"
#include "Driver/uKvAlgorithmPieces.h"
#include "Interfaces/Objects/uIFormat.h"

// The stock sheet being offered: the kind and the transformations of its material, and its grain.
struct TKvSearchSheet {
  TMaterialKind Kind = mk2D;
  bool CanRotate = false;
  bool CanMirror = false;
  TOrnament Grain = oNone;
};

// One entry of the demand with what the search takes from its format.
struct TKvSearchDemand {
  std::int64_t FormatId = 0;
  std::int32_t Count = 0;
  // The demand's own weight; 0 takes the format's weight, and without one the format's area.
  std::int64_t Weight = 0;
  std::uint16_t Rotation = 0;
  bool Mirrored = false;
  // Formats of another material give no pieces, but they hold back the later members of their group.
  bool OwnMaterial = true;
  std::uint16_t Group = 0;
  std::uint16_t Order = 0;
  double FormatWeight = 0;
  std::int64_t Field = 0;
  // With the automatic priority read as the normal one.
  std::int32_t Priority = 0;
  // The task's modifier for the format where it has one, else the format's.
  double WeightModifier = 1;
  std::uint16_t RotationStep = 0;
  // The sheet grain directions the piece may lie on; the empty set means all.
  TOrnaments Ornaments = 0;
  // No shape or a plain rectangle: such a piece on a bar is neither turned nor mirrored.
  bool PlainShape = true;
};

// Count copies of the piece of demand entry Demand, as the search gets them.
struct TKvSearchPiece {
  std::size_t Demand = 0;
  std::int32_t Count = 0;
  bool Mirrored = false;
  std::uint16_t Rotation = 0;
  TKvAlgorithmPiece::TTransformations Allowed = 0;
  std::uint16_t RotationStep = 0;
  std::int64_t Weight = 0;
  std::uint16_t Group = 0;
  std::uint16_t Order = 0;
};

struct TKvSearchPieceSet {
  // In the order of the demand.
  std::vector<TKvSearchPiece> Pieces;
  // The demand holds pieces of another material.
  bool Foreign = false;
  // Pieces were left out because an earlier member of their group cannot go onto this sheet.
  bool GroupLimited = false;
};

// Builds the search pieces of the demand entries with a count other than 0. A group is held back from the lowest
// order of a member that cannot go onto the sheet (another material, or a grain the sheet does not offer); its
// members of a higher order are left out. Throws Exception when a weight composes to a negative or non-finite
// value; a weight beyond the Int64 range is held at the Int64 maximum.
TKvSearchPieceSet BuildSearchPieces(const TKvSearchSheet& aSheet, std::span<const TKvSearchDemand> aDemand);
