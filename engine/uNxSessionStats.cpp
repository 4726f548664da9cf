#include "uNxSessionStats.h"

#include <chrono>
#include <random>

#include <fmt/format.h>

void TNxSessionStats::Enqueue(const TNxJobStats& /*aStats*/) noexcept { ++theEnqueuedCount; }

void TNxSessionStats::Shutdown(bool /*aWait*/, std::int32_t /*aTimeLimitMs*/) noexcept {}

std::string TNxSessionStats::NewId() {
  thread_local std::mt19937_64 lRandom{[] {
    std::random_device lDevice;
    return (static_cast<std::uint64_t>(lDevice()) << 32) ^ lDevice();
  }()};
  const std::uint64_t lHigh = (lRandom() & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;  // version 4
  const std::uint64_t lLow = (lRandom() & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;   // RFC 4122 variant
  return fmt::format("{{{:08X}-{:04X}-{:04X}-{:04X}-{:012X}}}", lHigh >> 32, (lHigh >> 16) & 0xFFFF, lHigh & 0xFFFF,
                     lLow >> 48, lLow & 0xFFFFFFFFFFFFull);
}

double TNxSessionStats::UtcNow() {
  using namespace std::chrono;
  const double lSeconds = duration<double>(system_clock::now().time_since_epoch()).count();
  return 25569.0 + lSeconds / 86400.0;
}
