// The control interface: messages between the roles with their escaping, malformed and foreign messages, the run
// lock, the modes of the folder and the sockets, finding, reading and starting the engine, and the certificate
// reload of a running TLS server through `OrlentEngine -reload-ssl-cert`.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <nlohmann/json.hpp>

#include "support/RunProgram.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"
#include "support/ZrCodecTestSupport.h"
#include "uNxControlApi.h"
#include "uNxServer.h"
#include "uZrApplication.h"
#include "uZrBinaryStream.h"
#include "uZrLog.h"
#include "uZrStrings.h"

// Exercises the control interface at two levels: objects inside the test process, and the built
// engine as a process of its own. In the first part a server and a client share one temporary
// folder, log and pair of settings stores; one side sends, the other side's Work call picks the
// message up, and the test then reads callbacks and captured log lines. In the second part a TLS
// server is started, its certificate files are replaced on disk, and a second short-lived engine
// process asks for the reload. The outcome there is judged by the common name new connections are
// served and by the server's log file. Both parts keep their files in temporary folders.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using ZrCodecTest::TZrLogCapture;

// Each test logs to a log of its own, so that the lines it reads are its own.
class NxControlApi : public testing::Test {
 protected:
  NxControlApi() {
    auto lLines = std::make_unique<TZrLogCapture>();
    // The raw pointer is taken before the move, because lLines is null afterwards. The log owns
    // the capture from then on, so theLines is good only while theLog lives.
    theLines = lLines.get();
    theLog.AddOutput(std::move(lLines));
    theLog.SetLogLevel(TZrLogLevel::llDebug);
  }

  // Objects built from these options meet because they share the folder: the server's socket and
  // lock are found there by the client. With aListen false the tests use a client only to send, to
  // ask about the lock, or to find and start the engine.
  TNxControlOptions Options(bool aListen = true) {
    TNxControlOptions lOptions;
    lOptions.theFolder = theDir.File("ctl");
    lOptions.theListen = aListen;
    lOptions.theLog = &theLog;
    lOptions.theUserStore = theUserStore;
    lOptions.theMachineStore = theMachineStore;
    return lOptions;
  }
  std::string Socket(const char* aName) const { return theDir.File("ctl") + "/" + aName; }

  static mode_t ModeOf(const std::string& aPath) {
    // lstat looks at the entry itself and does not follow a link. The mask drops the file type
    // bits, so a socket with st_mode 0140600 yields 0600. If the call fails, the zeroed structure
    // gives mode 0 next to the failed expectation.
    struct stat lStat {};
    EXPECT_EQ(::lstat(aPath.c_str(), &lStat), 0) << aPath;
    return lStat.st_mode & 07777;
  }

  static void SetEngineFolder(const std::shared_ptr<IZrKeyStore>& aStore, const std::string& aFolder) {
    TZrRegistry lRegistry(aStore);
    // A failed assertion here leaves only this helper; the calling test goes on with the setting
    // unwritten.
    ASSERT_TRUE(lRegistry.OpenKey(std::string("\\") + TNxControlApi::EngineKey, true));
    lRegistry.WriteString(TNxControlApi::EnginePathValue, aFolder);
  }

  TTempDir theDir;
  // The objects under test get its address through the options. They are locals of the test
  // bodies, so they are gone before the fixture destroys the log.
  TZrLog theLog;
  TZrLogCapture* theLines = nullptr;
  // Separate stores for user and machine let a test fill one of them and see which takes
  // precedence. Both start empty for each test.
  std::shared_ptr<IZrKeyStore> theUserStore = ZrCreateMemoryKeyStore();
  std::shared_ptr<IZrKeyStore> theMachineStore = ZrCreateMemoryKeyStore();
};

TEST(ZrEscapedParams, RoundTripAnyParameterAndRefuseUnknownEscapes) {
  const std::vector<std::string> lParams{"-reload-ssl-cert",     "two words", "q\"uote",        "back\\slash\\",
                                         "line\nbreak\ttab\rcr", "",          "/tmp/a b/c.json"};
  // Splitting must undo joining for any list. The empty string in the middle is the delicate case:
  // it has to come back as a parameter of its own, not vanish between two blanks.
  EXPECT_EQ(ZrSplitEscapedParams(ZrJoinEscapedParams(lParams)), lParams);
  EXPECT_EQ(ZrUnescapeString(ZrEscapeString("a\\b\"c\nd")), "a\\b\"c\nd");
  // Plain words need no quotes; escapes work outside quotes as inside.
  EXPECT_EQ(ZrSplitEscapedParams("  -s  -p 8080\t-x\\\\y\\n "),
            (std::vector<std::string>{"-s", "-p", "8080", "-x\\y\n"}));
  // An escaped quote outside quotes is a plain character and opens no quoted section, so the text
  // stays one parameter.
  EXPECT_EQ(ZrSplitEscapedParams("a\\\"b"), std::vector<std::string>{"a\"b"});

  struct TCase {
    const char* theText;
    const char* theMessage;
  };
  // The second text ends in a lone backslash, so there is no character to name and the message
  // shows nothing after it. The third never closes its quote.
  const TCase lCases[] = {
      {R"(-c "a\qb")", "Unknow escape character: \\q!"},
      {R"(abc\)", "Unknow escape character: \\!"},
      {R"(-c "open)", "Unterminated quote in command line!"},
  };
  for (const TCase& lCase : lCases) {
    try {
      ZrSplitEscapedParams(lCase.theText);
      // Reached only when nothing was thrown; without it a text that splits by mistake would pass
      // unnoticed.
      ADD_FAILURE() << lCase.theText << " split";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), lCase.theMessage) << lCase.theText;
    }
  }
  EXPECT_THROW(ZrUnescapeString("\\x"), EConvertError);
}

