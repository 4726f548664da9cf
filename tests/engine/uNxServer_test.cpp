// The job server driven by a real WebSocket client (tests/engine/ws_client.py): the protocol and its error
// replies, a job from its addition to its results with the events in order and the store files, removing a
// queued and a running job, TLS, job ids after a restart, a store kept whole through a kill, a store that cannot
// be written and the message cap.
#include <arpa/inet.h>
#include <fcntl.h>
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
    thePort = FreeTcpPort();
    std::vector<std::string> lArgs{ORLENT_ENGINE_PATH, "-s", "-q", "-p", std::to_string(thePort)};
    lArgs.insert(lArgs.end(), aExtra.begin(), aExtra.end());
    ASSERT_TRUE(theServer.Start(lArgs,
                                {"XDG_DATA_HOME=" + theHome.Path(), "XDG_CONFIG_HOME=" + theHome.Path(),
                                 "XDG_RUNTIME_DIR=" + theHome.Path(), "KV_DYN_METHOD_SWITCH=1"},
                                theHome.File("server.out")));
    ASSERT_TRUE(theServer.WaitUntilAccepts(thePort)) << "the server does not listen";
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
  EXPECT_EQ(lKilled.at("3"), (std::vector<std::string>{"info.json", "input.json"}));

  Start({"-store:" + theStore});
  Client("nextid", Url(), {"4"});
  Stop();
  TFiles lRestarted = StoredJobFiles(theStore);
  std::vector<std::string> lNew = lRestarted.at("4");
  std::erase(lNew, "shapes.json");  // written as the job starts, which may be before or after the stop
  EXPECT_EQ(lNew, (std::vector<std::string>{"info.json"}));
  lRestarted.erase("4");
  EXPECT_EQ(lRestarted, lKilled);
  EXPECT_EQ(ReadAll(lDone / "output.json"), lOutput);
  EXPECT_EQ(ReadAll(std::filesystem::path(theStore) / "2" / "input.json"), lInput2);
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

TEST_F(NxServerInProcess, RefusesJobsWhoseFilesCannotBeStored) {
  // A file where job 1's folder would go.
  std::filesystem::create_directories(theStore);
  std::ofstream(theHome.File("store/1")) << "not a folder";
  TNxServerOptions lOptions;
  lOptions.thePort = 0;
  lOptions.theStorePath = theStore;
  Listen(lOptions);
  Client("storefail", Url());
  std::ifstream lKept(theHome.File("store/1"));
  std::string lText;
  std::getline(lKept, lText);
  EXPECT_EQ(lText, "not a folder");
  EXPECT_TRUE(std::filesystem::exists(theHome.File("store/2/info.json")));
  EXPECT_FALSE(std::filesystem::exists(theHome.File("store/2/input.json")));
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
  for (int i = 0; i < 4; ++i) Request(lServer, R"({"id":1,"cmd":"cmdAddJob","customData":{"n":1}})");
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
