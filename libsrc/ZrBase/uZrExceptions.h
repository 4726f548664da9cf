// The exception kinds of the system: a base carrying an English message and the class name that the
// program entry logs, and the kinds the rest of the code raises.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& aMessage) : std::runtime_error(aMessage) {}
  virtual std::string ClassName() const { return "Exception"; }
  std::string Message() const { return what(); }
};

// NOLINTBEGIN(bugprone-macro-parentheses): the arguments are class names.
#define ZR_DECLARE_EXCEPTION(aName, aBase)                    \
  class aName : public aBase {                                \
   public:                                                    \
    using aBase::aBase;                                       \
    std::string ClassName() const override { return #aName; } \
  }
// NOLINTEND(bugprone-macro-parentheses)

ZR_DECLARE_EXCEPTION(EArgumentException, Exception);
ZR_DECLARE_EXCEPTION(EArgumentNilException, EArgumentException);
ZR_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException);
ZR_DECLARE_EXCEPTION(EInvalidOpException, Exception);
ZR_DECLARE_EXCEPTION(EConvertError, Exception);
ZR_DECLARE_EXCEPTION(ERangeError, Exception);
ZR_DECLARE_EXCEPTION(EAssertionFailed, Exception);
ZR_DECLARE_EXCEPTION(EStreamError, Exception);
ZR_DECLARE_EXCEPTION(EFCreateError, EStreamError);
ZR_DECLARE_EXCEPTION(EFOpenError, EStreamError);
ZR_DECLARE_EXCEPTION(EInOutError, Exception);
// An operation that exists but does nothing useful yet, or no longer.
ZR_DECLARE_EXCEPTION(ENotImplemented, Exception);
// Container errors: a key or index that is not held, or one held already.
ZR_DECLARE_EXCEPTION(EListError, Exception);
// An operation that a class leaves to its descendants was called on a class that has none.
ZR_DECLARE_EXCEPTION(EAbstractError, Exception);
ZR_DECLARE_EXCEPTION(ENotSupportedException, Exception);

// An operating-system failure: the errno value and the system's text for it.
class EOSError : public Exception {
 public:
  explicit EOSError(int aErrorCode);
  EOSError(int aErrorCode, const std::string& aMessage) : Exception(aMessage), theErrorCode(aErrorCode) {}
  std::string ClassName() const override { return "EOSError"; }
  int ErrorCode() const { return theErrorCode; }

 private:
  int theErrorCode;
};

// Raises EOSError for the calling thread's last errno.
[[noreturn]] void RaiseLastOSError();

// Raises EAssertionFailed for a broken precondition, naming the source unit ("Kernel/Common/uCuts").
[[noreturn]] void ZrAssertionFailure(std::string_view aUnit);

// The place of a call, taken where the object is made as a default argument: the caller's line and file. (What
// std::source_location gives; clang 14 cannot build that one with this standard library.)
struct TZrSourceLocation {
  constexpr TZrSourceLocation(std::uint_least32_t aLine = __builtin_LINE(), const char* aFile = __builtin_FILE())
      : Line(aLine), File(aFile) {}
  std::uint_least32_t Line;
  const char* File;
};

// Raises EAssertionFailed "<aMessage> <aUnit>:<line>" for a broken internal assumption, with the line of the
// caller (aWhere), so that a failure text names the place where the assumption broke.
[[noreturn]] void ZrAssertionFailure(std::string_view aMessage, std::string_view aUnit, TZrSourceLocation aWhere = {});

// Checks a precondition; raises the assertion failure of the unit when it does not hold.
inline void ZrAssert(bool aCondition, std::string_view aUnit) {
  if (!aCondition) ZrAssertionFailure(aUnit);
}
