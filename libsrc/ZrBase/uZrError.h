// An error result that operations fill in instead of raising: a code of this library or an operating-system
// error number, with its text.
#pragma once

#include <string>

// zreWindows: the error is the operating-system error number in WinErrCode (an errno value here).
enum TZrErrorCode {
  zreWindows,
  zreOK,
  zreFailed,
  zreCannotInitialize,
  zreCannotRead,
  zreCannotWrite,
  zreCannotGetHostName,
  zreCannotSelect,
  zreCannotSetOption,
  zreCannotCreate,
  zreCannotGetHostByName,
  zreCannotConnect,
  zreCannotBind,
  zreCannotListen,
  zreConnectionClosed
};

class TZrError {
 public:
  TZrError() = default;

  TZrErrorCode ErrCode() const { return theErrCode; }
  int WinErrCode() const { return theWinErrCode; }
  // The text set with SetDescription; otherwise, for zreWindows, the system's text for the error number
  // (worked out at every read), and empty for the other codes.
  std::string Description() const;

  void SetWindowsError(int aErrCode);
  // The calling thread's errno.
  void SetWindowsLastError();
  void SetError(TZrErrorCode aError);
  void SetOK();
  // Replaces the text Description returns until the next Set... call.
  void SetDescription(const std::string& aDescription);

  // For zreWindows: the error number is not 0; otherwise every code except zreOK.
  bool IsError() const;

 private:
  void Set(TZrErrorCode aError);

  TZrErrorCode theErrCode = zreOK;
  int theWinErrCode = 0;
  std::string theDescription;
  bool theDescriptionValid = true;
};
