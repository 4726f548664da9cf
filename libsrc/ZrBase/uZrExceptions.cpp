/*
 * Turns failures into thrown exceptions, putting the error number, unit or line into the text.
 */
#include "uZrExceptions.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

EOSError::EOSError(int aErrorCode)
    : Exception(fmt::format("System Error.  Code: {}.\n{}", aErrorCode, std::strerror(aErrorCode))),
      theErrorCode(aErrorCode) {}

// errno is copied into the argument before any formatting, so later library calls cannot change
// the reported code.
void RaiseLastOSError() { throw EOSError(errno); }

void ZrAssertionFailure(std::string_view aUnit) {
  throw EAssertionFailed(fmt::format("Assertion failure ({})", aUnit));
}

void ZrAssertionFailure(std::string_view aMessage, std::string_view aUnit, TZrSourceLocation aWhere) {
  throw EAssertionFailed(fmt::format("{} {}:{}", aMessage, aUnit, aWhere.Line));
}
