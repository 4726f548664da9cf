// The job server driven by a real WebSocket client (tests/engine/ws_client.py): the protocol and its error
// replies, a job from its addition to its results with the events in order and the store files, removing a
// queued and a running job, TLS, job ids after a restart, a store kept whole through a kill, a store that cannot
// be written and the message cap.
#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/CabinetJob.h"
#include "support/RunProgram.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"
#include "uNxServer.h"
#include "uZrExceptions.h"

extern char** environ;

namespace {

const char* const cPython = "/usr/bin/python3";

using CabinetJob::cConfig;
using CabinetJob::cInput;

std::string ClientScript() { return ORLENT_TEST_CLIENT; }

bool HaveClient() { return RunProgram(cPython, {"-c", "import websockets"}).theExitCode == 0; }

class NxServer : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveClient()) GTEST_SKIP() << "the Python websockets package is not installed";
    theInput = Write("input.json", cInput);
    theConfig = Write("config.json", cConfig);
    theStore = theHome.File("store");
  }
  void TearDown() override { Stop(); }

  std::string Write(const std::string& aName, const std::string& aText) const {
    const std::string lPath = theHome.File(aName);
    std::ofstream(lPath, std::ios::binary) << aText;
    return lPath;
  }

  // Starts the engine program as a job server and waits until it accepts connections.
  void Start(std::vector<std::string> aExtra) {
    const auto lArgs = [&](int aPort) {
      std::vector<std::string> lArgs = theLauncher;
      lArgs.insert(lArgs.end(), {ORLENT_ENGINE_PATH, "-s", "-q", "-p", std::to_string(aPort)});
      lArgs.insert(lArgs.end(), aExtra.begin(), aExtra.end());
      return lArgs;
    };
    thePort = theServer.StartOnFreePort(lArgs,
                                        {"XDG_DATA_HOME=" + theHome.Path(), "XDG_CONFIG_HOME=" + theHome.Path(),
                                         "XDG_RUNTIME_DIR=" + theHome.Path(), "KV_DYN_METHOD_SWITCH=1"},
                                        theHome.File("server.out"));
    ASSERT_NE(thePort, 0) << "the server does not listen";
  }

  // Ctrl+C ends the server loop; the program has to exit by itself.
  void Stop() {
    if (!theServer.Running()) return;
    const std::optional<int> lStatus = theServer.Stop();
    ASSERT_TRUE(lStatus.has_value()) << "the server did not stop on SIGINT";
    EXPECT_TRUE(WIFEXITED(*lStatus) && WEXITSTATUS(*lStatus) == 0) << "status " << *lStatus;
  }

  // An end without any chance to tidy up, as on a crash or a power cut of the process.
  void Kill() {
    const std::optional<int> lStatus = theServer.Kill();
    ASSERT_TRUE(lStatus.has_value());
    EXPECT_TRUE(WIFSIGNALED(*lStatus) && WTERMSIG(*lStatus) == SIGKILL) << "status " << *lStatus;
  }

  std::string Url(const char* aScheme = "ws") const { return fmt::format("{}://127.0.0.1:{}", aScheme, thePort); }

  void Client(const std::string& aScenario, const std::string& aUrl, std::vector<std::string> aArgs = {}) const {
    std::vector<std::string> lArgs{ClientScript(), aScenario, aUrl};
    lArgs.insert(lArgs.end(), aArgs.begin(), aArgs.end());
    const TProgramRun lRun = RunProgram(cPython, lArgs);
    EXPECT_EQ(lRun.theExitCode, 0) << aScenario << ": " << lRun.theStderr << lRun.theStdout;
  }

  TTempDir theHome;
  // What the engine program is started through (a resource limit, say), before its own path.
  std::vector<std::string> theLauncher;
  std::string theInput;
  std::string theConfig;
  std::string theStore;
  int thePort = 0;
  TServerProcess theServer;
};

// Echo, idle status, the error replies and malformed messages that get no reply on a connection that stays usable.
TEST_F(NxServer, AnswersRequestsAndSurvivesMalformedOnes) {
  Start({});
  Client("protocol", Url());
}

// Events in their order to a second client, job info and list, store files; a job's own configuration does not
// reach the next job; a job without input ends without results.
TEST_F(NxServer, RunsJobsToResultsWithEventsAndStore) {
  Start({"-store:" + theStore});
  Client("job", Url(), {theInput, theConfig, theStore});
  Stop();
  // The ids go on after the stored jobs, so no earlier job's folder is written over.
  Start({"-store:" + theStore});
  Client("nextid", Url(), {"4"});
}

