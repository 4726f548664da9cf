#include "uNxServer.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "uKvJsonReader.h"
#include "uZrApplication.h"
#include "uZrExceptions.h"
#include "uZrFileStream.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

std::string NxJobStateName(TNxJobState aState) {
  switch (aState) {
    case sNew: return "sNew";
    case sPending: return "sPending";
    case sCanceled: return "sCanceled";
    case sDone: return "sDone";
    case sError: return "sError";
  }
  return {};
}

std::string NxServerErrorCodeName(TNxServerErrorCode aCode) {
  switch (aCode) {
    case ecNone: return "ecNone";
    case ecUnknownCommand: return "ecUnknownCommand";
    case ecMissingParameter: return "ecMissingParameter";
    case ecNotFound: return "ecNotFound";
    case ecStoreFailed: return "ecStoreFailed";
  }
  return {};
}

namespace {

TZrLog& Log() { return ZrApplication().Log(); }

std::string ErrorText(const std::exception& aError) { return aError.what(); }

// At most 64 bytes of aText (not splitting a UTF-8 sequence) and "..." when it was longer.
std::string Cut(const std::string& aText) {
  constexpr std::size_t cMax = 64;
  if (aText.size() <= cMax) return aText;
  std::size_t lLength = cMax;
  while (lLength > 0 && (static_cast<unsigned char>(aText[lLength]) & 0xC0) == 0x80) --lLength;
  return aText.substr(0, lLength) + "...";
}

std::tm LocalTime(TNxClock::time_point aTime) {
  const std::time_t lTime = TNxClock::to_time_t(aTime);
  std::tm lLocal{};
  localtime_r(&lTime, &lLocal);
  return lLocal;
}

// ISO 8601 in local time with the UTC offset: "2026-12-31T14:05:09.123+01:00"; null when not reached.
TKvJson DateJson(const std::optional<TNxClock::time_point>& aTime) {
  if (!aTime) return nullptr;
  const std::tm lLocal = LocalTime(*aTime);
  const auto lMs = std::chrono::duration_cast<std::chrono::milliseconds>(aTime->time_since_epoch()).count() % 1000;
  const long lOffset = lLocal.tm_gmtoff;
  const long lAbs = lOffset < 0 ? -lOffset : lOffset;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}{}{:02}:{:02}", lLocal.tm_year + 1900, lLocal.tm_mon + 1,
                     lLocal.tm_mday, lLocal.tm_hour, lLocal.tm_min, lLocal.tm_sec, lMs < 0 ? 0 : lMs,
                     lOffset < 0 ? '-' : '+', lAbs / 3600, lAbs / 60 % 60);
}

// Store files: JSON with every character below 32 and above 127 escaped.
std::string StoreText(const TKvJson& aValue) { return aValue.dump(-1, ' ', true); }

// The highest job id among the store's folders whose names are decimal numbers; 0 when there is none.
std::int64_t HighestStoredId(const std::string& aStorePath) {
  std::int64_t lHighest = 0;
  std::error_code lError;
  for (std::filesystem::directory_iterator lIt(aStorePath, lError), lEnd; !lError && lIt != lEnd;
       lIt.increment(lError)) {
    const std::string lName = lIt->path().filename().string();
    if (lName.empty() || lName.size() > 18 || lName.find_first_not_of("0123456789") != std::string::npos) continue;
    if (!lIt->is_directory(lError)) continue;
    lHighest = std::max<std::int64_t>(lHighest, std::stoll(lName));
  }
  return lHighest;
}

std::atomic<std::int64_t> gNextContextId{1};

std::shared_ptr<asio::ssl::context> MakeSslContext(const std::string& aCertPath, const std::string& aKeyPath) {
  auto lContext = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
  lContext->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                        asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                        asio::ssl::context::single_dh_use);
  SSL_CTX_set_min_proto_version(lContext->native_handle(), TLS1_2_VERSION);
  lContext->use_certificate_chain_file(aCertPath);
  lContext->use_private_key_file(aKeyPath, asio::ssl::context::pem);
  return lContext;
}

}  // namespace

// One connection: its id and the frames queued for it. Frames are written one at a time on the connection's
// strand; a frame not taken within the send time-out closes the connection.
class TNxContext : public std::enable_shared_from_this<TNxContext> {
 public:
  TNxContext() : theId(gNextContextId.fetch_add(1)) {}
  virtual ~TNxContext() = default;
  std::int64_t GetId() const { return theId; }
  // Queues a text frame; safe from any thread.
  virtual void Send(std::string aText) = 0;

