// The output's view of an optimisation task: the task's used sheets with the task's own area and cut figures.
#pragma once

#include "uNxOutput.h"

class TTask;

class TNxTaskOutput : public INxOutputTask {
 public:
  explicit TNxTaskOutput(TTask& aTask) : theTask(aTask) {}

  TUsedSheets& GetUsedSheets() override;
  // The task's figures of a sheet of any material kind.
  void CalcFields(TUsedSheet& aUsedSheet, std::int64_t& aTotal, std::int64_t& aUsed, std::int64_t& aWasted,
                  std::int64_t& aRecyclable) override;
  // The bar's length, the pieces' lengths and the reusable remnants, the rest counted as waste.
  void CalcLengths(TUsedSheet& aUsedSheet, std::int64_t& aTotal, std::int64_t& aUsed, std::int64_t& aWasted,
                   std::int64_t& aRecyclable) override;
  void GetCutsInfo(TUsedSheet& aUsedSheet, std::int32_t& aCount, double& aLength) override;

  TTask& Task() const { return theTask; }

 private:
  TTask& theTask;
};

// The figures of a whole result: per material kind the sums over its used sheets, each counted by its quantity.
struct TNxKindFigures {
  std::int64_t Total = 0;
  std::int64_t Used = 0;
  std::int64_t Wasted = 0;
  std::int64_t Recyclable = 0;
  std::int64_t CutCount = 0;
  double CutLength = 0;
};

struct TNxResultFigures {
  // Areas of the two-dimensional stock (internal units squared), lengths of the one-dimensional stock.
  TNxKindFigures Figures2D;
  TNxKindFigures Figures1D;
  // Stock items used (every used sheet by its quantity) and pieces placed (placements times quantity).
  std::int64_t UsedStockQuantity = 0;
  std::int64_t PlacedPieceQuantity = 0;

  // Computes missing cuts of the used sheets, as the output does.
  static TNxResultFigures Collect(INxOutputTask& aTask);
};