std::string ReadAll(const std::filesystem::path& aPath) {
  std::ifstream lFile(aPath, std::ios::binary);
  return {std::istreambuf_iterator<char>(lFile), std::istreambuf_iterator<char>()};
}

// Job folder name -> sorted names of its JSON files; every one of them has to parse as a whole.
std::map<std::string, std::vector<std::string>> StoredJobFiles(const std::string& aStore) {
  std::map<std::string, std::vector<std::string>> lJobs;
  for (const auto& lFolder : std::filesystem::directory_iterator(aStore)) {
    if (lFolder.path().filename() == "store.lock") continue;
    std::vector<std::string>& lNames = lJobs[lFolder.path().filename().string()];
    EXPECT_TRUE(lFolder.is_directory()) << lFolder.path();
    if (!lFolder.is_directory()) continue;
    for (const auto& lFile : std::filesystem::directory_iterator(lFolder.path())) {
      const std::string lName = lFile.path().filename().string();
      if (lFile.path().extension() != ".json") continue;  // a temporary file the kill left behind
      lNames.push_back(lName);
      const TKvJson lValue = TKvJson::parse(ReadAll(lFile.path()), nullptr, false);
      EXPECT_FALSE(lValue.is_discarded()) << lFile.path() << " is not whole JSON";
    }
    std::sort(lNames.begin(), lNames.end());
  }
  return lJobs;
}

// Killed with job 1 done, job 2 running and job 3 queued: every stored file is whole, job 1's results are kept,
// and after a restart new jobs take ids after the stored ones instead of writing into their folders.
TEST_F(NxServer, KeepsTheStoreWholeWhenKilledDuringAJob) {
  Start({"-store:" + theStore});
  Client("crash", Url(), {theInput, theConfig});
  const std::filesystem::path lDone = std::filesystem::path(theStore) / "1";
  const std::string lOutput = ReadAll(lDone / "output.json");
  const std::string lInput2 = ReadAll(std::filesystem::path(theStore) / "2" / "input.json");
  ASSERT_FALSE(lOutput.empty());
  Kill();

  using TFiles = std::map<std::string, std::vector<std::string>>;
  const std::vector<std::string> lAll{"config.json", "info.json", "input.json", "output.json", "shapes.json"};
  const std::vector<std::string> lAdded{"config.json", "info.json", "input.json"};
  const TFiles lKilled = StoredJobFiles(theStore);
  ASSERT_EQ(lKilled.size(), 3u);
  EXPECT_EQ(lKilled.at("1"), lAll);
  // The running job may or may not have written results before the kill.
  std::vector<std::string> lRunning = lKilled.at("2");
  std::erase(lRunning, "output.json");
  std::erase(lRunning, "shapes.json");
  EXPECT_EQ(lRunning, lAdded);
  EXPECT_EQ(lKilled.at("3"), (std::vector<std::string>{"customData.json", "info.json", "input.json"}));

  Start({"-store:" + theStore});
  Client("nextid", Url(), {"4"});
  Stop();
  TFiles lRestarted = StoredJobFiles(theStore);
  std::vector<std::string> lNew = lRestarted.at("4");
  std::erase(lNew, "shapes.json");  // written as the job starts, which may be before or after the stop
  EXPECT_EQ(lNew, (std::vector<std::string>{"customData.json", "info.json", "input.json"}));
  lRestarted.erase("4");
  EXPECT_EQ(lRestarted, lKilled);
  EXPECT_EQ(ReadAll(lDone / "output.json"), lOutput);
  EXPECT_EQ(ReadAll(std::filesystem::path(theStore) / "2" / "input.json"), lInput2);
}

// The input that once overflowed a worker's stack, sent as a job: it ends with every piece placed and the server
// goes on serving.
TEST_F(NxServer, RunsAJobOfManySmallPiecesAndServesOn) {
  Start({});
  Client("many", Url());
}

// Connections that never send a byte hold no client out, not even when there are more of them than the process
// has descriptors: the oldest unfinished handshakes make room and a client is answered at once.
TEST_F(NxServer, IdleConnectionsPastTheDescriptorLimitDoNotLockClientsOut) {
  if (!std::filesystem::exists("/usr/bin/prlimit")) GTEST_SKIP() << "prlimit is not installed";
  theLauncher = {"/usr/bin/prlimit", "--nofile=128", "--"};
  Start({});
  Client("idle", Url(), {"300"});
  // The same with a limit of connections set below the descriptors.
  Stop();
  Start({"-max-connections", "16"});
  Client("idle", Url(), {"300"});
}

