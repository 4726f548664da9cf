// The irregular strip-packing instances through the engine program on the "any-shapes" algorithm: each instance is
// one job (set up as the nesting runner sets its sheets up: coordinates in hundredths, x and y swapped, sheet length
// the strip height, width room for every piece, rotation steps 0, 180 or 90 from the allowed orientations), run with
// the engine's default tries under -tl. Per instance: pieces placed, used length, density (item area / (strip
// height x used length)), wall time and the layout check of the kernel; then, next to them, the library's own
// figures on the same instance (the nesting runner, its first mode only).
//
//   anyshapes_runner [--data DIR] [--only NAME]... [--time-limit S] [--keep DIR]
//
// The instances are read from --data, else $ORLENT_BENCH_DATA/nesting, else ../shared/bench-data/nesting next to the
// source tree. Exit code 1 when a run fails or a layout fails its check.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine_run.h"
#include "instance_documents.h"

namespace {

using bench::TJson;
namespace fs = std::filesystem;

using bench::nesting::TInstance;
using bench::nesting::UsedLength;

}  // namespace

int main(int aArgc, char** aArgv) {
  fs::path lData;
  std::set<std::string> lOnly;
  std::int32_t lTimeLimit = 60;
  std::string lKeep;
  for (int i = 1; i < aArgc; ++i) {
    const std::string lName = aArgv[i];
    if (i + 1 < aArgc && lName == "--data") {
      lData = aArgv[++i];
    } else if (i + 1 < aArgc && lName == "--only") {
      lOnly.insert(aArgv[++i]);
    } else if (i + 1 < aArgc && lName == "--time-limit") {
      lTimeLimit = std::atoi(aArgv[++i]);
    } else if (i + 1 < aArgc && lName == "--keep") {
      lKeep = aArgv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--data DIR] [--only NAME]... [--time-limit S] [--keep DIR]\n", aArgv[0]);
      return 2;
    }
  }
  if (lData.empty()) lData = bench::DefaultDataDir() / "nesting";
  if (!fs::is_directory(lData)) {
    std::fprintf(stderr, "no instance folder %s (--data DIR or ORLENT_BENCH_DATA)\n", lData.string().c_str());
    return 2;
  }
  std::vector<fs::path> lFiles;
  for (const auto& lEntry : fs::directory_iterator(lData))
    if (lEntry.path().extension() == ".json") lFiles.push_back(lEntry.path());
  std::sort(lFiles.begin(), lFiles.end());
  const fs::path lWork = bench::MakeWorkDir(lKeep, "anyshapes_runner");
  bool lOk = true;
  std::printf("%-10s %7s %10s %8s %8s  %s\n", "instance", "placed", "used", "density", "time s", "check");
  for (const fs::path& lFile : lFiles) {
    const TInstance lInstance = bench::nesting::ReadInstance(lFile);
    if (!lOnly.empty() && lOnly.count(lInstance.Name) == 0) continue;
    const fs::path lFolder = lWork / lInstance.Name;
    fs::create_directories(lFolder);
    const bench::TEngineJob lJob = bench::RunEngineJob(ORLENT_ENGINE_PATH, lFolder, lInstance.Input.dump(1),
                                                       TJson{{"version", 3}}.dump(1), lTimeLimit);
    if (!lJob.theProblem.empty()) {
      std::printf("%-10s run failed: %s\n", lInstance.Name.c_str(), lJob.theProblem.c_str());
      lOk = false;
      continue;
    }
    const auto [lUsed, lPlaced] = UsedLength(lJob.theOutput);
    std::vector<std::string> lFaults;
    bench::CheckWithKernel(lInstance.Input.dump(), lJob.theOutputText, 3, lFaults);
    const double lDensity = lUsed > 0 ? lInstance.ItemArea / (lInstance.StripHeight * lUsed) : 0;
    std::printf("%-10s %3lld/%-3lld %10.2f %8.4f %8.2f  %s\n", lInstance.Name.c_str(), static_cast<long long>(lPlaced),
                static_cast<long long>(lInstance.Demand), lUsed, lDensity, lJob.theSeconds,
                lFaults.empty() ? "ok" : lFaults.front().c_str());
    lOk &= lFaults.empty();
    std::fflush(stdout);
    // The library's own figures on the instance.
    const std::string lCommand = fmt::format("\"{}\" --quick --data \"{}\" --only \"{}\" | sed 's/^/    library: /'",
                                             ORLENT_NESTING_RUNNER, lData.string(), lInstance.Name);
    if (std::system(lCommand.c_str()) != 0) lOk = false;
  }
  return lOk ? 0 : 1;
}
