// Load generator for the engine's WebSocket job server: many clients sending "cmdEcho" requests.
//
//   server_echo_load [options]
//     --host H            server address (default 127.0.0.1)
//     --port P            server port (default 8080)
//     --mode M            open | closed | idle (default open)
//     --clients N         connections for open/closed mode (default 200)
//     --interval-ms I     open mode: one echo per client every I ms (default 20)
//     --duration D        seconds of measurement (default 10)
//     --threads T         io_context threads (default 4)
//     --payload B         bytes of the echoed "data" string (default 64)
//     --connections C     idle mode: connections to open (default 1000)
//     --pid PID           idle mode: server process whose VmRSS is read from /proc/PID/status
//     --quickack 0|1      open mode: acknowledge every read at once (default 0)
//
// open:   each client sends on a fixed schedule (staggered across the interval) and reads replies on its own;
//         reports the achieved reply rate and round-trip percentiles.
// closed: each client sends the next echo as soon as the previous reply arrived; reports the peak rate.
// idle:   opens C connections, holds them, and reports the server's resident memory before and after.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Socket = websocket::stream<beast::tcp_stream>;

namespace {

struct Options {
  std::string host = "127.0.0.1";
  std::string port = "8080";
  std::string mode = "open";
  int clients = 200;
  int intervalMs = 20;
  int duration = 10;
  int threads = 4;
  int payload = 64;
  int connections = 1000;
  long pid = 0;
  bool quickAck = false;  // acknowledge every read at once (tells delayed-ACK stalls from server-side ones)
};

struct Totals {
  std::mutex lock;
  std::vector<std::uint32_t> latenciesUs;  // round trips of replies received inside the window
  std::atomic<long> sent{0};
  std::atomic<long> received{0};
  std::atomic<long> failures{0};
  std::atomic<int> connected{0};
};

std::string MakeRequest(std::int64_t aId, const std::string& aPayload) {
  nlohmann::json lRequest = {{"id", aId}, {"cmd", "cmdEcho"}, {"data", aPayload}};
  return lRequest.dump();
}

// The request id of a reply, or -1 for events and anything else.
std::atomic<long> gEvents{0};
std::atomic<long> gEventBytes{0};
std::atomic<long> gEventMax{0};

std::int64_t ReplyId(const std::string& aText) {
  // Events lead with their "event" member; counting them is enough, parsing large results would only slow the
  // client down and inflate the measured round trips.
  if (aText.rfind("{\"event\"", 0) == 0) {
    ++gEvents;
    gEventBytes += static_cast<long>(aText.size());
    long lMax = gEventMax.load();
    while (static_cast<long>(aText.size()) > lMax &&
           !gEventMax.compare_exchange_weak(lMax, static_cast<long>(aText.size()))) {
    }
    return -1;
  }
  const nlohmann::json lMessage = nlohmann::json::parse(aText, nullptr, false);
  if (!lMessage.is_object() || lMessage.contains("event")) return -1;
  const auto lId = lMessage.find("id");
  if (lId == lMessage.end() || !lId->is_number_integer()) return -1;
  if (!lMessage.value("success", false)) return -1;
  return lId->get<std::int64_t>();
}

asio::awaitable<std::unique_ptr<Socket>> Connect(const Options& aOptions) {
  auto lExecutor = co_await asio::this_coro::executor;
  tcp::resolver lResolver(lExecutor);
  const auto lEndpoints = co_await lResolver.async_resolve(aOptions.host, aOptions.port, asio::use_awaitable);
  auto lWs = std::make_unique<Socket>(lExecutor);
  beast::get_lowest_layer(*lWs).expires_after(std::chrono::seconds(30));
  co_await beast::get_lowest_layer(*lWs).async_connect(lEndpoints, asio::use_awaitable);
  beast::get_lowest_layer(*lWs).expires_never();
  lWs->next_layer().socket().set_option(tcp::no_delay(true));
  lWs->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
  co_await lWs->async_handshake(aOptions.host + ":" + aOptions.port, "/", asio::use_awaitable);
  lWs->text(true);
  co_return lWs;
}

struct WindowClock {
  Clock::time_point start;
  Clock::time_point end;
  bool Inside(Clock::time_point aTime) const { return aTime >= start && aTime < end; }
};

// Open loop: a writer on a fixed schedule and a reader matching replies by id; both on the connection's strand.
asio::awaitable<void> OpenClient(const Options& aOptions, int aIndex, Totals& aTotals, const WindowClock& aWindow,
                                 const std::string& aPayload) {
  std::shared_ptr<Socket> lWs;
  try {
    lWs = co_await Connect(aOptions);
  } catch (const std::exception&) {
    ++aTotals.failures;
    co_return;
  }
  ++aTotals.connected;
  auto lExecutor = co_await asio::this_coro::executor;
  auto lSent = std::make_shared<std::unordered_map<std::int64_t, Clock::time_point>>();
  auto lDone = std::make_shared<bool>(false);

  // Reader.
  asio::co_spawn(
      lExecutor,
      [lWs, lSent, lDone, &aOptions, &aTotals, &aWindow]() -> asio::awaitable<void> {
        beast::flat_buffer lBuffer;
        std::vector<std::uint32_t> lLocal;
        try {
          while (!*lDone || !lSent->empty()) {
            co_await lWs->async_read(lBuffer, asio::use_awaitable);
            const auto lNow = Clock::now();
            if (aOptions.quickAck) {
              const int lOn = 1;
              setsockopt(beast::get_lowest_layer(*lWs).socket().native_handle(), IPPROTO_TCP, TCP_QUICKACK, &lOn,
                         sizeof lOn);
            }
            const std::int64_t lId = ReplyId(beast::buffers_to_string(lBuffer.data()));
            lBuffer.consume(lBuffer.size());
            const auto lIt = lSent->find(lId);
            if (lIt == lSent->end()) continue;
            if (aWindow.Inside(lIt->second)) {
              lLocal.push_back(static_cast<std::uint32_t>(
                  std::chrono::duration_cast<std::chrono::microseconds>(lNow - lIt->second).count()));
              ++aTotals.received;
            }
            lSent->erase(lIt);
          }
        } catch (const std::exception&) {
        }
        std::lock_guard lGuard(aTotals.lock);
        aTotals.latenciesUs.insert(aTotals.latenciesUs.end(), lLocal.begin(), lLocal.end());
      },
      asio::detached);

  // Writer: staggered start so the clients spread evenly across one interval.
  asio::steady_timer lTimer(lExecutor);
  const auto lInterval = std::chrono::microseconds(aOptions.intervalMs * 1000);
  auto lNext = aWindow.start + lInterval * aIndex / std::max(1, aOptions.clients);
  std::int64_t lId = 1;
  try {
    while (lNext < aWindow.end) {
      lTimer.expires_at(lNext);
      co_await lTimer.async_wait(asio::use_awaitable);
      const std::string lText = MakeRequest(lId, aPayload);
      (*lSent)[lId] = Clock::now();
      ++lId;
      co_await lWs->async_write(asio::buffer(lText), asio::use_awaitable);
      if (aWindow.Inside(Clock::now())) ++aTotals.sent;
      lNext += lInterval;
    }
  } catch (const std::exception&) {
    ++aTotals.failures;
  }
  *lDone = true;
  // Give outstanding replies a moment, then close (ends the reader).
  lTimer.expires_after(std::chrono::seconds(2));
  co_await lTimer.async_wait(asio::as_tuple(asio::use_awaitable));
  beast::error_code lIgnored;
  beast::get_lowest_layer(*lWs).socket().close(lIgnored);
}

// Closed loop: send, wait for the reply, repeat.
asio::awaitable<void> ClosedClient(const Options& aOptions, Totals& aTotals, const WindowClock& aWindow,
                                   const std::string& aPayload) {
  std::unique_ptr<Socket> lWs;
  try {
    lWs = co_await Connect(aOptions);
  } catch (const std::exception&) {
    ++aTotals.failures;
    co_return;
  }
  ++aTotals.connected;
  asio::steady_timer lTimer(co_await asio::this_coro::executor);
  lTimer.expires_at(aWindow.start);
  co_await lTimer.async_wait(asio::use_awaitable);
  beast::flat_buffer lBuffer;
  std::vector<std::uint32_t> lLocal;
  std::int64_t lId = 1;
  try {
    while (Clock::now() < aWindow.end) {
      const std::string lText = MakeRequest(lId, aPayload);
      const auto lStart = Clock::now();
      co_await lWs->async_write(asio::buffer(lText), asio::use_awaitable);
      ++aTotals.sent;
      for (;;) {
        co_await lWs->async_read(lBuffer, asio::use_awaitable);
        const std::int64_t lReply = ReplyId(beast::buffers_to_string(lBuffer.data()));
        lBuffer.consume(lBuffer.size());
        if (lReply == lId) break;
      }
      const auto lNow = Clock::now();
      if (aWindow.Inside(lStart)) {
        lLocal.push_back(
            static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(lNow - lStart).count()));
        ++aTotals.received;
      }
      ++lId;
    }
    co_await lWs->async_close(websocket::close_code::normal, asio::use_awaitable);
  } catch (const std::exception&) {
    ++aTotals.failures;
  }
  std::lock_guard lGuard(aTotals.lock);
  aTotals.latenciesUs.insert(aTotals.latenciesUs.end(), lLocal.begin(), lLocal.end());
}