 private:
  std::int64_t theId;
};

namespace {

template <class TStream>
class TNxSession final : public TNxContext {
 public:
  TNxSession(TNxWebSocketServer& aServer, TStream aStream, std::string aPeerIP)
      : theServer(aServer), theWs(std::move(aStream)), theTimer(theWs.get_executor()), thePeerIP(std::move(aPeerIP)) {}

  websocket::stream<TStream>& Ws() { return theWs; }

  // After the transport (and TLS) handshake: the WebSocket upgrade, then the read loop.
  void Accept() {
    beast::get_lowest_layer(theWs).expires_never();
    theWs.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    theWs.read_message_max(theServer.Options().theMaxMessageSize);
    theWs.async_accept([self = Self()](beast::error_code aError) {
      if (aError) return;
      self->theServer.AddContext(self);
      self->theRegistered = true;
      self->Read();
    });
  }

  void Send(std::string aText) override {
    asio::post(theWs.get_executor(), [self = Self(), lText = std::move(aText)]() mutable {
      if (self->theClosed) return;
      self->theQueue.push_back(std::move(lText));
      if (!self->theWriting) self->Write();
    });
  }

 private:
  std::shared_ptr<TNxSession> Self() { return std::static_pointer_cast<TNxSession>(shared_from_this()); }

  void Read() {
    theWs.async_read(theBuffer, [self = Self()](beast::error_code aError, std::size_t) { self->OnRead(aError); });
  }

  void OnRead(beast::error_code aError) {
    if (aError) {
      if (aError == websocket::error::message_too_big)
        Log().Warning("Client {}: message above {} bytes, connection closed.", GetId(),
                      theServer.Options().theMaxMessageSize);
      Finish();
      return;
    }
    std::string lText = beast::buffers_to_string(theBuffer.data());
    theBuffer.consume(theBuffer.size());
    std::vector<TKvJson> lEvents;
    if (std::optional<std::string> lReply = theServer.HandleRequest(lText, thePeerIP, lEvents)) Send(*lReply);
    for (const TKvJson& lEvent : lEvents) theServer.PushEvent(lEvent);
    Read();
  }

  void Write() {
    theWriting = true;
    const std::uint64_t lGeneration = ++theWriteGeneration;
    theTimer.expires_after(theServer.Options().theSendTimeout);
    theTimer.async_wait([self = Self(), lGeneration](beast::error_code aError) {
      if (aError || !self->theWriting || self->theWriteGeneration != lGeneration) return;
      Log().Warning("Client {} took no frame within {} ms, connection closed.", self->GetId(),
                    self->theServer.Options().theSendTimeout.count());
      beast::get_lowest_layer(self->theWs).close();
    });
    theWs.text(true);
    theWs.async_write(asio::buffer(theQueue.front()), [self = Self()](beast::error_code aError, std::size_t) {
      self->theTimer.cancel();
      self->theWriting = false;
      if (aError) {
        self->Finish();
        return;
      }
      self->theQueue.pop_front();
      if (!self->theQueue.empty() && !self->theClosed) self->Write();
    });
  }

  void Finish() {
    if (theClosed) return;
    theClosed = true;
    theQueue.clear();
    theTimer.cancel();
    beast::error_code lIgnored;
    beast::get_lowest_layer(theWs).socket().close(lIgnored);
    if (theRegistered) theServer.RemoveContext(GetId());
  }

  TNxWebSocketServer& theServer;
  websocket::stream<TStream> theWs;
  asio::steady_timer theTimer;
  std::string thePeerIP;
  beast::flat_buffer theBuffer;
  std::deque<std::string> theQueue;
  bool theWriting = false;
  bool theClosed = false;
  bool theRegistered = false;
  std::uint64_t theWriteGeneration = 0;
};

using TPlainSession = TNxSession<beast::tcp_stream>;
using TTlsSession = TNxSession<beast::ssl_stream<beast::tcp_stream>>;

constexpr std::chrono::seconds cHandshakeTimeout{30};

}  // namespace

struct TNxWebSocketServer::TImpl {
  asio::io_context theIo;
  tcp::acceptor theAcceptor{theIo};
  asio::steady_timer theCleanupTimer{theIo};
  std::mutex theSslLock;
  std::shared_ptr<asio::ssl::context> theSsl;
  std::vector<std::thread> theThreads;

