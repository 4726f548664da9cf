// A job server program and a WebSocket client: a job whose every task fails ends in error with the cause; the
// results of a plan that cannot place every piece count the pieces placed and left and list those left; the
// belt-roll example gives the server the layouts it gives the command line; input that "velmar" cannot honour fails
// the job with the text the command line reports.
#include <chrono>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "Json/uKvJsonText.h"
#include "support/RunProgram.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"
#include "support/VelmarRefusedJobs.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

const char* const cConfig = R"({"version": 3, "profiles": [{"name": "quick", "active": true,
  "limits": {"single": {"maxTime": {"enabled": true, "limit": 1}},
             "variant": {"maxTime": {"enabled": true, "limit": 2}},
             "profile": {"maxTime": {"enabled": true, "limit": 3}}}}]})";

// One board that takes one of the large pieces: two are left, and the piece of a material without stock.
const char* const cShortInput = R"({
  "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
  "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4},
                {"id": 11, "title": "Unstocked", "kind": "2d", "thickness": 8, "deviceId": 1}],
  "stock": [{"id": 100, "materialId": 10, "length": 1000, "width": 1000, "quantity": 1}],
  "pieces": [{"id": 1, "materialId": 10, "length": 600, "width": 600, "quantity": 3},
             {"id": 2, "materialId": 11, "length": 100, "width": 100, "quantity": 2}]})";

// A plain connection that sends requests and reads every frame, events included.
class TClient {
 public:
  explicit TClient(int aPort) : theWs(theIo) {
    beast::get_lowest_layer(theWs).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), aPort));
    beast::get_lowest_layer(theWs).expires_after(std::chrono::seconds(30));
    theWs.handshake("127.0.0.1", "/");
  }
  void Send(const TKvJson& aRequest) { theWs.write(asio::buffer(aRequest.dump())); }
  // The next frame that aMatch accepts; frames before it are passed over. Null after 30 s without one.
  template <typename TMatch>
  TKvJson WaitFor(TMatch&& aMatch) {
    const auto lUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < lUntil) {
      beast::flat_buffer lBuffer;
      beast::get_lowest_layer(theWs).expires_at(lUntil);
      theWs.read(lBuffer);
      TKvJson lFrame = TKvJson::parse(beast::buffers_to_string(lBuffer.data()));
      if (aMatch(lFrame)) return lFrame;
    }
    return nullptr;
  }

 private:
  asio::io_context theIo;
  beast::websocket::stream<beast::tcp_stream> theWs;
};

class OrlentEngineServerJobOutcome : public testing::Test {
 protected:
  void SetUp() override {
    thePort = FreeTcpPort();
    ASSERT_TRUE(theServer.Start({ORLENT_ENGINE_PATH, "-s", "-q", "-p", std::to_string(thePort)},
                                {"XDG_DATA_HOME=" + theHome.Path(), "XDG_CONFIG_HOME=" + theHome.Path(),
                                 "XDG_RUNTIME_DIR=" + theHome.Path(), "KV_DYN_METHOD_SWITCH=1"},
                                theHome.File("server.out")));
    ASSERT_TRUE(theServer.WaitUntilAccepts(thePort));
  }
  void TearDown() override { theServer.Stop(); }

  // Adds the job and waits for the event that ends it: JobResults, or JobState with sError.
  TKvJson RunJob(TClient& aClient, const TKvJson& aInput, std::int64_t aJobId, const char* aConfig = cConfig) {
    aClient.Send({{"id", aJobId}, {"cmd", "cmdAddJob"}, {"config", TKvJson::parse(aConfig)}, {"input", aInput}});
    return aClient.WaitFor([&](const TKvJson& aFrame) {
      return aFrame.value("jobId", -1) == aJobId &&
             (aFrame.value("event", "") == "JobResults" ||
              (aFrame.value("event", "") == "JobState" && aFrame.value("state", "") == "sError"));
    });
  }

  TTempDir theHome;
  TServerProcess theServer;
  int thePort = 0;
};

