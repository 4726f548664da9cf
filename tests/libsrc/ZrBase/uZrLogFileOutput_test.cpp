/*
 * Checks the log output that appends CR LF lines to a file and, once a line has taken the file
 * past the size limit, renames it to its ".old" name. Most tests drive Print directly on files in
 * a temporary folder, prefilled to just below or at the limit so that a few bytes decide the
 * outcome. Others go through TZrLog, which catches what Print throws and reports it. Failures of
 * the rotation itself don't throw but appear as debug texts, which theDebug collects. The later
 * tests simulate a second process that renames or locks the same file.
 */
#include "uZrLogFileOutput.h"

#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/ZrLogTestSupport.h"
#include "uZrExceptions.h"
#include "uZrFileStream.h"
#include "uZrLog.h"

using namespace ZrLogTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kLimit = TZrLogFileOutput::MaxFileSize;

// Grows (or creates) the file to the size, with zero bytes.
void FillTo(const std::string& aFileName, std::int64_t aSize) {
  // resize_file works on an existing file only, so a missing one is created empty first.
  if (!fs::exists(aFileName)) ZrWriteFile(aFileName, "");
  fs::resize_file(aFileName, static_cast<std::uintmax_t>(aSize));
}

// A message that, with its CR LF, makes a file of aSize bytes exactly aTarget bytes long.
std::string MessageReaching(std::int64_t aSize, std::int64_t aTarget) {
  // The 2 stands for the CR LF that Print adds. From 1000 to 4194304 bytes the message has 4194304
  // - 1000 - 2 = 4193302 characters. The target must be at least aSize + 2, because a negative
  // difference would become a huge length in the cast.
  return std::string(static_cast<std::size_t>(aTarget - aSize - 2), 'm');
}

std::int64_t SizeOf(const std::string& aFileName) { return static_cast<std::int64_t>(fs::file_size(aFileName)); }

}  // namespace

class TZrLogFileOutputTest : public ::testing::Test {
 protected:
  // The folder has to be declared before the two names, since members are initialised in the order
  // of their declaration and both names are built from it.
  TTempDir theFolder;
  TZrDebugCapture theDebug;
  const std::string theFileName = theFolder.File("Log.txt");
  const std::string theOldName = theFolder.File("Log.old.txt");
};

TEST(TZrLogFileOutputNames, OldNameHasOldInFrontOfTheExtension) {
  struct TCase {
    const char* theName;
    const char* theOld;
  };
  // Only the last dot of the file name itself starts the extension: the dot in the folder "v1.2"
  // doesn't count, and "trace.run.log" is split before ".log". Without an extension, ".old" goes
  // to the end.
  for (const TCase& lCase : std::vector<TCase>{{"Log.txt", "Log.old.txt"},
                                               {"/data/Brisold/x/Log.txt", "/data/Brisold/x/Log.old.txt"},
                                               {"Log", "Log.old"},
                                               {"/data/v1.2/Log", "/data/v1.2/Log.old"},
                                               {"trace.run.log", "trace.run.old.log"}})
    EXPECT_EQ(TZrLogFileOutput::OldFileName(lCase.theName), lCase.theOld) << lCase.theName;
}

