// Nesting quality on the irregular strip-packing instances: each instance becomes one sheet of the nesting library,
// driven through its exported C interface only (the library is loaded with dlopen), and every layout is checked
// with the kernel's integer clipping, independently of the library's own geometry.
//
//   nesting_runner [--data DIR] [--library PATH] [--only NAME] [--search-seconds S] [--cpu-time] [--scale F] [--quick]
//
// An instance is turned into a sheet as strip packing: coordinates x100 with x and y swapped (the instance
// reflected, which leaves densities and angle sets as they are); sheet length (X) = the strip height, width (Y) =
// the sum of the pieces' largest extents; allowed orientations {0}, {0, 180} and {0, 90, 180, 270} as rotation steps
// 0, 180 and 90 on a sheet without grain. Used length = the largest y placed, density = item area / (strip height x
// used length). Per instance: placement mode 1 with the pieces by decreasing area and in file order, mode 1 with
// kerf 200 (gap 100), and mode 2 for --search-seconds (all instances side by side, a thread each), each with wall
// time, the longest stop latency (the longest time between two pieces taken up, and the time a Stop took) and the
// number of passes made (runs finished).
// --cpu-time counts the CPU time of the thread that runs a search against S instead of the wall clock, so that a
// loaded machine gives the figures of an idle one (the searches decide by the work they count, never by the clock).
// --scale F (default 100) runs the instances in another unit of length: the layouts should not change with it.
// Usable waste rectangles are searched with minimum sizes of 10 % of the strip. --quick runs mode 1 only. The
// instances are read from --data, else $ORLENT_BENCH_DATA/nesting, else ../shared/bench-data/nesting next to the
// source tree.
// Exit code 1 when a layout fails its check.
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Shapes/uKvClipper.h"
#include "orlent_nesting.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Api {
  TCreateNestingGroupFunc CreateNestingGroup;
  TInitializeNestingGroupFunc InitializeNestingGroup;
  TDestroyNestingGroupFunc DestroyNestingGroup;
  TAddShapeFunc AddShape;
  TAddShapePathFromVertexPointsFunc AddShapePathFromVertexPoints;
  TCreateNestingInstanceFunc CreateNestingInstance;
  TAddPieceFunc AddPiece;
  TInstanceFunc Start;
  TInstanceFunc Stop;
  TGetProgressFunc GetProgress;
  TInstanceCountFunc GetResultPiecesCount;
  TGetResultPieceFunc GetResultPiece;
  TInstanceCountFunc GetUsableWasteRectanglesCount;
  TGetUsableWasteRectangleFunc GetUsableWasteRectangle;
  TInstanceFunc DestroyNestingInstance;
  TNestingGetLastErrorFunc NestingGetLastError;
};

Api theApi;

template <typename T>
bool Bind(void* aLibrary, const char* aName, T& aFunction) {
  void* lSymbol = dlsym(aLibrary, aName);
  if (!lSymbol) std::fprintf(stderr, "missing export %s\n", aName);
  aFunction = reinterpret_cast<T>(lSymbol);
  return lSymbol != nullptr;
}

bool Load(const std::string& aPath) {
  void* lLibrary = dlopen(aPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lLibrary) {
    std::fprintf(stderr, "cannot load %s: %s\n", aPath.c_str(), dlerror());
    return false;
  }
  bool lOk = true;
#define BIND(aName) lOk &= Bind(lLibrary, #aName, theApi.aName)
  BIND(CreateNestingGroup);
  BIND(InitializeNestingGroup);
  BIND(DestroyNestingGroup);
  BIND(AddShape);
  BIND(AddShapePathFromVertexPoints);
  BIND(CreateNestingInstance);
  BIND(AddPiece);
  BIND(Start);
  BIND(Stop);
  BIND(GetProgress);
  BIND(GetResultPiecesCount);
  BIND(GetResultPiece);
  BIND(GetUsableWasteRectanglesCount);
  BIND(GetUsableWasteRectangle);
  BIND(DestroyNestingInstance);
  BIND(NestingGetLastError);
#undef BIND
  return lOk;
}

struct Point {
  double X, Y;
};
using Polygon = std::vector<Point>;

