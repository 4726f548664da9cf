#include "uZrError.h"

#include <cerrno>
#include <cstring>

namespace {

// strerror_r comes in two flavours: the XSI one returns a status and fills the buffer, the GNU one returns
// the text (which may or may not be the buffer).
[[maybe_unused]] std::string StrErrorResult(int aResult, const char* aBuffer) {
  return aResult == 0 ? std::string(aBuffer) : std::string();
}
[[maybe_unused]] std::string StrErrorResult(const char* aResult, const char* /*aBuffer*/) {
  return aResult != nullptr ? std::string(aResult) : std::string();
}

std::string SystemErrorText(int aErrCode) {
  char buffer[256] = {};
  return StrErrorResult(strerror_r(aErrCode, buffer, sizeof buffer), buffer);
}

}  // namespace

std::string TZrError::Description() const {
  if (theDescriptionValid) return theDescription;
  if (theErrCode == zreWindows) return SystemErrorText(theWinErrCode);
  return {};
}

void TZrError::Set(TZrErrorCode aError) {
  theErrCode = aError;
  theDescription.clear();
  theDescriptionValid = false;
}

void TZrError::SetWindowsError(int aErrCode) {
  theWinErrCode = aErrCode;
  Set(zreWindows);
}

void TZrError::SetWindowsLastError() { SetWindowsError(errno); }

// The error number is left as it is: it only counts for zreWindows.
void TZrError::SetError(TZrErrorCode aError) { Set(aError); }

void TZrError::SetOK() { Set(zreOK); }

void TZrError::SetDescription(const std::string& aDescription) {
  theDescription = aDescription;
  theDescriptionValid = true;
}

bool TZrError::IsError() const {
  if (theErrCode == zreWindows) return theWinErrCode != 0;
  return theErrCode != zreOK;
}
