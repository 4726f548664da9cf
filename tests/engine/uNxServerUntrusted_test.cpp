// The job server facing what it cannot trust: files of its store that were replaced by something else, and
// requests built to harm it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/ZrCodecTestSupport.h"
#include "uNxServer.h"

namespace {

namespace fs = std::filesystem;
using ZrCodecTest::TZrLogCapture;

TKvJson Request(TNxWebSocketServer& aServer, const std::string& aText, std::vector<TKvJson>* aEvents = nullptr) {
  std::vector<TKvJson> lEvents;
  const std::optional<std::string> lReply = aServer.HandleRequest(aText, "127.0.0.1", lEvents);
  if (aEvents) *aEvents = lEvents;
  return lReply ? TKvJsonText::Parse(*lReply) : TKvJson();
}

// A request that has to be answered at once. One that waits on a pipe of the store fails the test and is freed
// by a writer that opens the pipe and closes it again.
TKvJson PromptRequest(TNxWebSocketServer& aServer, const std::string& aText, const fs::path& aPipe) {
  auto lReply = std::async(std::launch::async, [&] { return Request(aServer, aText); });
  if (lReply.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << aText << " waits on " << aPipe;
    const int lFd = ::open(aPipe.c_str(), O_RDWR | O_NONBLOCK);
    if (lFd >= 0) ::close(lFd);
  }
  return lReply.get();
}

// Adds a job with custom data and runs it to its results by hand; its id.
std::int64_t FinishedJob(TNxWebSocketServer& aServer, int aMark) {
  const TKvJson lAdded =
      Request(aServer, fmt::format(R"({{"id":1,"cmd":"cmdAddJob","input":{{}},"customData":{{"n":{}}}}})", aMark));
  EXPECT_TRUE(aServer.StartNewJob());
  aServer.TakeActiveJobMsg();
  aServer.SendJobResults(TKvJson::parse(fmt::format(R"({{"version":4,"cuttings":[{}]}})", aMark)));
  aServer.FinalizeActiveJob(ecOK, "");
  return lAdded["jobId"].get<std::int64_t>();
}

std::string ReadAll(const fs::path& aPath) {
  std::ifstream lFile(aPath, std::ios::binary);
  return {std::istreambuf_iterator<char>(lFile), std::istreambuf_iterator<char>()};
}

std::size_t CountLines(const std::string& aText) {
  std::size_t lCount = 0;
  for (const TZrLogCapture::TLine& lLine : TZrLogCapture::Instance().Lines())
    if (lLine.theMessage.find(aText) != std::string::npos) ++lCount;
  return lCount;
}

// A job's stored results or custom data replaced by what the server must not read (it would block, never end,
// or lie): every request that needs the file is answered at once with ecStoreFailed, the path logged once, and
// the job answers again as soon as the file is whole.
TEST(NxServerStoreFiles, AnswersAFileItCannotReadBackWithAnError) {
  const TTempDir lHome;
  TNxServerOptions lOptions;
  lOptions.thePort = 0;
  lOptions.theStorePath = lHome.File("store");
  lOptions.theMaxStoreFileSize = 4096;
  TNxWebSocketServer lServer(lOptions);
  std::ofstream(lHome.File("good.json")) << R"({"version":4})";

  struct TCase {
    const char* theWhat;
    const char* theFile;
    std::function<void(const fs::path&)> theSpoil;
  };
  const TCase lCases[] = {
      {"a pipe", "customData.json", [](const fs::path& aPath) { ASSERT_EQ(::mkfifo(aPath.c_str(), 0600), 0); }},
      {"a pipe", "output.json", [](const fs::path& aPath) { ASSERT_EQ(::mkfifo(aPath.c_str(), 0600), 0); }},
      {"a link to an endless device", "output.json",
       [](const fs::path& aPath) { fs::create_symlink("/dev/zero", aPath); }},
      {"a link to a whole file", "customData.json",
       [&](const fs::path& aPath) { fs::create_symlink(lHome.File("good.json"), aPath); }},
      {"a folder", "output.json", [](const fs::path& aPath) { fs::create_directory(aPath); }},
      {"missing", "output.json", [](const fs::path&) {}},
      {"missing", "customData.json", [](const fs::path&) {}},
      {"cut short", "output.json", [](const fs::path& aPath) { std::ofstream(aPath) << R"({"version":4,"cutt)"; }},
      {"no JSON", "customData.json", [](const fs::path& aPath) { std::ofstream(aPath) << "\x01\x02"; }},
      {"above the size limit", "output.json",
       [](const fs::path& aPath) { std::ofstream(aPath) << fmt::format(R"({{"pad":"{}"}})", std::string(5000, 'x')); }},
  };
  const TKvJson lFailed = TKvJson::parse(R"({"id":7,"success":false,"errCode":"ecStoreFailed"})");
  int lMark = 0;
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(fmt::format("{} as {}", lCase.theWhat, lCase.theFile));
    const std::int64_t lId = FinishedJob(lServer, ++lMark);
    const fs::path lPath = fs::path(lOptions.theStorePath) / std::to_string(lId) / lCase.theFile;
    const std::string lWhole = ReadAll(lPath);
    fs::remove(lPath);
    lCase.theSpoil(lPath);
    TZrLogCapture::Instance().Clear();

    const std::string lInfo = fmt::format(R"({{"id":7,"cmd":"cmdGetJobInfo","jobId":{}}})", lId);
    const bool lCustomData = std::string(lCase.theFile) == "customData.json";
    for (int lAsk = 0; lAsk < 2; ++lAsk) {
      EXPECT_EQ(PromptRequest(lServer, lInfo, lPath), lFailed);
      if (!lCustomData) continue;
      EXPECT_EQ(PromptRequest(lServer, R"({"id":7,"cmd":"cmdListJobs"})", lPath), lFailed);
      EXPECT_EQ(PromptRequest(lServer, fmt::format(R"({{"id":7,"cmd":"cmdRemoveJob","jobId":{}}})", lId), lPath),
                lFailed);
    }
    EXPECT_EQ(CountLines(fmt::format("Failed to read \"{}\" from the job store: ", lPath.string())), 1u);
    EXPECT_EQ(Request(lServer, R"({"id":8,"cmd":"cmdEcho","data":1})")["data"], 1);

    fs::remove_all(lPath);
    std::ofstream(lPath, std::ios::binary) << lWhole;
    const TKvJson lWholeInfo = Request(lServer, lInfo);
    EXPECT_EQ(lWholeInfo["success"], true) << lWholeInfo;
    EXPECT_EQ(lWholeInfo["state"], "sDone");
    EXPECT_EQ(lWholeInfo["customData"], TKvJson::parse(fmt::format(R"({{"n":{}}})", lMark)));
    EXPECT_EQ(lWholeInfo["results"]["cuttings"][0], lMark);
  }
  // Whole again, every job is listed with its custom data, and a finished one leaves with it.
  const TKvJson lList = Request(lServer, R"({"id":9,"cmd":"cmdListJobs"})");
  ASSERT_EQ(lList["jobs"].size(), std::size(lCases)) << lList;
  EXPECT_EQ(lList["jobs"][0]["customData"], TKvJson::parse(R"({"n":1})"));
  std::vector<TKvJson> lEvents;
  const TKvJson lRemoved = Request(lServer, R"({"id":9,"cmd":"cmdRemoveJob","jobId":1})", &lEvents);
  EXPECT_EQ(lRemoved, TKvJson::parse(R"({"id":9,"success":true,"customData":{"n":1}})"));
  ASSERT_FALSE(lEvents.empty());
  EXPECT_EQ(lEvents[0], TKvJson::parse(R"({"event":"JobDelete","jobId":1,"customData":{"n":1}})"));
}

// A client's text reaches the log with its control characters escaped: no forged second line, no terminal
// escape, no NUL.
TEST(NxServerLogLines, EscapeTheControlCharactersOfClientText) {
  struct TCase {
    const char* theRequest;
    const char* theLogged;
  };
  const TCase lCases[] = {
      {R"({"id":1,"cmd":"cmdEcho\n[2027-01-01 00:00:00] [ERROR]: forged"})",
       R"(Unknown command: cmdEcho\n[2027-01-01 00:00:00] [ERROR]: forged)"},
      {R"({"id":1,"cmd":"a\r\tb"})", R"(Unknown command: a\r\tb)"},
      {R"({"id":1,"cmd":"\u001b[2J\u001b[31mred"})", R"(Unknown command: \x1b[2J\x1b[31mred)"},
      {R"({"id":1,"cmd":"a\u0000b\u007f"})", R"(Unknown command: a\x00b\x7f)"},
      {R"({"id":1,"cmd":"a\u0085b\u2028c\u2029d\u00e9"})", "Unknown command: a\\u0085b\\u2028c\\u2029d\u00e9"},
  };
  TNxServerOptions lOptions;
  lOptions.thePort = 0;
  TNxWebSocketServer lServer(lOptions);
  TZrLogCapture& lCapture = TZrLogCapture::Instance();
  for (const TCase& lCase : lCases) {
    lCapture.Clear();
    EXPECT_EQ(Request(lServer, lCase.theRequest)["errCode"], "ecUnknownCommand") << lCase.theRequest;
    const std::vector<TZrLogCapture::TLine> lLines = lCapture.Lines();
    ASSERT_EQ(lLines.size(), 1u) << lCase.theRequest;
    EXPECT_EQ(lLines[0].theMessage, lCase.theLogged);
  }
  // Text that is not JSON, and the job refused for its parameters.
  for (const char* lText :
       {"{\"id\":1,\"cmd\":\n\x1b\x01", R"({"id":1,"cmd":"cmdAddJob","input":{},"maxTime":"\n"})"}) {
    lCapture.Clear();
    Request(lServer, lText);
    for (const TZrLogCapture::TLine& lLine : lCapture.Lines())
      for (const char lChar : lLine.theMessage)
        EXPECT_GE(static_cast<unsigned char>(lChar), 0x20u) << lText << " logged " << NxLogText(lLine.theMessage);
  }
}

// What the store keeps is its owner's alone: the store and job folders 0700, the files 0600.
TEST(NxServerStoreFiles, AreTheOwnersAlone) {
  const TTempDir lHome;
  TNxServerOptions lOptions;
  lOptions.thePort = 0;
  lOptions.theStorePath = lHome.File("store");
  TNxWebSocketServer lServer(lOptions);
  Request(lServer, R"({"id":1,"cmd":"cmdAddJob","input":{},"config":{},"customData":{"n":1}})");
  ASSERT_TRUE(lServer.StartNewJob());
  lServer.SendJobResults(TKvJson::parse(R"({"version":4})"));
  lServer.FinalizeActiveJob(ecOK, "");
  const auto lMode = [](const fs::path& aPath) {
    struct stat lInfo {};
    EXPECT_EQ(::lstat(aPath.c_str(), &lInfo), 0) << aPath;
    return lInfo.st_mode & 07777;
  };
  EXPECT_EQ(lMode(lOptions.theStorePath), 0700u);
  const fs::path lFolder = fs::path(lOptions.theStorePath) / "1";
  EXPECT_EQ(lMode(lFolder), 0700u);
  for (const char* lName : {"config.json", "input.json", "info.json", "customData.json", "output.json"})
    EXPECT_EQ(lMode(lFolder / lName), 0600u) << lName;
}

// Every frame that is JSON is answered, also one nested too deep to take apart; one that is not JSON is not.
TEST(NxServerRequests, AnswerAFrameNestedTooDeep) {
  TNxServerOptions lOptions;
  lOptions.thePort = 0;
  TNxWebSocketServer lServer(lOptions);
  const auto lNested = [](int aLevels) { return std::string(aLevels, '[') + std::string(aLevels, ']'); };
  const TKvJson lRefused = TKvJson::parse(R"({"id":null,"success":false,"errCode":"ecMissingParameter"})");
  struct TCase {
    std::string theText;
    bool theAnswered;
  };
  const TCase lCases[] = {
      {lNested(513), true},
      {R"({"id":1,"cmd":"cmdEcho","data":)" + lNested(100000) + "}", true},
      {R"({"id":1,"cmd":"cmdEcho","data":)" + std::string(600, '['), false},
      {lNested(600) + "x", false},
  };
  for (const TCase& lCase : lCases) {
    std::vector<TKvJson> lEvents;
    const std::optional<std::string> lReply = lServer.HandleRequest(lCase.theText, "127.0.0.1", lEvents);
    ASSERT_EQ(lReply.has_value(), lCase.theAnswered) << lCase.theText.substr(0, 40);
    if (lReply) {
      EXPECT_EQ(TKvJsonText::Parse(*lReply), lRefused);
    }
  }
  EXPECT_EQ(Request(lServer, R"({"id":2,"cmd":"cmdEcho","data":)" + lNested(510) + "}")["success"], true);
}

// A running job removed by a client leaves the list when it ends, also when it ends without a result.
TEST(NxServerJobs, ARunningJobRemovedLeavesTheListHoweverItEnds) {
  TNxServerOptions lOptions;
  lOptions.thePort = 0;
  TNxWebSocketServer lServer(lOptions);
  for (const TNxJobErrorCode lEnd : {ecOK, ecNoResultsFound, ecUnexpectedException}) {
    SCOPED_TRACE(NxJobErrorCodeName(lEnd));
    const std::int64_t lId = Request(lServer, R"({"id":1,"cmd":"cmdAddJob","input":{}})")["jobId"];
    ASSERT_TRUE(lServer.StartNewJob());
    EXPECT_EQ(Request(lServer, fmt::format(R"({{"id":2,"cmd":"cmdRemoveJob","jobId":{}}})", lId))["success"], true);
    lServer.FinalizeActiveJob(lEnd, lEnd == ecOK ? "" : "stopped");
    EXPECT_EQ(Request(lServer, R"({"id":3,"cmd":"cmdListJobs"})")["jobs"], TKvJson::array());
    EXPECT_EQ(Request(lServer, fmt::format(R"({{"id":4,"cmd":"cmdGetJobInfo","jobId":{}}})", lId))["errCode"],
              "ecNotFound");
  }
}

}  // namespace
