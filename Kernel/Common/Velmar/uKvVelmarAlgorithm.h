// The "velmar" adapter between the project's pieces and layouts and the belt-roll layout model: the belts of a try,
// and a found roll layout written
// as a used sheet (placed formats, waste, stair remnants as one reusable region with holes, cuts, money and the
// technological waste), and the publication that replaces the adapter's layout only by one that places a piece.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "uKvVelmarCandidate.h"

class IFormat;
class ISheet;
class TKvAlgorithmPieces;
class TKvVelmarPieces;
class TUsedSheet;
struct TVelmarMaterialConfig;

using TVelmarFormatsById = std::unordered_map<std::int64_t, std::shared_ptr<IFormat>>;

// What an export needs besides the layout: the roll's stock sheet and the formats of the run's belts, looked up
// first among those the piece list was built from, then among those of the try's pieces (either may be null).
struct TVelmarExportContext {
  std::shared_ptr<ISheet> Sheet;
  const TVelmarFormatsById* RunFormats = nullptr;
  const TVelmarFormatsById* TryFormats = nullptr;
};

// The belts of a try's pieces (virtual pieces of piece groups taken apart into their members, recursively): equal
// pieces (format, turned in its input, free to turn on a 2D material, weight) merged into one belt with a quantity,
// each with the material's splice and SET settings and its format's own algorithmData.velmar overrides, the weights
// rescaled to 1..500. aRunFormats is refilled with the formats of the belts by id. No pieces: an empty list.
std::unique_ptr<TKvVelmarPieces> BuildVelmarPieces(const TKvAlgorithmPieces* aPieces,
                                                   const TVelmarMaterialConfig& aMaterial, bool aMaterialIs2D,
                                                   TVelmarFormatsById& aRunFormats);
// The formats of the try's pieces themselves (a piece group's own format, not its members') by id.
TVelmarFormatsById VelmarTryFormats(const TKvAlgorithmPieces* aPieces);

// The bounding rectangle of a stair remnant's steps and the empty cells inside it as holes, each relative to the
// rectangle's corner and one row band high (runs of empty cells along X joined); no step: all zero.
void StairBoundsAndHoles(const std::vector<TVelmarRect>& aSteps, TVelmarRect& aBounds,
                         std::vector<TVelmarRect>& aHoles);

// Writes aLayout into aSheet (cleared first) and answers whether it places at least one format. A value that does
// not fit the used sheet's 32 bits raises "Velmar layout value %d does not fit the used sheet"; a placed belt whose
// id names no format of the run raises "Velmar layout names piece %d, which is not among the pieces of this run"
// (EInvalidOpException each).
bool ExportVelmarLayout(const TKvVelmarCandidate& aLayout, const TVelmarExportContext& aContext, TUsedSheet& aSheet);

// Exports into a new used sheet and, when that places a format, lets it replace aPublished and answers true;
// otherwise aPublished stays as it was, aWarn (the application log when empty) gets a warning and the answer is
// false.
bool PublishVelmarLayout(const TKvVelmarCandidate& aLayout, const TVelmarExportContext& aContext,
                         TUsedSheet& aPublished, const std::function<void(const std::string&)>& aWarn = {});
