// The driver of the strip optimiser: orders the pieces, applies the deterministic settings of plain sheets for the
// run, builds and orders the root stripes, estimates the work, runs the path search on the calling thread or on
// helper threads (granted by the thread budget), and publishes the best plan.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Stripes/Model/uKvStripTypes.h"

class TKvStripOptimizer;

class TKvStripDriver {
 public:
  explicit TKvStripDriver(TKvStripOptimizer& aOpt) : o(aOpt) {}

  void Optimize();
  static int CompareRootCandidates(const strip::TStripeCandidate& aA, const strip::TStripeCandidate& aB);

 private:
  void OrderPieces();
  void RunGlobalOptimization();
  // Counts the jobs of the search from the root candidates (the first two levels, filling the stripe cache).
  std::int64_t CountJobs(const std::vector<strip::TStripeCandidate>& aRoots);
  void SearchInParallel(const std::vector<strip::TStripeCandidate>& aRoots, std::int32_t aHelpers);
  void RunHelper(const std::vector<strip::TStripeCandidate>& aRoots);
  void RecordFailure(const std::string& aClass, const std::string& aMessage);

  TKvStripOptimizer& o;
  std::mutex theFailureCS;
  std::string theFailureClass;
  std::string theFailureMessage;
};