  // A new connection: plain WebSocket, or TLS first when a certificate is set.
  static void Accepted(TNxWebSocketServer& aServer, tcp::socket aSocket);
};

TNxWebSocketServer::TNxWebSocketServer(const TNxServerOptions& aOptions)
    : theOptions(aOptions), theImpl(std::make_unique<TImpl>()) {
  if (!theOptions.theStorePath.empty()) {
    std::error_code lError;
    std::filesystem::create_directories(theOptions.theStorePath, lError);
    if (lError) Log().Error("Failed to create the job store \"{}\": {}", theOptions.theStorePath, lError.message());
    theNextJobId = HighestStoredId(theOptions.theStorePath) + 1;
  }
  StartListening();
}

TNxWebSocketServer::~TNxWebSocketServer() {
  theImpl->theIo.stop();
  for (std::thread& lThread : theImpl->theThreads) lThread.join();
  theImpl.reset();
}

void TNxWebSocketServer::StartListening() {
  TImpl& lImpl = *theImpl;
  try {
    if (!theOptions.theCertPath.empty() && !theOptions.theKeyPath.empty())
      lImpl.theSsl = MakeSslContext(theOptions.theCertPath, theOptions.theKeyPath);
    const tcp::endpoint lEndpoint(tcp::v4(), theOptions.thePort);
    lImpl.theAcceptor.open(lEndpoint.protocol());
    lImpl.theAcceptor.set_option(asio::socket_base::reuse_address(true));
    lImpl.theAcceptor.bind(lEndpoint);
    lImpl.theAcceptor.listen(asio::socket_base::max_listen_connections);
    theBoundPort = lImpl.theAcceptor.local_endpoint().port();
  } catch (const std::exception& e) {
    Log().Error("Failed to start the server!");
    throw EInvalidOpException(fmt::format("Failed to start the server at port {}: {}", theOptions.thePort, e.what()));
  }

  // The accept loop: each connection gets a strand of its own.
  struct TAcceptor {
    TNxWebSocketServer* theServer;
    void operator()() const {
      TImpl& lImpl = *theServer->theImpl;
      lImpl.theAcceptor.async_accept(asio::make_strand(lImpl.theIo),
                                     [server = theServer](beast::error_code aError, tcp::socket aSocket) {
                                       if (aError == asio::error::operation_aborted) return;
                                       if (!aError) TImpl::Accepted(*server, std::move(aSocket));
                                       TAcceptor{server}();
                                     });
    }
  };
  TAcceptor{this}();

  struct TCleanup {
    TNxWebSocketServer* theServer;
    void operator()() const {
      TImpl& lImpl = *theServer->theImpl;
      lImpl.theCleanupTimer.expires_after(theServer->theOptions.theCleanupInterval);
      lImpl.theCleanupTimer.async_wait([server = theServer](beast::error_code aError) {
        if (aError) return;
        server->Cleanup();
        TCleanup{server}();
      });
    }
  };
  TCleanup{this}();

  const int lThreads = theOptions.theThreadCount < 1 ? 1 : theOptions.theThreadCount;
  for (int i = 0; i < lThreads; ++i) lImpl.theThreads.emplace_back([&lImpl] { lImpl.theIo.run(); });
}

void TNxWebSocketServer::TImpl::Accepted(TNxWebSocketServer& aServer, tcp::socket aSocket) {
  TImpl& lImpl = *aServer.theImpl;
  beast::error_code lError;
  const tcp::endpoint lPeer = aSocket.remote_endpoint(lError);
  std::string lPeerIP = lError ? std::string() : lPeer.address().to_string();
  // Replies are small frames that often follow a large event: without this they wait for the peer's delayed
  // acknowledgement (about 20 ms a round trip while a job runs).
  aSocket.set_option(tcp::no_delay(true), lError);
  std::shared_ptr<asio::ssl::context> lSsl;
  {
    std::lock_guard lLock(lImpl.theSslLock);
    lSsl = lImpl.theSsl;
  }
  if (!lSsl) {
    auto lSession = std::make_shared<TPlainSession>(aServer, beast::tcp_stream(std::move(aSocket)), std::move(lPeerIP));
    lSession->Accept();
    return;
  }
  auto lSession = std::make_shared<TTlsSession>(
      aServer, beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(aSocket)), *lSsl), std::move(lPeerIP));
  beast::get_lowest_layer(lSession->Ws()).expires_after(cHandshakeTimeout);
  // The TLS context lives as long as the handshake needs it.
  lSession->Ws().next_layer().async_handshake(asio::ssl::stream_base::server,
                                              [lSession, lSsl](beast::error_code aHandshakeError) {
                                                if (aHandshakeError) return;
                                                lSession->Accept();
                                              });
}