// At its limit with every connection in use the server refuses a new one at once, and takes one again as soon as
// a connection closes.
TEST_F(NxServer, RefusesAConnectionPastItsLimitAtOnce) {
  Start({"-max-connections:4"});
  Client("full", Url(), {"4"});
}

TEST(NxServerConnections, DefaultLimitStaysWellBelowTheDescriptorLimit) {
  struct TCase {
    std::uint64_t theDescriptors;
    std::size_t theLimit;
  };
  for (const TCase& c : {TCase{0, 8}, TCase{64, 8}, TCase{128, 32}, TCase{256, 96}, TCase{1024, 480},
                         TCase{65536, 4096}, TCase{std::numeric_limits<std::uint64_t>::max(), 4096}})
    EXPECT_EQ(NxDefaultMaxConnections(c.theDescriptors), c.theLimit) << c.theDescriptors;
}

// Progress goes out about once a second to every client: it carries the job's id and figures, not its custom data.
TEST_F(NxServer, ProgressEventsLeaveTheCustomDataOut) {
  Start({});
  Client("watch", Url(), {theInput});
}

TEST_F(NxServer, RemovesQueuedAndRunningJobs) {
  Start({});
  Client("remove", Url(), {theInput});
}

TEST_F(NxServer, ServesTlsOnlyWhenBothCertificateAndKeyAreGiven) {
  const std::string lCert = theHome.File("cert.pem");
  const std::string lKey = theHome.File("key.pem");
  const TProgramRun lReq =
      RunProgram("/usr/bin/openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                                      "-keyout", lKey, "-out", lCert, "-days", "1"});
  ASSERT_EQ(lReq.theExitCode, 0) << lReq.theStderr;

  for (const std::vector<std::string>& lHalf :
       {std::vector<std::string>{"-cert:" + lCert}, std::vector<std::string>{"-key:" + lKey}}) {
    std::vector<std::string> lArgs{"-s", "-q", "-p", std::to_string(FreeTcpPort())};
    lArgs.insert(lArgs.end(), lHalf.begin(), lHalf.end());
    const TProgramRun lRun = RunProgram(ORLENT_ENGINE_PATH, lArgs, {"XDG_DATA_HOME=" + theHome.Path()});
    EXPECT_EQ(lRun.theExitCode, 1) << lHalf[0];
    EXPECT_NE(lRun.theStderr.find("Both -cert and -key must be given to use TLS!"), std::string::npos)
        << lRun.theStderr;
  }

  Start({"-cert:" + lCert, "-key:" + lKey});
  Client("tls", Url("wss"), {lCert});
}

// The server object alone, in this process: options the command line does not reach.
class NxServerInProcess : public NxServer {
 protected:
  void Listen(const TNxServerOptions& aOptions) {
    theServer = std::make_unique<TNxWebSocketServer>(aOptions);
    thePort = theServer->GetPort();
  }
  void TearDown() override { theServer.reset(); }

  std::unique_ptr<TNxWebSocketServer> theServer;
};

// No engine takes jobs from this server, so every job stays queued.
TEST_F(NxServerInProcess, RefusesJobsPastTheQueueBoundsWithEcQueueFull) {
  TNxServerOptions lOptions;
  lOptions.thePort = 0;
  lOptions.theMaxQueuedJobs = 3;
  lOptions.theMaxQueuedRequestBytes = 4096;
  Listen(lOptions);
  Client("queue", Url(), {"3"});
}

// What a queued job waits with: with a store its input and configuration are read from its folder when it starts
// (they are not held in memory meanwhile), without one its request comes back whole; either is handed over once.
TEST_F(NxServerInProcess, AQueuedJobsRequestIsReadBackWhenItStarts) {
  const std::string lRequest =
      R"({"id":1,"cmd":"cmdAddJob","input":{"pieces":[1]},"config":{"version":3},"maxTime":5,"customData":"c"})";
  for (const bool lWithStore : {true, false}) {
    SCOPED_TRACE(lWithStore ? "with a store" : "without a store");
    TNxServerOptions lOptions;
    lOptions.thePort = 0;
    if (lWithStore) lOptions.theStorePath = theHome.File(fmt::format("store-{}", lWithStore));
    Listen(lOptions);
    std::vector<TKvJson> lEvents;
    ASSERT_TRUE(theServer->HandleRequest(lRequest, "127.0.0.1", lEvents));
    TKvJson lExpected = TKvJson::parse(lRequest);
    if (lWithStore) {
      const std::filesystem::path lInput = std::filesystem::path(lOptions.theStorePath) / "1" / "input.json";
      std::ofstream(lInput, std::ios::binary | std::ios::trunc) << R"({"pieces":[2]})";
      lExpected["input"] = TKvJson::parse(R"({"pieces":[2]})");
      lExpected.erase("customData");
    }
    ASSERT_TRUE(theServer->StartNewJob());
    const std::optional<TKvJson> lMessage = theServer->TakeActiveJobMsg();
    ASSERT_TRUE(lMessage.has_value());
    EXPECT_EQ(*lMessage, lExpected);
    EXPECT_FALSE(theServer->TakeActiveJobMsg()->contains("input")) << "handed over twice";
    theServer->FinalizeActiveJob(ecOK, "");
    if (!lWithStore) continue;
    // A stored input that is gone by the start fails the job with the file's name instead of running it empty.
    ASSERT_TRUE(theServer->HandleRequest(R"({"id":2,"cmd":"cmdAddJob","input":{}})", "127.0.0.1", lEvents));
    const std::filesystem::path lGone = std::filesystem::path(lOptions.theStorePath) / "2" / "input.json";
    std::filesystem::remove(lGone);
    ASSERT_TRUE(theServer->StartNewJob());
    try {
      theServer->TakeActiveJobMsg();
      ADD_FAILURE() << "a job without its stored input was handed over";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(lGone.string()), std::string::npos) << e.Message();
    }
    theServer->FinalizeActiveJob(ecOK, "");
  }
}

