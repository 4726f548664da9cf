// Ctrl+C during a long command-line optimisation: the engine program stops the optimisation, ends the run by
// itself with exit code 0 and writes the best result it has so far, a sound layout of the pieces it holds.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "Driver/uDmNxCommon.h"
#include "Json/uKvJsonText.h"
#include "Layout/uLayoutChecker.h"
#include "support/LayoutFixture.h"
#include "support/TempDir.h"
#include "uNxOutputCheck.h"

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

// One profile that would run for two minutes: every limit at 120 s, no switch to the quicker method.
const char* const cLongConfig = R"({"version": 3, "profiles": [{"name": "long", "active": true,
  "limits": {"single": {"maxTime": {"enabled": true, "limit": 120}},
             "variant": {"maxTime": {"enabled": true, "limit": 120}},
             "profile": {"maxTime": {"enabled": true, "limit": 120}}},
  "advanced": {"dynamicMethodSwitch": {"enabled": false}}}]})";

constexpr int cPieceCount = 300;

// 300 pieces of one each, of sizes that hardly repeat, on plenty of full boards.
std::string LongInput() {
  std::string lPieces;
  for (int i = 0; i < cPieceCount; ++i)
    lPieces += fmt::format(R"({}{{"id": {}, "materialId": 10, "length": {}, "width": {}, "quantity": 1}})",
                           i == 0 ? "" : ",\n    ", i + 1, 150 + i * 37 % 900, 80 + i * 53 % 500);
  return fmt::format(R"({{
  "defaultUnits": {{"length": "mm", "angle": "deg"}},
  "devices": [{{"id": 1, "title": "Panel saw", "materialKind": "2d", "minCutSize": 5}}],
  "materials": [{{"id": 10, "title": "Chipboard 18", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                 "canRotate": true}}],
  "stock": [{{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 100}}],
  "pieces": [
    {}
  ]
}})",
                     lPieces);
}

// The engine program as a child process whose standard output is read while it runs; standard input is empty
// and standard error goes to a file. A child still running when the object goes is killed.
class TEngineChild {
 public:
  TEngineChild(const std::vector<std::string>& aArgs, const std::vector<std::string>& aEnvironment,
               const std::string& aStderrPath) {
    int lPipe[2];
    if (::pipe(lPipe) != 0) throw std::runtime_error("pipe failed");
    theOut = lPipe[0];
    std::vector<std::string> lEnv;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string lEntry = *e;
      bool lReplaced = false;
      for (const auto& lExtra : aEnvironment)
        if (lEntry.substr(0, lEntry.find('=') + 1) == lExtra.substr(0, lExtra.find('=') + 1)) lReplaced = true;
      if (!lReplaced) lEnv.push_back(lEntry);
    }
    lEnv.insert(lEnv.end(), aEnvironment.begin(), aEnvironment.end());
    std::vector<char*> lArgv{const_cast<char*>(ORLENT_ENGINE_PATH)};
    for (const auto& a : aArgs) lArgv.push_back(const_cast<char*>(a.c_str()));
    lArgv.push_back(nullptr);
    std::vector<char*> lEnvp;
    for (auto& e : lEnv) lEnvp.push_back(e.data());
    lEnvp.push_back(nullptr);