void TNxWebSocketServer::ReloadSslCertificate() {
  if (theOptions.theCertPath.empty() || theOptions.theKeyPath.empty()) return;
  try {
    auto lSsl = MakeSslContext(theOptions.theCertPath, theOptions.theKeyPath);
    std::lock_guard lLock(theImpl->theSslLock);
    theImpl->theSsl = std::move(lSsl);
  } catch (const std::exception& e) {
    Log().Error("Failed to reload SSL certificate: {}", e.what());
    return;
  }
  Log().Info("Reloaded SSL certificate.");
}

// ---- Connections and events ----

void TNxWebSocketServer::AddContext(const std::shared_ptr<TNxContext>& aContext) {
  Log().Info("Client connected: {}", aContext->GetId());
  std::lock_guard lLock(theContextLock);
  theContextMap[aContext->GetId()] = aContext;
}

void TNxWebSocketServer::RemoveContext(std::int64_t aContextId) {
  {
    std::lock_guard lLock(theContextLock);
    theContextMap.erase(aContextId);
  }
  Log().Info("Client disconnected: {}", aContextId);
}

void TNxWebSocketServer::PushEvent(const TKvJson& aEvent) {
  const std::string lText = TKvJsonText::ToText(aEvent);
  std::lock_guard lLock(theContextLock);
  for (auto& [lId, lWeak] : theContextMap)
    if (const std::shared_ptr<TNxContext> lContext = lWeak.lock()) lContext->Send(lText);
}

TKvJson TNxWebSocketServer::JobEvent(const char* aEvent, const TNxJob& aJob) {
  TKvJson lEvent = TKvJson::object();
  lEvent["event"] = aEvent;
  lEvent["jobId"] = aJob.theId;
  if (aJob.theCustomData) lEvent["customData"] = *aJob.theCustomData;
  return lEvent;
}

TKvJson TNxWebSocketServer::StatusEvent() const {
  TKvJson lEvent = TKvJson::object();
  lEvent["event"] = "Status";
  lEvent["status"] = theActiveJob ? "working" : "idle";
  lEvent["queueSize"] = theJobQueue.size();
  return lEvent;
}

namespace {

void AddState(TKvJson& aObject, const TNxJob& aJob) {
  aObject["state"] = NxJobStateName(aJob.theState);
  if (aJob.theState == sError) {
    aObject["errorCode"] = NxJobErrorCodeName(aJob.theErrorCode);
    aObject["errorDescription"] = aJob.theErrorDesc;
  }
}

TKvJson JobStateEvent(const TKvJson& aBase, const TNxJob& aJob) {
  TKvJson lEvent = aBase;
  AddState(lEvent, aJob);
  return lEvent;
}

}  // namespace

TKvJson TNxWebSocketServer::JobObject(const TNxJob& aJob, bool aWithId) {
  TKvJson lObject = TKvJson::object();
  if (aWithId) lObject["id"] = aJob.theId;
  if (aJob.theCustomData) lObject["customData"] = *aJob.theCustomData;
  AddState(lObject, aJob);
  lObject["progress"] = aJob.theProgress;
  lObject["combinationCount"] = aJob.theCombinationCount;
  lObject["createDate"] = DateJson(aJob.theCreateDate);
  lObject["startDate"] = DateJson(aJob.theStartDate);
  lObject["endDate"] = DateJson(aJob.theEndDate);
  return lObject;
}

TNxJob* TNxWebSocketServer::FindJob(std::int64_t aId) {
  for (const auto& lJob : theJobList)
    if (lJob->theId == aId) return lJob.get();
  return nullptr;
}

