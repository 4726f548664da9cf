// The connection test: the address of the test page with the host, port and TLS flag as query values, and the
// small redirect file that hands it to the default browser.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// "file://<folder>TestConnection.html?aHost=..&aPort=..&aSSL=0|1"; the folder ends with "/". Every character of
// the host outside the unreserved set is percent-encoded, so that no "&", "=" or "#" in it can start another
// query value; the folder is encoded as a file path.
QUrl NxcTestAddress(const QString& aAppFolder, const QString& aHost, quint16 aPort, bool aUseTls);

// The redirect files written for the default browser, each removed when this object goes.
class TNxcRedirectFiles {
 public:
  TNxcRedirectFiles() = default;
  ~TNxcRedirectFiles();
  TNxcRedirectFiles(const TNxcRedirectFiles&) = delete;
  TNxcRedirectFiles& operator=(const TNxcRedirectFiles&) = delete;

  // Creates "<temporary folder>/<new uuid>.html" (mode 0600, never over an existing file) holding one line: an
  // HTML page whose meta refresh goes to aAddress. Returns its path; raises std::runtime_error naming the file when
  // it cannot be written.
  QString Write(const QUrl& aAddress);
  const QStringList& Files() const { return theFiles; }

 private:
  QStringList theFiles;
};