struct Item {
  Polygon Shape;  // in sheet units (x100, x and y swapped)
  int Demand = 0;
  double Step = 0.0;
  double Area = 0.0;
};

struct Instance {
  std::string Name;
  std::vector<Item> Items;
  double Length = 0.0;  // sheet X: the strip height
  double Width = 0.0;   // sheet Y: room for every piece
  double Scale = 100.0;
};

double Area(const Polygon& aPolygon) {
  double lSum = 0.0;
  for (size_t lIndex = 0; lIndex < aPolygon.size(); ++lIndex) {
    const Point& lP = aPolygon[lIndex];
    const Point& lQ = aPolygon[(lIndex + 1) % aPolygon.size()];
    lSum += lP.X * lQ.Y - lQ.X * lP.Y;
  }
  return lSum / 2.0;
}

Instance Read(const std::filesystem::path& aFile, double aScale) {
  const nlohmann::json lJson = nlohmann::json::parse(std::ifstream(aFile));
  Instance lInstance;
  lInstance.Scale = aScale;
  lInstance.Name = lJson.at("name").get<std::string>();
  lInstance.Length = lJson.at("strip_height").get<double>() * aScale;
  for (const nlohmann::json& lItem : lJson.at("items")) {
    Item lOut;
    lOut.Demand = lItem.at("demand").get<int>();
    const std::vector<double> lAngles = lItem.at("allowed_orientations").get<std::vector<double>>();
    lOut.Step = lAngles.size() >= 4 ? 90.0 : (lAngles.size() == 2 ? 180.0 : 0.0);
    for (const nlohmann::json& lPoint : lItem.at("shape").at("data"))
      lOut.Shape.push_back({lPoint.at(1).get<double>() * aScale, lPoint.at(0).get<double>() * aScale});
    if (lOut.Shape.size() > 1 && lOut.Shape.front().X == lOut.Shape.back().X &&
        lOut.Shape.front().Y == lOut.Shape.back().Y)
      lOut.Shape.pop_back();
    lOut.Area = std::fabs(Area(lOut.Shape));
    double lMinX = 1e300, lMaxX = -1e300, lMinY = 1e300, lMaxY = -1e300;
    for (const Point& lP : lOut.Shape) {
      lMinX = std::min(lMinX, lP.X), lMaxX = std::max(lMaxX, lP.X);
      lMinY = std::min(lMinY, lP.Y), lMaxY = std::max(lMaxY, lP.Y);
    }
    lInstance.Width += lOut.Demand * std::max(lMaxX - lMinX, lMaxY - lMinY);
    lInstance.Items.push_back(std::move(lOut));
  }
  return lInstance;
}

struct Placed {
  int64_t Key;
  double X, Y, Angle;
  bool Mirrored;
};

struct Waste {
  double Left, Bottom, Right, Top;
};

struct RunResult {
  std::vector<Placed> Pieces;
  std::vector<Waste> Rects;
  double Seconds = 0.0;
  double LongestGapMs = 0.0;
  double StopMs = 0.0;
  int Improvements = 0;
  uint32_t Passes = 0;
  std::string Error;
};

struct RunSpec {
  int32_t Mode = 1;
  bool ByArea = true;
  double Kerf = 0.0;
  double SearchSeconds = 0.0;
  // The budget counts the CPU time of the thread that runs the search instead of the wall clock.
  bool CpuTime = false;
};

struct Events {
  std::atomic<int> Better{0};
};

void OnComplete(void*) {}
void OnBetter(void* aUser) { ++static_cast<Events*>(aUser)->Better; }