void TNxWebSocketServer::Cleanup() {
  std::vector<TKvJson> lEvents;
  try {
    std::lock_guard lLock(theJobLock);
    const TNxClock::time_point lLimit = TNxClock::now() - theOptions.theKeepFinishedJobs;
    for (auto lIt = theJobList.end(); lIt != theJobList.begin();) {
      --lIt;
      TNxJob& lJob = **lIt;
      if (&lJob == theActiveJob || (lJob.theState != sDone && lJob.theState != sError) || !lJob.theEndDate ||
          *lJob.theEndDate >= lLimit)
        continue;
      Log().Info("Removing outdated job with id: {}...", lJob.theId);
      lEvents.push_back(JobEvent("JobDelete", lJob));
      lIt = theJobList.erase(lIt);
    }
  } catch (const std::exception& e) {
    Log().Error("Failed to run cleanup with error: {}", ErrorText(e));
  }
  for (const TKvJson& lEvent : lEvents) PushEvent(lEvent);
}

// ---- Requests ----

namespace {

void Fail(TKvJson& aReply, TNxServerErrorCode aCode) {
  aReply["success"] = false;
  aReply["errCode"] = NxServerErrorCodeName(aCode);
}

}  // namespace

std::optional<std::string> TNxWebSocketServer::HandleRequest(const std::string& aText, const std::string& aPeerIP,
                                                             std::vector<TKvJson>& aEvents) {
  try {
    TKvJson lRequest;
    try {
      lRequest = TKvJsonText::Parse(aText);
      if (!lRequest.is_object()) throw EConvertError("Wrong format!");
    } catch (const std::exception& e) {
      Log().Error("Failed to parse the message with error: {}", ErrorText(e));
      return std::nullopt;
    }
    std::int64_t lId = 0;
    if (!TJsonSettingsReader::ReadSetting(lRequest, "id", lId)) {
      Log().Warning("Missing `id` parameter!");
      return std::nullopt;
    }
    TKvJson lReply = TKvJson::object();
    lReply["id"] = lId;
    lReply["success"] = true;

    const auto lCmd = lRequest.find("cmd");
    if (lCmd == lRequest.end()) {
      Fail(lReply, ecMissingParameter);
      Log().Warning("Missing `cmd` parameter!");
    } else if (!lCmd->is_string()) {
      Fail(lReply, ecUnknownCommand);
      Log().Warning("Unknown command: {} ({})", Cut(lCmd->dump()), Cut("cmd: expected TJSONString."));
    } else {
      const std::string& lName = lCmd->get_ref<const std::string&>();
      if (lName == "cmdAddJob")
        CmdAddJob(lRequest, lReply, aPeerIP, aEvents);
      else if (lName == "cmdListJobs")
        CmdListJobs(lReply);
      else if (lName == "cmdRemoveJob")
        CmdRemoveJob(lRequest, lReply, aEvents);
      else if (lName == "cmdGetStatus")
        CmdGetStatus(lReply);
      else if (lName == "cmdGetJobInfo")
        CmdGetJobInfo(lRequest, lReply);
      else if (lName == "cmdEcho")
        lReply["data"] = lRequest.contains("data") ? lRequest["data"] : TKvJson();
      else {
        Fail(lReply, ecUnknownCommand);
        Log().Warning("Unknown command: {}", Cut(lName));
      }
    }
    return TKvJsonText::ToText(lReply);
  } catch (const std::exception& e) {
    Log().Error("Failed to process request with error: {}", ErrorText(e));
    return std::nullopt;
  }
}

bool TNxWebSocketServer::StoreJob(const TNxJob& aJob, const std::string& aPeerIP) {
  // The folder name is the decimal id and nothing the client sent.
  const std::filesystem::path lFolder = std::filesystem::path(theOptions.theStorePath) / std::to_string(aJob.theId);
  bool lCreated = false;
  try {
    std::filesystem::create_directories(lFolder.parent_path());
    lCreated = std::filesystem::create_directory(lFolder);
    if (!std::filesystem::is_directory(lFolder))
      throw std::system_error(std::make_error_code(std::errc::not_a_directory), lFolder.string());
    for (const char* lName : {"config", "input"}) {
      const auto lMember = aJob.theMessage.find(lName);
      if (lMember != aJob.theMessage.end() && lMember->is_object())
        ZrWriteFileAtomic((lFolder / (std::string(lName) + ".json")).string(), StoreText(*lMember));
    }
    const std::tm lNow = LocalTime(TNxClock::now());
    TKvJson lInfo = TKvJson::object();
    lInfo["peerIP"] = aPeerIP;
    lInfo["date"] = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", lNow.tm_year + 1900, lNow.tm_mon + 1,
                                lNow.tm_mday, lNow.tm_hour, lNow.tm_min, lNow.tm_sec);
    ZrWriteFileAtomic((lFolder / "info.json").string(), StoreText(lInfo));
    return true;
  } catch (const std::exception& e) {
    Log().Error("Failed to store job {}: {}", aJob.theId, ErrorText(e));
    // Only a folder made here goes again: a name already taken is not this job's to remove.
    std::error_code lIgnored;
    if (lCreated) std::filesystem::remove_all(lFolder, lIgnored);
    return false;
  }
}

