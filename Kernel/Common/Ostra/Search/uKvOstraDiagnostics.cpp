/*
 * Writes the line-limited search trace and the JSON profile of a run. Open creates the trace file,
 * Write appends under a lock shared with the two counters, and WriteOstraRunProfile puts the
 * collected figures into a file of its own.
 */
#include "Ostra/Search/uKvOstraDiagnostics.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Json/uKvJsonText.h"

std::shared_ptr<TKvOstraSearchTrace> TKvOstraSearchTrace::Open(const std::string& aFileName, std::int32_t aLimit) {
  if (aFileName.empty()) return nullptr;
  std::ofstream lFile(aFileName, std::ios::binary | std::ios::trunc);
  if (!lFile) return nullptr;
  // The constructor is private, which rules out std::make_shared here.
  return std::shared_ptr<TKvOstraSearchTrace>(new TKvOstraSearchTrace(std::move(lFile), std::max(aLimit, 0)));
}

void TKvOstraSearchTrace::Write(std::string_view aLine) {
  std::lock_guard lGuard(theLock);
  // Lines past the limit are still counted: five writes with a limit of 2 give 2 written and 3
  // dropped.
  if (theWritten >= theLimit) {
    ++theDropped;
    return;
  }
  theFile << aLine << '\n';
  theFile.flush();
  ++theWritten;
}

std::int64_t TKvOstraSearchTrace::LinesWritten() const {
  std::lock_guard lGuard(theLock);
  return theWritten;
}

std::int64_t TKvOstraSearchTrace::LinesDropped() const {
  std::lock_guard lGuard(theLock);
  return theDropped;
}

bool WriteOstraRunProfile(const std::string& aFileName, const TKvOstraRunProfile& aProfile) noexcept {
  if (aFileName.empty()) return true;
  try {
    TKvJson lProfile = {{"elapsedMs", aProfile.ElapsedMs},
                        {"variantsExpanded", aProfile.VariantsExpanded},
                        {"combinations", aProfile.Combinations},
                        {"validationRejects", aProfile.ValidationRejects},
                        {"safetyNetRejects", aProfile.SafetyNetRejects},
                        {"bestScore", nullptr},
                        {"bestWaste", nullptr},
                        {"cancelled", aProfile.Cancelled},
                        {"failed", aProfile.Failed},
                        {"traceLines", aProfile.TraceLines},
                        {"traceLinesDropped", aProfile.TraceLinesDropped}};
    // JSON has no infinity or NaN, so without a finite score both best figures stay null.
    if (aProfile.HaveBest && std::isfinite(aProfile.BestScore)) {
      lProfile["bestScore"] = aProfile.BestScore;
      lProfile["bestWaste"] = aProfile.BestWaste;
    }
    std::ofstream lFile(aFileName, std::ios::binary | std::ios::trunc);
    lFile << lProfile.dump(2) << '\n';
    // Closing flushes the buffer, so a late write error still shows in the stream state tested
    // next.
    lFile.close();
    return static_cast<bool>(lFile);
  } catch (...) {
    return false;
  }
}
