#include "uZrError.h"

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace {

TEST(ErrorTest, StartsAsOKWithAnEmptyText) {
  TZrError error;
  EXPECT_EQ(error.ErrCode(), zreOK);
  EXPECT_EQ(error.WinErrCode(), 0);
  EXPECT_FALSE(error.IsError());
  EXPECT_EQ(error.Description(), "");
}

TEST(ErrorTest, AnOSErrorCarriesTheSystemTextUntilCleared) {
  TZrError error;
  error.SetWindowsError(ENOENT);
  EXPECT_TRUE(error.IsError());
  EXPECT_EQ(error.ErrCode(), zreWindows);
  EXPECT_EQ(error.WinErrCode(), ENOENT);
  EXPECT_EQ(error.Description(), std::strerror(ENOENT));
  error.SetOK();
  EXPECT_FALSE(error.IsError());
  EXPECT_EQ(error.Description(), "");
}

TEST(ErrorTest, IsErrorByCode) {
  struct TCase {
    TZrErrorCode theCode;
    int theOSCode;
    bool theIsError;
  };
  for (const TCase& c : {TCase{zreOK, 0, false}, TCase{zreWindows, 0, false}, TCase{zreWindows, EACCES, true},
                         TCase{zreFailed, 0, true}, TCase{zreConnectionClosed, 0, true}}) {
    TZrError error;
    if (c.theCode == zreWindows)
      error.SetWindowsError(c.theOSCode);
    else
      error.SetError(c.theCode);
    EXPECT_EQ(error.IsError(), c.theIsError) << c.theCode << " " << c.theOSCode;
    if (c.theCode != zreWindows) {
      EXPECT_EQ(error.Description(), "");  // only OS errors have a text of their own
    }
  }
}

TEST(ErrorTest, LastErrorAndAnExplicitText) {
  TZrError error;
  errno = EPIPE;
  error.SetWindowsLastError();
  EXPECT_EQ(error.WinErrCode(), EPIPE);
  EXPECT_EQ(error.Description(), std::strerror(EPIPE));
  error.SetDescription("peer went away");
  EXPECT_EQ(error.Description(), "peer went away");
  error.SetError(zreCannotConnect);  // a new error drops the text set for the old one
  EXPECT_EQ(error.Description(), "");
  error.SetDescription("connection refused by 10.0.0.1");
  EXPECT_EQ(error.Description(), "connection refused by 10.0.0.1");
}

}  // namespace
