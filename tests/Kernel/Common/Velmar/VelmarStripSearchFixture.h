// A small belt-roll run for the tests of the strip search: belts, an optimiser with a clock the test moves, and the
// rules, judging settings and run switches the strip search reads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "uKvVelmarOptimizer.h"
#include "uKvVelmarRunSetup.h"
#include "uKvVelmarStripBlocks.h"
#include "uKvVelmarStripSearch.h"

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
