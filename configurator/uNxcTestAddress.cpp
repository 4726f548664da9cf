/*
 * Builds the address of the local connection test page, with host, port and TLS choice in its
 * query, and writes small HTML files that send a browser on to an address. The object that writes
 * these files remembers them and deletes them when destroyed, so it must live until the browser
 * has read them.
 */
#include "uNxcTestAddress.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QUrlQuery>
#include <QUuid>

QUrl NxcTestAddress(const QString& aAppFolder, const QString& aHost, quint16 aPort, bool aUseTls) {
  // The folder must end with "/", as the name is simply appended.
  QUrl lAddress = QUrl::fromLocalFile(aAppFolder + "TestConnection.html");
  QUrlQuery lQuery;
  // QUrlQuery takes values as already encoded text: encoding them first keeps "&", "=", "#" and "%" as data.
  lQuery.addQueryItem("aHost", QString::fromLatin1(QUrl::toPercentEncoding(aHost)));
  lQuery.addQueryItem("aPort", QString::number(aPort));
  lQuery.addQueryItem("aSSL", aUseTls ? "1" : "0");
  lAddress.setQuery(lQuery);
  return lAddress;
}

TNxcRedirectFiles::~TNxcRedirectFiles() {
  for (const QString& lFile : theFiles) QFile::remove(lFile);
}

QString TNxcRedirectFiles::Write(const QUrl& aAddress) {
  const QString lFile = QDir::tempPath() + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".html";
  const QByteArray lName = QFile::encodeName(lFile);
  // The address is text inside an HTML attribute: "&" and the quote are escaped there, and only there.
  const QByteArray lLine = "<!DOCTYPE html><html><head><meta http-equiv=\"refresh\" content=\"0;URL=" +
                           QString(aAddress.toString(QUrl::FullyEncoded)).toHtmlEscaped().toUtf8() +
                           "\"></head><body></body></html>\n";
  // O_EXCL refuses a name that already exists, and mode 0600 limits access to the owner from
  // creation on.
  const int lFd = ::open(lName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (lFd < 0) throw std::runtime_error("Cannot create " + lName.toStdString() + ": " + std::strerror(errno));
  const ssize_t lWritten = ::write(lFd, lLine.constData(), static_cast<size_t>(lLine.size()));
  // Saved at once, because close may change errno before the message is built.
  const int lError = errno;
  ::close(lFd);
  // A partial write counts as a failure too, and the incomplete file is removed.
  if (lWritten != lLine.size()) {
    ::unlink(lName.constData());
    throw std::runtime_error("Cannot write " + lName.toStdString() + ": " + std::strerror(lError));
  }
  // Reached only after a complete write, so the destructor deals just with files created here.
  theFiles.append(lFile);
  return lFile;
}