TEST_F(OrlentEngineServerJobOutcome, AJobWhoseEveryTaskFailsEndsInErrorWithTheCause) {
  TClient lClient(thePort);
  TKvJson lInput = TKvJson::parse(cShortInput);
  lInput["materials"][0]["algorithm"] = "no-such-method";
  lInput["materials"].erase(1);
  lInput["pieces"].erase(1);
  const TKvJson lEnd = RunJob(lClient, lInput, 1);
  EXPECT_EQ(lEnd.value("state", ""), "sError") << lEnd.dump();
  lClient.Send({{"id", 2}, {"cmd", "cmdGetJobInfo"}, {"jobId", 1}});
  const TKvJson lInfo = lClient.WaitFor([](const TKvJson& aFrame) { return aFrame.value("id", -1) == 2; });
  EXPECT_EQ(lInfo.value("errorCode", ""), "ecUnexpectedException") << lInfo.dump();
  EXPECT_EQ(lInfo.value("errorDescription", ""), "Exception: Unknown algorithm type!") << lInfo.dump();
}

TEST_F(OrlentEngineServerJobOutcome, TheResultsOfAShortPlanSayWhichPiecesItLeaves) {
  TClient lClient(thePort);
  const TKvJson lEnd = RunJob(lClient, TKvJson::parse(cShortInput), 1);
  ASSERT_EQ(lEnd.value("event", ""), "JobResults") << lEnd.dump();
  const TKvJson& lStatistics = lEnd["results"]["statistics"];
  EXPECT_EQ(lStatistics["usedPieceCount"], 1);
  EXPECT_EQ(lStatistics["leftPieceCount"], 4);
  EXPECT_EQ(lStatistics["leftPieces"], TKvJson::parse(R"([{"pieceId":1,"quantity":2},{"pieceId":2,"quantity":2}])"));
}

// A job whose configuration holds a large-stock setting of the sheet-order search out of its range ends in error with
// the setting's message; the server runs the next job with a sound configuration to its results.
TEST_F(OrlentEngineServerJobOutcome, AJobWithASheetOrderSearchSettingOutOfRangeFailsWithItsMessage) {
  TClient lClient(thePort);
  const std::string lConfig =
      R"({"version": 3, "internals": {"sheetOrderSearch": {"largeStockArea": 300, "hugeStockArea": 200}}})";
  const TKvJson lEnd = RunJob(lClient, TKvJson::parse(cShortInput), 1, lConfig.c_str());
  ASSERT_FALSE(lEnd.is_null());
  EXPECT_EQ(lEnd.value("state", ""), "sError") << lEnd.dump();
  lClient.Send({{"id", 2}, {"cmd", "cmdGetJobInfo"}, {"jobId", 1}});
  const TKvJson lInfo = lClient.WaitFor([](const TKvJson& aFrame) { return aFrame.value("id", -1) == 2; });
  EXPECT_NE(lInfo.value("errorDescription", "")
                .find("internals.sheetOrderSearch.hugeStockArea must not be smaller than largeStockArea (a huge "
                      "stock is also a large one)."),
            std::string::npos)
      << lInfo.dump();
  const TKvJson lNext = RunJob(lClient, TKvJson::parse(cShortInput), 2);
  EXPECT_EQ(lNext.value("event", ""), "JobResults") << lNext.dump();
}

// A job's configuration may lower the server's input limits for that job, never raise them: the server's own
// bound on the pieces holds against a job that asks for more, and the next job has the server's limit again.
TEST_F(OrlentEngineServerJobOutcome, AJobsConfigurationCannotRaiseTheServersInputLimits) {
  struct TCase {
    const char* theWhat;
    std::int64_t theAsked;  // 0: no "internals"
    std::int64_t theQuantity;
    const char* theError;  // null: the job runs
  };
  const TCase lCases[] = {
      {"raised above the server's", 100'000'000, 10'000'001,
       "pieces[0] (id 1): piece 1: the total quantity of all pieces exceeds internals.maxTotalPieceQuantity "
       "(10000000)."},
      {"lowered", 5, 6,
       "pieces[0] (id 1): piece 1: the total quantity of all pieces exceeds internals.maxTotalPieceQuantity (5)."},
      {"lowered, kept", 5, 5, nullptr},
      {"the server's again", 0, 10'000'001,
       "pieces[0] (id 1): piece 1: the total quantity of all pieces exceeds internals.maxTotalPieceQuantity "
       "(10000000)."},
  };
  TClient lClient(thePort);
  std::int64_t lJobId = 0;
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theWhat);
    TKvJson lConfig = TKvJson::parse(cConfig);
    if (lCase.theAsked != 0) lConfig["internals"]["maxTotalPieceQuantity"] = lCase.theAsked;
    TKvJson lInput = TKvJson::parse(cShortInput);
    lInput["materials"].erase(1);
    lInput["pieces"].erase(1);
    lInput["pieces"][0]["length"] = 10;
    lInput["pieces"][0]["width"] = 10;
    lInput["pieces"][0]["quantity"] = lCase.theQuantity;
    const TKvJson lEnd = RunJob(lClient, lInput, ++lJobId, lConfig.dump().c_str());
    if (lCase.theError == nullptr) {
      EXPECT_EQ(lEnd.value("event", ""), "JobResults") << lEnd.dump();
      continue;
    }
    ASSERT_EQ(lEnd.value("state", ""), "sError") << lEnd.dump();
    EXPECT_EQ(lEnd.value("errorCode", ""), "ecInputParsingFailed") << lEnd.dump();
    EXPECT_EQ(lEnd.value("errorDescription", ""), lCase.theError) << lEnd.dump();
  }
}