TEST_F(NxServerInProcess, ClosesOversizeMessagesWith1009AndServesOthers) {
  TNxServerOptions lOptions;
  lOptions.thePort = 0;
  lOptions.theMaxMessageSize = 4096;
  Listen(lOptions);
  Client("oversize", Url(), {"4096"});
}

TEST_F(NxServerInProcess, ClosesAClientThatTakesNoFrames) {
  TNxServerOptions lOptions;
  lOptions.thePort = 0;
  lOptions.theSendTimeout = std::chrono::milliseconds(300);
  Listen(lOptions);
  Client("stall", Url(), {"300"});
}

TEST_F(NxServerInProcess, PingsASilentClientAndClosesItWhenNoPongComes) {
  TNxServerOptions lOptions;
  lOptions.thePort = 0;
  lOptions.theIdleTimeout = std::chrono::milliseconds(800);
  Listen(lOptions);
  Client("silent", Url(), {"800"});
}

// A client that reads nothing is closed once its waiting frames pass the byte cap, long before the send time-out:
// the second of its 4 MiB replies passes it.
TEST_F(NxServerInProcess, ClosesAClientWhoseWaitingFramesPassTheCap) {
  TNxServerOptions lOptions;
  lOptions.thePort = 0;
  lOptions.theSendTimeout = std::chrono::seconds(60);
  lOptions.theMaxQueuedBytes = 6u << 20;
  Listen(lOptions);
  Client("stall", Url(), {"0"});
}

