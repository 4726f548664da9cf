// The simple job strategy: spawns the tasks of a try directly from its sheet order (one task, one per small-sheet
// try that gives a new order, or one per random try).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Driver/uKvJobStrategy.h"

class ISheets;

class TKvSimpleJobStrategy : public TKvJobStrategy {
 public:
  explicit TKvSimpleJobStrategy(TKvJobStrategyHost& aHost) : TKvJobStrategy(aHost) {}

  static std::string ClassName() { return "TKvSimpleJobStrategy"; }
  // Every try.
  static bool Handles(const TTryConfig& aTryConfig);
  static std::int32_t Priority() { return 1000; }
  // By the sheet order: small-sheet tries (when on) for soFromSmall, random tries for soRandom, else 1.
  // Exception "Unknown sheet order!" for any other value.
  static std::int32_t PreparationStepsFor(const TTryConfig& aTryConfig);

  // Exception "Unknown sheet order!" for a sheet order outside the enumeration.
  void Start() override;
  // aRawWork x 100 / (tasks + skipped tasks + removed finished tasks); 0 when that sum is not positive.
  float ScaleProgress(float aRawWork) override;
};

// Orders aSheets (stock ids) as a task would for aOrder; false when the order cannot differ from the plain sort
// (soFromSmall whose small-sheet shuffle has nothing to shuffle). Ids the repository lacks keep their place at
// the end. Used by the simple strategy to prepare each spawn.
bool PrepareStartSheets(const std::shared_ptr<ISheets>& aSheets, std::vector<std::int64_t>& aIds, TSheetOrder aOrder,
                        bool aSmallSheetTriesOn);