TEST_F(NxControlApi, MessagesTravelBetweenTheRoles) {
  TNxControlApi lServer(cmServer, Options());
  TNxControlApi lClient(cmClient, Options());
  ASSERT_TRUE(lServer.IsListening());
  // The client must listen too, since the start and exit notices later in this test travel to its
  // own socket.
  ASSERT_TRUE(lClient.IsListening());

  std::vector<std::string> lReceived;
  lServer.SetOnCmdLineSendCb([&](TNxControlApi& aSender, const std::string& aCmdLine) {
    EXPECT_EQ(&aSender, &lServer);
    lReceived.push_back(aCmdLine);
  });
  // Quotes, blanks and multi-byte characters together check that the text arrives byte for byte
  // after escaping and transport.
  const std::vector<std::string> lParams{"-reload-ssl-cert", "a \"quoted\" word", "\xc5\xbe\xc3\xa9"};
  ASSERT_TRUE(lClient.SendCmdLine(ZrJoinEscapedParams(lParams)));
  ASSERT_TRUE(lClient.SendCmdLine("-reload-ssl-cert"));
  // The stop request queues behind the two command lines, and the single Work call below must take
  // all three. Work still returns true, which is how the test sees that the request does not end
  // the server.
  ASSERT_TRUE(lClient.Stop());
  EXPECT_TRUE(lServer.Work());
  ASSERT_EQ(lReceived.size(), 2u);
  EXPECT_EQ(ZrSplitEscapedParams(lReceived[0]), lParams);
  EXPECT_EQ(lReceived[1], "-reload-ssl-cert");
  EXPECT_TRUE(NxCmdLineHasSwitch(lReceived[1], "reload-ssl-cert"));
  EXPECT_TRUE(NxCmdLineHasSwitch("/RELOAD-SSL-CERT", "reload-ssl-cert"));
  // The quotes make this one parameter, "-reload-ssl-cert now", which differs from the switch as a
  // whole. A plain substring search would wrongly find it.
  EXPECT_FALSE(NxCmdLineHasSwitch("\"-reload-ssl-cert now\"", "reload-ssl-cert"));
  // The stop request is only logged: the engine does not stop on it.
  EXPECT_NE(theLines->Text().find("Received a stop request over the control socket; it is ignored."),
            std::string::npos);

  int lData = 0;
  std::vector<std::string> lNotices;
  // Only the address matters: the callbacks must be handed this very pointer back.
  lClient.SetCallbackData(&lData);
  lClient.SetOnStartCb([&](void* aData) {
    EXPECT_EQ(aData, &lData);
    lNotices.push_back("start");
  });
  lClient.SetOnExitCb([&](void* aData) {
    EXPECT_EQ(aData, &lData);
    lNotices.push_back("exit");
  });
  ASSERT_TRUE(lServer.NotifyStart());
  ASSERT_TRUE(lServer.NotifyExit());
  lClient.Work();
  EXPECT_EQ(lNotices, (std::vector<std::string>{"start", "exit"}));
  // Nothing waits any more.
  lServer.Work();
  // A second pass on both sides must deliver nothing again, so the counts below stay at two.
  lClient.Work();
  EXPECT_EQ(lReceived.size(), 2u);
  EXPECT_EQ(lNotices.size(), 2u);
}

TEST_F(NxControlApi, MalformedMessagesAreSkippedAndLoggedAndTheNextOneServed) {
  TNxControlApi lServer(cmServer, Options());
  std::vector<std::string> lReceived;
  lServer.SetOnCmdLineSendCb([&](TNxControlApi&, const std::string& aCmdLine) { lReceived.push_back(aCmdLine); });

  // Builds a 16-bit value with the low byte first, so code 7 becomes the bytes 07 00.
  const auto lWord = [](std::uint16_t aCode) { return std::string{char(aCode & 0xFF), char(aCode >> 8)}; };
  const auto lInt = [](std::int32_t aValue) {
    std::string lBytes(4, '\0');
    // Low byte first as well. The cast to unsigned makes the shift well defined for negative
    // values: -50 is 0xFFFFFFCE and becomes CE FF FF FF.
    for (int i = 0; i < 4; ++i) lBytes[i] = char((static_cast<std::uint32_t>(aValue) >> (8 * i)) & 0xFF);
    return lBytes;
  };
  struct TCase {
    const char* theName;
    std::string theData;
    // A part of the log text that must appear, not the whole line.
    const char* theLogged;
  };
  const TCase lCases[] = {
      {"empty", "", "Skipped a malformed control message: Error reading file!"},
      {"one byte", std::string(1, '\x01'), "Skipped a malformed control message: Error reading file!"},
      {"code 1 without string", lWord(1), "Skipped a malformed control message: Error reading file!"},
      {"string prefix between -1 and -100", lWord(1) + lInt(-50), "Error reading file!"},
      {"string shorter than its prefix", lWord(1) + lInt(-110) + "abc", "Error reading file!"},
      {"unknown code", lWord(7), "Skipped a control message with the unknown code 7."},
      {"unknown escape", TNxControlApi::EncodeMessage(ccCmdLine, "-c \"a\\qb\""), "Unknow escape character: \\q!"},
      {"bytes after the message", TNxControlApi::EncodeMessage(ccStart) + "x", "Bytes after the end of the message!"},
  };
  for (const TCase& lCase : lCases) {
    // Several cases expect the same text, so lines left by an earlier case would satisfy the
    // search for a later one.
    theLines->Clear();
    // Raw bytes go straight to the socket, since the client's own methods would build only
    // well-formed messages. The empty case works because a datagram of zero length is still
    // delivered as a message.
    ASSERT_TRUE(TZrDatagramSocket::SendTo(lServer.ReadSocketPath(), lCase.theData)) << lCase.theName;
    lServer.Work();
    EXPECT_NE(theLines->Text().find(lCase.theLogged), std::string::npos) << lCase.theName << ": " << theLines->Text();
    // The case with the unknown escape is a well-formed message whose text cannot be split. It too
    // has to be dropped before the callback sees it.
    EXPECT_TRUE(lReceived.empty()) << lCase.theName;
  }
  // Too long for a control message.
  theLines->Clear();
  // Both messages wait in the socket before Work runs. The one with 70000 characters exceeds the
  // 65536 byte limit and must be consumed as a whole, or its remainder would be taken for the
  // start of the next message.
  ASSERT_TRUE(TZrDatagramSocket::SendTo(lServer.ReadSocketPath(),
                                        TNxControlApi::EncodeMessage(ccCmdLine, std::string(70000, 'a'))));
  ASSERT_TRUE(TZrDatagramSocket::SendTo(lServer.ReadSocketPath(), TNxControlApi::EncodeMessage(ccCmdLine, "-ok")));
  lServer.Work();
  EXPECT_NE(theLines->Text().find("Skipped a control message above 65536 bytes."), std::string::npos);
  EXPECT_EQ(lReceived, std::vector<std::string>{"-ok"});
}