// An event above the cap is not queued at all, not even for a client that has nothing else waiting.
TEST_F(NxServerInProcess, ClosesTheClientsOfAnEventAboveTheCap) {
  TNxServerOptions lOptions;
  lOptions.thePort = 0;
  lOptions.theMaxQueuedBytes = 1u << 20;
  Listen(lOptions);
  Client("bigevent", Url(), {std::to_string(lOptions.theMaxQueuedBytes)});
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool cPlainAllocator = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool cPlainAllocator = false;
#else
constexpr bool cPlainAllocator = true;
#endif
#else
constexpr bool cPlainAllocator = true;
#endif

// A size of this process from /proc/self/status ("VmRSS", "VmHWM") in bytes; 0 when it is not there.
std::size_t StatusBytes(const std::string& aKey) {
  std::ifstream lStatus("/proc/self/status");
  for (std::string lLine; std::getline(lStatus, lLine);)
    if (lLine.rfind(aKey + ":", 0) == 0) return std::stoull(lLine.substr(aKey.size() + 1)) * 1024;
  return 0;
}

// Sixteen clients that each ask for the list of six finished jobs with 8 MiB of stored custom data and never read:
// the replies that wait for them stay within the bytes all clients may have waiting (the others are refused with
// ecServerBusy before anything is read), so the server does not grow by a list for each of them, and another
// client is answered meanwhile.
TEST_F(NxServerInProcess, KeepsTheRepliesToClientsThatReadNothingWithinTheTotalBound) {
  TNxServerOptions lOptions;
  lOptions.thePort = 0;
  lOptions.theStorePath = theStore;
  lOptions.theMaxTotalQueuedBytes = 64u << 20;
  Listen(lOptions);
  {
    const std::string lAdd = fmt::format(R"({{"id":1,"cmd":"cmdAddJob","input":{{}},"customData":"{}"}})",
                                         std::string(std::size_t{8} << 20, 'x'));
    for (int i = 0; i < 6; ++i) {
      std::vector<TKvJson> lEvents;
      ASSERT_TRUE(theServer->HandleRequest(lAdd, "127.0.0.1", lEvents));
      ASSERT_TRUE(theServer->StartNewJob());
      theServer->TakeActiveJobMsg();
      theServer->FinalizeActiveJob(ecNoResultsFound, "No results found!");
    }
  }
  malloc_trim(0);
  // The peak resident size starts afresh from here.
  const bool lPeakReset = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5");
  const std::size_t lBefore = StatusBytes("VmRSS");
  Client("flood", Url(), {"16"});
  if (!cPlainAllocator || !lPeakReset) GTEST_SKIP() << "the peak resident size tells nothing here";
  // Sixteen lists of 48 MiB would be 768 MiB; one, with what it is made from, is well below 256 MiB.
  EXPECT_LT(StatusBytes("VmHWM") - lBefore, std::size_t{256} << 20)
      << "from " << lBefore << " bytes to a peak of " << StatusBytes("VmHWM");
}

TEST_F(NxServer, RefusesASecondServerOnTheSameStore) {
  Start({"-store:" + theStore});
  const TProgramRun lSecond = RunProgram(
      ORLENT_ENGINE_PATH, {"-s", "-q", "-p", std::to_string(FreeTcpPort()), "-store:" + theStore},
      {"XDG_DATA_HOME=" + theHome.Path(), "XDG_CONFIG_HOME=" + theHome.Path(), "XDG_RUNTIME_DIR=" + theHome.Path()});
  EXPECT_EQ(lSecond.theExitCode, 4);
  EXPECT_NE(lSecond.theStderr.find("is in use by another server."), std::string::npos) << lSecond.theStderr;
  // The first one serves on.
  Client("nextid", Url(), {"1"});
}

}  // namespace

