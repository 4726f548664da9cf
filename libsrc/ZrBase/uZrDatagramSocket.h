// Local message passing over Unix domain datagram sockets: one bound socket reads whole messages together with
// the sender's user id from the kernel; any process may send a message to a socket file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uZrExceptions.h"

ZR_DECLARE_EXCEPTION(EZrDatagramSocket, Exception);

// One received message. theSenderUid is empty when the kernel gave no credentials.
struct TZrDatagram {
  std::vector<char> theData;
  std::optional<uid_t> theSenderUid;
};

class TZrDatagramSocket {
 public:
  // The longest socket path the system takes (the size of sun_path less its terminating zero).
  static std::size_t MaxPathLength();
  // Raises EZrDatagramSocket "Socket path is too long (%d bytes, at most %d): %s" when it does not fit, and
  // "Not a socket path" for an empty one.
  static void CheckPath(const std::string& aPath);

  TZrDatagramSocket() = default;
  // Closes the socket and removes its file when this object bound it.
  ~TZrDatagramSocket();
  TZrDatagramSocket(const TZrDatagramSocket&) = delete;
  TZrDatagramSocket& operator=(const TZrDatagramSocket&) = delete;

  // Binds a socket on aPath that receives the senders' credentials, and gives the file mode 0600. A file left
  // on the path is removed first only when aRemoveStale is set (the caller holds the lock that makes it its
  // own). Raises EZrDatagramSocket for a path that is too long or a socket that cannot be made or bound.
  void Bind(const std::string& aPath, bool aRemoveStale);
  void Close();
  bool IsBound() const { return theFd >= 0; }
  const std::string& Path() const { return thePath; }

  // The next waiting message without blocking; none when no message waits. A message longer than aMaxSize is
  // taken off the socket and given back truncated to nothing with aTooLong set. Raises EZrDatagramSocket when
  // reading fails otherwise.
  std::optional<TZrDatagram> Receive(std::size_t aMaxSize, bool& aTooLong);

  // Sends one message to the socket on aPath from an unbound socket. With aAsUid the message carries those
  // credentials instead of the caller's own (the kernel allows that only to a privileged caller). False, with
  // aErrorCode set to the errno, when nobody listens there or sending fails.
  static bool SendTo(const std::string& aPath, std::string_view aData, int* aErrorCode = nullptr,
                     std::optional<uid_t> aAsUid = std::nullopt);

 private:
  int theFd = -1;
  std::string thePath;
};
