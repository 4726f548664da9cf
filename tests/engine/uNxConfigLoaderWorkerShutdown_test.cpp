/*
 * Loads small documents into a fresh default configuration and checks the worker shutdown time
 * that results, in seconds. The helper hands back the outcome as text and the setting through a
 * reference, so one table covers accepted and refused values.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "uNxConfigLoader.h"
#include "uNxGlobalConfig.h"
#include "uZrExceptions.h"

namespace {

// Reads aText into a configuration with the defaults; "ok" or the exception's message, and the setting.
std::string Load(const std::string& aText, double& aTimeout) {
  TNxGlobalConfig lConfig("");
  lConfig.SetDefaults();
  std::istringstream lStream(aText);
  std::string lResult;
  try {
    lResult = TNxConfigLoader::Load(lStream, lConfig, TNxConfigParts{cpInternals}) ? "ok" : "false";
  } catch (const Exception& lError) {
    lResult = lError.Message();
  }
  // Read after the catch, so a refused value is reported too: -1 leaves the default of 10.
  aTimeout = lConfig.GetInternals()->WorkerShutdownTimeout;
  return lResult;
}

TEST(NxConfigLoaderWorkerShutdownTest, TheShutdownTimeOutIsATimeOfTheInternals) {
  struct TCase {
    const char* theJson;
    const char* theResult;
    double theTimeout;
  };
  // The number is taken in the document's default time unit: 2 with "m" is stored as 120 seconds.
  // Zero is allowed.
  const TCase lCases[] = {
      {R"({"version":3,"internals":{}})", "ok", 10.0},
      {R"({"version":3,"internals":{"workerShutdownTimeout":2.5}})", "ok", 2.5},
      {R"({"version":3,"internals":{"workerShutdownTimeout":0}})", "ok", 0.0},
      {R"({"version":3,"defaultUnits":{"time":"m"},"internals":{"workerShutdownTimeout":2}})", "ok", 120.0},
      {R"({"version":3,"internals":{"workerShutdownTimeout":-1}})",
       "internals.workerShutdownTimeout must not be negative.", 10.0},
  };
  for (const TCase& lCase : lCases) {
    SCOPED_TRACE(lCase.theJson);
    // No case expects this value, so a helper that failed to set it would be noticed.
    double lTimeout = -100;
    EXPECT_EQ(Load(lCase.theJson, lTimeout), lCase.theResult);
    EXPECT_DOUBLE_EQ(lTimeout, lCase.theTimeout);
  }
}

}  // namespace