TEST_F(NxControlApi, FolderIsPrivateAndSocketsOwnerOnly) {
  // A folder that exists with wider rights is narrowed.
  fs::create_directories(theDir.File("ctl"));
  ::chmod(theDir.File("ctl").c_str(), 0755);
  TNxControlApi lServer(cmServer, Options());
  // Each role creates a socket file of its own, so both objects must exist before the modes are
  // read.
  TNxControlApi lClient(cmClient, Options());
  EXPECT_EQ(ModeOf(theDir.File("ctl")), 0700u);
  EXPECT_EQ(ModeOf(Socket("server.sock")) & 0777, 0600u);
  EXPECT_EQ(ModeOf(Socket("client.sock")) & 0777, 0600u);
  EXPECT_EQ(ModeOf(Socket("run.lock")), 0600u);
}

TEST_F(NxControlApi, SecondServerRunsWithoutTheSocketAndIsRunningFollowsTheLock) {
  // The observer does not listen, so the sockets and the lock in this test belong to the servers
  // alone.
  TNxControlApi lObserver(cmClient, Options(false));
  EXPECT_FALSE(lObserver.IsRunning());
  auto lFirst = std::make_unique<TNxControlApi>(cmServer, Options());
  ASSERT_TRUE(lFirst->IsListening());
  EXPECT_TRUE(lObserver.IsRunning());
  {
    // Both servers live in this one process, so the lock has to conflict between two holders even
    // when the process is the same.
    TNxControlApi lSecond(cmServer, Options());
    EXPECT_FALSE(lSecond.IsListening());
    EXPECT_NE(theLines->Text().find("is in use by another process; running without the control interface."),
              std::string::npos);
    // Work reports true without a socket as well, so a server loop can call it without asking
    // IsListening first.
    EXPECT_TRUE(lSecond.Work());
  }
  // The second one left the first one's socket alone.
  bool lGot = false;
  // Delivery is tried after lSecond is destroyed: its destructor must not have removed a socket
  // file it never owned.
  lFirst->SetOnCmdLineSendCb([&](TNxControlApi&, const std::string&) { lGot = true; });
  ASSERT_TRUE(lObserver.SendCmdLine("-x"));
  lFirst->Work();
  EXPECT_TRUE(lGot);
  // Destroying the holder frees the lock and removes the socket file. Sending then fails, and
  // LastSendError keeps a nonzero code.
  lFirst.reset();
  EXPECT_FALSE(lObserver.IsRunning());
  EXPECT_FALSE(fs::exists(Socket("server.sock")));
  EXPECT_FALSE(lObserver.SendCmdLine("-x"));
  EXPECT_NE(lObserver.LastSendError(), 0);

  // A socket file left by an engine that died is replaced by the next lock holder.
  const int lStale = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un lAddress{};
  lAddress.sun_family = AF_UNIX;
  std::snprintf(lAddress.sun_path, sizeof(lAddress.sun_path), "%s", Socket("server.sock").c_str());
  ASSERT_EQ(::bind(lStale, reinterpret_cast<sockaddr*>(&lAddress), sizeof(lAddress)), 0);
  ::close(lStale);
  ASSERT_TRUE(fs::exists(Socket("server.sock")));
  // The file alone proves nothing: no socket is bound behind it any more, so the send must fail
  // although the path exists.
  EXPECT_FALSE(lObserver.SendCmdLine("-x"));
  TNxControlApi lThird(cmServer, Options());
  EXPECT_TRUE(lThird.IsListening());
  EXPECT_TRUE(lObserver.SendCmdLine("-x"));
}

