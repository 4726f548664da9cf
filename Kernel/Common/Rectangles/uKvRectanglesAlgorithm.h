// The default cutting algorithm "rectangles": puts one stock sheet, its material and device, the try and the
// pieces into the single-sheet combination search, and publishes each better combination as the used sheet.
#pragma once

#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "Driver/uKvAlgorithm.h"
#include "Engine/uRects.h"
#include "Engine/uSheetCombinationOptimizer.h"
#include "Layout/uPlacedRectangleCuts.h"

class IDevice;
class IMaterial;
class ISheet;
class TTryConfig;

class TKvRectanglesAlgorithm : public TKvAlgorithm {
 public:
  // The registry name.
  static constexpr const char* cName = "rectangles";

  explicit TKvRectanglesAlgorithm(TKvWorkerThread* aThread);
  ~TKvRectanglesAlgorithm() override;

  void Reset() override;
  // Usable size, pieces and every search setting from the sheet, its material and device, and the try; the
  // cut-shift limit is not used. Assertion failures of "Kernel/Engine/uKvRectanglesAlgorithm" for no sheet or
  // material, a piece of another material, a rotation that is no quarter turn, and no piece. Returns early,
  // configured in part, when the stop query reports a stop.
  void Configure(const std::shared_ptr<ISheet>& aSheet, const TTryConfig& aTryConfig, const TKvAlgorithmPieces& aPieces,
                 std::int32_t aCutShiftTotalLimit) override;
  // The search to its end on the calling thread; OnFinished fires once at the end.
  void Run() override;
  void Cancel() override;
  void RequestSuspend() override;
  // The guillotine cuts of the placed pieces (PlacedRectangleCuts).
  void CalculateCuts(TUsedSheet& aUsedSheet, TCuts& aCuts, TCutDirection aPrefCutDir) override;

  // The search as Configure set it up (for the tests and the figures of a run).
  const TSheetCombinationOptimizer& GetEngine() const { return *theEngine; }
  const TRects& GetSearchFormats() const { return theSearchFormats; }

  // The trimmed area of a sheet in the search's terms (TrimmedAreaOf).
  using TTrimmedArea = ::TTrimmedArea;
  static TTrimmedArea CalcTrimmedArea(const ISheet& aSheet) { return TrimmedAreaOf(aSheet); }
  // The holes and defects of a sheet in the search's terms (from the corner of the trimmed area, clipped to it).
  static std::vector<TSheetCombinationOptimizer::TBlockedArea> BlockedAreas(const ISheet& aSheet,
                                                                            const TTrimmedArea& aArea);
  // Maximum cut depth (direction changes after the first cut) and the forced first cut direction for a sheet
  // material whose device limits the depth: the trims of the edging take levels when the device counts them.
  static void CalcCutDepth(const IDevice& aDevice, const ISheet& aSheet, std::int32_t& aMaxCutDepth,
                           TCutDirection& aFirstCutDirection);

 protected:
  void SetDefaults() override;

 private:
  void EngineSheetComplete();
  void EngineProgress();
  void EngineFoundBetter();
  void EngineReadyForSuspend();
  void CopyCounters();
  void Publish();
  // The pieces by group, order and size (shorter and longer side), each kind in the order of the pieces, so that
  // Publish finds the first free piece of a placed rectangle without a pass over all pieces.
  void IndexPieces();
  void ClearPieceKinds();
  static std::pair<std::int64_t, std::int64_t> OrientedSize(const TKvAlgorithmPiece& aPiece);
  void AddTrimWaste(const TTrimmedArea& aArea);

  std::unique_ptr<TSheetCombinationOptimizer> theEngine;
  TRects theSearchFormats;
  std::shared_ptr<ISheet> theSheet;
  const TTryConfig* theTryConfig = nullptr;
  const TKvAlgorithmPieces* thePieces = nullptr;
  using TPieceKey = std::tuple<std::uint16_t, std::uint16_t, std::int64_t, std::int64_t>;
  // Flat, in a few blocks however many the pieces: kind k (key theKindKeys[k], keys ascending) holds the pieces
  // theKindPieces[theKindStart[k]] .. theKindPieces[theKindStart[k + 1] - 1], in the order of the pieces.
  // Empty until the first Publish after Configure.
  std::vector<TPieceKey> theKindKeys;
  std::vector<std::size_t> theKindStart;
  std::vector<std::int32_t> theKindPieces;
  std::vector<std::size_t> theKindFirstFree;  // per kind: no piece before it is free
  // Of the configured sheet.
  std::shared_ptr<IMaterial> theMaterial;
  TTrimmedArea theArea;
  std::int32_t theKerf = 0;
  bool theCanRotate = false;
  // How the trim strips are laid: the horizontal trims (North, South) across the whole sheet first.
  bool theHorizontalTrimsFirst = true;
};