long ReadRssKb(long aPid) {
  std::ifstream lStatus("/proc/" + std::to_string(aPid) + "/status");
  std::string lLine;
  while (std::getline(lStatus, lLine))
    if (lLine.rfind("VmRSS:", 0) == 0) return std::strtol(lLine.c_str() + 6, nullptr, 10);
  return -1;
}

void RaiseFileLimit(int aNeeded) {
  rlimit lLimit{};
  if (getrlimit(RLIMIT_NOFILE, &lLimit) != 0) return;
  const rlim_t lWanted = static_cast<rlim_t>(aNeeded) + 64;
  if (lLimit.rlim_cur >= lWanted) return;
  lLimit.rlim_cur = std::min(lWanted, lLimit.rlim_max);
  if (setrlimit(RLIMIT_NOFILE, &lLimit) != 0) std::perror("setrlimit");
  if (lLimit.rlim_cur < lWanted)
    std::fprintf(stderr, "warning: descriptor limit %lu is below the %d needed\n",
                 static_cast<unsigned long>(lLimit.rlim_cur), aNeeded);
}

void RunThreads(asio::io_context& aIo, int aCount) {
  std::vector<std::thread> lThreads;
  for (int i = 1; i < aCount; ++i) lThreads.emplace_back([&aIo] { aIo.run(); });
  aIo.run();
  for (std::thread& lThread : lThreads) lThread.join();
}