TEST_F(NxControlApi, RunLockIsSeenAcrossProcesses) {
  int lPipe[2];
  ASSERT_EQ(::pipe(lPipe), 0);
  // A separate process is needed to show that the lock is released by the system and not by a
  // destructor.
  const pid_t lChild = ::fork();
  ASSERT_GE(lChild, 0);
  if (lChild == 0) {
    // The child never leaves this block: it holds the lock in pause until it is killed. So the
    // fixture, whose folder both processes share, is not torn down a second time in the child.
    TZrRunLock lLock;
    const bool lTaken = lLock.TryAcquire(theDir.File("run.lock"));
    char lByte = lTaken ? '1' : '0';
    (void)!::write(lPipe[1], &lByte, 1);
    ::pause();
    ::_exit(0);
  }
  char lByte = 0;
  // Blocks until the child has tried the lock, so the checks below cannot run ahead of it. The
  // byte tells whether the child got it.
  ASSERT_EQ(::read(lPipe[0], &lByte, 1), 1);
  EXPECT_EQ(lByte, '1');
  EXPECT_TRUE(TZrRunLock::IsLocked(theDir.File("run.lock")));
  TZrRunLock lMine;
  int lError = 0;
  EXPECT_FALSE(lMine.TryAcquire(theDir.File("run.lock"), &lError));
  // The error tells a lock held by someone else apart from a file that could not be opened.
  EXPECT_EQ(lError, EWOULDBLOCK);
  ::kill(lChild, SIGKILL);
  ::waitpid(lChild, nullptr, 0);
  ::close(lPipe[0]);
  ::close(lPipe[1]);
  // The system dropped the lock of the killed holder.
  EXPECT_FALSE(TZrRunLock::IsLocked(theDir.File("run.lock")));
  // The same object failed to take the lock above; a failed attempt must leave it usable for
  // another.
  EXPECT_TRUE(lMine.TryAcquire(theDir.File("run.lock")));
  EXPECT_FALSE(TZrRunLock::IsLocked(theDir.File("missing.lock")));
  // Asking about a lock must not create its file.
  EXPECT_FALSE(fs::exists(theDir.File("missing.lock")));
}

TEST_F(NxControlApi, SocketPathTooLongIsAClearError) {
  TNxControlOptions lOptions = Options();
  // The folder name alone has 120 characters, more than a Linux socket address can hold: sun_path
  // has 108 bytes, and one is kept for the terminating zero, hence the 107 in the message.
  lOptions.theFolder = theDir.File(std::string(120, 'd'));
  try {
    TNxControlApi lServer(cmServer, lOptions);
    FAIL() << "created";
  } catch (const ENxControlApi& e) {
    EXPECT_NE(e.Message().find("Socket path is too long ("), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("at most 107"), std::string::npos) << e.Message();
  }
}

TEST_F(NxControlApi, MessagesOfOtherUsersAreRefused) {
  EXPECT_TRUE(TNxControlApi::AcceptsSender(::geteuid()));
  EXPECT_FALSE(TNxControlApi::AcceptsSender(::geteuid() + 1));
  // A sender whose id is not known is refused like a foreign one.
  EXPECT_FALSE(TNxControlApi::AcceptsSender(std::nullopt));

  TNxControlApi lServer(cmServer, Options());
  std::vector<std::string> lReceived;
  lServer.SetOnCmdLineSendCb([&](TNxControlApi&, const std::string& aCmdLine) { lReceived.push_back(aCmdLine); });
  const std::string lMessage = TNxControlApi::EncodeMessage(ccCmdLine, "-reload-ssl-cert");
  // Any id but the own one will do; the second number serves when the test itself runs as 4242.
  const uid_t lForeign = ::geteuid() == 4242 ? 4243 : 4242;
  // Dispatch is called directly with a ready datagram, so the sender's id can be chosen without
  // special rights and without a socket.
  lServer.Dispatch(TZrDatagram{{lMessage.begin(), lMessage.end()}, lForeign});
  lServer.Dispatch(TZrDatagram{{lMessage.begin(), lMessage.end()}, std::nullopt});
  EXPECT_TRUE(lReceived.empty());
  EXPECT_NE(theLines->Text().find(fmt::format("Refused a control message from user {}.", lForeign)), std::string::npos);
  EXPECT_NE(theLines->Text().find("Refused a control message from user unknown."), std::string::npos);

  // Skipping leaves the test body here, after the checks that need no privilege have run.
  if (::geteuid() != 0) GTEST_SKIP() << "forging the sender's user id needs root";
  // The kernel lets a privileged sender state another user id; the receiver goes by it.
  theLines->Clear();
  ASSERT_TRUE(TZrDatagramSocket::SendTo(lServer.ReadSocketPath(), lMessage, nullptr, lForeign));
  lServer.Work();
  EXPECT_TRUE(lReceived.empty());
  EXPECT_NE(theLines->Text().find(fmt::format("Refused a control message from user {}.", lForeign)), std::string::npos);
  // The counterpart to the refusal: the same path with an explicitly stated id, now the own one.
  // It shows that the id decides, not the fact that one was stated.
  ASSERT_TRUE(TZrDatagramSocket::SendTo(lServer.ReadSocketPath(), lMessage, nullptr, ::geteuid()));
  lServer.Work();
  EXPECT_EQ(lReceived, std::vector<std::string>{"-reload-ssl-cert"});
}

