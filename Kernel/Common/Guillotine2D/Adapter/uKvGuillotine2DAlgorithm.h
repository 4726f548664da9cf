// The "guillotine2D" algorithm: plans one stock sheet with defects or cut clearances with the guillotine optimiser.
// It refuses what the optimiser cannot honour, hands it the sheet, its material and device, the pieces grouped by
// size and the defects, and publishes every better plan as the used sheet. Also its load check.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Driver/uKvAlgorithm.h"
#include "Guillotine2D/Search/uKvGuillotine2DOptimizer.h"
#include "Json/uKvJsonValidation.h"

class IDevice;
class IFormat;
class IMaterial;
class ISheet;
class TKvGlobalConfig;
class TTryConfig;

// A refusal of the configuration step: the message users see, with the source and line of the check that made it.
class EKvGuillotineRefusal : public EAssertionFailed {
 public:
  EKvGuillotineRefusal(const std::string& aMessage, std::string aSource, std::int32_t aLine)
      : EAssertionFailed(aMessage), theSource(std::move(aSource)), theLine(aLine) {}
  std::string ClassName() const override { return "EKvGuillotineRefusal"; }
  const std::string& GetSource() const { return theSource; }
  std::int32_t GetLine() const { return theLine; }

 private:
  std::string theSource;
  std::int32_t theLine;
};

class TKvGuillotine2DAlgorithm : public TKvAlgorithm {
 public:
  static constexpr const char* cName = "guillotine2D";

  // One algorithm piece behind an optimiser piece.
  struct TPieceInfo {
    std::shared_ptr<IFormat> Format;
    // The algorithm piece is turned by 90 or 270 degrees.
    bool BaseRotated = false;
    bool GrainLocked = false;
    std::uint16_t Rotation = 0;
    std::int32_t RawIndex = 0;
    std::uint64_t Weight = 0;
    std::int32_t Priority = 0;
  };
  struct TPieceGroup {
    TGuillotinePiece Piece;
    std::vector<TPieceInfo> Infos;
  };

  explicit TKvGuillotine2DAlgorithm(TKvWorkerThread* aThread);
  ~TKvGuillotine2DAlgorithm() override;

  void Reset() override;
  // Refuses strip cutting, cut excess and stock holes (EKvGuillotineRefusal), builds the optimiser's configuration
  // and loads the pieces and defects; the cut-shift limit is not used.
  void Configure(const std::shared_ptr<ISheet>& aSheet, const TTryConfig& aTryConfig, const TKvAlgorithmPieces& aPieces,
                 std::int32_t aCutShiftTotalLimit) override;
  // The optimisation on the calling thread; OnFinished fires at the end, also when it raises.
  void Run() override;
  void Cancel() override { theOptimizer.Cancel(); }
  void RequestSuspend() override { theOptimizer.RequestSuspend(); }
  // The cuts come with every published plan. A layout that lost them (pieces planned as one block and taken
  // apart afterwards) gets them from the cut builder on its pieces as they lie; an empty list when it cannot be
  // cut, and nothing for a layout without pieces.
  void CalculateCuts(TUsedSheet& aUsedSheet, TCuts& aCuts, TCutDirection aPrefCutDir) override;

  // The used sheet of a plan; Exception for a placement without its piece or a piece placed more often than it is
  // demanded, and for a grain-locked piece that comes back turned.
  void PublishSolution(const TGuillotineSolution& aSolution);

  // The optimiser as Configure set it up, and the algorithm pieces behind each optimiser piece (for the tests).
  TKvGuillotine2DOptimizer& GetOptimizer() { return theOptimizer; }
  const std::map<std::string, std::vector<TPieceInfo>>& GetPieceInfos() const { return thePieceInfoById; }

  // The messages of the refusals.
  static std::string CutExcessMessage(const IMaterial* aMaterial);
  static std::string StockHolesMessage(const ISheet* aSheet);
  // The optimiser's configuration for the sheet, its material and device, the try and the global configuration
  // (EArgumentException and ERangeError for values it cannot take).
  static TGuillotineConfig BuildConfig(const ISheet& aSheet, const TTryConfig& aTryConfig,
                                       const TKvAlgorithmPieces& aPieces, const TKvGlobalConfig* aGlobal);

 protected:
  void SetDefaults() override;

 private:
  void LoadPieces();
  void LoadDefects();
  void ClearPieceInfos() { thePieceInfoById.clear(); }

  std::shared_ptr<ISheet> theSheet;
  const TTryConfig* theTryConfig = nullptr;
  const TKvAlgorithmPieces* thePieces = nullptr;
  std::shared_ptr<IMaterial> theMaterial;
  std::shared_ptr<IDevice> theDevice;
  TKvGuillotine2DOptimizer theOptimizer;
  TGuillotineSolution theSolution;
  std::map<std::string, std::vector<TPieceInfo>> thePieceInfoById;
};

// The load check of "guillotine2D": cut excess on its materials and stock items, holes on its stock items, and a
// well-formed allowDefectsInReusables option.
void GuillotineJsonLoadValidator(TKvJsonValidationKind aKind, const std::shared_ptr<IKvObject>& aEntity,
                                 const TKvJson& aJson, const TDefaultUnits& aUnits, TKvGlobalConfig* aSettings);