namespace {

// The engine's side of the server without the engine: jobs started and ended by hand, requests by call.
TKvJson Request(TNxWebSocketServer& aServer, const std::string& aText, std::vector<TKvJson>* aEvents = nullptr) {
  std::vector<TKvJson> lEvents;
  const std::optional<std::string> lReply = aServer.HandleRequest(aText, "127.0.0.1", lEvents);
  if (aEvents) *aEvents = lEvents;
  return lReply ? TKvJsonText::Parse(*lReply) : TKvJson();
}

TNxServerOptions StoreOptions(const std::string& aStore) {
  TNxServerOptions lOptions;
  lOptions.thePort = 0;
  lOptions.theStorePath = aStore;
  return lOptions;
}

const char* const cSmallJob = R"({"id":1,"cmd":"cmdAddJob","input":{"pieces":[]}})";

// Every request that is JSON gets an answer: an unusable id is echoed as null, a missing or malformed parameter is
// ecMissingParameter, and a refused job is neither kept nor announced.
TEST(NxServerRequests, AnswersEveryJsonRequest) {
  struct TCase {
    const char* theRequest;
    const char* theReply;  // null: no reply at all
  };
  const TCase lCases[] = {
      {"not json", nullptr},
      {"{", nullptr},
      {"[1,2]", R"({"id":null,"success":false,"errCode":"ecMissingParameter"})"},
      {"17", R"({"id":null,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"cmd":"cmdEcho"})", R"({"id":null,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":"7","cmd":"cmdEcho"})", R"({"id":null,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":{},"cmd":"cmdEcho"})", R"({"id":null,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":1.5,"cmd":"cmdEcho"})", R"({"id":null,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":1e300,"cmd":"cmdEcho"})", R"({"id":null,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":18446744073709551616,"cmd":"cmdEcho"})",
       R"({"id":null,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":9223372036854775808,"cmd":"cmdEcho"})",
       R"({"id":null,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":-3,"cmd":"cmdEcho","data":1})", R"({"id":-3,"success":true,"data":1})"},
      {R"({"id":4.0,"cmd":"cmdEcho","data":1})", R"({"id":4,"success":true,"data":1})"},
      {R"({"id":9223372036854775807,"cmd":"cmdEcho"})", R"({"id":9223372036854775807,"success":true,"data":null})"},
      {R"({"id":5,"cmd":"cmdGetJobInfo","jobId":"../../etc"})",
       R"({"id":5,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":5,"cmd":"cmdGetJobInfo","jobId":true})", R"({"id":5,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":5,"cmd":"cmdRemoveJob","jobId":9223372036854775808})",
       R"({"id":5,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":5,"cmd":"cmdRemoveJob","jobId":2.5})", R"({"id":5,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":5,"cmd":"cmdRemoveJob","jobId":77})", R"({"id":5,"success":false,"errCode":"ecNotFound"})"},
      {R"({"id":6,"cmd":"cmdAddJob"})", R"({"id":6,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":6,"cmd":"cmdAddJob","input":"x"})", R"({"id":6,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":6,"cmd":"cmdAddJob","input":[]})", R"({"id":6,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":6,"cmd":"cmdAddJob","input":{},"config":"x"})",
       R"({"id":6,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":6,"cmd":"cmdAddJob","input":{},"maxTime":0.2})",
       R"({"id":6,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":6,"cmd":"cmdAddJob","input":{},"maxTime":-1})",
       R"({"id":6,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":6,"cmd":"cmdAddJob","input":{},"maxTime":"soon"})",
       R"({"id":6,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":6,"cmd":"cmdAddJob","input":{},"maxCombinations":-5})",
       R"({"id":6,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":6,"cmd":"cmdAddJob","input":{},"allowOverstock":"yes"})",
       R"({"id":6,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":6,"cmd":"cmdAddJob","input":{},"bestSolutionCriterion":"cheapest"})",
       R"({"id":6,"success":false,"errCode":"ecMissingParameter"})"},
      // A key given twice anywhere: which value was meant is not known, so nothing is done.
      {R"({"id":6,"cmd":"cmdAddJob","input":{"pieces":[{"id":1}],"pieces":[]}})",
       R"({"id":6,"success":false,"errCode":"ecMissingParameter"})"},
      {R"({"id":7,"cmd":"cmdEcho","cmd":"cmdListJobs"})", R"({"id":7,"success":false,"errCode":"ecMissingParameter"})"},
  };
  TNxServerOptions lOptions;
  lOptions.thePort = 0;
  TNxWebSocketServer lServer(lOptions);
  for (const TCase& lCase : lCases) {
    std::vector<TKvJson> lEvents;
    std::vector<TKvJson>* lOut = &lEvents;
    const std::optional<std::string> lReply = lServer.HandleRequest(lCase.theRequest, "127.0.0.1", *lOut);
    if (lCase.theReply == nullptr) {
      EXPECT_FALSE(lReply.has_value()) << lCase.theRequest;
      continue;
    }
    ASSERT_TRUE(lReply.has_value()) << lCase.theRequest;
    EXPECT_EQ(TKvJsonText::Parse(*lReply), TKvJson::parse(lCase.theReply)) << lCase.theRequest;
    EXPECT_TRUE(lEvents.empty()) << lCase.theRequest;
  }
  EXPECT_EQ(Request(lServer, R"({"id":1,"cmd":"cmdListJobs"})"),
            TKvJson::parse(R"({"id":1,"success":true,"jobs":[]})"));
  // Whole seconds in any unit are taken.
  EXPECT_EQ(Request(lServer, R"({"id":2,"cmd":"cmdAddJob","input":{},"maxTime":3})")["jobId"], 1);
}

// Job folders are made afresh: a name already taken (a file, a link to somewhere else) is left as it is and the
// job goes to the next id; a store that cannot take the files refuses the job without a trace.
TEST(NxServerStore, MakesEveryJobFolderAfreshAndRefusesJobsItCannotStore) {
  const TTempDir lHome;
  const std::string lStore = lHome.File("store");
  TNxWebSocketServer lServer(StoreOptions(lStore));
  std::ofstream(lHome.File("store/1")) << "not a folder";
  std::filesystem::create_directories(lHome.File("elsewhere"));
  std::filesystem::create_directory_symlink(lHome.File("elsewhere"), lHome.File("store/2"));

  std::vector<TKvJson> lEvents;
  TKvJson lReply = Request(lServer, cSmallJob, &lEvents);
  EXPECT_EQ(lReply["jobId"], 3) << lReply;
  EXPECT_TRUE(std::filesystem::exists(lHome.File("store/3/info.json")));
  EXPECT_TRUE(std::filesystem::is_empty(lHome.File("elsewhere")));
  std::ifstream lKept(lHome.File("store/1"));
  std::string lText;
  std::getline(lKept, lText);
  EXPECT_EQ(lText, "not a folder");

  // The store folder turned into a file: nothing can be stored.
  std::filesystem::rename(lStore, lHome.File("store.away"));
  std::ofstream(lStore) << "in the way";
  lReply = Request(lServer, cSmallJob, &lEvents);
  EXPECT_EQ(lReply, TKvJson::parse(R"({"id":1,"success":false,"errCode":"ecStoreFailed"})"));
  EXPECT_TRUE(lEvents.empty());
  EXPECT_EQ(Request(lServer, R"({"id":2,"cmd":"cmdListJobs"})")["jobs"].size(), 1u);
  std::filesystem::remove(lStore);
  std::filesystem::rename(lHome.File("store.away"), lStore);
  lReply = Request(lServer, cSmallJob, &lEvents);
  EXPECT_EQ(lReply["success"], true) << lReply;
  EXPECT_EQ(lEvents.size(), 2u);

  // One server to a store.
  try {
    TNxWebSocketServer lSecond(StoreOptions(lStore));
    ADD_FAILURE() << "a second server took the store";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), fmt::format("The job store \"{}\" is in use by another server.", lStore));
  }
}

