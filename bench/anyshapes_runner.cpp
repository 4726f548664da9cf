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
#include "uZrPathData.h"

namespace {

using bench::TJson;
namespace fs = std::filesystem;

struct TInstance {
  std::string Name;
  TJson Input;
  double StripHeight = 0;  // mm
  double ItemArea = 0;     // mm^2, over the whole demand
  std::int64_t Demand = 0;
};

double PolygonArea(const std::vector<std::pair<double, double>>& aPoints) {
  double lSum = 0;
  for (std::size_t i = 0; i < aPoints.size(); ++i) {
    const auto& [x1, y1] = aPoints[i];
    const auto& [x2, y2] = aPoints[(i + 1) % aPoints.size()];
    lSum += x1 * y2 - x2 * y1;
  }
  return std::abs(lSum) / 2;
}

TInstance Read(const fs::path& aFile) {
  const TJson lJson = TJson::parse(bench::ReadFile(aFile));
  TInstance lInstance;
  lInstance.Name = lJson.at("name").get<std::string>();
  lInstance.StripHeight = lJson.at("strip_height").get<double>();
  double lWidth = 0;
  TJson lPieces = TJson::array();
  std::int64_t lId = 1;
  for (const TJson& lItem : lJson.at("items")) {
    std::vector<std::pair<double, double>> lPoints;
    for (const TJson& lPoint : lItem.at("shape").at("data"))
      lPoints.emplace_back(lPoint.at(1).get<double>(), lPoint.at(0).get<double>());
    if (lPoints.size() > 1 && lPoints.front() == lPoints.back()) lPoints.pop_back();
    double lMinX = 1e300, lMaxX = -1e300, lMinY = 1e300, lMaxY = -1e300;
    std::string lPath;
    for (std::size_t i = 0; i < lPoints.size(); ++i) {
      const auto& [x, y] = lPoints[i];
      lMinX = std::min(lMinX, x), lMaxX = std::max(lMaxX, x), lMinY = std::min(lMinY, y), lMaxY = std::max(lMaxY, y);
      lPath += fmt::format("{}{},{} ", i == 0 ? "M" : "L", x, y);
    }
    lPath += "Z";
    const std::int64_t lDemand = lItem.at("demand").get<std::int64_t>();
    lWidth += static_cast<double>(lDemand) * std::max(lMaxX - lMinX, lMaxY - lMinY);
    lInstance.ItemArea += static_cast<double>(lDemand) * PolygonArea(lPoints);
    lInstance.Demand += lDemand;
    const std::size_t lAngles = lItem.at("allowed_orientations").size();
    lPieces.push_back({{"id", lId++},
                       {"materialId", 10},
                       {"quantity", lDemand},
                       {"rotationStep", lAngles >= 4   ? 90
                                        : lAngles == 2 ? 180
                                                       : 0},
                       {"shapeType", "any"},
                       {"shape", {{"format", "svg-path"}, {"scale", 100}, {"path", lPath}}}});
  }
  lInstance.Input = {
      {"defaultUnits", {{"length", "mm"}, {"angle", "deg"}}},
      {"devices",
       {{{"id", 1}, {"title", "Router"}, {"materialKind", "2d"}, {"fullCutsOnly", false}, {"canCutAnyShapes", true}}}},
      {"materials",
       {{{"id", 10},
         {"title", "Sheet"},
         {"kind", "2d"},
         {"thickness", 10},
         {"deviceId", 1},
         {"kerf", 0},
         {"algorithm", "any-shapes"},
         {"canRotate", true},
         {"canMirror", false}}}},
      {"stock",
       {{{"id", 100},
         {"materialId", 10},
         {"length", lInstance.StripHeight},
         {"width", std::ceil(lWidth)},
         {"quantity", 1}}}},
      {"pieces", lPieces}};
  return lInstance;
}

// The largest y of the placed outlines (mm) and the pieces placed.
std::pair<double, std::int64_t> UsedLength(const TJson& aOutput) {
  double lUsed = 0;
  std::int64_t lPlaced = 0;
  for (const TJson& lCutting : aOutput.value("cuttings", TJson::array()))
    for (const TJson& lPiece : lCutting.at("pieces")) {
      ++lPlaced;
      // The outline in hundredths, relative to the piece's position in millimetres.
      TZrPathData lPath(lPiece.at("shape").get<std::string>());
      for (const TZrPathPoint& lPoint : lPath.Points())
        lUsed = std::max(lUsed, lPiece.at("y").get<double>() + static_cast<double>(lPoint.Point.Y) / 100.0);
    }
  return {lUsed, lPlaced};
}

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
    const TInstance lInstance = Read(lFile);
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
