// Lines per second through the logger into a log file: one write per line, and with a flush to disk per line.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "uZrLog.h"
#include "uZrLogFileOutput.h"

namespace {

// A fresh folder per run, so that the file starts empty and rotates every 4 MiB as in real use.
class TBenchLog {
 public:
  explicit TBenchLog(bool aSyncEachLine) {
    const char* lTemp = std::getenv("TMPDIR");
    std::string lTemplate = std::string(lTemp != nullptr && *lTemp != '\0' ? lTemp : "/tmp") + "/zrlog-bench-XXXXXX";
    if (mkdtemp(lTemplate.data()) == nullptr) std::abort();
    theFolder = lTemplate;
    theLog.AddOutput(std::make_unique<TZrLogFileOutput>((theFolder / "Log.txt").string(), aSyncEachLine));
  }
  ~TBenchLog() {
    std::error_code lError;
    std::filesystem::remove_all(theFolder, lError);
  }
  TZrLog& Log() { return theLog; }

 private:
  std::filesystem::path theFolder;
  TZrLog theLog;
};

std::unique_ptr<TBenchLog> theBenchLog;  // shared by the threads of one run; made and dropped by thread 0

void LogLines(benchmark::State& aState, bool aSyncEachLine) {
  if (aState.thread_index() == 0) theBenchLog = std::make_unique<TBenchLog>(aSyncEachLine);
  std::int64_t lLine = 0;
  for (auto _ : aState) {  // the loop starts once every thread is here, so the log exists by then
    theBenchLog->Log().Warning("Worker {} finished step {} of plan \"{}\" in {:.3f} s", aState.thread_index(), ++lLine,
                               "Sheet 2800x2070", 0.125);
  }
  aState.SetItemsProcessed(aState.iterations());
  if (aState.thread_index() == 0) theBenchLog.reset();  // the loop ends once every thread has finished
}

void BM_LogLineToFile(benchmark::State& aState) { LogLines(aState, false); }
void BM_LogLineToFileSynced(benchmark::State& aState) { LogLines(aState, true); }

// A message below the level: one comparison, nothing formatted.
void BM_LogFilteredDebug(benchmark::State& aState) {
  TZrLog lLog;
  std::int64_t lLine = 0;
  for (auto _ : aState) {
    lLog.Debug("Worker {} finished step {} of plan \"{}\"", 1, ++lLine, "Sheet 2800x2070");
    benchmark::DoNotOptimize(lLine);
  }
  aState.SetItemsProcessed(aState.iterations());
}

}  // namespace

BENCHMARK(BM_LogLineToFile)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_LogLineToFileSynced)->Threads(1)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LogFilteredDebug);