// With a store, a finished job's results and custom data are read back from its folder, not kept in memory.
TEST(NxServerStore, AFinishedJobsResultsAndCustomDataComeFromTheStore) {
  const TTempDir lHome;
  const std::string lStore = lHome.File("store");
  TNxWebSocketServer lServer(StoreOptions(lStore));
  const std::string lBig(100000, 'c');
  Request(lServer, fmt::format(R"({{"id":1,"cmd":"cmdAddJob","input":{{}},"customData":{{"note":"{}"}}}})", lBig));
  ASSERT_TRUE(lServer.StartNewJob());
  ASSERT_TRUE(lServer.TakeActiveJobMsg().has_value());
  EXPECT_EQ(lServer.TakeActiveJobMsg(), TKvJson());  // handed over once
  lServer.SendJobResults(TKvJson::parse(R"({"version":4,"cuttings":[1,2]})"));
  lServer.FinalizeActiveJob(ecOK, "");

  TKvJson lInfo = Request(lServer, R"({"id":2,"cmd":"cmdGetJobInfo","jobId":1})");
  EXPECT_EQ(lInfo["results"], TKvJson::parse(R"({"version":4,"cuttings":[1,2]})"));
  EXPECT_EQ(lInfo["customData"]["note"], lBig);
  // Gone from the store, the job has nothing to answer with: it kept no copy, and says the store failed it.
  std::filesystem::remove(lHome.File("store/1/output.json"));
  std::filesystem::remove(lHome.File("store/1/customData.json"));
  lInfo = Request(lServer, R"({"id":3,"cmd":"cmdGetJobInfo","jobId":1})");
  EXPECT_EQ(lInfo, TKvJson::parse(R"({"id":3,"success":false,"errCode":"ecStoreFailed"})"));
}

// A reply above the bytes one client may have waiting is refused with ecReplyTooLarge before its files are read;
// a smaller one carries the stored text as it was written, escapes and all, so that it reads as what was sent.
TEST(NxServerStore, RefusesAReplyAboveTheClientCapAndSendsStoredTextAsItWasWritten) {
  const TTempDir lHome;
  TNxServerOptions lOptions = StoreOptions(lHome.File("store"));
  lOptions.theMaxQueuedBytes = 400u << 10;
  TNxWebSocketServer lServer(lOptions);
  std::string lNote;
  for (int i = 0; i < 40000; ++i) lNote += "\u00e9/";  // 7 bytes each in the store
  const TKvJson lCustomData =
      TKvJson::parse(fmt::format(R"({{"note":"{}","tail":"\"\\\n\u2028\ud83d\ude00"}})", lNote));
  const TKvJson lResults = TKvJson::parse(R"({"version":4,"cuttings":["\u00fc"]})");
  for (int i = 0; i < 2; ++i) {
    TKvJson lAdd = TKvJson::parse(R"({"id":1,"cmd":"cmdAddJob","input":{}})");
    lAdd["customData"] = lCustomData;
    Request(lServer, lAdd.dump());
    ASSERT_TRUE(lServer.StartNewJob());
    lServer.SendJobResults(lResults);
    lServer.FinalizeActiveJob(ecOK, "");
  }
  // (The values are compared without printing them: a failure shows which, not 280 kB of text.)
  const TKvJson lTooLarge = Request(lServer, R"({"id":2,"cmd":"cmdListJobs"})");
  EXPECT_TRUE(lTooLarge == TKvJson::parse(R"({"id":2,"success":false,"errCode":"ecReplyTooLarge"})"))
      << lTooLarge.dump().substr(0, 100);
  const TKvJson lInfo = Request(lServer, R"({"id":3,"cmd":"cmdGetJobInfo","jobId":2})");
  EXPECT_EQ(lInfo["success"], true);
  EXPECT_TRUE(lInfo["customData"] == lCustomData);
  EXPECT_EQ(lInfo["results"], lResults);
  EXPECT_EQ(lInfo["state"], "sDone");
  // Without the other job the list fits, each job in its place.
  Request(lServer, R"({"id":4,"cmd":"cmdRemoveJob","jobId":1})");
  const TKvJson lList = Request(lServer, R"({"id":5,"cmd":"cmdListJobs"})");
  ASSERT_EQ(lList["jobs"].size(), 1u) << lList.dump().substr(0, 200);
  EXPECT_EQ(lList["jobs"][0]["id"], 2);
  EXPECT_TRUE(lList["jobs"][0]["customData"] == lCustomData);
  EXPECT_EQ(lList["jobs"][0]["state"], "sDone");
}

