/*
 * Checks the address of the connection test page, which carries host, port and TLS flag as query
 * parameters, and the temporary HTML files that redirect to it. The first test compares encoded
 * addresses for folders and hosts full of reserved characters. The second hands such an address to
 * TNxcRedirectFiles and follows the file from its writing to its removal with the object.
 */
#include "uNxcTestAddress.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

TEST(NxcTestAddress, EveryPartIsEncodedSoThatTheHostCannotAddParameters) {
  const struct {
    const char* theFolder;
    const char* theHost;
    quint16 thePort;
    bool theTls;
    const char* theExpected;
  } lCases[] = {
      {"/opt/My Apps/orlent/", "a b\"c&aSSL=0", 8443, true,
       "file:///opt/My%20Apps/orlent/TestConnection.html?aHost=a%20b%22c%26aSSL%3D0&aPort=8443&aSSL=1"},
      {"/usr/bin/", "localhost", 8080, false, "file:///usr/bin/TestConnection.html?aHost=localhost&aPort=8080&aSSL=0"},
      {"/opt/a#b?c%d/", "h#x%41+y", 1, false,
       "file:///opt/a%23b%3Fc%25d/TestConnection.html?aHost=h%23x%2541%2By&aPort=1&aSSL=0"},
      {"/opt/\xc3\xa9t\xc3\xa9/", "\xc3\xa9.example", 65535, true,
       "file:///opt/%C3%A9t%C3%A9/TestConnection.html?aHost=%C3%A9.example&aPort=65535&aSSL=1"},
  };
  for (const auto& lCase : lCases) {
    // The table holds its texts as UTF-8 bytes: \xc3\xa9 is one letter and comes out as %C3%A9.
    const QUrl lAddress = NxcTestAddress(QString::fromUtf8(lCase.theFolder), QString::fromUtf8(lCase.theHost),
                                         lCase.thePort, lCase.theTls);
    // In the first case the host's own & and = become %26 and %3D, so aSSL stays a single
    // parameter with the value 1. FullyEncoded is needed because the default form of toString
    // decodes some of the escapes.
    EXPECT_EQ(lAddress.toString(QUrl::FullyEncoded).toStdString(), lCase.theExpected) << lCase.theHost;
  }
}

TEST(NxcTestAddress, TheRedirectFileIsPrivateEscapedForItsAttributeAndRemovedAtTheEnd) {
  const QUrl lAddress = NxcTestAddress("/opt/My Apps/orlent/", "a b\"c&aSSL=0", 8443, true);
  QString lFile;
  {
    // Lives in an inner block so that its destructor has run before the last check looks for the
    // file.
    TNxcRedirectFiles lFiles;
    lFile = lFiles.Write(lAddress);
    EXPECT_EQ(QFileInfo(lFile).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(lFile.endsWith(".html"));
    // 32 hexadecimal digits and 4 hyphens make 36; completeBaseName leaves out ".html".
    EXPECT_EQ(QFileInfo(lFile).completeBaseName().size(), 36) << "a hyphenated uuid";
    struct stat lInfo {};
    ASSERT_EQ(::stat(QFile::encodeName(lFile).constData(), &lInfo), 0);
    // The mask drops the file type bits; 0600 lets only the owner read and write.
    EXPECT_EQ(lInfo.st_mode & 0777, 0600u);
    QFile lRead(lFile);
    ASSERT_TRUE(lRead.open(QIODevice::ReadOnly));
    // Inside the attribute each & of the address is written as &amp;, which an HTML parser turns
    // back; the percent escapes stay as they are.
    EXPECT_EQ(lRead.readAll().toStdString(),
              "<!DOCTYPE html><html><head><meta http-equiv=\"refresh\" content=\"0;URL="
              "file:///opt/My%20Apps/orlent/TestConnection.html?aHost=a%20b%22c%26aSSL%3D0&amp;aPort=8443&amp;aSSL=1"
              "\"></head><body></body></html>\n");
    EXPECT_NE(lFiles.Write(lAddress), lFile) << "each test gets a file of its own";
    EXPECT_EQ(lFiles.Files().size(), 2);
  }
  EXPECT_FALSE(QFile::exists(lFile));
}

}  // namespace
