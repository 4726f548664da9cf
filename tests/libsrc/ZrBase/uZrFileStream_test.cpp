#include "uZrFileStream.h"

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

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

// The new text replaces the old one whole; a failure leaves the old file and no temporary file behind.
TEST(ZrWriteFileAtomic, ReplacesWholeOrLeavesTheOldFile) {
  const TTempDir lTemp;
  const std::filesystem::path lDir = lTemp.Dir();
  const std::string lPath = (lDir / "a.json").string();
  ZrWriteFileAtomic(lPath, "old");
  ZrWriteFileAtomic(lPath, "new text");
  std::ifstream lIn(lPath);
  std::string lText((std::istreambuf_iterator<char>(lIn)), std::istreambuf_iterator<char>());
  EXPECT_EQ(lText, "new text");
  EXPECT_EQ(std::filesystem::status(lPath).permissions() & std::filesystem::perms::others_write,
            std::filesystem::perms::none);

  // A target that is a folder cannot be renamed over: the error names it and the temporary file goes.
  const std::string lFolder = (lDir / "sub").string();
  std::filesystem::create_directories(lFolder);
  std::filesystem::create_directories(lFolder + "/x");
  try {
    ZrWriteFileAtomic(lFolder, "text");
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find(lFolder), std::string::npos) << e.what();
  }
  std::int32_t lFiles = 0;
  for (const auto& lEntry : std::filesystem::directory_iterator(lDir)) lFiles += lEntry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(lFiles, 1);
}