std::vector<std::int64_t> ListedIds(TNxWebSocketServer& aServer) {
  std::vector<std::int64_t> lIds;
  const TKvJson lReply = Request(aServer, R"({"id":1,"cmd":"cmdListJobs"})");
  for (const TKvJson& lJob : lReply["jobs"]) lIds.push_back(lJob["id"].get<std::int64_t>());
  return lIds;
}

TEST(NxServerJobs, EndsJobsByTheirCodeAndCleansUpFinishedOnesOnItsTimer) {
  TNxServerOptions lOptions;
  lOptions.thePort = 0;
  lOptions.theCleanupInterval = std::chrono::milliseconds(50);
  lOptions.theKeepFinishedJobs = std::chrono::milliseconds(300);
  TNxWebSocketServer lServer(lOptions);
  for (int i = 0; i < 4; ++i) Request(lServer, R"({"id":1,"cmd":"cmdAddJob","input":{},"customData":{"n":1}})");
  ASSERT_EQ(ListedIds(lServer), (std::vector<std::int64_t>{1, 2, 3, 4}));

  // Done, failed, cancelled without error (dropped at once), still queued.
  ASSERT_TRUE(lServer.StartNewJob());
  EXPECT_EQ(lServer.GetActiveJobState(), sPending);
  lServer.FinalizeActiveJob(ecOK, "");
  ASSERT_TRUE(lServer.StartNewJob());
  lServer.FinalizeActiveJob(ecNoResultsFound, "No results found!");
  ASSERT_TRUE(lServer.StartNewJob());
  std::vector<TKvJson> lEvents;
  const TKvJson lRemoved = Request(lServer, R"({"id":2,"cmd":"cmdRemoveJob","jobId":3})", &lEvents);
  EXPECT_EQ(lRemoved, TKvJson::parse(R"({"id":2,"success":true,"customData":{"n":1}})"));
  ASSERT_EQ(lEvents.size(), 2u);
  EXPECT_EQ(lEvents[0], TKvJson::parse(R"({"event":"JobState","jobId":3,"customData":{"n":1},"state":"sCanceled"})"));
  EXPECT_EQ(lServer.GetActiveJobState(), sCanceled);
  lServer.FinalizeActiveJob(ecOK, "");
  EXPECT_EQ(lServer.GetActiveJobState(), sError);  // none active
  EXPECT_EQ(ListedIds(lServer), (std::vector<std::int64_t>{1, 2, 4}));

  const TKvJson lFailed = Request(lServer, R"({"id":3,"cmd":"cmdGetJobInfo","jobId":2})");
  EXPECT_EQ(lFailed["state"], "sError");
  EXPECT_EQ(lFailed["errorCode"], "ecNoResultsFound");
  EXPECT_EQ(lFailed["errorDescription"], "No results found!");
  EXPECT_TRUE(lFailed["results"].is_null());
  const TKvJson lDone = Request(lServer, R"({"id":4,"cmd":"cmdGetJobInfo","jobId":1})");
  EXPECT_EQ(lDone["state"], "sDone");
  EXPECT_EQ(lDone["progress"], 100.0);
  EXPECT_FALSE(lDone.contains("errorCode"));

  // The finished jobs go once their keep time is over; the queued one stays.
  for (int i = 0; i < 100 && ListedIds(lServer).size() != 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ListedIds(lServer), (std::vector<std::int64_t>{4}));
}

}  // namespace
