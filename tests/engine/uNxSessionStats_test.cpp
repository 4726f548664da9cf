// The session statistics: the record document, the delays, the checks of the options, the queue on disk and its
// upload to a local endpoint in fake time (report delay, endpoint down and back, a POST that gets no answer),
// the memory-only mode, the "stats" settings of the configuration file and the engine program with statistics
// on and off.
#include "uNxSessionStats.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "Settings/uTryConfigs.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "uNxConfigLoader.h"
#include "uNxGlobalConfig.h"
#include "uZrExceptions.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A statistics endpoint on 127.0.0.1 that writes every POST it gets as one JSON line (path, content type, raw
// body and the decoded form fields) to a log file. "ok" answers {"success": true}, "refuse" {"success": false},
// "hang" never answers.
const char* const cEndpointScript = R"(import http.server, json, sys, time, urllib.parse
mode, log, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', '0'))).decode('utf-8')
        entry = {'path': self.path, 'contentType': self.headers.get('Content-Type'), 'body': body,
                 'fields': urllib.parse.parse_qs(body)}
        with open(log, 'a') as f:
            f.write(json.dumps(entry) + '\n')
        if mode == 'hang':
            time.sleep(3600)
        reply = json.dumps({'success': mode == 'ok'}).encode()
        self.send_response(200)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    def log_message(self, *args):
        pass
