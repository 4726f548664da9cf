// A small belt-roll run for the tests of the strip search: belts, an optimiser with a clock the test moves, and the
// rules, judging settings and run switches the strip search reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/VelmarHarness.h"

#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Search/uKvVelmarRunSetup.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"
#include "Velmar/Search/uKvVelmarStripSearch.h"

// A strip holding aPiece alone at height aY, its aSeq-th unit unturned.
inline TVelmarStrip BeltStrip(const TKvVelmarPiece& aPiece, int aSeq, std::int64_t aY) {
  TVelmarStrip lStrip;
  lStrip.Y = aY;
  lStrip.StripWidth = aPiece.PieceWidth;
  BuildSoloBlock(lStrip, MakePendingPiece(aPiece, aSeq, false), 0);
  lStrip.StripLength = aPiece.PieceLength;
  return lStrip;
}

struct TVelmarStripSearchFixture {
  TVelmarStripSearchFixture() {
    Roll.RollLength = 10000;
    Roll.RollWidth = 2000;
    Config.FirstStepTries = 3;
    Config.NextStepTries = 2;
  }

  // A belt of its own piece; aPriority is its planning priority.
  TKvVelmarPiece& Belt(std::int64_t aLength, std::int64_t aWidth, int aQuantity = 1, bool aCanRotate = false,
                       double aPrice = 10.0, int aPriority = 0) {
    const auto lId = static_cast<std::int64_t>(Pieces.Count() + 1);
    TKvVelmarPiece& lPiece =
        Pieces.Add(std::make_unique<TKvVelmarPiece>(lId, aLength, aWidth, aQuantity, 0, 1.0, aCanRotate, aPrice, 0.0));
    lPiece.PlanningPriority = aPriority;
    return lPiece;
  }

  // Builds the optimiser from the records as they stand now and clears its run state.
  TKvVelmarOptimizer& Start() {
    Optimizer =
        std::make_unique<TKvVelmarOptimizer>(Pieces, Config, Device, Material, Roll, OptimizerSwitches, LayoutSwitches);
    Optimizer->SetClock([this] { return Tick; });
    Optimizer->SetCancelFlag(&Cancel);
    Optimizer->ResetRunState();
    Rules.Roll = Roll;
    Rules.Material = Material;
    Rules.Device = Device;
    Rules.NarrowBlank = Config.NarrowBlank;
    Rules.ProductionOrder = Config.ProductionOrder;
    Judge.OptionalPriorityBelow = Config.OptionalPriorityBelow;
    return *Optimizer;
  }

  // One entry per unit of quantity, belt by belt, in the run's plain order.
  std::vector<TPendingPiece> Pending() const {
    std::vector<TPendingPiece> lPending;
    for (int i = 0; i < Pieces.Count(); ++i)
      for (int lQ = 1; lQ <= Pieces[i].Quantity; ++lQ) lPending.push_back(MakePendingPiece(Pieces[i], lQ, false));
    return lPending;
  }

  TVelmarStripSearchSetup Setup() const { return {&Rules, &Judge, &Switches, Pieces.TotalQuantity(), false}; }

  TKvVelmarPieces Pieces;
  TVelmarOptimizerConfig Config;
  TVelmarRollConfig Roll;
  TVelmarMaterialConfig Material;
  TVelmarDeviceConfig Device;
  TVelmarOptimizerSwitches OptimizerSwitches;
  TVelmarSwitches LayoutSwitches;
  TVelmarStripRules Rules;
  TVelmarJudgeSettings Judge;
  TVelmarRunSwitches Switches;
  std::unique_ptr<TKvVelmarOptimizer> Optimizer;
  std::uint64_t Tick = 1000;
  std::atomic<bool> Cancel{false};
};

// A whole run with a required anchor, coverage safety and the required trace: on a 10 m x 2 m roll the strip of the
// anchor A (1.5 m wide) leaves no room across for the mandatory belt B. Its options collect the trace lines in
// aLines and make A the required anchor before the run.
inline nlohmann::json RequiredAnchorJob() {
  return nlohmann::json::parse(R"({
    "roll": {"id": 8, "length": 1000000, "width": 200000},
    "material": {"pricePerSqM": 10.0, "cutCostPerMeter": 0.1},
    "optimizer": {"workBudget": 40000000, "firstStepTries": 2, "nextStepTries": 2, "optionalPriorityBelow": 5,
                  "mandatoryCoverageSafety": true, "recursiveFillMaxDepth": 3, "recursiveFillMaxRects": 6},
    "env": {"KV_VELMAR_REQUIRED_TRACE": "1"},
    "pieces": [
      {"id": 1, "length": 700000, "width": 150000, "quantity": 1, "price": 80.0, "planningPriority": 7},
      {"id": 2, "length": 250000, "width": 80000, "quantity": 1, "price": 20.0, "planningPriority": 7}
    ]
  })");
}

inline TVelmarHarnessOptions RequiredAnchorOptions(std::vector<std::string>& aLines) {
  TVelmarHarnessOptions lOptions;
  lOptions.Trace = [&aLines](const std::string& aLine) { aLines.push_back(aLine); };
  lOptions.BeforeRun = [](TKvVelmarOptimizer& aOptimizer) {
    aOptimizer.SetRequiredAnchor(&aOptimizer.Pieces()[0], 1, false);
  };
  return lOptions;
}