    posix_spawn_file_actions_t lActions;
    posix_spawn_file_actions_init(&lActions);
    posix_spawn_file_actions_addopen(&lActions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&lActions, lPipe[1], 1);
    posix_spawn_file_actions_addopen(&lActions, 2, aStderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addclose(&lActions, lPipe[0]);
    posix_spawn_file_actions_addclose(&lActions, lPipe[1]);
    // The child starts with SIGINT at its default action, as from a shell, whatever the test runner set.
    posix_spawnattr_t lAttr;
    posix_spawnattr_init(&lAttr);
    sigset_t lDefault;
    sigemptyset(&lDefault);
    sigaddset(&lDefault, SIGINT);
    posix_spawnattr_setsigdefault(&lAttr, &lDefault);
    sigset_t lMask;
    sigemptyset(&lMask);
    posix_spawnattr_setsigmask(&lAttr, &lMask);
    posix_spawnattr_setflags(&lAttr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int lRc = posix_spawn(&thePid, ORLENT_ENGINE_PATH, &lActions, &lAttr, lArgv.data(), lEnvp.data());
    posix_spawnattr_destroy(&lAttr);
    posix_spawn_file_actions_destroy(&lActions);
    ::close(lPipe[1]);
    if (lRc != 0) {
      ::close(theOut);
      throw std::runtime_error("posix_spawn failed");
    }
  }
  ~TEngineChild() {
    if (thePid > 0 && !theEnded) {
      ::kill(thePid, SIGKILL);
      int lStatus = 0;
      ::waitpid(thePid, &lStatus, 0);
    }
    ::close(theOut);
  }
  TEngineChild(const TEngineChild&) = delete;
  TEngineChild& operator=(const TEngineChild&) = delete;

  // Reads standard output until the text read so far matches aPattern, the output ends or aDeadline passes.
  bool ReadUntil(const std::regex& aPattern, TClock::time_point aDeadline) {
    while (!std::regex_search(theText, aPattern)) {
      if (!ReadSome(aDeadline)) return false;
    }
    return true;
  }
  // Reads standard output to its end and waits for the child; false when aDeadline passes first (the child
  // then still runs and is killed with the object).
  bool WaitForEnd(TClock::time_point aDeadline) {
    while (ReadSome(aDeadline)) {
    }
    while (TClock::now() < aDeadline) {
      int lStatus = 0;
      const pid_t lDone = ::waitpid(thePid, &lStatus, WNOHANG);
      if (lDone == thePid) {
        theEnded = true;
        theStatus = lStatus;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Signal(int aSignal) const { ::kill(thePid, aSignal); }

  const std::string& Text() const { return theText; }
  int Status() const { return theStatus; }

 private:
  // One chunk of output; false at its end or at the deadline.
  bool ReadSome(TClock::time_point aDeadline) {
    if (theOutEnded) return false;
    const auto lLeft = std::chrono::duration_cast<std::chrono::milliseconds>(aDeadline - TClock::now()).count();
    if (lLeft <= 0) return false;
    pollfd lPoll{theOut, POLLIN, 0};
    const int lReady = ::poll(&lPoll, 1, static_cast<int>(lLeft));
    if (lReady < 0 && errno == EINTR) return true;
    if (lReady <= 0) return false;
    char lBuffer[4096];
    const ssize_t n = ::read(theOut, lBuffer, sizeof lBuffer);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
      theOutEnded = true;
      return false;
    }
    theText.append(lBuffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t thePid = -1;
  int theOut = -1;
  bool theOutEnded = false;
  bool theEnded = false;
  int theStatus = 0;
  std::string theText;
};

std::string Read(const std::string& aPath) {
  std::ifstream lStream(aPath, std::ios::binary);
  return {std::istreambuf_iterator<char>(lStream), std::istreambuf_iterator<char>()};
}

}  // namespace

// The console (not silent) is what shows the run has reached the optimisation, where Ctrl+C belongs to the
// engine: the first progress line comes a second into it, when the first sheets are long laid out.
TEST(OrlentEngineInterrupt, CtrlCEndsTheRunWithTheBestResultSoFar) {
  const TTempDir lHome;
  const std::string lConfig = lHome.File("config.json");
  const std::string lInput = lHome.File("input.json");
  const std::string lOutput = lHome.File("out.json");
  const std::string lInputText = LongInput();
  std::ofstream(lConfig, std::ios::binary) << cLongConfig;
  std::ofstream(lInput, std::ios::binary) << lInputText;

  TEngineChild lChild({"-c:" + lConfig, "-i:" + lInput, "-o:" + lOutput},
                      {"XDG_DATA_HOME=" + lHome.Path(), "XDG_CONFIG_HOME=" + lHome.Path()}, lHome.File("stderr.txt"));
  const TClock::time_point lStarted = TClock::now();
  ASSERT_TRUE(lChild.ReadUntil(std::regex(R"(Optimizing\.\.\. \d+\.\d\d%)"), lStarted + std::chrono::seconds(60)))
      << "no progress line; output so far:\n"
      << lChild.Text() << "\nstandard error:\n"
      << Read(lHome.File("stderr.txt"));
  const TClock::time_point lInterrupted = TClock::now();
  lChild.Signal(SIGINT);

  // Two minutes of limits: ending within the guard is the interrupt's doing.
  ASSERT_TRUE(lChild.WaitForEnd(lInterrupted + std::chrono::seconds(30)))
      << "the engine did not end within 30 s of SIGINT; output so far:\n"
      << lChild.Text();
  ASSERT_TRUE(WIFEXITED(lChild.Status())) << "ended by signal " << WTERMSIG(lChild.Status());
  EXPECT_EQ(WEXITSTATUS(lChild.Status()), 0);
  EXPECT_EQ(Read(lHome.File("stderr.txt")), "");
  const std::string& lConsole = lChild.Text();
  EXPECT_NE(lConsole.find("Done." + std::string(30, ' ') + "\n2D Statistics:\n"), std::string::npos) << lConsole;
  EXPECT_TRUE(lConsole.ends_with("variants per second\nPress ENTER to continue...\n")) << lConsole;

  // The document: a result, stopped well before its limits, whose layouts are sound.
  const std::string lText = Read(lOutput);
  ASSERT_FALSE(lText.empty()) << "no output written";
  TKvJson lDocument;
  ASSERT_NO_THROW(lDocument = TKvJsonText::Parse(lText)) << lText;
  ASSERT_TRUE(lDocument.contains("cuttings")) << "no result: " << lText;
  ASSERT_FALSE(lDocument["cuttings"].empty());
  EXPECT_LT(lDocument["optimizationTimeMs"].get<std::int64_t>(), 100'000);
  const TLayoutFixture lFixture(lInputText);
  const std::vector<TLayoutFault> lFaults = CheckOutputJson(lFixture.Module(), lText);
  EXPECT_TRUE(lFaults.empty()) << LayoutFaultsText(lFaults);

  // Every placed piece is one of the input's, each at most once; the console counts the same pieces.
  std::map<std::int64_t, std::int64_t> lPlaced;
  std::int64_t lPlacedCount = 0;
  for (const TKvJson& lSheet : lDocument["cuttings"]) {
    const std::int64_t lQuantity = lSheet["quantity"].get<std::int64_t>() * lSheet.value("stackSize", 1);
    for (const TKvJson& lPiece : lSheet["pieces"]) {
      lPlaced[lPiece["pieceId"].get<std::int64_t>()] += lQuantity;
      lPlacedCount += lQuantity;
    }
  }
  ASSERT_GT(lPlacedCount, 0);
  EXPECT_LE(lPlacedCount, cPieceCount);
  for (const auto& [lId, lCount] : lPlaced) {
    EXPECT_TRUE(lId >= 1 && lId <= cPieceCount) << "piece " << lId;
    EXPECT_EQ(lCount, 1) << "piece " << lId;
  }
  EXPECT_NE(lConsole.find(fmt::format("  Used pieces      : {}\n  Left pieces      : {}\n", lPlacedCount,
                                      cPieceCount - lPlacedCount)),
            std::string::npos)
      << lConsole;
}
