// The finishing of the remnants of a roll layout whose cuts and waste exist: stairs found in the plain waste,
// merged, filled, absorbed, reshaped and promoted in a fixed order of stages, each change kept only when it pays,
// the per-sheet remnant budget enforced, and the suggested remnants built last.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Velmar/Model/uKvVelmarCandidate.h"

// What one finishing did, for tests and traces; OnStage (when set) sees the candidate at every named stage.
struct TVelmarFinalizeProbe {
  int FindMergePasses = 0;
  int TerminalPasses = 0;
  bool FillerUndone = false;
  std::vector<std::string> Stages;
  std::function<void(TKvVelmarCandidate&, const std::string&)> OnStage;
};

// Polishes the candidate's remnants and cuts. Raises EVelmarCapExceeded when the remnant budget cannot bring the
// remnants within the sheet's cap, or when a narrow-blank strip with its edge bands exceeds the production width; the
// candidate is then half finished and must be thrown away, never handed on.
void FinalizeReusableStairs(TKvVelmarCandidate& aCandidate, TVelmarFinalizeProbe* aProbe = nullptr);
// The cuts derived again from the strips, remnants and holes, with none left inside a remnant or along the joint
// of two of its steps, every needed separation present and every cut end closed.
void DeriveFinalCuts(TKvVelmarCandidate& aCandidate);