class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
server = Server(('127.0.0.1', port), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

class TFakeEndpoint {
 public:
  // Port 0: a free one.
  TFakeEndpoint(const TTempDir& aDir, const std::string& aMode, int aPort = 0) {
    const std::string lScript = aDir.File("endpoint.py");
    std::ofstream(lScript, std::ios::binary) << cEndpointScript;
    theLog = aDir.File("requests.log");
    int lPipe[2];
    if (::pipe(lPipe) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t lActions;
    posix_spawn_file_actions_init(&lActions);
    posix_spawn_file_actions_adddup2(&lActions, lPipe[1], 1);
    posix_spawn_file_actions_addclose(&lActions, lPipe[0]);
    const std::string lPort = std::to_string(aPort);
    std::vector<std::string> lArgs{"python3", lScript, aMode, theLog, lPort};
    std::vector<char*> lArgv;
    for (std::string& lArg : lArgs) lArgv.push_back(lArg.data());
    lArgv.push_back(nullptr);
    const int lError = posix_spawnp(&thePid, "python3", &lActions, nullptr, lArgv.data(), environ);
    posix_spawn_file_actions_destroy(&lActions);
    ::close(lPipe[1]);
    if (lError != 0) {
      ::close(lPipe[0]);
      throw std::runtime_error("cannot start python3");
    }
    std::string lLine;
    pollfd lPoll{lPipe[0], POLLIN, 0};
    char lChar = 0;
    while (lLine.find('\n') == std::string::npos && ::poll(&lPoll, 1, 10000) > 0 && ::read(lPipe[0], &lChar, 1) == 1)
      lLine += lChar;
    ::close(lPipe[0]);
    thePort = std::atoi(lLine.c_str());
    if (thePort <= 0) {
      Stop();
      throw std::runtime_error("the endpoint did not start");
    }
  }
  ~TFakeEndpoint() { Stop(); }
  TFakeEndpoint(const TFakeEndpoint&) = delete;
  TFakeEndpoint& operator=(const TFakeEndpoint&) = delete;

  void Stop() {
    if (thePid <= 0) return;
    ::kill(thePid, SIGKILL);
    ::waitpid(thePid, nullptr, 0);
    thePid = -1;
  }
  int Port() const { return thePort; }
  std::string Url() const {
    return fmt::format("http://127.0.0.1:{}/index.php?controller=Info&action=SaveSessionStats", thePort);
  }
  // The POSTs received so far (complete log lines only).
  std::vector<TKvJson> Requests() const {
    std::vector<TKvJson> lRequests;
    std::ifstream lStream(theLog, std::ios::binary);
    const std::string lText{std::istreambuf_iterator<char>(lStream), std::istreambuf_iterator<char>()};
    std::size_t lStart = 0;
    for (std::size_t lEnd; (lEnd = lText.find('\n', lStart)) != std::string::npos; lStart = lEnd + 1)
      lRequests.push_back(TKvJsonText::Parse(lText.substr(lStart, lEnd - lStart)));
    return lRequests;
  }

 private:
  pid_t thePid = -1;
  int thePort = 0;
  std::string theLog;
};

template <typename TCondition>
bool WaitFor(TCondition aCondition, std::chrono::milliseconds aLimit = 10s) {
  const auto lDeadline = std::chrono::steady_clock::now() + aLimit;
  while (!aCondition()) {
    if (std::chrono::steady_clock::now() > lDeadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::string ReadText(const fs::path& aPath) {
  std::ifstream lStream(aPath, std::ios::binary);
  return {std::istreambuf_iterator<char>(lStream), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> FilesWith(const fs::path& aDir, const std::string& aExtension) {
  std::vector<fs::path> lFiles;
  std::error_code lError;
  for (fs::directory_iterator lIt(aDir, lError), lEnd; !lError && lIt != lEnd; lIt.increment(lError))
    if (lIt->path().extension() == aExtension) lFiles.push_back(lIt->path());
  return lFiles;
}

std::vector<std::string> Keys(const TKvJson& aObject) {
  std::vector<std::string> lKeys;
  for (const auto& lItem : aObject.items()) lKeys.push_back(lItem.key());
  return lKeys;
}

// A finished job with input and result.
TNxJobStats SampleRecord(std::int64_t aPieces) {
  TNxJobStats s;
  s.RecordId = TNxSessionStats::NewId();
  s.ApplicationVersion = "1.2.3.4";
  s.Outcome = "success";
  s.ErrorCode = "ecOK";
  s.StartedAt = 45000.25;
  s.EndedAt = 45000.5;
  s.ProcessingTimeMs = 1500;
  s.OptimizationTimeMs = 1200;
  s.InputKnown = s.OptimizationStarted = s.ResultKnown = true;
  s.PiecePositions = 2;
  s.PieceQuantity = aPieces;
  s.StockPositions = 1;
  s.StockQuantity = 3;
  s.StandardStockPositions = 4;
  s.PlacedPieceQuantity = aPieces;
  s.UsedStockQuantity = 2;
  s.CombinationCount = 777;
  s.Yield2D = {1000, 600, 300, 100};
  return s;
}

// The clock and random source of the statistics under test; time moves only when the test moves it.
struct TFakeTime {
  std::atomic<double> theNow{45000.5};
  double theRandom = 0.5;

  void Advance(double aSeconds) { theNow = theNow.load() + aSeconds / 86400.0; }
  void Into(TNxStatsOptions& aOptions, const std::shared_ptr<TFakeTime>& aSelf) const {
    aOptions.Clock = [aSelf] { return aSelf->theNow.load(); };
    aOptions.Random = [aSelf] { return aSelf->theRandom; };
  }
};

struct TStateFile {
  std::string theDue;
  std::int64_t theFailures = -1;
};

TStateFile ReadState(const fs::path& aDir) {
  TStateFile lState;
  try {
    const TKvJson lDocument = TKvJsonText::Parse(ReadText(aDir / "state.json"));
    EXPECT_EQ(Keys(lDocument), (std::vector<std::string>{"due", "failures", "dropped", "acknowledgedDrops"}));
    lState.theDue = lDocument["due"].get<std::string>();
    lState.theFailures = lDocument["failures"].get<std::int64_t>();
  } catch (...) {
  }
  return lState;
}

std::string DueText(double aDays) {
  // The same text the statistics write, to the millisecond.
  const std::int64_t lMs = std::llround((aDays - 25569.0) * 86400000.0);
  const std::time_t lSeconds = static_cast<std::time_t>(lMs / 1000);
  std::tm lTm{};
  ::gmtime_r(&lSeconds, &lTm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", lTm.tm_year + 1900, lTm.tm_mon + 1, lTm.tm_mday,
                     lTm.tm_hour, lTm.tm_min, lTm.tm_sec, lMs % 1000);
}

class NxSessionStatsEndpoint : public testing::Test {
 protected:
  NxSessionStatsEndpoint() { theTime->Into(theOptions, theTime); }

  std::unique_ptr<TNxSessionStats> Create(const std::string& aUrl) {
    theOptions.Directory = theQueue.string();
    theOptions.Endpoint = aUrl;
    return std::make_unique<TNxSessionStats>(theOptions);
  }
  // Moves the fake clock on and lets the sender look at it.
  void Advance(TNxSessionStats& aStats, double aSeconds) {
    theTime->Advance(aSeconds);
    aStats.Wake();
  }

  TTempDir theDir;
  fs::path theQueue = theDir.Dir() / "data" / "OrlentEngine";
  std::shared_ptr<TFakeTime> theTime = std::make_shared<TFakeTime>();
  TNxStatsOptions theOptions;
};

}  // namespace

TEST(NxSessionStatsRecord, MembersInTheirOrderWithNullForWhatIsNotKnown) {
  const std::vector<std::string> lOrder{"recordId",
                                        "applicationVersion",
                                        "mode",
                                        "startDate",
                                        "endDate",
                                        "outcome",
                                        "errorCode",
                                        "processingTimeMs",
                                        "optimizationTimeMs",
                                        "inputPiecePositions",
                                        "inputPieceQuantity",
                                        "inputStockPositions",
                                        "inputStockQuantity",
                                        "standardStockPositions",
                                        "placedPieceQuantity",
                                        "usedStockQuantity",
                                        "combinationCount",
                                        "allPiecesPlaced",
                                        "1dStockLengthMm",
                                        "1dUsedLengthMm",
                                        "1dWasteLengthMm",
                                        "1dReusableLengthMm",
                                        "1dWastePercent",
                                        "1dReusableWastePercent",
                                        "2dStockAreaMm2",
                                        "2dUsedAreaMm2",
                                        "2dWasteAreaMm2",
                                        "2dReusableAreaMm2",
                                        "2dWastePercent",
                                        "2dReusableWastePercent"};
  const std::vector<std::string> lInput{"inputPiecePositions", "inputPieceQuantity", "inputStockPositions",
                                        "inputStockQuantity", "standardStockPositions"};
  const std::vector<std::string> lResult{
      "placedPieceQuantity", "usedStockQuantity", "1dStockLengthMm", "1dUsedLengthMm", "1dWasteLengthMm",
      "1dReusableLengthMm",  "2dStockAreaMm2",    "2dUsedAreaMm2",   "2dWasteAreaMm2", "2dReusableAreaMm2"};
  struct TCase {
    const char* theName;
    bool theInput, theStarted, theResult;
  };
  for (const TCase& c : {TCase{"nothing known", false, false, false}, TCase{"input only", true, false, false},
                         TCase{"started, no result", true, true, false}, TCase{"result, no input", false, true, true},
                         TCase{"all known", true, true, true}}) {
    SCOPED_TRACE(c.theName);
    TNxJobStats s = SampleRecord(9);
    s.InputKnown = c.theInput;
    s.OptimizationStarted = c.theStarted;
    s.ResultKnown = c.theResult;
    s.PlacedPieceQuantity = 8;
    const TKvJson lRecord = TNxSessionStats::RecordJson(s);
    EXPECT_EQ(Keys(lRecord), lOrder);
    EXPECT_EQ(lRecord["recordId"], s.RecordId);
    EXPECT_EQ(lRecord["mode"], 0);
    EXPECT_EQ(lRecord["startDate"], "2023-03-15T06:00:00.000Z");
    EXPECT_EQ(lRecord["endDate"], "2023-03-15T12:00:00.000Z");
    EXPECT_EQ(lRecord["processingTimeMs"], 1500);
    for (const std::string& lKey : lInput) EXPECT_EQ(lRecord[lKey].is_null(), !c.theInput) << lKey;
    for (const std::string& lKey : lResult) EXPECT_EQ(lRecord[lKey].is_null(), !c.theResult) << lKey;
    EXPECT_EQ(lRecord["optimizationTimeMs"].is_null(), !c.theStarted);
    EXPECT_EQ(lRecord["combinationCount"].is_null(), !c.theStarted);
    EXPECT_EQ(lRecord["allPiecesPlaced"].is_null(), !(c.theInput && c.theResult));
    // Percentages need a result and a stock total above 0: the 1D total is 0 here.
    EXPECT_TRUE(lRecord["1dWastePercent"].is_null());
    EXPECT_TRUE(lRecord["1dReusableWastePercent"].is_null());
    EXPECT_EQ(lRecord["2dWastePercent"].is_null(), !c.theResult);
    if (c.theResult) {
      EXPECT_DOUBLE_EQ(lRecord["2dWastePercent"].get<double>(), 30.0);
      EXPECT_DOUBLE_EQ(lRecord["2dReusableWastePercent"].get<double>(), 10.0);
      EXPECT_EQ(lRecord["1dStockLengthMm"], 0.0);
      EXPECT_EQ(lRecord["2dStockAreaMm2"], 1000.0);
    }
    if (c.theInput && c.theResult) {
      EXPECT_EQ(lRecord["allPiecesPlaced"], false);  // 8 of 9
    }
  }
  // Dates never set are null.
  const TKvJson lEmpty = TNxSessionStats::RecordJson(TNxJobStats{});
  EXPECT_TRUE(lEmpty["startDate"].is_null());
  EXPECT_TRUE(lEmpty["endDate"].is_null());
}

TEST(NxSessionStatsDelays, ReportMemoryAndRetryDelaysWithClampsAndCap) {
  struct TCase {
    const char* theName;
    double theValue;
    double theExpected;
  };
  for (const TCase& c : {
           TCase{"report r=0", TNxSessionStats::ReportDelaySeconds(0), 10800},
           TCase{"report r=1", TNxSessionStats::ReportDelaySeconds(1), 18000},
           TCase{"report r=0.5", TNxSessionStats::ReportDelaySeconds(0.5), 14400},
           TCase{"report rounded", TNxSessionStats::ReportDelaySeconds(0.00007), 10801},
           TCase{"report r clamped high", TNxSessionStats::ReportDelaySeconds(3), 18000},
           TCase{"report r clamped low", TNxSessionStats::ReportDelaySeconds(-1), 10800},
           TCase{"memory r=0", TNxSessionStats::MemoryReportDelaySeconds(0), 60},
           TCase{"memory r=0.5", TNxSessionStats::MemoryReportDelaySeconds(0.5), 90},
           TCase{"memory r clamped", TNxSessionStats::MemoryReportDelaySeconds(2), 120},
           TCase{"retry 0 failures", TNxSessionStats::RetryDelaySeconds(0, 0.5), 300},
           TCase{"retry 1 failure", TNxSessionStats::RetryDelaySeconds(1, 0.5), 300},
           TCase{"retry 2 failures", TNxSessionStats::RetryDelaySeconds(2, 0.5), 600},
           TCase{"retry 5 failures", TNxSessionStats::RetryDelaySeconds(5, 0.5), 4800},
           TCase{"retry 6 failures", TNxSessionStats::RetryDelaySeconds(6, 0.5), 9600},
           TCase{"retry 7 failures: capped", TNxSessionStats::RetryDelaySeconds(7, 0.5), 14400},
           TCase{"retry 100 failures: capped", TNxSessionStats::RetryDelaySeconds(100, 0.5), 14400},
           TCase{"retry negative failures", TNxSessionStats::RetryDelaySeconds(-3, 0.5), 300},
           TCase{"retry r=0", TNxSessionStats::RetryDelaySeconds(2, 0), 480},
           TCase{"retry r=1", TNxSessionStats::RetryDelaySeconds(2, 1), 720},
           TCase{"retry cap then r=1", TNxSessionStats::RetryDelaySeconds(9, 1), 17280},
           TCase{"retry r clamped", TNxSessionStats::RetryDelaySeconds(1, -5), 240},
           TCase{"retry r NaN", TNxSessionStats::RetryDelaySeconds(1, std::nan("")), 240},
       }) {
    EXPECT_DOUBLE_EQ(c.theValue, c.theExpected) << c.theName;
  }
}

TEST(NxSessionStatsOptions, RefusesABadDirectoryAndTouchesNothingWhenInactive) {
  TTempDir lDir;
  for (const std::string& lDirectory : {std::string("relative/stats"), std::string()}) {
    TNxStatsOptions lOptions;
    lOptions.Directory = lDirectory;
    lOptions.Endpoint = "http://127.0.0.1:9/";
    try {
      TNxSessionStats lStats(lOptions);
      ADD_FAILURE() << "accepted \"" << lDirectory << "\"";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Telemetry requires an absolute local data directory");
    }
  }
  std::ofstream(lDir.File("file")) << "x";
  TNxStatsOptions lBelowFile;
  lBelowFile.Directory = lDir.File("file") + "/stats";
  lBelowFile.Endpoint = "http://127.0.0.1:9/";
  try {
    TNxSessionStats lStats(lBelowFile);
    ADD_FAILURE() << "made a folder below a file";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot create telemetry directory");
  }

  // Without an endpoint: no folder, no file, no thread; records are only counted.
  TNxStatsOptions lOff;
  lOff.Directory = lDir.File("off");
  TNxSessionStats lStats(lOff);
  EXPECT_FALSE(lStats.Active());
  lStats.Enqueue(SampleRecord(1));
  lStats.Wake();
  lStats.Shutdown(true, 2000);
  EXPECT_EQ(lStats.EnqueuedCount(), 1);
  EXPECT_FALSE(fs::exists(lDir.File("off")));
  EXPECT_FALSE(TNxSessionStats().Active());
}

TEST_F(NxSessionStatsEndpoint, PostsTheQueuedBatchAsAFormFieldWhenTheReportIsDue) {
  TFakeEndpoint lEndpoint(theDir, "ok");
  auto lStats = Create(lEndpoint.Url());
  const double lStart = theTime->theNow;
  // The first look at the folder makes the state: the report is due 14400 s (r = 0.5) from now.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(theQueue / "state.json"); }));
  EXPECT_TRUE(fs::exists(theQueue / ".disk.lock"));
  EXPECT_TRUE(fs::exists(theQueue / ".send.lock"));
  EXPECT_EQ(ReadState(theQueue).theDue, DueText(lStart + 14400 / 86400.0));
  const TNxJobStats lFirst = SampleRecord(5);
  const TNxJobStats lSecond = SampleRecord(6);
  lStats->Enqueue(lFirst);
  lStats->Enqueue(lSecond);
  // The writer takes what waits when it wakes: the two records in one batch file, or in two when it woke between
  // them.
  const auto lQueuedJobs = [&] {
    std::size_t lJobs = 0;
    for (const fs::path& lBatch : FilesWith(theQueue, ".batch")) {
      try {
        lJobs += TKvJsonText::Parse(ReadText(lBatch))["payload"]["jobs"].size();
      } catch (const Exception&) {
      }
    }
    return lJobs;
  };
  ASSERT_TRUE(WaitFor([&] { return lQueuedJobs() == 2; }));
  const std::size_t lBatchCount = FilesWith(theQueue, ".batch").size();
  for (const fs::path& lBatch : FilesWith(theQueue, ".batch"))
    EXPECT_TRUE(lBatch.filename().string().starts_with("20230315120000000-")) << lBatch;
  Advance(*lStats, 14399);
  ASSERT_TRUE(WaitFor([&] { return lStats->WakeAnswered(); }));
  EXPECT_TRUE(lEndpoint.Requests().empty());  // not due yet

  Advance(*lStats, 2);
  ASSERT_TRUE(
      WaitFor([&] { return FilesWith(theQueue, ".batch").empty() && lEndpoint.Requests().size() >= lBatchCount; }));
  const std::vector<TKvJson> lRequests = lEndpoint.Requests();
  ASSERT_EQ(lRequests.size(), lBatchCount) << "one POST per batch file";
  std::vector<std::string> lJobs;
  for (const TKvJson& lRequest : lRequests) {
    EXPECT_EQ(lRequest["path"], "/index.php?controller=Info&action=SaveSessionStats");
    EXPECT_EQ(lRequest["contentType"], "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_TRUE(lRequest["body"].get<std::string>().starts_with("aStats="));
    ASSERT_EQ(Keys(lRequest["fields"]), std::vector<std::string>{"aStats"});
    const TKvJson lBatch = TKvJsonText::Parse(lRequest["fields"]["aStats"][0].get<std::string>());
    EXPECT_EQ(Keys(lBatch),
              (std::vector<std::string>{"schemaVersion", "source", "batchId", "droppedRecordCount", "jobs"}));
    EXPECT_EQ(lBatch["schemaVersion"], TNxSessionStats::SchemaVersion);
    EXPECT_EQ(lBatch["source"], "OrlentEngine");
    EXPECT_EQ(lBatch["droppedRecordCount"], 0);
    for (const TKvJson& lJob : lBatch["jobs"]) lJobs.push_back(lJob.dump());
  }
  // Each record once (two batch files of the same moment go in either order).
  if (lBatchCount > 1) std::sort(lJobs.begin(), lJobs.end());
  std::vector<std::string> lExpected{TNxSessionStats::RecordJson(lFirst).dump(),
                                     TNxSessionStats::RecordJson(lSecond).dump()};
  if (lBatchCount > 1) std::sort(lExpected.begin(), lExpected.end());
  EXPECT_EQ(lJobs, lExpected);
  // The next report is due a report delay after this one.
  EXPECT_TRUE(WaitFor([&] { return ReadState(theQueue).theDue == DueText(theTime->theNow + 14400 / 86400.0); }));
  lStats->Shutdown(true, 2000);
  EXPECT_TRUE(FilesWith(theQueue, ".tmp").empty());
}

TEST_F(NxSessionStatsEndpoint, RecordsStayOnDiskWhileTheEndpointIsDownAndGoWhenItIsBack) {
  int lPort = 0;
  {
    TFakeEndpoint lProbe(theDir, "ok");
    lPort = lProbe.Port();
  }  // nothing listens there now
  auto lStats = Create(fmt::format("http://127.0.0.1:{}/stats", lPort));
  const TNxJobStats lRecord = SampleRecord(3);
  lStats->Enqueue(lRecord);
  ASSERT_TRUE(WaitFor([&] { return FilesWith(theQueue, ".batch").size() == 1; }));

  Advance(*lStats, 14401);
  ASSERT_TRUE(WaitFor([&] { return ReadState(theQueue).theFailures == 1; }));
  EXPECT_EQ(ReadState(theQueue).theDue, DueText(theTime->theNow + 300 / 86400.0));
  EXPECT_EQ(FilesWith(theQueue, ".batch").size(), 1u);

  // Still down at the retry: the delay doubles.
  Advance(*lStats, 301);
  ASSERT_TRUE(WaitFor([&] { return ReadState(theQueue).theFailures == 2; }));
  EXPECT_EQ(ReadState(theQueue).theDue, DueText(theTime->theNow + 600 / 86400.0));

  // A record of a later job joins the queue meanwhile; both go once the endpoint is back and the retry is due.
  const TNxJobStats lLater = SampleRecord(4);
  theTime->Advance(1);
  lStats->Enqueue(lLater);
  ASSERT_TRUE(WaitFor([&] { return FilesWith(theQueue, ".batch").size() == 2; }));
  TFakeEndpoint lEndpoint(theDir, "ok", lPort);
  Advance(*lStats, 300);
  ASSERT_TRUE(WaitFor([&] { return lStats->WakeAnswered(); }));
  EXPECT_TRUE(lEndpoint.Requests().empty());  // the retry is not due yet
  Advance(*lStats, 300);
  ASSERT_TRUE(WaitFor([&] { return FilesWith(theQueue, ".batch").empty() && lEndpoint.Requests().size() >= 2; }));
  const std::vector<TKvJson> lRequests = lEndpoint.Requests();
  ASSERT_EQ(lRequests.size(), 2u);
  std::vector<TKvJson> lJobs;
  for (const TKvJson& lRequest : lRequests) {
    const TKvJson lBatch = TKvJsonText::Parse(lRequest["fields"]["aStats"][0].get<std::string>());
    for (const TKvJson& lJob : lBatch["jobs"]) lJobs.push_back(lJob);
  }
  EXPECT_EQ(lJobs, (std::vector<TKvJson>{TNxSessionStats::RecordJson(lRecord), TNxSessionStats::RecordJson(lLater)}));
  EXPECT_TRUE(WaitFor([&] { return ReadState(theQueue).theFailures == 0; }));
  lStats->Shutdown(true, 2000);
}

TEST_F(NxSessionStatsEndpoint, AReplyWithoutSuccessKeepsTheBatchForARetry) {
  TFakeEndpoint lEndpoint(theDir, "refuse");
  auto lStats = Create(lEndpoint.Url());
  lStats->Enqueue(SampleRecord(2));
  ASSERT_TRUE(WaitFor([&] { return FilesWith(theQueue, ".batch").size() == 1; }));
  Advance(*lStats, 14401);
  ASSERT_TRUE(WaitFor([&] { return ReadState(theQueue).theFailures == 1; }));
  EXPECT_EQ(lEndpoint.Requests().size(), 1u);
  EXPECT_EQ(FilesWith(theQueue, ".batch").size(), 1u);
  lStats->Shutdown(true, 2000);
}

TEST_F(NxSessionStatsEndpoint, ShutdownAbandonsAPostThatGetsNoAnswer) {
  TFakeEndpoint lEndpoint(theDir, "hang");
  auto lStats = Create(lEndpoint.Url());
  lStats->Enqueue(SampleRecord(2));
  ASSERT_TRUE(WaitFor([&] { return FilesWith(theQueue, ".batch").size() == 1; }));
  Advance(*lStats, 14401);
  ASSERT_TRUE(WaitFor([&] { return lEndpoint.Requests().size() == 1; }));
  // A later record is still written on the way out.
  lStats->Enqueue(SampleRecord(3));
  const auto lBefore = std::chrono::steady_clock::now();
  lStats->Shutdown(true, 2000);
  // Loose bound: the POST is cut off at once rather than waited for (the request itself would take 30 s).
  EXPECT_LT(std::chrono::steady_clock::now() - lBefore, 1500ms);
  EXPECT_EQ(FilesWith(theQueue, ".batch").size(), 2u);
  EXPECT_EQ(ReadState(theQueue).theFailures, 0);  // an abandoned POST is no failure of the endpoint
}

TEST_F(NxSessionStatsEndpoint, MemoryOnlyKeepsNoFileAndFirstSendsAMinuteOrTwoAfterCreation) {
  TFakeEndpoint lEndpoint(theDir, "ok");
  theOptions.MemoryOnly = true;
  theOptions.Directory.clear();
  theOptions.Endpoint = lEndpoint.Url();
  TNxSessionStats lStats(theOptions);
  const TNxJobStats lRecord = SampleRecord(7);
  lStats.Enqueue(lRecord);
  // The writer hands the record over on its own thread: a report time that came first would find nothing to send.
  ASSERT_TRUE(WaitFor([&] { return lStats.StoredCount() == 1; }));
  Advance(lStats, 89);  // due after 90 s with r = 0.5
  ASSERT_TRUE(WaitFor([&] { return lStats.WakeAnswered(); }));
  EXPECT_TRUE(lEndpoint.Requests().empty());
  Advance(lStats, 2);
  ASSERT_TRUE(WaitFor([&] { return lEndpoint.Requests().size() == 1; }));
  const TKvJson lBatch = TKvJsonText::Parse(lEndpoint.Requests()[0]["fields"]["aStats"][0].get<std::string>());
  EXPECT_EQ(lBatch["jobs"], TKvJson::array({TNxSessionStats::RecordJson(lRecord)}));
  lStats.Shutdown(true, 2000);
  EXPECT_FALSE(fs::exists(theQueue));
}

TEST(NxSessionStatsConfig, TheStatsGroupAloneIsReadWhateverTheOtherGroupsHold) {
  TNxGlobalConfig lConfig("");
  lConfig.SetDefaults();
  std::istringstream lV2(R"({"version": 3, "profiles": [{"name": "x", "active": true}],
    "stats": {"allowSessionStats": true, "endpoint": "https://stats.example/index.php"}})");
  TNxConfigLoader::LoadStats(lV2, lConfig);
  EXPECT_TRUE(lConfig.GetStats()->AllowSessionStats);
  EXPECT_EQ(lConfig.GetStats()->Endpoint, "https://stats.example/index.php");
  EXPECT_EQ(lConfig.GetTryConfigs()->Count(), 0);  // profiles untouched

  std::istringstream lV1(R"({"AllowSessionStats": false})");
  TNxConfigLoader::LoadStats(lV1, lConfig);
  EXPECT_FALSE(lConfig.GetStats()->AllowSessionStats);
  EXPECT_EQ(lConfig.GetStats()->Endpoint, "https://stats.example/index.php");

  std::istringstream lBad(R"({"version": 2, "stats": {"endpoint": 5}})");
  EXPECT_THROW(TNxConfigLoader::LoadStats(lBad, lConfig), Exception);
  std::istringstream lNotJson("[1]");
  EXPECT_THROW(TNxConfigLoader::LoadStats(lNotJson, lConfig), Exception);

  // The full reader takes the endpoint with the general settings.
  TNxGlobalConfig lFull("");
  lFull.SetDefaults();
  std::istringstream lGeneral(R"({"version": 3, "stats": {"endpoint": "http://127.0.0.1:1/"}})");
  TNxConfigLoader::Load(lGeneral, lFull, {cpConfig});
  EXPECT_EQ(lFull.GetStats()->Endpoint, "http://127.0.0.1:1/");
}

// ---- The engine program ----

namespace {

const char* const cInput = R"({
  "defaultUnits": {"length": "mm"},
  "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
  "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4}],
  "stock": [{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 2}],
  "pieces": [{"id": 1, "materialId": 10, "length": 720, "width": 560, "quantity": 6}]
})";

class NxSessionStatsProgram : public testing::Test {
 protected:
  NxSessionStatsProgram() { std::ofstream(theDir.File("input.json"), std::ios::binary) << cInput; }

  std::string Config(const std::string& aStats) const {
    const std::string lPath = theDir.File("config.json");
    std::ofstream(lPath, std::ios::binary) << R"({"version": 3, "profiles": [{"name": "quick", "active": true,
             "limits": {"variant": {"maxTime": {"enabled": true, "limit": 1}}}}], "stats": )"
                                           << aStats << "}";
    return lPath;
  }
  TProgramRun RunJob(const std::string& aConfig) const {
    return RunProgram(ORLENT_ENGINE_PATH,
                      {"-q", "-c:" + aConfig, "-i:" + theDir.File("input.json"), "-o:" + theDir.File("out.json")},
                      {"XDG_DATA_HOME=" + theDir.File("home"), "XDG_CONFIG_HOME=" + theDir.File("home")});
  }
  // The data folder of the program.
  fs::path Data() const { return theDir.Dir() / "home" / "Brisold" / "OrlentEngine"; }

  TTempDir theDir;
};

}  // namespace

TEST_F(NxSessionStatsProgram, ARunAgainstAnEndpointThatNeverAnswersEndsSoonAfterTheJob) {
  TFakeEndpoint lEndpoint(theDir, "hang");
  // A batch of an earlier run, due for sending now.
  fs::create_directories(Data());
  std::ofstream(Data() / "state.json")
      << R"({"due": "2001-01-01T00:00:00.000Z", "failures": 0, "dropped": 0, "acknowledgedDrops": 0})";
  TKvJson lQueued{{"createdUtc", "2001-01-01T00:00:00.000Z"},
                  {"payload",
                   {{"schemaVersion", 1},
                    {"source", "OrlentEngine"},
                    {"batchId", "{1}"},
                    {"droppedRecordCount", 0},
                    {"jobs", TKvJson::array({TNxSessionStats::RecordJson(SampleRecord(1))})}}}};
  std::ofstream(Data() / "20010101000000000-earlier.batch") << lQueued.dump();

  const std::string lConfig =
      Config(fmt::format(R"({{"allowSessionStats": true, "endpoint": "{}"}})", lEndpoint.Url()));
  const TProgramRun lRun = RunJob(lConfig);
  const auto lEnded = std::chrono::system_clock::now();
  ASSERT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
  EXPECT_EQ(lRun.theStderr, "");
  // The output is written just before the job ends: the process ends within the shutdown limit (2 s) of it.
  const auto lJobEnd = std::chrono::file_clock::to_sys(fs::last_write_time(theDir.File("out.json")));
  EXPECT_LT(lEnded - lJobEnd, 3500ms);
  // The earlier batch was on its way (the endpoint may log it a little after the process ended) and stays queued;
  // this run's record was written on the way out.
  ASSERT_TRUE(WaitFor([&] { return !lEndpoint.Requests().empty(); }));
  ASSERT_EQ(lEndpoint.Requests().size(), 1u);
  const std::vector<fs::path> lBatches = FilesWith(Data(), ".batch");
  ASSERT_EQ(lBatches.size(), 2u);
  bool lFoundThisRun = false;
  for (const fs::path& lBatch : lBatches) {
    const TKvJson lDocument = TKvJsonText::Parse(ReadText(lBatch));
    const TKvJson& lJobs = lDocument["payload"]["jobs"];
    ASSERT_EQ(lJobs.size(), 1u);
    if (lJobs[0]["applicationVersion"] == "1.2.3.4") continue;
    lFoundThisRun = true;
    EXPECT_EQ(lJobs[0]["outcome"], "success");
    EXPECT_EQ(lJobs[0]["mode"], 0);
    EXPECT_EQ(lJobs[0]["inputPieceQuantity"], 6);
    EXPECT_EQ(lJobs[0]["allPiecesPlaced"], true);
  }
  EXPECT_TRUE(lFoundThisRun);
}

TEST_F(NxSessionStatsProgram, NothingIsKeptOrSentWhenStatisticsAreOffOrHaveNoEndpoint) {
  TFakeEndpoint lEndpoint(theDir, "ok");
  for (const std::string& lStats :
       {fmt::format(R"({{"allowSessionStats": false, "endpoint": "{}"}})", lEndpoint.Url()),
        std::string(R"({"allowSessionStats": true})"), std::string(R"({"allowSessionStats": true, "endpoint": ""})")}) {
    SCOPED_TRACE(lStats);
    const TProgramRun lRun = RunJob(Config(lStats));
    EXPECT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
    for (const char* lName : {"state.json", ".disk.lock", ".send.lock"}) EXPECT_FALSE(fs::exists(Data() / lName));
    EXPECT_TRUE(FilesWith(Data(), ".batch").empty());
  }
  EXPECT_TRUE(lEndpoint.Requests().empty());
}

TEST_F(NxSessionStatsProgram, ServerModeTakesTheStatsGroupOfTheConfigFile) {
  // A port that is taken ends the server at its start, after the engine and its statistics were made.
  const int lTaken = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in lAddress{};
  lAddress.sin_family = AF_INET;
  lAddress.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(lTaken, reinterpret_cast<sockaddr*>(&lAddress), sizeof(lAddress)), 0);
  ::listen(lTaken, 1);
  socklen_t lLength = sizeof(lAddress);
  ::getsockname(lTaken, reinterpret_cast<sockaddr*>(&lAddress), &lLength);
  const std::string lPort = std::to_string(ntohs(lAddress.sin_port));
  const auto lRun = [&](std::vector<std::string> aArgs) {
    aArgs.insert(aArgs.begin(), {"-q", "-s", "-p", lPort});
    return RunProgram(ORLENT_ENGINE_PATH, aArgs,
                      {"XDG_DATA_HOME=" + theDir.File("home"), "XDG_CONFIG_HOME=" + theDir.File("home")});
  };
  EXPECT_EQ(lRun({}).theExitCode, 4);
  EXPECT_FALSE(fs::exists(Data() / ".disk.lock"));
  // Only the "stats" group is taken: the profile list of this file is not a server's concern.
  EXPECT_EQ(lRun({"-c:" + Config(R"({"allowSessionStats": true, "endpoint": "http://127.0.0.1:9/"})")}).theExitCode, 4);
  EXPECT_TRUE(fs::exists(Data() / ".disk.lock"));
  EXPECT_TRUE(fs::exists(Data() / ".send.lock"));
  ::close(lTaken);
}