void TNxWebSocketServer::CmdAddJob(const TKvJson& aRequest, TKvJson& aReply, const std::string& aPeerIP,
                                   std::vector<TKvJson>& aEvents) {
  auto lJob = std::make_unique<TNxJob>();
  {
    std::lock_guard lLock(theJobLock);
    lJob->theId = theNextJobId++;
  }
  lJob->theCreateDate = TNxClock::now();
  if (const auto lData = aRequest.find("customData"); lData != aRequest.end()) lJob->theCustomData = *lData;
  lJob->theMessage = aRequest;
  // The files are in the store before the job can run or be announced.
  if (!theOptions.theStorePath.empty() && !StoreJob(*lJob, aPeerIP)) {
    Fail(aReply, ecStoreFailed);
    return;
  }
  const std::int64_t lId = lJob->theId;
  const TKvJson lCustomData = lJob->theCustomData ? *lJob->theCustomData : TKvJson();
  {
    std::lock_guard lLock(theJobLock);
    aEvents.push_back(JobEvent("JobAdd", *lJob));
    theJobQueue.push_back(lJob.get());
    theJobList.push_back(std::move(lJob));
    aEvents.push_back(StatusEvent());
  }
  aReply["jobId"] = lId;
  aReply["customData"] = lCustomData;
}

void TNxWebSocketServer::CmdListJobs(TKvJson& aReply) {
  TKvJson lJobs = TKvJson::array();
  {
    std::lock_guard lLock(theJobLock);
    for (const auto& lJob : theJobList) lJobs.push_back(JobObject(*lJob, true));
  }
  aReply["jobs"] = std::move(lJobs);
}

void TNxWebSocketServer::CmdRemoveJob(const TKvJson& aRequest, TKvJson& aReply, std::vector<TKvJson>& aEvents) {
  std::int64_t lId = 0;
  if (!TJsonSettingsReader::ReadSetting(aRequest, "jobId", lId)) {
    Fail(aReply, ecMissingParameter);
    return;
  }
  std::lock_guard lLock(theJobLock);
  TNxJob* lJob = FindJob(lId);
  if (lJob == nullptr) {
    Fail(aReply, ecNotFound);
    return;
  }
  aReply["customData"] = lJob->theCustomData ? *lJob->theCustomData : TKvJson();
  if (lJob == theActiveJob) {
    // The engine stops the optimisation at its next step.
    lJob->theState = sCanceled;
    aEvents.push_back(JobStateEvent(JobEvent("JobState", *lJob), *lJob));
  } else {
    aEvents.push_back(JobEvent("JobDelete", *lJob));
    std::erase(theJobQueue, lJob);
    theJobList.remove_if([lJob](const std::unique_ptr<TNxJob>& aItem) { return aItem.get() == lJob; });
  }
  aEvents.push_back(StatusEvent());
}

void TNxWebSocketServer::CmdGetStatus(TKvJson& aReply) {
  std::lock_guard lLock(theJobLock);
  if (theActiveJob) {
    TKvJson lActive = TKvJson::object();
    lActive["id"] = theActiveJob->theId;
    AddState(lActive, *theActiveJob);
    lActive["progress"] = theActiveJob->theProgress;
    lActive["combinationCount"] = theActiveJob->theCombinationCount;
    aReply["activeJob"] = std::move(lActive);
  }
  aReply["status"] = theActiveJob ? "working" : "idle";
  aReply["queueSize"] = theJobQueue.size();
}

void TNxWebSocketServer::CmdGetJobInfo(const TKvJson& aRequest, TKvJson& aReply) {
  std::int64_t lId = 0;
  if (!TJsonSettingsReader::ReadSetting(aRequest, "jobId", lId)) {
    Fail(aReply, ecMissingParameter);
    return;
  }
  std::lock_guard lLock(theJobLock);
  const TNxJob* lJob = FindJob(lId);
  if (lJob == nullptr) {
    Fail(aReply, ecNotFound);
    return;
  }
  const TKvJson lObject = JobObject(*lJob, false);
  for (const auto& [lKey, lValue] : lObject.items()) aReply[lKey] = lValue;
  aReply["results"] = lJob->theResults ? *lJob->theResults : TKvJson();
}

