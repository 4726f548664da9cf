#include "uZrDatagramSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace {

sockaddr_un AddressOf(const std::string& aPath) {
  TZrDatagramSocket::CheckPath(aPath);
  sockaddr_un lAddress{};
  lAddress.sun_family = AF_UNIX;
  std::memcpy(lAddress.sun_path, aPath.data(), aPath.size());
  return lAddress;
}

[[noreturn]] void RaiseSocketError(const char* aWhat, const std::string& aPath, int aErrorCode) {
  throw EZrDatagramSocket(fmt::format("{} {}: {}", aWhat, aPath, std::strerror(aErrorCode)));
}

}  // namespace

std::size_t TZrDatagramSocket::MaxPathLength() { return sizeof(sockaddr_un::sun_path) - 1; }

void TZrDatagramSocket::CheckPath(const std::string& aPath) {
  if (aPath.empty() || aPath.find('\0') != std::string::npos)
    throw EZrDatagramSocket(fmt::format("Not a socket path: \"{}\"", aPath));
  if (aPath.size() > MaxPathLength())
    throw EZrDatagramSocket(
        fmt::format("Socket path is too long ({} bytes, at most {}): {}", aPath.size(), MaxPathLength(), aPath));
}

TZrDatagramSocket::~TZrDatagramSocket() { Close(); }

void TZrDatagramSocket::Bind(const std::string& aPath, bool aRemoveStale) {
  Close();
  const sockaddr_un lAddress = AddressOf(aPath);
  const int lFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (lFd < 0) RaiseSocketError("Cannot create socket", aPath, errno);
  // Set before binding, so that every message that can reach the socket carries its sender's credentials.
  const int lOn = 1;
  if (::setsockopt(lFd, SOL_SOCKET, SO_PASSCRED, &lOn, sizeof(lOn)) != 0) {
    const int lError = errno;
    ::close(lFd);
    RaiseSocketError("Cannot ask for sender credentials on socket", aPath, lError);
  }
  if (aRemoveStale) {
    struct stat lStat {};
    if (::lstat(aPath.c_str(), &lStat) == 0 && S_ISSOCK(lStat.st_mode)) ::unlink(aPath.c_str());
  }
  if (::bind(lFd, reinterpret_cast<const sockaddr*>(&lAddress), sizeof(lAddress)) != 0) {
    const int lError = errno;
    ::close(lFd);
    RaiseSocketError("Cannot bind socket", aPath, lError);
  }
  theFd = lFd;
  thePath = aPath;
  if (::chmod(aPath.c_str(), 0600) != 0) {
    const int lError = errno;
    Close();
    RaiseSocketError("Cannot restrict access to socket", aPath, lError);
  }
}

void TZrDatagramSocket::Close() {
  if (theFd < 0) return;
  ::close(theFd);
  theFd = -1;
  ::unlink(thePath.c_str());
  thePath.clear();
}

std::optional<TZrDatagram> TZrDatagramSocket::Receive(std::size_t aMaxSize, bool& aTooLong) {
  aTooLong = false;
  if (theFd < 0) return std::nullopt;
  while (true) {
    // The size of the next message first, so that the buffer fits it.
    const ssize_t lSize = ::recv(theFd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (lSize < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
      RaiseSocketError("Cannot read socket", thePath, errno);
    }
    TZrDatagram lMessage;
    aTooLong = static_cast<std::size_t>(lSize) > aMaxSize;
    lMessage.theData.resize(aTooLong ? 1 : static_cast<std::size_t>(lSize) + 1);
    iovec lVector{lMessage.theData.data(), lMessage.theData.size()};
    alignas(cmsghdr) char lControl[CMSG_SPACE(sizeof(ucred))];
    msghdr lHeader{};
    lHeader.msg_iov = &lVector;
    lHeader.msg_iovlen = 1;
    lHeader.msg_control = lControl;
    lHeader.msg_controllen = sizeof(lControl);
    const ssize_t lRead = ::recvmsg(theFd, &lHeader, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (lRead < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
      RaiseSocketError("Cannot read socket", thePath, errno);
    }
    if (aTooLong) {
      lMessage.theData.clear();
    } else {
      // The message may have changed between the two calls only if another reader took the first one.
      if ((lHeader.msg_flags & MSG_TRUNC) != 0) aTooLong = true;
      lMessage.theData.resize(aTooLong ? 0 : static_cast<std::size_t>(lRead));
    }
    for (cmsghdr* lPart = CMSG_FIRSTHDR(&lHeader); lPart != nullptr; lPart = CMSG_NXTHDR(&lHeader, lPart))
      if (lPart->cmsg_level == SOL_SOCKET && lPart->cmsg_type == SCM_CREDENTIALS &&
          lPart->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
        ucred lCredentials{};
        std::memcpy(&lCredentials, CMSG_DATA(lPart), sizeof(lCredentials));
        lMessage.theSenderUid = lCredentials.uid;
      }
    return lMessage;
  }
}

bool TZrDatagramSocket::SendTo(const std::string& aPath, std::string_view aData, int* aErrorCode,
                               std::optional<uid_t> aAsUid) {
  const sockaddr_un lAddress = AddressOf(aPath);
  const int lFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (lFd < 0) {
    if (aErrorCode) *aErrorCode = errno;
    return false;
  }
  iovec lVector{const_cast<char*>(aData.data()), aData.size()};
  msghdr lHeader{};
  lHeader.msg_name = const_cast<sockaddr_un*>(&lAddress);
  lHeader.msg_namelen = sizeof(lAddress);
  lHeader.msg_iov = &lVector;
  lHeader.msg_iovlen = 1;
  alignas(cmsghdr) char lControl[CMSG_SPACE(sizeof(ucred))] = {};
  if (aAsUid) {
    lHeader.msg_control = lControl;
    lHeader.msg_controllen = sizeof(lControl);
    cmsghdr* lPart = CMSG_FIRSTHDR(&lHeader);
    lPart->cmsg_level = SOL_SOCKET;
    lPart->cmsg_type = SCM_CREDENTIALS;
    lPart->cmsg_len = CMSG_LEN(sizeof(ucred));
    const ucred lCredentials{::getpid(), *aAsUid, ::getgid()};
    std::memcpy(CMSG_DATA(lPart), &lCredentials, sizeof(lCredentials));
  }
  ssize_t lSent;
  do lSent = ::sendmsg(lFd, &lHeader, MSG_NOSIGNAL);
  while (lSent < 0 && errno == EINTR);
  const int lError = lSent < 0 ? errno : 0;
  ::close(lFd);
  if (aErrorCode) *aErrorCode = lError;
  return lSent == static_cast<ssize_t>(aData.size());
}