TEST_F(NxControlApi, EngineIsFoundByTheSettingsOfTheUserThenOfTheMachine) {
  TNxControlApi lClient(cmClient, Options(false));
  EXPECT_EQ(lClient.EnginePath(), "");
  EXPECT_FALSE(lClient.IsInstalled());
  // Left uninitialized, so they may be read only after GetVersion has returned true.
  std::uint16_t lMajor, lMinor, lRelease, lBuild;
  EXPECT_FALSE(lClient.GetVersion(lMajor, lMinor, lRelease, lBuild));
  EXPECT_FALSE(lClient.Run());

  SetEngineFolder(theMachineStore, "/nowhere");
  // EnginePath only joins folder and file name and does not look at the disk; IsInstalled does,
  // and so says no.
  EXPECT_EQ(lClient.EnginePath(), "/nowhere/OrlentEngine");
  EXPECT_FALSE(lClient.IsInstalled());

  // The built engine carries its product version in the file.
  const std::string lEngineFolder = fs::path(ORLENT_ENGINE_PATH).parent_path().string() + "/";
  // The machine's store still names /nowhere, so this also shows that the user's setting wins. The
  // folder ends in a slash here, and the path must not get a second one.
  SetEngineFolder(theUserStore, lEngineFolder);
  EXPECT_EQ(lClient.EnginePath(), lEngineFolder + "OrlentEngine");
  EXPECT_TRUE(lClient.IsInstalled());
  ASSERT_TRUE(lClient.GetVersion(lMajor, lMinor, lRelease, lBuild));
  TZrApplication& lApp = ZrApplication();
  // The expected numbers come from the test program itself, so the engine and the tests have to be
  // built with the same product version.
  EXPECT_EQ(lMajor, lApp.VersionMajor());
  EXPECT_EQ(lMinor, lApp.VersionMinor());
  EXPECT_EQ(lRelease, lApp.VersionRelease());
  EXPECT_EQ(lBuild, lApp.VersionBuild());

  // A file that carries no version.
  fs::create_directories(theDir.File("plain"));
  // Neither line is a version: the first has no number after the mark, the second has two numbers
  // where four are required.
  std::ofstream(theDir.File("plain/OrlentEngine")) << "OrlentProductVersion=x\nOrlentProductVersion=1.2\n";
  SetEngineFolder(theUserStore, theDir.File("plain"));
  // The file is plain text created without execute permission, and it still counts as installed.
  EXPECT_TRUE(lClient.IsInstalled());
  EXPECT_FALSE(lClient.GetVersion(lMajor, lMinor, lRelease, lBuild));
}

TEST_F(NxControlApi, VersionMarkIsFoundWhereverItLiesInALargeFile) {
  // The file is read in blocks of 1 MiB: marks before, across and after a block border, and one at the very end.
  constexpr std::size_t cBlock = 1u << 20;
  const std::string cMark = "OrlentProductVersion=3.14.159.26\n";
  struct TCase {
    std::size_t Offset;
    std::string Tail;
  };
  // The mark is 33 bytes long. At cBlock - 33 it ends exactly on the border. At cBlock - 5 the
  // first block holds "Orlen". At cBlock - 25 it ends in "3.14", so a reader that parses too early
  // sees a version with two numbers. The last case ends the file itself on a block border.
  const TCase cCases[] = {{0, ""},
                          {cBlock - cMark.size(), ""},
                          {cBlock - 5, ""},
                          {cBlock - 25, ""},
                          {cBlock, ""},
                          {3 * cBlock + 17, "more"},
                          {2 * cBlock - cMark.size(), ""}};
  fs::create_directories(theDir.File("big"));
  SetEngineFolder(theUserStore, theDir.File("big"));
  TNxControlApi lClient(cmClient, Options(false));
  for (const TCase& lCase : cCases) {
    SCOPED_TRACE(lCase.Offset);
    {
      // The inner scope closes the file, so all of it is on disk before GetVersion opens it.
      std::ofstream lFile(theDir.File("big/OrlentEngine"), std::ios::binary | std::ios::trunc);
      // The filler is the first letter of the mark, so each filler byte looks like a beginning,
      // and the search must recover from a false start directly before the real one.
      lFile << std::string(lCase.Offset, 'O') << cMark << lCase.Tail;
    }
    std::uint16_t lMajor, lMinor, lRelease, lBuild;
    ASSERT_TRUE(lClient.GetVersion(lMajor, lMinor, lRelease, lBuild));
    EXPECT_EQ(std::vector<int>({lMajor, lMinor, lRelease, lBuild}), std::vector<int>({3, 14, 159, 26}));
  }
  // A mark cut off by the end of the file is no version.
  {
    std::ofstream lFile(theDir.File("big/OrlentEngine"), std::ios::binary | std::ios::trunc);
    // Only the final newline is missing. Without it the last number might go on, so 26 cannot be
    // taken as complete. The mark also starts three bytes before the border.
    lFile << std::string(cBlock - 3, 'O') << cMark.substr(0, cMark.size() - 1);
  }
  std::uint16_t lMajor, lMinor, lRelease, lBuild;
  EXPECT_FALSE(lClient.GetVersion(lMajor, lMinor, lRelease, lBuild));
}

