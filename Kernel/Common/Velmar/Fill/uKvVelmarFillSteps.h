// The steps every fill search of a belt-roll run is built from: the belts a layout still leaves pending, its free
// rectangles, the strip options of one rectangle, whether an option may be placed there, and the placement itself.
// The run hands them to the beam, repair and from-empty searches as one set.
#pragma once

#include <functional>
#include <vector>

#include "Velmar/Fill/uKvVelmarRecursiveFill.h"
#include "Velmar/Model/uKvVelmarCandidate.h"
#include "Velmar/Model/uKvVelmarOptimizer.h"
#include "Velmar/Model/uKvVelmarSearchRecords.h"
#include "Velmar/Search/uKvVelmarStripBlocks.h"

struct TVelmarFillSteps {
  // The pending belts a layout leaves: every unit on offer that it does not place.
  std::function<std::vector<TPendingPiece>(const TKvVelmarCandidate&)> RemainingPending;
  // The free rectangles of a layout in search order; aComposites also joins neighbouring ones.
  std::function<std::vector<TFreeRectRef>(const TKvVelmarCandidate&, const std::vector<TPendingPiece>&,
                                          bool aComposites)>
      CollectFreeRects;
  // The strip options of one free rectangle in their order; aRequiredOnly keeps those with the required anchor.
  std::function<std::vector<TStripOption>(const TKvVelmarCandidate&, const TFreeRectRef&,
                                          const std::vector<TPendingPiece>&, bool aRequiredOnly)>
      GenerateOptions;
  std::function<bool(const TKvVelmarCandidate&, const TFreeRectRef&, const TStripOption&)> LeafOptionAdmissible;
  // Places the option's strip in the rectangle and carves it out of the free area; false leaves a layout to drop.
  std::function<bool(TKvVelmarCandidate&, const TFreeRectRef&, const TStripOption&)> ApplyLeafOption;
};

// Whether every step is there.
bool VelmarFillStepsComplete(const TVelmarFillSteps& aSteps);

// The run's steps: the free space of its belts and rules, and the option source and series hooks of its recursive
// fill. The references are kept and must outlive the steps.
TVelmarFillSteps VelmarRunFillSteps(const TKvVelmarOptimizer& aOptimizer, const TVelmarStripRules& aRules,
                                    const TVelmarRecursiveFillSetup& aFill);