void Report(const char* aMode, Totals& aTotals, double aSeconds, int aClients) {
  std::vector<std::uint32_t>& lLat = aTotals.latenciesUs;
  std::sort(lLat.begin(), lLat.end());
  auto lPercentile = [&lLat](double aP) -> double {
    if (lLat.empty()) return 0.0;
    const std::size_t lIndex = std::min(lLat.size() - 1, static_cast<std::size_t>(aP * (lLat.size() - 1) + 0.5));
    return lLat[lIndex] / 1000.0;
  };
  std::printf("mode=%s clients=%d connected=%d failures=%ld window=%.1fs\n", aMode, aClients, aTotals.connected.load(),
              aTotals.failures.load(), aSeconds);
  std::printf("sent=%ld replies=%ld send_rate=%.0f/s reply_rate=%.0f/s\n", aTotals.sent.load(), aTotals.received.load(),
              aTotals.sent.load() / aSeconds, aTotals.received.load() / aSeconds);
  std::printf("events=%ld event_bytes=%ld largest_event=%ld\n", gEvents.load(), gEventBytes.load(), gEventMax.load());
  std::printf("rtt_ms p50=%.3f p90=%.3f p99=%.3f p999=%.3f max=%.3f\n", lPercentile(0.50), lPercentile(0.90),
              lPercentile(0.99), lPercentile(0.999), lLat.empty() ? 0.0 : lLat.back() / 1000.0);
}

int RunLoad(const Options& aOptions, bool aClosed) {
  RaiseFileLimit(aOptions.clients);
  asio::io_context lIo(aOptions.threads);
  Totals lTotals;
  const std::string lPayload(static_cast<std::size_t>(std::max(0, aOptions.payload)), 'x');
  // Leave time for every client to connect before the window opens.
  WindowClock lWindow;
  lWindow.start = Clock::now() + std::chrono::seconds(2) + std::chrono::milliseconds(aOptions.clients * 2);
  lWindow.end = lWindow.start + std::chrono::seconds(aOptions.duration);
  for (int i = 0; i < aOptions.clients; ++i) {
    auto lStrand = asio::make_strand(lIo);
    if (aClosed)
      asio::co_spawn(lStrand, ClosedClient(aOptions, lTotals, lWindow, lPayload), asio::detached);
    else
      asio::co_spawn(lStrand, OpenClient(aOptions, i, lTotals, lWindow, lPayload), asio::detached);
  }
  RunThreads(lIo, aOptions.threads);
  Report(aClosed ? "closed" : "open", lTotals, static_cast<double>(aOptions.duration), aOptions.clients);
  return lTotals.connected.load() == aOptions.clients ? 0 : 1;
}