TEST_F(NxControlApi, RunStartsTheEngineWithAnArgumentVectorInItsFolderUnlessOneRuns) {
  // A stand-in engine that records its arguments and working directory.
  const std::string lFolder = theDir.File("engine dir");
  fs::create_directories(lFolder);
  const std::string lRecord = theDir.File("record.txt");
  {
    std::ofstream lScript(lFolder + "/OrlentEngine");
    // The script writes to a temporary name and renames it at the end, so once the record exists
    // it is complete. Each argument stands in brackets on its own line, which shows where one ends
    // and the next begins.
    lScript << "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '" << lRecord << ".tmp'\nmv '"
            << lRecord << ".tmp' '" << lRecord << "'\n";
  }
  // The script needs the execute permission to be started as a program.
  fs::permissions(lFolder + "/OrlentEngine", fs::perms::owner_all);
  SetEngineFolder(theUserStore, lFolder);
  TNxControlApi lClient(cmClient, Options(false));

  {
    // This server holds the run lock in the same folder, and that alone must keep the client from
    // starting an engine.
    TNxControlApi lRunning(cmServer, Options());
    EXPECT_FALSE(lClient.RunWithParams("-s"));
  }
  // A command line that cannot be split makes the call return false; the exception does not reach
  // the caller.
  EXPECT_FALSE(lClient.RunWithParams("-c \"open"));
  // The text is split into parameters and never given to a shell, so "$(touch", "pwned)" and ";"
  // must arrive as three plain arguments.
  ASSERT_TRUE(lClient.RunWithParams("-s -c \"my config.json\" $(touch pwned) ;"));
  // The call returns without waiting for the engine to finish, so the record is polled for, 200
  // times 20 ms or about 4 seconds at most.
  for (int i = 0; i < 200 && !fs::exists(lRecord); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream lIn(lRecord);
  const std::string lText((std::istreambuf_iterator<char>(lIn)), std::istreambuf_iterator<char>());
  EXPECT_EQ(lText, lFolder + "\n[-s]\n[-c]\n[my config.json]\n[$(touch]\n[pwned)]\n[;]\n");
  // The engine's working directory is lFolder, so a shell that had run the touch command would
  // have left the file there.
  EXPECT_FALSE(fs::exists(lFolder + "/pwned"));
}

// ---- The certificate reload of a running server ----

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// One wss connection; what matters here is the certificate it was served and that it answers echo.
class TTlsClient {
 public:
  explicit TTlsClient(int aPort) : theSsl(asio::ssl::context::tls_client), theWs(theIo, theSsl) {
    // The test certificates are self-signed and would fail verification; the tests compare the
    // name instead.
    theSsl.set_verify_mode(asio::ssl::verify_none);
    beast::get_lowest_layer(theWs).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), aPort));
    beast::get_lowest_layer(theWs).expires_after(std::chrono::seconds(10));
    theWs.next_layer().handshake(asio::ssl::stream_base::client);
    theWs.handshake("127.0.0.1", "/");
    beast::get_lowest_layer(theWs).expires_never();
  }

  // The common name of the certificate the server presented.
  std::string PeerName() {
    // This call returns a reference of its own, which is why the certificate is freed below. The
    // certificate belongs to the handshake of this connection, so an open connection keeps
    // reporting the old name after a reload.
    X509* lCert = SSL_get1_peer_certificate(theWs.next_layer().native_handle());
    if (lCert == nullptr) return {};
    // Zeroed, so that a certificate without a common name gives an empty string. A longer name is
    // cut to fit.
    char lName[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(lCert), NID_commonName, lName, sizeof(lName));
    X509_free(lCert);
    return lName;
  }

  // Sends cmdEcho and returns its "data" from the reply.
  nlohmann::json Echo(const nlohmann::json& aData) {
    // A reply without "data" gives a JSON null, so the caller's comparison fails and nothing is
    // thrown.
    return Request({{"cmd", "cmdEcho"}, {"data", aData}}).value("data", nlohmann::json());
  }

  // Sends the request with an id of its own and returns the reply to it (events before it are passed over).
  nlohmann::json Request(nlohmann::json aRequest) {
    // Ids count up from 1 per connection, which ties each reply to its request.
    const int lId = ++theNextId;
    aRequest["id"] = lId;
    theWs.text(true);
    theWs.write(asio::buffer(aRequest.dump()));
    beast::get_lowest_layer(theWs).expires_after(std::chrono::seconds(10));
    while (true) {
      beast::flat_buffer lBuffer;
      theWs.read(lBuffer);
      const auto lReply = nlohmann::json::parse(beast::buffers_to_string(lBuffer.data()));
      // contains has to come first: lReply is const, and reading a missing key of a const object
      // with [] is undefined behaviour.
      if (lReply.contains("id") && lReply["id"] == lId) {
        // A refused request marks the test as failed, but the reply is still returned.
        EXPECT_EQ(lReply.value("success", false), true) << lReply.dump();
        return lReply;
      }
    }
  }

 private:
  // theWs is built from the two members above it, and members are constructed in the order of
  // their declaration, so this order must stay.
  asio::io_context theIo;
  asio::ssl::context theSsl;
  websocket::stream<beast::ssl_stream<beast::tcp_stream>> theWs;
  int theNextId = 0;
};

class NxControlReload : public testing::Test {
 protected:
  void SetUp() override {
    // The folder has to exist before an engine is started, because Environment names it as the
    // runtime directory.
    theRuntime = theHome.File("run");
    fs::create_directories(theRuntime);
    ::chmod(theRuntime.c_str(), 0700);
    theCert = theHome.File("cert.pem");
    theKey = theHome.File("key.pem");
    MakeCertificate("first", theCert, theKey);
  }
  // Runs also when a test stops early on a failed assertion, so no server process is left behind.
  void TearDown() override { Stop(); }

  std::vector<std::string> Environment() const {
    // Server and reload request must get the same environment: the control folder is looked up
    // under XDG_RUNTIME_DIR, and with different values the two would not meet. The other two keep
    // data, log and settings inside theHome.
    return {"XDG_RUNTIME_DIR=" + theRuntime, "XDG_DATA_HOME=" + theHome.Path(), "XDG_CONFIG_HOME=" + theHome.Path()};
  }

