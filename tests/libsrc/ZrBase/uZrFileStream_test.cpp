#include "uZrFileStream.h"

#include <fcntl.h>

#include <string>

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/ZrLogTestSupport.h"

using namespace ZrLogTest;

TEST(TZrFileStream, OpenFailuresRaiseFileCreationErrorWithTheName) {
  TTempDir lFolder;
  const std::string lExisting = lFolder.File("there.txt");
  ZrWriteFile(lExisting, "x");
  struct TCase {
    std::string theName;
    TZrFileMode theMode;
  };
  for (const TCase& lCase :
       {TCase{lExisting, TZrFileMode::CreateNew()}, TCase{lFolder.File("absent.txt"), TZrFileMode::ReadOnly()},
        TCase{lFolder.File("no/folder.txt"), TZrFileMode::AppendWrite()}}) {
    try {
      TZrFileStream lStream(lCase.theName, lCase.theMode);
      ADD_FAILURE() << "opened " << lCase.theName;
    } catch (const EFCreateError& lError) {
      EXPECT_EQ(lError.Message(), "Failed to create file \"" + lCase.theName + "\"!");
      EXPECT_EQ(lError.ClassName(), "EFCreateError");
    }
  }
  EXPECT_EQ(ZrReadFile(lExisting), "x") << "a failed create-new leaves the file alone";
}

TEST(TZrFileStream, AppendModeCreatesAndWritesAtTheEndWhereverItSeeks) {
  TTempDir lFolder;
  const std::string lName = lFolder.File("log.txt");
  {
    TZrFileStream lStream(lName, TZrFileMode::AppendWrite());
    EXPECT_EQ(lStream.Size(), 0);
    lStream.Write("abc");
    lStream.Seek(0, TZrSeekOrigin::soBeginning);
    lStream.Write("def");
    EXPECT_EQ(lStream.Position(), 6);
    lStream.Flush();
    EXPECT_NE(::fcntl(lStream.Handle(), F_GETFD) & FD_CLOEXEC, 0) << "not inherited by child processes";
  }
  TZrFileStream lAgain(lName, TZrFileMode::AppendWrite());
  lAgain.Write("g");
  EXPECT_EQ(ZrReadFile(lName), "abcdefg");
}

TEST(TZrFileStream, ReadWriteSeekAndSize) {
  TTempDir lFolder;
  const std::string lName = lFolder.File("data.bin");
  ZrWriteFile(lName, "old content");
  TZrFileStream lStream(lName, {TZrFileAccess::faReadWrite, TZrFileDisposition::fdCreateAlways});
  EXPECT_EQ(lStream.Size(), 0) << "create-always empties the file";
  lStream.Write("0123456789");
  EXPECT_EQ(lStream.Seek(-4, TZrSeekOrigin::soEnd), 6);
  lStream.Write("AB");
  EXPECT_EQ(lStream.Seek(-3, TZrSeekOrigin::soCurrent), 5);
  char lBuffer[16] = {};
  EXPECT_EQ(lStream.Read(lBuffer, sizeof lBuffer), 5u);
  EXPECT_EQ(std::string(lBuffer, 5), "5AB89");
  EXPECT_EQ(lStream.Read(lBuffer, sizeof lBuffer), 0u);
  EXPECT_EQ(lStream.Size(), 10);
  EXPECT_THROW(lStream.Seek(-1, TZrSeekOrigin::soBeginning), EOSError);
}