// The example configuration's one try runs the belt roll to the end of its search well within the limits (raised
// to a minute, so that a sanitizer build on a loaded machine is not cut short either), so both runs make the same
// layouts: pieces, rests with their holes, and cuts.
TEST_F(OrlentEngineServerJobOutcome, TheBeltRollExampleGivesTheLayoutsOfTheCommandLine) {
  std::ifstream lConfigStream(std::string(ORLENT_EXAMPLES_DIR) + "/config.json");
  TKvJson lConfig = TKvJson::parse(lConfigStream);
  for (TKvJson& lProfile : lConfig["profiles"])
    for (const char* lScope : {"single", "variant", "profile"}) lProfile["limits"][lScope]["maxTime"]["limit"] = 60;
  const std::string lConfigText = lConfig.dump();
  const std::string lInputPath = std::string(ORLENT_EXAMPLES_DIR) + "/belt-roll.json";
  const std::string lConfigPath = theHome.File("one-try.json");
  std::ofstream(lConfigPath) << lConfigText;
  const TProgramRun lCli = RunProgram(ORLENT_ENGINE_PATH, {"-q", "-c:" + lConfigPath, "-i:" + lInputPath},
                                      {"XDG_DATA_HOME=" + theHome.Path(), "XDG_CONFIG_HOME=" + theHome.Path()});
  ASSERT_EQ(lCli.theExitCode, 0) << lCli.theStderr;
  std::ifstream lStream(lInputPath);
  const TKvJson lInput = TKvJson::parse(lStream);
  TClient lClient(thePort);
  const TKvJson lEnd = RunJob(lClient, lInput, 1, lConfigText.c_str());
  ASSERT_FALSE(lEnd.is_null()) << "no result from the job server";
  ASSERT_EQ(lEnd.value("event", ""), "JobResults") << lEnd.dump();
  const TKvJson lCliDocument = TKvJson::parse(lCli.theStdout);
  EXPECT_EQ(lEnd["results"]["cuttings"], lCliDocument["cuttings"]) << lEnd["results"].dump();
}

// Each refusal of the command line's table fails its job, and the job's error names the same text; the jobs of the
// table that load run to their results.
TEST_F(OrlentEngineServerJobOutcome, InputThatVelmarCannotHonourFailsTheJobWithTheTextOfTheCommandLine) {
  TClient lClient(thePort);
  std::int64_t lId = 0;
  for (const VelmarRefusedJobs::TCase& c : VelmarRefusedJobs::Cases()) {
    SCOPED_TRACE(c.theName);
    const std::int64_t lJob = ++lId;
    const TKvJson lEnd = RunJob(lClient, TKvJson::parse(c.theInput), lJob);
    ASSERT_FALSE(lEnd.is_null());
    if (c.theMessage.empty()) {
      EXPECT_EQ(lEnd.value("event", ""), "JobResults") << lEnd.dump();
      continue;
    }
    EXPECT_EQ(lEnd.value("state", ""), "sError") << lEnd.dump();
    const std::int64_t lRequest = 1000 + lJob;
    lClient.Send({{"id", lRequest}, {"cmd", "cmdGetJobInfo"}, {"jobId", lJob}});
    const TKvJson lInfo = lClient.WaitFor([&](const TKvJson& aFrame) { return aFrame.value("id", -1) == lRequest; });
    EXPECT_NE(lInfo.value("errorDescription", "").find(c.theMessage), std::string::npos) << lInfo.dump();
  }
}

}  // namespace
