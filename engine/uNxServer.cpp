#include "uNxServer.h"

#include <fcntl.h>
#include <malloc.h>
#include <openssl/ssl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <list>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "Json/uKvJsonReader.h"
#include "uZrApplication.h"
#include "uZrExceptions.h"
#include "uZrFileStream.h"
#include "uZrRunLock.h"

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
    case ecQueueFull: return "ecQueueFull";
    case ecServerBusy: return "ecServerBusy";
    case ecReplyTooLarge: return "ecReplyTooLarge";
  }
  return {};
}

std::string NxLogText(std::string_view aText) {
  std::string lText;
  lText.reserve(aText.size());
  for (std::size_t i = 0; i < aText.size(); ++i) {
    const auto lChar = static_cast<unsigned char>(aText[i]);
    if (lChar == '\n') {
      lText += "\\n";
    } else if (lChar == '\r') {
      lText += "\\r";
    } else if (lChar == '\t') {
      lText += "\\t";
    } else if (lChar < 0x20 || lChar == 0x7F) {
      lText += fmt::format("\\x{:02x}", lChar);
    } else if (lChar == 0xC2 && i + 1 < aText.size() && static_cast<unsigned char>(aText[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(aText[i + 1]) <= 0x9F) {
      // U+0080 to U+009F, the second set of control characters (U+0085 ends a line for some readers).
      lText += fmt::format("\\u{:04x}", static_cast<unsigned char>(aText[++i]));
    } else if (lChar == 0xE2 && i + 2 < aText.size() && static_cast<unsigned char>(aText[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(aText[i + 2]) == 0xA8 || static_cast<unsigned char>(aText[i + 2]) == 0xA9)) {
      // U+2028 and U+2029, the line and paragraph separators.
      lText += static_cast<unsigned char>(aText[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      lText += static_cast<char>(lChar);
    }
  }
  return lText;
}

namespace {

TZrLog& Log() { return ZrApplication().Log(); }

// Exception texts may carry what a client sent.
std::string ErrorText(const std::exception& aError) { return NxLogText(aError.what()); }

// Text from a client for the log: at most 64 bytes of aText (not splitting a UTF-8 sequence) and "..." when it
// was longer, control characters escaped.
std::string Cut(const std::string& aText) {
  constexpr std::size_t cMax = 64;
  if (aText.size() <= cMax) return NxLogText(aText);
  std::size_t lLength = cMax;
  while (lLength > 0 && (static_cast<unsigned char>(aText[lLength]) & 0xC0) == 0x80) --lLength;
  return NxLogText(aText.substr(0, lLength)) + "...";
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

// Store files are their owner's alone, as the folders are (0700).
constexpr unsigned cStoreFileMode = 0600;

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

// The TLS and WebSocket handshakes of a new connection.
constexpr std::chrono::seconds cHandshakeTimeout{30};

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
  // Queues a text frame; safe from any thread. An event's text is shared by every client it goes to. A frame with
  // a non-zero aReplaceKey takes the place of a frame of the same key that still waits (a job's newer progress
  // for its older one), so that a slow reader gets the latest state instead of a growing backlog.
  virtual void Send(std::shared_ptr<const std::string> aText, std::int64_t aReplaceKey = 0) = 0;
  // Closes the connection at once; safe from any thread.
  virtual void Abort() = 0;

 private:
  std::int64_t theId;
};

namespace {

// The open connections of a server, counted from their accept to the end of their session, with those still in
// their TLS or WebSocket handshake in the order they came. Shared by the sessions, which may outlive the server
// object by the time their last handlers take.
class TNxConnections {
 public:
  explicit TNxConnections(std::size_t aLimit) : theLimit(aLimit) {}

  std::size_t Limit() const { return theLimit; }
  std::size_t Open() const {
    std::lock_guard lLock(theLock);
    return theOpen;
  }
  void Opened(std::int64_t aId, const std::weak_ptr<TNxContext>& aContext) {
    std::lock_guard lLock(theLock);
    ++theOpen;
    theHandshakes.emplace_back(aId, aContext);
  }
  void HandshakeDone(std::int64_t aId) {
    std::lock_guard lLock(theLock);
    std::erase_if(theHandshakes, [aId](const auto& aItem) { return aItem.first == aId; });
  }
  void Closed(std::int64_t aId) {
    std::lock_guard lLock(theLock);
    --theOpen;
    std::erase_if(theHandshakes, [aId](const auto& aItem) { return aItem.first == aId; });
  }
  // The oldest connection still in its handshake, taken off the list; none when every open one is past it.
  std::shared_ptr<TNxContext> TakeOldestHandshake() {
    std::lock_guard lLock(theLock);
    while (!theHandshakes.empty()) {
      std::shared_ptr<TNxContext> lOldest = theHandshakes.front().second.lock();
      theHandshakes.pop_front();
      if (lOldest) return lOldest;
    }
    return nullptr;
  }

 private:
  const std::size_t theLimit;
  mutable std::mutex theLock;
  std::size_t theOpen = 0;
  std::list<std::pair<std::int64_t, std::weak_ptr<TNxContext>>> theHandshakes;
};

// The bytes of the frames queued for all clients together, with their bound. Shared with the frames, which may
// outlive the server object in the queues of sessions that are still closing.
class TNxOutgoingBytes {
 public:
  explicit TNxOutgoingBytes(std::size_t aLimit) : theLimit(aLimit) {}
  // Takes aBytes when they stay within the bound.
  bool TryTake(std::size_t aBytes) {
    std::size_t lHave = theBytes.load();
    do {
      if (aBytes > theLimit || lHave > theLimit - aBytes) return false;
    } while (!theBytes.compare_exchange_weak(lHave, lHave + aBytes));
    return true;
  }
  // Takes aBytes whatever the bound.
  void Take(std::size_t aBytes) { theBytes += aBytes; }
  void Give(std::size_t aBytes) { theBytes -= aBytes; }

 private:
  const std::size_t theLimit;
  std::atomic<std::size_t> theBytes{0};
};

// Bytes taken from the budget for a frame being made: they go back with this object, or with the frame once it
// is made and its last queue lets it go.
class TNxHeldBytes {
 public:
  TNxHeldBytes(std::shared_ptr<TNxOutgoingBytes> aBudget, std::size_t aBytes)
      : theBudget(std::move(aBudget)), theBytes(aBytes) {}
  ~TNxHeldBytes() {
    if (theBudget) theBudget->Give(theBytes);
  }
  TNxHeldBytes(const TNxHeldBytes&) = delete;
  TNxHeldBytes& operator=(const TNxHeldBytes&) = delete;

  std::shared_ptr<std::string> Frame(std::string aText) {
    auto lText = std::make_unique<std::string>(std::move(aText));
    std::shared_ptr<std::string> lFrame(lText.get(), [lBudget = theBudget, lBytes = theBytes](std::string* aFrame) {
      lBudget->Give(lBytes);
      delete aFrame;
    });
    lText.release();
    theBudget.reset();
    return lFrame;
  }

 private:
  std::shared_ptr<TNxOutgoingBytes> theBudget;
  std::size_t theBytes;
};

// A frame counted against the budget whatever it holds.
std::shared_ptr<std::string> CountedFrame(const std::shared_ptr<TNxOutgoingBytes>& aBudget, std::string aText) {
  aBudget->Take(aText.size());
  TNxHeldBytes lHeld(aBudget, aText.size());
  return lHeld.Frame(std::move(aText));
}

}  // namespace

namespace {

template <class TStream>
class TNxSession final : public TNxContext {
 public:
  TNxSession(TNxWebSocketServer& aServer, TStream aStream, std::string aPeerIP,
             std::shared_ptr<TNxConnections> aConnections)
      : theServer(aServer),
        theWs(std::move(aStream)),
        theTimer(theWs.get_executor()),
        thePeerIP(std::move(aPeerIP)),
        theConnections(std::move(aConnections)) {}
  ~TNxSession() override { theConnections->Closed(GetId()); }
  TNxSession(const TNxSession&) = delete;
  TNxSession& operator=(const TNxSession&) = delete;

  websocket::stream<TStream>& Ws() { return theWs; }

  // After the transport (and TLS) handshake: the WebSocket upgrade, then the read loop.
  void Accept() {
    beast::get_lowest_layer(theWs).expires_never();
    websocket::stream_base::timeout lTimeout{};
    lTimeout.handshake_timeout = cHandshakeTimeout;
    lTimeout.idle_timeout = theServer.Options().theIdleTimeout;
    lTimeout.keep_alive_pings = true;
    theWs.set_option(lTimeout);
    theWs.read_message_max(theServer.Options().theMaxMessageSize);
    theWs.async_accept([self = Self()](beast::error_code aError) {
      self->theConnections->HandshakeDone(self->GetId());
      if (aError) return;
      self->theServer.AddContext(self);
      self->theRegistered = true;
      self->Read();
    });
  }

  void Send(std::shared_ptr<const std::string> aText, std::int64_t aReplaceKey) override {
    asio::post(theWs.get_executor(), [self = Self(), lText = std::move(aText), aReplaceKey]() mutable {
      if (self->theClosed) return;
      if (aReplaceKey != 0 && self->Replace(aReplaceKey, lText)) return;
      const std::size_t lLimit = self->theServer.Options().theMaxQueuedBytes;
      if (self->theQueuedBytes + lText->size() > lLimit) {
        Log().Warning("Client {} has more than {} bytes waiting, connection closed.", self->GetId(), lLimit);
        self->Finish(true);
        return;
      }
      self->theQueuedBytes += lText->size();
      self->theQueue.push_back({std::move(lText), aReplaceKey});
      if (!self->theWriting) self->Write();
    });
  }

  void Abort() override {
    asio::post(theWs.get_executor(), [self = Self()] {
      if (self->theRegistered) {
        self->Finish();
        return;
      }
      beast::error_code lIgnored;
      beast::get_lowest_layer(self->theWs).socket().close(lIgnored);
    });
  }

 private:
  std::shared_ptr<TNxSession> Self() { return std::static_pointer_cast<TNxSession>(shared_from_this()); }

  // A waiting frame of the key gets the new text; false when none waits (the one being written does not count).
  bool Replace(std::int64_t aKey, std::shared_ptr<const std::string>& aText) {
    const auto lFirst = theWriting && !theQueue.empty() ? std::next(theQueue.begin()) : theQueue.begin();
    for (auto lIt = lFirst; lIt != theQueue.end(); ++lIt) {
      if (lIt->theKey != aKey) continue;
      theQueuedBytes = theQueuedBytes - lIt->theText->size() + aText->size();
      lIt->theText = std::move(aText);
      return true;
    }
    return false;
  }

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
    theServer.HandleAndAnnounce(lText, thePeerIP,
                                [this](std::shared_ptr<const std::string> aReply) { Send(std::move(aReply), 0); });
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
      self->DropUnsent();
      beast::get_lowest_layer(self->theWs).close();
    });
    theWs.text(true);
    theWs.async_write(asio::buffer(*theQueue.front().theText), [self = Self()](beast::error_code aError, std::size_t) {
      self->theTimer.cancel();
      self->theWriting = false;
      if (aError) {
        self->Finish();
        return;
      }
      self->theQueuedBytes -= self->theQueue.front().theText->size();
      self->theQueue.pop_front();
      if (!self->theQueue.empty() && !self->theClosed) self->Write();
    });
  }

  // The bytes the system still holds for a client that does not read are thrown away at the close instead of
  // being delivered to it as slowly as it reads (megabytes through a small window took minutes).
  void DropUnsent() {
    beast::error_code lIgnored;
    beast::get_lowest_layer(theWs).socket().set_option(asio::socket_base::linger(true, 0), lIgnored);
  }

  // aDropUnsent: the client reads too slowly, see DropUnsent.
  void Finish(bool aDropUnsent = false) {
    if (theClosed) return;
    theClosed = true;
    if (aDropUnsent) DropUnsent();
    // The frame being written stays until its write ends; the rest goes now.
    if (theWriting && !theQueue.empty())
      theQueue.erase(std::next(theQueue.begin()), theQueue.end());
    else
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
  std::shared_ptr<TNxConnections> theConnections;
  beast::flat_buffer theBuffer;
  struct TFrame {
    std::shared_ptr<const std::string> theText;
    std::int64_t theKey = 0;
  };
  std::deque<TFrame> theQueue;
  std::size_t theQueuedBytes = 0;
  bool theWriting = false;
  bool theClosed = false;
  bool theRegistered = false;
  std::uint64_t theWriteGeneration = 0;
};

using TPlainSession = TNxSession<beast::tcp_stream>;
using TTlsSession = TNxSession<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace

struct TNxWebSocketServer::TImpl {
  asio::io_context theIo;
  tcp::acceptor theAcceptor{theIo};
  asio::steady_timer theCleanupTimer{theIo};
  std::mutex theSslLock;
  std::shared_ptr<asio::ssl::context> theSsl;
  std::vector<std::thread> theThreads;
  // Held on the store's "store.lock" for the server's lifetime: one server to a store.
  TZrRunLock theStoreLock;
  std::shared_ptr<TNxConnections> theConnections;
  std::shared_ptr<TNxOutgoingBytes> theOutgoing;
  // Set while replies are refused for the budget or for their size, so that each spell is logged once.
  std::atomic<bool> theBusyLogged{false};
  std::atomic<bool> theTooLargeLogged{false};
  // Kept open so that a connection can still be taken and closed when the process has no descriptor left.
  int theReserveFd = -1;
  asio::steady_timer theAcceptRetryTimer{theIo};
  // Set while the limit (or the descriptors) keep new connections out, so that each spell is logged once.
  std::atomic<bool> theFullLogged{false};
  std::atomic<bool> theOutOfFilesLogged{false};
  // The store files whose fault is already in the log: a client asking again does not fill it.
  std::mutex theStoreFaultLock;
  std::set<std::string> theLoggedStoreFaults;

  ~TImpl() {
    if (theReserveFd >= 0) ::close(theReserveFd);
  }

  // The accept loop: each connection gets a strand of its own.
  static void AcceptNext(TNxWebSocketServer& aServer);
  // A new connection: plain WebSocket, or TLS first when a certificate is set.
  static void Accepted(TNxWebSocketServer& aServer, tcp::socket aSocket);
  // accept failed for want of descriptors: the oldest handshake goes, the reserve takes one waiting connection
  // and closes it, and the loop waits a little before it accepts again.
  void OutOfDescriptors(TNxWebSocketServer& aServer);
};

std::size_t NxDefaultMaxConnections(std::uint64_t aDescriptorLimit) {
  constexpr std::uint64_t cOwnUse = 64;
  const std::uint64_t lFree = aDescriptorLimit > cOwnUse ? aDescriptorLimit - cOwnUse : 0;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(lFree / 2, 8, 4096));
}

namespace {

std::size_t ConnectionLimit(std::size_t aMaxConnections) {
  if (aMaxConnections > 0) return aMaxConnections;
  rlimit lLimit{};
  if (::getrlimit(RLIMIT_NOFILE, &lLimit) != 0 || lLimit.rlim_cur == RLIM_INFINITY)
    return NxDefaultMaxConnections(std::numeric_limits<std::uint64_t>::max());
  return NxDefaultMaxConnections(lLimit.rlim_cur);
}

// Closes a connection that the server does not take; a plain one first hears why.
void Refuse(int aFd, bool aTls) {
  static constexpr char cBusy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  if (!aTls) {
    // Best effort: a peer that does not read it loses nothing it was promised.
    [[maybe_unused]] const ssize_t lSent = ::send(aFd, cBusy, sizeof(cBusy) - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  ::close(aFd);
}

}  // namespace

TNxWebSocketServer::TNxWebSocketServer(const TNxServerOptions& aOptions)
    : theOptions(aOptions), theImpl(std::make_unique<TImpl>()) {
  theImpl->theConnections = std::make_shared<TNxConnections>(ConnectionLimit(theOptions.theMaxConnections));
  theImpl->theReserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  theImpl->theOutgoing = std::make_shared<TNxOutgoingBytes>(theOptions.theMaxTotalQueuedBytes);
  if (!theOptions.theStorePath.empty()) {
    std::error_code lError;
    // The store holds every client's input and results: its owner's alone.
    if (std::filesystem::create_directories(theOptions.theStorePath, lError))
      std::filesystem::permissions(theOptions.theStorePath, std::filesystem::perms::owner_all, lError);
    if (lError) Log().Error("Failed to create the job store \"{}\": {}", theOptions.theStorePath, lError.message());
    // Two servers on one store would hand out the same ids and write over each other's jobs.
    const std::string lLockFile = (std::filesystem::path(theOptions.theStorePath) / "store.lock").string();
    int lErrno = 0;
    if (!theImpl->theStoreLock.TryAcquire(lLockFile, &lErrno)) {
      Log().Error("Failed to start the server!");
      throw EInvalidOpException(
          lErrno == EWOULDBLOCK
              ? fmt::format("The job store \"{}\" is in use by another server.", theOptions.theStorePath)
              : fmt::format("Cannot lock the job store \"{}\": {}", theOptions.theStorePath, std::strerror(lErrno)));
    }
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

  Log().Info("Accepting at most {} connections at once.", theImpl->theConnections->Limit());
  TImpl::AcceptNext(*this);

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

void TNxWebSocketServer::TImpl::AcceptNext(TNxWebSocketServer& aServer) {
  TImpl& lImpl = *aServer.theImpl;
  lImpl.theAcceptor.async_accept(asio::make_strand(lImpl.theIo),
                                 [server = &aServer](beast::error_code aError, tcp::socket aSocket) {
                                   if (aError == asio::error::operation_aborted) return;
                                   if (aError == asio::error::no_descriptors || aError.value() == ENFILE ||
                                       aError == asio::error::no_buffer_space || aError == asio::error::no_memory) {
                                     server->theImpl->OutOfDescriptors(*server);
                                     return;
                                   }
                                   if (!aError) {
                                     server->theImpl->theOutOfFilesLogged = false;
                                     Accepted(*server, std::move(aSocket));
                                   }
                                   AcceptNext(*server);
                                 });
}

void TNxWebSocketServer::TImpl::OutOfDescriptors(TNxWebSocketServer& aServer) {
  if (!theOutOfFilesLogged.exchange(true))
    Log().Warning(
        "The process has no file descriptor left for new connections ({} open); the oldest handshakes "
        "are closed and new connections refused until descriptors are free.",
        theConnections->Open());
  if (const std::shared_ptr<TNxContext> lOldest = theConnections->TakeOldestHandshake()) lOldest->Abort();
  if (theReserveFd >= 0) {
    ::close(theReserveFd);
    theReserveFd = -1;
    // The listening socket does not block: with nobody waiting this returns at once.
    const int lFd = ::accept4(theAcceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (lFd >= 0) {
      std::lock_guard lLock(theSslLock);
      Refuse(lFd, theSsl != nullptr);
    }
    theReserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  constexpr std::chrono::milliseconds cBackOff{100};
  theAcceptRetryTimer.expires_after(cBackOff);
  theAcceptRetryTimer.async_wait([server = &aServer](beast::error_code aError) {
    if (!aError) AcceptNext(*server);
  });
}

void TNxWebSocketServer::TImpl::Accepted(TNxWebSocketServer& aServer, tcp::socket aSocket) {
  TImpl& lImpl = *aServer.theImpl;
  std::shared_ptr<asio::ssl::context> lSsl;
  {
    std::lock_guard lLock(lImpl.theSslLock);
    lSsl = lImpl.theSsl;
  }
  TNxConnections& lConnections = *lImpl.theConnections;
  if (lConnections.Open() >= lConnections.Limit()) {
    const std::shared_ptr<TNxContext> lOldest = lConnections.TakeOldestHandshake();
    if (!lImpl.theFullLogged.exchange(true))
      Log().Warning("{} connections are open, the most the server takes: {}.", lConnections.Limit(),
                    lOldest ? "the oldest unfinished handshakes are closed for new ones"
                            : "new connections are refused while every open one is in use");
    if (!lOldest) {
      Refuse(aSocket.release(), lSsl != nullptr);
      return;
    }
    lOldest->Abort();
  } else {
    lImpl.theFullLogged = false;
  }
  beast::error_code lError;
  const tcp::endpoint lPeer = aSocket.remote_endpoint(lError);
  std::string lPeerIP = lError ? std::string() : lPeer.address().to_string();
  // Replies are small frames that often follow a large event: without this they wait for the peer's delayed
  // acknowledgement (about 20 ms a round trip while a job runs).
  aSocket.set_option(tcp::no_delay(true), lError);
  if (!lSsl) {
    auto lSession = std::make_shared<TPlainSession>(aServer, beast::tcp_stream(std::move(aSocket)), std::move(lPeerIP),
                                                    lImpl.theConnections);
    lConnections.Opened(lSession->GetId(), lSession);
    lSession->Accept();
    return;
  }
  auto lSession = std::make_shared<TTlsSession>(
      aServer, beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(aSocket)), *lSsl), std::move(lPeerIP),
      lImpl.theConnections);
  lConnections.Opened(lSession->GetId(), lSession);
  beast::get_lowest_layer(lSession->Ws()).expires_after(cHandshakeTimeout);
  // The TLS context lives as long as the handshake needs it.
  lSession->Ws().next_layer().async_handshake(asio::ssl::stream_base::server,
                                              [lSession, lSsl](beast::error_code aHandshakeError) {
                                                if (aHandshakeError) return;
                                                lSession->Accept();
                                              });
}

std::size_t TNxWebSocketServer::GetMaxConnections() const { return theImpl->theConnections->Limit(); }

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
  const std::shared_ptr<const std::string> lText = CountedFrame(theImpl->theOutgoing, TKvJsonText::ToText(aEvent));
  // Progress is a state: only the latest one of a job needs to reach a client.
  const auto lKind = aEvent.find("event");
  const auto lJob = aEvent.find("jobId");
  const std::int64_t lReplaceKey = lKind != aEvent.end() && *lKind == "JobProgress" && lJob != aEvent.end() &&
                                           lJob->is_number_integer() && lJob->get<std::int64_t>() > 0
                                       ? lJob->get<std::int64_t>()
                                       : 0;
  std::lock_guard lLock(theContextLock);
  for (auto& [lId, lWeak] : theContextMap)
    if (const std::shared_ptr<TNxContext> lContext = lWeak.lock()) lContext->Send(lText, lReplaceKey);
}

TKvJson TNxWebSocketServer::JobEvent(const char* aEvent, const TNxJob& aJob) const {
  TKvJson lEvent = TKvJson::object();
  lEvent["event"] = aEvent;
  lEvent["jobId"] = aJob.theId;
  if (aJob.theCustomData) lEvent["customData"] = *aJob.theCustomData;
  return lEvent;
}

std::filesystem::path TNxWebSocketServer::JobFolder(std::int64_t aId) const {
  return std::filesystem::path(theOptions.theStorePath) / std::to_string(aId);
}

namespace {

// Appends to aText a store file that is a regular file of at most aMaxSize bytes (of exactly *aExact bytes when
// given), read without following a link and without waiting on a pipe or device; false with the reason in aFault
// otherwise, aText as it was.
bool AppendRegularFile(const std::filesystem::path& aPath, std::size_t aMaxSize, const std::size_t* aExact,
                       std::string& aText, std::string& aFault) {
  const int lFd = ::open(aPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (lFd < 0) {
    aFault = errno == ELOOP ? std::string("it is a symbolic link") : std::strerror(errno);
    return false;
  }
  bool lRead = false;
  struct stat lInfo {};
  if (::fstat(lFd, &lInfo) != 0) {
    aFault = std::strerror(errno);
  } else if (!S_ISREG(lInfo.st_mode)) {
    aFault = "it is not a regular file";
  } else if (static_cast<std::uintmax_t>(lInfo.st_size) > aMaxSize) {
    aFault = fmt::format("it has {} bytes, more than the store file size limit of {} bytes", lInfo.st_size, aMaxSize);
  } else if (aExact && static_cast<std::uintmax_t>(lInfo.st_size) != *aExact) {
    aFault = fmt::format("it has {} bytes, not the {} it was written with", lInfo.st_size, *aExact);
  } else {
    const std::size_t lStart = aText.size();
    const auto lSize = static_cast<std::size_t>(lInfo.st_size);
    aText.resize(lStart + lSize);
    std::size_t lHave = 0;
    while (lHave < lSize) {
      const ssize_t lCount = ::read(lFd, aText.data() + lStart + lHave, lSize - lHave);
      if (lCount < 0 && errno == EINTR) continue;
      if (lCount <= 0) break;
      lHave += static_cast<std::size_t>(lCount);
    }
    lRead = lHave == lSize;
    if (!lRead) {
      aFault = fmt::format("it changed while it was read ({} of {} bytes)", lHave, lSize);
      aText.resize(lStart);
    }
  }
  ::close(lFd);
  return lRead;
}

// The text of a store file, read as AppendRegularFile does; nullopt with the reason in aFault.
std::optional<std::string> ReadRegularFile(const std::filesystem::path& aPath, std::size_t aMaxSize,
                                           std::string& aFault) {
  std::string lText;
  if (!AppendRegularFile(aPath, aMaxSize, nullptr, lText, aFault)) return std::nullopt;
  return lText;
}

// Whether aText is what StoreText writes: printable ASCII only (every other character is escaped), so that it
// keeps a reply valid UTF-8 when it goes in as it is.
bool IsStoreText(std::string_view aText) {
  // Block by block without an early exit inside one, which lets the compiler check many characters at a time.
  constexpr std::size_t cBlock = 4096;
  for (std::size_t lStart = 0; lStart < aText.size(); lStart += cBlock) {
    const std::string_view lBlock = aText.substr(lStart, cBlock);
    unsigned lOutside = 0;
    for (const char lChar : lBlock) lOutside |= static_cast<unsigned char>(lChar - 0x20) >= 0x5F ? 1u : 0u;
    if (lOutside != 0) return false;
  }
  return true;
}

}  // namespace

bool TNxWebSocketServer::CustomDataInStoreOnly(const TNxJob& aJob) {
  return !aJob.theCustomData && aJob.theCustomDataStored;
}

std::optional<TKvJson> TNxWebSocketServer::ReadStored(std::int64_t aId, const char* aName) const {
  const std::filesystem::path lPath = JobFolder(aId) / aName;
  std::string lFault;
  if (const std::optional<std::string> lText = ReadRegularFile(lPath, theOptions.theMaxStoreFileSize, lFault)) {
    try {
      return TKvJsonText::Parse(*lText);
    } catch (const std::exception& e) {
      lFault = fmt::format("it is not valid JSON: {}", ErrorText(e));
    }
  }
  StoreFault(lPath, lFault);
  return std::nullopt;
}

void TNxWebSocketServer::StoreFault(const std::filesystem::path& aPath, const std::string& aFault) const {
  bool lFirst = false;
  {
    std::lock_guard lLock(theImpl->theStoreFaultLock);
    lFirst = theImpl->theLoggedStoreFaults.insert(aPath.string()).second;
  }
  if (lFirst) Log().Error("Failed to read \"{}\" from the job store: {}", aPath.string(), aFault);
}

// The file's size is known before it is read, so that the reply can be weighed first; it is taken as it is on
// the strength of how the server wrote it: whole or not at all (ZrWriteFileAtomic), into a folder and a file only
// the store's owner may change. What it was written with (its size, StoreText's characters) is checked again
// when it is read, the regular file and the size limit on both occasions.
std::optional<TNxReplyPart> TNxWebSocketServer::StoredPart(std::int64_t aId, const char* aName,
                                                           std::size_t aBytes) const {
  const std::filesystem::path lPath = JobFolder(aId) / aName;
  struct stat lInfo {};
  std::string lFault;
  if (::lstat(lPath.c_str(), &lInfo) != 0)
    lFault = std::strerror(errno);
  else if (S_ISLNK(lInfo.st_mode))
    lFault = "it is a symbolic link";
  else if (!S_ISREG(lInfo.st_mode))
    lFault = "it is not a regular file";
  else if (static_cast<std::uintmax_t>(lInfo.st_size) > theOptions.theMaxStoreFileSize)
    lFault = fmt::format("it has {} bytes, more than the store file size limit of {} bytes", lInfo.st_size,
                         theOptions.theMaxStoreFileSize);
  else if (static_cast<std::uintmax_t>(lInfo.st_size) != aBytes)
    lFault = fmt::format("it has {} bytes, not the {} it was written with", lInfo.st_size, aBytes);
  if (!lFault.empty()) {
    StoreFault(lPath, lFault);
    return std::nullopt;
  }
  return TNxReplyPart{{}, lPath, aBytes};
}

void TNxWebSocketServer::ReleaseFinishedJob(TNxJob& aJob) {
  aJob.theMessage = TKvJson();
  aJob.theRequestText = std::string();
  if (aJob.theResultsStored) aJob.theResults.reset();
  if (aJob.theCustomDataStored) aJob.theCustomData.reset();
  // Large requests and results leave freed blocks that the allocator would otherwise keep for the process.
  malloc_trim(0);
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

TKvJson TNxWebSocketServer::JobObject(const TNxJob& aJob, bool aWithId) const {
  TKvJson lObject = TKvJson::object();
  if (aWithId) lObject["id"] = aJob.theId;
  if (aJob.theCustomData)
    lObject["customData"] = *aJob.theCustomData;
  else if (aJob.theCustomDataStored)
    lObject["customData"] = nullptr;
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
  struct TRemoved {
    TKvJson theEvent;
    bool theCustomDataInStore = false;
  };
  std::vector<TRemoved> lRemoved;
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
      lRemoved.push_back({JobEvent("JobDelete", lJob), CustomDataInStoreOnly(lJob)});
      lIt = theJobList.erase(lIt);
    }
  } catch (const std::exception& e) {
    Log().Error("Failed to run cleanup with error: {}", ErrorText(e));
  }
  if (!lRemoved.empty()) malloc_trim(0);
  for (TRemoved& lJob : lRemoved) {
    // The event goes without custom data that cannot be read back.
    if (lJob.theCustomDataInStore)
      if (std::optional<TKvJson> lData = ReadStored(lJob.theEvent["jobId"].get<std::int64_t>(), "customData.json"))
        lJob.theEvent["customData"] = std::move(*lData);
    PushEvent(lJob.theEvent);
  }
}

// ---- Requests ----

namespace {

void Fail(TKvJson& aReply, TNxServerErrorCode aCode) {
  aReply["success"] = false;
  aReply["errCode"] = NxServerErrorCodeName(aCode);
}

}  // namespace

namespace {

// An integer member that a reply can echo and a job id can be: an integral JSON number within the 64-bit range
// (a float only when it holds a whole number that a double gives exactly).
std::optional<std::int64_t> IntegerMember(const TKvJson& aObject, const char* aKey) {
  const auto lIt = aObject.find(aKey);
  if (lIt == aObject.end()) return std::nullopt;
  if (lIt->is_number_unsigned()) {
    const std::uint64_t lValue = lIt->get<std::uint64_t>();
    if (lValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(lValue);
  }
  if (lIt->is_number_integer()) return lIt->get<std::int64_t>();
  if (lIt->is_number_float()) {
    constexpr double cExact = 9007199254740992.0;  // 2^53
    const double lValue = lIt->get<double>();
    if (std::isfinite(lValue) && std::trunc(lValue) == lValue && std::fabs(lValue) <= cExact)
      return static_cast<std::int64_t>(lValue);
  }
  return std::nullopt;
}

}  // namespace

namespace {

// Whether the request's command changes the jobs: its reply tells what was done and is never refused.
bool ChangesJobs(const TKvJson& aRequest) {
  const auto lCmd = aRequest.find("cmd");
  return lCmd != aRequest.end() && lCmd->is_string() && (*lCmd == "cmdAddJob" || *lCmd == "cmdRemoveJob");
}

// Replies up to this size are never refused for the budget: an error, a status or a small echo always goes.
constexpr std::size_t cAlwaysSent = 64 * 1024;

// Appends aObject's text to the pieces: its members in order, those of aSpliced made of their pieces.
void AppendObjectParts(std::vector<TNxReplyPart>& aParts, const TKvJson& aObject, const TNxSplicedMembers& aSpliced) {
  aParts.back().theText += '{';
  bool lFirst = true;
  for (const auto& [lName, lValue] : aObject.items()) {
    if (!lFirst) aParts.back().theText += ',';
    lFirst = false;
    TKvJsonText::AppendText(aParts.back().theText, TKvJson(lName));
    aParts.back().theText += ':';
    const auto lSpliced = aSpliced.find(lName);
    if (lSpliced == aSpliced.end()) {
      TKvJsonText::AppendText(aParts.back().theText, lValue);
      continue;
    }
    for (const TNxReplyPart& lPart : lSpliced->second) {
      aParts.back().theText += lPart.theText;
      if (lPart.thePath.empty()) continue;
      aParts.back().thePath = lPart.thePath;
      aParts.back().theBytes = lPart.theBytes;
      aParts.emplace_back();
    }
  }
  aParts.back().theText += '}';
}

}  // namespace

std::optional<std::string> TNxWebSocketServer::HandleRequest(const std::string& aText, const std::string& aPeerIP,
                                                             std::vector<TKvJson>& aEvents) {
  const std::shared_ptr<std::string> lFrame = Answer(aText, aPeerIP, aEvents, nullptr);
  if (!lFrame) return std::nullopt;
  return std::move(*lFrame);
}

std::shared_ptr<std::string> TNxWebSocketServer::ReplyFrame(TKvJson& aReply, const TNxSplicedMembers& aSpliced,
                                                            bool aRefusable) {
  std::vector<TNxReplyPart> lParts(1);
  AppendObjectParts(lParts, aReply, aSpliced);
  std::size_t lBytes = 0;
  for (const TNxReplyPart& lPart : lParts) lBytes += lPart.theText.size() + lPart.theBytes;
  const auto lRefused = [&](TNxServerErrorCode aCode) {
    TKvJson lRefusal = TKvJson::object();
    lRefusal["id"] = aReply["id"];
    Fail(lRefusal, aCode);
    return CountedFrame(theImpl->theOutgoing, TKvJsonText::ToText(lRefusal));
  };
  TImpl& lImpl = *theImpl;
  if (!aRefusable || lBytes <= cAlwaysSent) {
    lImpl.theOutgoing->Take(lBytes);
  } else if (lBytes > theOptions.theMaxQueuedBytes) {
    if (!lImpl.theTooLargeLogged.exchange(true))
      Log().Warning("A reply of {} bytes is refused: one client may have at most {} bytes waiting.", lBytes,
                    theOptions.theMaxQueuedBytes);
    return lRefused(ecReplyTooLarge);
  } else if (!lImpl.theOutgoing->TryTake(lBytes)) {
    if (!lImpl.theBusyLogged.exchange(true))
      Log().Warning("Replies are refused while the frames waiting for all clients would pass {} bytes.",
                    theOptions.theMaxTotalQueuedBytes);
    return lRefused(ecServerBusy);
  } else {
    lImpl.theBusyLogged = false;
    lImpl.theTooLargeLogged = false;
  }
  TNxHeldBytes lHeld(lImpl.theOutgoing, lBytes);
  std::string lText;
  lText.reserve(lBytes);
  for (const TNxReplyPart& lPart : lParts) {
    lText += lPart.theText;
    if (lPart.thePath.empty()) continue;
    const std::size_t lStart = lText.size();
    std::string lFault;
    if (AppendRegularFile(lPart.thePath, theOptions.theMaxStoreFileSize, &lPart.theBytes, lText, lFault) &&
        !IsStoreText(std::string_view(lText).substr(lStart)))
      lFault = "it holds characters the server does not write";
    if (!lFault.empty()) {
      StoreFault(lPart.thePath, lFault);
      return lRefused(ecStoreFailed);
    }
  }
  return lHeld.Frame(std::move(lText));
}

std::shared_ptr<std::string> TNxWebSocketServer::Answer(const std::string& aText, const std::string& aPeerIP,
                                                        std::vector<TKvJson>& aEvents,
                                                        std::unique_lock<std::mutex>* aAnnounce) {
  struct TTooDeep {};
  TKvJson lRequest;
  std::string lDuplicateKey;
  try {
    lRequest = TKvJsonText::ParseNested(
        aText, TKvJsonText::MaxDepth, [] { throw TTooDeep(); },
        [&](const std::string& aMessage) {
          if (lDuplicateKey.empty()) lDuplicateKey = aMessage;
        });
  } catch (const TTooDeep&) {
    // Valid JSON too deep to take apart is still a request that waits for its answer.
    if (TKvJson::accept(aText)) {
      Log().Warning("Wrong format: the message nests deeper than {} levels.", TKvJsonText::MaxDepth);
      TKvJson lRefused = TKvJson::object();
      lRefused["id"] = nullptr;
      Fail(lRefused, ecMissingParameter);
      return CountedFrame(theImpl->theOutgoing, TKvJsonText::ToText(lRefused));
    }
    Log().Error("Failed to parse the message with error: {}", "the text is not JSON");
    return nullptr;
  } catch (const std::exception& e) {
    Log().Error("Failed to parse the message with error: {}", ErrorText(e));
    return nullptr;
  }
  // Every request that is JSON is answered, so that no client waits for a reply that never comes.
  TKvJson lReply = TKvJson::object();
  const std::optional<std::int64_t> lId = lRequest.is_object() ? IntegerMember(lRequest, "id") : std::nullopt;
  lReply["id"] = lId ? TKvJson(*lId) : TKvJson();
  lReply["success"] = true;
  TNxSplicedMembers lSpliced;
  try {
    if (!lRequest.is_object()) {
      Fail(lReply, ecMissingParameter);
      Log().Warning("Wrong format: the message is not a JSON object.");
    } else if (!lDuplicateKey.empty()) {
      // Which of the two values was meant is not known: nothing of the request is done.
      Fail(lReply, ecMissingParameter);
      Log().Warning("Wrong format: {}", Cut(lDuplicateKey));
    } else if (!lId) {
      Fail(lReply, ecMissingParameter);
      Log().Warning("Missing `id` parameter!");
    } else {
      Dispatch(lRequest, aText, lReply, lSpliced, aPeerIP, aEvents, aAnnounce);
    }
    return ReplyFrame(lReply, lSpliced, !lRequest.is_object() || !ChangesJobs(lRequest));
  } catch (const std::exception& e) {
    Log().Error("Failed to process request with error: {}", ErrorText(e));
    TKvJson lFailed = TKvJson::object();
    lFailed["id"] = lReply["id"];
    Fail(lFailed, ecMissingParameter);
    aEvents.clear();
    return CountedFrame(theImpl->theOutgoing, TKvJsonText::ToText(lFailed));
  }
}

void TNxWebSocketServer::Dispatch(const TKvJson& aRequest, const std::string& aText, TKvJson& aReply,
                                  TNxSplicedMembers& aSpliced, const std::string& aPeerIP,
                                  std::vector<TKvJson>& aEvents, std::unique_lock<std::mutex>* aAnnounce) {
  const auto lCmd = aRequest.find("cmd");
  if (lCmd == aRequest.end()) {
    Fail(aReply, ecMissingParameter);
    Log().Warning("Missing `cmd` parameter!");
    return;
  }
  if (!lCmd->is_string()) {
    Fail(aReply, ecUnknownCommand);
    Log().Warning("Unknown command: {} ({})", Cut(lCmd->dump()), Cut("cmd: expected TJSONString."));
    return;
  }
  const std::string& lName = lCmd->get_ref<const std::string&>();
  // The commands that add events hold the announcement from here on; the others keep nobody waiting.
  if (aAnnounce && ChangesJobs(aRequest)) aAnnounce->lock();
  if (lName == "cmdAddJob")
    CmdAddJob(aRequest, aText, aReply, aPeerIP, aEvents);
  else if (lName == "cmdListJobs")
    CmdListJobs(aReply, aSpliced);
  else if (lName == "cmdRemoveJob")
    CmdRemoveJob(aRequest, aReply, aEvents);
  else if (lName == "cmdGetStatus")
    CmdGetStatus(aReply);
  else if (lName == "cmdGetJobInfo")
    CmdGetJobInfo(aRequest, aReply, aSpliced);
  else if (lName == "cmdEcho")
    aReply["data"] = aRequest.contains("data") ? aRequest["data"] : TKvJson();
  else {
    Fail(aReply, ecUnknownCommand);
    Log().Warning("Unknown command: {}", Cut(lName));
  }
}

bool TNxWebSocketServer::StoreJob(TNxJob& aJob, const TKvJson& aRequest, const std::string& aPeerIP) {
  // The folder name is the decimal id and nothing the client sent. It is made here, never taken over: a name
  // that is already there (a folder, a file, a link) belongs to someone else and the job moves to the next id.
  std::filesystem::path lFolder;
  bool lCreated = false;
  try {
    std::filesystem::create_directories(theOptions.theStorePath);
    for (int lTry = 0; !lCreated; ++lTry) {
      lFolder = JobFolder(aJob.theId);
      if (::mkdir(lFolder.c_str(), 0700) == 0) {
        lCreated = true;
      } else if (errno != EEXIST || lTry >= 1000) {
        throw std::system_error(errno, std::generic_category(), lFolder.string());
      } else {
        Log().Warning("Job store: \"{}\" is already there; the job takes the next id.", lFolder.string());
        std::lock_guard lLock(theJobLock);
        aJob.theId = theNextJobId++;
      }
    }
    for (const char* lName : {"config", "input"}) {
      const auto lMember = aRequest.find(lName);
      if (lMember != aRequest.end() && lMember->is_object())
        ZrWriteFileAtomic((lFolder / (std::string(lName) + ".json")).string(), StoreText(*lMember), cStoreFileMode);
    }
    const std::tm lNow = LocalTime(TNxClock::now());
    TKvJson lInfo = TKvJson::object();
    lInfo["peerIP"] = aPeerIP;
    lInfo["date"] = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", lNow.tm_year + 1900, lNow.tm_mon + 1,
                                lNow.tm_mday, lNow.tm_hour, lNow.tm_min, lNow.tm_sec);
    ZrWriteFileAtomic((lFolder / "info.json").string(), StoreText(lInfo), cStoreFileMode);
    if (aJob.theCustomData) {
      const std::string lText = StoreText(*aJob.theCustomData);
      ZrWriteFileAtomic((lFolder / "customData.json").string(), lText, cStoreFileMode);
      aJob.theCustomDataStored = true;
      aJob.theCustomDataBytes = lText.size();
    }
    return true;
  } catch (const std::exception& e) {
    Log().Error("Failed to store job {}: {}", aJob.theId, ErrorText(e));
    std::error_code lIgnored;
    if (lCreated) std::filesystem::remove_all(lFolder, lIgnored);
    aJob.theCustomDataStored = false;
    return false;
  }
}

namespace {

// Why an add-job request cannot make a job, or empty when it can.
std::string JobRequestFault(const TKvJson& aRequest) {
  const auto lInput = aRequest.find("input");
  if (lInput == aRequest.end()) return "Missing `input` parameter!";
  if (!lInput->is_object()) return "input: expected TJSONObject.";
  const auto lConfig = aRequest.find("config");
  if (lConfig != aRequest.end() && !lConfig->is_null() && !lConfig->is_object()) return "config: expected TJSONObject.";
  try {
    NxReadJobParameters(aRequest);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace

std::string TNxWebSocketServer::QueueFullReason(std::size_t aBytes) const {
  if (theJobQueue.size() >= theOptions.theMaxQueuedJobs)
    return fmt::format("the queue holds {} jobs, the most it takes", theJobQueue.size());
  if (aBytes > theOptions.theMaxQueuedRequestBytes ||
      theQueuedRequestBytes > theOptions.theMaxQueuedRequestBytes - aBytes)
    return fmt::format("its {} bytes would take the queued requests past {} bytes", aBytes,
                       theOptions.theMaxQueuedRequestBytes);
  return {};
}

void TNxWebSocketServer::CmdAddJob(const TKvJson& aRequest, const std::string& aText, TKvJson& aReply,
                                   const std::string& aPeerIP, std::vector<TKvJson>& aEvents) {
  if (const std::string lFault = JobRequestFault(aRequest); !lFault.empty()) {
    Log().Warning("Job refused: {}", Cut(lFault));
    Fail(aReply, ecMissingParameter);
    return;
  }
  auto lJob = std::make_unique<TNxJob>();
  {
    std::lock_guard lLock(theJobLock);
    if (const std::string lFull = QueueFullReason(aText.size()); !lFull.empty()) {
      Log().Warning("Job refused: {}.", lFull);
      Fail(aReply, ecQueueFull);
      return;
    }
    lJob->theId = theNextJobId++;
  }
  lJob->theCreateDate = TNxClock::now();
  lJob->theRequestBytes = aText.size();
  if (const auto lData = aRequest.find("customData"); lData != aRequest.end()) lJob->theCustomData = *lData;
  // The files are in the store before the job can run or be announced.
  if (!theOptions.theStorePath.empty()) {
    if (!StoreJob(*lJob, aRequest, aPeerIP)) {
      Fail(aReply, ecStoreFailed);
      return;
    }
    // What the folder holds is read back into its place when the job starts.
    const auto lConfig = aRequest.find("config");
    lJob->theConfigStored = lConfig != aRequest.end() && lConfig->is_object();
    lJob->theRequestStored = true;
    lJob->theMessage = TKvJson::object();
    for (const auto& [lKey, lValue] : aRequest.items()) {
      if (lKey == "customData") continue;
      const bool lInStore = lKey == "input" || (lKey == "config" && lJob->theConfigStored);
      lJob->theMessage[lKey] = lInStore ? TKvJson() : lValue;
    }
  } else {
    lJob->theRequestText = aText;
  }
  const std::int64_t lId = lJob->theId;
  const TKvJson lCustomData = lJob->theCustomData ? *lJob->theCustomData : TKvJson();
  {
    std::lock_guard lLock(theJobLock);
    // Another request may have filled the queue while this one was stored; its folder goes again.
    if (const std::string lFull = QueueFullReason(lJob->theRequestBytes); !lFull.empty()) {
      Log().Warning("Job refused: {}.", lFull);
      Fail(aReply, ecQueueFull);
      std::error_code lIgnored;
      if (lJob->theRequestStored) std::filesystem::remove_all(JobFolder(lJob->theId), lIgnored);
      return;
    }
    aEvents.push_back(JobEvent("JobAdd", *lJob));
    theJobQueue.push_back(lJob.get());
    theQueuedRequestBytes += lJob->theRequestBytes;
    theJobList.push_back(std::move(lJob));
    aEvents.push_back(StatusEvent());
  }
  aReply["jobId"] = lId;
  aReply["customData"] = lCustomData;
}

void TNxWebSocketServer::CmdListJobs(TKvJson& aReply, TNxSplicedMembers& aSpliced) {
  struct TListed {
    TKvJson theObject;
    std::int64_t theId = 0;
    bool theInStore = false;
    std::size_t theStoredBytes = 0;
  };
  std::vector<TListed> lListed;
  {
    std::lock_guard lLock(theJobLock);
    for (const auto& lJob : theJobList)
      lListed.push_back({JobObject(*lJob, true), lJob->theId, CustomDataInStoreOnly(*lJob), lJob->theCustomDataBytes});
  }
  // Stored custom data goes into the reply's text as it is in the store: no tree of it is made.
  std::vector<TNxReplyPart> lJobs(1);
  lJobs.back().theText = "[";
  for (std::size_t i = 0; i < lListed.size(); ++i) {
    if (i > 0) lJobs.back().theText += ',';
    const TListed& lJob = lListed[i];
    if (!lJob.theInStore) {
      TKvJsonText::AppendText(lJobs.back().theText, lJob.theObject);
      continue;
    }
    std::optional<TNxReplyPart> lStored = StoredPart(lJob.theId, "customData.json", lJob.theStoredBytes);
    if (!lStored) {
      Fail(aReply, ecStoreFailed);
      return;
    }
    AppendObjectParts(lJobs, lJob.theObject, {{"customData", {std::move(*lStored)}}});
  }
  lJobs.back().theText += ']';
  aReply["jobs"] = nullptr;
  aSpliced["jobs"] = std::move(lJobs);
}

void TNxWebSocketServer::CmdRemoveJob(const TKvJson& aRequest, TKvJson& aReply, std::vector<TKvJson>& aEvents) {
  const std::optional<std::int64_t> lId = IntegerMember(aRequest, "jobId");
  if (!lId) {
    Fail(aReply, ecMissingParameter);
    return;
  }
  // The custom data of a finished job is read from the store without the lock; the job may be gone by then, or
  // have finished meanwhile and left its custom data to the store (the second round reads it).
  std::optional<TKvJson> lStored;
  for (int lRound = 0; lRound < 2; ++lRound) {
    if (lRound > 0) {
      lStored = ReadStored(*lId, "customData.json");
      if (!lStored) {
        Fail(aReply, ecStoreFailed);
        return;
      }
    }
    std::lock_guard lLock(theJobLock);
    TNxJob* lJob = FindJob(*lId);
    if (lJob == nullptr) {
      Fail(aReply, ecNotFound);
      return;
    }
    if (CustomDataInStoreOnly(*lJob) && !lStored) continue;
    aReply["customData"] = lJob->theCustomData ? *lJob->theCustomData : lStored ? std::move(*lStored) : TKvJson();
    if (lJob == theActiveJob) {
      // The engine stops the optimisation at its next step.
      lJob->theState = sCanceled;
      aEvents.push_back(JobStateEvent(JobEvent("JobState", *lJob), *lJob));
    } else {
      aEvents.push_back(JobEvent("JobDelete", *lJob));
      if (CustomDataInStoreOnly(*lJob)) aEvents.back()["customData"] = aReply["customData"];
      if (std::erase(theJobQueue, lJob) > 0) theQueuedRequestBytes -= lJob->theRequestBytes;
      theJobList.remove_if([lJob](const std::unique_ptr<TNxJob>& aItem) { return aItem.get() == lJob; });
    }
    aEvents.push_back(StatusEvent());
    return;
  }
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

void TNxWebSocketServer::CmdGetJobInfo(const TKvJson& aRequest, TKvJson& aReply, TNxSplicedMembers& aSpliced) {
  const std::optional<std::int64_t> lId = IntegerMember(aRequest, "jobId");
  if (!lId) {
    Fail(aReply, ecMissingParameter);
    return;
  }
  TKvJson lObject;
  bool lCustomDataInStore = false;
  bool lResultsInStore = false;
  std::size_t lCustomDataBytes = 0;
  std::size_t lResultsBytes = 0;
  std::optional<TKvJson> lResults;
  {
    std::lock_guard lLock(theJobLock);
    const TNxJob* lJob = FindJob(*lId);
    if (lJob == nullptr) {
      Fail(aReply, ecNotFound);
      return;
    }
    lObject = JobObject(*lJob, false);
    lCustomDataInStore = CustomDataInStoreOnly(*lJob);
    lResults = lJob->theResults;
    lResultsInStore = !lResults && lJob->theResultsStored;
    lCustomDataBytes = lJob->theCustomDataBytes;
    lResultsBytes = lJob->theResultsBytes;
  }
  // Stored files go into the reply's text as they are in the store.
  std::optional<TNxReplyPart> lCustomData;
  std::optional<TNxReplyPart> lStoredResults;
  if ((lCustomDataInStore && !(lCustomData = StoredPart(*lId, "customData.json", lCustomDataBytes))) ||
      (lResultsInStore && !(lStoredResults = StoredPart(*lId, "output.json", lResultsBytes)))) {
    Fail(aReply, ecStoreFailed);
    return;
  }
  for (auto& [lKey, lValue] : lObject.items()) aReply[lKey] = std::move(lValue);
  aReply["results"] = lResults ? std::move(*lResults) : TKvJson();
  if (lCustomData) aSpliced["customData"] = {std::move(*lCustomData)};
  if (lStoredResults) aSpliced["results"] = {std::move(*lStoredResults)};
}

// ---- The engine's side ----

void TNxWebSocketServer::HandleAndAnnounce(const std::string& aText, const std::string& aPeerIP,
                                           const std::function<void(std::shared_ptr<const std::string>)>& aReply) {
  // A job added here cannot start before its JobAdd is on its way: StartNewJob waits for this lock, which the
  // commands that add events take before they run (and the others not at all: a long list read from the store
  // keeps no other client waiting).
  std::unique_lock lAnnounce(theAnnounceLock, std::defer_lock);
  std::vector<TKvJson> lEvents;
  if (std::shared_ptr<std::string> lReply = Answer(aText, aPeerIP, lEvents, &lAnnounce)) aReply(std::move(lReply));
  for (const TKvJson& lEvent : lEvents) PushEvent(lEvent);
}

bool TNxWebSocketServer::StartNewJob() {
  TKvJson lState;
  TKvJson lStatus;
  std::lock_guard lAnnounce(theAnnounceLock);
  {
    std::lock_guard lLock(theJobLock);
    if (theJobQueue.empty()) return false;
    theActiveJob = theJobQueue.front();
    theJobQueue.pop_front();
    theQueuedRequestBytes -= theActiveJob->theRequestBytes;
    theActiveJob->theState = sPending;
    theActiveJob->theStartDate = TNxClock::now();
    lState = JobStateEvent(JobEvent("JobState", *theActiveJob), *theActiveJob);
    lStatus = StatusEvent();
  }
  PushEvent(lState);
  PushEvent(lStatus);
  return true;
}

std::optional<TKvJson> TNxWebSocketServer::TakeActiveJobMsg() {
  TKvJson lMessage;
  std::string lText;
  bool lStored = false;
  bool lConfigStored = false;
  std::int64_t lId = 0;
  {
    std::lock_guard lLock(theJobLock);
    if (!theActiveJob) return std::nullopt;
    lMessage = std::move(theActiveJob->theMessage);
    theActiveJob->theMessage = TKvJson();
    lText = std::move(theActiveJob->theRequestText);
    theActiveJob->theRequestText = std::string();
    lStored = std::exchange(theActiveJob->theRequestStored, false);
    lConfigStored = theActiveJob->theConfigStored;
    lId = theActiveJob->theId;
  }
  // The files and the text are read outside the lock: the clients are answered meanwhile.
  if (!lText.empty()) return TKvJsonText::Parse(lText);
  if (!lStored) return lMessage;
  for (const char* lName : {"config", "input"}) {
    if (lName == std::string_view("config") && !lConfigStored) continue;
    const std::string lFile = std::string(lName) + ".json";
    std::optional<TKvJson> lValue = ReadStored(lId, lFile.c_str());
    if (!lValue)
      throw EInvalidOpException(fmt::format("The job's \"{}\" could not be read back from the job store.",
                                            (JobFolder(lId) / lFile).string()));
    lMessage[lName] = std::move(*lValue);
  }
  return lMessage;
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
    // The job's custom data stays out: progress comes every second to every client.
    lEvent = TKvJson::object();
    lEvent["event"] = "JobProgress";
    lEvent["jobId"] = theActiveJob->theId;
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
  // Into the folder made for the job only: one gone or replaced (by a link, say) since is not written through.
  const std::filesystem::path lFolder = JobFolder(lId);
  std::size_t lBytes = 0;
  try {
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(lFolder)))
      throw std::system_error(std::make_error_code(std::errc::not_a_directory), lFolder.string());
    const std::string lText = StoreText(aData);
    ZrWriteFileAtomic((lFolder / "output.json").string(), lText, cStoreFileMode);
    lBytes = lText.size();
  } catch (const std::exception& e) {
    // The clients have the results; only the store lacks them, so the job keeps them in memory.
    Log().Error("Failed to store the results of job {}: {}", lId, ErrorText(e));
    return;
  }
  std::lock_guard lLock(theJobLock);
  if (theActiveJob && theActiveJob->theId == lId) {
    theActiveJob->theResultsStored = true;
    theActiveJob->theResultsBytes = lBytes;
  }
}

void TNxWebSocketServer::FinalizeActiveJob(TNxJobErrorCode aErrorCode, const std::string& aErrorDesc) {
  std::vector<TKvJson> lEvents;
  {
    std::lock_guard lLock(theJobLock);
    if (TNxJob* lJob = theActiveJob) {
      theActiveJob = nullptr;
      if (lJob->theState == sCanceled) {
        // Removed while it ran: it goes, however it ended.
        lEvents.push_back(JobEvent("JobDelete", *lJob));
        theJobList.remove_if([lJob](const std::unique_ptr<TNxJob>& aItem) { return aItem.get() == lJob; });
      } else if (aErrorCode != ecOK) {
        lJob->theState = sError;
        lJob->theEndDate = TNxClock::now();
        lJob->theErrorCode = aErrorCode;
        lJob->theErrorDesc = aErrorDesc;
        lEvents.push_back(JobStateEvent(JobEvent("JobState", *lJob), *lJob));
        ReleaseFinishedJob(*lJob);
      } else {
        lJob->theState = sDone;
        lJob->theProgress = 100;
        lJob->theEndDate = TNxClock::now();
        lEvents.push_back(JobStateEvent(JobEvent("JobState", *lJob), *lJob));
        ReleaseFinishedJob(*lJob);
      }
    }
    lEvents.push_back(StatusEvent());
  }
  for (const TKvJson& lEvent : lEvents) PushEvent(lEvent);
}
