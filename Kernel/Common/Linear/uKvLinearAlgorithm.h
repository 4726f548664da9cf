// The "linear" algorithm: lays the pieces of a one-dimensional material one after another along one bar, each cut
// off by a square or slanted cut (two neighbours share one cut where their slants meet), by a depth-first search
// over partly filled bars, and publishes every better bar as the used sheet. Also the load check that keeps stock
// with holes or defects away from it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/uICommon.h"
#include "Driver/uKvAlgorithm.h"
#include "Json/uKvJsonValidation.h"
#include "Linear/uKvLinearCandidate.h"
#include "Linear/uKvLinearPiece.h"
#include "Settings/uKvGlobalConfig.h"

class IDevice;
class IMaterial;
class ISheet;
class TTryConfig;
struct TUsedFormat;

// The result of a fit test: the orientation, the bar's used length after the piece, how far the piece's left slant
// misses the bar's open slant, where the piece lies and its right end.
struct TKvLinearPlacement {
  bool Rotated = false;
  bool Mirrored = false;
  std::int32_t UsedLength = 0;
  std::int32_t SlantResidue = 0;
  std::int32_t PosX = 0;
  std::int32_t RightSlantShift = 0;
  std::int32_t RightKerfShift = 0;
  std::int32_t RightMinSpaceShift = 0;
};

// What a fit test needs of the bar besides the candidate.
struct TKvLinearFitRules {
  std::int32_t Kerf = 0;
  std::int32_t MinCutWidth = 0;
  bool AllowEdgeCuts = false;
};

class TKvLinearAlgorithm : public TKvAlgorithm {
 public:
  // The registry name.
  static constexpr const char* cName = "linear";
  // Bars scored one after another without a better one, after which the search of a bar ends (0: never);
  // internals.algorithms.linear.stallLimit sets another.
  static constexpr std::int32_t cDefaultStallLimit = 1000;

  explicit TKvLinearAlgorithm(TKvWorkerThread* aThread);
  ~TKvLinearAlgorithm() override;

  void Reset() override;
  // Refuses a bar with holes or defects (the load check's messages); reads the bar, its material and device, and
  // derives the end geometry of every piece; the cut-shift limit is not used.
  void Configure(const std::shared_ptr<ISheet>& aSheet, const TTryConfig& aTryConfig, const TKvAlgorithmPieces& aPieces,
                 std::int32_t aCutShiftTotalLimit) override;
  // The search to its end, to Cancel or to the stall limit on the calling thread; OnFinished fires once at the end.
  void Run() override;
  void Cancel() override { theCancelled = true; }
  void RequestSuspend() override { theSuspendRequested = true; }
  // One cut at each end of every placed piece and waste region, along its end's slant; the kerf lies on the outer
  // side of each. Cuts on the bar's ends and repeated ones (a cut two neighbours share) are dropped. The preferred
  // direction is not used.
  void CalculateCuts(TUsedSheet& aUsedSheet, TCuts& aCuts, TCutDirection aPrefCutDir) override;

  // The end angles of a placed piece as it lies: its angled bar shape's angles when the device cuts slants, turned
  // and flipped as placed (a rotation other than 0 counts as turned end for end), else both 0.
  static void GetUsedFormatAngles(const TUsedFormat& aPlaced, double& aLeftAngle, double& aRightAngle);
  // Whether a piece of inner length aInnerLength with the ends aEnds (its LeftAngle and RightAngle unused) fits at
  // the candidate's open end, and where. A square right end must carry the kerf and the minimum cut width as its
  // shifts: EInvalidOpException naming aFormatId (0: the closing test of a bar) otherwise.
  static bool TryFit(const TKvLinearCandidate& aCandidate, const TKvLinearFitRules& aRules, bool aRotated,
                     bool aMirrored, std::int32_t aInnerLength, const TKvLinearPieceMetrics& aEnds,
                     std::int64_t aFormatId, TKvLinearPlacement& aPlacement);

  // The run as Configure set it up (for the tests).
  const TKvLinearPieceList& GetPieces() const { return theMyPieces; }
  std::int32_t GetMaxLength() const;
  // The score of the best bar so far (0 before the first).
  double GetBestScore() const { return theBestScore; }

  // Refuses holes and defects of a bar, with the load check's messages.
  static void CheckNoStockHoles(const ISheet& aSheet);
  static void CheckNoStockDefects(const ISheet& aSheet);

 protected:
  void SetDefaults() override;