  // A self-signed certificate with the common name aName, written through temporary files and renames, as a
  // certificate renewal would.
  void MakeCertificate(const std::string& aName, const std::string& aCert, const std::string& aKey) {
    // -nodes leaves the key unencrypted, so no passphrase is asked for.
    const TProgramRun lRun =
        RunProgram("/usr/bin/openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + aName,
                                        "-keyout", aKey + ".new", "-out", aCert + ".new", "-days", "2"});
    ASSERT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
    // Each rename replaces its file in one step, so no half-written file is ever seen. Key and
    // certificate are two separate steps, though, and match only after both; the tests request the
    // reload after this method has returned.
    fs::rename(aKey + ".new", aKey);
    fs::rename(aCert + ".new", aCert);
  }

  // Runs a second engine process that passes the request on and ends. Exit code 0 means that the
  // request was delivered, not that the certificate was loaded: damaged files give 0 as well.
  TProgramRun Reload() { return RunProgram(ORLENT_ENGINE_PATH, {"-q", "-reload-ssl-cert"}, Environment()); }

  void Start() {
    // The command line depends on the port, so it is built by a function that is given the port to
    // try. A result of 0 means that no server came up.
    thePort = theServer.StartOnFreePort(
        [&](int aPort) {
          return std::vector<std::string>{
              ORLENT_ENGINE_PATH, "-s", "-q", "-p", std::to_string(aPort), "-cert", theCert, "-key", theKey};
        },
        Environment(), theHome.File("server.out"));
    ASSERT_NE(thePort, 0) << "the server does not listen";
  }

  void Stop() {
    // The check makes a second call harmless: a test may stop the server itself, and TearDown
    // calls this again.
    if (theServer.Running()) {
      EXPECT_TRUE(theServer.Stop().has_value()) << "the server did not stop on SIGINT";
    }
  }

  // The name that new connections are served, once it is aName (the reload is taken within a pass of the
  // server loop); the last name seen otherwise.
  std::string NewConnectionName(const std::string& aName) {
    std::string lName;
    for (int i = 0; i < 60; ++i) {
      // Every attempt opens a new connection, because the certificate is settled in the handshake.
      // The pauses add up to 3 seconds at most.
      lName = TTlsClient(thePort).PeerName();
      if (lName == aName) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return lName;
  }

  std::string LogText() const {
    // A log that does not exist yet reads as an empty text, so FailuresLogged returns 0.
    std::ifstream lIn(theHome.File("Brisold/OrlentEngine/Log.txt"));
    return std::string((std::istreambuf_iterator<char>(lIn)), std::istreambuf_iterator<char>());
  }

  int FailuresLogged() const {
    const std::string lText = LogText();
    int lCount = 0;
    for (std::size_t lPos = lText.find("Failed to reload SSL certificate: "); lPos != std::string::npos;
         lPos = lText.find("Failed to reload SSL certificate: ", lPos + 1))
      ++lCount;
    return lCount;
  }

  // Declared first and so destroyed last: the folder outlives theServer, which keeps its files in
  // it.
  TTempDir theHome;
  std::string theRuntime;
  std::string theCert;
  std::string theKey;
  int thePort = 0;
  TServerProcess theServer;
};