RunResult Run(const Instance& aInstance, const RunSpec& aSpec) {
  const double lMin = 0.1 * aInstance.Length;
  const TGroupParams lParams{aSpec.Kerf, 0.0, lMin, lMin, lMin, lMin, 0};
  TNestingGroup* lGroup = theApi.CreateNestingGroup(&lParams);
  for (size_t lIndex = 0; lIndex < aInstance.Items.size(); ++lIndex) {
    const Item& lItem = aInstance.Items[lIndex];
    const TShapeRec lShape{static_cast<int64_t>(lIndex), 0.0, 4, lItem.Step, 0, {0, 0, 0}};
    theApi.AddShape(lGroup, &lShape);
    std::vector<TKvAPIPoint> lPoints;
    for (const Point& lP : lItem.Shape) lPoints.push_back({lP.X, lP.Y});
    theApi.AddShapePathFromVertexPoints(lGroup, lShape.theId, lPoints.data(), static_cast<uint32_t>(lPoints.size()), 0);
  }
  theApi.InitializeNestingGroup(lGroup);
  Events lEvents;
  const TOptions lOptions{aSpec.Mode, 0, 250, 250};
  const TCallbacks lCallbacks{OnComplete, OnBetter, nullptr, nullptr, nullptr, &lEvents};
  const TSheetRec lSheet{1, aInstance.Width, aInstance.Length, 0, 0, 0, 0, 4, nullptr, 0};
  TNestingInstance* lRun = theApi.CreateNestingInstance(lGroup, &lOptions, &lCallbacks, &lSheet);
  std::vector<size_t> lOrder;
  for (size_t lIndex = 0; lIndex < aInstance.Items.size(); ++lIndex)
    for (int lCopy = 0; lCopy < aInstance.Items[lIndex].Demand; ++lCopy) lOrder.push_back(lIndex);
  if (aSpec.ByArea)
    std::stable_sort(lOrder.begin(), lOrder.end(),
                     [&](size_t aA, size_t aB) { return aInstance.Items[aA].Area > aInstance.Items[aB].Area; });
  for (size_t lPiece = 0; lPiece < lOrder.size(); ++lPiece)
    theApi.AddPiece(lRun, static_cast<int64_t>(lOrder[lPiece]), static_cast<int64_t>(lPiece));
  RunResult lResult;
  std::atomic<bool> lDone{false};
  Clock::time_point lStopAt{};
  // The CPU clock of this thread, which runs the search.
  clockid_t lCpuClock;
  pthread_getcpuclockid(pthread_self(), &lCpuClock);
  const auto lCpuSeconds = [&] {
    timespec lTime;
    clock_gettime(lCpuClock, &lTime);
    return static_cast<double>(lTime.tv_sec) + 1e-9 * static_cast<double>(lTime.tv_nsec);
  };
  const double lCpuBegin = lCpuSeconds();
  // Watches the pieces taken up: the longest time between two is how long a Stop may wait.
  std::thread lWatch([&] {
    uint64_t lSeen = 0;
    Clock::time_point lChanged = Clock::now();
    const Clock::time_point lBegin = lChanged;
    while (!lDone.load()) {
      uint64_t lProgress = 0;
      theApi.GetProgress(lRun, &lProgress);
      const Clock::time_point lNow = Clock::now();
      if (lProgress != lSeen) {
        lResult.LongestGapMs =
            std::max(lResult.LongestGapMs, std::chrono::duration<double, std::milli>(lNow - lChanged).count());
        lSeen = lProgress;
        lChanged = lNow;
      }
      if (aSpec.SearchSeconds > 0 && lStopAt == Clock::time_point{} &&
          (aSpec.CpuTime ? lCpuSeconds() - lCpuBegin > aSpec.SearchSeconds
                         : lNow - lBegin > std::chrono::duration<double>(aSpec.SearchSeconds))) {
        lStopAt = lNow;
        theApi.Stop(lRun);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const Clock::time_point lStart = Clock::now();
  theApi.Start(lRun);
  const Clock::time_point lEnd = Clock::now();
  lResult.Error = theApi.NestingGetLastError();
  lDone = true;
  lWatch.join();
  lResult.Seconds = std::chrono::duration<double>(lEnd - lStart).count();
  if (lStopAt != Clock::time_point{})
    lResult.StopMs = std::chrono::duration<double, std::milli>(lEnd - lStopAt).count();
  lResult.Improvements = lEvents.Better.load();
  uint64_t lProgress = 0;
  theApi.GetProgress(lRun, &lProgress);
  lResult.Passes = static_cast<uint32_t>(lProgress >> 32);
  for (int32_t lIndex = 0; lIndex < theApi.GetResultPiecesCount(lRun); ++lIndex) {
    TResultPiece lPiece;
    theApi.GetResultPiece(lRun, lIndex, &lPiece);
    lResult.Pieces.push_back({static_cast<int64_t>(lOrder[static_cast<size_t>(lPiece.theKey)]), lPiece.theX,
                              lPiece.theY, lPiece.theAngle, lPiece.theMirrored != 0});
  }
  for (int32_t lIndex = 0; lIndex < theApi.GetUsableWasteRectanglesCount(lRun); ++lIndex) {
    TUsableWasteRect lRect;
    theApi.GetUsableWasteRectangle(lRun, lIndex, &lRect);
    lResult.Rects.push_back({lRect.theLeftX, lRect.theBottomY, lRect.theRightX, lRect.theTopY});
  }
  theApi.DestroyNestingInstance(lRun);
  theApi.DestroyNestingGroup(lGroup);
  return lResult;
}

// The item's polygon turned, mirrored and moved as reported, at x1000 in 64-bit integers.
TKvPath64 PlacedPath(const Item& aItem, const Placed& aPiece) {
  const double lRadians = aPiece.Angle * 0.017453292519943295;
  const double lCos = std::cos(lRadians), lSin = std::sin(lRadians);
  TKvPath64 lPath;
  for (const Point& lP : aItem.Shape) {
    double lX = lP.X * lCos - lP.Y * lSin;
    double lY = lP.Y * lCos + lP.X * lSin;
    if (aPiece.Mirrored) lY = -lY;
    lPath.push_back({std::llround((lX + aPiece.X) * 1000.0), std::llround((lY + aPiece.Y) * 1000.0)});
  }
  return lPath;
}

double AreaOf(const TKvPaths64& aPaths) {
  double lArea = 0.0;
  for (const TKvPath64& lPath : aPaths) lArea += KvArea(lPath);
  return std::fabs(lArea);
}

struct Box {
  int64_t MinX = INT64_MAX, MinY = INT64_MAX, MaxX = INT64_MIN, MaxY = INT64_MIN;
};

Box BoxOf(const TKvPath64& aPath) {
  Box lBox;
  for (const TKvPoint64& lP : aPath) {
    lBox.MinX = std::min(lBox.MinX, lP.X), lBox.MaxX = std::max(lBox.MaxX, lP.X);
    lBox.MinY = std::min(lBox.MinY, lP.Y), lBox.MaxY = std::max(lBox.MaxY, lP.Y);
  }
  return lBox;
}

bool Apart(const Box& aA, const Box& aB, int64_t aMargin) {
  return aA.MaxX + aMargin < aB.MinX || aB.MaxX + aMargin < aA.MinX || aA.MaxY + aMargin < aB.MinY ||
         aB.MaxY + aMargin < aA.MinY;
}

double Perimeter(const TKvPath64& aPath) {
  double lLength = 0.0;
  for (size_t lIndex = 0; lIndex < aPath.size(); ++lIndex) {
    const TKvPoint64& lP = aPath[lIndex];
    const TKvPoint64& lQ = aPath[(lIndex + 1) % aPath.size()];
    lLength += std::hypot(static_cast<double>(lQ.X - lP.X), static_cast<double>(lQ.Y - lP.Y));
  }
  return lLength;
}

// Touching outlines may overlap by the rounding to the integer grid (half a grid step on each side) and by the
// library's tolerance of 1e-6 along the touching edges: the area of a band one grid step wide along the shorter
// outline.
double Tolerance(double aPerimeter) { return aPerimeter * 1.0; }

// Empty when the layout holds; else what failed.
std::string Check(const Instance& aInstance, const RunResult& aRun, double aGap) {
  if (!aRun.Error.empty()) return "run failed: " + aRun.Error;
  size_t lDemand = 0;
  for (const Item& lItem : aInstance.Items) lDemand += static_cast<size_t>(lItem.Demand);
  if (aRun.Pieces.size() != lDemand)
    return "placed " + std::to_string(aRun.Pieces.size()) + " of " + std::to_string(lDemand);
  std::vector<TKvPath64> lPaths;
  std::vector<Box> lBoxes;
  std::vector<double> lPerimeters;
  for (const Placed& lPiece : aRun.Pieces) {
    lPaths.push_back(PlacedPath(aInstance.Items[static_cast<size_t>(lPiece.Key)], lPiece));
    lBoxes.push_back(BoxOf(lPaths.back()));
    lPerimeters.push_back(Perimeter(lPaths.back()));
    const Box& lBox = lBoxes.back();
    if (lBox.MinX < -1 || lBox.MinY < -1 || lBox.MaxX > std::llround(aInstance.Length * 1000.0) + 1 ||
        lBox.MaxY > std::llround(aInstance.Width * 1000.0) + 1)
      return "piece outside the sheet";
  }
  // With a gap the outlines grown by a little less than it keep apart.
  const double lGrow = aGap > 0 ? (aGap - 1.0) * 1000.0 : 0.0;
  std::vector<TKvPaths64> lGrown;
  for (const TKvPath64& lPath : lPaths)
    lGrown.push_back(lGrow > 0 ? KvOffsetPolygons({lPath}, lGrow, 1e9) : TKvPaths64{lPath});
  const int64_t lMargin = static_cast<int64_t>(2 * lGrow) + 2;
  for (size_t lA = 0; lA < lPaths.size(); ++lA)
    for (size_t lB = lA + 1; lB < lPaths.size(); ++lB) {
      if (Apart(lBoxes[lA], lBoxes[lB], lMargin)) continue;
      if (const double lArea = AreaOf(KvIntersect(lGrown[lA], lGrown[lB], TKvFillRule::NonZero));
          lArea > Tolerance(std::min(lPerimeters[lA], lPerimeters[lB])))
        return "pieces " + std::to_string(lA) + " and " + std::to_string(lB) + " overlap by " +
               std::to_string(lArea * 1e-6);
    }
  const double lMin = 0.1 * aInstance.Length;
  for (const Waste& lRect : aRun.Rects) {
    const double lShort = std::min(lRect.Right - lRect.Left, lRect.Top - lRect.Bottom);
    const double lLong = std::max(lRect.Right - lRect.Left, lRect.Top - lRect.Bottom);
    if (lShort < lMin - 1e-6 || lLong < lMin - 1e-6) return "waste rectangle below the minimum sizes";
    if (lRect.Left < -1e-6 || lRect.Bottom < -1e-6 || lRect.Right > aInstance.Length + 1e-6 ||
        lRect.Top > aInstance.Width + 1e-6)
      return "waste rectangle outside the sheet";
    const TKvPath64 lPath{{std::llround(lRect.Left * 1000), std::llround(lRect.Bottom * 1000)},
                          {std::llround(lRect.Right * 1000), std::llround(lRect.Bottom * 1000)},
                          {std::llround(lRect.Right * 1000), std::llround(lRect.Top * 1000)},
                          {std::llround(lRect.Left * 1000), std::llround(lRect.Top * 1000)}};
    const TKvPaths64 lRectGrown = lGrow > 0 ? KvOffsetPolygons({lPath}, lGrow, 1e9) : TKvPaths64{lPath};
    for (size_t lA = 0; lA < lPaths.size(); ++lA) {
      if (Apart(lBoxes[lA], BoxOf(lPath), lMargin)) continue;
      if (const double lArea = AreaOf(KvIntersect(lGrown[lA], lRectGrown, TKvFillRule::NonZero));
          lArea > Tolerance(lPerimeters[lA]))
        return "waste rectangle meets piece " + std::to_string(lA) + " by " + std::to_string(lArea * 1e-6);
    }
  }
  return {};
}

double UsedLength(const Instance& aInstance, const RunResult& aRun) {
  int64_t lMax = 0;
  for (const Placed& lPiece : aRun.Pieces)
    lMax = std::max(lMax, BoxOf(PlacedPath(aInstance.Items[static_cast<size_t>(lPiece.Key)], lPiece)).MaxY);
  return static_cast<double>(lMax) / 1000.0;
}

double Density(const Instance& aInstance, const RunResult& aRun) {
  double lArea = 0.0;
  for (const Placed& lPiece : aRun.Pieces) lArea += aInstance.Items[static_cast<size_t>(lPiece.Key)].Area;
  const double lUsed = UsedLength(aInstance, aRun);
  return lUsed > 0 ? lArea / (aInstance.Length * lUsed) : 0.0;
}

bool Report(const Instance& aInstance, const char* aWhat, const RunResult& aRun, double aGap) {
  const std::string lProblem = Check(aInstance, aRun, aGap);
  std::printf(
      "%-10s %-22s density %6.2f %%  used %10.1f  %8.2f s  longest piece %8.1f ms  stop %7.1f ms  better %4d  "
      "passes %6u  waste %3zu  %s\n",
      aInstance.Name.c_str(), aWhat, 100.0 * Density(aInstance, aRun), UsedLength(aInstance, aRun) / aInstance.Scale,
      aRun.Seconds, aRun.LongestGapMs, aRun.StopMs, aRun.Improvements, aRun.Passes, aRun.Rects.size(),
      lProblem.empty() ? "layout ok" : ("LAYOUT FAILS: " + lProblem).c_str());
  std::fflush(stdout);
  return lProblem.empty();
}

}  // namespace

int main(int aArgc, char** aArgv) {
  const char* lEnvironment = std::getenv("ORLENT_BENCH_DATA");
  std::string lData =
      lEnvironment ? std::string(lEnvironment) + "/nesting" : ORLENT_SOURCE_DIR "/../shared/bench-data/nesting";
  std::string lLibrary = ORLENT_NESTING_LIBRARY;
  std::vector<std::string> lOnly;
  double lSearchSeconds = 300.0;
  bool lCpuTime = false;
  double lScale = 100.0;
  bool lQuick = false;
  for (int lArg = 1; lArg < aArgc; ++lArg) {
    const std::string lName = aArgv[lArg];
    if (lName == "--quick") {
      lQuick = true;
    } else if (lName == "--cpu-time") {
      lCpuTime = true;
    } else if (lArg + 1 < aArgc && lName == "--data") {
      lData = aArgv[++lArg];
    } else if (lArg + 1 < aArgc && lName == "--library") {
      lLibrary = aArgv[++lArg];
    } else if (lArg + 1 < aArgc && lName == "--only") {
      lOnly.push_back(aArgv[++lArg]);
    } else if (lArg + 1 < aArgc && lName == "--scale") {
      lScale = std::atof(aArgv[++lArg]);
    } else if (lArg + 1 < aArgc && lName == "--search-seconds") {
      lSearchSeconds = std::atof(aArgv[++lArg]);
    } else {
      std::fprintf(
          stderr,
          "usage: %s [--data DIR] [--library PATH] [--only NAME]... [--search-seconds S] [--cpu-time] [--scale F] "
          "[--quick]\n",
          aArgv[0]);
      return 2;
    }
  }
  if (!Load(lLibrary)) return 1;
  std::vector<Instance> lInstances;
  for (const std::filesystem::directory_entry& lEntry : std::filesystem::directory_iterator(lData)) {
    if (lEntry.path().extension() != ".json") continue;
    const std::string lStem = lEntry.path().stem().string();
    if (!lOnly.empty() && std::find(lOnly.begin(), lOnly.end(), lStem) == lOnly.end()) continue;
    lInstances.push_back(Read(lEntry.path(), lScale));
  }
  std::sort(lInstances.begin(), lInstances.end(),
            [](const Instance& aA, const Instance& aB) { return aA.Name < aB.Name; });
  bool lOk = true;
  for (const Instance& lInstance : lInstances) {
    lOk &= Report(lInstance, "mode 1 by area", Run(lInstance, {1, true, 0.0, 0.0}), 0.0);
    lOk &= Report(lInstance, "mode 1 file order", Run(lInstance, {1, false, 0.0, 0.0}), 0.0);
    if (lScale == 100.0) lOk &= Report(lInstance, "mode 1 kerf 200", Run(lInstance, {1, true, 200.0, 0.0}), 100.0);
  }
  if (lQuick) return lOk ? 0 : 1;
  std::vector<RunResult> lSearches(lInstances.size());
  std::vector<std::thread> lThreads;
  for (size_t lIndex = 0; lIndex < lInstances.size(); ++lIndex)
    lThreads.emplace_back([&, lIndex] {
      lSearches[lIndex] = Run(lInstances[lIndex], {2, false, 0.0, lSearchSeconds, lCpuTime});
    });
  for (std::thread& lThread : lThreads) lThread.join();
  for (size_t lIndex = 0; lIndex < lInstances.size(); ++lIndex)
    lOk &= Report(lInstances[lIndex], "mode 2 search", lSearches[lIndex], 0.0);
  return lOk ? 0 : 1;
}