 private:
  enum TSearchFlag : std::uint8_t { sfOriginal = 1, sfRotated = 2, sfMirrored = 4, sfRotatedAndMirrored = 8 };
  enum TPickRule : std::uint8_t { prFirstFitting, prHeaviest, prLeastSlant };
  using TClock = std::chrono::steady_clock;

  void ConfigurePieces();
  bool TryFitOriented(const TKvLinearCandidate& aCandidate, const TKvLinearPiece& aPiece, bool aRotated, bool aMirrored,
                      TKvLinearPlacement& aPlacement) const;
  bool TryFitBestOrientation(const TKvLinearCandidate& aCandidate, const TKvLinearPiece& aPiece,
                             TKvLinearPlacement& aPlacement);
  void AppendPiece(TKvLinearCandidate& aCandidate, std::int32_t aPieceIndex, const TKvLinearPlacement& aPlacement);
  std::int32_t Pick(const TKvLinearCandidate& aCandidate, TKvLinearPlacement& aPlacement);
  void ExpandCandidate(const TKvLinearCandidate& aCandidate, std::int32_t aTries);
  // The length left behind the candidate's last piece for a square remnant of at least aInnerLength; false when
  // none fits.
  bool ClosingTest(const TKvLinearCandidate& aCandidate, std::int32_t aInnerLength,
                   TKvLinearPlacement& aPlacement) const;
  std::int32_t RemainingLength(const TKvLinearCandidate& aCandidate) const;
  double Score(const TKvLinearCandidate& aCandidate, std::int32_t aRemaining) const;
  void EvaluateCandidate(const TKvLinearCandidate& aCandidate);
  void Publish(const TKvLinearCandidate& aCandidate);
  void AddEndWaste(const TKvLinearCandidate& aCandidate);
  bool IsBestLayoutFull() const;
  std::int32_t EdgingEnd() const;
  TKvLinearFitRules FitRules() const {
    return {static_cast<std::int32_t>(theKerf), static_cast<std::int32_t>(theMinCutWidth), theAllowEdgeCuts};
  }

  std::shared_ptr<ISheet> theSheet;
  const TTryConfig* theTryConfig = nullptr;
  const TKvAlgorithmPieces* thePieces = nullptr;
  TKvLinearPieceList theMyPieces;
  // The pieces' inner lengths in the list's order, for the first test of a pick.
  std::vector<std::int32_t> theInnerLengths;
  std::shared_ptr<IMaterial> theMaterial;
  std::shared_ptr<IDevice> theDevice;
  std::uint32_t theKerf = 0;
  std::uint32_t theMinCutWidth = 0;
  // Edging wastes are laid out only when the device trims in a set order.
  bool theEdgingCutsOn = false;
  std::uint32_t theEdgingLeft = 0;
  std::uint32_t theEdgingRight = 0;
  std::uint32_t theMinRecycleSize = 0;
  std::uint32_t thePrefRecycleSize = 0;
  bool theAllowEdgeCuts = false;
  std::uint32_t theSheetLength = 0;
  std::uint32_t theSheetWidth = 0;
  std::int64_t theSheetField = 0;
  TPickRule thePickRule = prLeastSlant;
  // The score weighs the pieces' weights (a sigmoid of the weight used) instead of their field.
  bool theWeighWeights = false;
  // The orientations tried in the current expansion, per format slot of the pieces.
  std::vector<std::uint8_t> theSearchState;
  std::vector<std::unique_ptr<TKvLinearCandidate>> theVariants;
  std::uint64_t theStallLimit = cDefaultStallLimit;
  std::uint64_t theStalledEvaluations = 0;
  bool theFastMethod = false;
  TClock::time_point theFastMethodSwitch{};
  // 0: never.
  TClock::duration theFastMethodSwitchLimit{};
  std::uint64_t theTotalWeight = 0;
  std::int64_t theTotalField = 0;
  TBestSolutionCriteria theBestSolutionCriteria;
  double theBestUsedField = 0.0;
  double theBestUsedWeight = 0.0;
  double theBestScore = 0.0;
  double theBestWaste = 0.0;
  std::atomic<bool> theSuspendRequested{false};
  std::atomic<bool> theCancelled{false};
};

// The load check of "linear": a stock item whose sheet goes to "linear" may have neither holes nor defects.
void LinearJsonLoadValidator(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aEntity,
                             const TKvJson& aJson, const TDefaultUnits& aUnits, TKvGlobalConfig* aSettings);