int RunIdle(const Options& aOptions) {
  RaiseFileLimit(aOptions.connections);
  const long lBefore = aOptions.pid > 0 ? ReadRssKb(aOptions.pid) : -1;
  asio::io_context lIo(aOptions.threads);
  std::mutex lLock;
  std::vector<std::unique_ptr<Socket>> lOpen;
  std::atomic<int> lFailures{0};
  std::string lFirstError;
  for (int i = 0; i < aOptions.connections; ++i)
    asio::co_spawn(
        asio::make_strand(lIo),
        [&]() -> asio::awaitable<void> {
          try {
            auto lWs = co_await Connect(aOptions);
            std::lock_guard lGuard(lLock);
            lOpen.push_back(std::move(lWs));
          } catch (const std::exception& e) {
            std::lock_guard lGuard(lLock);
            if (lFailures++ == 0) lFirstError = e.what();
          }
        },
        asio::detached);
  const auto lStart = Clock::now();
  RunThreads(lIo, aOptions.threads);
  const double lConnectSeconds = std::chrono::duration<double>(Clock::now() - lStart).count();
  // Let the server settle (sessions set up, buffers allocated) before sampling.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long lAfter = aOptions.pid > 0 ? ReadRssKb(aOptions.pid) : -1;
  std::printf("mode=idle connections=%zu failures=%d connect_time=%.2fs\n", lOpen.size(), lFailures.load(),
              lConnectSeconds);
  if (!lFirstError.empty()) std::printf("first failure: %s\n", lFirstError.c_str());
  if (aOptions.pid > 0) {
    std::printf("server_rss_kb before=%ld with_connections=%ld delta=%ld per_connection=%.1f\n", lBefore, lAfter,
                lAfter - lBefore, lOpen.empty() ? 0.0 : static_cast<double>(lAfter - lBefore) / lOpen.size());
  }
  // Dropping the streams closes the sockets abruptly; the server sees end-of-stream on each.
  lOpen.clear();
  return lFailures.load() == 0 ? 0 : 1;
}

bool ParseOptions(int aArgc, char** aArgv, Options& aOptions) {
  for (int i = 1; i < aArgc; ++i) {
    const std::string lName = aArgv[i];
    if (i + 1 >= aArgc) return false;
    const std::string lValue = aArgv[++i];
    try {
      if (lName == "--host")
        aOptions.host = lValue;
      else if (lName == "--port")
        aOptions.port = lValue;
      else if (lName == "--mode")
        aOptions.mode = lValue;
      else if (lName == "--clients")
        aOptions.clients = std::stoi(lValue);
      else if (lName == "--interval-ms")
        aOptions.intervalMs = std::stoi(lValue);
      else if (lName == "--duration")
        aOptions.duration = std::stoi(lValue);
      else if (lName == "--threads")
        aOptions.threads = std::stoi(lValue);
      else if (lName == "--payload")
        aOptions.payload = std::stoi(lValue);
      else if (lName == "--connections")
        aOptions.connections = std::stoi(lValue);
      else if (lName == "--pid")
        aOptions.pid = std::stol(lValue);
      else if (lName == "--quickack")
        aOptions.quickAck = lValue != "0";
      else
        return false;
    } catch (const std::exception&) {
      return false;
    }
  }
  return aOptions.clients > 0 && aOptions.intervalMs > 0 && aOptions.duration > 0 && aOptions.threads > 0 &&
         aOptions.connections > 0;
}

}  // namespace

int main(int aArgc, char** aArgv) {
  Options lOptions;
  if (!ParseOptions(aArgc, aArgv, lOptions)) {
    std::fprintf(stderr,
                 "usage: server_echo_load [--host H] [--port P] [--mode open|closed|idle] [--clients N] "
                 "[--interval-ms I] [--duration D] [--threads T] [--payload B] [--connections C] [--pid PID] "
                 "[--quickack 0|1]\n");
    return 2;
  }
  if (lOptions.mode == "open") return RunLoad(lOptions, false);
  if (lOptions.mode == "closed") return RunLoad(lOptions, true);
  if (lOptions.mode == "idle") return RunIdle(lOptions);
  std::fprintf(stderr, "unknown mode: %s\n", lOptions.mode.c_str());
  return 2;
}
