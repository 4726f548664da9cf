// A test harness for one belt-roll run: a small JSON job (roll, material, device, optimiser configuration, belts;
// lengths in 1/100 mm) is read, checked as the adapter checks its input, run once, and the layout handed over is
// written as a text dump. The clock, the environment, the trace output and a cancel flag can be given.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Velmar/Model/uKvVelmarOptimizer.h"

// A job as read: the records the optimiser is made from, the belts, and the environment the job names ("env").
struct TVelmarHarnessJob {
  TVelmarRollConfig Roll;
  TVelmarMaterialConfig Material;
  TVelmarDeviceConfig Device;
  TVelmarOptimizerConfig Config;
  TKvVelmarPieces Pieces;
  std::int64_t CutExcess = 0;
  int StockDefects = 0;
  std::vector<std::pair<int, int>> OrderGroups;  // group and order of each belt, in list order
  std::vector<std::pair<std::string, std::string>> Env;
};

// Reads the job; a missing or mistyped field is refused with an EArgumentException naming its JSON path.
std::unique_ptr<TVelmarHarnessJob> ReadVelmarHarnessJob(const nlohmann::json& aJson);
// Reads the job from a file (a parse error is refused too).
std::unique_ptr<TVelmarHarnessJob> ReadVelmarHarnessJobFile(const std::string& aPath);
// The input checks the adapter runs before it creates an optimiser, in its order (the stock holes are sorted).
void CheckVelmarHarnessJob(TVelmarHarnessJob& aJob);

struct TVelmarHarnessOptions {
  TVelmarTickClock Clock;  // the steady clock when empty
  TVelmarTraceSink Trace;  // standard error when empty
  const std::atomic<bool>* Cancel = nullptr;
  // Called with the optimiser once it is made and before it runs (for a test that needs it, e.g. to cancel).
  std::function<void(TKvVelmarOptimizer&)> BeforeRun;
  // Called with every work figure the run reports, on the run's thread.
  std::function<void(std::int64_t)> OnProgress;
};

struct TVelmarHarnessResult {
  // The job the run was made from when the result owns it: the layout's belts live in it.
  std::unique_ptr<TVelmarHarnessJob> Job;
  int FoundBetterCalls = 0;
  std::unique_ptr<TKvVelmarCandidate> Candidate;  // a copy of the last layout handed over
  std::vector<std::int64_t> Progress;             // every work figure reported
  std::int64_t WorkConsumed = 0;
  std::string Dump;
};

// Checks the job, makes the optimiser with the job's environment (and no other), runs it once and dumps the result.
TVelmarHarnessResult RunVelmarHarnessJob(TVelmarHarnessJob& aJob, const TVelmarHarnessOptions& aOptions = {});
// The same, the result keeping the job (and so the belts its layout points to).
TVelmarHarnessResult RunVelmarHarnessJob(std::unique_ptr<TVelmarHarnessJob> aJob,
                                         const TVelmarHarnessOptions& aOptions = {});
// The dump: whether a layout was handed over, its strips with their blocks and members, cuts, plain waste,
// absorbed bands, remnants, the score (%.17g) and the work consumed.
std::string VelmarHarnessDump(const TKvVelmarCandidate* aCandidate, std::int64_t aWorkConsumed);
