// Test helpers for the JSON settings units: running a read or write and turning its outcome into one text
// (the value, "absent", or "<exception class>: <message>"), so that cases can sit in tables.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "Base/uKvEnumInfo.h"
#include "Json/uKvJsonReader.h"
#include "Json/uKvJsonText.h"
#include "uZrExceptions.h"

namespace KvJsonTest {

inline std::string Render(std::int32_t aValue) { return fmt::format("{}", aValue); }
inline std::string Render(std::uint32_t aValue) { return fmt::format("{}", aValue); }
inline std::string Render(std::int64_t aValue) { return fmt::format("{}", aValue); }
inline std::string Render(std::uint64_t aValue) { return fmt::format("{}", aValue); }
inline std::string Render(double aValue) { return fmt::format("{:.12g}", aValue); }
inline std::string Render(bool aValue) { return aValue ? "true" : "false"; }
inline std::string Render(const std::string& aValue) { return "\"" + aValue + "\""; }
inline std::string Render(const TKvDateTime& aValue) { return fmt::format("{:.9f}", aValue.theValue); }
template <KvNamedEnum T>
std::string Render(T aValue) {
  return std::string(EnumIdentifier(aValue));
}

// The outcome of aCall: its text, or the exception's class and message.
inline std::string Outcome(const std::function<std::string()>& aCall) {
  try {
    return aCall();
  } catch (const Exception& lError) {
    return lError.ClassName() + ": " + lError.Message();
  } catch (const std::exception& lError) {
    return std::string("std::exception: ") + lError.what();
  }
}

// A read of one value out of a JSON object, rendered as its outcome.
using TReader = std::function<std::string(const TKvJson&)>;

// Wraps a reader call (aJson, out value) -> bool: the value starts at aSentinel; an absent key must leave it.
template <typename TValue, typename TCall>
TReader MakeReader(TCall aCall, TValue aSentinel) {
  return [aCall, aSentinel](const TKvJson& aJson) {
    return Outcome([&] {
      TValue lValue = aSentinel;
      if (!aCall(aJson, lValue)) return std::string(lValue == aSentinel ? "absent" : "absent, but the value changed");
      return Render(lValue);
    });
  };
}

// One case of a read table: a JSON text, the read and its expected outcome.
struct TReadCase {
  std::string theJson;
  TReader theRead;
  std::string theExpected;
};

inline void RunReadCases(std::initializer_list<TReadCase> aCases) {
  for (const TReadCase& lCase : aCases) {
    SCOPED_TRACE(lCase.theJson);
    const TKvJson lJson = TKvJsonText::Parse(lCase.theJson);
    EXPECT_EQ(lCase.theRead(lJson), lCase.theExpected);
  }
}

// Sets the process's time zone (a POSIX TZ text such as "UTC0" or "EST5") while it lives.
class TTimeZoneScope {
 public:
  explicit TTimeZoneScope(const char* aZone) {
    if (const char* lOld = std::getenv("TZ")) theOld = lOld;
    setenv("TZ", aZone, 1);
    tzset();
  }
  ~TTimeZoneScope() {
    if (theOld)
      setenv("TZ", theOld->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  TTimeZoneScope(const TTimeZoneScope&) = delete;
  TTimeZoneScope& operator=(const TTimeZoneScope&) = delete;

 private:
  std::optional<std::string> theOld;
};

}  // namespace KvJsonTest