// ---- The engine's side ----

bool TNxWebSocketServer::StartNewJob() {
  TKvJson lState;
  TKvJson lStatus;
  {
    std::lock_guard lLock(theJobLock);
    if (theJobQueue.empty()) return false;
    theActiveJob = theJobQueue.front();
    theJobQueue.pop_front();
    theActiveJob->theState = sPending;
    theActiveJob->theStartDate = TNxClock::now();
    lState = JobStateEvent(JobEvent("JobState", *theActiveJob), *theActiveJob);
    lStatus = StatusEvent();
  }
  PushEvent(lState);
  PushEvent(lStatus);
  return true;
}

std::optional<TKvJson> TNxWebSocketServer::GetActiveJobMsg() const {
  std::lock_guard lLock(theJobLock);
  if (!theActiveJob) return std::nullopt;
  return theActiveJob->theMessage;
}

std::int64_t TNxWebSocketServer::GetActiveJobId() const {
  std::lock_guard lLock(theJobLock);
  return theActiveJob ? theActiveJob->theId : 0;
}

TNxJobState TNxWebSocketServer::GetActiveJobState() const {
  std::lock_guard lLock(theJobLock);
  return theActiveJob ? theActiveJob->theState : sError;
}

void TNxWebSocketServer::UpdateJobProgress(double aBestNote, std::int64_t aCombinationCount, double aProgress) {
  TKvJson lEvent;
  {
    std::lock_guard lLock(theJobLock);
    if (!theActiveJob) return;
    theActiveJob->theProgress = aProgress;
    theActiveJob->theCombinationCount = aCombinationCount;
    lEvent = JobEvent("JobProgress", *theActiveJob);
  }
  lEvent["progress"] = aProgress;
  lEvent["combinationCount"] = aCombinationCount;
  lEvent["score"] = aBestNote;
  PushEvent(lEvent);
}

void TNxWebSocketServer::SendJobResults(const TKvJson& aData) {
  TKvJson lEvent;
  std::int64_t lId = 0;
  {
    std::lock_guard lLock(theJobLock);
    if (!theActiveJob) return;
    theActiveJob->theResults = aData;
    lId = theActiveJob->theId;
    lEvent = JobEvent("JobResults", *theActiveJob);
  }
  lEvent["results"] = aData;
  PushEvent(lEvent);
  if (theOptions.theStorePath.empty()) return;
  const std::filesystem::path lFolder = std::filesystem::path(theOptions.theStorePath) / std::to_string(lId);
  try {
    std::filesystem::create_directories(lFolder);
    ZrWriteFileAtomic((lFolder / "output.json").string(), StoreText(aData));
  } catch (const std::exception& e) {
    // The clients have the results; only the store lacks them.
    Log().Error("Failed to store the results of job {}: {}", lId, ErrorText(e));
  }
}

void TNxWebSocketServer::FinalizeActiveJob(TNxJobErrorCode aErrorCode, const std::string& aErrorDesc) {
  std::vector<TKvJson> lEvents;
  {
    std::lock_guard lLock(theJobLock);
    if (TNxJob* lJob = theActiveJob) {
      theActiveJob = nullptr;
      if (aErrorCode != ecOK) {
        lJob->theState = sError;
        lJob->theEndDate = TNxClock::now();
        lJob->theErrorCode = aErrorCode;
        lJob->theErrorDesc = aErrorDesc;
        lEvents.push_back(JobStateEvent(JobEvent("JobState", *lJob), *lJob));
      } else if (lJob->theState == sCanceled) {
        lEvents.push_back(JobEvent("JobDelete", *lJob));
        theJobList.remove_if([lJob](const std::unique_ptr<TNxJob>& aItem) { return aItem.get() == lJob; });
      } else {
        lJob->theState = sDone;
        lJob->theProgress = 100;
        lJob->theEndDate = TNxClock::now();
        lEvents.push_back(JobStateEvent(JobEvent("JobState", *lJob), *lJob));
      }
    }
    lEvents.push_back(StatusEvent());
  }
  for (const TKvJson& lEvent : lEvents) PushEvent(lEvent);
}