TEST_F(NxControlReload, NewConnectionsGetTheNewCertificateOpenOnesGoOnAndBrokenFilesKeepTheOld) {
  Start();
  const std::string lSocket = theRuntime + "/OrlentEngine/server.sock";
  EXPECT_TRUE(fs::exists(lSocket));
  TNxControlOptions lOptions;
  lOptions.theFolder = theRuntime + "/OrlentEngine";
  lOptions.theListen = false;
  // Looks at the same folder as the engine, so IsRunning here follows the lock held by the other
  // process.
  const TNxControlApi lObserver(cmClient, lOptions);
  EXPECT_TRUE(lObserver.IsRunning());

  // This connection stays open through all reloads below. It must keep working and keep its first
  // certificate while new connections get the later one.
  TTlsClient lOpen(thePort);
  EXPECT_EQ(lOpen.PeerName(), "first");
  EXPECT_EQ(lOpen.Echo({{"n", 1}}), (nlohmann::json{{"n", 1}}));

  MakeCertificate("second", theCert, theKey);
  TProgramRun lRun = Reload();
  EXPECT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
  EXPECT_EQ(NewConnectionName("second"), "second");
  EXPECT_EQ(lOpen.Echo({{"n", 2}}), (nlohmann::json{{"n", 2}}));
  EXPECT_EQ(lOpen.PeerName(), "first");

  // Files that cannot be loaded: a damaged certificate, then a certificate whose key is another one.
  const std::string lSpareKey = theHome.File("spare-key.pem");
  // Only the certificate of this pair is put in place later; theKey stays that of "second", and
  // the two do not match.
  MakeCertificate("third", theHome.File("spare-cert.pem"), lSpareKey);
  // The log is not cleared between the two rounds, so the count runs on: 1 after the damaged file,
  // 2 after the wrong key.
  int lFailures = 0;
  for (const std::string lBroken : {"damaged", "wrong key"}) {
    if (lBroken == "damaged") {
      std::ofstream(theCert, std::ios::trunc) << "-----BEGIN CERTIFICATE-----\nnot base64\n";
    } else {
      fs::copy_file(theHome.File("spare-cert.pem"), theCert, fs::copy_options::overwrite_existing);
    }
    lRun = Reload();
    EXPECT_EQ(lRun.theExitCode, 0) << lBroken << ": " << lRun.theStderr;
    // The server has taken the request once it logged the failure.
    ++lFailures;
    // Waits about 3 seconds at most. The exact comparison below also catches a failure that is
    // logged twice.
    for (int i = 0; i < 100 && FailuresLogged() < lFailures; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(FailuresLogged(), lFailures) << lBroken << ": " << LogText();
    // A failed reload must leave the last good pair in use, so the name is neither "third" nor is
    // the connection refused.
    EXPECT_EQ(TTlsClient(thePort).PeerName(), "second") << lBroken;
    EXPECT_EQ(lOpen.Echo({{"n", 3}}), (nlohmann::json{{"n", 3}})) << lBroken;
  }

  Stop();
  // An orderly stop frees the lock and removes the socket, so the next request finds nobody and
  // has to say so with exit code 1.
  EXPECT_FALSE(lObserver.IsRunning());
  EXPECT_FALSE(fs::exists(lSocket));
  lRun = Reload();
  EXPECT_EQ(lRun.theExitCode, 1);
  EXPECT_NE(lRun.theStderr.find("No engine is listening for control commands on " + lSocket), std::string::npos)
      << lRun.theStderr;
}

// A job of 200 pieces that runs for up to 30 seconds.
nlohmann::json LongJob() {
  nlohmann::json lPieces = nlohmann::json::array();
  // The sizes vary but are the same in every run. For i = 30 the piece gets id 31, length 150 +
  // 1110 % 1000 = 260, width 100 + 1590 % 500 = 190 and quantity 1. Lengths stay within 150 to
  // 1149 and widths within 100 to 599.
  for (int i = 0; i < 200; ++i)
    lPieces.push_back({{"id", i + 1},
                       {"materialId", 10},
                       {"length", 150 + (i * 37) % 1000},
                       {"width", 100 + (i * 53) % 500},
                       {"quantity", 1 + i % 3}});
  // The same limit is set at all three levels of the profile, so none of them has a shorter one of
  // its own.
  const nlohmann::json lLimit = {{"maxTime", {{"enabled", true}, {"limit", 30}}}};
  return {{"cmd", "cmdAddJob"},
          {"config",
           {{"version", 3},
            {"profiles",
             {{{"name", "long"},
               {"active", true},
               {"limits", {{"single", lLimit}, {"variant", lLimit}, {"profile", lLimit}}}}}}}},
          {"input",
           {{"devices", {{{"id", 1}, {"title", "Panel saw"}, {"materialKind", "2d"}}}},
            {"materials",
             {{{"id", 10},
               {"title", "Chipboard"},
               {"kind", "2d"},
               {"thickness", 18},
               {"deviceId", 1},
               {"kerf", 4},
               {"canRotate", true}}}},
            {"stock", {{{"id", 100}, {"materialId", 10}, {"length", 2800}, {"width", 2070}, {"quantity", 200}}}},
            {"pieces", lPieces}}}};
}

// The engine takes a reload while it runs a long job, not only between jobs.
TEST_F(NxControlReload, ReloadIsTakenWhileAJobRuns) {
  Start();
  TTlsClient lClient(thePort);
  // A reply without a job id gives 0, which the assertion below turns into a clear failure.
  const std::int64_t lJobId = lClient.Request(LongJob()).value("jobId", std::int64_t{0});
  ASSERT_GT(lJobId, 0);
  // The job need not be running yet when it is accepted, so the status is polled for, with pauses
  // of 5 seconds in all.
  for (int i = 0; i < 100 && lClient.Request({{"cmd", "cmdGetStatus"}}).value("status", "") != "working"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Fatal on purpose: without a working job the rest would only repeat the reload of an idle
  // server.
  ASSERT_EQ(lClient.Request({{"cmd", "cmdGetStatus"}}).value("status", ""), "working");

  MakeCertificate("second", theCert, theKey);
  const TProgramRun lRun = Reload();
  EXPECT_EQ(lRun.theExitCode, 0) << lRun.theStderr;
  EXPECT_EQ(NewConnectionName("second"), "second");
  // The job still runs after the new certificate was seen, which proves that the reload fell
  // within it. If this fails, the job was too short for the check.
  EXPECT_EQ(lClient.Request({{"cmd", "cmdGetStatus"}}).value("status", ""), "working") << "the job ended first";
  lClient.Request({{"cmd", "cmdRemoveJob"}, {"jobId", lJobId}});
}

TEST_F(NxControlReload, ServerLogsEachReload) {
  TZrLogCapture& lCapture = TZrLogCapture::Instance();
  TZrLog& lLog = ZrApplication().Log();
  // The log belongs to the whole test process, so its level is kept here and put back at the end
  // for the tests that follow.
  const TZrLogLevel lLevel = lLog.LogLevel();
  lLog.SetLogLevel(TZrLogLevel::llInfo);
  TNxServerOptions lOptions;
  // Port 0 lets the system choose a free one; GetPort gives the number to connect to.
  lOptions.thePort = 0;
  lOptions.theCertPath = theCert;
  lOptions.theKeyPath = theKey;
  // This server runs inside the test process, so theServer stays unused and TearDown has nothing
  // to stop. The blocking clients below connect without the test calling anything on lServer, so
  // it has to serve them by itself.
  TNxWebSocketServer lServer(lOptions);
  const auto lLogged = [&](const std::string& aText) {
    for (const auto& lLine : lCapture.Lines())
      if (lLine.theMessage.find(aText) != std::string::npos) return true;
    return false;
  };
  lCapture.Clear();
  MakeCertificate("second", theCert, theKey);
  // Called directly, without the control interface, so only the loading and its log line are
  // checked.
  lServer.ReloadSslCertificate();
  EXPECT_TRUE(lLogged("Reloaded SSL certificate."));
  EXPECT_EQ(TTlsClient(lServer.GetPort()).PeerName(), "second");
  // Clearing is what gives the later check for a missing "Reloaded" line its meaning, since the
  // first reload logged one.
  lCapture.Clear();
  // The certificate file is still good; an unreadable key alone must be enough to reject the pair
  // and keep the one in use.
  std::ofstream(theKey, std::ios::trunc) << "no key";
  lServer.ReloadSslCertificate();
  EXPECT_TRUE(lLogged("Failed to reload SSL certificate: "));
  EXPECT_FALSE(lLogged("Reloaded SSL certificate."));
  EXPECT_EQ(TTlsClient(lServer.GetPort()).PeerName(), "second");
  lLog.SetLogLevel(lLevel);
}

TEST_F(NxControlReload, WithoutARunningEngineTheRequestFails) {
  // SetUp made the runtime folder but no server was started, so there is no socket to send to. The
  // complaint goes to the error output and the standard output stays empty.
  const TProgramRun lRun = Reload();
  EXPECT_EQ(lRun.theExitCode, 1);
  EXPECT_NE(lRun.theStderr.find("No engine is listening for control commands"), std::string::npos) << lRun.theStderr;
  EXPECT_EQ(lRun.theStdout, "");
}

}  // namespace