TEST_F(TZrLogFileOutputTest, AppendsLinesWithCrLfToAnExistingOrNewFile) {
  struct TCase {
    bool theExisting;
    bool theSync;
  };
  for (const TCase& lCase : std::vector<TCase>{{false, false}, {true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(::testing::Message() << "existing " << lCase.theExisting << ", sync " << lCase.theSync);
    // Removes what the previous case wrote, so that the "new file" cases really start without one.
    // The previous output is already destroyed at this point.
    fs::remove(theFileName);
    if (lCase.theExisting) ZrWriteFile(theFileName, "earlier\r\n");
    TZrLogFileOutput lOutput(theFileName);
    lOutput.SetSyncEachLine(lCase.theSync);
    EXPECT_TRUE(lOutput.ExpectsFormattedMessages());
    EXPECT_FALSE(fs::exists(theFileName) && !lCase.theExisting) << "the file is opened by the first line only";
    lOutput.Print("first", TZrLogLevel::llWarning);
    lOutput.Print("zweite Zeile \xC3\xA4\xE2\x82\xAC", TZrLogLevel::llDebug);  // UTF-8 goes through unchanged
    EXPECT_EQ(ZrReadFile(theFileName),
              std::string(lCase.theExisting ? "earlier\r\n" : "") + "first\r\nzweite Zeile \xC3\xA4\xE2\x82\xAC\r\n");
  }
  EXPECT_THAT(theDebug.Texts(), IsEmpty());
}

TEST_F(TZrLogFileOutputTest, TwoOutputsOnOneFileAppendWithoutOverwriting) {
  // As two processes logging into the same data folder would.
  TZrLogFileOutput lFirst(theFileName);
  TZrLogFileOutput lSecond(theFileName);
  lFirst.Print("a1", TZrLogLevel::llError);
  lSecond.Print("b1", TZrLogLevel::llError);
  // The second output has written since the first one's last line. If the first continued at its
  // own remembered offset 4 instead of at the end of the file, "a2" would overwrite "b1".
  lFirst.Print("a2", TZrLogLevel::llError);
  lSecond.Print("b2", TZrLogLevel::llError);
  EXPECT_EQ(ZrReadFile(theFileName), "a1\r\nb1\r\na2\r\nb2\r\n");
}

TEST_F(TZrLogFileOutputTest, FileThatCannotBeCreatedRaisesAndIsTriedAgainByTheNextLine) {
  const std::string lFileName = theFolder.File("missing/Log.txt");
  TZrLogFileOutput lOutput(lFileName);
  try {
    lOutput.Print("lost", TZrLogLevel::llError);
    FAIL() << "no exception";
  } catch (const EFCreateError& lError) {
    EXPECT_EQ(lError.Message(), "Failed to create file \"" + lFileName + "\"!");
  }
  // The same output object is used on purpose: the failed attempt must leave it in a state in
  // which the next Print tries to open the file again. The line that failed isn't kept, so the
  // file holds "kept" alone.
  fs::create_directory(theFolder.Dir() / "missing");
  lOutput.Print("kept", TZrLogLevel::llError);
  EXPECT_EQ(ZrReadFile(lFileName), "kept\r\n");
}

TEST_F(TZrLogFileOutputTest, RotatesOnlyAfterALineTakesTheFileBeyond4MiB) {
  ZrWriteFile(theOldName, "stale predecessor\r\n");
  FillTo(theFileName, 1000);
  TZrLogFileOutput lOutput(theFileName);

  // Lands exactly on the limit: 1000 + 4193302 + 2 = 4194304. The comparison must therefore be
  // "greater than", not "at least".
  lOutput.Print(MessageReaching(1000, kLimit), TZrLogLevel::llWarning);
  EXPECT_EQ(SizeOf(theFileName), kLimit) << "a file of exactly 4194304 bytes stays";
  EXPECT_EQ(ZrReadFile(theOldName), "stale predecessor\r\n");

  // "tip" with CR LF is 5 bytes and takes the file to the limit + 5. The line is written before
  // the size is checked, so it ends up in the old file and not in the new one.
  lOutput.Print("tip", TZrLogLevel::llWarning);
  EXPECT_FALSE(fs::exists(theFileName));
  ASSERT_EQ(SizeOf(theOldName), kLimit + 5) << "the older predecessor is replaced";
  EXPECT_TRUE(ZrReadFile(theOldName).ends_with("m\r\ntip\r\n"));

  // After a rotation there is no current file until this line creates it.
  lOutput.Print("fresh", TZrLogLevel::llWarning);
  EXPECT_EQ(ZrReadFile(theFileName), "fresh\r\n");
  EXPECT_EQ(SizeOf(theOldName), kLimit + 5);
  EXPECT_THAT(theDebug.Texts(), IsEmpty());
}

TEST_F(TZrLogFileOutputTest, RotationThroughTheLoggerAtItsNaturalPace) {
  TZrLog lLog;
  lLog.AddOutput(std::make_unique<TZrLogFileOutput>(theFileName));
  const std::string lBody(200, 'x');
  std::int64_t lWritten = 0;
  while (!fs::exists(theOldName)) {
    lLog.Warning(lBody);
    lWritten += 1;
    ASSERT_LT(lWritten, 100000);
  }
  EXPECT_GT(SizeOf(theOldName), kLimit);
  EXPECT_FALSE(fs::exists(theFileName));
  lLog.Warning("next");
  EXPECT_TRUE(ZrReadFile(theFileName).ends_with("]: next\r\n"));
}

TEST_F(TZrLogFileOutputTest, OldFileThatCannotBeDeletedKeepsTheCurrentFileGrowing) {
  // A directory that isn't empty, under the old name, can't be removed by a plain delete, which
  // makes that step fail even for the superuser.
  fs::create_directories(theFolder.Dir() / "Log.old.txt" / "inside");
  FillTo(theFileName, kLimit);
  TZrLogFileOutput lOutput(theFileName);
  const std::string lMessage = "Failed to delete old log file " + theOldName + "!\r\n";

  for (int lLine = 1; lLine <= 3; ++lLine) {
    lOutput.Print("line", TZrLogLevel::llWarning);
    // Each "line" with CR LF adds 6 bytes: the text is kept although the rotation after it fails,
    // and every failed attempt adds one more debug text.
    EXPECT_EQ(SizeOf(theFileName), kLimit + 6 * lLine);
    EXPECT_EQ(theDebug.Texts(), std::vector<std::string>(static_cast<std::size_t>(lLine), lMessage));
  }
  EXPECT_TRUE(fs::is_directory(theFolder.Dir() / "Log.old.txt" / "inside"));

  fs::remove_all(theFolder.Dir() / "Log.old.txt");
  lOutput.Print("last", TZrLogLevel::llWarning);
  // Four lines of 6 bytes have been added by now, three "line" and one "last", all in the file
  // that was finally renamed.
  EXPECT_EQ(SizeOf(theOldName), kLimit + 6 * 4) << "rotation is retried after each line";
  EXPECT_EQ(theDebug.Texts().size(), 3u);
}

TEST_F(TZrLogFileOutputTest, FailedRenameIsReportedAndTheCurrentFileKeepsGrowing) {
  // A name that fits the file system while the ".old" name is too long for it.
  const std::string lFileName = theFolder.File(std::string(250, 'n') + ".txt");
  // The name has 250 + 4 = 254 bytes, and ".old" makes it 258. Common file systems stop at 255
  // bytes for a name, so the file can be created but not renamed.
  const std::string lOldName = TZrLogFileOutput::OldFileName(lFileName);
  FillTo(lFileName, kLimit);
  TZrLogFileOutput lOutput(lFileName);
  lOutput.Print("a", TZrLogLevel::llWarning);
  lOutput.Print("b", TZrLogLevel::llWarning);
  EXPECT_EQ(SizeOf(lFileName), kLimit + 6);
  const std::string lMessage = "Failed to rename log file from " + lFileName + " to " + lOldName + "!\r\n";
  EXPECT_THAT(theDebug.Texts(), ElementsAre(lMessage, lMessage));
}

TEST_F(TZrLogFileOutputTest, FileRotatedByAnotherWriterIsNotRotatedAgain) {
  TZrLogFileOutput lOutput(theFileName);
  lOutput.Print("ours", TZrLogLevel::llWarning);
  // Another process rotates the file we hold open and starts a new one.
  fs::rename(theFileName, theOldName);
  // Growing the file under its new name also grows the one lOutput holds open, because an open
  // handle follows the file and not its name.
  FillTo(theOldName, kLimit);
  ZrWriteFile(theFileName, "theirs\r\n");

  lOutput.Print("late", TZrLogLevel::llWarning);  // lands in the file we hold, now past the limit
  EXPECT_EQ(ZrReadFile(theFileName), "theirs\r\n");
  // The 6 bytes of "late" went into the renamed file. It is past the limit, but renaming by name
  // now would move the successor over it, so the output has to notice that the name belongs to a
  // different file.
  EXPECT_EQ(SizeOf(theOldName), kLimit + 6);

  // The output has let go of the renamed file and opens the current one by name, behind the other
  // writer's line.
  lOutput.Print("again", TZrLogLevel::llWarning);
  EXPECT_EQ(ZrReadFile(theFileName), "theirs\r\nagain\r\n");
  EXPECT_THAT(theDebug.Texts(), IsEmpty());
}

TEST_F(TZrLogFileOutputTest, ConcurrentWritersAtTheLimitRotateOneAfterTheOther) {
  // Another process is rotating right now: it holds the lock of the full file while it renames it and starts
  // a successor. Our writer, past the limit too, must wait for it and then leave the successor alone; had it
  // renamed at once, the successor would later have been moved over the full file.
  FillTo(theFileName, kLimit);
  TZrLogFileOutput lOutput(theFileName);
  TZrFileStream lTheirs(theFileName, TZrFileMode::AppendWrite());
  // A flock lock belongs to the open file, not to the process, so a second stream in this same
  // process can stand in for another process and block lOutput.
  ASSERT_EQ(::flock(lTheirs.Handle(), LOCK_EX), 0);
  std::thread lWriter([&] { lOutput.Print("ours", TZrLogLevel::llWarning); });
  // Gives the writer thread time to write its line and reach the lock before the old name is
  // checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(theOldName)) << "rotated while another writer held the lock";
  // The rename and the new file must both be in place before the lock is released, since the
  // waiting writer looks at the name as soon as it gets the lock.
  fs::rename(theFileName, theOldName);
  ZrWriteFile(theFileName, "theirs\r\n");
  ::flock(lTheirs.Handle(), LOCK_UN);
  lWriter.join();

  EXPECT_EQ(ZrReadFile(theFileName), "theirs\r\n");
  // "ours" with CR LF adds 6 bytes to the full file, which the writer had opened before it was
  // renamed.
  EXPECT_EQ(SizeOf(theOldName), kLimit + 6);
  EXPECT_THAT(theDebug.Texts(), IsEmpty());
}

// The log file's folder cannot be written at first (the ways differ by what blocks it) and later can: the log
// call never fails, the trouble is reported once, and the next line after the repair lands in the file.
TEST(TZrLogFileOutputUnwritableFolder, LogCallsGoOnAndTheRecoveryIsReported) {
  enum TWay { wMissing, wFileInTheWay, wReadOnly };
  for (TWay lWay : {wMissing, wFileInTheWay, wReadOnly}) {
    SCOPED_TRACE(lWay);
    if (lWay == wReadOnly && ::geteuid() == 0) continue;  // permissions do not stop the superuser
    TTempDir lFolder;
    const fs::path lLogFolder = lFolder.Dir() / "data";
    const std::string lFileName = (lLogFolder / "Log.txt").string();
    // A plain file with the folder's name makes each path below it invalid.
    if (lWay == wFileInTheWay) ZrWriteFile(lLogFolder.string(), "");
    if (lWay == wReadOnly) {
      fs::create_directory(lLogFolder);
      // The folder can be listed and entered, but without the write permission no file can be
      // created in it.
      fs::permissions(lLogFolder, fs::perms::owner_read | fs::perms::owner_exec);
    }

    TZrDebugCapture lDebug;
    TZrLog lLog;
    lLog.AddOutput(std::make_unique<TZrLogFileOutput>(lFileName));
    EXPECT_NO_THROW(lLog.Warning("one"));
    EXPECT_NO_THROW(lLog.Error("two {}", 2));
    EXPECT_NO_THROW(lLog.Print("three", TZrLogLevel::llError));
    EXPECT_THAT(lDebug.Texts(), ElementsAre("Log output 0 (TZrLogFileOutput) failed: Failed to create file \"" +
                                            lFileName + "\"!\r\n"));

    // The blocking file has to go before the folder can be created. The else below belongs to the
    // read-only check and so serves both the missing folder and this case.
    if (lWay == wFileInTheWay) fs::remove(lLogFolder);
    if (lWay == wReadOnly)
      fs::permissions(lLogFolder, fs::perms::owner_all);
    else
      fs::create_directory(lLogFolder);
    lDebug.Clear();
    lLog.Warning("back");
    EXPECT_TRUE(ZrReadFile(lFileName).ends_with("]: back\r\n"));
    // Lines logged during the failure are dropped, not stored and written later.
    EXPECT_EQ(ZrReadFile(lFileName).find("one"), std::string::npos);
    EXPECT_THAT(lDebug.Texts(), ElementsAre("Log output 0 (TZrLogFileOutput) works again.\r\n"));
  }
}
